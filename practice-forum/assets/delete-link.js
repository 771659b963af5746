  document.getElementById('del').addEventListener('click', onDelete);
