[null == undefined, null == 0, '1' == 1, [1] == 1, 0 / 0 == 0 / 0, true == 1, '' == 0, 'a' == 'a', undefined == 0] + ''
