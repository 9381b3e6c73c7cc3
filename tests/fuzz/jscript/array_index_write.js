var a = []; a[3] = 'd'; a['01'] = 'x'; a.length + ':' + a
