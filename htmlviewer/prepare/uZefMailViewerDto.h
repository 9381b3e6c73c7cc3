// The message and attachment records a mail reader hands to mail preparation; plain values.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Everything is held by value, so copying a record copies the whole of ContentBase64 too.
struct TMailViewerAttachmentDto {
  std::u16string Id;
  std::u16string MessageId;
  std::u16string FileName;
  std::u16string MimeType;
  int64_t SizeBytes = 0;
  std::u16string StorageType;
  std::u16string FilePath;
  std::u16string ContentId;  // with or without angle brackets
  bool IsInline = false;
  std::u16string ContentBase64;
};

// A default-built record has empty strings, no attachments, a size of zero and every flag false,
// so RemoteImagesAllowed stays off until it is set.
struct TMailViewerMessageDto {
  std::u16string Id;
  std::u16string MailboxId;
  std::u16string FolderId;
  std::u16string MessageId;
  std::u16string ServerItemId;
  std::u16string FromDisplay;
  std::u16string FromEmail;
  std::u16string ToDisplay;
  std::u16string CcDisplay;
  std::u16string BccDisplay;
  std::u16string Subject;
  std::u16string ReceivedText;
  std::u16string PreviewText;
  std::u16string BodyPlain;
  std::u16string BodyHtml;
  int64_t SizeBytes = 0;
  // Stored on its own and not derived from Attachments; whoever fills the record sets both.
  bool HasAttachments = false;
  bool IsUnread = false;
  bool RemoteImagesAllowed = false;
  std::vector<TMailViewerAttachmentDto> Attachments;
};
