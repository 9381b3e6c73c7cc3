/*
 * Edits the interactive form of a PDF in place: it adds fields with their widgets and appearances,
 * and deletes, renames or updates existing ones. Fields are looked up by exact full name in
 * records read from the document, and those records point to the live dictionaries that are then
 * changed. An add checks page and name first, completes the form dictionary, links the new objects
 * into form and page, and only then draws the appearance or lets TpdfFormFiller set the value. A
 * single add reads the fields of its name, while TpdfFieldAdder reads the form once and shares a
 * map that each add keeps current.
 */
#include "pdf/forms/zefPdf.FormDesign.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <unordered_map>

#include "pdf/core/zefPdf.Document.h"
#include "pdf/core/zefPdf.Objects.h"
#include "pdf/write/zefPdf.Writer.h"
#include "platform/rtl/zefRtl.SysUtils.h"

using zef::pdf::detail::PdfReadFieldsNamed;
using zef::pdf::detail::PdfReadNewField;
using zef::pdf::detail::PdfReadNewWidget;

namespace {

// Size 0 in a DA string leaves the font size to the viewer. The name Helv must exist in the form's
// resources, which PdfEnsureAcroForm sees to.
constexpr const char* kDefaultDA = "/Helv 0 Tf 0 g";
// Indexed directly by AField.Calc, so the order has to match the enum. PdfCalculationScript turns
// away fcNone and values above fcMax before the look-up.
constexpr const char* kCalcNames[] = {"", "SUM", "PRD", "AVG", "MIN", "MAX"};

// The result points into AFields, so the list must outlive it. The comparison is case-sensitive
// and the first of several equal names wins.
const TpdfField* FindExact(const std::vector<TpdfField>& AFields, const std::string& AName) {
  for (const TpdfField& f : AFields)
    if (f.FullName == AName) return &f;
  return nullptr;
}

// Being noreturn, it lets callers use the looked-up pointer right after their null check.
[[noreturn]] void RaiseNotFound(const std::string& AName) {
  throw EpdfError(Format("Feld \"%s\" nicht gefunden.", {AName}));
}

[[noreturn]] void RaiseTaken(const std::string& AName) {
  throw EpdfError(Format("Ein Feld \"%s\" gibt es schon.", {AName}));
}

std::unique_ptr<TpdfArray> Rgb(double R, double G, double B) { return TpdfArray::FromNumbers({R, G, B}); }

std::unique_ptr<TpdfDict> JavaScriptAction(const std::string& AScript) {
  auto a = std::make_unique<TpdfDict>();
  a->PutName("S", "JavaScript");
  a->PutText("JS", AScript);
  return a;
}

std::string FontSizeDA(double ASize) {
  return ASize > 0 ? "/Helv " + PdfFormatReal(ASize) + " Tf 0 g" : std::string(kDefaultDA);
}

// Deletes every entry that is a reference to ANum (or, with ADict, resolves to it),
// from the last entry to the first.
void DeleteRefs(TpdfDocument* ADocument, TpdfArray* AArray, int32_t ANum, const TpdfDict* ADict = nullptr) {
  if (!AArray) return;
  // Going backwards keeps the remaining indices valid, because a deletion shifts only the entries
  // behind it.
  for (int32_t i = AArray->Count() - 1; i >= 0; --i) {
    auto* r = PdfCast<TpdfRef>(AArray->Items(i));
    // Number 0 stands for a dictionary without an object of its own, so it must not match any
    // reference. The generation is not compared.
    const bool byNum = r && ANum > 0 && r->Num() == ANum;
    // Covers a dictionary held inline in the array: it has no number to compare, so it is
    // recognised by identity.
    const bool byDict = ADict && !r && ADocument->ResolveDict(AArray->Items(i)) == ADict;
    if (byNum || byDict) AArray->Delete(i);
  }
}

// AA is built anew and replaces the old one as a whole, so calling this again for the same field
// does not pile up scripts. AFieldDict should already be an object of the document, since the
// calculation order can only refer to it by number.
void PdfWriteFieldActions(TpdfDocument* ADocument, TpdfDict* AFieldDict, const TpdfNewField& AField) {
  auto aa = std::make_unique<TpdfDict>();
  // Decimals -1 means no number format, while 0 is a real format for whole numbers. With Decimals
  // 2 and Currency EUR the format script reads AFNumber_Format(2, 2, 0, 0, " EUR", false); and the
  // keystroke script takes the same arguments.
  if (AField.Decimals >= 0) {
    aa->Put("F", JavaScriptAction(Format("AFNumber_Format(%d, 2, 0, 0, \" %s\", false);", {AField.Decimals, AField.Currency})));
    aa->Put("K", JavaScriptAction(Format("AFNumber_Keystroke(%d, 2, 0, 0, \" %s\", false);", {AField.Decimals, AField.Currency})));
  }
  const std::string calc = zef::pdf::detail::PdfCalculationScript(AField);
  if (!calc.empty()) aa->Put("C", JavaScriptAction(calc));
  if (aa->Count() == 0) AFieldDict->Remove("AA");
  else AFieldDict->Put("AA", std::move(aa));

  TpdfDict* acro = PdfEnsureAcroForm(ADocument);
  TpdfArray* co = ADocument->DictArray(acro, "CO");
  if (!calc.empty()) {
    if (!co) co = acro->Put("CO", std::make_unique<TpdfArray>());
    const int32_t num = ADocument->ObjectNumber(AFieldDict);
    // Starting as listed skips the add for a dictionary without an object number, which no
    // reference could reach. Otherwise the loop looks for an existing entry, so updating a
    // calculated field twice still leaves one entry in CO.
    bool listed = num <= 0;
    for (int32_t i = 0; i < co->Count() && !listed; ++i) {
      auto* r = PdfCast<TpdfRef>(co->Items(i));
      listed = r && r->Num() == num;
    }
    if (!listed) co->Add(std::make_unique<TpdfRef>(num, 0));
  }
  if (AField.Button == fbReset) {
    auto a = std::make_unique<TpdfDict>();
    a->PutName("S", "ResetForm");
    AFieldDict->Put("A", std::move(a));
  } else if (AField.Button == fbPrint) {
    auto a = std::make_unique<TpdfDict>();
    a->PutName("S", "Named");
    a->PutName("N", "Print");
    AFieldDict->Put("A", std::move(a));
  }
}

// Draws the on and off looks as two form objects in the widget's own coordinates, starting at 0,0.
// AState becomes the key of the on look, so it must be the same string that AddField later hands
// to SetRadio.
void PutRadioAppearances(TpdfDocument* ADocument, TpdfDict* AWidget, const TpdfRect& ARect, const std::string& AState) {
  const double w = ARect.Width(), h = ARect.Height();
  TpdfWriterFonts fonts;
  auto draw = [&](bool AOn) {
    auto canvas = TpdfCanvas::CreateForm(&fonts, ADocument, TpdfRect::Create(0, 0, w, h));
    canvas->SetFillColor(1, 1, 1);
    canvas->SetStrokeColor(0.45, 0.45, 0.5);
    canvas->SetLineWidth(1);
    // The inset of 1 leaves room for the outline: half of its width of 1 falls outside the ellipse
    // path and would be cut off at the form's edge.
    canvas->Ellipse(TpdfRect::Create(1, 1, w - 1, h - 1), true, true);
    if (AOn) {
      // The dot is sized by the shorter side so that it stays round in an oblong widget. At 20 by
      // 12 the radius is 2.64 and the dot spans 7.36 to 12.64 across.
      const double r = std::min(w, h) * 0.22;
      canvas->SetFillColor(0, 0, 0);
      canvas->Ellipse(TpdfRect::Create(w / 2 - r, h / 2 - r, w / 2 + r, h / 2 + r), true, false);
    }
    return canvas->FinishForm();
  };
  const int32_t on = draw(true);
  const int32_t off = draw(false);
  auto n = std::make_unique<TpdfDict>();
  n->PutRef(AState, on, 0);
  n->PutRef("Off", off, 0);
  auto ap = std::make_unique<TpdfDict>();
  ap->Put("N", std::move(n));
  AWidget->Put("AP", std::move(ap));
}

void PutPushButtonAppearance(TpdfDocument* ADocument, TpdfDict* AWidget, const TpdfRect& ARect,
                             const std::string& ACaption) {
  const double w = ARect.Width(), h = ARect.Height();
  TpdfWriterFonts fonts;
  auto canvas = TpdfCanvas::CreateForm(&fonts, ADocument, TpdfRect::Create(0, 0, w, h));
  canvas->SetFillColor(0.85, 0.88, 0.93);
  canvas->Rectangle(TpdfRect::Create(0, 0, w, h), true, false);
  canvas->SetStrokeColor(0.4, 0.45, 0.55);
  canvas->SetLineWidth(1);
  // Half a unit of inset puts the outer edge of the 1 unit line exactly on the border of the form,
  // so the full line width shows.
  canvas->Rectangle(TpdfRect::Create(0.5, 0.5, w - 0.5, h - 0.5), false, true);
  // The caption grows with the button up to 12: a height of 20 gives 11, and from about 21.8 on
  // the cap applies.
  const double s = std::min(12.0, h * 0.55);
  canvas->SetFont(fonts.System("Arial", false, false), s);
  canvas->SetGlyphFallback(true);
  canvas->SetFillColor(0, 0, 0);
  // The lowered top edge sets the caption's height in the button. For h 20 and s 11 it lies at (20
  // + 8.25) / 2 + 2.75 = 16.875 instead of 20.
  canvas->TextBox(TpdfRect::Create(2, 0, w - 2, (h + 0.75 * s) / 2 + 0.25 * s), ACaption, taCenter, 1);
  const int32_t num = canvas->FinishForm();
  auto ap = std::make_unique<TpdfDict>();
  ap->PutRef("N", num, 0);
  AWidget->Put("AP", std::move(ap));
  fonts.Finish();
}

}  // namespace

namespace zef::pdf::detail {

// Returns an empty string when there is nothing to calculate, which PdfWriteFieldActions takes as
// no C action and no entry in CO. For SUM over a and b the loop leaves a trailing comma and space,
// which are stripped before the closing brackets, giving AFSimple_Calculate("SUM", new Array("a",
// "b"));
std::string PdfCalculationScript(const TpdfNewField& AField) {
  if (AField.Calc == fcNone || AField.Calc > fcMax || AField.CalcFields.empty()) return "";
  std::string s = std::string("AFSimple_Calculate(\"") + kCalcNames[AField.Calc] + "\", new Array(";
  for (const std::string& name : AField.CalcFields) {
    s += '"';
    for (char ch : name) {
      if (ch == '"') s += "\\\"";
      else s += ch;
    }
    s += "\", ";
  }
  while (!s.empty() && (s.back() == ' ' || s.back() == ',')) s.pop_back();
  return s + "));";
}

}  // namespace zef::pdf::detail

TpdfNewField TpdfNewField::Create(TpdfFieldType AType, const std::string& AName, int32_t APageIndex,
                                  const TpdfRect& ARect) {
  TpdfNewField f;
  f.FieldType = AType;
  f.Name = AName;
  f.PageIndex = APageIndex;
  f.Rect = ARect;
  // Without this a plain field would count as a number field with no decimals, because 0 already
  // switches the format scripts on.
  f.Decimals = -1;
  return f;
}

// Adds only what is missing and keeps existing entries, so it can be called before any edit and as
// often as needed. Callers rely on Fields being present in the dictionary it returns.
TpdfDict* PdfEnsureAcroForm(TpdfDocument* ADocument) {
  TpdfDict* cat = ADocument->Catalog();
  if (!cat) throw EpdfError("Das Dokument hat keinen Katalog.");
  TpdfDict* acro = ADocument->DictDict(cat, "AcroForm");
  if (!acro) {
    auto ref = ADocument->AddRef(std::make_unique<TpdfDict>());
    // Resolved while the reference is still held here; the next line moves it into the catalog.
    acro = ADocument->ResolveDict(ref.get());
    cat->Put("AcroForm", std::move(ref));
  }
  if (!ADocument->DictArray(acro, "Fields")) acro->Put("Fields", std::make_unique<TpdfArray>());
  if (!acro->Has("DA")) acro->PutText("DA", kDefaultDA);
  TpdfDict* dr = ADocument->DictDict(acro, "DR");
  if (!dr) dr = acro->Put("DR", std::make_unique<TpdfDict>());
  TpdfDict* fonts = ADocument->DictDict(dr, "Font");
  if (!fonts) fonts = dr->Put("Font", std::make_unique<TpdfDict>());
  // An existing font under this name is kept, whatever it is, because other fields may already
  // draw with it.
  if (!fonts->Has("Helv")) {
    auto helv = std::make_unique<TpdfDict>();
    helv->PutName("Type", "Font");
    helv->PutName("Subtype", "Type1");
    helv->PutName("BaseFont", "Helvetica");
    helv->PutName("Encoding", "WinAnsiEncoding");
    fonts->PutRef("Helv", ADocument->AddObject(std::move(helv)), 0);
  }
  return acro;
}

// Returns null when no field has exactly this name. The dictionary belongs to the document and not
// to the local list, so the pointer stays usable after the list is gone.
TpdfDict* PdfFindFieldDict(TpdfDocument* ADocument, const std::string& AName) {
  const std::vector<TpdfField> fields = PdfReadFieldsNamed(ADocument, AName);
  const TpdfField* f = FindExact(fields, AName);
  return f ? f->Dict : nullptr;
}

namespace {

// Every field by its exact full name, the first in tree order.
using TFieldNames = std::unordered_map<std::string, TpdfField>;

// With ANames the taken names come from there and each new field goes in; without, the
// fields of that name are read. Either way the filler gets the new field's record, so it
// need not read the tree for it.
int32_t AddField(TpdfDocument* ADocument, const TpdfNewField& AField, TFieldNames* ANames) {
  // Trimming is for the test only: a name of nothing but blanks is refused, while blanks around a
  // real name are stored as given.
  if (Trim(AField.Name).empty()) throw EpdfError("Das Feld braucht einen Namen.");
  // The dot separates the partial names within a full name, so one inside a partial name would
  // look like a level of the hierarchy.
  if (AField.Name.find('.') != std::string::npos) throw EpdfError("Feldnamen dürfen keinen Punkt enthalten.");
  TpdfPage* page = ADocument->GetPage(AField.PageIndex);
  const int32_t pageNum = page->Num(), pageGen = page->Gen();

  std::vector<TpdfField> fields;
  // Points into fields or into the ANames map. Neither entry is replaced while this is set, as
  // record() then only appends a widget to it.
  TpdfField* existing = nullptr;
  if (ANames) {
    if (auto it = ANames->find(AField.Name); it != ANames->end()) existing = &it->second;
  } else {
    fields = PdfReadFieldsNamed(ADocument, AField.Name);
    for (TpdfField& f : fields)
      if (f.FullName == AField.Name) {
        existing = &f;
        break;
      }
  }
  const TpdfFieldType type = AField.FieldType;
  // A radio button joins only a radio group: added to a text field it would become a
  // widget of that field.
  if (existing && (type != ftRadio || existing->FieldType != ftRadio)) RaiseTaken(AField.Name);
  // Only once the page and the name are known good: a refused field leaves the form as it was.
  TpdfDict* acro = PdfEnsureAcroForm(ADocument);

  auto widget = std::make_unique<TpdfDict>();
  widget->PutName("Type", "Annot");
  widget->PutName("Subtype", "Widget");
  widget->Put("Rect", AField.Rect.ToArray());
  // Annotation flag 4 is Print; without it the widget would show on screen but be left out on
  // paper.
  widget->PutInt("F", 4);
  // A page without an object number cannot be referenced, so P is left out for it.
  if (pageNum > 0) widget->PutRef("P", pageNum, pageGen);
  auto mk = std::make_unique<TpdfDict>();
  if (!AField.Borderless) {
    mk->Put("BC", Rgb(0.45, 0.45, 0.5));
    if (type == ftText || type == ftCombo || type == ftList) mk->Put("BG", Rgb(1, 1, 1));
  }
  if (type == ftCheckBox) mk->PutText("CA", "4");
  else if (type == ftRadio) mk->PutText("CA", "l");
  else if (type == ftPushButton) mk->PutText("CA", AField.Caption);
  widget->Put("MK", std::move(mk));

  // The name of the switched-on state. Left empty, it becomes Ja for a check box, 1 for the first
  // button of a radio group, and the next position for a button that joins one.
  std::string state = AField.ExportValue;
  if (state.empty() && type == ftCheckBox) state = "Ja";

  int32_t widgetNum;
  int32_t entryNum = 0;  // the new field's entry in Fields
  TpdfDict* widgetDict;
  if (existing) {
    TpdfArray* kids = ADocument->DictArray(existing->Dict, "Kids");
    // Counted before the new button is added: a group with two kids gives the third one the state
    // 3.
    if (state.empty()) state = IntToStr((kids ? kids->Count() : 0) + 1);
    const int32_t groupNum = ADocument->ObjectNumber(existing->Dict);
    if (groupNum > 0) widget->PutRef("Parent", groupNum, 0);
    widget->PutName("AS", "Off");
    widget->Put("AP", std::make_unique<TpdfDict>());
    // The plain pointer is taken before ownership moves to the document; the steps further down
    // keep writing to this same object.
    widgetDict = widget.get();
    widgetNum = ADocument->AddObject(std::move(widget));
    if (!kids) kids = existing->Dict->Put("Kids", std::make_unique<TpdfArray>());
    kids->Add(std::make_unique<TpdfRef>(widgetNum, 0));
  } else {
    auto field = std::make_unique<TpdfDict>();
    field->PutText("T", AField.Name);
    if (!AField.Tooltip.empty()) field->PutText("TU", AField.Tooltip);
    int32_t flags = (AField.ReadOnly ? kPdfFfReadOnly : 0) | (AField.Required ? kPdfFfRequired : 0);
    switch (type) {
      case ftText:
        field->PutName("FT", "Tx");
        if (AField.Multiline) flags |= kPdfFfMultiline;
        if (AField.Password) flags |= kPdfFfPassword;
        if (AField.MaxLen > 0) {
          field->PutInt("MaxLen", AField.MaxLen);
          // Comb cells divide the box by MaxLen, so the flag is set only with a positive MaxLen
          // and on a single-line field that is no password.
          if (AField.Comb && !AField.Multiline && !AField.Password) flags |= kPdfFfComb;
        }
        if (AField.Alignment > 0) field->PutInt("Q", AField.Alignment);
        break;
      case ftCheckBox:
        field->PutName("FT", "Btn");
        break;
      case ftRadio:
        field->PutName("FT", "Btn");
        flags |= kPdfFfNoToggleToOff | kPdfFfRadio;
        if (state.empty()) state = "1";
        break;
      case ftPushButton:
        field->PutName("FT", "Btn");
        flags |= kPdfFfPushbutton;
        break;
      case ftSignature:
        field->PutName("FT", "Sig");
        break;
      case ftCombo:
      case ftList: {
        field->PutName("FT", "Ch");
        if (type == ftCombo) flags |= kPdfFfCombo;
        if (AField.Editable) flags |= kPdfFfEdit;
        auto opt = std::make_unique<TpdfArray>();
        for (const std::string& o : AField.Options) opt->Add(TpdfString::CreateText(o));
        field->Put("Opt", std::move(opt));
        break;
      }
      case ftUnknown:
        break;
    }
    if (flags != 0) field->PutInt("Ff", flags);
    field->PutText("DA", FontSizeDA(AField.FontSize));
    TpdfArray* list = ADocument->DictArray(acro, "Fields");

    // A radio group gets a field object of its own with the button as a kid, so that later buttons
    // can join its Kids. The other types have a single widget and are merged with it into one
    // object.
    if (type == ftRadio) {
      field->PutName("V", "Off");
      TpdfDict* fieldDict = field.get();
      const int32_t fieldNum = ADocument->AddObject(std::move(field));
      widget->PutRef("Parent", fieldNum, 0);
      widget->PutName("AS", "Off");
      widgetDict = widget.get();
      widgetNum = ADocument->AddObject(std::move(widget));
      fieldDict->Put("Kids", std::make_unique<TpdfArray>())->Add(std::make_unique<TpdfRef>(widgetNum, 0));
      list->Add(std::make_unique<TpdfRef>(fieldNum, 0));
      entryNum = fieldNum;
    } else {
      // The values are cloned because field still owns the originals. The keys set on the two
      // dictionaries do not overlap, so nothing of the widget is overwritten.
      for (int32_t i = 0; i < field->Count(); ++i) widget->Put(field->Keys(i), field->Values(i)->Clone());
      widgetDict = widget.get();
      widgetNum = ADocument->AddObject(std::move(widget));
      list->Add(std::make_unique<TpdfRef>(widgetNum, 0));
      entryNum = widgetNum;
      // Has to follow AddObject: only now does the dictionary have the number that CO needs.
      PdfWriteFieldActions(ADocument, widgetDict, AField);
    }
  }
  // The form entry alone does not put the widget on the page; viewers find it through the page's
  // annotations.
  page->Annotations(true)->Add(std::make_unique<TpdfRef>(widgetNum, 0));

  // The record the tree read would give, once the field's appearance states are in.
  auto record = [&]() -> const TpdfField& {
    if (existing) {
      existing->Widgets.push_back(PdfReadNewWidget(ADocument, widgetDict, widgetNum, AField.PageIndex));
      return *existing;
    }
    TpdfRef entry(entryNum, 0);
    TpdfField f = PdfReadNewField(ADocument, &entry, AField.PageIndex);
    if (!ANames) {
      // Stored in the outer list so that the record outlives this lambda while the filler works
      // with it.
      fields = {std::move(f)};
      return fields.front();
    }
    // References into an unordered_map survive later inserts, so the returned record stays valid
    // for the caller.
    return ANames->insert_or_assign(AField.Name, std::move(f)).first->second;
  };

  if (type == ftCheckBox) {
    auto ap = std::make_unique<TpdfDict>();
    // No appearance exists yet, so a down entry with a null value carries the name of the on state
    // into record(). It is removed again once the filler has set the box.
    ap->Put("D", std::make_unique<TpdfDict>())->Put(state, std::make_unique<TpdfNull>());
    widgetDict->Put("AP", std::move(ap));
    widgetDict->PutName("AS", "Off");
    TpdfFormFiller filler(ADocument, nullptr);
    filler.UseField(record());
    filler.SetChecked(AField.Name, true);
    // The box is always checked first and then cleared unless Value is On or the state name, in
    // any letter case. An empty Value therefore ends up unchecked.
    if (!SameText(AField.Value, "On") && !SameText(AField.Value, state)) filler.SetChecked(AField.Name, false);
    if (TpdfDict* ap2 = ADocument->DictDict(widgetDict, "AP")) ap2->Remove("D");
    filler.Finish();
  } else if (type == ftRadio) {
    // Comes before record(), which reads the button's states from these appearances.
    PutRadioAppearances(ADocument, widgetDict, AField.Rect, state);
    const TpdfField& f = record();
    // Compared exactly, unlike the check box. Any other Value leaves the group's current choice
    // alone, so adding a further button does not change it.
    if (AField.Value == state) {
      TpdfFormFiller filler(ADocument, nullptr);
      filler.UseField(f);
      filler.SetRadio(AField.Name, state);
      filler.Finish();
    }
  } else if (type == ftPushButton) {
    PutPushButtonAppearance(ADocument, widgetDict, AField.Rect, AField.Caption);
    // Nothing needs filling here; the record only makes the name count as taken for later adds
    // through the same map.
    if (ANames) record();
  } else if (type == ftText || type == ftCombo || type == ftList) {
    TpdfFormFiller filler(ADocument, nullptr);
    filler.UseField(record());
    if (type == ftText) filler.SetText(AField.Name, AField.Value);
    else filler.SetChoice(AField.Name, AField.Value);
    filler.Finish();
  } else if (ANames) {
    record();  // a signature or a field of unknown type
  }
  // For a radio button this is the number of the button, not of its group.
  return widgetNum;
}

}  // namespace

int32_t PdfAddField(TpdfDocument* ADocument, const TpdfNewField& AField) { return AddField(ADocument, AField, nullptr); }

// Kept up to date by the adds.
struct TpdfFieldAdder::TNames {
  TFieldNames Exact;
};

TpdfFieldAdder::TpdfFieldAdder(TpdfDocument* ADocument) : FDocument(ADocument) {}

TpdfFieldAdder::~TpdfFieldAdder() = default;

// The form is read at the first call only, which spares a tree read for each further field. Fields
// that other functions add, rename or delete after that are not noticed by this adder.
int32_t TpdfFieldAdder::Add(const TpdfNewField& AField) {
  if (!FNames) {
    FNames = std::make_unique<TNames>();
    // try_emplace keeps the first of several equal names, the same choice FindExact makes.
    for (TpdfField& f : PdfReadFields(FDocument)) FNames->Exact.try_emplace(f.FullName, std::move(f));
  }
  return AddField(FDocument, AField, &FNames->Exact);
}

// Unlinks the field from pages, form and parents by removing references; the objects themselves
// are not deleted here. The list read at the start stays in use throughout, as its records supply
// the widget numbers and the dictionary.
void PdfDeleteField(TpdfDocument* ADocument, const std::string& AName) {
  const std::vector<TpdfField> fields = PdfReadFieldsNamed(ADocument, AName);
  const TpdfField* f = FindExact(fields, AName);
  if (!f) RaiseNotFound(AName);
  for (const TpdfWidget& w : f->Widgets) {
    // A negative index marks a widget not found on a page, so there are no annotations to clean.
    if (w.PageIndex < 0) continue;
    DeleteRefs(ADocument, ADocument->GetPage(w.PageIndex)->Annotations(false), w.Num);
  }
  const int32_t num = ADocument->ObjectNumber(f->Dict);
  TpdfDict* acro = ADocument->DictDict(ADocument->Catalog(), "AcroForm");
  DeleteRefs(ADocument, ADocument->DictArray(acro, "Fields"), num);
  DeleteRefs(ADocument, ADocument->DictArray(acro, "CO"), num);
  // Left in its parent's Kids, the field would still be read; a parent left without kids
  // would be read as a field of its own, so it goes too (and so on upwards), unless it
  // holds a value of its own.
  TpdfDict* child = f->Dict;
  int32_t childNum = num;
  // The limit ends the climb when damaged Parent links form a ring.
  for (int32_t depth = 0; depth < 64; ++depth) {
    TpdfDict* parent = ADocument->ResolveDict(child->Get("Parent"));
    if (!parent || parent == child) break;
    TpdfArray* kids = ADocument->DictArray(parent, "Kids");
    if (!kids) break;
    DeleteRefs(ADocument, kids, childNum, child);
    // Stops at the first parent that still has other kids or a value. Deleting a.b empties the
    // Kids of a, so a goes too, but with a.c present it stays.
    if (kids->Count() > 0 || parent->Has("V")) break;
    childNum = ADocument->ObjectNumber(parent);
    DeleteRefs(ADocument, ADocument->DictArray(acro, "Fields"), childNum, parent);
    DeleteRefs(ADocument, ADocument->DictArray(acro, "CO"), childNum, parent);
    child = parent;
  }
}

// Reads all fields and not just those of one name, because the full name to test for a collision
// is known only after the field is found.
void PdfRenameField(TpdfDocument* ADocument, const std::string& AOldName, const std::string& ANewName) {
  if (ANewName.find('.') != std::string::npos) throw EpdfError("Feldnamen dürfen keinen Punkt enthalten.");
  const std::vector<TpdfField> fields = PdfReadFields(ADocument);
  const TpdfField* f = FindExact(fields, AOldName);
  if (!f) {
    if (FindExact(fields, ANewName)) RaiseTaken(ANewName);
    RaiseNotFound(AOldName);
  }
  // The new name replaces the partial name only: the collision to look for is the full
  // name the field will have.
  std::string prefix;
  // The parent part is the full name without the partial name and its dot: adr.ort has 7
  // characters, 7 - 3 - 1 leaves adr, and the new name plz gives adr.plz. A top-level field has
  // equal lengths and keeps an empty prefix.
  if (f->PartialName.empty()) prefix = f->FullName;
  else if (f->FullName.size() > f->PartialName.size())
    prefix = f->FullName.substr(0, f->FullName.size() - f->PartialName.size() - 1);
  const std::string newFull = prefix.empty() ? ANewName : ANewName.empty() ? prefix : prefix + "." + ANewName;
  // The list still holds the field itself, so renaming it to its present name is refused as taken.
  if (FindExact(fields, newFull)) RaiseTaken(ANewName);
  f->Dict->PutText("T", ANewName);
}

// Changes the tooltip, the read-only and required flags, the font size and the actions. Type,
// rectangle, options and value in AField are ignored, and no appearance is redrawn.
void PdfUpdateField(TpdfDocument* ADocument, const TpdfNewField& AField) {
  const std::vector<TpdfField> fields = PdfReadFieldsNamed(ADocument, AField.Name);
  const TpdfField* f = FindExact(fields, AField.Name);
  if (!f) RaiseNotFound(AField.Name);
  TpdfDict* d = f->Dict;
  if (AField.Tooltip.empty()) d->Remove("TU");
  else d->PutText("TU", AField.Tooltip);
  const double current = ADocument->ResolveNumber(d->Get("Ff"), 0);
  // Converting a double outside the integer range is undefined in C++, so the value is clamped
  // first, and NaN or infinity counts as no flags.
  int64_t ff = std::isfinite(current) ? static_cast<int64_t>(std::clamp(std::trunc(current), -2147483648.0, 2147483647.0)) : 0;
  // Only the two lowest bits, read-only and required, are replaced. A required multiline field
  // with 4098 that becomes read-only and optional gets 4096 + 1 = 4097.
  ff = (ff & ~int64_t{3}) | (AField.ReadOnly ? kPdfFfReadOnly : 0) | (AField.Required ? kPdfFfRequired : 0);
  d->PutInt("Ff", ff);
  // A size of 0 or less keeps the present DA, including a font or colour set elsewhere.
  if (AField.FontSize > 0) d->PutText("DA", FontSizeDA(AField.FontSize));
  PdfWriteFieldActions(ADocument, d, AField);
}
