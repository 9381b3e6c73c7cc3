/*
 * Checks how PDF destinations, link targets and outline trees are read and written. Each test
 * builds a small document, either from object strings or through the document class, calls a
 * PdfRead or PdfWrite function on it and compares the result, mostly as text made by Describe or
 * Tree. The writing tests inspect the dictionaries left in the document and often read the outline
 * back; one of them also saves a file and compares what qpdf, mutool and the own reader report.
 * Throughout, page indices start at 0, -1 stands for no page, and NaN stands for a number that is
 * not set.
 */
#include "pdf/write/zefPdf.Outline.h"

#include <gtest/gtest.h>

#include <cmath>

#include "pdf/core/zefPdf.Document.h"
#include "pdf/core/zefPdf.NameTree.h"
#include "pdf/core/zefPdf.Objects.h"
#include "tests/common/TestSupport.h"
#include "tests/pdf/ToolOracle.h"

using zef::test::MakePdf;
using zef::test::RunProgram;
using zef::test::ToBytes;

namespace {

// Stands for an unset coordinate or zoom. NaN compares unequal even to itself, so code that tests
// for it needs std::isnan, as Describe does; the writer turns it into null.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// The strings become objects 1, 2, 3 and so on in list order, so the first must be the catalog
// that Root names, and every "n 0 R" inside them depends on that order.
std::unique_ptr<TpdfDocument> Load(const std::vector<std::string>& objects) {
  return TpdfDocument::LoadFromBytes(ToBytes(MakePdf(objects, "/Root 1 0 R")));
}

// Three pages (objects 3, 4, 5), named destinations in the Dests name tree (object 6) and
// in the catalog's Dests dictionary, and object 7 standing for a reference to page 2.
std::unique_ptr<TpdfDocument> ThreePages(const std::vector<std::string>& extra = {}) {
  // The positions are fixed by the literal references in the tests: a string put in before the end
  // would shift every later object number. "Both" is defined twice on purpose, for page 1 in the
  // name tree and page 0 in the catalog, so a lookup shows which one has priority.
  std::vector<std::string> objs{
      "<< /Type /Catalog /Pages 2 0 R /Names << /Dests 6 0 R >>"
      " /Dests << /Chap2 [4 0 R /Fit] /Wrapped << /D [5 0 R /FitH 30] >> /Both [3 0 R /Fit] >> >>",
      "<< /Type /Pages /Kids [3 0 R 4 0 R 5 0 R] /Count 3 >>",
      "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 300] >>",
      "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 300] >>",
      "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 300] >>",
      "<< /Names [(Kapitel\303\244) [5 0 R /XYZ 1 2 3] (Both) [4 0 R /Fit] (Boxed) << /D [4 0 R /FitH 9] >>] >>",
      "4 0 R"};
  // The seven fixed objects come first, so the first extra string is object 8.
  objs.insert(objs.end(), extra.begin(), extra.end());
  return Load(objs);
}

// Gives one line with page index, kind, left, top and zoom, with "-" for an unset number. A
// destination "[5 0 R /XYZ null 700 null]" reads as "2 XYZ - 700 -", since object 5 is the third
// page.
std::string Describe(const TpdfDestination& d) {
  auto num = [](double v) { return std::isnan(v) ? std::string("-") : PdfFormatReal(v); };
  return std::to_string(d.PageIndex) + " " + d.Kind + " " + num(d.Left) + " " + num(d.Top) + " " + num(d.Zoom);
}

TpdfDestination ReadParsed(TpdfDocument* doc, const std::string& text) {
  // Parse the destination as the body of a fresh object of its own.
  auto tmp = TpdfDocument::LoadFromBytes(ToBytes(MakePdf({"<< /Type /Catalog >>", text}, "/Root 1 0 R")));
  // The temporary document holds just two objects, so a reference such as "5 0 R" in the copy has
  // to be resolved in doc, which is passed separately.
  TpdfObjectPtr copy = tmp->GetObject(2)->Clone();
  return PdfReadDestination(doc, copy.get());
}

// Each row is a destination as PDF text and the line Describe gives for it. An integer page is
// taken as an index without comparing it with the page count, so 5 stays 5 in a document of three
// pages, while a fraction or a negative number gives -1. A missing kind becomes XYZ.
TEST(Destination, ReadKindsPagesAndNames) {
  auto doc = ThreePages();
  struct TCase {
    // FitR lists left, bottom, right and top, so "10 20 300 400" gives left 10 and top 400. With
    // three numbers nothing is taken over, and operands that are not numbers count as 0. The kind
    // is kept as spelled: "fith" stays "fith" and its number is not read as a top.
    const char* Dest;
    const char* Expect;
  } cases[] = {
      {"[5 0 R /XYZ 100 700 0]", "2 XYZ 100 700 0"},
      {"[5 0 R /XYZ null 700 null]", "2 XYZ - 700 -"},
      {"[5 0 R /XYZ]", "2 XYZ - - -"},
      {"[3 0 R /FitH null]", "0 FitH - - -"},
      {"[3 0 R /FitBH 55.5]", "0 FitBH - 55.5 -"},
      {"[3 0 R /FitR 10 20 300 400]", "0 FitR 10 400 -"},
      {"[3 0 R /FitR 10 20 300]", "0 FitR - - -"},
      {"[3 0 R /FitR /a 20 300 (b)]", "0 FitR 0 0 -"},
      {"[4 0 R /FitV 50]", "1 FitV - - -"},
      {"[4 0 R /fith 50]", "1 fith - - -"},
      {"[5 /Fit]", "5 Fit - - -"},
      {"[1.5 /Fit]", "-1 Fit - - -"},
      {"[-2 /Fit]", "-1 Fit - - -"},
      {"[4 0 R]", "1 XYZ - - -"},
      {"[4 0 R 7]", "1 XYZ - - -"},
      {"[7 0 R /Fit]", "1 Fit - - -"},  // a reference that resolves to a page dictionary
      {"[99 0 R /Fit]", "-1 Fit - - -"},
      {"[]", "-1 XYZ - - -"},
      {"/Kapitel\303\244", "2 XYZ 1 2 3"},  // UTF-8 bytes of the name in the name tree
      {"(Kapitel\303\244)", "2 XYZ 1 2 3"},
      {"/Chap2", "1 Fit - - -"},            // only in the catalog's Dests
      {"/Both", "1 Fit - - -"},             // the name tree wins
      {"/Boxed", "1 FitH - 9 -"},           // a dictionary found by name gives its D
      {"/Wrapped", "2 FitH - 30 -"},
      {"/Nowhere", "-1 XYZ - - -"},
      {"<< /D [4 0 R /Fit] >>", "-1 XYZ - - -"},  // a Dest that is itself a dictionary
      {"42", "-1 XYZ - - -"},
  };
  for (const auto& c : cases) EXPECT_EQ(Describe(ReadParsed(doc.get(), c.Dest)), c.Expect) << c.Dest;
  // A null object gives the same default as a destination that cannot be understood, not a
  // failure.
  EXPECT_EQ(Describe(PdfReadDestination(doc.get(), nullptr)), "-1 XYZ - - -");
}

// The result tells whether the action leads anywhere: a page that was found or a URI. A GoTo to
// the missing object 99 returns false, yet its kind Fit is still filled in, so callers have to
// look at the result and not at the kind.
TEST(Destination, LinkTargets) {
  auto doc = ThreePages();
  struct TCase {
    const char* Action;
    bool Result;
    const char* Expect;
  } cases[] = {
      {"<< /S /GoTo /D [4 0 R /Fit] >>", true, "1 Fit - - -|"},
      {"<< /S /GoTo /D /Chap2 >>", true, "1 Fit - - -|"},
      {"<< /S /GoTo /D [99 0 R /Fit] >>", false, "-1 Fit - - -|"},
      {"<< /S /URI /URI (http://example.org/a) >>", true, "-1 XYZ - - -|http://example.org/a"},
      // Raw bytes outside ASCII come back as %XX so that the URI survives being written again.
      {"<< /S /URI /URI (http://example.org/\303\244 b) >>", true, "-1 XYZ - - -|http://example.org/%C3%A4%20b"},
      {"<< /S /URI /URI /NotAString >>", false, "-1 XYZ - - -|"},
      {"<< /S /Launch /F (x.exe) >>", false, "-1 XYZ - - -|"},
      {"<< /S (GoTo) /D [4 0 R /Fit] >>", false, "-1 XYZ - - -|"},
  };
  for (const auto& c : cases) {
    auto tmp = TpdfDocument::LoadFromBytes(ToBytes(MakePdf({"<< /Type /Catalog >>", c.Action}, "/Root 1 0 R")));
    TpdfObjectPtr action = tmp->GetObject(2)->Clone();
    // Both outputs start with stale values, page 7 and "old". The expected lines contain neither,
    // which shows that the function resets them even when it returns false.
    TpdfDestination dest = TpdfDestination::ToPage(7, 7);
    std::string uri = "old";
    EXPECT_EQ(PdfReadLinkTarget(doc.get(), PdfCast<TpdfDict>(action.get()), dest, uri), c.Result) << c.Action;
    EXPECT_EQ(Describe(dest) + "|" + uri, c.Expect) << c.Action;
  }
  TpdfDestination dest;
  std::string uri;
  // A missing action is an ordinary false, so a caller need not test for null first.
  EXPECT_FALSE(PdfReadLinkTarget(doc.get(), nullptr, dest, uri));
}

TEST(Destination, ArrayForms) {
  auto doc = ThreePages();
  // References are built from the object number the document reports for the page at index 1,
  // which is what the array must name.
  const int32_t page2 = doc->GetPage(1)->Num();
  const std::string ref = std::to_string(page2) + " 0 R";
  // ToPage sets the page and the top and leaves kind XYZ with left and zoom unset, so a case only
  // has to change what it is about. The xyz case below thus gives "/XYZ null 700.25 1.5".
  TpdfDestination fitR = TpdfDestination::ToPage(1, 400);
  fitR.Kind = "FitR";
  fitR.Left = 10;
  TpdfDestination xyz = TpdfDestination::ToPage(1, 700.25);
  xyz.Zoom = 1.5;
  TpdfDestination fitBH = TpdfDestination::ToPage(1, kNaN);
  fitBH.Kind = "FitBH";
  TpdfDestination noKind = TpdfDestination::ToPage(1, 5);
  // An empty kind is written as XYZ, the same default the reader uses for a destination without
  // one.
  noKind.Kind = "";
  struct TCase {
    TpdfDestination Dest;
    std::string Expect;
  } cases[] = {
      {xyz, "[" + ref + " /XYZ null 700.25 1.5]"},
      {noKind, "[" + ref + " /XYZ null 5 null]"},
      {fitBH, "[" + ref + " /FitBH null]"},
      {fitR, "[" + ref + " /Fit]"},
      {TpdfDestination::ToPage(3, 1), "[]"},
      {TpdfDestination::ToPage(-1, 1), "[]"},
  };
  // Page indices 3 and -1 lie outside the three pages, and both give an empty array, not an array
  // with a null page.
  for (const auto& c : cases) EXPECT_EQ(PdfDestinationArray(doc.get(), c.Dest)->ToPdfString(), c.Expect);
  // FitR, FitV, FitB and FitBV come back as Fit.
  for (const char* kind : {"FitR 1 2 3 4", "FitV 5", "FitB", "FitBV 5"}) {
    // Object 4 is the page at index 1, the page that ref names, so reading and writing must end at
    // the same reference.
    auto d = ReadParsed(doc.get(), std::string("[4 0 R /") + kind + "]");
    EXPECT_EQ(PdfDestinationArray(doc.get(), d)->ToPdfString(), "[" + ref + " /Fit]") << kind;
  }
}

// ---- reading outlines -----------------------------------------------------------------

std::string Tree(const TpdfOutlineItem& AItem, int ADepth = 0) {
  std::string r;
  for (const auto& c : AItem.Children()) {
    r += std::string(static_cast<size_t>(ADepth), ' ') + c->Title + " " + Describe(c->Destination);
    if (!c->Uri.empty()) r += " uri=" + c->Uri;
    if (c->Open) r += " open";
    if (c->Bold) r += " bold";
    if (c->Italic) r += " italic";
    // Reads three components as soon as the colour is not empty, so it relies on the reader to
    // deliver either three or none.
    if (!c->Color.empty()) r += " C=" + PdfFormatReal(c->Color[0]) + "," + PdfFormatReal(c->Color[1]) + "," + PdfFormatReal(c->Color[2]);
    r += "\n" + Tree(*c, ADepth + 1);
  }
  return r;
}

TEST(Outline, ReadItemsAndTheirEntries) {
  // Objects 8 onwards: the outline of the three-page document.
  auto doc = ThreePages({
      "<< /Type /Outlines /First 9 0 R /Last 14 0 R /Count 6 >>",  // 8
      "<< /Title (One) /Parent 8 0 R /Next 10 0 R /Dest [4 0 R /Fit] /A << /S /URI /URI (http://x) >>"
      " /Count 2 /F 3 /C [1 0.5 0] /First 15 0 R /Last 15 0 R >>",  // 9
      "<< /Title <FEFF004E00FC> /Parent 8 0 R /Next 11 0 R /Dest 99 0 R /A << /S /GoTo /D [3 0 R /Fit] >>"
      " /Count -3 /F 2 /C [1 0 0 1] >>",                                                       // 10
      "<< /Title 12 0 R /Parent 8 0 R /Next 12 0 R /A << /S /GoTo /D /Chap2 >> /Count 0 /F 1 /C [1 /x 0] >>",  // 11
      "<< /Title /NotAString /Parent 8 0 R /Next 13 0 R /A << /S /URI /URI (mailto:a@b) >> /F 2.6 >>",     // 12
      "<< /Parent 8 0 R /Next 14 0 R /Dest /Wrapped /Count 5 >>",                           // 13
      "<< /Title (Last) /Parent 8 0 R /Next 9 0 R >>",  // 14: Next leads back to the first item
      "<< /Title (Child) /Parent 9 0 R /Dest [5 0 R /XYZ 1 2 3] /First 9 0 R >>",  // 15: First leads back up
  });
  // The catalog text in ThreePages has no Outlines entry, so it is added here; 8 is the number of
  // the first extra object.
  doc->Catalog()->PutRef("Outlines", 8, 0);
  auto root = PdfReadOutline(doc.get());
  EXPECT_EQ(root->Title, "");
  EXPECT_EQ(root->Destination.PageIndex, -1);
  // Count 6 in the outline dictionary does not make the root item open.
  EXPECT_FALSE(root->Open);
  // Dest has priority over A: "One" ignores its URI, and the second item keeps page -1 because its
  // Dest leads nowhere, although its GoTo would work. F holds 1 for italic and 2 for bold, and 2.6
  // is rounded to 3, hence both. A positive Count means open, even for the item with Count 5 that
  // has no children. A colour of four components is dropped, and a component that is not a number
  // becomes 0.
  EXPECT_EQ(Tree(*root),
            "One 1 Fit - - - open bold italic C=1,0.5,0\n"
            " Child 2 XYZ 1 2 3\n"
            "Nü -1 XYZ - - - bold\n"
            " 1 Fit - - - italic C=1,0,0\n"
            " -1 XYZ - - - uri=mailto:a@b bold italic\n"
            " 2 FitH - 30 - open\n"
            "Last -1 XYZ - - -\n");
  // Six siblings and one child. The Next of the last item and the First of the child both lead to
  // object 9, which was read already, so neither adds an item.
  EXPECT_EQ(root->Count(), 7);
}

// Items chained or nested far too deep, as crafted files do; each read must end quickly.
TEST(Outline, ReadBoundsLoopsAndDepth) {
  auto doc = TpdfDocument::Create();
  auto outlines = std::make_unique<TpdfDict>();
  // The document owns the dictionary after the move; the plain pointer stays usable for changing
  // First later.
  TpdfDict* od = outlines.get();
  const int32_t on = doc->AddObject(std::move(outlines));
  doc->Catalog()->PutRef("Outlines", on, 0);
  // 70 levels, each item the only child of the one before.
  const int32_t first = doc->MaxObjectNumber() + 1;
  for (int i = 0; i < 70; ++i) {
    auto item = std::make_unique<TpdfDict>();
    item->Put("Title", TpdfString::FromAscii("L" + std::to_string(i)));
    if (i + 1 < 70) item->PutRef("First", first + i + 1, 0);
    doc->AddObject(std::move(item));
  }
  od->PutRef("First", first, 0);
  auto root = PdfReadOutline(doc.get());
  // Reading stops after 64 levels, L0 to L63, and keeps what it has read so far.
  EXPECT_EQ(root->Count(), 64);
  const TpdfOutlineItem* deepest = root.get();
  while (!deepest->Children().empty()) deepest = deepest->Children().front().get();
  EXPECT_EQ(deepest->Title, "L63");

  // A Next chain of 100,000 items whose last item leads back to the first.
  const int32_t chain = doc->MaxObjectNumber() + 1;
  const int n = 100000;
  for (int i = 0; i < n; ++i) {
    auto item = std::make_unique<TpdfDict>();
    // The remainder makes item 99,999 point to item 0, which closes the ring.
    item->PutRef("Next", chain + (i + 1) % n, 0);
    doc->AddObject(std::move(item));
  }
  od->PutRef("First", chain, 0);
  root = PdfReadOutline(doc.get());
  // Each item is read exactly once: the ring ends the reading, and the depth limit of 64 does not
  // apply to siblings.
  EXPECT_EQ(root->Count(), n);

  // No catalog outline at all.
  doc->Catalog()->Remove("Outlines");
  // A missing outline gives an empty root, not null, so the result can be used without a test.
  EXPECT_EQ(PdfReadOutline(doc.get())->Count(), 0);
}

// ---- writing outlines ------------------------------------------------------------------

std::unique_ptr<TpdfDocument> NewDoc(int pages) {
  auto doc = TpdfDocument::Create();
  for (int i = 0; i < pages; ++i) doc->InsertPage(-1, TpdfRect::Create(0, 0, 200, 300));
  return doc;
}

// DictDict follows the reference in the entry, so the result is the dictionary itself, and changes
// to the document show in it.
TpdfDict* OutlineDict(TpdfDocument* doc) { return doc->DictDict(doc->Catalog(), "Outlines"); }
TpdfDict* FirstItem(TpdfDocument* doc, TpdfDict* parent) { return doc->DictDict(parent, "First"); }

// Counts as ISO 32000-1 has them: an open item counts the items shown below it, a closed item
// the negative of what reopening it would show; the outline dictionary counts what is shown.
TEST(Outline, WriteCountsShownItems) {
  struct TCase {
    // With both open, A.1 shows 2 items, A shows A.1 and those 2, which is 3, and the outline
    // shows A, B and those 3, which is 5. With A closed, the outline shows just A and B, while A
    // keeps -3 as what opening it would bring back.
    bool FirstOpen, ChildOpen;
    int64_t OutlineCount, FirstCount, ChildCount;
  } cases[] = {
      {true, true, 5, 3, 2},
      {true, false, 3, 1, -2},
      {false, true, 2, -3, 2},
      {false, false, 2, -1, -2},
  };
  for (const auto& c : cases) {
    auto doc = NewDoc(2);
    TpdfOutlineItem root("", -1);
    // Add returns a pointer to the item that the tree owns, so properties can be set and children
    // added after the insertion.
    TpdfOutlineItem* a = root.Add("A", 0, kNaN);
    a->Open = c.FirstOpen;
    TpdfOutlineItem* child = a->Add("A.1", 1, 100);
    child->Open = c.ChildOpen;
    child->Add("A.1.a", 1, kNaN);
    child->Add("A.1.b", 1, kNaN);
    root.Add("B", 1, kNaN)->Open = true;  // open without children: no Count
    // The result counts the items whose destination had to be dropped; here both pages exist, so
    // it is 0.
    EXPECT_EQ(PdfWriteOutline(doc.get(), &root), 0);
    TpdfDict* od = OutlineDict(doc.get());
    ASSERT_NE(od, nullptr);
    EXPECT_EQ(od->IntValue("Count", 0), c.OutlineCount);
    TpdfDict* first = FirstItem(doc.get(), od);
    EXPECT_EQ(first->IntValue("Count", 0), c.FirstCount);
    EXPECT_EQ(FirstItem(doc.get(), first)->IntValue("Count", 0), c.ChildCount);
    EXPECT_FALSE(doc->DictDict(first, "Next")->Has("Count"));
    // Read back, the open states are those written.
    auto back = PdfReadOutline(doc.get());
    EXPECT_EQ(back->Children()[0]->Open, c.FirstOpen);
    EXPECT_EQ(back->Children()[0]->Children()[0]->Open, c.ChildOpen);
    // A, A.1, its two children and B: closed items are read with their children too.
    EXPECT_EQ(back->Count(), 5);
  }
}

TEST(Outline, WriteEntriesInOrder) {
  auto doc = NewDoc(2);
  TpdfOutlineItem root("", -1);
  TpdfOutlineItem* a = root.Add("Übersicht", 1, 250);
  a->Bold = true;
  a->Italic = true;
  a->Color = {1, 0.25, 0};
  a->Open = true;
  a->Add("Kind", 0, kNaN);
  TpdfOutlineItem* web = root.Add("Web", 0, kNaN);
  // The item also has page 0 as its destination. The URI has priority, so below an A entry is
  // expected and no Dest.
  web->Uri = "https://example.org/straße?q=ä ö";
  root.Add("Gone", 5, kNaN);  // the page no longer exists
  TpdfOutlineItem* none = root.Add("None", -1, kNaN);
  none->Color = {1, 0};  // not three components: no C
  // Only "Gone" counts, since its page 5 was asked for and is not there. "None" has page -1, which
  // means no target was wanted, and is not reported.
  EXPECT_EQ(PdfWriteOutline(doc.get(), &root), 1);

  TpdfDict* od = OutlineDict(doc.get());
  std::vector<std::string> keys;
  for (int32_t i = 0; i < od->Count(); ++i) keys.push_back(od->Keys(i));
  EXPECT_EQ(keys, (std::vector<std::string>{"Type", "First", "Last", "Count"}));
  TpdfDict* item = FirstItem(doc.get(), od);
  keys.clear();
  for (int32_t i = 0; i < item->Count(); ++i) keys.push_back(item->Keys(i));
  // The comparison covers the order of the keys as well. Prev is missing because this is the first
  // sibling, and A because the item has a Dest.
  EXPECT_EQ(keys, (std::vector<std::string>{"Title", "Parent", "Next", "Dest", "F", "C", "First", "Last", "Count"}));
  EXPECT_EQ(item->Get("Title")->ToPdfString(), TpdfString::CreateText("Übersicht")->ToPdfString());
  EXPECT_EQ(item->Get("Dest")->ToPdfString(), "[" + std::to_string(doc->GetPage(1)->Num()) + " 0 R /XYZ null 250 null]");
  // Italic is 1 and bold is 2, together 3.
  EXPECT_EQ(item->IntValue("F", 0), 3);
  EXPECT_EQ(item->Get("C")->ToPdfString(), "[1 0.25 0]");
  // Siblings got consecutive numbers; Prev, Next and Parent tie them together.
  auto* firstRef = PdfCast<TpdfRef>(od->Get("First"));
  auto* lastRef = PdfCast<TpdfRef>(od->Get("Last"));
  // Four siblings span a difference of 3, so the child "Kind" must have a number outside their
  // range.
  EXPECT_EQ(lastRef->Num() - firstRef->Num(), 3);
  TpdfDict* webDict = doc->DictDict(item, "Next");
  EXPECT_EQ(PdfCast<TpdfRef>(webDict->Get("Prev"))->Num(), firstRef->Num());
  EXPECT_EQ(PdfCast<TpdfRef>(webDict->Get("Parent"))->Num(), doc->ObjectNumber(od));
  EXPECT_FALSE(webDict->Has("Dest"));
  // UTF-8 percent-encoded, not cut down to the low bytes of each character.
  EXPECT_EQ(doc->DictDict(webDict, "A")->Get("URI")->ToPdfString(),
            "(https://example.org/stra%C3%9Fe?q=%C3%A4%20%C3%B6)");
  EXPECT_EQ(doc->DictDict(webDict, "A")->NameValue("S", ""), "URI");
  TpdfDict* gone = doc->DictDict(webDict, "Next");
  EXPECT_FALSE(gone->Has("Dest"));
  EXPECT_FALSE(gone->Has("A"));
  TpdfDict* noneDict = doc->DictDict(gone, "Next");
  keys.clear();
  for (int32_t i = 0; i < noneDict->Count(); ++i) keys.push_back(noneDict->Keys(i));
  // As the last sibling it has no Next, and unset flags, the unusable colour and the absent target
  // leave no entry at all.
  EXPECT_EQ(keys, (std::vector<std::string>{"Title", "Parent", "Prev"}));
}

TEST(Outline, WriteNothingRemovesTheOutline) {
  auto doc = NewDoc(1);
  TpdfOutlineItem root("", -1);
  root.Add("A", 0, kNaN);
  PdfWriteOutline(doc.get(), &root);
  ASSERT_TRUE(doc->Catalog()->Has("Outlines"));
  // An empty root takes away an outline written earlier; the calls after it show that repeating
  // this, or passing null, changes nothing more.
  root.Children().clear();
  PdfWriteOutline(doc.get(), &root);
  EXPECT_FALSE(doc->Catalog()->Has("Outlines"));
  PdfWriteOutline(doc.get(), &root);
  PdfWriteOutline(doc.get(), nullptr);
  EXPECT_FALSE(doc->Catalog()->Has("Outlines"));
}

// What we write, saved, is what qpdf, mupdf and our own reader see.
TEST(Outline, WrittenOutlineSeenByQpdfAndMupdf) {
  ZEF_REQUIRE_TOOLS("qpdf", "mutool", "python3");
  auto doc = NewDoc(3);
  TpdfOutlineItem root("", -1);
  TpdfOutlineItem* one = root.Add("Kapitel 1", 0, 280);
  one->Open = true;
  TpdfOutlineItem* sub = one->Add("Abschnitt 1.1", 1, kNaN);
  // Add creates an XYZ destination, so other kinds are set afterwards on the item.
  sub->Destination.Kind = "FitH";
  sub->Destination.Top = 120;
  sub->Add("Tiefer", 2, kNaN)->Destination.Kind = "Fit";
  TpdfOutlineItem* two = root.Add("Größe €", 2, kNaN);
  two->Bold = true;
  two->Color = {0, 0, 1};
  root.Add("Netz", -1, kNaN)->Uri = "https://example.org/ä";
  PdfWriteOutline(doc.get(), &root);
  zef::test::TTempDir dir;
  const std::string file = dir.File("outline.pdf");
  doc->SaveToFile(file);

  EXPECT_EQ(RunProgram({"qpdf", "--check", file}).ExitCode, 0);
  // The save renumbers objects: page references are those of the saved file.
  auto again = TpdfDocument::LoadFromFile(file);
  // The script prints one line per item. The page position it prints counts from 1, while the page
  // indices of the reader count from 0.
  auto q = zef::test::QpdfJsonQuery(file,
                                    "def walk(items, depth):\n"
                                    "    for it in items:\n"
                                    "        print(' ' * depth + it['title'], it['destpageposfrom1'], it['open'], json.dumps(it['dest']))\n"
                                    "        walk(it['kids'], depth + 1)\n"
                                    "walk(js['outlines'], 0)");
  const std::string p1 = std::to_string(again->GetPage(0)->Num());
  const std::string p2 = std::to_string(again->GetPage(1)->Num());
  const std::string p3 = std::to_string(again->GetPage(2)->Num());
  EXPECT_EQ(q.Output, "Kapitel 1 1 True [\"" + p1 + " 0 R\", \"/XYZ\", null, 280, null]\n"
                      " Abschnitt 1.1 2 False [\"" + p2 + " 0 R\", \"/FitH\", 120]\n"
                      "  Tiefer 3 True [\"" + p3 + " 0 R\", \"/Fit\"]\n"
                      "Größe € 3 True [\"" + p3 + " 0 R\", \"/XYZ\", null, null, null]\n"
                      "Netz None True null\n");
  auto m = RunProgram({"mutool", "show", file, "outline"});
  ASSERT_EQ(m.ExitCode, 0) << m.Output;
  // mutool shows the unset numbers of XYZ as nan and y from the top of the page; its
  // warning about the https link is no failure.
  std::string lines;
  for (size_t pos = 0; pos < m.Output.size();) {
    size_t end = m.Output.find('\n', pos);
    // Output without a final newline: the end is set to the last character, so the substring takes
    // the rest and pos then reaches the size, which ends the loop.
    if (end == std::string::npos) end = m.Output.size() - 1;
    std::string line = m.Output.substr(pos, end + 1 - pos);
    if (line.rfind("warning:", 0) != 0) lines += line;
    pos = end + 1;
  }
  // The pages are 300 high, so top 280 appears as 20 and top 120 as 180. The leading sign is "-"
  // for an open item, "+" for a closed one with children and "|" for one without.
  EXPECT_EQ(lines, "-\t\"Kapitel 1\"\t#page=1&zoom=nan,nan,20\n"
                      "+\t\t\"Abschnitt 1.1\"\t#page=2&view=FitH,180\n"
                      "|\t\t\t\"Tiefer\"\t#page=3&view=Fit\n"
                      "|\t\"Größe €\"\t#page=3&zoom=nan,nan,nan\n"
                      "|\t\"Netz\"\thttps://example.org/%C3%A4\n");

  auto back = PdfReadOutline(again.get());
  // The own reader gives the numbers as stored, measured from the bottom, and the URI in its
  // percent-encoded form.
  EXPECT_EQ(Tree(*back),
            "Kapitel 1 0 XYZ - 280 - open\n"
            " Abschnitt 1.1 1 FitH - 120 -\n"
            "  Tiefer 2 Fit - - -\n"
            "Größe € 2 XYZ - - - bold C=0,0,1\n"
            "Netz -1 XYZ - - - uri=https://example.org/%C3%A4\n");
}

}  // namespace

namespace {

// A page dictionary standing directly in Kids has no object number to refer to: its
// destinations are dropped, never written as an empty or dangling Dest.
TEST(Outline, PageWithoutObjectNumberGetsNoDest) {
  auto doc = Load({"<< /Type /Catalog /Pages 2 0 R >>",
                   "<< /Type /Pages /Kids [<< /Type /Page /Parent 2 0 R /MediaBox [0 0 10 10] >> 3 0 R] /Count 2 >>",
                   "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 10 10] >>"});
  // The page given inline is still counted, so it has index 0 although nothing can refer to it.
  ASSERT_EQ(doc->PageCount(), 2);
  EXPECT_EQ(PdfDestinationArray(doc.get(), TpdfDestination::ToPage(0, 5))->Count(), 0);
  // Five entries: the page reference, the kind, left, top and zoom.
  EXPECT_EQ(PdfDestinationArray(doc.get(), TpdfDestination::ToPage(1, 5))->Count(), 5);
  TpdfOutlineItem root("", -1);
  root.Add("direct", 0, kNaN);
  root.Add("indirect", 1, kNaN);
  EXPECT_EQ(PdfWriteOutline(doc.get(), &root), 1);
  auto back = PdfReadOutline(doc.get());
  // The item itself survives with its title; it has merely lost its target, and that loss is the 1
  // returned above.
  EXPECT_EQ(back->Children()[0]->Destination.PageIndex, -1);
  EXPECT_EQ(back->Children()[1]->Destination.PageIndex, 1);
}

}  // namespace
