/*
 * Converts actions to and from JSON and keeps them as one ".json" file each in the "actions"
 * folder below the settings folder. Saving, loading and deleting derive the file name through
 * ZpActionFileName, so they meet at the same file. Reading goes through ReadActionFile and then
 * FromJson; both throw on unusable input, which the listing skips and loading passes on to its
 * caller.
 */
#include "app/zefPDFApp.Actions.h"
#include <algorithm>
#include <filesystem>
#include "app/zefPDFApp.I18n.h"
#include "app/zefPDFApp.Settings.h"
#include "platform/rtl/zefRtl.Files.h"
#include "platform/rtl/zefRtl.Json.h"
#include "platform/rtl/zefRtl.SysUtils.h"
#include "platform/rtl/zefRtl.Unicode.h"

namespace fs = std::filesystem;

namespace {

// Action files are small; anything bigger is no action file and is not read whole.
constexpr uintmax_t KMaxActionFile = 1 << 20;

// Accepts up to 1048576 bytes. The regular-file test comes first, so folders never reach the size
// query, and a failed query is refused through ec.
std::string ReadActionFile(const fs::path& APath) {
  std::error_code ec;
  if (!fs::is_regular_file(APath, ec) || fs::file_size(APath, ec) > KMaxActionFile || ec)
    throw Exception(ZpTr("Ungültige Aktionsdatei."));
  const TBytes bytes = ReadAllBytes(APath.string());
  return {bytes.begin(), bytes.end()};
}

// A missing key or a value of another type leaves the field at its default, so files lacking some
// keys still load.
void TakeString(const TJsonValue& AObj, std::string_view AKey, std::string& AField) {
  if (const TJsonValue* v = AObj.Member(AKey); v && v->IsString()) AField = v->AsString();
}

void TakeBool(const TJsonValue& AObj, std::string_view AKey, bool& AField) {
  if (const TJsonValue* v = AObj.Member(AKey); v && v->IsBool()) AField = v->AsBool();
}

}  // namespace

// The keys must match those read in FromJson. Password is left out on purpose of the format: it is
// not written here and not read there, so a loaded action has its default.
std::string TzpAction::ToJson() const {
  TJsonValue o = TJsonValue::Object();
  o.Add("name", TJsonValue::String(Name));
  o.Add("ocr", TJsonValue::String(Ocr));
  o.Add("sanitize", TJsonValue::Bool(Sanitize));
  o.Add("redactTerms", TJsonValue::String(RedactTerms));
  o.Add("redactEmail", TJsonValue::Bool(RedactEmail));
  o.Add("redactIban", TJsonValue::Bool(RedactIban));
  o.Add("redactPhone", TJsonValue::Bool(RedactPhone));
  o.Add("pageNumbers", TJsonValue::Bool(PageNumbers));
  o.Add("watermark", TJsonValue::String(Watermark));
  o.Add("accessible", TJsonValue::Bool(Accessible));
  o.Add("pdfa", TJsonValue::String(PdfA));
  o.Add("optimize", TJsonValue::Bool(Optimize));
  o.Add("optimizeDpi", TJsonValue::Integer(OptimizeDpi));
  o.Add("validateInvoice", TJsonValue::Bool(ValidateInvoice));
  o.Add("outputFormat", TJsonValue::String(OutputFormat));
  o.Add("suffix", TJsonValue::String(Suffix));
  return ZpSettingsJsonText(o);
}

TzpAction TzpAction::FromJson(std::string_view AText) {
  TJsonValue o;
  if (!IsValidUtf8(AText) || !JsonTryParse(AText, o) || !o.IsObject())
    throw Exception(ZpTr("Ungültige Aktionsdatei."));
  TzpAction a;
  TakeString(o, "name", a.Name);
  TakeString(o, "ocr", a.Ocr);
  TakeBool(o, "sanitize", a.Sanitize);
  TakeString(o, "redactTerms", a.RedactTerms);
  TakeBool(o, "redactEmail", a.RedactEmail);
  TakeBool(o, "redactIban", a.RedactIban);
  TakeBool(o, "redactPhone", a.RedactPhone);
  TakeBool(o, "pageNumbers", a.PageNumbers);
  TakeString(o, "watermark", a.Watermark);
  TakeBool(o, "accessible", a.Accessible);
  TakeString(o, "pdfa", a.PdfA);
  TakeBool(o, "optimize", a.Optimize);
  // Only an integral JSON number in range; 1e300 or "300" keep the default.
  if (const TJsonValue* v = o.Member("optimizeDpi"); v && v->IsInteger()) {
    int32_t dpi = 0;
    if (v->TryGetInt32(dpi)) a.OptimizeDpi = dpi;
  }
  TakeBool(o, "validateInvoice", a.ValidateInvoice);
  TakeString(o, "outputFormat", a.OutputFormat);
  TakeString(o, "suffix", a.Suffix);
  return a;
}

// Adds truth values as 0 or 1. The four redaction settings together make one step: text
// recognition plus redacting e-mail and IBAN with "pdf" output gives 2. The last comparison needs
// its parentheses because + binds tighter than !=.
int TzpAction::StepCount() const {
  const bool redact = !RedactTerms.empty() || RedactEmail || RedactIban || RedactPhone;
  return !Ocr.empty() + Sanitize + redact + PageNumbers + !Watermark.empty() + Accessible + !PdfA.empty() +
         Optimize + !Password.empty() + ValidateInvoice + (OutputFormat != "pdf");
}

std::string ZpActionDir() { return (fs::path(ZpSettings().FDir) / "actions").string(); }

// Replaces characters that Windows forbids in file names and that could act as path separators:
// "A/B: Test" becomes "A_B_ Test". They are all ASCII, so multi-byte UTF-8 characters stay whole.
std::string ZpActionFileName(std::string_view AName) {
  std::string out(AName);
  for (char& c : out)
    if (std::string_view("\\/:*?\"<>|").find(c) != std::string_view::npos) c = '_';
  return out;
}

std::vector<std::string> ZpActionNames() {
  std::vector<std::string> names;
  std::error_code ec;
  // A missing folder sets ec and gives an empty list; an error while advancing ends the loop with
  // the names found so far.
  for (fs::directory_iterator it(ZpActionDir(), ec), end; !ec && it != end; it.increment(ec)) {
    if (it->path().extension() != ".json") continue;
    try {
      // Lists the name stored inside the file, which may hold characters its file name cannot.
      names.push_back(TzpAction::FromJson(ReadActionFile(it->path())).Name);
    } catch (const std::exception&) {
      // Not an action file: not listed.
    }
  }
  // Compares UTF-16 code units, which orders characters beyond U+FFFF before those from U+E000 on,
  // unlike a plain byte comparison of UTF-8.
  std::sort(names.begin(), names.end(),
            [](const std::string& a, const std::string& b) { return Utf8ToUtf16(a) < Utf8ToUtf16(b); });
  return names;
}

// A saved action takes precedence over a file at that path. Given "/tmp/x.json", the folder is
// searched for "_tmp_x.json.json" first, and only then is the text used as a path.
TzpAction ZpLoadAction(std::string_view ANameOrPath) {
  std::error_code ec;
  const fs::path inFolder = fs::path(ZpActionDir()) / (ZpActionFileName(ANameOrPath) + ".json");
  if (fs::exists(inFolder, ec)) return TzpAction::FromJson(ReadActionFile(inFolder));
  if (!ANameOrPath.empty() && fs::exists(fs::path(ANameOrPath), ec))
    return TzpAction::FromJson(ReadActionFile(fs::path(ANameOrPath)));
  throw Exception(ZpTrFmt("Aktion \"%s\" nicht gefunden.", {std::string(ANameOrPath)}));
}

void ZpSaveAction(const TzpAction& AAction) {
  // Trimming serves only this test; the name is stored as given.
  if (Trim(AAction.Name).empty()) throw Exception(ZpTr("Bitte einen Namen für die Aktion angeben."));
  // Does nothing when the folder exists and throws when it cannot be created, before any file is
  // written.
  fs::create_directories(ZpActionDir());
  const std::string file = (fs::path(ZpActionDir()) / (ZpActionFileName(AAction.Name) + ".json")).string();
  const std::string text = AAction.ToJson();
  ReplaceFileBytes(file, TBytes(text.begin(), text.end()));
}

void ZpDeleteAction(std::string_view AName) {
  std::error_code ec;
  // With ec passed, a missing file or a failed removal raises nothing, and the caller is not told.
  fs::remove(fs::path(ZpActionDir()) / (ZpActionFileName(AName) + ".json"), ec);
}
