var i = 0, n = 0; do { i++; if (i < 3) continue; n++; } while (i < 6); n
