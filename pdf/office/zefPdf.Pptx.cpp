/*
 * Converts the slides of a presentation package into pages appended to a PDF document. Run walks
 * the slide list and, for each shown slide, loads slide, layout and master, refreshes the theme
 * colours and paints background, master shapes, layout shapes and slide shapes in that order, so
 * later ones lie on top. Frames are kept in points from the slide's top left corner and are turned
 * to PDF's bottom-up axis when drawn. Text properties are looked up from the nearest source
 * outwards: run, paragraph, shape, layout, master. The current slide, theme, canvas and table cell
 * text style are members shared by the drawing methods, so they must be set before these run.
 */
#include "pdf/office/zefPdf.Pptx.h"

#include <algorithm>
#include <cmath>

#include "pdf/core/zefPdf.Document.h"
#include "pdf/core/zefPdf.Errors.h"
#include "pdf/core/zefPdf.MiniXml.h"
#include "pdf/image/zefPdf.Images.h"
#include "pdf/office/zefPdf.Flow.h"
#include "pdf/text/zefPdf.Content.h"
#include "pdf/write/zefPdf.Writer.h"
#include "platform/rtl/zefRtl.Hsl.h"
#include "platform/rtl/zefRtl.Unicode.h"
#include "platform/rtl/zefRtl.Zip.h"

namespace {

// Slide sizes a PDF page can have.
constexpr double kMinSlideSize = 3;
// Also the upper limit of an outline's width in ResolveLine.
constexpr double kMaxSlideSize = 14400;
// Coordinates and group scales beyond this are clamped so that every number stays writable.
constexpr double kMaxCoordinate = 1e6;

// The attributes that LoadTheme reads from a master's clrMap; these are also the keys of FClrMap.
const char* const kClrMapNames[] = {"bg1",     "tx1",     "bg2",     "tx2",     "accent1", "accent2",
                                    "accent3", "accent4", "accent5", "accent6", "hlink",   "folHlink"};

// NaN must be caught first, because std::clamp would hand it through unchanged.
double Bounded(double v) {
  if (!std::isfinite(v)) return 0;
  return std::clamp(v, -kMaxCoordinate, kMaxCoordinate);
}

double Clamp01(double v) { return std::clamp(v, 0.0, 1.0); }

// False for empty, unreadable and non-finite text. An infinite value has already been written to v
// when it is refused, so callers put their default back after a failure.
bool ParseFloat(const std::string& s, double& v) {
  const std::string t = Trim(s);
  if (t.empty() || !TryStrToFloat(t, v)) return false;
  return std::isfinite(v);
}

// A leading plus is cut off before parsing, so "+5" gives 5; unreadable text gives def.
int64_t IntDef(const std::string& s, int64_t def) {
  int64_t v = 0;
  const std::string t = Trim(s);
  if (!t.empty() && t.front() == '+') return TryStrToInt64(t.substr(1), v) ? v : def;
  return TryStrToInt64(t, v) ? v : def;
}

bool IsOneOf(std::string_view s, std::initializer_list<std::string_view> names) {
  return std::find(names.begin(), names.end(), s) != names.end();
}

// Hue, saturation, lightness in 0..1.
void RgbToHsl(const TPptxColor& c, double& h, double& s, double& l) { HslFromRgb(c[0], c[1], c[2], h, s, l); }

// The three channels must exist before RgbFromHsl gets references to them.
TPptxColor HslToRgb(double h, double s, double l) {
  TPptxColor c(3);
  RgbFromHsl(h, s, l, c[0], c[1], c[2]);
  return c;
}

// Flips the frame to PDF's upward axis. On a slide 540 high, Y 100 and H 50 give a bottom of 390
// and a top of 440.
TpdfRect PdfRectOf(const TShapeFrame& F, double ASlideH) {
  return TpdfRect::Create(F.X, ASlideH - (F.Y + F.H), F.X + F.W, ASlideH - F.Y);
}

// Works on a copy, so the flip flags and Valid come through unchanged.
TShapeFrame BoundedFrame(TShapeFrame F) {
  F.X = Bounded(F.X);
  F.Y = Bounded(F.Y);
  F.W = Bounded(F.W);
  F.H = Bounded(F.H);
  return F;
}

// Null at either step gives null, which lets callers chain lookups on optional elements without
// testing each one.
const TpdfXmlNode* Path2(const TpdfXmlNode* n, std::string_view a, std::string_view b) {
  if (!n) return nullptr;
  n = n->Child(a);
  return n ? n->Child(b) : nullptr;
}

}  // namespace

// ---------------------------------------------------------------------------------------
// Parts

TPptxPart::TPptxPart() = default;
TPptxPart::~TPptxPart() = default;

// An unknown id gives an empty string, which LoadPart and DrawImage take as "nothing there".
std::string TPptxPart::Rel(const std::string& AId) const {
  const auto it = FRelIndex.find(AId);
  return it == FRelIndex.end() ? std::string() : Rels[it->second].second;
}

// A repeated id takes the new target but keeps its place in Rels. The stored indexes stay right,
// and so does the order in which FindRelTarget searches.
void TPptxPart::AddRel(const std::string& AId, const std::string& ATarget) {
  const auto [it, added] = FRelIndex.emplace(AId, Rels.size());
  if (added)
    Rels.emplace_back(AId, ATarget);
  else
    Rels[it->second].second = ATarget;
}

// Maps a frame from the group's child coordinates to slide coordinates: distance from the child
// origin, scaled, then moved to the group's place. With ChOffX 100, ScaleX 0.5 and OffX 20, a
// shape at X 140 with W 60 lands at 20 + 40 * 0.5 = 40 with W 30.
TShapeFrame TGroupTransform::Apply(const TShapeFrame& F) const {
  TShapeFrame r = F;
  r.X = OffX + (F.X - ChOffX) * ScaleX;
  r.Y = OffY + (F.Y - ChOffY) * ScaleY;
  r.W = F.W * ScaleX;
  r.H = F.H * ScaleY;
  return BoundedFrame(r);
}

// ---------------------------------------------------------------------------------------
// Converter: package, theme, colours

TPptxConverter::TPptxConverter(TpdfDocument* ADoc, const TBytes& AData) : FData(AData), FDoc(ADoc) {
  FZip = std::make_unique<TZipFile>(std::span<const uint8_t>(FData.data(), FData.size()));
  FFonts = std::make_unique<TpdfWriterFonts>();
  // Shares the font set that Run also gives to the canvases, so FFonts has to be created first.
  FFrames = std::make_unique<TpdfFlowFrameSetter>(ADoc, FFonts.get());
}

TPptxConverter::~TPptxConverter() = default;

TBytes TPptxConverter::ReadEntry(const std::string& AName) const { return FZip->Read(AName); }

// Resolves "." and ".." and drops empty segments, so that targets match the entry names of the
// package: "ppt/slides/../media/a.png" becomes "ppt/media/a.png". A ".." above the root is
// ignored.
std::string TPptxConverter::NormalizePath(std::string_view APath) {
  std::vector<std::string_view> kept;
  size_t pos = 0;
  // The loop also runs with pos at the very end; the empty segment found there is dropped and the
  // next step ends the loop.
  while (pos <= APath.size()) {
    size_t e = APath.find('/', pos);
    if (e == std::string_view::npos) e = APath.size();
    const std::string_view seg = APath.substr(pos, e - pos);
    if (seg == "..") {
      if (!kept.empty()) kept.pop_back();
    } else if (!seg.empty() && seg != ".") {
      kept.push_back(seg);
    }
    pos = e + 1;
  }
  std::string r;
  for (const std::string_view s : kept) {
    if (!r.empty()) r += '/';
    r += s;
  }
  return r;
}

// Parses a part once and keeps it in FParts, which owns it; the pointer serves later slides with
// the same layout or master. An empty path or an entry without bytes gives null, and this is not
// cached, so the entry is read again on the next call.
TPptxPart* TPptxConverter::LoadPart(const std::string& APath) {
  if (APath.empty()) return nullptr;
  if (const auto it = FParts.find(APath); it != FParts.end()) return it->second.get();
  const TBytes bytes = ReadEntry(APath);
  if (bytes.empty()) return nullptr;
  auto part = std::make_unique<TPptxPart>();
  part->Path = APath;
  part->Xml = PdfParseXml(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()), true);
  const size_t slash = APath.rfind('/');
  const std::string dir = slash == std::string::npos ? std::string() : APath.substr(0, slash + 1);
  const std::string name = APath.substr(dir.size());
  // The relationships of "ppt/slides/slide1.xml" are in "ppt/slides/_rels/slide1.xml.rels".
  const TBytes rels = ReadEntry(dir + "_rels/" + name + ".rels");
  if (!rels.empty()) {
    const auto root = PdfParseXml(std::string_view(reinterpret_cast<const char*>(rels.data()), rels.size()), true);
    for (const TpdfXmlNode* r : root->ChildrenOf("Relationship")) {
      // External targets name nothing inside the package. Leaving them out makes Rel return an
      // empty string for their ids.
      if (r->Attr("TargetMode") == "External") continue;
      const std::string target = r->Attr("Target");
      // A leading slash counts from the package root, anything else from the part's own folder.
      // From "ppt/slides/", the target "../slideLayouts/x.xml" becomes "ppt/slideLayouts/x.xml".
      const std::string resolved = !target.empty() && target[0] == '/' ? NormalizePath(target.substr(1))
                                                                        : NormalizePath(dir + target);
      part->AddRel(r->Attr("Id"), resolved);
    }
  }
  // The plain pointer must be taken before the part is moved into the map.
  TPptxPart* result = part.get();
  FParts.emplace(APath, std::move(part));
  return result;
}

// Finds a related part by the start of its file name, not by relationship type: "theme" matches
// "ppt/theme/theme1.xml". The first match in Rels order wins.
std::string TPptxConverter::FindRelTarget(const TPptxPart* APart, std::string_view APrefix) {
  if (!APart) return {};
  for (const auto& [id, target] : APart->Rels) {
    const size_t slash = target.rfind('/');
    const std::string_view file =
        slash == std::string::npos ? std::string_view(target) : std::string_view(target).substr(slash + 1);
    if (file.starts_with(APrefix)) return target;
  }
  return {};
}

// Takes exactly six hex digits without "#"; other text gives an empty colour, which callers read
// as "no colour". "FF8000" gives 1, 128/255 (about 0.502) and 0.
TPptxColor TPptxConverter::HexColor(std::string_view AText) {
  if (AText.size() != 6) return {};
  TPptxColor c;
  for (size_t i = 0; i < 6; i += 2) {
    int v = 0;
    for (size_t k = i; k < i + 2; ++k) {
      const char ch = AText[k];
      int d;
      if (ch >= '0' && ch <= '9')
        d = ch - '0';
      else if (ch >= 'a' && ch <= 'f')
        d = ch - 'a' + 10;
      else if (ch >= 'A' && ch <= 'F')
        d = ch - 'A' + 10;
      else
        return {};
      v = v * 16 + d;
    }
    c.push_back(v / 255.0);
  }
  return c;
}

// Colours and map are cleared first, so a slide without a master or theme doesn't get those of the
// slide before it. The two font names are not cleared and keep their last value where the theme
// names none.
void TPptxConverter::LoadTheme(TPptxPart* AMaster) {
  FTheme.clear();
  FClrMap.clear();
  if (!AMaster || !AMaster->Xml) return;
  // A name missing from the map stands for itself, so after this the map has an entry for each
  // name in the table.
  if (const TpdfXmlNode* map = AMaster->Xml->Child("clrMap"))
    for (const char* n : kClrMapNames) FClrMap[n] = map->Attr(n, n);
  const TPptxPart* theme = LoadPart(FindRelTarget(AMaster, "theme"));
  if (!theme) return;
  if (const TpdfXmlNode* scheme = theme->Xml->Find("clrScheme")) {
    for (const TpdfXmlNode* e : scheme->Elements()) {
      TPptxColor c;
      for (const TpdfXmlNode* k : e->Elements()) {
        if (k->LocalName() == "srgbClr")
          c = HexColor(k->Attr("val"));
        else if (k->LocalName() == "sysClr")
          c = HexColor(k->Attr("lastClr", k->Attr("val") == "window" ? "FFFFFF" : "000000"));
      }
      // An entry without a readable colour gets no key, which leaves ResolveColor to its white or
      // black fallback.
      if (!c.empty()) FTheme[std::string(e->LocalName())] = c;
    }
  }
  if (const TpdfXmlNode* fonts = theme->Xml->Find("fontScheme")) {
    if (const TpdfXmlNode* l = Path2(fonts, "majorFont", "latin")) FMajorFont = l->Attr("typeface", FMajorFont);
    if (const TpdfXmlNode* l = Path2(fonts, "minorFont", "latin")) FMinorFont = l->Attr("typeface", FMinorFont);
  }
}

// Accepts either a wrapper such as solidFill, fontRef or a gradient stop, whose first colour child
// counts, or a colour element itself. Modifiers under the colour are then applied in document
// order. An empty result means no colour could be found.
TPptxColor TPptxConverter::ResolveColor(const TpdfXmlNode* E) const {
  if (!E) return {};
  const TpdfXmlNode* c = nullptr;
  for (const TpdfXmlNode* k : E->Elements())
    if (IsOneOf(k->LocalName(), {"srgbClr", "schemeClr", "sysClr", "prstClr", "scrgbClr", "hslClr"})) {
      c = k;
      break;
    }
  // The children of a colour element are modifiers, so the search above finds nothing in it and E
  // itself is taken.
  if (!c) {
    if (!IsOneOf(E->LocalName(), {"srgbClr", "schemeClr", "sysClr", "prstClr"})) return {};
    c = E;
  }
  TPptxColor color;
  const std::string_view kind = c->LocalName();
  if (kind == "srgbClr") {
    color = HexColor(c->Attr("val"));
  } else if (kind == "sysClr") {
    color = HexColor(c->Attr("lastClr", "000000"));
  } else if (kind == "prstClr") {
    const std::string v = c->Attr("val");
    color = v == "white" ? TPptxColor{1, 1, 1} : v == "red" ? TPptxColor{1, 0, 0} : TPptxColor{0, 0, 0};
  } else if (kind == "schemeClr") {
    std::string n = c->Attr("val");
    // phClr stands for a colour supplied by the place of use; the text colour takes that role
    // here.
    if (n == "phClr") n = "tx1";
    // The master's map turns a logical name into a theme slot, for instance tx1 into dk1. Without
    // a map the bg and tx names take the usual lt and dk slots. Names in neither list, such as dk1
    // itself, pass unchanged.
    if (const auto it = FClrMap.find(n); it != FClrMap.end())
      n = it->second;
    else if (n == "bg1")
      n = "lt1";
    else if (n == "tx1")
      n = "dk1";
    else if (n == "bg2")
      n = "lt2";
    else if (n == "tx2")
      n = "dk2";
    // A slot the theme lacks becomes white for the light names and black for the rest, so scheme
    // colours always give three channels.
    if (const auto it = FTheme.find(n); it != FTheme.end())
      color = it->second;
    else
      color = n.starts_with("lt") ? TPptxColor{1, 1, 1} : TPptxColor{0, 0, 0};
  }
  if (color.size() != 3) return {};
  for (const TpdfXmlNode* t : c->Elements()) {
    double v = 0;
    // Modifier values are in thousandths of a percent; a missing or unreadable one counts as
    // 100000, a factor of 1.
    if (!ParseFloat(t->Attr("val"), v)) v = 100000;
    v /= 100000;
    const std::string_view n = t->LocalName();
    // Both change the lightness only, so the colour goes through HSL and back. A lightness of 0.8
    // with lumMod 75000 becomes 0.6, and a following lumOff 25000 makes it 0.85.
    if (n == "lumMod" || n == "lumOff") {
      double h, s, l;
      RgbToHsl(color, h, s, l);
      l = Clamp01(n == "lumMod" ? l * v : l + v);
      color = HslToRgb(h, s, l);
    } else if (n == "tint") {
      // Mixes with white: a channel of 0.5 with tint 40000 becomes 0.5 * 0.4 + 0.6 = 0.8.
      for (double& ch : color) ch = Clamp01(ch * v + (1 - v));
    } else if (n == "shade") {
      for (double& ch : color) ch = Clamp01(ch * v);
    }
  }
  return color;
}

// Both results are cleared even when the answer is false, so callers can reuse their strings from
// shape to shape. A placeholder without a type counts as "body".
bool TPptxConverter::PlaceholderOf(const TpdfXmlNode* AShape, std::string& AType, std::string& AIdx) {
  AType.clear();
  AIdx.clear();
  if (!AShape) return false;
  const TpdfXmlNode* nv = nullptr;
  // The element's name varies with the kind of shape (nvSpPr, nvPicPr and so on), hence the test
  // of the prefix.
  for (const TpdfXmlNode* k : AShape->Elements())
    if (k->LocalName().starts_with("nv")) nv = k;
  const TpdfXmlNode* ph = Path2(nv, "nvPr", "ph");
  if (!ph) return false;
  AType = ph->Attr("type", "body");
  AIdx = ph->Attr("idx");
  return true;
}

// Puts types that stand in for one another into one class, so a slide's "ctrTitle" finds a
// layout's "title". Other types form a class of their own.
std::string TPptxConverter::PlaceholderClass(const std::string& AType) {
  if (AType == "ctrTitle" || AType == "title") return "title";
  if (AType == "subTitle" || AType == "body" || AType == "obj") return "body";
  return AType;
}

// Finds the counterpart of a slide's placeholder in a layout or master. An equal index wins at
// once, whatever the type; failing that, the first shape of the same class is returned, or null if
// there is none. An empty index is not compared, since otherwise two shapes without one would
// count as a match.
TpdfXmlNode* TPptxConverter::FindPlaceholder(const TPptxPart* APart, const std::string& AType,
                                             const std::string& AIdx) {
  if (!APart || !APart->Xml) return nullptr;
  const TpdfXmlNode* tree = APart->Xml->Find("spTree");
  if (!tree) return nullptr;
  const std::string cls = PlaceholderClass(AType);
  TpdfXmlNode* byClass = nullptr;
  std::string t, i;
  for (TpdfXmlNode* k : tree->Elements()) {
    if (!PlaceholderOf(k, t, i)) continue;
    if (!AIdx.empty() && i == AIdx) return k;
    if (!byClass && PlaceholderClass(t) == cls) byClass = k;
  }
  return byClass;
}

// "+mj-lt" and "+mn-lt" refer to the theme's heading and body fonts. An empty name takes the body
// font; other names are used as they stand.
std::string TPptxConverter::ThemeFont(const std::string& AName) const {
  if (AName == "+mj-lt") return FMajorFont;
  if (AName == "+mn-lt" || AName.empty()) return FMinorFont;
  return AName;
}

// There are 12700 EMU to a point, so 914400 gives 72. The result is not limited here; callers
// apply Bounded or a clamp.
double TPptxConverter::EmuToPt(const std::string& AText, double ADefault) {
  double v = 0;
  if (!ParseFloat(AText, v)) return ADefault;
  return v / 12700;
}

// ---------------------------------------------------------------------------------------
// Text bodies

struct TPptxConverter::TTextContext {
  // The level properties that apply to the current paragraph, nearest first. ReadParagraph
  // rebuilds it before it asks for properties, and RunStyle reads it.
  std::vector<const TpdfXmlNode*> Chain;
  // Null for table cells, which then have no list style or font reference of their own.
  const TpdfXmlNode* Shape = nullptr;
  // Factor on font sizes from the body's autofit, 1 for none.
  double FontScale = 1;
  std::string PhType, PhIdx;
  const TPptxPart* Part = nullptr;
  TpdfFlowBlock* Block = nullptr;
  TpdfFlowBlockList Blocks;
  // Share taken off the line spacing by the autofit, 0 for none.
  double LineReduction = 0;
  // Running numbers for automatic numbering, one for each level 0 to 8, kept for the whole text
  // body.
  int64_t Counters[9] = {};
  // Set once a paragraph has a run or field; a body without one is not drawn.
  bool HasText = false;
};

// Reads the paragraphs into flow blocks, measures them at the frame's inner width and then places
// them by the anchor. The blocks have to be complete before measuring, because centred and bottom
// text depends on the total height.
void TPptxConverter::DrawTextBody(const TpdfXmlNode* ATxBody, const TShapeFrame& AFrame, const TpdfXmlNode* AShape,
                                  const TPptxPart* APart, const std::string& APhType, const std::string& APhIdx,
                                  bool AInCell) {
  if (!ATxBody) return;
  const TpdfXmlNode* bodyPr = ATxBody->Child("bodyPr");
  const TpdfXmlNode* inherited = nullptr;
  if (!APhType.empty()) {
    const TpdfXmlNode* p = FindPlaceholder(FLayout, APhType, APhIdx);
    // The master is asked only when the layout has no matching placeholder with a bodyPr; the two
    // are not merged.
    if (!p || !p->Find("bodyPr")) p = FindPlaceholder(FMaster, APhType, APhIdx);
    if (p) inherited = p->Find("bodyPr");
  }
  // The format's default insets: 0.1 inch at the sides, 0.05 inch above and below.
  double left = 7.2, right = 7.2, top = 3.6, bottom = 3.6;
  std::string anchor = !AInCell && (APhType == "title" || APhType == "ctrTitle") ? "ctr" : "t";
  // The inherited properties go first, so the body's own attributes override them one by one. An
  // inset that is present but unreadable becomes 0, not the default.
  for (const TpdfXmlNode* b : {inherited, bodyPr}) {
    if (!b) continue;
    if (b->HasAttr("lIns")) left = Bounded(EmuToPt(b->Attr("lIns"), 0));
    if (b->HasAttr("rIns")) right = Bounded(EmuToPt(b->Attr("rIns"), 0));
    if (b->HasAttr("tIns")) top = Bounded(EmuToPt(b->Attr("tIns"), 0));
    if (b->HasAttr("bIns")) bottom = Bounded(EmuToPt(b->Attr("bIns"), 0));
    if (b->HasAttr("anchor")) anchor = b->Attr("anchor");
  }
  TTextContext c;
  c.Shape = AShape;
  c.PhType = APhType;
  c.PhIdx = APhIdx;
  c.Part = APart;
  if (const TpdfXmlNode* fit = bodyPr ? bodyPr->Child("normAutofit") : nullptr) {
    double v = 0;
    // A fontScale of 62500 gives 0.625 and an lnSpcReduction of 20000 gives 0.2.
    c.FontScale = ParseFloat(fit->Attr("fontScale"), v) ? v / 100000 : 1;
    c.LineReduction = ParseFloat(fit->Attr("lnSpcReduction"), v) ? v / 100000 : 0;
  }
  for (const TpdfXmlNode* p : ATxBody->ChildrenOf("p")) ReadParagraph(c, p);
  if (!c.HasText) return;
  // ReadParagraph leaves a single space in an empty paragraph. Such blocks at the end are removed
  // before measuring, as their height would push centred and bottom text upwards.
  while (!c.Blocks.empty() && c.Blocks.back()->Runs.size() == 1 && c.Blocks.back()->Runs[0].Text == " ")
    c.Blocks.pop_back();
  // Insets wider than the frame would leave no room, so at least one point remains to set text in.
  const double width = std::max(1.0, AFrame.W - left - right);
  const double height = FFrames->Measure(c.Blocks, width);
  // With a frame at Y 100 and H 200, insets of 3.6 and text 92.8 high, "ctr" gives 103.6 + (200 -
  // 7.2 - 92.8) / 2 = 153.6. Text taller than the frame runs out at both ends when centred and at
  // the top when anchored to the bottom. Values other than "ctr" and "b" start at the top.
  double y = AFrame.Y + top;
  if (anchor == "ctr")
    y = AFrame.Y + top + (AFrame.H - top - bottom - height) / 2;
  else if (anchor == "b")
    y = AFrame.Y + AFrame.H - bottom - height;
  FFrames->Draw(FCanvas, FPageIndex, c.Blocks, FSlideH, Bounded(AFrame.X + left), Bounded(y), width);
}

// Collects the properties of one list level from the shape's list style, the layout's and master's
// placeholders and the master's text styles. The order matters: readers take the first entry that
// has what they look for. ALevel counts from 0, so level 0 reads "lvl1pPr".
std::vector<const TpdfXmlNode*> TPptxConverter::LevelChain(const TpdfXmlNode* AShape, const TPptxPart* APart,
                                                           const std::string& APhType, const std::string& APhIdx,
                                                           int32_t ALevel) {
  const std::string name = "lvl" + std::to_string(ALevel + 1) + "pPr";
  std::vector<const TpdfXmlNode*> chain;
  auto add = [&](const TpdfXmlNode* AOwner) {
    const TpdfXmlNode* lst = Path2(AOwner, "txBody", "lstStyle");
    if (const TpdfXmlNode* l = lst ? lst->Child(name) : nullptr) chain.push_back(l);
  };
  add(AShape);
  if (!APhType.empty()) {
    if (APart != FLayout) add(FindPlaceholder(FLayout, APhType, APhIdx));
    add(FindPlaceholder(FMaster, APhType, APhIdx));
  }
  // The master's general styles come last. Shapes that are no placeholder use otherStyle, titles
  // titleStyle and the other placeholders bodyStyle.
  if (const TpdfXmlNode* styles = FMaster && FMaster->Xml ? FMaster->Xml->Child("txStyles") : nullptr) {
    const char* which = APhType == "title" || APhType == "ctrTitle" ? "titleStyle"
                        : APhType.empty()                           ? "otherStyle"
                                                                    : "bodyStyle";
    if (const TpdfXmlNode* s = styles->Child(which))
      if (const TpdfXmlNode* l = s->Child(name)) chain.push_back(l);
  }
  return chain;
}

// Adds one block to C.Blocks for the paragraph: first its layout, then its runs, then a bullet or
// number. Numbering depends on the paragraphs being read in document order.
void TPptxConverter::ReadParagraph(TTextContext& C, const TpdfXmlNode* P) {
  const TpdfXmlNode* pPr = P->Child("pPr");
  // The limit to 0..8 also keeps the index into Counters in range.
  const int32_t level = static_cast<int32_t>(std::clamp<int64_t>(IntDef(pPr ? pPr->Attr("lvl") : "", 0), 0, 8));
  C.Chain = LevelChain(C.Shape, C.Part, C.PhType, C.PhIdx, level);
  C.Blocks.push_back(std::make_unique<TpdfFlowBlock>(fbParagraph));
  TpdfFlowBlock* b = C.Blocks.back().get();
  C.Block = b;
  // The paragraph's own attribute wins, then the first one in the chain; an empty string means
  // none was found.
  auto attr = [&](std::string_view AName) -> std::string {
    if (pPr && pPr->HasAttr(AName)) return pPr->Attr(AName);
    for (const TpdfXmlNode* e : C.Chain)
      if (e->HasAttr(AName)) return e->Attr(AName);
    return {};
  };
  auto child = [&](std::string_view AName) -> const TpdfXmlNode* {
    if (const TpdfXmlNode* k = pPr ? pPr->Child(AName) : nullptr) return k;
    for (const TpdfXmlNode* e : C.Chain)
      if (const TpdfXmlNode* k = e->Child(AName)) return k;
    return nullptr;
  };
  const std::string algn = attr("algn");
  b->Align = algn == "ctr" ? faCenter : algn == "r" ? faRight : (algn == "just" || algn == "dist") ? faJustify : faLeft;
  b->IndentLeft = Bounded(EmuToPt(attr("marL"), 0));
  b->FirstLine = Bounded(EmuToPt(attr("indent"), 0));
  b->LineSpacing = 0.9;
  if (const TpdfXmlNode* ln = child("lnSpc"))
    if (const TpdfXmlNode* pct = ln->Child("spcPct")) {
      double v = 0;
      if (!ParseFloat(pct->Attr("val"), v)) v = 90000;
      // A value of 100000 gives 0.95, and an unreadable one counts as 90000 and gives 0.855.
      // Without a spcPct the 0.9 above remains.
      b->LineSpacing = v / 100000 * 0.95;
    }
  // With a reduction of 0.2, a spacing of 0.95 becomes 0.76. The lower limit keeps lines apart
  // even when the reduction is 1 or more.
  b->LineSpacing = std::clamp(b->LineSpacing * (1 - C.LineReduction), 0.5, 100.0);
  auto spacing = [&](std::string_view AName) {
    double v = 0;
    const TpdfXmlNode* s = child(AName);
    const TpdfXmlNode* pts = s ? s->Child("spcPts") : nullptr;
    // spcPts counts hundredths of a point, so 600 gives 6; without it the spacing is 0.
    return pts && ParseFloat(pts->Attr("val"), v) ? Bounded(v / 100) : 0.0;
  };
  b->SpaceBefore = spacing("spcBef");
  b->SpaceAfter = spacing("spcAft");
  // Gives an empty paragraph the font, and so the height, that its end mark asks for.
  const TpdfFlowStyle endStyle = RunStyle(C, P->Child("endParaRPr"), pPr);
  TpdfFlowStyle first = endStyle;
  bool hadRun = false;
  for (const TpdfXmlNode* k : P->Elements()) {
    const std::string_view n = k->LocalName();
    if (n == "r" || n == "fld") {
      const TpdfFlowStyle s = RunStyle(C, k->Child("rPr"), pPr);
      // The first run's style sets the least room for the label further down.
      if (!hadRun) first = s;
      hadRun = true;
      if (const TpdfXmlNode* t = k->Child("t")) b->AddText(t->InnerText(), s);
    } else if (n == "br") {
      // A break does not count as a run, so a paragraph of breaks alone is treated as empty below.
      TpdfFlowRun r;
      r.Kind = frBreak;
      r.Style = RunStyle(C, k->Child("rPr"), pPr);
      b->Runs.push_back(std::move(r));
    }
  }
  if (!hadRun) {
    // Breaks gathered so far are dropped and one space stands for the line, so the paragraph still
    // takes up height. An empty paragraph also restarts the numbering of its level.
    b->Runs.clear();
    b->AddText(" ", endStyle);
    C.Counters[level] = 0;
    return;
  }
  C.HasText = true;
  const TpdfXmlNode* bullet = nullptr;
  // Looks for the nearest source that names a kind of bullet, starting with the paragraph itself.
  // A buNone found first ends the search and so hides an inherited bullet.
  for (const TpdfXmlNode* e : [&] {
         std::vector<const TpdfXmlNode*> v;
         if (pPr) v.push_back(pPr);
         v.insert(v.end(), C.Chain.begin(), C.Chain.end());
         return v;
       }()) {
    for (const TpdfXmlNode* k : e->Elements())
      if (IsOneOf(k->LocalName(), {"buNone", "buChar", "buAutoNum"})) {
        bullet = k;
        break;
      }
    if (bullet) break;
  }
  std::string label;
  if (bullet && bullet->LocalName() == "buChar") {
    label = bullet->Attr("char", "\xE2\x80\xA2");
    const char32_t cp = label.empty() ? 0 : [&] {
      const std::u32string u = Utf8ToUtf32(label);
      return u.empty() ? char32_t(0) : u[0];
    }();
    // Codes from U+F000 upwards, such as those symbol fonts use for their own glyphs, are replaced
    // by a round bullet, as is an empty character.
    if (label.empty() || cp > 0xEFFF) label = "\xE2\x80\xA2";
  } else if (bullet && bullet->LocalName() == "buAutoNum") {
    C.Counters[level] += 1;
    const std::string scheme = bullet->Attr("type", "arabicPeriod");
    const int64_t start = std::clamp<int64_t>(IntDef(bullet->Attr("startAt"), 1), -1000000, 1000000);
    // The counter is already raised for this paragraph, so the second item of a list with startAt
    // 3 gets 2 + 3 - 1 = 4.
    const int64_t n = C.Counters[level] + start - 1;
    // Letters start again after 26, so 27 gives 0 and "a". Adding 26 is needed for start values
    // below 1, because % keeps the sign: n = 0 gives 25, not -1.
    const int64_t m = ((n - 1) % 26 + 26) % 26;
    if (scheme.starts_with("alphaLc"))
      label = std::string(1, static_cast<char>('a' + m));
    else if (scheme.starts_with("alphaUc"))
      label = std::string(1, static_cast<char>('A' + m));
    else
      label = std::to_string(n);
    if (scheme.ends_with("Period"))
      label += ".";
    else if (scheme.ends_with("ParenR"))
      label += ")";
  }
  if (!label.empty()) {
    b->ListLabel = label;
    // The label takes the width of the first-line indent, whichever way it points, but at least
    // 0.8 of the font size. At 18 points an indent of -27 gives 27, and no indent gives 14.4.
    // FirstLine is then cleared, or the indent would be applied twice.
    b->ListHanging = std::max(std::fabs(b->FirstLine), first.Size * 0.8);
    b->FirstLine = 0;
  }
}

// The colour that outranks the inherited ones: that of a styled table cell, else the shape's font
// reference. True ends the caller's search even if the reference gives no colour; RunStyle then
// falls back to the theme's text colour.
bool TPptxConverter::CellOrShapeColor(const TTextContext& C, TPptxColor& AColor) const {
  if (!FCellTextColor.empty()) {
    AColor = FCellTextColor;
    return true;
  }
  if (const TpdfXmlNode* f = Path2(C.Shape, "style", "fontRef")) {
    AColor = ResolveColor(f);
    return true;
  }
  return false;
}

// Builds the style of a run from a list of property elements, nearest first; the first one with an
// attribute decides it. ARPr and APPr may be null, which leaves the inherited values.
TpdfFlowStyle TPptxConverter::RunStyle(const TTextContext& C, const TpdfXmlNode* ARPr, const TpdfXmlNode* APPr) {
  std::vector<const TpdfXmlNode*> list;
  if (ARPr) list.push_back(ARPr);
  if (const TpdfXmlNode* d = APPr ? APPr->Child("defRPr") : nullptr) list.push_back(d);
  // The number of entries that belong to the run and its paragraph. The colour search uses it to
  // know where the inherited entries begin.
  const size_t own = list.size();
  for (const TpdfXmlNode* e : C.Chain)
    if (const TpdfXmlNode* d = e->Child("defRPr")) list.push_back(d);
  auto attr = [&](std::string_view AName, bool& AFound) -> std::string {
    for (const TpdfXmlNode* e : list)
      if (e->HasAttr(AName)) {
        AFound = true;
        return e->Attr(AName);
      }
    AFound = false;
    return {};
  };
  TpdfFlowStyle s = TpdfFlowStyle::Default();
  bool found = false;
  double sz = 1800;
  if (const std::string v = attr("sz", found); found && !ParseFloat(v, sz)) sz = 1800;
  // Sizes are in hundredths of a point: 2400 with a font scale of 0.625 gives 15.
  s.Size = std::clamp(sz / 100 * C.FontScale, 0.5, 4000.0);
  const std::string b = attr("b", found);
  // The cell's bold setting is a default only, so an explicit b="0" in the text still wins in a
  // header row.
  s.Bold = found ? (b == "1" || b == "true") : FCellTextBold;
  const std::string i = attr("i", found);
  s.Italic = i == "1" || i == "true";
  const std::string u = attr("u", found);
  s.Underline = found && u != "none";
  std::string typeface;
  bool hasFace = false;
  for (const TpdfXmlNode* e : list)
    if (const TpdfXmlNode* l = e->Child("latin")) {
      // The first latin element decides even when its typeface is empty; ThemeFont then gives the
      // body font.
      typeface = l->Attr("typeface");
      hasFace = true;
      break;
    }
  if (!hasFace) typeface = C.PhType == "title" || C.PhType == "ctrTitle" ? "+mj-lt" : "+mn-lt";
  s.Font = ThemeFont(typeface);
  // The run's own colour, then one forced by a table style or the shape's font reference,
  // then the inherited ones.
  TPptxColor color;
  bool hasColor = false;
  for (size_t k = 0; k < list.size() && !hasColor; ++k) {
    // This is the point between own and inherited entries, where the forced colour gets its turn.
    if (k == own) hasColor = CellOrShapeColor(C, color);
    if (hasColor) break;
    if (const TpdfXmlNode* f = list[k]->Child("solidFill")) {
      color = ResolveColor(f);
      hasColor = true;
    }
  }
  // Without inherited entries the loop ends before k reaches own, so the forced colour is asked
  // for here.
  if (!hasColor && own == list.size()) hasColor = CellOrShapeColor(C, color);
  // Also reached when a fill was found but gave no colour. Mapping tx1 through FClrMap respects
  // masters that swap light and dark.
  if (!hasColor || color.empty()) {
    std::string n = "tx1";
    if (const auto it = FClrMap.find(n); it != FClrMap.end()) n = it->second;
    const auto t = FTheme.find(n);
    color = t != FTheme.end() ? t->second : TPptxColor{0, 0, 0};
  }
  s.Color = color;
  return s;
}

// ---------------------------------------------------------------------------------------
// Shapes

TShapeFrame TPptxConverter::ReadXfrm(const TpdfXmlNode* AXfrm) const {
  // Valid stays false unless both position and size are present. DrawShape then looks for an
  // inherited frame, while pictures and tables are skipped.
  TShapeFrame f;
  if (!AXfrm) return f;
  const TpdfXmlNode* off = AXfrm->Child("off");
  const TpdfXmlNode* ext = AXfrm->Child("ext");
  if (!off || !ext) return f;
  f.X = Bounded(EmuToPt(off->Attr("x"), 0));
  f.Y = Bounded(EmuToPt(off->Attr("y"), 0));
  f.W = Bounded(EmuToPt(ext->Attr("cx"), 0));
  f.H = Bounded(EmuToPt(ext->Attr("cy"), 0));
  f.FlipH = AXfrm->Attr("flipH") == "1";
  f.FlipV = AXfrm->Attr("flipV") == "1";
  f.Valid = true;
  return f;
}

// Draws the elements in document order, which is back to front. Groups recurse with a combined
// transform, so the drawing methods need to know one transform only, however deep the nesting.
void TPptxConverter::DrawShapeTree(const TpdfXmlNode* AContainer, const TPptxPart* APart, const TGroupTransform& T,
                                   bool ASkipPlaceholders, int32_t ADepth) {
  // The depth limit keeps deeply nested groups from using up the stack. A null container is
  // allowed, for instance when Fallback is missing.
  if (!AContainer || ADepth > kMaxShapeDepth) return;
  std::string type, idx;
  for (const TpdfXmlNode* c : AContainer->Elements()) {
    // Placeholders of masters and layouts are patterns for the slide's own shapes; painting them
    // would put their prompt text on the page.
    if (ASkipPlaceholders && PlaceholderOf(c, type, idx)) continue;
    const std::string_view n = c->LocalName();
    if (n == "sp" || n == "cxnSp") {
      DrawShape(c, APart, T);
    } else if (n == "pic") {
      DrawPicture(c, APart, T);
    } else if (n == "graphicFrame") {
      DrawTable(c, APart, T);
    } else if (n == "grpSp") {
      TGroupTransform t = T;
      if (const TpdfXmlNode* x = Path2(c, "grpSpPr", "xfrm")) {
        const TShapeFrame f = ReadXfrm(x);
        const TpdfXmlNode* chOff = x->Child("chOff");
        const TpdfXmlNode* chExt = x->Child("chExt");
        if (f.Valid && chOff && chExt) {
          // The scale is the group's size over the size of its child coordinates: 200 over 100
          // gives 2. The small lower bound avoids division by zero for an empty child extent, and
          // Bounded below limits the huge scale that results.
          const double sx = f.W / std::max(0.000001, EmuToPt(chExt->Attr("cx"), 0));
          const double sy = f.H / std::max(0.000001, EmuToPt(chExt->Attr("cy"), 0));
          // The group's own frame lies in the outer coordinates and so goes through T, not t. The
          // scales multiply: a scale of 2 inside one of 0.5 gives 1.
          const TShapeFrame g = T.Apply(f);
          t.OffX = g.X;
          t.OffY = g.Y;
          t.ChOffX = Bounded(EmuToPt(chOff->Attr("x"), 0));
          t.ChOffY = Bounded(EmuToPt(chOff->Attr("y"), 0));
          t.ScaleX = Bounded(sx * T.ScaleX);
          t.ScaleY = Bounded(sy * T.ScaleY);
        }
      }
      DrawShapeTree(c, APart, t, ASkipPlaceholders, ADepth + 1);
    } else if (n == "AlternateContent") {
      // Takes the alternative meant for readers that don't know the newer markup.
      DrawShapeTree(c->Child("Fallback"), APart, T, ASkipPlaceholders, ADepth + 1);
    }
  }
}

// Returns false when nothing was drawn, which lets DrawBackground go on to a plain colour. The
// relationship id is valid only within APart, so this must be the part that holds the blip.
bool TPptxConverter::DrawImage(const TPptxPart* APart, const TpdfXmlNode* ABlip, const TShapeFrame& F) {
  if (!ABlip || !APart) return false;
  const std::string target = APart->Rel(ABlip->AttrLocal("embed"));
  if (target.empty()) return false;
  // A picture shared by many slides is decoded and embedded once.
  auto it = FImages.find(target);
  // A failed decode is stored as -1, so a broken picture is tried only once as well.
  if (it == FImages.end()) {
    int32_t num = -1;
    try {
      num = PdfAddImageXObject(FDoc, PdfLoadImage(ReadEntry(target)));
    } catch (const Exception&) {
      // not a picture we can decode: left out
    }
    it = FImages.emplace(target, num).first;
  }
  if (it->second < 0) return false;
  FCanvas->Image(it->second, PdfRectOf(F, FSlideH));
  return true;
}

// Paints picture fill, outline and text in that order. All three use the same transformed frame.
void TPptxConverter::DrawShape(const TpdfXmlNode* AShape, const TPptxPart* APart, const TGroupTransform& T) {
  const TpdfXmlNode* spPr = AShape->Child("spPr");
  const TpdfXmlNode* style = AShape->Child("style");
  std::string type, idx;
  const bool isPh = PlaceholderOf(AShape, type, idx);
  TShapeFrame f = spPr ? ReadXfrm(spPr->Child("xfrm")) : TShapeFrame();
  if (!f.Valid && isPh) {
    // A placeholder without its own position takes it from the layout, or else from the master.
    // The part that the shape itself comes from is passed over, since it would only find the same
    // shape again.
    for (const TPptxPart* owner : {FLayout, FMaster}) {
      if (f.Valid || owner == APart) continue;
      if (const TpdfXmlNode* l = FindPlaceholder(owner, type, idx))
        if (const TpdfXmlNode* sp = l->Child("spPr")) f = ReadXfrm(sp->Child("xfrm"));
    }
  }
  if (!f.Valid) return;
  f = T.Apply(f);
  std::string preset = "rect";
  if (const TpdfXmlNode* g = spPr ? spPr->Child("prstGeom") : nullptr) preset = g->Attr("prst", "rect");
  TPptxColor fillColor, strokeColor;
  double width = 0.75;
  bool fill = ResolveFill(spPr, style, fillColor);
  // A connector is an open line, so a fill from its style must not be painted.
  if (AShape->LocalName() == "cxnSp") fill = false;
  const bool stroke = ResolveLine(spPr, style, strokeColor, width);
  if (const TpdfXmlNode* blip = Path2(spPr, "blipFill", "blip")) DrawImage(APart, blip, f);
  // Keeps the shape's colours and line width from reaching what is drawn next. The state is
  // restored on an exception too, so saves and restores stay paired.
  FCanvas->SaveState();
  try {
    DrawGeometry(f, preset, fill, fillColor, stroke, strokeColor, width);
  } catch (...) {
    FCanvas->RestoreState();
    throw;
  }
  FCanvas->RestoreState();
  // An empty type marks a shape that is no placeholder, so DrawTextBody and LevelChain skip the
  // inherited placeholder properties.
  DrawTextBody(AShape->Child("txBody"), f, AShape, APart, isPh ? type : std::string(), idx, false);
}

// The first fill kind found in the shape's properties decides, and the style's reference counts
// only when there is none. True guarantees a colour of three channels; on false AColor is empty.
bool TPptxConverter::ResolveFill(const TpdfXmlNode* ASpPr, const TpdfXmlNode* AStyle, TPptxColor& AColor) const {
  AColor.clear();
  if (ASpPr) {
    // An explicit noFill must end the search here, or the style's reference would fill the shape
    // after all.
    if (ASpPr->Child("noFill")) return false;
    if (const TpdfXmlNode* s = ASpPr->Child("solidFill")) {
      AColor = ResolveColor(s);
      return !AColor.empty();
    }
    if (const TpdfXmlNode* g = Path2(ASpPr, "gradFill", "gsLst")) {
      const std::vector<TpdfXmlNode*> stops = g->Elements();
      if (!stops.empty()) {
        // A gradient is painted as one flat colour, that of its first listed stop.
        AColor = ResolveColor(stops.front());
        return !AColor.empty();
      }
    }
    // Picture fills are painted by DrawImage; a style colour would cover the picture.
    if (ASpPr->Child("blipFill")) return false;
  }
  const TpdfXmlNode* ref = AStyle ? AStyle->Child("fillRef") : nullptr;
  // Index 0 means that the style asks for no fill.
  if (!ref || IntDef(ref->Attr("idx"), 0) <= 0) return false;
  AColor = ResolveColor(ref);
  return !AColor.empty();
}

bool TPptxConverter::ResolveLine(const TpdfXmlNode* ASpPr, const TpdfXmlNode* AStyle, TPptxColor& AColor,
                                 double& AWidth) const {
  AWidth = 0.75;
  AColor.clear();
  if (const TpdfXmlNode* ln = ASpPr ? ASpPr->Child("ln") : nullptr) {
    // The width is taken even when the colour comes from the style below: w="25400" with only an
    // lnRef gives a 2 point line in the reference's colour.
    if (ln->HasAttr("w")) AWidth = std::clamp(EmuToPt(ln->Attr("w"), 0), 0.0, kMaxSlideSize);
    if (ln->Child("noFill")) return false;
    if (const TpdfXmlNode* s = ln->Child("solidFill")) {
      AColor = ResolveColor(s);
      return !AColor.empty();
    }
  }
  const TpdfXmlNode* ref = AStyle ? AStyle->Child("lnRef") : nullptr;
  if (!ref || IntDef(ref->Attr("idx"), 0) <= 0) return false;
  AColor = ResolveColor(ref);
  return !AColor.empty();
}

// Draws the preset outline within the frame. A colour is indexed only when its flag is set, so
// with AFill or AStroke true the matching colour must have three channels. The caller saves and
// restores the graphics state.
void TPptxConverter::DrawGeometry(const TShapeFrame& F, const std::string& APreset, bool AFill,
                                  const TPptxColor& AFillColor, bool AStroke, const TPptxColor& AStrokeColor,
                                  double AWidth) {
  if (!AFill && !AStroke) return;
  TpdfContentBuilder* b = FCanvas->Builder();
  if (AFill) {
    // Set on both the canvas and its builder, because the branches below draw partly with canvas
    // methods and partly with paths on the builder.
    FCanvas->SetFillColor(AFillColor[0], AFillColor[1], AFillColor[2]);
    b->FillRGB(AFillColor[0], AFillColor[1], AFillColor[2]);
  }
  if (AStroke) {
    FCanvas->SetStrokeColor(AStrokeColor[0], AStrokeColor[1], AStrokeColor[2]);
    // Thinner lines, including those of width 0, are widened to 0.25 points so that they stay
    // visible.
    FCanvas->SetLineWidth(std::max(0.25, AWidth));
    b->StrokeRGB(AStrokeColor[0], AStrokeColor[1], AStrokeColor[2]);
    b->LineWidth(std::max(0.25, AWidth));
  }
  const TpdfRect r = PdfRectOf(F, FSlideH);
  const double x1 = r.Left, y1 = r.Bottom, x2 = r.Right, y2 = r.Top;
  // Ends a path built below; the early return has made sure that at least one of the flags is set.
  auto paint = [&] {
    if (AFill && AStroke)
      b->FillStroke();
    else if (AFill)
      b->Fill();
    else
      b->Stroke();
  };
  if (IsOneOf(APreset, {"line", "straightConnector1", "bentConnector2", "bentConnector3", "curvedConnector3"})) {
    if (!AStroke) return;
    // The line runs from corner to corner of the frame, from top left to bottom right. One flip
    // alone selects the other diagonal; both together only swap start and end.
    double ax = F.X, bx = F.X + F.W, ay = FlipY(F.Y), by = FlipY(F.Y + F.H);
    if (F.FlipH) std::swap(ax, bx);
    if (F.FlipV) std::swap(ay, by);
    FCanvas->Line(ax, ay, bx, by);
  } else if (APreset == "ellipse" || APreset == "flowChartConnector") {
    FCanvas->Ellipse(r, AFill, AStroke);
  } else if (APreset == "roundRect" || APreset == "flowChartAlternateProcess") {
    // The radius is a sixth of the shorter side: about 10 for a frame of 100 by 60. Control points
    // at 0.5523 of the radius make a Bezier curve follow a quarter circle closely.
    const double rad = std::min(x2 - x1, y2 - y1) * 0.16667, k = rad * 0.5523;
    b->MoveTo(x1 + rad, y1);
    b->LineTo(x2 - rad, y1);
    b->CurveTo(x2 - rad + k, y1, x2, y1 + rad - k, x2, y1 + rad);
    b->LineTo(x2, y2 - rad);
    b->CurveTo(x2, y2 - rad + k, x2 - rad + k, y2, x2 - rad, y2);
    b->LineTo(x1 + rad, y2);
    b->CurveTo(x1 + rad - k, y2, x1, y2 - rad + k, x1, y2 - rad);
    b->LineTo(x1, y1 + rad);
    b->CurveTo(x1, y1 + rad - k, x1 + rad - k, y1, x1 + rad, y1);
    b->ClosePath();
    paint();
  } else if (APreset == "triangle" || APreset == "flowChartExtract") {
    b->MoveTo(x1, y1);
    b->LineTo(x2, y1);
    b->LineTo((x1 + x2) / 2, y2);
    b->ClosePath();
    paint();
  } else if (APreset == "rightArrow") {
    // The head is as long as half the height but at most half the width, and the shaft takes the
    // middle half of the height. At 100 by 40 the head is 20 long and the shaft reaches 10 to
    // either side of the centre.
    const double h = y2 - y1, c = (y1 + y2) / 2, head = std::min((x2 - x1) / 2, h / 2);
    b->MoveTo(x1, c - h / 4);
    b->LineTo(x2 - head, c - h / 4);
    b->LineTo(x2 - head, y1);
    b->LineTo(x2, c);
    b->LineTo(x2 - head, y2);
    b->LineTo(x2 - head, c + h / 4);
    b->LineTo(x1, c + h / 4);
    b->ClosePath();
    paint();
  } else {
    // Shapes without a branch of their own are drawn as their bounding rectangle.
    FCanvas->Rectangle(r, AFill, AStroke);
  }
}

void TPptxConverter::DrawPicture(const TpdfXmlNode* APic, const TPptxPart* APart, const TGroupTransform& T) {
  const TpdfXmlNode* spPr = APic->Child("spPr");
  TShapeFrame f = spPr ? ReadXfrm(spPr->Child("xfrm")) : TShapeFrame();
  if (!f.Valid) return;
  DrawImage(APart, APic->Find("blip"), T.Apply(f));
}

// Draws a table row by row, in two passes over the cells: the first settles the row's height, the
// second paints fill, border and text. The frame gives only the starting corner; column and row
// sizes come from the table itself.
void TPptxConverter::DrawTable(const TpdfXmlNode* AFrame, const TPptxPart* APart, const TGroupTransform& T) {
  TShapeFrame f = ReadXfrm(AFrame->Child("xfrm"));
  if (!f.Valid) return;
  f = T.Apply(f);
  const TpdfXmlNode* tbl = AFrame->Find("tbl");
  if (!tbl) return;
  std::vector<double> cols;
  if (const TpdfXmlNode* grid = tbl->Child("tblGrid"))
    for (const TpdfXmlNode* g : grid->ChildrenOf("gridCol")) cols.push_back(Bounded(EmuToPt(g->Attr("w"), 0) * T.ScaleX));
  const TpdfXmlNode* pr = tbl->Child("tblPr");
  const bool firstRow = pr && pr->Attr("firstRow") == "1";
  const bool bandRow = pr && pr->Attr("bandRow") == "1";
  TPptxColor accent;
  if (const TpdfXmlNode* id = pr ? pr->Child("tableStyleId") : nullptr) {
    static const std::pair<const char*, const char*> kStyles[] = {
        {"{5C22544A-7EE6-4342-B048-85BDC9FD1C3A}", "accent1"}, {"{21E4AEA4-8DFA-4A89-87EB-49C32662AFE8}", "accent2"},
        {"{F5AB1C69-6EDB-4FF4-983F-18BD219EF322}", "accent3"}, {"{00A15C55-8517-42AA-B614-E9B94910E393}", "accent4"},
        {"{7DF18680-E054-41AD-8BC1-D1AEF772440D}", "accent5"}, {"{93296810-A885-4BE3-A3E7-6D5BEEA58F35}", "accent6"},
        {"{073A0DAA-6AF3-43AB-8588-CEC1D06C72B9}", "dk1"}};
    const std::string text = Trim(id->InnerText());
    // An unknown style, or one whose theme slot is missing, leaves accent empty, and the cells
    // then get their own fills and a thin grey border.
    for (const auto& [sid, name] : kStyles)
      if (text == sid)
        if (const auto it = FTheme.find(name); it != FTheme.end()) accent = it->second;
  }
  double y = f.Y;
  int64_t rowIndex = 0;
  for (const TpdfXmlNode* tr : tbl->ChildrenOf("tr")) {
    double rowH = Bounded(EmuToPt(tr->Attr("h"), 0) * T.ScaleY);
    const std::vector<TpdfXmlNode*> cells = tr->ChildrenOf("tc");
    for (const TpdfXmlNode* tc : cells) {
      if (tc->Attr("hMerge") == "1" || tc->Attr("vMerge") == "1") continue;
      const TpdfXmlNode* body = tc->Child("txBody");
      if (!body) continue;
      const double n = static_cast<double>(body->ChildrenOf("p").size());
      // Estimates one line for each paragraph: two give 2 * 21.6 + 7.2 = 50.4 points. The estimate
      // may at most triple the height reached so far, so a 20 point row with five paragraphs grows
      // to 60, not 115.2.
      rowH = std::max(rowH, std::min(n * 18 * 1.2 + 7.2, 3 * rowH));
    }
    double x = f.X;
    size_t ci = 0;
    for (const TpdfXmlNode* tc : cells) {
      const size_t span = static_cast<size_t>(std::clamp<int64_t>(IntDef(tc->Attr("gridSpan"), 1), 1, 100000));
      double w = 0;
      // Columns beyond the grid add no width, so a span that is too large does no harm.
      for (size_t k = ci; k < cols.size() && k < ci + span; ++k) w += cols[k];
      if (tc->Attr("hMerge") != "1") {
        TShapeFrame cell;
        cell.X = x;
        cell.Y = y;
        cell.W = w;
        cell.H = rowH;
        cell.Valid = true;
        cell = BoundedFrame(cell);
        TPptxColor own;
        const bool hasOwn = ResolveFill(tc->Child("tcPr"), nullptr, own);
        const bool header = rowIndex == 0 && firstRow;
        // RunStyle reads these two members, so they have to be set afresh for the cell before its
        // text is drawn.
        FCellTextColor.clear();
        FCellTextBold = false;
        TPptxColor fillColor = own, border{0.75, 0.75, 0.75};
        bool filled = hasOwn;
        double borderW = 0.5;
        if (!accent.empty()) {
          if (header) {
            // A fill of the cell's own is kept, but header text turns white and bold either way.
            if (!hasOwn) fillColor = accent;
            FCellTextColor = {1, 1, 1};
            FCellTextBold = true;
          } else if (!hasOwn) {
            double t = 0.2;
            // The share of accent colour mixed with white. Banding starts below the header: the
            // first body row gets 0.4 and the next 0.2. An accent channel of 0.2 at 0.4 becomes
            // 0.08 + 0.6 = 0.68.
            if (bandRow) t = ((rowIndex - (firstRow ? 1 : 0)) % 2 == 0) ? 0.4 : 0.2;
            fillColor.clear();
            for (double a : accent) fillColor.push_back(Clamp01(a * t + (1 - t)));
          }
          filled = true;
          border = {1, 1, 1};
          borderW = 1;
        }
        FCanvas->SaveState();
        try {
          DrawGeometry(cell, "rect", filled, fillColor, true, border, borderW);
        } catch (...) {
          FCanvas->RestoreState();
          throw;
        }
        FCanvas->RestoreState();
        try {
          // The lower cells of a vertical merge get fill and border but no text.
          if (tc->Attr("vMerge") != "1")
            DrawTextBody(tc->Child("txBody"), cell, nullptr, APart, std::string(), std::string(), true);
        } catch (...) {
          // Cleared on this way out as well, so that header colours can't reach text drawn outside
          // the table.
          FCellTextColor.clear();
          FCellTextBold = false;
          throw;
        }
        FCellTextColor.clear();
        FCellTextBold = false;
      }
      ci += span;
      x = Bounded(x + w);
    }
    // Rows stack by their computed heights, so a table can end below its frame.
    y = Bounded(y + rowH);
    ++rowIndex;
  }
}

// The nearest background wins: slide, then layout, then master. A background that is found but
// gives no colour also ends the search and leaves the page unpainted.
void TPptxConverter::DrawBackground() {
  TShapeFrame page;
  page.W = FSlideW;
  page.H = FSlideH;
  page.Valid = true;
  for (const TPptxPart* part : {FSlide, FLayout, FMaster}) {
    if (!part || !part->Xml) continue;
    const TpdfXmlNode* bg = Path2(part->Xml.get(), "cSld", "bg");
    if (!bg) continue;
    TPptxColor c;
    if (const TpdfXmlNode* pr = bg->Child("bgPr")) {
      // The part that owns the background is passed on, because the picture's id is resolved in
      // its relationships.
      if (DrawImage(part, Path2(pr, "blipFill", "blip"), page)) return;
      if (!ResolveFill(pr, nullptr, c)) return;
    } else if (const TpdfXmlNode* ref = bg->Child("bgRef")) {
      c = ResolveColor(ref);
      if (c.empty()) return;
    } else {
      // A bg element with neither form of content says nothing, so the next part is asked.
      continue;
    }
    FCanvas->SetFillColor(c[0], c[1], c[2]);
    FCanvas->Rectangle(PdfRectOf(page, FSlideH), true, false);
    return;
  }
}

// ---------------------------------------------------------------------------------------
// Slide loop and entry points

void TPptxConverter::Run() {
  const TPptxPart* pres = LoadPart("ppt/presentation.xml");
  if (!pres) throw EpdfError("Keine PowerPoint-Präsentation (ppt/presentation.xml fehlt).");
  // The size used when the presentation states none: 10 by 7.5 inches.
  FSlideW = 720;
  FSlideH = 540;
  if (const TpdfXmlNode* sz = pres->Xml->Child("sldSz")) {
    FSlideW = std::clamp(EmuToPt(sz->Attr("cx"), 720), kMinSlideSize, kMaxSlideSize);
    FSlideH = std::clamp(EmuToPt(sz->Attr("cy"), 540), kMinSlideSize, kMaxSlideSize);
  }
  if (const TpdfXmlNode* list = pres->Xml->Child("sldIdLst")) {
    for (const TpdfXmlNode* id : list->ChildrenOf("sldId")) {
      // The list gives the order of the slides; file names play no part in it. Entries whose
      // target or part can't be found are passed over.
      const std::string target = pres->Rel(id->Attr("r:id"));
      if (target.empty()) continue;
      FSlide = LoadPart(target);
      if (!FSlide) continue;
      // Hidden slides get no page.
      if (FSlide->Xml->Attr("show") == "0") continue;
      FLayout = LoadPart(FindRelTarget(FSlide, "slideLayout"));
      FMaster = FLayout ? LoadPart(FindRelTarget(FLayout, "slideMaster")) : nullptr;
      // Has to run before anything is drawn, as ResolveColor and ThemeFont read what it loads. It
      // takes a null master and then just clears the colours.
      LoadTheme(FMaster);
      TpdfPage* page = FDoc->InsertPage(FDoc->PageCount(), TpdfRect::Create(0, 0, FSlideW, FSlideH));
      // The new page was appended, so it is the last one.
      FPageIndex = FDoc->PageCount() - 1;
      auto canvas = TpdfCanvas::Create(FFonts.get(), page);
      // The canvas is owned by this loop pass and FCanvas only borrows it. It is set back to null
      // on both ways out so that it doesn't point to a destroyed canvas.
      FCanvas = canvas.get();
      try {
        DrawBackground();
        const TGroupTransform identity;
        // A slide with showMasterSp="0" hides the shapes of layout and master; a layout with it
        // hides those of the master only.
        if (FSlide->Xml->Attr("showMasterSp") != "0") {
          if (FMaster && (!FLayout || FLayout->Xml->Attr("showMasterSp") != "0"))
            DrawShapeTree(FMaster->Xml->Find("spTree"), FMaster, identity, true, 0);
          if (FLayout) DrawShapeTree(FLayout->Xml->Find("spTree"), FLayout, identity, true, 0);
        }
        DrawShapeTree(FSlide->Xml->Find("spTree"), FSlide, identity, false, 0);
        FCanvas->Finish();
      } catch (...) {
        FCanvas = nullptr;
        throw;
      }
      FCanvas = nullptr;
    }
  }
  // If no slide gave a page and the document had none before, one blank page is added.
  if (FDoc->PageCount() == 0) FDoc->InsertPage(0, TpdfRect::Create(0, 0, FSlideW, FSlideH));
  // Frames and fonts are shared by all slides, so they are finished once, after the last page.
  FFrames->Finish();
  FFonts->Finish();
}

bool PdfIsPptx(const TBytes& Data) {
  // A cheap look at the archive signature that spares other files the attempt to open them as a
  // zip.
  if (Data.size() < 4 || Data[0] != 'P' || Data[1] != 'K') return false;
  try {
    const TZipFile zip(std::span<const uint8_t>(Data.data(), Data.size()));
    return zip.IndexOf("ppt/presentation.xml") >= 0;
  } catch (const std::exception&) {
    // A damaged archive is an answer here, not an error.
    return false;
  }
}

void PdfImportPptx(TpdfDocument& ADoc, const TBytes& AData) {
  TPptxConverter converter(&ADoc, AData);
  converter.Run();
}
