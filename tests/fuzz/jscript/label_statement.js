outer: for (;;) { break outer; }
