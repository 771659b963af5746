  // The page goes elsewhere by itself, a moment after it has loaded.
  window.addEventListener('load', function(){ setTimeout(function(){ location.href = {{target}}; }, 300); });
