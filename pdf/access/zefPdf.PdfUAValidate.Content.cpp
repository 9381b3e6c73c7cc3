// PDF/UA-1 content scan: every painting operator of the pages and their form XObjects is
// tagged or an artifact, and text has a language.
#include <algorithm>
#include <cmath>
#include <limits>
#include <unordered_set>

#include "pdf/access/zefPdf.PdfUAValidate.Detail.h"
#include "pdf/core/zefPdf.Document.h"
#include "pdf/text/zefPdf.Content.h"

namespace {

// Deeper nesting of form XObjects is an attack, not a document.
constexpr int32_t kMaxFormDepth = 21;

bool IsTextShow(const std::string& op) { return op == "Tj" || op == "TJ" || op == "'" || op == "\""; }

bool IsPainting(const std::string& op) {
  static const std::string_view kOps[] = {"f", "F", "f*", "S", "s", "B", "B*", "b", "b*", "sh", "BI"};
  return std::find(std::begin(kOps), std::end(kOps), op) != std::end(kOps);
}

// The truncated value of a number entry; -1 when the entry is not a number.
int32_t KeyOf(TpdfDocument* doc, TpdfDict* dict, std::string_view key) {
  auto* n = dict ? PdfCast<TpdfNumber>(doc->Resolve(dict->Get(key))) : nullptr;
  if (!n) return -1;
  const double v = std::trunc(n->Value());
  if (!(v >= 0) || v > std::numeric_limits<int32_t>::max()) return -1;
  return static_cast<int32_t>(v);
}

}  // namespace

void TUAValidator::CheckContent() {
  const int32_t count = FDoc->PageCount();
  std::unordered_set<const TpdfObject*> appearances;
  for (int32_t i = 0; i < count; ++i) {
    TpdfPage* page = FDoc->GetPage(i);
    ScanContent(page->ContentData(), page->Resources(), page->Dict(), TMc(), 0);
    FScanning.clear();
    TpdfArray* annots = FDoc->DictArray(page->Dict(), "Annots");
    for (int32_t j = 0; annots && j < annots->Count(); ++j) {
      TpdfDict* a = DictOf(annots->Items(j));
      TpdfDict* ap = a ? DictOf(a->Get("AP")) : nullptr;
      for (int32_t k = 0; ap && k < ap->Count(); ++k) {
        TpdfObject* v = FDoc->Resolve(ap->Values(k));
        if (auto* s = PdfCast<TpdfStream>(v)) ScanAppearanceLang(s, appearances, 0);
        else if (auto* states = PdfCast<TpdfDict>(v))
          for (int32_t m = 0; m < states->Count(); ++m) ScanAppearanceLang(FDoc->ResolveStream(states->Values(m)), appearances, 0);
      }
    }
  }
}

void TUAValidator::ScanAppearanceLang(TpdfStream* AForm, std::unordered_set<const TpdfObject*>& ASeen, int32_t ADepth) {
  if (!AForm || ADepth >= kMaxFormDepth || !ASeen.insert(AForm).second) return;
  TpdfDict* res = DictOf(AForm->Dict()->Get("Resources"));
  TpdfDict* properties = res ? DictOf(res->Get("Properties")) : nullptr;
  TpdfDict* xobjects = res ? DictOf(res->Get("XObject")) : nullptr;
  TpdfContentParser parser(FDoc->StreamData(AForm));
  std::string op;
  while (parser.Next(op)) {
    const auto& operands = parser.Operands();
    if (operands.empty()) continue;
    if (op == "BDC") {
      TpdfObject* last = operands.back().get();
      TpdfDict* props = PdfCast<TpdfDict>(last);
      if (auto* n = PdfCast<TpdfName>(last); n && properties) props = DictOf(properties->Get(n->Value()));
      if (props) CheckLang(props->Get("Lang"));
    } else if (op == "Do" && xobjects) {
      if (auto* n = PdfCast<TpdfName>(operands[0].get()))
        if (TpdfStream* s = FDoc->ResolveStream(xobjects->Get(n->Value())); s && NameOf(s->Dict()->Get("Subtype")) == "Form")
          ScanAppearanceLang(s, ASeen, ADepth + 1);
    }
  }
}

void TUAValidator::CheckMarked(const TMc& AState, bool AIsText) {
  if (!AState.Tagged && !AState.Artifact) AddIssue("7.1-3", "Inhalt weder getaggt noch als Artefakt markiert.");
  if (AIsText && !FCatalogLang && !AState.Lang) AddIssue("7.2-34", "Text ohne bestimmbare Sprache.");
}

void TUAValidator::ScanContent(const TBytes& AData, TpdfDict* AResources, TpdfDict* AOwner, TMc AState, int32_t ADepth) {
  if (ADepth >= kMaxFormDepth || AData.empty()) return;
  const int32_t structParent = KeyOf(FDoc, AOwner, "StructParent");
  const int32_t structParents = KeyOf(FDoc, AOwner, "StructParents");

  // Sequences left open at the end count only up to the last EMC that closed them all.
  int32_t limit = -1;
  {
    TpdfContentParser parser(AData);
    std::string op;
    int32_t level = 0;
    for (int32_t i = 0; parser.Next(op); ++i) {
      if (op == "BMC" || op == "BDC") {
        ++level;
      } else if (op == "EMC" && level > 0) {
        if (--level == 0) limit = i;
      }
    }
    if (level == 0) limit = std::numeric_limits<int32_t>::max();
  }

  TpdfDict* properties = nullptr;
  bool propertiesLooked = false;
  TpdfDict* xobjects = nullptr;
  bool xobjectsLooked = false;
  TMc state = AState;
  std::vector<TMc> stack;
  TpdfContentParser parser(AData);
  std::string op;
  for (int32_t i = 0; parser.Next(op); ++i) {
    const auto& operands = parser.Operands();
    const bool begin = op == "BMC" || op == "BDC";
    if (begin && i < limit) {
      stack.push_back(state);
      std::string tag;
      if (op == "BDC" && operands.size() >= 2) {
        if (auto* n = PdfCast<TpdfName>(operands[operands.size() - 2].get())) tag = n->Value();
      } else if (op == "BMC" && !operands.empty()) {
        if (auto* n = PdfCast<TpdfName>(operands.back().get())) tag = n->Value();
      }
      TMc next = state;
      TpdfDict* props = nullptr;
      if (op == "BDC" && !operands.empty()) {
        TpdfObject* last = operands.back().get();
        if (auto* d = PdfCast<TpdfDict>(last)) {
          props = d;
        } else if (auto* n = PdfCast<TpdfName>(last)) {
          if (!propertiesLooked) {
            properties = AResources ? DictOf(AResources->Get("Properties")) : nullptr;
            propertiesLooked = true;
          }
          props = properties ? DictOf(properties->Get(n->Value())) : nullptr;
        }
      }
      if (props) {
        auto* mcid = PdfCast<TpdfNumber>(FDoc->Resolve(props->Get("MCID")));
        if (mcid && mcid->Value() == std::trunc(mcid->Value()) && mcid->Value() >= std::numeric_limits<int32_t>::min() &&
            mcid->Value() <= std::numeric_limits<int32_t>::max()) {
          const int32_t id = static_cast<int32_t>(mcid->Value());
          TpdfDict* e = structParent >= 0 ? ParentTreeElem(structParent, -1)
                                          : id >= 0 ? ParentTreeElem(structParents, id) : nullptr;
          if (e) {
            next.Elem = e;
            next.Tagged = InStructTree(e);
            next.Lang = HasText(props, "Lang") || HasLangInherited(e);
          }
        }
        if (HasText(props, "Lang")) next.Lang = true;
        CheckLang(props->Get("Lang"));
      }
      if (tag == "Artifact") {
        next.Artifact = true;
        if (next.Tagged) AddIssue("7.1-1", "Artefakt innerhalb von getaggtem Inhalt.");
      }
      if (next.Tagged && next.Artifact) AddIssue("7.1-2", "Getaggter Inhalt innerhalb eines Artefakts.");
      if (tag == "Span" && props && !next.Lang && !FCatalogLang) {
        if (HasText(props, "ActualText")) AddIssue("7.2-30", "ActualText im Span ohne bestimmbare Sprache.");
        if (HasText(props, "Alt")) AddIssue("7.2-31", "Alt im Span ohne bestimmbare Sprache.");
        if (HasText(props, "E")) AddIssue("7.2-32", "E im Span ohne bestimmbare Sprache.");
      }
      state = next;
      continue;
    }
    if (op == "EMC" && i <= limit) {
      if (!stack.empty()) {
        state = stack.back();
        stack.pop_back();
      }
      continue;
    }
    if (IsTextShow(op)) {
      CheckMarked(state, true);
    } else if (IsPainting(op)) {
      CheckMarked(state, false);
    } else if (op == "Do") {
      if (!xobjectsLooked) {
        xobjects = AResources ? DictOf(AResources->Get("XObject")) : nullptr;
        xobjectsLooked = true;
      }
      auto* name = operands.empty() ? nullptr : PdfCast<TpdfName>(operands[0].get());
      TpdfStream* s = xobjects && name ? FDoc->ResolveStream(xobjects->Get(name->Value())) : nullptr;
      if (!s) continue;
      const std::string subtype = NameOf(s->Dict()->Get("Subtype"));
      if (subtype == "Image") {
        CheckMarked(state, false);
      } else if (subtype == "Form") {
        const bool numbered = FDoc->ObjectNumber(s) >= 0;
        if (s->Dict()->Has("StructParents") && numbered) {
          int32_t& n = FFormUse[s];
          if (n > 0) AddIssue("7.20-2", "Form-XObject mit /StructParents mehrfach gezeichnet.");
          ++n;
        }
        if (FFormSeen.count(s) || std::find(FScanning.begin(), FScanning.end(), s) != FScanning.end()) continue;
        if (numbered) FFormSeen.insert(s);
        FScanning.push_back(s);
        TMc formState = state;
        formState.Lang = false;
        const int32_t key = KeyOf(FDoc, s->Dict(), "StructParent");
        if (TpdfDict* e = key >= 0 ? ParentTreeElem(key, -1) : nullptr) {
          formState.Elem = e;
          formState.Tagged = InStructTree(e);
        }
        TpdfDict* res = DictOf(s->Dict()->Get("Resources"));
        ScanContent(FDoc->StreamData(s), res ? res : AResources, s->Dict(), formState, ADepth + 1);
        FScanning.pop_back();
      }
    }
  }
}
