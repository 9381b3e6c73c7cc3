function F() {} var f = new F(); [f instanceof F, 1 instanceof F, {} instanceof F] + ''
