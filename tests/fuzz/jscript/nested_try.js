var s = ''; try { try { throw 'in'; } finally { s += 'f'; } } catch (e) { s += e; } s
