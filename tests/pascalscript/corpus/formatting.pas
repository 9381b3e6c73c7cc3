{$mode delphiunicode}
program Formatting;
uses ZefCompat, SysUtils, StrUtils, Math, DateUtils;

const
  Amount: Currency = 1234.5;

begin
  WriteLn(Format('%d items, %s', [3, FormatFloat('0.00', 1.5)]));
  WriteLn(FormatFloat('#,##0.00', Amount));
  WriteLn(Format('%.2f|%5d|%-4s|', [3.14159, 42, 'ab']));
  WriteLn(FormatCurr('0.00', Amount));
  WriteLn(Format('%x %g', [255, 0.5]));
end.
