var r = /a+b/gi; r + '|' + r.source + r.global + r.ignoreCase + r.lastIndex
