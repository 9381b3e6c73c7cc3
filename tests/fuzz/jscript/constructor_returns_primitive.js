function R() { this.a = 1; return 5; } new R().a
