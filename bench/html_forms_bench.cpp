// The form state of a page with 2,000 controls: LoadHtml and one GET submission, side by side
// with jsdom (Debian's node-jsdom) parsing the same page and building new FormData(form) and its
// URLSearchParams text (node's start-up and module loading excluded).
#include <benchmark/benchmark.h>

#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

#include "htmlviewer/forms/uHtmlViewerForms.h"
#include "platform/rtl/zefRtl.Unicode.h"

namespace {

// 2,000 controls of every kind in one form, with labels and text between them.
const std::string& FormPage() {
  // The lambda runs on the first call and the text then stays for the life of the process, so the
  // form benchmark and the jsdom driver get the same page.
  static const std::string page = [] {
    std::string html = "<!DOCTYPE html><html><body><form id=f action=/submit method=get>";
    // Each round adds eight controls (text, email, number, date, checkbox, radio, select,
    // textarea), so 250 rounds make 2,000; the submit button after the loop comes on top.
    for (int i = 0; i < 250; ++i) {
      const std::string n = std::to_string(i);
      html += "<p><label>Name " + n + " <input name=t" + n + " value='value " + n + "' maxlength=40 required></label>";
      html += "<input type=email name=e" + n + " value=user" + n + "@example.com>";
      html += "<input type=number name=n" + n + " min=0 max=1000 step=0.5 value=" + n + ".5>";
      // Adding 100 and dropping the first digit pads the day to two places, as a date value needs:
      // i = 30 gives 2 + 1 + 100 = 103, hence "03". The days stay within 01 to 28, all valid in
      // February.
      html += "<input type=date name=d" + n + " value=2024-02-" + std::to_string(i % 28 + 1 + 100).substr(1) + ">";
      html += "<input type=checkbox name=c" + n + (i % 2 ? " checked" : "") + ">";
      // Ten names over 250 buttons give groups of 25. None is checked, so by HTML's rules the
      // radios add nothing to the query; of the checkboxes only those with odd numbers do.
      html += "<input type=radio name=r" + std::to_string(i % 10) + " value=" + n + ">";
      html += "<select name=s" + n + "><option>a<option selected>b<option>c</select>";
      html += "<textarea name=a" + n + ">line one\nline two " + n + "</textarea></p>";
    }
    html += "<input type=submit name=go value=Send></form></body></html>";
    return html;
  }();
  return page;
}

void BM_FormsLoadAndSubmit(benchmark::State& state) {
  // Converted before the loop, so the time covers loading and submission but not the change to
  // UTF-16.
  const std::u16string html = Utf8ToUtf16(FormPage());
  THtmlViewerFormState forms;
  size_t bytes = 0;
  for (auto _ : state) {
    forms.LoadHtml(html, u"");
    THtmlViewerFormSubmission s;
    // The form's node id is read again after each load, and the first form is taken without a
    // test, so the page must hold at least one.
    forms.BuildSubmission(forms.Forms()[0]->NodeId, u"http://host/", s);
    bytes = s.QueryString.size();
    benchmark::DoNotOptimize(s);
  }
  state.counters["controls"] = forms.ControlCount();
  state.counters["query_units"] = static_cast<double>(bytes);
}
BENCHMARK(BM_FormsLoadAndSubmit)->Unit(benchmark::kMillisecond);

// jsdom's best of ten, in node's own measurement; 0 when node or jsdom is missing.
double JsdomMs() {
  // Node runs once per process; later calls return the stored figure, a stored 0 included.
  static const double ms = [] {
    char path[] = "/tmp/zef_formsbenchXXXXXX";
    // mkstemp writes the chosen name over the X's, so path has to be a writable array and the
    // command can only be put together afterwards.
    const int fd = mkstemp(path);
    if (fd < 0) return 0.0;
    FILE* f = fdopen(fd, "w");
    std::fputs(FormPage().c_str(), f);
    // Closing flushes the page to disk and closes fd with it; node must not start before that.
    std::fclose(f);
    // The script goes to the shell within double quotes, so it may contain single quotes but no
    // double quotes, dollar signs or backquotes. With node -e the page's path is argv[1]. An empty
    // query sets best to 0, which no later run can undercut, so the whole measurement counts as
    // failed.
    const std::string driver =
        "const {JSDOM}=require('jsdom');const html=require('fs').readFileSync(process.argv[1],'utf8');let best=1e9;"
        "for(let k=0;k<10;k++){const t=process.hrtime.bigint();const d=new JSDOM(html);"
        "const w=d.window;const q=new w.URLSearchParams(new w.FormData(w.document.getElementById('f'))).toString();"
        "const ms=Number(process.hrtime.bigint()-t)/1e6;if(ms<best)best=ms;if(!q)best=0;}"
        "console.log(best);";
    const std::string cmd = "NODE_PATH=/usr/share/nodejs node -e \"" + driver + "\" " + path + " 2>/dev/null";
    FILE* p = popen(cmd.c_str(), "r");
    char buf[64] = {};
    const size_t n = p ? fread(buf, 1, sizeof buf - 1, p) : 0;
    if (p) pclose(p);
    std::remove(path);
    double v = 0;
    // With no output n is 0 and from_chars leaves v at 0, the value the benchmark below takes as
    // "no time".
    std::from_chars(buf, buf + n, v);
    return v;
  }();
  return ms;
}

void BM_JsdomLoadAndFormData(benchmark::State& state) {
  const double ms = JsdomMs();
  for (auto _ : state) {
    if (ms <= 0) {
      state.SkipWithError("node with jsdom gave no time");
      break;
    }
    state.SetIterationTime(ms / 1000.0);
  }
}
// The single iteration reports the stored time, turned from milliseconds to seconds; more
// iterations would only repeat the same number.
BENCHMARK(BM_JsdomLoadAndFormData)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
