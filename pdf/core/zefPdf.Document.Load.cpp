// Loading of TpdfDocument: header, cross-reference chain, trailer, security; object
// parsing, object streams and the repair scan.
#include <algorithm>
#include <cmath>
#include <unordered_map>
#include <unordered_set>

#include "pdf/core/zefPdf.Document.h"
#include "pdf/core/zefPdf.Parser.h"

#include "pdf/core/zefPdf.Crypt.h"

namespace {

// Object numbers the repair scan accepts.
constexpr int64_t kMaxScanNumber = 9999999;
constexpr int64_t kMaxScanGen = 65534;
// A trailer dictionary is never larger than this; parsing stops there.
constexpr int64_t kMaxTrailerBytes = int64_t{1} << 20;
// Widest field of a cross-reference stream row (a 64-bit offset).
constexpr int64_t kMaxXrefFieldWidth = 8;

bool IsDigit(uint8_t b) { return b >= '0' && b <= '9'; }

// Rounded number of an array item as it stands (a reference counts as 0).
int64_t ItemInt(const TpdfArray* a, int32_t i) {
  auto* n = PdfCast<TpdfNumber>(a->Items(i));
  if (!n) return 0;
  double v = std::clamp(n->Value(), -9.0e18, 9.0e18);
  return n->IsInt() ? n->IntValue() : static_cast<int64_t>(std::nearbyint(v));
}

// The catalog resolves, and so do the page tree root it names and the root's first and
// last kid. Only these are looked at, so that a large flat tree is not parsed at load time.
bool PageTreeReachable(TpdfDocument* ADoc) {
  TpdfDict* cat = ADoc->Catalog();
  if (!cat) return false;
  TpdfObject* pages = cat->Get("Pages");
  if (!pages) return true;
  TpdfDict* root = ADoc->ResolveDict(pages);
  if (!root) return false;
  TpdfArray* kids = ADoc->ResolveArray(root->Get("Kids"));
  if (!kids || kids->Count() == 0) return true;
  return ADoc->ResolveDict(kids->Items(0)) && ADoc->ResolveDict(kids->Items(kids->Count() - 1));
}

// The Encrypt dictionary as one direct object. Every dictionary in it (CF, the crypt filters)
// and every value may stand as an object of its own; the handler reads the dictionary as it
// stands and a full rewrite writes it out whole, so both get it with the references followed.
// ABudget bounds the copy: references that lead back into the dictionary would multiply it.
TpdfObjectPtr DirectCopy(TpdfDocument* ADoc, TpdfObject* AObject, int32_t ADepth, int32_t& ABudget) {
  TpdfObject* o = ADoc->Resolve(AObject);
  // Nothing the handler reads lies this deep; a stream does not belong in the dictionary.
  if (!o || ADepth > 16 || --ABudget < 0 || o->Kind() == okStream) return std::make_unique<TpdfNull>();
  if (auto* d = PdfCast<TpdfDict>(o)) {
    auto copy = std::make_unique<TpdfDict>();
    for (int32_t i = 0; i < d->Count(); ++i)
      copy->Put(d->Keys(i), DirectCopy(ADoc, d->Values(i), ADepth + 1, ABudget));
    return copy;
  }
  if (auto* a = PdfCast<TpdfArray>(o)) {
    auto copy = std::make_unique<TpdfArray>();
    for (int32_t i = 0; i < a->Count(); ++i) copy->Add(DirectCopy(ADoc, a->Items(i), ADepth + 1, ABudget));
    return copy;
  }
  return o->Clone();
}

// A crypt filter that StmF, StrF or EFF names but CF lacks, or one whose method CFM is none of
// the standard's: qpdf reads such files with AES (AESV2, with V 5 AESV3) and warns, and so do we. The dictionary is made to say so, so that a
// copy written with it says how its strings and streams are encrypted: the entry names another
// filter of that method where CF has one (poppler reads V 4 only with one filter for strings and
// streams), else the filter is added. True when the dictionary was changed.
bool CompleteCryptFilters(TpdfDict* AEncrypt) {
  const int64_t v = AEncrypt->IntValue("V", 0);
  if (v < 4) return false;
  const std::string method = v >= 5 ? "AESV3" : "AESV2";
  bool changed = false;
  for (const char* key : {"StmF", "StrF", "EFF"}) {
    const std::string name = AEncrypt->NameValue(key, "");
    if (name.empty() || name == "Identity") continue;
    auto* cf = PdfCast<TpdfDict>(AEncrypt->Get("CF"));
    if (!cf) cf = AEncrypt->Put("CF", std::make_unique<TpdfDict>());
    if (auto* f = PdfCast<TpdfDict>(cf->Get(name))) {
      // A method of no standard is read as AES too.
      const std::string cfm = f->NameValue("CFM", "None");
      if (cfm != "None" && cfm != "V2" && cfm != "AESV2" && cfm != "AESV3") {
        f->PutName("CFM", method);
        changed = true;
      }
      continue;
    }
    changed = true;
    std::string same;
    for (int32_t i = 0; i < cf->Count() && same.empty(); ++i)
      if (auto* f = PdfCast<TpdfDict>(cf->Values(i)); f && f->NameValue("CFM", "None") == method) same = cf->Keys(i);
    if (!same.empty()) {
      AEncrypt->PutName(key, same);
      continue;
    }
    auto filter = std::make_unique<TpdfDict>();
    filter->PutName("Type", "CryptFilter");
    filter->PutName("CFM", method);
    filter->PutName("AuthEvent", "DocOpen");
    filter->PutInt("Length", v >= 5 ? 32 : 16);
    cf->Put(name, std::move(filter));
  }
  return changed;
}

// V 4 takes its key length from the crypt filter that StmF names (bits, or bytes when 16 or
// less). A Length that gives anything but 16 bytes is set to 128 in the handler's dictionary;
// the value it had is returned, 0 when there was nothing to mend.
int64_t MendCryptFilterLength(TpdfDict* AEncrypt) {
  if (AEncrypt->IntValue("V", 0) != 4) return 0;
  auto* cf = PdfCast<TpdfDict>(AEncrypt->Get("CF"));
  auto* f = cf ? PdfCast<TpdfDict>(cf->Get(AEncrypt->NameValue("StmF", "Identity"))) : nullptr;
  auto* n = f ? PdfCast<TpdfNumber>(f->Get("Length")) : nullptr;
  if (!n || !n->IsInt()) return 0;
  const int64_t len = n->IntValue();
  int64_t bytes = len > 16 ? len / 8 : len;
  if (bytes <= 4) bytes = 16;
  if (bytes == 16 || len == 0) return 0;
  f->PutInt("Length", 128);
  return len;
}

}  // namespace

// ---------------------------------------------------------------------------------------
// Security

void TpdfDocument::DecryptObject(TpdfObject* AObject, int32_t ANum, int32_t AGen) {
  if (!FSecurity || !AObject || ANum == FEncryptNum) return;
  FSecurity->DecryptObject(AObject, ANum, AGen);
}

void TpdfDocument::SetupSecurity(const std::string& APassword) {
  TpdfObject* enc = FTrailer->Get("Encrypt");
  if (!enc) return;
  if (auto* r = PdfCast<TpdfRef>(enc)) FEncryptNum = r->Num();
  TBytes id0;
  if (TpdfArray* ids = ResolveArray(FTrailer->Get("ID")); ids && ids->Count() > 0)
    if (auto* s = PdfCast<TpdfString>(ids->Items(0))) id0 = s->Bytes();
  TpdfDict* encDict = ResolveDict(enc);
  // The handler borrows the dictionary: keep a copy that lives as long as the document,
  // whatever a later repair does to the trailer and the table.
  // Far more values than any Encrypt dictionary holds (public-key files list a string a recipient).
  int32_t budget = 10000;
  auto own = encDict ? DirectCopy(this, encDict, 0, budget) : TpdfObjectPtr(std::make_unique<TpdfDict>());
  auto* ownDict = static_cast<TpdfDict*>(own.get());
  FGraveyard.push_back(std::move(own));
  // The file's own dictionary stays inconsistent: an update appended to it would keep it.
  if (CompleteCryptFilters(ownDict)) {
    FFullSaveOnly = true;
    AddWarning({.Num = FEncryptNum > 0 ? FEncryptNum : -1,
                .Pattern = "Verschlüsselung: ein genannter Crypt-Filter fehlt in /CF oder hat keine bekannte "
                           "Methode; als AES gelesen."});
  }
  auto sec = std::make_unique<TpdfSecurity>(ownDict, id0);
  if (!sec->Authenticate(APassword)) {
    if (sec->IsPubSec())
      throw EpdfCertificateRequired("Das PDF ist mit Zertifikaten verschlüsselt; die passende digitale ID fehlt.");
    // A crypt filter whose Length gives a key that is not the 128 bits of V 4: qpdf and poppler
    // read such files with 128 bits, and so do we when that opens it.
    const int64_t badLength = MendCryptFilterLength(ownDict);
    if (badLength == 0) throw EpdfPasswordError("Das PDF ist kennwortgeschützt; das Kennwort ist falsch oder fehlt.");
    auto retry = std::make_unique<TpdfSecurity>(ownDict, id0);
    if (!retry->Authenticate(APassword))
      throw EpdfPasswordError(
          Format("Verschlüsselung: der Crypt-Filter gibt /Length %d an, keine Schlüssellänge von V 4; auch mit 128 Bit "
                 "ist das PDF nicht lesbar: das Kennwort ist falsch oder fehlt.",
                 {badLength}));
    sec = std::move(retry);
    FFullSaveOnly = true;
    AddWarning({.Num = FEncryptNum > 0 ? FEncryptNum : -1,
                .Pattern = "Verschlüsselung: der Crypt-Filter gibt /Length %d an, keine Schlüssellänge von V 4; mit "
                           "128 Bit gelesen.",
                .Args = {badLength}});
  }
  FSecurity = std::move(sec);
  // Objects read before the key was known (filter parameters of cross-reference streams,
  // the repair's catalog search) were not decrypted: read them again when asked for.
  for (size_t i = 1; i < FSlots.size(); ++i) {
    TpdfSlot& s = FSlots[i];
    bool fromFile = s.Obj ? s.FromFile || !s.Hash.empty() : true;
    if (!s.Loaded || s.Deleted || !fromFile) continue;
    if (s.Obj) FGraveyard.push_back(std::move(s.Obj));
    s.Loaded = false;
    s.Hash.clear();
    s.FromFile = false;
  }
  FObjStmsRead.clear();
}

// ---------------------------------------------------------------------------------------
// Loading

void TpdfDocument::Load(const std::string& APassword) {
  FPassword = APassword;
  zef::pdf::TKeepValue<bool> loadingFile(FLoadingFile, true);
  const int64_t size = static_cast<int64_t>(FData.size());
  if (size <= 7) throw EpdfError("Datei ist zu kurz für ein PDF.");
  int64_t hdr = PdfFindBytes(FData, "%PDF-", 0, std::min<int64_t>(size, 1024));
  if (hdr < 0) throw EpdfError("Kein PDF: Dateikopf \"%PDF-\" fehlt.");
  FHeaderOffset = static_cast<int32_t>(hdr);
  int64_t v = hdr + 5;
  // A third byte that is no digit would be copied into every header we write.
  if (v + 3 <= size && (FData[v] == '1' || FData[v] == '2') && FData[v + 1] == '.' && FData[v + 2] >= '0' &&
      FData[v + 2] <= '9')
    FVersion = std::string(reinterpret_cast<const char*>(FData.data() + v), 3);
  else
    FVersion = "1.4";

  bool damaged = false;
  int64_t sx = -1;
  try {
    zef::pdf::TKeepValue<bool> readingXref(FReadingXref, true);
    int64_t at = PdfFindBytesBack(FData, "startxref", size - 9);
    if (at >= 0) {
      TpdfLexer lex(FData, at + 9);
      TpdfToken t = lex.NextToken();
      if (t.Kind == tkNumber && t.IsInt) sx = t.IntValue;
    }
    if (sx < 0) throw EpdfError("startxref fehlt.");
    ReadXrefChain(sx);
    if (!FTrailer->Has("Root")) throw EpdfError("Trailer ohne /Root.");
  } catch (const EpdfError&) {
    damaged = true;
  }
  // Where the chain broke, else where it starts.
  if (damaged) Reconstruct(-1, 0, FBadXrefAt >= 0 ? FBadXrefAt : sx);
  else CheckTrailerSize();

  if (!FSecurity) SetupSecurity(APassword);
  // A Prev chain cut short (a section naming itself) leaves a catalog whose page tree
  // lives in the sections never reached: the scan finds it.
  if (!FRepaired && !PageTreeReachable(this)) Reconstruct();
  TpdfDict* cat = Catalog();
  if (!cat) throw EpdfError("PDF-Katalog fehlt.");
  // Only a version of the header's form: writers put it into the header of what they write.
  if (auto* nv = PdfCast<TpdfName>(cat->Get("Version"));
      nv && nv->Value() > FVersion && nv->Value().size() == 3 && nv->Value()[1] == '.' &&
      (nv->Value()[0] == '1' || nv->Value()[0] == '2') && nv->Value()[2] >= '0' && nv->Value()[2] <= '9')
    FVersion = nv->Value();
}

// Writers size their tables from /Size: one that is not the highest number plus one is told.
void TpdfDocument::CheckTrailerSize() {
  int64_t highest = 0;
  for (size_t i = FSlots.size(); i-- > 1;)
    if (FSlots[i].Kind != xkNone) {
      highest = static_cast<int64_t>(i);
      break;
    }
  const int64_t size = FTrailer->IntValue("Size", -1);
  if (size != highest + 1)
    AddWarning({.Pattern = "Trailer: /Size %d passt nicht zur höchsten Objektnummer %d.", .Args = {size, highest}});
}

void TpdfDocument::MergeTrailer(const TpdfDict* ADict) {
  for (int32_t i = 0; i < ADict->Count(); ++i) {
    const std::string& k = ADict->Keys(i);
    if (k == "Prev" || k == "XRefStm" || FTrailer->Has(k)) continue;
    FTrailer->Put(k, ADict->Values(i)->Clone());
  }
}

void TpdfDocument::ReadXrefChain(int64_t AOffset) {
  std::unordered_set<int64_t> seen;
  bool first = true;
  while (AOffset >= 0 && seen.insert(AOffset).second) {
    bool isStream = false;
    int64_t prev = -1;
    if (!ReadXrefSection(AOffset, false, isStream, prev)) {
      // An offset beyond the file cannot be read shifted by the header either (and must not overflow).
      const bool shiftable = FHeaderOffset > 0 && AOffset < static_cast<int64_t>(FData.size()) - FHeaderOffset;
      if (!shiftable || !ReadXrefSection(AOffset + FHeaderOffset, false, isStream, prev))
      {
        FBadXrefAt = AOffset;
        throw EpdfError(Format("Querverweise an Position %d nicht lesbar.", {AOffset}));
      }
    }
    if (first) {
      FLastXref = AOffset;
      FLastXrefIsStream = isStream;
      first = false;
    }
    AOffset = prev;
  }
}

bool TpdfDocument::ReadXrefSection(int64_t AOffset, bool AIsXRefStm, bool& AIsStream, int64_t& APrev) {
  AIsStream = false;
  APrev = -1;
  if (AOffset < 0 || AOffset >= static_cast<int64_t>(FData.size())) return false;
  TpdfLexer lex(FData, AOffset);
  TpdfToken t = lex.PeekToken();
  if (t.IsKeyword("xref")) {
    lex.NextToken();
    // One EOL marker, then the first subsection header.
    int64_t eol = lex.Position();
    const auto size = static_cast<int64_t>(FData.size());
    if (eol < size && FData[static_cast<size_t>(eol)] == 13) ++eol;
    if (eol < size && FData[static_cast<size_t>(eol)] == 10) ++eol;
    if (const TpdfToken h = lex.PeekToken(); h.Kind == tkNumber && (eol == lex.Position() || h.Start != eol)) FXrefFaults |= sfXrefEol;
    ReadClassicTable(lex);
    if (!lex.NextToken().IsKeyword("trailer")) return false;
    TpdfParser parser(lex);
    TpdfObjectPtr o = parser.ParseObject();
    auto* dict = PdfCast<TpdfDict>(o.get());
    if (!dict) return false;
    if (!AIsXRefStm) {
      auto* xs = PdfCast<TpdfNumber>(dict->Get("XRefStm"));
      if (xs && xs->IsInt() && xs->IntValue() > 0) {
        bool s2 = false;
        int64_t p2 = -1;
        ReadXrefSection(xs->IntValue(), true, s2, p2);
      }
    }
    MergeTrailer(dict);
    auto* p = PdfCast<TpdfNumber>(dict->Get("Prev"));
    APrev = (p && p->IsInt()) ? p->IntValue() : -1;
    return true;
  }
  if (t.Kind != tkNumber) return false;
  TpdfParser parser(lex);
  parser.SetOnResolveLength([](int32_t, int32_t) -> int64_t { return -1; });
  int32_t num = 0, gen = 0;
  TpdfObjectPtr o = parser.ParseIndirect(num, gen);
  auto* s = PdfCast<TpdfStream>(o.get());
  if (!s || !s->Dict()->IsType("XRef")) return false;
  ReadXrefStream(s);
  MergeTrailer(s->Dict());
  auto* p = PdfCast<TpdfNumber>(s->Dict()->Get("Prev"));
  APrev = (p && p->IsInt()) ? p->IntValue() : -1;
  AIsStream = true;
  return true;
}

namespace {

// The 20-byte entry of the standard ("0000012345 00000 n" and two end-of-line bytes), read
// without the lexer; false, with the position kept, for anything else.
bool ReadStandardXrefEntry(TpdfLexer& ALexer, int64_t& AOffset, int64_t& AGen, char& AKind) {
  ALexer.SkipWhite();
  const std::span<const uint8_t> d = ALexer.Data();
  const int64_t at = ALexer.Position();
  if (at < 0 || ALexer.Limit() - at < 20) return false;
  const uint8_t* p = d.data() + at;
  auto digits = [&](int from, int n, int64_t& v) {
    v = 0;
    for (int i = from; i < from + n; ++i) {
      if (p[i] < '0' || p[i] > '9') return false;
      v = v * 10 + (p[i] - '0');
    }
    return true;
  };
  if (!digits(0, 10, AOffset) || p[10] != ' ' || !digits(11, 5, AGen) || p[16] != ' ') return false;
  if ((p[17] != 'n' && p[17] != 'f') || !PdfIsWhite(p[18]) || !PdfIsWhite(p[19])) return false;
  AKind = static_cast<char>(p[17]);
  ALexer.SetPosition(at + 20);
  return true;
}

}  // namespace

void TpdfDocument::ReadClassicTable(TpdfLexer& ALexer) {
  for (;;) {
    TpdfToken t = ALexer.PeekToken();
    if (t.Kind != tkNumber) return;
    ALexer.NextToken();
    const int64_t firstEnd = ALexer.Position();
    TpdfToken c = ALexer.NextToken();
    if (c.Kind != tkNumber) throw EpdfError("Querverweistabelle beschädigt.");
    if (c.Start != firstEnd + 1 || FData[static_cast<size_t>(firstEnd)] != ' ') FXrefFaults |= sfXrefSpacing;
    int64_t first = t.IsInt ? t.IntValue : 0;
    int64_t count = c.IsInt ? c.IntValue : 0;
    // One step to the section's size, not dozens of growths that move every slot: as far as
    // the bytes left can hold entries (a few bytes each at the least).
    if (first >= 0 && count > 0) {
      const int64_t room = std::max<int64_t>(0, static_cast<int64_t>(FData.size()) - ALexer.Position()) / 6;
      int64_t last;
      if (!__builtin_add_overflow(first, std::min(count, room), &last) && last > 0)
        GrowSlots(static_cast<int32_t>(std::min<int64_t>(last - 1, SlotLimit())));
    }
    // The count comes from the file; the tokens run out long before a huge one is reached.
    for (int64_t i = 0; i < count; ++i) {
      int64_t offset = 0, gen = 0;
      char kind = 0;
      if (!ReadStandardXrefEntry(ALexer, offset, gen, kind)) {
        TpdfToken a = ALexer.NextToken();
        TpdfToken b = ALexer.NextToken();
        TpdfToken k = ALexer.NextToken();
        if (a.Kind != tkNumber || b.Kind != tkNumber || k.Kind != tkKeyword)
          throw EpdfError("Querverweistabelle beschädigt.");
        gen = b.IsInt ? b.IntValue : 0;
        offset = a.IsInt ? a.IntValue : 0;
        kind = k.Text == "n" ? 'n' : k.Text == "f" ? 'f' : '?';
      }
      // A damaged table may start near the largest 64-bit number.
      int64_t num;
      if (__builtin_add_overflow(first, i, &num)) num = -1;
      // A table that starts at 1 with the free-list head really means object 0.
      if (first == 1 && i == 0 && kind == 'f' && gen == 65535) num = 0;
      if (num < 0 || num > INT32_MAX || !GrowSlots(static_cast<int32_t>(num))) continue;
      TpdfSlot& s = FSlots[static_cast<size_t>(num)];
      if (s.Kind != xkNone) continue;
      s.Kind = kind == 'n' ? xkInUse : xkFree;
      s.Offset = offset;
      s.Gen = static_cast<int32_t>(std::clamp<int64_t>(gen, 0, INT32_MAX));
    }
  }
}

void TpdfDocument::ReadXrefStream(TpdfStream* AStream) {
  TBytes data = PdfDecodeStreamData(AStream, Resolver());
  TpdfDict* d = AStream->Dict();
  TpdfArray* w = ResolveArray(d->Get("W"));
  if (!w || w->Count() < 3) throw EpdfError("Querverweis-Stream ohne /W.");
  int64_t wd[3];
  for (int i = 0; i < 3; ++i) {
    wd[i] = ItemInt(w, i);
    if (wd[i] < 0 || wd[i] > kMaxXrefFieldWidth) throw EpdfError("Querverweis-Stream beschädigt.");
  }
  int64_t rowLen = wd[0] + wd[1] + wd[2];
  if (rowLen == 0) return;
  std::vector<std::pair<int64_t, int64_t>> subs;
  TpdfArray* index = ResolveArray(d->Get("Index"));
  if (index && index->Count() >= 2) {
    for (int32_t i = 0; i + 1 < index->Count(); i += 2) subs.emplace_back(ItemInt(index, i), ItemInt(index, i + 1));
  } else {
    auto* sz = PdfCast<TpdfNumber>(d->Get("Size"));
    int64_t n = (sz && sz->IsInt()) ? sz->IntValue() : static_cast<int64_t>(data.size()) / rowLen;
    subs.emplace_back(0, n);
  }
  const int64_t total = static_cast<int64_t>(data.size());
  int64_t pos = 0;
  auto field = [&](int64_t width) {
    uint64_t v = 0;
    for (int64_t k = 0; k < width; ++k) v = (v << 8) | data[static_cast<size_t>(pos++)];
    return v;
  };
  for (auto [first, count] : subs) {
    for (int64_t i = 0; i < count; ++i) {
      if (total - pos < rowLen) return;
      uint64_t type = wd[0] == 0 ? 1 : field(wd[0]);
      uint64_t f2 = field(wd[1]);
      uint64_t f3 = field(wd[2]);
      int64_t num;
      if (__builtin_add_overflow(first, i, &num) || num < 0 || num > INT32_MAX) continue;
      if (type > 2 || !GrowSlots(static_cast<int32_t>(num))) continue;
      TpdfSlot& s = FSlots[static_cast<size_t>(num)];
      if (s.Kind != xkNone) continue;
      if (type == 0) {
        s.Kind = xkFree;
        s.Gen = static_cast<int32_t>(std::min<uint64_t>(f3, INT32_MAX));
      } else if (type == 1) {
        s.Kind = xkInUse;
        s.Offset = static_cast<int64_t>(std::min<uint64_t>(f2, INT64_MAX));
        s.Gen = static_cast<int32_t>(std::min<uint64_t>(f3, INT32_MAX));
      } else {
        s.Kind = xkCompressed;
        s.Offset = static_cast<int64_t>(std::min<uint64_t>(f2, INT32_MAX));
        s.Gen = static_cast<int32_t>(std::min<uint64_t>(f3, INT32_MAX));
      }
    }
  }
}

// ---------------------------------------------------------------------------------------
// Objects

bool TpdfDocument::ParseObjectAt(int64_t AOffset, int32_t ANum, TpdfObjectPtr& AObject, bool ABuild) {
  AObject.reset();
  auto tryAt = [&](int64_t off) -> bool {
    if (off < 0 || off >= static_cast<int64_t>(FData.size())) return false;
    try {
      TpdfParser parser(FData, off);
      parser.SetOnResolveLength([this](int32_t num, int32_t) -> int64_t {
        if (IsLoading(num)) return -1;
        auto* n = PdfCast<TpdfNumber>(GetObject(num));
        return (n && n->IsInt()) ? n->IntValue() : -1;
      });
      int32_t num = 0, gen = 0;
      TpdfObjectPtr o;
      if (ABuild) o = parser.ParseIndirect(num, gen);
      else parser.SkipIndirect(num, gen);
      if (ANum >= 0 && num != ANum) return false;
      AObject = std::move(o);
      const auto* stream = PdfCast<TpdfStream>(AObject.get());
      NoteMappedRead(off, stream ? static_cast<int64_t>(stream->Data().size()) : 0);
      AddParseRepairs(parser.Lexer(), num, gen);
      if (const uint16_t f = parser.Lexer().Faults()) FSyntaxFaults[ANum >= 0 ? ANum : num] |= f;
      for (const std::string& n : parser.Lexer().InvalidNames()) FInvalidNames.insert(n);
      return true;
    } catch (const EpdfError&) {
      return false;
    }
  };
  if (tryAt(AOffset)) return true;
  if (FHeaderOffset > 0 && tryAt(AOffset + FHeaderOffset)) return true;
  return false;
}

void TpdfDocument::LoadObjectStream(int32_t AStreamNum) {
  if (FLoading.size() > kMaxLoadDepth) return;
  // One pass settles every object the stream holds; numbers that the table places in it
  // but its header lacks would only decode it again, once each.
  if (FObjStmsRead.count(AStreamNum)) return;
  auto* stream = PdfCast<TpdfStream>(GetObject(AStreamNum));
  if (!stream) return;
  // While the cross-reference chain is read, older sections may still add entries.
  if (!FReadingXref) FObjStmsRead.insert(AStreamNum);
  TBytes data = PdfDecodeStreamData(stream, Resolver());
  const int64_t size = static_cast<int64_t>(data.size());
  int64_t n = stream->Dict()->IntValue("N", 0);
  int64_t first = stream->Dict()->IntValue("First", 0);
  int64_t headEnd = std::clamp<int64_t>(first, 0, size);
  TpdfParser head(data, 0, headEnd);
  for (int64_t i = 0; i < n; ++i) {
    TpdfObjectPtr a = head.ParseObject();
    TpdfObjectPtr b = a ? head.ParseObject() : nullptr;
    if (!a || !b) break;  // out of data: the remaining pairs are unusable
    auto* na = PdfCast<TpdfNumber>(a.get());
    auto* nb = PdfCast<TpdfNumber>(b.get());
    if (!na || !nb || !na->IsInt() || !nb->IsInt()) continue;
    int64_t num = na->IntValue(), rel = nb->IntValue();
    if (num <= 0 || num >= static_cast<int64_t>(FSlots.size())) continue;
    TpdfSlot& s = FSlots[static_cast<size_t>(num)];
    if (s.Kind != xkCompressed || s.Offset != AStreamNum || s.Loaded) continue;
    int64_t at;
    if (first < 0 || rel < 0 || __builtin_add_overflow(first, rel, &at) || at >= size) {
      if (!FQuiet && !FReadingXref)
        AddWarning({.Num = static_cast<int32_t>(num), .Pattern = "Objekt %d in Objektstrom %d nicht lesbar.",
                    .Args = {num, AStreamNum}});
      continue;
    }
    TpdfObjectPtr obj;
    try {
      TpdfParser p(data, at);
      obj = p.ParseObject();
      if (const uint16_t f = p.Lexer().Faults()) FSyntaxFaults[static_cast<int32_t>(num)] |= f;
      for (const std::string& n : p.Lexer().InvalidNames()) FInvalidNames.insert(n);
    } catch (const EpdfError&) {
      obj.reset();
    }
    SetSlotObject(static_cast<int32_t>(num), std::move(obj));
  }
}

TpdfObjectPtr TpdfDocument::ReadOriginal(int32_t ANum, TOriginalCache& ACache) {
  const TpdfSlot& s = FSlots[static_cast<size_t>(ANum)];
  // Nothing read here may settle a slot or start a repair: the table is only consulted.
  zef::pdf::TKeepValue<bool> consulting(FReadingXref, true);
  zef::pdf::TKeepValue<bool> quiet(FQuiet, true);
  if (s.Kind == xkInUse) {
    const int32_t gen = s.Gen;
    TpdfObjectPtr obj;
    if (!ParseObjectAt(s.Offset, ANum, obj)) return nullptr;
    if (FSecurity && ANum != FEncryptNum) DecryptObject(obj.get(), ANum, gen);
    return obj;
  }
  if (s.Kind != xkCompressed || s.Offset <= 0 || s.Offset > INT32_MAX) return nullptr;
  const auto streamNum = static_cast<int32_t>(s.Offset);
  auto* stream = PdfCast<TpdfStream>(GetObject(streamNum));
  if (!stream) return nullptr;
  if (ACache.StreamNum != streamNum) {
    ACache.Data = PdfDecodeStreamData(stream, Resolver());
    ACache.StreamNum = streamNum;
  }
  // The same search as LoadObjectStream: the first pair naming the number wins.
  const TBytes& data = ACache.Data;
  const int64_t size = static_cast<int64_t>(data.size());
  const int64_t n = stream->Dict()->IntValue("N", 0);
  const int64_t first = stream->Dict()->IntValue("First", 0);
  try {
    TpdfParser head(data, 0, std::clamp<int64_t>(first, 0, size));
    for (int64_t i = 0; i < n; ++i) {
      TpdfObjectPtr a = head.ParseObject();
      TpdfObjectPtr b = a ? head.ParseObject() : nullptr;
      if (!a || !b) return nullptr;
      auto* na = PdfCast<TpdfNumber>(a.get());
      auto* nb = PdfCast<TpdfNumber>(b.get());
      if (!na || !nb || !na->IsInt() || !nb->IsInt() || na->IntValue() != ANum) continue;
      int64_t at;
      if (first < 0 || nb->IntValue() < 0 || __builtin_add_overflow(first, nb->IntValue(), &at) || at >= size)
        return nullptr;
      TpdfParser p(data, at);
      return p.ParseObject();
    }
  } catch (const EpdfError&) {
  }
  return nullptr;
}

// ---------------------------------------------------------------------------------------
// Repair

void TpdfDocument::Reconstruct(int32_t ANum, int32_t AGen, int64_t AOffset) {
  FRepaired = true;
  AddWarning({.Num = ANum, .Gen = ANum >= 0 ? AGen : 0, .Offset = AOffset,
              .Pattern = "Querverweise beschädigt: Datei wurde neu eingelesen (Reparatur)."});

  // Objects handed out before the repair must stay valid. Keep what callers changed or
  // added, and what was loaded from the definition the scan finds again; an object whose
  // definition the scan replaces goes to the graveyard, alive until the document dies.
  struct TKept {
    TpdfSlot Slot;
    bool Changed;
  };
  std::unordered_map<int32_t, TKept> kept;
  TOriginalCache originals;
  for (size_t i = 1; i < FSlots.size() && !FLoadingFile; ++i) {
    if (!FSlots[i].Obj && !FSlots[i].Deleted) continue;
    // Compared while the old table still says where each definition stood.
    const bool changed = FSlots[i].Deleted || SlotChanged(static_cast<int32_t>(i), &originals);
    TpdfSlot& s = FSlots[i];
    // A changed object no longer matches any definition in the file.
    if (changed) s.FromFile = false;
    kept.emplace(static_cast<int32_t>(i), TKept{std::move(s), changed});
  }
  originals = {};
  // While the file is being opened nobody holds an object yet.
  for (auto& s : FSlots)
    if (s.Obj) FGraveyard.push_back(std::move(s.Obj));
  FSlots.clear();
  FSlots.resize(1);
  FSlots[0].Kind = xkFree;
  FSlots[0].Gen = 65535;
  FGraveyard.push_back(std::move(FTrailer));
  FTrailer = std::make_unique<TpdfDict>();
  FObjStmsRead.clear();

  const auto& data = FData;
  const int64_t size = static_cast<int64_t>(data.size());

  // Object headers: "num gen obj".
  for (int64_t p = PdfFindBytes(data, "obj", 0); p >= 0; p = PdfFindBytes(data, "obj", p + 3)) {
    if (p + 3 < size && !PdfIsWhite(data[p + 3]) && !PdfIsDelimiter(data[p + 3])) continue;
    int64_t q = p - 1;
    while (q >= 0 && PdfIsWhite(data[q])) --q;
    // At most 11 digits are examined: longer runs are no valid 32-bit number anyway.
    int64_t genEnd = q;
    while (q >= 0 && IsDigit(data[q]) && genEnd - q < 11) --q;
    if (q == genEnd || q < 0 || !PdfIsWhite(data[q])) continue;
    int64_t genStart = q + 1;
    while (q >= 0 && PdfIsWhite(data[q])) --q;
    int64_t numEnd = q;
    while (q >= 0 && IsDigit(data[q]) && numEnd - q < 11) --q;
    if (q == numEnd) continue;
    // The number stands alone: "1x1 0 obj" holds no header of object 1.
    if (q >= 0 && !PdfIsWhite(data[q]) && !PdfIsDelimiter(data[q])) continue;
    int64_t numStart = q + 1;
    if (numEnd - numStart >= 10 || genEnd - genStart >= 10) continue;
    int64_t num = 0, gen = 0;
    for (int64_t k = numStart; k <= numEnd; ++k) num = num * 10 + (data[k] - '0');
    for (int64_t k = genStart; k <= genEnd; ++k) gen = gen * 10 + (data[k] - '0');
    if (num < 1 || num > kMaxScanNumber || gen > kMaxScanGen) continue;
    if (!GrowSlots(static_cast<int32_t>(num))) continue;
    TpdfSlot& s = FSlots[static_cast<size_t>(num)];
    s.Kind = xkInUse;
    s.Offset = numStart;
    s.Gen = static_cast<int32_t>(gen);
  }

  // Trailers, newest first, while Root is missing. Each parse stops at the next trailer
  // keyword, so crafted files cannot make the scan quadratic.
  int64_t later = size;
  for (int64_t p = PdfFindBytesBack(data, "trailer", size - 7); p >= 0 && !FTrailer->Has("Root");
       p = p > 0 ? PdfFindBytesBack(data, "trailer", p - 1) : -1) {
    int64_t limit = std::min(later, p + 7 + kMaxTrailerBytes);
    later = p;
    try {
      TpdfParser parser(data, p + 7, limit);
      TpdfObjectPtr o = parser.ParseObject();
      if (auto* d = PdfCast<TpdfDict>(o.get())) MergeTrailer(d);
    } catch (const EpdfError&) {
    }
  }

  // Object streams and cross-reference streams among the objects found.
  std::vector<int32_t> objStms;
  for (size_t i = 1; i < FSlots.size(); ++i) {
    if (FSlots[i].Kind != xkInUse) continue;
    TpdfObjectPtr o;
    if (!ParseObjectAt(FSlots[i].Offset, static_cast<int32_t>(i), o)) continue;
    auto* s = PdfCast<TpdfStream>(o.get());
    if (!s) continue;
    if (s->Dict()->IsType("ObjStm")) {
      objStms.push_back(static_cast<int32_t>(i));
    } else if (s->Dict()->IsType("XRef") && !FTrailer->Has("Root")) {
      MergeTrailer(s->Dict());
    }
  }
  // An encrypted file: object streams can only be read with the key, so authenticate
  // now rather than after the repair (it would find no catalog inside them).
  if (!FSecurity && FTrailer->Has("Encrypt")) SetupSecurity(FPassword);
  // The later definition in the file wins, as for direct objects: an incremental update that
  // puts its objects into an object stream of its own redefines what older revisions hold
  // directly or in their object streams. So the streams are read in file order, and an entry
  // replaces a direct definition that stands before its stream or a compressed one of an
  // earlier stream; object streams themselves stay where the scan found them.
  std::sort(objStms.begin(), objStms.end(), [&](int32_t a, int32_t b) {
    return FSlots[static_cast<size_t>(a)].Offset < FSlots[static_cast<size_t>(b)].Offset;
  });
  std::unordered_set<int32_t> streamNums(objStms.begin(), objStms.end());
  for (int32_t sn : objStms) {
    const int64_t streamAt = FSlots[static_cast<size_t>(sn)].Offset;
    TpdfObjectPtr o;
    if (!ParseObjectAt(FSlots[static_cast<size_t>(sn)].Offset, sn, o)) continue;
    auto* s = PdfCast<TpdfStream>(o.get());
    if (!s) continue;
    if (FSecurity) s->SetData(FSecurity->DecryptStream(s->Data(), sn, FSlots[static_cast<size_t>(sn)].Gen));
    TBytes sd = PdfDecodeStreamData(s, Resolver());
    int64_t n = s->Dict()->IntValue("N", 0);
    int64_t first = std::clamp<int64_t>(s->Dict()->IntValue("First", 0), 0, static_cast<int64_t>(sd.size()));
    TpdfParser head(sd, 0, first);
    for (int64_t i = 0; i < n; ++i) {
      TpdfObjectPtr a = head.ParseObject();
      TpdfObjectPtr b = a ? head.ParseObject() : nullptr;
      if (!a || !b) break;
      auto* na = PdfCast<TpdfNumber>(a.get());
      auto* nb = PdfCast<TpdfNumber>(b.get());
      if (!na || !nb || !na->IsInt() || !nb->IsInt()) continue;
      int64_t num = na->IntValue();
      if (num < 1 || num > kMaxScanNumber || !GrowSlots(static_cast<int32_t>(num))) continue;
      TpdfSlot& slot = FSlots[static_cast<size_t>(num)];
      const bool older = (slot.Kind == xkCompressed && slot.Offset != sn) || (slot.Kind == xkInUse && slot.Offset < streamAt);
      if (slot.Kind != xkNone && !(older && !streamNums.count(static_cast<int32_t>(num)))) continue;
      slot.Kind = xkCompressed;
      slot.Offset = sn;
      slot.Gen = static_cast<int32_t>(i);
    }
  }

  // Put back what callers hold.
  bool buried = false;
  for (auto& [num, k] : kept) {
    bool inTable = static_cast<size_t>(num) < FSlots.size();
    if (k.Changed) {
      if (!inTable && !GrowSlots(num)) {
        // Beyond the table's bound: keep the object alive, out of the table.
        if (k.Slot.Obj) FGraveyard.push_back(std::move(k.Slot.Obj));
        buried = true;
        continue;
      }
      TpdfSlot& s = FSlots[static_cast<size_t>(num)];
      if (s.Kind == xkNone || s.Kind == xkFree) s.Kind = xkInUse;
      s.Obj = std::move(k.Slot.Obj);
      s.Loaded = true;
      s.Deleted = k.Slot.Deleted;
      s.Hash = std::move(k.Slot.Hash);
      s.FromFile = false;
      continue;
    }
    if (inTable) {
      TpdfSlot& s = FSlots[static_cast<size_t>(num)];
      if (s.Kind == k.Slot.Kind && s.Offset == k.Slot.Offset) {
        // The scan found the very definition that was loaded.
        s.Obj = std::move(k.Slot.Obj);
        s.Hash = std::move(k.Slot.Hash);
        s.FromFile = k.Slot.FromFile;
        s.Loaded = true;
        continue;
      }
    }
    if (k.Slot.Obj) FGraveyard.push_back(std::move(k.Slot.Obj));
    buried = true;
  }
  // Pages may point at buried dictionaries: the list is built again on next access, and
  // its page objects are kept alive (a walk may be running right now).
  if (buried) FPagesStale = true;

  if (!FTrailer->Has("Root")) {
    for (size_t i = 1; i < FSlots.size(); ++i) {
      TpdfXrefKind kind = FSlots[i].Kind;
      if (kind != xkInUse && kind != xkCompressed) continue;
      auto* d = PdfCast<TpdfDict>(GetObject(static_cast<int32_t>(i)));
      if (d && d->IsType("Catalog")) {
        FTrailer->PutRef("Root", static_cast<int32_t>(i), kind == xkInUse ? FSlots[i].Gen : 0);
        break;
      }
    }
  }
  if (!FTrailer->Has("Root")) throw EpdfError("Kein PDF-Katalog gefunden – Datei ist kein lesbares PDF.");
  FTrailer->PutInt("Size", static_cast<int64_t>(FSlots.size()));
}
