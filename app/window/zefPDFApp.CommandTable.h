// The command table of the main window: every command string a button, menu entry, tile, key or
// start argument may carry, with its handler, when it can be pressed and its caption. Each
// feature group registers its commands in a file of its own (zefPDFApp.CommandTable.*.cpp); the
// dispatcher, the ribbon's command states, the keys, the self-test and the showcase read it.
#pragma once

#include <functional>
#include <string>
#include <vector>

class TzpDocument;
class TzpMainForm;

// A command string split at its first colon (argument) and the first dot before it.
struct TzpCommandParts {
  std::string Group;
  std::string Name;
  std::string Argument;
};
TzpCommandParts ZpSplitCommand(const std::string& ACommand);

// Commands whose handler or engine this edition does not have yet: "group." rows stand for a
// whole group, "group.name" rows for one command. The ribbon disables them.
const std::vector<std::string>& ZpUnavailableCommands();
bool ZpCommandUnavailable(const std::string& AGroup, const std::string& AName);

// Whether a ribbon button of the command can be pressed with the document active (null: none);
// commands this edition holds back are not considered here.
bool ZpRibbonCommandEnabled(const std::string& ACommand, const TzpDocument* ADocument);

using TzpCommandHandler = std::function<void(TzpMainForm& AForm, const TzpCommandParts& ACommand)>;
// Whether the command can be run with the document active (null: none).
using TzpCommandEnabled = bool (*)(const TzpDocument* ADocument);

bool ZpEnabledAlways(const TzpDocument* ADocument);
bool ZpEnabledWithDocument(const TzpDocument* ADocument);

// One command. Its name is the whole command string ("file.open", "view.panel:thumbs",
// "tool:note"), or a head ending in ":" that takes any argument ("file.openpath:").
struct TzpCommandInfo {
  std::string Name;
  std::string Caption;  // German source text; Caption() of the table translates it
  TzpCommandHandler Handler;
  TzpCommandEnabled Enabled = ZpEnabledWithDocument;
};

class TzpCommandTable {
 public:
  // Raises EArgumentException for a name given twice, an empty caption or no handler.
  void Add(const std::string& AName, const std::string& ACaption, TzpCommandHandler AHandler,
           TzpCommandEnabled AEnabled = ZpEnabledWithDocument);
  // The handler of the names of a group that no row of its own names ("edit.other", "tool:x").
  void AddGroup(const std::string& AGroup, TzpCommandHandler AHandler,
                TzpCommandEnabled AEnabled = ZpEnabledWithDocument);

  // The command's row: the whole string, else its head with ":", else null.
  const TzpCommandInfo* Find(const std::string& ACommand) const;
  // Whether the dispatcher knows the group (any row or a group handler).
  bool KnownGroup(const std::string& AGroup) const;
  // The row's test, else the group's, else a document must be open.
  bool Enabled(const std::string& ACommand, const TzpDocument* ADocument) const;
  // The translated caption of the command's row; empty for none.
  std::string Caption(const std::string& ACommand) const;
  // The key bound to the command now ("Strg+O"), empty for none.
  static std::string Shortcut(const std::string& ACommand);
  // Runs the command's row, else its group's handler; nothing for a string neither names.
  // False when nothing ran.
  bool Dispatch(TzpMainForm& AForm, const std::string& ACommand) const;

  const std::vector<TzpCommandInfo>& Commands() const { return FCommands; }
  // Groups with a handler of their own, in registration order.
  std::vector<std::string> Groups() const;

 private:
  const TzpCommandInfo* GroupRow(const std::string& AGroup) const;
  std::vector<TzpCommandInfo> FCommands;
  std::vector<TzpCommandInfo> FGroups;  // Name = group
};

// The table of the main window, filled once by the registrations below.
const TzpCommandTable& ZpCommandTable();

// The registrations, one per feature group; they reach the window's handlers as its friend.
class TzpMainCommands {
 public:
  static void File(TzpCommandTable& ATable);
  static void Edit(TzpCommandTable& ATable);
  static void View(TzpCommandTable& ATable);
  static void Help(TzpCommandTable& ATable);
  static void Annotations(TzpCommandTable& ATable);
  static void Pages(TzpCommandTable& ATable);
  static void Document(TzpCommandTable& ATable);
  static void Forms(TzpCommandTable& ATable);
  static void Sign(TzpCommandTable& ATable);
  static void PdfA(TzpCommandTable& ATable);
  static void Invoice(TzpCommandTable& ATable);
  static void Prepress(TzpCommandTable& ATable);
};
