// Saving of TpdfDocument: incremental update and full rewrite.
// Placeholder until the saver lands; it replaces this file.
#include "pdf/zefPdf.Document.h"

#include "platform/rtl/zefRtl.Classes.h"

namespace {
[[noreturn]] void NotYet() { throw EpdfError("Speichern ist noch nicht verfügbar."); }
}  // namespace

void TpdfDocument::SaveToStream(TStream&) { NotYet(); }
void TpdfDocument::SaveToStream(TStream&, const TpdfSaveOptions&) { NotYet(); }
TBytes TpdfDocument::SaveToBytes() { NotYet(); }
TBytes TpdfDocument::SaveToBytes(const TpdfSaveOptions&) { NotYet(); }
void TpdfDocument::SaveToFile(const std::string&) { NotYet(); }
void TpdfDocument::SaveToFile(const std::string&, const TpdfSaveOptions&) { NotYet(); }
void TpdfDocument::SetEncryption(const std::string&, const std::string&, TpdfPermissions) { NotYet(); }
