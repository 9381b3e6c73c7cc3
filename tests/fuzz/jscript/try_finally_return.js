function k() { try { return 1; } finally { return 2; } } function m() { try { return 1; } finally { } } k() + '' + m()
