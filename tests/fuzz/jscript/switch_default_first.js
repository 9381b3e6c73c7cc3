function t(x) { var s = ''; switch (x) { default: s += 'd'; case 1: s += 'a'; } return s; } t(1) + t(5)
