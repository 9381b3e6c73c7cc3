// Enveloped XAdES signatures of invoice XML, their check, and ".p7m" containers.
#include "einvoice/sign/zefEInvoice.Sign.h"

#include <algorithm>
#include <cstdio>

#include "platform/rtl/zefRtl.Base64.h"
#include "platform/rtl/zefRtl.Unicode.h"

namespace {

// The narrow text serves for building the signature and for the byte scan in EiIsSigned, the
// UTF-16 one for queries on the tree. It is also the front part of algorithm URIs, as in kDs +
// "sha1".
constexpr const char* kDs = "http://www.w3.org/2000/09/xmldsig#";
constexpr std::u16string_view kDs16 = u"http://www.w3.org/2000/09/xmldsig#";
constexpr std::u16string_view kXades16 = u"http://uri.etsi.org/01903/v1.3.2#";
// Used only as a second try when SigningTime is not found in the other namespace.
constexpr std::u16string_view kXades141_16 = u"http://uri.etsi.org/01903/v1.4.1#";
constexpr const char* kC14n = "http://www.w3.org/TR/2001/REC-xml-c14n-20010315";
constexpr const char* kSha256 = "http://www.w3.org/2001/04/xmlenc#sha256";
constexpr std::u16string_view kEnveloped16 = u"http://www.w3.org/2000/09/xmldsig#enveloped-signature";

std::string U8(std::u16string_view s) { return Utf16ToUtf8(s); }
std::u16string U16(std::string_view s) { return Utf8ToUtf16(s); }

// SHA-256 and then Base64, the content that SignatureText expects for each DigestValue of a
// reference and of the certificate.
std::string Digest64(const TBytes& AData) { return EiBase64(PdfHash(haSha256, AData)); }

std::string TwoDigits(int32_t v) {
  char b[8];
  std::snprintf(b, sizeof b, "%02d", v);
  return b;
}

// The caller must pass UTC, as the Z is appended without any conversion. Milliseconds are dropped,
// and hour 7, minute 8, second 9 come out as "07:08:09Z".
std::string TimeText(TDateTime AUtc) {
  int32_t y, mo, d, h, mi, s, ms;
  DecodeDateTime(AUtc, y, mo, d, h, mi, s, ms);
  char b[32];
  std::snprintf(b, sizeof b, "%04d-%s-%sT%s:%s:%sZ", y, TwoDigits(mo).c_str(), TwoDigits(d).c_str(),
                TwoDigits(h).c_str(), TwoDigits(mi).c_str(), TwoDigits(s).c_str());
  return b;
}

// The declared encoding of a leading XML declaration; empty when none is declared.
std::string DeclaredEncoding(std::string_view AText) {
  // The declaration must stand at the very start, which is why EiSignXml removes a byte order mark
  // before it calls this.
  if (AText.substr(0, 5) != "<?xml") return {};
  const size_t end = AText.find("?>");
  if (end == std::string_view::npos) return {};
  const std::string_view decl = AText.substr(0, end);
  const size_t at = decl.find("encoding");
  if (at == std::string_view::npos) return {};
  // Skips the eight letters of "encoding", then blanks and '='. What follows must be a quote, and
  // the same kind of quote has to close the value.
  size_t i = at + 8;
  while (i < decl.size() && (decl[i] == ' ' || decl[i] == '\t' || decl[i] == '\r' || decl[i] == '\n' || decl[i] == '='))
    ++i;
  if (i >= decl.size() || (decl[i] != '"' && decl[i] != '\'')) return {};
  const size_t close = decl.find(decl[i], i + 1);
  if (close == std::string_view::npos) return {};
  std::string enc(decl.substr(i + 1, close - i - 1));
  // Upper case makes "utf-8" and "UTF-8" compare equal. The cast to unsigned char is needed
  // because toupper is undefined for negative values.
  for (char& c : enc) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return enc;
}

// The values that are known only after the signature has been placed in the document. The "x"
// placeholders matter: with an empty text the parser would create no text node, and SetText would
// have nothing to replace.
struct TSigValues {
  std::string DocDigest = "x", PropsDigest = "x", KeyDigest = "x", Value = "x";
};

// Everything that is settled before hashing and must be the same in both SignatureText calls. The
// strings go into the markup as they are, so Issuer must already be escaped and Certs must be
// complete elements. Options is not owned and has to outlive the object.
struct TSigParts {
  std::string Id, Method, Time, Certs, CertDigest, Issuer, Serial;
  const TeiXadesOptions* Options = nullptr;
};

// Depends on its two arguments alone. EiSignXml calls it once with placeholders and once with the
// real values, and the digests hold only because the two texts differ in nothing but those values.
// Anything random or taken from the clock therefore belongs in TSigParts, not in here.
std::string SignatureText(const TSigParts& A, const TSigValues& V) {
  const std::string& id = A.Id;
  const std::string dm = std::string("<ds:DigestMethod Algorithm=\"") + kSha256 + "\"></ds:DigestMethod>";
  std::string s;
  s.reserve(4096 + A.Certs.size());
  s += std::string("<ds:Signature xmlns:ds=\"") + kDs + "\" Id=\"Signature-" + id + "\">";
  s += "<ds:SignedInfo Id=\"SignedInfo-" + id + "\">";
  s += std::string("<ds:CanonicalizationMethod Algorithm=\"") + kC14n + "\"></ds:CanonicalizationMethod>";
  s += "<ds:SignatureMethod Algorithm=\"" + A.Method + "\"></ds:SignatureMethod>";
  // The empty URI means the whole document, and the enveloped-signature transform takes this
  // signature out of it again. The Id is needed by the DataObjectFormat further down, which refers
  // to it.
  s += "<ds:Reference Id=\"Reference-" + id + "\" Type=\"" + kDs + "Object\" URI=\"\">";
  s += std::string("<ds:Transforms><ds:Transform Algorithm=\"") + kDs +
       "enveloped-signature\"></ds:Transform></ds:Transforms>";
  s += dm + "<ds:DigestValue>" + V.DocDigest + "</ds:DigestValue></ds:Reference>";
  // The order document, SignedProperties, KeyInfo is fixed: EiSignXml fills in the digests by
  // position.
  s += "<ds:Reference Type=\"http://uri.etsi.org/01903#SignedProperties\" URI=\"#SignedProperties-" + id + "\">";
  s += dm + "<ds:DigestValue>" + V.PropsDigest + "</ds:DigestValue></ds:Reference>";
  // This reference puts the certificates in KeyInfo under the signature as well.
  s += "<ds:Reference URI=\"#KeyInfo-" + id + "\">";
  s += dm + "<ds:DigestValue>" + V.KeyDigest + "</ds:DigestValue></ds:Reference>";
  s += "</ds:SignedInfo>";
  s += "<ds:SignatureValue Id=\"SignatureValue-" + id + "\">" + V.Value + "</ds:SignatureValue>";
  s += "<ds:KeyInfo Id=\"KeyInfo-" + id + "\"><ds:X509Data>" + A.Certs + "</ds:X509Data></ds:KeyInfo>";
  s += "<ds:Object><xades:QualifyingProperties xmlns:xades=\"http://uri.etsi.org/01903/v1.3.2#\" Target=\"#Signature-" +
       id + "\">";
  s += "<xades:SignedProperties Id=\"SignedProperties-" + id + "\"><xades:SignedSignatureProperties>";
  s += "<xades:SigningTime>" + A.Time + "</xades:SigningTime>";
  s += "<xades:SigningCertificate><xades:Cert><xades:CertDigest>" + dm + "<ds:DigestValue>" + A.CertDigest +
       "</ds:DigestValue></xades:CertDigest><xades:IssuerSerial><ds:X509IssuerName>" + A.Issuer +
       "</ds:X509IssuerName><ds:X509SerialNumber>" + A.Serial +
       "</ds:X509SerialNumber></xades:IssuerSerial></xades:Cert></xades:SigningCertificate>";
  const TeiXadesOptions& o = *A.Options;
  // The policy hash is a constant with its own SHA-1 method, independent of the SHA-256 used for
  // the references.
  if (o.Policy == xpFacturae31) {
    s += std::string("<xades:SignaturePolicyIdentifier><xades:SignaturePolicyId><xades:SigPolicyId><xades:Identifier>") +
         kFacturaePolicyId +
         "</xades:Identifier><xades:Description>Política de Firma FacturaE v3.1</xades:Description>"
         "</xades:SigPolicyId><xades:SigPolicyHash><ds:DigestMethod Algorithm=\"" +
         kDs + "sha1\"></ds:DigestMethod><ds:DigestValue>Ohixl6upD6av8N7pEvDABhEL6hM=</ds:DigestValue>"
         "</xades:SigPolicyHash></xades:SignaturePolicyId></xades:SignaturePolicyIdentifier>";
  }
  // An empty role leaves out the whole element instead of writing an empty one; the description
  // below is treated alike. Both are free text and need escaping.
  if (!o.SignerRole.empty())
    s += "<xades:SignerRole><xades:ClaimedRoles><xades:ClaimedRole>" + CXmlEscape(o.SignerRole) +
         "</xades:ClaimedRole></xades:ClaimedRoles></xades:SignerRole>";
  s += "</xades:SignedSignatureProperties><xades:SignedDataObjectProperties>";
  s += "<xades:DataObjectFormat ObjectReference=\"#Reference-" + id + "\">";
  if (!o.Description.empty()) s += "<xades:Description>" + CXmlEscape(o.Description) + "</xades:Description>";
  s += "<xades:MimeType>text/xml</xades:MimeType><xades:Encoding>UTF-8</xades:Encoding></xades:DataObjectFormat>";
  s += "</xades:SignedDataObjectProperties></xades:SignedProperties></xades:QualifyingProperties></ds:Object>";
  s += "</ds:Signature>";
  return s;
}

TBytes Utf8Bytes(const std::string& s) { return TBytes(s.begin(), s.end()); }

std::string CanonDigest64(TCanon& ACanon, const TCNode* ANode) {
  return Digest64(Utf8Bytes(ACanon.Subtree(ANode)));
}

// Replaces the text of an existing first child and creates none; a null or childless element is
// left alone. The placeholders of TSigValues make sure that a text child is there.
void SetText(TCNode* AElement, const std::string& AText) {
  if (AElement && !AElement->Children.empty()) AElement->Children[0]->Text = U16(AText);
}

[[noreturn]] void NoRoot() { throw Exception("Wurzelelement nicht gefunden."); }

}  // namespace

TeiXadesOptions TeiXadesOptions::Facturae() {
  TeiXadesOptions o;
  o.Policy = xpFacturae31;
  o.SignerRole = "emisor";
  o.Description = "Factura electrónica";
  return o;
}

TeiXadesOptions TeiXadesOptions::Bes() { return TeiXadesOptions(); }

// Scans the bytes without parsing, so it also answers for input that is not well-formed. Both the
// signature namespace and a Signature tag are required; the tag may have any prefix or none.
bool EiIsSigned(const TBytes& ADocument) {
  const std::string_view t(reinterpret_cast<const char*>(ADocument.data()), ADocument.size());
  return t.find(kDs) != std::string_view::npos &&
         (t.find(":Signature ") != std::string_view::npos || t.find(":Signature>") != std::string_view::npos ||
          t.find("<Signature ") != std::string_view::npos);
}

// Eight random bytes become 16 hex digits, the high half of each byte first: 0xA3 gives "a3".
// SignatureText puts a word such as "Signature-" in front, so no Id starts with a digit, which XML
// would not allow.
std::string EiNewSignatureId() {
  static const char* kHex = "0123456789abcdef";
  std::string s;
  for (uint8_t b : PdfRandomBytes(8)) {
    s.push_back(kHex[b >> 4]);
    s.push_back(kHex[b & 15]);
  }
  return s;
}

std::string EiBase64(const TBytes& AData) { return Base64Encode(AData); }

// Blanks and line breaks are removed first because Base64 in XML is often wrapped. Undecodable
// text gives an empty result and no exception, so callers see a bad value as empty bytes.
TBytes EiUnbase64(std::string_view AText) {
  std::string clean;
  clean.reserve(AText.size());
  for (char c : AText)
    if (c != '\r' && c != '\n' && c != ' ' && c != '\t') clean.push_back(c);
  TBytes out;
  if (!Base64TryDecode(clean, out)) out.clear();
  return out;
}

// Works character by character, so the "&" of an entity just written is not escaped again. Bytes
// of multi-byte UTF-8 characters pass through unchanged.
std::string CXmlEscape(std::string_view AText) {
  std::string s;
  s.reserve(AText.size());
  for (char c : AText) {
    switch (c) {
      case '&': s += "&amp;"; break;
      case '<': s += "&lt;"; break;
      case '>': s += "&gt;"; break;
      case '"': s += "&quot;"; break;
      default: s.push_back(c);
    }
  }
  return s;
}

// Converts by repeated division by 10, so numbers longer than any integer type work. For "1F" the
// first pass leaves 03 with remainder 1, the second leaves 00 with remainder 3; the remainders
// "13" reversed give "31".
std::string EiHexToDecimal(std::string_view AHex) {
  std::vector<uint8_t> digits;
  // Characters that are no hex digits, such as separators, are ignored; if nothing remains the
  // result is "0".
  for (char c : AHex) {
    if (c >= '0' && c <= '9') digits.push_back(static_cast<uint8_t>(c - '0'));
    else if (c >= 'a' && c <= 'f') digits.push_back(static_cast<uint8_t>(c - 'a' + 10));
    else if (c >= 'A' && c <= 'F') digits.push_back(static_cast<uint8_t>(c - 'A' + 10));
  }
  if (digits.empty()) return "0";
  std::string out;
  bool any = true;
  while (any) {
    uint32_t carry = 0;
    any = false;
    for (uint8_t& d : digits) {
      // carry is at most 9 and d at most 15, so v is at most 159 and v / 10 is again a single hex
      // digit.
      const uint32_t v = d + 16 * carry;
      d = static_cast<uint8_t>(v / 10);
      carry = v % 10;
      any = any || d != 0;
    }
    out.push_back(static_cast<char>('0' + carry));
  }
  // Leading zeros cannot arise except for the value 0 itself.
  while (out.size() > 1 && out.back() == '0') out.pop_back();
  // The remainders arrive with the lowest decimal digit first.
  std::reverse(out.begin(), out.end());
  return out;
}

// Width of one signature half in bytes. P-521 needs 66, since 65 bytes hold only 520 bits. Curves
// not listed get 32.
int32_t EiCurveBytes(TpdfCurveId ACurve) {
  switch (ACurve) {
    case ecP384:
    case ecBp384: return 48;
    case ecP521: return 66;
    case ecBp512: return 64;
    default: return 32;
  }
}

// Turns the DER sequence of r and s into the plain concatenation that XML signatures carry, each
// half filled up to AWidth bytes.
TBytes EiEcdsaDerToRaw(const TBytes& ADer, int32_t AWidth) {
  const TpdfDer seq = TpdfDer::Parse(ADer);
  TBytes out;
  for (int32_t i = 0; i < 2; ++i) {
    TBytes v = seq.Child(i).Content();
    // DER integers vary in length: a zero byte is put in front when the top bit is set, and small
    // values are shorter. With a width of 32, a 33-byte value loses its leading zero and a 31-byte
    // value gains one.
    size_t skip = 0;
    while (v.size() - skip > 1 && v[skip] == 0) ++skip;
    v.erase(v.begin(), v.begin() + static_cast<std::ptrdiff_t>(skip));
    if (static_cast<int32_t>(v.size()) < AWidth) v.insert(v.begin(), static_cast<size_t>(AWidth) - v.size(), 0);
    out.insert(out.end(), v.begin(), v.end());
  }
  return out;
}

// Encodes an unsigned big-endian number. Surplus leading zeros go, but one byte always stays; a
// zero is put back if the top bit is set, as DER would otherwise read a negative number. The bytes
// 00 00 80 become 02 02 00 80.
TBytes EiDerInteger(const TBytes& AValue) {
  size_t skip = 0;
  while (AValue.size() - skip > 1 && AValue[skip] == 0) ++skip;
  TBytes v(AValue.begin() + static_cast<std::ptrdiff_t>(skip), AValue.end());
  if (!v.empty() && (v[0] & 0x80)) v.insert(v.begin(), 0);
  return DerTlv(0x02, v);
}

// Reverse of EiEcdsaDerToRaw. Both halves have the same width, so the middle of the input
// separates r from s and the curve need not be known.
TBytes EiEcdsaRawToDer(const TBytes& ARaw) {
  const size_t n = ARaw.size() / 2;
  const TBytes r(ARaw.begin(), ARaw.begin() + static_cast<std::ptrdiff_t>(n));
  const TBytes s(ARaw.begin() + static_cast<std::ptrdiff_t>(n), ARaw.begin() + static_cast<std::ptrdiff_t>(2 * n));
  return DerTlv(0x30, DerConcat({EiDerInteger(r), EiDerInteger(s)}));
}

// Builds the signature twice. The first text, with placeholders, is placed in the invoice and
// parsed, and the digests are taken from that tree; the second carries the real values. The
// invoice itself is never written back from the tree: apart from a byte order mark its bytes stay
// as they were, with the signature inserted before the last end tag.
TBytes EiSignXml(const TBytes& ADocument, const TpdfSigner& ASigner, const TeiXadesOptions& AOptions) {
  if (!ASigner.Certificate) throw Exception("Kein Zertifikat zum Signieren.");
  if (!ASigner.Sign) throw Exception("Kein privater Schlüssel.");
  if (EiIsSigned(ADocument)) throw Exception("Das Dokument ist bereits signiert.");
  std::string text(ADocument.begin(), ADocument.end());
  // The declaration is kept, so only text that is and says UTF-8 stays correctly declared.
  if (!IsValidUtf8(text)) throw Exception("Nur UTF-8-kodierte Rechnungen können signiert werden.");
  if (text.compare(0, 3, "\xEF\xBB\xBF") == 0) text.erase(0, 3);
  const std::string enc = DeclaredEncoding(text);
  // No declared encoding is accepted too, because XML then defaults to UTF-8.
  if (!enc.empty() && enc != "UTF-8" && enc != "UTF8")
    throw Exception("Nur UTF-8-kodierte Rechnungen können signiert werden.");

  const TpdfCertificate& cert = *ASigner.Certificate;
  TSigParts parts;
  parts.Options = &AOptions;
  // Any key that is not EC is declared as RSA. Both URIs name SHA-256, which must agree with the
  // hash passed to ASigner.Sign below.
  parts.Method = cert.PublicKey().KeyType == pkEc ? "http://www.w3.org/2001/04/xmldsig-more#ecdsa-sha256"
                                                  : "http://www.w3.org/2001/04/xmldsig-more#rsa-sha256";
  parts.Id = EiNewSignatureId();
  // A SigningTime of zero or less means the current time.
  parts.Time = TimeText(AOptions.SigningTime > 0 ? AOptions.SigningTime : NowUTC());
  parts.Certs = "<ds:X509Certificate>" + EiBase64(cert.Raw()) + "</ds:X509Certificate>";
  // The signer's certificate comes first and is skipped if the chain repeats it. The order counts,
  // because EiVerifyXmlSignature takes the first X509Certificate as the signer's.
  for (const TpdfCertificate* c : ASigner.Chain)
    if (c && !PdfSameBytes(c->Raw(), cert.Raw()))
      parts.Certs += "<ds:X509Certificate>" + EiBase64(c->Raw()) + "</ds:X509Certificate>";
  parts.CertDigest = Digest64(cert.Raw());
  parts.Issuer = CXmlEscape(cert.Issuer());
  // X509SerialNumber is a decimal integer in the schema, hence the conversion from hex.
  parts.Serial = EiHexToDecimal(cert.Serial().ToHex());

  // The last "</" is normally the root's end tag, so the signature becomes the root's last child:
  // "<a><b/></a>" is cut into "<a><b/>" and "</a>".
  const size_t at = text.rfind("</");
  if (at == std::string::npos) NoRoot();
  TSigValues values;
  const std::string head = text.substr(0, at);
  const std::string tail = text.substr(at);
  // The signature has to be parsed in its place inside the invoice. Inclusive canonicalisation
  // also writes the namespaces inherited from ancestors, so digests of a signature parsed on its
  // own could differ.
  std::unique_ptr<TCDoc> doc = CParse(head + SignatureText(parts, values) + tail);
  const std::u16string id = U16(parts.Id);
  TCNode* sig = CFindById(doc->Root, u"Signature-" + id);
  TCNode* props = CFindById(doc->Root, u"SignedProperties-" + id);
  TCNode* keyInfo = CFindById(doc->Root, u"KeyInfo-" + id);
  TCNode* signedInfo = CFindById(doc->Root, u"SignedInfo-" + id);
  // The last "</" may lie in a comment after the root: the signature is then no element.
  if (!sig || !props || !keyInfo || !signedInfo) NoRoot();

  TCanon canon(ecInclusive);
  // Leaving out the signature does the work of the enveloped-signature transform, so the
  // placeholders have no influence on the document digest.
  canon.FExclude = sig;
  values.DocDigest = Digest64(Utf8Bytes(canon.Document(*doc)));
  // The exclusion must be lifted first, since the properties and KeyInfo lie inside the signature
  // that was excluded.
  canon.FExclude = nullptr;
  values.PropsDigest = CanonDigest64(canon, props);
  values.KeyDigest = CanonDigest64(canon, keyInfo);

  // The digests go into the parsed tree as they would be read from the final text.
  const std::string* digests[] = {&values.DocDigest, &values.PropsDigest, &values.KeyDigest};
  int32_t k = 0;
  // The n-th Reference gets the n-th digest, in the order SignatureText writes them.
  for (const auto& c : signedInfo->Children)
    if (c->Kind == ckElement && c->Local == u"Reference" && k < 3)
      SetText(CFindChild(c.get(), kDs16, u"DigestValue"), *digests[k++]);
  // SignedInfo can be hashed only now, because it contains the three digests just filled in.
  const TBytes infoDigest = PdfHash(haSha256, Utf8Bytes(canon.Subtree(signedInfo)));
  // Releases the tree; sig, props, keyInfo and signedInfo must not be used from here on.
  doc.reset();

  // The signer receives the finished hash, not the data. For EC keys its result is read as DER and
  // changed to the fixed-width form.
  TBytes value = ASigner.Sign(haSha256, infoDigest);
  if (cert.PublicKey().KeyType == pkEc) value = EiEcdsaDerToRaw(value, EiCurveBytes(cert.PublicKey().Curve));
  values.Value = EiBase64(value);
  // The same parts give the same text apart from the values, so the canonical forms hashed above
  // are also those of the final document.
  const std::string out = head + SignatureText(parts, values) + tail;
  return Utf8Bytes(out);
}

// An unknown URI returns false and leaves AHash untouched. SHA-256 is known under two URIs.
bool EiDigestOfUri(std::u16string_view AUri, TpdfHashAlg& AHash) {
  if (AUri == u"http://www.w3.org/2000/09/xmldsig#sha1") AHash = haSha1;
  else if (AUri == u"http://www.w3.org/2001/04/xmlenc#sha256") AHash = haSha256;
  else if (AUri == u"http://www.w3.org/2001/04/xmldsig-more#sha256") AHash = haSha256;
  else if (AUri == u"http://www.w3.org/2001/04/xmldsig-more#sha384") AHash = haSha384;
  else if (AUri == u"http://www.w3.org/2001/04/xmlenc#sha512") AHash = haSha512;
  else return false;
  return true;
}

void EiAddMessage(TeiSignatureCheck& ACheck, std::string AText) { ACheck.Messages.push_back(std::move(AText)); }

namespace {

// The length test comes first; without it the subtraction would wrap around for a string shorter
// than the ending.
bool EndsWith(std::u16string_view s, std::u16string_view e) {
  return s.size() >= e.size() && s.substr(s.size() - e.size()) == e;
}

// Builds the chain from the signer through the KeyInfo certificates and the trusted ones
// until a trusted certificate is reached, then judges it.
void JudgeTrust(TeiSignatureCheck& ACheck, const TpdfCertificate& ALeaf,
                const std::vector<std::unique_ptr<TpdfCertificate>>& AExtra, const TpdfCertificateList& ATrusted,
                TDateTime ANow) {
  TpdfCertificateList pool;
  for (TpdfCertificate* c : ATrusted) pool.AddUnique(c);
  for (const auto& c : AExtra) pool.AddUnique(c.get());
  std::vector<const TpdfCertificate*> chain{&ALeaf};
  const TpdfCertificate* cur = &ALeaf;
  // A signer certificate that is itself in the trusted list needs no issuer; the chain then has
  // just one entry.
  bool anchored = ATrusted.Contains(cur);
  // At most 16 issuers are followed, which also ends the climb when certificates name each other
  // in a circle.
  for (int32_t i = 0; i < 16 && !anchored; ++i) {
    const TpdfCertificate* issuer = pool.FindIssuerOf(*cur);
    // Without an issuer, or at a self-issued certificate, there is no way further up and the chain
    // stays without an anchor.
    if (!issuer || issuer == cur || issuer->SameAs(cur)) break;
    chain.push_back(issuer);
    cur = issuer;
    anchored = ATrusted.Contains(cur);
  }
  if (!anchored) {
    ACheck.Trust = tsUntrusted;
    ACheck.TrustProblem = "Kein vertrauenswürdiges Stammzertifikat gefunden.";
    return;
  }
  std::string problem;
  // Reaching a trusted certificate is not enough: the whole chain must also pass the check at the
  // given time, or at the current time if ANow is zero or less.
  if (PdfCheckChain(chain, ANow > 0 ? ANow : NowUTC(), "", problem)) {
    ACheck.Trust = tsTrusted;
  } else {
    ACheck.Trust = tsUntrusted;
    ACheck.TrustProblem = problem;
  }
}

}  // namespace

// Checks the digest of every reference, then the signature value over SignedInfo, and last the
// certificate chain. Most failures only clear ok and go on, so that one call reports several
// problems; a missing basic part returns at once. The outcome of the chain goes into the Trust
// fields and does not affect Valid.
TeiSignatureCheck EiVerifyXmlSignature(const TBytes& ADocument, const TpdfCertificateList* ATrusted,
                                       TDateTime ANowUtc) {
  TeiSignatureCheck r;
  std::unique_ptr<TCDoc> doc;
  try {
    doc = CParse(std::string_view(reinterpret_cast<const char*>(ADocument.data()), ADocument.size()));
  } catch (const Exception& e) {
    EiAddMessage(r, e.Message());
    return r;
  }
  TCNode* root = doc->Root;
  // Only the first signature in document order is checked.
  TCNode* sig = CFindElement(root, kDs16, u"Signature");
  if (!sig) {
    EiAddMessage(r, "Keine XML-Signatur gefunden.");
    return r;
  }
  // Set before the remaining early returns, so a caller can tell an unusable signature from a
  // document without one.
  r.Found = true;
  bool ok = true;
  TCNode* info = CFindChild(sig, kDs16, u"SignedInfo");
  TCNode* c14n = CFindChild(info, kDs16, u"CanonicalizationMethod");
  TCNode* sigMethod = CFindChild(info, kDs16, u"SignatureMethod");
  TeiC14nMethod infoMethod = ecInclusive;
  // CFindChild accepts null, so a missing SignedInfo makes all three pointers null and is caught
  // here together with the other cases.
  if (!info || !c14n || !sigMethod || !CMethodOfUri(c14n->AttrValue(u"Algorithm"), infoMethod)) {
    EiAddMessage(r, "SignedInfo unvollständig oder Kanonisierung nicht unterstützt.");
    return r;
  }

  std::vector<TCNode*> refs;
  for (const auto& c : info->Children)
    if (c->Kind == ckElement && c->Local == u"Reference") refs.push_back(c.get());
  // Each reference costs a canonicalisation and a hash of possibly the whole document, so their
  // number is limited before any work is done.
  if (static_cast<int32_t>(refs.size()) > kEiMaxReferences) {
    EiAddMessage(r, "Zu viele Referenzen.");
    return r;
  }
  bool coversDocument = false;
  for (TCNode* ref : refs) {
    const std::u16string uri = ref->AttrValue(u"URI");
    // Defaults for a reference without transforms: nothing excluded, inclusive canonicalisation,
    // no prefix list.
    const TCNode* exclude = nullptr;
    TeiC14nMethod method = ecInclusive;
    std::vector<std::u16string> prefixes;
    if (TCNode* transforms = CFindChild(ref, kDs16, u"Transforms")) {
      for (const auto& t : transforms->Children) {
        if (t->Kind != ckElement || t->Local != u"Transform") continue;
        const std::u16string alg = t->AttrValue(u"Algorithm");
        TeiC14nMethod m;
        if (alg == kEnveloped16) {
          // The transform is only noted as an exclusion and the tree is not edited, so the next
          // reference again sees the full document.
          exclude = sig;
        } else if (CMethodOfUri(alg, m)) {
          // If several canonicalisations are listed, the last one counts, together with its own
          // prefix list.
          method = m;
          prefixes = CPrefixList(t.get());
        } else {
          EiAddMessage(r, "Transformation nicht unterstützt: " + U8(alg));
          ok = false;
        }
      }
    }
    TCNode* dm = CFindChild(ref, kDs16, u"DigestMethod");
    TpdfHashAlg hash = haNone;
    if (!dm || !EiDigestOfUri(dm->AttrValue(u"Algorithm"), hash)) {
      EiAddMessage(r, "Hashverfahren nicht unterstützt (Referenz " + U8(uri) + ").");
      ok = false;
      continue;
    }
    const TCNode* target = nullptr;
    if (!uri.empty()) {
      // Only references into this document are resolved; nothing is loaded from outside.
      if (uri[0] != u'#') {
        EiAddMessage(r, "Externe Referenz nicht unterstützt: " + U8(uri));
        ok = false;
        continue;
      }
      target = CFindById(root, std::u16string_view(uri).substr(1));
      if (!target) {
        EiAddMessage(r, "Referenz nicht gefunden: " + U8(uri));
        ok = false;
        continue;
      }
    }
    // A reference to the root element by its Id counts like the empty URI. For the empty URI
    // target stays null, which stands for the whole document.
    if (uri.empty() || target == root) coversDocument = true;
    const TBytes data = CCanonBytes(*doc, method, exclude, target, prefixes);
    const TBytes expected = EiUnbase64(U8(CTextOf(CFindChild(ref, kDs16, u"DigestValue"))));
    if (!PdfSameBytes(PdfHash(hash, data), expected)) {
      EiAddMessage(r, "Prüfwert stimmt nicht: Referenz " + (uri.empty() ? std::string("(Dokument)") : U8(uri)));
      ok = false;
    }
  }
  // A signature over its key or its properties alone says nothing about the invoice.
  if (!coversDocument) {
    EiAddMessage(r, "Keine Referenz auf das Dokument.");
    ok = false;
  }

  // A missing KeyInfo or X509Data passes through the nested calls as null, so one test below
  // covers all three levels.
  TCNode* certEl = CFindChild(CFindChild(CFindChild(sig, kDs16, u"KeyInfo"), kDs16, u"X509Data"), kDs16,
                              u"X509Certificate");
  if (!certEl) {
    EiAddMessage(r, "Kein Zertifikat in KeyInfo.");
    return r;
  }
  const TpdfCertificate cert(EiUnbase64(U8(CTextOf(certEl))));
  r.Signer = cert.DisplayName();

  const std::u16string sigAlg = sigMethod->AttrValue(u"Algorithm");
  // Only the hash is read from the end of the URI, so "ecdsa-sha384" selects haSha384; other
  // endings keep SHA-256. The kind of key comes from the certificate.
  TpdfHashAlg sigHash = haSha256;
  if (EndsWith(sigAlg, u"sha1")) sigHash = haSha1;
  else if (EndsWith(sigAlg, u"sha384")) sigHash = haSha384;
  else if (EndsWith(sigAlg, u"sha512")) sigHash = haSha512;
  // SignedInfo is canonicalised with the method it declares itself, not with the one of a
  // reference.
  const TBytes infoDigest = PdfHash(sigHash, CCanonBytes(*doc, infoMethod, nullptr, info, CPrefixList(c14n)));
  TBytes value = EiUnbase64(U8(CTextOf(CFindChild(sig, kDs16, u"SignatureValue"))));
  // XML carries r and s as plain bytes, so they are put back into DER for the check, the reverse
  // of the step in EiSignXml.
  if (cert.PublicKey().KeyType == pkEc) value = EiEcdsaRawToDer(value);
  if (!PdfVerifyWithKey(cert.PublicKey(), sigHash, infoDigest, value, false, -1, haNone)) {
    EiAddMessage(r, "Signaturwert ungültig.");
    ok = false;
  }

  // SigningTime is optional: when neither namespace has it, CTextOf gets null and the text stays
  // empty.
  TCNode* time = CFindElement(sig, kXades16, u"SigningTime");
  if (!time) time = CFindElement(sig, kXades141_16, u"SigningTime");
  r.SigningTime = U8(CTextOf(time));
  if (TCNode* pol = CFindElement(sig, kXades16, u"SigPolicyId")) {
    std::string p = U8(CTextOf(CFindChild(pol, kXades16, u"Identifier")));
    // Indented XML may surround the identifier with blanks and line breaks, which must not become
    // part of PolicyId.
    const auto ws = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; };
    while (!p.empty() && ws(p.back())) p.pop_back();
    size_t b = 0;
    while (b < p.size() && ws(p[b])) ++b;
    r.PolicyId = p.substr(b);
  }
  r.Valid = ok;
  if (ok) EiAddMessage(r, "Signatur gültig (Dokument unverändert).");

  // Without a list of trusted certificates the chain is not judged at all.
  if (ATrusted) {
    std::vector<std::unique_ptr<TpdfCertificate>> extra;
    // Extra certificates are taken from the X509Data element that holds the signer's certificate.
    TCNode* data = certEl->Parent;
    for (const auto& c : data->Children) {
      if (c.get() == certEl || c->Kind != ckElement || c->Local != u"X509Certificate" ||
          c->NamespaceUri() != kDs16)
        continue;
      try {
        extra.push_back(std::make_unique<TpdfCertificate>(EiUnbase64(U8(CTextOf(c.get())))));
      } catch (const Exception&) {
        // An unreadable extra certificate only fails to help the chain.
      }
    }
    JudgeTrust(r, cert, extra, *ATrusted, ANowUtc);
  }
  return r;
}

// The content is embedded in the container and not kept beside it, so EiUnwrapP7m can give it
// back. The hash passed along must be taken over the same bytes and with the algorithm in p.Hash.
TBytes EiSignP7m(const TBytes& AContent, const TpdfSigner& ASigner) {
  TpdfCmsSignParams p;
  p.Certificate = ASigner.Certificate;
  p.Chain = ASigner.Chain;
  p.Hash = haSha256;
  p.Sign = ASigner.Sign;
  p.SigningTime = NowUTC();
  p.EContentType = "1.2.840.113549.1.7.1";
  p.EContent = AContent;
  return PdfCmsSign(PdfHash(haSha256, AContent), p);
}

// Accepts binary DER and Base64 text. A DER container starts with the sequence tag 0x30, while its
// Base64 form starts with the letter M, so the first byte tells them apart.
TBytes EiUnwrapP7m(const TBytes& AContainer) {
  if (!AContainer.empty() && AContainer[0] != 0x30) {
    const TBytes der = EiUnbase64(std::string_view(reinterpret_cast<const char*>(AContainer.data()), AContainer.size()));
    return TpdfCms(der).EContent();
  }
  return TpdfCms(AContainer).EContent();
}
