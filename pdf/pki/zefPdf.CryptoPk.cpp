/*
 * Maps digest algorithms to their hash functions, sizes and identifiers, reads and writes RSA and
 * EC keys as DER, and sends signing and checking to the RSA or ECDSA code by key type. Private
 * keys enter through FromDer, which recognises the container by its shape and passes the inner
 * structure to RsaKeyFromPkcs1 or EcKeyFromSec1. A check by algorithm identifier first settles the
 * digest, hashes the data and then goes through PdfVerifyWithKey, which turns crypto and ASN.1
 * exceptions into false. The only shared data are constant identifier tables.
 */
#include "pdf/pki/zefPdf.CryptoPk.h"

#include "platform/rtl/zefRtl.Hash.h"

namespace {

constexpr const char* kOidRsa = "1.2.840.113549.1.1.1";
constexpr const char* kOidRsaPss = "1.2.840.113549.1.1.10";
constexpr const char* kOidEcPublicKey = "1.2.840.10045.2.1";

// haSha256 and haNone both land in the default. PdfHashSize and PdfHashOid have the same default,
// and the three must agree, because RsaVerify cuts the padded block by the size given there.
THashKind KindOf(TpdfHashAlg AAlg) {
  switch (AAlg) {
    case haSha1: return hkSHA1;
    case haSha224: return hkSHA224;
    case haSha384: return hkSHA384;
    case haSha512: return hkSHA512;
    default: return hkSHA256;
  }
}

// One digest with its signature identifiers for RSA PKCS#1 v1.5 and for ECDSA. PdfSigAlgOid reads
// the table from digest to identifier, PdfHashFromSigOid the other way. A new digest needs a row
// here and a case in the switches below, or it is treated as SHA-256 there.
struct TSigRow {
  TpdfHashAlg Alg;
  const char* Rsa;
  const char* Ec;
};
const TSigRow kSigOids[] = {
    {haSha1, "1.2.840.113549.1.1.5", "1.2.840.10045.4.1"},
    {haSha224, "1.2.840.113549.1.1.14", "1.2.840.10045.4.3.1"},
    {haSha256, "1.2.840.113549.1.1.11", "1.2.840.10045.4.3.2"},
    {haSha384, "1.2.840.113549.1.1.12", "1.2.840.10045.4.3.3"},
    {haSha512, "1.2.840.113549.1.1.13", "1.2.840.10045.4.3.4"},
};

}  // namespace

TBytes PdfHash(TpdfHashAlg AAlg, std::span<const uint8_t> AData) { return THash::Digest(KindOf(AAlg), AData); }

int32_t PdfHashSize(TpdfHashAlg AAlg) {
  switch (AAlg) {
    case haSha1: return 20;
    case haSha224: return 28;
    case haSha384: return 48;
    case haSha512: return 64;
    default: return 32;
  }
}

// The internal block length of the hash, not its output: SHA-384 and SHA-512 work on 128 bytes,
// the others on 64.
int32_t PdfHashBlockSize(TpdfHashAlg AAlg) { return AAlg == haSha384 || AAlg == haSha512 ? 128 : 64; }

std::string PdfHashOid(TpdfHashAlg AAlg) {
  switch (AAlg) {
    case haSha1: return "1.3.14.3.2.26";
    case haSha224: return "2.16.840.1.101.3.4.2.4";
    case haSha384: return "2.16.840.1.101.3.4.2.2";
    case haSha512: return "2.16.840.1.101.3.4.2.3";
    default: return "2.16.840.1.101.3.4.2.1";
  }
}

std::string PdfHashName(TpdfHashAlg AAlg) {
  switch (AAlg) {
    case haSha1: return "SHA-1";
    case haSha224: return "SHA-224";
    case haSha256: return "SHA-256";
    case haSha384: return "SHA-384";
    case haSha512: return "SHA-512";
    // Here haNone does not stand for SHA-256 as it does in PdfHashOid; it has no name.
    default: return "";
  }
}

TpdfHashAlg PdfHashFromOid(std::string_view AOid) {
  // Searches with PdfHashOid itself, so both directions share one list of identifiers. haNone is
  // left out because PdfHashOid would return the SHA-256 identifier for it.
  for (TpdfHashAlg a : {haSha1, haSha224, haSha256, haSha384, haSha512})
    if (AOid == PdfHashOid(a)) return a;
  return haNone;
}

TBytes PdfHmac(TpdfHashAlg AAlg, std::span<const uint8_t> AKey, std::span<const uint8_t> AData) {
  return Hmac(KindOf(AAlg), AKey, AData);
}

// ---- Keys ----

int32_t TpdfPublicKey::BitSize() const {
  if (KeyType == pkRsa) return N.BitLength();
  // For EC keys the size is that of the group order, for example 521 for P-521. The curve test
  // comes first because PdfCurveParams raises an exception for ecNone.
  if (KeyType == pkEc && Curve != ecNone) return PdfCurveParams(Curve).N.BitLength();
  return 0;
}

std::string TpdfPublicKey::Description() const {
  if (KeyType == pkRsa) return Format("RSA %d Bit", {BitSize()});
  if (KeyType == pkEc) return "ECDSA " + PdfCurveName(Curve);
  return "?";
}

// The BIT STRING differs by type: for RSA it wraps a further SEQUENCE of N and E, for EC it holds
// the bare point, and the curve is named in the algorithm part.
TBytes TpdfPublicKey::Spki() const {
  if (KeyType == pkRsa)
    return DerSequence({DerAlgorithmId(kOidRsa, true), DerBitString(DerSequence({DerInteger(N), DerInteger(E)}))});
  if (KeyType == pkEc)
    return DerSequence({DerSequence({DerOid(kOidEcPublicKey), DerOid(PdfCurveOid(Curve))}),
                        DerBitString(EcEncodePoint(Curve, X, Y))});
  throw EpdfCrypto("Kein Schlüssel.");
}

TpdfPublicKey TpdfPublicKey::FromSpki(const TpdfDer& ASpki) {
  TpdfPublicKey k;
  const TpdfDer alg = ASpki.Child(0);
  const TBytes bits = ASpki.Child(1).AsBits();
  const std::string oid = alg.Child(0).AsOid();
  // A key marked for PSS is read as an ordinary RSA key. Its PSS parameters are not kept, and Spki
  // writes it back under the plain RSA identifier.
  if (oid == kOidRsa || oid == kOidRsaPss) {
    const TpdfDer rsa = TpdfDer::Parse(bits, 0);
    k.N = rsa.Child(0).AsBig();
    k.E = rsa.Child(1).AsBig();
    k.KeyType = pkRsa;
  } else if (oid == kOidEcPublicKey) {
    const std::string curveOid = alg.Child(1).AsOid();
    k.Curve = PdfCurveFromOid(curveOid);
    if (k.Curve == ecNone) throw EpdfCrypto(Format("Kurve %s wird nicht unterstützt.", {curveOid}));
    // Raises an exception for malformed points and points off the curve, so a key returned from
    // here has a point on its curve.
    EcDecodePoint(k.Curve, bits, k.X, k.Y);
    k.KeyType = pkEc;
  } else {
    throw EpdfCrypto(Format("Schlüsselalgorithmus %s wird nicht unterstützt.", {oid}));
  }
  return k;
}

TpdfPublicKey TpdfPublicKey::FromSpki(const TBytes& ABytes) { return FromSpki(TpdfDer::Parse(ABytes, 0)); }

bool operator==(const TpdfPublicKey& A, const TpdfPublicKey& B) {
  // Compares the RSA and the EC fields regardless of type. That works because the fields of the
  // other type keep their defaults in keys read by FromSpki.
  return A.KeyType == B.KeyType && A.N == B.N && A.E == B.E && A.Curve == B.Curve && A.X == B.X && A.Y == B.Y;
}

// Element 0 is the version and is skipped without a check; elements after the ninth are ignored.
TpdfPrivateKey RsaKeyFromPkcs1(const TpdfDer& AKey) {
  TpdfPrivateKey k;
  const std::vector<TpdfDer> c = AKey.Children();
  if (c.size() < 9) AKey.Child(static_cast<int32_t>(c.size()));  // names the first missing element
  k.KeyType = pkRsa;
  k.Pub.KeyType = pkRsa;
  k.Pub.N = c[1].AsBig();
  k.Pub.E = c[2].AsBig();
  k.D = c[3].AsBig();
  k.P = c[4].AsBig();
  k.Q = c[5].AsBig();
  k.DP = c[6].AsBig();
  k.DQ = c[7].AsBig();
  k.QInv = c[8].AsBig();
  return k;
}

// AHint is the curve named by an enclosing PKCS#8 structure, or ecNone if there is none.
TpdfPrivateKey EcKeyFromSec1(const TpdfDer& AKey, TpdfCurveId AHint) {
  TpdfPrivateKey k;
  k.KeyType = pkEc;
  k.D = AKey.Child(1).AsBig();
  TpdfCurveId curve = AHint;
  TpdfDer tagged;
  // A curve named inside the key overrides the hint, even when it is unknown: the result is then
  // ecNone and the key is refused.
  if (AKey.FindContext(0, tagged)) curve = PdfCurveFromOid(tagged.Inner().AsOid());
  if (curve == ecNone) throw EpdfCrypto("Kurve des Schlüssels unbekannt.");
  k.Pub.KeyType = pkEc;
  k.Pub.Curve = curve;
  if (AKey.FindContext(1, tagged)) {
    EcDecodePoint(curve, tagged.Inner().AsBits(), k.Pub.X, k.Pub.Y);
  } else {
    // The public point is optional in this format. When it is absent it is computed as D times the
    // base point.
    const TpdfCurveParams c = PdfCurveParams(curve);
    EcToAffine(c, EcMultiply(c, k.D, EcFromAffine(c.Gx, c.Gy)), k.Pub.X, k.Pub.Y);
  }
  return k;
}

// Tells the three formats apart by their elements. PKCS#8 has a SEQUENCE (0x30) second and an
// OCTET STRING (0x04) third; PKCS#1 has an INTEGER second and at least nine elements; SEC1 has an
// OCTET STRING second.
TpdfPrivateKey TpdfPrivateKey::FromDer(const TBytes& ABytes) {
  const TpdfDer t = TpdfDer::Parse(ABytes, 0);
  const std::vector<TpdfDer> c = t.Children();
  if (c.size() > 2 && c[1].FTag == 0x30 && c[2].FTag == 0x04) {
    const std::string oid = c[1].Child(0).AsOid();
    if (oid == kOidRsa || oid == kOidRsaPss) return RsaKeyFromPkcs1(TpdfDer::Parse(c[2].Content(), 0));
    if (oid == kOidEcPublicKey) {
      TpdfCurveId hint = ecNone;
      if (c[1].Count() > 1) hint = PdfCurveFromOid(c[1].Child(1).AsOid());
      return EcKeyFromSec1(TpdfDer::Parse(c[2].Content(), 0), hint);
    }
    throw EpdfCrypto(Format("Schlüsselalgorithmus %s wird nicht unterstützt.", {oid}));
  }
  if (c.size() >= 9) return RsaKeyFromPkcs1(t);
  if (c.size() < 2 || c[1].FTag != 0x04) throw EpdfCrypto("Unbekanntes Schlüsselformat.");
  // A bare SEC1 key has no outer structure to supply a hint, so it must name its curve itself.
  return EcKeyFromSec1(t, ecNone);
}

TBytes TpdfPrivateKey::ToPkcs8() const {
  if (KeyType == pkRsa) {
    const TBytes rsa = DerSequence({DerInt64(0), DerInteger(Pub.N), DerInteger(Pub.E), DerInteger(D), DerInteger(P),
                                    DerInteger(Q), DerInteger(DP), DerInteger(DQ), DerInteger(QInv)});
    return DerSequence({DerInt64(0), DerAlgorithmId(kOidRsa, true), DerOctetString(rsa)});
  }
  if (KeyType == pkEc) {
    const TpdfCurveParams c = PdfCurveParams(Pub.Curve);
    // The private number is padded to the byte length of the group order, so leading zeros
    // survive: 66 bytes for P-521, from (521 + 7) / 8. The curve appears only in the outer
    // algorithm, and FromDer passes it back in as the hint.
    const TBytes sec1 = DerSequence({DerInt64(1), DerOctetString(D.ToBytes((c.N.BitLength() + 7) / 8)),
                                     DerExplicit(1, DerBitString(EcEncodePoint(Pub.Curve, Pub.X, Pub.Y)))});
    return DerSequence({DerInt64(0), DerSequence({DerOid(kOidEcPublicKey), DerOid(PdfCurveOid(Pub.Curve))}),
                        DerOctetString(sec1)});
  }
  throw EpdfCrypto("Kein Schlüssel.");
}

// ---- Signature entry points ----

std::string PdfSigAlgOid(TpdfKeyType AKeyType, TpdfHashAlg AAlg) {
  // haNone signs as SHA-256, matching what PdfHash computes for it. Any key type other than pkEc
  // gets the RSA identifier.
  const TpdfHashAlg a = AAlg == haNone ? haSha256 : AAlg;
  for (const TSigRow& row : kSigOids)
    if (row.Alg == a) return AKeyType == pkEc ? row.Ec : row.Rsa;
  return "";
}

TBytes PdfSigAlgId(TpdfKeyType AKeyType, TpdfHashAlg AAlg) {
  // RSA identifiers carry a NULL parameter, ECDSA identifiers have none.
  return DerAlgorithmId(PdfSigAlgOid(AKeyType, AAlg), AKeyType != pkEc);
}

TpdfHashAlg PdfHashFromSigOid(std::string_view AOid) {
  // An older identifier for SHA-1 with RSA, accepted when reading but not written by PdfSigAlgOid.
  // The PSS identifier is not in the table and gives haNone.
  if (AOid == "1.3.14.3.2.29") return haSha1;
  for (const TSigRow& row : kSigOids)
    if (AOid == row.Rsa || AOid == row.Ec) return row.Alg;
  return haNone;
}

// ADigest is the finished hash, not the data. RSA keys sign with PKCS#1 v1.5 padding here; PSS is
// supported only when checking.
TBytes PdfSignWithKey(const TpdfPrivateKey& AKey, TpdfHashAlg AAlg, const TBytes& ADigest) {
  if (AKey.KeyType == pkRsa) return RsaSignPkcs1(AKey, AAlg, ADigest);
  if (AKey.KeyType == pkEc) return EcdsaSign(AKey, AAlg, ADigest);
  throw EpdfCrypto("Kein privater Schlüssel.");
}

bool PdfVerifyWithKey(const TpdfPublicKey& AKey, TpdfHashAlg AAlg, const TBytes& ADigest, const TBytes& ASignature,
                      bool APss, int32_t ASaltLength, TpdfHashAlg AMgfAlg) {
  // RSA and curve routines throw on malformed input, and for a caller that only means the
  // signature does not hold. Other exceptions, such as lack of memory, pass through.
  try {
    if (AKey.KeyType == pkRsa) return RsaVerify(AKey, AAlg, ADigest, ASignature, APss, ASaltLength, AMgfAlg);
    if (AKey.KeyType == pkEc) return EcdsaVerify(AKey, ADigest, ASignature);
    return false;
  } catch (const EpdfCrypto&) {
    return false;
  } catch (const EpdfAsn1&) {
    return false;
  }
}

bool PdfVerifyWithAlgorithm(const TpdfPublicKey& AKey, const TpdfDer& AAlgorithm, TpdfHashAlg ADefault,
                            const TBytes& AData, const TBytes& ASignature) {
  try {
    const std::string oid = AAlgorithm.Child(0).AsOid();
    if (oid == kOidRsaPss) {
      // These are the defaults of the PSS parameters: SHA-1 for both hashes and a 20-byte salt. A
      // signer may omit a field that has its default value, so each one stands unless its tag
      // appears below.
      TpdfHashAlg digest = haSha1, mgf = haSha1;
      int64_t salt = 20;
      if (AAlgorithm.Count() > 1) {
        for (const TpdfDer& p : AAlgorithm.Child(1).Children()) {
          switch (p.TagNumber()) {
            case 0: digest = PdfHashFromOid(p.Inner().Child(0).AsOid()); break;
            case 1: {
              const TpdfDer mga = p.Inner();
              // The mask function's own parameter names its hash, hence the second level: element
              // 1 is an algorithm identifier and its element 0 the hash.
              if (mga.Count() > 1) mgf = PdfHashFromOid(mga.Child(1).Child(0).AsOid());
              break;
            }
            case 2: salt = p.Inner().AsInt(); break;
            default: break;
          }
        }
      }
      // Any negative length accepts any salt; one beyond any modulus cannot match.
      if (salt < 0) salt = -1;
      // The limit has to be applied before the cast to 32 bits, where a length of 2^32 + 20 would
      // turn into 20.
      if (salt > 1 << 20) salt = 1 << 20;
      return PdfVerifyWithKey(AKey, digest, PdfHash(digest, AData), ASignature, true, static_cast<int32_t>(salt),
                              mgf);
    }
    TpdfHashAlg digest = PdfHashFromSigOid(oid);
    if (digest == haNone) {
      // Some signatures name only the key algorithm, which says nothing about the hash. ADefault
      // fills in for those two identifiers; an unknown one is refused.
      if (oid != kOidRsa && oid != kOidEcPublicKey) return false;
      digest = ADefault;
    }
    return PdfVerifyWithKey(AKey, digest, PdfHash(digest, AData), ASignature, false, -1, haNone);
  } catch (const EpdfAsn1&) {
    return false;
  } catch (const EpdfCrypto&) {
    return false;
  }
}
