#include "htmlviewer/scene/uHtmlViewerSceneSignatures.h"

#include <algorithm>
#include <atomic>
#include <charconv>
#include <cmath>
#include <initializer_list>
#include <limits>
#include <mutex>
#include <type_traits>
#include <unordered_map>
#include <unordered_set>

#include "htmlviewer/layout/uHtmlViewerLayout.h"
#include "htmlviewer/scene/uHtmlViewerSceneCacheKeys.h"
#include "htmlviewer/scene/uHtmlViewerSceneImageKeys.h"
#include "htmlviewer/scene/uHtmlViewerSceneNestedContext.h"
#include "htmlviewer/scene/uHtmlViewerSceneInlineText.h"
#include "htmlviewer/tables/uHtmlViewerTableModel.h"
#include "htmlviewer/text/uHtmlViewerTextMetrics.h"
#include "platform/rtl/zefRtl.Hash.h"
#include "platform/rtl/zefRtl.Unicode.h"

namespace zef::html::detail_signatures {
namespace {

thread_local IHtmlContentSignatureHost* GCurrentHost = nullptr;

std::u16string TrimText(const std::u16string& AText) {
  size_t first = 0, last = AText.size();
  while (first < last && AText[first] <= u' ') ++first;
  while (last > first && AText[last - 1] <= u' ') --last;
  return AText.substr(first, last - first);
}

std::u16string LowerTrimText(const std::u16string& AText) {
  std::u16string s = TrimText(AText);
  for (char16_t& c : s)
    if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c + 32);
  return s;
}

std::u16string_view TrimView(std::u16string_view AText) {
  size_t first = 0, last = AText.size();
  while (first < last && AText[first] <= u' ') ++first;
  while (last > first && AText[last - 1] <= u' ') --last;
  return AText.substr(first, last - first);
}

// One piece of a text hashed as pieces joined by "|": trimmed, and lower-cased (A-Z) if asked.
struct TTextPart {
  std::u16string_view Text;
  bool Lower = false;
};
TTextPart Trimmed(const std::u16string& AText) { return {TrimView(AText), false}; }
TTextPart LowerTrimmed(const std::u16string& AText) { return {TrimView(AText), true}; }

std::string DigestBytes(const std::string& ABytes) { return Hash64Hex(FastHash64(std::string_view(ABytes))); }

// A float as hundredths, rounded half to even; 0 for no number, large ones held inside int64.
int64_t ScaledSingle(float AValue) {
  if (AValue == 0) return 0;  // most fields of a cell or run are unset: no rounding call for them
  const double scaled = static_cast<double>(AValue) * 100.0;
  if (!std::isfinite(scaled)) return 0;
  constexpr double kLimit = 9.0e18;
  return static_cast<int64_t>(std::nearbyint(scaled < -kLimit ? -kLimit : (scaled > kLimit ? kLimit : scaled)));
}

// The fields of one signature, appended in order.
class TSignatureText {
 public:
  TSignatureText() { FText.reserve(512); }
  // The separators are literals: their length is known here, no scan for the end per field.
  template <size_t N>
  TSignatureText& Lit(const char (&AText)[N]) {
    FText.append(AText, N - 1);
    return *this;
  }
  TSignatureText& Raw(const std::string& AText) { FText += AText; return *this; }
  // A digest's lower-case hex digits (nothing for an empty one), as Hex() gives them, without a
  // string of its own per token.
  TSignatureText& DigestHex(const THtmlTextDigest& ADigest) {
    if (ADigest.empty()) return *this;
    static constexpr char kDigits[] = "0123456789abcdef";
    for (const uint8_t b : ADigest.Bytes()) {
      FText += kDigits[b >> 4];
      FText += kDigits[b & 15];
    }
    return *this;
  }
  TSignatureText& R(float AValue) {
    // Most fields are unset: their "0" without the rounding and the digits' conversion.
    if (AValue == 0) {
      FText += '0';
      return *this;
    }
    return Int(ScaledSingle(AValue));
  }
  template <class TInt>
  TSignatureText& N(TInt AValue) {
    if constexpr (std::is_enum_v<TInt>)
      return Int(static_cast<int64_t>(AValue));
    else
      return Int(AValue);
  }
  TSignatureText& B(bool AValue) { FText += AValue ? '1' : '0'; return *this; }
  TSignatureText& L(const std::u16string& AText) {
    // ASCII (family names, keys) is its own UTF-8: lowered in place without two conversions.
    const std::u16string_view v = TrimView(AText);
    if (std::all_of(v.begin(), v.end(), [](char16_t c) { return c < 0x80; })) {
      for (const char16_t c : v) FText += static_cast<char>(c >= u'A' && c <= u'Z' ? c + 32 : c);
      return *this;
    }
    FText += Utf16ToUtf8(LowerTrimText(AText));
    return *this;
  }
  TSignatureText& H(std::u16string_view AText) { FText += Hash64Hex(FastHash64(AText)); return *this; }
  TSignatureText& H(TTextPart APart) { return Parts({APart}); }
  // The hash of the parts joined by "|".
  TSignatureText& Parts(std::initializer_list<TTextPart> AParts) {
    std::u16string joined;
    for (const TTextPart& p : AParts) {
      if (&p != AParts.begin()) joined += u'|';
      const size_t at = joined.size();
      joined += p.Text;
      if (p.Lower)
        for (size_t i = at; i < joined.size(); ++i)
          if (joined[i] >= u'A' && joined[i] <= u'Z') joined[i] = static_cast<char16_t>(joined[i] + 32);
    }
    return H(std::u16string_view(joined));
  }
  // Eight upper-case hex digits, as "%08X" writes them, without a format parse per colour.
  TSignatureText& X(TAlphaColor AColor) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    char buf[8];
    uint32_t v = static_cast<uint32_t>(AColor);
    for (int i = 7; i >= 0; --i, v >>= 4) buf[i] = kHex[v & 15];
    FText.append(buf, sizeof buf);
    return *this;
  }
  const std::string& Text() const { return FText; }
  std::string Digest() const { return DigestBytes(FText); }

 private:
  // The decimal digits appended in place: a signature holds a hundred numbers.
  template <class TInt>
  TSignatureText& Int(TInt AValue) {
    char buf[24];
    const auto end = std::to_chars(buf, buf + sizeof buf, AValue).ptr;
    FText.append(buf, end);
    return *this;
  }
  std::string FText;
};

// The same fields as binary words, hashed at once: numbers as the text has them (hundredths), texts
// as hash and length, so equal words mean equal signature texts without writing one out.
class TSignatureWords {
 public:
  template <size_t N>
  TSignatureWords& Lit(const char (&)[N]) { return *this; }
  TSignatureWords& Raw(const std::string& AText) { return Text(FastHash64(std::string_view(AText)), AText.size()); }
  TSignatureWords& R(float AValue) { return Word(static_cast<uint64_t>(ScaledSingle(AValue))); }
  template <class TInt>
  TSignatureWords& N(TInt AValue) {
    if constexpr (std::is_enum_v<TInt>)
      return Word(static_cast<uint64_t>(static_cast<int64_t>(AValue)));
    else
      return Word(static_cast<uint64_t>(AValue));
  }
  TSignatureWords& B(bool AValue) { return Word(AValue ? 1 : 0); }
  TSignatureWords& L(const std::u16string& AText) { return Part({TrimView(AText), true}); }
  TSignatureWords& H(std::u16string_view AText) { return Text(FastHash64(AText), AText.size()); }
  TSignatureWords& H(TTextPart APart) { return Part(APart); }
  TSignatureWords& Parts(std::initializer_list<TTextPart> AParts) {
    for (const TTextPart& p : AParts) Part(p);
    return *this;
  }
  TSignatureWords& X(TAlphaColor AColor) { return Word(static_cast<unsigned>(AColor)); }
  uint64_t Digest() {
    Flush();
    return FHash;
  }

 private:
  TSignatureWords& Word(uint64_t AValue) {
    if (FCount == kWords) Flush();
    FWords[FCount++] = AValue;
    return *this;
  }
  TSignatureWords& Text(uint64_t AHash, size_t ALength) { return Word(AHash).Word(ALength); }
  TSignatureWords& Part(TTextPart APart) {
    if (!APart.Lower || std::none_of(APart.Text.begin(), APart.Text.end(), [](char16_t c) { return c >= u'A' && c <= u'Z'; }))
      return H(APart.Text);
    std::u16string lower(APart.Text);
    for (char16_t& c : lower)
      if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c + 32);
    return H(std::u16string_view(lower));
  }
  void Flush() {
    FHash = FastHash64(std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(FWords), FCount * sizeof(uint64_t)), FHash);
    FCount = 0;
  }
  static constexpr size_t kWords = 128;
  uint64_t FWords[kWords];
  size_t FCount = 0;
  uint64_t FHash = 0;
};

// The shaping split follows from the run's text, family and direction, and the signature holds
// the last two already: the untrimmed text's hash stands for the split, so that a key splits no
// text into runs.
std::string ShapingSignatureOfRun(const THtmlLayoutRun& ARun) {
  if (ARun.Kind != mlrText || TrimView(ARun.Text).empty()) return {};
  return Hash64Hex(FastHash64(std::u16string_view(ARun.Text)));
}

// Signatures of the cells of the tables being solved, each built once: a table's solving asks for
// the same cell's key at every width and row height it tries, and its cells are measured on the
// task pool's threads too, so the memo is shared by all threads (a cell's address stands for it
// while the scope that holds it lives).
// A cell is keyed with a few extra texts (none, its own text, its row's text); each is kept.
struct TCellMemoEntry {
  IHtmlContentSignatureHost* Host = nullptr;  // for cells with HTML only: the others need none
  bool DependsOnStyles = false;
  std::string Styles;
  std::vector<std::pair<std::u16string, std::string>> Signatures;
  // A cell without HTML: the digest of its fields after the text, the same for every extra text.
  bool HasPlainRest = false;
  uint64_t PlainRest = 0;
  // A verbatim copy shares that digest with the cell it was copied from, while that one is held
  // (its entry's serial tells it from a later cell at the same address).
  uint64_t Serial = 0;
  const THtmlLayoutCell* Source = nullptr;
  uint64_t SourceSerial = 0;
  const THtmlCellFieldsDigest* Carried = nullptr;  // a model cell's, which its copies take along
};
constexpr size_t kCellMemoExtraTexts = 4;
std::mutex GCellMemoLock;
std::unordered_map<const THtmlLayoutCell*, TCellMemoEntry> GCellMemo;
std::atomic<size_t> GCellMemoCells{0};
std::atomic<int64_t> GCellSignaturesBuilt{0};
std::atomic<int64_t> GCellFieldPasses{0};
uint64_t GCellMemoSerial = 0;  // under GCellMemoLock

// Holds the cell (under GCellMemoLock); a new entry copied from a held source links to its root.
void HoldCell(std::vector<const THtmlLayoutCell*>& AOwned, const THtmlLayoutCell& ACell, const THtmlLayoutCell* ASource,
              const THtmlCellFieldsDigest* ACarried = nullptr) {
  const auto [it, added] = GCellMemo.try_emplace(&ACell);
  if (!added) return;
  AOwned.push_back(&ACell);
  it->second.Serial = ++GCellMemoSerial;
  it->second.Carried = ACarried;
  if (!ASource) return;
  const auto source = GCellMemo.find(ASource);
  if (source == GCellMemo.end()) return;
  if (source->second.Source) {
    it->second.Source = source->second.Source;
    it->second.SourceSerial = source->second.SourceSerial;
  } else {
    it->second.Source = ASource;
    it->second.SourceSerial = source->second.Serial;
  }
}

// The entry that keeps the cell's plain digest: its source's while that is held, else its own.
TCellMemoEntry& PlainRestOwner(TCellMemoEntry& AEntry) {
  if (!AEntry.Source) return AEntry;
  const auto source = GCellMemo.find(AEntry.Source);
  return source != GCellMemo.end() && source->second.Serial == AEntry.SourceSerial ? source->second : AEntry;
}

std::string ComputeCellContentSignature(const THtmlLayoutCell& C, const std::u16string& AExtraText,
                                        bool& ADependsOnStyles, bool& AImageDependent);
bool IsPlainCell(const THtmlLayoutCell& C);
uint64_t PlainCellRestDigest(const THtmlLayoutCell& C);
std::string JoinCellSignature(const THtmlLayoutCell& C, const std::u16string& AExtraText, uint64_t ARest);

}  // namespace
}  // namespace zef::html::detail_signatures

using namespace zef::html::detail_signatures;

THtmlContentSignatureHostScope::THtmlContentSignatureHostScope(IHtmlContentSignatureHost* AHost)
    : FPrevious(GCurrentHost) {
  GCurrentHost = AHost;
}

THtmlContentSignatureHostScope::~THtmlContentSignatureHostScope() { GCurrentHost = FPrevious; }

IHtmlContentSignatureHost* CurrentContentSignatureHost() { return GCurrentHost; }

// Without a host the viewport's (or the process's) generation still moves when a picture loads or
// fails: keys built before it must not stand for the picture after it.
int64_t CurrentSignatureImageGeneration() {
  return GCurrentHost ? GCurrentHost->CurrentImageGeneration() : CurrentImageGeneration();
}

bool HtmlHasImageMarkers(const std::u16string& AHtml) {
  if (AHtml.empty()) return false;
  for (const char16_t* marker : {u"<img", u"<picture", u"<svg", u"<canvas", u"<video", u"background=",
                                 u"background-image", u"url("})
    if (CountHtmlMarker(AHtml, marker, 1) != 0) return true;
  return false;
}

bool CellReferencesImages(const THtmlLayoutCell& C) {
  return !TrimText(C.ImageUrl).empty() || !TrimText(C.BackgroundImageUrl).empty() || RunsHaveImage(C.Runs) ||
         HtmlHasImageMarkers(C.ContentHtml) || HtmlHasImageMarkers(C.NestedHtml);
}

std::string FormatScaledSingle(float AValue) { return std::to_string(ScaledSingle(AValue)); }

std::string FormatScaledSingleList(const std::vector<float>& AValues) {
  std::string out;
  for (size_t i = 0; i < AValues.size(); ++i) {
    if (i) out += ',';
    out += FormatScaledSingle(AValues[i]);
  }
  return out;
}

// The UTF-16 units hashed as they are: no conversion per key.
std::string HashContentText(const std::u16string& AText) { return Hash64Hex(FastHash64(std::u16string_view(AText))); }

std::string DigestSignatureText(const std::string& AText) { return DigestBytes(AText); }

namespace zef::html::detail_signatures {
namespace {

template <class TSink>
void WriteLayoutRunFields(TSink& s, const THtmlLayoutRun& ARun) {
  s.N(ARun.Kind).Lit(":").H(Trimmed(ARun.Text)).Lit(":").L(ARun.FontFamily).Lit(":").R(ARun.FontSize).Lit(":");
  s.B(ARun.Bold).B(ARun.Italic).B(ARun.Underline).B(ARun.StrikeThrough);
  if (ARun.WeightClass) s.Lit("w").N(static_cast<int>(ARun.WeightClass));  // only when set: older keys stay
  s.Lit(":");
  s.R(ARun.LineHeight).Lit(":").R(ARun.LetterSpacing).Lit(":");
  // Only when set: older keys stay.
  if (ARun.Rare->WordSpacing != 0 || ARun.Rare->TabSize != 8 || ARun.Rare->TabSizePx != 0)
    s.Lit("ws").R(ARun.Rare->WordSpacing).Lit(":").R(ARun.Rare->TabSize).Lit(":").R(ARun.Rare->TabSizePx).Lit(":");
  s.B(ARun.PreserveWhitespace).B(ARun.PreserveLineBreaks).B(ARun.NoWrapText).Lit(":");
  s.B(ARun.IsStructuralBreak).Lit(":").B(ARun.IsTabStop).Lit(":").R(ARun.TabIntervalPx).Lit(":");
  s.R(ARun.Rare->TabPositionPx).Lit(":").N(ARun.TabAlignment).Lit(":").N(ARun.TabLeader).Lit(":");
  s.N(ARun.TextDirection).Lit(":").N(ARun.UnicodeBidiKind).Lit(":").Raw(ShapingSignatureOfRun(ARun)).Lit(":");
  s.N(ARun.WordBreakKind).Lit(":").N(ARun.OverflowWrapKind).Lit(":");
  s.Parts({LowerTrimmed(ARun.Replaced->ImageUrl), Trimmed(ARun.Replaced->ImageAlt)}).Lit(":");
  s.R(ARun.Replaced->ImageWidth).Lit(":").R(ARun.Replaced->ImageHeight).Lit(":").R(ARun.Replaced->ImageWidthPercent).Lit(":");
  s.R(ARun.Replaced->ImageMaxWidthPercent).Lit(":").R(ARun.Replaced->ImageMaxWidthPx).Lit(":").R(ARun.Replaced->ImageMaxHeightPx).Lit(":");
  s.R(ARun.Replaced->ImageBorderRadius).Lit(":").N(ARun.FormControlKind).Lit(":").L(ARun.Replaced->FormControlKey).Lit(":");
  s.R(ARun.Replaced->FormControlWidth).Lit(":").R(ARun.Replaced->FormControlHeight).Lit(":").R(ARun.Replaced->FormControlMarginLeft).Lit(":");
  s.R(ARun.Replaced->FormControlMarginTop).Lit(":").R(ARun.Replaced->FormControlMarginRight).Lit(":").R(ARun.Replaced->FormControlMarginBottom);
  // The strut of the block around the run sets the height of its lines.
  s.Lit(":").R(ARun.BlockFontSize).Lit(":").R(ARun.BlockLineHeight);
  // Where a picture stands in its line and the room it keeps: each moves the line's advance or height.
  const THtmlLayoutRunReplacedFields& picture = *ARun.Replaced;
  s.Lit(":").R(picture.ImageOffsetX).Lit(":").R(picture.ImageOffsetY).Lit(":").R(picture.ImageMarginRight).Lit(":");
  s.R(picture.ImageMarginBottom).Lit(":").R(picture.ImageRatioHeight).Lit(":");
  s.B(picture.ImageIsBlock).B(picture.ImageAltEmpty).B(picture.ImageKeepsSetBox).B(picture.ImageMiddle).B(picture.ImageBaselineMiddle);
  if (picture.ImageInlineBlock) s.Lit("ib");
  if (picture.ImageLineEdge != mleNone) s.Lit("edge").N(picture.ImageLineEdge);
  s.B(picture.ImageHeightFromRatio);
  if (picture.ImageBrokenReplaced) s.Lit("r");
  if (picture.ImageEdgeOfOwnLine) s.Lit("own");
  // The inline boxes around the run: their sides, their baseline and where a line may break round them.
  const THtmlLayoutRunRareFields& box = *ARun.Rare;
  s.Lit(":").R(box.InlineBoxAbove).Lit(":").R(box.InlineBoxBelow).Lit(":").B(box.InlineBoxBottomOnBaseline).Lit(":");
  s.R(box.KeepTogetherWidth).Lit(":").B(ARun.StartsInlineBlock).B(ARun.EndsInlineBlock);
  s.Lit(":").R(box.BaselineRaise).B(box.RaisedWithoutLineHeight).Lit(":").R(box.PaintLift).Lit(":").R(box.PaintShift);
  if (box.TextRaise != 0) s.Lit(":t").R(box.TextRaise);
}

}  // namespace
}  // namespace zef::html::detail_signatures

std::string BuildLayoutRunSignature(const THtmlLayoutRun& ARun) {
  TSignatureText s;
  WriteLayoutRunFields(s, ARun);
  return s.Text();
}

std::string BuildTextTokenSignature(const THtmlTextLayoutToken& T) {
  const THtmlTokenStyleFields& st = T.Style();
  TSignatureText s;
  s.Lit("k=").N(T.Kind);
  s.Lit("|src=").N(T.SourceParagraphIndex).Lit(":").N(T.SourceFragmentIndex).Lit(":").N(T.SourceNodeId);
  s.Lit(":").N(T.SourceTextOffset).Lit(":").N(T.SourceTextLength);
  s.Lit("|txt=").H(T.Text);
  s.Lit("|collapsed=").R(T.CollapsedTrailingWidth);
  s.Lit("|dir=").N(T.TextDirection).Lit(":").N(T.UnicodeBidiKind).Lit(":").N(T.BidiLevel).Lit(":");
  s.N(T.EmbeddingLevelHint).Lit(":").N(T.BidiContextDepth);
  s.Lit("|shape=").N(T.ClusterCount).Lit(":").B(T.HasComplexClusters).Lit(":").B(T.HasBidiControls).Lit(":");
  s.L(T.Shaping.Script()).Lit(":").L(T.Shaping.Family()).Lit(":").N(T.ShapingRunCount).Lit(":");
  s.DigestHex(T.Shaping.Signature()).Lit(":").B(T.NeedsComplexShaping);
  // Bold, italic, underline and weight bits as stored; strike-out joins as 8.
  const int styles =
      (st.FontStyles & (kHtmlFontBold | kHtmlFontItalic | kHtmlFontUnderline | kHtmlFontWeightMask)) |
      (st.StrikeThrough ? 8 : 0);
  s.Lit("|style=").L(st.FontFamily).Lit(":").R(st.FontSize).Lit(":").N(styles).Lit(":").X(st.FontColor).Lit(":");
  s.X(st.BackgroundColor).Lit(":").R(st.LineHeight).Lit(":").R(st.LetterSpacing).Lit(":").R(T.BaselineOffset);
  s.Lit("|flags=").B(T.PreserveWhitespace).Lit(":").B(T.IsCollapsibleWhitespace).Lit(":").B(st.StrikeThrough).Lit(":");
  s.B(T.IsStructuralBreak).Lit(":").B(T.IsTabStop).Lit(":").R(T.TabIntervalPx()).Lit(":").R(T.TabPositionPx()).Lit(":");
  s.N(T.TabAlignment).Lit(":").N(T.TabLeader);
  s.Lit("|url=").H(LowerTrimText(st.LinkHref));
  s.Lit("|image=").H(LowerTrimText(T.Item().ImageKey)).Lit(":").R(T.Item().ImageBorderRadius);
  if (T.Item().ImageAltInBox) s.Lit(":w").B(T.Item().ImageAltBreaksWords);
  s.Lit("|control=").N(T.FormControlKind).Lit(":").L(T.Item().FormControlKey).Lit(":").R(T.Item().FormControlMarginLeft).Lit(":");
  s.R(T.Item().FormControlMarginTop).Lit(":").R(T.Item().FormControlMarginRight).Lit(":").R(T.Item().FormControlMarginBottom);
  return s.Digest();
}

THtmlCellSignatureMemoScope::THtmlCellSignatureMemoScope(std::span<const THtmlLayoutBlock> ARows)
    : THtmlCellSignatureMemoScope(ARows, {}) {}

THtmlCellSignatureMemoScope::THtmlCellSignatureMemoScope(std::span<const THtmlLayoutBlock> ARows,
                                                         std::span<const THtmlLayoutBlock> ASources) {
  std::lock_guard lock(GCellMemoLock);
  const bool copies = ASources.size() == ARows.size();
  for (size_t r = 0; r < ARows.size(); ++r) {
    const std::vector<THtmlLayoutCell>& cells = ARows[r].CellItems;
    const bool rowCopied = copies && ASources[r].CellItems.size() == cells.size();
    for (size_t c = 0; c < cells.size(); ++c) HoldCell(FOwned, cells[c], rowCopied ? &ASources[r].CellItems[c] : nullptr);
  }
  GCellMemoCells.store(GCellMemo.size(), std::memory_order_relaxed);
}

THtmlCellSignatureMemoScope::THtmlCellSignatureMemoScope(const THtmlTableModel& AModel)
    : THtmlCellSignatureMemoScope(AModel, {}) {}

THtmlCellSignatureMemoScope::THtmlCellSignatureMemoScope(const THtmlTableModel& AModel,
                                                         std::span<const THtmlLayoutBlock> AModelRows) {
  std::lock_guard lock(GCellMemoLock);
  for (const THtmlTableModelCell& cell : AModel.Cells) {
    const THtmlLayoutCell* source = nullptr;
    if (cell.RowIndex >= 0 && static_cast<size_t>(cell.RowIndex) < AModelRows.size() && cell.CellIndex >= 0) {
      const std::vector<THtmlLayoutCell>& items = AModelRows[static_cast<size_t>(cell.RowIndex)].CellItems;
      if (static_cast<size_t>(cell.CellIndex) < items.size()) source = &items[static_cast<size_t>(cell.CellIndex)];
    }
    HoldCell(FOwned, cell.Cell, source, &cell.FieldsDigest);
  }
  GCellMemoCells.store(GCellMemo.size(), std::memory_order_relaxed);
}

THtmlCellSignatureMemoScope::~THtmlCellSignatureMemoScope() {
  std::lock_guard lock(GCellMemoLock);
  for (const THtmlLayoutCell* cell : FOwned) GCellMemo.erase(cell);
  GCellMemoCells.store(GCellMemo.size(), std::memory_order_relaxed);
}

int64_t CellContentSignaturesBuilt() { return GCellSignaturesBuilt.load(std::memory_order_relaxed); }

int64_t CellContentFieldPasses() { return GCellFieldPasses.load(std::memory_order_relaxed); }

void CarryCellFieldsDigests(const THtmlTableModel& AModel, std::span<const THtmlLayoutBlock> AModelRows) {
  std::lock_guard lock(GCellMemoLock);
  for (const THtmlTableModelCell& cell : AModel.Cells) {
    if (cell.FieldsDigest.Get() != 0 || cell.RowIndex < 0 || cell.CellIndex < 0 ||
        static_cast<size_t>(cell.RowIndex) >= AModelRows.size())
      continue;
    const std::vector<THtmlLayoutCell>& items = AModelRows[static_cast<size_t>(cell.RowIndex)].CellItems;
    if (static_cast<size_t>(cell.CellIndex) >= items.size()) continue;
    const auto it = GCellMemo.find(&items[static_cast<size_t>(cell.CellIndex)]);
    if (it == GCellMemo.end()) continue;
    const TCellMemoEntry& owner = PlainRestOwner(it->second);
    if (owner.HasPlainRest) cell.FieldsDigest.Set(owner.PlainRest);
  }
}

std::string BuildCellContentSignature(const THtmlLayoutCell& C, const std::u16string& AExtraText) {
  bool styles = false, images = false;
  if (GCellMemoCells.load(std::memory_order_relaxed) == 0) return ComputeCellContentSignature(C, AExtraText, styles, images);
  IHtmlContentSignatureHost* const host = GCurrentHost;
  // What the kept signatures were built under; the host is asked outside the lock.
  bool held = false, kept = false, keptStyles = false;
  std::string keptDigest;
  {
    std::lock_guard lock(GCellMemoLock);
    const auto it = GCellMemo.find(&C);
    held = it != GCellMemo.end();
    if (held) {
      const TCellMemoEntry& e = it->second;
      // A cell without HTML is keyed by its own fields alone, whichever host asks.
      kept = !e.Signatures.empty() && (!e.DependsOnStyles || e.Host == host);
      keptStyles = e.DependsOnStyles;
      if (kept && (!keptStyles || !host))
        for (const auto& [extra, signature] : e.Signatures)
          if (extra == AExtraText) return signature;
      if (kept && keptStyles) keptDigest = e.Styles;
    }
  }
  if (!held) return ComputeCellContentSignature(C, AExtraText, styles, images);
  // A held cell without HTML hangs on no host: its fields are digested once for all extra texts.
  if (IsPlainCell(C)) {
    bool haveRest = false;
    uint64_t rest = 0;
    {
      std::lock_guard lock(GCellMemoLock);
      const auto it = GCellMemo.find(&C);
      if (it != GCellMemo.end()) {
        const TCellMemoEntry& owner = PlainRestOwner(it->second);
        haveRest = owner.HasPlainRest;
        rest = owner.PlainRest;
        if (!haveRest && it->second.Carried && it->second.Carried->Get() != 0) {
          haveRest = true;
          rest = it->second.Carried->Get();
        }
      }
    }
    if (!haveRest) rest = PlainCellRestDigest(C);
    std::string signature = JoinCellSignature(C, AExtraText, rest);
    std::lock_guard lock(GCellMemoLock);
    const auto it = GCellMemo.find(&C);
    if (it == GCellMemo.end()) return signature;
    TCellMemoEntry& e = it->second;
    if (e.Host || e.DependsOnStyles || !e.Styles.empty()) {
      e.Signatures.clear();
      e.Host = nullptr;
      e.DependsOnStyles = false;
      e.Styles.clear();
    }
    TCellMemoEntry& owner = PlainRestOwner(e);
    owner.HasPlainRest = e.HasPlainRest = true;
    owner.PlainRest = e.PlainRest = rest;
    if (e.Carried) e.Carried->Set(rest);
    if (e.Signatures.size() < kCellMemoExtraTexts &&
        std::none_of(e.Signatures.begin(), e.Signatures.end(), [&](const auto& k) { return k.first == AExtraText; }))
      e.Signatures.emplace_back(AExtraText, signature);
    return signature;
  }
  // HTML cells hang on the host's styles and on whether it sees replaced elements in them.
  if (kept && keptStyles && host && keptDigest == host->EmbeddedStyleDigest() &&
      !host->HasIntrinsicImageElements(TrimText(C.ContentHtml) + TrimText(C.NestedHtml))) {
    std::lock_guard lock(GCellMemoLock);
    const auto it = GCellMemo.find(&C);
    if (it != GCellMemo.end() && it->second.Host == host && it->second.DependsOnStyles && it->second.Styles == keptDigest)
      for (const auto& [extra, signature] : it->second.Signatures)
        if (extra == AExtraText) return signature;
  }
  std::string signature = ComputeCellContentSignature(C, AExtraText, styles, images);
  // Image generations move while images arrive: such cells are keyed afresh each time.
  if (images) return signature;
  const bool dependsOnStyles = styles;
  std::string digest = styles && host ? host->EmbeddedStyleDigest() : std::string();
  IHtmlContentSignatureHost* const keyHost = styles ? host : nullptr;
  std::lock_guard lock(GCellMemoLock);
  const auto it = GCellMemo.find(&C);
  if (it == GCellMemo.end()) return signature;
  TCellMemoEntry& e = it->second;
  // Every signature kept was built under the entry's host and styles.
  if (e.Host != keyHost || e.DependsOnStyles != dependsOnStyles || e.Styles != digest) {
    e.Signatures.clear();
    e.Host = keyHost;
    e.DependsOnStyles = dependsOnStyles;
    e.Styles = std::move(digest);
  }
  if (e.Signatures.size() < kCellMemoExtraTexts &&
      std::none_of(e.Signatures.begin(), e.Signatures.end(), [&](const auto& k) { return k.first == AExtraText; }))
    e.Signatures.emplace_back(AExtraText, signature);
  return signature;
}

namespace zef::html::detail_signatures {
namespace {

// A cell is asked for with several extra texts: its fields after the text are the same for each.
template <class TSink>
void WriteCellRestFields(TSink& s, const THtmlLayoutCell& C, bool& ADependsOnStyles, bool& AImageDependent) {
  s.Lit("|runs=").N(C.Runs.size());
  for (const THtmlLayoutRun& run : C.Runs) {
    s.Lit("|r");
    WriteLayoutRunFields(s, run);
  }
  const std::u16string_view content = TrimView(C.ContentHtml), nested = TrimView(C.NestedHtml);
  s.Lit("|html=").Parts({{content}, {nested}});
  if (!content.empty() || !nested.empty()) {
    IHtmlContentSignatureHost* host = GCurrentHost;
    ADependsOnStyles = true;
    s.Lit("|css=").Raw(host ? host->EmbeddedStyleDigest() : HashContentText(u""));
    const std::u16string html = std::u16string(content) + std::u16string(nested);
    if (host ? host->HasIntrinsicImageElements(html) : HtmlHasIntrinsicImageElements(html)) {
      AImageDependent = true;
      s.Lit("|igen=").N(host ? host->NestedHtmlImageGeneration(html)
                             : NestedHtmlImageGeneration(html, NestedLayoutContext().HostViewport));
    }
  }
  s.Lit("|img=").Parts({LowerTrimmed(C.ImageUrl), Trimmed(C.ImageAlt), LowerTrimmed(C.BackgroundImageUrl)});
  s.Lit("|w=").R(C.WidthPx).Lit(":").R(C.WidthPercent);
  s.Lit("|mw=").R(C.MinWidthPx).Lit(":").R(C.MinWidthPercent);
  s.Lit("|xw=").R(C.MaxWidthPx).Lit(":").R(C.MaxWidthPercent);
  s.Lit("|ih=").R(C.ImageWidth).Lit(":").R(C.ImageHeight).Lit(":").R(C.ImageWidthPercent).Lit(":");
  s.R(C.ImageMaxWidthPercent).Lit(":").R(C.ImageMaxWidthPx).Lit(":").R(C.ImageMaxHeightPx).Lit(":").R(C.ImageBorderRadius).Lit(":").B(C.ImageAltEmpty).B(C.ImageHeightAuto).B(C.ImageKeepsSetBox).B(C.ImageOnBaseline);
  s.Lit("|pad=").R(C.PaddingLeft).Lit(":").R(C.PaddingTop).Lit(":").R(C.PaddingRight).Lit(":").R(C.PaddingBottom);
  s.Lit(":").R(C.PaddingLeftPercent).Lit(":").R(C.PaddingTopPercent).Lit(":").R(C.PaddingRightPercent).Lit(":");
  s.R(C.PaddingBottomPercent).Lit(":").R(C.WrapperInsetLeft).Lit(":").R(C.WrapperInsetRight);
  s.Lit("|chrome=").B(C.HasInlineChrome).Lit(":").R(C.InlineChromeWidthPx).Lit(":").R(C.InlineChromeWidthPercent);
  s.Lit(":").B(C.InlineChromeWidthAuto).Lit(":").N(C.InlineChromeAlign).Lit(":").B(C.InlineChromeUsesCellSurface);
  s.Lit(":").N(C.InlineChromeVerticalAlign);
  if (C.InlineChromeCellFill != 0) s.Lit(":cf").X(C.InlineChromeCellFill).Lit(":").R(C.InlineChromeCellFillRadius);
  s.Lit(":").R(C.InlineChromePaddingLeft).Lit(":").R(C.InlineChromePaddingTop).Lit(":").R(C.InlineChromePaddingRight);
  s.Lit(":").R(C.InlineChromePaddingBottom).Lit(":").R(C.InlineChromeOuterInsetLeft).Lit(":");
  s.R(C.InlineChromeOuterInsetTop).Lit(":").R(C.InlineChromeOuterInsetRight).Lit(":").R(C.InlineChromeOuterInsetBottom);
  s.Lit("|font=").L(C.FontFamily).Lit(":").R(C.FontSize).Lit(":").R(C.LineHeight).Lit(":").R(C.LetterSpacing);
  if (C.WordSpacing != 0) s.Lit(":ws").R(C.WordSpacing);  // only when set: older keys stay
  s.Lit("|flags=").B(C.Bold).B(C.Italic).B(C.Underline).B(C.StrikeThrough).B(C.PreserveWhitespace);
  s.B(C.PreserveLineBreaks).B(C.NoWrapText).B(C.OverflowHidden).B(C.VisibilityHidden).B(C.TableIsPresentation);
  s.B(C.IsSpanContinuation).B(C.IsDivider);
  if (C.WeightClass) s.Lit("w").N(static_cast<int>(C.WeightClass));  // only when set: older keys stay
  s.Lit("|layout=").N(C.Align).Lit(":").N(C.VerticalAlign).Lit(":").N(C.WordBreakKind).Lit(":");
  s.N(C.OverflowWrapKind).Lit(":").N(C.TextTransform).Lit(":").N(C.BoxSizingKind);
  s.Lit("|span=").N(C.ColumnIndex).Lit(":").N(C.ColSpan).Lit(":").N(C.RowSpan);
  s.Lit("|paint=").X(C.BackgroundColor).Lit(":").X(C.FontColor).Lit(":").X(C.BorderColor).Lit(":");
  s.R(C.BorderWidth).Lit(":").R(C.BorderRadius).Lit(":").B(C.HasShadow).Lit(":").R(C.HeightPx);
  s.Lit(":").R(C.CollapsedBorderTop).Lit(":").R(C.CollapsedBorderBottom);
  s.Lit(":").R(C.CollapsedBorderLeft).Lit(":").R(C.CollapsedBorderRight);
  // The picture's own text box and block display, the cell's display and side borders.
  s.Lit("|box=").B(C.ImageIsBlock).Lit(":").R(C.ImageFontSize).Lit(":").R(C.ImageLineHeight).Lit(":");
  s.R(C.ImageLinkBoxWidth).Lit(":").B(C.IsBlockBox).Lit(":").R(C.LineHeightFactor).Lit(":");
  if (!C.ImageFontFamily.empty() || C.ImageLetterSpacing != 0)  // only when set: older keys stay
    s.Lit("alt=").L(C.ImageFontFamily).Lit(":").R(C.ImageLetterSpacing).Lit(":");
  s.B(C.AlignIsTextOnly).Lit(":").N(C.BorderEdges.Bits());
  if (C.AlignIsLegacy) s.Lit(":legacy");  // only when set: older keys stay
  if (C.ImageRatioWidth > 0) s.Lit(":ratio").R(C.ImageRatioWidth);  // only when set: older keys stay
  if (C.ImageAltBreaksAnywhere) s.Lit(":altany");
  if (C.ImageHeldBoxHeight > 0) s.Lit(":held").R(C.ImageHeldBoxHeight).Lit(":").R(C.ImageHeldBoxInsets);
  if (C.RowHeightPx > 0) s.Lit(":row").R(C.RowHeightPx);
  for (const float w : C.BorderSideWidths) s.Lit(":").R(w);
  // Only where a side has a style: older keys stay.
  if (C.BorderSideStyles != THtmlBorderSideStyles{})
    for (const THtmlBorderStyleKind k : C.BorderSideStyles) s.Lit(":s").N(static_cast<int>(k));
}

// The digests of the fields after the text of cells without HTML met so far: the copies a table's
// solving makes of its rows and cells, each at its own address and asked with its own text, its
// row's or none, count as built once.
struct TContentMemoShard {
  std::mutex Lock;
  std::unordered_set<uint64_t> Digests;
};
constexpr size_t kContentMemoShards = 16, kContentMemoShardEntries = 8192;
TContentMemoShard GContentMemo[kContentMemoShards];

// The text part of the signature hashed on the digest of the rest: equal signatures for equal
// field texts, as one digest of both would give. A cell without HTML has the digest of its fields'
// words for the rest, which are equal where the texts are; one with HTML writes its rest out.
bool IsPlainCell(const THtmlLayoutCell& C) { return TrimView(C.ContentHtml).empty() && TrimView(C.NestedHtml).empty(); }

// The digest of the fields' words of a cell without HTML (which neither styles nor images move).
uint64_t PlainCellRestDigest(const THtmlLayoutCell& C) {
  GCellFieldPasses.fetch_add(1, std::memory_order_relaxed);
  bool styles = false, images = false;
  TSignatureWords w;
  WriteCellRestFields(w, C, styles, images);
  const uint64_t rest = w.Digest();
  TContentMemoShard& shard = GContentMemo[rest % kContentMemoShards];
  std::lock_guard lock(shard.Lock);
  if (!shard.Digests.contains(rest)) {
    GCellSignaturesBuilt.fetch_add(1, std::memory_order_relaxed);
    if (shard.Digests.size() >= kContentMemoShardEntries) shard.Digests.clear();
    shard.Digests.insert(rest);
  }
  return rest;
}

std::string JoinCellSignature(const THtmlLayoutCell& C, const std::u16string& AExtraText, uint64_t ARest) {
  TSignatureText head;
  head.Lit("txt=").Parts({Trimmed(AExtraText), Trimmed(C.Text)});
  return Hash64Hex(FastHash64(std::string_view(head.Text()), ARest));
}

std::string ComputeCellContentSignature(const THtmlLayoutCell& C, const std::u16string& AExtraText,
                                        bool& ADependsOnStyles, bool& AImageDependent) {
  if (IsPlainCell(C)) return JoinCellSignature(C, AExtraText, PlainCellRestDigest(C));
  GCellSignaturesBuilt.fetch_add(1, std::memory_order_relaxed);
  GCellFieldPasses.fetch_add(1, std::memory_order_relaxed);
  TSignatureText s;
  WriteCellRestFields(s, C, ADependsOnStyles, AImageDependent);
  return JoinCellSignature(C, AExtraText, FastHash64(std::string_view(s.Text())));
}

}  // namespace
}  // namespace zef::html::detail_signatures

std::string BuildCellMeasureSignature(const THtmlLayoutCell& C, const std::u16string& AExtraText) {
  TSignatureText s;
  s.Lit("measure=").Raw(BuildCellContentSignature(C, AExtraText));
  s.Lit("|link=").H(LowerTrimText(C.LinkHref));
  for (const THtmlLayoutRun& run : C.Runs) s.Lit("|rl").H(LowerTrimText(run.LinkHref));
  s.Lit("|dir=").N(C.TextDirection).Lit(":").N(C.UnicodeBidiKind);
  s.Lit("|pos=").N(C.PositionKind).Lit(":").N(C.ZIndex).Lit(":").B(C.HasPositionLeft).Lit(":").R(C.PositionLeftPx);
  s.Lit(":").B(C.HasPositionTop).Lit(":").R(C.PositionTopPx).Lit(":").B(C.HasPositionRight).Lit(":");
  s.R(C.PositionRightPx).Lit(":").B(C.HasPositionBottom).Lit(":").R(C.PositionBottomPx);
  s.Lit("|flow=").N(C.FloatKind).Lit(":").N(C.ClearKind).Lit(":").N(C.SectionKind).Lit(":").R(C.TextIndent);
  s.Lit(":").B(C.MarginLeftAuto).Lit(":").B(C.MarginRightAuto);
  const float opacity = std::isnan(C.Opacity) ? 1.0f : (C.Opacity < 0 ? 0.0f : (C.Opacity > 1 ? 1.0f : C.Opacity));
  s.Lit("|fx=").R(opacity).Lit(":").B(C.IsolationIsolate).Lit(":").B(C.HasTransform).Lit(":");
  s.R(C.TransformTranslateX).Lit(":").R(C.TransformTranslateY).Lit(":").R(C.TransformScaleX).Lit(":");
  s.R(C.TransformScaleY).Lit(":").R(C.TransformRotationDeg).Lit(":").R(C.TransformOriginX).Lit(":");
  s.R(C.TransformOriginY).Lit(":").B(C.TransformOriginXIsPercent).Lit(":").B(C.TransformOriginYIsPercent).Lit(":");
  s.R(C.TransformSkewXDeg).Lit(":").R(C.TransformSkewYDeg).Lit(":").B(C.HasFilter).Lit(":").R(C.FilterBlurPx);
  s.Lit(":").R(C.FilterBrightness).Lit(":").R(C.FilterGrayscale);
  s.Lit("|clip=").B(C.HasClipPathInset).Lit(":").R(C.ClipPathInsetTop).Lit(":").R(C.ClipPathInsetRight).Lit(":");
  s.R(C.ClipPathInsetBottom).Lit(":").R(C.ClipPathInsetLeft).Lit(":").B(C.ClipPathInsetTopIsPercent).Lit(":");
  s.B(C.ClipPathInsetRightIsPercent).Lit(":").B(C.ClipPathInsetBottomIsPercent).Lit(":");
  s.B(C.ClipPathInsetLeftIsPercent);
  s.Lit("|bg=").N(C.BackgroundSize).Lit(":").N(C.BackgroundRepeat).Lit(":").N(C.BackgroundPositionX).Lit(":");
  s.N(C.BackgroundPositionY).Lit(":").B(C.HasBackgroundWidthPercent).Lit(":").R(C.BackgroundWidthPercent).Lit(":");
  s.B(C.HasBackgroundHeightPercent).Lit(":").R(C.BackgroundHeightPercent).Lit(":").R(C.BackgroundWidthPx).Lit(":");
  s.R(C.BackgroundHeightPx).Lit(":").B(C.HasBackgroundPositionXPercent).Lit(":").R(C.BackgroundPositionXPercent);
  s.Lit(":").B(C.HasBackgroundPositionYPercent).Lit(":").R(C.BackgroundPositionYPercent).Lit(":");
  s.B(C.HasBackgroundPositionXPx).Lit(":").R(C.BackgroundPositionXPx).Lit(":").B(C.HasBackgroundPositionYPx);
  s.Lit(":").R(C.BackgroundPositionYPx);
  return s.Digest();
}

std::string FormatTextBreakToken(bool AHasToken, const THtmlTextLayoutBreakToken& T) {
  if (!AHasToken) return "none";
  TSignatureText s;
  s.N(T.ParagraphIndex).Lit(":").N(T.FragmentIndex).Lit(":").N(T.FragmentTextOffset).Lit(":");
  s.N(T.FragmentTextLength).Lit(":").N(T.TextDirection).Lit(":").N(T.EmbeddingLevelHint).Lit(":");
  s.N(T.BidiContextDepth);
  return s.Text();
}

std::string BuildPaintItemSignature(const THtmlPaintItem& I) {
  std::vector<std::string> tokens;
  tokens.reserve(I.TextTokens.size());
  for (const THtmlTextLayoutToken& token : I.TextTokens) tokens.push_back(BuildTextTokenSignature(token));
  return BuildPaintItemSignature(I, tokens);
}

std::string BuildPaintItemSignature(const THtmlPaintItem& I, const std::vector<std::string>& ATokenSignatures) {
  TSignatureText s;
  s.Lit("k=").N(I.Kind);
  s.Lit("|control=").N(I.FormControlKind).Lit(":").L(I.FormControlKey);
  s.Lit("|sb=").N(I.SourceBlockIndex).Lit(":").N(I.SourceBlockCount);
  s.Lit("|txt=").H(TrimText(I.Text));
  s.Lit("|nested=").H(TrimText(I.Nested().NestedHtml));
  s.Lit("|pad=").R(I.PaddingLeft).Lit(":").R(I.PaddingTop).Lit(":").R(I.PaddingRight).Lit(":").R(I.PaddingBottom);
  const THtmlPaintImageFields& image = I.Image();
  s.Lit("|img=").H(LowerTrimText(image.ImageKey) + u"|" + LowerTrimText(I.Background().BackgroundImageKey));
  s.Lit("|imgfit=").N(image.ObjectFit).Lit(":").N(image.ObjectPositionX).Lit(":").N(image.ObjectPositionY).Lit(":");
  s.B(image.HasObjectPositionXPercent).Lit(":").R(image.ObjectPositionXPercent).Lit(":");
  s.B(image.HasObjectPositionYPercent).Lit(":").R(image.ObjectPositionYPercent).Lit(":");
  s.B(image.HasObjectPositionXPx).Lit(":").R(image.ObjectPositionXPx).Lit(":");
  s.B(image.HasObjectPositionYPx).Lit(":").R(image.ObjectPositionYPx).Lit(":").R(image.ImageWidthHint).Lit(":");
  s.R(image.ImageHeightHint);
  s.Lit("|url=").H(LowerTrimText(I.Url));
  s.Lit("|bt=").Raw(FormatTextBreakToken(I.HasTextBreakToken, I.TextBreakToken()));
  s.Lit("|tok=").N(I.TextTokens.size());
  for (const std::string& token : ATokenSignatures) s.Lit("|t").Raw(token);
  s.Lit("|rows=").N(I.Table().TableRowRects.size());
  s.Lit("|cells=").N(I.Table().TableCells.size());
  for (const THtmlPaintTableCellMeta& m : I.Table().TableCells) {
    s.Lit("|c").N(m.RowIndex).Lit(":").N(m.LastRowIndex).Lit(":").N(m.ColumnIndex).Lit(":").N(m.CellIndex).Lit(":");
    s.N(m.ColSpan).Lit(":").N(m.RowSpan).Lit(":").B(m.IsSpanContinuation).Lit(":").B(m.HasClippedText).Lit(":");
    s.Raw(Utf16ToUtf8(m.ContentResumeSignature)).Lit(":").Raw(FormatTextBreakToken(m.HasTextBreakToken, m.TextBreakToken));
  }
  return s.Digest();
}

std::string BuildCellParagraphsCacheKey(const THtmlLayoutCell& ACell, float AWidth) {
  std::string key = "cell-paragraphs|" + BuildCellContentSignature(ACell, u"") + "|w=" + FormatScaledSingle(AWidth);
  if (CellReferencesImages(ACell)) key += "|img=" + std::to_string(CurrentSignatureImageGeneration());
  return key;
}
