/*
 * Exchanges learnt models and supplier templates with a configured HTTPS service and adopts what
 * it offers once signature and content checks pass. Every request goes through ZpLearnRequest to
 * ZpLearnChannel; fetched artefacts then pass CheckArtifact and the two apply functions before the
 * learning store takes them over. A sharing run reports the opt-in, fetches first, then sends
 * weight differences and templates. Runs are kept from overlapping by two atomic flags, and timed
 * work lives in one worker object that must be shut down before the program ends its threads.
 * Background threads read settings from a mirror, which is filled on the main thread when a worker
 * starts.
 */
#include "app/capture/zefPDFApp.LearnShare.h"

#include <algorithm>
#include <atomic>
#include <cfenv>
#include <cmath>
#include <condition_variable>
#include <map>
#include <mutex>
#include <random>
#include <thread>

#include "app/capture/zefPDFApp.Learn.h"
#include "app/services/zefPDFApp.I18n.h"
#include "app/services/zefPDFApp.Settings.h"
#include "einvoice/recognize/zefEInvoice.Template.h"
#include "learn/zefLearn.Model.h"
#include "pdf/pki/zefPdf.CryptoPk.h"
#include "platform/rtl/zefRtl.Base64.h"
#include "platform/rtl/zefRtl.DateUtils.h"
#include "platform/rtl/zefRtl.Hash.h"
#include "platform/rtl/zefRtl.Http.h"
#include "platform/rtl/zefRtl.Threads.h"

namespace {

// No production keys yet: these verify nothing, so nothing from outside is adopted until the
// service's real keys are set here.
const TzpLearnShareKeys kBuiltinKeys = {
    "",                         // base-model key
    "zefai-base-unset-000000",  // its identifier
    "",                         // shared-model key
    "zefai-shrd-unset-000000",  // its identifier
    "zeflearn-shared-delta/1",  // schema tag of shared deltas
    "zefai",                    // source tag of merged versions
};
// 8 MiB, measured on the decoded bytes. In Base64 that is 11184812 characters, which stays below
// the 16777216-byte response limit set in ZpLearnChannel; raising one means checking the other.
constexpr size_t kMaxArtifact = 8388608;
constexpr const char* kAlgorithm = "ecdsa-p256-sha256-der";

// Only the pointer is kept, so the keys behind it must outlive their use. It and the two transport
// strings below are read without a lock and must be set while no worker is running.
const TzpLearnShareKeys* GTestKeys = nullptr;
std::string GCaFile;
std::string GConnectTo;

// Looked up anew at each use, so a switch of the test keys takes effect with the next check.
const TzpLearnShareKeys& Keys() { return GTestKeys ? *GTestKeys : kBuiltinKeys; }

// Two separate flags, because a sharing run holds its own and then calls ZpLearnFetchShared, which
// takes the fetch flag. With one flag for both, that nested fetch would find itself busy.
std::atomic<int32_t> GFetchRunning{0};
std::atomic<int32_t> GShareRunning{0};
// Set by ZpLearnRequestCompat when it had to repeat a request in reduced form; ZpLearnFetchShared
// clears it at its start and reads it for the report.
std::atomic<bool> GOlderServer{false};

// ---------------------------------------------------------------------------------------------
// Settings: background threads read a mirror kept under a lock and hand their writes to the
// main thread, since the settings store takes no lock of its own.

std::mutex GMirrorLock;
std::map<std::string, std::string, std::less<>> GMirror;
// A key read through Get on a background thread must be listed here or have been written by Put;
// otherwise Get returns "" there, whatever the settings hold.
constexpr const char* kMirrored[] = {"lernen.aktiv", "lernen.dienst", "lernen.teilen", "lernen.teilen.belege", "lernen.teilen.zuletzt",
                                     "lernen.abholen.zuletzt"};

// Does nothing off the main thread, so a worker that starts another worker leaves the mirror as it
// is. A setting changed elsewhere reaches running threads only with the next refresh.
void RefreshMirror() {
  if (!TThread::IsMainThread()) return;
  std::lock_guard<std::mutex> g(GMirrorLock);
  for (const char* key : kMirrored) GMirror[key] = ZpSettings().GetString(key, "");
}

// The main thread reads the settings directly; other threads see the mirror, where an unknown key
// gives "".
std::string Get(const std::string& AKey) {
  if (TThread::IsMainThread()) return ZpSettings().GetString(AKey, "");
  std::lock_guard<std::mutex> g(GMirrorLock);
  auto it = GMirror.find(AKey);
  return it == GMirror.end() ? std::string() : it->second;
}

// ZpLearnEnabled, readable from any thread.
bool LearningOn() {
  const std::string v = Get("lernen.aktiv");
  return v.empty() || v == "1";
}

// Updates the mirror at once, so a background run sees its own write on the next Get, while the
// settings store is changed and saved in the queued call.
void Put(const std::string& AKey, const std::string& AValue) {
  {
    std::lock_guard<std::mutex> g(GMirrorLock);
    GMirror[AKey] = AValue;
  }
  // Key and value are captured by copy, since the queued call can run after Put has returned.
  TThread::Queue(nullptr, [AKey, AValue] {
    ZpSettings().SetString(AKey, AValue);
    ZpSettings().Save();
  });
}

// UTC with a literal Z, the form DayPassed and ZpLearnShareStatus read back. In this format string
// "nn" stands for minutes; "mm" is the month.
std::string NowIso() { return FormatDateTime("yyyy-mm-dd\"T\"hh:nn:ss\"Z\"", NowUTC()); }

// Whole hours from the ISO time in AKey to now; -1 when the setting does not read as one.
bool DayPassed(const std::string& AKey) {
  TDateTime last = 0;
  // An empty or unreadable time counts as passed, so the very first run is due.
  if (!TryISO8601ToDate(Get(AKey), last)) return true;
  // The division drops the started hour: 23 h 59 min gives 23 and is not yet due, 24 h 0 min gives
  // 24 and is. A stored time in the future gives zero or less and is not due either.
  return (DateTimeToMilliseconds(NowUTC()) - DateTimeToMilliseconds(last)) / 3600000 >= 24;
}

// Text that is no 32-bit number, including "", counts as 0.
int32_t IntOfText(const std::string& AText) {
  int32_t v = 0;
  return TryStrToInt(Trim(AText), v) ? v : 0;
}

// ---------------------------------------------------------------------------------------------
// Background threads: every wait ends early at shutdown, which joins them all.

struct TWorkers {
  // Guards the fields below and is also the mutex of Wake; a worker sleeping in Wait needs it
  // again to wake up.
  std::mutex Lock;
  std::condition_variable Wake;
  bool Stopping = false;
  std::vector<std::thread> Threads;
  int32_t Started = 0;
  bool DailyStarted = false;
  // Delay before the first daily round, pause between rounds, and delay between an export and the
  // sharing run: 1 minute, 1 hour and 5 seconds.
  std::chrono::milliseconds First{60000}, Period{3600000}, AfterExport{5000};

  ~TWorkers() { StopAndJoin(); }

  // False when the wait ended by shutdown.
  bool Wait(std::chrono::milliseconds ADelay) {
    // The predicate makes the wait return at once when Stopping was set before it began, and
    // carries on after a spurious wake-up. Only a full delay without shutdown gives true, so
    // callers leave their loop on false.
    std::unique_lock<std::mutex> g(Lock);
    return !Wake.wait_for(g, ADelay, [this] { return Stopping; });
  }
  bool Start(std::function<void()> AWork) {
    // Before the thread exists, so that its first Get finds the current settings when Start is
    // called on the main thread.
    RefreshMirror();
    std::lock_guard<std::mutex> g(Lock);
    // Checked under the same lock StopAndJoin uses to take over the threads, so no thread can be
    // added that nobody joins. After shutdown the work is dropped.
    if (Stopping) return false;
    ++Started;
    Threads.emplace_back([work = std::move(AWork)] {
      // An exception leaving a std::thread function would end the whole program.
      try {
        work();
      } catch (...) {
        // Background runs drop their failures; the next run tries again.
      }
    });
    return true;
  }
  // Must not be called from a worker, which would then join itself. A request already under way is
  // not cut short: the join waits until that worker returns. A second call finds no threads and
  // comes back at once.
  void StopAndJoin() {
    std::vector<std::thread> threads;
    {
      std::lock_guard<std::mutex> g(Lock);
      Stopping = true;
      // The threads are moved out so that the join happens without the lock. Joining under it
      // would deadlock, as a worker leaving Wait has to take the lock first.
      threads.swap(Threads);
    }
    Wake.notify_all();
    for (std::thread& t : threads)
      if (t.joinable()) t.join();
  }
};

// Created on first use; its destructor joins what is still running, which is why the workers may
// hold a reference to it.
TWorkers& W() {
  static TWorkers w;
  return w;
}

// ---------------------------------------------------------------------------------------------

std::string TextOf(const TBytes& ABytes) { return std::string(ABytes.begin(), ABytes.end()); }

// Steps shared by both artefact kinds: key, algorithm, decoding, size, digest and signature.
bool CheckArtifact(const TJsonValue* AArtifact, const std::string& AKeyId, const std::string& AKey, TBytes& ABytes,
                   std::string& ADigest, std::string& AMessage) {
  // The checks run from cheap to costly, and callers parse the content only after all of them
  // passed. ABytes and ADigest may already be filled when the result is false, so they count only
  // on true.
  if (!AArtifact || !AArtifact->IsObject()) {
    AMessage = "kein Artefakt";
    return false;
  }
  // The artefact must name the very key used for verification; the key is chosen by the caller,
  // not by the artefact.
  if (ZpLearnJsonStr(AArtifact, "key_id") != AKeyId ||
      !SameText(ZpLearnJsonStr(AArtifact, "signature_algorithm"), kAlgorithm)) {
    AMessage = "unbekannter Signaturschlüssel";
    return false;
  }
  if (!Base64TryDecode(ZpLearnJsonStr(AArtifact, "artifact_base64"), ABytes)) {
    AMessage = "Artefakt nicht lesbar";
    return false;
  }
  // A missing or non-integer size stays -1, which no byte count equals, so it is refused like a
  // wrong one.
  int64_t size = -1;
  const TJsonValue* sizeValue = AArtifact->Member("size");
  if (!sizeValue || !sizeValue->IsInteger() || !sizeValue->TryGetInt64(size)) size = -1;
  if (ABytes.empty() || ABytes.size() > kMaxArtifact || static_cast<int64_t>(ABytes.size()) != size) {
    AMessage = "Größe passt nicht";
    return false;
  }
  // The digest is computed from the decoded bytes and handed back in hex;
  // ZpLearnApplyBaseModelArtifact stores this value, not the one the artefact claims.
  ADigest = BytesToHex(PdfHash(haSha256, ABytes));
  if (!SameText(ADigest, ZpLearnJsonStr(AArtifact, "sha256"))) {
    AMessage = "SHA-256 passt nicht";
    return false;
  }
  if (!ZpLearnVerifySignature(ABytes, ZpLearnJsonStr(AArtifact, "signature"), AKey)) {
    AMessage = "Signatur ungültig";
    return false;
  }
  return true;
}

// "version\tsha" lines of every base adopted for that model.
bool AdoptedBefore(const std::string& AName, const std::string& AVersion, const std::string& ADigest) {
  // The views below point into this string, so it has to live as long as the loop.
  const std::string history = ZpLearnZefAiHistory(AName);
  size_t pos = 0;
  while (pos < history.size()) {
    size_t end = history.find('\n', pos);
    if (end == std::string::npos) end = history.size();
    const std::string_view line(history.data() + pos, end - pos);
    const size_t tab = line.find('\t');
    // Either half is enough. With "felder/3" and digest D in the history, "felder/3" with another
    // digest is refused, and so is "felder/4" with digest D. Lines without a tab are passed over.
    if (tab != std::string_view::npos && (line.substr(0, tab) == AVersion || SameText(line.substr(tab + 1), ADigest)))
      return true;
    pos = end + 1;
  }
  return false;
}

// Every request body starts from this object; the callers add their own members.
TJsonValue Body() {
  TJsonValue body = TJsonValue::Object();
  body.Add("product", TJsonValue::String("zefpdf"));
  return body;
}

std::string NewContributionId() {
  std::random_device rd;
  uint8_t b[16];
  for (uint8_t& x : b) x = static_cast<uint8_t>(rd());
  // Marks the random bytes as a version 4 UUID: the high half of byte 6 becomes 4 (B7 turns into
  // 47), the top two bits of byte 8 become 10 (F1 turns into B1).
  b[6] = static_cast<uint8_t>((b[6] & 0x0F) | 0x40);
  b[8] = static_cast<uint8_t>((b[8] & 0x3F) | 0x80);
  const std::string hex = BytesToHex(TBytes(b, b + 16));
  // 32 hex digits cut into 8-4-4-4-12.
  return hex.substr(0, 8) + "-" + hex.substr(8, 4) + "-" + hex.substr(12, 4) + "-" + hex.substr(16, 4) + "-" +
         hex.substr(20);
}

// The norm to 4 places, halves to even.
double RoundNorm(double ANorm) {
  const int old = std::fegetround();
  // nearbyint follows the thread's rounding mode, so it is set here and put back afterwards. A
  // norm of 0.03125 gives exactly 312.5, which goes to the even 312 and so to 0.0312.
  std::fesetround(FE_TONEAREST);
  const double r = std::nearbyint(ANorm * 10000.0) / 10000.0;
  std::fesetround(old);
  return r;
}

// Holds a run flag for one run; released also when the run raises.
class TRunFlag {
 public:
  // Does not wait: of several runs starting together one changes 0 to 1, and the others see
  // Taken() as false and give up with a message.
  explicit TRunFlag(std::atomic<int32_t>& AFlag) : FFlag(AFlag) {
    int32_t expected = 0;
    FTaken = FFlag.compare_exchange_strong(expected, 1);
  }
  ~TRunFlag() {
    // Only the holder resets the flag; a refused run must not free the one still working.
    if (FTaken) FFlag.exchange(0);
  }
  TRunFlag(const TRunFlag&) = delete;
  TRunFlag& operator=(const TRunFlag&) = delete;
  bool Taken() const { return FTaken; }

 private:
  std::atomic<int32_t>& FFlag;
  bool FTaken = false;
};

// The bases fetched in each round. "kalibrierung" is not a learner and has its own schema check in
// ZpLearnApplyBaseModelArtifact.
constexpr const char* kBaseNames[] = {"parteien", "felder", "spalten", "kalibrierung"};
const char* const kLearningOff = "Lernen ist ausgeschaltet – nichts abgeholt.";
const char* const kFetchBusy = "Abholen läuft bereits.";

// Expects the caller to hold GFetchRunning. Both fetch functions use it for that reason: one
// calling the other would find the flag taken by itself.
std::string BaseLines() {
  std::string report;
  for (const char* name : kBaseNames) report += ZpLearnFetchBaseModel(name) + "\n";
  return report;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Request channel

bool ZpLearnChannel(const std::string& AKind, const std::string& ABody, std::string& AResponse, std::string& AStatus,
                    std::string& AError) {
  // An empty AStatus together with false means that no answer came back: no or a wrong address, or
  // a failed connection. Once the service has answered with an error, AStatus is filled.
  AResponse.clear();
  AStatus.clear();
  AError.clear();
  std::string endpoint = Trim(Get("lernen.dienst"));
  if (endpoint.empty()) {
    AError = "kein Lerndatendienst eingerichtet (Einstellung „lernen.dienst“)";
    return false;
  }
  // StartsText ignores case, so an address beginning in capitals passes too.
  if (!StartsText("https://", endpoint)) {
    AError = "die Adresse des Lerndatendienstes muss mit https:// beginnen";
    return false;
  }
  while (!endpoint.empty() && endpoint.back() == '/') endpoint.pop_back();
  THttpOptions options;
  options.CaFile = GCaFile;
  options.ConnectTo = GConnectTo;
  // An 8 MiB artefact in Base64 with its JSON frame fits.
  options.MaxBody = size_t{16} << 20;
  options.MaxRedirects = 3;
  options.TotalTimeoutMs = 120000;
  THttpResponse response;
  try {
    response = HttpRequest(endpoint + "/v1/" + AKind, "application/json", TBytes(ABody.begin(), ABody.end()), options);
  } catch (const std::exception& e) {
    AError = e.what();
    return false;
  }
  AResponse = TextOf(response.Body);
  // Any 2xx status counts as success, even if the body turns out not to be JSON.
  if (response.Status >= 200 && response.Status < 300) return true;
  TJsonValue answer;
  JsonTryParse(AResponse, answer);
  // The service's own error code comes first, the number is the fallback. A 503 without a JSON
  // answer gives the status "503" and the error "HTTP-Status 503".
  AStatus = ZpLearnJsonStr(&answer, "error");
  if (AStatus.empty()) AStatus = std::to_string(response.Status);
  AError = ZpLearnJsonStr(&answer, "message");
  if (AError.empty()) AError = Format("HTTP-Status %d", {response.Status});
  return false;
}

bool ZpLearnRequest(const std::string& AKind, TJsonValue ABody, TJsonValue& AResponse, std::string& AError) {
  // AResponse is replaced only by a JSON object, and that also happens on failure, so a caller can
  // look into an error answer. On success it can still be empty, and the readers then return their
  // defaults.
  AResponse = TJsonValue();
  AError.clear();
  TJsonWriteOptions options;
  options.EscapeNonAscii = true;
  std::string text = JsonToString(ABody, options);
  ABody = TJsonValue();
  std::string response, status;
  const bool ok = ZpLearnChannel(AKind, text, response, status, AError);
  TJsonValue parsed;
  if (JsonTryParse(response, parsed) && parsed.IsObject()) AResponse = std::move(parsed);
  // The code goes in front of the message, as in "503: HTTP-Status 503". ZpLearnRequestCompat
  // recognises a refused request by this prefix, so the form must not change.
  if (!ok && !status.empty()) AError = status + ": " + AError;
  return ok;
}

bool ZpLearnRequestCompat(const std::string& AKind, TJsonValue ABody, const std::vector<std::string>& AOptional,
                          TJsonValue& AResponse, std::string& AError) {
  const auto optional = [&](const std::string& AName) {
    return std::find(AOptional.begin(), AOptional.end(), AName) != AOptional.end();
  };
  bool any = false;
  for (size_t i = 0; i < ABody.Count(); ++i) any = any || optional(ABody.Name(i));
  // Without an optional member a second attempt would send the same body again, so the plain
  // request is enough.
  if (!any) return ZpLearnRequest(AKind, std::move(ABody), AResponse, AError);
  // The reduced body is built before the first attempt, because that attempt moves ABody away.
  TJsonValue reduced = TJsonValue::Object();
  for (size_t i = 0; i < ABody.Count(); ++i)
    if (!optional(ABody.Name(i))) reduced.Add(ABody.Name(i), ABody.Item(i));
  if (ZpLearnRequest(AKind, std::move(ABody), AResponse, AError)) return true;
  // Only a request the service calls invalid is repeated. Connection failures and other errors are
  // returned as they are, which avoids a second wait for nothing.
  if (!StartsStr("client.invalid_request", AError)) return false;
  AResponse = TJsonValue();
  GOlderServer = true;
  return ZpLearnRequest(AKind, std::move(reduced), AResponse, AError);
}

// A missing object, a missing member and a value of another type all give the default, so callers
// can compare without checking first.
std::string ZpLearnJsonStr(const TJsonValue* AObject, std::string_view AKey, std::string_view ADefault) {
  const TJsonValue* v = AObject ? AObject->Member(AKey) : nullptr;
  return v && v->IsString() ? v->AsString() : std::string(ADefault);
}

// 0 stands for missing, not a number or outside 32 bits; the fetch functions read version 0 as
// "nothing published".
int32_t ZpLearnJsonInt(const TJsonValue* AObject, std::string_view AKey) {
  const TJsonValue* v = AObject ? AObject->Member(AKey) : nullptr;
  int32_t out = 0;
  return v && v->IsNumber() && v->TryGetInt32(out) ? out : 0;
}

bool ZpLearnJsonBool(const TJsonValue* AObject, std::string_view AKey) {
  const TJsonValue* v = AObject ? AObject->Member(AKey) : nullptr;
  return v && v->AsBool();
}

// ---------------------------------------------------------------------------------------------
// Checks and adoption

std::string ZpLearnFeatureVersion(const std::string& AName, const std::string& AFallback) {
  const std::string id = ZpLearnBuiltinId(AName);
  // The built-in identifier is used only if it has at most 32 characters and belongs to the model:
  // for "parteien" an identifier "parteien/3" is taken, while "felder/3" leads to the fallback.
  if (!id.empty() && id.size() <= 32 && StartsStr(AName + "/", id)) return id;
  return AFallback;
}

bool ZpLearnVerifySignature(const TBytes& AData, const std::string& ASignature, const std::string& APublicKey) {
  try {
    TBytes signature, spki;
    // A DER signature for P-256 has at least 8 and at most 72 bytes, so these limits let every
    // well-formed one through and stop other data before the key is read.
    if (!Base64TryDecode(Trim(ASignature), signature) || signature.size() < 8 || signature.size() > 80) return false;
    if (!Base64TryDecode(APublicKey, spki) || spki.empty()) return false;
    const TpdfPublicKey key = TpdfPublicKey::FromSpki(spki);
    return PdfVerifyWithKey(key, haSha256, PdfHash(haSha256, AData), signature);
  } catch (...) {
    return false;
  }
}

// True only when a base was newly adopted; "already adopted" is false as well. AMessage is set in
// both cases and goes into the report.
bool ZpLearnApplyBaseModelArtifact(const std::string& AName, const TJsonValue* AArtifact, std::string& AMessage) {
  AMessage.clear();
  TBytes bytes;
  std::string digest;
  if (!CheckArtifact(AArtifact, Keys().BaseKeyId, Keys().BaseKey, bytes, digest, AMessage)) return false;
  const std::string text = TextOf(bytes);
  size_t start = 0;
  while (text.compare(start, 3, "\xEF\xBB\xBF") == 0) start += 3;
  TJsonValue content;
  if (!JsonTryParse(std::string_view(text).substr(start), content) || !content.IsObject()) {
    AMessage = "Artefakt ist kein JSON";
    return false;
  }
  // This member lies outside the signed bytes. It must therefore equal the version inside the
  // signed content, which also has to carry the model's name before the slash.
  const std::string version = ZpLearnJsonStr(AArtifact, "feature_version");
  if (version.empty() || version != ZpLearnJsonStr(&content, "version") || !StartsStr(AName + "/", version)) {
    AMessage = "Kennung passt nicht zur Datei";
    return false;
  }
  if (AName == "kalibrierung") {
    if (ZpLearnJsonStr(&content, "schema") != "zefEInvoice-calibration/1") {
      AMessage = "kein Kalibrierungs-Schema";
      return false;
    }
  } else if (ZpLearnJsonStr(&content, "format") != "zefLearn/1" || ZpLearnJsonStr(&content, "name") != AName) {
    AMessage = "Format oder Modell passt nicht";
    return false;
  }
  // Asked before the history, which would match the current base too, so that the report can tell
  // "already in use" from "used earlier".
  if (version == ZpLearnZefAiVersion(AName) && SameText(ZpLearnZefAiSha(AName), digest)) {
    AMessage = Format("Grundmodell %s ist bereits übernommen", {version});
    return false;
  }
  // A correctly signed but older base must not replace a newer one.
  if (AdoptedBefore(AName, version, digest)) {
    AMessage = Format("Grundmodell %s wurde früher schon übernommen und wird nicht erneut übernommen", {version});
    return false;
  }
  std::string error;
  if (!ZpLearnAdoptBaseModel(AName, text, version, error)) {
    AMessage = error;
    return false;
  }
  // Digest and history are written only after the adoption succeeded. Written earlier, a failed
  // adoption would block the same base in AdoptedBefore on the next try.
  ZpLearnSetZefAiSha(AName, digest);
  ZpLearnAddZefAiHistory(AName, version, digest);
  AMessage = Format("Grundmodell %s von zefAI übernommen", {version});
  return true;
}

bool ZpLearnApplyArtifact(const std::string& AName, const TJsonValue* AArtifact, std::string& AMessage) {
  AMessage.clear();
  TBytes bytes;
  std::string digest;
  if (!CheckArtifact(AArtifact, Keys().SharedKeyId, Keys().SharedKey, bytes, digest, AMessage)) return false;
  TJsonValue content;
  if (!JsonTryParse(TextOf(bytes), content) || !content.IsObject()) {
    AMessage = "Artefakt ist kein JSON";
    return false;
  }
  if (ZpLearnJsonStr(&content, "schema") != Keys().DeltaSchema ||
      ZpLearnJsonStr(&content, "encoding") != "sparse-f16-base64" || ZpLearnJsonStr(&content, "model") != AName) {
    AMessage = "Format oder Modell passt nicht";
    return false;
  }
  const std::string builtin = ZpLearnBuiltinId(AName);
  const std::string feature = ZpLearnJsonStr(&content, "feature_version");
  // The changes refer to the weights of one particular base, so they are applied only if it is the
  // one built in here.
  if (feature != builtin) {
    AMessage = Format("gehört zu einem anderen Grundmodell (%s)", {feature});
    return false;
  }
  const int32_t adopted = ZpLearnSharedVersion(AName);
  const int32_t version = ZpLearnJsonInt(&content, "version");
  // Versions only go up: with 4 adopted, 4 and 3 are refused and 5 goes on to the next check.
  if (adopted >= version) {
    AMessage = Format("Version %d ist bereits übernommen", {adopted});
    return false;
  }
  const int32_t baseVersion = ZpLearnJsonInt(&content, "base_version");
  // Base version 0 means changes against the built-in model, usable from any state. Otherwise they
  // must follow on exactly: with 4 adopted, a delta built on 4 fits and one built on 3 is refused.
  if (baseVersion != 0 && baseVersion != adopted) {
    AMessage = Format("baut auf Version %d auf, übernommen ist %d", {baseVersion, adopted});
    return false;
  }
  const std::string base = baseVersion != 0 ? ZpLearnBaseJson(AName) : ZpLearnBuiltinJson(AName);
  // For the built-in "felder/2", source tag "zefai" and version 6 this gives "felder/2+zefai/6".
  const std::string newVersion = builtin + "+" + Keys().SourceTag + "/" + std::to_string(version);
  std::string merged, error;
  int32_t changed = 0;
  try {
    if (!ZlApplyDelta(base, ZpLearnJsonStr(&content, "indices"), ZpLearnJsonStr(&content, "values"), newVersion, merged,
                      changed, error, 10)) {
      AMessage = error;
      return false;
    }
  } catch (const std::exception& e) {
    AMessage = e.what();
    return false;
  }
  if (!ZpLearnAdoptShared(AName, merged, version, error)) {
    AMessage = error;
    return false;
  }
  AMessage = Format("Gesamtmodell Version %d übernommen (%d Gewichte, %d Rechner)",
                    {version, changed, ZpLearnJsonInt(&content, "contributors")});
  return true;
}

// ---------------------------------------------------------------------------------------------
// Fetching

std::string ZpLearnFetchBaseModel(const std::string& AName) {
  TJsonValue body = Body();
  body.Add("model", TJsonValue::String(AName));
  const bool calibration = AName == "kalibrierung";
  const std::string zefAiVersion = ZpLearnZefAiVersion(AName);
  // The calibration reports the version adopted from the service, the learners report their
  // built-in identifier.
  body.Add("have_feature_version", TJsonValue::String(calibration ? zefAiVersion : ZpLearnBuiltinId(AName)));
  // A recorded digest is sent as it is. An adopted version without a recorded digest sends 64
  // zeros, and with neither of them the member is left out.
  const std::string sha = ZpLearnZefAiSha(AName);
  if (!sha.empty())
    body.Add("have_sha256", TJsonValue::String(sha));
  else if (!zefAiVersion.empty())
    body.Add("have_sha256", TJsonValue::String(std::string(64, '0')));
  TJsonValue response;
  std::string error;
  // have_sha256 is optional: a service that refuses it is asked again without it.
  if (!ZpLearnRequestCompat("base-model", std::move(body), {"have_sha256"}, response, error))
    return Format("%s: Grundmodell-Abfrage fehlgeschlagen (%s)", {AName, error});
  if (ZpLearnJsonInt(&response, "version") == 0)
    return Format("%s: noch kein Grundmodell von zefAI veröffentlicht", {AName});
  const TJsonValue* artifact = response.Member("artifact");
  if (ZpLearnJsonBool(&response, "available") && artifact && artifact->IsObject()) {
    std::string message;
    // The result is not needed, as the message describes success and refusal alike.
    ZpLearnApplyBaseModelArtifact(AName, artifact, message);
    return AName + ": " + message;
  }
  return Format("%s: Grundmodell %s ist aktuell", {AName, ZpLearnJsonStr(&response, "feature_version")});
}

std::string ZpLearnFetchSharedModel(const std::string& AName) {
  TJsonValue body = Body();
  body.Add("model", TJsonValue::String(AName));
  // Lets the service decide whether it has something newer; its "available" then tells whether an
  // artefact is to be applied.
  body.Add("have_version", TJsonValue::Integer(ZpLearnSharedVersion(AName)));
  if (AName == "parteien" || AName == "felder")
    body.Add("feature_version", TJsonValue::String(ZpLearnFeatureVersion(AName, AName + "/2")));
  TJsonValue response;
  std::string error;
  if (!ZpLearnRequestCompat("model", std::move(body), {"feature_version"}, response, error))
    return Format("%s: Abfrage fehlgeschlagen (%s)", {AName, error});
  const int32_t version = ZpLearnJsonInt(&response, "version");
  if (version == 0) return Format("%s: noch kein Gesamtmodell veröffentlicht", {AName});
  const TJsonValue* artifact = response.Member("artifact");
  if (ZpLearnJsonBool(&response, "available") && artifact && artifact->IsObject()) {
    std::string message;
    ZpLearnApplyArtifact(AName, artifact, message);
    return AName + ": " + message;
  }
  return Format("%s: Gesamtmodell Version %d ist aktuell", {AName, version});
}

std::string ZpLearnFetchBaseModels() {
  // This refresh of the bases alone leaves the stored fetch time untouched, so it does not
  // postpone the next full fetch.
  if (!LearningOn()) return std::string(kLearningOff) + "\n";
  TRunFlag run(GFetchRunning);
  if (!run.Taken()) return std::string(kFetchBusy) + "\n";
  return BaseLines();
}

std::string ZpLearnFetchShared() {
  if (!LearningOn()) return std::string(kLearningOff) + "\n";
  TRunFlag run(GFetchRunning);
  if (!run.Taken()) return std::string(kFetchBusy) + "\n";
  GOlderServer = false;
  // Bases come first, since a shared model is checked against the base identifier and merged onto
  // a base.
  std::string report = BaseLines();
  report += ZpLearnFetchSharedModel("parteien") + "\n";
  report += ZpLearnFetchSharedModel("felder") + "\n";
  if (GOlderServer)
    report += "Der Lerndatendienst läuft in einer älteren Version und wurde ohne die optionalen Angaben gefragt.\n";
  // Stored whatever the lines above report, so a round with failed requests also counts for the
  // day. When learning is off or a fetch is running, the function has returned before and the
  // fetch stays due.
  Put("lernen.abholen.zuletzt", NowIso());
  return report;
}

bool ZpLearnFetchDue() { return DayPassed("lernen.abholen.zuletzt"); }

void ZpLearnFetchDaily() {
  if (!LearningOn()) return;
  TWorkers& w = W();
  {
    std::lock_guard<std::mutex> g(w.Lock);
    // One daily thread per run, however often this is called; the lock is released before Start,
    // which takes it itself.
    if (w.DailyStarted) return;
    w.DailyStarted = true;
  }
  w.Start([&w] {
    // Shutdown during the first delay ends the thread without a request.
    if (!w.Wait(w.First)) return;
    try {
      // The first round asks for the bases even when the day has not passed. Later rounds only
      // check hourly whether a full fetch is due, so it comes at most about an hour late.
      if (ZpLearnFetchDue())
        ZpLearnFetchShared();
      else
        ZpLearnFetchBaseModels();
    } catch (...) {
      // The next round tries again.
    }
    while (w.Wait(w.Period)) {
      try {
        if (ZpLearnFetchDue()) ZpLearnFetchShared();
      } catch (...) {
        // As above.
      }
    }
  });
}

// ---------------------------------------------------------------------------------------------
// Sharing

bool ZpLearnShareEnabled() { return Get("lernen.teilen") == "1"; }

void ZpSetLearnShare(bool AOn) {
  // Returns early only if the same choice is already stored. With no setting yet, "off" equals the
  // default, but it is still stored and reported to the service.
  if (AOn == ZpLearnShareEnabled() && !Get("lernen.teilen").empty()) return;
  Put("lernen.teilen", AOn ? "1" : "0");
  // Sent in the background so that the caller does not wait for the network; the outcome is
  // dropped, and each sharing run reports the choice again.
  W().Start([AOn] {
    TJsonValue body = Body();
    body.Add("opt_in", TJsonValue::Bool(AOn));
    TJsonValue response;
    std::string error;
    ZpLearnRequest("status", std::move(body), response, error);
  });
}

// 0 when the status is missing, has no model list or does not name the model; ZpLearnShareModel
// then sees no lag.
int32_t ZpLearnServerVersion(const TJsonValue* AStatus, const std::string& AName) {
  const TJsonValue* models = AStatus ? AStatus->Member("models") : nullptr;
  if (!models || !models->IsArray()) return 0;
  for (size_t i = 0; i < models->Count(); ++i)
    if (SameText(ZpLearnJsonStr(&models->Item(i), "name"), AName))
      return ZpLearnJsonInt(&models->Item(i), "current_version");
  return 0;
}

std::string ZpLearnShareModel(const std::string& AName, const std::string& AFallback, const TJsonValue* AStatus,
                              int32_t AConfirmedDocuments) {
  const int32_t examples = ZpLearnExampleCount(AName);
  if (examples <= 0) return Format("%s: keine bestätigten Beispiele – nichts zu teilen", {AName});
  const int32_t adopted = ZpLearnSharedVersion(AName);
  const int32_t server = ZpLearnServerVersion(AStatus, AName);
  // A contribution from far behind is held back: with version 4 adopted, 6 on the service still
  // shares and 7 does not. The subtraction is done in 64 bits so that it cannot overflow.
  if (static_cast<int64_t>(server) - adopted >= 3)
    return Format("%s: Gesamtmodell Version %d noch nicht übernommen – Beitrag folgt danach", {AName, server});
  const std::string base = ZpLearnBaseJson(AName);
  const std::string model = ZpLearnModelJson(AName);
  if (base.empty() || model.empty()) return Format("%s: Modell nicht verfügbar", {AName});
  std::string indices, values;
  int32_t count = 0;
  double norm = 0;
  try {
    // False means that no weight differs from the base, so there is nothing to send.
    if (!ZlBuildDelta(base, model, 262144, indices, values, count, norm, 9.9))
      return Format("%s: keine Änderung gegenüber dem Grundmodell", {AName});
  } catch (const std::exception&) {
    return Format("%s: Modell nicht verfügbar", {AName});
  }
  // At most 5000 are reported. The confirmed documents are then limited to this number: 12
  // examples and 30 documents give 12 and 12. As examples is above 0 here, the clamp range is
  // valid.
  const int32_t samples = std::min(examples, 5000);
  TJsonValue body = Body();
  body.Add("contribution_id", TJsonValue::String(NewContributionId()));
  body.Add("model", TJsonValue::String(AName));
  body.Add("schema", TJsonValue::String("zeflearn-delta/1"));
  body.Add("feature_version", TJsonValue::String(ZpLearnFeatureVersion(AName, AFallback)));
  // Names the shared version the difference was taken against, so base and number must both be
  // read before a new version is adopted.
  body.Add("base_version", TJsonValue::Integer(adopted));
  body.Add("samples", TJsonValue::Integer(samples));
  body.Add("confirmed_documents", TJsonValue::Integer(std::clamp(AConfirmedDocuments, 0, samples)));
  TJsonValue delta = TJsonValue::Object();
  delta.Add("encoding", TJsonValue::String("sparse-f16-base64"));
  delta.Add("indices", TJsonValue::String(indices));
  delta.Add("values", TJsonValue::String(values));
  // Rounded for sending only; the report line shows the unrounded norm with two places.
  delta.Add("l2_norm", TJsonValue::Number(RoundNorm(norm)));
  body.Add("delta", std::move(delta));
  TJsonValue response;
  std::string error;
  if (!ZpLearnRequest("contributions", std::move(body), response, error))
    return Format("%s: nicht geteilt (%s)", {AName, error});
  return Format("%s: %d Gewichte geteilt (Norm %.2f) – %s",
                {AName, count, norm, ZpLearnJsonStr(&response, "contribution_status", "ok")});
}

std::string ZpLearnShareTemplates() {
  const std::shared_ptr<IeiTemplateStorage> storage = ZpTemplateStorage();
  if (!storage) return "Vorlagen: Ablage nicht verfügbar";
  std::vector<std::string> keys = storage->Keys();
  // Sorting fixes which templates go out when there are more than fit.
  std::sort(keys.begin(), keys.end());
  TJsonValue templates = TJsonValue::Array();
  for (const std::string& key : keys) {
    // Counts the templates collected, not the keys tried, so unreadable ones and those without a
    // shareable form do not use up the 100 places.
    if (templates.Count() >= 100) break;
    try {
      std::string text;
      TJsonValue json;
      if (!storage->Read(key, text) || !JsonTryParse(text, json) || !json.IsObject()) continue;
      TeiTemplate t;
      t.FromJson(json);
      // A null result means that the template has nothing to share, and it is left out.
      if (std::unique_ptr<TJsonValue> shared = EiTemplateShareJson(&t)) templates.Add(std::move(*shared));
    } catch (...) {
      // An unreadable template is left out.
    }
  }
  // Taken before the array is moved into the body; the report lines need it afterwards.
  const int32_t count = static_cast<int32_t>(templates.Count());
  if (count == 0) return "Vorlagen: keine Vorlage mit USt-IdNr. oder IBAN – nichts zu teilen";
  TJsonValue body = Body();
  body.Add("contribution_id", TJsonValue::String(NewContributionId()));
  body.Add("templates", std::move(templates));
  TJsonValue response;
  std::string error;
  const std::string head = Format("Vorlagen: %d ", {count});
  if (!ZpLearnRequest("templates", std::move(body), response, error)) return head + "nicht geteilt (" + error + ")";
  return head + "geteilt – " + ZpLearnJsonStr(&response, "contribution_status", "ok");
}

// Only asks: an artefact in the answer is not applied, and "available" merely selects the wording.
std::string ZpLearnSharedStatus(const std::string& AName) {
  TJsonValue body = Body();
  body.Add("model", TJsonValue::String(AName));
  body.Add("have_version", TJsonValue::Integer(ZpLearnSharedVersion(AName)));
  TJsonValue response;
  std::string error;
  if (!ZpLearnRequest("model", std::move(body), response, error))
    return Format("%s: Abfrage fehlgeschlagen (%s)", {AName, error});
  const int32_t version = ZpLearnJsonInt(&response, "version");
  if (version == 0) return Format("%s: noch kein Gesamtmodell veröffentlicht", {AName});
  return Format(ZpLearnJsonBool(&response, "available") ? "%s: Gesamtmodell Version %d verfügbar"
                                                        : "%s: Gesamtmodell Version %d übernommen",
                {AName, version});
}

std::string ZpLearnShareRun() {
  TRunFlag run(GShareRunning);
  if (!run.Taken()) return "Teilen läuft bereits.\n";
  const bool share = ZpLearnShareEnabled();
  TJsonValue body = Body();
  body.Add("opt_in", TJsonValue::Bool(share));
  TJsonValue status;
  std::string error;
  // The first request also tests the connection. If it fails the run ends here, with the document
  // counter and the last sharing time unchanged.
  if (!ZpLearnRequest("status", std::move(body), status, error))
    return "Der Lerndatendienst ist nicht erreichbar (" + error + ").\n";
  std::vector<std::string> lines;
  // Before sharing, so that contributions build on the newest adopted version. Trim removes the
  // final line break, as each line gets one below. A fetch already running elsewhere just gives
  // its busy line.
  if (LearningOn()) lines.push_back(Trim(ZpLearnFetchShared()));
  const bool accepting = ZpLearnJsonBool(&status, "accepting");
  lines.push_back(Format("Teilnahme: %s, Dienst nimmt Beiträge an: %s, Vorlagenstand: %d",
                         {share ? "an" : "aus", accepting ? "True" : "False",
                          ZpLearnJsonInt(&status, "templates_version")}));
  // When the service takes no contributions, nothing is sent and the counter is kept for a later
  // run.
  if (share && accepting) {
    const int32_t documents = IntOfText(Get("lernen.teilen.belege"));
    lines.push_back(ZpLearnShareModel("parteien", "parteien/2", &status, documents));
    lines.push_back(ZpLearnShareModel("felder", "felder/2", &status, documents));
    lines.push_back(ZpLearnShareTemplates());
    Put("lernen.teilen.zuletzt", NowIso());
    // The counted documents have gone into this run's contributions, so counting starts over. This
    // happens even if a single contribution was refused.
    Put("lernen.teilen.belege", "0");
  } else if (!share) {
    lines.push_back("Teilen ist ausgeschaltet (Datei > Optionen > „E-Rechnung aus PDF“).");
  }
  lines.push_back(ZpLearnSharedStatus("parteien"));
  lines.push_back(ZpLearnSharedStatus("felder"));
  std::string report;
  for (const std::string& line : lines) report += line + "\n";
  return report;
}

void ZpLearnShareAfterExport() {
  // Counts every export, also while sharing is off, so the number is there once it is switched on.
  // The sum is formed in 64 bits because the stored value may be the largest 32-bit number.
  Put("lernen.teilen.belege", std::to_string(static_cast<int64_t>(IntOfText(Get("lernen.teilen.belege"))) + 1));
  if (!ZpLearnShareEnabled() || !LearningOn() || !DayPassed("lernen.teilen.zuletzt")) return;
  TWorkers& w = W();
  w.Start([&w] {
    // If shutdown comes within the delay, nothing is shared. Overlapping runs are turned away by
    // the flag in ZpLearnShareRun.
    if (w.Wait(w.AfterExport)) ZpLearnShareRun();
  });
}

std::string ZpLearnShareStatus() {
  TDateTime last = 0;
  if (!TryISO8601ToDate(Get("lernen.teilen.zuletzt"), last)) return ZpTr("noch nicht geteilt");
  const int64_t unix = DateTimeToUnix(last);
  // The stored time is UTC. The offset is taken for that moment, not for now, so a time from
  // summer is shown in summer time even in winter; 12:00 with an offset of 3600 seconds reads
  // 13:00.
  return ZpTrFmt("zuletzt geteilt: %s", {FormatDateTime("dd.mm.yyyy hh:nn", UnixToDateTime(unix + LocalOffsetAt(unix)))});
}

// Afterwards Start refuses new work, so later exports and opt-in changes are still stored but send
// nothing.
void ZpLearnShareShutdown() { W().StopAndJoin(); }

const TzpLearnShareKeys& ZpLearnShareKeys() { return Keys(); }

namespace zef::app::detail {
// nullptr goes back to the built-in keys.
void SetLearnShareKeysForTests(const TzpLearnShareKeys* AKeys) { GTestKeys = AKeys; }

void SetLearnShareTransportForTests(const std::string& ACaFile, const std::string& AConnectTo) {
  GCaFile = ACaFile;
  GConnectTo = AConnectTo;
}

// The daily thread reads these values without the lock, so they have to be set before it starts.
void SetLearnShareDelaysForTests(std::chrono::milliseconds AFirst, std::chrono::milliseconds APeriod,
                                 std::chrono::milliseconds AAfterExport) {
  TWorkers& w = W();
  std::lock_guard<std::mutex> g(w.Lock);
  w.First = AFirst;
  w.Period = APeriod;
  w.AfterExport = AAfterExport;
}

void LearnShareRestartForTests() {
  TWorkers& w = W();
  // Before taking the lock, which StopAndJoin needs itself and which is not re-entrant. Stopping
  // is cleared only after the join, or a sleeping worker could miss it and never end.
  w.StopAndJoin();
  std::lock_guard<std::mutex> g(w.Lock);
  w.Stopping = false;
  w.DailyStarted = false;
  w.Started = 0;
}

// Counts the threads started since the last restart, including those that have ended; refused
// starts are not counted.
int32_t LearnShareThreadsStartedForTests() {
  TWorkers& w = W();
  std::lock_guard<std::mutex> g(w.Lock);
  return w.Started;
}
}  // namespace zef::app::detail
