function a(p, q, r, s) { return arguments.length + ':' + arguments[2] + ':' + s; } a(1, 2, 3)
