// Learning from one confirmation, measured by hand: captures the other invoices of one layout, then
// confirms the first with its right values the way the capture window does on export (sources
// located, supplier memory and learners taught, the template saved) and captures the others again.
//   build/zefpdf_capture_confirm CONFIG_DIR OUT_DIR FIRST.pdf FIRST-values.json OTHER.pdf ...
// FIRST-values.json is a flat object of draft field names and values ("number", "netTotal", ...);
// OUT_DIR/template.json is the template the confirmation makes; each OTHER gets OUT_DIR/NAME.before.json and OUT_DIR/NAME.after.json, drafts as --erfassen writes.
#include <cmath>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "app/capture/zefPDFApp.InvoiceCapture.h"
#include "app/capture/zefPDFApp.Learn.h"
#include "app/services/zefPDFApp.Settings.h"
#include "einvoice/recognize/zefEInvoice.Recognize.h"
#include "einvoice/recognize/zefEInvoice.Template.h"
#include "pdf/core/zefPdf.Document.h"
#include "platform/rtl/zefRtl.Json.h"
#include "platform/rtl/zefRtl.SysUtils.h"

namespace {

namespace fs = std::filesystem;

std::unique_ptr<TeiExtractedInvoice> Capture(const std::string& APdf, std::unique_ptr<TeiDocumentLayout>& ALayout) {
  const TBytes data = ReadAllBytes(APdf);
  auto doc = TpdfDocument::LoadFromBytes(data, "");
  std::string note;
  return ZpCaptureInvoice(doc.get(), APdf, ALayout, note);
}

void Write(const std::string& APath, const TeiExtractedInvoice& ADraft) {
  const std::string json = ADraft.SaveToString();
  WriteAllBytes(APath, TBytes(json.begin(), json.end()));
}

std::string ValueText(const TJsonValue& AValue) {
  if (AValue.IsNumber()) {
    char buf[64];
    std::snprintf(buf, sizeof buf, AValue.IsInteger() ? "%.0f" : "%.2f", AValue.AsNumber());
    return buf;
  }
  return AValue.Text();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 5) {
    std::fprintf(stderr, "usage: %s CONFIG_DIR OUT_DIR FIRST.pdf FIRST-values.json OTHER.pdf ...\n", argv[0]);
    return 2;
  }
  try {
    ZpSetProgramArgs({"zefPDF", std::string("--config=") + argv[1]});
    ZpSettings();
    const std::string out = argv[2];
    std::vector<std::string> others(argv + 5, argv + argc);
    auto name = [&](const std::string& APdf, const char* AWhen) {
      return (fs::path(out) / (fs::path(APdf).stem().string() + AWhen)).string();
    };
    std::unique_ptr<TeiDocumentLayout> layout;
    for (const std::string& pdf : others) Write(name(pdf, ".before.json"), *Capture(pdf, layout));

    auto draft = Capture(argv[3], layout);
    const TBytes values = ReadAllBytes(argv[4]);
    TJsonValue expected;
    if (!JsonTryParse(std::string(values.begin(), values.end()), expected) || !expected.IsObject())
      throw std::runtime_error(std::string("no JSON object: ") + argv[4]);
    for (size_t i = 0; i < expected.Count(); ++i) {
      TeiFieldKey k;
      if (EiFieldKeyByName(expected.Name(i), k)) draft->SetManual(k, ValueText(expected.Item(i)));
    }
    draft->Confirmed = true;
    EiLocateFieldSources(layout.get(), draft.get());
    ZpLearnFromExtraction(layout.get(), draft.get());
    const std::string tpl = ZpAutoTemplate(draft.get(), layout.get());
    zef::app::detail::JoinLearningForTests();
    // What the template learned, to be read beside the drafts.
    const std::string learned = EiTemplateFromExtraction(*draft, *layout, tpl)->SaveToString();
    WriteAllBytes((fs::path(out) / "template.json").string(), TBytes(learned.begin(), learned.end()));
    std::printf("%s: Vorlage „%s“%s\n", argv[3], tpl.c_str(),
                ZpTemplateLastError().empty() ? "" : (" – " + ZpTemplateLastError()).c_str());

    for (const std::string& pdf : others) {
      Write(name(pdf, ".after.json"), *Capture(pdf, layout));
      TeiTemplateMatch m;
      const auto best = ZpTemplateStore()->FindBest(*layout, m);
      std::printf("%s: marks %d/%d, labels %d/%d%s%s\n", pdf.c_str(), m.Found, m.Total, m.LabelsOk, m.LabelsTotal,
                  best && m.Applicable ? " applies" : "", m.LayoutOnly ? " (layout)" : "");
    }
    ZpLearnShutdown();
    return 0;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s\n", e.what());
    return 1;
  }
}
