var s = 0; for (var i = 1; i <= 10; i++) s += i; s
