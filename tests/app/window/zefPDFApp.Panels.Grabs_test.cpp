// Offscreen grabs of every panel in the light and the dark style against committed references
// (ZEF_WRITE_REFERENCES=1 writes them).
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <optional>
#include <functional>
#include <memory>

#include "app/document/zefPDFApp.Commands.h"
#include "app/document/zefPDFApp.Document.h"
#include "app/window/zefPDFApp.Panels.h"
#include "einvoice/syntax/zefEInvoice.Formats.h"
#include "einvoice/model/zefEInvoice.Model.h"
#include "einvoice/validate/zefEInvoice.Validate.h"
#include "pdf/write/zefPdf.Outline.h"
#include "platform/fmx/zefFmx.Clock.h"
#include "platform/fmx/zefFmx.Forms.h"
#include "platform/rtl/zefRtl.DateUtils.h"
#include "tests/app/PanelsTestSupport.h"
#include "tests/platform/fmx/FmxTestSupport.h"

using zef::test::TFakeHost;
using zef::test::ToBytes;

namespace {

// Builds each panel in a form of its own, over a fake host and, where a table row asks for one, a
// small PDF made in memory, and compares a screenshot with a stored reference. A row gives the
// size, the document, the way the panel is made and what is selected or filled in before the
// picture is taken. The whole table runs once per style. The fixture takes over the clock and the
// locale, so the pictures do not depend on the time or the user's settings.
struct TGrab {
  const char* Name;
  float Width, Height;
  std::function<std::string()> Pdf;  // empty: no document
  std::function<TzpPanel*(TzpHost*)> Make;
  std::function<void(TzpPanel&)> Prepare;
};

std::string OutlinePdf() {
  TzpDocument doc;
  doc.LoadPdf("", ToBytes(zef::test::PagesPdf({{300, 400}, {300, 400}})), "");
  TpdfOutlineItem root("", -1);
  TpdfOutlineItem* a = root.Add("Einleitung", 0, std::nan(""));
  // Open shows Ziele under Einleitung, while Anhang keeps the default and hides Tabellen, so one
  // picture holds both states.
  a->Open = true;
  a->Add("Ziele", 0, std::nan(""));
  // Add returns the new item, so the chained call hangs Tabellen under Anhang and not under the
  // root.
  root.Add("Anhang", 1, std::nan(""))->Add("Tabellen", 1, std::nan(""));
  ZpSetBookmarks(doc, root);
  // Going through saved bytes makes the panel read the bookmarks from a loaded file and not from
  // the tree built here.
  const TBytes b = doc.SaveToBytes();
  return std::string(b.begin(), b.end());
}

std::string AttachedPdf() {
  TzpDocument doc;
  doc.NewEmpty();
  ZpAddAttachment(doc, "rechnung.xml", ToBytes("<Invoice/>"), "");
  ZpAddAttachment(doc, "notiz.txt", ToBytes("Hallo"), "");
  const TBytes b = doc.SaveToBytes();
  return std::string(b.begin(), b.end());
}

// Eight attachments: more than a short list shows.
std::string ManyAttachedPdf() {
  TzpDocument doc;
  doc.NewEmpty();
  // The names run from beleg1.txt to beleg8.txt, so the last entry has index 7, the one the
  // scrolled grab selects.
  for (int i = 1; i <= 8; ++i) ZpAddAttachment(doc, "beleg" + std::to_string(i) + ".txt", ToBytes("x"), "");
  const TBytes b = doc.SaveToBytes();
  return std::string(b.begin(), b.end());
}

class PanelGrabTest : public ::testing::TestWithParam<bool> {
 protected:
  void SetUp() override {
    Application().Initialize();
    TFmxClock::SetManual(true);
    // Dates are written in the user's format: the references hold the English one.
    const char* old = std::getenv("LC_ALL");
    // Copied at once, because the setenv below may invalidate the pointer getenv returned. The
    // optional keeps "not set" apart from "set to an empty text", which TearDown has to restore
    // differently.
    FOldLocale = old ? std::optional<std::string>(old) : std::nullopt;
    setenv("LC_ALL", "C", 1);
  }
  void TearDown() override {
    TFmxClock::SetManual(false);
    if (FOldLocale) setenv("LC_ALL", FOldLocale->c_str(), 1);
    else unsetenv("LC_ALL");
  }
  std::optional<std::string> FOldLocale;
};

TEST_P(PanelGrabTest, EveryPanelMatchesItsReference) {
  const bool dark = GetParam();
  const TzpPalette palette = ZpPalette(dark ? zvsDunkel : zvsHell);
  // A nullptr in the Pdf or Prepare column becomes an empty std::function, which the loop tests
  // before calling.
  const TGrab grabs[] = {
      {"start", 700, 560, nullptr, [](TzpHost* h) { return new TzpStartPanel(nullptr, h); },
       [](TzpPanel& p) {
         static_cast<TzpStartPanel&>(p).SetRecent({"/home/anna/Rechnungen/rechnung.xml", "/home/anna/bericht.pdf"});
       }},
      {"thumbs", 220, 330, [] { return zef::test::PagesPdf({{595, 842}, {842, 595}}); },
       [](TzpHost* h) { return new TzpThumbPanel(nullptr, h); },
       [](TzpPanel& p) {
         // The clock stands still until it is advanced, so the selection is drawn at the same
         // moment in each run.
         static_cast<TzpThumbPanel&>(p).SelectPage(1, false);
         TFmxClock::Advance(200);
       }},
      {"outline", 220, 200, OutlinePdf, [](TzpHost* h) { return new TzpOutlinePanel(nullptr, h); },
       [](TzpPanel& p) { static_cast<TzpOutlinePanel&>(p).SelectIndex(1); }},
      {"tags", 260, 200, [] { return zef::test::TaggedPdf("Ein kurzer Absatz"); },
       [](TzpHost* h) { return new TzpTagsPanel(nullptr, h); }, nullptr},
      {"layers", 220, 160, zef::test::LayeredPdf, [](TzpHost* h) { return new TzpLayersPanel(nullptr, h); },
       nullptr},
      {"attachments", 300, 140, AttachedPdf, [](TzpHost* h) { return new TzpAttachPanel(nullptr, h); },
       [](TzpPanel& p) { static_cast<TzpAttachPanel&>(p).SelectIndex(0); }},
      // The scroll bar shows, and the last entry, selected, is scrolled into sight.
      {"attachments-scrolled", 300, 120, ManyAttachedPdf, [](TzpHost* h) { return new TzpAttachPanel(nullptr, h); },
       [](TzpPanel& p) { static_cast<TzpAttachPanel&>(p).SelectIndex(7); }},
      {"annotations", 300, 140, zef::test::CommentsPdf, [](TzpHost* h) { return new TzpAnnotPanel(nullptr, h); },
       nullptr},
      {"invoice", 300, 300, nullptr, [](TzpHost* h) { return new TzpInvoicePanel(nullptr, h); },
       [](TzpPanel& p) {
         // inv, v and s end with this lambda, but the screenshot is taken after it returns: the
         // picture has to rest on what ShowState took over during the call.
         TeiInvoice inv;
         inv.Id = "R-1";
         TryEncodeDateTime(2024, 3, 5, 0, 0, 0, 0, inv.IssueDate);
         inv.Seller = std::make_unique<TeiParty>();
         inv.Seller->Name = "Muster GmbH";
         TeiValidationResult v;
         v.Add("BR-01", svError, "Rechnungsnummer fehlt", "", "/Invoice");
         TzpInvoiceState s;
         s.HasDocument = true;
         s.Invoice = &inv;
         s.Validation = &v;
         s.Syntax = esUbl;
         static_cast<TzpInvoicePanel&>(p).ShowState(s);
       }},
      {"properties", 300, 380, [] { return zef::test::PagesPdf({{595, 842}}); },
       [](TzpHost* h) { return new TzpPropsPanel(nullptr, h); },
       [](TzpPanel& p) { static_cast<TzpPropsPanel&>(p).SetValues("Bericht", "Anna", "", "eins"); }},
      {"text", 300, 120, nullptr, [](TzpHost* h) { return new TzpTextPanel(nullptr, h); },
       [](TzpPanel& p) { static_cast<TzpTextPanel&>(p).SetText("Befund 1: Seite 2\nBefund 2: Seite 5"); }},
  };
  for (const TGrab& g : grabs) {
    // Host, document and form are new for each row, so no selection or error carries over from the
    // panel before.
    TFakeHost host;
    std::unique_ptr<TzpDocument> doc;
    if (g.Pdf) {
      doc = std::make_unique<TzpDocument>();
      doc->LoadPdf("", ToBytes(g.Pdf()), "");
      host.Doc = doc.get();
    }
    TForm form(nullptr);
    form.SetClientWidth(static_cast<int32_t>(g.Width));
    form.SetClientHeight(static_cast<int32_t>(g.Height));
    TzpPanel* panel = g.Make(&host);
    panel->SetParent(&form);
    panel->SetAlign(TAlignLayout::Client);
    panel->ApplyTheme(palette);
    panel->Refresh(true);
    // Prepare comes after Refresh because it selects entries by index, and these exist once the
    // panel has read the document.
    if (g.Prepare) g.Prepare(*panel);
    const std::string name = std::string("panel-") + g.Name + (dark ? "-dark" : "-light");
    // An empty result means the pictures match; otherwise the text says what differs. EXPECT lets
    // the loop go on, so one run reports each panel that changed.
    EXPECT_EQ(zef::test::CompareWithReference(panel->MakeScreenshot(), name), "") << name;
    EXPECT_TRUE(host.Errors.empty()) << name;
    // The panel was made without an owner and goes first, while the form, the document and the
    // host it points to are still alive.
    delete panel;
  }
}

// false gives the suffix Light and true gives Dark, in step with the -light and -dark endings of
// the reference names.
INSTANTIATE_TEST_SUITE_P(Styles, PanelGrabTest, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "Dark" : "Light"; });

}  // namespace
