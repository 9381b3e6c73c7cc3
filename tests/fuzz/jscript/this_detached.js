var v = 'global'; var o = {v: 'obj', get: function () { return typeof this; }}; var g = o.get; g()
