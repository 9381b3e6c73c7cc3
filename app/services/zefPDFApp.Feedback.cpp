/*
 * Builds support reports and posts them to the address named in the user's settings. Executed
 * commands go into a short process-wide list; the context function joins that list with system,
 * language and theme data into one JSON text, which the submit function later carries as a plain
 * string. Submitting is one blocking call: it checks the address, writes the JSON body, runs the
 * HTTP exchange and copies the answer's fields into the result, from which the outcome text is
 * made. A process-wide flag, held by a guard object, stops a crash report from starting within
 * another.
 */
#include "app/services/zefPDFApp.Feedback.h"

#include <sys/utsname.h>

#include <deque>
#include <fstream>

#include "app/services/zefPDFApp.I18n.h"
#include "app/services/zefPDFApp.Settings.h"
#include "app/services/zefPDFApp.Theme.h"
#include "platform/rtl/zefRtl.Base64.h"
#include "platform/rtl/zefRtl.Http.h"
#include "platform/rtl/zefRtl.Json.h"
#include "platform/rtl/zefRtl.Unicode.h"

namespace {

constexpr size_t kMaxCommands = 12;
constexpr size_t kMaxPairs = 30;
constexpr size_t kMaxValueChars = 400;
constexpr size_t kMaxContextChars = 4000;
constexpr size_t kMaxAttachment = 10485760;
constexpr const char* kAppVersion = "1.1.1.12";

std::deque<std::string> GCommands;
bool GCrashOpen = false;
std::string GCaFile;
std::string GConnectTo;
// The form waits for the answer: a stalled service must not hold it for long.
int32_t GTotalTimeoutMs = 60000;

// The first ACount code points of AText.
std::string CutChars(const std::string& AText, size_t ACount) {
  // Cutting in code points keeps a multi-byte UTF-8 character from being split: 401 times "ä" is
  // 802 bytes and becomes 400 times "ä".
  std::u32string text = Utf8ToUtf32(AText);
  if (text.size() > ACount) text.resize(ACount);
  return Utf32ToUtf8(text);
}

// Strips spaces and control characters at both ends, so a text of blanks becomes empty. The
// unsigned cast matters: the bytes of UTF-8 letters are 0x80 and up and would be negative in a
// signed char, hence below 0x20 and trimmed away.
std::string TrimControl(const std::string& AText) {
  size_t start = 0, end = AText.size();
  while (start < end && static_cast<unsigned char>(AText[start]) <= 0x20) ++start;
  while (end > start && static_cast<unsigned char>(AText[end - 1]) <= 0x20) --end;
  return AText.substr(start, end - start);
}

std::string WriteContext(const std::vector<std::pair<std::string, std::string>>& APairs) {
  TJsonWriteOptions options;
  // With escapes the text is pure ASCII, so its size in bytes is also its length in characters,
  // which the limit in ZpFeedbackContext relies on.
  options.EscapeNonAscii = true;
  TJsonWriter writer(options);
  writer.BeginObject();
  for (const auto& [name, value] : APairs) {
    writer.Key(name);
    writer.String(value);
  }
  writer.EndObject();
  return writer.TakeText();
}

// Reads one field of the service's answer as text. A missing name, or an answer that is no JSON
// object, gives an empty string, so callers need no check of their own; a number comes back as its
// JSON text, 4711 as "4711".
std::string JsonText(const TJsonValue& AObject, std::string_view AName) {
  const TJsonValue* value = AObject.IsObject() ? AObject.Find(AName) : nullptr;
  if (!value) return "";
  if (value->IsString()) return value->AsString();
  if (value->IsBool()) return value->AsBool() ? "true" : "false";
  TJsonWriter writer;
  writer.Value(*value);
  return writer.TakeText();
}

}  // namespace

std::string ZpFeedbackCaption(TzpFeedbackKind AKind) {
  switch (AKind) {
    case fbBug: return ZpTr("Fehler melden");
    case fbIdea: return ZpTr("Idee senden");
    default: return ZpTr("Wunsch senden");
  }
}

void ZpFeedbackNoteCommand(const std::string& ACommand) {
  std::string command = ACommand;
  // The search for a separator starts behind the first colon: "open:/tmp/a.pdf" is recorded as
  // "open:…", while "zoom:150" stays whole.
  if (const size_t colon = command.find(':'); colon != std::string::npos &&
                                              command.find_first_of("/\\", colon + 1) != std::string::npos)
    command = command.substr(0, colon + 1) + "…";
  GCommands.push_back(std::move(command));
  while (GCommands.size() > kMaxCommands) GCommands.pop_front();
}

std::vector<std::string> ZpFeedbackRecentCommands() { return {GCommands.begin(), GCommands.end()}; }

std::string ZpFeedbackOsText() {
  std::string pretty;
  // If the file can't be opened, the loop doesn't run and the fallback name below is used.
  std::ifstream release("/etc/os-release");
  for (std::string line; std::getline(release, line);)
    if (line.rfind("PRETTY_NAME=", 0) == 0) {
      // 12 is the length of "PRETTY_NAME=".
      pretty = line.substr(12);
      // The value may stand in double or single quotes. The size test keeps a lone quote, which is
      // its own first and last character, from counting as a pair.
      if (pretty.size() >= 2 && (pretty.front() == '"' || pretty.front() == '\'') && pretty.back() == pretty.front())
        pretty = pretty.substr(1, pretty.size() - 2);
    }
  if (pretty.empty()) pretty = "Linux";
  utsname name{};
  if (::uname(&name) == 0) pretty += std::string(" (") + name.release + ")";
  return pretty;
}

std::string ZpFeedbackContext(const std::vector<std::string>& AExtra) {
  std::vector<std::pair<std::string, std::string>> pairs = {
      {"app", "zefPDF"},
      {"app_version", kAppVersion},
      {"os", ZpFeedbackOsText()},
      {"ui_language", ZpLanguageCurrent()},
      {"theme", ZpThemeIstDunkel() ? "dark" : "light"},
  };
  // Remembers where last_commands will stand, index 5 after the five fixed pairs. Extras are
  // appended behind it, so the index stays valid until the erase below; SIZE_MAX means there is no
  // such pair.
  size_t commandsAt = pairs.size();
  if (!GCommands.empty()) {
    std::string joined;
    for (const std::string& c : GCommands) joined += (joined.empty() ? "" : " ") + c;
    pairs.emplace_back("last_commands", joined);
  } else {
    commandsAt = SIZE_MAX;
  }
  // Steps through name and value together; a last name without a value is ignored. With commands
  // recorded, 6 pairs are taken and up to 24 extras fit under the limit of 30.
  for (size_t i = 0; i + 1 < AExtra.size(); i += 2) {
    if (AExtra[i].empty() || pairs.size() >= kMaxPairs) continue;
    pairs.emplace_back(AExtra[i], CutChars(AExtra[i + 1], kMaxValueChars));
  }
  std::string text = WriteContext(pairs);
  // When the JSON is too long, the command list is given up first, and the extras, such as the
  // exception class, stay.
  if (text.size() > kMaxContextChars && commandsAt != SIZE_MAX) {
    pairs.erase(pairs.begin() + static_cast<std::ptrdiff_t>(commandsAt));
    text = WriteContext(pairs);
  }
  return text;
}

std::string ZpAttachmentContentType(const std::string& AFileName) {
  // Only the last extension counts, in any case: "Scan.PDF" is a PDF, "scan.pdf.txt" is refused.
  // The content itself isn't looked at.
  const size_t dot = AFileName.rfind('.');
  const std::string extension = dot == std::string::npos ? "" : LowerCase(AFileName.substr(dot));
  if (extension == ".pdf") return "application/pdf";
  if (extension == ".png") return "image/png";
  if (extension == ".jpg" || extension == ".jpeg") return "image/jpeg";
  return "";
}

bool ZpAttachmentAccepted(const std::string& AFileName, const TBytes& AData) {
  return !AFileName.empty() && !AData.empty() && AData.size() <= kMaxAttachment &&
         !ZpAttachmentContentType(AFileName).empty();
}

bool ZpFeedbackCanSend(const std::string& ATitle, const std::string& ADescription) {
  // Counts what ZpSupportSubmit will send, since it trims the same way. A character outside the
  // basic plane counts as two units, so two emoji already make a subject of 4.
  const size_t title = Utf8ToUtf16(TrimControl(ATitle)).size();
  const size_t text = Utf8ToUtf16(TrimControl(ADescription)).size();
  return title >= 4 && text >= 10 && text <= 10000;
}

std::string ZpCrashSubject(const std::string& AClassName) { return ZpTrFmt("Fehler: %s", {AClassName}); }

// Ends with a question and a line feed, so the user can go on typing below it.
std::string ZpCrashDescription(const std::string& AMessage) {
  return ZpTrFmt("Fehlermeldung: %s", {AMessage}) + "\n\n" + ZpTr("Was ich gerade getan habe:") + "\n";
}

TzpCrashGuard::TzpCrashGuard() {
  // A guard made while another holds the flag stays un-entered, and its destructor then leaves the
  // flag alone. Without FEntered the inner guard would release the outer one's hold.
  if (GCrashOpen) return;
  GCrashOpen = true;
  FEntered = true;
}

TzpCrashGuard::~TzpCrashGuard() {
  if (FEntered) GCrashOpen = false;
}

bool ZpSupportSubmit(TzpFeedbackKind AKind, const std::string& ATitle, const std::string& ADescription,
                     const std::string& AContextJson, const std::string& AAttachName, const TBytes& AAttachment,
                     TzpSupportResult& AResult) {
  // Clears what an earlier attempt left, so a failure can't show an old case number.
  AResult = TzpSupportResult();
  try {
    // No built-in address or key: the channel is whatever the user's settings name.
    const std::string address = ZpSettings().GetString("support.adresse", "");
    if (address.empty()) {
      AResult.ErrorMessage = ZpTr("Keine Support-Adresse eingerichtet.");
      return false;
    }
    // The comparison is case-sensitive and runs before anything is sent.
    if (address.rfind("https://", 0) != 0) {
      AResult.ErrorMessage = ZpTr("Die Support-Adresse muss mit https:// beginnen.");
      return false;
    }
    TJsonWriter writer;
    const auto put = [&writer](std::string_view AName, const std::string& AValue) {
      writer.Key(AName);
      writer.String(AValue);
    };
    writer.BeginObject();
    writer.Key("kind");
    // The numeric value of the enum is part of the message: 0 bug, 1 idea, 2 wish. Reordering
    // TzpFeedbackKind changes what the service receives.
    writer.Integer(AKind);
    put("subject", TrimControl(ATitle));
    put("description", TrimControl(ADescription));
    // The context travels as a string holding JSON, not as a nested object, so its quotes are
    // escaped once more.
    put("context", AContextJson);
    // The name alone decides whether an attachment is written. Type and size aren't checked here;
    // the form does that with ZpAttachmentAccepted before it keeps a file.
    if (!AAttachName.empty()) {
      writer.Key("attachment");
      writer.BeginObject();
      put("name", AAttachName);
      put("content_type", ZpAttachmentContentType(AAttachName));
      put("data", Base64Encode(AAttachment));
      writer.EndObject();
    }
    writer.EndObject();
    const std::string body = writer.TakeText();
    THttpOptions options;
    options.CaFile = GCaFile;
    options.ConnectTo = GConnectTo;
    options.TotalTimeoutMs = GTotalTimeoutMs;
    options.MaxBody = 1 << 20;
    // No redirect is followed, so the report goes to the configured address and nowhere else.
    options.MaxRedirects = 0;
    const THttpResponse response = HttpRequest(address, "application/json", TBytes(body.begin(), body.end()), options);
    TJsonValue answer;
    // The parse result isn't needed: an answer that isn't a JSON object leaves the fields below
    // empty and ends in the status message.
    JsonTryParse(std::string_view(reinterpret_cast<const char*>(response.Body.data()), response.Body.size()), answer);
    AResult.TicketId = JsonText(answer, "ticket_id");
    AResult.TicketNo = JsonText(answer, "ticket_no");
    AResult.TicketStatus = JsonText(answer, "ticket_status");
    AResult.AlreadyExisted = JsonText(answer, "already_existed") == "true";
    AResult.ErrorCode = JsonText(answer, "error_code");
    AResult.RequestId = JsonText(answer, "request_id");
    // Both a 2xx status and a case number are required. A 200 with an HTML page, for example,
    // counts as a failure.
    if (response.Status >= 200 && response.Status < 300 && !AResult.TicketNo.empty()) {
      AResult.Submitted = true;
      return true;
    }
    AResult.ErrorMessage = JsonText(answer, "error_message");
    if (AResult.ErrorMessage.empty())
      AResult.ErrorMessage = ZpTrFmt("Der Support-Dienst antwortete mit Status %d.", {response.Status});
    return false;
  } catch (const std::exception& e) {
    AResult.ErrorMessage = e.what();
    return false;
  }
}

std::string ZpSupportOutcomeText(bool AOk, const TzpSupportResult& AResult) {
  if (!AOk) return ZpTrFmt("Senden fehlgeschlagen: %s", {AResult.ErrorMessage});
  if (AResult.AlreadyExisted)
    return ZpTrFmt("Vielen Dank! Diese Meldung liegt bereits vor (Vorgang %s).", {AResult.TicketNo});
  return ZpTrFmt("Vielen Dank! Ihre Meldung wurde als Vorgang %s angelegt.", {AResult.TicketNo});
}

// The values stay in force for later submissions until the next call.
void ZpSetSupportTransport(const std::string& ACaFile, const std::string& AConnectTo, int32_t ATotalTimeoutMs) {
  GCaFile = ACaFile;
  GConnectTo = AConnectTo;
  GTotalTimeoutMs = ATotalTimeoutMs;
}
