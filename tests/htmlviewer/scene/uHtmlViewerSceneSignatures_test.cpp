// Content signatures: field order checked against texts written out by hand, and which field
// changes move a signature and which must not.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <optional>
#include <thread>
#include <vector>

#include "htmlviewer/scene/uHtmlViewerSceneSignatures.h"
#include "htmlviewer/tables/uHtmlViewerTableModel.h"
#include "platform/rtl/zefRtl.Hash.h"
#include "platform/rtl/zefRtl.Unicode.h"

namespace uHtmlViewerSceneSignatures_test {

// Checks the strings that identify runs, text tokens, cells and paint items by content, so that
// cached measuring work can be found again. Some tests rebuild the expected text field by field
// and compare it, plain or hashed, with the builder's answer. Others copy a base object, change
// one field and ask whether the signature moved. The cell tests also open memo scopes over rows or
// models and read two running counters to see how often fields were really written. Host styles
// and image generations reach the builders through a host scope, which a test opens before asking.
const std::string kEmptyHash = HashContentText(u"");

// Numbers enter signatures as whole hundredths, so sizes that differ by less than the rounding
// step share a key. Exact halves go to the even neighbour: 0.125 gives 12.5 and becomes 12, while
// 0.375 gives 37.5 and becomes 38. NaN and infinity are written as 0, and 3.0e30 is held at
// 9000000000000000000 because its hundredths would not fit a 64-bit integer.
TEST(HtmlSceneSignatures, ScaledSinglesRoundHalvesToEven) {
  const struct { float Value; const char* Expected; } cases[] = {
      {13.0f, "1300"}, {13.004f, "1300"}, {13.01f, "1301"}, {0.125f, "12"}, {0.375f, "38"},
      {-0.125f, "-12"}, {-2.5f, "-250"}, {std::numeric_limits<float>::quiet_NaN(), "0"},
      {std::numeric_limits<float>::infinity(), "0"}, {3.0e30f, "9000000000000000000"}};
  for (const auto& c : cases) EXPECT_EQ(FormatScaledSingle(c.Value), c.Expected) << c.Value;
  // An empty list gives an empty text, not a 0, so it differs from a list holding one zero.
  EXPECT_EQ(FormatScaledSingleList({}), "");
  // The third entry, 0.004, is 0.4 hundredths and rounds to 0, yet it keeps its place in the list.
  EXPECT_EQ(FormatScaledSingleList({1.0f, 2.5f, 0.004f}), "100,250,0");
}

TEST(HtmlSceneSignatures, RunSignatureWritesItsFieldsInOrder) {
  THtmlLayoutRun run;
  // The kind is also the leading number of the expected text, where mlrImage is written as 1.
  run.Kind = mlrImage;  // no shaping section for images
  run.Text = u" x ";
  run.FontFamily = u" Arial ";
  run.FontSize = 13;
  run.Bold = true;
  run.Underline = true;
  run.NoWrapText = true;
  run.Replaced.Mut().ImageUrl = u" HTTP://A/B.png ";
  run.Replaced.Mut().ImageAlt = u" Logo ";
  run.Replaced.Mut().ImageWidth = 20.5f;
  run.Replaced.Mut().FormControlKey = u" Key ";
  run.Replaced.Mut().FormControlMarginBottom = 1;
  // The raise and the flag set next are written without a colon between them, so 6.5 and true come
  // out as 6501: 650 hundredths followed by 1.
  run.Rare.Mut().BaselineRaise = 6.5f;
  run.Rare.Mut().RaisedWithoutLineHeight = true;
  // Negative lengths keep their sign, so -3 is written as -300.
  run.Rare.Mut().PaintLift = -3;
  run.Rare.Mut().PaintShift = 4.5f;
  // Changing the order, the separators or the number of fields in the builder breaks this text, so
  // a new field has to be added here at the same place. The trimmed run text enters as a hash,
  // which keeps colons in page text from being taken for separators.
  const std::string expected = "1:" + HashContentText(u"x") + ":arial:1300:1010:0:0:001:0:0:0:0:0:0:0:0::0:0:" +
                               HashContentText(u"http://a/b.png|Logo") + ":2050:0:0:0:0:0:0:0:key:0:0:0:0:0:100:0:0:0:0:0:0:0:000000:0:0:0:0:00:6501:-300:450";
  EXPECT_EQ(BuildLayoutRunSignature(run), expected);
}

TEST(HtmlSceneSignatures, RunSignatureFollowsLayoutFieldsOnly) {
  THtmlLayoutRun base;
  base.Text = u"Hello";
  base.FontFamily = u"Arial";
  base.FontSize = 13;
  // The reference comes from the unchanged run, and each case below starts from a fresh copy of
  // that run, so changes never add up.
  const std::string ref = BuildLayoutRunSignature(base);
  // Moves tells whether the change must give another signature. A false entry is either a field
  // the signature leaves out, such as colour or link, or a value that is written the same: "
  // ARIAL" folds to arial, and 13.004 is 1300 just like 13, whereas 13.01 is 1301. A layout field
  // missing from the signature would let two runs of different size share one cached result.
  const struct { const char* Name; std::function<void(THtmlLayoutRun&)> Change; bool Moves; } cases[] = {
      {"colour", [](THtmlLayoutRun& r) { r.FontColor = 0xFFFF0000; }, false},
      {"link", [](THtmlLayoutRun& r) { r.LinkHref = u"https://x"; }, false},
      {"source node", [](THtmlLayoutRun& r) { r.SourceNodeId = 99; r.SourceTextOffset = 4; }, false},
      {"control border", [](THtmlLayoutRun& r) { r.Replaced.Mut().FormControlBorderWidth = 2; }, false},
      {"family letter case", [](THtmlLayoutRun& r) { r.FontFamily = u" ARIAL"; }, false},
      {"size 13.004", [](THtmlLayoutRun& r) { r.FontSize = 13.004f; }, false},
      {"size 13.01", [](THtmlLayoutRun& r) { r.FontSize = 13.01f; }, true},
      {"text", [](THtmlLayoutRun& r) { r.Text = u"Hellp"; }, true},
      {"italic", [](THtmlLayoutRun& r) { r.Italic = true; }, true},
      {"weight", [](THtmlLayoutRun& r) { r.WeightClass = 3; }, true},
      {"direction", [](THtmlLayoutRun& r) { r.TextDirection = mtdRtl; }, true},
      {"tab leader", [](THtmlLayoutRun& r) { r.TabLeader = static_cast<THtmlEditorTabLeader>(1); }, true},
      {"image alt", [](THtmlLayoutRun& r) { r.Replaced.Mut().ImageAlt = u"a"; }, true},
      {"control height", [](THtmlLayoutRun& r) { r.Replaced.Mut().FormControlHeight = 30; }, true},
      {"block strut", [](THtmlLayoutRun& r) { r.BlockFontSize = 16; }, true},
      {"no block strut", [](THtmlLayoutRun& r) { r.BlockFontSize = -1; }, true},
      {"image offset x", [](THtmlLayoutRun& r) { r.Replaced.Mut().ImageOffsetX = 3; }, true},
      {"image offset y", [](THtmlLayoutRun& r) { r.Replaced.Mut().ImageOffsetY = -2; }, true},
      {"image margin right", [](THtmlLayoutRun& r) { r.Replaced.Mut().ImageMarginRight = 4; }, true},
      {"image margin bottom", [](THtmlLayoutRun& r) { r.Replaced.Mut().ImageMarginBottom = 10; }, true},
      {"image ratio height", [](THtmlLayoutRun& r) { r.Replaced.Mut().ImageRatioHeight = 120; }, true},
      {"block image", [](THtmlLayoutRun& r) { r.Replaced.Mut().ImageIsBlock = true; }, true},
      {"blank alt", [](THtmlLayoutRun& r) { r.Replaced.Mut().ImageAltEmpty = true; }, true},
      {"image keeps set box", [](THtmlLayoutRun& r) { r.Replaced.Mut().ImageKeepsSetBox = true; }, true},
      {"image aligned middle", [](THtmlLayoutRun& r) { r.Replaced.Mut().ImageMiddle = true; }, true},
      {"inline box above", [](THtmlLayoutRun& r) { r.Rare.Mut().InlineBoxAbove = 6; }, true},
      {"inline box below", [](THtmlLayoutRun& r) { r.Rare.Mut().InlineBoxBelow = 6; }, true},
      {"inline box bottom on baseline", [](THtmlLayoutRun& r) { r.Rare.Mut().InlineBoxBottomOnBaseline = true; }, true},
      {"keep together width", [](THtmlLayoutRun& r) { r.Rare.Mut().KeepTogetherWidth = 80; }, true},
      {"starts inline block", [](THtmlLayoutRun& r) { r.StartsInlineBlock = true; }, true},
      {"ends inline block", [](THtmlLayoutRun& r) { r.EndsInlineBlock = true; }, true},
      {"relative shift", [](THtmlLayoutRun& r) { r.Rare.Mut().PaintShift = 5; }, true},
      {"editor placeholder", [](THtmlLayoutRun& r) { r.IsEditorPlaceholder = true; }, false},
  };
  for (const auto& c : cases) {
    THtmlLayoutRun run = base;
    c.Change(run);
    // Comparing the outcome with Moves checks both directions: a needed change that is missed
    // fails, and so does a harmless change that would cost a needless rebuild.
    EXPECT_EQ(BuildLayoutRunSignature(run) != ref, c.Moves) << c.Name;
  }
}

TEST(HtmlSceneSignatures, TextTokenSignatureDigestsItsSectionsInOrder) {
  THtmlTextLayoutToken t;
  // The trailing blank matters here. Token text is hashed as it stands, unlike run text, which is
  // trimmed first.
  t.Text = u"ab ";
  // This is the largest unsigned 64-bit number; written through a signed type it would come out as
  // -1.
  t.SourceNodeId = 18446744073709551615ull;
  t.SourceTextLength = 3;
  t.EditStyle()->FontFamily = u"Serif";
  t.EditStyle()->FontSize = 12.5f;
  t.EditStyle()->FontStyles = kHtmlFontBold | kHtmlFontUnderline;
  t.EditStyle()->StrikeThrough = true;
  t.EditStyle()->FontColor = 0xFF102030;
  t.EditStyle()->LinkHref = u" HTTP://X ";
  // The shaping key is given in capitals and expected in small letters, so the case of its
  // hexadecimal digits does not count.
  t.Shaping = THtmlTextShaping({}, {}, "0123456789ABCDEF0123456789ABCDEF");
  const std::string text = "k=0|src=0:0:18446744073709551615:0:3|txt=" + HashContentText(u"ab ") +
                           "|collapsed=0|dir=0:0:0:0:0|shape=0:0:0:::0:0123456789abcdef0123456789abcdef:0|style=serif:1250:13:FF102030:00000000:0:0:0"
                           "|flags=0:0:1:0:0:0:0:0:0|url=" + HashContentText(u"http://x") + "|image=" + kEmptyHash +
                           ":0|control=0::0:0:0:0";
  // The token signature is the digest of the sectioned text and not the text itself, so a mismatch
  // shows two digests; to find the section that differs, compare the texts before digesting.
  EXPECT_EQ(BuildTextTokenSignature(t), DigestSignatureText(text));
  THtmlTextLayoutToken moved = t;
  moved.Rect = TRectF{5, 5, 50, 20};
  // A token's signature leaves out both its place and its image's alternative text. The run
  // signature does take the alternative text in.
  moved.EditItem().ImageAlt = u"alt";
  EXPECT_EQ(BuildTextTokenSignature(moved), BuildTextTokenSignature(t));
}

// A host whose style digest and image generations the test sets.
struct TFakeSignatureHost : IHtmlContentSignatureHost {
  // The tests change these values while the host is already installed, so a later question to the
  // builder has to see the new value.
  std::string StyleDigest = "aaaa";
  bool IntrinsicImages = false;
  int64_t NestedGeneration = 0, Generation = 0;
  std::string EmbeddedStyleDigest() override { return StyleDigest; }
  // The markup passed in is ignored here and in the next method, so a test decides the answer by
  // its setting and not by what the HTML holds.
  bool HasIntrinsicImageElements(const std::u16string&) override { return IntrinsicImages; }
  int64_t NestedHtmlImageGeneration(const std::u16string&) override { return NestedGeneration; }
  int64_t CurrentImageGeneration() override { return Generation; }
};

TEST(HtmlSceneSignatures, CellContentSignatureOfABareCellIsItsFieldTable) {
  THtmlLayoutCell cell;
  cell.Text = u" Total ";
  cell.ContentHtml = u" <b>Total</b> ";  // a cell with HTML writes its fields out
  cell.FontSize = 14;
  cell.Bold = true;
  cell.IsDivider = true;
  // The span shows up as the middle number of span=0:2:1, and the border colour below as eight
  // hexadecimal digits in the third place of the paint section.
  cell.ColSpan = 2;
  cell.BorderColor = 0x12AB0CDE;
  // The text part is hashed on the digest of the fields after it.
  const std::string head = "txt=" + HashContentText(u"extra|Total");
  // The HTML is trimmed and joined by a bar to an empty second part. The font size 14 is written
  // as 1400, and the two ones among the twelve flags are the bold and divider settings. Four
  // untouched paint values come out as -100, that is -1 in hundredths, which keeps them apart from
  // a width set to 0.
  const std::string rest = "|runs=0|html=" + HashContentText(u"<b>Total</b>|") + "|css=" + HashContentText(u"") +
                           "|img=" + HashContentText(u"||") + "|w=0:0|mw=0:0|xw=0:0|ih=0:0:0:0:0:0:0:0000"
                           "|pad=0:0:0:0:0:0:0:0:0:0|chrome=0:0:0:0:0:0:0:0:0:0:0:0:0:0:0|font=:1400:0:0"
                           "|flags=100000000001|layout=0:0:0:0:0:0|span=0:2:1|paint=00000000:FF000000:12AB0CDE:0:0:0:0:-100:-100:-100:-100|box=0:0:0:0:0:0:0:0:0:0:0:0";
  // The later fields are hashed first and their hash seeds the hash of the text part. This split
  // lets one stored digest of the fields serve many extra texts, so the two steps cannot be
  // swapped or merged into one string without changing the signatures.
  EXPECT_EQ(BuildCellContentSignature(cell, u" extra "), Hash64Hex(FastHash64(head, FastHash64(rest))));
}

// A cell without HTML is keyed by the words of its fields, equal where their texts are: numbers
// by hundredths, names folded and trimmed, texts by their trimmed parts.
// A family name outside ASCII is lowered in its ASCII letters only, -0 is an unset 0, and a text
// of some kilobytes (thirty runs) comes out whole.
TEST(HtmlSceneSignatures, LongAndNonAsciiSignatureTextsAreWrittenWhole) {
  THtmlLayoutRun run;
  run.Kind = mlrImage;
  // Only the ASCII letters are lowered, so the capital U with its two dots stays and the family is
  // written as that letter followed by "ber sans".
  run.FontFamily = u" \u00DCBER Sans ";
  // Negative zero has to be written as 0, not -0, or two equal sizes would give different keys.
  run.FontSize = -0.0f;
  run.LineHeight = 1.5f;
  const std::string runText = "1:" + kEmptyHash + ":" + Utf16ToUtf8(u"\u00DCber sans") +
                              ":0:0000:150:0:000:0:0:0:0:0:0:0:0::0:0:" + HashContentText(u"|") +
                              ":0:0:0:0:0:0:0:0::0:0:0:0:0:0:0:0:0:0:0:0:0:000000:0:0:0:0:00:00:0:0";
  EXPECT_EQ(BuildLayoutRunSignature(run), runText);

  THtmlLayoutCell cell;
  cell.ContentHtml = u" <b>Total</b> ";
  cell.FontSize = 14;
  cell.Bold = true;
  cell.IsDivider = true;
  cell.ColSpan = 2;
  cell.BorderColor = 0x12AB0CDE;
  std::string rest = "|runs=30";
  for (int i = 0; i < 30; ++i) {
    // The same run is added thirty times and its text is repeated after each "|r", so a builder
    // that cuts off, skips or merges runs would give another hash.
    cell.Runs.push_back(run);
    rest += "|r" + runText;
  }
  rest += "|html=" + HashContentText(u"<b>Total</b>|") + "|css=" + HashContentText(u"") + "|img=" +
          HashContentText(u"||") + "|w=0:0|mw=0:0|xw=0:0|ih=0:0:0:0:0:0:0:0000"
          "|pad=0:0:0:0:0:0:0:0:0:0|chrome=0:0:0:0:0:0:0:0:0:0:0:0:0:0:0|font=:1400:0:0"
          "|flags=100000000001|layout=0:0:0:0:0:0|span=0:2:1|paint=00000000:FF000000:12AB0CDE:0:0:0:0:-100:-100:-100:-100|box=0:0:0:0:0:0:0:0:0:0:0:0";
  // Guards the purpose of the test: if the run text became much shorter, the case would no longer
  // cover a text of several kilobytes, and this stops it.
  ASSERT_GT(rest.size(), 3000u);
  // With neither cell text nor extra text, the text part is still hashed as a lone bar between two
  // empty parts.
  EXPECT_EQ(BuildCellContentSignature(cell, u""),
            Hash64Hex(FastHash64("txt=" + HashContentText(u"|"), FastHash64(rest))));
}

TEST(HtmlSceneSignatures, PlainCellSignaturesAreEqualWhereTheFieldTextsAre) {
  THtmlLayoutCell base;
  base.Text = u"cell";
  base.FontFamily = u"Arial";
  base.FontSize = 13;
  base.Runs.resize(1);
  base.Runs[0].Text = u"cell";
  base.Runs[0].FontFamily = u"Arial";
  base.Runs[0].FontSize = 13;
  // The base has no HTML, so this goes through the key made for plain cells. Its run repeats the
  // text and font of the cell, which lets the cases change one level and leave the other alone.
  const std::string ref = BuildCellContentSignature(base, u"");
  // The run size 12.996 gives 1299.6 hundredths, rounds to 1300 and equals 13, while 12.99 gives
  // 1299 and moves the key. A padding of 0.004 rounds to 0 and equals no padding.
  const struct { const char* Name; std::function<void(THtmlLayoutCell&)> Change; bool Moves; } cases[] = {
      {"size 13.004", [](THtmlLayoutCell& c) { c.FontSize = 13.004f; }, false},
      {"size 13.01", [](THtmlLayoutCell& c) { c.FontSize = 13.01f; }, true},
      {"run size 12.996", [](THtmlLayoutCell& c) { c.Runs[0].FontSize = 12.996f; }, false},
      {"run size 12.99", [](THtmlLayoutCell& c) { c.Runs[0].FontSize = 12.99f; }, true},
      {"family case and blanks", [](THtmlLayoutCell& c) { c.FontFamily = u" ARIAL "; }, false},
      {"family", [](THtmlLayoutCell& c) { c.FontFamily = u"Arial Black"; }, true},
      {"text blanks", [](THtmlLayoutCell& c) { c.Text = u" cell\n"; }, false},
      {"run text", [](THtmlLayoutCell& c) { c.Runs[0].Text = u"celt"; }, true},
      {"weight", [](THtmlLayoutCell& c) { c.WeightClass = 9; }, true},
      {"run weight", [](THtmlLayoutCell& c) { c.Runs[0].WeightClass = 3; }, true},
      {"image url case", [](THtmlLayoutCell& c) { c.ImageUrl = u"A.PNG"; }, true},
      {"padding", [](THtmlLayoutCell& c) { c.PaddingLeft = 0.004f; }, false},
      {"border colour", [](THtmlLayoutCell& c) { c.BorderColor = 1; }, true},
      {"second run", [](THtmlLayoutCell& c) { c.Runs.push_back(c.Runs[0]); }, true},
      {"block picture", [](THtmlLayoutCell& c) { c.ImageIsBlock = true; }, true},
      {"picture font size", [](THtmlLayoutCell& c) { c.ImageFontSize = 20; }, true},
      {"picture line height", [](THtmlLayoutCell& c) { c.ImageLineHeight = 30; }, true},
      {"picture link box", [](THtmlLayoutCell& c) { c.ImageLinkBoxWidth = 120; }, true},
      {"block box", [](THtmlLayoutCell& c) { c.IsBlockBox = true; }, true},
      {"line height factor", [](THtmlLayoutCell& c) { c.LineHeightFactor = 1.5f; }, true},
      {"text-only align", [](THtmlLayoutCell& c) { c.AlignIsTextOnly = true; }, true},
      {"border edges", [](THtmlLayoutCell& c) { c.BorderEdges.Include(hbeLeft); }, true},
      {"border side width", [](THtmlLayoutCell& c) { c.BorderSideWidths[static_cast<size_t>(hbeRight)] = 3; }, true},
  };
  for (const auto& c : cases) {
    THtmlLayoutCell cell = base;
    c.Change(cell);
    // Two cells that share a key share cached results, so a wrong false here would show as a cell
    // laid out with another cell's measures.
    EXPECT_EQ(BuildCellContentSignature(cell, u"") != ref, c.Moves) << c.Name;
  }
  // The case in the table above only compares an image address with none at all. This pair shows
  // that two addresses differing in letter case and outer blanks do give one key.
  THtmlLayoutCell lower = base, upper = base;
  lower.ImageUrl = u"a.png";
  upper.ImageUrl = u" A.png";
  EXPECT_EQ(BuildCellContentSignature(lower, u""), BuildCellContentSignature(upper, u""));
}

// Asked with another extra text, a cell's fields after the text are not written again, whether
// its table's memo holds it or not; the extra text still moves the signature.
TEST(HtmlSceneSignatures, CellSignatureWritesItsFieldsOnceForEveryExtraText) {
  THtmlLayoutBlock row;
  row.CellItems.resize(1);
  row.CellItems[0].Text = u"once for every extra text";
  // An unusual padding keeps this cell's later fields apart from those of other tests. A digest
  // already known from elsewhere would make the counter below stand still.
  row.CellItems[0].PaddingLeft = 7.25f;
  const std::vector<THtmlLayoutBlock> rows{row};
  const THtmlLayoutCell& cell = rows[0].CellItems[0];
  for (const bool memo : {false, true}) {
    SCOPED_TRACE(memo ? "memo" : "alone");
    std::optional<THtmlCellSignatureMemoScope> kept;
    if (memo) kept.emplace(rows);
    THtmlLayoutCell copy = cell;  // a copy at another address, as a model holds
    // Each pass of the loop takes its own size; with the same one, the second pass would find the
    // fields digested by the first and build nothing.
    copy.FontSize = memo ? 11 : 12;
    const int64_t before = CellContentSignaturesBuilt();
    const std::string none = BuildCellContentSignature(copy, u""), own = BuildCellContentSignature(copy, copy.Text);
    const std::string row = BuildCellContentSignature(copy, u"row text"), again = BuildCellContentSignature(copy, u"");
    // Four questions with three different extra texts add one build in all, because only the text
    // part is hashed again on top of the stored digest of the fields.
    EXPECT_EQ(CellContentSignaturesBuilt() - before, 1);
    EXPECT_NE(none, own);
    EXPECT_NE(own, row);
    EXPECT_EQ(again, none);
    // A field after the text has changed, so the stored digest no longer fits and exactly one more
    // is built.
    copy.PaddingLeft = 8;
    EXPECT_NE(BuildCellContentSignature(copy, u""), none);
    EXPECT_EQ(CellContentSignaturesBuilt() - before, 2);
  }
}

// Alone and with the cells' signatures kept by a table's memo: the memo answers only while the
// host's styles and images stand as they were.
TEST(HtmlSceneSignatures, CellSignatureSeesHostStylesOnlyForHtmlCells) {
  for (const bool memo : {false, true}) {
    SCOPED_TRACE(memo ? "memo" : "alone");
    TFakeSignatureHost host;
    THtmlContentSignatureHostScope scope(&host);
    THtmlLayoutBlock row;
    row.CellItems.resize(2);
    THtmlLayoutCell& plain = row.CellItems[0];
    plain.Text = u"plain";
    // HTML made of blanks counts as no HTML, so this cell must stay independent of the host.
    plain.ContentHtml = u"   ";
    // The assignment copies the plain cell into the second place, and the reference then names
    // that second cell, so the two differ only in the markup set next.
    THtmlLayoutCell& html = row.CellItems[1] = plain;
    html.NestedHtml = u"<img src=a.png>";
    std::optional<THtmlCellSignatureMemoScope> kept;
    // The memo covers the row itself and not a copy, so the cells must stay unchanged until it is
    // released further down.
    if (memo) kept.emplace(std::span<const THtmlLayoutBlock>(&row, 1));

    const std::string plainBefore = BuildCellContentSignature(plain, u""), htmlBefore = BuildCellContentSignature(html, u"");
    EXPECT_EQ(BuildCellContentSignature(plain, u""), plainBefore);
    EXPECT_NE(BuildCellContentSignature(plain, u"x"), plainBefore);
    // The host changes while the memo is open. The key of the HTML cell has to be made anew,
    // whereas the plain cell may go on using its old one.
    host.StyleDigest = "bbbb";
    EXPECT_EQ(BuildCellContentSignature(plain, u""), plainBefore);
    EXPECT_NE(BuildCellContentSignature(html, u""), htmlBefore);

    // The image generation enters only for HTML with replaced elements.
    const std::string noImages = BuildCellContentSignature(html, u"");
    // The generation alone changes nothing while the host reports no replaced elements; only after
    // the flag is set below does 5, and later 6, enter the key.
    host.NestedGeneration = 5;
    EXPECT_EQ(BuildCellContentSignature(html, u""), noImages);
    host.IntrinsicImages = true;
    const std::string gen5 = BuildCellContentSignature(html, u"");
    EXPECT_NE(gen5, noImages);
    host.NestedGeneration = 6;
    EXPECT_NE(BuildCellContentSignature(html, u""), gen5);
    EXPECT_EQ(BuildCellContentSignature(plain, u""), plainBefore);
    // Once the table is done its cells may change, and their keys follow.
    kept.reset();
    plain.Text = u"changed";
    EXPECT_NE(BuildCellContentSignature(plain, u""), plainBefore);
  }
}

// A table's cells are measured on the task pool's threads and through the model's copies of
// them: each cell is built once and then answered on every thread and for every copy; a cell
// with HTML is built again for a host with other styles.
TEST(HtmlSceneSignatures, CellSignatureMemoAnswersEveryThreadAndTheModelsCopies) {
  TFakeSignatureHost solving, other;
  other.StyleDigest = "bbbb";
  THtmlContentSignatureHostScope scope(&solving);
  THtmlLayoutBlock row;
  row.CellItems.resize(2);
  row.CellItems[0].Text = u"plain cell built once";
  row.CellItems[1].Text = u"html cell built once";
  row.CellItems[1].ContentHtml = u"<b>html cell built once</b>";
  // Fields after the text that no other test's cell has: their digests are shared by all cells.
  for (THtmlLayoutCell& c : row.CellItems) c.PaddingTop = 3.125f;
  const std::vector<THtmlLayoutBlock> rows{row};
  const THtmlTableModel model = BuildHtmlTableModel(rows);
  ASSERT_EQ(model.Cells.size(), 2u);
  const THtmlLayoutCell& plain = rows[0].CellItems[0];
  const THtmlLayoutCell& html = rows[0].CellItems[1];
  const THtmlLayoutCell& copy = model.Cells[0].Cell;

  // One memo holds the cells of the rows and the other the model's copies of them, which lie at
  // other addresses. Both stay open until the end of the test, so the threads below ask while the
  // cells are held.
  const THtmlCellSignatureMemoScope rowMemo(rows), modelMemo(model);
  const int64_t before = CellContentSignaturesBuilt();
  const std::string plainKey = BuildCellContentSignature(plain, u""), htmlKey = BuildCellContentSignature(html, u"");
  const std::string copyKey = BuildCellContentSignature(copy, u"");
  EXPECT_EQ(copyKey, plainKey);
  // Three questions make two builds, one for the plain cell and one for the HTML cell; the model's
  // copy is answered from what the plain cell left behind.
  EXPECT_EQ(CellContentSignaturesBuilt() - before, 2);

  std::string plainThere, copyThere, htmlThere, htmlOtherHost;
  std::thread([&] {
    // Each thread opens a host scope of its own before asking. Joining one thread before the next
    // starts keeps the counter exact and makes the strings ready to read.
    THtmlContentSignatureHostScope there(&solving);
    plainThere = BuildCellContentSignature(plain, u"");
    copyThere = BuildCellContentSignature(copy, u"");
    htmlThere = BuildCellContentSignature(html, u"");
  }).join();
  std::thread([&] {
    THtmlContentSignatureHostScope there(&other);
    // Asked again under the other host, so the comparison below also shows that other styles leave
    // the plain key alone.
    plainThere = BuildCellContentSignature(plain, u"");
    htmlOtherHost = BuildCellContentSignature(html, u"");
  }).join();
  EXPECT_EQ(plainThere, plainKey);
  EXPECT_EQ(copyThere, plainKey);
  EXPECT_EQ(htmlThere, htmlKey);
  EXPECT_NE(htmlOtherHost, htmlKey);
  // The third build is the HTML cell under the second host; every other question from the threads
  // was answered without one.
  EXPECT_EQ(CellContentSignaturesBuilt() - before, 3);

  // A copy changed in one field is built anew and keyed apart.
  THtmlLayoutCell moved = plain;
  moved.PaddingLeft = 4;
  EXPECT_NE(BuildCellContentSignature(moved, u""), plainKey);
  EXPECT_EQ(CellContentSignaturesBuilt() - before, 4);
}

// A plain cell held by its table's memo writes its fields out once, whichever extra texts the
// table's key, the measuring and the paragraph cache ask it with; the signatures equal those of the
// cell alone. A cell with HTML is not kept that way, and a cell outside the memo pays each time.
TEST(HtmlSceneSignatures, HeldPlainCellWritesItsFieldsOncePerCell) {
  THtmlLayoutBlock row;
  row.CellItems.resize(3);
  row.CellItems[0].Text = u"fields once";
  row.CellItems[0].PaddingRight = 5.5f;
  row.CellItems[0].Runs.resize(2);
  row.CellItems[0].Runs[0].Text = u"fields";
  row.CellItems[0].Runs[1].Text = u" once";
  // A cell with only blanks is still a plain cell and counts as one pass below.
  row.CellItems[1].Text = u"  ";
  row.CellItems[2].Text = u"html";
  row.CellItems[2].ContentHtml = u"<i>html</i>";
  row.Cells = {u"fields once", u"", u"html"};
  const std::vector<THtmlLayoutBlock> rows{row};
  const std::u16string extras[] = {u"", u"fields once", u"the row's text", u"  padded  "};
  // Alone, no memo: the old path's answers.
  std::vector<std::string> alone;
  for (const THtmlLayoutCell& c : rows[0].CellItems)
    for (const std::u16string& e : extras) alone.push_back(BuildCellContentSignature(c, e));
  const int64_t passesAlone = CellContentFieldPasses();
  for (const std::u16string& e : extras) (void)BuildCellContentSignature(rows[0].CellItems[0], e);
  // This counter differs from the one for built signatures: outside a memo, each question writes
  // the fields out again to find their digest, so four extra texts cost four passes even for
  // fields seen before.
  EXPECT_EQ(CellContentFieldPasses() - passesAlone, 4);

  const THtmlCellSignatureMemoScope memo(rows);
  const int64_t before = CellContentFieldPasses();
  std::vector<std::string> held;
  for (int round = 0; round < 2; ++round) {
    // Only the answers of the second round are kept, so the comparison below looks at answers
    // repeated from the memo.
    held.clear();
    for (const THtmlLayoutCell& c : rows[0].CellItems)
      for (const std::u16string& e : extras) held.push_back(BuildCellContentSignature(c, e));
    (void)BuildCellMeasureSignature(rows[0].CellItems[0], u"measured text");
    (void)BuildCellParagraphsCacheKey(rows[0].CellItems[1], 120);
  }
  EXPECT_EQ(held, alone);
  // One pass per plain cell; the HTML cell is written for each extra text (its memo keeps four).
  EXPECT_EQ(CellContentFieldPasses() - before, 2 + 4);
}

// A table's solving asks the layout's rows, its own copy of them and the model built from that
// copy: held as copies of their sources, a plain cell's fields are written once for all three, and
// every answer equals the cell's own. Without a held source a copy writes its own.
TEST(HtmlSceneSignatures, VerbatimCopiesShareTheirSourceCellsFields) {
  THtmlLayoutBlock row;
  row.CellItems.resize(2);
  row.CellItems[0].Text = u"shared by copies";
  row.CellItems[0].MinWidthPx = 33.3f;
  row.CellItems[1].Text = u"second cell";
  row.CellItems[1].ColumnIndex = 1;
  row.CellItems[1].Bold = true;
  row.Cells = {u"shared by copies", u"second cell"};
  const std::vector<THtmlLayoutBlock> rows{row, row};
  std::vector<std::string> alone;
  // Three questions per cell, with no extra text, its own text and a row's text. Four cells
  // therefore give twelve answers, always in the same order, so the lists can be compared
  // directly.
  const auto ask = [](const THtmlLayoutCell& c, std::vector<std::string>& out) {
    for (const std::u16string& e : {std::u16string(), c.Text, std::u16string(u"row text")})
      out.push_back(BuildCellContentSignature(c, e));
  };
  for (const THtmlLayoutBlock& r : rows)
    for (const THtmlLayoutCell& c : r.CellItems) ask(c, alone);

  for (const bool sourceHeld : {true, false}) {
    SCOPED_TRACE(sourceHeld ? "source held" : "source not held");
    // Declared before the memos of the copies, so the sources are held when the copies look for
    // them and are released only after those memos are gone.
    std::optional<THtmlCellSignatureMemoScope> sources;
    if (sourceHeld) sources.emplace(rows);
    const std::vector<THtmlLayoutBlock> copies(rows.begin(), rows.end());
    const THtmlTableModel model = BuildHtmlTableModel(copies);
    ASSERT_EQ(model.Cells.size(), 4u);
    // The second argument names the rows that the copies were taken from. The links form a chain,
    // from the model to the copied rows and from these to the original rows, so one digest can
    // serve all three.
    const THtmlCellSignatureMemoScope copyMemo(copies, rows), modelMemo(model, copies);
    const int64_t before = CellContentFieldPasses();
    std::vector<std::string> fromRows, fromCopies, fromModel;
    for (const THtmlLayoutBlock& r : rows)
      for (const THtmlLayoutCell& c : r.CellItems) ask(c, fromRows);
    for (const THtmlLayoutBlock& r : copies)
      for (const THtmlLayoutCell& c : r.CellItems) ask(c, fromCopies);
    for (const THtmlTableModelCell& mc : model.Cells) ask(mc.Cell, fromModel);
    EXPECT_EQ(fromRows, alone);
    EXPECT_EQ(fromCopies, alone);
    EXPECT_EQ(fromModel, alone);
    // Held: one pass per source cell. Not held: the rows pay per question, the copies once each.
    EXPECT_EQ(CellContentFieldPasses() - before, sourceHeld ? 4 : 4 * 3 + 4);
  }

  // A model keeps its cells' digests: a copy of it, held later on its own, writes nothing again.
  const THtmlTableModel model = BuildHtmlTableModel(rows);
  {
    // The memo closes with this block, before the model is copied, so whatever the copy knows
    // later must have been stored in the model and not in the scope.
    const THtmlCellSignatureMemoScope memo(model);
    std::vector<std::string> first;
    ask(model.Cells[0].Cell, first);
  }
  const THtmlTableModel copy = model;
  const THtmlCellSignatureMemoScope memo(copy);
  const int64_t before = CellContentFieldPasses();
  std::vector<std::string> fromCopy;
  for (const THtmlTableModelCell& mc : copy.Cells) ask(mc.Cell, fromCopy);
  EXPECT_EQ(fromCopy, alone);
  EXPECT_EQ(CellContentFieldPasses() - before, 3);  // the cells the first model had not been asked for

  // The metrics pass: the rows' keys are written while they are held, and a model built from a
  // copy of them takes the digests over.
  const THtmlCellSignatureMemoScope held(rows);
  std::vector<std::string> keys;
  // These questions must come before the digests are carried over, since they are what writes the
  // fields of the held rows.
  for (const THtmlLayoutBlock& r : rows)
    for (const THtmlLayoutCell& c : r.CellItems) keys.push_back(BuildCellContentSignature(c, u"row text"));
  const std::vector<THtmlLayoutBlock> rowsCopy(rows.begin(), rows.end());
  const THtmlTableModel taking = BuildHtmlTableModel(rowsCopy);
  CarryCellFieldsDigests(taking, rows);
  // The check runs on a copy of the model, which shows that carried digests travel with it just
  // like those the model has written itself.
  const THtmlTableModel later = taking;
  const THtmlCellSignatureMemoScope laterMemo(later);
  const int64_t carried = CellContentFieldPasses();
  std::vector<std::string> fromLater;
  for (const THtmlTableModelCell& mc : later.Cells) ask(mc.Cell, fromLater);
  EXPECT_EQ(fromLater, alone);
  // No pass at all, although two of the three extra texts were never asked of the rows: the
  // carried digest covers the fields after the text, so it serves any extra text.
  EXPECT_EQ(CellContentFieldPasses() - carried, 0);
}

TEST(HtmlSceneSignatures, MeasureSignatureAddsLinksPlacementAndEffects) {
  THtmlLayoutCell base;
  base.Text = u"cell";
  base.Runs.resize(1);
  const std::string content = BuildCellContentSignature(base, u""), measure = BuildCellMeasureSignature(base, u"");
  // The measure signature has to move wherever the content signature does, and in addition for
  // links, placement, background size, clipping and opacity. The gradient angle and the minimum
  // height move neither. Opacity is limited to 1, so 1.7 equals the untouched cell, while 0.5 does
  // not.
  const struct { const char* Name; std::function<void(THtmlLayoutCell&)> Change; bool MovesContent, MovesMeasure; } cases[] = {
      {"opacity 1.7 is 1", [](THtmlLayoutCell& c) { c.Opacity = 1.7f; }, false, false},
      {"opacity 0.5", [](THtmlLayoutCell& c) { c.Opacity = 0.5f; }, false, true},
      {"cell link", [](THtmlLayoutCell& c) { c.LinkHref = u"https://a"; }, false, true},
      {"run link", [](THtmlLayoutCell& c) { c.Runs[0].LinkHref = u"https://a"; }, false, true},
      {"position", [](THtmlLayoutCell& c) { c.HasPositionTop = true; }, false, true},
      {"background size", [](THtmlLayoutCell& c) { c.BackgroundWidthPx = 10; }, false, true},
      {"clip inset", [](THtmlLayoutCell& c) { c.ClipPathInsetLeftIsPercent = true; }, false, true},
      {"gradient", [](THtmlLayoutCell& c) { c.LinearGradientAngleDeg = 90; }, false, false},
      {"min height", [](THtmlLayoutCell& c) { c.MinHeightPx = 40; }, false, false},
      {"height", [](THtmlLayoutCell& c) { c.HeightPx = 40; }, true, true},
      {"run font", [](THtmlLayoutCell& c) { c.Runs[0].FontSize = 20; }, true, true},
  };
  for (const auto& c : cases) {
    THtmlLayoutCell cell = base;
    c.Change(cell);
    EXPECT_EQ(BuildCellContentSignature(cell, u"") != content, c.MovesContent) << c.Name;
    EXPECT_EQ(BuildCellMeasureSignature(cell, u"") != measure, c.MovesMeasure) << c.Name;
  }
  THtmlLayoutCell dimmed = base;
  // Setting the opacity to exactly 1 writes the same text as leaving it alone, which gives the
  // limit tested above its reference point.
  dimmed.Opacity = 1.0f;
  EXPECT_EQ(BuildCellMeasureSignature(dimmed, u""), measure);
}

TEST(HtmlSceneSignatures, PaintItemSignatureWritesBreakTokensAndIgnoresPlacement) {
  THtmlTextLayoutBreakToken bt;
  // Without the flag the token's numbers are not written at all, so values left over in it cannot
  // change a signature.
  EXPECT_EQ(FormatTextBreakToken(false, bt), "none");
  bt = {1, 2, 3, 4, mtdRtl, 5, 6};
  EXPECT_EQ(FormatTextBreakToken(true, bt), "1:2:3:4:" + std::to_string(static_cast<int>(mtdRtl)) + ":5:6");

  THtmlPaintItem item;
  item.Kind = mpiTableRow;
  item.Text = u" Row ";
  // Only the number of row rectangles is expected in the text, as rows=2.
  item.EditTable().TableRowRects.resize(2);
  THtmlPaintTableCellMeta meta;
  meta.CellIndex = 3;
  meta.HasClippedText = true;
  meta.ContentResumeSignature = u"res";
  meta.HasTextBreakToken = true;
  meta.TextBreakToken.FragmentTextOffset = 7;
  item.EditTable().TableCells.push_back(meta);
  // The cell entry starts with its position in the list, c0, and carries the cell index 3 and the
  // resume text as it stands. The seven numbers after "res" are the break token in the order
  // checked above, with the fragment offset 7 in third place.
  const std::string text = "k=3|control=0:|sb=-1:0|txt=" + HashContentText(u"Row") + "|nested=" + kEmptyHash +
                           "|pad=0:0:0:0|img=" + HashContentText(u"|") + "|imgfit=0:0:0:0:0:0:0:0:0:0:0:0:0|url=" +
                           kEmptyHash + "|bt=none|tok=0|rows=2|cells=1|c0:0:0:3:1:1:0:1:res:0:0:7:0:0:0:0";
  // The expected text starts with a written-out 3, so a renumbered enumeration stops here with a
  // clear message instead of showing up as two unlike digests.
  ASSERT_EQ(static_cast<int>(mpiTableRow), 3);
  EXPECT_EQ(BuildPaintItemSignature(item), DigestSignatureText(text));

  THtmlPaintItem moved = item;
  moved.Rect = TRectF{10, 10, 100, 40};
  moved.FillColor = 0xFF00FF00;
  moved.Opacity = 0.3f;
  // Position, colour, opacity and cell rectangles may change without moving the signature, so an
  // item that was only moved or recoloured still matches its earlier content.
  moved.EditTable().CellRects.resize(1);
  EXPECT_EQ(BuildPaintItemSignature(moved), BuildPaintItemSignature(item));
  THtmlPaintItem clipped = item;
  // The token itself stays untouched; the flag alone turns bt=none into a row of numbers.
  clipped.HasTextBreakToken = true;
  EXPECT_NE(BuildPaintItemSignature(clipped), BuildPaintItemSignature(item));
  THtmlPaintItem tokens = item;
  tokens.TextTokens.resize(1);
  // Taken with one empty token, so the next comparison depends on the content of the token and not
  // merely on the count.
  const std::string oneToken = BuildPaintItemSignature(tokens);
  tokens.TextTokens[0].Text = u"x";
  EXPECT_NE(BuildPaintItemSignature(tokens), oneToken);
}

TEST(HtmlSceneSignatures, ParagraphsKeyCarriesWidthAndImageGeneration) {
  THtmlLayoutCell cell;
  cell.Text = u"x";
  // The width is rounded to hundredths like other lengths: 123.456 gives 12345.6 and is written as
  // 12346.
  const std::string prefix = "cell-paragraphs|" + BuildCellContentSignature(cell, u"") + "|w=12346";
  EXPECT_EQ(BuildCellParagraphsCacheKey(cell, 123.456f), prefix);
  TFakeSignatureHost host;
  host.Generation = 7;
  THtmlContentSignatureHostScope scope(&host);
  // A host with a generation is installed, yet the key stays the same because the cell has no
  // image. New images elsewhere therefore do not throw its paragraphs away.
  EXPECT_EQ(BuildCellParagraphsCacheKey(cell, 123.456f), prefix);
  // Each entry brings an image in by another way: the cell's own address, its background, an image
  // run, or a style inside the markup, where the property is found although it is written in
  // capitals.
  const struct { const char* Name; std::function<void(THtmlLayoutCell&)> Change; } withImages[] = {
      {"image", [](THtmlLayoutCell& c) { c.ImageUrl = u"a.png"; }},
      {"background", [](THtmlLayoutCell& c) { c.BackgroundImageUrl = u" b.png"; }},
      {"image run", [](THtmlLayoutCell& c) { c.Runs.resize(1); c.Runs[0].Kind = mlrImage; c.Runs[0].Replaced.Mut().ImageUrl = u"c"; }},
      {"markup", [](THtmlLayoutCell& c) { c.NestedHtml = u"<div style='BACKGROUND-IMAGE:x'>"; }},
  };
  for (const auto& c : withImages) {
    THtmlLayoutCell imaged = cell;
    c.Change(imaged);
    const std::string key = BuildCellParagraphsCacheKey(imaged, 123.456f);
    // The generation is the last part of the key, and "|img=7" is six characters long; a
    // generation with more digits would need a longer cut.
    EXPECT_EQ(key.substr(key.size() - 6), "|img=7") << c.Name;
  }
  THtmlLayoutCell blankImageRun = cell;
  blankImageRun.Runs.resize(1);
  blankImageRun.Runs[0].Kind = mlrImage;
  // An image run whose address is only blanks has nothing to load, so it must not tie the cell to
  // the image generation.
  blankImageRun.Runs[0].Replaced.Mut().ImageUrl = u"  ";
  EXPECT_FALSE(CellReferencesImages(blankImageRun));
}

}  // namespace uHtmlViewerSceneSignatures_test
