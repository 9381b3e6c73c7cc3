// The layout entry: an HTML text to its block list (stylesheet beside the parse for large style
// sources, the computed style map, the walk, the body insets and the table grid), the
// process-wide cache of finished lists in front of it, and the start-up trace.
#include <cxxabi.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <future>
#include <list>
#include <memory>
#include <mutex>
#include <string>
#include <typeinfo>
#include <unordered_map>

#include "htmlviewer/dom/uHtmlViewerFastText.h"
#include "htmlviewer/dom/uHtmlViewerRegEx.h"
#include "htmlviewer/dom/uZefMailComponentLog.h"
#include "htmlviewer/css/uHtmlViewerStyles.h"
#include "htmlviewer/layout/uHtmlViewerDomSerialization.h"
#include "htmlviewer/layout/uHtmlViewerLayout.h"
#include "htmlviewer/text/uHtmlViewerTextMetrics.h"
#include "platform/rtl/zefRtl.Threads.h"
#include "platform/rtl/zefRtl.Files.h"
#include "platform/rtl/zefRtl.Hash.h"
#include "platform/rtl/zefRtl.Unicode.h"

std::function<void()> HtmlLayoutStylesheetTaskHook;

namespace zef::html::detail_entry {
namespace {

bool IsBlankStyle(std::u16string_view AText) {
  for (char16_t c : AText)
    if (c > u' ') return false;
  return true;
}

float Max0(float AValue) { return AValue > 0 ? AValue : 0; }

bool IsPatternSpace(char16_t c) { return c == u' ' || (c >= 9 && c <= 13); }

}  // namespace
}  // namespace zef::html::detail_entry

// "<!doctype" space+ "html", then ">" or space and a later ">" (A-Z folded), anywhere in the text:
// the standards-mode declaration, found without a regular expression over the whole document.
bool HasStandardsDoctype(std::u16string_view AHtml) {
  using namespace zef::html::detail_entry;
  for (size_t p = AsciiPosText(u"<!doctype", AHtml); p != kHtmlNoPosition; p = AsciiPosText(u"<!doctype", AHtml, p + 1)) {
    size_t j = p + 9;
    if (j >= AHtml.size() || !IsPatternSpace(AHtml[j])) continue;
    while (j < AHtml.size() && IsPatternSpace(AHtml[j])) ++j;
    if (!AsciiStartsText(u"html", AHtml.substr(j))) continue;
    j += 4;
    if (j >= AHtml.size()) continue;
    if (AHtml[j] == u'>') return true;
    if (IsPatternSpace(AHtml[j]) && AHtml.find(u'>', j + 1) != std::u16string_view::npos) return true;
  }
  return false;
}

namespace zef::html::detail_entry {
namespace {

// The strut of a block's font: its face's ascent and descent each rounded to a pixel, the
// leading of its line height split with the smaller half above. A middle-aligned picture's line
// holds the strut as well.
void SetLineStruts(std::vector<THtmlLayoutBlock>& ABlocks) {
  for (THtmlLayoutBlock& b : ABlocks) {
    if (b.Kind != mlbImage || b.ReplacedIsBlock || b.FloatKind != mfNone || b.PositionKind == mpAbsolute ||
        (b.VerticalAlign != mvaUnset && b.VerticalAlign != mvaMiddle) || !(b.FontSize > 0) || !std::isfinite(b.FontSize))
      continue;
    const bool around = b.Rare->StrutFontSize > 0 && std::isfinite(b.Rare->StrutFontSize);
    const float size = std::min(around ? b.Rare->StrutFontSize : b.FontSize, 1000.0f);
    // A picture's family is its box's: it has no text to set one of its own.
    const THtmlFaceLine face = NormalFaceLine(b.FontFamily, size);
    const float ascent = face.Ascent, descent = face.Descent, normal = face.Height();
    const float own = around ? b.Rare->StrutLineHeight : b.LineHeight;
    const float line = own > 0 && std::isfinite(own) ? std::min(own, 10000.0f) : normal;
    const float above = std::floor((line - ascent - descent) / 2);
    b.Rare.Mut().LineStrutAscent = std::max(0.0f, ascent + above);
    b.Rare.Mut().LineStrutDescent = std::max(0.0f, line - ascent - descent - above + descent);
  }
}

std::u16string Ascii16(const std::string& AText) { return std::u16string(AText.begin(), AText.end()); }

std::string Md5Hex(std::u16string_view AText) { return Utf16Md5Hex(AText); }

std::string RoundedText(float AValue) { return std::to_string(static_cast<long long>(std::nearbyint(AValue))); }

std::string ExceptionClassName(const std::exception& AError) {
  const char* mangled = typeid(AError).name();
  int status = 0;
  char* demangled = abi::__cxa_demangle(mangled, nullptr, nullptr, &status);
  std::string name = status == 0 && demangled ? demangled : mangled;
  std::free(demangled);
  return name;
}

// What the stylesheet task shares with its caller.
// The text is the caller's, which waits for the task on every way out.
struct TStylesheetTask {
  std::u16string_view Source;
  float CssWidth = 0;
  std::unique_ptr<THtmlCssStylesheet> Sheet;
  std::string Error;
};

void RunStylesheetTask(TStylesheetTask& ATask) {
  try {
    if (HtmlLayoutStylesheetTaskHook) HtmlLayoutStylesheetTaskHook();
    ATask.Sheet = ParseDocumentStylesheet(ATask.Source, ATask.CssWidth);
  } catch (const std::exception& e) {
    ATask.Error = ExceptionClassName(e) + ": " + e.what();
  } catch (...) {
    ATask.Error = "unknown exception: ";
  }
}

// Unregisters the thread's style map however the build ends.
struct TActiveStyleMapGuard {
  explicit TActiveStyleMapGuard(const THtmlComputedStyleMap* AMap) { SetActiveHtmlStyleMap(AMap); }
  ~TActiveStyleMapGuard() { SetActiveHtmlStyleMap(nullptr); }
  TActiveStyleMapGuard(const TActiveStyleMapGuard&) = delete;
  TActiveStyleMapGuard& operator=(const TActiveStyleMapGuard&) = delete;
};

// A block box in a containing block AWidth wide: its border box is its set width (limited by its
// least and largest), or what its margins leave; auto margins share the room that is left, and the
// right margin takes what does not add up. AChrome: its side paddings and borders.
void PlaceRootBox(const THtmlResolvedStyle& B, float AWidth, float AChrome, float& AMarginLeft, float& AOuter) {
  const float marginLeft = B.MarginLeftAuto ? 0 : Max0(B.MarginLeft);
  const float marginRight = B.MarginRightAuto ? 0 : Max0(B.MarginRight);
  const bool borderBox = B.BoxSizingKind == mbxBorderBox;
  // Widths as declared are content widths, or border-box ones under border-box sizing.
  const auto outerOf = [&](float AValue) { return borderBox ? std::max(AValue, AChrome) : AValue + AChrome; };
  const bool autoWidth = !(B.WidthPercent > 0) && !(B.WidthPx > 0);
  float outer = std::max(Max0(AWidth - marginLeft - marginRight), AChrome);
  if (B.WidthPercent > 0) outer = outerOf(AWidth * B.WidthPercent / 100);
  else if (B.WidthPx > 0) outer = outerOf(B.WidthPx);
  const float declared = outer;
  if (B.MaxWidthPercent > 0) outer = std::min(outer, outerOf(AWidth * B.MaxWidthPercent / 100));
  if (B.MaxWidthPx > 0) outer = std::min(outer, outerOf(B.MaxWidthPx));
  if (B.MinWidthPercent > 0) outer = std::max(outer, outerOf(AWidth * B.MinWidthPercent / 100));
  if (B.MinWidthPx > 0) outer = std::max(outer, outerOf(B.MinWidthPx));
  float autoLeft = 0;
  if (!autoWidth || outer != declared) {
    if (B.MarginLeftAuto && B.MarginRightAuto) autoLeft = Max0((AWidth - outer) * 0.5f);
    else if (B.MarginLeftAuto) autoLeft = Max0(AWidth - outer - marginRight);
  }
  AMarginLeft = marginLeft + autoLeft;
  AOuter = outer;
}

// The html box stands in the viewport and the body's in the html's content box. The walk has
// set the html's paddings and borders; its margins and width, and all of the body's box, are
// placed here.
void ApplyBodyInsets(std::vector<THtmlLayoutBlock>& ABlocks, const THtmlResolvedStyle* AHtml,
                     const THtmlResolvedStyle& B, float W) {
  float htmlLeft = 0, htmlOuter = W, inner = W;
  if (AHtml) {
    const float chrome = Max0(AHtml->PaddingLeft) + Max0(AHtml->PaddingRight) + 2 * Max0(AHtml->BorderWidth);
    PlaceRootBox(*AHtml, W, chrome, htmlLeft, htmlOuter);
    inner = Max0(htmlOuter - chrome);
  }
  const float border = Max0(B.BorderWidth);
  float marginLeft = 0, outer = inner;
  PlaceRootBox(B, inner, Max0(B.PaddingLeft) + Max0(B.PaddingRight) + 2 * border, marginLeft, outer);
  const float left = htmlLeft + marginLeft + Max0(B.PaddingLeft) + border;
  // A box wider than the room it stands in (a least width past the window's) overflows on the
  // right: the negative rest widens the lines past the window.
  const float right = (W - htmlLeft - htmlOuter) + (inner - marginLeft - outer) + Max0(B.PaddingRight) + border;

  // Floats do not take the body's top margin: the first block in the flow does, and the floats
  // before it stand below the margin it collapses with the body's.
  // A table's rows stand in the flow of the table's parent.
  // So does the box a one-cell table became, made of its cell.
  const auto flowParent = [](const THtmlLayoutBlock& b) {
    THtmlSharedPath p = b.ParentNodePath;
    const std::u16string_view own = b.SourceNodePath.LastStep();
    const bool cellBox = b.Kind != mlbTableRow && (own.starts_with(u"/td[") || own.starts_with(u"/th["));
    if (b.Kind != mlbTableRow && !cellBox) return p;
    for (int32_t step = 0; step < 4 && p.HasParent(); ++step) {
      const std::u16string_view last = p.LastStep();
      if (!last.starts_with(u"/table[") && !last.starts_with(u"/tbody[") && !last.starts_with(u"/thead[") &&
          !last.starts_with(u"/tfoot[") && !(cellBox && last.starts_with(u"/tr[")))
        break;
      p = p.Parent();
    }
    return p;
  };
  const THtmlSharedPath leading = ABlocks.empty() ? THtmlSharedPath() : flowParent(ABlocks[0]);
  size_t first = 0;
  // Absolutely placed boxes before it stand outside the flow as the floats do.
  const auto outOfFlow = [](const THtmlLayoutBlock& b) { return b.FloatKind != mfNone || b.PositionKind == mpAbsolute; };
  while (first < ABlocks.size() && outOfFlow(ABlocks[first]) && flowParent(ABlocks[first]) == leading) ++first;
  // Floats inside the element whose block comes next stand in that element's flow.
  // Floats alone in a box that left no block stand side by side below the margin the first takes.
  size_t sideBySide = 0;
  if (first < ABlocks.size() && flowParent(ABlocks[first]) != leading && ABlocks[first].SourceNodePath != leading) {
    sideBySide = first;
    first = 0;
  }
  const float leadMarginBefore = ABlocks.empty() ? 0.0f : ABlocks[0].MarginTop;
  // A first block that clears one of those floats does not collapse its margin through the body's
  // top: the floats stand at the body's top, and clearance puts the block below them.
  bool clearsLeading = false;
  if (first > 0 && first < ABlocks.size() && !(B.PaddingTop > 0 || B.BorderWidth > 0)) {
    const THtmlClearKind clear = ABlocks[first].ClearKind;
    for (size_t f = 0; f < first; ++f)
      clearsLeading = clearsLeading || clear == mcBoth || (clear == mcLeft && ABlocks[f].FloatKind == mfLeft) ||
                      (clear == mcRight && ABlocks[f].FloatKind == mfRight);
  }

  // A block is nested when an earlier block's source path is its parent path or one of that path's
  // "/"-prefixes. Paths of deep documents run to kilobytes: they are looked up by their shared
  // steps and hashes, nearest prefix first, which is the earlier block in a nested chain.
  // Siblings under an element without a block (past the nesting limit: thousands) share their
  // parent path: a path found not nested stays so until a block enters a path no longer than it.
  std::unordered_set<THtmlSharedPath, THtmlSharedPath::THasher> seen;
  THtmlSharedPath notNested;
  for (size_t i = 0; i < ABlocks.size(); ++i) {
    THtmlLayoutBlock& b = ABlocks[i];
    bool nested = false;
    if (notNested.empty() || notNested.StepIdentity() != b.ParentNodePath.StepIdentity()) {
      for (THtmlSharedPath p = b.ParentNodePath; !p.empty() && !nested; p = p.Parent()) nested = seen.contains(p);
      if (!nested) notNested = b.ParentNodePath;
    }
    if (!nested) {
      b.MarginLeft += left;
      b.MarginRight += right;
      // The wrapper's box the block stands in is its margin box: the insets now in the block's
      // margins lie outside the wrapper, at the page's sides.
      if (b.Rare->FlowBoxWidthPx > 0 && (left > 0 || right > 0))
        b.Rare.Mut().FlowBoxWidthPx = b.Rare->FlowBoxWidthPx + left + right;
      // Only percentages, floats and clipped boxes need them: the rare group costs every block that holds it. A
      // body wider than the window carries a negative right inset, with or without a margin.
      if ((left > 0 || right != 0) && (b.WidthPercent > 0 || b.Rare->MinWidthPercent > 0 ||
                                      b.Rare->MaxWidthPercent > 0 || b.Rare->PaddingLeftPercent > 0 ||
                                      b.Rare->PaddingRightPercent > 0 || b.Rare->PaddingTopPercent > 0 ||
                                      b.Rare->PaddingBottomPercent > 0 || b.FloatKind != mfNone ||
                                      b.Effects->OverflowHidden)) {
        b.Rare.Mut().BodyInsetLeft = b.Rare->BodyInsetLeft + left;
        b.Rare.Mut().BodyInsetRight = b.Rare->BodyInsetRight + right;
      }
    }
    if (i == first) {
      if (B.PaddingTop > 0 || B.BorderWidth > 0) b.MarginTop = b.MarginTop + Max0(B.MarginTop) + Max0(B.PaddingTop) + border;
      else if (clearsLeading) b.MarginTop = Max0(B.MarginTop);
      else {
        // A padded or bordered html keeps its margin, padding and border above the body's margin,
        // which collapses with the block's own below them.
        float htmlAbove = 0;
        if (AHtml) {
          const float side = AHtml->BorderSideWidths[hbeTop];
          const bool edge = AHtml->BorderEdges.Empty() || AHtml->BorderEdges.Contains(hbeTop);
          htmlAbove = Max0(AHtml->PaddingTop) + Max0(side > 0 ? side : edge ? AHtml->BorderWidth : 0);
          if (htmlAbove > 0) htmlAbove += Max0(AHtml->MarginTop);
        }
        if (!(b.MarginTop >= htmlAbove - 0.01f)) htmlAbove = 0;
        // The part inside a dropped box's padding or border never collapses with the body's margin.
        const float inset = std::clamp(b.Rare->MarginTopInset, 0.0f, Max0(b.MarginTop));
        if (inset > 0 && htmlAbove <= 0) {
          SetTopMarginSet(b, TopMarginSetOf(b, b.MarginTop - inset).With(MarginSetOf(Max0(B.MarginTop))), inset);
        } else {
          // The inset lies inside a dropped box below the body's margin: it stays below it.
          const float inner = std::min(inset, Max0(b.MarginTop - htmlAbove));
          b.MarginTop = htmlAbove + std::max(Max0(b.MarginTop - htmlAbove - inner), Max0(B.MarginTop)) + inner;
        }
      }
    }
    if (i + 1 == ABlocks.size()) {
      // A bare body bottom lets the last block's margin collapse with the body's; padding or a
      // border keeps them apart.
      if (B.PaddingBottom > 0 || border > 0 || b.FloatKind != mfNone || b.PositionKind == mpAbsolute) {
        b.MarginBottom += Max0(B.MarginBottom) + Max0(B.PaddingBottom) + border;
      } else {
        const float inset = std::clamp(b.Rare->MarginBottomInset, 0.0f, Max0(b.MarginBottom));
        SetBottomMarginSet(b, BottomMarginSetOf(b, b.MarginBottom - inset).With(MarginSetOf(Max0(B.MarginBottom))),
                           inset);
      }
    }
    if (!b.SourceNodePath.empty()) {
      seen.insert(b.SourceNodePath);
      if (b.SourceNodePath.size() <= notNested.size()) notNested = THtmlSharedPath();
    }
  }
  for (size_t f = 1; f < sideBySide; ++f) ABlocks[f].MarginTop += ABlocks[0].MarginTop - leadMarginBefore;
  if (first > 0) {
    const float above = B.PaddingTop > 0 || B.BorderWidth > 0 || first == ABlocks.size() || clearsLeading
                            ? Max0(B.MarginTop) + Max0(B.PaddingTop) + border
                            : Max0(ABlocks[first].MarginTop);
    // A float's margin already holds the margin of the box it opens, which collapses with this one.
    // One that stands at the top of the block after it takes that block's margin where it is placed.
    for (size_t f = 0; f < first; ++f) {
      if (ABlocks[f].FloatTopAtNextBlock) continue;
      const float own = std::max(0.0f, ABlocks[f].MarginTop);
      const float boxes = std::clamp(ABlocks[f].Rare->FloatBoxesMarginTop, 0.0f, own);
      ABlocks[f].MarginTop += above - std::min(above, boxes);
    }
  }
}

// The process-wide cache: keys in least recently used order, each entry holding its place.
struct TCacheSlot {
  THtmlLayoutCacheEntry Entry;
  float DeclaredLeastWidth = -1;  // below 0: not measured yet
  size_t Bytes = 0;
  std::list<std::u16string>::iterator Place;
};

struct TLayoutCache {
  std::mutex Lock;
  std::unordered_map<std::u16string, TCacheSlot> Entries;
  std::list<std::u16string> Order;
  size_t Bytes = 0;  // the estimated size of every list held
  size_t Budget = kHtmlLayoutCacheMaxBytes;
};


TLayoutCache& Cache() {
  static TLayoutCache* cache = new TLayoutCache();  // lives until exit; worker threads may still use it
  return *cache;
}

std::u16string KeyPrefix(const std::u16string& AKey) { return AKey.substr(0, 12); }

void LogDebugCounts(const std::u16string& APrefix, const std::vector<THtmlLayoutBlock>& ABlocks) {
  static const std::u16string kDebugPrefixes[] = {u"1b7778776aa3", u"29bd4d3be183"};
  bool match = false;
  for (const auto& p : kDebugPrefixes) match = match || p == APrefix;
  if (!match) return;
  int counts[7] = {};
  for (const THtmlLayoutBlock& b : ABlocks) {
    switch (b.Kind) {
      case mlbParagraph: ++counts[0]; break;
      case mlbHeading: ++counts[1]; break;
      case mlbListItem: ++counts[2]; break;
      case mlbImage: ++counts[3]; break;
      case mlbButton: ++counts[4]; break;
      case mlbContainer: ++counts[5]; break;
      case mlbTableRow: ++counts[6]; break;
      default: break;
    }
  }
  char line[256];
  std::snprintf(line, sizeof line, "blocks=%d para=%d heading=%d list=%d img=%d button=%d container=%d table=%d",
                static_cast<int>(ABlocks.size()), counts[0], counts[1], counts[2], counts[3], counts[4], counts[5],
                counts[6]);
  ComponentLog(u"MAILHTML", u"layout debug key=" + APrefix + u" " + Ascii16(line));
}

void LogCacheLine(const char* AWhat, const std::u16string& APrefix, float AWidth, float ACss, size_t ABlocks,
                  long long AMs) {
  if (!ComponentLogEnabled()) return;
  char line[160];
  if (AMs < 0)
    std::snprintf(line, sizeof line, " width=%.0f css=%.0f blocks=%d", AWidth, ACss, static_cast<int>(ABlocks));
  else
    std::snprintf(line, sizeof line, " width=%.0f css=%.0f blocks=%d parse_ms=%lld", AWidth, ACss,
                  static_cast<int>(ABlocks), AMs);
  ComponentLog(u"MAILHTML", Ascii16(std::string("layout-cache ") + AWhat + " key=") + APrefix + Ascii16(line));
}

// Start-up and the trace of it, once per process.
struct TUnitStartup {
  TUnitStartup() {
    HtmlLayoutBootstrapTrace(u"initialization-start");
    Cache();
    HtmlLayoutBootstrapTrace(u"initialization-done");
  }
};
const TUnitStartup kUnitStartup;

}  // namespace
}  // namespace zef::html::detail_entry

using namespace zef::html::detail_entry;

std::string HtmlLayoutBootstrapTracePath() {
  try {
    return PrivateTempFolder() + "/zefbrowser-unit-bootstrap.log";
  } catch (...) {
    return {};
  }
}

void HtmlLayoutBootstrapTrace(std::u16string_view AMessage) {
  try {
    const char* flag = std::getenv("ZEFBROWSER_BOOTSTRAP_TRACE");
    if (!flag) return;
    std::string value(flag);
    if (value.find_first_not_of(std::string("\t\n\r \v\f", 6)) == std::string::npos) return;
    const std::string path = HtmlLayoutBootstrapTracePath();
    if (path.empty()) return;
    // Never through a link planted at the name, never readable by others.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) return;
    const auto now = std::chrono::system_clock::now();
    const std::time_t seconds = std::chrono::system_clock::to_time_t(now);
    const int millis = static_cast<int>(
        std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000);
    std::tm local{};
    localtime_r(&seconds, &local);
    char stamp[64];
    std::snprintf(stamp, sizeof stamp, "%04d-%02d-%02d %02d:%02d:%02d.%03d", local.tm_year + 1900, local.tm_mon + 1,
                  local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec, millis);
    const std::string line = std::string(stamp) + "  uHtmlViewerLayout  " + Utf16ToUtf8(AMessage) + "\n";
    [[maybe_unused]] const ssize_t written = ::write(fd, line.data(), line.size());
    ::close(fd);
  } catch (...) {
    // The trace never disturbs start-up.
  }
}

namespace zef::html::detail_entry {
namespace {

// The body's least content width that its elements declare (the fragment's own, without the
// body's margins).
float BodyDeclaredLeastWidth(const THtmlNode* ARoot, const THtmlResolvedStyle& ARootStyle,
                             THtmlCssStylesheet* ASheet) {
  const THtmlNode* node = ARoot;
  THtmlResolvedStyle style = ARootStyle;
  for (const char16_t* tag : {u"html", u"body"}) {
    const THtmlNode* next = nullptr;
    for (const auto& c : node->Children)
      if (c->Kind == hnElement && zef::html::detail::IsTag(c.get(), tag)) {
        next = c.get();
        break;
      }
    if (!next) break;
    style = ResolveHtmlNodeStyle(next, style, ASheet);
    node = next;
  }
  return DeclaredLeastContentWidth(node, style, ASheet);
}

std::vector<THtmlLayoutBlock> BuildHtmlLayoutMeasured(std::u16string_view AHtml, std::u16string_view AStyleText,
                                                      float AViewportWidth, float ACssWidth, float* ALeastWidth);

}  // namespace
}  // namespace zef::html::detail_entry

namespace {
// The elements whose end tag the plain-text fallback of a document turns into a line break.
bool EndsFallbackLine(const std::u16string& ATag) {
  static const std::u16string_view kTags[] = {u"p",  u"div", u"tr", u"table", u"section", u"article", u"li",
                                              u"h1", u"h2",  u"h3", u"h4",    u"h5",      u"h6"};
  for (std::u16string_view t : kTags)
    if (ATag == t) return true;
  return false;
}

// Elements that a serialized subtree leaves out or that the fallback drops with their content.
bool IsDroppedElement(const THtmlNode* ANode) {
  const std::u16string& t = ANode->TagName;
  if (t == u"style" || t == u"script" || t == u"noscript" || t == u"head" || t == u"template") return true;
  std::u16string style;
  for (char16_t c : ANode->Attr(u"style"))
    if (c > u' ') style += c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c + 32) : c;
  return style.find(u"display:none") != std::u16string::npos;
}

bool HiddenFromFallback(const THtmlNode* ANode) {
  return AsciiLowerText(TrimmedView(ANode->Attr(u"aria-hidden"))) == u"true";
}

// The whitespace that the tags between two texts leave, kept only as far as the fallback's
// collapsing can tell it apart: two or more spaces become one, and from a line feed on, a run
// holding a second line feed becomes one line feed.
struct TFallbackGap {
  int Before = 0, Feeds = 0, After = 0;  // spaces before the first line feed, line feeds, spaces after
  void Space() {
    if (Feeds == 0) {
      Before = std::min(Before + 1, 2);
    } else if (Feeds == 1) {
      After = std::min(After + 1, 2);
    }
  }
  void Feed() {
    Feeds = std::min(Feeds + 1, 2);
    After = 0;
  }
  void AppendTo(std::u16string& AOut) {
    AOut.append(Before, u' ').append(Feeds, u'\n');
    if (Feeds == 1) AOut.append(After, u' ');
    *this = {};
  }
};

// The subtree as the plain-text fallback reads the markup that nested layouts serialize: the texts
// as they stand (a space for the source mark before one that has an id), a line feed for a br
// without an id and after the blocks that end a line, a space for any other tag and for a hidden
// element; scripts, styles and elements hidden by their own style add nothing. Whitespace runs
// are shortened only where the fallback's collapsing gives the same, so a long run of empty
// elements costs nothing.
std::u16string FallbackTextOfSubtree(const THtmlNode* ANode) {
  std::u16string out;
  TFallbackGap gap;
  struct TStep {
    const THtmlNode* Node;
    bool Close;
  };
  std::vector<TStep> stack{{ANode, false}};
  while (!stack.empty()) {
    const TStep step = stack.back();
    stack.pop_back();
    const THtmlNode* n = step.Node;
    if (step.Close) {
      if (EndsFallbackLine(n->TagName)) {
        gap.Feed();
      } else {
        gap.Space();
      }
      continue;
    }
    if (n->Kind == hnText || n->Kind == hnRawText) {
      if (n->Text.empty()) continue;
      if (LayoutSourceNodeId(n) != 0) gap.Space();  // its source mark
      gap.AppendTo(out);
      out += n->Text;
      continue;
    }
    if (n->Kind != hnElement || IsDroppedElement(n)) continue;
    if (n->TagName == u"br" && LayoutSourceNodeId(n) == 0) {
      gap.Feed();  // one with a source mark reads as any other tag
      continue;
    }
    gap.Space();  // a hidden element goes as a whole
    if (HiddenFromFallback(n)) continue;
    if (IsHtmlVoidElement(n->TagName)) continue;
    stack.push_back({n, true});
    for (auto it = n->Children.rbegin(); it != n->Children.rend(); ++it) stack.push_back({it->get(), false});
  }
  gap.AppendTo(out);
  return out;
}
}  // namespace

void FlattenTablesBeyondNestingLimit(THtmlNode* ARoot) {
  if (!ARoot) return;
  struct TFrame {
    THtmlNode* Node;
    int32_t Tables;  // tables around the node, itself included
  };
  std::vector<TFrame> stack{{ARoot, 0}};
  while (!stack.empty()) {
    const TFrame f = stack.back();
    stack.pop_back();
    for (std::unique_ptr<THtmlNode>& child : f.Node->Children) {
      if (child->Kind != hnElement) continue;
      const bool table = child->TagName == u"table";
      const int32_t tables = f.Tables + (table ? 1 : 0);
      if (table && tables > kHtmlLayoutTableNestingLimit) {
        auto text = std::make_unique<THtmlNode>(hnText);
        text->Text = FallbackTextOfSubtree(child.get());
        text->Parent = f.Node;
        child = std::move(text);
        continue;
      }
      stack.push_back({child.get(), tables});
    }
  }
}

// A table's align="center" only hints auto side margins: a margin the author declares for both
// sides replaces the hint, and the table stands at the start. The attribute goes, so nothing
// centres the table by it.
void DropOverriddenTableCentring(THtmlNode* ARoot, THtmlCssStylesheet* ASheet) {
  if (!ARoot) return;
  const THtmlResolvedStyle base = DefaultHtmlResolvedStyle();
  std::vector<THtmlNode*> stack{ARoot};
  while (!stack.empty()) {
    THtmlNode* n = stack.back();
    stack.pop_back();
    for (std::unique_ptr<THtmlNode>& child : n->Children)
      if (child->Kind == hnElement) stack.push_back(child.get());
    if (n->Kind != hnElement || n->TagName != u"table") continue;
    const int align = n->Attributes.IndexOfName(u"align");
    if (align < 0 || !AsciiSameText(TrimmedView(n->Attributes.ValueFromIndex(static_cast<size_t>(align))), u"center"))
      continue;
    const THtmlResolvedStyle s = ResolveHtmlNodeStyle(n, base, ASheet);
    if (!s.MarginLeftAuto && !s.MarginRightAuto && s.FloatKind == mfNone)
      n->Attributes.Delete(static_cast<size_t>(align));
  }
}

std::vector<THtmlLayoutBlock> BuildHtmlLayout(std::u16string_view AHtml, std::u16string_view AStyleText,
                                              float AViewportWidth, float ACssWidth) {
  return zef::html::detail_entry::BuildHtmlLayoutMeasured(AHtml, AStyleText, AViewportWidth, ACssWidth, nullptr);
}

namespace zef::html::detail_entry {
namespace {

std::vector<THtmlLayoutBlock> BuildHtmlLayoutMeasured(std::u16string_view AHtml, std::u16string_view AStyleText,
                                                      float AViewportWidth, float ACssWidth, float* ALeastWidth) {
  // 1.
  auto state = std::make_unique<THtmlLayoutBuilderState>();
  state->ViewportWidth = AViewportWidth;
  state->ContainingWidth = THtmlContentMeasureScope::Active() ? 0 : AViewportWidth;
  state->Stylesheet = nullptr;
  ResetPendingBlock(*state);
  state->HasBodyStyle = false;
  state->HasHtmlStyle = false;
  // 2.
  // A page's fragment (a cell's content laid out on its own, no doctype, html or body of its
  // own) keeps the mode of its page, which the caller has set; a document without a doctype is
  // in quirks mode.
  const bool fragment = AsciiPosText(u"<!doctype", AHtml) == kHtmlNoPosition &&
                        AsciiPosText(u"<html", AHtml) == kHtmlNoPosition &&
                        AsciiPosText(u"<body", AHtml) == kHtmlNoPosition;
  // 3.
  THtmlResolvedStyle root = DefaultHtmlResolvedStyle();
  if (AViewportWidth > 0) root.WidthPx = AViewportWidth;
  // 4.
  const float cssWidth = ACssWidth > 0 ? ACssWidth : AViewportWidth;
  const bool extraStyle = !IsBlankStyle(AStyleText);
  // The style text goes before the page's only when there is one: else the page is read as it
  // is, not copied first (a copy of a large page would live through the whole walk).
  std::u16string joined;
  if (extraStyle) {
    joined.reserve(AStyleText.size() + AHtml.size());
    joined.append(AStyleText).append(AHtml);
  }
  const std::u16string_view source = extraStyle ? std::u16string_view(joined) : AHtml;
  // 5.
  std::unique_ptr<THtmlCssStylesheet> sheet;
  std::unique_ptr<THtmlNode> tree;
  if (source.size() < kHtmlLayoutParallelCssThreshold || extraStyle) {
    sheet = ParseDocumentStylesheet(source, cssWidth);
    tree = ParseHtmlTree(AHtml);
    FlattenTablesBeyondNestingLimit(tree.get());
  } else {
    auto task = std::make_shared<TStylesheetTask>();
    task->Source = source;
    task->CssWidth = cssWidth;
    std::future<void> done = std::async(std::launch::async, [task] { RunStylesheetTask(*task); });
    try {
      tree = ParseHtmlTree(AHtml);
    } catch (...) {
      done.wait();
      throw;
    }
    done.wait();
    if (!task->Error.empty()) throw std::runtime_error("parallel CSS parse failed: " + task->Error);
    sheet = std::move(task->Sheet);
    FlattenTablesBeyondNestingLimit(tree.get());
  }
  DropOverriddenTableCentring(tree.get(), sheet.get());
  // 6.
  auto map = std::make_unique<THtmlComputedStyleMap>();
  map->Build(tree.get(), root, sheet.get());
  std::vector<THtmlLayoutBlock> result;
  {
    TActiveStyleMapGuard guard(map.get());
    THtmlLayoutRunMemo memo;
    // 7.
    state->Stylesheet = sheet.get();
    // Room for a block per styled node: growing by doubling held the old and the new list at
    // once, half again the blocks of a deep page. Pages unused stay untouched.
    state->Blocks.reserve(map->Count());
    state->QuirkyBodyTop = !fragment && HtmlDocumentModeOf(AHtml) == hdmQuirks;
    VisitLayoutNode(*state, tree.get(), root, mtaAuto);
    FlushPendingBlock(*state);
    // 8.
    if (state->HasBodyStyle && !state->Blocks.empty())
      ApplyBodyInsets(state->Blocks, state->HasHtmlStyle ? &state->HtmlStyle : nullptr, state->BodyStyle,
                      AViewportWidth);
    if (fragment ? !HtmlStylesLineHeightQuirk() : HtmlDocumentModeOf(AHtml) == hdmNoQuirks) SetLineStruts(state->Blocks);
    // 9.
    result = std::move(state->Blocks);
    // The cache counts the capacity: a page with far fewer blocks than nodes gives the room back.
    if (result.capacity() > result.size() + result.size() / 8 + 16) result.shrink_to_fit();
    BuildTableGridMetadata(result);
    if (ALeastWidth) *ALeastWidth = BodyDeclaredLeastWidth(tree.get(), root, sheet.get());
  }
  // 10: the guard has unregistered the map. A large page's tree goes first, whole (the parser
  // allocated it from one arena: threads freeing parts of it would queue for that arena), then the
  // stylesheet with its memo of resolved styles, and the style records in blocks beside them, on
  // the pool's free threads and this one.
  if (AHtml.size() >= kHtmlLayoutParallelCssThreshold) {
    std::vector<std::deque<THtmlResolvedStyle>> records = map->TakeBlocks();
    map.reset();
    const size_t tasks = records.size() + 2;
    const int32_t helpers = std::min<int32_t>(TThread::ProcessorCount() - 1, kHtmlStyleTreeMaxHelpers);
    RunIndexedTasks(tasks, std::max<int32_t>(0, std::min<int32_t>(helpers, static_cast<int32_t>(tasks) - 1)),
                    [&](size_t k) {
                      if (k == 0) tree.reset();
                      else if (k == 1) sheet.reset();
                      else std::deque<THtmlResolvedStyle>().swap(records[k - 2]);
                    });
  }
  return result;
}

}  // namespace
}  // namespace zef::html::detail_entry

namespace {
thread_local bool tContentMeasure = false;
}  // namespace

THtmlContentMeasureScope::THtmlContentMeasureScope() : FOuter(tContentMeasure) { tContentMeasure = true; }
THtmlContentMeasureScope::~THtmlContentMeasureScope() { tContentMeasure = FOuter; }
bool THtmlContentMeasureScope::Active() { return tContentMeasure; }

std::u16string HtmlLayoutCacheKey(std::u16string_view AHtml, std::u16string_view AStyleText, float AViewportWidth,
                                  float ACssWidth) {
  const std::string key = Md5Hex(AHtml) + "|style=" + Md5Hex(AStyleText) + "|" + RoundedText(AViewportWidth) + "|" +
                          RoundedText(ACssWidth) + "|dev=" + RoundedText(HtmlScreenWidth(ACssWidth)) + "x" +
                          RoundedText(HtmlScreenHeight(0)) + (HtmlStylesQuirksMode() ? "|quirks" : "") +
                          (HtmlStylesLimitedQuirksMode() ? "|limited-quirks" : "") +
                          (tContentMeasure ? "|measure" : "");
  return Ascii16(key);
}

namespace zef::html::detail_entry {
namespace {

THtmlLayoutBlockList BuildLayoutThroughCache(std::u16string_view AHtml, std::u16string_view AStyleText,
                                             float AViewportWidth, float ACssWidth, float* ALeastWidth) {
  const float css = ACssWidth > 0 ? ACssWidth : AViewportWidth;
  const std::u16string key = HtmlLayoutCacheKey(AHtml, AStyleText, AViewportWidth, css);
  const std::u16string prefix = KeyPrefix(key);
  TLayoutCache& cache = Cache();
  THtmlLayoutBlockList hit;
  float least = -1;
  {
    std::lock_guard<std::mutex> lock(cache.Lock);
    auto it = cache.Entries.find(key);
    if (it != cache.Entries.end()) {
      cache.Order.splice(cache.Order.end(), cache.Order, it->second.Place);
      hit = it->second.Entry.Blocks;
      least = it->second.DeclaredLeastWidth;
    }
  }
  // A list stored without its least width is built again for it, once.
  if (hit && (!ALeastWidth || least >= 0)) {
    LogCacheLine("hit", prefix, AViewportWidth, css, hit->size(), -1);
    if (ALeastWidth) *ALeastWidth = least;
    return hit;
  }
  const auto started = std::chrono::steady_clock::now();
  auto built = std::make_shared<const std::vector<THtmlLayoutBlock>>(
      BuildHtmlLayoutMeasured(AHtml, AStyleText, AViewportWidth, css, ALeastWidth ? &least : nullptr));
  if (ALeastWidth) least = std::max(0.0f, least);
  const long long ms =
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started).count();
  LogDebugCounts(prefix, *built);
  {
    std::lock_guard<std::mutex> lock(cache.Lock);
    // Another thread may have stored this key while we built it: every caller shares its list.
    if (auto it = cache.Entries.find(key); it != cache.Entries.end()) {
      built = it->second.Entry.Blocks;
      if (ALeastWidth) it->second.DeclaredLeastWidth = least;
    } else {
      cache.Order.push_back(key);
      TCacheSlot slot;
      slot.Entry.Blocks = built;
      if (ALeastWidth) slot.DeclaredLeastWidth = least;
      slot.Bytes = HtmlLayoutBlockListBytes(*built);
      slot.Place = std::prev(cache.Order.end());
      cache.Bytes += slot.Bytes;
      cache.Entries.emplace(key, std::move(slot));
      // Every width of a resized window is a key of its own: the byte budget bounds what large
      // documents keep (the newest list always stays).
      while (cache.Order.size() > kHtmlLayoutCacheMaxEntries ||
             (cache.Bytes > cache.Budget && cache.Order.size() > 1)) {
        auto old = cache.Entries.find(cache.Order.front());
        cache.Bytes -= old->second.Bytes;
        cache.Entries.erase(old);
        cache.Order.pop_front();
      }
    }
  }
  LogCacheLine("miss", prefix, AViewportWidth, css, built->size(), ms);
  if (ALeastWidth) *ALeastWidth = least;
  return built;
}

}  // namespace
}  // namespace zef::html::detail_entry

THtmlLayoutBlockList BuildHtmlLayoutCached(std::u16string_view AHtml, std::u16string_view AStyleText,
                                           float AViewportWidth, float ACssWidth) {
  return BuildLayoutThroughCache(AHtml, AStyleText, AViewportWidth, ACssWidth, nullptr);
}

THtmlLayoutBlockList BuildHtmlLayoutCached(std::u16string_view AHtml, std::u16string_view AStyleText,
                                           float AViewportWidth, float ACssWidth, float& ADeclaredLeastWidth) {
  ADeclaredLeastWidth = 0;
  return BuildLayoutThroughCache(AHtml, AStyleText, AViewportWidth, ACssWidth, &ADeclaredLeastWidth);
}

bool HtmlLayoutCacheContains(const std::u16string& AKey) {
  TLayoutCache& cache = Cache();
  std::lock_guard<std::mutex> lock(cache.Lock);
  return cache.Entries.count(AKey) != 0;
}

size_t HtmlLayoutCacheCount() {
  TLayoutCache& cache = Cache();
  std::lock_guard<std::mutex> lock(cache.Lock);
  return cache.Entries.size();
}

void ClearHtmlLayoutCache() {
  TLayoutCache& cache = Cache();
  std::lock_guard<std::mutex> lock(cache.Lock);
  cache.Entries.clear();
  cache.Order.clear();
  cache.Bytes = 0;
}

namespace {

// Heap texts only: a short text lives inside its record.
size_t TextBytes(const std::u16string& AText) {
  return AText.capacity() > 7 ? AText.capacity() * sizeof(char16_t) : 0;
}

size_t RunsBytes(const std::vector<THtmlLayoutRun>& ARuns) {
  size_t n = ARuns.capacity() * sizeof(THtmlLayoutRun);
  for (const THtmlLayoutRun& r : ARuns) {
    n += TextBytes(r.Text) + r.FontFamily.OwnBytes();
    if (r.BoxPaint.Held()) n += sizeof(THtmlInlineBoxPaint);
    if (r.Rare.Held()) n += sizeof(THtmlLayoutRunRareFields);
    if (const std::u16string* link = r.LinkHref.Held()) n += sizeof(*link) + TextBytes(*link);
    if (const THtmlLayoutRunReplacedFields* o = r.Replaced.Held())
      n += sizeof(*o) + TextBytes(o->ImageUrl) + TextBytes(o->ImageAlt) + TextBytes(o->FormControlKey) +
           o->FormControlLinearGradientStops.capacity() * sizeof(THtmlLinearGradientStop);
  }
  return n;
}

}  // namespace

size_t HtmlLayoutBlockListBytes(const std::vector<THtmlLayoutBlock>& ABlocks) {
  size_t n = ABlocks.capacity() * sizeof(THtmlLayoutBlock);
  for (const THtmlLayoutBlock& b : ABlocks) {
    n += RunsBytes(b.Runs);
    // The groups few blocks hold, with what they own.
    if (const THtmlLayoutTableFields* t = b.Table.Held()) {
      n += sizeof(*t) + t->TableGridSlots.capacity() * sizeof(THtmlLayoutTableGridSlot);
      for (const std::vector<float>* h :
           {&t->TableColumnMinHints, &t->TableColumnMinPercentHints, &t->TableColumnHints, &t->TableColumnPercentHints})
        n += h->capacity() * sizeof(float);
    }
    if (const THtmlLayoutFlexGridFields* g = b.FlexGrid.Held()) {
      n += sizeof(*g);
      for (const std::u16string* t : {&g->GridTemplateColumnsText, &g->GridTemplateRowsText, &g->GridTemplateAreasText,
                                      &g->GridAutoColumnsText, &g->GridAutoRowsText, &g->GridAreaName})
        n += TextBytes(*t);
    }
    if (const THtmlLayoutRareFields* r = b.Rare.Held())
      n += sizeof(*r) + TextBytes(r->MetaText) + TextBytes(r->MetaUrl) +
           r->LinearGradientStops.capacity() * sizeof(THtmlLinearGradientStop);
    n += b.FontFamily.OwnBytes() + b.ListMarkerText.OwnBytes();
    // The strings few blocks hold, each behind its own pointer.
    for (const std::u16string* t : {b.NestedHtml.Held(), b.TableKey.Held(), b.LinkHref.Held(), b.BackgroundImageUrl.Held()})
      if (t) n += sizeof(*t) + TextBytes(*t);
    if (b.Cells.Held()) n += sizeof(*b.Cells.Held()) + b.Cells.Held()->capacity() * sizeof(std::u16string);
    if (b.CellItems.Held()) n += sizeof(*b.CellItems.Held()) + b.CellItems.Held()->capacity() * sizeof(THtmlLayoutCell);
    // A block's node path is its own step over the path its parent's block holds already.
    n += b.SourceNodePath.StepBytes();
    for (const std::u16string& c : b.Cells) n += TextBytes(c);
    for (const THtmlLayoutCell& c : b.CellItems)
      n += RunsBytes(c.Runs) + TextBytes(c.Text) + TextBytes(c.ContentHtml) + TextBytes(c.NestedHtml) +
           TextBytes(c.ImageUrl) + TextBytes(c.ImageAlt) + TextBytes(c.BackgroundImageUrl) + TextBytes(c.FontFamily);
  }
  return n;
}

size_t HtmlLayoutCacheBytes() {
  TLayoutCache& cache = Cache();
  std::lock_guard<std::mutex> lock(cache.Lock);
  return cache.Bytes;
}

void zef::html::layout::detail::SetLayoutCacheByteBudget(size_t ABytes) {
  TLayoutCache& cache = Cache();
  std::lock_guard<std::mutex> lock(cache.Lock);
  cache.Budget = ABytes;
}
