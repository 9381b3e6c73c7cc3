var f = function g() { return typeof g; }; f()
