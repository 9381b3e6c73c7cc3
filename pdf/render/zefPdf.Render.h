// Rendering: the abstract output device and the renderer that turns a page into
// device calls (paths, glyph outlines, images, gradients, clips, groups, soft masks).
#pragma once

#include <cstdint>
#include <list>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "pdf/core/zefPdf.Types.h"
#include "pdf/image/zefPdf.ImageDecode.h"
#include "pdf/text/zefPdf.Path.h"

class TpdfDocument;
class TpdfPage;
class TpdfObject;
class TpdfStream;
class TpdfDict;
class TpdfFont;
class TpdfFontCache;
class TpdfFontProgram;

// Colour in 0..1 with alpha.
struct TpdfRGBA {
  double R = 0, G = 0, B = 0, A = 1;
};

enum TpdfLineCap : uint8_t { lcButt = 0, lcRound, lcSquare };
enum TpdfLineJoin : uint8_t { ljMiter = 0, ljRound, ljBevel };

// Width and dash lengths are in the space of the stroked path; the path's matrix scales them.
struct TpdfStrokeStyle {
  double Width = 1;
  TpdfLineCap Cap = lcButt;
  TpdfLineJoin Join = ljMiter;
  double MiterLimit = 10;
  std::vector<double> Dash;  // empty: solid
  double DashPhase = 0;
};

enum TpdfGradientKind : uint8_t { gkAxial = 0, gkRadial };

struct TpdfGradient {
  TpdfGradientKind Kind = gkAxial;
  // Axial: x0, y0, x1, y1 (the last two ignored); radial: x0, y0, r0, x1, y1, r1.
  double Coords[6] = {};
  std::vector<double> Positions;  // ascending 0..1
  std::vector<TpdfRGBA> Colors;   // one per position
  bool ExtendStart = false;
  bool ExtendEnd = false;
};

struct TpdfRenderOptions {
  double Scale = 1;          // device pixels per PDF unit
  int32_t Rotation = 0;      // degrees added to the page's own Rotate
  bool Annotations = true;   // draw annotation appearances
  bool ForPrint = false;     // choose annotations by the print flag
  TpdfRGBA Background{1, 1, 1, 1};
  static TpdfRenderOptions Default() { return {}; }
};

// A finished soft mask as a device hands it out; opaque to the renderer.
class IpdfSoftMask {
 public:
  virtual ~IpdfSoftMask() = default;
  // Memory the mask holds, for the renderer's budget of kept masks.
  virtual size_t Bytes() const { return 0; }
};
using TpdfSoftMask = std::shared_ptr<IpdfSoftMask>;

// The abstract render target. Every matrix maps to device pixels (origin top left,
// y downwards); colours arrive as RGB with alpha; blend names are PDF's ("Normal", ...).
class TpdfDevice {
 public:
  virtual ~TpdfDevice() = default;
  virtual void BeginPage(int32_t AWidthPx, int32_t AHeightPx, const TpdfRGBA& ABackground) = 0;
  virtual void EndPage() {}
  virtual void Save() = 0;
  virtual void Restore() = 0;
  virtual void ClipPath(const TpdfPath& APath, const TpdfMatrix& AMatrix, bool AEvenOdd) = 0;
  virtual void FillPath(const TpdfPath& APath, const TpdfMatrix& AMatrix, bool AEvenOdd, const TpdfRGBA& AColor,
                        const std::string& ABlend) = 0;
  virtual void StrokePath(const TpdfPath& APath, const TpdfMatrix& AMatrix, const TpdfStrokeStyle& AStyle,
                          const TpdfRGBA& AColor, const std::string& ABlend) = 0;
  // AMatrix maps the unit square to device pixels; the first row of pixels lies at y = 1.
  virtual void DrawImage(const TpdfBitmap& ABitmap, const TpdfMatrix& AMatrix, const TpdfRGBA& AColor, double AAlpha,
                         bool AInterpolate, const std::string& ABlend) = 0;
  virtual void FillGradient(const TpdfPath& APath, const TpdfMatrix& AMatrix, const TpdfGradient& AGradient,
                            double AAlpha, const std::string& ABlend) = 0;
  virtual void BeginGroup(double AAlpha, const std::string& ABlend, bool AKnockout) = 0;
  virtual void EndGroup() = 0;
  virtual TpdfRect ClipBounds() { return TpdfRect::Create(-100000, -100000, 100000, 100000); }
  virtual bool SupportsSoftMask() { return false; }
  // True when images are rasterised at the scale of the matrix they are drawn with, so that one
  // drawn much smaller than its pixels may be decoded smaller.
  virtual bool MayReduceImages() { return false; }
  virtual void BeginSoftMask(bool ALuminosity, const TpdfRGBA& ABackdrop) { (void)ALuminosity; (void)ABackdrop; }
  // ATransfer is empty or 256 bytes mapping mask values.
  virtual TpdfSoftMask EndSoftMask(const TBytes& ATransfer) { (void)ATransfer; return nullptr; }
  // What is drawn until EndMasked goes through the mask and is then composited with ABlend (the
  // drawing itself in Normal), so that a masked object still blends with its backdrop.
  virtual void BeginMasked(const TpdfSoftMask& AMask, const std::string& ABlend = "Normal") {
    (void)AMask;
    (void)ABlend;
  }
  virtual void EndMasked(const TpdfSoftMask& AMask) { (void)AMask; }
};

// Draws, for display only, the appearance of an annotation that has none: a form XObject made
// of direct objects (nothing in it refers into the document, nothing is written into it) and
// the rectangle it fills. nullptr for annotations it cannot draw. The annotation layer installs
// it; without it such annotations stay undrawn.
using TpdfAppearanceBuilder = std::unique_ptr<TpdfStream> (*)(TpdfDocument* ADocument, TpdfPage* APage,
                                                               TpdfDict* AAnnot, TpdfRect& ARect);
TpdfAppearanceBuilder& PdfMissingAppearanceBuilder();

// Object numbers of the optional content groups (in OCGs, ON or OFF) that the document's
// default configuration hides, each once; a new renderer starts from these. The renderer reads
// the configuration itself: the layer list of the writer is no part of rendering.
std::vector<int32_t> PdfDefaultHiddenLayers(TpdfDocument* ADocument);

// Turns pages of one document into device calls. Keeps fonts, font programs, hidden
// layers, decoded images and warnings between pages; one thread at a time.
class TpdfRenderer {
 public:
  explicit TpdfRenderer(TpdfDocument* ADocument);
  ~TpdfRenderer();
  TpdfRenderer(const TpdfRenderer&) = delete;
  TpdfRenderer& operator=(const TpdfRenderer&) = delete;

  TpdfDocument* Document() const { return FDocument; }
  // German warning lines, sorted, each distinct line once.
  const std::vector<std::string>& Warnings() const { return FWarnings; }
  void AddWarning(const std::string& ALine);
  TpdfFontCache* Fonts() const { return FFonts.get(); }
  int64_t ImageCacheLimit() const { return FImageLimit; }
  void SetImageCacheLimit(int64_t ALimit) { FImageLimit = ALimit; }

  void PageSize(TpdfPage* APage, const TpdfRenderOptions& AOptions, int32_t& AWidthPx, int32_t& AHeightPx);
  TpdfMatrix PageMatrix(TpdfPage* APage, const TpdfRenderOptions& AOptions);
  void Render(TpdfPage* APage, TpdfDevice* ADevice, const TpdfRenderOptions& AOptions);
  // Content and annotations with a caller's page matrix, without BeginPage and EndPage.
  void RenderContent(TpdfPage* APage, TpdfDevice* ADevice, const TpdfMatrix& AMatrix,
                     const TpdfRenderOptions& AOptions);
  // AReduce as for PdfDecodeImage; a cached bitmap decoded at least as fine is handed out.
  TpdfBitmap DecodeImage(TpdfStream* AImage, TpdfDict* AResources, bool ACacheable, int32_t AReduce = 1);
  void ClearImageCache();

  // A glyph's outline in glyph space and the matrix that maps it to text space.
  bool GlyphOutline(TpdfFont* AFont, uint32_t ACode, double AWidth, TpdfPath& APath, TpdfMatrix& AMatrix);
  // The advance of a code, in 1/1000 of text space, by the glyph of the program that draws it;
  // AWidth when there is none. For simple fonts without Widths, which the peers space so.
  double ProgramAdvance(TpdfFont* AFont, uint32_t ACode, double AWidth);
  bool HasFontProgram(TpdfFont* AFont);
  bool UsesSubstitute(TpdfFont* AFont);

  bool IsOCHidden(TpdfObject* AOC);
  void SetLayerVisible(TpdfObject* AOcg, bool AVisible);
  bool LayerVisible(TpdfObject* AOcg);

  struct TProgramBox;

 private:
  TProgramBox* ProgramFor(TpdfFont* AFont);
  // The glyph id of a code in one program, -1 for none.
  int32_t ProgramGid(TpdfFont* AFont, TpdfFontProgram* AProgram, bool ASubstitute, bool AByCode, uint32_t ACode);
  // The glyph of one program; AMissing tells that the program has no glyph for the code.
  bool ProgramGlyph(TpdfFont* AFont, TpdfFontProgram* AProgram, bool ASubstitute, bool AByCode, uint32_t ACode,
                    double AWidth, TpdfPath& APath, TpdfMatrix& AMatrix, bool& AMissing);
  TpdfDocument* FDocument;  // outlives the renderer
  std::unique_ptr<TpdfFontCache> FFonts;
  std::map<TpdfFont*, std::unique_ptr<TProgramBox>> FPrograms;
  std::map<std::string, std::unique_ptr<TpdfFontProgram>> FSubstitutes;
  std::vector<TpdfObject*> FHiddenOCGs;
  std::vector<std::string> FWarnings;
  // Appearances built for annotations without one, per annotation; nullptr when none could be.
  struct TBuiltAppearance;
  std::unordered_map<const TpdfDict*, std::unique_ptr<TBuiltAppearance>> FBuiltAppearances;
  TpdfStream* BuiltAppearance(TpdfPage* APage, TpdfDict* AAnnot, TpdfRect& ARect);
  std::unordered_map<const TpdfStream*, TpdfBitmap> FImageCache;
  std::list<const TpdfStream*> FImageOrder;
  int64_t FImageBytes = 0;
  int64_t FImageLimit = 268435456;
};
