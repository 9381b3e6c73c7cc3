// Validator checks of embedded and associated files, and of tagging: language tags,
// MarkInfo, the structure tree and its role map.
#include <algorithm>

#include "pdf/core/zefPdf.Document.h"
#include "pdf/core/zefPdf.Filters.h"
#include "pdf/core/zefPdf.Limits.h"
#include "pdf/core/zefPdf.NameTree.h"
#include "pdf/pdfa/zefPdf.PdfAValidate.h"
#include "platform/rtl/zefRtl.Translate.h"

namespace {

// Each name, the first and last included, has a comma on both sides, so a name can be matched
// whole: ",P," does not occur inside ",Part,".
constexpr std::string_view kStandardTypes =
    ",Document,Part,Art,Sect,Div,BlockQuote,Caption,TOC,TOCI,Index,NonStruct,Private,P,H,H1,H2,H3,H4,H5,H6,L,LI,Lbl,"
    "LBody,Table,TR,TH,TD,THead,TBody,TFoot,Span,Quote,Note,Reference,BibEntry,Code,Link,Annot,Ruby,RB,RT,RP,Warichu,WT,"
    "WP,Figure,Formula,Form,";

}  // namespace

// Tests only the shape: exactly one slash with text on both sides and no space. "text/plain"
// passes, while "", "text/", "/plain" and "a/b/c" fail.
bool IsMimeType(std::string_view s) {
  const size_t slash = s.find('/');
  return slash != std::string_view::npos && slash >= 1 && slash + 1 < s.size() &&
         s.find('/', slash + 1) == std::string_view::npos && s.find(' ') == std::string_view::npos;
}

// An absent object and one that is not a string both give an empty text, so callers that must tell
// them apart test the key with Has first.
std::string PdfATextOf(TpdfDocument* ADoc, TpdfObject* AObject) {
  auto* s = PdfCast<TpdfString>(ADoc->Resolve(AObject));
  return s ? s->AsText() : std::string();
}

bool PdfAIsStandardStructType(std::string_view AType) { return InList(kStandardTypes, AType); }


// Walks everything reachable from AObject and gathers the entries of each /AF array. FVisited
// holds only objects reached by reference, which is what ends cycles; direct objects are bounded
// by the depth limit alone.
void TValidator::CollectAF(TpdfObject* AObject, int32_t ADepth) {
  if (!AObject || ADepth > TpdfStructureLimits::kPdfAAssociatedDepth) return;
  TpdfObject* o = AObject;
  if (PdfCast<TpdfRef>(AObject)) {
    o = FDoc->Resolve(AObject);
    if (!o || !FVisited.insert(o).second) return;
  }
  if (auto* s = PdfCast<TpdfStream>(o)) o = s->Dict();
  if (auto* d = PdfCast<TpdfDict>(o)) {
    if (TpdfArray* af = FDoc->ResolveArray(d->Get("AF")))
      for (int32_t i = 0; i < af->Count(); ++i)
        if (TpdfObject* item = FDoc->Resolve(af->Items(i))) FAssociated.push_back(item);
    // /Parent and /P lead back up to an owner, so they are skipped to keep the walk going
    // downwards. /AF itself is walked too, which also finds files associated with a file
    // specification.
    for (int32_t i = 0; i < d->Count(); ++i)
      if (d->Keys(i) != "Parent" && d->Keys(i) != "P") CollectAF(d->Values(i), ADepth + 1);
  } else if (auto* a = PdfCast<TpdfArray>(o)) {
    for (int32_t i = 0; i < a->Count(); ++i) CollectAF(a->Items(i), ADepth + 1);
  }
}

// CollectAF has to finish before the first CheckFileSpec, because the part 3 rule there looks the
// specification up in FAssociated. One specification may turn up in the name tree, an annotation
// and an /AF array; FChecked lets it be checked once.
void TValidator::CheckEmbeddedFiles() {
  FVisited.clear();
  FAssociated.clear();
  TpdfDict* cat = FDoc->Catalog();
  if (!cat) return;
  CollectAF(cat, 0);
  TpdfDict* names = DictOf(cat->Get("Names"));
  TpdfDict* tree = names ? DictOf(names->Get("EmbeddedFiles")) : nullptr;
  if (tree) {
    if (FPart == 1) AddIssue(13, RtlTr("Namensverzeichnis mit /EmbeddedFiles in PDF/A-1."));
    for (const TpdfNameEntry& e : PdfReadNameTree(FDoc, tree)) CheckFileSpec(DictOf(e.Value));
  } else if (FPart == 4 && FLevel == u'F') {
    AddIssue(137, RtlTr("PDF/A-4f ohne eingebettete Dateien (/EmbeddedFiles)."));
  }
  const int32_t pages = FDoc->PageCount();
  for (int32_t i = 0; i < pages; ++i) {
    TpdfArray* annots = FDoc->GetPage(i)->Annotations(false);
    if (!annots) continue;
    for (int32_t k = 0; k < annots->Count(); ++k) {
      TpdfDict* a = DictOf(annots->Items(k));
      // A pop-up stands for the annotation it belongs to, so the attachment is looked for in its
      // parent.
      if (a && a->NameValue("Subtype", "") == "Popup") a = DictOf(a->Get("Parent"));
      if (a && a->NameValue("Subtype", "") == "FileAttachment") CheckFileSpec(DictOf(a->Get("FS")));
    }
  }
  for (TpdfObject* o : FAssociated)
    if (auto* d = PdfCast<TpdfDict>(o)) CheckFileSpec(d);
}

void TValidator::CheckFileSpec(TpdfDict* ASpec) {
  if (!ASpec || !FChecked.insert(ASpec).second) return;
  TpdfDict* ef = DictOf(ASpec->Get("EF"));
  // Without /EF the specification carries no embedded data, and none of the rules below apply.
  if (!ef) return;
  if (FPart == 1) {
    AddIssue(12, RtlTr("Dateispezifikation mit /EF in PDF/A-1."));
    return;
  }
  if (!ASpec->Has("F") || !ASpec->Has("UF") ||
      (FRuleCol == 5 && (PdfATextOf(FDoc, ASpec->Get("F")).empty() || PdfATextOf(FDoc, ASpec->Get("UF")).empty())))
    AddIssue(132, RtlTr("Dateispezifikation ohne /F und /UF."));
  // /UF is the fallback for /F. If neither gives a stream, file stays null: from part 3 on that
  // counts as a missing MIME type, and the check of the content is skipped.
  TpdfStream* file = FDoc->ResolveStream(ef->Get("F"));
  if (!file) file = FDoc->ResolveStream(ef->Get("UF"));
  if (FPart >= 3) {
    if (!IsMimeType(file ? file->Dict()->NameValue("Subtype", "") : std::string()))
      AddIssue(134, RtlTr("Eingebettete Datei ohne gültigen MIME-Typ (/Subtype)."));
    if (!ASpec->Has("AFRelationship")) AddIssue(135, RtlTr("Eingebettete Datei ohne /AFRelationship."));
    // The comparison is by object address, so an equal copy of the dictionary in an /AF array does
    // not count.
    if (FPart == 3 && std::find(FAssociated.begin(), FAssociated.end(), ASpec) == FAssociated.end())
      AddIssue(136, RtlTr("Eingebettete Datei ist keine zugeordnete Datei (/AF)."));
  }
  // The order of the conditions matters for cost: the embedded file is decoded and validated only
  // when RuleFor(133) gives something.
  if ((FPart == 2 || (FPart == 4 && FLevel == 0)) && file && !RuleFor(133).empty() && !EmbeddedPdfPasses(file))
    AddIssue(133, RtlTr("Eingebettete Datei ist kein passendes PDF/A."));
}

bool PdfAEmbeddedPdfAccepted(const TBytes& AData, int32_t APart) {
  try {
    if (static_cast<int64_t>(AData.size()) > TpdfStructureLimits::kPdfAEmbeddedBytes) return false;
    auto inner = TpdfDocument::LoadFromBytes(AData);
    TpdfAFlavour claimed;
    if (!PdfClaimedA(inner.get(), claimed)) return false;
    // Parts 1 and 2 are accepted for any APart, part 4 only inside part 4. A file that claims part
    // 3 is refused in each case.
    if (claimed.Part != 1 && claimed.Part != 2 && !(APart == 4 && claimed.Part == 4)) return false;
    // The file must be what it claims, not merely claim it. Files embedded in embedded files
    // are taken by their claim, so that a chain of them costs one validation each level down.
    static thread_local int32_t nesting = 0;
    // The counter holds the validations started below that are still running on this thread. At 0
    // or 1 the file is validated in full; at 2 its claim is enough, which bounds the recursion.
    if (nesting >= 2) return true;
    ++nesting;
    bool conforms = false;
    // The inner try makes sure the decrement is reached. If an exception skipped it, the counter
    // would stay raised for the thread and later files would be accepted by their claim alone.
    try {
      conforms = PdfValidateA(inner.get(), claimed).empty();
    } catch (...) {
    }
    --nesting;
    return conforms;
  } catch (...) {
    return false;
  }
}

bool TValidator::EmbeddedPdfPasses(TpdfStream* AFile) {
  try {
    // A damaged or inflating file is a finding about that file, never the end of the run.
    const TBytes data = PdfDecodeStreamData(AFile, FDoc->Resolver(), TpdfStructureLimits::kPdfAEmbeddedBytes + 1);
    // The decoding limit is one byte above the permitted size, so data that fills it fails the
    // size test in this call. With equal limits, data cut off there would look like a file of just
    // the permitted size.
    return PdfAEmbeddedPdfAccepted(data, FPart);
  } catch (...) {
    return false;
  }
}

// Checks the form only, not whether the language exists. Subtags are 1 to 8 letters; digits are
// allowed from part 2 on and never in the first subtag. "en-US" passes in any part, "es-419" only
// from part 2, "419-es" in none.
bool PdfALanguageTagValid(std::string_view ATag, int32_t APart) {
  if (ATag.empty()) return true;
  size_t start = 0;
  for (int32_t index = 0;; ++index) {
    const size_t dash = ATag.find('-', start);
    const std::string_view sub = ATag.substr(start, dash == std::string_view::npos ? std::string_view::npos : dash - start);
    // This also catches a trailing or doubled dash: for "en-" start becomes 3, the length of the
    // tag, and the last subtag is empty.
    if (sub.empty() || sub.size() > 8) return false;
    for (char c : sub) {
      const bool letter = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
      const bool digit = c >= '0' && c <= '9' && index > 0 && APart >= 2;
      if (!letter && !digit) return false;
    }
    if (dash == std::string_view::npos) return true;
    start = dash + 1;
  }
}

bool TValidator::IsLanguageTag(std::string_view ATag) const { return PdfALanguageTagValid(ATag, FPart); }

void TValidator::CheckTagging() {
  TpdfDict* cat = FDoc->Catalog();
  if (!cat) return;
  // Below level A only the structure type names are read: they must be UTF-8 in any level.
  const bool levelA = FLevel == u'A';
  if (levelA && cat->Has("Lang")) {
    const std::string lang = PdfATextOf(FDoc, cat->Get("Lang"));
    if (!IsLanguageTag(lang)) AddIssue(131, RtlTrFmt("Ungültige Sprachangabe /Lang: %s", {lang}));
  }
  TpdfDict* mark = levelA ? DictOf(cat->Get("MarkInfo")) : nullptr;
  auto* marked = mark ? PdfCast<TpdfBool>(FDoc->Resolve(mark->Get("Marked"))) : nullptr;
  // A missing MarkInfo, a /Marked that is not a boolean and a false one all give the same issue.
  if (levelA && (!marked || !marked->Value())) AddIssue(128, RtlTr("MarkInfo /Marked true fehlt."));
  TpdfDict* root = DictOf(cat->Get("StructTreeRoot"));
  if (!root) {
    if (levelA) AddIssue(129, RtlTr("Strukturbaum (/StructTreeRoot) fehlt."));
    return;
  }
  TpdfDict* roleMap = DictOf(root->Get("RoleMap"));
  // The role map's keys and the types it maps them to are structure type names as well.
  for (int32_t i = 0; roleMap && i < roleMap->Count(); ++i) {
    CheckUtf8Name(roleMap->Keys(i));
    CheckUtf8Name(FDoc->ResolveName(roleMap->Values(i), ""));
  }
  std::vector<std::string> types;
  // CollectAF uses the same set; without clearing it, structure elements reached there would be
  // skipped here.
  FVisited.clear();
  std::vector<TpdfObject*> stack;
  if (TpdfObject* k = root->Get("K")) stack.push_back(k);
  // An explicit stack keeps deeply nested trees off the call stack. The limit counts every entry
  // taken, including references and arrays, and the walk then ends without an issue.
  for (int32_t taken = 0; !stack.empty() && taken < TpdfStructureLimits::kPdfAStructObjects; ++taken) {
    TpdfObject* o = stack.back();
    stack.pop_back();
    if (PdfCast<TpdfRef>(o)) {
      o = FDoc->Resolve(o);
      if (!o || !FVisited.insert(o).second) continue;
    }
    if (auto* a = PdfCast<TpdfArray>(o)) {
      for (int32_t i = 0; i < a->Count() && stack.size() < static_cast<size_t>(TpdfStructureLimits::kPdfAStructObjects); ++i) stack.push_back(a->Items(i));
    } else if (auto* d = PdfCast<TpdfDict>(o)) {
      const std::string type = d->NameValue("Type", "");
      // These entries point to page content or objects and are not structure elements, so they
      // have no type to check.
      if (type == "MCR" || type == "OBJR") continue;
      const std::string s = d->NameValue("S", "");
      if (!s.empty() && std::find(types.begin(), types.end(), s) == types.end()) {
        types.push_back(s);
        CheckUtf8Name(s);
      }
      if (levelA && d->Has("Lang") && !IsLanguageTag(PdfATextOf(FDoc, d->Get("Lang"))))
        AddIssue(131, RtlTr("Ungültige Sprachangabe /Lang im Strukturelement."));
      if (TpdfObject* k = d->Get("K")) stack.push_back(k);
    }
  }
  for (const std::string& t : types) {
    if (!levelA) break;
    std::string m = t;
    // Follows the role map until a standard type is reached. With Chapter mapped to Section and
    // Section to Sect, two steps end at Sect and nothing is reported. The step limit ends a
    // circular mapping, whose type is then reported under its original name.
    for (int32_t step = 0; !InList(kStandardTypes, m) && roleMap && roleMap->Has(m) && step < TpdfStructureLimits::kPdfARoleSteps; ++step)
      m = FDoc->ResolveName(roleMap->Get(m), "");
    if (!InList(kStandardTypes, m)) AddIssue(130, RtlTrFmt("Strukturtyp ohne Zuordnung zu einem Standardtyp: %s", {t}));
  }
}
