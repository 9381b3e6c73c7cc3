1; undefined;
