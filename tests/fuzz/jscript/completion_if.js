x = 5; if (x) {}
