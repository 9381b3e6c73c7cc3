/*
 * Checks how the response to a browser navigation becomes a page to show, a file to save or
 * nothing at all. The rule tests call the helpers directly with media types, byte prefixes and
 * data: URLs, and drive the capture buffer and the sink stream by hand. The fixture tests start an
 * HTTP server in a temporary folder, give it a table of routes and send requests through one
 * loader per test, with downloads landing in a subfolder. Within a test, saved files and cache
 * entries carry over from one request to the next, so the order of the requests decides file names
 * and request counts.
 */
#include "htmlviewer/prepare/uHtmlViewerBrowserNavigation.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <atomic>
#include <filesystem>

#include "platform/rtl/zefRtl.Http.h"
#include "platform/rtl/zefRtl.Unicode.h"
#include "tests/htmlviewer/HtmlResourceTestSupport.h"
#include "tests/htmlviewer/HtmlTestSupport.h"

using namespace zef::html;
using namespace zef::test;
using namespace zef::test::html;

namespace {

namespace fs = std::filesystem;

// Sorts by name because directory order is unspecified, which lets a test compare the result with
// a literal list.
std::vector<std::string> NavFolderNames(const std::string& ADir) {
  std::vector<std::string> names;
  std::error_code ec;
  // The error_code form gives an empty range when the folder cannot be opened, so a download
  // folder that does not exist yet counts as empty instead of throwing.
  for (const auto& e : fs::directory_iterator(ADir, ec)) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// Looks at the suffix alone, so names that begin with a dot are found too, while a name like
// a.part.bin would not count.
bool NavHasPartFile(const std::string& ADir) {
  for (const std::string& n : NavFolderNames(ADir))
    if (n.ends_with(".part")) return true;
  return false;
}

TEST(HtmlBrowserNavigationRules, MediaTypesAndSniffing) {
  // The result is trimmed, lower-cased and cut at the semicolon, so later comparisons need no
  // parameter handling of their own.
  EXPECT_EQ(MediaTypeOf(u" Text/HTML ; charset=utf-8"), u"text/html");
  EXPECT_TRUE(IsAttachmentDisposition(u" Attachment ; filename=a"));
  // The word stands only in the filename parameter here; the disposition is decided by what
  // precedes the first semicolon.
  EXPECT_FALSE(IsAttachmentDisposition(u"inline; filename=attachment"));
  for (const char16_t* t : {u"text/css", u"application/json; x=1", u"application/xhtml+xml", u"application/ld+json"})
    EXPECT_TRUE(IsTextualMediaType(t)) << Utf16ToUtf8(t);
  // An empty type is not textual, so a response without Content-Type has to be judged by its
  // bytes. SVG is refused although it is XML, while application/xhtml+xml above is accepted.
  for (const char16_t* t : {u"application/pdf", u"", u"image/svg+xml", u"application/octet-stream"})
    EXPECT_FALSE(IsTextualMediaType(t)) << Utf16ToUtf8(t);
  auto bytes = [](std::string_view s) { return TBytes(s.begin(), s.end()); };
  EXPECT_TRUE(LooksLikeHtmlDocument(bytes("  \n<!DOCTYPE HTML><p>")));
  // The byte order mark and the blanks after it are both skipped before the tag is looked for.
  EXPECT_TRUE(LooksLikeHtmlDocument(bytes("\xEF\xBB\xBF  <html>")));
  EXPECT_TRUE(LooksLikeHtmlDocument(bytes("<!-- c --><p>")));
  // Markup further in does not count: the first bytes that are not blank decide.
  EXPECT_FALSE(LooksLikeHtmlDocument(bytes("%PDF-1.7 <html>")));
  EXPECT_FALSE(LooksLikeHtmlDocument({}));
  // The charset label is not a usable one, yet the ASCII body still comes out unchanged.
  EXPECT_EQ(DocumentHtmlFromBytes(bytes("<b>x</b>"), u"text/html; charset=x"), u"<b>x</b>");
  EXPECT_EQ(DocumentHtmlFromBytes(bytes("<b>\xE4</b>"), u"text/html; charset=windows-1252"), u"<b>\u00E4</b>");
  // With no type given, the byte order mark settles the encoding and is itself dropped from the
  // text.
  EXPECT_EQ(DocumentHtmlFromBytes(bytes("\xEF\xBB\xBF<html>\xC3\xA4"), u""), u"<html>\u00E4");
  // Plain text is escaped and wrapped in a pre element, so its tags show as characters instead of
  // acting as markup.
  const std::u16string shown = DocumentHtmlFromBytes(bytes("a<b>&\"c\""), u"text/plain");
  EXPECT_NE(shown.find(u"white-space:pre-wrap;overflow-wrap:anywhere\">a&lt;b&gt;&amp;&quot;c&quot;</pre>"),
            std::u16string::npos);
}

TEST(HtmlBrowserNavigationRules, DataUrlsAndPercentDecoding) {
  // Max limits the decoded bytes, not the length of the URL. Rows that fail expect empty Bytes and
  // an empty Mime.
  struct TCase {
    const char16_t* Url;
    int64_t Max;
    bool Ok;
    std::string Bytes;
    const char16_t* Mime;
  };
  // The type defaults to text/plain, keeps its letter case and loses its parameters, as Text/CSV
  // shows. The base64 marker counts in any letter case and before other parameters, but base64x is
  // just an unknown parameter, so aGk= stays literal. Both hello rows with a maximum of 4 fail
  // because the decoded text has 5 bytes. A missing comma, a cut or malformed escape and a bad
  // base64 character fail as well.
  const TCase cases[] = {
      {u"data:,hello", 100, true, "hello", u"text/plain"},
      {u"DATA:Text/CSV;charset=x,a%2Cb", 100, true, "a,b", u"Text/CSV"},
      {u"data:;base64,aGk=", 100, true, "hi", u"text/plain"},
      {u"data:image/png;BASE64;x=y,aGk=", 100, true, "hi", u"image/png"},
      {u"data:text/plain;base64x,aGk=", 100, true, "aGk=", u"text/plain"},
      {u"data:,", 100, true, "", u"text/plain"},
      {u"data:,\u00E4", 100, true, "\xC3\xA4", u"text/plain"},
      {u"data:hello", 100, false, "", u""},
      {u"data:,%4", 100, false, "", u""},
      {u"data:,%zz", 100, false, "", u""},
      {u"data:;base64,a*==", 100, false, "", u""},
      {u"data:,hello", 4, false, "", u""},
      {u"data:;base64,aGVsbG8=", 4, false, "", u""},
      {u"http://x/,y", 100, false, "", u""},
  };
  for (const TCase& c : cases) {
    // Fresh outputs for each row, so that bytes left by an earlier row cannot hide what a failing
    // call leaves behind.
    TBytes bytes;
    std::u16string mime;
    EXPECT_EQ(DecodeDataUrl(c.Url, c.Max, bytes, mime), c.Ok) << Utf16ToUtf8(c.Url);
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()), c.Bytes) << Utf16ToUtf8(c.Url);
    EXPECT_EQ(mime, c.Mime) << Utf16ToUtf8(c.Url);
  }
  TBytes bytes;
  // Five characters decode to the three bytes abA, so a limit of 3 is just enough and the 2 on the
  // next line is not.
  EXPECT_TRUE(PercentDecodeToBytes(u"ab%41", 3, bytes));
  EXPECT_FALSE(PercentDecodeToBytes(u"ab%41", 2, bytes));
  EXPECT_FALSE(PercentDecodeToBytes(u"abc", 2, bytes));
  // A negative limit refuses even empty input, whereas a limit of zero accepts it.
  EXPECT_FALSE(PercentDecodeToBytes(u"", -1, bytes));
  EXPECT_TRUE(PercentDecodeToBytes(u"", 0, bytes));
}

TEST(HtmlBrowserNavigationRules, CaptureSpillsProtectedAndCleansUp) {
  TTempDir dir;
  const uint8_t data[] = {'a', 'b', 'c', 'd', 'e'};
  bool abort = false;
  std::string spilled;
  {
    // The threshold is 4 bytes and the folder sub does not exist yet. It must not appear before
    // data really has to be written to disk.
    THtmlBrowserResponseCapture capture(U(dir.Path() + "/sub"), 4);
    // Three bytes stay below the threshold, so there is neither a temporary file nor a folder. The
    // second argument is the running total including this chunk: 3 here, then 3 + 2 = 5.
    capture.ReceiveData(-1, 3, data, 3, abort);
    EXPECT_TRUE(capture.TempPath().empty());
    EXPECT_TRUE(NavFolderNames(dir.Path()).empty());
    // Five bytes exceed 4, so the capture moves to a file. The three bytes held in memory must go
    // into it first, or ReadBytes below could not return abcde.
    capture.ReceiveData(-1, 5, data + 3, 2, abort);
    spilled = capture.TempPath();
    ASSERT_FALSE(spilled.empty());
    EXPECT_TRUE(fs::path(spilled).filename().string().starts_with(".zefbrowser-"));
    struct stat st {};
    ASSERT_EQ(stat(spilled.c_str(), &st), 0);
    // The mask keeps the permission bits; the spilled file is readable and writable by its owner
    // alone.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    TBytes bytes;
    EXPECT_TRUE(capture.ReadBytes(5, bytes));
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()), "abcde");
    // A limit below the size makes the read fail; it does not return a shortened body.
    EXPECT_FALSE(capture.ReadBytes(4, bytes));
    EXPECT_EQ(capture.Size(), 5);
  }
  // Leaving the scope destroyed the capture, which still owned its file and so deleted it.
  EXPECT_FALSE(fs::exists(spilled));
  std::string kept;
  {
    // With a threshold of 100 the two bytes are still in memory, so PrepareFileForCommit has to
    // write them out to have a path to return. DetachCommittedFile then gives up ownership;
    // otherwise the destructor would remove the file, as in the block above.
    THtmlBrowserResponseCapture capture(U(dir.Path()), 100);
    capture.ReceiveData(-1, 2, data, 2, abort);
    kept = capture.PrepareFileForCommit();
    capture.DetachCommittedFile();
  }
  EXPECT_EQ(ReadText(kept), "ab");
  // A threshold of 0 forces the very first byte to disk, and a blank folder name leaves no place
  // for it, so the call throws.
  THtmlBrowserResponseCapture noFolder(u"  ", 0);
  EXPECT_THROW(noFolder.ReceiveData(-1, 1, data, 1, abort), EInOutError);

  // The sink counts bytes without giving them back. A negative count writes nothing and leaves the
  // position at 5, from which seeking by -2 gives 3. Seeking by -9 from the end stops at 0, and
  // going one past the end gives 6 without changing the size.
  THtmlBrowserSinkStream sink;
  EXPECT_EQ(sink.Write(data, 5), 5);
  EXPECT_EQ(sink.Write(data, -3), 0);
  EXPECT_EQ(sink.Seek(-2, soCurrent), 3);
  EXPECT_EQ(sink.Seek(-9, soEnd), 0);
  EXPECT_EQ(sink.Seek(1, soEnd), 6);
  EXPECT_EQ(sink.Size(), 5);
  char buf[4];
  // Nothing can be read back, although five bytes were written.
  EXPECT_EQ(sink.Read(buf, 4), 0);
}

// Runs the loader against a live server. GoogleTest builds a new fixture for each test, so server,
// folder and cache start afresh each time.
class HtmlBrowserNavigationHttp : public ::testing::Test {
 protected:
  void SetUp() override {
    ZEF_REQUIRE_TOOLS("python3");
    FServer = std::make_unique<THtmlResourceServer>(FDir.Path());
    // A fatal failure in SetUp keeps the test body from running, so no test goes on with a server
    // that has no port.
    ASSERT_FALSE(FServer->Port().empty()) << "server did not start";
    // Only the path is set here; the folder comes into being with the loader's first write.
    FDownloads = FDir.Path() + "/downloads";
    // Routes without Content-Type exercise the check of the bytes. The /big.txt body is 1048577
    // bytes long, one more than 1 MiB, and /doc.pdf has 13 bytes; the limits in the tests are
    // chosen around these two sizes.
    FServer->Routes(R"({
      "/page.html": {"body": "<html><title>P</title></html>", "headers": [["Content-Type", "text/html"]]},
      "/notes.txt": {"body": "a<b", "headers": [["Content-Type", "text/plain; charset=utf-8"]]},
      "/latin1.html": {"body": "<html>\u00e4</html>", "latin1": true,
                       "headers": [["Content-Type", "text/html; charset=ISO-8859-1"]]},
      "/doc.pdf": {"body": "%PDF-1.4 data", "headers": [["Content-Type", "application/pdf"],
                   ["Content-Disposition", "attachment; filename=\"report.pdf\""]]},
      "/files/plain.pdf": {"body": "%PDF-1.4", "headers": [["Content-Type", "application/pdf"]]},
      "/att.txt": {"body": "text", "headers": [["Content-Type", "text/plain"],
                   ["Content-Disposition", "attachment"]]},
      "/untyped-html": {"body": "  <!doctype html><p>hi"},
      "/untyped-bin": {"hex": "00010203"},
      "/empty": {"status": 204},
      "/reset": {"status": 205},
      "/missing": {"status": 404, "body": "<html>not here</html>", "headers": [["Content-Type", "text/html"]]},
      "/moved": {"status": 302, "headers": [["Location", "/page.html"]]},
      "/big.txt": {"body": "a", "repeat": 1048577, "headers": [["Content-Type", "text/plain"]]},
      "/echo": {"echo": true, "body": "plain GET", "headers": [["Content-Type", "text/plain"]]},
      "/see-other": {"status": 303, "headers": [["Location", "/echo"]]},
      "/temporary": {"status": 307, "headers": [["Location", "/echo"]]},
      "/cached.html": {"body": "<html>cached</html>", "headers": [["Content-Type", "text/html"],
                       ["Cache-Control", "max-age=600"]]},
      "/slow.bin": {"body": "0123456789", "stall": 20, "headers": [["Content-Type", "application/pdf"]]}
    })");
  }
  // Both limits default to 4 MiB, well above the bodies in the route table, so a test that passes
  // no limits is not about them.
  bool Navigate(const std::string& APath, THtmlBrowserNavigationResourceResult& AResult, int64_t AMaxDocument = 1 << 22,
                int64_t AMaxDownload = 1 << 22, const THtmlBrowserCancelQuery& ACancel = nullptr) {
    return FLoader.FetchNavigationOrDownload(U(FServer->Url(APath)), U(FDownloads), AResult, AMaxDocument, AMaxDownload,
                                             ACancel);
  }
  // Declared before FServer because members are destroyed in reverse order: the server must be
  // gone before the folder it works in.
  TTempDir FDir;
  std::string FDownloads;
  std::unique_ptr<THtmlResourceServer> FServer;
  // Room for 64 cache entries and 16 MiB.
  THtmlBrowserResourceLoader FLoader{64, 1 << 24};
};

TEST_F(HtmlBrowserNavigationHttp, ResponsesAreShownSavedOrEmpty) {
  // HtmlPart is looked for as a substring and only in documents, since shown plain text comes with
  // a wrapper around it.
  struct TCase {
    std::string Path;
    bool Ok;
    THtmlBrowserNavigationResourceKind Kind;
    std::string Saved;  // file name for downloads
    std::u16string HtmlPart;
  };
  // The rows depend on their order: the second /doc.pdf finds report.pdf taken and becomes report
  // (1).pdf. /att.txt is textual, but its attachment disposition makes it a download. /missing
  // fails despite its HTML body, because its status is 404.
  const TCase cases[] = {
      {"/page.html", true, hbnrkDocument, "", u"<html><title>P</title></html>"},
      {"/notes.txt", true, hbnrkDocument, "", u">a&lt;b</pre>"},
      {"/latin1.html", true, hbnrkDocument, "", u"<html>\u00E4</html>"},
      {"/untyped-html", true, hbnrkDocument, "", u"  <!doctype html><p>hi"},
      {"/moved", true, hbnrkDocument, "", u"<title>P</title>"},
      {"/doc.pdf", true, hbnrkDownload, "report.pdf", u""},
      {"/doc.pdf", true, hbnrkDownload, "report (1).pdf", u""},
      {"/files/plain.pdf", true, hbnrkDownload, "plain.pdf", u""},
      {"/att.txt", true, hbnrkDownload, "att.txt", u""},
      {"/untyped-bin", true, hbnrkDownload, "untyped-bin", u""},
      {"/empty", true, hbnrkNone, "", u""},
      {"/reset", true, hbnrkNone, "", u""},
      {"/missing", false, hbnrkNone, "", u""},
  };
  for (const TCase& c : cases) {
    // A new result for each row, so that nothing left from the row before can satisfy a check.
    THtmlBrowserNavigationResourceResult r;
    EXPECT_EQ(Navigate(c.Path, r), c.Ok) << c.Path;
    EXPECT_EQ(r.Kind, c.Kind) << c.Path;
    if (c.Kind == hbnrkDocument) {
      EXPECT_NE(r.Html.find(c.HtmlPart), std::u16string::npos) << c.Path;
    }
    if (c.Path == "/moved") {
      EXPECT_EQ(r.FinalUrl, U(FServer->Url("/page.html")));
    }
    // /missing also ends with hbnrkNone, so Ok is needed here to pick out just the 204 and 205
    // answers.
    if (c.Kind == hbnrkNone && c.Ok) {
      EXPECT_EQ(r.StatusCode, c.Path == "/empty" ? 204 : 205);
    }
    if (c.Kind == hbnrkDownload) {
      EXPECT_EQ(Utf16ToUtf8(r.Download.FileName), c.Saved) << c.Path;
      EXPECT_EQ(r.Download.FullPath, U(FDownloads + "/" + c.Saved));
      // The reported size is compared with the file on disk, which also proves that the file
      // exists under its final name.
      EXPECT_EQ(r.Download.Size, static_cast<int64_t>(fs::file_size(FDownloads + "/" + c.Saved)));
      struct stat st {};
      ASSERT_EQ(stat(Utf16ToUtf8(r.Download.FullPath).c_str(), &st), 0);
      EXPECT_EQ(st.st_mode & 0777, 0600u);
    }
    // Checked after each row, since documents and failures must leave no temporary file either.
    EXPECT_FALSE(NavHasPartFile(FDownloads)) << c.Path;
  }
  EXPECT_EQ(ReadText(FDownloads + "/report.pdf"), "%PDF-1.4 data");
}

TEST_F(HtmlBrowserNavigationHttp, LargeBodiesAndLimits) {
  THtmlBrowserNavigationResourceResult r;
  // Past the memory threshold the body goes through the temporary file and is still shown.
  ASSERT_TRUE(Navigate("/big.txt", r, 2 << 20, 2 << 20));
  EXPECT_EQ(r.Kind, hbnrkDocument);
  // Strictly greater, because the wrapper for plain text is added to the 1048577 characters.
  EXPECT_GT(r.Html.size(), 1048577u);
  EXPECT_FALSE(NavHasPartFile(FDownloads));
  // A textual body over the document limit fails, whatever the download limit allows.
  EXPECT_FALSE(Navigate("/big.txt", r, 1 << 20, 4 << 20));
  EXPECT_FALSE(NavHasPartFile(FDownloads));
  // The transfer itself stops beyond the larger limit.
  EXPECT_FALSE(Navigate("/big.txt", r, 1000, 1000));
  // The 13 bytes are within the larger limit of 1 MiB, so the transfer may finish. A PDF is saved,
  // though, and the download limit of 4 then refuses it.
  EXPECT_FALSE(Navigate("/doc.pdf", r, 1 << 20, 4));
  EXPECT_TRUE(NavFolderNames(FDownloads).empty());
  // Refused before any request.
  const size_t before = FServer->Requests().size();
  // Four different preconditions fail in turn: the file: scheme, a blank folder, the method PUT
  // and a document limit of zero. The request count at the end shows that none of them reached the
  // server.
  EXPECT_FALSE(FLoader.FetchNavigationOrDownload(u"file:///etc/passwd", U(FDownloads), r, 10, 10, nullptr));
  EXPECT_FALSE(FLoader.FetchNavigationOrDownload(U(FServer->Url("/page.html")), u" ", r, 10, 10, nullptr));
  EXPECT_FALSE(FLoader.FetchNavigationRequest(U(FServer->Url("/page.html")), U(FDownloads), u"PUT", u"", {}, r, 10, 10,
                                              nullptr));
  EXPECT_FALSE(Navigate("/page.html", r, 0, 10));
  EXPECT_EQ(FServer->Requests().size(), before);
}

TEST_F(HtmlBrowserNavigationHttp, PostsBypassTheCacheAndGetsShareIt) {
  THtmlBrowserNavigationResourceResult r;
  const std::string body = "q=a+b&x=%C3%A4";
  // The lower-case method and the blanks around the content type are deliberate; both must be
  // normalised before sending.
  ASSERT_TRUE(FLoader.FetchNavigationRequest(U(FServer->Url("/echo")), U(FDownloads), u"post",
                                             u" application/x-www-form-urlencoded ", TBytes(body.begin(), body.end()),
                                             r, 1 << 20, 1 << 20, nullptr));
  // The server echoes the content type, a line break and the body. The ampersand appears as &amp;
  // because the echo is plain text shown as HTML.
  EXPECT_NE(r.Html.find(u"application/x-www-form-urlencoded\nq=a+b&amp;x=%C3%A4"), std::u16string::npos);
  EXPECT_EQ(FLoader.CacheEntryCount(), 0u);
  // After 303 the form's answer is fetched with GET; 307 sends the form again.
  ASSERT_TRUE(FLoader.FetchNavigationRequest(U(FServer->Url("/see-other")), U(FDownloads), u"POST", u"text/plain",
                                             TBytes(body.begin(), body.end()), r, 1 << 20, 1 << 20, nullptr));
  // The route answers plain GET instead of echoing a form, which shows that method and body were
  // dropped after the 303.
  EXPECT_NE(r.Html.find(u">plain GET</pre>"), std::u16string::npos) << Utf16ToUtf8(r.Html);
  EXPECT_EQ(r.FinalUrl, U(FServer->Url("/echo")));
  ASSERT_TRUE(FLoader.FetchNavigationRequest(U(FServer->Url("/temporary")), U(FDownloads), u"POST", u"text/plain",
                                             TBytes(body.begin(), body.end()), r, 1 << 20, 1 << 20, nullptr));
  // The content type directly follows the opening tag, so both it and the body survived the 307
  // unchanged.
  EXPECT_NE(r.Html.find(u">text/plain\nq=a+b&amp;x=%C3%A4</pre>"), std::u16string::npos) << Utf16ToUtf8(r.Html);
  EXPECT_EQ(FLoader.CacheEntryCount(), 0u);
  // A fresh document stored by a plain document fetch answers a GET navigation without a request.
  std::u16string text, finalUrl;
  // Its max-age of 600 keeps the stored entry fresh for the rest of the test, so the counts below
  // depend on the method alone.
  ASSERT_TRUE(FLoader.FetchDocument(U(FServer->Url("/cached.html")), text, finalUrl, nullptr));
  ASSERT_TRUE(Navigate("/cached.html", r));
  EXPECT_EQ(r.Html, u"<html>cached</html>");
  EXPECT_EQ(FServer->Count("/cached.html"), 1);
  // A POST to it goes out again.
  ASSERT_TRUE(FLoader.FetchNavigationRequest(U(FServer->Url("/cached.html")), U(FDownloads), u"POST", u"", {}, r,
                                             1 << 20, 1 << 20, nullptr));
  // The entry was still fresh, so a second request can only mean that the POST did not read the
  // cache.
  EXPECT_EQ(FServer->Count("/cached.html"), 2);
}

TEST_F(HtmlBrowserNavigationHttp, CancelsLeaveNoFiles) {
  THtmlBrowserNavigationResourceResult r;
  // A cancel that comes once the file has its name takes the file away again.
  auto savedFileSeen = [&] {
    for (const std::string& n : NavFolderNames(FDownloads))
      if (!n.starts_with(".")) return true;
    return false;
  };
  EXPECT_FALSE(Navigate("/doc.pdf", r, 1 << 20, 1 << 20, savedFileSeen));
  EXPECT_EQ(r.Kind, hbnrkNone);
  // The list includes names with a leading dot, so both the saved file and the temporary one must
  // be gone.
  EXPECT_TRUE(NavFolderNames(FDownloads).empty());
  // A cancel during a stalled body ends the transfer.
  std::atomic<bool> cancel{false};
  // The flag is set from another thread while this one is inside the download, hence the atomic.
  std::thread trigger([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    cancel = true;
  });
  THtmlBrowserDownloadResult d;
  // EXPECT and not ASSERT: an early return would skip the join, and destroying a thread that is
  // still joinable terminates the process.
  EXPECT_FALSE(FLoader.DownloadToDirectory(U(FServer->Url("/slow.bin")), U(FDownloads), d, 1 << 20, u"", [&] {
    return cancel.load();
  }));
  trigger.join();
  EXPECT_TRUE(NavFolderNames(FDownloads).empty());
}

TEST_F(HtmlBrowserNavigationHttp, DownloadsNameAndSizeTheirFiles) {
  THtmlBrowserDownloadResult d;
  // The header's name wins over the fallback, which wins over the URL's.
  ASSERT_TRUE(FLoader.DownloadToDirectory(U(FServer->Url("/doc.pdf")), U(FDownloads), d, 1 << 20, u"fallback.bin",
                                          nullptr));
  EXPECT_EQ(d.FileName, u"report.pdf");
  EXPECT_EQ(d.MimeType, u"application/pdf");
  EXPECT_EQ(d.Size, 13);
  ASSERT_TRUE(FLoader.DownloadToDirectory(U(FServer->Url("/files/plain.pdf")), U(FDownloads), d, 1 << 20,
                                          u"fallback.bin", nullptr));
  EXPECT_EQ(d.FileName, u"fallback.bin");
  ASSERT_TRUE(FLoader.DownloadToDirectory(U(FServer->Url("/files/plain.pdf")), U(FDownloads), d, 1 << 20, u"", nullptr));
  EXPECT_EQ(d.FileName, u"plain.pdf");
  ASSERT_TRUE(FLoader.DownloadToDirectory(U(FServer->Url("/moved")), U(FDownloads), d, 1 << 20, u"", nullptr));
  // The name comes from the address after the redirect, not from /moved.
  EXPECT_EQ(d.FileName, u"page.html");
  EXPECT_EQ(d.FinalUrl, U(FServer->Url("/page.html")));
  struct stat st {};
  ASSERT_EQ(stat(Utf16ToUtf8(d.FullPath).c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  EXPECT_EQ(d.Size, static_cast<int64_t>(st.st_size));
  // Failures: a bad status, a body over the maximum, a local file.
  EXPECT_FALSE(FLoader.DownloadToDirectory(U(FServer->Url("/missing")), U(FDownloads), d, 1 << 20, u"", nullptr));
  // The body has 13 bytes and the maximum is 5.
  EXPECT_FALSE(FLoader.DownloadToDirectory(U(FServer->Url("/doc.pdf")), U(FDownloads), d, 5, u"", nullptr));
  // This file really exists, saved by the first download above, so the refusal is due to the
  // scheme and not to a missing file.
  EXPECT_FALSE(FLoader.DownloadToDirectory(U("file://" + FDownloads + "/report.pdf"), U(FDownloads), d, 100, u"",
                                           nullptr));
  // data: URLs.
  ASSERT_TRUE(FLoader.DownloadToDirectory(u"data:,hello", U(FDownloads), d, 100, u"", nullptr));
  // A data: URL offers no name, so without a fallback a fixed one is used. The status is 200
  // although no server was asked.
  EXPECT_EQ(d.FileName, u"download");
  EXPECT_EQ(d.MimeType, u"text/plain");
  EXPECT_EQ(d.Size, 5);
  EXPECT_EQ(d.StatusCode, 200);
  ASSERT_TRUE(FLoader.DownloadToDirectory(u"data:,hello", U(FDownloads), d, 100, u"greeting.txt", nullptr));
  EXPECT_EQ(ReadText(FDownloads + "/greeting.txt"), "hello");
  EXPECT_FALSE(FLoader.DownloadToDirectory(u"data:hello", U(FDownloads), d, 100, u"", nullptr));
  // Eight base64 characters decode to the five bytes of hello, one over the maximum of 4.
  EXPECT_FALSE(FLoader.DownloadToDirectory(u"data:;base64,aGVsbG8=", U(FDownloads), d, 4, u"", nullptr));
  EXPECT_FALSE(NavHasPartFile(FDownloads));
  // Six downloads succeeded, each under a different name, so there is no numbered copy, and none
  // of the failures left a file. The order matches the sorted listing.
  const std::vector<std::string> expected{"download", "fallback.bin", "greeting.txt", "page.html", "plain.pdf",
                                          "report.pdf"};
  EXPECT_EQ(NavFolderNames(FDownloads), expected);
}

}  // namespace
