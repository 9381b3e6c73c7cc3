// The preparation pipeline: cache keys against Python's hashlib, the cache's use order and
// copies, cancellation, the fallback document, the code-page retries through the fault probe,
// and the resource scan beside the layout from 32768 units on.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>

#include <unistd.h>

#include "htmlviewer/layout/uHtmlViewerLayout.h"
#include "htmlviewer/dom/uZefMailComponentLog.h"
#include "htmlviewer/prepare/uHtmlViewerPreparePipeline.h"
#include "htmlviewer/prepare/uHtmlViewerPrepareText.h"
#include "htmlviewer/prepare/uHtmlViewerViewportFilter.h"
#include "platform/rtl/zefRtl.SysUtils.h"
#include "tests/common/TestSupport.h"
#include "tests/htmlviewer/HtmlTestSupport.h"
#include "tests/htmlviewer/HtmlLogTestSupport.h"

namespace uHtmlViewerPreparePipeline_test {

using zef::test::html::U;
using zef::test::html::U8;

// The fault probes below throw this text as an EConvertError. The retries start only for messages
// that IsCodePageConversionFailure accepts, and this one is among the accepted rows of
// CodePageMessages. It also forms the tail of the expected JavaScriptDiagnostic.
const std::string kCodePageMessage = "No mapping for the Unicode character exists in the target multi-byte code page.";

class HtmlPreparePipeline : public ::testing::Test {
 protected:
  void SetUp() override {
    ClearPreparedDocumentCache();
    // One block for every document but those marked empty (the fallback document never is).
    SetHtmlPipelineLayout([this](const std::u16string& AHtml, float) {
      // Counts layout calls, so an unchanged number after a preparation shows that it was answered
      // from the cache. It is atomic because ThreadsShareTheCache lays out from four threads.
      ++Layouts;
      std::vector<THtmlLayoutBlock> blocks;
      if (AHtml.find(u"data-empty") == std::u16string::npos) blocks.resize(1);
      return blocks;
    });
    // Messages can arrive from several preparing threads at once, so the sink and Logged take the
    // same lock.
    FLog.emplace([this](const std::u16string&, const std::u16string& AMessage) {
      std::lock_guard<std::mutex> lock(LogLock);
      Log.push_back(U8(AMessage));
    });
  }
  // The pipeline's own connections again, for the tests that run after these.
  void TearDown() override {
    SetHtmlPipelineLayout(DefaultHtmlPipelineLayout());
    SetHtmlPipelineLenientPreparation(DefaultHtmlPipelineLenientPreparation());
    SetHtmlPipelineFaultProbe({});
    FLog.reset();
    ClearPreparedDocumentCache();
  }
  // Searches for a substring in the messages kept since SetUp. Nothing empties Log between the
  // cases of one test, so a line logged by an earlier case still counts.
  bool Logged(const std::string& AText) {
    std::lock_guard<std::mutex> lock(LogLock);
    for (const auto& l : Log)
      if (l.find(AText) != std::string::npos) return true;
    return false;
  }
  // The width is fixed and the other options keep their defaults, so two calls give equal options
  // and, for the same text, the same cache key.
  static THtmlViewerPrepareOptions Generic() {
    THtmlViewerPrepareOptions o;
    o.ContentProfile = hvcpGeneric;
    o.ViewportWidth = 640;
    return o;
  }
  std::atomic<int> Layouts{0};
  std::mutex LogLock;
  std::vector<std::string> Log;
  // After the lines it fills, so that it ends before them.
  std::optional<zef::test::html::TScopedComponentLog> FLog;
};

TEST_F(HtmlPreparePipeline, KeysAgreeWithPythonMd5) {
  ZEF_REQUIRE_TOOLS("python3");
  // The fields travel to Python in a tab-separated file with one row per line, so no text here may
  // contain a tab or a line break.
  struct Row {
    std::string Html, Base, Root;
    THtmlViewerContentProfile Profile;
    float Width, Height;
    bool Js;
    int32_t Delay;
  } rows[] = {
      {"", "", "", hvcpEmail, 0, 0, false, 0},
      {"<p>Grüße \xF0\x9F\x98\x80</p>", "https://example.org/a/", "/home/u/js", hvcpGeneric, 800.5f, 601.5f, true, 1200},
      {"<p>x</p>", "", "", hvcpEmail, 799.5f, 0.5f, false, -3},
      {"<p>x</p>", "", "", hvcpEmail, 1.5f, 2.5f, true, 0},
  };
  zef::test::TTempDir dir;
  std::string ours, lines;
  for (const auto& r : rows) {
    THtmlViewerPrepareOptions o;
    o.ContentProfile = r.Profile;
    o.ViewportWidth = r.Width;
    o.ViewportHeight = r.Height;
    o.BaseUrl = U(r.Base);
    o.EnableJavaScriptEngine = r.Js;
    o.JavaScriptDelayMs = r.Delay;
    o.JavaScriptUserDataRoot = U(r.Root);
    // One key per line in row order, which is the shape the script's print produces.
    ours += U8(BuildPreparedDocumentCacheKey(U(r.Html), o)) + "\n";
    lines += r.Html + "\t" + r.Base + "\t" + r.Root + "\t" + std::to_string(static_cast<int>(r.Profile)) + "\t" +
             std::to_string(r.Width) + "\t" + std::to_string(r.Height) + "\t" + (r.Js ? "1" : "0") + "\t" +
             std::to_string(r.Delay) + "\n";
  }
  zef::test::WriteText(dir.File("rows.tsv"), lines);
  const auto run = zef::test::RunProgram(
      {"/usr/bin/python3", "-c",
       "import hashlib,sys\n"
       "m=lambda s: hashlib.md5(s.encode('utf-8')).hexdigest()\n"
       "for line in open(sys.argv[1],encoding='utf-8').read().splitlines():\n"
       "  h,b,r,p,w,hh,js,d=line.split('\\t')\n"
       "  print(f'{m(h)}|profile={p}|viewport={round(float(w))}x{round(float(hh))}|base={m(b)}|js={js}:1:{d}|jsroot={m(r)}')\n",
       dir.File("rows.tsv")});
  // Stops here if the script failed, so that its error text is shown and not a confusing
  // difference between keys.
  ASSERT_EQ(run.ExitCode, 0) << run.Output;
  EXPECT_EQ(ours, run.Output);
}

// The cases run in order within one fixture. Each starts with an empty cache and a zero layout
// count, while the log carries over from case to case.
TEST_F(HtmlPreparePipeline, CacheEdgeCases) {
  const auto options = Generic();
  auto doc = [](int i) { return U("<p>document " + std::to_string(i) + "</p>"); };
  struct Case {
    const char* Name;
    std::function<void()> Run;
  } cases[] = {
      {"a repeat is a copy with zero timings and a logged hit",
       [&] {
         THtmlPreparedDocument first = PrepareHtmlDocument(doc(0), options);
         // The count after the first preparation is the mark to compare with: a second layout
         // would raise it.
         const int layouts = Layouts;
         THtmlPreparedDocument second = PrepareHtmlDocument(doc(0), options);
         EXPECT_EQ(Layouts, layouts);
         EXPECT_EQ(second.PreparedHtml, first.PreparedHtml);
         EXPECT_EQ(second.Blocks.size(), first.Blocks.size());
         EXPECT_EQ(second.PrepareElapsedMs + second.LayoutElapsedMs + second.TotalElapsedMs, 0);
         const std::u16string key = BuildPreparedDocumentCacheKey(doc(0), options);
         EXPECT_TRUE(Logged("prepared-document cache hit key=" + U8(key.substr(0, 12))));
         // Together with the line before, this pins the length of the logged prefix: twelve
         // characters of the key are found, thirteen are not.
         EXPECT_FALSE(Logged("prepared-document cache hit key=" + U8(key.substr(0, 13))));
         // A copy: changing it leaves the cache alone.
         second.PreparedHtml = u"changed";
         // A third request still yields the first text, although the caller has overwritten the
         // document it got from the second.
         EXPECT_EQ(PrepareHtmlDocument(doc(0), options).PreparedHtml, first.PreparedHtml);
       }},
      {"the 25th document evicts the least recently used",
       [&] {
         // Fills the cache to its 24 places, with document 0 as the oldest entry.
         for (int i = 0; i < 24; ++i) PrepareHtmlDocument(doc(i), options);
         // Before this hit the order of use is 0, 1, ..., 23; after it, 1, 2, ..., 23, 0. The next
         // new document therefore pushes out 1 and not 0.
         PrepareHtmlDocument(doc(0), options);  // document 0 is now the most recent
         PrepareHtmlDocument(doc(24), options);
         const auto keys = PreparedDocumentCacheKeys();
         ASSERT_EQ(keys.size(), 24u);
         // The keys are listed from least to most recently used. With 1 gone and 24 added the
         // order is 2, ..., 23, 0, 24, so document 2 leads and 24 ends the list.
         EXPECT_EQ(keys.front(), BuildPreparedDocumentCacheKey(doc(2), options));
         EXPECT_EQ(keys.back(), BuildPreparedDocumentCacheKey(doc(24), options));
         THtmlPreparedDocument out;
         EXPECT_FALSE(TryGetCachedPreparedDocument(BuildPreparedDocumentCacheKey(doc(1), options), out));
         EXPECT_TRUE(TryGetCachedPreparedDocument(BuildPreparedDocumentCacheKey(doc(0), options), out));
       }},
      {"height, delay and script root each change the key",
       [&] {
         auto o = options;
         PrepareHtmlDocument(doc(0), o);
         int before = Layouts;
         // The changes add up on the same options, so each request differs from the one before in
         // a single field. Three further layouts mean that each of them missed the cache.
         o.ViewportHeight += 1;
         PrepareHtmlDocument(doc(0), o);
         o.JavaScriptDelayMs += 1;
         PrepareHtmlDocument(doc(0), o);
         o.JavaScriptUserDataRoot = u"/tmp/x";
         PrepareHtmlDocument(doc(0), o);
         EXPECT_EQ(Layouts - before, 3);
       }},
      {"a cancel from the start raises before the key is built",
       [&] {
         int asked = 0;
         try {
           // The callback says yes to the first question. A count of one afterwards shows that the
           // pipeline stopped there and did not ask again, and no layout ran.
           PrepareHtmlDocument(doc(0), options, [&] { return ++asked > 0; });
           ADD_FAILURE() << "no EAbort";
         } catch (const EAbort& e) {
           EXPECT_EQ(e.Message(), "HTML preparation cancelled.");
         }
         EXPECT_EQ(asked, 1);
         EXPECT_EQ(Layouts, 0);
         EXPECT_TRUE(PreparedDocumentCacheKeys().empty());
       }},
      {"a cancel at the last check discards the finished document",
       [&] {
         // A trial run whose callback never cancels; it only counts how often the pipeline asks
         // for this document.
         int calls = 0;
         PrepareHtmlDocument(doc(1), options, [&] { return ++calls < 0; });
         // Without this the second run would be a cache hit and would not go through the same
         // checks as the trial run.
         ClearPreparedDocumentCache();
         int asked = 0;
         // Says yes only at the question whose number equals the counted total, so all earlier
         // steps have run. The empty cache afterwards shows that a cancelled document is not kept,
         // even at that late point.
         EXPECT_THROW(PrepareHtmlDocument(doc(1), options, [&] { return ++asked == calls; }), EAbort);
         EXPECT_TRUE(PreparedDocumentCacheKeys().empty());
       }},
      {"an unpaired surrogate is sanitised before the key",
       [&] {
         // The lone high surrogate becomes a question mark both in SourceHtml and in the text the
         // key is made from. Looking up the repaired text therefore finds the document.
         const auto d = PrepareHtmlDocument(u"<p>a\xD800</p>", options);
         EXPECT_EQ(d.SourceHtml, u"<p>a?</p>");
         THtmlPreparedDocument out;
         EXPECT_TRUE(TryGetCachedPreparedDocument(BuildPreparedDocumentCacheKey(u"<p>a?</p>", options), out));
       }},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.Name);
    // Keeps the cases independent: several of them prepare the same numbered documents with the
    // same options and would otherwise meet each other's entries.
    ClearPreparedDocumentCache();
    Layouts = 0;
    c.Run();
  }
}

// The preparation drops the document's shell; the mode its doctype declares stays: the source's
// own declaration leads the prepared document, none is made up for a document without one.
TEST_F(HtmlPreparePipeline, PreparedDocumentKeepsTheDoctypesMode) {
  const std::u16string transitional =
      u"<!DOCTYPE html PUBLIC \"-//W3C//DTD XHTML 1.0 Transitional//EN\" "
      u"\"http://www.w3.org/TR/xhtml1/DTD/xhtml1-transitional.dtd\">";
  for (const THtmlViewerContentProfile profile : {hvcpGeneric, hvcpEmail}) {
    THtmlViewerPrepareOptions options = Generic();
    options.ContentProfile = profile;
    const auto modern = PrepareHtmlDocument(u"<!doctype html><html><body><p>Erster Absatz</p></body></html>", options);
    EXPECT_TRUE(HasStandardsDoctype(modern.PreparedHtml)) << U8(modern.PreparedHtml);
    // A reverse search limited to position 0 is a test for a prefix: it gives 0 if the text starts
    // with the declaration and npos otherwise.
    EXPECT_EQ(modern.PreparedHtml.rfind(u"<!doctype html>", 0), 0u) << U8(modern.PreparedHtml);
    const auto old = PrepareHtmlDocument(transitional + u"<html><body><p>Erster Absatz</p></body></html>", options);
    EXPECT_EQ(old.PreparedHtml.rfind(transitional, 0), 0u) << U8(old.PreparedHtml);
    const auto none = PrepareHtmlDocument(u"<html><body><p>Erster Absatz</p></body></html>", options);
    EXPECT_FALSE(HasStandardsDoctype(none.PreparedHtml)) << U8(none.PreparedHtml);
  }
  // The plain fallback document stays as built.
  const auto fallback = PrepareHtmlDocument(u"<!doctype html><div data-empty=\"1\">Nur Text</div>", Generic());
  EXPECT_TRUE(fallback.UsedFallback);
  // Full equality shows that the source's doctype is not put in front of the fallback, unlike in
  // the documents above.
  EXPECT_EQ(fallback.PreparedHtml, BuildFallbackDocumentHtml(fallback.SourceHtml));
}

// The attribute makes the fixture's layout return no blocks for the source. The fallback is built
// from the text alone and lacks the attribute, so the second layout returns one block; hence two
// layouts and one block.
TEST_F(HtmlPreparePipeline, NoBlocksGiveTheFallbackDocument) {
  const auto d = PrepareHtmlDocument(u"<div data-empty=\"1\">Nur Text</div>", Generic());
  EXPECT_TRUE(d.UsedFallback);
  EXPECT_EQ(d.PreparedHtml, BuildFallbackDocumentHtml(d.SourceHtml));
  EXPECT_EQ(d.Blocks.size(), 1u);
  EXPECT_EQ(Layouts, 2);
  EXPECT_TRUE(Logged("pipeline produced 0 blocks, switching to fallback document"));
  // Without any layout the fallback stands although it is empty again.
  SetHtmlPipelineLayout({});
  const auto none = PrepareHtmlDocument(u"<p>z</p>", Generic());
  EXPECT_TRUE(none.UsedFallback);
  EXPECT_TRUE(none.Blocks.empty());
}

// Each row says how many times a stage fails with the code-page message and what must come out. A
// failed prepare is replaced by the lenient copy and noted in the diagnostic; a failed layout is
// tried once more from the lenient copy. Where no copy can be had, or the layout fails after it
// was used, the fallback document is shown.
TEST_F(HtmlPreparePipeline, CodePageFailuresRetryAndEndInAFallback) {
  struct Row {
    const char* Name;
    THtmlViewerContentProfile Profile;
    int PrepareFailures, LayoutFailures, LenientFailures;
    bool Lenient;
    bool Fallback;
    bool LenientShown;
    bool RetryDiagnostic;
  } rows[] = {
      {"generic prepare fails, lenient shown", hvcpGeneric, 1, 0, 0, true, false, true, true},
      {"mail prepare fails, lenient shown", hvcpEmail, 1, 0, 0, true, false, true, true},
      {"prepare fails without lenient", hvcpEmail, 1, 0, 0, false, true, false, true},
      {"layout fails once, rebuilt from lenient", hvcpGeneric, 0, 1, 0, true, false, true, false},
      {"layout fails twice", hvcpGeneric, 0, 2, 0, true, true, false, false},
      {"layout fails and lenient fails", hvcpGeneric, 0, 1, 1, true, true, false, false},
      {"layout fails without lenient", hvcpGeneric, 0, 1, 0, false, true, false, false},
      {"both fail", hvcpEmail, 1, 1, 0, true, true, false, true},
  };
  const std::u16string html = u"<p id=\"s\">Quelle</p>";
  for (const auto& r : rows) {
    SCOPED_TRACE(r.Name);
    // The rows share one source and differ in the options at most by profile. A cached result of
    // an earlier row would be returned before the probe could fail anything.
    ClearPreparedDocumentCache();
    int prepare = r.PrepareFailures, layout = r.LayoutFailures, lenient = r.LenientFailures;
    SetHtmlPipelineFaultProbe([&](THtmlPipelineStage AStage) {
      // Picks the counter of the stage by reference, so the decrement below lasts into the next
      // visit. A stage other than prepare and layout draws on the lenient counter.
      int& left = AStage == hpsPrepare ? prepare : AStage == hpsLayout ? layout : lenient;
      if (left > 0) {
        // Counted down before the throw, so a row with one failure lets the second visit of that
        // stage pass. With "layout fails twice", the first layout and the one from the lenient
        // copy both fail.
        --left;
        throw EConvertError(kCodePageMessage);
      }
    });
    // A row without lenient preparation installs an empty function, which the pipeline has to take
    // as "no copy to be had".
    SetHtmlPipelineLenientPreparation(r.Lenient ? THtmlPipelineLenientFunc([](const std::u16string&, THtmlViewerContentProfile) {
      return std::u16string(u"<html><body><p>lenient copy</p></body></html>");
    })
                                                : THtmlPipelineLenientFunc());
    auto o = Generic();
    o.ContentProfile = r.Profile;
    const auto d = PrepareHtmlDocument(html, o);
    EXPECT_EQ(d.UsedFallback, r.Fallback);
    if (r.Fallback) {
      // The fallback comes from the original source, also in the rows where a lenient copy had
      // been made before the layout failed.
      EXPECT_EQ(d.PreparedHtml, BuildFallbackDocumentHtml(html));
    }
    EXPECT_EQ(d.PreparedHtml.find(u"lenient copy") != std::u16string::npos, r.LenientShown) << U8(d.PreparedHtml);
    // Only a failure in the prepare stage leaves this diagnostic. The rows in which just the
    // layout fails must not show it, even if the lenient copy ends up on display.
    EXPECT_EQ(U8(d.JavaScriptDiagnostic) == "prepare fallback after JS path: " + kCodePageMessage, r.RetryDiagnostic);
    // The fallback is laid out too, so the reader gets at least one block in each row.
    EXPECT_FALSE(d.Blocks.empty());
  }
}

// The retry's default: the primary content of the page, for mail after its message fixes (a
// second document after the line breaks is cut off), never the plain fallback.
TEST_F(HtmlPreparePipeline, CodePageRetryTakesThePrimaryContent) {
  SetHtmlPipelineLenientPreparation(DefaultHtmlPipelineLenientPreparation());
  std::u16string page = u"<html><body><nav><a href=\"/\">Start</a> <a href=\"/b\">Blog</a></nav><article><h1>Titel</h1>";
  // Six long paragraphs give the article far more text than the two navigation links, which makes
  // it the clear choice as primary content.
  for (int i = 0; i < 6; ++i) page += u"<p>Ein langer Absatz mit reichlich Text, der den Artikel ausmacht und gelesen wird.</p>";
  page += u"</article></body></html>";
  for (THtmlViewerContentProfile profile : {hvcpGeneric, hvcpEmail}) {
    ClearPreparedDocumentCache();
    int prepare = 1;
    SetHtmlPipelineFaultProbe([&](THtmlPipelineStage AStage) {
      // The stage is tested first, so only prepare visits use up the counter. The first one throws
      // and later ones pass.
      if (AStage == hpsPrepare && prepare-- > 0) throw EConvertError(kCodePageMessage);
    });
    auto o = Generic();
    o.ContentProfile = profile;
    const auto d = PrepareHtmlDocument(page, o);
    EXPECT_FALSE(d.UsedFallback);
    EXPECT_NE(d.PreparedHtml.find(u"Titel"), std::u16string::npos) << U8(d.PreparedHtml);
    EXPECT_NE(d.PreparedHtml.find(u"reichlich Text"), std::u16string::npos);
  }
  // The probe refers to a counter that lived inside the loop, so it must not be called again.
  SetHtmlPipelineFaultProbe({});
}

// Only code-page failures may lead to a retry. The EConvertError here names a code page but not
// Unicode, so it is not recognised as one and must reach the caller, as must EAbort. A working
// lenient preparation is installed so that a wrong retry would return a document and fail the
// expectation.
TEST_F(HtmlPreparePipeline, OtherFailuresAndCancelsPassTheRetries) {
  const std::u16string html = u"<p>x</p>";
  SetHtmlPipelineLenientPreparation([](const std::u16string&, THtmlViewerContentProfile) { return std::u16string(u"<p>l</p>"); });
  for (THtmlPipelineStage stage : {hpsPrepare, hpsLayout}) {
    SetHtmlPipelineFaultProbe([stage](THtmlPipelineStage AStage) {
      if (AStage == stage) throw EConvertError("code page 1252 is fine");
    });
    EXPECT_THROW(PrepareHtmlDocument(html, Generic()), EConvertError);
    SetHtmlPipelineFaultProbe([stage](THtmlPipelineStage AStage) {
      if (AStage == stage) throw EAbort("HTML preparation cancelled.");
    });
    EXPECT_THROW(PrepareHtmlDocument(html, Generic()), EAbort);
  }
  // None of the four failed runs may leave an entry behind.
  EXPECT_TRUE(PreparedDocumentCacheKeys().empty());
}

TEST_F(HtmlPreparePipeline, ThreadsShareTheCache) {
  // Four threads over overlapping documents: every result is whole, the cache stays bounded and
  // each stored key's document is the one prepared for it.
  std::vector<std::thread> threads;
  // The workers only count mismatches; the check itself is made once, after all of them have been
  // joined.
  std::atomic<int> wrong{0};
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([&, t] {
      for (int i = 0; i < 40; ++i) {
        // Each thread runs through all 30 texts, starting 7 further on than the previous one, so
        // hits, misses and evictions mix. Thread 3 begins at 21 and wraps to 0 after nine
        // documents.
        const std::u16string html = U("<p>shared " + std::to_string((i + t * 7) % 30) + "</p>");
        if (PrepareHtmlDocument(html, Generic()).SourceHtml != html) ++wrong;
      }
    });
  for (auto& th : threads) th.join();
  EXPECT_EQ(wrong, 0);
  const auto keys = PreparedDocumentCacheKeys();
  // Thirty different documents exceed the capacity, so the cache must end exactly full.
  EXPECT_EQ(keys.size(), kPreparedDocumentCacheCapacity);
  for (int i = 0; i < 30; ++i) {
    const std::u16string html = U("<p>shared " + std::to_string(i) + "</p>");
    THtmlPreparedDocument d;
    // A miss is no error, since some of the 30 documents have been evicted. Only an entry that is
    // found has to match its key.
    if (TryGetCachedPreparedDocument(BuildPreparedDocumentCacheKey(html, Generic()), d)) {
      EXPECT_EQ(d.SourceHtml, html);
    }
  }
}

// The message must speak of both Unicode and a code page, in English or German wording and in any
// case. Either word alone is not enough, which keeps unrelated conversion errors out of the
// retries.
TEST(HtmlPreparePipelineText, CodePageMessages) {
  struct {
    const char* Message;
    bool Failure;
  } rows[] = {
      {"Keine Zuordnung für Unicode-Zeichen in der Multibyte-Zielcodeseite vorhanden.", true},
      {"No mapping for the Unicode character exists in the target multi-byte code page.", true},
      {"NO MAPPING FOR THE UNICODE CHARACTER IN THE MULTIBYTE TARGET CODE PAGE", true},
      {"unicode ... CODE PAGE", true},
      {"code page 850 selected", false},
      {"Unicode error", false},
      {"", false},
  };
  for (const auto& r : rows) EXPECT_EQ(IsCodePageConversionFailure(U(r.Message)), r.Failure) << r.Message;
}

TEST_F(HtmlPreparePipeline, LargeDocumentsScanBesideTheLayoutAndAlwaysWait) {
  const std::thread::id caller = std::this_thread::get_id();
  // Pads one image tag with spaces to exactly n units, so the length changes but the number of
  // resources stays at one.
  auto sized = [](size_t n) {
    std::u16string h = u"<img src=\"a.png\">";
    h.resize(n, u' ');
    return h;
  };
  // The two lengths lie on either side of the limit: one unit below it the scan stays on the
  // calling thread, at the limit it moves to the pool.
  for (size_t n : {kParallelResourceScanMinLength - 1, kParallelResourceScanMinLength}) {
    std::atomic<bool> onPool{false};
    std::vector<THtmlLayoutBlock> blocks;
    std::vector<THtmlBrowserPreloadHint> hints;
    // The cancel callback serves as a detector here: it never cancels, but notes whether it was
    // asked from a thread other than the caller's.
    BuildLayoutAndDiscoverResources(sized(n), u"https://h/", blocks, hints, [&] {
      if (std::this_thread::get_id() != caller) onPool = true;
      return false;
    }, 640);
    EXPECT_EQ(onPool, n >= kParallelResourceScanMinLength) << n;
    // Checked as a precondition, because the next line reads the first hint.
    ASSERT_EQ(hints.size(), 1u);
    EXPECT_EQ(hints[0].Url, u"https://h/a.png");
  }
  // A failure on the pool names its class; a layout failure still waits for the task.
  std::vector<THtmlLayoutBlock> blocks;
  std::vector<THtmlBrowserPreloadHint> hints;
  try {
    // Throws only when asked from the pool, so the layout's side is left undisturbed and the
    // failure is the scan's alone.
    BuildLayoutAndDiscoverResources(sized(kParallelResourceScanMinLength), u"", blocks, hints, [&] {
      if (std::this_thread::get_id() != caller) throw EConvertError("no scan");
      return false;
    }, 640);
    ADD_FAILURE() << "no failure";
  } catch (const Exception& e) {
    // The pool's exception does not arrive as itself: its class name and message are wrapped into
    // a new text, hence the catch by the base class.
    EXPECT_EQ(e.Message(), "parallel resource scan failed: EConvertError: no scan");
  }
  std::atomic<bool> scanDone{false};
  // The layout fails at once while the scan is held up for 30 ms. If the call returned without
  // waiting, scanDone would still be false, and the task would go on using locals of a call that
  // has ended.
  SetHtmlPipelineLayout([](const std::u16string&, float) -> std::vector<THtmlLayoutBlock> { throw EReadError("layout"); });
  EXPECT_THROW(BuildLayoutAndDiscoverResources(sized(kParallelResourceScanMinLength), u"", blocks, hints, [&] {
    if (std::this_thread::get_id() != caller) {
      std::this_thread::sleep_for(std::chrono::milliseconds(30));
      scanDone = true;
    }
    return false;
  }, 640), EReadError);
  EXPECT_TRUE(scanDone);
  // A cancel seen on the pool leaves no hints, and the check after the wait raises.
  SetHtmlPipelineLayout({});
  // Atomic because both threads may ask. The first question is answered no and later ones yes, so
  // the run starts and is cancelled on the way. With the throwing layout removed above, EAbort can
  // only stem from the cancel.
  std::atomic<int> asked{0};
  EXPECT_THROW(BuildLayoutAndDiscoverResources(sized(kParallelResourceScanMinLength), u"", blocks, hints,
                                               [&] { return ++asked > 1; }, 640),
               EAbort);
}

// The probe sits beside the test program; what it prints is the document the pipeline gives.
TEST(HtmlPrepareProbe, WritesThePreparedDocumentAndASummary) {
  const std::string probe = zef::test::SiblingProgram("htmlprobe");
  ZEF_REQUIRE_FILES(probe);
  zef::test::TTempDir dir;
  const std::string page = "<html><body><p>Hallo <img src=\"a.png\"></p></body></html>";
  zef::test::WriteText(dir.File("p.html"), page);
  const auto run = zef::test::RunProgram({probe, "prepare", dir.File("p.html"), "--width=500", "--profile=generic",
                                          "--out=" + dir.File("out.html")});
  ASSERT_EQ(run.ExitCode, 0) << run.Output;
  // These options must mirror the command line above, since profile and width both affect the
  // result.
  THtmlViewerPrepareOptions o;
  o.ContentProfile = hvcpGeneric;
  o.ViewportWidth = 500;
  // The probe lays out with the layout engine, as the pipeline does unless a test puts another in.
  SetHtmlPipelineLayout([](const std::u16string& AHtml, float AWidth) {
    // The layout engine hands back a pointer-like list that may be null; that case counts as no
    // blocks.
    const THtmlLayoutBlockList blocks = BuildHtmlLayoutCached(AHtml, u"", AWidth, 0);
    return blocks ? *blocks : std::vector<THtmlLayoutBlock>{};
  });
  const THtmlPreparedDocument d = PrepareHtmlDocument(U(page), o);
  EXPECT_GT(d.Blocks.size(), 0u);
  EXPECT_EQ(zef::test::ReadText(dir.File("out.html")), U8(d.PreparedHtml));
  // The comma after the number belongs to the search: without it an expected 1 would also match
  // 12.
  EXPECT_NE(run.Output.find("\"blocks\":" + std::to_string(d.Blocks.size()) + ","), std::string::npos) << run.Output;
  EXPECT_NE(run.Output.find(std::string("\"fallback\":") + (d.UsedFallback ? "true" : "false")), std::string::npos);
  // An empty list must close right after its bracket, while a filled one must open its first entry
  // there.
  EXPECT_NE(run.Output.find("\"hints\":[" + std::string(d.PreloadHints.empty() ? "]" : "{")), std::string::npos);
  for (const auto& h : d.PreloadHints) EXPECT_NE(run.Output.find("{\"url\":\"" + U8(h.Url) + "\""), std::string::npos);
  EXPECT_NE(run.Output.find("\"timings\":{\"prepareMs\":"), std::string::npos);
  // Wrong usage ends with exit code 2: no command at all, a negative width, and an unknown option.
  for (const std::vector<std::string>& bad : std::vector<std::vector<std::string>>{
           {probe}, {probe, "prepare", dir.File("p.html"), "--width=-3"}, {probe, "prepare", dir.File("p.html"), "--x"}})
    EXPECT_EQ(zef::test::RunProgram(bad).ExitCode, 2);
  // Proper usage with a file that cannot be read gives 1, so callers can tell the two kinds of
  // failure apart.
  EXPECT_EQ(zef::test::RunProgram({probe, "prepare", dir.File("missing.html")}).ExitCode, 1);
}

}  // namespace uHtmlViewerPreparePipeline_test
