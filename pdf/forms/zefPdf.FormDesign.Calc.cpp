// Form calculations: the pass through the form script host, and the built-in evaluator of
// the AFSimple_Calculate scripts that field design writes, for when the host fails.
#include <algorithm>
#include <atomic>
#include <cmath>
#include <unordered_map>

#include "pdf/core/zefPdf.Document.h"
#include "pdf/core/zefPdf.Objects.h"
#include "pdf/forms/zefPdf.FormDesign.h"
#include "platform/rtl/zefRtl.Unicode.h"

namespace {

// More places than a double carries would only be noise; a crafted script must not make
// the picture of the format grow without bound.
constexpr int32_t kMaxDecimals = 15;

// Set once while the program starts (by the script library's registration).
std::atomic<TpdfFormCalculationHost> gCalculationHost{nullptr};

// The text of a value: a string decoded, anything else empty.
std::string StringText(TpdfDocument* ADocument, TpdfObject* AValue) {
  auto* s = PdfCast<TpdfString>(ADocument->Resolve(AValue));
  return s ? s->AsText() : std::string();
}

// The text between AOpen and the next ")" (to the end without one) split at commas;
// empty when AOpen does not occur.
std::vector<std::string> CallArguments(const std::string& AScript, std::string_view AOpen, size_t AFrom = 0) {
  const size_t start = AScript.find(AOpen, AFrom);
  if (start == std::string::npos) return {};
  const size_t begin = start + AOpen.size();
  size_t end = AScript.find(')', begin);
  if (end == std::string::npos) end = AScript.size();
  std::vector<std::string> pieces;
  size_t from = begin;
  while (true) {
    const size_t comma = AScript.find(',', from);
    if (comma == std::string::npos || comma >= end) {
      pieces.push_back(AScript.substr(from, end - from));
      break;
    }
    pieces.push_back(AScript.substr(from, comma - from));
    from = comma + 1;
  }
  return pieces;
}

std::string StripChars(const std::string& AText, std::string_view AChars) {
  size_t b = 0, e = AText.size();
  while (b < e && AChars.find(AText[b]) != std::string_view::npos) ++b;
  while (e > b && AChars.find(AText[e - 1]) != std::string_view::npos) --e;
  return AText.substr(b, e - b);
}

// The number format of a field's format script: whether it groups with "." and writes
// decimals with "," (separator styles 2 and 3).
bool GermanFormat(TpdfDocument* ADocument, TpdfDict* AFieldDict) {
  const std::vector<std::string> args =
      CallArguments(PdfFieldActionScript(ADocument, AFieldDict, "F"), "AFNumber_Format(");
  if (args.size() < 2) return false;
  int32_t style = 0;
  return TryStrToInt(Trim(args[1]), style) && (style == 2 || style == 3);
}

}  // namespace

namespace zef::pdf::detail {

int32_t PdfRunFormCalculationsWith(TpdfDocument* ADocument, int32_t (*ARunHost)(TpdfDocument*)) {
  try {
    return ARunHost(ADocument);
  } catch (const std::exception&) {
    // The host could not run the form's scripts; the values it stored before stay.
  }
  return PdfRunSimpleCalculations(ADocument);
}

bool PdfParseFormNumberAs(const std::string& AText, bool AGerman, double& AValue) {
  std::string kept;
  size_t commas = 0, dots = 0, lastComma = std::string::npos, lastDot = std::string::npos;
  for (char ch : AText) {
    if ((ch < '0' || ch > '9') && ch != ',' && ch != '-' && ch != '.') continue;
    if (ch == ',') ++commas, lastComma = kept.size();
    if (ch == '.') ++dots, lastDot = kept.size();
    kept += ch;
  }
  const bool commaDecimal = lastComma != std::string::npos && (lastDot == std::string::npos || lastComma > lastDot);
  std::string number;
  if (AGerman || commaDecimal) {
    for (char ch : kept)
      if (ch != '.') number += ch == ',' ? '.' : ch;
  } else {
    // "1.234.567" is grouped: no number has two decimal points.
    const bool grouped = dots >= 2 && commas == 0;
    for (char ch : kept)
      if (ch != ',' && !(grouped && ch == '.')) number += ch;
  }
  if (number.empty()) return false;
  return TryStrToFloat(number, AValue);
}

}  // namespace zef::pdf::detail

bool PdfParseFormNumber(const std::string& AText, double& AValue) {
  return zef::pdf::detail::PdfParseFormNumberAs(AText, false, AValue);
}

std::string PdfFormatFormNumber(int32_t ADecimals, const std::string& ACurrency, double AValue) {
  const int32_t decimals = std::clamp(ADecimals, 0, kMaxDecimals);
  std::string picture = "#,##0";
  if (decimals > 0) picture += "." + std::string(static_cast<size_t>(decimals), '0');
  std::string text = FormatFloat(picture, AValue, TFormatSettings::German());
  if (!ACurrency.empty()) text += " " + ACurrency;
  return text;
}

std::string PdfFieldActionScript(TpdfDocument* ADocument, TpdfDict* AFieldDict, const std::string& AKey) {
  TpdfDict* action = ADocument->DictDict(ADocument->DictDict(AFieldDict, "AA"), AKey);
  if (!action) return "";
  TpdfObject* js = ADocument->Resolve(action->Get("JS"));
  if (auto* s = PdfCast<TpdfString>(js)) return s->AsText();
  if (auto* st = PdfCast<TpdfStream>(js)) {
    const TBytes data = ADocument->StreamData(st);
    return Utf8Sanitized(std::string_view(reinterpret_cast<const char*>(data.data()), data.size()));
  }
  return "";
}

int32_t PdfRunFormCalculations(TpdfDocument* ADocument) {
  const TpdfFormCalculationHost host = gCalculationHost.load();
  if (!host) return PdfRunSimpleCalculations(ADocument);
  return zef::pdf::detail::PdfRunFormCalculationsWith(ADocument, host);
}

void PdfSetFormCalculationHost(TpdfFormCalculationHost AHost) { gCalculationHost.store(AHost); }

int32_t PdfRunSimpleCalculations(TpdfDocument* ADocument) {
  const std::vector<TpdfField> fields = PdfReadFields(ADocument);
  std::unordered_map<std::string, const TpdfField*> byName;
  std::unordered_map<const TpdfDict*, std::vector<const TpdfField*>> byDict;
  for (const TpdfField& f : fields) {
    byName[f.FullName] = &f;
    byDict[f.Dict].push_back(&f);
  }
  TpdfArray* co = ADocument->DictArray(ADocument->DictDict(ADocument->Catalog(), "AcroForm"), "CO");
  if (!co) return 0;
  // Whether an operand's own format reads "." as grouping, once per field.
  std::unordered_map<const TpdfDict*, bool> german;
  auto isGerman = [&](TpdfDict* ADict) {
    auto [it, fresh] = german.try_emplace(ADict, false);
    if (fresh) it->second = GermanFormat(ADocument, ADict);
    return it->second;
  };

  TpdfFormFiller filler(ADocument, nullptr);
  int32_t changed = 0;
  try {
    for (int32_t i = 0; i < co->Count(); ++i) {
      TpdfDict* d = ADocument->ResolveDict(co->Items(i));
      if (!d) continue;
      const std::string script = PdfFieldActionScript(ADocument, d, "C");
      static constexpr std::string_view kCall = "AFSimple_Calculate(\"";
      const size_t at = script.find(kCall);
      if (at == std::string::npos) continue;
      const std::string op = script.substr(at + kCall.size(), 3);

      std::vector<double> values;
      for (const std::string& piece : CallArguments(script, "new Array(", at)) {
        const std::string name = StripChars(Trim(piece), "\"'");
        auto it = byName.find(name);
        if (it == byName.end()) continue;
        double v = 0;
        if (!zef::pdf::detail::PdfParseFormNumberAs(StringText(ADocument, it->second->Dict->Get("V")),
                                                    isGerman(it->second->Dict), v))
          v = 0;
        values.push_back(v);
      }
      if (values.empty()) continue;

      double result = 0;
      if (op == "SUM" || op == "AVG") {
        for (double v : values) result += v;
        if (op == "AVG") result /= static_cast<double>(values.size());
      } else if (op == "PRD") {
        result = 1;
        for (double v : values) result *= v;
      } else if (op == "MIN") {
        result = *std::min_element(values.begin(), values.end());
      } else if (op == "MAX") {
        result = *std::max_element(values.begin(), values.end());
      }

      const std::string format = PdfFieldActionScript(ADocument, d, "F");
      std::string text;
      if (format.find("AFNumber_Format(") == std::string::npos) {
        text = FloatToStr(result);
      } else {
        const std::vector<std::string> args = CallArguments(format, "AFNumber_Format(");
        int32_t decimals = 2;
        if (!TryStrToInt(Trim(args[0]), decimals)) decimals = 2;
        const std::string currency = args.size() >= 5 ? Trim(StripChars(Trim(args[4]), "\"")) : std::string();
        text = PdfFormatFormNumber(decimals, currency, result);
      }
      if (text == StringText(ADocument, d->Get("V"))) continue;
      auto targets = byDict.find(d);
      // A CO entry that is no terminal field has nothing to show the value in.
      if (targets == byDict.end()) continue;
      for (const TpdfField* f : targets->second) filler.SetText(f->FullName, text);
      ++changed;
    }
  } catch (...) {
    // The values written so far stay; their appearances need the fonts they use.
    try {
      filler.Finish();
    } catch (const std::exception&) {
    }
    throw;
  }
  filler.Finish();
  return changed;
}
