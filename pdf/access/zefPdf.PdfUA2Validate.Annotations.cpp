// The PDF/UA-2 validator: annotations against their structure elements and subtypes, links
// and bookmarks against structure destinations.
#include <cmath>
#include <unordered_map>
#include <unordered_set>

#include "pdf/access/zefPdf.PdfUA2Validate.Detail.h"
#include "pdf/core/zefPdf.Document.h"
#include "pdf/core/zefPdf.Objects.h"
#include "platform/rtl/zefRtl.Translate.h"

namespace {

// Walks the annotations of the pages and the bookmark tree and reports breaches of the PDF/UA-2
// rules through AddIssue. The annotation pass joins an annotation to its structure element with
// ElementOfAnnotation, which searches the elements BuildTree registered; without that tree a
// tagged annotation looks as if it had no element. The link pass judges destinations by their
// dictionary keys alone and needs no element model. For links that share an element, LinkTarget
// and ObjectKey turn destinations into texts that can be compared.
const std::unordered_set<std::string_view> kMarkup = {
    "Text",     "FreeText", "Line",  "Square", "Circle", "Polygon", "PolyLine",       "Highlight",
    "Underline", "Squiggly", "StrikeOut", "Stamp", "Caret", "Ink", "FileAttachment", "Redact"};

// Returns a view into S, so the text behind S must outlive the result. The cast to unsigned char
// keeps UTF-8 bytes from 0x80 up from comparing as negative and being stripped like blanks.
std::string_view Trimmed(std::string_view S) {
  while (!S.empty() && static_cast<unsigned char>(S.front()) <= ' ') S.remove_prefix(1);
  while (!S.empty() && static_cast<unsigned char>(S.back()) <= ' ') S.remove_suffix(1);
  return S;
}

// The text with every "<...>" run removed; a "<" without a later ">" stays.
std::string WithoutTags(std::string_view S) {
  // For "<p>Hi</p>" the first round drops 0 to 2 and sets from to 3, the second appends "Hi" and
  // sets from to 9, the end of the text.
  std::string out;
  size_t from = 0;
  while (from < S.size()) {
    const size_t lt = S.find('<', from);
    // Without a "<" the npos of lt is handed on to gt, so the one test below ends the loop for a
    // missing "<" and for a missing ">".
    const size_t gt = lt == std::string_view::npos ? lt : S.find('>', lt);
    if (gt == std::string_view::npos) break;
    out.append(S.substr(from, lt - from));
    from = gt + 1;
  }
  out.append(S.substr(std::min(from, S.size())));
  return out;
}

}  // namespace

void TUA2::CheckAnnotations() {
  const int32_t pages = FDoc->PageCount();
  std::string text;
  // The first target of each Link or Reference element; links to other places belong in elements of their own.
  std::unordered_map<const TElem*, std::string> linkTargets;
  // Elements already reported for differing link targets. Links to A, B, B and C in one element
  // give one issue, at the first B.
  std::unordered_set<const TElem*> mixed;
  for (int32_t i = 0; i < pages; ++i) {
    TpdfPage* page = FDoc->GetPage(i);
    TpdfArray* annots = page->Annotations(false);
    // A page without annotations is left before its Tabs entry is read, so it needs none.
    if (!annots || annots->Count() == 0) continue;
    const std::string tabs = FDoc->ResolveName(page->Dict()->Get("Tabs"), "");
    if (tabs != "A" && tabs != "W" && tabs != "S")
      AddIssue("8.9.3.3-1", RtlTrFmt("Seite %s mit Anmerkungen ohne Tabs A, W oder S.", {std::to_string(i + 1)}));
    for (int32_t n = 0; n < annots->Count(); ++n) {
      TpdfDict* a = FDoc->ResolveDict(annots->Items(n));
      if (!a) continue;
      const std::string sub = a->NameValue("Subtype", "");
      // Null when StructParent is missing, when its key leads to no dictionary, or when that
      // dictionary is not an element of the built tree.
      TElem* e = ElementOfAnnotation(a);
      const bool tagged = a->Has("StructParent");
      const bool artifact = e && e->Std == "Artifact";
      // An annotation with StructParent but no known element still counts as real content, because
      // artifact is false for a null e. One without StructParent never counts.
      const bool counted = tagged && !artifact;
      const double f = FDoc->ResolveNumber(a->Get("F"), 0);
      // Converting NaN or a double beyond the int64_t range is undefined behaviour, so such an F
      // is read as 0. The bound 9e18 lies just below 2^63, about 9.22e18.
      const int64_t flags = std::isfinite(f) && std::fabs(f) < 9e18 ? static_cast<int64_t>(f) : 0;
      std::string contents;
      TextOf(a->Get("Contents"), contents);
      const bool hasContents = a->Has("Contents");
      const bool markup = kMarkup.contains(sub);
      const bool inAnnot = e && e->Std == "Annot";

      if (counted && (flags & 1)) AddIssue("8.9.2.2-1", RtlTr("Unsichtbare Anmerkung ist kein Artefakt."));
      // F = 32 is reported; F = 288, that is 256 + 32, is not, since the second bit lifts the
      // rule.
      if (counted && (flags & 32) && !(flags & 256)) AddIssue("8.9.2.2-2", RtlTr("Ausgeblendete Anmerkung (NoView) ist kein Artefakt."));
      if (sub == "Link" && counted && (!e || (e->Std != "Link" && e->Std != "Reference")))
        AddIssue("8.2.5.20-1", RtlTr("Link-Anmerkung nicht in Link oder Reference."));
      if (sub == "Link" && counted && e && (e->Std == "Link" || e->Std == "Reference")) {
        const std::string target = LinkTarget(a);
        // emplace keeps the target stored first, so later links of the element are compared with
        // that one and not with their predecessor.
        const auto [at, first] = linkTargets.emplace(e, target);
        if (!first && at->second != target && mixed.insert(e).second)
          AddIssue("8.2.5.20-2", RtlTrFmt("%s-Element mit Verknüpfungen zu verschiedenen Zielen.", {e->Std}));
      }
      if (markup && counted && !inAnnot) AddIssue("8.9.2.3-1", RtlTrFmt("%s-Anmerkung nicht in Annot.", {sub}));
      if (markup && a->Has("RC") && hasContents) {
        TextOf(a->Get("RC"), text);
        // RC is compared without its markup, and blanks at either end of both texts are ignored.
        // The temporary from WithoutTags lives until the whole condition is evaluated, which keeps
        // the trimmed view valid.
        if (Trimmed(WithoutTags(text)) != Trimmed(contents))
          AddIssue("8.9.2.3-2", RtlTr("RC und Contents einer Anmerkung stimmen nicht überein."));
      }
      if (sub == "Stamp" && !a->Has("Name") && !hasContents) AddIssue("8.9.2.4.7-1", RtlTr("Stempel ohne Name und Contents."));
      if (sub == "Ink" && !hasContents) AddIssue("8.9.2.4.8-1", RtlTr("Freihand-Anmerkung ohne Contents."));
      if (sub == "Popup" && tagged) AddIssue("8.9.2.4.9-1", RtlTr("Popup-Anmerkung im Strukturbaum."));
      if (sub == "FileAttachment") {
        TpdfDict* fs = FDoc->ResolveDict(a->Get("FS"));
        // An FS that does not resolve to a dictionary is passed over.
        if (fs && !fs->Has("AFRelationship")) AddIssue("8.9.2.4.10-1", RtlTr("Dateianhang-Anmerkung ohne AFRelationship."));
      }
      if (sub == "Sound") AddIssue("8.9.2.4.11-1", RtlTr("Sound-Anmerkungen sind nicht erlaubt."));
      if (sub == "Movie") AddIssue("8.9.2.4.11-2", RtlTr("Movie-Anmerkungen sind nicht erlaubt."));
      if (sub == "Screen" && !hasContents) AddIssue("8.9.2.4.12-1", RtlTr("Screen-Anmerkung ohne Contents."));
      if (sub == "Widget") {
        TpdfArray* rect = FDoc->ResolveArray(a->Get("Rect"));
        if (rect && rect->Count() == 4 && counted) {
          const auto at = [&](int32_t k) { return FDoc->ResolveNumber(rect->Items(k), 0); };
          // Width and height must both be zero: [10 20 10 20] is reported, [10 20 10 35] is not.
          if (at(2) == at(0) && at(3) == at(1)) AddIssue("8.9.2.4.13-1", RtlTr("Widget ohne Größe ist kein Artefakt."));
        }
        // A widget takes part in the form field checks only if it is tagged and carries FT itself
        // or hangs under a Parent.
        const bool field = tagged && (a->Has("FT") || a->Has("Parent"));
        if (field && !artifact) {
          if (!e || e->Std != "Form") AddIssue("8.10.1-1", RtlTr("Widget nicht in einem Form-Element."));
          // KidSequence looks through Div and NonStruct, so an Lbl wrapped in a Div also counts as
          // the label. A null e is tested first, before it would be dereferenced.
          if (!hasContents && (!e || KidSequence(e).find("Lbl") == std::string::npos))
            AddIssue("8.10.2.3-1", RtlTr("Formularfeld ohne Beschriftung (Lbl) und ohne Contents."));
          if (a->Has("AA") && !hasContents) AddIssue("8.10.2.3-2", RtlTr("Formularfeld mit Zusatzaktion ohne Contents."));
        }
      }
      if (sub == "PrinterMark" && counted) AddIssue("8.9.2.4.14-1", RtlTr("Druckmarke ist kein Artefakt."));
      if (sub == "TrapNet") AddIssue("8.9.2.4.15-1", RtlTr("TrapNet-Anmerkungen sind nicht erlaubt."));
      if (sub == "Watermark" && counted && !inAnnot) AddIssue("8.9.2.4.16-1", RtlTr("Wasserzeichen-Anmerkung nicht in Annot."));
      if (sub == "3D" && !hasContents) AddIssue("8.9.2.4.19-1", RtlTr("3D-Anmerkung ohne Contents."));
      if (sub == "RichMedia" && !hasContents) AddIssue("8.9.2.4.19-2", RtlTr("RichMedia-Anmerkung ohne Contents."));
      // This comparison is exact, unlike the one for RC: a trailing blank in only one of the two
      // texts is enough for an issue. A missing Alt makes TextOf return false and skips it.
      if (e && hasContents && TextOf(e->Dict->Get("Alt"), text) && text != contents)
        AddIssue("8.9.4.2-1", RtlTr("Contents der Anmerkung und Alt des Strukturelements unterscheiden sich."));
    }
  }
}

// Dest and A are judged separately, so one link or bookmark can yield an issue for each. The
// bookmarks follow after all pages.
void TUA2::CheckLinks() {
  const int32_t pages = FDoc->PageCount();
  for (int32_t i = 0; i < pages; ++i) {
    TpdfArray* annots = FDoc->GetPage(i)->Annotations(false);
    for (int32_t n = 0; annots && n < annots->Count(); ++n) {
      TpdfDict* a = FDoc->ResolveDict(annots->Items(n));
      if (!a || a->NameValue("Subtype", "") != "Link") continue;
      if (a->Has("Dest") && !IsStructureDestination(a->Get("Dest")))
        AddIssue("8.8-1", RtlTr("Ziel einer Verknüpfung ist kein Strukturziel."));
      CheckGoTo(a->Get("A"));
    }
  }
  TpdfDict* cat = FDoc->Catalog();
  TpdfDict* outlines = cat ? FDoc->ResolveDict(cat->Get("Outlines")) : nullptr;
  if (!outlines) return;
  // An explicit stack replaces recursion, so a long chain of Next entries costs no call depth.
  std::vector<TpdfDict*> work;
  if (TpdfDict* first = FDoc->ResolveDict(outlines->Get("First"))) work.push_back(first);
  std::unordered_set<const TpdfDict*> seen;
  while (!work.empty()) {
    TpdfDict* item = work.back();
    work.pop_back();
    // A First or Next that leads back to an item already handled would otherwise keep the loop
    // running forever.
    if (!seen.insert(item).second) continue;
    if (item->Has("Dest") && !IsStructureDestination(item->Get("Dest")))
      AddIssue("8.8-1", RtlTr("Ziel eines Lesezeichens ist kein Strukturziel."));
    CheckGoTo(item->Get("A"));
    // First is pushed after Next and therefore popped before it, so the children of a bookmark are
    // handled before its next sibling.
    if (TpdfDict* next = FDoc->ResolveDict(item->Get("Next"))) work.push_back(next);
    if (TpdfDict* first = FDoc->ResolveDict(item->Get("First"))) work.push_back(first);
  }
}

// Callers start at depth 1, where the value is written out even if it is an object of its own;
// from depth 2 on, numbered objects become "#number". A destination array holding object 12 and
// Fit gives "[#12 /Fit ]". This keeps the key short and stops it from running through the page
// tree.
std::string TUA2::ObjectKey(TpdfObject* AObject, int32_t ADepth) {
  // Nesting below depth 6 is cut to "?", so differences down there do not show in the key.
  if (!AObject || ADepth > 6) return "?";
  if (const int32_t number = FDoc->ObjectNumber(FDoc->Resolve(AObject)); number >= 0 && ADepth > 1) return "#" + std::to_string(number);
  TpdfObject* o = FDoc->Resolve(AObject);
  if (auto* n = PdfCast<TpdfName>(o)) return "/" + n->Value();
  if (auto* t = PdfCast<TpdfString>(o)) return "(" + t->AsText() + ")";
  if (auto* v = PdfCast<TpdfNumber>(o)) return std::to_string(v->Value());
  if (auto* a = PdfCast<TpdfArray>(o)) {
    std::string out = "[";
    for (int32_t i = 0; i < a->Count(); ++i) out += ObjectKey(a->Items(i), ADepth + 1) + " ";
    return out + "]";
  }
  if (auto* d = PdfCast<TpdfDict>(o)) {
    std::string out = "<<";
    for (int32_t i = 0; i < d->Count(); ++i) out += "/" + d->Keys(i) + " " + ObjectKey(d->Values(i), ADepth + 1) + " ";
    return out + ">>";
  }
  return o ? "x" : "null";
}

// The leading letter keeps kinds of target apart: a Dest string ch1 gives "D(ch1)", a URI of the
// same text "U(ch1)". Dest takes precedence over A, and a link with neither gives an empty text.
std::string TUA2::LinkTarget(TpdfDict* AAnnot) {
  if (AAnnot->Has("Dest")) return "D" + ObjectKey(AAnnot->Get("Dest"), 1);
  TpdfDict* action = FDoc->ResolveDict(AAnnot->Get("A"));
  if (!action) return {};
  const std::string kind = action->NameValue("S", "");
  // A go-to action leads where a destination of the same value leads.
  if (kind == "GoTo") return action->Has("SD") ? "S" + ObjectKey(action->Get("SD"), 1) : "D" + ObjectKey(action->Get("D"), 1);
  if (kind == "URI") return "U" + ObjectKey(action->Get("URI"), 1);
  // Other actions are compared by their whole dictionary, its numbered parts by object number.
  return "A" + ObjectKey(action, 1);
}

// Only explicit arrays are examined; a destination of another type, such as a name or string, is
// not looked up and passes. An empty array fails.
bool TUA2::IsStructureDestination(TpdfObject* ADest) {
  TpdfObject* d = FDoc->Resolve(ADest);
  auto* arr = PdfCast<TpdfArray>(d);
  if (!arr) return true;
  if (arr->Count() == 0) return false;
  TpdfDict* target = FDoc->ResolveDict(arr->Items(0));
  // The first entry must look like a structure element. A page dictionary, the target of an
  // ordinary destination, has neither S nor P and fails.
  return target && target->Has("S") && (target->Has("P") || target->NameValue("Type", "") == "StructElem");
}

// A missing action or one of another type passes, so callers can hand over the A entry untested.
void TUA2::CheckGoTo(TpdfObject* AAction) {
  TpdfDict* x = FDoc->ResolveDict(AAction);
  if (x && x->NameValue("S", "") == "GoTo" && !x->Has("SD")) AddIssue("8.8-2", RtlTr("GoTo-Aktion ohne Strukturziel (SD)."));
}
