var r = ''; for (var c of 'xy') r += c; for (var v of [3, 4]) r += v; r
