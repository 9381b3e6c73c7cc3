// Form controls read from the document tree alone: the control type of an element, the rows and
// the widest text of a select, and the text content these use. No state; every function takes
// a null node and then gives its neutral answer (false, empty, or 1 row).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

class THtmlNode;

// The control an element stands for; the layout makes no box for hfckNone and hfckHidden.
enum THtmlViewerFormControlKind : uint8_t {
  hfckNone = 0,
  hfckText,
  hfckPassword,
  hfckHidden,
  hfckCheckbox,
  hfckRadio,
  hfckSubmit,
  hfckReset,
  hfckButton,
  hfckImageSubmit,
  hfckFile,
  hfckTextarea,
  hfckSelect
};

// The element carries the attribute (name trimmed, A-Z folded); an empty value counts.
bool NodeHasAttribute(const THtmlNode* ANode, std::u16string_view AName);
// The text of a text or raw-text node; else the text content of the children in order.
std::u16string NodeTextContent(const THtmlNode* ANode);
// The same without leading and trailing characters up to U+0020.
std::u16string NodeTrimmedTextContent(const THtmlNode* ANode);
// "textarea", "select", a button's type ("reset", "button", else "submit"), an input's known type
// (else "text"); empty for every other node.
std::u16string FormControlInputTypeOfNode(const THtmlNode* ANode);
THtmlViewerFormControlKind FormControlKindOfNode(const THtmlNode* ANode);
// The caption before any state exists: value or placeholder, a password as one U+2022 per code
// unit, a button's text or its default caption, a select's chosen option.
std::u16string FormControlDisplayTextOfNode(const THtmlNode* ANode);
// The first enabled selected option with text, else the first enabled option with text.
std::u16string SelectDisplayTextOfNode(const THtmlNode* ANode);
// A select's rows: its size, else 4 with "multiple" and 1 without, within 1 to 1000.
int32_t SelectVisibleOptionCountOfNode(const THtmlNode* ANode);
bool IsListBoxSelectElement(const THtmlNode* ANode);
// The longest of a select's option texts and optgroup labels; of equal ones the first.
std::u16string SelectOptionTexts(const THtmlNode* ANode);
