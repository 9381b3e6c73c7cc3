#include <gtest/gtest.h>

#include <map>
#include <set>

#include "app/document/zefPDFApp.Document.h"
#include "app/document/zefPDFApp.PageView.h"
#include "app/services/zefPDFApp.I18n.h"
#include "app/services/zefPDFApp.Keys.h"
#include "app/window/zefPDFApp.CommandTable.h"
#include "app/window/zefPDFApp.Main.h"
#include "app/window/zefPDFApp.Panels.h"
#include "pdf/core/zefPdf.Document.h"
#include "tests/app/AppTestSupport.h"
#include "tests/common/TestSupport.h"
#include "ui/toolbar/zefToolBar.Bar.h"
#include "ui/toolbar/zefToolBar.Button.h"

namespace {

using zef::test::MessageOf;
using zef::test::TTempDir;

// Named for this file: other tests have their PagesPdf.
std::string CommandTablePagesPdf(int32_t ACount) {
  auto pdf = TpdfDocument::Create();
  for (int32_t i = 0; i < ACount; ++i) pdf->InsertPage(-1, TpdfRect::Create(0, 0, 200, 300));
  return zef::test::ToString(pdf->SaveToBytes());
}

class CommandTable : public zef::test::TMainWindowTest {
 protected:
  TTempDir Dir;
};

// The window's command strings: ribbon buttons, menu entries and backstage tiles, the search
// bar's buttons and the side panels' toolbars ("command|glyph").
std::vector<std::string> WindowCommands(const TzpMainForm& AForm, size_t& APanelCommands) {
  std::vector<std::string> out;
  for (const auto& e : AForm.RibbonControls())
    if (!e.Control->TagString.empty()) out.push_back(e.Control->TagString);
  if (TzefToolBar* bar = AForm.SearchBar())
    for (int32_t i = 0; i < bar->ChildrenCount(); ++i)
      if (auto* c = dynamic_cast<TControl*>(bar->Children(i)); c && !c->TagString.empty())
        out.push_back(c->TagString.substr(0, c->TagString.find('|')));
  APanelCommands = 0;
  for (const char* id : {"thumbs", "outline", "attachments", "annotations", "invoice", "properties", "layers",
                         "search", "tags", "preview"})
    if (TzpPanel* panel = AForm.SidePanel(id); panel && panel->Bar())
      for (int32_t i = 0; i < panel->Bar()->ChildrenCount(); ++i)
        if (auto* b = dynamic_cast<TzefToolButton*>(panel->Bar()->Children(i)))
          if (const std::string tag = panel->ButtonTag(b); !tag.empty()) {
            out.push_back(tag.substr(0, tag.find('|')));
            ++APanelCommands;
          }
  return out;
}

TEST_F(CommandTable, EveryEntryOfTheWindowNamesACommandOfItsOwn) {
  size_t panelCommands = 0;
  const std::vector<std::string> commands = WindowCommands(*F, panelCommands);
  ASSERT_GT(commands.size(), 150u);
  EXPECT_GT(panelCommands, 5u);
  for (const std::string& c : commands) {
    const TzpCommandInfo* row = ZpCommandTable().Find(c);
    ASSERT_NE(row, nullptr) << c;
    EXPECT_FALSE(ZpCommandTable().Caption(c).empty()) << c;
  }
  // The keys' commands either have a row or belong to a group the table dispatches; the two the
  // window keeps for itself (focusing the search and page boxes) are of the second kind.
  for (const TzpKeyAction& a : ZpKeyActions())
    EXPECT_TRUE(ZpCommandTable().Find(a.Id) || ZpCommandTable().KnownGroup(ZpSplitCommand(a.Id).Group)) << a.Id;
  for (const auto& [id, key] : ZpKeyAlternates()) EXPECT_NE(ZpCommandTable().Find(id), nullptr) << id;
}

TEST(CommandTableRows, EveryRowHasAHandlerAndATranslatedCaption) {
  TzpLanguage lang;
  std::string fallback;
  std::vector<std::pair<std::string, std::string>> en;
  // The English pack as the languages library is made from it.
  ASSERT_TRUE(ZpParseLanguagePack(zef::test::ReadText(ZEF_SOURCE_DIR "/libs/resources/lang/en.json"), "en", lang,
                                  fallback, &en));
  std::set<std::string> translated;
  for (const auto& [german, english] : en)
    if (!english.empty()) translated.insert(german);
  const std::vector<TzpCommandInfo>& rows = ZpCommandTable().Commands();
  ASSERT_GT(rows.size(), 150u);
  std::set<std::string> names;
  for (const TzpCommandInfo& r : rows) {
    EXPECT_TRUE(names.insert(r.Name).second) << "twice: " << r.Name;
    EXPECT_TRUE(static_cast<bool>(r.Handler)) << r.Name;
    EXPECT_NE(r.Enabled, nullptr) << r.Name;
    EXPECT_TRUE(translated.count(r.Caption)) << r.Name << ": no English text for " << r.Caption;
    // A row's group is one the dispatcher accepts.
    EXPECT_TRUE(ZpCommandTable().KnownGroup(ZpSplitCommand(r.Name).Group)) << r.Name;
  }
}

// Bound keys and the fixed alternates, compared as strokes: "Strg+Plus" and "Strg++" are one key.
TEST(CommandTableRows, NoTwoCommandsShareAKey) {
  ZpKeysReload();
  std::map<std::pair<uint16_t, TShiftState>, std::string> owner;
  const auto claim = [&](const std::string& ACommand, const std::string& AKey) {
    uint16_t code = 0;
    TShiftState shift = 0;
    ASSERT_TRUE(ZpKeyParse(AKey, code, shift)) << ACommand << ": " << AKey;
    const auto [at, fresh] = owner.emplace(std::make_pair(code, shift), ACommand);
    EXPECT_TRUE(fresh || at->second == ACommand) << AKey << " for " << at->second << " and " << ACommand;
  };
  size_t bound = 0;
  for (const TzpKeyAction& a : ZpKeyActions())
    if (const std::string key = TzpCommandTable::Shortcut(a.Id); !key.empty()) {
      claim(a.Id, key);
      ++bound;
    }
  EXPECT_GT(bound, 20u);
  for (const auto& [id, key] : ZpKeyAlternates()) claim(id, key);
  // Every row's shortcut is among them.
  for (const TzpCommandInfo& r : ZpCommandTable().Commands())
    if (const std::string key = TzpCommandTable::Shortcut(r.Name); !key.empty()) claim(r.Name, key);
}

// Rows are found by the whole string or by their head; a table refuses rows it could not run.
TEST(CommandTableRows, LookupAndRegistration) {
  const TzpCommandTable& t = ZpCommandTable();
  ASSERT_NE(t.Find("file.openpath:/tmp/a:b.pdf"), nullptr);
  EXPECT_EQ(t.Find("file.openpath:/tmp/a:b.pdf")->Name, "file.openpath:");
  EXPECT_EQ(t.Find("file.help")->Name, "file.help:");
  EXPECT_EQ(t.Find("view.panel:thumbs")->Name, "view.panel:thumbs");
  EXPECT_EQ(t.Find("view.panel:irgendwas")->Name, "view.panel:");
  EXPECT_EQ(t.Find("tool:note")->Name, "tool:note");
  for (const char* unknown : {"", "file", "file.", "file.nosuch", "nosuch.open", "tool:nosuch", "file.open:x", ":"})
    EXPECT_EQ(t.Find(unknown), nullptr) << unknown;
  EXPECT_FALSE(t.KnownGroup("nosuch"));
  EXPECT_TRUE(t.KnownGroup("doc"));
  EXPECT_EQ(t.Caption("nosuch.x"), "");

  TzpCommandTable own;
  int32_t runs = 0;
  own.Add("a.b", "Öffnen", [&runs](TzpMainForm&, const TzpCommandParts&) { ++runs; });
  EXPECT_THROW(own.Add("a.b", "Öffnen", [](TzpMainForm&, const TzpCommandParts&) {}), EArgumentException);
  EXPECT_THROW(own.Add("a.c", "", [](TzpMainForm&, const TzpCommandParts&) {}), EArgumentException);
  EXPECT_THROW(own.Add("a.d", "Öffnen", nullptr), EArgumentException);
  own.AddGroup("a", [](TzpMainForm&, const TzpCommandParts&) {}, ZpEnabledAlways);
  EXPECT_THROW(own.AddGroup("a", [](TzpMainForm&, const TzpCommandParts&) {}), EArgumentException);
  // Enabled: the row's test, else the group's, else a document must be open.
  EXPECT_FALSE(own.Enabled("a.b", nullptr));
  EXPECT_TRUE(own.Enabled("a.other", nullptr));
  EXPECT_FALSE(own.Enabled("z.other", nullptr));
  EXPECT_EQ(runs, 0);
}

// An unknown command is refused before anything runs; an unknown name of a known group goes to
// the group, which leaves the window and its documents as they were.
TEST_F(CommandTable, UnknownNamesDoNothingHarmful) {
  EXPECT_FALSE(ZpCommandTable().Dispatch(*F, "nosuch.open"));
  EXPECT_FALSE(ZpCommandTable().Dispatch(*F, ""));
  EXPECT_TRUE(F->CommandLog().empty());

  EXPECT_EQ(MessageOf([&] { F->ExecuteCommand("nosuch.open"); }), "Unbekannter Befehl \"nosuch.open\".");
  EXPECT_EQ(MessageOf([&] { F->ExecuteCommand("file.nosuch"); }), "");
  EXPECT_EQ(MessageOf([&] { F->ExecuteCommand("edit.nosuch"); }), "");
  EXPECT_EQ(F->TabCount(), 0);
  // Without a document the groups that need one say so.
  EXPECT_EQ(MessageOf([&] { F->ExecuteCommand("view.nosuch"); }), "Kein Dokument geöffnet.");
  EXPECT_EQ(MessageOf([&] { F->ExecuteCommand("doc.nosuch"); }), "Kein Dokument geöffnet.");
  EXPECT_EQ(MessageOf([&] { F->ExecuteCommand("help.nosuch"); }),
            "Befehl „help.nosuch“ ist in dieser Ausgabe nicht verfügbar.");

  OpenFile(Dir.File("a.pdf"), CommandTablePagesPdf(2));
  TzpDocument* doc = F->ActiveTab()->Doc.get();
  const TzpTool before = F->ActiveTab()->View->Tool();
  for (const char* c : {"tool:nosuch", "page.nosuch", "doc.nosuch", "layout.nosuch", "sign.nosuch", "form.nosuch",
                        "prepress.nosuch", "view.nosuch", "file.section:nosuch"}) {
    const std::string message = MessageOf([&] { F->ExecuteCommand(c); });
    if (std::string(c) == "file.section:nosuch")
      EXPECT_EQ(message, "Unbekannter Befehl \"file.section:nosuch\".");
    else
      EXPECT_EQ(message, "") << c;
  }
  EXPECT_EQ(F->TabCount(), 1);
  EXPECT_EQ(F->ActiveTab()->Doc.get(), doc);
  EXPECT_FALSE(doc->Modified());
  EXPECT_FALSE(doc->CanUndo());
  EXPECT_EQ(doc->Pdf()->PageCount(), 2);
  EXPECT_EQ(F->ActiveTab()->View->Tool(), before);
}

}  // namespace
