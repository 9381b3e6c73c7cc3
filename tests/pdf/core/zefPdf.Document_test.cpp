/*
 * Checks the PDF document class from its object table through loading, page handling, repair and
 * hostile input, to saving and reading back. Most tests build a small PDF as text, either with
 * MakePdf or with the local TFile builder when a cross-reference layout needs exact offsets, then
 * load it and assert on pages, slots, warnings or error texts. Object numbers follow the order of
 * the object list, starting at 1, so the references inside the strings depend on that order.
 * Repair may run at load or only when a damaged object is first read, which is why several tests
 * check Repaired() before and after an access. Some tests also run external programs and compare
 * their verdict with the document's own.
 */
#include "pdf/core/zefPdf.Document.h"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <tuple>

#include "pdf/core/zefPdf.Progress.h"
#include "tests/common/TestSupport.h"

using zef::test::MakePdf;
using zef::test::ToBytes;

namespace {

// Turns the text into bytes one to one, so a file with binary bytes can be written as a string.
// The caller owns the document, and an EpdfError from loading passes straight through; tests that
// expect one catch it themselves or use ErrorOf.
std::unique_ptr<TpdfDocument> Load(const std::string& text, const std::string& pw = "") {
  return TpdfDocument::LoadFromBytes(ToBytes(text), pw);
}

// Returns an owning pointer so that the dictionary can be handed straight to AddObject, AddRef or
// ReplaceObject. An empty list gives an empty dictionary, which the table tests use as filler.
std::unique_ptr<TpdfDict> Dict(std::initializer_list<std::pair<const char*, int64_t>> ints) {
  auto d = std::make_unique<TpdfDict>();
  for (auto& [k, v] : ints) d->PutInt(k, v);
  return d;
}

// --------------------------------------------------------------------------------------
// Object table

TEST(DocumentTable, NewDocument) {
  auto doc = TpdfDocument::Create();
  EXPECT_EQ(doc->Version(), "1.7");
  EXPECT_EQ(doc->MaxObjectNumber(), 2);
  EXPECT_EQ(doc->PageCount(), 0);
  ASSERT_NE(doc->Catalog(), nullptr);
  EXPECT_TRUE(doc->Catalog()->IsType("Catalog"));
  // A new document already holds the catalog as object 1 and the root of the page tree as object
  // 2, so the first object added gets number 3. Slot 0 exists in the table but is not counted as
  // an object.
  EXPECT_EQ(doc->ObjectNumber(doc->Catalog()), 1);
  EXPECT_TRUE(PdfCast<TpdfDict>(doc->GetObject(2))->IsType("Pages"));
  EXPECT_EQ(doc->ObjectCount(), 2);
  EXPECT_EQ(doc->GetObject(0), nullptr);
  EXPECT_EQ(doc->GetObject(-1), nullptr);
  EXPECT_EQ(doc->GetObject(3), nullptr);
}

TEST(DocumentTable, AddReplaceDelete) {
  auto doc = TpdfDocument::Create();
  int32_t n = doc->AddObject(Dict({{"A", 1}}));
  EXPECT_EQ(n, 3);
  auto ref = doc->AddRef(Dict({{"B", 2}}));
  EXPECT_EQ(ref->Num(), 4);
  EXPECT_EQ(doc->ResolveDict(ref.get())->IntValue("B", 0), 2);
  // Deleting empties the slot and keeps the number, so object 3 reads as null until ReplaceObject
  // fills the same number again.
  doc->DeleteObject(n);
  EXPECT_EQ(doc->GetObject(n), nullptr);
  doc->ReplaceObject(n, Dict({{"C", 3}}));
  EXPECT_EQ(PdfCast<TpdfDict>(doc->GetObject(n))->IntValue("C", 0), 3);
  // Growing by ReplaceObject leaves empty slots, AddObject continues after them.
  int32_t before = doc->MaxObjectNumber();
  // ReplaceObject may address a slot behind the end, and the table then grows by at least 16 slots
  // at once. If before is 4, far is 9 and the highest number becomes 20 or more, while slots such
  // as 8 stay empty.
  int32_t far = before + 5;
  doc->ReplaceObject(far, Dict({}));
  EXPECT_GE(doc->MaxObjectNumber(), before + 16);
  EXPECT_EQ(doc->GetObject(far - 1), nullptr);
  int32_t after = doc->AddObject(Dict({}));
  EXPECT_EQ(after, doc->MaxObjectNumber());
  EXPECT_GT(after, far);
  // Object 0 and negative numbers can't hold an object, so replacing them throws instead of
  // changing the table. The text is checked as well, since it carries the offending number.
  EXPECT_THROW(doc->ReplaceObject(0, Dict({})), EpdfError);
  EXPECT_THROW(doc->ReplaceObject(-3, Dict({})), EpdfError);
  try {
    doc->ReplaceObject(0, Dict({}));
  } catch (const EpdfError& e) {
    EXPECT_EQ(e.Message(), "Ungültige Objektnummer 0.");
  }
}

TEST(DocumentTable, ResolveChainsOf32) {
  auto doc = TpdfDocument::Create();
  // Object k holds a reference to k+1; the last holds an integer.
  int32_t base = doc->MaxObjectNumber() + 1;
  // Each reference is written before its target exists. That works only because AddObject hands
  // out consecutive numbers, so object base + i can name base + i + 1 in advance.
  for (int i = 0; i < 40; ++i) doc->AddObject(std::make_unique<TpdfRef>(base + i + 1, 0));
  doc->AddObject(TpdfNumber::CreateInt(7));
  // With base 3 the references fill objects 3 to 42 and the number sits in 43. Entering at 12
  // takes 43 - 12 + 1 = 32 lookups and succeeds; entering at 11 would take 33 and gives null, or
  // the caller's default.
  int32_t last = base + 40;
  // 32 lookups reach the number: resolves.
  TpdfRef r32(last - 31, 0);
  EXPECT_EQ(doc->ResolveNumber(&r32, -1), 7);
  // The 32nd lookup still yields a reference: nil.
  TpdfRef r33(last - 32, 0);
  EXPECT_EQ(doc->Resolve(&r33), nullptr);
  EXPECT_EQ(doc->ResolveNumber(&r33, -1), -1);
  EXPECT_EQ(doc->Resolve(nullptr), nullptr);
  EXPECT_EQ(doc->ResolveName(nullptr, "x"), "x");
}

// File numbers past int32 (a Length1 or Flags of 2^32 - 1) give the default, never a wrapped value.
TEST(DocumentTable, ResolveIntKeepsToInt32) {
  auto doc = TpdfDocument::Create();
  const struct {
    // Held as double because half of the interesting values don't fit an int32. A fraction is cut
    // towards zero, so 12.9 gives 12, and 2147483648 is one past the largest int32 and gives the
    // default -1.
    double Value;
    int32_t Want;
  } cases[] = {{7, 7}, {-3, -3}, {12.9, 12}, {2147483647, 2147483647}, {-2147483648.0, INT32_MIN},
               {2147483648.0, -1}, {4294967295.0, -1}, {-2147483649.0, -1}, {1e300, -1}};
  for (const auto& c : cases) {
    auto n = TpdfNumber::CreateReal(c.Value);
    EXPECT_EQ(doc->ResolveInt(n.get(), -1), c.Want) << c.Value;
  }
  EXPECT_EQ(doc->ResolveInt(nullptr, 5), 5);
}

TEST(DocumentTable, ImportSelfReferenceAndSharing) {
  auto src = TpdfDocument::Create();
  auto self = std::make_unique<TpdfDict>();
  // The dictionary must contain its own number, which is known only once an object has been added.
  // A null object reserves the number, and ReplaceObject then puts the finished dictionary in its
  // place.
  int32_t sn = src->AddObject(std::make_unique<TpdfNull>());
  self->PutRef("Me", sn, 0);
  src->ReplaceObject(sn, std::move(self));
  // The array is a direct object that is in neither table. Importing it returns a copy to the
  // caller, and only the object it refers to is added to the target.
  auto holder = std::make_unique<TpdfArray>();
  holder->Add(std::make_unique<TpdfRef>(sn, 0));
  holder->Add(std::make_unique<TpdfRef>(sn, 0));

  auto dst = TpdfDocument::Create();
  int32_t before = dst->MaxObjectNumber();
  std::unordered_map<int32_t, int32_t> map;
  auto copy = dst->ImportObject(src.get(), holder.get(), map);
  // Both array items name the same source object, so it is copied once and the table grows by one.
  // Without the map from source to target numbers each reference would make its own copy.
  EXPECT_EQ(dst->MaxObjectNumber(), before + 1);
  auto* arr = PdfCast<TpdfArray>(copy.get());
  ASSERT_TRUE(arr);
  int32_t nn = PdfCast<TpdfRef>(arr->Items(0))->Num();
  EXPECT_EQ(PdfCast<TpdfRef>(arr->Items(1))->Num(), nn);
  auto* d = PdfCast<TpdfDict>(dst->GetObject(nn));
  ASSERT_TRUE(d);
  // The copy refers to itself under its new number. An importer that copied a target before
  // recording its number would follow this reference for ever.
  EXPECT_EQ(PdfCast<TpdfRef>(d->Get("Me"))->Num(), nn);
}

TEST(DocumentTable, ImportLongReferenceChainDoesNotRecurse) {
  auto src = TpdfDocument::Create();
  const int kLen = 200000;
  int32_t first = src->MaxObjectNumber() + 1;
  for (int i = 0; i < kLen; ++i) {
    auto d = std::make_unique<TpdfDict>();
    // Each dictionary names the next one and the last has no Next, so the import has to follow
    // 200,000 links. One stack frame per link would exhaust the stack; the pending objects have to
    // be kept elsewhere.
    if (i + 1 < kLen) d->PutRef("Next", first + i + 1, 0);
    src->AddObject(std::move(d));
  }
  auto dst = TpdfDocument::Create();
  std::unordered_map<int32_t, int32_t> map;
  TpdfRef start(first, 0);
  auto copy = dst->ImportObject(src.get(), &start, map);
  // The map has one entry for each object copied, so its size shows that the whole chain was
  // followed to the end.
  EXPECT_EQ(static_cast<int>(map.size()), kLen);
}

TEST(DocumentTable, StreamDataUsesIndirectParameters) {
  auto doc = TpdfDocument::Create();
  // Two rows of a tag byte and two data bytes, matching /Columns 2. Tag 2 adds the byte above: the
  // first row has nothing above it and stays 1 2, the second becomes 1 + 1 = 2 and 1 + 2 = 3. If
  // the referenced parameters were not resolved, the tag bytes would remain in the data.
  TBytes rows = {2, 1, 2, 2, 1, 1};
  auto s = std::make_unique<TpdfStream>(nullptr, TBytes());
  PdfSetStreamData(s.get(), rows, true);
  auto parms = std::make_unique<TpdfDict>();
  parms->PutInt("Predictor", 12);
  parms->PutInt("Columns", 2);
  s->Dict()->Put("DecodeParms", doc->AddRef(std::move(parms)));
  EXPECT_EQ(doc->StreamData(s.get()), (TBytes{1, 2, 2, 3}));
}

TEST(DocumentTable, InfoDictCreatedOnDemand) {
  auto doc = TpdfDocument::Create();
  // Asking with false only looks and gives null when there is no dictionary. Asking with true
  // creates one, links it from the trailer as an indirect object, and later calls return the same
  // pointer.
  EXPECT_EQ(doc->InfoDict(false), nullptr);
  TpdfDict* info = doc->InfoDict(true);
  ASSERT_NE(info, nullptr);
  EXPECT_EQ(doc->InfoDict(false), info);
  EXPECT_TRUE(PdfCast<TpdfRef>(doc->Trailer()->Get("Info")));
}

// --------------------------------------------------------------------------------------
// Loading a simple file

TEST(DocumentLoad, ClassicFileListsPages) {
  std::string pdf = MakePdf({"<< /Type /Catalog /Pages 2 0 R >>",
                             "<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 2 /MediaBox [0 0 200 300] >>",
                             "<< /Type /Page /Parent 2 0 R /Contents 5 0 R >>",
                             "<< /Type /Page /Parent 2 0 R /Rotate -90 >>",
                             "<< /Length 3 >>\nstream\nq Q\nendstream"});
  auto doc = Load(pdf);
  EXPECT_EQ(doc->Version(), "1.7");
  EXPECT_FALSE(doc->Repaired());
  ASSERT_EQ(doc->PageCount(), 2);
  TpdfPage* p0 = doc->GetPage(0);
  EXPECT_EQ(p0->Num(), 3);
  // The page has no box of its own, so 300 comes from the root node. In the same way /Rotate -90
  // on the second page is reported as 270, in the range 0 to 359.
  EXPECT_EQ(p0->MediaBox().Top, 300);
  EXPECT_EQ(zef::test::ToString(p0->ContentData()), "q Q");
  EXPECT_EQ(doc->GetPage(1)->Rotate(), 270);
  // Page indexes start at 0 but the message counts from 1, so index 2 is reported as page 3.
  // FAIL() covers the case that GetPage returns without throwing.
  try {
    doc->GetPage(2);
    FAIL();
  } catch (const EpdfError& e) {
    EXPECT_EQ(e.Message(), "Seite 3 gibt es nicht (2 Seiten).");
  }
}

}  // namespace

namespace {

// A file assembled piece by piece with known offsets, for cross-reference layouts that
// MakePdf does not write.
struct TFile {
  // The second line is a comment with four bytes above 127, the usual mark that tells other
  // programs the file is binary. Since all objects are appended to this text, the length of the
  // header is already part of each recorded offset.
  std::string Text = "%PDF-1.7\n%\xE2\xE3\xCF\xD3\n";
  std::map<int, size_t> Offsets;
  // The offset is taken before the text is appended, so it points at the first digit of the object
  // number. Adding a number again overwrites its offset while both definitions stay in the text,
  // which the repair tests use.
  void Obj(int num, const std::string& body, int gen = 0) {
    Offsets[num] = Text.size();
    Text += std::to_string(num) + " " + std::to_string(gen) + " obj\n" + body + "\nendobj\n";
  }
  // A classic table over all objects so far; returns its offset.
  size_t Xref(const std::string& trailer) {
    size_t at = Text.size();
    // The table runs from 0 to the highest number used, and numbers without an object become free
    // entries. With objects 1, 2, 3 and 5 the size is 6 and entry 4 is free.
    int size = Offsets.empty() ? 1 : Offsets.rbegin()->first + 1;
    Text += "xref\n0 " + std::to_string(size) + "\n0000000000 65535 f \n";
    for (int i = 1; i < size; ++i) {
      char line[32];
      auto it = Offsets.find(i);
      // Each entry is exactly 20 bytes: ten digits, a blank, five digits, a blank, the letter, a
      // blank and the line feed. Readers find an entry by multiplying, so a different width would
      // shift the entries behind it.
      std::snprintf(line, sizeof line, "%010zu 00000 %c \n", it == Offsets.end() ? 0 : it->second,
                    it == Offsets.end() ? 'f' : 'n');
      Text += line;
    }
    Text += "trailer\n" + trailer + "\n";
    return at;
  }
  // Kept apart from Xref so that a test can write a wrong offset, a second startxref or none at
  // all.
  void StartXref(size_t at) { Text += "startxref\n" + std::to_string(at) + "\n%%EOF\n"; }
};

// Writes the high half of each byte first, so 26 becomes 1A, which is the order ASCIIHexDecode
// reads.
std::string Hex(const TBytes& b) {
  static const char* d = "0123456789ABCDEF";
  std::string s;
  for (uint8_t x : b) {
    s += d[x >> 4];
    s += d[x & 15];
  }
  return s;
}

// A cross-reference stream object (ASCIIHex-coded rows) with the given dictionary extras.
std::string XrefStreamBody(const TBytes& rows, const std::string& extra) {
  // The closing > is the end mark of the hex data and counts towards /Length. Coding the rows as
  // hex digits also keeps line feeds and zero bytes of the offsets out of the file text.
  std::string data = Hex(rows) + ">";
  return "<< /Type /XRef /Filter /ASCIIHexDecode " + extra + " /Length " + std::to_string(data.size()) +
         " >>\nstream\n" + data + "\nendstream";
}

// Object 1 is the catalog, 2 the root and the pages start at 3. Page i is 100 + i wide, so a page
// can be recognised by its width after it has been moved.
std::vector<std::string> PagesFile(int n) {
  std::vector<std::string> objs = {"<< /Type /Catalog /Pages 2 0 R >>"};
  std::string kids;
  for (int i = 0; i < n; ++i) kids += std::to_string(3 + i) + " 0 R ";
  objs.push_back("<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(n) + " >>");
  for (int i = 0; i < n; ++i)
    objs.push_back("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 " + std::to_string(100 + i) + " 100] >>");
  return objs;
}

// Writes the right edge of each page followed by a blank, so the expected strings end in a blank
// too. It equals the width only because the boxes used here start at 0.
std::string PageWidths(TpdfDocument& doc) {
  std::string s;
  for (int i = 0; i < doc.PageCount(); ++i) s += std::to_string(static_cast<int>(doc.GetPage(i)->MediaBox().Right)) + " ";
  return s;
}

// --------------------------------------------------------------------------------------
// Pages

TEST(DocumentPages, TreeWalkIsCycleSafe) {
  // In the first case node 3 lists page 5 twice, but the root's Count of 2 leaves room for 5 once
  // and page 4. In the second, the entries that lead back to object 2 are passed over, which
  // leaves pages 3 and 5. A wrong Count, too small or far too large, doesn't change what the walk
  // finds.
  struct {
    const char* Name;
    std::vector<std::string> Objects;
    int Pages;
  } cases[] = {
      {"same page twice",
       {"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 2 >>",
        "<< /Type /Pages /Kids [5 0 R 5 0 R] /Count 2 >>", "<< /Type /Page >>", "<< /Type /Page >>"},
       2},
      {"kids back to the root",
       {"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R 2 0 R 4 0 R] /Count 2 >>",
        "<< /Type /Page >>", "<< /Type /Pages /Kids [2 0 R 5 0 R] >>", "<< /Type /Page >>"},
       2},
      {"count of fewer pages than the kids hold",
       {"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R 4 0 R 5 0 R] /Count 1 >>",
        "<< /Type /Page >>", "<< /Type /Page >>", "<< /Type /Page >>"},
       3},
      {"count of two billion",
       {"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 2000000000 >>", "<< /Type /Page >>"},
       1},
      // The Kids value never resolves, so the node itself counts as a page.
      {"kids is a reference to itself",
       {"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids 3 0 R /Count 1 >>", "3 0 R"},
       1},
  };
  for (auto& c : cases) {
    auto doc = Load(MakePdf(c.Objects));
    EXPECT_EQ(doc->PageCount(), c.Pages) << c.Name;
  }
}

// A page object listed twice in Kids: poppler, MuPDF and qpdf count each listing when the
// root's Count does, and so do we; a Kids entry back to an ancestor stays out. A full save
// gives the second listing a page object of its own, which qpdf checks clean (it warns
// about the original) and every reader shows with the content of the first.
TEST(DocumentPages, PageListedTwiceCountsAsThePeersCountIt) {
  ZEF_REQUIRE_TOOLS("qpdf", "pdfinfo", "pdftotext", "mutool");
  // The references fit one fixed layout: 2 is the root, 3 and 4 the pages, 5 and 6 their contents,
  // 7 the extra node and 8 the font. The node slot is filled with null when a case doesn't need
  // it, so that the font keeps number 8.
  auto page = [](int AParent, int AContent) {
    return "<< /Type /Page /Parent " + std::to_string(AParent) + " 0 R /MediaBox [0 0 200 100] /Contents " +
           std::to_string(AContent) + " 0 R /Resources << /Font << /F1 8 0 R >> >> >>";
  };
  auto text = [](const std::string& AWord) {
    const std::string data = "BT /F1 12 Tf 10 10 Td (" + AWord + ") Tj ET";
    return "<< /Length " + std::to_string(data.size()) + " >>\nstream\n" + data + "\nendstream";
  };
  const std::string font = "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>";
  const struct {
    const char* Name;
    std::string Root, Node;  // objects 2 and 7
    int Pages;
    const char* Text;  // pdftotext of our full save without line feeds: a form feed ends each page
  } cases[] = {
      {"listed twice, counted", "<< /Type /Pages /Kids [3 0 R 4 0 R 3 0 R] /Count 3 >>", "null", 3, "One\fTwo\fOne\f"},
      {"listed twice below a node, counted", "<< /Type /Pages /Kids [7 0 R] /Count 3 >>",
       "<< /Type /Pages /Parent 2 0 R /Kids [4 0 R 3 0 R 3 0 R] /Count 3 >>", 3, "Two\fOne\fOne\f"},
      {"listed twice, not counted", "<< /Type /Pages /Kids [3 0 R 4 0 R 3 0 R] /Count 2 >>", "null", 2, "One\fTwo\f"},
      {"kids back to the root", "<< /Type /Pages /Kids [3 0 R 7 0 R] /Count 2 >>",
       "<< /Type /Pages /Parent 2 0 R /Kids [4 0 R 2 0 R] /Count 1 >>", 2, "One\fTwo\f"},
  };
  TTempDir dir;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    const std::string in = dir.File("in.pdf"), out = dir.File("out.pdf");
    WriteText(in, MakePdf({"<< /Type /Catalog /Pages 2 0 R >>", c.Root, page(2, 5), page(2, 6), text("One"), text("Two"),
                           c.Node, font}));
    const std::string pages = std::to_string(c.Pages);
    EXPECT_EQ(RunProgram({"qpdf", "--show-npages", in}).Output, pages + "\n") << "qpdf";
    // The blanks are part of the comparison, since pdfinfo lines up its values in a column. The
    // line feed at the end stops a count of 3 from matching 30.
    EXPECT_NE(RunProgram({"pdfinfo", in}).Output.find("Pages:           " + pages + "\n"), std::string::npos) << "pdfinfo";
    EXPECT_NE(RunProgram({"mutool", "info", in}).Output.find("Pages: " + pages + "\n"), std::string::npos) << "mutool";
    auto doc = TpdfDocument::LoadFromFile(in);
    ASSERT_EQ(doc->PageCount(), c.Pages);
    // The last page is the repeated listing in the first two cases, so this catches a second
    // listing that was counted but came out blank.
    EXPECT_EQ(doc->GetPage(c.Pages - 1)->ContentData().empty(), false);
    doc->SaveToFile(out);
    auto check = RunProgram({"qpdf", "--check", out});
    EXPECT_EQ(check.ExitCode, 0) << check.Output;
    EXPECT_EQ(RunProgram({"qpdf", "--show-npages", out}).Output, pages + "\n");
    std::string shown = RunProgram({"pdftotext", out, "-"}).Output;
    std::erase(shown, '\n');
    EXPECT_EQ(shown, c.Text);
    auto again = TpdfDocument::LoadFromFile(out);
    ASSERT_EQ(again->PageCount(), c.Pages);
    EXPECT_TRUE(again->PageTreeFaults().empty());
    // A set drops repeated numbers. If two listings still shared one page object after the save,
    // it would hold fewer numbers than there are pages.
    std::set<int32_t> nums;
    for (int32_t i = 0; i < c.Pages; ++i) nums.insert(again->GetPage(i)->Num());
    EXPECT_EQ(nums.size(), static_cast<size_t>(c.Pages));
  }
}

// The walk skims kids from the file's bytes: plain page leaves are not built until a page is
// used, and whatever the skim is unsure of is left to the parser, with the same page list.
TEST(DocumentPages, WalkSkimsLeavesAndAgreesWithTheParser) {
  const std::string catalog = "<< /Type /Catalog /Pages 2 0 R >>";
  struct {
    const char* Name;
    std::vector<std::string> Objects;  // from object 2, the root
    // A negative count means that the case has no fixed answer. The expectation is then taken from
    // the document whose objects were loaded first, and the width is not checked.
    int Pages;
    // 612 is the width of the default media box, which a page gets when neither it nor its
    // ancestors have a usable one.
    double FirstWidth;
  } cases[] = {
      {"plain leaf with nested values",
       {"<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /MediaBox [0 0 100 200] /Resources << /Font << /F1 4 0 R >> >> /T (a\\)b(c)) /H <41 42> "
        "/N -1.5 /B true % comment >>\n /X null >>",
        "<< /Type /Font >>"},
       1, 100},
      {"numbers of every kind",
       {"<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /MediaBox [0 0 90.5 90] /Rotate -90 /X [+1 -.5 12345678901 0 7 0 R] /R 4 0 R >>",
        "<< /Type /Font >>"},
       1, 90.5},
      {"typed page with kids is a leaf",
       {"<< /Type /Pages /Kids [3 0 R] >>", "<< /Type/Page/Kids[4 0 R]/MediaBox[0 0 50 50] >>", "<< /Type /Page >>"},
       1, 50},
      {"untyped leaf", {"<< /Kids [3 0 R] >>", "<< /MediaBox [0 0 70 70] >>"}, 1, 70},
      {"escaped key left to the parser",
       {"<< /Type /Pages /Kids [3 0 R] >>", "<< /Ty#70e /Pages /Kids [4 0 R 5 0 R] >>",
        "<< /Type /Page /MediaBox [0 0 30 30] >>", "<< /Type /Page >>"},
       2, 30},
      {"kids through a reference",
       {"<< /Type /Pages /Kids [3 0 R] >>", "<< /Type /Pages /Kids 4 0 R >>", "[5 0 R]",
        "<< /Type /Page /MediaBox [0 0 40 40] >>"},
       1, 40},
      {"repeated type key",
       {"<< /Type /Pages /Kids [3 0 R] >>", "<< /Type /Pages /Type /Page /Kids [4 0 R] /MediaBox [0 0 60 60] >>",
        "<< /Type /Page >>"},
       -1, 0},
      {"stream as page",
       {"<< /Type /Pages /Kids [3 0 R] >>", "<< /Type /Page /MediaBox [0 0 80 80] /Length 3 >>\nstream\nabc\nendstream"},
       1, 80},
      {"chain to a page listed before", {"<< /Type /Pages /Kids [4 0 R 3 0 R] >>", "4 0 R", "<< /Type /Page >>"}, 1,
       612},
      {"chain to a page listed after", {"<< /Type /Pages /Kids [3 0 R 4 0 R] >>", "4 0 R", "<< /Type /Page >>"}, 1,
       612},
      // A blank page in its place, after the page read.
      {"no dictionary", {"<< /Type /Pages /Kids [4 0 R 3 0 R] >>", "(text)", "<< /Type /Page >>"}, 2, 612},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.Name);
    std::vector<std::string> objs = {catalog};
    objs.insert(objs.end(), c.Objects.begin(), c.Objects.end());
    auto doc = Load(MakePdf(objs));
    // The parser's own verdict where the skim stays out: a fresh walk over loaded objects.
    auto parsed = Load(MakePdf(objs));
    // Loading each object before the page list exists leaves the walk nothing to skim, so this
    // document shows what the parser alone decides. PageCount must not be called on it before this
    // loop.
    for (int32_t n = 1; n <= parsed->MaxObjectNumber(); ++n) parsed->GetObject(n);
    const int expected = c.Pages >= 0 ? c.Pages : parsed->PageCount();
    ASSERT_EQ(doc->PageCount(), expected);
    ASSERT_EQ(parsed->PageCount(), expected);
    // Comparing object numbers as well as counts catches a skim that finds the right number of
    // pages but in another order or from other objects.
    for (int i = 0; i < expected; ++i) EXPECT_EQ(doc->GetPage(i)->Num(), parsed->GetPage(i)->Num()) << i;
    TpdfPage* first = doc->GetPage(0);
    if (c.Pages >= 0) {
      EXPECT_DOUBLE_EQ(first->MediaBox().Width(), c.FirstWidth);
    }
    // Compares pointers: the page has to use the very dictionary in the object table, because an
    // edit to a separate copy would not show up in the table.
    EXPECT_EQ(first->Dict(), doc->ResolveDict(doc->GetObject(first->Num())));
  }
}

// Counting the pages of a flat tree builds none of the page dictionaries it skims (opening
// the file looks at the first and last kid); a page's dictionary is read when it is used.
TEST(DocumentPages, CountLeavesPageDictionariesUnread) {
  std::vector<std::string> objs = {"<< /Type /Catalog /Pages 2 0 R >>",
                                   "<< /Type /Pages /Kids [3 0 R 4 0 R 5 0 R 6 0 R 7 0 R] /Count 5 >>"};
  for (int i = 0; i < 5; ++i)
    objs.push_back("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 " + std::to_string(100 + i) + " 90] >>");
  auto doc = Load(MakePdf(objs));
  ASSERT_EQ(doc->PageCount(), 5);
  // Pages 1 to 5 are objects 3 to 7, and the slot index is the object number. Opening the file may
  // load 3 and 7, so only the three in between prove that counting did not build dictionaries.
  for (int32_t n = 4; n <= 6; ++n) EXPECT_FALSE(doc->Slots()[static_cast<size_t>(n)].Loaded) << n;
  // Index 2 is object 5, whose width is 100 + 2. Using that page loads its object and leaves its
  // neighbour 4 unread.
  EXPECT_DOUBLE_EQ(doc->GetPage(2)->MediaBox().Width(), 102);
  EXPECT_TRUE(doc->Slots()[5].Loaded);
  EXPECT_FALSE(doc->Slots()[4].Loaded);
  // Changing a skimmed page's object drops the page list like any page object.
  doc->ReplaceObject(4, Load(MakePdf(objs))->GetObject(4)->Clone());
  EXPECT_EQ(doc->PageCount(), 5);
  // The list must have been rebuilt after the replacement. An old list would still lead to the
  // dictionary that was replaced.
  EXPECT_EQ(doc->GetPage(1)->Dict(), doc->GetObject(4));
}

TEST(DocumentPages, DeepTreeListsEveryLeaf) {
  // A chain of 100 intermediate nodes: every leaf is listed, however deep.
  std::vector<std::string> objs = {"<< /Type /Catalog /Pages 2 0 R >>"};
  // Node 2 + i lists the next node and its own leaf 104 + i. The last node, 101, lists 102 and
  // 203, so the 100 leaves from 104 on and object 102 make 101 pages.
  for (int i = 0; i < 100; ++i)
    objs.push_back("<< /Type /Pages /Kids [" + std::to_string(3 + i) + " 0 R " + std::to_string(104 + i) + " 0 R] >>");
  objs.push_back("<< /Type /Page >>");  // 102: the deepest leaf
  objs.push_back("<< /Type /Page >>");  // 103: unused
  for (int i = 0; i < 100; ++i) objs.push_back("<< /Type /Page >>");
  auto doc = Load(MakePdf(objs));
  // Leaves 104.. hang at depth 1..100, and the deepest leaf below them.
  EXPECT_EQ(doc->PageCount(), 101);
}

TEST(DocumentPages, ProgressHookSeesEveryPage) {
  auto doc = Load(MakePdf(PagesFile(5)));
  std::vector<std::pair<int, int>> calls;
  // The hook is a global that captures the local vector by reference, so it has to be cleared
  // before the test ends. EXPECT_EQ does not leave the function on failure, which keeps the reset
  // reachable.
  PdfProgressHook = [&](int32_t d, int32_t t) { calls.emplace_back(d, t); };
  EXPECT_EQ(doc->PageCount(), 5);
  PdfProgressHook = nullptr;
  // Loading alone does not list the pages; the walk starts with the first PageCount call, after
  // the hook is set. Otherwise the hook would have missed some or all of the five steps.
  ASSERT_EQ(calls.size(), 5u);
  EXPECT_EQ(calls.front(), std::make_pair(1, 5));
  EXPECT_EQ(calls.back(), std::make_pair(5, 5));
}

TEST(DocumentPages, BoxesRotationAndInheritance) {
  auto doc = Load(MakePdf({"<< /Type /Catalog /Pages 2 0 R >>",
                           "<< /Type /Pages /Kids [3 0 R 4 0 R 5 0 R 6 0 R 7 0 R] /Count 5 /Rotate 450 "
                           "/MediaBox [0 0 500 400] /Resources << /Font << >> >> >>",
                           "<< /Type /Page /Parent 2 0 R /CropBox [-10 -10 900 900] >>",
                           "<< /Type /Page /Parent 2 0 R /CropBox [600 600 700 700] /Rotate 45 >>",
                           "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 0 0] /Rotate -90 >>",
                           "<< /Type /Page /Parent 2 0 R /MediaBox [8 0 R 0 100 50] /Rotate 180.5 >>",
                           "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 100] /Rotate 89 >>", "20"}));
  ASSERT_EQ(doc->PageCount(), 5);
  TpdfPage* p = doc->GetPage(0);
  // The inherited 450 is one full turn plus 90. The view then swaps the sides: a box of 500 by 400
  // is shown 400 wide and 500 high.
  EXPECT_EQ(p->Rotate(), 90);
  TpdfRect c = p->CropBox();
  // The crop box reaches 10 units beyond the page on the left and far beyond it on the right, and
  // is cut down to the media box.
  EXPECT_EQ(c.Left, 0);
  EXPECT_EQ(c.Top, 400);
  EXPECT_EQ(p->ViewWidth(), 400);
  EXPECT_EQ(p->ViewHeight(), 500);
  ASSERT_NE(p->Resources(), nullptr);
  EXPECT_TRUE(p->Resources()->Has("Font"));
  // Only multiples of 90 count as a rotation, so the page's own 45 gives 0. It does not fall back
  // to the 450 of the root.
  EXPECT_EQ(doc->GetPage(1)->Rotate(), 0);
  EXPECT_EQ(doc->GetPage(1)->CropBox().Right, 500);  // crop box outside: the media box
  EXPECT_EQ(doc->GetPage(2)->Rotate(), 270);
  // The page has a media box, but an empty one. It is replaced by the default of 612 by 792 and
  // not by the 500 by 400 of the root; the same happens to the box with three numbers further
  // down.
  EXPECT_EQ(doc->GetPage(2)->MediaBox().Right, 612);
  EXPECT_EQ(doc->GetPage(3)->MediaBox().Left, 20);  // items resolved
  // The fraction is dropped before the value is judged, so 180.5 counts as 180, while 89 is no
  // quarter turn and gives 0.
  EXPECT_EQ(doc->GetPage(3)->Rotate(), 180);
  EXPECT_EQ(doc->GetPage(4)->MediaBox().Top, 792);
  EXPECT_EQ(doc->GetPage(4)->Rotate(), 0);
  doc->GetPage(4)->SetRotate(-450);
  // SetRotate stores the value brought into range: -450 plus two full turns is 270.
  EXPECT_EQ(doc->GetPage(4)->Dict()->IntValue("Rotate", 0), 270);
}

TEST(DocumentPages, ContentReadAddAndReplace) {
  auto doc = Load(MakePdf({"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                           "<< /Type /Page /Parent 2 0 R /Contents [4 0 R 6 0 R 5 0 R] >>",
                           "<< /Length 1 >>\nstream\nA\nendstream", "<< /Length 1 >>\nstream\nB\nendstream", "7"}));
  TpdfPage* p = doc->GetPage(0);
  // The middle item of /Contents is a number and is skipped. The parts are joined with a line
  // feed, so that the last operator of one stream can't run into the first of the next.
  EXPECT_EQ(zef::test::ToString(p->ContentData()), "A\nB");
  p->SetContentData(ToBytes("X"), true);
  EXPECT_EQ(zef::test::ToString(doc->GetPage(0)->ContentData()), "X");

  p = doc->GetPage(0);
  p->AddContent(ToBytes("after"), false);
  auto* arr = PdfCast<TpdfArray>(p->Dict()->Get("Contents"));
  ASSERT_TRUE(arr);
  // Appending wraps the old content: a stream that saves the graphics state goes in front, and the
  // new stream starts by restoring it. Whatever the old content left set then does not affect the
  // new drawing.
  ASSERT_EQ(arr->Count(), 3);
  EXPECT_EQ(zef::test::ToString(doc->StreamData(doc->ResolveStream(arr->Items(0)))), "q\n");
  EXPECT_EQ(zef::test::ToString(p->ContentData()), "q\n\nX\n\nQ\nafter");
  p->AddContent(ToBytes("front"), true);
  EXPECT_EQ(zef::test::ToString(p->ContentData()).substr(0, 6), "front\n");

  auto empty = TpdfDocument::Create();
  TpdfPage* np = empty->InsertPage(-1, TpdfRect::Create(0, 0, 10, 10));
  np->AddContent(ToBytes("only"), false);
  // A page without content has nothing to wrap, so the array holds just the new stream.
  EXPECT_EQ(PdfCast<TpdfArray>(np->Dict()->Get("Contents"))->Count(), 1);
  EXPECT_EQ(zef::test::ToString(np->ContentData()), "only");
  EXPECT_EQ(np->Annotations(false), nullptr);
  ASSERT_NE(np->Annotations(true), nullptr);
  EXPECT_EQ(np->Annotations(false)->Count(), 0);
}

TEST(DocumentPages, InsertDeleteMove) {
  auto doc = TpdfDocument::Create();
  TpdfPage* p = doc->InsertPage(-1, TpdfRect::Create(0, 0, 100, 100));
  EXPECT_EQ(p->Index(), 0);
  EXPECT_EQ(PdfCast<TpdfDict>(doc->GetObject(2))->IntValue("Count", 0), 1);
  // An index behind the end appends, as -1 does. With one page present, 5 puts the new page
  // second, and 7 then puts the next one third.
  doc->InsertPage(5, TpdfRect::Create(0, 0, 101, 100));
  doc->InsertPage(7, TpdfRect::Create(0, 0, 102, 100));
  EXPECT_EQ(PageWidths(*doc), "100 101 102 ");
  // The target is the position the page has afterwards: moving 0 to 2 turns 100 101 102 into 101
  // 102 100.
  doc->MovePage(0, 2);
  EXPECT_EQ(PageWidths(*doc), "101 102 100 ");
  doc->InsertPage(1, TpdfRect::Create(0, 0, 103, 100));
  EXPECT_EQ(PageWidths(*doc), "101 103 102 100 ");
  doc->DeletePage(0);
  EXPECT_EQ(PageWidths(*doc), "103 102 100 ");
  // The root's Count has to follow each change, since other programs rely on it. Four pages less
  // one leave 3.
  EXPECT_EQ(PdfCast<TpdfDict>(doc->GetObject(2))->IntValue("Count", 0), 3);
  try {
    doc->DeletePage(3);
    FAIL();
  } catch (const EpdfError& e) {
    EXPECT_EQ(e.Message(), "Seite 4 gibt es nicht.");
  }
  try {
    // With three pages left the highest valid target is 2. Unlike InsertPage, MovePage does not
    // take a position behind the end as the last one.
    doc->MovePage(0, 3);
    FAIL();
  } catch (const EpdfError& e) {
    EXPECT_EQ(e.Message(), "Seite verschieben: ungültige Position.");
  }
}

TEST(DocumentPages, FlattenCopiesInheritedValuesAndDirectPages) {
  // Inherited attributes, a nested node and a direct page dictionary.
  auto doc = Load(MakePdf({"<< /Type /Catalog /Pages 4 0 R >>", "<< /Type /Page /Parent 5 0 R >>",
                           "<< /ProcSet [/PDF] >>",
                           "<< /Type /Pages /Rotate 90 /MediaBox [0 0 300 300] /Resources 3 0 R "
                           "/Kids [<< /Type /Page /Parent 4 0 R /CropBox [0 0 50 50] >> 5 0 R] >>",
                           "<< /Type /Pages /Parent 4 0 R /Kids [2 0 R] >>"}));
  ASSERT_EQ(doc->PageCount(), 2);
  // The insert is what flattens the tree. Object 4 lists a direct page and node 5, and node 5
  // lists page 2; afterwards the pages hang directly below one root.
  doc->InsertPage(-1, TpdfRect::Create(0, 0, 10, 10));
  ASSERT_EQ(doc->PageCount(), 3);
  for (int i = 0; i < 2; ++i) {
    TpdfPage* p = doc->GetPage(i);
    // A direct dictionary has no object number, so the first page has to become an object of its
    // own before a flat Kids array can refer to it.
    EXPECT_GT(p->Num(), 0) << i;
    EXPECT_EQ(p->Rotate(), 90) << i;
    EXPECT_EQ(p->MediaBox().Right, 300) << i;
    // The shared resources stay one object.
    auto* r = PdfCast<TpdfRef>(p->Dict()->Get("Resources"));
    ASSERT_TRUE(r) << i;
    EXPECT_EQ(r->Num(), 3);
  }
  EXPECT_EQ(doc->GetPage(0)->CropBox().Right, 50);
  auto* root = doc->ResolveDict(doc->Catalog()->Get("Pages"));
  EXPECT_TRUE(PdfCast<TpdfRef>(doc->Catalog()->Get("Pages")));
  // The rotation now stands in the pages. If it stayed in the root as well, the inserted page
  // would inherit a quarter turn it never had.
  EXPECT_FALSE(root->Has("Rotate"));
  EXPECT_EQ(root->IntValue("Count", 0), 3);
}

TEST(DocumentPages, DirectRootWithDirectPagesSurvivesFlattening) {
  auto doc = Load(MakePdf({"<< /Type /Catalog /Pages << /Type /Pages /Kids [<< /Type /Page /MediaBox [0 0 11 11] >> "
                           "<< /Type /Page /MediaBox [0 0 12 12] >>] >> >>"}));
  ASSERT_EQ(doc->PageCount(), 2);
  doc->MovePage(1, 0);
  EXPECT_EQ(PageWidths(*doc), "12 11 ");
  // The root was written inside the catalog, where no page could name it as its Parent. After the
  // change it is an object of its own.
  EXPECT_TRUE(PdfCast<TpdfRef>(doc->Catalog()->Get("Pages")));
}

// Each damaged tree shows its fault; the rebuild lists the pages the reader found in one flat,
// sound tree that survives a save, and a sound tree is left alone unless asked.
TEST(DocumentPages, FaultsOfTheTreeAndTheRebuild) {
  const std::string cat = "<< /Type /Catalog /Pages 2 0 R >>";
  // Builds the catalog as 1, the root as 2, a page as 3, the middle node as 4 and its pages as 5
  // and 6; extra objects start at 7. With the default root and node this gives three pages, and a
  // case damages one part of it.
  auto tree = [&](const std::string& ARoot, const std::string& AMid, std::vector<std::string> AMore = {}) {
    std::vector<std::string> objs = {cat, ARoot, "<< /Type /Page /Parent 2 0 R >>", AMid,
                                     "<< /Type /Page /Parent 4 0 R >>", "<< /Type /Page /Parent 4 0 R >>"};
    objs.insert(objs.end(), AMore.begin(), AMore.end());
    return MakePdf(objs);
  };
  const std::string mid = "<< /Type /Pages /Parent 2 0 R /Kids [5 0 R 6 0 R] /Count 2 >>";
  const std::string root = "<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 3 /MediaBox [0 0 200 300] >>";
  struct {
    const char* Name;
    std::string Pdf;
    int32_t Pages;
    const char* Fault;  // a piece of the first fault; "" for a sound tree
  } cases[] = {
      {"sound", tree(root, mid), 3, ""},
      {"null kid", tree("<< /Type /Pages /Kids [3 0 R 0 0 R 4 0 R] /Count 3 >>", mid), 3,
       "Eintrag 2 in /Kids von Objekt 2 ist keine Seite"},
      {"root lists itself", tree("<< /Type /Pages /Kids [2 0 R 3 0 R 4 0 R] /Count 3 >>", mid), 3,
       "Objekt 2 kommt mehrfach vor"},
      {"count one too many", tree("<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 4 >>", mid), 3,
       "/Count 4 in Objekt 2, aber 3 Seiten darunter"},
      // A page listed twice that the root's Count does not count is one page.
      {"duplicate kid", tree(root, "<< /Type /Pages /Parent 2 0 R /Kids [5 0 R 6 0 R 5 0 R] /Count 2 >>"), 3,
       "Objekt 5 kommt mehrfach vor"},
      {"untyped leaf", tree(root, "<< /Type /Pages /Parent 2 0 R /Kids [5 0 R 7 0 R] /Count 2 >>", {"<< /MediaBox [0 0 5 5] >>"}),
       3, "Objekt 7 ist weder /Page noch /Pages"},
      {"pages node without kids", tree(root, "<< /Type /Pages /Parent 2 0 R /Kids [5 0 R 7 0 R] /Count 2 >>", {"<< /Type /Pages >>"}),
       3, "Objekt 7 ist ein /Pages-Knoten ohne /Kids"},
      // A font listed among the kids: a page of its own copy, the font left as it was.
      {"font in kids", tree(root, "<< /Type /Pages /Parent 2 0 R /Kids [5 0 R 7 0 R] /Count 2 >>",
                            {"<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"}),
       3, "Objekt 7 ist weder /Page noch /Pages"},
      // A misspelt page type names no other object: the page is retyped where it is, so that
      // an annotation's /P still finds it.
      {"misspelt type", tree(root, "<< /Type /Pages /Parent 2 0 R /Kids [5 0 R 7 0 R] /Count 2 >>",
                             {"<< /Type /PaNe /MediaBox [0 0 9 9] /Annots [8 0 R] >>",
                              "<< /Type /Annot /Subtype /Text /Rect [0 0 1 1] /P 7 0 R >>"}),
       3, "Objekt 7 ist weder /Page noch /Pages"},
      {"direct page", tree("<< /Type /Pages /Kids [3 0 R 4 0 R << /Type /Page >>] /Count 4 >>", mid), 4,
       "Eintrag 3 in /Kids von Objekt 2 ist kein indirektes Objekt"},
      // A page with Kids of its own: a node, and a loop, to readers that look at Kids first.
      {"page with kids", tree(root, "<< /Type /Pages /Parent 2 0 R /Kids [5 0 R 7 0 R] /Count 2 >>",
                              {"<< /Type /Page /Kids [7 0 R] /MediaBox [0 0 9 9] >>"}),
       3, "Objekt 7 ist eine Seite mit /Kids"},
      {"stream in kids", tree(root, "<< /Type /Pages /Parent 2 0 R /Kids [5 0 R 7 0 R] /Count 2 >>",
                              {"<< /Length 3 >>\nstream\nabc\nendstream"}),
       3, "Objekt 7 ist ein Datenstrom, keine Seite"},
      {"catalog points at a page", MakePdf({"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Page /MediaBox [0 0 9 9] >>"}), 1,
       "/Pages im Katalog ist kein Seitenknoten"},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.Name);
    auto doc = Load(c.Pdf);
    ASSERT_EQ(doc->PageCount(), c.Pages);
    // The faults have to be collected before the rebuild, which removes them. The page count was
    // asked for first and must be the same afterwards.
    const std::vector<std::string> faults = doc->PageTreeFaults();
    if (*c.Fault == 0) {
      // The text after << is evaluated only when the expectation fails, and then the list has at
      // least one entry. On an empty list front() would not be valid.
      EXPECT_TRUE(faults.empty()) << faults.front();
      EXPECT_FALSE(doc->RebuildPageTree());
      EXPECT_TRUE(doc->ResolveDict(doc->Catalog()->Get("Pages"))->Has("MediaBox"));
      // Asked to, it flattens all the same and pushes the inherited box into the pages.
      EXPECT_TRUE(doc->RebuildPageTree(true));
      EXPECT_FALSE(doc->ResolveDict(doc->Catalog()->Get("Pages"))->Has("MediaBox"));
      // Page index 2 is object 6, which had no box of its own. It must carry one now, because the
      // root no longer does.
      EXPECT_EQ(doc->GetPage(2)->Dict()->Get("MediaBox") != nullptr, true);
    } else {
      ASSERT_FALSE(faults.empty());
      EXPECT_NE(faults.front().find(c.Fault), std::string::npos) << faults.front();
      EXPECT_TRUE(doc->RebuildPageTree());
    }
    EXPECT_TRUE(doc->PageTreeFaults().empty());
    EXPECT_EQ(doc->PageCount(), c.Pages);
    // Saving and loading again shows that the sound state is in the written file and not only in
    // the page list in memory.
    auto again = TpdfDocument::LoadFromBytes(doc->SaveToBytes());
    EXPECT_EQ(again->PageCount(), c.Pages);
    const std::vector<std::string> after = again->PageTreeFaults();
    EXPECT_TRUE(after.empty()) << after.front();
    for (int32_t i = 0; i < c.Pages; ++i) {
      EXPECT_TRUE(again->GetPage(i)->Dict()->IsType("Page")) << i;
      // A data stream listed as a page still counts as one page, but the page must end up as a
      // plain dictionary.
      EXPECT_FALSE(PdfCast<TpdfStream>(again->GetObject(again->GetPage(i)->Num()))) << i;
    }
    // Wrapped in a string_view because Name is a C string pointer, and == on two pointers would
    // compare addresses and not the text.
    if (std::string_view(c.Name) == "misspelt type") {
      TpdfPage* page = again->GetPage(2);
      const TpdfArray* annots = again->ResolveArray(page->Dict()->Get("Annots"));
      ASSERT_TRUE(annots && annots->Count() == 1);
      const auto* p = PdfCast<TpdfRef>(again->ResolveDict(annots->Items(0))->Get("P"));
      ASSERT_TRUE(p);
      EXPECT_EQ(p->Num(), page->Num());
    }
    if (std::string_view(c.Name) == "font in kids") {
      const auto* font = PdfCast<TpdfDict>(doc->GetObject(7));
      ASSERT_TRUE(font);
      EXPECT_TRUE(font->IsType("Font"));
      // The page made in place of the font must not have written page entries into the font
      // dictionary, which text on other pages could still use.
      EXPECT_FALSE(font->Has("Parent") || font->Has("MediaBox"));
    }
  }
}

TEST(DocumentPages, ImportSharesResources) {
  auto src = Load(MakePdf({"<< /Type /Catalog /Pages 2 0 R >>",
                           "<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 2 /Resources 5 0 R /MediaBox [0 0 77 77] >>",
                           "<< /Type /Page /Parent 2 0 R /StructParents 3 /Annots [<< /P 3 0 R >>] >>",
                           "<< /Type /Page /Parent 2 0 R /Resources 5 0 R >>", "<< /Font << /F1 6 0 R >> >>",
                           "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"}));
  auto dst = TpdfDocument::Create();
  dst->InsertPage(-1, TpdfRect::Create(0, 0, 10, 10));
  int32_t before = dst->MaxObjectNumber();
  // Index 1 appears twice, so the same source page is copied twice. The three copies go in front
  // of the page already there, which gives 77 77 77 10.
  const int32_t idx[] = {1, 0, 1};
  dst->ImportPages(src.get(), idx, 0);
  ASSERT_EQ(dst->PageCount(), 4);
  EXPECT_EQ(PageWidths(*dst), "77 77 77 10 ");
  int32_t res = -1;
  for (int i = 0; i < 3; ++i) {
    TpdfPage* p = dst->GetPage(i);
    auto* r = PdfCast<TpdfRef>(p->Dict()->Get("Resources"));
    ASSERT_TRUE(r);
    if (res < 0) res = r->Num();
    EXPECT_EQ(r->Num(), res);
    // StructParents is an index into the structure tree of the source file. In the target it would
    // point at nothing or at a foreign entry, so the copy drops it.
    EXPECT_FALSE(p->Dict()->Has("StructParents"));
    EXPECT_EQ(PdfCast<TpdfRef>(p->Dict()->Get("Parent"))->Num(), 2);
  }
  // Resources, font, three page copies and the annotation's page copy.
  EXPECT_EQ(dst->MaxObjectNumber() - before, 6);
  // Index 0 is valid and gets copied before 9 fails, so the import is not all or nothing. The four
  // pages become five, and the root has to agree with that.
  EXPECT_THROW(dst->ImportPages(src.get(), std::vector<int32_t>{0, 9}, -1), EpdfError);
  // The page copied before the bad index is in Kids and Count agrees.
  EXPECT_EQ(dst->PageCount(), 5);
  EXPECT_EQ(dst->ResolveDict(dst->Catalog()->Get("Pages"))->IntValue("Count", 0), 5);
}

TEST(DocumentPages, ReplacingPageTreeObjectDropsPageList) {
  auto doc = Load(MakePdf(PagesFile(3)));
  EXPECT_EQ(doc->PageCount(), 3);
  auto kids = std::make_unique<TpdfDict>();
  kids->PutName("Type", "Pages");
  auto arr = std::make_unique<TpdfArray>();
  arr->Add(std::make_unique<TpdfRef>(3, 0));
  kids->Put("Kids", std::move(arr));
  // The new node lists only page 3 of the three pages. If the list built by the first PageCount
  // call were kept, the count would still be 3.
  doc->ReplaceObject(2, std::move(kids));
  EXPECT_EQ(doc->PageCount(), 1);
}

}  // namespace

namespace {

// Together these are objects 1, 2 and 3 of the smallest document with one page. They name each
// other by number, so they have to be written in this order.
const char* kCatalog = "<< /Type /Catalog /Pages 2 0 R >>";
const char* kOnePage = "<< /Type /Pages /Kids [3 0 R] /Count 1 >>";
const char* kPage = "<< /Type /Page /Parent 2 0 R >>";

// Gives the message of the error, or an empty text when the file loads. An expected message
// therefore can't match by accident when no error occurs.
std::string ErrorOf(const std::string& text) {
  try {
    Load(text);
  } catch (const EpdfError& e) {
    return e.Message();
  }
  return "";
}

// --------------------------------------------------------------------------------------
// Loading

TEST(DocumentLoad, HeaderAndVersion) {
  EXPECT_EQ(ErrorOf("%PDF-1"), "Datei ist zu kurz für ein PDF.");
  EXPECT_EQ(ErrorOf("hello world, no pdf here"), "Kein PDF: Dateikopf \"%PDF-\" fehlt.");
  std::string base = MakePdf({kCatalog, kOnePage, kPage});
  // 500 bytes in front, offsets counting from the file start.
  std::string junk(500, 'x');
  {
    std::string shifted = junk + base;
    // Offsets in the table count from the header: the loader adds the header offset.
    auto doc = Load(shifted);
    EXPECT_EQ(doc->PageCount(), 1);
    EXPECT_EQ(doc->Version(), "1.7");
  }
  // The mark of five bytes starts at 1020 and ends at 1025, so it no longer lies within the first
  // 1024 bytes. With 500 bytes in front it does.
  EXPECT_EQ(ErrorOf(std::string(1020, 'x') + base), "Kein PDF: Dateikopf \"%PDF-\" fehlt.");
  auto version = [&](const std::string& hdr, const std::string& catalogExtra) {
    std::string t = MakePdf({"<< /Type /Catalog /Pages 2 0 R " + catalogExtra + ">>", kOnePage, kPage});
    // Each header passed in has eight characters, just like the part it replaces. The offsets in
    // the cross-reference table therefore stay right and the file loads without repair.
    t.replace(0, 8, hdr);
    return Load(t)->Version();
  };
  EXPECT_EQ(version("%PDF-2.0", ""), "2.0");
  EXPECT_EQ(version("%PDF-3.0", ""), "1.4");
  EXPECT_EQ(version("%PDF-1.4", "/Version /1.7"), "1.7");
  // The version in the catalog only raises the one from the header: 1.7 beats 1.4 but does not
  // lower 2.0.
  EXPECT_EQ(version("%PDF-2.0", "/Version /1.7"), "2.0");
  // Writers put the version into their header: only a digit, a point and a digit is one.
  EXPECT_EQ(version("%PDF-1.x", ""), "1.4");
  EXPECT_EQ(version("%PDF-2.0", "/Version /2.A"), "2.0");
  EXPECT_EQ(version("%PDF-1.4", "/Version /1.7beta"), "1.4");
}

TEST(DocumentLoad, LastStartxrefWinsAndGarbageRepairs) {
  TFile f;
  f.Obj(1, kCatalog);
  f.Obj(2, kOnePage);
  f.Obj(3, kPage);
  size_t x = f.Xref("<< /Size 4 /Root 1 0 R >>");
  f.StartXref(x);
  {
    std::string twice = f.Text;
    twice += "startxref\n" + std::to_string(x) + "\n%%EOF\n";
    auto doc = Load(twice);
    EXPECT_FALSE(doc->Repaired());
    // Both startxref entries name the same table, and LastXref reports its offset. An incremental
    // save needs that value for the /Prev of the section it appends.
    EXPECT_EQ(doc->LastXref(), static_cast<int64_t>(x));
  }
  // The last startxref decides even when it is unreadable. The loader does not go back to the
  // sound one before it but scans the whole file, and says so in exactly one warning.
  auto doc = Load(f.Text + "startxref\ngarbage\n");
  EXPECT_TRUE(doc->Repaired());
  ASSERT_EQ(doc->Warnings().size(), 1u);
  EXPECT_EQ(doc->Warnings()[0], "Querverweise beschädigt: Datei wurde neu eingelesen (Reparatur).");
  EXPECT_EQ(doc->PageCount(), 1);
}

// A damaged file that complains about every object keeps a bounded list of warnings.
TEST(DocumentLoad, WarningsStopAtTheirBudget) {
  TFile f;
  f.Obj(1, kCatalog);
  f.Obj(2, kOnePage);
  f.Obj(3, kPage);
  auto doc = Load(f.Text + "startxref\ngarbage\n");
  ASSERT_TRUE(doc->Repaired());
  // Only seven different texts occur, yet the list still fills up, so repeated warnings are stored
  // one by one. The entry beyond the limit is the closing remark that further warnings are left
  // out.
  for (int32_t n = 0; n < 200000; ++n) doc->AddWarning(Format("Objekt %d nicht lesbar.", {n % 7}));
  const auto& w = doc->Warnings();
  ASSERT_EQ(w.size(), TpdfWarningBudget::kMaxWarnings + 1);
  EXPECT_EQ(w[0], "Querverweise beschädigt: Datei wurde neu eingelesen (Reparatur).");
  EXPECT_EQ(w[1], "Objekt 0 nicht lesbar.");
  EXPECT_EQ(w.back(), "Weitere Warnungen unterdrückt.");
}

// A warning says which object and where: reading the object tells its repair, once; the check
// reads what nothing else read.
TEST(DocumentLoad, WarningRecordsNameObjectAndOffset) {
  const std::string page = "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Contents 4 0 R >>";
  const std::string data = "BT ET";
  struct TCase {
    const char* Name;
    // Each replacement is as long as the text it replaces, for example 16 characters for the
    // missing endobj. The offsets in the table stay right, and the damage is the only thing to
    // complain about.
    std::string From, To;  // the damage done to a sound file
    std::string At;        // what the record's offset points at
    TpdfWarning Expected;
  };
  const std::vector<TCase> cases = {
      {"length", "/Length 5", "/Length 2", data,
       {.Num = 4, .Pattern = "Datenstromlänge falsch, bis \"endstream\" gelesen."}},
      // The parser looks for "endobj" right behind the object and finds the table.
      {"endobj", "endstream\nendobj", "endstream\n      ", "xref\n", {.Num = 4, .Pattern = "\"endobj\" fehlt."}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    std::string file = MakePdf({kCatalog, kOnePage, page, "<< /Length 5 >>\nstream\n" + data + "\nendstream"});
    file.replace(file.find(c.From), c.From.size(), c.To);
    auto doc = Load(file);
    // Object 4 is damaged, but loading does not read it, so there is no record yet. Reading the
    // content produces it, and the check afterwards must not add it a second time.
    EXPECT_TRUE(doc->WarningRecords().empty());
    doc->GetPage(0)->ContentData();
    doc->CheckObjects();
    TpdfWarning expected = c.Expected;
    expected.Offset = static_cast<int64_t>(file.find(c.At));
    EXPECT_EQ(doc->WarningRecords(), std::vector<TpdfWarning>{expected});
  }

  // Object 5 is referenced by nothing: only the check reads it, and it says so once.
  std::string file = MakePdf({kCatalog, kOnePage, page, "<< /Length 5 >>\nstream\n" + data + "\nendstream",
                              "<< /Length 1 >>\nstream\n" + data + "\nendstream"});
  // The new number has as many digits as the old one, so nothing shifts. Five objects need a /Size
  // of 6, and 9 gives the trailer warning already at load.
  file.replace(file.find("/Size 6"), 7, "/Size 9");
  auto doc = Load(file);
  const TpdfWarning size{.Pattern = "Trailer: /Size %d passt nicht zur höchsten Objektnummer %d.", .Args = {9, 5}};
  EXPECT_EQ(doc->WarningRecords(), std::vector<TpdfWarning>{size});
  doc->CheckObjects();
  doc->CheckObjects();
  const TpdfWarning length{.Num = 5,
                           .Offset = static_cast<int64_t>(file.rfind(data)),
                           .Pattern = "Datenstromlänge falsch, bis \"endstream\" gelesen."};
  EXPECT_EQ(doc->WarningRecords(), (std::vector<TpdfWarning>{size, length}));
  EXPECT_EQ(doc->Warnings().front(), "Trailer: /Size 9 passt nicht zur höchsten Objektnummer 5.");
}

// The check of objects that nothing read builds none of them; it tells every repair and syntax
// fault that reading the same object tells, for sound and damaged objects of every kind.
TEST(DocumentLoad, CheckingAnObjectTellsWhatReadingItTells) {
  const std::string page = "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] >>";
  std::string deep;
  // Nests 300 arrays without closing one. The check and the parser have to give up at the same
  // depth, or their records would differ.
  for (int i = 0; i < 300; ++i) deep += "[";
  struct TCase {
    const char* Name;
    std::string Object;
  };
  const TCase cases[] = {
      {"sound stream", "<< /Length 5 >>\nstream\nBT ET\nendstream"},
      {"short length", "<< /Length 2 >>\nstream\nBT ET\nendstream"},
      {"long length", "<< /Length 50 >>\nstream\nBT ET\nendstream"},
      {"length object", "<< /Length 6 0 R >>\nstream\nBT ET\nendstream"},
      {"length missing object", "<< /Length 9 0 R >>\nstream\nBT ET\nendstream"},
      {"last length wins", "<< /Length 99 /Length 5 >>\nstream\nBT ET\nendstream"},
      {"null keeps length", "<< /Length 5 /Length null >>\nstream\nBT ET\nendstream"},
      {"real length", "<< /Length 5.0 >>\nstream\nBT ET\nendstream"},
      {"value missing", "<< /Filter /FlateDecode /Length >>\nstream\nBT ET\nendstream"},
      {"no eol after stream", "<< /Length 5 >>\nstream BT ET\nendstream"},
      {"no endstream", "<< /Length 50 >>\nstream\nBT ET\n"},
      {"deep", deep + "1"},
      {"values", "[1 -2.5 (a\\)b) <41 42> /N#41me /Bad#ffName true false null 3 0 R << /K [1 2] >> ]"},
      {"empty", ""},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    const std::string file = MakePdf({kCatalog, kOnePage, page, "5", c.Object, "5"});
    // The same bytes are loaded twice: one document only runs the check, the other first reads
    // object 5, the one under test, and object 6, which serves as its length. Two documents are
    // needed because reading an object records its faults.
    auto checked = Load(file), read = Load(file);
    checked->CheckObjects();
    ASSERT_NE(read->GetObject(5), nullptr);
    read->GetObject(6);
    // Run here too, so that objects the test did not read are covered in both documents. Without
    // it a fault elsewhere would show up on one side only.
    read->CheckObjects();
    EXPECT_EQ(checked->WarningRecords(), read->WarningRecords());
    EXPECT_EQ(checked->SyntaxFaults(5), read->SyntaxFaults(5));
    // One case holds a name with the escape #ff, which is a byte that can't occur in UTF-8. The
    // check has to notice such names as well, although it builds no objects.
    EXPECT_EQ(checked->NameWasNotUtf8("Bad\xffName"), read->NameWasNotUtf8("Bad\xffName"));
  }
}

TEST(DocumentLoad, IncrementalUpdatesNewestWinsAndPrevLoopsEnd) {
  TFile f;
  f.Obj(1, kCatalog);
  f.Obj(2, kOnePage);
  f.Obj(3, kPage);
  f.Obj(5, "(old)");
  size_t x1 = f.Xref("<< /Size 6 /Root 1 0 R /Info 5 0 R >>");
  f.StartXref(x1);
  // Update: object 5 freed, object 3 rewritten, Prev back to the first table.
  size_t o3 = f.Text.size();
  f.Text += "3 0 obj\n<< /Type /Page /Parent 2 0 R /Rotate 90 >>\nendobj\n";
  size_t x2 = f.Text.size();
  char line[64];
  f.Text += "xref\n0 1\n0000000000 65535 f \n3 1\n";
  std::snprintf(line, sizeof line, "%010zu 00000 n \n", o3);
  f.Text += line;
  // A free entry in a newer section hides the older definition of the object. Without it, object 5
  // would still be found through /Prev.
  f.Text += "5 1\n0000000000 00001 f \n";
  f.Text += "trailer\n<< /Size 6 /Root 1 0 R /Prev " + std::to_string(x1) + " >>\n";
  f.StartXref(x2);
  auto doc = Load(f.Text);
  EXPECT_FALSE(doc->Repaired());
  EXPECT_EQ(doc->GetPage(0)->Rotate(), 90);
  EXPECT_EQ(doc->GetObject(5), nullptr);
  EXPECT_EQ(doc->Slots()[5].Kind, xkFree);
  EXPECT_TRUE(doc->Trailer()->Has("Info"));  // older keys merged in
  EXPECT_EQ(doc->LastXref(), static_cast<int64_t>(x2));

  // A Prev pointing at the section itself ends the chain without error.
  std::string loop = f.Text;
  size_t at = loop.rfind("/Prev " + std::to_string(x1));
  // The /Prev value lies behind the start of its own section. Even if the new number had more
  // digits, the offset in startxref would still point at the right place.
  loop.replace(at, 6 + std::to_string(x1).size(), "/Prev " + std::to_string(x2));
  // Same length only when the numbers have the same digits; pad otherwise.
  auto doc2 = Load(loop);
  EXPECT_EQ(doc2->GetPage(0)->Rotate(), 90);
}

TEST(DocumentLoad, SubsectionStartingAtOneWithFreeHead) {
  TFile f;
  f.Obj(1, kCatalog);
  f.Obj(2, kOnePage);
  f.Obj(3, kPage);
  size_t x = f.Text.size();
  char line[64];
  f.Text += "xref\n1 3\n0000000000 65535 f \n";
  for (int i = 2; i <= 3; ++i) {
    std::snprintf(line, sizeof line, "%010zu 00000 n \n", f.Offsets[i]);
    f.Text += line;
  }
  f.Text += "trailer\n<< /Size 4 /Root 2 0 R >>\n";
  f.StartXref(x);
  // Root points at object 2 so that the catalog check passes without object 1.
  std::string t = f.Text;
  auto doc = Load(t);
  // The subsection claims to start at 1, but its first entry is the free one with generation 65535
  // that belongs to object 0. Only this entry is moved to 0; the next two keep the numbers 2 and
  // 3, and slot 1 stays empty.
  EXPECT_EQ(doc->Slots()[0].Kind, xkFree);
  EXPECT_EQ(doc->Slots()[1].Kind, xkNone);
  EXPECT_EQ(doc->Slots()[2].Kind, xkInUse);
  EXPECT_EQ(doc->Slots()[2].Offset, static_cast<int64_t>(f.Offsets[2]));
}

TEST(DocumentLoad, CrossReferenceStreams) {
  auto build = [](const std::string& w, const TBytes& rows, const std::string& extra) {
    TFile f;
    f.Obj(1, kCatalog);
    f.Obj(2, kOnePage);
    f.Obj(3, kPage);
    size_t at = f.Text.size();
    f.Obj(4, XrefStreamBody(rows, "/W " + w + " " + extra + " /Root 1 0 R"));
    f.StartXref(at);
    return f;
  };
  // The rows need the offsets of objects 1 to 4, but they are themselves part of object 4. A first
  // build with empty rows gives the offsets, which hold for the real file because nothing in front
  // of object 4 changes.
  TFile probe = build("[1 2 1]", {}, "");
  auto off = [&](int n) { return static_cast<uint16_t>(probe.Offsets[n]); };
  // W [1 2 1], no Index, Size 5: objects 0 to 4.
  TBytes rows = {0, 0, 0, 255};
  // Each row is the type 1, the offset in two bytes with the high one first, and generation 0. An
  // offset of 300 would be written as 1, 44, 1 and 0 in a different field order, so the widths in
  // /W and this loop must agree.
  for (int n = 1; n <= 4; ++n) {
    rows.push_back(1);
    rows.push_back(static_cast<uint8_t>(off(n) >> 8));
    rows.push_back(static_cast<uint8_t>(off(n)));
    rows.push_back(0);
  }
  {
    TFile f = build("[1 2 1]", rows, "/Size 5");
    auto doc = Load(f.Text);
    EXPECT_FALSE(doc->Repaired());
    EXPECT_TRUE(doc->LastXrefIsStream());
    EXPECT_EQ(doc->PageCount(), 1);
    EXPECT_EQ(doc->Slots()[4].Kind, xkInUse);
    EXPECT_TRUE(doc->Trailer()->IsType("XRef"));  // stream keys are merged too
  }
  {
    // W [0 3 0] with Index [1 4]: every row is type 1, generation 0.
    TBytes r3;
    for (int n = 1; n <= 4; ++n) {
      r3.push_back(0);
      r3.push_back(static_cast<uint8_t>(off(n) >> 8));
      r3.push_back(static_cast<uint8_t>(off(n)));
    }
    TFile f = build("[0 3 0]", r3, "/Index [1 4]");
    auto doc = Load(f.Text);
    EXPECT_FALSE(doc->Repaired());
    EXPECT_EQ(doc->Slots()[3].Kind, xkInUse);
    EXPECT_EQ(doc->PageCount(), 1);
  }
  {
    // /W needs three widths, so two make the section unusable. The file is scanned for objects
    // instead, and the page is still found.
    TFile f = build("[1 2]", rows, "/Size 5");
    auto doc = Load(f.Text);
    EXPECT_TRUE(doc->Repaired());
    EXPECT_EQ(doc->PageCount(), 1);
  }
  {
    // Absurd widths and sizes: repaired, nothing huge allocated.
    TFile f = build("[1 2000000000 1]", rows, "/Size 2000000000 /Index [0 2000000000]");
    auto doc = Load(f.Text);
    EXPECT_TRUE(doc->Repaired());
    EXPECT_LT(doc->MaxObjectNumber(), 100);
  }
}

TEST(DocumentLoad, HybridFileTableWinsOverXRefStm) {
  TFile f;
  f.Obj(1, kCatalog);
  f.Obj(2, kOnePage);
  f.Obj(3, kPage);
  f.Obj(6, "<< /Type /Page /Parent 2 0 R /Rotate 180 >>");
  f.Obj(7, "<< /Type /Page /Parent 2 0 R /Rotate 270 >>");
  // The stream knows objects 3 (a different definition) and 6; the table only 1, 2 and 3.
  TBytes rows;
  auto row = [&](int n) {
    rows.push_back(1);
    rows.push_back(static_cast<uint8_t>(f.Offsets[n] >> 8));
    rows.push_back(static_cast<uint8_t>(f.Offsets[n]));
    rows.push_back(0);
  };
  // Both rows carry the offset of object 6. /Index files the first under number 3 and the second
  // under 6, so a page rotated by 180 would show that the stream had won for object 3.
  row(6);
  row(6);
  size_t xs = f.Text.size();
  f.Obj(8, XrefStreamBody(rows, "/W [1 2 1] /Index [3 1 6 1] /Size 9 /Extra 1"));
  size_t x = f.Text.size();
  char line[64];
  f.Text += "xref\n0 4\n0000000000 65535 f \n";
  for (int n = 1; n <= 3; ++n) {
    std::snprintf(line, sizeof line, "%010zu 00000 n \n", f.Offsets[n]);
    f.Text += line;
  }
  f.Text += "trailer\n<< /Size 9 /Root 1 0 R /XRefStm " + std::to_string(xs) + " >>\n";
  f.StartXref(x);
  auto doc = Load(f.Text);
  EXPECT_FALSE(doc->Repaired());
  EXPECT_EQ(doc->GetPage(0)->Rotate(), 0);  // object 3 from the table
  ASSERT_NE(doc->GetObject(6), nullptr);    // object 6 only through the stream
  // Object 7 stands in the file but in neither the table nor the stream. Finding it would mean
  // that the file had been scanned and not read through its cross-references.
  EXPECT_EQ(doc->GetObject(7), nullptr);
  EXPECT_TRUE(doc->Trailer()->Has("Extra"));
  // Keys of the stream are merged into the trailer, but the pointer to the stream itself goes. It
  // names an offset in this file and would be wrong in a file written anew.
  EXPECT_FALSE(doc->Trailer()->Has("XRefStm"));
}

// --------------------------------------------------------------------------------------
// Repair

TEST(DocumentRepair, WrongOffsetsRebuildTheTable) {
  std::string t = MakePdf({kCatalog, kOnePage, kPage, "(first)"});
  // Shift every object by inserting bytes after the header: all offsets are now wrong.
  t.insert(15, "% padding padding padding\n");
  auto doc = Load(t);
  EXPECT_EQ(doc->PageCount(), 1);
  // The damaged offsets are found only when an object is read; the repair runs then.
  EXPECT_TRUE(doc->Repaired());
  EXPECT_EQ(zef::test::ToString(PdfCast<TpdfString>(doc->GetObject(4))->Bytes()), "first");
  ASSERT_FALSE(doc->Warnings().empty());
  EXPECT_EQ(doc->Warnings()[0], "Querverweise beschädigt: Datei wurde neu eingelesen (Reparatur).");
}

TEST(DocumentRepair, ScanRules) {
  std::string t =
      "%PDF-1.4\n"
      "1 0 obj << /Type /Catalog /Pages 2 0 R >> endobj\n"
      "2 0 obj << /Type /Pages /Kids [3 0 R] /Count 1 >> endobj\n"
      "3 0 obj << /Type /Page /Rotate 90 >> endobj\n"
      "5 0 obj (one) endobj\n"
      "5 0 obj (two) endobj\n"
      "6 0 objection (no) endobj\n"
      "7 0 obj<< /A 1 >> endobj\n"
      "8 0obj (tight) endobj\n"
      "9 x0 obj (letter) endobj\n"
      "10000000 0 obj (big) endobj\n"
      "11 65535 obj (gen) endobj\n"
      "trailer << /Size 12 >>\n";
  // The scan takes the last definition of 5 and accepts an obj without a blank before or after it.
  // It rejects a longer word that begins with obj, a letter before the generation, the object
  // number 10000000 and the generation 65535.
  auto doc = Load(t);
  EXPECT_TRUE(doc->Repaired());
  EXPECT_EQ(doc->GetPage(0)->Rotate(), 90);  // Root found by the catalog search
  EXPECT_EQ(zef::test::ToString(PdfCast<TpdfString>(doc->GetObject(5))->Bytes()), "two");
  EXPECT_EQ(doc->Slots()[6].Kind, xkNone);
  EXPECT_NE(doc->GetObject(7), nullptr);
  EXPECT_EQ(doc->Slots()[8].Kind, xkInUse);
  EXPECT_EQ(doc->Slots()[9].Kind, xkNone);
  EXPECT_LT(doc->MaxObjectNumber(), 10000000);
  EXPECT_EQ(doc->Slots()[11].Kind, xkNone);
  // The /Size read from the file is replaced by one that fits the table the scan built.
  EXPECT_EQ(doc->Trailer()->IntValue("Size", 0), doc->MaxObjectNumber() + 1);
}

// The later definition in the file wins, direct or in an object stream: 4 is defined again
// after the stream, 6 before it.
TEST(DocumentRepair, TrailersNewestFirstAndObjectStreams) {
  std::string objStmHead = "4 0 5 3 6 6 ";
  std::string objStmBody = "(a) (b) (c)";
  std::string t =
      "%PDF-1.5\n"
      "1 0 obj << /Type /Catalog /Pages 2 0 R >> endobj\n"
      "2 0 obj << /Type /Pages /Kids [] /Count 0 >> endobj\n"
      "6 0 obj (older) endobj\n"
      "9 0 obj << /Type /ObjStm /N 3 /First " + std::to_string(objStmHead.size()) + " /Length " +
      std::to_string(objStmHead.size() + objStmBody.size()) + " >>\nstream\n" + objStmHead + objStmBody +
      "\nendstream endobj\n"
      "4 0 obj (direct) endobj\n"
      "trailer << /Root 1 0 R /Info 4 0 R >>\n"
      "trailer << /Size 3 /Only /New >>\n";
  auto doc = Load(t);
  EXPECT_TRUE(doc->Repaired());
  // The last trailer has no /Root, so one trailer alone is not enough. Keys are collected from the
  // newest to the oldest: Only comes from the second trailer, Root and Info from the first.
  EXPECT_EQ(doc->Trailer()->NameValue("Only", ""), "New");
  EXPECT_TRUE(doc->Trailer()->Has("Info"));
  EXPECT_EQ(zef::test::ToString(PdfCast<TpdfString>(doc->GetObject(4))->Bytes()), "direct");
  EXPECT_EQ(doc->Slots()[5].Kind, xkCompressed);
  EXPECT_EQ(zef::test::ToString(PdfCast<TpdfString>(doc->GetObject(5))->Bytes()), "b");
  EXPECT_EQ(zef::test::ToString(PdfCast<TpdfString>(doc->GetObject(6))->Bytes()), "c");
}

TEST(DocumentRepair, XRefStreamTrailerWithoutTrailerKeyword) {
  std::string t =
      "%PDF-1.5\n"
      "1 0 obj << /Type /Catalog /Pages 2 0 R /Marker 1 >> endobj\n"
      "2 0 obj << /Type /Pages /Kids [] /Count 0 >> endobj\n"
      "3 0 obj << /Type /XRef /W [1 1 1] /Size 3 /Root 1 0 R /Info 2 0 R /Length 0 >>\nstream\n\nendstream endobj\n";
  auto doc = Load(t);
  EXPECT_TRUE(doc->Repaired());
  // With no trailer keyword in the file, the dictionary of the cross-reference stream is the only
  // place that names Root and Info.
  EXPECT_TRUE(doc->Trailer()->Has("Info"));
  EXPECT_EQ(doc->Catalog()->IntValue("Marker", 0), 1);
}

// A file of two revisions, each with its objects in an object stream and a cross-reference
// stream; the update adds a third page under the number of the first revision's
// cross-reference stream and a new page tree node. Its startxref is lost, so the file is
// repaired: the update's object stream holds the newer definitions and wins, as MuPDF shows it
// (qpdf and poppler find no catalog in object streams when they repair). The same update
// written as direct objects wins over the older object stream too.
TEST(DocumentRepair, UpdateInAnObjectStreamWinsAsMuPdfRepairsIt) {
  // Builds an object stream: a head of number and offset pairs, then the objects. The offsets
  // count from the start of the body, which /First places right behind the head.
  auto objStm = [](const std::vector<std::pair<int, std::string>>& AObjs) {
    std::string head, body;
    for (const auto& [num, text] : AObjs) {
      head += std::to_string(num) + " " + std::to_string(body.size()) + " ";
      body += text + "\n";
    }
    return "<< /Type /ObjStm /N " + std::to_string(AObjs.size()) + " /First " + std::to_string(head.size()) +
           " /Length " + std::to_string(head.size() + body.size()) + " >>\nstream\n" + head + body + "\nendstream";
  };
  // Rows of W [1 4 2] for the given numbers; the cross-reference stream of the numbers.
  auto xref = [](int ANum, const std::map<int, std::tuple<int, int64_t, int>>& ARows, const std::string& AExtra) {
    std::string rows, index;
    // The map is sorted by number and fills rows and index in the same pass, so both stay in step.
    // Each object is a subsection of its own with the count 1, which allows gaps between the
    // numbers.
    for (const auto& [num, row] : ARows) {
      const auto [type, field2, field3] = row;
      rows += static_cast<char>(type);
      // Writes the second field as four bytes with the highest first, so offset 258 becomes 0, 0,
      // 1, 2. With the type and the two bytes of the third field a row is 7 bytes long, as /W [1 4
      // 2] says.
      for (int k = 3; k >= 0; --k) rows += static_cast<char>((field2 >> (8 * k)) & 0xFF);
      rows += static_cast<char>((field3 >> 8) & 0xFF);
      rows += static_cast<char>(field3 & 0xFF);
      index += std::to_string(num) + " 1 ";
    }
    return std::to_string(ANum) + " 0 obj\n<< /Type /XRef /W [1 4 2] /Index [" + index + "] /Size 14 /Root 1 0 R " +
           AExtra + " /Length " + std::to_string(rows.size()) + " >>\nstream\n" + rows + "\nendstream\nendobj\n";
  };
  auto page = [](int AContent) {
    return "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 100] /Contents " + std::to_string(AContent) +
           " 0 R /Resources << /Font << /F1 3 0 R >> >> >>";
  };
  auto content = [](int ANum, const std::string& AWord) {
    const std::string data = "BT /F1 12 Tf 10 10 Td (" + AWord + ") Tj ET";
    return std::to_string(ANum) + " 0 obj\n<< /Length " + std::to_string(data.size()) + " >>\nstream\n" + data +
           "\nendstream\nendobj\n";
  };
  const std::string tree3 = "<< /Type /Pages /Kids [4 0 R 5 0 R 11 0 R] /Count 3 >>";
  for (const bool compressedUpdate : {true, false}) {
    SCOPED_TRACE(compressedUpdate ? "update in an object stream" : "update as direct objects");
    std::string t = "%PDF-1.5\n";
    std::map<int, std::tuple<int, int64_t, int>> rows1, rows2;
    for (const auto& [num, word] : std::vector<std::pair<int, std::string>>{{6, "One"}, {7, "Two"}, {12, "Three"}}) {
      (num == 12 ? rows2 : rows1)[num] = {1, static_cast<int64_t>(t.size()), 0};
      t += content(num, word);
    }
    const std::vector<std::pair<int, std::string>> first = {
        {1, "<< /Type /Catalog /Pages 2 0 R >>"},
        {2, "<< /Type /Pages /Kids [4 0 R 5 0 R] /Count 2 >>"},
        {3, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"},
        {4, page(6)},
        {5, page(7)}};
    rows1[9] = {1, static_cast<int64_t>(t.size()), 0};
    t += "9 0 obj\n" + objStm(first) + "\nendobj\n";
    // For an object in an object stream the row has type 2, the number of the stream, here 9, and
    // the position within it. The catalog, first in the list, gets position 0.
    for (size_t i = 0; i < first.size(); ++i) rows1[first[i].first] = {2, 9, static_cast<int>(i)};
    const int64_t xref1 = static_cast<int64_t>(t.size());
    rows1[11] = {1, xref1, 0};
    t += xref(11, rows1, "") + "startxref\n" + std::to_string(xref1) + "\n%%EOF\n";
    if (compressedUpdate) {
      rows2[10] = {1, static_cast<int64_t>(t.size()), 0};
      t += "10 0 obj\n" + objStm({{2, tree3}, {11, page(12)}}) + "\nendobj\n";
      rows2[2] = {2, 10, 0};
      // Number 11 was the cross-reference stream of the first revision and becomes the new page. A
      // scan that kept the first definition it met would find no page there.
      rows2[11] = {2, 10, 1};
    } else {
      rows2[2] = {1, static_cast<int64_t>(t.size()), 0};
      t += "2 0 obj\n" + tree3 + "\nendobj\n";
      rows2[11] = {1, static_cast<int64_t>(t.size()), 0};
      t += "11 0 obj\n" + page(12) + "\nendobj\n";
    }
    const int64_t xref2 = static_cast<int64_t>(t.size());
    rows2[13] = {1, xref2, 0};
    t += xref(13, rows2, "/Prev " + std::to_string(xref1));
    // Sound, the chain is read as it stands.
    auto sound = Load(t + "startxref\n" + std::to_string(xref2) + "\n%%EOF\n");
    EXPECT_FALSE(sound->Repaired());
    EXPECT_EQ(sound->PageCount(), 3);
    const std::string damaged = t + "startxref\n99999\n%%EOF\n";
    auto doc = Load(damaged);
    EXPECT_TRUE(doc->Repaired());
    ASSERT_EQ(doc->PageCount(), 3);
    // Looks at the third page itself: a page count of 3 alone would not show that object 11 is the
    // new page and not the old stream.
    EXPECT_NE(zef::test::ToString(doc->GetPage(2)->ContentData()).find("(Three)"), std::string::npos);
    if (compressedUpdate && HaveProgram("mutool")) {
      TTempDir dir;
      const std::string file = dir.File("repair.pdf");
      zef::test::WriteText(file, damaged);
      EXPECT_NE(RunProgram({"mutool", "info", file}).Output.find("Pages: 3\n"), std::string::npos);
    }
  }
}

TEST(DocumentRepair, ObjectsHeldByCallersStayValid) {
  // Object 4's offset is wrong; reading it after pages were listed starts the repair.
  std::string t = MakePdf({kCatalog, kOnePage, "<< /Type /Page /Parent 2 0 R /Rotate 90 >>", "(four)"});
  char wrong[16];
  std::snprintf(wrong, sizeof wrong, "%010zu", t.find("4 0 obj"));
  // Overwrites the ten digits of the table entry in place, so the other entries keep their
  // position. Offset 20 doesn't lead to object 4, which is noticed when that object is read.
  t.replace(t.find(wrong), 10, "0000000020");
  auto doc = Load(t);
  EXPECT_FALSE(doc->Repaired());
  TpdfPage* page = doc->GetPage(0);
  TpdfDict* pageDict = page->Dict();
  // The change exists only in memory. The repair must keep objects that are already loaded,
  // because reading them again from the file would lose it and leave the held pointers dangling.
  pageDict->PutInt("Changed", 1);
  TpdfDict* catalog = doc->Catalog();
  auto* four = PdfCast<TpdfString>(doc->GetObject(4));
  EXPECT_TRUE(doc->Repaired());
  ASSERT_TRUE(four);
  EXPECT_EQ(zef::test::ToString(four->Bytes()), "four");
  // Everything handed out before the repair is still alive and still in the table.
  EXPECT_EQ(pageDict->IntValue("Changed", 0), 1);
  EXPECT_EQ(page->Rotate(), 90);
  EXPECT_EQ(doc->Catalog(), catalog);
  EXPECT_EQ(doc->GetPage(0)->Dict(), pageDict);
}

TEST(DocumentRepair, RepairDuringPageWalkKeepsOldPagesAlive) {
  // Object 3 has two definitions and the table names the first; object 4's offset is
  // wrong. Listing pages loads the old object 3, then meets object 4 and repairs: the
  // scan makes the second definition of 3 current.
  TFile f;
  f.Obj(1, kCatalog);
  f.Obj(2, "<< /Type /Pages /Kids [3 0 R 4 0 R 5 0 R] /Count 3 >>");
  f.Obj(3, "<< /Type /Page /Parent 2 0 R /Rotate 90 >>");
  f.Obj(4, "<< /Type /Page /Parent 2 0 R >>");
  f.Obj(5, "<< /Type /Page /Parent 2 0 R >>");
  size_t first3 = f.Offsets[3];
  f.Obj(3, "<< /Type /Page /Parent 2 0 R /Rotate 180 >>");
  // Adding object 3 again has moved its recorded offset to the second definition. Putting the
  // first one back makes the table name the older text, while the newer one is found only by a
  // scan.
  f.Offsets[3] = first3;
  f.Offsets[4] = 20;
  size_t x = f.Xref("<< /Size 6 /Root 1 0 R >>");
  f.StartXref(x);
  auto doc = Load(f.Text);
  // Opening the file doesn't reach object 4, so its wrong offset goes unnoticed until PageCount
  // walks the kids.
  EXPECT_FALSE(doc->Repaired());
  auto* old3 = PdfCast<TpdfDict>(doc->GetObject(3));
  ASSERT_TRUE(old3);
  EXPECT_EQ(old3->IntValue("Rotate", 0), 90);
  EXPECT_EQ(doc->PageCount(), 3);
  EXPECT_TRUE(doc->Repaired());
  EXPECT_EQ(doc->GetPage(0)->Rotate(), 180);
  // The buried definition is still alive for whoever held it.
  EXPECT_EQ(old3->IntValue("Rotate", 0), 90);
  // Here the table's definition of object 3 really changes, so the page has to use the new
  // dictionary. The old one is no longer in use but must not be freed while a caller may still
  // hold it.
  TpdfPage* p0 = doc->GetPage(0);
  TpdfDict* d0 = p0->Dict();
  EXPECT_EQ(d0->IntValue("Rotate", 0), 180);
}

TEST(DocumentRepair, HeaderOffsetSecondTry) {
  // Offsets counted from the header (100 bytes in).
  std::string base = MakePdf({kCatalog, kOnePage, kPage});
  auto doc = Load(std::string(100, ' ') + base);
  // The offsets count from the header and not from the start of the file. Adding the header offset
  // of 100 makes them fit, so no repair is needed.
  EXPECT_FALSE(doc->Repaired());
  EXPECT_EQ(doc->HeaderOffset(), 100);
  EXPECT_EQ(doc->PageCount(), 1);
}

TEST(DocumentRepair, NoCatalogAnywhere) {
  // The scan finds an object, but none that is a catalog, so this is an error and not an empty
  // document.
  EXPECT_EQ(ErrorOf("%PDF-1.4\n1 0 obj << /A 1 >> endobj\ntrailer << /Size 2 >>\n"),
            "Kein PDF-Katalog gefunden – Datei ist kein lesbares PDF.");
}

}  // namespace

namespace {

// --------------------------------------------------------------------------------------
// Files written by qpdf

using zef::test::HaveProgram;
using zef::test::RunProgram;
using zef::test::TTempDir;

// A plain file of n pages, each with its own content stream and one shared font resource.
std::string ContentFile(int n) {
  std::vector<std::string> objs = {kCatalog};
  std::string kids;
  // Pages and contents alternate from object 4 on: page i is 4 + 2i and its content 5 + 2i. The
  // second page is object 6 with content 7, and object 3 is the font they share through the root.
  for (int i = 0; i < n; ++i) kids += std::to_string(4 + 2 * i) + " 0 R ";
  objs.push_back("<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(n) +
                 " /Resources << /Font << /F1 3 0 R >> >> /MediaBox [0 0 300 300] >>");
  objs.push_back("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>");
  for (int i = 0; i < n; ++i) {
    std::string content = "BT /F1 12 Tf 20 20 Td (page " + std::to_string(i + 1) + ") Tj ET";
    objs.push_back("<< /Type /Page /Parent 2 0 R /Contents " + std::to_string(5 + 2 * i) + " 0 R >>");
    objs.push_back("<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content + "\nendstream");
  }
  return MakePdf(objs, " /Info << /Title (qpdf fixture) >>");
}

// Gives each test a fresh folder with one plain input file of 30 pages. Tests turn it into other
// layouts with Qpdf() and check the result with ExpectPages(), which relies on the texts and the
// box that ContentFile writes.
class QpdfFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    ZEF_REQUIRE_TOOLS("qpdf");
    FIn = FDir.File("in.pdf");
    zef::test::WriteText(FIn, ContentFile(kPages));
  }
  // Runs qpdf with the arguments before in/out and returns the written file.
  TBytes Qpdf(std::vector<std::string> args) {
    // The counter gives each run its own file name, so a second call within a test does not write
    // over the first result.
    std::string out = FDir.File("out" + std::to_string(FCount++) + ".pdf");
    std::vector<std::string> argv = {"qpdf"};
    argv.insert(argv.end(), args.begin(), args.end());
    argv.push_back(FIn);
    argv.push_back(out);
    auto r = RunProgram(argv);
    // qpdf returns 3 when it succeeded with warnings, so the output is usable then too.
    EXPECT_TRUE(r.ExitCode == 0 || r.ExitCode == 3) << r.Output;
    return ReadAllBytes(out);
  }
  // Looks at the first, the middle and the last page, here 0, 15 and 29. An ASSERT in here leaves
  // only this helper, so the calling test goes on after a failure.
  static void ExpectPages(TpdfDocument& doc) {
    ASSERT_EQ(doc.PageCount(), kPages);
    for (int i : {0, kPages / 2, kPages - 1}) {
      TpdfPage* p = doc.GetPage(i);
      std::string content = zef::test::ToString(p->ContentData());
      // The brackets belong to the search text: without the closing one, page 1 would also match
      // page 10.
      EXPECT_NE(content.find("(page " + std::to_string(i + 1) + ")"), std::string::npos) << i;
      ASSERT_NE(p->Resources(), nullptr);
      EXPECT_NE(doc.DictDict(p->Resources(), "Font"), nullptr);
      EXPECT_EQ(p->MediaBox().Right, 300);
    }
  }
  static constexpr int kPages = 30;
  TTempDir FDir;
  std::string FIn;
  int FCount = 0;
};

TEST_F(QpdfFixture, ObjectStreamsLinearizedAndXrefStreamsOpen) {
  std::vector<std::vector<std::string>> variants = {
      {"--object-streams=generate"},
      {"--linearize"},
      {"--linearize", "--object-streams=generate"},
      {"--object-streams=preserve", "--compress-streams=y"},
      {"--qdf", "--object-streams=disable"},
  };
  for (auto& v : variants) {
    TBytes data = Qpdf(v);
    auto doc = TpdfDocument::LoadFromBytes(data);
    SCOPED_TRACE(v[0]);
    // Without this line a loader that failed to read these cross-references could still pass,
    // because the repair scan would find the same pages.
    EXPECT_FALSE(doc->Repaired());
    ExpectPages(*doc);
    EXPECT_EQ(doc->InfoDict(false)->TextValue("Title", ""), "qpdf fixture");
  }
}

TEST_F(QpdfFixture, EncryptedFilesOpenWithEitherPassword) {
  struct {
    std::vector<std::string> Args;
  } cases[] = {
      {{"--allow-weak-crypto", "--encrypt", "user", "owner", "40", "--"}},
      {{"--allow-weak-crypto", "--encrypt", "user", "owner", "128", "--use-aes=n", "--"}},
      {{"--encrypt", "user", "owner", "128", "--use-aes=y", "--"}},
      {{"--encrypt", "user", "owner", "256", "--"}},
      {{"--object-streams=generate", "--encrypt", "user", "owner", "256", "--"}},
  };
  for (auto& c : cases) {
    // The last argument is the closing -- in each case, so the one before it, a key length or the
    // AES switch, labels the failure.
    SCOPED_TRACE(c.Args[c.Args.size() - 2]);
    TBytes data = Qpdf(c.Args);
    EXPECT_TRUE(TpdfDocument::NeedsPassword(data));
    EXPECT_FALSE(TpdfDocument::NeedsCertificate(data));
    try {
      TpdfDocument::LoadFromBytes(data, "wrong");
      // Reached only if the wrong password opened the file. ADD_FAILURE does not leave the test,
      // so the right passwords are still tried.
      ADD_FAILURE() << "wrong password accepted";
    } catch (const EpdfPasswordError& e) {
      EXPECT_EQ(e.Message(), "Das PDF ist kennwortgeschützt; das Kennwort ist falsch oder fehlt.");
    }
    for (const char* pw : {"user", "owner"}) {
      auto doc = TpdfDocument::LoadFromBytes(data, pw);
      EXPECT_TRUE(doc->IsEncrypted());
      ExpectPages(*doc);
      // The pages show that streams are decrypted, and the title shows the same for strings, which
      // are encrypted separately.
      EXPECT_EQ(doc->InfoDict(false)->TextValue("Title", ""), "qpdf fixture");
    }
  }
  EXPECT_FALSE(TpdfDocument::NeedsPassword(ReadAllBytes(FIn)));
}

TEST_F(QpdfFixture, DamagedFilesAreRepaired) {
  TBytes data = Qpdf({"--object-streams=generate"});
  std::string text = zef::test::ToString(data);
  // startxref pointing past the end.
  {
    std::string t = text;
    size_t at = t.rfind("startxref");
    t = t.substr(0, at) + "startxref\n99999999\n%%EOF\n";
    auto doc = TpdfDocument::LoadFromBytes(ToBytes(t));
    EXPECT_TRUE(doc->Repaired());
    ExpectPages(*doc);
  }
  // The header damaged and the cross-reference stream cut away.
  {
    std::string t = text;
    t.replace(0, 5, "%PDF-");
    size_t at = t.rfind("startxref");
    t = t.substr(0, at);
    auto doc = TpdfDocument::LoadFromBytes(ToBytes(t));
    EXPECT_TRUE(doc->Repaired());
    ExpectPages(*doc);
  }
}

TEST_F(QpdfFixture, UpdateWhosePrevNamesItselfFindsAllPages) {
  // An incremental update rewrites the catalog; its section names itself as Prev, so the
  // first section, which holds the page tree, is never reached. qpdf and poppler repair.
  std::string t = zef::test::ToString(ReadAllBytes(FIn));
  size_t obj = t.size();
  t += "1 0 obj\n<< /Type /Catalog /Pages 2 0 R /PageMode /UseNone >>\nendobj\n";
  // Taken after the new catalog is appended, so it is the offset of the section itself. Written as
  // /Prev it makes the section point at itself.
  size_t xref = t.size();
  char line[32];
  std::snprintf(line, sizeof line, "%010zu 00000 n \n", obj);
  t += std::string("xref\n0 2\n0000000000 65535 f \n") + line;
  t += "trailer\n<< /Size 2 /Root 1 0 R /Prev " + std::to_string(xref) + " >>\nstartxref\n" +
       std::to_string(xref) + "\n%%EOF\n";
  std::string file = FDir.File("selfprev.pdf");
  zef::test::WriteText(file, t);
  auto r = RunProgram({"qpdf", "--show-npages", file});
  ASSERT_TRUE(r.ExitCode == 0 || r.ExitCode == 3) << r.Output;
  // qpdf prints its warnings before the number, so the count is looked for as a line of its own
  // and not as the whole output.
  EXPECT_NE(r.Output.find("\n" + std::to_string(kPages) + "\n"), std::string::npos) << r.Output;
  auto doc = TpdfDocument::LoadFromBytes(ToBytes(t));
  EXPECT_TRUE(doc->Repaired());
  ExpectPages(*doc);
  EXPECT_EQ(doc->ResolveName(doc->Catalog()->Get("PageMode"), ""), "UseNone");  // the newest catalog
}

TEST_F(QpdfFixture, EncryptedFileWithObjectStreamsAndNoXrefIsRepaired) {
  TBytes data = Qpdf({"--object-streams=generate", "--encrypt", "user", "owner", "256", "--"});
  std::string t = zef::test::ToString(data);
  t = t.substr(0, t.rfind("startxref"));
  auto doc = TpdfDocument::LoadFromBytes(ToBytes(t), "user");
  EXPECT_TRUE(doc->Repaired());
  EXPECT_TRUE(doc->IsEncrypted());
  ExpectPages(*doc);
  // Even when the table had to be rebuilt, a wrong password must be reported as such. A general
  // error would keep a caller from asking for the password again.
  EXPECT_THROW(TpdfDocument::LoadFromBytes(ToBytes(t), "wrong"), EpdfPasswordError);
}

TEST_F(QpdfFixture, EditedPagesSaveToFilesQpdfAccepts) {
  auto src = TpdfDocument::LoadFromBytes(Qpdf({"--object-streams=generate"}));
  auto dst = TpdfDocument::Create();
  dst->InsertPage(-1, TpdfRect::Create(0, 0, 200, 200));
  std::vector<int32_t> idx;
  for (int i = kPages - 1; i >= 0; i -= 3) idx.push_back(i);
  dst->ImportPages(src.get(), idx, 0);
  dst->MovePage(0, dst->PageCount() - 1);
  dst->DeletePage(1);
  dst->GetPage(0)->AddContent(ToBytes("0 0 m 10 10 l S"), false);
  // The loop picks 29, 26 and so on down to 2, which is 10 pages. One blank page is added to them
  // and one page is deleted, so the total is 10 again.
  const int expected = static_cast<int>(idx.size());
  ASSERT_EQ(dst->PageCount(), expected);
  std::string file = FDir.File("edited.pdf");
  dst->SaveToFile(file);
  auto check = RunProgram({"qpdf", "--check", file});
  EXPECT_EQ(check.ExitCode, 0) << check.Output;
  auto n = RunProgram({"qpdf", "--show-npages", file});
  EXPECT_EQ(std::stoi(n.Output), expected);
  // Change the source in place and append an incremental update.
  src->DeletePage(0);
  src->GetPage(0)->SetRotate(90);
  std::string inc = FDir.File("incremental.pdf");
  src->SaveToFile(inc, TpdfSaveOptions::Incremental());
  auto check2 = RunProgram({"qpdf", "--check", inc});
  EXPECT_EQ(check2.ExitCode, 0) << check2.Output;
  auto again = TpdfDocument::LoadFromFile(inc);
  // Read back from disk, since the appended section has to hide the deleted page: 30 less one
  // leaves 29.
  EXPECT_EQ(again->PageCount(), kPages - 1);
  EXPECT_EQ(again->GetPage(0)->Rotate(), 90);
}

TEST_F(QpdfFixture, TruncatedFilesNeverCrash) {
  for (auto& args : std::vector<std::vector<std::string>>{{"--object-streams=generate"}, {"--linearize"}}) {
    TBytes data = Qpdf(args);
    // Cuts the file at about 97 evenly spaced lengths, starting with an empty file. The step is at
    // least 1, as a step of 0 would never end.
    for (size_t len = 0; len < data.size(); len += std::max<size_t>(1, data.size() / 97)) {
      TBytes cut(data.begin(), data.begin() + static_cast<long>(len));
      try {
        auto doc = TpdfDocument::LoadFromBytes(cut);
        // Reading the content of each page matters, because a cut file may open and fail only when
        // a stream is decoded. An error of the EpdfError kind is accepted; a different exception
        // fails the test.
        for (int i = 0; i < doc->PageCount(); ++i) doc->GetPage(i)->ContentData();
      } catch (const EpdfError&) {
      }
    }
  }
}

}  // namespace

namespace {

// --------------------------------------------------------------------------------------
// Hostile files: each ends in an error or a usable document, never a crash or a hang.

std::string ObjStm(const std::string& head, const std::string& body, const std::string& extra = "") {
  // /N is fixed at 2, so the head has to hold exactly two pairs of number and offset. Extra keys
  // follow a number directly and must start with a blank.
  return "<< /Type /ObjStm /N 2 /First " + std::to_string(head.size()) + extra + " /Length " +
         std::to_string(head.size() + body.size()) + " >>\nstream\n" + head + body + "\nendstream";
}

TEST(DocumentHostile, ObjectStreamThatContainsItself) {
  // Object 4 is the object stream; the cross-reference stream says it lies inside itself,
  // and object 5 inside 4.
  TFile f;
  f.Obj(1, kCatalog);
  f.Obj(2, kOnePage);
  f.Obj(3, kPage);
  f.Obj(4, ObjStm("4 0 5 2 ", "1 (x)"));
  TBytes rows;
  auto row = [&](uint8_t type, size_t f2, uint8_t f3) {
    rows.push_back(type);
    rows.push_back(static_cast<uint8_t>(f2 >> 8));
    rows.push_back(static_cast<uint8_t>(f2));
    rows.push_back(f3);
  };
  row(0, 0, 255);
  for (int n = 1; n <= 3; ++n) row(1, f.Offsets[n], 0);
  // Type 2 with container 4 says that object 4 is the first item of itself. Reading it would need
  // object 4 first, so the loader must notice that it is already at it and give null for 4 and 5.
  row(2, 4, 0);
  row(2, 4, 1);
  size_t at = f.Text.size();
  f.Obj(6, XrefStreamBody(rows, "/W [1 2 1] /Size 6 /Root 1 0 R"));
  f.StartXref(at);
  auto doc = Load(f.Text);
  EXPECT_EQ(doc->PageCount(), 1);
  EXPECT_EQ(doc->GetObject(4), nullptr);
  EXPECT_EQ(doc->GetObject(5), nullptr);
}

TEST(DocumentHostile, ChainOfNestedObjectStreamsIsBounded) {
  // Objects 10..5009 each claim to lie in the next one: the loader must not recurse 5000 deep.
  TFile f;
  f.Obj(1, kCatalog);
  f.Obj(2, kOnePage);
  f.Obj(3, kPage);
  TBytes rows;
  auto row = [&](uint8_t type, uint32_t f2, uint16_t f3) {
    rows.push_back(type);
    rows.push_back(static_cast<uint8_t>(f2 >> 16));
    rows.push_back(static_cast<uint8_t>(f2 >> 8));
    rows.push_back(static_cast<uint8_t>(f2));
    rows.push_back(static_cast<uint8_t>(f3 >> 8));
    rows.push_back(static_cast<uint8_t>(f3));
  };
  row(0, 0, 65535);
  for (int n = 1; n <= 3; ++n) row(1, static_cast<uint32_t>(f.Offsets[n]), 0);
  const int kChain = 5000;
  size_t at = f.Text.size();
  f.Obj(4, XrefStreamBody({}, ""));  // placeholder, rewritten below
  // Removes the first version again, so the real stream starts at the offset taken above and
  // startxref is right.
  f.Text.resize(at);
  for (int n = 4; n < 10; ++n) row(0, 0, 0);
  // Object 10 + i claims to lie in 11 + i, so 10 leads to 11, then 12 and on to 5009. That one
  // names 5010, which is beyond /Size.
  for (int i = 0; i < kChain; ++i) row(2, static_cast<uint32_t>(11 + i), 0);
  f.Obj(4, XrefStreamBody(rows, "/W [1 3 2] /Size " + std::to_string(10 + kChain) + " /Root 1 0 R"));
  f.StartXref(at);
  auto doc = Load(f.Text);
  EXPECT_EQ(doc->PageCount(), 1);
  EXPECT_EQ(doc->GetObject(10), nullptr);
}

TEST(DocumentHostile, StreamLengthReferringToItself) {
  auto doc = Load(MakePdf({kCatalog, kOnePage, "<< /Type /Page /Parent 2 0 R /Contents 4 0 R >>",
                           "<< /Length 4 0 R >>\nstream\nBT ET\nendstream"}));
  // The length leads back to the stream, which is not a number. The data is then found by looking
  // for endstream.
  EXPECT_EQ(zef::test::ToString(doc->GetPage(0)->ContentData()), "BT ET");
}

TEST(DocumentHostile, AbsurdEncryptDictionaries) {
  const char* encrypts[] = {
      "<< /Filter /Standard /V 2 /R 3 /Length 2000000000 /O (x) /U (y) /P -4 >>",
      "<< /Filter /Standard /V 99 /R 2000000000 /O (x) /U (y) >>",
      "<< /Filter /Standard /V 4 /R 4 /CF << /StdCF << /CFM /AESV2 /Length -5 >> >> /StmF /StdCF /StrF /StdCF >>",
      "<< /Filter /Unknown >>",
      "(not a dictionary)",
  };
  // Either result passes, a document or an EpdfError. What counts is that absurd key lengths and
  // versions lead to no crash, no endless loop and no other kind of exception.
  for (const char* e : encrypts) {
    std::string t = MakePdf({kCatalog, kOnePage, kPage, e}, " /Encrypt 4 0 R /ID [<00> <00>]");
    try {
      auto doc = Load(t);
      EXPECT_GE(doc->PageCount(), 0);
    } catch (const EpdfError&) {
    }
  }
}

TEST(DocumentHostile, HugeNumbersInCrossReferenceData) {
  // A table subsection far beyond the file's size and an xref offset past the end.
  TFile f;
  f.Obj(1, kCatalog);
  f.Obj(2, kOnePage);
  f.Obj(3, kPage);
  size_t x = f.Xref("<< /Size 4 /Root 1 0 R >>");
  std::string t = f.Text;
  // Five characters behind x is the line after the word xref, so the bogus subsection becomes the
  // first of the table. The start of the table stays at x, which makes the startxref written below
  // still right.
  t.insert(x + 5, "2000000000 2\n0000000010 00000 n \n0000000010 00000 n \n");
  t += "startxref\n" + std::to_string(x) + "\n%%EOF\n";
  auto doc = Load(t);
  EXPECT_EQ(doc->PageCount(), 1);
  EXPECT_LT(doc->MaxObjectNumber(), 100000);
  // ReplaceObject beyond the table's bound is refused.
  EXPECT_THROW(doc->ReplaceObject(2000000000, std::make_unique<TpdfNull>()), EpdfError);

  TFile g;
  g.Obj(1, kCatalog);
  g.Obj(2, kOnePage);
  g.Obj(3, kPage);
  // The offset doesn't fit into 32 bits. Cut down to an int32 it could land somewhere inside the
  // file by chance.
  g.Text += "startxref\n123456789012\n%%EOF\n";
  auto doc2 = Load(g.Text);
  EXPECT_TRUE(doc2->Repaired());
  EXPECT_EQ(doc2->PageCount(), 1);
}

TEST(DocumentHostile, GarbageNeverCrashes) {
  // Every single-byte damage of a small file with object streams and an xref stream.
  std::string base;
  {
    TFile f;
    f.Obj(1, kCatalog);
    f.Obj(2, kOnePage);
    f.Obj(3, "<< /Type /Page /Parent 2 0 R /Contents 5 0 R >>");
    f.Obj(4, ObjStm("6 0 7 2 ", "1 [2]"));
    // The five bytes are not valid Flate data, so decoding has to cope with damage even before a
    // byte is changed.
    f.Obj(5, "<< /Length 5 /Filter /FlateDecode /DecodeParms << /Predictor 12 /Columns 4 >> >>\nstream\nxxxxx\nendstream");
    TBytes rows;
    for (int n = 0; n <= 5; ++n) {
      rows.push_back(n == 0 ? 0 : 1);
      rows.push_back(static_cast<uint8_t>((n ? f.Offsets[n] : 0) >> 8));
      rows.push_back(static_cast<uint8_t>(n ? f.Offsets[n] : 0));
      rows.push_back(0);
    }
    // Two more rows, for objects 6 and 7: both lie in object stream 4, at positions 0 and 1.
    rows.insert(rows.end(), {2, 0, 4, 0, 2, 0, 4, 1});
    size_t at = f.Text.size();
    f.Obj(8, XrefStreamBody(rows, "/W [1 2 1] /Size 8 /Root 1 0 R"));
    f.StartXref(at);
    base = f.Text;
  }
  // The untouched file has to open, or the loop would only damage something that was already
  // broken.
  ASSERT_EQ(Load(base)->PageCount(), 1);
  const char repl[] = {'\0', '0', '9', ' ', '<', ']', 'R', 'x'};
  int opened = 0;
  for (size_t i = 0; i < base.size(); i += 3) {
    std::string t = base;
    // The loop changes one byte at every third position. Since 3 and 8 have no common factor, all
    // eight replacement characters come up in turn: 0, 3, 6, 1, 4, 7, 2, 5.
    t[i] = repl[i % sizeof repl];
    try {
      auto doc = Load(t);
      for (int p = 0; p < doc->PageCount(); ++p) doc->GetPage(p)->ContentData();
      for (int n = 0; n <= doc->MaxObjectNumber(); ++n) doc->GetObject(n);
      ++opened;
    } catch (const EpdfError&) {
    }
  }
  // The loop accepts errors, so it would also pass if nothing could be opened at all. This makes
  // sure that some damaged files still give a document.
  EXPECT_GT(opened, 0);
}

}  // namespace

// Repeated inserts keep the page list in the order a fresh walk of the tree gives, and stay fast.
TEST(DocumentPagesInsert, ManyInsertsMatchAFreshWalk) {
  auto d = TpdfDocument::Create();
  // Mixes appending with inserting in the middle: i = 3 goes to the end, i = 4 to position 2. The
  // position i / 2 is never behind the end, since i pages exist by then.
  for (int i = 0; i < 3000; ++i) d->InsertPage(i % 3 == 0 ? -1 : i / 2, TpdfRect::Create(0, 0, 10 + i, 10));
  std::vector<int32_t> order;
  for (int32_t i = 0; i < d->PageCount(); ++i) {
    EXPECT_EQ(d->GetPage(i)->Index(), i);
    order.push_back(d->GetPage(i)->Num());
  }
  // Up to here the list was the one kept up to date by the inserts. Dropping it makes the next
  // PageCount walk the tree, and both must give the same order.
  d->InvalidatePages();
  ASSERT_EQ(d->PageCount(), 3000);
  for (int32_t i = 0; i < d->PageCount(); ++i) EXPECT_EQ(d->GetPage(i)->Num(), order[static_cast<size_t>(i)]) << i;
}

// --------------------------------------------------------------------------------------
// Deep page trees: as deep as the file holds, no fixed limit

namespace {

// One page below ALevels Pages nodes; the root holds the media box. With ALoop the page's
// Parent is the middle node's child again: the ancestor chain closes a loop below the root.
std::string DeepTreeFile(int ALevels, bool ALoop = false) {
  std::vector<std::string> objs = {"<< /Type /Catalog /Pages 2 0 R >>"};
  for (int i = 0; i < ALevels; ++i) {
    const int me = 2 + i;
    // With 3000 levels and ALoop, node 1502 names node 3001 as its parent. The way up from the
    // page runs from 3001 down to 1502 and back to 3001, so it never gets to the root with the
    // box.
    const int parent = ALoop && i == ALevels / 2 ? ALevels + 1 : me - 1;
    objs.push_back("<< /Type /Pages" + (i == 0 ? std::string() : " /Parent " + std::to_string(parent) + " 0 R") +
                   " /Kids [" + std::to_string(me + 1) + " 0 R] /Count 1" +
                   (i == 0 ? std::string(" /MediaBox [0 0 300 400]") : std::string()) + " >>");
  }
  objs.push_back("<< /Type /Page /Parent " + std::to_string(ALevels + 1) + " 0 R >>");
  return MakePdf(objs);
}

}  // namespace

TEST(DocumentPages, TreeAThousandLevelsDeepIsReadWhole) {
  // At 20,000 levels, one nested call for each level could use up the stack. Listing, inheriting,
  // checking and flattening all have to manage the same depth.
  for (int levels : {65, 1000, 20000}) {
    SCOPED_TRACE(levels);
    auto doc = Load(DeepTreeFile(levels));
    ASSERT_EQ(doc->PageCount(), 1);
    // Inherited through every level, and the strict check finds nothing wrong.
    EXPECT_EQ(doc->GetPage(0)->MediaBox().Width(), 300);
    EXPECT_TRUE(doc->PageTreeFaults().empty());
    // Flattening keeps the page and its inherited box.
    doc->RebuildPageTree(true);
    ASSERT_EQ(doc->PageCount(), 1);
    EXPECT_EQ(doc->GetPage(0)->MediaBox().Height(), 400);
  }
}

TEST(DocumentPages, ParentLoopEndsTheInheritance) {
  auto doc = Load(DeepTreeFile(3000, true));
  ASSERT_EQ(doc->PageCount(), 1);
  // The loop never reaches the root: the default box, after a bounded walk.
  EXPECT_EQ(doc->GetPage(0)->MediaBox().Width(), 612);
  // A key that no node has forces the search round the whole loop, so it must end by noticing a
  // node it has already visited.
  EXPECT_EQ(doc->GetPage(0)->InheritedValue("Nothing"), nullptr);
}

// Pages below a spine of 20,000 Pages nodes: every page inherits through the whole spine, and
// each node is asked once per key, not once per page (pages × depth would be 4 × 10^8 steps).
TEST(DocumentPages, ManyPagesBelowADeepSpineInheritOnce) {
  constexpr int kDepth = 20000, kPages = 20000;
  std::vector<std::string> objs = {"<< /Type /Catalog /Pages 2 0 R >>"};
  for (int i = 0; i < kDepth; ++i) {
    const int me = 2 + i;
    std::string kids;
    if (i < kDepth - 1) {
      kids = std::to_string(me + 1) + " 0 R";
    } else {
      // The pages are numbered right behind the spine: nodes fill 2 to 20001 and pages start at
      // 20002. All of them hang below the last node, so each node has the same Count.
      for (int k = 0; k < kPages; ++k) kids += std::to_string(2 + kDepth + k) + " 0 R ";
    }
    objs.push_back("<< /Type /Pages" + (i == 0 ? std::string() : " /Parent " + std::to_string(me - 1) + " 0 R") +
                   " /Kids [" + kids + "] /Count " + std::to_string(kPages) +
                   (i == 0 ? std::string(" /MediaBox [0 0 300 400] /Rotate 90 /Resources << /Zeichen 1 >>") : std::string()) +
                   " >>");
  }
  for (int k = 0; k < kPages; ++k) objs.push_back("<< /Type /Page /Parent " + std::to_string(kDepth + 1) + " 0 R >>");
  auto doc = Load(MakePdf(objs));
  // The clock starts after loading, so the measured time covers listing the pages and looking up
  // inherited values, not building and opening the file.
  const double start = zef::test::CpuSeconds();
  ASSERT_EQ(doc->PageCount(), kPages);
  for (int k = 0; k < kPages; ++k) {
    TpdfPage* page = doc->GetPage(k);
    // ASSERT stops at the first wrong page, where EXPECT could print up to 20,000 failures for one
    // cause.
    ASSERT_EQ(page->MediaBox().Width(), 300) << k;
    ASSERT_EQ(page->Rotate(), 90) << k;
    ASSERT_NE(page->Resources(), nullptr) << k;
  }
  EXPECT_TRUE(zef::test::NoHang(start, 30));
}
