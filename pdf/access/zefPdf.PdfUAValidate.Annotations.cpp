// PDF/UA-1 checks of annotations, their media clips, form fields and XFA.
#include <cmath>
#include <limits>

#include "pdf/access/zefPdf.PdfUAValidate.Detail.h"
#include "pdf/core/zefPdf.Document.h"
#include "pdf/core/zefPdf.Limits.h"
#include "platform/rtl/zefRtl.SysUtils.h"
#include "platform/rtl/zefRtl.Translate.h"

namespace {

// Writes value before any test, so a caller that ignores the result still gets 0 for a missing
// array, a short one or an entry that isn't a number. CheckAnnotations relies on this when it
// fills its box arrays. index must not be negative.
bool NumAt(TpdfDocument* doc, TpdfArray* a, int32_t index, double& value) {
  value = 0;
  auto* n = a && index < a->Count() ? PdfCast<TpdfNumber>(doc->Resolve(a->Items(index))) : nullptr;
  if (!n) return false;
  value = n->Value();
  return true;
}

// Cuts the fraction off, so 7.9 becomes 7. The first comparison is negated so that NaN fails it
// too; casting NaN or a value outside int32_t would be undefined. Those cases give -1, while a
// negative value in range is returned unchanged.
int32_t TruncatedKey(TpdfNumber* n) {
  const double v = std::trunc(n->Value());
  if (!(v >= std::numeric_limits<int32_t>::min()) || v > std::numeric_limits<int32_t>::max()) return -1;
  return static_cast<int32_t>(v);
}

std::string Utf8Of(const TBytes& data) { return std::string(data.begin(), data.end()); }

}  // namespace

// Goes through each page in two steps: the page's visible box first, then its annotations,
// measured against that box. Language and media clip checks apply to each annotation dictionary;
// the tagging and description rules after them only to those neither hidden nor outside the box.
void TUAValidator::CheckAnnotations() {
  const int32_t count = FDoc->PageCount();
  for (int32_t p = 0; p < count; ++p) {
    TpdfPage* page = FDoc->GetPage(p);
    TpdfDict* D = page->Dict();
    TpdfArray* A = FDoc->ResolveArray(D->Get("Annots"));
    if (!A) continue;
    bool any = false;
    // An /Annots array without a single dictionary counts as no annotations, so such a page isn't
    // asked for /Tabs.
    for (int32_t i = 0; i < A->Count() && !any; ++i) any = DictOf(A->Items(i)) != nullptr;
    if (!any) continue;
    if (NameOf(D->Get("Tabs")) != "S") AddIssue("7.18.3-1", RtlTr("Seite mit Anmerkungen ohne /Tabs /S."));

    double box[4] = {0, 0, 0, 0};
    {
      TpdfArray* crop = FDoc->ResolveArray(page->InheritedValue("CropBox"));
      TpdfArray* media = FDoc->ResolveArray(page->InheritedValue("MediaBox"));
      const bool cropOk = crop && crop->Count() >= 4, mediaOk = media && media->Count() >= 4;
      double c[4], m[4];
      for (int32_t k = 0; k < 4; ++k) {
        NumAt(FDoc, crop, k, c[k]);
        NumAt(FDoc, media, k, m[k]);
      }
      for (int32_t k = 0; k < 4; ++k) {
        // With both boxes present the result is their intersection: the larger lower-left and the
        // smaller upper-right corner. Media 0 0 600 800 and crop 50 50 700 700 give 50 50 600 700.
        if (cropOk && mediaOk) box[k] = k < 2 ? std::max(c[k], m[k]) : std::min(c[k], m[k]);
        else if (cropOk) box[k] = c[k];
        else if (mediaOk) box[k] = m[k];
      }
    }

    for (int32_t i = 0; i < A->Count(); ++i) {
      TpdfDict* N = DictOf(A->Items(i));
      if (!N) continue;
      const std::string sub = NameOf(N->Get("Subtype"));
      auto* flags = PdfCast<TpdfNumber>(FDoc->Resolve(N->Get("F")));
      // Bit value 2 is the Hidden flag: F 6 hides the annotation, F 4 does not. A fractional F is
      // ignored rather than truncated.
      const bool hidden = flags && flags->Value() == std::trunc(flags->Value()) && (TruncatedKey(flags) & 2) != 0;
      bool outside = false;
      if (TpdfArray* rect = FDoc->ResolveArray(N->Get("Rect")); rect && rect->Count() >= 4) {
        double r[4];
        bool numbers = true;
        // NumAt stands before the && so that it runs for all four entries and leaves none of r
        // unset, even after one has failed.
        for (int32_t k = 0; k < 4; ++k) numbers = NumAt(FDoc, rect, k, r[k]) && numbers;
        // Touching edges count as outside: with box 0 0 600 800, a rectangle 600 10 650 30 shares
        // only the line x = 600 and is left out. The corners are taken in the order lower-left,
        // upper-right and aren't sorted.
        outside = numbers && (box[1] >= r[3] || box[0] >= r[2] || box[3] <= r[1] || box[2] <= r[0]);
      }
      TpdfDict* E = nullptr;
      // An annotation is tagged as a whole, so its key leads straight to an element and -1 is
      // passed in place of a marked-content id. Without /StructParent E stays null and ET empty,
      // which fails the tag comparisons below.
      if (auto* sp = PdfCast<TpdfNumber>(FDoc->Resolve(N->Get("StructParent")))) E = ParentTreeElem(TruncatedKey(sp), -1);
      const std::string ET = E ? ElemStdType(E) : std::string();
      if (E) CheckLang(E->Get("Lang"));
      if (HasText(N, "Contents") && !HasText(E, "Lang") && !FCatalogLang)
        AddIssue("7.2-24", RtlTr("Contents einer Anmerkung ohne bestimmbare Sprache."));
      CheckMediaClip(N->Get("A"), 0);
      CheckMediaClip(N->Get("AA"), 0);
      // Has to stay below the language and media clip checks, which hidden and outside annotations
      // still go through.
      if (outside || hidden) continue;

      std::string text;
      const bool hasContents = GetText(N, "Contents", text) && !text.empty();
      const bool hasAlt = GetText(E, "Alt", text) && !text.empty();
      if (sub != "Widget" && sub != "PrinterMark" && sub != "Link" && ET != "Annot")
        AddIssue("7.18.1-1", RtlTrFmt("Anmerkung %s nicht in einem Annot-Tag.", {sub}));
      if (sub != "Widget") {
        if (!hasContents && !hasAlt) AddIssue("7.18.1-2", RtlTrFmt("Anmerkung %s ohne Contents bzw. Alt.", {sub}));
      } else {
        // A widget with its own /T is itself the field; otherwise /TU is read from its direct
        // parent, and no further up.
        TpdfDict* field = N->Has("T") ? N : DictOf(N->Get("Parent"));
        std::string tu;
        GetText(field, "TU", tu);
        if (tu.empty() && !hasAlt) AddIssue("7.18.1-3", RtlTr("Formularfeld ohne /TU bzw. Alt."));
        if (ET != "Form") AddIssue("7.18.4-1", RtlTr("Widget nicht in einem Form-Tag."));
      }
      if (sub == "TrapNet") AddIssue("7.18.2-1", RtlTr("TrapNet-Anmerkung nicht erlaubt."));
      if (sub == "PrinterMark" && E && !TypeOf(E).empty())
        AddIssue("7.18.8-1", RtlTr("PrinterMark ist getaggt (muss Artefakt sein)."));
      if (sub == "Link") {
        if (ET != "Link") AddIssue("7.18.5-1", RtlTr("Verweis nicht in einem Link-Tag."));
        if (!hasContents) AddIssue("7.18.5-2", RtlTr("Verweis ohne Contents (Beschreibung)."));
      }
    }
  }
}

// Searches the whole object graph below an action for media clip dictionaries. The depth test
// comes before the insert, so an object refused for its depth can still be visited later by a
// shorter path. FMediaSeen lasts for the whole run, so a clip shared by several annotations is
// examined once.
void TUAValidator::CheckMediaClip(TpdfObject* AObj, int32_t ADepth) {
  if (ADepth > TpdfStructureLimits::kMediaDepth) return;
  TpdfObject* o = FDoc->Resolve(AObj);
  if (!o || !FMediaSeen.insert(o).second) return;
  if (auto* arr = PdfCast<TpdfArray>(o)) {
    for (int32_t i = 0; i < arr->Count(); ++i) CheckMediaClip(arr->Items(i), ADepth + 1);
    return;
  }
  TpdfDict* M = DictOf(o);
  if (!M) return;
  if (NameOf(M->Get("S")) == "MCD") {
    if (!HasText(M, "CT")) AddIssue("7.18.6.2-1", RtlTr("Medienclip ohne /CT."));
    bool valid = false;
    // /Alt holds pairs of language and text. Each entry must be a string, and the odd ones, the
    // texts, must not be empty: "en-US", "A dog" passes, "en-US", "" fails at index 1. An empty
    // language is accepted, as is an empty array.
    if (TpdfArray* alt = FDoc->ResolveArray(M->Get("Alt")); alt && alt->Count() % 2 == 0) {
      valid = true;
      for (int32_t i = 0; i < alt->Count() && valid; ++i) {
        auto* s = PdfCast<TpdfString>(FDoc->Resolve(alt->Items(i)));
        valid = s && (i % 2 == 0 || !s->AsText().empty());
      }
    }
    if (!valid) AddIssue("7.18.6.2-2", RtlTr("Medienclip ohne gültiges /Alt."));
  }
  for (int32_t i = 0; i < M->Count(); ++i) {
    const std::string& key = M->Keys(i);
    // /P and /Parent lead back up to the page or the owner, which would pull unrelated objects
    // into the walk; chained actions under /Next aren't followed either.
    if (key == "P" || key == "Parent" || key == "Next") continue;
    CheckMediaClip(M->Values(i), ADepth + 1);
  }
}

void TUAValidator::CheckForms() {
  TpdfDict* F = DictOf(FDoc->Catalog()->Get("AcroForm"));
  if (!F) return;
  if (TpdfArray* fields = FDoc->ResolveArray(F->Get("Fields")))
    for (int32_t i = 0; i < fields->Count(); ++i) CheckField(fields->Items(i), 0);

  TpdfObject* X = FDoc->Resolve(F->Get("XFA"));
  std::string text;
  if (auto* s = PdfCast<TpdfStream>(X)) {
    text = Utf8Of(FDoc->StreamData(s));
  } else if (auto* a = PdfCast<TpdfArray>(X)) {
    // Names and packets alternate. The loop moves one entry at a time, and the casts drop the
    // positions where a packet would be read as a name. If several packets are called config, the
    // last one is kept.
    for (int32_t i = 0; i + 1 < a->Count(); ++i) {
      auto* name = PdfCast<TpdfString>(FDoc->Resolve(a->Items(i)));
      TpdfStream* packet = FDoc->ResolveStream(a->Items(i + 1));
      if (name && packet && name->AsText() == "config") text = Utf8Of(FDoc->StreamData(packet));
    }
  }
  // XML allows white space inside the tags and around the value.
  bool dynamic = false;
  const auto space = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
  // The search text is 14 characters long, so at + 14 is the first character after the element
  // name. It must be white space or the closing bracket itself; dynamicRenderer has an e there and
  // is passed over.
  for (size_t at = text.find("<dynamicRender"); !dynamic && at != std::string::npos; at = text.find("<dynamicRender", at + 1)) {
    const size_t gt = text.find('>', at);
    if (gt == std::string::npos) break;
    if (gt > at + 14 && !space(text[at + 14])) continue;  // a longer name
    const size_t end = text.find("</dynamicRender", gt);
    if (end == std::string::npos) break;
    std::string_view value(text.data() + gt + 1, end - gt - 1);
    while (!value.empty() && space(value.front())) value.remove_prefix(1);
    while (!value.empty() && space(value.back())) value.remove_suffix(1);
    // The character before the bracket is a slash in an empty element, which has no value of its
    // own; the text found up to a later end tag must not count for it.
    dynamic = text[gt - 1] != '/' && value == "required";
  }
  if (text.find("<acrobat7") != std::string::npos && dynamic)
    AddIssue("7.15-1", RtlTr("Dynamisches XFA-Formular (dynamicRender required)."));
}

// Walks the field tree downwards. FFieldSeen ends loops through /Kids and keeps a shared child
// from being checked twice; the depth limit bounds the recursion.
void TUAValidator::CheckField(TpdfObject* AObj, int32_t ADepth) {
  TpdfDict* G = DictOf(AObj);
  if (!G || ADepth > TpdfStructureLimits::kFieldDepth || !FFieldSeen.insert(G).second) return;
  TpdfDict* E = nullptr;
  if (auto* sp = PdfCast<TpdfNumber>(FDoc->Resolve(G->Get("StructParent")))) E = ParentTreeElem(TruncatedKey(sp), -1);
  if (HasText(G, "TU") && !HasText(E, "Lang") && !FCatalogLang)
    AddIssue("7.2-25", RtlTr("TU eines Formularfelds ohne bestimmbare Sprache."));
  // Only kids with a /T are fields in their own right. The others are widgets of this field, and
  // CheckAnnotations deals with those through the page.
  if (TpdfArray* kids = FDoc->ResolveArray(G->Get("Kids")))
    for (int32_t i = 0; i < kids->Count(); ++i)
      if (TpdfDict* kid = DictOf(kids->Items(i)); kid && kid->Has("T")) CheckField(kid, ADepth + 1);
}
