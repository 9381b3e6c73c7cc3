var r = f(); function f() { return 'früh'; } r
