// The AF function library of form scripts, evaluated in every host.
#include "pdf/script/zefPdf.FormScript.h"

// Everything between the raw string delimiters is script text, comments included. The host must
// supply event, app, util and getField. Format functions rewrite event.value; those Keystroke
// functions that check input act only on commit and refuse it with event.rc = false. AFMakeNumber
// underlies the numeric ones: it returns null for blank or unreadable text, takes the later of
// comma and point as decimal sign, so "1.234,5" becomes 1234.5, and reads "(5)" as -5. AFParseDate
// tries util.scand, then falls back to digit groups ordered by the format, where year 49 means
// 2049 and 50 means 1950.
const char16_t* const kPdfFormPrelude = uR"JS(
var color = {transparent: ["T"], black: ["G", 0], white: ["G", 1], red: ["RGB", 1, 0, 0], green: ["RGB", 0, 1, 0],
  blue: ["RGB", 0, 0, 1], cyan: ["CMYK", 1, 0, 0, 0], magenta: ["CMYK", 0, 1, 0, 0], yellow: ["CMYK", 0, 0, 1, 0],
  dkGray: ["G", 0.25], gray: ["G", 0.5], ltGray: ["G", 0.75]};
var display = {visible: 0, hidden: 1, noPrint: 2, noView: 3};
var border = {s: "solid", b: "beveled", d: "dashed", i: "inset", u: "underline"};

function AFMakeNumber(s) {
  if (typeof s == "number") return s;
  if (s === null || s === undefined) return null;
  s = String(s).replace(/^\s+|\s+$/g, "");
  if (s === "") return null;
  var neg = false;
  if (s.length >= 2 && s.charAt(0) == "(" && s.charAt(s.length - 1) == ")") {
    neg = true;
    s = s.substring(1, s.length - 1);
  }
  s = s.replace(/[^0-9.,\-+eE]/g, "");
  if (s.lastIndexOf(",") > s.lastIndexOf(".")) s = s.replace(/\./g, "").replace(",", ".");
  else s = s.replace(/,/g, "");
  if (s === "" || s == "-" || s == "+") return null;
  var n = Number(s);
  if (isNaN(n)) return null;
  return neg ? -n : n;
}

function AFFormatNumber(n, nDec, sepStyle) {
  var parts = Math.abs(n).toFixed(nDec).split(".");
  var ip = parts[0], fp = parts.length > 1 ? parts[1] : "", th = "", dp = ".";
  if (sepStyle == 0) th = ",";
  else if (sepStyle == 2) { th = "."; dp = ","; }
  else if (sepStyle == 3) dp = ",";
  else if (sepStyle == 4) th = "'";
  if (th !== "") {
    var g = "";
    while (ip.length > 3) {
      g = th + ip.substring(ip.length - 3) + g;
      ip = ip.substring(0, ip.length - 3);
    }
    ip = ip + g;
  }
  var r = nDec > 0 ? ip + dp + fp : ip;
  return n < 0 ? "-" + r : r;
}

function AFNumber_Format(nDec, sepStyle, negStyle, currStyle, strCurrency, bCurrencyPrepend) {
  var n = AFMakeNumber(event.value);
  if (n === null) { event.value = ""; return; }
  var s = AFFormatNumber(Math.abs(n), nDec, sepStyle);
  if (strCurrency !== null && strCurrency !== undefined && String(strCurrency) !== "")
    s = bCurrencyPrepend ? strCurrency + s : s + strCurrency;
  if (n < 0) s = (negStyle == 2 || negStyle == 3) ? "(" + s + ")" : "-" + s;
  if ((negStyle == 1 || negStyle == 3) && event.target) event.target.textColor = n < 0 ? color.red : color.black;
  event.value = s;
}

function AFNumber_Keystroke(nDec, sepStyle) {
  if (!event.willCommit || event.value === "") return;
  var n = AFMakeNumber(event.value);
  if (n === null) {
    app.alert("Der eingegebene Wert entspricht nicht dem Format des Feldes [" + event.targetName + "].");
    event.rc = false;
    return;
  }
  event.value = String(n);
}

function AFPercent_Format(nDec, sepStyle, bPercentPrepend) {
  var n = AFMakeNumber(event.value);
  if (n === null) { event.value = ""; return; }
  var s = AFFormatNumber(n * 100, nDec, sepStyle);
  event.value = bPercentPrepend ? "%" + s : s + "%";
}

function AFPercent_Keystroke(nDec, sepStyle) { AFNumber_Keystroke(nDec, sepStyle); }

function AFParseDate(s, fmt) {
  if (s === null || s === undefined || s === "") return null;
  var d = util.scand(fmt, s);
  if (d) return d;
  var runs = String(s).match(/[0-9]+/g);
  if (!runs || runs.length < 2) return null;
  var f = String(fmt).toLowerCase(), order = [], i;
  for (i = 0; i < f.length; i++) {
    var c = f.charAt(i);
    if ((c == "d" || c == "m" || c == "y") && order.indexOf(c) < 0) order.push(c);
  }
  var year = new Date().getFullYear(), month = 1, day = 1, yi = -1;
  for (i = 0; i < runs.length; i++) if (runs[i].length == 4) yi = i;
  if (yi >= 0) {
    year = Number(runs[yi]);
    runs.splice(yi, 1);
    var p = order.indexOf("y");
    if (p >= 0) order.splice(p, 1);
    if (yi == 0 && order.length == 2 && order[0] == "d" && order[1] == "m") order = ["m", "d"];
  }
  for (i = 0; i < order.length && i < runs.length; i++) {
    var v = Number(runs[i]);
    if (order[i] == "d") day = v;
    else if (order[i] == "m") month = v;
    else {
      if (v < 50) v += 2000;
      else if (v < 100) v += 1900;
      year = v;
    }
  }
  if (month < 1 || month > 12 || day < 1 || day > 31) return null;
  return new Date(year, month - 1, day);
}

function AFDate_FormatEx(cFormat) {
  var d = AFParseDate(event.value, cFormat);
  if (d) event.value = util.printd(cFormat, d);
}

function AFDate_KeystrokeEx(cFormat) {
  if (!event.willCommit || event.value === "") return;
  if (AFParseDate(event.value, cFormat) === null) {
    app.alert("Ungültiges Datum/Uhrzeit: Bitte das Format " + cFormat + " verwenden (Feld [" + event.targetName + "]).");
    event.rc = false;
  }
}

var AFDateFormats = ["m/d", "m/d/yy", "mm/dd/yy", "mm/yy", "d-mmm", "d-mmm-yy", "dd-mmm-yy", "yy-mm-dd", "mmm-yy",
  "mmmm-yy", "mmm d, yyyy", "mmmm d, yyyy", "m/d/yy h:MM tt", "m/d/yy HH:MM"];
function AFDate_Format(i) { AFDate_FormatEx(AFDateFormats[i]); }
function AFDate_Keystroke(i) { AFDate_KeystrokeEx(AFDateFormats[i]); }

var AFTimeFormats = ["HH:MM", "h:MM tt", "HH:MM:ss", "h:MM:ss tt"];
function AFTime_FormatEx(cFormat) {
  var s = String(event.value), runs = s.match(/[0-9]+/g);
  if (s === "" || !runs) return;
  var h = Number(runs[0]), m = runs.length > 1 ? Number(runs[1]) : 0, sec = runs.length > 2 ? Number(runs[2]) : 0;
  var low = s.toLowerCase();
  if (low.indexOf("pm") >= 0 && h < 12) h += 12;
  else if (low.indexOf("am") >= 0 && h == 12) h = 0;
  event.value = util.printd(cFormat, new Date(2000, 0, 1, h, m, sec));
}
function AFTime_Format(i) { AFTime_FormatEx(AFTimeFormats[i]); }
function AFTime_Keystroke(i) {}
function AFTime_KeystrokeEx(f) {}

var AFSpecialMasks = ["99999", "99999-9999", "(999) 999-9999", "999-99-9999"];
function AFSpecial_Format(psf) {
  var d = String(event.value).replace(/[^0-9]/g, "");
  event.value = util.printx(psf == 2 && d.length == 7 ? "999-9999" : AFSpecialMasks[psf], d);
}
function AFSpecial_Keystroke(psf) {
  if (!event.willCommit || event.value === "") return;
  var n = String(event.value).replace(/[^0-9]/g, "").length, ok = true;
  if (psf == 0) ok = n == 5;
  else if (psf == 1 || psf == 3) ok = n == 9;
  else if (psf == 2) ok = n == 10 || n == 7;
  if (!ok) {
    app.alert("Ungültiger Wert für das Feld [" + event.targetName + "].");
    event.rc = false;
  }
}
function AFSpecial_KeystrokeEx(mask) {
  if (!event.willCommit || event.value === "") return;
  var need = String(mask).replace(/[^9AXO]/g, "").length;
  var have = String(event.value).replace(/[^A-Za-z0-9]/g, "").length;
  if (need == 0) return;
  if (need != have) {
    app.alert("Ungültiger Wert für das Feld [" + event.targetName + "].");
    event.rc = false;
  } else {
    event.value = util.printx(mask, event.value);
  }
}

function AFSimple_Calculate(op, fields) {
  var names = typeof fields == "string" ? fields.split(",") : fields;
  var res = op == "PRD" ? 1 : 0, count = 0;
  for (var i = 0; names && i < names.length; i++) {
    var f = getField(String(names[i]).replace(/^\s+|\s+$/g, ""));
    if (!f) continue;
    var arr = f.getArray();
    for (var j = 0; j < arr.length; j++) {
      var v = AFMakeNumber(arr[j].value);
      if (v === null) v = 0;
      if (op == "SUM" || op == "AVG") res += v;
      else if (op == "PRD") res *= v;
      else if (op == "MIN") res = count == 0 ? v : Math.min(res, v);
      else if (op == "MAX") res = count == 0 ? v : Math.max(res, v);
      count++;
    }
  }
  if (op == "AVG") res = count > 0 ? res / count : 0;
  event.value = res;
}

function AFRange_Validate(bGreaterThan, nGreaterThan, bLessThan, nLessThan) {
  if (event.value === "") return;
  var n = AFMakeNumber(event.value);
  if (n === null) return;
  if ((bGreaterThan && n < nGreaterThan) || (bLessThan && n > nLessThan)) {
    var c;
    if (bGreaterThan && bLessThan) c = "größer oder gleich " + nGreaterThan + " und kleiner oder gleich " + nLessThan;
    else if (bGreaterThan) c = "größer oder gleich " + nGreaterThan;
    else c = "kleiner oder gleich " + nLessThan;
    app.alert("Der Wert muss " + c + " sein (Feld [" + event.targetName + "]).");
    event.rc = false;
  }
}

function AFMergeChange(e) { return e.value; }
)JS";
