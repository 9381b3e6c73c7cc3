// The security handler fed an Encrypt dictionary and encrypted data from arbitrary
// bytes: the first line is the dictionary, the rest the data.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>

#include "pdf/core/zefPdf.Crypt.h"
#include "pdf/core/zefPdf.Parser.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1 << 16)) return 0;
  std::span<const uint8_t> bytes(data, size);
  const size_t nl = static_cast<size_t>(std::find(bytes.begin(), bytes.end(), uint8_t{'\n'}) - bytes.begin());
  TpdfObjectPtr o;
  try {
    TpdfParser p(bytes.first(nl), 0);
    o = p.ParseObject();
  } catch (const EpdfError&) {
    return 0;
  }
  auto* dict = PdfCast<TpdfDict>(o.get());
  if (!dict) return 0;
  const TBytes rest(bytes.begin() + static_cast<ptrdiff_t>(std::min(nl + 1, size)), bytes.end());
  try {
    TpdfSecurity sec(dict, rest.size() >= 16 ? TBytes(rest.begin(), rest.begin() + 16) : TBytes{});
    (void)sec.Authenticate("");
    (void)sec.Authenticate("user");
    (void)sec.DecryptString(rest, 1, 0);
    (void)sec.DecryptStream(rest, 7, 3);
    // A handler with a known key: decryption of damaged data must not raise.
    auto keyed = TpdfSecurity::CreateWithKey(dict, rest, -4);
    (void)keyed->DecryptString(rest, 2, 0);
    TpdfParser p(rest, 0);
    if (TpdfObjectPtr obj = p.ParseObject()) keyed->DecryptObject(obj.get(), 5, 0);
  } catch (const EpdfError&) {
    // Only an unsupported Filter may raise.
  }
  return 0;
}
