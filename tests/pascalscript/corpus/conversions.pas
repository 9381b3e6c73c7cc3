{$mode delphiunicode}
program Conversions;
uses ZefCompat, SysUtils, StrUtils, Math, DateUtils;

var
  d: Double;
  c: Currency;
  i: Int64;
  b: Boolean;

begin
  i := StrToInt('42');
  WriteLn(IntToStr(i + StrToIntDef('x', -1)));
  d := 1.5e3;
  WriteLn(FloatToStr(d / 4));
  c := 12.5;
  WriteLn(CurrToStr(c * 2));
  WriteLn(IntToStr(Round(2.5)) + ' ' + IntToStr(Round(3.5)) + ' ' + IntToStr(Trunc(-2.9)));
  b := StrToBool('True');
  WriteLn(BoolToStr(b, True));
  WriteLn(IntToStr(Integer('A')) + ' ' + Char(66));
  WriteLn(IntToHex(255, 4));
  WriteLn(IntToStr(Ord('a')) + Chr(98));
end.
