// Writing new content: fonts embedded as Type0/Identity-H subsets with ToUnicode maps,
// and the canvas that appends text, paths and images to pages or builds form XObjects.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "pdf/core/zefPdf.Types.h"
#include "platform/rtl/zefRtl.SysUtils.h"

class TpdfContentBuilder;
class TpdfDict;
class TpdfDocument;
class TpdfObject;
class TpdfPage;
class TpdfStructElement;
class TpdfStructTree;
class TpdfTrueType;
struct TpdfImage;

// One font of a writer font collection: text to glyph codes (two bytes, the glyph
// number), measuring, the record of used glyphs, and the font objects in each document
// it was entered into.
class TpdfWriterFont {
 public:
  // Takes the font; raises EpdfError when its licence forbids embedding.
  explicit TpdfWriterFont(std::shared_ptr<const TpdfTrueType> AFont);
  ~TpdfWriterFont();
  TpdfWriterFont(const TpdfWriterFont&) = delete;
  TpdfWriterFont& operator=(const TpdfWriterFont&) = delete;

  // Glyph codes of the UTF-8 text, two bytes per code point; records used glyphs.
  TBytes Encode(std::string_view AText);
  // Advance width of the text at ASize points; characters without a glyph count as glyph 0.
  double TextWidth(std::string_view AText, double ASize) const;
  double Ascent(double ASize) const;
  double Descent(double ASize) const;
  double LineHeight(double ASize) const;
  // The characters (code point 32 or more) the font has no glyph for, in text order.
  std::string Missing(std::string_view AText) const;
  bool HasGlyph(char32_t ACodePoint) const { return Glyph(ACodePoint) != 0; }
  // The number the Type0 dictionary will have in ADocument, reserved (as a null
  // placeholder) on the first call for that document.
  int32_t ObjectNumber(TpdfDocument* ADocument);
  // Writes the font objects into every document with a reserved, unwritten number. Every
  // such document must still be alive.
  void Finish();

  const TpdfTrueType& Font() const { return *FFont; }
  void SetProgramKey(std::string AKey) { FProgramKey = std::move(AKey); }
  // Glyph -> the code point that first produced it.
  const std::unordered_map<uint16_t, char32_t>& Used() const { return FUsed; }
  // Sum of the glyph advances of the code points in thousandths of an em, from the left.
  double Advance1000Sum(std::u32string_view ACodePoints) const;
  // The subset tag of a glyph set (six capital letters).
  std::string SubsetTag(const std::vector<uint16_t>& AGlyphs) const;

 private:
  // A font entered into several documents is written into each of them.
  struct TReservation {
    TpdfDocument* Document;  // the job's document; outlives the collection's Finish
    int32_t Num;
    TpdfObject* Object;  // the placeholder, then the Type0 dictionary (owned by Document)
    bool Finished;
  };
  // Writes the font objects; returns the Type0 dictionary now under ANum.
  TpdfObject* WriteInto(TpdfDocument& ADocument, int32_t ANum);

  // The glyph of a code point, through a cache for the lower planes (-1 = not looked up).
  uint16_t Glyph(char32_t ACodePoint) const;
  double GlyphAdvance1000(uint16_t AGlyph) const;

  std::shared_ptr<const TpdfTrueType> FFont;
  // Names the face by its file and that file's state; empty for fonts from data. Subsets
  // of a named face are kept compressed across jobs.
  std::string FProgramKey;
  std::unordered_map<uint16_t, char32_t> FUsed;
  std::vector<TReservation> FReservations;
  // Measuring and encoding run per character of every line; the font's own lookups
  // search its table directory and cmap hash each time.
  mutable std::vector<int32_t> FGlyphCache;
  mutable std::vector<double> FAdvanceCache;  // per glyph, negative = not yet read
  std::vector<bool> FUsedFlags;
};

// The fonts of one job. Every canvas of the job takes its fonts from here; after the
// last canvas is finished, Finish writes them all.
class TpdfWriterFonts {
 public:
  TpdfWriterFonts();
  ~TpdfWriterFonts();
  TpdfWriterFonts(const TpdfWriterFonts&) = delete;
  TpdfWriterFonts& operator=(const TpdfWriterFonts&) = delete;

  // Face AIndex of a font file, cached by its path (as it is: paths are case-sensitive
  // here) and the index. File and font errors propagate; nothing is cached then.
  TpdfWriterFont* FromFile(const std::string& AFileName, int32_t AIndex);
  // Face AIndex of font data, cached under AKey and the index (AData is not looked at
  // for a cached key). Raises EpdfFontError for unreadable data.
  TpdfWriterFont* FromData(const std::string& AKey, const TBytes& AData, int32_t AIndex);
  // An installed face for the family; a TrueType twin is preferred over a CFF face of the
  // same family so that other readers render the embedded subset right. Raises EpdfError
  // "Keine Schrift für "%s" gefunden." when nothing is installed.
  TpdfWriterFont* System(const std::string& AFamily, bool ABold, bool AItalic);
  // An installed TrueType face with a glyph for the character, from a short list of wide
  // faces (DejaVu, the CJK ones, Symbola), so text another font lacks is not drawn as
  // boxes; nil when none has it. A face is loaded when the ones before lack a character;
  // answers are cached.
  TpdfWriterFont* Fallback(char32_t ACodePoint);
  // Writes every font into its documents, in creation order.
  void Finish();

  int32_t Count() const { return static_cast<int32_t>(FFonts.size()); }

 private:
  std::vector<std::unique_ptr<TpdfWriterFont>> FFonts;
  std::unordered_map<std::string, TpdfWriterFont*> FByKey;
  // The fallback faces loaded so far, the next family to try, and the answers.
  std::vector<TpdfWriterFont*> FFallbacks;
  size_t FFallbackNext = 0;
  std::unordered_map<char32_t, TpdfWriterFont*> FFallbackOf;
};

enum TpdfTextAlign : uint8_t { taLeft = 0, taCenter, taRight, taJustify };

// Writes new content into a page (appended in its own q/Q after the old content) or
// into a new form XObject. Protocol: fonts from one TpdfWriterFonts per job; draw;
// Finish (page) or FinishForm (form); free; then TpdfWriterFonts::Finish once.
class TpdfCanvas {
 public:
  // A page canvas; AFonts and APage outlive the canvas.
  TpdfCanvas(TpdfWriterFonts* AFonts, TpdfPage* APage);
  ~TpdfCanvas();
  TpdfCanvas(const TpdfCanvas&) = delete;
  TpdfCanvas& operator=(const TpdfCanvas&) = delete;

  static std::unique_ptr<TpdfCanvas> Create(TpdfWriterFonts* AFonts, TpdfPage* APage);
  // A form canvas; AFonts and ADocument outlive the canvas.
  static std::unique_ptr<TpdfCanvas> CreateForm(TpdfWriterFonts* AFonts, TpdfDocument* ADocument,
                                                const TpdfRect& ABBox);

  // Appends the content to the page. Raises EpdfError for a form canvas or open tags.
  void Finish();
  // Adds the form XObject and returns its object number; the canvas starts a new form.
  int32_t FinishForm();

  void SetFont(TpdfWriterFont* AFont, double ASize);
  // Characters the font lacks are drawn and measured with a fallback face of the collection.
  void SetGlyphFallback(bool AOn) { FGlyphFallback = AOn; }
  void SetFillColor(double R, double G, double B);
  void SetFillCMYK(double C, double M, double Y, double K);
  void SetStrokeColor(double R, double G, double B);
  void SetStrokeCMYK(double C, double M, double Y, double K);
  void SetLineWidth(double AWidth);
  // Clamped to 10..1000 percent.
  void SetHorizontalScaling(double APercent);
  void SetDash(const std::vector<double>& APattern);
  // Fill and stroke alpha; one graphics state per distinct value on this canvas.
  void SetOpacity(double AAlpha);
  void SaveState();
  void RestoreState();

  void Text(double X, double Y, std::string_view AText);
  // Text stretched along the lower side of a (possibly rotated) word box; AInvisible
  // uses render mode 3 (the text layer over scanned pages).
  void TextInBox(const TpdfPoint& AOrigin, const TpdfPoint& AXEnd, const TpdfPoint& AYEnd, std::string_view AText,
                 bool AInvisible);
  double TextWidth(std::string_view AText) const;
  std::vector<std::string> WrapText(std::string_view AText, double AWidth) const;
  std::vector<std::string> WrapText(std::string_view AText, double AWidth, std::vector<bool>& AParaEnd) const;
  // Wrapped, aligned text from the top of R; returns the height of the lines drawn.
  double TextBox(const TpdfRect& R, std::string_view AText, TpdfTextAlign AAlign, double ALineSpacing);

  void Line(double X1, double Y1, double X2, double Y2);
  void Rectangle(const TpdfRect& R, bool AFill, bool AStroke);
  void Ellipse(const TpdfRect& R, bool AFill, bool AStroke);
  // Draws the XObject of that number scaled into R.
  void Image(int32_t AXObjectNum, const TpdfRect& R);
  // Adds the picture as a new image XObject and draws it.
  void Image(const TpdfImage& AImage, const TpdfRect& R);

  // Marked content (zefPdf.Writer.Tagging.cpp). BeginTag opens a sequence for a structure
  // element with the page's next free MCID and registers it with the element; page
  // canvases only. Artifacts mark page furniture. Every sequence is closed on the same
  // canvas before Finish; EndTag and EndArtifact both close the innermost one.
  void BeginTag(TpdfStructElement* AElement);
  void EndTag();
  void BeginArtifact(const std::string& AType);
  void EndArtifact();

  // The content written since the last flush (tests, diagnostics).
  TBytes ContentBytes() const;
  // For raw operators between canvas drawing (marked content, clips of generated
  // appearances); colours and widths are written again by every canvas operation.
  TpdfContentBuilder* Builder() const { return FBuilder.get(); }
  double FontSize() const { return FFontSize; }
  double HorizontalScaling() const { return FHScale; }

 private:
  TpdfDict* ResourceDict();
  std::string NewResourceName(std::string_view ACategory, std::string_view APrefix);
  std::string FontResourceName(TpdfWriterFont* AFont);
  std::string XObjectResourceName(int32_t ANum);
  void ApplyFill();
  void ApplyStroke();
  void PaintPath(bool AFill, bool AStroke);
  void DrawTextLine(std::string_view AText, double X, double Y, double AWordSpacing);
  void WriteResources();
  // Width of code points with the current font, size and scaling.
  double Width(std::u32string_view ACodePoints) const;
  // The font a character is drawn with: the current one, or its fallback when on.
  TpdfWriterFont* FontFor(char32_t ACodePoint) const;
  double Advance1000(char32_t ACodePoint) const;
  // Shows the text in runs of one font each, inside an open text object.
  void ShowRuns(std::string_view AText);

  struct TGState {
    std::string Name;
    double Alpha;
  };

  TpdfPage* FPage = nullptr;          // the caller's page; outlives the canvas
  TpdfDocument* FDocument = nullptr;  // the page's or the form's document; outlives the canvas
  std::unique_ptr<TpdfDict> FFormResources;
  TpdfRect FFormBBox;
  TpdfWriterFonts* FFonts = nullptr;  // the job's collection; outlives the canvas
  std::unique_ptr<TpdfContentBuilder> FBuilder;
  std::unordered_map<TpdfWriterFont*, std::string> FFontNames;
  std::unordered_map<int32_t, std::string> FXObjects;
  std::unordered_map<std::string, TGState> FGStates;
  // Names in the order given, so resource dictionaries come out the same every run.
  std::vector<TpdfWriterFont*> FFontOrder;
  std::vector<int32_t> FXObjectOrder;
  std::vector<std::string> FGStateOrder;
  // Every name this canvas gave, and per prefix the lowest number that may be free.
  std::unordered_set<std::string> FNamesGiven;
  std::unordered_map<std::string, int32_t> FNextFree;
  TpdfWriterFont* FFont = nullptr;  // from FFonts
  double FFontSize = 10;
  bool FGlyphFallback = false;
  double FHScale = 100;
  std::vector<double> FFill{0, 0, 0};
  std::vector<double> FStroke{0, 0, 0};
  double FLineWidth = 1;
  // Marked content (tagging): the tree of the last tag and the open sequences.
  TpdfStructTree* FTagTree = nullptr;  // not owned; outlives the canvas
  int32_t FTagDepth = 0;
};
