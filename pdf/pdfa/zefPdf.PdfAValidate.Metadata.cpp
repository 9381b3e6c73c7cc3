// Validator checks of the XMP metadata (packet header, well-formedness, PDF/A identification,
// extension schemas) and of the optional content configurations.
#include <algorithm>
#include <array>
#include <cmath>
#include <exception>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "pdf/core/zefPdf.Document.h"
#include "pdf/pdfa/zefPdf.PdfAValidate.h"
#include "pdf/write/zefPdf.Metadata.h"
#include "platform/rtl/zefRtl.SysUtils.h"

namespace {

constexpr std::array<std::string_view, 22> kPredefinedNamespaces = {
    "http://purl.org/dc/elements/1.1/",
    "http://ns.adobe.com/xap/1.0/",
    "http://ns.adobe.com/xap/1.0/rights/",
    "http://ns.adobe.com/xap/1.0/mm/",
    "http://ns.adobe.com/xap/1.0/bj/",
    "http://ns.adobe.com/xap/1.0/t/pg/",
    "http://ns.adobe.com/xmp/1.0/DynamicMedia/",
    "http://ns.adobe.com/pdf/1.3/",
    "http://ns.adobe.com/photoshop/1.0/",
    "http://ns.adobe.com/camera-raw-settings/1.0/",
    "http://ns.adobe.com/tiff/1.0/",
    "http://ns.adobe.com/exif/1.0/",
    "http://ns.adobe.com/exif/1.0/aux/",
    "http://www.aiim.org/pdfa/ns/id/",
    "http://www.aiim.org/pdfa/ns/extension/",
    "http://www.aiim.org/pdfa/ns/schema#",
    "http://www.aiim.org/pdfa/ns/property#",
    "http://www.aiim.org/pdfa/ns/type#",
    "http://www.aiim.org/pdfa/ns/field#",
    "http://ns.adobe.com/xmp/Identifier/qual/1.0/",
    "http://ns.adobe.com/xap/1.0/t/",
    "http://ns.adobe.com/xmp/note/"};

std::string UpperAscii(std::string s) {
  for (char& c : s)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
  return s;
}

// Order arrays nest for the layer tree; deeper ones are not followed.
constexpr int32_t kMaxOrderDepth = 20;

bool IsXmlSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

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

// Entity references that cannot be decoded are compared as written.
std::string UnescapeOrRaw(std::string_view AText) {
  try {
    return PdfXmlUnescape(AText);
  } catch (const std::exception&) {
    return std::string(AText);
  }
}

// A value whose character reference cannot be decoded reads as missing.
std::string SafeXmpValue(std::string_view AXmp, std::string_view AName) {
  try {
    return TpdfMetadata::XmpValue(AXmp, AName);
  } catch (const std::exception&) {
    return {};
  }
}

// The first list item of a property written as an element with a list, else its plain value.
std::string XmpItem(std::string_view AXmp, std::string_view AName) {
  const size_t at = AXmp.find("<" + std::string(AName));
  if (at != std::string_view::npos) {
    const size_t li = AXmp.find("<rdf:li", at);
    const size_t end = AXmp.find("</" + std::string(AName), at);
    if (li != std::string_view::npos && li < end) {
      const size_t gt = AXmp.find('>', li);
      const size_t close = gt == std::string_view::npos ? gt : AXmp.find("</rdf:li>", gt);
      if (close == std::string_view::npos) return {};
      return UnescapeOrRaw(AXmp.substr(gt + 1, close - gt - 1));
    }
  }
  return SafeXmpValue(AXmp, AName);
}

int32_t XmpItemCount(std::string_view AXmp, std::string_view AName) {
  const size_t at = AXmp.find("<" + std::string(AName));
  if (at == std::string_view::npos) return 0;
  const size_t end = AXmp.find("</" + std::string(AName), at);
  if (end == std::string_view::npos) return 0;
  int32_t n = 0;
  for (size_t li = AXmp.find("<rdf:li", at); li != std::string_view::npos && li <= end; li = AXmp.find("<rdf:li", li + 1)) ++n;
  return n;
}

// An Info entry as text: a string decoded, a name as it stands.
std::string InfoText(TpdfDocument* ADoc, TpdfDict* AInfo, const char* AKey) {
  TpdfObject* value = ADoc->Resolve(AInfo->Get(AKey));
  if (auto* s = PdfCast<TpdfString>(value)) return s->AsText();
  if (auto* n = PdfCast<TpdfName>(value)) return n->Value();
  return {};
}

}  // namespace

bool XmlWellFormed(std::string_view AText) {
  std::vector<std::string_view> stack;
  size_t i = 0;
  while (i < AText.size()) {
    if (AText[i] != '<') {
      ++i;
      continue;
    }
    const std::string_view rest = AText.substr(i);
    if (rest.starts_with("<!--") || rest.starts_with("<?") || rest.starts_with("<![CDATA[")) {
      const std::string_view end = rest.starts_with("<!--") ? "-->" : rest.starts_with("<?") ? "?>" : "]]>";
      i = Behind(AText, i, end);
      if (i == std::string_view::npos) return false;
      continue;
    }
    size_t j = i + 1;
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
      if (stack.empty() || stack.back() != tag) return false;
      stack.pop_back();
    } else if (!empty) {
      stack.push_back(tag);
    }
  }
  return stack.empty();
}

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
  if (!order || !AGroups) return;
  std::unordered_set<const TpdfObject*> listed;
  CollectOrder(order, listed, 0);
  for (int32_t i = 0; i < AGroups->Count(); ++i)
    if (!listed.contains(FDoc->Resolve(AGroups->Items(i)))) {
      AddIssue(140, "/Order enthält nicht alle Ebenen.");
      return;
    }
}

void TValidator::CollectOrder(TpdfArray* AItems, std::unordered_set<const TpdfObject*>& AList, int32_t ADepth) {
  if (!AItems || ADepth > kMaxOrderDepth) return;
  for (int32_t i = 0; i < AItems->Count(); ++i) {
    TpdfObject* item = FDoc->Resolve(AItems->Items(i));
    if (auto* a = PdfCast<TpdfArray>(item)) CollectOrder(a, AList, ADepth + 1);
    else if (PdfCast<TpdfDict>(item)) AList.insert(item);
  }
}

void TValidator::CheckMetadata() {
  TpdfDict* cat = FDoc->Catalog();
  TpdfStream* meta = cat ? FDoc->ResolveStream(cat->Get("Metadata")) : nullptr;
  if (!meta) {
    AddIssue(109, "XMP-Metadaten fehlen.");
    if (FPart == 1) CheckInfoAgreement({});
    return;
  }
  if (FPart == 1 && meta->Dict()->Has("Filter")) AddIssue(110, "Metadatenstrom ist gefiltert.");
  const std::string packet = TpdfMetadata::XmpText(FDoc->StreamData(meta));
  const std::string_view text(packet);
  if (const size_t at = text.find("<?xpacket"); at != std::string_view::npos) {
    const size_t end = text.find("?>", at);
    const std::string_view header = end == std::string_view::npos ? std::string_view() : text.substr(at, end - at);
    if (header.find(" bytes=") != std::string_view::npos) AddIssue(119, "xpacket mit Attribut bytes.");
    if (header.find(" encoding=") != std::string_view::npos) AddIssue(120, "xpacket mit Attribut encoding.");
  }
  if (!XmlWellFormed(text)) AddIssue(121, "XMP ist nicht wohlgeformt.");
  const std::string part = SafeXmpValue(text, "pdfaid:part");
  const std::string conformance = SafeXmpValue(text, "pdfaid:conformance");
  if (part.empty()) {
    AddIssue(124, "PDF/A-Kennung (pdfaid) fehlt.");
  } else {
    if (part != std::to_string(FPart)) AddIssue(125, Format("pdfaid:part ist %s, erwartet %d.", {part, FPart}));
    const std::string c = UpperAscii(conformance);
    if (FPart == 4) {
      if ((FLevel == 0 && !conformance.empty()) || (FLevel != 0 && c != std::string(1, static_cast<char>(FLevel))))
        AddIssue(126, "pdfaid:conformance passt nicht zu " + TpdfAFlavour::Make(FPart, FLevel).Name() + ".");
      if (SafeXmpValue(text, "pdfaid:rev") != "2020") AddIssue(127, "pdfaid:rev muss 2020 sein.");
    } else {
      const bool ok = (FLevel == u'A' && c == "A") || (FLevel == u'U' && (c == "A" || c == "U")) ||
                      (FLevel == u'B' && (c == "A" || c == "B" || (FPart > 1 && c == "U")));
      if (!ok)
        AddIssue(126, Format("pdfaid:conformance ist \"%s\", erwartet %s.", {conformance, std::string(1, static_cast<char>(FLevel))}));
    }
  }
  if (FPart <= 3) {
    if (text.find("pdfaid:rev") != std::string_view::npos || (FPart == 1 && text.find("pdfaid:corr") != std::string_view::npos)) {
      AddIssue(122, "Unbekannte Eigenschaft im Schema pdfaid.");
      AddIssue(123, "Unbekannte Eigenschaft im Schema pdfaid.");
    }
    CheckExtensionSchemas(text);
  }
  if (FPart == 1) CheckInfoAgreement(text);
}

void TValidator::CheckInfoAgreement(std::string_view AXmp) {
  TpdfDict* info = FDoc->InfoDict(false);
  if (!info) return;
  CompareInfoDate(info, AXmp, 111, "CreationDate", "xmp:CreateDate");
  CompareInfoText(info, AXmp, 112, "Title", "dc:title");
  if (info->Has("Author") &&
      (InfoText(FDoc, info, "Author") != XmpItem(AXmp, "dc:creator") || XmpItemCount(AXmp, "dc:creator") != 1))
    AddIssue(113, "Info /Author und XMP dc:creator unterscheiden sich.");
  CompareInfoText(info, AXmp, 114, "Subject", "dc:description");
  CompareInfoText(info, AXmp, 115, "Keywords", "pdf:Keywords");
  CompareInfoText(info, AXmp, 116, "Creator", "xmp:CreatorTool");
  CompareInfoText(info, AXmp, 117, "Producer", "pdf:Producer");
  CompareInfoDate(info, AXmp, 118, "ModDate", "xmp:ModifyDate");
}

void TValidator::CompareInfoText(TpdfDict* AInfo, std::string_view AXmp, uint8_t ARow, const char* AKey, const char* AXmpName) {
  if (AInfo->Has(AKey) && InfoText(FDoc, AInfo, AKey) != XmpItem(AXmp, AXmpName))
    AddIssue(ARow, Format("Info /%s und XMP %s unterscheiden sich.", {std::string(AKey), std::string(AXmpName)}));
}

void TValidator::CompareInfoDate(TpdfDict* AInfo, std::string_view AXmp, uint8_t ARow, const char* AKey, const char* AXmpName) {
  if (!AInfo->Has(AKey) || AXmp.empty()) return;
  TDateTime info = 0;
  TDateTime xmp = 0;
  if (!PdfParseDate(InfoText(FDoc, AInfo, AKey), info) || !PdfParseIsoDate(XmpItem(AXmp, AXmpName), xmp) ||
      std::abs(info - xmp) > 1.0 / 86400.0)
    AddIssue(ARow, Format("Info /%s und XMP %s unterscheiden sich.", {std::string(AKey), std::string(AXmpName)}));
}

void TValidator::CheckExtensionSchemas(std::string_view AXmp) {
  std::unordered_map<std::string_view, std::string_view> prefixes;
  for (size_t at = AXmp.find("xmlns:"); at != std::string_view::npos; at = AXmp.find("xmlns:", at + 6)) {
    const size_t eq = AXmp.find('=', at + 6);
    if (eq == std::string_view::npos || eq + 1 >= AXmp.size()) break;
    const char quote = AXmp[eq + 1];
    const size_t close = AXmp.find(quote, eq + 2);
    if (close == std::string_view::npos) break;
    prefixes[AXmp.substr(at + 6, eq - at - 6)] = AXmp.substr(eq + 2, close - eq - 2);
  }
  std::vector<std::string_view> described;
  for (size_t at = AXmp.find("pdfaSchema:namespaceURI"); at != std::string_view::npos;
       at = AXmp.find("pdfaSchema:namespaceURI", at + 1)) {
    const size_t gt = AXmp.find('>', at);
    const size_t lt = gt == std::string_view::npos ? gt : AXmp.find('<', gt);
    if (lt == std::string_view::npos) break;
    if (AXmp[gt - 1] != '/') described.push_back(TrimControls(AXmp.substr(gt + 1, lt - gt - 1)));
  }
  auto test = [&](std::string_view APrefix, std::string_view AProperty) {
    const auto it = prefixes.find(APrefix);
    if (it == prefixes.end() || InArray(kPredefinedNamespaces, it->second) || InArray(described, it->second)) return;
    AddIssue(122, "XMP-Eigenschaft ohne Schema-Beschreibung: " + std::string(AProperty));
    AddIssue(123, "XMP-Eigenschaft ohne Werttyp: " + std::string(AProperty));
  };
  for (size_t at = AXmp.find("<rdf:Description"); at != std::string_view::npos; at = AXmp.find("<rdf:Description", at)) {
    const size_t gt = AXmp.find('>', at);
    if (gt == std::string_view::npos) return;
    const std::string_view start = AXmp.substr(at, gt - at);
    for (size_t p = 0; p < start.size();) {
      while (p < start.size() && IsXmlSpace(start[p])) ++p;
      size_t q = p;
      while (q < start.size() && !IsXmlSpace(start[q])) ++q;
      const std::string_view piece = start.substr(p, q - p);
      p = q;
      if (piece.find(':') == std::string_view::npos || piece.find('=') == std::string_view::npos) continue;
      if (piece.starts_with("xmlns") || piece.starts_with("rdf:") || piece.starts_with("xml:")) continue;
      test(piece.substr(0, piece.find(':')), piece);
    }
    // A description written as an empty element has no content; taking the text up to a
    // later end tag would make the next description's own tag a property.
    if (start.ends_with('/')) {
      at = gt;
      continue;
    }
    const size_t end = AXmp.find("</rdf:Description>", gt);
    if (end == std::string_view::npos) return;
    const std::string_view content = AXmp.substr(gt + 1, end - gt - 1);
    int64_t depth = 0;
    for (size_t p = content.find('<'); p != std::string_view::npos; p = content.find('<', p + 1)) {
      const size_t close = content.find('>', p);
      if (close == std::string_view::npos) break;
      const std::string_view tag = content.substr(p + 1, close - p - 1);
      if (tag.starts_with('/')) {
        --depth;
      } else if (!tag.starts_with('?') && !tag.starts_with('!')) {
        if (depth == 0) {
          std::string name(tag.substr(0, tag.find(' ')));
          std::erase(name, '/');
          // rdf:value and the other syntax elements of a nested description are no properties.
          if (const size_t colon = name.find(':'); colon != std::string::npos && !name.starts_with("rdf:"))
            test(std::string_view(name).substr(0, colon), name);
        }
        if (!tag.ends_with('/')) ++depth;
      }
      p = close;
    }
    at = end;
  }
}
