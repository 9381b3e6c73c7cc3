var a: array of Integer; s: string;
begin
  SetLength(a, 4294967297);
  SetLength(a, 2147483648);
  SetLength(s, 4294967297);
  a[4294967296] := 1
end.
