#include "app/services/zefPDFApp.Settings.h"

#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <system_error>

#include "platform/rtl/zefRtl.Json.h"
#include "platform/rtl/zefRtl.SysUtils.h"
#include "platform/rtl/zefRtl.Unicode.h"

namespace fs = std::filesystem;

namespace {

// Settings are a few kilobytes; anything near this is not ours and is not read.
constexpr uintmax_t kMaxSettingsBytes = 16u << 20;
constexpr size_t kMaxRecent = 10;

const auto kStartClock = std::chrono::steady_clock::now();

// A file name that is not UTF-8 cannot stand in JSON as it is (its bytes would become U+FFFD
// and the file could never be opened again): it is kept as a file URI with those bytes
// percent-encoded. Plain entries are absolute paths, so they never start like one.
constexpr std::string_view kFileUri = "file://";

std::string RecentEntry(const std::string& AFileName) {
  if (IsValidUtf8(AFileName)) return AFileName;
  static const char* const kHex = "0123456789ABCDEF";
  std::string out(kFileUri);
  for (const unsigned char c : AFileName) {
    if (c < 0x21 || c >= 0x7F || c == '%') {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 15];
    } else {
      out += static_cast<char>(c);
    }
  }
  return out;
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

std::string RecentFileName(const std::string& AEntry) {
  if (AEntry.compare(0, kFileUri.size(), kFileUri) != 0) return AEntry;
  std::string out;
  for (size_t i = kFileUri.size(); i < AEntry.size(); ++i) {
    const int hi = AEntry[i] == '%' && i + 2 < AEntry.size() ? HexDigit(AEntry[i + 1]) : -1;
    const int lo = hi >= 0 ? HexDigit(AEntry[i + 2]) : -1;
    if (lo < 0) {
      out += AEntry[i];
      continue;
    }
    out += static_cast<char>(hi * 16 + lo);
    i += 2;
  }
  return out;
}

std::string CurrentDir() {
  std::error_code ec;
  auto p = fs::current_path(ec);
  return ec ? std::string("/") : p.string();
}
const std::string kStartDir = CurrentDir();

std::vector<std::string>& Args() {
  static std::vector<std::string> args;
  return args;
}

std::string HomeDir() {
  const char* home = std::getenv("HOME");
  return home && *home ? std::string(home) : std::string("/");
}

// The XDG configuration base: $XDG_CONFIG_HOME when absolute, else ~/.config.
std::string ConfigBase() {
  const char* x = std::getenv("XDG_CONFIG_HOME");
  if (x && x[0] == '/') return x;
  return (fs::path(HomeDir()) / ".config").string();
}

std::string StripQuotes(std::string_view s) {
  while (!s.empty() && s.front() == '"') s.remove_prefix(1);
  while (!s.empty() && s.back() == '"') s.remove_suffix(1);
  return std::string(s);
}

// The "--config=" folder (the last one given), resolved against the start folder; false without.
bool ConfigOption(std::string& ADir) {
  bool found = false;
  const auto& args = Args();
  for (size_t i = 1; i < args.size(); ++i) {
    if (!StartsText("--config=", args[i])) continue;
    const std::string value = StripQuotes(std::string_view(args[i]).substr(9));
    fs::path p = value.empty() ? fs::path(kStartDir) : fs::path(value);
    if (p.is_relative()) p = fs::path(kStartDir) / p;
    ADir = p.lexically_normal().string();
    while (ADir.size() > 1 && ADir.back() == '/') ADir.pop_back();
    found = true;
  }
  return found;
}

std::string ChooseDataDir() {
  std::string dir;
  if (ConfigOption(dir)) return dir;
  const char* x = std::getenv("XDG_DATA_HOME");
  const fs::path base = x && x[0] == '/' ? fs::path(x) : fs::path(HomeDir()) / ".local" / "share";
  return (base / "Zef-Werk Software GmbH" / "zefPDF").string();
}

std::string ChooseDir() {
  if (std::string chosen; ConfigOption(chosen)) return chosen;
  const fs::path base = ConfigBase();
  const fs::path dir = base / "Zef-Werk Software GmbH" / "zefPDF";
  const fs::path old = base / "Zef-Werk" / "zefPDF";
  std::error_code ec;
  if (!fs::exists(dir, ec) && fs::is_directory(old, ec)) {
    fs::create_directories(dir, ec);
    if (!ec) fs::copy(old, dir, fs::copy_options::recursive | fs::copy_options::skip_existing, ec);
  }
  return dir.string();
}

}  // namespace

TzpSettings::TzpSettings() : FDir(ChooseDir()), FDataDir(ChooseDataDir()), FData(std::make_unique<TJsonValue>(TJsonValue::Object())) {}

TzpSettings::~TzpSettings() = default;

std::string TzpSettings::SettingsFile() const { return (fs::path(FDir) / "settings.json").string(); }

void TzpSettings::Load() {
  const std::string file = SettingsFile();
  std::error_code ec;
  if (!fs::exists(file, ec)) return;
  FExisted = true;
  // Until it is read, the file holds settings that the first save must not wipe out.
  FKeepOldFile = true;
  const uintmax_t size = fs::file_size(file, ec);
  if (ec || size > kMaxSettingsBytes) return;
  std::string text;
  try {
    const TBytes bytes = ReadAllBytes(file);
    text.assign(bytes.begin(), bytes.end());
  } catch (const std::exception&) {
    return;
  }
  // Nothing to lose in a file of blanks.
  if (text.find_first_not_of(" \t\r\n") == std::string::npos) FKeepOldFile = false;
  // Ill-formed UTF-8 would be written back as U+FFFD: leave such a file alone instead.
  if (!IsValidUtf8(text)) return;
  TJsonValue parsed;
  if (!JsonTryParse(text, parsed) || !parsed.IsObject()) return;
  *FData = std::move(parsed);
  FKeepOldFile = false;
}

std::string TzpSettings::KeptFile() const { return SettingsFile() + ".bak"; }

std::string ZpSettingsJsonText(const TJsonValue& AValue) {
  TJsonWriteOptions options;
  options.Indent = 2;
  options.ShortEscapes = true;
  options.EmptyOnTwoLines = true;
  return "\xEF\xBB\xBF" + JsonToString(AValue, options);
}

void TzpSettings::Save() {
  try {
    std::error_code ec;
    fs::create_directories(FDir, ec);
    if (ec) return;
    Assign("version", TJsonValue::Integer(1));
    std::string text = ZpSettingsJsonText(*FData);
    const std::string file = SettingsFile();
    const std::string temp = file + ".tmp-" + std::to_string(::getpid());
    {
      std::ofstream out(temp, std::ios::binary | std::ios::trunc);
      if (!out) return;
      out.write(text.data(), static_cast<std::streamsize>(text.size()));
      out.flush();
      if (!out) {
        out.close();
        fs::remove(temp, ec);
        return;
      }
    }
    // A file that could not be read is moved aside once, not overwritten: the user's settings
    // in it stay at hand.
    if (FKeepOldFile && fs::exists(file, ec)) {
      fs::rename(file, KeptFile(), ec);
      if (ec) {
        fs::remove(temp, ec);
        return;
      }
    }
    FKeepOldFile = false;
    fs::rename(temp, file, ec);
    if (ec) fs::remove(temp, ec);
  } catch (const std::exception&) {
    // A settings file that cannot be written is not worth a message.
  }
}

void TzpSettings::Assign(std::string_view AKey, TJsonValue AValue) {
  // Every assignment moves its key to the end: rebuild without the old member.
  TJsonValue rebuilt = TJsonValue::Object();
  rebuilt.Reserve(FData->Count() + 1);
  for (size_t i = 0; i < FData->Count(); ++i) {
    if (FData->Name(i) != AKey) rebuilt.Add(FData->Name(i), std::move(FData->Item(i)));
  }
  rebuilt.Add(std::string(AKey), std::move(AValue));
  *FData = std::move(rebuilt);
}

std::string TzpSettings::GetString(std::string_view AKey, std::string_view ADefault) const {
  const TJsonValue* v = FData->Find(AKey);
  return v && v->IsString() ? v->AsString() : std::string(ADefault);
}

void TzpSettings::SetString(std::string_view AKey, std::string_view AValue) {
  Assign(AKey, TJsonValue::String(std::string(AValue)));
}

int32_t TzpSettings::GetInt(std::string_view AKey, int32_t ADefault) const {
  const TJsonValue* v = FData->Find(AKey);
  int64_t n = 0;
  // Fractions, exponents and numbers beyond 32 bits never come from us: the default.
  if (!v || !v->IsInteger() || !v->TryGetInt64(n) || n < INT32_MIN || n > INT32_MAX) return ADefault;
  return static_cast<int32_t>(n);
}

void TzpSettings::SetInt(std::string_view AKey, int32_t AValue) { Assign(AKey, TJsonValue::Integer(AValue)); }

std::vector<std::string> TzpSettings::Recent() const {
  std::vector<std::string> out;
  const TJsonValue* v = FData->Find("recent");
  if (!v || !v->IsArray()) return out;
  for (size_t i = 0; i < v->Count(); ++i) {
    if (v->Item(i).IsString()) out.push_back(RecentFileName(v->Item(i).AsString()));
  }
  return out;
}

void TzpSettings::AddRecent(const std::string& AFileName) {
  std::vector<std::string> list{AFileName};
  for (const std::string& f : Recent()) {
    if (list.size() >= kMaxRecent) break;
    if (f != AFileName) list.push_back(f);
  }
  TJsonValue arr = TJsonValue::Array();
  for (auto& f : list) arr.Add(TJsonValue::String(RecentEntry(f)));
  Assign("recent", std::move(arr));
}

TzpSettings& ZpSettings() {
  static TzpSettings* settings = [] {
    auto* s = new TzpSettings();
    s->Load();
    return s;
  }();
  return *settings;
}

int64_t ZpElapsedMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - kStartClock)
      .count();
}

void ZpSetProgramArgs(int argc, char** argv) { Args().assign(argv, argv + argc); }
void ZpSetProgramArgs(std::vector<std::string> AArgs) { Args() = std::move(AArgs); }
const std::vector<std::string>& ZpProgramArgs() { return Args(); }
const std::string& ZpStartDir() { return kStartDir; }
