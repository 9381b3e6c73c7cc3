// The help packs: the manual's pages per language ("HELP_xx" zip archives in the languages
// library) merged with English and German page by page, the shared style sheet and pictures
// ("HELP_ASSETS" in the resources library) and the page preparation for display. Qt-free, so
// the command line's help question can read the pages without the window toolkit.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "app/services/zefPDFApp.Modules.h"

struct TzpHelpTopic {
  std::string Id;
  std::string Titel;
  int32_t Reihenfolge = 999;
};

// One help page of the current language as the chat reads it.
struct TzpHelpPage {
  std::string Id;
  std::string Title;
  std::string Html;
};

class TzpHelpPack {
 public:
  // A pack holds a few dozen pages; an archive beyond these limits is damaged or hostile and
  // reads only as far as they allow.
  static constexpr int32_t kMaxEntries = 4096;
  static constexpr uint64_t kMaxEntryBytes = 8ull * 1024 * 1024;
  static constexpr uint64_t kMaxTotalBytes = 64ull * 1024 * 1024;

  bool Loaded = false;
  std::vector<TzpHelpTopic> Topics;         // index.json order
  std::map<std::string, std::string> Pages;   // page id -> HTML
  std::map<std::string, std::string> Search;  // topic id -> plain search text

  // Reads "HELP_" + the upper-cased code; true when at least one topic was read. Raises for a
  // damaged archive, leaving what was read so far.
  bool Load(const std::string& ACode);
};

// The current language, then English, then German (each once).
std::vector<std::string> ZpHelpLanguages();
// The same order starting from another language.
std::vector<std::string> ZpHelpLanguagesFrom(const std::string& ALanguage);
// The pack of a language, read once per run (an unreadable one stays cached empty or partial).
TzpHelpPack& ZpHelpPackFor(const std::string& ACode);
// The page of a topic from the first language of the order that has it.
bool ZpHelpPageHtml(const std::string& AId, std::string& AHtml);
std::string ZpHelpSearchText(const std::string& AId);
// Every topic once (the first language listing it gives title and order), stably sorted by order.
std::vector<TzpHelpTopic> ZpHelpTopics();
std::vector<TzpHelpTopic> ZpHelpTopicsIn(const std::string& ALanguage);
// The topics the help window lists for a filter typed in its search box: all for an empty filter,
// else those whose title or search text contains it, both compared in lower case.
std::vector<TzpHelpTopic> ZpHelpListTopics(const std::string& AFilter);
// Every topic with a page, in topic order, with the raw page HTML.
std::vector<TzpHelpPage> ZpHelpPages();
// The pages as they read in another language than the interface's (same fallbacks).
std::vector<TzpHelpPage> ZpHelpPagesIn(const std::string& ALanguage);
// The page with the shared style sheet in place of "<!--HILFE-CSS-->" and its "bild:" pictures
// as data URIs.
std::string ZpHelpPrepareHtml(std::string_view AHtml);
// Self-check of the packs: one problem a line, empty when all is well.
std::string ZpHelpProblems();
// The timing of the last ZpShowHelp.
std::string ZpHelpTrace();

// What a link of a help page does: "hilfe:" (any case) opens the topic after the colon (ATopic),
// https, http and mailto open outside, anything else is ignored.
enum TzpHelpLinkKind : uint8_t { hlIgnore, hlTopic, hlExternal };
TzpHelpLinkKind ZpHelpLinkKind(const std::string& ALink, std::string& ATopic);

// The help window's history of topic ids: a new topic drops the forward entries, the topic shown
// last is not added twice, back and forward move without changing the list.
class TzpHelpHistory {
 public:
  void Add(const std::string& AId);
  bool CanBack() const { return FPos > 0; }
  bool CanForward() const { return FPos >= 0 && FPos < static_cast<int32_t>(FIds.size()) - 1; }
  // The topic moved to; empty when there is nowhere to go.
  std::string Back();
  std::string Forward();
  const std::vector<std::string>& Ids() const { return FIds; }
  int32_t Pos() const { return FPos; }

 private:
  std::vector<std::string> FIds;
  int32_t FPos = -1;
};

struct TzpHelpBounds {
  int32_t Left = 0;
  int32_t Top = 0;
  int32_t Width = 0;
  int32_t Height = 0;
};
// Where the help window opens from its stored "hilfe.*" geometry: at the stored place, or centred
// on the main window at least 640 by 420 when the place is unset or the size too small.
TzpHelpBounds ZpHelpWindowBounds(const TzpHelpBounds& AStored, const TzpHelpBounds& AMainForm);

namespace zef::app::detail {
using THelpResourceReader = std::function<bool(TzpLibraryKind, const std::string&, TBytes&)>;
// Tests read packs from their own archives; an empty reader restores the libraries. Either way
// the cached packs and assets are dropped.
void SetHelpReaderForTests(THelpResourceReader AReader);
void SetHelpTrace(std::string ATrace);
// The window's part of ZpHelpTrace, appended to the stored trace (null: none).
void SetHelpTraceViewer(std::function<std::string()> APart);
}  // namespace zef::app::detail
