var r = 'leer'; for (var k in null) r = k; for (var k in 5) r = k; r
