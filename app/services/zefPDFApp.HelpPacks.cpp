#include "app/services/zefPDFApp.HelpPacks.h"

#include <algorithm>
#include <memory>
#include <set>

#include "app/services/zefPDFApp.I18n.h"
#include "app/services/zefPDFApp.Settings.h"
#include "platform/rtl/zefRtl.Base64.h"
#include "platform/rtl/zefRtl.Character.h"
#include "platform/rtl/zefRtl.Json.h"
#include "platform/rtl/zefRtl.StrUtils.h"
#include "platform/rtl/zefRtl.SysUtils.h"
#include "platform/rtl/zefRtl.Zip.h"

namespace {

zef::app::detail::THelpResourceReader GHelpReader;
std::map<std::string, std::unique_ptr<TzpHelpPack>> GHelpPacks;
bool GHelpAssetsLoaded = false;
std::string GHelpCss;
std::map<std::string, std::string> GHelpPictures;  // file name -> data URI
std::string GHelpTrace;
std::function<std::string()> GHelpTraceViewer;

bool HelpResourceRead(TzpLibraryKind AKind, const std::string& AName, TBytes& ABytes) {
  if (GHelpReader) return GHelpReader(AKind, AName, ABytes);
  return ZpLibraryRead(AKind, AName, ABytes);
}

// Only ASCII letters are upper-cased, so "HELP_" + code names the resource for any code.
std::string HelpAsciiUpper(std::string_view ACode) {
  std::string r(ACode);
  for (char& c : r)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return r;
}

bool HelpEndsWithNoCase(std::string_view AName, std::string_view ASuffix) {
  return AName.size() >= ASuffix.size() && SameText(AName.substr(AName.size() - ASuffix.size()), ASuffix);
}

// Reads entries within the pack's total budget, so many large entries cannot add up without bound.
class THelpZipReader {
 public:
  explicit THelpZipReader(const TZipFile& AZip) : FZip(AZip) {}
  std::string Entry(int32_t AIndex) {
    const uint64_t limit = std::min<uint64_t>(TzpHelpPack::kMaxEntryBytes, FBudget);
    const TBytes b = FZip.Read(AIndex, limit);
    FBudget -= b.size();
    return std::string(b.begin(), b.end());
  }
  // False and empty text when there is no such entry.
  bool Text(std::string_view AName, std::string& AText) {
    AText.clear();
    const int32_t i = FZip.IndexOf(AName);
    if (i < 0) return false;
    AText = Entry(i);
    return true;
  }

 private:
  const TZipFile& FZip;
  uint64_t FBudget = TzpHelpPack::kMaxTotalBytes;
};

bool HelpJsonArray(const std::string& AText, TJsonValue& ARoot) { return JsonTryParse(AText, ARoot) && ARoot.IsArray(); }

std::string HelpMember(const TJsonValue& AItem, std::string_view AName, std::string_view ADefault) {
  const TJsonValue* v = AItem.Member(AName);
  return v ? v->Text(ADefault) : std::string(ADefault);
}

void HelpLoadAssets() {
  if (GHelpAssetsLoaded) return;
  GHelpAssetsLoaded = true;  // a missing resource is not retried
  TBytes bytes;
  if (!HelpResourceRead(zlkResources, "HELP_ASSETS", bytes) || bytes.empty()) return;
  static const std::pair<const char*, const char*> kTypes[] = {
      {".png", "image/png"}, {".jpg", "image/jpeg"}, {".jpeg", "image/jpeg"}, {".svg", "image/svg+xml"}};
  try {
    TZipFile zip(bytes);
    THelpZipReader reader(zip);
    reader.Text("hilfe.css", GHelpCss);
    const int32_t count = std::min(zip.Count(), TzpHelpPack::kMaxEntries);
    for (int32_t i = 0; i < count; ++i) {
      const std::string name = zip.FileName(i);
      for (const auto& [suffix, type] : kTypes) {
        if (!HelpEndsWithNoCase(name, suffix)) continue;
        const std::string data = reader.Entry(i);
        std::string b64 = Base64Encode({reinterpret_cast<const uint8_t*>(data.data()), data.size()});
        std::erase_if(b64, [](char c) { return c == '\r' || c == '\n'; });
        GHelpPictures[name] = "data:" + std::string(type) + ";base64," + b64;
        break;
      }
    }
  } catch (const Exception&) {
    // A damaged asset archive keeps what was read; the self-check names a missing style sheet.
  }
}

}  // namespace

bool TzpHelpPack::Load(const std::string& ACode) {
  Loaded = true;
  TBytes bytes;
  if (!HelpResourceRead(zlkLanguages, "HELP_" + HelpAsciiUpper(ACode), bytes)) return false;
  TZipFile zip(bytes);
  THelpZipReader reader(zip);
  std::string text;
  TJsonValue root;
  if (reader.Text("index.json", text) && HelpJsonArray(text, root)) {
    for (size_t i = 0; i < root.Count(); ++i) {
      const TJsonValue& t = root.Item(i);
      TzpHelpTopic topic;
      topic.Id = HelpMember(t, "id", "");
      if (topic.Id.empty()) continue;
      topic.Titel = HelpMember(t, "titel", topic.Id);
      // Only a JSON integer counts; a missing, null, fractional or string value sorts last.
      const TJsonValue* order = t.Member("reihenfolge");
      if (!order || !order->IsNumber() || !order->TryGetInt32(topic.Reihenfolge)) topic.Reihenfolge = 999;
      Topics.push_back(std::move(topic));
    }
  }
  if (reader.Text("suche.json", text) && HelpJsonArray(text, root))
    for (size_t i = 0; i < root.Count(); ++i)
      Search[HelpMember(root.Item(i), "id", "")] = HelpMember(root.Item(i), "text", "");
  const int32_t count = std::min(zip.Count(), kMaxEntries);
  for (int32_t i = 0; i < count; ++i) {
    const std::string name = zip.FileName(i);
    if (HelpEndsWithNoCase(name, ".html")) Pages[name.substr(0, name.size() - 5)] = reader.Entry(i);
  }
  return !Topics.empty();
}

std::vector<std::string> ZpHelpLanguages() { return ZpHelpLanguagesFrom(ZpLanguageCurrent()); }

std::vector<std::string> ZpHelpLanguagesFrom(const std::string& ALanguage) {
  const std::string& cur = ALanguage;
  std::vector<std::string> r{cur};
  if (cur != "en") r.push_back("en");
  if (cur != "de") r.push_back("de");
  return r;
}

TzpHelpPack& ZpHelpPackFor(const std::string& ACode) {
  auto it = GHelpPacks.find(ACode);
  if (it != GHelpPacks.end()) return *it->second;
  auto pack = std::make_unique<TzpHelpPack>();
  try {
    pack->Load(ACode);
  } catch (const Exception&) {
    // A damaged pack stays as far as it was read.
  }
  return *GHelpPacks.emplace(ACode, std::move(pack)).first->second;
}

bool ZpHelpPageHtml(const std::string& AId, std::string& AHtml) {
  for (const std::string& code : ZpHelpLanguages()) {
    const TzpHelpPack& pack = ZpHelpPackFor(code);
    if (auto it = pack.Pages.find(AId); it != pack.Pages.end()) {
      AHtml = it->second;
      return true;
    }
  }
  AHtml.clear();
  return false;
}

std::string ZpHelpSearchText(const std::string& AId) {
  for (const std::string& code : ZpHelpLanguages()) {
    const TzpHelpPack& pack = ZpHelpPackFor(code);
    if (auto it = pack.Search.find(AId); it != pack.Search.end()) return it->second;
  }
  return {};
}

std::vector<TzpHelpTopic> ZpHelpTopics() { return ZpHelpTopicsIn(ZpLanguageCurrent()); }

std::vector<TzpHelpTopic> ZpHelpTopicsIn(const std::string& ALanguage) {
  std::vector<TzpHelpTopic> topics;
  std::set<std::string> seen;
  for (const std::string& code : ZpHelpLanguagesFrom(ALanguage))
    for (const TzpHelpTopic& t : ZpHelpPackFor(code).Topics)
      if (seen.insert(t.Id).second) topics.push_back(t);
  std::stable_sort(topics.begin(), topics.end(),
                   [](const TzpHelpTopic& a, const TzpHelpTopic& b) { return a.Reihenfolge < b.Reihenfolge; });
  return topics;
}

std::vector<TzpHelpTopic> ZpHelpListTopics(const std::string& AFilter) {
  const std::string filter = UnicodeLowerCase(Trim(AFilter));
  std::vector<TzpHelpTopic> listed;
  for (TzpHelpTopic& t : ZpHelpTopics())
    if (filter.empty() || UnicodeLowerCase(t.Titel).find(filter) != std::string::npos ||
        UnicodeLowerCase(ZpHelpSearchText(t.Id)).find(filter) != std::string::npos)
      listed.push_back(std::move(t));
  return listed;
}

std::vector<TzpHelpPage> ZpHelpPages() { return ZpHelpPagesIn(ZpLanguageCurrent()); }

std::vector<TzpHelpPage> ZpHelpPagesIn(const std::string& ALanguage) {
  const std::vector<std::string> order = ZpHelpLanguagesFrom(ALanguage);
  std::vector<TzpHelpPage> pages;
  for (const TzpHelpTopic& t : ZpHelpTopicsIn(ALanguage))
    for (const std::string& code : order) {
      const TzpHelpPack& pack = ZpHelpPackFor(code);
      if (auto it = pack.Pages.find(t.Id); it != pack.Pages.end()) {
        pages.push_back({t.Id, t.Titel, it->second});
        break;
      }
    }
  return pages;
}

std::string ZpHelpPrepareHtml(std::string_view AHtml) {
  HelpLoadAssets();
  std::string html = StringReplaceAll(AHtml, "<!--HILFE-CSS-->", "<style>" + GHelpCss + "</style>");
  for (const auto& [name, uri] : GHelpPictures)
    html = StringReplaceAll(html, "src=\"bild:" + name + "\"", "src=\"" + uri + "\"");
  return html;
}

std::string ZpHelpProblems() {
  std::vector<std::string> lines;
  if (ZpHelpPackFor("de").Topics.empty()) lines.push_back("Hilfepaket HELP_DE fehlt oder ist leer");
  bool haveStart = false;
  for (const std::string& code : ZpHelpLanguages()) {
    const TzpHelpPack& pack = ZpHelpPackFor(code);
    for (const TzpHelpTopic& t : pack.Topics) {
      auto it = pack.Pages.find(t.Id);
      if (it == pack.Pages.end() || it->second.empty()) lines.push_back(Format("Thema %s/%s ohne HTML", {code, t.Id}));
    }
    if (pack.Pages.count("start")) haveStart = true;
  }
  if (!haveStart) lines.push_back("Thema \"start\" fehlt");
  HelpLoadAssets();
  if (GHelpCss.empty()) lines.push_back("HELP_ASSETS/hilfe.css fehlt");
  std::string r;
  for (const std::string& l : lines) r += l + "\n";
  return Trim(r);
}

std::string ZpHelpTrace() { return GHelpTraceViewer ? GHelpTrace + GHelpTraceViewer() : GHelpTrace; }

TzpHelpLinkKind ZpHelpLinkKind(const std::string& ALink, std::string& ATopic) {
  const std::string link = Trim(ALink);
  if (StartsText("hilfe:", link)) {
    ATopic = link.substr(6);
    return hlTopic;
  }
  if (StartsText("https://", link) || StartsText("http://", link) || StartsText("mailto:", link)) return hlExternal;
  return hlIgnore;
}

void TzpHelpHistory::Add(const std::string& AId) {
  FIds.resize(static_cast<size_t>(FPos + 1));
  if (FIds.empty() || FIds.back() != AId) FIds.push_back(AId);
  FPos = static_cast<int32_t>(FIds.size()) - 1;
}

std::string TzpHelpHistory::Back() {
  if (!CanBack()) return {};
  return FIds[static_cast<size_t>(--FPos)];
}

std::string TzpHelpHistory::Forward() {
  if (!CanForward()) return {};
  return FIds[static_cast<size_t>(++FPos)];
}

TzpHelpBounds ZpHelpWindowBounds(const TzpHelpBounds& AStored, const TzpHelpBounds& AMainForm) {
  constexpr int32_t kMinWidth = 640;
  constexpr int32_t kMinHeight = 420;
  if (AStored.Left >= 0 && AStored.Top >= 0 && AStored.Width >= kMinWidth && AStored.Height >= kMinHeight)
    return AStored;
  TzpHelpBounds r;
  r.Width = std::max(AStored.Width, kMinWidth);
  r.Height = std::max(AStored.Height, kMinHeight);
  r.Left = AMainForm.Left + (AMainForm.Width - r.Width) / 2;
  r.Top = AMainForm.Top + (AMainForm.Height - r.Height) / 2;
  return r;
}

namespace zef::app::detail {
void SetHelpReaderForTests(THelpResourceReader AReader) {
  GHelpReader = std::move(AReader);
  GHelpPacks.clear();
  GHelpAssetsLoaded = false;
  GHelpCss.clear();
  GHelpPictures.clear();
}
void SetHelpTrace(std::string ATrace) { GHelpTrace = std::move(ATrace); }
void SetHelpTraceViewer(std::function<std::string()> APart) { GHelpTraceViewer = std::move(APart); }
}  // namespace zef::app::detail
