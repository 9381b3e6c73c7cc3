if (false) { function g() { return 1; } } g()
