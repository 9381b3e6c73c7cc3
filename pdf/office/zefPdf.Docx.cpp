/*
 * Turns the XML parts of a DOCX package into a flow document and hands that to the typesetter,
 * which appends pages to the target PDF. One reader object loads relationships, styles, document
 * defaults and numbering first, because walking the body looks them up by id. The walk is
 * recursive: containers yield paragraphs and tables, paragraphs yield runs, and table cells are
 * containers again. Formatting is built in layers, each overwriting just what it states: defaults,
 * then the style with its bases, then the paragraph or run itself. List counters advance during
 * the walk, so paragraphs must be read once and in document order.
 */
#include "pdf/office/zefPdf.Docx.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <map>

#include "pdf/core/zefPdf.Document.h"
#include "pdf/core/zefPdf.MiniXml.h"
#include "platform/rtl/zefRtl.StrUtils.h"
#include "platform/rtl/zefRtl.Zip.h"

namespace {

// basedOn chains, rStyle references and nesting of wrappers and tables.
constexpr int32_t kMaxStyleDepth = 10;
constexpr int32_t kMaxNesting = 200;
constexpr int32_t kMaxGridSpan = 1000;
// In points, and the same range to which the typesetter clamps page sides.
constexpr double kMinPageSide = 3;
constexpr double kMaxPageSide = 14400;

// Text that parses to an infinity or NaN is refused like text that is no number, so no such value
// enters the layout sums. On failure the result is 0 and ok tells it apart from a real 0.
double Number(std::string_view s, bool& ok) {
  double v = 0;
  ok = TryStrToFloat(s, v) && std::isfinite(v);
  return ok ? v : 0;
}

double NumberOr(std::string_view s, double ADefault) {
  bool ok = false;
  const double v = Number(s, ok);
  return ok ? v : ADefault;
}

int32_t IntOr(std::string_view s, int32_t ADefault) {
  int32_t v = 0;
  return TryStrToInt(s, v) ? v : ADefault;
}

// Every length in twips lies on a page: one beyond the largest page side is cut back to it.
double TwipsToPoints(std::string_view s) { return std::clamp(NumberOr(s, 0) / 20, -kMaxPageSide, kMaxPageSide); }

// Takes exactly six hex digits: "FF8000" gives {1, 0.502, 0}. Anything else gives an empty vector,
// which the typesetter reads as "no colour set".
std::vector<double> HexColor(std::string_view s) {
  if (s.size() != 6) return {};
  uint32_t v = 0;
  const auto r = std::from_chars(s.data(), s.data() + 6, v, 16);
  if (r.ec != std::errc() || r.ptr != s.data() + 6) return {};
  return {((v >> 16) & 255) / 255.0, ((v >> 8) & 255) / 255.0, (v & 255) / 255.0};
}

// A null element gives the default too, so callers can pass the result of Child() unchecked.
std::string Val(const TpdfXmlNode* e, const std::string& ADefault = {}) {
  return e ? e->AttrLocal("val", ADefault) : ADefault;
}

// A switch element without a value means on, as in <w:b/>. "none" is there for underlining, where
// val names a line style. A null element also counts as on, so callers check that the element
// exists first.
bool IsOn(const TpdfXmlNode* e) {
  const std::string v = Val(e, "true");
  return v != "0" && v != "false" && v != "none";
}

// Lengths are in points, LineSpacing is a multiple of the natural line height. A negative
// FirstLine is a hanging indent, and NumId 0 means no list.
struct TParaProps {
  TpdfFlowAlign Align = faLeft;
  double SpaceBefore = 0, SpaceAfter = 0, IndentLeft = 0, IndentRight = 0, FirstLine = 0, LineSpacing = 0;
  int32_t NumId = 0, Level = 0;
  // 0 is body text, 1 the topmost heading.
  int32_t Heading = 0;
  std::vector<double> Shading;
  bool HasAlign = false, HasBefore = false, HasAfter = false, HasInd = false, HasLine = false;
};

// The initial values serve a list whose definition is not found: a round bullet hanging 18 points
// to the left of the text.
struct TNumLevel {
  std::string Format = "bullet";
  std::string Text = "\xE2\x80\xA2";
  double Indent = 36;
  double Hanging = 18;
};

// Greedy from the largest value down; the subtractive pairs sit in the table, so no special case
// is needed. 1994 takes M, CM, XC and IV, giving MCMXCIV. Values below 1 give empty text.
std::string RomanNumeral(int64_t n) {
  static const std::pair<int, const char*> kPairs[] = {{1000, "M"}, {900, "CM"}, {500, "D"}, {400, "CD"},
                                                       {100, "C"},  {90, "XC"},  {50, "L"},  {40, "XL"},
                                                       {10, "X"},   {9, "IX"},   {5, "V"},   {4, "IV"},
                                                       {1, "I"}};
  std::string s;
  if (n < 1) return s;
  for (const auto& [v, t] : kPairs)
    while (n >= v) {
      s += t;
      n -= v;
    }
  return s;
}

// n counts from 1. Letters run from 1 = a to 26 = z and then start over, so 27 is a again. A
// format not named here is written as a decimal number.
std::string FormatListNumber(const std::string& AFormat, int64_t n) {
  if (AFormat == "lowerLetter" || AFormat == "upperLetter") {
    const char base = AFormat == "lowerLetter" ? 'a' : 'A';
    return std::string(1, static_cast<char>(base + (n - 1) % 26));
  }
  if (AFormat == "lowerRoman") return LowerCase(RomanNumeral(n));
  if (AFormat == "upperRoman") return RomanNumeral(n);
  return std::to_string(n);
}

// The first code point of UTF-8 text (0 for empty text).
char32_t FirstCodePoint(std::string_view s) {
  if (s.empty()) return 0;
  const auto c = static_cast<unsigned char>(s[0]);
  // n is the number of continuation bytes the lead byte announces. For E2 80 A2 it is 2: the lead
  // leaves 2, the next byte makes 0x80, the last 0x2022. The loop also stops at the end of the
  // text, so a cut-off sequence is not read past.
  int n = c < 0x80 ? 0 : c < 0xE0 ? 1 : c < 0xF0 ? 2 : 3;
  char32_t cp = n == 0 ? c : n == 1 ? (c & 0x1F) : n == 2 ? (c & 0x0F) : (c & 0x07);
  for (int i = 1; i <= n && i < static_cast<int>(s.size()); ++i) cp = (cp << 6) | (s[i] & 0x3F);
  return cp;
}

// Serves a single Read(): the style map and the list counters are filled along the way and not
// cleared, and the finished flow document is moved out at the end.
class TDocxReader {
 public:
  explicit TDocxReader(const TBytes& AData) : FStream(AData), FZip(FStream) {}

  std::unique_ptr<TpdfFlowDocument> Read();

 private:
  void ReadRunProps(const TpdfXmlNode* rPr, TpdfFlowStyle& S, int32_t ADepth = 0);
  void ReadParaProps(const TpdfXmlNode* pPr, TParaProps& P);
  void ApplyStyle(const std::string& AId, TParaProps& P, TpdfFlowStyle& S, int32_t ADepth);
  TNumLevel NumLevel(const std::string& ANumId, int32_t ALevel) const;
  std::string ListLabel(const std::string& ANumId, int32_t ALevel);

  void ReadBlocks(const TpdfXmlNode* AContainer, TpdfFlowBlockList& ABlocks, int32_t ADepth);
  void ReadParagraph(const TpdfXmlNode* p, TpdfFlowBlockList& ABlocks, int32_t ADepth);
  void ReadRuns(const TpdfXmlNode* AContainer, TpdfFlowBlock& B, const TpdfFlowStyle& S, const std::string& ALink,
                int32_t ADepth);
  void ReadRun(const TpdfXmlNode* r, TpdfFlowBlock& B, const TpdfFlowStyle& S, const std::string& ALink);
  void ReadTable(const TpdfXmlNode* tbl, TpdfFlowBlockList& ABlocks, int32_t ADepth);

  // Must stay declared before FZip: members are initialised in declaration order, and FZip is
  // constructed from these bytes.
  TBytes FStream;
  TZipFile FZip;
  std::unique_ptr<TpdfFlowDocument> FFlow;
  std::unique_ptr<TpdfXmlNode> FStylesRoot;
  std::unique_ptr<TpdfXmlNode> FNumRoot;
  std::unique_ptr<TpdfXmlNode> FDocRoot;
  // Relationship id to target, for hyperlinks and pictures.
  std::map<std::string, std::string> FRels;
  // Style id to its element. The pointers lead into FStylesRoot, which therefore has to live as
  // long as the map is used.
  std::map<std::string, const TpdfXmlNode*> FStyles;
  TpdfFlowStyle FDefaultRun;
  TParaProps FDefaultPara;
  // numId to abstractNumId; NumLevel follows it to the level definitions in FNumRoot.
  std::map<std::string, std::string> FAbstract;
  // The last number given out, keyed by list and level: "3|0" is the top level of list 3.
  std::map<std::string, int64_t> FCounters;
};

// Bounds the recursion, so that deeply nested input ends in an exception and not in an exhausted
// stack. Depth 200 still passes, 201 raises.
void CheckDepth(int32_t ADepth) {
  if (ADepth > kMaxNesting) throw Exception("DOCX zu tief verschachtelt.");
}

std::unique_ptr<TpdfFlowDocument> TDocxReader::Read() {
  FFlow = std::make_unique<TpdfFlowDocument>();
  // These values hold wherever docDefaults is absent or silent, since reading it overwrites just
  // the properties it names.
  FDefaultRun = TpdfFlowStyle::Default();
  FDefaultRun.Font = "Calibri";
  FDefaultRun.Size = 11;
  FDefaultPara = TParaProps();
  FDefaultPara.LineSpacing = 1.08;
  FDefaultPara.SpaceAfter = 8;

  // The strings are copied into FRels, so this tree may go at the end of the statement. The style
  // and numbering trees are members because they are searched again during the walk.
  if (auto rels = PdfLoadXmlPart(FZip, "word/_rels/document.xml.rels"))
    for (const TpdfXmlNode* r : rels->ChildrenOf("Relationship")) FRels[r->Attr("Id")] = r->Attr("Target");

  FStylesRoot = PdfLoadXmlPart(FZip, "word/styles.xml");
  if (FStylesRoot) {
    // All styles are registered before docDefaults is read, as its run properties may refer to one
    // by rStyle. Of two styles with the same id the first stays.
    for (const TpdfXmlNode* e : FStylesRoot->ChildrenOf("style")) FStyles.emplace(e->AttrLocal("styleId"), e);
    if (const TpdfXmlNode* dd = FStylesRoot->Child("docDefaults")) {
      if (const TpdfXmlNode* r = dd->Child("rPrDefault")) ReadRunProps(r->Child("rPr"), FDefaultRun);
      if (const TpdfXmlNode* p = dd->Child("pPrDefault")) ReadParaProps(p->Child("pPr"), FDefaultPara);
    }
  }
  FNumRoot = PdfLoadXmlPart(FZip, "word/numbering.xml");
  if (FNumRoot)
    for (const TpdfXmlNode* n : FNumRoot->ChildrenOf("num"))
      if (const TpdfXmlNode* a = n->Child("abstractNumId")) FAbstract[n->AttrLocal("numId")] = Val(a);
  if (auto core = PdfLoadXmlPart(FZip, "docProps/core.xml"))
    if (const TpdfXmlNode* t = core->Find("title")) FFlow->Title = Trim(t->InnerText());

  FDocRoot = PdfLoadXmlPart(FZip, "word/document.xml");
  if (!FDocRoot) throw Exception("DOCX ohne word/document.xml.");
  const TpdfXmlNode* body = FDocRoot->Child("body");
  if (!body) throw Exception("DOCX ohne Textkörper.");
  // The section properties directly under the body set one page size and one set of margins for
  // the whole flow document.
  if (const TpdfXmlNode* sect = body->Child("sectPr")) {
    auto side = [](double v) { return std::clamp(v, kMinPageSide, kMaxPageSide); };
    if (const TpdfXmlNode* sz = sect->Child("pgSz")) {
      // The default stands in for a missing attribute: 11906 / 20 = 595.3 points. An unreadable
      // value counts as 0 and is raised to the smallest side, 3.
      FFlow->PageWidth = side(TwipsToPoints(sz->AttrLocal("w", "11906")));
      FFlow->PageHeight = side(TwipsToPoints(sz->AttrLocal("h", "16838")));
    }
    if (const TpdfXmlNode* m = sect->Child("pgMar")) {
      // May still be negative or too wide for the page; the typesetter fits the margins to the
      // page size before using them.
      FFlow->MarginLeft = TwipsToPoints(m->AttrLocal("left", "1417"));
      FFlow->MarginRight = TwipsToPoints(m->AttrLocal("right", "1417"));
      FFlow->MarginTop = TwipsToPoints(m->AttrLocal("top", "1417"));
      FFlow->MarginBottom = TwipsToPoints(m->AttrLocal("bottom", "1134"));
    }
  }
  ReadBlocks(body, FFlow->Blocks, 0);
  return std::move(FFlow);
}

// Changes only what rPr states and leaves the rest of S as inherited, which is what makes layering
// by repeated calls work. Elements apply in file order: an rStyle takes effect where it stands,
// and properties after it override it.
void TDocxReader::ReadRunProps(const TpdfXmlNode* rPr, TpdfFlowStyle& S, int32_t ADepth) {
  if (!rPr) return;
  for (const TpdfXmlNode* e : rPr->Elements()) {
    const std::string_view n = e->LocalName();
    if (n == "b") {
      S.Bold = IsOn(e);
    } else if (n == "i") {
      S.Italic = IsOn(e);
    } else if (n == "u") {
      S.Underline = IsOn(e);
    } else if (n == "strike" || n == "dstrike") {
      S.Strike = IsOn(e);
    } else if (n == "sz") {
      // Sizes are in half points: 22 means 11 points. Zero, negative or unreadable sizes keep the
      // inherited one.
      bool ok = false;
      const double v = Number(Val(e), ok);
      if (ok && v > 0) S.Size = v / 2;
    } else if (n == "color") {
      const std::string v = Val(e);
      // "auto" keeps the inherited colour, while an unreadable value clears it, and text without a
      // colour is drawn black.
      if (v != "auto") S.Color = HexColor(v);
    } else if (n == "rFonts") {
      std::string f = e->AttrLocal("ascii");
      if (f.empty()) f = e->AttrLocal("hAnsi");
      if (!f.empty()) S.Font = f;
    } else if (n == "rStyle") {
      // A style naming itself (or a cycle) stops at the basedOn depth limit.
      const auto it = FStyles.find(Val(e));
      if (it != FStyles.end() && ADepth < kMaxStyleDepth) ReadRunProps(it->second->Child("rPr"), S, ADepth + 1);
    }
  }
  // The typesetter sets monospaced text in Courier New whatever family is named, so a Consolas run
  // ends up there as well.
  if (S.Font.find("Courier") != std::string::npos || S.Font.find("Consolas") != std::string::npos)
    S.Monospace = true;
}

// Layers onto P in the same way as ReadRunProps does onto its style.
void TDocxReader::ReadParaProps(const TpdfXmlNode* pPr, TParaProps& P) {
  if (!pPr) return;
  for (const TpdfXmlNode* e : pPr->Elements()) {
    const std::string_view n = e->LocalName();
    if (n == "jc") {
      const std::string v = Val(e);
      P.Align = v == "center"                       ? faCenter
                : v == "right" || v == "end"        ? faRight
                : v == "both" || v == "distribute" ? faJustify
                                                    : faLeft;
      P.HasAlign = true;
    } else if (n == "spacing") {
      if (e->HasAttrLocal("before")) {
        P.SpaceBefore = TwipsToPoints(e->AttrLocal("before"));
        P.HasBefore = true;
      }
      if (e->HasAttrLocal("after")) {
        P.SpaceAfter = TwipsToPoints(e->AttrLocal("after"));
        P.HasAfter = true;
      }
      if (e->HasAttrLocal("line")) {
        // With the "auto" rule the value is in 240ths of a line: 360 / 240 = 1.5. Under other
        // rules it is a length and not a factor, so the line keeps its natural height.
        if (e->AttrLocal("lineRule", "auto") == "auto")
          P.LineSpacing = NumberOr(e->AttrLocal("line"), 240) / 240;
        else
          P.LineSpacing = 1;
        P.HasLine = true;
      }
    } else if (n == "ind") {
      if (e->HasAttrLocal("left")) P.IndentLeft = TwipsToPoints(e->AttrLocal("left"));
      // Read after "left", so "start" wins when both are present; "end" wins over "right" in the
      // same way.
      if (e->HasAttrLocal("start")) P.IndentLeft = TwipsToPoints(e->AttrLocal("start"));
      if (e->HasAttrLocal("right")) P.IndentRight = TwipsToPoints(e->AttrLocal("right"));
      if (e->HasAttrLocal("end")) P.IndentRight = TwipsToPoints(e->AttrLocal("end"));
      if (e->HasAttrLocal("firstLine")) P.FirstLine = TwipsToPoints(e->AttrLocal("firstLine"));
      // Comes after firstLine and replaces it when both are given. A hanging indent of 360 becomes
      // -18 points.
      if (e->HasAttrLocal("hanging")) P.FirstLine = -TwipsToPoints(e->AttrLocal("hanging"));
      P.HasInd = true;
    } else if (n == "numPr") {
      // A numId of 0 on the paragraph overwrites the one from its style and so takes it out of the
      // list.
      if (const TpdfXmlNode* id = e->Child("numId")) P.NumId = IntOr(Val(id), 0);
      if (const TpdfXmlNode* l = e->Child("ilvl")) P.Level = std::clamp(IntOr(Val(l), 0), 0, 8);
    } else if (n == "outlineLvl") {
      // Outline levels count from 0, headings from 1. An unreadable value becomes -1 and thus 0,
      // body text.
      P.Heading = std::clamp(IntOr(Val(e), -1), -1, 100) + 1;
    } else if (n == "shd") {
      const std::string fill = e->AttrLocal("fill");
      if (e->HasAttrLocal("fill") && fill != "auto") P.Shading = HexColor(fill);
    }
  }
}

// An empty or unknown id leaves P and S untouched. A basedOn cycle is cut off by the depth limit.
void TDocxReader::ApplyStyle(const std::string& AId, TParaProps& P, TpdfFlowStyle& S, int32_t ADepth) {
  if (AId.empty() || ADepth > kMaxStyleDepth) return;
  const auto it = FStyles.find(AId);
  if (it == FStyles.end()) return;
  const TpdfXmlNode* st = it->second;
  // The base goes first so that this style's own properties overwrite it.
  if (const TpdfXmlNode* b = st->Child("basedOn")) ApplyStyle(Val(b), P, S, ADepth + 1);
  ReadParaProps(st->Child("pPr"), P);
  ReadRunProps(st->Child("rPr"), S);
  // The built-in name decides over an outline level read above: "heading 2" gives 2, and a suffix
  // that is no number gives 1.
  const std::string name = LowerCase(Val(st->Child("name")));
  if (name.rfind("heading ", 0) == 0)
    P.Heading = IntOr(name.substr(8, 2), 1);
  else if (name == "title")
    P.Heading = 1;
}

// Goes from numId to abstractNumId, then to the matching abstractNum and its level. Wherever that
// trail ends, the defaults stay for what was not found. It changes no state and may be called
// repeatedly.
TNumLevel TDocxReader::NumLevel(const std::string& ANumId, int32_t ALevel) const {
  TNumLevel L;
  // Each level moves in by 36 points unless the definition says otherwise: level 0 starts at 36,
  // level 2 at 108.
  L.Indent = ALevel * 36.0 + 36;
  const auto it = FAbstract.find(ANumId);
  if (!FNumRoot || it == FAbstract.end()) return L;
  for (const TpdfXmlNode* a : FNumRoot->ChildrenOf("abstractNum")) {
    if (a->AttrLocal("abstractNumId") != it->second) continue;
    for (const TpdfXmlNode* lvl : a->ChildrenOf("lvl")) {
      if (IntOr(lvl->AttrLocal("ilvl"), -1) != ALevel) continue;
      if (const TpdfXmlNode* f = lvl->Child("numFmt")) L.Format = Val(f);
      if (const TpdfXmlNode* t = lvl->Child("lvlText")) L.Text = Val(t);
      if (const TpdfXmlNode* p = lvl->Child("pPr"))
        if (const TpdfXmlNode* ind = p->Child("ind")) {
          if (ind->HasAttrLocal("left")) L.Indent = TwipsToPoints(ind->AttrLocal("left"));
          if (ind->HasAttrLocal("hanging")) L.Hanging = TwipsToPoints(ind->AttrLocal("hanging"));
        }
      break;
    }
    break;
  }
  return L;
}

// Each call for a numbered level takes the next number, so it must run once per list paragraph.
// Bullets and the format "none" return before the counter moves.
std::string TDocxReader::ListLabel(const std::string& ANumId, int32_t ALevel) {
  const TNumLevel L = NumLevel(ANumId, ALevel);
  if (L.Format == "bullet") {
    if (L.Text == "o") return "\xE2\x97\xA6";
    // Private-use characters such as U+F0B7 and the section sign stand for bullets just in a
    // symbol font; in a text font they would show something else, so a plain bullet replaces them.
    if (L.Text.empty() || FirstCodePoint(L.Text) > 0xEFFF || L.Text == "\xC2\xA7") return "\xE2\x80\xA2";
    return L.Text;
  }
  if (L.Format == "none") return {};
  const std::string prefix = ANumId + "|";
  // A new map entry starts at 0, so the first number is 1.
  const int64_t n = ++FCounters[prefix + std::to_string(ALevel)];
  // A new item restarts the levels below it: after 1, 1.1, 1.2 and 2, the next sub-item is 2.1 and
  // not 2.3.
  for (int32_t d = ALevel + 1; d <= 8; ++d) FCounters.erase(prefix + std::to_string(d));
  std::string label = L.Text;
  // Fills %1 to %9 with the number of levels 0 to 8. "%1.%2." at level 1, with counters 2 and 3,
  // gives "2.3.". The inserted values are letters or digits, so they cannot form another
  // placeholder.
  for (int32_t i = 0; i <= 8; ++i) {
    const std::string ph = "%" + std::to_string(i + 1);
    if (label.find(ph) == std::string::npos) continue;
    std::string value;
    if (i == ALevel) {
      value = FormatListNumber(L.Format, n);
    } else {
      const auto c = FCounters.find(prefix + std::to_string(i));
      // Another level's number is written in that level's own format. One not counted yet shows as
      // 1, without its counter being started.
      value = FormatListNumber(NumLevel(ANumId, i).Format, c == FCounters.end() ? 1 : c->second);
    }
    label = StringReplaceAll(label, ph, value);
  }
  return label;
}

// Used alike for the body, table cells and content controls. An sdt is transparent: its content
// goes into the same block list, in place. Other elements are passed over.
void TDocxReader::ReadBlocks(const TpdfXmlNode* AContainer, TpdfFlowBlockList& ABlocks, int32_t ADepth) {
  CheckDepth(ADepth);
  for (const TpdfXmlNode* e : AContainer->Elements()) {
    const std::string_view n = e->LocalName();
    if (n == "p") {
      ReadParagraph(e, ABlocks, ADepth);
    } else if (n == "tbl") {
      ReadTable(e, ABlocks, ADepth + 1);
    } else if (n == "sdt") {
      if (const TpdfXmlNode* c = e->Child("sdtContent")) ReadBlocks(c, ABlocks, ADepth + 1);
    }
  }
}

void TDocxReader::ReadParagraph(const TpdfXmlNode* p, TpdfFlowBlockList& ABlocks, int32_t ADepth) {
  TParaProps props = FDefaultPara;
  TpdfFlowStyle style = FDefaultRun;
  const TpdfXmlNode* pPr = p->Child("pPr");
  const TpdfXmlNode* pStyle = pPr ? pPr->Child("pStyle") : nullptr;
  // Must come before the paragraph's own properties, which override the style. Without a pStyle
  // the style "Normal" is tried, and a document lacking it keeps the defaults.
  ApplyStyle(pStyle ? Val(pStyle) : std::string("Normal"), props, style, 0);
  ReadParaProps(pPr, props);
  if (pPr)
    if (const TpdfXmlNode* pb = pPr->Child("pageBreakBefore"); pb && IsOn(pb))
      ABlocks.push_back(std::make_unique<TpdfFlowBlock>(fbPageBreak));

  auto block = std::make_unique<TpdfFlowBlock>(fbParagraph);
  block->Align = props.Align;
  block->SpaceBefore = props.SpaceBefore;
  block->SpaceAfter = props.SpaceAfter;
  block->IndentLeft = props.IndentLeft;
  block->IndentRight = props.IndentRight;
  block->FirstLine = props.FirstLine;
  // Keeps lines from overlapping when the file gives a tiny or negative spacing.
  block->LineSpacing = std::max(0.8, props.LineSpacing);
  block->HeadingLevel = props.Heading;
  block->Shading = props.Shading;
  if (props.NumId > 0) {
    const std::string id = std::to_string(props.NumId);
    // This call advances the counter; the NumLevel call after it just looks up the indents.
    block->ListLabel = ListLabel(id, props.Level);
    const TNumLevel L = NumLevel(id, props.Level);
    block->ListHanging = L.Hanging;
    // The typesetter puts the label to the left of the indent, by ListHanging or more. With left
    // 36 and hanging 18 the label starts at 18 and the text at 36; a first line kept at -18 would
    // put the text on top of the label.
    if (!props.HasInd) {
      block->IndentLeft = L.Indent;
      block->FirstLine = 0;
    } else if (block->FirstLine < 0) {
      block->FirstLine = 0;
    }
  }
  ReadRuns(p, *block, style, {}, ADepth + 1);

  // ReadRun marks a page break as a break run holding "\f"; a plain line break has no text.
  const bool hasPageBreak = std::any_of(block->Runs.begin(), block->Runs.end(), [](const TpdfFlowRun& r) {
    return r.Kind == frBreak && r.Text == "\f";
  });
  if (!hasPageBreak) {
    ABlocks.push_back(std::move(block));
    return;
  }
  auto part = std::make_unique<TpdfFlowBlock>(fbParagraph);
  part->Align = block->Align;
  part->LineSpacing = block->LineSpacing;
  // Runs A, break, B become paragraph A, a page break block and paragraph B. Parts without runs
  // are dropped, so a break at the very start or end leaves no empty paragraph. The runs are
  // moved, leaving block with just its properties to copy from.
  for (TpdfFlowRun& r : block->Runs) {
    if (r.Kind == frBreak && r.Text == "\f") {
      if (!part->Runs.empty()) ABlocks.push_back(std::move(part));
      ABlocks.push_back(std::make_unique<TpdfFlowBlock>(fbPageBreak));
      part = std::make_unique<TpdfFlowBlock>(fbParagraph);
      part->Align = block->Align;
      part->LineSpacing = block->LineSpacing;
      part->SpaceAfter = block->SpaceAfter;
    } else {
      part->Runs.push_back(std::move(r));
    }
  }
  if (!part->Runs.empty()) ABlocks.push_back(std::move(part));
}

// Wrappers are walked into the same block, so text keeps its order. Inserted text is read, while
// deleted text has no branch here and falls away, which shows the document with its changes
// accepted.
void TDocxReader::ReadRuns(const TpdfXmlNode* AContainer, TpdfFlowBlock& B, const TpdfFlowStyle& S,
                           const std::string& ALink, int32_t ADepth) {
  CheckDepth(ADepth);
  for (const TpdfXmlNode* e : AContainer->Elements()) {
    const std::string_view n = e->LocalName();
    if (n == "hyperlink") {
      // An unknown or refused target gives an empty link, and the text inside is still read as
      // ordinary text.
      const auto it = FRels.find(e->AttrLocal("id"));
      // Only web and mail targets become links, as in the HTML import.
      const std::string link = it != FRels.end() && PdfFlowLinkAllowed(it->second) ? it->second : std::string();
      ReadRuns(e, B, S, link, ADepth + 1);
    } else if (n == "smartTag" || n == "ins" || n == "sdt" || n == "sdtContent" || n == "fldSimple") {
      ReadRuns(e, B, S, ALink, ADepth + 1);
    } else if (n == "r") {
      ReadRun(e, B, S, ALink);
    }
  }
}

void TDocxReader::ReadRun(const TpdfXmlNode* r, TpdfFlowBlock& B, const TpdfFlowStyle& S, const std::string& ALink) {
  // A copy, so that this run's properties do not leak into the runs after it.
  TpdfFlowStyle rs = S;
  ReadRunProps(r->Child("rPr"), rs);
  // Applied after the run's properties: a colour set there or inherited is kept, the blue fills in
  // when there is none, and the underline is set in either case.
  if (!ALink.empty()) {
    rs.Link = ALink;
    if (rs.Color.empty()) rs.Color = {0.02, 0.39, 0.76};
    rs.Underline = true;
  }
  for (const TpdfXmlNode* e : r->Elements()) {
    const std::string_view n = e->LocalName();
    if (n == "t") {
      B.AddText(e->InnerText(), rs);
    } else if (n == "tab" || n == "br" || n == "cr") {
      TpdfFlowRun run;
      run.Kind = n == "tab" ? frTab : frBreak;
      run.Style = rs;
      if (n == "br" && e->AttrLocal("type") == "page") run.Text = "\f";
      B.Runs.push_back(std::move(run));
    } else if (n == "drawing") {
      const TpdfXmlNode* blip = e->Find("blip");
      if (!blip) continue;
      const auto it = FRels.find(blip->AttrLocal("embed"));
      if (it == FRels.end()) continue;
      const std::string& target = it->second;
      // Targets are relative to the folder of the document part: "media/a.png" becomes
      // "word/media/a.png". A leading slash means the package root, and entry names carry no such
      // slash.
      const std::string path = target.rfind('/', 0) == 0 ? target.substr(1) : "word/" + target;
      if (FZip.IndexOf(path) < 0) continue;
      TpdfFlowRun run;
      run.Kind = frImage;
      run.Style = rs;
      // The bytes are stored undecoded; the typesetter decodes them and leaves out a picture it
      // cannot read.
      run.Image = FZip.Read(path);
      if (const TpdfXmlNode* ext = e->Find("extent")) {
        // Extents are in EMU, 12700 to the point: 914400 gives 72 points, one inch. If either side
        // stays 0, the typesetter derives the size from the pixels.
        run.ImageWidth = NumberOr(ext->AttrLocal("cx"), 0) / 12700;
        run.ImageHeight = NumberOr(ext->AttrLocal("cy"), 0) / 12700;
      }
      B.Runs.push_back(std::move(run));
    }
  }
}

void TDocxReader::ReadTable(const TpdfXmlNode* tbl, TpdfFlowBlockList& ABlocks, int32_t ADepth) {
  CheckDepth(ADepth);
  ABlocks.push_back(std::make_unique<TpdfFlowBlock>(fbTable));
  // Refers to the block and not to the list slot, so it would stay valid if the list grew.
  TpdfFlowBlock& T = *ABlocks.back();
  // The typesetter uses these widths if their number equals the widest row's column count;
  // otherwise it divides the width evenly.
  if (const TpdfXmlNode* grid = tbl->Child("tblGrid"))
    for (const TpdfXmlNode* c : grid->ChildrenOf("gridCol")) T.ColumnWidths.push_back(TwipsToPoints(c->AttrLocal("w")));
  T.Borders = true;
  if (const TpdfXmlNode* pr = tbl->Child("tblPr"))
    if (const TpdfXmlNode* b = pr->Child("tblBorders"))
      if (Val(b->Child("top")) == "none" && Val(b->Child("insideH")) == "none") T.Borders = false;
  for (const TpdfXmlNode* tr : tbl->ChildrenOf("tr")) {
    T.Rows->emplace_back();
    auto& row = T.Rows->back();
    for (const TpdfXmlNode* tc : tr->ChildrenOf("tc")) {
      row.push_back(std::make_unique<TpdfFlowCell>());
      TpdfFlowCell& cell = *row.back();
      bool continued = false;
      if (const TpdfXmlNode* pr = tc->Child("tcPr")) {
        if (const TpdfXmlNode* span = pr->Child("gridSpan")) {
          const int32_t v = IntOr(Val(span), 1);
          // 0 or less becomes 1, and 5000 is cut to 1000.
          cell.ColSpan = v < 1 ? 1 : std::min(v, kMaxGridSpan);
        }
        if (const TpdfXmlNode* shd = pr->Child("shd"))
          if (shd->HasAttrLocal("fill") && shd->AttrLocal("fill") != "auto") cell.Shading = HexColor(shd->AttrLocal("fill"));
        // A vMerge without a value continues the cell above. Such a cell is kept in the row
        // without content, so that the cells after it stay in their columns.
        if (const TpdfXmlNode* vm = pr->Child("vMerge")) continued = Val(vm, "continue") == "continue";
      }
      if (!continued) ReadBlocks(tc, cell.Blocks, ADepth + 1);
    }
  }
}

}  // namespace

bool PdfIsDocx(const TBytes& AData) {
  // The two-byte ZIP signature sorts out other data before an archive is opened.
  if (AData.size() < 4 || AData[0] != 'P' || AData[1] != 'K') return false;
  try {
    const TZipFile zip(AData);
    return zip.IndexOf("word/document.xml") >= 0;
  } catch (const std::exception&) {
    return false;
  }
}

std::unique_ptr<TpdfFlowDocument> PdfReadDocx(const TBytes& AData) {
  TDocxReader reader(AData);
  return reader.Read();
}

void PdfImportDocx(TpdfDocument& ADoc, const TBytes& AData) {
  // The whole package is read before ADoc is touched, so an exception from the reader leaves the
  // target document as it was.
  const std::unique_ptr<TpdfFlowDocument> flow = PdfReadDocx(AData);
  PdfTypesetFlow(*flow, ADoc);
}
