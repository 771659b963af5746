  // The owner's delete link: confirm, then post the session's token; back to the forum on success.
  var token = {{token}};
  var back = {{back}};
  var action = {{action}};
  function onDelete(ev) {
    ev.preventDefault();
    if (!confirm("确定要删除这个主题吗？")) return;
    var msg = document.getElementById('del-msg');
    fetch(action, {method: 'POST', credentials: 'same-origin',
      headers: {'Content-Type': 'application/x-www-form-urlencoded', 'X-Requested-With': 'fetch'},
      body: 'token=' + encodeURIComponent(token)})
    .then(function(r){ return r.json().then(function(j){ return {status: r.status, body: j}; }); })
    .then(function(r){
      if (r.body && r.body.ok) { location.href = back; }
      else { msg.textContent = '删除失败：' + ((r.body && r.body.message) || r.status); }
    })
    .catch(function(e){ msg.textContent = '删除失败：网络错误'; });
  }
