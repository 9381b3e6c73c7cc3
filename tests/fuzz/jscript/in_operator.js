var o = {a: undefined}; ['a' in o, 'b' in o, 0 in [5], 2 in [5]] + ''
