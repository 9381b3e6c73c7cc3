// What the three learned classifiers of invoice recognition see: the feature vocabulary of the
// party learner (address blocks), the field learner (value segments) and the column learner
// (table columns), and their class names. Stored and shipped models depend on every key as
// written here. Pure functions of their inputs.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "einvoice/recognize/zefEInvoice.Extract.h"
#include "einvoice/recognize/zefEInvoice.Layout.h"
#include "einvoice/recognize/zefEInvoice.Parse.h"
#include "learn/zefLearn.Types.h"

// An address block as the party learner sees it.
struct TeiLearnBlock {
  int32_t Page = 0;
  TeiRect R;
  std::vector<std::string> Texts;  // top to bottom
  double FontSize = 0;
  double MaxFontSize = 0;
  bool Bold = false;  // first line bold
  bool Repeated = false;
  std::string LabelText;  // the block's heading, "" when none
  bool HasPostCode = false;
  bool HasStreet = false;
  bool Boxed = false;
};

// One text segment as the field learner sees it.
struct TeiLearnSegment {
  int32_t Page = 0;
  TeiRect R;
  std::string Text;
  std::string LeftLabel;   // digit-free text of the segment to the left, "" when none
  std::string AboveLabel;  // digit-free text of the segment above, "" when none
  double FontSize = 0;
  bool Bold = false;
  bool Repeated = false;
  bool InTable = false;
  int32_t SegmentIndex = 0;
  int32_t SegmentCount = 0;
  bool LineAbove = false;
  bool LineBelow = false;
  bool InCell = false;
};

// W, H: page width and height; M: the layout's median font size. Sizes that are not positive
// count as an A4 page and 9 points.
std::vector<TzlFeature> EiPartyFeatures(const TeiLearnBlock& B, double W, double H, double M);
std::vector<TzlFeature> EiFieldFeatures(const TeiLearnSegment& S, double W, double H, double M);
// AHeader "" for a column without header; ARelX the left edge relative to the table.
std::vector<TzlFeature> EiColumnFeatures(std::string_view AHeader, std::span<const std::string> ACells, bool AIsLast,
                                         double ARelX);

inline constexpr const char* kEiClassSeller = "verkaeufer";
inline constexpr const char* kEiClassBuyer = "kaeufer";
inline constexpr const char* kEiClassOther = "sonst";

// The field learner's 15 keys.
bool EiIsLearnableField(TeiFieldKey AKey);
// The key's JSON name for a learnable key, "sonst" for every other.
std::string EiFieldClassName(TeiFieldKey AKey);
// Case-sensitive; false for "sonst" and every name of a key that is not learnable.
bool EiFieldKeyOfClass(std::string_view AName, TeiFieldKey& AKey);
// "position", "beschreibung", ... "ignorieren"; "" for crNone.
std::string EiColumnRoleName(TeiColumnRole ARole);

bool EiIsCompanyName(std::string_view AText);
bool EiHasPhone(std::string_view AText);
bool EiHasAmount(std::string_view AText);
// Digits over characters that are not white space; 0 without such characters.
double EiDigitShare(std::string_view AText);
// The normalised label of up to 4 words without digits, "" otherwise.
std::string EiLabelKey(std::string_view AText);
// "datum", "prozent", "betrag", "mengeeinheit", "ganz", "kennung", "text", "sonst"; "" when empty.
std::string EiValueShape(std::string_view AText);

// One training sample of a learner: what it sees and the class it should answer.
struct TeiLearnSample {
  std::vector<TzlFeature> Features;
  std::string ClassName;
};
// Samples of a confirmed draft, described as the recogniser sees the document (it re-runs its
// preparation steps on the layout). Missing inputs or fields give no samples, never errors.
// Party learner: one sample per address block of the first page.
std::vector<TeiLearnSample> EiPartySamples(const TeiDocumentLayout* ALayout, const TeiExtractedInvoice* AInvoice);
// Column learner: one sample per table column that the draft's line values vote for (or that
// holds digits without a vote, as "ignorieren").
std::vector<TeiLearnSample> EiColumnSamples(const TeiDocumentLayout* ALayout, const TeiExtractedInvoice* AInvoice);
// Field learner: one sample per digit-bearing segment outside the table on the first two pages.
std::vector<TeiLearnSample> EiFieldSamples(const TeiDocumentLayout* ALayout, const TeiExtractedInvoice* AInvoice);

// Calibration: observed hit rates per header field key and confidence level (ten points a level,
// 100 alone in level 10), format "zefEInvoice-calibration/1".
class TeiCalibrationStats {
 public:
  void Add(TeiFieldKey AKey, int32_t AConfidence, bool ACorrect);
  // Only levels with at least AMinCount (>= 1) cases; rates pooled to rise with the level.
  std::string ToJson(int32_t AMinCount) const;
  // One line per key and level with cases; "" when nothing was counted.
  std::string Report() const;

 private:
  std::array<std::array<int32_t, 11>, kEiFieldKeyCount> FCount{}, FHit{};
};
// Replaces the process-wide table as a whole; true also for an empty text. A level value that is
// no number raises EConvertError and leaves no calibration.
bool EiLoadCalibration(std::string_view AText);
bool EiCalibrationLoaded();
// AConfidence unchanged without a calibration for the key's level, else the rate in 5..99.
int32_t EiCalibratedConfidence(TeiFieldKey AKey, int32_t AConfidence);
