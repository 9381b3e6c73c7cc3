// Converter steps on the interactive form, annotations, fonts, default colour spaces,
// optional content, attachments, the structure tree and the metadata.
#include "pdf/zefPdf.PdfAConvert.h"

namespace zef::pdf::pdfa {

void TConverter::FixAcroForm() {}

void TConverter::FixAnnotations() {}

void TConverter::RemoveOrphanPopups() {}

void TConverter::FixFonts() {}

void TConverter::AddDefaultColorSpaces() {}

void TConverter::FixOptionalContent() {}

void TConverter::FixAttachments() {}

void TConverter::FixStructure() {}

void TConverter::FixMetadata() {}

}  // namespace zef::pdf::pdfa
