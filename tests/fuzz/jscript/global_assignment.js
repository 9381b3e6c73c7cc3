function f() { implizit = 7; } f(); implizit
