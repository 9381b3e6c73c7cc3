// Learning data exchange with the learning service: signed base and shared models are fetched,
// checked and adopted; model deltas and pseudonymised supplier templates go out only after the
// user switched sharing on. Every step gives one German report line.
//
// Protocol (ours): each request is an HTTPS POST of a compact JSON object to the setting
// "lernen.dienst" followed by "/v1/" and the request kind ("base-model", "model", "status",
// "contributions", "templates"), content type application/json. A 2xx answer carries the
// response object; any other answer may carry {"error": code, "message": text}, whose code
// (else the HTTP status) becomes the status code text. Without a service set up nothing is sent.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/rtl/zefRtl.Json.h"
#include "platform/rtl/zefRtl.SysUtils.h"

// The outside request channel: one request of AKind with the JSON text ABody.
bool ZpLearnChannel(const std::string& AKind, const std::string& ABody, std::string& AResponse, std::string& AStatus,
                    std::string& AError);
// Sends ABody (consumed) compactly with \u escapes outside ASCII. AResponse holds the answer
// object when there is one (also on failure); AError the status code, ": " and the error text.
bool ZpLearnRequest(const std::string& AKind, TJsonValue ABody, TJsonValue& AResponse, std::string& AError);
// As ZpLearnRequest, asked once more without the optional members when the service refuses
// them with "client.invalid_request".
bool ZpLearnRequestCompat(const std::string& AKind, TJsonValue ABody, const std::vector<std::string>& AOptional,
                          TJsonValue& AResponse, std::string& AError);

std::string ZpLearnJsonStr(const TJsonValue* AObject, std::string_view AKey, std::string_view ADefault = {});
int32_t ZpLearnJsonInt(const TJsonValue* AObject, std::string_view AKey);
bool ZpLearnJsonBool(const TJsonValue* AObject, std::string_view AKey);

// The built-in id when it is at most 32 characters and begins with AName and "/"; else AFallback.
std::string ZpLearnFeatureVersion(const std::string& AName, const std::string& AFallback);
// ECDSA P-256 over SHA-256 of AData; the signature (Base64, DER, 8 to 80 bytes) and the key
// (Base64 SubjectPublicKeyInfo). False for anything that does not verify.
bool ZpLearnVerifySignature(const TBytes& AData, const std::string& ASignature, const std::string& APublicKey);
bool ZpLearnApplyBaseModelArtifact(const std::string& AName, const TJsonValue* AArtifact, std::string& AMessage);
bool ZpLearnApplyArtifact(const std::string& AName, const TJsonValue* AArtifact, std::string& AMessage);

std::string ZpLearnFetchBaseModel(const std::string& AName);
std::string ZpLearnFetchSharedModel(const std::string& AName);
// Fetch runs: their report lines, each ended by a line break.
std::string ZpLearnFetchBaseModels();
std::string ZpLearnFetchShared();
// True when "lernen.abholen.zuletzt" is missing, unreadable or 24 or more hours old.
bool ZpLearnFetchDue();
// Starts the daily background fetch (learning on, once per run).
void ZpLearnFetchDaily();

// "lernen.teilen" is "1" (default "0": nothing is contributed before the user agreed).
bool ZpLearnShareEnabled();
// Stores the consent and reports it to the service on a background thread.
void ZpSetLearnShare(bool AOn);
int32_t ZpLearnServerVersion(const TJsonValue* AStatus, const std::string& AName);
std::string ZpLearnShareModel(const std::string& AName, const std::string& AFallback, const TJsonValue* AStatus,
                              int32_t AConfirmedDocuments);
std::string ZpLearnShareTemplates();
std::string ZpLearnSharedStatus(const std::string& AName);
std::string ZpLearnShareRun();
// Counts an exported document and starts a sharing run 5 seconds later when one is due.
void ZpLearnShareAfterExport();
// "zuletzt geteilt: …" or "noch nicht geteilt" for the settings dialog.
std::string ZpLearnShareStatus();
// Refuses new background work, wakes the waiting threads and joins them.
void ZpLearnShareShutdown();

// The verification keys (Base64 SubjectPublicKeyInfo) with their expected key identifiers,
// the schema tag of shared deltas and the source tag of merged version texts.
struct TzpLearnShareKeys {
  std::string BaseKey;
  std::string BaseKeyId;
  std::string SharedKey;
  std::string SharedKeyId;
  std::string DeltaSchema;
  std::string SourceTag;
};

// The keys in force: the built-in table, or the one a test set.
const TzpLearnShareKeys& ZpLearnShareKeys();

namespace zef::app::detail {
// Tests: other keys (nullptr: the built-in table).
void SetLearnShareKeysForTests(const TzpLearnShareKeys* AKeys);
// Tests: the CA file and libcurl connect-to entry of the channel.
void SetLearnShareTransportForTests(const std::string& ACaFile, const std::string& AConnectTo);
// Tests: the waits of the background threads (first fetch, fetch period, after an export).
void SetLearnShareDelaysForTests(std::chrono::milliseconds AFirst, std::chrono::milliseconds APeriod,
                                 std::chrono::milliseconds AAfterExport);
// Tests: joins the background threads and allows new ones again.
void LearnShareRestartForTests();
// Tests: number of background threads started so far.
int32_t LearnShareThreadsStartedForTests();
}  // namespace zef::app::detail
