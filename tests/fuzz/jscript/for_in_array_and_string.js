var r = ''; for (var k in [7, 8]) r += k; for (var k in 'ab') r += k; r
