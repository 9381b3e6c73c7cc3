// The XML signature module (libzefPDFXmlSig.so): xmlsec over libxml2 and OpenSSL behind a small
// C interface, loaded at the first check of a trusted list, so that no other start maps them.
#include <libxml/parser.h>
#include <xmlsec/crypto.h>
#include <xmlsec/errors.h>
#include <xmlsec/xmldsig.h>
#include <xmlsec/xmlsec.h>
#include <xmlsec/xmltree.h>

#include <climits>
#include <memory>
#include <mutex>

#include "libs/xmlsig/zefXmlSig.Module.h"

namespace {

std::mutex& XmlsecLock() {
  static std::mutex m;
  return m;
}

bool XmlsecInit() {
  static int state = 0;  // 0 not tried, 1 running, -1 failed
  if (state == 0) {
    xmlInitParser();
    state = xmlSecInit() < 0 || xmlSecCryptoAppInit(nullptr) < 0 || xmlSecCryptoInit() < 0 ? -1 : 1;
    // A refused list is an expected outcome, not something to print.
    if (state == 1)
      xmlSecErrorsSetCallback([](const char*, int, const char*, const char*, const char*, int, const char*) {});
  }
  return state == 1;
}

bool SignedByAnchors(const unsigned char* AXml, size_t AXmlSize, const unsigned char* const* AAnchors,
                     const size_t* AAnchorSizes, size_t AAnchorCount) {
  if (AAnchorCount == 0 || AXmlSize > static_cast<size_t>(INT_MAX)) return false;
  // No DTD is accepted: no entities, no external loads.
  std::unique_ptr<xmlDoc, void (*)(xmlDocPtr)> doc(
      xmlReadMemory(reinterpret_cast<const char*>(AXml), static_cast<int>(AXmlSize), "list.xml", nullptr,
                    XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING),
      xmlFreeDoc);
  if (!doc || doc->intSubset || doc->extSubset) return false;
  xmlNodePtr root = xmlDocGetRootElement(doc.get());
  if (!root) return false;
  xmlNodePtr sig = nullptr;
  for (xmlNodePtr n = root->children; n; n = n->next)
    if (n->type == XML_ELEMENT_NODE && xmlSecCheckNodeName(n, xmlSecNodeSignature, xmlSecDSigNs)) sig = n;
  if (!sig) return false;
  std::unique_ptr<xmlSecKeysMngr, void (*)(xmlSecKeysMngrPtr)> mngr(xmlSecKeysMngrCreate(), xmlSecKeysMngrDestroy);
  if (!mngr || xmlSecCryptoAppDefaultKeysMngrInit(mngr.get()) < 0) return false;
  for (size_t i = 0; i < AAnchorCount; ++i)
    if (xmlSecCryptoAppKeysMngrCertLoadMemory(mngr.get(), AAnchors[i], static_cast<xmlSecSize>(AAnchorSizes[i]),
                                              xmlSecKeyDataFormatDer, xmlSecKeyDataTypeTrusted) < 0)
      return false;
  std::unique_ptr<xmlSecDSigCtx, void (*)(xmlSecDSigCtxPtr)> ctx(xmlSecDSigCtxCreate(mngr.get()),
                                                                  xmlSecDSigCtxDestroy);
  // Keys only from X.509 certificates that chain to the anchors: a bare KeyValue would let
  // anyone sign.
  if (!ctx || xmlSecPtrListAdd(&ctx->keyInfoReadCtx.enabledKeyData, BAD_CAST xmlSecKeyDataX509Id) < 0) return false;
  if (xmlSecDSigCtxVerify(ctx.get(), sig) < 0 || ctx->status != xmlSecDSigStatusSucceeded) return false;
  // Only a signature over the whole document vouches for its content.
  if (xmlSecPtrListGetSize(&ctx->signedInfoReferences) != 1) return false;
  auto* ref = static_cast<xmlSecDSigReferenceCtxPtr>(xmlSecPtrListGetItem(&ctx->signedInfoReferences, 0));
  return ref && ref->uri && ref->uri[0] == 0;
}

}  // namespace

extern "C" int zefpdf_xmlsig_abi() { return kZefXmlSigAbi; }

extern "C" int zefpdf_xmlsig_signed_by_anchors(const unsigned char* AXml, size_t AXmlSize,
                                               const unsigned char* const* AAnchors, const size_t* AAnchorSizes,
                                               size_t AAnchorCount) {
  try {
    std::lock_guard<std::mutex> lock(XmlsecLock());
    if (!XmlsecInit()) return kZefXmlSigUnavailable;
    return SignedByAnchors(AXml, AXmlSize, AAnchors, AAnchorSizes, AAnchorCount) ? kZefXmlSigSigned
                                                                                  : kZefXmlSigNotSigned;
  } catch (...) {
    return kZefXmlSigNotSigned;
  }
}
