1; var a = 2;
