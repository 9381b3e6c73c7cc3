// The PDF/A variants and the rule-table validator that checks a document against one of
// them, or against the rules that PDF/UA-1 shares with PDF/A.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "pdf/pdfa/zefPdf.PdfA.h"
#include "platform/rtl/zefRtl.Sets.h"

class TpdfDocument;
class TpdfObject;
class TpdfDict;
class TpdfStream;
class TpdfArray;
class TpdfFontCache;
class TpdfFont;
class TpdfTrueType;
class TpdfFontProgram;
enum class TpdfOp : uint8_t;

// One PDF/A variant: the part of ISO 19005 and the conformance level letter.
struct TpdfAFlavour {
  int32_t Part = 0;
  // Upper-case A, B, U, E or F; 0 for no level (PDF/A-4 itself).
  char16_t Level = 0;

  // ALevel with a to z turned into upper case; APart unchanged.
  static TpdfAFlavour Make(int32_t APart, char16_t ALevel);
  // Reads texts like "pdf/a-3b", "PDFA-1B", "3-b" or "4". AFlavour keeps what was read
  // also when the answer is false.
  static bool TryParse(std::string_view AText, TpdfAFlavour& AFlavour);
  bool IsValid() const;
  // "3b", "4", "4e".
  std::string Code() const;
  // "PDF/A-" and the code.
  std::string Name() const;
};

// The eleven valid variants: 1A 1B 2A 2B 2U 3A 3B 3U 4 4E 4F.
std::vector<TpdfAFlavour> PdfAAllFlavours();
// The variant the document's XMP identification declares; true when it is valid.
bool PdfClaimedA(TpdfDocument* ADocument, TpdfAFlavour& AFlavour);
// Findings in the order of first occurrence. Raises EpdfError "Unbekannte
// PDF/A-Variante." for an invalid variant.
std::vector<TpdfAIssue> PdfValidateA(TpdfDocument* ADocument, const TpdfAFlavour& AFlavour);
// The findings that PDF/UA-1 shares with PDF/A, under PDF/UA-1 rule ids.
std::vector<TpdfAIssue> PdfValidateAForUA(TpdfDocument* ADocument);

// Lists are written ",A,B," so that only whole names match; false for an empty name.
bool InList(std::string_view AList, std::string_view AName);
bool InArray(std::span<const std::string_view> AValues, std::string_view AText);

// The ICC header as PDF/A accepts it for a profile of the part; AColorSpace gets the
// four-character data colour space when the data has a header, else stays empty.
bool IccHeaderOk(std::span<const uint8_t> AData, int32_t APart, bool AOutputIntent, std::string& AColorSpace);

enum TpdfJpxProblem : uint8_t { jpChannels, jpColrCount, jpMeth, jpCIEJab, jpBitDepth };
using TpdfJpxProblems = TSet<TpdfJpxProblem>;

// What the box walk of a JPEG 2000 file found.
struct TJpxScan {
  std::span<const uint8_t> Data;
  int32_t Channels = 0;
  int32_t Depth = -1;
  // Image size from the header box; 0 when there is none.
  int64_t Width = 0;
  int64_t Height = 0;
  int32_t ColrCount = 0;
  int32_t ApproxOne = 0;
  int32_t Method = 0;
  int32_t EnumCS = -1;
  bool HasBpcc = false;
};

// The colour problems of JPEG 2000 data (a JP2 file or a bare codestream).
TpdfJpxProblems JpxProblems(std::span<const uint8_t> AData, bool AHasColorSpace);
void ScanJpxBoxes(TJpxScan& AScan, int64_t AStart, int64_t AStop, int32_t ALevel);

// Per resource scope: which default colour spaces are ICC-based.
struct TDefaultSpaces {
  bool RGB = false;
  bool CMYK = false;
  bool Gray = false;
  // The default spaces themselves, which a device colour of their kind then uses; nullptr
  // for none (a field set by a transparency group alone has none).
  TpdfObject* RGBSpace = nullptr;
  TpdfObject* CMYKSpace = nullptr;
  TpdfObject* GraySpace = nullptr;
  // Part 4: the innermost transparency group's blending space is a device independent RGB or
  // CMYK space, which device colours of that kind may then use.
  bool GroupRGB = false;
  bool GroupCMYK = false;
  // The ICC profile of that blending space; nullptr for none.
  TpdfStream* BlendProfile = nullptr;
  // Inside a transparency group that names its colour space (the page group too).
  bool InGroup = false;
};

enum class TDeviceKind : uint8_t { RGB, CMYK, Gray };

// A tag-balance scan of an XMP packet: comments, processing instructions and CDATA are
// skipped, quotes are honoured, start and end tags must pair up.
bool XmlWellFormed(std::string_view AText);

// The subtables of a TrueType cmap table: platform ID in the high, encoding ID in the low
// 16 bits, in table order; records past the table's end are left out.
std::vector<uint32_t> CmapSubtables(std::span<const uint8_t> ACmap);
// A language tag as the part accepts it: subtags of 1-8 ASCII letters, digits also in later
// subtags from part 2 on; the empty tag is valid.
bool PdfALanguageTagValid(std::string_view ATag, int32_t APart);
// Whether embedded bytes are a PDF/A file a part-APart document may hold (parts 1 and 2, and
// part 4 in part 4); unreadable or oversized data is not.
bool PdfAEmbeddedPdfAccepted(const std::vector<uint8_t>& AData, int32_t APart);
// type/subtype: one slash with text on both sides, no space.
bool IsMimeType(std::string_view AText);
// A string's text (PDFDocEncoding or UTF-16), empty for anything else.
std::string PdfATextOf(TpdfDocument* ADoc, TpdfObject* AObject);
// One of the standard structure types (with the generic heading H), case-sensitive.
bool PdfAIsStandardStructType(std::string_view AType);
// The 73 operators of the standard content operator summary (PostScript is not among them), and
// the four rendering intents.
bool PdfAKnownOperator(TpdfOp AOperator);
bool PdfAKnownIntent(std::string_view AIntent);

// The embedded program of a font: an sfnt face (with its "CFF " table as program when it has
// one) or a Type 1 or CFF program. Both stay empty when none can be read; never raises.
void LoadFontProgram(TpdfDocument* ADocument, TpdfFont* AFont, std::unique_ptr<TpdfTrueType>& ATrueType,
                     std::unique_ptr<TpdfFontProgram>& AProgram);
// The program's glyph for a code, -1 when it has none (or only .notdef); AWidth gets the
// program's advance in thousandths of text space (-1 when unknown).
int32_t ProgramGlyph(TpdfFont* AFont, TpdfTrueType* ATrueType, TpdfFontProgram* AProgram, uint32_t ACode,
                     double& AWidth);

// The rows of the clause table and their rule ids per column (1-4: PDF/A-1 to -4, 5: PDF/UA-1).
constexpr int32_t kPdfAClauseRows = 179;
constexpr int32_t kPdfAClauseCols = 5;
// The cell of a row (1-based) and column; empty for an empty cell or numbers out of range.
std::string_view PdfAClauseCell(int32_t ARow, int32_t ACol);

// The character codes one font showed in a run; a code maps to true once it was shown
// with a rendering mode other than 3 (invisible).
struct TFontUse {
  std::unordered_map<uint32_t, bool> Codes;
  bool Rendered = false;
};

// One validation run over one document. The document is only read.
class TValidator {
 public:
  TValidator(TpdfDocument* ADocument, const TpdfAFlavour& AFlavour);
  ~TValidator();
  TValidator(const TValidator&) = delete;
  TValidator& operator=(const TValidator&) = delete;

  // 1 to 4 for the parts, 5 for the rules PDF/UA-1 shares with PDF/A.
  void SetRuleCol(int32_t ACol) { FRuleCol = ACol; }
  // Runs every check group once, in the fixed order.
  std::vector<TpdfAIssue> Run();

  // Records a finding of a clause-table row; merged by rule id, nothing for an empty cell.
  void AddIssue(uint8_t ARow, const std::string& AMsg);
  std::string RuleFor(uint8_t ARow) const;
  const std::vector<TpdfAIssue>& Issues() const { return FIssues; }
  // Resolved; a stream gives its dictionary; anything else nullptr.
  TpdfDict* DictOf(TpdfObject* AObject);

 private:
  friend class TValidatorProbe;
  friend class TValidatorContent;
  // File structure, limits and catalog.
  void CheckHeader();
  void CheckObjects();
  void CheckLimits(TpdfObject* AObject, int32_t ADepth);
  void CheckStreamLimits(TpdfStream* AStream);
  void CheckDictLimits(TpdfDict* ADict, int32_t ADepth);
  void CheckCatalog();
  // Kids that are page or pages dictionaries, Counts that match, no node met twice.
  void CheckPageTree();
  void CheckAdditionalActions(TpdfObject* AAA, int32_t AWhere);
  void CheckSignatureReferences(TpdfObject* ASignature);
  void CheckInfoPart4();
  // Lexical syntax of the objects and cross-reference sections as the file holds them.
  void CheckSyntax();
  // A font, colorant or structure type name whose bytes in the file were not UTF-8.
  void CheckUtf8Name(const std::string& AName);
  // Colour spaces, output intents and ICC profiles.
  void CheckOutputIntents();
  void CheckIccProfile(TpdfStream* AProfile, int32_t AN, const TDefaultSpaces& ADefaults);
  // Whether two profile streams are one object or hold the same bytes.
  bool SameProfile(TpdfStream* A, TpdfStream* B);
  TDefaultSpaces ReadDefaultSpaces(TpdfDict* AResources, const TDefaultSpaces& AInherited);
  // Inside a transparency group whose colour space is device independent, device colours of
  // that kind blend in the group's space, as under a default space of the kind.
  TDefaultSpaces GroupSpaces(TpdfDict* AGroup, const TDefaultSpaces& AInherited);
  // A transparency group's blending space is a colour space in use, judged by what holds
  // outside the group.
  void CheckGroupSpace(TpdfDict* AGroup, const TDefaultSpaces& AOutside);
  // The data colour space of a page's own PDF/A output intent (part 4); empty without one.
  std::string PageOutputCS(TpdfDict* APage, TpdfStream** AProfile = nullptr);
  // The appearance streams of a page's annotations, under the output intent and the page
  // group's blending space in force there.
  void CheckAppearances(TpdfDict* AAnnot, const TDefaultSpaces& ABlending);
  void CheckDeviceSpace(TDeviceKind AKind, const TDefaultSpaces& ADefaults);
  void CheckColorSpace(TpdfObject* ACS, TpdfDict* AResources, const TDefaultSpaces& ADefaults, int32_t ADepth = 0);
  void CheckDeviceN(TpdfObject* AArray, TpdfDict* AResources, const TDefaultSpaces& ADefaults, int32_t ADepth);
  void NoteSeparation(TpdfArray* ASeparation);
  bool SameContent(TpdfObject* A, TpdfObject* B, int32_t ADepth);
  void CheckJpx(TpdfStream* AImage);
  // Decoded profile data; empty past the largest profile accepted, so that a stream
  // that inflates without end fails the header test instead of filling the memory.
  std::vector<uint8_t> ProfileData(TpdfStream* AProfile);
  // Content walk: operators, graphics states, images, forms and tiling patterns.
  // AFillSet, AStrokeSet: whether the caller has set a fill or stroke colour; painting without
  // one paints in the initial DeviceGray.
  void CheckContent(const std::vector<uint8_t>& AData, TpdfDict* AResources, const TDefaultSpaces& ADefaults, int32_t ADepth,
                    uint8_t AInherited, bool AFillSet, bool AStrokeSet);
  void CheckXObject(TpdfStream* AXObject, TpdfDict* AResources, const TDefaultSpaces& ADefaults, int32_t ADepth,
                    bool AFillSet, bool AStrokeSet);
  // A form, pattern or glyph procedure is walked once per colour context it is drawn in: the
  // default spaces, the colours set and the output intent in force decide what its device
  // colours mean.
  bool FirstScanIn(const TpdfObject* AObject, const TDefaultSpaces& ADefaults, bool AFillSet, bool AStrokeSet);
  void CheckImage(TpdfStream* AImage, TpdfDict* AResources, const TDefaultSpaces& ADefaults, int32_t ADepth = 0);
  void CheckExtGState(TpdfDict* AGS);
  void CheckBlendMode(TpdfObject* ABM);
  void CheckHalftone(TpdfDict* AHalftone, const std::string& AColorant, int32_t ADepth);
  // The luminosity or alpha group of a graphics state's soft mask, drawn where the state is set.
  void CheckSoftMask(TpdfDict* AGS, TpdfDict* AResources, const TDefaultSpaces& ADefaults, int32_t ADepth);
  // A pattern where a fill or stroke paints with it: its tiling content or its shading.
  void CheckPattern(TpdfObject* APattern, const TDefaultSpaces& ADefaults, int32_t ADepth);
  void CheckGlyphProcedures(TpdfDict* AFont, TpdfDict* AResources, const TDefaultSpaces& ADefaults, int32_t ADepth);
  void CheckResources(TpdfDict* AResources);
  // Font checks and the record of shown codes per font.
  void CheckFont(TpdfDict* AFont, int32_t ADepth = 0);
  void NoteFontUse(TpdfDict* AFont, int32_t AMode, const std::vector<uint8_t>& ABytes);
  void CheckFontUse(TpdfDict* AFont, const TFontUse& AUse);
  // CIDSet and CharSet of a subset font; ASfnt and AProgram may be nullptr.
  void CheckSubsetSets(TpdfDict* AFont, TpdfFont* AInfo, TpdfTrueType* ASfnt, TpdfFontProgram* AProgram, const TFontUse& AUse);
  // Check groups that come with the font, page, metadata and structure checks.
  void CheckMetadata();
  void CheckExtensionSchemas(std::string_view AXmp);
  void CheckExtensionSchemaForm(std::string_view AXmp);
  // Part 1: the Info dictionary must say what the packet says.
  void CheckInfoAgreement(std::string_view AXmp);
  std::string InfoPropertyInXmp(std::string_view AXmp, std::string_view AXmpName);
  void CompareInfoText(TpdfDict* AInfo, std::string_view AXmp, uint8_t ARow, const char* AKey, const char* AXmpName);
  void CompareInfoDate(TpdfDict* AInfo, std::string_view AXmp, uint8_t ARow, const char* AKey, const char* AXmpName);
  void CheckPages();
  // Whether what a page draws through its resources uses transparency.
  bool UsesTransparency(TpdfDict* AResources, int32_t ADepth);
  // A graphics state (or annotation) with a soft mask, an opacity below 1 or a blend mode other than Normal.
  bool TransparentState(TpdfDict* AState);
  bool TransparentForm(TpdfStream* AForm, int32_t ADepth);
  bool AnnotationsTransparent(TpdfDict* APage);
  void CheckAnnotations();
  void CheckFonts();
  void CheckAction(TpdfObject* AAction, int32_t ADepth = 0);
  void CheckActions();
  void CheckForms();
  void CheckEmbeddedFiles();
  void CollectAF(TpdfObject* AObject, int32_t ADepth);
  void CheckFileSpec(TpdfDict* ASpec);
  // Whether the bytes of an embedded file open as a document that claims a fitting part.
  bool EmbeddedPdfPasses(TpdfStream* AFile);
  void CheckOptionalContent();
  void CheckOCConfig(TpdfDict* AConfig, TpdfArray* AGroups, std::vector<std::string>& ANames);
  void CollectOrder(TpdfArray* AItems, std::unordered_set<const TpdfObject*>& AList, int32_t ADepth);
  void CheckTagging();
  bool IsLanguageTag(std::string_view ATag) const;

  TpdfDocument* FDoc;  // borrowed
  int32_t FPart;
  char16_t FLevel;
  int32_t FRuleCol;
  std::vector<TpdfAIssue> FIssues;
  std::unordered_map<std::string, int32_t> FIndex;
  // Identity sets of objects borrowed from the document. Pointers stay valid because a
  // run only reads: nothing the validator calls frees or replaces a loaded object.
  std::unordered_set<const TpdfObject*> FVisited;
  std::unordered_set<uint64_t> FScannedIn;
  std::unordered_map<const TpdfDict*, bool> FTransparent;
  // Above 0 while the glyphs of a Type 3 font that take the text's colour (d1) are walked:
  // their colour operators are ignored, so they use no colour space.
  int32_t FUncoloured = 0;
  // Set while the group of a soft mask is walked.
  bool FMaskGroup = false;
  std::unordered_set<const TpdfObject*> FChecked;
  std::vector<TpdfObject*> FAssociated;
  // Fonts that showed text, in the order of their first use.
  std::vector<std::pair<TpdfDict*, TFontUse>> FFonts;
  // Part 1: embedded CIDFontType2 fonts without CIDToGIDMap, judged once their use is known.
  std::vector<TpdfDict*> FCidMapPending;
  std::unordered_map<const TpdfDict*, size_t> FFontIndex;
  std::unique_ptr<TpdfFontCache> FFontCache;
  std::string FOutputCS;
  std::vector<uint8_t> FOutputProfile;
  // The profile stream of the PDF/A output intent in force (the page's own in part 4).
  TpdfStream* FOutputProfileStream = nullptr;
  std::unordered_map<uint64_t, bool> FSameProfile;
  // The data colour space of each blending space profile, read once.
  std::unordered_map<const TpdfStream*, std::string> FProfileSpaces;
  // Per colorant name, the alternate space and tint transform of its first Separation space.
  std::unordered_map<std::string, std::pair<TpdfObject*, TpdfObject*>> FSeparations;
  std::unordered_set<const TpdfObject*> FSeparationsSeen;
};
