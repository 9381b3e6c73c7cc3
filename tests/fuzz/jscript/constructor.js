function P(x) { this.x = x; } P.prototype.twice = function () { return this.x * 2; }; var p = new P(21); p.twice()
