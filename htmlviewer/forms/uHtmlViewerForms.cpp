// Form control helpers for the style and layout of HTML documents. The tree walks keep their own
// stack: a document may nest 100,000 elements.
#include "htmlviewer/forms/uHtmlViewerForms.h"

#include <algorithm>
#include <vector>

#include "htmlviewer/dom/uHtmlViewerDom.h"
#include "htmlviewer/dom/uHtmlViewerFastText.h"

namespace {

using std::u16string;
using std::u16string_view;

// The result looks into the text it was given, so that text must outlive it.
u16string_view Trim(u16string_view s) { return zef::html::detail::TrimmedView(s); }

u16string Lower(u16string_view s) { return AsciiLowerText(s); }

// Takes null and text nodes and answers false, so callers can pass any child or parent without a
// check.
bool IsElement(const THtmlNode* ANode, u16string_view ATag) {
  return ANode && ANode->Kind == hnElement && AsciiSameText(ANode->TagName, ATag);
}

u16string TypeOf(const THtmlNode* ANode) { return Lower(ANode->Attr(u"type")); }

// A whole trimmed integer; 0 for anything else, large values held within 32 bits.
int64_t AttributeInteger(u16string_view AText) {
  const u16string_view t = Trim(AText);
  size_t i = 0;
  bool negative = false;
  if (i < t.size() && (t[i] == u'+' || t[i] == u'-')) negative = t[i++] == u'-';
  // A lone sign has no digits and counts as 0.
  if (i == t.size()) return 0;
  int64_t v = 0;
  for (; i < t.size(); ++i) {
    if (t[i] < u'0' || t[i] > u'9') return 0;
    // The cap keeps the next v * 10 far below the int64_t limit however many digits follow. The
    // loop still runs to the end, so a long number with a stray letter reads as 0, not as the cap.
    v = std::min<int64_t>(v * 10 + (t[i] - u'0'), int64_t{1} << 40);
  }
  return negative ? -v : v;
}

// Visits the subtree below ANode in document order; AVisit answers whether to descend.
template <typename TVisit>
void WalkChildren(const THtmlNode* ANode, TVisit&& AVisit) {
  struct TFrame {
    const THtmlNode* Node;
    size_t Next;
  };
  // ANode is only the starting frame: AVisit never sees it, and it must not be null. Each frame
  // holds the index of the next child to visit.
  std::vector<TFrame> stack{{ANode, 0}};
  while (!stack.empty()) {
    TFrame& top = stack.back();
    if (top.Next >= top.Node->Children.size()) {
      stack.pop_back();
      continue;
    }
    // Next moves on before the push below, which may reallocate the stack and leave top dangling.
    const THtmlNode* child = top.Node->Children[top.Next++].get();
    if (AVisit(child)) stack.push_back({child, 0});
  }
}

}  // namespace

bool NodeHasAttribute(const THtmlNode* ANode, std::u16string_view AName) {
  if (!ANode) return false;
  return ANode->Attributes.IndexOfName(Lower(Trim(AName))) >= 0;
}

std::u16string NodeTextContent(const THtmlNode* ANode) {
  if (!ANode) return u16string();
  if (ANode->Kind == hnText || ANode->Kind == hnRawText) return ANode->Text;
  u16string out;
  WalkChildren(ANode, [&out](const THtmlNode* n) {
    if (n->Kind == hnText || n->Kind == hnRawText) {
      out += n->Text;
      return false;
    }
    return true;
  });
  return out;
}

// The copy is made while the temporary text that Trim looks into still exists.
std::u16string NodeTrimmedTextContent(const THtmlNode* ANode) { return u16string(Trim(NodeTextContent(ANode))); }

std::u16string FormControlInputTypeOfNode(const THtmlNode* ANode) {
  if (!ANode || ANode->Kind != hnElement) return u16string();
  if (IsElement(ANode, u"textarea")) return u"textarea";
  if (IsElement(ANode, u"select")) return u"select";
  if (IsElement(ANode, u"button")) {
    const u16string type = TypeOf(ANode);
    // A missing or unknown type makes a button a submit button.
    return type == u"reset" || type == u"button" ? type : u16string(u"submit");
  }
  if (IsElement(ANode, u"input")) {
    static const u16string kKnown[] = {
        u"hidden", u"text",  u"search", u"tel",      u"url",   u"email", u"password", u"date",
        u"month",  u"week",  u"time",   u"datetime-local", u"number", u"range", u"color", u"checkbox",
        u"radio",  u"file",  u"submit", u"image",    u"reset", u"button"};
    const u16string type = TypeOf(ANode);
    // Only a known type passes, after folding: "CHECKBOX" gives "checkbox", while "foo" or no type
    // ends as "text".
    for (const u16string& k : kKnown)
      if (type == k) return type;
    return u"text";
  }
  return u16string();
}

int32_t SelectVisibleOptionCountOfNode(const THtmlNode* ANode) {
  if (!IsElement(ANode, u"select")) return 1;
  int64_t rows = AttributeInteger(ANode->Attr(u"size"));
  // Zero, negative and unreadable sizes all land here: size="abc" with "multiple" gives 4 rows.
  if (rows <= 0) rows = NodeHasAttribute(ANode, u"multiple") ? 4 : 1;
  // Clamped while still 64 bits wide, so size="5000000000" becomes 1000 before the cast narrows
  // it.
  return static_cast<int32_t>(std::clamp<int64_t>(rows, 1, 1000));
}

bool IsListBoxSelectElement(const THtmlNode* ANode) {
  // "multiple" alone is enough: with size="1" the select shows one row and is still a list box.
  return IsElement(ANode, u"select") &&
         (NodeHasAttribute(ANode, u"multiple") || SelectVisibleOptionCountOfNode(ANode) > 1);
}

std::u16string SelectOptionTexts(const THtmlNode* ANode) {
  u16string best;
  if (!IsElement(ANode, u"select")) return best;
  // Length is counted in UTF-16 code units, not drawn width. An option is not entered, as its text
  // already covers its subtree; an optgroup is measured by its label and then entered for its
  // options.
  WalkChildren(ANode, [&best](const THtmlNode* n) {
    if (IsElement(n, u"option")) {
      u16string text = NodeTrimmedTextContent(n);
      if (text.size() > best.size()) best = std::move(text);
      return false;
    }
    if (IsElement(n, u"optgroup")) {
      u16string label = n->Attr(u"label");
      if (label.size() > best.size()) best = std::move(label);
    }
    return true;
  });
  return best;
}

THtmlViewerFormControlKind FormControlKindOfNode(const THtmlNode* ANode) {
  const u16string type = FormControlInputTypeOfNode(ANode);
  if (type.empty()) return hfckNone;
  if (type == u"textarea") return hfckTextarea;
  if (type == u"select") return hfckSelect;
  struct TEntry {
    u16string_view Type;
    THtmlViewerFormControlKind Kind;
  };
  static constexpr TEntry kKinds[] = {{u"hidden", hfckHidden},   {u"checkbox", hfckCheckbox}, {u"radio", hfckRadio},
                                      {u"submit", hfckSubmit},   {u"reset", hfckReset},       {u"button", hfckButton},
                                      {u"image", hfckImageSubmit}, {u"file", hfckFile},       {u"password", hfckPassword}};
  for (const TEntry& e : kKinds)
    if (type == e.Type) return e.Kind;
  // Input types without an entry of their own, such as "email", "number", "date" or "range", are
  // handled as text.
  return hfckText;
}

std::u16string SelectDisplayTextOfNode(const THtmlNode* ANode) {
  u16string chosen, first;
  if (!ANode) return chosen;
  // The disabled flag each open frame of the walk carries down, by depth.
  struct TFrame {
    const THtmlNode* Node;
    size_t Next;
    bool Disabled;
  };
  // WalkChildren has no state per level, so this walk keeps its own frames to pass a group's
  // disabled flag down to its options.
  std::vector<TFrame> stack{{ANode, 0, false}};
  while (!stack.empty() && chosen.empty()) {
    TFrame& top = stack.back();
    if (top.Next >= top.Node->Children.size()) {
      stack.pop_back();
      continue;
    }
    const THtmlNode* n = top.Node->Children[top.Next++].get();
    // Copied out of the frame because the push below may invalidate top.
    bool disabled = top.Disabled;
    if ((IsElement(n, u"optgroup") || IsElement(n, u"option")) && NodeHasAttribute(n, u"disabled")) disabled = true;
    if (!IsElement(n, u"option")) {
      stack.push_back({n, 0, disabled});
      continue;
    }
    if (disabled) continue;
    u16string text = NodeTrimmedTextContent(n);
    if (first.empty()) first = text;
    // A selected option with blank text leaves chosen empty, so the walk goes on: a selected blank
    // option followed by an unselected "Red" shows "Red" through first. With several selected
    // options the first one with text ends the loop.
    if (NodeHasAttribute(n, u"selected")) chosen = std::move(text);
  }
  return chosen.empty() ? first : chosen;
}

std::u16string FormControlDisplayTextOfNode(const THtmlNode* ANode) {
  const THtmlViewerFormControlKind kind = FormControlKindOfNode(ANode);
  // Only called for kinds that imply a node, so ANode is not null here. A button element is
  // captioned by its content, an input by its value attribute.
  const auto caption = [ANode](u16string_view ADefault) {
    u16string text = IsElement(ANode, u"button") ? NodeTrimmedTextContent(ANode) : ANode->Attr(u"value");
    return text.empty() ? u16string(ADefault) : text;
  };
  switch (kind) {
    case hfckText: {
      u16string value = ANode->Attr(u"value");
      return value.empty() ? ANode->Attr(u"placeholder") : value;
    }
    case hfckPassword: {
      const u16string value = ANode->Attr(u"value");
      // Only the value is masked; the placeholder is shown as written.
      return value.empty() ? ANode->Attr(u"placeholder") : u16string(value.size(), u'\u2022');
    }
    case hfckSubmit: return caption(u"Submit");
    case hfckReset: return caption(u"Reset");
    case hfckButton: return caption(u"");
    case hfckImageSubmit: {
      u16string alt = ANode->Attr(u"alt");
      return alt.empty() ? u16string(u"Submit") : alt;
    }
    case hfckFile: return u"Choose file";
    case hfckTextarea: {
      u16string text = NodeTextContent(ANode);
      return text.empty() ? ANode->Attr(u"placeholder") : text;
    }
    case hfckSelect: return SelectDisplayTextOfNode(ANode);
    // Hidden inputs, checkboxes, radio buttons and nodes that are no control, null included, have
    // no text.
    default: return u16string();
  }
}

bool IsNodeWithin(const THtmlNode* ANode, const THtmlNode* AAncestor) {
  if (!AAncestor) return false;
  for (const THtmlNode* n = ANode; n; n = n->Parent)
    if (n == AAncestor) return true;
  return false;
}

namespace uHtmlViewerForms_detail {

const THtmlNode* FirstLegendChild(const THtmlNode* AFieldset) {
  // Looks at direct children only: a legend wrapped in another element does not count.
  for (const auto& child : AFieldset->Children)
    if (IsElement(child.get(), u"legend")) return child.get();
  return nullptr;
}

bool IsDisablingControlTag(const THtmlNode* ANode) {
  // A fieldset is left out because its legend exception needs the separate test in
  // IsFormElementDisabled.
  static constexpr std::u16string_view kTags[] = {u"button", u"input", u"optgroup", u"option", u"select", u"textarea"};
  for (const std::u16string_view tag : kTags)
    if (IsElement(ANode, tag)) return true;
  return false;
}

}  // namespace uHtmlViewerForms_detail

bool IsFormElementDisabled(const THtmlNode* ANode) {
  using namespace uHtmlViewerForms_detail;
  // Starts at the element itself, so its own attribute counts as well as those above it.
  for (const THtmlNode* n = ANode; n; n = n->Parent) {
    if (n->Kind != hnElement || !NodeHasAttribute(n, u"disabled")) continue;
    if (IsElement(n, u"fieldset")) {
      const THtmlNode* legend = FirstLegendChild(n);
      // Without a legend the fieldset disables everything inside it, and a disabled fieldset
      // passed as ANode is disabled too, since it does not lie within its own legend.
      if (!legend || !IsNodeWithin(ANode, legend)) return true;
      // The legend lifts only this fieldset's effect; an outer disabled fieldset may still disable
      // the element, so the climb goes on.
      continue;
    }
    if (IsDisablingControlTag(n)) return true;
  }
  return false;
}
