// The content interpreter of one rendering pass (private to the render units).
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "pdf/zefPdf.ContentBudget.h"
#include "pdf/zefPdf.Render.h"

class TpdfColorSpace;
class TpdfContentParser;
class TpdfArray;

namespace zef::pdf::render {

struct TGState {
  TpdfMatrix CTM;
  const TpdfColorSpace* FillCS = nullptr;  // nullptr: DeviceGray
  const TpdfColorSpace* StrokeCS = nullptr;
  std::vector<double> FillComps;
  std::vector<double> StrokeComps;
  TpdfObject* FillPattern = nullptr;
  TpdfObject* StrokePattern = nullptr;
  TpdfStrokeStyle Stroke;
  double FillAlpha = 1;
  double StrokeAlpha = 1;
  bool FillOP = false;
  bool StrokeOP = false;
  int32_t OPM = 0;
  std::string Blend = "Normal";
  TpdfFont* Font = nullptr;
  double FontSize = 0;
  double CharSpace = 0;
  double WordSpace = 0;
  double HScale = 1;
  double Leading = 0;
  double Rise = 0;
  int32_t RenderMode = 0;
  TpdfSoftMask SoftMask;
};

class TRun {
 public:
  TRun(TpdfRenderer* ARenderer, TpdfDevice* ADevice);
  ~TRun();
  TRun(const TRun&) = delete;
  TRun& operator=(const TRun&) = delete;

  void Run(const TBytes& AData, TpdfDict* ARes);

  const TpdfColorSpace* NamedColorSpace(const std::string& AName, TpdfDict* ARes);
  const TpdfColorSpace* LoadColorSpace(TpdfObject* AObj, TpdfDict* ARes);
  TpdfRGBA FillColor();
  TpdfRGBA StrokeColor();
  TpdfSoftMask EnterSoftMask();
  void LeaveSoftMask(const TpdfSoftMask& AMask);
  void PaintPath(bool AFill, bool AStroke, bool AEvenOdd, TpdfDict* ARes);
  void ShowString(const TBytes& ABytes, TpdfDict* ARes);
  void DrawGlyph(TpdfFont* AFont, uint32_t ACode, const TpdfMatrix& ATrm, TpdfDict* ARes, double AWidth);
  void PaintImage(TpdfStream* AStream, TpdfDict* ARes, bool ACacheable);
  void PaintStencilPattern(const TpdfBitmap& AStencil, bool ASmooth, TpdfDict* ARes);
  void DrawXObject(TpdfStream* AStream, TpdfDict* ARes);
  void ApplyExtGState(TpdfDict* AGs, TpdfDict* ARes);

  // Forms, groups, soft masks, patterns and shadings.
  void DrawForm(TpdfStream* AForm, TpdfDict* AFallbackRes, const TpdfMatrix& AMatrix, double AAlpha);
  TpdfSoftMask BuildSoftMask(TpdfDict* ASMask, TpdfDict* ARes);
  void PatternFill(const TpdfPath& APath, bool AEvenOdd, TpdfObject* APattern, TpdfDict* ARes, bool AStroking);
  void DrawShading(TpdfObject* AShading, const TpdfPath& APath, const TpdfMatrix& AMatrix, bool ABackground,
                   double AAlpha);

  TGState& State() { return FState; }
  void ResetState() { FState = TGState(); }
  void SetBase(const TpdfMatrix& ACtm) {
    FState.CTM = ACtm;
    FBaseCTM = ACtm;
  }
  void SetBaseClipPath(const TpdfPath& APath) { FBaseClipPath = APath; }

  TpdfRenderer* FR;    // owns nothing of the run
  TpdfDevice* FDev;    // outlives the run
  TpdfDocument* FDoc;  // the renderer's document
  TGState FState;
  std::vector<TGState> FStack;
  TpdfPath FPath;
  int32_t FPendingClip = 0;
  TpdfMatrix FTm, FTlm;
  TpdfPath FTextClip;
  bool FHasTextClip = false;
  std::vector<std::unique_ptr<TpdfColorSpace>> FColorSpaces;
  std::map<std::string, const TpdfColorSpace*> FNamedSpaces;
  int32_t FDepth = 0;
  int32_t FHiddenDepth = 0;
  std::vector<bool> FMarkedHidden;
  int32_t FType3Depth = 0;
  int32_t FColorLocked = 0;
  TpdfPath FBaseClipPath;
  TpdfMatrix FBaseCTM;
  std::map<std::string, TpdfSoftMask> FMasks;
  int32_t FFormDepth = 0;
  int32_t FMaskDepth = 0;
  int32_t FPatternDepth = 0;
  // Forms being drawn and soft masks being built: meeting one again inside itself is a cycle.
  std::vector<const TpdfStream*> FOpenForms;
  std::vector<const TpdfDict*> FOpenMasks;
  // Work done in this pass; a page that fans out through forms or patterns drawn
  // inside themselves stops at the budget.
  TpdfContentBudget FBudget;
  int64_t FIgnoredSaves = 0;
  static constexpr int64_t kContentCost = TpdfContentBudget::kContentCost;
  // Throws once the budget is spent.
  void Spend(int64_t AUnits);
  // Decoded content of forms and pattern cells, so that repeated use decodes once.
  const TBytes& ContentOf(TpdfStream* AStream);
  std::map<const TpdfStream*, TBytes> FContent;

 private:
  const TpdfColorSpace* Gray();
  TpdfRGBA ColorOf(const TpdfColorSpace* ACS, const std::vector<double>& AComps, double AAlpha, bool AOverprint);
  void SetColor(bool AFill, const char* ADevice, const TpdfContentParser& AP, TpdfDict* ARes);
};

// Numbers of an operand list (others skipped).
std::vector<double> NumbersOf(const TpdfArray* AArray);

}  // namespace zef::pdf::render
