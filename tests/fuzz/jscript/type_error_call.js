var o = {}; o.fehlt()
