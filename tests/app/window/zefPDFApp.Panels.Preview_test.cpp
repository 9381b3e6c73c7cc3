// The output preview panel over small documents made here.
#include <gtest/gtest.h>

#include <memory>
#include <sstream>

#include "app/document/zefPDFApp.Document.h"
#include "app/document/zefPDFApp.PageView.h"
#include "app/window/zefPDFApp.Panels.h"
#include "platform/fmx/zefFmx.CheckListBox.h"
#include "platform/fmx/zefFmx.Forms.h"
#include "platform/fmx/zefFmx.StdCtrls.h"
#include "tests/app/PanelsTestSupport.h"

namespace zefPDFApp_Panels_Preview_test {

using zef::test::MakePdf;
using zef::test::RunProgram;
using zef::test::TFakeHost;
using zef::test::ToBytes;
using zef::test::TRunResult;
using zef::test::TTempDir;
using zef::test::WriteText;

namespace {

// One page (200 × 100 points unless given) with the content and colour spaces.
std::string PagePdf(const std::string& AContent, const std::string& ASpaces = "", const std::string& ABox = "200 100") {
  return MakePdf({"<</Type /Catalog /Pages 2 0 R>>", "<</Type /Pages /Kids [3 0 R] /Count 1>>",
                  "<</Type /Page /Parent 2 0 R /MediaBox [0 0 " + ABox + "] /Contents 4 0 R /Resources <</ColorSpace "
                  "<<" + ASpaces + ">>>>>>",
                  "<</Length " + std::to_string(AContent.size()) + ">>stream\n" + AContent + "\nendstream"});
}

const char* kGold = "/Gold [/Separation /Gold /DeviceCMYK <</FunctionType 2 /Domain [0 1] /C0 [0 0 0 0] "
                    "/C1 [0 0.2 0.8 0.2] /N 1>>]";

class PreviewPanelTest : public ::testing::Test {
 protected:
  void SetUp() override { Application().Initialize(); }
  TzpDocument& Load(const std::string& APdf) {
    Doc = std::make_unique<TzpDocument>();
    Doc->LoadPdf("p.pdf", ToBytes(APdf), "");
    Host.Doc = Doc.get();
    return *Doc;
  }
  TzpPreviewPanel& Panel() {
    if (!FPanel) FPanel = std::make_unique<TzpPreviewPanel>(nullptr, &Host);
    FPanel->Refresh(true);
    return *FPanel;
  }
  std::vector<std::string> Names() {
    std::vector<std::string> out;
    for (int32_t i = 0; i < FPanel->List()->Count(); ++i) out.push_back(FPanel->List()->Items(i).Text);
    return out;
  }
  // "Name: value" lines of the measurement after the first, the value read with a point.
  std::map<std::string, double> Measured() {
    std::map<std::string, double> out;
    std::istringstream in(FPanel->InfoText());
    std::string line;
    std::getline(in, line);
    while (std::getline(in, line)) {
      const size_t colon = line.rfind(": ");
      std::string v = line.substr(colon + 2);
      for (char& c : v)
        if (c == ',') c = '.';
      out[line.substr(0, colon)] = std::stod(v);
    }
    return out;
  }
  TFakeHost Host;
  std::unique_ptr<TzpDocument> Doc;
  std::unique_ptr<TzpPreviewPanel> FPanel;
};

}  // namespace

TEST_F(PreviewPanelTest, ListsInksAndWritesTheSwitchesIntoTheDocument) {
  TzpPreviewPanel& p = Panel();
  EXPECT_FALSE(p.OnBox()->Enabled());
  EXPECT_FALSE(p.OverprintBox()->Enabled());
  EXPECT_FALSE(p.OnBox()->IsChecked());
  EXPECT_EQ(p.List()->Count(), 0);

  Load(PagePdf("1 0 0 0 k 0 0 10 10 re f"));
  p.Refresh(true);
  EXPECT_EQ(Names(), (std::vector<std::string>{"Cyan", "Magenta", "Gelb (Yellow)", "Schwarz (Black)"}));
  EXPECT_TRUE(p.OnBox()->Enabled());
  EXPECT_TRUE(p.OverprintBox()->IsChecked());
  EXPECT_TRUE(p.MoreText().empty());

  p.OnBox()->SetIsChecked(true);
  EXPECT_TRUE(Doc->Preview());
  p.OverprintBox()->SetIsChecked(false);
  EXPECT_FALSE(Doc->Overprint());
  p.List()->SetItemIndex(2);
  p.List()->SetChecked(0, false);
  EXPECT_FALSE(Doc->InkVisible("Cyan"));
  EXPECT_TRUE(Doc->InkVisible("Magenta"));

  // A change that keeps the inks only updates the ticks: the selection stays.
  Doc->SetInkVisible("Cyan", true);
  Doc->SetPreview(false);
  p.Refresh(false);
  EXPECT_EQ(p.List()->ItemIndex(), 2);
  EXPECT_TRUE(p.List()->Items(0).IsChecked);
  EXPECT_FALSE(p.OnBox()->IsChecked());

  // A spot ink follows the process inks under its own name.
  Load(PagePdf("/Gold cs 1 scn 0 0 10 10 re f", kGold));
  p.Refresh(false);
  EXPECT_EQ(Names(), (std::vector<std::string>{"Cyan", "Magenta", "Gelb (Yellow)", "Schwarz (Black)", "Gold"}));
  EXPECT_EQ(p.List()->Items(4).TagString, "Gold");
}

TEST_F(PreviewPanelTest, LimitTextSetsTheInkLimit) {
  Load(PagePdf("1 0 0 0 k 0 0 10 10 re f"));
  TzpPreviewPanel& p = Panel();
  struct TCase {
    std::string Text;
    bool On;
    double Limit;
  } cases[] = {{"280,5", true, 280.5}, {"250.25", true, 250.25}, {"abc", true, 0}, {"280,5", false, 0},
               {"", true, 0}};
  for (const TCase& c : cases) {
    p.LimitBox()->SetIsChecked(c.On);
    p.LimitEdit()->SetText(c.Text);
    EXPECT_DOUBLE_EQ(Doc->InkLimit(), c.Limit) << c.Text << " on " << c.On;
  }
  EXPECT_DOUBLE_EQ(TzpPreviewPanel::ReadLimit(" 300 "), 300);
}

// The measured averages agree with Ghostscript's ink coverage at 50 dpi within a point.
TEST_F(PreviewPanelTest, MeasureAgreesWithGhostscriptInkcov) {
  ZEF_REQUIRE_TOOLS("gs");
  // 100 × 50 pixels at 50 dpi, each area on whole pixels.
  const std::string pdf =
      PagePdf("1 0 0 0 k 0 0 36 72 re f 0 0 0 1 k 36 0 72 72 re f 1 1 1 1 k 108 0 36 72 re f", "", "144 72");
  TTempDir dir;
  WriteText(dir.File("p.pdf"), pdf);
  TRunResult gs =
      RunProgram({"gs", "-q", "-dBATCH", "-dNOPAUSE", "-dSAFER", "-sDEVICE=inkcov", "-r50", "-o", "-", dir.File("p.pdf")});
  ASSERT_EQ(gs.ExitCode, 0) << gs.Output;
  std::istringstream in(gs.Output);
  double theirs[4] = {-1, -1, -1, -1};
  in >> theirs[0] >> theirs[1] >> theirs[2] >> theirs[3];

  Load(pdf);
  TzpPreviewPanel& p = Panel();
  for (const std::string& limit : {std::string("300"), std::string("Grenze")}) {
    p.LimitEdit()->SetText(limit);
    p.Measure();
    const std::string info = p.InfoText();
    EXPECT_EQ(info.rfind("Seite 1: Gesamtfarbauftrag höchstens 400 %, 25 ", 0), 0u) << info;
    const std::map<std::string, double> ours = Measured();
    const char* names[4] = {"Cyan", "Magenta", "Gelb (Yellow)", "Schwarz (Black)"};
    for (int k = 0; k < 4; ++k) {
      ASSERT_TRUE(ours.count(names[k])) << info;
      EXPECT_NEAR(ours.at(names[k]), theirs[k] * 100, 1) << names[k] << "\n" << gs.Output;
    }
  }
}

// 5,000 spot inks: the list and the measurement stop at what the preview renders and say so.
TEST_F(PreviewPanelTest, ThousandsOfSpotInksAreCapped) {
  std::string spaces;
  for (int i = 0; i < 5000; ++i)
    spaces += "/S" + std::to_string(i) + " [/Separation /Spot" + std::to_string(i) +
              " /DeviceGray <</FunctionType 2 /Domain [0 1] /C0 [1] /C1 [0] /N 1>>] ";
  Load(PagePdf("/S0 cs 1 scn 0 0 100 100 re f", spaces));
  TzpPreviewPanel& p = Panel();
  EXPECT_EQ(p.List()->Count(), kZpMaxPreviewPlates);
  EXPECT_EQ(p.MoreText(), "4972 weitere Druckfarben werden nicht angezeigt.");
  p.Measure();
  const std::map<std::string, double> ours = Measured();
  EXPECT_EQ(ours.size(), static_cast<size_t>(kZpMaxPreviewPlates));
  EXPECT_NEAR(ours.at("Spot0"), 50, 1);
}

}  // namespace zefPDFApp_Panels_Preview_test
