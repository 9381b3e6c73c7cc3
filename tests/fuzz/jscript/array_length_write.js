var a = [1, 2, 3, 4, 5]; a.length = 2; var b = [1]; b.length = 3; a + '|' + b
