/*
 * Turns an XFA template and its data record into ordinary PDF pages with AcroForm fields.
 * PdfRenderDynamicXfa parses the two packets and starts the layouter, which binds template nodes
 * to data, measures them into blocks of positioned items, spreads the blocks over pages and
 * finally draws them. Until drawing, lengths are points counted down from the top left; RenderPage
 * turns them into PDF coordinates. Nesting depth, instance count, given field names and the font
 * cache are shared by the whole run. The layout is finished before the document is touched, so a
 * failure while measuring leaves the old pages in place.
 */
#include "pdf/forms/zefPdf.XfaLayout.h"

#include <algorithm>
#include <charconv>
#include <cmath>

#include "pdf/core/zefPdf.Document.h"
#include "pdf/core/zefPdf.Errors.h"
#include "pdf/core/zefPdf.MiniXml.h"
#include "pdf/core/zefPdf.Objects.h"
#include "pdf/forms/zefPdf.FormDesign.h"
#include "pdf/forms/zefPdf.Xfa.h"
#include "pdf/image/zefPdf.Images.h"
#include "platform/rtl/zefRtl.Base64.h"

namespace zef::pdf::xfa {

namespace {

// Counts one level of nesting for as long as it lives.
struct TDepthGuard {
  // The callers test the limit before they create the guard, so a refused level is not counted.
  // The destructor takes the level back on early returns and exceptions alike.
  explicit TDepthGuard(int32_t& ADepth) : Depth(ADepth) { ++Depth; }
  ~TDepthGuard() { --Depth; }
  // A copy would lower the same counter a second time.
  TDepthGuard(const TDepthGuard&) = delete;
  TDepthGuard& operator=(const TDepthGuard&) = delete;
  int32_t& Depth;
};

// Accumulated widths are kept to 1/10000 pt so that sums of many cells do not drift.
double Fx(double V) {
  // An infinite or undefined value would spoil each later sum, so it counts as 0. Rounding
  // example: 10 mm is 28.34645... pt and is kept as 28.3465.
  if (!std::isfinite(V)) return 0;
  return std::round(V * 10000.0) / 10000.0;
}

// A null node is no match, so an optional child can be passed unchecked.
bool IsName(const TpdfXmlNode* N, std::string_view ALocal) { return N && SameText(N->LocalName(), ALocal); }

// First letter of the attribute; an empty value counts as the default.
char FirstOf(const TpdfXmlNode* N, const std::string& AName, char ADefault) {
  // One letter is enough for the alignments: "center" gives 'c', "right" gives 'r', "middle" gives
  // 'm'. A letter the drawing code does not test for is drawn like the default.
  const std::string v = XfaAttrOf(N, AName, "");
  return v.empty() ? ADefault : v[0];
}

// Empty when the attribute is missing; callers compare with the hiding values, so a node without
// it is shown.
std::string Presence(const TpdfXmlNode* N) { return XfaAttrOf(N, "presence", ""); }

struct TInsets {
  double L = 0, T = 0, R = 0, B = 0;
};

// Without a margin element all four insets become 0, because XfaAttrOf accepts the null node and
// XfaMeasure turns the empty text into its default.
TInsets MarginOf(const TpdfXmlNode* N) {
  const TpdfXmlNode* m = XfaChildOf(N, "margin");
  return {XfaMeasure(XfaAttrOf(m, "leftInset", ""), 0), XfaMeasure(XfaAttrOf(m, "topInset", ""), 0),
          XfaMeasure(XfaAttrOf(m, "rightInset", ""), 0), XfaMeasure(XfaAttrOf(m, "bottomInset", ""), 0)};
}

// The default stands for a missing or blank attribute; a number that cannot be read gives 0
// instead, see XfaMeasure.
double AttrMeasure(const TpdfXmlNode* N, const std::string& AName, double ADefault) {
  return XfaMeasure(XfaAttrOf(N, AName, ""), ADefault);
}

// The largest X + W of the block's items.
double ItemExtent(const TBlock& B) {
  // Blocks carry a height but no width, so a row asks its children for their width this way.
  // Starting at 0 gives an empty block no width.
  double r = 0;
  for (const TItem& it : B.Items) r = std::max(r, Fx(it.X + it.W));
  return r;
}

// Appends in order, which is also the drawing order. AFrom loses its items but keeps its H, which
// the callers still read after the move.
void MoveItems(TBlock& AFrom, TBlock& ATo, double DX, double DY) {
  ATo.Items.reserve(ATo.Items.size() + AFrom.Items.size());
  for (TItem& it : AFrom.Items) {
    it.X += DX;
    it.Y += DY;
    ATo.Items.push_back(std::move(it));
  }
  AFrom.Items.clear();
}

// Collects the text in document order and turns paragraphs and breaks into line feeds. Two
// paragraphs "A" and "B" give "A\nB"; a break at the end of the first gives the same, since a
// paragraph adds no second line feed.
void AppendRich(const TpdfXmlNode* N, std::string& S, int32_t ADepth) {
  if (!N) return;
  if (N->IsText) {
    S += N->Text;
    return;
  }
  // The test follows the text branch, so text at the limit is still taken, while elements there
  // are left out with their content.
  if (ADepth >= kXfaMaxDepth) return;
  if (N->LocalName() == "p") {
    if (!S.empty() && S.back() != '\n') S += '\n';
  } else if (N->LocalName() == "br") {
    S += '\n';
  }
  for (size_t i = 0; i < N->ChildCount(); ++i) AppendRich(N->ChildAt(i), S, ADepth + 1);
}

// Leaves and containers the flow takes.
bool IsContainer(const TpdfXmlNode* N) {
  // The three kinds are laid out by the same subform code.
  return IsName(N, "subform") || IsName(N, "subformSet") || IsName(N, "area");
}

}  // namespace

// AFrom is the index of the first item to move; the items before it and the block's height stay as
// they are.
void TBlock::Shift(double DX, double DY, size_t AFrom) {
  for (size_t i = AFrom; i < Items.size(); ++i) {
    Items[i].X += DX;
    Items[i].Y += DY;
  }
}

// ---- shared routines ------------------------------------------------------------------

double XfaMeasure(const std::string& S, double ADefault) {
  // Blank text gives the default, whereas text without a readable number gives 0.
  const std::string t = Trim(S);
  if (t.empty()) return ADefault;
  // Splits the leading number characters from the unit: "25.4mm" becomes 25.4 and "mm", and 25.4
  // times 72 / 25.4 is 72 pt.
  size_t n = 0;
  while (n < t.size() && (t[n] == '+' || t[n] == '-' || t[n] == '.' || (t[n] >= '0' && t[n] <= '9'))) ++n;
  const std::string unit = LowerCase(Trim(std::string_view(t).substr(n)));
  std::string_view num = std::string_view(t).substr(0, n);
  // std::from_chars accepts a minus sign but no plus sign.
  if (!num.empty() && num[0] == '+') num.remove_prefix(1);
  double v = 0;
  const auto [end, ec] = std::from_chars(num.data(), num.data() + num.size(), v);
  // The end check refuses text such as "1-2", which passes the character scan but is read only up
  // to the "1".
  if (ec != std::errc() || end != num.data() + num.size() || !std::isfinite(v)) v = 0;
  // Inches are the fallback: they apply to "in", to a bare number and to a unit not tested below.
  // A px is 1/96 inch, hence 0.75 pt.
  double factor = 72;
  if (unit == "cm") factor = 72 / 2.54;
  else if (unit == "mm") factor = 72 / 25.4;
  else if (unit == "pt") factor = 1;
  else if (unit == "px") factor = 0.75;
  const double r = v * factor;
  // A huge but finite number can still overflow in the multiplication.
  return std::isfinite(r) ? r : 0;
}

// A null node behaves like one without the attribute, so callers can chain through optional
// children, as in XfaAttrOf(XfaChildOf(N, "para"), ...).
std::string XfaAttrOf(const TpdfXmlNode* Node, const std::string& AName, const std::string& ADefault) {
  return Node ? Node->Attr(AName, ADefault) : ADefault;
}

TpdfXmlNode* XfaChildOf(const TpdfXmlNode* Node, const std::string& ALocal) {
  return Node ? Node->Child(ALocal) : nullptr;
}

// An empty result means that no colour was given, and the callers put their own default in its
// place. "255,0,128" gives 1, 0 and about 0.502; a part that is no number counts as 0.
std::vector<double> XfaColor(const TpdfXmlNode* ColorNode) {
  const std::string v = XfaAttrOf(ColorNode, "value", "");
  // Starts with one empty part so that the loop has a string to append to. An empty value
  // therefore ends with one part and yields no colour.
  std::vector<std::string> parts{""};
  for (char c : v) {
    if (c == ',') parts.emplace_back();
    else parts.back() += c;
  }
  if (parts.size() != 3) return {};
  std::vector<double> r;
  for (const std::string& p : parts) r.push_back(StrToIntDef(Trim(p), 0) / 255.0);
  return r;
}

// The index counts only children of the wanted name: with children a, b, a, index 1 of "a" is the
// third child. A negative index names no node, which is how the -1 of XfaStepIndex ends a path.
TpdfXmlNode* XfaNthChild(const TpdfXmlNode* AParent, const std::string& ALocal, int64_t AIndex) {
  if (!AParent || AIndex < 0) return nullptr;
  for (size_t i = 0; i < AParent->ChildCount(); ++i) {
    TpdfXmlNode* c = AParent->ChildAt(i);
    // The decrement comes last in the condition, so it happens for matching names alone.
    if (!c->IsText && c->LocalName() == ALocal && AIndex-- == 0) return c;
  }
  return nullptr;
}

TpdfXmlNode* XfaFindElement(const TpdfXmlNode* ARoot, const std::string& ALocal) {
  return ARoot ? ARoot->Find(ALocal) : nullptr;
}

// Only the first element below the value counts. Rich text is flattened to lines, and an image
// yields no text because its content is encoded data.
std::string XfaValueText(const TpdfXmlNode* AValue) {
  if (!AValue) return "";
  const std::vector<TpdfXmlNode*> els = AValue->Elements();
  if (els.empty()) return "";
  const TpdfXmlNode* c = els[0];
  if (c->LocalName() == "exData") {
    std::string s;
    XfaAppendRichText(c, s);
    // Drops the line feeds at both ends and keeps those between: "\nA\nB\n" starts at 1, ends at 3
    // and gives the three characters "A\nB".
    const size_t b = s.find_first_not_of('\n');
    if (b == std::string::npos) return "";
    return s.substr(b, s.find_last_not_of('\n') - b + 1);
  }
  if (c->LocalName() == "image") return "";
  return c->InnerText();
}

void XfaAppendRichText(const TpdfXmlNode* ANode, std::string& S) { AppendRich(ANode, S, 0); }

// ---- layouter -------------------------------------------------------------------------

TXfaLayouter::TXfaLayouter(TpdfDocument* ADocument, const TpdfXmlNode* ATemplate, const TpdfXmlNode* AData)
    : FDoc(ADocument), FTemplate(ATemplate), FData(AData), FFonts(std::make_unique<TpdfWriterFonts>()) {}

TXfaLayouter::~TXfaLayouter() = default;

// Maps a typeface name from the template to a font that can be loaded. Measuring and drawing both
// go through here, so they work with the same font for the same request.
TpdfWriterFont* TXfaLayouter::FontFor(const std::string& AFamily, bool ABold, bool AItalic) {
  std::string family = AFamily;
  if (SameText(family, "Minion Pro")) family = "Times New Roman";
  else if (family.empty() || SameText(family, "Myriad Pro")) family = "Arial";
  // The style is part of the key: Arial in bold italic is "Arial|bi", the regular one "Arial|--".
  const std::string key = family + (ABold ? "|b" : "|-") + (AItalic ? "i" : "-");
  if (auto it = FFontCache.find(key); it != FFontCache.end()) return it->second;
  TpdfWriterFont* font;
  try {
    font = FFonts->System(family, ABold, AItalic);
  } catch (const EpdfError&) {
    // The substitute is stored under the family asked for, so the failing lookup is not repeated.
    // If the substitute fails too, the error passes on and nothing is cached.
    font = FFonts->System("Helvetica", ABold, AItalic);
  }
  FFontCache[key] = font;
  return font;
}

// Afterwards there is at least one page area, and each has at least one content area. NewPage,
// Paginate and Run rely on this when they call front() without a test.
void TXfaLayouter::ReadPageSet(const TpdfXmlNode* ARoot) {
  FPageAreas.clear();
  if (const TpdfXmlNode* set = XfaChildOf(ARoot, "pageSet")) {
    for (const TpdfXmlNode* pa : set->ChildrenOf("pageArea")) {
      TPageArea area;
      area.Node = pa;
      if (const TpdfXmlNode* medium = pa->Child("medium")) {
        // The two attributes name the sides of the sheet, not its width and height; landscape
        // swaps them, so 612 by 792 becomes 792 by 612.
        area.W = AttrMeasure(medium, "short", 612);
        area.H = AttrMeasure(medium, "long", 792);
        if (medium->Attr("orientation") == "landscape") std::swap(area.W, area.H);
      }
      for (const TpdfXmlNode* ca : pa->ChildrenOf("contentArea")) {
        TContentArea c;
        c.X = AttrMeasure(ca, "x", 0);
        c.Y = AttrMeasure(ca, "y", 0);
        // Without a size of its own the content area reaches from its corner to the right and
        // lower edge of the page.
        c.W = AttrMeasure(ca, "w", area.W - c.X);
        c.H = AttrMeasure(ca, "h", area.H - c.Y);
        area.Areas.push_back(c);
      }
      // Without a content area a margin of 36 pt is kept on all four sides, which takes 72 from
      // width and height.
      if (area.Areas.empty()) area.Areas.push_back({36, 36, area.W - 72, area.H - 72});
      FPageAreas.push_back(std::move(area));
    }
  }
  // Covers a missing page set as well as one without page areas. 540 by 720 is what a 612 by 792
  // page leaves inside 36 pt margins.
  if (FPageAreas.empty()) {
    TPageArea def;
    def.Areas.push_back({36, 36, 540, 720});
    FPageAreas.push_back(std::move(def));
  }
}

// ---- binding --------------------------------------------------------------------------

const TpdfXmlNode* TXfaLayouter::Bind(const TpdfXmlNode* ANode, const TpdfXmlNode* AData, int64_t AIndex) const {
  // Three results must be told apart: null when there is no data, AData itself when the node stays
  // in the surrounding context, and otherwise a node of its own. Callers compare with AData to
  // recognise the second case.
  const std::string name = XfaAttrOf(ANode, "name", "");
  const TpdfXmlNode* bind = XfaChildOf(ANode, "bind");
  const std::string match = XfaAttrOf(bind, "match", "once");
  const std::string ref = XfaAttrOf(bind, "ref", "");
  if (match == "none") return nullptr;
  // A dataRef without a path is handled like a plain binding by name.
  if (match != "dataRef" || ref.empty()) {
    if (name.empty()) return AData;
    // A global binding searches the whole record and ignores both context and index.
    if (match == "global") return XfaFindElement(FData, name);
    return XfaNthChild(AData, name, AIndex);
  }
  const TpdfXmlNode* cur;
  std::string path;
  // These paths start at the record, whatever the context is; what follows the first dot is the
  // path. Other paths start at the context after their two leading characters, so "$.item" leaves
  // "item".
  if (StartsStr("$record", ref) || StartsStr("$data", ref)) {
    cur = FData;
    const size_t dot = ref.find('.');
    if (dot != std::string::npos) path = ref.substr(dot + 1);
  } else {
    cur = AData;
    path = ref.size() > 2 ? ref.substr(2) : "";
  }
  std::vector<std::string> steps;
  size_t start = 0;
  // Empty steps are dropped. An empty path gives no steps, and the starting node itself is the
  // result, as for a bare "$record".
  while (start <= path.size()) {
    size_t dot = path.find('.', start);
    if (dot == std::string::npos) dot = path.size();
    if (dot > start) steps.push_back(path.substr(start, dot - start));
    start = dot + 1;
  }
  for (size_t i = 0; i < steps.size() && cur; ++i) {
    const std::string& step = steps[i];
    std::string stepName = step;
    // The instance index belongs to the last step; the steps before it take the first child. For
    // "$.order.item" and instance 2 this is order 0, then item 2.
    int64_t index = i + 1 == steps.size() ? AIndex : 0;
    if (const size_t open = step.find('['); open != std::string::npos) {
      stepName = step.substr(0, open);
      const size_t close = step.find(']');
      const std::string inner =
          close != std::string::npos && close > open ? step.substr(open + 1, close - open - 1) : step.substr(open + 1);
      // A star takes the instance index, while a fixed number replaces it. "item[2]" therefore
      // gives the same node for each instance, which Occurrences recognises as a repeat and stops
      // at.
      index = inner == "*" ? AIndex : XfaStepIndex(inner);
    }
    cur = XfaNthChild(cur, stepName, index);
  }
  return cur;
}

// Returns one entry per instance to lay out. A null entry is an instance without data: it is still
// laid out, with the values of the template.
std::vector<const TpdfXmlNode*> TXfaLayouter::Occurrences(const TpdfXmlNode* ANode, const TpdfXmlNode* AData) const {
  // Past the layout's budget a container gets no more instances: nested repeats would multiply.
  const int64_t cap = std::min<int64_t>(kXfaMaxInstances, kXfaMaxLayoutInstances - FInstances);
  if (cap <= 0) return {};
  const TpdfXmlNode* occur = XfaChildOf(ANode, "occur");
  const int64_t minV = StrToIntDef(XfaAttrOf(occur, "min", ""), 1);
  const int64_t maxV = StrToIntDef(XfaAttrOf(occur, "max", ""), 1);
  const int64_t initial = StrToIntDef(XfaAttrOf(occur, "initial", ""), static_cast<int32_t>(minV));
  // Without an occur element there is exactly one instance. If its name finds no data it keeps the
  // surrounding context, so that its children can still bind there; with match "none" it gets no
  // data.
  if (maxV == 1 && !occur) {
    const TpdfXmlNode* d = Bind(ANode, AData, 0);
    if (!d && XfaAttrOf(XfaChildOf(ANode, "bind"), "match", "") != "none") d = AData;
    ++FInstances;
    return {d};
  }
  std::vector<const TpdfXmlNode*> result;
  std::unordered_set<const TpdfXmlNode*> seen;
  // A plain named binding walks the context's children once instead of counting from the
  // first child for every instance.
  const TpdfXmlNode* bind = XfaChildOf(ANode, "bind");
  const std::string match = XfaAttrOf(bind, "match", "once");
  const std::string name = XfaAttrOf(ANode, "name", "");
  // Must stay in step with the conditions under which Bind looks up a child by the node's own
  // name. If the two differ, repeats would be taken from other nodes than Bind would give.
  const bool plain = match != "none" && match != "global" && (match != "dataRef" || XfaAttrOf(bind, "ref", "").empty()) &&
                     !name.empty();
  std::vector<TpdfXmlNode*> named;
  if (plain && AData) named = AData->ChildrenOf(name);
  for (int64_t i = 0; static_cast<int64_t>(result.size()) < cap; ++i) {
    const TpdfXmlNode* d = plain ? (i < static_cast<int64_t>(named.size()) ? named[size_t(i)] : nullptr)
                                 : Bind(ANode, AData, i);
    // A binding that yields the same node again (global, a fixed index) would never end.
    if (!d || d == AData || !seen.insert(d).second) break;
    result.push_back(d);
    // A negative maximum sets no limit of its own, so the loop ends with the data or at the cap.
    // With a maximum of 3 and five data nodes it stops at i = 2 with three instances.
    if (maxV >= 0 && i + 1 >= maxV) break;
  }
  // The target is asked again after every instance: initial counts only while there is none.
  const auto target = [&] {
    // With min 0, initial 3 and no data the first test asks for 3 and adds an empty instance; the
    // next asks for 0, so one remains. With min 2 and one data node a single empty instance is
    // added.
    return std::min<int64_t>(std::max<int64_t>(minV, result.empty() ? initial : 0), cap);
  };
  while (static_cast<int64_t>(result.size()) < target()) result.push_back(nullptr);
  // Feeds the budget that the cap is taken from, so siblings and nested containers draw on the
  // same sum.
  FInstances += static_cast<int64_t>(result.size());
  return result;
}

// A data node of its own wins over the template value even when its text is empty. If the binding
// gave back the context, its text would be that of the whole record, so the template value is
// used.
std::string TXfaLayouter::FieldValue(const TpdfXmlNode* ANode, const TpdfXmlNode* AData) const {
  const TpdfXmlNode* d = Bind(ANode, AData, 0);
  if (d && d != AData) return d->InnerText();
  return XfaValueText(XfaChildOf(ANode, "value"));
}

// ---- leaves ---------------------------------------------------------------------------

std::string TXfaLayouter::UniqueName(const std::string& AName) {
  std::string base = AName;
  // A dot separates the levels of a full AcroForm field name, so one inside a single name would
  // read as a hierarchy.
  std::replace(base.begin(), base.end(), '.', '_');
  if (Trim(base).empty()) base = "Feld";
  // A template may itself use a name the counter hands out later (Name, Name, Name_2).
  for (;;) {
    int32_t& n = FNames[base];
    // The counter starts with the bare name: three fields called Name become Name, Name_2 and
    // Name_3.
    const std::string result = n == 0 ? base : base + "_" + IntToStr(int64_t(n) + 1);
    ++n;
    // A name already taken makes the loop try the next number; the counter has risen by then, so
    // each pass tests a new name. If Name_2 was handed out before, a field really called Name_2
    // becomes Name_2_2.
    if (FGivenNames.insert(result).second) return result;
  }
}

// Estimates the height from the text width per paragraph, without breaking it into words. A
// paragraph 250 pt wide in a width of 100 counts as 3 lines, which at size 10 gives 3 * 10 * 1.2 =
// 36 pt.
double TXfaLayouter::TextHeight(const std::string& AText, const std::string& AFamily, bool ABold, bool AItalic,
                                double ASize, double AWidth) {
  TpdfWriterFont* font = FontFor(AFamily, ABold, AItalic);
  double lines = 0;
  size_t start = 0;
  for (;;) {
    const size_t lf = AText.find('\n', start);
    const std::string_view para = std::string_view(AText).substr(start, lf == std::string::npos ? lf : lf - start);
    // The floor of 1 pt keeps the division valid when insets use up the whole width.
    double n = std::ceil(font->TextWidth(para, ASize) / std::max(1.0, AWidth));
    if (!std::isfinite(n)) n = 1;
    // An empty paragraph measures 0 but still takes a line.
    lines += std::max(1.0, n);
    if (lf == std::string::npos) break;
    start = lf + 1;
  }
  return std::max(lines, 1.0) * ASize * 1.2;
}

// Appends at most one rectangle, for fill and edge together. Items are drawn in list order, so the
// moment of the call decides what lies beneath and what on top.
void TXfaLayouter::AddBorder(const TpdfXmlNode* ANode, TBlock& ABlock, double X, double Y, double W, double H) {
  const TpdfXmlNode* border = XfaChildOf(ANode, "border");
  if (!border || Presence(border) == "hidden") return;
  TItem it;
  it.Kind = ikRect;
  it.X = X;
  it.Y = Y;
  it.W = W;
  it.H = H;
  if (const TpdfXmlNode* fill = border->Child("fill"); fill && Presence(fill) != "hidden") {
    it.Fill = XfaColor(fill->Child("color"));
    // A visible fill without a readable colour is white, and an edge without one is black; an
    // empty list after this means that the part is not painted.
    if (it.Fill.empty()) it.Fill = {1, 1, 1};
  }
  if (const TpdfXmlNode* edge = border->Child("edge");
      edge && Presence(edge) != "hidden" && Presence(edge) != "invisible") {
    it.Stroke = XfaColor(edge->Child("color"));
    if (it.Stroke.empty()) it.Stroke = {0, 0, 0};
    it.LineW = AttrMeasure(edge, "thickness", 0.5);
  }
  if (!it.Fill.empty() || !it.Stroke.empty()) ABlock.Items.push_back(std::move(it));
}

// W and H return the size without the element's own x and y, which the caller adds when it needs
// the extent. OX and OY are the origin that x and y are counted from.
void TXfaLayouter::LayoutDraw(const TpdfXmlNode* ANode, TBlock& ABlock, double& W, double& H, double OX, double OY) {
  TItem it;
  it.X = OX + AttrMeasure(ANode, "x", 0);
  it.Y = OY + AttrMeasure(ANode, "y", 0);
  W = AttrMeasure(ANode, "w", AttrMeasure(ANode, "minW", 100));
  // 0 means that no height is given; for text it is measured further down.
  H = AttrMeasure(ANode, "h", AttrMeasure(ANode, "minH", 0));
  const TpdfXmlNode* value = XfaChildOf(ANode, "value");
  const std::vector<TpdfXmlNode*> els = value ? value->Elements() : std::vector<TpdfXmlNode*>{};
  const TpdfXmlNode* content = els.empty() ? nullptr : els[0];
  const std::string kind = content ? std::string(content->LocalName()) : "";
  if (kind == "rectangle" || kind == "line" || kind == "arc") {
    const TpdfXmlNode* edge = content->Child("edge");
    it.Stroke = XfaColor(XfaChildOf(edge, "color"));
    if (it.Stroke.empty()) it.Stroke = {0, 0, 0};
    it.LineW = AttrMeasure(edge, "thickness", 0.5);
    if (kind == "line") {
      it.Kind = ikLine;
      // A backslash runs from the upper left to the lower right, a slash from the lower left to
      // the upper right.
      it.Slope = FirstOf(content, "slope", '\\');
    } else {
      it.Kind = ikRect;
      if (const TpdfXmlNode* fill = content->Child("fill")) {
        it.Fill = XfaColor(fill->Child("color"));
        if (it.Fill.empty()) it.Fill = {1, 1, 1};
      }
    }
    it.W = W;
    it.H = H;
    ABlock.Items.push_back(std::move(it));
    return;
  }
  if (kind == "image") {
    it.Kind = ikImage;
    // Measured before the text is copied; the rare element inside counts through InnerText.
    size_t size = 0;
    for (size_t i = 0; i < content->ChildCount(); ++i) {
      const TpdfXmlNode* c = content->ChildAt(i);
      size += c->IsText ? c->Text.size() : c->InnerText().size();
    }
    // W and H are already set, so an image that is left out here or by the next test still keeps
    // its room in the layout.
    if (size > kXfaMaxImageText) return;
    if (!Base64TryDecodeLenient(Trim(content->InnerText()), it.Image) || it.Image.empty()) return;
    it.W = W;
    it.H = H;
    ABlock.Items.push_back(std::move(it));
    return;
  }
  const std::string text = XfaValueText(value);
  const TpdfXmlNode* font = XfaChildOf(ANode, "font");
  it.Kind = ikText;
  it.Text = text;
  it.Font = XfaAttrOf(font, "typeface", "Myriad Pro");
  it.Size = XfaMeasure(XfaAttrOf(font, "size", "10pt"), 10);
  it.Bold = XfaAttrOf(font, "weight", "") == "bold";
  it.Italic = XfaAttrOf(font, "posture", "") == "italic";
  it.Color = XfaColor(XfaChildOf(XfaChildOf(font, "fill"), "color"));
  const TpdfXmlNode* para = XfaChildOf(ANode, "para");
  it.HAlign = FirstOf(para, "hAlign", 'l');
  it.VAlign = FirstOf(para, "vAlign", 't');
  const TInsets m = MarginOf(ANode);
  // Without a given width the box grows to fit the text on one line, with 2 pt to spare.
  if (!ANode->HasAttr("w")) W = std::max(W, FontFor(it.Font, it.Bold, it.Italic)->TextWidth(text, it.Size) + m.L + m.R + 2);
  // Comes after the width is settled, because the number of lines depends on it.
  if (H <= 0) H = TextHeight(text, it.Font, it.Bold, it.Italic, it.Size, W - m.L - m.R) + m.T + m.B;
  // The border frames the outer box, so it is added before the insets move the text inwards.
  AddBorder(ANode, ABlock, it.X, it.Y, W, H);
  it.X += m.L;
  it.Y += m.T;
  it.W = W - m.L - m.R;
  it.H = H;
  // Empty text leaves no item, but the border and the size reported to the caller remain.
  if (!text.empty()) ABlock.Items.push_back(std::move(it));
}

void TXfaLayouter::LayoutField(const TpdfXmlNode* ANode, const TpdfXmlNode* AData, TBlock& ABlock, double& W,
                               double& H, double OX, double OY, double ADefaultW) {
  // Reports no size, so that the surrounding layout closes the gap.
  if (Presence(ANode) == "hidden") {
    W = 0;
    H = 0;
    return;
  }
  const double X = OX + AttrMeasure(ANode, "x", 0);
  const double Y = OY + AttrMeasure(ANode, "y", 0);
  // The width is taken from w, then minW, then the room the caller offers, such as a table column,
  // and last 150.
  W = AttrMeasure(ANode, "w", AttrMeasure(ANode, "minW", ADefaultW > 0 ? ADefaultW : 150));
  H = AttrMeasure(ANode, "h", AttrMeasure(ANode, "minH", 20));
  // The first element below ui that is neither picture nor extras decides the kind of field;
  // without one it is a text field.
  const TpdfXmlNode* widget = nullptr;
  if (const TpdfXmlNode* ui = XfaChildOf(ANode, "ui"))
    for (const TpdfXmlNode* c : ui->Elements())
      if (c->LocalName() != "picture" && c->LocalName() != "extras") {
        widget = c;
        break;
      }
  const std::string kind = widget ? std::string(widget->LocalName()) : "textEdit";
  std::string value = FieldValue(ANode, AData);
  const TpdfXmlNode* font = XfaChildOf(ANode, "font");
  const TpdfXmlNode* caption = XfaChildOf(ANode, "caption");
  const std::string capText = XfaValueText(XfaChildOf(caption, "value"));
  std::string placement = XfaAttrOf(caption, "placement", "");
  const bool placementGiven = !placement.empty();
  if (!placementGiven) placement = "left";
  // -1 marks a reserve that was not given; it is measured once the caption's font is known.
  double reserve = AttrMeasure(caption, "reserve", -1);

  TItem fi;
  fi.Kind = ikField;
  fi.Font = XfaAttrOf(font, "typeface", "Myriad Pro");
  fi.Size = XfaMeasure(XfaAttrOf(font, "size", "10pt"), 10);
  fi.X = X;
  fi.Y = Y;
  fi.W = W;
  fi.H = H;

  // A hidden or empty caption takes no room, even with a reserve given.
  if (caption && !capText.empty() && Presence(caption) != "hidden") {
    const TpdfXmlNode* cf = caption->Child("font") ? caption->Child("font") : font;
    TItem cap;
    cap.Kind = ikText;
    cap.Text = capText;
    cap.Font = XfaAttrOf(cf, "typeface", "Myriad Pro");
    cap.Size = XfaMeasure(XfaAttrOf(cf, "size", "10pt"), 10);
    cap.Bold = XfaAttrOf(cf, "weight", "") == "bold";
    cap.Italic = XfaAttrOf(cf, "posture", "") == "italic";
    cap.HAlign = 'l';
    cap.VAlign = 'm';
    // Above or below the field the caption needs one line, 14 pt at size 10; beside it, the width
    // of its text plus 6 pt.
    if (reserve < 0) {
      if (placement == "top" || placement == "bottom") reserve = cap.Size * 1.4;
      else reserve = FontFor(cap.Font, cap.Bold, cap.Italic)->TextWidth(capText, cap.Size) + 6;
    }
    // A check box has its caption on the right unless the template says otherwise. The reserve
    // measured above for "left" holds for "right" too.
    if (kind == "checkButton" && !placementGiven) placement = "right";
    cap.X = X;
    cap.Y = Y;
    cap.W = W;
    cap.H = H;
    // Each branch gives the caption a strip of the reserved size and the field the rest. With a
    // width of 150 and a reserve of 50 on the left, the caption covers 0 to 50 and the field 50 to
    // 150.
    if (placement == "top") {
      cap.H = reserve;
      cap.VAlign = 'b';
      fi.Y = Y + reserve;
      fi.H = H - reserve;
    } else if (placement == "bottom") {
      cap.Y = Y + H - reserve;
      cap.H = reserve;
      fi.H = H - reserve;
    } else if (placement == "right") {
      cap.X = X + W - reserve;
      cap.W = reserve;
      fi.W = W - reserve;
    } else {
      cap.W = reserve;
      fi.X = X + reserve;
      fi.W = W - reserve;
    }
    ABlock.Items.push_back(std::move(cap));
  }

  if (kind == "checkButton") {
    // The size is limited by the width, raised to at least 8 and last limited by the height. In a
    // box of 150 by 20 with size 10 the side is 10, and the next line moves it down by 5 to the
    // middle.
    const double side = std::min(fi.H, std::max(8.0, std::min(fi.W, AttrMeasure(widget, "size", 10))));
    fi.Y += (fi.H - side) / 2;
    fi.W = side;
    fi.H = side;
    // The first entry of the items is the value that means checked; "1" stands in when there is
    // none.
    std::string on = "1";
    if (const TpdfXmlNode* items = XfaChildOf(ANode, "items")) {
      const std::vector<TpdfXmlNode*> els = items->Elements();
      if (!els.empty()) on = els[0]->InnerText();
    }
    fi.FieldType = ftCheckBox;
    // Plain text comparison; an empty value leaves the box unchecked even if the first entry is
    // empty too.
    fi.Checked = !value.empty() && value == on;
    fi.ExportValue = "Ja";
    // RenderPage creates fields without a border, so the visible square is a drawn item of its
    // own, placed before the field.
    TItem box;
    box.Kind = ikRect;
    box.X = fi.X;
    box.Y = fi.Y;
    box.W = fi.W;
    box.H = fi.H;
    box.Stroke = {0, 0, 0};
    box.LineW = 0.5;
    ABlock.Items.push_back(std::move(box));
  } else if (kind == "choiceList") {
    std::vector<std::string> display, save;
    for (const TpdfXmlNode* items : ANode->ChildrenOf("items")) {
      std::vector<std::string> list;
      for (const TpdfXmlNode* e : items->Elements()) list.push_back(e->InnerText());
      (items->Attr("save") == "1" ? save : display) = std::move(list);
    }
    // The data holds the save value, while the field shows the display text at the same position.
    // If the lists differ in length the positions say nothing, and the value stays as read.
    if (!save.empty() && save.size() == display.size())
      for (size_t i = 0; i < save.size(); ++i)
        if (save[i] == value) value = display[i];
    fi.Options = display;
    fi.FieldType = XfaAttrOf(widget, "open", "") == "always" ? ftList : ftCombo;
  } else if (kind == "signature") {
    fi.FieldType = ftSignature;
  } else if (kind == "button") {
    // A button ends as a grey rectangle on the page. The return comes before UniqueName, so it
    // takes up no field name.
    fi.Kind = ikRect;
    fi.Stroke = {0.5, 0.5, 0.5};
    fi.Fill = {0.92, 0.92, 0.92};
    fi.LineW = 0.5;
    ABlock.Items.push_back(std::move(fi));
    return;
  } else {
    fi.FieldType = ftText;
    fi.Multiline = XfaAttrOf(widget, "multiLine", "") == "1";
    if (!ANode->HasAttr("h") && fi.Multiline && !value.empty()) {
      // 4 pt are taken from the width and 6 added to the height as inner distance. Three lines at
      // size 10 need 36 + 6 = 42, so a field of 20 grows by 22.
      const double need = TextHeight(value, fi.Font, false, false, fi.Size, fi.W - 4) + 6;
      if (need > fi.H) {
        // The outer height grows by the same amount, so that what follows moves down as well.
        H += need - fi.H;
        fi.H = need;
      }
    }
  }
  fi.Text = value;
  fi.ReadOnly = XfaAttrOf(ANode, "access", "") == "readOnly";
  fi.FieldName = UniqueName(XfaAttrOf(ANode, "name", ""));
  // A border on the input element frames the input part alone; otherwise the field's border frames
  // the whole box, caption included.
  if (widget && widget->Child("border")) AddBorder(widget, ABlock, fi.X, fi.Y, fi.W, fi.H);
  else AddBorder(ANode, ABlock, X, Y, W, H);
  fi.HAlign = FirstOf(XfaChildOf(ANode, "para"), "hAlign", 'l');
  ABlock.Items.push_back(std::move(fi));
}

// Lays out the fields of the group like single ones and then turns them into radio buttons under
// one shared name, which makes them exclusive.
void TXfaLayouter::LayoutExclGroup(const TpdfXmlNode* ANode, const TpdfXmlNode* AData, TBlock& ABlock, double& W,
                                   double& H, double OX, double OY) {
  const double GX = OX + AttrMeasure(ANode, "x", 0);
  const double GY = OY + AttrMeasure(ANode, "y", 0);
  const TpdfXmlNode* gd = Bind(ANode, AData, 0);
  // The data node of the group holds the value of the chosen button. If the binding gave back the
  // context there is no choice.
  const std::string groupValue = gd && gd != AData ? gd->InnerText() : "";
  std::string given = XfaAttrOf(ANode, "name", "");
  const std::string name = UniqueName(given.empty() ? "Auswahl" : given);
  W = AttrMeasure(ANode, "w", 0);
  H = AttrMeasure(ANode, "h", 0);
  for (const TpdfXmlNode* f : ANode->ChildrenOf("field")) {
    const size_t n = ABlock.Items.size();
    double fw = 0, fh = 0;
    // The buttons get no data of their own; the selection is set from the group's value below.
    LayoutField(f, nullptr, ABlock, fw, fh, GX, GY, 0);
    std::string on;
    if (const TpdfXmlNode* items = f->Child("items")) {
      const std::vector<TpdfXmlNode*> els = items->Elements();
      if (!els.empty()) on = els[0]->InnerText();
    }
    // From n on the items belong to this field. Its caption and square are passed over, since they
    // are no field items.
    for (size_t i = n; i < ABlock.Items.size(); ++i) {
      TItem& it = ABlock.Items[i];
      if (it.Kind != ikField) continue;
      it.FieldType = ftRadio;
      it.FieldName = name;
      // Without a value of its own the button takes its position in the block, which differs from
      // button to button there. It stays unselected, because a group value that is not empty
      // cannot equal the empty one.
      it.ExportValue = on.empty() ? IntToStr(int64_t(i)) : on;
      it.Checked = !groupValue.empty() && groupValue == on;
    }
    // The group grows beyond its declared size when a button reaches further.
    W = std::max(W, Fx(AttrMeasure(f, "x", 0) + fw));
    H = std::max(H, AttrMeasure(f, "y", 0) + fh);
  }
}

// ---- flow -----------------------------------------------------------------------------

std::unique_ptr<TBlock> TXfaLayouter::ChildBlock(const TpdfXmlNode* ANode, const TpdfXmlNode* AData,
                                                 double ADefaultW) {
  // In a flow the x and y of an element do not count. Passing them negated as the origin cancels
  // them: with x = 50 the item lands at -50 + 50 = 0.
  auto block = std::make_unique<TBlock>();
  double cw = 0, ch = 0;
  const double x = AttrMeasure(ANode, "x", 0), y = AttrMeasure(ANode, "y", 0);
  if (IsName(ANode, "field")) LayoutField(ANode, AData, *block, cw, ch, -x, -y, ADefaultW);
  else if (IsName(ANode, "draw")) LayoutDraw(ANode, *block, cw, ch, -x, -y);
  else if (IsName(ANode, "exclGroup")) LayoutExclGroup(ANode, AData, *block, cw, ch, -x, -y);
  else LayoutSubform(ANode, AData, *block, cw, ch, -x, -y, ADefaultW);
  // The block records just the height; a row derives the width from the items.
  block->H = ch;
  return block;
}

void TXfaLayouter::LayoutTableRow(const TpdfXmlNode* ARow, const TpdfXmlNode* AData,
                                  const std::vector<double>& AColumns, TBlockList& ABlocks) {
  auto row = std::make_unique<TBlock>();
  double x = 0;
  int64_t k = 0;
  double rowH = AttrMeasure(ARow, "h", 0);
  const int64_t cols = static_cast<int64_t>(AColumns.size());
  for (const TpdfXmlNode* e : ARow->Elements()) {
    if (!IsName(e, "field") && !IsName(e, "draw") && !IsName(e, "subform") && !IsName(e, "exclGroup")) continue;
    // A cell past the listed columns gets 100 pt.
    double width = k < cols ? AColumns[size_t(k)] : 100;
    // Columns of 50, 60 and 70 with a first cell spanning 2 give it 110 pt; the next cell then
    // starts at 110 and takes the third column.
    const int64_t span = StrToIntDef(e->Attr("colSpan"), 1);
    // Spans past the last defined column add nothing, so a huge colSpan stops there.
    for (int64_t j = 1; j < span && k + j < cols; ++j) width = Fx(width + AColumns[size_t(k + j)]);
    std::unique_ptr<TBlock> cell = ChildBlock(e, AData, width);
    MoveItems(*cell, *row, x, 0);
    rowH = std::max(rowH, cell->H);
    // The next cell starts at the column edge, even if this one came out narrower or wider.
    x = Fx(x + width);
    // A span of 0 or less still moves on by one column.
    k += std::max<int64_t>(span, 1);
  }
  row->H = rowH;
  // The row's size is known only after the last cell. The border is therefore made last but
  // inserted in front, so that it is drawn beneath the cells.
  TBlock border;
  AddBorder(ARow, border, 0, 0, x, rowH);
  row->Items.insert(row->Items.begin(), std::make_move_iterator(border.Items.begin()),
                    std::make_move_iterator(border.Items.end()));
  ABlocks.push_back(std::move(row));
}

void TXfaLayouter::FlowChildren(const TpdfXmlNode* ANode, const TpdfXmlNode* AData, TBlockList& ABlocks,
                                double AAvailW) {
  // Cuts off deep nesting before the stack does; the blocks gathered so far stay.
  if (FDepth >= kXfaMaxDepth) return;
  const TDepthGuard depth(FDepth);

  const std::string layout = XfaAttrOf(ANode, "layout", "tb");
  const bool rows = layout == "lr-tb" || layout == "rl-tb";
  std::vector<double> columns;
  if (layout == "table") {
    // Widths are separated by blanks, and repeated blanks produce no empty column.
    const std::string widths = XfaAttrOf(ANode, "columnWidths", "");
    size_t start = 0;
    while (start < widths.size()) {
      size_t sp = widths.find(' ', start);
      if (sp == std::string::npos) sp = widths.size();
      if (sp > start) columns.push_back(XfaMeasure(widths.substr(start, sp - start), 0));
      start = sp + 1;
    }
  }
  // The row under construction. It stays out of ABlocks until flushRow closes it, because its
  // height depends on the tallest child.
  std::unique_ptr<TBlock> row;
  double rowH = 0, cursor = 0;
  // May be called without an open row and then adds nothing, so callers need no test.
  auto flushRow = [&] {
    if (row) {
      row->H = rowH;
      ABlocks.push_back(std::move(row));
    }
    row.reset();
    rowH = 0;
    cursor = 0;
  };
  auto place = [&](std::unique_ptr<TBlock> B, double BW) {
    // Half a point of tolerance absorbs rounding: with 540 available, a child of 141 at 400 wraps,
    // one of 140.4 does not. A child too wide for any row gets one to itself, since the test needs
    // an open row.
    if (row && cursor + BW > AAvailW + 0.5) flushRow();
    if (!row) row = std::make_unique<TBlock>();
    MoveItems(*B, *row, cursor, 0);
    cursor = Fx(cursor + BW);
    rowH = std::max(rowH, B->H);
  };
  auto hasBreakBefore = [](const TpdfXmlNode* C) {
    // Both targets count as a new page, because the flow fills a single content area per page.
    const auto isPage = [](const std::string& t) { return t == "pageArea" || t == "contentArea"; };
    if (const TpdfXmlNode* bb = C->Child("breakBefore"); bb && isPage(bb->Attr("targetType"))) return true;
    return isPage(XfaAttrOf(C->Child("break"), "before", ""));
  };

  for (const TpdfXmlNode* c : ANode->Elements()) {
    if (!IsName(c, "field") && !IsName(c, "draw") && !IsName(c, "exclGroup") && !IsContainer(c)) continue;
    const std::string presence = Presence(c);
    // Neither takes any room in the flow.
    if (presence == "hidden" || presence == "inactive") continue;
    if (IsContainer(c)) {
      for (const TpdfXmlNode* d : Occurrences(c, AData)) {
        if (hasBreakBefore(c)) {
          // The open row has to be closed first, or its content would land behind the break. The
          // break is repeated for each instance, so each starts on a new page.
          flushRow();
          auto br = std::make_unique<TBlock>();
          br->PageBreak = true;
          ABlocks.push_back(std::move(br));
        }
        const std::string childLayout = XfaAttrOf(c, "layout", "position");
        if (layout == "table" && childLayout == "row") {
          LayoutTableRow(c, d, columns, ABlocks);
        } else if (!rows && (childLayout == "tb" || childLayout == "table") && !c->HasAttr("h") &&
                   !c->Child("border")) {
          // Flowed inline so that its children paginate one by one.
          const TInsets m = MarginOf(c);
          // The insets become blocks with a height and no items, as there is no enclosing box to
          // hold them.
          if (m.T > 0) {
            ABlocks.push_back(std::make_unique<TBlock>());
            ABlocks.back()->H = m.T;
          }
          const size_t n = ABlocks.size();
          FlowChildren(c, d, ABlocks, AAvailW - m.L - m.R);
          // From n on are the blocks this child added; those of earlier siblings must not be
          // indented.
          for (size_t i = n; i < ABlocks.size(); ++i) ABlocks[i]->Shift(m.L, 0, 0);
          if (m.B > 0) {
            ABlocks.push_back(std::make_unique<TBlock>());
            ABlocks.back()->H = m.B;
          }
        } else if (!rows) {
          ABlocks.push_back(ChildBlock(c, d, AAvailW));
        } else {
          // The width 0 offers no room to fill, so the child settles on its own size and the row
          // can put others beside it.
          std::unique_ptr<TBlock> b = ChildBlock(c, d, 0);
          const double bw = ItemExtent(*b);
          place(std::move(b), bw);
        }
      }
    } else if (!rows) {
      ABlocks.push_back(ChildBlock(c, AData, AAvailW));
    } else {
      std::unique_ptr<TBlock> b = ChildBlock(c, AData, 0);
      // The declared width counts too, because an element without visible content has no items to
      // measure.
      const double bw = std::max(ItemExtent(*b), AttrMeasure(c, "w", 0));
      place(std::move(b), bw);
    }
  }
  // No further child follows to push the last row out.
  flushRow();
}

void TXfaLayouter::LayoutSubform(const TpdfXmlNode* ANode, const TpdfXmlNode* AData, TBlock& ABlock, double& W,
                                 double& H, double OX, double OY, double ADefaultW) {
  // Set before the depth test, so that the caller also gets a defined size for a subform that is
  // skipped.
  W = 0;
  H = 0;
  // Deeper nesting is skipped so that a deep template cannot overflow the stack.
  if (FDepth >= kXfaMaxDepth) return;
  const TDepthGuard depth(FDepth);

  const std::string layout = XfaAttrOf(ANode, "layout", "position");
  const double SX = OX + AttrMeasure(ANode, "x", 0);
  const double SY = OY + AttrMeasure(ANode, "y", 0);
  W = AttrMeasure(ANode, "w", ADefaultW > 0 ? ADefaultW : 0);
  H = AttrMeasure(ANode, "h", 0);
  const TInsets m = MarginOf(ANode);
  const size_t first = ABlock.Items.size();
  if (layout != "position") {
    // The flow needs a width to wrap at when neither the template nor the caller gives one.
    if (W <= 0) W = 400;
    TBlockList list;
    FlowChildren(ANode, AData, list, W - m.L - m.R);
    double y = SY + m.T;
    // The blocks are stacked into one, so a page break mark among them has no effect inside this
    // box.
    for (auto& b : list) {
      MoveItems(*b, ABlock, SX + m.L, y);
      y += b->H;
    }
    // y has passed the last block, so the height is the top inset, the blocks and the bottom
    // inset.
    if (H <= 0) H = y - SY + m.B;
  } else {
    // Children in a positioned layout share this origin and add their own x and y to it.
    const double ox = SX + m.L, oy = SY + m.T;
    double maxX = 0, maxY = 0;
    for (const TpdfXmlNode* e : ANode->Elements()) {
      double cw = 0, ch = 0;
      if (IsName(e, "field")) {
        LayoutField(e, AData, ABlock, cw, ch, ox, oy, 0);
      } else if (IsName(e, "draw")) {
        LayoutDraw(e, ABlock, cw, ch, ox, oy);
      } else if (IsName(e, "exclGroup")) {
        LayoutExclGroup(e, AData, ABlock, cw, ch, ox, oy);
      } else if (IsContainer(e)) {
        for (const TpdfXmlNode* d : Occurrences(e, AData)) {
          double w2 = 0, h2 = 0;
          LayoutSubform(e, d, ABlock, w2, h2, ox, oy, 0);
          // The instances start from the same origin, so the largest one gives the size.
          cw = std::max(cw, w2);
          ch = std::max(ch, h2);
        }
      } else {
        continue;
      }
      maxX = std::max(maxX, Fx(AttrMeasure(e, "x", 0) + cw));
      maxY = std::max(maxY, AttrMeasure(e, "y", 0) + ch);
    }
    // A size given in the template is kept even if the content reaches further.
    if (W <= 0) W = maxX + m.L + m.R;
    if (H <= 0) H = maxY + m.T + m.B;
  }
  // Goes in at the position where this subform's items begin: above what was laid out before it
  // and beneath its own content. It can be made only now that W and H are final.
  TBlock border;
  AddBorder(ANode, border, SX, SY, W, H);
  ABlock.Items.insert(ABlock.Items.begin() + static_cast<std::ptrdiff_t>(first),
                      std::make_move_iterator(border.Items.begin()), std::make_move_iterator(border.Items.end()));
}

// ---- pagination and pages -------------------------------------------------------------

void TXfaLayouter::NewPage(std::vector<std::vector<TItem>>& APages, double& ACursor) {
  // Tested before the page is added. Paginate runs ahead of any change to the document, so this
  // error leaves it as it was.
  if (static_cast<int64_t>(APages.size()) >= kXfaMaxPages)
    throw EpdfError(Format("Das XFA-Formular ergibt mehr als %d Seiten.", {kXfaMaxPages}));
  APages.emplace_back();
  // The fixed content of the page area is laid out anew for each page and comes first, so the
  // flowed content is drawn over it. Fields in it get a fresh unique name on each page.
  TBlock scratch;
  if (const TpdfXmlNode* node = FPageAreas.front().Node)
    for (const TpdfXmlNode* c : node->Elements()) {
      double w = 0, h = 0;
      if (c->LocalName() == "draw") LayoutDraw(c, scratch, w, h, 0, 0);
      else if (c->LocalName() == "subform") LayoutSubform(c, FData, scratch, w, h, 0, 0, 0);
    }
  APages.back() = std::move(scratch.Items);
  ACursor = 0;
}

std::vector<std::vector<TItem>> TXfaLayouter::Paginate(const TBlockList& ABlocks) {
  // All pages use the first page area and its first content area.
  const TContentArea area = FPageAreas.front().Areas.front();
  std::vector<std::vector<TItem>> pages;
  double cursor = 0;
  NewPage(pages, cursor);
  for (const auto& b : ABlocks) {
    if (b->PageBreak) {
      // A break at the top of a page is dropped; it would leave an empty page, for instance when
      // the form begins with one.
      if (cursor > 0) NewPage(pages, cursor);
      continue;
    }
    // Blocks are not split. One taller than the area starts on a fresh page and runs past its end;
    // without the cursor test it would first leave an empty page behind.
    if (cursor + b->H > area.H + 0.5 && cursor > 0) NewPage(pages, cursor);
    for (const TItem& it : b->Items) {
      // Block coordinates become page coordinates: with the area at 36 and the cursor at 100, an
      // item at 5 lands at 141.
      pages.back().push_back(it);
      pages.back().back().X += area.X;
      pages.back().back().Y += area.Y + cursor;
    }
    cursor += b->H;
  }
  return pages;
}

int32_t TXfaLayouter::Run() {
  // The first subform of the template is the form itself. Without one the result is 0 and the
  // document stays as it is.
  const TpdfXmlNode* root = nullptr;
  if (FTemplate)
    for (const TpdfXmlNode* c : FTemplate->Elements())
      if (c->LocalName() == "subform") {
        root = c;
        break;
      }
  if (!root) return 0;
  ReadPageSet(root);
  const TPageArea pageArea = FPageAreas.front();
  const TContentArea area = pageArea.Areas.front();

  // The record may be the root's own data node or its parent. If the names differ, a child with
  // the root's name becomes the context; without such a child the record remains.
  const TpdfXmlNode* context = FData;
  const std::string rootName = root->Attr("name");
  if (FData && FData->LocalName() != rootName)
    for (const TpdfXmlNode* c : FData->Elements())
      if (c->LocalName() == rootName) context = c;

  // A flowing root yields many blocks that can spread over pages, a positioned one a single block
  // on one page.
  TBlockList blocks;
  if (XfaAttrOf(root, "layout", "position") != "position") FlowChildren(root, context, blocks, area.W);
  else blocks.push_back(ChildBlock(root, context, area.W));
  const std::vector<std::vector<TItem>> pages = Paginate(blocks);
  blocks.clear();

  // Only from here on does the document change.
  const int32_t oldCount = FDoc->PageCount();
  for (size_t i = 0; i < pages.size(); ++i)
    FDoc->InsertPage(FDoc->PageCount(), TpdfRect::Create(0, 0, pageArea.W, pageArea.H));
  // Counts down because a deletion moves the later pages up. Afterwards the new pages start at
  // index 0, which RenderPage relies on.
  for (int32_t i = oldCount - 1; i >= 0; --i) FDoc->DeletePage(i);
  // The old fields belong to deleted pages. The list has to be emptied before RenderPage adds the
  // new fields.
  if (TpdfDict* acro = FDoc->DictDict(FDoc->Catalog(), "AcroForm")) acro->Put("Fields", std::make_unique<TpdfArray>());
  for (size_t i = 0; i < pages.size(); ++i) RenderPage(static_cast<int32_t>(i), pages[i]);
  // The canvases of the pages share these fonts, so they are finished once, after the last page is
  // drawn.
  FFonts->Finish();
  return static_cast<int32_t>(pages.size());
}

void TXfaLayouter::RenderPage(int32_t APageIndex, const std::vector<TItem>& AItems) {
  TpdfPage* page = FDoc->GetPage(APageIndex);
  // PDF counts y upwards from the lower edge, so y values are subtracted from the page height.
  const double PH = page->MediaBox().Height();
  // Collected during drawing and created after the canvas is finished, when the page content is
  // complete.
  std::vector<TpdfNewField> fields;
  {
    TpdfCanvas canvas(FFonts.get(), page);
    // On a page 792 high, an item at y = 100 with height 20 covers 672 to 692.
    const auto box = [PH](const TItem& it) { return TpdfRect::Create(it.X, PH - it.Y - it.H, it.X + it.W, PH - it.Y); };
    for (const TItem& it : AItems) {
      switch (it.Kind) {
        case ikText: {
          canvas.SetFont(FontFor(it.Font, it.Bold, it.Italic), it.Size);
          if (it.Color.size() == 3) canvas.SetFillColor(it.Color[0], it.Color[1], it.Color[2]);
          else canvas.SetFillColor(0, 0, 0);
          // The width has the same floor of 1 pt as in TextHeight.
          const std::vector<std::string> lines = canvas.WrapText(it.Text, std::max(1.0, it.W));
          const double th = double(lines.size()) * it.Size * 1.2;
          double top = it.Y;
          // The block of lines is aligned as a whole; text higher than its box sticks out on both
          // sides when centred.
          if (it.VAlign == 'm') top = it.Y + (it.H - th) / 2;
          else if (it.VAlign == 'b') top = it.Y + it.H - th;
          for (const std::string& line : lines) {
            double lx = it.X;
            if (it.HAlign == 'c') lx = it.X + (it.W - canvas.TextWidth(line)) / 2;
            else if (it.HAlign == 'r') lx = it.X + it.W - canvas.TextWidth(line);
            // The baseline is put one font size below the top of the line. The step of 1.2 sizes
            // per line equals the one TextHeight reckons with.
            canvas.Text(lx, PH - top - it.Size, line);
            top += it.Size * 1.2;
          }
          break;
        }
        case ikRect:
          if (it.Fill.size() == 3) canvas.SetFillColor(it.Fill[0], it.Fill[1], it.Fill[2]);
          if (it.Stroke.size() == 3) {
            canvas.SetStrokeColor(it.Stroke[0], it.Stroke[1], it.Stroke[2]);
            // Keeps very thin or zero-width edges visible.
            canvas.SetLineWidth(std::max(0.25, it.LineW));
          }
          if (it.Fill.size() == 3 || it.Stroke.size() == 3) canvas.Rectangle(box(it), it.Fill.size() == 3, it.Stroke.size() == 3);
          break;
        case ikLine:
          if (it.Stroke.size() == 3) canvas.SetStrokeColor(it.Stroke[0], it.Stroke[1], it.Stroke[2]);
          canvas.SetLineWidth(std::max(0.25, it.LineW));
          if (it.Slope == '/') canvas.Line(it.X, PH - it.Y - it.H, it.X + it.W, PH - it.Y);
          else canvas.Line(it.X, PH - it.Y, it.X + it.W, PH - it.Y - it.H);
          break;
        case ikImage:
          try {
            canvas.Image(PdfLoadImage(it.Image), box(it));
          } catch (const std::exception&) {
            // An image that cannot be read leaves a gap.
          }
          break;
        case ikField: {
          TpdfNewField nf = TpdfNewField::Create(it.FieldType, it.FieldName, APageIndex, box(it));
          // Visible frames were laid out as rectangles of their own; a border on the field would
          // double them.
          nf.Borderless = true;
          nf.Multiline = it.Multiline;
          nf.ReadOnly = it.ReadOnly;
          // The template's size is passed on for text fields; the other kinds get 0.
          nf.FontSize = it.FieldType == ftText ? it.Size : 0;
          if (it.HAlign == 'c') nf.Alignment = 1;
          else if (it.HAlign == 'r') nf.Alignment = 2;
          nf.Options = it.Options;
          if (it.FieldType == ftCheckBox || it.FieldType == ftRadio) {
            nf.ExportValue = it.ExportValue;
            // The buttons of a group share one field, so its value has to say which one is chosen;
            // a check box needs just its state.
            if (it.Checked) nf.Value = it.FieldType == ftRadio ? it.ExportValue : "On";
          } else {
            nf.Value = it.Text;
          }
          fields.push_back(std::move(nf));
          break;
        }
      }
    }
    canvas.Finish();
  }
  for (const TpdfNewField& nf : fields) PdfAddField(FDoc, nf);
}

}  // namespace zef::pdf::xfa

// Returns the number of pages made. With 0 the document is unchanged and still holds its XFA
// entry.
int32_t PdfRenderDynamicXfa(TpdfDocument* ADocument) {
  using namespace zef::pdf::xfa;
  const std::string templateText = PdfXfaPacket(ADocument, "template");
  if (templateText.empty()) return 0;
  const std::string datasetsText = PdfXfaPacket(ADocument, "datasets");
  const std::unique_ptr<TpdfXmlNode> tmpl = PdfParseXml(templateText, false);
  // Declared outside the block because the layouter keeps plain pointers into this tree; it has to
  // live until Run is done, as does the template tree.
  std::unique_ptr<TpdfXmlNode> datasets;
  const TpdfXmlNode* record = nullptr;
  if (!datasetsText.empty()) {
    datasets = PdfParseXml(datasetsText, false);
    // The first element below data is the record. Without one the form is laid out with the values
    // of the template.
    if (const TpdfXmlNode* data = datasets->Child("data")) {
      const std::vector<TpdfXmlNode*> els = data->Elements();
      if (!els.empty()) record = els[0];
    }
  }
  TXfaLayouter layouter(ADocument, tmpl.get(), record);
  const int32_t result = layouter.Run();
  // Comes last, so that the packets survive an error or an empty result. Once the pages exist the
  // fields replace them.
  if (result > 0) PdfRemoveXfa(ADocument);
  return result;
}
