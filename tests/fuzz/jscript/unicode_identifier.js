var größe = 3, ñ = 2; größe * ñ
