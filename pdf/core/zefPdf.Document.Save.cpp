// Saving a document: incremental update and full rewrite.
#include "pdf/core/zefPdf.Document.h"

#include <algorithm>
#include <charconv>
#include <cstdio>

#include "pdf/core/zefPdf.Crypt.h"
#include "pdf/core/zefPdf.Filters.h"
#include "pdf/core/zefPdf.Random.h"
#include "platform/rtl/zefRtl.Classes.h"
#include "platform/rtl/zefRtl.Files.h"

namespace {

constexpr int32_t kObjectsPerStream = 100;
// Streams this short gain nothing from compression.
constexpr size_t kMinCompressLength = 64;
constexpr uint8_t kBinaryComment[] = {0x25, 0xE2, 0xE3, 0xCF, 0xD3, 0x0A};

void WriteDecimal(TpdfOutput& out, int64_t v) {
  char buf[24];
  char* e = std::to_chars(buf, buf + sizeof buf, v).ptr;
  out.WriteAscii(std::string_view(buf, static_cast<size_t>(e - buf)));
}

void WriteObjHeader(TpdfOutput& out, int32_t num, int32_t gen) {
  WriteDecimal(out, num);
  out.WriteAscii(" ");
  WriteDecimal(out, gen);
  out.WriteAscii(" obj\n");
}

// One 20-byte line of a classic cross-reference table.
void WriteXrefLine(TpdfOutput& out, int64_t offset, int32_t gen, char kind) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%010lld %05d %c\r\n", static_cast<long long>(offset), gen, kind);
  out.WriteAscii(std::string_view(buf, 20));
}

void WriteStartXref(TpdfOutput& out, int64_t xref) {
  out.WriteAscii("startxref\n");
  WriteDecimal(out, xref);
  out.WriteAscii("\n%%EOF\n");
}

void ClearCallbacks(TpdfOutput& out) {
  out.SetEncryptString(nullptr);
  out.SetEncryptStream(nullptr);
}

bool HasCryptFilter(const TpdfDict* d) {
  TpdfObject* f = d->Get("Filter");
  if (auto* n = PdfCast<TpdfName>(f)) return n->Value() == "Crypt";
  if (auto* a = PdfCast<TpdfArray>(f))
    if (a->Count() > 0)
      if (auto* n0 = PdfCast<TpdfName>(a->Items(0))) return n0->Value() == "Crypt";
  return false;
}

// Installs the encryptors of object num/gen; streams that readers take as unencrypted
// (unencrypted metadata, Crypt filters) keep their data as it is.
void SetupEncryption(TpdfOutput& out, const TpdfSecurity* sec, int32_t num, int32_t gen,
                     const TpdfObject* obj, int32_t encryptNum) {
  if (!sec || num == encryptNum) {
    ClearCallbacks(out);
    return;
  }
  out.SetEncryptString([sec, num, gen](const TBytes& b) { return sec->EncryptString(b, num, gen); });
  bool plainStream = false;
  if (auto* s = PdfCast<TpdfStream>(obj)) {
    const TpdfDict* d = s->Dict();
    plainStream = (d->IsType("Metadata") && !sec->EncryptMetadata()) || HasCryptFilter(d);
  }
  if (plainStream)
    out.SetEncryptStream(nullptr);
  else
    out.SetEncryptStream([sec, num, gen](const TBytes& b) { return sec->EncryptStream(b, num, gen); });
}

// A cross-reference stream with the given entries; the trailer becomes its dictionary.
void WriteXrefStream(TpdfOutput& out, int32_t num, const TBytes& types, const std::vector<int64_t>& field2,
                     const std::vector<int32_t>& field3, std::unique_ptr<TpdfDict> trailer,
                     const std::vector<int64_t>& index) {
  uint64_t maxField2 = 0;
  for (int64_t v : field2) maxField2 = std::max(maxField2, static_cast<uint64_t>(std::max<int64_t>(v, 0)));
  int width = 1;
  while (width < 8 && (maxField2 >> (8 * width)) != 0) ++width;
  TBytes data;
  data.reserve(types.size() * static_cast<size_t>(width + 3));
  for (size_t i = 0; i < types.size(); ++i) {
    data.push_back(types[i]);
    const auto v = static_cast<uint64_t>(std::max<int64_t>(field2[i], 0));
    for (int b = width - 1; b >= 0; --b) data.push_back(static_cast<uint8_t>(v >> (8 * b)));
    const auto f3 = static_cast<uint32_t>(std::clamp(field3[i], 0, 65535));
    data.push_back(static_cast<uint8_t>(f3 >> 8));
    data.push_back(static_cast<uint8_t>(f3));
  }
  trailer->PutName("Type", "XRef");
  trailer->Put("W", TpdfArray::FromNumbers({1.0, static_cast<double>(width), 2.0}));
  auto idx = std::make_unique<TpdfArray>();
  idx->Reserve(index.size());
  for (int64_t v : index) idx->AddInt(v);
  trailer->Put("Index", std::move(idx));
  TpdfStream stream(std::move(trailer), {});
  PdfSetStreamData(&stream, std::move(data), true);
  ClearCallbacks(out);
  out.SetMapRef(nullptr);
  WriteObjHeader(out, num, 0);
  stream.WriteTo(out);
  out.WriteAscii("\nendobj\n");
}

// The trailer's ID with the first part kept and a fresh second part.
std::unique_ptr<TpdfArray> MakeId(TBytes first) {
  auto id = std::make_unique<TpdfArray>();
  id->Add(std::make_unique<TpdfString>(std::move(first), true));
  id->Add(std::make_unique<TpdfString>(PdfRandomBytes(16), true));
  return id;
}

}  // namespace

// Writes an update section after the loaded bytes, which stay unchanged.
static void SaveIncremental(TpdfDocument& doc, TStream& stream) {
  TpdfOutput out(stream);
  const std::span<const uint8_t> data = doc.OriginalData();
  out.WriteBytes(data);
  if (!data.empty() && data.back() != '\n') out.WriteAscii("\n");

  std::vector<TpdfSlot>& slots = doc.SlotsForWrite();
  // Size counts up to the highest number in use: the table itself grows in steps and
  // may hold empty slots at its end, which readers take as a wrong Size.
  int32_t slotCount = static_cast<int32_t>(slots.size());
  while (slotCount > 1) {
    const TpdfSlot& last = slots[static_cast<size_t>(slotCount - 1)];
    if (last.Kind != xkNone || last.Obj || last.Deleted) break;
    --slotCount;
  }
  std::vector<int32_t> listed;
  TpdfDocument::TOriginalCache originals;
  for (int32_t i = 1; i < slotCount; ++i) {
    const TpdfSlot& s = slots[static_cast<size_t>(i)];
    if (!s.Loaded) continue;
    if (s.Deleted) {
      if (s.Kind == xkInUse || s.Kind == xkCompressed) listed.push_back(i);
    } else if (s.Obj && doc.SlotChanged(i, &originals)) {
      listed.push_back(i);
    }
  }
  originals = {};

  const TpdfSecurity* sec = doc.Security();
  const int32_t encryptNum = doc.EncryptNum();
  std::vector<int64_t> offsets(listed.size(), 0);
  std::vector<int32_t> gens(listed.size(), 0);
  for (size_t k = 0; k < listed.size(); ++k) {
    const int32_t num = listed[k];
    TpdfSlot& s = slots[static_cast<size_t>(num)];
    gens[k] = s.Kind == xkInUse ? s.Gen : 0;
    if (s.Deleted) continue;
    offsets[k] = out.Position();
    SetupEncryption(out, sec, num, gens[k], s.Obj.get(), encryptNum);
    WriteObjHeader(out, num, gens[k]);
    s.Obj->WriteTo(out);
    out.WriteAscii("\nendobj\n");
    s.Hash = TpdfDocument::ObjectHash(s.Obj.get());
    s.FromFile = false;
  }
  ClearCallbacks(out);

  auto trailer = std::make_unique<TpdfDict>();
  const TpdfDict* old = doc.Trailer();
  static constexpr std::string_view kDropped[] = {"Prev", "XRefStm", "Type", "W",
                                                  "Index", "Filter", "DecodeParms", "Length"};
  if (old) {
    for (int32_t i = 0; i < old->Count(); ++i) {
      const std::string& key = old->Keys(i);
      if (std::find(std::begin(kDropped), std::end(kDropped), key) != std::end(kDropped)) continue;
      trailer->Put(key, old->Values(i)->Clone());
    }
  }
  trailer->PutInt("Prev", doc.LastXref());
  if (TpdfArray* id = doc.ResolveArray(old ? old->Get("ID") : nullptr); id && id->Count() > 0) {
    auto newId = std::make_unique<TpdfArray>();
    newId->Add(id->Items(0)->Clone());
    newId->Add(std::make_unique<TpdfString>(PdfRandomBytes(16), true));
    trailer->Put("ID", std::move(newId));
  }

  // The rows of the new section: the listed objects, or, for a repaired file whose old
  // cross-reference data cannot be trusted, every object number (and then no Prev).
  struct TRow {
    int32_t Num;
    uint8_t Type;
    int64_t Field2;
    int32_t Field3;
  };
  std::vector<TRow> rows;
  auto listedRow = [&](size_t k) -> TRow {
    if (slots[static_cast<size_t>(listed[k])].Deleted) return {listed[k], 0, 0, std::min(gens[k] + 1, 65535)};
    return {listed[k], 1, offsets[k], gens[k]};
  };
  const bool complete = doc.Repaired();
  bool useStream = doc.LastXrefIsStream();
  if (complete) {
    trailer->Remove("Prev");
    rows.reserve(static_cast<size_t>(slotCount));
    rows.push_back({0, 0, 0, 65535});
    size_t k = 0;
    for (int32_t n = 1; n < slotCount; ++n) {
      if (k < listed.size() && listed[k] == n) {
        rows.push_back(listedRow(k++));
        continue;
      }
      const TpdfSlot& s = slots[static_cast<size_t>(n)];
      // A slot settled without an object could not be read: it is free from now on.
      const bool present = !s.Deleted && (s.Obj || !s.Loaded);
      if (present && s.Kind == xkInUse) {
        rows.push_back({n, 1, s.Offset, s.Gen});
      } else if (present && s.Kind == xkCompressed) {
        rows.push_back({n, 2, s.Offset, s.Gen});
        useStream = true;
      } else {
        rows.push_back({n, 0, 0, s.Kind == xkFree ? std::clamp(s.Gen, 0, 65535) : 0});
      }
    }
  } else {
    for (size_t k = 0; k < listed.size(); ++k) rows.push_back(listedRow(k));
  }

  const int64_t xref = out.Position();
  if (useStream) {
    const int32_t xrefNum = slotCount;
    trailer->PutInt("Size", static_cast<int64_t>(slotCount) + 1);
    TBytes types;
    std::vector<int64_t> f2, index;
    std::vector<int32_t> f3;
    for (const TRow& r : rows) {
      types.push_back(r.Type);
      f2.push_back(r.Field2);
      f3.push_back(r.Field3);
      if (!complete) {
        index.push_back(r.Num);
        index.push_back(1);
      }
    }
    types.push_back(1);
    f2.push_back(xref);
    f3.push_back(0);
    if (complete) {
      index = {0, static_cast<int64_t>(slotCount) + 1};
    } else {
      index.push_back(xrefNum);
      index.push_back(1);
    }
    WriteXrefStream(out, xrefNum, types, f2, f3, std::move(trailer), index);
  } else {
    trailer->PutInt("Size", slotCount);
    out.WriteAscii("xref\n");
    // Number 0 joins a first run that starts at 1; otherwise it stands alone.
    if (rows.empty() || rows.front().Num > 1)
      out.WriteAscii("0 1\n0000000000 65535 f\r\n");
    else if (rows.front().Num == 1)
      rows.insert(rows.begin(), TRow{0, 0, 0, 65535});
    size_t i = 0;
    while (i < rows.size()) {
      size_t j = i + 1;
      while (j < rows.size() && rows[j].Num == rows[j - 1].Num + 1) ++j;
      WriteDecimal(out, rows[i].Num);
      out.WriteAscii(" ");
      WriteDecimal(out, static_cast<int64_t>(j - i));
      out.WriteAscii("\n");
      for (size_t m = i; m < j; ++m)
        WriteXrefLine(out, rows[m].Field2, rows[m].Field3, rows[m].Type == 0 ? 'f' : 'n');
      i = j;
    }
    out.WriteAscii("trailer\n");
    trailer->WriteTo(out);
    out.WriteAscii("\n");
  }
  WriteStartXref(out, xref);
}

namespace {

// One object of a full rewrite, by its new number.
struct TEntry {
  TpdfObject* Obj;  // owned by the document (or its trailer)
  int64_t Offset = 0;
  uint8_t Type = 1;
  int32_t StreamNum = 0;
  int32_t Index = 0;
  // A stream of the file that the save itself loaded: its data was given back at once and is
  // read again (by its old number) when the stream is mended, compressed and written.
  int32_t ReloadNum = 0;
};

// A full rewrite of the reachable objects, renumbered from 1, in the order of its steps.
class TFullSave {
 public:
  TFullSave(TpdfDocument& ADoc, TStream& AStream, const TpdfSaveOptions& AOptions)
      : FDoc(ADoc), FOptions(AOptions), FTrailerIn(ADoc.Trailer()), FOut(AStream) {}

  void Run() {
    ChooseSecurity();
    Renumber();
    WriteHeader();
    // Stream by stream: mended, compressed, written and, when the save loaded it, given back,
    // so that no more than one stream's data is held beside the file's.
    WriteObjects();
    if (FSec) WriteEncryptDict();
    WriteObjectStreams();
    WriteXref(MakeTrailer());
  }

 private:
  // The handler to write with: a new one, the loaded one, or none.
  void ChooseSecurity() {
    if (FDoc.NewSecurity()) {
      FSec = FDoc.NewSecurity();
      FEncryptDict = FDoc.NewEncrypt();
    } else if (FDoc.Security() && !FDoc.RemovingEncryption()) {
      FSec = FDoc.Security();
      // The handler's own copy: direct throughout and naming every crypt filter it used, where
      // the file's may hold references that renumbering loses, or lack a filter.
      FEncryptDict = FSec->EncryptDict();
      if (!FEncryptDict) FEncryptDict = FDoc.ResolveDict(FTrailerIn ? FTrailerIn->Get("Encrypt") : nullptr);
    }
    if (!FEncryptDict) FSec = nullptr;
  }

  // Reachability and renumbering, numbers given in the order references are first met.
  void Renumber() {
    FSlotCount = static_cast<int32_t>(FDoc.Slots().size());
    FNewNum.assign(static_cast<size_t>(std::max(FSlotCount, 1)), 0);
    // Root and Info: a reference is visited as such; a dictionary standing directly in the
    // trailer becomes an object of its own, so that a damaged or hand-made trailer does not
    // lose its catalog or document information.
    for (const char* key : {"Root", "Info"}) {
      TpdfObject* v = FTrailerIn ? FTrailerIn->Get(key) : nullptr;
      int32_t& target = key[0] == 'R' ? FRootNum : FInfoNum;
      if (auto* r = PdfCast<TpdfRef>(v)) {
        Visit(r);
        if (r->Num() > 0 && r->Num() < FSlotCount) target = FNewNum[static_cast<size_t>(r->Num())];
      } else if (auto* d = PdfCast<TpdfDict>(v)) {
        FEntries.push_back({d});
        target = static_cast<int32_t>(FEntries.size());
        FPending.push_back(d);
      }
    }
    while (!FPending.empty()) {
      TpdfObject* o = FPending.back();
      FPending.pop_back();
      Visit(o);
    }
    // Numbers after the reachable objects; every reference is renumbered on output.
    FObjectCount = static_cast<int32_t>(FEntries.size());
    FEncryptNum = FSec ? FObjectCount + 1 : 0;
    FNextNum = FObjectCount + (FSec ? 1 : 0) + 1;
    FMapRef = [this](int32_t& num, int32_t& gen) {
      num = (num > 0 && num < FSlotCount) ? FNewNum[static_cast<size_t>(num)] : 0;
      gen = 0;
    };
  }

  // Numbers the objects that ARoot refers to and queues them for their own references.
  void Visit(TpdfObject* ARoot) {
    const int32_t oldEncryptNum = FDoc.EncryptNum();
    FWalk.clear();
    FWalk.push_back(ARoot);
    while (!FWalk.empty()) {
      TpdfObject* o = FWalk.back();
      FWalk.pop_back();
      if (!o) continue;
      switch (o->Kind()) {
        case okArray: {
          auto* a = static_cast<TpdfArray*>(o);
          for (int32_t i = a->Count() - 1; i >= 0; --i) FWalk.push_back(a->Items(i));
          break;
        }
        case okDict: {
          auto* d = static_cast<TpdfDict*>(o);
          for (int32_t i = d->Count() - 1; i >= 0; --i) FWalk.push_back(d->Values(i));
          break;
        }
        case okStream:
          FWalk.push_back(static_cast<TpdfStream*>(o)->Dict());
          break;
        case okRef: {
          const int32_t num = static_cast<TpdfRef*>(o)->Num();
          if (num <= 0 || num >= FSlotCount || FNewNum[static_cast<size_t>(num)] != 0 || num == oldEncryptNum)
            break;
          // An object that is null is no object: references to it go out as null.
          const bool loadedBefore = FDoc.Slots()[static_cast<size_t>(num)].Loaded;
          TpdfObject* target = FDoc.GetObject(num);
          if (!target || target->Kind() == okNull) break;
          FEntries.push_back({target});
          // Only the dictionary is walked here: the data waits in the file until it is written.
          const int64_t size = target->Kind() == okStream ? static_cast<int64_t>(static_cast<TpdfStream*>(target)->Data().size()) : 0;
          if (!loadedBefore && target->Kind() == okStream && FDoc.ReleaseStream(num, true)) {
            FEntries.back().ReloadNum = num;
            Released(size);
          }
          FNewNum[static_cast<size_t>(num)] = static_cast<int32_t>(FEntries.size());
          FPending.push_back(target);
          break;
        }
        default:
          break;
      }
    }
  }

  // Version and header.
  void WriteHeader() {
    std::string version = FDoc.Version();
    if (!FOptions.MinVersion.empty() && FOptions.MinVersion > version) version = FOptions.MinVersion;
    if (FOptions.ObjectStreams && version < "1.5") version = "1.5";
    if (FSec && FSec->Revision() == 6 && version < "1.7") version = "1.7";
    FOut.WriteRaw("%PDF-" + version + "\n");
    FOut.WriteBytes(kBinaryComment);
  }

  // Content and what is read like it (forms, patterns, glyph procedures, character maps): what
  // other readers parse, and fail on when it is cut. Pictures, font programs, colour profiles
  // and attached files are the bulk of most files, and no reader fails on a cut one (each shows
  // or uses what decodes, as ours does): their Flate data is judged by its parameters only.
  bool ReadAsContent(const TpdfStream* AStream) {
    const TpdfDict* d = AStream->Dict();
    if (d->Has("Length1") || d->Has("Length2") || d->Has("Length3") || d->Has("N")) return false;
    auto name = [&](const char* AKey) {
      TpdfObject* v = d->Get(AKey);
      auto* n = PdfCast<TpdfName>(v ? FDoc.Resolve(v) : nullptr);
      return n ? n->Value() : std::string();
    };
    const std::string subtype = name("Subtype"), type = name("Type");
    if (!subtype.empty() && subtype != "Form") return false;
    return type != "EmbeddedFile" && type != "Metadata";
  }

  // A stream whose filters stop at damage, copied as stored, hands the damage to every reader
  // (and fails their checks): what the reader decodes goes out anew, deflated, in front of
  // the image filter where the chain stops at one. Changes the document's streams in memory.
  // True when the stream was written anew.
  bool MendDamagedStream(TpdfStream* s, int32_t oldNum, const TpdfResolve& resolve) {
    const std::vector<TpdfSlot>& slots = FDoc.Slots();
    // What this program wrote itself decodes; only the file's own data is inflated to judge it.
    const bool fromFile =
        oldNum > 0 && static_cast<size_t>(oldNum) < slots.size() && slots[static_cast<size_t>(oldNum)].FromFile;
    if (PdfStreamDecodes(s, resolve, fromFile && ReadAsContent(s))) return false;
    TpdfDecodeResult r = PdfDecodeStream(s, resolve);
    if (r.Exceeded) return false;
    std::unique_ptr<TpdfObject> imageParams = r.ImageParams ? r.ImageParams->Clone() : nullptr;
    const std::string imageFilter = r.ImageFilter;
    PdfSetStreamData(s, std::move(r.Data), true);
    if (!imageFilter.empty()) {
      TpdfDict* d = s->Dict();
      auto filters = std::make_unique<TpdfArray>();
      filters->Add(std::make_unique<TpdfName>("FlateDecode"));
      filters->Add(std::make_unique<TpdfName>(imageFilter));
      d->Put("Filter", std::move(filters));
      if (imageParams) {
        auto parms = std::make_unique<TpdfArray>();
        parms->Add(std::make_unique<TpdfNull>());
        parms->Add(std::move(imageParams));
        d->Put("DecodeParms", std::move(parms));
      }
    }
    const bool known = oldNum > 0 && static_cast<size_t>(oldNum) < slots.size();
    FDoc.AddWarning({.Num = known ? oldNum : -1,
                     .Gen = known ? slots[static_cast<size_t>(oldNum)].Gen : 0,
                     .Pattern = "Objekt %d: Datenstrom beschädigt, lesbarer Teil neu geschrieben.",
                     .Args = {oldNum}});
    return true;
  }

  // New number -> old one.
  std::vector<int32_t> OldNumbers() const {
    std::vector<int32_t> oldNums(static_cast<size_t>(FObjectCount) + 1, 0);
    for (size_t old = 0; old < FNewNum.size(); ++old)
      if (FNewNum[old] > 0 && FNewNum[old] <= FObjectCount) oldNums[static_cast<size_t>(FNewNum[old])] = static_cast<int32_t>(old);
    return oldNums;
  }

  // Compression of a plain stream (changes the document's stream in memory); true when it did.
  static bool CompressStream(TpdfStream* s) {
    if (s->Dict()->Has("Filter") || s->Dict()->IsType("Metadata") || s->Data().size() <= kMinCompressLength)
      return false;
    // Deflated from the data in place: a copy of a large stream would stand beside both.
    TBytes packed = PdfDeflate(s->Data(), 6);
    PdfSetStreamData(s, std::move(packed), false);
    s->Dict()->PutName("Filter", "FlateDecode");
    return true;
  }

  // Objects written directly; with object streams only the streams, the rest is packed later.
  void WriteObjects() {
    FOut.SetMapRef(FMapRef);
    const TpdfResolve resolve = FDoc.Resolver();
    const std::vector<int32_t> oldNums = OldNumbers();
    for (int32_t n = 1; n <= FObjectCount; ++n) {
      TEntry& e = FEntries[static_cast<size_t>(n - 1)];
      if (e.ReloadNum) {
        // Read again; unreadable now (it was read a moment ago) it goes out as it was kept.
        if (TpdfObject* fresh = FDoc.GetObject(e.ReloadNum); PdfCast<TpdfStream>(fresh)) e.Obj = fresh;
      }
      bool changed = false;
      // Data waiting on disk comes back for the write and goes again after it.
      auto* parked = FDoc.IsParked(oldNums[static_cast<size_t>(n)]) ? PdfCast<TpdfStream>(e.Obj) : nullptr;
      if (parked) parked->SetData(FDoc.ParkedData(oldNums[static_cast<size_t>(n)]));
      if (auto* s = PdfCast<TpdfStream>(e.Obj)) {
        changed = MendDamagedStream(s, oldNums[static_cast<size_t>(n)], resolve);
        if (FOptions.CompressStreams) changed = CompressStream(s) || changed;
      }
      if (FOptions.ObjectStreams && e.Obj->Kind() != okStream) {
        FPacked.push_back(n);
        continue;
      }
      e.Offset = FOut.Position();
      SetupEncryption(FOut, FSec, n, 0, e.Obj, FEncryptNum);
      WriteObjHeader(FOut, n, 0);
      e.Obj->WriteTo(FOut);
      FOut.WriteAscii("\nendobj\n");
      // Given back once written; one mended or compressed stays (it differs from the file now).
      if (e.ReloadNum && !changed && FDoc.ReleaseStream(e.ReloadNum, true)) Released(FOut.Position() - e.Offset);
      if (parked) parked->SetData({});
    }
  }

  // The pages of a mapped file that given-back streams were read from go back now and then.
  void Released(int64_t ABytes) {
    FReleasedBytes += ABytes;
    if (FReleasedBytes > kTrimBytes) {
      FDoc.TrimFileData();
      FReleasedBytes = 0;
    }
  }

  // The Encrypt dictionary, never encrypted itself.
  void WriteEncryptDict() {
    FEncryptOffset = FOut.Position();
    ClearCallbacks(FOut);
    WriteObjHeader(FOut, FEncryptNum, 0);
    FEncryptDict->WriteTo(FOut);
    FOut.WriteAscii("\nendobj\n");
  }

  // Object streams of at most kObjectsPerStream objects, encrypted as a whole.
  void WriteObjectStreams() {
    for (size_t g = 0; g < FPacked.size(); g += kObjectsPerStream) {
      const size_t end = std::min(FPacked.size(), g + kObjectsPerStream);
      const int32_t streamNum = FNextNum++;
      TMemoryStream headerMs, bodyMs;
      TpdfOutput header(headerMs), body(bodyMs);
      body.SetMapRef(FMapRef);
      for (size_t k = g; k < end; ++k) {
        const int32_t n = FPacked[k];
        WriteDecimal(header, n);
        header.WriteAscii(" ");
        WriteDecimal(header, bodyMs.Size());
        header.WriteAscii(" ");
        TEntry& e = FEntries[static_cast<size_t>(n - 1)];
        e.Obj->WriteTo(body);
        body.WriteAscii("\n");
        e.Type = 2;
        e.StreamNum = streamNum;
        e.Index = static_cast<int32_t>(k - g);
      }
      auto dict = std::make_unique<TpdfDict>();
      dict->PutName("Type", "ObjStm");
      dict->PutInt("N", static_cast<int64_t>(end - g));
      dict->PutInt("First", headerMs.Size());
      TBytes data = headerMs.TakeBytes();
      const TBytes& b = bodyMs.Bytes();
      data.insert(data.end(), b.begin(), b.end());
      TpdfStream objStm(std::move(dict), {});
      PdfSetStreamData(&objStm, std::move(data), true);
      FStreamOffsets.push_back(FOut.Position());
      SetupEncryption(FOut, FSec, streamNum, 0, &objStm, FEncryptNum);
      WriteObjHeader(FOut, streamNum, 0);
      objStm.WriteTo(FOut);
      FOut.WriteAscii("\nendobj\n");
    }
  }

  // The trailer entries: Root, Info, Encrypt and the identifier.
  std::unique_ptr<TpdfDict> MakeTrailer() {
    auto trailer = std::make_unique<TpdfDict>();
    if (FRootNum > 0) trailer->PutRef("Root", FRootNum, 0);
    if (FInfoNum > 0) trailer->PutRef("Info", FInfoNum, 0);
    if (FSec) trailer->PutRef("Encrypt", FEncryptNum, 0);
    TpdfArray* oldId = FDoc.ResolveArray(FTrailerIn ? FTrailerIn->Get("ID") : nullptr);
    TpdfString* oldFirst = oldId && oldId->Count() > 0 ? PdfCast<TpdfString>(oldId->Items(0)) : nullptr;
    if (oldFirst && !FDoc.NewSecurity()) {
      trailer->Put("ID", MakeId(oldFirst->Bytes()));
    } else if (FSec && !FDoc.NewSecurity() && !FSec->IsPubSec() && FSec->Revision() <= 4) {
      // The kept key of revisions 2 to 4 was derived from an empty first ID: a new
      // identifier would make the file undecryptable, so none is written.
    } else {
      trailer->Put("ID", MakeId(PdfRandomBytes(16)));
    }
    ClearCallbacks(FOut);
    FOut.SetMapRef(nullptr);
    return trailer;
  }

  // Cross-reference data: a stream with object streams, else a classic table.
  void WriteXref(std::unique_ptr<TpdfDict> ATrailer) {
    const int64_t xref = FOut.Position();
    if (FOptions.ObjectStreams) {
      const int32_t xrefNum = FNextNum;
      const int32_t size = xrefNum + 1;
      TBytes types;
      std::vector<int64_t> f2;
      std::vector<int32_t> f3;
      types.reserve(static_cast<size_t>(size));
      types.push_back(0);
      f2.push_back(0);
      f3.push_back(65535);
      for (const TEntry& e : FEntries) {
        types.push_back(e.Type);
        f2.push_back(e.Type == 2 ? e.StreamNum : e.Offset);
        f3.push_back(e.Type == 2 ? e.Index : 0);
      }
      if (FSec) {
        types.push_back(1);
        f2.push_back(FEncryptOffset);
        f3.push_back(0);
      }
      for (int64_t off : FStreamOffsets) {
        types.push_back(1);
        f2.push_back(off);
        f3.push_back(0);
      }
      types.push_back(1);
      f2.push_back(xref);
      f3.push_back(0);
      auto dict = std::make_unique<TpdfDict>();
      dict->PutInt("Size", size);
      for (int32_t i = 0; i < ATrailer->Count(); ++i) dict->Put(ATrailer->Keys(i), ATrailer->Values(i)->Clone());
      WriteXrefStream(FOut, xrefNum, types, f2, f3, std::move(dict), {0, size});
    } else {
      const int32_t size = FNextNum;  // objects, Encrypt dictionary, plus the free head
      auto dict = std::make_unique<TpdfDict>();
      dict->PutInt("Size", size);
      for (int32_t i = 0; i < ATrailer->Count(); ++i) dict->Put(ATrailer->Keys(i), ATrailer->Values(i)->Clone());
      FOut.WriteAscii("xref\n0 ");
      WriteDecimal(FOut, size);
      FOut.WriteAscii("\n0000000000 65535 f\r\n");
      for (const TEntry& e : FEntries) WriteXrefLine(FOut, e.Offset, 0, 'n');
      if (FSec) WriteXrefLine(FOut, FEncryptOffset, 0, 'n');
      FOut.WriteAscii("trailer\n");
      dict->WriteTo(FOut);
      FOut.WriteAscii("\n");
    }
    WriteStartXref(FOut, xref);
  }

  TpdfDocument& FDoc;
  const TpdfSaveOptions& FOptions;
  TpdfDict* FTrailerIn;
  TpdfOutput FOut;
  const TpdfSecurity* FSec = nullptr;
  TpdfDict* FEncryptDict = nullptr;
  int32_t FSlotCount = 0;
  std::vector<int32_t> FNewNum;   // old number -> new number, 0 when not written
  std::vector<TEntry> FEntries;   // FEntries[n - 1] is new object n
  std::vector<TpdfObject*> FPending;
  std::vector<TpdfObject*> FWalk;
  int32_t FRootNum = 0;
  int32_t FInfoNum = 0;
  int32_t FObjectCount = 0;
  int32_t FEncryptNum = 0;
  int32_t FNextNum = 0;
  TpdfMapRef FMapRef;
  std::vector<int32_t> FPacked;  // new numbers that go into object streams
  int64_t FEncryptOffset = 0;
  std::vector<int64_t> FStreamOffsets;
  int64_t FReleasedBytes = 0;
  static constexpr int64_t kTrimBytes = int64_t{8} << 20;
};

}  // namespace

// Rewrites the reachable objects from scratch, renumbered from 1.
static void SaveFull(TpdfDocument& doc, TStream& stream, const TpdfSaveOptions& options) {
  // A catalog or information dictionary that damage turned into a stream is read by its
  // dictionary; written as a stream, no other reader finds the document in it.
  for (const char* key : {"Root", "Info"}) {
    auto* ref = PdfCast<TpdfRef>(doc.Trailer() ? doc.Trailer()->Get(key) : nullptr);
    auto* s = ref ? PdfCast<TpdfStream>(doc.GetObject(ref->Num())) : nullptr;
    if (!s) continue;
    auto copy = s->Dict()->Clone();
    for (const char* k : {"Length", "Filter", "DecodeParms", "F", "FFilter", "FDecodeParms", "DL"})
      static_cast<TpdfDict*>(copy.get())->Remove(k);
    doc.ReplaceObject(ref->Num(), std::move(copy));
  }
  // A damaged page tree copied as it stands reads back otherwise, or only after a repair: the
  // file gets a flat tree of the pages the reader found.
  doc.RebuildPageTree();
  TFullSave(doc, stream, options).Run();
}

void TpdfDocument::SetEncryption(const std::string& AUserPassword, const std::string& AOwnerPassword,
                                 TpdfPermissions APermissions) {
  FNewSecurity.reset();
  FNewEncrypt.reset();
  std::unique_ptr<TpdfDict> encrypt;
  FNewSecurity = TpdfSecurity::CreateAes256(AUserPassword, AOwnerPassword, APermissions, encrypt);
  FNewEncrypt = std::move(encrypt);
  FRemoveEncryption = false;
}

void TpdfDocument::SaveToStream(TStream& AStream) { SaveToStream(AStream, TpdfSaveOptions::Default()); }

void TpdfDocument::SaveToStream(TStream& AStream, const TpdfSaveOptions& AOptions) {
  if (AOptions.Mode == smIncremental && !FData.empty() && !FNewSecurity && !FRemoveEncryption && !FFullSaveOnly)
    SaveIncremental(*this, AStream);
  else
    SaveFull(*this, AStream, AOptions);
}

TBytes TpdfDocument::SaveToBytes() { return SaveToBytes(TpdfSaveOptions::Default()); }

TBytes TpdfDocument::SaveToBytes(const TpdfSaveOptions& AOptions) {
  TMemoryStream ms;
  // Room for about the file's size at once: grown by doubling, the last step held the copy
  // twice and a half over. Room not written to costs no memory.
  ms.Bytes().reserve(FData.size() + FData.size() / 8 + 65536);
  SaveToStream(ms, AOptions);
  return ms.TakeBytes();
}

void TpdfDocument::SaveToFile(const std::string& AFileName) { SaveToFile(AFileName, TpdfSaveOptions::Default()); }

void TpdfDocument::SaveToFile(const std::string& AFileName, const TpdfSaveOptions& AOptions) {
  // Built whole first, then put beside the file and renamed over it: a failure or a kill at any
  // point leaves the old file as it was.
  ReplaceFileBytes(AFileName, SaveToBytes(AOptions));
}
