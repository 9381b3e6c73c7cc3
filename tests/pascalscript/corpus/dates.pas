{$mode delphiunicode}
program Dates;
uses ZefCompat, SysUtils, StrUtils, Math, DateUtils;

var
  d: TDateTime;

begin
  d := EncodeDate(2024, 2, 29);
  WriteLn(FormatDateTime('yyyy-mm-dd', d));
  WriteLn(FormatDateTime('dd.mm.yyyy', IncDay(d, 1)));
  WriteLn(IntToStr(DayOfWeek(d)) + ' ' + IntToStr(YearOf(d)));
  WriteLn(IntToStr(DaysBetween(EncodeDate(2024, 1, 1), d)));
  d := EncodeDate(2024, 12, 31) + EncodeTime(23, 59, 0, 0);
  WriteLn(FormatDateTime('hh:nn', d));
end.
