/*
 * Resolves command strings such as "file.open" or "tool:note" to the handler, caption and enabled
 * test registered for them. The one table is built on first use by ZpCommandTable, which runs the
 * registrations, and is read-only afterwards. Lookups go from the specific to the general: Find
 * takes the exact name, then a head ending in ":", and Enabled and Dispatch then fall back to the
 * row of the group. The list of held-back commands stands apart: neither Enabled nor Dispatch
 * consults it, so a caller that cares has to ask ZpCommandUnavailable as well.
 */
#include "app/window/zefPDFApp.CommandTable.h"

#include <algorithm>

#include "app/services/zefPDFApp.I18n.h"
#include "app/services/zefPDFApp.Keys.h"
#include "platform/rtl/zefRtl.SysUtils.h"

TzpCommandParts ZpSplitCommand(const std::string& ACommand) {
  TzpCommandParts p;
  std::string head = ACommand;
  // The colon is looked for first, so dots and further colons in the argument stay untouched:
  // "file.openpath:a.b:c" gives the group "file", the name "openpath" and the argument "a.b:c".
  if (const size_t colon = ACommand.find(':'); colon != std::string::npos) {
    head = ACommand.substr(0, colon);
    p.Argument = ACommand.substr(colon + 1);
  }
  if (const size_t dot = head.find('.'); dot != std::string::npos) {
    p.Group = head.substr(0, dot);
    p.Name = head.substr(dot + 1);
  } else {
    // Without a dot the whole head is the group and Name stays empty: "tool:note" gives "tool", ""
    // and "note".
    p.Group = head;
  }
  return p;
}

// Each later part of the window removes its rows when its handler lands.
const std::vector<std::string>& ZpUnavailableCommands() {
  static const std::vector<std::string> rows = {
      // inline groups whose controls or services come later
      "help.",
      // handler groups
      "attach."};
  return rows;
}

namespace {
// Commands of a group that the table above still holds back as a whole.
const std::vector<std::string>& LandedInUnavailableGroups() {
  static const std::vector<std::string> rows = {
      "attach.add", "attach.save", "attach.open", "attach.remove", "search.advanced", "search.index",
      "help.bug",   "help.idea",   "help.wish",
      "help.chat"};
  return rows;
}
}  // namespace

// The exceptions are tested first because they overrule a row for the whole group: "attach.add" is
// available although "attach." is listed, while any other "attach." name is not. In the other
// order the exceptions would have no effect.
bool ZpCommandUnavailable(const std::string& AGroup, const std::string& AName) {
  const std::string whole = AGroup + ".", one = AGroup + "." + AName;
  for (const auto& r : LandedInUnavailableGroups())
    if (r == one) return false;
  for (const auto& r : ZpUnavailableCommands())
    if (r == whole || r == one) return true;
  return false;
}

bool ZpRibbonCommandEnabled(const std::string& ACommand, const TzpDocument* ADocument) {
  return ZpCommandTable().Enabled(ACommand, ADocument);
}

bool ZpEnabledAlways(const TzpDocument*) { return true; }
bool ZpEnabledWithDocument(const TzpDocument* ADocument) { return ADocument != nullptr; }

void TzpCommandTable::Add(const std::string& AName, const std::string& ACaption, TzpCommandHandler AHandler,
                          TzpCommandEnabled AEnabled) {
  if (AName.empty() || ACaption.empty() || !AHandler || !AEnabled)
    throw EArgumentException("Befehl ohne Namen, Beschriftung oder Ausführung: " + AName);
  // A name registered twice raises while the table is being filled, which keeps names unique; Find
  // relies on that when it returns at the first exact match.
  for (const TzpCommandInfo& c : FCommands)
    if (c.Name == AName) throw EArgumentException("Befehl doppelt eingetragen: " + AName);
  // Growing the vector can move its rows, so a pointer from Find does not survive a later Add.
  FCommands.push_back({AName, ACaption, std::move(AHandler), AEnabled});
}

// A group row may stand beside rows of single commands in the same group; those win, because
// GroupRow is asked only when Find has returned null.
void TzpCommandTable::AddGroup(const std::string& AGroup, TzpCommandHandler AHandler, TzpCommandEnabled AEnabled) {
  if (AGroup.empty() || !AHandler || !AEnabled || GroupRow(AGroup))
    throw EArgumentException("Befehlsgruppe leer oder doppelt: " + AGroup);
  // Group rows carry no caption. Caption never looks at them, so a command served only by its
  // group has an empty caption.
  FGroups.push_back({AGroup, std::string(), std::move(AHandler), AEnabled});
}

const TzpCommandInfo* TzpCommandTable::Find(const std::string& ACommand) const {
  // A command with an argument, and the same without one, belong to the row of their head.
  const size_t head = std::min(ACommand.find(':'), ACommand.size());
  const TzpCommandInfo* found = nullptr;
  // An exact match ends the search, while a head match is only remembered, so the exact row wins
  // whatever the order of registration. For "file.openpath:x" the head is 13 characters long and
  // fits the row "file.openpath:" with its 14; the same row also serves "file.openpath" without a
  // colon.
  for (const TzpCommandInfo& c : FCommands) {
    if (c.Name == ACommand) return &c;
    if (c.Name.size() == head + 1 && c.Name.back() == ':' && ACommand.compare(0, head, c.Name, 0, head) == 0)
      found = &c;
  }
  return found;
}

const TzpCommandInfo* TzpCommandTable::GroupRow(const std::string& AGroup) const {
  for (const TzpCommandInfo& g : FGroups)
    if (g.Name == AGroup) return &g;
  return nullptr;
}

bool TzpCommandTable::KnownGroup(const std::string& AGroup) const {
  // A group can exist without a row in FGroups: a single command "tool:note" is enough to make
  // "tool" known.
  if (GroupRow(AGroup)) return true;
  return std::any_of(FCommands.begin(), FCommands.end(),
                     [&](const TzpCommandInfo& c) { return ZpSplitCommand(c.Name).Group == AGroup; });
}

bool TzpCommandTable::Enabled(const std::string& ACommand, const TzpDocument* ADocument) const {
  if (const TzpCommandInfo* c = Find(ACommand)) return c->Enabled(ADocument);
  if (const TzpCommandInfo* g = GroupRow(ZpSplitCommand(ACommand).Group)) return g->Enabled(ADocument);
  // A command that no row covers follows the open document, so true here does not mean that
  // Dispatch will find a handler.
  return ZpEnabledWithDocument(ADocument);
}

std::string TzpCommandTable::Caption(const std::string& ACommand) const {
  const TzpCommandInfo* c = Find(ACommand);
  return c ? ZpTr(c->Caption) : std::string();
}

std::string TzpCommandTable::Shortcut(const std::string& ACommand) { return ZpKeyOf(ACommand); }

bool TzpCommandTable::Dispatch(TzpMainForm& AForm, const std::string& ACommand) const {
  const TzpCommandParts parts = ZpSplitCommand(ACommand);
  const TzpCommandInfo* c = Find(ACommand);
  if (!c) c = GroupRow(parts.Group);
  if (!c) return false;
  c->Handler(AForm, parts);
  return true;
}

std::vector<std::string> TzpCommandTable::Groups() const {
  std::vector<std::string> out;
  out.reserve(FGroups.size());
  for (const TzpCommandInfo& g : FGroups) out.push_back(g.Name);
  return out;
}

const TzpCommandTable& ZpCommandTable() {
  // Built once, on the first call. The registrations must work on the table handed to them:
  // calling ZpCommandTable from inside one would re-enter this initialisation, which the language
  // leaves undefined. If one throws, the table counts as not built and the next call starts over.
  static const TzpCommandTable table = [] {
    TzpCommandTable t;
    TzpMainCommands::File(t);
    TzpMainCommands::Edit(t);
    TzpMainCommands::View(t);
    TzpMainCommands::Help(t);
    TzpMainCommands::Annotations(t);
    TzpMainCommands::Pages(t);
    TzpMainCommands::Document(t);
    TzpMainCommands::Forms(t);
    TzpMainCommands::Sign(t);
    TzpMainCommands::PdfA(t);
    TzpMainCommands::Invoice(t);
    TzpMainCommands::Prepress(t);
    return t;
  }();
  return table;
}
