// Bug reports, ideas and wishes for the maker's support service, also after an unexpected
// error: the context every report carries, the attachment rules and the support channel.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/rtl/zefRtl.SysUtils.h"

enum TzpFeedbackKind : uint8_t { fbBug = 0, fbIdea, fbWish };

struct TzpSupportResult {
  bool Submitted = false;
  std::string TicketId;
  std::string TicketNo;
  std::string TicketStatus;
  bool AlreadyExisted = false;
  std::string ErrorCode;
  std::string ErrorMessage;
  std::string RequestId;
};

std::string ZpFeedbackCaption(TzpFeedbackKind AKind);
// Records an executed command; the 12 most recent are kept. An argument after ":" that holds
// a path separator is recorded as "…", so reports carry no paths.
void ZpFeedbackNoteCommand(const std::string& ACommand);
std::vector<std::string> ZpFeedbackRecentCommands();
// The context JSON (pure ASCII); AExtra holds name, value, name, value, ….
std::string ZpFeedbackContext(const std::vector<std::string>& AExtra = {});
// "PRETTY_NAME of /etc/os-release" and the kernel release.
std::string ZpFeedbackOsText();
// The content type of an allowed attachment (PDF, PNG, JPEG), else empty.
std::string ZpAttachmentContentType(const std::string& AFileName);
// A non-empty name, 1 to 10485760 bytes and an allowed type.
bool ZpAttachmentAccepted(const std::string& AFileName, const TBytes& AData);
// Subject of at least 4, description of 10 to 10000 characters (UTF-16 units), both trimmed.
bool ZpFeedbackCanSend(const std::string& ATitle, const std::string& ADescription);
// The subject and the description a crash report opens with.
std::string ZpCrashSubject(const std::string& AClassName);
std::string ZpCrashDescription(const std::string& AMessage);

// The re-entry guard of the crash report: true when this call may open it; the guard holds
// until the returned object is destroyed.
class TzpCrashGuard {
 public:
  TzpCrashGuard();
  ~TzpCrashGuard();
  TzpCrashGuard(const TzpCrashGuard&) = delete;
  TzpCrashGuard& operator=(const TzpCrashGuard&) = delete;
  bool Entered() const { return FEntered; }

 private:
  bool FEntered = false;
};

// Posts the report as JSON over HTTPS to the support address (setting "support.adresse");
// true for an accepted report with its case number. Without an address, for a refusal or a
// transport error false with a readable AResult.ErrorMessage. Main thread; never raises.
bool ZpSupportSubmit(TzpFeedbackKind AKind, const std::string& ATitle, const std::string& ADescription,
                     const std::string& AContextJson, const std::string& AAttachName, const TBytes& AAttachment,
                     TzpSupportResult& AResult);
// The text shown after a submission: the thanks with the case number, or the failure.
std::string ZpSupportOutcomeText(bool AOk, const TzpSupportResult& AResult);
// Seam for tests: a CA file, a libcurl connect-to entry and the limit of one exchange.
void ZpSetSupportTransport(const std::string& ACaFile, const std::string& AConnectTo, int32_t ATotalTimeoutMs);
