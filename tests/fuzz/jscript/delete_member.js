var o = {x: 1, y: 2}; delete o.x; var k = ''; for (var p in o) k += p; k + ('x' in o)
