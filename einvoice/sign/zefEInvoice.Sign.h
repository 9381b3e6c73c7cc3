// Invoice signatures: an XML tree built for canonicalisation and its parser, Canonical XML
// 1.0 and exclusive canonicalisation, enveloped XAdES signatures (writing and checking) and
// invoice files wrapped as CMS ".p7m". The PKI (keys, certificates, CMS) is the PDF engine's.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "pdf/pki/zefPdf.CryptoCms.h"
#include "pdf/pki/zefPdf.CryptoX509.h"
#include "platform/rtl/zefRtl.DateUtils.h"
#include "platform/rtl/zefRtl.SysUtils.h"

// ---- The tree ----

enum TCKind : uint8_t { ckElement, ckText, ckComment, ckPI };

struct TCAttr {
  std::u16string QName;
  std::u16string Prefix;
  std::u16string Local;
  std::u16string Value;
};

using TCNsDecl = std::pair<std::u16string, std::u16string>;  // prefix (empty: default), URI

class TCNode {
 public:
  explicit TCNode(TCKind AKind) : Kind(AKind) {}
  // Frees the subtree without recursion: depth comes from outside data.
  ~TCNode();
  TCNode(const TCNode&) = delete;
  TCNode& operator=(const TCNode&) = delete;

  TCKind Kind;
  std::u16string QName;
  std::u16string Prefix;
  std::u16string Local;  // a processing instruction's target
  std::u16string Text;   // text, raw comment content, or a processing instruction's data
  std::vector<TCAttr> Attrs;
  std::vector<TCNsDecl> NsDecl;
  std::vector<std::unique_ptr<TCNode>> Children;
  TCNode* Parent = nullptr;

  // "xml" is always bound; the first declaration on the nearest element wins.
  std::u16string NsUri(std::u16string_view APrefix) const;
  std::u16string NamespaceUri() const { return NsUri(Prefix); }
  // Unprefixed attributes only.
  std::u16string AttrValue(std::u16string_view ALocal) const;
  // Id, else ID, else id.
  std::u16string IdValue() const;
};

class TCDoc {
 public:
  std::vector<std::unique_ptr<TCNode>> Top;
  TCNode* Root = nullptr;
};

// Nesting beyond this fails "XML (Zeichen %d): zu tief verschachtelt".
inline constexpr int32_t kCMaxDepth = 256;

// Parses UTF-8 bytes (invalid sequences become U+FFFD); errors are Exception with
// "XML (Zeichen %d): %s", positions 1-based in UTF-16 code units after line-end normalisation.
std::unique_ptr<TCDoc> CParse(std::string_view ABytes);
std::u16string CDecodeEntities(std::u16string_view AText);

TCNode* CFindById(TCNode* ANode, std::u16string_view AId);
TCNode* CFindElement(TCNode* ANode, std::u16string_view AUri, std::u16string_view ALocal);
TCNode* CFindChild(TCNode* ANode, std::u16string_view AUri, std::u16string_view ALocal);
std::u16string CTextOf(const TCNode* ANode);

// ---- Canonicalisation ----

enum TeiC14nMethod : uint8_t { ecInclusive, ecInclusiveComments, ecExclusive, ecExclusiveComments };

using TCNsMap = std::map<std::u16string, std::u16string>;

// Writes UTF-8 directly: callers digest the UTF-8 form of the canonical text.
class TCanon {
 public:
  explicit TCanon(TeiC14nMethod AMethod);
  std::string Document(const TCDoc& ADoc);
  std::string Subtree(const TCNode* ANode);

  const TCNode* FExclude = nullptr;
  std::vector<std::u16string> FInclusivePrefixes;  // "" stands for the default namespace

 private:
  void Node(const TCNode* ANode, const TCNsMap& ARendered, const TCNsMap* AParentScope, bool AApex);
  std::string FOut;
  bool FExclusive;
  bool FComments;
};

void CInScopeNamespaces(const TCNode* ANode, TCNsMap& AMap);
bool CMethodOfUri(std::u16string_view AUri, TeiC14nMethod& AMethod);
std::vector<std::u16string> CPrefixList(const TCNode* AElement);
// AApex null: the whole document.
TBytes CCanonBytes(const TCDoc& ADoc, TeiC14nMethod AMethod, const TCNode* AExclude, const TCNode* AApex,
                   const std::vector<std::u16string>& APrefixes);

// ---- XAdES signing ----

enum TeiXadesPolicy : uint8_t { xpNone, xpFacturae31 };

struct TeiXadesOptions {
  TeiXadesPolicy Policy = xpNone;
  std::string SignerRole;
  TDateTime SigningTime = 0;  // above 0: UTC; else the current time
  std::string Description;
  static TeiXadesOptions Facturae();
  static TeiXadesOptions Bes();
};

inline constexpr const char* kFacturaePolicyId =
    "http://www.facturae.es/politica_de_firma_formato_facturae/politica_de_firma_formato_facturae_v3_1.pdf";

TBytes EiSignXml(const TBytes& ADocument, const TpdfSigner& ASigner, const TeiXadesOptions& AOptions);
bool EiIsSigned(const TBytes& ADocument);
std::string EiNewSignatureId();
std::string EiBase64(const TBytes& AData);
// Drops CR, LF, blanks and tabs, then decodes strictly; text that is no Base64 gives no bytes
// (a digest then differs, a certificate fails to read).
TBytes EiUnbase64(std::string_view AText);
std::string CXmlEscape(std::string_view AText);
std::string EiHexToDecimal(std::string_view AHex);
int32_t EiCurveBytes(TpdfCurveId ACurve);
TBytes EiEcdsaDerToRaw(const TBytes& ADer, int32_t AWidth);
TBytes EiEcdsaRawToDer(const TBytes& ARaw);
TBytes EiDerInteger(const TBytes& AValue);

// ---- Verification ----

// Whether the signer's certificate leads to a certificate the caller trusts.
enum TeiTrustState : uint8_t { tsNotChecked, tsTrusted, tsUntrusted };

struct TeiSignatureCheck {
  bool Found = false;
  bool Valid = false;  // integrity: every reference and the signature value check out
  std::string Signer;
  std::string SigningTime;
  std::string PolicyId;
  std::vector<std::string> Messages;
  TeiTrustState Trust = tsNotChecked;
  std::string TrustProblem;  // German reason when untrusted
};

// References beyond this end the check with "Zu viele Referenzen.": each costs a pass over
// the document.
inline constexpr int32_t kEiMaxReferences = 64;

// ATrusted null: the trust result stays "not checked".
TeiSignatureCheck EiVerifyXmlSignature(const TBytes& ADocument, const TpdfCertificateList* ATrusted = nullptr,
                                       TDateTime ANowUtc = 0);
bool EiDigestOfUri(std::u16string_view AUri, TpdfHashAlg& AHash);
void EiAddMessage(TeiSignatureCheck& ACheck, std::string AText);

// ---- CMS containers ----

TBytes EiSignP7m(const TBytes& AContent, const TpdfSigner& ASigner);
// DER, or Base64 text of it (first byte not 0x30); empty for a detached signature.
TBytes EiUnwrapP7m(const TBytes& AContainer);
