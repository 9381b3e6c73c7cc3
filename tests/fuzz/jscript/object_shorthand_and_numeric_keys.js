var a = 1, c = 3; var o = {a, 'b': 2, 3: c, 1.5: 'x',}; o.a + o.b + o[3] + o['1.5']
