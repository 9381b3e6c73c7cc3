{$mode delphiunicode}
program Money;
uses ZefCompat, SysUtils, StrUtils, Math;

var
  c, d: Currency;
  f: Double;
  i: Integer;

begin
  c := StrToCurr('0,285');
  WriteLn(FormatCurr('0.00', c));
  WriteLn(FormatCurr('0.00', StrToCurr('-0,005')));
  c := 1.005;
  WriteLn(Format('%.2m', [c]));
  WriteLn(Format('%.2f', [c]));
  WriteLn(Format('%.2n', [StrToCurr('1234,125')]));
  f := 1.005;
  WriteLn(Format('%.2m', [f]));
  WriteLn(Format('%.2m', [1.005]));
  c := StrToCurr('922337203685477,5807');
  WriteLn(CurrToStr(c));
  WriteLn(Format('%.4f', [c]));
  WriteLn(FormatCurr('#,##0.00', c));
  WriteLn(Format('%m', [c]));
  WriteLn(FloatToStr(c));
  WriteLn(FormatCurr('0.0000', c));
  d := StrToCurr('-922337203685477,5808');
  WriteLn(CurrToStr(d));
  WriteLn(FormatCurr('0.000', d));
  WriteLn(CurrToStr(StrToCurr('0,00005')));
  WriteLn(CurrToStr(StrToCurr('0,00015')));
  WriteLn(CurrToStr(StrToCurr('-0,00015')));
  c := StrToCurr('100000000000,0015');
  WriteLn(FloatToStr(c));
  WriteLn(FloatToStr(StrToCurr('12345678901,2345')));
  c := 0.0003;
  d := 0.5;
  WriteLn(CurrToStr(c * d));
  c := c * 0.5;
  WriteLn(CurrToStr(c));
  c := 2;
  c := c / 3;
  WriteLn(CurrToStr(c));
  c := StrToCurr('922337203685477');
  c := c / 7;
  WriteLn(CurrToStr(c));
  c := StrToCurr('0,125');
  WriteLn(FormatCurr('0.00', c));
  WriteLn(Format('%.2f', [c]));
  WriteLn(FormatFloat('0.00', 2.675));
  f := 2.675;
  WriteLn(FormatFloat('0.00', f));
  WriteLn(UpperCase('straße'));
  WriteLn(LowerCase('ÄÖÜ'));
  WriteLn(IntToHex(-1, 8));
  i := 2147483647;
  i := i + 1;
  WriteLn(IntToStr(i));
  f := 0.00005;
  WriteLn(FloatToStr(f));
  f := 0.000001;
  WriteLn(FloatToStr(f));
end.
