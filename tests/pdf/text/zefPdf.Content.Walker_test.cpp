#include "pdf/text/zefPdf.Content.h"

#include <gtest/gtest.h>

#include <functional>
#include <set>

#include "pdf/access/zefPdf.AutoTag.h"
#include "pdf/access/zefPdf.PdfUAValidate.h"
#include "pdf/core/zefPdf.Document.h"
#include "pdf/core/zefPdf.Errors.h"
#include "pdf/pdfa/zefPdf.PdfAConvert.h"
#include "pdf/pdfa/zefPdf.PdfAValidate.h"
#include "pdf/prepress/zefPdf.Prepress.h"
#include "pdf/prepress/zefPdf.TextToPaths.h"
#include "pdf/render/zefPdf.Render.Skia.h"
#include "pdf/text/zefPdf.Text.h"
#include "pdf/tools/zefPdf.Optimize.h"
#include "pdf/tools/zefPdf.PageTools.h"
#include "pdf/tools/zefPdf.Redact.h"
#include "pdf/write/zefPdf.StructTree.h"
#include "tests/common/TestSupport.h"
#include "tests/pdf/HostileContent.h"

namespace zefPdf_Content_Walker_test {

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
  // The word as read, from the walker; the value it is handed must be the walker's too.
  void State(TpdfOp AOp) override { Log += Word(AOp) + " "; }
  void Text(TpdfOp AOp) override { Log += Word(AOp) + " "; }
  void Other(TpdfOp AOp) override { Log += "?" + Word(AOp) + " "; }
  std::string Word(TpdfOp AOp) const { return AOp == W.Op() ? W.OpWord() : "(not the walker's)"; }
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
      // Each unknown operator is one operation of the budget, as a known one is.
      {"unknown spend", "foo bar baz", {8, 8, 2}, "?foo ?bar budget "},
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

// The walker decodes each operator once; every word outside the table is the one Unknown.
TEST(ContentWalker, OperatorsDecodeOnce) {
  const std::pair<const char*, TpdfOp> known[] = {
      {"q", TpdfOp::q},       {"Q", TpdfOp::Q},         {"cm", TpdfOp::cm},    {"w", TpdfOp::w},
      {"J", TpdfOp::J},       {"j", TpdfOp::j},         {"M", TpdfOp::M},      {"d", TpdfOp::d},
      {"ri", TpdfOp::ri},     {"i", TpdfOp::i},         {"gs", TpdfOp::gs},    {"d0", TpdfOp::d0},
      {"d1", TpdfOp::d1},     {"g", TpdfOp::g},         {"G", TpdfOp::G},      {"rg", TpdfOp::rg},
      {"RG", TpdfOp::RG},     {"k", TpdfOp::k},         {"K", TpdfOp::K},      {"cs", TpdfOp::cs},
      {"CS", TpdfOp::CS},     {"sc", TpdfOp::sc},       {"scn", TpdfOp::scn},  {"SC", TpdfOp::SC},
      {"SCN", TpdfOp::SCN},   {"m", TpdfOp::m},         {"l", TpdfOp::l},      {"c", TpdfOp::c},
      {"v", TpdfOp::v},       {"y", TpdfOp::y},         {"h", TpdfOp::h},      {"re", TpdfOp::re},
      {"f", TpdfOp::f},       {"F", TpdfOp::F},         {"f*", TpdfOp::fStar}, {"S", TpdfOp::S},
      {"s", TpdfOp::s},       {"B", TpdfOp::B},         {"B*", TpdfOp::BStar}, {"b", TpdfOp::b},
      {"b*", TpdfOp::bStar},  {"n", TpdfOp::n},         {"W", TpdfOp::W},      {"W*", TpdfOp::WStar},
      {"sh", TpdfOp::sh},     {"BT", TpdfOp::BT},       {"ET", TpdfOp::ET},    {"Tc", TpdfOp::Tc},
      {"Tw", TpdfOp::Tw},     {"TL", TpdfOp::TL},       {"Ts", TpdfOp::Ts},    {"Tz", TpdfOp::Tz},
      {"Tr", TpdfOp::Tr},     {"Tf", TpdfOp::Tf},       {"Td", TpdfOp::Td},    {"TD", TpdfOp::TD},
      {"Tm", TpdfOp::Tm},     {"T*", TpdfOp::TStar},    {"Tj", TpdfOp::Tj},    {"TJ", TpdfOp::TJ},
      {"'", TpdfOp::Quote},   {"\"", TpdfOp::DoubleQuote}, {"BMC", TpdfOp::BMC}, {"BDC", TpdfOp::BDC},
      {"EMC", TpdfOp::EMC},   {"MP", TpdfOp::MP},       {"DP", TpdfOp::DP},    {"Do", TpdfOp::Do},
      {"BI", TpdfOp::BI},     {"BX", TpdfOp::BX},       {"EX", TpdfOp::EX},    {"PS", TpdfOp::PS},
      {"ID", TpdfOp::ID},     {"EI", TpdfOp::EI},
  };
  std::set<TpdfOp> seen;
  for (const auto& [word, op] : known) {
    EXPECT_EQ(PdfOpOf(word), op) << word;
    EXPECT_EQ(PdfOpWord(op), word);  // the word back, as readers that name it print it
    EXPECT_TRUE(seen.insert(op).second) << word;
  }
  EXPECT_EQ(seen.size(), static_cast<size_t>(TpdfOp::EI));  // every value but Unknown
  for (const char* word : {"", "T", "Tx", "tj", "scnn", "SCn", "bdc", "f**", "d2", "Ei", "IDX", "BDCX", "*"})
    EXPECT_EQ(PdfOpOf(word), TpdfOp::Unknown) << word;

  // Inside a callback the operator is the current one, also after a form walked in between.
  struct TOps : TRecorder {
    using TRecorder::TRecorder;
    void XObject(const std::string& AName) override {
      TRecorder::XObject(AName);
      Log += W.Op() == TpdfOp::Do ? "(Do) " : "(lost) ";
    }
    void Other(TpdfOp AOp) override {
      Log += AOp == TpdfOp::Unknown ? "?" + W.OpWord() + " " : "(known " + W.OpWord() + ") ";
    }
  } r({8, 8, 100});
  r.Forms["A"] = "1 0 0 1 0 0 cm";
  r.W.Walk(ToBytes("/A Do Tx BX"), nullptr);
  EXPECT_EQ(r.Log, "DoA cm (Do) ?Tx (known BX) ");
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
      {"flatten regions",
       [](TpdfDocument* d) {
         const TpdfPlateRaster flat = [](int32_t, const std::string&, bool, int32_t& w, int32_t& h, double) {
           w = h = 8;
           return TBytes(64, 0);
         };
         int32_t count = 0;
         PdfFlattenRegions(d, 0, flat, count, 9);
       }},
      {"inks", [](TpdfDocument* d) { PdfCollectInks(d); }},
      {"optimize",
       [](TpdfDocument* d) {
         TpdfOptimizeReport report;
         PdfOptimize(d, TpdfOptimizeOptions::Default(), report);
       }},
      {"readable content", [](TpdfDocument* d) { PdfRequireReadableContent(d); }},
      {"remove additions", [](TpdfDocument* d) { PdfRemoveAdditions(d, {paHeaderFooter, paWatermark}); }},
  };
}

}  // namespace

// Every reader of content ends on each crafted stream within its own limits: a result, or the
// clear error of a page that is too costly, never a crash or a hang.
TEST(ContentWalker, EveryReaderEndsOnHostileContent) {
  const auto files = HostileContentFiles();
  for (const TReader& reader : Readers())
    for (const THostileContent& f : files) {
      SCOPED_TRACE(std::string(reader.Name) + " / " + f.Name);
      auto doc = TpdfDocument::LoadFromBytes(ToBytes(f.File), "");
      try {
        reader.Run(doc.get());
      } catch (const EpdfError&) {
        // "Seite zu aufwendig" and its kind are answers too.
      }
    }
}

}  // namespace zefPdf_Content_Walker_test
