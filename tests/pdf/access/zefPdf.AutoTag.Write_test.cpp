// Automatic tagging: the structure and content a tagged document gets, the document
// properties, the refusals, and a real untagged file judged by poppler, qpdf and xmllint.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "pdf/access/zefPdf.AutoTag.h"
#include "pdf/access/zefPdf.PdfUAValidate.h"
#include "pdf/core/zefPdf.Crypt.h"
#include "pdf/core/zefPdf.Document.h"
#include "pdf/core/zefPdf.Objects.h"
#include "pdf/pdfa/zefPdf.PdfAValidate.h"
#include "pdf/write/zefPdf.Metadata.h"
#include "pdf/write/zefPdf.StructTree.h"
#include "tests/common/TestSupport.h"

using namespace zef::test;

namespace {

// The length counts data only, not the line breaks that the stream syntax puts around it, so the
// one-byte image data below gives /Length 1. It has to come from the string itself, since with a
// wrong length a reader looks for endstream in the wrong place.
std::string Stream(const std::string& dict, const std::string& data) {
  return "<< " + dict + " /Length " + std::to_string(data.size()) + " >>\nstream\n" + data + "\nendstream";
}

// The loop writes 91 entries, one for each code from 32 to 122, and that count has to match
// FirstChar and LastChar. With each glyph 500 thousandths of the font size wide, positions can be
// worked out by hand: four letters at size 10 cover 20 units.
std::string FontDict(const std::string& base) {
  std::string w;
  for (int i = 32; i <= 122; ++i) w += "500 ";
  return "<< /Type /Font /Subtype /Type1 /BaseFont /" + base + " /FirstChar 32 /LastChar 122 /Widths [" + w + "] >>";
}

// One 600 x 800 page: F1 (object 4), content (object 5), image Im1 (object 6), more from 7.
std::unique_ptr<TpdfDocument> PageDoc(const std::string& content, const std::string& pageExtra = "",
                                      const std::vector<std::string>& more = {}, const std::string& catalogExtra = "") {
  // An object's number is its place in this vector plus one, so the first entry of more becomes
  // object 7 and the next 8. Callers write those numbers into pageExtra and catalogExtra as plain
  // text; an object inserted before them here would shift the references in the tests.
  std::vector<std::string> objs = {
      "<< /Type /Catalog /Pages 2 0 R " + catalogExtra + " >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
      "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 600 800] /Resources << /Font << /F1 4 0 R >> "
      "/XObject << /Im1 6 0 R >> >> /Contents 5 0 R " + pageExtra + " >>",
      FontDict("Helvetica"), Stream("", content),
      Stream("/Type /XObject /Subtype /Image /Width 1 /Height 1 /ColorSpace /DeviceGray /BitsPerComponent 8", "\x80")};
  objs.insert(objs.end(), more.begin(), more.end());
  return TpdfDocument::LoadFromBytes(ToBytes(MakePdf(objs)), "");
}

// The string goes between the parentheses as it is, so a caller has to escape parentheses of its
// own.
std::string Txt(double x, double y, const std::string& s) {
  return "BT /F1 10 Tf " + std::to_string(x) + " " + std::to_string(y) + " Td (" + s + ") Tj ET\n";
}

// Conversion to PDF/A adds its own note and its own claim in the metadata; tests that look at the
// tagging alone switch it off and keep the other defaults.
TpdfAutoTagOptions NoPdfA() {
  TpdfAutoTagOptions o = TpdfAutoTagOptions::Default();
  o.PdfA = false;
  return o;
}

std::string Content(TpdfDocument* doc, int page = 0) { return ToString(doc->GetPage(page)->ContentData()); }

// "Type(child, child)" of the tree below the root.
std::string Shape(const TpdfStructElement* e) {
  std::string s = e->StructType();
  std::string kids;
  for (int32_t i = 0; i < e->KidCount(); ++i) {
    const TpdfStructKid* k = e->GetKid(i);
    // Kids that are not elements, such as marked content, are left out, so a paragraph with text
    // only prints as P and one with a link inside as P(Link).
    if (k->Kind() != skElement) continue;
    kids += (kids.empty() ? "" : ",") + Shape(k->Element());
  }
  return kids.empty() ? s : s + "(" + kids + ")";
}

// The shapes of the root's kids are joined without a separator, so a second element beside
// Document would show up as a changed string.
std::string TreeShape(TpdfDocument* doc) {
  TpdfStructTree tree(doc);
  std::string s;
  for (int32_t i = 0; i < tree.Root()->KidCount(); ++i) s += Shape(tree.Root()->GetKid(i)->Element());
  return s;
}

std::string Join(const std::vector<std::string>& lines) {
  std::string s;
  for (const auto& l : lines) s += l + "\n";
  return s;
}

// Runs of white space as one blank, for comparing content.
std::string Squeezed(const std::string& s) {
  // The test for an empty out drops blanks at the start; a run at the end stays as one blank.
  // Searches can therefore use single blanks whatever line breaks the writer puts between
  // operators.
  std::string out;
  for (char c : s) {
    const bool blank = c == ' ' || c == '\n' || c == '\r' || c == '\t';
    if (blank && (out.empty() || out.back() == ' ')) continue;
    out += blank ? ' ' : c;
  }
  return out;
}

bool HasNote(const std::vector<std::string>& notes, const std::string& text) {
  return std::any_of(notes.begin(), notes.end(), [&](const std::string& n) { return n.find(text) != std::string::npos; });
}

}  // namespace

TEST(AutoTagWrite, ParagraphImageAndArtifacts) {
  // The three drawn things stand in the order paragraph, rule, image. The rule gets an artifact
  // mark without MCID, so the image is numbered 1 and not 2.
  const std::string content = "q 1 0 0 1 0 0 cm\n" + Txt(72, 700, "Ein Absatz mit Text") +
                              "0 0 600 2 re f\nq 200 0 0 100 72 400 cm /Im1 Do Q\nQ\n";
  auto doc = PageDoc(content);
  const TpdfAutoTagResult r = RunTagger(doc.get(), NoPdfA());
  ASSERT_TRUE(r.Tagged);
  EXPECT_EQ(r.Paragraphs, 1);
  EXPECT_EQ(r.Figures, 1);
  EXPECT_TRUE(HasNote(r.Notes, "Abbildung auf Seite 1 braucht noch einen Alternativtext."));
  ASSERT_EQ(r.Outline.size(), 2u);
  EXPECT_EQ(r.Outline[0], "S1 P 10.0 1 Zeilen: Ein Absatz mit Text");

  const std::string c = Squeezed(Content(doc.get()));
  const size_t p = c.find("/P <</MCID 0>> BDC"), f = c.find("/Figure <</MCID 1>> BDC"), a = c.find("/Artifact BMC");
  ASSERT_NE(p, std::string::npos) << c;
  ASSERT_NE(f, std::string::npos) << c;
  ASSERT_NE(a, std::string::npos) << c;
  EXPECT_LT(p, a);  // the rule comes after the paragraph in the content
  EXPECT_LT(a, f);
  // The Tj inside the sequence, the text object around it; the path with its painting.
  EXPECT_NE(c.find("BT /F1 10 Tf"), std::string::npos);
  // BDC and EMC have to nest with BT and ET; here the pair opens and closes inside the text
  // object, so BT with its font choice comes before the mark.
  EXPECT_LT(c.find("BT /F1 10 Tf"), p);
  // No marked-content operator may stand between building a path and painting it, so the mark has
  // to open before re and close after f.
  EXPECT_NE(c.find("/Artifact BMC 0 0 600 2 re f EMC"), std::string::npos) << c;
  EXPECT_NE(c.find("/Figure <</MCID 1>> BDC /Im1 Do EMC"), std::string::npos) << c;
  EXPECT_EQ(TreeShape(doc.get()), "Document(P,Figure)");
  // Saved, reloaded and tagged again: refused, the tree is there now.
  auto again = TpdfDocument::LoadFromBytes(doc->SaveToBytes());
  const TpdfAutoTagResult r2 = RunTagger(again.get(), NoPdfA());
  EXPECT_FALSE(r2.Tagged);
  EXPECT_TRUE(HasNote(r2.Notes, "Das Dokument ist bereits getaggt"));
}

TEST(AutoTagWrite, ListsWithLabelsAndTwoLists) {
  // Markers as their own text runs become labels; a paragraph between ends the first list.
  std::string content;
  // The label (1.) covers 72 to 82 and the item starts at 87, a gap of half the font size, so both
  // land on one line while staying separate operators. That is what lets the label and the body
  // take marks of their own.
  content += "BT /F1 10 Tf 72 700 Td (1.) Tj 15 0 Td (Erster Punkt) Tj ET\n";
  content += "BT /F1 10 Tf 72 685 Td (2.) Tj 15 0 Td (Zweiter Punkt) Tj ET\n";
  content += Txt(72, 650, "Ein Absatz zwischen den Listen");
  content += "BT /F1 10 Tf 72 620 Td (a\\)) Tj 15 0 Td (Dritter Punkt) Tj ET\n";
  auto doc = PageDoc(content);
  const TpdfAutoTagResult r = RunTagger(doc.get(), NoPdfA());
  ASSERT_TRUE(r.Tagged);
  EXPECT_EQ(r.Lists, 2);
  EXPECT_EQ(TreeShape(doc.get()), "Document(L(LI(Lbl,LBody),LI(Lbl,LBody)),P,L(LI(Lbl,LBody)))");
  const std::string c = Squeezed(Content(doc.get()));
  EXPECT_NE(c.find("/Lbl <</MCID 0>> BDC (1.) Tj EMC"), std::string::npos) << c;
  EXPECT_NE(c.find("/LBody <</MCID 1>> BDC"), std::string::npos) << c;
}

TEST(AutoTagWrite, AnnotationsAndDocumentProperties) {
  // "Mehr" covers 72 to 92 at baseline 700, inside the first link's rectangle of 70 to 100 by 695
  // to 712, so that link goes into the paragraph. The second rectangle meets no text, and its link
  // stands beside the paragraphs.
  const std::string content = Txt(72, 700, "Mehr") + Txt(72, 500, "Ein weiterer Absatz");
  // 7: link without Contents over "Mehr"; 8: link over nothing with a URI; 9: popup of a text
  // note without Contents; 10: the text note; 11: a widget with a name; 12: printer mark.
  auto doc = PageDoc(content, "/Annots [7 0 R 8 0 R 9 0 R 10 0 R 11 0 R 12 0 R]",
                     {"<< /Type /Annot /Subtype /Link /Rect [70 695 100 712] >>",
                      "<< /Type /Annot /Subtype /Link /Rect [300 100 320 120] /A << /S /URI /URI (https://example.org) >> >>",
                      "<< /Type /Annot /Subtype /Popup /Rect [0 0 10 10] /Parent 10 0 R >>",
                      "<< /Type /Annot /Subtype /Text /Rect [0 0 10 10] /Popup 9 0 R >>",
                      "<< /Type /Annot /Subtype /Widget /FT /Tx /T (Name) /Rect [72 300 200 320] >>",
                      "<< /Type /Annot /Subtype /PrinterMark /Rect [0 0 5 5] >>"});
  const std::vector<std::string> notes = PdfAutoTag(doc.get(), NoPdfA());
  // Of the six annotations, two are links and three (popup, note and widget) count as others; the
  // printer mark is counted nowhere and gets no element.
  EXPECT_TRUE(HasNote(notes, "Automatisch getaggt: 2 Absätze, 0 Überschriften, 0 Listen, 0 Abbildungen, 0 Tabellen, "
                             "2 Verweise, 3 weitere Anmerkungen, 0 Kopf-/Fußzeilen als Artefakt."))
      << Join(notes);
  EXPECT_TRUE(HasNote(notes, "Titel gesetzt: Mehr"));
  EXPECT_EQ(TreeShape(doc.get()), "Document(P(Link),P,Link,Annot,Annot,Form)");

  TpdfDocument* d = doc.get();
  auto annot = [&](int num) { return d->ResolveDict(d->GetObject(num)); };
  EXPECT_EQ(annot(7)->TextValue("Contents", ""), "Mehr");
  EXPECT_EQ(annot(8)->TextValue("Contents", ""), "Verweis auf https://example.org");
  // Value 2 is the Hidden flag of an annotation. The popup gets this bit and no Contents, while
  // the note it belongs to gets the text.
  EXPECT_EQ(annot(9)->IntValue("F", 0) & 2, 2);
  EXPECT_FALSE(annot(9)->Has("Contents"));
  EXPECT_EQ(annot(10)->TextValue("Contents", ""), "Text");
  EXPECT_EQ(annot(11)->TextValue("TU", ""), "Name");
  EXPECT_FALSE(annot(12)->Has("Contents"));
  EXPECT_TRUE(annot(7)->Has("StructParent"));
  EXPECT_EQ(d->GetPage(0)->Dict()->NameValue("Tabs", ""), "S");
  TpdfDict* cat = d->Catalog();
  EXPECT_EQ(cat->TextValue("Lang", ""), "de-DE");
  EXPECT_TRUE(d->DictDict(cat, "MarkInfo")->BoolValue("Marked", false));
  EXPECT_TRUE(d->DictDict(cat, "ViewerPreferences")->BoolValue("DisplayDocTitle", false));
  EXPECT_EQ(d->InfoDict(false)->TextValue("Title", ""), "Mehr");
  const std::string xmp = TpdfMetadata::XmpOf(d);
  EXPECT_EQ(TpdfMetadata::XmpValue(xmp, "pdfuaid:part"), "1");
  int32_t part = 0;
  EXPECT_TRUE(PdfClaimedUA(d, part));
}

// The options give language, title and the PDF/A switch in that order. A language set there wins
// over the catalog's /Lang, which in turn wins over the default de-DE. A title set there wins over
// the first line of text, and Dokument is used when the page has no text. The long line of 130
// letters is cut to 120; at size 8 it covers 520 units from x 10, so it still fits the page.
TEST(AutoTagWrite, TitleLanguageAndConversionTable) {
  struct {
    const char* Name;
    std::string Content;
    std::string CatalogExtra;
    TpdfAutoTagOptions Options;
    bool Encrypt;
    std::string Title, Lang;
    bool Converted;
  } cases[] = {
      {"empty page", "", "", NoPdfA(), false, "Dokument", "de-DE", false},
      {"long first line", "BT /F1 8 Tf 10 700 Td (" + std::string(130, 'x') + ") Tj ET\n", "/Lang (en-GB)", NoPdfA(), false, std::string(120, 'x'),
       "en-GB", false},
      {"given title and language", Txt(10, 700, "Zeile"), "/Lang (en-GB)", {"fr-FR", "Bericht", false}, false,
       "Bericht", "fr-FR", false},
      {"PDF/A on", Txt(10, 700, "Zeile"), "", TpdfAutoTagOptions::Default(), false, "Zeile", "de-DE", true},
      {"PDF/A on, encrypted", Txt(10, 700, "Zeile"), "", TpdfAutoTagOptions::Default(), true, "Zeile", "de-DE", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    auto doc = PageDoc(c.Content, "", {}, c.CatalogExtra);
    if (c.Encrypt) {
      doc->SetEncryption("", "eigner", {ppPrint});
      // Saving and loading makes the tagger meet a file that really is encrypted. PDF/A forbids
      // encryption, so this document is tagged but not converted.
      doc = TpdfDocument::LoadFromBytes(doc->SaveToBytes(), "");
      ASSERT_TRUE(doc->IsEncrypted());
    }
    const std::vector<std::string> notes = PdfAutoTag(doc.get(), c.Options);
    EXPECT_EQ(HasNote(notes, "Zugleich umgewandelt in PDF/A-2a."), c.Converted);
    // This note would mean that the conversion ran before the structure tree was there.
    EXPECT_FALSE(HasNote(notes, "Stufe A verlangt ein getaggtes PDF"));
    EXPECT_EQ(doc->InfoDict(false)->TextValue("Title", ""), c.Title);
    EXPECT_EQ(doc->Catalog()->TextValue("Lang", ""), c.Lang);
    TpdfAFlavour flavour;
    EXPECT_EQ(PdfClaimedA(doc.get(), flavour), c.Converted);
  }
}

// The PDF/A-2a claim made along with the tagging stands only when the file as written
// passes our own check. A composite font that is not embedded cannot be substituted, so that
// file keeps its tags and its PDF/UA claim but claims no PDF/A level, and the note says why.
TEST(AutoTagWrite, PdfAClaimOnlyWhenTheWrittenFilePasses) {
  ZEF_REQUIRE_TOOLS("pdfinfo");
  const std::string cidFont =
      "<< /Type /Font /Subtype /Type0 /BaseFont /MSGothic /Encoding /Identity-H /DescendantFonts [8 0 R] >>";
  const std::string cidDescendant =
      "<< /Type /Font /Subtype /CIDFontType2 /BaseFont /MSGothic /CIDSystemInfo << /Registry (Adobe) "
      "/Ordering (Identity) /Supplement 0 >> /FontDescriptor 9 0 R /DW 1000 >>";
  // The descriptor has no FontFile entry, and that is what makes the font count as not embedded.
  const std::string cidDescriptor =
      "<< /Type /FontDescriptor /FontName /MSGothic /Flags 4 /FontBBox [0 0 1000 1000] /ItalicAngle 0 "
      "/Ascent 800 /Descent -200 /CapHeight 700 /StemV 80 >>";
  struct {
    const char* Name;
    std::string Content;
    bool Claimed;
  } cases[] = {
      {"substitutable font", Txt(72, 700, "Zeile"), true},
      {"composite font not embedded", Txt(72, 700, "Zeile") + "BT /F2 12 Tf 72 600 Td <0041> Tj ET\n", false},
  };
  TTempDir dir;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    // Object 6 is only a placeholder that keeps the composite font at 7, its descendant at 8 and
    // the descriptor at 9, the numbers the dictionaries use. F2 is in the page resources in both
    // cases; the first case still passes because its content shows no text in that font.
    std::vector<std::string> objs = {
        "<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 600 800] /Resources << /Font << /F1 4 0 R /F2 7 0 R >> >> "
        "/Contents 5 0 R >>",
        FontDict("Helvetica"), Stream("", c.Content), "<< >>", cidFont, cidDescendant, cidDescriptor};
    auto doc = TpdfDocument::LoadFromBytes(ToBytes(MakePdf(objs)), "");
    const std::vector<std::string> notes = PdfAutoTag(doc.get(), TpdfAutoTagOptions::Default());
    EXPECT_TRUE(HasNote(notes, "Automatisch getaggt: ")) << Join(notes);
    EXPECT_EQ(HasNote(notes, "Zugleich umgewandelt in PDF/A-2a."), c.Claimed) << Join(notes);
    const bool explained = HasNote(notes,
                                   "Nicht als PDF/A-2a gekennzeichnet, da die eigene Prüfung Befunde meldet: "
                                   "6.2.11.4.1-1 Schrift \"MSGothic\" ist nicht eingebettet");
    EXPECT_EQ(explained, !c.Claimed) << Join(notes);

    const std::string file = dir.File(std::string(c.Claimed ? "claimed" : "unclaimed") + ".pdf");
    WriteAllBytes(file, doc->SaveToBytes());
    // The checks below use the file read back from disk and not the document in memory, so they
    // judge what a later reader gets.
    auto written = TpdfDocument::LoadFromFile(file);
    TpdfAFlavour flavour;
    EXPECT_EQ(PdfClaimedA(written.get(), flavour), c.Claimed);
    // The validator is asked for level 2A whatever the file claims, so the list has to be empty
    // exactly when the claim stands: a claim with issues fails, and so does a missing claim on a
    // file that passes.
    const std::vector<TpdfAIssue> issues = PdfValidateA(written.get(), TpdfAFlavour::Make(2, u'A'));
    EXPECT_EQ(issues.empty(), c.Claimed) << PdfAIssuesText(issues);
    int32_t part = 0;
    EXPECT_TRUE(PdfClaimedUA(written.get(), part));
    const TRunResult meta = RunProgram({"pdfinfo", "-meta", file});
    EXPECT_EQ(meta.Output.find("pdfaid:part") != std::string::npos, c.Claimed) << meta.Output;
    EXPECT_NE(meta.Output.find("<pdfuaid:part>1</pdfuaid:part>"), std::string::npos) << meta.Output;
  }
}

TEST(AutoTagWrite, MarkedPagesWithoutTreeAreLeftAlone) {
  // Refused before anything changes: no conversion, no MarkInfo, no PDF/UA claim.
  const std::string content = "/P <</MCID 0>> BDC\n" + Txt(72, 700, "Markiert") + "EMC\n";
  for (bool pdfa : {true, false}) {
    SCOPED_TRACE(pdfa);
    auto doc = PageDoc(content);
    const TBytes before = doc->GetPage(0)->ContentData();
    TpdfAutoTagOptions o = TpdfAutoTagOptions::Default();
    o.PdfA = pdfa;
    const std::vector<std::string> notes = PdfAutoTag(doc.get(), o);
    ASSERT_EQ(notes.size(), 1u);
    EXPECT_EQ(notes[0], "Seite 1 enthält bereits markierte Inhalte mit MCID; automatisches Taggen nicht möglich.");
    EXPECT_EQ(doc->GetPage(0)->ContentData(), before);
    // These are the entries that tagging, the document properties or the conversion would leave
    // behind; with the PDF/A option on or off, none may appear.
    for (const char* key : {"MarkInfo", "Metadata", "StructTreeRoot", "ViewerPreferences", "Lang", "OutputIntents"})
      EXPECT_FALSE(doc->Catalog()->Has(key)) << key;
  }
  // With a structure tree the document properties are still set.
  auto doc = PageDoc(content, "", {"<< /Type /StructTreeRoot >>"}, "/StructTreeRoot 7 0 R");
  // Here the tagging is refused as well, but the step that sets the document properties still
  // runs, so the claim and MarkInfo are there.
  const std::vector<std::string> notes = PdfAutoTag(doc.get(), NoPdfA());
  EXPECT_TRUE(HasNote(notes, "bereits getaggt"));
  EXPECT_TRUE(doc->DictDict(doc->Catalog(), "MarkInfo"));
  EXPECT_EQ(TpdfMetadata::XmpValue(TpdfMetadata::XmpOf(doc.get()), "pdfuaid:part"), "1");
}

TEST(AutoTagWrite, MetadataPacketTable) {
  const std::string head =
      "<?xpacket begin=\"\" id=\"W5M0MpCehiHzreSzNTczkc9d\"?><x:xmpmeta xmlns:x=\"adobe:ns:meta/\">"
      "<rdf:RDF xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\">";
  const std::string tail = "</rdf:RDF></x:xmpmeta><?xpacket end=\"w\"?>";
  // Part 2 differs from the 1 that the update writes, so an existing value that is kept can be
  // told from one written anew; the title Alt serves the same end.
  const std::string ua = "<rdf:Description rdf:about=\"\" xmlns:pdfuaid=\"http://www.aiim.org/pdfua/ns/id/\"><pdfuaid:part>2</pdfuaid:part></rdf:Description>";
  const std::string title = "<rdf:Description rdf:about=\"\" xmlns:dc=\"http://purl.org/dc/elements/1.1/\"><dc:title><rdf:Alt><rdf:li xml:lang=\"x-default\">Alt</rdf:li></rdf:Alt></dc:title></rdf:Description>";
  const std::string pdfa = "<rdf:Description rdf:about=\"\" xmlns:pdfaid=\"http://www.aiim.org/pdfa/ns/id/\"><pdfaid:part>2</pdfaid:part><pdfaid:conformance>A</pdfaid:conformance></rdf:Description>";
  struct {
    const char* Name;
    std::string Packet;
    bool Rewritten;
    std::string Part, Title;
    bool Extension;
  } cases[] = {
      {"complete, no PDF/A", head + ua + title + tail, false, "2", "Alt", false},
      {"nothing yet", head + tail, true, "1", "Neu & gut", false},
      {"PDF/A without extension", head + pdfa + ua + title + tail, true, "2", "Alt", true},
      {"no closing RDF", head + "</x:xmpmeta>", false, "", "", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    auto doc = PageDoc("", "", {Stream("/Type /Metadata /Subtype /XML", c.Packet)}, "/Metadata 7 0 R");
    UpdateUAMetadata(doc.get(), "Neu & gut");
    const TpdfRef* ref = PdfCast<TpdfRef>(doc->Catalog()->Get("Metadata"));
    ASSERT_TRUE(ref);
    // A rewritten packet goes into a new object, so a reference other than 7 shows a rewrite. A
    // complete packet keeps its object, and so does the one without the closing RDF tag, which has
    // no such place to insert new entries.
    EXPECT_EQ(ref->Num() != 7, c.Rewritten);
    const std::string x = TpdfMetadata::XmpOf(doc.get());
    EXPECT_EQ(TpdfMetadata::XmpValue(x, "pdfuaid:part"), c.Part);
    // The title holds an ampersand, stored as an entity in the XML; it has to be unescaped before
    // comparing.
    EXPECT_EQ(PdfXmlUnescape(TpdfMetadata::XmpValue(x, "dc:title")), c.Title);
    // PDF/A allows properties outside its own list only with an extension schema that describes
    // them, so the schema is expected just in the packet that claims PDF/A. The plain PDF/UA
    // packets stay without it.
    EXPECT_EQ(x.find("PDF/UA Universal Accessibility Schema") != std::string::npos, c.Extension);
  }
}

// ---- A real untagged file -------------------------------------------------------------

namespace {

// Fonts under their own names: gs leaves the standard fourteen unembedded.
struct TPs {
  // PostScript collected so far. Operators act in the order of the calls, so a Font holds for each
  // Show until the next Font, also the one that Footer or Para sets.
  std::string Body;
  void Font(const std::string& name, double size) { Body += "/" + name + " findfont " + std::to_string(size) + " scalefont setfont\n"; }
  void Show(double x, double y, const std::string& s) { Body += std::to_string(x) + " " + std::to_string(y) + " moveto (" + s + ") show\n"; }
  // The place and the words are the same on each page and only the number changes, which is the
  // pattern the tagger takes for a running footer.
  void Footer(int page) {
    Font("NimbusSans-Regular", 9);
    Show(72, 30, "Zef-Werk Jahresbericht 2026");
    Show(500, 30, "Seite " + std::to_string(page));
  }
  void Para(double x, double y, const std::vector<std::string>& lines) {
    Font("NimbusSans-Regular", 11);
    for (size_t i = 0; i < lines.size(); ++i) Show(x, y - 14.0 * static_cast<double>(i), lines[i]);
  }
  void Page() { Body += "showpage\n"; }
};

std::string Sample() {
  TPs ps;
  const std::vector<std::string> filler = {"Dies ist ein Absatz mit etwas Text der ueber mehrere",
                                           "Zeilen laeuft und den Fliesstext des Dokuments zeigt",
                                           "so wie ein Bericht ihn ueblicherweise enthaelt."};
  // Sizes 24, 18 and 14 over a body of 11 give the three heading levels H1, H2 and H3.
  ps.Font("NimbusSans-Bold", 24);
  ps.Show(72, 720, "Jahresbericht");
  ps.Para(72, 690, filler);
  ps.Font("NimbusSans-Bold", 18);
  ps.Show(72, 630, "Einleitung");
  ps.Para(72, 600, filler);
  ps.Font("NimbusSans-Bold", 14);
  ps.Show(72, 540, "Einzelheiten");
  ps.Para(72, 515, filler);
  // Vector bullets: gs would merge a text label and its item into one operator.
  ps.Font("NimbusSans-Regular", 11);
  ps.Body += "78 452 4 4 rectfill 78 436 4 4 rectfill\n";
  ps.Show(90, 450, "Erster Punkt der Liste");
  ps.Show(90, 434, "Zweiter Punkt der Liste");
  ps.Footer(1);
  ps.Page();
  // Two columns.
  ps.Para(72, 720, {"Linke Spalte oben mit Text", "der in der linken Spalte", "weiterlaeuft bis hier."});
  ps.Para(72, 640, {"Linke Spalte unten mit Text", "als zweiter Absatz links."});
  ps.Para(330, 720, {"Rechte Spalte oben mit Text", "der in der rechten Spalte", "weiterlaeuft bis dort."});
  ps.Footer(2);
  ps.Page();
  // A ruled table with a bold header row.
  const double xs[] = {72, 222, 372, 522}, ys[] = {700, 680, 660, 640};
  ps.Body += "0.8 setlinewidth\n";
  // Four positions each way give three columns of 150 units and three rows of 20; row 0 is at the
  // top because ys falls.
  for (double y : ys) ps.Body += "72 " + std::to_string(y) + " moveto 522 " + std::to_string(y) + " lineto stroke\n";
  for (double x : xs) ps.Body += std::to_string(x) + " 700 moveto " + std::to_string(x) + " 640 lineto stroke\n";
  const char* cells[3][3] = {{"Artikel", "Menge", "Preis"}, {"Schrauben", "100", "4,50"}, {"Muttern", "200", "3,20"}};
  // Column by column, so that gs keeps each cell's text an operator of its own.
  for (int c = 0; c < 3; ++c)
    for (int r = 0; r < 3; ++r) {
      ps.Font(r == 0 ? "NimbusSans-Bold" : "NimbusSans-Regular", 11);
      ps.Show(xs[c] + 5, ys[r] - 15, cells[r][c]);
    }
  ps.Footer(3);
  ps.Page();
  // An image and a link.
  ps.Body += "gsave 72 450 translate 200 150 scale 4 4 8 [4 0 0 4 0 0] "
             "<00408020C0A060E010905030F0B070D0> image grestore\n";
  ps.Para(72, 400, {"Unter dem Bild steht ein Absatz."});
  ps.Show(72, 370, "Mehr erfahren");
  ps.Body += "[ /Rect [70 365 150 382] /Border [0 0 0] /Action << /Subtype /URI /URI (https://example.org/) >> "
             "/Subtype /Link /ANN pdfmark\n";
  ps.Footer(4);
  ps.Page();
  ps.Para(72, 720, {"Letzte Seite mit einem kurzen Absatz."});
  ps.Show(72, 650, "Name:");
  ps.Body += "[ /Subtype /Widget /FT /Tx /T (Kundenname) /Rect [120 645 300 662] /F 4 /ANN pdfmark\n";
  ps.Footer(5);
  ps.Page();
  return "%!PS\n<< /PageSize [612 792] >> setpagedevice\n" + ps.Body;
}

std::string Tool(const std::vector<std::string>& argv) {
  TRunResult r = RunProgram(argv);
  EXPECT_EQ(r.ExitCode, 0) << argv[0] << ": " << r.Output;
  return r.Output;
}

}  // namespace

TEST(AutoTagOracle, UntaggedReportBecomesAccessible) {
  ZEF_REQUIRE_TOOLS("gs", "pdfinfo", "pdftotext", "pdftoppm", "qpdf", "xmllint");
  TTempDir dir;
  WriteText(dir.File("in.ps"), Sample());
  const std::string in = dir.File("in.pdf"), out = dir.File("out.pdf");
  Tool({"gs", "-q", "-dNOPAUSE", "-dBATCH", "-dSAFER", "-sDEVICE=pdfwrite", "-sOutputFile=" + in, dir.File("in.ps")});
  {
    auto doc = TpdfDocument::LoadFromFile(in);
    const std::vector<std::string> notes = PdfAutoTag(doc.get(), NoPdfA());
    EXPECT_TRUE(HasNote(notes, "Abbildung auf Seite 4 braucht noch einen Alternativtext.")) << notes.size();
    doc->SaveToFile(out);
  }
  // qpdf returns 0 only without errors and warnings; warnings alone give 3.
  EXPECT_EQ(RunProgram({"qpdf", "--check", out}).ExitCode, 0);

  // The structure in reading order, with the texts where they belong.
  const std::string tree = Tool({"pdfinfo", "-struct-text", out});
  // Parts to be found one after another, not the full listing. Entries without the closing quote
  // match the start of a text that runs on.
  std::vector<std::string> expected = {"Document", "H1", "\"Jahresbericht\"", "P", "H2", "\"Einleitung\"", "P", "H3",
                                       "\"Einzelheiten\"", "P", "L", "LI", "Lbl", "LBody",
                                       "\"Erster Punkt der Liste\"", "LI", "Lbl", "LBody", "\"Zweiter Punkt", "\"Linke Spalte oben",
                                       "\"Linke Spalte unten", "\"Rechte Spalte oben", "Table", "THead", "TR", "TH",
                                       "\"Artikel\"", "TH", "\"Menge\"", "TBody", "TR", "TD", "\"Schrauben\"", "TD", "\"100\"",
                                       "\"Muttern\"", "Figure",
                                       "\"Unter dem Bild", "Link", "\"Letzte Seite", "Form"};
  size_t at = 0;
  for (const std::string& e : expected) {
    // Each search starts behind the last hit, so a piece that is present but too early in the
    // reading order is not found and fails.
    const size_t p = tree.find(e, at);
    ASSERT_NE(p, std::string::npos) << e << " after " << at << "\n" << tree;
    at = p + e.size();
  }
  // Artifacts are not in the structure tree. The longer wording is needed because Jahresbericht
  // alone is also the first heading.
  EXPECT_EQ(tree.find("Zef-Werk Jahresbericht"), std::string::npos) << "footer is an artifact";
  EXPECT_EQ(tree.find("Seite 3"), std::string::npos);

  // Text and pixels as before.
  Tool({"pdftotext", "-layout", in, dir.File("in.txt")});
  Tool({"pdftotext", "-layout", out, dir.File("out.txt")});
  EXPECT_EQ(ReadText(dir.File("in.txt")), ReadText(dir.File("out.txt")));
  Tool({"pdftoppm", "-r", "40", "-gray", in, dir.File("in")});
  Tool({"pdftoppm", "-r", "40", "-gray", out, dir.File("out")});
  // Tagging may only add marks, so the rendered pages have to be equal byte for byte. With fewer
  // than ten pages, pdftoppm numbers them with one digit.
  for (int p = 1; p <= 5; ++p) EXPECT_EQ(ReadText(dir.File("in-" + std::to_string(p) + ".pgm")), ReadText(dir.File("out-" + std::to_string(p) + ".pgm"))) << p;

  // Our own check: only the missing alternative text of the figure.
  auto written = TpdfDocument::LoadFromFile(out);
  std::vector<std::string> ids;
  for (const TpdfAIssue& i : PdfValidateUA1(written.get())) ids.push_back(i.Clause + "-" + std::to_string(i.Test));
  // The whole list is compared, so one more finding, or the same one twice, fails.
  EXPECT_EQ(ids, std::vector<std::string>{"7.3-1"});

  // Metadata and catalog as other readers see them.
  const std::string meta = Tool({"pdfinfo", "-meta", out});
  EXPECT_NE(meta.find("<pdfuaid:part>1</pdfuaid:part>"), std::string::npos);
  EXPECT_NE(meta.find("<dc:title>"), std::string::npos);
  WriteText(dir.File("meta.xml"), TpdfMetadata::XmpOf(written.get()));
  Tool({"xmllint", "--noout", dir.File("meta.xml")});
  const std::string json = Tool({"qpdf", "--json", "--json-key=qpdf", out});
  EXPECT_NE(json.find("\"/Marked\": true"), std::string::npos);
  EXPECT_NE(json.find("\"/Lang\": \"u:de-DE\""), std::string::npos);
  EXPECT_NE(json.find("\"/Tabs\": \"/S\""), std::string::npos);
}
