var fs = []; for (var i = 0; i < 3; i++) fs[fs.length] = function () { return i; }; fs[0]() + fs[1]() + fs[2]()
