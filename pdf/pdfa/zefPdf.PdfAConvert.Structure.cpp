// Converter steps on the interactive form, annotations, fonts, default colour spaces,
// optional content, attachments, the structure tree and the metadata.
#include <cmath>
#include <functional>
#include <map>
#include <unordered_set>
#include "pdf/core/zefPdf.Document.h"
#include "pdf/core/zefPdf.MiniXml.h"
#include "pdf/pdfa/zefPdf.PdfAConvert.h"
#include "pdf/write/zefPdf.Attachments.h"
#include "pdf/write/zefPdf.Metadata.h"
#include "platform/rtl/zefRtl.DateUtils.h"
#include "platform/rtl/zefRtl.SysUtils.h"
#include "platform/rtl/zefRtl.Translate.h"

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

bool Contains(std::span<const std::string_view> AList, std::string_view AValue) {
  return std::find(AList.begin(), AList.end(), AValue) != AList.end();
}

// Whether one element subtree declares every prefix it uses and carries no identification
// property. AScope holds the bindings in force, innermost last; the walk is iterative so
// that deep nesting cannot exhaust the stack.
bool BlockSafe(const TpdfXmlNode* ARoot) {
  // ScopeSize is the number of bindings that were in force at the parent, so the scope can be cut
  // back to it when the node's turn comes.
  struct TFrame {
    const TpdfXmlNode* Node;
    size_t ScopeSize;
  };
  // Both prefixes are known from the start: the surrounding packet binds rdf, and XML itself
  // predefines xml. The empty URI of xml merely marks it as declared.
  std::vector<std::pair<std::string, std::string>> scope = {{"rdf", std::string(kNsRdf)}, {"xml", ""}};
  std::vector<TFrame> stack = {{ARoot, scope.size()}};
  auto uriOf = [&](std::string_view APrefix, std::string& AUri) {
    // Searching from the end lets an inner declaration hide an outer one for the same prefix.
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
    // A prefix without a binding makes the name unacceptable: foo:Bar fails unless xmlns:foo is in
    // force. An unprefixed name is looked up under the empty prefix, so a default namespace is
    // checked as well.
    if (!uriOf(colon == std::string_view::npos ? std::string_view() : AQName.substr(0, colon), uri))
      return colon == std::string_view::npos;  // an unprefixed name needs no declaration
    return uri != kNsPdfAId && uri != kNsPdfUAId;
  };
  while (!stack.empty()) {
    const TFrame frame = stack.back();
    stack.pop_back();
    // Drops the bindings of the sibling subtree that was just finished. This works because the
    // walk is depth-first: the first ScopeSize entries still belong to the ancestors of this node.
    scope.resize(frame.ScopeSize);
    const TpdfXmlNode* n = frame.Node;
    if (n->IsText) continue;
    // All declarations of the tag are collected before any name is checked, since a prefix may be
    // used in front of the attribute that declares it, and even by the element name itself.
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
      // Attributes without a prefix are skipped, because a default namespace does not apply to
      // attributes.
      if (name != "xmlns" && !name.starts_with("xmlns:") && name.find(':') != std::string::npos && !allowed(name))
        return false;
    }
    // Children are pushed in reverse so that they are taken in document order. Their scope size
    // includes the declarations of this node.
    for (size_t i = n->ChildCount(); i-- > 0;) stack.push_back({n->ChildAt(i), scope.size()});
  }
  return true;
}

}  // namespace

namespace zef::pdf::pdfa {

bool XmpBlockSafe(std::string_view ABlock) {
  // Malformed text is refused before the tree is built; a parser exception also counts as unsafe,
  // so the caller always gets a plain answer.
  if (!XmlWellFormed(ABlock)) return false;
  try {
    std::unique_ptr<TpdfXmlNode> root = PdfParseXml(ABlock, true);
    return root && BlockSafe(root.get());
  } catch (const Exception&) {
    return false;
  }
}

std::string KeepCustomXmp(std::string_view AXmp, std::string_view AExtra, bool* ADropped) {
  // Works on the text of the old packet and copies whole rdf:Description blocks verbatim. The flag
  // reports only blocks refused by XmpBlockSafe, not those left out because of their namespaces.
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
    if (AXmp[openEnd - 1] == '/') {
      end = openEnd;
    } else {
      // Descriptions can be nested, so opening and closing tags are counted until the outer one
      // closes: an outer block with one inner block runs 1, 2, 1, 0. Self-closing tags leave the
      // depth alone. The step of 15 is the length of the search text.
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
          if (tagEnd == npos || AXmp[tagEnd - 1] != '/') ++depth;
        }
      }
      // A block without an end stops the scan; blocks already accepted are still returned.
      if (end == npos) break;
    }
    const std::string_view block = AXmp.substr(start, end - start + 1);
    // The search resumes behind the whole block, so nested descriptions are kept or dropped with
    // their parent and not visited on their own.
    pos = end + 1;
    std::vector<std::string_view> spaces;
    for (size_t p = block.find("xmlns:"); p != npos; p = block.find("xmlns:", p + 6)) {
      const size_t q1 = block.find('"', p);
      const size_t q2 = q1 == npos ? npos : block.find('"', q1 + 1);
      if (q2 == npos) break;
      const std::string_view ns = block.substr(q1 + 1, q2 - q1 - 1);
      if (ns != kNsRdf) spaces.push_back(ns);
    }
    // A block that declares no namespace besides rdf is left out.
    bool drop = spaces.empty();
    for (std::string_view ns : spaces) {
      // One unsuitable namespace drops the whole block. It is unsuitable if the metadata writer
      // fills it itself, if it is neither predefined nor described by an extension schema, or if
      // the caller's extra XMP mentions it and thus takes precedence.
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

// Gives device colours a defined meaning where the output intent does not. It reads FResList and
// the graphics states gathered by FixGState, so it has to run after the walk over pages and forms.
void TConverter::AddDefaultColorSpaces() {
  // A device space needs help only if it is used and the output intent has another colour space.
  // With a CMYK intent, RGB colours get DefaultRGB and CMYK colours need nothing. Device gray is
  // covered by an output intent of any kind, so it counts only if there is none.
  const bool rgb = FUseRGB && FOutputCS != "RGB ";
  const bool cmyk = FUseCMYK && FOutputCS != "CMYK";
  const bool gray = FUseGray && FOutputCS.empty();
  if (!rgb && !cmyk && !gray) return;
  for (TpdfDict* res : FResList) {
    TpdfDict* cs = FDoc->DictDict(res, "ColorSpace");
    if (!cs) {
      // An entry that exists but is no dictionary is cleared before a new one is put in its place.
      RemoveEntry(res, "ColorSpace");
      cs = res->Put("ColorSpace", std::make_unique<TpdfDict>());
    }
    // Default spaces that the document already defines are left as they are.
    if (rgb && !cs->Has("DefaultRGB")) cs->Put("DefaultRGB", IccColorSpace(3));
    if (cmyk && !cs->Has("DefaultCMYK")) cs->Put("DefaultCMYK", IccColorSpace(4));
    if (gray && !cs->Has("DefaultGray")) cs->Put("DefaultGray", IccColorSpace(1));
  }
  if (cmyk) {
    AddNote(RtlTr("Geräte-CMYK-Farben über ein eigenes CMYK-Profil (DefaultCMYK) eingebunden."));
    // Overprint mode 1 is defined for DeviceCMYK alone: once those colours are ICC-based, the
    // mode goes back to 0, which is what ICC-based colours overprint with anyway.
    bool reset = false;
    for (const TpdfObject* o : FGSDone) {
      // The set stores const pointers because it serves as a record of visited objects; the
      // dictionaries themselves belong to the document and may be changed.
      auto* gs = const_cast<TpdfDict*>(PdfCast<TpdfDict>(o));
      if (!gs) continue;
      if (auto* n = PdfCast<TpdfNumber>(FDoc->Resolve(gs->Get("OPM"))); n && std::lround(n->Value()) == 1) {
        gs->PutInt("OPM", 0);
        reset = true;
      }
    }
    if (reset) AddNote(RtlTr("Überdruckmodus 1 auf 0 gesetzt, da Geräte-CMYK jetzt ICC-basiert ist."));
  }
  if (rgb) AddNote(RtlTr("Geräte-RGB-Farben über das sRGB-Profil (DefaultRGB) eingebunden."));
}

// Gives groups and configurations the names PDF/A asks for and completes the order lists. Part 1
// leaves at once, and so does a document without optional content.
void TConverter::FixOptionalContent() {
  TpdfDict* oc = FPart == 1 ? nullptr : FDoc->DictDict(FDoc->Catalog(), "OCProperties");
  if (!oc) return;
  TpdfArray* groups = FDoc->ResolveArray(oc->Get("OCGs"));
  if (groups)
    for (int32_t i = 0; i < groups->Count(); ++i)
      if (TpdfDict* g = FDoc->ResolveDict(groups->Items(i)); g && !g->Has("Name"))
        g->Put("Name", TpdfString::CreateText("Ebene " + std::to_string(i + 1)));
  std::unordered_set<std::string> names;
  // Names must be unique among the configurations. The default one is processed first and so keeps
  // its name. A further configuration also called Standard becomes "Konfiguration 2", since the
  // number is added to the default name and not to the old one.
  auto configure = [&](TpdfDict* AConfig, const std::string& ADefault) {
    const std::string old = PdfATextOf(FDoc, AConfig->Get("Name"));
    std::string name = old.empty() ? ADefault : old;
    for (int32_t n = 2; names.count(name); ++n) name = ADefault + " " + std::to_string(n);
    if (name != old) AConfig->Put("Name", TpdfString::CreateText(name));
    names.insert(name);
    // AS switches layers automatically on events such as printing, which would make the appearance
    // depend on the situation; PDF/A forbids it.
    RemoveEntry(AConfig, "AS");
    TpdfArray* order = FDoc->ResolveArray(AConfig->Get("Order"));
    // Without an Order there is nothing to complete; if one exists, it has to list all groups.
    if (!order || !groups) return;
    std::unordered_set<const TpdfDict*> listed;
    std::function<void(TpdfArray*, int32_t)> collect = [&](TpdfArray* AItems, int32_t ADepth) {
      // The limit ends the recursion for arrays that contain themselves. Strings in the order are
      // labels and are passed over.
      if (ADepth > 20) return;
      for (int32_t i = 0; i < AItems->Count(); ++i) {
        TpdfObject* o = FDoc->Resolve(AItems->Items(i));
        if (auto* d = PdfCast<TpdfDict>(o))
          listed.insert(d);
        else if (auto* a = PdfCast<TpdfArray>(o))
          collect(a, ADepth + 1);
      }
    };
    collect(order, 0);
    for (int32_t i = 0; i < groups->Count(); ++i)
      if (TpdfDict* g = FDoc->ResolveDict(groups->Items(i)); g && !listed.count(g)) {
        // Missing groups are appended at the top level. Recording them at once keeps a group that
        // occurs twice in OCGs from being added twice.
        order->Add(groups->Items(i)->Clone());
        listed.insert(g);
      }
  };
  TpdfDict* d = FDoc->ResolveDict(oc->Get("D"));
  if (!d) d = oc->Put("D", std::make_unique<TpdfDict>());
  configure(d, "Standard");
  if (TpdfArray* configs = FDoc->ResolveArray(oc->Get("Configs")))
    for (int32_t i = 0; i < configs->Count(); ++i)
      if (TpdfDict* c = FDoc->ResolveDict(configs->Items(i))) configure(c, "Konfiguration");
}

// Turns file specifications written directly into the name tree into objects of their own.
// FixFileSpec needs their object number to enter them in the catalog's AF array.
void TConverter::MakeNameTreeValuesIndirect(TpdfDict* ANode, int32_t ADepth) {
  if (!ANode || ADepth > 30) return;
  if (TpdfArray* names = FDoc->ResolveArray(ANode->Get("Names")))
    for (int32_t i = 1; i < names->Count(); i += 2)
      if (auto* d = PdfCast<TpdfDict>(names->Items(i))) names->Put(i, FDoc->AddRef(d->Clone()));
  if (TpdfArray* kids = FDoc->ResolveArray(ANode->Get("Kids")))
    for (int32_t i = 0; i < kids->Count(); ++i) MakeNameTreeValuesIndirect(FDoc->ResolveDict(kids->Items(i)), ADepth + 1);
}

// Completes a file specification that embeds a file; one that merely names an external file has no
// EF and is left alone. The additions grow with the part: names for all, relationship and file
// details from part 3, the AF entry for part 3 alone.
void TConverter::FixFileSpec(TpdfDict* ASpec) {
  TpdfDict* ef = ASpec ? FDoc->DictDict(ASpec, "EF") : nullptr;
  if (!ef) return;
  if (!ASpec->Has("UF"))
    if (auto* f = PdfCast<TpdfString>(FDoc->Resolve(ASpec->Get("F")))) ASpec->Put("UF", TpdfString::CreateText(f->AsText()));
  // F and UF complete each other, and the fixed name is used only if neither yields a string. The
  // same name later supplies the extension for the MIME type.
  std::string name = "Anhang";
  if (auto* uf = PdfCast<TpdfString>(FDoc->Resolve(ASpec->Get("UF")))) name = uf->AsText();
  if (!ASpec->Has("F")) ASpec->Put("F", TpdfString::CreateText(name));
  if (!ASpec->Has("UF")) ASpec->Put("UF", TpdfString::CreateText(name));
  if (FPart < 3) return;
  if (!ASpec->Has("AFRelationship")) ASpec->PutName("AFRelationship", "Unspecified");
  TpdfStream* file = FDoc->ResolveStream(ef->Get("F"));
  if (!file) file = FDoc->ResolveStream(ef->Get("UF"));
  if (file) {
    TpdfDict* fd = file->Dict();
    if (!IsMimeType(FDoc->ResolveName(fd->Get("Subtype"), ""))) fd->PutName("Subtype", MimeTypeOfFile(name));
    TpdfDict* params = FDoc->DictDict(fd, "Params");
    if (!params) params = fd->Put("Params", std::make_unique<TpdfDict>());
    // ModDate is required, and the real date of the file is unknown here, so the time of
    // conversion is used. A date already present is kept.
    if (!params->Has("ModDate")) params->Put("ModDate", TpdfString::FromAscii(PdfDateString(NowUTC())));
  }
  if (FPart != 3) return;
  const int32_t num = FDoc->ObjectNumber(ASpec);
  // A specification without an object number cannot be referenced, so it is not listed.
  if (num <= 0) return;
  TpdfDict* cat = FDoc->Catalog();
  TpdfArray* af = FDoc->ResolveArray(cat->Get("AF"));
  if (!af) af = cat->Put("AF", std::make_unique<TpdfArray>());
  // Specifications are compared after resolving, so a second pass over the same one, by way of the
  // attachment list and an annotation, adds no duplicate.
  for (int32_t i = 0; i < af->Count(); ++i)
    if (FDoc->ResolveDict(af->Items(i)) == ASpec) return;
  af->Add(std::make_unique<TpdfRef>(num, 0));
}

// Copies the file held by an annotation into the document's attachments, so that it does not
// depend on the annotation. If neither F nor UF leads to a stream, nothing happens.
void TConverter::KeepAnnotationFile(TpdfDict* AAnnot) {
  TpdfDict* spec = FDoc->ResolveDict(AAnnot->Get("FS"));
  TpdfDict* ef = spec ? FDoc->DictDict(spec, "EF") : nullptr;
  if (!ef) return;
  TpdfStream* file = FDoc->ResolveStream(ef->Get("F"));
  if (!file) file = FDoc->ResolveStream(ef->Get("UF"));
  if (!file) return;
  // The Unicode name comes first, then the plain one, then a fixed fallback.
  std::string name = PdfATextOf(FDoc, spec->Get("UF"));
  if (name.empty()) name = PdfATextOf(FDoc, spec->Get("F"));
  if (name.empty()) name = "Anhang";
  std::string mime = FDoc->ResolveName(file->Dict()->Get("Subtype"), "");
  if (!IsMimeType(mime)) mime = MimeTypeOfFile(name);
  PdfAddAttachment(FDoc, name, FDoc->StreamData(file), mime, PdfATextOf(FDoc, spec->Get("Desc")), afrUnspecified,
                   true);
  AddNote(RtlTrFmt("Datei der Anmerkung \"%s\" als Dokumentanhang übernommen.", {name}));
}

void TConverter::FixAttachments() {
  TpdfDict* cat = FDoc->Catalog();
  if (FPart == 1) {
    if (TpdfDict* names = FDoc->DictDict(cat, "Names"); names && names->Has("EmbeddedFiles")) {
      RemoveEntry(names, "EmbeddedFiles");
      AddNote(RtlTr("Eingebettete Dateien entfernt (PDF/A-1 erlaubt keine)."));
    }
    RemoveEntry(cat, "AF");
    // Removing the name tree entry is not enough, because annotations and other objects can hold
    // file specifications too. Therefore all numbered objects are searched for EF; one that cannot
    // be read is skipped.
    const int32_t max = FDoc->MaxObjectNumber();
    for (int32_t n = 1; n <= max; ++n) {
      TpdfObject* o = nullptr;
      try {
        o = FDoc->GetObject(n);
      } catch (const Exception&) {
        continue;
      }
      auto* d = PdfCast<TpdfDict>(o);
      if (d && d->Has("EF")) {
        RemoveEntry(d, "EF");
        AddNote(RtlTr("Eingebettete Dateien entfernt (PDF/A-1 erlaubt keine)."));
      }
    }
    return;
  }
  // This has to come before the attachments are listed: it replaces direct dictionaries by clones,
  // and a specification taken earlier could point to an object that is gone.
  if (TpdfDict* names = FDoc->DictDict(cat, "Names")) MakeNameTreeValuesIndirect(FDoc->DictDict(names, "EmbeddedFiles"), 0);
  const int32_t pages = FDoc->PageCount();
  for (int32_t p = 0; p < pages; ++p) {
    TpdfArray* annots = FDoc->GetPage(p)->Annotations(false);
    if (!annots) continue;
    for (int32_t i = 0; i < annots->Count(); ++i)
      if (TpdfDict* a = FDoc->ResolveDict(annots->Items(i)))
        if (auto* fs = PdfCast<TpdfDict>(a->Get("FS"))) a->Put("FS", FDoc->AddRef(fs->Clone()));
  }
  // Part 2 and part 4 without a level accept only PDF/A files as attachments. Part 3 and the
  // levels of part 4 accept any kind, so the check on the content is skipped for them.
  const bool onlyPdfA = FPart == 2 || (FPart == 4 && FLevel == 0);
  for (const TpdfAttachment& att : PdfListAttachments(FDoc)) {
    if (onlyPdfA) {
      TBytes data;
      // A file that cannot be extracted is treated like one that is not PDF/A, since its
      // conformance cannot be shown.
      if (!PdfExtractAttachment(FDoc, att.Key, data) || !PdfAEmbeddedPdfAccepted(data, FPart)) {
        PdfRemoveAttachment(FDoc, att.Key);
        AddNote(FPart == 2 ? RtlTrFmt("Eingebettete Datei \"%s\" entfernt (PDF/A-2 erlaubt nur PDF/A-Dateien; für "
                                      "beliebige Anhänge PDF/A-3 wählen).",
                                      {att.FileName})
                           : RtlTrFmt("Eingebettete Datei \"%s\" entfernt (PDF/A-4 erlaubt nur PDF/A-Dateien; für "
                                      "beliebige Anhänge PDF/A-4f wählen).",
                                      {att.FileName}));
        continue;
      }
    }
    FixFileSpec(att.FileSpec);
  }
  for (int32_t p = 0; p < pages; ++p) {
    TpdfArray* annots = FDoc->GetPage(p)->Annotations(false);
    if (!annots) continue;
    // Runs backwards so that deleting an annotation does not shift those still to be visited.
    for (int32_t i = annots->Count() - 1; i >= 0; --i) {
      TpdfDict* a = FDoc->ResolveDict(annots->Items(i));
      if (!a || FDoc->ResolveName(a->Get("Subtype"), "") != "FileAttachment") continue;
      TpdfDict* spec = FDoc->ResolveDict(a->Get("FS"));
      if (!spec) continue;
      // A file attached to an annotation need not appear in the attachment list, so part 2 checks
      // it here once more. The whole annotation goes if its file is missing or not accepted.
      if (FPart == 2)
        if (TpdfDict* ef = FDoc->DictDict(spec, "EF")) {
          TpdfStream* file = FDoc->ResolveStream(ef->Get("F"));
          if (!file || !PdfAEmbeddedPdfAccepted(FDoc->StreamData(file), FPart)) {
            annots->Delete(i);
            AddNote(RtlTr("Dateianhang-Anmerkungen ohne PDF/A-Datei entfernt (PDF/A-2)."));
            continue;
          }
        }
      FixFileSpec(spec);
    }
  }
  if (FPart == 4 && FLevel == u'F' && PdfListAttachments(FDoc).empty())
    AddNote(RtlTr("PDF/A-4f verlangt mindestens eine eingebettete Datei; das Dokument hat keine."));
}

void TConverter::FixStructure() {
  TpdfDict* cat = FDoc->Catalog();
  // Returns true only if the entry was changed. A tag of which nothing usable is left is removed,
  // because no language is better than an invalid one. The note is given for the catalog alone;
  // structure elements are corrected silently.
  auto repairLang = [&](TpdfDict* AOwner) {
    if (!AOwner->Has("Lang")) return false;
    const std::string lang = PdfATextOf(FDoc, AOwner->Get("Lang"));
    if (IsValidLanguageTag(lang, FPart)) return false;
    const std::string fixed = NormalizeLanguageTag(lang, FPart);
    if (fixed.empty())
      RemoveEntry(AOwner, "Lang");
    else
      AOwner->Put("Lang", TpdfString::CreateText(fixed));
    return true;
  };
  if (repairLang(cat)) AddNote(RtlTr("Ungültige Sprachangabe korrigiert."));
  TpdfDict* root = FDoc->DictDict(cat, "StructTreeRoot");
  if (!root) {
    // Tags cannot be invented here, so for level A the user is only told; the document is not
    // changed.
    if (FLevel == u'A')
      AddNote(RtlTr("Stufe A verlangt ein getaggtes PDF (Strukturbaum); das Dokument hat keinen. Bitte Stufe B bzw. U "
              "wählen oder das Dokument vorher taggen."));
    return;
  }
  TpdfDict* mark = FDoc->DictDict(cat, "MarkInfo");
  if (!mark) mark = cat->Put("MarkInfo", std::make_unique<TpdfDict>());
  mark->PutBool("Marked", true);
  // Structure types in use, sorted without regard to case, each once.
  std::map<std::string, std::string> types;
  // An explicit stack replaces recursion, as structure trees can be deep. Remembering the resolved
  // objects ends cycles and avoids repeated work, and the counter bounds the effort for huge
  // trees. Numbers in K are content identifiers and fall through both casts.
  std::vector<TpdfObject*> stack;
  std::unordered_set<const TpdfObject*> seen;
  if (TpdfObject* k = root->Get("K")) stack.push_back(k);
  for (int32_t taken = 0; !stack.empty() && taken < 200000; ++taken) {
    TpdfObject* o = stack.back();
    stack.pop_back();
    TpdfObject* r = FDoc->Resolve(o);
    if (!r || !seen.insert(r).second) continue;
    if (auto* a = PdfCast<TpdfArray>(r)) {
      for (int32_t i = 0; i < a->Count(); ++i) stack.push_back(a->Items(i));
    } else if (auto* d = PdfCast<TpdfDict>(r)) {
      const std::string type = FDoc->ResolveName(d->Get("Type"), "");
      // Marked-content and object references are leaves that point to content, not structure
      // elements, so they have no type to map.
      if (type == "MCR" || type == "OBJR") continue;
      const std::string s = FDoc->ResolveName(d->Get("S"), "");
      if (!s.empty()) types.emplace(UpperCase(s), s);
      repairLang(d);
      if (TpdfObject* k = d->Get("K")) stack.push_back(k);
    }
  }
  TpdfDict* roleMap = FDoc->DictDict(root, "RoleMap");
  for (const auto& [key, t] : types) {
    std::string m = t;
    // A custom type may be mapped through other custom types, for example Heading to MyHead to H1.
    // The limit of 20 steps ends circular mappings such as A to B to A.
    for (int32_t step = 0; !PdfAIsStandardStructType(m) && roleMap && roleMap->Has(m) && step < 20; ++step)
      m = FDoc->ResolveName(roleMap->Get(m), "");
    if (PdfAIsStandardStructType(m)) continue;
    if (!roleMap) roleMap = root->Put("RoleMap", std::make_unique<TpdfDict>());
    // Reached only if the chain does not end in a standard type; an existing entry for the type is
    // overwritten. NonStruct keeps the content in the tree without claiming a meaning for it.
    roleMap->PutName(t, "NonStruct");
    AddNote(RtlTr("Eigene Strukturtypen ohne Zuordnung auf NonStruct abgebildet."));
  }
}

std::string MimeTypeOfFile(std::string_view AFileName) {
  const size_t dot = AFileName.rfind('.');
  std::string ext;
  // A dot in front of the last slash belongs to a folder name and not to an extension. Letters are
  // lowered by their ASCII values, independent of the locale, so "Daten.XML" gives text/xml.
  if (dot != std::string_view::npos && AFileName.find('/', dot) == std::string_view::npos)
    for (char c : AFileName.substr(dot)) ext += (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c;
  static constexpr std::pair<std::string_view, std::string_view> kTypes[] = {
      {".xml", "text/xml"},        {".pdf", "application/pdf"}, {".txt", "text/plain"},
      {".csv", "text/csv"},        {".htm", "text/html"},       {".html", "text/html"},
      {".json", "application/json"}, {".png", "image/png"},     {".jpg", "image/jpeg"},
      {".jpeg", "image/jpeg"},     {".tif", "image/tiff"},      {".tiff", "image/tiff"},
      {".gif", "image/gif"},       {".zip", "application/zip"},
      {".docx", "application/vnd.openxmlformats-officedocument.wordprocessingml.document"},
      {".xlsx", "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet"}};
  for (const auto& [e, type] : kTypes)
    if (ext == e) return std::string(type);
  return "application/octet-stream";
}

std::string NormalizeLanguageTag(std::string_view ATag, int32_t APart) {
  std::string out;
  size_t start = 0;
  // Splits at hyphens and underscores and joins what is left with hyphens: de_DE becomes de-DE and
  // en--US becomes en-US. The loop admits start equal to the length, which handles an empty tag or
  // a trailing separator as an empty part.
  for (int32_t index = 0; start <= ATag.size(); ++index) {
    size_t end = start;
    while (end < ATag.size() && ATag[end] != '-' && ATag[end] != '_') ++end;
    std::string sub;
    for (char c : ATag.substr(start, end - start)) {
      const bool letter = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
      // Part 1 takes letters only, so its tags pass the part's own check.
      const bool digit = c >= '0' && c <= '9' && index > 0 && APart >= 2;
      if ((letter || digit) && sub.size() < 8) sub += c;
    }
    if (!sub.empty()) {
      if (!out.empty()) out += '-';
      out += sub;
    }
    start = end + 1;
  }
  return out;
}

bool IsValidLanguageTag(std::string_view ATag, int32_t APart) {
  // A tag is valid if normalising leaves it unchanged. An empty tag is allowed and means that the
  // language is unknown.
  return ATag.empty() || NormalizeLanguageTag(ATag, APart) == ATag;
}

// Everything worth keeping is read from the old packet first, both the custom blocks and the
// fields that Load takes over; only then is the old stream emptied and the new packet saved.
void TConverter::FixMetadata() {
  const std::string xmp = TpdfMetadata::XmpOf(FDoc);
  bool dropped = false;
  const std::string kept = KeepCustomXmp(xmp, FOpt.XmpExtra, &dropped);
  std::string extra;
  if (!FOpt.XmpExtra.empty()) {
    // The extra text may consist of several blocks side by side, while XML needs a single root;
    // the wrapper element serves the check and is not written out.
    if (XmpBlockSafe("<x>" + FOpt.XmpExtra + "</x>"))
      extra = FOpt.XmpExtra;
    else
      dropped = true;
  }
  if (dropped) AddNote(RtlTr("Nicht wohlgeformte oder unvollständig deklarierte XMP-Blöcke verworfen."));
  TpdfMetadata meta;
  meta.Load(FDoc);
  meta.PdfAPart = FPart;
  // Part 4 can have no level, in which case the conformance stays empty instead of holding a zero
  // character.
  meta.PdfAConformance = FLevel ? std::string(1, static_cast<char>(FLevel)) : std::string();
  if (meta.Producer.empty() && !FOpt.Producer.empty()) meta.Producer = FOpt.Producer;
  meta.XmpExtra = kept;
  if (!extra.empty()) {
    if (!kept.empty()) meta.XmpExtra += "\n";
    meta.XmpExtra += extra;
  }
  // What survives of the old packet is in Kept; the writer must not carry anything else over.
  if (TpdfStream* old = FDoc->ResolveStream(FDoc->Catalog()->Get("Metadata"))) PdfSetStreamData(old, TBytes(), false);
  meta.Save(FDoc, true);
  // Part 4 permits the Info dictionary only together with PieceInfo in the catalog, and then with
  // nothing but ModDate in it. Otherwise the trailer entry is removed altogether.
  if (FPart == 4) {
    TpdfDict* trailer = FDoc->Trailer();
    if (TpdfDict* info = FDoc->ResolveDict(trailer->Get("Info"))) {
      if (FDoc->Catalog()->Has("PieceInfo")) {
        // The date is cloned first because Clear would destroy it together with the other entries.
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
