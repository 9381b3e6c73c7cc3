#include "htmlviewer/prepare/uHtmlViewerTagSoupRepair.h"

#include <array>
#include <string_view>
#include <vector>

#include "htmlviewer/dom/uHtmlViewerDom.h"
#include "htmlviewer/dom/uHtmlViewerFastText.h"
#include "htmlviewer/css/uHtmlViewerStyles.h"
#include "htmlviewer/prepare/uHtmlViewerPrepareText.h"

namespace zef::html::detail_tag_soup {

// A piece of the input: a tag from "<" to the next ">", or text (with any "<" that starts
// no tag, which is written as "&lt;").
struct TRepairToken {
  std::u16string_view Text;
  bool IsTag = false;
};

bool StartsTag(char16_t c) {
  return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || c == u'/' || c == u'!' || c == u'?';
}

std::vector<TRepairToken> Tokenize(const std::u16string& s) {
  std::vector<TRepairToken> out;
  const std::u16string_view v(s);
  size_t textStart = 0;
  size_t i = 0;
  // The first ">" at or after a position, found once per run of the text.
  size_t nextGt = FindEitherUnit(v, 0, u'>', u'>');
  while (i < s.size()) {
    i = FindEitherUnit(v, i, u'<', u'<');
    if (i == kHtmlNoPosition) break;
    if (i + 1 >= s.size() || !StartsTag(s[i + 1])) {
      ++i;
      continue;
    }
    if (nextGt != kHtmlNoPosition && nextGt < i + 2) nextGt = FindEitherUnit(v, i + 2, u'>', u'>');
    if (nextGt == kHtmlNoPosition) break;  // no tag can start from here on
    if (i > textStart) out.push_back({v.substr(textStart, i - textStart), false});
    out.push_back({v.substr(i, nextGt + 1 - i), true});
    i = textStart = nextGt + 1;
    nextGt = FindEitherUnit(v, i, u'>', u'>');
  }
  if (textStart < s.size()) out.push_back({v.substr(textStart), false});
  return out;
}

void AppendText(std::u16string& out, std::u16string_view text) {
  size_t done = 0;
  for (size_t lt = FindEitherUnit(text, 0, u'<', u'<'); lt != kHtmlNoPosition;
       lt = FindEitherUnit(text, done, u'<', u'<')) {
    out.append(text.substr(done, lt - done)).append(u"&lt;");
    done = lt + 1;
  }
  out.append(text.substr(done));
}

std::u16string RepairTagNameOf(std::u16string_view AToken);
uint16_t RepairKindOf(std::u16string_view n);

struct TTagInfo {
  std::u16string Name;
  uint16_t Kind = 0;  // the name's kind bits, looked up once
  bool IsEnd = false;
  bool SelfClosing = false;
};

TTagInfo InspectTag(std::u16string_view token) {
  TTagInfo t;
  const std::u16string_view trimmed = TrimHtmlView(token);
  t.Name = RepairTagNameOf(token);
  t.Kind = RepairKindOf(t.Name);
  // "</br>" is a line break, as the tree builder reads it.
  t.IsEnd = trimmed.size() >= 2 && trimmed[0] == u'<' && trimmed[1] == u'/' && t.Name != u"br";
  t.SelfClosing = trimmed.size() >= 2 && trimmed.substr(trimmed.size() - 2) == u"/>";
  return t;
}

// The kinds of element the passes tell apart, as bits of one lookup per name: the passes ask
// several of them of every tag.
enum : uint16_t {
  kVoid = 1,
  kFormatting = 2,
  kReopenableBlock = 4,
  kParagraphClosing = 8,
  kTableContext = 16,
  kNestingBoundary = 32,
  kTableSection = 64,
  kTableStructure = 128,
};

// The names by length and first unit, each with its kind bits: a name is compared with the few
// that share both, without hashing it.
struct TRepairKinds {
  static constexpr size_t kLongest = 12;
  std::array<std::array<std::vector<std::pair<std::u16string_view, uint16_t>>, 128>, kLongest + 1> Slots;
  void Mark(uint16_t ABit, std::u16string_view AName) {
    auto& slot = Slots[AName.size()][AName[0]];
    for (auto& [name, bits] : slot)
      if (name == AName) {
        bits |= ABit;
        return;
      }
    slot.push_back({AName, ABit});
  }
};

uint16_t RepairKindOf(std::u16string_view n) {
  static const auto* kinds = [] {
    auto* m = new TRepairKinds;
    auto mark = [m](uint16_t bit, std::initializer_list<std::u16string_view> names) {
      for (std::u16string_view x : names) m->Mark(bit, x);
    };
    mark(kVoid, {u"area", u"base", u"br", u"col", u"embed", u"hr", u"img", u"input", u"link", u"meta", u"param",
                 u"source", u"track", u"wbr"});
    mark(kFormatting, {u"a", u"b", u"big", u"code", u"em", u"font", u"i", u"label", u"nobr", u"s", u"small",
                       u"span", u"strike", u"strong", u"sub", u"sup", u"tt", u"u"});
    mark(kReopenableBlock, {u"blockquote", u"center", u"div", u"section", u"article", u"p", u"li", u"dd", u"dt",
                            u"ul", u"ol", u"h1", u"h2", u"h3", u"h4", u"h5", u"h6"});
    mark(kParagraphClosing,
         {u"address", u"article", u"aside", u"blockquote", u"center", u"details", u"div", u"dl", u"fieldset",
          u"figcaption", u"figure", u"footer", u"form", u"h1", u"h2", u"h3", u"h4", u"h5", u"h6", u"header", u"hr",
          u"main", u"menu", u"nav", u"ol", u"p", u"pre", u"section", u"table", u"tbody", u"thead", u"tfoot", u"tr",
          u"td", u"th", u"ul", u"caption", u"colgroup", u"li", u"dd", u"dt"});
    mark(kTableContext, {u"table", u"colgroup", u"tbody", u"thead", u"tfoot", u"tr", u"td", u"th"});
    mark(kNestingBoundary, {u"table", u"caption", u"colgroup", u"tbody", u"thead", u"tfoot", u"tr", u"td", u"th",
                            u"ul", u"ol", u"li", u"dl", u"dd", u"dt", u"select", u"datalist", u"optgroup",
                            u"option"});
    mark(kTableSection, {u"tbody", u"thead", u"tfoot"});
    mark(kTableStructure, {u"td", u"th", u"tr", u"tbody", u"thead", u"tfoot", u"table"});
    return m;
  }();
  if (n.empty() || n.size() > TRepairKinds::kLongest || n[0] >= 128) return 0;
  for (const auto& [name, bits] : kinds->Slots[n.size()][n[0]])
    if (name == n) return bits;
  return 0;
}

bool IsTableSection(std::u16string_view n) { return RepairKindOf(n) & kTableSection; }

bool InList(std::u16string_view name, std::initializer_list<std::u16string_view> list) {
  for (std::u16string_view x : list)
    if (x == name) return true;
  return false;
}

bool IsAllowedTableChild(std::u16string_view context, std::u16string_view child) {
  if (context == u"table") return InList(child, {u"caption", u"colgroup", u"tbody", u"thead", u"tfoot", u"tr"});
  if (context == u"colgroup") return child == u"col";
  if (IsTableSection(context)) return child == u"tr";
  if (context == u"tr") return child == u"td" || child == u"th";
  return true;
}

// A span whose own style shows it inline-block is the box of the line its tables stand on, not
// phrasing to carry around them.
bool IsInlineBlockSpan(const TOpenRepairTag& ATag) {
  return ATag.TagName == u"span" &&
         PrepIsMatch(std::u16string(ATag.StartToken), u"(?is)^<span\\b[^>]*\\bdisplay\\s*:\\s*inline-block");
}

// The stack of one pass with its bounded reopening.
class TRepairStack {
 public:
  TRepairStack(std::u16string& AOut, size_t AInputLength)
      : FOut(AOut), FReopenBudget(AInputLength + kRepairReopenSlack) {}

  std::vector<TOpenRepairTag> Items;

  // Per entry: the index of the innermost table-context entry at or below it (-1 for none) and
  // how many entries up to it are no formatting elements, so the table pass never walks the stack.
  std::vector<int64_t> ContextAt;
  std::vector<size_t> NonFormattingUpTo;
  // Per entry: its name's kind bits, looked up once when it is pushed.
  std::vector<uint16_t> Kinds;

  bool Push(TOpenRepairTag AEntry) {
    if (Items.size() >= kMaxRepairStackDepth) return false;
    const uint16_t kind = RepairKindOf(AEntry.TagName);
    const uint8_t searched = SearchedNameOf(AEntry.TagName);
    if (searched) ++FOpenSearched[searched];
    Searched.push_back(searched);
    const int64_t below = ContextAt.empty() ? -1 : ContextAt.back();
    const size_t nonFormatting = NonFormattingUpTo.empty() ? 0 : NonFormattingUpTo.back();
    ContextAt.push_back((kind & kTableContext) ? static_cast<int64_t>(Items.size()) : below);
    NonFormattingUpTo.push_back(nonFormatting + ((kind & kFormatting) ? 0 : 1));
    Kinds.push_back(kind);
    Items.push_back(std::move(AEntry));
    return true;
  }

  void Truncate(size_t ASize) {
    if (ASize >= Items.size()) return;
    for (size_t i = ASize; i < Searched.size(); ++i)
      if (Searched[i]) --FOpenSearched[Searched[i]];
    Searched.resize(ASize);
    Items.resize(ASize);
    ContextAt.resize(ASize);
    NonFormattingUpTo.resize(ASize);
    Kinds.resize(ASize);
  }

  int64_t Find(std::u16string_view AName) const {
    // The names looked for at nearly every tag: none open is answered without walking the stack.
    if (const uint8_t searched = SearchedNameOf(AName); searched && FOpenSearched[searched] == 0) return -1;
    for (size_t i = Items.size(); i-- > 0;)
      if (AsciiSameText(Items[i].TagName, AName)) return static_cast<int64_t>(i);
    return -1;
  }

  void EmitCloser(const TOpenRepairTag& e) { FOut.append(u"</").append(e.TagName).append(u">"); }

 private:
  // 1 for "p", 2 for "a", 3 for "table", else 0; with the open entries of each name.
  static uint8_t SearchedNameOf(std::u16string_view AName) {
    if (AsciiSameText(AName, u"p")) return 1;
    if (AsciiSameText(AName, u"a")) return 2;
    if (AsciiSameText(AName, u"table")) return 3;
    return 0;
  }
  std::vector<uint8_t> Searched;
  size_t FOpenSearched[4] = {};

 public:

  // Charges a reopened start tag; false once the budget is spent.
  bool MayReopen(const TOpenRepairTag& e) {
    if (e.StartToken.size() > FReopenBudget) {
      FReopenBudget = 0;
      return false;
    }
    FReopenBudget -= e.StartToken.size();
    return true;
  }

  void CloseTo(int64_t AIndex, bool AReopenAll) {
    if (AIndex < 0 || AIndex >= static_cast<int64_t>(Items.size())) return;
    const size_t index = static_cast<size_t>(AIndex);
    std::vector<TOpenRepairTag> reopen;
    for (size_t i = Items.size(); i-- > index + 1;) {
      EmitCloser(Items[i]);
      if (AReopenAll || (Kinds[i] & (kFormatting | kReopenableBlock))) reopen.push_back(std::move(Items[i]));
    }
    EmitCloser(Items[index]);
    Truncate(index);
    for (size_t i = reopen.size(); i-- > 0;) {
      if (!MayReopen(reopen[i])) break;
      FOut += reopen[i].StartToken;
      Push(std::move(reopen[i]));
    }
  }

  std::vector<TOpenRepairTag> SuspendTrailingFormatting() {
    size_t k = Items.size();
    while (k > 0 && (Kinds[k - 1] & kFormatting) && Items[k - 1].TagName != u"a" && !IsInlineBlockSpan(Items[k - 1]))
      --k;
    std::vector<TOpenRepairTag> out;
    for (size_t i = Items.size(); i-- > k;) EmitCloser(Items[i]);
    for (size_t i = k; i < Items.size(); ++i) out.push_back(std::move(Items[i]));
    Truncate(k);
    return out;
  }

  void Reopen(std::vector<TOpenRepairTag>& ATags) {
    for (TOpenRepairTag& e : ATags) {
      if (!MayReopen(e)) break;
      FOut += e.StartToken;
      Push(std::move(e));
    }
  }

  void PopTo(std::u16string_view AName, bool AKeepAnchor) {
    const int64_t i = Find(AName);
    if (i < 0) return;
    const int64_t j = AKeepAnchor ? Find(u"a") : -1;
    if (j > i) {
      TOpenRepairTag keep = std::move(Items[static_cast<size_t>(j)]);
      Truncate(static_cast<size_t>(i));
      Push(std::move(keep));
    } else {
      Truncate(static_cast<size_t>(i));
    }
  }

 private:
  std::u16string& FOut;
  size_t FReopenBudget;
};

// The table boundary test of the anchor pass over the tokens after AFrom.
bool NextTableFollows(const std::vector<TRepairToken>& tokens, size_t AFrom) {
  bool notedEnd = false;
  for (size_t k = AFrom; k < tokens.size(); ++k) {
    const TRepairToken& t = tokens[k];
    if (!t.IsTag) {
      if (!TrimHtmlView(t.Text).empty()) return false;
      continue;
    }
    const TTagInfo info = InspectTag(t.Text);
    if (info.Name.empty()) continue;
    if (info.IsEnd) {
      if (!(info.Kind & kTableStructure)) return false;
      notedEnd = true;
      continue;
    }
    return notedEnd && info.Name == u"table";
  }
  return false;
}

bool AnchorInsideCell(const TRepairStack& stack) {
  const int64_t a = stack.Find(u"a");
  if (a < 0) return false;
  bool cell = false, table = false;
  for (size_t i = 0; i < static_cast<size_t>(a); ++i) {
    const std::u16string& n = stack.Items[i].TagName;
    if (n == u"td" || n == u"th") cell = true;
    if (n == u"table" || n == u"tr" || IsTableSection(n)) table = true;
  }
  return cell && table;
}

// Text and tags without a name pass through the formatting and anchor passes as they are;
// false (with AInfo filled) for a named tag.
bool EmitUnlessNamedTag(std::u16string& out, const TRepairToken& t, TTagInfo& AInfo) {
  if (!t.IsTag) {
    AppendText(out, t.Text);
    return true;
  }
  AInfo = InspectTag(t.Text);
  if (!AInfo.Name.empty()) return false;
  out.append(t.Text);
  return true;
}

std::u16string WrapForTableContext(std::u16string_view x, std::u16string_view context) {
  if (context == u"tr") return std::u16string(u"<td>").append(x).append(u"</td>");
  if (IsTableSection(context)) return std::u16string(u"<tr><td>").append(x).append(u"</td></tr>");
  return std::u16string(x);
}

}  // namespace zef::html::detail_tag_soup

using namespace zef::html::detail_tag_soup;

// The name straight from the token's text: the passes ask it of every tag.
std::u16string zef::html::detail_tag_soup::RepairTagNameOf(std::u16string_view AToken) {
  std::u16string_view t = TrimHtmlView(AToken);
  if (!t.empty() && t.front() == u'<') t.remove_prefix(1);
  if (!t.empty() && t.back() == u'>') t.remove_suffix(1);
  t = TrimHtmlView(t);
  if (!t.empty() && t.front() == u'/') t.remove_prefix(1);
  t = TrimHtmlView(t);
  size_t n = 0;
  while (n < t.size() && t[n] != u'\t' && t[n] != u'\n' && t[n] != u'\r' && t[n] != u' ' && t[n] != u'/') ++n;
  return AsciiLowerText(t.substr(0, n));
}

std::u16string ExtractRepairTagName(const std::u16string& AToken) { return RepairTagNameOf(AToken); }

std::u16string RepairFormattingNesting(const std::u16string& AHtml, bool AQuirks) {
  const std::vector<TRepairToken> tokens = Tokenize(AHtml);
  std::u16string out;
  out.reserve(AHtml.size() + AHtml.size() / 8);
  TRepairStack stack(out, AHtml.size());
  // The open paragraph a block or "</p>" closes: one round a table (quirks mode keeps a table in
  // its paragraph) is out of reach from inside it.
  auto paragraphInScope = [&stack]() -> int64_t {
    const int64_t p = stack.Find(u"p");
    return p > (stack.ContextAt.empty() ? -1 : stack.ContextAt.back()) ? p : -1;
  };
  std::vector<TSuspendedFormattingBoundary> suspended;
  for (const TRepairToken& t : tokens) {
    TTagInfo info;
    if (EmitUnlessNamedTag(out, t, info)) continue;
    if (info.IsEnd) {
      const int64_t i = info.Name == u"p" ? paragraphInScope() : stack.Find(info.Name);
      // A "</p>" with no paragraph open is an empty paragraph, as browsers build it: its margins
      // stand between the blocks round it. Other stray end tags go.
      if (i < 0 && info.Name == u"p") out += u"<p></p>";
      if (i < 0) continue;
      if (info.Kind & kFormatting) {
        stack.CloseTo(i, false);
      } else {
        for (size_t k = stack.Items.size(); k-- > static_cast<size_t>(i);) stack.EmitCloser(stack.Items[k]);
        stack.Truncate(static_cast<size_t>(i));
      }
      if ((info.Kind & kNestingBoundary) && !suspended.empty() &&
          AsciiSameText(suspended.back().BoundaryTag, info.Name)) {
        std::vector<TOpenRepairTag> tags = std::move(suspended.back().Tags);
        suspended.pop_back();
        stack.Reopen(tags);
      }
      continue;
    }
    if ((info.Kind & kParagraphClosing) && !(AQuirks && info.Name == u"table")) {
      const int64_t p = paragraphInScope();
      if (p >= 0) stack.CloseTo(p, false);
    }
    if (info.Name == u"a") {
      const int64_t a = stack.Find(u"a");
      bool boundaryAbove = false;
      for (size_t k = static_cast<size_t>(a + 1); a >= 0 && k < stack.Items.size(); ++k)
        if (stack.Kinds[k] & kNestingBoundary) boundaryAbove = true;
      if (a >= 0 && !boundaryAbove) stack.CloseTo(a, true);
    }
    if (info.Kind & kNestingBoundary) {
      std::vector<TOpenRepairTag> tags = stack.SuspendTrailingFormatting();
      if (!tags.empty()) suspended.push_back({info.Name, std::move(tags)});
    }
    out.append(t.Text);
    if (!info.SelfClosing && !(info.Kind & kVoid)) stack.Push({info.Name, t.Text, {}, 0});
  }
  for (size_t k = stack.Items.size(); k-- > 0;) stack.EmitCloser(stack.Items[k]);
  return out;
}

std::u16string RepairTableNesting(const std::u16string& AHtml) {
  const std::vector<TRepairToken> tokens = Tokenize(AHtml);
  std::u16string out;
  out.reserve(AHtml.size() + AHtml.size() / 8);
  TRepairStack stack(out, AHtml.size());
  auto& items = stack.Items;
  for (const TRepairToken& t : tokens) {
    // The innermost table context and whether only formatting lies above it.
    const int64_t k = items.empty() ? -1 : stack.ContextAt.back();
    const std::u16string context = k >= 0 ? items[static_cast<size_t>(k)].TagName : std::u16string();
    const size_t nonFormattingBelow = k >= 0 ? stack.NonFormattingUpTo[static_cast<size_t>(k)] : 0;
    const bool onlyFormatting = items.empty() || stack.NonFormattingUpTo.back() == nonFormattingBelow;
    if (!t.IsTag) {
      const bool topIsCell = !items.empty() && (items.back().TagName == u"td" || items.back().TagName == u"th");
      if (!context.empty() && !TrimHtmlView(t.Text).empty() && onlyFormatting && !topIsCell) {
        std::u16string text;
        AppendText(text, t.Text);
        out += WrapForTableContext(text, context);
      } else {
        AppendText(out, t.Text);
      }
      continue;
    }
    const TTagInfo info = InspectTag(t.Text);
    if (info.Name.empty()) {
      out.append(t.Text);
      continue;
    }
    if (info.IsEnd) {
      const int64_t i = stack.Find(info.Name);
      // A stray "</p>" is left to the formatting pass, which knows the paragraphs a block closed.
      if (i < 0 && info.Name == u"p") out.append(t.Text);
      if (i < 0) continue;
      out.append(t.Text);
      const TOpenRepairTag removed = items[static_cast<size_t>(i)];
      stack.Truncate(static_cast<size_t>(i));
      if (!removed.SyntheticSuffix.empty()) {
        out += removed.SyntheticSuffix;
        const size_t n = std::min(items.size(), static_cast<size_t>(std::max(0, removed.SyntheticWrapperCount)));
        stack.Truncate(items.size() - n);
      }
      continue;
    }
    const bool opens = !info.SelfClosing && !(info.Kind & kVoid);
    auto pushPlain = [&] {
      out.append(t.Text);
      if (opens) stack.Push({info.Name, t.Text, {}, 0});
    };
    // A table where a cell belongs ends the open table, as browsers build it: wrapped in an
    // invented cell it would nest inside the table it follows, and sit in that table's column.
    if (info.Name == u"table" && onlyFormatting && (context == u"tr" || IsTableSection(context))) {
      size_t i = static_cast<size_t>(k);
      while (i > 0 && items[i].TagName != u"table" && items[i].TagName != u"td" && items[i].TagName != u"th") --i;
      if (items[i].TagName == u"table") {
        for (size_t n = items.size(); n-- > i;) stack.EmitCloser(items[n]);
        stack.Truncate(i);
        pushPlain();
        continue;
      }
    }
    if (context.empty() || !onlyFormatting || IsAllowedTableChild(context, info.Name)) {
      pushPlain();
    } else if (context == u"colgroup") {
      out += u"</colgroup>";
      stack.Truncate(static_cast<size_t>(k));
      pushPlain();
    } else if (context == u"table") {
      pushPlain();
    } else if (opens && (info.Kind & kParagraphClosing) && stack.Find(u"table") >= 0) {
      // A block in a row or section of a real table is fostered out before the table by the tree
      // builder, as browsers parse it: in an invented cell it would stand beside its siblings.
      pushPlain();
    } else if (!opens) {
      out += WrapForTableContext(t.Text, context);
    } else if (context != u"tr") {
      out += u"<tr><td>";
      out.append(t.Text);
      // Without room for all three entries the wrappers are closed right after the tag.
      if (items.size() + 3 > kMaxRepairStackDepth) {
        out += u"</td></tr>";
        continue;
      }
      stack.Push({u"tr", u"<tr>", {}, 0});
      stack.Push({u"td", u"<td>", {}, 0});
      stack.Push({info.Name, t.Text, u"</td></tr>", 2});
    } else {
      out += u"<td>";
      out.append(t.Text);
      if (items.size() + 2 > kMaxRepairStackDepth) {
        out += u"</td>";
        continue;
      }
      stack.Push({u"td", u"<td>", {}, 0});
      stack.Push({info.Name, t.Text, u"</td>", 1});
    }
  }
  return out;
}

std::u16string RepairAnchorAcrossTables(const std::u16string& AHtml) {
  const std::vector<TRepairToken> tokens = Tokenize(AHtml);
  std::u16string out;
  out.reserve(AHtml.size() + 16);
  // A link is carried only at an "</a>" that a table follows; without one every token is written
  // as the pass below writes it when it carries none, and no stack need be kept.
  bool mayCarry = false;
  for (size_t n = 0; n < tokens.size() && !mayCarry; ++n) {
    if (!tokens[n].IsTag) continue;
    const TTagInfo info = InspectTag(tokens[n].Text);
    mayCarry = info.IsEnd && info.Name == u"a" && NextTableFollows(tokens, n + 1);
  }
  if (!mayCarry) {
    for (const TRepairToken& t : tokens) {
      if (t.IsTag) out.append(t.Text);
      else AppendText(out, t.Text);
    }
    return out;
  }
  TRepairStack stack(out, AHtml.size());
  bool carried = false;
  int32_t tableDepth = 0;
  for (size_t n = 0; n < tokens.size(); ++n) {
    const TRepairToken& t = tokens[n];
    TTagInfo info;
    if (EmitUnlessNamedTag(out, t, info)) continue;
    if (!info.IsEnd) {
      out.append(t.Text);
      if (!info.SelfClosing && !(info.Kind & kVoid)) stack.Push({info.Name, t.Text, {}, 0});
      if (carried && info.Name == u"table") ++tableDepth;
      continue;
    }
    if (info.Name == u"a" && !carried && AnchorInsideCell(stack) && NextTableFollows(tokens, n + 1)) {
      carried = true;
      continue;
    }
    out.append(t.Text);
    stack.PopTo(info.Name, carried && (info.Kind & kTableStructure));
    if (carried && info.Name == u"table" && tableDepth > 0 && --tableDepth == 0) {
      out += u"</a>";
      stack.PopTo(u"a", false);
      carried = false;
    }
  }
  if (carried && stack.Find(u"a") >= 0) out += u"</a>";
  return out;
}

std::u16string RepairHtmlTagSoup(const std::u16string& AHtml, bool AKeepForms) {
  std::u16string repaired;
  std::u16string s = TrimHtmlText(SanitizedUtf16(AHtml, repaired));
  if (s.empty()) return s;
  // Well-formed from here on: the rewrites match whole code points and cut only at ASCII units,
  // so no pass needs to scan the text for unpaired surrogates again.
  const THtmlWellFormedTextScope wellFormed;
  const bool quirks = HtmlDocumentModeOf(s) == hdmQuirks;
  s = RepairQuotedTagNames(s);
  s = RepairStyleTagAttributeText(s);
  s = StripXmlScriptAndOfficeMarkup(s);
  s = StripDocumentShellAndForms(s, AKeepForms);
  s = RemoveEmptyContainerWrappers(s);
  s = RemoveTrackingPixelImages(s);
  s = RepairAnchorEndTags(s);
  s = RepairAnchorAcrossTables(s);
  s = RepairZeroLineHeightParagraphs(s);
  s = RemoveImageMaps(s);
  s = CenterAlignTemplateTables(s);
  s = CollapseStrayCellEndInEmptyRows(s);
  s = WrapStrayTableBodyContent(s);
  s = RepairTableNesting(s);
  s = RepairFormattingNesting(s, quirks);
  return CollapseWhitespaceOutsidePreformatted(s);
}
