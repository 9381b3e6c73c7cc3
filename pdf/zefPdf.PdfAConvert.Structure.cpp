// Converter steps on the interactive form, annotations, fonts, default colour spaces,
// optional content, attachments, the structure tree and the metadata.
#include "pdf/zefPdf.Document.h"
#include "pdf/zefPdf.Metadata.h"
#include "pdf/zefPdf.MiniXml.h"
#include "pdf/zefPdf.PdfAConvert.h"

namespace {

constexpr std::string_view kNsRdf = "http://www.w3.org/1999/02/22-rdf-syntax-ns#";
constexpr std::string_view kNsPdfAId = "http://www.aiim.org/pdfa/ns/id/";
constexpr std::string_view kNsPdfUAId = "http://www.aiim.org/pdfua/ns/id/";

// Written by the metadata writer itself.
constexpr std::string_view kOwnNamespaces[] = {"http://purl.org/dc/elements/1.1/", "http://ns.adobe.com/xap/1.0/",
                                               "http://ns.adobe.com/pdf/1.3/"};
// Usable without an extension schema.
constexpr std::string_view kPredefinedNamespaces[] = {
    "http://ns.adobe.com/xap/1.0/rights/",       "http://ns.adobe.com/xap/1.0/mm/",
    "http://ns.adobe.com/xap/1.0/bj/",           "http://ns.adobe.com/xap/1.0/t/pg/",
    "http://ns.adobe.com/xmp/1.0/DynamicMedia/", "http://ns.adobe.com/photoshop/1.0/",
    "http://ns.adobe.com/camera-raw-settings/1.0/", "http://ns.adobe.com/tiff/1.0/",
    "http://ns.adobe.com/exif/1.0/",             "http://ns.adobe.com/exif/1.0/aux/",
    "http://www.aiim.org/pdfa/ns/extension/",    "http://www.aiim.org/pdfa/ns/schema#",
    "http://www.aiim.org/pdfa/ns/property#",     "http://www.aiim.org/pdfa/ns/type#",
    "http://www.aiim.org/pdfa/ns/field#",        "http://ns.adobe.com/xmp/Identifier/qual/1.0/",
    "http://ns.adobe.com/xap/1.0/t/",            "http://www.aiim.org/pdfua/ns/id/"};

// Compares whole strings, so a URI that differs by a trailing slash or hash sign is not found.
bool Contains(std::span<const std::string_view> AList, std::string_view AValue) {
  return std::find(AList.begin(), AList.end(), AValue) != AList.end();
}

// Whether one element subtree declares every prefix it uses and carries no identification
// property. AScope holds the bindings in force, innermost last; the walk is iterative so
// that deep nesting cannot exhaust the stack.
bool BlockSafe(const TpdfXmlNode* ARoot) {
  // A node still to be visited, with the number of bindings in force at its parent.
  struct TFrame {
    const TpdfXmlNode* Node;
    size_t ScopeSize;
  };
  std::vector<std::pair<std::string, std::string>> scope = {{"rdf", std::string(kNsRdf)}, {"xml", ""}};
  std::vector<TFrame> stack = {{ARoot, scope.size()}};
  auto uriOf = [&](std::string_view APrefix, std::string& AUri) {
    // Searched from the end, so an inner declaration hides an outer one of the same prefix.
    for (size_t i = scope.size(); i-- > 0;)
      if (scope[i].first == APrefix) {
        AUri = scope[i].second;
        return true;
      }
    return false;
  };
  auto allowed = [&](std::string_view AQName) {
    const size_t colon = AQName.find(':');
    std::string uri;
    // "dc:title" looks up "dc", while "title" looks up the empty prefix, which is the default
    // namespace. An unknown prefix fails, but a name without prefix passes when no default
    // namespace is set.
    if (!uriOf(colon == std::string_view::npos ? std::string_view() : AQName.substr(0, colon), uri))
      return colon == std::string_view::npos;  // an unprefixed name needs no declaration
    return uri != kNsPdfAId && uri != kNsPdfUAId;
  };
  while (!stack.empty()) {
    const TFrame frame = stack.back();
    stack.pop_back();
    // Drops what the previous sibling's subtree declared. If the root raises the scope from 2 to 3
    // bindings, its children carry 3; a fourth binding from the first child is cut off before the
    // second child is examined.
    scope.resize(frame.ScopeSize);
    const TpdfXmlNode* n = frame.Node;
    if (n->IsText) continue;
    // Declarations are collected before any name is checked, because an element may use a prefix
    // that it declares itself, in whatever order its attributes stand.
    for (size_t i = 0; i < n->AttrCount(); ++i) {
      const std::string& name = n->AttrName(i);
      if (name.starts_with("xmlns:")) {
        // The new packet's rdf prefix must keep its meaning.
        if (name == "xmlns:rdf" && n->AttrValue(i) != kNsRdf) return false;
        scope.emplace_back(name.substr(6), n->AttrValue(i));
      } else if (name == "xmlns") {
        scope.emplace_back("", n->AttrValue(i));
      }
    }
    if (!allowed(n->Name)) return false;
    for (size_t i = 0; i < n->AttrCount(); ++i) {
      const std::string& name = n->AttrName(i);
      // The default namespace does not apply to attributes, so those without a prefix need no
      // lookup.
      if (name != "xmlns" && !name.starts_with("xmlns:") && name.find(':') != std::string::npos && !allowed(name))
        return false;
    }
    // Pushed backwards so that children are popped in document order. A child's subtree is
    // finished before its next sibling is popped, which keeps the bindings counted in ScopeSize
    // intact.
    for (size_t i = n->ChildCount(); i-- > 0;) stack.push_back({n->ChildAt(i), scope.size()});
  }
  return true;
}

}  // namespace

namespace zef::pdf::pdfa {

// The tag balance is tested first, then the block is parsed and its prefixes are checked. A parser
// exception or an empty result counts as a refusal, so callers need no handling of their own.
bool XmpBlockSafe(std::string_view ABlock) {
  if (!XmlWellFormed(ABlock)) return false;
  try {
    std::unique_ptr<TpdfXmlNode> root = PdfParseXml(ABlock, true);
    return root && BlockSafe(root.get());
  } catch (const Exception&) {
    return false;
  }
}

// Picks from the old packet the rdf:Description blocks that may move into the new one, searching
// the text instead of a parsed tree. ADropped reports just the blocks that passed the namespace
// filter and then failed XmpBlockSafe; blocks removed by the filter itself are not reported.
std::string KeepCustomXmp(std::string_view AXmp, std::string_view AExtra, bool* ADropped) {
  if (ADropped) *ADropped = false;
  if (AXmp.empty()) return {};
  constexpr size_t npos = std::string_view::npos;
  std::string declared;
  for (size_t p = AXmp.find("namespaceURI"); p != npos; p = AXmp.find("namespaceURI", p + 12)) {
    const size_t gt = AXmp.find('>', p);
    if (gt == npos) continue;
    const size_t lt = AXmp.find('<', gt);
    if (lt == npos) continue;
    declared += "|" + std::string(Trim(AXmp.substr(gt + 1, lt - gt - 1))) + "|";
  }
  std::string out;
  size_t pos = 0;
  while (true) {
    const size_t start = AXmp.find("<rdf:Description", pos);
    if (start == npos) break;
    const size_t openEnd = AXmp.find('>', start);
    if (openEnd == npos) break;
    size_t end = npos;
    // A self-closing description ends with its own tag and has no end tag to look for.
    if (AXmp[openEnd - 1] == '/') {
      end = openEnd;
    } else {
      // Descriptions can nest, so the matching end tag is found by counting: a nested opening
      // raises the depth from 1 to 2, its end tag lowers it to 1, and the outer end tag reaches 0
      // and fixes the end of the block.
      int64_t depth = 1;
      for (size_t q = AXmp.find("rdf:Description", openEnd + 1); q != npos; q = AXmp.find("rdf:Description", q + 15)) {
        const char before = AXmp[q - 1];
        if (before == '/') {
          if (--depth == 0) {
            end = AXmp.find('>', q);
            break;
          }
        } else if (before == '<') {
          const size_t tagEnd = AXmp.find('>', q);
          // A nested self-closing description has no end tag and must not raise the depth.
          if (tagEnd == npos || AXmp[tagEnd - 1] != '/') ++depth;
        }
      }
      // Without a matching end tag the block has no reliable end, so the search stops and keeps
      // what was collected before.
      if (end == npos) break;
    }
    const std::string_view block = AXmp.substr(start, end - start + 1);
    // Goes on behind the whole block, so nested descriptions are not picked up a second time on
    // their own.
    pos = end + 1;
    std::vector<std::string_view> spaces;
    for (size_t p = block.find("xmlns:"); p != npos; p = block.find("xmlns:", p + 6)) {
      const size_t q1 = block.find('"', p);
      const size_t q2 = q1 == npos ? npos : block.find('"', q1 + 1);
      if (q2 == npos) break;
      const std::string_view ns = block.substr(q1 + 1, q2 - q1 - 1);
      if (ns != kNsRdf) spaces.push_back(ns);
    }
    // A block that names no namespace besides rdf holds nothing custom. Otherwise one offending
    // namespace drops the whole block: one the writer produces itself, one neither predefined nor
    // described by a schema, or one that AExtra already brings along.
    bool drop = spaces.empty();
    for (std::string_view ns : spaces) {
      if (Contains(kOwnNamespaces, ns) ||
          (!Contains(kPredefinedNamespaces, ns) && declared.find("|" + std::string(ns) + "|") == std::string::npos) ||
          (!AExtra.empty() && AExtra.find(ns) != npos))
        drop = true;
    }
    if (drop) continue;
    // Outside markup goes into a packet that claims conformance only when it stands on its own.
    if (!XmpBlockSafe(block)) {
      if (ADropped) *ADropped = true;
      continue;
    }
    out += "  ";
    out += block;
    out += "\n";
  }
  while (!out.empty() && (out.back() == '\n' || out.back() == ' ' || out.back() == '\r' || out.back() == '\t'))
    out.pop_back();
  return out;
}

void TConverter::FixAcroForm() {}

void TConverter::FixAnnotations() {}

void TConverter::RemoveOrphanPopups() {}

// Gives device colours a defined meaning through ICC based default spaces. It needs the colour
// flags and FResList, so the contents and resources must have been walked before.
void TConverter::AddDefaultColorSpaces() {
  // RGB and CMYK need a default unless the output profile is of the same family; gray needs one
  // just when there is no output profile. With "RGB " as the output space and all three families
  // used, only DefaultCMYK is added.
  const bool rgb = FUseRGB && FOutputCS != "RGB ";
  const bool cmyk = FUseCMYK && FOutputCS != "CMYK";
  const bool gray = FUseGray && FOutputCS.empty();
  if (!rgb && !cmyk && !gray) return;
  for (TpdfDict* res : FResList) {
    TpdfDict* cs = FDoc->DictDict(res, "ColorSpace");
    if (!cs) {
      // The entry may exist without resolving to a dictionary; it is removed before a fresh one is
      // put in its place.
      RemoveEntry(res, "ColorSpace");
      cs = res->Put("ColorSpace", std::make_unique<TpdfDict>());
    }
    // A default space that the document already defines is left alone. The argument is the number
    // of colour components.
    if (rgb && !cs->Has("DefaultRGB")) cs->Put("DefaultRGB", IccColorSpace(3));
    if (cmyk && !cs->Has("DefaultCMYK")) cs->Put("DefaultCMYK", IccColorSpace(4));
    if (gray && !cs->Has("DefaultGray")) cs->Put("DefaultGray", IccColorSpace(1));
  }
  if (cmyk) AddNote("Geräte-CMYK-Farben über ein eigenes CMYK-Profil (DefaultCMYK) eingebunden.");
  if (rgb) AddNote("Geräte-RGB-Farben über das sRGB-Profil (DefaultRGB) eingebunden.");
}

void TConverter::FixOptionalContent() {}

void TConverter::FixAttachments() {}

void TConverter::FixStructure() {}

void TConverter::FixMetadata() {
  // The old packet must be read before its stream is emptied further down.
  const std::string xmp = TpdfMetadata::XmpOf(FDoc);
  bool dropped = false;
  const std::string kept = KeepCustomXmp(xmp, FOpt.XmpExtra, &dropped);
  std::string extra;
  if (!FOpt.XmpExtra.empty()) {
    // The wrapper element gives the text a single root, since it may consist of several sibling
    // blocks.
    if (XmpBlockSafe("<x>" + FOpt.XmpExtra + "</x>"))
      extra = FOpt.XmpExtra;
    else
      dropped = true;
  }
  if (dropped) AddNote("Nicht wohlgeformte oder unvollständig deklarierte XMP-Blöcke verworfen.");
  TpdfMetadata meta;
  meta.Load(FDoc);
  meta.PdfAPart = FPart;
  // Level 0 means no conformance level and becomes an empty string, not a string holding a zero
  // character.
  meta.PdfAConformance = FLevel ? std::string(1, static_cast<char>(FLevel)) : std::string();
  // A producer named by the document takes precedence over the option.
  if (meta.Producer.empty() && !FOpt.Producer.empty()) meta.Producer = FOpt.Producer;
  meta.XmpExtra = kept;
  if (!extra.empty()) {
    if (!kept.empty()) meta.XmpExtra += "\n";
    meta.XmpExtra += extra;
  }
  // What survives of the old packet is in Kept; the writer must not carry anything else over.
  if (TpdfStream* old = FDoc->ResolveStream(FDoc->Catalog()->Get("Metadata"))) PdfSetStreamData(old, TBytes(), false);
  meta.Save(FDoc, true);
  // Part 4 tolerates the Info dictionary just together with PieceInfo, and then with nothing but
  // ModDate in it.
  if (FPart == 4) {
    TpdfDict* trailer = FDoc->Trailer();
    if (TpdfDict* info = FDoc->ResolveDict(trailer->Get("Info"))) {
      if (FDoc->Catalog()->Has("PieceInfo")) {
        // Cloned before Clear, which takes the original entry with it.
        std::unique_ptr<TpdfObject> mod = info->Has("ModDate") ? info->Get("ModDate")->Clone() : nullptr;
        info->Clear();
        if (mod) info->Put("ModDate", std::move(mod));
      } else {
        RemoveEntry(trailer, "Info");
      }
    }
  }
}

}  // namespace zef::pdf::pdfa
