{$mode delphiunicode}
program Integers;
uses ZefCompat, SysUtils, StrUtils, Math, DateUtils;

const
  Big = 9223372036854775807;
  Mask = $FF;

var
  a, b: Int64;
  i: Integer;

function Gcd(x, y: Int64): Int64;
begin
  while y <> 0 do
  begin
    Result := x mod y;
    x := y;
    y := Result;
  end;
  Result := x;
end;

begin
  a := 7;
  b := -3;
  WriteLn(IntToStr(a div b));
  WriteLn(IntToStr(a mod b));
  WriteLn(IntToStr(-a div 2));
  WriteLn(IntToStr((a shl 4) or Mask));
  WriteLn(IntToStr(Mask and not 15));
  WriteLn(IntToStr(Mask xor $0F));
  WriteLn(IntToStr(Big));
  WriteLn(IntToStr(Gcd(1071, 462)));
  for i := 1 to 3 do
    WriteLn(IntToStr(i * i));
  WriteLn(IntToStr(Abs(b)) + ' ' + IntToStr(Max(a, b)));
end.
