var a = 8, g = 2; var x = a / 2 / g; x
