/*
 * Pins down how name trees and number trees are read, searched, ordered and built. Small PDFs are
 * assembled from strings or made in memory, and a tree node from them goes to PdfReadNameTree,
 * PdfReadNumberTree or PdfLookupName, whose keys and references are compared with the input. Name
 * tree reading keeps document order and leaves values as stored, while a lookup resolves the value
 * it finds. In the other direction PdfBuildNameTree turns keys and values into one sorted node,
 * which outside tools judge after saving and the same reader then reads back.
 */
#include "pdf/core/zefPdf.NameTree.h"

#include <gtest/gtest.h>

#include "pdf/core/zefPdf.Document.h"
#include "pdf/core/zefPdf.Objects.h"
#include "tests/common/TestSupport.h"
#include "tests/pdf/ToolOracle.h"

using zef::test::MakePdf;
using zef::test::ToBytes;

namespace {

// Position in the list decides the object number: the first string becomes object 1, which the
// trailer names as Root, so it has to be the catalog. The trees under test start at object 2.
std::unique_ptr<TpdfDocument> Load(const std::vector<std::string>& objects) {
  return TpdfDocument::LoadFromBytes(ToBytes(MakePdf(objects, "/Root 1 0 R")));
}

std::vector<std::string> Keys(const std::vector<TpdfNameEntry>& list) {
  std::vector<std::string> r;
  for (const auto& e : list) r.push_back(zef::test::ToString(e.Key));
  return r;
}

// Object number of the value of a pair (as stored, so a reference).
int32_t RefNum(const TpdfObject* o) {
  auto* r = PdfCast<TpdfRef>(o);
  return r ? r->Num() : -1;
}

TEST(NameTree, NullRootGivesNothing) {
  auto doc = TpdfDocument::Create();
  EXPECT_TRUE(PdfReadNameTree(doc.get(), nullptr).empty());
  EXPECT_TRUE(PdfReadNumberTree(doc.get(), nullptr).empty());
  EXPECT_EQ(PdfLookupName(doc.get(), nullptr, PdfBytes("a")), nullptr);
}

TEST(NameTree, LeafPairsAsStoredUnsorted) {
  // Object 2 is the root: b -> 3, a -> 4, a name key (skipped), an unpaired last item.
  auto doc = Load({"<< /Type /Catalog >>",
                   "<< /Names [(b) 3 0 R (a) 4 0 R /c 5 0 R (d) 6 0 R (lonely)] >>",
                   "(three)", "(four)", "(five)", "(six)"});
  TpdfDict* root = PdfCast<TpdfDict>(doc->GetObject(2));
  auto list = PdfReadNameTree(doc.get(), root);
  // /c goes together with its value, so 5 0 R does not slip under another key, and (lonely) is
  // dropped because no value follows it. The order b, a, d is that of the array, not of the
  // alphabet.
  EXPECT_EQ(Keys(list), (std::vector<std::string>{"b", "a", "d"}));
  ASSERT_EQ(list.size(), 3u);
  EXPECT_EQ(RefNum(list[0].Value), 3);
  EXPECT_EQ(RefNum(list[1].Value), 4);
  // The lookup finds a behind b, so it can't rely on the keys being sorted. It also follows 4 0 R
  // to the string itself, where the list above held the bare reference.
  auto* found = PdfCast<TpdfString>(PdfLookupName(doc.get(), root, PdfBytes("a")));
  ASSERT_NE(found, nullptr);
  EXPECT_EQ(found->AsText(), "four");
  EXPECT_EQ(PdfLookupName(doc.get(), root, PdfBytes("c")), nullptr);
  EXPECT_EQ(PdfLookupName(doc.get(), root, PdfBytes("ab")), nullptr);
}

TEST(NameTree, KidsInOrderCyclesEndAndDuplicatesKept) {
  // 2 is the root with its own pair and kids 3 and 4; 3 leads back to the root, 4 to itself
  // and to 3; key "x" stands in both leaves.
  auto doc = Load({"<< /Type /Catalog >>",
                   "<< /Names [(r) 10 0 R] /Kids [3 0 R 4 0 R 99 0 R 5 0 R] >>",
                   "<< /Limits [(a) (x)] /Names [(a) 11 0 R (x) 12 0 R] /Kids [2 0 R] >>",
                   "<< /Limits [(m) (x)] /Names [(m) 13 0 R (x) 14 0 R] /Kids [4 0 R 3 0 R 2 0 R] >>",
                   "[(not a node)]"});
  TpdfDict* root = PdfCast<TpdfDict>(doc->GetObject(2));
  auto list = PdfReadNameTree(doc.get(), root);
  // A node's own pairs come before those of its kids, and a node is read once: r from 2, then a
  // and x from 3, then m and x from 4. Object 99 is missing and 5 is an array, so neither adds a
  // pair.
  EXPECT_EQ(Keys(list), (std::vector<std::string>{"r", "a", "x", "m", "x"}));
  EXPECT_EQ(RefNum(list[2].Value), 12);
  EXPECT_EQ(RefNum(list[4].Value), 14);
  // The lookup takes the first pair; object 12 does not exist, so it resolves to nothing.
  EXPECT_EQ(PdfLookupName(doc.get(), root, PdfBytes("x")), nullptr);
  // Key m was in the list read above, so the null comes from the missing object 13 and not from a
  // failed search.
  EXPECT_EQ(PdfLookupName(doc.get(), root, PdfBytes("m")), nullptr);
}

// A chain of nested nodes, each with one pair: only depths 0 to 32 are read, and a very deep
// chain costs no more than a shallow one.
TEST(NameTree, DepthLimitOnDeepChains) {
  for (int levels : {40, 10000}) {
    auto doc = TpdfDocument::Create();
    // Each node refers to its successor before that exists, so the numbers are worked out ahead:
    // node i has to become object first + i. The ASSERT in the loop stops the test if the document
    // numbers them otherwise, since the chain would then be broken.
    const int32_t first = doc->MaxObjectNumber() + 1;
    for (int i = 0; i < levels; ++i) {
      auto node = std::make_unique<TpdfDict>();
      auto names = std::make_unique<TpdfArray>();
      names->Add(TpdfString::FromAscii("k" + std::to_string(i)));
      names->AddInt(i);
      node->Put("Names", std::move(names));
      if (i + 1 < levels) {
        auto kids = std::make_unique<TpdfArray>();
        kids->Add(std::make_unique<TpdfRef>(first + i + 1, 0));
        node->Put("Kids", std::move(kids));
      }
      ASSERT_EQ(doc->AddObject(std::move(node)), first + i);
    }
    auto list = PdfReadNameTree(doc.get(), PdfCast<TpdfDict>(doc->GetObject(first)));
    // Depths 0 to 32 make 33 nodes with one pair each, so the last key is k32. The value of k33 is
    // a plain integer that is really there; a null from the lookup below shows that the search
    // stops at the same depth as the reading.
    ASSERT_EQ(list.size(), 33u) << levels;
    EXPECT_EQ(list.back().KeyText(), "k32");
    EXPECT_EQ(PdfLookupName(doc.get(), PdfCast<TpdfDict>(doc->GetObject(first)), PdfBytes("k33")), nullptr);
  }
}

TEST(NameTree, NumberTreeKeysSortedAndRangeChecked) {
  auto doc = Load({"<< /Type /Catalog >>",
                   "<< /Nums [3 10 0 R 1 11 0 R 2.7 12 0 R /n 13 0 R] /Kids [3 0 R 2 0 R] >>",
                   "<< /Nums [2147483647 14 0 R -2147483646 15 0 R -2.9 16 0 R 2147483647.5 17 0 R (s) 1] >>"});
  auto list = PdfReadNumberTree(doc.get(), PdfCast<TpdfDict>(doc->GetObject(2)));
  std::vector<int32_t> keys;
  std::vector<int32_t> values;
  for (const auto& e : list) {
    keys.push_back(e.Key);
    values.push_back(RefNum(e.Value));
  }
  // Reals are cut toward zero: 2.7 becomes 2 and -2.9 becomes -2. The keys 2147483647 and
  // 2147483647.5 are dropped while -2147483646 stays, and the name and string keys give no pair.
  // The second kid leads back to the root without repeating its pairs.
  EXPECT_EQ(keys, (std::vector<int32_t>{-2147483646, -2, 1, 2, 3}));
  // Values have to travel with their keys through the sort: 12 still belongs to the key cut from
  // 2.7, and 10 moves from first place to last.
  EXPECT_EQ(values, (std::vector<int32_t>{15, 16, 11, 12, 10}));
}

// Bytes compare as unsigned, so 0x80 comes after 0x7F; as signed characters they would swap. A key
// that is the beginning of another comes first, which puts the empty key before a single zero
// byte. Each pair is also compared in reverse, where the sign has to flip.
TEST(NameTree, KeyOrder) {
  struct TCase {
    TBytes A, B;
    int Sign;
  } cases[] = {
      {PdfBytes("a"), PdfBytes("b"), -1},
      {PdfBytes("ab"), PdfBytes("b"), -1},
      {PdfBytes("a"), PdfBytes("ab"), -1},
      {PdfBytes("ab"), PdfBytes("ab"), 0},
      {TBytes{0x80}, TBytes{0x7F}, 1},
      {TBytes{}, TBytes{0}, -1},
  };
  for (const auto& c : cases) {
    int r = PdfCompareNameKeys(c.A, c.B);
    EXPECT_EQ((r > 0) - (r < 0), c.Sign) << zef::test::ToString(c.A) << " vs " << zef::test::ToString(c.B);
    int back = PdfCompareNameKeys(c.B, c.A);
    EXPECT_EQ((back > 0) - (back < 0), -c.Sign);
  }
  EXPECT_EQ(PdfCompareNameKeys(TBytes{0x80}, TBytes{0x7F}), 1);
}

TEST(NameTree, BuildSortsIntoOneFlatNode) {
  std::vector<TBytes> keys{PdfBytes("b"), PdfBytes("a"), TBytes{0x80, 'z'}, PdfBytes("ab"), TBytes{0x7F}};
  std::vector<TpdfObjectPtr> values;
  for (int i = 0; i < 5; ++i) values.push_back(TpdfNumber::CreateInt(i));
  values.push_back(TpdfNumber::CreateInt(99));  // beyond the keys: not used
  auto node = PdfBuildNameTree(keys, std::move(values));
  EXPECT_EQ(node->Count(), 1);
  // Keys are made in literal form; the writer itself picks hex for bytes outside ASCII.
  EXPECT_EQ(node->ToPdfString(), "<</Names [(a) 1 (ab) 3 (b) 0 <7F> 4 <807A> 2]>>");
  // Item 8 is the fifth key, as keys sit at even places: a 0, ab 2, b 4, 7F 6, 807A 8.
  EXPECT_FALSE(PdfCast<TpdfString>(PdfCast<TpdfArray>(node->Get("Names"))->Items(8))->Hex());
  auto empty = PdfBuildNameTree({}, {});
  EXPECT_EQ(empty->ToPdfString(), "<</Names []>>");
  std::vector<TpdfObjectPtr> tooFew;
  tooFew.push_back(TpdfNumber::CreateInt(1));
  // One value for five keys is refused, whereas the surplus sixth value above was accepted.
  EXPECT_THROW(PdfBuildNameTree(keys, std::move(tooFew)), EpdfError);
}

// A built Dests tree saved and judged by qpdf and poppler, then read back by us.
TEST(NameTree, BuiltDestsTreeSeenByQpdfAndPoppler) {
  ZEF_REQUIRE_TOOLS("qpdf", "pdfinfo", "python3");
  auto doc = TpdfDocument::Create();
  for (int i = 0; i < 3; ++i) doc->InsertPage(-1, TpdfRect::Create(0, 0, 200, 300));
  std::vector<TBytes> keys{PdfBytes("Kapitel2"), PdfBytes("Anhang"), PdfBytes("Kapitel1")};
  std::vector<TpdfObjectPtr> values;
  // The page order matches the unsorted keys: Kapitel2 gets page index 1, Anhang 2, Kapitel1 0. A
  // build that sorted keys without their values would show up as wrong page numbers in the pdfinfo
  // output.
  for (int page : {1, 2, 0}) {
    auto dest = std::make_unique<TpdfArray>();
    dest->Add(std::make_unique<TpdfRef>(doc->GetPage(page)->Num(), 0));
    dest->AddName("Fit");
    values.push_back(doc->AddRef(std::move(dest)));
  }
  auto names = std::make_unique<TpdfDict>();
  names->Put("Dests", PdfBuildNameTree(keys, std::move(values)));
  doc->Catalog()->Put("Names", std::move(names));
  zef::test::TTempDir dir;
  const std::string file = dir.File("dests.pdf");
  doc->SaveToFile(file);

  EXPECT_EQ(zef::test::RunProgram({"qpdf", "--check", file}).ExitCode, 0);
  auto q = zef::test::QpdfJsonQuery(file,
                                    "n = get(get(cat['/Names'])['/Dests'])['/Names']\n"
                                    "print(' '.join(n[i] + '=' + get(n[i + 1])[1] for i in range(0, len(n), 2)))");
  EXPECT_EQ(q.Output, "u:Anhang=/Fit u:Kapitel1=/Fit u:Kapitel2=/Fit\n");
  auto info = zef::test::RunProgram({"pdfinfo", "-dests", file});
  ASSERT_EQ(info.ExitCode, 0) << info.Output;
  // pdfinfo counts pages from 1, so page index 2 shows as 3. The run of blanks is its column
  // padding and part of the expected text.
  EXPECT_NE(info.Output.find("   3 [ Fit                     ] \"Anhang\""), std::string::npos) << info.Output;
  EXPECT_NE(info.Output.find("   1 [ Fit                     ] \"Kapitel1\""), std::string::npos) << info.Output;
  EXPECT_NE(info.Output.find("   2 [ Fit                     ] \"Kapitel2\""), std::string::npos) << info.Output;

  auto again = TpdfDocument::LoadFromFile(file);
  TpdfDict* tree = again->DictDict(again->DictDict(again->Catalog(), "Names"), "Dests");
  auto list = PdfReadNameTree(again.get(), tree);
  std::vector<std::string> texts;
  for (const auto& e : list) texts.push_back(e.KeyText());
  EXPECT_EQ(texts, (std::vector<std::string>{"Anhang", "Kapitel1", "Kapitel2"}));
  auto* kap2 = PdfCast<TpdfArray>(PdfLookupName(again.get(), tree, PdfBytes("Kapitel2")));
  ASSERT_NE(kap2, nullptr);
  // The first item of the destination has to resolve to the very dictionary the document holds for
  // its second page, so the pointers are compared, not the contents.
  EXPECT_EQ(again->ResolveDict(kap2->Items(0)), again->GetPage(1)->Dict());
}

TEST(NameTree, KeyTextDecodesTextStrings) {
  TpdfNameEntry e;
  e.Key = TBytes{0xFE, 0xFF, 0x00, 0xC4, 0x00, 'b'};
  EXPECT_EQ(e.KeyText(), "Äb");
  e.Key = TBytes{0xC4, 'b'};  // PDFDocEncoding
  EXPECT_EQ(e.KeyText(), "Äb");
}

}  // namespace
