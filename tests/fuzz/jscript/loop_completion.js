1; while (false) {}
