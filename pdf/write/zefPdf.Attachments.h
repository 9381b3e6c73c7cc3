// Embedded files: listed from the EmbeddedFiles name tree and the catalog's AF array,
// extracted, removed and added with their parameters and relationships.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/rtl/zefRtl.DateUtils.h"
#include "platform/rtl/zefRtl.SysUtils.h"

class TpdfDocument;
class TpdfDict;

// The relationship of an associated file to the document.
enum TpdfAFRelationship : uint8_t {
  afrUnspecified = 0,
  afrSource,
  afrData,
  afrAlternative,
  afrSupplement,
  afrEncryptedPayload,
  afrFormData,
  afrSchema
};

// The PDF name of a relationship ("Unspecified", "Source", ...).
std::string PdfAFRelationshipName(TpdfAFRelationship ARelationship);

// One embedded file as listed.
struct TpdfAttachment {
  std::string Key;          // name-tree key as text; the file name for a file only in AF
  std::string FileName;     // UF, else F, else the key
  std::string Description;  // Desc
  std::string MimeType;     // the stream's Subtype, without the slash
  TpdfAFRelationship Relationship = afrUnspecified;
  bool HasRelationship = false;  // an AFRelationship name is present, known or not
  int64_t Size = 0;              // Params/Size; -1 when Params has no number there
  TDateTime ModDate = 0;         // Params/ModDate in UTC, 0 when absent or unreadable
  TBytes Checksum;               // Params/CheckSum bytes (normally an MD5 digest)
  bool InAF = false;             // the catalog's AF array refers to the file's dictionary
  // The file's /Filespec dictionary; owned by the document, valid until it changes that object.
  TpdfDict* FileSpec = nullptr;
};

// Tree entries in the tree's order, then files reachable only through AF. Changes nothing.
std::vector<TpdfAttachment> PdfListAttachments(TpdfDocument* ADocument);
// The decoded data of the first attachment whose file name or key matches (ASCII letters
// compared without case) and that has an embedded stream; false and empty data otherwise.
// At most AMaxBytes (kPdfMaxStreamBytes when negative): past that it raises EpdfLimitError,
// or, with ACut given, gives the first AMaxBytes and sets *ACut.
bool PdfExtractAttachment(TpdfDocument* ADocument, const std::string& AName, TBytes& AData,
                          int64_t AMaxBytes = -1, bool* ACut = nullptr);
// Takes the first matching attachment out of the name tree and the AF array; false when
// none matches.
bool PdfRemoveAttachment(TpdfDocument* ADocument, const std::string& AName);
// Embeds the bytes under the file name (replacing an attachment of that name), with
// MIME type and description when not empty, the relationship, and optionally in AF.
// Raises EpdfError when the document has no catalog.
void PdfAddAttachment(TpdfDocument* ADocument, const std::string& AFileName, const TBytes& AData,
                      const std::string& AMimeType, const std::string& ADescription,
                      TpdfAFRelationship ARelationship, bool AAssociate);

// Attachment names come from the file: a name fit to be joined to a folder. Only the last
// path component is kept (either slash), control and reserved characters become "_",
// leading dots and blanks and trailing dots and blanks go, and at most 200 bytes remain;
// "Anhang" when nothing is left. Whoever writes an attachment to disk names it with this.
std::string PdfSafeAttachmentFileName(std::string_view AName);
