// PDF/UA-1 content scan: every painting operator of the pages and their form XObjects is
// tagged or an artifact, and text has a language.
#include <algorithm>
#include <cmath>
#include <limits>
#include <unordered_set>

#include "pdf/access/zefPdf.PdfUAValidate.Detail.h"
#include "pdf/core/zefPdf.Document.h"
#include "pdf/core/zefPdf.Limits.h"
#include "pdf/text/zefPdf.Content.h"
#include "platform/rtl/zefRtl.Translate.h"

namespace {


bool IsTextShow(TpdfOp op) {
  return op == TpdfOp::Tj || op == TpdfOp::TJ || op == TpdfOp::Quote || op == TpdfOp::DoubleQuote;
}

// Covers paths, shadings and inline images. Text operators are left to IsTextShow, and images
// drawn by name are checked in TUAContentScan::XObject. The operator n paints nothing and is
// therefore not in the list.
bool IsPainting(TpdfOp op) {
  static constexpr TpdfOp kOps[] = {TpdfOp::f, TpdfOp::F,     TpdfOp::fStar, TpdfOp::S,  TpdfOp::s, TpdfOp::B,
                                    TpdfOp::BStar, TpdfOp::b, TpdfOp::bStar, TpdfOp::sh, TpdfOp::BI};
  return std::find(std::begin(kOps), std::end(kOps), op) != std::end(kOps);
}

// The truncated value of a number entry; -1 when the entry is not a number.
int32_t KeyOf(TpdfDocument* doc, TpdfDict* dict, std::string_view key) {
  auto* n = dict ? PdfCast<TpdfNumber>(doc->Resolve(dict->Get(key))) : nullptr;
  if (!n) return -1;
  const double v = std::trunc(n->Value());
  // Unlike TruncatedKey this also turns negative numbers into -1, so callers can test for a usable
  // key with >= 0: 7.9 gives 7, -3 gives -1. The negated comparison catches NaN before the cast.
  if (!(v >= 0) || v > std::numeric_limits<int32_t>::max()) return -1;
  return static_cast<int32_t>(v);
}

}  // namespace

// Runs three scans per page: the page content with the full tagging rules, then patterns and
// glyphs, then annotation appearances, the last two for /Lang only. The appearances set spans all
// pages, so a pattern, glyph or appearance shared between them is scanned once.
void TUAValidator::CheckContent() {
  const int32_t count = FDoc->PageCount();
  std::unordered_set<const TpdfObject*> appearances;
  for (int32_t i = 0; i < count; ++i) {
    TpdfPage* page = FDoc->GetPage(i);
    // The default TMc means neither tagged, artifact nor with a language, so anything painted
    // outside marked content is reported. The page dictionary is passed as owner because its
    // /StructParents resolves the MCIDs.
    ScanContent(page->ContentData(), page->Resources(), page->Dict(), TMc(), 0);
    // Patterns and glyphs reached from the page's resources and those of its forms.
    ScanPaintersLang(page->Resources(), appearances);
    TpdfArray* annots = FDoc->DictArray(page->Dict(), "Annots");
    for (int32_t j = 0; annots && j < annots->Count(); ++j) {
      TpdfDict* a = DictOf(annots->Items(j));
      TpdfDict* ap = a ? DictOf(a->Get("AP")) : nullptr;
      for (int32_t k = 0; ap && k < ap->Count(); ++k) {
        TpdfObject* v = FDoc->Resolve(ap->Values(k));
        // An entry of /AP is either the appearance stream itself or a dictionary of streams by
        // state, such as the on and off looks of a check box. All of them are scanned, not just
        // the current state.
        if (auto* s = PdfCast<TpdfStream>(v)) ScanAppearanceLang(s, appearances, 0);
        else if (auto* states = PdfCast<TpdfDict>(v))
          for (int32_t m = 0; m < states->Count(); ++m) ScanAppearanceLang(FDoc->ResolveStream(states->Values(m)), appearances, 0);
      }
    }
  }
}

// The language entries of marked content in an annotation appearance and the forms it draws;
// each form is scanned once for all appearances.
class TUAAppearanceScan : public TpdfContentProcessor {
 public:
  TUAAppearanceScan(TUAValidator& AValidator, std::unordered_set<const TpdfObject*>& ASeen)
      : V(AValidator), FSeen(ASeen), FWalk(*this, {
          TpdfContentLimits::kPdfUAFormDepth - 1, std::numeric_limits<int32_t>::max(),
          std::numeric_limits<int64_t>::max()}) {}
  // AResources stands in for a stream without resources of its own (a Type 3 glyph).
  void Scan(TpdfStream* AForm, int32_t ADepth, TpdfDict* AResources = nullptr) {
    // The stream enters FSeen before it is walked, so a form that draws itself, directly or
    // through others, ends here.
    if (!AForm || ADepth >= TpdfContentLimits::kPdfUAFormDepth || !FSeen.insert(AForm).second) return;
    TpdfDict* res = V.DictOf(AForm->Dict()->Get("Resources"));
    if (!res) res = AResources;
    TForm form{res ? V.DictOf(res->Get("Properties")) : nullptr, res ? V.DictOf(res->Get("XObject")) : nullptr, ADepth};
    {
      // A form drawn inside this one comes back into Scan through XObject and sets FForm to a
      // TForm in its own stack frame. FForm must point to this form again before the outer walk
      // goes on, or Marked would look names up in the wrong /Properties.
      zef::pdf::TKeepValue<TForm*> outer(FForm);
      FForm = &form;
      FWalk.Walk(V.FDoc->StreamData(AForm), res);
    }
    ScanPainters(res, ADepth);
  }
  // Tiling patterns and Type 3 glyphs carry content of their own, reached from resources.
  void ScanPainters(TpdfDict* AResources, int32_t ADepth) {
    // Resources shared by many pages are looked through once, in the same set as the streams.
    if (!AResources || ADepth >= TpdfContentLimits::kPdfUAFormDepth || !FSeen.insert(AResources).second) return;
    // The forms' own marked content is the content scan's; their patterns and glyphs are ours.
    if (TpdfDict* xobjects = V.DictOf(AResources->Get("XObject")))
      for (int32_t i = 0; i < xobjects->Count(); ++i)
        if (TpdfStream* s = V.FDoc->ResolveStream(xobjects->Values(i)); s && V.NameOf(s->Dict()->Get("Subtype")) == "Form")
          ScanPainters(V.DictOf(s->Dict()->Get("Resources")), ADepth + 1);
    // Only tiling patterns are streams; shading patterns are plain dictionaries without content to
    // scan.
    if (TpdfDict* patterns = V.DictOf(AResources->Get("Pattern")))
      for (int32_t i = 0; i < patterns->Count(); ++i)
        if (TpdfStream* s = V.FDoc->ResolveStream(patterns->Values(i)); s && V.NameOf(s->Dict()->Get("Type")) != "XObject")
          Scan(s, ADepth + 1);
    if (TpdfDict* fonts = V.DictOf(AResources->Get("Font")))
      for (int32_t i = 0; i < fonts->Count(); ++i) {
        TpdfDict* f = V.DictOf(fonts->Values(i));
        if (!f || V.NameOf(f->Get("Subtype")) != "Type3") continue;
        TpdfDict* procs = V.DictOf(f->Get("CharProcs"));
        TpdfDict* own = V.DictOf(f->Get("Resources"));
        // A glyph stream's own /Resources come first, then those of the font, then those in which
        // the font was found.
        for (int32_t j = 0; procs && j < procs->Count(); ++j)
          Scan(V.FDoc->ResolveStream(procs->Values(j)), ADepth + 1, own ? own : AResources);
      }
  }
  // Only BDC carries a property list, as its last operand: either an inline dictionary or a name
  // to look up in the form's /Properties. With a name that can't be looked up props stays null and
  // nothing is checked.
  void Marked(TpdfOp) override {
    const auto& operands = FWalk.Parser().Operands();
    if (FWalk.Op() != TpdfOp::BDC || operands.empty()) return;
    TpdfObject* last = operands.back().get();
    TpdfDict* props = PdfCast<TpdfDict>(last);
    if (auto* n = PdfCast<TpdfName>(last); n && FForm->Properties) props = V.DictOf(FForm->Properties->Get(n->Value()));
    if (props) V.CheckLang(props->Get("Lang"));
  }
  // Passes no fallback resources on, so in a form without its own only inline property lists can
  // be checked. TUAContentScan::XObject differs: there such a form uses the resources of the
  // stream that draws it.
  void XObject(const std::string&) override {
    const auto& operands = FWalk.Parser().Operands();
    if (operands.empty() || !FForm->XObjects) return;
    if (auto* n = PdfCast<TpdfName>(operands[0].get()))
      if (TpdfStream* s = V.FDoc->ResolveStream(FForm->XObjects->Get(n->Value()));
          s && V.NameOf(s->Dict()->Get("Subtype")) == "Form")
        Scan(s, FForm->Depth + 1);
  }

 private:
  struct TForm {
    TpdfDict* Properties;
    TpdfDict* XObjects;
    int32_t Depth;
  };
  TUAValidator& V;
  std::unordered_set<const TpdfObject*>& FSeen;
  TpdfContentWalker FWalk;
  TForm* FForm = nullptr;
};

// The scanner lives for this call only; what must be remembered between calls is kept in ASeen and
// in the validator.
void TUAValidator::ScanAppearanceLang(TpdfStream* AForm, std::unordered_set<const TpdfObject*>& ASeen, int32_t ADepth) {
  TUAAppearanceScan scan(*this, ASeen);
  scan.Scan(AForm, ADepth);
}

void TUAValidator::ScanPaintersLang(TpdfDict* AResources, std::unordered_set<const TpdfObject*>& ASeen) {
  TUAAppearanceScan scan(*this, ASeen);
  scan.ScanPainters(AResources, 0);
}

// Either flag satisfies the first rule. The language rule ignores both, so text in an artifact
// needs a language as well; a /Lang in the catalog settles it for the whole document.
void TUAValidator::CheckMarked(const TMc& AState, bool AIsText) {
  if (!AState.Tagged && !AState.Artifact)
    AddIssue("7.1-3", RtlTrMark("Inhalt weder getaggt noch als Artefakt markiert."));
  if (AIsText && !FCatalogLang && !AState.Lang) AddIssue("7.2-34", RtlTrMark("Text ohne bestimmbare Sprache."));
}

// The marked-content scan of one page: the walker hands over the operators of the page and of
// the forms it draws (a form drawing itself is not entered again); each stream keeps its own
// marked-content state.
class TUAContentScan : public TpdfContentProcessor {
 public:
  using TMc = TUAValidator::TMc;
  explicit TUAContentScan(TUAValidator& AValidator)
      : V(AValidator), FWalk(*this, {TpdfContentLimits::kPdfUAFormDepth - 1, std::numeric_limits<int32_t>::max(),
                                     std::numeric_limits<int64_t>::max()}) {}
  void Scan(const TBytes& AData, TpdfDict* AResources, TpdfDict* AOwner, TMc AState, int32_t ADepth);
  void Marked(TpdfOp op) override;
  void Paint(TpdfOp) override {
    if (IsPainting(FWalk.Op())) V.CheckMarked(FStream->State, false);
  }
  void Text(TpdfOp) override {
    if (IsTextShow(FWalk.Op())) V.CheckMarked(FStream->State, true);
  }
  void InlineImage(TpdfStream*) override { V.CheckMarked(FStream->State, false); }
  void XObject(const std::string& AName) override;

 private:
  // State of one content stream during its walk. It lives in the stack frame of Scan, and FStream
  // points to the innermost one, so a form can't disturb the marked-content nesting of the stream
  // that draws it.
  struct TStream {
    TpdfDict* Resources;
    int32_t Depth;
    // -1 stands for a missing key. StructParent ties the whole stream to one element, while
    // StructParents selects the entry in which the stream's MCIDs are looked up.
    int32_t StructParent, StructParents;
    // Sequences left open at the end count only up to the last EMC that closed them all.
    int32_t Limit;
    TMc State;
    std::vector<TMc> Stack;
    TpdfDict* Properties = nullptr;
    // Remembers that the lookup has been done, since a null Properties can also be its result;
    // without the flag a missing dictionary would be searched for at each BDC.
    bool PropertiesLooked = false;
    TpdfDict* XObjects = nullptr;
    bool XObjectsLooked = false;
  };
  TUAValidator& V;
  TpdfContentWalker FWalk;
  TStream* FStream = nullptr;
};

void TUAContentScan::Scan(const TBytes& AData, TpdfDict* AResources, TpdfDict* AOwner, TMc AState, int32_t ADepth) {
  if (ADepth >= TpdfContentLimits::kPdfUAFormDepth || AData.empty()) return;
  TpdfDocument* doc = V.FDoc;
  TStream stream{AResources, ADepth, KeyOf(doc, AOwner, "StructParent"), KeyOf(doc, AOwner, "StructParents"), -1,
                 AState, {}};
  {
    // A first pass over the operators finds Limit before the walk needs it. For BDC Tj EMC BDC Tj,
    // numbered 0 to 4, level ends at 1 and Limit stays 2: the pair at 0 and 2 counts, the BDC at 3
    // doesn't, and the last Tj is judged as unmarked. If level never returns to 0, Limit stays -1
    // and no sequence counts. The numbering by i must agree with the walker's StreamIndex, which
    // Marked compares with Limit.
    TpdfContentParser parser(AData);
    std::string op;
    int32_t level = 0;
    for (int32_t i = 0; parser.Next(op); ++i) {
      const TpdfOp o = PdfOpOf(op);
      if (o == TpdfOp::BMC || o == TpdfOp::BDC) {
        ++level;
      } else if (o == TpdfOp::EMC && level > 0) {
        if (--level == 0) stream.Limit = i;
      }
    }
    // All sequences are closed, so none has to be cut off.
    if (level == 0) stream.Limit = std::numeric_limits<int32_t>::max();
  }
  zef::pdf::TKeepValue<TStream*> outer(FStream);
  // Callbacks read FStream during Walk, so it must be set before. A nested Scan points it at its
  // own TStream, and the outer one has to be back in place when the nested call returns.
  FStream = &stream;
  FWalk.Walk(AData, AResources);
}

// Keeps State in step with the nesting: a begin operator saves the current state and derives a new
// one from it, EMC brings the saved one back. Operators beyond Limit change neither State nor
// Stack, so the two stay matched.
void TUAContentScan::Marked(TpdfOp) {
  const TpdfOp op = FWalk.Op();
  TStream& st = *FStream;
  const auto& operands = FWalk.Parser().Operands();
  const int64_t i = FWalk.StreamIndex();
  const bool begin = op == TpdfOp::BMC || op == TpdfOp::BDC;
  if (begin && i < st.Limit) {
    st.Stack.push_back(st.State);
    std::string tag;
    if (op == TpdfOp::BDC && operands.size() >= 2) {
      // Operands are counted from the end, where BDC has the tag before its property list and BMC
      // has the tag last, so surplus operands in front do no harm.
      if (auto* n = PdfCast<TpdfName>(operands[operands.size() - 2].get())) tag = n->Value();
    } else if (op == TpdfOp::BMC && !operands.empty()) {
      if (auto* n = PdfCast<TpdfName>(operands.back().get())) tag = n->Value();
    }
    // Starts from the enclosing state, so a sequence without an MCID, such as a Span inside a
    // tagged paragraph, stays tagged and keeps the language.
    TMc next = st.State;
    TpdfDict* props = nullptr;
    if (op == TpdfOp::BDC && !operands.empty()) {
      TpdfObject* last = operands.back().get();
      if (auto* d = PdfCast<TpdfDict>(last)) {
        props = d;
      } else if (auto* n = PdfCast<TpdfName>(last)) {
        if (!st.PropertiesLooked) {
          st.Properties = st.Resources ? V.DictOf(st.Resources->Get("Properties")) : nullptr;
          st.PropertiesLooked = true;
        }
        props = st.Properties ? V.DictOf(st.Properties->Get(n->Value())) : nullptr;
      }
    }
    if (props) {
      auto* mcid = PdfCast<TpdfNumber>(V.FDoc->Resolve(props->Get("MCID")));
      // A fractional or out-of-range MCID is treated as missing instead of being rounded to the id
      // of another element.
      if (mcid && mcid->Value() == std::trunc(mcid->Value()) && mcid->Value() >= std::numeric_limits<int32_t>::min() &&
          mcid->Value() <= std::numeric_limits<int32_t>::max()) {
        const int32_t id = static_cast<int32_t>(mcid->Value());
        // If the stream has its own /StructParent, the whole stream belongs to that element and
        // the id isn't used for the lookup. Otherwise the id selects the element under
        // /StructParents, and a negative id finds none.
        TpdfDict* e = st.StructParent >= 0 ? V.ParentTreeElem(st.StructParent, -1)
                                           : id >= 0 ? V.ParentTreeElem(st.StructParents, id) : nullptr;
        if (e) {
          next.Elem = e;
          next.Tagged = V.InStructTree(e);
          // Replaces the enclosing language instead of adding to it: the new element must have one
          // itself, by inheritance or in this property list. If no element was found, the
          // enclosing value stays.
          next.Lang = V.HasText(props, "Lang") || V.HasLangInherited(e);
        }
      }
      if (V.HasText(props, "Lang")) next.Lang = true;
      V.CheckLang(props->Get("Lang"));
    }
    if (tag == "Artifact") {
      next.Artifact = true;
      // Tagged may come from the enclosing sequence or from an MCID on the artifact itself. An
      // Artifact inside a tagged paragraph raises this and 7.1-2 below; an MCID sequence inside an
      // Artifact raises only 7.1-2.
      if (next.Tagged) V.AddIssue("7.1-1", RtlTr("Artefakt innerhalb von getaggtem Inhalt."));
    }
    if (next.Tagged && next.Artifact) V.AddIssue("7.1-2", RtlTr("Getaggter Inhalt innerhalb eines Artefakts."));
    if (tag == "Span" && props && !next.Lang && !V.FCatalogLang) {
      if (V.HasText(props, "ActualText")) V.AddIssue("7.2-30", RtlTr("ActualText im Span ohne bestimmbare Sprache."));
      if (V.HasText(props, "Alt")) V.AddIssue("7.2-31", RtlTr("Alt im Span ohne bestimmbare Sprache."));
      if (V.HasText(props, "E")) V.AddIssue("7.2-32", RtlTr("E im Span ohne bestimmbare Sprache."));
    }
    st.State = next;
  } else if (op == TpdfOp::EMC && i <= st.Limit) {
    if (!st.Stack.empty()) {
      st.State = st.Stack.back();
      st.Stack.pop_back();
    }
  }
}

// An image is one painting step in the current state. A form is entered and scanned as a stream of
// its own, starting from the state at this draw.
void TUAContentScan::XObject(const std::string&) {
  TStream& st = *FStream;
  TpdfDocument* doc = V.FDoc;
  const auto& operands = FWalk.Parser().Operands();
  if (!st.XObjectsLooked) {
    st.XObjects = st.Resources ? V.DictOf(st.Resources->Get("XObject")) : nullptr;
    st.XObjectsLooked = true;
  }
  auto* name = operands.empty() ? nullptr : PdfCast<TpdfName>(operands[0].get());
  TpdfStream* s = st.XObjects && name ? doc->ResolveStream(st.XObjects->Get(name->Value())) : nullptr;
  if (!s) return;
  const std::string subtype = V.NameOf(s->Dict()->Get("Subtype"));
  if (subtype == "Image") {
    V.CheckMarked(st.State, false);
  } else if (subtype == "Form") {
    const bool numbered = doc->ObjectNumber(s) >= 0;
    if (s->Dict()->Has("StructParents") && numbered) {
      // Must come before the return for forms already seen; otherwise the second draw, the very
      // one to report, would never be counted. The first draw leaves n at 1, the next finds it
      // above 0.
      int32_t& n = V.FFormUse[s];
      if (n > 0) V.AddIssue("7.20-2", RtlTr("Form-XObject mit /StructParents mehrfach gezeichnet."));
      ++n;
    }
    // A numbered form is scanned once per document, with the state of its first draw. Forms
    // without an object number aren't remembered, so for them only the cycle test stops endless
    // recursion.
    if (V.FFormSeen.count(s) || FWalk.CheckForm(s) == TpdfContentWalker::TFormEntry::Cycle) return;
    if (numbered) V.FFormSeen.insert(s);
    // Must stay alive until Scan below returns, so that the walker still knows this form as open
    // when CheckForm meets it again further down.
    TpdfContentWalker::TOpenForm open(FWalk, s);
    TMc formState = st.State;
    // Tagging and artifact status carry over into the form, the language doesn't: text in it needs
    // a marked sequence that supplies one, or the catalog's /Lang.
    formState.Lang = false;
    const int32_t key = KeyOf(doc, s->Dict(), "StructParent");
    if (TpdfDict* e = key >= 0 ? V.ParentTreeElem(key, -1) : nullptr) {
      formState.Elem = e;
      formState.Tagged = V.InStructTree(e);
    }
    TpdfDict* res = V.DictOf(s->Dict()->Get("Resources"));
    // The form's dictionary is passed as owner, so MCIDs in it are resolved with its own keys and
    // not those of the page.
    Scan(doc->StreamData(s), res ? res : st.Resources, s->Dict(), formState, st.Depth + 1);
  }
}

// A new scanner serves each page, while FFormUse and FFormSeen belong to the validator and so
// carry the draw counts and finished forms from page to page.
void TUAValidator::ScanContent(const TBytes& AData, TpdfDict* AResources, TpdfDict* AOwner, TMc AState, int32_t ADepth) {
  TUAContentScan scan(*this);
  scan.Scan(AData, AResources, AOwner, AState, ADepth);
}
