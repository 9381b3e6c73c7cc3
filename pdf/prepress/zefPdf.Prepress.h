// Prepress: inks and ink coverage, colour classes, the preflight against PDF/X, PDF/VT and
// PDF/E, print boxes and printer marks. Everything works on a document the caller owns,
// on the caller's thread; findings are data, not exceptions.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "pdf/core/zefPdf.Objects.h"
#include "pdf/core/zefPdf.Types.h"
#include "pdf/render/zefPdf.Render.Skia.h"
#include "platform/rtl/zefRtl.DateUtils.h"

class TpdfDocument;
class TpdfObject;
class TpdfDict;
struct TpdfSaveOptions;

// ---- inks and coverage ----------------------------------------------------------------

struct TpdfInk {
  std::string Name;
  bool Process = false;
  double R = 0.5, G = 0.5, B = 0.5;  // display colour at full tint
};

struct TpdfInkCoverage {
  std::vector<std::string> Inks;
  std::vector<double> Average;  // percent per ink
  double MaxTotal = 0;          // percent
  double OverLimit = 0;         // percent of the pixels
  int32_t Width = 0, Height = 0;
  std::vector<uint16_t> Total;  // percent per pixel
};

// The largest plate, in pixels, that the coverage asks for: a larger page is rastered at a
// lower resolution, so one plate never needs more than this many bytes.
inline constexpr int64_t kPdfInkMaxPlatePixels = 4'000'000;

// The process inks, then every spot colorant reachable through resources and normal
// annotation appearances, in the order first met.
std::vector<TpdfInk> PdfCollectInks(TpdfDocument* Doc);
// Coverage of one page from one plate per ink; the empty record without a raster.
TpdfInkCoverage PdfInkCoverage(TpdfDocument* Doc, int32_t PageIndex, const TpdfPlateRaster& Raster, double Dpi,
                               double Limit);
// RGBA preview (Width × Height × 4 bytes) of plates darkening white towards their inks.
TBytes PdfCompositePlates(const std::vector<TBytes>& Planes, const std::vector<TpdfInk>& Inks, int32_t Width,
                          int32_t Height);

// Colour classes of a colour space; the values are part of the interface.
enum TpdfColorClass : uint16_t {
  ccGray = 1,
  ccCmyk = 2,
  ccRgb = 4,
  ccCalRgb = 8,
  ccLab = 16,
  ccIccRgb = 32,
  ccIccCmyk = 64,
  ccIccGray = 128,
  ccSpot = 256,
  ccIndexed = 512,
  ccPattern = 1024,
  ccOther = 2048,
};
using TpdfColorClasses = uint16_t;

TpdfColorClasses PdfColorClass(TpdfDocument* Doc, TpdfObject* Space, TpdfDict* Resources, int32_t Depth);
// "1.4" gives 14; an unreadable text 14.
int32_t PdfVersionNumber(const std::string& Version);
// At most four decimals, point as separator, trailing zeros dropped.
std::string PdfFormatNum(double Value);
// Pages when not empty, else every page index in order.
std::vector<int32_t> PdfPageSelection(TpdfDocument* Doc, const std::vector<int32_t>& Pages);

// ---- preflight ------------------------------------------------------------------------

enum TpdfXVersion : uint8_t { pxNone = 0, pxX1a, pxX3, pxX4, pxX6, pxVT1, pxE1 };
enum TpdfPreflightSeverity : uint8_t { psError = 0, psWarning, psInfo };

struct TpdfPreflightIssue {
  TpdfPreflightSeverity Severity = psError;
  std::string Code;
  int32_t Page = -1;
  int32_t Count = 1;
  std::string Text;
  bool Fixable = false;
};

struct TpdfPreflightOptions {
  TpdfXVersion Version = pxNone;
  double MaxInk = 300;
  double InkDpi = 50;
  double MinImageDpi = 150;
  double MinBitmapDpi = 600;
  double MinLineWidth = 0.125;
  static TpdfPreflightOptions Create(TpdfXVersion AVersion);
};

// One preflight run: Run, or CheckPage alone (the flattening asks it about transparency).
class TPreflight {
 public:
  TPreflight(TpdfDocument* ADoc, const TpdfPreflightOptions& AOpt);
  ~TPreflight();
  TPreflight(const TPreflight&) = delete;
  TPreflight& operator=(const TPreflight&) = delete;

  std::vector<TpdfPreflightIssue> Run(const TpdfPlateRaster& ARaster);
  void CheckPage(int32_t APageIndex);
  const std::vector<TpdfPreflightIssue>& Issues() const { return FIssues; }

 private:
  friend class TPreflightContent;
  void AddIssue(TpdfPreflightSeverity ASeverity, const std::string& ACode, const std::string& AText, bool AFixable,
                int32_t APage = -2);
  void CheckDocument();
  void CheckPdfE();
  void CheckContent(const TBytes& AData, TpdfDict* AResources, const TpdfMatrix& ACtm, int32_t ADepth);
  void CheckExtGState(TpdfDict* AGS, const std::string& AName);
  void CheckFont(TpdfDict* AFont);
  void CheckGroup(TpdfDict* AGroup);
  void CheckShading(TpdfDict* AShading, TpdfDict* AResources);
  void CheckImage(TpdfDict* AImage, const TpdfMatrix& ACtm, TpdfDict* AResources);
  void CheckColorSpace(TpdfObject* ASpace, TpdfDict* AResources, const std::string& AWhere);
  void CheckColors(TpdfColorClasses AClasses, const std::string& AWhere);

  TpdfDocument* FDoc;
  TpdfPreflightOptions FOpt;
  std::vector<TpdfPreflightIssue> FIssues;
  int32_t FPage = -1;
  std::unordered_set<const TpdfDict*> FFontDone;
  // Code, page and text of every finding to its index in FIssues.
  std::unordered_map<std::string, size_t> FIndex;
};

std::vector<TpdfPreflightIssue> PdfPreflight(TpdfDocument* Doc, const TpdfPreflightOptions& Options,
                                             const TpdfPlateRaster& Raster);
std::string PdfXVersionName(TpdfXVersion Version);
TpdfXVersion PdfClaimedX(TpdfDocument* Doc);
bool PdfXIsPdfX(TpdfXVersion Version);
bool PdfXIsX4Family(TpdfXVersion Version);
// The value pdfxid:GTS_PDFXVersion begins with for the X-4 family.
std::string PdfXIdValue(TpdfXVersion Version);
// Default save options; object streams only for the X-4 family and PDF/E-1.
TpdfSaveOptions PdfXSaveOptions(TpdfXVersion Version);

// ---- print boxes and printer marks ----------------------------------------------------

struct TpdfPrinterMarks {
  double BleedMm = 3.0;
  double OffsetMm = 3.0;
  bool CropMarks = true;
  bool BleedMarks = false;
  bool RegistrationMarks = true;
  bool ColorBars = true;
  bool PageInfo = true;
  std::string Info;
  static TpdfPrinterMarks Default() { return {}; }
};

// The clock of the page information line (local time); tests set a fixed one.
extern std::function<TDateTime()> PdfPrinterMarksClock;

void PdfSetPrintBoxes(TpdfDocument* Document, const std::vector<int32_t>& Pages, double BleedMm);
void PdfAddPrinterMarks(TpdfDocument* Document, const TpdfPrinterMarks& Marks, const std::vector<int32_t>& Pages);

// ---- CMYK conversion ------------------------------------------------------------------

class TpdfColorSpace;
class TpdfIccReverse;
class TpdfFunction;

// Images with more pixels stay unconverted (each is decoded once per process ink).
inline constexpr int64_t kPdfCmykMaxImagePixels = 25'000'000;

// Converts the colours of a whole document to DeviceCMYK, through the reverse transform of
// a CMYK output profile or the simple formula; returns the German notes.
std::vector<std::string> PdfConvertCmyk(TpdfDocument* Document, bool SpotsToProcess, const TBytes& OutputProfile);

// One conversion run over one document (see PdfConvertCmyk).
class TCmykConverter {
 public:
  TCmykConverter(TpdfDocument* Doc, bool Spots, const TBytes& OutputProfile);
  ~TCmykConverter();
  TCmykConverter(const TCmykConverter&) = delete;
  TCmykConverter& operator=(const TCmykConverter&) = delete;
  std::vector<std::string> Run();

 private:
  void Note(const std::string& AText);
  bool Convertible(TpdfObject* ASpace, TpdfDict* AResources);
  std::array<double, 4> CmykOf(const TpdfColorSpace* ASpace, std::span<const double> AComps) const;
  std::unique_ptr<TpdfStream> SampledFunction(const TpdfColorSpace* ASpace, const TpdfFunction* AFunction,
                                              int32_t AInputs, std::vector<double> ADomain) const;
  TpdfObjectPtr ConvertSpace(TpdfObject* ASpace);
  void ConvertSpaceEntry(TpdfDict* ADict, const std::string& AKey);
  void ConvertImage(TpdfStream* AImage, TpdfDict* AResources);
  void ConvertShading(TpdfDict* AShading);
  void ConvertForm(TpdfStream* AForm, TpdfDict* AParent);
  void ConvertResources(TpdfDict* AResources);
  void ConvertGroup(TpdfDict* AOwner);
  bool RewriteContent(const TBytes& AData, TpdfDict* AResources, TBytes& AOut);
  std::string InlineImage(TpdfStream* AImage, TpdfDict* AResources);

  struct TState {
    const TpdfColorSpace* Fill = nullptr;
    const TpdfColorSpace* Stroke = nullptr;
  };

  TpdfDocument* FDoc;
  bool FSpots;
  std::unique_ptr<TpdfIccReverse> FOut;
  std::vector<std::string> FNotes;
  std::unordered_set<const TpdfDict*> FResDone;
  std::unordered_set<const TpdfObject*> FObjDone;
  std::vector<std::unique_ptr<TpdfColorSpace>> FSpaces;
  int32_t FInline = 0;
};

// ---- PDF/X, PDF/VT and PDF/E output ---------------------------------------------------

struct TpdfMakeXOptions {
  TpdfXVersion Version = pxNone;
  TBytes OutputProfile;  // empty: the generic CMYK profile
  std::string OutputCondition = "zefPdf CMYK";
  std::string OutputConditionIdentifier = "Custom";
  std::string RegistryName;
  bool ConvertColors = true;
  bool SpotsToProcess = false;
  bool EmbedFonts = true;
  bool FlattenTransparency = true;
  double FlattenDpi = 300.0;
  double BleedMm = 0;
  std::string Title;
  static TpdfMakeXOptions Create(TpdfXVersion AVersion);
};

// ---- transparency flattening ----------------------------------------------------------

// Whether the page check of the preflight finds any transparency on the page.
bool PdfPageHasTransparency(TpdfDocument* Document, int32_t PageIndex);
bool PdfGStateIsTransparent(TpdfDocument* Document, TpdfDict* GState);
// Soft-masked images, transparency groups and transparent states reached through gs and Do
// (forms nested up to eight deep).
bool PdfContentUsesTransparency(TpdfDocument* Document, const TBytes& Data, TpdfDict* Resources, int32_t Depth);

// The largest flattening plate in pixels; a larger page is rastered at a lower resolution.
inline constexpr int64_t kPdfFlattenMaxPlatePixels = 25'000'000;
// Dpi, or the lower resolution at which the page's media box stays within the plate budget.
double PdfFlattenBudgetDpi(TpdfDocument* Document, int32_t PageIndex, double Dpi);
// The whole media box, upright, as interleaved CMYK bytes (Width × Height × 4); raises
// "Rastern fehlgeschlagen." for planes of unequal or short size.
TBytes PdfRasterPageCmyk(TpdfDocument* Document, int32_t PageIndex, const TpdfPlateRaster& Raster, int32_t& Width,
                         int32_t& Height, double Dpi);
// A Flate-compressed DeviceCMYK image XObject; returns its object number.
int32_t PdfAddCmykImage(TpdfDocument* Document, const TBytes& Data, int32_t Width, int32_t Height);
// The page becomes one CMYK image "ZpFlat" over its media box.
void PdfFlattenPage(TpdfDocument* Document, int32_t PageIndex, const TpdfPlateRaster& Raster, double Dpi);
// Only the transparent regions become CMYK images over the remaining vector content. False
// (and the page as it was) when that cannot work; the caller then flattens the whole page.
bool PdfFlattenRegions(TpdfDocument* Document, int32_t PageIndex, const TpdfPlateRaster& Raster, int32_t& Count,
                       double Dpi);

// ---- PDF/X, PDF/VT and PDF/E output (continued) ---------------------------------------

// Turns the document in place into the target version and returns the German notes; never
// saves. Raster may be empty (it is only asked when flattening).
std::vector<std::string> PdfMakeX(TpdfDocument* Document, const TpdfMakeXOptions& Options,
                                  const TpdfPlateRaster& Raster);
void PdfMakeE(TpdfDocument* Document, const TpdfMakeXOptions& Options, std::vector<std::string>& Notes);
void PdfXRemoveTransfer(TpdfDocument* Document);
void PdfVTAddDocumentParts(TpdfDocument* Document, std::vector<std::string>& Notes);
