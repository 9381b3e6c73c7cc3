[1, 'a', true, null, undefined] + '|' + 0x1F + '|' + .5 + '|' + 1e21 + '|' + 1.5e-7
