// Images as editable objects, text boxes, the URL checks and the pixel values, each change
// followed by the invariant checker.
#include <gtest/gtest.h>

#include <cmath>
#include <set>

#include "htmlviewer/dom/uHtmlViewerDom.h"
#include "tests/common/TestSupport.h"
#include "tests/htmlviewer/HtmlEditTestSupport.h"
#include "tests/htmlviewer/HtmlTestSupport.h"

namespace uHtmlViewerDom_Objects_test {

using zef::test::html::U;
using zef::test::html::U8;
using zef::test::html::edit::CheckCaret;
using zef::test::html::edit::CheckInvariants;
using zef::test::html::edit::FindElement;
using zef::test::html::edit::FindText;

// An image put at the end of a text has no text behind it; this placeholder then follows it and
// gives the caret a text node to stand in.
const std::string kPh = "<span data-zef-editor-placeholder=\"1\" style=\"color:transparent\">\u00A0</span>";

// Accepts 36 characters with hyphens at 8, 13, 18 and 23 and small hex digits elsewhere. Position
// 14 holds the version 4 and position 19 the variant, one of 8, 9, a and b. In
// "0a1b2c3d-4e5f-4a6b-8c7d-8e9fa0b1c2d3" these are the 4 of "4a6b" and the 8 of "8c7d".
bool IsObjectId(const std::u16string& id) {
  // Has to come first: the fixed positions read at the end exist only in a text of this length.
  if (id.size() != 36) return false;
  for (size_t i = 0; i < id.size(); ++i) {
    const char16_t c = id[i];
    if (i == 8 || i == 13 || i == 18 || i == 23) {
      if (c != u'-') return false;
    } else if (!((c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f'))) {
      return false;
    }
  }
  return id[14] == u'4' && (id[19] == u'8' || id[19] == u'9' || id[19] == u'a' || id[19] == u'b');
}

// Links and images have separate lists: mailto is for links only, cid and file for images only. A
// data URL is accepted just as an image, and there only with base64 and a type other than svg, so
// "data:image/png,AAAA" is refused.
TEST(HtmlEditorObjects, UrlChecks) {
  const struct {
    const char* Url;
    // False means that the text cannot be a URL, as with an inner space or an empty scheme. A
    // relative address gives true with an empty name; in "folder/a:b" the slash before the colon
    // rules out a scheme.
    bool Scheme;
    const char* Name;
    bool Link;
    bool Image;
  } kCases[] = {
      {"folder/a:b", true, "", true, true},
      {":x", false, "", false, false},
      {"a b", false, "", false, false},
      {"java\tscript:x", false, "", false, false},
      {"page.html#part", true, "", true, true},
      {"?q=a:b", true, "", true, true},
      {"HTTPS://x.org/", true, "https", true, true},
      {"mailto:a@b.org", true, "mailto", true, false},
      {"tel:+49", true, "tel", true, false},
      {"ftp://h/f", true, "ftp", true, false},
      {"sms:1", true, "sms", true, false},
      {"javascript:alert(1)", true, "javascript", false, false},
      {"VBScript:x", true, "vbscript", false, false},
      {"data:text/html,<b>", true, "data", false, false},
      {"data:image/png;base64,AAAA", true, "data", false, true},
      {"DATA:IMAGE/PNG;BASE64,AAAA", true, "data", false, true},
      {"data:image/svg+xml;base64,AAAA", true, "data", false, false},
      {"data:image/vnd.microsoft.icon;base64,AA", true, "data", false, true},
      {"data:image/png,AAAA", true, "data", false, false},
      {"cid:part1", true, "cid", false, true},
      {"file:///etc/passwd", true, "file", false, true},
      {"", true, "", false, false},
  };
  for (const auto& c : kCases) {
    // Shows that the name is cleared when there is no scheme.
    std::u16string scheme = u"stale";
    EXPECT_EQ(TryGetUrlScheme(U(c.Url), scheme), c.Scheme) << c.Url;
    EXPECT_EQ(U8(scheme), c.Name) << c.Url;
    EXPECT_EQ(IsAllowedLinkUrl(U(c.Url)), c.Link) << c.Url;
    EXPECT_EQ(IsAllowedImageSource(U(c.Url)), c.Image) << c.Url;
  }
  // Trimmed before the checks; an inner space still refuses.
  EXPECT_TRUE(IsAllowedLinkUrl(u"  https://x.org/ \n"));
  EXPECT_FALSE(IsAllowedLinkUrl(u"   "));
}

// Halves round to the even number, so 7.5 gives 8 and 6.5 gives 6, but a positive value never
// falls to 0: 0.3 gives 1. The upper limit applies before rounding, which is why 32767.4 is
// refused although it would round to 32767.
TEST(HtmlEditorObjects, PixelValues) {
  const struct {
    const char* Text;
    bool Ok;
    int32_t Value;
  } kCases[] = {{"120", true, 120},     {"120px", true, 120},   {"120.4 PX !important", true, 120},
                {" 7.5 ", true, 8},     {"6.5", true, 6},       {"0.3", true, 1},
                {"32767", true, 32767}, {"32767.4", false, 0},  {"50%", false, 0},
                {"0", false, 0},        {"-3", false, 0},       {"auto", false, 0},
                {"inf", false, 0},      {"nan", false, 0},      {"1e3", true, 1000},
                {"", false, 0},         {"px", false, 0},       {"12 px", true, 12}};
  for (const auto& c : kCases) {
    // Refused texts must set the value to 0, not leave the -1.
    int32_t v = -1;
    EXPECT_EQ(ParsePixelLength(U(c.Text), v), c.Ok) << c.Text;
    EXPECT_EQ(v, c.Value) << c.Text;
  }
  // At most three decimals are written and trailing zeros are dropped. Values close to 0 give an
  // empty text before any rounding: 0.0009 would otherwise come out as 0.001.
  const struct {
    float Value;
    const char* Text;
  } kFormats[] = {{0, ""}, {0.0009f, ""}, {-0.0009f, ""}, {0.002f, "0.002px"}, {15, "15px"}, {-2.5f, "-2.5px"},
                  {1.23456f, "1.235px"}};
  for (const auto& f : kFormats) EXPECT_EQ(U8(FormatPixelValue(f.Value)), f.Text) << f.Value;
}

TEST(HtmlEditorObjects, ObjectIdsAreVersion4GuidsInLowerCase) {
  // Collecting the ids in a set makes a repeated one show as a smaller size.
  std::set<std::u16string> seen;
  for (int i = 0; i < 64; ++i) {
    const std::u16string id = NewEditorObjectId();
    EXPECT_TRUE(IsObjectId(id)) << U8(id);
    seen.insert(id);
  }
  EXPECT_EQ(seen.size(), 64u);
}

struct TInsertCase {
  const char* Name;
  std::string Html;
  std::string Text;
  int32_t Offset;
  std::string Source;
  std::string Alt;
  // 0 leaves the attribute out: width 0 with height 5 writes just the height. Values below 0 or
  // above 32767 refuse the whole insertion.
  int32_t Width, Height;
  bool Ok;
  std::string Want;  // with the object id shown as ID
  std::string CaretText;
  bool Can = true;  // CanInsertImageById, which sees neither the source nor the sizes
};

// On success the caret is at offset 0 of the text behind the image. Within "abc" at offset 1 that
// is the split-off "bc", at offset 0 the unsplit "abc", and at the end a new placeholder. The
// source is trimmed before it is checked and written.
TEST(HtmlEditorObjects, InsertImage) {
  const TInsertCase kCases[] = {
      {"at offset 0", "<p>abc</p>", "abc", 0, "a.png", "Bild", 0, 0, true, "<p><img src=\"a.png\" alt=\"Bild\" data-zef-object-id=\"ID\" data-zef-object-anchor=\"inline\" data-zef-object-wrap=\"inline\">abc</p>", "abc"},
      {"at the end", "<p>abc</p>", "abc", 3, " https://x.org/a.png ", "", 20, 10, true, "<p>abc<img src=\"https://x.org/a.png\" data-zef-object-id=\"ID\" data-zef-object-anchor=\"inline\" data-zef-object-wrap=\"inline\" width=\"20\" height=\"10\">" + kPh + "</p>", "\u00A0"},
      {"in the middle", "<p>abc</p>", "abc", 1, "cid:i", "", 0, 5, true, "<p>a<img src=\"cid:i\" data-zef-object-id=\"ID\" data-zef-object-anchor=\"inline\" data-zef-object-wrap=\"inline\" height=\"5\">bc</p>", "bc"},
      {"in a placeholder", "<p>" + kPh + "</p>", "\u00A0", 0, "a.png", "", 0, 0, true, "<p><img src=\"a.png\" data-zef-object-id=\"ID\" data-zef-object-anchor=\"inline\" data-zef-object-wrap=\"inline\">" + kPh + "</p>", "\u00A0"},
      {"in a cell", "<table><tr><td>ab</td></tr></table>", "ab", 2, "file:///tmp/a.png", "", 0, 0, true, "<table><tbody><tr><td>ab<img src=\"file:///tmp/a.png\" data-zef-object-id=\"ID\" data-zef-object-anchor=\"inline\" data-zef-object-wrap=\"inline\">" + kPh + "</td></tr></tbody></table>", "\u00A0"},
      {"a refused source", "<p>abc</p>", "abc", 1, "javascript:x", "", 0, 0, false},
      {"an svg data source", "<p>abc</p>", "abc", 1, "data:image/svg+xml;base64,AA", "", 0, 0, false},
      {"a negative width", "<p>abc</p>", "abc", 1, "a.png", "", -1, 0, false},
      {"a height beyond 32767", "<p>abc</p>", "abc", 1, "a.png", "", 0, 32768, false},
      {"beyond the text", "<p>abc</p>", "abc", 4, "a.png", "", 0, 0, false, "", "", false},
      {"outside blocks", "<span>abc</span>", "abc", 1, "a.png", "", 0, 0, false, "", "", false},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.Name);
    auto doc = ParseHtmlDocument(U(c.Html));
    THtmlNode* t = FindText(*doc, U(c.Text));
    ASSERT_NE(t, nullptr);
    THtmlNode* caret = nullptr;
    int32_t offset = -1;
    // Asked before the insertion, while the id and the offset still describe the text as the case
    // gives it.
    EXPECT_EQ(doc->CanInsertImageById(t->NodeId, c.Offset), c.Can);
    EXPECT_EQ(doc->InsertImageById(t->NodeId, c.Offset, U(c.Source), U(c.Alt), c.Width, c.Height, caret, offset), c.Ok);
    EXPECT_EQ(CheckInvariants(*doc), "");
    if (!c.Ok) {
      // A refusal hands out no caret; the rest of the branch checks that the document was not
      // touched.
      EXPECT_EQ(caret, nullptr);
      EXPECT_EQ(U8(doc->ToHtml()), c.Html);
      EXPECT_FALSE(doc->Modified());
      continue;
    }
    THtmlNode* img = FindElement(*doc, u"img");
    ASSERT_NE(img, nullptr);
    // The id is new for each insertion, so its form is checked here and its text is then replaced
    // by ID to allow a comparison with a fixed string.
    const std::u16string id = img->Attr(u"data-zef-object-id");
    EXPECT_TRUE(IsObjectId(id)) << U8(id);
    std::string html = U8(doc->ToHtml());
    html.replace(html.find(U8(id)), id.size(), "ID");
    EXPECT_EQ(html, c.Want);
    // Stops here on a bad caret, because the next line reads its node.
    ASSERT_EQ(CheckCaret(*doc, caret, offset), "");
    EXPECT_EQ(U8(caret->Text), c.CaretText);
    EXPECT_EQ(offset, 0);
  }
}

// The explicit flags tell a size that is written but unreadable from one that is absent: "width:
// 50%" gives 0 with the flag set, a missing height gives 0 without it. An image without a source
// still answers, with an empty one.
TEST(HtmlEditorObjects, QueryImage) {
  auto doc = ParseHtmlDocument(
      u"<p>t<img id=a src=' a.png ' alt=' x ' style='width: 50%' width=10 height=20>"
      u"<img id=b width=120><picture id=c><source srcset=s.png><img id=d src=b.png height=7px></picture></p>");
  const struct {
    const char16_t* Id;
    bool Ok;
    const char* Source;
    const char* Alt;
    int32_t Width, Height;
    bool WidthExplicit, HeightExplicit;
  } kCases[] = {
      // The style wins over the attribute even when it cannot be read.
      {u"a", true, "a.png", "x", 0, 20, true, true},
      {u"b", true, "", "", 120, 0, true, false},
      // A picture answers through its img; that img alone is no object.
      {u"c", true, "b.png", "", 0, 7, false, true},
      {u"d", false, "", "", 0, 0, false, false},
  };
  for (const auto& c : kCases) {
    THtmlNode* n = nullptr;
    std::vector<THtmlNode*> all;
    // Looks through all nodes for the id attribute, since the fixture has several img elements and
    // a picture, which a tag name alone would not tell apart.
    CollectAllNodes(doc->Root(), all);
    for (THtmlNode* x : all)
      if (x->Kind == hnElement && x->Attr(u"id") == c.Id) n = x;
    ASSERT_NE(n, nullptr);
    // Outputs start with values no case expects, so the refused img inside the picture proves that
    // everything is reset.
    std::u16string src = u"stale", alt = u"stale";
    int32_t w = -1, h = -1;
    bool we = true, he = true;
    EXPECT_EQ(doc->QueryImageById(n->NodeId, src, alt, w, h, we, he), c.Ok) << U8(c.Id);
    EXPECT_EQ(U8(src), c.Source);
    EXPECT_EQ(U8(alt), c.Alt);
    EXPECT_EQ(w, c.Width) << U8(c.Id);
    EXPECT_EQ(h, c.Height) << U8(c.Id);
    EXPECT_EQ(we, c.WidthExplicit) << U8(c.Id);
    EXPECT_EQ(he, c.HeightExplicit) << U8(c.Id);
  }
  std::u16string src, alt;
  int32_t w = 0, h = 0;
  bool we = false, he = false;
  // A text node is no image, even next to one.
  EXPECT_FALSE(doc->QueryImageById(FindText(*doc, u"t")->NodeId, src, alt, w, h, we, he));
  EXPECT_FALSE(doc->Modified());
}

// With the explicit flag both sizes must lie between 1 and 32767; without it both must be 0, which
// means removing the size. Sizes are taken out of the style in either case: a style wins over the
// attribute when read, so a leftover "height:5px" would hide the new height 40.
TEST(HtmlEditorObjects, SetImageProperties) {
  const struct {
    const char* Name;
    const char* Html;
    const char* Alt;
    int32_t Width, Height;
    bool Explicit;
    bool Ok;
    const char* Want;
  } kCases[] = {
      {"a size without the explicit flag", "<p><img src=a></p>", "", 5, 0, false, false, ""},
      {"an explicit size beyond 32767", "<p><img src=a></p>", "", 32768, 5, true, false, ""},
      {"an explicit size of 0", "<p><img src=a></p>", "", 0, 5, true, false, ""},
      {"clearing the size drops style and attributes",
       "<p><img src=a alt=x style=\"width:10px;height:5px;border:0\" width=3 height=4></p>", "x", 0, 0, false, true, "<p><img src=\"a\" alt=\"x\" style=\"border:0\"></p>"},
      {"an explicit size lives in the attributes", "<p><img src=a style=\"height:5px\"></p>", "Bild", 30, 40, true, true, "<p><img src=\"a\" alt=\"Bild\" width=\"30\" height=\"40\"></p>"},
      {"an empty alternative text removes it", "<p><img src=a alt=x></p>", "", 0, 0, false, true, "<p><img src=\"a\"></p>"},
      {"nothing to change", "<p><img src=a alt=x width=3 height=4></p>", "x", 3, 4, true, false, ""},
      {"not an image", "<p><br></p>", "x", 0, 0, false, false, ""},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.Name);
    auto doc = ParseHtmlDocument(U(c.Html));
    THtmlNode* img = FindElement(*doc, u"img");
    // The last case has no image; its line break stands in, so that the call gets the id of a real
    // element of the wrong type.
    if (img == nullptr) img = FindElement(*doc, u"br");
    EXPECT_EQ(doc->SetImagePropertiesById(img->NodeId, U(c.Alt), c.Width, c.Height, c.Explicit), c.Ok);
    EXPECT_EQ(U8(doc->ToHtml()), c.Ok ? c.Want : c.Html);
    EXPECT_EQ(doc->Modified(), c.Ok);
    EXPECT_EQ(CheckInvariants(*doc), "");
  }
}

// The first image has only CSS, from which the float gives the wrap and the margins give the
// distances. On the second the data attributes count, and left fills in for the missing x
// attribute. Unreadable numbers such as nan become 0, and names match in any case.
TEST(HtmlEditorObjects, LayoutReadsPlainHtml) {
  auto doc = ParseHtmlDocument(
      u"<p><img id=a src=a style='float: Right; margin-left: 8px !important; margin-top:-2.5PX; left:9px'>"
      u"<img id=b src=b data-zef-object-wrap=IN-FRONT data-zef-object-id='ABC' style='left:4px;top:x' "
      u"data-zef-object-y=' 6.5 ' data-zef-object-distance-top=nan data-zef-object-z=2.5 "
      u"data-zef-object-anchor=page></p>");
  // Reused for both images, so the second query has to overwrite what the first left, such as the
  // top distance of -2.5 that must become 0.
  THtmlEditorObjectLayout l;
  ASSERT_TRUE(doc->QueryImageObjectLayoutById(FindElement(*doc, u"img", 0)->NodeId, l));
  EXPECT_EQ(l.Wrap, hetwSquareRight);
  EXPECT_EQ(l.Anchor, heoaInline);
  EXPECT_EQ(l.DistanceLeft, 8);
  EXPECT_EQ(l.DistanceTop, -2.5f);  // negative style values are kept
  EXPECT_EQ(l.OffsetX, 0);          // left counts only in front of the text
  EXPECT_EQ(l.OffsetY, 0);
  EXPECT_EQ(U8(l.ObjectId), "");
  ASSERT_TRUE(doc->QueryImageObjectLayoutById(FindElement(*doc, u"img", 1)->NodeId, l));
  EXPECT_EQ(l.Wrap, hetwInFront);
  EXPECT_EQ(l.Anchor, heoaPage);
  EXPECT_EQ(U8(l.ObjectId), "abc");
  EXPECT_EQ(l.OffsetX, 4);
  EXPECT_EQ(l.OffsetY, 6.5f);
  EXPECT_EQ(l.DistanceTop, 0);
  EXPECT_EQ(l.ZOrder, 2);  // halves to even
  EXPECT_FALSE(doc->QueryImageObjectLayoutById(FindElement(*doc, u"p")->NodeId, l));
  EXPECT_FALSE(doc->Modified());
}

// The style holds the sum of offset and distance, while the attributes keep the parts. Square left
// with offset 10 and left distance 5 gives margin-left 15px but x 10 and distance 5. For square
// right the offset goes to the right margin, 3 + 10 = 13. In front of the text the distances do
// not reach the style at all, yet the 7 is still stored.
TEST(HtmlEditorObjects, LayoutWrites) {
  const std::string guid = "0a1b2c3d-4e5f-4a6b-8c7d-8e9fa0b1c2d3";
  // Builds a layout with the given numbers and a fixed object id; the anchor keeps its default.
  // The distances come in the order left, top, right, bottom.
  auto layout = [&](THtmlEditorTextWrap wrap, float x, float y, float dl, float dt, float dr, float db, int32_t z) {
    THtmlEditorObjectLayout l;
    l.ObjectId = U(guid);
    l.Wrap = wrap;
    l.OffsetX = x;
    l.OffsetY = y;
    l.DistanceLeft = dl;
    l.DistanceTop = dt;
    l.DistanceRight = dr;
    l.DistanceBottom = db;
    l.ZOrder = z;
    return l;
  };
  const struct {
    const char* Name;
    THtmlEditorObjectLayout Layout;
    bool Ok;
    const char* Style;  // "-" when the image has no style attribute
    const char* X;
    const char* DistanceLeft;
    const char* Z;
  } kCases[] = {
      {"square left", layout(hetwSquareLeft, 10, 0, 5, 0, 0, 0, 0), true, "float:left;margin-left:15px", "10", "5", "0"},
      {"square right", layout(hetwSquareRight, 10, 2, 1, 1, 3, 4, 0), true,
       "float:right;margin-left:1px;margin-top:3px;margin-right:13px;margin-bottom:4px", "10", "1", "0"},
      {"top and bottom", layout(hetwTopBottom, 0, 0, 0, 0, 0, 0, 0), true, "display:block;clear:both", "0", "0", "0"},
      {"in front", layout(hetwInFront, 0, -3.25f, 7, 0, 0, 0, 0), true, "position:relative;top:-3.25px;z-index:0", "0",
       "7", "0"},
      {"inline with nothing", layout(hetwInline, 0, 0, 0, 0, 0, 0, 0), true, "-", "0", "0", "0"},
      {"clamped", layout(hetwInFront, 40000, 0, -5, 0, 0, 0, -40000), true,
       "position:relative;left:32767px;z-index:-32767", "32767", "0", "-32767"},
      {"an infinite offset", layout(hetwInline, 0, INFINITY, 0, 0, 0, 0, 0), false, "", "", "", ""},
      {"a distance that is not a number", layout(hetwInline, 0, 0, NAN, 0, 0, 0, 0), false, "", "", "", ""},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.Name);
    // The float belongs to the layout and must go, even for an inline image that writes no style
    // of its own.
    auto doc = ParseHtmlDocument(u"<p><img src=a style=\"border:0;float:none;margin:1px\"></p>");
    THtmlNode* img = FindElement(*doc, u"img");
    const std::string before = U8(doc->ToHtml());
    EXPECT_EQ(doc->SetImageObjectLayoutById(img->NodeId, c.Layout), c.Ok);
    EXPECT_EQ(CheckInvariants(*doc), "");
    if (!c.Ok) {
      EXPECT_EQ(U8(doc->ToHtml()), before);
      EXPECT_FALSE(doc->Modified());
      continue;
    }
    // The border and the margin shorthand were not the layout's; they stay.
    const std::string style = std::string("border:0;margin:1px") + (*c.Style == '-' ? "" : std::string(";") + c.Style);
    EXPECT_EQ(U8(img->Attributes.Values(u"style")), style);
    EXPECT_EQ(U8(img->Attr(u"data-zef-object-x")), c.X);
    EXPECT_EQ(U8(img->Attr(u"data-zef-object-distance-left")), c.DistanceLeft);
    EXPECT_EQ(U8(img->Attr(u"data-zef-object-z")), c.Z);
    EXPECT_EQ(U8(img->Attr(u"data-zef-object-id")), guid);
    // Read back, and written again unchanged.
    THtmlEditorObjectLayout back;
    ASSERT_TRUE(doc->QueryImageObjectLayoutById(img->NodeId, back));
    // Only the wrap is compared, because the numbers of the clamped case read back different from
    // those given.
    EXPECT_EQ(back.Wrap, c.Layout.Wrap);
    const uint64_t revision = doc->Revision();
    EXPECT_FALSE(doc->SetImageObjectLayoutById(img->NodeId, back));
    // The layout as first given is brought into range before it is compared, so 40000 again equals
    // the stored 32767 and nothing is written.
    EXPECT_FALSE(doc->SetImageObjectLayoutById(img->NodeId, c.Layout));
    EXPECT_EQ(doc->Revision(), revision);
  }
}

// Surrounding spaces and a matching pair of braces are removed and capitals lowered, so that one
// id has one spelling. Anything else, even an id with only the opening brace, is replaced by a new
// id rather than refused.
TEST(HtmlEditorObjects, ObjectIdsAreNormalised) {
  const struct {
    const char* Given;
    const char* Stored;  // empty: a new id
  } kCases[] = {{"{0A1B2C3D-4E5F-4A6B-8C7D-8E9FA0B1C2D3}", "0a1b2c3d-4e5f-4a6b-8c7d-8e9fa0b1c2d3"},
                {" 0A1B2C3D-4E5F-4A6B-8C7D-8E9FA0B1C2D3 ", "0a1b2c3d-4e5f-4a6b-8c7d-8e9fa0b1c2d3"},
                {"junk", ""},
                {"", ""},
                {"{0A1B2C3D-4E5F-4A6B-8C7D-8E9FA0B1C2D3", ""}};
  for (const auto& c : kCases) {
    auto doc = ParseHtmlDocument(u"<p><img src=a></p>");
    THtmlNode* img = FindElement(*doc, u"img");
    THtmlEditorObjectLayout l;
    l.ObjectId = U(c.Given);
    // Succeeds with an otherwise default layout too, since the plain image has none of the layout
    // attributes yet.
    ASSERT_TRUE(doc->SetImageObjectLayoutById(img->NodeId, l));
    const std::u16string id = img->Attr(u"data-zef-object-id");
    if (*c.Stored != 0)
      EXPECT_EQ(U8(id), c.Stored) << c.Given;
    else
      EXPECT_TRUE(IsObjectId(id)) << c.Given << " gave " << U8(id);
  }
}

// A move adds to the stored offset. The left margin of 4px is first read as the distance, so
// moving by 6 gives margin-left 10px, with x 6 and distance 4 kept apart in the attributes.
TEST(HtmlEditorObjects, OffsetsAndCells) {
  auto doc = ParseHtmlDocument(u"<table><tr><td><p><img src=a style='margin-left:4px'></p></td></tr></table><p><br>x</p>");
  THtmlNode* img = FindElement(*doc, u"img");
  // A move by nothing must not write the layout either, or a mere click would mark the document as
  // modified.
  EXPECT_FALSE(doc->OffsetImageById(img->NodeId, 0, 0));
  EXPECT_FALSE(doc->Modified());
  // The first move writes the whole layout, with a new object id.
  ASSERT_TRUE(doc->OffsetImageById(img->NodeId, 6, -2));
  EXPECT_TRUE(IsObjectId(img->Attr(u"data-zef-object-id")));
  EXPECT_EQ(U8(img->Attr(u"data-zef-object-x")), "6");
  EXPECT_EQ(U8(img->Attr(u"data-zef-object-y")), "-2");
  EXPECT_EQ(U8(img->Attr(u"data-zef-object-distance-left")), "4");
  EXPECT_EQ(U8(img->Attributes.Values(u"style")), "margin-left:10px;margin-top:-2px");
  // 6 + 40000 is clamped to the limit, while a move that is not a number is refused.
  ASSERT_TRUE(doc->OffsetImageById(img->NodeId, 40000, 0));
  EXPECT_EQ(U8(img->Attr(u"data-zef-object-x")), "32767");
  EXPECT_FALSE(doc->OffsetImageById(img->NodeId, NAN, 0));
  EXPECT_EQ(CheckInvariants(*doc), "");
  EXPECT_TRUE(doc->ImageIsInsideTableCellById(img->NodeId));
  // Neither a line break nor a text counts as an image here, and both are outside the table.
  EXPECT_FALSE(doc->ImageIsInsideTableCellById(FindElement(*doc, u"br")->NodeId));
  EXPECT_FALSE(doc->ImageIsInsideTableCellById(FindText(*doc, u"x")->NodeId));
}

// Any node inside a text box stands for the box, so the calls pass the id of the text t. The last
// argument says whether the sizes count; the moves are added to the stored offsets in both cases.
TEST(HtmlEditorObjects, TextBoxes) {
  auto doc = ParseHtmlDocument(
      u"<div data-zef-object-kind=TextBox data-zef-object-x=3 style='min-height:9px;color:red'><p>t</p></div><p>u</p>");
  THtmlNode* box = FindElement(*doc, u"div");
  const uint64_t t = FindText(*doc, u"t")->NodeId;
  EXPECT_EQ(doc->ResolveEditableObjectNodeId(t), box->NodeId);
  EXPECT_EQ(doc->ResolveEditableObjectNodeId(FindText(*doc, u"u")->NodeId), 0u);
  EXPECT_FALSE(doc->SetEditableObjectGeometryById(FindText(*doc, u"u")->NodeId, 50, 50, 0, 0, true));
  // Without the size flag the two zeros are ignored and min-height stays. The stored x of 3 plus 2
  // gives 5.
  ASSERT_TRUE(doc->SetEditableObjectGeometryById(t, 0, 0, 2, 1.5f, false));
  EXPECT_EQ(U8(box->Attr(u"data-zef-object-x")), "5");
  EXPECT_EQ(U8(box->Attr(u"data-zef-object-y")), "1.5");
  EXPECT_EQ(U8(box->Attributes.Values(u"style")), "min-height:9px;color:red;position:relative;left:5px;top:1.5px");
  // Sizes are brought into range, 10 up to 24 and 40000 down to 32767. The written height takes
  // the place of min-height, which is dropped, and the position from the first move stays.
  ASSERT_TRUE(doc->SetEditableObjectGeometryById(t, 10, 40000, 0, 0, true));
  EXPECT_EQ(U8(box->Attr(u"data-zef-object-width")), "24");
  EXPECT_EQ(U8(box->Attr(u"data-zef-object-height")), "32767");
  EXPECT_EQ(U8(box->Attributes.Values(u"style")), "color:red;position:relative;left:5px;top:1.5px;width:24px;height:32767px");
  // The raw sizes are the same as before and clamp to the stored ones, so there is nothing to
  // change.
  EXPECT_FALSE(doc->SetEditableObjectGeometryById(t, 10, 40000, 0, 0, true));
  // A move back to 0 still writes the position.
  ASSERT_TRUE(doc->SetEditableObjectGeometryById(t, 0, 0, -5, -1.5f, false));
  EXPECT_EQ(U8(box->Attr(u"data-zef-object-x")), "0");
  EXPECT_NE(U8(box->Attributes.Values(u"style")).find("left:0px;top:0px"), std::string::npos);
  // An infinite move is refused, not clamped as a large finite one would be.
  EXPECT_FALSE(doc->SetEditableObjectGeometryById(t, 0, 0, INFINITY, 0, false));
  EXPECT_EQ(CheckInvariants(*doc), "");
}

}  // namespace uHtmlViewerDom_Objects_test
