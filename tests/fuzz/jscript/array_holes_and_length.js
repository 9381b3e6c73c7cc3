var a = [1, , 3]; a.length + ':' + a + ':' + [1, ].length
