#include "pdf/tools/zefPdf.Linearize.h"

#include <algorithm>
#include <cstdio>

#include "pdf/core/zefPdf.Document.h"
#include "pdf/core/zefPdf.Errors.h"
#include "pdf/core/zefPdf.Objects.h"
#include "pdf/core/zefPdf.Random.h"
#include "pdf/tools/zefPdf.Optimize.h"
#include "platform/rtl/zefRtl.Classes.h"
#include "platform/rtl/zefRtl.Files.h"

void TBitWriter::Write(int64_t AValue, int32_t ABits) {
  for (int32_t i = ABits - 1; i >= 0; --i) {
    FByte = (FByte << 1) | static_cast<uint32_t>((static_cast<uint64_t>(AValue) >> i) & 1u);
    if (++FBits == 8) {
      FData.push_back(static_cast<uint8_t>(FByte));
      FByte = 0;
      FBits = 0;
    }
  }
}

void TBitWriter::Flush() {
  if (FBits > 0) Write(0, 8 - FBits);
}

TBytes TBitWriter::Bytes() {
  Flush();
  return FData;
}

int32_t PdfBitsNeeded(int64_t V) {
  int32_t n = 0;
  for (; V > 0; V >>= 1) ++n;
  return n;
}

std::string PdfPadNumber(int64_t AValue, int32_t AWidth) {
  std::string s = IntToStr(AValue);
  if (static_cast<int32_t>(s.size()) < AWidth) s.append(AWidth - s.size(), ' ');
  return s;
}

std::string PdfHexBytes(const TBytes& ABytes) {
  static const char* kHex = "0123456789ABCDEF";
  std::string s;
  s.reserve(ABytes.size() * 2);
  for (uint8_t b : ABytes) {
    s += kHex[b >> 4];
    s += kHex[b & 15];
  }
  return s;
}

namespace {

// Counts what is written, for the sizes of objects before they are written.
class TCountingStream : public TStream {
 public:
  int64_t Read(void*, int64_t) override { return 0; }
  int64_t Write(const void*, int64_t ACount) override {
    FCount += ACount > 0 ? ACount : 0;
    return ACount;
  }
  int64_t Seek(int64_t, TSeekOrigin) override { return FCount; }
  int64_t Size() override { return FCount; }
  void SetSize(int64_t) override {}

 private:
  int64_t FCount = 0;
};

template <typename T>
std::pair<T, T> MinMax(const std::vector<T>& v) {
  if (v.empty()) return {0, 0};
  auto [lo, hi] = std::minmax_element(v.begin(), v.end());
  return {*lo, *hi};
}

void AppendText(TBytes& ATo, std::string_view AText) { ATo.insert(ATo.end(), AText.begin(), AText.end()); }

std::string XrefEntry(int64_t AOffset) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%010lld 00000 n\r\n", static_cast<long long>(AOffset));
  return buf;
}

}  // namespace

TBytes PdfHintStream(const TpdfHintInput& In, int32_t AObjNum) {
  TBitWriter w;
  const size_t n = In.PageObjects.size();
  auto [minObj, maxObj] = MinMax(In.PageObjects);
  auto [minLen, maxLen] = MinMax(In.PageLength);
  int64_t maxRefs = 0, maxId = 0;
  for (const auto& refs : In.SharedRefs) {
    maxRefs = std::max<int64_t>(maxRefs, static_cast<int64_t>(refs.size()));
    for (int64_t id : refs) maxId = std::max(maxId, id);
  }
  const int32_t objBits = PdfBitsNeeded(maxObj - minObj), lenBits = PdfBitsNeeded(maxLen - minLen);
  const int32_t refBits = PdfBitsNeeded(maxRefs), idBits = PdfBitsNeeded(maxId);
  w.Write(minObj, 32);
  w.Write(In.FirstPageLocation, 32);
  w.Write(objBits, 16);
  w.Write(minLen, 32);
  w.Write(lenBits, 16);
  w.Write(0, 32);
  w.Write(0, 16);
  w.Write(minLen, 32);
  w.Write(lenBits, 16);
  w.Write(refBits, 16);
  w.Write(idBits, 16);
  w.Write(0, 16);
  w.Write(4, 16);
  for (size_t i = 0; i < n; ++i) w.Write(In.PageObjects[i] - minObj, objBits);
  w.Flush();
  for (size_t i = 0; i < n; ++i) w.Write(In.PageLength[i] - minLen, lenBits);
  w.Flush();
  for (size_t i = 0; i < n; ++i) w.Write(i < In.SharedRefs.size() ? static_cast<int64_t>(In.SharedRefs[i].size()) : 0, refBits);
  w.Flush();
  for (const auto& refs : In.SharedRefs)
    for (int64_t id : refs) w.Write(id, idBits);
  w.Flush();
  for (size_t i = 0; i < n; ++i) w.Write(In.PageLength[i] - minLen, lenBits);
  w.Flush();

  const int64_t sharedOffset = w.Size();
  auto [minG, maxG] = MinMax(In.GroupLength);
  const int32_t gBits = PdfBitsNeeded(maxG - minG);
  w.Write(In.SharedFirstNum, 32);
  w.Write(In.SharedFirstLocation, 32);
  w.Write(In.FirstPageObjects, 32);
  w.Write(static_cast<int64_t>(In.GroupLength.size()), 32);
  w.Write(0, 16);
  w.Write(minG, 32);
  w.Write(gBits, 16);
  for (int64_t g : In.GroupLength) w.Write(g - minG, gBits);
  w.Flush();
  for (size_t i = 0; i < In.GroupLength.size(); ++i) w.Write(0, 1);
  w.Flush();

  std::string outline;
  if (In.HasOutlines) {
    outline = " /O " + IntToStr(w.Size());
    w.Write(In.OutlineNum, 32);
    w.Write(In.OutlineLocation, 32);
    w.Write(In.OutlineCount, 32);
    w.Write(In.OutlineLength, 32);
  }
  const TBytes data = w.Bytes();
  TBytes out;
  AppendText(out, IntToStr(AObjNum) + " 0 obj\n<< /S " + IntToStr(sharedOffset) + outline + " /Length " +
                  IntToStr(static_cast<int64_t>(data.size())) + " >>\nstream\n");
  out.insert(out.end(), data.begin(), data.end());
  AppendText(out, "\nendstream\nendobj\n");
  return out;
}

void TLinearizer::CollectRefs(TpdfObject* AObject, std::vector<int32_t>& AList, bool ANested) {
  // Depth first in stored order, without recursion: nesting depth is outside data.
  std::vector<TpdfObject*> todo{AObject};
  while (!todo.empty()) {
    TpdfObject* o = todo.back();
    todo.pop_back();
    if (!o) continue;
    if (auto* r = dynamic_cast<TpdfRef*>(o)) {
      AList.push_back(r->Num());
    } else if (auto* a = dynamic_cast<TpdfArray*>(o)) {
      for (int32_t i = a->Count() - 1; i >= 0; --i) todo.push_back(a->Items(i));
    } else if (auto* d = dynamic_cast<TpdfDict*>(o)) {
      // A page dictionary held directly inside another object is no part of it: readers checking
      // the hint tables stop there as at every page.
      if ((o != AObject || ANested) && d->NameValue("Type", "") == "Page") continue;
      // Only a page's own Parent leads back up the tree (Reachable leaves it out); a Parent key
      // anywhere else is a reference like any other to readers checking the hint tables.
      for (int32_t i = d->Count() - 1; i >= 0; --i) todo.push_back(d->Values(i));
    } else if (auto* s = dynamic_cast<TpdfStream*>(o)) {
      // A stream is no page, whatever its dictionary's Type says: its entries are followed.
      const TpdfDict* d = s->Dict();
      for (int32_t i = d->Count() - 1; i >= 0; --i) todo.push_back(d->Values(i));
    }
  }
}

std::vector<int32_t> TLinearizer::Reachable(int32_t ANum, bool AStopAtPages) {
  std::vector<int32_t> result, stack{ANum}, refs;
  std::unordered_set<int32_t> visited{ANum};
  while (!stack.empty()) {
    const int32_t m = stack.back();
    stack.pop_back();
    result.push_back(m);
    refs.clear();
    const bool loadedBefore = FDoc->Slots()[static_cast<size_t>(m)].Loaded;
    TpdfObject* obj = FDoc->GetObject(m);
    auto* page = AStopAtPages && m == ANum && FIsPage.count(m) ? dynamic_cast<TpdfDict*>(obj) : nullptr;
    if (page) {
      // A page's thumbnail is no part of what shows the page: readers place it among the other objects.
      for (int32_t i = 0; i < page->Count(); ++i)
        if (page->Keys(i) != "Parent" && page->Keys(i) != "Thumb") CollectRefs(page->Values(i), refs, true);
    } else {
      CollectRefs(obj, refs);
    }
    // A stream is walked for its dictionary: its data waits in the file until it is written.
    if (!loadedBefore) GiveBack(m);
    for (auto it = refs.rbegin(); it != refs.rend(); ++it) {
      const int32_t r = *it;
      // An object that is null is no object to readers checking the hint tables: they count the
      // reference as the null it reads as.
      const bool targetLoaded = r > 0 && static_cast<size_t>(r) < FDoc->Slots().size() &&
                                FDoc->Slots()[static_cast<size_t>(r)].Loaded;
      TpdfObject* target = FDoc->GetObject(r);
      if (!targetLoaded && target && target->Kind() == okStream) GiveBack(r);
      if (visited.count(r) || !target || target->Kind() == okNull || (AStopAtPages && FIsPage.count(r))) continue;
      visited.insert(r);
      stack.push_back(r);
    }
  }
  return result;
}

void TLinearizer::GiveBack(int32_t ANum) {
  if (PdfCast<TpdfStream>(FDoc->Slots()[static_cast<size_t>(ANum)].Obj.get())) FDoc->ReleaseStream(ANum, true);
}

TBytes TLinearizer::Run() {
  TMemoryStream ms;
  Run(ms);
  return ms.TakeBytes();
}

void TLinearizer::Run(TStream& AStream) {
  const int32_t pageCount = FDoc->PageCount();
  if (pageCount <= 0) throw EpdfError("Linearisieren: Dokument ohne Seiten.");
  for (int32_t i = 0; i < pageCount; ++i) {
    FPageNums.push_back(FDoc->GetPage(i)->Num());
    FIsPage.insert(FPageNums.back());
  }
  const int32_t maxNum = FDoc->MaxObjectNumber();
  for (int32_t n = 1; n <= maxNum; ++n) {
    // A page dictionary outside the tree (a link target left behind) is no part of another
    // page or of the outlines either: readers checking the hint tables stop at every page.
    // They walk on through a Pages node that a damaged key reaches, so the walks do too.
    const bool loadedBefore = FDoc->Slots()[static_cast<size_t>(n)].Loaded;
    TpdfObject* o = FDoc->GetObject(n);
    if (auto* d = dynamic_cast<TpdfDict*>(o); d && d->NameValue("Type", "") == "Page") FIsPage.insert(n);
    if (!loadedBefore && o && o->Kind() == okStream) GiveBack(n);
  }
  TpdfDict* trailer = FDoc->Trailer();
  auto* rootRef = dynamic_cast<TpdfRef*>(trailer->Get("Root"));
  auto* catalog = rootRef ? dynamic_cast<TpdfDict*>(FDoc->GetObject(rootRef->Num())) : nullptr;
  if (!catalog) throw EpdfError("Linearisieren: Dokument ohne Seiten.");
  const int32_t catNum = rootRef->Num();
  auto* infoRef = dynamic_cast<TpdfRef*>(trailer->Get("Info"));
  const int32_t infoNum = infoRef && FDoc->GetObject(infoRef->Num()) ? infoRef->Num() : 0;

  std::unordered_set<int32_t> assigned;
  auto appendUnassigned = [&](std::vector<int32_t>& target, const std::vector<int32_t>& source) {
    for (int32_t n : source)
      if (assigned.insert(n).second) target.push_back(n);
  };
  std::vector<int32_t> A{catNum}, P, S, R, G;
  assigned.insert(catNum);
  // Whatever the outlines reach is the outline group, whoever else uses it: readers that check
  // the outline hint table count it so. It opens the first-page section when the document opens
  // with its outlines shown, else the other objects.
  auto* outlinesRef = dynamic_cast<TpdfRef*>(catalog->Get("Outlines"));
  if (outlinesRef && !FDoc->GetObject(outlinesRef->Num())) outlinesRef = nullptr;
  const bool outlinesFirst = outlinesRef && catalog->NameValue("PageMode", "") == "UseOutlines";
  if (outlinesRef) appendUnassigned(G, Reachable(outlinesRef->Num(), true));
  for (const char* key : {"ViewerPreferences", "OpenAction", "Threads", "AcroForm"}) {
    std::vector<int32_t> refs;
    CollectRefs(catalog->Get(key), refs);
    for (int32_t n : refs)
      if (!FIsPage.count(n) && FDoc->GetObject(n)) appendUnassigned(A, Reachable(n, true));
  }
  std::vector<std::vector<int32_t>> C(pageCount), Q(pageCount);
  std::unordered_map<int32_t, int32_t> pageUses;
  for (int32_t i = 0; i < pageCount; ++i) {
    C[i] = Reachable(FPageNums[i], true);
    for (int32_t n : C[i]) ++pageUses[n];
  }
  appendUnassigned(P, C[0]);
  if (outlinesFirst) P.insert(P.end(), G.begin(), G.end());
  // What the document itself uses besides the pages (structure tree, names, metadata, the
  // information dictionary) is private to no page: such an object used by one later page goes
  // among the other objects, as readers checking the hint tables expect.
  std::unordered_set<int32_t> documentUses;
  for (int32_t i = 0; i < catalog->Count(); ++i) {
    const std::string& key = catalog->Keys(i);
    if (key == "Pages" || key == "Outlines") continue;
    std::vector<int32_t> refs;
    CollectRefs(catalog->Values(i), refs);
    for (int32_t n : refs)
      if (!FIsPage.count(n) && FDoc->GetObject(n))
        for (int32_t m : Reachable(n, true)) documentUses.insert(m);
  }
  if (infoNum > 0)
    for (int32_t m : Reachable(infoNum, true)) documentUses.insert(m);
  // The page tree root is the document's too, even where a damaged key leads a page to it.
  if (auto* pagesRef = dynamic_cast<TpdfRef*>(catalog->Get("Pages"))) documentUses.insert(pagesRef->Num());
  for (int32_t i = 1; i < pageCount; ++i) {
    Q[i].push_back(FPageNums[i]);
    assigned.insert(FPageNums[i]);
    for (int32_t n : C[i])
      if (pageUses[n] == 1 && !documentUses.count(n) && assigned.insert(n).second) Q[i].push_back(n);
  }
  for (int32_t i = 1; i < pageCount; ++i)
    for (int32_t n : C[i])
      if (pageUses[n] > 1 && assigned.insert(n).second) S.push_back(n);
  if (!outlinesFirst) R = G;
  appendUnassigned(R, Reachable(catNum, false));
  if (infoNum > 0 && !assigned.count(infoNum)) appendUnassigned(R, Reachable(infoNum, false));

  // Numbering: the second half first, then the front.
  std::unordered_map<int32_t, int32_t> renum;
  int32_t next = 1;
  for (int32_t i = 1; i < pageCount; ++i)
    for (int32_t n : Q[i]) renum[n] = next++;
  for (int32_t n : S) renum[n] = next++;
  for (int32_t n : R) renum[n] = next++;
  const int32_t K = next - 1;
  const int32_t linNum = K + 1;
  next = K + 2;
  for (int32_t n : A) renum[n] = next++;
  const int32_t hintNum = next++;
  for (int32_t n : P) renum[n] = next++;
  const int32_t M = next - 1;

  // Two passes over the objects: their sizes first (the front needs the offsets of what
  // follows it), then the writing. Each object is written as it is serialised, and a stream
  // read for it alone gives its data back after each pass.
  auto writeObject = [&](int32_t old, TStream& ATo) {
    TpdfOutput out(ATo);
    out.SetMapRef([&renum](int32_t& num, int32_t& gen) {
      auto f = renum.find(num);
      num = f == renum.end() ? 0 : f->second;
      gen = 0;
    });
    out.WriteAscii(IntToStr(renum.at(old)) + " 0 obj\n");
    const bool loadedBefore = FDoc->Slots()[static_cast<size_t>(old)].Loaded;
    FDoc->GetObject(old)->WriteTo(out);
    out.WriteAscii("\nendobj\n");
    if (!loadedBefore) GiveBack(old);
  };
  std::unordered_map<int32_t, int64_t> sizes;
  auto len = [&](int32_t old) -> int64_t {
    auto it = sizes.find(old);
    if (it != sizes.end()) return it->second;
    TCountingStream counter;
    writeObject(old, counter);
    return sizes.emplace(old, counter.Size()).first->second;
  };

  std::string version = FDoc->Version();
  if (version < "1.4") version = "1.4";
  TBytes header;
  AppendText(header, "%PDF-" + version + "\n");
  header.insert(header.end(), {0x25, 0xE2, 0xE3, 0xCF, 0xD3, 0x0A});
  TBytes id;
  if (auto* ids = FDoc->ResolveArray(trailer->Get("ID")); ids && ids->Count() > 0)
    if (auto* s = dynamic_cast<TpdfString*>(FDoc->Resolve(ids->Items(0)))) id = s->Bytes();
  if (id.empty()) id = PdfRandomBytes(16);
  const std::string hex = PdfHexBytes(id);

  auto linDict = [&](int64_t L, int64_t hintOff, int64_t hintLen, int64_t endFirst, int64_t T) {
    return IntToStr(linNum) + " 0 obj\n<< /Linearized 1 /L " + PdfPadNumber(L, 10) + " /H [ " +
           PdfPadNumber(hintOff, 10) + " " + PdfPadNumber(hintLen, 10) + " ] /O " +
           PdfPadNumber(P.empty() ? 0 : renum[P[0]], 10) + " /E " + PdfPadNumber(endFirst, 10) + " /N " +
           PdfPadNumber(pageCount, 10) + " /T " + PdfPadNumber(T, 10) + " >>\nendobj\n";
  };
  std::unordered_map<int32_t, int64_t> loc;  // new number -> offset
  auto firstXref = [&](int64_t mainOffset, bool real) {
    std::string s = "xref\n" + IntToStr(K + 1) + " " + IntToStr(M - K) + "\n";
    for (int32_t n = K + 1; n <= M; ++n) s += XrefEntry(real ? loc[n] : 0);
    s += "trailer\n<< /Size " + IntToStr(M + 1) + " /Root " + IntToStr(renum[catNum]) + " 0 R";
    if (infoNum > 0 && renum.count(infoNum)) s += " /Info " + IntToStr(renum[infoNum]) + " 0 R";
    s += " /ID [<" + hex + "><" + hex + ">] /Prev " + PdfPadNumber(mainOffset, 10) + " >>\n";
    s += "startxref\n0\n%%EOF\n";
    return s;
  };
  const int64_t linLen = static_cast<int64_t>(linDict(0, 0, 0, 0, 0).size());
  const int64_t firstLen = static_cast<int64_t>(firstXref(0, false).size());

  // Preliminary locations, without the hint stream.
  int64_t pos = static_cast<int64_t>(header.size()) + linLen + firstLen;
  for (int32_t n : A) {
    loc[renum[n]] = pos;
    pos += len(n);
  }
  const int64_t hintPos = pos;
  std::vector<int32_t> tail;  // P, Q[1..], S, R in output order
  tail.insert(tail.end(), P.begin(), P.end());
  for (int32_t i = 1; i < pageCount; ++i) tail.insert(tail.end(), Q[i].begin(), Q[i].end());
  tail.insert(tail.end(), S.begin(), S.end());
  tail.insert(tail.end(), R.begin(), R.end());
  int64_t endFirst = 0;
  for (size_t i = 0; i < tail.size(); ++i) {
    loc[renum[tail[i]]] = pos;
    pos += len(tail[i]);
    if (i + 1 == P.size()) endFirst = pos;
  }
  if (P.empty()) endFirst = hintPos;

  TpdfHintInput hint;
  hint.PageObjects.resize(pageCount);
  hint.PageLength.resize(pageCount);
  hint.SharedRefs.resize(pageCount);
  std::unordered_map<int32_t, int64_t> sharedId;
  int64_t nextId = 0;
  for (int32_t n : P) {
    sharedId[n] = nextId++;
    hint.GroupLength.push_back(len(n));
  }
  for (int32_t n : S) {
    sharedId[n] = nextId++;
    hint.GroupLength.push_back(len(n));
  }
  hint.FirstPageObjects = static_cast<int64_t>(P.size());
  hint.PageObjects[0] = static_cast<int64_t>(P.size());
  for (int32_t n : P) hint.PageLength[0] += len(n);
  for (int32_t i = 1; i < pageCount; ++i) {
    hint.PageObjects[i] = static_cast<int64_t>(Q[i].size());
    for (int32_t n : Q[i]) hint.PageLength[i] += len(n);
    for (int32_t n : C[i])
      if (auto f = sharedId.find(n); f != sharedId.end()) hint.SharedRefs[i].push_back(f->second);
  }
  hint.FirstPageLocation = P.empty() ? 0 : loc[renum[P[0]]];
  if (!S.empty()) {
    hint.SharedFirstNum = renum[S[0]];
    hint.SharedFirstLocation = loc[renum[S[0]]];
  }
  if (!G.empty()) {
    hint.HasOutlines = true;
    hint.OutlineNum = renum[G[0]];
    hint.OutlineLocation = loc[renum[G[0]]];
    hint.OutlineCount = static_cast<int64_t>(G.size());
    for (int32_t n : G) hint.OutlineLength += len(n);
  }
  const TBytes hintBytes = PdfHintStream(hint, hintNum);
  const auto HL = static_cast<int64_t>(hintBytes.size());

  // Final locations.
  for (int32_t n : tail) loc[renum[n]] += HL;
  loc[hintNum] = hintPos;
  loc[linNum] = static_cast<int64_t>(header.size());
  endFirst += HL;
  const int64_t mainStart = pos + HL;
  std::string mainXref = "xref\n0 " + IntToStr(K + 1) + "\n";
  const int64_t T = mainStart + static_cast<int64_t>(mainXref.size()) - 1;
  mainXref += "0000000000 65535 f\r\n";
  for (int32_t n = 1; n <= K; ++n) mainXref += XrefEntry(loc[n]);
  mainXref += "trailer\n<< /Size " + IntToStr(M + 1) + " >>\nstartxref\n" +
              IntToStr(static_cast<int64_t>(header.size()) + linLen) + "\n%%EOF\n";
  const int64_t L = mainStart + static_cast<int64_t>(mainXref.size());

  const std::string lin = linDict(L, hintPos, HL, endFirst, T);
  const std::string first = firstXref(mainStart, true);
  if (static_cast<int64_t>(lin.size()) != linLen || static_cast<int64_t>(first.size()) != firstLen)
    throw EpdfError("Linearisieren: Längen stimmen nicht.");
  TAppendBufferStream out(AStream);
  const int64_t start = AStream.Position();
  out.WriteBytes(header);
  out.WriteBuffer(lin.data(), static_cast<int64_t>(lin.size()));
  out.WriteBuffer(first.data(), static_cast<int64_t>(first.size()));
  // Every object must come out as long as measured: the offsets in front name it so.
  auto checked = [&](int32_t old) {
    const int64_t at = out.Position();
    writeObject(old, out);
    if (out.Position() - at != len(old)) throw EpdfError("Linearisieren: Längen stimmen nicht.");
  };
  for (int32_t n : A) checked(n);
  out.WriteBytes(hintBytes);
  for (int32_t n : tail) checked(n);
  out.WriteBuffer(mainXref.data(), static_cast<int64_t>(mainXref.size()));
  out.Flush();
  if (AStream.Position() - start != L) throw EpdfError("Linearisieren: Längen stimmen nicht.");
}

namespace {

// The copy to linearise, prepared, with the German lines of what had to be repaired.
std::unique_ptr<TpdfDocument> LinearizeCopy(TpdfDocument* ADocument, std::vector<std::string>* AWarnings) {
  if (ADocument->IsEncrypted()) throw EpdfError("Verschlüsselte Dokumente können nicht linearisiert werden.");
  // The copy has references to missing content as null: what is missing is said from the original.
  std::vector<std::string> warnings = PdfMissingContent(ADocument);
  std::unique_ptr<TpdfDocument> copy;
  // Through the disk whatever the size: the copy's bytes are never held beside the original.
  copy = PdfCopyThroughDisk(ADocument, "linearisieren-");
  if (!copy) copy = TpdfDocument::LoadFromBytes(ADocument->SaveToBytes());
  // The original's mapped pages read for the copy are not needed while the copy is written.
  ADocument->TrimFileData();
  // Readers of a linearised file expect every page to carry its inheritable attributes
  // itself, and a damaged tree must not be copied: the copy gets a flat tree of its pages.
  copy->RebuildPageTree(true);
  // Outlines that are no dictionary are damage every reader ignores; the hint tables of readers
  // that check them (a document opening with its outlines) fail on it.
  if (TpdfDict* catalog = copy->Catalog(); catalog && catalog->Get("Outlines") && !copy->ResolveDict(catalog->Get("Outlines")))
    catalog->Remove("Outlines");
  PdfJoinWarnings(warnings, PdfRequireReadableContent(copy.get()));
  if (AWarnings) AWarnings->insert(AWarnings->end(), warnings.begin(), warnings.end());
  return copy;
}

}  // namespace

TBytes PdfLinearize(TpdfDocument* ADocument, std::vector<std::string>* AWarnings) {
  std::unique_ptr<TpdfDocument> copy = LinearizeCopy(ADocument, AWarnings);
  TLinearizer writer(copy.get());
  return writer.Run();
}

void PdfLinearizeToFile(TpdfDocument* ADocument, const std::string& AFileName, std::vector<std::string>* AWarnings) {
  std::unique_ptr<TpdfDocument> copy = LinearizeCopy(ADocument, AWarnings);
  TLinearizer writer(copy.get());
  TReplacingFileStream out(AFileName);
  writer.Run(out);
  out.Commit();
}
