// The advanced search panel over documents and folders made here.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <set>

#include "app/document/zefPDFApp.Document.h"
#include "app/document/zefPDFApp.PageView.h"
#include "app/services/zefPDFApp.Busy.h"
#include "app/services/zefPDFApp.Dialogs.h"
#include "app/services/zefPDFApp.Settings.h"
#include "app/window/zefPDFApp.Main.h"
#include "app/window/zefPDFApp.Panels.Search.h"
#include "platform/fmx/zefFmx.CheckListBox.h"
#include "platform/fmx/zefFmx.Forms.h"
#include "platform/fmx/zefFmx.StdCtrls.h"
#include "platform/rtl/zefRtl.Threads.h"
#include "tests/app/AppTestSupport.h"
#include "tests/app/PanelsTestSupport.h"
#include "ui/dock/zefDockManager.Manager.h"
#include "ui/dock/zefDockManager.Panel.h"

using zef::test::MakePdf;
using zef::test::TFakeHost;
using zef::test::ToBytes;
using zef::test::TTempDir;
using zef::test::WriteText;
namespace fs = std::filesystem;

namespace {

// One line of Helvetica text per page; AExtra goes into the catalog, AMore are further objects
// from number 3 + 2 * pages on.
std::string LinesPdf(const std::vector<std::string>& APages, const std::string& AExtra = "",
                     const std::vector<std::string>& AMore = {}) {
  std::vector<std::string> objs = {"<< /Type /Catalog /Pages 2 0 R " + AExtra + " >>", ""};
  std::string kids;
  for (const std::string& line : APages) {
    const size_t page = objs.size() + 1;
    objs.push_back("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 400 300] /Contents " + std::to_string(page + 1) +
                   " 0 R /Resources << /Font << /F1 << /Type /Font /Subtype /Type1 /BaseFont /Helvetica >> >> >> >>");
    objs.push_back(zef::test::Stream("BT /F1 12 Tf 40 250 Td (" + line + ") Tj ET"));
    kids += std::to_string(page) + " 0 R ";
  }
  objs[1] = "<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(APages.size()) + " >>";
  objs.insert(objs.end(), AMore.begin(), AMore.end());
  return MakePdf(objs);
}

std::vector<std::string> Rows(const TzpSearchPanel& APanel) {
  std::vector<std::string> rows;
  for (int32_t i = 0; i < APanel.List()->Count(); ++i) rows.push_back(APanel.List()->Items(i).Text);
  return rows;
}

std::set<std::pair<std::string, int32_t>> Pairs(const std::vector<TpdfSearchHit>& AHits) {
  std::set<std::pair<std::string, int32_t>> out;
  for (const TpdfSearchHit& h : AHits) out.emplace(h.FileName, h.PageIndex);
  return out;
}

// A host that opens "file.openpath:" for real: the file becomes the active document of the view.
class TOpeningHost : public TFakeHost {
 public:
  std::vector<std::unique_ptr<TzpDocument>> Docs;
  void Execute(const std::string& ACommand) override {
    TFakeHost::Execute(ACommand);
    const std::string prefix = "file.openpath:";
    if (ACommand.rfind(prefix, 0) != 0) return;
    Open(ACommand.substr(prefix.size()));
  }
  TzpDocument* Open(const std::string& APath) {
    auto doc = std::make_unique<TzpDocument>();
    doc->LoadPdf(APath, ToBytes(zef::test::ReadText(APath)), "");
    Doc = doc.get();
    if (View) View->SetDocument(Doc);
    Docs.push_back(std::move(doc));
    return Doc;
  }
};

class PanelSearchTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Application().Initialize();
    ZpScriptClear();
    ZpScriptMessages().clear();
  }
  void TearDown() override { ZpScriptClear(); }
  TzpPageView& View() {
    Form = std::make_unique<TForm>(nullptr);
    Form->SetClientWidth(500);
    Form->SetClientHeight(400);
    auto* v = new TzpPageView(Form.get());
    v->SetParent(Form.get());
    v->SetAlign(TAlignLayout::Client);
    v->SetDocument(Host.Doc);
    Host.View = v;
    return *v;
  }
  // a.pdf with the word on page 1, sub/report.pdf with it on page 3, and a text file.
  void MakeFolder() {
    WriteText(Dir.File("a.pdf"), LinesPdf({"Angebot Nummer eins", "nichts"}));
    fs::create_directories(Dir.File("sub"));
    WriteText(Dir.File("sub/report.pdf"), LinesPdf({"leer", "leer", "das Angebot steht hier"}));
    WriteText(Dir.File("notiz.txt"), "Angebot");
  }
  TOpeningHost Host;
  TTempDir Dir;
  std::unique_ptr<TForm> Form;
};

TEST_F(PanelSearchTest, DocumentScopeListsTextAndBookmarkHits) {
  WriteText(Dir.File("d.pdf"),
            LinesPdf({"Bericht eins", "nichts"}, "/Outlines 7 0 R",
                     {"<< /Type /Outlines /First 8 0 R /Last 8 0 R /Count 1 >>",
                      "<< /Title (Kapitel Bericht) /Parent 7 0 R /Dest [3 0 R /Fit] >>"}));
  Host.Open(Dir.File("d.pdf"));
  TzpSearchPanel panel(nullptr, &Host);
  EXPECT_EQ(panel.ScopeBox()->ItemIndex(), 0);
  EXPECT_TRUE(panel.MoreBox()->IsChecked());
  EXPECT_EQ(panel.QueryEdit()->TextPrompt(), "Suchbegriff");

  panel.SetQuery("  \t ");
  panel.RunSearch();
  EXPECT_EQ(panel.HitCount(), 0);
  EXPECT_EQ(panel.InfoLabel()->Text(), "");  // blanks search nothing

  panel.SetQuery(" bericht ");
  panel.RunSearch();
  ASSERT_EQ(Rows(panel).size(), 2u);
  EXPECT_EQ(Rows(panel)[0].rfind("S. 1: Bericht eins", 0), 0u) << Rows(panel)[0];
  EXPECT_EQ(Rows(panel)[1], "S. 1 (Lesezeichen): Kapitel Bericht");
  EXPECT_EQ(panel.InfoLabel()->Text(), "2 Treffer");

  // Return in the query box searches and is consumed.
  panel.MoreBox()->SetIsChecked(false);
  uint16_t key = 13;
  char32_t ch = 13;
  panel.QueryEdit()->OnKeyDown(panel.QueryEdit(), key, ch, TShiftState{});
  EXPECT_EQ(key, 0);
  EXPECT_EQ(panel.HitCount(), 1);
  panel.SetQuery("xyz");
  panel.RunSearch();
  EXPECT_EQ(panel.InfoLabel()->Text(), "0 Treffer");
  EXPECT_TRUE(Host.Errors.empty());
}

TEST_F(PanelSearchTest, FolderScopeGivesTheSamePagesWithAndWithoutIndex) {
  MakeFolder();
  TzpSearchPanel panel(nullptr, &Host);
  panel.ScopeBox()->SetItemIndex(1);
  panel.SetQuery("angebot");
  ZpScriptAnswer({Dir.Path()});
  panel.RunSearch();
  const std::vector<std::string> rows = Rows(panel);
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0].rfind("a.pdf – S. 1: Angebot", 0), 0u) << rows[0];
  EXPECT_EQ(rows[1].rfind("report.pdf – S. 3: das Angebot", 0), 0u) << rows[1];
  const auto withoutIndex = Pairs(panel.Hits());
  EXPECT_FALSE(fs::exists(TpdfSearchIndex::DefaultFileName(Dir.Path())));

  // Building the index tells what it read and switches to the folder scope.
  panel.ScopeBox()->SetItemIndex(0);
  ZpScriptAnswer({Dir.Path()});
  panel.BuildIndex();
  EXPECT_TRUE(fs::exists(TpdfSearchIndex::DefaultFileName(Dir.Path())));
  ASSERT_EQ(ZpScriptMessages().size(), 1u);
  EXPECT_NE(ZpScriptMessages()[0].find("Index erstellt: 2 Dateien neu eingelesen, 2 Dateien und "), std::string::npos)
      << ZpScriptMessages()[0];
  EXPECT_EQ(panel.ScopeBox()->ItemIndex(), 1);

  ZpScriptAnswer({Dir.Path()});
  panel.RunSearch();
  EXPECT_EQ(Pairs(panel.Hits()), withoutIndex);
  EXPECT_EQ(Rows(panel)[1], "report.pdf – S. 3");  // index hits carry no context

  // A cancelled folder question changes nothing.
  ZpScriptCancel();
  panel.BuildIndex();
  ZpScriptCancel();
  panel.RunSearch();
  EXPECT_EQ(panel.HitCount(), 2);
}

TEST_F(PanelSearchTest, ChoosingAHitOpensItsFileAtThePage) {
  MakeFolder();
  // The active document is a.pdf under another spelling of its path.
  Host.Open(Dir.Path() + "/./a.pdf");
  TzpPageView& view = View();
  TzpSearchPanel panel(nullptr, &Host);
  panel.ScopeBox()->SetItemIndex(1);
  panel.SetQuery("angebot");
  ZpScriptAnswer({Dir.Path()});
  panel.RunSearch();
  ASSERT_EQ(panel.HitCount(), 2);

  panel.List()->OnItemClick(panel.List(), 0);
  EXPECT_TRUE(Host.Commands.empty()) << "the same file is not opened again";
  EXPECT_EQ(view.CurrentPage(), 0);
  EXPECT_EQ(view.HitCount(), 1);  // the hit's own quads

  panel.OpenHit(1);
  ASSERT_EQ(Host.Commands, std::vector<std::string>{"file.openpath:" + Dir.File("sub/report.pdf")});
  EXPECT_EQ(view.Document(), Host.Doc);
  EXPECT_EQ(view.CurrentPage(), 2);

  // Through the index the hit has no quads: the view goes to the page and searches there.
  ZpScriptAnswer({Dir.Path()});
  panel.BuildIndex();
  ZpScriptAnswer({Dir.Path()});
  panel.RunSearch();
  Host.Open(Dir.File("a.pdf"));
  Host.Commands.clear();
  panel.OpenHit(1);
  EXPECT_EQ(Host.Commands.size(), 1u);
  EXPECT_EQ(view.CurrentPage(), 2);
  EXPECT_EQ(view.HitCount(), 1);

  panel.OpenHit(5);  // outside the list
  panel.OpenHit(-1);
  EXPECT_EQ(Host.Commands.size(), 1u);
}

TEST_F(PanelSearchTest, TheBusyPanelOffersCancelToWorkThatAsks) {
  bool shownBefore = true, shownAfter = false, cancelled = false;
  ZpBusy("Suchen", [&] {
    TThread::Synchronize(nullptr, [&] {
      shownBefore = zef::app::detail::BusyCurrentDialog()->CancelButton()->Visible();
    });
    ZpBusyAllowCancel();
    TThread::Synchronize(nullptr, [&] {
      TzpBusyDialog* d = zef::app::detail::BusyCurrentDialog();
      d->Pump(true);
      shownAfter = d->CancelButton()->Visible();
      d->CancelButton()->Click();
    });
    cancelled = ZpBusyCancelled();
  });
  EXPECT_FALSE(shownBefore);
  EXPECT_TRUE(shownAfter);
  EXPECT_TRUE(cancelled);
  bool again = true;
  ZpBusy("Suchen", [&] { again = ZpBusyCancelled(); });
  EXPECT_FALSE(again) << "the next run starts uncancelled";
}

// The window's commands reach the panel, and a chosen hit opens as a tab at its page.
TEST_F(PanelSearchTest, WindowCommandsAndOpeningAHitInTheWindow) {
  ZpScriptCancel();
  ZpScriptClear();
  zef::test::AppTestSettings();
  ZpSettings().SetString("fenster.layout", "");
  auto form = std::make_unique<TzpMainForm>(nullptr);
  MakeFolder();
  form->OpenPath(Dir.File("a.pdf"));
  auto* panel = dynamic_cast<TzpSearchPanel*>(form->SidePanel("search"));
  ASSERT_NE(panel, nullptr);
  panel->SetQuery("angebot");
  form->ExecuteCommand("search.advanced");
  EXPECT_EQ(form->Dock()->ActivePanel()->Id(), "search");
  EXPECT_EQ(panel->HitCount(), 1);

  ZpScriptAnswer({Dir.Path()});
  form->ExecuteCommand("search.index");
  EXPECT_TRUE(fs::exists(TpdfSearchIndex::DefaultFileName(Dir.Path())));
  ZpScriptAnswer({Dir.Path()});
  form->ExecuteCommand("search.advanced");
  ASSERT_EQ(panel->HitCount(), 2);
  panel->OpenHit(1);
  ASSERT_EQ(form->TabCount(), 2);
  EXPECT_EQ(form->ActiveTab()->Doc->FileName(), Dir.File("sub/report.pdf"));
  EXPECT_EQ(form->CurrentView()->CurrentPage(), 2);
  panel->OpenHit(0);  // a.pdf is open already: its tab comes back
  EXPECT_EQ(form->TabCount(), 2);
  EXPECT_EQ(form->ActiveTab()->Doc->FileName(), Dir.File("a.pdf"));
  form.reset();
  zef::app::detail::ResetScriptForTests();
}

}  // namespace
