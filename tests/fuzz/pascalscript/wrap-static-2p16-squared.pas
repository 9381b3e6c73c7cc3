var a: array[0..65535] of array[0..65535] of Integer;
begin end.
