// Document-wide form operations: the tab order of the pages' annotations, and field
// values written to and read from FDF and XFDF form data.
#include <algorithm>
#include <cmath>
#include <unordered_map>
#include <unordered_set>

#include "pdf/core/zefPdf.Document.h"
#include "pdf/core/zefPdf.Limits.h"
#include "pdf/core/zefPdf.Objects.h"
#include "pdf/forms/zefPdf.Comments.h"
#include "pdf/forms/zefPdf.FormDesign.h"
#include "platform/rtl/zefRtl.Unicode.h"

namespace {

constexpr double kTabTolerance = 4;

double Finite(double AValue) { return std::isfinite(AValue) ? AValue : 0; }

// At most the tolerance apart, with the slack of two coordinates that count as equal.
bool WithinTolerance(double A, double B) {
  const double slack = std::max(1e-12, 1e-12 * std::min(std::fabs(A), std::fabs(B)));
  return std::fabs(A - B) <= kTabTolerance + slack;
}

TpdfRect AnnotRect(TpdfDocument* ADocument, TpdfObject* AEntry) {
  TpdfArray* rect = ADocument->DictArray(ADocument->ResolveDict(AEntry), "Rect");
  if (!rect || rect->Count() < 4) return {};
  double v[4];
  for (int32_t i = 0; i < 4; ++i) v[i] = Finite(ADocument->ResolveNumber(rect->Items(i), 0));
  return TpdfRect::Create(v[0], v[1], v[2], v[3]);
}

// An FDF string: literal when every character is printable ASCII other than a
// parenthesis or backslash, else UTF-16 code units in a FEFF hex string.
std::string FdfString(const std::string& AText) {
  const bool literal = std::all_of(AText.begin(), AText.end(), [](char ch) {
    const auto c = static_cast<unsigned char>(ch);
    return c >= 32 && c <= 126 && c != '(' && c != ')' && c != '\\';
  });
  if (literal) return "(" + AText + ")";
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out = "<FEFF";
  for (char16_t unit : Utf8ToUtf16(AText)) {
    for (int32_t shift = 12; shift >= 0; shift -= 4) out += kHex[(unit >> shift) & 15];
  }
  return out + ">";
}

// A value of FDF data: a string decoded, a name as it is, anything else empty.
std::string FdfValueText(TpdfDocument* ADocument, TpdfObject* AValue) {
  TpdfObject* v = ADocument->Resolve(AValue);
  if (auto* s = PdfCast<TpdfString>(v)) return s->AsText();
  if (auto* n = PdfCast<TpdfName>(v)) return n->Value();
  return "";
}

using TValues = std::unordered_map<std::string, std::string>;
using TNames = std::unordered_set<std::string_view>;

void ReadFdf(const TBytes& AData, const TNames& ANames, TValues& AValues) {
  TBytes copy = AData;
  copy[1] = 'P';
  const std::unique_ptr<TpdfDocument> fdf = TpdfDocument::LoadFromBytes(std::move(copy));
  TpdfArray* list = fdf->DictArray(fdf->DictDict(fdf->Catalog(), "FDF"), "Fields");
  for (int32_t i = 0; list && i < list->Count(); ++i) {
    TpdfDict* entry = fdf->ResolveDict(list->Items(i));
    if (!entry) continue;
    std::string name = FdfValueText(fdf.get(), entry->Get("T"));
    if (!ANames.contains(name)) continue;
    AValues[std::move(name)] = FdfValueText(fdf.get(), entry->Get("V"));
  }
}

// The values of XFDF field elements; nested field elements give dotted names. A field
// element takes the text of its first direct value element, or the empty text when it
// has neither a value element nor field elements inside.
class TXfdfFields final : public zef::pdf::comments::TXfdfHandler {
 public:
  TXfdfFields(const TNames& ANames, TValues& AValues) : FNames(ANames), FValues(AValues) {}

  void StartTag(const zef::pdf::comments::TXfdfTag& ATag) override {
    if (ATag.Name == "field") {
      const std::string* name = nullptr;
      for (const auto& [key, value] : ATag.Attrs)
        if (key == "name") {
          name = &value;
          break;
        }
      if (name && FFieldDepth < static_cast<size_t>(TpdfStructureLimits::kXfdfFieldDepth)) {
        if (TFrame* parent = InnermostField()) parent->HasChildField = true;
        TFrame frame{fkField, FPath.size(), FFieldDepth};
        if (FFieldDepth > 0) FPath += '.';
        FPath += *name;
        ++FFieldDepth;
        if (FFieldValues.size() < FFieldDepth) FFieldValues.resize(FFieldDepth);
        FFieldValues[frame.Slot].clear();
        FFrames.push_back(frame);
        if (ATag.Empty) EndTag();
        return;
      }
    } else if (ATag.Name == "value" && !FFrames.empty() && FFrames.back().Kind == fkField && !FFrames.back().HasValue) {
      FFrames.back().HasValue = true;
      if (!ATag.Empty) FFrames.push_back(TFrame{fkValue, 0, FFrames.back().Slot});
      return;
    }
    if (!ATag.Empty) FFrames.push_back(TFrame{fkOther, 0, 0});
  }

  void EndTag() override {
    if (FFrames.empty()) return;
    const TFrame frame = FFrames.back();
    FFrames.pop_back();
    if (frame.Kind != fkField) return;
    // A parent element without a value of its own names no field.
    if ((frame.HasValue || !frame.HasChildField) && FNames.contains(FPath))
      FValues[FPath] = zef::pdf::comments::PdfXfdfDecodeEntities(FFieldValues[frame.Slot]);
    FPath.resize(frame.PathLength);
    --FFieldDepth;
  }

  void Text(std::string_view ARaw) override {
    if (!FFrames.empty() && FFrames.back().Kind == fkValue) FFieldValues[FFrames.back().Slot] += ARaw;
  }

  // Elements left open at the end of the data end there.
  void Close() {
    while (!FFrames.empty()) EndTag();
  }

 private:
  enum TFrameKind : uint8_t { fkOther = 0, fkField, fkValue };
  struct TFrame {
    TFrameKind Kind;
    size_t PathLength;  // of FPath before the field's name was added
    size_t Slot;        // a field's, or a value's field's, place in FFieldValues
    bool HasValue = false;
    bool HasChildField = false;
  };

  TFrame* InnermostField() {
    for (auto it = FFrames.rbegin(); it != FFrames.rend(); ++it)
      if (it->Kind == fkField) return &*it;
    return nullptr;
  }

  const TNames& FNames;
  TValues& FValues;
  std::vector<TFrame> FFrames;
  std::string FPath;   // the dotted name of the innermost open field element
  std::vector<std::string> FFieldValues;  // raw value text per open field element, by depth
  size_t FFieldDepth = 0;
};

}  // namespace

namespace zef::pdf::detail {

std::vector<size_t> PdfTabOrderPermutation(const std::vector<TpdfRect>& ARects, TpdfTabOrder AOrder) {
  std::vector<size_t> order(ARects.size());
  for (size_t i = 0; i < order.size(); ++i) order[i] = i;
  if (AOrder == toStructure) return order;
  const bool rows = AOrder == toRows;
  // Rows are bands of tops within the tolerance of the band's highest, read left to
  // right; columns bands of lefts within the tolerance of the band's leftmost, read top
  // to bottom. Sorting band by band keeps a strict order for the sort and the result
  // does not depend on the order the annotations came in, but for exact ties.
  auto band = [&](size_t I) { return rows ? -ARects[I].Top : ARects[I].Left; };
  auto within = [&](size_t I) { return rows ? ARects[I].Left : -ARects[I].Top; };
  std::stable_sort(order.begin(), order.end(), [&](size_t A, size_t B) { return band(A) < band(B); });
  for (size_t first = 0; first < order.size();) {
    size_t last = first + 1;
    while (last < order.size() && WithinTolerance(band(order[first]), band(order[last]))) ++last;
    std::stable_sort(order.begin() + static_cast<std::ptrdiff_t>(first), order.begin() + static_cast<std::ptrdiff_t>(last),
                     [&](size_t A, size_t B) { return within(A) < within(B); });
    first = last;
  }
  return order;
}

}  // namespace zef::pdf::detail

void PdfSetTabOrder(TpdfDocument* ADocument, TpdfTabOrder AOrder) {
  static constexpr const char* kTabs[] = {"R", "C", "S"};
  const int32_t pages = ADocument->PageCount();
  for (int32_t p = 0; p < pages; ++p) {
    TpdfPage* page = ADocument->GetPage(p);
    TpdfArray* annots = page->Annotations(false);
    if (!annots || annots->Count() == 0) continue;
    page->Dict()->PutName("Tabs", kTabs[AOrder]);
    if (AOrder == toStructure) continue;
    std::vector<TpdfObjectPtr> entries(static_cast<size_t>(annots->Count()));
    std::vector<TpdfRect> rects(entries.size());
    for (int32_t k = annots->Count() - 1; k >= 0; --k) {
      rects[static_cast<size_t>(k)] = AnnotRect(ADocument, annots->Items(k));
      entries[static_cast<size_t>(k)] = annots->Extract(k);
    }
    for (size_t k : zef::pdf::detail::PdfTabOrderPermutation(rects, AOrder)) annots->Add(std::move(entries[k]));
  }
}

TBytes PdfExportFormData(TpdfDocument* ADocument, TpdfFormDataFormat AFormat, const std::string& ASourceFile) {
  using zef::pdf::comments::PdfXfdfPrologue;
  std::string out;
  if (AFormat == fdXfdf) out = PdfXfdfPrologue(ASourceFile) + "<fields>\n";
  else out = "%FDF-1.2\n1 0 obj\n<< /FDF << /Fields [";
  for (const TpdfField& f : PdfReadFields(ADocument)) {
    if (f.FieldType == ftPushButton || f.FieldType == ftSignature) continue;
    const bool button = f.FieldType == ftCheckBox || f.FieldType == ftRadio;
    const std::string value = button && f.Value.empty() ? std::string("Off") : f.Value;
    if (AFormat == fdXfdf) {
      out += "<field name=\"" + PdfXmlEscape(f.FullName, true) + "\"><value>" + PdfXmlEscape(value, false) +
             "</value></field>\n";
    } else {
      out += "<< /T " + FdfString(f.FullName) + " /V ";
      out += button ? "/" + PdfEscapeName(value) : FdfString(value);
      out += " >> ";
    }
  }
  if (AFormat == fdXfdf) out += "</fields>\n</xfdf>\n";
  else out += "] >> >>\nendobj\ntrailer\n<< /Root 1 0 R >>\n%%EOF\n";
  return TBytes(out.begin(), out.end());
}

int32_t PdfImportFormData(TpdfDocument* ADocument, const TBytes& AData) {
  const std::vector<TpdfField> fields = PdfReadFields(ADocument);
  // Only names the document has are kept: the data may name any number of others.
  TNames names;
  for (const TpdfField& f : fields) names.insert(f.FullName);
  TValues values;
  static constexpr std::string_view kFdf = "%FDF";
  if (AData.size() >= kFdf.size() && std::equal(kFdf.begin(), kFdf.end(), AData.begin())) {
    ReadFdf(AData, names, values);
  } else {
    const std::string text = Utf8Sanitized(std::string_view(reinterpret_cast<const char*>(AData.data()), AData.size()));
    TXfdfFields reader(names, values);
    zef::pdf::comments::PdfXfdfScan(text, reader);
    reader.Close();
  }

  int32_t count = 0;
  TpdfFormFiller filler(ADocument, nullptr);
  try {
    for (const TpdfField& f : fields) {
      auto it = values.find(f.FullName);
      if (it == values.end()) continue;
      const std::string& v = it->second;
      switch (f.FieldType) {
        case ftCheckBox: filler.SetChecked(f.FullName, !v.empty() && v != "Off"); break;
        case ftText: filler.SetText(f.FullName, v); break;
        case ftRadio: filler.SetRadio(f.FullName, v == "Off" ? std::string() : v); break;
        case ftCombo:
        case ftList: filler.SetChoice(f.FullName, v); break;
        default: continue;
      }
      ++count;
    }
  } catch (...) {
    // The fields set so far keep their values, and their appearances their fonts.
    try {
      filler.Finish();
    } catch (const std::exception&) {
    }
    throw;
  }
  filler.Finish();
  PdfRunFormCalculations(ADocument);
  return count;
}
