#include "pdf/text/zefPdf.ContentWalker.h"

#include <gtest/gtest.h>

#include <functional>

#include "pdf/access/zefPdf.AutoTag.h"
#include "pdf/access/zefPdf.PdfUAValidate.h"
#include "pdf/core/zefPdf.Document.h"
#include "pdf/core/zefPdf.Errors.h"
#include "pdf/pdfa/zefPdf.PdfAConvert.h"
#include "pdf/pdfa/zefPdf.PdfAValidate.h"
#include "pdf/prepress/zefPdf.Prepress.h"
#include "pdf/prepress/zefPdf.TextToPaths.h"
#include "pdf/render/zefPdf.Render.Skia.h"
#include "pdf/text/zefPdf.Content.h"
#include "pdf/text/zefPdf.Text.h"
#include "pdf/tools/zefPdf.Optimize.h"
#include "pdf/tools/zefPdf.Redact.h"
#include "pdf/write/zefPdf.StructTree.h"
#include "tests/common/TestSupport.h"

namespace zefPdf_ContentWalker_test {

using namespace zef::test;

namespace {

// Writes what the walker hands over, one word per callback; "Do" walks the named stream of
// AForms as a form (one level deeper), with the form limits of the walker.
class TRecorder : public TpdfContentProcessor {
 public:
  TRecorder(const TpdfWalkLimits& ALimits, bool AKeepSaves = true) : W(*this, ALimits), FKeepSaves(AKeepSaves) {}
  bool Save() override {
    Log += "q ";
    ++Level;
    if (!FKeepSaves) --Level;
    return FKeepSaves;
  }
  void Restore() override {
    Log += "Q ";
    --Level;
  }
  void State(const std::string& AOp) override { Log += AOp + " "; }
  void Text(const std::string& AOp) override { Log += AOp + " "; }
  void Other(const std::string& AOp) override { Log += "?" + AOp + " "; }
  void InlineImage(TpdfStream* AImage) override { Log += AImage ? "BI " : "BI0 "; }
  void XObject(const std::string& AName) override {
    Log += "Do" + AName + " ";
    auto it = Forms.find(AName);
    if (it == Forms.end()) return;
    const TpdfStream* key = reinterpret_cast<const TpdfStream*>(&it->second);
    switch (W.CheckForm(key)) {
      case TpdfContentWalker::TFormEntry::Cycle: Log += "cycle "; return;
      case TpdfContentWalker::TFormEntry::TooDeep: Log += "deep "; return;
      case TpdfContentWalker::TFormEntry::Enter: break;
    }
    TpdfContentWalker::TOpenForm open(W, key);
    MaxFormDepth = std::max(MaxFormDepth, W.FormDepth());
    W.Walk(ToBytes(it->second), nullptr);
  }
  void BudgetSpent() override { Log += "budget "; }
  TpdfContentWalker W;
  std::map<std::string, std::string> Forms;
  std::string Log;
  int Level = 0;
  int MaxFormDepth = 0;

 private:
  bool FKeepSaves;
};

}  // namespace

TEST(ContentWalker, PairsSavesPerStreamAndStopsAtItsLimits) {
  struct {
    const char* Name;
    const char* Content;
    TpdfWalkLimits Limits;
    const char* Log;
  } cases[] = {
      // A "Q" never closes the save of an enclosing stream; saves left open close with their stream.
      {"unbalanced", "Q q 1 0 0 1 0 0 cm /A Do Q Q", {8, 8, 100}, "q cm DoA q q Q Q Q "},
      {"budget", "q q q q q", {8, 8, 3}, "q q q budget Q Q Q "},
      {"unknown and inline", "BX foo EX BI /W 1 /H 1 ID x EI", {8, 8, 100}, "?BX ?foo ?EX BI "},
      {"truncated inline image", "q BI /W 100 /H 100 /BPC 8 ID \x01\x02", {8, 8, 100}, "q BI Q "},
  };
  for (const auto& c : cases) {
    TRecorder r(c.Limits);
    r.Forms["A"] = "q q Q";
    r.W.Walk(ToBytes(c.Content), nullptr);
    EXPECT_EQ(r.Log, c.Log) << c.Name;
    EXPECT_EQ(r.Level, 0) << c.Name;
    EXPECT_EQ(r.W.Depth(), 0) << c.Name;
  }
}

TEST(ContentWalker, FormsEndAtCyclesAndAtTheDepthTheCallerPasses) {
  TRecorder cycle({30, 30, 1000});
  cycle.Forms = {{"A", "/B Do"}, {"B", "/A Do"}};
  cycle.W.Walk(ToBytes("/A Do"), nullptr);
  EXPECT_EQ(cycle.Log, "DoA DoB DoA cycle ");

  TRecorder deep({30, 3, 1000});
  deep.Forms = {{"A", "/A2 Do"}, {"A2", "/A3 Do"}, {"A3", "/A4 Do"}, {"A4", "/A5 Do"}};
  deep.W.Walk(ToBytes("/A Do"), nullptr);
  EXPECT_EQ(deep.Log, "DoA DoA2 DoA3 DoA4 deep ");
  EXPECT_EQ(deep.MaxFormDepth, 3);

  // Streams nested deeper than the stream limit are not walked, whatever opened them.
  TRecorder streams({2, 30, 1000});
  streams.Forms = deep.Forms;
  streams.W.Walk(ToBytes("cm /A Do"), nullptr);
  EXPECT_EQ(streams.Log, "cm DoA DoA2 DoA3 ");
  EXPECT_EQ(streams.W.TopIndex(), 2);
}

TEST(ContentWalker, SavesTheProcessorDropsSwallowTheirRestore) {
  TRecorder r({8, 8, 100}, false);
  r.W.Walk(ToBytes("q q cm Q Q Q"), nullptr);
  EXPECT_EQ(r.Log, "q q cm ");
}

// ---- every reader of content over the same hostile streams ---------------------------

namespace {

std::string Stream(const std::string& dict, const std::string& data) {
  return "<< " + dict + " /Length " + std::to_string(data.size()) + " >>\nstream\n" + data + "\nendstream";
}

// A page (object 3) with content AContent, Helvetica as /F1 (object 4) and the forms given,
// objects 6 on, each named /X<i> in the page's and in every form's resources.
std::string HostileFile(const std::string& AContent, const std::vector<std::string>& AForms) {
  std::string names;
  for (size_t i = 0; i < AForms.size(); ++i) names += "/X" + std::to_string(i) + " " + std::to_string(6 + i) + " 0 R ";
  const std::string res = "<< /Font << /F1 4 0 R >> /XObject << " + names + ">> >>";
  std::vector<std::string> objs = {
      "<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
      "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Resources " + res + " /Contents 5 0 R >>",
      "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>", Stream("", AContent)};
  for (const std::string& f : AForms)
    objs.push_back(Stream("/Type /XObject /Subtype /Form /BBox [0 0 200 200] /Resources " + res, f));
  return MakePdf(objs);
}

struct THostile {
  const char* Name;
  std::string File;
};

std::vector<THostile> HostileFiles() {
  const std::string text = "BT /F1 12 Tf 10 10 Td (Hallo) Tj ET 0 0 10 10 re f ";
  std::vector<THostile> files;
  // Two hundred forms, each drawing the next.
  std::vector<std::string> chain;
  for (int i = 0; i < 200; ++i) chain.push_back("q 1 0 0 1 0.1 0.1 cm " + text + "/X" + std::to_string(i + 1) + " Do Q");
  files.push_back({"deep forms", HostileFile("/X0 Do", chain)});
  // A form drawing itself, and two drawing each other.
  files.push_back({"cycles", HostileFile("/X0 Do /X1 Do", {text + "/X0 Do", text + "/X2 Do", text + "/X1 Do"})});
  // Each form draws the next one twice: 2^24 walks without a budget.
  std::vector<std::string> fan;
  for (int i = 0; i < 24; ++i) {
    const std::string next = "/X" + std::to_string(i + 1) + " Do ";
    fan.push_back(text + next + next);
  }
  fan.push_back(text);
  files.push_back({"fan-out", HostileFile("/X0 Do", fan)});
  // Operands by the hundred thousand, before an operator and at the end without one.
  std::string many;
  for (int i = 0; i < 100000; ++i) many += "1 ";
  std::string strings;
  for (int i = 0; i < 20000; ++i) strings += "(a) ";
  files.push_back({"operands", HostileFile(many + "cm BT /F1 12 Tf " + strings + "Tj [" + strings + "] TJ ET " + many, {})});
  // Restores without saves, saves without restores, in the page and in a form.
  std::string unbalanced;
  for (int i = 0; i < 5000; ++i) unbalanced += "Q ";
  for (int i = 0; i < 6000; ++i) unbalanced += "q ";
  files.push_back({"unbalanced q/Q", HostileFile(unbalanced + text + "/X0 Do " + text, {"q q q " + text + unbalanced})});
  // Inline images cut short, without data, or with nonsense sizes.
  files.push_back({"inline images", HostileFile("q BI /W 0 /H -5 /BPC 99 ID EI Q BI ID\nEI BI /W 100000 /H 100000 /BPC 8 /CS "
                                                "/RGB /F /Fl ID \x01\x02 EI " + text + "BI /W 100 /H 100 /BPC 8 /CS /RGB ID \x01\x02",
                                                {})});
  return files;
}

struct TReader {
  const char* Name;
  std::function<void(TpdfDocument*)> Run;
};

std::vector<TReader> Readers() {
  const std::vector<TpdfRect> all = {TpdfRect::Create(0, 0, 200, 200)};
  return {
      {"render", [](TpdfDocument* d) { PdfRenderPageToImage(d, 0, nullptr, 0.25); }},
      {"text", [](TpdfDocument* d) { PdfDocumentText(d); }},
      {"redact", [all](TpdfDocument* d) { PdfRedact(d, 0, all, TpdfRedactOptions::Default()); }},
      {"pdfa validate", [](TpdfDocument* d) { PdfValidateA(d, TpdfAFlavour::Make(2, u'B')); }},
      {"pdfa convert", [](TpdfDocument* d) { PdfConvertA(d, TpdfAFlavour::Make(2, u'B')); }},
      {"pdfua validate", [](TpdfDocument* d) { PdfValidateUA1(d); }},
      {"autotag", [](TpdfDocument* d) { PdfAutoTag(d, TpdfAutoTagOptions::Default()); }},
      {"struct tree content",
       [](TpdfDocument* d) {
         TpdfStructTree tree(d);
         tree.ContentKeys(0);
       }},
      {"text to paths", [](TpdfDocument* d) { PdfTextToPaths(d, {}); }},
      {"preflight",
       [](TpdfDocument* d) {
         TPreflight p(d, TpdfPreflightOptions::Create(pxX4));
         p.CheckPage(0);
       }},
      {"transparency", [](TpdfDocument* d) { PdfPageHasTransparency(d, 0); }},
      {"inks", [](TpdfDocument* d) { PdfCollectInks(d); }},
      {"optimize",
       [](TpdfDocument* d) {
         TpdfOptimizeReport report;
         PdfOptimize(d, TpdfOptimizeOptions::Default(), report);
       }},
      {"readable content", [](TpdfDocument* d) { PdfRequireReadableContent(d); }},
  };
}

}  // namespace

// Every reader of content ends on each crafted stream within its own limits: a result, or the
// clear error of a page that is too costly, never a crash or a hang.
TEST(ContentWalker, EveryReaderEndsOnHostileContent) {
  const auto files = HostileFiles();
  for (const TReader& reader : Readers())
    for (const THostile& f : files) {
      SCOPED_TRACE(std::string(reader.Name) + " / " + f.Name);
      auto doc = TpdfDocument::LoadFromBytes(ToBytes(f.File), "");
      try {
        reader.Run(doc.get());
      } catch (const EpdfError&) {
        // "Seite zu aufwendig" and its kind are answers too.
      }
    }
}

}  // namespace zefPdf_ContentWalker_test
