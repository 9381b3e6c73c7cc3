var r = typeof v; var v = 1; r + v
