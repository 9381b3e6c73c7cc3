// Text to paths: the text of chosen pages, their forms, patterns and annotation
// appearances becomes glyph outlines, and fonts no converted content uses are removed.
#pragma once

#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "pdf/core/zefPdf.Types.h"
#include "platform/rtl/zefRtl.Sets.h"
#include "platform/rtl/zefRtl.SysUtils.h"

class TpdfDocument;
class TpdfDict;
class TpdfFont;
class TpdfPage;
class TpdfRenderer;
class TpdfStream;
struct TpdfPath;

struct TpdfTextToPathsReport {
  int32_t Pages = 0;
  int32_t PagesChanged = 0;
  int32_t Glyphs = 0;
  int32_t Type3Glyphs = 0;
  int32_t Substituted = 0;
  int32_t Invisible = 0;
  int32_t Forms = 0;
  int32_t Annotations = 0;
  int32_t KeptGlyphs = 0;
  int32_t FontsRemoved = 0;
  std::vector<std::string> Notes;  // sorted by an ASCII case fold, without duplicates
};

// Converts the listed pages (zero-based; an empty list means all, indices out of range are
// ignored). Forms shared with pages not converted are converted as copies, so those pages
// stay as they were. Errors of the document layer propagate; the document may then be
// partly converted.
TpdfTextToPathsReport PdfTextToPaths(TpdfDocument* Doc, const std::vector<int32_t>& Pages);

enum TTextField : uint8_t { tfFont = 0, tfCharSpace, tfWordSpace, tfScale, tfLeading, tfRise, tfMode };
using TTextFields = TSet<TTextField>;

// The text state carried through a content stream.
struct TTState {
  TpdfFont* Font = nullptr;  // from the converter's font cache
  std::string FontRes;
  double FontSize = 0;
  double CharSpace = 0;
  double WordSpace = 0;
  double Scale = 1;
  double Leading = 0;
  double Rise = 0;
  int32_t Mode = 0;
  double CtmScale = 1;
  TTextFields SetFields;
};

TTState DefaultTextState();
// "/F1 12 Tf 0 Tc 0 Tw 100 Tz 0 TL 0 Ts 0 Tr " (the font only WithFont and when named).
std::string TextStateOperators(const TTState& State, bool WithFont);
std::string PathOperators(const TpdfPath& Path, int32_t Decimals);
std::string MatrixOperands(const TpdfMatrix& M);
std::string TextStateKey(const TTState& State, TTextFields Fields);
// A Type 3 glyph procedure without d0/d1 and, after d1, without colour operators.
TBytes StripGlyphMetrics(const TBytes& Content);

struct TFormVariant {
  int32_t Num = -1;  // the converted copy, -1 when none
  bool Kept = false;
};

// One text-to-paths run.
class TConverter {
 public:
  // AAllPages: every page is converted, so forms may be converted in their own stream.
  TConverter(TpdfDocument* ADoc, bool AAllPages);
  ~TConverter();
  TConverter(const TConverter&) = delete;
  TConverter& operator=(const TConverter&) = delete;

  TBytes ConvertContent(const TBytes& Content, TpdfDict* Resources, const TTState& State, int32_t Depth,
                        bool& Changed, bool& Kept, TTextFields& Reads);
  void Protect(TpdfDict* Resources);
  void ProtectAppearance(TpdfDict* Annot);
  bool ConvertPage(TpdfPage* Page);
  void RemoveUnusedFonts();
  bool ConvertForm(TpdfStream* Form, TpdfDict* ParentResources, const TTState& State, int32_t Depth,
                   TFormVariant& Variant, TTextFields& Reads);
  std::string Type3GlyphForm(TpdfFont* Font, uint32_t Code, TpdfDict* Resources, int32_t Depth);
  std::string FormResourceName(TpdfDict* Resources, int32_t Num);
  void ConvertResourceExtras(TpdfDict* Resources, int32_t Depth);
  void CollectUsedFonts(TpdfDict* Resources, const TBytes& Content);

  TpdfTextToPathsReport& Report() { return FReport; }
  void AddNote(const std::string& ANote);
  std::vector<std::string> Notes() const;
  TpdfRenderer* Renderer() const { return FR.get(); }

 private:
  friend class TConvertRun;
  struct TFormInfo;
  struct TFoldLess {
    bool operator()(const std::string& a, const std::string& b) const;
  };

  TpdfDocument* FDoc;  // the run's document; outlives the converter
  bool FAllPages;
  std::unique_ptr<TpdfRenderer> FR;
  TpdfTextToPathsReport FReport;
  std::set<std::string, TFoldLess> FNotes;
  std::unordered_map<const TpdfStream*, std::unique_ptr<TFormInfo>> FForms;
  std::unordered_set<const TpdfStream*> FBusy;
  std::unordered_map<std::string, int32_t> FType3;
  std::unordered_map<std::string, std::string> FNames;
  std::unordered_map<TpdfDict*, std::set<std::string>> FUsed;
  std::vector<TpdfDict*> FUsedOrder;
  std::vector<TpdfDict*> FResSeen;
  std::unordered_set<const TpdfDict*> FResSeenSet;
  std::unordered_set<const TpdfDict*> FExtrasDone;
  std::unordered_set<const TpdfDict*> FProtected;
  std::unordered_set<const TpdfDict*> FProtectedRes;
  int32_t FNameNo = 0;
};
