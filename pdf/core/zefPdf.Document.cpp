#include "pdf/core/zefPdf.Document.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <unordered_set>

#include "platform/rtl/zefRtl.Classes.h"
#include "platform/rtl/zefRtl.Files.h"
#include "platform/rtl/zefRtl.Hash.h"

#include "pdf/core/zefPdf.Crypt.h"
#include "pdf/core/zefPdf.Limits.h"

namespace {

// Write-only stream that digests what is written instead of keeping it: an object's hash
// needs no copy of its (possibly huge) stream data. Small writes are gathered first.
class TDigestStream : public TStream {
 public:
  // AHash is fresh (Final starts it over) and is left fresh, also when writing fails.
  explicit TDigestStream(THash& AHash) : FHash(AHash) {}
  ~TDigestStream() override {
    if (!FDone) FHash.Final();
  }
  int64_t Read(void*, int64_t) override { return 0; }
  int64_t Write(const void* ABuffer, int64_t ACount) override {
    if (ACount <= 0) return 0;
    const auto* p = static_cast<const uint8_t*>(ABuffer);
    const auto n = static_cast<size_t>(ACount);
    if (FFill + n > sizeof FBuffer) Flush();
    if (n >= sizeof FBuffer) {
      FHash.Update(std::span<const uint8_t>(p, n));
    } else {
      std::memcpy(FBuffer + FFill, p, n);
      FFill += n;
    }
    FPos += ACount;
    return ACount;
  }
  int64_t Seek(int64_t AOffset, TSeekOrigin AOrigin) override {
    const int64_t to = AOrigin == soCurrent ? FPos + AOffset : AOrigin == soEnd ? FPos + AOffset : AOffset;
    if (to != FPos) throw EpdfError("Prüfsumme: Sprung im Ausgabestrom.");
    return FPos;
  }
  int64_t Size() override { return FPos; }
  void SetSize(int64_t ANewSize) override {
    if (ANewSize != FPos) throw EpdfError("Prüfsumme: Größenänderung des Ausgabestroms.");
  }
  TBytes Final() {
    Flush();
    FDone = true;
    return FHash.Final();
  }

 private:
  void Flush() {
    if (FFill > 0) FHash.Update(std::span<const uint8_t>(FBuffer, FFill));
    FFill = 0;
  }
  THash& FHash;
  bool FDone = false;
  uint8_t FBuffer[4096];
  size_t FFill = 0;
  int64_t FPos = 0;
};

bool BelongsToPageTree(const TpdfObject* o) {
  if (!o) return false;
  if (o->Kind() == okArray) return true;
  auto* d = PdfCast<TpdfDict>(o);
  if (!d) return false;
  return d->IsType("Page") || d->IsType("Pages") || d->IsType("Catalog") || d->Has("Kids");
}

// Keeps an object number on the list of objects being loaded for one scope.

using TImportQueue = std::vector<std::pair<int32_t, int32_t>>;

// Copies one object's structure; references to objects not yet imported get a
// placeholder here and join the queue, so reference chains never recurse.
TpdfObjectPtr ImportCopy(TpdfDocument& dst, TpdfDocument& src, const TpdfObject* o,
                         std::unordered_map<int32_t, int32_t>& map, TImportQueue& queue) {
  if (!o) return std::make_unique<TpdfNull>();
  switch (o->Kind()) {
    case okRef: {
      int32_t num = static_cast<const TpdfRef*>(o)->Num();
      auto it = map.find(num);
      if (it != map.end()) return std::make_unique<TpdfRef>(it->second, 0);
      if (!src.GetObject(num)) return std::make_unique<TpdfNull>();
      int32_t newNum = dst.AddObject(std::make_unique<TpdfNull>());
      map.emplace(num, newNum);
      queue.emplace_back(num, newNum);
      return std::make_unique<TpdfRef>(newNum, 0);
    }
    case okStream: {
      auto* s = static_cast<const TpdfStream*>(o);
      auto d = ImportCopy(dst, src, s->Dict(), map, queue);
      return std::make_unique<TpdfStream>(std::unique_ptr<TpdfDict>(static_cast<TpdfDict*>(d.release())), s->Data());
    }
    case okDict: {
      auto* d = static_cast<const TpdfDict*>(o);
      auto out = std::make_unique<TpdfDict>();
      out->Reserve(static_cast<size_t>(d->Count()));
      bool isPage = d->IsType("Page");
      for (int32_t i = 0; i < d->Count(); ++i) {
        if (isPage && d->Keys(i) == "Parent") continue;
        out->Put(d->Keys(i), ImportCopy(dst, src, d->Values(i), map, queue));
      }
      return out;
    }
    case okArray: {
      auto* a = static_cast<const TpdfArray*>(o);
      auto out = std::make_unique<TpdfArray>();
      out->Reserve(static_cast<size_t>(a->Count()));
      for (int32_t i = 0; i < a->Count(); ++i) out->Add(ImportCopy(dst, src, a->Items(i), map, queue));
      return out;
    }
    default:
      return o->Clone();
  }
}

}  // namespace

// ---------------------------------------------------------------------------------------
// Construction

TpdfDocument::TpdfDocument() : FTrailer(std::make_unique<TpdfDict>()) {
  FSlots.resize(1);
  FSlots[0].Kind = xkFree;
  FSlots[0].Gen = 65535;
  auto catalog = std::make_unique<TpdfDict>();
  catalog->PutName("Type", "Catalog");
  catalog->PutRef("Pages", 2, 0);
  AddObject(std::move(catalog));
  auto root = std::make_unique<TpdfDict>();
  root->PutName("Type", "Pages");
  root->Put("Kids", std::make_unique<TpdfArray>());
  root->PutInt("Count", 0);
  AddObject(std::move(root));
  FTrailer->PutRef("Root", 1, 0);
}

TpdfDocument::~TpdfDocument() = default;

std::unique_ptr<TpdfDocument> TpdfDocument::Create() { return std::make_unique<TpdfDocument>(); }

std::unique_ptr<TpdfDocument> TpdfDocument::NewToLoad() {
  auto doc = std::make_unique<TpdfDocument>();
  doc->FSlots.clear();
  doc->FSlots.resize(1);
  doc->FSlots[0].Kind = xkFree;
  doc->FSlots[0].Gen = 65535;
  doc->FTrailer = std::make_unique<TpdfDict>();
  doc->FVersion = "1.4";
  return doc;
}

std::unique_ptr<TpdfDocument> TpdfDocument::LoadFromBytes(TBytes AData, const std::string& APassword) {
  auto doc = NewToLoad();
  doc->FOwnedData = std::move(AData);
  doc->FData = doc->FOwnedData;
  doc->Load(APassword);
  return NewestRevisionWithPages(std::move(doc), APassword);
}

namespace {

// A tree that claims pages and gives none it can read. Only a tree whose first kid
// is neither a page nor a node with kids is walked at load time. A sound tree that says it is
// empty is read as every reader reads it: without pages.
bool PageTreeDamagedEmpty(TpdfDocument* ADoc) {
  TpdfDict* cat = ADoc->Catalog();
  TpdfDict* root = cat ? ADoc->ResolveDict(cat->Get("Pages")) : nullptr;
  if (!root || !(ADoc->ResolveNumber(root->Get("Count"), 0) > 0)) return false;
  TpdfArray* kids = root ? ADoc->ResolveArray(root->Get("Kids")) : nullptr;
  if (TpdfDict* first = kids && kids->Count() > 0 ? ADoc->ResolveDict(kids->Items(0)) : nullptr) {
    TpdfArray* below = ADoc->ResolveArray(first->Get("Kids"));
    if (first->IsType("Page") || (below && below->Count() > 0)) return false;
  }
  // Blank pages standing in for kids the file lacks are no pages read.
  return ADoc->PageCount() == ADoc->StandInPageCount();
}

// Earlier revisions tried at most: each is a load of its own.
constexpr int kMaxEarlierRevisions = 16;

}  // namespace

std::unique_ptr<TpdfDocument> TpdfDocument::NewestRevisionWithPages(std::unique_ptr<TpdfDocument> ADoc,
                                                                    const std::string& APassword) {
  if (!PageTreeDamagedEmpty(ADoc.get())) return ADoc;
  const std::span<const uint8_t> data = ADoc->FData;
  int64_t end = static_cast<int64_t>(data.size());
  while (end > 0 && PdfIsWhite(data[static_cast<size_t>(end - 1)])) --end;
  int64_t at = PdfFindBytesBack(data, "%%EOF", end - 5);
  // The last revision is the one just read.
  if (at >= 0 && at + 5 >= end) at = at > 0 ? PdfFindBytesBack(data, "%%EOF", at - 1) : -1;
  for (int tries = 0; at > 0 && tries < kMaxEarlierRevisions; ++tries) {
    int64_t cut = at + 5;
    if (cut < end && data[static_cast<size_t>(cut)] == 13) ++cut;
    if (cut < end && data[static_cast<size_t>(cut)] == 10) ++cut;
    auto earlier = NewToLoad();
    earlier->FData = data.subspan(0, static_cast<size_t>(cut));
    try {
      earlier->Load(APassword);
      if (earlier->PageCount() > earlier->StandInPageCount()) {
        earlier->FOwnedData = std::move(ADoc->FOwnedData);
        earlier->FMapped = std::move(ADoc->FMapped);
        earlier->AddWarning(TpdfWarning{.Pattern = "Die letzte Änderung der Datei lässt keine Seite lesen: gelesen wird die "
                                        "frühere Fassung bis Byte %d.",
                             .Args = {cut}});
        return earlier;
      }
    } catch (const EpdfError&) {
    }
    at = at > 0 ? PdfFindBytesBack(data, "%%EOF", at - 1) : -1;
  }
  return ADoc;
}

std::unique_ptr<TpdfDocument> TpdfDocument::LoadMappedFile(const std::string& AFileName, const std::string& APassword) {
  std::unique_ptr<TMappedFile> mapped = TMappedFile::Open(AFileName);
  if (!mapped) return LoadFromFile(AFileName, APassword);
  auto doc = NewToLoad();
  doc->FData = std::span<const uint8_t>(mapped->Data(), mapped->Size());
  doc->FMapped = std::move(mapped);
  doc->Load(APassword);
  return NewestRevisionWithPages(std::move(doc), APassword);
}

void TpdfDocument::TrimFileData() {
  FMappedBlocks = 0;
  FMappedBlock = -1;
  FMappedReadBytes = 0;
  if (FMapped) FMapped->DropResident();
}

std::unique_ptr<TpdfDocument> TpdfDocument::LoadFromStream(TStream& AStream, const std::string& APassword) {
  return LoadFromBytes(AStream.ReadToEnd(), APassword);
}

std::unique_ptr<TpdfDocument> TpdfDocument::LoadFromFile(const std::string& AFileName, const std::string& APassword) {
  TBytes data;
  {
    TFileStream fs(AFileName, fmOpenRead | fmShareDenyWrite);
    data = fs.ReadToEnd();
  }
  return LoadFromBytes(std::move(data), APassword);
}

bool TpdfDocument::NeedsPassword(const TBytes& AData) {
  try {
    LoadFromBytes(AData, "");
    return false;
  } catch (const EpdfPasswordError&) {
    return true;
  }
}

bool TpdfDocument::NeedsCertificate(const TBytes& AData) {
  try {
    LoadFromBytes(AData, "");
    return false;
  } catch (const EpdfCertificateRequired&) {
    return true;
  } catch (const EpdfPasswordError&) {
    return false;
  }
}

// ---------------------------------------------------------------------------------------
// Properties

TpdfDict* TpdfDocument::Catalog() { return ResolveDict(FTrailer->Get("Root")); }

int32_t TpdfDocument::ObjectCount() const {
  int32_t n = 0;
  for (size_t i = 1; i < FSlots.size(); ++i)
    if ((FSlots[i].Kind == xkInUse || FSlots[i].Kind == xkCompressed) && !FSlots[i].Deleted) ++n;
  return n;
}

std::string TpdfWarning::Text() const {
  if (Args.empty()) return Pattern;
  std::vector<TFormatArg> args(Args.begin(), Args.end());
  return FormatV(Pattern, args);
}

void PrintTo(const TpdfWarning& AWarning, std::ostream* AOut) {
  *AOut << "{" << AWarning.Num << " " << AWarning.Gen << " @" << AWarning.Offset << " \"" << AWarning.Text() << "\"}";
}

std::vector<std::string> TpdfDocument::Warnings() const {
  std::vector<std::string> lines;
  lines.reserve(FWarnings.size());
  for (const TpdfWarning& w : FWarnings) lines.push_back(w.Text());
  return lines;
}

void TpdfDocument::AddWarning(const std::string& AText) { AddWarning(TpdfWarning{.Pattern = AText}); }

void TpdfDocument::AddWarning(TpdfWarning AWarning) {
  // An object's fault is told once, however often the object is read again (repair, check).
  if (AWarning.Num >= 0 && std::find(FWarnings.begin(), FWarnings.end(), AWarning) != FWarnings.end()) return;
  const std::string& closing = TpdfWarningBudget::SuppressedLine();
  if (FWarnings.size() < TpdfWarningBudget::kMaxWarnings) {
    FWarnings.push_back(std::move(AWarning));
  } else if (FWarnings.back().Pattern != closing || FWarnings.back().Num >= 0) {
    FWarnings.push_back(TpdfWarning{.Pattern = closing});
  }
}

void TpdfDocument::AddParseRepairs(const TpdfLexer& ALexer, int32_t ANum, int32_t AGen) {
  if (FQuiet) return;
  if (const int64_t at = ALexer.LengthRepairAt(); at >= 0)
    AddWarning({.Num = ANum, .Gen = AGen, .Offset = at,
                .Pattern = "Datenstromlänge falsch, bis \"endstream\" gelesen."});
  if (const int64_t at = ALexer.MissingEndobjAt(); at >= 0)
    AddWarning({.Num = ANum, .Gen = AGen, .Offset = at, .Pattern = "\"endobj\" fehlt."});
}

void TpdfDocument::CheckObjects() {
  for (size_t i = 1; i < FSlots.size(); ++i) {
    const TpdfSlot& s = FSlots[i];
    if (s.Loaded || s.Obj || s.Deleted) continue;
    if (s.Kind == xkCompressed) {
      if (s.Offset > 0 && s.Offset <= INT32_MAX) LoadObjectStream(static_cast<int32_t>(s.Offset));
      continue;
    }
    if (s.Kind != xkInUse) continue;
    const auto num = static_cast<int32_t>(i);
    const int32_t gen = s.Gen;
    const int64_t offset = s.Offset;
    // Read as reading it would, without building what nobody keeps.
    TpdfObjectPtr obj;
    if (ParseObjectAt(offset, num, obj, false)) continue;
    // As reading it would: the first unreadable object repairs the table, later ones are told.
    if (!FRepaired) Reconstruct(num, gen, offset);
    else AddWarning({.Num = num, .Gen = gen, .Offset = offset, .Pattern = "Objekt %d nicht lesbar.", .Args = {num}});
  }
}

// ---------------------------------------------------------------------------------------
// Reading through references

TpdfObject* TpdfDocument::Resolve(TpdfObject* AObject) {
  for (int i = 0; i < TpdfObjectLimits::kReferenceChain && AObject && AObject->Kind() == okRef; ++i)
    AObject = GetObject(static_cast<TpdfRef*>(AObject)->Num());
  return (AObject && AObject->Kind() == okRef) ? nullptr : AObject;
}

TpdfDict* TpdfDocument::ResolveDict(TpdfObject* AObject) {
  TpdfObject* o = Resolve(AObject);
  if (auto* d = PdfCast<TpdfDict>(o)) return d;
  if (auto* s = PdfCast<TpdfStream>(o)) return s->Dict();
  return nullptr;
}

TpdfArray* TpdfDocument::ResolveArray(TpdfObject* AObject) { return PdfCast<TpdfArray>(Resolve(AObject)); }
TpdfStream* TpdfDocument::ResolveStream(TpdfObject* AObject) { return PdfCast<TpdfStream>(Resolve(AObject)); }

double TpdfDocument::ResolveNumber(TpdfObject* AObject, double ADefault) {
  auto* n = PdfCast<TpdfNumber>(Resolve(AObject));
  return n ? n->Value() : ADefault;
}

int32_t TpdfDocument::ResolveInt(TpdfObject* AObject, int32_t ADefault) {
  const double v = ResolveNumber(AObject, ADefault);
  return v > -2147483649.0 && v < 2147483648.0 ? static_cast<int32_t>(v) : ADefault;
}

std::string TpdfDocument::ResolveName(TpdfObject* AObject, const std::string& ADefault) {
  auto* n = PdfCast<TpdfName>(Resolve(AObject));
  return n ? n->Value() : ADefault;
}

TpdfObject* TpdfDocument::DictGet(const TpdfDict* ADict, std::string_view AKey) {
  return ADict ? Resolve(ADict->Get(AKey)) : nullptr;
}
TpdfDict* TpdfDocument::DictDict(const TpdfDict* ADict, std::string_view AKey) {
  return ADict ? ResolveDict(ADict->Get(AKey)) : nullptr;
}
TpdfArray* TpdfDocument::DictArray(const TpdfDict* ADict, std::string_view AKey) {
  return ADict ? ResolveArray(ADict->Get(AKey)) : nullptr;
}

TpdfResolve TpdfDocument::Resolver() {
  return [this](TpdfObject* o) { return Resolve(o); };
}

// ---------------------------------------------------------------------------------------
// Object table

bool TpdfDocument::IsLoading(int32_t ANum) const {
  return std::find(FLoading.begin(), FLoading.end(), ANum) != FLoading.end();
}

int32_t TpdfDocument::SlotLimit() const {
  // A damaged number must not claim an absurd table: a loaded file gets slots in
  // proportion to its size.
  if (FData.empty()) return kMaxObjects;
  int64_t bySize = std::max<int64_t>(kMinSlotLimit, static_cast<int64_t>(FData.size()) * 4);
  return static_cast<int32_t>(std::min<int64_t>(kMaxObjects, bySize));
}

bool TpdfDocument::GrowSlots(int32_t ANum) {
  if (ANum < 0) return false;
  if (static_cast<size_t>(ANum) < FSlots.size()) return true;
  int32_t limit = SlotLimit();
  if (ANum > limit) return false;
  int64_t cur = static_cast<int64_t>(FSlots.size());
  int64_t n = std::max<int64_t>(3 * cur / 2 + 16, int64_t{ANum} + 1);
  n = std::min<int64_t>(n, int64_t{limit} + 1);
  FSlots.resize(static_cast<size_t>(n));
  return true;
}

void TpdfDocument::SetSlotObject(int32_t ANum, TpdfObjectPtr AObject) {
  // No digest here: most loaded objects are never asked about, and serialising every one of
  // them cost a quarter of opening a file. SlotChanged reads the file's definition instead.
  TpdfSlot& s = FSlots[static_cast<size_t>(ANum)];
  s.Hash.clear();
  s.FromFile = AObject != nullptr;
  s.Obj = std::move(AObject);
  s.Loaded = true;
}

bool TpdfDocument::SlotChanged(int32_t ANum, TOriginalCache* ACache, bool AKeepDigest) {
  if (ANum <= 0 || static_cast<size_t>(ANum) >= FSlots.size()) return true;
  {
    const TpdfSlot& s = FSlots[static_cast<size_t>(ANum)];
    if (!s.Obj) return true;
    // A digest is the object as last written, or as the file holds it once a comparison found
    // it unchanged: later questions cost one serialisation.
    if (!s.FromFile || !s.Hash.empty()) return s.Hash.empty() || s.Hash != ObjectHash(s.Obj.get());
  }
  const TBytes now = FSlots[static_cast<size_t>(ANum)].Obj->ToPdfBytes();
  bool same = false;
  if (const TpdfSlot& s = FSlots[static_cast<size_t>(ANum)]; s.Kind == xkInUse && !FSecurity) {
    // A file this program wrote holds each object exactly as it serialises: compared as bytes,
    // without parsing it again.
    const std::string head = std::to_string(ANum) + " " + std::to_string(s.Gen) + " obj\n";
    const std::string_view tail = "\nendobj";
    const auto at = static_cast<size_t>(std::max<int64_t>(s.Offset, 0));
    const size_t need = head.size() + now.size() + tail.size();
    same = at + need <= FData.size() && std::memcmp(FData.data() + at, head.data(), head.size()) == 0 &&
           std::memcmp(FData.data() + at + head.size(), now.data(), now.size()) == 0 &&
           std::memcmp(FData.data() + at + head.size() + now.size(), tail.data(), tail.size()) == 0;
  }
  if (!same) {
    TOriginalCache local;
    TpdfObjectPtr original = ReadOriginal(ANum, ACache ? *ACache : local);
    // What cannot be read again is written again.
    if (!original) return true;
    same = original->ToPdfBytes() == now;
  }
  if (same && AKeepDigest) FSlots[static_cast<size_t>(ANum)].Hash = PdfMd5Bytes(now);
  return !same;
}

TBytes TpdfDocument::ObjectHash(const TpdfObject* AObject) {
  // One digest per thread, reused: every loaded object is hashed, and setting a digest up
  // costs more than hashing a small object.
  thread_local THash md5(hkMD5);
  TDigestStream ds(md5);
  TpdfOutput out(ds);
  AObject->WriteTo(out);
  return ds.Final();
}

TpdfObject* TpdfDocument::GetObject(int32_t ANum) {
  if (ANum <= 0 || static_cast<size_t>(ANum) >= FSlots.size()) return nullptr;
  {
    TpdfSlot& s = FSlots[static_cast<size_t>(ANum)];
    if (s.Deleted) return nullptr;
    if (s.Loaded || s.Obj) return s.Obj.get();
    if (s.Kind != xkInUse && s.Kind != xkCompressed) return nullptr;
    if (IsLoading(ANum) || FLoading.size() > kMaxLoadDepth) return nullptr;
  }
  bool repair = false;
  TpdfObject* found = [&]() -> TpdfObject* {
    // The number stays marked while it loads, so that a reference back to it reads as nil.
    zef::pdf::TOpenMark<int32_t> mark(FLoading, ANum);
    if (FSlots[static_cast<size_t>(ANum)].Kind == xkCompressed) {
      LoadObjectStream(static_cast<int32_t>(FSlots[static_cast<size_t>(ANum)].Offset));
      TpdfSlot& s = FSlots[static_cast<size_t>(ANum)];
      if (!s.Loaded) {
        // Reading the cross-reference data must not settle slots: the table is not final yet.
        if (FReadingXref) return nullptr;
        s.Loaded = true;
      }
      return s.Obj.get();
    }
    TpdfObjectPtr obj;
    int32_t gen = FSlots[static_cast<size_t>(ANum)].Gen;
    if (ParseObjectAt(FSlots[static_cast<size_t>(ANum)].Offset, ANum, obj)) {
      if (FSecurity && ANum != FEncryptNum) DecryptObject(obj.get(), ANum, gen);
      SetSlotObject(ANum, std::move(obj));
      return FSlots[static_cast<size_t>(ANum)].Obj.get();
    }
    if (FReadingXref) return nullptr;
    if (!FRepaired) {
      repair = true;
      return nullptr;
    }
    {
      const TpdfSlot& s = FSlots[static_cast<size_t>(ANum)];
      AddWarning({.Num = ANum, .Gen = s.Gen, .Offset = s.Kind == xkInUse ? s.Offset : -1,
                  .Pattern = "Objekt %d nicht lesbar.", .Args = {ANum}});
    }
    SetSlotObject(ANum, nullptr);
    return nullptr;
  }();
  if (!repair) return found;
  // The repair runs with the mark released: it reads every object afresh.
  {
    const TpdfSlot& s = FSlots[static_cast<size_t>(ANum)];
    Reconstruct(ANum, s.Gen, s.Offset);
  }
  return GetObject(ANum);
}

bool TpdfDocument::ReleaseStream(int32_t ANum, bool AAsLoaded) {
  if (ANum <= 0 || static_cast<size_t>(ANum) >= FSlots.size() || IsLoading(ANum)) return false;
  TpdfSlot& s = FSlots[static_cast<size_t>(ANum)];
  auto* stream = PdfCast<TpdfStream>(s.Obj.get());
  // Only what the file still holds as it is can be read again.
  if (!stream || !s.Loaded || s.Deleted || s.Kind != xkInUse || !s.FromFile ||
      (!AAsLoaded && SlotChanged(ANum, nullptr, false)))
    return false;
  // The dictionary stays for pointers handed out; the bytes are what costs memory.
  stream->SetData({});
  FGraveyard.push_back(std::move(s.Obj));
  s.Loaded = false;
  s.Hash.clear();
  s.FromFile = false;
  return true;
}

bool TpdfDocument::ParkStream(int32_t ANum) {
  if (!FParking || ANum <= 0 || static_cast<size_t>(ANum) >= FSlots.size()) return false;
  auto* stream = PdfCast<TpdfStream>(FSlots[static_cast<size_t>(ANum)].Obj.get());
  if (!stream || IsParked(ANum)) return false;
  try {
    if (!FParkFile) {
      const std::string path = CreatePrivateTempFile("geparkt-", ".bin");
      auto file = std::make_unique<TFileStream>(path, fmOpenReadWrite);
      // Open, the file needs no name: it goes with the document, however the process ends.
      std::remove(path.c_str());
      FParkFile = std::move(file);
    }
    const int64_t at = FParkFile->Seek(0, soEnd);
    FParkFile->WriteBytes(stream->Data());
    FParked[ANum] = {stream, at, static_cast<int64_t>(stream->Data().size())};
  } catch (const Exception&) {
    return false;  // a full disk: the data stays in memory
  }
  stream->SetData({});
  return true;
}

bool TpdfDocument::IsParked(int32_t ANum) const {
  const auto it = FParked.find(ANum);
  return it != FParked.end() && static_cast<size_t>(ANum) < FSlots.size() &&
         FSlots[static_cast<size_t>(ANum)].Obj.get() == it->second.Obj;
}

TBytes TpdfDocument::ParkedData(int32_t ANum) const {
  if (!IsParked(ANum)) return {};
  const TParked& p = FParked.at(ANum);
  TBytes data(static_cast<size_t>(p.Size));
  FParkFile->Seek(p.Offset, soBeginning);
  if (!data.empty()) FParkFile->ReadBuffer(data.data(), p.Size);
  return data;
}

int32_t TpdfDocument::AddObject(TpdfObjectPtr AObject) {
  int32_t num = std::max<int32_t>(1, static_cast<int32_t>(FSlots.size()));
  FSlots.resize(static_cast<size_t>(num) + 1);
  TpdfSlot& s = FSlots[static_cast<size_t>(num)];
  s.Kind = xkInUse;
  s.Gen = 0;
  s.Obj = std::move(AObject);
  s.Loaded = true;
  return num;
}

std::unique_ptr<TpdfRef> TpdfDocument::AddRef(TpdfObjectPtr AObject) {
  return std::make_unique<TpdfRef>(AddObject(std::move(AObject)), 0);
}

void TpdfDocument::ReplaceObject(int32_t ANum, TpdfObjectPtr AObject) {
  // Beyond the bound only numbers the table already has (AddObject hands out the next one,
  // also for a file that fills the table to the bound).
  if (ANum <= 0 || (ANum > kMaxObjects && static_cast<size_t>(ANum) >= FSlots.size()))
    throw EpdfError(Format("Ungültige Objektnummer %d.", {ANum}));
  GetObject(ANum);
  if (static_cast<size_t>(ANum) >= FSlots.size()) {
    int64_t cur = static_cast<int64_t>(FSlots.size());
    FSlots.resize(static_cast<size_t>(std::max<int64_t>(3 * cur / 2 + 16, int64_t{ANum} + 1)));
  }
  TpdfSlot& s = FSlots[static_cast<size_t>(ANum)];
  bool dropPages = BelongsToPageTree(s.Obj.get()) || BelongsToPageTree(AObject.get()) ||
                   FPageNums.count(ANum) > 0 || FPageDicts.count(PdfCast<TpdfDict>(s.Obj.get())) > 0;
  if (s.Obj.get() != AObject.get()) {
    s.Obj = std::move(AObject);
  } else {
    (void)AObject.release();  // the slot already owns it
  }
  s.Loaded = true;
  s.Deleted = false;
  if (s.Kind == xkNone || s.Kind == xkFree) s.Kind = xkInUse;
  if (dropPages) InvalidatePages();
}

void TpdfDocument::DeleteObject(int32_t ANum) {
  if (ANum <= 0 || static_cast<size_t>(ANum) >= FSlots.size()) return;
  TpdfSlot& s = FSlots[static_cast<size_t>(ANum)];
  s.Obj.reset();
  s.Deleted = true;
  s.Loaded = true;
}

int32_t TpdfDocument::ObjectNumber(const TpdfObject* AObject) const {
  if (!AObject) return -1;
  for (size_t i = 1; i < FSlots.size(); ++i)
    if (FSlots[i].Obj.get() == AObject) return static_cast<int32_t>(i);
  return -1;
}

TBytes TpdfDocument::StreamData(const TpdfStream* AStream, int64_t AMaxOut) {
  TpdfDecodeResult r = PdfDecodeStream(AStream, Resolver(), AMaxOut);
  if (!r.Exceeded) return std::move(r.Data);
  // Cut data would pass for the whole stream: the caller skips what it belongs to instead.
  const int64_t limit = AMaxOut < 0 ? kPdfMaxStreamBytes : AMaxOut;
  const int32_t num = ObjectNumber(AStream);
  const std::string what = num > 0 ? Format("Objekt %d", {num}) : std::string("Datenstrom");
  throw EpdfLimitError(Format("%s: Daten entpackt größer als %d MB.", {what, limit >> 20}));
}

TpdfDecodeResult TpdfDocument::DecodeStream(const TpdfStream* AStream, int64_t AMaxOut) {
  return PdfDecodeStream(AStream, Resolver(), AMaxOut);
}

TpdfDict* TpdfDocument::InfoDict(bool ACreate) {
  TpdfDict* info = ResolveDict(FTrailer->Get("Info"));
  if (info || !ACreate) return info;
  auto d = std::make_unique<TpdfDict>();
  info = d.get();
  FTrailer->PutRef("Info", AddObject(std::move(d)), 0);
  return info;
}

TpdfObjectPtr TpdfDocument::ImportObject(TpdfDocument* ASource, const TpdfObject* AObject,
                                         std::unordered_map<int32_t, int32_t>& AMap) {
  // A work list instead of recursion through references: chains of references
  // (outlines, annotation loops) have no depth bound.
  TImportQueue queue;
  TpdfObjectPtr result = ImportCopy(*this, *ASource, AObject, AMap, queue);
  for (size_t i = 0; i < queue.size(); ++i) {
    auto [srcNum, newNum] = queue[i];
    TpdfObjectPtr copy = ImportCopy(*this, *ASource, ASource->GetObject(srcNum), AMap, queue);
    ReplaceObject(newNum, std::move(copy));
  }
  return result;
}

void TpdfDocument::RemoveEncryption() {
  FNewSecurity.reset();
  FNewEncrypt.reset();
  FRemoveEncryption = true;
}

void TpdfDocument::SetCustomEncryption(std::unique_ptr<TpdfSecurity> ASecurity, std::unique_ptr<TpdfDict> AEncrypt) {
  FNewSecurity = std::move(ASecurity);
  FNewEncrypt = std::move(AEncrypt);
  FRemoveEncryption = false;
}

std::unique_ptr<TpdfDocument> PdfCopyThroughDisk(TpdfDocument* ADocument, const std::string& APrefix,
                                                 const std::string& APassword) {
  std::string path;
  try {
    path = CreatePrivateTempFile(APrefix, ".pdf");
  } catch (const Exception&) {
    return nullptr;
  }
  struct TRemove {
    std::string Path;
    ~TRemove() { std::remove(Path.c_str()); }  // the mapping keeps what it reads
  } remove{path};
  try {
    TFileStream file(path, fmOpenWrite);
    TAppendBufferStream spill(file);
    ADocument->SaveToStream(spill);
    spill.Flush();
  } catch (const EFileStreamError&) {
    return nullptr;
  } catch (const EWriteError&) {
    return nullptr;
  }
  return TpdfDocument::LoadMappedFile(path, APassword);
}
