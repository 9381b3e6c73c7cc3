var b: array[-2147483648..2147483647] of Byte;
begin end.
