/*
 * Builds documents in memory with Create, or from PDF text through Load, and checks object
 * numbering, reference resolving, import between documents, stream decoding and page access.
 * Objects are handed over as unique_ptr and from then on addressed by number, while GetObject and
 * the Resolve calls give back plain pointers. The tests share no state. A fresh document starts
 * with objects 1 and 2, and the numbers expected in the table tests follow from that.
 */
#include "pdf/zefPdf.Document.h"

#include <gtest/gtest.h>

#include "tests/common/TestSupport.h"
#include "pdf/zefPdf.Progress.h"

using zef::test::MakePdf;
using zef::test::ToBytes;

namespace {

std::unique_ptr<TpdfDocument> Load(const std::string& text, const std::string& pw = "") {
  return TpdfDocument::LoadFromBytes(ToBytes(text), pw);
}

// The caller moves the result into AddObject, AddRef or ReplaceObject, which take over ownership.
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
  EXPECT_EQ(doc->ObjectNumber(doc->Catalog()), 1);
  EXPECT_TRUE(PdfCast<TpdfDict>(doc->GetObject(2))->IsType("Pages"));
  // Catalog and page root are the two objects. Numbers 0, below 0 and past the maximum give null
  // instead of throwing.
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
  // Deleting empties the slot but keeps the number usable, so ReplaceObject can fill 3 again.
  doc->DeleteObject(n);
  EXPECT_EQ(doc->GetObject(n), nullptr);
  doc->ReplaceObject(n, Dict({{"C", 3}}));
  EXPECT_EQ(PdfCast<TpdfDict>(doc->GetObject(n))->IntValue("C", 0), 3);
  // Growing by ReplaceObject leaves empty slots, AddObject continues after them.
  int32_t before = doc->MaxObjectNumber();
  // Objects 3 and 4 exist, so before is 4 and far is 9. The table has to grow to at least 20,
  // further than the slot asked for, and slot 8 stays empty.
  int32_t far = before + 5;
  doc->ReplaceObject(far, Dict({}));
  EXPECT_GE(doc->MaxObjectNumber(), before + 16);
  EXPECT_EQ(doc->GetObject(far - 1), nullptr);
  int32_t after = doc->AddObject(Dict({}));
  EXPECT_EQ(after, doc->MaxObjectNumber());
  EXPECT_GT(after, far);
  EXPECT_THROW(doc->ReplaceObject(0, Dict({})), EpdfError);
  EXPECT_THROW(doc->ReplaceObject(-3, Dict({})), EpdfError);
  // EXPECT_THROW above already requires the exception; this block checks its text with the number
  // filled in.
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
  for (int i = 0; i < 40; ++i) doc->AddObject(std::make_unique<TpdfRef>(base + i + 1, 0));
  doc->AddObject(TpdfNumber::CreateInt(7));
  // base is 3, so the references fill 3 to 42 and the number sits in 43. r32 starts at 12, and 12
  // to 43 are 32 lookups; r33 starts at 11 and would need one more.
  int32_t last = base + 40;
  // 32 lookups reach the number: resolves.
  TpdfRef r32(last - 31, 0);
  EXPECT_EQ(doc->ResolveNumber(&r32, -1), 7);
  // The 32nd lookup still yields a reference: nil.
  TpdfRef r33(last - 32, 0);
  EXPECT_EQ(doc->Resolve(&r33), nullptr);
  // A chain that is too long gives the caller's default, just as a null object does for
  // ResolveName.
  EXPECT_EQ(doc->ResolveNumber(&r33, -1), -1);
  EXPECT_EQ(doc->Resolve(nullptr), nullptr);
  EXPECT_EQ(doc->ResolveName(nullptr, "x"), "x");
}

TEST(DocumentTable, ImportSelfReferenceAndSharing) {
  auto src = TpdfDocument::Create();
  auto self = std::make_unique<TpdfDict>();
  // A null object reserves the number first, because the dictionary must name its own number
  // before it is stored.
  int32_t sn = src->AddObject(std::make_unique<TpdfNull>());
  self->PutRef("Me", sn, 0);
  src->ReplaceObject(sn, std::move(self));
  auto holder = std::make_unique<TpdfArray>();
  holder->Add(std::make_unique<TpdfRef>(sn, 0));
  holder->Add(std::make_unique<TpdfRef>(sn, 0));

  auto dst = TpdfDocument::Create();
  int32_t before = dst->MaxObjectNumber();
  // Maps source numbers to new numbers. The second reference and the one inside the dictionary
  // must reuse the first entry, or the object would be copied twice and the self-reference would
  // not end.
  std::unordered_map<int32_t, int32_t> map;
  auto copy = dst->ImportObject(src.get(), holder.get(), map);
  EXPECT_EQ(dst->MaxObjectNumber(), before + 1);
  auto* arr = PdfCast<TpdfArray>(copy.get());
  ASSERT_TRUE(arr);
  int32_t nn = PdfCast<TpdfRef>(arr->Items(0))->Num();
  EXPECT_EQ(PdfCast<TpdfRef>(arr->Items(1))->Num(), nn);
  auto* d = PdfCast<TpdfDict>(dst->GetObject(nn));
  ASSERT_TRUE(d);
  EXPECT_EQ(PdfCast<TpdfRef>(d->Get("Me"))->Num(), nn);
}

TEST(DocumentTable, ImportLongReferenceChainDoesNotRecurse) {
  auto src = TpdfDocument::Create();
  // Copying with one nested call per link would exhaust the stack at this length. The last
  // dictionary has no Next and ends the chain.
  const int kLen = 200000;
  int32_t first = src->MaxObjectNumber() + 1;
  for (int i = 0; i < kLen; ++i) {
    auto d = std::make_unique<TpdfDict>();
    if (i + 1 < kLen) d->PutRef("Next", first + i + 1, 0);
    src->AddObject(std::move(d));
  }
  auto dst = TpdfDocument::Create();
  std::unordered_map<int32_t, int32_t> map;
  TpdfRef start(first, 0);
  auto copy = dst->ImportObject(src.get(), &start, map);
  EXPECT_EQ(static_cast<int>(map.size()), kLen);
}

TEST(DocumentTable, StreamDataUsesIndirectParameters) {
  auto doc = TpdfDocument::Create();
  // Two rows, each a filter byte and two columns. Filter 2 adds the row above: 1 2 stays as it is,
  // since zeros precede it, then 1+1 and 1+2 give 2 3.
  TBytes rows = {2, 1, 2, 2, 1, 1};
  auto s = std::make_unique<TpdfStream>(nullptr, TBytes());
  PdfSetStreamData(s.get(), rows, true);
  auto parms = std::make_unique<TpdfDict>();
  parms->PutInt("Predictor", 12);
  parms->PutInt("Columns", 2);
  // Stored as a reference, so decoding needs the document to reach the predictor settings.
  s->Dict()->Put("DecodeParms", doc->AddRef(std::move(parms)));
  EXPECT_EQ(doc->StreamData(s.get()), (TBytes{1, 2, 2, 3}));
}

TEST(DocumentTable, InfoDictCreatedOnDemand) {
  auto doc = TpdfDocument::Create();
  EXPECT_EQ(doc->InfoDict(false), nullptr);
  // Passing true creates the dictionary and links it from the trailer by reference; a later call
  // returns the same one.
  TpdfDict* info = doc->InfoDict(true);
  ASSERT_NE(info, nullptr);
  EXPECT_EQ(doc->InfoDict(false), info);
  EXPECT_TRUE(PdfCast<TpdfRef>(doc->Trailer()->Get("Info")));
}

// --------------------------------------------------------------------------------------
// Loading a simple file

TEST(DocumentLoad, ClassicFileListsPages) {
  // MakePdf numbers the strings from 1 in order, and the references rely on it: the pages are 3
  // and 4, the content is 5.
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
  // Page 3 has no MediaBox of its own and takes it from the Pages node.
  EXPECT_EQ(p0->MediaBox().Top, 300);
  EXPECT_EQ(zef::test::ToString(p0->ContentData()), "q Q");
  EXPECT_EQ(doc->GetPage(1)->Rotate(), 270);
  try {
    // The index counts from 0 but the message from 1, so index 2 is reported as page 3.
    doc->GetPage(2);
    FAIL();
  } catch (const EpdfError& e) {
    EXPECT_EQ(e.Message(), "Seite 3 gibt es nicht (2 Seiten).");
  }
}

}  // namespace
