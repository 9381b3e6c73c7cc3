/*
 * Builds small PDFs in memory, loads, edits and saves them, and judges the saved bytes from two
 * sides: qpdf run as an outside program, and a second load by the same document class. An
 * incremental save must leave the input as an exact prefix, so those tests cut it off and examine
 * what was appended. A full rewrite may renumber, compress and drop objects, so there the pages,
 * text, titles and stream data are compared instead. Later tests look at the slots after a save to
 * see which streams are still loaded. Object numbers written in the tests follow from the order of
 * the texts handed to MakePdf, counted from 1.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <regex>

#include "pdf/core/zefPdf.Crypt.h"
#include "pdf/core/zefPdf.Document.h"
#include "pdf/core/zefPdf.Filters.h"
#include "pdf/core/zefPdf.Parser.h"
#include "pdf/text/zefPdf.Text.h"
#include "platform/rtl/zefRtl.Hash.h"
#include "tests/common/TestSupport.h"

namespace zefPdf_Document_Save_test {

using namespace zef::test;

namespace {

// Its length goes into the /Length of object 4 and its text is searched for in saved files, so it
// can be changed here alone. At 46 bytes it stays below the size from which a save compresses a
// stream.
const std::string kContent = "BT /F1 12 Tf 20 100 Td (Hallo Speichern) Tj ET";

// 1 catalog, 2 page tree, 3 page, 4 content, 5 info, 6 unreachable, 7 a string the
// catalog refers to.
std::string SampleText() {
  // The position in this list is the object number that the references use. Inserting an entry
  // shifts the later ones, and with them the numbers 1, 2, 5 and 7 the tests ask for directly.
  return MakePdf({"<</Type/Catalog/Pages 2 0 R/Seven 7 0 R>>", "<</Type/Pages/Kids[3 0 R]/Count 1>>",
                  "<</Type/Page/Parent 2 0 R/MediaBox[0 0 200 200]/Contents 4 0 R/Resources<<>>>>",
                  "<</Length " + std::to_string(kContent.size()) + ">>\nstream\n" + kContent + "\nendstream",
                  "<</Title(Alt)/Producer(Test)>>", "<</Unreachable true>>", "(seven)"},
                 "/Info 5 0 R");
}

TBytes Sample() { return ToBytes(SampleText()); }

// qpdf --check on the bytes; returns the exit code (0 clean, 3 warnings, 2 errors).
TRunResult QpdfCheck(const TBytes& pdf, const std::string& password = "") {
  TTempDir dir;
  WriteAllBytes(dir.File("c.pdf"), pdf);
  std::vector<std::string> argv = {"qpdf"};
  // An empty password adds no option at all, so a file encrypted with an empty user password is
  // checked the way a reader without a password would open it.
  if (!password.empty()) argv.push_back("--password=" + password);
  argv.insert(argv.end(), {"--check", dir.File("c.pdf")});
  return RunProgram(argv);
}

// A macro, not a function, so that a failure is reported at the line of the test using it. The ##
// drops the comma when no password is given, and the do/while makes it one statement that can
// follow an if without braces. It uses EXPECT, so the test goes on and the later checks still
// report.
#define EXPECT_QPDF_CLEAN(bytes, ...)                     \
  do {                                                    \
    TRunResult r_ = QpdfCheck(bytes, ##__VA_ARGS__);      \
    EXPECT_EQ(r_.ExitCode, 0) << r_.Output;               \
  } while (0)

// The bytes of the file after its first n bytes.
std::string Tail(const TBytes& all, size_t n) { return std::string(all.begin() + static_cast<ptrdiff_t>(n), all.end()); }

// The size is compared first: std::equal walks the whole prefix and would read past the end of a
// shorter file.
bool StartsWith(const TBytes& all, const TBytes& prefix) {
  return all.size() >= prefix.size() && std::equal(prefix.begin(), prefix.end(), all.begin());
}

// Passes the input through qpdf with the given options, which come before the two file names.
// Options after --encrypt must therefore be closed by the caller with "--", or qpdf would take the
// file names for encryption arguments.
TBytes RunQpdf(std::vector<std::string> args, const TBytes& in) {
  TTempDir dir;
  WriteAllBytes(dir.File("in.pdf"), in);
  std::vector<std::string> argv = {"qpdf"};
  argv.insert(argv.end(), args.begin(), args.end());
  argv.insert(argv.end(), {dir.File("in.pdf"), dir.File("out.pdf")});
  TRunResult r = RunProgram(argv);
  // ASSERT_EQ cannot stand here, as it returns without a value and this function has one to
  // return. A failed run is noted, and the caller goes on with whatever output exists, or with no
  // bytes.
  EXPECT_EQ(r.ExitCode, 0) << r.Output;
  return FileExists(dir.File("out.pdf")) ? ReadAllBytes(dir.File("out.pdf")) : TBytes{};
}

std::string TitleOf(TpdfDocument& doc) {
  TpdfDict* info = doc.InfoDict(false);
  return info ? info->TextValue("Title", "") : std::string("<none>");
}

class SaveTest : public ::testing::Test {
 protected:
  // Runs before the body of each TEST_F on this fixture. Tests declared with plain TEST do not
  // pass through here and name the tools themselves where they use qpdf.
  void SetUp() override {
    ZEF_REQUIRE_TOOLS("qpdf");
  }
};

}  // namespace

// ---- incremental update ---------------------------------------------------------

TEST_F(SaveTest, IncrementalOfUnchangedDocumentAppendsEmptySection) {
  // The page count is asked before the save, so objects that were merely read must not show up as
  // changed.
  const TBytes in = Sample();
  auto doc = TpdfDocument::LoadFromBytes(in);
  ASSERT_EQ(doc->PageCount(), 1);
  TBytes out = doc->SaveToBytes(TpdfSaveOptions::Incremental());
  ASSERT_TRUE(StartsWith(out, in));
  const std::string tail = Tail(out, in.size());
  // regex_match has to cover the whole tail, so one additional object would fail it. The table
  // holds just entry 0, the head of the free list. "f\r\n" ends it with two characters because a
  // table entry is exactly 20 bytes: 10 digits, space, 5 digits, space, letter, line end.
  EXPECT_TRUE(std::regex_match(tail, std::regex("xref\n0 1\n0000000000 65535 f\r\ntrailer\n<</Size \\d+/Root 1 0 R/Info 5 0 R"
                                                "/Prev \\d+>>\nstartxref\n\\d+\n%%EOF\n")))
      << tail;
  EXPECT_QPDF_CLEAN(out);
}

TEST_F(SaveTest, IncrementalWritesChangedObjectsOnly) {
  const TBytes in = Sample();
  {
    auto doc = TpdfDocument::LoadFromBytes(in);
    doc->InfoDict(false)->PutText("Title", "Neu");
    TBytes out = doc->SaveToBytes(TpdfSaveOptions::Incremental());
    ASSERT_TRUE(StartsWith(out, in));
    const std::string tail = Tail(out, in.size());
    // rfind with position 0 can match at the very start alone, so this is a prefix test. The table
    // then has two subsections, "0 1" for the free head and "5 1" for the info dictionary, as
    // numbers 1 to 4 are left out and a subsection must be contiguous.
    EXPECT_EQ(tail.rfind("5 0 obj\n<</Title (Neu)/Producer (Test)>>\nendobj\nxref\n0 1\n0000000000 65535 f\r\n5 1\n", 0), 0u)
        << tail;
    EXPECT_QPDF_CLEAN(out);
    auto again = TpdfDocument::LoadFromBytes(out);
    EXPECT_EQ(TitleOf(*again), "Neu");
    // A second save sees nothing changed any more.
    TBytes out2 = doc->SaveToBytes(TpdfSaveOptions::Incremental());
    // The free head followed directly by "trailer" is a section that lists no object. It is
    // searched for anywhere in the tail, so the check does not depend on what stands before that
    // section.
    EXPECT_NE(Tail(out2, in.size()).find("xref\n0 1\n0000000000 65535 f\r\ntrailer"), std::string::npos);
  }
  {
    // Objects 1 and 2 adjoin entry 0, so the three entries must share one subsection "0 3": the
    // free head and two offsets in use. Separate subsections would fail the pattern.
    auto doc = TpdfDocument::LoadFromBytes(in);
    PdfCast<TpdfDict>(doc->GetObject(1))->PutName("PageMode", "UseOutlines");
    PdfCast<TpdfDict>(doc->GetObject(2))->PutInt("Extra", 1);
    TBytes out = doc->SaveToBytes(TpdfSaveOptions::Incremental());
    const std::string tail = Tail(out, in.size());
    EXPECT_TRUE(std::regex_search(tail, std::regex("xref\n0 3\n0000000000 65535 f\r\n\\d{10} 00000 n\r\n\\d{10} 00000 n\r\ntrailer")))
        << tail;
    EXPECT_QPDF_CLEAN(out);
  }
}

TEST_F(SaveTest, IncrementalDeleteAndAdd) {
  const TBytes in = Sample();
  auto doc = TpdfDocument::LoadFromBytes(in);
  // Loads the string first, so the deletion meets an object that is already in memory and not just
  // an entry of the table.
  doc->GetObject(7);
  doc->DeleteObject(7);
  // Takes the reference out of the catalog as well; otherwise the saved file would still point to
  // the deleted number.
  PdfCast<TpdfDict>(doc->GetObject(1))->Remove("Seven");
  auto added = doc->AddRef(TpdfString::FromAscii("neu"));
  PdfCast<TpdfDict>(doc->GetObject(1))->Put("New", std::move(added));
  TBytes out = doc->SaveToBytes(TpdfSaveOptions::Incremental());
  const std::string tail = Tail(out, in.size());
  // A deleted object is written as a free entry: next free object 0, and the generation raised
  // from 0 to 1 for a later use of the number. Leaving the entry out would let the older section
  // show through, and object 7 would come back on loading.
  EXPECT_NE(tail.find("7 1\n0000000000 00001 f\r\n"), std::string::npos) << tail;
  EXPECT_QPDF_CLEAN(out);
  auto again = TpdfDocument::LoadFromBytes(out);
  EXPECT_EQ(again->GetObject(7), nullptr);
  auto* catalog = again->Catalog();
  ASSERT_TRUE(catalog);
  auto* s = PdfCast<TpdfString>(again->DictGet(catalog, "New"));
  ASSERT_TRUE(s);
  EXPECT_EQ(s->Bytes(), PdfBytes("neu"));
}

TEST_F(SaveTest, IncrementalAfterCrossReferenceStream) {
  // Object streams can be located through a cross-reference stream but not through a classic
  // table, so this option makes qpdf write the kind of section the test needs.
  const TBytes in = RunQpdf({"--object-streams=generate"}, Sample());
  auto doc = TpdfDocument::LoadFromBytes(in);
  ASSERT_TRUE(doc->LastXrefIsStream());
  // Read before the save, because /Prev has to name the section the loaded file ended with,
  // whatever the document holds afterwards.
  const int64_t oldXref = doc->LastXref();
  // The info dictionary sits in an object stream: it is written with generation 0.
  TpdfDict* info = doc->InfoDict(false);
  ASSERT_TRUE(info);
  const int32_t infoNum = doc->ObjectNumber(info);
  // Makes sure the case is the intended one: were the info dictionary a plain object in the file,
  // the test would pass without touching the compressed path.
  ASSERT_EQ(doc->Slots()[static_cast<size_t>(infoNum)].Kind, xkCompressed);
  info->PutText("Title", "Aus dem Objektstrom");
  TBytes out = doc->SaveToBytes(TpdfSaveOptions::Incremental());
  ASSERT_TRUE(StartsWith(out, in));
  const std::string tail = Tail(out, in.size());
  EXPECT_EQ(tail.rfind(std::to_string(infoNum) + " 0 obj\n", 0), 0u) << tail;
  // Finds the first number above the last slot in use, which is where the new cross-reference
  // stream is expected. With ten slots of which 8 and 9 are empty, the loop stops at 8. It ends at
  // the info slot at the latest, as that one is in use.
  int32_t xrefNum = static_cast<int32_t>(doc->Slots().size());
  while (doc->Slots()[static_cast<size_t>(xrefNum - 1)].Kind == xkNone) --xrefNum;
  EXPECT_NE(tail.find(std::to_string(xrefNum) + " 0 obj\n<<"), std::string::npos) << tail;
  // The update must chain to the old section; without the link, objects that were not rewritten
  // could not be found.
  EXPECT_NE(tail.find("/Prev " + std::to_string(oldXref)), std::string::npos) << tail;
  EXPECT_NE(tail.find("/Type /XRef"), std::string::npos);
  EXPECT_QPDF_CLEAN(out);
  auto again = TpdfDocument::LoadFromBytes(out);
  EXPECT_EQ(TitleOf(*again), "Aus dem Objektstrom");
  EXPECT_EQ(again->PageCount(), 1);
}

// Objects are compared with the file's own definitions only when a save asks: every object
// read (plain, from object streams, decrypted) counts as unchanged, the one edited does not.
TEST_F(SaveTest, IncrementalComparesLoadedObjectsWithTheFile) {
  // One way of storing the same sample. Empty QpdfArgs means the sample goes in without a run of
  // qpdf, and Password opens both the input and the saved file.
  struct TCase {
    const char* Name;
    std::vector<std::string> QpdfArgs;
    std::string Password;
    bool OwnWriting = false;  // a file this program wrote: compared as bytes
  };
  const std::vector<TCase> cases = {
      {"classic table", {}, ""},
      {"written by this program", {}, "", true},
      {"object streams", {"--object-streams=generate"}, ""},
      {"AES-128", {"--encrypt", "u", "o", "128", "--use-aes=y", "--"}, "u"},
      {"AES-256 with object streams", {"--object-streams=generate", "--encrypt", "u", "o", "256", "--"}, "u"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    // OwnWriting has to be tested first: that case has empty QpdfArgs too and would otherwise fall
    // through to the plain sample.
    const TBytes in = c.OwnWriting          ? TpdfDocument::LoadFromBytes(Sample())->SaveToBytes()
                      : c.QpdfArgs.empty() ? Sample()
                                           : RunQpdf(c.QpdfArgs, Sample());
    auto doc = TpdfDocument::LoadFromBytes(in, c.Password);
    ASSERT_EQ(doc->PageCount(), 1);
    ASSERT_EQ(doc->GetPage(0)->ContentData(), PdfBytes(kContent));
    // Loads everything before the first comparison, so that each object read from the file is in
    // memory when it is asked about. Numbers run from 1, since entry 0 belongs to the free list.
    for (int32_t n = 1; n <= doc->MaxObjectNumber(); ++n) doc->GetObject(n);
    // The GetObject test passes over numbers that hold no object. For the rest, false is expected
    // although parsing may have normalised spacing, unpacked object streams or decrypted strings.
    for (int32_t n = 1; n <= doc->MaxObjectNumber(); ++n) EXPECT_FALSE(doc->GetObject(n) && doc->SlotChanged(n)) << n;
    // Asked again (now from the digest the first answer kept): still unchanged.
    for (int32_t n = 1; n <= doc->MaxObjectNumber(); ++n) EXPECT_FALSE(doc->GetObject(n) && doc->SlotChanged(n)) << n;
    TpdfDict* info = doc->InfoDict(false);
    ASSERT_TRUE(info);
    const int32_t infoNum = doc->ObjectNumber(info);
    // The umlaut takes the title out of plain ASCII, so reading it back also checks how text
    // strings are encoded, and in the encrypted cases the encryption of the new value.
    info->PutText("Title", "Geändert");
    EXPECT_TRUE(doc->SlotChanged(infoNum));
    const TBytes out = doc->SaveToBytes(TpdfSaveOptions::Incremental());
    ASSERT_TRUE(StartsWith(out, in));
    const std::string tail = Tail(out, in.size());
    EXPECT_EQ(tail.rfind(std::to_string(infoNum) + " 0 obj\n", 0), 0u) << tail;
    // The info object, and with a cross-reference stream that stream: nothing else.
    const bool xrefStream = doc->LastXrefIsStream();
    size_t objects = 0;
    // Counts object headers in the appended part. Each search starts one character after the last
    // hit, so no header is counted twice. A classic table gives 1, a cross-reference stream gives
    // 2 because the stream is an object itself.
    for (size_t at = tail.find(" 0 obj\n"); at != std::string::npos; at = tail.find(" 0 obj\n", at + 1)) ++objects;
    EXPECT_EQ(objects, xrefStream ? 2u : 1u) << tail;
    EXPECT_QPDF_CLEAN(out, c.Password);
    auto again = TpdfDocument::LoadFromBytes(out, c.Password);
    EXPECT_EQ(TitleOf(*again), "Geändert");
    // What the save wrote counts as unchanged from then on.
    EXPECT_FALSE(doc->SlotChanged(infoNum));
  }
}

TEST_F(SaveTest, IncrementalOfRepairedFileWritesCompleteTable) {
  // Offsets in the table are all wrong: the loader repairs, and the update must not rely
  // on the broken section.
  std::string text = SampleText();
  // "0 8" is the free head plus the seven objects of the sample; the search string has to follow
  // if an object is added there.
  const size_t xrefAt = text.find("xref\n0 8\n");
  // Everything before the table is kept as it was, so startxref still leads to it. The table is
  // found and parses, and just the offsets in it are useless.
  std::string broken = text.substr(0, xrefAt) + "xref\n0 8\n0000000000 65535 f \n";
  // All seven objects claim offset 3, which lies inside the header line, where no object begins.
  for (int i = 1; i < 8; ++i) broken += "0000000003 00000 n \n";
  broken += text.substr(text.find("trailer"));
  const TBytes in = ToBytes(broken);
  auto doc = TpdfDocument::LoadFromBytes(in);
  ASSERT_EQ(doc->PageCount(), 1);
  ASSERT_TRUE(doc->Repaired());
  doc->InfoDict(false)->PutText("Title", "Repariert");
  TBytes out = doc->SaveToBytes(TpdfSaveOptions::Incremental());
  ASSERT_TRUE(StartsWith(out, in));
  const std::string tail = Tail(out, in.size());
  // No /Prev: a link to the old section would bring the wrong offsets back for whoever reads the
  // update. The new table therefore has to list each object itself, which the load without a
  // repair confirms below.
  EXPECT_EQ(tail.find("/Prev"), std::string::npos) << tail;
  EXPECT_QPDF_CLEAN(out);
  auto again = TpdfDocument::LoadFromBytes(out);
  EXPECT_FALSE(again->Repaired());
  EXPECT_EQ(TitleOf(*again), "Repariert");
}

// ---- full rewrite -----------------------------------------------------------------

TEST_F(SaveTest, NewDocument) {
  auto doc = TpdfDocument::Create();
  TBytes out = doc->SaveToBytes();
  // The 15 bytes are the version line of 9, then a comment of "%", four bytes above 127 and a line
  // end. The high bytes tell programs that move files that the content is binary.
  EXPECT_EQ(std::string(out.begin(), out.begin() + 15), "%PDF-1.7\n%\xE2\xE3\xCF\xD3\n");
  EXPECT_QPDF_CLEAN(out);
  auto again = TpdfDocument::LoadFromBytes(out);
  EXPECT_EQ(again->PageCount(), 0);
  EXPECT_TRUE(again->Catalog()->IsType("Catalog"));
  // An incremental request for a document never loaded writes the whole file.
  TBytes inc = doc->SaveToBytes(TpdfSaveOptions::Incremental());
  EXPECT_EQ(std::string(inc.begin(), inc.begin() + 8), "%PDF-1.7");
  EXPECT_QPDF_CLEAN(inc);
}

TEST_F(SaveTest, FullRewriteRenumbersAndDropsUnreachable) {
  auto doc = TpdfDocument::LoadFromBytes(Sample());
  TpdfSaveOptions opt;
  // Compression is off so that the content stream can be searched for as text.
  opt.CompressStreams = false;
  TBytes out = doc->SaveToBytes(opt);
  const std::string text(out.begin(), out.end());
  // The new numbers start at the catalog, then the info dictionary, which was object 5 and becomes
  // 2. Object 6 is referred to by nothing and must be gone.
  EXPECT_NE(text.find("1 0 obj\n<</Type /Catalog"), std::string::npos) << text;
  EXPECT_NE(text.find("2 0 obj\n<</Title (Alt)"), std::string::npos) << text;
  EXPECT_EQ(text.find("Unreachable"), std::string::npos);
  EXPECT_NE(text.find("/Root 1 0 R/Info 2 0 R"), std::string::npos);
  EXPECT_NE(text.find(kContent), std::string::npos);
  EXPECT_QPDF_CLEAN(out);
  auto again = TpdfDocument::LoadFromBytes(out);
  EXPECT_EQ(again->PageCount(), 1);
  // Six objects can be reached: catalog, info, page tree, page, content and the string (seven).
  // The bound is open upwards, so extra numbers the writer takes do not matter.
  EXPECT_EQ(again->MaxObjectNumber() >= 6, true);
  EXPECT_EQ(TitleOf(*again), "Alt");
}

// Damage a full rewrite must not copy: what it writes reads back without a repair, with the
// pages and the text the reader found, and passes qpdf. Object 3 is a page with text; object 9
// never exists, object 6 is null.
TEST_F(SaveTest, FullRewriteOfDamagedPageTreeAndMissingObjectsReadsBackAsRead) {
  const std::string font = "/Resources<</Font<</F1<</Type/Font/Subtype/Type1/BaseFont/Helvetica>>>>>>";
  const std::string page = "<</Type/Page/Parent 2 0 R/MediaBox[0 0 200 200]" + font + "/Contents 4 0 R>>";
  const std::string content = "<</Length " + std::to_string(kContent.size()) + ">>\nstream\n" + kContent + "\nendstream";
  // Catalog, Pages and Page become objects 1 to 3. PageCount is what the reader makes of the
  // damaged file, and the saved copy must give the same number.
  struct TCase {
    const char* Name;
    std::string Catalog, Pages, Page;
    int32_t PageCount;
  };
  // An unusable root gives 0 pages even though object 3 is a whole page, as nothing leads to it. A
  // kid that is missing or a number counts as a blank page, so the total is 2, while a literal
  // null counts as no entry at all and leaves 1. The page that lists itself under Kids must be
  // taken once and not followed round in a circle.
  const std::vector<TCase> cases = {
      {"page tree root missing", "<</Type/Catalog/Pages 9 0 R>>", "<</Type/Pages/Kids[3 0 R]/Count 1>>", page, 0},
      {"page tree root a string", "<</Type/Catalog/Pages(kaputt)>>", "<</Type/Pages/Kids[3 0 R]/Count 1>>", page, 0},
      {"page tree root a number object", "<</Type/Catalog/Pages 5 0 R>>", "<</Type/Pages/Kids[3 0 R]/Count 1>>", page, 0},
      {"page tree root null", "<</Type/Catalog/Pages 6 0 R>>", "<</Type/Pages/Kids[3 0 R]/Count 1>>", page, 0},
      // A kid that names no dictionary is a blank page, written as one.
      {"kid missing", "<</Type/Catalog/Pages 2 0 R>>", "<</Type/Pages/Kids[3 0 R 9 0 R]/Count 2>>", page, 2},
      {"kid missing first", "<</Type/Catalog/Pages 2 0 R>>", "<</Type/Pages/Kids[9 0 R 3 0 R]/Count 2>>", page, 2},
      {"kid a number", "<</Type/Catalog/Pages 2 0 R>>", "<</Type/Pages/Kids[3 0 R 7]/Count 2>>", page, 2},
      {"kid a number object", "<</Type/Catalog/Pages 2 0 R>>", "<</Type/Pages/Kids[5 0 R 3 0 R]/Count 2>>", page, 2},
      {"kid null", "<</Type/Catalog/Pages 2 0 R>>", "<</Type/Pages/Kids[3 0 R null]/Count 2>>", page, 1},
      {"page with kids of its own", "<</Type/Catalog/Pages 2 0 R>>", "<</Type/Pages/Kids[3 0 R]/Count 1>>",
       "<</Type/Page/Kids[3 0 R]/Parent 2 0 R/MediaBox[0 0 200 200]" + font + "/Contents 4 0 R>>", 1},
      // References elsewhere: to a missing and to a null object.
      {"missing and null objects on the page", "<</Type/Catalog/Pages 2 0 R/Outlines 9 0 R>>",
       "<</Type/Pages/Kids[3 0 R]/Count 1>>",
       "<</Type/Page/Parent 2 0 R/MediaBox[0 0 200 200]" + font + "/Contents 4 0 R/Annots[9 0 R 6 0 R]/Thumb 6 0 R>>", 1},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    // The two last texts give object 5, a bare number, and object 6, a null. Together with the
    // absent object 9 they are the wrong targets the cases point to.
    auto doc = TpdfDocument::LoadFromBytes(ToBytes(MakePdf({c.Catalog, c.Pages, c.Page, content, "42", "null"})));
    ASSERT_EQ(doc->PageCount(), c.PageCount);
    // Taken before the save, so it records what the reader made of the damaged file, and the copy
    // is compared with that.
    const std::string text = PdfDocumentText(doc.get());
    const TBytes out = doc->SaveToBytes();
    const std::string written(out.begin(), out.end());
    // Object 0 cannot be a target, so such a reference would mean one whose object was dropped had
    // been written anyway. The leading space or bracket matters: without it, "10 0 R" would match
    // as well.
    EXPECT_EQ(written.find(" 0 0 R"), std::string::npos) << written;
    EXPECT_EQ(written.find("[0 0 R"), std::string::npos) << written;
    auto again = TpdfDocument::LoadFromBytes(out);
    EXPECT_FALSE(again->Repaired()) << written;
    EXPECT_EQ(again->PageCount(), c.PageCount) << written;
    EXPECT_EQ(PdfDocumentText(again.get()), text);
    // front() is evaluated just when the check fails, and then the list has an entry; on success
    // gtest skips the streamed message.
    EXPECT_TRUE(again->PageTreeFaults().empty()) << again->PageTreeFaults().front();
    EXPECT_QPDF_CLEAN(out);
  }
}

TEST_F(SaveTest, FullRewriteKeepsDirectInfoDictionary) {
  // The info dictionary stands in the trailer itself and not in an object of its own. Object 3 is
  // reached through it alone, so the rewrite has to follow references from there too, or the
  // author would be lost.
  const TBytes in = ToBytes(MakePdf({"<</Type/Catalog/Pages 2 0 R>>", "<</Type/Pages/Kids[]/Count 0>>", "(Autor)"},
                                    "/Info<</Title(Direkt)/Author 3 0 R>>"));
  auto doc = TpdfDocument::LoadFromBytes(in);
  TBytes out = doc->SaveToBytes();
  EXPECT_QPDF_CLEAN(out);
  auto again = TpdfDocument::LoadFromBytes(out);
  TpdfDict* info = again->InfoDict(false);
  ASSERT_TRUE(info);
  EXPECT_EQ(info->TextValue("Title", ""), "Direkt");
  auto* author = PdfCast<TpdfString>(again->DictGet(info, "Author"));
  ASSERT_TRUE(author);
  EXPECT_EQ(author->Bytes(), PdfBytes("Autor"));
}

TEST_F(SaveTest, CompressionThresholdAndExemptStreams) {
  auto doc = TpdfDocument::Create();
  TpdfDict* catalog = doc->Catalog();
  // Parses the dictionary text, gives the stream n bytes of 'a' and hangs it on the catalog so
  // that a rewrite reaches it. The raw pointer is taken before ownership passes to the document,
  // which lets the test look at the same stream after the save.
  auto addStream = [&](const std::string& key, const std::string& dict, size_t n) {
    const TBytes text = PdfBytes(dict);
    TpdfParser p(text, 0);
    auto d = std::unique_ptr<TpdfDict>(PdfCast<TpdfDict>(p.ParseObject().release()));
    auto s = std::make_unique<TpdfStream>(std::move(d), TBytes(n, 'a'));
    TpdfStream* raw = s.get();
    catalog->Put(key, doc->AddRef(std::move(s)));
    return raw;
  };
  // The two sizes sit on either side of the limit: 64 bytes stay as they are, 65 are compressed.
  TpdfStream* s64 = addStream("A", "<<>>", 64);
  TpdfStream* s65 = addStream("B", "<<>>", 65);
  TpdfStream* meta = addStream("Metadata", "<</Type/Metadata/Subtype/XML>>", 500);
  TpdfStream* hex = addStream("C", "<</Filter/ASCIIHexDecode>>", 500);
  TBytes out = doc->SaveToBytes();
  // These are the streams of the document, not of a reloaded copy: a save that compresses changes
  // them in place. XML metadata stays plain at 500 bytes, and a stream that already has a filter
  // is neither wrapped in a second one nor decoded.
  EXPECT_FALSE(s64->Dict()->Has("Filter"));
  EXPECT_EQ(s65->Dict()->NameValue("Filter", ""), "FlateDecode");
  EXPECT_FALSE(meta->Dict()->Has("Filter"));
  EXPECT_EQ(hex->Dict()->NameValue("Filter", ""), "ASCIIHexDecode");
  EXPECT_EQ(hex->Data(), TBytes(500, 'a'));
  EXPECT_QPDF_CLEAN(out);
}

TEST_F(SaveTest, ObjectStreamsAndVersion) {
  auto doc = TpdfDocument::Create();
  // Set below 1.5 on purpose. Object streams came with PDF 1.5, so the save must raise the header,
  // or older readers would take the file for one they can read.
  doc->SetVersion("1.4");
  auto arr = std::make_unique<TpdfArray>();
  for (int i = 0; i < 248; ++i) arr->Add(doc->AddRef(TpdfNumber::CreateInt(i)));
  doc->Catalog()->Put("Many", std::move(arr));
  TpdfSaveOptions opt;
  opt.ObjectStreams = true;
  TBytes out = doc->SaveToBytes(opt);
  const std::string text(out.begin(), out.end());
  EXPECT_EQ(text.rfind("%PDF-1.5\n", 0), 0u);
  // 250 objects: catalog, page tree and 248 numbers.
  EXPECT_EQ(std::regex_search(text, std::regex("/Type /ObjStm/N 100/")), true);
  size_t n = 0;
  for (size_t p = 0; (p = text.find("/Type /ObjStm", p)) != std::string::npos; ++p) ++n;
  EXPECT_EQ(n, 3u);
  EXPECT_NE(text.find("/Type /ObjStm/N 50/"), std::string::npos);
  EXPECT_QPDF_CLEAN(out);
  auto again = TpdfDocument::LoadFromBytes(out);
  TpdfArray* many = again->DictArray(again->Catalog(), "Many");
  ASSERT_TRUE(many);
  ASSERT_EQ(many->Count(), 248);
  // The last number sits in the last, partly filled stream. The fallback of -1 is not among the
  // stored values, so a reference that does not resolve cannot pass.
  EXPECT_EQ(again->ResolveNumber(many->Items(247), -1), 247);

  TpdfSaveOptions v16;
  // MinVersion is a lower bound: it lifts 1.4 to 1.6 but leaves a document set to 1.7 at 1.7.
  v16.MinVersion = "1.6";
  TBytes o16 = doc->SaveToBytes(v16);
  EXPECT_EQ(std::string(o16.begin(), o16.begin() + 9), "%PDF-1.6\n");
  doc->SetVersion("1.7");
  TBytes o17 = doc->SaveToBytes(v16);
  EXPECT_EQ(std::string(o17.begin(), o17.begin() + 9), "%PDF-1.7\n");
}

TEST_F(SaveTest, IdentifierHandling) {
  const TBytes in = ToBytes(MakePdf({"<</Type/Catalog/Pages 2 0 R>>", "<</Type/Pages/Kids[]/Count 0>>"},
                                    "/ID[<00112233445566778899aabbccddeeff><00112233445566778899aabbccddeeff>]"));
  auto doc = TpdfDocument::LoadFromBytes(in);
  // Loads the saved bytes again and returns both halves of the identifier, the first naming the
  // document and the second this state of it.
  auto idOf = [](const TBytes& pdf) {
    auto d = TpdfDocument::LoadFromBytes(pdf);
    TpdfArray* id = d->ResolveArray(d->Trailer()->Get("ID"));
    EXPECT_TRUE(id && id->Count() == 2);
    return std::pair(PdfCast<TpdfString>(id->Items(0))->Bytes(), PdfCast<TpdfString>(id->Items(1))->Bytes());
  };
  // Two saves of one unchanged document: the first half must stay what the file brought along, the
  // second must differ from save to save.
  auto [a0, a1] = idOf(doc->SaveToBytes());
  auto [b0, b1] = idOf(doc->SaveToBytes());
  EXPECT_EQ(BytesToHex(a0), "00112233445566778899aabbccddeeff");
  EXPECT_EQ(a0, b0);
  EXPECT_NE(a1, b1);
  // With new encryption the first half is replaced as well, in contrast to the plain saves above.
  doc->SetEncryption("", "owner", {ppPrint});
  TBytes enc = doc->SaveToBytes();
  auto d = TpdfDocument::LoadFromBytes(enc);
  TpdfArray* id = d->ResolveArray(d->Trailer()->Get("ID"));
  ASSERT_TRUE(id);
  EXPECT_NE(PdfCast<TpdfString>(id->Items(0))->Bytes(), a0);
}

// ---- encryption -------------------------------------------------------------------

TEST_F(SaveTest, NewAes256Encryption) {
  auto doc = TpdfDocument::LoadFromBytes(Sample());
  // A low version, so that the 1.7 in the header further down can come from the encryption alone.
  doc->SetVersion("1.4");
  doc->SetEncryption("nutzer", "besitzer", {ppPrint, ppCopy});
  // An incremental request still rewrites the whole file.
  TBytes out = doc->SaveToBytes(TpdfSaveOptions::Incremental());
  const std::string text(out.begin(), out.end());
  EXPECT_EQ(text.rfind("%PDF-1.7\n", 0), 0u);
  // The title was readable in the input. An update appended to the old bytes would still contain
  // it, so this also shows that the file was written from scratch.
  EXPECT_EQ(text.find("Alt"), std::string::npos);
  // Without a password qpdf cannot open the file and exits with 2; this proves that the user
  // password is really asked for.
  EXPECT_EQ(QpdfCheck(out).ExitCode, 2);
  EXPECT_QPDF_CLEAN(out, "nutzer");
  EXPECT_QPDF_CLEAN(out, "besitzer");
  // qpdf decrypts our file to the original content.
  TBytes plain = RunQpdf({"--password=nutzer", "--decrypt", "--stream-data=uncompress"}, out);
  EXPECT_NE(std::string(plain.begin(), plain.end()).find(kContent), std::string::npos);

  EXPECT_THROW(TpdfDocument::LoadFromBytes(out, "falsch"), EpdfPasswordError);
  auto user = TpdfDocument::LoadFromBytes(out, "nutzer");
  EXPECT_FALSE(user->Security()->IsOwner());
  // Permissions must come back exactly as they were set, and opening with the user password must
  // not count as being the owner.
  EXPECT_EQ(user->Security()->Permissions(), TpdfPermissions({ppPrint, ppCopy}));
  EXPECT_EQ(TitleOf(*user), "Alt");
  auto owner = TpdfDocument::LoadFromBytes(out, "besitzer");
  EXPECT_TRUE(owner->Security()->IsOwner());

  // Object streams with encryption.
  TpdfSaveOptions opt;
  opt.ObjectStreams = true;
  // An empty user password encrypts the file but lets it open without one, so the checks below
  // pass no password.
  doc->SetEncryption("", "", {});
  TBytes packed = doc->SaveToBytes(opt);
  EXPECT_QPDF_CLEAN(packed);
  auto p = TpdfDocument::LoadFromBytes(packed);
  EXPECT_EQ(TitleOf(*p), "Alt");
  EXPECT_EQ(p->PageCount(), 1);
}

TEST_F(SaveTest, KeepsAndRemovesExistingEncryption) {
  const struct {
    const char* name;
    std::vector<std::string> args;
  } cases[] = {
      {"rc4-40", {"40"}},
      {"rc4-128", {"128"}},
      {"aes-128", {"128", "--use-aes=y"}},
      {"aes-256", {"256"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // qpdf refuses to write RC4 without --allow-weak-crypto. The option does no harm in the AES
    // cases, so all of them share one argument list.
    std::vector<std::string> args = {"--allow-weak-crypto", "--encrypt", "Nutzer", "Besitzer"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    // Closes the options of --encrypt; the file names that RunQpdf appends would otherwise be read
    // as part of them.
    args.push_back("--");
    const TBytes in = RunQpdf(args, Sample());
    auto doc = TpdfDocument::LoadFromBytes(in, "Nutzer");
    ASSERT_TRUE(doc->IsEncrypted());
    doc->InfoDict(false)->PutText("Title", "Geändert");

    // The old bytes stay encrypted in front, so the new title has to be encrypted with the same
    // key. Opening once with each password shows that both still lead to it.
    TBytes inc = doc->SaveToBytes(TpdfSaveOptions::Incremental());
    ASSERT_TRUE(StartsWith(inc, in));
    EXPECT_QPDF_CLEAN(inc, "Nutzer");
    EXPECT_EQ(TitleOf(*TpdfDocument::LoadFromBytes(inc, "Besitzer")), "Geändert");

    // Strings inside an object stream are not encrypted one by one, as the stream around them is
    // encrypted as a whole. That makes two paths through the writer, and both have to keep the
    // passwords.
    for (bool objStm : {false, true}) {
      TpdfSaveOptions opt;
      opt.ObjectStreams = objStm;
      TBytes full = doc->SaveToBytes(opt);
      EXPECT_QPDF_CLEAN(full, "Nutzer");
      auto again = TpdfDocument::LoadFromBytes(full, "Nutzer");
      EXPECT_TRUE(again->IsEncrypted());
      EXPECT_EQ(TitleOf(*again), "Geändert");
      EXPECT_EQ(again->PageCount(), 1);
    }

    // An incremental save is requested, but the bytes in front could not lose their encryption
    // that way. The result has to be a whole new file that opens without a password.
    doc->RemoveEncryption();
    TBytes plain = doc->SaveToBytes(TpdfSaveOptions::Incremental());
    TRunResult r = QpdfCheck(plain);
    EXPECT_EQ(r.ExitCode, 0) << r.Output;
    EXPECT_NE(r.Output.find("File is not encrypted"), std::string::npos);
    auto open = TpdfDocument::LoadFromBytes(plain);
    EXPECT_EQ(TitleOf(*open), "Geändert");
  }
}

TEST_F(SaveTest, SaveToFileWritesTheBytes) {
  TTempDir dir;
  auto doc = TpdfDocument::LoadFromBytes(Sample());
  doc->SaveToFile(dir.File("out.pdf"));
  const TBytes written = ReadAllBytes(dir.File("out.pdf"));
  const TBytes again = doc->SaveToBytes();
  ASSERT_EQ(written.size(), again.size());
  // Full comparison is not possible, because each save makes a new identifier. Equal sizes and the
  // first 200 bytes, which end before the trailer, are compared instead.
  EXPECT_TRUE(std::equal(written.begin(), written.begin() + 200, again.begin()));
  EXPECT_THROW(doc->SaveToFile(dir.File("no/such/folder.pdf")), EFileStreamError);
}

TEST_F(SaveTest, LinearizedInputAndClearTextMetadata) {
  // A linearized file: the update chains to its last section.
  const TBytes lin = RunQpdf({"--linearize"}, Sample());
  {
    auto doc = TpdfDocument::LoadFromBytes(lin);
    doc->InfoDict(true)->PutText("Title", "Linear");
    TBytes out = doc->SaveToBytes(TpdfSaveOptions::Incremental());
    ASSERT_TRUE(StartsWith(out, lin));
    EXPECT_QPDF_CLEAN(out);
    EXPECT_EQ(TitleOf(*TpdfDocument::LoadFromBytes(out)), "Linear");
  }
  // EncryptMetadata false: the metadata stream stays readable in every file we write.
  const std::string xmp = "<x:xmpmeta xmlns:x='adobe:ns:meta/'>Klartext-Metadaten</x:xmpmeta>";
  // The metadata is object 3 and the title object 4, so one file has a stream that must stay
  // readable and a string that must not.
  const TBytes withMeta = ToBytes(MakePdf({"<</Type/Catalog/Pages 2 0 R/Metadata 3 0 R>>", "<</Type/Pages/Kids[]/Count 0>>",
                                           "<</Type/Metadata/Subtype/XML/Length " + std::to_string(xmp.size()) +
                                               ">>\nstream\n" + xmp + "\nendstream",
                                           "<</Title(Verschluesselt)>>"},
                                          "/Info 4 0 R"));
  const TBytes enc = RunQpdf({"--encrypt", "", "owner", "128", "--use-aes=y", "--cleartext-metadata", "--"}, withMeta);
  auto doc = TpdfDocument::LoadFromBytes(enc);
  ASSERT_FALSE(doc->Security()->EncryptMetadata());
  doc->InfoDict(false)->PutText("Title", "Neu");
  TpdfStream* meta = doc->ResolveStream(doc->Catalog()->Get("Metadata"));
  ASSERT_TRUE(meta);
  // The added space makes the stream differ from the file, so the incremental save must write it
  // too. It also tells the copies apart: in the old one a line end follows the closing tag, so the
  // search below cannot hit it.
  meta->SetData(PdfBytes(xmp + " "));
  // Both ways of saving have to honour the setting: the update under the encryption already in the
  // file, and the rewrite of the whole document.
  for (const TpdfSaveOptions& opt : {TpdfSaveOptions::Incremental(), TpdfSaveOptions::Default()}) {
    TBytes out = doc->SaveToBytes(opt);
    const std::string text(out.begin(), out.end());
    EXPECT_NE(text.find(xmp + " "), std::string::npos);
    EXPECT_EQ(text.find("(Neu)"), std::string::npos);
    EXPECT_QPDF_CLEAN(out);
    auto again = TpdfDocument::LoadFromBytes(out);
    EXPECT_EQ(TitleOf(*again), "Neu");
  }
}

TEST_F(SaveTest, SignatureContentsStayUnencrypted) {
  auto doc = TpdfDocument::Create();
  auto sig = std::make_unique<TpdfDict>();
  sig->PutName("Type", "Sig");
  sig->Put("ByteRange", TpdfArray::FromNumbers({0, 10, 20, 30}));
  sig->Put("Contents", std::make_unique<TpdfString>(PdfBytes("SIGNATUR"), true));
  sig->Put("Name", TpdfString::FromAscii("Unterzeichner"));
  doc->Catalog()->Put("Sig", doc->AddRef(std::move(sig)));
  doc->SetEncryption("", "o", {});
  TBytes out = doc->SaveToBytes();
  const std::string text(out.begin(), out.end());
  EXPECT_NE(text.find("/Contents <5349474E41545552>"), std::string::npos);
  // The exemption is for /Contents and not for the whole dictionary: the name beside it has to be
  // encrypted.
  EXPECT_EQ(text.find("Unterzeichner"), std::string::npos);
  EXPECT_QPDF_CLEAN(out);
  auto again = TpdfDocument::LoadFromBytes(out);
  TpdfDict* s = again->DictDict(again->Catalog(), "Sig");
  ASSERT_TRUE(s);
  // Reading needs the same exemption; decrypting a value that was stored plain would turn it into
  // noise.
  EXPECT_EQ(PdfCast<TpdfString>(s->Get("Contents"))->Bytes(), PdfBytes("SIGNATUR"));
  EXPECT_EQ(s->TextValue("Name", ""), "Unterzeichner");
}

// A stream whose filters stop at damage is written anew from what decodes: the copy passes
// qpdf and reads back as the same bytes; a sound stream keeps its stored bytes.
TEST(SaveDamage, DamagedStreamsAreWrittenAnewFromWhatDecodes) {
  ZEF_REQUIRE_TOOLS("qpdf");
  const std::string text = "BT /F1 12 Tf 20 100 Td (Hallo) Tj ET";
  std::string hex;
  // Writes two digits per byte, the upper half first: 'B' is 0x42 and becomes "42". The loop
  // variable is unsigned, so the shift stays within 0 to 15 and within the digit string.
  for (unsigned char c : text) hex += "0123456789abcdef"[c >> 4], hex += "0123456789abcdef"[c & 15];
  const TBytes lzwBad = {0x80, 0x10, 0x48, 0x52, 0xC0};  // A, B, then a code past the table
  struct TCase {
    const char* Name;
    std::string Stream;
    std::string Decoded;  // what the copy's content reads as
    std::string Filter;   // the copy's filter: FlateDecode where the stream was written anew
  };
  // States the true length of the data, so in the cases built with it the damage lies in the data
  // or the filter parameters and not in the frame.
  auto stream = [](const std::string& AEntries, const std::string& AData) {
    return "<< " + AEntries + " /Length " + std::to_string(AData.size()) + " >>\nstream\n" + AData + "\nendstream";
  };
  // "zz" are no hex digits, so decoding stops there and the text before them is kept. In "farben"
  // nothing decodes, hence the empty text. "ohne-ende" has no filter to fail, and its 36 bytes are
  // too few for compression, so no filter is expected. A stream written anew gets FlateDecode even
  // at that size.
  const std::vector<TCase> cases = {
      {"hex", stream("/Filter /ASCIIHexDecode", hex + "zz>"), text, "FlateDecode"},
      {"lzw", stream("/Filter /LZWDecode", ToString(lzwBad)), "AB", "FlateDecode"},
      {"farben", stream("/Filter /FlateDecode /DecodeParms << /Predictor 12 /Colors 536870913 >>",
                        ToString(PdfDeflate(ToBytes(text), 6))),
       "", "FlateDecode"},
      // Without "endstream" the data ends at the object's "endobj", not at the end of the file.
      {"ohne-ende", "<< /Length 99999 >>\nstream\n" + text + "\n", text, ""},
      {"gut", stream("/Filter /ASCIIHexDecode", hex + ">"), text, "ASCIIHexDecode"},
  };
  // The content read before the save, and left to the save to read (and give back) itself.
  for (const TCase& c : cases) for (const bool readFirst : {true, false}) {
    SCOPED_TRACE(std::string(c.Name) + (readFirst ? " read first" : " read by the save"));
    const TBytes file =
        ToBytes(MakePdf({"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                         "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Contents 4 0 R >>", c.Stream}));
    auto doc = TpdfDocument::LoadFromBytes(file);
    // Read through a second document, so that doc is untouched when readFirst is false and its
    // stream is loaded by the save.
    const TBytes before = TpdfDocument::LoadFromBytes(file)->GetPage(0)->ContentData();
    if (readFirst) EXPECT_EQ(doc->GetPage(0)->ContentData(), before);
    const TBytes saved = doc->SaveToBytes();
    EXPECT_QPDF_CLEAN(saved);
    auto back = TpdfDocument::LoadFromBytes(saved);
    EXPECT_EQ(back->GetPage(0)->ContentData(), before);
    // Line ends at the end of the content are not part of what a case expects, so they are taken
    // off before comparing.
    std::string got = ToString(before);
    while (!got.empty() && (got.back() == '\n' || got.back() == '\r')) got.pop_back();
    // An empty expectation skips this comparison; the equality of before and after the save has
    // been checked for that case already.
    if (!c.Decoded.empty()) EXPECT_EQ(got, c.Decoded);
    // A sound stream keeps its filter; one written anew is named.
    const bool mended = c.Filter == "FlateDecode";
    const std::vector<std::string> warnings = doc->Warnings();
    // The warning must be there exactly when the stream was written anew. A sound stream that
    // raised it fails as well.
    EXPECT_EQ(std::any_of(warnings.begin(), warnings.end(),
                          [](const std::string& w) { return w.find("Datenstrom beschädigt") != std::string::npos; }),
              mended);
    auto* content = back->ResolveStream(back->GetPage(0)->Dict()->Get("Contents"));
    ASSERT_NE(content, nullptr);
    EXPECT_EQ(back->ResolveName(content->Dict()->Get("Filter"), ""), c.Filter);
  }
}

// A full rewrite reads each stream it loads itself once more when it writes it and gives its data
// back afterwards: the file's streams are not all held at once. A stream the caller read before
// keeps its data, and the copy holds every stream as it was.
TEST(SaveMemory, StreamsTheSaveLoadedAreGivenBackOnceWritten) {
  ZEF_REQUIRE_TOOLS("qpdf");
  // ANum makes a key such as /N5, and the fill byte differs too, so the two big streams cannot be
  // mistaken for each other.
  auto big = [](char AFill, int ANum) {
    const std::string data(200000, AFill);
    return "<< /Length " + std::to_string(data.size()) + " /N" + std::to_string(ANum) + " 1 >>\nstream\n" + data +
           "\nendstream";
  };
  const TBytes file = ToBytes(MakePdf(
      {"<< /Type /Catalog /Pages 2 0 R /A 5 0 R /B 6 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
       "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Contents 4 0 R >>",
       "<< /Length " + std::to_string(kContent.size()) + " >>\nstream\n" + kContent + "\nendstream", big('a', 5),
       big('b', 6)}));
  for (const bool compress : {true, false}) {
    SCOPED_TRACE(compress ? "compressed" : "as stored");
    auto doc = TpdfDocument::LoadFromBytes(file);
    // Loads object 5 on behalf of the caller. The save must leave it in place, because the pointer
    // is used again afterwards.
    auto* held = PdfCast<TpdfStream>(doc->GetObject(5));
    ASSERT_NE(held, nullptr);
    TpdfSaveOptions opt;
    opt.CompressStreams = compress;
    const TBytes saved = doc->SaveToBytes(opt);
    EXPECT_QPDF_CLEAN(saved);
    // Decoded and not read raw, since the compressing save has replaced the stored bytes by
    // deflated ones.
    EXPECT_EQ(ToString(PdfDecodeStream(held, doc->Resolver()).Data), std::string(200000, 'a'));
    EXPECT_TRUE(doc->Slots()[5].Loaded);
    // The save's own: given back, unless compressing changed them (then they are the document's).
    EXPECT_EQ(doc->Slots()[6].Loaded, compress);
    // The page content has 46 bytes and is not compressed in either run, so nothing about it
    // changes and its slot is released both times.
    EXPECT_EQ(doc->Slots()[4].Loaded, false);
    auto back = TpdfDocument::LoadFromBytes(saved);
    EXPECT_EQ(ToString(back->GetPage(0)->ContentData()), kContent);
    auto* cat = back->Catalog();
    ASSERT_NE(cat, nullptr);
    for (const auto& [key, fill] : {std::pair{"A", 'a'}, std::pair{"B", 'b'}}) {
      TpdfStream* st = back->ResolveStream(cat->Get(key));
      ASSERT_NE(st, nullptr) << key;
      EXPECT_EQ(ToString(PdfDecodeStream(st, back->Resolver()).Data), std::string(200000, fill)) << key;
    }
    // The document reads them again when asked.
    auto* again = PdfCast<TpdfStream>(doc->GetObject(6));
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(ToString(PdfDecodeStream(again, doc->Resolver()).Data), std::string(200000, 'b'));
  }
}

}  // namespace zefPdf_Document_Save_test

namespace zefPdf_Document_Save_test {
namespace {

// The bytes without the trailer's identifier, which a file without one gets anew at every save.
std::string WithoutId(const TBytes& ABytes) {
  // Takes out /ID with its brackets, up to the first closing one, so that two saves can be
  // compared byte by byte.
  return std::regex_replace(std::string(ABytes.begin(), ABytes.end()), std::regex(R"(/ID\s*\[[^\]]*\])"), "");
}

// Three pages, each with its own content stream: enough to see streams read for a save alone.
std::string ThreePages() {
  // Pages and contents alternate from object 3 on: page i is 3 + 2i and its content 4 + 2i, so the
  // third page is object 7 with content 8. The font comes last and is object 9.
  std::vector<std::string> objs = {"<</Type/Catalog/Pages 2 0 R>>", "<</Type/Pages/Kids[3 0 R 5 0 R 7 0 R]/Count 3>>"};
  for (int i = 0; i < 3; ++i) {
    const std::string content = "BT /F1 12 Tf 20 100 Td (Seite " + std::to_string(i + 1) + ") Tj ET";
    objs.push_back("<</Type/Page/Parent 2 0 R/MediaBox[0 0 200 200]/Contents " + std::to_string(4 + 2 * i) +
                   " 0 R/Resources<</Font<</F1 9 0 R>>>>>>");
    objs.push_back("<</Length " + std::to_string(content.size()) + ">>\nstream\n" + content + "\nendstream");
  }
  objs.push_back("<</Type/Font/Subtype/Type1/BaseFont/Helvetica>>");
  return MakePdf(objs);
}

// A full save gives back the streams it alone read, writes the same bytes every time, and keeps
// what the caller loaded or changed before it.
TEST(DocumentSaveRelease, StreamsReadForTheSaveAloneAreGivenBack) {
  auto doc = TpdfDocument::LoadFromBytes(ToBytes(ThreePages()));
  // The three content streams get three fates: 4 is changed by the caller, 6 is just loaded, and 8
  // is left for the save to read.
  auto* changed = PdfCast<TpdfStream>(doc->GetObject(4));
  ASSERT_NE(changed, nullptr);
  PdfSetStreamData(changed, ToBytes("BT /F1 12 Tf 20 100 Td (Neu) Tj ET"), false);
  ASSERT_NE(doc->GetObject(6), nullptr);  // loaded by the caller, unchanged
  const TBytes first = doc->SaveToBytes();
  EXPECT_TRUE(doc->Slots()[4].Loaded);
  EXPECT_TRUE(doc->Slots()[6].Loaded);
  EXPECT_FALSE(doc->Slots()[8].Loaded);  // read for the save alone
  // The second save has to read stream 8 from the file again, so equal bytes show that releasing
  // it lost nothing.
  EXPECT_EQ(WithoutId(doc->SaveToBytes()), WithoutId(first));
  auto back = TpdfDocument::LoadFromBytes(first);
  EXPECT_EQ(PdfDocumentText(back.get()), "Neu\fSeite 2\fSeite 3");
  // Asks the document that was saved, not the copy: the change must have survived, and the
  // released stream must load again. The form feeds separate the pages.
  EXPECT_EQ(PdfDocumentText(doc.get()), "Neu\fSeite 2\fSeite 3");
}

// A file read through a mapping reads as the same file read into memory, also after its pages
// were given back; an incremental save keeps its bytes in front; a missing file raises as
// LoadFromFile does.
TEST(DocumentMappedFile, ReadsAsTheFileInMemory) {
  // Locals are destroyed in reverse order, so the directory outlives the mapping of the file
  // inside it.
  TTempDir dir;
  const std::string text = ThreePages();
  WriteText(dir.File("a.pdf"), text);
  auto mapped = TpdfDocument::LoadMappedFile(dir.File("a.pdf"));
  auto inMemory = TpdfDocument::LoadFromBytes(ToBytes(text));
  ASSERT_EQ(mapped->OriginalData().size(), text.size());
  EXPECT_EQ(PdfDocumentText(mapped.get()), PdfDocumentText(inMemory.get()));
  mapped->TrimFileData();
  // Object 6 is the content of page 2, which was read for the text above. Both calls drop
  // something already used, so the next reading has to fetch it from the mapping again.
  mapped->ReleaseStream(6);
  EXPECT_EQ(PdfDocumentText(mapped.get()), "Seite 1\fSeite 2\fSeite 3");
  // The identifier is left out because these are two separate saves; everything else must not
  // depend on how the file was opened.
  EXPECT_EQ(WithoutId(mapped->SaveToBytes()), WithoutId(inMemory->SaveToBytes()));
  mapped->InfoDict(true)->PutText("Title", "Neu");
  const TBytes updated = mapped->SaveToBytes(TpdfSaveOptions::Incremental());
  ASSERT_GT(updated.size(), text.size());
  // The bytes in front come from the mapping here, so this would show a prefix that was cut or
  // altered by giving pages back.
  EXPECT_EQ(std::string(updated.begin(), updated.begin() + static_cast<std::ptrdiff_t>(text.size())), text);

  std::string fromMapped, fromFile;
  try {
    TpdfDocument::LoadMappedFile(dir.File("fehlt.pdf"));
  } catch (const Exception& e) {
    fromMapped = e.Message();
  }
  try {
    TpdfDocument::LoadFromFile(dir.File("fehlt.pdf"));
  } catch (const Exception& e) {
    fromFile = e.Message();
  }
  // An empty string means nothing was raised. Without this check, two loaders that both accepted
  // the missing file would leave two empty messages and pass the comparison.
  EXPECT_FALSE(fromFile.empty());
  EXPECT_EQ(fromMapped, fromFile);
}

}  // namespace
}  // namespace zefPdf_Document_Save_test
