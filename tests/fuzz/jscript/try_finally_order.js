var log = ''; function f() { try { log += 't'; throw 'x'; } catch (e) { log += 'c'; return 'r'; } finally { log += 'f'; } } f() + log
