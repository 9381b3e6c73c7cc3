{$mode delphiunicode}
program Differences;
uses ZefCompat, SysUtils, StrUtils, Math, DateUtils;

type
  TPair = array[0..1] of Integer;

var
  a, b: TPair;
  x: Byte;
  f: Double;

begin
  WriteLn(FloatToStr(RoundTo(1234, 2)));
  a[0] := 1;
  b := a;
  b[0] := 2;
  WriteLn(IntToStr(a[0]));
  x := 255;
  x := x + 1;
  WriteLn(IntToStr(x));
  if 0.1 + 0.2 = 0.3 then WriteLn('gleich') else WriteLn('ungleich');
  try
    raise Exception.Create('x');
  except
    on E: Exception do WriteLn(E.ClassName);
  end;
  WriteLn(True);
  f := 1.5;
  WriteLn(f);
end.
