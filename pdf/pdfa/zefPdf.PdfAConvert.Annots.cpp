// Converter: the interactive form and the annotations of every page.
#include <algorithm>
#include <cmath>
#include <unordered_set>

#include "pdf/core/zefPdf.Document.h"
#include "pdf/core/zefPdf.Limits.h"
#include "pdf/forms/zefPdf.Forms.h"
#include "pdf/pdfa/zefPdf.PdfAConvert.h"
#include "pdf/write/zefPdf.Writer.h"
#include "platform/rtl/zefRtl.SysUtils.h"
#include "platform/rtl/zefRtl.Translate.h"

namespace {

// Brings the interactive form and the page annotations into the shape the target part accepts.
// FixAcroForm strips entries from the field tree and has TpdfFormFiller rebuild fields that lack
// an appearance; FixAnnotations then treats pages one by one, deleting, normalising and, through
// BuildAppearance, drawing what is missing. RemoveOrphanPopups compares popups with what is left
// on their page, so it finds popups of deleted annotations only when it runs after FixAnnotations.
// The methods change the document in place and report to the user through AddNote.
constexpr std::string_view kAnnotsPart1 =
    ",Text,Link,FreeText,Line,Square,Circle,Highlight,Underline,Squiggly,StrikeOut,Stamp,Ink,Popup,Widget,"
    "PrinterMark,TrapNet,";
constexpr std::string_view kAnnotsPart23 =
    ",Text,Link,FreeText,Line,Square,Circle,Polygon,PolyLine,Highlight,Underline,Squiggly,StrikeOut,Stamp,Caret,"
    "Ink,Popup,FileAttachment,Widget,PrinterMark,TrapNet,Watermark,Redact,";
constexpr std::string_view kAnnotsPart4E =
    ",Text,Link,FreeText,Line,Square,Circle,Polygon,PolyLine,Highlight,Underline,Squiggly,StrikeOut,Stamp,Caret,"
    "Ink,Popup,Widget,PrinterMark,TrapNet,Watermark,Redact,Projection,3D,RichMedia,";
constexpr std::string_view kAnnotsPart4 =
    ",Text,Link,FreeText,Line,Square,Circle,Polygon,PolyLine,Highlight,Underline,Squiggly,StrikeOut,Stamp,Caret,"
    "Ink,Popup,Widget,PrinterMark,TrapNet,Watermark,Redact,Projection,";

// Bits of an annotation's F entry, at bit positions 1, 2, 3, 6 and 9 counted from 1.
constexpr int32_t kFlagInvisible = 1;
constexpr int32_t kFlagHidden = 2;
constexpr int32_t kFlagPrint = 4;
constexpr int32_t kFlagNoView = 32;
constexpr int32_t kFlagToggleNoView = 256;

}  // namespace

namespace zef::pdf::pdfa {

bool ColorToRgb(TpdfDocument* ADoc, TpdfArray* AArr, double& AR, double& AG, double& AB) {
  if (!AArr || (AArr->Count() != 1 && AArr->Count() != 3 && AArr->Count() != 4)) return false;
  auto at = [&](int32_t i) { return ADoc->ResolveNumber(AArr->Items(i), 0); };
  if (AArr->Count() == 1) {
    AR = AG = AB = at(0);
  } else if (AArr->Count() == 3) {
    AR = at(0);
    AG = at(1);
    AB = at(2);
  } else {
    const double k = at(3);
    AR = (1 - at(0)) * (1 - k);
    AG = (1 - at(1)) * (1 - k);
    AB = (1 - at(2)) * (1 - k);
  }
  return true;
}

void TConverter::FixAcroForm() {
  TpdfDict* form = FDoc->DictDict(FDoc->Catalog(), "AcroForm");
  if (!form) return;
  // Read before the entry is removed: the wish for fresh appearances is met further down by
  // rebuilding text, combo and list fields here instead of leaving it to the viewer.
  auto* need = PdfCast<TpdfBool>(FDoc->Resolve(form->Get("NeedAppearances")));
  const bool needAppearances = need && need->Value();
  RemoveEntry(form, "NeedAppearances");
  if (form->Has("XFA")) {
    RemoveEntry(form, "XFA");
    AddNote(RtlTr("XFA-Formulardaten entfernt; es gilt das AcroForm."));
  }
  // Field actions; the seen-set ends Kids that lead back.
  std::vector<TpdfDict*> stack;
  std::unordered_set<const TpdfDict*> seen;
  auto pushAll = [&](TpdfArray* AItems) {
    if (!AItems) return;
    for (int32_t i = 0; i < AItems->Count(); ++i)
      if (TpdfDict* d = FDoc->ResolveDict(AItems->Items(i)); d && seen.insert(d).second) stack.push_back(d);
  };
  pushAll(FDoc->ResolveArray(form->Get("Fields")));
  // A dictionary enters the stack at most once, and the limit ends the walk in huge trees; fields
  // beyond it keep their actions in this step.
  for (size_t taken = 0; !stack.empty() && taken < TpdfConvertLimits::kFieldDicts; ++taken) {
    TpdfDict* d = stack.back();
    stack.pop_back();
    if (d->Has("AA")) {
      RemoveEntry(d, "AA");
      AddNote(RtlTr("Zusatzaktionen (/AA) entfernt."));
    }
    if (d->Has("A")) {
      // A widget loses its action whatever it does, while a field dictionary that is no widget
      // keeps one that ActionAllowed accepts.
      if (FDoc->ResolveName(d->Get("Subtype"), "") == "Widget") {
        RemoveEntry(d, "A");
        AddNote(RtlTr("Aktionen an Formularfeldern entfernt."));
      } else if (!ActionAllowed(d->Get("A"), 0)) {
        RemoveEntry(d, "A");
      }
    }
    pushAll(FDoc->ResolveArray(d->Get("Kids")));
  }
  const std::vector<TpdfField> fields = PdfReadFields(FDoc);
  if (fields.empty()) return;
  TpdfFormFiller filler(FDoc, WriterFonts());
  for (const TpdfField& f : fields) {
    // Button fields are rebuilt only when a widget lacks a normal appearance. A single widget
    // without AP/N is enough to rebuild the whole field, since the filler addresses fields by name
    // and not by widget.
    bool rebuild = needAppearances && (f.FieldType == ftText || f.FieldType == ftCombo || f.FieldType == ftList);
    for (const TpdfWidget& w : f.Widgets) {
      TpdfDict* ap = w.Dict ? FDoc->DictDict(w.Dict, "AP") : nullptr;
      if (!ap || !ap->Has("N")) rebuild = true;
    }
    if (!rebuild) continue;
    try {
      // Each case sets the value the field already has, so the content stays the same and the
      // appearance is the point of the call. Types without a case are passed over.
      switch (f.FieldType) {
        case ftCheckBox: filler.SetChecked(f.FullName, f.Checked()); break;
        case ftText: filler.SetText(f.FullName, f.Value); break;
        case ftRadio: filler.SetRadio(f.FullName, f.Value); break;
        case ftCombo:
        case ftList: filler.SetChoice(f.FullName, f.Value); break;
        default: break;
      }
    } catch (const Exception& e) {
      // A failing field costs only its own appearance; the loop goes on with the next one.
      AddNote(RtlTrFmt("Erscheinungsbild für Feld \"%s\" nicht erzeugbar: %s", {f.FullName, e.Message()}));
    }
  }
}

void TConverter::FixAnnotations() {
  // Parts 2 and 3 share a list; the level matters only in part 4, where E additionally admits 3D
  // and RichMedia.
  const std::string_view allowed = FPart == 1   ? kAnnotsPart1
                                   : FPart < 4  ? kAnnotsPart23
                                   : FLevel == u'E' ? kAnnotsPart4E
                                                : kAnnotsPart4;
  int32_t built = 0;
  const int32_t pages = FDoc->PageCount();
  for (int32_t p = 0; p < pages; ++p) {
    TpdfArray* annots = FDoc->GetPage(p)->Annotations(false);
    if (!annots) continue;
    // Backwards, because Delete(i) moves later entries down and a forward loop would skip one
    // after each deletion.
    for (int32_t i = annots->Count() - 1; i >= 0; --i) {
      TpdfDict* a = FDoc->ResolveDict(annots->Items(i));
      if (!a) {
        annots->Delete(i);
        continue;
      }
      const std::string sub = FDoc->ResolveName(a->Get("Subtype"), "");
      if (!InNameList(allowed, sub)) {
        // The attached file has to be picked up before Delete, as the dictionary may belong to the
        // array entry that goes away.
        if (FPart == 4 && sub == "FileAttachment") KeepAnnotationFile(a);
        annots->Delete(i);
        AddNote(RtlTrFmt("Anmerkungen der Art %s entfernt (in dieser PDF/A-Variante nicht erlaubt).", {sub}));
        continue;
      }
      const double fv = FDoc->ResolveNumber(a->Get("F"), 0);
      // Converting a double outside the int32_t range is undefined, so the value is truncated and
      // clamped first; NaN and infinity count as 0. An F of 4.7 gives 4.
      const auto flags = static_cast<int32_t>(std::isfinite(fv) ? std::clamp(std::trunc(fv), -2147483648.0, 2147483647.0) : 0);
      // Popups are exempt from deletion; the line that rewrites F clears their hiding bits
      // instead.
      if (sub != "Popup" && (flags & (kFlagHidden | kFlagNoView))) {
        annots->Delete(i);
        AddNote(RtlTr("Versteckte Anmerkungen entfernt."));
        continue;
      }
      // Sets Print and clears the four bits that hide the annotation, leaving others alone: 0
      // becomes 4, 261 (256 + 4 + 1) becomes 4, and 128 becomes 132.
      a->PutInt("F", (flags | kFlagPrint) & ~(kFlagInvisible | kFlagHidden | kFlagNoView | kFlagToggleNoView));
      // Part 1 knows no transparency, so the opacity CA goes. C and IC may hold device colours,
      // which are kept only when the output profile's colour space is RGB; the signature is four
      // characters long, hence the trailing blank.
      if (FPart == 1) {
        RemoveEntry(a, "CA");
        if (FOutputCS != "RGB ") {
          RemoveEntry(a, "C");
          RemoveEntry(a, "IC");
        }
      }
      if (a->Has("AA")) {
        RemoveEntry(a, "AA");
        AddNote(RtlTr("Zusatzaktionen (/AA) entfernt."));
      }
      if (a->Has("A")) {
        if (sub == "Widget") {
          RemoveEntry(a, "A");
          AddNote(RtlTr("Aktionen an Formularfeldern entfernt."));
        } else if (!ActionAllowed(a->Get("A"), 0)) {
          RemoveEntry(a, "A");
        }
      }
      std::string ft = FDoc->ResolveName(a->Get("FT"), "");
      TpdfDict* parent = a;
      // The field type may be inherited, so it is looked up along Parent; the step limit ends
      // chains that lead back to themselves.
      for (int32_t k = 0; ft.empty() && k < TpdfConvertLimits::kFieldParents; ++k) {
        parent = FDoc->ResolveDict(parent->Get("Parent"));
        if (!parent) break;
        ft = FDoc->ResolveName(parent->Get("FT"), "");
      }
      bool hasAppearance = false;
      if (TpdfDict* ap = FDoc->DictDict(a, "AP")) {
        // Rollover and down appearances go, N alone stays; the loop runs backwards because
        // RemoveEntry shortens the dictionary.
        for (int32_t k = ap->Count() - 1; k >= 0; --k)
          if (ap->Keys(k) != "N") RemoveEntry(ap, ap->Keys(k));
        TpdfObject* n = FDoc->Resolve(ap->Get("N"));
        hasAppearance = n != nullptr;
        const bool button = sub == "Widget" && ft == "Btn";
        if (!n) {
          RemoveEntry(a, "AP");
        } else if (!button) {
          // Anything but a button needs one stream as N. From a dictionary of states the one named
          // by AS wins, else the first that is a stream; with none, AP goes and the annotation
          // counts as having no appearance.
          if (auto* states = PdfCast<TpdfDict>(n)) {
            TpdfObject* chosen = nullptr;
            const std::string as = FDoc->ResolveName(a->Get("AS"), "");
            if (!as.empty() && FDoc->ResolveStream(states->Get(as))) chosen = states->Get(as);
            for (int32_t k = 0; !chosen && k < states->Count(); ++k)
              if (FDoc->ResolveStream(states->Values(k))) chosen = states->Values(k);
            if (chosen) {
              // A clone is put because the chosen entry may lie inside the very dictionary that
              // Put replaces.
              ap->Put("N", chosen->Clone());
            } else {
              RemoveEntry(a, "AP");
              hasAppearance = false;
            }
          }
        } else if (PdfCast<TpdfStream>(n)) {
          // The reverse case: a button needs a dictionary of states, so its single stream is
          // wrapped under the AS name. Without AS the name "On" is used and written to AS too, as
          // both must agree for the state to show.
          std::string as = FDoc->ResolveName(a->Get("AS"), "");
          if (as.empty()) {
            as = "On";
            a->PutName("AS", as);
          }
          auto states = std::make_unique<TpdfDict>();
          // Clones the entry as it stands in AP, not the resolved stream n.
          states->Put(as, ap->Get("N")->Clone());
          ap->Put("N", std::move(states));
        }
      }
      if (hasAppearance) continue;
      const TpdfRect r = TpdfRect::FromArray(FDoc->ResolveArray(a->Get("Rect")), TpdfRect{});
      // From part 2 on, popups, links and annotations of zero size may go without an appearance.
      // In part 1 only widgets get one, and BuildAppearance has no drawing branch for them, so
      // their form paints nothing.
      const bool draw = ((FPart >= 2 && sub != "Popup" && sub != "Link") && (r.Width() != 0 || r.Height() != 0)) ||
                        (FPart == 1 && sub == "Widget");
      if (!draw) continue;
      if (BuildAppearance(a)) {
        ++built;
      } else if (r.Width() <= 0 || r.Height() <= 0) {
        // A Rect with one side empty cannot be drawn, so it shrinks to a point, which needs no
        // appearance: 10 10 10 50 has height 40 and passes the test above, fails in
        // BuildAppearance and becomes 10 10 10 10.
        a->Put("Rect", TpdfArray::FromNumbers({r.Left, r.Bottom, r.Left, r.Bottom}));
      }
    }
  }
  if (built > 0) AddNote(RtlTr("Fehlende Erscheinungsbilder von Anmerkungen erzeugt."));
}

bool TConverter::BuildAppearance(TpdfDict* AAnnot) {
  const TpdfRect r = TpdfRect::FromArray(FDoc->ResolveArray(AAnnot->Get("Rect")), TpdfRect{});
  if (r.Width() <= 0 || r.Height() <= 0) return false;
  const std::string sub = FDoc->ResolveName(AAnnot->Get("Subtype"), "");
  double cr = 0, cg = 0, cb = 0, ir = 0, ig = 0, ib = 0;
  const bool hasC = ColorToRgb(FDoc, FDoc->ResolveArray(AAnnot->Get("C")), cr, cg, cb);
  const bool hasIC = ColorToRgb(FDoc, FDoc->ResolveArray(AAnnot->Get("IC")), ir, ig, ib);
  double w = 1;
  // The line width comes from BS/W, else from the third number of Border, else it is 1. A BS
  // without W falls through to Border; a W that is no number counts as 1 without looking there.
  if (TpdfDict* bs = FDoc->DictDict(AAnnot, "BS"); bs && bs->Has("W")) {
    auto* n = PdfCast<TpdfNumber>(FDoc->Resolve(bs->Get("W")));
    w = n ? n->Value() : 1;
  } else if (TpdfArray* border = FDoc->ResolveArray(AAnnot->Get("Border")); border && border->Count() > 2) {
    w = FDoc->ResolveNumber(border->Items(2), 1);
  }
  try {
    std::unique_ptr<TpdfCanvas> c = TpdfCanvas::CreateForm(WriterFonts(), FDoc, r);
    c->SetLineWidth(w);
    if (hasC) {
      c->SetStrokeColor(cr, cg, cb);
      c->SetFillColor(cr, cg, cb);
    }
    // A stroke lies half on each side of its path, so the path moves in by half the width: with w
    // = 2 a Rect from 0 to 100 is drawn from 1 to 99.
    const TpdfRect inner = r.Inflate(-w / 2);
    auto numbers = [&](TpdfArray* AArr) {
      std::vector<double> v;
      if (AArr)
        for (int32_t i = 0; i < AArr->Count(); ++i) v.push_back(FDoc->ResolveNumber(AArr->Items(i), 0));
      return v;
    };
    auto polyline = [&](const std::vector<double>& v, bool AClose) {
      // Six numbers are three points and give two lines (k = 0 and 1); an odd leftover is ignored.
      // The sum on the left side avoids an unsigned underflow for an empty list.
      for (size_t k = 0; 2 * k + 3 < v.size(); ++k) c->Line(v[2 * k], v[2 * k + 1], v[2 * k + 2], v[2 * k + 3]);
      // Closing takes at least three points, as two would only draw the same line again.
      if (AClose && v.size() > 5) c->Line(v[v.size() - 2], v[v.size() - 1], v[0], v[1]);
    };
    std::string text;
    if (sub == "Square" || sub == "Circle") {
      if (hasIC) c->SetFillColor(ir, ig, ib);
      // IC fills and C strokes, each on its own; with neither, or with C and a width of 0, nothing
      // is painted.
      if ((hasC && w > 0) || hasIC) {
        if (sub == "Square")
          c->Rectangle(inner, hasIC, hasC && w > 0);
        else
          c->Ellipse(inner, hasIC, hasC && w > 0);
      }
    } else if (sub == "Line") {
      const std::vector<double> l = numbers(FDoc->ResolveArray(AAnnot->Get("L")));
      if (l.size() > 3 && w > 0) c->Line(l[0], l[1], l[2], l[3]);
    } else if (sub == "Ink") {
      if (TpdfArray* list = FDoc->ResolveArray(AAnnot->Get("InkList")))
        for (int32_t i = 0; i < list->Count(); ++i) polyline(numbers(FDoc->ResolveArray(list->Items(i))), false);
    } else if (sub == "PolyLine" || sub == "Polygon") {
      polyline(numbers(FDoc->ResolveArray(AAnnot->Get("Vertices"))), sub == "Polygon");
    } else if (sub == "Highlight" || sub == "Underline" || sub == "StrikeOut" || sub == "Squiggly") {
      if (!hasC) {
        c->SetStrokeColor(1, 1, 0);
        c->SetFillColor(1, 1, 0);
      }
      // An opaque bar would cover the marked text, so highlights are translucent and are drawn
      // only from part 2 on, where transparency exists.
      if (sub == "Highlight" && FPart >= 2) c->SetOpacity(0.35);
      const std::vector<double> q = numbers(FDoc->ResolveArray(AAnnot->Get("QuadPoints")));
      // Eight numbers are one quadrilateral, reduced to its bounding box so that the order of its
      // corners does not matter. An incomplete group at the end is ignored: 15 numbers give one
      // box.
      for (size_t g = 0; g + 7 < q.size(); g += 8) {
        TpdfRect b{q[g], q[g + 1], q[g], q[g + 1]};
        for (size_t k = 0; k < 8; k += 2) {
          b.Left = std::min(b.Left, q[g + k]);
          b.Right = std::max(b.Right, q[g + k]);
          b.Bottom = std::min(b.Bottom, q[g + k + 1]);
          b.Top = std::max(b.Top, q[g + k + 1]);
        }
        if (sub == "Highlight") {
          if (FPart >= 2) c->Rectangle(b, true, false);
          continue;
        }
        // Thickness follows the text height: 28 gives 2, and heights below 7 stay at 0.5.
        c->SetLineWidth(std::max(0.5, b.Height() / 14));
        // For a box from 100 to 110 a strike-out runs at 105, an underline at 101; Squiggly is
        // drawn as a straight underline.
        const double y = sub == "StrikeOut" ? b.Bottom + b.Height() / 2 : b.Bottom + b.Height() / 10;
        c->Line(b.Left, y, b.Right, y);
      }
    } else if (sub == "Text") {
      if (!hasC) c->SetFillColor(1, 0.9, 0.3);
      c->SetStrokeColor(0, 0, 0);
      c->SetLineWidth(0.5);
      c->Rectangle(r.Inflate(-0.5), true, true);
    } else if (sub == "FreeText") {
      text = PdfATextOf(FDoc, AAnnot->Get("Contents"));
      if (w > 0) c->Rectangle(inner, false, true);
    } else if (sub == "Stamp") {
      text = FDoc->ResolveName(AAnnot->Get("Name"), "Stamp");
      if (!hasC) c->SetStrokeColor(0.8, 0, 0);
      c->SetLineWidth(2);
      c->Rectangle(r.Inflate(-1), false, true);
    }
    if (!text.empty()) {
      c->SetFillColor(0, 0, 0);
      // The font size is 0.6 of the height, kept within 6 to 12: height 15 gives 9, 30 gives 12, 5
      // gives 6.
      c->SetFont(WriterFonts()->System("Helvetica", false, false), std::min(12.0, std::max(6.0, 0.6 * r.Height())));
      c->TextBox(r.Inflate(-2), text, taLeft, 1.2);
    }
    const int32_t form = c->FinishForm();
    auto ap = std::make_unique<TpdfDict>();
    ap->PutRef("N", form, 0);
    AAnnot->Put("AP", std::move(ap));
    return true;
  } catch (const Exception& e) {
    AddNote(RtlTrFmt("Erscheinungsbild einer Anmerkung nicht erzeugbar: %s", {e.Message()}));
    return false;
  }
}

// Collects the annotation dictionaries of a page first and then deletes popups whose Parent is not
// among them. Identity is the resolved dictionary's address; a popup without a Parent stays.
void TConverter::RemoveOrphanPopups() {
  const int32_t pages = FDoc->PageCount();
  for (int32_t p = 0; p < pages; ++p) {
    TpdfArray* annots = FDoc->GetPage(p)->Annotations(false);
    if (!annots) continue;
    std::unordered_set<const TpdfDict*> onPage;
    for (int32_t i = 0; i < annots->Count(); ++i)
      if (TpdfDict* a = FDoc->ResolveDict(annots->Items(i))) onPage.insert(a);
    for (int32_t i = annots->Count() - 1; i >= 0; --i) {
      TpdfDict* a = FDoc->ResolveDict(annots->Items(i));
      if (!a || FDoc->ResolveName(a->Get("Subtype"), "") != "Popup") continue;
      TpdfDict* parent = FDoc->ResolveDict(a->Get("Parent"));
      if (parent && !onPage.count(parent)) annots->Delete(i);
    }
  }
}

}  // namespace zef::pdf::pdfa
