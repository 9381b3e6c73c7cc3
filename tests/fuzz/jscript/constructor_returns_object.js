function Q() { this.a = 1; return {b: 2}; } var q = new Q(); q.a + ':' + q.b
