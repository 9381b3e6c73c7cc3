var o = {n: 1}; o.n += 2; o['n'] *= 3; o.n++; o.n
