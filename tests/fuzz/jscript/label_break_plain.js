var n = 0; for (;;) { n++; if (n == 3) break; } n
