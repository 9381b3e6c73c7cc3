#include "pdf/write/zefPdf.Layers.h"

#include <gtest/gtest.h>

#include <chrono>

#include "pdf/core/zefPdf.Document.h"
#include "pdf/core/zefPdf.Objects.h"
#include "pdf/render/zefPdf.Render.Skia.h"
#include "pdf/render/zefPdf.Render.h"
#include "tests/common/RenderCompare.h"
#include "tests/common/TestSupport.h"
#include "tests/pdf/ToolOracle.h"

using zef::test::MakePdf;
using zef::test::ToBytes;

namespace {

// Objects: 1 catalog with OCProperties APropsBody, 2 to 5 the groups A to D, then AExtra.
std::unique_ptr<TpdfDocument> WithProps(const std::string& APropsBody, const std::vector<std::string>& AExtra = {}) {
  std::vector<std::string> objs{"<< /Type /Catalog /OCProperties " + APropsBody + " >>",
                                "<< /Type /OCG /Name (A) >>", "<< /Type /OCG /Name /B >>",
                                "<< /Type /OCG /Name <FEFF00C4> >>", "<< /Type /OCG >>"};
  objs.insert(objs.end(), AExtra.begin(), AExtra.end());
  return TpdfDocument::LoadFromBytes(ToBytes(MakePdf(objs, "/Root 1 0 R")));
}

// One line per entry: label or number, name, level, v(isible), l(ocked).
std::string List(TpdfDocument* doc) {
  std::string r;
  for (const TpdfLayer& l : PdfReadLayers(doc)) {
    r += (l.IsLabel ? std::string("'") : std::to_string(l.Num)) + ":" + l.Name + ":" + std::to_string(l.Level);
    r += l.DefaultVisible ? " v" : " -";
    if (l.Locked) r += " l";
    r += "\n";
  }
  return r;
}

TEST(Layers, ListInPresentationOrder) {
  struct TCase {
    const char* Props;
    const char* Expect;
  } cases[] = {
      {"<< /OCGs [2 0 R 3 0 R 4 0 R] /D << /Order [2 0 R [3 0 R 4 0 R]] >> >>", "2:A:0 v\n3:B:1 v\n4:Ä:1 v\n"},
      {"<< /OCGs [2 0 R] /D << /Order [(Gruppe) 2 0 R (Gruppe)] >> >>", "':Gruppe:0 v\n2:A:0 v\n':Gruppe:0 v\n"},
      // Listed once at its first place; groups of OCGs outside the order follow at level 0.
      {"<< /OCGs [5 0 R 3 0 R 2 0 R] /D << /Order [[2 0 R] 2 0 R] >> >>", "2:A:1 v\n5::0 v\n3:B:0 v\n"},
      {"<< /OCGs [4 0 R 2 0 R 4 0 R /x 9] /D << >> >>", "4:Ä:0 v\n2:A:0 v\n"},
      {"<< /OCGs [2 0 R 3 0 R 4 0 R] >>", "2:A:0 v\n3:B:0 v\n4:Ä:0 v\n"},
      // Base state OFF: only ON is visible; otherwise only OFF is hidden. Locked is its own list.
      {"<< /OCGs [2 0 R 3 0 R 4 0 R] /D << /BaseState /OFF /ON [2 0 R] /OFF [2 0 R] /Locked [3 0 R] >> >>",
       "2:A:0 v\n3:B:0 - l\n4:Ä:0 -\n"},
      {"<< /OCGs [2 0 R 3 0 R 4 0 R] /D << /OFF [3 0 R] /ON [3 0 R] >> >>", "2:A:0 v\n3:B:0 -\n4:Ä:0 v\n"},
      {"<< /OCGs [2 0 R 3 0 R] /D << /BaseState /Unchanged /OFF [3 1 R] >> >>", "2:A:0 v\n3:B:0 -\n"},
      // An indirect array in the order is walked one level deeper; direct dictionaries, names
      // and numbers in it are no entries.
      {"<< /OCGs [2 0 R 3 0 R] /D << /Order [6 0 R << /Type /OCG >> /N 7] >> >>", "3:B:1 v\n2:A:0 v\n"},
      // A reference to a missing object is still a group (without a name).
      {"<< /D << /Order [99 0 R] >> >>", "99::0 v\n"},
  };
  for (const auto& c : cases) {
    auto doc = WithProps(c.Props, {"[3 0 R]"});
    EXPECT_EQ(List(doc.get()), c.Expect) << c.Props;
  }
  auto none = TpdfDocument::Create();
  EXPECT_TRUE(PdfReadLayers(none.get()).empty());
  EXPECT_TRUE(PdfDefaultHiddenLayers(none.get()).empty());
}

// Order arrays nested twelve deep: depths 0 to 10 are listed in place, deeper groups only
// through OCGs.
TEST(Layers, OrderDepthLimit) {
  std::string order = "[2 0 R [3 0 R [[[[[[[[[4 0 R [5 0 R [6 0 R]]]]]]]]]]]]";
  auto doc = WithProps("<< /OCGs [6 0 R 5 0 R] /D << /Order " + order + " >> >>", {"<< /Type /OCG /Name (F) >>"});
  EXPECT_EQ(List(doc.get()), "2:A:0 v\n3:B:1 v\n4:Ä:10 v\n6:F:0 v\n5::0 v\n");
}

// Order arrays that refer to each other many times over: each array is walked once.
TEST(Layers, OrderWalkStaysLinear) {
  // Object 6: an array holding 200 references to itself and to object 7, which holds 200
  // references back and the group A. Walked naively this is 200^10 steps.
  std::string self, back;
  for (int i = 0; i < 200; ++i) {
    self += "6 0 R 7 0 R ";
    back += "6 0 R 7 0 R ";
  }
  auto doc = WithProps("<< /OCGs [3 0 R] /D << /Order [6 0 R 6 0 R] >> >>", {"[" + self + "]", "[" + back + "2 0 R (L)]"});
  double start = zef::test::CpuSeconds();
  EXPECT_EQ(List(doc.get()), "2:A:2 v\n':L:2 v\n3:B:0 v\n");
  EXPECT_TRUE(zef::test::NoHang(start));
}

TEST(Layers, SwitchDefaultVisibility) {
  auto doc = WithProps("<< /OCGs [2 0 R 3 0 R] /D << /OFF [3 0 R 2 0 R 3 0 R] /Order [2 0 R 3 0 R] >> >>");
  TpdfDict* d = doc->DictDict(doc->DictDict(doc->Catalog(), "OCProperties"), "D");
  PdfSetLayerVisible(doc.get(), 3, true);
  EXPECT_EQ(d->Get("OFF")->ToPdfString(), "[2 0 R]");
  EXPECT_EQ(d->Get("ON")->ToPdfString(), "[3 0 R]");
  EXPECT_EQ(List(doc.get()), "2:A:0 -\n3:B:0 v\n");
  PdfSetLayerVisible(doc.get(), 3, false);
  EXPECT_EQ(d->Get("OFF")->ToPdfString(), "[2 0 R 3 0 R]");
  EXPECT_EQ(d->Get("ON")->ToPdfString(), "[]");
  EXPECT_EQ(List(doc.get()), "2:A:0 -\n3:B:0 -\n");
  EXPECT_EQ(PdfDefaultHiddenLayers(doc.get()), (std::vector<int32_t>{2, 3}));
  // Order and the rest stay as they were.
  EXPECT_EQ(d->Get("Order")->ToPdfString(), "[2 0 R 3 0 R]");

  // Without ON, with an indirect OFF array and an ON that is no array.
  auto ind = WithProps("<< /OCGs [2 0 R] /D << /OFF 6 0 R /ON /Oops /BaseState /OFF >> >>", {"[2 0 R 3 1 R]"});
  PdfSetLayerVisible(ind.get(), 2, true);
  EXPECT_EQ(ind->GetObject(6)->ToPdfString(), "[3 1 R]");
  TpdfDict* d2 = ind->DictDict(ind->DictDict(ind->Catalog(), "OCProperties"), "D");
  EXPECT_EQ(d2->Get("ON")->ToPdfString(), "[2 0 R]");
  EXPECT_EQ(d2->NameValue("BaseState", ""), "OFF");
  EXPECT_EQ(List(ind.get()), "2:A:0 v\n");

  // Without a default configuration one is made.
  auto noD = WithProps("<< /OCGs [2 0 R] >>");
  PdfSetLayerVisible(noD.get(), 2, false);
  EXPECT_EQ(noD->DictDict(noD->Catalog(), "OCProperties")->Get("D")->ToPdfString(), "<</ON []/OFF [2 0 R]>>");

  auto none = TpdfDocument::Create();
  try {
    PdfSetLayerVisible(none.get(), 2, true);
    FAIL() << "no error";
  } catch (const EpdfError& e) {
    EXPECT_EQ(e.Message(), "Das Dokument hat keine Ebenen.");
  }
  EXPECT_FALSE(none->Catalog()->Has("OCProperties"));
}

// ---- rendering --------------------------------------------------------------------------

// A 200 × 100 page with a red square in group L1 (left) and a blue one in L2 (right).
std::unique_ptr<TpdfDocument> TwoLayerPage(int32_t& AL1, int32_t& AL2) {
  auto doc = TpdfDocument::Create();
  TpdfPage* page = doc->InsertPage(-1, TpdfRect::Create(0, 0, 200, 100));
  auto group = [&](const char* name) {
    auto g = std::make_unique<TpdfDict>();
    g->PutName("Type", "OCG");
    g->PutText("Name", name);
    return doc->AddObject(std::move(g));
  };
  AL1 = group("Rot");
  AL2 = group("Blau");
  auto props = std::make_unique<TpdfDict>();
  props->PutRef("L1", AL1, 0);
  props->PutRef("L2", AL2, 0);
  page->ResourcesForWrite()->Put("Properties", std::move(props));
  page->AddContent(PdfBytes("/OC /L1 BDC\n1 0 0 rg\n20 20 60 60 re\nf\nEMC\n"
                            "/OC /L2 BDC\n0 0 1 rg\n120 20 60 60 re\nf\nEMC\n"),
                   false);
  auto oc = std::make_unique<TpdfDict>();
  auto ocgs = std::make_unique<TpdfArray>();
  ocgs->Add(std::make_unique<TpdfRef>(AL1, 0));
  ocgs->Add(std::make_unique<TpdfRef>(AL2, 0));
  oc->Put("OCGs", std::move(ocgs));
  oc->Put("D", std::make_unique<TpdfDict>());
  doc->Catalog()->Put("OCProperties", std::move(oc));
  return doc;
}

// The colour at page point (x, y) of an RGBA image of the 200 × 100 page at 72 dpi.
std::string ColourAt(const TBytes& px, int x, int y) {
  const size_t i = (static_cast<size_t>(100 - y) * 200 + static_cast<size_t>(x)) * 4;
  if (px[i] > 200 && px[i + 1] < 60 && px[i + 2] < 60) return "red";
  if (px[i] < 60 && px[i + 1] < 60 && px[i + 2] > 200) return "blue";
  if (px[i] > 200 && px[i + 1] > 200 && px[i + 2] > 200) return "white";
  return "other";
}

// Switching a layer's default off hides it for our renderer and, once saved, for poppler.
TEST(Layers, SwitchedLayerRendersHidden) {
  ZEF_REQUIRE_TOOLS("pdftoppm");
  int32_t l1 = 0, l2 = 0;
  auto doc = TwoLayerPage(l1, l2);
  zef::test::TTempDir dir;
  struct TStep {
    int32_t Group;
    bool Visible;
    const char* Left;
    const char* Right;
  } steps[] = {
      {l1, true, "red", "blue"},
      {l1, false, "white", "blue"},
      {l2, false, "white", "white"},
      {l1, true, "red", "white"},
  };
  int n = 0;
  for (const auto& s : steps) {
    PdfSetLayerVisible(doc.get(), s.Group, s.Visible);
    const std::string file = dir.File("layers" + std::to_string(n) + ".pdf");
    doc->SaveToFile(file);
    auto saved = TpdfDocument::LoadFromFile(file);
    for (TpdfDocument* d : {doc.get(), saved.get()}) {
      ISkImage img = PdfRenderPageToImage(d, 0, nullptr, 1);
      ASSERT_TRUE(img);
      ASSERT_EQ(img->Width(), 200);
      TBytes px = PdfSkImagePixels(img);
      EXPECT_EQ(ColourAt(px, 50, 50), s.Left) << n;
      EXPECT_EQ(ColourAt(px, 150, 50), s.Right) << n;
    }
    const std::string ref = zef::test::RenderWithPdftoppm(file, 0, 72, dir.File("ref" + std::to_string(n)));
    ASSERT_FALSE(ref.empty());
    ISkImage ours = PdfRenderPageToImage(saved.get(), 0, nullptr, 1);
    zef::test::TImageDiff diff = zef::test::CompareWithPng(PdfSkImagePixels(ours), ours->Width(), ours->Height(), ref);
    ASSERT_TRUE(diff.SameSize) << diff.Message;
    EXPECT_LT(diff.DifferentFraction, 0.01) << n;
    ++n;
  }
  // A renderer that overrides the default keeps the user's choice.
  TpdfRenderer r(doc.get());
  EXPECT_TRUE(r.LayerVisible(doc->GetObject(l1)));
  EXPECT_FALSE(r.LayerVisible(doc->GetObject(l2)));
  r.SetLayerVisible(doc->GetObject(l2), true);
  TBytes px = PdfSkImagePixels(PdfRenderPageImage(&r, 0, TpdfRenderOptions()));
  EXPECT_EQ(ColourAt(px, 150, 50), "blue");
}

}  // namespace
