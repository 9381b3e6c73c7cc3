// The dialog windows offscreen: geometry from our controls, buttons pressed from the event loop
// while the window is modal, keys sent through the form as the keyboard would.
#include <gtest/gtest.h>

#include <QApplication>
#include <QFileDialog>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QWidget>

#include <filesystem>

#include "app/services/zefPDFApp.Dialogs.h"
#include "app/services/zefPDFApp.Help.h"
#include "app/services/zefPDFApp.Theme.h"
#include "app/services/zefPDFApp.ThemeApply.h"
#include "platform/fmx/zefFmx.ColorQuad.h"
#include "platform/fmx/zefFmx.DialogService.h"
#include "platform/fmx/zefFmx.Focus.h"
#include "platform/fmx/zefFmx.Forms.h"
#include "platform/rtl/zefRtl.Threads.h"
#include "tests/platform/fmx/FmxTestSupport.h"

namespace {

// Walks the tree depth first and adds an object before its children. The tests rely on this order
// when they take edits[0] as the first row's field.
template <class T>
void Collect(TFmxObject* AObj, std::vector<T*>& AOut) {
  if (auto* t = dynamic_cast<T*>(AObj)) AOut.push_back(t);
  for (int32_t i = 0; i < AObj->ChildrenCount(); ++i) Collect(AObj->Children(i), AOut);
}

// The match is a dynamic_cast, so objects of classes derived from T are found too.
template <class T>
std::vector<T*> All(TFmxObject* AObj) {
  std::vector<T*> out;
  Collect(AObj, out);
  return out;
}

// Returns the first button with exactly this text, or null. The text is the displayed German
// caption, so a changed caption makes the lookup fail.
TButton* ButtonNamed(TForm* AForm, const std::string& AText) {
  for (TButton* b : All<TButton>(AForm))
    if (b->Text() == AText) return b;
  return nullptr;
}

// Coordinates are cut to whole numbers, not rounded: 37.9 prints as 37. Checks where fractions
// matter compare the floats themselves.
std::string Rect(TControl* c) {
  return std::to_string(static_cast<int>(c->Left())) + "," + std::to_string(static_cast<int>(c->Top())) + " " +
         std::to_string(static_cast<int>(c->Width())) + "x" + std::to_string(static_cast<int>(c->Height()));
}

// Runs AStep with the dialog window once it is modal.
void OnDialog(std::function<void(TForm*)> AStep) {
  // The step is copied into both lambdas because it runs after OnDialog has returned, from the
  // event loop of the modal dialog. Anything it captures by reference must live until that dialog
  // closes.
  zef::app::detail::SetDialogHook([AStep](TForm* form) { TThread::ForceQueue(nullptr, [AStep, form] { AStep(form); }); });
}

class DialogWindows : public ::testing::Test {
 protected:
  void SetUp() override {
    Application().Initialize();
    zef::app::detail::ResetScriptForTests();
    // A fixed light style keeps sizes and palette colours independent of the desktop the tests run
    // on.
    ZpThemeSetAktuell(zvsHell);
  }
  void TearDown() override {
    // Several tests install hooks that refer to their local variables, so no hook may survive the
    // test that set it.
    zef::app::detail::SetDialogHook(nullptr);
    zef::fmx::detail::SetStandardDialogHook(nullptr);
    ZpThemeSetAktuell(zvsSystem);
  }
};

TEST_F(DialogWindows, FieldDialogGeometryAndAnswers) {
  // No rows: only the two buttons; the style makes them 32 high without moving them.
  std::vector<TzpField> none;
  OnDialog([](TForm* f) {
    // 452 is the 420 wide row plus a margin of 16 on either side. The height of 68 is the top
    // margin of 16 plus 52 for the button strip.
    EXPECT_EQ(f->ClientWidth(), 452);
    EXPECT_EQ(f->ClientHeight(), 68);
    EXPECT_EQ(Rect(ButtonNamed(f, "OK")), "240,24 96x32");
    // The right edge, 340 + 96 = 436, leaves the same margin of 16.
    EXPECT_EQ(Rect(ButtonNamed(f, "Abbrechen")), "340,24 96x32");
    f->KeyDown(vk::Return, 0, 0);
  });
  EXPECT_TRUE(ZpAsk("Leer", none));

  std::vector<TzpField> rows{TzpField::Text("Name", "alt"), TzpField::Password("Kennwort"),
                             TzpField::Memo("Notiz", "eins"), TzpField::Choice("Farbe", {"rot", "grün"}, "blau"),
                             TzpField::Choice("Leer", {}, "bleibt"), TzpField::Folder("Ordner", "/x", "/tmp")};
  OnDialog([](TForm* f) {
    // 16 + 4 single-line rows of 56 + one memo row of 140 + one choice row of 56, + 52.
    EXPECT_EQ(f->ClientHeight(), 16 + 56 + 56 + 140 + 56 + 56 + 56 + 52);
    const auto edits = All<TEdit>(f);
    ASSERT_EQ(edits.size(), 3u);
    // Edits 26 high become 28 and keep their centre.
    EXPECT_EQ(Rect(edits[0]), "16,37 420x28");
    // The widget hides what is typed, not only the flag.
    EXPECT_EQ(static_cast<QLineEdit*>(edits[1]->Widget())->echoMode(), QLineEdit::Password);
    EXPECT_EQ(static_cast<QLineEdit*>(edits[0]->Widget())->echoMode(), QLineEdit::Normal);
    // The folder row starts at 380, its field 22 lower, and growing from 26 to 28 around its
    // centre moves it up by 1, giving 401. It is 40 narrower than the other fields, leaving room
    // for the "…" button.
    EXPECT_EQ(Rect(edits[2]), "16," + std::to_string(16 + 56 + 56 + 140 + 56 + 56 + 22 - 1) + " 380x28");
    // The memo sits at 16 + 56 + 56 + 22 = 150. Its height is unchanged by the style, so there is
    // no shift by 1 as with the edits.
    EXPECT_EQ(Rect(All<TMemo>(f)[0]), "16,150 420x110");
    const auto combos = All<TComboBox>(f);
    EXPECT_EQ(combos[0]->ItemIndex(), 0);  // "blau" is no choice: the first one shows
    EXPECT_EQ(combos[0]->DropDownKind, TDropDownKind::Custom);
    EXPECT_EQ(f->Widget()->focusWidget(), edits[0]->Widget());
    EXPECT_EQ(f->Caption(), "Werte");
    edits[0]->SetText("neu");
    edits[1]->SetText("geheim");
    f->KeyDown(vk::Return, 0, 0);
  });
  EXPECT_TRUE(ZpAsk("Werte", rows));
  EXPECT_EQ(rows[0].Value, "neu");
  EXPECT_EQ(rows[1].Value, "geheim");
  EXPECT_EQ(rows[2].Value, "eins");
  // The initial "blau" is not in the list, so confirming stores the entry that was shown instead.
  EXPECT_EQ(rows[3].Value, "rot");
  // With no entries there is nothing to select, and the caller's value is kept.
  EXPECT_EQ(rows[4].Value, "bleibt");
  EXPECT_EQ(rows[5].Value, "/x");

  // Escape cancels and leaves the caller's text alone; the multi-line row is 110 high.
  std::string text = "bleibt";
  OnDialog([](TForm* f) {
    EXPECT_EQ(All<TMemo>(f).size(), 1u);
    // The total is 208. The 118 is the memo's 110 plus 8 below it, which together with the 22
    // above makes the memo row of 140 seen earlier.
    EXPECT_EQ(f->ClientHeight(), 16 + 22 + 118 + 52);
    All<TMemo>(f)[0]->SetText("weg");
    f->KeyDown(vk::Escape, 0, 0);
  });
  EXPECT_FALSE(ZpAskText("Text", "Notiz", text, true));
  EXPECT_EQ(text, "bleibt");
}

// A choice whose entries are longer than the row (the PDF/A variants in French or Polish)
// widens the dialog, so that the closed box shows the chosen entry whole; short ones keep it.
TEST_F(DialogWindows, ChoiceRowFitsItsLongestEntry) {
  const std::string longest =
      "PDF/A-3B – ISO 19005-3 (pièces jointes quelconques, p. ex. ZUGFeRD) – conformité de base (rendu visuel fiable)";
  for (const bool wide : {false, true}) {
    std::vector<TzpField> rows = {TzpField::Text("Name", ""),
                                  TzpField::Choice("Variante", {"kurz", wide ? longest : "auch kurz"}, "")};
    OnDialog([&](TForm* f) {
      TComboBox* combo = All<TComboBox>(f)[0];
      TEdit* edit = All<TEdit>(f)[0];
      if (wide) {
        // Half a pixel of tolerance absorbs fractions in the measured text width.
        EXPECT_GE(combo->Width() + 0.5f, combo->FittingWidth()) << "the closed box shows the entry whole";
        EXPECT_GT(f->ClientWidth(), 452);
      } else {
        EXPECT_EQ(combo->Width(), 420);
        EXPECT_EQ(f->ClientWidth(), 452);
      }
      EXPECT_EQ(edit->Width(), combo->Width()) << "the rows stay one width";
      // The buttons have to stay inside the right margin of 16 when the dialog widens; comparing
      // with 15 allows for rounding.
      for (TButton* b : All<TButton>(f)) EXPECT_LE(b->Left() + b->Width(), f->ClientWidth() - 15) << b->Text();
      f->KeyDown(vk::Escape, 0, 0);
    });
    EXPECT_FALSE(ZpAsk("Variante", rows));
  }
}

TEST_F(DialogWindows, FolderButtonStartsAtTheDefaultFolder) {
  const std::string tmp = std::filesystem::temp_directory_path().string();
  std::vector<QString> starts;
  // The chooser is cancelled the first time and confirmed the second time.
  zef::fmx::detail::SetStandardDialogHook([&](QWidget* w) {
    auto* dlg = qobject_cast<QFileDialog*>(w);
    ASSERT_NE(dlg, nullptr);
    starts.push_back(dlg->directory().absolutePath());
    // The list was extended just before, so its size is the number of the current call: 1 cancels,
    // 2 accepts.
    const bool accept = starts.size() == 2;
    TThread::ForceQueue(nullptr, [dlg, accept, tmp] {
      if (accept) {
        dlg->setDirectory(QString::fromStdString(tmp));
        // QFileDialog declares accept() protected. Through the QDialog base it is public, and the
        // virtual call still reaches the file dialog's version.
        static_cast<QDialog*>(dlg)->accept();
      } else {
        dlg->reject();
      }
    });
  });
  // The entered folder does not exist, so the chooser has to start in the default folder given as
  // the third argument.
  std::vector<TzpField> rows{TzpField::Folder("Ordner", "  /gibt/es/nicht ", tmp)};
  OnDialog([](TForm* f) {
    TButton* dots = ButtonNamed(f, "…");
    ASSERT_NE(dots, nullptr);
    // Click returns only once the chooser has closed, so the check after it already sees the
    // outcome of the cancel.
    dots->Click();
    // Cancelling leaves the text as typed, including the blanks around it.
    EXPECT_EQ(All<TEdit>(f)[0]->Text(), "  /gibt/es/nicht ");
    dots->Click();
    f->KeyDown(vk::Return, 0, 0);
  });
  EXPECT_TRUE(ZpAsk("Ordner", rows));
  ASSERT_EQ(starts.size(), 2u);
  // The temporary folder may be reached through a symbolic link or be written with a trailing
  // slash, so canonical forms are compared.
  EXPECT_EQ(starts[0].toStdString(), std::filesystem::canonical(tmp).string());
  EXPECT_EQ(std::filesystem::canonical(rows[0].Value), std::filesystem::canonical(tmp));
}

TEST_F(DialogWindows, TextViewerClosesOnReturnEscapeAndOpensHelp) {
  for (uint16_t key : {vk::Return, vk::Escape}) {
    // The counter runs on across dialogs and tests, so only its increase by one is checked.
    const int32_t shown = zef::app::detail::HelpShownCount();
    OnDialog([key](TForm* f) {
      EXPECT_EQ(f->ClientWidth(), 960);
      EXPECT_EQ(f->ClientHeight(), 720);
      TButton* close = ButtonNamed(f, "Schließen");
      ASSERT_NE(close, nullptr);
      EXPECT_EQ(f->Widget()->focusWidget(), close->Widget());
      EXPECT_EQ(close->Width(), 110);
      EXPECT_EQ(close->Left(), 960 - 16 - 110);
      TMemo* memo = All<TMemo>(f)[0];
      EXPECT_TRUE(static_cast<QPlainTextEdit*>(memo->Widget())->isReadOnly());
      // 928 is 960 minus both margins of 16, and 652 is 720 minus the top margin of 16 and 52 for
      // the button strip.
      EXPECT_EQ(Rect(memo), "16,16 928x652");
      f->KeyDown(vk::F1, 0, 0);
      // F1 must open the help without ending the dialog; the key after it does the closing.
      EXPECT_TRUE(f->Visible());
      f->KeyDown(key, 0, 0);
    });
    ZpShowText("Lizenzhinweise", "Zeile 1\nZeile 2");
    EXPECT_EQ(zef::app::detail::HelpShownCount(), shown + 1);
    EXPECT_EQ(zef::app::detail::HelpLastTopic(), "datenschutz");
  }
}

TEST_F(DialogWindows, QuitConfirmation) {
  // The first row is the special case: a ticked box followed by Escape reports false, because the
  // tick counts only together with a yes.
  struct {
    bool Tick;
    uint16_t Key;
    bool Result, DontAsk;
  } rows[] = {{true, vk::Escape, false, false}, {true, vk::Return, true, true}, {false, vk::Return, true, false}};
  for (const auto& r : rows) {
    OnDialog([&r](TForm* f) {
      EXPECT_EQ(f->Caption(), "zefPDF beenden");
      EXPECT_EQ(f->ClientWidth(), 420);
      EXPECT_EQ(f->ClientHeight(), 150);
      EXPECT_EQ(Rect(ButtonNamed(f, "Beenden")), "168,104 110x30");
      EXPECT_EQ(Rect(ButtonNamed(f, "Abbrechen")), "286,104 110x30");
      TLabel* label = All<TLabel>(f)[0];
      EXPECT_EQ(label->Text(), "Möchten Sie zefPDF wirklich beenden?");
      EXPECT_EQ(label->FontColor(), ZpPalette().Text);
      All<TCheckBox>(f)[0]->SetIsChecked(r.Tick);
      f->KeyDown(r.Key, 0, 0);
    });
    // Starts as true so that the expected false values prove that the call writes the variable.
    bool dontAsk = true;
    EXPECT_EQ(ZpConfirmQuit("zefPDF", dontAsk), r.Result);
    EXPECT_EQ(dontAsk, r.DontAsk);
  }
  // Closing by the title bar is no yes.
  OnDialog([](TForm* f) { f->Close(); });
  bool dontAsk = true;
  EXPECT_FALSE(ZpConfirmQuit("zefPDF", dontAsk));
  EXPECT_FALSE(dontAsk);
}

// Each row gives the call, the buttons it must offer, the default one, the one to press and the
// expected result. ZpConfirmCancel is seen returning 2 for Cancel and 7 for No, so callers can
// tell the two apart.
TEST_F(DialogWindows, MessageBoxesButtonsAndDefaults) {
  struct {
    std::function<std::string()> Call;
    QMessageBox::StandardButtons Buttons;
    QMessageBox::StandardButton Default, Press;
    std::string Result;
  } rows[] = {
      {[] { ZpInfo("Hallo"); return std::string("-"); }, QMessageBox::Ok, QMessageBox::Ok, QMessageBox::Ok, "-"},
      {[] { ZpError("Fehler"); return std::string("-"); }, QMessageBox::Ok, QMessageBox::Ok, QMessageBox::Ok, "-"},
      {[] { return std::string(ZpConfirm("Ja?") ? "ja" : "nein"); }, QMessageBox::Yes | QMessageBox::No,
       QMessageBox::Yes, QMessageBox::No, "nein"},
      {[] { return std::string(ZpConfirm("Ja?") ? "ja" : "nein"); }, QMessageBox::Yes | QMessageBox::No,
       QMessageBox::Yes, QMessageBox::Yes, "ja"},
      {[] { return std::to_string(ZpConfirmCancel("?")); }, QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel,
       QMessageBox::Yes, QMessageBox::Cancel, "2"},
      {[] { return std::to_string(ZpConfirmCancel("?")); }, QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel,
       QMessageBox::Yes, QMessageBox::No, "7"},
  };
  for (const auto& r : rows) {
    zef::fmx::detail::SetStandardDialogHook([&r](QWidget* w) {
      auto* box = qobject_cast<QMessageBox*>(w);
      ASSERT_NE(box, nullptr);
      EXPECT_EQ(box->standardButtons(), r.Buttons);
      // Checked before any click, since this is the button that a bare Return would press.
      EXPECT_EQ(box->standardButton(box->defaultButton()), r.Default);
      // Queued, because the hook runs before the box is modal. The reference to r stays valid, as
      // Call() returns only after the click.
      TThread::ForceQueue(nullptr, [box, &r] { box->button(r.Press)->click(); });
    });
    EXPECT_EQ(r.Call(), r.Result);
  }
}

TEST_F(DialogWindows, SaveDialogStartsInTheProposedFolderAndAddsTheExtension) {
  const std::filesystem::path dir = std::filesystem::temp_directory_path() / "zef_dialogs_save";
  std::filesystem::create_directories(dir);
  zef::fmx::detail::SetStandardDialogHook([&](QWidget* w) {
    auto* dlg = qobject_cast<QFileDialog*>(w);
    ASSERT_NE(dlg, nullptr);
    // The start folder is taken from the directory part of the proposed path bericht.pdf.
    EXPECT_EQ(dlg->directory().absolutePath().toStdString(), dir.string());
    EXPECT_EQ(dlg->acceptMode(), QFileDialog::AcceptSave);
    EXPECT_EQ(dlg->nameFilters().size(), 2);
    TThread::ForceQueue(nullptr, [dlg] {
      // The name is entered without an extension, so the ".pdf" expected below must have been
      // added by the save dialog.
      dlg->selectFile(QStringLiteral("neu"));
      static_cast<QDialog*>(dlg)->accept();
    });
  });
  std::string name;
  ASSERT_TRUE(ZpSaveFile("Speichern", ZpFilterPdf(), (dir / "bericht.pdf").string(), name));
  EXPECT_EQ(name, (dir / "neu.pdf").string());
  std::filesystem::remove_all(dir);
}

// Searches the components the form owns, not its child controls as All does. Returns null when
// there is no link.
TzpColorPickLink* LinkOf(TForm* AForm) {
  for (int32_t i = 0; i < AForm->ComponentCount(); ++i)
    if (auto* l = dynamic_cast<TzpColorPickLink*>(AForm->Components(i))) return l;
  return nullptr;
}

TEST_F(DialogWindows, ColourDialog) {
  OnDialog([](TForm* f) {
    EXPECT_EQ(f->ClientWidth(), 380);
    EXPECT_EQ(f->ClientHeight(), 372);
    TzpColorPickLink* link = LinkOf(f);
    ASSERT_NE(link, nullptr);
    // The colour goes in with alpha 0x80, but the field shows only the six RGB digits.
    EXPECT_EQ(link->Hex->Text(), "#2B579A");
    float h, s, l;
    RGBtoHSL(0xFF2B579A, h, s, l);
    // The bar begins at 16 and is 348 wide, which is 380 minus both margins. Adding 13 to the
    // thumb's left edge gives the point that marks the hue.
    EXPECT_NEAR(link->Thumb->Left() + 13, 16 + h * 348, 0.01);
    EXPECT_EQ(link->Preview->Fill.Color, 0xFF2B579Au);
    // Typing: five digits change nothing, six green ones move the thumb to a third of the bar.
    link->Hex->SetText("00ff0");
    link->HexChange(link->Hex);
    EXPECT_EQ(link->Preview->Fill.Color, 0xFF2B579Au);
    link->Hex->SetText("00ff00");
    link->HexChange(link->Hex);
    EXPECT_EQ(link->Preview->Fill.Color, 0xFF00FF00u);
    EXPECT_EQ(link->Hex->Text(), "00ff00");  // typing is never rewritten
    // Green has hue 1/3, so the mark belongs at 16 + 116 = 132.
    EXPECT_NEAR(link->Thumb->Left() + 13, 16 + 348.0f / 3, 0.01);
    // A secondary press does nothing; dragging past the right end keeps hue 1 (red again).
    link->BarDown(link->Bar, mbRight, 0, 10, 5);
    EXPECT_FALSE(link->Dragging);
    link->BarDown(link->Bar, mbLeft, 0, 0, 5);
    EXPECT_TRUE(link->Dragging);
    // 5000 lies far beyond the bar's 348, so the position is clamped to its end. The hue stays 1.0
    // and does not wrap to 0, which would make the thumb jump to the left although both are red.
    link->BarMove(link->Bar, 0, 5000, 5);
    EXPECT_EQ(link->Quad->Hue(), 1.0f);
    // Unlike typing, dragging does rewrite the field, with a leading # and capitals. Saturation
    // and lightness stay those of the typed green, which makes the result pure red.
    EXPECT_EQ(link->Hex->Text(), "#FF0000");
    link->BarUp(link->Bar, mbLeft, 0, 5000, 5);
    // After the button is released a move must have no effect; otherwise position 0 would set the
    // hue to 0.
    link->BarMove(link->Bar, 0, 0, 5);
    EXPECT_EQ(link->Quad->Hue(), 1.0f);
    f->KeyDown(vk::Return, 0, 0);
  });
  TAlphaColor c = 0x802B579A;
  ASSERT_TRUE(ZpPickColor("Farbe", c));
  EXPECT_EQ(c, 0xFFFF0000u);
  // OK without changes returns the colour within the rounding of HSL and back, alpha forced.
  OnDialog([](TForm* f) { f->KeyDown(vk::Return, 0, 0); });
  c = 0x802B579A;
  ASSERT_TRUE(ZpPickColor("Farbe", c));
  EXPECT_EQ(c >> 24, 0xFFu);
  // Compares the channels one by one and allows each to be off by 1: blue at shift 0 is 0x9A,
  // green at 8 is 0x57, red at 16 is 0x2B.
  for (int shift : {0, 8, 16}) EXPECT_NEAR(static_cast<int>((c >> shift) & 0xFF), (0x2B579A >> shift) & 0xFF, 1);
  OnDialog([](TForm* f) { f->KeyDown(vk::Escape, 0, 0); });
  c = 0x802B579A;
  EXPECT_FALSE(ZpPickColor("Farbe", c));
  // Cancelling leaves even the alpha of 0x80 alone, which OK would have forced to 0xFF.
  EXPECT_EQ(c, 0x802B579Au);
}

}  // namespace

namespace {

// Every dialog built here, grabbed in the light and the dark style.
TEST_F(DialogWindows, ReferenceImagesInBothStyles) {
  for (TzpVisualStyle style : {zvsHell, zvsDunkel}) {
    ZpThemeSetAktuell(style);
    const std::string suffix = style == zvsHell ? "_hell" : "_dunkel";
    std::vector<std::string> problems;
    // grab only arms the hook; the dialog opened after it triggers the comparison. So each grab
    // must stand directly before its own dialog call.
    auto grab = [&](const std::string& AName) {
      // AName is captured by value because grab has returned, and its parameter is gone, by the
      // time the step runs. The other captures live until the end of the loop body.
      OnDialog([&, AName](TForm* f) {
        const std::string diff = zef::test::CompareWithReference(f->MakeScreenshot(), AName + suffix);
        // Differences are collected instead of failing at once, so the remaining dialogs of the
        // style are still compared.
        if (!diff.empty()) problems.push_back(AName + suffix + ": " + diff);
        // Every dialog is closed by Escape, so the return values below carry no information and
        // are ignored.
        f->KeyDown(vk::Escape, 0, 0);
      });
    };
    grab("dialog_felder");
    std::vector<TzpField> rows{TzpField::Text("Name", "Muster GmbH"), TzpField::Password("Kennwort"),
                               TzpField::Memo("Notiz", "Erste Zeile\nZweite Zeile"),
                               TzpField::Choice("Format", {"PDF/A-2b", "PDF/A-3b"}, "PDF/A-3b"),
                               TzpField::Folder("Ordner", "/tmp", "/tmp")};
    ZpAsk("Werte eingeben", rows);
    grab("dialog_text");
    ZpShowText("Lizenzhinweise", "zefPDF verwendet freie Bibliotheken.\n\nQt, Skia, OpenSSL und weitere.");
    grab("dialog_farbe");
    TAlphaColor c = 0xFF2B579A;
    ZpPickColor("Farbe wählen", c);
    grab("dialog_beenden");
    bool dontAsk = false;
    ZpConfirmQuit("zefPDF", dontAsk);
    // The message is evaluated only when the check fails, so front() is never called on an empty
    // list.
    EXPECT_TRUE(problems.empty()) << problems.front();
  }
}

}  // namespace
