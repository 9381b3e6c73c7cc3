/*
 * Checks the HTML import stage by stage: bytes to text, text to tokens and values, markup to flow
 * blocks, and markup to a finished PDF. The block tests look at the model that PdfHtmlToFlow
 * returns, and the PDF tests save a file and read it back with command line tools. Local pictures
 * are looked up relative to a base folder passed in with a trailing slash; an empty base allows no
 * local file. Expected sizes are in points, with a pixel counted as 0.75.
 */
#include "pdf/office/zefPdf.HtmlImport.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>

#include "pdf/core/zefPdf.Document.h"
#include "pdf/image/zefPdf.Images.h"
#include "platform/rtl/zefRtl.Base64.h"
#include "tests/common/TestSupport.h"
#include "tests/pdf/FlowOracle.h"

namespace zefPdf_HtmlImport_test {

using namespace zef::test;
using namespace zef::test::flow;

namespace {

// Copies the view with its full length, so zero bytes inside a std::string, as in UTF-16 text, are
// kept.
TBytes Bytes(std::string_view s) { return TBytes(s.begin(), s.end()); }

// Makes an opaque, single-coloured picture; the tests look only at its size and at whether it was
// loaded.
TBytes Png(int w, int h) {
  TBytes rgba(static_cast<size_t>(w) * h * 4, 0x40);
  // Alpha is the fourth byte of each pixel, hence the start at 3 and the step of 4.
  for (size_t i = 3; i < rgba.size(); i += 4) rgba[i] = 255;
  return PdfPngEncode(w, h, rgba, 0);
}

// Reads to the end of the input and returns the tokens in order. One token object is reused, so
// each round stores a copy.
std::vector<THtmlToken> Tokens(const std::string& html) {
  THtmlReader r(html, "");
  std::vector<THtmlToken> out;
  THtmlToken t;
  while (r.NextToken(t)) out.push_back(t);
  return out;
}

// The text of a paragraph's text runs.
std::string TextOf(const TpdfFlowBlock& b) {
  // A forced break appears as a bar, so "a|b" stands for two lines; other runs add whatever text
  // they hold.
  std::string s;
  for (const TpdfFlowRun& r : b.Runs) s += r.Kind == frBreak ? std::string("|") : r.Text;
  return s;
}

// Takes the whole way from markup to a saved file and returns its path. Without a base folder the
// page can load no local pictures.
std::string ConvertToPdf(const std::string& html, const TTempDir& dir, const std::string& base = "") {
  auto doc = TpdfDocument::Create();
  PdfImportHtml(*doc, html, base);
  return SavePdf(*doc, dir);
}

void ExpectColor(const std::vector<double>& c, double r, double g, double b, const std::string& what) {
  // An unreadable colour comes back empty, so the size is checked before the components are read.
  // A failure leaves only this helper; the calling test goes on.
  ASSERT_EQ(c.size(), 3u) << what;
  // The tolerance covers expected values rounded to three places, such as 0.667 for 170 / 255.
  EXPECT_NEAR(c[0], r, 0.002) << what;
  EXPECT_NEAR(c[1], g, 0.002) << what;
  EXPECT_NEAR(c[2], b, 0.002) << what;
}

}  // namespace

TEST(HtmlDecode, BomsAndCharsetLabels) {
  // Bytes is what the file holds, Text the expected UTF-8. Labels stay in the text, because
  // decoding changes the encoding and not the markup.
  struct TCase {
    const char* What;
    std::string Bytes;
    std::string Text;
  };
  // The UTF-16 case passes its length of 10, two bytes of mark and four units of two bytes, as the
  // string would otherwise end at the first zero. Without a label the text is read as UTF-8, and a
  // byte that does not fit becomes U+FFFD, the bytes EF BF BD.
  const TCase cases[] = {
      {"UTF-8 BOM", "\xEF\xBB\xBF<p>\xC3\xA4", "<p>ä"},
      {"UTF-16 LE BOM", std::string("\xFF\xFE<\0p\0>\0\xE4\0", 10), "<p>ä"},
      {"windows-1252", "<meta charset=windows-1252><p>\xE4\x80", "<meta charset=windows-1252><p>ä€"},
      {"quoted upper-case content type",
       "<meta http-equiv=\"Content-Type\" content=\"text/html; CHARSET='ISO-8859-1'\">\xE4",
       "<meta http-equiv=\"Content-Type\" content=\"text/html; CHARSET='ISO-8859-1'\">ä"},
      {"utf-8 label", "<meta charset=\"utf-8\">\xC3\xA4", "<meta charset=\"utf-8\">ä"},
      {"no label", "\xC3\xA4", "ä"},
      {"no label, stray byte", "a\xE4z", "a\xEF\xBF\xBDz"},
      {"just a BOM", "\xEF\xBB\xBF", ""},
  };
  for (const TCase& c : cases) EXPECT_EQ(PdfDecodeHtml(Bytes(c.Bytes)), c.Text) << c.What;
  // The label counts only in the first 2048 bytes.
  std::string late(2100, ' ');
  late += "charset=latin1 \xE4";
  // The label sits behind 2100 blanks and is ignored, so the lone E4 becomes U+FFFD, whose last
  // byte is BD. Read as Latin-1 it would be ä, ending in A4.
  EXPECT_EQ(PdfDecodeHtml(Bytes(late)).back(), '\xBD');
}

TEST(HtmlTokenizer, TagsCommentsAndAttributes) {
  // Seven tokens: a, the comment, b, the opening p, c, br and the closing p. A > inside the
  // comment or inside a quoted value must not end either of them.
  auto t = Tokens("a<!-- x > y -->b<p title=\"1 > 2\" data-x=q HIDDEN class=a class=b>c<BR/></p >");
  ASSERT_EQ(t.size(), 7u);
  EXPECT_EQ(t[0].Text, "a");
  // A comment is passed on as a text token without text, so it still takes a place in the list.
  EXPECT_EQ(t[1].Kind, 0);
  EXPECT_EQ(t[1].Text, "") << "comment";
  EXPECT_EQ(t[2].Text, "b");
  EXPECT_EQ(t[3].Name, "p");
  EXPECT_EQ(t[3].Attrs["title"], "1 > 2");
  EXPECT_EQ(t[3].Attrs["data-x"], "q");
  // Counted before it is read, because the index operator on the next line would create a missing
  // entry.
  EXPECT_EQ(t[3].Attrs.count("hidden"), 1u);
  EXPECT_EQ(t[3].Attrs["hidden"], "");
  // Of two attributes with the same name the later one wins.
  EXPECT_EQ(t[3].Attrs["class"], "b");
  EXPECT_EQ(t[5].Name, "br");
  EXPECT_TRUE(t[5].SelfClosing);
  EXPECT_EQ(t[6].Name, "p");
  EXPECT_TRUE(t[6].IsEnd);
  // Unterminated comment, declaration and tag run to the end.
  for (const char* s : {"x<!-- never closed", "x<!DOCTYPE html", "x<p class=\"open"}) {
    auto u = Tokens(s);
    // The text before the open construct is one token and everything after it the other; reading
    // must stop at the end of the input.
    ASSERT_EQ(u.size(), 2u) << s;
    EXPECT_EQ(u[0].Text, "x");
  }
}

TEST(HtmlValues, EntitiesColoursLengths) {
  EXPECT_EQ(THtmlReader::DecodeEntities("&auml;&amp;&#228;&#xE4;"), "ä&ää");
  // A name without its semicolon and names the decoder does not know come back exactly as written.
  EXPECT_EQ(THtmlReader::DecodeEntities("&auml &Eacute; &NBSP; &longername;"), "&auml &Eacute; &NBSP; &longername;");
  // Decoding runs once over the text: &amp;auml; turns into &auml; and is not decoded again to ä.
  EXPECT_EQ(THtmlReader::DecodeEntities("&amp;auml; &euro;&mdash;&zwnj;"), "&auml; €—\u200C");
  EXPECT_EQ(THtmlReader::DecodeEntities("&#0;&#xD800;&#99999999;"), THtmlReader::DecodeEntities("&#0;&#xD800;&#99999999;"));

  // Each digit is doubled: #ABC is read as AA BB CC, which is 170, 187 and 204 out of 255.
  ExpectColor(THtmlReader::ParseColor("#ABC"), 0.667, 0.733, 0.8, "#ABC");
  ExpectColor(THtmlReader::ParseColor(" rgb(255, 0, 128) "), 1, 0, 0.502, "rgb");
  // The alpha value is dropped, so the result still has three components.
  ExpectColor(THtmlReader::ParseColor("rgba(10%,255,0,0.5)"), 0, 1, 0, "percent reads as 0");
  ExpectColor(THtmlReader::ParseColor("Orange"), 1, 0.647, 0, "name");
  // Anything that is not a colour gives an empty list, which callers can tell apart from black.
  for (const char* no : {"transparent", "#12", "#ggg", "#-12345", "rgb(1,2)", ""})
    EXPECT_TRUE(THtmlReader::ParseColor(no).empty()) << no;

  struct TCase {
    const char* Text;
    double Base;
    double Points;
  };
  // Pixels and bare numbers count 0.75 points, so 16px is 12 and 12 is 9. em, rem and percent
  // multiply the base, as in 1.5 x 11 = 16.5. Text without a usable number, or with one that is
  // not finite, returns the base itself.
  const TCase cases[] = {{"16px", 99, 12},  {"1.5em", 11, 16.5}, {"2rem", 10, 20}, {"150%", 10, 15},
                         {"medium", 7, 7},  {"12", 0, 9},        {"10pt", 3, 10},  {"small", 10, 8.5},
                         {"x-large", 10, 15}, {"nanpx", 5, 5},   {"infpt", 5, 5},  {"1e400px", 5, 5},
                         {"px", 5, 5}};
  for (const TCase& c : cases) EXPECT_NEAR(THtmlReader::ParseLength(c.Text, c.Base), c.Points, 1e-9) << c.Text;
}

TEST(HtmlReader, TextListsHeadingsAndStyles) {
  // One page holds all the cases, and the checks below go by block index, so adding or removing a
  // block here shifts the numbers after it.
  const auto f = PdfHtmlToFlow(
      "<html><head><title>T &amp; T</title><style>p{color:red}</style></head><body>"
      "<p>zwei  Worte\n\tweiter</p><pre>a\tb\r\nc</pre>"
      "<ol start=3><li>x<li>y<li></ol>"
      "<ul><li>a<ul><li>b<ul><li>c</ul></ul></ul>"
      "<h2>Kopf</h2><header>h</header>"
      "<p style=\"font-size:150%; color:#f00\">rot</p>"
      "<b><span style='font-weight: normal'>dünn</span></b><p style='font-weight:700'>fett</p>"
      "<p><a href=\"#top\">oben</a> <a href=\"javascript:x()\">js</a> <a href=\"https://e.org\">web</a></p>"
      "<div/><script>if (a && b) alert(1)</script>"
      "<b>offen<p>immer fett",
      "");
  EXPECT_EQ(f->Title, "T & T");
  // Plain pointers for short access by index; f owns the blocks and has to outlive them.
  std::vector<const TpdfFlowBlock*> b;
  for (const auto& x : f->Blocks) b.push_back(x.get());
  // One paragraph, one pre, three numbered and three bulleted items, the heading, the header and
  // six paragraphs. Style and script leave no block behind.
  ASSERT_EQ(b.size(), 16u);
  EXPECT_EQ(TextOf(*b[0]), "zwei Worte weiter");
  // In preformatted text a tab becomes four blanks, and a carriage return with line feed counts as
  // one break.
  EXPECT_EQ(TextOf(*b[1]), "a    b|c");
  EXPECT_TRUE(b[1]->Runs[0].Style.Monospace);
  // Numbering begins at the start attribute, and list items need no closing tag: the next one ends
  // the one before.
  EXPECT_EQ(b[2]->ListLabel, "3.");
  EXPECT_EQ(b[3]->ListLabel, "4.");
  EXPECT_EQ(b[4]->ListLabel, "5.") << "an empty item keeps its label";
  EXPECT_EQ(b[4]->Runs.size(), 0u);
  // The bullet changes with the depth and comes round again on the third level.
  EXPECT_EQ(b[5]->ListLabel, "•");
  EXPECT_EQ(b[6]->ListLabel, "◦");
  EXPECT_EQ(b[7]->ListLabel, "•");
  // Each list level adds 22 points, so the third starts at 66.
  EXPECT_DOUBLE_EQ(b[7]->IndentLeft, 66);
  // The heading is 1.5 times the base of 11. The space before it is 0.6 x 16.5 = 9.9 and the space
  // after it 0.35 x 16.5 = 5.775.
  EXPECT_DOUBLE_EQ(b[8]->Runs[0].Style.Size, 16.5);
  EXPECT_TRUE(b[8]->Runs[0].Style.Bold);
  EXPECT_DOUBLE_EQ(b[8]->SpaceBefore, 9.9);
  EXPECT_NEAR(b[8]->SpaceAfter, 5.775, 1e-9);
  EXPECT_EQ(b[8]->HeadingLevel, 2);
  // header begins with an h like the headings but is treated as an ordinary block, with no heading
  // level and the normal spacing.
  EXPECT_DOUBLE_EQ(b[9]->SpaceBefore, 0);
  EXPECT_DOUBLE_EQ(b[9]->SpaceAfter, 2);
  EXPECT_EQ(b[9]->HeadingLevel, 0);
  EXPECT_DOUBLE_EQ(b[10]->Runs[0].Style.Size, 16.5);
  ExpectColor(b[10]->Runs[0].Style.Color, 1, 0, 0, "red");
  // The inner style wins over the enclosing bold tag.
  EXPECT_FALSE(b[11]->Runs[0].Style.Bold) << "font-weight normal inside b";
  EXPECT_TRUE(b[12]->Runs[0].Style.Bold);
  const auto& links = b[13]->Runs;
  // Three link texts with a blank between each two, so the links sit at 0, 2 and 4.
  ASSERT_EQ(links.size(), 5u);
  // A refused target leaves its words as plain text, without link and without underline, so
  // nothing looks clickable that is not.
  EXPECT_TRUE(links[0].Style.Link.empty());
  EXPECT_FALSE(links[0].Style.Underline);
  EXPECT_TRUE(links[2].Style.Link.empty());
  EXPECT_EQ(links[4].Style.Link, "https://e.org");
  EXPECT_TRUE(links[4].Style.Underline);
  ExpectColor(links[4].Style.Color, 0.02, 0.39, 0.76, "link");
  EXPECT_EQ(TextOf(*b[14]), "offen");
  EXPECT_EQ(TextOf(*b[15]), "immer fett");
  // The b tag is never closed, so its bold carries on into the next paragraph.
  EXPECT_TRUE(b[15]->Runs[0].Style.Bold);
  // White space alone in the body makes no block.
  EXPECT_TRUE(PdfHtmlToFlow("<html><body>  </body></html>", "")->Blocks.empty());
}

TEST(HtmlReader, TablesAndPictures) {
  const std::string png = Base64Encode(Png(4, 2));
  const auto f = PdfHtmlToFlow(
      "<table border=0><tr><th>K</th><td colspan=\"2147483647\" bgcolor=red>v</td></tr></table>"
      "<table><tr><td>x</td></tr></table>"
      "<table style='width:5'><tr><td>x</td></tr></table>"
      "<p><img src=\"data:image/png;base64," + png + "\" width=200>"
      "<img src=\"data:image/png;base64," + png + "\" width=200 height=100>"
      "<img src=\"https://e.org/a.png\"><img alt=\"Logo\"></p>",
      "");
  ASSERT_EQ(f->Blocks.size(), 4u);
  const TpdfFlowBlock& t = *f->Blocks[0];
  EXPECT_FALSE(t.Borders);
  EXPECT_TRUE(f->Blocks[1]->Borders);
  // This table has a style but neither a border attribute nor a border in the style, while the
  // bare table before it gets borders.
  EXPECT_FALSE(f->Blocks[2]->Borders);
  const auto& row = (*t.Rows)[0];
  ASSERT_EQ(row.size(), 2u);
  EXPECT_TRUE(row[0]->IsHeader);
  ExpectColor(row[0]->Shading, 0.93, 0.93, 0.93, "th");
  EXPECT_EQ(row[0]->Blocks[0]->Align, faCenter);
  EXPECT_TRUE(row[0]->Blocks[0]->Runs[0].Style.Bold);
  // The span is capped at 1000 columns however large the attribute is.
  EXPECT_EQ(row[1]->ColSpan, 1000);
  ExpectColor(row[1]->Shading, 1, 0, 0, "bgcolor");
  const auto& runs = f->Blocks[3]->Runs;
  // Four picture tags give three runs: the two embedded ones and the alternative text. The picture
  // with a web address is left out.
  ASSERT_EQ(runs.size(), 3u);
  EXPECT_EQ(runs[0].Kind, frImage);
  EXPECT_EQ(runs[0].ImageWidth, 0) << "one side only: natural size";
  // With both sides given, 200 x 100 pixels become 150 x 75 points, even though the picture itself
  // has 4 x 2 pixels.
  EXPECT_DOUBLE_EQ(runs[1].ImageWidth, 150);
  EXPECT_DOUBLE_EQ(runs[1].ImageHeight, 75);
  EXPECT_EQ(runs[2].Text, "[Logo]");
}

TEST(HtmlReader, LocalPicturesOnlyFromThePagesFolder) {
  TTempDir dir;
  // The trailing slash matters, as the names below are appended to it directly. The temporary
  // folder around it plays the part of the outside.
  const std::string base = dir.File("site") + "/";
  ASSERT_EQ(::mkdir(base.c_str(), 0700), 0);
  ASSERT_EQ(::mkdir((base + "img").c_str(), 0700), 0);
  const TBytes png = Png(3, 3);
  WriteText(base + "img/in.png", ToString(png));
  WriteText(dir.File("outside.png"), ToString(png));
  // The link itself lies inside the folder and only its target outside, so looking at the path
  // text alone would let it through.
  ASSERT_EQ(::symlink(dir.File("outside.png").c_str(), (base + "link.png").c_str()), 0);
  // Opening a pipe that nobody writes to blocks, so the loader has to recognise it before it
  // reads, or this test would hang.
  ASSERT_EQ(::mkfifo((base + "fifo.png").c_str(), 0600), 0);

  struct TCase {
    std::string Src;
    bool Loaded;
  };
  // What counts is where the path ends up: dots that stay inside the folder, a file address and an
  // absolute path into it all load. /dev/zero would deliver bytes without end, and a folder is not
  // a picture.
  const TCase cases[] = {
      {"img/in.png", true},
      {"./img/../img/in.png", true},
      {"file://" + base + "img/in.png", true},
      {base + "img/in.png", true},
      {"../outside.png", false},
      {"../../outside.png", false},
      {"link.png", false},
      {"fifo.png", false},
      {"file:///dev/zero", false},
      {"/dev/zero", false},
      {"file:///etc/passwd", false},
      {"img", false},
      {"fehlt.png", false},
  };
  for (const TCase& c : cases) {
    const auto f = PdfHtmlToFlow("<p>x<img src=\"" + c.Src + "\"></p>", base);
    ASSERT_EQ(f->Blocks.size(), 1u);
    // The text x is always one run; a loaded picture adds the second.
    EXPECT_EQ(f->Blocks[0]->Runs.size(), c.Loaded ? 2u : 1u) << c.Src;
  }
  EXPECT_EQ(PdfHtmlToFlow("<p>x<img src=\"in.png\"></p>", "")->Blocks[0]->Runs.size(), 1u) << "no folder, no file";
}

TEST(HtmlImport, PdfOfAPage) {
  ZEF_REQUIRE_TOOLS("pdftotext", "pdfinfo", "pdfimages", "pdffonts", "qpdf");
  ZEF_REQUIRE_FILES("/usr/bin/python3");
  TTempDir dir;
  const std::string base = dir.Path() + "/";
  WriteText(base + "bild.png", ToString(Png(30, 10)));
  const std::string gif = Base64Encode(Bytes("GIF89a\x01\x00\x01\x00\x00\x00\x00"));
  // Holds one example of each feature, along with script, style and title text that must not
  // appear on the page.
  const std::string html =
      "<html><head><title>Preisliste</title><style>.x{}</style><script>var geheim=1;</script></head><body>"
      "<h1>Überschrift</h1><p align=center>Mitte</p>"
      "<p style=\"font-family: Calibri\">Carlito</p>"
      "<ul><li>Eins</li><li>Zwei</li></ul>"
      "<table><tr><th>Name</th><th>Preis</th></tr><tr><td>Brot</td><td>2,50</td></tr></table>"
      "<p><img src=\"data:image/gif;base64," + gif + "\"><img src=\"bild.png\"> Bild</p><hr>"
      "<p><a href=\"https://example.org/a\">zum Shop</a> <a href=\"JAVASCRIPT:x()\">nein</a></p></body></html>";
  const std::string pdf = ConvertToPdf(html, dir, base);
  EXPECT_EQ(InfoField(pdf, "Title"), "Preisliste");
  EXPECT_EQ(InfoField(pdf, "Pages"), "1");
  const std::string text = PlainText(pdf);
  const char* order[] = {"Überschrift", "Mitte", "Carlito", "Eins", "Zwei", "Name", "Brot", "Bild", "zum Shop"};
  size_t at = 0;
  // Each search starts where the last word was found, so a word that comes too early counts as
  // missing. That checks the order as well as the presence.
  for (const char* w : order) {
    const size_t p = text.find(w, at);
    ASSERT_NE(p, std::string::npos) << w << " in\n" << text;
    at = p;
  }
  // These cells stand beside others in their row, so they are only looked for and not put in
  // order.
  for (const char* cell : {"Preis", "2,50"}) EXPECT_NE(text.find(cell), std::string::npos) << cell;
  // The title belongs in the metadata only, and the contents of script and style nowhere.
  for (const char* absent : {"geheim", "Preisliste", ".x{}"}) EXPECT_EQ(text.find(absent), std::string::npos) << absent;
  const auto words = Words(pdf);
  const TWord* name = FindWord(words, "Eins");
  ASSERT_TRUE(name);
  EXPECT_NEAR(name->XMin, 70.87 + 22, 0.6) << "list indent";
  const TWord* bullet = FindWord(words, "•");
  ASSERT_TRUE(bullet);
  // The bullet hangs 18 points to the left of the item text, at 74.87.
  EXPECT_NEAR(bullet->XMin, 70.87 + 22 - 18, 0.6);
  const TWord* brot = FindWord(words, "Brot");
  ASSERT_TRUE(brot);
  EXPECT_NEAR(brot->XMin, 70.87 + 4, 0.6) << "cell padding";
  const auto links = Links(pdf);
  // The linked text has two words and so two links; the script address adds none, in spite of its
  // capitals.
  ASSERT_EQ(links.size(), 2u) << "one per linked word";
  EXPECT_EQ(links[0].Uri, "https://example.org/a");
  const std::string images = RunProgram({"pdfimages", "-list", pdf}).Output;
  EXPECT_NE(images.find("   30    10"), std::string::npos) << images;
  const std::string fonts = RunProgram({"pdffonts", pdf}).Output;
  EXPECT_NE(fonts.find("+Carlito"), std::string::npos) << fonts;
  EXPECT_EQ(QpdfCheck(pdf), 0);
}

// A table in a table cell is drawn with its cells and their text, in reading order inside the
// outer cell, at any depth; the outer cell is as tall as what it holds, and the text after the
// table follows below it.
TEST(HtmlImport, NestedTablesAreDrawnInTheirCells) {
  ZEF_REQUIRE_TOOLS("pdftotext", "qpdf");
  TTempDir dir;
  const std::string html =
      "<table border=1><tr><td>Aussen vorn<table border=1><tr><td>Innen eins</td><td>Innen zwei</td></tr>"
      "<tr><td>Innen drei<table><tr><td>Tiefste Zelle</td></tr></table></td></tr></table>Aussen hinten</td>"
      "<td>Rechts</td></tr></table><p>Danach</p>";
  const std::string pdf = ConvertToPdf(html, dir);
  EXPECT_EQ(QpdfCheck(pdf), 0);
  // Line by line as the page shows it: cells side by side share a line.
  const std::string text = RunProgram({"pdftotext", "-layout", pdf, "-"}).Output;
  // Same forward search as for the whole page. Rechts is left out because it shares a line with
  // the start of the first cell.
  size_t at = 0;
  for (const char* w : {"Aussen vorn", "Innen eins", "Innen zwei", "Innen drei", "Tiefste Zelle", "Aussen hinten", "Danach"}) {
    const size_t p = text.find(w, at);
    ASSERT_NE(p, std::string::npos) << w << " in\n" << text;
    at = p;
  }
  const auto words = Words(pdf);
  // Aussen and Innen occur several times, so the lines are looked up by their second word, which
  // is unique.
  const TWord* front = FindWord(words, "vorn");
  const TWord* one = FindWord(words, "eins");
  const TWord* two = FindWord(words, "zwei");
  const TWord* deep = FindWord(words, "Tiefste");
  const TWord* back = FindWord(words, "hinten");
  const TWord* right = FindWord(words, "Rechts");
  const TWord* after = FindWord(words, "Danach");
  ASSERT_TRUE(front && one && two && deep && back && right && after);
  // Below one another in the outer cell, the inner cells side by side and left of the outer
  // table's second column.
  EXPECT_LT(front->YMax, one->YMin);
  EXPECT_NEAR(one->YMin, two->YMin, 0.5);
  EXPECT_LT(one->XMax, two->XMin);
  EXPECT_LT(two->XMax, right->XMin);
  EXPECT_LT(one->YMax, deep->YMin);
  EXPECT_LT(deep->YMax, back->YMin);
  EXPECT_LT(back->YMax, after->YMin);
  // Each cell's text sits 4 points inside its wall: the inner table starts inside the outer cell.
  const TWord* outer = FindWord(words, "Aussen");
  ASSERT_TRUE(outer);
  // The padding is 4 points; asking for more than 3 leaves room for rounding.
  EXPECT_GT(FindWord(words, "Innen")->XMin, outer->XMin + 3);
}

// A word without a blank wider than the line breaks where the line ends and goes on over as
// many lines and pages as it needs; no letter is lost at the page edge.
TEST(HtmlImport, WordWiderThanTheLineBreaksAcrossLinesAndPages) {
  ZEF_REQUIRE_TOOLS("pdftotext", "qpdf");
  TTempDir dir;
  // Enough letters for more than three pages. The words around them contain no w, so counting that
  // letter in the output gives exactly the long word.
  constexpr size_t kLetters = 60000;
  const std::string pdf = ConvertToPdf("<p>Vorher " + std::string(kLetters, 'w') + " nachher</p>", dir);
  EXPECT_EQ(QpdfCheck(pdf), 0);
  EXPECT_GT(std::stoi(InfoField(pdf, "Pages")), 3);
  const std::string text = PlainText(pdf);
  EXPECT_EQ(static_cast<size_t>(std::count(text.begin(), text.end(), 'w')), kLetters);
  // Together these two checks say that all the letters lie between the word before and the word
  // after.
  EXPECT_LT(text.find("Vorher"), text.find('w'));
  EXPECT_GT(text.find("nachher"), text.rfind('w'));
  for (const TWord& w : Words(pdf)) EXPECT_LE(w.XMax, 595.28 - 70.87 + 0.5) << w.Text.substr(0, 20) << " page " << w.Page;
}

TEST(HtmlImport, HostileMarkupStaysBounded) {
  ZEF_REQUIRE_TOOLS("qpdf");
  TTempDir dir;
  std::string nested, unclosed;
  // Ten thousand tables inside one another, none of them closed; nesting this deep must not
  // exhaust the stack.
  for (int i = 0; i < 10000; ++i) nested += "<table><tr><td>";
  nested += "tief";
  // Each bold tag stays open, so the list of open elements grows with every step.
  for (int i = 0; i < 10000; ++i) unclosed += "<b>x";
  // The remaining cases are column spans at the top of the int range, a comment and a tag that
  // never end, a list starting at the lowest int, and a font size that is finite but enormous.
  const std::string cases[] = {
      nested,
      unclosed,
      "<table><tr><td colspan=\"2147483647\">a</td><td colspan=2147483647>b</td></tr></table>",
      "<p>vorher<!-- nie zu",
      "<p>vorher<p class=\"offen",
      "<ol start=-2147483648><li>a<li>b</ol><p style='font-size:1e308px'>riesig</p>",
  };
  for (const std::string& html : cases) {
    const std::string pdf = ConvertToPdf(html, dir);
    // Only a clean check by qpdf is asked for, not a certain look. A crash or an endless loop
    // would show in the conversion before it.
    EXPECT_EQ(QpdfCheck(pdf), 0) << html.substr(0, 60);
  }
}

}  // namespace zefPdf_HtmlImport_test
