// What the signing and the long-term-validation sources share (private to zefPdf.Signature).
#pragma once

#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

#include <string>

#include "pdf/core/zefPdf.Objects.h"
#include "pdf/pki/zefPdf.Signature.h"

class TpdfDocument;

namespace zef::pdf::detail {

// Puts the document back as it was when a signing step fails: a failed signing must not
// leave a field whose V points at a signature dictionary that was never filled, which a
// later save would write out. Copies every loaded object except streams (signing adds
// streams but never changes one) after loading what signing touches; on failure the
// objects that changed are restored in place (pointers into them stay valid) and the
// objects added since are dropped.
class TDocumentRollback {
 public:
  // APageIndex: the page whose annotations may change (-1: none).
  TDocumentRollback(TpdfDocument& ADocument, int32_t APageIndex);
  ~TDocumentRollback();
  TDocumentRollback(const TDocumentRollback&) = delete;
  TDocumentRollback& operator=(const TDocumentRollback&) = delete;
  void Commit() { FCommitted = true; }

 private:
  TpdfDocument& FDocument;  // the caller's; outlives the guard
  size_t FSlotCount;
  std::vector<std::pair<int32_t, TpdfObjectPtr>> FKept;
  bool FCommitted = false;
};

// Upper-case hex, two digits a byte.
std::string HexUpper(const TBytes& AData);
// The callback's answer for a web address, or empty when the address is no web address,
// the exchange raised or the answer is larger than ALimit. Never raises but for lack of
// memory.
TBytes FetchQuietly(const TpdfHttpFunc& AHttp, const std::string& AUrl, const std::string& AContentType,
                    const TBytes& ABody, size_t ALimit);

// The validation data of a signature just made (its CMS and signature time-stamp token),
// appended to the signed file as a further revision.
TBytes AppendLtvForSignature(TBytes AFile, const TpdfSigner& ASigner, const TBytes& ACms, const TBytes& AToken,
                             const TpdfHttpFunc& AHttp);

}  // namespace zef::pdf::detail
