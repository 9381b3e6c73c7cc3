throw 'Fehler'
