// SVG preparation: recolouring, cleanup, stroke widths, class and pattern fills, and hostile
// texts that must come back bounded or unchanged.
#include <gtest/gtest.h>

#include "ui/ribbon/zefRibbon.Glyphs.h"

namespace {

const std::string kRoot = R"~(<svg xmlns="http://www.w3.org/2000/svg" width="24" height="24" viewBox="0 0 24 24">)~";

}  // namespace

TEST(SvgPreparation, HexColourIsUpperCaseWithoutAlpha) {
  EXPECT_EQ(SvgHexColor(0xFF1F3B5A), "#1F3B5A");
  EXPECT_EQ(SvgHexColor(0x00ABCDEF), "#ABCDEF");
  EXPECT_EQ(SvgHexColor(0xFF000000), "#000000");
}

TEST(SvgPreparation, Recolouring) {
  const std::string plain = kRoot + R"~(<path d="M0 0h1"/><path stroke="#2f3b46" fill="currentColor"/></svg>)~";
  // Colour 0 leaves the document alone.
  EXPECT_EQ(ApplySvgGlyphColor(plain, 0), plain);
  EXPECT_EQ(ApplySvgAccentColor(plain, 0), plain);
  // The root receives the fill first; the base colour in lower case is recoloured too.
  const std::string g = ApplySvgGlyphColor(plain, 0xFF102030);
  EXPECT_EQ(g.rfind(R"~(<svg fill="#102030" xmlns="http://www.w3.org/2000/svg" width="24")~", 0), 0u) << g;
  EXPECT_NE(g.find(R"~(stroke="#102030")~"), std::string::npos);
  EXPECT_NE(ApplySvgAccentColor(g, 0xFFFF0000).find(R"~(fill="#FF0000")~"), std::string::npos);
  // A root that has a fill of its own (even none) receives none.
  const std::string white = R"~(<svg fill="#FFFFFF" width="24" height="24" viewBox="0 0 24 24"><path stroke="#FFFFFF" fill="currentColor"/></svg>)~";
  const std::string w = ApplySvgAccentColor(ApplySvgGlyphColor(white, 0xFF102030), 0xFF00FF00);
  EXPECT_EQ(w, R"~(<svg fill="#FFFFFF" width="24" height="24" viewBox="0 0 24 24"><path stroke="#FFFFFF" fill="#00FF00"/></svg>)~");
  const std::string none = R"~(<svg fill="none" width="2"/>)~";
  EXPECT_EQ(ApplySvgGlyphColor(none, 0xFF102030), none);
}

TEST(SvgPreparation, Cleanup) {
  struct TCase {
    std::string In, Out;
  } cases[] = {
      {"  <?xml version=\"1.0\"?>\n<!DOCTYPE svg PUBLIC \"x\">\n<svg><title>t</title><desc>\nd</desc></svg>",
       "<svg></svg>"},
      {R"~(<svg xmlns:xlink="x" xml:space="preserve" shape-rendering="a" text-rendering="b" image-rendering="c" data-name="d"/>)~",
       "<svg/>"},
      // A document type that does not stand first stays.
      {"<svg/><!DOCTYPE x>", "<svg/><!DOCTYPE x>"},
      {"", ""},
  };
  for (const TCase& c : cases) EXPECT_EQ(CleanupSvgText(c.In), c.Out) << c.In;
}

TEST(SvgPreparation, StrokeWidths) {
  struct TCase {
    std::string In;
    float Factor;
    std::string Out;
  } cases[] = {
      {R"~(<path stroke-width="1.5"/>)~", 2, R"~(<path stroke-width="3"/>)~"},
      {R"~(<path style="stroke-width: 1.25px"/>)~", 1.5f, R"~(<path style="stroke-width: 1.875px"/>)~"},
      {R"~(<path STROKE-WIDTH = '2'/>)~", 1.5f, R"~(<path STROKE-WIDTH = '3'/>)~"},
      {R"~(<path stroke-width="-1"/>)~", 2, R"~(<path stroke-width="-1"/>)~"},
      {R"~(<path stroke-width="1.2.3"/>)~", 2, R"~(<path stroke-width="1.2.3"/>)~"},
      {R"~(<path stroke-width="1"/>)~", 1.0005f, R"~(<path stroke-width="1"/>)~"},
      {R"~(<path stroke-width="1"/>)~", 0, R"~(<path stroke-width="1"/>)~"},
      {R"~(<a stroke-width="1"/><b stroke-width="0.3333"/>)~", 2, R"~(<a stroke-width="2"/><b stroke-width="0.667"/>)~"},
  };
  for (const TCase& c : cases) EXPECT_EQ(ScaleSvgStrokeWidths(c.In, c.Factor), c.Out) << c.In;
}

TEST(SvgPreparation, ClassAndPatternFills) {
  // A class rule with a pattern fill; the pattern's own red becomes the element's fill.
  const std::string doc =
      kRoot + R"~(<defs><style>.a{fill:url(#p1);}.b{fill:#00ff00}.c{fill:none}</style><pattern id="p1"><rect fill="#FF0000"/></pattern></defs>)~"
              R"~(<path class="a" d="M0"/><path class="b" d="M1"/><path class="c" d="M2"/><path class="a b" d="M3"/></svg>)~";
  const std::string out = InlineSvgClassFills(doc);
  EXPECT_NE(out.find(R"~(<path fill="#FF0000" d="M0"/>)~"), std::string::npos) << out;
  EXPECT_NE(out.find(R"~(<path fill="#00ff00" d="M1"/>)~"), std::string::npos) << out;
  EXPECT_NE(out.find(R"~(<path fill="none" d="M2"/>)~"), std::string::npos) << out;
  EXPECT_NE(out.find(R"~(<path class="a b" d="M3"/>)~"), std::string::npos) << out;
  EXPECT_EQ(out.find("<style"), std::string::npos);
  EXPECT_EQ(out.find("<pattern"), std::string::npos);
  EXPECT_EQ(out.find("<defs>"), std::string::npos);

  // A pattern without a fill takes the colour of the first class inside it that has one; a
  // class whose fill is none gives it none.
  const std::string viaClass = R"~(<svg><style>.n{fill:none}.k{fill:#123456}</style><pattern id="q"><rect class="n k"/></pattern><path fill="url(#q)"/></svg>)~";
  EXPECT_NE(InlineSvgClassFills(viaClass).find(R"~(<path fill="#123456"/>)~"), std::string::npos);

  // The style block resolver keeps the style element, rewrites its url fills and drops the patterns.
  const std::string block = R"~(<svg><defs><style>.a{fill:url(#p1)}</style><x/></defs><pattern id="p1"><rect fill="#AA0000"/></pattern><path style="fill:url(#p1)"/></svg>)~";
  EXPECT_EQ(ResolveSvgStyleBlock(block), R"~(<svg><defs><style>.a{fill:#AA0000}</style></defs><path style="fill:#AA0000"/></svg>)~");
  // Without a style element url fills in attributes are still resolved.
  EXPECT_EQ(ResolveSvgStyleBlock(R"~(<svg><pattern id="z"><rect fill="#010203"/></pattern><path fill="url(#z)"/></svg>)~"),
            R"~(<svg><path fill="#010203"/></svg>)~");
  // A style start tag with attributes is not read by the resolver, but the inliner reads and removes it.
  const std::string typed =
      R"~(<svg><style type="text/css">.k{fill:#00AA00}.a{fill:url(#p)}</style><pattern id="p"><rect class="k"/></pattern><path class="a"/></svg>)~";
  EXPECT_EQ(ResolveSvgStyleBlock(typed),
            R"~(<svg><style type="text/css">.k{fill:#00AA00}.a{fill:url(#p)}</style><path class="a"/></svg>)~");
  EXPECT_EQ(InlineSvgClassFills(typed), R"~(<svg><path fill="#00AA00"/></svg>)~");
}

TEST(SvgPreparation, HostileTextsComeBackBounded) {
  // 100 KB of braces in a class rule: linear work, the text back apart from the deleted style.
  const std::string braces = "<svg><style>.a{" + std::string(100000, '{') + "}</style><path class=\"a\"/></svg>";
  const std::string out = InlineSvgClassFills(braces);
  EXPECT_EQ(out, "<svg><path class=\"a\"/></svg>");
  EXPECT_EQ(ResolveSvgStyleBlock(braces), braces);
  // An expression that reaches the engine's search limit leaves its input unchanged.
  const std::string dense = "<svg><title>" + std::string(1500000, 'x') + ">";
  EXPECT_EQ(CleanupSvgText(dense), dense);
}
