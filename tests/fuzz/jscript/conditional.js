var x = 3; x > 2 ? 'gross' : 'klein'
