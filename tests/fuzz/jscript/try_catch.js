var r; try { null.x; } catch (e) { r = e.name; } r
