#include "app/window/zefPDFApp.Main.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QWidget>
#include <algorithm>
#include <filesystem>

#include "app/capture/zefPDFApp.InvoiceCapture.h"
#include "app/capture/zefPDFApp.InvoiceCaptureForm.h"
#include "app/document/zefPDFApp.Document.h"
#include "app/document/zefPDFApp.PageView.h"
#include "app/services/zefPDFApp.Branding.h"
#include "app/services/zefPDFApp.Busy.h"
#include "app/services/zefPDFApp.Dialogs.h"
#include "app/services/zefPDFApp.FeedbackForm.h"
#include "app/services/zefPDFApp.Modules.h"
#include "app/services/zefPDFApp.Help.h"
#include "app/services/zefPDFApp.I18n.h"
#include "app/services/zefPDFApp.Legal.h"
#include "app/services/zefPDFApp.Settings.h"
#include "app/window/zefPDFApp.Panels.h"
#include "pdf/core/zefPdf.Document.h"
#include "pdf/pdfa/zefPdf.PdfAValidate.h"
#include "pdf/pki/zefPdf.CryptoPubSec.h"
#include "pdf/pki/zefPdf.CryptoX509.h"
#include "pdf/write/zefPdf.Attachments.h"
#include "ui/ribbon/zefRibbon.Layout.h"
#include "ui/ribbon/zefRibbon.WindowSupport.h"
#include "pdf/write/zefPdf.Media.h"
#include "pdf/write/zefPdf.Metadata.h"
#include "platform/fmx/zefFmx.Clock.h"
#include "platform/fmx/zefFmx.DialogService.h"
#include "platform/fmx/zefFmx.ScrollBar.h"
#include "platform/fmx/zefFmx.StdCtrls.h"
#include "platform/fmx/zefFmx.StyledMemo.h"
#include "platform/rtl/zefRtl.Threads.h"
#include "tests/app/AppTestSupport.h"
#include "tests/app/CaptureTestSupport.h"
#include "tests/common/RenderCompare.h"
#include "tests/common/TestPaths.h"
#include "tests/common/TestSupport.h"
#include "ui/dock/zefDockManager.Manager.h"
#include "ui/toolbar/zefToolBar.Bar.h"
#include "ui/dock/zefDockManager.Panel.h"
#include "ui/ribbon/zefRibbon.Backstage.h"
#include "ui/ribbon/zefRibbon.Page.h"
#include "ui/ribbon/zefRibbon.Ribbon.h"

namespace fs = std::filesystem;

namespace {

using zef::test::FlushQueued;
using zef::test::MessageOf;

using zef::test::MakePdf;
using zef::test::ReadText;
using zef::test::RunProgram;
using zef::test::TTempDir;
using zef::test::WriteText;

std::string OnePagePdf() {
  return MakePdf({"<</Type /Catalog /Pages 2 0 R>>", "<</Type /Pages /Kids [3 0 R] /Count 1>>",
                  "<</Type /Page /Parent 2 0 R /MediaBox [0 0 200 200]>>"});
}

std::string PagesPdf(int32_t ACount) {
  auto pdf = TpdfDocument::Create();
  for (int32_t i = 0; i < ACount; ++i) pdf->InsertPage(-1, TpdfRect::Create(0, 0, 200, 300));
  return zef::test::ToString(pdf->SaveToBytes());
}

// A grab against its committed reference within a tolerance; ZEF_UPDATE_REFERENCES=1 writes
// the reference anew from the grab.
void ExpectLikeReference(const TBytes& ARgba, int32_t AWidth, int32_t AHeight, const TBytes& APng,
                         const std::string& AName) {
  const auto diff = zef::test::CompareRgbaWithReference(
      ARgba, AWidth, AHeight, [&] { return APng; }, ZEF_SOURCE_DIR "/tests/fixtures/app/mainwindow_" + AName + ".png");
  EXPECT_TRUE(diff.SameSize) << AName << ": " << diff.Message;
  EXPECT_LT(diff.DifferentFraction, 0.01) << AName << ": " << diff.Message;
}

class MainForm : public zef::test::TMainWindowTest {
 protected:
  void PrepareSettings() override {
    // The quit question has tests of its own; here only the save questions answer. Bounds
    // an earlier window stored would change the size of the grabs.
    ZpSettings().SetString("app.beenden.fragen", "0");
    ZpSettings().SetString("fenster.breite", "");
    // The grabs and captions are German's, whatever language an earlier test of this process chose.
    zef::app::detail::ResetLanguageForTests();
  }
  std::string File(const std::string& AName, const std::string& AContent) {
    const std::string p = Dir.File(AName);
    WriteText(p, AContent);
    return p;
  }
  TTempDir Dir;
};

// The argument is everything after the first colon; the group ends at the first dot before it.
TEST(MainCommands, SplitsGroupNameAndArgument) {
  struct Case {
    const char* Command;
    const char* Group;
    const char* Name;
    const char* Argument;
  };
  for (const Case& c : {Case{"tool:note", "tool", "", "note"}, Case{"view.page:3", "view", "page", "3"},
                        Case{"file.openpath:/a:b.c.pdf", "file", "openpath", "/a:b.c.pdf"},
                        Case{"page.rotateleft:x", "page", "rotateleft", "x"}, Case{"a.b.c", "a", "b.c", ""},
                        Case{"", "", "", ""}, Case{"doc.metadata:t\ta:b", "doc", "metadata", "t\ta:b"}}) {
    const TzpCommandParts p = ZpSplitCommand(c.Command);
    EXPECT_EQ(p.Group, c.Group) << c.Command;
    EXPECT_EQ(p.Name, c.Name) << c.Command;
    EXPECT_EQ(p.Argument, c.Argument) << c.Command;
  }
  EXPECT_TRUE(ZpCommandUnavailable("attach", "crop"));
  EXPECT_FALSE(ZpCommandUnavailable("page", "rotateleft"));
  EXPECT_FALSE(ZpCommandUnavailable("file", "invoicesettings"));
  for (const auto& [group, name] : {std::pair{"layout", "nup"}, {"tags", "up"}, {"outline", "add"}, {"page", "split"}})
    EXPECT_FALSE(ZpCommandUnavailable(group, name)) << group << "." << name;
  for (const char* name : {"print", "printadv", "printlayout"}) EXPECT_FALSE(ZpCommandUnavailable("file", name));
  EXPECT_FALSE(ZpCommandUnavailable("file", "open"));
  EXPECT_FALSE(ZpCommandUnavailable("view", "zoomin"));
  for (const char* name : {"updatecheck", "whatsnew", "defaultapp", "keys"}) EXPECT_FALSE(ZpCommandUnavailable("file", name));
}

// Unknown groups (letter case counts) raise after being logged; commands of this edition's
// missing handlers raise their own message; a busy operation drops commands without a trace.
TEST_F(MainForm, DispatcherLogsRaisesAndDropsWhileBusy) {
  EXPECT_EQ(MessageOf([&] { F->ExecuteCommand("FILE.open"); }), "Unbekannter Befehl \"FILE.open\".");
  EXPECT_EQ(MessageOf([&] { F->ExecuteCommand(""); }), "Unbekannter Befehl \"\".");
  EXPECT_EQ(MessageOf([&] { F->ExecuteCommand("attach.crop:1"); }),
            "Befehl „attach.crop“ ist in dieser Ausgabe nicht verfügbar.");
  EXPECT_EQ(MessageOf([&] { F->ExecuteCommand("edit.undo"); }), "Kein Dokument geöffnet.");
  EXPECT_EQ(MessageOf([&] { F->ExecuteCommand("view.zoomin"); }), "Kein Dokument geöffnet.");
  EXPECT_EQ(MessageOf([&] { F->ExecuteCommand("edit.whatever"); }), "");
  EXPECT_EQ(F->CommandLog(), (std::vector<std::string>{"FILE.open", "", "attach.crop:1", "edit.undo",
                                                       "view.zoomin", "edit.whatever"}));
  ZpBusy("x", [&] { F->ExecuteCommand("file.new"); }, true);
  EXPECT_EQ(F->CommandLog().size(), 6u);
  EXPECT_EQ(F->TabCount(), 0);
}

// Two files open as two tabs; the same file again brings its tab to the front; a file whose
// name differs in letter case is another file.
// The window layout host: the form's own, covering nothing, linked to the ribbon and its styler;
// its resize handles show only while the window is borderless, and follow its edges.
TEST_F(MainForm, LayoutHostKeepsTheResizeHandlesOfABorderlessWindow) {
  TZefRibbonLayout* frame = F->Frame();
  ASSERT_NE(frame, nullptr);
  EXPECT_EQ(frame->Owner(), F.get());
  EXPECT_EQ(frame->Parent(), F.get());
  EXPECT_FALSE(frame->HitTest());
  EXPECT_EQ(frame->Ribbon(), F->Ribbon());
  EXPECT_NE(frame->StyleManager(), nullptr);
  EXPECT_EQ(frame->Width(), 0);
  EXPECT_EQ(frame->ResizeBorderThickness(), 3);  // 0 asked, the least kept
  for (int32_t i = 0; i < TZefRibbonLayout::HandleCount; ++i) EXPECT_FALSE(frame->Handle(i)->Visible()) << i;
  F->BorderStyle = TFmxFormBorderStyle::None;
  F->SetBounds(F->Left(), F->Top(), 1000, 700);
  FlushQueued();
  for (int32_t i = 0; i < TZefRibbonLayout::HandleCount; ++i) EXPECT_TRUE(frame->Handle(i)->Visible()) << i;
  EXPECT_EQ(frame->Handle(2)->ResizeEdge(), zreRight);
  EXPECT_FLOAT_EQ(frame->Handle(2)->Left() + frame->Handle(2)->Width(), static_cast<float>(F->Width()));
  EXPECT_FLOAT_EQ(frame->Handle(3)->Top() + frame->Handle(3)->Height(), static_cast<float>(F->Height()));
  F->BorderStyle = TFmxFormBorderStyle::Sizeable;
}

TEST_F(MainForm, OpensTabsOnceAndTitlesTheWindow) {
  const std::string a = File("a.pdf", OnePagePdf()), b = File("b.pdf", PagesPdf(3)), big = File("A.pdf", OnePagePdf());
  F->ExecuteCommand("file.openpath:" + a);
  F->ExecuteCommand("file.openpath:" + b);
  ASSERT_EQ(F->TabCount(), 2);
  EXPECT_EQ(F->Tab(0)->Id, "doc_1");
  EXPECT_EQ(F->Tab(1)->Id, "doc_2");
  EXPECT_EQ(F->ActiveTab(), F->Tab(1));
  EXPECT_EQ(F->Caption(), "b.pdf – " + ZpTitleBase());
  EXPECT_EQ(ZpSettings().Recent().front(), b);

  F->ExecuteCommand("file.openpath:" + a);
  FlushQueued();
  EXPECT_EQ(F->TabCount(), 2);
  EXPECT_EQ(F->ActiveTab(), F->Tab(0));
  EXPECT_EQ(F->Caption(), "a.pdf – " + ZpTitleBase());
  F->ExecuteCommand("file.openpath:" + Dir.Path() + "/./a.pdf");
  EXPECT_EQ(F->TabCount(), 2);
  F->ExecuteCommand("file.openpath:" + big);
  EXPECT_EQ(F->TabCount(), 3);
  EXPECT_THROW(F->Tab(F->TabCount()), EListError);
  // Files of one name from other folders are told apart by the folder, then by its whole path.
  for (const char* sub : {"eins", "zwei", "zwei/eins"}) std::filesystem::create_directories(Dir.File(sub));
  for (const char* file : {"eins/b.pdf", "zwei/b.pdf", "zwei/eins/b.pdf"}) {
    WriteText(Dir.File(file), OnePagePdf());
    F->ExecuteCommand("file.openpath:" + Dir.File(file));
  }
  std::vector<std::string> captions;
  for (int32_t i = 0; i < F->TabCount(); ++i) captions.push_back(F->Dock()->FindPanel(F->Tab(i)->Id)->Caption());
  const std::string top = std::filesystem::path(b).parent_path().filename().string();
  EXPECT_EQ(captions, (std::vector<std::string>{"a.pdf", "b.pdf – " + top, "A.pdf", "b.pdf – " + Dir.File("eins"),
                                                "b.pdf – zwei", "b.pdf – " + Dir.File("zwei/eins")}));
  for (int32_t i = F->TabCount() - 1; i >= 3; --i) F->CloseTab(F->Tab(i));

  // Navigation on the active view.
  F->ExecuteCommand("file.openpath:" + b);
  TzpPageView* v = F->ActiveTab()->View;
  F->ExecuteCommand("view.last");
  EXPECT_EQ(v->CurrentPage(), 2);
  F->ExecuteCommand("view.next");
  EXPECT_EQ(v->CurrentPage(), 2);
  F->ExecuteCommand("view.page:abc");
  EXPECT_EQ(v->CurrentPage(), 0);
  F->ExecuteCommand("view.page:2");
  EXPECT_EQ(v->CurrentPage(), 1);
  F->ExecuteCommand("view.rotateleft");
  EXPECT_EQ(v->Rotation(), 270);
  F->ExecuteCommand("view.cover");
  EXPECT_TRUE(v->CoverPage());
  EXPECT_EQ(ZpSettings().GetString("view.pages", ""), "cover");
}

// Bytes handed over under a name the file chose keep no file name, unless the name is the
// absolute path of an existing file: a bare "a.pdf" (existing in the working folder) or a
// made-up absolute path can never become the target of "file.save".
TEST_F(MainForm, OpenedBytesKeepOnlyRealAbsoluteFileNames) {
  const std::string a = File("a.pdf", OnePagePdf());
  const std::string before = std::filesystem::current_path().string();
  std::filesystem::current_path(Dir.Path());
  const TBytes bytes = ReadAllBytes(a);
  struct Case {
    std::string Name, FileName;
  };
  for (const Case& c : {Case{"a.pdf", ""}, Case{Dir.File("neu.pdf"), ""}, Case{a, a}}) {
    F->Host()->OpenData(c.Name, bytes);
    ASSERT_NE(F->ActiveTab(), nullptr) << c.Name;
    EXPECT_EQ(F->ActiveTab()->Doc->FileName(), c.FileName) << c.Name;
    EXPECT_FALSE(F->ActiveTab()->Doc->Title().empty()) << c.Name;
  }
  std::filesystem::current_path(before);
}

// The panel commands run through the dispatcher on the active document: the page commands on
// the view's page, attachments through the dialogs, the metadata argument; other commands of
// those groups stay held back.
TEST_F(MainForm, PageAttachmentAndMetadataCommands) {
  EXPECT_EQ(MessageOf([&] { F->ExecuteCommand("page.rotateright"); }), "Kein Dokument geöffnet.");
  F->OpenPath(File("drei.pdf", PagesPdf(3)));
  TzpDocument& doc = *F->ActiveTab()->Doc;
  F->ExecuteCommand("view.page:2");
  F->ExecuteCommand("page.rotateright");
  EXPECT_EQ(doc.Pdf()->Pages(1)->Rotate(), 90);
  EXPECT_EQ(doc.Pdf()->Pages(0)->Rotate(), 0);
  ZpScriptAnswer({File("notiz.txt", "Hallo\n")});
  F->ExecuteCommand("attach.add");
  ASSERT_EQ(PdfListAttachments(doc.Pdf()).size(), 1u);
  F->ExecuteCommand("doc.metadata:Angebot\tAnna\t\tPreise");
  TpdfMetadata m;
  m.Load(doc.Pdf());
  EXPECT_EQ(m.Title, "Angebot");
  EXPECT_EQ(m.Keywords, "Preise");
  // Flattening asks first; declined, the form stays.
  ZpScriptCancel();
  EXPECT_EQ(MessageOf([&] { F->ExecuteCommand("doc.flatten"); }), "");
}

// A PDF attachment opens as a tab without a file, even when its name is the absolute path of an
// existing file: saving that tab asks where and never overwrites the file. A text attachment
// opens in a closable report panel.
TEST_F(MainForm, AttachmentsOpenAsTabsWithoutFileOrAsReportPanels) {
  auto attachments = [&] { return dynamic_cast<TzpAttachPanel*>(F->SidePanel("attachments")); };
  // Selects the attachment of that name in the panel, as a click would.
  auto select = [&](const std::string& AName) {
    TzpAttachPanel* p = attachments();
    p->Refresh(true);
    for (int32_t i = 0; i < p->Count(); ++i) {
      p->SelectIndex(i);
      if (p->SelectedName() == AName) return;
    }
    ADD_FAILURE() << "no attachment " << AName;
  };
  const std::string victim = Dir.File("ziel.pdf");
  WriteText(victim, PagesPdf(1));
  const std::string before = ReadText(victim);
  WriteText(Dir.File("notiz.txt"), "Zeile eins\nZeile zwei\n");
  F->ExecuteCommand("file.new");
  TzpDocument& doc = *F->ActiveTab()->Doc;
  ZpScriptAnswer({Dir.File("notiz.txt")});
  F->ExecuteCommand("attach.add");
  // Attaching shows the panel with the new entry.
  ASSERT_NE(F->Dock()->ActivePanel(), nullptr);
  EXPECT_EQ(F->Dock()->ActivePanel()->Id(), "attachments");
  EXPECT_EQ(attachments()->Count(), 1);
  PdfAddAttachment(doc.Pdf(), victim, zef::test::ToBytes(PagesPdf(2)), "", "", afrUnspecified, false);

  const int32_t tabs = F->TabCount();
  select(victim);
  F->ExecuteCommand("attach.open");
  ASSERT_EQ(F->TabCount(), tabs + 1);
  TzpDocument& opened = *F->ActiveTab()->Doc;
  EXPECT_EQ(opened.FileName(), "");
  EXPECT_EQ(opened.Title(), "ziel.pdf");
  ZpScriptCancel();
  F->ExecuteCommand("file.save");
  EXPECT_EQ(ReadText(victim), before) << "the named file stays as it was";

  F->ActivateDocument(&doc);
  const std::string id = "text_" + std::to_string(std::stoi(F->ActiveTab()->Id.substr(4)) + 2);
  select("notiz.txt");
  F->ExecuteCommand("attach.open");
  EXPECT_EQ(F->TabCount(), tabs + 1) << "text opens no document";
  TzefDockPanel* report = F->Dock()->FindPanel(id);
  ASSERT_NE(report, nullptr);
  EXPECT_EQ(report->Caption(), "notiz.txt");
  EXPECT_TRUE(report->CanClose());
  auto* text = dynamic_cast<TzpTextPanel*>(report->Content());
  ASSERT_NE(text, nullptr);
  EXPECT_EQ(text->Text(), "Zeile eins\nZeile zwei\n");
  EXPECT_EQ(text->Memo()->FontFamily, "DejaVu Sans Mono");
}

// "media.list" over a film the file only refers to and an inserted 3D model: playing the model
// saves it, the film cannot be saved; a document without media says so.
TEST_F(MainForm, MediaListPlaysOrSaves) {
  F->ExecuteCommand("file.new");
  F->ExecuteCommand("media.list");
  EXPECT_EQ(ZpScriptMessages().back(), "Info: Das Dokument enthält keine Medien.");
  const std::string clip = "<< /S /MR /C << /S /MCD /CT (video/mp4) /D << /F (film.mp4) >> >> >>";
  F->OpenBytes("medien.pdf",
               zef::test::ToBytes(MakePdf({"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                                           "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 400 300] /Annots [4 0 R] >>",
                                           "<< /Type /Annot /Subtype /Screen /Rect [10 10 100 100] /A << /S /Rendition "
                                           "/R " + clip + " >> >>"})),
               "");
  TzpDocument& doc = *F->ActiveTab()->Doc;
  ZpScriptAnswer({File("teil.u3d", "U3D-Daten")});
  F->ExecuteCommand("media.insert");
  ASSERT_EQ(PdfListMedia(doc.Pdf()).size(), 2u);
  // The engine names a 3D stream by its kind.
  ZpScriptAnswer({"Seite 1: modell.u3d", "Abspielen"});
  ZpScriptAnswer({Dir.File("kopie.u3d")});
  F->ExecuteCommand("media.list");
  EXPECT_EQ(ReadText(Dir.File("kopie.u3d")), "U3D-Daten") << "a 3D model is saved, never played";
  ZpScriptAnswer({"Seite 1: film.mp4", "Speichern"});
  EXPECT_EQ(MessageOf([&] { F->ExecuteCommand("media.list"); }),
            "Das Medium ist nicht im Dokument enthalten (Verweis auf eine externe Datei).");
}

// The thumbnail of the page the view goes to scrolls into sight.
TEST_F(MainForm, ThumbnailsFollowTheViewsPage) {
  F->SetBounds(0, 0, 1200, 800);
  F->OpenPath(File("viele.pdf", PagesPdf(30)));
  auto* thumbs = dynamic_cast<TzpThumbPanel*>(F->SidePanel("thumbs"));
  ASSERT_NE(thumbs, nullptr);
  F->ExecuteCommand("view.panel:thumbs");
  ASSERT_EQ(thumbs->PageRects().size(), 30u);
  ASSERT_TRUE(thumbs->ScrollBar()->Visible());
  F->ExecuteCommand("view.page:25");
  const TRectF& r = thumbs->PageRects()[24];
  const double top = thumbs->ScrollBar()->Value();
  EXPECT_NEAR(top, r.Top - 10, 0.5);
  F->ExecuteCommand("view.first");
  EXPECT_EQ(thumbs->ScrollBar()->Value(), 0);
}

// "file.open" opens every chosen file in order, skipping empty lines.
TEST_F(MainForm, OpenDialogWithSeveralFiles) {
  const std::string a = File("a.pdf", OnePagePdf()), b = File("b.pdf", OnePagePdf()), c = File("c.pdf", OnePagePdf());
  ZpScriptAnswer({a, "", b, c});
  F->ExecuteCommand("file.open");
  ASSERT_EQ(F->TabCount(), 3);
  EXPECT_EQ(F->Tab(0)->Doc->FileName(), a);
  EXPECT_EQ(F->Tab(2)->Doc->FileName(), c);
  ZpScriptCancel();
  F->ExecuteCommand("file.open");
  EXPECT_EQ(F->TabCount(), 3);
}

// After a switch of tabs the keys go to the page shown (PageDown pages at once, no click
// needed); a text being typed into the page box keeps the focus.
TEST_F(MainForm, SwitchedTabGivesItsPageTheKeys) {
  F->ExecuteCommand("file.openpath:" + File("a.pdf", PagesPdf(3)));
  F->ExecuteCommand("file.openpath:" + File("b.pdf", PagesPdf(3)));
  ASSERT_EQ(F->TabCount(), 2);
  F->Show();
  TzpDocTab* first = F->Tab(0);
  TzpDocTab* second = F->Tab(1);
  F->Dock()->ActivatePanel(first->Id);
  FlushQueued();
  ASSERT_EQ(F->ActiveTab(), first);
  EXPECT_TRUE(first->View->IsFocused());
  // The key goes where the keyboard's would: to the window's focused widget.
  const float before = first->View->TestScrollOffset().Y;
  QTest::keyClick(F->Widget()->focusWidget(), Qt::Key_PageDown);
  FlushQueued();
  EXPECT_GT(first->View->TestScrollOffset().Y, before);
  F->PageBox()->SetFocus();
  F->Dock()->ActivatePanel(second->Id);
  FlushQueued();
  ASSERT_EQ(F->ActiveTab(), second);
  EXPECT_TRUE(F->PageBox()->IsFocused());
  F->Dock()->ActivatePanel(first->Id);
  F->Dock()->ActivatePanel(second->Id);
  FlushQueued();
  EXPECT_TRUE(F->PageBox()->IsFocused());
  second->View->SetFocus();
  F->Dock()->ActivatePanel(first->Id);
  FlushQueued();
  EXPECT_TRUE(first->View->IsFocused());
}

// Closing tabs: an inactive one leaves the active tab; the last one leaves the start page and
// the bare window title. A modified document carries " *" in its tab.
TEST_F(MainForm, ClosingTabsAndModifiedCaptions) {
  F->ExecuteCommand("file.new");
  F->ExecuteCommand("file.new");
  ASSERT_EQ(F->TabCount(), 2);
  TzpDocTab* first = F->Tab(0);
  TzpDocTab* second = F->Tab(1);
  first->Doc->SetModified(false);
  second->Doc->SetModified(true);
  F->UpdateTabCaptions();
  EXPECT_EQ(F->Dock()->FindPanel(second->Id)->Caption(), "Neu.pdf *");
  EXPECT_EQ(F->Dock()->FindPanel(first->Id)->Caption(), "Neu.pdf");
  F->CloseTab(first);
  EXPECT_EQ(F->ActiveTab(), second);
  EXPECT_EQ(F->Dock()->FindPanel("doc_1"), nullptr);
  F->CloseTab(second);
  EXPECT_EQ(F->ActiveTab(), nullptr);
  EXPECT_EQ(F->Caption(), ZpTitleBase());
  EXPECT_EQ(F->Dock()->ActivePanel()->Id(), "start");
}

// Bad files give a clear error: no tab, no recent entry, no hang on a FIFO.
TEST_F(MainForm, HostileFilesOpenNothing) {
  const std::string fifo = Dir.File("pipe.pdf");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  fs::create_directory(Dir.File("folder.pdf"));
  std::string damaged = MakePdf({"<</Type /Catalog /Pages 2 0 R>>", "<</Type /Pages /Kids [2 0 R] /Count 1>>"});
  struct Case {
    std::string Path;
    std::string Message;
  };
  const std::vector<Case> cases = {
      {File("empty.pdf", ""), "Die Datei „empty.pdf“ kann nicht geöffnet werden. Sie ist beschädigt oder kein lesbares PDF."},
      {File("noise.pdf", std::string("\x01\x02garbage\xff", 11)),
       "Die Datei „noise.pdf“ kann nicht geöffnet werden. Sie ist beschädigt oder kein lesbares PDF."},
      {File("tree.pdf", damaged), "Die Datei „tree.pdf“ kann nicht geöffnet werden. Das Dokument hat keine lesbaren Seiten."},
      {fifo, "„" + fifo + "“ ist keine reguläre Datei."},
      {Dir.File("folder.pdf"), "„" + Dir.File("folder.pdf") + "“ ist keine reguläre Datei."}};
  const auto recent = ZpSettings().Recent();
  for (const Case& c : cases) {
    const std::string m = MessageOf([&] { F->OpenPath(c.Path); });
    EXPECT_FALSE(m.empty()) << c.Path;
    if (!c.Message.empty()) {
      EXPECT_EQ(m, c.Message) << c.Path;
    }
  }
  EXPECT_EQ(F->TabCount(), 0);
  EXPECT_EQ(ZpSettings().Recent(), recent);
}

// A file that is no readable document reaches the user as one error in the interface's language
// that names the file, never as the crash report: random bytes that look like XML, a PDF header
// with nothing behind it.
TEST_F(MainForm, UnreadableFilesGiveAnErrorInTheUsersLanguage) {
  const std::string junk = File("junk.pdf", std::string("\x13\x8a<\x7f\xfe\x01zz<q>\x9c", 12));
  const std::string header = File("kopf.pdf", "%PDF-1.7\n%\xe2\xe3\xcf\xd3\nnichts als Rauschen\n");
  const struct {
    const char* Language;
    std::string Path;
    std::string Message;
  } cases[] = {
      {"en", junk, "The file “junk.pdf” cannot be opened. It is damaged or not a readable PDF."},
      {"en", header, "The file “kopf.pdf” cannot be opened. It is damaged or not a readable PDF."},
      {"fr", header, "Le fichier « kopf.pdf » ne peut pas être ouvert. Il est endommagé ou n'est pas un PDF lisible."},
      {"de", header, "Die Datei „kopf.pdf“ kann nicht geöffnet werden. "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Language);
    ZpSetProgramArgs({"zefPDF", std::string("--sprache=") + c.Language});
    zef::app::detail::ResetLibrariesForTests(std::string(ZEF_BINARY_DIR) + "/");
    zef::app::detail::ResetLanguageForTests();
    ZpLanguageInit();
    bool raised = false;
    try {
      F->OpenPath(c.Path);
    } catch (const EzpOpenError& e) {
      raised = true;
      EXPECT_EQ(std::string(e.what()).rfind(c.Message, 0), 0u) << e.what();
      // What the event loop does with it: an error box with that text, no crash report.
      Application().HandleException(nullptr, e);
      EXPECT_EQ(LastMessage(), "Fehler: " + std::string(e.what()));
      EXPECT_EQ(ZpFeedbackDialog(), nullptr);
    }
    EXPECT_TRUE(raised) << c.Path;
  }
  EXPECT_EQ(F->TabCount(), 0);
  ZpSetProgramArgs({"zefPDF"});
  zef::app::detail::ResetLanguageForTests();
}

// Saving over the own file appends an update to an unencrypted PDF; an encrypted one is
// written in full (qpdf judges both).
TEST_F(MainForm, SaveOverOwnFileIncrementalUnlessEncrypted) {
  ZEF_REQUIRE_TOOLS("qpdf", "cmp");
  const std::string plain = File("plain.pdf", PagesPdf(2));
  const std::string before = Dir.File("before.pdf");
  fs::copy_file(plain, before);
  F->OpenPath(plain);
  F->ActiveTab()->Doc->Pdf()->InsertPage(-1, TpdfRect::Create(0, 0, 100, 100));
  F->ActiveTab()->Doc->SetModified(true);
  F->ExecuteCommand("file.save");
  EXPECT_FALSE(F->ActiveTab()->Doc->Modified());
  EXPECT_EQ(RunProgram({"cmp", "-n", std::to_string(fs::file_size(before)), before, plain}).ExitCode, 0);
  EXPECT_GT(fs::file_size(plain), fs::file_size(before));
  EXPECT_EQ(RunProgram({"qpdf", "--check", plain}).ExitCode, 0);

  const std::string enc = Dir.File("enc.pdf");
  ASSERT_EQ(RunProgram({"qpdf", "--encrypt", "geheim", "geheim", "256", "--", before, enc}).ExitCode, 0);
  const auto encBefore = ReadText(enc);
  F->OpenBytes(enc, {}, "geheim");
  F->ExecuteCommand("file.save");
  const std::string after = ReadText(enc);
  EXPECT_NE(after.substr(0, encBefore.size()), encBefore) << "an encrypted file is rewritten in full";
  const auto show = RunProgram({"qpdf", "--password=geheim", "--show-encryption", enc});
  EXPECT_EQ(show.ExitCode, 0) << show.Output;
  EXPECT_NE(show.Output.find("R = 6"), std::string::npos) << show.Output;
}

// A file another program wrote after it was opened is not saved over without a question:
// cancel keeps it, a copy goes to the name chosen (the document follows it), overwriting writes
// this window's copy; a file no one else touched is saved without asking.
TEST_F(MainForm, SaveOverAFileChangedOnDiskAsksFirst) {
  const std::string x = File("x.pdf", PagesPdf(1));
  F->OpenPath(x);
  TzpDocument* d = F->ActiveTab()->Doc.get();
  const auto change = [&] {
    d->Pdf()->InsertPage(-1, TpdfRect::Create(0, 0, 100, 100));
    d->SetModified(true);
  };
  const auto theirs = [&] {
    WriteText(x, PagesPdf(5));
    // A second later, so that the time tells it apart where the size would not.
    struct timespec t[2] = {{0, UTIME_OMIT}, {time(nullptr) + 2, 0}};
    utimensat(AT_FDCWD, x.c_str(), t, 0);
    return ReadText(x);
  };
  change();
  std::string other = theirs();
  ZpScriptCancel();
  F->ExecuteCommand("file.save");
  EXPECT_EQ(ReadText(x), other) << "cancel";
  EXPECT_TRUE(d->Modified());

  ZpScriptAnswer({"Als Kopie speichern …"});
  ZpScriptAnswer({Dir.File("meine.pdf")});
  F->ExecuteCommand("file.save");
  EXPECT_EQ(ReadText(x), other) << "a copy";
  EXPECT_EQ(d->FileName(), Dir.File("meine.pdf"));
  EXPECT_EQ(TpdfDocument::LoadFromBytes(zef::test::ToBytes(ReadText(Dir.File("meine.pdf"))), "")->PageCount(), 2);

  F->OpenPath(x);
  d = F->ActiveTab()->Doc.get();
  change();
  other = theirs();
  ZpScriptAnswer({"Überschreiben"});
  F->ExecuteCommand("file.save");
  EXPECT_FALSE(d->Modified());
  EXPECT_NE(ReadText(x), other) << "overwritten on request";
  // The file is the window's own now: the next save asks nothing (an answer left waiting
  // would be taken by a question).
  change();
  F->ExecuteCommand("file.save");
  EXPECT_FALSE(d->Modified());
  EXPECT_EQ(TpdfDocument::LoadFromBytes(zef::test::ToBytes(ReadText(x)), "")->PageCount(), 7);
}

// Three wrong passwords: no message at the first question, one after each of the next two
// failures, a third at the end, then nothing more is asked. The right password opens.
TEST_F(MainForm, PasswordLoop) {
  ZEF_REQUIRE_TOOLS("qpdf");
  const std::string plain = File("plain.pdf", PagesPdf(1)), enc = Dir.File("enc.pdf");
  ASSERT_EQ(RunProgram({"qpdf", "--encrypt", "geheim", "geheim", "256", "--", plain, enc}).ExitCode, 0);
  const auto recent = ZpSettings().Recent();
  for (const char* pw : {"a", "b", "c", "übrig"}) ZpScriptAnswer({pw});
  EXPECT_THROW(F->OpenPath(enc), EAbort);
  const std::string wrong = "Fehler: Das Kennwort ist falsch.";
  EXPECT_EQ(ZpScriptMessages(), (std::vector<std::string>{wrong, wrong, wrong}));
  EXPECT_EQ(F->TabCount(), 0);
  EXPECT_EQ(ZpSettings().Recent(), recent);
  TScriptEntry left;
  ASSERT_TRUE(ZpScriptNext(left));
  EXPECT_EQ(left.Values, std::vector<std::string>{"übrig"});

  ZpScriptMessages().clear();
  ZpScriptAnswer({"geheim"});
  F->OpenPath(enc);
  EXPECT_TRUE(ZpScriptMessages().empty());
  ASSERT_EQ(F->TabCount(), 1);
  EXPECT_EQ(F->ActiveTab()->Doc->Password(), "geheim");

  // A wrong answer and then the right one: the file opens and the command leaves no error.
  F->CloseTab(F->ActiveTab());
  ZpScriptMessages().clear();
  F->ClearLastError();
  for (const char* pw : {"falsch", "geheim"}) ZpScriptAnswer({pw});
  F->OpenPath(enc);
  EXPECT_EQ(ZpScriptMessages(), std::vector<std::string>{wrong});
  ASSERT_EQ(F->TabCount(), 1);
  EXPECT_EQ(F->LastError(), "");

  // A cancelled question gives up silently.
  F->CloseTab(F->ActiveTab());
  ZpScriptCancel();
  EXPECT_THROW(F->OpenPath(enc), EAbort);
  EXPECT_EQ(F->TabCount(), 0);
}

// A certificate-encrypted file asks for a digital ID and its password, then opens with it.
TEST_F(MainForm, CertificateEncryptedFileAsksForADigitalId) {
  ZEF_REQUIRE_TOOLS("openssl");
  const auto ssl = [&](std::vector<std::string> AArgs) {
    AArgs.insert(AArgs.begin(), "openssl");
    const auto r = RunProgram(AArgs);
    ASSERT_EQ(r.ExitCode, 0) << r.Output;
  };
  ssl({"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", Dir.File("k.pem"), "-out", Dir.File("c.pem"),
       "-subj", "/CN=Anna Muster", "-days", "2"});
  ssl({"x509", "-in", Dir.File("c.pem"), "-outform", "DER", "-out", Dir.File("c.der")});
  ssl({"pkcs12", "-export", "-inkey", Dir.File("k.pem"), "-in", Dir.File("c.pem"), "-out", Dir.File("id.p12"),
       "-passout", "pass:idkennwort"});
  const std::string der = ReadText(Dir.File("c.der"));
  const TpdfCertificate cert(TBytes(der.begin(), der.end()));
  auto pdf = TpdfDocument::LoadFromBytes(zef::test::ToBytes(PagesPdf(1)), "");
  PdfEncryptForRecipients(pdf.get(), {&cert}, {});
  const auto bytes = pdf->SaveToBytes();
  const std::string enc = File("zert.pdf", std::string(bytes.begin(), bytes.end()));
  PdfClearPubSecIdentities();

  ZpScriptCancel();
  EXPECT_THROW(F->OpenPath(enc), EAbort);
  EXPECT_EQ(F->TabCount(), 0);
  EXPECT_EQ(ZpScriptMessages().size(), 1u);

  ZpScriptAnswer({Dir.File("id.p12")});
  ZpScriptAnswer({"idkennwort"});
  F->OpenPath(enc);
  EXPECT_EQ(F->TabCount(), 1);
  PdfClearPubSecIdentities();
}

// The save question: cancel keeps tab and window, "Nein" closes without saving, "Ja" saves.
// Save-as proposes "name_Kopie.pdf" beside the file.
TEST_F(MainForm, SaveQuestionAndSaveAs) {
  const std::string x = File("x.pdf", PagesPdf(1));
  const std::string before = ReadText(x);
  F->OpenPath(x);
  TzpDocument* d = F->ActiveTab()->Doc.get();
  EXPECT_EQ(TzpMainForm::SaveProposal(*d), Dir.File("x_Kopie.pdf"));
  d->SetModified(true);
  ZpScriptCancel();
  F->ExecuteCommand("file.close");
  EXPECT_EQ(F->TabCount(), 1);
  ZpScriptCancel();
  bool can = true;
  F->FormCloseQuery(can);
  EXPECT_FALSE(can) << "a refused save keeps the window open";

  ZpScriptAnswer({Dir.File("neu.pdf")});
  F->ExecuteCommand("file.saveas");
  EXPECT_EQ(d->FileName(), Dir.File("neu.pdf"));
  EXPECT_EQ(ZpSettings().Recent().front(), Dir.File("neu.pdf"));
  EXPECT_EQ(ReadText(x), before);
  ZpScriptCancel();
  F->ExecuteCommand("file.saveas");
  EXPECT_EQ(d->FileName(), Dir.File("neu.pdf"));

  d->SetModified(true);
  ZpScriptAnswer({"nein"});
  F->ExecuteCommand("file.close");
  EXPECT_EQ(F->TabCount(), 0);

  F->ExecuteCommand("file.new");
  EXPECT_EQ(TzpMainForm::SaveProposal(*F->ActiveTab()->Doc), "Neu.pdf");
  ZpScriptAnswer({"ja"});
  ZpScriptAnswer({Dir.File("leer.pdf")});
  F->ExecuteCommand("file.close");
  EXPECT_EQ(F->TabCount(), 0);
  EXPECT_TRUE(fs::exists(Dir.File("leer.pdf")));
}

// Conversions work on a numbered copy next to the file while "umwandeln.kopie" is "1", and
// on the open document otherwise.
TEST_F(MainForm, RunConversionCopiesWithNumberedNames) {
  const std::string src = File("x.pdf", PagesPdf(1));
  F->OpenPath(src);
  TzpDocument* doc = F->ActiveTab()->Doc.get();
  ZpSettings().SetString("umwandeln.kopie", "1");
  const auto work = [](TzpDocument& d) { d.Pdf()->InsertPage(-1, TpdfRect::Create(0, 0, 50, 50)); };
  TzpDocument* c1 = F->RunConversion("Umwandeln", "flat", doc, work, false);
  TzpDocument* c2 = F->RunConversion("Umwandeln", "flat", doc, work, false);
  EXPECT_EQ(c1->FileName(), Dir.File("x_flat.pdf"));
  EXPECT_EQ(c2->FileName(), Dir.File("x_flat_2.pdf"));
  EXPECT_TRUE(fs::exists(Dir.File("x_flat_2.pdf")));
  EXPECT_EQ(F->TabCount(), 3);
  EXPECT_EQ(doc->Pdf()->PageCount(), 1);
  EXPECT_EQ(ZpSettings().Recent().front(), Dir.File("x_flat_2.pdf"));

  ZpSettings().SetString("umwandeln.kopie", "0");
  EXPECT_EQ(F->RunConversion("Umwandeln", "flat", doc, work, false), doc);
  EXPECT_EQ(doc->Pdf()->PageCount(), 2);
  EXPECT_EQ(F->TabCount(), 3);
  ZpSettings().SetString("umwandeln.kopie", "1");

  // A new document without a folder: the copy opens unsaved.
  F->ExecuteCommand("file.new");
  TzpDocument* copy = F->RunConversion("Umwandeln", "flat", F->ActiveTab()->Doc.get(), work, false);
  EXPECT_EQ(copy->FileName(), "");
  EXPECT_TRUE(copy->Modified());
}

// Start arguments on the window's clock: "--befehl=" runs after four seconds, each once;
// arguments handed over while busy wait for the busy operation.
TEST_F(MainForm, StartArgumentsOnTheClock) {
  TFmxClock::SetManual(true);
  const std::string a = File("a.pdf", OnePagePdf());
  F->HandleStartArgs({"--befehl=file.new", "--BEFEHL=view.zoomin", a, "--unbekannt"});
  FlushQueued();
  EXPECT_EQ(F->TabCount(), 1);
  TFmxClock::Advance(3999);
  EXPECT_EQ(F->TabCount(), 1);
  TFmxClock::Advance(1);
  FlushQueued();
  EXPECT_EQ(F->TabCount(), 2);
  TFmxClock::Advance(20000);
  FlushQueued();
  F->HandleStartArgs({"--macmenuinfo=" + Dir.File("m.txt")});
  TFmxClock::Advance(4000);
  EXPECT_TRUE(fs::exists(Dir.File("m.txt")));
  EXPECT_FALSE(fs::exists(Dir.File("m-2.txt")));
  TFmxClock::Advance(8000);
  EXPECT_TRUE(fs::exists(Dir.File("m-2.txt")));
  FlushQueued();

  const int32_t helps = zef::app::detail::HelpShownCount();
  F->HandleStartArgs({"--hilfe", "--Hilfe=seiten"});
  TFmxClock::Advance(499);
  EXPECT_EQ(zef::app::detail::HelpShownCount(), helps);
  TFmxClock::Advance(1);
  EXPECT_EQ(zef::app::detail::HelpShownCount(), helps + 2);
  EXPECT_EQ(zef::app::detail::HelpLastTopic(), "seiten");
  const auto& log = F->CommandLog();
  EXPECT_EQ(std::count(log.begin(), log.end(), "file.new"), 1);
  EXPECT_EQ(std::count(log.begin(), log.end(), "view.zoomin"), 1);

  const std::string b = File("b.pdf", OnePagePdf());
  ZpBusy("Speichern", [&] { F->ArgumentsReceived({b}); }, true);
  EXPECT_EQ(F->TabCount(), 2);
  TFmxClock::Advance(300);
  EXPECT_EQ(F->TabCount(), 3);
  EXPECT_EQ(F->ActiveTab()->Doc->FileName(), b);
  TFmxClock::SetManual(false);
}

// A name on the command line that is no file says so instead of nothing happening; a relative
// name counts from the start folder and goes into the recent list as an absolute path.
TEST_F(MainForm, StartArgumentsThatNameNoFileSaySoAndRelativeNamesTurnAbsolute) {
  const std::string folder = Dir.File("ordner");
  fs::create_directory(folder);
  const std::string fifo = Dir.File("rohr.pdf");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const std::string missing = Dir.File("fehlt.pdf");
  const std::pair<std::string, std::string> cases[] = {{missing, "„" + missing + "“ wurde nicht gefunden."},
                                                       {folder, "„" + folder + "“ ist keine reguläre Datei."},
                                                       {fifo, "„" + fifo + "“ ist keine reguläre Datei."}};
  for (const auto& [arg, message] : cases) {
    ZpScriptMessages().clear();
    F->HandleStartArgs({arg});
    EXPECT_EQ(F->LastError(), message);
    ASSERT_EQ(ZpScriptMessages().size(), 1u) << arg;
    EXPECT_NE(ZpScriptMessages().back().find(message), std::string::npos) << ZpScriptMessages().back();
  }
  EXPECT_EQ(F->TabCount(), 0);
  const std::string file = File("relativ.pdf", OnePagePdf());
  const std::string relative = fs::relative(file, ZpStartDir()).string();
  ASSERT_TRUE(fs::path(relative).is_relative());
  F->HandleStartArgs({relative});
  ASSERT_EQ(F->TabCount(), 1) << F->LastError();
  const std::string stored = ZpSettings().Recent().front();
  EXPECT_TRUE(fs::path(stored).is_absolute()) << stored;
  EXPECT_TRUE(fs::equivalent(stored, file)) << stored;
  EXPECT_EQ(stored.find(".."), std::string::npos) << stored;
}

// A printed document outside the private print folder opens but stays; inside it goes.
TEST_F(MainForm, PrintedDocumentsAreDeletedOnlyInThePrintFolder) {
  const char* old = std::getenv("XDG_CACHE_HOME");
  const std::string saved = old ? old : "";
  ::setenv("XDG_CACHE_HOME", Dir.File("cache").c_str(), 1);
  const std::string outside = File("gedruckt.pdf", OnePagePdf());
  const std::string hash = RunProgram({"sha256sum", outside}).Output;
  F->HandleStartArgs({"--gedruckt=" + outside});
  EXPECT_EQ(F->TabCount(), 1);
  EXPECT_EQ(F->ActiveTab()->Doc->Title(), "Gedrucktes Dokument.pdf");
  EXPECT_EQ(RunProgram({"sha256sum", outside}).Output, hash);

  const std::string folder = TzpMainForm::PrintFolder();
  fs::create_directories(folder);
  ::chmod(folder.c_str(), 0700);
  const std::string inside = folder + "/job1.pdf";
  WriteText(inside, OnePagePdf());
  const std::string link = folder + "/link.pdf";
  fs::create_symlink(outside, link);
  F->HandleStartArgs({"--gedruckt=" + inside, "--gedruckt=" + link});
  EXPECT_EQ(F->TabCount(), 3);
  EXPECT_FALSE(fs::exists(inside));
  EXPECT_TRUE(fs::exists(outside));
  fs::remove(link);
  if (old)
    ::setenv("XDG_CACHE_HOME", saved.c_str(), 1);
  else
    ::unsetenv("XDG_CACHE_HOME");
}

// On a window of 640 pixels every control of the bar under the ribbon stays on it, the boxes
// narrowed; on a wide one they have their full widths again.
TEST_F(MainForm, SearchBarFitsANarrowWindow) {
  TzefToolBar* bar = F->SearchBar();
  ASSERT_NE(bar, nullptr);
  for (const int32_t client : {640, 1400}) {
    SCOPED_TRACE(client);
    F->SetClientWidth(client);
    F->Realign();
    const float width = bar->Width();
    EXPECT_LE(width, client);
    float right = 0;
    for (int32_t i = 0; i < bar->ChildrenCount(); ++i)
      if (auto* c = dynamic_cast<TControl*>(bar->Children(i)); c && c->Visible())
        right = std::max(right, c->Left() + c->Width());
    EXPECT_LE(right, width);
    EXPECT_TRUE(F->PageCountLabel()->Visible());
    EXPECT_TRUE(F->ZoomBox()->Visible());
    EXPECT_GE(F->SearchBox()->Width(), 110);
    if (client > 1000) EXPECT_EQ(F->SearchBox()->Width(), 280);
  }
}

// Keys go through the key table; a command that fails from a key is shown, not thrown into
// the event loop.
TEST_F(MainForm, KeysRunCommands) {
  // The shortcut of a disabled button does nothing: held back, or no document for it.
  for (char32_t k : {U'P', U'Z', U'S'}) {
    uint16_t code = static_cast<uint16_t>(k);
    char32_t none = 0;
    F->FormKeyDown(code, none, ssCtrl);
    EXPECT_EQ(code, 0);
  }
  EXPECT_TRUE(F->CommandLog().empty());
  EXPECT_TRUE(F->Exceptions().empty());
  // A panel's failing command is shown as an error.
  F->Host()->Execute("view.zoomin");
  EXPECT_EQ(F->LastError(), "Kein Dokument geöffnet.");
  EXPECT_EQ(ZpScriptMessages().back(), "Fehler: " + F->LastError());
  F->ExecuteCommand("file.new");
  F->ActiveTab()->Doc->SetModified(false);
  uint16_t key = 'W';
  char32_t ch = 0;
  F->FormKeyDown(key, ch, ssCtrl);
  EXPECT_EQ(key, 0);
  EXPECT_EQ(F->TabCount(), 0);
  EXPECT_EQ(F->CommandLog().back(), "file.close");
  // Ctrl+, is the options, with and without a document.
  std::string probed;
  F->OnCommandProbe = [&](const std::string& ACommand) { probed = ACommand; };
  key = vk::Comma;
  ch = U',';
  F->FormKeyDown(key, ch, ssCtrl);
  EXPECT_EQ(probed, "file.section:optionen");
  EXPECT_EQ(key, 0);
  F->OnCommandProbe = nullptr;
  key = 'W';
  F->FormKeyDown(key, ch, 0);
  EXPECT_EQ(key, 'W') << "no command: the key stays with the framework";

  // Delete without a selected annotation stays with the framework; F1 opens the help chat,
  // Shift+F1 the help.
  F->ExecuteCommand("file.new");
  const size_t logged = F->CommandLog().size();
  key = 46;
  F->FormKeyDown(key, ch, 0);
  EXPECT_EQ(key, 46);
  EXPECT_EQ(F->CommandLog().size(), logged);
  // Home (36) and End (35) alone, which the page view leaves, turn to the first and last page;
  // with Shift they stay with the framework.
  for (uint16_t k : {uint16_t(35), uint16_t(36)}) {
    key = k;
    F->FormKeyDown(key, ch, 0);
    EXPECT_EQ(key, 0);
    EXPECT_EQ(F->CommandLog().back(), k == 35 ? "view.last" : "view.first");
  }
  key = 35;
  F->FormKeyDown(key, ch, ssShift);
  EXPECT_EQ(key, 35);
  for (TShiftState shift : {TShiftState(0), TShiftState(ssShift)}) {
    key = 112;
    F->FormKeyDown(key, ch, shift);
    EXPECT_EQ(key, 0);
    EXPECT_EQ(F->CommandLog().back(), shift ? "file.help" : "help.chat");
  }
}

// Quitting belongs to the backstage, whose controls are never disabled: Ctrl+Q quits the empty
// start window too.
TEST_F(MainForm, QuitKeyWithoutADocument) {
  F->Show();
  ASSERT_EQ(F->TabCount(), 0);
  uint16_t key = 'Q';
  char32_t ch = 0;
  F->FormKeyDown(key, ch, ssCtrl);
  EXPECT_EQ(key, 0);
  EXPECT_EQ(F->CommandLog(), std::vector<std::string>{"file.exit"});
  EXPECT_FALSE(F->Visible());
}

// "view.resetlayout" puts every document back as a tab beside "Start" and re-activates the
// active one; a stored layout is restored as stored, a broken one falls back silently.
TEST_F(MainForm, ResetAndRestoreLayout) {
  ZEF_REQUIRE_TOOLS("jq");
  for (int i = 0; i < 3; ++i) {
    F->ExecuteCommand("file.new");
    F->ActiveTab()->Doc->SetModified(false);
  }
  F->Dock()->Dock("doc_2", dkRight, "start", 0.4);
  F->Dock()->ActivatePanel("doc_2");
  const auto groupOfStart = [&] {
    const std::string json = Dir.File("layout.json");
    WriteText(json, F->SaveLayoutText());
    auto r = RunProgram({"jq", "-c",
                         "[.. | objects | select(.type? == \"tabs\") | select(.panels | index(\"start\"))][0] "
                         "| [.panels, .active]",
                         json});
    EXPECT_EQ(r.ExitCode, 0) << r.Output;
    return r.Output;
  };
  EXPECT_EQ(groupOfStart(), "[[\"start\",\"doc_1\",\"doc_3\"],\"doc_3\"]\n");
  F->ExecuteCommand("view.resetlayout");
  FlushQueued();
  EXPECT_EQ(groupOfStart(), "[[\"start\",\"doc_1\",\"doc_2\",\"doc_3\"],\"doc_2\"]\n");
  EXPECT_EQ(F->ActiveTab()->Id, "doc_2");

  // Stored and restored by the next window.
  F->Dock()->Dock("doc_3", dkBottom, "start", 0.3);
  const std::string stored = F->SaveLayoutText();
  bool can = false;
  F->FormCloseQuery(can);
  EXPECT_TRUE(can);
  EXPECT_EQ(ZpSettings().GetString("fenster.layout", ""), stored);
  F.reset();
  FlushQueued();
  F = std::make_unique<TzpMainForm>(nullptr);
  FlushQueued();
  EXPECT_EQ(F->TabCount(), 0);

  ZpSettings().SetString("fenster.layout", "{kein layout");
  F.reset();
  F = std::make_unique<TzpMainForm>(nullptr);
  FlushQueued();
  EXPECT_NE(F->Dock()->FindPanel("start"), nullptr);
  EXPECT_EQ(F->Dock()->ActivePanel()->Id(), "start");
}

// The side panels: "view.panel:" shows a panel, closes it when it is already in front and
// shows it again; the start page lists what was opened.
TEST_F(MainForm, PanelCommandAndStartPage) {
  ASSERT_NE(F->SidePanel("thumbs"), nullptr);
  EXPECT_TRUE(F->Dock()->IsPanelVisible("attachments"));
  F->ExecuteCommand("view.panel:thumbs");
  EXPECT_EQ(F->Dock()->ActivePanel()->Id(), "thumbs");
  F->ExecuteCommand("view.panel:thumbs");
  EXPECT_FALSE(F->Dock()->IsPanelVisible("thumbs"));
  F->ExecuteCommand("view.panel:thumbs");
  EXPECT_TRUE(F->Dock()->IsPanelVisible("thumbs"));

  const std::string a = File("start.pdf", OnePagePdf());
  F->ExecuteCommand("file.openpath:" + a);
  ASSERT_GT(F->StartPanel()->RecentCount(), 0);
  F->CloseTab(F->ActiveTab());
  F->StartPanel()->OpenRecent(0);
  EXPECT_EQ(F->TabCount(), 1);
  EXPECT_EQ(F->CommandLog().back(), "file.openpath:" + a);
}

// Offscreen grabs of the window match the committed references within a tolerance
// (ZEF_UPDATE_REFERENCES=1 writes them anew).
TEST_F(MainForm, GrabsMatchReferences) {
  const auto check = [&](const std::string& AName) {
    FlushQueued();
    const auto diff = zef::test::CompareGrabWithReference(
        F->MakeScreenshot(), ZEF_SOURCE_DIR "/tests/fixtures/app/mainwindow_" + AName + ".png");
    EXPECT_TRUE(diff.SameSize) << AName << ": " << diff.Message;
    EXPECT_LT(diff.DifferentFraction, 0.01) << AName << ": " << diff.Message;
  };
  F->StartPanel()->SetRecent({"/home/anna/Rechnungen/rechnung.xml", "/home/anna/Dokumente/Angebot.pdf"});
  check("start");
  const std::string text = MakePdf({"<</Type /Catalog /Pages 2 0 R>>", "<</Type /Pages /Kids [3 0 R] /Count 1>>",
                                    "<</Type /Page /Parent 2 0 R /MediaBox [0 0 400 300] /Contents 4 0 R "
                                    "/Resources <</Font <</F1 5 0 R>>>>>>",
                                    "<</Length 44>>stream\nBT /F1 36 Tf 40 150 Td (Hallo zefPDF) Tj ET\nendstream",
                                    "<</Type /Font /Subtype /Type1 /BaseFont /Helvetica>>"});
  F->OpenPath(File("seite.pdf", text));
  F->ActiveTab()->View->RenderVisibleNow();
  check("document");
}

// Closing a modified document asks the real question: the grab matches its reference, and
// Cancel keeps the tab.
TEST_F(MainForm, SaveQuestionMatchesItsReference) {
  F->OpenPath(File("frage.pdf", OnePagePdf()));
  F->ActiveTab()->Doc->SetModified(true);
  zef::app::detail::ResetScriptForTests();
  QImage shot;
  std::string text, buttons;
  zef::fmx::detail::SetStandardDialogHook([&](QWidget* w) {
    auto* box = qobject_cast<QMessageBox*>(w);
    ASSERT_NE(box, nullptr);
    text = box->text().toStdString();
    for (QAbstractButton* b : box->buttons()) buttons += b->text().remove('&').toStdString() + "|";
    TThread::ForceQueue(nullptr, [box, &shot] {
      shot = box->grab().toImage().convertToFormat(QImage::Format_RGBA8888);
      box->button(QMessageBox::Cancel)->click();
    });
  });
  F->ExecuteCommand("file.close");
  zef::fmx::detail::SetStandardDialogHook(nullptr);
  EXPECT_EQ(text, "„frage.pdf“ wurde geändert. Änderungen speichern?");
  // The standard buttons speak the interface's language, not Qt's English.
  for (const char* caption : {"Ja|", "Nein|", "Abbrechen|"}) EXPECT_NE(buttons.find(caption), std::string::npos) << buttons;
  EXPECT_EQ(F->TabCount(), 1);
  ASSERT_FALSE(shot.isNull());
  TBytes rgba;
  for (int y = 0; y < shot.height(); ++y)
    rgba.insert(rgba.end(), shot.constScanLine(y), shot.constScanLine(y) + static_cast<size_t>(shot.width()) * 4);
  const std::string png = Dir.File("frage.png");
  shot.save(QString::fromStdString(png), "PNG");
  const std::string bytes = ReadText(png);
  ExpectLikeReference(rgba, shot.width(), shot.height(), TBytes(bytes.begin(), bytes.end()), "savequestion");
}

// Terms that need acceptance come before every other start check: accepted, the checks run
// and the acceptance is kept; refused, the window closes.
TEST_F(MainForm, UsageTermsComeFirstAtStart) {
  TFmxClock::SetManual(true);
  zef::app::detail::SetLegalResourcesForTests([](std::string_view AName) -> std::string {
    return AName == "LEGAL_INFO" ? R"({"lizenzbedingungen":{"version":"9"},"agb":{"version":"9"}})" : "";
  });
  ZpSettings().SetString("rechtliches.akzeptiert", "");
  const auto checks = [&] {
    const auto& log = F->StartupLog();
    return std::count_if(log.begin(), log.end(),
                         [](const std::string& l) { return l.find("  Startprüfungen   [") != std::string::npos; });
  };
  F->StartupChecks();
  EXPECT_EQ(checks(), 0);
  ZpScriptAnswer({});
  TFmxClock::Advance(49);
  EXPECT_EQ(checks(), 0);
  TFmxClock::Advance(1);
  EXPECT_EQ(checks(), 1);
  EXPECT_EQ(ZpSettings().GetString("rechtliches.akzeptiert", ""), "lizenzbedingungen=9;agb=9");
  F->StartupChecks();
  EXPECT_EQ(checks(), 2) << "accepted terms are not asked again";

  ZpSettings().SetString("rechtliches.akzeptiert", "lizenzbedingungen=8;agb=9");
  F->Show();
  F->StartupChecks();
  ZpScriptCancel();
  TFmxClock::Advance(50);
  EXPECT_EQ(checks(), 2);
  EXPECT_FALSE(F->Visible());
  EXPECT_EQ(ZpScriptMessages().back(),
            "Info: Ohne Annahme der Lizenz- und Nutzungsbedingungen kann zefPDF nicht verwendet werden. Das Programm "
            "wird beendet.");
  EXPECT_EQ(ZpSettings().GetString("rechtliches.akzeptiert", ""), "lizenzbedingungen=8;agb=9");
  zef::app::detail::SetLegalResourcesForTests(nullptr);
  TFmxClock::SetManual(false);
}

// A printed invoice whose draft is clean becomes an e-invoice without questions, and that file
// opens instead of the print; with the automatic off, or when the export refuses, the printed
// document stays open in a tab (its file is gone by then).
TEST_F(MainForm, PrintedInvoicesAreCaptured) {
  ZEF_REQUIRE_TOOLS("qpdf");
  TFmxClock::SetManual(true);
  const TeiTarget target = ZpCaptureTarget();
  ZpSettings().SetString("erfassen.ordner", Dir.File("rechnungen"));
  ZpSettings().SetString("erfassen.drucker.auto", "1");
  ZpSetCaptureTarget(etZugferd);
  const std::string printed = Dir.File("druck.pdf");
  WriteAllBytes(printed, zef::test::PrintedInvoicePdf(zef::test::CompleteEditorDraft()));
  F->HandleStartArgs({"--gedruckt-rechnung=" + printed});
  EXPECT_EQ(F->TabCount(), 0);
  TFmxClock::Advance(300);
  FlushQueued();
  ASSERT_EQ(F->TabCount(), 1) << F->LastError();
  const std::string written = F->ActiveTab()->Doc->FileName();
  EXPECT_EQ(fs::path(written).parent_path().string(), Dir.File("rechnungen"));
  EXPECT_EQ(fs::path(written).extension().string(), ".pdf");
  EXPECT_NE(written.find("RE-2024-0815"), std::string::npos) << written;
  const auto check = RunProgram({"qpdf", "--check", written});
  EXPECT_EQ(check.ExitCode, 0) << check.Output;
  EXPECT_EQ(ZpSettings().Recent().front(), written);

  // Without the automatic the capture window opens on the printed document's tab.
  ZpSettings().SetString("erfassen.drucker.auto", "0");
  F->HandleStartArgs({"--gedruckt-rechnung=" + printed});
  std::string shownFor;
  zef::test::WhenModal([&](TCommonCustomForm& AForm) {
    auto* c = dynamic_cast<TzpInvoiceCaptureForm*>(&AForm);
    if (!c) return false;
    shownFor = c->FEdits[fkNumber]->Text() + " " + F->ActiveTab()->Doc->Title();
    c->SetModalResult(mrCancel);
    return true;
  });
  TFmxClock::Advance(300);
  ASSERT_EQ(F->TabCount(), 2);
  EXPECT_EQ(shownFor, "RE-2024-0815 Gedruckte Rechnung.pdf");
  EXPECT_EQ(F->ActiveTab()->Doc->Title(), "Gedruckte Rechnung.pdf");
  EXPECT_EQ(F->CaptureInvoiceAuto(F->ActiveTab()->Doc.get(), false), "");
  EXPECT_EQ(F->CaptureInvoiceAuto(static_cast<TzpDocument*>(nullptr), true), "");
  EXPECT_EQ(std::distance(fs::directory_iterator(Dir.File("rechnungen")), fs::directory_iterator()), 1);

  // XRechnung asks for the seller's contact, which this print does not name.
  ZpSettings().SetString("erfassen.drucker.auto", "1");
  ZpSetCaptureTarget(etXRechnungUbl);
  TzpInvoiceDraft noContact = zef::test::CompleteEditorDraft();
  noContact.Note.clear();
  WriteAllBytes(printed, zef::test::PrintedInvoicePdf(noContact));
  F->HandleStartArgs({"--gedruckt-rechnung=" + printed});
  TFmxClock::Advance(300);
  EXPECT_EQ(F->TabCount(), 3);
  EXPECT_EQ(F->ActiveTab()->Doc->Title(), "Gedruckte Rechnung.pdf");
  EXPECT_NE(F->LastError().find("Geschäftsregeln"), std::string::npos) << F->LastError();

  ZpSetCaptureTarget(target);
  ZpSettings().SetString("erfassen.ordner", "");
  TFmxClock::SetManual(false);
}

// "file.savepdfa" of an encrypted document asks first, since the copy loses the protection; it
// writes a converted, unencrypted copy and reports our check; the open document stays as it
// was. The variant chosen last is offered next time.
TEST_F(MainForm, PdfACopyAndTheVariantQuestion) {
  ZEF_REQUIRE_TOOLS("qpdf");
  const std::string src = File("geheim.pdf", PagesPdf(1));
  const auto enc = RunProgram({"qpdf", "--encrypt", "u", "o", "256", "--", src, Dir.File("enc.pdf")});
  ASSERT_EQ(enc.ExitCode, 0) << enc.Output;
  ZpScriptAnswer({"u"});
  F->OpenPath(Dir.File("enc.pdf"));
  ASSERT_EQ(F->TabCount(), 1);
  const std::string target = Dir.File("enc-PDFA-2b.pdf");
  ZpScriptAnswer({"nein"});
  F->ExecuteCommand("file.savepdfa");
  EXPECT_TRUE(ZpScriptMessages().empty());
  EXPECT_FALSE(fs::exists(target));
  ZpScriptAnswer({"ja"});
  ZpScriptAnswer({"PDF/A-2b – egal"});
  ZpScriptAnswer({target});
  F->ExecuteCommand("file.savepdfa");
  ASSERT_FALSE(ZpScriptMessages().empty());
  EXPECT_EQ(ZpScriptMessages().back().rfind("Info: Gespeichert als PDF/A-2b: " + target + "\n\n", 0), 0u)
      << ZpScriptMessages().back();
  const auto show = RunProgram({"qpdf", "--show-encryption", target});
  EXPECT_NE(show.Output.find("File is not encrypted"), std::string::npos) << show.Output;
  EXPECT_EQ(RunProgram({"qpdf", "--check", target}).ExitCode, 0);
  EXPECT_FALSE(F->ActiveTab()->Doc->Modified());
  EXPECT_TRUE(F->ActiveTab()->Doc->Pdf()->IsEncrypted());

  TpdfAFlavour f;
  ZpScriptAnswer({});
  ASSERT_TRUE(F->AskPdfAFlavour("Variante", f));
  EXPECT_EQ(f.Name(), "PDF/A-2b") << "the last choice is offered again";
  ZpScriptAnswer({"keine Variante"});
  EXPECT_FALSE(F->AskPdfAFlavour("Variante", f));
  ZpScriptCancel();
  EXPECT_FALSE(F->AskPdfAFlavour("Variante", f));
  ZpScriptAnswer({});
  ASSERT_TRUE(F->AskPdfAFlavour("Variante", f));
  EXPECT_EQ(f.Name(), "PDF/A-2b");
}

// "file.help" opens the argument's topic, else the topic of the active panel; "view.split"
// adds a second view of the active document and closes it again; closing the tab takes it along.
TEST_F(MainForm, HelpTopicAndSplitView) {
  F->ExecuteCommand("file.help:drucken");
  EXPECT_EQ(zef::app::detail::HelpLastTopic(), "drucken");
  F->Dock()->ActivatePanel("thumbs");
  F->ExecuteCommand("file.help");
  EXPECT_EQ(zef::app::detail::HelpLastTopic(), "seiten");
  // Without a panel of the table the ribbon's selected page decides.
  F->Dock()->ActivatePanel("start");
  F->ExecuteCommand("file.help");
  EXPECT_EQ(zef::app::detail::HelpLastTopic(), "oberflaeche");
  int32_t view = -1, index = 0;
  for (int32_t i = 0; i < F->Ribbon()->ChildrenCount(); ++i)
    if (auto* page = dynamic_cast<TZefRibbonPage*>(F->Ribbon()->Children(i)); page && index++ >= 0)
      if (page->Caption() == "Ansicht") view = index - 1;
  ASSERT_GE(view, 0);
  F->Ribbon()->SetActivePageIndex(view);
  F->ExecuteCommand("file.help");
  EXPECT_EQ(zef::app::detail::HelpLastTopic(), "navigieren");
  // The backstage: the topic of its shown section.
  F->Ribbon()->ToggleBackstage();
  ASSERT_TRUE(F->BackstageView()->Visible());
  std::string shown = "start";
  for (int32_t i = F->BackstageView()->ItemCount() - 1; i >= 0; --i)
    if (auto* sec = F->BackstageView()->SectionAt(i); sec && sec->Visible() && !sec->TagString.empty())
      shown = sec->TagString;
  EXPECT_NE(shown, "start") << "the backstage opens on a section with a topic";
  F->ExecuteCommand("file.help");
  EXPECT_EQ(zef::app::detail::HelpLastTopic(), shown);
  F->Ribbon()->ToggleBackstage();
  F->Ribbon()->SetActivePageIndex(0);

  F->ExecuteCommand("view.split");
  EXPECT_EQ(F->SplitView(), nullptr) << "without a document nothing splits";
  F->OpenPath(File("s.pdf", PagesPdf(3)));
  F->ExecuteCommand("view.page:2");
  F->ExecuteCommand("view.split");
  ASSERT_NE(F->SplitView(), nullptr);
  EXPECT_EQ(F->SplitView()->CurrentPage(), 1);
  EXPECT_EQ(F->Dock()->FindPanel("doc_1-split")->Caption(), "s.pdf (2)");
  F->ExecuteCommand("view.split");
  EXPECT_EQ(F->SplitView(), nullptr);
  F->ExecuteCommand("view.split");
  ASSERT_NE(F->SplitView(), nullptr);
  F->CloseTab(F->ActiveTab());
  EXPECT_EQ(F->SplitView(), nullptr);
  EXPECT_EQ(F->Dock()->FindPanel("doc_1-split"), nullptr);
}

TEST(MainDrop, AcceptsExistingFilesByExtension) {
  TTempDir dir;
  for (const char* n : {"a.PDF", "b.docx", "c.xml", "d.p7m", "e.xsig"}) WriteText(dir.File(n), "x");
  fs::create_directory(dir.File("f.pdf"));
  const auto got = TzpMainForm::DroppedFiles({dir.File("a.PDF"), dir.File("b.docx"), dir.File("c.xml"),
                                             dir.File("missing.pdf"), dir.File("f.pdf"), dir.File("d.p7m"),
                                             dir.File("e.xsig")});
  EXPECT_EQ(got, (std::vector<std::string>{dir.File("a.PDF"), dir.File("c.xml"), dir.File("d.p7m"),
                                           dir.File("e.xsig")}));
}

}  // namespace
