{$mode delphiunicode}
unit ZefCompat;
interface
implementation
uses cwstring, SysUtils;
const
  LM: array[1..12] of string = ('Januar','Februar','März','April','Mai','Juni','Juli','August','September','Oktober','November','Dezember');
  SM: array[1..12] of string = ('Jan','Feb','Mär','Apr','Mai','Jun','Jul','Aug','Sep','Okt','Nov','Dez');
  LD: array[1..7] of string = ('Sonntag','Montag','Dienstag','Mittwoch','Donnerstag','Freitag','Samstag');
  SD: array[1..7] of string = ('So','Mo','Di','Mi','Do','Fr','Sa');
var i: Integer;
initialization
  DefaultSystemCodePage := CP_UTF8;
  SetTextCodePage(Output, CP_UTF8);
  DefaultFormatSettings.DecimalSeparator := ',';
  DefaultFormatSettings.ThousandSeparator := '.';
  DefaultFormatSettings.DateSeparator := '.';
  DefaultFormatSettings.TimeSeparator := ':';
  DefaultFormatSettings.ShortDateFormat := 'dd.mm.yyyy';
  DefaultFormatSettings.LongDateFormat := 'dddd, d. mmmm yyyy';
  DefaultFormatSettings.ShortTimeFormat := 'hh:nn';
  DefaultFormatSettings.LongTimeFormat := 'hh:nn:ss';
  DefaultFormatSettings.CurrencyString := '€';
  DefaultFormatSettings.CurrencyFormat := 3;
  DefaultFormatSettings.NegCurrFormat := 8;
  DefaultFormatSettings.CurrencyDecimals := 2;
  for i := 1 to 12 do begin DefaultFormatSettings.LongMonthNames[i] := LM[i]; DefaultFormatSettings.ShortMonthNames[i] := SM[i]; end;
  for i := 1 to 7 do begin DefaultFormatSettings.LongDayNames[i] := LD[i]; DefaultFormatSettings.ShortDayNames[i] := SD[i]; end;
end.
