/*
 * Decoded content bytes go in at one end here and operations come out at the other, first as
 * operands plus an operator word, then as callbacks on a processor. The parser gathers operands
 * until a keyword ends the operation. The walker decodes that word, charges it to a budget, pairs
 * "q" with "Q" and picks the callback by operator group. A callback may start a nested walk on the
 * same walker: a frame object saves the outer stream's state and puts it back, while budget, stop
 * flag and open forms are shared by all levels. The builder at the end goes the other way and
 * turns calls into content text.
 */
#include "pdf/text/zefPdf.Content.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <iterator>
#include <limits>
#include <ostream>

#include "pdf/core/zefPdf.Parser.h"

namespace {

inline bool IsEIFollower(uint8_t b) { return PdfIsWhite(b) || PdfIsDelimiter(b); }

// Components per sample of an inline image's colour space name; arrays and others count 1.
int InlineComponents(const TpdfObject* cs) {
  const auto* n = PdfCast<TpdfName>(cs);
  if (!n) return 1;
  const std::string& v = n->Value();
  if (v == "RGB" || v == "DeviceRGB") return 3;
  if (v == "CMYK" || v == "DeviceCMYK") return 4;
  return 1;
}

const TpdfObject* Either(const TpdfDict& d, std::string_view shortKey, std::string_view longKey) {
  // When both spellings of a key are present, the short one wins.
  if (TpdfObject* o = d.Get(shortKey)) return o;
  return d.Get(longKey);
}

int64_t IntOf(const TpdfObject* o, int64_t def) {
  const auto* n = PdfCast<TpdfNumber>(o);
  if (!n) return def;
  if (n->IsInt()) return n->IntValue();
  double v = n->Value();
  // The test is written as a negated range so that NaN fails it too. Casting a double that does
  // not fit int64_t is undefined, so such values give the default; others lose their fraction, 2.9
  // becoming 2.
  if (!(v > -9e18 && v < 9e18)) return def;
  return static_cast<int64_t>(v);
}

// A word of digits and dots, with signs only in front, that the lexer did not take for a number
// (".", "+.", "1.2.3"): read as the other readers read damaged numbers, each "." behind a
// fraction starting a new number and an empty number counting 0 (". .59 .84" is 0 0.59 0.84).
// False for every other word.
bool SplitDamagedNumber(const std::string& AWord, std::vector<double>& ANumbers) {
  size_t signs = 0;
  while (signs < AWord.size() && (AWord[signs] == '+' || AWord[signs] == '-')) ++signs;
  // A word of signs alone, or an empty one, is no number and stays an operator word.
  if (signs == AWord.size()) return false;
  for (size_t i = signs; i < AWord.size(); ++i)
    if (AWord[i] != '.' && (AWord[i] < '0' || AWord[i] > '9')) return false;
  // The first sign alone decides, and it applies to the first number only: "-1.2.3" gives -1.2 and
  // 0.3.
  const bool negative = signs > 0 && AWord[0] == '-';
  size_t pos = signs;
  while (pos < AWord.size()) {
    // The first number keeps its integer digits; each one after it starts at its dot.
    const size_t start = pos;
    // Traced on "1.2.3": the first round skips "1", passes the dot and stops at the second dot,
    // giving 1.2. The next round starts at that dot and gives 0.3.
    if (start == signs)
      while (pos < AWord.size() && AWord[pos] != '.') ++pos;
    if (pos < AWord.size()) ++pos;  // the dot
    while (pos < AWord.size() && AWord[pos] != '.') ++pos;
    double v = 0;
    const char* b = AWord.data() + start;
    const char* e = AWord.data() + pos;
    // A lone "." has no digits to convert and keeps the value 0. The signs lie in front of b,
    // which matters because from_chars does not accept a leading "+".
    if (e - b > 1 || (e - b == 1 && *b != '.')) {
      auto r = std::from_chars(b, e, v, std::chars_format::fixed);
      if (r.ec != std::errc() || r.ptr != e) v = 0;
    }
    ANumbers.push_back(start == signs && negative ? -v : v);
  }
  return true;
}

}  // namespace

// Up to two tokens lexed ahead, each with the position behind it.
struct TpdfContentParser::TPending {
  TpdfToken Tok[2];
  int64_t End[2] = {0, 0};
  // Only the first Count entries are live, and Tok[0] is the next one to be taken.
  size_t Count = 0;
};

// The lexer holds a view into FData, not a copy, and the parser works on that lexer. FData must
// therefore be filled first, as its place in the class ensures, and must not change afterwards.
TpdfContentParser::TpdfContentParser(TBytes AData)
    : FData(std::move(AData)),
      FLexer(std::make_unique<TpdfLexer>(std::span<const uint8_t>(FData), 0)),
      FParser(std::make_unique<TpdfParser>(*FLexer)),
      FAhead(std::make_unique<TPending>()) {}

// Defined here because the header only declares the lexer, parser and look-ahead types, and
// unique_ptr needs them complete to delete them.
TpdfContentParser::~TpdfContentParser() = default;

// Fills the look-ahead up to entry k without moving FPos. There are two slots, so k may be 0 or 1.
// Filling a slot overwrites whatever token was last handed out from it.
TpdfToken* TpdfContentParser::PeekAt(size_t k) {
  while (FAhead->Count <= k) {
    size_t i = FAhead->Count;
    FAhead->Tok[i] = FLexer->NextToken();
    FAhead->End[i] = FLexer->Position();
    ++FAhead->Count;
  }
  return &FAhead->Tok[k];
}

// Consumes one token and moves FPos behind it. The reference returned points into the look-ahead
// buffer and is good only until the next PeekAt or TakeToken.
TpdfToken& TpdfContentParser::TakeToken() {
  PeekAt(0);
  FPos = FAhead->End[0];
  // With two tokens live, the swap brings the second to the front and parks the taken one in slot
  // 1, which is the slot returned once Count has dropped to 1.
  if (FAhead->Count == 2) {
    std::swap(FAhead->Tok[0], FAhead->Tok[1]);
    FAhead->End[0] = FAhead->End[1];
  }
  --FAhead->Count;
  // The taken token now sits just behind the live ones.
  return FAhead->Tok[FAhead->Count];
}

// Drops the read-ahead and puts the lexer at the logical position.
uint16_t TpdfContentParser::LexicalFaults() const { return FLexer->Faults(); }

// The lexer may be up to two tokens ahead of FPos. Code that reads from FLexer or FParser directly
// has to call this first, and again after it has moved FPos, or the look-ahead would deliver stale
// tokens.
void TpdfContentParser::SyncLexer() {
  FAhead->Count = 0;
  FLexer->SetPosition(FPos);
}

bool TpdfContentParser::Next(std::string& AOperator) {
  FOperands.clear();
  AOperator.clear();
  // The range starts where the previous operation ended, so it includes the white space and
  // comments in between, and the ranges of successive operations join without gaps.
  FOpStart = static_cast<int32_t>(FPos);
  if (FDone) return false;
  for (;;) {
    TpdfToken& t = TakeToken();
    switch (t.Kind) {
      case tkEof:
        // Operands with no operator behind them are dropped, and later calls return false without
        // reading on.
        FDone = true;
        FOperands.clear();
        return false;
      case tkKeyword:
        if (t.Text == "true" || t.Text == "false") {
          FOperands.push_back(std::make_unique<TpdfBool>(t.Text == "true"));
          continue;
        }
        if (t.Text == "null") {
          FOperands.push_back(std::make_unique<TpdfNull>());
          continue;
        }
        // Must come before the word is taken as an operator: otherwise a damaged number would end
        // the operation and cut its operands in two.
        if (std::vector<double> parts; SplitDamagedNumber(t.Text, parts)) {
          for (double v : parts) FOperands.push_back(TpdfNumber::CreateReal(v));
          continue;
        }
        AOperator = std::move(t.Text);
        // The dictionary, data and "EI" are consumed in the same step and become a stream operand,
        // so FOpEnd, set next, lies behind the whole image.
        if (AOperator == "BI") FOperands.push_back(ReadInlineImage());
        FOpEnd = static_cast<int32_t>(FPos);
        return true;
      // Stray closing brackets and braces are skipped and the operands so far are kept: "1 ] 2 m"
      // still gives "m" the operands 1 and 2.
      case tkArrayEnd:
      case tkDictEnd:
      case tkBraceStart:
      case tkBraceEnd:
        continue;
      case tkNumber: {
        // t lives in a look-ahead slot that PeekAt may refill, so its value is copied to num
        // before peeking and t is not used afterwards. "12 0 R" becomes one reference; in "1 0 0
        // rg" the third token is no "R", so 1 is pushed alone and both peeked tokens wait in the
        // buffer.
        if (t.IsInt && t.IntValue >= 0) {
          // "num gen R" is a reference; look ahead without consuming.
          int64_t num = t.IntValue;
          TpdfToken* g = PeekAt(0);
          if (g->Kind == tkNumber && g->IsInt && g->IntValue >= 0) {
            TpdfToken* r = PeekAt(1);
            if (r->Kind == tkKeyword && r->Text == "R") {
              // Read before the two TakeToken calls, which reorder and release the slots g and r
              // point to.
              int64_t gen = g->IntValue;
              TakeToken();
              TakeToken();
              FOperands.push_back(std::make_unique<TpdfRef>(static_cast<int32_t>(num), static_cast<int32_t>(gen)));
              continue;
            }
          }
          FOperands.push_back(TpdfNumber::CreateInt(num));
          continue;
        }
        // Reached by negative integers and by reals, neither of which can begin a reference.
        FOperands.push_back(t.IsInt ? TpdfNumber::CreateInt(t.IntValue) : TpdfNumber::CreateReal(t.RealValue));
        continue;
      }
      case tkString:
        FOperands.push_back(std::make_unique<TpdfString>(std::move(t.Bytes), false));
        continue;
      case tkHexString:
        FOperands.push_back(std::make_unique<TpdfString>(std::move(t.Bytes), true));
        continue;
      case tkName:
        FOperands.push_back(std::make_unique<TpdfName>(std::move(t.Text)));
        continue;
      case tkArrayStart:
      case tkDictStart: {
        // Containers go to the object parser from the container's first byte.
        int64_t p = t.Start;
        FPos = p;
        SyncLexer();
        TpdfObjectPtr o = FParser->ParseObject();
        if (o) FOperands.push_back(std::move(o));
        FPos = FLexer->Position();
        // If the object parser did not move, the same bracket would be read again for ever;
        // stepping one byte on guarantees progress.
        if (FPos == p) FPos = p + 1;
        SyncLexer();
        continue;
      }
    }
  }
}

// Runs right after "BI" was taken. It reads key and value pairs up to "ID", settles where the data
// ends, and leaves FPos behind "EI", or at the end of the data when there is none.
std::unique_ptr<TpdfStream> TpdfContentParser::ReadInlineImage() {
  SyncLexer();
  auto dict = std::make_unique<TpdfDict>();
  for (;;) {
    TpdfToken t = FLexer->NextToken();
    if (t.Kind == tkEof) break;
    if (t.IsKeyword("ID")) break;
    // Anything that is not a name cannot be a key and is passed over until a name, "ID" or the end
    // turns up.
    if (t.Kind != tkName) continue;
    // A key directly before ID has no value; leave ID for the loop.
    int64_t save = FLexer->Position();
    TpdfToken v = FLexer->NextToken();
    if (v.Kind == tkEof || v.IsKeyword("ID")) {
      FLexer->SetPosition(save);
      continue;
    }
    // The value was lexed only to test for "ID". Going back lets the object parser read it from
    // its first byte, which arrays and dictionaries need.
    FLexer->SetPosition(save);
    TpdfObjectPtr val = FParser->ParseObject();
    if (val) dict->Put(t.Text, std::move(val));
  }
  const int64_t size = static_cast<int64_t>(FData.size());
  const uint8_t* d = FData.data();
  int64_t start = FLexer->Position();
  // One white byte separates "ID" from the data. A second one is kept, since image bytes may
  // happen to look like white space.
  if (start < size && PdfIsWhite(d[start])) ++start;
  int64_t end = -1;

  // Without a filter the length follows from the image's size, which is more reliable than
  // searching, as raw samples can contain the bytes "EI".
  if (!dict->Has("F") && !dict->Has("Filter")) {
    int64_t w = IntOf(Either(*dict, "W", "Width"), 0);
    int64_t h = IntOf(Either(*dict, "H", "Height"), 0);
    int64_t bpc = IntOf(Either(*dict, "BPC", "BitsPerComponent"), 1);
    const TpdfObject* cs = Either(*dict, "CS", "ColorSpace");
    int64_t comps = cs ? InlineComponents(cs) : 1;
    const auto* im = PdfCast<TpdfBool>(Either(*dict, "IM", "ImageMask"));
    // An image mask has one bit per sample whatever the other keys say.
    if (im && im->Value()) bpc = comps = 1;
    int64_t bits = 0, row = 0, len = 0;
    // Rows are rounded up to whole bytes: width 10 at 1 bit is (10 + 7) / 8 = 2 bytes, and width
    // 10 in RGB at 8 bits is 247 / 8 = 30. Values that overflow or make no sense leave end at -1,
    // so the search below takes over.
    if (w >= 1 && h >= 1 && bpc >= 0 && !__builtin_mul_overflow(w, comps, &bits) &&
        !__builtin_mul_overflow(bits, bpc, &bits) && !__builtin_add_overflow(bits, 7, &bits)) {
      row = bits / 8;
      if (!__builtin_mul_overflow(h, row, &len) && len <= size - start) {
        int64_t q = start + len;
        while (q < size && PdfIsWhite(d[q])) ++q;
        // The computed length is believed only if "EI" follows it, white space aside. Otherwise
        // the dictionary does not match the data and the search decides.
        if (q + 1 < size && d[q] == 'E' && d[q + 1] == 'I') end = start + len;
      }
    }
  }
  // Fallback for filtered images and for lengths that did not fit: look for an "EI" that stands as
  // a word of its own.
  if (end < 0) {
    int64_t found = -1;
    int64_t i = start;
    while (i + 1 < size) {
      // The last byte is left out of the search so that d[c + 1] always exists.
      const void* hit = std::memchr(d + i, 'E', static_cast<size_t>(size - 1 - i));
      if (!hit) break;
      int64_t c = static_cast<const uint8_t*>(hit) - d;
      if (d[c + 1] != 'I') {
        // Advance by one only, because the next byte may itself be the "E" of "EI", as in "EEI".
        i = c + 1;
        continue;
      }
      bool before = c == 0 || PdfIsWhite(d[c - 1]);
      bool after = c + 2 >= size || IsEIFollower(d[c + 2]);
      if (before && after) {
        found = c;
        break;
      }
      i = c + 2;
    }
    end = found >= 0 ? found : size;
    // The white byte in front of "EI" is a separator, not data: for "ab EI" the hit is at offset 3
    // and the data is the two bytes "ab".
    if (end > start && PdfIsWhite(d[end - 1])) --end;
  }
  if (end < start) end = start;
  TBytes data(FData.begin() + start, FData.begin() + end);
  // Continue behind the first "EI" at or after the data's end.
  int64_t ei = PdfFindBytes(std::span<const uint8_t>(FData), "EI", end);
  FPos = ei >= 0 ? ei + 2 : size;
  SyncLexer();
  return std::make_unique<TpdfStream>(std::move(dict), std::move(data));
}

// Operands count from 0 in the order written: for "10 20 m", index 1 is 20. A bad index and an
// operand of another type both give the default.
double TpdfContentParser::Number(int32_t AIndex, double ADefault) const {
  if (AIndex < 0 || static_cast<size_t>(AIndex) >= FOperands.size()) return ADefault;
  const auto* n = PdfCast<TpdfNumber>(FOperands[AIndex].get());
  return n ? n->Value() : ADefault;
}

std::string TpdfContentParser::Name(int32_t AIndex) const {
  if (AIndex < 0 || static_cast<size_t>(AIndex) >= FOperands.size()) return {};
  const auto* n = PdfCast<TpdfName>(FOperands[AIndex].get());
  return n ? n->Value() : std::string();
}

// ---- TpdfContentWalker ---------------------------------------------------------

TpdfOp PdfOpOf(std::string_view AOp) {
  using O = TpdfOp;
  const auto at = [&](size_t i) { return AOp[i]; };
  // Choosing by length first keeps at(0) and at(1) inside the word. An empty word falls to the
  // default and is Unknown.
  switch (AOp.size()) {
    case 1:
      switch (at(0)) {
        case 'q': return O::q;
        case 'Q': return O::Q;
        case 'w': return O::w;
        case 'J': return O::J;
        case 'j': return O::j;
        case 'M': return O::M;
        case 'd': return O::d;
        case 'i': return O::i;
        case 'g': return O::g;
        case 'G': return O::G;
        case 'k': return O::k;
        case 'K': return O::K;
        case 'm': return O::m;
        case 'l': return O::l;
        case 'c': return O::c;
        case 'v': return O::v;
        case 'y': return O::y;
        case 'h': return O::h;
        case 'f': return O::f;
        case 'F': return O::F;
        case 'S': return O::S;
        case 's': return O::s;
        case 'B': return O::B;
        case 'b': return O::b;
        case 'n': return O::n;
        case 'W': return O::W;
        case '\'': return O::Quote;
        case '"': return O::DoubleQuote;
        default: return O::Unknown;
      }
    case 2: {
      const auto two = [&](char A, char B) { return at(0) == A && at(1) == B; };
      switch (at(0)) {
        case 'c': return two('c', 'm') ? O::cm : two('c', 's') ? O::cs : O::Unknown;
        case 'r': return two('r', 'i') ? O::ri : two('r', 'g') ? O::rg : two('r', 'e') ? O::re : O::Unknown;
        case 'g': return two('g', 's') ? O::gs : O::Unknown;
        case 'd': return two('d', '0') ? O::d0 : two('d', '1') ? O::d1 : O::Unknown;
        case 'R': return two('R', 'G') ? O::RG : O::Unknown;
        case 'C': return two('C', 'S') ? O::CS : O::Unknown;
        case 's': return two('s', 'c') ? O::sc : two('s', 'h') ? O::sh : O::Unknown;
        case 'S': return two('S', 'C') ? O::SC : O::Unknown;
        case 'f': return two('f', '*') ? O::fStar : O::Unknown;
        case 'b': return two('b', '*') ? O::bStar : O::Unknown;
        case 'W': return two('W', '*') ? O::WStar : O::Unknown;
        case 'M': return two('M', 'P') ? O::MP : O::Unknown;
        case 'P': return two('P', 'S') ? O::PS : O::Unknown;
        case 'E': return two('E', 'T') ? O::ET : two('E', 'X') ? O::EX : two('E', 'I') ? O::EI : O::Unknown;
        case 'D': return two('D', 'o') ? O::Do : two('D', 'P') ? O::DP : O::Unknown;
        case 'I': return two('I', 'D') ? O::ID : O::Unknown;
        case 'B':
          switch (at(1)) {
            case '*': return O::BStar;
            case 'T': return O::BT;
            case 'I': return O::BI;
            case 'X': return O::BX;
            default: return O::Unknown;
          }
        case 'T':
          switch (at(1)) {
            case 'c': return O::Tc;
            case 'w': return O::Tw;
            case 'L': return O::TL;
            case 's': return O::Ts;
            case 'z': return O::Tz;
            case 'r': return O::Tr;
            case 'f': return O::Tf;
            case 'd': return O::Td;
            case 'D': return O::TD;
            case 'm': return O::Tm;
            case '*': return O::TStar;
            case 'j': return O::Tj;
            case 'J': return O::TJ;
            default: return O::Unknown;
          }
        default: return O::Unknown;
      }
    }
    case 3:
      if (AOp == "scn") return O::scn;
      if (AOp == "SCN") return O::SCN;
      if (AOp == "BMC") return O::BMC;
      if (AOp == "BDC") return O::BDC;
      if (AOp == "EMC") return O::EMC;
      return O::Unknown;
    default: return O::Unknown;
  }
}

std::string_view PdfOpWord(TpdfOp AOp) {
  // In the order of the enumeration.
  static constexpr std::string_view kWords[] = {
      "",   "q",  "Q",  "cm", "w",  "J",   "j",   "M",  "d",  "ri", "i",  "gs",  "d0",  "d1", "g",  "G",
      "rg", "RG", "k",  "K",  "cs", "CS",  "sc",  "scn", "SC", "SCN", "m", "l",   "c",   "v",  "y",  "h",
      "re", "f",  "F",  "f*", "S",  "s",   "B",   "B*", "b",  "b*", "n",  "W",   "W*",  "sh", "BT", "ET",
      "Tc", "Tw", "TL", "Ts", "Tz", "Tr",  "Tf",  "Td", "TD", "Tm", "T*", "Tj",  "TJ",  "'",  "\"", "BMC",
      "BDC", "EMC", "MP", "DP", "Do", "BI", "BX", "EX", "PS", "ID", "EI"};
  // Catches a missing or surplus word, but not two words in the wrong order. It also relies on EI
  // staying the last enumerator.
  static_assert(std::size(kWords) == static_cast<size_t>(TpdfOp::EI) + 1);
  return kWords[static_cast<size_t>(AOp)];
}

void PrintTo(TpdfOp AOp, std::ostream* AOut) {
  *AOut << (AOp == TpdfOp::Unknown ? std::string_view("Unknown") : PdfOpWord(AOp));
}

TpdfOpGroup PdfOpGroupOf(TpdfOp AOp) {
  using G = TpdfOpGroup;
  using O = TpdfOp;
  // Every enumerator is named and there is no default, so a compiler that warns about unhandled
  // enumerators will point here when one is added.
  switch (AOp) {
    case O::q: case O::Q: return G::Save;
    case O::cm: case O::w: case O::J: case O::j: case O::M: case O::d: case O::ri: case O::i: case O::gs:
    case O::d0: case O::d1: return G::State;
    case O::g: case O::G: case O::rg: case O::RG: case O::k: case O::K: case O::cs: case O::CS: case O::sc:
    case O::scn: case O::SC: case O::SCN: return G::Colour;
    case O::m: case O::l: case O::c: case O::v: case O::y: case O::h: case O::re: return G::Path;
    case O::f: case O::F: case O::fStar: case O::S: case O::s: case O::B: case O::BStar: case O::b:
    case O::bStar: case O::n: case O::W: case O::WStar: case O::sh: return G::Paint;
    case O::BT: case O::ET: case O::Tc: case O::Tw: case O::TL: case O::Ts: case O::Tz: case O::Tr: case O::Tf:
    case O::Td: case O::TD: case O::Tm: case O::TStar: case O::Tj: case O::TJ: case O::Quote:
    case O::DoubleQuote: return G::Text;
    case O::BMC: case O::BDC: case O::EMC: case O::MP: case O::DP: return G::Marked;
    case O::Do: case O::BI: return G::Object;
    case O::BX: case O::EX: case O::PS: case O::ID: case O::EI: case O::Unknown: return G::None;
  }
  return G::None;
}

TpdfOpGroup PdfOpGroupOf(const std::string& AOp) { return PdfOpGroupOf(PdfOpOf(AOp)); }

// One stream being walked: the saves opened in it, closed with it however it ends.
struct TpdfContentWalker::TFrame {
  TpdfContentWalker& W;
  // What the walker held when this stream was opened. FOpWord has to be among it, as it points to
  // a string local to the Walk call that set it.
  const TpdfContentParser* OuterParser;
  TpdfDict* OuterResources;
  int64_t OuterIndex;
  TpdfOp OuterOp;
  const std::string* OuterWord;
  // Saves the processor kept in this stream and that no "Q" has closed yet.
  int64_t Saves = 0;
  TFrame(TpdfContentWalker& AWalker, const TpdfContentParser& AParser, TpdfDict* ARes)
      : W(AWalker), OuterParser(AWalker.FParser), OuterResources(AWalker.FResources), OuterIndex(AWalker.FStreamIndex),
        OuterOp(AWalker.FOp), OuterWord(AWalker.FOpWord) {
    ++W.FDepth;
    W.FParser = &AParser;
    W.FResources = ARes;
    // Walk increments before use, so the first operation gets index 0.
    W.FStreamIndex = -1;
  }
  ~TFrame() {
    // The outer stream's operands and resources are current again before its saves are
    // restored: a processor may look at them there.
    W.FParser = OuterParser;
    W.FResources = OuterResources;
    W.FStreamIndex = OuterIndex;
    W.FOp = OuterOp;
    W.FOpWord = OuterWord;
    --W.FDepth;
    if (Saves > 0) W.FProcessor.Unclosed(Saves);
  }
  TFrame(const TFrame&) = delete;
  TFrame& operator=(const TFrame&) = delete;
};

const std::string TpdfContentWalker::kNoWord;

TpdfContentWalker::TpdfContentWalker(TpdfContentProcessor& AProcessor, const TpdfWalkLimits& ALimits)
    : FProcessor(AProcessor), FLimits(ALimits) {}

TpdfContentWalker::~TpdfContentWalker() = default;

// The units are charged even when they exceed the budget. With MaxOps 3 the third operator passes
// and the fourth gets false.
bool TpdfContentWalker::Spend(int64_t AUnits) {
  FOps += AUnits;
  return FOps <= FLimits.MaxOps;
}

void TpdfContentWalker::Walk(TBytes AData, TpdfDict* AResources) {
  // FDepth counts the streams already open, so MaxDepth 0 still admits the outermost stream (0 > 0
  // is false) and refuses nested ones. FStopped is never cleared, so a stopped walker ignores
  // further calls.
  if (FDepth > FLimits.MaxDepth || FStopped) return;
  // Declared before the frame so that it is destroyed after it: the walker points at this parser
  // until the frame restores the outer one.
  TpdfContentParser p(std::move(AData));
  TFrame frame(*this, p, AResources);
  std::string op;
  while (!FStopped && p.Next(op)) {
    ++FStreamIndex;
    ++FRead;
    if (FDepth == 1) ++FTopIndex;
    if (op.empty()) continue;
    if (!Spend(1)) {
      // Set before the callback, so the walk counts as stopped even if BudgetSpent throws.
      FStopped = true;
      FProcessor.BudgetSpent();
      break;
    }
    FOp = PdfOpOf(op);
    FOpWord = &op;
    // Refusing "q" here also keeps it out of the pairing. A processor that does so must refuse its
    // "Q" as well, or that "Q" closes an earlier save or arrives as unmatched.
    if (FProcessor.Operation(FOp)) Dispatch(frame);
  }
  // Merged once the loop ends, so during a callback the faults of the streams still open are not
  // yet included.
  FLexicalFaults |= p.LexicalFaults();
}

void TpdfContentWalker::Dispatch(TFrame& AFrame) {
  const TpdfOp op = FOp;
  switch (PdfOpGroupOf(op)) {
    case TpdfOpGroup::Save:
      if (op == TpdfOp::q) {
        // Counted only after Save has returned, so a save that threw is not reported as unclosed.
        if (FProcessor.Save()) ++AFrame.Saves;
        else ++FIgnoredSaves;
      } else if (FIgnoredSaves > 0) {
        --FIgnoredSaves;
      } else if (AFrame.Saves > 0) {
        // Lowered before the callback: if Restore throws, the frame does not report the same save
        // again through Unclosed.
        --AFrame.Saves;
        FProcessor.Restore();
      } else {
        FProcessor.UnmatchedRestore();
      }
      break;
    case TpdfOpGroup::State: FProcessor.State(op); break;
    case TpdfOpGroup::Colour: FProcessor.Colour(op); break;
    case TpdfOpGroup::Path: FProcessor.Path(op); break;
    case TpdfOpGroup::Paint: FProcessor.Paint(op); break;
    case TpdfOpGroup::Text: FProcessor.Text(op); break;
    case TpdfOpGroup::Marked: FProcessor.Marked(op); break;
    case TpdfOpGroup::Object: {
      // The operands belong to the parser, so the image pointer handed on is borrowed and ends
      // with the next call of Next.
      const auto& ops = FParser->Operands();
      if (op == TpdfOp::Do) FProcessor.XObject(FParser->Name(0));
      else FProcessor.InlineImage(ops.empty() ? nullptr : PdfCast<TpdfStream>(ops[0].get()));
      break;
    }
    case TpdfOpGroup::None: FProcessor.Other(op); break;
  }
}

// Compares forms by address and changes nothing; entering is marked separately by a TOpenForm.
// Depth is tested first, so a form that is both too deep and already open reports TooDeep.
TpdfContentWalker::TFormEntry TpdfContentWalker::CheckForm(const TpdfStream* AForm) const {
  if (FormDepth() >= FLimits.MaxFormDepth) return TFormEntry::TooDeep;
  if (std::find(FOpenForms.begin(), FOpenForms.end(), AForm) != FOpenForms.end()) return TFormEntry::Cycle;
  return TFormEntry::Enter;
}

TpdfContentWalker::TOpenForm::TOpenForm(TpdfContentWalker& AWalker, const TpdfStream* AForm) : FWalker(AWalker) {
  FWalker.FOpenForms.push_back(AForm);
}

// Removes the last entry, whichever it is, so these objects must end in the reverse order of their
// creation, as nested scopes do.
TpdfContentWalker::TOpenForm::~TOpenForm() { FWalker.FOpenForms.pop_back(); }

// The limits allow a single stream, no forms and a practically endless budget. A nested Walk
// started from the handler therefore returns without reading anything.
TpdfEachOperator::TpdfEachOperator(THandler AHandler)
    : FHandler(std::move(AHandler)), FWalker(*this, {0, 0, std::numeric_limits<int64_t>::max()}) {}

// Returning true makes the walker pair this save, so its "Q" arrives through Restore. Since
// Unclosed does nothing, no "Q" is made up for saves the stream leaves open.
bool TpdfEachOperator::Save() {
  Each(TpdfOp::q);
  return true;
}

// ---- TpdfContentBuilder --------------------------------------------------------

void TpdfContentBuilder::WriteLine(std::string_view AText) {
  TBytes b = PdfAsciiBytes(AText);
  FData.insert(FData.end(), b.begin(), b.end());
  FData.push_back(10);
}

void TpdfContentBuilder::WriteOperation(std::initializer_list<double> ANumbers, std::string_view AOperator) {
  std::string s;
  for (double v : ANumbers) {
    s += PdfFormatReal(v);
    s += ' ';
  }
  s += AOperator;
  WriteLine(s);
}

void TpdfContentBuilder::SaveState() { WriteLine("q"); }
void TpdfContentBuilder::RestoreState() { WriteLine("Q"); }
void TpdfContentBuilder::Transform(const TpdfMatrix& M) { WriteOperation({M.A, M.B, M.C, M.D, M.E, M.F}, "cm"); }
void TpdfContentBuilder::LineWidth(double AWidth) { WriteOperation({AWidth}, "w"); }
void TpdfContentBuilder::LineCap(int32_t ACap) { WriteOperation({static_cast<double>(ACap)}, "J"); }
void TpdfContentBuilder::LineJoin(int32_t AJoin) { WriteOperation({static_cast<double>(AJoin)}, "j"); }

void TpdfContentBuilder::Dash(std::span<const double> APattern, double APhase) {
  std::string s = "[";
  for (double v : APattern) {
    s += PdfFormatReal(v);
    s += ' ';
  }
  while (s.size() > 1 && s.back() == ' ') s.pop_back();
  s += "] ";
  s += PdfFormatReal(APhase);
  s += " d";
  WriteLine(s);
}

// The slash is added here, so names are passed without it, as in the other methods that take one.
void TpdfContentBuilder::GState(std::string_view AName) { WriteLine("/" + PdfEscapeName(AName) + " gs"); }
void TpdfContentBuilder::FillRGB(double R, double G, double B) { WriteOperation({R, G, B}, "rg"); }
void TpdfContentBuilder::StrokeRGB(double R, double G, double B) { WriteOperation({R, G, B}, "RG"); }
void TpdfContentBuilder::FillGray(double G) { WriteOperation({G}, "g"); }
void TpdfContentBuilder::StrokeGray(double G) { WriteOperation({G}, "G"); }
void TpdfContentBuilder::FillCMYK(double C, double M, double Y, double K) { WriteOperation({C, M, Y, K}, "k"); }
void TpdfContentBuilder::StrokeCMYK(double C, double M, double Y, double K) { WriteOperation({C, M, Y, K}, "K"); }
void TpdfContentBuilder::MoveTo(double X, double Y) { WriteOperation({X, Y}, "m"); }
void TpdfContentBuilder::LineTo(double X, double Y) { WriteOperation({X, Y}, "l"); }
void TpdfContentBuilder::CurveTo(double X1, double Y1, double X2, double Y2, double X3, double Y3) {
  WriteOperation({X1, Y1, X2, Y2, X3, Y3}, "c");
}
void TpdfContentBuilder::ClosePath() { WriteLine("h"); }
void TpdfContentBuilder::Rect(double X, double Y, double W, double H) { WriteOperation({X, Y, W, H}, "re"); }

// Adds a closed path of four curves, counterclockwise from the rightmost point, and leaves
// painting to the caller. For (0, 0, 20, 10) the centre is (10, 5) and the path runs (20, 5), (10,
// 10), (0, 5), (10, 0) and back.
void TpdfContentBuilder::Ellipse(double X, double Y, double W, double H) {
  // The usual length of a control arm, as a fraction of the radius, with which one cubic curve
  // comes very close to a quarter circle.
  const double k = 0.5522847498;
  double rx = W / 2, ry = H / 2, cx = X + rx, cy = Y + ry;
  MoveTo(cx + rx, cy);
  CurveTo(cx + rx, cy + k * ry, cx + k * rx, cy + ry, cx, cy + ry);
  CurveTo(cx - k * rx, cy + ry, cx - rx, cy + k * ry, cx - rx, cy);
  CurveTo(cx - rx, cy - k * ry, cx - k * rx, cy - ry, cx, cy - ry);
  CurveTo(cx + k * rx, cy - ry, cx + rx, cy - k * ry, cx + rx, cy);
  ClosePath();
}

void TpdfContentBuilder::Fill() { WriteLine("f"); }
void TpdfContentBuilder::FillEvenOdd() { WriteLine("f*"); }
void TpdfContentBuilder::Stroke() { WriteLine("S"); }
void TpdfContentBuilder::FillStroke() { WriteLine("B"); }
void TpdfContentBuilder::EndPath() { WriteLine("n"); }
void TpdfContentBuilder::ClipRect(double X, double Y, double W, double H) {
  Rect(X, Y, W, H);
  // "W" only marks the path for clipping, and "n" ends it without painting. The clip stays until
  // the enclosing saved state is restored, so wrap it in SaveState and RestoreState to limit it.
  WriteLine("W n");
}
void TpdfContentBuilder::BeginText() { WriteLine("BT"); }
void TpdfContentBuilder::EndText() { WriteLine("ET"); }
void TpdfContentBuilder::Font(std::string_view AName, double ASize) {
  WriteLine("/" + PdfEscapeName(AName) + " " + PdfFormatReal(ASize) + " Tf");
}
void TpdfContentBuilder::TextMatrix(const TpdfMatrix& M) { WriteOperation({M.A, M.B, M.C, M.D, M.E, M.F}, "Tm"); }
void TpdfContentBuilder::TextPos(double X, double Y) { WriteOperation({X, Y}, "Td"); }
void TpdfContentBuilder::CharSpacing(double AValue) { WriteOperation({AValue}, "Tc"); }
void TpdfContentBuilder::WordSpacing(double AValue) { WriteOperation({AValue}, "Tw"); }
void TpdfContentBuilder::Leading(double AValue) { WriteOperation({AValue}, "TL"); }
void TpdfContentBuilder::TextRise(double AValue) { WriteOperation({AValue}, "Ts"); }
void TpdfContentBuilder::HorizontalScaling(double APercent) { WriteOperation({APercent}, "Tz"); }
void TpdfContentBuilder::RenderMode(int32_t AMode) { WriteOperation({static_cast<double>(AMode)}, "Tr"); }

void TpdfContentBuilder::ShowBytes(const TBytes& ABytes) {
  // String syntax goes out byte for byte; it is already the low-byte form.
  TBytes s = TpdfString(ABytes, true).ToPdfBytes();
  FData.insert(FData.end(), s.begin(), s.end());
  WriteLine(" Tj");
}

// Differs from ShowBytes only in the flag, which here is the one the parser sets for strings read
// in literal rather than hex form.
void TpdfContentBuilder::ShowLiteral(const TBytes& ABytes) {
  TBytes s = TpdfString(ABytes, false).ToPdfBytes();
  FData.insert(FData.end(), s.begin(), s.end());
  WriteLine(" Tj");
}

void TpdfContentBuilder::NextLine() { WriteLine("T*"); }
void TpdfContentBuilder::DrawXObject(std::string_view AName) { WriteLine("/" + PdfEscapeName(AName) + " Do"); }
void TpdfContentBuilder::BeginMarked(std::string_view ATag) { WriteLine("/" + PdfEscapeName(ATag) + " BMC"); }
void TpdfContentBuilder::BeginMarkedProps(std::string_view ATag, std::string_view AProps) {
  // The properties go out as a name, so AProps must be a key of the page's property resources, not
  // dictionary text.
  WriteLine("/" + PdfEscapeName(ATag) + " /" + PdfEscapeName(AProps) + " BDC");
}
void TpdfContentBuilder::EndMarked() { WriteLine("EMC"); }

void TpdfContentBuilder::Comment(std::string_view AText) {
  std::string s = "% ";
  // A PDF comment ends at the line break, so a break inside the text would turn the rest into
  // operators.
  for (char c : AText) s += (c == 10 || c == 13) ? ' ' : c;
  WriteLine(s);
}

void TpdfContentBuilder::Append(std::span<const uint8_t> ABytes) {
  if (ABytes.empty()) return;
  FData.insert(FData.end(), ABytes.begin(), ABytes.end());
  // Ends the piece with a line feed unless it has one, so that the next operation cannot run into
  // its last token.
  if (ABytes.back() != 10) FData.push_back(10);
}
