// The content interpreter of one rendering pass (private to the render units).
#pragma once

#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "pdf/core/zefPdf.ContentBudget.h"
#include "pdf/core/zefPdf.Errors.h"
#include "pdf/render/zefPdf.Render.h"
#include "pdf/text/zefPdf.Content.h"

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

class TRun;

// Guards that undo what their scope started however it ends, exceptions included.

// The device's save level: saved now, restored at the end.
class TDeviceSave {
 public:
  explicit TDeviceSave(TpdfDevice* ADev) : FDev(ADev) { FDev->Save(); }
  ~TDeviceSave() { FDev->Restore(); }
  TDeviceSave(const TDeviceSave&) = delete;
  TDeviceSave& operator=(const TDeviceSave&) = delete;

 private:
  TpdfDevice* FDev;
};

// "q" and "Q" of the interpreter around a scope: the graphics state pushed, the device
// saved; both restored at the end.
class TGraphicsSave {
 public:
  explicit TGraphicsSave(TRun& ARun);
  ~TGraphicsSave();
  TGraphicsSave(const TGraphicsSave&) = delete;
  TGraphicsSave& operator=(const TGraphicsSave&) = delete;

 private:
  TRun& FRun;
};

// The guards below end device layers, which may allocate: the normal way out calls End
// (errors propagate), a scope left by an exception ends them quietly, as that exception
// is the one to report.

// The current soft mask around the device calls of one painting operation.
// The blend mode is the masked layer's: inside it the drawing is Normal until the scope ends.
class TMaskedPaint {
 public:
  explicit TMaskedPaint(TRun& ARun, bool AActive = true);
  ~TMaskedPaint();
  TMaskedPaint(const TMaskedPaint&) = delete;
  TMaskedPaint& operator=(const TMaskedPaint&) = delete;
  void End();

 private:
  TRun& FRun;
  TpdfSoftMask FMask;
  std::string FBlend;  // the state's blend mode while it is the layer's; empty for none
  bool FEnded = false;
};

// A soft mask being captured by the device: Finish hands the mask out.
class TMaskCapture {
 public:
  TMaskCapture(TpdfDevice* ADev, bool ALuminosity, const TpdfRGBA& ABackdrop) : FDev(ADev) {
    FDev->BeginSoftMask(ALuminosity, ABackdrop);
  }
  ~TMaskCapture() {
    if (FDone) return;
    try {
      FDev->EndSoftMask({});
    } catch (...) {
    }
  }
  TMaskCapture(const TMaskCapture&) = delete;
  TMaskCapture& operator=(const TMaskCapture&) = delete;
  TpdfSoftMask Finish(const TBytes& ATransfer) {
    FDone = true;
    return FDev->EndSoftMask(ATransfer);
  }

 private:
  TpdfDevice* FDev;
  bool FDone = false;
};

// Drawing through a finished mask for the scope.
class TMaskedDrawing {
 public:
  TMaskedDrawing(TpdfDevice* ADev, TpdfSoftMask AMask) : FDev(ADev), FMask(std::move(AMask)) { FDev->BeginMasked(FMask); }
  ~TMaskedDrawing() {
    if (FEnded) return;
    try {
      FDev->EndMasked(FMask);
    } catch (...) {
    }
  }
  TMaskedDrawing(const TMaskedDrawing&) = delete;
  TMaskedDrawing& operator=(const TMaskedDrawing&) = delete;
  void End() {
    FEnded = true;
    FDev->EndMasked(FMask);
  }

 private:
  TpdfDevice* FDev;
  TpdfSoftMask FMask;
  bool FEnded = false;
};

class TRun : public TpdfContentProcessor {
 public:
  TRun(TpdfRenderer* ARenderer, TpdfDevice* ADevice);
  ~TRun();
  TRun(const TRun&) = delete;
  TRun& operator=(const TRun&) = delete;

  void Run(const TBytes& AData, TpdfDict* ARes);

  // The walker's callbacks: one handler per group of operators.
  bool Save() override;
  void Restore() override;
  void State(TpdfOp AOp) override;
  void Colour(TpdfOp AOp) override;
  void Path(TpdfOp AOp) override;
  void Paint(TpdfOp AOp) override;
  void Text(TpdfOp AOp) override;
  void Marked(TpdfOp AOp) override;
  void XObject(const std::string& AName) override;
  void InlineImage(TpdfStream* AImage) override;
  void BudgetSpent() override;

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
  void DrawFormContent(TpdfStream* AForm, TpdfDict* AFallbackRes, const TpdfMatrix& AMatrix, double AAlpha);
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
  int32_t FHiddenDepth = 0;
  std::vector<bool> FMarkedHidden;
  int32_t FType3Depth = 0;
  int32_t FColorLocked = 0;
  // A d1 of the glyph procedure being run has locked the colour (until the procedure ends).
  bool FStreamLockedColour = false;
  TpdfPath FBaseClipPath;
  TpdfMatrix FBaseCTM;
  // Masks already drawn, for a graphics state set again; at most kMaskCacheBytes are kept, the
  // oldest dropped first (a mask in use stays alive with its graphics state).
  static constexpr size_t kMaskCacheBytes = size_t(64) << 20;
  std::map<std::string, TpdfSoftMask> FMasks;
  std::deque<std::string> FMaskOrder;
  size_t FMaskBytes = 0;
  int32_t FMaskDepth = 0;
  int32_t FPatternDepth = 0;
  // The innermost open transparency group is a knockout group.
  bool FInKnockout = false;
  // What the graphics states of a resource dictionary set, by dictionary: a blend mode other
  // than Normal, a soft mask (or its removal).
  static constexpr uint8_t kSetsBlendMode = 1, kSetsSoftMask = 2;
  std::map<const TpdfDict*, uint8_t> FResourceStates;
  uint8_t StatesOf(TpdfDict* ARes);
  // Soft masks being built: meeting one again inside itself is a cycle.
  std::vector<const TpdfDict*> FOpenMasks;
  // The operation loop, with the forms being drawn; operators run in this pass (a page that
  // fans out through forms or patterns drawn inside themselves stops at the budget).
  TpdfContentWalker FWalker;
  // Content bytes decoded in this pass.
  TpdfContentBudget FBudget;
  static constexpr int64_t kContentCost = TpdfContentBudget::kContentCost;
  // Throws once the budget is spent.
  void Spend(int64_t AUnits);
  // Decoded content of forms and pattern cells, so that repeated use decodes once.
  const TBytes& ContentOf(TpdfStream* AStream);
  std::map<const TpdfStream*, TBytes> FContent;

 private:
  struct TOperands;
  TpdfObject* ResourceEntry(TpdfDict* ARes, const char* ACategory, const std::string& AName);
  const TpdfColorSpace* Gray();
  TpdfRGBA ColorOf(const TpdfColorSpace* ACS, const std::vector<double>& AComps, double AAlpha, bool AOverprint);
  void SetColor(bool AFill, const char* ADevice, const TpdfContentParser& AP, TpdfDict* ARes);
};

inline TGraphicsSave::TGraphicsSave(TRun& ARun) : FRun(ARun) {
  FRun.FStack.push_back(FRun.FState);
  FRun.FDev->Save();
}

inline TGraphicsSave::~TGraphicsSave() {
  FRun.FDev->Restore();
  FRun.FState = std::move(FRun.FStack.back());
  FRun.FStack.pop_back();
}

inline TMaskedPaint::TMaskedPaint(TRun& ARun, bool AActive) : FRun(ARun) {
  if (!AActive) return;
  FMask = FRun.EnterSoftMask();
  if (FMask && FRun.FState.Blend != "Normal" && FRun.FState.Blend != "Compatible")
    FBlend = std::exchange(FRun.FState.Blend, "Normal");
}

inline TMaskedPaint::~TMaskedPaint() {
  if (FEnded) return;
  if (!FBlend.empty()) FRun.FState.Blend = std::move(FBlend);
  try {
    FRun.LeaveSoftMask(FMask);
  } catch (...) {
  }
}

inline void TMaskedPaint::End() {
  FEnded = true;
  if (!FBlend.empty()) FRun.FState.Blend = std::move(FBlend);
  FRun.LeaveSoftMask(FMask);
}

// Numbers of an operand list (others skipped).
std::vector<double> NumbersOf(const TpdfArray* AArray);

}  // namespace zef::pdf::render
