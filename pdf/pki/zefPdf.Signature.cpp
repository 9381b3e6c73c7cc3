// Signing: fields, appearances, placeholders, byte ranges, the CMS and its time stamp,
// document timestamps, and the rollback of a failed call.
#include "pdf/pki/zefPdf.Signature.h"

#include <algorithm>
#include <string_view>
#include <unordered_set>

#include "pdf/core/zefPdf.Document.h"
#include "pdf/forms/zefPdf.FormDesign.h"
#include "pdf/image/zefPdf.Images.h"
#include "pdf/pki/zefPdf.CryptoPkcs12.h"
#include "pdf/pki/zefPdf.Signature.Detail.h"
#include "pdf/write/zefPdf.Metadata.h"
#include "pdf/write/zefPdf.Writer.h"
#include "platform/rtl/zefRtl.Hash.h"

using zef::pdf::detail::HexUpper;
using zef::pdf::detail::TDocumentRollback;

namespace {

// The text is 36 characters wide, and the real range, padded with spaces, must fit into that
// width. It must match byte for byte what the writer makes of ByteRangePlaceholder(), because
// PdfPrepareByteRange searches the saved file for it.
constexpr std::string_view kByteRangePlaceholder = "[0 1111111111 2222222222 3333333333]";
// Counted in bytes, so the file holds 32000 hex digits for it. A document time stamp has no signer
// whose certificates could be measured, hence a fixed size.
constexpr int32_t kDocTimestampSize = 16000;
// A time-stamp token with its certificates takes some kilobytes; this leaves room for it.
constexpr int32_t kTimestampReserve = 12000;
// Covers what the CMS holds besides the certificates, which ReservedSize adds by their real
// length.
constexpr int32_t kBaseReserve = 4096;
constexpr int32_t kWidgetFlags = 132;  // print and locked

// Any value without a case of its own, haNone included, hashes with SHA-256. PdfSignDocument picks
// the same default.
THashKind HashKindOf(TpdfHashAlg AAlg) {
  switch (AAlg) {
    case haSha1: return hkSHA1;
    case haSha224: return hkSHA224;
    case haSha384: return hkSHA384;
    case haSha512: return hkSHA512;
    default: return hkSHA256;
  }
}

// These numbers and kByteRangePlaceholder belong together: change one without the other and the
// search for the placeholder fails.
std::unique_ptr<TpdfArray> ByteRangePlaceholder() {
  return TpdfArray::FromNumbers({0.0, 1111111111.0, 2222222222.0, 3333333333.0});
}

// The zero bytes have to be saved in hex form, since FindLastContentsPlaceholder looks for that. A
// size of 3 gives "<000000>", 8 characters in the file.
std::unique_ptr<TpdfString> ContentsPlaceholder(int32_t ASize) {
  return std::make_unique<TpdfString>(TBytes(static_cast<size_t>(ASize), 0), true);
}

// The offset of the last "<", 2n "0", ">" in the bytes, or -1. Only a ">" starts a check and
// each run of "0" belongs to the ">" after it, so the scan is linear however many earlier
// placeholders the file holds.
int64_t FindLastContentsPlaceholder(const TBytes& ABytes, int32_t AReserved) {
  // Two hex digits stand for each reserved byte.
  const int64_t digits = 2 * static_cast<int64_t>(AReserved);
  const int64_t size = static_cast<int64_t>(ABytes.size());
  // The lower bound keeps the "<" at close - digits - 1 from falling before the first byte. With
  // AReserved = 2 and the bytes "<0000>", close is 5, stop is 1, k runs down to 0 and 0 is
  // returned.
  for (int64_t close = size - 1; close >= digits + 1; --close) {
    if (ABytes[static_cast<size_t>(close)] != '>') continue;
    int64_t k = close - 1;
    const int64_t stop = close - digits;
    while (k >= stop && ABytes[static_cast<size_t>(k)] == '0') --k;
    // k ends at stop - 1 only if the full number of zeros was there, so a shorter placeholder does
    // not match. A longer one fails as well, because the byte at k is then "0" and not "<".
    if (k == stop - 1 && ABytes[static_cast<size_t>(k)] == '<') return k;
    // The loop's own decrement then lands on k, the byte that ended the run, which may itself be a
    // ">".
    close = k + 1;  // the zeros just checked cannot end another placeholder
  }
  return -1;
}

// Searches from the end because an incremental save appends: the placeholder just written comes
// after everything from earlier revisions. Returns -1 if the pattern is absent.
int64_t FindLast(const TBytes& ABytes, std::string_view APattern) {
  const std::string_view hay(reinterpret_cast<const char*>(ABytes.data()), ABytes.size());
  const size_t at = hay.rfind(APattern);
  return at == std::string_view::npos ? -1 : static_cast<int64_t>(at);
}

std::string Format64(std::string_view APattern, std::initializer_list<int64_t> AValues) {
  std::vector<TFormatArg> args;
  for (int64_t v : AValues) args.emplace_back(static_cast<long long>(v));
  return FormatV(APattern, args);
}

// Fields of a document whose value dictionary has a ByteRange: used by naming and listing.
std::vector<TpdfField> SignatureFields(TpdfDocument* ADocument) {
  // The filter goes by field type alone, so signed and still empty signature fields both stay. The
  // check for a ByteRange is made in PdfListSignedFields.
  std::vector<TpdfField> all = PdfReadFields(ADocument);
  std::erase_if(all, [](const TpdfField& f) { return f.FieldType != ftSignature; });
  return all;
}

}  // namespace

// ---- Shared helpers ----

namespace zef::pdf::detail {

// The high half of each byte comes first: 0x4F gives '4' (79 >> 4) and 'F' (79 & 15).
// PdfPatchContents relies on exactly two characters per byte.
std::string HexUpper(const TBytes& AData) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string s;
  s.reserve(AData.size() * 2);
  for (uint8_t b : AData) {
    s += kHex[b >> 4];
    s += kHex[b & 15];
  }
  return s;
}

// An empty result stands for every kind of failure: no callback, an address that is not http or
// https, an answer above ALimit, or an exception. Callers cannot tell these from an answer that
// really was empty.
TBytes FetchQuietly(const TpdfHttpFunc& AHttp, const std::string& AUrl, const std::string& AContentType,
                    const TBytes& ABody, size_t ALimit) {
  if (!AHttp || !PdfIsWebAddress(AUrl)) return {};
  try {
    TBytes answer = AHttp(AUrl, AContentType, ABody);
    if (answer.size() > ALimit) return {};
    return answer;
  } catch (const std::bad_alloc&) {
    // Has to be caught ahead of std::exception, its base class. Otherwise running out of memory
    // would look like a source that did not answer.
    throw;
  } catch (const std::exception&) {
    return {};  // one failed source; the caller tries the next
  }
}

// Takes copies of the loaded objects and the number of slots. Unless the call is committed, the
// destructor uses both to put the document back.
TDocumentRollback::TDocumentRollback(TpdfDocument& ADocument, int32_t APageIndex) : FDocument(ADocument) {
  // Load what signing changes, so that the copies below hold its state before the call.
  TpdfDict* cat = ADocument.Catalog();
  // These lookups are made for their loading effect and their results are mostly dropped. An
  // object first loaded after the copies are taken has no copy to go back to.
  if (TpdfDict* acro = ADocument.DictDict(cat, "AcroForm")) {
    ADocument.DictArray(acro, "Fields");
    if (TpdfDict* dr = ADocument.DictDict(acro, "DR")) ADocument.DictDict(dr, "Font");
  }
  ADocument.DictDict(cat, "Perms");
  if (TpdfDict* dss = ADocument.DictDict(cat, "DSS"))
    for (const char* key : {"Certs", "OCSPs", "CRLs", "VRI"}) ADocument.Resolve(dss->Get(key));
  if (APageIndex >= 0 && APageIndex < ADocument.PageCount())
    ADocument.DictArray(ADocument.GetPage(APageIndex)->Dict(), "Annots");
  (void)PdfReadFields(&ADocument);

  const std::vector<TpdfSlot>& slots = ADocument.Slots();
  // Objects added later get slots beyond this count, so the destructor can remove them by cutting
  // the list.
  FSlotCount = slots.size();
  // Starts at 1 because object number 0 is never a real object in a PDF.
  for (size_t i = 1; i < slots.size(); ++i) {
    const TpdfSlot& s = slots[i];
    // Streams are left out, so an existing stream is not restored. Code running under a rollback
    // should add new streams rather than change old ones.
    if (s.Obj && s.Obj->Kind() != okStream) FKept.emplace_back(static_cast<int32_t>(i), s.Obj->Clone());
  }
}

TDocumentRollback::~TDocumentRollback() {
  // Without a Commit, leaving the scope restores the state, whether by an exception or by an early
  // return.
  if (FCommitted) return;
  std::vector<TpdfSlot>& slots = FDocument.SlotsForWrite();
  if (slots.size() > FSlotCount) slots.resize(FSlotCount);
  for (auto& [num, copy] : FKept) {
    TpdfSlot& s = slots[static_cast<size_t>(num)];
    // An object whose written form has not changed is left alone, so pointers into it stay valid.
    if (s.Obj && PdfBytesEqual(s.Obj->ToPdfBytes(), copy->ToPdfBytes())) continue;
    // A changed dictionary or array gets its old content moved back into the same object.
    // Replacing the object would leave pointers to it dangling, so that happens only when its kind
    // differs from the copy.
    auto* dict = PdfCast<TpdfDict>(s.Obj.get());
    auto* arr = PdfCast<TpdfArray>(s.Obj.get());
    if (dict && copy->Kind() == okDict)
      *dict = std::move(*static_cast<TpdfDict*>(copy.get()));
    else if (arr && copy->Kind() == okArray)
      *arr = std::move(*static_cast<TpdfArray*>(copy.get()));
    else
      s.Obj = std::move(copy);
  }
}

}  // namespace zef::pdf::detail

bool PdfIsWebAddress(std::string_view AUrl) {
  return StartsText("http://", AUrl) || StartsText("https://", AUrl);
}

// ---- Signers ----

TpdfSigner TpdfSigner::FromKey(const TpdfCertificate* ACertificate, const std::vector<const TpdfCertificate*>& AChain,
                               const TpdfPrivateKey& AKey) {
  TpdfSigner s;
  s.Certificate = ACertificate;
  s.Chain = AChain;
  // The lambda holds its own copy of the key object, so AKey may go away. The certificate and the
  // chain are plain pointers and must outlive the signer.
  s.Sign = [AKey](TpdfHashAlg AAlg, const TBytes& ADigest) { return PdfSignWithKey(AKey, AAlg, ADigest); };
  return s;
}

// The first certificate is taken as the signer's and the others become the chain. The signer
// points into AId, which must therefore live as long as the signer is used.
TpdfSigner TpdfSigner::FromPkcs12(const TpdfPkcs12& AId) {
  if (AId.Certificates.empty() || !AId.Key.IsValid())
    throw EpdfCrypto("Digitale ID ohne Schlüssel oder Zertifikat.");
  std::vector<const TpdfCertificate*> chain;
  for (size_t i = 1; i < AId.Certificates.size(); ++i) chain.push_back(AId.Certificates[i].get());
  return FromKey(AId.Certificates[0].get(), chain, AId.Key);
}

// ---- Fields ----

bool PdfFindSignatureField(TpdfDocument* ADocument, const std::string& AName, TpdfField& AField) {
  // The comparison is exact and the first match wins. AField is left untouched when nothing
  // matches.
  for (TpdfField& f : SignatureFields(ADocument))
    if (f.FullName == AName) {
      AField = std::move(f);
      return true;
    }
  return false;
}

std::string PdfFreeFieldName(TpdfDocument* ADocument, const std::string& APrefix) {
  std::unordered_set<std::string> taken;
  for (const TpdfField& f : SignatureFields(ADocument)) taken.insert(f.FullName);
  // At most taken.size() + 1 candidates: one of them is free.
  for (size_t n = 1;; ++n) {
    // Counting starts at 1 and gaps are filled: with "Signatur1" and "Signatur3" taken, the result
    // is "Signatur2".
    std::string name = APrefix + std::to_string(n);
    if (!taken.count(name)) return name;
  }
}

// Returns the name in use, which the caller needs when it passed an empty one.
std::string PdfAddSignatureField(TpdfDocument* ADocument, int32_t APageIndex, const TpdfRect& ARect,
                                 const std::string& AName) {
  const std::string name = AName.empty() ? PdfFreeFieldName(ADocument, "Signatur") : AName;
  PdfAddField(ADocument, TpdfNewField::Create(ftSignature, name, APageIndex, ARect));
  return name;
}

// Both results point into the document and are not owned by the caller.
void PdfGetSignatureField(TpdfDocument* ADocument, const std::string& AName, TpdfDict*& AField, TpdfDict*& AWidget) {
  TpdfField f;
  if (!PdfFindSignatureField(ADocument, AName, f))
    throw EpdfError(Format("Signaturfeld \"%s\" nicht gefunden.", {AName}));
  AField = f.Dict;
  // A PDF field with a single widget may be merged with it into one dictionary, so the field
  // itself serves as the widget. With several widgets only the first is returned.
  AWidget = f.Widgets.empty() || !f.Widgets[0].Dict ? f.Dict : f.Widgets[0].Dict;
}

void PdfSetSigFlags(TpdfDocument* ADocument) {
  // 3 sets both bits: 1 says that signatures exist, 2 that the file may only be appended to.
  // Without an AcroForm nothing happens, so the field has to be added first.
  if (TpdfDict* acro = ADocument->DictDict(ADocument->Catalog(), "AcroForm")) acro->PutInt("SigFlags", 3);
}

TBytes PdfSaveRevision(TpdfDocument* ADocument) {
  // A document not loaded from a file has no earlier bytes to keep and is written in full. A
  // loaded one is extended incrementally, because rewriting it would break the signatures it
  // already carries.
  if (ADocument->OriginalData().empty()) return ADocument->SaveToBytes();
  return ADocument->SaveToBytes(TpdfSaveOptions::Incremental());
}

std::vector<TSigEntry> PdfListSignedFields(TpdfDocument* ADocument) {
  std::vector<TSigEntry> r;
  for (TpdfField& f : SignatureFields(ADocument)) {
    TpdfDict* v = ADocument->ResolveDict(f.Dict ? f.Dict->Get("V") : nullptr);
    // A signature field counts as signed once its value has a ByteRange; an empty field is
    // skipped.
    if (!v || !v->Has("ByteRange")) continue;
    r.push_back({std::move(f), v});
  }
  return r;
}

bool PdfHasSignatures(TpdfDocument* ADocument) { return !PdfListSignedFields(ADocument).empty(); }

// ---- Appearance ----

std::string PdfDefaultAppearanceText(const TpdfSigner& ASigner, const TpdfSignOptions& AOptions, TDateTime ATimeUtc) {
  // The name given in the options wins over the one in the certificate; with neither, the name
  // stays empty.
  const std::string name = !AOptions.SignerName.empty() ? AOptions.SignerName
                           : ASigner.Certificate    ? ASigner.Certificate->DisplayName()
                                                    : std::string();
  // The offset is in seconds and a TDateTime counts days, hence the division: 7200 seconds add
  // 1/12 day. It is looked up for the signing time, not for now, so summer time comes out right.
  const TDateTime local = ATimeUtc + static_cast<double>(LocalOffsetAt(DateTimeToUnix(ATimeUtc))) / 86400.0;
  std::string text = "Digital signiert von " + name + "\nDatum: " + FormatDateTime("dd.mm.yyyy hh:nn", local);
  if (!AOptions.Reason.empty()) text += "\nGrund: " + AOptions.Reason;
  if (!AOptions.Location.empty()) text += "\nOrt: " + AOptions.Location;
  return text;
}

double PdfSignatureFontSize(double ABoxHeight, int32_t ALines) {
  // Each line takes 1.25 times the font size. A height of 20 with 2 lines gives 18 / 2.5 = 7.2; a
  // height of 50 with 3 lines gives 12.8, cut to 10. A tiny box still gets 5, even if the text
  // then does not fit.
  const double size = (ABoxHeight - 2) / (std::max(ALines, 1) * 1.25);
  return std::clamp(size, 5.0, 10.0);
}

void PdfBuildSignatureAppearance(TpdfDocument* ADocument, TpdfDict* AWidget, const TpdfRect& ARect,
                                 const std::string& AText, const TBytes& AImage) {
  const double w = ARect.Right - ARect.Left;
  const double ht = ARect.Top - ARect.Bottom;
  TpdfWriterFonts fonts;
  // The form has its own coordinates starting at 0, 0, so only the size of ARect matters here, not
  // its place on the page.
  auto canvas = TpdfCanvas::CreateForm(&fonts, ADocument, TpdfRect::Create(0, 0, w, ht));
  TpdfRect box = TpdfRect::Create(4, 2, w - 4, ht - 2);
  if (!AImage.empty()) {
    const TpdfImage image = PdfLoadImage(AImage);
    // The image takes the left 40 percent and the text the rest. At a width of 200 the image spans
    // 2 to 78 and the text 84 to 196.
    canvas->Image(image, TpdfRect::Create(2, 2, 0.4 * w - 2, ht - 2));
    box = TpdfRect::Create(0.4 * w + 4, 2, w - 4, ht - 2);
  }
  // Only line breaks in the text itself are counted; an empty text counts as one line.
  const int32_t lines = static_cast<int32_t>(std::count(AText.begin(), AText.end(), '\n')) + 1;
  canvas->SetFont(fonts.System("Arial", false, false), PdfSignatureFontSize(box.Top - box.Bottom, lines));
  canvas->SetFillColor(0, 0, 0);
  canvas->TextBox(box, AText, taLeft, 1.15);
  const int32_t form = canvas->FinishForm();
  auto ap = std::make_unique<TpdfDict>();
  ap->PutRef("N", form, 0);
  AWidget->Put("AP", std::move(ap));
  // The canvas was given a pointer to fonts, so it is released first. Finish comes last, when all
  // text has been drawn.
  canvas.reset();
  fonts.Finish();
}

// ---- Byte ranges and contents ----

TPrepared PdfPrepareByteRange(TBytes ABytes, int32_t AReserved, TpdfHashAlg AHash) {
  // Works on the finished file: finds both placeholders, fills in the range and hashes everything
  // but the contents. AReserved must be the size given to ContentsPlaceholder, or the search
  // fails.
  TPrepared p;
  const int64_t contents = FindLastContentsPlaceholder(ABytes, AReserved);
  if (contents < 0) throw EpdfError("Signatur: Platzhalter für /Contents nicht gefunden.");
  const int64_t range = FindLast(ABytes, kByteRangePlaceholder);
  if (range < 0) throw EpdfError("Signatur: Platzhalter für /ByteRange nicht gefunden.");
  p.ContentsStart = contents;
  // The 2 is for "<" and ">", which are left out of the hash together with the digits. With
  // contents at 1000, 3 reserved bytes and a file of 1500, the end is 1008 and the range reads [0
  // 1000 1008 492].
  p.ContentsEnd = contents + 2 * static_cast<int64_t>(AReserved) + 2;
  const int64_t size = static_cast<int64_t>(ABytes.size());
  std::string text = Format64("[0 %d %d %d]", {p.ContentsStart, p.ContentsEnd, size - p.ContentsEnd});
  if (text.size() > kByteRangePlaceholder.size())
    throw EpdfError("Signatur: Platzhalter für /ByteRange nicht gefunden.");
  // Padding with spaces after the "]" keeps the length, so no offset in the file moves. The 17
  // characters of "[0 1000 1008 492]" get 19 spaces.
  text.resize(kByteRangePlaceholder.size(), ' ');
  // Must happen before hashing, because the range text lies inside the hashed bytes.
  std::copy(text.begin(), text.end(), ABytes.begin() + range);
  // The two ranges straight from the file: no copy of a large document.
  THash hash(HashKindOf(AHash));
  const std::span<const uint8_t> all(ABytes);
  hash.Update(all.subspan(0, static_cast<size_t>(p.ContentsStart)));
  hash.Update(all.subspan(static_cast<size_t>(p.ContentsEnd)));
  p.Digest = hash.Final();
  p.Data = std::move(ABytes);
  return p;
}

void PdfPatchContents(TBytes& ABytes, const TPrepared& APrepared, const TBytes& ACms) {
  // A record that does not describe these bytes must not write outside them.
  if (APrepared.ContentsStart < 0 || APrepared.ContentsEnd > static_cast<int64_t>(ABytes.size()) ||
      APrepared.ContentsEnd - APrepared.ContentsStart < 2)
    throw EpdfError("Signatur: Platzhalter für /Contents nicht gefunden.");
  // Counted in hex digits, without the two brackets.
  const int64_t capacity = APrepared.ContentsEnd - APrepared.ContentsStart - 2;
  // Each CMS byte needs two digits, so 10 bytes need a capacity of 20.
  if (capacity < 2 * static_cast<int64_t>(ACms.size()))
    throw EpdfError(Format("Signatur zu groß (%d Bytes) für den reservierten Platz.", {ACms.size()}));
  const std::string hex = HexUpper(ACms);
  // The + 1 skips the "<". Digits not needed stay "0", so the file keeps its length, and since
  // only excluded bytes change, the digest stays valid.
  std::copy(hex.begin(), hex.end(), ABytes.begin() + APrepared.ContentsStart + 1);
}

// ---- Time stamps ----

TBytes PdfFetchTimestamp(const std::string& AUrl, const TpdfHttpFunc& AHttp, TpdfHashAlg AHash,
                         const TBytes& ADigest) {
  // Unlike FetchQuietly this throws on every failure: a signature that was to carry a time stamp
  // must not be finished without one.
  if (AUrl.empty()) throw EpdfError("Kein Zeitstempeldienst angegeben.");
  if (!AHttp) throw EpdfError("Kein Internetzugang für den Zeitstempel.");
  TpdfBig nonce;
  const TBytes request = PdfTimestampRequest(AHash, ADigest, nonce);
  const TBytes response = AHttp(AUrl, "application/timestamp-query", request);
  if (response.size() > kMaxHttpAnswer)
    throw EpdfError(Format("Antwort des Zeitstempeldienstes zu groß (%d Bytes).", {response.size()}));
  TBytes token = PdfTimestampToken(response);
  const TpdfTstInfo info = TpdfCms(token).TstInfo();
  // The token must be for the very digest that was sent; one for other data is refused.
  if (!info.Valid || !PdfSameBytes(info.ImprintDigest, ADigest)) throw EpdfError("Zeitstempel passt nicht zur Anfrage.");
  // The nonce is compared only if the token carries one.
  if (!info.Nonce.IsZero() && info.Nonce != nonce) throw EpdfError("Zeitstempel: Nonce stimmt nicht.");
  return token;
}

// ---- Signing ----

namespace {

// The result is in bytes, not hex digits. A size set by the caller is used as it is, without
// anything added for certificates or a time stamp.
int32_t ReservedSize(const TpdfSigner& ASigner, const TpdfSignOptions& AOptions) {
  if (AOptions.ContentsSize < 0)
    throw EpdfError(Format("Ungültige Größe des Signaturplatzes (%d Bytes).", {AOptions.ContentsSize}));
  if (AOptions.ContentsSize > 0) return AOptions.ContentsSize;
  // For example, a certificate of 1500 bytes, one chain certificate of 1200 and level slBT give
  // 1500 + 4096 + 1200 + 12000 = 18796 bytes.
  int64_t n = static_cast<int64_t>(ASigner.Certificate->Raw().size()) + kBaseReserve;
  for (const TpdfCertificate* c : ASigner.Chain)
    if (c) n += static_cast<int64_t>(c->Raw().size());
  if (AOptions.Level >= slBT) n += kTimestampReserve;
  return static_cast<int32_t>(n);
}

std::unique_ptr<TpdfDict> SignatureDict(const TpdfSigner& ASigner, const TpdfSignOptions& AOptions, int32_t ASize,
                                        TDateTime ATime) {
  auto s = std::make_unique<TpdfDict>();
  s->PutName("Type", "Sig");
  s->PutName("Filter", "Adobe.PPKLite");
  s->PutName("SubFilter", AOptions.Level == slBasic ? "adbe.pkcs7.detached" : "ETSI.CAdES.detached");
  s->Put("ByteRange", ByteRangePlaceholder());
  // ASize must be the value later passed to PdfPrepareByteRange.
  s->Put("Contents", ContentsPlaceholder(ASize));
  s->PutText("M", PdfDateString(ATime));
  s->PutText("Name", AOptions.SignerName.empty() ? ASigner.Certificate->DisplayName() : AOptions.SignerName);
  if (!AOptions.Reason.empty()) s->PutText("Reason", AOptions.Reason);
  if (!AOptions.Location.empty()) s->PutText("Location", AOptions.Location);
  if (!AOptions.ContactInfo.empty()) s->PutText("ContactInfo", AOptions.ContactInfo);
  if (AOptions.Certify != clNone) {
    auto params = std::make_unique<TpdfDict>();
    params->PutName("Type", "TransformParams");
    // The number of the enum value goes into the file as the DocMDP permission, so renumbering the
    // enum would change what a certified document allows.
    params->PutInt("P", static_cast<int64_t>(AOptions.Certify));
    params->PutName("V", "1.2");
    auto ref = std::make_unique<TpdfDict>();
    ref->PutName("Type", "SigRef");
    ref->PutName("TransformMethod", "DocMDP");
    ref->Put("TransformParams", std::move(params));
    // Put hands back the array now held by the dictionary, so the reference is added in place.
    s->Put("Reference", std::make_unique<TpdfArray>())->Add(std::move(ref));
  }
  return s;
}

}  // namespace

TBytes PdfSignDocument(TpdfDocument* ADocument, const TpdfSigner& ASigner, const TpdfSignOptions& AOptions) {
  if (!ASigner.Certificate) throw EpdfError("Kein Zertifikat zum Signieren.");
  // Settled once here, so that the file digest, the CMS and the time stamp all use the same
  // algorithm.
  const TpdfHashAlg h = AOptions.Hash == haNone ? haSha256 : AOptions.Hash;
  const TDateTime t = AOptions.SigningTimeUtc == 0 ? NowUTC() : AOptions.SigningTimeUtc;
  const bool visible = AOptions.Rect.Right - AOptions.Rect.Left > 0;
  // Runs before the rollback is set up, as it only reads its arguments and may throw with nothing
  // to undo.
  const int32_t n = ReservedSize(ASigner, AOptions);

  TDocumentRollback rollback(*ADocument, std::max(AOptions.PageIndex, 0));
  std::string name = AOptions.FieldName;
  TpdfField existing;
  // A name that matches an existing signature field reuses that field. An unknown name creates
  // one, and an empty name gets the next free number.
  if (name.empty() || !PdfFindSignatureField(ADocument, name, existing)) {
    if (name.empty()) name = PdfFreeFieldName(ADocument, "Signatur");
    if (visible)
      PdfAddSignatureField(ADocument, AOptions.PageIndex, AOptions.Rect, name);
    else
      PdfAddSignatureField(ADocument, std::max(AOptions.PageIndex, 0), TpdfRect(), name);
  }
  TpdfDict* field = nullptr;
  TpdfDict* widget = nullptr;
  // Looked up again by name because the field may have been created only just now.
  PdfGetSignatureField(ADocument, name, field, widget);
  if (field->Has("V")) throw EpdfError(Format("Das Feld \"%s\" ist bereits signiert.", {name}));
  widget->PutInt("F", kWidgetFlags);

  auto sig = SignatureDict(ASigner, AOptions, n, t);
  // Added as an object of its own, so that the field and the DocMDP entry can refer to the same
  // signature.
  const int32_t sigNum = ADocument->AddObject(std::move(sig));
  field->PutRef("V", sigNum, 0);
  if (AOptions.Certify != clNone) {
    TpdfDict* cat = ADocument->Catalog();
    TpdfDict* perms = ADocument->DictDict(cat, "Perms");
    if (!perms) perms = cat->Put("Perms", std::make_unique<TpdfDict>());
    perms->PutRef("DocMDP", sigNum, 0);
  }
  PdfSetSigFlags(ADocument);
  if (visible) {
    const std::string text =
        AOptions.AppearanceText.empty() ? PdfDefaultAppearanceText(ASigner, AOptions, t) : AOptions.AppearanceText;
    PdfBuildSignatureAppearance(ADocument, widget, AOptions.Rect, text, AOptions.AppearanceImage);
  }

  // Every change to the document has to be made before this save; later ones would not be in the
  // signed bytes.
  TPrepared p = PdfPrepareByteRange(PdfSaveRevision(ADocument), n, h);
  TpdfCmsSignParams params;
  params.Certificate = ASigner.Certificate;
  params.Chain = ASigner.Chain;
  params.Hash = h;
  params.Sign = ASigner.Sign;
  // Only the basic level passes the time to the CMS. The other levels pass 0 and give it in the
  // dictionary's M entry.
  params.SigningTime = AOptions.Level == slBasic ? t : 0;
  TBytes cms = PdfCmsSign(p.Digest, params);
  TBytes token;
  if (AOptions.Level >= slBT) {
    // The time stamp is for the signature value, not for the document, so the CMS must be signed
    // first.
    const TBytes digest = PdfHash(h, TpdfCms(cms).SignatureValue());
    token = PdfFetchTimestamp(AOptions.TimestampUrl, AOptions.Http, h, digest);
    // An unsigned attribute is not covered by the signature, so adding it leaves the signature
    // valid.
    cms = PdfCmsAddUnsignedAttr(cms, kOidTimestampToken, token);
  }
  // Only the bytes are moved out; p still holds the offsets that the patch needs.
  TBytes result = std::move(p.Data);
  PdfPatchContents(result, p, cms);
  if (AOptions.Level >= slBLT) {
    // Works on the patched file, since the validation data is appended after the finished
    // signature.
    result = zef::pdf::detail::AppendLtvForSignature(result, ASigner, cms, token, AOptions.Http);
    if (AOptions.Level == slBLTA) {
      // The file is loaded again so that the document time stamp covers the signature and the
      // validation data just appended.
      auto again = TpdfDocument::LoadFromBytes(std::move(result));
      result = PdfAddDocTimestamp(again.get(), AOptions.TimestampUrl, AOptions.Http, h);
    }
  }
  // Comes last, so a failure in any step above, the network included, undoes the field and the
  // signature dictionary. The CMS itself is written into result, not into the objects of
  // ADocument.
  rollback.Commit();
  return result;
}

TBytes PdfAddDocTimestamp(TpdfDocument* ADocument, const std::string& AUrl, const TpdfHttpFunc& AHttp,
                          TpdfHashAlg AHash) {
  TDocumentRollback rollback(*ADocument, 0);
  const std::string name = PdfFreeFieldName(ADocument, "Zeitstempel");
  // The empty rectangle makes the field invisible, but it still belongs to a page, here the first.
  PdfAddSignatureField(ADocument, 0, TpdfRect(), name);
  TpdfDict* field = nullptr;
  TpdfDict* widget = nullptr;
  PdfGetSignatureField(ADocument, name, field, widget);
  widget->PutInt("F", kWidgetFlags);
  auto d = std::make_unique<TpdfDict>();
  d->PutName("Type", "DocTimeStamp");
  d->PutName("Filter", "Adobe.PPKLite");
  d->PutName("SubFilter", "ETSI.RFC3161");
  d->Put("ByteRange", ByteRangePlaceholder());
  d->Put("Contents", ContentsPlaceholder(kDocTimestampSize));
  field->PutRef("V", ADocument->AddObject(std::move(d)), 0);
  PdfSetSigFlags(ADocument);
  TPrepared p = PdfPrepareByteRange(PdfSaveRevision(ADocument), kDocTimestampSize, AHash);
  // The token itself becomes the contents. There is no signer, and the digest sent is that of the
  // file's byte ranges.
  const TBytes token = PdfFetchTimestamp(AUrl, AHttp, AHash, p.Digest);
  TBytes result = std::move(p.Data);
  PdfPatchContents(result, p, token);
  rollback.Commit();
  return result;
}
