/*
 * Encrypts documents for certificate holders and opens such documents with registered identities.
 * Writing puts a random seed and the permissions into one envelope per recipient and hashes seed
 * and envelopes into the file key. Opening goes through PdfPubSecHandler, which tries the
 * registered identities in turn until one unwraps an envelope and the same hash can be rebuilt.
 * Both directions must therefore agree byte for byte on the seed, the envelopes and their order.
 * The identity list and the handler are process-wide state, set and cleared together.
 */
#include "pdf/pki/zefPdf.CryptoPubSec.h"

#include <openssl/crypto.h>

#include <memory>

#include "pdf/core/zefPdf.Document.h"
#include "pdf/core/zefPdf.Objects.h"
#include "pdf/pki/zefPdf.CryptoPkcs12.h"

namespace {

const char* const kOidEnvelopedData = "1.2.840.113549.1.7.3";
const char* const kPubSecOidData = "1.2.840.113549.1.7.1";
const char* const kPubSecOidRsa = "1.2.840.113549.1.1.1";
const char* const kPubSecOidAes256Cbc = "2.16.840.1.101.3.4.1.42";

// Registration order is trial order. Not locked: identities change only while no
// document is being opened.
std::vector<TpdfRecipientDecrypt>& Identities() {
  static std::vector<TpdfRecipientDecrypt> s;
  return s;
}

// Lenient: an envelope's padding is not a password check.
TBytes RemovePaddingLenient(TBytes AData) {
  if (AData.empty()) return AData;
  const size_t k = AData.back();
  // Just the last byte is looked at: 16 bytes ending in 03 shrink to 13, while an ending of 20 hex
  // leaves the data as it is.
  if (k >= 1 && k <= 16 && k <= AData.size()) AData.resize(AData.size() - k);
  return AData;
}

// AKey is the content key taken from the envelope, so nothing is derived here. Padding stays on
// the result for the caller to remove.
TBytes DecryptContent(const TpdfDer& AAlgorithm, const TBytes& AKey, const TBytes& AData) {
  const std::string oid = AAlgorithm.Child(0).AsOid();
  if (oid == "2.16.840.1.101.3.4.1.2" || oid == "2.16.840.1.101.3.4.1.22" || oid == kPubSecOidAes256Cbc) {
    const TBytes iv = AAlgorithm.Child(1).Content();
    if (iv.size() != 16) throw EpdfCrypto("AES: ungültige IV-Länge.");
    return TpdfAes(AKey).DecryptCbc(AData, iv, false);
  }
  if (oid == "1.2.840.113549.3.7") return PdfDesCbc(AKey, AAlgorithm.Child(1).Content(), AData, true);
  if (oid == "1.2.840.113549.3.2") {
    const TpdfDer p = AAlgorithm.Child(1);
    // RC2 parameters are a bare IV or a SEQUENCE with the IV last. The effective bits follow from
    // the key, 128 for 16 bytes.
    const TBytes iv = p.FTag == 0x30 ? p.Child(p.Count() - 1).Content() : p.Content();
    return PdfRc2Cbc(AKey, static_cast<int32_t>(8 * AKey.size()), iv, AData, true);
  }
  throw EpdfCrypto(Format("Inhaltsverschlüsselung %s wird nicht unterstützt.", {oid}));
}

// Collects the envelopes in file order, which the key hash depends on. Recipients directly in the
// encryption dictionary win; otherwise they come from the crypt filter that StmF names.
void RecipientList(TpdfDict* AEncrypt, std::vector<TBytes>& AList, bool& AEncryptMetadata) {
  AEncryptMetadata = AEncrypt->BoolValue("EncryptMetadata", true);
  auto take = [&AList](TpdfObject* ARecipients) {
    if (auto* s = PdfCast<TpdfString>(ARecipients)) {
      AList.push_back(s->Bytes());
      return true;
    }
    if (auto* a = PdfCast<TpdfArray>(ARecipients)) {
      for (int32_t i = 0; i < a->Count(); ++i)
        if (auto* s = PdfCast<TpdfString>(a->Items(i))) AList.push_back(s->Bytes());
      return true;
    }
    return false;
  };
  if (take(AEncrypt->Get("Recipients"))) return;
  auto* cf = PdfCast<TpdfDict>(AEncrypt->Get("CF"));
  auto* filter = cf ? PdfCast<TpdfDict>(cf->Get(AEncrypt->NameValue("StmF", "DefaultCryptFilter"))) : nullptr;
  if (!filter) return;
  // The filter's flag replaces the outer one just when it is really present as a boolean.
  if (PdfCast<TpdfBool>(filter->Get("EncryptMetadata")))
    AEncryptMetadata = filter->BoolValue("EncryptMetadata", true);
  take(filter->Get("Recipients"));
}

// Rebuilds the file key from the first envelope that AIdentity can open. Returns false, with an
// empty AKey, when none yields the 20 seed bytes.
bool TryIdentity(const TpdfRecipientDecrypt& AIdentity, TpdfDict* AEncrypt, TBytes& AKey, int32_t& AP) {
  AP = -1;
  AKey.clear();
  std::vector<TBytes> list;
  bool encryptMetadata = true;
  RecipientList(AEncrypt, list, encryptMetadata);
  TBytes found;
  for (const TBytes& env : list) {
    found = PdfOpenPubSecEnvelope(env, AIdentity);
    if (found.size() >= 20) break;
    found.clear();
  }
  if (found.empty()) return false;
  // Bytes 20 to 23 hold the permissions, highest byte first: FF FF FF FC gives -4. Without them AP
  // keeps -1, which has every bit set.
  if (found.size() > 23)
    AP = static_cast<int32_t>((static_cast<uint32_t>(found[20]) << 24) | (static_cast<uint32_t>(found[21]) << 16) |
                              (static_cast<uint32_t>(found[22]) << 8) | found[23]);
  TBytes material(found.begin(), found.begin() + 20);
  OPENSSL_cleanse(found.data(), found.size());
  // The hash covers the full list, not just the envelope that was opened, so that all recipients
  // arrive at the same key.
  for (const TBytes& env : list) material.insert(material.end(), env.begin(), env.end());
  // Four FF bytes mark unencrypted metadata in the hash; leaving them out would give a different
  // key.
  if (!encryptMetadata) material.insert(material.end(), 4, 0xFF);
  AKey = PdfHash(AEncrypt->IntValue("V", 4) >= 5 ? haSha256 : haSha1, material);
  OPENSSL_cleanse(material.data(), material.size());
  return true;
}

void InstallHandler() {
  // The list is read when a document is opened, so identities added after installation count too.
  PdfPubSecHandler = [](TpdfDict* AEncrypt, TBytes& AKey, int32_t& AP) {
    if (!AEncrypt) return false;
    for (const TpdfRecipientDecrypt& id : Identities()) {
      AKey.clear();
      if (TryIdentity(id, AEncrypt, AKey, AP)) return true;
    }
    AKey.clear();
    return false;
  };
}

}  // namespace

// Encrypts the content under a fresh AES key and that key with the recipient's RSA key. The
// recipient is named by issuer and serial number, which PdfUsePubSecIdentity compares.
TBytes PdfPubSecEnvelope(const TpdfCertificate& ACertificate, const TBytes& AContent) {
  TBytes key = PdfRandomBytes(32);
  const TBytes iv = PdfRandomBytes(16);
  const TBytes encContent = TpdfAes(key).EncryptCbc(AContent, iv, true);
  TBytes encKey;
  try {
    encKey = PdfRsaEncrypt(ACertificate.PublicKey(), key);
  } catch (...) {
    OPENSSL_cleanse(key.data(), key.size());
    throw;
  }
  OPENSSL_cleanse(key.data(), key.size());
  const TBytes recipient = DerSequence({DerInt64(0), DerSequence({ACertificate.IssuerRaw(), DerInteger(ACertificate.Serial())}),
                                        DerAlgorithmId(kPubSecOidRsa, true), DerOctetString(encKey)});
  const TBytes eci = DerSequence({DerOid(kPubSecOidData), DerSequence({DerOid(kPubSecOidAes256Cbc), DerOctetString(iv)}),
                                  DerTlv(0x80, encContent)});
  return DerSequence({DerOid(kOidEnvelopedData),
                      DerExplicit(0, DerSequence({DerInt64(0), DerTlv(0x31, recipient), eci}))});
}

TBytes PdfOpenPubSecEnvelope(const TBytes& AEnvelope, const TpdfRecipientDecrypt& ADecrypt) {
  // Every failure looks the same to the caller: no padding or parse oracle on hostile files.
  try {
    const TpdfDer env = TpdfDer::Parse(AEnvelope).Child(1).Inner();
    // An optional originator element may stand between the version and the SET of recipients,
    // moving the SET to index 2.
    const TpdfDer infos = env.Child(1).FTag == 0x31 ? env.Child(1) : env.Child(2);
    for (const TpdfDer& info : infos.Children()) {
      if (info.FTag != 0x30) continue;
      const TpdfDer rid = info.Child(1);
      // Recipients named by something other than issuer and serial, such as a key identifier, do
      // not have a SEQUENCE here and are skipped.
      if (rid.FTag != 0x30) continue;
      TBytes key = ADecrypt(rid.Child(0).Raw(), rid.Child(1).AsBig(), info.Child(3).Content());
      // An empty key means the identity does not own this entry, so the next one is tried.
      if (key.empty()) continue;
      const int32_t n = env.Count();
      TpdfDer eci = env.Child(n - 1);
      // Optional attributes may follow the encrypted content; the content is then the last element
      // but one.
      if (eci.FTag != 0x30) eci = env.Child(n - 2);
      const TpdfDer enc = eci.Child(2);
      const TBytes data = enc.IsConstructed() ? enc.AsOctets() : enc.Content();
      TBytes plain;
      try {
        plain = DecryptContent(eci.Child(1), key, data);
      } catch (...) {
        OPENSSL_cleanse(key.data(), key.size());
        throw;
      }
      OPENSSL_cleanse(key.data(), key.size());
      return RemovePaddingLenient(std::move(plain));
    }
  } catch (const std::exception&) {
  }
  return {};
}

void PdfEncryptForRecipients(TpdfDocument* ADocument, const std::vector<const TpdfCertificate*>& ARecipients,
                             TpdfPermissions APermissions) {
  if (ARecipients.empty()) throw EpdfCrypto("Keine Empfänger angegeben.");
  TBytes content = PdfRandomBytes(20);
  const int32_t p = PdfPermissionsToP(APermissions);
  const auto up = static_cast<uint32_t>(p);
  // Appends the permissions highest byte first, as TryIdentity reads them, making 24 bytes in
  // total.
  for (int shift = 24; shift >= 0; shift -= 8) content.push_back(static_cast<uint8_t>(up >> shift));
  TBytes material(content.begin(), content.begin() + 20);
  auto recipients = std::make_unique<TpdfArray>();
  for (const TpdfCertificate* cert : ARecipients) {
    if (!cert) throw EpdfCrypto("Keine Empfänger angegeben.");
    const TBytes env = PdfPubSecEnvelope(*cert, content);
    // The hash input and the Recipients array must receive the same envelopes in the same order,
    // or the key cannot be rebuilt.
    material.insert(material.end(), env.begin(), env.end());
    recipients->Add(std::make_unique<TpdfString>(env, true));
  }
  OPENSSL_cleanse(content.data(), content.size());
  TBytes fileKey = PdfHash(haSha256, material);
  OPENSSL_cleanse(material.data(), material.size());

  auto filter = std::make_unique<TpdfDict>();
  filter->PutName("Type", "CryptFilter");
  filter->PutName("CFM", "AESV3");
  filter->PutInt("Length", 256);
  filter->Put("Recipients", std::move(recipients));
  // Being true, this matches a hash without the four FF bytes; changing it means changing the hash
  // input too.
  filter->PutBool("EncryptMetadata", true);
  auto cf = std::make_unique<TpdfDict>();
  cf->Put("DefaultCryptFilter", std::move(filter));
  auto dict = std::make_unique<TpdfDict>();
  dict->PutName("Filter", "Adobe.PubSec");
  dict->PutName("SubFilter", "adbe.pkcs7.s5");
  // TryIdentity chooses SHA-256 from a V of 5 upwards, which fits the hash used for fileKey.
  dict->PutInt("V", 5);
  dict->PutInt("R", 5);
  dict->PutInt("Length", 256);
  dict->Put("CF", std::move(cf));
  dict->PutName("StmF", "DefaultCryptFilter");
  dict->PutName("StrF", "DefaultCryptFilter");
  dict->PutBool("EncryptMetadata", true);
  auto handler = TpdfSecurity::CreateWithKey(dict.get(), fileKey, p);
  OPENSSL_cleanse(fileKey.data(), fileKey.size());
  ADocument->SetCustomEncryption(std::move(handler), std::move(dict));
}

void PdfUsePubSecIdentity(const TpdfCertificate& ACertificate, const TpdfPrivateKey& AKey) {
  // Shared ownership lets copies of the callback use one key object, which lives until the last
  // copy is gone.
  auto key = std::make_shared<TpdfPrivateKey>(AKey);
  TBytes issuer = ACertificate.IssuerRaw();
  TpdfBig serial = ACertificate.Serial();
  PdfAddRecipientDecrypt([key, issuer, serial](const TBytes& AIssuer, const TpdfBig& ASerial,
                                               const TBytes& AEncryptedKey) -> TBytes {
    if (AIssuer != issuer || ASerial != serial) return {};
    return PdfRsaDecrypt(*key, AEncryptedKey);
  });
}

void PdfAddRecipientDecrypt(TpdfRecipientDecrypt ADecrypt) {
  Identities().push_back(std::move(ADecrypt));
  InstallHandler();
}

void PdfClearPubSecIdentities() {
  Identities().clear();
  PdfPubSecHandler = nullptr;
}
