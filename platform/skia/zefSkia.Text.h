// Paragraphs of styled text: typefaces from memory or from the installed fonts (with
// per-character fallback), shaping, bidirectional order, line breaking at a width,
// alignment, decorations, line metrics and painting onto canvases.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/skia/zefSkia.h"

struct TSkFontStyle {
  int32_t Weight = 400;  // 100..900
  int32_t Width = 5;     // 1..9
  bool Italic = false;
};

enum TSkTextDecoration : uint8_t { tdNoDecoration = 0, tdUnderline = 1, tdOverline = 2, tdLineThrough = 4 };
enum class TSkTextAlign : uint8_t { Left, Right, Center, Justify, Start, End };
enum class TSkTextDirection : uint8_t { LTR, RTL };

struct TSkTextStyle {
  // Empty: the default family.
  std::vector<std::string> FontFamilies;
  float FontSize = 14;
  TSkFontStyle FontStyle;
  uint8_t Decorations = tdNoDecoration;
  TAlphaColor Color = 0xFF000000;
};

struct TSkParagraphStyle {
  TSkTextStyle TextStyle;
  TSkTextDirection TextDirection = TSkTextDirection::LTR;
  TSkTextAlign TextAlign = TSkTextAlign::Start;
};

// A typeface read from font bytes (face index 0). It lives as long as the process, since
// paragraphs and cairo keep pointing at it.
class TSkTypeface {
 public:
  // Null when FreeType cannot read the bytes as a scalable font.
  static std::shared_ptr<const TSkTypeface> MakeFromData(std::vector<uint8_t> AData);
  // The face's glyph for the code point; 0 when it has none.
  uint32_t GlyphId(char32_t ACodePoint) const;
  struct TImpl;
  const TImpl& Impl() const { return *F; }
  explicit TSkTypeface(std::unique_ptr<TImpl> AImpl);
  ~TSkTypeface();

 private:
  std::unique_ptr<TImpl> F;
};
using ISkTypeface = std::shared_ptr<const TSkTypeface>;

// Typefaces held in memory, found by family name (ASCII case ignored). Thread-safe.
class TSkTypefaceFontProvider {
 public:
  TSkTypefaceFontProvider();
  ~TSkTypefaceFontProvider();
  // Registers the font file's bytes under AFamily (the face's own family when empty);
  // false when FreeType cannot read them.
  bool RegisterTypeface(std::vector<uint8_t> AData, std::string AFamily = "");
  // Registers the typeface under AFamily; with AReplace it takes the place of every face
  // registered so before under the family, so that lookups, coverage and drawing agree on one
  // face. Such faces (a document's fonts) never win over a face registered without it.
  void RegisterTypeface(const ISkTypeface& ATypeface, std::string AFamily, bool AReplace);
  int32_t Count() const;
  struct TImpl;
  TImpl& Impl() const { return *F; }

 private:
  std::unique_ptr<TImpl> F;
};
using ISkTypefaceFontProvider = std::shared_ptr<TSkTypefaceFontProvider>;

// The process-wide registry that user-interface text looks in before the installed fonts
// (the program's own font files).
ISkTypefaceFontProvider SkDefaultTypefaceProvider();

// True when the installed fonts hold a face of the family itself (ASCII case ignored), or of
// one of its installed stand-ins (Arial: Liberation Sans); fontconfig's substitute for an
// unknown name does not count. Faces registered in memory are not looked at. With
// AMetricTwinsOnly only stand-ins of the same metrics count (Arial: Liberation Sans, not
// Segoe UI: Noto Sans).
bool SkIsFontFamilyInstalled(const std::string& AFamily, bool AMetricTwinsOnly = false);

// The family of the face fontconfig's own configuration chooses for a name ("serif": Noto
// Serif where that is preferred); empty when nothing matches.
std::string SkFontconfigChoiceFor(const std::string& AFamily);
// What the text's advance gains (or loses) when its digits are set as the face's tabular figures
// (the OpenType "tnum" feature), in px, in the face AStyle resolves to; 0 for a face without them.
float SkTabularFiguresExtraWidth(const TSkTextStyle& AStyle, std::u16string_view AText);
// The families of the faces that draw the characters of the text the style's own face lacks,
// as shaping falls back to them, each once in the order met; empty when the face draws all.
std::vector<std::string> SkFallbackFamiliesFor(const TSkTextStyle& AStyle, std::u16string_view AText);
// The characters of the text the face AStyle resolves to does not draw (white space, marks and
// controls aside), each once in the order met. Shaping takes them from the later families of
// the style's list first, then from the installed fonts.
std::u32string SkCodePointsLackedBy(const TSkTextStyle& AStyle, std::u16string_view AText);

struct TSkLineMetrics {
  // UTF-16 code units of the paragraph's text.
  size_t StartIndex = 0, EndIndex = 0, EndExcludingWhitespaces = 0, EndIncludingNewline = 0;
  bool HardBreak = false;
  double Ascent = 0, Descent = 0, Height = 0, Width = 0, Left = 0, Baseline = 0;
  size_t LineNumber = 0;
};

class TSkParagraph {
 public:
  ~TSkParagraph();
  void Layout(float AWidth);
  float Height() const;
  float MaxIntrinsicWidth() const;
  float LongestLine() const;
  std::vector<TSkLineMetrics> LineMetrics() const;
  // The paragraph's text as the builder collected it.
  const std::u16string& Text() const;
  // The advance of the shaped text before a UTF-16 position, on one line and in logical order.
  float PrefixWidth(size_t AEnd) const;
  // The font files of the shaped runs in text order, each once ("" for a face from memory):
  // which face drew what, for diagnostics and tests.
  std::vector<std::string> RunFontFiles() const;
  void Paint(TSkCanvas& ACanvas, float AX, float AY) const;
  struct TImpl;

 private:
  friend class TSkParagraphBuilder;
  TSkParagraph();
  std::unique_ptr<TImpl> F;
};

class TSkParagraphBuilder {
 public:
  // AProvider may be null; with AFontFallback the installed fonts serve families the provider
  // lacks and characters the chosen face lacks.
  TSkParagraphBuilder(const TSkParagraphStyle& AStyle, ISkTypefaceFontProvider AProvider, bool AFontFallback = true);
  ~TSkParagraphBuilder();
  void PushStyle(const TSkTextStyle& AStyle);
  void Pop();
  void AddText(std::string_view AUtf8);
  void AddText(std::u16string_view AText);
  std::unique_ptr<TSkParagraph> Build();

 private:
  struct TImpl;
  std::unique_ptr<TImpl> F;
};
