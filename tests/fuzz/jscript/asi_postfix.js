var a = 1, b = 1; a
++b; a + ':' + b
