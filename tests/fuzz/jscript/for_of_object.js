var r = 'leer'; for (var w of {a: 1}) r = w; r
