/*
 * Tests the browser session's history and the two controllers that load pages into it or save
 * files, with a local test server behind the controllers. The session tests call the session
 * directly and check entries, index and change counts after each move. The controller tests start
 * a request, pump the main thread's queue until the controller is idle, and compare the recorded
 * events as one ordered list. Results reach the callbacks through that queue, so nothing completes
 * for a test that does not pump. The last test sends the same pages through a separate probe
 * program and checks its output and exit codes.
 */
#include "htmlviewer/prepare/uHtmlViewerBrowserSession.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "platform/rtl/zefRtl.Threads.h"
#include "platform/rtl/zefRtl.Unicode.h"
#include "tests/htmlviewer/HtmlResourceTestSupport.h"
#include "tests/htmlviewer/HtmlTestSupport.h"

using namespace zef::html;
using namespace zef::test;
using namespace zef::test::html;

namespace {

namespace fs = std::filesystem;

// Reduces the history to its Html values in order, so that a test can compare the whole list at
// once.
std::vector<std::u16string> HistoryHtml(const THtmlBrowserSession& ASession) {
  std::vector<std::u16string> html;
  for (const THtmlBrowserDocument& d : ASession.History()) html.push_back(d.Html);
  return html;
}

TEST(HtmlBrowserSession, HistoryMovesAndForgetsForwardEntries) {
  THtmlBrowserSession session;
  int changes = 0;
  // Counts notifications: three loads and one successful step back give 4, the later step back
  // makes 5 and Clear makes 6. The refused moves in between add nothing.
  session.OnChanged = [&](THtmlBrowserSession&) { ++changes; };
  EXPECT_FALSE(session.HasDocument());
  EXPECT_EQ(session.CurrentDocument().Html, u"");
  session.LoadHtml(u"A", u"", hvcpGeneric, true, u"ref-a", hbdsInlineHtml);
  session.LoadHtml(u"B", u"", hvcpEmail, false, u"ref-b", hbdsClipboard);
  EXPECT_TRUE(session.GoBack());
  EXPECT_TRUE(session.CanGoForward());
  // Loading from the middle of the history cuts off what lay ahead. With the index on A, entry B
  // is dropped and C takes its place at index 1, so there is nothing left to go forward to.
  session.LoadHtml(u"C", u"", hvcpEmail, false, u"", hbdsInlineHtml);
  EXPECT_EQ(HistoryHtml(session), (std::vector<std::u16string>{u"A", u"C"}));
  EXPECT_EQ(session.HistoryIndex(), 1);
  EXPECT_FALSE(session.CanGoForward());
  EXPECT_EQ(changes, 4);
  EXPECT_FALSE(session.GoForward());
  EXPECT_TRUE(session.GoBack());
  EXPECT_FALSE(session.GoBack());
  EXPECT_EQ(changes, 5);
  // Going back must restore the values given when A was loaded. B and C were loaded with hvcpEmail
  // and scripting off, so a value leaking from a later load would show here.
  const THtmlBrowserDocument a = session.CurrentDocument();
  EXPECT_EQ(a.SourceKind, hbdsInlineHtml);
  EXPECT_EQ(a.SourceRef, u"ref-a");
  EXPECT_EQ(a.ContentProfile, hvcpGeneric);
  EXPECT_TRUE(a.EnableJavaScriptEngine);
  EXPECT_EQ(a.FinalUrl, u"");
  EXPECT_EQ(a.BaseUrl, u"");
  session.Clear();
  EXPECT_FALSE(session.HasDocument());
  EXPECT_EQ(session.HistoryIndex(), -1);
  EXPECT_EQ(changes, 6);
}

TEST(HtmlBrowserSession, SameDocumentNavigationAndScrollPositions) {
  THtmlBrowserSession session;
  // Runs of whitespace in the title, line breaks and tabs included, collapse to one space and the
  // ends are trimmed. The base URL loses its surrounding blanks too.
  session.LoadHtml(u"<title>\n  Multi\tline\r\n title </title><p id=sec>", u" http://h/p.html?q=1 ", hvcpEmail, false,
                   u"", hbdsInlineHtml);
  EXPECT_EQ(session.CurrentDocument().Title, u"Multi line title");
  EXPECT_EQ(session.CurrentDocument().BaseUrl, u"http://h/p.html?q=1");
  // A negative offset is raised to 0, so {-5, 120} is kept as {0, 120}. The position belongs to
  // the current history entry, which is why GoBack finds it again further down.
  session.UpdateCurrentScrollPosition({-5, 120});
  EXPECT_TRUE(session.CurrentDocument().HasScrollPosition);
  EXPECT_EQ(session.CurrentDocument().ScrollPosition, (THtmlBrowserScrollPosition{0, 120}));
  int changes = 0;
  // Attached only now, so that the load and the scroll update above are not counted and the one
  // navigation must give exactly 1.
  session.OnChanged = [&](THtmlBrowserSession&) { ++changes; };
  // Scheme and host are compared without regard to case and the fragment is left out, so this
  // counts as the same page. It still adds a history entry: the requested and final URL keep the
  // caller's spelling, the base URL stays that of the loaded page, and the scroll position starts
  // unset.
  ASSERT_TRUE(session.NavigateSameDocument(u"HTTP://H/p.html?q=1#sec"));
  EXPECT_EQ(changes, 1);
  const THtmlBrowserDocument here = session.CurrentDocument();
  EXPECT_EQ(here.FinalUrl, u"HTTP://H/p.html?q=1#sec");
  EXPECT_EQ(here.RequestedUrl, u"HTTP://H/p.html?q=1#sec");
  EXPECT_EQ(here.BaseUrl, u"http://h/p.html?q=1");
  EXPECT_FALSE(here.HasScrollPosition);
  // Each address breaks one condition: another path, another host, another query, and a blank
  // address. A refusal must leave the history at its two entries.
  for (const char16_t* other : {u"http://h/other.html#sec", u"http://g/p.html?q=1", u"http://h/p.html?q=2", u" "})
    EXPECT_FALSE(session.NavigateSameDocument(other)) << Utf16ToUtf8(other);
  EXPECT_EQ(session.History().size(), 2u);
  ASSERT_TRUE(session.GoBack());
  EXPECT_EQ(session.CurrentDocument().ScrollPosition, (THtmlBrowserScrollPosition{0, 120}));
  session.LoadHtml(u"<p>no title", u"", hvcpEmail, false, u"", hbdsInlineHtml);
  EXPECT_EQ(session.CurrentDocument().Title, u"");
}

TEST(HtmlBrowserSession, LocalFilesInFoldersWithUrlCharacters) {
  TTempDir dir;
  // In a URL an unencoded # starts a fragment and % starts an escape. This folder name therefore
  // shows whether both are encoded, as %23 and %25, and decoded again on the way back to a path.
  const std::string folder = dir.Path() + "/C# 100%";
  fs::create_directories(folder);
  WriteText(folder + "/page.html", "\xEF\xBB\xBF<title>Local</title><img src=\"pic.png\">");
  WriteText(folder + "/pic.png", "png");
  EXPECT_EQ(LocalFileUrl("/Users/a b/x.html"), u"file:///Users/a%20b/x.html");
  THtmlBrowserSession session;
  // The /./ in the argument is gone from SourceRef, so the session keeps a normalized path. The
  // byte order mark at the start of the file must not keep the title from being found.
  ASSERT_TRUE(session.LoadFile(U(folder + "/./page.html"), hvcpGeneric, false));
  const THtmlBrowserDocument d = session.CurrentDocument();
  EXPECT_EQ(d.SourceKind, hbdsFile);
  EXPECT_EQ(d.SourceRef, U(folder + "/page.html"));
  EXPECT_EQ(d.Title, u"Local");
  EXPECT_NE(d.FinalUrl.find(u"/C%23%20100%25/page.html"), std::u16string::npos) << Utf16ToUtf8(d.FinalUrl);
  // The image's URL leads back to the file.
  const size_t at = d.Html.find(u"src=\"");
  ASSERT_NE(at, std::u16string::npos);
  // The 5 is the length of the searched text including its opening quote, so the substring runs
  // from the first character of the value up to the closing quote.
  const std::u16string src = d.Html.substr(at + 5, d.Html.find(u'"', at + 5) - at - 5);
  std::string path;
  ASSERT_TRUE(TryResolveLocalPath(src, path)) << Utf16ToUtf8(src);
  EXPECT_EQ(path, folder + "/pic.png");
  // A missing file and a blank path both return false without adding an entry, so the page loaded
  // above remains the whole history.
  EXPECT_FALSE(session.LoadFile(U(folder + "/missing.html"), hvcpGeneric, false));
  EXPECT_FALSE(session.LoadFile(u"  ", hvcpGeneric, false));
  EXPECT_EQ(session.History().size(), 1u);
}

// Pumps the main thread's queue until the condition holds (a far guard against a hang).
template <typename F>
bool PumpUntil(F ACondition, double ASeconds = 20) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(ASeconds);
  // The condition is tested before the deadline, so one that already holds returns true without
  // pumping at all.
  while (!ACondition()) {
    if (std::chrono::steady_clock::now() > end) return false;
    // Runs the work that other threads have queued for the main thread, which is the one running
    // the test. Without this call the controllers' callbacks would not run and the condition would
    // stay false until the deadline.
    TThread::CheckSynchronize();
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

// Pumps for a while longer, so that a late event would be seen.
void PumpFor(int AMilliseconds) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(AMilliseconds);
  while (std::chrono::steady_clock::now() < end) {
    TThread::CheckSynchronize();
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

// Tells whether a download left something behind: a file without a leading dot, or an unfinished
// one ending in .part, hidden or not. So answer.pdf and .x.part count, while .x does not. Because
// the iterator takes an error code, a folder that does not exist gives an empty loop and the
// answer false instead of an exception.
bool HasVisibleOrPartFile(const std::string& ADir) {
  std::error_code ec;
  for (const auto& e : fs::directory_iterator(ADir, ec)) {
    const std::string n = e.path().filename().string();
    if (!n.starts_with(".") || n.ends_with(".part")) return true;
  }
  return false;
}

// Gives each controller test its own server, session and event log. FDir is declared first and so
// destroyed last, after the server that was given its path. The controllers are locals of the test
// bodies and therefore end before the Events list that their callbacks write to.
class HtmlBrowserControllers : public ::testing::Test {
 protected:
  void SetUp() override {
    ZEF_REQUIRE_TOOLS("python3");
    FServer = std::make_unique<THtmlResourceServer>(FDir.Path());
    ASSERT_FALSE(FServer->Port().empty()) << "server did not start";
    FDownloads = FDir.Path() + "/dl";
    // The routes cover the different outcomes: a page, a stalled answer that leaves time to cancel
    // or destroy, a reply without content, an attachment that brings its own file name, and an
    // error status.
    FServer->Routes(R"({
      "/a.html": {"body": "<html><title>A</title></html>", "headers": [["Content-Type", "text/html"]]},
      "/b.html": {"body": "<html><title>B</title></html>", "headers": [["Content-Type", "text/html"]]},
      "/slow.html": {"body": "<html>slow</html>", "stall": 20, "headers": [["Content-Type", "text/html"]]},
      "/slow.pdf": {"body": "%PDF-1.4 slow", "stall": 20, "headers": [["Content-Type", "application/pdf"]]},
      "/form": {"status": 204},
      "/form.pdf": {"body": "%PDF-1.4", "headers": [["Content-Type", "application/pdf"],
                    ["Content-Disposition", "attachment; filename=answer.pdf"]]},
      "/missing": {"status": 404}
    })");
  }
  // Turns each callback into one line of text, so that kind, order and number of results can be
  // checked in a single comparison. URLs are cut at their last slash, which keeps the server's
  // address out of the expected text.
  void Watch(THtmlBrowserNavigationController& AController) {
    AController.OnCompleted = [this](auto&, const THtmlBrowserDocument& ADocument) {
      Events.push_back("completed " + Utf16ToUtf8(ADocument.Title));
    };
    AController.OnDownloadCompleted = [this](auto&, const THtmlBrowserDownloadResult& ADownload) {
      Events.push_back("download " + Utf16ToUtf8(ADownload.FileName));
    };
    AController.OnFailed = [this](auto&, const std::u16string& AUrl, const std::u16string& AText) {
      Events.push_back("failed " + Utf16ToUtf8(AUrl.substr(AUrl.rfind(u'/'))) + " " + Utf16ToUtf8(AText));
    };
    AController.OnNoContent = [this](auto&, const std::u16string& AUrl, int32_t AStatus) {
      Events.push_back("no content " + Utf16ToUtf8(AUrl.substr(AUrl.rfind(u'/'))) + " " + std::to_string(AStatus));
    };
    AController.OnStateChanged = [this](auto&) { Events.push_back("state"); };
  }
  std::u16string Url(const std::string& APath) { return U(FServer->Url(APath)); }
  TTempDir FDir;
  std::string FDownloads;
  std::unique_ptr<THtmlResourceServer> FServer;
  THtmlBrowserSession FSession;
  std::vector<std::string> Events;
};

TEST_F(HtmlBrowserControllers, NavigationsDeliverExactlyOneResultEach) {
  EXPECT_THROW(THtmlBrowserNavigationController(nullptr), EArgumentException);
  THtmlBrowserNavigationController nav(&FSession);
  Watch(nav);
  EXPECT_EQ(nav.WorkerLimit(), 1);
  // A newer navigation supersedes the slow one, whose transfer is aborted.
  const uint64_t first = nav.Navigate(Url("/slow.html"), hvcpGeneric, false);
  // Waiting until the server has counted the request makes sure the slow transfer is under way.
  // Otherwise the second call could replace a navigation that had not reached the network yet.
  ASSERT_TRUE(PumpUntil([&] { return FServer->Count("/slow.html") == 1; }));
  const uint64_t second = nav.Navigate(Url("/a.html"), hvcpGeneric, false);
  EXPECT_GT(second, first);
  EXPECT_TRUE(nav.IsBusy());
  EXPECT_FALSE(nav.IsDownloadDispatchBusy());
  ASSERT_TRUE(PumpUntil([&] { return !nav.IsBusy(); }));
  // The superseded navigation leaves only its start event: one state for each Navigate call, then
  // the result, then the change to idle. The callbacks run inside the pump on this thread, so the
  // last event is already recorded when the pump sees the controller idle.
  EXPECT_EQ(Events, (std::vector<std::string>{"state", "state", "completed A", "state"}));
  ASSERT_EQ(FSession.History().size(), 1u);
  EXPECT_EQ(FSession.CurrentDocument().RequestedUrl, Url("/a.html"));
  EXPECT_EQ(FSession.CurrentDocument().SourceKind, hbdsUrl);

  Events.clear();
  const TBytes body{'a', '=', '1'};
  // These three calls are refused at once, for a zero limit, a blank folder and a blank URL. They
  // return id 0 and must not raise even a state event.
  EXPECT_EQ(nav.Submit(Url("/form"), U(FDownloads), u"application/x-www-form-urlencoded", body, hvcpGeneric, false, 0,
                       10),
            0u);
  EXPECT_EQ(nav.NavigateOrDownload(Url("/a.html"), u" ", hvcpGeneric, false, 10, 10), 0u);
  EXPECT_EQ(nav.Navigate(u"  ", hvcpGeneric, false), 0u);
  EXPECT_TRUE(Events.empty());
  nav.Submit(Url("/form"), U(FDownloads), u"application/x-www-form-urlencoded", body, hvcpGeneric, false, 1 << 20,
             1 << 20);
  // A submission may end as a saved file, so it is reported as a download dispatch while it runs,
  // unlike the plain Navigate above.
  EXPECT_TRUE(nav.IsDownloadDispatchBusy());
  ASSERT_TRUE(PumpUntil([&] { return !nav.IsBusy(); }));
  nav.Submit(Url("/form.pdf"), U(FDownloads), u"", {}, hvcpGeneric, false, 1 << 20, 1 << 20);
  ASSERT_TRUE(PumpUntil([&] { return !nav.IsBusy(); }));
  nav.Navigate(Url("/missing"), hvcpGeneric, false);
  ASSERT_TRUE(PumpUntil([&] { return !nav.IsBusy(); }));
  // Three requests give three events each: busy, exactly one result, idle.
  EXPECT_EQ(Events, (std::vector<std::string>{"state", "no content /form 204", "state", "state", "download answer.pdf",
                                              "state", "state",
                                              "failed /missing Die URL lieferte kein darstellbares HTML-Dokument.",
                                              "state"}));
  // A reply without content, a download and a failure leave the history alone, so /a.html is still
  // the only entry.
  EXPECT_EQ(FSession.History().size(), 1u);
  EXPECT_TRUE(fs::exists(FDownloads + "/answer.pdf"));
  // Two Submit calls named /form, and the count of 1 shows that the refused one sent nothing.
  EXPECT_EQ(FServer->Count("/form"), 1);
}

TEST_F(HtmlBrowserControllers, CancelAfterTheFileWasSavedRemovesIt) {
  THtmlBrowserNavigationController nav(&FSession);
  Watch(nav);
  nav.NavigateOrDownload(Url("/form.pdf"), U(FDownloads), hvcpGeneric, false, 1 << 20, 1 << 20);
  // Wait, without serving the queue, until the saved file's result waits there; the queue alone may hold
  // another sender's item, and a file seen before its result is queued may still be removed by the worker.
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (!(fs::exists(FDownloads + "/answer.pdf") && TThread::QueuedCount() > 0) &&
         std::chrono::steady_clock::now() < end)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  ASSERT_TRUE(fs::exists(FDownloads + "/answer.pdf"));
  // The result is queued but not yet delivered at this point. Cancel must drop it, delete the
  // saved file and report idle itself, which is the second state event. The pump afterwards would
  // bring a late download event to light.
  nav.Cancel();
  EXPECT_FALSE(nav.IsBusy());
  PumpFor(100);
  EXPECT_EQ(Events, (std::vector<std::string>{"state", "state"}));
  EXPECT_FALSE(HasVisibleOrPartFile(FDownloads));
}

TEST_F(HtmlBrowserControllers, DestroyingDuringATransferEndsQuietly) {
  {
    // The inner scope destroys the controller while the server is still holding back the answer.
    // The destructor has to end the transfer without calling back, so the state event from the
    // start is all this block may log.
    THtmlBrowserNavigationController nav(&FSession);
    Watch(nav);
    nav.NavigateOrDownload(Url("/slow.pdf"), U(FDownloads), hvcpGeneric, false, 1 << 20, 1 << 20);
    ASSERT_TRUE(PumpUntil([&] { return FServer->Count("/slow.pdf") == 1; }));
  }
  {
    THtmlBrowserDownloadController downloads;
    downloads.OnCompleted = [this](auto&, const THtmlBrowserDownloadResult&) { Events.push_back("download"); };
    downloads.OnStateChanged = [this](auto&) { Events.push_back("download state"); };
    ASSERT_NE(downloads.Start(Url("/slow.pdf"), U(FDownloads), 1 << 20, u""), 0u);
    // The count is 2 because the block above already requested the same path once.
    ASSERT_TRUE(PumpUntil([&] { return FServer->Count("/slow.pdf") == 2; }));
  }
  // A callback left in the queue by either destroyed controller would run here and show up in
  // Events.
  PumpFor(100);
  EXPECT_EQ(Events, (std::vector<std::string>{"state", "download state"}));
  EXPECT_FALSE(HasVisibleOrPartFile(FDownloads));
}

TEST_F(HtmlBrowserControllers, DownloadsRunOneAtATime) {
  THtmlBrowserDownloadController downloads;
  std::vector<std::string> events;
  downloads.OnCompleted = [&](auto&, const THtmlBrowserDownloadResult& ADownload) {
    events.push_back("completed " + Utf16ToUtf8(ADownload.FileName) + " " + std::to_string(ADownload.Size));
  };
  downloads.OnFailed = [&](auto&, const std::u16string&, const std::u16string& AText) {
    events.push_back("failed " + Utf16ToUtf8(AText));
  };
  downloads.OnStateChanged = [&](auto&) { events.push_back("state"); };
  EXPECT_EQ(downloads.Start(Url("/a.html"), u"", 10, u""), 0u);
  EXPECT_EQ(downloads.Start(Url("/a.html"), U(FDownloads), 0, u""), 0u);
  const uint64_t slow = downloads.Start(Url("/slow.pdf"), U(FDownloads), 1 << 20, u"");
  ASSERT_NE(slow, 0u);
  // While the slow download runs, another Start returns 0 instead of waiting in line. After Cancel
  // the controller is idle at once and accepts the next download, whose id is higher than the
  // cancelled one.
  EXPECT_EQ(downloads.Start(Url("/a.html"), U(FDownloads), 1 << 20, u""), 0u);
  downloads.Cancel();
  EXPECT_FALSE(downloads.IsBusy());
  ASSERT_GT(downloads.Start(Url("/a.html"), U(FDownloads), 1 << 20, u"first.html"), slow);
  ASSERT_TRUE(PumpUntil([&] { return !downloads.IsBusy(); }));
  downloads.Start(Url("/missing"), U(FDownloads), 1 << 20, u"");
  ASSERT_TRUE(PumpUntil([&] { return !downloads.IsBusy(); }));
  // Starting and cancelling the slow download give the first two states, and the two later
  // downloads give state, result, state each. The 29 is the body length of /a.html, 6 + 7 + 1 + 8
  // + 7 characters, and the name is the one passed to Start.
  EXPECT_EQ(events, (std::vector<std::string>{"state", "state", "state", "completed first.html 29", "state", "state",
                                              "failed Der Download konnte nicht abgeschlossen werden.", "state"}));
}

}  // namespace

namespace {

// The probe sits beside the test program and tries the controllers from a shell.
TEST_F(HtmlBrowserControllers, ProbeBrowsesAndDownloads) {
  const std::string probe = zef::test::SiblingProgram("htmlprobe");
  ZEF_REQUIRE_FILES(probe);
  // The probe runs as a process of its own, so nothing is pumped here. It exits with 0 when the
  // page or file was delivered and with 1 for the missing address.
  TRunResult r = RunProgram({probe, "browse", FServer->Url("/a.html")});
  ASSERT_EQ(r.ExitCode, 0) << r.Output;
  EXPECT_NE(r.Output.find("\"finalUrl\":\"" + FServer->Url("/a.html") + "\",\"title\":\"A\""), std::string::npos)
      << r.Output;
  r = RunProgram({probe, "browse", FServer->Url("/missing")});
  EXPECT_EQ(r.ExitCode, 1);
  EXPECT_NE(r.Output.find("Die URL lieferte kein darstellbares HTML-Dokument."), std::string::npos) << r.Output;
  r = RunProgram({probe, "download", FServer->Url("/form.pdf"), FDownloads});
  ASSERT_EQ(r.ExitCode, 0) << r.Output;
  EXPECT_NE(r.Output.find("\"file\":\"answer.pdf\""), std::string::npos) << r.Output;
  // The body %PDF-1.4 has 8 characters. The file name comes from the Content-Disposition header,
  // not from the path /form.pdf.
  EXPECT_NE(r.Output.find("\"size\":8,"), std::string::npos) << r.Output;
  EXPECT_EQ(ReadText(FDownloads + "/answer.pdf"), "%PDF-1.4");
  EXPECT_EQ(RunProgram({probe, "download", FServer->Url("/missing"), FDownloads}).ExitCode, 1);
}

}  // namespace
