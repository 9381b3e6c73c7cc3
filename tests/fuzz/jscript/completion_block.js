if (true) { 7; }
