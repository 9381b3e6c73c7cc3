// The EU trusted lists: the list of lists verified against pinned signer certificates,
// each national list against the certificates the list of lists names for it (XML
// signatures through xmlsec over the whole document), and the certificates of qualified
// services written as anchors to "eutl.pem".
#include <dlfcn.h>

#include <deque>
#include <mutex>
#include <set>

#include "app/services/zefPDFApp.Certs.h"
#include "app/services/zefPDFApp.Settings.h"
#include "einvoice/syntax/zefEInvoice.Xml.h"
#include "libs/xmlsig/zefXmlSig.Module.h"
#include "platform/os/zefOs.Modules.h"
#include "platform/rtl/zefRtl.Base64.h"
#include "platform/rtl/zefRtl.Http.h"

namespace {

// The limit counts fetch attempts, with the list of lists and failed downloads included, so one
// run tries at most 63 further lists.
constexpr size_t kMaxLists = 64;
constexpr size_t kMaxListBytes = size_t{32} << 20;
constexpr const char* kDefaultLotl = "https://ec.europa.eu/tools/lotl/eu-lotl.xml";

// The length test has to come first because the subtraction is unsigned: an empty MIME type tested
// for "xml" would otherwise wrap to a huge start position and make compare throw.
bool EndsWith(const std::string& AText, std::string_view ASuffix) {
  return AText.size() >= ASuffix.size() && AText.compare(AText.size() - ASuffix.size(), ASuffix.size(), ASuffix) == 0;
}

std::string Trimmed(const std::string& AText) {
  const size_t a = AText.find_first_not_of(" \t\r\n");
  if (a == std::string::npos) return "";
  return AText.substr(a, AText.find_last_not_of(" \t\r\n") - a + 1);
}

// xmlsec is a module loaded at the first check of a list.
bool SignedByAnchors(const TBytes& AXml, const std::vector<TBytes>& AAnchors) {
  using TCheck = decltype(&zefpdf_xmlsig_signed_by_anchors);
  static TCheck check = nullptr;
  static std::string error;
  static std::once_flag once;
  // Loading is tried once per process and the outcome sticks: after a failure check stays null,
  // and error is static so that later calls can report the same reason. "ABI falsch" stands for a
  // module that loaded but whose ABI number or entry point did not fit.
  std::call_once(once, [] {
    void* module = OsLoadModule("zefPDFXmlSig", error);
    if (!module) return;
    auto abi = reinterpret_cast<decltype(&zefpdf_xmlsig_abi)>(dlsym(module, "zefpdf_xmlsig_abi"));
    check = reinterpret_cast<TCheck>(dlsym(module, "zefpdf_xmlsig_signed_by_anchors"));
    if (!abi || abi() != kZefXmlSigAbi) check = nullptr;
  });
  if (!check) throw Exception("XML-Signaturprüfung nicht verfügbar: " + (error.empty() ? std::string("ABI falsch") : error));
  std::vector<const unsigned char*> anchors;
  std::vector<size_t> sizes;
  // The two arrays run in parallel, and the pointers borrow the bytes of AAnchors, which must stay
  // unchanged until the check returns.
  for (const TBytes& der : AAnchors) {
    anchors.push_back(der.data());
    sizes.push_back(der.size());
  }
  const int r = check(AXml.data(), AXml.size(), anchors.data(), sizes.data(), anchors.size());
  if (r == kZefXmlSigUnavailable) throw Exception("XML-Signaturprüfung nicht verfügbar.");
  return r == kZefXmlSigSigned;
}

// Searches depth first in document order, starting with ANode itself. Names are compared without
// their namespace prefix; a null node gives null.
const TeiXmlNode* FirstNamed(const TeiXmlNode* ANode, std::string_view AName) {
  if (!ANode) return nullptr;
  if (ANode->LocalName() == AName) return ANode;
  for (int32_t i = 0; i < ANode->Count(); ++i)
    if (const TeiXmlNode* f = FirstNamed(ANode->Children(i), AName)) return f;
  return nullptr;
}

// Also looks inside nodes that match. ANode must not be null, unlike in FirstNamed.
void AllNamed(const TeiXmlNode* ANode, std::string_view AName, std::vector<const TeiXmlNode*>& AOut) {
  if (ANode->LocalName() == AName) AOut.push_back(ANode);
  for (int32_t i = 0; i < ANode->Count(); ++i) AllNamed(ANode->Children(i), AName, AOut);
}

// XML often wraps Base64 over several lines. Without the breaks and spaces, two copies of a
// certificate that are wrapped differently become equal strings, which the duplicate test of the
// update relies on.
std::string Compact(const std::string& AText) {
  std::string r;
  for (char c : AText)
    if (c != '\r' && c != '\n' && c != ' ') r += c;
  return r;
}

// Both values are URIs, of which just the end is compared. A type ending in "/TSA/QTST" does not
// end in "/TSA", so both forms are listed. An empty or absent type or status never qualifies.
bool Qualifies(const std::string& AType, const std::string& AStatus) {
  bool type = false, status = false;
  for (const char* s : {"/CA/QC", "/NationalRootCA-QC", "/TSA/QTST", "/TSA"}) type = type || EndsWith(AType, s);
  for (const char* s : {"/granted", "/recognisedatnationallevel", "/undersupervision", "/accredited"})
    status = status || EndsWith(AStatus, s);
  return type && status;
}

struct TPointer {
  std::string Url;
  std::vector<TBytes> Signers;
};

// Collects from one list: pointers to other lists go to APointers, certificates of qualified
// services to ATexts, still as Base64. A pointer or service is handled as a whole and not
// descended into again. Nodes deeper than the limit are ignored without an error.
void Walk(const TeiXmlNode* E, std::vector<TPointer>& APointers, std::vector<std::string>& ATexts, int32_t ADepth) {
  if (ADepth > kEiXmlMaxDepth) return;
  if (E->LocalName() == "OtherTSLPointer") {
    const TeiXmlNode* loc = FirstNamed(E, "TSLLocation");
    const TeiXmlNode* mime = FirstNamed(E, "MimeType");
    const std::string location = loc ? Trimmed(loc->Text()) : "";
    const std::string type = mime ? Trimmed(mime->Text()) : "";
    // Keeps the XML form of a list: "application/vnd.etsi.tsl+xml" ends in "xml" and passes, while
    // a PDF type passes only if the address ends in ".xml".
    if (location.empty() || !(EndsWith(type, "xml") || EndsWith(LowerCase(location), ".xml"))) return;
    TPointer p{location, {}};
    std::vector<const TeiXmlNode*> certs;
    AllNamed(E, "X509Certificate", certs);
    for (const TeiXmlNode* c : certs) {
      TBytes der;
      // A certificate that does not decode is left out, but the pointer stays with its remaining
      // signers.
      if (Base64TryDecode(Compact(c->Text()), der)) p.Signers.push_back(std::move(der));
    }
    APointers.push_back(std::move(p));
    return;
  }
  if (E->LocalName() == "TSPService") {
    const TeiXmlNode* info = FirstNamed(E, "ServiceInformation");
    if (!info) return;
    std::string type, status;
    // Type and status are read in a pass of their own, so their position relative to the identity
    // element does not matter. Only direct children count, which keeps values nested deeper from
    // replacing them.
    for (int32_t i = 0; i < info->Count(); ++i) {
      if (info->Children(i)->LocalName() == "ServiceTypeIdentifier") type = Trimmed(info->Children(i)->Text());
      if (info->Children(i)->LocalName() == "ServiceStatus") status = Trimmed(info->Children(i)->Text());
    }
    if (!Qualifies(type, status)) return;
    for (int32_t i = 0; i < info->Count(); ++i) {
      if (info->Children(i)->LocalName() != "ServiceDigitalIdentity") continue;
      std::vector<const TeiXmlNode*> certs;
      AllNamed(info->Children(i), "X509Certificate", certs);
      for (const TeiXmlNode* c : certs) ATexts.push_back(Compact(c->Text()));
    }
    return;
  }
  for (int32_t i = 0; i < E->Count(); ++i) Walk(E->Children(i), APointers, ATexts, ADepth + 1);
}

}  // namespace

TzpEuListSource ZpEuListSource() {
  TzpEuListSource s;
  s.Url = ZpSettings().GetString("eutl.address", kDefaultLotl);
  const std::string pem = ZpSettings().GetString("eutl.signers", "");
  s.Signers = PdfPemDecode(pem, "CERTIFICATE");
  s.Http = ZpHttp();
  return s;
}

int32_t ZpUpdateEuTrustList(const std::string& ATarget) { return ZpUpdateEuTrustListFrom(ZpEuListSource(), ATarget); }

// Works through a queue that starts with the list of lists. Its pointers are queued behind it,
// while those found in later lists are dropped, so the search is two levels deep. Certificates
// from all accepted lists gather in texts and are written at the end in one go.
int32_t ZpUpdateEuTrustListFrom(const TzpEuListSource& ASource, const std::string& ATarget) {
  std::deque<TPointer> queue{{ASource.Url, ASource.Signers}};
  std::set<std::string> visited;
  std::vector<std::string> texts;
  bool first = true;
  size_t fetched = 0;
  while (!queue.empty() && fetched < kMaxLists) {
    TPointer p = std::move(queue.front());
    queue.pop_front();
    // A repeated address is skipped before it counts as a fetch. The comparison ignores case.
    if (!visited.insert(LowerCase(p.Url)).second) continue;
    ++fetched;
    try {
      const TBytes xml = ASource.Http(p.Url, "", {});
      if (xml.size() > kMaxListBytes) throw Exception(Format("EU-Vertrauensliste zu groß: %s", {p.Url}));
      // The signature is checked on the raw bytes before parsing, so an unsigned list adds neither
      // certificates nor pointers.
      if (!SignedByAnchors(xml, p.Signers))
        throw Exception(Format("EU-Vertrauensliste nicht gültig signiert: %s", {p.Url}));
      const auto doc = TeiXmlDocument::Parse(xml);
      std::vector<TPointer> pointers;
      Walk(doc->Root(), pointers, texts, 0);
      // Only the list of lists names further lists and their signers.
      if (first)
        for (TPointer& q : pointers)
          if (HttpIsWebUrl(q.Url)) queue.push_back(std::move(q));
    } catch (const std::exception&) {
      // Without the list of lists there is nothing to go on, so its failure ends the update. A
      // later list that fails is passed over, and the others still count.
      if (first) throw;
    }
    first = false;
  }
  std::set<std::string> seen;
  std::string out;
  int32_t count = 0;
  for (const std::string& t : texts) {
    if (!seen.insert(t).second) continue;
    TBytes der;
    if (!Base64TryDecode(t, der)) continue;
    try {
      // Built just to see whether the bytes parse as a certificate; one that raises is left out of
      // the file and the count.
      TpdfCertificate check(der);
    } catch (const std::exception&) {
      continue;
    }
    out += PdfPemEncode(der, "CERTIFICATE") + "\n";
    ++count;
  }
  // Raised before anything is written, so an existing file survives an update that found nothing.
  if (count == 0) throw Exception("EU-Vertrauensliste ohne Zertifikate.");
  WriteAllBytes(ATarget.empty() ? ZpEuTrustListFile() : ATarget, TBytes(out.begin(), out.end()));
  // A target given by the caller leaves the running trust store as it is.
  if (ATarget.empty()) ZpReloadTrust();
  return count;
}
