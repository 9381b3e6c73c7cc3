// PDF/UA-1 content scan, annotation, media clip and form checks: each rule with a passing
// and a failing fixture, and the hostile graphs they must survive.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "pdf/access/zefPdf.PdfUAValidate.h"
#include "pdf/core/zefPdf.Document.h"
#include "tests/common/TestSupport.h"

namespace zefPdf_PdfUAValidate_Content_test {

using namespace zef::test;

namespace {

// Wraps data as a PDF stream object. Callers pass bare dictionary entries without the angle
// brackets, so an empty dict is fine and several entries can be chained in one string.
std::string Stream(const std::string& dict, const std::string& data) {
  // /Length is taken from the data itself, so a case can change its content freely. The newline
  // before endstream is not counted: "/Fm Do" gives /Length 6.
  return "<< " + dict + " /Length " + std::to_string(data.size()) + " >>\nstream\n" + data + "\nendstream";
}

// 1 catalog, 2 pages, 3 page (StructParents 0), 4 its content, 5 StructTreeRoot, 6 Document,
// 7 P, 8 form Fm, 9 image Im, 10 P outside the tree, 11-15 Link, Annot, Form, Annot with Alt,
// Link with Alt; the case's objects from 16. Parent tree: 0 -> [7 10], 1 -> 7, 4 to 8 -> 11 to 15.
struct TCase {
  // The cases fill this struct by position, so the order of the fields matters. A new field
  // belongs at the end with a default, or every longer initialiser in the table shifts.
  const char* Name;
  std::string Content;
  // An id left out means that no finding is expected. Only ids listed in kIds can be matched; any
  // other id here makes the case fail, as Found drops it.
  std::map<std::string, int> Expected;  // rule id -> count, among the ids this file is about
  // False removes /Lang from the catalog, so that the language has to come from the element, the
  // marked content sequence or nowhere.
  bool CatalogLang = true;
  // A case that sets this replaces the default instead of adding to it. Cases with /Annots
  // therefore repeat /Tabs /S, unless the tab order is what they test.
  std::string PageExtra = "/Tabs /S";
  // The first entry becomes object 16, the second 17 and so on; references in the other fields
  // rely on that.
  std::vector<std::string> More;
  // Extra dictionary entries for form 8, such as its /Resources or /StructParents. The form's
  // operators only matter when a content stream draws it, but its resources can be reached from
  // the page without that.
  std::string FormDict;
  std::string FormContent;
  std::string CatalogExtra;
  // Goes into P element 7, the one that MCID 0 on the page leads to.
  std::string ElemExtra;
};

// Turns a case into a complete one-page PDF. The fixed objects are the same for all cases, so a
// finding comes from what the case adds or leaves out.
std::string Build(const TCase& c) {
  // The position in this vector is the object number minus one, so inserting or removing an entry
  // breaks the references here and in the cases. Key 0 of the parent tree holds an array indexed
  // by MCID: MCID 0 gives element 7, MCID 1 gives element 10, which has no parent and is in no /K.
  // The other keys serve /StructParent of annotations, so /StructParent 5 means Annot element 12.
  std::vector<std::string> objs = {
      "<< /Type /Catalog /Pages 2 0 R /StructTreeRoot 5 0 R " + std::string(c.CatalogLang ? "/Lang (de-DE) " : "") +
          c.CatalogExtra + " >>",
      "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
      "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Contents 4 0 R /StructParents 0 /Resources << /XObject "
      "<< /Fm 8 0 R /Im 9 0 R >> /Properties << /PR << /MCID 0 >> >> >> " + c.PageExtra + " >>",
      Stream("", c.Content),
      "<< /Type /StructTreeRoot /K 6 0 R /ParentTree << /Nums [0 [7 0 R 10 0 R] 1 7 0 R 4 11 0 R 5 12 0 R 6 13 0 R "
      "7 14 0 R 8 15 0 R] >> >>",
      "<< /Type /StructElem /S /Document /P 5 0 R /K [7 0 R 11 0 R 12 0 R 13 0 R 14 0 R 15 0 R] >>",
      "<< /Type /StructElem /S /P /P 6 0 R /K 0 /Pg 3 0 R " + c.ElemExtra + " >>",
      Stream("/Type /XObject /Subtype /Form /BBox [0 0 10 10] " + c.FormDict, c.FormContent),
      Stream("/Type /XObject /Subtype /Image /Width 1 /Height 1 /ColorSpace /DeviceGray /BitsPerComponent 8", "\x80"),
      "<< /Type /StructElem /S /P >>",
      "<< /Type /StructElem /S /Link /P 6 0 R >>",
      "<< /Type /StructElem /S /Annot /P 6 0 R >>",
      "<< /Type /StructElem /S /Form /P 6 0 R >>",
      "<< /Type /StructElem /S /Annot /P 6 0 R /Alt (Beschreibung) >>",
      "<< /Type /StructElem /S /Link /P 6 0 R /Alt (Beschreibung) >>",
  };
  // Must come after the fifteen fixed objects, which is what makes the case's numbering start at
  // 16.
  objs.insert(objs.end(), c.More.begin(), c.More.end());
  return MakePdf(objs);
}

// Findings outside this list are ignored, because the bare fixture leaves out things other rules
// may ask for, such as /Metadata in the catalog. A case for a new rule needs its id here; without
// it a passing case would prove nothing.
const char* const kIds[] = {"7.1-1",     "7.1-2",     "7.1-3",      "7.2-24",     "7.2-25",     "7.2-29",
                            "7.2-30",    "7.2-31",    "7.2-32",     "7.2-34",     "7.15-1",     "7.18.1-1",
                            "7.18.1-2",  "7.18.1-3",  "7.18.2-1",   "7.18.3-1",   "7.18.4-1",   "7.18.5-1",
                            "7.18.5-2",  "7.18.8-1",  "7.18.6.2-1", "7.18.6.2-2", "7.20-2"};

// Runs the whole validator on the PDF bytes and reduces its issues to rule id and count. With
// messages given, the text of each kept issue is stored under the same id.
std::map<std::string, int> Found(const std::string& pdf, std::map<std::string, std::string>* messages = nullptr) {
  auto doc = TpdfDocument::LoadFromBytes(ToBytes(pdf));
  std::map<std::string, int> out;
  for (const TpdfAIssue& i : PdfValidateUA1(doc.get())) {
    // Clause "7.18.1" with test 2 becomes "7.18.1-2", the spelling used in kIds and in the cases.
    const std::string id = i.Clause + "-" + std::to_string(i.Test);
    if (std::find(std::begin(kIds), std::end(kIds), id) == std::end(kIds)) continue;
    // The count is the issue's own tally and is assigned, not added up: an id that came in two
    // issues would keep only the last count.
    out[id] = i.Count;
    if (messages) (*messages)[id] = i.Message;
  }
  return out;
}

// The rectangle lies well inside the 200 by 200 page. The case with a note outside the page writes
// its own dictionary, as its rectangle starts at x = 200, right on the edge.
std::string Annot(const std::string& body) { return "<< /Type /Annot /Rect [10 10 20 20] " + body + " >>"; }

}  // namespace

// Each case isolates one condition, often next to a twin that differs in one detail. A link
// without /Contents breaks 7.18.5-2 and 7.18.1-2; pointing it at element 15, which has /Alt,
// clears only the second.
TEST(PdfUAValidateContent, RulesTable) {
  // The trailing newline keeps ET apart from an EMC appended directly after it.
  const std::string tj = "BT (x) Tj ET\n";
  // Some counts need tracing. The form with /StructParents is drawn three times and expects 2, as
  // the first drawing is allowed. /PR resolves through the page's /Properties to MCID 0, so that
  // text is tagged. The trap network has neither /StructParent nor /Contents and so breaks two
  // general annotation rules besides its own. /F 2 sets the Hidden flag, which exempts a note that
  // would otherwise lack both tag and description. The widget without /TU takes its field name
  // from the parent field in the twin case.
  std::vector<TCase> cases = {
      {"untagged text without language", tj, {{"7.1-3", 1}, {"7.2-34", 1}}, false},
      {"untagged text, catalog language", tj, {{"7.1-3", 1}}},
      {"tagged text", "/P <</MCID 0>> BDC " + tj + "EMC", {}, false, "", {}, "", "", "", "/Lang (de)"},
      {"tagged text, language on the sequence", "/P <</MCID 0 /Lang (de)>> BDC " + tj + "EMC", {}, false},
      {"tagged text without any language", "/P <</MCID 0>> BDC " + tj + "EMC", {{"7.2-34", 1}}, false},
      {"named properties", "/P /PR BDC " + tj + "EMC", {}},
      {"element outside the tree", "/P <</MCID 1>> BDC " + tj + "EMC", {{"7.1-3", 1}}},
      {"artifact", "/Artifact BMC 0 0 5 5 re f EMC", {}},
      {"artifact in tagged content", "/P <</MCID 0>> BDC /Artifact BMC 0 0 5 5 re f EMC EMC", {{"7.1-1", 1}, {"7.1-2", 1}}},
      {"tagged content in an artifact", "/Artifact BMC /P <</MCID 0>> BDC 0 0 5 5 re f EMC EMC", {{"7.1-2", 1}}},
      {"never balanced", "/P <</MCID 0>> BDC /P <</MCID 0>> BDC 0 0 5 5 re f EMC", {{"7.1-3", 1}}},
      {"extra EMC", "/Artifact BMC 0 0 5 5 re f EMC EMC EMC", {}},
      {"image outside tagged content", "/Im Do 0 0 m 5 5 l 0 0 5 5 re n", {{"7.1-3", 1}}},
      {"Span texts without language", "/Span <</ActualText (a) /Alt (b) /E (c)>> BDC EMC",
       {{"7.2-30", 1}, {"7.2-31", 1}, {"7.2-32", 1}}, false},
      {"invalid language", "/Span <</Lang (1x)>> BDC EMC", {{"7.2-29", 1}}},
      // An appearance is no tagged content, but its marked content names languages as well.
      {"invalid language in an annotation appearance", "", {{"7.2-29", 1}}, true, "/Tabs /S /Annots [16 0 R]",
       {Annot("/Subtype /Text /Contents (N) /StructParent 5 /AP << /N 17 0 R >>"),
        Stream("/Type /XObject /Subtype /Form /BBox [0 0 10 10] /Resources << /Properties << /L << /Lang (portugues-pt) >> >> >>",
               "/Span /L BDC EMC")}},
      {"valid language in an annotation appearance", "", {}, true, "/Tabs /S /Annots [16 0 R]",
       {Annot("/Subtype /Text /Contents (N) /StructParent 5 /AP << /N 17 0 R >>"),
        Stream("/Type /XObject /Subtype /Form /BBox [0 0 10 10]", "/Span <</Lang (pt-PT)>> BDC 0 0 1 1 re f EMC")}},
      // Tiling patterns and Type 3 glyphs reached from a form's resources name languages too.
      {"invalid language in a tiling pattern", "", {{"7.2-29", 1}}, true, "/Tabs /S",
       {Stream("/PatternType 1 /PaintType 1 /TilingType 1 /BBox [0 0 1 1] /XStep 1 /YStep 1", "/Span <</Lang (1x)>> BDC 0 0 1 1 re f EMC")},
       "/Resources << /Pattern << /P1 16 0 R >> >>", "0 0 1 1 re f"},
      {"valid language in a tiling pattern", "", {}, true, "/Tabs /S",
       {Stream("/PatternType 1 /PaintType 1 /TilingType 1 /BBox [0 0 1 1] /XStep 1 /YStep 1", "/Span <</Lang (pt-PT)>> BDC EMC")},
       "/Resources << /Pattern << /P1 16 0 R >> >>", "0 0 1 1 re f"},
      {"invalid language in a Type 3 glyph, named in the font's resources", "", {{"7.2-29", 1}}, true, "/Tabs /S",
       {"<< /Type /Font /Subtype /Type3 /FontBBox [0 0 1 1] /FontMatrix [1 0 0 1 0 0] /CharProcs << /a 17 0 R >> "
        "/Encoding << /Differences [97 /a] >> /FirstChar 97 /LastChar 97 /Widths [1] "
        "/Resources << /Properties << /L << /Lang (portugues-pt) >> >> >> >>",
        Stream("", "1 0 d0 /Span /L BDC EMC")},
       "/Resources << /Font << /T3 16 0 R >> >>", "0 0 1 1 re f"},
      {"form with StructParents drawn three times", "/Artifact BMC /Fm Do /Fm Do /Fm Do EMC", {{"7.20-2", 2}}, true,
       "/Tabs /S", {}, "/StructParents 3", "0 0 1 1 re f"},
      {"form text in a sequence with language", "/P <</MCID 0 /Lang (de)>> BDC /Fm Do EMC", {{"7.2-34", 1}}, false,
       "/Tabs /S", {}, "/Resources << >>", tj},
      {"form drawing itself", "/P <</MCID 0>> BDC /Fm Do EMC", {}, true, "/Tabs /S", {},
       "/Resources << /XObject << /Fm 8 0 R >> >>", "/Fm Do 0 0 1 1 re f"},
      // Annotations.
      {"text note in Annot with Contents", "", {}, true, "/Tabs /S /Annots [16 0 R]",
       {Annot("/Subtype /Text /Contents (Notiz) /StructParent 5")}},
      {"annotations without /Tabs /S", "", {{"7.18.3-1", 1}}, true, "/Tabs /R /Annots [16 0 R]",
       {Annot("/Subtype /Text /Contents (Notiz) /StructParent 5")}},
      {"no dictionaries in /Annots", "", {}, true, "/Annots [1]"},
      {"text note with the element's Alt", "", {}, true, "/Tabs /S /Annots [16 0 R]", {Annot("/Subtype /Text /StructParent 7")}},
      {"text note without description", "", {{"7.18.1-2", 1}}, true, "/Tabs /S /Annots [16 0 R]",
       {Annot("/Subtype /Text /StructParent 5")}},
      {"text note untagged", "", {{"7.18.1-1", 1}}, true, "/Tabs /S /Annots [16 0 R]", {Annot("/Subtype /Text /Contents (N)")}},
      {"hidden note", "", {}, true, "/Tabs /S /Annots [16 0 R]", {Annot("/Subtype /Text /F 2")}},
      {"note outside the page", "", {}, true, "/Tabs /S /Annots [16 0 R]",
       {"<< /Type /Annot /Subtype /Text /Rect [200 10 220 20] >>"}},
      {"link without Contents", "", {{"7.18.5-2", 1}, {"7.18.1-2", 1}}, true, "/Tabs /S /Annots [16 0 R]",
       {Annot("/Subtype /Link /StructParent 4")}},
      {"link with Alt, without Contents", "", {{"7.18.5-2", 1}}, true, "/Tabs /S /Annots [16 0 R]",
       {Annot("/Subtype /Link /StructParent 8")}},
      {"link outside a Link element", "", {{"7.18.5-1", 1}}, true, "/Tabs /S /Annots [16 0 R]",
       {Annot("/Subtype /Link /Contents (Mehr)")}},
      {"widget kid, parent field with TU", "", {}, true, "/Tabs /S /Annots [16 0 R]",
       {Annot("/Subtype /Widget /Parent 17 0 R /StructParent 6"), "<< /T (Feld) /TU (Name) /Kids [16 0 R] >>"}},
      {"widget without TU in a P", "", {{"7.18.1-3", 1}, {"7.18.4-1", 1}}, true, "/Tabs /S /Annots [16 0 R]",
       {Annot("/Subtype /Widget /T (Feld) /StructParent 1")}},
      {"trap network", "", {{"7.18.2-1", 1}, {"7.18.1-1", 1}, {"7.18.1-2", 1}}, true, "/Tabs /S /Annots [16 0 R]",
       {Annot("/Subtype /TrapNet")}},
      {"printer mark tagged", "", {{"7.18.8-1", 1}}, true, "/Tabs /S /Annots [16 0 R]",
       {Annot("/Subtype /PrinterMark /Contents (M) /StructParent 1")}},
      {"Contents without language", "", {{"7.2-24", 1}}, false, "/Tabs /S /Annots [16 0 R]",
       {Annot("/Subtype /Text /Contents (Notiz) /StructParent 5")}},
      {"media clip complete", "", {}, true, "/Tabs /S /Annots [16 0 R]",
       {Annot("/Subtype /Screen /Contents (Film) /StructParent 5 /AA << /PO << /S /Rendition /R << /S /MR /C << /S /MCD "
              "/CT (video/mp4) /Alt [(en) (Film)] >> >> >> >>")}},
      {"media clip, empty Alt text, no CT", "", {{"7.18.6.2-1", 1}, {"7.18.6.2-2", 1}}, true, "/Tabs /S /Annots [16 0 R]",
       {Annot("/Subtype /Screen /Contents (Film) /StructParent 5 /A << /S /Rendition /R << /S /MR /C << /S /MCD "
              "/Alt [(en) ()] >> >> >>")}},
      {"media clip only through Next", "", {}, true, "/Tabs /S /Annots [16 0 R]",
       {Annot("/Subtype /Screen /Contents (Film) /StructParent 5 /A << /S /URI /URI (x) /Next << /S /MCD >> >>")}},
      // Forms.
      {"field TU without language", "", {{"7.2-25", 1}}, false, "", {"<< /T (Feld) /TU (Name) >>"}, "", "",
       "/AcroForm << /Fields [16 0 R] >>"},
      {"field TU, catalog language", "", {}, true, "", {"<< /T (Feld) /TU (Name) >>"}, "", "",
       "/AcroForm << /Fields [16 0 R] >>"},
      {"dynamic XFA", "", {{"7.15-1", 1}}, true, "", {Stream("", "<acrobat7><dynamicRender>required</dynamicRender>")},
       "", "", "/AcroForm << /Fields [] /XFA [(config) 16 0 R] >>"},
      {"XFA without acrobat7", "", {}, true, "", {Stream("", "<dynamicRender>required</dynamicRender>")}, "", "",
       "/AcroForm << /Fields [] /XFA [(config) 16 0 R] >>"},
      {"dynamic XFA with blanks in the tag", "", {{"7.15-1", 1}}, true, "",
       {Stream("", "<acrobat7><dynamicRender >\n required </dynamicRender >")}, "", "",
       "/AcroForm << /Fields [] /XFA [(config) 16 0 R] >>"},
      {"static XFA", "", {}, true, "", {Stream("", "<acrobat7><dynamicRenderMode>required</dynamicRenderMode><dynamicRender/>")},
       "", "", "/AcroForm << /Fields [] /XFA [(config) 16 0 R] >>"},
  };
  for (const TCase& c : cases) {
    // All cases fail at the same source line, so the name is what tells them apart.
    SCOPED_TRACE(c.Name);
    std::map<std::string, std::string> messages;
    // Whole maps are compared, so an unexpected extra id fails just like a missing one or a wrong
    // count. EXPECT lets the remaining cases run.
    EXPECT_EQ(Found(Build(c), &messages), c.Expected);
    // Only the trap network case expects this id. It is untagged as well, so the message must name
    // its subtype. If the message were missing, the lookup would yield an empty string and the
    // comparison would fail normally.
    if (c.Expected.count("7.18.2-1")) {
      EXPECT_EQ(messages["7.18.1-1"], "Anmerkung TrapNet nicht in einem Annot-Tag.");
    }
  }
}

// Checks that shared and cyclic references end in good time and still give the right findings.
TEST(PdfUAValidateContent, HostileGraphs) {
  // Thirty screen annotations whose actions reach a chain in which every dictionary points at
  // the next through twenty keys: a walk without memory would follow 20^12 paths.
  TCase screens{"screens", "", {}, true, "/Tabs /S /Annots ["};
  // These become objects 16 to 45, all sharing action 46. Each has /Contents and sits in an Annot
  // element, so the annotations themselves give no finding.
  for (int i = 0; i < 30; ++i) {
    screens.PageExtra += std::to_string(16 + i) + " 0 R ";
    screens.More.push_back(Annot("/Subtype /Screen /Contents (S) /StructParent 5 /A 46 0 R"));
  }
  screens.PageExtra += "]";
  // Objects 46 to 85. Dictionary i is object 46 + i and points to 47 + i; the last one, 85, points
  // back to 46, so the chain is also a cycle.
  for (int i = 0; i < 40; ++i) {
    std::string d = "<< /S /Rendition ";
    for (int k = 0; k < 20; ++k) d += "/K" + std::to_string(k) + " " + std::to_string(i < 39 ? 47 + i : 46) + " 0 R ";
    screens.More.push_back(d + ">>");
  }
  // A field tree whose kids are shared the same way.
  screens.CatalogExtra = "/AcroForm << /Fields [86 0 R] >>";
  // Objects 86 to 125, closed to a cycle in the same way. The numbers hold only while exactly 30
  // annotations and 40 actions were added before.
  for (int i = 0; i < 40; ++i) {
    std::string kids;
    for (int k = 0; k < 20; ++k) kids += std::to_string(i < 39 ? 87 + i : 86) + " 0 R ";
    screens.More.push_back("<< /T (F) /Kids [" + kids + "] >>");
  }
  // Taken before the build, so the measured span covers building, loading and validating.
  const double start = CpuSeconds();
  EXPECT_TRUE(Found(Build(screens)).empty());
  // Reached only once validation has returned, so this catches a walk that is far too slow; an
  // endless one would keep the test from finishing.
  EXPECT_TRUE(NoHang(start));

  // Unbalanced marked content either way, and a form nested in itself through two names.
  TCase marks{"marks", "EMC EMC /P <</MCID 0>> BDC BT (x) Tj ET EMC EMC /P <</MCID 0>> BDC /Fm Do", {{"7.1-3", 1}}};
  // Both names lead back to form 8 itself, so each level of nesting would double the drawings if
  // the recursion were not cut.
  marks.FormDict = "/Resources << /XObject << /A 8 0 R /B 8 0 R >> >>";
  marks.FormContent = "/A Do /B Do 0 0 1 1 re f";
  // One finding is expected in total, so the nested drawings must not multiply the count.
  EXPECT_EQ(Found(Build(marks)), marks.Expected);
}

}  // namespace zefPdf_PdfUAValidate_Content_test
