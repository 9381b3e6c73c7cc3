var n = 0; function hit() { n++; return true; } false && hit(); true || hit(); null ?? hit(); n
