// The tree and list panels over small documents made here.
#include <QCoreApplication>
#include <QMouseEvent>
#include <QWidget>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <memory>

#include "app/document/zefPDFApp.Commands.h"
#include "app/document/zefPDFApp.Document.h"
#include "app/document/zefPDFApp.PageView.h"
#include "app/window/zefPDFApp.Panels.h"
#include "pdf/render/zefPdf.Render.Skia.h"
#include "pdf/render/zefPdf.Render.h"
#include "pdf/write/zefPdf.Attachments.h"
#include "pdf/write/zefPdf.Outline.h"
#include "pdf/write/zefPdf.StructTree.h"
#include "platform/fmx/zefFmx.CheckListBox.h"
#include "platform/fmx/zefFmx.Forms.h"
#include "platform/fmx/zefFmx.TreeView.h"
#include "tests/app/PanelsTestSupport.h"
#include "ui/toolbar/zefToolBar.Bar.h"

namespace zefPDFApp_Panels_Lists_test {

using zef::test::CommentsPdf;
using zef::test::LayeredPdf;
using zef::test::MakePdf;
using zef::test::TaggedPdf;
using zef::test::PagesPdf;
using zef::test::TFakeHost;
using zef::test::ToBytes;

namespace {


// Feeds small PDFs to the bookmark, tag, layer, attachment and comment panels and checks the lines
// they list, the selection they report and where they send the page view. Load puts a document
// into the fake host, and a panel picks it up on its next Refresh. A test that follows a click or
// a jump then calls View, which needs the loaded document. Some documents are written object by
// object, to get cycles, deep nesting or thousands of entries.
class PanelListsTest : public ::testing::Test {
 protected:
  void SetUp() override { Application().Initialize(); }
  TzpDocument& Load(const std::string& APdf) {
    // A second Load frees the document before it, so a panel made earlier has to be refreshed
    // before it is used again.
    Doc = std::make_unique<TzpDocument>();
    Doc->LoadPdf("", ToBytes(APdf), "");
    Host.Doc = Doc.get();
    return *Doc;
  }
  // A real page view over the document in a form, for the navigation of clicks.
  TzpPageView& View() {
    Form = std::make_unique<TForm>(nullptr);
    Form->SetClientWidth(500);
    Form->SetClientHeight(400);
    // The form is the owner, so the view is not deleted here; Host.View points to it for as long
    // as Form lives.
    auto* v = new TzpPageView(Form.get());
    v->SetParent(Form.get());
    v->SetAlign(TAlignLayout::Client);
    v->SetDocument(Doc.get());
    Host.View = v;
    return *v;
  }
  TFakeHost Host;
  std::unique_ptr<TzpDocument> Doc;
  // Declared last and so destroyed first: the view inside goes before the document it shows and
  // the host that points to it.
  std::unique_ptr<TForm> Form;
};

// --- Bookmarks ---

TEST_F(PanelListsTest, BookmarkTreeShowsOpenAndClosedItemsAndGoesToTheDestination) {
  TzpDocument& doc = Load(PagesPdf(std::vector<std::pair<double, double>>(5, {300, 400})));
  // The root is a mere container and is not counted among the panel's items. A NaN as the third
  // argument sets no height, and going there leads to the top of the page.
  TpdfOutlineItem root("", -1);
  TpdfOutlineItem* closed = root.Add("Kapitel 1", 1, std::nan(""));
  closed->Add("Abschnitt 1.1", 1, std::nan(""));
  TpdfOutlineItem* open = root.Add("Kapitel 2", 3, std::nan(""));
  open->Open = true;
  open->Add("Abschnitt 2.1", 4, std::nan(""));
  root.Add("Netz", 0, std::nan(""))->Uri = "https://example.org/";
  ZpSetBookmarks(doc, root);

  TzpOutlinePanel panel(nullptr, &Host);
  panel.Refresh(false);
  // Three chapters and two sections. ItemCount includes the section hidden under the closed
  // chapter, while ShownItems leaves it out and has 4.
  ASSERT_EQ(panel.ItemCount(), 5);
  TTreeView* tree = panel.Tree();
  EXPECT_FALSE(tree->Items(0)->IsExpanded()) << "a closed bookmark shows collapsed";
  EXPECT_TRUE(tree->Items(1)->IsExpanded());
  EXPECT_EQ(tree->ShownItems().size(), 4u);
  EXPECT_EQ(tree->Items(1)->Items(0)->Text(), "Abschnitt 2.1");

  TzpPageView& view = View();
  // Kept to prove later that the click moved the view at all.
  const float start = view.TestScrollOffset().Y;
  // A click on the second row, Kapitel 2 on page 4.
  panel.SetBounds(0, 0, 220, 300);
  // Rows are 22 high, so 22 + 11 is the middle of the second one. Kapitel 1 is collapsed, which
  // makes Kapitel 2 the second row.
  const QPointF at(60, 22 + 11);
  // Real mouse events are sent to the tree's widget, so the way from the click to the jump is
  // tested as well. On release no button is held any more, hence NoButton there.
  QMouseEvent down(QEvent::MouseButtonPress, at, at, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
  QCoreApplication::sendEvent(tree->Widget(), &down);
  QMouseEvent up(QEvent::MouseButtonRelease, at, at, Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
  QCoreApplication::sendEvent(tree->Widget(), &up);
  ASSERT_NE(panel.SelectedItem(), nullptr);
  EXPECT_EQ(panel.SelectedItem()->Title, "Kapitel 2");
  // The view stops 12 above the page, which leaves a strip of the gap in sight.
  EXPECT_NEAR(view.TestScrollOffset().Y, view.PageRect(3).Top - 12, 1) << "at the top of page 4";
  const float there = view.TestScrollOffset().Y;
  EXPECT_NE(there, start);
  // SelectIndex counts hidden items too: 0 and 1 are the first chapter and its section, 2 and 3
  // the second, 4 is Netz.
  panel.SelectIndex(4);  // the web bookmark does nothing here
  panel.GoToSelected();
  EXPECT_EQ(view.TestScrollOffset().Y, there);
  // One past the end clears the selection instead of keeping the old one.
  panel.SelectIndex(5);
  EXPECT_EQ(panel.SelectedItem(), nullptr);

  // When the document is gone, items and root have to go too, and selecting in the empty panel
  // must do no harm.
  Host.Doc = nullptr;
  panel.Refresh(false);
  EXPECT_EQ(panel.ItemCount(), 0);
  EXPECT_EQ(panel.Root(), nullptr);
  panel.SelectIndex(0);
  EXPECT_EQ(panel.SelectedItem(), nullptr);
}

TEST_F(PanelListsTest, OutlineItemsPointingAtEachOtherEndTheBranch) {
  // MakePdf numbers its objects from 1, so A is object 5 and B is object 6. Each is the next
  // sibling and also the child of the other; a reader that just follows the links would never end.
  Load(MakePdf({"<< /Type /Catalog /Pages 2 0 R /Outlines 4 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] >>",
                "<< /Type /Outlines /First 5 0 R /Last 6 0 R >>",
                "<< /Title (A) /Parent 4 0 R /Next 6 0 R /First 6 0 R /Last 6 0 R /Count 1 >>",
                "<< /Title (B) /Parent 4 0 R /Next 5 0 R /First 5 0 R /Last 5 0 R /Count 1 >>"}));
  TzpOutlinePanel panel(nullptr, &Host);
  panel.Refresh(false);
  EXPECT_TRUE(Host.Errors.empty());
  // The range leaves open at which repeated item the reader stops; what counts is that it stops,
  // shows something and reports no error.
  EXPECT_GE(panel.ItemCount(), 1);
  EXPECT_LE(panel.ItemCount(), 4);
}

// --- Tags ---


TEST_F(PanelListsTest, TagTreeLinesNameTypesRolesAndTexts) {
  // Ten characters more than a line shows.
  const std::string seventy(70, 'x');
  Load(TaggedPdf(seventy));
  TzpTagsPanel panel(nullptr, &Host);
  panel.Refresh(false);
  EXPECT_FALSE(panel.EmptyHint()->Visible());
  // The document element and its three children.
  ASSERT_EQ(panel.ItemCount(), 4);
  TTreeView* tree = panel.Tree();
  ASSERT_EQ(tree->Count(), 1);
  TTreeViewItem* document = tree->Items(0);
  EXPECT_TRUE(document->IsExpanded());
  ASSERT_EQ(document->Count(), 3);
  const std::string p = document->Items(0)->Text();
  EXPECT_EQ(p.rfind("P – " + std::string(60, 'x'), 0), 0u) << p;
  // size() counts bytes. 60 letters and a short mark for the cut stay below the 70 letters of the
  // full text.
  EXPECT_LT(p.size(), std::string("P – ").size() + 70) << "cut to 60 characters";
  // An element type of the document's own is followed in brackets by the standard type it is
  // mapped to.
  EXPECT_EQ(document->Items(1)->Text(), "Kasten (H1) – Titel");
  EXPECT_EQ(document->Items(2)->Text(), "Figure – Ein Bild mit Umbruch");

  TzpPageView& view = View();
  // Each tree item carries its structure element in TagObject, which ties the selection in the
  // tree to the element.
  panel.SelectElement(static_cast<TpdfStructElement*>(document->Items(1)->TagObject));
  ASSERT_EQ(panel.SelectedElement(), document->Items(1)->TagObject);
  panel.GoToSelected();
  EXPECT_EQ(view.CurrentPage(), 0);
  // The figure has no content of its own: no page, no move.
  const float before = view.TestScrollOffset().Y;
  panel.SelectElement(static_cast<TpdfStructElement*>(document->Items(2)->TagObject));
  panel.GoToSelected();
  EXPECT_EQ(view.TestScrollOffset().Y, before);
  panel.SelectElement(nullptr);
  EXPECT_EQ(panel.SelectedElement(), document->Items(2)->TagObject) << "no item shows null";
}

// The hint is for a document without tags. It must go away once there are tags, and also when
// there is no document at all. The second part nests deeper than the panel follows.
TEST_F(PanelListsTest, UntaggedDocumentsShowTheHintAndDeepTreesStopAt33Levels) {
  Load(PagesPdf({{300, 300}}));
  TzpTagsPanel panel(nullptr, &Host);
  panel.Refresh(false);
  EXPECT_TRUE(panel.EmptyHint()->Visible());
  EXPECT_EQ(panel.ItemCount(), 0);

  // 40 nested Div elements.
  std::vector<std::string> objs = {"<< /Type /Catalog /Pages 2 0 R /StructTreeRoot 4 0 R >>",
                                    "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                                    "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] >>",
                                    "<< /Type /StructTreeRoot /K 5 0 R >>"};
  for (int i = 0; i < 40; ++i) {
    // The elements take the numbers 5 to 44. The first has the tree root, object 4, as its parent,
    // the others the element before; the last one gets no /K, which ends the chain.
    const int num = 5 + i, parent = i == 0 ? 4 : num - 1;
    objs.push_back("<< /Type /StructElem /S /Div /P " + std::to_string(parent) + " 0 R" +
                   (i < 39 ? " /K " + std::to_string(num + 1) + " 0 R" : std::string()) + " >>");
  }
  Load(MakePdf(objs));
  // No force is needed: the panel notices that the host now has another document.
  panel.Refresh(false);
  EXPECT_FALSE(panel.EmptyHint()->Visible());
  // Of the 40 levels the first 33 are listed and the rest is left out without an error.
  EXPECT_EQ(panel.ItemCount(), 33);

  Host.Doc = nullptr;
  panel.Refresh(false);
  EXPECT_FALSE(panel.EmptyHint()->Visible()) << "no document, no hint";
  EXPECT_EQ(panel.Structure(), nullptr);
}

// --- Layers ---


TEST_F(PanelListsTest, LayerListIndentsTicksAndSwitchesTheRendering) {
  TzpDocument& doc = Load(LayeredPdf());
  TzpLayersPanel panel(nullptr, &Host);
  panel.Refresh(false);
  EXPECT_FALSE(panel.EmptyHint()->Visible());
  TCheckListBox* list = panel.List();
  ASSERT_EQ(list->Count(), 4);
  EXPECT_EQ(list->Items(0).Text, "Oben");
  // A level is shown by four blanks in front of the name, as the list itself is flat.
  EXPECT_EQ(list->Items(1).Text, "    Unten");
  EXPECT_EQ(list->Items(2).Text, "    Gruppe");
  // The group label appears ticked but disabled, so it cannot be taken for a layer that is off.
  EXPECT_TRUE(list->Items(2).IsChecked);
  EXPECT_FALSE(list->Items(2).Enabled) << "a label cannot be switched";
  EXPECT_EQ(list->Items(3).Text, "    Dritte");

  // Renders the first page anew at each call and looks at one pixel inside the layer's square. A
  // pixel has four bytes, so in an image 200 wide it starts at (150 * 200 + 50) * 4 = 120200. Much
  // in the first byte and little in the second means red.
  auto red = [&] {
    TpdfRenderOptions o = TpdfRenderOptions::Default();
    const ISkImage img = PdfRenderPageImage(doc.Renderer(), 0, o);
    TBytes px = PdfSkImagePixels(img);
    const size_t at = (static_cast<size_t>(150) * static_cast<size_t>(img->Width()) + 50) * 4;  // (50, 150)
    return px[at] > 200 && px[at + 1] < 50;
  };
  EXPECT_TRUE(red());
  list->SetItemIndex(0);
  // The Tag of a line holds the number of its layer, the same one LayerVisible takes below.
  EXPECT_EQ(panel.SelectedLayer(), list->Items(0).Tag);
  const int32_t version = doc.Version();
  // Unticking in the list has to reach the document through the panel: its setting, its version
  // and the rendered page are checked in turn.
  list->SetChecked(0, false);
  EXPECT_FALSE(doc.LayerVisible(static_cast<int32_t>(list->Items(0).Tag)));
  EXPECT_FALSE(red()) << "the layer's square is gone from the rendering";
  EXPECT_GT(doc.Version(), version);
  panel.Refresh(false);
  EXPECT_EQ(panel.List()->Items(0).IsChecked, false) << "not rebuilt, the tick stays";
  panel.Refresh(true);
  EXPECT_FALSE(panel.List()->Items(0).IsChecked) << "rebuilt from the document's view setting";

  Load(PagesPdf({{300, 300}}));
  panel.Refresh(false);
  EXPECT_TRUE(panel.EmptyHint()->Visible());
  EXPECT_EQ(panel.EmptyHint()->Text(), "Das Dokument hat keine Ebenen.");
  Host.Doc = nullptr;
  panel.Refresh(false);
  EXPECT_FALSE(panel.EmptyHint()->Visible());
}

// --- Attachments ---

TEST_F(PanelListsTest, AttachmentLinesUseTheLocaleAndTheRelationship) {
  TzpDocument& doc = Load(PagesPdf({{300, 300}}));
  // Seven digits, so that the size shows two thousands separators.
  PdfAddAttachment(doc.Pdf(), "rechnung.xml", TBytes(1234567, 'a'), "text/xml", "", afrAlternative, true);
  // The line above works on the PDF beneath the document, which has to be told of the change.
  doc.Changed();
  const char* old = std::getenv("LC_ALL");
  const std::string saved = old ? old : "";
  setenv("LC_ALL", "de_DE.UTF-8", 1);
  TzpAttachPanel panel(nullptr, &Host);
  panel.Refresh(false);
  // Put back straight after the refresh and before the first ASSERT, which could leave the test
  // early and pass the German locale on to the tests that follow.
  if (old) setenv("LC_ALL", saved.c_str(), 1);
  else unsetenv("LC_ALL");
  ASSERT_EQ(panel.Count(), 1);
  EXPECT_EQ(panel.List()->Items(0).Text, "rechnung.xml  (1.234.567 Byte, Alternative)");
  EXPECT_EQ(panel.SelectedName(), "rechnung.xml") << "the only one stands in for the selection";

  ZpAddAttachment(doc, "notiz.txt", ToBytes("hallo"), "");
  panel.Refresh(false);
  ASSERT_EQ(panel.Count(), 2);
  // With two entries and none selected the panel names nothing, as it cannot know which one is
  // meant.
  EXPECT_EQ(panel.SelectedName(), "");
  panel.SelectIndex(1);
  // Compared with the line's own TagString, so the test does not depend on the order of the two.
  EXPECT_EQ(panel.SelectedName(), panel.List()->Items(1).TagString);
  Host.Commands.clear();
  // The handler is called directly. The command carries no name; whoever runs it has to ask the
  // panel for the selection.
  panel.List()->OnDblClick(panel.List());
  EXPECT_EQ(Host.Commands, (std::vector<std::string>{"attach.open"}));
}

// --- Comments ---

TEST_F(PanelListsTest, CommentLinesSkipLinksWidgetsAndPopups) {
  Load(CommentsPdf());
  TzpAnnotPanel panel(nullptr, &Host);
  panel.Refresh(false);
  // Two comments remain; the links, form fields and popups on the pages get no line.
  ASSERT_EQ(panel.Count(), 2);
  EXPECT_EQ(panel.List()->Items(0).Text, "S. 1 – Notiz");
  EXPECT_EQ(panel.List()->Items(1).Text, "S. 2 – Hervorhebung: Zeile eins  Zeile zwei (Anna)");
  int32_t page = -1, num = -1;
  // Nothing is selected yet, so Selected returns false.
  EXPECT_FALSE(panel.Selected(page, num));
  panel.SelectIndex(1);
  ASSERT_TRUE(panel.Selected(page, num));
  // The index counts from 0, while the line in the list says S. 2 for the same page.
  EXPECT_EQ(page, 1);
  EXPECT_EQ(num, 9);
  TzpPageView& view = View();
  panel.GoToSelected();
  EXPECT_EQ(view.CurrentPage(), 1);
  // Count() is one past the last index and clears the selection.
  panel.SelectIndex(panel.Count());
  EXPECT_FALSE(panel.Selected(page, num));
}

}  // namespace

namespace {

TEST_F(PanelListsTest, TenThousandAttachmentsAllListed) {
  // One shared stream, 10,000 embedded-file entries in a flat name tree.
  std::string names;
  // The entries share the embedded file in object 4, so the PDF stays small while the list gets
  // long.
  for (int i = 0; i < 10000; ++i) {
    const std::string n = "datei" + std::to_string(i) + ".txt";
    names += "(" + n + ") << /Type /Filespec /F (" + n + ") /UF (" + n + ") /EF << /F 4 0 R >> >> ";
  }
  Load(MakePdf({"<< /Type /Catalog /Pages 2 0 R /Names << /EmbeddedFiles << /Names [" + names + "] >> >> >>",
                "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] >>",
                zef::test::Stream("Hallo", " /Type /EmbeddedFile /Params << /Size 5 >>")}));
  TzpAttachPanel panel(nullptr, &Host);
  panel.Refresh(false);
  EXPECT_EQ(panel.Count(), 10000);
  // The last entry comes last, in the order of the file. The 5 is the size of the shared stream,
  // and an entry without a stated relationship shows as Unspecified.
  EXPECT_EQ(panel.List()->Items(9999).Text, "datei9999.txt  (5 Byte, Unspecified)");
  EXPECT_EQ(panel.SelectedName(), "");
}

}  // namespace

}  // namespace zefPDFApp_Panels_Lists_test
