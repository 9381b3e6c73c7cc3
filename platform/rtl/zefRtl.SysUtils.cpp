#include "platform/rtl/zefRtl.SysUtils.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstring>

#include "platform/rtl/zefRtl.Classes.h"

void RaiseArgumentOutOfRange() {
  throw EArgumentOutOfRangeException("Argument außerhalb des gültigen Bereichs");
}

namespace {

[[noreturn]] void FormatError(std::string_view pattern) {
  throw EConvertError("Format '" + std::string(pattern) + "' ungültig oder mit Argument unverträglich");
}

// Digits of |v| with thousands separators every three digits.
std::string GroupThousands(const std::string& digits, char sep) {
  std::string out;
  size_t n = digits.size();
  for (size_t i = 0; i < n; ++i) {
    out += digits[i];
    size_t rest = n - 1 - i;
    if (rest > 0 && rest % 3 == 0 && sep) out += sep;
  }
  return out;
}

std::string FixedText(double v, int prec, const TFormatSettings& fs, bool thousands) {
  if (std::isnan(v)) return "NAN";
  if (std::isinf(v)) return v > 0 ? "INF" : "-INF";
  if (prec < 0) prec = 0;
  if (prec > 18) prec = 18;
  char buf[512];
  auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, prec);
  std::string s(buf, r.ptr);
  bool neg = !s.empty() && s[0] == '-';
  if (neg) s.erase(0, 1);
  std::string ip = s, fp;
  if (auto dot = s.find('.'); dot != std::string::npos) {
    ip = s.substr(0, dot);
    fp = s.substr(dot + 1);
  }
  // "-0.00" reads as zero.
  bool allZero = ip.find_first_not_of('0') == std::string::npos && fp.find_first_not_of('0') == std::string::npos;
  if (thousands) ip = GroupThousands(ip, fs.ThousandSeparator);
  std::string out = (neg && !allZero) ? "-" : "";
  out += ip;
  if (!fp.empty()) {
    out += fs.DecimalSeparator;
    out += fp;
  }
  return out;
}

std::string ExpText(double v, int prec, const TFormatSettings& fs) {
  if (std::isnan(v)) return "NAN";
  if (std::isinf(v)) return v > 0 ? "INF" : "-INF";
  if (prec <= 0 || prec > 18) prec = 15;
  char buf[64];
  auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::scientific, prec - 1);
  std::string s(buf, r.ptr);
  // Mantissa, "E", sign and at least three exponent digits, as the original RTL writes.
  auto e = s.find('e');
  std::string mant = s.substr(0, e);
  std::string ex = s.substr(e + 1);
  char sign = '+';
  if (!ex.empty() && (ex[0] == '-' || ex[0] == '+')) {
    sign = ex[0];
    ex.erase(0, 1);
  }
  while (ex.size() < 3) ex.insert(ex.begin(), '0');
  for (char& c : mant)
    if (c == '.') c = fs.DecimalSeparator;
  return mant + "E" + sign + ex;
}

// General format with the given number of significant digits.
std::string GeneralText(double v, int prec, const TFormatSettings& fs) {
  return FloatToStrGeneral(v, prec, -5, false, fs);
}
}  // namespace

std::string FloatToStrGeneral(double v, int prec, int lowestFixedExp, bool plainExponent,
                              const TFormatSettings& fs) {
  if (std::isnan(v)) return "NAN";
  if (std::isinf(v)) return v > 0 ? "INF" : "-INF";
  if (prec <= 0 || prec > 18) prec = 15;
  if (v == 0) return "0";
  char buf[64];
  auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::scientific, prec - 1);
  std::string s(buf, r.ptr);
  auto e = s.find('e');
  int exp10 = 0;
  std::from_chars(s.data() + e + 1 + (s[e + 1] == '+' ? 1 : 0), s.data() + s.size(), exp10);
  bool neg = s[0] == '-';
  std::string digits;
  for (size_t i = neg ? 1 : 0; i < e; ++i)
    if (s[i] != '.') digits += s[i];
  while (digits.size() > 1 && digits.back() == '0') digits.pop_back();
  std::string out = neg ? "-" : "";
  if (exp10 >= prec || exp10 < lowestFixedExp) {
    out += digits[0];
    if (digits.size() > 1) {
      out += fs.DecimalSeparator;
      out += digits.substr(1);
    }
    out += 'E';
    if (exp10 < 0) out += '-';
    else if (!plainExponent) out += '+';
    std::string ed = std::to_string(std::abs(exp10));
    if (ed.size() < 2 && !plainExponent) ed.insert(ed.begin(), '0');
    out += ed;
    return out;
  }
  if (exp10 < 0) {
    out += '0';
    out += fs.DecimalSeparator;
    out += std::string(static_cast<size_t>(-exp10 - 1), '0');
    out += digits;
    return out;
  }
  size_t intLen = static_cast<size_t>(exp10) + 1;
  if (digits.size() <= intLen) {
    out += digits + std::string(intLen - digits.size(), '0');
  } else {
    out += digits.substr(0, intLen);
    out += fs.DecimalSeparator;
    out += digits.substr(intLen);
  }
  return out;
}

std::string FormatV(std::string_view pattern, const std::vector<TFormatArg>& args, const TFormatSettings& fs) {
  std::string out;
  out.reserve(pattern.size() + 16);
  size_t argIndex = 0;
  size_t i = 0;
  auto nextArg = [&]() -> const TFormatArg& {
    if (argIndex >= args.size()) FormatError(pattern);
    return args[argIndex++];
  };
  auto readNumber = [&](int& value) -> bool {
    if (i < pattern.size() && pattern[i] == '*') {
      const TFormatArg& a = nextArg();
      if (a.Kind() != TFormatArg::fkInt) FormatError(pattern);
      value = static_cast<int>(a.AsInt());
      ++i;
      return true;
    }
    bool any = false;
    value = 0;
    while (i < pattern.size() && pattern[i] >= '0' && pattern[i] <= '9') {
      if (value < 100000) value = value * 10 + (pattern[i] - '0');
      ++i;
      any = true;
    }
    return any;
  };
  while (i < pattern.size()) {
    char c = pattern[i];
    if (c != '%') {
      out += c;
      ++i;
      continue;
    }
    ++i;
    if (i >= pattern.size()) FormatError(pattern);
    if (pattern[i] == '%') {
      out += '%';
      ++i;
      continue;
    }
    // [index ":"] ["-"] [width] ["." prec] type
    size_t save = i;
    int num = 0;
    if (readNumber(num) && i < pattern.size() && pattern[i] == ':') {
      if (num < 0 || static_cast<size_t>(num) >= args.size()) FormatError(pattern);
      argIndex = static_cast<size_t>(num);
      ++i;
    } else {
      i = save;
    }
    bool left = false;
    if (i < pattern.size() && pattern[i] == '-') {
      left = true;
      ++i;
    }
    int width = -1, prec = -1;
    if (!readNumber(width)) width = -1;
    if (i < pattern.size() && pattern[i] == '.') {
      ++i;
      if (!readNumber(prec)) prec = 0;
    }
    if (i >= pattern.size()) FormatError(pattern);
    char t = static_cast<char>(pattern[i] | 0x20);
    ++i;
    const TFormatArg& a = nextArg();
    std::string s;
    switch (t) {
      case 'd':
      case 'u': {
        if (a.Kind() != TFormatArg::fkInt) FormatError(pattern);
        int64_t v = a.AsInt();
        std::string digits = t == 'u' ? std::to_string(static_cast<uint64_t>(v))
                                      : std::to_string(v < 0 ? -(static_cast<uint64_t>(v)) : static_cast<uint64_t>(v));
        if (prec > 0 && static_cast<int>(digits.size()) < prec)
          digits.insert(0, static_cast<size_t>(prec) - digits.size(), '0');
        s = (t == 'd' && v < 0 ? "-" : "") + digits;
        break;
      }
      case 'x': {
        if (a.Kind() != TFormatArg::fkInt) FormatError(pattern);
        char buf[32];
        auto r = std::to_chars(buf, buf + sizeof buf, static_cast<uint64_t>(a.AsInt()), 16);
        s.assign(buf, r.ptr);
        for (char& ch : s) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
        if (prec > 0 && static_cast<int>(s.size()) < prec) s.insert(0, static_cast<size_t>(prec) - s.size(), '0');
        break;
      }
      case 's':
        if (a.Kind() != TFormatArg::fkString) FormatError(pattern);
        s = a.AsString();
        if (prec >= 0 && s.size() > static_cast<size_t>(prec)) s.resize(static_cast<size_t>(prec));
        break;
      case 'f':
      case 'n':
      case 'm':
      case 'e':
      case 'g': {
        double v;
        if (a.Kind() == TFormatArg::fkFloat) v = a.AsFloat();
        else FormatError(pattern);
        if (t == 'f') s = FixedText(v, prec < 0 ? 2 : prec, fs, false);
        else if (t == 'n' || t == 'm') s = FixedText(v, prec < 0 ? 2 : prec, fs, true);
        else if (t == 'e') s = ExpText(v, prec, fs);
        else s = GeneralText(v, prec, fs);
        break;
      }
      case 'p': {
        if (a.Kind() != TFormatArg::fkInt) FormatError(pattern);
        s = IntToHex(static_cast<uint64_t>(a.AsInt()), 16);
        break;
      }
      default:
        FormatError(pattern);
    }
    if (width > 0 && static_cast<int>(s.size()) < width) {
      std::string pad(static_cast<size_t>(width) - s.size(), ' ');
      s = left ? s + pad : pad + s;
    }
    out += s;
  }
  return out;
}

std::string Format(std::string_view pattern, std::initializer_list<TFormatArg> args, const TFormatSettings& fs) {
  return FormatV(pattern, std::vector<TFormatArg>(args), fs);
}

std::string IntToStr(int64_t v) { return std::to_string(v); }

std::string IntToHex(uint64_t v, int digits) {
  char buf[32];
  auto r = std::to_chars(buf, buf + sizeof buf, v, 16);
  std::string s(buf, r.ptr);
  for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  if (static_cast<int>(s.size()) < digits) s.insert(0, static_cast<size_t>(digits) - s.size(), '0');
  return s;
}

std::string FloatToStr(double v, const TFormatSettings& fs) { return GeneralText(v, 15, fs); }

bool TryStrToInt64(std::string_view s, int64_t& out) {
  if (s.empty()) return false;
  const char* b = s.data();
  const char* e = b + s.size();
  if (*b == '+') ++b;
  if (b == e) return false;
  auto r = std::from_chars(b, e, out, 10);
  return r.ec == std::errc() && r.ptr == e;
}

bool TryStrToInt(std::string_view s, int32_t& out) {
  int64_t v;
  if (!TryStrToInt64(s, v) || v < INT32_MIN || v > INT32_MAX) return false;
  out = static_cast<int32_t>(v);
  return true;
}

int32_t StrToIntDef(std::string_view s, int32_t def) {
  int32_t v;
  return TryStrToInt(s, v) ? v : def;
}

int64_t StrToInt64(std::string_view s) {
  int64_t v = 0;
  if (!s.empty() && s[0] == '$') {
    std::string_view h = s.substr(1);
    uint64_t u = 0;
    auto r = std::from_chars(h.data(), h.data() + h.size(), u, 16);
    if (!h.empty() && h.size() <= 16 && r.ec == std::errc() && r.ptr == h.data() + h.size())
      return static_cast<int64_t>(u);
  } else if (TryStrToInt64(s, v)) {
    return v;
  }
  throw EConvertError("'" + std::string(s) + "' ist kein gültiger Integerwert");
}

double StrToFloat(std::string_view s) {
  double v = 0;
  if (!TryStrToFloat(s, v)) throw EConvertError("'" + std::string(s) + "' ist kein gültiger Gleitkommawert");
  return v;
}

bool TryStrToFloat(std::string_view s, double& out, const TFormatSettings& fs) {
  std::string t(Trim(s));
  if (t.empty()) return false;
  for (char& c : t)
    if (c == fs.DecimalSeparator) c = '.';
  const char* b = t.data();
  const char* e = b + t.size();
  if (*b == '+') ++b;
  auto r = std::from_chars(b, e, out, std::chars_format::general);
  return r.ec == std::errc() && r.ptr == e;
}

std::string LowerCase(std::string_view s) {
  std::string r(s);
  for (char& c : r)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
  return r;
}

std::string UpperCase(std::string_view s) {
  std::string r(s);
  for (char& c : r)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
  return r;
}

bool SameText(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (x >= 'A' && x <= 'Z') x = static_cast<char>(x + 32);
    if (y >= 'A' && y <= 'Z') y = static_cast<char>(y + 32);
    if (x != y) return false;
  }
  return true;
}

bool StartsText(std::string_view prefix, std::string_view s) {
  return s.size() >= prefix.size() && SameText(prefix, s.substr(0, prefix.size()));
}
bool StartsStr(std::string_view prefix, std::string_view s) { return s.substr(0, prefix.size()) == prefix; }
bool EndsStr(std::string_view suffix, std::string_view s) {
  return s.size() >= suffix.size() && s.substr(s.size() - suffix.size()) == suffix;
}

std::string TrimLeft(std::string_view s) {
  size_t b = 0;
  while (b < s.size() && static_cast<unsigned char>(s[b]) <= 0x20) ++b;
  return std::string(s.substr(b));
}
std::string TrimRight(std::string_view s) {
  size_t e = s.size();
  while (e > 0 && static_cast<unsigned char>(s[e - 1]) <= 0x20) --e;
  return std::string(s.substr(0, e));
}
std::string Trim(std::string_view s) { return TrimLeft(TrimRight(s)); }

TBytes ReadAllBytes(const std::string& fileName) {
  TFileStream f(fileName, fmOpenRead | fmShareDenyWrite);
  return f.ReadToEnd();
}

void WriteAllBytes(const std::string& fileName, const TBytes& data) {
  TFileStream f(fileName, fmCreate);
  f.WriteBytes(data);
}

bool FileExists(const std::string& fileName) {
  struct stat st {};
  return ::stat(fileName.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

void RaiseListIndexError(int64_t AIndex) {
  throw EListError("Listenindex überschreitet das Maximum (" + std::to_string(AIndex) + ")");
}

void RaiseDateEncodeError() { throw EConvertError("Ungültiges Argument für Datumscodierung"); }

void RaiseFormatTooLong() { throw EConvertError("Formatstring zu lang"); }

namespace {

// Splits a number pattern into its ";" sections, quotes respected.
std::vector<std::string_view> NumberSections(std::string_view p) {
  std::vector<std::string_view> out;
  size_t start = 0;
  char q = 0;
  for (size_t i = 0; i < p.size(); ++i) {
    char c = p[i];
    if (q) { if (c == q) q = 0; }
    else if (c == '\'' || c == '"') q = c;
    else if (c == ';' && out.size() < 2) { out.push_back(p.substr(start, i - start)); start = i + 1; }
  }
  out.push_back(p.substr(start));
  return out;
}

// The magnitude's 18 significant digits and the decimal exponent of the first one.
void SignificantDigits(double v, std::string& digits, int& exp10) {
  char buf[64];
  auto r = std::to_chars(buf, buf + sizeof buf, std::fabs(v), std::chars_format::scientific, 17);
  std::string_view s(buf, static_cast<size_t>(r.ptr - buf));
  size_t e = s.find('e');
  digits.clear();
  for (size_t i = 0; i < e; ++i)
    if (s[i] != '.') digits += s[i];
  std::string_view ex = s.substr(e + 1);
  if (!ex.empty() && ex[0] == '+') ex.remove_prefix(1);
  std::from_chars(ex.data(), ex.data() + ex.size(), exp10);
}

// Rounds the digits (value = 0.d1d2… × 10^(exp10+1)) to `frac` fraction places, the first
// dropped digit deciding away from zero; returns integral and fraction digit texts.
void RoundDigits(const std::string& digits, int exp10, int frac, std::string& intPart, std::string& fracPart) {
  int point = exp10 + 1;  // digits before the point
  int keep = point + frac;
  std::string kept;
  if (keep > 0) {
    kept = digits.substr(0, static_cast<size_t>(std::min<int>(keep, static_cast<int>(digits.size()))));
    bool up = keep < static_cast<int>(digits.size()) && digits[static_cast<size_t>(keep)] >= '5';
    kept.append(static_cast<size_t>(std::max(0, keep - static_cast<int>(kept.size()))), '0');
    if (up) {
      int k = static_cast<int>(kept.size()) - 1;
      while (k >= 0 && kept[static_cast<size_t>(k)] == '9') kept[static_cast<size_t>(k--)] = '0';
      if (k < 0) { kept.insert(kept.begin(), '1'); ++point; }
      else ++kept[static_cast<size_t>(k)];
    }
  } else if (keep == 0 && !digits.empty() && digits[0] >= '5') {
    kept = "1";
    ++point;
    // One digit at the lowest kept place.
    std::string z(static_cast<size_t>(frac), '0');
    if (frac > 0) { intPart = "0"; fracPart = z; fracPart.back() = '1'; return; }
  }
  std::string all = kept;
  if (point <= 0) { all.insert(0, static_cast<size_t>(-point) + 0, '0'); point = 0; }
  if (static_cast<int>(all.size()) < point + frac) all.append(static_cast<size_t>(point + frac) - all.size(), '0');
  intPart = all.substr(0, static_cast<size_t>(point));
  fracPart = all.substr(static_cast<size_t>(point), static_cast<size_t>(frac));
  size_t nz = intPart.find_first_not_of('0');
  intPart = nz == std::string::npos ? "" : intPart.substr(nz);
}

std::string FormatSection(std::string_view sec, double v, bool withMinus, const TFormatSettings& fs) {
  // First pass: the shape of the number.
  int intZeros = 0, fracZeros = 0, fracAll = 0, expWidth = 0;
  bool point = false, group = false, sci = false, expPlus = false, firstZero = false;
  size_t firstPh = std::string_view::npos, lastPh = 0;
  char q = 0;
  for (size_t i = 0; i < sec.size(); ++i) {
    char c = sec[i];
    if (q) { if (c == q) q = 0; continue; }
    if (c == '\'' || c == '"') { q = c; continue; }
    if (sci) continue;
    if (c == '0' || c == '#') {
      if (firstPh == std::string_view::npos) firstPh = i;
      lastPh = i;
      if (point) { ++fracAll; if (c == '0') fracZeros = fracAll; }
      else if (c == '0' || firstZero) { firstZero = true; ++intZeros; }
    } else if (c == '.' && !point) {
      point = true;
      if (firstPh == std::string_view::npos) firstPh = i;
      lastPh = i;
    } else if (c == ',' && !point) {
      group = true;
    } else if ((c == 'E' || c == 'e') && i + 1 < sec.size() && (sec[i + 1] == '+' || sec[i + 1] == '-')) {
      sci = true;
      expPlus = sec[i + 1] == '+';
      size_t k = i + 2;
      while (k < sec.size() && sec[k] == '0') { ++expWidth; ++k; }
      lastPh = k - 1;
    }
  }
  if (firstPh == std::string_view::npos) {
    // No digit place: the pattern is copied as text.
    std::string out;
    q = 0;
    for (char c : sec) {
      if (q) { if (c == q) q = 0; else out += c; }
      else if (c == '\'' || c == '"') q = c;
      else out += c;
    }
    return out;
  }
  std::string num;
  std::string digits;
  int exp10 = 0;
  if (v != 0) SignificantDigits(v, digits, exp10);
  else { digits = "0"; exp10 = 0; }
  std::string ip, fp;
  int shownExp = 0;
  if (sci) {
    int lead = std::max(1, intZeros);
    shownExp = v == 0 ? 0 : exp10 - (lead - 1);
    RoundDigits(digits, v == 0 ? -1 : lead - 1, fracAll, ip, fp);
    if (static_cast<int>(ip.size()) > lead) {  // rounding carried into a new digit
      ++shownExp;
      RoundDigits(digits, lead - 1, fracAll, ip, fp);
      ip = ip.substr(0, static_cast<size_t>(lead));
    }
  } else {
    if (v == 0) { ip = ""; fp.assign(static_cast<size_t>(fracAll), '0'); }
    else RoundDigits(digits, exp10, fracAll, ip, fp);
  }
  while (static_cast<int>(fp.size()) > fracZeros && fp.back() == '0') fp.pop_back();
  if (static_cast<int>(ip.size()) < intZeros) ip.insert(0, static_cast<size_t>(intZeros) - ip.size(), '0');
  bool allZero = ip.find_first_not_of('0') == std::string::npos && fp.find_first_not_of('0') == std::string::npos;
  if (group && ip.size() > 3) {
    std::string g;
    size_t lead = ip.size() % 3;
    for (size_t k = 0; k < ip.size(); ++k) {
      if (k && (k % 3) == lead % 3) g += fs.ThousandSeparator;
      g += ip[k];
    }
    ip = g;
  }
  if (withMinus && !allZero) num += '-';
  num += ip;
  if (!fp.empty()) { num += fs.DecimalSeparator; num += fp; }
  if (sci) {
    num += 'E';
    if (shownExp < 0) num += '-';
    else if (expPlus) num += '+';
    std::string ed = std::to_string(std::abs(shownExp));
    if (static_cast<int>(ed.size()) < expWidth) ed.insert(0, static_cast<size_t>(expWidth) - ed.size(), '0');
    num += ed;
  }
  // Second pass: literals before and after the digit places, the number in between.
  std::string out;
  q = 0;
  bool placed = false;
  for (size_t i = 0; i < sec.size(); ++i) {
    char c = sec[i];
    if (q) { if (c == q) q = 0; else out += c; continue; }
    if (c == '\'' || c == '"') { q = c; continue; }
    if (i >= firstPh && i <= lastPh) {
      if (!placed) { out += num; placed = true; }
      continue;
    }
    if (c == ',' && i < firstPh) continue;
    out += c;
  }
  return out;
}

}  // namespace

std::string FormatFloat(std::string_view APattern, double AValue, const TFormatSettings& fs) {
  if (APattern.size() > 224) RaiseFormatTooLong();
  if (!std::isfinite(AValue)) return FloatToStr(AValue, fs);
  auto secs = NumberSections(APattern);
  if (AValue == 0 && secs.size() >= 3 && !secs[2].empty()) return FormatSection(secs[2], 0, false, fs);
  if (AValue < 0 && secs.size() >= 2 && !secs[1].empty()) return FormatSection(secs[1], -AValue, false, fs);
  return FormatSection(secs[0], std::fabs(AValue), AValue < 0, fs);
}

