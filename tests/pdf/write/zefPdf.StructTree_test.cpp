/*
 * Tests the structure tree of tagged PDF: editing the model, loading it from objects, finding
 * bounds and text of marked content, saving it, and tagging through a canvas. Most tests build a
 * document with Doc, put a TpdfStructTree on it, edit elements and compare the tree or, after
 * Save, the objects in the document. New elements get an object at Save, and removed ones lose
 * theirs there. The analysis of page content is cached, so changing a page directly calls for
 * InvalidateContent. The last groups let poppler and qpdf judge saved files.
 */
#include "pdf/write/zefPdf.StructTree.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>

#include "pdf/core/zefPdf.Document.h"
#include "pdf/core/zefPdf.Objects.h"
#include "pdf/write/zefPdf.Writer.h"
#include "tests/common/TestSupport.h"
#include "tests/pdf/ToolOracle.h"

namespace zefPdf_StructTree_test {

using namespace zef::test;

namespace {

// Length counts the bytes of data alone; the newline before endstream is not part of the stream.
// For "BT ET" it is 5.
std::string Stream(const std::string& dict, const std::string& data) {
  return "<< " + dict + " /Length " + std::to_string(data.size()) + " >>\nstream\n" + data + "\nendstream";
}

// Catalog 1 (with catalogExtra), pages 2, page objects 3.. (one per content), their
// contents, Helvetica as F1, then `more`. With one page: page 3, content 4, font 5, more
// from 6 on.
std::unique_ptr<TpdfDocument> Doc(const std::vector<std::string>& contents, const std::string& catalogExtra,
                                  const std::vector<std::string>& more = {}, const std::string& pageExtra = "",
                                  const std::string& resExtra = "") {
  // With n pages, the pages are objects 3 to 2+n, the contents follow up to 2+2n, the font is
  // 3+2n, and more starts at 4+2n. Two pages thus give pages 3 and 4, contents 5 and 6, font 7 and
  // more from 8. Tests write these numbers out in their strings.
  int32_t n = static_cast<int32_t>(contents.size());
  std::string kids;
  for (int32_t i = 0; i < n; ++i) kids += std::to_string(3 + i) + " 0 R ";
  std::vector<std::string> objs = {"<< /Type /Catalog /Pages 2 0 R " + catalogExtra + " >>",
                                   "<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(n) + " >>"};
  for (int32_t i = 0; i < n; ++i)
    objs.push_back("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 600 800] /Resources << /Font << /F1 " +
                   std::to_string(3 + 2 * n) + " 0 R >> " + resExtra + " >> /Contents " + std::to_string(3 + n + i) + " 0 R " +
                   pageExtra + " >>");
  // All contents come after all pages, in page order; the references 3+n+i written into the pages
  // above depend on it.
  for (int32_t i = 0; i < n; ++i) objs.push_back(Stream("", contents[static_cast<size_t>(i)]));
  objs.push_back("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>");
  for (const auto& m : more) objs.push_back(m);
  return TpdfDocument::LoadFromBytes(ToBytes(MakePdf(objs)), "");
}

// Lists the elements in pre-order, a parent before its kids, without the root. The names are those
// stored in the file, not their role-mapped standard types.
std::vector<std::string> Types(const TpdfStructTree& t) {
  std::vector<std::string> r;
  for (auto* e : t.AllElements()) r.push_back(e->StructType());
  return r;
}

// Lists direct kids that are elements and passes over content and object kids, so a position here
// can differ from the index that Kids and DeleteKid use.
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
  // False as long as the document has no structure tree; a Save turns it to true.
  EXPECT_FALSE(t.Existed());
  EXPECT_EQ(t.Root()->StructType(), "StructTreeRoot");
  EXPECT_EQ(t.Root()->KidCount(), 0);
  EXPECT_TRUE(t.AllElements().empty());
  EXPECT_EQ(t.Root()->StandardType(), "");
  EXPECT_TRUE(t.Root()->IsRoot());

  auto* root = t.Root();
  // The list grows as B, then B C, then B C D, then A B C D. X at index 2 goes before the kid that
  // stands there, which gives A B X C D.
  root->AddElement("B", -1);
  root->AddElement("C", 1);    // the kid count appends
  root->AddElement("D", 99);   // beyond appends
  root->AddElement("A", 0);    // front
  root->AddElement("X", 2);    // before C
  EXPECT_EQ(KidTypes(root), (std::vector<std::string>{"A", "B", "X", "C", "D"}));
  EXPECT_EQ(root->Kids(0)->Kind(), skElement);
  EXPECT_EQ(root->Kids(0)->PageIndex(), -1);
  EXPECT_EQ(root->Kids(0)->Mcid(), -1);
  // With five kids the last valid index is 4. Reading by index is strict, unlike inserting, where
  // an index that is too large appends.
  EXPECT_THROW(root->GetKid(5), Exception);
  EXPECT_THROW(root->GetKid(-1), Exception);

  // Content and objects never go under the root.
  EXPECT_THROW(root->AddContent(0, 0, 0), EpdfError);
  EXPECT_THROW(root->AddObject(0, 5), EpdfError);
  // The refused calls have added nothing.
  EXPECT_EQ(root->KidCount(), 5);
  auto* p = root->Elements()[0];
  EXPECT_EQ(p->Depth(), 1);
  // No object stands behind a new element until the tree is saved.
  EXPECT_EQ(p->ObjNum(), -1);
  // The arguments are page index, MCID and owner. Owner 0 is the content of the page itself;
  // another value is the object number of a form.
  auto* c = p->AddContent(2, 7, 0);
  EXPECT_EQ(c->Kind(), skContent);
  // The element took its page from the first content added to it.
  EXPECT_EQ(p->PageIndex(), 2);
  // The last argument is the place among the kids; 0 puts the object before the content that was
  // there first.
  p->AddObject(1, 44, 0);
  EXPECT_EQ(p->PageIndex(), 2);  // set only while below 0
  EXPECT_EQ(p->Kids(0)->ObjNum(), 44);
  EXPECT_EQ(p->Kids(0)->Mcid(), -1);
  auto* span = p->AddElement("Span");
  span->AddContent(5, 1, 0);
  // Collects the pages of the whole subtree in ascending order: 1 from the object, 2 from the
  // content and 5 from the Span below.
  EXPECT_EQ(p->Pages(), (std::vector<int32_t>{1, 2, 5}));
  EXPECT_EQ(span->Depth(), 2);
  EXPECT_EQ(t.FindContent(5, 1, 0), span);
  // Page and MCID match, but the owner does not. The same MCID can occur in the page and in a
  // form, so all three have to agree.
  EXPECT_EQ(t.FindContent(5, 1, 3), nullptr);
  EXPECT_EQ(t.FindObject(44), p);
  EXPECT_TRUE(p->IsAncestorOf(span));
  EXPECT_FALSE(span->IsAncestorOf(p));
  EXPECT_FALSE(p->IsAncestorOf(p));
  EXPECT_FALSE(p->IsAncestorOf(nullptr));
  // Counts kids of every kind: the object is 0, the content 1 and the Span 2.
  EXPECT_EQ(span->IndexInParent(), 2);
  EXPECT_EQ(root->IndexInParent(), -1);

  p->SetAlt("x");
  EXPECT_TRUE(p->HasAlt());
  // An empty text counts as given. Presence is held apart from the text, because an empty
  // ActualText says something other than none.
  p->SetActualText("");
  EXPECT_TRUE(p->HasActualText());
  // DeleteKid: an element kid goes with its subtree, other kids are freed.
  p->DeleteKid(2);
  EXPECT_EQ(p->KidCount(), 2);
  // Index 0 is the object reference, so the content kid moves down to that place.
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
  // C stands at 2 and is to go before the kid at 4, which is E. Taking C out first shifts E to 3,
  // so the index has to be lowered by one for a move down within the same parent.
  third->MoveTo(root, 4);  // the index names the place before the move
  EXPECT_EQ(KidTypes(root), (std::vector<std::string>{"A", "B", "D", "C", "E"}));
  third->MoveTo(root, 2);  // back up one place: i - 1
  EXPECT_EQ(KidTypes(root), (std::vector<std::string>{"A", "B", "C", "D", "E"}));
  // Index 3 names the place before D, which is where C already stands.
  third->MoveTo(root, 3);  // same place
  EXPECT_EQ(KidTypes(root), (std::vector<std::string>{"A", "B", "C", "D", "E"}));

  auto* a = root->Elements()[0];
  auto* inner = a->AddElement("Inner");
  // An element cannot go below itself or below its own descendant, since that would cut the branch
  // off in a ring. A missing target is refused too, and so is moving the root.
  EXPECT_THROW(a->MoveTo(a, 0), EpdfError);
  EXPECT_THROW(a->MoveTo(inner, 0), EpdfError);
  EXPECT_THROW(a->MoveTo(nullptr, 0), EpdfError);
  EXPECT_THROW(root->MoveTo(a, 0), EpdfError);
  root->Elements()[1]->MoveTo(inner, -1);
  EXPECT_EQ(KidTypes(root), (std::vector<std::string>{"A", "C", "D", "E"}));
  EXPECT_EQ(KidTypes(inner), (std::vector<std::string>{"B"}));
  EXPECT_EQ(inner->Elements()[0]->Parent(), inner);
  // The whole branch moves: Inner takes B along, which the pre-order list below shows.
  inner->MoveTo(root, 0);  // to the root is allowed
  EXPECT_EQ(KidTypes(root), (std::vector<std::string>{"Inner", "A", "C", "D", "E"}));
  EXPECT_EQ(Types(t), (std::vector<std::string>{"Inner", "B", "A", "C", "D", "E"}));
}

TEST(StructTreeModel, StandardTypes) {
  auto doc = TpdfDocument::Create();
  TpdfStructTree t(doc.get());
  const std::string ns2 = "http://iso.org/pdf2/ssn";
  // The heading levels above 6 exist in PDF 2.0 only. There a number from 1 upward is accepted, so
  // H12 is a type while H0 and Hx are not.
  EXPECT_EQ(t.StandardTypeOf("H7", ""), "");
  EXPECT_EQ(t.StandardTypeOf("H7", ns2), "H7");
  EXPECT_EQ(t.StandardTypeOf("H12", ns2), "H12");
  EXPECT_EQ(t.StandardTypeOf("H", ""), "H");
  EXPECT_EQ(t.StandardTypeOf("H", ns2), "H");
  EXPECT_EQ(t.StandardTypeOf("H0", ns2), "");
  EXPECT_EQ(t.StandardTypeOf("Hx", ns2), "");
  EXPECT_EQ(t.StandardTypeOf("p", ""), "");  // case-sensitive
  EXPECT_EQ(t.StandardTypeOf("Art", ns2), "");
  // A name in the MathML namespace is its own standard type.
  EXPECT_EQ(t.StandardTypeOf("mfrac", "http://www.w3.org/1998/Math/MathML"), "mfrac");
  // Two roles that point at each other never reach a standard type; the lookup has to end with an
  // empty result.
  t.RoleMap()["A1"] = "B1";
  t.RoleMap()["B1"] = "A1";
  EXPECT_EQ(t.StandardTypeOf("A1", ""), "");
  // A chain of 31 remappings resolves, one of 32 does not.
  for (int i = 0; i < 40; ++i) t.RoleMap()["C" + std::to_string(i)] = i == 39 ? "P" : "C" + std::to_string(i + 1);
  EXPECT_EQ(t.StandardTypeOf("C9", ""), "P");   // 31 remappings
  EXPECT_EQ(t.StandardTypeOf("C8", ""), "");    // 32 remappings
  // The role map of the root serves elements without a namespace, which is why the same name fails
  // once a namespace is given below.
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
    // Object 7 is the Sect with kids 8, MCID 0 and 9; object 10 is the Note beside it.
    TpdfStructTree t(doc.get());
    ASSERT_EQ(Types(t), (std::vector<std::string>{"Sect", "P", "Figure", "Note"}));
    auto* sect = t.Root()->Elements()[0];
    EXPECT_EQ(sect->ObjNum(), 7);
    EXPECT_THROW(t.Root()->Remove(true), EpdfError);
    // With true the kids move up into the place of the removed element and keep their order, so P
    // and Figure come before Note.
    sect->Remove(true);
    // The two elements take its place; the MCID cannot go under the root.
    EXPECT_EQ(KidTypes(t.Root()), (std::vector<std::string>{"P", "Figure", "Note"}));
    EXPECT_EQ(t.Root()->KidCount(), 3);
    EXPECT_EQ(t.Root()->Elements()[0]->Parent(), t.Root());
    // Removing changes the model alone and notes the object number; the object is deleted from the
    // document here.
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
  // The Sect now mixes kids with objects, an inline Span and two elements that were never saved.
  // Removing it has to cope with all three, and only the first sort leaves objects to delete.
  auto* extra = sect->AddElement("New");
  extra->AddElement("Newer");
  // Under a non-root parent, content kids move up as well.
  auto* note = t.Root()->Elements()[1];
  auto* inner = note->AddElement("Inner");
  inner->AddContent(0, 3, 0);
  inner->AddElement("Deep");
  // Inner held the content and Deep. Both land under Note in that order, so Note has two kids
  // afterwards.
  inner->Remove(true);
  EXPECT_EQ(note->KidCount(), 2);
  EXPECT_EQ(note->Kids(0)->Kind(), skContent);
  EXPECT_EQ(note->Elements()[0]->StructType(), "Deep");
  // With false the whole subtree goes. Objects 7, 8 and 9 are all deleted by the save, and 10
  // stays.
  sect->Remove(false);
  EXPECT_EQ(Types(t), (std::vector<std::string>{"Note", "Deep"}));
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
  // The element has a single Layout dictionary as A. An attribute of another owner needs a
  // dictionary of its own, so A becomes an array with the old one first. For an element that has
  // an object this shows in the document at once, without a save.
  table->SetAttribute("Table", "Summary", TpdfString::CreateText("s"));
  auto* d = PdfCast<TpdfDict>(doc->GetObject(7));
  auto* a = PdfCast<TpdfArray>(d->Get("A"));
  ASSERT_NE(a, nullptr);
  ASSERT_EQ(a->Count(), 2);
  EXPECT_EQ(PdfCast<TpdfDict>(a->Items(0))->NameValue("O", ""), "Layout");
  // An owner that is present already gets the entry added to its dictionary, so the array stays at
  // two and Summary is kept.
  table->SetAttribute("Table", "RowSpan", TpdfNumber::CreateInt(2));
  ASSERT_EQ(a->Count(), 2);
  auto* tbl = PdfCast<TpdfDict>(a->Items(1));
  EXPECT_EQ(tbl->NameValue("O", ""), "Table");
  EXPECT_EQ(tbl->IntValue("RowSpan", 0), 2);
  EXPECT_TRUE(tbl->Has("Summary"));
  // An entry of the same name is replaced: Placement changes from Block to Inline.
  table->SetAttribute("Layout", "Placement", std::make_unique<TpdfName>("Inline"));
  EXPECT_EQ(PdfCast<TpdfDict>(a->Items(0))->NameValue("Placement", ""), "Inline");

  // A new element keeps its attributes in the template until the save makes it an object.
  auto* th = table->AddElement("TH");
  th->SetAttribute("Table", "Scope", std::make_unique<TpdfName>("Column"));
  t.Save();
  ASSERT_GT(th->ObjNum(), 0);
  auto* thDict = PdfCast<TpdfDict>(doc->GetObject(th->ObjNum()));
  ASSERT_NE(thDict, nullptr);
  // With one owner A stays a plain dictionary; the array is only made for a second owner.
  EXPECT_EQ(doc->DictDict(thDict, "A")->NameValue("Scope", ""), "Column");
}

// ---------------------------------------------------------------------------------------
// Loading

TEST(StructTreeLoad, KidsOfEveryForm) {
  // Page 3; root 6; objects from 7 on.
  auto doc = Doc({"BT ET"}, "/StructTreeRoot 6 0 R",
                 {"<< /Type /StructTreeRoot /K [7 0 R 5 << /Type /MCR /MCID 1 >>] /RoleMap << /Para /P /Bad 3 >> >>",
                  "<< /Type /StructElem /S /Sect /Pg 3 0 R /T (Title) /Alt () /ActualText /Name /Lang (de) "
                  "/ID <FEFF00490044> /K [3.7 << /Type /MCR /Pg 3 0 R /MCID 4 /Stm 9 0 R >> << /Type /MCR >> "
                  "<< /Type /OBJR /S /P /Obj 10 0 R >> << /Type /MCR /S /P /MCID 6 /Stm << >> >> "
                  "<< /MCID 8 /Pg 99 0 R >> << /Obj 10 0 R >> 8 0 R << /S /Para /A << /O /Layout >> /C /cls /K 2 >> "
                  "/name (string) << /Unknown 1 >>] >>",
                  "<< /Type /StructElem /S /Figure /K [7 << /Type /MCR /Pg 3 0 R /MCID 9 >>] >>",
                  "<< /Type /XObject /Subtype /Form /BBox [0 0 1 1] /Length 0 >>\nstream\n\nendstream",
                  "<< /Type /Annot /Subtype /Link /Rect [0 0 10 10] >>"});
  TpdfStructTree t(doc.get());
  EXPECT_TRUE(t.Existed());
  EXPECT_TRUE(t.Warnings().empty());
  // The role /Bad 3 is left out, because its target is not a name.
  EXPECT_EQ(t.RoleMap().size(), 1u);
  EXPECT_EQ(t.RoleMap()["Para"], "P");
  ASSERT_EQ(t.Root()->KidCount(), 1);  // content under the root is dropped
  auto* sect = t.Root()->Elements()[0];
  EXPECT_EQ(sect->ObjNum(), 7);
  EXPECT_EQ(sect->PageIndex(), 0);
  EXPECT_EQ(sect->Title(), "Title");
  EXPECT_TRUE(sect->HasAlt());
  EXPECT_EQ(sect->Alt(), "");
  // ActualText was given as a name, not a string, and counts as absent, whereas the empty string
  // in Alt counts as present.
  EXPECT_FALSE(sect->HasActualText());
  EXPECT_EQ(sect->Lang(), "de");
  // The ID was stored as UTF-16 with a byte order mark and is decoded like other text.
  EXPECT_EQ(sect->Id(), "ID");
  // One row per kid that is kept, in the order of K. ObjNum is the referenced object of an object
  // kid; the element rows leave it at 0 since it is checked per element further down.
  struct {
    TpdfStructKidKind Kind;
    int32_t Page, Mcid, Owner, ObjNum;
  } want[] = {
      {skContent, 0, 3, 0, 0},   // 3.7 truncated
      {skContent, 0, 4, 9, 0},   // MCR in form 9
      {skContent, 0, -1, 0, 0},  // MCR without MCID
      {skObject, 0, -1, 0, 10},  // OBJR wins over S
      {skContent, 0, 6, 0, 0},   // MCR wins over S; a direct Stm gives owner 0
      {skContent, 0, 8, 0, 0},   // MCID without S; Pg not a page: the parent's
      {skObject, 0, -1, 0, 10},  // Obj without S
      {skElement, -1, -1, 0, 0}, {skElement, -1, -1, 0, 0},
  };
  // K has twelve entries. The name, the string and the dictionary without a known key are passed
  // over without a warning, which leaves nine.
  ASSERT_EQ(sect->KidCount(), 9);
  for (int32_t i = 0; i < 9; ++i) {
    auto* k = sect->Kids(i);
    EXPECT_EQ(k->Kind(), want[i].Kind) << i;
    EXPECT_EQ(k->PageIndex(), want[i].Page) << i;
    EXPECT_EQ(k->Mcid(), want[i].Mcid) << i;
    EXPECT_EQ(k->Owner(), want[i].Owner) << i;
    EXPECT_EQ(k->ObjNum(), want[i].ObjNum) << i;
  }
  // An element without Pg: -1 for itself and its integer kids, its own Pg for an MCR.
  auto* fig = sect->Elements()[0];
  EXPECT_EQ(fig->ObjNum(), 8);
  EXPECT_EQ(fig->PageIndex(), -1);
  EXPECT_EQ(fig->Kids(0)->PageIndex(), -1);
  EXPECT_EQ(fig->Kids(1)->PageIndex(), 0);
  // An inline element: no object, a copy of its dictionary for the next save.
  auto* para = sect->Elements()[1];
  EXPECT_EQ(para->ObjNum(), -1);
  EXPECT_EQ(para->StandardType(), "P");
  EXPECT_EQ(para->Kids(0)->PageIndex(), -1);  // its own page, none
  // Free MCIDs: the highest known on page 0 in the page's content is 9.
  EXPECT_EQ(t.NextMcid(0, 0), 10);
  // In form 9 the highest MCID is 4, so 5 is next. Each owner has its own numbering, and one
  // without content starts at 0.
  EXPECT_EQ(t.NextMcid(0, 9), 5);
  EXPECT_EQ(t.NextMcid(0, 77), 0);
  t.Save();
  ASSERT_GT(para->ObjNum(), 0);
  auto* pd = PdfCast<TpdfDict>(doc->GetObject(para->ObjNum()));
  // A and C came from the inline dictionary. The save starts from the copy of it, so entries that
  // the test never touched are still there in the new object.
  EXPECT_TRUE(pd->Has("A"));
  EXPECT_EQ(pd->NameValue("C", ""), "cls");
}

TEST(StructTreeLoad, SingleKidsAndDirectRoot) {
  // K may be one reference, one inline element or an array, and each must give the same tree.
  for (const char* k : {"7 0 R", "<< /S /P /K 2 >>", "[7 0 R]"}) {
    // Object 6 is a filler that puts the element at object 7, where the strings above refer to it.
    auto doc = Doc({"BT ET"}, std::string("/StructTreeRoot << /K ") + k + " >>",
                   {"<< /Type /Catalog >>", "<< /S /P /Pg 3 0 R /K 2 >>"});
    TpdfStructTree t(doc.get());
    EXPECT_TRUE(t.Existed());
    ASSERT_EQ(t.AllElements().size(), 1u) << k;
    auto* p = t.AllElements()[0];
    ASSERT_EQ(p->KidCount(), 1) << k;
    EXPECT_EQ(p->Kids(0)->Mcid(), 2);
    t.Save();  // the direct root becomes an object
    // Get returns the entry without following it, so a successful cast proves that the catalog now
    // holds a reference.
    EXPECT_NE(PdfCast<TpdfRef>(doc->Catalog()->Get("StructTreeRoot")), nullptr);
  }
  auto none = Doc({"BT ET"}, "");
  TpdfStructTree t(none.get());
  EXPECT_FALSE(t.Existed());
  EXPECT_EQ(t.Root()->KidCount(), 0);
  EXPECT_TRUE(t.Warnings().empty());
}

TEST(StructTreeLoad, CyclesSharingAndDepth) {
  // 7 lists its parent's root and itself; 8 is shared by 7 and 9.
  auto doc = Doc({"BT ET"}, "/StructTreeRoot 6 0 R",
                 {"<< /Type /StructTreeRoot /K [7 0 R 9 0 R] >>", "<< /S /Sect /K [6 0 R 8 0 R 7 0 R] >>",
                  "<< /S /P >>", "<< /S /Div /K 8 0 R >>"});
  TpdfStructTree t(doc.get());
  // The first place in pre-order wins. Element 7 meets the root 6, reads 8, then meets itself;
  // later Div finds 8 already taken and stays without kids. Each repeated visit gives one warning,
  // in that order.
  EXPECT_EQ(Types(t), (std::vector<std::string>{"Sect", "P", "Div"}));
  EXPECT_EQ(t.Warnings(), (std::vector<std::string>{"Strukturelement 6 mehrfach im Baum (Kreis).",
                                                    "Strukturelement 7 mehrfach im Baum (Kreis).",
                                                    "Strukturelement 8 mehrfach im Baum (Kreis)."}));

  // A chain of 250 nested elements: 201 levels are read, then one warning.
  std::vector<std::string> more = {"<< /Type /StructTreeRoot /K 7 0 R >>"};
  // Element i is object 7+i and refers to object 8+i; the last one has no kid.
  for (int i = 0; i < 250; ++i)
    more.push_back("<< /S /Div" + (i < 249 ? " /K " + std::to_string(8 + i) + " 0 R" : std::string()) + " >>");
  auto deep = Doc({"BT ET"}, "/StructTreeRoot 6 0 R", more);
  TpdfStructTree d(deep.get());
  EXPECT_EQ(d.AllElements().size(), 201u);
  // The 49 elements left out give a single warning, since the reading stops at the first one that
  // lies too deep.
  EXPECT_EQ(d.Warnings(), (std::vector<std::string>{"Strukturbaum zu tief verschachtelt."}));
}

TEST(StructTreeLoad, NamespacesAndRoleMapNS) {
  auto doc = Doc({"BT ET"}, "/StructTreeRoot 6 0 R",
                 {"<< /Type /StructTreeRoot /K [7 0 R 8 0 R 11 0 R] /Namespaces [9 0 R 10 0 R << /NS 5 >>] >>",
                  "<< /S /Chapter /NS 9 0 R >>", "<< /S /Box /NS 10 0 R >>",
                  "<< /Type /Namespace /NS (urn:own) /RoleMapNS << /Chapter /Sect /Loop /Loop2 "
                  "/Box [/Aside 10 0 R] /Para [/Art 10 0 R] >> >>",
                  "<< /Type /Namespace /NS (http://iso.org/pdf2/ssn) >>", "<< /S /Box /NS 9 0 R >>"});
  TpdfStructTree t(doc.get());
  auto all = t.AllElements();
  ASSERT_EQ(all.size(), 3u);
  // The element shows the URI text of its namespace, not the number of the namespace object.
  EXPECT_EQ(all[0]->Namespace(), "urn:own");
  EXPECT_EQ(all[0]->StandardType(), "Sect");   // through RoleMapNS into the PDF 1.7 namespace
  EXPECT_EQ(all[1]->StandardType(), "");       // "Box" is no PDF 2.0 type
  EXPECT_EQ(all[2]->StandardType(), "Aside");  // array target in the PDF 2.0 namespace
  EXPECT_EQ(t.StandardTypeOf("Para", "urn:own"), "");  // "Art" is not in the PDF 2.0 list
  // Loop leads to Loop2 in the PDF 1.7 namespace, where that is no standard type, so nothing is
  // found.
  EXPECT_EQ(t.StandardTypeOf("Loop", "urn:own"), "");
}

TEST(StructTreeLoad, HugeMcidsStayCheap) {
  // 2147483647 is a legal MCID; neither the next MCID nor the parent tree may grow with it.
  auto doc = Doc({"BT /P << /MCID 2147483647 >> BDC ET EMC"}, "/StructTreeRoot 6 0 R",
                 {"<< /Type /StructTreeRoot /K 7 0 R >>",
                  "<< /S /P /Pg 3 0 R /K [2000000000 2147483647 0 1] >>"});
  TpdfStructTree t(doc.get());
  // Of the MCIDs 2000000000, 2147483647, 0 and 1, the two huge ones are left aside, so the next is
  // 1 + 1 = 2.
  EXPECT_EQ(t.NextMcid(0, 0), 2);  // a gap, not an overflow
  EXPECT_EQ(t.NextMcid(0, 5), 0);
  t.Root()->Elements()[0]->AddContent(0, 2, 0);
  EXPECT_EQ(t.NextMcid(0, 0), 3);
  t.Save();
  auto* root = doc->ResolveDict(doc->Catalog()->Get("StructTreeRoot"));
  auto* nums = doc->DictArray(doc->DictDict(root, "ParentTree"), "Nums");
  ASSERT_NE(nums, nullptr);
  ASSERT_EQ(nums->Count(), 2);
  // The array has one place for each MCID from 0 to the highest one it takes in. Taking in
  // 2000000000 as well would mean two billion entries, so that MCID is left out and a warning
  // names it.
  EXPECT_EQ(doc->ResolveArray(nums->Items(1))->Count(), 3);  // MCIDs 0 to 2
  ASSERT_FALSE(t.Warnings().empty());
  EXPECT_NE(t.Warnings().back().find("2000000000"), std::string::npos);

  // New MCIDs stay small enough for the parent tree.
  auto big = Doc({"/P <</MCID 3000000>> BDC 0 0 1 1 re f EMC"}, "");
  TpdfStructTree b(big.get());
  // The MCID 3000000 in the content does not push the numbering up; new content starts at 0.
  EXPECT_EQ(b.NextMcid(0, 0), 0);
  auto* e = b.Root()->AddElement("P");
  e->AddContent(0, 0, 0);
  EXPECT_EQ(b.NextMcid(0, 0), 1);
  auto edge = Doc({"/P <</MCID 1048575>> BDC EMC"}, "");
  TpdfStructTree d(edge.get());
  // 1048575 still counts, so the next number follows it directly.
  EXPECT_EQ(d.NextMcid(0, 0), 1048576);
}

// ---------------------------------------------------------------------------------------
// Marked-content mapping

namespace {

// The box is far larger than the shapes in the cases with exact results, so it does not affect the
// expected bounds.
std::string Form(const std::string& dict, const std::string& content) {
  return Stream("/Type /XObject /Subtype /Form /BBox [0 0 1000 1000] " + dict, content);
}

// The limits come in the order left, bottom, right, top. The small tolerance absorbs rounding from
// the matrix arithmetic, and the text says which sequence failed.
void ExpectRect(const TpdfRect& r, double l, double b, double rt, double t, const std::string& what) {
  EXPECT_NEAR(r.Left, l, 1e-9) << what;
  EXPECT_NEAR(r.Bottom, b, 1e-9) << what;
  EXPECT_NEAR(r.Right, rt, 1e-9) << what;
  EXPECT_NEAR(r.Top, t, 1e-9) << what;
}

}  // namespace

TEST(StructTreeContent, GraphicsBounds) {
  // Objects: 6 image, 7 form with StructParents, 8 form without, 9 properties target.
  std::string content =
      "/P <</MCID 0>> BDC 0 0 10 10 re f /Span <</MCID 1>> BDC 100 100 10 10 re f EMC 20 20 5 5 re f EMC\n"
      "/P <</MCID 2>> BDC /X BMC 200 200 10 10 re f EMC /Y /Missing BDC 300 300 1 1 re S EMC EMC\n"
      "400 400 m 410 410 l /P <</MCID 3>> BDC f 500 500 10 10 re n 600 600 10 10 re W n EMC\n"
      "/P /Named BDC q 200 0 0 100 50 60 cm /Im Do Q EMC\n"
      "/P <</MCID 5>> BDC q 1 0 0 1 1000 0 cm /Fs Do /Fp Do Q 0 0 m 1 1 l S EMC\n"
      "/P <</MCID 6>> BDC BI /W 1 /H 1 /BPC 8 /CS /G ID \x80 EI EMC";
  auto doc = Doc({content}, "", {
      Stream("/Type /XObject /Subtype /Image /Width 1 /Height 1 /BitsPerComponent 8 /ColorSpace /DeviceGray", "\x80"),
      Form("/StructParents 0", "5 5 1 1 re f /P <</MCID 0>> BDC 0 0 2 2 re f EMC 9 9 1 1 re f"),
      Form("/Matrix [2 0 0 2 0 0]", "1 1 2 2 re f"),
      "<< /MCID 4 >>"}, "",
      "/XObject << /Im 6 0 R /Fs 7 0 R /Fp 8 0 R >> /Properties << /Named 9 0 R >>");
  TpdfStructTree t(doc.get());
  // The outer sequence paints 0 to 10 and 20 to 25. The square at 100 lies in the inner sequence
  // and counts for MCID 1 alone.
  ExpectRect(t.ContentBounds(0, 0, 0), 0, 0, 25, 25, "outer sequence without the inner one");
  ExpectRect(t.ContentBounds(0, 1, 0), 100, 100, 110, 110, "inner sequence");
  ExpectRect(t.ContentBounds(0, 2, 0), 200, 200, 301, 301, "BMC and unknown BDC count for the outer");
  // The marks without a usable MCID open no sequence of their own, so the squares at 200 and 300
  // both belong to MCID 2.
  ExpectRect(t.ContentBounds(0, 3, 0), 400, 400, 410, 410, "path before BDC; n and clip count nothing");
  // The path was built before the sequence began but is painted inside it, and painting decides.
  // The rectangles ended with n, with or without clipping, paint nothing.
  ExpectRect(t.ContentBounds(0, 4, 0), 50, 60, 250, 160, "image under a named property list");
  // An image fills the unit square, which the matrix scales to 200 by 100 and moves to 50, 60; the
  // far corner is 250, 160.
  ExpectRect(t.ContentBounds(0, 5, 0), 0, 0, 1006, 6, "form without StructParents scaled; own path");
  // The square from 1 to 3 in form 8 is doubled by the form matrix and moved by 1000, which gives
  // 1002 to 1006 across and 2 to 6 up. The own path adds 0 to 1. Form 7 has StructParents, so its
  // squares at 5 and 9 do not count here, or the bounds would reach 1010.
  ExpectRect(t.ContentBounds(0, 0, 7), 1000, 0, 1002, 2, "the form's own sequence");
  // MCID 0 with owner 7 is the sequence inside the form, placed by the matrix in force when the
  // form is drawn.
  ExpectRect(t.ContentBounds(0, 6, 0), 0, 0, 1, 1, "inline image");
  // Deep "q" nesting is counted, not stored, and still unwinds to the right state.
  std::string deepQ;
  // If an inner matrix change outlived its Q, the unit square drawn afterwards would come out
  // twice as large.
  for (int i = 0; i < 5000; ++i) deepQ += "q ";
  deepQ += "2 0 0 2 0 0 cm ";
  for (int i = 0; i < 5000; ++i) deepQ += "Q ";
  auto deep = Doc({deepQ + "/P <</MCID 0>> BDC 0 0 1 1 re f EMC"}, "");
  TpdfStructTree d(deep.get());
  ExpectRect(d.ContentBounds(0, 0, 0), 0, 0, 1, 1, "after 5000 q and Q");
  ExpectRect(t.ContentBounds(0, 9, 0), 0, 0, 0, 0, "no such sequence");
  // A key holds the owner in the upper 32 bits and the MCID in the lower ones. The last key is
  // thus MCID 0 in form 7, and the page's own sequences sort first.
  EXPECT_EQ(t.ContentKeys(0), (std::vector<int64_t>{0, 1, 2, 3, 4, 5, 6, int64_t{7} << 32}));
  EXPECT_EQ(t.NextMcid(0, 0), 7);
  EXPECT_EQ(t.NextMcid(0, 7), 1);
  // MCID 7 is not in the content, only in the tree. The next number respects both sources, so a
  // number given out but not yet drawn is not used twice.
  t.Root()->AddElement("P")->AddContent(0, 7, 0);
  EXPECT_EQ(t.NextMcid(0, 0), 8);
  EXPECT_EQ(t.NextMcid(0, 7), 1);  // another owner is not affected
  EXPECT_TRUE(t.ContentKeys(5).empty());  // no such page
  EXPECT_TRUE(t.Warnings().empty());
}

TEST(StructTreeContent, FormNestingAndSharedForms) {
  // Forms 6.. nest, each drawing the next one as /N; the page draws the first in MCID 0.
  auto nested = [](int levels, const std::function<std::string(int)>& body) {
    std::vector<std::string> forms;
    // Form i is object 6+i and names object 7+i as N. The last one has no N, so its Do finds
    // nothing.
    for (int i = 0; i < levels; ++i) {
      std::string next = i + 1 < levels ? "/XObject << /N " + std::to_string(7 + i) + " 0 R >>" : "";
      forms.push_back(Form("/Resources << " + next + " >>", body(i)));
    }
    return Doc({"/P <</MCID 0>> BDC /N Do EMC"}, "", forms, "", "/XObject << /N 6 0 R >>");
  };
  // Each form paints a unit square at its level: twelve are walked (x up to 110), the
  // thirteenth is not.
  auto doc = nested(14, [](int i) { return std::to_string(i * 10) + " 0 1 1 re f /N Do"; });
  TpdfStructTree t(doc.get());
  // The twelfth form paints at x 110 to 111. Two more forms follow, at 120 and 130, and would
  // widen the bounds if they were entered.
  ExpectRect(t.ContentBounds(0, 0, 0), 0, 0, 111, 1, "twelve levels");

  // Shared forms drawing the next one four times: 4^12 walks without memory of walked forms.
  auto wide = nested(12, [](int) { return "0 0 1 1 re f /N Do /N Do /N Do /N Do"; });
  TpdfStructTree w(wide.get());
  ExpectRect(w.ContentBounds(0, 0, 0), 0, 0, 1, 1, "shared forms");

  // Drawn with matrices that do not commute, every walk is new: the walk stops entering
  // forms after its budget of operators instead of running for hours.
  auto hostile = nested(12, [](int) {
    return "0 0 1 1 re f q 2 0 0 2 0 0 cm /N Do Q q 1 0 0 1 1 0 cm /N Do Q q 0 1 -1 0 0 0 cm /N Do Q "
           "q 1 0 0 1 0 1 cm /N Do Q";
  });
  TpdfStructTree h(hostile.get());
  // CPU time is measured, so that other load on the machine does not count against the limit.
  const double started = zef::test::CpuSeconds();
  // How far the walk gets depends on its budget, so the test asks only that something beyond the
  // first unit square was seen.
  EXPECT_GT(h.ContentBounds(0, 0, 0).Width(), 1);
  EXPECT_TRUE(zef::test::NoHang(started, 240));
}

TEST(StructTreeContent, TextOfSequencesAndElements) {
  std::string content =
      "BT /F1 12 Tf 100 700 Td /P <</MCID 0>> BDC (Hello) Tj EMC 0 -20 Td /P <</MCID 1>> BDC (World) Tj EMC "
      "0 -20 Td /P <</MCID 2>> BDC (Trail ) Tj EMC 0 -20 Td /P <</MCID 3>> BDC (end) Tj EMC "
      "/Artifact <</MCID 4>> BDC (skip) Tj EMC ET";
  auto doc = Doc({content}, "", {"<< /Type /Annot /Subtype /Link /Rect [5 5 5 5] >>"});
  TpdfStructTree t(doc.get());
  EXPECT_EQ(t.ContentText(0, 0, 0), "Hello");
  EXPECT_EQ(t.ContentText(0, 9, 0), "");
  auto* sect = t.Root()->AddElement("Sect");
  auto* p1 = sect->AddElement("P");
  p1->AddContent(0, 0, 0);
  p1->AddContent(0, 1, 0);
  auto* p2 = sect->AddElement("P");
  p2->AddContent(0, 2, 0);
  p2->AddContent(0, 3, 0);
  // The texts of two sequences are joined with a blank. "Trail " ends in one already, and the line
  // below shows that it is not doubled.
  EXPECT_EQ(t.ElementText(p1, 0), "Hello World");
  EXPECT_EQ(t.ElementText(p2, 0), "Trail end");
  EXPECT_EQ(t.ElementText(p1, 11), "Hello World");
  // Past the limit the text is cut after that many characters and an ellipsis is added. A limit
  // equal to the length, here 11, cuts nothing, and 0 or a negative value means no limit.
  EXPECT_EQ(t.ElementText(p1, 5), "Hello\u2026");
  EXPECT_EQ(t.ElementText(p1, -1), "Hello World");
  EXPECT_EQ(t.ElementText(sect, 0), "Hello World Trail end");
  EXPECT_EQ(t.ElementText(t.Root(), 0), "Hello World Trail end");
  // ActualText stands in for all text below the element, so "Trail end" disappears from the text
  // of the parent as well.
  p2->SetActualText("Ersatz");
  EXPECT_EQ(t.ElementText(sect, 0), "Hello World Ersatz");
  // The artifact's characters belong to no sequence.
  EXPECT_EQ(t.ContentText(0, 4, 0), "");

  // Bounds: the union of the element's sequences; an annotation's Rect as it is, even empty.
  TpdfRect hello = t.ContentBounds(0, 0, 0);
  TpdfRect world = t.ContentBounds(0, 1, 0);
  EXPECT_GT(hello.Width(), 10);
  TpdfRect both = t.ElementBounds(p1, 0);
  // Hello is the upper line and World the lower one, so the union takes its top from the first and
  // its bottom from the second.
  EXPECT_DOUBLE_EQ(both.Top, hello.Top);
  EXPECT_DOUBLE_EQ(both.Bottom, world.Bottom);
  auto* link = sect->AddElement("Link");
  // With one page, the extra objects of Doc start at 6, so this is the annotation.
  link->AddObject(0, 6);
  ExpectRect(t.ElementBounds(link, 0), 5, 5, 5, 5, "annotation rect");
  ExpectRect(t.ElementBounds(p1, 1), 0, 0, 0, 0, "other page");

  // Hit test: the smaller of two nested hits, 0.4 outside still hits, no bounds never hit.
  auto* inner = p1->AddElement("Span");
  inner->AddContent(0, 0, 0);
  p1->AddContent(0, 0, 0);
  TpdfPoint mid{(hello.Left + hello.Right) / 2, (hello.Bottom + hello.Top) / 2};
  // Both p1 and inner now hold MCID 0, so the same box is hit twice. The tie goes to p1, which
  // comes before its child.
  EXPECT_EQ(t.ElementAt(0, mid), p1);  // equal areas: the first in pre-order
  // The hit area reaches a little beyond the box; its margin lies between the 0.4 tried here and
  // the 0.6 that misses below.
  EXPECT_EQ(t.ElementAt(0, {hello.Right + 0.4, mid.Y}), p1);
  EXPECT_EQ(t.ElementAt(0, {hello.Right + 0.6, mid.Y}), nullptr);
  EXPECT_EQ(t.ElementAt(0, {world.Left + 1, (world.Bottom + world.Top) / 2}), p1);
  auto* empty = sect->AddElement("P");
  empty->AddContent(0, 42, 0);
  // MCID 42 is not in the content, so its bounds are the empty rectangle at the origin. A point
  // exactly there must still not hit the element.
  EXPECT_EQ(t.ElementAt(0, {0, 0}), nullptr);
}

TEST(StructTreeContent, CacheAndInvalidation) {
  auto doc = Doc({"/P <</MCID 0>> BDC 0 0 10 10 re f EMC"}, "");
  TpdfStructTree t(doc.get());
  ExpectRect(t.ContentBounds(0, 0, 0), 0, 0, 10, 10, "first");
  // The page is changed behind the tree's back, so the next query still answers from the cache.
  doc->GetPage(0)->SetContentData(ToBytes("/P <</MCID 0>> BDC 0 0 20 20 re f EMC"), false);
  ExpectRect(t.ContentBounds(0, 0, 0), 0, 0, 10, 10, "cached");
  t.InvalidateContent(0);
  ExpectRect(t.ContentBounds(0, 0, 0), 0, 0, 20, 20, "analysed again");
  doc->GetPage(0)->SetContentData(ToBytes("/P <</MCID 3>> BDC 0 0 20 20 re f EMC"), false);
  // A page index of -1 drops the analysis of all pages. The sequence 0 seen before is gone
  // afterwards, not merged with the new one.
  t.InvalidateContent(-1);
  EXPECT_EQ(t.ContentKeys(0), (std::vector<int64_t>{3}));
}

// ---------------------------------------------------------------------------------------
// Saving

namespace {

TpdfDict* RootDict(TpdfDocument& d) { return d.ResolveDict(d.Catalog()->Get("StructTreeRoot")); }

// The parent tree's Nums as text: "key: [items]" or "key: n R" per entry.
std::string ParentTreeText(TpdfDocument& d) {
  // Goes through Nums in pairs of key and value. An array is the entry of a page or form, with one
  // place per MCID; another value is the entry of an annotation and is printed as its reference.
  // Without a parent tree the result is empty.
  auto* nums = d.DictArray(d.DictDict(RootDict(d), "ParentTree"), "Nums");
  std::string r;
  for (int32_t i = 0; nums && i + 1 < nums->Count(); i += 2) {
    r += nums->Items(i)->ToPdfString();
    TpdfObject* v = nums->Items(i + 1);
    TpdfArray* arr = d.ResolveArray(v);
    r += ": " + (arr ? arr->ToPdfString() : v->ToPdfString()) + "; ";
  }
  return r;
}

std::string PdfText(TpdfObject* o) { return o ? o->ToPdfString() : "-"; }

}  // namespace

TEST(StructTreeSave, UntaggedDocumentGetsEmptyTree) {
  auto doc = Doc({"BT ET"}, "");
  TpdfStructTree t(doc.get());
  t.Save();
  EXPECT_TRUE(t.Existed());
  TpdfDict* root = RootDict(*doc);
  ASSERT_NE(root, nullptr);
  EXPECT_NE(PdfCast<TpdfRef>(doc->Catalog()->Get("StructTreeRoot")), nullptr);
  EXPECT_EQ(root->NameValue("Type", ""), "StructTreeRoot");
  EXPECT_FALSE(root->Has("K"));
  // With no key given out yet, the next one is 0.
  EXPECT_EQ(root->IntValue("ParentTreeNextKey", -1), 0);
  EXPECT_EQ(ParentTreeText(*doc), "");
  EXPECT_TRUE(doc->DictDict(doc->Catalog(), "MarkInfo")->BoolValue("Marked", false));
}

TEST(StructTreeSave, KidsKeysAndParentTree) {
  // Pages 3 and 4 (page 4 already has StructParents 7), form 8 with StructParents, annotation 9.
  auto doc = Doc({"BT ET", "BT ET"}, "",
                 {"<< /Type /XObject /Subtype /Form /BBox [0 0 1 1] /StructParents 7 /Length 0 >>\nstream\n\nendstream",
                  "<< /Type /Annot /Subtype /Link /Rect [0 0 1 1] /StructParent 7 >>"});
  // Sets up a clash: page 4, form 8 and annotation 9 now all claim key 7 in the one parent tree.
  doc->GetPage(1)->Dict()->PutInt("StructParents", 7);
  TpdfStructTree t(doc.get());
  auto* docElem = t.Root()->AddElement("Document");
  auto* a = docElem->AddElement("P");
  a->AddContent(0, 1, 0);
  a->AddContent(0, 3, 0);
  a->AddContent(1, 0, 0);  // another page: an MCR with its own Pg
  auto* b = docElem->AddElement("Figure");
  // The page is the one the form is drawn on, and 8 is the object number of the form that holds
  // the sequence.
  b->AddContent(0, 0, 8);  // inside the form
  // No text is set, only its presence, which must still be written as an empty Alt.
  b->SetHasAlt(true);
  auto* c = docElem->AddElement("Link");
  c->AddObject(0, 9);
  c->SetAlt("");
  auto* none = docElem->AddElement("Div");
  none->SetPageIndex(7);  // not a page: no Pg
  t.Save();

  // Looks the object up by its current number, so it works only after a save has given the element
  // one.
  auto dict = [&](TpdfStructElement* e) { return PdfCast<TpdfDict>(doc->GetObject(e->ObjNum())); };
  // Content on the element's own page is written as bare integers. Only the kid on the other page
  // needs a dictionary naming its page. A single kid, as in the Figure below, is written without
  // an array.
  EXPECT_EQ(PdfText(dict(a)->Get("K")), "[1 3 <</Type /MCR/Pg 4 0 R/MCID 0>>]");
  EXPECT_EQ(PdfText(dict(a)->Get("Pg")), "3 0 R");
  EXPECT_EQ(PdfText(dict(a)->Get("P")), std::to_string(docElem->ObjNum()) + " 0 R");
  EXPECT_EQ(PdfText(dict(b)->Get("K")), "<</Type /MCR/Pg 3 0 R/Stm 8 0 R/MCID 0>>");
  EXPECT_EQ(PdfText(dict(b)->Get("Alt")), "()");
  EXPECT_EQ(PdfText(dict(c)->Get("K")), "<</Type /OBJR/Pg 3 0 R/Obj 9 0 R>>");
  EXPECT_FALSE(dict(none)->Has("Pg"));
  EXPECT_FALSE(dict(none)->Has("K"));
  // The save also corrects the model: a page that does not exist is reset to none.
  EXPECT_EQ(none->PageIndex(), -1);
  EXPECT_EQ(PdfText(dict(docElem)->Get("P")), PdfText(doc->Catalog()->Get("StructTreeRoot")));

  // Form 8, page 4 and annotation 9 all claim 7: the first in key order (page 0 with
  // owner 8) keeps it, the others get new keys above the highest existing one.
  auto key = [&](TpdfObject* o, const char* k) { return doc->ResolveDict(o)->IntValue(k, -1); };
  EXPECT_EQ(key(doc->GetObject(3), "StructParents"), 8);
  EXPECT_EQ(key(doc->GetObject(8), "StructParents"), 7);
  EXPECT_EQ(key(doc->GetObject(4), "StructParents"), 9);
  EXPECT_EQ(key(doc->GetObject(9), "StructParent"), 10);
  // The highest key that existed is 7; the three new ones are 8, 9 and 10, so 11 is next.
  EXPECT_EQ(RootDict(*doc)->IntValue("ParentTreeNextKey", -1), 11);
  std::string ar = std::to_string(a->ObjNum()) + " 0 R", br = std::to_string(b->ObjNum()) + " 0 R",
              cr = std::to_string(c->ObjNum()) + " 0 R";
  // Key 7 is the form and leads to the Figure. Key 8 is the first page, whose MCIDs 1 and 3 belong
  // to the paragraph, with null in the gaps 0 and 2. Key 9 is the second page, and key 10 leads
  // straight to the link element, since an annotation has one owner and no array.
  EXPECT_EQ(ParentTreeText(*doc), "7: [" + br + "]; 8: [null " + ar + " null " + ar + "]; 9: [" + ar + "]; 10: " + cr + "; ");

  // A second save keeps every key and object number; with the page's content gone from the
  // tree, the page keeps an empty entry.
  int32_t numA = a->ObjNum();
  // Index 2 is the content on the second page, the only kid there. Its key 9 stays with an empty
  // array, because the page still carries that number.
  a->DeleteKid(2);
  t.Save();
  EXPECT_EQ(a->ObjNum(), numA);
  EXPECT_EQ(key(doc->GetObject(3), "StructParents"), 8);
  EXPECT_EQ(key(doc->GetObject(8), "StructParents"), 7);
  EXPECT_EQ(key(doc->GetObject(4), "StructParents"), 9);
  EXPECT_EQ(key(doc->GetObject(9), "StructParent"), 10);
  EXPECT_EQ(ParentTreeText(*doc), "7: [" + br + "]; 8: [null " + ar + " null " + ar + "]; 9: []; 10: " + cr + "; ");
  b->SetHasAlt(false);
  t.Save();
  EXPECT_FALSE(dict(b)->Has("Alt"));
}

TEST(StructTreeSave, NamespacesIdsAndRoleMap) {
  // Namespace 7 is known as an object; "urn:new" is not.
  auto doc = Doc({"BT ET"}, "/StructTreeRoot 6 0 R",
                 {"<< /Type /StructTreeRoot /Namespaces [7 0 R] /RoleMap << /Old /P >> /IDTree << /Names [(x) 6 0 R] >> >>",
                  "<< /Type /Namespace /NS (urn:known) >>"});
  TpdfStructTree t(doc.get());
  auto* a = t.Root()->AddElement("A");
  a->SetNamespace("urn:known");
  a->SetId("b-id");
  auto* b = t.Root()->AddElement("B");
  b->SetNamespace("urn:new");
  b->SetId("a-id");
  auto* c = t.Root()->AddElement("C");
  c->SetNamespace("urn:new");
  // The role map is written as it stands in the model, so clearing it drops Old from the file.
  t.RoleMap().clear();
  t.RoleMap()["Chapter"] = "Sect";
  t.Save();
  auto dict = [&](TpdfStructElement* e) { return PdfCast<TpdfDict>(doc->GetObject(e->ObjNum())); };
  EXPECT_EQ(PdfText(dict(a)->Get("NS")), "7 0 R");
  ASSERT_NE(PdfCast<TpdfRef>(dict(b)->Get("NS")), nullptr);
  // Two elements share the unknown namespace, and one object is made for it. It is appended after
  // the known one, which keeps its number 7.
  EXPECT_EQ(PdfText(dict(b)->Get("NS")), PdfText(dict(c)->Get("NS")));  // one new namespace object
  TpdfDict* root = RootDict(*doc);
  EXPECT_EQ(PdfText(root->Get("Namespaces")), "[7 0 R " + PdfText(dict(b)->Get("NS")) + "]");
  EXPECT_EQ(doc->ResolveDict(dict(b)->Get("NS"))->TextValue("NS", ""), "urn:new");
  EXPECT_EQ(PdfText(root->Get("RoleMap")), "<</Chapter /Sect>>");
  // The tree is built anew from the elements: the old entry x is gone, and the names are sorted,
  // so a-id comes first although its element is the second one.
  EXPECT_EQ(PdfText(root->Get("IDTree")), "<</Names [(a-id) " + std::to_string(b->ObjNum()) + " 0 R (b-id) " +
                                              std::to_string(a->ObjNum()) + " 0 R]>>");
  // Without IDs and roles both entries go.
  a->SetId("");
  b->SetId("");
  t.RoleMap().clear();
  t.Save();
  EXPECT_FALSE(root->Has("IDTree"));
  EXPECT_FALSE(root->Has("RoleMap"));
}

TEST(StructTreeSave, FailedSaveLeavesDocumentAsItWas) {
  auto doc = Doc({"BT ET"}, "/StructTreeRoot << /K 6 0 R >>", {"<< /S /P /K 0 >>", "<< /S /Span >>"});
  TpdfStructTree t(doc.get());
  // Taken before the edits, so a change left behind by the failed save would show as a difference.
  TBytes before = doc->SaveToBytes();
  t.Root()->Elements()[0]->AddElement("Span")->AddContent(4, 0, 0);  // page 5 does not exist
  t.Root()->Elements()[0]->Remove(false);
  // This content on page index 3 makes the save fail. The one added above went away with its
  // element, whose object 6 is now noted for deletion.
  t.Root()->AddElement("Sect")->AddContent(3, 0, 0);
  EXPECT_THROW(t.Save(), EpdfError);
  // Equal but for the file identifier, which every save makes anew.
  auto withoutId = [](const TBytes& b) {
    std::string s = ToString(b);
    // Cuts the file at its identifier. All objects come before that point, so they are still
    // compared.
    return s.substr(0, s.find("/ID ["));
  };
  EXPECT_EQ(withoutId(doc->SaveToBytes()), withoutId(before));
  // The noted deletion must not have been carried out when the save threw.
  EXPECT_NE(doc->GetObject(6), nullptr);
}

// ---------------------------------------------------------------------------------------
// Round trips judged by poppler and qpdf

namespace {

// A tagged two-page file written by hand: role-mapped and inline elements, an MCR into a
// form XObject, an object reference to a link annotation, Alt, ActualText, Lang and ID.
std::string TaggedFile(bool AInlineSpan) {
  // The strings below give 3 and 4 as pages, 6 and 7 as their contents, 8 as the form, 9 as the
  // tree root, 10 to 16 as elements, 17 to 19 as the parent tree, 20 as the annotation and 21 as
  // the Span. Each reference and each key depends on this order.
  std::string p0 =
      "BT /F1 12 Tf 72 700 Td /H1 <</MCID 0>> BDC (Chapter One) Tj EMC 0 -20 Td /P <</MCID 1>> BDC "
      "(First paragraph) Tj EMC 0 -20 Td /Span <</MCID 2>> BDC (inline span) Tj EMC ET\n"
      "/Figure <</MCID 3>> BDC 1 0 0 rg 72 500 100 50 re f EMC\n"
      "q 1 0 0 1 72 300 cm /Fm Do Q\n"
      "BT /F1 12 Tf 72 400 Td /Link <</MCID 4>> BDC (Click here) Tj EMC ET\n"
      "/Artifact BMC BT /F1 8 Tf 72 30 Td (Page 1) Tj ET EMC";
  std::string p1 = "BT /F1 12 Tf 72 700 Td /P <</MCID 0>> BDC (Second page) Tj EMC ET";
  std::string form = "BT /F1 10 Tf 0 0 Td /P <</MCID 0>> BDC (Inside the form) Tj EMC ET";
  // AInlineSpan chooses how the Span hangs below Para: as a dictionary inside K or as a reference
  // to object 21. In the inline case object 21 is still in the file, but K does not point to it.
  return MakePdf({
      "<< /Type /Catalog /Pages 2 0 R /StructTreeRoot 9 0 R /MarkInfo << /Marked true >> /Lang (de) >>",
      "<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 2 >>",
      "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 600 800] /Resources << /Font << /F1 5 0 R >> "
      "/XObject << /Fm 8 0 R >> >> /Contents 6 0 R /StructParents 0 /Annots [20 0 R] >>",
      "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 600 800] /Resources << /Font << /F1 5 0 R >> >> "
      "/Contents 7 0 R /StructParents 1 >>",
      "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>",
      Stream("", p0),
      Stream("", p1),
      Stream("/Type /XObject /Subtype /Form /BBox [0 0 300 50] /StructParents 2 /Resources << /Font << /F1 5 0 R >> >>",
             form),
      "<< /Type /StructTreeRoot /K 10 0 R /ParentTree 19 0 R /ParentTreeNextKey 4 /RoleMap << /Para /P >> >>",
      "<< /Type /StructElem /S /Document /P 9 0 R /K [11 0 R 12 0 R 13 0 R 14 0 R 15 0 R 16 0 R] >>",
      "<< /Type /StructElem /S /H1 /P 10 0 R /Pg 3 0 R /K 0 /ID (h1) /T (Heading) >>",
      std::string("<< /Type /StructElem /S /Para /P 10 0 R /Pg 3 0 R /K [1 ") +
          (AInlineSpan ? "<< /Type /StructElem /S /Span /P 12 0 R /Pg 3 0 R /K 2 /E (span) >>" : "21 0 R") + "] >>",
      "<< /Type /StructElem /S /Figure /P 10 0 R /Pg 3 0 R /Alt (A red box) /K 3 /A << /O /Layout /BBox [72 500 172 550] >> >>",
      "<< /Type /StructElem /S /P /P 10 0 R /Pg 3 0 R /K << /Type /MCR /Pg 3 0 R /Stm 8 0 R /MCID 0 >> >>",
      "<< /Type /StructElem /S /Link /P 10 0 R /Pg 3 0 R /K [4 << /Type /OBJR /Obj 20 0 R >>] >>",
      "<< /Type /StructElem /S /P /P 10 0 R /Pg 4 0 R /K 0 /ActualText (Replaced) /Lang (en) >>",
      "[11 0 R 12 0 R 12 0 R 13 0 R 15 0 R]",
      "[16 0 R]",
      "<< /Nums [0 17 0 R 1 18 0 R 2 [14 0 R] 3 15 0 R] >>",
      "<< /Type /Annot /Subtype /Link /Rect [72 395 150 415] /StructParent 3 /Border [0 0 0] "
      "/A << /S /URI /URI (http://example.com/) >> >>",
      "<< /Type /StructElem /S /Span /P 12 0 R /Pg 3 0 R /K 2 /E (span) >>",
  });
}

// Holds what poppler prints for one file: the plain structure and the structure with its text.
struct TOracle {
  std::string Struct, StructText;
};

// A full save renumbers objects: "Object 20 0" lines are compared without their numbers.
std::string WithoutObjectNumbers(std::string s) {
  size_t pos = 0;
  while ((pos = s.find("Object ", pos)) != std::string::npos) {
    size_t end = s.find('\n', pos);
    // Removes the rest of the line after the word, so "Object 20 0" becomes "Object". On a last
    // line without a newline the length is far too large, and replace then stops at the end of the
    // string.
    s.replace(pos + 6, end - pos - 6, "");
    pos += 6;
  }
  return s;
}

TOracle Poppler(const std::string& path) {
  TRunResult s = RunProgram({"pdfinfo", "-struct", path});
  TRunResult t = RunProgram({"pdfinfo", "-struct-text", path});
  EXPECT_EQ(s.ExitCode, 0) << s.Output;
  EXPECT_EQ(t.ExitCode, 0) << t.Output;
  return {WithoutObjectNumbers(s.Output), WithoutObjectNumbers(t.Output)};
}

void ExpectQpdfClean(const std::string& path) {
  TRunResult r = RunProgram({"qpdf", "--check", path});
  EXPECT_EQ(r.ExitCode, 0) << r.Output;
}

// Loads the file, saves its structure tree unchanged and writes the document again.
std::string RoundTrip(const std::string& in, const TTempDir& dir, const std::string& name,
                      std::vector<std::string>* types = nullptr) {
  auto doc = TpdfDocument::LoadFromFile(in);
  {
    TpdfStructTree t(doc.get());
    EXPECT_TRUE(t.Warnings().empty());
    // Taken before the save, so it shows the tree as it was loaded from the input.
    if (types) *types = Types(t);
    t.Save();
  }
  std::string out = dir.File(name);
  doc->SaveToFile(out);
  return out;
}

// Writes the document, which qpdf must find clean and whose tree poppler must show as
// expected, and checks that a load and save of that file changes nothing poppler sees.
void ExpectSavedTree(TpdfDocument& doc, const std::string& expected) {
  TTempDir dir;
  std::string a = dir.File("a.pdf");
  doc.SaveToFile(a);
  ExpectQpdfClean(a);
  TOracle first = Poppler(a);
  // Compares the text form with what the caller expects. The second file is then compared with the
  // first one, so a loss in the round trip is told apart from a wrong first save.
  EXPECT_EQ(first.StructText, expected) << first.StructText;
  std::string b = RoundTrip(a, dir, "b.pdf");
  TOracle second = Poppler(b);
  EXPECT_EQ(second.Struct, first.Struct);
  EXPECT_EQ(second.StructText, first.StructText);
  ExpectQpdfClean(b);
}

}  // namespace

TEST(StructTreeOracle, HandMadeFileSurvivesLoadAndSave) {
  ZEF_REQUIRE_TOOLS("pdfinfo", "qpdf");
  TTempDir dir;
  std::string x = dir.File("x.pdf");
  WriteText(x, TaggedFile(false));
  TOracle before = Poppler(x);
  // Makes sure that poppler reads the hand-written file at all. Otherwise two equal but empty
  // outputs would let the comparison below pass.
  ASSERT_NE(before.StructText.find("Chapter One"), std::string::npos) << before.StructText;
  ASSERT_NE(before.StructText.find("Inside the form"), std::string::npos) << before.StructText;
  ASSERT_EQ(before.StructText.find("Error"), std::string::npos) << before.StructText;
  std::vector<std::string> types1, types2;
  std::string y = RoundTrip(x, dir, "y.pdf", &types1);
  TOracle after = Poppler(y);
  EXPECT_EQ(after.Struct, before.Struct);
  EXPECT_EQ(after.StructText, before.StructText);
  ExpectQpdfClean(y);
  // Our own reader sees the same tree again, and a second round trip changes nothing.
  std::string z = RoundTrip(y, dir, "z.pdf", &types2);
  EXPECT_EQ(types1, types2);
  // The types are those stored in the file: Para appears under its own name and not as the P that
  // the role map gives it.
  EXPECT_EQ(types1, (std::vector<std::string>{"Document", "H1", "Para", "Span", "Figure", "P", "Link", "P"}));
  TOracle again = Poppler(z);
  EXPECT_EQ(again.Struct, before.Struct);
  EXPECT_EQ(again.StructText, before.StructText);
}

TEST(StructTreeOracle, InlineElementsBecomeObjects) {
  ZEF_REQUIRE_TOOLS("pdfinfo");
  // Poppler skips element dictionaries given inline; the save makes them objects.
  TTempDir dir;
  std::string x = dir.File("x.pdf");
  WriteText(x, TaggedFile(true));
  EXPECT_EQ(Poppler(x).StructText.find("inline span"), std::string::npos);
  // After the save the Span is an object of its own, so poppler now lists it with its text.
  TOracle after = Poppler(RoundTrip(x, dir, "y.pdf"));
  EXPECT_NE(after.StructText.find("    Span (inline)\n      \"inline span\"\n"), std::string::npos) << after.StructText;
  EXPECT_EQ(after.StructText.find("Error"), std::string::npos) << after.StructText;
}

TEST(StructTreeOracle, TreeBuiltThroughTheModel) {
  ZEF_REQUIRE_TOOLS("pdfinfo", "qpdf");
  // The hand-made content, but no structure: the tree is built through the model.
  std::string content =
      "BT /F1 12 Tf 72 700 Td /H1 <</MCID 0>> BDC (Report) Tj EMC 0 -20 Td /P <</MCID 1>> BDC (Body) Tj EMC "
      "0 -20 Td /P <</MCID 2>> BDC (more body) Tj EMC ET";
  auto doc = Doc({content, "BT /F1 12 Tf 72 700 Td /P <</MCID 0>> BDC (Page two) Tj EMC ET"}, "");
  {
    TpdfStructTree t(doc.get());
    auto* d = t.Root()->AddElement("Document");
    auto* h = d->AddElement("Heading");
    h->AddContent(0, 0, 0);
    h->SetId("top");
    // Poppler resolves the role, which is why the expected output names this element H1.
    t.RoleMap()["Heading"] = "H1";
    auto* p = d->AddElement("P");
    p->AddContent(0, 1, 0);
    p->AddContent(0, 2, 0);
    p->AddContent(1, 0, 0);
    p->SetLang("en");
    // Index 1 puts the table between the heading and the paragraph, although it is added last; the
    // expected output has it there.
    auto* table = d->AddElement("Table", 1);
    table->AddElement("TR")->AddElement("TH")->SetAttribute("Table", "Scope", std::make_unique<TpdfName>("Column"));
    // The text is found before anything is saved, because it comes from the page contents and the
    // kids in the model. It runs on over both pages.
    EXPECT_EQ(t.ElementText(p, 0), "Body more body Page two");
    t.Save();
  }
  ExpectSavedTree(*doc,
                  "Document\n  H1 <top> (block)\n    \"Report\"\n  Table (block)\n    TR\n      TH:\n         /Scope /Column\n"
                  "  P (block)\n    \"Body\"\n    \"more body\"\n    \"Page two\"\n");
}

// ---------------------------------------------------------------------------------------
// Canvas tagging and artifacts

namespace {

// The canvas test embeds this font and requires the file to be present.
const char* const kDejaVuSans = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

// Shows what the canvas has written so far, which also works before Finish.
std::string CanvasText(const TpdfCanvas& c) { return ToString(c.ContentBytes()); }

}  // namespace

TEST(CanvasTagging, SequencesAndMcids) {
  // Page 0 without marked content, page 1 with MCIDs up to 4.
  auto doc = Doc({"BT ET", "/P <</MCID 4>> BDC EMC /P <</MCID 2>> BDC EMC"}, "");
  TpdfStructTree t(doc.get());
  auto* para = t.Root()->AddElement("Document")->AddElement("P");
  auto* head = para->Parent()->AddElement("My Head");
  TpdfWriterFonts fonts;
  // Without this query the page would first be analysed after the drawing, and the test could not
  // show that Finish drops the cached result.
  EXPECT_TRUE(t.ContentKeys(0).empty());  // cached before the canvas writes
  {
    TpdfCanvas c(&fonts, doc->GetPage(0));
    // Opening a tag takes the next free MCID of the page and adds it as content to the element, so
    // tree and page content stay in step.
    c.BeginTag(para);
    c.Rectangle(TpdfRect::Create(10, 10, 20, 20), true, false);
    c.EndTag();
    c.BeginTag(head);
    c.BeginArtifact("");
    c.EndArtifact();
    c.BeginArtifact("Page Number");
    // This closes the artifact opened last, and the EndArtifact after it closes the tag of head.
    // What matters is that the number of ends equals the number of begins; one more end throws.
    c.EndTag();  // one counter for both kinds
    c.EndArtifact();
    EXPECT_THROW(c.EndTag(), EpdfError);
    std::string text = CanvasText(c);
    EXPECT_NE(text.find("/P <</MCID 0>> BDC\n"), std::string::npos) << text;
    // The blank in the type name has to be written as #20, since a PDF name ends at white space.
    EXPECT_NE(text.find("/My#20Head <</MCID 1>> BDC\n/Artifact BMC\nEMC\n/Artifact <</Type /Page#20Number>> BDC\nEMC\nEMC\n"),
              std::string::npos)
        << text;
    c.BeginTag(para);
    // The refused Finish leaves the canvas usable: after the tag is closed, the second call
    // succeeds.
    EXPECT_THROW(c.Finish(), EpdfError);
    c.EndTag();
    c.Finish();
  }
  // The page is analysed again after Finish; empty sequences are known too.
  EXPECT_EQ(t.ContentKeys(0), (std::vector<int64_t>{0, 1, 2}));
  // Sequence 1 painted nothing, so its bounds are empty although its key is known.
  ExpectRect(t.ContentBounds(0, 1, 0), 0, 0, 0, 0, "a sequence of artifacts only");
  ExpectRect(t.ContentBounds(0, 0, 0), 10, 10, 20, 20, "tagged rectangle");
  {
    // A second canvas on the same page continues the numbers; the other page starts above 4.
    TpdfCanvas c(&fonts, doc->GetPage(0));
    c.BeginTag(head);
    c.EndTag();
    EXPECT_NE(CanvasText(c).find("<</MCID 3>>"), std::string::npos);
    // Both canvases are open at the same time. Each page has its own numbering, so 3 and 5 do not
    // influence each other.
    TpdfCanvas d(&fonts, doc->GetPage(1));
    d.BeginTag(head);
    d.EndTag();
    EXPECT_NE(CanvasText(d).find("<</MCID 5>>"), std::string::npos);
    EXPECT_THROW(d.BeginTag(nullptr), EpdfError);
    EXPECT_THROW(d.BeginTag(t.Root()), EpdfError);
    c.Finish();
    d.Finish();
  }
  // The head received the numbers 1 and 3 on the first page and 5 on the second, so the paragraph
  // still has its two kids.
  ASSERT_EQ(para->KidCount(), 2);
  EXPECT_EQ(para->Kids(1)->Mcid(), 2);
  EXPECT_EQ(para->Kids(1)->PageIndex(), 0);
  EXPECT_EQ(para->Kids(1)->Owner(), 0);

  // Forms take artifacts, unclosed even, but no tags.
  auto form = TpdfCanvas::CreateForm(&fonts, doc.get(), TpdfRect::Create(0, 0, 10, 10));
  EXPECT_THROW(form->BeginTag(para), EpdfError);
  try {
    form->BeginTag(para);
  } catch (const EpdfError& e) {
    EXPECT_EQ(e.Message(), "Tags nur auf Seiten, nicht in Form-XObjects.");
  }
  // Unlike a tag on a page, an open artifact does not stop the form from being finished.
  form->BeginArtifact("Background");
  EXPECT_GT(form->FinishForm(), 0);
}

TEST(CanvasTagging, TaggedTextJudgedByPoppler) {
  ZEF_REQUIRE_TOOLS("pdfinfo", "qpdf");
  ZEF_REQUIRE_FILES(kDejaVuSans);
  auto doc = TpdfDocument::Create();
  doc->InsertPage(-1, TpdfRect::Create(0, 0, 595, 842));
  doc->InsertPage(-1, TpdfRect::Create(0, 0, 595, 842));
  TpdfStructTree t(doc.get());
  auto* d = t.Root()->AddElement("Document");
  auto* h = d->AddElement("H1");
  auto* p = d->AddElement("P");
  auto* fig = d->AddElement("Figure");
  fig->SetAlt("Ein Kasten");
  TpdfWriterFonts fonts;
  TpdfWriterFont* font = fonts.FromFile(kDejaVuSans, 0);
  // The paragraph is tagged once on each page, so it ends up with one sequence per page, and its
  // text continues from the first to the second.
  for (int32_t page = 0; page < 2; ++page) {
    TpdfCanvas c(&fonts, doc->GetPage(page));
    c.SetFont(font, 12);
    if (page == 0) {
      c.BeginTag(h);
      c.Text(72, 760, "Überschrift");
      c.EndTag();
    }
    c.BeginTag(p);
    c.Text(72, 700, page == 0 ? "Erster Absatz" : "geht weiter");
    c.EndTag();
    if (page == 0) {
      c.BeginTag(fig);
      c.Rectangle(TpdfRect::Create(72, 500, 172, 550), true, false);
      c.EndTag();
    }
    // The page number is an artifact and must not appear in the expected structure below.
    c.BeginArtifact("Pagination");
    c.Text(290, 30, "Seite " + std::to_string(page + 1));
    c.EndArtifact();
    c.Finish();
  }
  // Runs after both canvases are finished, and before the text is read back and the document is
  // saved.
  fonts.Finish();
  // The Figure contains only a painted rectangle and adds neither text nor a blank.
  EXPECT_EQ(t.ElementText(d, 0), "Überschrift Erster Absatz geht weiter");
  t.Save();
  ExpectSavedTree(*doc,
                  "Document\n  H1 (block)\n    \"Überschrift\"\n  P (block)\n    \"Erster Absatz\"\n    \"geht weiter\"\n"
                  "  Figure\n    \"\"\n");
}

}  // namespace zefPdf_StructTree_test
