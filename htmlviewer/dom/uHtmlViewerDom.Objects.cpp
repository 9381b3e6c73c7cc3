// Images as editable objects: insertion at the caret, description and size, placement through
// the "data-zef-object-" attributes and inline style, movable text boxes, and the URL checks
// that links, images and pasted fragments share.
#include <algorithm>
#include <cmath>

#include "htmlviewer/dom/uHtmlViewerDom.h"
#include "platform/rtl/zefRtl.Math.h"
#include "platform/rtl/zefRtl.SysUtils.h"
#include "platform/rtl/zefRtl.Unicode.h"

using namespace zef::html::detail;

using zef::html::detail::IsTag;

namespace {

// Largest offset, in pixels to either side, that is written to an object. The setters clamp to it,
// so an excessive drag stops at the limit and is not refused.
constexpr double kMaxOffset = 32767;
constexpr double kMaxDistance = 32767;
// Upper limit for widths and heights. Image insertion and the image properties refuse larger
// values, while the text box size is clamped to it.
constexpr int32_t kMaxPixels = 32767;


std::u16string Decimal(int64_t v) { return Utf8ToUtf16(std::to_string(v)); }
// Keeps at most three decimals and no trailing zeros, so 12.5 gives "12.5" and 12.0 gives "12".
// The setters compare these texts with the stored ones, so a stable form keeps an unchanged value
// from counting as a change.
std::u16string Num(double v) { return Utf8ToUtf16(FormatFloat("0.###", v)); }

// An ASCII decimal number in the invariant format; false for anything else, also for the
// infinities and NaN that the library's reader would take.
bool ReadNumber(std::u16string_view text, double& value) {
  value = 0;
  std::string ascii;
  for (char16_t c : TrimmedView(text)) {
    // Must come before the narrowing cast, which would keep just the low byte: U+0131 would turn
    // into 0x31, the digit "1".
    if (c >= 0x80) return false;
    ascii += static_cast<char>(c);
  }
  double v = 0;
  if (ascii.empty() || !TryStrToFloat(ascii, v) || !std::isfinite(v)) return false;
  value = v;
  return true;
}

// The text without its first "!important" (A-Z folded), trimmed, without a trailing "px".
std::u16string StripPixelUnit(std::u16string_view text) {
  std::u16string s(text);
  const std::u16string lower = AsciiLowerText(s);
  const size_t imp = lower.find(u"!important");
  // The position found in the folded copy also fits the original text, because folding A-Z keeps
  // the length. The 10 is the length of "!important".
  if (imp != std::u16string::npos) s.erase(imp, 10);
  s = std::u16string(TrimmedView(s));
  // "12px !important" has become "12px" by now and leaves as "12". The second trim serves "12 px",
  // where a blank remains after the unit is cut.
  if (s.size() >= 2 && AsciiSameText(std::u16string_view(s).substr(s.size() - 2), u"px")) {
    s.resize(s.size() - 2);
    s = std::u16string(TrimmedView(s));
  }
  return s;
}

// Gives an empty text for values within 0.001 of zero. Passed on to SetInlineStyleProperty, the
// empty text drops the property, so zero margins and offsets leave no trace in the style.
std::u16string PixelText(double v) { return std::fabs(v) <= 0.001 ? std::u16string() : Num(v) + u"px"; }

// True for an empty text as well. Removing properties can leave bare semicolons and blanks behind,
// and those count as no style at all.
bool OnlySeparators(std::u16string_view s) {
  for (char16_t c : s)
    if (c != u';' && c > 0x20) return false;
  return true;
}

// The attribute rules of the image description: no change when the value is already there (or
// absent and empty); an empty value deletes.
void SetAttr(THtmlNode* e, std::u16string_view name, std::u16string_view value, bool& changed) {
  const int i = e->Attributes.IndexOfName(name);
  if (i >= 0 ? e->Attributes.ValueFromIndex(static_cast<size_t>(i)) == value : value.empty()) return;
  e->Attributes.SetValues(name, value);
  changed = true;
}

void RemoveAttr(THtmlNode* e, std::u16string_view name, bool& changed) {
  // Looks the name up again after each deletion, because the indexes shift, and goes on until
  // duplicates of the attribute are gone too.
  for (int i = e->Attributes.IndexOfName(name); i >= 0; i = e->Attributes.IndexOfName(name)) {
    e->Attributes.Delete(static_cast<size_t>(i));
    changed = true;
  }
}

// Assigns when the value differs with A-Z folded.
void SetFolded(THtmlNode* e, std::u16string_view name, std::u16string_view value, bool& changed) {
  if (e->Attributes.IndexOfName(name) >= 0 && AsciiSameText(e->Attributes.Values(name), value)) return;
  e->Attributes.SetValues(name, value);
  changed = true;
}

// Writes the style text back: something else than separators is assigned, else the attribute
// goes. True when the text differed.
bool WriteStyle(THtmlNode* e, const std::u16string& oldStyle, const std::u16string& newStyle) {
  // The comparison is exact, so a style that differs in blanks alone is still rewritten and
  // reported as a change.
  if (newStyle == oldStyle) return false;
  if (!OnlySeparators(newStyle)) {
    e->Attributes.SetValues(u"style", newStyle);
  } else {
    bool ignored = false;
    RemoveAttr(e, u"style", ignored);
  }
  return true;
}

// Resolves an id to the img element that carries the attributes. The id may name the img itself or
// a picture around it; the result is null when the node is outside the document, is no editor
// atom, or is a picture without an img.
THtmlNode* ImageObject(THtmlDomDocument& doc, uint64_t id) {
  THtmlNode* n = doc.FindNodeById(id);
  if (!IsNodeInDocument(&doc, n) || !IsEditorAtomNode(n)) return nullptr;
  if (!IsTag(n, u"img") && !IsTag(n, u"picture")) return nullptr;
  return FindImageElement(n);
}

// The inline style wins over the attribute of the same name, as in a browser. A size that is
// present but not in pixels still counts as explicit: "width:auto" gives isExplicit true with
// value 0, and the attribute is then not consulted.
void ReadDimension(const THtmlNode* img, std::u16string_view name, int32_t& value, bool& isExplicit) {
  value = 0;
  isExplicit = false;
  std::u16string v;
  if (TryGetInlineStyleProperty(img->Attributes.Values(u"style"), name, v)) {
    isExplicit = true;
    if (!ParsePixelLength(v, value)) value = 0;
  } else if (img->Attributes.IndexOfName(name) >= 0) {
    isExplicit = true;
    if (!ParsePixelLength(img->Attr(name), value)) value = 0;
  }
}

// Missing properties and units other than px read as 0, so "margin-left:1em" gives 0 and not 1.
double StylePixel(const std::u16string& style, std::u16string_view name) {
  std::u16string v;
  double d = 0;
  if (!TryGetInlineStyleProperty(style, name, v) || !ReadNumber(StripPixelUnit(v), d)) return 0;
  return d;
}

// The default stands in for a missing attribute and for an unreadable one alike. The layout query
// passes the matching inline style value here, which gives the attribute priority over the style.
double NumberAttr(const THtmlNode* e, std::u16string_view name, double def) {
  double d = 0;
  return ReadNumber(e->Attr(name), d) ? d : def;
}

// Indexed by the numeric value of THtmlEditorObjectAnchor, in both directions: the query turns a
// position into the enum and the setter turns the enum into a name. The order must stay in step
// with the enum.
constexpr std::u16string_view kAnchorNames[] = {u"inline", u"character", u"paragraph", u"page"};
// Follows the order of THtmlEditorTextWrap in the same way; a name out of place would make a
// layout read back as a different wrap mode.
constexpr std::u16string_view kWrapNames[] = {u"inline", u"square-left", u"square-right", u"top-bottom", u"in-front"};

// Accepts a GUID with or without braces; a text that does not start with a brace gets both. An
// empty text becomes "{}" and fails in the parser.
bool ParseGuid(std::u16string_view text, TGUID& g) {
  std::string ascii;
  for (char16_t c : text) {
    if (c >= 0x80) return false;
    ascii += static_cast<char>(c);
  }
  if (ascii.empty() || ascii[0] != '{') ascii = "{" + ascii + "}";
  return TryStringToGUID(ascii, g);
}

// The stored form is lower case without braces: position 1 skips the opening brace, and 36
// characters are the 32 digits with their 4 hyphens.
std::u16string ObjectIdForm(const TGUID& g) {
  const std::string s = GUIDToString(g);
  return AsciiLowerText(Utf8ToUtf16(std::string_view(s).substr(1, 36)));
}

}  // namespace

// ---- URL checks and value helpers ----

bool TryGetUrlScheme(std::u16string_view AUrl, std::u16string& AScheme) {
  // Separates three outcomes. False means the URL is unusable, true with an empty scheme means a
  // relative URL, and true with a scheme gives it in lower case. Callers must test the result
  // before they look at the scheme.
  AScheme.clear();
  // A blank or control character anywhere fails the URL, so callers trim first and blanks at the
  // ends do no harm.
  for (char16_t c : AUrl)
    if (c <= 0x20) return false;
  const size_t colon = AUrl.find(u':');
  if (colon == std::u16string_view::npos) return true;
  // A colon after a slash, question mark or hash belongs to the path, query or fragment.
  // "images/a:b.png" is therefore relative and has no scheme "images/a".
  if (AUrl.substr(0, colon).find_first_of(u"/?#") != std::u16string_view::npos) return true;
  AScheme = AsciiLowerText(AUrl.substr(0, colon));
  // A leading colon, as in ":x", gives an empty scheme. It is refused here, because callers would
  // otherwise take it for a relative URL.
  return !AScheme.empty();
}

// Works from a list of accepted schemes, so an unlisted one such as "data" or "file" is refused.
// Relative URLs and fragments such as "#top" pass, an empty text does not.
bool IsAllowedLinkUrl(std::u16string_view AUrl) {
  const std::u16string_view url = TrimmedView(AUrl);
  std::u16string scheme;
  if (url.empty() || !TryGetUrlScheme(url, scheme)) return false;
  return scheme.empty() || AsciiMatchText(scheme, {u"http", u"https", u"mailto", u"tel", u"ftp", u"sms"});
}

// Differs from the link check by taking "cid" and "file", and "data" for a fixed set of image
// types. Other schemes, "mailto" among them, are refused.
bool IsAllowedImageSource(std::u16string_view AUrl) {
  const std::u16string_view url = TrimmedView(AUrl);
  std::u16string scheme;
  if (url.empty() || !TryGetUrlScheme(url, scheme)) return false;
  if (scheme.empty() || AsciiMatchText(scheme, {u"http", u"https", u"cid", u"file"})) return true;
  if (scheme != u"data") return false;
  static constexpr std::u16string_view kPrefixes[] = {
      u"data:image/png;base64,",  u"data:image/jpeg;base64,",    u"data:image/jpg;base64,",
      u"data:image/gif;base64,",  u"data:image/bmp;base64,",     u"data:image/webp;base64,",
      u"data:image/x-icon;base64,", u"data:image/vnd.microsoft.icon;base64,"};
  // The prefix must match up to the comma, with A-Z folded. A data URL with an additional
  // parameter before ";base64," or with a type outside the list, such as SVG, does not pass.
  for (std::u16string_view p : kPrefixes)
    if (url.size() >= p.size() && AsciiSameText(url.substr(0, p.size()), p)) return true;
  return false;
}

// Returns the first img in document order that is reached through picture elements alone. An img
// wrapped in some other element inside the picture is not found.
THtmlNode* FindImageElement(THtmlNode* ANode) {
  if (IsTag(ANode, u"img")) return ANode;
  if (!IsTag(ANode, u"picture")) return nullptr;
  // Nested pictures without recursion: each frame is a picture and its next child.
  std::vector<std::pair<THtmlNode*, size_t>> stack{{ANode, 0}};
  while (!stack.empty()) {
    // These are references into the top frame. The push below can move the vector's storage, so
    // they must not be used after it.
    auto& [pic, next] = stack.back();
    if (next >= pic->Children.size()) {
      stack.pop_back();
      continue;
    }
    // The index moves on before the child is examined, so the frame continues with the next
    // sibling once a nested picture has been popped.
    THtmlNode* c = pic->Children[next++].get();
    if (IsTag(c, u"img")) return c;
    if (IsTag(c, u"picture")) stack.push_back({c, 0});
  }
  return nullptr;
}

bool ParsePixelLength(std::u16string_view AText, int32_t& AValue) {
  AValue = 0;
  double d = 0;
  // The limit is tested before rounding, so 32767.4 is refused and not cut to 32767.
  if (!ReadNumber(StripPixelUnit(AText), d) || d <= 0 || d > kMaxPixels) return false;
  // Halves go to the even neighbour, so "12.5px" gives 12. The lower bound of 1 keeps a small
  // positive length from vanishing: 0.4 rounds to 0 and becomes 1.
  AValue = static_cast<int32_t>(std::clamp<int64_t>(RoundHalfEven(d), 1, kMaxPixels));
  return true;
}

std::u16string FormatPixelValue(float AValue) { return PixelText(AValue); }

std::u16string NewEditorObjectId() { return ObjectIdForm(CreateGUID()); }

namespace zef::html::detail {
// Removes the placeholder and reports the slot it occupied, where the caller can then insert.
// Parent and index are read first, because they cannot be found once the node is detached; on
// failure nothing is removed.
bool TakePlaceholderPlace(THtmlNode* APlaceholder, THtmlNode*& AParent, int32_t& AIndex) {
  AParent = APlaceholder->Parent;
  AIndex = IndexOfChild(APlaceholder);
  if (AParent == nullptr || AIndex < 0) return false;
  DeleteFromParent(APlaceholder);
  return true;
}
}  // namespace zef::html::detail

// ---- Images ----

bool THtmlDomDocument::CanInsertImageById(uint64_t AReferenceNodeId, int32_t ATextOffset) {
  // Checks the caret position without changing anything. An offset equal to the text length is
  // valid and means the caret after the last character.
  THtmlNode* n = FindNodeById(AReferenceNodeId);
  return IsNodeInDocument(this, n) && n->Kind == hnText && ATextOffset >= 0 &&
         static_cast<size_t>(ATextOffset) <= n->Text.size() && n->Parent != nullptr &&
         FindTableAnchorBlock(n) != nullptr;
}

// Splits the text at the caret and puts the image between the halves. "Hello" at offset 2 becomes
// "He", the image and a new node "llo", with the caret at the start of "llo".
bool THtmlDomDocument::InsertImageById(uint64_t AReferenceNodeId, int32_t ATextOffset, std::u16string_view ASource,
                                       std::u16string_view AAltText, int32_t AWidthPx, int32_t AHeightPx,
                                       THtmlNode*& ACaretNode, int32_t& ACaretOffset) {
  ACaretNode = nullptr;
  ACaretOffset = 0;
  // Everything that can be refused up front is tested before the tree is touched. A width or
  // height of 0 is valid and means that no such attribute is written.
  if (!IsAllowedImageSource(ASource) || AWidthPx < 0 || AWidthPx > kMaxPixels || AHeightPx < 0 ||
      AHeightPx > kMaxPixels || !CanInsertImageById(AReferenceNodeId, ATextOffset))
    return false;
  THtmlNode* node = FindNodeById(AReferenceNodeId);
  THtmlNode* parent = nullptr;
  int32_t at = 0;
  std::u16string tail;
  // In an empty paragraph the image takes the placeholder's slot. No tail is left then, so a new
  // placeholder follows the image further down.
  if (THtmlNode* placeholder = FindPlaceholderAncestor(node)) {
    if (!TakePlaceholderPlace(placeholder, parent, at)) return false;
  } else {
    parent = node->Parent;
    at = IndexOfChild(node);
    if (at < 0) return false;
    // The tail must be copied before the text is shortened.
    tail = node->Text.substr(static_cast<size_t>(ATextOffset));
    if (ATextOffset > 0) {
      node->Text.resize(static_cast<size_t>(ATextOffset));
      // The kept source text no longer matches the shortened text, so it is dropped along with the
      // syntax mark.
      node->SourceText.clear();
      node->SyntaxModified = true;
      ++at;
    } else {
      // At offset 0 nothing stays in front of the image. The node goes, its whole text returns as
      // the tail behind the image, and the index already names the freed slot.
      DeleteFromParent(node);
    }
  }
  auto img = NewElement(u"img");
  img->Attributes.Add(u"src", TrimmedView(ASource));
  if (!AAltText.empty()) img->Attributes.Add(u"alt", AAltText);
  img->Attributes.Add(u"data-zef-object-id", NewEditorObjectId());
  img->Attributes.Add(u"data-zef-object-anchor", u"inline");
  img->Attributes.Add(u"data-zef-object-wrap", u"inline");
  if (AWidthPx > 0) img->Attributes.Add(u"width", Decimal(AWidthPx));
  if (AHeightPx > 0) img->Attributes.Add(u"height", Decimal(AHeightPx));
  InsertChildAt(parent, at, std::move(img));
  // The caret needs a position behind the image. With an empty tail, as at the end of a text, a
  // placeholder provides it; in both cases the caret offset stays 0.
  ACaretNode = !tail.empty() ? InsertChildAt(parent, at + 1, NewText(tail)) : InsertPlaceholder(parent, at + 1);
  parent->SyntaxModified = true;
  ClearScaffoldMarksUpward(parent);
  AssignNodeIds(parent);
  MarkModified();
  return ACaretNode != nullptr;
}

// Resets the results first, so a failed call leaves empty texts, zero sizes and false flags. An
// explicit flag with size 0 means that a size is given but cannot be read as pixels.
bool THtmlDomDocument::QueryImageById(uint64_t ANodeId, std::u16string& ASource, std::u16string& AAltText,
                                      int32_t& AWidthPx, int32_t& AHeightPx, bool& AWidthExplicit,
                                      bool& AHeightExplicit) {
  ASource.clear();
  AAltText.clear();
  AWidthPx = AHeightPx = 0;
  AWidthExplicit = AHeightExplicit = false;
  THtmlNode* img = ImageObject(*this, ANodeId);
  if (img == nullptr) return false;
  ASource = img->Attr(u"src");
  AAltText = img->Attr(u"alt");
  ReadDimension(img, u"width", AWidthPx, AWidthExplicit);
  ReadDimension(img, u"height", AHeightPx, AHeightExplicit);
  return true;
}

bool THtmlDomDocument::SetImagePropertiesById(uint64_t ANodeId, std::u16string_view AAltText, int32_t AWidthPx,
                                              int32_t AHeightPx, bool AUseExplicitSize) {
  // With an explicit size both numbers must lie in 1 to 32767, without one both must be exactly 0.
  // A mixed call, such as width 80 and height 0, is refused before anything changes.
  const bool sizes = AUseExplicitSize
                         ? AWidthPx >= 1 && AWidthPx <= kMaxPixels && AHeightPx >= 1 && AHeightPx <= kMaxPixels
                         : AWidthPx == 0 && AHeightPx == 0;
  THtmlNode* img = sizes ? ImageObject(*this, ANodeId) : nullptr;
  if (img == nullptr) return false;
  bool changed = false;
  SetAttr(img, u"alt", AAltText, changed);
  const std::u16string oldStyle = img->Attributes.Values(u"style");
  // Sizes live in the attributes alone from here on. A "width:50px" left in the style would win
  // over a new width attribute of 80, both on display and in QueryImageById.
  std::u16string rest = SetInlineStyleProperty(SetInlineStyleProperty(oldStyle, u"width", u""), u"height", u"");
  if (OnlySeparators(rest)) rest.clear();
  if (rest != oldStyle) {
    if (!rest.empty())
      img->Attributes.SetValues(u"style", rest), changed = true;
    else
      RemoveAttr(img, u"style", changed);
  }
  if (AUseExplicitSize) {
    SetAttr(img, u"width", Decimal(AWidthPx), changed);
    SetAttr(img, u"height", Decimal(AHeightPx), changed);
  } else {
    RemoveAttr(img, u"width", changed);
    RemoveAttr(img, u"height", changed);
  }
  // False is returned both for a refused call and for one that changes nothing, and the document
  // is marked in neither case.
  if (changed) {
    img->SyntaxModified = true;
    MarkModified();
  }
  return changed;
}

// Reads the layout from the object attributes and falls back to the inline style where they are
// missing, so that images from elsewhere get a sensible layout too.
bool THtmlDomDocument::QueryImageObjectLayoutById(uint64_t ANodeId, THtmlEditorObjectLayout& ALayout) {
  ALayout = THtmlEditorObjectLayout();
  THtmlNode* img = ImageObject(*this, ANodeId);
  if (img == nullptr) return false;
  ALayout.ObjectId = AsciiLowerText(img->Attr(u"data-zef-object-id"));
  const std::u16string anchor = AsciiLowerText(img->Attr(u"data-zef-object-anchor"));
  // Starts at 1: "inline" and unknown names leave the value of a fresh layout in place.
  for (size_t i = 1; i < std::size(kAnchorNames); ++i)
    if (anchor == kAnchorNames[i]) ALayout.Anchor = THtmlEditorObjectAnchor(i);
  const std::u16string wrap = AsciiLowerText(img->Attr(u"data-zef-object-wrap"));
  const std::u16string style = img->Attributes.Values(u"style");
  bool known = false;
  for (size_t i = 1; i < std::size(kWrapNames); ++i)
    if (wrap == kWrapNames[i]) {
      ALayout.Wrap = THtmlEditorTextWrap(i);
      known = true;
    }
  std::u16string f;
  // The float is consulted for a wrap of "inline" too, since the search above skips that name.
  // Images written by the setter have no float in that mode and are unaffected.
  if (!known && TryGetInlineStyleProperty(style, u"float", f)) {
    const std::u16string_view v = TrimmedView(f);
    if (AsciiSameText(v, u"left")) ALayout.Wrap = hetwSquareLeft;
    if (AsciiSameText(v, u"right")) ALayout.Wrap = hetwSquareRight;
  }
  // Just this mode writes "left" and "top", so only here can they stand in for missing offsets.
  // The other modes add the offset into the margins, from which it cannot be separated again.
  if (ALayout.Wrap == hetwInFront) {
    ALayout.OffsetX = static_cast<float>(NumberAttr(img, u"data-zef-object-x", StylePixel(style, u"left")));
    ALayout.OffsetY = static_cast<float>(NumberAttr(img, u"data-zef-object-y", StylePixel(style, u"top")));
  } else {
    ALayout.OffsetX = static_cast<float>(NumberAttr(img, u"data-zef-object-x", 0));
    ALayout.OffsetY = static_cast<float>(NumberAttr(img, u"data-zef-object-y", 0));
  }
  ALayout.DistanceLeft =
      static_cast<float>(NumberAttr(img, u"data-zef-object-distance-left", StylePixel(style, u"margin-left")));
  ALayout.DistanceTop =
      static_cast<float>(NumberAttr(img, u"data-zef-object-distance-top", StylePixel(style, u"margin-top")));
  ALayout.DistanceRight =
      static_cast<float>(NumberAttr(img, u"data-zef-object-distance-right", StylePixel(style, u"margin-right")));
  ALayout.DistanceBottom =
      static_cast<float>(NumberAttr(img, u"data-zef-object-distance-bottom", StylePixel(style, u"margin-bottom")));
  // Outside data: a huge z must not overflow the integer.
  ALayout.ZOrder = static_cast<int32_t>(
      RoundHalfEven(std::clamp(NumberAttr(img, u"data-zef-object-z", 0), -2147483648.0, 2147483647.0)));
  return true;
}

// The climb begins at the parent and goes through to the root, so the cell need not be the direct
// parent.
bool THtmlDomDocument::ImageIsInsideTableCellById(uint64_t ANodeId) {
  THtmlNode* n = FindNodeById(ANodeId);
  if (!IsNodeInDocument(this, n) || !IsEditorAtomNode(n)) return false;
  for (THtmlNode* a = n->Parent; a != nullptr; a = a->Parent)
    if (IsTag(a, u"td") || IsTag(a, u"th")) return true;
  return false;
}

// Stores the layout twice: in the attributes, from which the query restores it exactly, and as
// inline style for display. Out-of-range numbers are clamped, unknown wraps and anchors become
// inline, and infinities or NaN refuse the call.
bool THtmlDomDocument::SetImageObjectLayoutById(uint64_t ANodeId, const THtmlEditorObjectLayout& ALayout) {
  // Must precede the clamping, which is no check for NaN and would turn an infinity into a valid
  // limit.
  for (float v : {ALayout.OffsetX, ALayout.OffsetY, ALayout.DistanceLeft, ALayout.DistanceTop, ALayout.DistanceRight,
                  ALayout.DistanceBottom})
    if (!std::isfinite(v)) return false;
  const double x = std::clamp<double>(ALayout.OffsetX, -kMaxOffset, kMaxOffset);
  const double y = std::clamp<double>(ALayout.OffsetY, -kMaxOffset, kMaxOffset);
  const double dl = std::clamp<double>(ALayout.DistanceLeft, 0, kMaxDistance);
  const double dt = std::clamp<double>(ALayout.DistanceTop, 0, kMaxDistance);
  const double dr = std::clamp<double>(ALayout.DistanceRight, 0, kMaxDistance);
  const double db = std::clamp<double>(ALayout.DistanceBottom, 0, kMaxDistance);
  const int32_t z = std::clamp<int32_t>(ALayout.ZOrder, -32767, 32767);
  THtmlNode* img = ImageObject(*this, ANodeId);
  if (img == nullptr) return false;
  TGUID guid;
  // An unreadable or empty id is replaced by a new one. To keep the id an image already has, the
  // caller must pass it in, for instance from a queried layout.
  const std::u16string id = ParseGuid(TrimmedView(ALayout.ObjectId), guid) ? ObjectIdForm(guid) : NewEditorObjectId();
  const THtmlEditorTextWrap wrap = ALayout.Wrap <= hetwInFront ? ALayout.Wrap : hetwInline;
  const THtmlEditorObjectAnchor anchor = ALayout.Anchor <= heoaPage ? ALayout.Anchor : heoaInline;
  bool changed = false;
  SetFolded(img, u"data-zef-object-id", id, changed);
  // Zeros are written as well. With an offset of 10 and a distance of 0 the style gets
  // "margin-left:10px"; without a distance attribute the query would read that margin as a
  // distance of 10, and the next write would make it 20.
  SetFolded(img, u"data-zef-object-x", Num(x), changed);
  SetFolded(img, u"data-zef-object-y", Num(y), changed);
  SetFolded(img, u"data-zef-object-distance-left", Num(dl), changed);
  SetFolded(img, u"data-zef-object-distance-top", Num(dt), changed);
  SetFolded(img, u"data-zef-object-distance-right", Num(dr), changed);
  SetFolded(img, u"data-zef-object-distance-bottom", Num(db), changed);
  SetFolded(img, u"data-zef-object-z", Decimal(z), changed);
  SetFolded(img, u"data-zef-object-anchor", kAnchorNames[anchor], changed);
  SetFolded(img, u"data-zef-object-wrap", kWrapNames[wrap], changed);
  const std::u16string oldStyle = img->Attributes.Values(u"style");
  std::u16string style = oldStyle;
  // Clears what any earlier wrap mode wrote before the new one is set, so that switching from
  // in-front to a float leaves no "position" behind. Other properties, such as a border, stay.
  for (std::u16string_view p : {u"float", u"clear", u"display", u"position", u"left", u"top", u"z-index",
                                u"margin-left", u"margin-top", u"margin-right", u"margin-bottom"})
    style = SetInlineStyleProperty(style, p, u"");
  auto set = [&](std::u16string_view p, const std::u16string& v) { style = SetInlineStyleProperty(style, p, v); };
  auto margins = [&](double left, double top, double right, double bottom) {
    set(u"margin-left", PixelText(left));
    set(u"margin-top", PixelText(top));
    set(u"margin-right", PixelText(right));
    set(u"margin-bottom", PixelText(bottom));
  };
  switch (wrap) {
    case hetwSquareLeft:
      set(u"float", u"left");
      // The offset and the distance share one margin: offset 10 and distance 5 give
      // "margin-left:15px".
      margins(x + dl, y + dt, dr, db);
      break;
    case hetwSquareRight:
      set(u"float", u"right");
      // A right float is held at the right edge, so the horizontal offset goes into the right
      // margin and a positive value moves the image to the left, the opposite of the other modes.
      margins(dl, y + dt, x + dr, db);
      break;
    case hetwTopBottom:
      set(u"display", u"block");
      set(u"clear", u"both");
      margins(x + dl, y + dt, dr, db);
      break;
    // The distances are not shown in this mode. They remain in the attributes and return to the
    // margins when the wrap changes.
    case hetwInFront:
      set(u"position", u"relative");
      set(u"left", PixelText(x));
      set(u"top", PixelText(y));
      set(u"z-index", Decimal(z));
      break;
    default:
      margins(x + dl, y + dt, dr, db);
      break;
  }
  if (WriteStyle(img, oldStyle, style)) changed = true;
  if (changed) {
    img->SyntaxModified = true;
    MarkModified();
  }
  return changed;
}

// Goes through the query and the setter, so a move also writes the remaining layout attributes and
// gives an image without an id a new one. The result stops at the limit: 32760 moved by 20 gives
// 32767.
bool THtmlDomDocument::OffsetImageById(uint64_t ANodeId, float ADeltaX, float ADeltaY) {
  if (ADeltaX == 0 && ADeltaY == 0) return false;
  THtmlEditorObjectLayout layout;
  if (!QueryImageObjectLayoutById(ANodeId, layout)) return false;
  layout.OffsetX = static_cast<float>(std::clamp<double>(double{layout.OffsetX} + ADeltaX, -kMaxOffset, kMaxOffset));
  layout.OffsetY = static_cast<float>(std::clamp<double>(double{layout.OffsetY} + ADeltaY, -kMaxOffset, kMaxOffset));
  return SetImageObjectLayoutById(ANodeId, layout);
}

// Climbs from the node to the nearest enclosing text box, the node itself included, so the id of a
// text inside the box will do. Returns 0 when there is none.
uint64_t THtmlDomDocument::ResolveEditableObjectNodeId(uint64_t ANodeId) {
  THtmlNode* n = FindNodeById(ANodeId);
  if (!IsNodeInDocument(this, n)) return 0;
  for (; n != nullptr; n = n->Parent)
    if (n->Kind == hnElement && AsciiSameText(n->Attr(u"data-zef-object-kind"), u"textbox")) return n->NodeId;
  return 0;
}

// Does one of two things: with ASetSize it sets the size and ignores the deltas, otherwise it
// moves the box and ignores the size.
bool THtmlDomDocument::SetEditableObjectGeometryById(uint64_t ANodeId, int32_t AWidthPx, int32_t AHeightPx,
                                                     float ADeltaX, float ADeltaY, bool ASetSize) {
  if (!ASetSize && (!std::isfinite(ADeltaX) || !std::isfinite(ADeltaY))) return false;
  THtmlNode* box = FindNodeById(ResolveEditableObjectNodeId(ANodeId));
  if (box == nullptr) return false;
  const std::u16string oldStyle = box->Attributes.Values(u"style");
  std::u16string style = oldStyle;
  bool changed = false;
  auto setAttr = [&](std::u16string_view name, const std::u16string& value) {
    if (box->Attributes.IndexOfName(name) >= 0 && box->Attr(name) == value) return;
    box->Attributes.SetValues(name, value);
    changed = true;
  };
  if (ASetSize) {
    // Sizes outside the range are adjusted and not refused, so a width of 10 becomes 24.
    const int32_t w = std::clamp(AWidthPx, 24, kMaxPixels), h = std::clamp(AHeightPx, 24, kMaxPixels);
    setAttr(u"data-zef-object-width", Decimal(w));
    setAttr(u"data-zef-object-height", Decimal(h));
    style = SetInlineStyleProperty(style, u"width", Decimal(w) + u"px");
    // A minimum height would win over the height and keep the box from shrinking below it.
    style = SetInlineStyleProperty(style, u"min-height", u"");
    style = SetInlineStyleProperty(style, u"height", Decimal(h) + u"px");
  } else {
    // The move starts from the stored attribute and not from the "left" in the style. A box
    // without the attribute starts at 0.
    const double x = std::clamp(NumberAttr(box, u"data-zef-object-x", 0) + ADeltaX, -kMaxOffset, kMaxOffset);
    const double y = std::clamp(NumberAttr(box, u"data-zef-object-y", 0) + ADeltaY, -kMaxOffset, kMaxOffset);
    setAttr(u"data-zef-object-x", Num(x));
    setAttr(u"data-zef-object-y", Num(y));
    style = SetInlineStyleProperty(style, u"position", u"relative");
    style = SetInlineStyleProperty(style, u"left", Num(x) + u"px");
    style = SetInlineStyleProperty(style, u"top", Num(y) + u"px");
  }
  // The style is compared separately, because it can be out of step with attributes that already
  // hold the new values.
  if (style != oldStyle) {
    if (!style.empty()) {
      box->Attributes.SetValues(u"style", style);
    } else {
      bool ignored = false;
      RemoveAttr(box, u"style", ignored);
    }
    changed = true;
  }
  if (changed) {
    box->SyntaxModified = true;
    MarkModified();
  }
  return changed;
}
