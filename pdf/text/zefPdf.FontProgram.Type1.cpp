// Type 1 font programs: clear text, eexec decryption, Subrs and CharStrings, and the
// Type 1 charstring interpreter with flex, hint replacement and seac.
#include <algorithm>
#include <cmath>
#include <string_view>

#include "pdf/text/zefPdf.FontProgram.Detail.h"
#include "pdf/text/zefPdf.FontProgram.h"
#include "pdf/text/zefPdf.FontTables.h"
#include "platform/rtl/zefRtl.Math.h"

namespace {

constexpr int32_t kType1MaxSubrLevel = 10;
constexpr int32_t kType1MaxSeacDepth = 3;
constexpr int32_t kType1StackSize = 64;
constexpr int32_t kMaxSubrCount = 100000;
constexpr uint16_t kEexecKey = 55665;
constexpr uint16_t kCharstringKey = 4330;

bool IsWhite(uint8_t c) { return c == 0 || c == 9 || c == 10 || c == 12 || c == 13 || c == 32; }
bool IsDelim(uint8_t c) {
  return c == '%' || c == '(' || c == ')' || c == '/' || c == '<' || c == '>' || c == '[' || c == ']' || c == '{' ||
         c == '}';
}
int HexValue(uint8_t c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// The Type 1 encryption: the first skip plain bytes are dropped; a negative skip drops none.
TBytes Decrypt(std::span<const uint8_t> cipher, uint16_t key, int64_t skip) {
  uint16_t r = key;
  const size_t n = skip < 0 ? 0 : static_cast<size_t>(skip);
  TBytes out(cipher.size() > n ? cipher.size() - n : 0);
  for (size_t i = 0; i < cipher.size(); ++i) {
    const uint8_t c = cipher[i];
    const uint8_t plain = static_cast<uint8_t>(c ^ (r >> 8));
    r = static_cast<uint16_t>((c + r) * 52845u + 22719u);
    if (i >= n) out[i - n] = plain;
  }
  return out;
}

// Splits at space, tab, line feed and carriage return, dropping empty parts.
std::vector<std::string_view> SplitWords(std::string_view s) {
  std::vector<std::string_view> parts;
  size_t i = 0;
  while (i < s.size()) {
    while (i < s.size() && (s[i] == ' ' || s[i] == '\t' || s[i] == '\n' || s[i] == '\r')) ++i;
    const size_t start = i;
    while (i < s.size() && !(s[i] == ' ' || s[i] == '\t' || s[i] == '\n' || s[i] == '\r')) ++i;
    if (i > start) parts.push_back(s.substr(start, i - start));
  }
  return parts;
}

bool ToInt(std::string_view s, int64_t& v) { return TryStrToInt64(s, v); }

// Tokens of the decrypted private part.
class TTokenizer {
 public:
  explicit TTokenizer(std::span<const uint8_t> d, size_t pos) : FD(d), FPos(pos) {}
  std::string_view Next() {
    while (FPos < FD.size() && IsWhite(FD[FPos])) ++FPos;
    if (FPos >= FD.size()) return {};
    const size_t start = FPos;
    const uint8_t c = FD[FPos++];
    if (c == '/') {
      while (FPos < FD.size() && !IsWhite(FD[FPos]) && !IsDelim(FD[FPos])) ++FPos;
    } else if (!IsDelim(c)) {
      while (FPos < FD.size() && !IsWhite(FD[FPos]) && !IsDelim(FD[FPos])) ++FPos;
    }
    return std::string_view(reinterpret_cast<const char*>(FD.data()) + start, FPos - start);
  }
  size_t Pos() const { return FPos; }
  void Skip(int64_t n) { FPos = n > static_cast<int64_t>(FD.size() - FPos) ? FD.size() : FPos + static_cast<size_t>(n); }

 private:
  std::span<const uint8_t> FD;
  size_t FPos;
};

}  // namespace

// ---------------------------------------------------------------------------
// Parsing

TpdfType1Program::TpdfType1Program(const TBytes& AData, int32_t ALength1) { Parse(AData, ALength1); }

TpdfType1Program::~TpdfType1Program() = default;

void TpdfType1Program::Parse(const TBytes& AData, int32_t ALength1) {
  const size_t len = AData.size();
  const std::string_view all(reinterpret_cast<const char*>(AData.data()), len);

  // 1-2. Clear text.
  size_t clearEnd = len;
  if (ALength1 >= 1 && static_cast<size_t>(ALength1) <= len) {
    clearEnd = static_cast<size_t>(ALength1);
  } else {
    const size_t at = all.find("eexec");
    if (at != std::string_view::npos && at + 5 < len) {
      clearEnd = at + 5;
      while (clearEnd < len && IsWhite(AData[clearEnd])) ++clearEnd;
    }
  }
  const std::string_view clear = all.substr(0, clearEnd);

  // 4. FontMatrix.
  if (const size_t fm = clear.find("/FontMatrix"); fm != std::string_view::npos) {
    const size_t open = clear.find('[', fm);
    const size_t close = open == std::string_view::npos ? open : clear.find(']', open);
    if (close != std::string_view::npos) {
      std::vector<double> nums;
      for (std::string_view part : SplitWords(clear.substr(open + 1, close - open - 1))) {
        double v;
        if (TryStrToFloat(part, v)) nums.push_back(v);
      }
      if (nums.size() == 6) FMatrix = TpdfMatrix::Create(nums[0], nums[1], nums[2], nums[3], nums[4], nums[5]);
    }
  }

  // 5. Encoding.
  if (clear.find("/Encoding StandardEncoding") != std::string_view::npos) {
    for (int32_t code = 0; code < 256; ++code)
      FEncoding[code] = std::string(zef::pdf::detail::StandardEncodingName(code));
  } else {
    for (size_t at = clear.find("dup "); at != std::string_view::npos; at = clear.find("dup ", at + 4)) {
      const auto parts = SplitWords(clear.substr(at, 64));
      int64_t code;
      if (parts.size() >= 4 && parts[3] == "put" && parts[2].size() >= 1 && parts[2][0] == '/' &&
          ToInt(parts[1], code) && code >= 0 && code <= 255)
        FEncoding[code] = std::string(parts[2].substr(1));
    }
  }

  // 6. The encrypted part, hexadecimal or binary.
  size_t encStart = clearEnd;
  while (encStart < len && IsWhite(AData[encStart])) ++encStart;
  TBytes plain;
  if (len - encStart >= 4 && HexValue(AData[encStart]) >= 0 && HexValue(AData[encStart + 1]) >= 0 &&
      HexValue(AData[encStart + 2]) >= 0 && HexValue(AData[encStart + 3]) >= 0) {
    // Digits pair up across line breaks; the first other character (the trailing
    // "cleartomark" of a PFA file) ends the encrypted part.
    TBytes cipher;
    cipher.reserve((len - encStart) / 2);
    int hi = -1;
    for (size_t i = encStart; i < len; ++i) {
      const int v = HexValue(AData[i]);
      if (v < 0) {
        if (IsWhite(AData[i])) continue;
        break;
      }
      if (hi < 0) {
        hi = v;
      } else {
        cipher.push_back(static_cast<uint8_t>(hi << 4 | v));
        hi = -1;
      }
    }
    plain = Decrypt(cipher, kEexecKey, 4);
  } else {
    plain = Decrypt(std::span<const uint8_t>(AData).subspan(encStart), kEexecKey, 4);
  }
  const std::string_view text(reinterpret_cast<const char*>(plain.data()), plain.size());

  // 8. lenIV.
  if (const size_t at = text.find("/lenIV"); at != std::string_view::npos) {
    const auto parts = SplitWords(text.substr(at + 6, 20));
    int64_t v;
    if (!parts.empty() && ToInt(parts[0], v) && v >= INT32_MIN && v <= INT32_MAX) FLenIV = static_cast<int32_t>(v);
  }
  const auto decryptCharstring = [&](std::span<const uint8_t> c) { return Decrypt(c, kCharstringKey, FLenIV); };

  // 9. Subrs.
  if (const size_t at = text.find("/Subrs"); at != std::string_view::npos) {
    TTokenizer t(plain, at + 6);
    int64_t count;
    if (ToInt(t.Next(), count) && count >= 0 && count < kMaxSubrCount) {
      FSubrs.assign(static_cast<size_t>(count), {});
      for (;;) {
        const std::string_view tok = t.Next();
        if (tok == "dup") {
          int64_t number, length;
          if (!ToInt(t.Next(), number) || !ToInt(t.Next(), length) || length < 0) break;
          t.Next();  // RD, -| or whatever the font calls it
          t.Skip(1);
          const size_t start = t.Pos();
          if (number >= 0 && number < count && length <= static_cast<int64_t>(plain.size() - start))
            FSubrs[number] = decryptCharstring(std::span<const uint8_t>(plain).subspan(start, length));
          t.Skip(length);
        } else if (tok == "readonly" || tok == "def" || tok == "ND" || tok == "|-" || tok == "noaccess" ||
                   tok == "NP" || tok == "|" || tok == "put" || tok == "array") {
          continue;
        } else {
          break;
        }
      }
    }
  }

  // 10. CharStrings.
  FIncomplete = true;
  if (const size_t at = text.find("/CharStrings"); at != std::string_view::npos) {
    TTokenizer t(plain, at + 12);
    int64_t declared = 0;
    if (!ToInt(t.Next(), declared)) declared = 0;
    bool ended = false;
    while (t.Pos() < plain.size()) {
      const std::string_view tok = t.Next();
      if (tok.empty()) break;
      if (tok == "end" && !FGlyphs.empty()) {
        ended = true;
        break;
      }
      if (tok.size() < 2 || tok[0] != '/') continue;
      int64_t length;
      if (!ToInt(t.Next(), length) || length < 0) continue;
      t.Next();
      t.Skip(1);
      const size_t start = t.Pos();
      if (length > static_cast<int64_t>(plain.size() - start)) break;
      const std::string name(tok.substr(1));
      FByName[name] = static_cast<int32_t>(FGlyphs.size());
      FGlyphNames.push_back(name);
      FGlyphs.push_back(decryptCharstring(std::span<const uint8_t>(plain).subspan(start, length)));
      t.Skip(length);
    }
    // Fonts often declare a larger count than they fill; only a dictionary cut off before its
    // end lost glyphs.
    FIncomplete = !ended && static_cast<int64_t>(FGlyphs.size()) < declared;
  }
}

// ---------------------------------------------------------------------------
// Lookups

bool TpdfType1Program::GlyphPath(int32_t AGid, TpdfPath& APath) {
  const auto it = FCache.find(AGid);
  if (it != FCache.end()) {
    APath = it->second;
    return true;
  }
  APath.Clear();
  double width = 0;
  if (!BuildGlyph(AGid, APath, 0, {0, 0}, width)) return false;
  FCache.emplace(AGid, APath);
  FWidths[AGid] = width;
  return true;
}

int32_t TpdfType1Program::GidByName(const std::string& AName) const {
  const auto it = FByName.find(AName);
  return it == FByName.end() ? -1 : it->second;
}

int32_t TpdfType1Program::GidByCode(int32_t ACode) const {
  if (ACode < 0 || ACode > 255 || FEncoding[ACode].empty()) return -1;
  return GidByName(FEncoding[ACode]);
}

std::string TpdfType1Program::GlyphName(int32_t AGid) const {
  return AGid >= 0 && AGid < static_cast<int32_t>(FGlyphNames.size()) ? FGlyphNames[AGid] : std::string();
}

double TpdfType1Program::Advance(int32_t AGid) { return RecordedAdvance(FWidths, AGid); }

// ---------------------------------------------------------------------------
// Type 1 charstrings

struct TpdfType1Program::TType1Run : zef::pdf::detail::TCharstringMachine {
  TType1Run(TpdfType1Program& AProg, TpdfPath& APath, const TpdfPoint& AOrigin, int32_t ADepth, double& AWidth)
      : TCharstringMachine(APath, AOrigin, kType1StackSize), Prog(AProg), Depth(ADepth), W(AWidth) {}
  TpdfType1Program& Prog;
  int32_t Depth;
  double& W;
  bool Flex = false;
  std::vector<TpdfPoint> FlexPoints;
  double Sb = 0;
  std::vector<double> Ps;  // the PostScript operand stack of OtherSubrs

  void MoveBy(double dx, double dy) {
    if (Flex) {
      // Flex points are collected, not drawn; a hostile font cannot grow the list
      // beyond the step budget.
      X += dx;
      Y += dy;
      FlexPoints.push_back({X, Y});
      return;
    }
    TCharstringMachine::MoveBy(dx, dy);
  }
  void CloseOpen() {
    if (Open) P.Close();
    Open = false;
  }

  void Run(std::span<const uint8_t> cs, int32_t level) {
    if (level > kType1MaxSubrLevel) return;
    const size_t len = cs.size();
    size_t i = 0;
    while (i < len && !Ended) {
      if (!Step()) return;
      const uint8_t b = cs[i++];
      if (ReadNumber(cs, i, b, false)) continue;
      switch (b) {
        case 13:  // hsbw
          if (N >= 2) {
            Sb = S[0];
            W = S[1];
            X = Sb;
            Y = 0;
          }
          N = 0;
          break;
        case 21:  // rmoveto
          if (N >= 2) MoveBy(S[0], S[1]);
          N = 0;
          break;
        case 22:  // hmoveto
          if (N >= 1) MoveBy(S[0], 0);
          N = 0;
          break;
        case 4:  // vmoveto
          if (N >= 1) MoveBy(0, S[0]);
          N = 0;
          break;
        case 5:  // rlineto
          if (N >= 2) LineBy(S[0], S[1]);
          N = 0;
          break;
        case 6:  // hlineto
          if (N >= 1) LineBy(S[0], 0);
          N = 0;
          break;
        case 7:  // vlineto
          if (N >= 1) LineBy(0, S[0]);
          N = 0;
          break;
        case 8:  // rrcurveto
          if (N >= 6) Curve(S[0], S[1], S[2], S[3], S[4], S[5]);
          N = 0;
          break;
        case 30:  // vhcurveto
          if (N >= 4) Curve(0, S[0], S[1], S[2], S[3], 0);
          N = 0;
          break;
        case 31:  // hvcurveto
          if (N >= 4) Curve(S[0], 0, S[1], S[2], 0, S[3]);
          N = 0;
          break;
        case 9:  // closepath
          CloseOpen();
          N = 0;
          break;
        case 14:  // endchar
          CloseOpen();
          Ended = true;
          N = 0;
          return;
        case 10: {  // callsubr
          if (N == 0) return;
          const double v = S[--N];
          if (v >= 0 && v < static_cast<double>(Prog.FSubrs.size())) {
            const int64_t k = RoundHalfEven(v);
            if (k < static_cast<int64_t>(Prog.FSubrs.size())) Run(Prog.FSubrs[k], level + 1);
          }
          break;
        }
        case 11:  // return
          return;
        case 12:
          if (i >= len) return;
          if (Escape(cs[i++])) return;
          break;
        default:  // hstem, vstem and undefined codes: hints are ignored
          N = 0;
          break;
      }
    }
  }

  // True when the level ends.
  bool Escape(uint8_t x) {
    switch (x) {
      case 7:  // sbw
        if (N >= 4) {
          Sb = S[0];
          W = S[2];
          X = S[0];
          Y = S[1];
        }
        N = 0;
        return false;
      case 6:  // seac
        if (N >= 5) Seac(S[0], S[1], S[2], S[3], S[4]);
        N = 0;
        Ended = true;
        return true;
      case 12:  // div
        if (N >= 2 && S[N - 1] != 0) {
          S[N - 2] /= S[N - 1];
          --N;
        }
        return false;
      case 16:  // callothersubr
        OtherSubr();
        return false;
      case 17:  // pop
        if (!Ps.empty()) {
          Push(Ps.back());
          Ps.pop_back();
        } else {
          Push(0);
        }
        return false;
      case 33:  // setcurrentpoint
        if (N >= 2) {
          X = S[0];
          Y = S[1];
        }
        N = 0;
        return false;
      default:  // dotsection, vstem3, hstem3 and undefined codes
        N = 0;
        return false;
    }
  }

  void OtherSubr() {
    if (N < 2) return;
    const double number = S[N - 1];
    double count = S[N - 2];
    N -= 2;
    int32_t n = 0;
    if (count > 0) n = count >= N ? N : static_cast<int32_t>(count);
    Ps.clear();
    for (int32_t k = 0; k < n; ++k) Ps.push_back(S[--N]);
    if (number == 1) {
      Flex = true;
      FlexPoints.clear();
    } else if (number == 0) {
      Flex = false;
      if (FlexPoints.size() >= 7) {
        const auto& f = FlexPoints;
        if (!Open) {
          P.MoveTo(f[0].X + O.X, f[0].Y + O.Y);
          Open = true;
        }
        P.CurveTo(f[1].X + O.X, f[1].Y + O.Y, f[2].X + O.X, f[2].Y + O.Y, f[3].X + O.X, f[3].Y + O.Y);
        P.CurveTo(f[4].X + O.X, f[4].Y + O.Y, f[5].X + O.X, f[5].Y + O.Y, f[6].X + O.X, f[6].Y + O.Y);
        X = f[6].X;
        Y = f[6].Y;
      }
      Ps.assign({Y, X});
    } else if (number == 3) {
      Ps.assign({3.0});
    }
  }

  void Seac(double asb, double adx, double ady, double bchar, double achar) {
    const auto code = [](double v) {
      const int64_t c = std::isnan(v) ? 0 : RoundHalfEven(v);
      return static_cast<int32_t>(std::clamp<int64_t>(c, 0, 255));
    };
    const std::string baseName(zef::pdf::detail::StandardEncodingName(code(bchar)));
    const std::string accentName(zef::pdf::detail::StandardEncodingName(code(achar)));
    const int32_t base = baseName.empty() ? -1 : Prog.GidByName(baseName);
    const int32_t accent = accentName.empty() ? -1 : Prog.GidByName(accentName);
    double scratch = 0;
    if (base >= 0) Prog.BuildGlyph(base, P, Depth + 1, O, scratch);
    if (accent >= 0) Prog.BuildGlyph(accent, P, Depth + 1, {O.X + adx - asb, O.Y + ady}, scratch);
  }
};

bool TpdfType1Program::BuildGlyph(int32_t AGid, TpdfPath& APath, int32_t ADepth, const TpdfPoint& AOrigin,
                                  double& AWidth) {
  if (AGid < 0 || AGid >= GlyphCount() || ADepth > kType1MaxSeacDepth) return false;
  AWidth = 0;
  TType1Run run{*this, APath, AOrigin, ADepth, AWidth};
  run.Run(FGlyphs[AGid], 0);
  run.CloseOpen();
  return true;
}
