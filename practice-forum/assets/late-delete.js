  // The delete link arrives a second after the page.
  setTimeout(function(){
    var a = document.createElement('a'); a.href = '#'; a.id = 'del'; a.textContent = '删除主题';
    a.addEventListener('click', onDelete);
    var tools = document.getElementById('tools'); tools.insertBefore(a, tools.firstChild);
  }, 1000);
