/*
 * Tests the editable model of a PDF structure tree: inserting, moving and removing elements,
 * mapping types to standard types, and setting attributes. A TpdfStructTree is built on a
 * document, either an empty one or a file put together by Doc, and is changed through element
 * pointers that it hands out. Save then writes the changes to the document, which is why several
 * tests look at object numbers before and after it. The document has to outlive the tree.
 */
#include "pdf/zefPdf.StructTree.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "pdf/zefPdf.Document.h"
#include "pdf/zefPdf.Objects.h"
#include "tests/common/TestSupport.h"

using namespace zef::test;

namespace {

// Length counts the data alone, without the line break before endstream.
std::string Stream(const std::string& dict, const std::string& data) {
  return "<< " + dict + " /Length " + std::to_string(data.size()) + " >>\nstream\n" + data + "\nendstream";
}

// Catalog 1 (with catalogExtra), pages 2, page objects 3.. (one per content), then `more`
// from object 3 + pages on.
std::unique_ptr<TpdfDocument> Doc(const std::vector<std::string>& contents, const std::string& catalogExtra,
                                  const std::vector<std::string>& more = {}, const std::string& pageExtra = "") {
  // The numbers follow from the order of the push_back calls below, so that order must stay:
  // pages, contents, font, then more. With one page, 3 is the page, 4 its content, 5 the font, and
  // more begins at 6, where the tests place the StructTreeRoot.
  int32_t n = static_cast<int32_t>(contents.size());
  std::string kids;
  for (int32_t i = 0; i < n; ++i) kids += std::to_string(3 + i) + " 0 R ";
  std::vector<std::string> objs = {"<< /Type /Catalog /Pages 2 0 R " + catalogExtra + " >>",
                                   "<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(n) + " >>"};
  for (int32_t i = 0; i < n; ++i)
    objs.push_back("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 600 800] /Resources << /Font << /F1 " +
                   std::to_string(3 + 2 * n) + " 0 R >> >> /Contents " + std::to_string(3 + n + i) + " 0 R " +
                   pageExtra + " >>");
  for (int32_t i = 0; i < n; ++i) objs.push_back(Stream("", contents[static_cast<size_t>(i)]));
  objs.push_back("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>");
  for (const auto& m : more) objs.push_back(m);
  return TpdfDocument::LoadFromBytes(ToBytes(MakePdf(objs)), "");
}

// Elements come parent first, then its kids, and the root is left out.
std::vector<std::string> Types(const TpdfStructTree& t) {
  std::vector<std::string> r;
  for (auto* e : t.AllElements()) r.push_back(e->StructType());
  return r;
}

// Direct kids only. Content and object kids are not part of Elements(), so positions here can
// differ from those in Kids().
std::vector<std::string> KidTypes(const TpdfStructElement* e) {
  std::vector<std::string> r;
  for (auto* k : e->Elements()) r.push_back(k->StructType());
  return r;
}

}  // namespace

// ---------------------------------------------------------------------------------------
// Model

TEST(StructTreeModel, EmptyTreeAndInsertionRule) {
  auto doc = TpdfDocument::Create();
  TpdfStructTree t(doc.get());
  EXPECT_FALSE(t.Existed());
  EXPECT_EQ(t.Root()->StructType(), "StructTreeRoot");
  EXPECT_EQ(t.Root()->KidCount(), 0);
  EXPECT_TRUE(t.AllElements().empty());
  EXPECT_EQ(t.Root()->StandardType(), "");
  EXPECT_TRUE(t.Root()->IsRoot());

  auto* root = t.Root();
  // A negative index appends. B, C and D are appended in turn, A goes to the front, and X at 2
  // lands before C in A B C D.
  root->AddElement("B", -1);
  root->AddElement("C", 1);    // the kid count appends
  root->AddElement("D", 99);   // beyond appends
  root->AddElement("A", 0);    // front
  root->AddElement("X", 2);    // before C
  EXPECT_EQ(KidTypes(root), (std::vector<std::string>{"A", "B", "X", "C", "D"}));
  EXPECT_EQ(root->Kids(0)->Kind(), skElement);
  EXPECT_EQ(root->Kids(0)->PageIndex(), -1);
  EXPECT_EQ(root->Kids(0)->Mcid(), -1);
  // Five kids, so 0 to 4 are valid.
  EXPECT_THROW(root->GetKid(5), Exception);
  EXPECT_THROW(root->GetKid(-1), Exception);

  // Content and objects never go under the root.
  EXPECT_THROW(root->AddContent(0, 0, 0), EpdfError);
  EXPECT_THROW(root->AddObject(0, 5), EpdfError);
  // The refused calls must not leave a half-added kid behind.
  EXPECT_EQ(root->KidCount(), 5);
  auto* p = root->Elements()[0];
  EXPECT_EQ(p->Depth(), 1);
  // Without an object in the document the number is -1.
  EXPECT_EQ(p->ObjNum(), -1);
  auto* c = p->AddContent(2, 7, 0);
  EXPECT_EQ(c->Kind(), skContent);
  // The first content gives the element its page.
  EXPECT_EQ(p->PageIndex(), 2);
  // Position 0 puts the object before the content already there.
  p->AddObject(1, 44, 0);
  EXPECT_EQ(p->PageIndex(), 2);  // set only while below 0
  EXPECT_EQ(p->Kids(0)->ObjNum(), 44);
  EXPECT_EQ(p->Kids(0)->Mcid(), -1);
  auto* span = p->AddElement("Span");
  span->AddContent(5, 1, 0);
  // Pages of the element and its descendants, in ascending order: 1 from the object, 2 from its
  // own content, 5 from the span.
  EXPECT_EQ(p->Pages(), (std::vector<int32_t>{1, 2, 5}));
  EXPECT_EQ(span->Depth(), 2);
  EXPECT_EQ(t.FindContent(5, 1, 0), span);
  // The third argument counts in the match: the same page and MCID with 3 instead of 0 finds
  // nothing.
  EXPECT_EQ(t.FindContent(5, 1, 3), nullptr);
  EXPECT_EQ(t.FindObject(44), p);
  EXPECT_TRUE(p->IsAncestorOf(span));
  EXPECT_FALSE(span->IsAncestorOf(p));
  EXPECT_FALSE(p->IsAncestorOf(p));
  EXPECT_FALSE(p->IsAncestorOf(nullptr));
  // Counts kids of all kinds: the object is 0, the content 1, the span 2.
  EXPECT_EQ(span->IndexInParent(), 2);
  EXPECT_EQ(root->IndexInParent(), -1);

  p->SetAlt("x");
  EXPECT_TRUE(p->HasAlt());
  p->SetActualText("");
  EXPECT_TRUE(p->HasActualText());
  // DeleteKid: an element kid goes with its subtree, other kids are freed.
  p->DeleteKid(2);
  EXPECT_EQ(p->KidCount(), 2);
  // Removes object 44, which leaves the content as the single kid and makes index 1 invalid.
  p->DeleteKid(0);
  EXPECT_EQ(p->Kids(0)->Kind(), skContent);
  EXPECT_THROW(p->DeleteKid(1), Exception);
}

TEST(StructTreeModel, MoveTo) {
  auto doc = TpdfDocument::Create();
  TpdfStructTree t(doc.get());
  auto* root = t.Root();
  for (const char* s : {"A", "B", "C", "D", "E"}) root->AddElement(s);
  auto c = [&] { return root->Elements()[2]; };
  auto* third = c();
  // Position 4 is before E while C is still in the list. Once C is taken out, that place has
  // become 3, which gives A B D C E.
  third->MoveTo(root, 4);  // the index names the place before the move
  EXPECT_EQ(KidTypes(root), (std::vector<std::string>{"A", "B", "D", "C", "E"}));
  third->MoveTo(root, 2);  // back up one place: i - 1
  EXPECT_EQ(KidTypes(root), (std::vector<std::string>{"A", "B", "C", "D", "E"}));
  // C stands at 2, and before D is where it already is.
  third->MoveTo(root, 3);  // same place
  EXPECT_EQ(KidTypes(root), (std::vector<std::string>{"A", "B", "C", "D", "E"}));

  auto* a = root->Elements()[0];
  auto* inner = a->AddElement("Inner");
  // Moves that would make a cycle or leave the element without a parent are refused, and the root
  // cannot move at all.
  EXPECT_THROW(a->MoveTo(a, 0), EpdfError);
  EXPECT_THROW(a->MoveTo(inner, 0), EpdfError);
  EXPECT_THROW(a->MoveTo(nullptr, 0), EpdfError);
  EXPECT_THROW(root->MoveTo(a, 0), EpdfError);
  // Moves B to the end of Inner; it leaves its old parent in the same step.
  root->Elements()[1]->MoveTo(inner, -1);
  EXPECT_EQ(KidTypes(root), (std::vector<std::string>{"A", "C", "D", "E"}));
  EXPECT_EQ(KidTypes(inner), (std::vector<std::string>{"B"}));
  EXPECT_EQ(inner->Elements()[0]->Parent(), inner);
  inner->MoveTo(root, 0);  // to the root is allowed
  EXPECT_EQ(KidTypes(root), (std::vector<std::string>{"Inner", "A", "C", "D", "E"}));
  // Inner now comes first and brings B along.
  EXPECT_EQ(Types(t), (std::vector<std::string>{"Inner", "B", "A", "C", "D", "E"}));
}

TEST(StructTreeModel, StandardTypes) {
  auto doc = TpdfDocument::Create();
  TpdfStructTree t(doc.get());
  // The PDF 2.0 namespace takes H with a number from 1 up, so H7 and H12 are valid there but H0
  // and Hx are not.
  const std::string ns2 = "http://iso.org/pdf2/ssn";
  EXPECT_EQ(t.StandardTypeOf("H7", ""), "");
  EXPECT_EQ(t.StandardTypeOf("H7", ns2), "H7");
  EXPECT_EQ(t.StandardTypeOf("H12", ns2), "H12");
  EXPECT_EQ(t.StandardTypeOf("H", ""), "H");
  EXPECT_EQ(t.StandardTypeOf("H", ns2), "H");
  EXPECT_EQ(t.StandardTypeOf("H0", ns2), "");
  EXPECT_EQ(t.StandardTypeOf("Hx", ns2), "");
  EXPECT_EQ(t.StandardTypeOf("p", ""), "");  // case-sensitive
  EXPECT_EQ(t.StandardTypeOf("Art", ns2), "");
  EXPECT_EQ(t.StandardTypeOf("mfrac", "http://www.w3.org/1998/Math/MathML"), "mfrac");
  // These two map to each other. The lookup has to give up instead of running round for ever.
  t.RoleMap()["A1"] = "B1";
  t.RoleMap()["B1"] = "A1";
  EXPECT_EQ(t.StandardTypeOf("A1", ""), "");
  // A chain of 31 remappings resolves, one of 32 does not.
  for (int i = 0; i < 40; ++i) t.RoleMap()["C" + std::to_string(i)] = i == 39 ? "P" : "C" + std::to_string(i + 1);
  // C9 takes 30 steps to C39 and one more to P; starting at C8 adds one and passes the limit.
  EXPECT_EQ(t.StandardTypeOf("C9", ""), "P");   // 31 remappings
  EXPECT_EQ(t.StandardTypeOf("C8", ""), "");    // 32 remappings
  t.RoleMap()["Para"] = "P";
  EXPECT_EQ(t.StandardTypeOf("Para", ""), "P");
  // The PDF 1.7 namespace consults only its own RoleMapNS.
  EXPECT_EQ(t.StandardTypeOf("Para", "http://iso.org/pdf/ssn"), "");
}

TEST(StructTreeModel, RemoveRecordsDeletions) {
  // Elements 10 (with kids 11, 12 and an MCID) and 13 under the root.
  auto doc = Doc({"BT ET"}, "/StructTreeRoot 6 0 R",
                 {"<< /Type /StructTreeRoot /K [7 0 R 10 0 R] >>",
                  "<< /Type /StructElem /S /Sect /P 6 0 R /Pg 3 0 R /K [8 0 R 0 9 0 R] >>",
                  "<< /Type /StructElem /S /P /P 7 0 R >>", "<< /Type /StructElem /S /Figure /P 7 0 R >>",
                  "<< /Type /StructElem /S /Note /P 6 0 R >>"});
  {
    // The root is object 6, Sect 7, P 8, Figure 9 and Note 10. The bare 0 between the kids of Sect
    // is an MCID.
    TpdfStructTree t(doc.get());
    ASSERT_EQ(Types(t), (std::vector<std::string>{"Sect", "P", "Figure", "Note"}));
    auto* sect = t.Root()->Elements()[0];
    EXPECT_EQ(sect->ObjNum(), 7);
    EXPECT_THROW(t.Root()->Remove(true), EpdfError);
    // true removes just the element and lifts its kids into its place; false, used further down,
    // drops the whole subtree.
    sect->Remove(true);
    // The two elements take its place; the MCID cannot go under the root.
    EXPECT_EQ(KidTypes(t.Root()), (std::vector<std::string>{"P", "Figure", "Note"}));
    // Counts kids of all kinds, so 3 shows that the MCID was dropped and not kept under the root.
    EXPECT_EQ(t.Root()->KidCount(), 3);
    EXPECT_EQ(t.Root()->Elements()[0]->Parent(), t.Root());
    t.Save();
    EXPECT_EQ(doc->GetObject(7), nullptr);  // deleted by the save
  }
  auto doc2 = Doc({"BT ET"}, "/StructTreeRoot 6 0 R",
                  {"<< /Type /StructTreeRoot /K [7 0 R 10 0 R] >>",
                   "<< /Type /StructElem /S /Sect /P 6 0 R /K [8 0 R << /S /Span >> 9 0 R] >>",
                   "<< /Type /StructElem /S /P /P 7 0 R >>", "<< /Type /StructElem /S /Figure /P 7 0 R >>",
                   "<< /Type /StructElem /S /Note /P 6 0 R >>"});
  TpdfStructTree t(doc2.get());
  auto* sect = t.Root()->Elements()[0];
  // New and Newer have not been saved, and the Span in the file is written inline, so the removal
  // below also meets elements without an object of their own.
  auto* extra = sect->AddElement("New");
  extra->AddElement("Newer");
  // Under a non-root parent, content kids move up as well.
  auto* note = t.Root()->Elements()[1];
  auto* inner = note->AddElement("Inner");
  inner->AddContent(0, 3, 0);
  inner->AddElement("Deep");
  // Content and Deep take the place of Inner in their old order, so Note ends with two kids.
  inner->Remove(true);
  EXPECT_EQ(note->KidCount(), 2);
  EXPECT_EQ(note->Kids(0)->Kind(), skContent);
  EXPECT_EQ(note->Elements()[0]->StructType(), "Deep");
  sect->Remove(false);
  EXPECT_EQ(Types(t), (std::vector<std::string>{"Note", "Deep"}));
  // The save deletes Sect and its two indirect kids, 7 to 9. Note, object 10, has to stay.
  t.Save();
  EXPECT_EQ(doc2->GetObject(7), nullptr);
  EXPECT_EQ(doc2->GetObject(8), nullptr);
  EXPECT_EQ(doc2->GetObject(9), nullptr);
  EXPECT_NE(doc2->GetObject(10), nullptr);
}

TEST(StructTreeModel, SetAttribute) {
  auto doc = Doc({"BT ET"}, "/StructTreeRoot 6 0 R",
                 {"<< /Type /StructTreeRoot /K 7 0 R >>",
                  "<< /Type /StructElem /S /Table /P 6 0 R /A << /O /Layout /Placement /Block >> >>"});
  TpdfStructTree t(doc.get());
  auto* table = t.Root()->Elements()[0];
  // The file holds a single attribute dictionary, owned by Layout. An attribute for another owner
  // turns A into an array, with the old dictionary first.
  table->SetAttribute("Table", "Summary", TpdfString::CreateText("s"));
  // The element already has an object, so the change shows in the document before any save.
  auto* d = PdfCast<TpdfDict>(doc->GetObject(7));
  auto* a = PdfCast<TpdfArray>(d->Get("A"));
  ASSERT_NE(a, nullptr);
  ASSERT_EQ(a->Count(), 2);
  EXPECT_EQ(PdfCast<TpdfDict>(a->Items(0))->NameValue("O", ""), "Layout");
  // The owner Table is present by now, so its dictionary is extended and the array stays at two
  // entries.
  table->SetAttribute("Table", "RowSpan", TpdfNumber::CreateInt(2));
  ASSERT_EQ(a->Count(), 2);
  auto* tbl = PdfCast<TpdfDict>(a->Items(1));
  EXPECT_EQ(tbl->NameValue("O", ""), "Table");
  EXPECT_EQ(tbl->IntValue("RowSpan", 0), 2);
  EXPECT_TRUE(tbl->Has("Summary"));
  // An existing key is overwritten: Block becomes Inline.
  table->SetAttribute("Layout", "Placement", std::make_unique<TpdfName>("Inline"));
  EXPECT_EQ(PdfCast<TpdfDict>(a->Items(0))->NameValue("Placement", ""), "Inline");

  // A new element keeps its attributes in the template until the save makes it an object.
  auto* th = table->AddElement("TH");
  th->SetAttribute("Table", "Scope", std::make_unique<TpdfName>("Column"));
  t.Save();
  // The save has to give the new element an object number before its dictionary can be looked up.
  ASSERT_GT(th->ObjNum(), 0);
  auto* thDict = PdfCast<TpdfDict>(doc->GetObject(th->ObjNum()));
  ASSERT_NE(thDict, nullptr);
  // With one owner, A stays a plain dictionary instead of an array.
  EXPECT_EQ(doc->DictDict(thDict, "A")->NameValue("Scope", ""), "Column");
}
