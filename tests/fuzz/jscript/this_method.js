var o = {v: 42, get: function () { return this.v; }}; o.get()
