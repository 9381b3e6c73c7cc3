// Conversion of a document to a PDF/A variant: the system's own ICC profiles, the
// converter with its steps, and the entry points the rest of the system calls.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <tuple>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "pdf/pdfa/zefPdf.PdfAValidate.h"

class TpdfDocument;
class TpdfObject;
class TpdfDict;
class TpdfStream;
class TpdfArray;
class TpdfString;
class TpdfPage;
class TpdfFont;
class TpdfFontCache;
class TpdfTrueType;
class TpdfWriterFonts;

// The options of one conversion; a plain value record.
struct TpdfAConvertOptions {
  TpdfAFlavour Flavour;
  // Additional XMP for the metadata packet.
  std::string XmpExtra;
  std::string Producer = "zefPdf";
  // Embed fonts that are not embedded.
  bool EmbedFonts = true;
  // Run only the font steps (embedding and repair of fonts).
  bool FontsOnly = false;

  static TpdfAConvertOptions Create(const TpdfAFlavour& AFlavour);
};

// The system's own profiles (ICC version 2.1.0), built anew on every call.
std::vector<uint8_t> IccGrayProfile();
// The generic CMYK printer profile; its CMYK-to-Lab table follows PdfCmykTable.
std::vector<uint8_t> IccCmykProfile();
// Whether a profile found in a document is usable for the part: the header's class, data
// colour space and major version. AColorSpace gets the data colour space (bytes 16-19)
// whenever the data hold a header, empty otherwise.
bool IccProfileUsable(std::span<const uint8_t> AData, int32_t APart, bool AForOutputIntent, std::string& AColorSpace);

// Converts in place and returns the German notes of what changed, each text once.
// Raises EpdfError "Ungültige PDF/A-Variante." for an invalid variant before any change,
// "Verschlüsselte Dateien können kein PDF/A werden. Erst das Kennwort entfernen." for an
// encrypted document whose rights do not allow changes, and the converter's own errors.
std::vector<std::string> PdfConvertA(TpdfDocument* ADocument, const TpdfAFlavour& AFlavour);
std::vector<std::string> PdfConvertAWith(TpdfDocument* ADocument, const TpdfAConvertOptions& AOptions);
// Only the font steps, as for PDF/A-2b; returns the font notes.
std::vector<std::string> PdfAEmbedFonts(TpdfDocument* ADocument);

// The converter's name-list tests are the validator's.
inline bool InNameList(std::string_view AList, std::string_view AName) { return InList(AList, AName); }
inline bool InNames(std::span<const std::string_view> ANames, std::string_view AName) { return InArray(ANames, AName); }

// The converter is private to this module; its own namespace keeps it apart from the
// workers of other modules that carry the same short name.
namespace zef::pdf::pdfa {

// The rdf:Description blocks of an old packet that may go into the converted one: blocks of
// namespaces the packet declares in its extension schemas or that need none, not those the
// metadata writer produces itself or AExtra redefines. A block that is not well-formed on
// its own, uses an undeclared prefix or carries an identification property is dropped
// too, and *ADropped tells so.
std::string KeepCustomXmp(std::string_view AXmp, std::string_view AExtra, bool* ADropped = nullptr);
// Whether outside XMP is well-formed on its own, declares every prefix it uses and holds no
// pdfaid or pdfuaid property.
bool XmpBlockSafe(std::string_view ABlock);

// Bob Jenkins' lookup3 hashlittle over the bytes.
uint32_t HashLittle(std::span<const uint8_t> AKey, uint32_t AInit);
// Six capital letters derived from the key; equal keys give equal tags.
std::string SubsetTag(std::string_view AKey);
// A cmap table with the single (3,0) subtable mapping F000 + code to the code's glyph.
std::vector<uint8_t> BuildSymbolCmap(const std::array<uint16_t, 256>& AGlyphOfCode);
void PutU16(std::vector<uint8_t>& AData, int32_t AValue);
// Four upper-case hexadecimal digits per UTF-16 code unit.
std::string HexUtf16(std::u16string_view AText);
// The text of a ToUnicode CMap over the map, with one- or two-byte codes.
std::string ToUnicodeCMapText(const std::map<uint32_t, std::u16string>& AMap, int32_t ACodeBytes);

// A colour array of 1, 3 or 4 components as RGB in 0..1; false for any other length.
bool ColorToRgb(TpdfDocument* ADoc, TpdfArray* AArr, double& AR, double& AG, double& AB);
// The MIME type of a file name's extension, application/octet-stream when unknown.
std::string MimeTypeOfFile(std::string_view AFileName);
// The language tag repaired: "_" as "-", letters only in the first subtag, letters and
// digits in later ones (letters only for part 1), subtags of at most 8 characters, empty
// subtags dropped.
std::string NormalizeLanguageTag(std::string_view ATag, int32_t APart);
bool IsValidLanguageTag(std::string_view ATag, int32_t APart);

// The content a rewrite pass visited: page content (Page set) or a stream's (Stream set).
struct TContentOwner {
  TpdfPage* Page = nullptr;      // borrowed from the document's page list
  TpdfStream* Stream = nullptr;  // borrowed from the document
  TpdfDict* Res = nullptr;       // the resources the content was read with; may be nullptr
};

// One conversion of one document; Run is called once. The document is borrowed and
// changed in place; nothing is saved.
class TConverter {
 public:
  TConverter(TpdfDocument* ADocument, const TpdfAConvertOptions& AOptions);
  ~TConverter();
  TConverter(const TConverter&) = delete;
  TConverter& operator=(const TConverter&) = delete;

  // Runs the steps in their fixed order and returns the notes.
  std::vector<std::string> Run();

 private:
  friend class TConverterProbe;
  // Shared operations.
  void AddNote(const std::string& AText);
  TpdfWriterFonts* WriterFonts();
  std::unique_ptr<TpdfArray> IccColorSpace(int32_t AN);
  bool ActionAllowed(TpdfObject* AAction, int32_t ADepth);
  void NoteColorSpaceName(std::string_view AName);
  void ScanColorSpaceNames(TpdfObject* AObject, int32_t ADepth);
  // Takes an object that is about to be freed, and the containers inside it, out of the
  // done-sets: a later object at the same address must not count as handled.
  void Forget(TpdfObject* AObject, int32_t ADepth = 0);
  // Removes a dictionary entry, forgetting its value first.
  void RemoveEntry(TpdfDict* ADict, std::string_view AKey);
  // Document-level steps.
  void FixEncryption();
  void FixCatalog();
  void FixOutputIntent();
  void FixOutlines();
  // Streams, images, transparency, pages and limits.
  void FixStreams();
  void FixStream(TpdfStream* AStream);
  void RecodeJpx(TpdfStream* AStream);
  void FixImage(TpdfStream* AStream);
  void FlattenImageSMask(TpdfStream* AStream);
  bool BlendImageSMask(TpdfStream* AStream);
  void FixFormEntries(TpdfStream* AStream);
  void FixIccProfiles(TpdfObject* AObject, int32_t ADepth);
  void FixGState(TpdfDict* AGS);
  void FixForm(TpdfStream* AForm, TpdfDict* AParentRes);
  void RegisterFont(TpdfDict* AFont);
  void FixPages();
  void FixPageBoxes(TpdfPage* APage);
  void FixLimits(TpdfObject* AObject, int32_t ADepth);
  // Content rewriting and the resource walk.
  std::vector<uint8_t> RewriteContent(const std::vector<uint8_t>& AData, TpdfDict* ARes, bool& AChanged);
  enum class TPass : uint8_t { Scan, Write, WriteReplayDeepQ, WriteKeepDeepQ };
  // One pass of the rewrite: Scan only finds out whether anything changes; the write passes
  // produce the canonical stream. ABail tells that a too-deep q/Q pair could not be dropped.
  std::vector<uint8_t> RewritePass(const std::vector<uint8_t>& AData, TpdfDict* ARes, TPass APass, bool& AChanged,
                                   bool& ABail);
  void FixInlineImage(TpdfStream* AImage, bool& AChanged, bool AQuiet);
  bool StripMissingGlyphs(TpdfDict* AFont, const TpdfString* AStr, TpdfArray* ATarget);
  // A name operand cut to the limit; a resource it names is renamed alike in ARes, once.
  std::string ShortName(TpdfDict* ARes, std::string_view ACategory, const std::string& AName, bool ARename);
  std::unique_ptr<TpdfObject> ClampNumber(const TpdfObject* AItem) const;
  void NoteUsedCodes(TpdfDict* AFont, TpdfObject* AStr);
  void AddOwner(TpdfPage* APage, TpdfStream* AStream, TpdfDict* ARes);
  void WalkResources(TpdfDict* ARes);
  void FixType3Glyphs(TpdfDict* AFont, TpdfDict* AParentRes);
  void FindMissingGlyphs();
  void RemoveMissingGlyphs();
  // Forms, annotations, fonts, colour spaces, optional content, attachments, structure
  // and metadata.
  void FixAcroForm();
  void FixAnnotations();
  bool BuildAppearance(TpdfDict* AAnnot);
  void RemoveOrphanPopups();
  void FixFonts();
  void FixFont(TpdfDict* AFont);
  void FixType3Font(TpdfDict* AFont);
  void FixType0Font(TpdfDict* AFont);
  void FixEmbeddedFont(TpdfDict* AFont);
  bool SubstituteFont(TpdfDict* AFont);
  void AddReaderCmap(TpdfFont* AFont, std::unique_ptr<TpdfTrueType>& ATrueType);
  bool EmbedCffFace(TpdfDict* AFont, TpdfFont& AInfo, const TpdfTrueType& AFace, const std::string& AName);
  void PutSubstitute(TpdfDict* AFont, std::string_view ASubtype, const std::string& ABaseFont, int32_t AFirst,
                     int32_t ALast, std::unique_ptr<TpdfArray> AWidths, int32_t AFdNum);
  void WriteToUnicode(TpdfDict* AFont, const std::map<uint32_t, std::u16string>& AMap, int32_t ACodeBytes);
  void WriteSimpleToUnicode(TpdfDict* AFont, TpdfFont& AInfo, const std::unordered_set<uint32_t>& AUsed);
  void AddDefaultColorSpaces();
  void FixOptionalContent();
  void FixAttachments();
  void FixFileSpec(TpdfDict* ASpec);
  void KeepAnnotationFile(TpdfDict* AAnnot);
  void MakeNameTreeValuesIndirect(TpdfDict* ANode, int32_t ADepth);
  void FixStructure();
  void FixMetadata();

  using TIdentitySet = std::unordered_set<const TpdfObject*>;
  using TCodeMap = std::unordered_map<const TpdfDict*, std::unordered_set<uint32_t>>;

  TpdfDocument* FDoc;  // borrowed; the caller keeps it open during the conversion
  TpdfAConvertOptions FOpt;
  int32_t FPart;
  char16_t FLevel;
  std::vector<std::string> FNotes;
  // The notes case-folded, for the comparison without regard to case.
  std::unordered_set<std::string> FNoteKeys;
  std::unique_ptr<TpdfFontCache> FFontCache;
  std::unique_ptr<TpdfWriterFonts> FWriterFonts;
  std::string FOutputCS;
  std::array<int32_t, 5> FIccNum{};
  TIdentitySet FResDone;
  TIdentitySet FStreamDone;
  TIdentitySet FGSDone;
  std::vector<TpdfDict*> FResList;
  std::vector<TpdfDict*> FFonts;
  TIdentitySet FFontSet;
  TCodeMap FUsed;
  bool FUseRGB = false;
  bool FUseCMYK = false;
  bool FUseGray = false;
  std::vector<TContentOwner> FOwners;
  TCodeMap FMissing;
  std::unordered_map<const TpdfDict*, std::unique_ptr<TpdfFont>> FFresh;
  bool FRemoveMode = false;
  // How deep the resource walk is nested right now.
  int32_t FWalkDepth = 0;
  // Long resource names already shortened: resources, category and old name -> new name.
  std::map<std::tuple<const TpdfDict*, std::string, std::string>, std::string> FShortNames;
};

}  // namespace zef::pdf::pdfa
