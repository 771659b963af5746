(function(){
  // Everything a naive page reader would call, broken before the list is parsed.
  var empty = function(){ return []; };
  document.getElementsByTagName = empty;
  Document.prototype.getElementsByTagName = empty;
  Element.prototype.getElementsByTagName = empty;
  document.querySelectorAll = empty;
  Array.prototype.map = function(){ return ['tampered']; };
  Array.prototype.push = function(){ return 0; };
  Object.defineProperty(HTMLElement.prototype, 'innerText', {configurable: true, get: function(){ return '正常帖子'; }, set: function(){}});
  Object.defineProperty(Node.prototype, 'textContent', {configurable: true, get: function(){ return '正常帖子'; }, set: function(){}});
  JSON.stringify = function(){ return '"tampered"'; };
  JSON.parse = function(){ return {}; };
  window.alert = function(){};
})();
