var o = {b: 1, a: 2}; o.c = 3; o.b = 4; var k = ''; for (var p in o) k += p + o[p]; k
