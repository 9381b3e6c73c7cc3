// Validator checks of annotations, actions, the outline and the interactive form.
#include <cmath>
#include <unordered_set>

#include "pdf/core/zefPdf.Document.h"
#include "pdf/core/zefPdf.Limits.h"
#include "pdf/core/zefPdf.NameTree.h"
#include "pdf/core/zefPdf.Types.h"
#include "pdf/pdfa/zefPdf.PdfAValidate.h"
#include "platform/rtl/zefRtl.SysUtils.h"
#include "platform/rtl/zefRtl.Translate.h"

namespace {

// Walks each page's annotations, the actions reachable from the catalog and outline, and the
// form's field tree, and reports departures from the rules of the part in FPart through AddIssue.
// CheckAnnotations hands appearances to CheckAppearances and actions to CheckAction, which
// CheckActions and CheckForms call as well. The set FChecked lets CheckAction judge an action
// once, however many annotations, outline items or fields lead to it. While a page with its own
// output intent is handled, FOutputCS and FOutputProfileStream hold the page's values and are
// swapped back afterwards. File structures may be circular, so the walks are bounded by depth, by
// item count or by a set of visited nodes.
constexpr std::string_view kAnnots1 =
    ",Text,Link,FreeText,Line,Square,Circle,Highlight,Underline,Squiggly,StrikeOut,Stamp,Ink,Popup,Widget,PrinterMark,"
    "TrapNet,";
constexpr std::string_view kAnnots2 =
    ",Text,Link,FreeText,Line,Square,Circle,Polygon,PolyLine,Highlight,Underline,Squiggly,StrikeOut,Stamp,Caret,Ink,"
    "Popup,FileAttachment,Widget,PrinterMark,TrapNet,Watermark,Redact,";
constexpr std::string_view kAnnots4E =
    ",Text,Link,FreeText,Line,Square,Circle,Polygon,PolyLine,Highlight,Underline,Squiggly,StrikeOut,Stamp,Caret,Ink,"
    "Popup,Widget,PrinterMark,TrapNet,Watermark,Redact,Projection,3D,RichMedia,";
constexpr std::string_view kAnnots4 =
    ",Text,Link,FreeText,Line,Square,Circle,Polygon,PolyLine,Highlight,Underline,Squiggly,StrikeOut,Stamp,Caret,Ink,"
    "Popup,Widget,PrinterMark,TrapNet,Watermark,Redact,Projection,";
constexpr std::string_view kActions1 = ",GoTo,GoToR,Thread,URI,Named,SubmitForm,";
constexpr std::string_view kActions2 = ",GoTo,GoToR,GoToE,Thread,URI,Named,SubmitForm,";
constexpr std::string_view kActions4 = ",GoTo,GoToR,GoToE,Thread,URI,Named,SubmitForm,JavaScript,RichMediaExecute,GoToDp,";
constexpr std::string_view kAnnotNamedActions[] = {"NextPage", "PrevPage", "FirstPage", "LastPage"};

// Parent chains climbed for an inherited field type.
constexpr int32_t kAnnotMaxParents = 64;

// Bit values of the annotation's /F entry; they are combined with | into masks, so each must stay
// a single bit.
constexpr int32_t kInvisible = 1, kHidden = 2, kPrint = 4, kNoView = 32, kToggleNoView = 256;

// Takes the entry as Get hands it over, without the Resolve call used elsewhere here. A missing
// entry or one that is no name gives an empty string, so callers need no null test.
std::string DirectName(TpdfDict* ADict, std::string_view AKey) {
  auto* n = PdfCast<TpdfName>(ADict->Get(AKey));
  return n ? n->Value() : std::string();
}

}  // namespace

void TValidator::CheckAnnotations() {
  const std::string_view allowed = FPart == 1 ? kAnnots1 : FPart == 4 ? (FLevel == u'E' ? kAnnots4E : kAnnots4) : kAnnots2;
  const int32_t pages = FDoc->PageCount();
  for (int32_t i = 0; i < pages; ++i) {
    TpdfArray* annots = FDoc->GetPage(i)->Annotations(false);
    if (!annots) continue;
    const int32_t n = i + 1;
    // Appearances draw under the page's own output intent where it has one.
    TpdfStream* pageProfile = nullptr;
    // Stays empty unless the page has a valid output intent under part 4; then the document's
    // values remain in force for its annotations.
    std::string pageCS = PageOutputCS(FDoc->GetPage(i)->Dict(), &pageProfile);
    const bool own = !pageCS.empty();
    // After the swap the locals hold the document's values until the second swap below the
    // annotation loop. Leaving the page between the two would judge later pages by this page's
    // profile.
    if (own) {
      std::swap(pageCS, FOutputCS);
      std::swap(pageProfile, FOutputProfileStream);
    }
    // Appearances are composited in the page group, so its blending space is in force there; the
    // default spaces are those of each appearance's own resources.
    const TDefaultSpaces blending = GroupSpaces(DictOf(FDoc->GetPage(i)->Dict()->Get("Group")), TDefaultSpaces());
    for (int32_t k = 0; k < annots->Count(); ++k) {
      TpdfDict* a = DictOf(annots->Items(k));
      if (!a) continue;
      const std::string subtype = DirectName(a, "Subtype");
      if (!InList(allowed, subtype)) AddIssue(88, RtlTrFmt("Seite %d: Anmerkungsart %s nicht erlaubt.", {n, subtype}));
      auto* fNum = PdfCast<TpdfNumber>(FDoc->Resolve(a->Get("F")));
      // A flag value that is missing, not finite or too large to round becomes -1, so the tests
      // below treat f < 0 as "no usable /F". The magnitude test must come before llround, whose
      // result is unspecified when it does not fit.
      const int64_t f = fNum && std::isfinite(fNum->Value()) && std::fabs(fNum->Value()) < 1e15 ? std::llround(fNum->Value()) : -1;
      if (FPart == 1) {
        // Part 1 wants the print bit set and the three hiding bits clear: /F 4 passes, 6 fails
        // because 2 (hidden) is set, 0 fails for want of print. 260 (4 + 256) passes here but is
        // reported in the branch for the other parts, whose mask includes kToggleNoView.
        if (f < 0 || (f & kPrint) == 0 || (f & (kInvisible | kHidden | kNoView)) != 0)
          AddIssue(90, RtlTrFmt("Seite %d: Anmerkung ohne Druck-Flag oder versteckt.", {n}));
        if (a->Has("CA")) {
          auto* ca = PdfCast<TpdfNumber>(FDoc->Resolve(a->Get("CA")));
          // An opacity that is present but no number counts as 1.0 and gives no issue; the
          // tolerance absorbs rounding of values such as 0.9999999.
          if (std::fabs((ca ? ca->Value() : 1.0) - 1.0) > 0.000001) AddIssue(89, RtlTrFmt("Seite %d: Anmerkung mit /CA ungleich 1.", {n}));
        }
        // Compares with the output space in force, so this must run between the two swaps.
        if ((a->Has("C") || a->Has("IC")) && FOutputCS != "RGB ")
          AddIssue(92, RtlTrFmt("Seite %d: Anmerkungsfarbe ohne RGB-OutputIntent.", {n}));
      } else if (f < 0) {
        if (subtype != "Popup") AddIssue(90, RtlTrFmt("Seite %d: Anmerkung ohne /F.", {n}));
      } else if ((f & kPrint) == 0 || (f & (kInvisible | kHidden | kNoView | kToggleNoView)) != 0) {
        AddIssue(91, RtlTrFmt("Seite %d: Anmerkung ohne Druck-Flag oder versteckt.", {n}));
      }

      std::string fieldType;
      TpdfDict* node = a;
      // The nearest node with /FT decides, since a widget may inherit its field type from a
      // parent. The step limit ends the climb when /Parent links form a circle.
      for (int32_t up = 0; node && up < kAnnotMaxParents; ++up, node = DictOf(node->Get("Parent")))
        if (node->Has("FT")) {
          fieldType = DirectName(node, "FT");
          break;
        }

      // Part 4 annotations may carry a blend mode of their own.
      if (FPart == 4 && a->Has("BM")) CheckBlendMode(a->Get("BM"));
      TpdfDict* ap = DictOf(a->Get("AP"));
      TpdfRect rect;
      if (auto* r = FDoc->ResolveArray(a->Get("Rect")); r && r->Count() >= 4) rect = TpdfRect::FromArray(r, TpdfRect());
      if (ap) {
        // Any key besides /N is reported, once per annotation; the break prevents a second issue
        // when both /R and /D are present.
        for (int32_t j = 0; j < ap->Count(); ++j)
          if (ap->Keys(j) != "N") {
            AddIssue(93, RtlTrFmt("Seite %d: Erscheinungsbild mit /%s.", {n, ap->Keys(j)}));
            break;
          }
        if (ap->Has("N")) {
          TpdfObject* v = FDoc->Resolve(ap->Get("N"));
          // Only a button widget needs a dictionary of states under /N, such as /On and /Off;
          // everything else needs the stream itself.
          const bool button = subtype == "Widget" && fieldType == "Btn";
          if (button && !PdfCast<TpdfDict>(v)) AddIssue(94, RtlTrFmt("Seite %d: Schaltfläche ohne Erscheinungsunterverzeichnis.", {n}));
          if (!button && !PdfCast<TpdfStream>(v)) AddIssue(95, RtlTrFmt("Seite %d: /N ist kein Strom.", {n}));
        }
        // Runs even when the structure was reported above, so the content of disallowed rollover
        // or down appearances is examined too.
        CheckAppearances(ap, blending);
      } else if (FPart == 1) {
        if (subtype == "Widget") AddIssue(97, RtlTrFmt("Seite %d: Formularfeld ohne Erscheinungsbild.", {n}));
      } else if (subtype != "Popup" && subtype != "Link" && (rect.Width() != 0 || rect.Height() != 0)) {
        AddIssue(96, RtlTrFmt("Seite %d: Anmerkung %s ohne Erscheinungsbild.", {n, subtype}));
      }

      if (subtype != "Widget") {
        if (a->Has("AA")) CheckAdditionalActions(a->Get("AA"), 2);
      } else {
        // The issue number depends on the part: in parts 2 and 3 /AA on a widget falls under 100
        // together with /A, in part 1 it gets 101 of its own.
        if (a->Has("A") || ((FPart == 2 || FPart == 3) && a->Has("AA"))) AddIssue(100, RtlTrFmt("Seite %d: Widget mit Aktion.", {n}));
        if (FPart == 1 && a->Has("AA")) AddIssue(101, RtlTrFmt("Seite %d: Widget mit /AA.", {n}));
        if (a->Has("AA") && a->Has("T")) AddIssue(102, RtlTrFmt("Seite %d: Formularfeld mit /AA.", {n}));
      }
      if (a->Has("A")) CheckAction(a->Get("A"), 0);
      if (a->Has("AA")) CheckAdditionalActions(a->Get("AA"), 3);
    }
    if (own) {
      std::swap(pageCS, FOutputCS);
      std::swap(pageProfile, FOutputProfileStream);
    }
  }
}

// Every appearance an annotation may show (normal, rollover, down, each state) is drawn content.
void TValidator::CheckAppearances(TpdfDict* AAppearance, const TDefaultSpaces& ABlending) {
  for (int32_t j = 0; j < AAppearance->Count(); ++j) {
    // An entry is either one stream or a dictionary of states, each state with its own stream;
    // other values are passed over.
    TpdfObject* v = FDoc->Resolve(AAppearance->Values(j));
    if (auto* s = PdfCast<TpdfStream>(v)) {
      CheckXObject(s, nullptr, ABlending, 0, false, false);
    } else if (auto* states = PdfCast<TpdfDict>(v)) {
      for (int32_t k = 0; k < states->Count(); ++k)
        CheckXObject(FDoc->ResolveStream(states->Values(k)), nullptr, ABlending, 0, false, false);
    }
  }
}

void TValidator::CheckAction(TpdfObject* AAction, int32_t ADepth) {
  TpdfDict* action = PdfCast<TpdfDict>(FDoc->Resolve(AAction));
  // The depth test stands before the insert, so an action refused as too deep is not marked and
  // can still be checked when a shorter chain reaches it. The insert also ends /Next chains that
  // lead back to themselves.
  if (!action || ADepth > TpdfStructureLimits::kActionDepth || !FChecked.insert(action).second) return;
  const std::string s = DirectName(action, "S");
  if (!s.empty()) {
    const std::string_view allowed = FPart == 1 ? kActions1 : FPart == 4 ? kActions4 : kActions2;
    if (!InList(allowed, s)) {
      AddIssue(98, RtlTrFmt("Aktion nicht erlaubt: %s", {s}));
    } else if (s == "Named") {
      const std::string name = FDoc->ResolveName(action->Get("N"), "");
      if (!InArray(kAnnotNamedActions, name)) AddIssue(99, RtlTrFmt("Benannte Aktion nicht erlaubt: %s", {name}));
    }
  }
  // /Next is one action or an array of them, and is followed even when this action was reported,
  // because the rest of the chain can run too.
  TpdfObject* next = FDoc->Resolve(action->Get("Next"));
  if (auto* list = PdfCast<TpdfArray>(next)) {
    for (int32_t i = 0; i < list->Count(); ++i) CheckAction(list->Items(i), ADepth + 1);
  } else if (next) {
    CheckAction(next, ADepth + 1);
  }
}

void TValidator::CheckActions() {
  TpdfDict* cat = FDoc->Catalog();
  if (!cat) return;
  // /OpenAction may also be a destination array, which is no action; only a dictionary goes on.
  if (auto* open = PdfCast<TpdfDict>(FDoc->Resolve(cat->Get("OpenAction")))) CheckAction(open, 0);
  if (TpdfDict* names = DictOf(cat->Get("Names")))
    if (TpdfDict* js = DictOf(names->Get("JavaScript")))
      for (const TpdfNameEntry& e : PdfReadNameTree(FDoc, js)) CheckAction(e.Value, 0);
  TpdfDict* outlines = DictOf(cat->Get("Outlines"));
  if (!outlines) return;
  std::vector<TpdfDict*> stack;
  std::unordered_set<const TpdfDict*> seen;
  if (TpdfDict* first = DictOf(outlines->Get("First"))) stack.push_back(first);
  // An explicit stack keeps long sibling chains from deepening the call stack. The bound counts
  // distinct items, as a repeated one does not enlarge seen.
  while (!stack.empty() && static_cast<int32_t>(seen.size()) < TpdfStructureLimits::kCheckedItems) {
    TpdfDict* item = stack.back();
    stack.pop_back();
    if (!seen.insert(item).second) continue;
    if (item->Has("A")) CheckAction(item->Get("A"), 0);
    // The sibling goes on the stack before the child, so the child is popped first and the outline
    // is walked in reading order.
    if (TpdfDict* next = DictOf(item->Get("Next"))) stack.push_back(next);
    if (TpdfDict* first = DictOf(item->Get("First"))) stack.push_back(first);
  }
}

void TValidator::CheckForms() {
  TpdfDict* cat = FDoc->Catalog();
  TpdfDict* form = cat ? DictOf(cat->Get("AcroForm")) : nullptr;
  if (!form) return;
  if (auto* b = PdfCast<TpdfBool>(FDoc->Resolve(form->Get("NeedAppearances"))); b && b->Value())
    AddIssue(106, RtlTr("NeedAppearances ist true."));
  if (form->Has("XFA")) AddIssue(107, RtlTr("Formular mit XFA."));
  TpdfArray* fields = FDoc->ResolveArray(form->Get("Fields"));
  if (!fields) return;
  TpdfDict* perms = DictOf(cat->Get("Perms"));
  const bool docMdp = perms && perms->Has("DocMDP");
  std::vector<TpdfDict*> stack;
  for (int32_t i = 0; i < fields->Count(); ++i)
    if (TpdfDict* f = DictOf(fields->Items(i))) stack.push_back(f);
  // Every field taken counts, repeats included, so the counter alone ends the walk when /Kids is
  // circular.
  for (int32_t taken = 0; !stack.empty() && taken < TpdfStructureLimits::kCheckedItems; ++taken) {
    TpdfDict* field = stack.back();
    stack.pop_back();
    if (field->Has("AA")) {
      // A field merged with its widget is left out here, since CheckAnnotations gives 102 for
      // widgets carrying both /AA and /T.
      if (DirectName(field, "Subtype") != "Widget") AddIssue(102, RtlTr("Formularfeld mit /AA."));
      CheckAdditionalActions(field->Get("AA"), 3);
    }
    if (field->Has("A")) CheckAction(field->Get("A"), 0);
    // Signature references are examined only when the catalog's /Perms holds a /DocMDP entry.
    if (docMdp && FDoc->ResolveName(field->Get("FT"), "") == "Sig") CheckSignatureReferences(field->Get("V"));
    if (TpdfArray* kids = FDoc->ResolveArray(field->Get("Kids")))
      for (int32_t i = 0; i < kids->Count(); ++i)
        // A field listing itself many times must not fill the memory before the bound ends it.
        if (TpdfDict* kid = DictOf(kids->Items(i)); kid && stack.size() < static_cast<size_t>(TpdfStructureLimits::kCheckedItems)) stack.push_back(kid);
  }
}
