/*
 * Checks how a download gets its name and its place: a name is read from the Content-Disposition
 * header or the URL, cleaned for use as a file name, and given to a finished temporary file that
 * moves into the folder. One table of headers serves two tests, one against fixed expectations and
 * one against Python's mail parser. The last tests move real files and show that a taken name
 * leads to a numbered one, even when several threads want the same name.
 */
#include "htmlviewer/prepare/uHtmlViewerBrowserDownloadNames.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <set>
#include <thread>

#include "platform/rtl/zefRtl.Json.h"
#include "platform/rtl/zefRtl.Unicode.h"
#include "tests/htmlviewer/HtmlTestSupport.h"

using namespace zef::html;
using namespace zef::test;

namespace {

// When Found is false, Name must be empty, because the test compares the returned text in both
// cases.
struct TDispositionCase {
  std::string Header;
  bool Found;
  std::string Name;  // UTF-8
};

// The Part's cases and the examples of RFC 6266 section 5.
const TDispositionCase kDispositionCases[] = {
    {"Attachment; filename=example.html", true, "example.html"},
    {"INLINE; FILENAME= \"an example.html\"", true, "an example.html"},
    {"attachment; filename*= UTF-8''%e2%82%ac%20rates", true, "\xE2\x82\xAC rates"},
    {"attachment; filename=\"EURO rates\"; filename*=utf-8''%e2%82%ac%20rates", true, "\xE2\x82\xAC rates"},
    {"attachment; filename*=UTF-8''na%C3%AFve.txt", true, "na\xC3\xAFve.txt"},
    {"attachment; filename*=ISO-8859-1''na%EFve.txt; filename=plain.txt", true, "plain.txt"},
    {"attachment; filename*=UTF-8''na\xC3\xAFve.txt; filename=plain.txt", true, "plain.txt"},
    {"attachment; filename*=UTF-8''%C3; filename=plain.txt", true, "plain.txt"},
    {"attachment; filename*=UTF-8''%G1; filename=plain.txt", true, "plain.txt"},
    {"attachment; filename*=''x.txt; filename=plain.txt", true, "plain.txt"},
    {"attachment; filename*=\"UTF-8''x.txt\"; filename=plain.txt", true, "plain.txt"},
    {"attachment; filename=\"say \\\"hi\\\".txt\"", true, "say \"hi\".txt"},
    {"attachment; filename=a.txt; filename=b.txt", false, ""},
    {"attachment; filename*=UTF-8''a.txt; filename*=UTF-8''b.txt", false, ""},
    {"attachment; filename*=UTF-8''a.txt; filename*=UTF-8''b.txt; filename=c.txt", true, "c.txt"},
    {"attachment; filename=\"\"", false, ""},
    {"attachment; filename=", false, ""},
    {"attachment; filename=\"open.txt", false, ""},
    {"attachment; filename=\"bad\\\"", false, ""},
    {"attachment", false, ""},
    {"inline; name=x.txt", false, ""},
};

TEST(HtmlDownloadNames, ContentDispositionTable) {
  // The rows fix the order of choice. A filename* that decodes as UTF-8 wins over filename,
  // wherever it stands; one that is malformed or in another charset is passed over and filename is
  // used. Two plain filename parameters refuse the header, while two filename* cancel each other
  // and leave a plain one, as in the row that yields c.txt.
  for (const TDispositionCase& c : kDispositionCases) {
    // Declared inside the loop so that a name left from an earlier row cannot satisfy the check.
    std::u16string name;
    EXPECT_EQ(TryGetContentDispositionFileName(Utf8ToUtf16(c.Header), name), c.Found) << c.Header;
    EXPECT_EQ(Utf16ToUtf8(name), c.Name) << c.Header;
  }
  std::u16string name;
  // The name is refused as too long, not shortened.
  EXPECT_FALSE(TryGetContentDispositionFileName(u"attachment; filename=" + std::u16string(8200, u'a'), name));
  // 4100 characters but 8200 UTF-8 bytes.
  EXPECT_FALSE(TryGetContentDispositionFileName(u"attachment; filename=" + std::u16string(4100, u'\u00E4'), name));
}

// Python's mail parser reads the same headers; where both find a name they must agree. It
// differs on purpose where it takes the first of two parameters, prefers filename to filename*
// and decodes other charsets, which are refused here.
TEST(HtmlDownloadNames, AgreesWithPythonsMailParser) {
  ZEF_REQUIRE_TOOLS("python3");
  TTempDir dir;
  // An exception becomes None instead of ending the script, so the output keeps one entry per
  // header and stays in step with the table.
  std::string script =
      "import email.message, json, sys\n"
      "out = []\n"
      "for h in json.load(open(sys.argv[1], encoding='utf-8')):\n"
      "    m = email.message.Message()\n"
      "    m['Content-Disposition'] = h\n"
      "    try:\n"
      "        out.append(m.get_filename())\n"
      "    except Exception:\n"
      "        out.append(None)\n"
      "print(json.dumps(out))\n";
  WriteText(dir.File("cd.py"), script);
  std::string list = "[";
  for (const TDispositionCase& c : kDispositionCases) {
    if (list.size() > 1) list += ",";
    list += JsonQuote(c.Header);
  }
  WriteText(dir.File("cases.json"), list + "]");
  const TRunResult r = RunProgram({"/usr/bin/python3", dir.File("cd.py"), dir.File("cases.json")});
  ASSERT_EQ(r.ExitCode, 0) << r.Output;
  TJsonValue names;
  ASSERT_TRUE(JsonTryParse(r.Output, names)) << r.Output;
  // The loop below pairs the two lists by index, which is only valid when they have the same
  // length.
  ASSERT_EQ(names.Count(), std::size(kDispositionCases));
  // Headers where Python's answer differs by design (ambiguous headers, raw non-UTF-8 bytes).
  const std::set<std::string> kDiffering = {
      "attachment; filename=\"EURO rates\"; filename*=utf-8''%e2%82%ac%20rates",  // Python takes filename
      "attachment; filename*=ISO-8859-1''na%EFve.txt; filename=plain.txt",
      "attachment; filename*=UTF-8''%C3; filename=plain.txt",
      "attachment; filename*=UTF-8''%G1; filename=plain.txt",
      "attachment; filename*=''x.txt; filename=plain.txt",
      "attachment; filename*=\"UTF-8''x.txt\"; filename=plain.txt",
      "attachment; filename*=UTF-8''na\xC3\xAFve.txt; filename=plain.txt",
      "attachment; filename*=UTF-8''a.txt; filename*=UTF-8''b.txt; filename=c.txt",
      "attachment; filename=\"open.txt",
      "attachment; filename=\"bad\\\""};
  int compared = 0;
  for (size_t i = 0; i < std::size(kDispositionCases); ++i) {
    const TDispositionCase& c = kDispositionCases[i];
    const TJsonValue& py = names.Item(i);
    // A row is compared only if both parsers found a name and no deliberate difference is listed
    // for it. The check after the loop guards against every row being skipped.
    if (!c.Found || py.IsNull() || kDiffering.count(c.Header)) continue;
    EXPECT_EQ(py.AsString(), c.Name) << c.Header;
    ++compared;
  }
  EXPECT_GT(compared, 0);  // the oracle judged something
}

TEST(HtmlDownloadNames, Rfc5987AndQuotedStrings) {
  std::u16string text;
  // The charset matches without case, the language between the quotes is ignored, and %41 decodes
  // to "A".
  EXPECT_TRUE(DecodeRfc5987Value(u"utf-8'de'%41b", text));
  EXPECT_EQ(text, u"Ab");
  // In turn: no value, a missing second quote, no charset, an escape cut short, bytes that are not
  // valid UTF-8, and a raw non-ASCII character.
  for (const char16_t* bad : {u"UTF-8''", u"UTF-8'x", u"'x'y", u"UTF-8''%4", u"UTF-8''%C3%28", u"UTF-8''\u00E4"})
    EXPECT_FALSE(DecodeRfc5987Value(bad, text)) << Utf16ToUtf8(bad);
  EXPECT_TRUE(UnquoteHeaderString(u"\"a\\\\b\"", text));
  EXPECT_EQ(text, u"a\\b");
  // An empty quoted string is valid at this level; it is the header lookup that refuses an empty
  // file name.
  EXPECT_TRUE(UnquoteHeaderString(u"\"\"", text));
  EXPECT_FALSE(UnquoteHeaderString(u"\"", text));
  // The last quote is escaped and so belongs to the text, which leaves the string without an end.
  EXPECT_FALSE(UnquoteHeaderString(u"\"ab\\\"", text));
}

TEST(HtmlDownloadNames, NamesFromUrls) {
  // Query and fragment are cut off and the last path segment is decoded. An empty result means the
  // URL offers no name: the path ends in a slash or is absent, the bytes are not UTF-8, or a raw
  // blank makes the URL invalid.
  const std::pair<const char16_t*, const char16_t*> cases[] = {
      {u"https://h/a/b/report%20final.pdf?x=1#f", u"report final.pdf"},
      {u"https://h/a/na%C3%AFve.txt", u"na\u00EFve.txt"},
      {u"https://h/a/", u""},
      {u"https://h", u""},
      {u"https://h/%FF.bin", u""},
      {u"https://h/a b", u""},
  };
  for (const auto& [url, name] : cases) EXPECT_EQ(FileNameFromUrl(url), name) << Utf16ToUtf8(url);
}

TEST(HtmlDownloadNames, SanitisingTable) {
  // This is 300 characters long. Cutting to 180 leaves 178 x, a blank and a dot, and those last
  // two must go as well, so the end has to be trimmed after the cut and not only before it.
  const std::u16string longName = std::u16string(178, u'x') + u" .pdf" + std::u16string(117, u'y');
  // Both kinds of slash end a folder part, and only the last part counts. Reserved device names
  // get an underscore in front whatever their case or extension, but lpt0 and console are not
  // reserved. Control characters, invisible direction marks and characters such as ":" each become
  // one underscore. A name made only of dots and blanks comes out empty.
  const std::pair<std::u16string, std::u16string> cases[] = {
      {u"  report.pdf  ", u"report.pdf"},
      {u"../../x.sh", u"x.sh"},
      {u"..\\..\\x.sh", u"x.sh"},
      {u"...", u""},
      {u"..", u""},
      {u" . ", u""},
      {u".bashrc", u"_bashrc"},
      {u"CON.txt", u"_CON.txt"},
      {u"con", u"_con"},
      {u"Com7.log", u"_Com7.log"},
      {u"lpt0.txt", u"lpt0.txt"},
      {u"console.txt", u"console.txt"},
      {u"evil\u202Etxt.exe", u"evil_txt.exe"},
      {u"\uFEFFbom.txt", u"_bom.txt"},
      {u"a\u200Eb\u2066c\u061C", u"a_b_c_"},
      {u"a:b*c?d|e\"f<g>h", u"a_b_c_d_e_f_g_h"},
      {u"tab\there\x7f", u"tab_here_"},
      {u"name. . .", u"name"},
      {std::u16string(300, u'n'), std::u16string(180, u'n')},
      {longName, std::u16string(178, u'x')},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(SanitizeDownloadFileName(in), out) << Utf16ToUtf8(in);
  // Each candidate is judged after cleaning: ".." cleans to nothing, so the second is taken, and
  // when both come out empty the fixed name "download" is used.
  EXPECT_EQ(ChooseDownloadFileName(u"..", u"b.txt"), u"b.txt");
  EXPECT_EQ(ChooseDownloadFileName(u"", u"///"), u"download");
  EXPECT_EQ(ChooseDownloadFileName(u"a.txt", u"b.txt"), u"a.txt");
}

// The temporary file is placed in the target folder itself, so the moves below stay within one
// file system.
std::string MakeTemp(const TTempDir& ADir, const std::string& AName, const std::string& AText) {
  const std::string p = ADir.File(AName);
  WriteText(p, AText);
  return p;
}

TEST(HtmlDownloadNames, UniqueTargetsCountUpAndNeverReplace) {
  TTempDir dir;
  const std::string folder = dir.Path();
  WriteText(folder + "/a.pdf", "old");
  WriteText(folder + "/a (1).pdf", "old1");
  // a.pdf and a (1).pdf are taken, so the count reaches 2. The number goes before the extension,
  // or at the end when there is none, as with notes.
  EXPECT_EQ(MoveToUniqueDownloadTarget(MakeTemp(dir, ".t1.part", "new"), folder, u"a.pdf"), folder + "/a (2).pdf");
  EXPECT_EQ(ReadText(folder + "/a.pdf"), "old");
  EXPECT_EQ(ReadText(folder + "/a (2).pdf"), "new");
  EXPECT_EQ(MoveToUniqueDownloadTarget(MakeTemp(dir, ".t2.part", "n"), folder, u"notes"), folder + "/notes");
  EXPECT_EQ(MoveToUniqueDownloadTarget(MakeTemp(dir, ".t3.part", "n"), folder, u"notes"), folder + "/notes (1)");
  EXPECT_FALSE(std::filesystem::exists(dir.File(".t3.part")));
  // A name that leaves the folder is refused before anything moves.
  const std::string temp = MakeTemp(dir, ".t4.part", "x");
  EXPECT_THROW(MoveToUniqueDownloadTarget(temp, folder, u"../escape.txt"), EInOutError);
  EXPECT_THROW(MoveToUniqueDownloadTarget(temp, folder, u"sub/x.txt"), EInOutError);
  EXPECT_THROW(MoveToUniqueDownloadTarget(temp, folder, u".."), EInOutError);
  // After a refusal the temporary file is still there, so the caller keeps the data.
  EXPECT_TRUE(std::filesystem::exists(temp));
  // A missing source is the caller's failure, not a taken name.
  EXPECT_THROW(MoveToUniqueDownloadTarget(dir.File("missing"), folder, u"m.txt"), EInOutError);
}

TEST(HtmlDownloadNames, RacingWritersKeepBothFiles) {
  TTempDir dir;
  constexpr int kWriters = 8;
  // targets has its full size from the start, so each thread writes its own element and no lock is
  // needed.
  std::vector<std::string> temps, targets(kWriters);
  for (int i = 0; i < kWriters; ++i) temps.push_back(MakeTemp(dir, ".w" + std::to_string(i) + ".part", std::to_string(i)));
  std::vector<std::thread> threads;
  // All temporary files exist before the first thread starts, so temps no longer changes while it
  // is read. The index is captured by value because the loop goes on changing it.
  for (int i = 0; i < kWriters; ++i)
    threads.emplace_back([&, i] { targets[i] = MoveToUniqueDownloadTarget(temps[i], dir.Path(), u"same.bin"); });
  // The targets may be read only after every thread has finished writing its own.
  for (std::thread& t : threads) t.join();
  std::set<std::string> distinct(targets.begin(), targets.end());
  EXPECT_EQ(distinct.size(), static_cast<size_t>(kWriters));
  std::set<std::string> contents;
  // Each writer's file holds its own number, so eight different contents prove that no file was
  // overwritten, which distinct names alone would not show.
  for (const std::string& t : targets) contents.insert(ReadText(t));
  EXPECT_EQ(contents.size(), static_cast<size_t>(kWriters));
}

}  // namespace
