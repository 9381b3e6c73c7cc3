var x = (1, 2, 3); void 0 === undefined && x
