// One PDF in memory: the loaded bytes, a lazily filled object table, the trailer,
// the security handlers and the page list.
#pragma once

#include <algorithm>
#include <cstdint>
#include <iosfwd>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "pdf/core/zefPdf.Filters.h"
#include "pdf/core/zefPdf.Limits.h"
#include "pdf/core/zefPdf.Objects.h"
#include "pdf/core/zefPdf.Types.h"
#include "platform/rtl/zefRtl.Sets.h"

class TMappedFile;

class TStream;
class TpdfDocument;
// The security handler of zefPdf.Crypt.
class TpdfSecurity;
enum TpdfPermission : uint8_t;
using TpdfPermissions = TSet<TpdfPermission>;

// A wrong or missing password.
class EpdfPasswordError : public EpdfError {
 public:
  using EpdfError::EpdfError;
};

// Certificate-encrypted file without a matching digital ID.
class EpdfCertificateRequired : public EpdfPasswordError {
 public:
  using EpdfPasswordError::EpdfPasswordError;
};

// One warning of loading or repair: where it stands in the file, and its German text. The
// text's placeholders take Args, so that a reader can translate the pattern before filling it.
struct TpdfWarning {
  int32_t Num = -1;     // object number, -1 when the warning is about no single object
  int32_t Gen = 0;
  int64_t Offset = -1;  // file offset, -1 when not known
  std::string Pattern;
  std::vector<int64_t> Args;
  // The German line, without the place.
  std::string Text() const;
  bool operator==(const TpdfWarning&) const = default;
};
void PrintTo(const TpdfWarning& AWarning, std::ostream* AOut);

enum TpdfXrefKind : uint8_t { xkNone = 0, xkFree, xkInUse, xkCompressed };

// One object number of the table. The wide members come first: a file of a million objects
// holds a million slots, and the order packs one into 48 bytes instead of 72.
struct TpdfSlot {
  // xkInUse: byte offset of the object header; xkCompressed: number of the object stream.
  int64_t Offset = 0;
  // The loaded object (owned), nullptr when not loaded or unreadable.
  TpdfObjectPtr Obj;
  // MD5 of the object's serialisation as last written, or, with FromFile, as the file holds it
  // once a comparison found it unchanged; empty for added objects and before that comparison.
  TBytes Hash;
  // xkInUse/xkFree: generation; xkCompressed: index inside the object stream.
  int32_t Gen = 0;
  TpdfXrefKind Kind = xkNone;
  // Settled: loaded, added, replaced, deleted or found unreadable; never parsed again.
  bool Loaded = false;
  // Loaded from the file and not written since: whether it changed is found by reading the
  // file's definition again when asked, so loading costs no serialisation.
  bool FromFile = false;
  bool Deleted = false;
};

enum TpdfSaveMode : uint8_t { smFull = 0, smIncremental };

struct TpdfSaveOptions {
  TpdfSaveMode Mode = smFull;
  bool CompressStreams = true;
  bool ObjectStreams = false;
  std::string MinVersion;
  static TpdfSaveOptions Default() { return {}; }
  static TpdfSaveOptions Incremental() {
    TpdfSaveOptions o;
    o.Mode = smIncremental;
    return o;
  }
};

// A light view of one page dictionary. Pages become invalid whenever the page tree
// changes: fetch them again by index.
class TpdfPage {
 public:
  TpdfPage(TpdfDocument* ADocument, TpdfDict* ADict, int32_t ANum, int32_t AGen);
  TpdfDocument* Document() const { return FDocument; }
  // The page dictionary, read on first use: a page walk only skims the pages.
  TpdfDict* Dict() const { return FDict ? FDict : LoadDict(); }
  // Object number of the page dictionary, -1 when it stands directly in a Kids array.
  int32_t Num() const { return FNum; }
  int32_t Gen() const { return FGen; }
  int32_t Index() const { return FIndex; }

  // The key's value in the page or its ancestors (at most 64 dictionaries), resolved.
  TpdfObject* InheritedValue(std::string_view AKey) const;
  TpdfRect MediaBox() const;
  TpdfRect CropBox() const;
  // 0, 90, 180 or 270.
  int32_t Rotate() const;
  void SetRotate(int32_t ADegrees);
  double ViewWidth() const;
  double ViewHeight() const;
  TpdfDict* Resources() const;
  // The page's own resource dictionary, created from the inherited one when missing.
  TpdfDict* ResourcesForWrite();
  // The decoded content streams, joined by line feeds.
  TBytes ContentData() const;
  void SetContentData(const TBytes& AData, bool ACompress);
  // New content before (AFront) or after the old one; content after it runs in q/Q-balanced state.
  void AddContent(const TBytes& AData, bool AFront);
  // The Annots array; with ACreate a new empty one is put in the page when missing.
  TpdfArray* Annotations(bool ACreate);

 private:
  friend class TpdfDocument;
  TpdfDict* LoadDict() const;
  TpdfDocument* FDocument;  // owns the page list that owns this page
  mutable TpdfDict* FDict;  // borrowed from the document's objects; nullptr until read
  int32_t FNum;
  int32_t FGen;
  int32_t FIndex = 0;
};

class TpdfDocument {
 public:
  // A new empty document: version 1.7, catalog object 1, page tree root object 2.
  TpdfDocument();
  ~TpdfDocument();
  TpdfDocument(const TpdfDocument&) = delete;
  TpdfDocument& operator=(const TpdfDocument&) = delete;

  static std::unique_ptr<TpdfDocument> Create();
  // Loads a file. Raises EpdfError, EpdfPasswordError or EpdfCertificateRequired.
  static std::unique_ptr<TpdfDocument> LoadFromBytes(TBytes AData, const std::string& APassword = "");
  // From the stream's current position to its end.
  static std::unique_ptr<TpdfDocument> LoadFromStream(TStream& AStream, const std::string& APassword = "");
  static std::unique_ptr<TpdfDocument> LoadFromFile(const std::string& AFileName, const std::string& APassword = "");
  // Reads the file through a read-only mapping instead of a copy in memory: for a run that reads
  // the document once (text, optimising), whose memory then holds the pages it reads now
  // (TrimFileData). A file that cannot be mapped is read as LoadFromFile does.
  static std::unique_ptr<TpdfDocument> LoadMappedFile(const std::string& AFileName, const std::string& APassword = "");
  // Loads with an empty password: true on EpdfPasswordError; other errors propagate.
  static bool NeedsPassword(const TBytes& AData);
  // True on EpdfCertificateRequired; false on success or another password error.
  static bool NeedsCertificate(const TBytes& AData);

  // Properties.
  TpdfDict* Trailer() const { return FTrailer.get(); }
  // The trailer's Root resolved as a dictionary, nullptr when missing.
  TpdfDict* Catalog();
  const std::string& Version() const { return FVersion; }
  void SetVersion(const std::string& AVersion) { FVersion = AVersion; }
  int32_t PageCount();
  // Pages of the list that stand in for kids the file does not hold (blank, see LoadPages).
  int32_t StandInPageCount() {
    PageCount();
    return FStandInPageCount;
  }
  // Slots 1 and up that are in use or compressed and not deleted.
  int32_t ObjectCount() const;
  bool IsEncrypted() const { return FSecurity != nullptr; }
  TpdfSecurity* Security() const { return FSecurity.get(); }
  bool Repaired() const { return FRepaired; }
  // The warnings' German lines (Text), for callers that need no place.
  std::vector<std::string> Warnings() const;
  const std::vector<TpdfWarning>& WarningRecords() const { return FWarnings; }
  // Reads every object the table lists once, without keeping it, so that the warnings name
  // the damage of objects nothing else reads (a check, as opposed to lazy loading).
  void CheckObjects();
  std::span<const uint8_t> OriginalData() const { return FData; }
  // Gives back the memory of the mapped file's pages read so far (LoadMappedFile); nothing for
  // a document read into memory.
  void TrimFileData();
  int32_t HeaderOffset() const { return FHeaderOffset; }
  // TpdfSyntaxFault bits of object ANum as the file holds it, found when it was read (0 for
  // none or not read yet); and those of the classic cross-reference sections.
  uint16_t SyntaxFaults(int32_t ANum) const {
    const auto it = FSyntaxFaults.find(ANum);
    return it == FSyntaxFaults.end() ? 0 : it->second;
  }
  uint16_t XrefSyntaxFaults() const { return FXrefFaults; }
  // Whether a name read from the file had bytes that are not UTF-8; AName is the text it got.
  bool NameWasNotUtf8(const std::string& AName) const { return !FInvalidNames.empty() && FInvalidNames.count(AName) > 0; }
  int64_t LastXref() const { return FLastXref; }
  bool LastXrefIsStream() const { return FLastXrefIsStream; }
  int32_t EncryptNum() const { return FEncryptNum; }
  // The object table (read-only view for the saver and diagnostics).
  const std::vector<TpdfSlot>& Slots() const { return FSlots; }
  std::vector<TpdfSlot>& SlotsForWrite() { return FSlots; }
  TpdfSecurity* NewSecurity() const { return FNewSecurity.get(); }
  TpdfDict* NewEncrypt() const { return FNewEncrypt.get(); }
  bool RemovingEncryption() const { return FRemoveEncryption; }

  // Reading through references; none raises, all accept nullptr.
  TpdfObject* Resolve(TpdfObject* AObject);
  TpdfDict* ResolveDict(TpdfObject* AObject);
  TpdfArray* ResolveArray(TpdfObject* AObject);
  TpdfStream* ResolveStream(TpdfObject* AObject);
  double ResolveNumber(TpdfObject* AObject, double ADefault);
  // A number within int32, truncated; ADefault for anything else (converting it would be undefined).
  int32_t ResolveInt(TpdfObject* AObject, int32_t ADefault);
  std::string ResolveName(TpdfObject* AObject, const std::string& ADefault);
  TpdfObject* DictGet(const TpdfDict* ADict, std::string_view AKey);
  TpdfDict* DictDict(const TpdfDict* ADict, std::string_view AKey);
  TpdfArray* DictArray(const TpdfDict* ADict, std::string_view AKey);
  // A resolver for the filter routines that follows references through this document.
  TpdfResolve Resolver();

  // Object table. GetObject loads on first access and never raises; nullptr for bad,
  // free, deleted, unreadable numbers and for an object being loaded right now.
  TpdfObject* GetObject(int32_t ANum);
  // Gives back the memory of a stream read from the file and not changed since: the next
  // GetObject reads it afresh. Pointers handed out before stay valid and keep the
  // dictionary, but their data is gone. False (and nothing happens) for anything else.
  // AAsLoaded: the caller loaded it itself and changed nothing, so it is not compared with the
  // file's definition again (a copy of all its data).
  bool ReleaseStream(int32_t ANum, bool AAsLoaded = false);
  // Streams made anew that would all be held until a full save writes them (the optimiser's
  // images) wait on disk instead, once EnableParking was called: ParkStream moves the data of
  // object ANum into a private file of the document, leaving the stream's Data empty, and
  // the full save writes it from there. Readers of a parked stream's data take
  // ParkedData. False (the data stays) when parking is off or the file cannot be written.
  void EnableParking() { FParking = true; }
  bool ParkStream(int32_t ANum);
  // Only while the object parked is the one under its number.
  bool IsParked(int32_t ANum) const;
  TBytes ParkedData(int32_t ANum) const;
  // The document takes the object; returns its new number.
  int32_t AddObject(TpdfObjectPtr AObject);
  // AddObject and a new reference (generation 0) that the caller owns.
  std::unique_ptr<TpdfRef> AddRef(TpdfObjectPtr AObject);
  // Raises EpdfError "Ungültige Objektnummer %d." for ANum <= 0.
  void ReplaceObject(int32_t ANum, TpdfObjectPtr AObject);
  void DeleteObject(int32_t ANum);
  // Number of the slot holding exactly this object, -1 otherwise.
  int32_t ObjectNumber(const TpdfObject* AObject) const;
  int32_t MaxObjectNumber() const { return static_cast<int32_t>(FSlots.size()) - 1; }
  // The stream's data through its filter chain, at most AMaxOut bytes (kPdfMaxStreamBytes when
  // negative). Raises EpdfLimitError, naming the object, when it decodes to more.
  TBytes StreamData(const TpdfStream* AStream, int64_t AMaxOut = -1);
  // The same without raising: Exceeded says the data was cut at AMaxOut.
  TpdfDecodeResult DecodeStream(const TpdfStream* AStream, int64_t AMaxOut = -1);
  // The trailer's Info; with ACreate a new empty one is added when missing.
  TpdfDict* InfoDict(bool ACreate);
  // Deep copy of a source object for this document; AMap (source number to number here)
  // is shared by all calls of one import job. The caller owns the result.
  TpdfObjectPtr ImportObject(TpdfDocument* ASource, const TpdfObject* AObject,
                             std::unordered_map<int32_t, int32_t>& AMap);
  // MD5 of the object's plain serialisation (references as they are).
  static TBytes ObjectHash(const TpdfObject* AObject);
  // Whether slot ANum's object differs from what the file or the last incremental save holds
  // for it; added objects count as changed. ACache keeps the last object stream decoded, for
  // a caller that asks about many slots. An unchanged object keeps a digest for later questions
  // unless AKeepDigest is false (a caller that drops the object anyway).
  struct TOriginalCache {
    int32_t StreamNum = -1;
    TBytes Data;
  };
  bool SlotChanged(int32_t ANum, TOriginalCache* ACache = nullptr, bool AKeepDigest = true);
  // Decrypts in place an object just parsed from the file.
  void DecryptObject(TpdfObject* AObject, int32_t ANum, int32_t AGen);

  // Pages (indices zero-based).
  // Raises EpdfError "Seite %d gibt es nicht (%d Seiten)." for a bad index.
  TpdfPage* GetPage(int32_t AIndex);
  TpdfPage* Pages(int32_t AIndex) { return GetPage(AIndex); }
  void InvalidatePages();
  // An index < 0 or beyond the page count appends.
  TpdfPage* InsertPage(int32_t AIndex, const TpdfRect& AMediaBox);
  void DeletePage(int32_t AIndex);
  void MovePage(int32_t AFrom, int32_t ATo);
  void ImportPages(TpdfDocument* ASource, std::span<const int32_t> AIndices, int32_t AAt);
  // Faults of the page tree as the file holds it, one German line each: a kid that is no page
  // or pages dictionary (or stands directly in Kids), a node met twice (a loop or a duplicate
  // kid), a Count that disagrees with the pages below it, a tree deeper than the walk goes.
  // Empty for a sound tree. At most kMaxPageTreeFaults lines.
  std::vector<std::string> PageTreeFaults();
  // For writers: a damaged tree (PageTreeFaults not empty), or any tree with AAlways, is
  // rebuilt as one flat Kids array of the pages the reader found, with the inherited
  // attributes copied into the pages and every page typed /Page. True when it rebuilt.
  bool RebuildPageTree(bool AAlways = false);
  static constexpr size_t kMaxPageTreeFaults = 20;

  // Encryption for the next save; each forces a full save, the last call wins.
  void SetEncryption(const std::string& AUserPassword, const std::string& AOwnerPassword,
                     TpdfPermissions APermissions);
  void SetCustomEncryption(std::unique_ptr<TpdfSecurity> ASecurity, std::unique_ptr<TpdfDict> AEncrypt);
  void RemoveEncryption();
  // Redaction and sanitising remove objects that an incremental update would keep in the
  // file's old bytes: once set, every save of this document is a full rewrite.
  void SetFullSaveOnly() { FFullSaveOnly = true; }
  bool FullSaveOnly() const { return FFullSaveOnly; }

  // Saving (zefPdf.Document.Save.cpp).
  void SaveToStream(TStream& AStream);
  void SaveToStream(TStream& AStream, const TpdfSaveOptions& AOptions);
  TBytes SaveToBytes();
  TBytes SaveToBytes(const TpdfSaveOptions& AOptions);
  // Builds the bytes first and replaces the file only with the whole new one (ReplaceFileBytes).
  void SaveToFile(const std::string& AFileName);
  void SaveToFile(const std::string& AFileName, const TpdfSaveOptions& AOptions);

  // Object table primitives used by loading, repair and saving.
  // Grows the table so that ANum is a valid index; false when ANum is negative or beyond
  // the bound that the loaded file's size allows.
  bool GrowSlots(int32_t ANum);
  // Stores AObject in slot ANum and settles it as the file's own object.
  void SetSlotObject(int32_t ANum, TpdfObjectPtr AObject);
  void AddWarning(const std::string& AText);
  void AddWarning(TpdfWarning AWarning);

  // The object table's limits (their reasons are in zefPdf.Limits.h).
  static constexpr int32_t kMaxObjects = TpdfObjectLimits::kMaxObjects;
  static constexpr int32_t kMinSlotLimit = TpdfObjectLimits::kMinSlotLimit;
  static constexpr size_t kMaxLoadDepth = TpdfObjectLimits::kMaxLoadDepth;

 private:
  // A document without objects, trailer or data, ready for Load.
  static std::unique_ptr<TpdfDocument> NewToLoad();
  // A loaded document whose page tree holds no page: the newest earlier revision of the same
  // bytes whose tree holds pages, when there is one (a damaged update may empty the tree).
  static std::unique_ptr<TpdfDocument> NewestRevisionWithPages(std::unique_ptr<TpdfDocument> ADoc,
                                                               const std::string& APassword);
  friend class TpdfPage;
  void Load(const std::string& APassword);
  void ReadXrefChain(int64_t AOffset);
  bool ReadXrefSection(int64_t AOffset, bool AIsXRefStm, bool& AIsStream, int64_t& APrev);
  void ReadClassicTable(class TpdfLexer& ALexer);
  void ReadXrefStream(TpdfStream* AStream);
  void MergeTrailer(const TpdfDict* ADict);
  void CheckTrailerSize();
  // ABuild false checks the object alone: nothing is built, AObject stays empty.
  bool ParseObjectAt(int64_t AOffset, int32_t ANum, TpdfObjectPtr& AObject, bool ABuild = true);
  void LoadObjectStream(int32_t AStreamNum);
  TpdfObjectPtr ReadOriginal(int32_t ANum, TOriginalCache& ACache);
  // The object and offset that showed the damage, when one did.
  void Reconstruct(int32_t ANum = -1, int32_t AGen = 0, int64_t AOffset = -1);
  void AddParseRepairs(const class TpdfLexer& ALexer, int32_t ANum, int32_t AGen);
  void SetupSecurity(const std::string& APassword);
  void LoadPages();
  // The entry AKey of ADict or its nearest ancestor whose entry resolves to something, as it
  // stands (nullptr when none). Ancestors' answers are kept until the page list is rebuilt, so
  // that a tree as deep as the file holds costs each node once per key, not once per page.
  TpdfObject* InheritedEntry(TpdfDict* ADict, std::string_view AKey);
  // True when object ANum, not loaded yet, reads as a page leaf (no Kids array, or typed
  // /Page) from a plain look at its bytes; false when unsure.
  bool SkimsAsPage(int32_t ANum);
  int32_t ChainEnd(const TpdfRef* ARef);
  // The blank page for a kid that resolves to no dictionary: it takes the kid's number where
  // that holds nothing, else it stands alone.
  TpdfDict* StandInPage(TpdfDict* AParent, int32_t AParentNum, TpdfObject* AKid, const TpdfRef* ARef, int32_t ANum);
  void SettlePageList();
  void FlattenPageTree();
  TpdfDict* PageRoot(int32_t* ANum);
  bool IsLoading(int32_t ANum) const;
  int32_t SlotLimit() const;

  // The file's bytes: FOwnedData, or the mapping FMapped.
  std::span<const uint8_t> FData;
  TBytes FOwnedData;
  std::unique_ptr<TMappedFile> FMapped;
  bool FParking = false;
  std::unique_ptr<TStream> FParkFile;
  struct TParked {
    const TpdfObject* Obj;
    int64_t Offset, Size;
  };
  std::unordered_map<int32_t, TParked> FParked;
  // Reads from the mapping since its pages last went back (TrimFileData). The page cache may
  // hold a file in large blocks, and one touch maps a whole block: reads scattered over a large
  // file (its page objects, one beside each image) held nearly all of it. The pages go back
  // after reads in a few blocks or a megabyte of stream data; they are read again when touched.
  // Reads one after another in one block (a file's objects in order) count once.
  int32_t FMappedBlocks = 0;
  int64_t FMappedBlock = -1;
  int64_t FMappedReadBytes = 0;
  static constexpr int32_t kMappedBlocksKept = 4;
  static constexpr int64_t kMappedBytesKept = int64_t{1} << 20;
  void NoteMappedRead(int64_t AOffset, int64_t ABytes) {
    if (!FMapped) return;
    FMappedReadBytes += ABytes;
    if (const int64_t block = AOffset >> 21; block != FMappedBlock) {
      FMappedBlock = block;
      ++FMappedBlocks;
    }
    if (FMappedBlocks >= kMappedBlocksKept || FMappedReadBytes >= kMappedBytesKept) TrimFileData();
  }
  int32_t FHeaderOffset = 0;
  // Only objects with faults have an entry: a sound file costs nothing here.
  std::unordered_map<int32_t, uint16_t> FSyntaxFaults;
  uint16_t FXrefFaults = 0;
  std::unordered_set<std::string> FInvalidNames;
  std::string FVersion = "1.7";
  std::vector<TpdfSlot> FSlots;
  std::unique_ptr<TpdfDict> FTrailer;
  std::unique_ptr<TpdfSecurity> FSecurity;
  int32_t FEncryptNum = -1;
  std::unique_ptr<TpdfSecurity> FNewSecurity;
  std::unique_ptr<TpdfDict> FNewEncrypt;
  bool FRemoveEncryption = false;
  bool FFullSaveOnly = false;
  std::vector<std::unique_ptr<TpdfPage>> FPages;
  int64_t FLastXref = -1;
  bool FLastXrefIsStream = false;
  bool FRepaired = false;
  std::vector<int32_t> FLoading;
  std::vector<TpdfWarning> FWarnings;
  // Set while objects are only consulted (compared, checked twice): their faults were told.
  bool FQuiet = false;
  // The cross-reference offset that could not be read, -1 when none failed.
  int64_t FBadXrefAt = -1;
  // Set while the cross-reference chain is read: failed objects are not settled then.
  bool FReadingXref = false;
  // The repair replaced objects that pages may point at: rebuild the list on next access.
  bool FPagesStale = false;
  // The page tree is one flat Kids array of the page list; kept by page inserts.
  bool FFlatTree = false;
  // Kept for a repair that must authenticate before it can read object streams.
  std::string FPassword;
  bool FLoadingFile = false;
  // Object streams whose objects have been settled.
  std::unordered_set<int32_t> FObjStmsRead;
  // Object numbers as one bit each: a page list of ten thousand pages marks them without an
  // allocation per page.
  class TNumberSet {
   public:
    bool insert(int32_t ANum) {
      if (ANum < 0) return false;
      if (static_cast<size_t>(ANum) >= FBits.size()) FBits.resize(std::max(FBits.size() * 3 / 2, size_t(ANum) + 1));
      if (FBits[static_cast<size_t>(ANum)]) return false;
      FBits[static_cast<size_t>(ANum)] = true;
      return true;
    }
    size_t count(int32_t ANum) const {
      return ANum >= 0 && static_cast<size_t>(ANum) < FBits.size() && FBits[static_cast<size_t>(ANum)];
    }
    void reserve(size_t ASize) {
      if (ASize > FBits.size()) FBits.resize(ASize);
    }
    void clear() { FBits.clear(); }

   private:
    std::vector<bool> FBits;
  };
  // Object numbers and dictionaries of the current page list (for ReplaceObject).
  TNumberSet FPageNums;
  std::unordered_set<const TpdfDict*> FPageDicts;
  // Blank pages made for kids the file does not hold: by direct kid, the numbers they took, all
  // of them, and those whose warning is still to be given.
  std::unordered_map<const TpdfObject*, TpdfDict*> FStandInFor;
  std::unordered_set<int32_t> FStandInNums;
  std::unordered_set<const TpdfDict*> FStandIns, FStandInsUnsaid;
  int32_t FStandInPageCount = 0;
  // InheritedEntry's answers per key: page-tree node -> (the dictionary holding it, the entry).
  std::unordered_map<std::string, std::unordered_map<const TpdfDict*, std::pair<const TpdfDict*, TpdfObject*>>>
      FInherited;
  // Objects replaced or freed while callers may still hold them (repair, ReplaceObject of
  // the page tree); they live as long as the document.
  std::vector<TpdfObjectPtr> FGraveyard;
  std::vector<std::unique_ptr<TpdfPage>> FPageGraveyard;
};

// The saved copy of a document in a private temporary file (named APrefix…), read back through
// a mapping, so that it is never held in memory beside the document; nullptr when the file
// cannot be written (a full disk: the caller copies in memory). Errors of the document itself
// pass on, as a copy in memory would raise them.
std::unique_ptr<TpdfDocument> PdfCopyThroughDisk(TpdfDocument* ADocument, const std::string& APrefix,
                                                 const std::string& APassword = "");
