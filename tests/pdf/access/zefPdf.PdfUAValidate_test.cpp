/*
 * Builds small PDF files in memory, runs the PDF/UA-1 validator over them and compares the rule
 * ids, messages and counts it reports. A TDocCase holds the parts of a document that a case may
 * change; BuildPdf turns it into file text, Validate loads that text and returns the issues, and
 * Rules or Find picks out what a test compares. Object numbers are written by hand and follow from
 * the position in the file: 1 to 4 are fixed, 5 is the structure root, 6 the Document element and
 * 7 onwards the elements of a case. Moving or inserting an object therefore means renumbering the
 * references in the texts around it.
 */
#include "pdf/access/zefPdf.PdfUAValidate.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "pdf/core/zefPdf.Crypt.h"
#include "pdf/core/zefPdf.Document.h"
#include "tests/common/TestSupport.h"
#include "tests/common/TestPaths.h"

namespace zefPdf_PdfUAValidate_test {

using namespace zef::test;

namespace {

// The references 4 0 R and 5 0 R depend on the order in which BuildPdf lays out its objects:
// metadata is fourth and the first entry of TDocCase::Objects is fifth.
const std::string kGoodCatalog =
    "/MarkInfo << /Marked true >> /ViewerPreferences << /DisplayDocTitle true >> /Lang (de-DE) "
    "/Metadata 4 0 R /StructTreeRoot 5 0 R";

// Wraps the body in the packet and the RDF root. Just the x and rdf prefixes are declared here, so
// each description in the body has to declare dc or the PDF/UA namespace itself.
std::string Xmp(const std::string& ABody) {
  return "<?xpacket begin=\"\" id=\"W5M0MpCehiHzreSzNTczkc9d\"?>\n"
         "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\"><rdf:RDF xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\">\n" +
         ABody + "\n</rdf:RDF></x:xmpmeta>\n<?xpacket end=\"w\"?>";
}

// The title is marked x-default, which names no language. It passes because the default catalog
// has /Lang; XDefaultWithoutLang keeps this title, drops /Lang and gets 7.2-33.
const std::string kTitle =
    "<rdf:Description rdf:about=\"\" xmlns:dc=\"http://purl.org/dc/elements/1.1/\"><dc:title><rdf:Alt>"
    "<rdf:li xml:lang=\"x-default\">Bericht</rdf:li></rdf:Alt></dc:title></rdf:Description>";
const std::string kUAPart =
    "<rdf:Description rdf:about=\"\" xmlns:pdfuaid=\"http://www.aiim.org/pdfua/ns/id/\">"
    "<pdfuaid:part>1</pdfuaid:part></rdf:Description>";

// /Length counts the data alone, without the line breaks this function puts around it: for the
// data "abc" it writes 3.
std::string Stream(const std::string& ADict, const std::string& AData) {
  return "<< " + ADict + " /Length " + std::to_string(AData.size()) + " >>\nstream\n" + AData + "\nendstream";
}

// Objects 1 to 4 are catalog, pages, page and metadata; the case's objects follow from 5.
struct TDocCase {
  std::string Catalog = kGoodCatalog;
  // The first entry becomes object 5 and the second object 6, which is why /K points to 6 0 R and
  // /P back to 5 0 R. A case that replaces this list has to keep the root first, since the catalog
  // refers to it as 5 0 R.
  std::vector<std::string> Objects = {"<< /Type /StructTreeRoot /K 6 0 R >>",
                                      "<< /Type /StructElem /S /Document /P 5 0 R >>"};
  std::string XmpBody = kTitle + "\n" + kUAPart;
  // /Subtype /XML is what makes the validator read the packet. XmpIdentificationVariantsThatPass
  // leaves it out and expects no 5-1, although the body is empty.
  std::string MetadataDict = "/Type /Metadata /Subtype /XML";
  std::string TrailerExtra;
};

// C.Catalog is pasted behind /Pages as plain text, so a case may append a key that is already
// there, as BadLang does with a second /Lang.
std::string BuildPdf(const TDocCase& C) {
  std::vector<std::string> objs = {"<< /Type /Catalog /Pages 2 0 R " + C.Catalog + " >>",
                                   "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                                   "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] >>",
                                   Stream(C.MetadataDict, Xmp(C.XmpBody))};
  // Appending gives C.Objects[n] the object number n + 5, because four objects stand before it.
  objs.insert(objs.end(), C.Objects.begin(), C.Objects.end());
  return MakePdf(objs, C.TrailerExtra);
}

// The document is destroyed on return, so the issues have to be usable without it. Loading is part
// of the path under test: the validator sees what the parser made of the text.
std::vector<TpdfAIssue> Validate(const std::string& APdf) {
  auto doc = TpdfDocument::LoadFromBytes(ToBytes(APdf));
  return PdfValidateUA1(doc.get());
}

// Collapses the issues to their rule ids. Order, message and count are lost, so tests that need
// those go through Find.
std::set<std::string> Rules(const std::vector<TpdfAIssue>& AIssues) {
  std::set<std::string> out;
  for (const TpdfAIssue& i : AIssues) out.insert(i.Rule());
  return out;
}

// Returns a pointer into the caller's vector, or null when the rule was not reported. The vector
// must outlive the pointer, which is why callers keep the issues in a named variable instead of
// passing the result of Validate directly.
const TpdfAIssue* Find(const std::vector<TpdfAIssue>& AIssues, const std::string& ARule) {
  for (const TpdfAIssue& i : AIssues)
    if (i.Rule() == ARule) return &i;
  return nullptr;
}

// A structure tree: root 5 whose kid is a Document element 6 with the given kids, which
// are objects 7 and up (their /P is filled in by the caller's text).
TDocCase Tree(const std::vector<std::string>& AElems, const std::string& ADocKids, const std::string& ARootExtra = "") {
  TDocCase c;
  // ARootExtra goes into the structure root; the cases use it for /RoleMap.
  c.Objects = {"<< /Type /StructTreeRoot /K 6 0 R " + ARootExtra + " >>",
               "<< /Type /StructElem /S /Document /P 5 0 R /K [" + ADocKids + "] >>"};
  // AElems[n] becomes object n + 7. The list sets just the numbers; which elements belong to the
  // tree, and in what order, is decided by ADocKids and the /K entries.
  c.Objects.insert(c.Objects.end(), AElems.begin(), AElems.end());
  return c;
}

}  // namespace

TEST(PdfUAValidate, CleanDocumentHasNoFindings) {
  // This is the baseline for the other cases: since the unchanged document yields no issue, a
  // finding elsewhere comes from the change made there.
  const auto issues = Validate(BuildPdf({}));
  EXPECT_TRUE(issues.empty()) << PdfAIssuesText(issues);
}

TEST(PdfUAValidate, LanguageTagSyntax) {
  // The accepted tags cover a single subtag, several subtags and a first subtag of one letter.
  for (const char* good : {"de-DE", "en", "x-klingon", "sgn-BE-FR"}) EXPECT_TRUE(IsValidLangTag(good)) << good;
  // In turn: an underscore as separator, nothing at all, an empty subtag after the hyphen, a digit
  // in the first subtag, a first subtag of 11 letters, and bytes outside ASCII.
  for (const char* bad : {"de_DE", "", "de-", "1de", "deutschland-DE", "de-DE-\xC3\x84"})
    EXPECT_FALSE(IsValidLangTag(bad)) << bad;
}

TEST(PdfUAValidate, ClaimedPart) {
  // Starts at a value the function does not return here, so the check for 1 also proves that part
  // was written.
  int32_t part = -1;
  auto doc = TpdfDocument::LoadFromBytes(ToBytes(BuildPdf({})));
  EXPECT_TRUE(PdfClaimedUA(doc.get(), part));
  EXPECT_EQ(part, 1);
  TDocCase none;
  none.XmpBody = kTitle;
  auto plain = TpdfDocument::LoadFromBytes(ToBytes(BuildPdf(none)));
  EXPECT_FALSE(PdfClaimedUA(plain.get(), part));
  // part still held 1 from the first call, so the 0 shows that the function resets it when there
  // is no identification, and does not just return false.
  EXPECT_EQ(part, 0);
}

// One row per rule: the document change that breaks it, the rule id and, where the
// message carries data, the message expected.
struct TRuleCase {
  const char* Name;
  TDocCase Doc;
  std::string Rule;
  // When empty, DocumentChecks asks for the rule id alone.
  std::string Message;
};

std::vector<TRuleCase> DocumentCases() {
  std::vector<TRuleCase> v;
  // Applies one change to a fresh default case, so a row states nothing but its difference from
  // the clean document.
  const auto with = [](auto AChange) {
    TDocCase c;
    AChange(c);
    return c;
  };
  // The good catalog without /MarkInfo. The rows below append their own version, which avoids two
  // /MarkInfo entries in one dictionary.
  const std::string noMark = "/ViewerPreferences << /DisplayDocTitle true >> /Lang (de-DE) /Metadata 4 0 R /StructTreeRoot 5 0 R";
  v.push_back({"NoMarkInfo", with([&](TDocCase& c) { c.Catalog = noMark; }), "6.2-1", "Katalog ohne /MarkInfo /Marked true."});
  // A string (true), and in the next row a name /true, must not count as the boolean true that
  // /Marked needs.
  v.push_back({"MarkedAsString", with([&](TDocCase& c) { c.Catalog = noMark + " /MarkInfo << /Marked (true) >>"; }), "6.2-1", ""});
  v.push_back({"MarkedAsName", with([&](TDocCase& c) { c.Catalog = noMark + " /MarkInfo << /Marked /true >>"; }), "6.2-1", ""});
  // /Marked stays a proper true here, so /Suspects is the single thing wrong with the dictionary.
  v.push_back({"Suspects", with([&](TDocCase& c) { c.Catalog = noMark + " /MarkInfo << /Marked true /Suspects true >>"; }),
               "7.1-4", "/MarkInfo /Suspects ist true."});
  v.push_back({"NoDisplayDocTitle",
               with([](TDocCase& c) { c.Catalog = "/MarkInfo << /Marked true >> /Lang (de-DE) /Metadata 4 0 R /StructTreeRoot 5 0 R"; }),
               "7.1-10", "Katalog ohne /ViewerPreferences /DisplayDocTitle true."});
  v.push_back({"NoStructTreeRoot",
               with([](TDocCase& c) {
                 c.Catalog = "/MarkInfo << /Marked true >> /ViewerPreferences << /DisplayDocTitle true >> /Lang (de-DE) /Metadata 4 0 R";
               }),
               "7.1-11", "Katalog ohne /StructTreeRoot (keine Struktur)."});
  // The catalog now has /Lang twice, (de-DE) and then (de_DE). The expected message quotes the
  // second, so the row also relies on the later entry winning when the dictionary is read.
  v.push_back({"BadLang", with([](TDocCase& c) { c.Catalog += " /Lang (de_DE)"; }), "7.2-29", "Ungültige Sprachangabe: \"de_DE\"."});
  v.push_back({"NoUAId", with([](TDocCase& c) { c.XmpBody = kTitle; }), "5-1", "XMP ohne PDF/UA-Kennung (pdfuaid:part)."});
  v.push_back({"PartTwo", with([](TDocCase& c) {
                 c.XmpBody = kTitle + "<rdf:Description rdf:about=\"\" xmlns:pdfuaid=\"http://www.aiim.org/pdfua/ns/id/\">"
                                      "<pdfuaid:part>2</pdfuaid:part></rdf:Description>";
               }),
               "5-2", "pdfuaid:part ist \"2\", erwartet 1."});
  // The prefix ua is bound to the same namespace address as pdfuaid. The validator has to find the
  // properties by namespace and then object to the prefix; a search for the text pdfuaid: would
  // end in 5-1 instead.
  v.push_back({"OtherPrefix", with([](TDocCase& c) {
                 c.XmpBody = kTitle + "<rdf:Description rdf:about=\"\" xmlns:ua=\"http://www.aiim.org/pdfua/ns/id/\">"
                                      "<ua:part>1</ua:part><ua:amd>2005</ua:amd><ua:corr>1</ua:corr></rdf:Description>";
               }),
               "5-3", "Präfix für part ist \"ua\", erwartet pdfuaid."});
  // The same properties written as attributes of the description. They have to be found in this
  // form too, here through the rule for amd.
  v.push_back({"OtherPrefixAmd", with([](TDocCase& c) {
                 c.XmpBody = kTitle + "<rdf:Description rdf:about=\"\" xmlns:ua=\"http://www.aiim.org/pdfua/ns/id/\" "
                                      "ua:part=\"1\" ua:amd=\"2005\"/>";
               }),
               "5-4", "Präfix für amd ist \"ua\", erwartet pdfuaid."});
  // corr stands alone, without part or amd, so its prefix has to be checked independently of
  // theirs.
  v.push_back({"OtherPrefixCorr", with([](TDocCase& c) {
                 c.XmpBody = kTitle + "<rdf:Description rdf:about=\"\" xmlns:ua=\"http://www.aiim.org/pdfua/ns/id/\">"
                                      "<ua:corr>1</ua:corr></rdf:Description>";
               }),
               "5-5", "Präfix für corr ist \"ua\", erwartet pdfuaid."});
  // The title text is there but its list item has no xml:lang, and that alone has to be reported
  // as a missing title.
  v.push_back({"TitleWithoutLang", with([](TDocCase& c) {
                 c.XmpBody = "<rdf:Description rdf:about=\"\" xmlns:dc=\"http://purl.org/dc/elements/1.1/\"><dc:title>"
                             "<rdf:Seq><rdf:li>Bericht</rdf:li></rdf:Seq></dc:title></rdf:Description>" + kUAPart;
               }),
               "7.1-9", "XMP ohne dc:title (mit Sprachangabe)."});
  v.push_back({"XDefaultWithoutLang",
               with([](TDocCase& c) {
                 c.Catalog = "/MarkInfo << /Marked true >> /ViewerPreferences << /DisplayDocTitle true >> /Metadata 4 0 R /StructTreeRoot 5 0 R";
               }),
               "7.2-33", "XMP-Sprachalternative x-default ohne Dokumentsprache (/Lang)."});
  // The catalog also fits 7.2-33, because the default title is x-default. DocumentChecks looks
  // just for the rule of the row, so the additional issue does no harm.
  v.push_back({"OutlinesWithoutLang",
               with([](TDocCase& c) {
                 c.Catalog = "/MarkInfo << /Marked true >> /ViewerPreferences << /DisplayDocTitle true >> /Metadata 4 0 R "
                             "/StructTreeRoot 5 0 R /Outlines << /First << /Title (Kapitel) >> >>";
               }),
               "7.2-2", "Gliederung ohne Dokumentsprache (/Lang)."});
  return v;
}

TEST(PdfUAValidate, DocumentChecks) {
  for (const TRuleCase& c : DocumentCases()) {
    SCOPED_TRACE(c.Name);
    const auto issues = Validate(BuildPdf(c.Doc));
    // Asks whether the expected rule is among the issues, not whether it is the sole one.
    // StructureChecks below is stricter and compares whole sets.
    const TpdfAIssue* hit = Find(issues, c.Rule);
    // ASSERT leaves the test function, so rows after the first missing rule are not run; the trace
    // names the row that stopped it.
    ASSERT_NE(hit, nullptr) << PdfAIssuesText(issues);
    if (!c.Message.empty()) {
      EXPECT_EQ(hit->Message, c.Message);
    }
  }
}

TEST(PdfUAValidate, XmpIdentificationVariantsThatPass) {
  const std::string attr = kTitle +
                           "<rdf:Description rdf:about=\"\" xmlns:pdfuaid=\"http://www.aiim.org/pdfua/ns/id/\" "
                           "pdfuaid:part=\"1\"/>";
  // Here amd stands without part. An identification in this form must not be reported as missing,
  // so 5-1 is among the rules that have to stay away.
  const std::string amdOnly = kTitle +
                              "<rdf:Description rdf:about=\"\" xmlns:pdfuaid=\"http://www.aiim.org/pdfua/ns/id/\">"
                              "<pdfuaid:amd>2005</pdfuaid:amd></rdf:Description>";
  for (const std::string& body : {attr, amdOnly}) {
    TDocCase c;
    c.XmpBody = body;
    const auto rules = Rules(Validate(BuildPdf(c)));
    for (const char* id : {"5-1", "5-2", "5-3", "5-4", "5-5"}) EXPECT_EQ(rules.count(id), 0u) << id << " " << body;
  }
  // Only the ua prefix is wrong: nothing but the prefix rule.
  TDocCase ua;
  ua.XmpBody = kTitle + "<rdf:Description rdf:about=\"\" xmlns:ua=\"http://www.aiim.org/pdfua/ns/id/\">"
                        "<ua:part>1</ua:part></rdf:Description>";
  const auto rules = Rules(Validate(BuildPdf(ua)));
  // Comparing the whole set shows that the value 1 was read in spite of the prefix: otherwise 5-1
  // or 5-2 would be in it as well.
  EXPECT_EQ(rules, std::set<std::string>{"5-3"});
  // A stream that is no XMP metadata stream skips the packet checks.
  TDocCase notXmp;
  notXmp.MetadataDict = "/Type /Metadata";
  notXmp.XmpBody = "";
  EXPECT_EQ(Rules(Validate(BuildPdf(notXmp))).count("5-1"), 0u);
}

TEST(PdfUAValidate, FileHeader) {
  const std::string good = BuildPdf({});
  const auto headerIssue = [](const std::string& APdf) {
    const auto issues = Validate(APdf);
    const TpdfAIssue* hit = Find(issues, "6.1-1");
    // The dash stands for "no issue" and keeps that apart from an issue with an empty text.
    return hit ? hit->Message : std::string("-");
  };
  EXPECT_EQ(headerIssue(good), "-");
  // The first two are versions outside 1.0 to 1.7. The last two begin with a valid version but
  // have a blank or more behind it, so the header line has to match as a whole.
  for (const std::string line : {"%PDF-2.0", "%PDF-1.8", "%PDF-1.7 ", "%PDF-1.7 %x"}) {
    std::string pdf = good;
    // Replaces the 8 characters of the version header. "%PDF-1.7 %x" has 11, which moves the rest
    // of the file by 3 bytes.
    pdf.replace(0, 8, line);
    // Keep the offsets of the cross-reference table: the loader repairs them anyway.
    EXPECT_EQ(headerIssue(pdf), "Dateikopf muss %PDF-1.0 bis %PDF-1.7 sein: " + line) << line;
  }
  // Nothing but a document built in memory: no file bytes, an empty header text.
  TpdfDocument empty;
  const auto issues = PdfValidateUA1(&empty);
  const TpdfAIssue* hit = Find(issues, "6.1-1");
  ASSERT_NE(hit, nullptr);
  EXPECT_EQ(hit->Message, "Dateikopf muss %PDF-1.0 bis %PDF-1.7 sein: ");
}

TEST(PdfUAValidate, EncryptionPermissionBit) {
  // The right to extract for accessibility is bit 10 of /P.
  for (const auto& [perms, bad] : std::vector<std::pair<TpdfPermissions, bool>>{{{ppPrint}, true}, {{ppPrint, ppExtract}, false}}) {
    auto doc = TpdfDocument::LoadFromBytes(ToBytes(BuildPdf({})));
    // The first password is empty, so the saved bytes can be loaded again below without passing
    // one.
    doc->SetEncryption("", "besitzer", perms);
    auto encrypted = TpdfDocument::LoadFromBytes(doc->SaveToBytes());
    // Without this check the row with ppExtract would also pass if the encryption had been lost on
    // saving, since an unencrypted file has no permissions to complain about.
    ASSERT_TRUE(encrypted->IsEncrypted());
    EXPECT_EQ(Rules(PdfValidateUA1(encrypted.get())).count("7.16-1"), bad ? 1u : 0u) << bad;
  }
}

namespace {

// Kids of the Document element 6 are objects 7 and up; E(n, ...) writes one element.
std::string E(const std::string& AType, int AParent, const std::string& AKids = "", const std::string& AExtra = "") {
  // Parent and kids are two separate texts and have to agree by hand: E("TR", 7, "10 0 R") writes
  // /P 7 0 R and /K [10 0 R], and object 10 must then name its own parent. An empty AKids or
  // AExtra leaves its part out altogether.
  return "<< /Type /StructElem /S /" + AType + " /P " + std::to_string(AParent) + " 0 R" +
         (AKids.empty() ? "" : " /K [" + AKids + "]") + (AExtra.empty() ? "" : " " + AExtra) + " >>";
}

// An empty Expect means that no rule from kStructureRules may be reported. An empty Rule skips the
// message check.
struct TStructCase {
  const char* Name;
  TDocCase Doc;
  std::set<std::string> Expect;  // every rule the structure checks file
  std::string Rule;              // with this message, when given
  std::string Message;
};

std::vector<TStructCase> StructureCases() {
  const std::string cellTD = "/A << /O /Table /Headers [(h1)] >>";
  std::vector<TStructCase> v;
  v.push_back({"RoleMapToStandard", Tree({E("MyPara", 6)}, "7 0 R", "/RoleMap << /MyPara /P >>"), {}, "", ""});
  // P is a standard type and is mapped to Span, which is the fault. MyPara leads to P and must not
  // add a finding of its own.
  v.push_back({"StandardRemapped", Tree({E("P", 6), E("MyPara", 6)}, "7 0 R 8 0 R", "/RoleMap << /P /Span /MyPara /P >>"),
               {"7.1-7"}, "7.1-7", "Standardtyp in der RoleMap umdefiniert: P"});
  // A type mapped to itself is the shortest cycle. It has to be reported as circular and not as a
  // remapped standard type, so 7.1-7 stays out of the set.
  v.push_back({"SelfMapped", Tree({E("P", 6)}, "7 0 R", "/RoleMap << /P /P >>"), {"7.1-6"}, "7.1-6",
               "Kreisförmige Zuordnung in der RoleMap: P"});
  // A leads to B and B back to A, so following the map never reaches a standard type. The walk has
  // to end, and 7.1-5 must not be added for the same type.
  v.push_back({"Cycle", Tree({E("A", 6)}, "7 0 R", "/RoleMap << /A /B /B /A >>"), {"7.1-6"}, "", ""});
  // The element has no /S, so the type name at the end of the message is empty.
  v.push_back({"NoType", Tree({"<< /Type /StructElem /P 6 0 R >>"}, "7 0 R"), {"7.1-5"}, "7.1-5",
               "Strukturtyp ohne Zuordnung zu einem Standardtyp: "});
  v.push_back({"Unmapped", Tree({E("Fancy", 6)}, "7 0 R"), {"7.1-5"}, "7.1-5",
               "Strukturtyp ohne Zuordnung zu einem Standardtyp: Fancy"});
  v.push_back({"ElementLang", Tree({E("P", 6, "", "/Lang (1de)")}, "7 0 R"), {"7.2-29"}, "", ""});
  v.push_back({"TwoH", Tree({E("H", 6), E("H", 6)}, "7 0 R 8 0 R"), {"7.4.4-1"}, "", ""});
  // Tables: 7 Table, 8.. rows and cells.
  v.push_back({"CaptionFirst", Tree({E("Table", 6, "8 0 R 9 0 R 11 0 R"), E("Caption", 7), E("TR", 7, "10 0 R"), E("TD", 9),
                                     E("TR", 7, "12 0 R"), E("TD", 11)},
                                    "7 0 R"),
               {}, "", ""});
  // The caption is object 8 but comes second in the table's /K, between the two rows. The order in
  // /K counts, not the object number.
  v.push_back({"CaptionMiddle", Tree({E("Table", 6, "9 0 R 8 0 R 11 0 R"), E("Caption", 7), E("TR", 7, "10 0 R"), E("TD", 9),
                                      E("TR", 7, "12 0 R"), E("TD", 11)},
                                     "7 0 R"),
               {"7.2-16"}, "", ""});
  // The captions are first and last among the kids. Both positions are allowed on their own, so
  // just the rule about their number is expected and not 7.2-16.
  v.push_back({"TwoCaptions", Tree({E("Table", 6, "8 0 R 9 0 R 11 0 R"), E("Caption", 7), E("TR", 7, "10 0 R"), E("TD", 9),
                                    E("Caption", 7)},
                                   "7 0 R"),
               {"7.2-39"}, "", ""});
  // The Div between table and row is skipped in both directions: the table accepts it as a kid,
  // and the row still counts as standing in a table.
  v.push_back({"DivLookedThrough", Tree({E("Table", 6, "8 0 R"), E("Div", 7, "9 0 R"), E("TR", 8, "10 0 R"), E("TD", 9)}, "7 0 R"),
               {}, "", ""});
  v.push_back({"TableWrongKid", Tree({E("Table", 6, "8 0 R"), E("P", 7)}, "7 0 R"), {"7.2-3"}, "", ""});
  // Two faults in one tree: there are two THead groups, and there is no TBody.
  v.push_back({"THeadWithoutTBody", Tree({E("Table", 6, "8 0 R 9 0 R"), E("THead", 7, "10 0 R"), E("THead", 7), E("TR", 8, "11 0 R"),
                                          E("TD", 10)},
                                         "7 0 R"),
               {"7.2-11", "7.2-14"}, "", ""});
  v.push_back({"TFootWithoutTBody", Tree({E("Table", 6, "8 0 R 9 0 R"), E("TFoot", 7, "10 0 R"), E("TFoot", 7), E("TR", 8, "11 0 R"),
                                          E("TD", 10)},
                                         "7 0 R"),
               {"7.2-12", "7.2-13"}, "", ""});
  // The row fails on both sides, with the Document as its parent and a P as its kid.
  v.push_back({"RowOutsideTable", Tree({E("TR", 6, "8 0 R"), E("P", 7)}, "7 0 R"), {"7.2-4", "7.2-10"}, "", ""});
  // All three groups hang below the Document. THead also holds a P, object 10, which adds the
  // fourth rule; the other two are empty.
  v.push_back({"GroupsOutsideTable", Tree({E("THead", 6, "10 0 R"), E("TBody", 6), E("TFoot", 6), E("P", 7)}, "7 0 R 8 0 R 9 0 R"),
               {"7.2-5", "7.2-6", "7.2-7", "7.2-36"}, "7.2-5", "THead nicht in Table."});
  v.push_back({"TBodyWrongKid", Tree({E("Table", 6, "8 0 R"), E("TBody", 7, "9 0 R"), E("P", 8)}, "7 0 R"), {"7.2-37"}, "", ""});
  // The table gets a TBody, object 10, so that the rule about a TFoot without one stays quiet.
  v.push_back({"TFootWrongKid", Tree({E("Table", 6, "8 0 R 10 0 R"), E("TFoot", 7, "9 0 R"), E("P", 8), E("TBody", 7)}, "7 0 R"),
               {"7.2-38"}, "", ""});
  v.push_back({"CellsOutsideRow", Tree({E("TH", 6), E("TD", 6)}, "7 0 R 8 0 R"), {"7.2-8", "7.2-9"}, "7.2-9", "TD nicht in TR."});
  // Grids: a 2x2 table whose first cell spans two rows.
  const auto grid = [&](const std::string& ARow2) {
    // Object 10 fills column 1 in both rows and object 11 column 2 of row 1. Row 2 therefore has
    // room for one cell: "12 0 R" completes it, while "12 0 R 13 0 R" would need a third column.
    return Tree({E("Table", 6, "8 0 R 9 0 R"), E("TR", 7, "10 0 R 11 0 R"), E("TR", 7, ARow2),
                 E("TD", 8, "", "/A << /O /Table /RowSpan 2 >>"), E("TD", 8), E("TD", 9), E("TD", 9)},
                "7 0 R");
  };
  v.push_back({"RowSpanRegular", grid("12 0 R"), {}, "", ""});
  v.push_back({"TooManyColumns", grid("12 0 R 13 0 R"), {"7.2-42"}, "7.2-42", "Tabelle: Zeile 2 hat zu viele Spalten."});
  // The second row, object 9, has no /K. It shares its rule with a row that is too short but has a
  // message of its own.
  v.push_back({"EmptyRow", Tree({E("Table", 6, "8 0 R 9 0 R"), E("TR", 7, "10 0 R"), E("TR", 7), E("TD", 8)}, "7 0 R"),
               {"7.2-43"}, "7.2-43", "Tabelle: Zeile 2 ohne Zellen."});
  // Row 1 has two cells and sets the width; row 2 has one, and no span from above fills the gap.
  v.push_back({"TooFewColumns", Tree({E("Table", 6, "8 0 R 9 0 R"), E("TR", 7, "10 0 R 11 0 R"), E("TR", 7, "12 0 R"), E("TD", 8),
                                      E("TD", 8), E("TD", 9)},
                                     "7 0 R"),
               {"7.2-43"}, "7.2-43", "Tabelle: Zeile 2 hat zu wenige Spalten."});
  // The table has one row, and its second cell claims three. The message names the column, so the
  // first cell must not be blamed.
  v.push_back({"RowSpanLeavesGrid", Tree({E("Table", 6, "8 0 R"), E("TR", 7, "9 0 R 10 0 R"), E("TD", 8),
                                          E("TD", 8, "", "/A << /O /Table /RowSpan 3 >>")},
                                         "7 0 R"),
               {"7.2-41"}, "7.2-41", "Tabelle: Spalte 2 hat eine zu große Zeilenspanne."});
  // The first cell spans more rows than the table has: the grid stays as high as the rows.
  v.push_back({"FirstCellSpansPastTheRows", Tree({E("Table", 6, "8 0 R 9 0 R"), E("TR", 7, "10 0 R 11 0 R"), E("TR", 7, "12 0 R"),
                                                  E("TD", 8, "", "/A << /O /Table /RowSpan 3 >>"), E("TD", 8), E("TD", 9)},
                                                 "7 0 R"),
               {"7.2-41"}, "7.2-41", "Tabelle: Spalte 1 hat eine zu große Zeilenspanne."});
  // Object 11 reaches from row 1 down into column 2 of row 2. Object 12 starts there in column 1
  // and claims two columns, so both want the same place.
  v.push_back({"Overlap", Tree({E("Table", 6, "8 0 R 9 0 R"), E("TR", 7, "10 0 R 11 0 R"), E("TR", 7, "12 0 R"), E("TD", 8),
                                E("TD", 8, "", "/A << /O /Table /RowSpan 2 >>"), E("TD", 9, "", "/A << /O /Table /ColSpan 2 >>")},
                               "7 0 R"),
               {"7.2-15"}, "", ""});
  // Headers: one TH without Scope at the top left, then TDs.
  const auto headers = [&](const std::string& ATd1, const std::string& ATd2) {
    // Objects 10 and 11 are the headers h1 and h2; 12 and 13 are the data cells below them, with
    // ATd1 and ATd2 as their attributes. Just h2 has a /Scope.
    return Tree({E("Table", 6, "8 0 R 9 0 R"), E("TR", 7, "10 0 R 11 0 R"), E("TR", 7, "12 0 R 13 0 R"), E("TH", 8, "", "/ID (h1)"),
                 E("TH", 8, "", "/ID (h2) /A << /O /Table /Scope /Column >>"), E("TD", 9, "", ATd1), E("TD", 9, "", ATd2)},
                "7 0 R");
  };
  v.push_back({"HeadersKnown", headers(cellTD, "/A << /O /Table /Headers [(h1) (h2)] >>"), {}, "", ""});
  // h1 is known and the number 5 is no string and is passed over, which leaves zz and yy, listed
  // in the order of the array.
  v.push_back({"HeadersUnknown", headers(cellTD, "/A << /O /Table /Headers [(h1) (zz) 5 (yy)] >>"), {"7.5-2"}, "7.5-2",
               "Tabellenzelle verweist auf unbekannte Kopfzellen: zz,yy"});
  // The first data cell has neither /Headers nor a header with /Scope above it in its column.
  v.push_back({"HeadersMissing", headers("", cellTD), {"7.5-1"}, "", ""});
  // Lists and tables of contents.
  v.push_back({"ListGood", Tree({E("L", 6, "8 0 R"), E("LI", 7, "9 0 R 10 0 R"), E("Lbl", 8), E("LBody", 8)}, "7 0 R"), {}, "", ""});
  // Five faults give five rules: a P in the list, a caption that is not its first kid, an LI
  // outside a list, a P inside that LI, and an LBody outside an LI.
  v.push_back({"ListWrong", Tree({E("L", 6, "8 0 R 9 0 R"), E("P", 7), E("Caption", 7), E("LI", 6, "11 0 R"), E("P", 10), E("LBody", 6)},
                                 "7 0 R 10 0 R 12 0 R"),
               {"7.2-19", "7.2-40", "7.2-17", "7.2-20", "7.2-18"}, "", ""});
  // The TOC holds a P and a caption that is not first, and object 10 is a TOCI directly below the
  // Document.
  v.push_back({"TocWrong", Tree({E("TOC", 6, "8 0 R 9 0 R"), E("P", 7), E("Caption", 7), E("TOCI", 6)}, "7 0 R 10 0 R"),
               {"7.2-27", "7.2-28", "7.2-26"}, "", ""});
  // Alternative texts, notes, forms.
  v.push_back({"FigureEmptyActualText", Tree({E("Figure", 6, "", "/ActualText ()")}, "7 0 R"), {}, "", ""});
  // An empty /Alt counts as no alternative text, whereas the empty /ActualText in the row above is
  // accepted. The Formula has neither.
  v.push_back({"FigureEmptyAlt", Tree({E("Figure", 6, "", "/Alt ()"), E("Formula", 6)}, "7 0 R 8 0 R"), {"7.3-1", "7.7-1"}, "7.3-1",
               "Figure ohne Alternativtext (Alt) bzw. ActualText."});
  // The second note repeats the ID of the first, and the third has none at all: one rule each.
  v.push_back({"Notes", Tree({E("Note", 6, "", "/ID (n1)"), E("Note", 6, "", "/ID (n1)"), E("Note", 6)}, "7 0 R 8 0 R 9 0 R"),
               {"7.9-1", "7.9-2"}, "7.9-2", "Note-ID mehrfach vergeben: n1"});
  v.push_back({"FormWithoutRole", Tree({E("Form", 6)}, "7 0 R"), {"7.18.4-2"}, "", ""});
  v.push_back({"FormWithRole", Tree({E("Form", 6, "", "/A << /O /PrintField /Role /tv >>")}, "7 0 R"), {}, "", ""});
  // Headings.
  v.push_back({"HeadingSkipped", Tree({E("H1", 6), E("H2", 6), E("H4", 6)}, "7 0 R 8 0 R 9 0 R"), {"7.4.2-1"}, "7.4.2-1",
               "Überschrift H4 folgt auf H2 (Ebene übersprungen)."});
  // The level before the first heading is 0, so starting with H2 already skips H1, and the message
  // speaks of H0.
  v.push_back({"FirstHeadingH2", Tree({E("H2", 6)}, "7 0 R"), {"7.4.2-1"}, "7.4.2-1",
               "Überschrift H2 folgt auf H0 (Ebene übersprungen)."});
  v.push_back({"HWithHn", Tree({E("H", 6), E("H1", 6)}, "7 0 R 8 0 R"), {"7.4.4-2", "7.4.4-3"}, "7.4.4-3",
               "H und H1–H6 gemeinsam verwendet."});
  // Alternate texts without any language.
  TDocCase noLang = Tree({E("Span", 6, "", "/ActualText (x) /Alt (y) /E (z)"), E("P", 6, "", "/Lang (en) /Alt (y)")}, "7 0 R 8 0 R");
  noLang.Catalog = "/MarkInfo << /Marked true >> /ViewerPreferences << /DisplayDocTitle true >> /Metadata 4 0 R /StructTreeRoot 5 0 R";
  // The title names de and en but has no x-default, and the catalog above has no /Lang. The texts
  // of the Span therefore have no language to fall back on, and each of its three entries brings
  // one rule.
  noLang.XmpBody = kUAPart + "<rdf:Description rdf:about=\"\" xmlns:dc=\"http://purl.org/dc/elements/1.1/\"><dc:title>"
                             "<rdf:Alt><rdf:li xml:lang=\"de\">A</rdf:li><rdf:li xml:lang=\"en\">B</rdf:li></rdf:Alt></dc:title></rdf:Description>";
  v.push_back({"AltTextsWithoutLanguage", noLang, {"7.2-21", "7.2-22", "7.2-23"}, "7.2-22", "Alt ohne bestimmbare Sprache."});
  return v;
}

// Limits the comparison in StructureChecks to these ids. A rule that a case should expect has to
// be listed here too: otherwise it is dropped before the comparison and the case cannot match.
const std::set<std::string> kStructureRules = {
    "7.1-5",  "7.1-6",  "7.1-7",  "7.2-21", "7.2-22", "7.2-23", "7.4.4-1", "7.2-3",   "7.2-11", "7.2-12",
    "7.2-13", "7.2-14", "7.2-16", "7.2-39", "7.2-4",  "7.2-10", "7.2-5",   "7.2-6",   "7.2-7",  "7.2-36",
    "7.2-37", "7.2-38", "7.2-8",  "7.2-9",  "7.2-19", "7.2-40", "7.2-17",  "7.2-20",  "7.2-18", "7.2-27",
    "7.2-28", "7.2-26", "7.3-1",  "7.7-1",  "7.9-1",  "7.9-2",  "7.18.4-2", "7.2-15", "7.2-41", "7.2-42",
    "7.2-43", "7.5-1",  "7.5-2",  "7.4.2-1", "7.4.4-2", "7.4.4-3", "7.2-29"};

}  // namespace

TEST(PdfUAValidate, StructureChecks) {
  for (const TStructCase& c : StructureCases()) {
    SCOPED_TRACE(c.Name);
    const auto issues = Validate(BuildPdf(c.Doc));
    std::set<std::string> structural;
    for (const std::string& r : Rules(issues))
      if (kStructureRules.count(r)) structural.insert(r);
    // The sets must be equal, so an additional structural rule fails the case just as a missing
    // one does.
    EXPECT_EQ(structural, c.Expect) << PdfAIssuesText(issues);
    if (!c.Rule.empty()) {
      const TpdfAIssue* hit = Find(issues, c.Rule);
      ASSERT_NE(hit, nullptr);
      EXPECT_EQ(hit->Message, c.Message);
    }
  }
}

TEST(PdfUAValidate, CountsAndFirstMessage) {
  // Two bad language values: one issue, counted twice, with the first text.
  TDocCase c = Tree({E("P", 6, "", "/Lang (a_b)"), E("P", 6, "", "/Lang (c_d)")}, "7 0 R 8 0 R");
  const auto issues = Validate(BuildPdf(c));
  const TpdfAIssue* hit = Find(issues, "7.2-29");
  ASSERT_NE(hit, nullptr);
  EXPECT_EQ(hit->Count, 2);
  // The text of the first element in the tree is kept; the second just raises the count.
  EXPECT_EQ(hit->Message, "Ungültige Sprachangabe: \"a_b\".");
  // A third Note with a used ID raises the count of 7.9-2.
  TDocCase notes = Tree({E("Note", 6, "", "/ID (n)"), E("Note", 6, "", "/ID (n)"), E("Note", 6, "", "/ID (n)")}, "7 0 R 8 0 R 9 0 R");
  const auto noteIssues = Validate(BuildPdf(notes));
  ASSERT_NE(Find(noteIssues, "7.9-2"), nullptr);
  // Three notes share one ID. The first use is legitimate, so the second and the third are
  // counted.
  EXPECT_EQ(Find(noteIssues, "7.9-2")->Count, 2);
}

TEST(PdfUAValidate, HostileStructure) {
  // A cell claiming two billion rows and columns: the spans are capped, the grid stays small.
  TDocCase huge = Tree({E("Table", 6, "8 0 R"), E("TR", 7, "9 0 R"),
                        E("TD", 8, "", "/A << /O /Table /RowSpan 2000000000 /ColSpan 2000000000 >>")},
                       "7 0 R");
  EXPECT_NO_THROW(Validate(BuildPdf(huge)));
  // A tree 10,000 levels deep and a tree whose element is its own kid.
  std::vector<std::string> deep;
  // Object 7 + i has parent 6 + i and kid 8 + i. The last Div is object 10006 and points to 10007,
  // the P added below. A walk by recursion has to cope with this depth or limit it.
  for (int i = 0; i < 10000; ++i) deep.push_back(E("Div", 6 + i, std::to_string(8 + i) + " 0 R"));
  deep.push_back(E("P", 10006));
  TDocCase deepDoc = Tree(deep, "7 0 R");
  EXPECT_NO_THROW(Validate(BuildPdf(deepDoc)));
  // The table lists itself, object 7, among its kids, and the row, object 8, does the same. A walk
  // without a guard against repeated elements would not end.
  TDocCase cycle = Tree({E("Table", 6, "7 0 R 8 0 R"), E("TR", 7, "8 0 R")}, "7 0 R");
  EXPECT_NO_THROW(Validate(BuildPdf(cycle)));
  // Forty grouping elements, each holding the next one twice: looked through once each.
  std::vector<std::string> shared;
  // Each Div names the next one twice, so following both references every time would lead to 2 to
  // the power of 40 visits of the P, about a trillion. The test ends in reasonable time just when
  // an element is looked through once.
  for (int i = 0; i < 40; ++i) shared.push_back(E("Div", 6 + i, std::to_string(8 + i) + " 0 R " + std::to_string(8 + i) + " 0 R"));
  shared.push_back(E("P", 46));
  TDocCase sharedDoc = Tree(shared, "7 0 R");
  const auto issues = Validate(BuildPdf(sharedDoc));
  EXPECT_EQ(Find(issues, "7.1-5"), nullptr) << PdfAIssuesText(issues);
}

TEST(PdfUAValidate, RuleListingToolPrintsOneLinePerFile) {
  TTempDir dir;
  WriteText(dir.File("clean.pdf"), BuildPdf({}));
  TDocCase noRoot;
  // Objects 5 and 6 are still written to the file, but the catalog no longer leads to them.
  noRoot.Catalog = "/MarkInfo << /Marked true >> /ViewerPreferences << /DisplayDocTitle true >> /Lang (de-DE) /Metadata 4 0 R";
  WriteText(dir.File("noroot.pdf"), BuildPdf(noRoot));
  // fehlt.pdf is never written, so the run covers a clean file, one with a finding and one that
  // cannot be opened.
  const TRunResult r = RunProgram({std::string(ZEF_BINARY_DIR) + "/tests/zefpdf_pdfua_rules", dir.File("clean.pdf"),
                                   dir.File("noroot.pdf"), dir.File("fehlt.pdf")});
  EXPECT_EQ(r.ExitCode, 1);
  // The name and the tab of the third file come before its error, so they are compared. The text
  // from "Fehler: " onwards is cut off.
  EXPECT_EQ(r.Output.substr(0, r.Output.find("Fehler: ")),
            dir.File("clean.pdf") + "\t-\n" + dir.File("noroot.pdf") + "\t7.1-11\n" + dir.File("fehlt.pdf") + "\t")
      << r.Output;
}

}  // namespace zefPdf_PdfUAValidate_test
