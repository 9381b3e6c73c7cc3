/*
 * Turns the recogniser's own confidence into the share of cases that proved right at that
 * confidence. Add counts outcomes per field and confidence level, and ToJson writes them as rates
 * that EiLoadCalibration reads back. From then on EiCalibratedConfidence replaces a raw confidence
 * by the rate of its level. The table in force is one shared pointer, exchanged whole under a
 * lock, so a reader keeps a consistent table even while a load runs.
 */
#include <algorithm>
#include <memory>
#include <mutex>

#include "einvoice/recognize/zefEInvoice.Learn.h"
#include "platform/rtl/zefRtl.Json.h"
#include "platform/rtl/zefRtl.Math.h"
#include "platform/rtl/zefRtl.SysUtils.h"

namespace {

constexpr int32_t kLevels = 11;
constexpr const char* kSchema = "zefEInvoice-calibration/1";

using TCalibrationTable = std::array<std::array<double, kLevels>, kEiFieldKeyCount>;

// Ten points share a level and 100 has its own: 87 gives 8, 100 gives 10. Confidences outside 0 to
// 100 fall into the lowest or highest level, so the result is always a valid index.
int32_t LevelOf(int32_t AConfidence) { return std::clamp(AConfidence / 10, 0, kLevels - 1); }

TCalibrationTable EmptyTable() {
  TCalibrationTable t;
  // -1 means "no rate known"; a 0 would count as a measured rate of 0 %.
  for (auto& row : t) row.fill(-1);
  return t;
}

// Recognitions on other threads read the table while the capture workflow may load a new one:
// a load publishes a whole new table, readers take a pointer to the one in force.
struct TCalibration {
  TCalibrationTable Table = EmptyTable();
  bool Loaded = false;
};

std::mutex GCalibrationLock;
std::shared_ptr<const TCalibration> GCalibration = std::make_shared<TCalibration>();

void Publish(std::shared_ptr<const TCalibration> ACalibration) {
  std::lock_guard<std::mutex> lock(GCalibrationLock);
  GCalibration = std::move(ACalibration);
}

std::shared_ptr<const TCalibration> Current() {
  // The lock covers only the copy of the pointer. The caller's copy keeps its table alive after a
  // later Publish, so it can read without the lock.
  std::lock_guard<std::mutex> lock(GCalibrationLock);
  return GCalibration;
}

bool OnlyWhiteSpace(std::string_view AText) {
  return std::all_of(AText.begin(), AText.end(),
                     [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; });
}

}  // namespace

void TeiCalibrationStats::Add(TeiFieldKey AKey, int32_t AConfidence, bool ACorrect) {
  if (AKey >= kEiFieldKeyCount) return;
  const int32_t level = LevelOf(AConfidence);
  ++FCount[AKey][level];
  if (ACorrect) ++FHit[AKey][level];
}

std::string TeiCalibrationStats::ToJson(int32_t AMinCount) const {
  // A level without cases has no rate, whatever the caller asks for.
  const int32_t minCount = std::max(AMinCount, 1);
  TJsonWriter w(TJsonWriteOptions{.EscapeNonAscii = true});
  w.BeginObject();
  w.Key("schema");
  w.String(kSchema);
  w.Key("fields");
  w.BeginObject();
  for (int32_t k = 0; k < kEiFieldKeyCount; ++k) {
    std::array<bool, kLevels> usable{};
    std::array<double, kLevels> rate{}, weight{};
    bool any = false;
    for (int32_t l = 0; l < kLevels; ++l) {
      // Levels with too few cases are written as -1 and take no part in the pooling. A field
      // without a usable level is left out altogether.
      usable[l] = FCount[k][l] >= minCount;
      if (!usable[l]) continue;
      any = true;
      rate[l] = static_cast<double>(FHit[k][l]) / FCount[k][l];
      weight[l] = FCount[k][l];
    }
    if (!any) continue;
    // Pairwise pooling: a higher level never ends below a lower one.
    for (int32_t a = 0; a < kLevels; ++a) {
      if (!usable[a]) continue;
      for (int32_t b = a + 1; b < kLevels; ++b) {
        if (!usable[b] || rate[b] >= rate[a]) continue;
        // Weighted by cases: 0.8 from 10 cases above 0.6 from 30 gives (8 + 18) / 40 = 0.65 for
        // both levels.
        const double mean = (rate[a] * weight[a] + rate[b] * weight[b]) / (weight[a] + weight[b]);
        rate[a] = mean;
        rate[b] = mean;
      }
    }
    w.Key(EiFieldNames[k]);
    w.BeginArray();
    for (int32_t l = 0; l < kLevels; ++l)
      if (usable[l])
        w.Number(static_cast<double>(RoundHalfEven(rate[l] * 1000)) / 1000);
      else
        w.Integer(-1);
    w.EndArray();
  }
  w.EndObject();
  w.EndObject();
  return w.TakeText();
}

std::string TeiCalibrationStats::Report() const {
  std::string out;
  for (int32_t k = 0; k < kEiFieldKeyCount; ++k)
    for (int32_t l = 0; l < kLevels; ++l) {
      const int32_t n = FCount[k][l];
      if (n == 0) continue;
      const int64_t percent = RoundHalfEven(100.0 * FHit[k][l] / n);
      out += Format("  %-18s Stufe %3d: %5d Fälle, %3d %% richtig",
                    {std::string(EiFieldNames[k]), l * 10, n, static_cast<long long>(percent)});
      out += '\n';
    }
  return out;
}

bool EiLoadCalibration(std::string_view AText) {
  // The old table goes first, so that a failed or raising load leaves no calibration.
  Publish(std::make_shared<TCalibration>());
  if (OnlyWhiteSpace(AText)) return true;
  static constexpr std::string_view kBom = "\xEF\xBB\xBF";
  while (AText.starts_with(kBom)) AText.remove_prefix(kBom.size());
  TJsonValue root;
  if (!JsonTryParse(AText, root) || !root.IsObject()) return false;
  const TJsonValue* schema = root.Find("schema");
  if (!schema || !schema->IsString() || schema->AsString() != kSchema) return false;
  const TJsonValue* fields = root.Find("fields");
  if (!fields || !fields->IsObject()) return false;
  // Filled aside and published only when complete; if a value raises below, the empty table
  // published at the start stays in force.
  auto next = std::make_shared<TCalibration>();
  for (size_t i = 0; i < fields->Count(); ++i) {
    TeiFieldKey key;
    const TJsonValue& levels = fields->Item(i);
    // Unknown field names are skipped, not an error. Levels past the last are ignored, and levels
    // the array lacks keep their -1.
    if (!EiFieldKeyByName(fields->Name(i), key) || !levels.IsArray()) continue;
    const size_t n = std::min<size_t>(levels.Count(), kLevels);
    for (size_t l = 0; l < n; ++l) {
      if (!levels.Item(l).IsNumber())
        throw EConvertError(Format("Kalibrierung: Wert %d von \"%s\" ist keine Zahl",
                                   {static_cast<int>(l), fields->Name(i)}));
      next->Table[key][l] = levels.Item(l).AsNumber();
    }
    // Set by the first accepted array. A valid text without a known field returns true, yet
    // EiCalibrationLoaded stays false.
    next->Loaded = true;
  }
  Publish(std::move(next));
  return true;
}

bool EiCalibrationLoaded() { return Current()->Loaded; }

int32_t EiCalibratedConfidence(TeiFieldKey AKey, int32_t AConfidence) {
  if (AKey >= kEiFieldKeyCount) return AConfidence;
  // One pointer serves both the Loaded test and the lookup, so a load in between cannot mix two
  // tables.
  const auto calibration = Current();
  if (!calibration->Loaded) return AConfidence;
  const double x = calibration->Table[AKey][LevelOf(AConfidence)];
  // No rate for this level: the raw confidence stands.
  if (x < 0) return AConfidence;
  // A rate of 0.652 becomes 65. The limits keep the result from 5 to 99, so even a rate of 1.0
  // gives 99.
  return static_cast<int32_t>(std::clamp<int64_t>(RoundHalfEven(x * 100), 5, 99));
}
