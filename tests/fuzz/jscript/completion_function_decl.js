3; function f() {}
