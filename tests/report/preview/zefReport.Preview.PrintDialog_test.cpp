// The report print dialog on Qt's offscreen platform: its start from given settings, trays and
// duplex that follow the printer, the range check and the one call of the result.
#include "report/preview/zefReport.Preview.PrintDialog.h"

#include <QSpinBox>
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

#include "platform/fmx/zefFmx.SpinBox.h"
#include "platform/fmx/zefFmx.StdCtrls.h"
#include "platform/rtl/zefRtl.Threads.h"
#include "ui/dock/model/zefDockManager.Theme.h"

namespace PrintDialog_test {

// "Buero" (default, duplex, colour, two trays) and "Etiketten" (no duplex, one tray).
class TFakeBackend : public IzrPrintBackend {
 public:
  std::string Name() override { return "CUPS"; }
  std::vector<TzrPrinterInfo> Printers() override { return {Info("Buero"), Info("Etiketten")}; }
  std::string DefaultPrinter() override { return "Buero"; }
  TzrPrinterInfo PrinterInfo(const std::string& APrinter) override { return Info(APrinter); }
  // Nothing is printed here, as the tests read the dialog's outcome from its callback.
  void Print(const TzrRenderedReport*, const TzrPrintSettings&) override {}
  // Printers and PrinterInfo share this function, so the list and the details cannot disagree. Any
  // name other than "Buero" gets the label printer's roll.
  static TzrPrinterInfo Info(const std::string& AName) {
    TzrPrinterInfo i;
    i.Name = AName;
    if (AName == "Buero") {
      i.IsDefault = true;
      i.SupportsDuplex = i.SupportsColor = true;
      // The second text of each pair is the one the dialog lists and the settings hold, "Fach 1"
      // and not "Tray1".
      i.Sources = {{"Tray1", "Fach 1"}, {"Tray2", "Fach 2"}};
    } else {
      i.Sources = {{"Roll", "Rolle"}};
    }
    return i;
  }
};

class ReportPrintDialog : public ::testing::Test {
 protected:
  void SetUp() override {
    // Has to come before Initialize, because Qt picks its platform when the application object is
    // created. The 0 leaves a value already set in the environment alone.
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    Application().Initialize();
    ZrRegisterPrintBackend(std::make_shared<TFakeBackend>());
  }
  void TearDown() override {
    ZrRegisterPrintBackend(nullptr);
    // Runs what a test left queued while the fixture still exists, since the dialog's callback
    // captures this.
    TThread::CheckSynchronize();
  }
  TzrPrintDialogForm* Open(const TzrPrintSettings& ASettings, int32_t APages) {
    // Keeps the last result and counts the calls, so a result delivered twice shows up as well.
    return TzrPrintDialogForm::Execute(ASettings, APages, [this](bool AOk, const TzrPrintSettings& s, bool AStore) {
      ++Calls;
      Accepted = AOk;
      Result = s;
      Store = AStore;
    });
  }
  int Calls = 0;
  bool Accepted = false, Store = false;
  TzrPrintSettings Result;
};

TEST_F(ReportPrintDialog, StartsFromTheSettings) {
  // A 0 leaves that end open: 0 to 3 starts at 1, and 4 to 0 runs to the last page. Two zeros
  // select all pages. A range past the end is clamped but stays a range, so 20 to 30 of 5 pages
  // becomes 5 to 5. A report without pages still gets the limits 1 to 1.
  struct TCase {
    int32_t From, To, Pages;
    bool Range;
    int32_t ExpFrom, ExpTo, Max;
  } cases[] = {
      {0, 0, 10, false, 1, 10, 10},
      {0, 3, 10, true, 1, 3, 10},
      {4, 0, 10, true, 4, 10, 10},
      {0, 0, 0, false, 1, 1, 1},
      {20, 30, 5, true, 5, 5, 5},
  };
  for (const TCase& c : cases) {
    TzrPrintSettings s;
    s.FromPage = c.From;
    s.ToPage = c.To;
    TzrPrintDialogForm* f = Open(s, c.Pages);
    EXPECT_EQ(f->rbPages->IsChecked(), c.Range) << c.From << "-" << c.To;
    EXPECT_EQ(f->rbAll->IsChecked(), !c.Range);
    EXPECT_EQ(f->sbFrom->Enabled(), c.Range);
    EXPECT_EQ(f->sbFrom->Value(), c.ExpFrom);
    EXPECT_EQ(f->sbTo->Value(), c.ExpTo);
    EXPECT_EQ(f->sbTo->Max(), c.Max);
    f->btnCancelClick();
  }
  // The results come through the main thread's queue, so it has to be emptied before counting the
  // five cancels.
  TThread::CheckSynchronize();
  EXPECT_EQ(Calls, 5);
  EXPECT_FALSE(Accepted);
  // The default printer carries its mark; the settings hold the bare queue name.
  TzrPrintDialogForm* f = Open(TzrPrintSettings(), 3);
  EXPECT_EQ(f->cbPrinter->Items(), (std::vector<std::string>{"Buero (Standard)", "Etiketten"}));
  EXPECT_EQ(f->Settings().PrinterName, "Buero");
  EXPECT_EQ(f->cbDuplex->Items()[1], "Beidseitig, lange Kante");
  f->Close();
}

TEST_F(ReportPrintDialog, TraysAndDuplexFollowThePrinter) {
  TzrPrintSettings s;
  s.SourceFirst = "Fach 3";  // a tray no printer has
  s.Duplex = dxLongEdge;
  s.JobName = "Bericht";
  TzrPrintDialogForm* f = Open(s, 4);
  // A tray the printer lacks is kept as an extra, marked entry, so opening the dialog does not
  // lose the setting. Settings returns the name without the mark.
  EXPECT_EQ(f->cbSourceFirst->Items(), (std::vector<std::string>{"Automatisch (Druckereinstellung)", "Fach 1", "Fach 2",
                                                                   "Fach 3 (bei diesem Drucker nicht vorhanden)"}));
  EXPECT_EQ(f->Settings().SourceFirst, "Fach 3");
  EXPECT_EQ(f->cbDuplex->ItemIndex(), 1);
  // true means the tray for the first page and false the one for the others. Names match
  // regardless of case, and an unknown name returns false.
  EXPECT_TRUE(f->SelectSource(true, "FACH 2"));
  EXPECT_FALSE(f->SelectSource(false, "Fach 9"));
  EXPECT_TRUE(f->SelectSource(false, "Fach 1"));
  // Over to the printer without duplex and back: long-edge duplex and the trays survive.
  f->cbPrinter->SetItemIndex(1);
  EXPECT_FALSE(f->cbDuplex->Enabled());
  // While this printer is chosen the settings say dxNone, but the dialog remembers the long edge
  // and brings it back with the first printer.
  EXPECT_EQ(f->Settings().Duplex, dxNone);
  EXPECT_FALSE(f->chkMonochrome->Enabled());
  // The tray chosen on the other printer moves along as a marked entry, which is how it survives
  // the way back.
  EXPECT_EQ(f->cbSourceFirst->Items().back(), "Fach 2 (bei diesem Drucker nicht vorhanden)");
  f->cbPrinter->SetItemIndex(0);
  EXPECT_TRUE(f->cbDuplex->Enabled());
  EXPECT_EQ(f->Settings().Duplex, dxLongEdge);
  EXPECT_EQ(f->Settings().SourceFirst, "Fach 2");
  EXPECT_EQ(f->Settings().SourceOther, "Fach 1");
  EXPECT_EQ(f->Settings().JobName, "Bericht");
  f->chkStoreDefaults->SetIsChecked(true);
  f->btnOkClick();
  TThread::CheckSynchronize();
  EXPECT_EQ(Calls, 1);
  EXPECT_TRUE(Accepted);
  EXPECT_TRUE(Store);
  EXPECT_EQ(Result.PrinterName, "Buero");
}

TEST_F(ReportPrintDialog, ReversedRangeKeepsTheDialogOpen) {
  TzrPrintDialogForm* f = Open(TzrPrintSettings(), 10);
  f->rbPages->SetIsChecked(true);
  EXPECT_TRUE(f->sbFrom->Enabled());
  f->sbFrom->SetValue(5);
  f->sbTo->SetValue(2);
  // 5 to 2 is reversed, so OK neither reports a result nor closes the form. The same form accepts
  // 5 to 7 afterwards.
  f->btnOkClick();
  EXPECT_EQ(Calls, 0);
  EXPECT_TRUE(f->Visible());
  f->sbTo->SetValue(7);
  f->btnOkClick();
  TThread::CheckSynchronize();
  EXPECT_EQ(Calls, 1);
  EXPECT_EQ(Result.FromPage, 5);
  EXPECT_EQ(Result.ToPage, 7);
  // The window's own close counts as cancel.
  f = Open(TzrPrintSettings(), 2);
  f->Close();
  TThread::CheckSynchronize();
  EXPECT_EQ(Calls, 2);
  EXPECT_FALSE(Accepted);
}

TEST_F(ReportPrintDialog, LightPaletteAndNoBackend) {
  TzrPrintDialogForm* f = Open(TzrPrintSettings(), 1);
  const TzefDockPalette p = DockLightPalette();
  EXPECT_EQ(f->Header->Fill.Color, p.Header);
  ASSERT_EQ(f->Sections().size(), 4u);
  EXPECT_EQ(f->Sections()[0]->Fill.Color, DockBlendColor(p.Content, p.Accent, 0.1f));
  EXPECT_EQ(f->lblInfo->FontColor(), p.TextMuted);
  // Reads the colour from the inner Qt widget, because that is what gets painted.
  for (TSpinBox* b : {f->sbCopies, f->sbFrom, f->sbTo})
    EXPECT_EQ(static_cast<QSpinBox*>(b->Widget())->palette().color(QPalette::Text), QColor::fromRgba(p.Text));
  // The line joins the backend's name with the tray count of the default printer, "Buero".
  EXPECT_EQ(f->lblInfo->Text(), "CUPS · 2 Papierfächer");
  EXPECT_EQ(f->ClientWidth(), 480);
  f->Close();
  TThread::CheckSynchronize();
  // The open dialog is closed and the queue emptied before the backend goes. Without a backend,
  // Execute throws instead of returning a form.
  ZrRegisterPrintBackend(nullptr);
  try {
    Open(TzrPrintSettings(), 1);
    FAIL();
  } catch (const EzrPrintError& e) {
    EXPECT_EQ(e.Message(), "Drucken wird auf dieser Plattform nicht unterstützt.");
  }
}

}  // namespace PrintDialog_test
