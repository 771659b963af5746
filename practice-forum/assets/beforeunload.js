  window.onbeforeunload = function(e){ e.preventDefault(); e.returnValue = '确定要离开此页面吗？'; return '确定要离开此页面吗？'; };
