var r; try { throw 42; } catch (e) { r = e + 1; } r
