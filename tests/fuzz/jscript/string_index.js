var s = 'abc'; s.length + s[0] + s['2'] + typeof s[3]
