// The tag-balance scan of XMP packets, and the optional content configurations.
#include <algorithm>
#include <unordered_set>
#include <vector>

#include "pdf/zefPdf.Document.h"
#include "pdf/zefPdf.PdfAValidate.h"

namespace {

// Order arrays nest for the layer tree; deeper ones are not followed.
constexpr int32_t kMaxOrderDepth = 20;

bool IsXmlSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// The casts matter: as signed characters, UTF-8 bytes from 0x80 up would be negative and would be
// trimmed too.
std::string_view TrimControls(std::string_view s) {
  while (!s.empty() && static_cast<unsigned char>(s.front()) <= 32) s.remove_prefix(1);
  while (!s.empty() && static_cast<unsigned char>(s.back()) <= 32) s.remove_suffix(1);
  return s;
}

// Skips from APos behind the next ATerminator; npos when it is missing.
size_t Behind(std::string_view AText, size_t APos, std::string_view ATerminator) {
  const size_t at = AText.find(ATerminator, APos);
  return at == std::string_view::npos ? at : at + ATerminator.size();
}

}  // namespace

// Checks that start and end tags pair up, not attribute syntax, entities or the presence of a
// root; text without any tag passes. The stack holds views into AText, so no names are copied.
bool XmlWellFormed(std::string_view AText) {
  std::vector<std::string_view> stack;
  size_t i = 0;
  while (i < AText.size()) {
    if (AText[i] != '<') {
      ++i;
      continue;
    }
    const std::string_view rest = AText.substr(i);
    // Comments, processing instructions and CDATA sections may contain "<" and are skipped whole;
    // one without its terminator fails the text.
    if (rest.starts_with("<!--") || rest.starts_with("<?") || rest.starts_with("<![CDATA[")) {
      const std::string_view end = rest.starts_with("<!--") ? "-->" : rest.starts_with("<?") ? "?>" : "]]>";
      i = Behind(AText, i, end);
      if (i == std::string_view::npos) return false;
      continue;
    }
    size_t j = i + 1;
    // Looks for the end of the tag but jumps over quoted values, since a ">" inside them does not
    // end it: <a b="x>y"> is one tag.
    while (j < AText.size() && AText[j] != '>') {
      if (AText[j] == '"' || AText[j] == '\'') {
        j = AText.find(AText[j], j + 1);
        if (j == std::string_view::npos) return false;
      }
      ++j;
    }
    if (j >= AText.size()) return false;
    std::string_view tag = AText.substr(i + 1, j - i - 1);
    i = j + 1;
    const bool endTag = tag.starts_with('/');
    const bool empty = tag.ends_with('/');
    if (endTag) tag.remove_prefix(1);
    if (empty) tag.remove_suffix(1);
    tag = TrimControls(tag);
    // Attributes may follow the name after any XML white space, not only after a blank.
    size_t cut = 0;
    while (cut < tag.size() && !IsXmlSpace(tag[cut])) ++cut;
    tag = tag.substr(0, cut);
    if (endTag) {
      // An end tag must match the innermost open element: in <a><b></a></b> the first end tag
      // meets "b" on the stack and fails.
      if (stack.empty() || stack.back() != tag) return false;
      stack.pop_back();
    } else if (!empty) {
      stack.push_back(tag);
    }
  }
  // Elements still open at the end make the text unbalanced.
  return stack.empty();
}

// Applies from part 2 on. The list of names is shared by the default configuration and the
// alternatives, so a name used twice is found across them; the default comes first, so the later
// alternative is the one reported.
void TValidator::CheckOptionalContent() {
  TpdfDict* cat = FDoc->Catalog();
  TpdfDict* props = cat && FPart >= 2 ? DictOf(cat->Get("OCProperties")) : nullptr;
  if (!props) return;
  TpdfArray* groups = FDoc->ResolveArray(props->Get("OCGs"));
  std::vector<std::string> names;
  CheckOCConfig(DictOf(props->Get("D")), groups, names);
  if (TpdfArray* configs = FDoc->ResolveArray(props->Get("Configs")))
    for (int32_t i = 0; i < configs->Count(); ++i) CheckOCConfig(DictOf(configs->Items(i)), groups, names);
}

void TValidator::CheckOCConfig(TpdfDict* AConfig, TpdfArray* AGroups, std::vector<std::string>& ANames) {
  if (!AConfig) return;
  std::string name;
  if (auto* s = PdfCast<TpdfString>(FDoc->Resolve(AConfig->Get("Name")))) name = s->AsText();
  if (name.empty()) {
    AddIssue(138, "Konfiguration optionaler Inhalte ohne /Name.");
  } else if (std::find(ANames.begin(), ANames.end(), name) != ANames.end()) {
    AddIssue(139, "Name einer Konfiguration optionaler Inhalte doppelt: " + name);
  } else {
    ANames.push_back(name);
  }
  if (AConfig->Has("AS")) AddIssue(141, "Konfiguration optionaler Inhalte mit /AS.");
  TpdfArray* order = FDoc->ResolveArray(AConfig->Get("Order"));
  // Without an order array or a group list there is nothing to compare.
  if (!order || !AGroups) return;
  std::unordered_set<const TpdfObject*> listed;
  CollectOrder(order, listed, 0);
  for (int32_t i = 0; i < AGroups->Count(); ++i)
    if (!listed.contains(FDoc->Resolve(AGroups->Items(i)))) {
      // One finding per configuration is enough, however many groups are absent.
      AddIssue(140, "/Order enthält nicht alle Ebenen.");
      return;
    }
}

// Gathers the groups from nested order arrays; label strings among them are passed over. The depth
// limit also ends the descent into an array that contains itself: depths 0 to 20 are read, depth
// 21 is not.
void TValidator::CollectOrder(TpdfArray* AItems, std::unordered_set<const TpdfObject*>& AList, int32_t ADepth) {
  if (!AItems || ADepth > kMaxOrderDepth) return;
  for (int32_t i = 0; i < AItems->Count(); ++i) {
    TpdfObject* item = FDoc->Resolve(AItems->Items(i));
    if (auto* a = PdfCast<TpdfArray>(item)) CollectOrder(a, AList, ADepth + 1);
    else if (PdfCast<TpdfDict>(item)) AList.insert(item);
  }
}
