/*
 * Reads X.509 certificates from DER or PEM, finds their issuers, checks chains and issues new
 * certificates. The TpdfCertificate constructor decodes everything once, with ReadExtensions for
 * the extensions, and later calls work on those fields. Names are kept both decoded, for display,
 * and as raw bytes, for comparison. IsIssuedBy proves a single link and FindIssuerOf searches a
 * list with it; PdfCheckChain judges dates, CA rights, path length and purpose but no signatures,
 * so its chain must be built from proven links. PdfCreateCertificate writes extensions in the form
 * ReadExtensions expects.
 */
#include "pdf/pki/zefPdf.CryptoX509.h"

#include <algorithm>
#include <climits>
#include <functional>

#include "platform/rtl/zefRtl.Base64.h"

namespace {

constexpr const char* kOidCn = "2.5.4.3";
constexpr const char* kOidO = "2.5.4.10";
constexpr const char* kOidEmail = "1.2.840.113549.1.9.1";
constexpr const char* kOidTimeStamping = "1.3.6.1.5.5.7.3.8";
constexpr const char* kOidAnyEku = "2.5.29.37.0";
constexpr const char* kOidOcspAccess = "1.3.6.1.5.5.7.48.1";
constexpr const char* kOidCaIssuers = "1.3.6.1.5.5.7.48.2";

struct TShortName {
  const char* Oid;
  const char* Name;
};
// Used only for printing in PdfNameText; an OID without an entry appears in dotted form.
const TShortName kShortNames[] = {
    {"2.5.4.3", "CN"},       {"2.5.4.6", "C"},     {"2.5.4.7", "L"},      {"2.5.4.8", "ST"},
    {"2.5.4.10", "O"},       {"2.5.4.11", "OU"},   {kOidEmail, "E"},      {"2.5.4.5", "SERIALNUMBER"},
    {"2.5.4.4", "SN"},       {"2.5.4.42", "G"},    {"2.5.4.12", "T"},     {"2.5.4.97", "OrgId"},
    {"2.5.4.9", "STREET"},   {"0.9.2342.19200300.100.1.25", "DC"},
};

std::string ByteText(const TBytes& AData) { return std::string(AData.begin(), AData.end()); }

// The first match wins. A missing attribute and an empty value both give an empty string, which
// the fallbacks in DisplayName rely on.
std::string ValueOf(const std::vector<TpdfCertificate::TNameEntry>& AEntries, std::string_view AOid) {
  for (const auto& e : AEntries)
    if (e.Oid == AOid) return e.Value;
  return {};
}

// Only selects the bucket in FByRaw; FindSame still compares the bytes, so a collision does no
// harm.
size_t HashOf(const TBytes& AData) {
  return std::hash<std::string_view>{}(std::string_view(reinterpret_cast<const char*>(AData.data()), AData.size()));
}

// SHA-1 over the subjectPublicKey bits of a SubjectPublicKeyInfo (RFC 5280 method 1).
TBytes KeyIdOf(const TBytes& ASpki) { return PdfHash(haSha1, TpdfDer::Parse(ASpki).Child(1).AsBits()); }

// ASN.1 numbers bits from the top, so mask bit i becomes 0x80 >> i. Mask 97 (bits 0, 5 and 6)
// gives 0x86 with one unused bit; mask 3 gives 0xC0 with six. DER wants the trailing zero bits
// counted as unused.
TBytes KeyUsageBits(int32_t AMask) {
  uint8_t b = 0;
  for (int i = 0; i < 7; ++i)
    if (AMask & (1 << i)) b |= static_cast<uint8_t>(0x80 >> i);
  uint8_t unused = 0;
  while (unused < 7 && !(b & (1 << unused))) ++unused;
  return DerTlv(0x03, {unused, b});
}

TBytes Extension(std::string_view AOid, bool ACritical, const TBytes& AValue) {
  std::vector<TBytes> parts{DerOid(AOid)};
  // False is the default and DER leaves defaults out, so the flag is written only when true.
  if (ACritical) parts.push_back(DerBoolean(true));
  parts.push_back(DerOctetString(AValue));
  return DerSequence(parts);
}

TBytes Rdn(std::string_view AOid, const TBytes& AValue) {
  return DerSet({DerSequence({DerOid(AOid), AValue})});
}

// Empty fields are left out. The order runs from country to e-mail, and PdfNameText prints it
// reversed, with the most specific part first.
TBytes SubjectName(const TpdfCertRequest& R) {
  std::vector<TBytes> rdns;
  if (!R.Country.empty()) rdns.push_back(Rdn("2.5.4.6", DerPrintableString(R.Country)));
  if (!R.Locality.empty()) rdns.push_back(Rdn("2.5.4.7", DerUtf8String(R.Locality)));
  if (!R.Organization.empty()) rdns.push_back(Rdn(kOidO, DerUtf8String(R.Organization)));
  if (!R.OrganizationalUnit.empty()) rdns.push_back(Rdn("2.5.4.11", DerUtf8String(R.OrganizationalUnit)));
  if (!R.CommonName.empty()) rdns.push_back(Rdn(kOidCn, DerUtf8String(R.CommonName)));
  if (!R.Email.empty()) rdns.push_back(Rdn(kOidEmail, DerIa5String(R.Email)));
  return DerSequence(rdns);
}

bool IsLeap(int32_t AYear) { return (AYear % 4 == 0 && AYear % 100 != 0) || AYear % 400 == 0; }

// AMonth must be 1 to 12, as it indexes the table directly; AddMonths ensures this with total % 12
// + 1.
int32_t DaysInMonth(int32_t AYear, int32_t AMonth) {
  static const int32_t kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return AMonth == 2 && IsLeap(AYear) ? 29 : kDays[AMonth - 1];
}

TDateTime AddMonths(TDateTime AValue, int32_t AMonths) {
  int32_t y, mo, d, h, mi, s, ms;
  DecodeDateTime(AValue, y, mo, d, h, mi, s, ms);
  // Months are counted from zero so that division and remainder split them again: January 2023
  // plus 1 is 24277, which gives year 2023, remainder 1, so February.
  const int32_t total = y * 12 + (mo - 1) + AMonths;
  y = total / 12;
  mo = total % 12 + 1;
  // Keeps the day inside the target month: 29 February 2024 plus 60 months becomes 28 February
  // 2029.
  d = std::min(d, DaysInMonth(y, mo));
  TDateTime r = 0;
  if (!TryEncodeDateTime(y, mo, d, h, mi, s, ms, r)) throw EConvertError("Ungültiges Datum.");
  return r;
}

}  // namespace

// ---- Names and helpers ----

std::vector<TpdfCertificate::TNameEntry> PdfReadName(const TpdfDer& AName) {
  // Attributes keep their encoded order, but an RDN with several attributes is flattened, so the
  // grouping is lost.
  std::vector<TpdfCertificate::TNameEntry> r;
  for (const TpdfDer& rdn : AName.Children())
    for (const TpdfDer& atv : rdn.Children()) r.push_back({atv.Child(0).AsOid(), atv.Child(1).AsString()});
  return r;
}

// Values are not escaped, so a comma inside one looks like a separator. The text is for display;
// compare names through their raw bytes.
std::string PdfNameText(const std::vector<TpdfCertificate::TNameEntry>& AEntries) {
  std::string r;
  for (auto it = AEntries.rbegin(); it != AEntries.rend(); ++it) {
    if (!r.empty()) r += ", ";
    const char* shortName = nullptr;
    for (const TShortName& s : kShortNames)
      if (it->Oid == s.Oid) shortName = s.Name;
    r += shortName ? std::string(shortName) : it->Oid;
    r += '=';
    r += it->Value;
  }
  return r;
}

// An exact comparison: names that differ only in case or string type count as different.
bool PdfSameBytes(const TBytes& A, const TBytes& B) { return A == B; }

std::string PdfPemEncode(const TBytes& AData, std::string_view ALabel) {
  const std::string b64 = Base64Encode(AData);
  std::string r = "-----BEGIN " + std::string(ALabel) + "-----\n";
  // Append stops at the end of the text, so 100 characters give lines of 64 and 36.
  for (size_t i = 0; i < b64.size(); i += 64) {
    r.append(b64, i, 64);
    r += '\n';
  }
  r += "-----END " + std::string(ALabel) + "-----\n";
  return r;
}

// ---- The certificate ----

TpdfCertificate::TpdfCertificate(const TBytes& ADer) {
  // The first parse cuts off trailing bytes, so Fingerprint and SameAs depend on the certificate
  // alone. The second runs on that shared buffer, as FTbs and FSigAlg remain nodes of its tree.
  FRaw = std::make_shared<const TBytes>(TpdfDer::Parse(ADer).Raw());
  const TpdfDer root = TpdfDer::Parse(FRaw, 0);
  FTbs = root.Child(0);
  FSigAlg = root.Child(1);
  FSignature = root.Child(2).AsBits();
  const std::vector<TpdfDer> tbs = FTbs.Children();
  // Turns a missing field into EpdfAsn1 instead of an access past the end of the vector.
  auto child = [&](size_t i) -> const TpdfDer& {
    if (i >= tbs.size()) throw EpdfAsn1(Format("ASN.1: Element %d fehlt.", {static_cast<int>(i)}));
    return tbs[i];
  };
  size_t k = 0;
  if (child(0).IsContext(0)) {
    const int64_t v = child(0).Inner().AsInt();
    // The range check comes before the narrowing cast. The encoded number is one below the
    // version, so 2 means version 3.
    if (v < 0 || v > 100) throw EpdfAsn1("ASN.1: ungültige Version.");
    FVersion = static_cast<int32_t>(v) + 1;
    k = 1;
  }
  // k is 1 if a version was present and 0 otherwise; all later fields are placed relative to it.
  FSerial = child(k).AsBig();
  (void)child(k + 1);
  FIssuerRaw = child(k + 2).Raw();
  FIssuer = PdfReadName(child(k + 2));
  FNotBefore = child(k + 3).Child(0).AsTime();
  FNotAfter = child(k + 3).Child(1).AsTime();
  FSubjectRaw = child(k + 4).Raw();
  FSubject = PdfReadName(child(k + 4));
  FSpkiRaw = child(k + 5).Raw();
  // A key that cannot be used does not stop the certificate from being read; names, dates and
  // extensions remain available with an empty key.
  try {
    FPublicKey = TpdfPublicKey::FromSpki(child(k + 5));
  } catch (const EpdfCrypto&) {
    FPublicKey = TpdfPublicKey{};
  }
  // Optional unique identifiers may come before the extensions, so the tag [3] is searched for
  // rather than a fixed position.
  for (size_t i = k + 6; i < tbs.size(); ++i)
    if (tbs[i].IsContext(3)) ReadExtensions(tbs[i].Inner());
}

void TpdfCertificate::ReadExtensions(const TpdfDer& AExts) {
  for (const TpdfDer& ext : AExts.Children()) {
    const std::vector<TpdfDer> parts = ext.Children();
    if (parts.size() < 2) throw EpdfAsn1(Format("ASN.1: Element %d fehlt.", {1}));
    const std::string oid = parts[0].AsOid();
    TpdfDer v;
    // The content is taken from the last part, since the critical flag between OID and value is
    // optional.
    if (!TpdfDer::TryParse(parts.back().Content(), v)) continue;  // not DER at all: skipped
    if (oid == "2.5.29.15") {
      FHasKeyUsage = true;
      const TBytes bits = v.AsBits();
      // An extension without any bits leaves the mask at 0 while FHasKeyUsage is true, so
      // PdfCheckChain refuses such an issuer, unlike one without the extension.
      FKeyUsage = 0;
      if (!bits.empty())
        for (int i = 0; i < 7; ++i)
          if (bits[0] & (0x80 >> i)) FKeyUsage |= 1 << i;
    } else if (oid == "2.5.29.19") {
      // Both fields are optional and are told apart by tag; an empty SEQUENCE changes nothing.
      for (const TpdfDer& c : v.Children()) {
        if (c.FTag == 0x01) FIsCA = c.AsBool();
        // A negative length is no limit of its own; read it as the tightest one.
        if (c.FTag == 0x02) FPathLen = static_cast<int32_t>(std::clamp<int64_t>(c.AsInt(), 0, INT32_MAX));
      }
    } else if (oid == "2.5.29.14") {
      FSubjectKeyId = v.AsOctets();
    } else if (oid == "2.5.29.35") {
      // Only the key identifier [0] is kept. Without it FAuthorityKeyId stays empty and IsIssuedBy
      // skips that comparison.
      for (const TpdfDer& c : v.Children())
        if (c.IsContext(0)) {
          FAuthorityKeyId = c.Content();
          break;
        }
    } else if (oid == "1.3.6.1.5.5.7.1.1") {
      for (const TpdfDer& ad : v.Children()) {
        const TpdfDer loc = ad.Child(1);
        // Only locations given as a URI, tag [6], are kept.
        if (!loc.IsContext(6)) continue;
        const std::string method = ad.Child(0).AsOid();
        if (method == kOidOcspAccess) FOcspUrls.push_back(ByteText(loc.Content()));
        if (method == kOidCaIssuers) FCaIssuerUrls.push_back(ByteText(loc.Content()));
      }
    } else if (oid == "2.5.29.31") {
      // The URI lies under two nested [0] tags, distributionPoint and fullName. URIs from several
      // points end up in one list.
      for (const TpdfDer& dp : v.Children())
        for (const TpdfDer& field : dp.Children()) {
          if (!field.IsContext(0)) continue;
          for (const TpdfDer& fullName : field.Children()) {
            if (!fullName.IsContext(0)) continue;
            for (const TpdfDer& gn : fullName.Children())
              if (gn.IsContext(6)) FCrlUrls.push_back(ByteText(gn.Content()));
          }
          break;
        }
    } else if (oid == "2.5.29.37") {
      for (const TpdfDer& c : v.Children()) FExtKeyUsage.push_back(c.AsOid());
    } else if (oid == "2.5.29.32") {
      for (const TpdfDer& c : v.Children()) FPolicies.push_back(c.Child(0).AsOid());
    } else if (oid == "1.3.6.1.5.5.7.1.3") {
      for (const TpdfDer& c : v.Children())
        if (c.Child(0).AsOid() == "0.4.0.1862.1.1") FQualified = true;
    } else if (oid == "1.3.6.1.5.5.7.48.1.5") {
      FOcspNoCheck = true;
    } else if (oid == "2.5.29.17") {
      for (const TpdfDer& gn : v.Children())
        if (gn.IsContext(1)) FEmails.push_back(ByteText(gn.Content()));
    }
  }
}

std::string TpdfCertificate::Issuer() const { return PdfNameText(FIssuer); }
std::string TpdfCertificate::Subject() const { return PdfNameText(FSubject); }
std::string TpdfCertificate::SubjectValue(std::string_view AOid) const { return ValueOf(FSubject, AOid); }
std::string TpdfCertificate::IssuerValue(std::string_view AOid) const { return ValueOf(FIssuer, AOid); }

// Falls back from common name to organization, e-mail and finally the whole subject; the result is
// empty only if all of them are.
std::string TpdfCertificate::DisplayName() const {
  std::string r = SubjectValue(kOidCn);
  if (r.empty()) r = SubjectValue(kOidO);
  if (r.empty()) r = Email();
  if (r.empty()) r = Subject();
  return r;
}

std::string TpdfCertificate::IssuerDisplayName() const {
  std::string r = IssuerValue(kOidCn);
  if (r.empty()) r = IssuerValue(kOidO);
  if (r.empty()) r = Issuer();
  return r;
}

std::string TpdfCertificate::Email() const {
  std::string r = SubjectValue(kOidEmail);
  if (r.empty() && !FEmails.empty()) r = FEmails.front();
  return r;
}

bool TpdfCertificate::HasExtKeyUsage(std::string_view AOid) const {
  return std::find(FExtKeyUsage.begin(), FExtKeyUsage.end(), AOid) != FExtKeyUsage.end();
}

// Compares names only. Being self-signed also takes a signature check with the own key, as
// FindIssuerOf does.
bool TpdfCertificate::IsSelfIssued() const { return PdfSameBytes(FIssuerRaw, FSubjectRaw); }

// Crypto and ASN.1 errors count as a failed signature, so a search through several candidates can
// go on.
bool TpdfCertificate::VerifySignatureWith(const TpdfPublicKey& AKey) const {
  try {
    return PdfVerifyWithAlgorithm(AKey, FSigAlg, haSha256, TbsRaw(), FSignature);
  } catch (const EpdfCrypto&) {
    return false;
  } catch (const EpdfAsn1&) {
    return false;
  }
}

bool TpdfCertificate::IsIssuedBy(const TpdfCertificate& ACandidate) const {
  if (!PdfSameBytes(FIssuerRaw, ACandidate.FSubjectRaw)) return false;
  // Key identifiers are compared only if both sides have one. They separate issuers that share a
  // name but use different keys; the signature then decides.
  if (!FAuthorityKeyId.empty() && !ACandidate.FSubjectKeyId.empty() &&
      !PdfSameBytes(FAuthorityKeyId, ACandidate.FSubjectKeyId))
    return false;
  return VerifySignatureWith(ACandidate.FPublicKey);
}

std::string TpdfCertificate::Fingerprint(TpdfHashAlg AAlg) const {
  static const char* kHex = "0123456789ABCDEF";
  std::string r;
  for (uint8_t b : PdfHash(AAlg, *FRaw)) {
    r += kHex[b >> 4];
    r += kHex[b & 15];
  }
  return r;
}

bool TpdfCertificate::SameAs(const TpdfCertificate* AOther) const {
  return AOther != nullptr && (AOther == this || PdfSameBytes(*FRaw, *AOther->FRaw));
}

std::string TpdfCertificate::ToPem() const { return PdfPemEncode(*FRaw, "CERTIFICATE"); }

// ---- Lists ----

TpdfCertificate* TpdfCertificateList::FindSame(const TpdfCertificate& ACert) const {
  // Certificates with equal hashes share a range, so each candidate is compared in full.
  auto [lo, hi] = FByRaw.equal_range(HashOf(ACert.Raw()));
  for (auto it = lo; it != hi; ++it)
    if (it->second->SameAs(&ACert)) return it->second;
  return nullptr;
}

// Both containers must change together: FItems keeps the order, FByRaw serves FindSame. Callers
// check for duplicates first.
void TpdfCertificateList::Append(TpdfCertificate* ACert) {
  FItems.push_back(ACert);
  FByRaw.emplace(HashOf(ACert->Raw()), ACert);
}

// Takes ownership. For a duplicate the passed object is destroyed and the listed one returned, so
// callers must go on with the returned pointer.
TpdfCertificate* TpdfCertificateList::AddUnique(std::unique_ptr<TpdfCertificate> ACert) {
  if (!ACert) return nullptr;
  if (TpdfCertificate* listed = FindSame(*ACert)) {
    // The very object can only be listed here when the list already owns it.
    if (listed == ACert.get()) (void)ACert.release();
    return listed;
  }
  TpdfCertificate* p = ACert.get();
  FOwned.push_back(std::move(ACert));
  Append(p);
  return p;
}

// Does not take ownership: a newly listed certificate must outlive its use in the list.
TpdfCertificate* TpdfCertificateList::AddUnique(TpdfCertificate* ACert) {
  if (!ACert) return nullptr;
  if (TpdfCertificate* listed = FindSame(*ACert)) return listed;
  Append(ACert);
  return ACert;
}

std::vector<TpdfCertificate*> TpdfCertificateList::FindBySubject(const TBytes& ASubjectRaw) const {
  std::vector<TpdfCertificate*> r;
  for (TpdfCertificate* c : FItems)
    if (PdfSameBytes(c->SubjectRaw(), ASubjectRaw)) r.push_back(c);
  return r;
}

const TpdfCertificate* TpdfCertificateList::FindIssuerOf(const TpdfCertificate& ACert) const {
  for (const TpdfCertificate* c : FindBySubject(ACert.IssuerRaw()))
    if (!c->SameAs(&ACert) && ACert.IsIssuedBy(*c)) return c;
  // A self-signed certificate is its own issuer, and the result then points to the argument, not
  // to a list entry. A loop climbing the chain must stop there.
  if (ACert.IsSelfIssued() && ACert.VerifySignatureWith(ACert.PublicKey())) return &ACert;
  return nullptr;
}

bool TpdfCertificateList::Contains(const TpdfCertificate* ACert) const { return ACert && FindSame(*ACert); }

void TpdfCertificateList::Clear() {
  // The plain pointers go first, so none is left pointing to a certificate that FOwned has
  // destroyed. Pointers handed out earlier to owned certificates become invalid.
  FItems.clear();
  FByRaw.clear();
  FOwned.clear();
}

std::vector<TBytes> PdfPemDecode(std::string_view AText, std::string_view ALabel) {
  const std::string begin = "-----BEGIN " + std::string(ALabel) + "-----";
  const std::string end = "-----END " + std::string(ALabel) + "-----";
  std::vector<TBytes> r;
  size_t pos = AText.find(begin);
  while (pos != std::string_view::npos) {
    const size_t stop = AText.find(end, pos);
    // A block without its end line is dropped, while those decoded before it are kept.
    if (stop == std::string_view::npos) break;
    const size_t body = pos + begin.size();
    TBytes der;
    // The end marker can share its dashes with the begin marker and so start before body; the test
    // keeps stop - body from wrapping around.
    if (!Base64TryDecodeLenient(body <= stop ? AText.substr(body, stop - body) : std::string_view{}, der))
      throw EConvertError("Ungültige Base64-Daten.");
    r.push_back(std::move(der));
    pos = AText.find(begin, stop);
  }
  return r;
}

std::vector<std::unique_ptr<TpdfCertificate>> PdfCertificatesFromBytes(const TBytes& ABytes) {
  std::vector<std::unique_ptr<TpdfCertificate>> r;
  if (ABytes.empty()) return r;
  // 0x30 is the SEQUENCE tag that starts a DER certificate; other input is searched as PEM text
  // and may yield an empty list.
  if (ABytes[0] == 0x30) {
    r.push_back(std::make_unique<TpdfCertificate>(ABytes));
    return r;
  }
  const std::string_view text(reinterpret_cast<const char*>(ABytes.data()), ABytes.size());
  // Plain blocks come before trusted ones, whatever their order in the text. Extra data behind the
  // certificate in a trusted block is dropped by the constructor.
  for (const char* label : {"CERTIFICATE", "TRUSTED CERTIFICATE"})
    for (const TBytes& der : PdfPemDecode(text, label)) r.push_back(std::make_unique<TpdfCertificate>(der));
  return r;
}

// AChain runs from the leaf upwards. The check stops at the first problem, so AProblem describes
// only that one.
bool PdfCheckChain(const std::vector<const TpdfCertificate*>& AChain, TDateTime ATime, std::string_view APurposeOid,
                   std::string& AProblem) {
  AProblem.clear();
  if (AChain.empty() || !AChain.front()) {
    AProblem = "Keine Zertifikatskette.";
    return false;
  }
  int32_t intermediates = 0;  // non-self-issued certificates below the current issuer
  for (size_t i = 0; i < AChain.size(); ++i) {
    const TpdfCertificate* c = AChain[i];
    if (!c) {
      AProblem = "Lücke in der Zertifikatskette.";
      return false;
    }
    if (!c->ValidAt(ATime)) {
      AProblem = Format("Zertifikat „%s“ ist zum Prüfzeitpunkt nicht gültig.", {c->DisplayName()});
      return false;
    }
    // The leaf needs no CA rights and is not counted as an intermediate.
    if (i == 0) continue;
    if (!c->IsCA()) {
      AProblem = Format("Aussteller „%s“ ist keine Zertifizierungsstelle.", {c->DisplayName()});
      return false;
    }
    if (c->HasKeyUsage() && !(c->KeyUsage() & kKuKeyCertSign)) {
      AProblem = Format("Aussteller „%s“ darf keine Zertifikate signieren.", {c->DisplayName()});
      return false;
    }
    // A negative length means no limit. With leaf, sub-CA and root, the count is 1 at the root, so
    // a limit of 0 fails there and 1 passes.
    if (c->PathLen() >= 0 && intermediates > c->PathLen()) {
      AProblem = Format("Pfadlänge von „%s“ überschritten.", {c->DisplayName()});
      return false;
    }
    // Counted after the test, so a certificate never uses up its own limit.
    if (!c->IsSelfIssued()) ++intermediates;
  }
  const TpdfCertificate* leaf = AChain.front();
  // A leaf without extended key usage is allowed for every purpose, and an empty APurposeOid skips
  // the test.
  if (!APurposeOid.empty() && !leaf->ExtKeyUsage().empty() && !leaf->HasExtKeyUsage(APurposeOid) &&
      !leaf->HasExtKeyUsage(kOidAnyEku)) {
    AProblem = Format("Zertifikat „%s“ ist für diesen Zweck (%s) nicht zugelassen.",
                      {leaf->DisplayName(), std::string(APurposeOid)});
    return false;
  }
  return true;
}

// ---- Issuing ----

TpdfCertRequest TpdfCertRequest::Create(std::string_view ACommonName) { return Create(ACommonName, NowUTC()); }

TpdfCertRequest TpdfCertRequest::Create(std::string_view ACommonName, TDateTime ANowUtc) {
  TpdfCertRequest r;
  r.CommonName = std::string(ACommonName);
  // Starting five minutes early lets a verifier whose clock runs slightly slow accept the new
  // certificate. The 60 months count from this earlier time.
  r.NotBefore = IncMinute(ANowUtc, -5);
  r.NotAfter = AddMonths(r.NotBefore, 60);
  r.Hash = haSha256;
  return r;
}

// AKey signs, while ASubjectKey is the key being certified. AKey must belong to AIssuer or, if
// that is null, to ASubjectKey; the two are not compared here.
std::unique_ptr<TpdfCertificate> PdfCreateCertificate(const TpdfCertRequest& ARequest,
                                                      const TpdfPublicKey& ASubjectKey,
                                                      const TpdfCertificate* AIssuer, const TpdfPrivateKey& AKey) {
  const TpdfCertRequest& R = ARequest;
  if (!AKey.IsValid()) throw EpdfCrypto("Kein privater Schlüssel.");
  TpdfBig serial = R.Serial;
  if (serial.IsZero()) {
    TBytes b = PdfRandomBytes(16);
    // The first byte ends up between 0x10 and 0x7F (0xE3 becomes 0x73), so the serial is positive,
    // not zero and always 16 bytes long.
    b[0] = static_cast<uint8_t>((b[0] | 0x10) & 0x7F);
    serial = TpdfBig::FromBytes(b);
  }
  const TBytes subject = SubjectName(R);
  const TBytes issuer = AIssuer ? AIssuer->SubjectRaw() : subject;
  const TBytes spki = ASubjectKey.Spki();
  const TBytes ski = KeyIdOf(spki);
  TBytes aki = ski;
  // The issuer's identifier is copied as it stands, since IsIssuedBy compares the two; hashing its
  // key is only the fallback.
  if (AIssuer) aki = AIssuer->SubjectKeyId().empty() ? KeyIdOf(AIssuer->SpkiRaw()) : AIssuer->SubjectKeyId();
  // The default for a CA is 97, digital signature with certificate and CRL signing; otherwise it
  // is 3, digital signature and non-repudiation.
  const int32_t usage = R.KeyUsage != 0 ? R.KeyUsage : (R.IsCA ? 97 : 3);

  std::vector<TBytes> exts;
  // An empty SEQUENCE means "not a CA", because DER leaves out the default. No path length is
  // written, so an issued CA has no limit of its own.
  exts.push_back(Extension("2.5.29.19", true, DerSequence(R.IsCA ? std::vector<TBytes>{DerBoolean(true)}
                                                                  : std::vector<TBytes>{})));
  exts.push_back(Extension("2.5.29.15", true, KeyUsageBits(usage)));
  exts.push_back(Extension("2.5.29.14", false, DerOctetString(ski)));
  exts.push_back(Extension("2.5.29.35", false, DerSequence({DerTlv(0x80, aki)})));
  if (!R.ExtKeyUsage.empty()) {
    std::vector<TBytes> oids;
    for (const std::string& o : R.ExtKeyUsage) oids.push_back(DerOid(o));
    // Time stamping requires this extension to be critical; the first listed purpose decides.
    exts.push_back(Extension("2.5.29.37", R.ExtKeyUsage.front() == kOidTimeStamping, DerSequence(oids)));
  }
  if (!R.Email.empty())
    exts.push_back(Extension("2.5.29.17", false, DerSequence({DerTlv(0x81, TBytes(R.Email.begin(), R.Email.end()))})));
  if (!R.OcspUrl.empty() || !R.CaIssuerUrl.empty()) {
    std::vector<TBytes> ads;
    if (!R.OcspUrl.empty())
      ads.push_back(DerSequence({DerOid(kOidOcspAccess), DerTlv(0x86, TBytes(R.OcspUrl.begin(), R.OcspUrl.end()))}));
    if (!R.CaIssuerUrl.empty())
      ads.push_back(
          DerSequence({DerOid(kOidCaIssuers), DerTlv(0x86, TBytes(R.CaIssuerUrl.begin(), R.CaIssuerUrl.end()))}));
    exts.push_back(Extension("1.3.6.1.5.5.7.1.1", false, DerSequence(ads)));
  }
  if (!R.CrlUrl.empty()) {
    const TBytes uri = DerTlv(0x86, TBytes(R.CrlUrl.begin(), R.CrlUrl.end()));
    exts.push_back(Extension("2.5.29.31", false, DerSequence({DerSequence({DerTlv(0xA0, DerTlv(0xA0, uri))})})));
  }

  const TpdfHashAlg hash = R.Hash == haNone ? haSha256 : R.Hash;
  // The same bytes go into the signed part and the outer SEQUENCE, as X.509 requires both
  // algorithm fields to be equal.
  const TBytes sigAlg = PdfSigAlgId(AKey.KeyType, hash);
  const TBytes tbs = DerSequence({DerExplicit(0, DerInt64(2)), DerInteger(serial), sigAlg, issuer,
                                  DerSequence({DerTime(R.NotBefore), DerTime(R.NotAfter)}), subject, spki,
                                  DerExplicit(3, DerSequence(exts))});
  // The hash covers exactly the bytes placed in the result, so tbs must not be built again after
  // signing.
  const TBytes sig = PdfSignWithKey(AKey, hash, PdfHash(hash, tbs));
  // The finished bytes go through the normal parser, so the returned object is filled like one
  // read from a file.
  return std::make_unique<TpdfCertificate>(DerSequence({tbs, sigAlg, DerBitString(sig)}));
}
