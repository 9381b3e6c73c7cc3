// The PDF/UA-2 validator: the run, the findings and the checks on the document as a whole.
#include "pdf/access/zefPdf.PdfUA2Validate.h"

#include <exception>
#include <limits>
#include <unordered_set>

#include "pdf/access/zefPdf.PdfUA2Validate.Detail.h"
#include "pdf/access/zefPdf.PdfUAValidate.h"
#include "pdf/access/zefPdf.UA2Table.h"
#include "pdf/core/zefPdf.Document.h"
#include "pdf/core/zefPdf.Limits.h"
#include "pdf/core/zefPdf.NameTree.h"
#include "pdf/core/zefPdf.Objects.h"
#include "pdf/pdfa/zefPdf.PdfAValidate.h"
#include "pdf/text/zefPdf.CMap.h"
#include "pdf/text/zefPdf.Content.h"
#include "pdf/write/zefPdf.Metadata.h"
#include "platform/rtl/zefRtl.RegularExpressions.h"
#include "platform/rtl/zefRtl.Translate.h"
#include "platform/rtl/zefRtl.Unicode.h"

namespace {

using TRuleMap = std::pair<std::string_view, std::string_view>;

constexpr TRuleMap kFromA4[] = {
    {"6.2.10.3.1-1", "8.4.5.3.1-1"}, {"6.2.10.3.2-1", "8.4.5.3.2-1"}, {"6.2.10.3.3-1", "8.4.5.4-1"},
    {"6.2.10.3.3-2", "8.4.5.4-2"},   {"6.2.10.3.3-3", "8.4.5.4-3"},   {"6.2.10.4.1-1", "8.4.5.5.1-1"},
    {"6.2.10.4.1-2", "8.4.5.5.1-2"}, {"6.2.10.5-1", "8.4.5.6-1"},     {"6.2.10.6-1", "8.4.5.7-1"},
    {"6.2.10.6-2", "8.4.5.7-2"},     {"6.2.10.6-3", "8.4.5.7-3"},     {"6.2.10.6-4", "8.4.5.7-4"},
    {"6.2.10.7-1", "8.4.5.8-2"},     {"6.2.10.8-1", "8.4.3-2"},       {"6.2.10.9-1", "8.4.5.9-1"},
};
// Kept apart from the table above because each table is applied only to the findings of its own
// validator run.
constexpr TRuleMap kFromA2a[] = {
    {"6.2.11.7.2-1", "8.4.5.8-1"},
    {"6.2.11.7.3-1", "8.4.3-1"},
};
constexpr TRuleMap kFromUA1[] = {
    {"7.1-3", "8.2.2-1"},     {"7.2-15", "8.2.5.26-1"}, {"7.2-41", "8.2.5.26-2"},
    {"7.2-42", "8.2.5.26-3"}, {"7.2-43", "8.2.5.26-4"},
};

// XML lets a file bind this URI to whatever prefix it likes, so CheckXmp searches for the URI
// first and learns the prefix from it.
constexpr std::string_view kUANamespace = "http://www.aiim.org/pdfua/ns/id/";

// A null dictionary and a value that is not a boolean both count as false, so callers can pass the
// result of ResolveDict without testing it.
bool BoolTrue(TpdfDocument* ADoc, TpdfDict* ADict, std::string_view AKey) {
  auto* b = ADict ? PdfCast<TpdfBool>(ADoc->Resolve(ADict->Get(AKey))) : nullptr;
  return b && b->Value();
}

}  // namespace

// Works on UTF-16 and joins surrogate pairs first, since the private planes lie above 0xFFFF. The
// pair DB80 DC00 gives 0x10000 + (0x380 << 10) + 0 = 0xF0000 and is private; D83D DE00 gives
// 0x1F600 and is not.
bool HasPrivateUse(std::u16string_view AText) {
  for (size_t i = 0; i < AText.size(); ++i) {
    char32_t cp = AText[i];
    if (cp >= 0xD800 && cp <= 0xDBFF && i + 1 < AText.size()) {
      cp = 0x10000 + ((cp - 0xD800) << 10) + (static_cast<char32_t>(AText[i + 1]) - 0xDC00);
      // The second half of the pair is used up here and must not be looked at again as a
      // character.
      ++i;
    }
    // The private area of the basic plane, and everything from plane 15 upwards. A high surrogate
    // at the very end of the text stays below 0xE000 and so does not count.
    if ((cp >= 0xE000 && cp <= 0xF8FF) || cp >= 0xF0000) return true;
  }
  return false;
}

// The language pattern is compiled once and serves every IsLangTag call. It wants one to eight
// letters, then any number of hyphenated parts of one to eight letters or digits: "de-DE" passes,
// "de_DE" and the empty text do not.
TUA2::TUA2(TpdfDocument* ADoc)
    : FDoc(ADoc), FLangTag(std::make_unique<TRegEx8>("^[a-zA-Z]{1,8}(-[a-zA-Z0-9]{1,8})*$", roNone)) {
  LoadRuleTable(FNotContain, kUA2MayNotContain, true);
  LoadRuleTable(FNonGroup, kUA2NotGrouping, true);
  LoadRuleTable(FAtMost, kUA2AtMostOne, true);
  LoadRuleTable(FGroupAtMost, kUA2AtMostOneGrouping, true);
  LoadRuleTable(FNoContent, kUA2NoContent, false);
}

TUA2::~TUA2() = default;

// FRoot must be set before BuildTree and CheckStructure, and CheckInfoText walks FElems, so it
// comes after them. A missing structure tree is a single finding and does not stop the remaining
// checks. FIssues is never emptied here, so a second call on the same object would add to the
// first result.
std::vector<TpdfAIssue> TUA2::Run() {
  CheckXmp();
  CheckCatalog();
  TpdfDict* cat = FDoc->Catalog();
  FRoot = cat ? FDoc->ResolveDict(cat->Get("StructTreeRoot")) : nullptr;
  if (FRoot) {
    BuildTree();
    CheckStructure();
  } else {
    AddIssue("8.2.1-1", RtlTr("Kein Strukturbaum (StructTreeRoot)."));
  }
  CheckAnnotations();
  CheckLinks();
  CheckOptionalContent();
  CheckEmbeddedFiles();
  CheckInfoText();
  CheckContent();
  CheckShared();
  return FIssues;
}

void TUA2::AddIssue(const std::string& ARule, const std::string& AMessage, int32_t ACount) {
  PdfAddIssue(FIssues, FIndex, ARule, AMessage, ACount);
}

// AText is overwritten on every call and emptied if the object is no string, so callers can reuse
// one buffer. The return value tells an empty string (true) from no string at all (false);
// CheckCatalog needs that difference to choose between its two Lang findings.
bool TUA2::TextOf(TpdfObject* AObj, std::string& AText) {
  auto* s = PdfCast<TpdfString>(FDoc->Resolve(AObj));
  AText = s ? s->AsText() : std::string();
  return s != nullptr;
}

bool TUA2::IsLangTag(std::string_view AText) const { return FLangTag->IsMatch(AText); }

void TUA2::CheckXmp() {
  const std::string xmp = TpdfMetadata::XmpOf(FDoc);
  // With no XMP there is nothing to read an identifier or title from. A catalog without a Metadata
  // entry is reported by CheckCatalog instead.
  if (xmp.empty()) return;
  // The URI is escaped so that its dots match only dots.
  const TRegEx8 binding(R"(xmlns:([A-Za-z0-9_\-]+)\s*=\s*)" + std::string("\"") + TRegEx8::Escape(kUANamespace) + "\"",
                        roNone);
  std::string prefix;
  std::vector<int64_t> g;
  // g holds start and end offsets in pairs: g[0] and g[1] for the whole match, g[2] and g[3] for
  // the prefix. The loop runs to the last match, so if the namespace is bound several times, the
  // last prefix wins.
  for (size_t from = 0; from <= xmp.size() && binding.Match(xmp, from, g);) {
    prefix = xmp.substr(static_cast<size_t>(g[2]), static_cast<size_t>(g[3] - g[2]));
    // Always moves at least one character on, even after an empty match, so the loop ends.
    from = static_cast<size_t>(g[1] > g[0] ? g[1] : g[0] + 1);
  }
  if (prefix.empty()) {
    AddIssue("5-1", RtlTr("Keine PDF/UA-Kennung in den XMP-Metadaten."));
  } else {
    // The values are read under the prefix actually bound. If the file binds "ua", "ua:part" is
    // read; its value is judged as usual, and the foreign prefix is reported separately as 5-3 and
    // 5-4.
    const std::string part = TpdfMetadata::XmpValue(xmp, prefix + ":part");
    const std::string rev = TpdfMetadata::XmpValue(xmp, prefix + ":rev");
    if (part.empty())
      AddIssue("5-1", RtlTr("Keine PDF/UA-Kennung (part) in den XMP-Metadaten."));
    else if (part != "2")
      AddIssue("5-2", RtlTrFmt("pdfuaid:part ist %s, nicht 2.", {part}));
    if (prefix != "pdfuaid" && !part.empty())
      AddIssue("5-3", RtlTr("Die Eigenschaft part verwendet nicht das Präfix pdfuaid."));
    if (prefix != "pdfuaid" && !rev.empty())
      AddIssue("5-4", RtlTr("Die Eigenschaft rev verwendet nicht das Präfix pdfuaid."));
    // Without a part, 5-1 has been reported already and the revision value is not judged as well.
    // A part of "1" without a rev gives both 5-2 and 5-5.
    if (!part.empty() && rev != "2024") AddIssue("5-5", RtlTr("pdfuaid:rev ist nicht 2024."));
  }
  // A plain text search that does not depend on the identifier above, so a file without one can
  // still get this finding too.
  if (xmp.find("dc:title") == std::string::npos)
    AddIssue("8.11.1-1", RtlTr("Die XMP-Metadaten enthalten keinen Titel (dc:title)."));
}

void TUA2::CheckCatalog() {
  // Stands in for a missing catalog: the checks below then see an empty dictionary and report each
  // required entry as absent, with no null tests of their own.
  static const TpdfDict kNone;
  TpdfDict* cat = FDoc->Catalog();
  const TpdfDict* c = cat ? cat : &kNone;
  // The catalog's Version only counts when it is later than the header's: a 2.0 file that
  // still carries an old catalog entry is a 2.0 file.
  const auto number = [](const std::string& AVersion) {  // "1.7" as 1007, anything else as -1
    const size_t dot = AVersion.find('.');
    // Digits are needed on both sides of the first dot, so ".7", "2." and "2" all give -1. The
    // loop below exempts only that dot, which turns "1.7.1" down as well.
    if (dot == 0 || dot == std::string::npos || dot + 1 == AVersion.size() || AVersion.size() > 9) return -1;
    for (size_t i = 0; i < AVersion.size(); ++i)
      if (i != dot && (AVersion[i] < '0' || AVersion[i] > '9')) return -1;
    // Major and minor are weighed as whole numbers, not as a decimal fraction: "1.10" becomes 1010
    // and ranks above "1.7" with 1007.
    return std::stoi(AVersion.substr(0, dot)) * 1000 + std::stoi(AVersion.substr(dot + 1));
  };
  std::string version = FDoc->Version();
  if (c->Has("Version")) {
    const std::string own = FDoc->ResolveName(c->Get("Version"), "");
    // A malformed entry replaces the header's version on purpose of the comparison below: it can
    // never equal "2.0" and so leads to 6.1-1. Header 2.0 with catalog 1.7 compares 1007 to 2000
    // and stays 2.0; header 1.7 with catalog 2.0 becomes 2.0.
    if (number(own) < 0 || number(own) > number(version)) version = own;
  }
  if (version != "2.0") AddIssue("6.1-1", RtlTr("Die PDF-Version ist nicht 2.0."));
  if (!BoolTrue(FDoc, FDoc->ResolveDict(c->Get("MarkInfo")), "Marked")) AddIssue("6.2-1", RtlTr("MarkInfo/Marked ist nicht true."));
  if (!c->Has("Metadata")) AddIssue("8.11.1-2", RtlTr("Der Katalog enthält keinen Metadaten-Strom."));
  if (!BoolTrue(FDoc, FDoc->ResolveDict(c->Get("ViewerPreferences")), "DisplayDocTitle"))
    AddIssue("8.11.2-1", RtlTr("ViewerPreferences/DisplayDocTitle ist nicht true."));
  std::string lang;
  // An empty Lang is still a string, so it fails the pattern and is reported as invalid, not as
  // missing.
  if (!TextOf(c->Get("Lang"), lang))
    AddIssue("8.4.4-1", RtlTr("Keine Standardsprache (Lang) im Katalog."));
  else if (!IsLangTag(lang))
    AddIssue("8.4.4-2", RtlTrFmt("Ungültige Sprachangabe: %s", {lang}));
  TpdfDict* form = FDoc->ResolveDict(c->Get("AcroForm"));
  if (form && form->Has("XFA")) AddIssue("8.10.1-3", RtlTr("XFA-Formulare sind nicht erlaubt."));
}

void TUA2::CheckOptionalContent() {
  TpdfDict* cat = FDoc->Catalog();
  TpdfDict* oc = cat ? FDoc->ResolveDict(cat->Get("OCProperties")) : nullptr;
  if (!oc) return;
  TpdfArray* configs = FDoc->ResolveArray(oc->Get("Configs"));
  // Names are demanded only if there are configurations to choose between. A document with just D
  // may leave it unnamed; one entry in Configs makes the name compulsory for D too.
  const bool alternates = configs && configs->Count() > 0;
  if (TpdfDict* d = FDoc->ResolveDict(oc->Get("D"))) CheckConfig(d, alternates);
  for (int32_t i = 0; configs && i < configs->Count(); ++i)
    if (TpdfDict* config = FDoc->ResolveDict(configs->Items(i))) CheckConfig(config, alternates);
}

void TUA2::CheckConfig(TpdfDict* AConfig, bool AAlternates) {
  std::string name;
  // An empty name counts as none. The AS test below applies whether or not there are alternates.
  if (AAlternates && (!TextOf(AConfig->Get("Name"), name) || name.empty()))
    AddIssue("8.7-1", RtlTr("Konfiguration optionaler Inhalte ohne Namen."));
  if (AConfig->Has("AS")) AddIssue("8.7-2", RtlTr("Konfiguration optionaler Inhalte mit AS."));
}

void TUA2::CheckEmbeddedFiles() {
  TpdfDict* cat = FDoc->Catalog();
  TpdfDict* names = cat ? FDoc->ResolveDict(cat->Get("Names")) : nullptr;
  TpdfDict* files = names ? FDoc->ResolveDict(names->Get("EmbeddedFiles")) : nullptr;
  if (!files) return;
  // Kids that lead back to a node already walked would keep the walk going for ever.
  std::unordered_set<const TpdfDict*> seen;
  // An explicit stack instead of recursion, so a deep tree does not use up the call stack.
  std::vector<TpdfDict*> work = {files};
  while (!work.empty()) {
    TpdfDict* node = work.back();
    work.pop_back();
    if (!seen.insert(node).second) continue;
    if (TpdfArray* pairs = FDoc->ResolveArray(node->Get("Names")))
      for (int32_t i = 1; i < pairs->Count(); i += 2) {
        // Names alternates key and value, [key0, spec0, key1, spec1], so the file specifications
        // sit at indexes 1, 3 and so on. Entries that do not resolve to a dictionary are passed
        // over.
        TpdfDict* spec = FDoc->ResolveDict(pairs->Items(i));
        if (spec && !spec->Has("Desc")) AddIssue("8.14.1-1", RtlTr("Eingebettete Datei ohne Beschreibung (Desc)."));
      }
    if (TpdfArray* kids = FDoc->ResolveArray(node->Get("Kids")))
      for (int32_t i = 0; i < kids->Count(); ++i)
        if (TpdfDict* kid = FDoc->ResolveDict(kids->Items(i))) work.push_back(kid);
  }
}

void TUA2::CheckInfoText() {
  TpdfDict* info = FDoc->InfoDict(false);
  std::string text;
  for (int32_t i = 0; info && i < info->Count(); ++i)
    if (TextOf(info->Values(i), text) && HasPrivateUse(Utf8ToUtf16(text)))
      AddIssue("8.6-1", RtlTr("Text im Dokumentinfo enthält Zeichen aus dem privaten Bereich (PUA)."));
  // Every other text a reader is shown: outline titles, annotation and field texts, the
  // texts of structure elements, names of layers and their configurations, file descriptions.
  auto check = [&](TpdfDict* ADict, std::initializer_list<const char*> AKeys) {
    // Null dictionaries are accepted, so the calls below hand over ResolveDict results directly.
    // Each offending key is a finding of its own.
    for (const char* key : AKeys)
      if (ADict && TextOf(ADict->Get(key), text) && HasPrivateUse(Utf8ToUtf16(text)))
        AddIssue("8.6-1", RtlTrFmt("Text (/%s) enthält Zeichen aus dem privaten Bereich (PUA).", {std::string(key)}));
  };
  // Limits the outline walk and the field walk by the number of distinct dictionaries visited,
  // which keeps the cost bounded on huge trees.
  constexpr size_t kMaxItems = TpdfStructureLimits::kCheckedItems;
  TpdfDict* cat = FDoc->Catalog();
  std::unordered_set<const TpdfDict*> seen;
  std::vector<TpdfDict*> work;
  if (TpdfDict* outlines = cat ? FDoc->ResolveDict(cat->Get("Outlines")) : nullptr)
    if (TpdfDict* first = FDoc->ResolveDict(outlines->Get("First"))) work.push_back(first);
  while (!work.empty() && seen.size() < kMaxItems) {
    TpdfDict* item = work.back();
    work.pop_back();
    if (!seen.insert(item).second) continue;
    check(item, {"Title"});
    // First leads down and Next leads along the siblings; both go on the same stack, so a long row
    // of siblings costs no recursion. Links back to an item already visited are stopped by seen.
    for (const char* link : {"First", "Next"})
      if (TpdfDict* next = FDoc->ResolveDict(item->Get(link))) work.push_back(next);
  }
  for (int32_t i = 0; i < FDoc->PageCount(); ++i) {
    TpdfArray* annots = FDoc->DictArray(FDoc->GetPage(i)->Dict(), "Annots");
    for (int32_t n = 0; annots && n < annots->Count(); ++n) check(FDoc->ResolveDict(annots->Items(n)), {"Contents", "T", "TU", "TM"});
  }
  // Fields that are no widgets themselves: the field tree from the form down.
  seen.clear();
  if (TpdfDict* form = cat ? FDoc->ResolveDict(cat->Get("AcroForm")) : nullptr)
    if (TpdfArray* fields = FDoc->ResolveArray(form->Get("Fields")))
      for (int32_t i = 0; i < fields->Count(); ++i)
        if (TpdfDict* f = FDoc->ResolveDict(fields->Items(i))) work.push_back(f);
  while (!work.empty() && seen.size() < kMaxItems) {
    TpdfDict* field = work.back();
    work.pop_back();
    if (!seen.insert(field).second) continue;
    check(field, {"T", "TU", "TM"});
    if (TpdfArray* kids = FDoc->ResolveArray(field->Get("Kids")))
      for (int32_t i = 0; i < kids->Count(); ++i)
        if (TpdfDict* k = FDoc->ResolveDict(kids->Items(i))) work.push_back(k);
  }
  // Alt and ActualText have rules of their own.
  for (const auto& e : FElems) check(e->Dict, {"T", "E"});
  if (TpdfDict* oc = cat ? FDoc->ResolveDict(cat->Get("OCProperties")) : nullptr) {
    if (TpdfArray* groups = FDoc->ResolveArray(oc->Get("OCGs")))
      for (int32_t i = 0; i < groups->Count(); ++i) check(FDoc->ResolveDict(groups->Items(i)), {"Name"});
    check(FDoc->ResolveDict(oc->Get("D")), {"Name"});
    if (TpdfArray* configs = FDoc->ResolveArray(oc->Get("Configs")))
      for (int32_t i = 0; i < configs->Count(); ++i) check(FDoc->ResolveDict(configs->Items(i)), {"Name"});
  }
  // Only the characters of the description matter here; whether there is one at all is decided in
  // CheckEmbeddedFiles.
  if (TpdfDict* names = cat ? FDoc->ResolveDict(cat->Get("Names")) : nullptr)
    if (TpdfDict* files = FDoc->ResolveDict(names->Get("EmbeddedFiles")))
      for (const TpdfNameEntry& e : PdfReadNameTree(FDoc, files)) check(FDoc->ResolveDict(e.Value), {"Desc", "UF"});
}

void TUA2::CheckContent() {
  // Each form and font is read once, however often it is used: a form drawn from many pages costs one scan.
  std::unordered_set<const void*> seen;
  for (int32_t i = 0; i < FDoc->PageCount(); ++i) {
    TpdfPage* page = FDoc->GetPage(i);
    if (!page) continue;
    // Pages start at depth 0 and share one seen set, which also takes in fonts, CMaps, patterns
    // and glyph streams; hence its untyped pointers.
    ScanContent(page->ContentData(), page->Resources(), seen, 0);
    // Annotation appearances draw with their own resources and may mark their content too.
    TpdfArray* annots = FDoc->DictArray(page->Dict(), "Annots");
    for (int32_t j = 0; annots && j < annots->Count(); ++j) {
      TpdfDict* a = FDoc->ResolveDict(annots->Items(j));
      TpdfDict* ap = a ? FDoc->ResolveDict(a->Get("AP")) : nullptr;
      // An appearance entry is either a stream or a dictionary of states, such as N with one
      // stream for On and one for Off. Both shapes are gathered into forms, so all states are
      // scanned, not just the current one.
      for (int32_t k = 0; ap && k < ap->Count(); ++k) {
        std::vector<TpdfStream*> forms;
        TpdfObject* v = FDoc->Resolve(ap->Values(k));
        if (auto* s = PdfCast<TpdfStream>(v)) forms.push_back(s);
        else if (auto* states = PdfCast<TpdfDict>(v))
          for (int32_t m = 0; m < states->Count(); ++m)
            if (TpdfStream* s = FDoc->ResolveStream(states->Values(m))) forms.push_back(s);
        // If the form has no resources of its own, none are passed: font and pattern checks are
        // then skipped, but property lists written inline in the content are still checked.
        for (TpdfStream* form : forms)
          if (seen.insert(form).second) ScanContent(FDoc->StreamData(form), FDoc->ResolveDict(form->Dict()->Get("Resources")), seen, 1);
      }
    }
  }
}

// One content stream of the PDF/UA-2 scan: the languages of its marked content, and the forms
// it draws, each read once.
class TUA2Content : public TpdfContentProcessor {
 public:
  // The two lookup dictionaries are resolved once per stream. Without resources both are null, and
  // names in the content are then left unresolved.
  TUA2Content(TUA2& AUA2, TpdfDict* AResources, std::unordered_set<const void*>& ASeen, int32_t ADepth)
      : U(AUA2),
        FRes(AResources),
        FSeen(ASeen),
        FDepth(ADepth),
        FProperties(AResources ? AUA2.FDoc->ResolveDict(AResources->Get("Properties")) : nullptr),
        FXObjects(AResources ? AUA2.FDoc->ResolveDict(AResources->Get("XObject")) : nullptr),
        FWalk(*this, {0, 0, std::numeric_limits<int64_t>::max()}) {}
  void Run(const std::vector<uint8_t>& AData) { FWalk.Walk(AData, FRes); }
  // BDC takes a tag and a property list, and the list is either inline, as in /Span <</Lang (de)>>
  // BDC, or a name to be looked up in the Properties resources. A name that cannot be looked up
  // leaves props null and nothing is checked.
  void Marked(TpdfOp) override {
    const auto& operands = FWalk.Parser().Operands();
    if (FWalk.Op() != TpdfOp::BDC || operands.empty()) return;
    TpdfObject* last = operands.back().get();
    TpdfDict* props = PdfCast<TpdfDict>(last);
    if (auto* n = PdfCast<TpdfName>(last); n && FProperties) props = U.FDoc->ResolveDict(FProperties->Get(n->Value()));
    // The same test as for the catalog and the structure elements: an empty Lang names no language.
    if (props && U.TextOf(props->Get("Lang"), FText) && !U.IsLangTag(FText)) U.AddIssue("8.4.4-2", RtlTrFmt("Ungültige Sprachangabe: %s", {FText}));
  }
  void XObject(const std::string&) override {
    const auto& operands = FWalk.Parser().Operands();
    if (!FXObjects || operands.empty()) return;
    TpdfDocument* doc = U.FDoc;
    auto* name = PdfCast<TpdfName>(operands[0].get());
    TpdfStream* form = name ? doc->ResolveStream(FXObjects->Get(name->Value())) : nullptr;
    // The insert comes last, so only forms enter the set. As the form is entered before it is
    // scanned, one that draws itself is turned away here on the second visit.
    if (!form || doc->ResolveName(form->Dict()->Get("Subtype"), "") != "Form" || !FSeen.insert(form).second) return;
    TpdfDict* res = doc->ResolveDict(form->Dict()->Get("Resources"));
    // A form without resources uses those of the stream that draws it. This call closes the
    // recursion: ScanContent creates a new processor for the nested stream.
    U.ScanContent(doc->StreamData(form), res ? res : FRes, FSeen, FDepth + 1);
  }

 private:
  TUA2& U;
  TpdfDict* FRes;
  // A reference to the set owned by CheckContent, so "once" holds for the whole document and not
  // just for one stream.
  std::unordered_set<const void*>& FSeen;
  int32_t FDepth;
  TpdfDict* FProperties;
  TpdfDict* FXObjects;
  std::string FText;
  // Declared last so that the members its callbacks read are already built when it receives *this.
  TpdfContentWalker FWalk;
};

void TUA2::ScanContent(const std::vector<uint8_t>& AData, TpdfDict* AResources, std::unordered_set<const void*>& ASeen,
                       int32_t ADepth) {
  // Levels 0 to 31 are scanned. The seen set already ends cycles; this limit guards the call stack
  // against a long chain of different forms, each drawing the next.
  if (ADepth >= 32) return;
  CheckFonts(AResources, ASeen);
  ScanPainters(AResources, ASeen, ADepth);
  // Placed after the resource checks, so the fonts and patterns of an empty stream are still
  // examined.
  if (AData.empty()) return;
  TUA2Content content(*this, AResources, ASeen, ADepth);
  content.Run(AData);
}

// Tiling patterns and Type 3 glyphs mark content of their own, each read once.
void TUA2::ScanPainters(TpdfDict* AResources, std::unordered_set<const void*>& ASeen, int32_t ADepth) {
  if (!AResources) return;
  // Goes by what the resources list, not by what the content paints. Patterns that are plain
  // dictionaries, such as shadings, have no content stream and drop out at ResolveStream.
  if (TpdfDict* patterns = FDoc->ResolveDict(AResources->Get("Pattern")))
    for (int32_t i = 0; i < patterns->Count(); ++i)
      if (TpdfStream* s = FDoc->ResolveStream(patterns->Values(i)); s && ASeen.insert(s).second)
        ScanContent(FDoc->StreamData(s), FDoc->ResolveDict(s->Dict()->Get("Resources")), ASeen, ADepth + 1);
  TpdfDict* fonts = FDoc->ResolveDict(AResources->Get("Font"));
  for (int32_t i = 0; fonts && i < fonts->Count(); ++i) {
    TpdfDict* font = FDoc->ResolveDict(fonts->Values(i));
    // ASeen is not asked about the font itself: CheckFonts ran just before on the same resources
    // and has already entered it, so such a test would skip every Type 3 font. Repeats are caught
    // at the glyph streams instead.
    if (!font || FDoc->ResolveName(font->Get("Subtype"), "") != "Type3") continue;
    TpdfDict* procs = FDoc->ResolveDict(font->Get("CharProcs"));
    // Glyphs fall back to the resources in which the font is listed if the font has none.
    TpdfDict* own = FDoc->ResolveDict(font->Get("Resources"));
    for (int32_t j = 0; procs && j < procs->Count(); ++j)
      if (TpdfStream* s = FDoc->ResolveStream(procs->Values(j)); s && ASeen.insert(s).second)
        ScanContent(FDoc->StreamData(s), own ? own : AResources, ASeen, ADepth + 1);
  }
}

void TUA2::CheckFonts(TpdfDict* AResources, std::unordered_set<const void*>& ASeen) {
  TpdfDict* fonts = AResources ? FDoc->ResolveDict(AResources->Get("Font")) : nullptr;
  for (int32_t i = 0; fonts && i < fonts->Count(); ++i) {
    TpdfDict* font = FDoc->ResolveDict(fonts->Values(i));
    if (!font || !ASeen.insert(font).second || FDoc->ResolveName(font->Get("Subtype"), "") != "Type0") continue;
    // A predefined CMap is given by name and yields no stream, so only embedded ones are compared.
    // One shared by several fonts is checked with the first of them.
    TpdfStream* cmap = FDoc->ResolveStream(font->Get("Encoding"));
    if (!cmap || !ASeen.insert(cmap).second) continue;
    // The dictionary's WMode (0 unless given) must say what the embedded program says.
    const bool vertical = FDoc->ResolveNumber(cmap->Dict()->Get("WMode"), 0) == 1;
    std::unique_ptr<TpdfCMap> program;
    try {
      program = TpdfCMap::Parse(FDoc->StreamData(cmap));
    } catch (const std::exception&) {
      continue;  // an unreadable program is the font checks' finding, not this one's
    }
    // Example: a dictionary without WMode counts as horizontal, so a program that declares
    // vertical writing is a mismatch. A null program is passed over.
    if (program && program->Vertical() != vertical)
      AddIssue("8.4.5.4-2", RtlTr("WMode im CMap-Wörterbuch und im eingebetteten CMap verschieden."));
  }
}

void TUA2::CheckShared() {
  // Pairs each validator with the table that says which of its findings are taken over. Another
  // validator needs only a further row and its table.
  const TUA2SharedRun runs[] = {
      {[](TpdfDocument* D) { return PdfValidateA(D, TpdfAFlavour::Make(4, 0)); }, kFromA4},
      {[](TpdfDocument* D) { return PdfValidateA(D, TpdfAFlavour::Make(2, u'A')); }, kFromA2a},
      {[](TpdfDocument* D) { return PdfValidateUA1(D); }, kFromUA1},
  };
  CheckShared(runs);
}

void TUA2::CheckShared(std::span<const TUA2SharedRun> ARuns) {
  // The try surrounds all runs: if one throws, the runs after it are not made, but findings
  // already taken over stay and 0-0 marks the result as incomplete.
  try {
    for (const TUA2SharedRun& run : ARuns)
      for (const TpdfAIssue& issue : run.Validate(FDoc)) {
        // Only the rule number is translated; message and count are passed on as the other
        // validator gave them.
        const std::string rule = issue.Rule();
        for (const auto& [from, to] : run.Rules)
          if (rule == from) AddIssue(std::string(to), issue.Message, issue.Count);
      }
  } catch (const std::exception& e) {
    AddIssue("0-0", RtlTrFmt("Gemeinsame Prüfungen nicht vollständig: %s", {e.what()}));
  }
}

// ADocument must not be null, as the checks call through it directly. Every call uses a fresh
// validator, so no findings carry over from one document to the next.
std::vector<TpdfAIssue> PdfValidateUA2(TpdfDocument* ADocument) {
  TUA2 validator(ADocument);
  return validator.Run();
}
