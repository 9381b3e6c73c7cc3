{$mode delphiunicode}
program Exceptions;
uses ZefCompat, SysUtils, StrUtils, Math, DateUtils;

var
  log: string;

procedure Fail(const Msg: string);
begin
  raise Exception.Create(Msg);
end;

function SafeDiv(a, b: Integer): Integer;
begin
  try
    Result := a div b;
  except
    on E: Exception do
    begin
      WriteLn('Fehler: ' + E.Message);
      Result := 0;
    end;
  end;
end;

begin
  log := '';
  try
    try
      log := log + 'a';
      Fail('eins');
      log := log + 'x';
    finally
      log := log + 'b';
    end;
  except
    on E: Exception do
      log := log + 'c:' + E.Message;
  end;
  WriteLn(log);
  WriteLn(IntToStr(SafeDiv(7, 0)));
  try
    try
      Fail('zwei');
    except
      WriteLn('weiter');
      raise;
    end;
  except
    on Exception do
      WriteLn('aussen');
  end;
  try
    raise Exception.CreateFmt('Wert %d', [5]);
  except
    on E: Exception do
      WriteLn(E.Message)
    else
      WriteLn('nie');
  end;
end.
