// The records of the HTML layout: blocks, their inline runs and table cells, grid slots and the
// cache entry. Plain values: copying a record copies everything it holds. Lengths are CSS pixels
// unless a name ends in Percent or Deg; a size of 0 or less means not set; colour 0 is none.
// Field order is the order the builder's debug output and the consumers expect.
#pragma once

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "htmlviewer/css/uHtmlViewerStyles.h"
#include "htmlviewer/dom/uHtmlViewerDom.h"
#include "htmlviewer/forms/uHtmlViewerForms.h"

// The ordinals are counted by the debug summary and the cache log: the order is fixed.
enum THtmlLayoutBlockKind : uint8_t {
  mlbParagraph = 0,
  mlbHeading,
  mlbQuote,
  mlbPreformatted,
  mlbListItem,
  mlbTableRow,
  mlbImage,
  mlbRule,
  mlbButton,
  mlbContainer
};
enum THtmlLayoutRunKind : uint8_t { mlrText = 0, mlrImage, mlrFormControl };
// The role a mail template gives an element: hero banner, call to action, footer, speaker, card.
enum THtmlLayoutSectionKind : uint8_t { mlsNone = 0, mlsHero, mlsCta, mlsFooter, mlsSpeaker, mlsCard };
enum THtmlLayoutTableSectionKind : uint8_t { mtsBody = 0, mtsHead, mtsFoot };

// A group of fields few records set, held outside the record so that a plain paragraph, list
// item, text run or paint item does not carry it: a record without the group reads the group's
// defaults and allocates nothing; the first write through Mut() gives it its own. Copies are
// deep, as of a value.
template <typename T>
class THtmlSideRecord {
 public:
  THtmlSideRecord() = default;
  THtmlSideRecord(const THtmlSideRecord& A) : FFields(A.FFields ? std::make_unique<T>(*A.FFields) : nullptr) {}
  THtmlSideRecord(THtmlSideRecord&&) noexcept = default;
  THtmlSideRecord& operator=(const THtmlSideRecord& A) {
    if (this != &A) FFields = A.FFields ? std::make_unique<T>(*A.FFields) : nullptr;
    return *this;
  }
  THtmlSideRecord& operator=(THtmlSideRecord&&) noexcept = default;
  const T& operator*() const { return FFields ? *FFields : Defaults(); }
  const T* operator->() const { return &**this; }
  T& Mut() {
    if (!FFields) FFields = std::make_unique<T>();
    return *FFields;
  }
  bool Has() const { return FFields != nullptr; }
  // The record's own group, null while it reads the defaults: for visits that change what is held.
  T* Held() { return FFields.get(); }
  const T* Held() const { return FFields.get(); }

 private:
  static const T& Defaults() {
    static const T kDefaults;
    return kDefaults;
  }
  std::unique_ptr<T> FFields;
};

// One string or list few records set, held outside the record: empty, it costs one pointer and
// allocates nothing; assigning an empty value frees what it held. Reads give the value (empty
// while none is held), writes through Mut() or the mutating calls give the record its own copy.
// Copies are deep, as of a value.
template <typename T>
class THtmlLayoutColdValue {
 public:
  THtmlLayoutColdValue() = default;
  THtmlLayoutColdValue(const T& A) { *this = A; }
  THtmlLayoutColdValue(T&& A) { *this = std::move(A); }
  THtmlLayoutColdValue(const THtmlLayoutColdValue& A)
      : FValue(A.FValue ? std::make_unique<T>(*A.FValue) : nullptr) {}
  THtmlLayoutColdValue(THtmlLayoutColdValue&&) noexcept = default;
  THtmlLayoutColdValue& operator=(const THtmlLayoutColdValue& A) {
    if (this != &A) FValue = A.FValue ? std::make_unique<T>(*A.FValue) : nullptr;
    return *this;
  }
  THtmlLayoutColdValue& operator=(THtmlLayoutColdValue&&) noexcept = default;
  THtmlLayoutColdValue& operator=(const T& A) {
    if (A.empty()) FValue.reset();
    else if (FValue) *FValue = A;
    else FValue = std::make_unique<T>(A);
    return *this;
  }
  THtmlLayoutColdValue& operator=(T&& A) {
    if (A.empty()) FValue.reset();
    else if (FValue) *FValue = std::move(A);
    else FValue = std::make_unique<T>(std::move(A));
    return *this;
  }
  template <typename U>
    requires(std::is_constructible_v<T, U&&> && !std::is_same_v<std::remove_cvref_t<U>, T> &&
             !std::is_same_v<std::remove_cvref_t<U>, THtmlLayoutColdValue>)
  THtmlLayoutColdValue& operator=(U&& A) {
    return *this = T(std::forward<U>(A));
  }

  const T& Get() const { return FValue ? *FValue : Empty(); }
  operator const T&() const { return Get(); }
  operator std::u16string_view() const
    requires std::is_same_v<T, std::u16string>
  {
    return Get();
  }
  T& Mut() {
    if (!FValue) FValue = std::make_unique<T>();
    return *FValue;
  }
  // The held value, null while the record holds none.
  const T* Held() const { return FValue.get(); }

  bool empty() const { return !FValue || FValue->empty(); }
  size_t size() const { return FValue ? FValue->size() : 0; }
  size_t capacity() const { return FValue ? FValue->capacity() : 0; }
  auto begin() const { return Get().begin(); }
  auto end() const { return Get().end(); }
  auto begin() { return FValue ? FValue->begin() : typename T::iterator{}; }
  auto end() { return FValue ? FValue->end() : typename T::iterator{}; }
  const auto& operator[](size_t I) const { return Get()[I]; }
  auto& operator[](size_t I) { return (*FValue)[I]; }
  const auto& front() const { return Get().front(); }
  const auto& back() const { return Get().back(); }
  auto& front() { return FValue->front(); }
  auto& back() { return FValue->back(); }
  void clear() { FValue.reset(); }
  void shrink_to_fit() {
    if (FValue && FValue->empty()) FValue.reset();
    else if (FValue) FValue->shrink_to_fit();
  }
  void push_back(const typename T::value_type& A) { Mut().push_back(A); }
  void push_back(typename T::value_type&& A) { Mut().push_back(std::move(A)); }
  const auto& at(size_t I) const { return Get().at(I); }
  auto& at(size_t I) { return Mut().at(I); }
  void resize(size_t N) {
    if (N == 0) FValue.reset();
    else Mut().resize(N);
  }
  template <typename... A>
  decltype(auto) emplace_back(A&&... AArgs) { return Mut().emplace_back(std::forward<A>(AArgs)...); }
  template <typename U>
  THtmlLayoutColdValue& operator+=(const U& A) {
    Mut() += A;
    return *this;
  }

  friend bool operator==(const THtmlLayoutColdValue& A, const THtmlLayoutColdValue& B) { return A.Get() == B.Get(); }
  friend bool operator==(const THtmlLayoutColdValue& A, const T& B) { return A.Get() == B; }
  template <typename U>
    requires(!std::is_same_v<std::remove_cvref_t<U>, T> && !std::is_same_v<std::remove_cvref_t<U>, THtmlLayoutColdValue>)
  friend bool operator==(const THtmlLayoutColdValue& A, const U& B) {
    return A.Get() == B;
  }

 private:
  static const T& Empty() {
    static const T kEmpty;
    return kEmpty;
  }
  std::unique_ptr<T> FValue;
};

// One value few records set, held outside the record: a record whose value equals a fresh one's
// holds nothing; reads give the value, an assignment holds it only where it differs. Copies are
// deep, as of a value.
template <typename T>
class THtmlLayoutHeldValue {
 public:
  THtmlLayoutHeldValue() = default;
  THtmlLayoutHeldValue(const T& A) { *this = A; }
  THtmlLayoutHeldValue(const THtmlLayoutHeldValue& A) : FValue(A.FValue ? std::make_unique<T>(*A.FValue) : nullptr) {}
  THtmlLayoutHeldValue(THtmlLayoutHeldValue&&) noexcept = default;
  THtmlLayoutHeldValue& operator=(const THtmlLayoutHeldValue& A) {
    if (this != &A) FValue = A.FValue ? std::make_unique<T>(*A.FValue) : nullptr;
    return *this;
  }
  THtmlLayoutHeldValue& operator=(THtmlLayoutHeldValue&&) noexcept = default;
  THtmlLayoutHeldValue& operator=(const T& A) {
    if (A == Fresh()) FValue.reset();
    else if (FValue) *FValue = A;
    else FValue = std::make_unique<T>(A);
    return *this;
  }
  const T& Get() const { return FValue ? *FValue : Fresh(); }
  operator const T&() const { return Get(); }
  const T* operator->() const { return &Get(); }
  // The held value, null while the record holds none.
  const T* Held() const { return FValue.get(); }

  friend bool operator==(const THtmlLayoutHeldValue& A, const THtmlLayoutHeldValue& B) { return A.Get() == B.Get(); }
  friend bool operator==(const THtmlLayoutHeldValue& A, const T& B) { return A.Get() == B; }

 private:
  static const T& Fresh() {
    static const T kFresh{};
    return kFresh;
  }
  std::unique_ptr<T> FValue;
};

// The fields of an inline picture or form control run, which text runs leave at their defaults.
struct THtmlLayoutRunReplacedFields {
  std::u16string ImageUrl;
  std::u16string ImageAlt;
  float ImageWidth = 0;
  float ImageHeight = 0;
  float ImageWidthPercent = 0;
  float ImageMaxWidthPercent = 0;
  float ImageMaxWidthPx = 0;
  float ImageMaxHeightPx = 0;
  float ImageBorderRadius = 0;
  float ImageOffsetX = 0;
  float ImageMarginRight = 0;  // the space an inline picture keeps after it
  float ImageOffsetY = 0;
  float ImageMarginBottom = 0;  // the room a picture keeps below it on its line
  float ImageRatioHeight = 0;  // of a set-box picture whose CSS height is auto: what its size attributes give
  bool ImageIsBlock = false;  // the image is displayed as a block
  bool ImageAltEmpty = false;  // an alt attribute is given and blank: a broken image shows nothing
  bool ImageKeepsSetBox = false;  // inline-block of a set width and height: broken, it keeps that box
  bool ImageInlineBlock = false;  // displayed inline-block: broken, its set width holds its alternative text
  bool ImageMiddle = false;  // vertical-align:middle: its middle stands half an x-height above the baseline
  bool ImageBaselineMiddle = false;  // with ImageMiddle: its middle stands on the baseline
  THtmlLineEdgeAlign ImageLineEdge = mleNone;  // vertical-align to an edge of its line or of the text
  bool ImageHeightFromRatio = false;  // ImageHeight is the size attributes' shape, given up once it loads
  bool ImageBrokenReplaced = false;  // quirks mode: a broken one of a set box stays replaced, on its bottom edge
  bool ImageEdgeOfOwnLine = false;  // quirks mode: its line edge is that of an inline block's line it holds alone
  std::u16string FormControlKey;
  float FormControlWidth = 0;
  float FormControlHeight = 0;
  float FormControlMarginLeft = 0;
  float FormControlMarginTop = 0;
  float FormControlMarginRight = 0;
  float FormControlMarginBottom = 0;
  TAlphaColor FormControlBorderColor = 0;
  float FormControlBorderWidth = 0;
  float FormControlBorderRadius = 0;
  bool FormControlHasLinearGradient = false;
  float FormControlLinearGradientAngleDeg = 0;
  std::vector<THtmlLinearGradientStop> FormControlLinearGradientStops;
  bool FormControlHasShadow = false;
  float FormControlPaddingLeft = 0;
  float FormControlPaddingTop = 0;
  float FormControlPaddingRight = 0;
  float FormControlPaddingBottom = 0;
  THtmlTextAlign FormControlTextAlign{};
};

// A short text that many records repeat, a font family: each distinct text is stored once for the
// life of the process and a record holds a pointer to it (a run or block of a deep page held a
// copy of its own of "Times New Roman"). Past a bound of distinct texts (a page naming endless
// families) a record holds its own copy instead, so the store stays small.
class THtmlLayoutSharedText {
 public:
  THtmlLayoutSharedText() = default;
  THtmlLayoutSharedText(std::u16string_view AText) { Assign(AText); }
  THtmlLayoutSharedText(const std::u16string& AText) { Assign(AText); }
  THtmlLayoutSharedText(const char16_t* AText) { Assign(AText); }
  THtmlLayoutSharedText(const THtmlLayoutSharedText& A) { CopyFrom(A); }
  THtmlLayoutSharedText(THtmlLayoutSharedText&& A) noexcept : FBits(A.FBits) { A.FBits = 0; }
  ~THtmlLayoutSharedText() { Release(); }
  THtmlLayoutSharedText& operator=(const THtmlLayoutSharedText& A) {
    if (this != &A) {
      Release();
      CopyFrom(A);
    }
    return *this;
  }
  THtmlLayoutSharedText& operator=(THtmlLayoutSharedText&& A) noexcept {
    if (this != &A) {
      Release();
      FBits = A.FBits;
      A.FBits = 0;
    }
    return *this;
  }
  THtmlLayoutSharedText& operator=(std::u16string_view AText) {
    Release();
    Assign(AText);
    return *this;
  }
  THtmlLayoutSharedText& operator=(const std::u16string& AText) { return *this = std::u16string_view(AText); }
  THtmlLayoutSharedText& operator=(const char16_t* AText) { return *this = std::u16string_view(AText); }

  const std::u16string& Get() const { return FBits ? *Text() : Empty(); }
  operator const std::u16string&() const { return Get(); }
  operator std::u16string_view() const { return Get(); }
  bool empty() const { return FBits == 0; }
  size_t size() const { return Get().size(); }
  void clear() { Release(); }
  // The heap bytes the record holds itself: none for a stored text.
  size_t OwnBytes() const {
    if (!(FBits & kOwned)) return 0;
    const size_t units = Text()->capacity();
    return sizeof(std::u16string) + (units > 7 ? units * sizeof(char16_t) : 0);
  }

  friend bool operator==(const THtmlLayoutSharedText& A, const THtmlLayoutSharedText& B) {
    return A.FBits == B.FBits || A.Get() == B.Get();
  }
  friend bool operator==(const THtmlLayoutSharedText& A, std::u16string_view B) { return A.Get() == B; }
  friend bool operator==(const THtmlLayoutSharedText& A, const std::u16string& B) { return A.Get() == B; }
  friend bool operator==(const THtmlLayoutSharedText& A, const char16_t* B) { return A.Get() == B; }

 private:
  // The low bit marks a copy of the record's own; otherwise the text lives in the store.
  static constexpr uintptr_t kOwned = 1;
  const std::u16string* Text() const { return reinterpret_cast<const std::u16string*>(FBits & ~kOwned); }
  static const std::u16string& Empty() {
    static const std::u16string kEmpty;
    return kEmpty;
  }
  void Assign(std::u16string_view AText);
  void CopyFrom(const THtmlLayoutSharedText& A) {
    FBits = (A.FBits & kOwned) ? reinterpret_cast<uintptr_t>(new std::u16string(*A.Text())) | kOwned : A.FBits;
  }
  void Release() {
    if (FBits & kOwned) delete Text();
    FBits = 0;
  }
  uintptr_t FBits = 0;
};

// The fields of a run inside inline blocks or at an editor's tab, which plain text runs leave at
// their defaults.
struct THtmlLayoutRunRareFields {
  float TabPositionPx = 0;
  // The top and bottom sides (margin, border, padding) of the inline blocks around the text: the
  // line box holds them above and below the text's own line.
  float InlineBoxAbove = 0;
  float InlineBoxBelow = 0;
  // Inside an inline block that clips its overflow: its bottom margin edge, not its text's
  // baseline, sits on the line's baseline.
  bool InlineBoxBottomOnBaseline = false;
  // The first run of an inline-block that keeps together: the width of the whole group on one
  // line, which moves to the next line when the rest of this one is narrower.
  float KeepTogetherWidth = 0;
  // Inside sup, sub or vertical-align super and sub: how far the text's baseline stands above the
  // line's (below it when negative).
  float BaselineRaise = 0;
  // Raised text under line-height 0: its inline box is no taller than a point on its middle.
  bool RaisedWithoutLineHeight = false;
  // An inline picture inside super or sub text: how far that text's baseline stands above the line's.
  float TextRaise = 0;
  // Relative offsets of the inline boxes around the text: it is drawn this far up, its line stays.
  float PaintLift = 0;
  // And this far right.
  float PaintShift = 0;
  // Added to each space's advance; a kept tab's stops every TabSize spaces or every TabSizePx.
  float WordSpacing = 0;
  float TabSize = 8;
  float TabSizePx = 0;
};

// A short text a record holds by value, a list marker ("1. ", "12. "): up to seven code units
// live in the record itself, as in a string's own room, in half a string's bytes; a longer one
// goes to the heap. Reads give a view.
class THtmlLayoutShortText {
 public:
  THtmlLayoutShortText() = default;
  THtmlLayoutShortText(std::u16string_view AText) { *this = AText; }
  THtmlLayoutShortText(const THtmlLayoutShortText& A) { *this = A.View(); }
  THtmlLayoutShortText(THtmlLayoutShortText&& A) noexcept { Take(A); }
  ~THtmlLayoutShortText() { Release(); }
  THtmlLayoutShortText& operator=(const THtmlLayoutShortText& A) {
    if (this != &A) *this = A.View();
    return *this;
  }
  THtmlLayoutShortText& operator=(THtmlLayoutShortText&& A) noexcept {
    if (this != &A) {
      Release();
      Take(A);
    }
    return *this;
  }
  THtmlLayoutShortText& operator=(std::u16string_view AText) {
    // The text may lie in this record's own heap copy: the new one is made before it goes.
    if (AText.size() > kInline) {
      std::u16string* held = new std::u16string(AText);
      Release();
      std::memcpy(FUnits, &held, sizeof(held));
      FSize = kOnHeap;
    } else {
      char16_t units[kInline] = {};
      std::copy(AText.begin(), AText.end(), units);
      Release();
      std::copy(units, units + kInline, FUnits);
      FSize = static_cast<uint16_t>(AText.size());
    }
    return *this;
  }
  THtmlLayoutShortText& operator=(const std::u16string& AText) { return *this = std::u16string_view(AText); }
  THtmlLayoutShortText& operator=(const char16_t* AText) { return *this = std::u16string_view(AText); }

  std::u16string_view View() const {
    return FSize == kOnHeap ? std::u16string_view(*Heap()) : std::u16string_view(FUnits, FSize);
  }
  operator std::u16string_view() const { return View(); }
  bool empty() const { return FSize == 0; }
  size_t size() const { return View().size(); }
  // The heap bytes the record holds itself: none for a text in its own room.
  size_t OwnBytes() const {
    if (FSize != kOnHeap) return 0;
    const size_t units = Heap()->capacity();
    return sizeof(std::u16string) + (units > 7 ? units * sizeof(char16_t) : 0);
  }

  friend bool operator==(const THtmlLayoutShortText& A, const THtmlLayoutShortText& B) { return A.View() == B.View(); }
  friend bool operator==(const THtmlLayoutShortText& A, std::u16string_view B) { return A.View() == B; }
  friend bool operator==(const THtmlLayoutShortText& A, const std::u16string& B) { return A.View() == B; }
  friend bool operator==(const THtmlLayoutShortText& A, const char16_t* B) { return A.View() == B; }

 private:
  // The units' room holds the heap text's address instead when the text is longer.
  static constexpr uint16_t kInline = 7;
  static constexpr uint16_t kOnHeap = 0xFFFF;
  static_assert(kInline * sizeof(char16_t) >= sizeof(std::u16string*));
  std::u16string* Heap() const {
    std::u16string* held;
    std::memcpy(&held, FUnits, sizeof(held));
    return held;
  }
  void Take(THtmlLayoutShortText& A) {
    std::copy(A.FUnits, A.FUnits + kInline, FUnits);
    FSize = A.FSize;
    A.FSize = 0;
  }
  void Release() {
    if (FSize == kOnHeap) delete Heap();
    FSize = 0;
  }
  char16_t FUnits[kInline] = {};
  uint16_t FSize = 0;
};

// One piece of inline content with one style: text, an inline image or an inline form control.
// Text is after white-space handling; offsets are UTF-16 units of the source node's decoded text.
struct THtmlLayoutRun {
  // The fields stand by their size (texts and pointers, then numbers, then flags), so that the
  // runs of a deep page carry no padding.
  std::u16string Text;
  uint64_t SourceNodeId = 0;
  THtmlLayoutSharedText FontFamily;
  THtmlLayoutColdValue<std::u16string> LinkHref;
  THtmlSideRecord<THtmlLayoutRunReplacedFields> Replaced;
  THtmlSideRecord<THtmlLayoutRunRareFields> Rare;
  THtmlLayoutHeldValue<THtmlInlineBoxPaint> BoxPaint;  // of the inline box around the text, with BackgroundColor
  int32_t SourceTextOffset = 0;
  int32_t SourceTextLength = 0;
  float FontSize = 0;
  TAlphaColor FontColor = 0xFF000000;
  TAlphaColor BackgroundColor = 0;
  float LineHeight = 0;
  float LetterSpacing = 0;
  // The font size and line height (0: normal) of the strut every line of the run holds: that of
  // the innermost block around it, or of a taller inline box around it (size 0 before one is
  // reached, -1 for none: a block of font size 0, any block of a quirks-mode document).
  float BlockFontSize = 0;
  float BlockLineHeight = 0;
  float TabIntervalPx = 0;
  THtmlLayoutRunKind Kind = mlrText;
  THtmlEditorTabAlignment TabAlignment = hetaLeft;
  THtmlEditorTabLeader TabLeader = hetlNone;
  THtmlTextDirectionKind TextDirection{};
  THtmlUnicodeBidiKind UnicodeBidiKind{};
  THtmlWordBreakKind WordBreakKind{};
  THtmlOverflowWrapKind OverflowWrapKind{};
  THtmlViewerFormControlKind FormControlKind = hfckNone;
  // One bit each, packed together.
  bool IsStructuralBreak : 1 = false;
  bool IsTabStop : 1 = false;
  bool IsEditorPlaceholder : 1 = false;
  bool Bold : 1 = false;
  uint8_t WeightClass : 4 = 0;  // a weight other than 400 or 700, in hundreds
  bool Italic : 1 = false;
  bool Underline : 1 = false;
  bool StrikeThrough : 1 = false;
  // The first and the last run of an inline-block: a line may break before and after it, as
  // around any atomic inline, whatever text touches it.
  bool StartsInlineBlock : 1 = false;
  bool EndsInlineBlock : 1 = false;
  // The strut is an inline box's around the run (standards mode): its block's replaces it where
  // that is taller.
  bool StrutOfInlineBox : 1 = false;
  bool PreserveWhitespace : 1 = false;
  bool PreserveLineBreaks : 1 = false;
  bool NoWrapText : 1 = false;
};

// One table cell of a row block, the carried entries of row-spanning cells included.
// A fresh cell spans one column and one row and is drawn like a fresh block (opaque black text,
// full opacity, unit scale and brightness).
struct THtmlLayoutCell : THtmlBoxEffectFields {
  std::u16string Text;
  std::vector<THtmlLayoutRun> Runs;
  std::u16string ContentHtml;
  std::u16string NestedHtml;
  std::u16string ImageUrl;
  std::u16string ImageAlt;
  uint64_t ImageSourceNodeId = 0;
  float ImageWidth = 0;
  float ImageHeight = 0;
  float ImageWidthPercent = 0;
  float ImageMaxWidthPercent = 0;
  float ImageMaxWidthPx = 0;
  float ImageMaxHeightPx = 0;
  float ImageBorderRadius = 0;
  bool ImageIsBlock = false;  // the image is displayed as a block
  bool ImageHeightAuto = false;  // ImageHeight is its shape at ImageWidth: the height follows the used width
  bool ImageAltEmpty = false;  // an alt attribute is given and blank
  bool ImageKeepsSetBox = false;  // inline-block of a set width and height: broken, it keeps that box
  bool ImageOnBaseline = false;  // inline, neither floated nor vertically aligned: on the baseline
  float ImageFontSize = 0;  // the picture's own font size, its alternative text's (0: the cell's)
  float ImageLineHeight = 0;  // the picture's own line height, its alternative text's (0: the cell's)
  TAlphaColor ImageFontColor = 0;  // the picture's own text colour, its alternative text's (0: the cell's)
  std::u16string ImageFontFamily;  // the picture's own face, its alternative text's (empty: the cell's)
  float ImageLetterSpacing = 0;  // the picture's own letter spacing, its alternative text's
  float ImageLinkBoxWidth = 0;  // the set width of the picture's own inline block or one round it (0: none)
  bool ImageAltBreaksAnywhere = false;  // the alternative text may break between any characters (the picture's own)
  float ImageRatioWidth = 0;  // the width the picture's set height gives through its shape (0: none)
  // The outer height of the outermost block of a set height round the picture (0: none), and the
  // part of the paddings that lies inside that outer box.
  float ImageHeldBoxHeight = 0;
  float ImageHeldBoxInsets = 0;
  std::u16string BackgroundImageUrl;
  THtmlLayoutSectionKind SectionKind = mlsNone;
  THtmlBoxSizingKind BoxSizingKind{};
  float MinWidthPx = 0;
  float MinWidthPercent = 0;
  float WidthPx = 0;
  float WidthPercent = 0;
  float MaxWidthPx = 0;
  float MaxWidthPercent = 0;
  float InlineChromeWidthPx = 0;
  float InlineChromeWidthPercent = 0;
  bool InlineChromeWidthAuto = false;
  THtmlTextAlign InlineChromeAlign{};
  bool HasInlineChrome = false;
  bool InlineChromeUsesCellSurface = false;
  // The fill of a cell whose button stands in a table inside it: the chrome took the button's
  // own, and the cell round it keeps this one (0: none).
  TAlphaColor InlineChromeCellFill = 0;
  float InlineChromeCellFillRadius = 0;
  // Where the label stands in a chrome taller than it: the alignment of the link's own cell.
  THtmlVerticalAlign InlineChromeVerticalAlign = mvaTop;
  float InlineChromePaddingLeft = 0;
  float InlineChromePaddingTop = 0;
  float InlineChromePaddingRight = 0;
  float InlineChromePaddingBottom = 0;
  float InlineChromeOuterInsetLeft = 0;
  float InlineChromeOuterInsetTop = 0;
  float InlineChromeOuterInsetRight = 0;
  float InlineChromeOuterInsetBottom = 0;
  float TextIndent = 0;
  bool MarginLeftAuto = false;
  bool MarginRightAuto = false;
  // The cell element is displayed as a block: it stands in an anonymous cell of its column, as
  // wide as its max-width allows and placed by its auto margins.
  bool IsBlockBox = false;
  THtmlBackgroundSizeKind BackgroundSize{};
  THtmlBackgroundRepeatKind BackgroundRepeat{};
  bool HasBackgroundWidthPercent = false;
  bool HasBackgroundHeightPercent = false;
  float BackgroundWidthPercent = 0;
  float BackgroundHeightPercent = 0;
  float BackgroundWidthPx = 0;
  float BackgroundHeightPx = 0;
  THtmlBackgroundPositionKind BackgroundPositionX{};
  THtmlBackgroundPositionKind BackgroundPositionY{};
  bool HasBackgroundPositionXPercent = false;
  bool HasBackgroundPositionYPercent = false;
  bool HasBackgroundPositionXPx = false;
  bool HasBackgroundPositionYPx = false;
  float BackgroundPositionXPercent = 0;
  float BackgroundPositionYPercent = 0;
  float BackgroundPositionXPx = 0;
  float BackgroundPositionYPx = 0;
  THtmlFloatKind FloatKind{};
  THtmlClearKind ClearKind{};
  THtmlPositionKind PositionKind{};
  float PositionLeftPx = 0;
  float PositionTopPx = 0;
  float PositionRightPx = 0;
  float PositionBottomPx = 0;
  bool HasPositionLeft = false;
  bool HasPositionTop = false;
  bool HasPositionRight = false;
  bool HasPositionBottom = false;
  int32_t ZIndex = 0;
  float PaddingLeft = 0;
  float PaddingTop = 0;
  float PaddingRight = 0;
  float PaddingBottom = 0;
  float PaddingLeftPercent = 0;
  float PaddingTopPercent = 0;
  float PaddingRightPercent = 0;
  float PaddingBottomPercent = 0;
  // The share of the side paddings that the wrappers around a lone image gave the cell: it lies
  // inside the cell's declared width, not around it.
  float WrapperInsetLeft = 0;
  float WrapperInsetRight = 0;
  int32_t ColumnIndex = 0;
  int32_t ColSpan = 1;
  int32_t RowSpan = 1;
  THtmlTextAlign Align{};
  bool AlignIsTextOnly = false;  // a CSS text-align: it aligns lines, not the tables inside
  bool AlignIsLegacy = false;  // no declared text-align (an align attribute's, center's, the engine's): the tables inside drop it
  TAlphaColor BackgroundColor = 0;
  bool HasLinearGradient = false;
  float LinearGradientAngleDeg = 0;
  std::vector<THtmlLinearGradientStop> LinearGradientStops;
  TAlphaColor FontColor = 0xFF000000;
  std::u16string FontFamily;
  float FontSize = 0;
  float LineHeight = 0;
  float LineHeightFactor = 0;  // the number of a unitless line height, 0 for a length
  float LetterSpacing = 0;
  float WordSpacing = 0;
  bool FontSizeDeclared = false;  // the size is not the keyword medium: monospace text inside keeps it
  THtmlTextDirectionKind TextDirection{};
  THtmlUnicodeBidiKind UnicodeBidiKind{};
  bool PreserveWhitespace = false;
  bool PreserveLineBreaks = false;
  bool NoWrapText = false;
  // A nowrap attribute in quirks mode: the cell's fixed width is also its least width.
  bool NoWrapWidthIsLeast = false;
  THtmlWordBreakKind WordBreakKind{};
  THtmlOverflowWrapKind OverflowWrapKind{};
  float HeightPx = 0;
  float MinHeightPx = 0;
  // The height set on the cell's row when the cell sets none: an outer height, its paddings and
  // borders inside it (HeightPx then holds what is left of it for the content).
  float RowHeightPx = 0;
  bool Bold = false;
  uint8_t WeightClass = 0;  // a weight other than 400 or 700, in hundreds
  bool Italic = false;
  bool Underline = false;
  bool StrikeThrough = false;
  THtmlTextTransformKind TextTransform{};
  std::u16string LinkHref;
  TAlphaColor BorderColor = 0;
  float BorderWidth = 0;
  bool BorderDashed = false;
  THtmlBorderEdges BorderEdges = {};
  THtmlBorderSideWidths BorderSideWidths = {};
  THtmlBorderSideColors BorderSideColors = {};
  THtmlBorderSideStyles BorderSideStyles = {};
  // In a table that collapses its borders: the room the cell's sides take of the border lines
  // it meets (half of an inner line, more at the table's edges); below 0 the cell's
  // own borders take room.
  float CollapsedBorderTop = -1;
  float CollapsedBorderBottom = -1;
  float CollapsedBorderLeft = -1;
  float CollapsedBorderRight = -1;
  float BorderRadius = 0;
  THtmlCornerRadii BorderCornerRadii{};  // each corner's when they differ, else all 0
  bool HasShadow = false;
  THtmlVerticalAlign VerticalAlign{};
  bool TableIsPresentation = false;
  bool IsSpanContinuation = false;
  bool IsDivider = false;
};

// The cell's left and right border: a border set on the top or bottom alone adds no width.
inline float CellHorizontalBorderWidth(const THtmlLayoutCell& ACell) {
  // Collapsed borders: the cell holds its shares of the lines beside it.
  if (ACell.CollapsedBorderLeft >= 0 && ACell.CollapsedBorderRight >= 0)
    return ACell.CollapsedBorderLeft + ACell.CollapsedBorderRight;
  const float all = ACell.BorderWidth > 0 ? ACell.BorderWidth : 0.0f;
  if (ACell.BorderEdges.Empty()) return 2 * all;
  const auto side = [&](THtmlBorderEdge AEdge) {
    if (!ACell.BorderEdges.Contains(AEdge)) return 0.0f;
    const float w = ACell.BorderSideWidths[static_cast<size_t>(AEdge)];
    return w > 0 ? w : all;
  };
  return side(hbeLeft) + side(hbeRight);
}

// The height a cell's picture is given at a used width: its own, or its shape at that width when
// its height is automatic.
inline float CellImageHeightAt(const THtmlLayoutCell& C, float AWidth) {
  if (C.ImageHeightAuto && C.ImageWidth > 0 && C.ImageHeight > 0 && AWidth > 0 && std::isfinite(AWidth))
    return C.ImageHeight * AWidth / C.ImageWidth;
  return C.ImageHeight;
}

// The height hint for a cell's picture as drawn: an automatic height follows the size attributes'
// shape only until the picture loads; the loaded picture's own shape then decides (no hint).
inline float CellImageHeightHint(const THtmlLayoutCell& C, float AWidth, bool ALoaded) {
  return C.ImageHeightAuto && ALoaded ? 0 : CellImageHeightAt(C, AWidth);
}

// One grid position of a table row: which cell of which row covers it.
struct THtmlLayoutTableGridSlot {
  bool Occupied = false;
  bool IsOrigin = false;  // the covering cell's first column in the row where it starts
  int32_t OriginRowIndex = 0;
  int32_t OriginColumnIndex = 0;
  int32_t OriginCellIndex = 0;  // index into CellItems of the origin row
  bool operator==(const THtmlLayoutTableGridSlot&) const = default;
};

// A node path, immutable and shared by its copies, stored as its last step ("/tag[index]", or the
// first step without the slash) over the shared path of its parent. A block, its copies and its
// kernel fragments and spaces name the same few paths, a child's path extends its parent's, and
// near the parser's nesting limit each runs to thousands of code units: held as text, every block
// of a deep page cost kilobytes; held so, it costs one step. Equal texts have equal steps, so two
// paths compare and hash without writing their texts out.
class THtmlSharedPath {
 public:
  THtmlSharedPath() = default;
  THtmlSharedPath(std::u16string_view AText) { AppendSteps(AText); }
  THtmlSharedPath(const std::u16string& AText) : THtmlSharedPath(std::u16string_view(AText)) {}
  THtmlSharedPath(const char16_t* AText) : THtmlSharedPath(std::u16string_view(AText)) {}
  THtmlSharedPath(const THtmlSharedPath& A) : FNode(Retain(A.FNode)) {}
  THtmlSharedPath(THtmlSharedPath&& A) noexcept : FNode(A.FNode) { A.FNode = nullptr; }
  ~THtmlSharedPath() { Release(FNode); }
  THtmlSharedPath& operator=(const THtmlSharedPath& A) {
    const TNode* old = FNode;
    FNode = Retain(A.FNode);
    Release(old);
    return *this;
  }
  THtmlSharedPath& operator=(THtmlSharedPath&& A) noexcept {
    if (this != &A) {
      Release(FNode);
      FNode = A.FNode;
      A.FNode = nullptr;
    }
    return *this;
  }

  // The whole text, written out: for dumps, edits and tests, not for the layout's own work.
  std::u16string Text() const;
  bool empty() const { return !FNode || FNode->Length == 0; }
  size_t size() const { return FNode ? FNode->Length : 0; }
  // A hash of the text, the same for equal texts however they were built.
  uint64_t Hash() const { return FNode ? FNode->Hash : kEmptyHash; }
  // The path before the last "/" (empty for a path of one step).
  THtmlSharedPath Parent() const;
  bool HasParent() const { return FNode && FNode->Parent; }
  // The last step, with its leading "/" when it has a parent.
  std::u16string_view LastStep() const { return FNode ? FNode->Step() : std::u16string_view(); }
  // Identity of the stored last step: paths built from one another share their steps.
  const void* StepIdentity() const { return FNode; }
  // Bytes held by the last step alone (the steps before it are shared with the parent's path).
  size_t StepBytes() const;
  bool starts_with(std::u16string_view AText) const;
  bool ends_with(std::u16string_view AText) const;
  // The last step names a table, a row group, a row or a cell ("td[1]").
  bool EndsAtTablePart() const;

  friend bool operator==(const THtmlSharedPath& A, const THtmlSharedPath& B);
  friend bool operator==(const THtmlSharedPath& A, std::u16string_view B);
  friend bool operator==(const THtmlSharedPath& A, const std::u16string& B) { return A == std::u16string_view(B); }
  friend bool operator==(const THtmlSharedPath& A, const char16_t* B) { return A == std::u16string_view(B); }
  // The path extended by text, normally further steps ("/line[0]"): the result shares this path.
  friend THtmlSharedPath operator+(const THtmlSharedPath& A, std::u16string_view B);
  friend THtmlSharedPath operator+(const THtmlSharedPath& A, const std::u16string& B) {
    return A + std::u16string_view(B);
  }
  friend THtmlSharedPath operator+(const THtmlSharedPath& A, const char16_t* B) { return A + std::u16string_view(B); }

  struct THasher {
    size_t operator()(const THtmlSharedPath& A) const { return static_cast<size_t>(A.Hash()); }
  };

  static constexpr uint64_t kEmptyHash = 14695981039346656037ull;
  static constexpr uint64_t HashStep(uint64_t AHash, char16_t AChar) { return (AHash ^ AChar) * 1099511628211ull; }

 private:
  // A step's code units follow its node in the same allocation ("/li[0]", "/line[12]"): a deep
  // page holds hundreds of thousands of them, and a string of their own cost another allocation,
  // a fixed room for them the bytes short steps leave unused.
  // Counted in the node itself: a shared pointer's control block cost each of a deep page's
  // hundreds of thousands of steps another 16 bytes, and each path handle 8.
  struct TNode {
    const TNode* Parent = nullptr;  // one of its references
    uint64_t Hash = kEmptyHash;
    mutable std::atomic<uint32_t> References{1};
    uint32_t Length = 0;
    uint32_t StepSize = 0;
    char16_t Units[1];  // StepSize units: the allocation extends past the declared one
    TNode() = default;
    TNode(const TNode&) = delete;
    TNode& operator=(const TNode&) = delete;
    static TNode* Make(std::u16string_view AStep);
    static void Free(const TNode* ANode);
    static size_t BytesFor(size_t AUnits);
    std::u16string_view Step() const { return {Units, StepSize}; }
  };
  static const TNode* Retain(const TNode* ANode) {
    if (ANode) ANode->References.fetch_add(1, std::memory_order_relaxed);
    return ANode;
  }
  // Drops one reference; a chain held by nothing else goes step by step, not by recursion as
  // deep as the path.
  static void Release(const TNode* ANode);
  void AppendStep(std::u16string_view AStep);
  void AppendSteps(std::u16string_view AText);
  const TNode* FNode = nullptr;
};


// The flex and grid fields of a block: set only on containers and items of a flex or grid.
struct THtmlLayoutFlexGridFields {
  bool IsFlexContainer = false;
  THtmlFlexDirectionKind FlexDirection{};
  THtmlFlexWrapKind FlexWrap{};
  float FlexGap = 0;
  float FlexGapPercent = 0;
  THtmlFlexJustifyKind FlexJustify{};
  THtmlFlexAlignItemsKind FlexAlignItems{};
  float FlexGrow = 0;
  THtmlIntrinsicSizeSpec FlexBasisIntrinsicSize = {};
  float FlexBasisPx = 0;
  float FlexBasisPercent = 0;
  int32_t FlexOrder = 0;
  bool HasFlexAlignSelf = false;
  THtmlFlexAlignItemsKind FlexAlignSelf{};
  bool IsGridContainer = false;
  THtmlFlexJustifyKind GridAlignContent{};
  THtmlFlexAlignItemsKind GridJustifyItems{};
  THtmlGridAutoFlowKind GridAutoFlow{};
  bool GridAutoFlowDense = false;
  float GridColumnGap = 0;
  float GridRowGap = 0;
  std::u16string GridTemplateColumnsText;
  std::u16string GridTemplateRowsText;
  std::u16string GridTemplateAreasText;
  std::u16string GridAutoColumnsText;
  std::u16string GridAutoRowsText;
  std::u16string GridAreaName;
  int32_t GridColumnStart = 0;
  int32_t GridColumnEnd = 0;
  bool GridColumnEndIsSpan = false;
  int32_t GridRowStart = 0;
  int32_t GridRowEnd = 0;
  bool GridRowEndIsSpan = false;
  bool HasGridJustifySelf = false;
  THtmlFlexAlignItemsKind GridJustifySelf{};
};

// The fields only a table row's block sets: its place in the table, the column hints, the
// table's own frame and grid.
struct THtmlLayoutTableFields {
  THtmlLayoutTableSectionKind TableSectionKind = mtsBody;
  int32_t TableRowIndex = 0;
  int32_t TableRowCount = 0;
  int32_t TableColumnCount = 0;
  std::vector<float> TableColumnMinHints;
  std::vector<float> TableColumnMinPercentHints;
  std::vector<float> TableColumnHints;
  std::vector<float> TableColumnPercentHints;
  float TablePaddingLeft = 0;
  float TablePaddingTop = 0;
  float TablePaddingRight = 0;
  float TablePaddingBottom = 0;
  TAlphaColor TableBackgroundColor = 0;
  float TableBorderRadius = 0;
  // The table's own frame (its border-top and so on), painted round its rows; separated, the
  // rows keep off it through TablePadding*, collapsed through their outer lines.
  TAlphaColor TableBorderColor = 0;
  float TableBorderWidth = 0;
  bool TableBorderDashed = false;
  THtmlBorderEdges TableBorderEdges = {};
  THtmlBorderSideWidths TableBorderSideWidths = {};
  THtmlBorderSideColors TableBorderSideColors = {};
  THtmlBorderSideStyles TableBorderSideStyles = {};
  // A table that collapses its borders: its own borders, which join the outer cells' into one
  // line as wide as the wider. A box that stands for the table paints them already
  // (TableCollapsedFrameInBox): its rows hold only what the line adds to it.
  float TableCollapsedBorderLeft = 0;
  float TableCollapsedBorderRight = 0;
  float TableCollapsedBorderTop = 0;
  float TableCollapsedBorderBottom = 0;
  bool TableCollapsedFrameInBox = false;
  float TableHeightPx = 0;
  float TableMinHeightPx = 0;
  bool TableLayoutFixed = false;
  // Written by the engine for a line of inline blocks: a fixed layout's percent columns keep
  // their shares where they leave room, as the boxes they stand for do.
  bool TableKeepsPercentShares = false;
  bool TableIsPresentation = false;
  bool TableBorderCollapse = false;
  // The block's maximum width is that of the table round it: a table is never narrower than
  // its content's least width, whatever its maximum.
  bool MaxWidthIsTables = false;
  std::vector<THtmlLayoutTableGridSlot> TableGridSlots;
};

// Fields few blocks set: the text, address and size of an atomic block (picture, rule, control),
// a gradient, the placement of a background picture, the intrinsic size keywords of the
// width's, a picture's strut, border sides of their own, padding in percent, a first line's
// indent, rounded corners, least and largest sizes, an inside marker's advance and letter
// spacing.
struct THtmlLayoutRareFields {
  std::u16string MetaText;
  std::u16string MetaUrl;
  float MetaWidth = 0;
  float MetaHeight = 0;
  bool HasLinearGradient = false;
  std::vector<THtmlLinearGradientStop> LinearGradientStops;
  THtmlIntrinsicSizeSpec WidthIntrinsicSize = {};
  THtmlIntrinsicSizeSpec MinWidthIntrinsicSize = {};
  THtmlIntrinsicSizeSpec MaxWidthIntrinsicSize = {};
  THtmlIntrinsicSizeSpec HeightIntrinsicSize = {};
  THtmlIntrinsicSizeSpec MinHeightIntrinsicSize = {};
  THtmlIntrinsicSizeSpec MaxHeightIntrinsicSize = {};
  THtmlBackgroundSizeKind BackgroundSize{};
  THtmlBackgroundRepeatKind BackgroundRepeat{};
  bool HasBackgroundWidthPercent = false;
  bool HasBackgroundHeightPercent = false;
  float BackgroundWidthPercent = 0;
  float BackgroundHeightPercent = 0;
  float BackgroundWidthPx = 0;
  float BackgroundHeightPx = 0;
  THtmlBackgroundPositionKind BackgroundPositionX{};
  THtmlBackgroundPositionKind BackgroundPositionY{};
  bool HasBackgroundPositionXPercent = false;
  bool HasBackgroundPositionYPercent = false;
  bool HasBackgroundPositionXPx = false;
  bool HasBackgroundPositionYPx = false;
  float BackgroundPositionXPercent = 0;
  float BackgroundPositionYPercent = 0;
  float BackgroundPositionXPx = 0;
  float BackgroundPositionYPx = 0;
  // A picture's ratio and the fit and place of its content in its box. The place starts at the
  // style's initial 50 % 50 %, which every block takes: held otherwise, each block would hold it.
  bool HasAspectRatio = false;
  bool AspectRatioAuto = false;  // a loaded picture's own ratio wins (the size attributes' ratio)
  float AspectRatioWidth = 0;
  float AspectRatioHeight = 0;
  THtmlObjectFitKind ObjectFit{};
  THtmlBackgroundPositionKind ObjectPositionX = mbpCenter;
  THtmlBackgroundPositionKind ObjectPositionY = mbpCenter;
  bool HasObjectPositionXPercent = true;
  bool HasObjectPositionYPercent = true;
  bool HasObjectPositionXPx = false;
  bool HasObjectPositionYPx = false;
  float ObjectPositionXPercent = 50;
  float ObjectPositionYPercent = 50;
  float ObjectPositionXPx = 0;
  float ObjectPositionYPx = 0;
  // The parts of MarginTop and MarginBottom that lie inside the padding or border of a box the
  // walk dropped (that box's inset and the margins within it): padding never collapses, so a
  // neighbour's margin collapses only with the rest.
  float MarginTopInset = 0;
  float MarginBottomInset = 0;
  // The most negative of the margins folded into the collapsible part of MarginTop and
  // MarginBottom (0 when none): the rest is the largest positive one, and a margin that later
  // adjoins them collapses with each of the two apart. Each holds only while the margin is still
  // the value it was folded into (...Of).
  float MarginTopNegative = 0, MarginTopNegativeOf = 0;
  float MarginBottomNegative = 0, MarginBottomNegativeOf = 0;
  // A painted box whose last line ends in a break that clears: its content reaches below those floats.
  THtmlClearKind ClearAtEnd{};
  // An inline picture's own side margins, which its line centres or right-aligns with it.
  float InlineMarginLeft = 0;
  float InlineMarginRight = 0;
  // An inline picture alone in its block on a page in standards mode stands on the baseline of a
  // line that holds its block's strut: the strut's height above and below that baseline.
  float LineStrutAscent = 0, LineStrutDescent = 0;
  // The font size and line height of the box around such a picture, whose strut it is (size 0:
  // the picture's own).
  float StrutFontSize = 0, StrutLineHeight = 0;
  bool BaselineMiddle = false;  // middle aligned with its middle on the baseline (a picture's align=middle)
  bool FontSizeDeclared = false;  // the size is not the keyword medium: monospace text inside keeps it
  float TableCellSpacing = 0;
  // Above, between and below the rows, where it differs from TableCellSpacing (negative: it does not).
  float TableRowSpacing = -1;
  float NestedLeadingMarginAdjustment = 0;
  THtmlBorderSideWidths BorderSideWidths = {};
  THtmlBorderSideColors BorderSideColors = {};
  THtmlBorderSideStyles BorderSideStyles = {};
  float PaddingLeftPercent = 0;
  float PaddingTopPercent = 0;
  float PaddingRightPercent = 0;
  float PaddingBottomPercent = 0;
  // Margin percentages the walk could not resolve (its containing width unknown there).
  float MarginLeftPercent = 0;
  float MarginTopPercent = 0;
  float MarginRightPercent = 0;
  float MarginBottomPercent = 0;
  float TextIndent = 0;
  float BorderRadius = 0;
  THtmlCornerRadii BorderCornerRadii{};  // each corner's when they differ, else all 0
  float MinHeightPx = 0;
  // What an inside marker takes of its line, when it is not its text's width (0).
  float ListMarkerAdvance = 0;
  // The side margin, border and padding of the block whose first line the item's marker opens:
  // the item's text stands that far past where the list's inset alone puts it.
  float ListOpeningInset = 0;
  float MinWidthPx = 0;
  float MinWidthPercent = 0;
  float MaxWidthPercent = 0;
  float MaxHeightPx = 0;  // with the block's HasMaxHeightPx
  float LetterSpacing = 0;
  float WordSpacing = 0;
  // What of the side margins is the body's margin, padding and border, and the paddings and borders
  // of boxes around it that left no block: a percentage width is of the content box inside them.
  float BodyInsetLeft = 0, BodyInsetRight = 0;
  // What of a float's top margin is the top margins of boxes around it that left no block, or of
  // the box whose first line it opens: that part collapses with the margin above, as theirs do.
  float FloatBoxesMarginTop = 0;
  // A float met after text on its block's first line: the room that text leaves on the line (-1:
  // none). It stands at that line's top where it fits in that room, else below the line.
  float FloatLineRoom = -1;
  // A container made of a table's sole cell of a set px width: that cell's border-box width, the
  // most its content asks of the container round it (it may still shrink to its content's least).
  float SoleCellBoxWidthPx = 0;
  // A wrapper of a set width that left no block of its own stands at the other side of the flow
  // than the block stands in it: the wrapper's width, how many elements up it is, and its side.
  float FlowBoxWidthPx = 0;
  int32_t FlowBoxLevels = 0;
  bool FlowBoxAtRight = false;
  // An inline picture of a set width inside a wrapper of a set width that left no block: the room
  // of the wrapper's lines, where its alternative text wraps when it does not load.
  float InlineLineRoomPx = 0;
  // A bordered box whose first lines are this block and whose blocks after them (a nested block,
  // its text after it) stand below: the frame, drawn from this block's top, reaches the bottom
  // of the last of them (the block of that node, FrameTailInset below its border box) with the
  // edges the box declared (this block keeps no bottom edge for its own room).
  uint64_t FrameTailNodeId = 0;
  int32_t FrameTailOffset = 0;  // how many blocks on that block stood when the walk made it
  float FrameTailInset = 0;
  float FrameBorderWidth = 0, FrameBottomSide = 0;
  THtmlBorderEdges FrameBorderEdges = {};
  bool operator==(const THtmlLayoutRareFields&) const = default;
};

// The attribute naming, on a nested page's wrapper, the paddings (left top right bottom) of a
// positioned box around it: absolute boxes of the page stand in that box's padding box.
inline constexpr char16_t kNestedPaddingBoxAttribute[] = u"data-htmlviewer-padding-box";

// The attribute naming, on a nested page's wrapper of a box that is not positioned, the padding box
// (left top right bottom, the bottom "-" when not known) of the positioned box further out, in the
// page's own pixels: absolute boxes of the page whose containing block lies outside it stand there.
inline constexpr char16_t kNestedOuterBoxAttribute[] = u"data-htmlviewer-outer-box";

// The offsets and stacking of a positioned block (PositionKind stays in the block).
struct THtmlLayoutPositionFields {
  float PositionLeftPx = 0;
  float PositionTopPx = 0;
  float PositionRightPx = 0;
  float PositionBottomPx = 0;
  int32_t ZIndex = 0;
  int32_t EscapingPositiveZIndex = 0;
  bool HasPositionLeft = false;
  bool HasPositionTop = false;
  bool HasPositionRight = false;
  bool HasPositionBottom = false;
  bool PositionCenterX = false;
  bool PositionCenterY = false;
  bool HasEscapingPositiveZIndex = false;
  // An offset in per cent of the containing block's width or height (the pixels above were
  // taken of a length known before layout, or none).
  bool PositionLeftIsPercent = false;
  bool PositionRightIsPercent = false;
  bool PositionTopIsPercent = false;
  bool PositionBottomIsPercent = false;
  float PositionLeftPercent = 0;
  float PositionRightPercent = 0;
  float PositionTopPercent = 0;
  float PositionBottomPercent = 0;
  // An absolutely positioned block's nearest positioned ancestor and that ancestor's padding and
  // border on each side: its padding box holds the block.
  THtmlSharedPath ContainingNodePath;
  float ContainingInsetLeft = 0;
  float ContainingInsetTop = 0;
  float ContainingInsetRight = 0;
  float ContainingInsetBottom = 0;
  // Of those insets, the ancestor's borders.
  float ContainingBorderLeft = 0, ContainingBorderTop = 0, ContainingBorderRight = 0, ContainingBorderBottom = 0;
  // No positioned ancestor (or a fixed box): the viewport holds the block.
  bool ContainingIsViewport = false;
  // The ancestor is the wrapper of a nested page inside a positioned box: that box's padding box
  // reaches past the page by the box's paddings (a negative bottom: not known). The box's set
  // and least content heights, -1 for none: a set one ends the box there, a least one lower
  // than the page's content.
  bool ContainingIsHostBox = false;
  float HostPaddingLeft = 0;
  float HostPaddingTop = 0;
  float HostPaddingRight = 0;
  float HostPaddingBottom = 0;
  float HostContentHeight = -1;
  float HostMinContentHeight = -1;
  // The page's first top and last bottom margins leave through the box's top and bottom.
  bool HostPassesLeadingMargin = false;
  bool HostPassesTrailingMargin = false;
  // The ancestor is the wrapper of a nested page of a box that is not positioned: the containing
  // block is the positioned box further out, whose padding box the wrapper names.
  bool ContainingIsOuterBox = false;
  bool OuterBoxBottomKnown = false;
  float OuterBoxLeft = 0, OuterBoxTop = 0, OuterBoxRight = 0, OuterBoxBottom = 0;
  // The ancestor is an inline element: the text node that opens its first line box (its id).
  uint64_t ContainingInlineTextId = 0;
  // The last text before the box in the inline content it stood amid (its id, 0 for none), and
  // whether the box was inline-level before it was taken out of the flow: its static place is
  // right after that text on its line, a block-level one's at the start of the line below.
  uint64_t StaticAfterTextId = 0;
  bool StaticInlineLevel = false;
  // Nothing of those lines came before the box: it stands at the start of their first line.
  bool StaticAtLineStart = false;
  // A box that is not positioned, made a nested page, with absolute boxes inside whose containing
  // block lies outside it: the fields above describe that block as they would for those boxes.
  // The scene sets the page box: that block's padding box in the coordinates of the box's flow.
  bool HoldsEscapingAbsolute = false;
  bool PageBoxSet = false;
  bool PageBoxBottomKnown = false;
  float PageBoxLeft = 0, PageBoxTop = 0, PageBoxRight = 0, PageBoxBottom = 0;
  bool operator==(const THtmlLayoutPositionFields&) const = default;
};

// The transform, filter, clip and opacity of a block, held only when its box sets one: a block
// without them reads either the reset block's values or the initial values every styled box
// takes (its transform origin at the centre), so that neither kind holds a group.
class THtmlLayoutBlockEffects {
 public:
  THtmlLayoutBlockEffects() = default;
  THtmlLayoutBlockEffects(const THtmlLayoutBlockEffects& A) : FBits(A.FBits & kStyled) {
    if (const THtmlBoxEffectFields* f = A.Fields()) Hold(new THtmlBoxEffectFields(*f));
  }
  THtmlLayoutBlockEffects(THtmlLayoutBlockEffects&& A) noexcept : FBits(A.FBits) { A.FBits = 0; }
  ~THtmlLayoutBlockEffects() { delete Fields(); }
  THtmlLayoutBlockEffects& operator=(const THtmlLayoutBlockEffects& A) {
    if (this != &A) {
      THtmlBoxEffectFields* copy = A.Fields() ? new THtmlBoxEffectFields(*A.Fields()) : nullptr;
      delete Fields();
      FBits = A.FBits & kStyled;
      Hold(copy);
    }
    return *this;
  }
  THtmlLayoutBlockEffects& operator=(THtmlLayoutBlockEffects&& A) noexcept {
    if (this != &A) {
      delete Fields();
      FBits = A.FBits;
      A.FBits = 0;
    }
    return *this;
  }
  const THtmlBoxEffectFields& operator*() const {
    if (const THtmlBoxEffectFields* f = Fields()) return *f;
    return (FBits & kStyled) ? Styled() : Reset();
  }
  const THtmlBoxEffectFields* operator->() const { return &**this; }
  THtmlBoxEffectFields& Mut() {
    if (!Fields()) Hold(new THtmlBoxEffectFields(**this));
    return *Fields();
  }
  bool Has() const { return Fields() != nullptr; }
  // All the fields at once, as a style gives them.
  void Set(const THtmlBoxEffectFields& A) {
    delete Fields();
    FBits = A == Styled() ? kStyled : 0;
    if (!FBits && !(A == Reset())) Hold(new THtmlBoxEffectFields(A));
  }

 private:
  // The group's address, its low bit telling whether a block without one reads the styled
  // box's values: one word a block, not a pointer and a flag padded to two.
  static constexpr uintptr_t kStyled = 1;
  static_assert(alignof(THtmlBoxEffectFields) > 1);
  THtmlBoxEffectFields* Fields() const { return reinterpret_cast<THtmlBoxEffectFields*>(FBits & ~kStyled); }
  void Hold(THtmlBoxEffectFields* AFields) { FBits = (FBits & kStyled) | reinterpret_cast<uintptr_t>(AFields); }
  static const THtmlBoxEffectFields& Reset() {
    static const THtmlBoxEffectFields kReset;
    return kReset;
  }
  static const THtmlBoxEffectFields& Styled();
  uintptr_t FBits = 0;
};

// One vertical unit of the page. A default-constructed block is the reset block: everything
// zero, empty or false except opaque black text, opacity, scale factors and brightness 1.
// Node paths are "tag[index]" steps from the document's child down, joined by "/".
// The fields stand by their size (pointers and texts, then numbers, then flags), each kind in
// its groups, so that a deep page's hundred thousand blocks carry no padding.
struct THtmlLayoutBlock {
  uint64_t SourceNodeId = 0;
  THtmlLayoutBlockEffects Effects;
  THtmlLayoutColdValue<std::u16string> LinkHref;
  THtmlLayoutColdValue<std::u16string> TableKey;
  THtmlSideRecord<THtmlLayoutTableFields> Table;
  std::vector<THtmlLayoutRun> Runs;
  THtmlLayoutColdValue<std::vector<std::u16string>> Cells;
  THtmlLayoutColdValue<std::vector<THtmlLayoutCell>> CellItems;
  THtmlSideRecord<THtmlLayoutRareFields> Rare;
  THtmlLayoutColdValue<std::u16string> NestedHtml;
  THtmlLayoutColdValue<std::u16string> BackgroundImageUrl;
  THtmlLayoutSharedText FontFamily;
  THtmlLayoutShortText ListMarkerText;
  THtmlSharedPath SourceNodePath;
  THtmlSharedPath ParentNodePath;
  THtmlSharedPath FormattingContextPath;
  THtmlSideRecord<THtmlLayoutFlexGridFields> FlexGrid;
  THtmlSideRecord<THtmlLayoutPositionFields> Position;

  int32_t Level = 0;
  TAlphaColor BackgroundColor = 0;
  float LinearGradientAngleDeg = 0;
  TAlphaColor FontColor = 0xFF000000;
  TAlphaColor BorderColor = 0;
  float BorderWidth = 0;
  float PaddingLeft = 0;
  float PaddingTop = 0;
  float PaddingRight = 0;
  float PaddingBottom = 0;
  float MarginTop = 0;
  float MarginBottom = 0;
  float MarginLeft = 0;
  float MarginRight = 0;
  float LineHeight = 0;
  float LineHeightFactor = 0;  // the number of a unitless line height, 0 for a length
  float FontSize = 0;
  float WidthPx = 0;
  float WidthPercent = 0;
  float MaxWidthPx = 0;
  float HeightPx = 0;
  float ListContentInset = 0;
  float FlexShrink = 0;
  int32_t GridColumnSpan = 0;
  int32_t GridRowSpan = 0;

  THtmlLayoutBlockKind Kind = mlbParagraph;
  THtmlTextAlign BoxTextAlign{};
  THtmlViewerFormControlKind FormControlKind = hfckNone;
  THtmlLayoutSectionKind SectionKind = mlsNone;
  THtmlTextAlign TextAlign{};
  THtmlVerticalAlign VerticalAlign{};
  THtmlTextDirectionKind TextDirection{};
  THtmlUnicodeBidiKind UnicodeBidiKind{};
  THtmlBorderEdges BorderEdges = {};
  THtmlWordBreakKind WordBreakKind{};
  THtmlOverflowWrapKind OverflowWrapKind{};
  THtmlTextTransformKind TextTransform{};
  THtmlBoxSizingKind BoxSizingKind{};
  THtmlFloatKind FloatKind{};
  THtmlClearKind ClearKind{};
  THtmlPositionKind PositionKind{};
  // One bit each, packed together.
  bool IsInlineBlock : 1 = false;
  bool MarginLeftAuto : 1 = false;
  bool MarginRightAuto : 1 = false;
  bool PreserveLineBreaks : 1 = false;
  bool NoWrapText : 1 = false;
  bool HasMaxHeightPx : 1 = false;
  bool AllowAdjacentParagraphMarginCollapse : 1 = false;
  bool EstablishesFormattingContext : 1 = false;
  bool ReplacedIsBlock : 1 = false;
  bool ImageAltEmpty : 1 = false;  // a picture's alt attribute is given and blank: broken, it shows nothing
  bool ImageKeepsSetBox : 1 = false;  // a picture floated or inline-block of a set width and height: broken, it keeps that box
  // A picture of a percentage width, alone in an inline-block of an automatic width: that box is
  // as wide as the picture's own content, which the percentage is then a share of.
  bool ImageSizesShrinkBox : 1 = false;
  // That box aligned to its line's top or bottom: the line round it is the strut's at least.
  bool ImageShrinkBoxOnLineTop : 1 = false;
  bool ImageShrinkBoxOnLineBottom : 1 = false;
  bool PreserveNestedTableMinContent : 1 = false;
  // A box of a table without a width, or of an inline block: as wide as its content (up to its
  // band), not as its band.
  bool ShrinkToFit : 1 = false;
  // A float that opens a box whose top margin collapses through into the next in-flow block's:
  // it stands at that block's top, below the collapsed margins.
  bool FloatTopAtNextBlock : 1 = false;
  // A float of the enclosing flow that reaches into a nested box's content: it keeps the lines
  // off its area there, but is not painted and makes the content no taller.
  bool OuterFloatShadow : 1 = false;
  // A float met on a line whose text so far leaves it no room while the next word still fits:
  // it stands below the first line of the next block (the rest of its line), which it follows.
  bool FloatBelowNextLine : 1 = false;
  // The empty block of a box that holds floats alone: its margins collapse through it with the
  // ones around it, floats beside it or not.
  bool MarginsCollapseThroughFloats : 1 = false;
  // A box that starts a formatting context of its own (display flow-root): it grows down to its floats.
  bool HoldsItsFloats : 1 = false;
  // A container made of a table's sole cell: its TextAlign places the cell's content, and the
  // box follows the table's own alignment instead.
  bool HasBoxTextAlign : 1 = false;
  // A container made of a table or of a table's sole cell: its box keeps off the floats before it.
  bool BoxIsTable : 1 = false;
  // Its TextAlign comes from an align attribute or a centre element that no rule replaced: it
  // places the block children narrower than the box as well, not only the lines.
  bool ChildBlocksAligned : 1 = false;
  // Its TextAlign is no declared text-align (an align attribute's, center's, or one the engine set
  // to place the box): a nested copy passes it on as such, so that the tables inside drop it.
  bool TextAlignLegacy : 1 = false;
  bool BorderDashed : 1 = false;
  bool PreserveWhitespace : 1 = false;
  bool Bold : 1 = false;
  uint8_t WeightClass : 4 = 0;  // a weight other than 400 or 700, in hundreds
  bool Italic : 1 = false;
  bool Underline : 1 = false;
  bool StrikeThrough : 1 = false;
  bool HasShadow : 1 = false;
  bool BackgroundLayerSpansTable : 1 = false;
  // An outside disc, circle or square spaced out to browsers' place: its advance follows the font
  // size (OutsideSymbolMarkerAdvance), so each item of a list need not hold it.
  bool OutsideSymbolMarker : 1 = false;
  // list-style-position: inside: the marker is the first word of the first line, nothing hangs.
  bool ListMarkerInside : 1 = false;
  // Its containing block runs right to left: a block narrower than its room stands at the right.
  bool FlowRightToLeft : 1 = false;
};

// The advance before an item's text of an outside disc, circle or square: two thirds of the
// ascent and 8 px, as browsers place the shape.
inline float OutsideSymbolMarkerAdvance(float AFontSize) {
  const float size = AFontSize > 10.0f ? AFontSize : 10.0f;
  const float ascent = std::floor(size * 1854 / 2048 + 0.5f);
  return std::floor(ascent * 2 / 3) + 8;
}

// A table row's spacing above, between and below the rows.
inline float TableRowSpacingOf(const THtmlLayoutBlock& ARow) {
  const float v = ARow.Rare->TableRowSpacing;
  return v >= 0 ? v : ARow.Rare->TableCellSpacing;
}

// Adjoining margins collapse to the largest positive one plus the most negative one, each kept
// apart so that a later margin joins the set rather than the sum.
struct THtmlMarginSet {
  float Positive = 0, Negative = 0;
  float Value() const { return Positive + Negative; }
  THtmlMarginSet With(const THtmlMarginSet& AOther) const {
    return {std::max(Positive, AOther.Positive), std::min(Negative, AOther.Negative)};
  }
};
// AMargin is the collapsed value; ANegative the most negative margin folded into it (0 if none).
inline THtmlMarginSet MarginSetOf(float AMargin, float ANegative = 0) {
  if (!std::isfinite(AMargin)) return {};
  const float negative = std::min({std::isfinite(ANegative) ? ANegative : 0.0f, AMargin, 0.0f});
  return {AMargin - negative, negative};
}
// The set of a block's top or bottom margin whose collapsible part is ACollapsible.
inline THtmlMarginSet TopMarginSetOf(const THtmlLayoutBlock& B, float ACollapsible) {
  const bool held = B.Rare->MarginTopNegative < 0 && B.MarginTop == B.Rare->MarginTopNegativeOf;
  return MarginSetOf(ACollapsible, held ? B.Rare->MarginTopNegative : 0.0f);
}
inline THtmlMarginSet BottomMarginSetOf(const THtmlLayoutBlock& B, float ACollapsible) {
  const bool held = B.Rare->MarginBottomNegative < 0 && B.MarginBottom == B.Rare->MarginBottomNegativeOf;
  return MarginSetOf(ACollapsible, held ? B.Rare->MarginBottomNegative : 0.0f);
}
// Sets the block's top (bottom) margin to the set plus AInset, the part that does not collapse.
inline void SetTopMarginSet(THtmlLayoutBlock& B, const THtmlMarginSet& ASet, float AInset) {
  B.MarginTop = ASet.Value() + AInset;
  if (ASet.Negative < 0 || B.Rare->MarginTopNegative < 0) {
    B.Rare.Mut().MarginTopNegative = ASet.Negative;
    B.Rare.Mut().MarginTopNegativeOf = B.MarginTop;
  }
}
inline void SetBottomMarginSet(THtmlLayoutBlock& B, const THtmlMarginSet& ASet, float AInset) {
  B.MarginBottom = ASet.Value() + AInset;
  if (ASet.Negative < 0 || B.Rare->MarginBottomNegative < 0) {
    B.Rare.Mut().MarginBottomNegative = ASet.Negative;
    B.Rare.Mut().MarginBottomNegativeOf = B.MarginBottom;
  }
}

// A finished block list: built once, then only read, by any number of threads.
using THtmlLayoutBlockList = std::shared_ptr<const std::vector<THtmlLayoutBlock>>;

// What the layout cache stores for one document and width.
struct THtmlLayoutCacheEntry {
  THtmlLayoutBlockList Blocks;
};
