/*
 * Turns the AcroForm field tree into flat TpdfField records and writes values back as dictionary
 * entries with freshly drawn appearances. The reader walks Fields depth first, lets each node
 * override what it inherits, and makes a record of every terminal field together with its widgets
 * and their pages. The filler finds a record, among those it knows, by a read of one name, or in
 * an index of the whole form, then changes the document's dictionaries and the record together.
 * Records only point at dictionaries of the document, so FieldsChanged has to follow when fields
 * are added, renamed or removed. Flatten reads the form once more, paints the widgets into their
 * pages and drops the AcroForm.
 */
#include "pdf/forms/zefPdf.Forms.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <unordered_map>
#include <unordered_set>

#include "pdf/core/zefPdf.Document.h"
#include "pdf/core/zefPdf.Filters.h"
#include "pdf/core/zefPdf.Limits.h"
#include "pdf/core/zefPdf.Objects.h"
#include "pdf/text/zefPdf.Content.h"
#include "pdf/write/zefPdf.Writer.h"
#include "platform/rtl/zefRtl.Math.h"
#include "platform/rtl/zefRtl.SysUtils.h"
#include "platform/rtl/zefRtl.Unicode.h"

using zef::pdf::detail::PdfFieldValueText;
using zef::pdf::detail::PdfFindFieldIndex;
using zef::pdf::detail::PdfReadFieldsNamed;

namespace {

// A number of the file as an integer: rounded, clamped to the integer range, 0 for NaN.
int32_t FieldClampedRound(double AValue) {
  // Casting a double outside the integer range is undefined in C++, so infinities and large values
  // are settled before the cast: 1e12 gives 2147483647. Halves go to the even neighbour, 2.5 to 2.
  if (!std::isfinite(AValue)) {
    if (std::isnan(AValue)) return 0;
    return AValue > 0 ? std::numeric_limits<int32_t>::max() : std::numeric_limits<int32_t>::min();
  }
  if (AValue >= 2147483647.0) return std::numeric_limits<int32_t>::max();
  if (AValue <= -2147483648.0) return std::numeric_limits<int32_t>::min();
  return static_cast<int32_t>(RoundHalfEven(AValue));
}

// A string is decoded, a name taken as it stands, and an array stands for its first element, so a
// list with several selections reports only the first. Anything else, numbers included, gives "".
// The depth limit ends arrays that contain themselves through a reference.
std::string ValueText(TpdfDocument* ADocument, TpdfObject* AValue, int32_t ADepth) {
  TpdfObject* v = ADocument->Resolve(AValue);
  if (auto* s = PdfCast<TpdfString>(v)) return s->AsText();
  if (auto* n = PdfCast<TpdfName>(v)) return n->Value();
  if (auto* a = PdfCast<TpdfArray>(v)) {
    if (a->Count() > 0 && ADepth < TpdfStructureLimits::kFieldValueNesting) return ValueText(ADocument, a->Items(0), ADepth + 1);
  }
  return "";
}

// Widget to page, one index per read: the first page that lists the widget by its object
// number or as the very same dictionary. Pages are indexed in order only as far as a
// look-up needs, so finding the widgets of one field does not index the whole document.
class TPageIndex {
 public:
  // The page count is taken once, so an index serves a single read and does not see pages added
  // later.
  explicit TPageIndex(TpdfDocument* ADocument) : FDocument(ADocument), FCount(ADocument->PageCount()) {}

  // Gives -1 for a widget that no page lists. Such a look-up indexes all remaining pages, but
  // later ones then cost only the hash look-ups.
  int32_t Find(int32_t ANum, const TpdfDict* ADict) {
    // Every match on the pages indexed so far is on the earliest page that has one.
    int32_t page = Lookup(ANum, ADict);
    while (page < 0 && FNext < FCount) {
      IndexPage(FNext++);
      page = Lookup(ANum, ADict);
    }
    return page;
  }

 private:
  // The two maps can disagree when a dictionary is reached in different ways: found by number on
  // page 5 and by dictionary on page 2, the answer is 2. Direct widgets come with -1 and are
  // sought by dictionary alone.
  int32_t Lookup(int32_t ANum, const TpdfDict* ADict) const {
    int32_t page = -1;
    if (ANum > 0) {
      if (auto it = FByNum.find(ANum); it != FByNum.end()) page = it->second;
    }
    if (auto it = FByDict.find(ADict); it != FByDict.end()) {
      if (page < 0 || it->second < page) page = it->second;
    }
    return page;
  }

  // Must be called with ascending page numbers: try_emplace keeps the first entry, which makes the
  // earliest page win for a widget listed on several.
  void IndexPage(int32_t AIndex) {
    TpdfArray* annots = FDocument->GetPage(AIndex)->Annotations(false);
    if (!annots) return;
    for (int32_t k = 0; k < annots->Count(); ++k) {
      TpdfObject* entry = annots->Items(k);
      // A referenced entry is filed under its number and its dictionary, a direct one only under
      // its dictionary.
      if (auto* r = PdfCast<TpdfRef>(entry); r && r->Num() > 0) FByNum.try_emplace(r->Num(), AIndex);
      if (TpdfDict* d = FDocument->ResolveDict(entry)) FByDict.try_emplace(d, AIndex);
    }
  }

  TpdfDocument* FDocument;  // the reader's document
  int32_t FCount;
  // Pages below this number are indexed; it only ever grows.
  int32_t FNext = 0;
  std::unordered_map<int32_t, int32_t> FByNum;
  std::unordered_map<const TpdfDict*, int32_t> FByDict;
};

// The name of the checked state: the first key of AP/N that is not "Off". D is consulted only if N
// is not a dictionary of states, not when N merely lacks an on-state. An empty result tells
// SetChecked that the widget still needs appearances.
std::string OnStateOf(TpdfDocument* ADocument, TpdfDict* AWidget) {
  TpdfDict* ap = ADocument->DictDict(AWidget, "AP");
  if (!ap) return "";
  TpdfDict* states = ADocument->DictDict(ap, "N");
  if (!states) states = ADocument->DictDict(ap, "D");
  if (!states) return "";
  for (int32_t i = 0; i < states->Count(); ++i)
    if (states->Keys(i) != "Off") return states->Keys(i);
  return "";
}

// The state of one walk. It is built by positional initialisation, so the order of the members
// matters. Visited spans the whole tree: a dictionary reachable by two ways is read only at the
// first.
struct TReadContext {
  TpdfDocument* Document;
  TpdfDict* AcroForm;
  // With a filter only terminal fields whose name equals it but for ASCII case are
  // completed: looking up one field must not build the widgets of all the others.
  const std::string_view* Filter;
  std::vector<TpdfDict*> Path;  // the named ancestors of the node being read
  std::unordered_set<const TpdfDict*> Visited;
  std::vector<TpdfField> Result;
  TPageIndex Pages;
  int32_t FixedPage = -2;  // from -1 on: the page of every widget, known to the caller
};

// A missing or short Rect leaves the record's default rectangle, and an entry that is no number
// counts as 0. ANum is -1 for a widget without an object number of its own.
TpdfWidget MakeWidget(TReadContext& C, TpdfDict* ADict, int32_t ANum) {
  TpdfWidget w;
  w.Dict = ADict;
  w.Num = ANum;
  // -1 is a valid fixed answer, "on no page"; only the default -2 leads to the page index.
  w.PageIndex = C.FixedPage >= -1 ? C.FixedPage : C.Pages.Find(ANum, ADict);
  TpdfArray* rect = C.Document->DictArray(ADict, "Rect");
  if (rect && rect->Count() >= 4) {
    double v[4];
    for (int32_t i = 0; i < 4; ++i) v[i] = C.Document->ResolveNumber(rect->Items(i), 0);
    w.Rect = TpdfRect::Create(v[0], v[1], v[2], v[3]);
  }
  w.OnState = OnStateOf(C.Document, ADict);
  return w;
}

// Steps that a node overrides in the record it inherits: type, numbers, texts, options.
void ReadAttributes(TpdfDocument* ADocument, TpdfDict* ADict, TpdfField& ANode) {
  // Without FT the inherited type stays; an unknown name replaces it by ftUnknown. Btn and Ch get
  // a provisional type here, because the flags that tell the kinds apart may come from another
  // level of the tree.
  if (auto* ft = PdfCast<TpdfName>(ADocument->Resolve(ADict->Get("FT")))) {
    const std::string& n = ft->Value();
    ANode.FieldType = n == "Tx" ? ftText : n == "Btn" ? ftCheckBox : n == "Ch" ? ftList : n == "Sig" ? ftSignature : ftUnknown;
  }
  auto number = [&](std::string_view AKey, int32_t& AOut) {
    // Presence decides, not readability: a missing key keeps the inherited number, while a key
    // with an unreadable value sets 0.
    if (ADict->Has(AKey)) AOut = FieldClampedRound(ADocument->ResolveNumber(ADict->Get(AKey), 0));
  };
  number("Ff", ANode.Flags);
  number("Q", ANode.Alignment);
  number("MaxLen", ANode.MaxLen);
  // The same rule holds for the texts: a V that ValueText cannot read still overrides the
  // inherited value with "".
  if (ADict->Has("V")) ANode.Value = ValueText(ADocument, ADict->Get("V"), 0);
  if (ADict->Has("DV")) ANode.DefaultValue = ValueText(ADocument, ADict->Get("DV"), 0);
  if (ADict->Has("DA")) ANode.DA = ValueText(ADocument, ADict->Get("DA"), 0);
  // An Opt replaces the inherited list as a whole. Both vectors grow in step, so one index serves
  // both: [(DE) (Germany)] gives the export value "DE" and the option "Germany", a plain (Red)
  // gives "Red" twice.
  if (TpdfArray* opt = ADocument->DictArray(ADict, "Opt")) {
    ANode.Options.clear();
    ANode.ExportValues.clear();
    for (int32_t i = 0; i < opt->Count(); ++i) {
      TpdfArray* pair = ADocument->ResolveArray(opt->Items(i));
      if (pair && pair->Count() >= 2) {
        ANode.ExportValues.push_back(ValueText(ADocument, pair->Items(0), 0));
        ANode.Options.push_back(ValueText(ADocument, pair->Items(1), 0));
      } else {
        std::string text = ValueText(ADocument, opt->Items(i), 0);
        ANode.ExportValues.push_back(text);
        ANode.Options.push_back(std::move(text));
      }
    }
  }
}

// T as text: a string (also behind a reference) decoded, a name as it is.
std::string PartialNameOf(TpdfDocument* ADocument, TpdfDict* ADict) {
  TpdfObject* t = ADict->Get("T");
  if (auto* s = PdfCast<TpdfString>(ADocument->Resolve(t))) return s->AsText();
  if (auto* n = PdfCast<TpdfName>(t)) return n->Value();
  return "";
}

// The walker. With a filter the inherited attributes are not carried down: only the
// dictionaries of the path are kept, and a terminal field of that name reads them then.
void PdfReadFieldTree(TReadContext& C, TpdfObject* AEntry, const std::string& AParentName,
                      const TpdfField& AParent, int32_t ADepth) {
  TpdfDocument* doc = C.Document;
  TpdfDict* dict = doc->ResolveDict(AEntry);
  // The depth limit bounds the recursion and Visited stops Kids that lead back to an ancestor. The
  // insert comes last, so a node refused for its depth is not marked as read.
  if (!dict || ADepth > TpdfStructureLimits::kFieldDepth || !C.Visited.insert(dict).second) return;

  const std::string t = PartialNameOf(doc, dict);
  // "address" with the child "zip" gives "address.zip"; a node without T goes by its parent's full
  // name.
  std::string fullName = AParentName.empty() ? t : t.empty() ? AParentName : AParentName + "." + t;
  TpdfField node;
  if (!C.Filter) {
    // Copying the parent hands down only attributes: the dictionary and names are overwritten
    // below, and a node with named kids returns before it collects widgets.
    node = AParent;
    ReadAttributes(doc, dict, node);
  }
  node.Dict = dict;
  node.PartialName = t;
  node.FullName = std::move(fullName);

  TpdfArray* kids = doc->DictArray(dict, "Kids");
  if (kids) {
    // Kids with a T are fields, kids without one are the widgets of this field. A single named kid
    // makes the node a branch, and then all its kids are read as fields; an unnamed one among them
    // becomes a field with the parent's full name.
    bool named = false;
    for (int32_t i = 0; i < kids->Count() && !named; ++i) {
      TpdfDict* kid = doc->ResolveDict(kids->Items(i));
      named = kid && kid->Has("T");
    }
    if (named) {
      // Pushed only around the descent, so that Path holds exactly the ancestors when a filtered
      // terminal field reads its attributes.
      C.Path.push_back(dict);
      for (int32_t i = 0; i < kids->Count(); ++i)
        PdfReadFieldTree(C, kids->Items(i), node.FullName, node, ADepth + 1);
      C.Path.pop_back();
      return;
    }
  }

  if (C.Filter) {
    if (!SameText(node.FullName, *C.Filter)) return;
    // From the root down, so the nearest definition wins: MaxLen 10 on an ancestor and 5 on the
    // field give 5.
    for (TpdfDict* ancestor : C.Path) ReadAttributes(doc, ancestor, node);
    ReadAttributes(doc, dict, node);
  }
  // Flags are final only here, after all levels have been read. When both button flags are set,
  // the push button wins.
  if (node.FieldType == ftCheckBox) {
    if (node.Flags & kPdfFfPushbutton) node.FieldType = ftPushButton;
    else if (node.Flags & kPdfFfRadio) node.FieldType = ftRadio;
  } else if (node.FieldType == ftList && (node.Flags & kPdfFfCombo)) {
    node.FieldType = ftCombo;
  }
  // An empty Kids array gives a field without widgets. Without Kids, field and widget share one
  // dictionary, which then serves as the only widget.
  if (kids) {
    for (int32_t i = 0; i < kids->Count(); ++i) {
      TpdfObject* entry = kids->Items(i);
      TpdfDict* kid = doc->ResolveDict(entry);
      if (!kid) continue;
      auto* r = PdfCast<TpdfRef>(entry);
      node.Widgets.push_back(MakeWidget(C, kid, r ? r->Num() : -1));
    }
  } else {
    auto* r = PdfCast<TpdfRef>(AEntry);
    node.Widgets.push_back(MakeWidget(C, dict, r ? r->Num() : -1));
  }
  // The form-wide DA is the last resort, after the field and its ancestors.
  if (node.DA.empty() && C.AcroForm) node.DA = ValueText(doc, C.AcroForm->Get("DA"), 0);
  C.Result.push_back(std::move(node));
}

// Records come in document order. The filter is kept as a pointer, so the caller's string view has
// to live until the walk ends.
std::vector<TpdfField> ReadFields(TpdfDocument* ADocument, const std::string_view* AFilter) {
  TpdfDict* acro = ADocument->DictDict(ADocument->Catalog(), "AcroForm");
  TpdfArray* fields = ADocument->DictArray(acro, "Fields");
  if (!fields) return {};
  TReadContext c{ADocument, acro, AFilter, {}, {}, {}, TPageIndex(ADocument)};
  const TpdfField root;
  for (int32_t i = 0; i < fields->Count(); ++i) PdfReadFieldTree(c, fields->Items(i), "", root, 0);
  return std::move(c.Result);
}

}  // namespace

namespace zef::pdf::detail {

std::string PdfFieldValueText(TpdfDocument* ADocument, TpdfObject* AValue) { return ValueText(ADocument, AValue, 0); }

// Brings a record up to date after its dictionaries were changed elsewhere. Only a V in the
// field's own dictionary is read; without one the record keeps its value.
void PdfRefreshFieldValue(TpdfDocument* ADocument, TpdfField& AField) {
  if (AField.Dict && AField.Dict->Has("V")) AField.Value = ValueText(ADocument, AField.Dict->Get("V"), 0);
  for (TpdfWidget& w : AField.Widgets) w.OnState = OnStateOf(ADocument, w.Dict);
}

// Can return several records, since names differing in case all match; PdfFindFieldIndex then
// chooses among them.
std::vector<TpdfField> PdfReadFieldsNamed(TpdfDocument* ADocument, std::string_view AName) {
  return ReadFields(ADocument, &AName);
}

// The walk starts at the entry with an empty parent, so nothing is inherited from ancestors and
// the full name begins with the entry's own T. If the entry has named kids, the first terminal
// field below it is returned; an unreadable entry gives an empty record.
TpdfField PdfReadNewField(TpdfDocument* ADocument, TpdfObject* AEntry, int32_t APageIndex) {
  TReadContext c{ADocument, ADocument->DictDict(ADocument->Catalog(), "AcroForm"), nullptr, {}, {}, {},
                 TPageIndex(ADocument)};
  c.FixedPage = APageIndex;
  PdfReadFieldTree(c, AEntry, "", TpdfField(), 0);
  return c.Result.empty() ? TpdfField() : std::move(c.Result.front());
}

TpdfWidget PdfReadNewWidget(TpdfDocument* ADocument, TpdfDict* ADict, int32_t ANum, int32_t APageIndex) {
  // MakeWidget uses neither the AcroForm nor the filter, so both are left null.
  TReadContext c{ADocument, nullptr, nullptr, {}, {}, {}, TPageIndex(ADocument)};
  c.FixedPage = APageIndex;
  return MakeWidget(c, ADict, ANum);
}

// Two passes, so that an exact name beats an earlier one in other case: among "total" and "Total",
// "Total" finds index 1 and "TOTAL" index 0.
int32_t PdfFindFieldIndex(const std::vector<TpdfField>& AFields, std::string_view AName) {
  for (size_t i = 0; i < AFields.size(); ++i)
    if (AFields[i].FullName == AName) return static_cast<int32_t>(i);
  for (size_t i = 0; i < AFields.size(); ++i)
    if (SameText(AFields[i].FullName, AName)) return static_cast<int32_t>(i);
  return -1;
}

}  // namespace zef::pdf::detail

std::vector<TpdfField> PdfReadFields(TpdfDocument* ADocument) { return ReadFields(ADocument, nullptr); }

// Looks only at the length of Fields; the entries themselves are not read, so true does not
// promise that PdfReadFields returns a record.
bool PdfHasFormFields(TpdfDocument* ADocument) {
  TpdfDict* acro = ADocument->DictDict(ADocument->Catalog(), "AcroForm");
  TpdfArray* fields = ADocument->DictArray(acro, "Fields");
  return fields && fields->Count() > 0;
}

// ---------------------------------------------------------------------------------------
// TpdfFormFiller

namespace {

// The defaults mean automatic size and black text.
struct TDefaultAppearance {
  double Size = 0;
  double R = 0, G = 0, B = 0;
};

bool ReadNumber(const std::string& AToken, double& AOut) { return TryStrToFloat(AToken, AOut); }

// Operands stand before their operator, so each operator looks back at the tokens before it, and a
// later one overrides an earlier: "/Helv 12 Tf 0 0 1 rg" gives size 12 and blue. Only Tf, g and rg
// are understood; a colour set by another operator leaves the colour as it was.
TDefaultAppearance ParseDA(const std::string& ADA) {
  std::vector<std::string> tokens;
  std::string cur;
  for (char ch : ADA) {
    if (ch == ' ' || ch == '\t' || ch == '\n' || ch == '\r') {
      if (!cur.empty()) tokens.push_back(std::move(cur));
      cur.clear();
    } else {
      cur.push_back(ch);
    }
  }
  if (!cur.empty()) tokens.push_back(std::move(cur));
  TDefaultAppearance da;
  for (size_t i = 0; i < tokens.size(); ++i) {
    const std::string& t = tokens[i];
    double a, b, c;
    if (t == "Tf" && i >= 1) {
      if (ReadNumber(tokens[i - 1], a)) da.Size = a;
      else da.Size = 0;
    } else if (t == "g" && i >= 1 && ReadNumber(tokens[i - 1], a)) {
      da.R = da.G = da.B = a;
    } else if (t == "rg" && i >= 3 && ReadNumber(tokens[i - 3], a) && ReadNumber(tokens[i - 2], b) &&
               ReadNumber(tokens[i - 1], c)) {
      da.R = a;
      da.G = b;
      da.B = c;
    }
  }
  return da;
}

// An MK colour of exactly three numbers.
bool MkColor(TpdfDocument* ADocument, TpdfDict* AWidget, std::string_view AKey, double (&ARgb)[3]) {
  // On false the output may already be partly overwritten, so callers use it only after true.
  // Colours of one or four numbers count as no colour, and nothing is painted for them.
  TpdfArray* a = ADocument->DictArray(ADocument->DictDict(AWidget, "MK"), AKey);
  if (!a || a->Count() != 3) return false;
  for (int32_t i = 0; i < 3; ++i) {
    TpdfObject* v = ADocument->Resolve(a->Items(i));
    if (!PdfCast<TpdfNumber>(v)) return false;
    ARgb[i] = PdfCast<TpdfNumber>(v)->Value();
  }
  return true;
}

// The first MaxLen code points.
std::string CutToMaxLen(const std::string& AValue, int32_t AMaxLen) {
  // Zero or less means no limit. The cut counts code points, not bytes, so no character is split:
  // "äöü" limited to 2 becomes "äö", four bytes long.
  if (AMaxLen <= 0) return AValue;
  std::u32string cps = Utf8ToUtf32(AValue);
  if (cps.size() <= static_cast<size_t>(AMaxLen)) return AValue;
  cps.resize(static_cast<size_t>(AMaxLen));
  return Utf32ToUtf8(cps);
}

// The shown text of a choice: the display text whose export value equals AValue (the
// last match wins).
std::string ChoiceDisplay(const TpdfField& AField, const std::string& AValue) {
  // A value that matches no option is shown as it is.
  std::string shown = AValue;
  for (size_t i = 0; i < AField.ExportValues.size() && i < AField.Options.size(); ++i)
    if (AField.ExportValues[i] == AValue) shown = AField.Options[i];
  return shown;
}

// The box starts at the origin, so the content is drawn in the widget's own coordinates. Empty
// Resources suffice because the check box drawings use neither fonts nor images.
std::unique_ptr<TpdfStream> FormStream(double W, double H, const TBytes& AData) {
  auto s = std::make_unique<TpdfStream>(nullptr, TBytes());
  TpdfDict* d = s->Dict();
  d->PutName("Type", "XObject");
  d->PutName("Subtype", "Form");
  d->Put("BBox", TpdfRect::Create(0, 0, W, H).ToArray());
  d->Put("Resources", std::make_unique<TpdfDict>());
  PdfSetStreamData(s.get(), AData, true);
  return s;
}

}  // namespace

// Every field once, with the look-ups of PdfFindFieldIndex: the first exact name, else the
// first name equal but for ASCII case.
struct TpdfFormFiller::TFieldIndex {
  // Exact and Folded hold positions in this vector, and the first of several equal names keeps its
  // place in them, so the order must stay as read.
  std::vector<TpdfField> Fields;
  std::unordered_map<std::string, size_t> Exact;
  std::unordered_map<std::string, size_t> Folded;
};

TpdfFormFiller::TpdfFormFiller(TpdfDocument* ADocument, TpdfWriterFonts* AFonts)
    : FDocument(ADocument), FFonts(AFonts), FOwnsFonts(AFonts == nullptr) {
  // Fonts passed in stay the caller's; only a set created here is deleted by the destructor.
  if (FOwnsFonts) FFonts = new TpdfWriterFonts();
}

TpdfFormFiller::~TpdfFormFiller() {
  if (FOwnsFonts) delete FFonts;
}

// Cached records hold dictionary pointers and full names that a structural change makes stale. The
// look-up counter is not reset, so a filler past its first two look-ups goes straight to a new
// index.
void TpdfFormFiller::FieldsChanged() {
  FIndex.reset();
  FKnown.clear();
}

// Hands in a record the caller already has, such as one from PdfReadNewField; stores to exactly
// that name then need no reading.
void TpdfFormFiller::UseField(TpdfField AField) { FKnown.push_back(std::move(AField)); }

// The reference points into FKnown, AScratch or the index, so AScratch has to outlive its use.
// Changes to a scratch record end with the call, while the other two are kept and must be updated
// by each setter along with the document.
TpdfField& TpdfFormFiller::Field(const std::string& AName, std::vector<TpdfField>& AScratch) {
  for (TpdfField& f : FKnown)
    if (f.FullName == AName) return f;
  // A store or two (a new check box is checked, then cleared) read only the fields of
  // their name; more stores pay for the index once.
  if (!FIndex && FLookups++ < 2) {
    AScratch = PdfReadFieldsNamed(FDocument, AName);
    return const_cast<TpdfField&>(Lookup(AScratch, AName));
  }
  if (!FIndex) {
    FIndex = std::make_unique<TFieldIndex>();
    FIndex->Fields = PdfReadFields(FDocument);
    // try_emplace keeps the first of equal names, the same winner PdfFindFieldIndex would pick.
    for (size_t i = 0; i < FIndex->Fields.size(); ++i) {
      FIndex->Exact.try_emplace(FIndex->Fields[i].FullName, i);
      FIndex->Folded.try_emplace(LowerCase(FIndex->Fields[i].FullName), i);
    }
  }
  auto it = FIndex->Exact.find(AName);
  if (it == FIndex->Exact.end()) it = FIndex->Folded.find(LowerCase(AName));
  if (it == FIndex->Folded.end()) throw EpdfError(Format("Formularfeld \"%s\" gibt es nicht.", {AName}));
  return FIndex->Fields[it->second];
}

const TpdfField& TpdfFormFiller::Lookup(const std::vector<TpdfField>& AFields, const std::string& AName) const {
  const int32_t i = PdfFindFieldIndex(AFields, AName);
  if (i < 0) throw EpdfError(Format("Formularfeld \"%s\" gibt es nicht.", {AName}));
  return AFields[static_cast<size_t>(i)];
}

// Fetched once and used for every text appearance; the font name in DA is not consulted, only its
// size and colour.
TpdfWriterFont* TpdfFormFiller::Font() {
  if (!FFont) FFont = FFonts->System("Helvetica", false, false);
  return FFont;
}

// NeedAppearances asks viewers to build the appearances themselves, which would replace those
// drawn here.
void TpdfFormFiller::DropNeedAppearances() {
  if (TpdfDict* acro = FDocument->DictDict(FDocument->Catalog(), "AcroForm")) acro->Remove("NeedAppearances");
}

// Draws the text into a new form XObject of the widget's size, origin at the lower left, and makes
// it the N of a new AP; an earlier AP is replaced with all its entries.
void TpdfFormFiller::BuildTextAppearance(const TpdfField& AField, const TpdfWidget& AWidget, const std::string& AText) {
  const double w = AWidget.Rect.Width(), h = AWidget.Rect.Height();
  const TDefaultAppearance da = ParseDA(AField.DA);
  std::string text = AText;
  // One asterisk per code point, not per byte, so "äb" shows two. Only the drawing is masked; V is
  // stored by the caller.
  if (AField.Password()) text = std::string(CodePointCount(AText), '*');

  auto canvas = TpdfCanvas::CreateForm(FFonts, FDocument, TpdfRect::Create(0, 0, w, h));
  double rgb[3];
  if (MkColor(FDocument, AWidget.Dict, "BG", rgb)) {
    canvas->SetFillColor(rgb[0], rgb[1], rgb[2]);
    canvas->Rectangle(TpdfRect::Create(0, 0, w, h), true, false);
  }
  if (MkColor(FDocument, AWidget.Dict, "BC", rgb)) {
    canvas->SetStrokeColor(rgb[0], rgb[1], rgb[2]);
    canvas->SetLineWidth(1);
    // Inset by half the line width, so the border lies wholly inside the box.
    canvas->Rectangle(TpdfRect::Create(0.5, 0.5, w - 0.5, h - 0.5), false, true);
  }
  TpdfContentBuilder* b = canvas->Builder();
  // The Tx marks enclose the variable text that viewers replace while editing; background and
  // border stay outside. The clip comes after SaveState, so that RestoreState lifts it.
  b->BeginMarked("Tx");
  b->SaveState();
  b->ClipRect(1, 1, w - 2, h - 2);

  TpdfWriterFont* font = Font();
  // A value in a script the field font lacks ("中文", "☃") is drawn with an installed face
  // that has it, not as boxes.
  canvas->SetGlyphFallback(true);
  double size = da.Size;
  // Automatic size: three quarters of the height less 4, at most 12, so a height of 16 gives 9. A
  // single line then shrinks in steps of 0.5 until it fits w - 4 or reaches 4. With height 20,
  // width 104 and a text 10 wide at size 1, it goes from 12 down to 10. Multiline text is wrapped
  // instead, and a size given in DA is never reduced.
  if (!(size > 0)) {
    size = std::min(12.0, (h - 4) * 0.75);
    if (!AField.Multiline() && size > 4) {
      canvas->SetFont(font, 1);
      const double unit = canvas->TextWidth(text);
      // Bounded by the size itself: at most (12 - 4) / 0.5 steps.
      while (unit * size > w - 4) {
        size -= 0.5;
        if (size <= 4) break;
      }
    }
  }
  // Needed even after the fitting, which left the font at its measuring size of 1; the widths
  // taken below depend on it.
  canvas->SetFont(font, size);
  canvas->SetFillColor(da.R, da.G, da.B);
  const TpdfTextAlign align = AField.Alignment == 1 ? taCenter : AField.Alignment == 2 ? taRight : taLeft;
  // MaxLen has to be positive because it divides the width into cells.
  const bool comb = (AField.Flags & kPdfFfComb) != 0 && AField.MaxLen > 0 && !AField.Multiline();
  if (AField.Multiline()) {
    canvas->TextBox(TpdfRect::Create(2, 2, w - 2, h - 2), text, align, 1.2);
  } else if (comb) {
    // Each character is centred in its cell: with width 100 and MaxLen 5 a cell is 20, and the
    // third character, 6 wide, starts at 40 + 7 = 47.
    const double cell = w / AField.MaxLen;
    const std::u32string cps = Utf8ToUtf32(text);
    const size_t n = std::min(cps.size(), static_cast<size_t>(AField.MaxLen));
    const double y = (h - 0.7 * size) / 2;
    for (size_t i = 0; i < n; ++i) {
      const std::string ch = CodePointToUtf8(cps[i]);
      const double cw = canvas->TextWidth(ch);
      canvas->Text(static_cast<double>(i) * cell + (cell - cw) / 2, y, ch);
    }
  } else {
    const double tw = canvas->TextWidth(text);
    // Left and right alignment keep 2 units from the edge. Text wider than the box runs over it
    // and is cut by the clip. The baseline centres a letter height of 0.7 times the size: height
    // 20 and size 10 give 6.5.
    const double x = align == taCenter ? (w - tw) / 2 : align == taRight ? w - 2 - tw : 2;
    canvas->Text(x, (h - 0.7 * size) / 2, text);
  }
  b->RestoreState();
  b->EndMarked();
  const int32_t num = canvas->FinishForm();
  auto ap = std::make_unique<TpdfDict>();
  ap->PutRef("N", num, 0);
  AWidget.Dict->Put("AP", std::move(ap));
}

// Leaves a widget alone whose N already has the state; otherwise the whole AP is replaced by one
// with this state and "Off".
void TpdfFormFiller::EnsureCheckBoxAppearances(const TpdfWidget& AWidget, const std::string& AState) {
  if (TpdfDict* n = FDocument->DictDict(FDocument->DictDict(AWidget.Dict, "AP"), "N"); n && n->Has(AState)) return;
  const double w = AWidget.Rect.Width(), h = AWidget.Rect.Height();
  TpdfContentBuilder b;
  b.StrokeGray(0.3);
  b.LineWidth(0.8);
  b.Rect(0.4, 0.4, w - 0.8, h - 0.8);
  b.Stroke();
  // Taken before the tick is drawn. The builder then goes on, so the checked drawing is the same
  // box plus the tick.
  const TBytes off = b.Bytes();
  // A ninth of the shorter side, at least 1: a box of 18 by 18 gets a line of 2.
  b.LineWidth(std::max(1.0, std::min(w, h) / 9));
  b.LineCap(1);
  b.LineJoin(1);
  b.StrokeGray(0);
  b.MoveTo(0.2 * w, 0.52 * h);
  b.LineTo(0.42 * w, 0.25 * h);
  b.LineTo(0.82 * w, 0.78 * h);
  b.Stroke();
  const int32_t offNum = FDocument->AddObject(FormStream(w, h, off));
  const int32_t onNum = FDocument->AddObject(FormStream(w, h, b.Bytes()));
  auto n = std::make_unique<TpdfDict>();
  n->PutRef(AState, onNum, 0);
  n->PutRef("Off", offNum, 0);
  auto ap = std::make_unique<TpdfDict>();
  ap->Put("N", std::move(n));
  AWidget.Dict->Put("AP", std::move(ap));
}

// ADisplay, when given, is drawn in place of the value and is not cut to MaxLen. The type check
// comes before any change, so a refused field stays as it was.
void TpdfFormFiller::StoreText(const std::string& AName, const std::string& AValue, const std::string* ADisplay,
                               bool ATypeCheck) {
  std::vector<TpdfField> scratch;
  TpdfField& f = Field(AName, scratch);
  if (ATypeCheck && f.FieldType != ftText && f.FieldType != ftCombo && f.FieldType != ftList)
    throw EpdfError(Format("Feld \"%s\" ist kein Textfeld.", {AName}));
  const std::string value = CutToMaxLen(AValue, f.MaxLen);
  f.Dict->PutText("V", value);
  // The record may be a cached one that later calls read, so it follows the dictionary.
  f.Value = value;
  for (const TpdfWidget& w : f.Widgets) BuildTextAppearance(f, w, ADisplay ? *ADisplay : value);
  DropNeedAppearances();
}

void TpdfFormFiller::SetText(const std::string& AName, const std::string& AValue) {
  StoreText(AName, AValue, nullptr, true);
}

// Stores one text and shows another, as a formatted number needs: V "1234.5", drawn as "1.234,50
// EUR". The field type is not checked.
void TpdfFormFiller::SetTextDisplay(const std::string& AName, const std::string& AValue, const std::string& ADisplay) {
  StoreText(AName, AValue, &ADisplay, false);
}

// V receives the export value, while the widgets show the matching display text. Neither the field
// type nor membership in the options is checked.
void TpdfFormFiller::SetChoice(const std::string& AName, const std::string& AValue) {
  std::vector<TpdfField> scratch;
  TpdfField& f = Field(AName, scratch);
  f.Dict->PutText("V", AValue);
  f.Value = AValue;
  const std::string shown = ChoiceDisplay(f, AValue);
  for (const TpdfWidget& w : f.Widgets) BuildTextAppearance(f, w, shown);
  DropNeedAppearances();
}

void TpdfFormFiller::SetChecked(const std::string& AName, bool AChecked) {
  std::vector<TpdfField> scratch;
  TpdfField& f = Field(AName, scratch);
  if (f.FieldType != ftCheckBox) throw EpdfError(Format("Feld \"%s\" ist kein Kontrollkästchen.", {AName}));
  // The field has one V for all its widgets; it takes the first widget's on-state, or "Yes" when
  // that has none.
  const std::string shared = !f.Widgets.empty() && !f.Widgets[0].OnState.empty() ? f.Widgets[0].OnState : "Yes";
  for (TpdfWidget& w : f.Widgets) {
    // A widget with an on-state of its own keeps it: giving it the first widget's name
    // would replace its appearances and lose its state.
    if (w.OnState.empty()) {
      EnsureCheckBoxAppearances(w, shared);
      // Read back so that a cached record knows the new state on the next call.
      w.OnState = OnStateOf(FDocument, w.Dict);
    } else {
      // The state may come from D alone; N then lacks it and appearances are built under the same
      // name.
      EnsureCheckBoxAppearances(w, w.OnState);
    }
    w.Dict->PutName("AS", AChecked ? (w.OnState.empty() ? shared : w.OnState) : "Off");
  }
  f.Dict->PutName("V", AChecked ? shared : "Off");
  f.Value = AChecked ? shared : "Off";
  DropNeedAppearances();
}

// An empty AExportValue clears the group. An unknown one raises before anything is changed, so the
// old choice survives.
void TpdfFormFiller::SetRadio(const std::string& AName, const std::string& AExportValue) {
  std::vector<TpdfField> scratch;
  TpdfField& f = Field(AName, scratch);
  if (!AExportValue.empty() &&
      std::none_of(f.Widgets.begin(), f.Widgets.end(), [&](const TpdfWidget& w) { return w.OnState == AExportValue; }))
    throw EpdfError(Format("Optionsfeld \"%s\" hat keine Option \"%s\".", {AName, AExportValue}));
  // Every widget gets an AS, which switches off the one chosen before. Widgets that share the
  // on-state turn on together.
  for (const TpdfWidget& w : f.Widgets)
    w.Dict->PutName("AS", !AExportValue.empty() && w.OnState == AExportValue ? AExportValue : "Off");
  f.Dict->PutName("V", AExportValue.empty() ? "Off" : AExportValue);
  f.Value = AExportValue.empty() ? "Off" : AExportValue;
  DropNeedAppearances();
}

void TpdfFormFiller::Flatten() {
  // Read from the document, not from the cached records, which may cover only some of the fields.
  const std::vector<TpdfField> fields = PdfReadFields(FDocument);
  bool built = false;
  // Per page: the painting of its widgets, added as one content stream at the end (one
  // stream per widget would nest a q per widget and copy the Contents array each time),
  // the widgets to take out of Annots, and the lowest FlatF number that may be free.
  struct TPageWork {
    TpdfContentBuilder Content;
    bool Painted = false;
    std::unordered_set<const TpdfDict*> Remove;
    int32_t NextName = 1;
  };
  std::unordered_map<int32_t, TPageWork> work;
  // The pages in the order they were first met; walking the hash map would leave the order of
  // changes to chance.
  std::vector<int32_t> order;

  for (const TpdfField& f : fields) {
    for (const TpdfWidget& w : f.Widgets) {
      if (w.PageIndex < 0) continue;
      TpdfPage* page = FDocument->GetPage(w.PageIndex);
      auto [it, fresh] = work.try_emplace(w.PageIndex);
      if (fresh) order.push_back(w.PageIndex);
      TPageWork& pw = it->second;
      // Marked before the checks below, so a widget that is hidden or has nothing to paint also
      // leaves the page.
      pw.Remove.insert(w.Dict);

      // Only text and choice fields with a value, an area and no AP are drawn here; existing
      // appearances are painted as they are.
      if (!FDocument->DictDict(w.Dict, "AP") && (f.FieldType == ftText || f.FieldType == ftCombo || f.FieldType == ftList) &&
          !f.Value.empty() && w.Rect.Width() > 0 && w.Rect.Height() > 0) {
        BuildTextAppearance(f, w, ChoiceDisplay(f, f.Value));
        built = true;
      }
      // Looked up after the step above, which may just have created it. N is either the drawing
      // itself or a dictionary of states from which AS picks, with "Off" when AS is missing.
      TpdfObject* n = FDocument->Resolve(FDocument->DictGet(FDocument->DictDict(w.Dict, "AP"), "N"));
      TpdfStream* stream = PdfCast<TpdfStream>(n);
      if (auto* states = PdfCast<TpdfDict>(n))
        stream = FDocument->ResolveStream(states->Get(FDocument->ResolveName(w.Dict->Get("AS"), "Off")));
      // The value 2 is the Hidden bit of the annotation flags. Truncating first keeps a fraction
      // from rounding into another set of flags: 2.7 stays 2.
      const int64_t flags = static_cast<int64_t>(FieldClampedRound(std::trunc(FDocument->ResolveNumber(w.Dict->Get("F"), 0))));
      if (!stream || (flags & 2)) continue;

      TpdfArray* bboxArr = FDocument->DictArray(stream->Dict(), "BBox");
      TpdfRect bbox = TpdfRect::Create(0, 0, 1, 1);
      if (bboxArr && bboxArr->Count() >= 4) {
        double v[4];
        for (int32_t i = 0; i < 4; ++i) v[i] = FDocument->ResolveNumber(bboxArr->Items(i), 0);
        bbox = TpdfRect::Create(v[0], v[1], v[2], v[3]);
      }
      const TpdfRect box = TpdfMatrix::FromArray(FDocument->DictArray(stream->Dict(), "Matrix")).ApplyRect(bbox);
      // The scale below divides by both sides of the box.
      if (!(box.Width() > 0 && box.Height() > 0)) continue;
      // Moves the box to the origin, scales it to the size of Rect and shifts it there. A box of
      // 50 by 10 at the origin and a Rect of 100 by 20 at (100, 200) give scale 2, and the corner
      // (50, 10) lands on (200, 220).
      const TpdfMatrix place = TpdfMatrix::Translate(-box.Left, -box.Bottom)
                                   .Multiply(TpdfMatrix::Scale(w.Rect.Width() / box.Width(), w.Rect.Height() / box.Height()))
                                   .Multiply(TpdfMatrix::Translate(w.Rect.Left, w.Rect.Bottom));
      int32_t num = FDocument->ObjectNumber(stream);
      // A stream without an object number cannot be referenced from the resources, so a copy is
      // added as an object.
      if (num < 0) num = FDocument->AddObject(stream->Clone());

      TpdfDict* res = page->ResourcesForWrite();
      TpdfDict* xobjects = FDocument->DictDict(res, "XObject");
      if (!xobjects) xobjects = res->Put("XObject", std::make_unique<TpdfDict>());
      std::string name;
      // Names already in the page's resources, for instance from an earlier flattening, are
      // skipped; NextName saves testing them again for each widget.
      for (int32_t k = pw.NextName;; ++k) {
        name = "FlatF" + std::to_string(k);
        if (!xobjects->Has(name)) {
          pw.NextName = k + 1;
          break;
        }
      }
      xobjects->PutRef(name, num, 0);
      // Saving and restoring confines the placement to this one widget.
      pw.Content.SaveState();
      pw.Content.Transform(place);
      pw.Content.DrawXObject(name);
      pw.Content.RestoreState();
      pw.Painted = true;
    }
  }
  for (int32_t index : order) {
    TPageWork& pw = work.at(index);
    TpdfPage* page = FDocument->GetPage(index);
    if (pw.Painted) page->AddContent(pw.Content.Bytes(), false);
    if (TpdfArray* annots = page->Annotations(false)) {
      // Backwards, because Delete shifts the entries behind it. Comparing resolved dictionaries
      // catches referenced and direct entries alike, and other annotations such as links stay.
      for (int32_t k = annots->Count() - 1; k >= 0; --k)
        if (pw.Remove.contains(FDocument->ResolveDict(annots->Items(k)))) annots->Delete(k);
    }
  }
  // Needed only if text was drawn here with the filler's own fonts; a caller who passed fonts
  // finishes them.
  if (built && FOwnsFonts) FFonts->Finish();
  if (TpdfDict* cat = FDocument->Catalog()) cat->Remove("AcroForm");
}

// Unlike Flatten, this finishes the fonts whoever owns them.
void TpdfFormFiller::Finish() { FFonts->Finish(); }

// A height of 16 gives 9 and one of 30 gives 12; the lower bound of 1 keeps the result positive
// for boxes of height 4 or less.
double PdfFieldTextSize(const TpdfField& AField, double AHeight) {
  const double size = ParseDA(AField.DA).Size;
  // Size 0 is automatic: as the appearance of a one-line value is drawn before fitting its width.
  return size > 0 ? size : std::max(1.0, std::min(12.0, (AHeight - 4) * 0.75));
}
