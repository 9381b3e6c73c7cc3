// The shared appliers of the startup pass: attribute primitives, dataset names, the inline-style
// model and reflected properties, and the style, dataset and property statements of a variable.
#include <algorithm>
#include <array>

#include "htmlviewer/dom/uHtmlViewerDom.h"
#include "htmlviewer/dom/uHtmlViewerRegEx.h"
#include "htmlviewer/script/uHtmlViewerJavaScriptEngine.h"
#include "htmlviewer/script/uHtmlViewerJavaScriptEngine.Internal.h"

namespace zef::html::detail_appliers {

using html_script_common::SameAscii;
using html_script_common::Trim;

// Property names match in any letter case, which is why the lookups after a match compare with
// SameAscii.
constexpr TRegExOptions kStatementOptions = roIgnoreCase | roSingleLine;

bool IsElement(const THtmlNode* ANode) { return ANode && ANode->Kind == hnElement; }

bool IsUpper(char16_t c) { return c >= u'A' && c <= u'Z'; }
bool IsLower(char16_t c) { return c >= u'a' && c <= u'z'; }

// The same names stand in the reflected-property pattern of ApplyStyleMutations; a name added to
// only one of the two is not applied there. The array size must be raised with the list.
constexpr std::array<std::u16string_view, 35> kReflectedProperties = {
    u"title",  u"lang",     u"dir",          u"value",     u"name",           u"type",      u"placeholder",
    u"href",   u"src",      u"alt",          u"role",      u"rel",            u"target",    u"download",
    u"accept", u"action",   u"method",       u"enctype",   u"autocomplete",   u"pattern",   u"min",
    u"max",    u"step",     u"rows",         u"cols",      u"htmlFor",        u"tabIndex",  u"maxLength",
    u"minLength", u"colSpan", u"rowSpan",    u"contentEditable", u"inputMode", u"spellcheck", u"draggable"};

// Kept in step with the boolean pattern at the end of ApplyStyleMutations. These are set by
// presence, not by value, so they must stay out of the list above.
constexpr std::array<std::u16string_view, 13> kBooleanProperties = {
    u"hidden", u"disabled", u"checked", u"selected", u"multiple", u"required", u"readOnly",
    u"autofocus", u"open", u"controls", u"loop", u"muted", u"autoplay"};

// Escapes and quotes of a style text; Step answers whether the character stands outside both.
struct TStyleTextScan {
  // The state runs on from call to call, so a scan must feed every character once and in order.
  bool Escape = false;
  char16_t Quote = 0;
  bool Step(char16_t c) {
    // Whatever follows a backslash is passed over, so an escaped quote neither opens nor closes a
    // string.
    if (Escape) {
      Escape = false;
      return false;
    }
    if (c == u'\\') {
      Escape = true;
      return false;
    }
    if (Quote) {
      // Only the quote that opened the string closes it: the apostrophe in "it's" is plain text.
      if (c == Quote) Quote = 0;
      return false;
    }
    if (c == u'\'' || c == u'"') {
      Quote = c;
      return false;
    }
    return true;
  }
};

// The name of one declaration read from a style text: custom names as written, others
// lower-cased and checked like a normalised name.
bool NormalizeStyleTextName(std::u16string_view AName, std::u16string& ACssName) {
  ACssName.clear();
  const std::u16string_view name = Trim(AName);
  if (name.empty() || name.size() > kStartupMaxNameLength) return false;
  if (name.size() >= 2 && name[0] == u'-' && name[1] == u'-') {
    return NormalizeStylePropertyName(std::u16string(name), ACssName);
  }
  // Capitals are only lowered here, not split as in script names: NormalizeStylePropertyName would
  // turn "Background-Color" into "-background--color".
  std::u16string lower = AsciiLowerText(name);
  if (SameAscii(lower, u"cssfloat")) lower = u"float";
  if (!TCachedRegEx::IsMatch(lower, u"^-?[a-z][a-z0-9-]{0,127}$", roNone)) return false;
  ACssName = std::move(lower);
  return true;
}

// One piece between semicolons; ignored when it holds no usable declaration.
void ParseOneDeclaration(std::u16string_view APiece, TSimpleDomStyleDeclarations& AList) {
  const std::u16string_view piece = Trim(APiece);
  if (piece.empty()) return;
  TStyleTextScan scan;
  int32_t depth = 0;
  size_t colon = std::u16string_view::npos;
  // The first colon outside quotes, escapes and parentheses ends the name; later ones belong to
  // the value, as in "background: url(a:b)".
  for (size_t i = 0; i < piece.size(); ++i) {
    const char16_t c = piece[i];
    if (!scan.Step(c)) continue;
    if (c == u'(') {
      ++depth;
    } else if (c == u')') {
      if (depth > 0) --depth;
    } else if (c == u':' && depth == 0) {
      colon = i;
      break;
    }
  }
  // No colon, or one at position 0, means there is no name; the piece is dropped and the rest of
  // the list stands.
  if (colon == std::u16string_view::npos || colon < 1) return;
  TSimpleDomStyleDeclaration decl;
  if (!NormalizeStyleTextName(piece.substr(0, colon), decl.Name)) return;
  decl.Value = std::u16string(Trim(piece.substr(colon + 1)));
  if (decl.Value.empty()) return;
  // Splits the priority from the value: "red ! important" gives "red" with priority "important". A
  // bare "!important" leaves no value and is dropped below.
  const TMatch m = TCachedRegEx::Match(decl.Value, u"^(.*?)\\s*!\\s*important\\s*$", roIgnoreCase | roSingleLine);
  if (m.Success) {
    decl.Value = std::u16string(Trim(m.Groups[1].Value));
    decl.Priority = u"important";
    if (decl.Value.empty()) return;
  }
  // A repeated property replaces the earlier one and moves to the end: "color:red; margin:0;
  // color:blue" keeps margin, then color blue.
  std::erase_if(AList, [&](const TSimpleDomStyleDeclaration& d) { return SameStylePropertyName(d.Name, decl.Name); });
  AList.push_back(std::move(decl));
}

bool WriteStyleList(THtmlNode* ANode, const TSimpleDomStyleDeclarations& AList) {
  // An empty list takes the attribute away instead of leaving an empty style behind.
  if (AList.empty()) return RemoveDomAttribute(ANode, u"style");
  return SetDomAttribute(ANode, u"style", SerializeStyleDeclarations(AList));
}

bool ResolveAppliedValue(const std::u16string& AScriptText, const TGroup& AGroup, std::u16string& AValue) {
  // A group that took no part in the match is refused before its text is resolved.
  return AGroup.Success && ResolveStaticStringExpression(AScriptText, AGroup.Value, AValue);
}

}  // namespace zef::html::detail_appliers

using namespace zef::html::detail_appliers;

// The result tells whether the node really changed, and ApplyStyleMutations counts on it. False
// therefore covers both a refused call and a value that was already there.
bool SetDomAttribute(THtmlNode* ANode, const std::u16string& AName, const std::u16string& AValue) {
  if (!IsElement(ANode)) return false;
  const std::u16string key = AsciiLowerText(AName);
  // An exact comparison: a change of letter case ("abc" to "ABC") is a change.
  if (Trim(ANode->Attributes.Values(key)) == std::u16string_view(AValue)) return false;
  ANode->Attributes.SetValues(key, AValue);
  // Marked only after a real change; the early returns above leave the node's flag as it was.
  // Removing and toggling keep the same rule.
  ANode->SyntaxModified = true;
  return true;
}

bool RemoveDomAttribute(THtmlNode* ANode, const std::u16string& AName) {
  if (!IsElement(ANode)) return false;
  const int index = ANode->Attributes.IndexOfName(AsciiLowerText(AName));
  if (index < 0) return false;
  ANode->Attributes.Delete(static_cast<size_t>(index));
  ANode->SyntaxModified = true;
  return true;
}

bool ToggleDomAttribute(THtmlNode* ANode, const std::u16string& AName, bool AHasForce, bool AForce) {
  if (!IsElement(ANode)) return false;
  const std::u16string key = AsciiLowerText(Trim(AName));
  if (key.empty()) return false;
  const bool present = ANode->Attributes.IndexOfName(key) >= 0;
  // AForce counts only with AHasForce; otherwise the present state is reversed. Forcing a state
  // the node already has changes nothing and returns False.
  const bool wanted = AHasForce ? AForce : !present;
  if (wanted == present) return false;
  if (!wanted) return RemoveDomAttribute(ANode, key);
  // Presence alone switches the attribute on, so it is added with an empty value.
  ANode->Attributes.Add(key, u"");
  ANode->SyntaxModified = true;
  return true;
}

bool DatasetKeyToAttributeName(const std::u16string& AKey, std::u16string& AAttributeName) {
  AAttributeName.clear();
  const std::u16string key(Trim(AKey));
  if (key.empty() || key.size() > kStartupMaxNameLength) return false;
  // Only letters, digits and underscores pass, with no digit first, so a key already written with
  // hyphens such as "user-id" is refused. On failure the output stays empty.
  if (!TCachedRegEx::IsMatch(key, u"^[A-Za-z_][A-Za-z0-9_]*$", roNone)) return false;
  AAttributeName = u"data-";
  for (const char16_t c : key) {
    // Each capital becomes a hyphen and its small letter: "userId" gives "data-user-id".
    if (IsUpper(c)) {
      AAttributeName += u'-';
      AAttributeName += AsciiLowerChar(c);
    } else {
      AAttributeName += c;
    }
  }
  return true;
}

bool SetDatasetValue(THtmlNode* ANode, const std::u16string& AKey, const std::u16string& AValue) {
  std::u16string name;
  return DatasetKeyToAttributeName(AKey, name) && SetDomAttribute(ANode, name, AValue);
}

bool DeleteDatasetValue(THtmlNode* ANode, const std::u16string& AKey) {
  std::u16string name;
  return DatasetKeyToAttributeName(AKey, name) && RemoveDomAttribute(ANode, name);
}

// Turns a script-style name into its CSS form: "backgroundColor" gives "background-color" and
// "WebkitTransform" gives "-webkit-transform". A name already in CSS form passes unchanged. On
// failure the output is left empty.
bool NormalizeStylePropertyName(const std::u16string& AName, std::u16string& ACssName) {
  ACssName.clear();
  std::u16string name(Trim(AName));
  if (name.empty() || name.size() > kStartupMaxNameLength) return false;
  if (SameAscii(name, u"cssFloat")) name = u"float";
  if (name.size() >= 2 && name[0] == u'-' && name[1] == u'-') {
    // Custom names keep their letter case and are not split at capitals. Something must follow the
    // two hyphens, and it may not begin with a digit.
    if (!TCachedRegEx::IsMatch(name, u"^--[A-Za-z_][A-Za-z0-9_-]{0,125}$", roNone)) return false;
    ACssName = std::move(name);
    return true;
  }
  std::u16string built;
  built.reserve(name.size() + 8);
  for (const char16_t c : name) {
    if (IsUpper(c)) {
      built += u'-';
      built += AsciiLowerChar(c);
    } else if (c == u'-' || IsLower(c) || (c >= u'0' && c <= u'9')) {
      built += c;
    } else {
      // One character outside ASCII letters, digits and hyphens refuses the whole name; nothing is
      // silently dropped.
      return false;
    }
  }
  // The ms prefix starts with a small letter, so the loop gives it no leading hyphen:
  // "msTransform" arrives as "ms-transform" and becomes "-ms-transform".
  if (built.starts_with(u"ms-")) built.insert(0, 1, u'-');
  if (!TCachedRegEx::IsMatch(built, u"^-?[a-z][a-z0-9-]{0,127}$", roNone)) return false;
  ACssName = std::move(built);
  return true;
}

bool SameStylePropertyName(std::u16string_view A, std::u16string_view B) {
  // Custom properties are case-sensitive, so "--Main" and "--main" are two different ones.
  if (A.starts_with(u"--") || B.starts_with(u"--")) return A == B;
  return SameAscii(A, B);
}

// On False the list is not to be used: it may hold its old contents, when the text was too long,
// or the declarations read before the error.
bool ParseStyleDeclarations(const std::u16string& AText, TSimpleDomStyleDeclarations* AList) {
  if (!AList || AText.size() > kStartupMaxStyleText) return false;
  AList->clear();
  const std::u16string_view text(AText);
  TStyleTextScan scan;
  int32_t depth = 0;
  size_t start = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    const char16_t c = text[i];
    if (!scan.Step(c)) continue;
    if (c == u'(') {
      ++depth;
    } else if (c == u')') {
      // A stray closing parenthesis refuses the whole text, unlike an unusable single declaration,
      // which is merely skipped.
      if (depth == 0) return false;
      // Only a semicolon at depth 0 and outside quotes separates declarations, so the one in
      // "url(a;b)" stays inside its value. Each piece thus starts outside quotes and parentheses,
      // and ParseOneDeclaration can begin a fresh scan.
      --depth;
    } else if (c == u';' && depth == 0) {
      ParseOneDeclaration(text.substr(start, i - start), *AList);
      start = i + 1;
    }
  }
  // With a quote or parenthesis left open, the last piece has no reliable end. The callers then
  // leave the style attribute as it was.
  if (scan.Quote || depth > 0) return false;
  // The last declaration needs no semicolon; after a closing one this piece is empty and ignored.
  ParseOneDeclaration(text.substr(start), *AList);
  return true;
}

// Writes one uniform form, such as "color: red !important; margin: 0;". Declarations the parser
// skipped are gone from the attribute once a list is written back.
std::u16string SerializeStyleDeclarations(const TSimpleDomStyleDeclarations& AList) {
  std::u16string out;
  for (const TSimpleDomStyleDeclaration& d : AList) {
    if (!out.empty()) out += u' ';
    out += d.Name;
    out += u": ";
    out += d.Value;
    if (SameAscii(d.Priority, u"important")) out += u" !important";
    out += u';';
  }
  return out;
}

bool SetStyleCssText(THtmlNode* ANode, const std::u16string& ACssText) {
  if (!IsElement(ANode)) return false;
  TSimpleDomStyleDeclarations list;
  // The new text replaces the whole style. One that parses but holds no usable declaration gives
  // an empty list, which removes the attribute.
  if (!ParseStyleDeclarations(ACssText, &list)) return false;
  return WriteStyleList(ANode, list);
}

bool SetStyleProperty(THtmlNode* ANode, const std::u16string& AName, const std::u16string& AValue,
                      const std::u16string& APriority) {
  const std::u16string priority = AsciiLowerText(Trim(APriority));
  // Any priority other than none or "important" refuses the call as a whole; the value is not set
  // without it.
  if (!IsElement(ANode) || (!priority.empty() && priority != u"important")) return false;
  std::u16string name;
  if (!NormalizeStylePropertyName(AName, name)) return false;
  TSimpleDomStyleDeclarations list;
  // The existing style must parse first: rewriting it from a partial list would lose the author's
  // other declarations.
  if (!ParseStyleDeclarations(ANode->Attributes.Values(u"style"), &list)) return false;
  auto found = std::find_if(list.begin(), list.end(),
                            [&](const TSimpleDomStyleDeclaration& d) { return SameStylePropertyName(d.Name, name); });
  // An empty value means removal, which RemoveStyleProperty relies on.
  if (!AValue.empty()) {
    if (found == list.end()) {
      list.push_back({name, priority, AValue});
    } else {
      // An equal value and priority return before anything is written, so the attribute keeps its
      // spelling and no mutation is counted. A changed declaration is overwritten in place and
      // keeps its position in the list.
      if (found->Value == AValue && SameAscii(found->Priority, priority)) return false;
      *found = {name, priority, AValue};
    }
  } else {
    if (found == list.end()) return false;
    list.erase(found);
  }
  return WriteStyleList(ANode, list);
}

bool RemoveStyleProperty(THtmlNode* ANode, const std::u16string& AName) {
  return SetStyleProperty(ANode, AName, u"", u"");
}

std::u16string ExtractSetPropertyPriority(const std::u16string& AStatementText) {
  // Reads the quoted third argument at the end of the call: setProperty('color', 'red',
  // 'important'); gives "important". With two arguments nothing matches and the empty result means
  // normal priority.
  const TMatch m = TCachedRegEx::Match(
      AStatementText,
      uR"~(setProperty\s*\(\s*['"][^'"]+['"]\s*,\s*(?:'[^']*'|"[^"]*"|[A-Za-z_$][A-Za-z0-9_$]*)\s*,\s*(['"])([^'"]*)\1\s*\)\s*;?\s*$)~",
      kStatementOptions);
  return m.Success ? m.Groups[2].Value : std::u16string();
}

bool TryGetReflectedAttributeName(const std::u16string& AProperty, std::u16string& AAttributeName) {
  // The output is filled before the name is checked, so it means something only when the result is
  // True. "htmlFor" is the one name that differs by more than case; "tabIndex" simply becomes
  // "tabindex".
  AAttributeName = SameAscii(AProperty, u"htmlFor") ? std::u16string(u"for") : AsciiLowerText(AProperty);
  for (const std::u16string_view p : kReflectedProperties) {
    if (SameAscii(p, AProperty)) return true;
  }
  return false;
}

bool TryGetBooleanAttributeName(const std::u16string& AProperty, std::u16string& AAttributeName) {
  // Filled even for an unknown property; callers go by the result.
  AAttributeName = AsciiLowerText(AProperty);
  for (const std::u16string_view p : kBooleanProperties) {
    if (SameAscii(p, AProperty)) return true;
  }
  return false;
}

void ApplyStyleMutations(const std::u16string& AScriptText, const std::u16string& AVariableName,
                         const std::u16string& AStatementText, const std::vector<THtmlNode*>& ANodes,
                         int32_t& AMutationCount, float AViewportWidth) {
  // Applies the statement one form at a time: every cssText assignment, then setProperty, and so
  // on down. When the text holds several statements, this order of passes decides, not their order
  // in the text. Each pattern asks for the closing semicolon.
  if (AVariableName.empty() || ANodes.empty()) return;
  // A script name may contain "$", which unescaped would be an end anchor in the patterns.
  const std::u16string v = TCachedRegEx::Escape(AVariableName);
  const std::u16string pre = u"\\b" + v;
  const std::u16string del = u"\\bdelete\\s+" + v;
  // For forms without a value to resolve. Here as below, the count rises once for each match and
  // node that really changed: one match on three nodes, one of them already in that state, adds 2.
  auto each = [&](const std::u16string& APattern, const auto& AApply) {
    for (const TMatch& m : TCachedRegEx::Matches(AStatementText, APattern, kStatementOptions)) {
      for (THtmlNode* node : ANodes) {
        if (AApply(m, node)) ++AMutationCount;
      }
    }
  };
  // Values are resolved once per match; a match whose value fails is skipped for every node.
  auto withValue = [&](const std::u16string& APattern, size_t AGroup, const auto& AApply) {
    for (const TMatch& m : TCachedRegEx::Matches(AStatementText, APattern, kStatementOptions)) {
      std::u16string value;
      if (!ResolveAppliedValue(AScriptText, m.Groups[AGroup], value)) continue;
      for (THtmlNode* node : ANodes) {
        if (AApply(m, node, value)) ++AMutationCount;
      }
    }
  };
  // Runs before the single-property passes because it replaces the whole style; run after them, it
  // would wipe out what they had set.
  withValue(pre + uR"~(\s*\.\s*style\s*\.\s*cssText\s*=\s*([^;]+?)\s*;)~", 1,
            [](const TMatch&, THtmlNode* n, const std::u16string& value) { return SetStyleCssText(n, value); });
  // Group 1 is the opening quote, which the back reference demands again at the end; group 2 is
  // the name and group 3 the value. The priority is matched but not captured, so it is read again
  // from the whole match.
  withValue(pre + uR"~(\s*\.\s*style\s*\.\s*setProperty\s*\(\s*(['"])([^'"]+)\1\s*,\s*((?:'[^']*'|"[^"]*"|[A-Za-z_$][A-Za-z0-9_$]*))\s*(?:,\s*['"][^'"]*['"]\s*)?\)\s*;)~",
            3, [](const TMatch& m, THtmlNode* n, const std::u16string& value) {
              return SetStyleProperty(n, m.Groups[2].Value, value, ExtractSetPropertyPriority(m.Value));
            });
  each(pre + uR"~(\s*\.\s*style\s*\.\s*removeProperty\s*\(\s*(['"])([^'"]+)\1\s*\)\s*;)~",
       [](const TMatch& m, THtmlNode* n) { return RemoveStyleProperty(n, m.Groups[2].Value); });
  withValue(pre + uR"~(\s*\.\s*style\s*\.\s*([A-Za-z_$][A-Za-z0-9_$]*)\s*=\s*([^;]+?)\s*;)~", 2,
            [](const TMatch& m, THtmlNode* n, const std::u16string& value) {
              // This pattern also matches cssText, which the first pass has handled. Let through,
              // it would be normalised to "css-text" and written as a property of that name.
              if (SameAscii(m.Groups[1].Value, u"cssText")) return false;
              return SetStyleProperty(n, m.Groups[1].Value, value, u"");
            });
  withValue(pre + uR"~(\s*\.\s*dataset\s*\.\s*([A-Za-z_$][A-Za-z0-9_$]*)\s*=\s*([^;]+?)\s*;)~", 2,
            [](const TMatch& m, THtmlNode* n, const std::u16string& value) {
              return SetDatasetValue(n, m.Groups[1].Value, value);
            });
  // The bracket form has a quote group in front, so name and value move to groups 2 and 3. The key
  // follows the same rules as the dotted one.
  withValue(pre + uR"~(\s*\.\s*dataset\s*\[\s*(['"])([^'"]+)\1\s*\]\s*=\s*([^;]+?)\s*;)~", 3,
            [](const TMatch& m, THtmlNode* n, const std::u16string& value) {
              return SetDatasetValue(n, m.Groups[2].Value, value);
            });
  // Deleting needs no value, so these passes use the delete prefix and go through every node
  // directly.
  each(del + uR"~(\s*\.\s*dataset\s*\.\s*([A-Za-z_$][A-Za-z0-9_$]*)\s*;)~",
       [](const TMatch& m, THtmlNode* n) { return DeleteDatasetValue(n, m.Groups[1].Value); });
  each(del + uR"~(\s*\.\s*dataset\s*\[\s*(['"])([^'"]+)\1\s*\]\s*;)~",
       [](const TMatch& m, THtmlNode* n) { return DeleteDatasetValue(n, m.Groups[2].Value); });
  // The pieces join into one pattern, hence the bar at the end of each unfinished line. The
  // property must follow the variable directly, so a style or dataset member of the same name does
  // not match here.
  withValue(pre + uR"~(\s*\.\s*(title|lang|dir|value|name|type|placeholder|href|src|alt|role|rel|)~"
                  uR"~(target|download|accept|action|method|enctype|autocomplete|pattern|)~"
                  uR"~(min|max|step|rows|cols|htmlFor|tabIndex|maxLength|minLength|colSpan|)~"
                  uR"~(rowSpan|contentEditable|inputMode|spellcheck|draggable)\s*=\s*([^;]+?)\s*;)~",
            2, [](const TMatch& m, THtmlNode* n, const std::u16string& value) {
              std::u16string attribute;
              return TryGetReflectedAttributeName(m.Groups[1].Value, attribute) && SetDomAttribute(n, attribute, value);
            });
  // Booleans have their own loop because the right side is evaluated as a condition, which may
  // depend on the viewport width, and not as a string.
  for (const TMatch& m : TCachedRegEx::Matches(
           AStatementText,
           pre + uR"~(\s*\.\s*(hidden|disabled|checked|selected|multiple|required|readOnly|)~"
                 uR"~(autofocus|open|controls|loop|muted|autoplay)\s*=\s*([^;]+?)\s*;)~",
           kStatementOptions)) {
    bool flag = false;
    std::u16string attribute;
    // A condition that cannot be settled statically leaves the attribute alone on every node; it
    // does not count as false.
    if (!EvaluateStaticBooleanCondition(AScriptText, m.Groups[2].Value, flag, AViewportWidth)) continue;
    if (!TryGetBooleanAttributeName(m.Groups[1].Value, attribute)) continue;
    for (THtmlNode* node : ANodes) {
      // The flag is forced, not toggled: true adds a missing attribute and false removes a present
      // one, so applying the same statement again adds nothing to the count.
      if (ToggleDomAttribute(node, attribute, true, flag)) ++AMutationCount;
    }
  }
}
