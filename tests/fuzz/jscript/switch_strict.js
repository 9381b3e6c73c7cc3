switch ('1') { case 1: 'number'; break; case '1': 'string'; break; }
