// Section roles of mail templates (hero, call to action, footer, speaker, card) and the cell
// shape tests that decide how a table cell is carried. Every count stops at its limit; the one
// recursive walk stops at six levels.
#include <algorithm>
#include <array>
#include <bit>
#include <iterator>
#include <string>
#include <unordered_map>

#include "htmlviewer/dom/uHtmlViewerFastText.h"
#include "htmlviewer/layout/uHtmlViewerLayout.h"

using std::u16string;
using std::u16string_view;
using zef::html::detail::IsTag;
using zef::html::detail::TrimmedView;

namespace zl = zef::html::layout;

namespace uHtmlViewerLayout_Sections {

// A count that reaches ALimit means "at least that many", so a caller can only tell apart numbers
// below its limit. Asking for exactly one image needs a limit of 2 or more.
int32_t Tags(const THtmlNode* ANode, u16string_view ATag, int32_t ALimit) {
  return CountDescendantTags(ANode, ATag, ALimit);
}

// The limit holds per level, not for the sum: with six levels and a limit of 2 the result can
// reach 12. ALevels must not exceed 6, the size of kTags, and a value of 4 leaves h5 and h6 out.
int32_t Headings(const THtmlNode* ANode, int32_t ALevels, int32_t ALimit) {
  static constexpr u16string_view kTags[] = {u"h1", u"h2", u"h3", u"h4", u"h5", u"h6"};
  int32_t n = 0;
  for (int32_t i = 0; i < ALevels; ++i) n += Tags(ANode, kTags[i], ALimit);
  return n;
}

size_t TextLength(const THtmlNode* ANode) { return TrimmedView(zl::NodeTextContent(ANode)).size(); }

bool HasAny(u16string_view AText, std::initializer_list<u16string_view> ANeedles) {
  for (const u16string_view n : ANeedles)
    if (AText.find(n) != u16string_view::npos) return true;
  return false;
}

u16string ClassIdText(const THtmlNode* ANode) {
  // The space keeps a needle from matching across the join, as class "mcn" and id "follow" would
  // otherwise do for "mcnfollow".
  return AsciiLowerText(ANode->Attr(u"class")) + u" " + AsciiLowerText(ANode->Attr(u"id"));
}

// p(n) + h1..h6(2) + ul(2) + ol(2) + li(4): the text blocks the image tests refuse.
int32_t TextBlocks(const THtmlNode* ANode, int32_t AParagraphLimit) {
  return Tags(ANode, u"p", AParagraphLimit) + Headings(ANode, 6, 2) + Tags(ANode, u"ul", 2) + Tags(ANode, u"ol", 2) +
         Tags(ANode, u"li", 4);
}

// Starts at depth 0 and looks at child elements before going deeper. A link that fails the test is
// still searched inside like other elements.
bool LinkWithSeveralBlocks(const THtmlNode* ANode, int32_t ADepth) {
  if (ADepth > 6) return false;
  for (const auto& c : ANode->Children) {
    if (c->Kind != hnElement) continue;
    if (IsTag(c.get(), u"a")) {
      u16string style = AsciiLowerText(c->Attr(u"style"));
      // Dropping blanks and control characters lets "display : block" match the needle. Only the
      // link's own style attribute is read, so a display set by a stylesheet has no effect here.
      std::erase_if(style, [](char16_t ch) { return ch <= u' '; });
      if (style.find(u"display:block") != u16string::npos && CountTextBlockChildren(c.get()) > 1) return true;
    }
    // Nested tables are not entered, so a block link inside one does not count for the outer node.
    if (!IsTag(c.get(), u"table") && LinkWithSeveralBlocks(c.get(), ADepth + 1)) return true;
  }
  return false;
}

// The words of the section tests, each with the bit of its test. A text is searched once for all
// of them: every element and cell of a page is classified, and a search per word cost that many
// passes over the same sample.
struct TSectionWord {
  // Must be lower case: the searched text is folded first and compared as it stands, so a capital
  // here would never match.
  u16string_view Text;
  uint32_t Test;
};

constexpr uint32_t kFooterWords = 1, kSpeakerWords = 2, kCtaWords = 4;
constexpr TSectionWord kProbeWords[] = {
    {u"unsubscribe", kFooterWords}, {u"email preferences", kFooterWords}, {u"footer", kFooterWords},
    {u"social-share", kFooterWords}, {u"linkedin", kFooterWords},        {u"twitter", kFooterWords},
    {u"youtube", kFooterWords},      {u"speaker", kSpeakerWords},         {u"team", kSpeakerWords},
    {u"cta", kCtaWords},             {u"register now", kCtaWords},        {u"register", kCtaWords},
    {u"submit your questions", kCtaWords}, {u"webinar", kCtaWords}};
// These bits belong to kIdentityWords alone and reuse the values of the probe bits (kFooterWords
// and kButtonIds are both 1). A result must be tested only with the constants of the table it was
// searched with.
constexpr uint32_t kButtonIds = 1, kHeroIds = 2, kCardIds = 4, kTemplateIds = 8;
constexpr TSectionWord kIdentityWords[] = {
    {u"button", kButtonIds},           {u"cta", kButtonIds},         {u"hero", kHeroIds},
    {u"banner", kHeroIds},             {u"linked_image", kHeroIds},  {u"hs-image-widget", kHeroIds},
    {u"card", kCardIds},               {u"panel", kCardIds},         {u"contenttableouter", kCardIds},
    {u"body_table", kCardIds},         {u"top_border_style", kCardIds}, {u"templatetable", kTemplateIds},
    {u"contenttableinner", kTemplateIds}};

// The tests whose words occur in the lower-case text. The words that may start at a position are
// found by its first two characters (every word has two, all ASCII), so most positions cost one
// look-up.
template <const auto& AWords>
uint32_t SectionTestsFound(u16string_view AText) {
  // Each word owns one bit of a uint16_t mask, so a seventeenth word needs a wider mask type in
  // TTable and in the cast below.
  static_assert(std::size(AWords) <= 16);
  using TTable = std::array<std::array<uint16_t, 128>, 128>;
  // Entry [a][b] holds the words that begin with a and b. In kProbeWords "register now" and
  // "register" have indices 10 and 11, so the entry for 'r', 'e' is 0x0C00.
  static constexpr TTable kStarts = [] {
    TTable starts{};
    for (size_t k = 0; k < std::size(AWords); ++k)
      starts[static_cast<size_t>(AWords[k].Text[0])][static_cast<size_t>(AWords[k].Text[1])] |=
          static_cast<uint16_t>(1u << k);
    return starts;
  }();
  static constexpr uint32_t kAll = [] {
    uint32_t all = 0;
    for (const TSectionWord& w : AWords) all |= w.Test;
    return all;
  }();
  uint32_t found = 0;
  // The search ends early once every test of the table has been met. The bound i + 1 also makes
  // texts of zero or one character return 0.
  for (size_t i = 0; i + 1 < AText.size() && found != kAll; ++i) {
    const char16_t a = AText[i], b = AText[i + 1];
    if (a >= 128 || b >= 128) continue;
    // Takes the set bits from the lowest up: countr_zero gives the word's index and m &= m - 1
    // clears that bit.
    for (uint32_t m = kStarts[a][b]; m != 0; m &= m - 1) {
      const TSectionWord& w = AWords[static_cast<size_t>(std::countr_zero(m))];
      // Words of a test already met are not compared again. Near the end substr returns a shorter
      // view, so a word that is cut off there compares unequal.
      if (!(found & w.Test) && AText.substr(i, w.Text.size()) == w.Text) found |= w.Test;
    }
  }
  return found;
}

}  // namespace uHtmlViewerLayout_Sections

using namespace uHtmlViewerLayout_Sections;

// The order of the tests is their priority: a block that mentions both "unsubscribe" and "webinar"
// is a footer. Anything but an element gives mlsNone.
THtmlLayoutSectionKind ClassifyLayoutSection(const THtmlNode* ANode, const THtmlResolvedStyle& AStyle) {
  if (!ANode || ANode->Kind != hnElement) return mlsNone;
  // The identity and, after it, the text sample in one buffer, folded in place.
  u16string probe(TrimmedView(ANode->TagName));
  for (const u16string_view name : {u"id", u"class", u"data-widget-type"}) {
    probe += u' ';
    probe += ANode->Attr(name);
  }
  // Marks where the identity ends. Folding replaces characters one for one, so the mark still
  // holds afterwards, and the view on the identity is taken only after the last append, which may
  // move the buffer.
  const size_t identityLength = probe.size();
  int32_t budget = 256;
  probe += u' ';
  probe += VisibleTextSample(ANode, 0, budget);
  for (char16_t& c : probe) c = AsciiLowerChar(c);
  const u16string_view identity = u16string_view(probe).substr(0, identityLength);
  // This search covers tag name, attributes and text sample, while the identity words below are
  // sought only in the first part. Text that merely says "banner" therefore does not make a hero.
  const uint32_t words = SectionTestsFound<kProbeWords>(probe);
  if (words & kFooterWords) return mlsFooter;
  // Of the newsletter's speaker words only the two general ones are kept; the others named people.
  if (words & kSpeakerWords) return mlsSpeaker;
  const uint32_t ids = SectionTestsFound<kIdentityWords>(identity);
  // The words alone are not enough: a paragraph saying "register" without a link or button
  // identity goes on to the hero and card tests. A class "cta-box" meets both conditions by
  // itself, since "cta" stands in both tables.
  if (words & kCtaWords) {
    if (!ANode->Attr(u"href").empty() || (ids & kButtonIds)) return mlsCta;
  }
  if (ids & kHeroIds) return mlsHero;
  // A card name counts only with a visible frame or fill; a background colour of 0 is taken as no
  // fill.
  if ((AStyle.HasShadow || AStyle.BorderRadius > 0 || AStyle.BackgroundColor != 0) && (ids & kCardIds)) return mlsCard;
  if (!AStyle.BackgroundImageUrl.empty()) return mlsHero;
  if (AStyle.WidthPx >= 600 && (ids & kTemplateIds)) return mlsHero;
  return mlsNone;
}

// Goes by tag name alone and looks only at direct children. A div that holds just a picture has no
// text and is not counted.
int32_t CountTextBlockChildren(const THtmlNode* ANode) {
  if (!ANode) return 0;
  int32_t n = 0;
  for (const auto& c : ANode->Children) {
    if (c->Kind != hnElement ||
        !AsciiMatchText(c->TagName, {u"div", u"p", u"h1", u"h2", u"h3", u"h4", u"h5", u"h6", u"ul", u"ol", u"table"}))
      continue;
    if (!TrimmedView(zl::NodeTextContent(c.get())).empty()) ++n;
  }
  return n;
}

// Unlike the overload above, this one goes by the resolved display: a span shown as a block
// counts, a div shown inline or hidden does not.
int32_t CountTextBlockChildren(const THtmlNode* ANode, const THtmlResolvedStyle& AStyle, THtmlCssStylesheet* ASheet) {
  if (!ANode) return 0;
  int32_t n = 0;
  for (const auto& c : ANode->Children) {
    if (c->Kind != hnElement || TrimmedView(zl::NodeTextContent(c.get())).empty()) continue;
    // Declared before cs so that it outlives the reference, which may point into it.
    std::optional<THtmlResolvedStyle> scratch;
    const THtmlResolvedStyle& cs = ResolveHtmlNodeStyleRef(c.get(), AStyle, ASheet, scratch);
    if (cs.Display == mdHidden) continue;
    const bool block = (cs.Display == mdBlock || cs.Display == mdListItem || cs.Display == mdTable) &&
                       !cs.IsInlineBlock;
    // The second half counts the listed tags by name for any display other than inline, even when
    // the first half has ruled them out.
    if (block || (cs.Display != mdInline && AsciiMatchText(c->TagName, {u"div", u"p", u"h1", u"h2", u"h3", u"h4",
                                                                         u"h5", u"h6", u"ul", u"ol", u"table"})))
      ++n;
  }
  return n;
}

bool HasBlockLinkWithSeveralBlocks(const THtmlNode* ANode) { return ANode && LinkWithSeveralBlocks(ANode, 0); }

// Links, spans and line breaks are not restricted, and 800 characters are still accepted. The sums
// compared with 0 would work with any positive limit.
bool IsSimpleParagraphCell(const THtmlNode* ANode) {
  if (!ANode) return false;
  return Tags(ANode, u"p", 6) >= 1 && Headings(ANode, 6, 2) == 0 &&
         Tags(ANode, u"ul", 3) + Tags(ANode, u"ol", 3) + Tags(ANode, u"li", 8) == 0 &&
         Tags(ANode, u"div", 6) + Tags(ANode, u"center", 3) == 0 && Tags(ANode, u"table", 3) == 0 &&
         Tags(ANode, u"img", 3) == 0 && TextLength(ANode) <= 800;
}

// Limits lie above the numbers they are compared with, such as 8 for "fewer than 7" paragraphs;
// lowering one to the bound or below would make its test always true.
bool IsSingleImageTextCell(const THtmlNode* ANode) {
  if (!ANode || Tags(ANode, u"img", 4) != 1 || Tags(ANode, u"table", 4) != 0) return false;
  const size_t text = TextLength(ANode);
  if (text < 24 || text > 1200) return false;
  // Three separate searches are added up, so an element whose class holds both "buttonblock" and
  // "cta" adds 2.
  const int32_t buttons = CountClassOrIdContaining(ANode, u"buttonblock", 4) +
                          CountClassOrIdContaining(ANode, u"default-button", 4) +
                          CountClassOrIdContaining(ANode, u"cta", 4);
  return Tags(ANode, u"p", 8) < 7 && Headings(ANode, 4, 2) < 2 && Tags(ANode, u"div", 8) + Tags(ANode, u"center", 4) < 7 &&
         Tags(ANode, u"br", 16) < 13 && buttons < 3;
}

bool IsImageGroupRow(const THtmlNode* ANode) {
  if (!ANode) return false;
  const int32_t images = Tags(ANode, u"img", 16) + Tags(ANode, u"picture", 8);
  // The upper bound of 12 is tested first, so the link count, which stops at 16, can always reach
  // the number of images it is compared with.
  if (images < 2 || images > 12 || Tags(ANode, u"a", 16) < images) return false;
  // Only the class and id of ANode itself are read here; a matching name further down does not
  // excuse the tables.
  if (Tags(ANode, u"table", 24) != 0 && !HasAny(ClassIdText(ANode), {u"mcnimagegroup", u"mcnfollow", u"socialshare"}))
    return false;
  // Icons in tables floated side by side keep their tables: the cells' paddings space them, which
  // a line of pictures would lose.
  int32_t floated = 0, looked = 0;
  // Returning false ends the walk, either at the second floated table or after 256 elements.
  // Floated tables beyond that point are not seen.
  zl::detail::ForEachDescendantElement(ANode, [&](const THtmlNode* n) {
    if (IsTag(n, u"table") && AsciiMatchText(n->Attr(u"align"), {u"left", u"right"})) ++floated;
    return floated < 2 && ++looked < 256;
  });
  if (floated >= 2) return false;
  if (Tags(ANode, u"p", 4) != 0 || Headings(ANode, 4, 2) != 0) return false;
  if (Tags(ANode, u"ul", 3) + Tags(ANode, u"ol", 3) + Tags(ANode, u"li", 8) != 0) return false;
  if (Tags(ANode, u"div", 8) + Tags(ANode, u"center", 4) != 0 || Tags(ANode, u"br", 8) > 1) return false;
  return TrimmedView(NormalizeHtmlText(zl::NodeTextContent(ANode), false, false)).size() <= 8;
}

bool IsImageWrapperTable(const THtmlNode* ANode) {
  const THtmlNode* cell = nullptr;
  // The cell itself is not used; only the fact that there is exactly one matters.
  if (!IsTag(ANode, u"table") || !TryGetSoleCell(ANode, cell)) return false;
  return Tags(ANode, u"img", 3) == 1 && TextBlocks(ANode, 3) == 0 && Tags(ANode, u"br", 6) < 2 &&
         Tags(ANode, u"a", 4) < 3 && TextLength(ANode) < 25;
}

// Gives the first image of the walk, or null if there is none. In a table that passed the wrapper
// test it is the only one.
const THtmlNode* zl::detail::ImageOfWrapperTable(const THtmlNode* ATable) {
  const THtmlNode* image = nullptr;
  ForEachDescendantElement(ATable, [&](const THtmlNode* n) {
    if (IsTag(n, u"img")) image = n;
    return image == nullptr;
  });
  return image;
}

// AOuterImage must be the image of an enclosing table that has already passed, because the counts
// are then not repeated. Null asks for the full test.
bool zl::detail::IsImageWrapperTableWithin(const THtmlNode* ATable, const THtmlNode* AOuterImage) {
  if (!AOuterImage) return IsImageWrapperTable(ATable);
  // Inside a wrapper table every count but the image's can only be smaller and the text
  // shorter: the sole cell and the one image are all that is left to check.
  bool within = false;
  // Climbs from the image to see whether ATable holds it. A nested table without the image is
  // refused even though the table around it passed.
  for (const THtmlNode* n = AOuterImage; n && !within; n = n->Parent) within = n == ATable;
  const THtmlNode* cell = nullptr;
  return within && TryGetSoleCell(ATable, cell);
}

// True when there are no tables at all, and for null, so callers that need a table or an image
// must test for it themselves.
bool TablesAreImageWrappers(const THtmlNode* ANode) {
  if (!ANode) return true;
  // Each table is checked against the nearest wrapper table around it, so nested wrappers
  // cost one full count instead of one per level.
  std::unordered_map<const THtmlNode*, const THtmlNode*> images;
  // Of three tables nested in each other the outermost gets the full count; the inner two are
  // checked against its image.
  const auto check = [&](const THtmlNode* table) {
    const THtmlNode* outer = nullptr;
    if (table != ANode)
      for (const THtmlNode* n = table->Parent; n && !outer; n = n->Parent) {
        if (IsTag(n, u"table")) outer = n;
        // The climb stops after ANode has been looked at, so tables around ANode play no part.
        if (n == ANode) break;
      }
    // An enclosing table without an entry yields null here, which leads to the full test rather
    // than a wrong answer.
    const THtmlNode* outerImage = outer ? images[outer] : nullptr;
    if (!zl::detail::IsImageWrapperTableWithin(table, outerImage)) return false;
    images[table] = outerImage ? outerImage : zl::detail::ImageOfWrapperTable(table);
    return true;
  };
  // The walk below covers descendants only, so ANode is checked first; its image is then known to
  // the tables inside it.
  if (IsTag(ANode, u"table") && !check(ANode)) return false;
  bool all = true;
  zl::detail::ForEachDescendantElement(ANode, [&](const THtmlNode* n) {
    if (IsTag(n, u"table") && !check(n)) all = false;
    return all;
  });
  return all;
}

bool IsSingleImageCell(const THtmlNode* ANode) {
  if (!ANode) return false;
  if (ContainsTable(ANode) && !TablesAreImageWrappers(ANode)) return false;
  // The image count spans the whole cell: two wrapper tables side by side each pass the test
  // above, yet the cell is refused for its two images.
  return Tags(ANode, u"img", 3) == 1 && Tags(ANode, u"a", 4) < 3 && TextBlocks(ANode, 4) == 0 &&
         Tags(ANode, u"div", 8) + Tags(ANode, u"span", 8) + Tags(ANode, u"center", 4) < 7 &&
         Tags(ANode, u"br", 6) < 2 && TextLength(ANode) < 25;
}

bool IsMailBuilderWrapper(const THtmlNode* ANode) {
  if (!ANode) return false;
  // Every test below looks for a class or id: a subtree without any (most cells) is walked once.
  if (CountElementsWithClassOrId(ANode, 1) == 0) return false;
  const auto count = [&](u16string_view needle, int32_t limit) { return CountClassOrIdContaining(ANode, needle, limit); };
  const int32_t social = count(u"socialshare-wrapper", 8) + count(u"socialshare-innertable", 12);
  // A social block that is a plain row of linked images is not decided here and still goes through
  // the tests below.
  if (social > 0 && !IsImageGroupRow(ANode)) return true;
  if (count(u"buttonblock", 12) > 0) return true;
  const int32_t wrappers = count(u"stylingblock-content-wrapper", 32) + count(u"camarker-inner", 32) +
                           count(u"responsive-td", 24) + count(u"mj-column-per-", 24) +
                           count(u"mj-outlook-group-fix", 24);
  const size_t text = TextLength(ANode);
  // Two wrapper hits need 24 characters of text. A single hit needs 48 and also a padding, header
  // or footer name: one "responsive-td" with 30 characters gives false.
  if (wrappers >= 2 && text >= 24) return true;
  if (wrappers < 1 || text < 48) return false;
  return count(u"content_padding", 12) + count(u"header", 12) + count(u"footer", 12) >= 1;
}

bool IsCompactInlineTable(const THtmlNode* ANode) {
  if (!IsTag(ANode, u"table")) return false;
  const u16string cls = AsciiLowerText(ANode->Attr(u"class"));
  const u16string style = AsciiLowerText(ANode->Attr(u"style"));
  // This name decides before the width is looked at, so such a table counts as compact even when
  // it is sized.
  if (cls.find(u"socialshare-innertable") != u16string::npos) return true;
  // The needle is also part of "max-width:", so a table with only that limit counts as sized.
  const bool unsized = ANode->Attr(u"width").empty() && style.find(u"width:") == u16string::npos;
  if (!unsized) return false;
  if (style.find(u"display:inline-block") != u16string::npos) return true;
  if (!AsciiSameText(ANode->Attr(u"align"), u"center") || !IsPresentationTable(ANode)) return false;
  // A limit of 3 per tag is enough to tell the permitted one or two cells from more.
  const int32_t cells = Tags(ANode, u"td", 3) + Tags(ANode, u"th", 3);
  const size_t text = TextLength(ANode);
  return Tags(ANode, u"a", 3) == 1 && Tags(ANode, u"img", 2) == 0 && Tags(ANode, u"tr", 2) == 1 && cells >= 1 &&
         cells <= 2 && text >= 1 && text <= 64;
}

// Works on the markup as text, without parsing it. A style that changes nothing still
// disqualifies: <p style="margin:0"> gives false. Fills matter only when AFillsCount is set.
bool HtmlHasPlainBlocks(u16string_view AHtml, bool AFillsCount) {
  if (TrimmedView(AHtml).empty()) return false;
  const u16string h = AsciiLowerText(AHtml);
  if (HasAny(h, {u"border-radius", u"box-shadow", u"padding:", u"margin:"})) return false;
  if (AFillsCount && HasAny(h, {u"background:", u"background-color", u"bgcolor="})) return false;
  return HasAny(h, {u"<p", u"<h1", u"<h2", u"<h3", u"<h4", u"<h5", u"<h6", u"<ul", u"<ol", u"<li", u"<blockquote"});
}

bool HtmlHasTextFormatting(u16string_view AHtml) {
  if (TrimmedView(AHtml).empty()) return false;
  const u16string h = AsciiLowerText(AHtml);
  if (HasAny(h, {u"text-align", u"line-height", u"mso-line-height-alt", u"font-size", u"font-family",
                 u"letter-spacing", u"direction:", u"white-space", u"word-break", u"<br"}))
    return true;
  const size_t first = h.find(u"<p");
  // Two paragraphs count as formatting even without styles, since their break would be lost in
  // plain text. The search resumes at first + 2 so as not to find the same tag again: in
  // "<p>a</p><p>b</p>" the hits are at 0 and 8.
  return first != u16string::npos && h.find(u"<p", first + 2) != u16string::npos;
}
