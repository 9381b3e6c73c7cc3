// The C interface of the XML signature module (libzefPDFXmlSig.so).
#pragma once

#include <cstddef>

constexpr int kZefXmlSigAbi = 1;
constexpr int kZefXmlSigSigned = 1;
constexpr int kZefXmlSigNotSigned = 0;
constexpr int kZefXmlSigUnavailable = -1;

extern "C" {
int zefpdf_xmlsig_abi();
// Whether the XML document is signed as a whole (one reference, URI "", enveloped) by a key
// whose certificate chains to one of the DER certificates given; kZefXmlSigUnavailable when
// xmlsec cannot start.
int zefpdf_xmlsig_signed_by_anchors(const unsigned char* AXml, size_t AXmlSize, const unsigned char* const* AAnchors,
                                    const size_t* AAnchorSizes, size_t AAnchorCount);
}
