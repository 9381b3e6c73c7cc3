var i = 0, s = ''; while (true) { i++; if (i % 2) continue; if (i > 8) break; s += i; } s
