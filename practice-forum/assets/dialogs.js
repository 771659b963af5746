  window.addEventListener('load', function(){
    alert('欢迎来到本帖！');
    var v = prompt('请输入验证码', '');
    document.title = document.title + (v === null ? '' : '');
  });
