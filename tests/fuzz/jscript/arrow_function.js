var dbl = x => x * 2; var add = y => { return y + 1; }; dbl(4) + add(1)
