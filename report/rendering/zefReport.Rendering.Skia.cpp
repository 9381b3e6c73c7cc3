/*
 * Turns the display list of a report page into Skia drawing calls and lays out texts with one
 * paragraph routine for both drawing and measuring. ZrSkiaWritePdf runs ZrSkiaDrawPage, which
 * passes its items in order to ZrSkiaDrawItem; that resolves rotation and picks a helper by kind.
 * ZrSkiaParagraph builds the text, sending tagged text through ZrAddRichText into a sink, and
 * TzrSkiaTextMeasurer uses the same paragraphs at the PDF scale, so measured heights agree with
 * the written file. Item geometry is in micrometres and is multiplied by a scale; colours carry
 * alpha in the top byte.
 */
#include "report/rendering/zefReport.Rendering.Skia.h"

#include <algorithm>
#include <cmath>
#include <unordered_map>

#include "platform/rtl/zefRtl.HtmlEntities.h"
#include "platform/rtl/zefRtl.Math.h"
#include "platform/rtl/zefRtl.SysUtils.h"
#include "platform/rtl/zefRtl.Unicode.h"
#include "platform/skia/zefSkia.Image.h"
#include "platform/skia/zefSkia.Pdf.h"
#include "report/rendering/zefReport.Rendering.Fonts.h"

namespace {

// Kept in double for page sizes and for converting points back to micrometres: a width of 210000
// gives about 595.28 points.
constexpr double kK = 72.0 / 25400.0;  // points per micrometre

bool IsHex(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }
// Valid only after IsHex: setting bit 0x20 makes a letter lower case, so 'F' and 'f' both give 15.
int HexVal(char c) { return c <= '9' ? c - '0' : (c | 0x20) - 'a' + 10; }

// A decimal number with "." over the whole text (blanks around allowed).
bool ReadNumber(std::string_view s, double& v) { return TryStrToFloat(Trim(s), v); }

// Accepts "12", "12pt" and "12,5pt" (read as 12.5) and multiplies by the factor. Text that is no
// number, such as "12px", and values not above zero return false and leave size alone, so callers
// keep the inherited size.
bool ReadSize(std::string value, float factor, float& size) {
  if (auto p = value.find("pt"); p != std::string::npos) value.erase(p, 2);
  std::replace(value.begin(), value.end(), ',', '.');
  double v;
  // Written as !(v > 0) so that NaN is refused along with zero and negative numbers.
  if (!ReadNumber(value, v) || !(v > 0)) return false;
  size = static_cast<float>(v * factor);
  return true;
}

// Passes the parsed runs on to a paragraph builder. It only holds a reference, so the builder has
// to outlive the sink, as it does in ZrSkiaParagraph.
class TBuilderSink : public TzrRichTextSink {
 public:
  explicit TBuilderSink(TSkParagraphBuilder& b) : FB(b) {}
  void PushStyle(const TRichStyle& s) override { FB.PushStyle(ZrRichTextStyle(s)); }
  void Pop() override { FB.Pop(); }
  void AddText(std::string_view t) override { FB.AddText(t); }

 private:
  TSkParagraphBuilder& FB;
};

}  // namespace

// ---- rich text ----------------------------------------------------------------------------

bool ZrParseHtmlColor(std::string_view AText, uint32_t& AColor) {
  const std::string s = LowerCase(Trim(AText));
  if (s.size() == 7 && s[0] == '#' && std::all_of(s.begin() + 1, s.end(), IsHex)) {
    uint32_t v = 0;
    for (size_t i = 1; i < 7; ++i) v = (v << 4) | static_cast<uint32_t>(HexVal(s[i]));
    // HTML colours have no alpha; without the opaque top byte the colour would count as fully
    // transparent.
    AColor = 0xFF000000u | v;
    return true;
  }
  if (s.size() == 4 && s[0] == '#' && std::all_of(s.begin() + 1, s.end(), IsHex)) {
    uint32_t v = 0;
    // Multiplying by 17 doubles a hex digit (8 becomes 0x88), so "#f80" gives the same colour as
    // "#ff8800".
    for (size_t i = 1; i < 4; ++i) v = (v << 8) | static_cast<uint32_t>(HexVal(s[i]) * 17);
    AColor = 0xFF000000u | v;
    return true;
  }
  static const std::pair<const char*, uint32_t> kNames[] = {
      {"black", 0x000000},  {"white", 0xFFFFFF}, {"red", 0xFF0000},    {"green", 0x008000}, {"blue", 0x0000FF},
      {"gray", 0x808080},   {"grey", 0x808080},  {"yellow", 0xFFFF00}, {"orange", 0xFFA500}, {"navy", 0x000080},
      {"maroon", 0x800000}, {"purple", 0x800080}, {"teal", 0x008080},  {"silver", 0xC0C0C0}, {"lime", 0x00FF00},
      {"aqua", 0x00FFFF},   {"fuchsia", 0xFF00FF}};
  for (const auto& [name, rgb] : kNames)
    if (s == name) {
      AColor = 0xFF000000u | rgb;
      return true;
    }
  return false;
}

std::string ZrDecodeHtmlEntities(std::string_view t) {
  // The few names report texts use, in any letter case; anything else stays as written.
  static constexpr TXmlNamedReference kNames[] = {{"amp", U'&'},   {"lt", U'<'},   {"gt", U'>'},
                                                  {"quot", U'"'},  {"apos", U'\''}, {"nbsp", 0xA0},
                                                  {"euro", 0x20AC}};
  static const TXmlDecodeOptions kOptions{
      .Names = kNames, .NamesIgnoreCase = true, .MaxNameLength = 9, .AmpersandEndsName = false};
  std::string out;
  out.reserve(t.size());
  XmlDecodeText(t, out, kOptions);
  return out;
}

// Searches a lowercased copy but cuts the value from the original, so a font face keeps its letter
// case. AName must therefore be given in lower case. A missing attribute and an empty one both
// return "".
std::string ZrHtmlAttribute(std::string_view ATag, std::string_view AName) {
  const std::string lower = LowerCase(ATag);
  const size_t p = lower.find(std::string(AName) + "=");
  if (p == std::string::npos) return "";
  size_t v = p + AName.size() + 1;
  if (v >= ATag.size()) return "";
  if (ATag[v] == '"' || ATag[v] == '\'') {
    const char q = ATag[v];
    const size_t e = ATag.find(q, v + 1);
    // Without a closing quote the value runs to the end of the tag.
    return std::string(ATag.substr(v + 1, e == std::string_view::npos ? std::string_view::npos : e - v - 1));
  }
  // An unquoted value also ends at a slash, so "size=12/" yields "12".
  const size_t e = ATag.find_first_of(" />", v);
  return std::string(ATag.substr(v, e == std::string_view::npos ? std::string_view::npos : e - v));
}

TSkTextStyle ZrRichTextStyle(const TRichStyle& s) {
  TSkTextStyle t;
  if (!s.Family.empty()) t.FontFamilies = {s.Family};
  // Keeps a tiny or zero size from reaching the paragraph; one output unit is the floor.
  t.FontSize = std::max(1.0f, s.Size);
  t.FontStyle = {s.Bold ? 700 : 400, 5, s.Italic};
  // The decorations are bit flags, so underline and strike-through can be on together.
  t.Decorations = (s.Underline ? tdUnderline : 0) | (s.Strike ? tdLineThrough : 0);
  t.Color = s.Color;
  return t;
}

// Reads the text once from left to right. cur is the style in force; saved and names are parallel
// stacks holding, for each open tag, the style before it and its canonical name. Every PushStyle
// on the sink matches one stack entry, which keeps pushes and pops balanced even when tags are
// badly nested or left open.
void ZrAddRichText(TzrRichTextSink& ASink, std::string_view t, const TRichStyle& AInitial, float APtToOutput) {
  TRichStyle cur = AInitial;
  std::vector<TRichStyle> saved;
  std::vector<std::string> names;
  std::unordered_map<std::string, size_t> open;  // entries per name: closing tags without one cost nothing
  bool seenP = false;
  size_t i = 0;
  while (i < t.size()) {
    const size_t lt = t.find('<', i);
    // Also true when no further tag exists, because lt is then npos; the remaining text is sent
    // and the loop ends below.
    if (lt != i) {
      std::string chunk(t.substr(i, lt == std::string_view::npos ? std::string_view::npos : lt - i));
      std::string flat;
      flat.reserve(chunk.size());
      // Line breaks in the source count as blanks, and CR LF becomes a single one; only tags
      // produce real breaks.
      for (size_t k = 0; k < chunk.size(); ++k) {
        if (chunk[k] == '\r' && k + 1 < chunk.size() && chunk[k + 1] == '\n') {
          flat += ' ';
          ++k;
        } else if (chunk[k] == '\n') {
          flat += ' ';
        } else {
          flat += chunk[k];
        }
      }
      // Entities are decoded after the tags have been found, so "&lt;b&gt;" shows as the text <b>
      // and does not start bold.
      ASink.AddText(ZrDecodeHtmlEntities(flat));
      if (lt == std::string_view::npos) break;
    }
    const size_t gt = t.find('>', lt);
    // A "<" that is never closed is ordinary text: "5 < 6" sends "5 " and then "< 6".
    if (gt == std::string_view::npos) {
      ASink.AddText(ZrDecodeHtmlEntities(t.substr(lt)));
      break;
    }
    // Moved past the tag before any of the continue statements below, so each pass makes progress.
    i = gt + 1;
    std::string tag = Trim(t.substr(lt + 1, gt - lt - 1));
    const bool closing = !tag.empty() && tag[0] == '/';
    if (closing) tag = Trim(std::string_view(tag).substr(1));
    std::string name = LowerCase(tag);
    // Only the name before the first blank counts, and slashes are dropped next, so "br", "br/"
    // and "br /" are all the same tag.
    if (auto sp = name.find(' '); sp != std::string::npos) name.erase(sp);
    name.erase(std::remove(name.begin(), name.end(), '/'), name.end());
    if (name == "br") {
      ASink.AddText("\n");
      continue;
    }
    if (name == "p") {
      // A break goes between paragraphs, not before the first: "<p>a</p><p>b</p>" gives "a", a
      // line break and "b".
      if (!closing && seenP) ASink.AddText("\n");
      seenP = true;
      continue;
    }
    if (closing) {
      // Uses the same canonical names as the opening branch below, so a strong tag can be closed
      // by </b>.
      if (name == "strong") name = "b";
      else if (name == "em") name = "i";
      else if (name == "strike" || name == "del") name = "s";
      // A closing tag without an open partner is ignored. The count also guarantees that the
      // backward search finds an entry, so k cannot drop below zero. find is used so that unknown
      // names add no map entries.
      auto it = open.find(name);
      if (it == open.end() || it->second == 0) continue;
      size_t k = names.size();
      while (k > 0 && names[k - 1] != name) --k;
      --k;  // the entry found
      // Closing an outer tag closes everything opened inside it. For "<b><i>x</b>y</i>", </b> pops
      // both entries and y is plain; the later </i> finds a count of zero and does nothing.
      cur = saved[k];
      for (size_t j = names.size(); j > k; --j) {
        ASink.Pop();
        --open[names[j - 1]];
      }
      names.resize(k);
      saved.resize(k);
      continue;
    }
    std::string pushed;
    TRichStyle next = cur;
    if (name == "b" || name == "strong") {
      pushed = "b";
      next.Bold = true;
    } else if (name == "i" || name == "em") {
      pushed = "i";
      next.Italic = true;
    } else if (name == "u") {
      pushed = "u";
      next.Underline = true;
    } else if (name == "s" || name == "strike" || name == "del") {
      pushed = "s";
      next.Strike = true;
    } else if (name == "sup" || name == "sub" || name == "small") {
      pushed = name;
      // Only the size changes, and nested tags multiply: size 10 becomes 7, then 4.9.
      next.Size *= 0.7f;
    } else if (name == "big") {
      pushed = "big";
      next.Size *= 1.25f;
    } else if (name == "font") {
      pushed = "font";
      // A colour or size that cannot be read leaves the inherited value in next. The entry is
      // pushed all the same, so the closing tag finds its partner.
      ZrParseHtmlColor(ZrHtmlAttribute(tag, "color"), next.Color);
      const std::string face = ZrHtmlAttribute(tag, "face");
      if (!face.empty()) next.Family = face;
      ReadSize(ZrHtmlAttribute(tag, "size"), APtToOutput, next.Size);
    } else if (name == "span") {
      pushed = "span";
      const std::string style = ZrHtmlAttribute(tag, "style");
      size_t from = 0;
      // Walks the declarations separated by semicolons; the last one needs no semicolon, since the
      // end of the string stands in for it.
      while (from <= style.size()) {
        size_t semi = style.find(';', from);
        if (semi == std::string::npos) semi = style.size();
        const std::string_view part = std::string_view(style).substr(from, semi - from);
        from = semi + 1;
        const size_t colon = part.find(':');
        const std::string value = Trim(colon == std::string_view::npos ? part : part.substr(colon + 1));
        // The key is the whole declaration in lower case and is tested by prefix, so "color: red"
        // matches while "background-color: red" does not.
        const std::string key = LowerCase(Trim(part));
        if (key.starts_with("color")) {
          ZrParseHtmlColor(value, next.Color);
        } else if (key.starts_with("font-size")) {
          ReadSize(LowerCase(value), APtToOutput, next.Size);
        } else if (key.starts_with("font-weight")) {
          int32_t w = 400;
          // A word such as "bold" is no number and falls back to 400, after which the comparison
          // by name decides. Numbers from 600 up are bold; "500" or "normal" switches an inherited
          // bold off.
          if (!TryStrToInt(value, w)) w = 400;
          next.Bold = LowerCase(value) == "bold" || w >= 600;
        } else if (key.starts_with("font-style")) {
          next.Italic = LowerCase(value) == "italic";
        } else if (key.starts_with("font-family")) {
          std::string f = value;
          f.erase(std::remove(f.begin(), f.end(), '\''), f.end());
          next.Family = Trim(f);
        } else if (key.starts_with("text-decoration")) {
          const std::string v = LowerCase(value);
          // Both flags are set anew, so "none" removes an inherited underline and strike-through.
          next.Underline = v.find("underline") != std::string::npos;
          next.Strike = v.find("line-through") != std::string::npos;
        }
        if (semi == style.size()) break;
      }
    } else {
      // Skips the push, so the matching closing tag finds no entry and is ignored as well.
      continue;  // unknown tags change nothing
    }
    // The old style must be saved before cur is replaced; it is what the closing tag restores. The
    // sink receives the complete new style, not just the difference.
    saved.push_back(cur);
    names.push_back(pushed);
    ++open[pushed];
    cur = next;
    ASink.PushStyle(cur);
  }
  // Closes the tags the text left open, so the sink ends at the level it started from.
  for (size_t j = 0; j < names.size(); ++j) ASink.Pop();
}

// ---- paragraphs and drawing ---------------------------------------------------------------

std::unique_ptr<TSkParagraph> ZrSkiaParagraph(const TzrDrawItem& AItem, float AScale) {
  TSkTextStyle ts;
  if (!AItem.FontFamily.empty()) ts.FontFamilies = {AItem.FontFamily};
  // Points become micrometres and then output units: 12 pt is 12 at kZrPdfScale and 16 at a scale
  // of 96 / 25400.
  ts.FontSize = std::max(1.0f, static_cast<float>(AItem.FontSize * kZrPointToMicron * AScale));
  ts.FontStyle = {AItem.Bold ? 700 : 400, 5, AItem.Italic};
  ts.Decorations = AItem.Underline ? tdUnderline : tdNoDecoration;
  ts.Color = AItem.TextColor;
  TSkParagraphStyle ps;
  ps.TextStyle = ts;
  if (AItem.TextDirection == tdRightToLeft) ps.TextDirection = TSkTextDirection::RTL;
  ps.TextAlign = AItem.Align == haCenter  ? TSkTextAlign::Center
                 : AItem.Align == haRight ? TSkTextAlign::Right
                 : AItem.Align == haJustify ? TSkTextAlign::Justify
                                            : TSkTextAlign::Left;
  TSkParagraphBuilder b(ps, ZrSharedFontProvider(), true);
  if (!AItem.RichText) {
    b.AddText(AItem.Text);
  } else {
    // Starts from the same values as the paragraph's own style, so text outside any tag looks like
    // a plain item.
    TRichStyle init{AItem.FontFamily, ts.FontSize, AItem.Bold, AItem.Italic, AItem.Underline, false, AItem.TextColor};
    TBuilderSink sink(b);
    // The factor turns sizes given in tags from points into output units, matching the conversion
    // of the item's own font size.
    ZrAddRichText(sink, AItem.Text, init, static_cast<float>(AScale * kZrPointToMicron));
  }
  return b.Build();
}

namespace {

// Style and width matter for strokes only. Dash lengths are multiples of the width, so the pattern
// keeps its proportions at any scale: lsDash at width 2 draws 8 and skips 4. Styles without a case
// give a solid line.
TSkPaint ZrSkiaPaint(bool AStroke, uint32_t AColor, TzrLineStyle AStyle, float AWidth) {
  TSkPaint p;
  p.SetStyle(AStroke ? TSkPaintStyle::Stroke : TSkPaintStyle::Fill);
  p.SetAntiAlias(true);
  p.SetColor(AColor);
  if (!AStroke) return p;
  // The floor keeps a very thin line from shrinking to zero width at a small scale.
  const float w = std::max(AWidth, 0.1f);
  p.SetStrokeWidth(w);
  std::vector<float> dash;
  switch (AStyle) {
    case lsDash: dash = {4 * w, 2 * w}; break;
    case lsDot: dash = {w, 1.5f * w}; break;
    case lsDashDot: dash = {4 * w, 1.5f * w, w, 1.5f * w}; break;
    default: break;
  }
  if (!dash.empty()) p.SetPathEffect(TSkPathEffect::MakeDash(dash, 0));
  return p;
}

bool HasFill(const TzrDrawItem& it) { return (it.FillColor >> 24) != 0; }
// The width is still in micrometres here, so anything below one micrometre means no stroke,
// whatever the scale.
bool HasStroke(const TzrDrawItem& it) { return it.StrokeWidth >= 1 && (it.StrokeColor >> 24) != 0; }
TSkPaint StrokeOf(const TzrDrawItem& it, float scale) {
  return ZrSkiaPaint(true, it.StrokeColor, it.LineStyle, static_cast<float>(it.StrokeWidth) * scale);
}

TRectF ItemRect(const TzrDrawItem& it, float scale) {
  // Right and bottom are added up before scaling, so an item starting where another ends gets
  // exactly the same edge. Negative widths or heights are kept; lines use them for their
  // direction.
  return {static_cast<float>(it.Left) * scale, static_cast<float>(it.Top) * scale,
          static_cast<float>(it.Left + it.Width) * scale, static_cast<float>(it.Top + it.Height) * scale};
}

// Kappa of a quarter circle as a cubic.
constexpr float kKappa = 0.5522847498f;

// Four cubic arcs, one per quarter, starting at the rightmost point and passing the bottom, left
// and top in turn.
ISkPath OvalPath(const TRectF& r) {
  const float cx = (r.Left + r.Right) / 2, cy = (r.Top + r.Bottom) / 2, rx = r.Width() / 2, ry = r.Height() / 2;
  TSkPathBuilder b;
  b.MoveTo(cx + rx, cy)
      .CubicTo(cx + rx, cy + ry * kKappa, cx + rx * kKappa, cy + ry, cx, cy + ry)
      .CubicTo(cx - rx * kKappa, cy + ry, cx - rx, cy + ry * kKappa, cx - rx, cy)
      .CubicTo(cx - rx, cy - ry * kKappa, cx - rx * kKappa, cy - ry, cx, cy - ry)
      .CubicTo(cx + rx * kKappa, cy - ry, cx + rx, cy - ry * kKappa, cx + rx, cy)
      .Close();
  return b.Detach();
}

// Takes the rectangle by value because a rounded one may need its edges swapped before the radius
// is limited.
ISkPath RectPath(TRectF r, float radius) {
  TSkPathBuilder b;
  if (radius <= 0) {
    b.MoveTo(r.Left, r.Top).LineTo(r.Right, r.Top).LineTo(r.Right, r.Bottom).LineTo(r.Left, r.Bottom).Close();
    return b.Detach();
  }
  if (r.Right < r.Left) std::swap(r.Left, r.Right);
  if (r.Bottom < r.Top) std::swap(r.Top, r.Bottom);
  // The radius is capped at half the shorter side, so corners cannot overlap: a 10 by 4 box with
  // radius 5 uses 2. k is how far the curve's control points lie from the corner.
  const float rr = std::min({radius, r.Width() / 2, r.Height() / 2}), k = rr * (1 - kKappa);
  b.MoveTo(r.Left + rr, r.Top)
      .LineTo(r.Right - rr, r.Top)
      .CubicTo(r.Right - k, r.Top, r.Right, r.Top + k, r.Right, r.Top + rr)
      .LineTo(r.Right, r.Bottom - rr)
      .CubicTo(r.Right, r.Bottom - k, r.Right - k, r.Bottom, r.Right - rr, r.Bottom)
      .LineTo(r.Left + rr, r.Bottom)
      .CubicTo(r.Left + k, r.Bottom, r.Left, r.Bottom - k, r.Left, r.Bottom - rr)
      .LineTo(r.Left, r.Top + rr)
      .CubicTo(r.Left, r.Top + k, r.Left + k, r.Top, r.Left + rr, r.Top)
      .Close();
  return b.Detach();
}

void FillAndStroke(TSkCanvas& c, const TzrDrawItem& it, const ISkPath& path, float scale) {
  // The fill comes first, since the stroke is centred on the edge and its inner half would
  // otherwise be covered.
  if (HasFill(it)) c.DrawPath(path, ZrSkiaPaint(false, it.FillColor, lsSolid, 0));
  if (HasStroke(it)) c.DrawPath(path, StrokeOf(it, scale));
}

void ZrSkiaDrawText(TSkCanvas& c, const TzrDrawItem& it, const TRectF& r, float scale) {
  if (it.Text.empty() || !(r.Width() > 0) || !(r.Height() > 0)) return;
  auto p = ZrSkiaParagraph(it, scale);
  float width = r.Width();
  if (!it.WordWrap) {
    // Without wrapping, a first layout at a huge width finds the natural width. The second uses at
    // least the box width, so alignment still works inside the box; the extra unit keeps rounding
    // from breaking the line.
    p->Layout(100000);
    width = std::max(r.Width(), p->MaxIntrinsicWidth() + 1);
  }
  p->Layout(width);
  const float h = p->Height();
  float y = it.VAlign == vaCenter ? r.Top + (r.Height() - h) / 2 : it.VAlign == vaBottom ? r.Bottom - h : r.Top;
  // Text taller than its box starts at the top whatever the alignment, so the clip cuts off the
  // end and not the first lines.
  if (h > r.Height()) y = r.Top;
  c.Save();
  c.ClipRect(r, TSkClipOp::Intersect, false);
  p->Paint(c, r.Left, y);
  c.Restore();
}

void ZrSkiaAnnotate(TSkCanvas& c, const TzrDrawItem& it, const TRectF& r) {
  // Destination and link are independent, so an item may have both. A leading "#" links to the
  // destination of that name in the document; other targets must pass ZrIsAllowedLinkTarget, or
  // the text is drawn without a link.
  if (!it.Anchor.empty()) SkAnnotateNamedDestination(c, {r.Left, r.Top}, it.Anchor);
  if (it.Hyperlink.empty()) return;
  if (it.Hyperlink[0] == '#') SkAnnotateLinkToDestination(c, r, std::string_view(it.Hyperlink).substr(1));
  else if (ZrIsAllowedLinkTarget(it.Hyperlink)) SkAnnotateRectWithURL(c, r, it.Hyperlink);
}

TRectF Centered(const TRectF& r, float w, float h) {
  const float cx = (r.Left + r.Right) / 2, cy = (r.Top + r.Bottom) / 2;
  return {cx - w / 2, cy - h / 2, cx + w / 2, cy + h / 2};
}

void ZrSkiaDrawSvg(TSkCanvas& c, const TzrDrawItem& it, const TRectF& r) {
  auto doc = TSkSvgDocument::Make(it.ImageData);
  if (!doc) return;
  float nw = 0, nh = 0;
  // An SVG without a usable size takes the size of the box, which also keeps zero out of the
  // divisions below.
  if (!doc->IntrinsicSize(nw, nh) || !(nw > 0) || !(nh > 0)) {
    nw = r.Width();
    nh = r.Height();
  }
  TRectF d = r;
  if (it.ImageMode == imFit) {
    // The smaller ratio keeps the whole picture visible: 200 by 100 in a 100 by 100 box gives 0.5,
    // so 100 by 50.
    const float f = std::min(r.Width() / nw, r.Height() / nh);
    d = Centered(r, nw * f, nh * f);
  } else if (it.ImageMode == imCenter) {
    // Natural size at 96 pixels per inch. The scale is not passed in, so it is recovered as drawn
    // width over item width; the minimum of 1 avoids dividing by zero.
    d = Centered(r, static_cast<float>(nw * 25400.0 / 96 * (r.Width() / std::max<double>(1, it.Width))),
                 static_cast<float>(nh * 25400.0 / 96 * (r.Height() / std::max<double>(1, it.Height))));
  }
  c.Save();
  c.ClipRect(r, TSkClipOp::Intersect, false);
  // Scaling applies first, then the move; in the other order the target position would be scaled
  // too.
  c.Concat(TMatrix::CreateScaling(d.Width() / nw, d.Height() / nh) * TMatrix::CreateTranslation(d.Left, d.Top));
  doc->Render(c, nw, nh);
  c.Restore();
}

void ZrSkiaDrawImage(TSkCanvas& c, const TzrDrawItem& it, const TRectF& r, float scale) {
  if (it.ImageData.empty() || !(r.Width() > 0) || !(r.Height() > 0)) return;
  // The format is detected from the data, and SVG is handled before the bitmap decoder is tried.
  // Bitmap data that cannot be decoded draws nothing.
  if (ZrDetectImageFormat(it.ImageData) == "svg") {
    ZrSkiaDrawSvg(c, it, r);
    return;
  }
  ISkImage img = SkDecodeImage(it.ImageData);
  if (!img) return;
  const float iw = static_cast<float>(img->Width()), ih = static_cast<float>(img->Height());
  TRectF d = r;
  if (it.ImageMode == imFit) {
    const float f = std::min(r.Width() / iw, r.Height() / ih);
    d = Centered(r, iw * f, ih * f);
  } else if (it.ImageMode == imCenter) {
    const float px = static_cast<float>(25400.0 / 96) * scale;
    d = Centered(r, iw * px, ih * px);
  }
  c.Save();
  c.ClipRect(r, TSkClipOp::Intersect, false);
  // Transparency is the opposite of alpha: 0.25 draws at 0.75. Zero or less is opaque, and values
  // above 1 end at fully transparent.
  const float alpha = it.Transparency > 0 ? std::clamp(1 - it.Transparency, 0.0f, 1.0f) : 1.0f;
  SkDrawImageCubic(c, img, d, TSkCubicResampler::Mitchell(), alpha);
  c.Restore();
}

void ZrSkiaDrawPolygon(TSkCanvas& c, const TzrDrawItem& it, float scale) {
  if (it.Points.size() < 2) return;
  TSkPathBuilder b;
  for (size_t i = 0; i < it.Points.size(); ++i) {
    // Points are relative to the item's top left corner, so moving the item moves the whole shape.
    const float x = static_cast<float>(it.Left + it.Points[i].X) * scale;
    const float y = static_cast<float>(it.Top + it.Points[i].Y) * scale;
    if (i == 0) b.MoveTo(x, y);
    else b.LineTo(x, y);
  }
  if (it.Closed) b.Close();
  ISkPath path = b.Detach();
  // An open shape is never filled, even if it has a fill colour.
  if (it.Closed && HasFill(it)) c.DrawPath(path, ZrSkiaPaint(false, it.FillColor, lsSolid, 0));
  if (HasStroke(it)) {
    TSkPaint p = StrokeOf(it, scale);
    p.SetStrokeCap(TSkStrokeCap::Round);
    p.SetStrokeJoin(TSkStrokeJoin::Round);
    c.DrawPath(path, p);
  }
}

}  // namespace

bool ZrIsAllowedLinkTarget(std::string_view AUrl) {
  // Compared in lower case because URL schemes ignore case; a target without a scheme is refused.
  const std::string l = LowerCase(AUrl);
  return l.starts_with("http://") || l.starts_with("https://") || l.starts_with("mailto:");
}

void ZrSkiaDrawItem(TSkCanvas& ACanvas, const TzrDrawItem& AItem, float AScale) {
  const TRectF r = ItemRect(AItem, AScale);
  if (AItem.Rotation != 0) {
    // The copy has no rotation, so the recursive call goes straight to the drawing below and the
    // recursion ends after one level.
    TzrDrawItem copy = AItem;
    copy.Rotation = 0;
    const float cx = (r.Left + r.Right) / 2, cy = (r.Top + r.Bottom) / 2;
    // The angle is negated because y grows downwards: a Rotation of 90 turns the right end of a
    // text upwards.
    const double a = -static_cast<double>(AItem.Rotation) * M_PI / 180;
    TMatrix rot;
    rot.m11 = static_cast<float>(std::cos(a));
    rot.m12 = static_cast<float>(std::sin(a));
    rot.m21 = -rot.m12;
    rot.m22 = rot.m11;
    ACanvas.Save();
    // Moves the centre to the origin, turns, and moves back, so the item spins about its own
    // middle.
    ACanvas.Concat(TMatrix::CreateTranslation(-cx, -cy) * rot * TMatrix::CreateTranslation(cx, cy));
    ZrSkiaDrawItem(ACanvas, copy, AScale);
    ACanvas.Restore();
    return;
  }
  switch (AItem.Kind) {
    case zdkRect:
      FillAndStroke(ACanvas, AItem, RectPath(r, static_cast<float>(AItem.CornerRadius) * AScale), AScale);
      break;
    case zdkLine:
      if (HasStroke(AItem)) {
        TSkPathBuilder b;
        // Runs from the top left to the bottom right corner; a negative height makes the line rise
        // instead.
        b.MoveTo(r.Left, r.Top).LineTo(r.Right, r.Bottom);
        ACanvas.DrawPath(b.Detach(), StrokeOf(AItem, AScale));
      }
      break;
    case zdkText:
      ZrSkiaDrawText(ACanvas, AItem, r, AScale);
      if (!AItem.Hyperlink.empty() || !AItem.Anchor.empty()) ZrSkiaAnnotate(ACanvas, AItem, r);
      break;
    case zdkImage:
      ZrSkiaDrawImage(ACanvas, AItem, r, AScale);
      break;
    case zdkEllipse:
      FillAndStroke(ACanvas, AItem, OvalPath(r), AScale);
      break;
    case zdkPolygon:
      ZrSkiaDrawPolygon(ACanvas, AItem, AScale);
      break;
  }
}

void ZrSkiaDrawPage(TSkCanvas& ACanvas, const TzrRenderedPage& APage, bool ABackground, float AScale) {
  if (ABackground) {
    TSkPaint white;
    white.SetColor(0xFFFFFFFF);
    ACanvas.DrawRect({0, 0, static_cast<float>(APage.Width()) * AScale, static_cast<float>(APage.Height()) * AScale},
                     white);
  }
  // List order is stacking order: later items cover earlier ones.
  for (const TzrDrawItem& it : APage.Items()) ZrSkiaDrawItem(ACanvas, it, AScale);
}

void ZrSkiaWritePdf(const TzrRenderedReport& AReport, const std::vector<int32_t>& APages, TStream& AStream) {
  TSkPdfMetadata meta;
  meta.Title = AReport.Title();
  meta.Creator = "zefReport";
  meta.Producer = "zefReport (Skia/PDF)";
  meta.RasterDpi = 72;
  // The document writes through this reference to the stream, so the stream must stay valid until
  // Close below has finished.
  TSkPdfDocument doc([&AStream](const uint8_t* d, size_t n) { AStream.WriteBuffer(d, static_cast<int64_t>(n)); },
                     meta);
  int32_t last = 0;
  for (int32_t entry : APages) {
    // Blank pages reuse the last real size, starting with page 0: for -1, 2, -1 the first blank
    // has the size of page 0 and the second that of page 2.
    if (entry >= 0) last = entry;
    const TzrRenderedPage* page = AReport.GetPage(last);
    TSkCanvas* c = doc.BeginPage(static_cast<float>(page->Width() * kK), static_cast<float>(page->Height() * kK));
    if (entry >= 0) ZrSkiaDrawPage(*c, *page, true, kZrPdfScale);
    doc.EndPage();
  }
  doc.Close();
}

// ---- measuring ------------------------------------------------------------------------------

int64_t TzrSkiaTextMeasurer::MeasureHeight(const TzrDrawItem& AItem) {
  if (AItem.Text.empty()) return 0;
  auto p = ZrSkiaParagraph(AItem, kZrPdfScale);
  // Wrapped text gets the item's width in points, at least 1; otherwise only explicit breaks start
  // new lines. The height is rounded up, so 14 points (4938.9 micrometres) become 4939 and the box
  // is not too short.
  p->Layout(AItem.WordWrap ? static_cast<float>(std::max(1.0, static_cast<double>(AItem.Width) * kK)) : 100000.0f);
  // Saturating: an absurd font size must not wrap into a negative height.
  return Ceil(p->Height() / kK);
}

bool TzrSkiaTextMeasurer::SplitText(const TzrDrawItem& AItem, int64_t AMaxHeight, std::string& AFirst,
                                    std::string& ARest) {
  // Set first, so every early return reports an empty first part and the whole text as the rest.
  // Rich text is not split, because a cut could separate a tag from its closing partner.
  AFirst.clear();
  ARest = AItem.Text;
  if (AItem.Text.empty() || !AItem.WordWrap || AItem.RichText) return false;
  auto p = ZrSkiaParagraph(AItem, kZrPdfScale);
  p->Layout(static_cast<float>(std::max(1.0, static_cast<double>(AItem.Width) * kK)));
  const auto lines = p->LineMetrics();
  size_t fit = 0;
  // Counts lines whose lower edge stays within the limit. With edges at 14, 28 and 42 points
  // (4939, 9878 and 14817 micrometres) and a limit of 10000, two lines fit and the third starts
  // the rest.
  while (fit < lines.size() && (lines[fit].Baseline + lines[fit].Descent) / kK <= static_cast<double>(AMaxHeight))
    ++fit;
  // If no line fits, or all do, there is nothing to divide.
  if (fit == 0 || fit == lines.size()) return false;
  const std::u16string& text = p->Text();
  // Line starts are UTF-16 positions, so the cut is made in the paragraph's own text and each half
  // is converted back to UTF-8.
  const size_t s = lines[fit].StartIndex;
  if (s > text.size()) return false;
  // Drops the blank or line break at the cut, which would otherwise end the first part.
  const std::string first = TrimRight(Utf16ToUtf8(std::u16string_view(text).substr(0, s)));
  const std::string rest = Utf16ToUtf8(std::u16string_view(text).substr(s));
  if (first.empty() || rest.empty()) return false;
  AFirst = first;
  ARest = rest;
  return true;
}
