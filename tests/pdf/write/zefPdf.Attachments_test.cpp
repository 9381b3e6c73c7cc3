/*
 * Tests how files embedded in a PDF are listed, extracted, added, replaced and removed, and how
 * their names are cleaned for use on disk. Most tests start from a small hand-written document
 * whose name tree and AF array overlap, or from an empty document that they fill themselves. They
 * change it through the attachment functions, then read it back through the listing, the raw tree
 * keys or the catalog dictionaries. The last test saves a file, lets external tools read it and
 * loads it again.
 */
#include "pdf/write/zefPdf.Attachments.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <map>

#include "pdf/core/zefPdf.Crypt.h"
#include "pdf/core/zefPdf.Document.h"
#include "pdf/core/zefPdf.NameTree.h"
#include "pdf/core/zefPdf.Objects.h"
#include "pdf/write/zefPdf.Metadata.h"
#include "tests/common/TestSupport.h"
#include "tests/pdf/ToolOracle.h"

namespace zefPdf_Attachments_test {

namespace {

using zef::test::HaveProgram;
using zef::test::RunProgram;
using zef::test::TTempDir;

// Length is counted in bytes of the UTF-8 source, so "Äpfel" gives 6, not 5.
std::string Stream(const std::string& dict, const std::string& data) {
  return "<< " + dict + " /Length " + std::to_string(data.size()) + " >>\nstream\n" + data + "\nendstream";
}

// A tree with the keys b and a in that order, a file only in AF (named twice there), and
// specifications with and without names, parameters and relationships.
std::unique_ptr<TpdfDocument> Fixture(const std::string& version = "1.7") {
  // The references rely on objects being numbered by position from 1: 4, 6 and 8 are the file
  // specifications, 5, 7 and 9 their streams. Inserting an object in the middle shifts every later
  // reference. Object 99 does not exist, so the key "weg" points nowhere.
  std::string pdf = zef::test::MakePdf({
      "<< /Type /Catalog /Pages 2 0 R /Names << /EmbeddedFiles << /Names [(b) 4 0 R (a) 6 0 R (kein) 3 0 R "
      "(weg) 99 0 R] >> >> /AF [4 0 R 8 0 R 8 0 R 5 0 R] >>",
      "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
      "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] >>",
      "<< /Type /Filespec /F (b-alt.txt) /UF (b.txt) /Desc (Beschreibung) /AFRelationship /data /EF << /F 5 0 R >> >>",
      Stream("/Type /EmbeddedFile /Subtype /text#2Fplain /Params << /Size 3 /ModDate (D:20240131235959+01'00') "
             "/CheckSum <00112233445566778899AABBCCDDEEFF> >>",
             "bbb"),
      "<< /Type /Filespec /AFRelationship /Foo /EF << /F 7 0 R >> >>",
      Stream("/Params << /ModDate (kaputt) >>", "aaa"),
      "<< /Type /Filespec /UF (\xC4pfel.txt) /EF << /UF 9 0 R /F 5 0 R >> >>",
      Stream("", "Äpfel"),
  });
  // Overwrites the three characters after "%PDF-". The version must be three characters long, as
  // in "1.4", or all byte offsets after the header move.
  pdf.replace(5, 3, version);
  return TpdfDocument::LoadFromBytes(zef::test::ToBytes(pdf));
}

// Reads the tree itself rather than the attachment list, so it also returns keys whose target is
// missing, such as "weg".
std::vector<std::string> TreeKeys(TpdfDocument* doc) {
  std::vector<std::string> keys;
  TpdfDict* names = doc->DictDict(doc->Catalog(), "Names");
  for (const auto& e : PdfReadNameTree(doc, doc->DictDict(names, "EmbeddedFiles"))) keys.push_back(e.KeyText());
  return keys;
}

TEST(PdfAttachments, ListsTreeThenAF) {
  auto doc = Fixture();
  // "weg" yields no entry because its object is missing. The AF reference to object 4 adds no
  // second entry for b; it only sets InAF.
  auto list = PdfListAttachments(doc.get());
  // b, a, the page dictionary under "kein"; from AF: Äpfel once and the stream's dictionary
  ASSERT_EQ(list.size(), 5u);
  const TpdfAttachment& b = list[0];
  EXPECT_EQ(b.Key, "b");
  EXPECT_EQ(b.FileName, "b.txt");
  EXPECT_EQ(b.Description, "Beschreibung");
  EXPECT_EQ(b.MimeType, "text/plain");
  EXPECT_EQ(b.Relationship, afrData);  // "data" in lower case
  EXPECT_TRUE(b.HasRelationship);
  EXPECT_EQ(b.Size, 3);
  // The offset +01'00' is subtracted: 23:59:59 local time becomes 22:59:59 UTC.
  EXPECT_EQ(PdfDateString(b.ModDate), "D:20240131225959Z");
  EXPECT_EQ(b.Checksum.size(), 16u);
  EXPECT_TRUE(b.InAF);
  const TpdfAttachment& a = list[1];
  EXPECT_EQ(a.FileName, "a");  // no UF or F: the key
  EXPECT_EQ(a.Relationship, afrUnspecified);
  EXPECT_TRUE(a.HasRelationship);
  EXPECT_EQ(a.Size, -1);  // Params without a size
  // The date "(kaputt)" cannot be parsed and reads as 0 instead of raising an error.
  EXPECT_EQ(a.ModDate, 0);
  EXPECT_FALSE(a.InAF);
  EXPECT_EQ(list[2].Key, "kein");  // a dictionary, though no file specification
  // Size is 0 when there are no Params at all, but -1 when Params exist without a Size, as for a.
  EXPECT_EQ(list[2].Size, 0);
  const TpdfAttachment& p = list[3];
  // Outside the tree there is no key, so the file name stands in. The single byte C4 of the PDF
  // string arrives as UTF-8.
  EXPECT_EQ(p.Key, "Äpfel.txt");
  EXPECT_EQ(p.FileName, "Äpfel.txt");
  EXPECT_TRUE(p.InAF);
  EXPECT_FALSE(p.HasRelationship);
  EXPECT_EQ(p.Size, 0);  // no Params
  EXPECT_EQ(p.MimeType, "");
  EXPECT_EQ(list[4].Key, "");
  // Compares pointers: the entry must refer to the document's own dictionary, not to a copy.
  EXPECT_EQ(list[4].FileSpec, doc->ResolveStream(doc->GetObject(5))->Dict());
}

// A name matches the file name ("B.TXT") or the tree key ("b"). Case folding stops at ASCII, so
// "äpfel.txt" misses "Äpfel.txt". "kein" is listed but has no embedded stream, and "b-alt.txt" is
// hidden by the UF name.
TEST(PdfAttachments, ExtractMatchesAsciiCaseOnly) {
  auto doc = Fixture();
  // The buffer is shared by all cases, so a failed lookup has to empty it; otherwise the content
  // from the case before would remain.
  TBytes data = {1, 2, 3};
  struct {
    const char* name;
    const char* data;  // nullptr: not found
  } cases[] = {
      {"B.TXT", "bbb"},     {"b", "bbb"},     {"A", "aaa"},          {"ÄPFEL.TXT", "Äpfel"},  // the UF stream
      {"äpfel.txt", nullptr}, {"kein", nullptr}, {"b-alt.txt", nullptr}, {"", nullptr},
  };
  for (const auto& c : cases) {
    const bool found = PdfExtractAttachment(doc.get(), c.name, data);
    EXPECT_EQ(found, c.data != nullptr) << c.name;
    EXPECT_EQ(zef::test::ToString(data), c.data ? c.data : "") << c.name;
  }
}

TEST(PdfAttachments, AddSortsReplacesAndRaisesVersion) {
  auto doc = Fixture("1.4");
  PdfAddAttachment(doc.get(), "c.txt", zef::test::ToBytes("ccc"), "text/xml", "", afrAlternative, false);
  // The keys come out sorted although the fixture holds b before a, and the dangling "weg" is
  // carried over.
  EXPECT_EQ(TreeKeys(doc.get()), (std::vector<std::string>{"a", "b", "c.txt", "kein", "weg"}));
  EXPECT_EQ(doc->Version(), "1.7");

  // The same name again replaces the attachment.
  PdfAddAttachment(doc.get(), "C.TXT", zef::test::ToBytes("neu"), "", "Zweite", afrSource, false);
  auto list = PdfListAttachments(doc.get());
  int found = 0;
  for (const auto& a : list) {
    // Ignores case, so an entry left over as "c.txt" would be counted beside "C.TXT" and raise
    // found to 2.
    if (!SameText(a.FileName, "c.txt")) continue;
    ++found;
    EXPECT_EQ(a.FileName, "C.TXT");
    EXPECT_EQ(a.Size, 3);
    EXPECT_EQ(a.Description, "Zweite");
    EXPECT_EQ(a.Relationship, afrSource);
    EXPECT_EQ(a.Checksum, PdfMd5Bytes(zef::test::ToBytes("neu")));
    // Dates count in days, so 1.0 / 24 allows one hour.
    EXPECT_GT(a.ModDate, NowUTC() - 1.0 / 24);
    // The empty type replaces the earlier "text/xml"; nothing is merged from the old attachment.
    EXPECT_EQ(a.MimeType, "");
  }
  EXPECT_EQ(found, 1);
  TBytes data;
  ASSERT_TRUE(PdfExtractAttachment(doc.get(), "c.txt", data));
  EXPECT_EQ(zef::test::ToString(data), "neu");

  auto v2 = Fixture("2.0");
  PdfAddAttachment(v2.get(), "x", {}, "", "", afrData, false);
  // The version is only ever raised: 1.4 became 1.7 above, while 2.0 stays.
  EXPECT_EQ(v2->Version(), "2.0");
}

TEST(PdfAttachments, AssociationAndRemoval) {
  auto doc = TpdfDocument::Create();
  doc->InsertPage(-1, TpdfRect::Create(0, 0, 100, 100));
  EXPECT_FALSE(PdfRemoveAttachment(doc.get(), "x.xml"));
  PdfAddAttachment(doc.get(), "eins.xml", zef::test::ToBytes("<a/>"), "text/xml", "", afrData, true);
  PdfAddAttachment(doc.get(), "zwei.xml", zef::test::ToBytes("<b/>"), "text/xml", "", afrSource, true);
  // Points into the catalog. The count after the first removal relies on the array being edited in
  // place.
  TpdfArray* af = doc->DictArray(doc->Catalog(), "AF");
  ASSERT_NE(af, nullptr);
  EXPECT_EQ(af->Count(), 2);
  EXPECT_TRUE(PdfRemoveAttachment(doc.get(), "EINS.xml"));
  EXPECT_EQ(af->Count(), 1);
  EXPECT_EQ(TreeKeys(doc.get()), std::vector<std::string>{"zwei.xml"});
  // Removing the last file also drops the AF array from the catalog, so af must not be used from
  // here on.
  EXPECT_TRUE(PdfRemoveAttachment(doc.get(), "zwei.xml"));
  EXPECT_FALSE(doc->Catalog()->Has("AF"));
  // The Names dictionary itself stays; only its EmbeddedFiles entry goes.
  TpdfDict* names = doc->DictDict(doc->Catalog(), "Names");
  ASSERT_NE(names, nullptr);
  EXPECT_FALSE(names->Has("EmbeddedFiles"));
  EXPECT_TRUE(PdfListAttachments(doc.get()).empty());

  // Removing a file found only through AF still rebuilds the tree without it.
  auto fx = Fixture();
  EXPECT_FALSE(PdfRemoveAttachment(fx.get(), "äPFEL.txt"));
  EXPECT_TRUE(PdfRemoveAttachment(fx.get(), "Äpfel.txt"));
  // AF began as 4, 8, 8, 5. Both references to object 8 go, which leaves two.
  EXPECT_EQ(fx->DictArray(fx->Catalog(), "AF")->Count(), 2);  // b and the stream entry stay
  EXPECT_EQ(PdfListAttachments(fx.get()).size(), 4u);
}

TEST(PdfAttachments, WrittenForm) {
  auto doc = TpdfDocument::Create();
  doc->InsertPage(-1, TpdfRect::Create(0, 0, 100, 100));
  PdfAddAttachment(doc.get(), "leer.xml", {}, "text/xml", "Leere Datei", afrUnspecified, false);
  auto list = PdfListAttachments(doc.get());
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(list[0].Size, 0);
  EXPECT_EQ(list[0].Checksum, PdfMd5Bytes({}));
  EXPECT_EQ(list[0].MimeType, "text/xml");
  EXPECT_TRUE(list[0].HasRelationship);  // written also for Unspecified
  const std::string bytes = zef::test::ToString(doc->SaveToBytes());
  // The slash of a MIME type has to be escaped as #2F, since a bare one would start a new PDF
  // name.
  EXPECT_NE(bytes.find("/Subtype /text#2Fxml"), std::string::npos);
  // The file name as UTF-16BE in hex, led by the byte order mark FEFF.
  EXPECT_NE(bytes.find("/UF <FEFF006C006500650072002E0078006D006C>"), std::string::npos);
  EXPECT_THROW(PdfAddAttachment(nullptr, "x", {}, "", "", afrData, false), EpdfError);
}

// Only the part after the last slash or backslash counts; if nothing usable remains, the name
// becomes "Anhang". Control and reserved characters turn into underscores, and the three-byte
// U+202E gives just one.
TEST(PdfAttachments, SafeFileNames) {
  struct {
    const char* in;
    const char* out;
  } cases[] = {
      {"rechnung.xml", "rechnung.xml"},
      {"../../etc/passwd", "passwd"},
      {"C:\\Users\\x\\..\\factur-x.xml", "factur-x.xml"},
      {"..", "Anhang"},
      {"", "Anhang"},
      {"a/", "Anhang"},
      {".versteckt", "versteckt"},
      {"zeile\nneu\x01.txt", "zeile_neu_.txt"},
      {"a<b>c:d\"e|f?g*h", "a_b_c_d_e_f_g_h"},
      {"rechnung\u202Efdp.exe", "rechnung_fdp.exe"},
      {"Äpfel und Birnen.pdf ", "Äpfel und Birnen.pdf"},
  };
  for (const auto& c : cases) EXPECT_EQ(PdfSafeAttachmentFileName(c.in), c.out) << c.in;
  // The C3 bytes are lead bytes without a continuation, so this is malformed UTF-8; only the
  // length limit is checked for it.
  const std::string longName = std::string(150, 'x') + std::string(100, '\xC3');
  std::string umlauts;
  for (int i = 0; i < 150; ++i) umlauts += "ä";
  const std::string cut = PdfSafeAttachmentFileName(umlauts);
  // Each ä takes two bytes, so the 300 bytes are cut to 200, exactly 100 whole characters.
  EXPECT_EQ(cut.size(), 200u);
  EXPECT_EQ(cut, umlauts.substr(0, 200));
  EXPECT_LE(PdfSafeAttachmentFileName(longName).size(), 200u);
}

// poppler extracts what we embed byte for byte; qpdf finds the file sound.
TEST(PdfAttachments, PdfdetachExtractsOurFiles) {
  ZEF_REQUIRE_TOOLS("pdfdetach", "qpdf");
  TTempDir dir;
  std::map<std::string, TBytes> files;
  TBytes binary(200000);
  uint32_t x = 12345;
  // The fixed seed makes the bytes the same on each run. The unsigned product wraps modulo 2^32,
  // and the top byte is taken because the low bits of such a generator repeat quickly.
  for (auto& b : binary) b = static_cast<uint8_t>((x = x * 1103515245 + 12345) >> 24);
  files["daten.bin"] = binary;
  files["Übersicht äöü.txt"] = zef::test::ToBytes("Grüße\n");
  files["leer.txt"] = {};
  files["factur-x.xml"] = zef::test::ToBytes("<?xml version=\"1.0\"?><rsm:CrossIndustryInvoice/>");
  {
    auto doc = TpdfDocument::Create();
    doc->InsertPage(-1, TpdfRect::Create(0, 0, 100, 100));
    for (const auto& [name, data] : files)
      PdfAddAttachment(doc.get(), name, data, name == "factur-x.xml" ? "text/xml" : "", "", afrData,
                       name == "factur-x.xml");
    doc->SaveToFile(dir.File("a.pdf"));
  }
  auto q = RunProgram({"qpdf", "--check", dir.File("a.pdf")});
  EXPECT_EQ(q.ExitCode, 0) << q.Output;

  auto list = RunProgram({"pdfdetach", "-enc", "UTF-8", "-list", dir.File("a.pdf")});
  ASSERT_EQ(list.ExitCode, 0) << list.Output;
  EXPECT_NE(list.Output.find(std::to_string(files.size()) + " embedded files"), std::string::npos) << list.Output;
  int n = 0;
  // The map iterates in byte order: daten.bin, factur-x.xml, leer.txt, then Übersicht, whose first
  // byte C3 sorts after ASCII. The counter n therefore matches the numbers pdfdetach assigns.
  for (const auto& [name, data] : files) {
    ++n;  // poppler lists the tree in key order, as we wrote it
    EXPECT_NE(list.Output.find(std::to_string(n) + ": " + name + "\n"), std::string::npos) << list.Output;
    const std::string out = dir.File(std::to_string(n) + "-" + PdfSafeAttachmentFileName(name));
    auto r = RunProgram({"pdfdetach", "-save", std::to_string(n), "-o", out, dir.File("a.pdf")});
    ASSERT_EQ(r.ExitCode, 0) << r.Output;
    const TBytes got = ReadAllBytes(out);
    // Comparing digests keeps a mismatch from printing 200000 bytes.
    EXPECT_EQ(PdfMd5Bytes(got), PdfMd5Bytes(data)) << name;
    EXPECT_EQ(got.size(), data.size()) << name;
  }

  // Our own reader agrees after the round trip through the file.
  auto back = TpdfDocument::LoadFromFile(dir.File("a.pdf"));
  auto ours = PdfListAttachments(back.get());
  ASSERT_EQ(ours.size(), files.size());
  for (const auto& a : ours) {
    // An unknown file name makes at() throw, which fails the test.
    const TBytes& want = files.at(a.FileName);
    EXPECT_EQ(a.Size, static_cast<int64_t>(want.size()));
    EXPECT_EQ(a.Checksum, PdfMd5Bytes(want));
    EXPECT_EQ(a.InAF, a.FileName == "factur-x.xml");
    TBytes data;
    ASSERT_TRUE(PdfExtractAttachment(back.get(), a.FileName, data));
    EXPECT_EQ(data, want);
  }
}

}  // namespace

}  // namespace zefPdf_Attachments_test
