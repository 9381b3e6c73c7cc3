{$mode delphiunicode}
program Strings;
uses ZefCompat, SysUtils, StrUtils, Math, DateUtils;

var
  s, t: string;
  c: Char;
  i: Integer;

begin
  s := 'Größe';
  WriteLn(IntToStr(Length(s)));
  WriteLn(UpperCase('abc') + '|' + LowerCase('XyZ'));
  WriteLn(Copy('abcdef', 2, 3));
  WriteLn(IntToStr(Pos('cd', 'abcdef')));
  t := 'It''s';
  WriteLn(t);
  WriteLn('a'#9'b'#$41);
  s := 'abc';
  s[2] := 'X';
  WriteLn(s);
  Delete(s, 1, 1);
  Insert('Y', s, 1);
  WriteLn(s);
  t := '';
  for c in 'xyz' do
    t := c + t;
  WriteLn(t);
  for i := 1 to Length(s) do
    Write(s[i]);
  WriteLn('');
  WriteLn(Trim('  x  ') + '|' + ReplaceStr('a-b-c', '-', '+'));
  WriteLn(IntToStr(CompareStr('a', 'c')));
end.
