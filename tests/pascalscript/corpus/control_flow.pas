{$mode delphiunicode}
program ControlFlow;
uses ZefCompat, SysUtils, StrUtils, Math, DateUtils;

type
  TColor = (Red, Green, Blue);

var
  i, n: Integer;
  c: Integer;
  s: string;

procedure Show(const Prefix: string; Value: Integer = 0);
begin
  WriteLn(Prefix + IntToStr(Value));
end;

function Classify(x: Integer): string;
begin
  case x of
    0: Result := 'null';
    1, 3..5: Result := 'klein';
    6..9:
      begin
        Result := 'mittel';
        if x = 9 then
          Exit('neun');
      end;
  else
    Result := 'groß';
  end;
end;

begin
  n := 0;
  i := 0;
  while i < 10 do
  begin
    Inc(i);
    if i mod 2 = 0 then
      Continue;
    if i > 7 then
      Break;
    n := n + i;
  end;
  Show('n=', n);
  repeat
    Dec(n, 4);
  until n < 0;
  Show('n=', n);
  for i := 10 downto 8 do
    WriteLn(Classify(i));
  WriteLn(Classify(4) + ' ' + Classify(0));
  c := Ord(Blue);
  if (c = 2) and not (c in [0, 1]) then
    Show('blau ')
  else
    Show('anders ');
  s := '';
  for i := Ord(Red) to Ord(Blue) do
    s := s + IntToStr(i);
  WriteLn(s);
end.
