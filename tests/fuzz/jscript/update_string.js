var i = '5'; var j = i++; typeof j + j + i
