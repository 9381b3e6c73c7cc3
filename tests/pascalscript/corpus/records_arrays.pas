{$mode delphiunicode}
program RecordsArrays;
uses ZefCompat, SysUtils, StrUtils, Math, DateUtils;

type
  TPoint = record
    x, y: Integer;
  end;
  TLine = record
    a, b: TPoint;
    name: string
  end;
  TInts = array of Integer;
  TGrid = array[1..3] of array[0..2] of Integer;

var
  p, q: TPoint;
  l: TLine;
  d: TInts;
  g: TGrid;
  i, j: Integer;

function Sum(const a: TInts): Integer;
var
  k: Integer;
begin
  Result := 0;
  for k := 0 to High(a) do
    Result := Result + a[k];
end;

begin
  p.x := 1;
  p.y := 2;
  q := p;
  q.x := 10;
  WriteLn(IntToStr(p.x) + ',' + IntToStr(q.x));
  l.a := p;
  l.b.y := 5;
  l.name := 'diag';
  WriteLn(l.name + IntToStr(l.a.y + l.b.y));
  SetLength(d, 4);
  for i := 0 to 3 do
    d[i] := i * 2;
  WriteLn(IntToStr(Sum(d)) + ' ' + IntToStr(Length(d)));
  for i := 1 to 3 do
    for j := 0 to 2 do
      g[i][j] := i * 10 + j;
  WriteLn(IntToStr(g[2][1]) + ' ' + IntToStr(Low(g)) + ' ' + IntToStr(High(g)));
end.
