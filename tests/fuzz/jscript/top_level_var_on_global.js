var y = 1; this.y
