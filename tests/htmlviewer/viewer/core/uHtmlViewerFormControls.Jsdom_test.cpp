// The form side's script events against jsdom (Debian node-jsdom): a page whose listeners record
// themselves and cancel some events is driven through the viewer's keys (typing, Tab, Return,
// Space on a submit button); the events the viewer dispatched come in the browser's order for
// those actions, and jsdom, given the same dispatches, runs the same number of listeners and
// reports the same cancellations. A cancelled "submit" never reaches the host.
#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "htmlviewer/dom/uHtmlViewerDom.h"
#include "htmlviewer/script/uHtmlViewerJavaScriptFormEvents.h"
#include "htmlviewer/viewer/core/uHtmlViewerFormControls.h"
#include "tests/common/TestSupport.h"
#include "tests/htmlviewer/HtmlEventRuntimeTestSupport.h"
#include "tests/htmlviewer/HtmlFormHostTestSupport.h"
#include "tests/htmlviewer/HtmlTestSupport.h"

namespace uHtmlViewerFormControls_Jsdom_test {

using namespace zef::test::html;
namespace k = html_form_keys;

struct TDispatched {
  std::u16string Type;
  uint64_t Target = 0;
  bool Bubbles = false, Cancelable = false;
  int32_t Invocations = 0;
  bool Prevented = false;
};

// The page's real script runtime, with every dispatch the form state makes written down.
class TRecordingRuntime : public IHtmlViewerFormEventRuntime {
 public:
  std::vector<TDispatched>* Log = nullptr;
  void Clear() override { FInner.Clear(); }
  void LoadDocument(const std::u16string& AHtml, const THtmlNode* ARoot) override { FInner.LoadDocument(AHtml, ARoot); }
  bool DispatchEvent(const std::u16string& AEventType, uint64_t ATargetNodeId, bool ABubbles, bool ACancelable,
                     THtmlViewerFormEventResult& AResult) override {
    const bool done = FInner.DispatchEvent(AEventType, ATargetNodeId, ABubbles, ACancelable, AResult);
    Log->push_back({AEventType, ATargetNodeId, ABubbles, ACancelable, AResult.InvocationCount, AResult.DefaultPrevented});
    return done;
  }
  int32_t StartupDispatchCount() const override { return FInner.StartupDispatchCount(); }
  bool TryGetStartupDispatch(int32_t AIndex, THtmlViewerFormEventResult& AResult) const override {
    return FInner.TryGetStartupDispatch(AIndex, AResult);
  }

 private:
  THtmlViewerFormScriptEventRuntime FInner;
};


const char* const kPage =
    "<!DOCTYPE html><html><head></head><body><form id=\"f\" action=\"/s\">"
    "<input id=\"q\" name=\"q\"><input id=\"n\" name=\"n\" required>"
    "<input type=\"submit\" id=\"go\" value=\"Go\"></form><script>\n"
    "const f = document.getElementById('f'); const q = document.getElementById('q');\n"
    "const n = document.getElementById('n');\n"
    "q.addEventListener('input', function (qi) {});\n"
    "f.addEventListener('input', function (fi) {});\n"
    "q.addEventListener('change', function (qc) {});\n"
    "f.addEventListener('change', function (fc) {});\n"
    "n.addEventListener('invalid', function (ni) { ni.preventDefault(); });\n"
    "f.addEventListener('invalid', function (fv) {}, true);\n"
    "f.addEventListener('submit', function (fs) { fs.preventDefault(); });\n"
    "</script></body></html>";

TEST(HtmlViewerFormControlsJsdom, ScriptEventsOfKeysAgreeWithJsdom) {
  ZEF_REQUIRE_TOOLS("node");
  ZEF_REQUIRE_FILES("/usr/share/nodejs/jsdom");
  TPlainFormHost host;
  THtmlViewerFormController forms(host);
  std::vector<TDispatched> all;
  auto runtime = std::make_unique<TRecordingRuntime>();
  runtime->Log = &all;
  forms.FormState().SetScriptEventRuntime(std::move(runtime));
  forms.FormState().SetScriptEventsEnabled(true);
  forms.FormState().LoadHtml(U(kPage), u"");
  const auto doc = THtmlDomDocument::Parse(U(kPage));
  const auto id = [&](const char* AId) { return ElementById(doc->Root(), U(AId))->NodeId; };
  const auto name = [&](uint64_t ANode) -> std::string {
    for (const char* e : {"f", "q", "n", "go"})
      if (id(e) == ANode) return e;
    return "?";
  };
  const auto key = [&](uint16_t AKey, char16_t AChar) { forms.DispatchFormControlKeyInput(AKey, AChar, 0); };
  forms.SetActiveFormControl(id("q"));
  key(0, u'a');
  key(0, u'b');
  key(k::Tab, 0);  // leaving q commits its change
  forms.SetActiveFormControl(id("go"));
  key(k::Space, u' ');  // n is empty and required: "invalid", no "submit"
  EXPECT_EQ(forms.ReportedFormControlNodeId(), 0u);  // the page cancelled n's report
  forms.FormState().SetControlValue(id("n"), u"x");
  key(k::Return, 0);  // valid now: "submit", which the page cancels
  EXPECT_EQ(host.Submissions, 0);

  // The browser's order for these actions: an input per typed character, the change when the
  // field is left, "invalid" (not bubbling) before any submit, then the cancelable "submit".
  std::string order;
  for (const TDispatched& d : all) order += (order.empty() ? "" : " ") + U8(d.Type) + "@" + name(d.Target);
  EXPECT_EQ(order, "input@q input@q change@q invalid@n input@n submit@f");
  ASSERT_FALSE(all.empty());
  EXPECT_EQ(all[0].Invocations, 2);  // q's own listener and the form's

  std::string input;
  for (const TDispatched& d : all)
    input += U8(d.Type) + " " + name(d.Target) + " " + (d.Bubbles ? "1" : "0") + " " + (d.Cancelable ? "1" : "0") + "\n";
  input += "----\n" + std::string(kPage);
  const std::string output = RunJsdomEventDispatch(input);
  ASSERT_FALSE(output.empty());
  std::vector<std::string> theirs;
  std::stringstream lines(output);
  for (std::string l; std::getline(lines, l);)
    if (l.starts_with("D ")) theirs.push_back(l);
  ASSERT_EQ(theirs.size(), all.size());
  for (size_t i = 0; i < all.size(); ++i) {
    // "D rec rec ... | prevented": the records before the bar are the listeners that ran.
    std::stringstream in(theirs[i].substr(2));
    int32_t records = 0;
    std::string token, prevented;
    while (in >> token && token != "|") ++records;
    in >> prevented;
    EXPECT_EQ(all[i].Invocations, records) << i << " " << theirs[i];
    EXPECT_EQ(all[i].Prevented, prevented == "1") << i << " " << theirs[i];
  }
}

}  // namespace uHtmlViewerFormControls_Jsdom_test
