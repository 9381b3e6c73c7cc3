/*
 * Turns HTML text into a flow document and, through PdfTypesetFlow, into PDF pages. Read pulls
 * tokens one by one from the source; text goes to HandleText, start tags to OpenElement and end
 * tags to CloseElement, which together grow the block list that FTargets points at. FBlock is the
 * paragraph now taking runs, or null between paragraphs, and FinishBlock must close it before
 * FTargets moves to another list. Styles, alignments, lists, tables, rows and target lists sit on
 * stacks that start tags push and end tags pop, so nested markup returns to its outer state.
 */
#include "pdf/office/zefPdf.HtmlImport.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>

#include "pdf/core/zefPdf.MiniXml.h"
#include "platform/rtl/zefRtl.Base64.h"
#include "platform/rtl/zefRtl.Files.h"
#include "platform/rtl/zefRtl.StrUtils.h"
#include "platform/rtl/zefRtl.Unicode.h"

namespace {

// Pictures read from the HTML file's folder; larger files are not pictures of a page.
constexpr uint64_t kMaxLocalPicture = 64ull << 20;
// A cell spanning more columns than this is a broken or hostile file.
constexpr int64_t kMaxColSpan = 1000;
// Tables nested deeper than this are read as plain containers.
constexpr size_t kMaxTableDepth = 64;
// The title is looked for this many characters after its start tag.
constexpr size_t kTitleLookahead = 4096;

bool IsWhite(char c) { return c == '\t' || c == '\n' || c == '\r' || c == ' '; }

// Changes ASCII letters only, so the result has the same byte length as the input. The title
// search in OpenElement depends on that: it finds an offset in the lowered copy and cuts the
// original text there.
std::string Lower(std::string_view s) {
  std::string r(s);
  for (char& c : r)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return r;
}

// Trims characters of code 32 and below, as the run-time library's Trim does.
std::string_view Trim32(std::string_view s) {
  size_t b = 0, e = s.size();
  while (b < e && static_cast<unsigned char>(s[b]) <= 32) ++b;
  while (e > b && static_cast<unsigned char>(s[e - 1]) <= 32) --e;
  return s.substr(b, e - b);
}

// A text shorter than the prefix simply compares unequal, because substr stops at the end of the
// text.
bool StartsWith(std::string_view s, std::string_view p) { return s.substr(0, p.size()) == p; }
bool EndsWith(std::string_view s, std::string_view p) {
  return s.size() >= p.size() && s.substr(s.size() - p.size()) == p;
}

// A whole integer (optional sign); false for anything else.
bool ToInt(std::string_view s, int64_t& v) {
  s = Trim32(s);
  if (!s.empty() && s.front() == '+') s.remove_prefix(1);
  if (s.empty()) return false;
  const auto r = std::from_chars(s.data(), s.data() + s.size(), v);
  // The whole text must be used up, so "12px" fails. In that case v may already hold 12, and
  // callers therefore set their own default when the result is false instead of trusting v. A
  // number too large for 64 bits also fails.
  return r.ec == std::errc() && r.ptr == s.data() + s.size();
}

// A finite floating-point number in the invariant format; false for anything else.
bool ToFloat(std::string_view s, double& v) {
  s = Trim32(s);
  if (!s.empty() && s.front() == '+') s.remove_prefix(1);
  if (s.empty()) return false;
  const auto r = std::from_chars(s.data(), s.data() + s.size(), v);
  // from_chars also accepts "inf" and "nan", hence the finite test; a length must never become
  // either.
  return r.ec == std::errc() && r.ptr == s.data() + s.size() && std::isfinite(v);
}

struct TEntity {
  const char* Name;
  char32_t Code;
};

// Names are matched with their letter case, since "Auml" and "auml" are different characters.
// Names that are not listed here are left for PdfXmlDecodeEntities.
constexpr TEntity kEntities[] = {
    {"Aring", 0xC5},   {"Auml", 0xC4},    {"Ouml", 0xD6},    {"Uuml", 0xDC},    {"aacute", 0xE1},
    {"aelig", 0xE6},   {"agrave", 0xE0},  {"aring", 0xE5},   {"auml", 0xE4},    {"bdquo", 0x201E},
    {"bull", 0x2022},  {"ccedil", 0xE7},  {"cent", 0xA2},    {"check", 0x2713}, {"copy", 0xA9},
    {"darr", 0x2193},  {"deg", 0xB0},     {"divide", 0xF7},  {"eacute", 0xE9},  {"egrave", 0xE8},
    {"emsp", 0x2003},  {"ensp", 0x2002},  {"euro", 0x20AC},  {"frac12", 0xBD},  {"frac14", 0xBC},
    {"hearts", 0x2665}, {"hellip", 0x2026}, {"iexcl", 0xA1},  {"iquest", 0xBF},  {"laquo", 0xAB},
    {"larr", 0x2190},  {"ldquo", 0x201C}, {"lsquo", 0x2018}, {"mdash", 0x2014}, {"micro", 0xB5},
    {"middot", 0xB7},  {"ndash", 0x2013}, {"ntilde", 0xF1},  {"ordf", 0xAA},    {"ordm", 0xBA},
    {"oslash", 0xF8},  {"ouml", 0xF6},    {"para", 0xB6},    {"plusmn", 0xB1},  {"pound", 0xA3},
    {"raquo", 0xBB},   {"rarr", 0x2192},  {"rdquo", 0x201D}, {"reg", 0xAE},     {"rsquo", 0x2019},
    {"sbquo", 0x201A}, {"sect", 0xA7},    {"shy", 0xAD},     {"sup2", 0xB2},    {"sup3", 0xB3},
    {"szlig", 0xDF},   {"thinsp", 0x2009}, {"times", 0xD7},  {"trade", 0x2122}, {"uarr", 0x2191},
    {"uuml", 0xFC},    {"yen", 0xA5},     {"zwnj", 0x200C},
};
// Catches an entry lost or added by accident; change the number together with the table.
static_assert(std::size(kEntities) == 63);

// Elements whose text must not reach the pages. OpenElement and CloseElement both ask this
// function, so the FSkip count goes up and down for the same names.
bool IsSkipped(const std::string& n) {
  return n == "script" || n == "style" || n == "head" || n == "title" || n == "noscript" || n == "template";
}
// Elements without content. OpenElement returns for these names before it pushes a style or an
// alignment, and CloseElement returns before it pops; a name added here needs an early return
// there too, or the stacks drift apart.
bool IsVoid(const std::string& n) {
  return n == "br" || n == "hr" || n == "img" || n == "meta" || n == "link" || n == "input";
}
// Exactly h1 to h6. OpenElement relies on this range when it uses the digit as an index into its
// six size factors.
bool IsHeading(const std::string& n) { return n.size() == 2 && n[0] == 'h' && n[1] >= '1' && n[1] <= '6'; }
bool IsBlockElement(const std::string& n) {
  static const char* const kNames[] = {"p",      "div",    "blockquote", "pre",  "address", "center",
                                       "section", "article", "header",   "footer", "main",  "nav",
                                       "aside",  "figure", "figcaption", "dd",   "dt"};
  if (IsHeading(n)) return true;
  for (const char* k : kNames)
    if (n == k) return true;
  return false;
}

// Null means the attribute is absent; an attribute written without a value gives an empty string.
// NextToken lowers attribute names, so AName has to be in lower case. The pointer is into the
// token and lasts only until the token changes.
const std::string* AttrOf(const THtmlToken& T, const char* AName) {
  const auto it = T.Attrs.find(AName);
  return it == T.Attrs.end() ? nullptr : &it->second;
}

// The byte length of the first ACount code points of the UTF-8 text.
size_t Utf8Prefix(std::string_view s, size_t ACount) {
  size_t pos = 0;
  for (size_t n = 0; n < ACount && pos < s.size(); ++n) Utf8Next(s, pos);
  return pos;
}

}  // namespace

// ---------------------------------------------------------------------------------------
// Decoding and values

std::string PdfDecodeHtml(const TBytes& Data) {
  // A byte order mark is tested first and outranks a charset label in the text. Without a mark
  // only the labels listed below switch to code page 1252; any other label, or none, is read as
  // UTF-8.
  const std::string_view all(reinterpret_cast<const char*>(Data.data()), Data.size());
  if (Data.size() > 2 && Data[0] == 0xEF && Data[1] == 0xBB && Data[2] == 0xBF) return Utf8Sanitized(all.substr(3));
  if (Data.size() > 1 && Data[0] == 0xFF && Data[1] == 0xFE)
    return Utf16LEToUtf8(std::span<const uint8_t>(Data).subspan(2));
  // Only the ASCII range of the head matters for the label.
  const std::string head = Lower(all.substr(0, std::min<size_t>(all.size(), 2048)));
  const size_t at = head.find("charset=");
  if (at != std::string::npos) {
    // The 8 skips "charset=" itself. Both forms of the meta tag work: in charset="latin1" the
    // opening quote is stripped and the scan below stops at the closing one, leaving latin1.
    std::string_view v = std::string_view(head).substr(at + 8, 20);
    while (!v.empty() && (v.front() == '"' || v.front() == '\'' || v.front() == ' ')) v.remove_prefix(1);
    while (!v.empty() && (v.back() == '"' || v.back() == '\'' || v.back() == ' ')) v.remove_suffix(1);
    size_t n = 0;
    while (n < v.size() && ((v[n] >= 'a' && v[n] <= 'z') || (v[n] >= '0' && v[n] <= '9') || v[n] == '-' || v[n] == '_'))
      ++n;
    const std::string_view label = v.substr(0, n);
    if (label == "iso-8859-1" || label == "windows-1252" || label == "latin1") return Cp1252ToUtf8(all);
  }
  return Utf8Sanitized(all);
}

// Works in two passes: named entities from the table first, then the rest through
// PdfXmlDecodeEntities. An ampersand that starts no known name is copied as it stands and the scan
// goes on with the next character.
std::string THtmlReader::DecodeEntities(std::string_view AText) {
  if (AText.find('&') == std::string_view::npos) return std::string(AText);
  std::string out;
  out.reserve(AText.size());
  size_t i = 0;
  while (i < AText.size()) {
    const char c = AText[i];
    if (c == '&') {
      const size_t semi = AText.find(';', i + 1);
      // A name has at most 8 characters between the ampersand and the semicolon, so a lone
      // ampersand in running text is not paired with a semicolon far behind it.
      if (semi != std::string_view::npos && semi - i <= 9) {
        const std::string_view name = AText.substr(i + 1, semi - i - 1);
        const auto hit = std::find_if(std::begin(kEntities), std::end(kEntities),
                                      [&](const TEntity& e) { return name == e.Name; });
        if (hit != std::end(kEntities)) {
          AppendUtf8(out, hit->Code);
          i = semi + 1;
          continue;
        }
      }
    }
    out += c;
    ++i;
  }
  return PdfXmlDecodeEntities(out);
}

// Returns three parts in the order red, green, blue, or an empty vector for text it cannot read.
// Empty means black for text, and for a block or cell it means that no background was given.
std::vector<double> THtmlReader::ParseColor(std::string_view AText) {
  const std::string t = Lower(Trim32(AText));
  struct TNamed {
    const char* Name;
    uint32_t Rgb;
  };
  static constexpr TNamed kNames[] = {
      {"black", 0x000000}, {"white", 0xFFFFFF},  {"red", 0xFF0000},  {"green", 0x008000},
      {"blue", 0x0000FF},  {"gray", 0x808080},   {"grey", 0x808080}, {"silver", 0xC0C0C0},
      {"maroon", 0x800000}, {"navy", 0x000080},  {"purple", 0x800080}, {"teal", 0x008080},
      {"olive", 0x808000}, {"orange", 0xFFA500}, {"yellow", 0xFFFF00}, {"lime", 0x00FF00},
  };
  auto fromRgb = [](uint32_t v) {
    return std::vector<double>{((v >> 16) & 0xFF) / 255.0, ((v >> 8) & 0xFF) / 255.0, (v & 0xFF) / 255.0};
  };
  for (const TNamed& n : kNames)
    if (t == n.Name) return fromRgb(n.Rgb);
  if (!t.empty() && t[0] == '#') {
    std::string hex = t.substr(1);
    // The short form doubles each digit: #f80 becomes ff8800, which gives 1, 0.533 and 0.
    if (hex.size() == 3) hex = {hex[0], hex[0], hex[1], hex[1], hex[2], hex[2]};
    if (hex.size() != 6) return {};
    uint32_t v = 0;
    const auto r = std::from_chars(hex.data(), hex.data() + hex.size(), v, 16);
    if (r.ec != std::errc() || r.ptr != hex.data() + hex.size() || hex[0] == '-' || hex[0] == '+') return {};
    return fromRgb(v);
  }
  if (StartsWith(t, "rgb")) {
    const size_t open = t.find('('), close = t.find(')');
    if (open == std::string::npos || close == std::string::npos || close < open) return {};
    const std::string_view inner = std::string_view(t).substr(open + 1, close - open - 1);
    std::vector<std::string_view> parts;
    size_t start = 0;
    while (true) {
      const size_t comma = inner.find(',', start);
      parts.push_back(inner.substr(start, comma == std::string_view::npos ? std::string_view::npos : comma - start));
      if (comma == std::string_view::npos) break;
      start = comma + 1;
    }
    // Only the first three parts are used, so the fourth one of rgba() has no effect. A part that
    // is not a whole number counts as 0; rgb(255, 0, 51) gives 1, 0 and 0.2.
    if (parts.size() < 3) return {};
    std::vector<double> c;
    for (int k = 0; k < 3; ++k) {
      int64_t v = 0;
      if (!ToInt(parts[k], v)) v = 0;
      c.push_back(static_cast<double>(v) / 255.0);
    }
    return c;
  }
  return {};
}

// Gives points. ABase is both the reference for relative units and the answer for text that cannot
// be read. With a base of 11, "16px" gives 12, "150%" gives 16.5 and "2em" gives 22; a bare number
// counts as pixels, so "100" gives 75.
double THtmlReader::ParseLength(std::string_view AText, double ABase) {
  const std::string t = Lower(Trim32(AText));
  const std::string_view v(t);
  double n = 0;
  if (EndsWith(v, "px")) return ToFloat(v.substr(0, v.size() - 2), n) ? n * 0.75 : ABase;
  if (EndsWith(v, "pt")) return ToFloat(v.substr(0, v.size() - 2), n) ? n : ABase;
  // Has to come before the test for "em", which "2rem" would also pass; the number left over would
  // then be "2r" and fail. Here rem is relative to ABase, just like em.
  if (EndsWith(v, "rem")) return ToFloat(v.substr(0, v.size() - 3), n) ? n * ABase : ABase;
  if (EndsWith(v, "em")) return ToFloat(v.substr(0, v.size() - 2), n) ? n * ABase : ABase;
  if (EndsWith(v, "%")) return ToFloat(v.substr(0, v.size() - 1), n) ? n / 100 * ABase : ABase;
  if (v == "small") return ABase * 0.85;
  if (v == "large") return ABase * 1.2;
  if (v == "x-large") return ABase * 1.5;
  return ToFloat(v, n) ? n * 0.75 : ABase;
}

// ---------------------------------------------------------------------------------------
// Tokenizer

THtmlReader::THtmlReader(std::string ASrc, std::string ABase) : FSrc(std::move(ASrc)), FBase(std::move(ABase)) {}

THtmlReader::~THtmlReader() = default;

// Resets Token, then reads one piece of the source at FPos: Kind 0 is text, Kind 1 a tag. Each
// call that returns true moves FPos forward by at least one character, which is what ends the loop
// in Read.
bool THtmlReader::NextToken(THtmlToken& Token) {
  Token = THtmlToken();
  const size_t n = FSrc.size();
  if (FPos >= n) return false;
  if (FSrc[FPos] != '<') {
    size_t e = FSrc.find('<', FPos);
    if (e == std::string::npos) e = n;
    Token.Kind = 0;
    Token.Text = DecodeEntities(std::string_view(FSrc).substr(FPos, e - FPos));
    FPos = e;
    return true;
  }
  if (FSrc.compare(FPos, 4, "<!--") == 0) {
    const size_t e = FSrc.find("-->", FPos + 4);
    // A comment without its end mark takes the rest of the source. The token keeps its reset
    // values, so its text is empty.
    FPos = e == std::string::npos ? n : e + 3;
    return true;
  }
  if (FPos + 1 < n && (FSrc[FPos + 1] == '!' || FSrc[FPos + 1] == '?')) {
    const size_t e = FSrc.find('>', FPos + 2);
    FPos = e == std::string::npos ? n : e + 1;
    return true;
  }
  // Looks for the end of the tag while minding quotes, so the > inside title="a>b" does not end
  // it. If the source runs out first, the tag consists of everything that is left.
  size_t i = FPos + 1;
  char quote = 0;
  while (i < n) {
    const char c = FSrc[i];
    if (quote) {
      if (c == quote) quote = 0;
    } else if (c == '"' || c == '\'') {
      quote = c;
    } else if (c == '>') {
      break;
    }
    ++i;
  }
  std::string_view inner = std::string_view(FSrc).substr(FPos + 1, i - FPos - 1);
  FPos = i < n ? i + 1 : n;
  Token.Kind = 1;
  if (!inner.empty() && inner.front() == '/') {
    Token.IsEnd = true;
    inner.remove_prefix(1);
  }
  if (!inner.empty() && inner.back() == '/') {
    Token.SelfClosing = true;
    inner.remove_suffix(1);
  }
  size_t p = 0;
  while (p < inner.size() && !IsWhite(inner[p])) ++p;
  Token.Name = Lower(inner.substr(0, p));
  const size_t m = inner.size();
  while (p < m) {
    while (p < m && IsWhite(inner[p])) ++p;
    const size_t ns = p;
    while (p < m && !IsWhite(inner[p]) && inner[p] != '=') ++p;
    // No name at this point means the end of the tag or a stray equals sign; either way the
    // attributes end here.
    if (p == ns) break;
    const std::string name = Lower(inner.substr(ns, p - ns));
    while (p < m && IsWhite(inner[p])) ++p;
    std::string value;
    if (p < m && inner[p] == '=') {
      ++p;
      while (p < m && IsWhite(inner[p])) ++p;
      if (p < m && (inner[p] == '"' || inner[p] == '\'')) {
        const char q = inner[p++];
        const size_t e = inner.find(q, p);
        // Without a closing quote the value runs to the end of the tag.
        const size_t end = e == std::string_view::npos ? m : e;
        value = DecodeEntities(inner.substr(p, end - p));
        p = e == std::string_view::npos ? m : e + 1;
      } else {
        const size_t vs = p;
        while (p < m && !IsWhite(inner[p])) ++p;
        value = DecodeEntities(inner.substr(vs, p - vs));
      }
    }
    // When an attribute is repeated the last value wins. One without an equals sign is stored with
    // an empty value, so AttrOf still finds it.
    Token.Attrs[name] = std::move(value);
  }
  return true;
}

// ---------------------------------------------------------------------------------------
// Reader

TpdfFlowAlign THtmlReader::CurrentAlign() const { return FAlign.empty() ? faLeft : FAlign.back(); }

// Drops blank text runs from the end of the open paragraph and removes the paragraph itself if
// nothing is left. One with a list label stays even without text, because IsEmpty looks at the
// label. The block is searched for in the current FTargets, so this has to run before FTargets
// changes; the search goes backwards because the block is normally near the end.
void THtmlReader::FinishBlock() {
  if (!FBlock) return;
  auto& runs = FBlock->Runs;
  while (!runs.empty() && runs.back().Kind == frText && Trim32(runs.back().Text).empty()) runs.pop_back();
  if (runs.empty() && FBlock->IsEmpty()) {
    for (size_t i = FTargets->size(); i-- > 0;)
      if ((*FTargets)[i].get() == FBlock) {
        FTargets->erase(FTargets->begin() + static_cast<std::ptrdiff_t>(i));
        break;
      }
  }
  FBlock = nullptr;
}

// Closes the open paragraph first, so for a div directly followed by a p the empty paragraph of
// the div disappears. Alignment and indent are taken from the current state, which callers must
// have updated beforehand. The list owns the block; FBlock is only a plain pointer, which stays
// valid when the list grows.
TpdfFlowBlock* THtmlReader::NewBlock(double ABefore, double AAfter) {
  FinishBlock();
  auto b = std::make_unique<TpdfFlowBlock>(fbParagraph);
  b->SpaceBefore = ABefore;
  b->SpaceAfter = AAfter;
  b->Align = CurrentAlign();
  b->IndentLeft = FIndent;
  b->LineSpacing = 1.2;
  FBlock = b.get();
  FTargets->push_back(std::move(b));
  return FBlock;
}

// For content that arrives with no paragraph open, such as text directly in a cell or after a
// closing tag.
TpdfFlowBlock* THtmlReader::EnsureBlock() { return FBlock ? FBlock : NewBlock(0, 6); }

void THtmlReader::HandleText(const std::string& AText) {
  if (FSkip > 0) return;
  if (FPre == 0) {
    // White space to single spaces in one pass; no-break spaces after, so they stay.
    std::string t;
    t.reserve(AText.size());
    for (char c : AText) {
      if (c == '\r' || c == '\n' || c == '\t') c = ' ';
      if (c == ' ' && !t.empty() && t.back() == ' ') continue;
      t += c;
    }
    std::string out;
    out.reserve(t.size());
    for (size_t i = 0; i < t.size(); ++i) {
      if (static_cast<unsigned char>(t[i]) == 0xC2 && i + 1 < t.size() && static_cast<unsigned char>(t[i + 1]) == 0xA0) {
        out += ' ';
        ++i;
      } else {
        out += t[i];
      }
    }
    // Blank text counts only inside a paragraph that already has runs. The line breaks and
    // indentation between tags would otherwise each start a paragraph.
    if (Trim32(out).empty() && !(FBlock && !FBlock->Runs.empty())) return;
    TpdfFlowBlock* b = EnsureBlock();
    // Blanks at the start of a paragraph are dropped; when nothing else is left, AddText adds no
    // run.
    if (b->Runs.empty()) {
      size_t k = 0;
      while (k < out.size() && static_cast<unsigned char>(out[k]) <= 32) ++k;
      out.erase(0, k);
    }
    b->AddText(out, FStyle);
    return;
  }
  // Preformatted text keeps its blanks and line ends. Each line becomes a text run with a break
  // run between lines: "a", an empty line and "b" give text, break, break, text, since AddText
  // ignores the empty line.
  const std::string t = AdjustLineBreaks(AText);
  TpdfFlowBlock* b = EnsureBlock();
  size_t start = 0;
  bool first = true;
  while (true) {
    const size_t lf = t.find('\n', start);
    std::string line = t.substr(start, lf == std::string::npos ? std::string::npos : lf - start);
    if (!first) {
      TpdfFlowRun br;
      br.Kind = frBreak;
      br.Style = FStyle;
      b->Runs.push_back(std::move(br));
    }
    std::string expanded;
    for (char c : line) {
      if (c == '\t')
        expanded += "    ";
      else
        expanded += c;
    }
    b->AddText(expanded, FStyle);
    first = false;
    if (lf == std::string::npos) break;
    start = lf + 1;
  }
}

// Applies the declarations to S in order, so a later one overrides an earlier one. ABackground and
// AAlign change only when their property occurs, which lets the caller tell "not given" (empty,
// -1) from a value.
void THtmlReader::ApplyInlineStyle(const std::string& AValue, TpdfFlowStyle& S, std::vector<double>& ABackground,
                                   int32_t& AAlign) {
  size_t start = 0;
  while (start <= AValue.size()) {
    size_t semi = AValue.find(';', start);
    if (semi == std::string::npos) semi = AValue.size();
    const std::string_view part = std::string_view(AValue).substr(start, semi - start);
    // The last declaration needs no semicolon: semi is then the text length, and start moves one
    // past it, which ends the loop.
    start = semi + 1;
    const size_t colon = part.find(':');
    if (colon == std::string_view::npos) continue;
    const std::string prop = Lower(Trim32(part.substr(0, colon)));
    std::string value(Trim32(part.substr(colon + 1)));
    // The 10 is the length of the word being removed.
    for (size_t at; (at = value.find("!important")) != std::string::npos;) value.erase(at, 10);
    value = std::string(Trim32(value));
    if (prop == "color") {
      S.Color = ParseColor(value);
    } else if (prop == "background-color" || prop == "background") {
      ABackground = ParseColor(value);
    } else if (prop == "font-size") {
      // Relative sizes refer to the size S already has: "2em" inside 11 point text gives 22. Text
      // that cannot be read leaves the size alone, and nothing goes below 4 points.
      S.Size = std::max(4.0, ParseLength(value, S.Size));
    } else if (prop == "font-weight") {
      int64_t w = 0;
      // Words are not numbers and count as 400; bold and bolder are recognised by name below. So
      // "normal" switches off an inherited bold, and 600 or more switches it on.
      if (!ToInt(value, w)) w = 400;
      S.Bold = value == "bold" || value == "bolder" || w >= 600;
    } else if (prop == "font-style") {
      S.Italic = value == "italic" || value == "oblique";
    } else if (prop == "text-decoration") {
      // Both flags are set anew, so "none" also removes an underline that came from outside or
      // from a link.
      S.Underline = value.find("underline") != std::string::npos;
      S.Strike = value.find("line-through") != std::string::npos;
    } else if (prop == "font-family") {
      // Only the first family of the list is used, without its quotes.
      std::string_view f = value;
      f = f.substr(0, f.find(','));
      f = Trim32(f);
      while (!f.empty() && (f.front() == '"' || f.front() == '\'')) f.remove_prefix(1);
      while (!f.empty() && (f.back() == '"' || f.back() == '\'')) f.remove_suffix(1);
      if (f == "monospace")
        S.Monospace = true;
      else if (f == "sans-serif")
        S.Font = "Helvetica";
      else if (f == "serif")
        S.Font = "Times New Roman";
      else
        S.Font = std::string(f);
    } else if (prop == "text-align") {
      AAlign = value == "center" ? faCenter : value == "right" ? faRight : value == "justify" ? faJustify : faLeft;
    }
  }
}

// Gives the file bytes of a picture, or nothing, and Image then leaves the picture out. Data
// addresses must be base64, web addresses are not fetched, and local names need a base folder.
// Eight characters are enough to recognise each of the prefixes tested here.
TBytes THtmlReader::LoadImageBytes(const std::string& ASrc) const {
  const std::string lower = Lower(ASrc.substr(0, 8));
  if (StartsWith(lower, "data:")) {
    const size_t comma = ASrc.find(',');
    if (comma == std::string::npos) return {};
    if (Lower(ASrc.substr(0, comma + 1)).find(";base64") == std::string::npos) return {};
    return Base64Decode(std::string_view(ASrc).substr(comma + 1));
  }
  if (StartsWith(lower, "http:") || StartsWith(lower, "https:")) return {};
  std::string path = ASrc;
  if (StartsWith(lower, "file:")) {
    path = path.substr(5);
    size_t k = 0;
    while (k < path.size() && path[k] == '/') ++k;
    if (k > 0) path = path.substr(k - 1);
  }
  if (path.empty() || FBase.empty()) return {};
  // Plain joining without a separator, so FBase has to end with a slash.
  if (path[0] != '/') path = FBase + path;
  // Only regular files in the page's own folder: a page must not pull private files (or an
  // endless device) into the PDF.
  TBytes data;
  ReadFileInsideFolder(FBase, path, kMaxLocalPicture, data);
  return data;
}

void THtmlReader::Image(const THtmlToken& T) {
  const std::string* src = AttrOf(T, "src");
  if (!src) {
    const std::string* alt = AttrOf(T, "alt");
    // The alternative text stands in only when there is no src attribute at all; a picture that
    // could not be loaded leaves no trace.
    if (alt && !alt->empty()) HandleText("[" + *alt + "]");
    return;
  }
  TBytes bytes = LoadImageBytes(*src);
  if (bytes.empty()) return;
  TpdfFlowRun r;
  r.Kind = frImage;
  r.Style = FStyle;
  r.Image = std::move(bytes);
  const std::string* w = AttrOf(T, "width");
  const std::string* h = AttrOf(T, "height");
  // With a base of 0, percentages and unreadable values become 0, which means "not given".
  r.ImageWidth = w ? ParseLength(*w, 0) : 0;
  r.ImageHeight = h ? ParseLength(*h, 0) : 0;
  // A size counts only when both sides are known. With width="100" alone the run would have 75 by
  // 0; both become 0, and the typesetter goes by the pixel size.
  if ((r.ImageWidth > 0) != (r.ImageHeight > 0)) r.ImageWidth = r.ImageHeight = 0;
  EnsureBlock()->Runs.push_back(std::move(r));
}

// Apart from the early returns, every path pushes one entry on FStyles and one on FAlign, and
// CloseElement pops one of each. A new branch has to keep to that.
void THtmlReader::OpenElement(const THtmlToken& T) {
  const std::string& name = T.Name;
  if (IsSkipped(name)) {
    if (name == "title") {
      // FPos is already behind the start tag, so the title can be read ahead without consuming it.
      // Its text comes again as a normal token and is dropped because FSkip is above zero.
      const std::string_view rest = std::string_view(FSrc).substr(FPos);
      const std::string head = Lower(rest.substr(0, Utf8Prefix(rest, kTitleLookahead)));
      const size_t e = head.find("</title>");
      if (e != std::string::npos) FFlow->Title = std::string(Trim32(DecodeEntities(rest.substr(0, e))));
    }
    if (!T.SelfClosing) ++FSkip;
    return;
  }
  if (name == "br") {
    TpdfFlowRun r;
    r.Kind = frBreak;
    r.Style = FStyle;
    EnsureBlock()->Runs.push_back(std::move(r));
    return;
  }
  if (name == "hr") {
    FinishBlock();
    FTargets->push_back(std::make_unique<TpdfFlowBlock>(fbRule));
    return;
  }
  if (name == "img") {
    Image(T);
    return;
  }
  if (name == "meta" || name == "link" || name == "input") return;

  // Saves the style outside the element; CloseElement puts it back.
  FStyles.push_back(FStyle);
  TpdfFlowStyle s = FStyle;
  if (name == "b" || name == "strong" || name == "th") s.Bold = true;
  if (name == "i" || name == "em" || name == "cite" || name == "var") s.Italic = true;
  if (name == "u" || name == "ins") s.Underline = true;
  if (name == "s" || name == "strike" || name == "del") s.Strike = true;
  if (name == "code" || name == "tt" || name == "kbd" || name == "samp" || name == "pre") s.Monospace = true;
  if (name == "small") s.Size *= 0.85;
  if (name == "big") s.Size *= 1.2;
  if (name == "a") {
    // Only web and mail targets become links; script, file and relative targets stay text.
    const std::string* href = AttrOf(T, "href");
    if (href && PdfFlowLinkAllowed(*href)) {
      s.Link = *href;
      s.Color = {0.02, 0.39, 0.76};
      s.Underline = true;
    }
  }
  if (IsHeading(name)) {
    static constexpr double kFactor[] = {2, 1.5, 1.25, 1.1, 1.0, 0.9};
    s.Bold = true;
    // Headings are sized from the fixed 11 points, not from the surrounding text: h1 is 22, h2
    // 16.5 and h6 9.9. A style attribute is applied later and can still change this.
    s.Size = 11 * kFactor[name[1] - '1'];
  }
  if (name == "font") {
    if (const std::string* c = AttrOf(T, "color")) s.Color = ParseColor(*c);
    if (const std::string* f = AttrOf(T, "face")) s.Font = std::string(Trim32(std::string_view(*f).substr(0, f->find(','))));
  }
  std::vector<double> background;
  int32_t align = -1;
  if (const std::string* st = AttrOf(T, "style")) ApplyInlineStyle(*st, s, background, align);
  // Read after the style attribute, so one of these three values overrides text-align.
  if (const std::string* a = AttrOf(T, "align")) {
    if (*a == "center") align = faCenter;
    else if (*a == "right") align = faRight;
    else if (*a == "justify") align = faJustify;
  }
  FStyle = s;

  if (IsBlockElement(name)) {
    if (align < 0) align = name == "center" ? faCenter : CurrentAlign();
    // Alignment and indent must be in place before NewBlock, which copies both into the paragraph.
    FAlign.push_back(static_cast<TpdfFlowAlign>(align));
    if (name == "blockquote" || name == "dd") FIndent += 24;
    TpdfFlowBlock* b;
    if (IsHeading(name))
      b = NewBlock(s.Size * 0.6, s.Size * 0.35);
    else if (name == "p")
      b = NewBlock(0, 8);
    else
      b = NewBlock(0, 2);
    b->Shading = background;
    if (IsHeading(name)) b->HeadingLevel = name[1] - '0';
    if (name == "pre") ++FPre;
  } else if (name == "ul" || name == "ol" || name == "dl") {
    FinishBlock();
    TListState ls;
    ls.Ordered = name == "ol";
    if (const std::string* start = AttrOf(T, "start")) {
      int64_t v = 1;
      if (!ToInt(*start, v)) v = 1;
      // One less than the first number, because each li counts up before it writes its label:
      // start="5" stores 4 and the first item reads "5.".
      ls.Counter = std::clamp<int64_t>(v, INT32_MIN, INT32_MAX) - 1;
    }
    FLists.push_back(ls);
    FIndent += 22;
    FAlign.push_back(CurrentAlign());
  } else if (name == "li") {
    TpdfFlowBlock* b = NewBlock(0, 2);
    if (FLists.empty()) {
      b->ListLabel = "•";
    } else {
      TListState ls = FLists.back();
      FLists.pop_back();
      ++ls.Counter;
      if (ls.Ordered)
        b->ListLabel = std::to_string(ls.Counter) + ".";
      else
        b->ListLabel = FLists.size() % 2 == 1 ? "◦" : "•";
      FLists.push_back(ls);
    }
    FAlign.push_back(CurrentAlign());
  } else if (name == "table" && FTable.size() < kMaxTableDepth) {
    FinishBlock();
    auto t = std::make_unique<TpdfFlowBlock>(fbTable);
    const std::string* border = AttrOf(T, "border");
    const std::string* style = AttrOf(T, "style");
    // A border attribute other than "0" draws lines, and so does a table with neither border nor
    // style. In the remaining cases the style decides by containing the word "border"; border="0"
    // alone gives none.
    if (border && *border != "0")
      t->Borders = true;
    else if (!border && !style)
      t->Borders = true;
    else
      t->Borders = style && style->find("border") != std::string::npos;
    FTable.push_back(t.get());
    FTargets->push_back(std::move(t));
    FAlign.push_back(CurrentAlign());
  } else if (name == "tr" && !FTable.empty()) {
    TpdfFlowBlock* t = FTable.back();
    t->Rows->emplace_back();
    // The row is kept as table and index, not as a pointer, because adding rows can move the
    // earlier ones in memory.
    FRow.push_back({t, t->Rows->size() - 1});
    FAlign.push_back(CurrentAlign());
  } else if ((name == "td" || name == "th") && !FRow.empty()) {
    // The open paragraph belongs to the list outside the cell and must be closed while FTargets
    // still points there.
    FinishBlock();
    auto cell = std::make_unique<TpdfFlowCell>();
    cell->IsHeader = name == "th";
    if (const std::string* span = AttrOf(T, "colspan")) {
      int64_t v = 1;
      if (!ToInt(*span, v)) v = 1;
      cell->ColSpan = static_cast<int32_t>(std::clamp<int64_t>(v, 1, kMaxColSpan));
    }
    if (const std::string* bg = AttrOf(T, "bgcolor")) cell->Shading = ParseColor(*bg);
    // A background from the style attribute overrides bgcolor; header cells with neither get a
    // light grey.
    if (!background.empty()) cell->Shading = background;
    if (cell->IsHeader && cell->Shading.empty()) cell->Shading = {0.93, 0.93, 0.93};
    TpdfFlowCell* raw = cell.get();
    const TRowRef& row = FRow.back();
    (*row.Table->Rows)[row.Row].push_back(std::move(cell));
    // The outer list waits on the stack while the cell collects blocks, which is how a cell can
    // hold another table. The row owns the cell through a pointer, so the address of its block
    // list holds when more cells follow.
    FBlocks.push_back(FTargets);
    FTargets = &raw->Blocks;
    // Cells do not inherit an alignment: without one of their own, header cells are centred and
    // others start at the left.
    if (align < 0) align = name == "th" ? faCenter : faLeft;
    FAlign.push_back(static_cast<TpdfFlowAlign>(align));
  } else {
    FAlign.push_back(CurrentAlign());
  }
}

void THtmlReader::CloseElement(const THtmlToken& T) {
  const std::string& name = T.Name;
  if (IsSkipped(name)) {
    if (FSkip > 0) --FSkip;
    return;
  }
  if (IsVoid(name)) return;
  // Pops go by count, not by name: an end tag takes back whatever was pushed last. The tests for
  // empty stacks here and below let a stray end tag pass without effect.
  if (!FStyles.empty()) {
    FStyle = FStyles.back();
    FStyles.pop_back();
  }
  if (!FAlign.empty()) FAlign.pop_back();
  if (IsBlockElement(name) || name == "li") {
    FinishBlock();
    // Must mirror the amounts OpenElement added, 24 here and 22 for lists; surplus end tags stop
    // at zero.
    if (name == "blockquote" || name == "dd") FIndent = std::max(0.0, FIndent - 24);
    if (name == "pre" && FPre > 0) --FPre;
  } else if (name == "ul" || name == "ol" || name == "dl") {
    FinishBlock();
    if (!FLists.empty()) FLists.pop_back();
    FIndent = std::max(0.0, FIndent - 22);
  } else if (name == "td" || name == "th") {
    // Closed before FTargets goes back to the outer list, since FinishBlock looks for the
    // paragraph in the cell.
    FinishBlock();
    if (!FBlocks.empty()) {
      FTargets = FBlocks.back();
      FBlocks.pop_back();
    }
  } else if (name == "tr") {
    if (!FRow.empty()) FRow.pop_back();
  } else if (name == "table") {
    FinishBlock();
    if (!FTable.empty()) FTable.pop_back();
  }
}

// Runs the whole import and hands the document to the caller. FPos is not set back, so a reader
// serves for one call.
std::unique_ptr<TpdfFlowDocument> THtmlReader::Read() {
  FFlow = std::make_unique<TpdfFlowDocument>();
  FTargets = &FFlow->Blocks;
  FStyle = TpdfFlowStyle::Default();
  FStyle.Size = 11;
  THtmlToken t;
  while (NextToken(t)) {
    if (t.Kind == 0) {
      if (!t.Text.empty()) HandleText(t.Text);
    } else if (!t.IsEnd) {
      OpenElement(t);
      // A tag such as <b/> gets no end tag, so what it pushed is popped at once. The three names
      // excluded here push nothing.
      if (t.SelfClosing && t.Name != "br" && t.Name != "hr" && t.Name != "img") CloseElement(t);
    } else {
      CloseElement(t);
    }
  }
  // Trims or removes the last paragraph when the source ends without closing it; needs FTargets,
  // so it comes before the reset.
  FinishBlock();
  FTargets = nullptr;
  return std::move(FFlow);
}

std::unique_ptr<TpdfFlowDocument> PdfHtmlToFlow(const std::string& AText, const std::string& ABase) {
  THtmlReader reader(AText, ABase);
  return reader.Read();
}

// The flow lives only for this call. Errors from PdfTypesetFlow pass on to the caller, and pages
// made before one stay in ADoc.
void PdfImportHtml(TpdfDocument& ADoc, const std::string& AText, const std::string& ABase) {
  const std::unique_ptr<TpdfFlowDocument> flow = PdfHtmlToFlow(AText, ABase);
  PdfTypesetFlow(*flow, ADoc);
}
