/*
 * Turns a document's annotations into a list of comments and carries them out and back in: as
 * threads with replies and review states, as XFDF text, as painted page content and as a separate
 * summary document. Export and summary read annotations through PdfReadAnnotations and leave the
 * source alone, while import and flattening change the document through a TpdfAnnotator. Each of
 * these two finishes that annotator on success and on failure, since it holds the fonts of the
 * appearances it drew. XFDF input runs from a scanner through a tag handler into a node tree, from
 * which the import creates one annotation per usable element.
 */
#include "pdf/forms/zefPdf.Comments.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <unordered_map>

#include "pdf/core/zefPdf.Document.h"
#include "pdf/core/zefPdf.Errors.h"
#include "pdf/core/zefPdf.Objects.h"
#include "pdf/text/zefPdf.Content.h"
#include "pdf/write/zefPdf.Metadata.h"
#include "pdf/write/zefPdf.Writer.h"
#include "platform/rtl/zefRtl.DateUtils.h"
#include "platform/rtl/zefRtl.HtmlEntities.h"
#include "platform/rtl/zefRtl.Unicode.h"

using namespace zef::pdf::comments;

// ---------------------------------------------------------------------------------------
// Comment view

bool PdfIsComment(const TpdfAnnotation& AAnnot) {
  // Links, form fields and popups are annotations to the format but say nothing a reviewer wrote,
  // so they are ruled out by kind first.
  if (AAnnot.Kind == akLink || AAnnot.Kind == akWidget || AAnnot.Kind == akPopup) return false;
  const std::string& s = AAnnot.Subtype;
  // The remaining names are told apart by text because they all arrive as akOther. Any other
  // unknown subtype, such as FileAttachment, still counts as a comment here, although the XFDF
  // export has no element for it.
  return !s.empty() && s != "Widget" && s != "PrinterMark" && s != "TrapNet" && s != "Watermark";
}

// Works in two passes because a reply may stand before its parent or on another page: the first
// collects the roots and the reply links, the second hangs each reply on its root. Comments keep
// page order, then Annots order.
std::vector<TpdfComment> PdfReadComments(TpdfDocument* ADocument) {
  std::vector<TpdfAnnotation> all;
  const int32_t pages = ADocument->PageCount();
  for (int32_t i = 0; i < pages; ++i)
    for (TpdfAnnotation& a : PdfReadAnnotations(ADocument, i))
      if (PdfIsComment(a)) all.push_back(std::move(a));

  std::vector<TpdfComment> result;
  // Positions are stored rather than pointers, because result still grows and may move its
  // elements while the map is being filled.
  std::unordered_map<int32_t, size_t> roots;  // object number -> position in result
  std::unordered_map<int32_t, size_t> links;  // object number -> first reply record
  for (size_t i = 0; i < all.size(); ++i) {
    const TpdfAnnotation& a = all[i];
    if (a.InReplyTo < 0) {
      // An annotation embedded directly in Annots has number -1 and cannot be referred to, so it
      // is listed without an entry here. The position is taken before the push and is therefore
      // the index of the new element.
      if (a.Num >= 0) roots[a.Num] = result.size();
      result.push_back(TpdfComment{a, {}, rsNone, {}});
    } else {
      // emplace keeps the first record when one number occurs twice.
      links.emplace(a.Num, i);
    }
  }
  for (const TpdfAnnotation& r : all) {
    if (r.InReplyTo < 0) continue;
    int32_t target = r.InReplyTo;
    auto root = roots.find(target);
    // Climbs from reply to reply until a root turns up, which flattens nested threads onto that
    // root. If 12 answers 11 and 11 answers root 10, target 11 is no root, its link gives 10, and
    // one step suffices. The limit of 20 steps also ends a ring of replies that answer each other.
    for (int32_t hops = 1; root == roots.end() && hops < 21; ++hops) {
      auto link = links.find(target);
      if (link == links.end()) break;
      target = all[link->second].InReplyTo;
      root = roots.find(target);
    }
    // A reply whose chain leads to no root is left out of the view.
    if (root == roots.end()) continue;
    TpdfComment& c = result[root->second];
    // A review record sets the state and is not listed as a reply. With several, the last in
    // reading order wins, since dates are not compared. Records of another state model fall
    // through and are treated like replies.
    if (r.StateModel == "Review" && !r.State.empty()) {
      c.State = PdfReviewStateFromName(r.State);
      c.StateAuthor = r.Author;
    } else if (r.ReplyType != "Group") {
      // Members of a group are part of their parent's markup rather than an answer to it, so they
      // do not appear among the replies.
      c.Replies.push_back(r);
    }
  }
  return result;
}

// ---------------------------------------------------------------------------------------
// XFDF export

std::string PdfXmlEscape(std::string_view AText, bool AAttribute) {
  // Makes text fit for XML content or, with AAttribute, for a double-quoted attribute value. The
  // input must be unescaped, or its ampersands would be escaped twice.
  std::string out;
  out.reserve(AText.size());
  for (char ch : AText) {
    // Bytes of multi-byte UTF-8 characters are negative where char is signed and would fail the
    // 0x20 test below; as unsigned values they pass through unchanged.
    const auto c = static_cast<unsigned char>(ch);
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      // An XML parser turns a raw carriage return into a line feed, and inside attributes also
      // tabs and line feeds into blanks. Character references survive both, hence the different
      // treatment by AAttribute.
      case '\r': out += "&#xD;"; break;
      case '\t': out += AAttribute ? "&#x9;" : "\t"; break;
      case '\n': out += AAttribute ? "&#xA;" : "\n"; break;
      default:
        if (c >= 0x20) out += ch;  // other C0 controls cannot stand in XML 1.0
    }
  }
  return out;
}

namespace {

// An empty result marks a kind without an XFDF element, and the export skips it. CreateFromElement
// knows the same names, so a new one has to be added in both places.
std::string_view ElementName(TpdfAnnotKind AKind) {
  switch (AKind) {
    case akText: return "text";
    case akFreeText: return "freetext";
    case akHighlight: return "highlight";
    case akUnderline: return "underline";
    case akStrikeOut: return "strikeout";
    case akSquiggly: return "squiggly";
    case akInk: return "ink";
    case akSquare: return "square";
    case akCircle: return "circle";
    case akLine: return "line";
    case akStamp: return "stamp";
    case akPolygon: return "polygon";
    case akPolyLine: return "polyline";
    case akCaret: return "caret";
    default: return {};
  }
}

// Gives "#RRGGBB". The colour 1, 0.92, 0.23 becomes 255, 234.6 and 58.65, rounded to 255, 235 and
// 59, and so "#FFEB3B". With fewer than three components the result is black.
std::string ColorText(const std::vector<double>& AColor) {
  std::string out = "#";
  for (int32_t i = 0; i < 3; ++i) {
    double v = AColor.size() >= 3 ? std::nearbyint(AColor[i] * 255) : 0;  // halves to even
    // Components outside 0..1 would give a sign or more than two digits.
    if (!(v >= 0)) v = 0;
    if (v > 255) v = 255;
    static constexpr char kHex[] = "0123456789ABCDEF";
    const int32_t n = static_cast<int32_t>(v);
    // The clamping above keeps n within 0..255, so both halves are valid indexes into the 16
    // digits. The negated comparison there also turns NaN into 0.
    out += kHex[n >> 4];
    out += kHex[n & 15];
  }
  return out;
}

// Writes "x,y;x,y". PdfXfdfNumbers splits at both separators, so the import reads the pairs back
// in the same order.
std::string PointsText(const std::vector<TpdfPoint>& APoints) {
  std::string out;
  for (size_t i = 0; i < APoints.size(); ++i) {
    if (i > 0) out += ';';
    out += PdfFormatReal(APoints[i].X) + "," + PdfFormatReal(APoints[i].Y);
  }
  return out;
}

// AValue is copied as it is; free text has to go through PdfXmlEscape with AAttribute true first,
// or a quote in it would end the value.
void AddAttr(std::string& AOut, std::string_view AName, std::string_view AValue) {
  AOut += ' ';
  AOut += AName;
  AOut += "=\"";
  AOut += AValue;
  AOut += '"';
}

}  // namespace

TBytes PdfExportXfdf(TpdfDocument* ADocument, const std::string& ASourceFile) {
  const int32_t pages = ADocument->PageCount();
  std::vector<std::vector<TpdfAnnotation>> byPage(pages);
  std::unordered_map<int32_t, std::string> names;
  // Names are gathered for the whole document before anything is written, because inreplyto may
  // point to an annotation further down or on another page. An unnamed annotation 12 is called
  // "zefpdf-12", so replies to it still have a target.
  for (int32_t i = 0; i < pages; ++i) {
    byPage[i] = PdfReadAnnotations(ADocument, i);
    for (const TpdfAnnotation& a : byPage[i])
      if (a.Num >= 0) names[a.Num] = a.Name.empty() ? "zefpdf-" + std::to_string(a.Num) : a.Name;
  }
  std::string out = PdfXfdfPrologue(ASourceFile) + "<annots>\n";
  for (int32_t i = 0; i < pages; ++i) {
    for (const TpdfAnnotation& a : byPage[i]) {
      const std::string_view tag = ElementName(a.Kind);
      if (tag.empty() || !PdfIsComment(a)) continue;
      out += '<';
      out += tag;
      AddAttr(out, "page", std::to_string(i));
      // The order left, bottom, right, top is the one CreateFromElement expects when it reads the
      // four numbers back.
      AddAttr(out, "rect",
              PdfFormatReal(a.Rect.Left) + "," + PdfFormatReal(a.Rect.Bottom) + "," + PdfFormatReal(a.Rect.Right) +
                  "," + PdfFormatReal(a.Rect.Top));
      AddAttr(out, "color", ColorText(a.Color));
      AddAttr(out, "flags", std::to_string(a.Flags));
      if (a.Num >= 0) AddAttr(out, "name", PdfXmlEscape(names[a.Num], true));
      if (!a.Author.empty()) AddAttr(out, "title", PdfXmlEscape(a.Author, true));
      if (!a.Subject.empty()) AddAttr(out, "subject", PdfXmlEscape(a.Subject, true));
      if (a.ModDate > 0) AddAttr(out, "date", PdfDateString(a.ModDate));
      if (a.Opacity > 0 && a.Opacity < 1) AddAttr(out, "opacity", PdfFormatReal(a.Opacity));
      if (a.InReplyTo >= 0) {
        auto parent = names.find(a.InReplyTo);
        // Without a known parent both reply attributes are omitted, and the element stands on its
        // own.
        if (parent != names.end()) {
          AddAttr(out, "inreplyto", PdfXmlEscape(parent->second, true));
          if (a.ReplyType == "Group") AddAttr(out, "replyType", "group");
        }
      }
      if (!a.State.empty()) {
        AddAttr(out, "state", PdfXmlEscape(a.State, true));
        AddAttr(out, "statemodel", PdfXmlEscape(a.StateModel, true));
      }
      if (!a.Intent.empty()) AddAttr(out, "intent", PdfXmlEscape(a.Intent, true));
      if (a.Kind >= akHighlight && a.Kind <= akSquiggly && a.Dict) {
        // The raw QuadPoints are written rather than the rectangles in Quads, which keeps the
        // corners of slanted text. An entry that is not a number becomes 0 instead of being
        // dropped, so the groups of eight do not shift.
        if (TpdfArray* q = ADocument->ResolveArray(a.Dict->Get("QuadPoints"))) {
          std::string coords;
          for (int32_t k = 0; k < q->Count(); ++k) {
            if (k > 0) coords += ',';
            const auto* n = PdfCast<TpdfNumber>(ADocument->Resolve(q->Items(k)));
            coords += n ? PdfFormatReal(n->Value()) : "0";
          }
          AddAttr(out, "coords", coords);
        }
      }
      if (a.Kind == akLine) {
        AddAttr(out, "start", PdfFormatReal(a.LineStart.X) + "," + PdfFormatReal(a.LineStart.Y));
        AddAttr(out, "end", PdfFormatReal(a.LineEnd.X) + "," + PdfFormatReal(a.LineEnd.Y));
      }
      out += '>';
      if (!a.Contents.empty()) out += "<contents>" + PdfXmlEscape(a.Contents, false) + "</contents>";
      if (a.Kind == akInk) {
        out += "<inklist>";
        for (const auto& stroke : a.InkList) out += "<gesture>" + PointsText(stroke) + "</gesture>";
        out += "</inklist>";
      }
      if ((a.Kind == akPolygon || a.Kind == akPolyLine) && !a.Vertices.empty())
        out += "<vertices>" + PointsText(a.Vertices) + "</vertices>";
      out += "</";
      out += tag;
      out += ">\n";
    }
  }
  out += "</annots>\n</xfdf>\n";
  return TBytes(out.begin(), out.end());
}

// ---------------------------------------------------------------------------------------
// XFDF reader

TXNode::~TXNode() {
  // Takes the tree apart with a list instead of recursion: each node hands its children over
  // before it dies. Otherwise deeply nested input would use one level of stack per element and
  // could exhaust it.
  std::vector<std::unique_ptr<TXNode>> pending = std::move(Children);
  while (!pending.empty()) {
    std::unique_ptr<TXNode> node = std::move(pending.back());
    pending.pop_back();
    for (auto& child : node->Children) pending.push_back(std::move(child));
    // The moved-from entries are null pointers. They must go before node is destroyed, because its
    // own destructor would take them over and dereference them.
    node->Children.clear();
  }
}

// A missing attribute and an empty one look the same to the caller. The name must match exactly,
// whereas Child ignores case.
std::string TXNode::Attr(const std::string& AName) const {
  auto it = Attrs.find(AName);
  return it == Attrs.end() ? std::string() : it->second;
}

TXNode* TXNode::Child(std::string_view AName) const {
  for (const auto& c : Children)
    if (SameText(c->Name, AName)) return c.get();
  return nullptr;
}

namespace zef::pdf::comments {

std::string PdfXfdfDecodeEntities(std::string_view AText) {
  // Unknown names vanish, unreadable digits (more than eight included) give a space.
  static const TXmlDecodeOptions kOptions{.MaxDigits = 8,
                                          .AmpersandEndsName = false,
                                          .UnknownName = {TXmlRefAction::Drop},
                                          .BadNumber = {TXmlRefAction::Replace, U' '},
                                          .BadCodePoint = {TXmlRefAction::Replace, 0xFFFD}};
  std::string out;
  out.reserve(AText.size());
  XmlDecodeText(AText, out, kOptions);
  return out;
}

// Reports tags and raw text to the handler in document order and never fails on malformed input:
// it skips or stops. Text arrives with its entities still encoded, attribute values arrive
// decoded. The tag object is reused and its name points into AText, so a handler has to copy what
// it keeps.
void PdfXfdfScan(std::string_view AText, TXfdfHandler& AHandler) {
  auto isSpace = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; };
  TXfdfTag tag;
  size_t pos = 0;
  while (pos < AText.size()) {
    if (AText[pos] != '<') {
      size_t end = AText.find('<', pos);
      if (end == std::string_view::npos) end = AText.size();
      AHandler.Text(AText.substr(pos, end - pos));
      pos = end;
      continue;
    }
    // Must be tested before the general "<!" case, which ends at the first '>' and would cut a
    // comment containing one. An unclosed comment swallows the rest of the text.
    if (AText.substr(pos, 4) == "<!--") {
      const size_t end = AText.find("-->", pos + 4);
      pos = end == std::string_view::npos ? AText.size() : end + 3;
      continue;
    }
    if (AText.substr(pos, 2) == "<?" || AText.substr(pos, 2) == "<!") {
      const size_t end = AText.find('>', pos);
      pos = end == std::string_view::npos ? AText.size() : end + 1;
      continue;
    }
    const size_t close = AText.find('>', pos);
    // A tag that is never closed ends the scan; everything reported before it stays valid.
    if (close == std::string_view::npos) break;
    std::string_view body = AText.substr(pos + 1, close - pos - 1);
    pos = close + 1;
    if (body.starts_with('/')) {
      AHandler.EndTag();
      continue;
    }
    // For an empty element the slash is removed before the attributes are read, and no EndTag call
    // follows. The handler has to learn from Empty that nothing was opened.
    tag.Empty = body.ends_with('/');
    if (tag.Empty) body.remove_suffix(1);
    size_t i = 0;
    while (i < body.size() && !isSpace(body[i])) ++i;
    tag.Name = body.substr(0, i);
    // Drops a namespace prefix, so "x:annots" is reported as "annots".
    if (const size_t colon = tag.Name.find(':'); colon != std::string_view::npos) tag.Name.remove_prefix(colon + 1);
    tag.Attrs.clear();
    while (i < body.size()) {
      while (i < body.size() && isSpace(body[i])) ++i;
      if (i >= body.size()) break;
      const size_t eq = body.find('=', i);
      if (eq == std::string_view::npos || eq + 1 >= body.size()) break;
      std::string attrName = Trim(body.substr(i, eq - i));
      // The character after the equals sign serves as the delimiter, so single and double quotes
      // both work. In text page="0" the sign is at 9 and the quote at 10; the closing quote is
      // found at 12, the value is the one character at 11, and reading goes on at 13.
      const char quote = body[eq + 1];
      size_t end = body.find(quote, eq + 2);
      if (end == std::string_view::npos) end = body.size();
      const std::string_view value = eq + 2 <= body.size() ? body.substr(eq + 2, end - eq - 2) : std::string_view();
      // Entities are decoded only after the value has been cut out, so an encoded quote inside it
      // cannot end it early.
      if (!attrName.empty()) tag.Attrs.emplace_back(std::move(attrName), PdfXfdfDecodeEntities(value));
      i = end + 1;
    }
    AHandler.StartTag(tag);
  }
}

namespace {

class TTreeBuilder final : public TXfdfHandler {
 public:
  // The bottom of the stack is the root and is never popped, so back() is valid in every handler
  // call.
  explicit TTreeBuilder(TXNode* ARoot) : FOpen{ARoot} {}
  void StartTag(const TXfdfTag& ATag) override {
    auto node = std::make_unique<TXNode>();
    node->Name = std::string(ATag.Name);
    // If an attribute is repeated, its last value wins.
    for (const auto& [name, value] : ATag.Attrs) node->Attrs[name] = value;
    TXNode* added = node.get();
    // The raw pointer stays good when Children reallocates, because only the owning pointers move
    // and the nodes stay where they are.
    FOpen.back()->Children.push_back(std::move(node));
    if (!ATag.Empty) FOpen.push_back(added);
  }
  void EndTag() override {
    // Closes the innermost open element without comparing names. A surplus end tag is ignored;
    // popping the root would leave the next call without a node.
    if (FOpen.size() > 1) FOpen.pop_back();
  }
  // Pieces of text separated by child elements are joined in the parent's Text.
  void Text(std::string_view ARaw) override { FOpen.back()->Text += PdfXfdfDecodeEntities(ARaw); }

 private:
  std::vector<TXNode*> FOpen;  // borrowed from the tree being built
};

}  // namespace

// Any input gives a tree, in the worst case a bare root. Whether it is XFDF at all is for the
// caller to decide.
std::unique_ptr<TXNode> PdfXfdfParse(std::string_view AText) {
  auto root = std::make_unique<TXNode>();
  root->Name = "#root";
  TTreeBuilder builder(root.get());
  PdfXfdfScan(AText, builder);
  return root;
}

// Leaves the xfdf element open; the caller has to append its content and the closing tag.
std::string PdfXfdfPrologue(const std::string& ASourceFile) {
  std::string out =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
      "<xfdf xmlns=\"http://ns.adobe.com/xfdf/\" xml:space=\"preserve\">\n";
  if (!ASourceFile.empty()) out += "<f href=\"" + PdfXmlEscape(ASourceFile, true) + "\"/>\n";
  return out;
}

std::vector<double> PdfXfdfNumbers(std::string_view AText) {
  std::vector<double> out;
  size_t pos = 0;
  while (pos <= AText.size()) {
    size_t end = AText.find_first_of(",; ", pos);
    if (end == std::string_view::npos) end = AText.size();
    // Empty fields produce nothing, but an unreadable or non-finite field produces 0 so that later
    // numbers keep their places: "10,x;5" gives 10, 0, 5, while "1,,2" gives 1, 2.
    if (end > pos) {
      const std::string part = Trim(AText.substr(pos, end - pos));
      double v = 0;
      if (!TryStrToFloat(part, v) || !std::isfinite(v)) v = 0;
      out.push_back(v);
    }
    pos = end + 1;
  }
  return out;
}

std::vector<TpdfPoint> PdfXfdfPoints(std::string_view AText) {
  const std::vector<double> n = PdfXfdfNumbers(AText);
  std::vector<TpdfPoint> out;
  out.reserve(n.size() / 2);
  // A last coordinate without a partner is dropped.
  for (size_t i = 0; i + 1 < n.size(); i += 2) out.push_back({n[i], n[i + 1]});
  return out;
}

TpdfColor PdfXfdfColor(std::string_view AText) {
  // A missing or wrongly shaped value gives yellow, whereas the right shape with bad digits gives
  // black. "#12G456" stops the conversion at G, r.ptr is not at the end, and v is reset to 0.
  if (AText.size() != 7 || AText[0] != '#') return TpdfColor::Yellow();
  uint32_t v = 0;
  const auto r = std::from_chars(AText.data() + 1, AText.data() + 7, v, 16);
  if (r.ec != std::errc() || r.ptr != AText.data() + 7) v = 0;
  return {((v >> 16) & 255) / 255.0, ((v >> 8) & 255) / 255.0, (v & 255) / 255.0};
}

}  // namespace zef::pdf::comments

// ---------------------------------------------------------------------------------------
// XFDF import

namespace {

std::vector<TpdfRect> MarkupLines(const std::vector<double>& ACoords, const TpdfRect& ARect) {
  std::vector<TpdfRect> lines;
  // Each group of eight holds four corners, the upper pair first. 10,20, 90,20, 10,8, 90,8 gives
  // left 10, bottom 8, right 90 and top 20. A slanted quad is widened to its upright box, and an
  // incomplete last group is ignored.
  for (size_t i = 0; i + 8 <= ACoords.size(); i += 8) {
    const double* q = &ACoords[i];
    lines.push_back(TpdfRect::Create(std::min(q[0], q[4]), std::min(q[5], q[7]), std::max(q[2], q[6]),
                                     std::max(q[1], q[3])));
  }
  // Markup without usable coords covers the annotation's rectangle as a single line.
  if (lines.empty()) lines.push_back(ARect);
  return lines;
}

// The annotation for one element; -1 when the tag is unknown or there is nothing to create.
int32_t CreateFromElement(TpdfAnnotator& AAnnotator, const TXNode& AElement, int32_t APage) {
  const std::string tag = LowerCase(AElement.Name);
  // The caller must have checked that rect holds at least four numbers, because they are read
  // below without a test.
  const std::vector<double> rn = PdfXfdfNumbers(AElement.Attr("rect"));
  const TpdfRect r = TpdfRect::Create(rn[0], rn[1], rn[2], rn[3]);
  const TpdfColor c = PdfXfdfColor(AElement.Attr("color"));
  const TXNode* contents = AElement.Child("contents");
  const std::string t = contents ? contents->Text : std::string();
  if (tag == "text") return AAnnotator.AddNote(APage, {r.Left, r.Top}, t, c);
  // Font size, text colour and border are fixed here; the element's colour is not used for free
  // text. Line widths further down are constants as well, since no width is read from the element.
  if (tag == "freetext") return AAnnotator.AddFreeText(APage, r, t, 11, TpdfColor::Black(), true);
  static constexpr std::pair<std::string_view, TpdfAnnotKind> kMarkups[] = {
      {"highlight", akHighlight}, {"underline", akUnderline}, {"strikeout", akStrikeOut}, {"squiggly", akSquiggly}};
  for (const auto& [name, kind] : kMarkups)
    if (tag == name) return AAnnotator.AddMarkup(APage, kind, MarkupLines(PdfXfdfNumbers(AElement.Attr("coords")), r), c, t);
  if (tag == "ink") {
    const TXNode* ink = AElement.Child("inklist");
    if (!ink || ink->Children.empty()) return -1;
    std::vector<std::vector<TpdfPoint>> strokes;
    // Every child of inklist is taken as a stroke, whatever its name.
    for (const auto& g : ink->Children) strokes.push_back(PdfXfdfPoints(g->Text));
    return AAnnotator.AddInk(APage, strokes, c, 2);
  }
  if (tag == "square" || tag == "circle") return AAnnotator.AddShape(APage, r, tag == "circle", c, 1.5);
  if (tag == "line") {
    // Joining both attributes lets one count cover both: if either is missing, fewer than four
    // numbers result and no line is made.
    const std::vector<double> n = PdfXfdfNumbers(AElement.Attr("start") + "," + AElement.Attr("end"));
    if (n.size() < 4) return -1;
    return AAnnotator.AddLine(APage, {n[0], n[1]}, {n[2], n[3]}, c, 1.5, false);
  }
  if (tag == "polygon" || tag == "polyline") {
    const TXNode* v = AElement.Child("vertices");
    if (!v) return -1;
    return AAnnotator.AddPolygon(APage, PdfXfdfPoints(v->Text), tag == "polygon", c, 1.5, false);
  }
  if (tag == "caret")
    return AAnnotator.AddCaret(APage, {(r.Left + r.Right) / 2, r.Bottom}, r.Top - r.Bottom, t, c);
  if (tag == "stamp") return AAnnotator.AddStamp(APage, r, t.empty() ? AElement.Attr("icon") : t, c);
  return -1;
}

}  // namespace

int32_t PdfImportXfdf(TpdfDocument* ADocument, const TBytes& AData) {
  const std::unique_ptr<TXNode> root =
      PdfXfdfParse(std::string_view(reinterpret_cast<const char*>(AData.data()), AData.size()));
  const TXNode* list = nullptr;
  for (const auto& c : root->Children)
    if (SameText(c->Name, "xfdf")) list = c->Child("annots");
  // Thrown before the annotator exists, so input without an annots element leaves the document
  // unchanged.
  if (!list) throw EpdfError("XFDF: keine Kommentare gefunden.");

  TpdfAnnotator annotator(ADocument, nullptr);
  std::unordered_map<std::string, int32_t> names;
  std::vector<std::pair<int32_t, std::string>> links;
  const int32_t pages = ADocument->PageCount();
  int32_t count = 0;
  try {
    for (const auto& e : list->Children) {
      int32_t page = 0;
      // A missing or unreadable page number means the first page, but a readable one outside the
      // document skips the element.
      if (!TryStrToInt(e->Attr("page"), page)) page = 0;
      if (page < 0 || page >= pages) continue;
      if (PdfXfdfNumbers(e->Attr("rect")).size() < 4) continue;
      // Set for each element, also when title is missing, so that the author of the previous
      // element does not carry over.
      annotator.SetAuthor(e->Attr("title"));
      const int32_t num = CreateFromElement(annotator, *e, page);
      if (num < 0) continue;
      // Counts created annotations; skipped elements are not included in the result.
      ++count;
      TpdfDict* d = ADocument->ResolveDict(ADocument->GetObject(num));
      if (!d) continue;
      if (std::string v = e->Attr("name"); !v.empty()) {
        // The entries from here on are put in after creation and so replace what the annotator may
        // have written under the same keys. Absent attributes leave its values as they are.
        d->PutText("NM", v);
        names[v] = num;
      }
      if (std::string v = e->Attr("subject"); !v.empty()) d->PutText("Subj", v);
      TDateTime date = 0;
      if (std::string v = e->Attr("date"); !v.empty() && PdfParseDate(v, date))
        d->Put("M", TpdfString::FromAscii(PdfDateString(date)));
      if (std::string v = e->Attr("flags"); !v.empty()) {
        int32_t flags = 0;
        // Unreadable flags fall back to 4, the Print flag of the PDF standard.
        d->PutInt("F", TryStrToInt(v, flags) ? flags : 4);
      }
      if (std::string v = e->Attr("opacity"); !v.empty()) {
        double opacity = 1;
        if (!TryStrToFloat(v, opacity) || !std::isfinite(opacity)) opacity = 1;
        d->PutReal("CA", opacity);
      }
      if (std::string v = e->Attr("state"); !v.empty()) {
        d->PutText("State", v);
        d->PutText("StateModel", e->Attr("statemodel"));
      }
      if (std::string v = e->Attr("intent"); !v.empty()) d->PutName("IT", v);
      if (std::string v = e->Attr("inreplyto"); !v.empty()) {
        // Parents are resolved only after the loop, as a reply may precede its parent in the XFDF.
        links.emplace_back(num, v);
        if (SameText(e->Attr("replyType"), "group")) d->PutName("RT", "Group");
      }
    }
    for (const auto& [num, target] : links) {
      // Only names from this import are known. A reply to anything else stays as an independent
      // annotation, without IRT. If a name occurs twice, the later annotation is the target.
      auto parent = names.find(target);
      if (parent == names.end()) continue;
      if (TpdfDict* d = ADocument->ResolveDict(ADocument->GetObject(num))) d->PutRef("IRT", parent->second, 0);
    }
  } catch (...) {
    // The appearances made so far keep their fonts.
    annotator.Finish();
    throw;
  }
  annotator.Finish();
  return count;
}

// ---------------------------------------------------------------------------------------
// Flattening

std::string PdfAnnotKindLabel(TpdfAnnotKind AKind) {
  // Indexed by the kind, so the order must follow TpdfAnnotKind exactly; a value beyond akOther
  // gets the last label. The labels are UTF-8.
  static constexpr const char* kLabels[] = {
      "Notiz",     "Freitext", "Hervorhebung", "Unterstreichung", "Durchstreichung", "Wellenlinie",
      "Freihand",  "Rechteck", "Ellipse",      "Linie",           "Stempel",         "Link",
      "Formularfeld", "Popup", "Polygon",      "Polylinie",       "Einf\xC3\xBCgemarke", "Sonstige"};
  return AKind <= akOther ? kLabels[AKind] : kLabels[akOther];
}

// Paints annotations into the page content and removes them from Annots; links and form fields
// stay. The result counts those taken off the pages, including hidden ones that leave no drawing
// behind.
int32_t PdfFlattenAnnotations(TpdfDocument* ADocument) {
  int32_t count = 0;
  const int32_t pages = ADocument->PageCount();
  // Annotations without an appearance get one first; many producers write none for lines,
  // ink and text markup and leave the drawing to the viewer.
  TpdfAnnotator annotator(ADocument, nullptr);
  try {
    for (int32_t p = 0; p < pages; ++p) {
      TpdfPage* page = ADocument->GetPage(p);
      TpdfArray* annots = page->Annotations(false);
      if (!annots || annots->Count() == 0) continue;
      TpdfContentBuilder content;
      bool painted = false;
      // The survivors go into a new array, as removing entries from the one being walked would
      // shift the indexes. They are cloned because the old array still owns its entries.
      auto kept = std::make_unique<TpdfArray>();
      for (int32_t i = 0; i < annots->Count(); ++i) {
        TpdfObject* entry = annots->Items(i);
        TpdfDict* d = ADocument->ResolveDict(entry);
        if (!d) continue;
        const std::string subtype = d->NameValue("Subtype", "");
        if (subtype == "Link" || subtype == "Widget") {
          kept->Add(entry->Clone());
          continue;
        }
        if (subtype == "Popup") continue;
        ++count;
        const double f = std::trunc(ADocument->ResolveNumber(d->Get("F"), 0));
        // Converting a double outside the integer's range is undefined, so huge values count as 0.
        // NaN fails the comparison and ends up there too.
        const int64_t flags = std::fabs(f) < 2147483648.0 ? static_cast<int64_t>(f) : 0;
        // Hidden (2) and NoView (32) annotations are not shown on screen; they vanish without
        // being painted.
        if (flags & (2 | 32)) continue;
        TpdfObject* n = ADocument->Resolve(ADocument->DictGet(ADocument->DictDict(d, "AP"), "N"));
        // N is looked up again after a successful build, as the new appearance was not there at
        // the first lookup.
        if (!n && PdfCast<TpdfRef>(entry) && annotator.BuildAppearance(p, d))
          n = ADocument->Resolve(ADocument->DictGet(ADocument->DictDict(d, "AP"), "N"));
        TpdfStream* stream = PdfCast<TpdfStream>(n);
        // Instead of a stream, N may be a dictionary of states, from which AS names the current
        // one. Without AS there is nothing to choose and nothing is painted.
        if (auto* states = PdfCast<TpdfDict>(n)) {
          const std::string as = ADocument->ResolveName(d->Get("AS"), "");
          stream = as.empty() ? nullptr : ADocument->ResolveStream(states->Get(as));
        }
        if (!stream || !PdfCast<TpdfRef>(entry)) continue;
        // Read only now because BuildAppearance can change Rect to the box of its drawing.
        const TpdfRect rect = TpdfRect::FromArray(ADocument->ResolveArray(d->Get("Rect")), TpdfRect());
        const TpdfRect bbox = TpdfRect::FromArray(ADocument->ResolveArray(stream->Dict()->Get("BBox")), rect);
        TpdfArray* m = ADocument->ResolveArray(stream->Dict()->Get("Matrix"));
        const TpdfMatrix matrix = m && m->Count() == 6 ? TpdfMatrix::FromArray(m) : TpdfMatrix::Identity();
        // Drawing the form applies its own Matrix, so the scale is worked out from the box after
        // that matrix, not from BBox itself.
        const TpdfRect t = matrix.ApplyRect(bbox);
        // Guards the divisions below against an empty box; written this way it rejects NaN as
        // well.
        if (!(t.Width() > 0 && t.Height() > 0)) continue;
        const double sx = rect.Width() / t.Width(), sy = rect.Height() / t.Height();
        // An appearance stored directly in the dictionary gets its own object, so it can be
        // drawn once the annotation is gone.
        int32_t num = ADocument->ObjectNumber(stream);
        if (num < 0) {
          num = ADocument->AddObject(stream->Clone());
          // Continues with the stored copy, so that the Subtype added below reaches the object
          // that will be drawn.
          stream = ADocument->ResolveStream(ADocument->GetObject(num));
        }
        if (!stream->Dict()->Has("Subtype")) stream->Dict()->PutName("Subtype", "Form");
        TpdfDict* res = page->ResourcesForWrite();
        TpdfDict* xobjects = ADocument->DictDict(res, "XObject");
        if (!xobjects) xobjects = res->Put("XObject", std::make_unique<TpdfDict>());
        // The object number makes the name unique on the page, and a stream shared by several
        // annotations reuses one entry.
        const std::string name = "ZPc" + std::to_string(num);
        xobjects->PutRef(name, num, 0);
        content.SaveState();
        // Maps the transformed box onto Rect. For a box 10 10 110 60 and a Rect 200 300 250 325
        // both scales are 0.5 and the offsets 195 and 295, so x 10 lands on 200 and x 110 on 250.
        // Saving and restoring the state keeps this from affecting the next drawing.
        content.Transform(TpdfMatrix::Create(sx, 0, 0, sy, rect.Left - t.Left * sx, rect.Bottom - t.Bottom * sy));
        content.DrawXObject(name);
        content.RestoreState();
        painted = true;
      }
      if (painted) page->AddContent(content.Bytes(), false);
      // Done after the loop, because replacing Annots ends the life of the array the loop reads
      // from.
      if (kept->Count() > 0) page->Dict()->Put("Annots", std::move(kept));
      else page->Dict()->Remove("Annots");
    }
  } catch (...) {
    // The appearances built so far keep their fonts.
    annotator.Finish();
    throw;
  }
  annotator.Finish();
  return count;
}

// ---------------------------------------------------------------------------------------
// Summary

std::string PdfCommentHeading(const TpdfAnnotation& AAnnot) {
  static const std::string kSep = " \xE2\x80\x93 ";
  std::string out = PdfAnnotKindLabel(AAnnot.Kind);
  if (!AAnnot.Author.empty()) out += kSep + AAnnot.Author;
  if (AAnnot.ModDate > 0) {
    const int64_t unix = DateTimeToUnix(AAnnot.ModDate);
    // The offset is looked up for the moment of the change, not for now, so a summer date read in
    // winter shows its summer time.
    const TDateTime local = UnixToDateTime(unix + LocalOffsetAt(unix));
    int32_t y = 0, mo = 0, d = 0, h = 0, mi = 0, s = 0, ms = 0;
    DecodeDateTime(local, y, mo, d, h, mi, s, ms);
    char buf[40];
    std::snprintf(buf, sizeof buf, "%02d.%02d.%04d %02d:%02d", d, mo, y, h, mi);
    out += kSep + buf;
  }
  return out;
}

namespace {

// The writing state of one summary.
class TSummaryWriter {
 public:
  TSummaryWriter() : FDoc(TpdfDocument::Create()) {
    FRegular = FFonts.System("Arial", false, false);
    FBold = FFonts.System("Arial", true, false);
    NewPage();
  }

  void Paragraph(const std::string& AText, bool ABold, double ASize, double AIndent) {
    if (AText.empty()) return;
    TpdfWriterFont* font = ABold ? FBold : FRegular;
    // The font comes first because wrapping measures with it. A page break makes a new canvas,
    // which needs the font set again.
    FCanvas->SetFont(font, ASize);
    // 112 is the left and right margin of 56 together.
    for (const std::string& line : FCanvas->WrapText(AText, kPage.Width() - 112 - AIndent)) {
      // Checked before each line, so a paragraph can run over several pages. At size 10 the
      // baseline starts at 785.89 and drops by 13 per line, which leaves room for 57 lines.
      if (FY < 56) {
        NewPage();
        FCanvas->SetFont(font, ASize);
      }
      FCanvas->SetFillColor(0, 0, 0);
      FCanvas->Text(56 + AIndent, FY, line);
      FY -= 1.3 * ASize;
    }
  }
  // Never breaks the page itself; if FY falls below the margin, the next paragraph starts a new
  // one.
  void Skip(double ADY) { FY -= ADY; }

  // To be called once, as the last step: it closes the last page, then finishes the fonts when no
  // more text can be drawn, and gives the document away.
  std::unique_ptr<TpdfDocument> Done() {
    FCanvas->Finish();
    FCanvas.reset();
    FFonts.Finish();
    return std::move(FDoc);
  }

 private:
  static constexpr TpdfRect kPage{0, 0, 595.28, 841.89};

  void NewPage() {
    // Finishes the previous page before the next begins; on the call from the constructor there is
    // none yet.
    if (FCanvas) FCanvas->Finish();
    FCanvas.reset();
    TpdfPage* page = FDoc->InsertPage(FDoc->PageCount(), kPage);
    FCanvas = std::make_unique<TpdfCanvas>(&FFonts, page);
    FY = kPage.Height() - 56;
  }

  // The order matters for destruction, which runs backwards: the canvas goes before the fonts and
  // the document it works on.
  std::unique_ptr<TpdfDocument> FDoc;
  TpdfWriterFonts FFonts;
  TpdfWriterFont* FRegular = nullptr;
  TpdfWriterFont* FBold = nullptr;
  std::unique_ptr<TpdfCanvas> FCanvas;
  double FY = 0;
};

}  // namespace

std::unique_ptr<TpdfDocument> PdfCommentSummary(TpdfDocument* ADocument, const std::string& ATitle) {
  TSummaryWriter w;
  w.Paragraph(ATitle.empty() ? "Kommentare" : "Kommentare: " + ATitle, true, 16, 0);
  w.Skip(8);
  const std::vector<TpdfComment> comments = PdfReadComments(ADocument);
  if (comments.empty()) w.Paragraph("Das Dokument enth\xC3\xA4lt keine Kommentare.", false, 10, 0);
  // No page has index -1, so the first comment always gets a page heading. Comments arrive in page
  // order, which gives each page one heading. Replies appear under their root even if they lie on
  // another page.
  int32_t lastPage = -1;
  for (const TpdfComment& c : comments) {
    if (c.Annotation.PageIndex != lastPage) {
      lastPage = c.Annotation.PageIndex;
      w.Skip(6);
      w.Paragraph("Seite " + std::to_string(lastPage + 1), true, 12, 0);
    }
    std::string heading = PdfCommentHeading(c.Annotation);
    if (c.State != rsNone) heading += " [" + PdfReviewStateName(c.State) + "]";
    w.Paragraph(heading, true, 9, 0);
    // An annotation without text shows only its heading, because Paragraph ignores empty text.
    w.Paragraph(c.Annotation.Contents, false, 10, 12);
    for (const TpdfAnnotation& r : c.Replies) {
      w.Paragraph("Antwort: " + PdfCommentHeading(r), true, 8.5, 24);
      w.Paragraph(r.Contents, false, 9.5, 24);
    }
    w.Skip(4);
  }
  return w.Done();
}
