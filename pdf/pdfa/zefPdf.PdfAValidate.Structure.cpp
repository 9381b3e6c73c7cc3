// Validator checks of the file structure, the implementation limits and the catalog.
#include <algorithm>
#include <cmath>

#include "pdf/core/zefPdf.Document.h"
#include "pdf/core/zefPdf.Limits.h"
#include "pdf/core/zefPdf.Parser.h"
#include "pdf/pdfa/zefPdf.PdfAValidate.h"
#include "platform/rtl/zefRtl.Translate.h"

namespace {

constexpr size_t kHeaderLine = 1024;
constexpr size_t kEofWindow = 2048;
constexpr int64_t kMaxInt = 2147483647;
constexpr int64_t kMinInt = -2147483648LL;
constexpr int32_t kMaxObjects = 8388607;
constexpr std::string_view kAllowedFilters =
    ",ASCIIHexDecode,ASCII85Decode,FlateDecode,RunLengthDecode,CCITTFaxDecode,JBIG2Decode,DCTDecode,JPXDecode,";
constexpr std::string_view kAllowedTriggers = ",E,X,D,U,Fo,Bl,";

// The trailer dictionary of the section startxref names, as the file writes it: the last
// trailer, or the first-page trailer of a linearized file. Earlier sections' entries, which
// the document's trailer takes in, are not part of it. nullptr when it cannot be read.
TpdfObjectPtr SectionTrailer(std::span<const uint8_t> AData, int64_t AOffset, bool AStream) {
  if (AOffset < 0 || AOffset >= static_cast<int64_t>(AData.size())) return nullptr;
  try {
    if (AStream) {
      TpdfParser parser(AData, AOffset);
      parser.SetOnResolveLength([](int32_t, int32_t) -> int64_t { return -1; });
      int32_t num = 0, gen = 0;
      TpdfObjectPtr o = parser.ParseIndirect(num, gen);
      auto* s = PdfCast<TpdfStream>(o.get());
      return s ? s->Dict()->Clone() : nullptr;
    }
    const int64_t at = PdfFindBytes(AData, "trailer", AOffset);
    if (at < 0) return nullptr;
    TpdfParser parser(AData, at + 7);
    TpdfObjectPtr o = parser.ParseObject();
    return PdfCast<TpdfDict>(o.get()) ? std::move(o) : nullptr;
  } catch (const EpdfError&) {
    return nullptr;
  }
}

// Whether the file's first object is a linearization dictionary.
bool Linearized(std::span<const uint8_t> AData) {
  try {
    TpdfParser parser(AData, 0, std::min<int64_t>(static_cast<int64_t>(AData.size()), 4096));
    int32_t num = 0, gen = 0;
    TpdfObjectPtr o = parser.ParseIndirect(num, gen);
    auto* d = PdfCast<TpdfDict>(o.get());
    return d && d->Has("Linearized");
  } catch (const EpdfError&) {
    return false;
  }
}

// The bytes of the strings of an ID array, empty when it is none.
std::string IdBytes(TpdfObject* AId) {
  std::string out;
  if (auto* a = PdfCast<TpdfArray>(AId))
    for (int32_t i = 0; i < a->Count(); ++i)
      if (auto* s = PdfCast<TpdfString>(a->Items(i))) out += std::string(s->Bytes().begin(), s->Bytes().end()) + '\n';
  return out;
}

}  // namespace

void TValidator::CheckHeader() {
  const std::span<const uint8_t> data = FDoc->OriginalData();
  const std::string_view text(reinterpret_cast<const char*>(data.data()), data.size());
  if (text.size() > 16) {
    size_t end = 0;
    while (end < text.size() && end < kHeaderLine && text[end] != '\r' && text[end] != '\n') ++end;
    const std::string_view line = text.substr(0, end);
    auto digit = [&](size_t i) { return i < line.size() && line[i] >= '0' && line[i] <= '9'; };
    if (FPart == 1) {
      if (!(line.starts_with("%PDF-") && line.size() > 7 && digit(5) && line[6] == '.' && digit(7)))
        AddIssue(1, RtlTrFmt("Dateikopf ungültig: %s", {std::string(line)}));
    } else if (FPart == 4) {
      if (!(line.size() == 8 && line.starts_with("%PDF-2.") && digit(7)))
        AddIssue(1, RtlTrFmt("Dateikopf muss %%PDF-2.n sein: %s", {std::string(line)}));
    } else if (!(line.size() == 8 && line.starts_with("%PDF-1.") && line[7] >= '0' && line[7] <= '7')) {
      AddIssue(1, RtlTrFmt("Dateikopf muss %%PDF-1.0 bis %%PDF-1.7 sein: %s", {std::string(line)}));
    }

    size_t p = end;
    if (p < text.size() && text[p] == '\r') ++p;
    if (p < text.size() && text[p] == '\n') ++p;
    bool binary = p + 4 < text.size() && text[p] == '%';
    for (size_t i = 1; binary && i <= 4; ++i) binary = data[p + i] >= 128;
    if (!binary) AddIssue(2, RtlTr("Zweite Zeile ohne Binärkommentar (% und vier Bytes > 127)."));

    const std::string_view window = text.substr(text.size() > kEofWindow ? text.size() - kEofWindow : 0);
    // Mostly the marker stands at the end; a long tail after it is searched back through once.
    size_t eof = window.rfind("%%EOF");
    if (eof != std::string_view::npos) eof += text.size() - window.size();
    else if (const int64_t back = PdfFindBytesBack(data, "%%EOF", static_cast<int64_t>(text.size()) - 5); back >= 0) eof = static_cast<size_t>(back);
    if (eof != std::string_view::npos) {
      const std::string_view rest = text.substr(eof + 5);
      if (!(rest.empty() || rest == "\n" || rest == "\r" || rest == "\r\n")) AddIssue(5, RtlTr("Daten nach dem letzten %%EOF."));
    }

    // Only the PDF/A-1 column has this rule, and only then is the whole file read.
    if (FPart == 1 && text.find("/XRef") != std::string_view::npos) {
      std::string packed;
      packed.reserve(text.size());
      for (char c : text)
        if (c != ' ') packed += c;
      if (packed.find("/Type/XRef") != std::string::npos) AddIssue(8, RtlTr("Querverweisströme sind in PDF/A-1 nicht erlaubt."));
    }
  }

  TpdfDict* trailer = FDoc->Trailer();
  // The ID must stand in that trailer itself; a repaired file has no section to read.
  TpdfObjectPtr own = FDoc->Repaired() ? nullptr : SectionTrailer(FDoc->OriginalData(), FDoc->LastXref(), FDoc->LastXrefIsStream());
  TpdfDict* idHolder = own ? static_cast<TpdfDict*>(own.get()) : trailer;
  TpdfArray* id = idHolder ? FDoc->ResolveArray(idHolder->Get("ID")) : nullptr;
  // File identifiers are two strings with bytes in them; empty ones identify nothing.
  bool identifies = id && id->Count() == 2;
  for (int32_t i = 0; identifies && i < 2; ++i) {
    auto* s = PdfCast<TpdfString>(FDoc->Resolve(id->Items(i)));
    identifies = s && !s->Bytes().empty();
  }
  if (!id || id->Count() == 0) AddIssue(3, RtlTr("Trailer ohne /ID."));
  else if (!identifies) AddIssue(3, RtlTr("Trailer mit ungültiger /ID."));
  // Part 1: a linearized file's first-page trailer (the section startxref names) and its last
  // trailer (the main section it points back to) give the same ID where both give one.
  if (FPart == 1 && own && Linearized(FDoc->OriginalData())) {
    auto* prev = PdfCast<TpdfNumber>(static_cast<TpdfDict*>(own.get())->Get("Prev"));
    const std::span<const uint8_t> data = FDoc->OriginalData();
    if (prev && prev->IsInt() && prev->IntValue() >= 0 && prev->IntValue() < static_cast<int64_t>(data.size())) {
      TpdfLexer lex(data, prev->IntValue());
      const bool stream = !lex.PeekToken().IsKeyword("xref");
      TpdfObjectPtr last = SectionTrailer(data, prev->IntValue(), stream);
      const std::string first = IdBytes(static_cast<TpdfDict*>(own.get())->Get("ID"));
      const std::string main = last ? IdBytes(static_cast<TpdfDict*>(last.get())->Get("ID")) : std::string();
      if (!first.empty() && !main.empty() && first != main) AddIssue(179, RtlTr("Linearisierte Datei: /ID des ersten und des letzten Trailers verschieden."));
    }
  }
  if (FDoc->IsEncrypted() || (trailer && trailer->Has("Encrypt"))) AddIssue(4, RtlTr("Das Dokument ist verschlüsselt."));
  if (FDoc->ObjectCount() > kMaxObjects) AddIssue(20, RtlTr("Mehr als 8388607 indirekte Objekte."));
}

void TValidator::CheckObjects() {
  FVisited.clear();
  TpdfDict* catalog = FDoc->Catalog();
  if (catalog) {
    FVisited.insert(catalog);
    CheckLimits(catalog, 0);
  }
  if (TpdfDict* info = FDoc->InfoDict(false)) CheckLimits(info, 0);
}

void TValidator::CheckLimits(TpdfObject* AObject, int32_t ADepth) {
  if (!AObject || ADepth > TpdfStructureLimits::kPdfALimitsDepth) return;
  TpdfObject* o = AObject;
  if (o->Kind() == okRef) {
    o = FDoc->Resolve(o);
    if (!o || !FVisited.insert(o).second) return;
  }
  switch (o->Kind()) {
    case okNumber: {
      auto* n = static_cast<TpdfNumber*>(o);
      if (n->IsInt()) {
        if (n->IntValue() > kMaxInt || n->IntValue() < kMinInt)
          AddIssue(14, RtlTrFmt("Ganzzahl außerhalb des Bereichs: %d", {n->IntValue()}));
      } else {
        const double v = n->Value(), a = std::fabs(v);
        if (FPart == 1) {
          if (a > 32767) AddIssue(15, RtlTrFmt("Gleitzahl größer als 32767: %g", {v}));
        } else if (FPart != 4) {
          if (a > 3.403e38 || (v != 0 && a < 1.175e-38)) AddIssue(15, RtlTrFmt("Gleitzahl außerhalb des Bereichs: %g", {v}));
        }
      }
      break;
    }
    case okString: {
      const size_t len = static_cast<TpdfString*>(o)->Bytes().size();
      if (FPart == 1 && len > 65535) AddIssue(16, RtlTr("Zeichenkette länger als 65535 Bytes."));
      if ((FPart == 2 || FPart == 3) && len > 32767) AddIssue(16, RtlTr("Zeichenkette länger als 32767 Bytes."));
      break;
    }
    case okName:
      if (static_cast<TpdfName*>(o)->Value().size() >= 128) AddIssue(17, RtlTr("Name länger als 127 Bytes."));
      break;
    case okArray: {
      auto* a = static_cast<TpdfArray*>(o);
      if (a->Count() > 8191) AddIssue(18, RtlTr("Feld mit mehr als 8191 Elementen."));
      for (int32_t i = 0; i < a->Count(); ++i) CheckLimits(a->Items(i), ADepth + 1);
      break;
    }
    case okStream:
      CheckStreamLimits(static_cast<TpdfStream*>(o));
      CheckDictLimits(static_cast<TpdfStream*>(o)->Dict(), ADepth);
      break;
    case okDict:
      CheckDictLimits(static_cast<TpdfDict*>(o), ADepth);
      break;
    default:
      break;
  }
}

void TValidator::CheckStreamLimits(TpdfStream* AStream) {
  const TpdfDict* d = AStream->Dict();
  if (d->Has("F") || d->Has("FFilter") || d->Has("FDecodeParms"))
    AddIssue(9, RtlTr("Strom mit externen Daten (/F, /FFilter oder /FDecodeParms)."));
  std::vector<std::string> names;
  TpdfObject* filter = FDoc->Resolve(d->Get("Filter"));
  if (auto* n = PdfCast<TpdfName>(filter)) {
    names.push_back(n->Value());
  } else if (auto* a = PdfCast<TpdfArray>(filter)) {
    for (int32_t i = 0; i < a->Count(); ++i) {
      auto* item = PdfCast<TpdfName>(FDoc->Resolve(a->Items(i)));
      names.push_back(item ? item->Value() : std::string());
    }
  }
  for (const std::string& name : names)
    if (name == "LZWDecode" || (FPart >= 2 && !InList(kAllowedFilters, name)))
      AddIssue(10, RtlTrFmt("Filter nicht erlaubt: %s", {name}));
}

void TValidator::CheckDictLimits(TpdfDict* ADict, int32_t ADepth) {
  if (ADict->Count() > 4095) AddIssue(19, RtlTr("Verzeichnis mit mehr als 4095 Einträgen."));
  for (int32_t i = 0; i < ADict->Count(); ++i) {
    if (ADict->Keys(i).size() >= 128) AddIssue(17, RtlTr("Name länger als 127 Bytes."));
    CheckLimits(ADict->Values(i), ADepth + 1);
  }
}

void TValidator::CheckCatalog() {
  TpdfDict* cat = FDoc->Catalog();
  if (!cat) return;
  if (FPart == 1 && cat->Has("OCProperties"))
    AddIssue(24, RtlTr("Optionale Inhalte (/OCProperties) sind in PDF/A-1 nicht erlaubt."));
  if (FPart == 4 && cat->Has("Version")) {
    const std::string v = FDoc->ResolveName(cat->Get("Version"), "");
    if (!(v.size() == 3 && v[0] == '2' && v[1] == '.' && v[2] >= '0' && v[2] <= '9')) AddIssue(26, RtlTr("Katalog /Version muss 2.n sein."));
  }
  if (cat->Has("AA")) {
    AddIssue(103, RtlTr("Zusatzaktionen (/AA) im Katalog."));
    CheckAdditionalActions(cat->Get("AA"), 0);
  }
  if (auto* b = PdfCast<TpdfBool>(FDoc->Resolve(cat->Get("NeedsRendering"))); b && b->Value())
    AddIssue(108, RtlTr("Katalog /NeedsRendering true."));
  if (cat->Has("Requirements")) AddIssue(144, RtlTr("Katalog /Requirements."));
  if (TpdfDict* names = DictOf(cat->Get("Names")); names && names->Has("AlternatePresentations"))
    AddIssue(142, RtlTr("/AlternatePresentations im Namensverzeichnis."));
  if (TpdfDict* perms = DictOf(cat->Get("Perms")))
    for (int32_t i = 0; i < perms->Count(); ++i) {
      if (perms->Keys(i) != "UR3" && perms->Keys(i) != "DocMDP")
        AddIssue(25, RtlTrFmt("Unzulässiger Eintrag in /Perms: %s", {perms->Keys(i)}));
      if (perms->Has("DocMDP")) CheckSignatureReferences(perms->Values(i));
    }
}

// Under a DocMDP permission a signature's reference dictionaries compute no digest of their
// own: the byte range of the signature covers the document.
void TValidator::CheckSignatureReferences(TpdfObject* ASignature) {
  TpdfDict* sig = DictOf(ASignature);
  if (!sig || !FChecked.insert(sig).second) return;
  TpdfArray* refs = FDoc->ResolveArray(sig->Get("Reference"));
  if (!refs) return;
  for (int32_t i = 0; i < refs->Count() && i < 256; ++i)
    if (TpdfDict* ref = DictOf(refs->Items(i)))
      for (const char* key : {"DigestLocation", "DigestMethod", "DigestValue"})
        if (ref->Has(key)) AddIssue(169, RtlTrFmt("Signaturreferenz mit /%s.", {std::string(key)}));
}

void TValidator::CheckPageTree() {
  // A file other readers cannot page through is no archive, whatever else it gets right.
  for (const std::string& fault : FDoc->PageTreeFaults()) AddIssue(145, fault);
}

void TValidator::CheckAdditionalActions(TpdfObject* AAA, int32_t AWhere) {
  TpdfDict* d = DictOf(AAA);
  if (!d) return;
  if (FPart == 4 && AWhere <= 2) {
    for (int32_t i = 0; i < d->Count(); ++i)
      if (!InList(kAllowedTriggers, d->Keys(i))) {
        AddIssue(105, RtlTrFmt("Unzulässige Zusatzaktion /%s", {d->Keys(i)}));
        break;
      }
  }
  for (int32_t i = 0; i < d->Count(); ++i) CheckAction(d->Values(i));
}

void TValidator::CheckInfoPart4() {
  TpdfDict* info = FDoc->InfoDict(false);
  if (!info) return;
  TpdfDict* cat = FDoc->Catalog();
  if (!cat || !cat->Has("PieceInfo")) AddIssue(6, RtlTr("Info-Verzeichnis in PDF/A-4 ohne /PieceInfo."));
  if (info->Count() != 1 || !info->Has("ModDate")) AddIssue(7, RtlTr("Info-Verzeichnis darf nur /ModDate enthalten."));
}

// Font names, colorant names and structure types are UTF-8 (from part 2 on; the clause table
// has no cell for part 1). Other names may hold any bytes.
void TValidator::CheckUtf8Name(const std::string& AName) {
  if (FDoc->NameWasNotUtf8(AName)) AddIssue(158, RtlTrFmt("Name ist kein gültiges UTF-8: %s", {AName}));
}

// Lexical syntax that the reader reads past: the reader marks each object's faults as it reads
// its bytes, so this costs no second pass over the file. Every object the cross-reference
// table lists counts, also one that nothing refers to; bytes the table does not list do not.
void TValidator::CheckSyntax() {
  const uint16_t x = FDoc->XrefSyntaxFaults();
  if (x & sfXrefEol) AddIssue(156, RtlTr("Zwischen xref und dem Kopf des ersten Unterabschnitts steht nicht genau ein Zeilenende."));
  if (x & sfXrefSpacing) AddIssue(157, RtlTr("Kopf eines Querverweis-Unterabschnitts: die zwei Zahlen sind nicht durch genau ein Leerzeichen getrennt."));
  static constexpr struct {
    uint16_t Fault;
    uint8_t Row;
    const char* Message;
  } kFaults[] = {
      {sfHexOdd, 148, RtlTrMark("Hexadezimale Zeichenkette mit ungerader Anzahl von Ziffern (Objekt %d).")},
      {sfHexChar, 149, RtlTrMark("Hexadezimale Zeichenkette mit anderen Zeichen als 0-9, A-F, a-f und Leerraum (Objekt %d).")},
      {sfStreamEol, 150, RtlTrMark("Auf stream folgt weder CR LF noch ein einzelnes LF (Objekt %d).")},
      {sfStreamLength, 151, RtlTrMark("/Length stimmt nicht mit der Anzahl der Bytes des Stroms überein (Objekt %d).")},
      {sfEndstreamEol, 152, RtlTrMark("Vor endstream steht kein Zeilenende (Objekt %d).")},
      {sfNumGenSpacing, 153, RtlTrMark("Objekt- und Generationsnummer sind nicht durch genau ein Leerraumzeichen getrennt (Objekt %d).")},
      {sfGenObjSpacing, 154, RtlTrMark("Generationsnummer und obj sind nicht durch genau ein Leerraumzeichen getrennt (Objekt %d).")},
      {sfObjEol, 155, RtlTrMark("Objektnummer oder endobj ohne Zeilenende davor, obj oder endobj ohne Zeilenende danach (Objekt %d).")},
  };
  const int32_t count = FDoc->MaxObjectNumber();
  for (int32_t n = 1; n <= count; ++n) {
    const TpdfSlot& s = FDoc->Slots()[static_cast<size_t>(n)];
    if (s.Deleted || (s.Kind != xkInUse && s.Kind != xkCompressed)) continue;
    if (!s.Loaded) {
      // Read now and, when it is a stream, given back: its data is not needed here.
      if (PdfCast<TpdfStream>(FDoc->GetObject(n))) FDoc->ReleaseStream(n);
    }
    const TpdfSlot& read = FDoc->Slots()[static_cast<size_t>(n)];
    if (!read.FromFile) continue;
    const uint16_t f = FDoc->SyntaxFaults(n);
    if (!f) continue;
    for (const auto& k : kFaults)
      if (f & k.Fault) AddIssue(k.Row, RtlTrFmt(k.Message, {n}));
  }
}
