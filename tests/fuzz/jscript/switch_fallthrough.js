function t(x) { var s = ''; switch (x) { case 1: s += 'a'; case 2: s += 'b'; break; case 3: s += 'c'; default: s += 'd'; } return s; } t(1) + t(2) + t(3) + t(9)
