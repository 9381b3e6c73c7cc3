var c = (function () { var n = 0; return function () { return ++n; }; })(); c(); c(); c()
