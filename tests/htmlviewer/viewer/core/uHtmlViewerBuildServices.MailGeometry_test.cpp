// Small mail-style pages through the whole viewer path (mail preparation, layout, scene, text
// probes), against headless Chromium: for every element with an id "c…", the left edge, top and
// width of the first line of its first text. Chromium's figures are the client rectangles of a
// range over that text; ours the scene's text probes that carry it. Every page keeps the normal
// line height, so the top of the text's content area is the top of its line in both engines.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <optional>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "htmlviewer/prepare/uHtmlViewerPreparePipeline.h"
#include "htmlviewer/scene/uHtmlViewerSceneCacheKeys.h"
#include "htmlviewer/scene/uHtmlViewerSceneNested.h"
#include "htmlviewer/viewer/core/uHtmlViewerBuildServices.h"
#include "htmlviewer/viewer/core/uHtmlViewerImageLoader.h"
#include "htmlviewer/viewer/core/uHtmlViewerLifecycle.h"
#include "htmlviewer/viewer/core/uHtmlViewerNestedScenes.h"
#include "htmlviewer/viewer/core/uHtmlViewerSnapshotImages.h"
#include "platform/rtl/zefRtl.Json.h"
#include "tests/common/TestSupport.h"
#include "tests/htmlviewer/HtmlTestSupport.h"

namespace uHtmlViewerMailGeometry_Chromium_test {

using zef::test::html::U;

constexpr int kWidth = 800;

struct TLine {
  double Left = 0, Top = 0, Width = 0;
};

// Letters only, case folded (ASCII and the Latin-1 capitals, whose UTF-8 second byte is 0x20
// below the small letter's): white space differs between the engines' text runs, and the DOM
// holds the text before its text-transform.
std::string Squash(const std::string& s) {
  std::string r;
  for (size_t i = 0; i < s.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(s[i]);
    if (c <= ' ') continue;
    r.push_back(c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : static_cast<char>(c));
    if (c == 0xC3 && i + 1 < s.size()) {
      const unsigned char n = static_cast<unsigned char>(s[++i]);
      r.push_back(static_cast<char>(n >= 0x80 && n <= 0x9E && n != 0x97 ? n + 0x20 : n));
    }
  }
  return r;
}

// Run after the load event, when pictures that cannot load have failed and show as broken.
const char kScript[] =
    "<script>addEventListener('load', () => { for (const e of document.querySelectorAll('[id^=\"c\"]')) {"
    " const w = document.createTreeWalker(e, NodeFilter.SHOW_TEXT); let t;"
    " while ((t = w.nextNode()) && !t.data.trim()) {}"
    " if (!t) continue;"
    " const r = document.createRange(); r.selectNodeContents(t);"
    " const rs = [...r.getClientRects()].filter(q => q.width > 0); if (!rs.length) continue;"
    " const top = rs[0].top; let right = rs[0].right;"
    " for (const q of rs) if (Math.abs(q.top - top) < 1) right = Math.max(right, q.right);"
    " e.setAttribute('data-g', [rs[0].left, top, right - rs[0].left, t.data.trim().slice(0, 600)].join('|')); } });"
    "</script>";

// The page with the script that writes each first line into its element.
std::string WithLineScript(const std::string& APage) {
  std::string page = APage;
  const size_t at = page.rfind("</body>");
  page.insert(at == std::string::npos ? page.size() : at, kScript);
  return page;
}

// The first lines by id in Chromium's tree of a page run with kScript.
std::map<std::string, std::pair<TLine, std::string>> LinesOfDom(const std::string& dom) {
  std::map<std::string, std::pair<TLine, std::string>> lines;
  for (size_t pos = dom.find("data-g=\""); pos != std::string::npos; pos = dom.find("data-g=\"", pos + 1)) {
    const size_t start = pos + 8, end = dom.find('"', start);
    std::vector<std::string> parts;
    std::stringstream ss(dom.substr(start, end - start));
    for (std::string p; std::getline(ss, p, '|');) parts.push_back(p);
    const size_t idAt = dom.rfind(" id=\"", pos);
    const std::string id = dom.substr(idAt + 5, dom.find('"', idAt + 5) - idAt - 5);
    if (parts.size() < 4) continue;
    lines[id] = {{std::stod(parts[0]), std::stod(parts[1]), std::stod(parts[2])}, Squash(parts[3])};
  }
  return lines;
}

struct TProbe {
  std::string Text;
  double Left, Top, Right;
};

// An img tag, left open for its attributes, of a 100x50 PNG inline in the page.
std::string LoadedPngTag() {
  return "<img src=\"" +
         std::string(
             "data:image/png;base64,iVBORw0KGgoAAAANSUhEUgAAAGQAAAAyCAIAAAAlV+npAAAAmElEQVR4nO3OUQkAIABE"
             "setfWiv4Nx4IC7Cd7XvkByF+EOIHIX4Q4gchfhDiByF+EOIHIX4Q4gchfhDiByF+EOIHIX4Q4gchfhDiByF+EOIHIX"
             "4Q4gchfhDiByF+EOIHIX4Q4gchfhDiByF+EOIHIX4Q4gchfhDiByF+EOIHIX4Q4gchfhDiByF+EOIHIX4Q4gchfhDi"
             "ByEXv7d1ljdSb+AAAAAASUVORK5CYII=") +
         "\"";
}

// The scene dump of the page as the viewer shows it at kWidth; AKeepCaches reuses what the
// runs before left in the caches.
// The page prepared and loaded into AViewport at kWidth, as the snapshot path of the viewer does.
THtmlPreparedDocument LoadOurPage(THtmlViewerViewportCore& AViewport, const std::string& APage, bool AKeepCaches,
                                  bool APreloadHints) {
  InstallViewerSceneBuildServices();
  // Other tests swap the nested-scene builder for fakes; nested cells need the real one.
  InstallNestedSceneBuilder();
  if (!AKeepCaches) ClearViewerSceneCaches();
  THtmlViewerPrepareOptions options;
  options.ViewportWidth = kWidth;
  THtmlPreparedDocument doc = PrepareHtmlDocument(U(APage), options);
  AViewport.SetViewportPadding({0, 0, 0, 0});
  AViewport.SetControlSize(kWidth, 600);
  AViewport.SetCaptureSnapshotMode(true);
  if (APreloadHints) AViewport.SetDocumentPreloadHints(doc.PreloadHints);
  AViewport.LoadPreparedHtml(doc.PreparedHtml, doc.Blocks, doc.SourceHtml);
  return doc;
}

TJsonValue OurSceneDump(const std::string& APage, bool AKeepCaches = false) {
  THtmlViewerViewportCore viewport;
  const THtmlPreparedDocument doc = LoadOurPage(viewport, APage, AKeepCaches, true);
  // Local and inline pictures load as in the viewer; the loader is left as the test found it.
  const bool loaderRan = ViewerImageLoaderRunning();
  LoadSnapshotSceneImages(viewport, doc.SourceHtml);
  TJsonValue dump = viewport.BuildSceneDumpJson();
  if (!loaderRan) StopViewerImageLoader();
  return dump;
}

// Every item the viewer paints for the page at kWidth, those of containers' nested scenes too,
// each with the page position of its scene's origin; AVisit returns false to stop.
void VisitOurPaintItems(const std::string& APage,
                        const std::function<bool(const THtmlPaintItem&, float, float)>& AVisit) {
  THtmlViewerViewportCore viewport;
  LoadOurPage(viewport, APage, false, false);
  const std::function<bool(const std::vector<THtmlPaintItem>&, float, float)> walk =
      [&](const std::vector<THtmlPaintItem>& AItems, float AX, float AY) {
        for (const THtmlPaintItem& item : AItems) {
          if (!AVisit(item, AX, AY)) return false;
          if (item.Kind != mpiContainer || item.Nested().NestedHtml.empty()) continue;
          // A nested scene starts at its container's content box.
          const float inset = item.StrokeThickness;
          const THtmlSceneCacheEntry nested = BuildNestedHtmlScene(
              item.Nested().NestedHtml, nullptr, item.Rect.Width() - item.PaddingLeft - item.PaddingRight - 2 * inset);
          if (!walk(nested.Items, item.Rect.Left + item.PaddingLeft + inset + AX,
                    item.Rect.Top + item.PaddingTop + inset + AY))
            return false;
        }
        return true;
      };
  walk(viewport.Items(), 0, 0);
}

// The numbers a page's load script wrote into the data-g attribute of the picture named AName in
// chromium's dump (parted by spaces or bars); empty when there is none.
static std::vector<double> ChromiumPictureGeometry(const std::string& ADom, const std::string& AName) {
  std::vector<double> out;
  const size_t at = ADom.find(AName);
  const size_t g = at == std::string::npos ? at : ADom.find("data-g=\"", at);
  if (g == std::string::npos) return out;
  std::string value = ADom.substr(g + 8, ADom.find('"', g + 8) - g - 8);
  std::replace(value.begin(), value.end(), '|', ' ');
  std::istringstream in(value);
  for (double v; in >> v;) out.push_back(v);
  return out;
}

// The rectangle of our picture probe whose image key ends with AName, or null.
static const TJsonValue* OurPictureRect(const TJsonValue& AProbes, const std::string& AName) {
  for (size_t i = 0; i < AProbes.Count(); ++i)
    if (const TJsonValue* key = AProbes.Item(i).Find("imageKey"); key && key->AsString().ends_with(AName))
      return AProbes.Item(i).Find("rect");
  return nullptr;
}

// The scene's text probes of the page as the viewer shows it at kWidth.
std::vector<TProbe> OurProbes(const std::string& APage, bool AKeepCaches = false) {
  const TJsonValue dump = OurSceneDump(APage, AKeepCaches);
  std::vector<TProbe> probes;
  if (const TJsonValue* list = dump.Find("textProbes"))
    for (size_t i = 0; i < list->Count(); ++i) {
      const TJsonValue& p = list->Item(i);
      const TJsonValue* r = p.Find("rect");
      if (!r) continue;
      probes.push_back({Squash(p.Find("text") ? p.Find("text")->AsString() : std::string()),
                        r->Find("left")->AsNumber(), r->Find("top")->AsNumber(), r->Find("right")->AsNumber()});
    }
  return probes;
}

// Our first line of AText: the probes that hold it (found by its first 40 letters), those on the
// first one's line. Soft hyphens are left out of both texts: one that divides no word is not
// drawn, and we may drop it.
bool OurLine(const std::vector<TProbe>& AProbes, const std::string& AText, TLine& ALine) {
  const auto withoutSoftHyphens = [](std::string s) {
    for (size_t at; (at = s.find("\xC2\xAD")) != std::string::npos;) s.erase(at, 2);
    return s;
  };
  const std::string text = withoutSoftHyphens(AText);
  std::string stream;
  std::vector<size_t> owner;
  for (size_t i = 0; i < AProbes.size(); ++i)
    for (char c : withoutSoftHyphens(AProbes[i].Text)) {
      stream.push_back(c);
      owner.push_back(i);
    }
  const std::string key = text.substr(0, 40);
  const size_t hit = stream.find(key);
  if (key.empty() || hit == std::string::npos) return false;
  size_t end = hit + key.size();
  while (end - hit < text.size() && end < stream.size() && stream[end] == text[end - hit]) ++end;
  const TProbe& first = AProbes[owner[hit]];
  double right = first.Right;
  for (size_t k = hit; k < end; ++k)
    if (std::abs(AProbes[owner[k]].Top - first.Top) < 1) right = std::max(right, AProbes[owner[k]].Right);
  ALine = {first.Left, first.Top, right - first.Left};
  return true;
}

// Tables in wrappers of a set width at the left of the page: shrink-to-fit tables of one and of
// two cells under a center of a width, a max-width or side margins, one pushed right by its auto
// margin; a table of a set width and one under a declared text-align (which places no table) as
// guards.
static std::string TablesInSetWidthWrappers() {
  const std::string table = "<table cellpadding=\"0\" cellspacing=\"0\"";
  return "<center style=\"width:600px\">" + table + "><tr><td id=\"c1\">A table of its content</td></tr></table>" +
         "</center><center style=\"width:600px\">" + table +
         " border=\"1\"><tr><td id=\"c2\">First cell</td><td id=\"c3\">Second cell of two</td></tr></table>" +
         "</center><center style=\"max-width:600px\">" + table +
         "><tr><td id=\"c4\">Under a capped center</td></tr></table></center>" +
         "<div style=\"width:600px\">" + table +
         " style=\"margin-left:auto\"><tr><td id=\"c5\">Pushed right in its box</td></tr></table></div>" +
         "<center style=\"width:600px\">" + table +
         " width=\"300\"><tr><td id=\"c6\">A table of a set width</td></tr></table></center>" +
         "<div style=\"width:600px;text-align:center\">" + table +
         "><tr><td id=\"c7\">Under a declared centring</td></tr></table></div>" +
         "<center style=\"width:500px;margin:0 30px 0 40px\">" + table +
         "><tr><td id=\"c8\">In a center of side margins</td></tr></table></center><p id=\"c9\">Under the tables</p>";
}

struct TCase {
  std::string Name;
  std::string Head;  // style sheet
  std::string Body;
  std::string Doctype = "<!DOCTYPE html>";
  std::string RootAttributes;  // of the html element
};

// Rows of linked pictures that do not load, each with a two-word alternative text, in cells
// narrower than that text's line.
const char* const kAltInNarrowCellsHead = "body{margin:0} td{font:13px/19px Arial} p{margin:0}";
std::string AltInNarrowCells() {
  std::string icons;
  for (int k = 0; k < 5; ++k)
    icons += std::string("<td align=\"right\"") + (k ? " style=\"padding-left:5px\"" : "") +
             "><a href=\"#\"><img src=\"https://img.invalid/social" + std::to_string(k) +
             ".png\" width=\"30\" height=\"30\" alt=\"social icon\"></a></td>";
  return "<table cellpadding=\"0\" cellspacing=\"0\" width=\"300\"><tr><td style=\"padding:10px\"><table "
         "cellpadding=\"0\" cellspacing=\"0\" align=\"right\"><tr>" + icons +
         "</tr></table></td></tr></table><p id=\"c1\">Icons end here</p><table cellpadding=\"0\" "
         "cellspacing=\"0\"><tr><td width=\"60\"><img src=\"https://img.invalid/logo.png\" alt=\"Your company "
         "logo\"></td><td>Beside</td></tr></table><p id=\"c2\">Logo row ends</p>";
}

// Broken pictures of a percentage width, each alone in a cell beside a 100 px block, in a box too
// narrow for both: the picture's cell takes the least its fallback box allows.
std::string PercentPicturesInNarrowCells() {
  const std::string img = "<img src=\"https://img.invalid/p.png\" ";
  const std::string pictures[][3] = {
      {"c1", "", img + "style=\"width:100%;display:block\" alt=\"Some longish words\">"},
      {"c2", "", img + "width=\"600\" height=\"300\" style=\"width:100%;display:block\" alt=\"Some longish words\">"},
      {"c3", "",
       img + "width=\"600\" height=\"300\" style=\"width:100%;height:auto;display:block\" alt=\"Some longish words\">"},
      {"c4", "", img + "width=\"600\" height=\"300\" style=\"width:100%\">"},
      {"c5", "", img + "width=\"600\" height=\"300\" style=\"width:100%;display:block\" alt=\"\">"},
      // A wrapper's word-break lets the words break anywhere: the icon is the least.
      {"cl6", " style=\"width:28px\"",
       "<a href=\"#\" style=\"word-break:break-word\">" + img +
           "width=\"28\" height=\"28\" style=\"width:100%;height:auto;display:block\" alt=\"LinkedIn\"></a>"},
  };
  std::string body;
  for (const auto& p : pictures)
    body += "<div style=\"width:120px\"><table cellpadding=\"0\" cellspacing=\"0\"><tr><td" + p[1] + ">" + p[2] +
            "</td><td><div id=\"" + p[0] + "\" style=\"width:100px\">Beside " + p[0] + "</div></td></tr></table></div>";
  return body;
}

// Five framed links of an icon over its caption in inline-block columns of at most 100 px, one
// more than the 480 px line holds, then a row of cells each holding a padded block span.
std::string IconCaptionTiles() {
  const char* const faces[][2] = {{"1", "Awful"}, {"2", "Meh"}, {"3", "Okay"}, {"4", "Good"}, {"5", "Loved it"}};
  std::string tiles;
  for (int k = 0; k < 5; ++k) {
    const std::string ids = k == 0 ? "c1" : k == 4 ? "c3" : "";
    const std::string capId = k == 0 ? "c2" : k == 4 ? "c4" : "";
    tiles += std::string("<div style=\"display:inline-block;width:100%;max-width:100px;vertical-align:top\">"
                         "<a href=\"#\" style=\"display:block;margin:0 4px;padding:10px 0 8px;border:1px solid #ccc;"
                         "background:#fafaff\"><span") + (ids.empty() ? "" : " id=\"" + ids + "\"") +
             " style=\"display:block;font-size:30px;line-height:36px\">" + faces[k][0] + "</span><span" +
             (capId.empty() ? "" : " id=\"" + capId + "\"") + " style=\"display:block;font-size:12px;line-height:16px\">" +
             faces[k][1] + "</span></a></div>";
  }
  return "<div style=\"width:480px;margin:0 40px\"><div style=\"font-size:0;text-align:center\">" + tiles +
         "</div><p id=\"c5\">After the tiles</p><table cellpadding=\"0\" cellspacing=\"0\"><tr><td width=\"100\">"
         "<span id=\"c6\" style=\"display:block;padding:10px 0 8px\">Padded</span></td><td width=\"100\"><span "
         "style=\"display:block;padding:10px 0 8px\">Span</span></td></tr></table><p id=\"c7\">After the row</p></div>";
}

// A cell of more than 12,288 characters: sections with a heading and a paragraph, a nested table
// after every fifth.
std::string LongCell() {
  std::string body = "<table width=\"600\" cellpadding=\"0\" cellspacing=\"0\"><tr><td style=\"padding:20px\">";
  for (int i = 1; i <= 20; ++i) {
    const std::string n = std::to_string(i);
    body += "<div><h3 id=\"c" + n + "h\">Section " + n + "</h3><p id=\"c" + n + "\">Clause " + n + ". ";
    for (int k = 0; k < 12; ++k) body += "Lorem ipsum dolor sit amet, consectetur adipiscing elit. ";
    body += "</p></div>";
    if (i % 5 == 0)
      body += "<table width=\"100%\" cellpadding=\"0\" cellspacing=\"0\"><tr><td id=\"c" + n +
              "t\">Inner table " + n + "</td></tr></table>";
  }
  return body + "<p id=\"c91\">Closing words after the tables</p></td></tr></table>";
}

// Lines of text smaller than their block's: a Word signature of 10 and 9 pt spans in 11 pt
// paragraphs, legacy font lines with breaks and white space around them, the same in table cells,
// small text in a taller inline box, alone in a one-cell table, after a nested block and in boxes
// with side margins or paddings (in quirks mode only paddings and borders give a box's line).
constexpr const char* kSmallTextHead =
    "body{margin:0;font-family:Arial;font-size:16px} p.MsoNormal{margin:0;font-size:11pt;font-family:Arial}";
// A padded cell of a set height beside another, then a centred link cell of a set height.
constexpr const char* kSetHeightCellsHead =
    "body{margin:0;font:16px Arial} td{font-family:Arial;font-size:14px;line-height:1.5em}";
std::string SetHeightCells() {
  return "<table cellpadding=\"0\" cellspacing=\"0\"><tr><td height=\"40\" style=\"padding-top:10px\" id=\"c1\">Padded "
         "cell of a set height</td><td id=\"c2\">Its neighbour</td></tr></table><p id=\"c3\">After the padded cell</p>"
         "<table width=\"100%\" cellpadding=\"0\" cellspacing=\"0\"><tr><td align=\"center\" style=\"height:16px;"
         "padding:19px 0 7px;font-size:16px;line-height:16px\"><a href=\"#\" id=\"c4\">Company Name</a></td></tr>"
         "</table><p id=\"c5\">After the link cell</p>";
}
// One-cell tables each holding one blank line, a paragraph under each.
std::string OneLineCells() {
  const char* const cells[] = {"<td>&nbsp;</td>", "<td><br></td>", "<td height=\"5\">&nbsp;</td>",
                               "<td style=\"font-size:24px\">&nbsp;</td>", "<td style=\"line-height:30px\">&nbsp;</td>",
                               "<td style=\"font:6px Georgia\">&nbsp;</td>",
                               "<td style=\"font-size:1px;line-height:1px\">&nbsp;</td>"};
  std::string body = "<p id=\"c0\" style=\"margin:0\">Above</p>";
  int k = 1;
  for (const char* cell : cells) {
    const std::string n = std::to_string(k++);
    body += std::string("<table cellpadding=\"0\" cellspacing=\"0\"><tr>") + cell + "</tr></table><p id=\"c" + n +
            "\" style=\"margin:0\">Under cell " + n + "</p>";
  }
  return body;
}

// Inline tables under a centred and a right-aligned line: their cells take the line's text-align
// outside quirks mode (a narrower row, a table of a set width, a cell's own alignment).
std::string InlineTableCellAlignment() {
  const std::string table = "<table cellpadding=\"0\" cellspacing=\"0\" style=\"display:inline-table";
  return "<div style=\"text-align:center\">" + table + "\"><tr><td>The wider first row</td></tr><tr><td "
         "id=\"c1\">Lower</td></tr><tr><td id=\"c2\" style=\"text-align:left\">Own left</td></tr></table></div>"
         "<div style=\"text-align:right\">" + table + ";width:400px\"><tr><td id=\"cl3\">Right in a set width</td>"
         "</tr></table></div><div style=\"text-align:center\">" + table + "\" width=\"400\"><tr><td id=\"cl4\">"
         "Centred in a set width</td></tr></table></div>";
}

// Tables under an alignment: a declared text-align reaches their cells outside quirks mode, an
// align attribute's or center's does not (also through a padded box, a cell's text and nested
// tables, inline blocks, a class rule and the -webkit- value). The last row stands below inline
// blocks, whose line is 4 px short here: only its left edges are compared.
std::string TableCellsUnderAlignment() {
  const std::string full = "<table width=\"100%\"><tr><td id=\"";
  const std::string end = "</td></tr></table>";
  return "<div style=\"width:600px;text-align:center\"><table><tr><td style=\"width:400px\" id=\"c1\">Css "
         "centred outer div cell</td></tr><tr><td id=\"c2\">Short alpha</td></tr></table></div><div "
         "style=\"width:600px\" align=\"center\"><table><tr><td style=\"width:400px\" id=\"c3\">Attribute "
         "centred outer div</td></tr></table></div><div style=\"width:600px;text-align:right\">" + full +
         "c4\">Right css full width" + end + "</div><table width=\"600\"><tr><td style=\"text-align:center\">" +
         full + "c5\">Nested under css center" + end + "</td></tr></table><table width=\"600\"><tr><td "
         "align=\"center\">" + full + "c6\">Nested under align center" + end + "</td></tr></table><div "
         "style=\"text-align:center;width:600px\"><div align=\"left\">" + full + "c7\">Css centre then align left" +
         end + "</div></div><div align=\"center\" style=\"width:600px\"><div style=\"text-align:right\">" + full +
         "c8\">Align centre then css right" + end + "</div></div><div class=\"c\" style=\"width:600px\">" + full +
         "c9\">Class rule centred" + end + "</div><div style=\"width:600px;text-align:center\"><div "
         "style=\"padding:10px;border:1px solid #ccc\"><p>Lead words</p>" + full + "c10\">Padded box css centre" +
         end + "</div></div><div style=\"width:600px\" align=\"center\"><div style=\"padding:10px;border:1px "
         "solid #ccc\"><p>Lead words two</p>" + full + "c11\">Padded box attr centre" + end + "</div></div><table "
         "width=\"600\"><tr><td style=\"text-align:right;padding:6px\"><p>Right lead</p>" + full + "c12\">Cell "
         "right then nested" + end + full + "c13\">Second nested right" + end + "</td></tr></table><table "
         "width=\"600\"><tr><td align=\"right\" style=\"padding:6px\"><p>Attr right lead</p>" + full + "c14\">"
         "Attr right then nested" + end + "</td></tr></table><div style=\"width:600px;text-align:-webkit-center\">" +
         full + "c15\">Webkit centre value" + end + "</div><div style=\"width:600px;text-align:center\"><div "
         "style=\"display:inline-block;width:250px\">" + full + "c16\">Inline block one" + end + "</div><div "
         "style=\"display:inline-block;width:250px\">" + full + "c17\">Inline block two" + end + "</div></div>"
         "<div style=\"width:600px;text-align:right\"><table style=\"width:100%\"><tr><td id=\"cl18\">Right one"
         "</td><td id=\"cl19\">Right two col</td></tr></table></div>";
}

std::string SmallTextLines() {
  return "<p class=\"MsoNormal\" id=\"c1\">Mit freundlichen Gr\u00fc\u00dfen</p><p class=\"MsoNormal\"><b><span "
         "id=\"c2\" style=\"font-size:10pt\">Jana Weber</span></b></p><p class=\"MsoNormal\"><span id=\"c3\" "
         "style=\"font-size:9pt\">Kundenservice</span></p><p class=\"MsoNormal\"><span id=\"c4\" "
         "style=\"font-size:9pt\">Leinenhaus Kassel GmbH</span></p><p class=\"MsoNormal\" id=\"c5\">After the "
         "signature</p><div><font size=\"1\" id=\"c6\">Legacy one</font><br><font size=\"1\" id=\"c7\">Second "
         "legacy</font>\n<br><br>\n<font size=\"2\" id=\"c8\">Third legacy</font></div><div id=\"c9\">Below the "
         "legacy lines</div><table cellpadding=\"0\" cellspacing=\"0\"><tr><td><font size=\"1\" id=\"c10\">Cell "
         "one</font><br><font size=\"1\" id=\"c11\">Next cell line</font> </td><td>x</td></tr><tr><td><span "
         "id=\"c12\" style=\"font-size:10px\">Small row</span>\n</td><td>y</td></tr></table><div id=\"c13\">Under "
         "the cell</div><div><span style=\"font-size:24px\"><span id=\"c14\" style=\"font-size:10px\">Tall box</span>"
         "</span></div><table cellpadding=\"0\" cellspacing=\"0\"><tr><td><span id=\"c15\" style=\"font-size:10px\">"
         "Single cell</span></td></tr></table><div><div id=\"c16\">Inner block</div><span id=\"c17\" "
         "style=\"font-size:10px\">Anonymous after</span></div><div id=\"c18\">End marker</div><div><span "
         "style=\"margin:0 6px\"><span id=\"c19\" style=\"font-size:10px\">Margin box</span></span></div><div><span "
         "style=\"padding:0 6px\"><span id=\"c20\" style=\"font-size:10px\">Padded box</span></span></div><div "
         "id=\"c21\">Last marker</div>";
}

// Button tables in padded wrapper cells inside a layout table's cell, labels of 14 and 16 px.
std::string WrapperCellButtons() {
  std::string body = "<table style=\"width:580px\" cellpadding=\"0\" cellspacing=\"0\"><tr><td><p id=\"c1\">Top</p>";
  int id = 2;
  for (const char* size : {"14", "16"}) {
    const std::string l = std::to_string(id++), u = std::to_string(id++);
    body += "<table width=\"100%\" border=\"0\" cellpadding=\"0\" cellspacing=\"0\"><tr><td "
            "style=\"width:100%\" align=\"center\" valign=\"top\"><table class=\"button\" width=\"100%\" "
            "border=\"0\" cellpadding=\"0\" cellspacing=\"0\"><tr><td align=\"center\" style=\"padding:10px "
            "20px\"><table style=\"width:inherit;border-radius:3px;border-spacing:0;background-color:#4a7c3a;"
            "border:none\" border=\"0\" cellpadding=\"0\" cellspacing=\"0\" bgcolor=\"#4a7c3a\"><tr><td "
            "style=\"padding:10px 15px\" align=\"center\"><a id=\"c" + l + "\" href=\"#\" style=\"color:#fff;"
            "font-size:" + size + "px;font-weight:bold;text-decoration:none\">Sign up at " + size + " px</a>"
            "</td></tr></table></td></tr></table></td></tr></table><p id=\"c" + u + "\">Under the " + size +
            " px button</p>";
  }
  return body + "</td></tr></table>";
}

// Pictures aligned to a side, with and without hspace or a sheet's margin, beside text and in a
// cell before another, and an inline picture with hspace.
std::string SideAlignedPictures() {
  const std::string gif = "data:image/gif;base64,R0lGODlhAQABAIAAAP///wAAACH5BAEAAAAALAAAAAABAAEAAAICRAEAOw==";
  const auto img = [&](const std::string& AAttrs) {
    return "<img src=\"" + gif + "\" width=\"50\" height=\"50\" " + AAttrs + ">";
  };
  const std::string words = " beside the picture, and then more words that wrap onto a second line</span></p>";
  return "<p>" + img("align=\"left\"") + "<span id=\"c1\">Left picture" + words +
         "<p>" + img("align=\"RIGHT\"") + "<span id=\"c2\">Right picture, and a few words" + words + "<p>" +
         img("align=\"left\" hspace=\"10\"") + "<span id=\"c3\">Spaced picture" + words + "<p>" +
         img("align=\"left\" style=\"margin:0\"") + "<span id=\"c4\">Unmargined picture" + words + "<p>" +
         img("hspace=\"4\"") + "<span id=\"c5\">Inline picture</span></p><table style=\"clear:both\"><tr><td>" +
         img("align=\"left\"") + "</td><td id=\"c6\">Cell after the picture</td></tr></table>";
}

// Each case is a fault once seen on real mail; the ids name the texts whose first line is compared.
std::vector<TCase> Cases() {
  return {
      // A div's align attribute centres or pushes its blocks only while no declaration replaces
      // it: a rule's plain text-align, even of the same value, aligns the lines alone.
      {"div align replaced by a rule", "body{margin:0;font-family:Arial;font-size:16px} div{text-align:center} "
       ".l{text-align:left}",
       "<div align=\"center\"><p id=\"c1\" class=\"l\" style=\"width:200px;margin:0\">Set width paragraph</p></div>"
       "<div align=\"center\"><div id=\"c2\" class=\"l\" style=\"width:200px\">Set width block</div></div>"
       "<div align=\"right\"><div id=\"c3\" class=\"l\" style=\"width:200px\">Pushed right no more</div></div>"
       "<div align=\"center\" style=\"text-align:left\"><div id=\"c4\" style=\"width:200px\">Style attribute"
       "</div></div><div align=\"center\" class=\"l\"><div id=\"c5\" style=\"width:200px\">Text of the block"
       "</div></div>"},
      // A floated picture that will not load keeps the box of its size attributes, with or without
      // alternative text, also in a cell: the text beside it and the blocks below stay put.
      {"floated broken picture keeps its set box", "body{margin:8px;font-family:Arial;font-size:16px}",
       "<img style=\"float:left\" width=\"60\" height=\"90\" src=\"missing.png\" alt=\"x\"><p id=\"c1\">"
       "Beside the alt float</p><div id=\"c2\" style=\"clear:both\">After the first clear</div>"
       "<img align=\"left\" width=\"60\" height=\"90\" src=\"missing.png\"><p id=\"c3\">Beside the plain "
       "float</p><div id=\"c4\" style=\"clear:both\">After the second clear</div><table><tr><td><img "
       "align=\"left\" width=\"60\" height=\"90\" src=\"missing.png\" alt=\"z\">Cell text</td></tr></table>"
       "<p id=\"c5\">After the table</p>"},
      // A table of a percentage width with a side margin in a wrapper of a set width: the
      // percentage is of the wrapper's width, the margin comes on top.
      {"percentage table beside its margin in a set-width wrapper", "body{margin:0;font-family:Arial;font-size:16px} "
       ".s{width:90%;margin-left:15px;border-collapse:collapse} .s td{border:1px solid #999}",
       "<div style=\"width:500px\"><table class=\"s\"><tr><td id=\"c1\">One</td><td id=\"c2\" "
       "style=\"text-align:right\">Two</td></tr></table></div>"},
      // A one-column table of automatic width in a wider wrapper or table keeps shrinking to its
      // cell (a width attribute, or its paragraphs): the wrapper only caps it. The right-aligned
      // text ends at the cell's edge, not the wrapper's.
      {"auto table of one column under a cap", "body{margin:0;font-family:Arial;font-size:16px} p{margin:0 0 10px}",
       "<div style=\"width:420px\"><table cellpadding=\"0\" cellspacing=\"0\"><tr><td width=\"355\"><p id=\"c1\">"
       "Invoice left</p><p id=\"c2\" style=\"text-align:right\">Invoice right</p></td></tr></table></div>"
       "<div style=\"width:420px\"><table><tr><td><p id=\"c3\">Shrinks to this</p><p id=\"c4\" "
       "style=\"text-align:right\">end</p></td></tr></table></div>"
       // The same inside the only cell of a wider table, and beside a column of another table.
       "<table cellpadding=\"0\" cellspacing=\"0\" style=\"width:420px\"><tr><td><table cellpadding=\"0\" "
       "cellspacing=\"0\"><tr><td width=\"355\"><h1 id=\"c5\" style=\"text-align:right;font-size:24px;margin:0 0 "
       "10px\">Invoice: <span>2NV6</span></h1></td></tr></table></td></tr></table>"
       "<table cellpadding=\"0\" cellspacing=\"0\" width=\"600\"><tr><td style=\"width:180px\">Side</td><td>"
       "<table cellpadding=\"0\" cellspacing=\"0\" width=\"100%\"><tr><td style=\"padding:0 14px 0 30px\">"
       "<table cellpadding=\"0\" cellspacing=\"0\"><tr><td width=\"355\"><h1 id=\"c6\" style=\"text-align:right;"
       "font-size:24px;margin:0\">Receipt: <span>7XQ2</span></h1><h2 id=\"c7\" style=\"text-align:right;"
       "font-size:17px;margin:0\">05/16/2013</h2></td></tr></table></td></tr></table></td></tr></table>"},
      // The first family of the list is not installed: the next one is used, not fontconfig's stand-in.
      {"font fallback", "body{margin:0} p{margin:0 0 8px 0}",
       "<p id=\"c1\" style=\"font-family:'Nunito Sans',Helvetica,Arial,sans-serif\">Thanks for signing up today</p>"
       "<p id=\"c2\" style=\"font-family:Lato,Arial,sans-serif;font-size:18px\">Your account is ready to use now</p>"
       "<p id=\"c3\" style=\"font-family:'No Such Face',sans-serif;font-size:14px\">A generic family at the end</p>"
       "<p id=\"c4\" style=\"font-family:'Josefin Sans',Georgia,serif\">Serif after two missing families</p>"},
      // A descendant rule reaches a div in a padded cell of a nested table.
      {"descendant rule in a nested cell", "body{margin:0} .bodyContent div{font-family:Arial;font-size:20px;color:#333}",
       "<table width=\"600\" cellpadding=\"0\" cellspacing=\"0\"><tr><td class=\"bodyContent\" style=\"padding:20px\">"
       "<table width=\"100%\" cellpadding=\"0\" cellspacing=\"0\"><tr><td style=\"padding:10px\">"
       "<div id=\"c1\">Nested div text here</div><p id=\"c2\" style=\"font-family:Arial\">A plain paragraph</p>"
       "</td></tr></table></td></tr></table>"},
      // Rows as tall as their paddings and a line of line-height 1, and an inline-block button in
      // a shrink-to-fit cell: the text keeps the paddings.
      {"padded rows and a button", "body{margin:0;font-family:Arial;font-size:15px}",
       "<table border=\"0\" cellpadding=\"0\" cellspacing=\"0\" style=\"width:100%\"><tr>"
       "<td style=\"padding:10px 25px\"><div id=\"c1\" style=\"line-height:1\">First row</div></td></tr>"
       "<tr><td align=\"left\" style=\"font-size:0px;padding:10px 25px\"><table border=\"0\" cellpadding=\"0\" cellspacing=\"0\" "
       "style=\"border-collapse:separate;line-height:100%\"><tr><td align=\"center\" bgcolor=\"#000000\" "
       "valign=\"middle\"><a id=\"c2\" href=\"#\" style=\"display:inline-block;background:#000000;color:#ffffff;"
       "font-size:13px;font-weight:700;line-height:120%;margin:0;text-decoration:none;padding:10px 22px\">"
       "Shop now</a></td></tr></table></td></tr>"
       "<tr><td style=\"padding:10px 25px\"><div id=\"c3\" style=\"line-height:1\">After the button</div></td></tr>"
       "</table>"},
      // Builder columns in a centred wrapper of max-width 540 that fills a cell padded by 30 on
      // each side: the columns are a third of 540 wide.
      {"columns in a padded cell", "body{margin:0;font-family:Arial;font-size:18px} .col{width:33.33%}",
       "<div style=\"margin:0 auto;max-width:600px\"><table align=\"center\" border=\"0\" cellpadding=\"0\" "
       "cellspacing=\"0\" style=\"width:100%\"><tr><td style=\"font-size:0px;padding:40px 30px 20px 30px;"
       "text-align:center\"><div style=\"margin:0px auto;max-width:540px\"><table align=\"center\" border=\"0\" "
       "cellpadding=\"0\" cellspacing=\"0\" style=\"width:100%\"><tr><td style=\"font-size:0px;padding:20px 0;"
       "text-align:center\">"
       "<div class=\"col\" style=\"font-size:0px;text-align:left;display:inline-block;vertical-align:top\">"
       "<div id=\"c1\" style=\"font-size:18px;line-height:1\">About</div></div>"
       "<div class=\"col\" style=\"font-size:0px;text-align:left;display:inline-block;vertical-align:top\">"
       "<div id=\"c2\" style=\"font-size:18px;line-height:1\">Contact Info</div></div>"
       "<div class=\"col\" style=\"font-size:0px;text-align:left;display:inline-block;vertical-align:top\">"
       "<div id=\"c3\" style=\"font-size:18px;line-height:1\">Useful Links</div></div>"
       "</td></tr></table></div></td></tr></table></div>"},
      // Text beside a float keeps off its margin.
      {"float margin", "body{margin:0;font-family:Arial}",
       "<div style=\"float:left;width:100px;height:50px;margin-right:10px;background:#ccc\"></div>"
       "<div id=\"c1\">Text beside the float</div>"
       "<div style=\"float:right;width:120px;height:50px;margin-left:16px;background:#ccc\"></div>"
       "<div id=\"c2\" style=\"clear:left;text-align:right\">Right of it the other float</div>"},
      // A lone image in a full-width table whose cell is padded: the padding lies inside the
      // column's percentage width, so the next column starts at half the table, in a fixed
      // table, an auto table and two inline-block columns.
      {"padded image wrapper in a percentage column", "body{margin:0;font-family:Arial;font-size:14px}",
       [] {
         const std::string image = "<table border=\"0\" cellpadding=\"0\" cellspacing=\"0\" width=\"100%\"><tr>"
                                   "<td style=\"padding:0 10px 0 0\"><img src=\"missing.jpg\" width=\"270\" "
                                   "height=\"20\" style=\"display:block\"></td></tr></table>";
         std::string body;
         for (const char* layout : {"table-layout:fixed", "table-layout:auto"})
           body += std::string("<table cellpadding=\"0\" cellspacing=\"0\" style=\"width:600px;") + layout +
                   "\"><tr><td style=\"width:50%\">" + image + "</td><td valign=\"top\" style=\"width:50%\" id=\"c" +
                   layout[13] + "\">Beside the picture " + layout + "</td></tr></table>";
         const std::string column = "<div style=\"font-size:0;text-align:left;display:inline-block;"
                                    "vertical-align:top;width:100%;max-width:50%\">";
         return body + "<div style=\"max-width:600px\"><table cellpadding=\"0\" cellspacing=\"0\" "
                       "style=\"width:100%\"><tr><td style=\"font-size:0;padding:10px 20px\">" + column + image +
                "</div>" + column + "<table cellpadding=\"0\" cellspacing=\"0\" width=\"100%\"><tr><td "
                "style=\"padding-left:10px\"><div id=\"c3\" style=\"font-size:14px\">In the second column"
                "</div></td></tr></table></div></td></tr></table></div>";
       }()},
      // Rules that reach a list through a boxed card in a cell: no markers, no indent, the items'
      // margins and the card's centring all hold in the cell's laid-out copy.
      {"list rules inside a boxed card",
       "body{margin:0;font-family:Arial;font-size:15px} .card{border:1px solid #ccc;padding:24px 16px;"
       "text-align:center} .card ul{padding:0;margin:0;list-style:none} .card ul li{margin:0 0 8px 0}",
       "<table width=\"400\" cellpadding=\"0\" cellspacing=\"0\"><tr><td style=\"padding:0\"><div class=\"card\"><ul>"
       "<li id=\"c1\">Single Domain</li><li id=\"c2\">Ten GB of disk space</li></ul></div></td></tr></table>"},
      // An inline block with a border and side paddings in a cell of a table of two rows: its text
      // starts inside them, and its top and bottom sides (border, padding, margin) raise the line
      // box, the next row below it.
      {"bordered inline block in a cell",
       "body{margin:0;font-family:Arial;font-size:15px} .tag{display:inline-block;font-size:20px;"
       "border:2px solid #000;padding:0 10px}",
       "<table width=\"300\" cellpadding=\"0\" cellspacing=\"0\"><tr><td style=\"padding:20px 30px 0 30px\">"
       "<div style=\"line-height:1\"><span class=\"tag\" id=\"c1\">$100.00</span></div></td></tr>"
       "<tr><td style=\"padding:0 30px\"><div id=\"c2\">Young Woman Dress</div></td></tr>"
       "<tr><td style=\"padding:0 30px\"><div style=\"line-height:1\"><span class=\"tag\" id=\"c3\" "
       "style=\"padding:4px 10px;margin-bottom:10px\">$80.00</span></div></td></tr>"
       "<tr><td style=\"padding:0 30px\"><div id=\"c4\">Summer Shirt</div></td></tr></table>"},
      // Rules through the class of an outer cell give the key column of a nested table its width
      // and every nested cell its paddings.
      {"nested key and value table",
       "body{margin:0;font-family:Arial;font-size:15px} .meta td{padding:6px 0;font-size:13px;vertical-align:top}"
       " .meta .k{width:100px}",
       "<table width=\"500\" cellpadding=\"0\" cellspacing=\"0\"><tr><td>Intro line</td></tr><tr><td class=\"meta\" "
       "style=\"padding:10px 25px\"><table cellpadding=\"0\" cellspacing=\"0\" width=\"100%\" style=\"font-size:13px\">"
       "<tr><td class=\"k\">When</td><td id=\"c1\">Mar 14, 2026</td></tr><tr><td class=\"k\">From IP</td>"
       "<td id=\"c2\">198.51.100.42</td></tr></table></td></tr></table>"},
      // Rows of eight and of three fixed-width items in flex containers without a box: the items
      // stand side by side on one line, the next row below.
      {"flex rows of block items", "body{margin:0;font-family:Arial;font-size:15px} .row>div{width:60px}",
       [] {
         std::string body = "<div class=\"row\" style=\"display:flex\">";
         for (int i = 0; i < 8; ++i) body += "<div id=\"c" + std::to_string(i) + "\">I" + std::to_string(i) + "</div>";
         body += "</div><div class=\"row\" style=\"display:flex\">";
         for (int i = 0; i < 3; ++i) body += "<div id=\"cj" + std::to_string(i) + "\">J" + std::to_string(i) + "</div>";
         return body + "</div>";
       }()},
      // A grid of two fixed columns: the items of its first row stand in their columns.
      {"grid columns", "body{margin:0;font-family:Arial;font-size:15px}",
       "<div style=\"display:grid;grid-template-columns:200px 250px\"><div id=\"c1\">Cell A</div>"
       "<div id=\"c2\">Cell B</div><div>Cell C</div><div>Cell D</div></div>"},
      // Every paragraph of a long cell stays, and the text after its nested table; template
      // placeholders with a colon are text, not a leaked style sheet.
      {"long cell and placeholders",
       "body{margin:0;font-family:Arial;font-size:14px} p{margin:0 0 10px 0} h3{margin:0 0 6px 0;font-size:16px}",
       LongCell() + "<p id=\"c99\">{{inviter}} with {{team}} has invited you to get started:</p>"},
      // Letter spacing follows every letter, the spaces and the last letter of a line too; an em
      // of it is the element's font size.
      {"letter spacing", "body{margin:0;font-family:Arial}",
       "<div id=\"c1\" style=\"letter-spacing:1px;text-transform:uppercase;font-size:12px\">Feb 18, 2026 &middot; "
       "Business</div><div id=\"c2\" style=\"letter-spacing:3px\">Posted on the day</div>"
       "<table cellpadding=\"0\" cellspacing=\"0\"><tr><td id=\"c3\" style=\"letter-spacing:2px\">In a "
       "shrink-to-fit cell</td></tr></table>"
       "<div id=\"c4\" style=\"font-size:12px;letter-spacing:0.16em;text-transform:uppercase\">In ems of its "
       "own size</div><div style=\"font-size:20px\"><span id=\"c5\" style=\"font-size:38px;letter-spacing:"
       "-0.025em\">Tighter by a fortieth</span></div>"},
      // Side paddings and margins of inline boxes: a right-aligned, a left-aligned and a centred
      // row of links, and padded inline text in a paragraph and in a cell.
      {"inline box sides", "body{margin:0;font-family:Arial;font-size:16px} .nav a{padding:0 6px;font-size:13px}",
       "<div class=\"nav\" style=\"text-align:right;font-size:13px\"><a id=\"c1\" href=\"#\">Home</a><a id=\"c2\" "
       "href=\"#\">About</a><a id=\"c3\" href=\"#\">Works</a></div>"
       "<div class=\"nav\" style=\"font-size:13px\"><a id=\"c4\" href=\"#\">Blog</a><a id=\"c5\" href=\"#\">"
       "Shop</a></div><table width=\"100%\" cellpadding=\"0\" cellspacing=\"0\"><tr><td class=\"nav\" "
       "align=\"center\"><div style=\"font-size:13px\"><a id=\"c6\" href=\"#\">News</a><a id=\"c7\" href=\"#\">"
       "Team</a><a href=\"#\">Jobs</a></div></td></tr></table>"
       "<div>Use<span id=\"c8\" style=\"padding:0 10px;margin-left:4px\">bar</span><span id=\"c9\">end</span></div>"
       "<table cellpadding=\"0\" cellspacing=\"0\"><tr><td>See<span id=\"ca\" style=\"padding:0 10px\">baz"
       "</span><span id=\"cb\">off</span></td></tr></table>"},
      // Inline-block columns of percentage widths in a centred cell: the line of them is centred,
      // two of them and a lone one.
      {"centred percentage columns", "body{margin:0;font-family:Arial;font-size:16px} .c30{width:30%!important;"
       "max-width:30%} .c40{width:40%!important;max-width:40%}",
       [] {
         const std::string open = "<div style=\"margin:0 auto;max-width:600px\"><table align=\"center\" border=\"0\" "
                                  "cellpadding=\"0\" cellspacing=\"0\" style=\"width:100%\"><tr><td style=\"font-size:0px;"
                                  "padding:20px 0;text-align:center\">";
         const std::string close = "</td></tr></table></div>";
         const std::string col = "style=\"font-size:0px;text-align:left;display:inline-block;vertical-align:top;"
                                 "width:100%\"><div style=\"font-size:16px\" id=\"c";
         return open + "<div class=\"c30\" " + col + "1\">Left column</div></div><div class=\"c30\" " + col +
                "2\">Right column</div></div>" + close + open + "<div class=\"c40\" " + col +
                "3\">Alone in the middle</div></div>" + close;
       }()},
      // Borders take room: the border attribute frames the table and each cell, and a style
      // sheet's cell and table borders lie between the cells' edges and their text.
      {"table and cell borders", "body{margin:0;font-family:Arial;font-size:16px} .b td{border:1px solid #999}",
       "<table border=\"1\" cellpadding=\"4\" width=\"300\"><tr><td id=\"c1\">theta</td><td>iota</td></tr>"
       "<tr><td id=\"c2\">kappa</td><td>lambda</td></tr></table>"
       "<table class=\"b\" style=\"border:2px solid #000\" cellspacing=\"0\" cellpadding=\"0\" width=\"300\"><tr>"
       "<td id=\"c3\">zeta</td><td>eta</td></tr></table><div id=\"c4\">after the tables</div>"},
      // Upper case takes the full mappings (ß to SS, ligatures to their letters), lower case the
      // final sigma, capitalize the one-to-one title case: the text after each transformed one
      // starts where the transformed text ends.
      {"full case mappings of text-transform", "body{margin:0;font-family:Arial;font-size:16px}",
       "<div><span style=\"text-transform:uppercase\">straße maß groß</span> <span id=\"c1\">one</span></div>"
       "<div><span style=\"text-transform:uppercase\">ﬁne ﬂow ﬀ ŉ "
       "ǰ</span> <span id=\"c2\">two</span></div><div><span style=\"text-transform:lowercase\">ΟΔΟΣ "
       "ΣΟΦΟΣ ΑΣ ΜΑΣ ΤΟΥΣ</span> <span id=\"c3\">three</span></div><div><span style=\"text-transform:"
       "capitalize\">ǆx ǆa ǆe ßa ﬁne</span> <span id=\"c4\">four</span></div>"
       "<table cellpadding=\"0\" cellspacing=\"0\"><tr><td style=\"text-transform:uppercase;font-weight:bold\">"
       "weiße straße</td><td id=\"c5\">five</td></tr></table><div><span style=\"text-transform:capitalize\">日本a "
       "中国a 한국a 東京e 大阪o</span> <span id=\"c6\">six</span></div>"},
      // CJK text breaks between its characters but not before closing punctuation (also across an
      // element's edge) nor after opening punctuation; keep-all breaks at spaces and punctuation only,
      // break-all keeps those rules; the lines take the height of the CJK fallback face.
      {"CJK line breaking", "body{margin:0;font-family:Arial;font-size:16px} div{width:160px}",
       "<div id=\"c1\">甲乙丙丁戊己庚辛壬癸。春夏秋冬東西南北上下</div><div id=\"c2\">一二三四五六七八九「十一二三四五"
       "六七八九十</div><div id=\"c3\">一二三四五六七Hello」、山川海空雨雪風花月星</div><div>金木水火土日天地人心<b>。"
       "</b><span id=\"c4\">鉄銅</span></div><div id=\"c5\" style=\"word-break:keep-all\">大小高低長短新古強弱一二三四"
       "五，六七八九十</div><div id=\"c6\" style=\"word-break:keep-all\">한국어 텍스트는 공백에서만 줄바꿈됩니다</div>"
       "<div id=\"c7\" style=\"word-break:break-all\">赤青黄白黒紫緑茶灰銀）朝昼夜今昨明年週時分</div><div id=\"c8\">"
       "こんにちは、お元気ですか。ご注文ありがとうございます。</div>"},
      // A zero width space is a break opportunity, on a line and for a cell's min-content width;
      // CJK text in a cell is as narrow as its widest piece between break opportunities, and the
      // legacy word-break:break-word lets a long word's pieces narrow a cell as overflow-wrap:anywhere.
      {"zero width spaces, CJK and break-word in narrow cells", "body{margin:0;font-family:Arial;font-size:16px}",
       "<div id=\"c1\" style=\"width:120px\">abcdefghij&#8203;klmnopqrstu&#8203;vwxyz</div>"
       "<table style=\"width:200px\"><tr><td id=\"c2\">abc&#8203;defghijklmn&#8203;opqrstuvwxyz</td><td id=\"c3\">"
       "xxxxxxxxxxxx</td></tr></table><table style=\"width:200px\"><tr><td id=\"c4\">金木水火土日天地人心。甲乙丙丁戊"
       "</td><td id=\"c5\">yyyyyyyyyyyyyyyyyyyy</td></tr></table><table style=\"width:200px\"><tr><td id=\"c6\">"
       "「春夏」秋冬東西南北上下</td><td id=\"c7\">zzzzzzzzzzzzzzzzzzzz</td></tr></table><table style=\"width:200px\">"
       "<tr><td id=\"c8\" style=\"word-break:break-word\">https://www.example.com/path/to/some/page.html</td>"
       "<td id=\"c9\">wwwwwwwwwwww</td></tr></table>"},
      // A line breaks after an ellipsis but not at a figure space; the
      // typographic spaces (thin, en, ideographic) are glyphs of their own width with a break after
      // them, which neither collapse nor vanish at a line's start.
      {"ellipsis, figure, thin and ideographic spaces", "body{margin:0;font-family:Arial;font-size:16px} "
       "div{width:90px}",
       "<div id=\"c1\">aaaa&#8199;bbbb&#8199;cccc&#8199;dddd</div><div id=\"c2\">eeee&#8201;ffff&#8201;gggg&#8201;"
       "hhhh</div><div id=\"c3\">iiii&#8194;jjjj&#8194;kkkk&#8194;llll</div><div id=\"c4\">mmmm…nnnn…oooo…pppp</div>"
       "<div><span>　</span><span id=\"c6\">本日は</span></div>"
       "<div>今日は　<span id=\"c7\">晴れ</span></div>"},
      // Smaller text in a block of a larger font and line height: the block's strut keeps the line
      // as high as the block's own and the text on its baseline.
      {"strut of the block", "body{margin:0;font-family:Arial}",
       "<table width=\"500\" cellpadding=\"0\" cellspacing=\"0\"><tr><td style=\"font-size:0px;padding:0 0 10px 0\">"
       "<div id=\"c1\" style=\"font-size:12px\">Three stories</div></td></tr><tr><td style=\"font-size:0px;padding:0 0 "
       "6px 0\"><div style=\"font-size:24px\"><span id=\"c2\" style=\"font-size:13px\">01 systems</span></div></td>"
       "</tr><tr><td style=\"font-size:0px\"><div id=\"c3\" style=\"font-size:20px\">Rust in the kernel</div></td>"
       "</tr></table>"},
      // A line height set by a descendant rule on the text of a padded cell.
      {"line height from a descendant rule", "body{margin:0;font-family:Arial} .b div{font-size:14px;line-height:150%}",
       "<table cellpadding=\"20\" width=\"400\"><tr><td class=\"b\"><div id=\"c1\">The first block of words in "
       "the cell runs over several lines, so that the height of each line decides where the next block starts "
       "and where the text after the table goes, in both engines alike.</div><div id=\"c2\">The second block"
       "</div></td></tr></table><div id=\"c3\">Closing line</div>"},
      // A centre element around a 600 px table whose cells hold tables of their own: the table is
      // laid out from a copy of the cell's content and still stands in the middle.
      {"centred table copied out of a cell", "body{margin:0;font-family:Arial;font-size:13px}",
       "<table cellspacing=\"0\" cellpadding=\"0\" width=\"100%\"><tr><td><center><table cellpadding=\"0\" "
       "cellspacing=\"0\" width=\"600\"><tr><td style=\"padding:20px\"><table cellpadding=\"0\" cellspacing=\"0\" "
       "width=\"100%\"><tr><td id=\"c1\">Left of the picture</td></tr></table></td><td><table cellspacing=\"0\" "
       "cellpadding=\"0\" width=\"100%\"><tr><td><img src=\"x.gif\" width=\"174\" height=\"29\"></td></tr></table>"
       "</td></tr></table></center></td></tr></table><div id=\"c2\">Below the table</div>"},
      // Header cells are bold.
      {"bold header cells", "body{margin:0;font-family:Arial;font-size:16px}",
       "<table width=\"500\" cellpadding=\"0\" cellspacing=\"0\"><tr><th align=\"left\" width=\"300\" id=\"c1\">Description of "
       "the item</th><th align=\"left\" id=\"c2\">Amount</th></tr><tr><td id=\"c3\">Item one</td><td>10.00</td></tr>"
       "</table>"},
      // A button whose border is its only chrome: the label sits inside the border, the next
      // block below the button's border.
      {"bordered button", "body{margin:0;font-family:Arial;font-size:16px}",
       "<div id=\"c1\">Before the button</div><a href=\"#\" id=\"c2\" style=\"display:inline-block;"
       "background:#22BC66;color:#fff;border:solid #22BC66;border-width:10px 18px;text-decoration:none\">Pay "
       "Invoice</a><div id=\"c3\">After the button</div>"},
      // A data table of two columns without a width is as wide as its content: the link texts and
      // the commands keep to one line, and a plain link in a framed cell of it is text.
      {"data table of no set width",
       "body{margin:0;font-family:Arial;font-size:14px} table{border-collapse:collapse} th,td{border:1px solid #ccc;"
       "padding:4px 10px;text-align:left;vertical-align:top}",
       "<table><tr><th id=\"c1\">Command</th><th>What it does</th></tr><tr><td id=\"cw2\">tool info FILE</td><td>"
       "<a href=\"#\" id=\"cw3\">Version, page count, encryption, title, author, archive level</a></td></tr>"
       "<tr><td id=\"cw4\">tool render FILE PAGE IMAGE DPI</td><td><a href=\"#\" id=\"cw5\">one page as an image"
       "</a></td></tr></table>"},
      // Numbered steps whose badge is an absolutely positioned inline element: it is a block out of
      // the flow, so the step's text starts at the box's padding, and each badge stands by its
      // offsets in the padding box of its own step (a span shown as a block, or a div), not at
      // the first step's top; one badge keeps to the right edge.
      {"badges positioned in their steps", "body{margin:0;font-family:Arial;font-size:14px} p{margin:0 0 10px}",
       [] {
         const std::string badge = "width:24px;height:24px;border-radius:12px;background:#3a7;color:#fff;"
                                   "text-align:center";
         std::string body = "<div style=\"width:500px;padding:20px\"><p id=\"c1\">Before the steps</p>";
         const char* steps[] = {"Open the mail app and sign in with your account name.",
                                "Choose the settings page and then the security tab.",
                                "Enter the code we sent you and press confirm."};
         for (int k = 0; k < 3; ++k) {
           const std::string n = std::to_string(k + 1);
           body += "<span style=\"display:block;position:relative;padding-left:36px;margin-bottom:14px\"><b id=\"cb" +
                   n + "\" style=\"position:absolute;left:0;top:0;" + badge + "\">" + n + "</b><span id=\"ct" + n +
                   "\">" + steps[k] + "</span></span>";
         }
         for (const char* n : {"X", "Z"})
           body += std::string("<div style=\"position:relative;padding-left:40px;margin-bottom:10px\"><span id=\"cd") +
                   n + "\" style=\"position:absolute;left:0;top:2px;width:28px;height:28px;background:#37a\">" + n +
                   "</span>Step " + n + " in a div box with its badge two pixels down.</div>";
         body += "<span style=\"display:block;position:relative;padding-right:40px;margin-bottom:14px\"><b id=\"cr1\" "
                 "style=\"position:absolute;right:0;top:0;width:24px;height:24px;background:#3a7\">K9</b><span "
                 "id=\"cr2\">A step whose badge stands at the right edge.</span></span>";
         return body + "<p id=\"c2\">After the steps</p></div>";
       }()},
      // An absolute badge does not make its step's text block-level: the padded, filled step keeps
      // its paddings, so the steps and the paragraph after them stand where they would without it.
      {"padded filled steps around their badges",
       "body{margin:0;font-family:Arial} .st{display:block;margin:0 0 12px;padding:12px 14px 12px 52px;"
       "background:#f5f9fc;position:relative;font-size:14px;line-height:21px} .st b{position:absolute;left:14px;"
       "top:11px;width:26px;height:26px;background:#0062a8;color:#fff;font-size:13px}",
       "<div style=\"width:560px;padding:20px 32px\"><h2 id=\"c1\" style=\"margin:0 0 14px\">Check</h2>"
       "<span class=\"st\"><b>1</b>Check your data and that of your co-insured in the portal "
       "right now.</span><span class=\"st\"><b>2</b>Want to change something? You can "
       "change your cover until the end of January.</span><span class=\"st\"><b>3</b>"
       "Download the app.</span><p id=\"c2\">After the steps.</p></div>"},
      // Super and sub text is smaller and stands off the baseline, and its line grows to hold it
      // (below the line too for sub): in a list item, under a set line height (there only its left
      // and width: chromium gives the text's top, not its line box's), nested in a span of its own
      // size, and by vertical-align alone in a larger line. Under line-height 0 the line keeps its
      // height.
      {"super and sub text",
       "body{margin:0;font:16px Arial} p{margin:0} ul{margin:0}",
       "<ul><li id=\"c1\">Le 1<sup id=\"c2\">er</sup> rappel de votre rendez-vous</li></ul>"
       "<p id=\"c3\">Below the list</p><p id=\"c4\" style=\"line-height:21px\">Brand<sup id=\"cl5\">&reg;</sup> "
       "name with a mark</p><p id=\"c6\">Below the mark</p><p id=\"c7\">Formula H<sub id=\"c8\">2</sub>O "
       "molecule</p><p id=\"c9\">Below the formula</p><p id=\"c10\" style=\"font-size:30px\">Big<span "
       "id=\"c11\" style=\"vertical-align:super\">raised span</span> and<sup><span id=\"c12\" "
       "style=\"font-size:16px\">nested</span></sup> low<span id=\"c13\" style=\"vertical-align:sub\">dropped"
       "</span></p><p id=\"c14\">Below the big line</p><p id=\"c15\">Zero line mark<sup id=\"c16\" "
       "style=\"line-height:0\">TM</sup> here</p><p id=\"c17\">Below the zero line</p>"},
      // A relatively positioned inline element of inline content stays on its line, as the sup and
      // sub of a normalising sheet do, and its offset moves its text but not the line.
      {"relatively positioned inline text",
       "body{margin:0;font:16px Arial} p{margin:0} sup{font-size:75%;line-height:0;position:relative;"
       "vertical-align:baseline;top:-.5em}",
       "<p id=\"c1\">Relative span <span id=\"c2\" style=\"position:relative;top:-5px\">moved text</span> after"
       "</p><p id=\"c3\">Below the span</p><p id=\"c4\">Normalised mark<sup id=\"cl5\">TM</sup> in a line</p>"
       "<p id=\"c6\">Below the mark</p>"},
      // A table that collapses its borders and has one of its own: the outer line is the wider of
      // the table's and the cells' border, once, and the cells keep their 1 px padding; the same in
      // a table of two columns, with a thicker top than bottom, and under a head or a caption,
      // where the table is as wide as its cell with the whole outer lines (no word wraps).
      {"collapsed table's own border", "body{margin:8px;font-family:Arial;font-size:14px;line-height:20px} "
       "table{border-collapse:collapse} p{margin:0} .k td{border:1px solid #999} .w td{border:4px solid #999}",
       "<p id=\"c1\">Before</p><table style=\"border:1px solid #ccc\"><tr><td id=\"c2\">Table alone</td></tr><tr>"
       "<td id=\"c3\">Second row</td></tr></table><p id=\"c4\">After one</p><table class=\"k\" style=\"border:1px "
       "solid #ccc\"><tr><td id=\"c5\">Equal lines</td></tr><tr><td id=\"c6\">Equal second</td></tr></table>"
       "<p id=\"c7\">After two</p><table class=\"k\" style=\"border:3px solid #ccc\"><tr><td id=\"c8\">Wider "
       "table</td></tr><tr><td id=\"c9\">Wider second</td></tr></table><p id=\"c10\">After three</p><table "
       "class=\"w\" style=\"border:1px solid #ccc\"><tr><td id=\"c11\">Wider cells</td></tr><tr><td id=\"c12\">"
       "Cells second</td></tr></table><p id=\"c13\">After four</p><table style=\"border:2px solid #ccc;"
       "width:300px\"><tr><td id=\"c14\" style=\"padding:0\">Two columns</td><td>x</td></tr><tr><td id=\"c15\" "
       "style=\"padding:0\">Columns second</td><td>y</td></tr></table><p id=\"c16\">After five</p><table "
       "style=\"border-top:5px solid #ccc;border-bottom:1px solid #ccc\"><tr><td id=\"c17\" "
       "style=\"border-bottom:3px solid #999\">Thick top</td></tr><tr><td id=\"c18\">Thin bottom</td></tr></table>"
       "<p id=\"c19\">After six</p><table style=\"border:2px solid #ccc\"><thead><tr><th id=\"c20\" "
       "style=\"border:1px solid #999\">Head words</th></tr></thead><tbody><tr><td id=\"c21\">Body words</td></tr>"
       "</tbody></table><table style=\"border:2px solid #ccc\"><caption>Caption</caption><tr><td id=\"c22\">Cell "
       "under a caption</td></tr></table><p id=\"c23\">After all</p>"},
      // A framed one-column table of rows, laid out as a box: the box's frame is the table's, the
      // rows inside do not keep off it a second time.
      {"framed table of rows", "body{margin:8px;font-family:Arial;font-size:14px;line-height:20px} p{margin:0}",
       "<p id=\"c1\">Before</p><table width=\"100%\" cellpadding=\"0\" cellspacing=\"0\" style=\"border:4px solid "
       "#e9e9e9\"><tr><td id=\"c2\" style=\"background-color:#ff9f00;padding:20px\">Warning row</td></tr><tr><td "
       "id=\"c3\" style=\"padding:20px\">Content row</td></tr></table><p id=\"c4\">After one</p><table "
       "width=\"100%\" cellpadding=\"0\" cellspacing=\"0\" style=\"border:4px solid #e9e9e9\"><tr><td id=\"c5\" "
       "style=\"padding:20px\">Plain first</td></tr><tr><td id=\"c6\" style=\"padding:20px\">Plain second</td></tr>"
       "</table><p id=\"c7\">After two</p>"},
      // Right-to-left lists: the list's indent (its padding at the start of the line) and the
      // marker stand on the right and the lines end there, with Latin words too; a padding the page
      // sets on either side stays on that side; the same under a direction from a rule, the list's
      // own attribute and in a cell.
      {"right-to-left lists", "body{margin:8px;font-family:Arial;font-size:14px;line-height:20px} p{margin:0}",
       "<div dir=\"rtl\"><p id=\"c1\">Opening words</p><ul><li id=\"c2\">First item</li><li id=\"c3\">\u05e4\u05e8"
       "\u05d9\u05d8</li></ul><ol><li id=\"c4\">Numbered step</li></ol><ul style=\"padding-right:20px;"
       "margin-right:10px\"><li id=\"c5\">Own padding</li></ul><ul style=\"padding-left:60px\"><li id=\"c6\">Left "
       "padding kept</li></ul><ul style=\"list-style-position:inside\"><li id=\"c7\">Inside marker</li></ul></div>"
       "<div style=\"direction:rtl\"><ul><li id=\"c9\">Styled direction</li></ul></div><ul dir=\"rtl\"><li "
       "id=\"c10\">Own attribute</li></ul><table "
       "width=\"400\" dir=\"rtl\"><tr><td><ul><li id=\"c11\">In a cell</li></ul><p id=\"c12\">Cell words</p></td>"
       "</tr></table>"},
      // A nested table ruled below by its border: the rule takes room under the text, and what
      // follows starts below the rule.
      {"rule under a nested table", "body{margin:0;font-family:Arial;font-size:16px}",
       "<table width=\"600\" cellpadding=\"0\" cellspacing=\"0\"><tr><td style=\"padding:10px\"><table width=\"100%\" "
       "cellpadding=\"0\" cellspacing=\"0\" style=\"border-bottom:5px solid #3399cc\"><tr><td id=\"c1\" "
       "style=\"padding:0 0 4px 0\">Header text over the rule</td></tr></table><div id=\"c2\">Text below the table"
       "</div></td></tr></table><div id=\"c3\">After all</div>"},
      // Pictures that cannot load (remote, blocked): one with alternative text is that text behind
      // the broken-image icon, its declared size dropped, inline and alone in a cell; a block
      // picture keeps its declared box.
      {"broken images", "body{margin:0;font-family:Arial;font-size:16px} p{margin:0}",
       "<p>Thanks<br><img src=\"https://img.invalid/sign.png\" alt=\"Company Name\" width=\"129\" height=\"40\">"
       " <span id=\"c1\">signed</span></p><table width=\"500\" cellpadding=\"0\" cellspacing=\"0\"><tr><td>"
       "<img src=\"https://img.invalid/logo.png\" width=\"200\" height=\"60\" alt=\"Logo\"></td></tr>"
       "<tr><td id=\"c2\">Below the logo</td></tr></table><table width=\"600\" cellpadding=\"0\" cellspacing=\"0\">"
       "<tr><td><img style=\"display:block\" src=\"https://img.invalid/hero.png\" width=\"224\" height=\"100\" "
       "alt=\"hello\"></td><td id=\"c3\" valign=\"top\">Beside the block picture</td></tr></table>"
       "<div id=\"c4\">After all</div>"},
      // A picture that cannot load, leading its cell before a nested table, is the line of its
      // alternative text; one without that text and without both sizes is the broken-image
      // icon, or nothing for a blank alt attribute.
      {"broken images without their box",
       "body{margin:0;font-family:Arial;font-size:16px} p{margin:0}",
       "<table width=\"600\" cellpadding=\"0\" cellspacing=\"0\"><tr><td valign=\"top\" width=\"300\"><a href=\"#\">"
       "<img src=\"https://img.invalid/p.gif\" width=\"120\" height=\"100\" alt=\"photo\"></a><table cellpadding=\"0\" "
       "cellspacing=\"0\" width=\"100%\"><tr><td id=\"c1\" style=\"padding:10px 0 7px\">Item one</td></tr></table>"
       "</td><td valign=\"top\" width=\"300\">Beside</td></tr></table>"
       "<div><img src=\"https://img.invalid/a.png\" width=\"100\" alt=\"\"> <span id=\"c2\">after a blank alt</span>"
       "</div><div><img src=\"https://img.invalid/b.png\" style=\"width:100px\"> <span id=\"c3\">after no alt</span>"
       "</div>"},
      // A block picture that cannot load and has no height is a block of its content: the line of
      // its alternative text, else the broken-image icon; a declared width it keeps.
      {"broken block pictures without a height", "body{margin:0;font-family:Arial;font-size:16px}",
       "<table width=\"600\" cellpadding=\"0\" cellspacing=\"0\"><tr><td><img src=\"https://img.invalid/bg.gif\" "
       "style=\"max-width:100%;display:block\"></td></tr><tr><td id=\"c1\">After the icon</td></tr></table>"
       "<table width=\"600\" cellpadding=\"0\" cellspacing=\"0\"><tr><td><img src=\"https://img.invalid/h.gif\" "
       "alt=\"A hero picture\" style=\"display:block\"></td></tr><tr><td id=\"c2\">After the alt line</td></tr>"
       "</table><table width=\"600\" cellpadding=\"0\" cellspacing=\"0\"><tr><td><img src=\"https://img.invalid/"
       "w.gif\" alt=\"A hero picture\" width=\"300\" style=\"display:block\"></td><td id=\"c3\" valign=\"top\">"
       "Beside</td></tr></table><div><img src=\"https://img.invalid/f.gif\" alt=\"Block in the flow\" "
       "style=\"display:block\"></div><div id=\"c4\">After the block in the flow</div>"},
      // A button of a set width is that wide, its label placed by its own text-align, in a cell
      // after text and in the flow; a painted one shares its line with the words after it.
      {"buttons of a set width", "body{margin:0;font-family:Arial;font-size:16px}",
       "<table width=\"400\" cellpadding=\"0\" cellspacing=\"0\"><tr><td valign=\"top\">Good news<br><div><a id=\"c1\" "
       "href=\"#\" style=\"background-color:#2b934f;color:#fff;display:inline-block;text-align:center;"
       "text-decoration:none;width:150px\">My Account</a></div><div><a id=\"c2\" href=\"#\" style=\"display:inline-block;"
       "background:#333;color:#fff;text-align:right;width:200px;padding:0 10px\">Right label</a> <span id=\"c3\">beside"
       "</span></div><div id=\"c4\">After</div></td></tr></table><div><a id=\"c5\" href=\"#\" style=\"display:"
       "inline-block;background:#333;color:#fff;text-align:center;width:200px\">In the flow</a> <span id=\"c6\">after it"
       "</span></div>"},
      // A cell that leads with a picture before a nested table keeps the text and the blocks after
      // that table.
      {"text after a table behind a lead picture", "body{margin:0;font-family:Arial;font-size:16px}",
       "<table width=\"600\" cellpadding=\"0\" cellspacing=\"0\"><tr><td valign=\"top\" width=\"300\"><a href=\"#\">"
       "<img src=\"https://img.invalid/p.gif\" width=\"120\" height=\"100\" alt=\"photo\"></a><table cellpadding=\"0\" "
       "cellspacing=\"0\" width=\"100%\"><tr><td id=\"c1\">Item one</td></tr></table><span id=\"c2\">Lorem ipsum after "
       "the table.</span><br><br><div id=\"c3\" style=\"width:90px;background:#d84a38\">Buy</div></td><td valign=\"top\" "
       "width=\"300\">Beside</td></tr></table><div id=\"c4\">Below</div>"},
      // A button alone in its cell: its label lies where it is drawn, centred in the button, not
      // across the whole box; a number badge too.
      {"button alone in a cell", "body{margin:0;font-family:Arial;font-size:16px}",
       "<table width=\"600\" cellpadding=\"0\" cellspacing=\"0\"><tr><td align=\"center\"><div><a id=\"c1\" href=\"#\" "
       "style=\"background-color:#178f8f;color:#fff;display:inline-block;font-weight:bold;padding:16px 0;text-align:center;"
       "text-decoration:none;width:200px\">Activate Account!</a></div></td></tr><tr><td><a id=\"c2\" href=\"#\" "
       "style=\"display:inline-block;background:#3bcdc3;color:#fff;width:37px;padding:9px 0;text-align:center;"
       "text-decoration:none\">7</a></td></tr></table><div id=\"c3\">After</div>"},
      // An inline-block group that does not fit the rest of a narrow line moves to the next one
      // whole, as a browser never breaks inside an atomic inline; the words after it follow it.
      {"inline-block group kept together", "body{margin:0;font-family:Arial;font-size:16px} .g{display:inline-block}",
       "<div style=\"width:220px\"><a href=\"#\">Contact Us</a> | <span class=\"g\"><a href=\"#\" id=\"c1\">Facebook</a> | "
       "<a href=\"#\">Support us</a></span> <span id=\"c2\">tail</span></div><div style=\"width:220px;text-align:center\">"
       "Lead words here <span class=\"g\" style=\"padding:0 6px\"><span id=\"c3\">one two three</span></span> and "
       "<span id=\"c4\">after</span></div><table width=\"220\" cellpadding=\"0\" cellspacing=\"0\"><tr><td>Contact "
       "Us | <span class=\"g\"><a href=\"#\" id=\"c5\">Instagram</a> | <a href=\"#\">Support us</a></span></td></tr>"
       "</table><div id=\"c6\">After all</div>"},
      // White space between two inline elements is a space between their words.
      {"space between inline elements", "body{margin:0;font-family:Arial;font-size:16px}",
       "<div><span>Alpha</span> <span id=\"c1\">beta</span></div><div><b>Gamma</b>\n<i id=\"c2\">delta</i></div>"
       "<div><span style=\"padding:0 10px\">Epsilon</span> <span id=\"c3\">zeta</span></div>"},
      // An inline-block button in a centred block stands in the middle of its line.
      {"centred inline button", "body{margin:0;font-family:Arial;font-size:16px}",
       "<table width=\"500\" cellpadding=\"0\" cellspacing=\"0\"><tr><td><div id=\"c1\">Before the button</div>"
       "<div align=\"center\"><a href=\"#\" id=\"c2\" style=\"background-color:#41CC00;border:1px solid #407429;"
       "color:#fff;display:inline-block;font-size:17px;font-weight:bold;padding:10px 0;text-align:center;"
       "text-decoration:none;width:190px\">Sign up now!</a></div><div id=\"c3\">After the button</div></td></tr>"
       "</table>"},
      // Builder columns as header cells: a short one of a heading and paragraphs keeps each block on
      // lines of its own.
      {"header cell of blocks", "body{margin:0;font-family:Arial;font-size:14px} h5{font-size:18px;margin:0} "
       "p{margin:0} th{text-align:left}",
       "<table width=\"500\" cellpadding=\"0\" cellspacing=\"0\"><tbody><tr><th width=\"100\"><table cellpadding=\"0\" cellspacing=\"0\"><tr><th><a href=\"#\"><img src=\"https://img.invalid/f.png\" alt=\"Feature\">"
       "</a></th></tr></table></th><th><table width=\"100%\" cellpadding=\"0\" cellspacing=\"0\"><tr><th><b><h5 id=\"c1\">Feature 1 Title</h5></b><p id=\"c2\">Lorem "
       "ipsum dolor sit amet, consectetur adipiscing elit.</p><p><a href=\"#\" id=\"c3\">Click Here</a></p></th></tr>"
       "</table></th></tr></tbody></table>"},
      // A footer's link group as an inline-block between separators stays on the line of the text
      // beside it, in a centred block, in a right-aligned one and in a cell, and one between plain
      // links; side paddings and margins of the items take room.
      {"inline-block link groups beside text",
       "body{margin:0;font-family:Arial;font-size:12px} .g{display:inline-block} .c{max-width:505px;margin:0 auto;"
       "text-align:center}",
       "<div class=\"c\"><a href=\"#\" id=\"c1\">Contact Us</a>&nbsp;&nbsp;|&nbsp;&nbsp;\n<span class=\"g\">\n"
       "<a href=\"#\" id=\"c2\">Facebook</a>&nbsp;&nbsp;|&nbsp;&nbsp;\n<a href=\"#\" id=\"c3\">Support</a>\n</span>"
       "\n</div><div style=\"text-align:right\">Follow: <span id=\"c4\" style=\"display:inline-block\">Item A</span> "
       "| <span id=\"c5\" style=\"display:inline-block;padding:0 8px;margin-left:5px\">Item B</span></div>"
       "<table width=\"500\" cellpadding=\"0\" cellspacing=\"0\"><tr><td>Lead <a href=\"#\" id=\"c6\" "
       "style=\"display:inline-block;margin-right:10px\">One</a><a href=\"#\" id=\"c7\" "
       "style=\"display:inline-block\">Two</a> | <span class=\"g\" id=\"c8\">end</span></td></tr></table>"
       "<div style=\"text-align:center\"><a href=\"#\">Home</a><span id=\"ca\" style=\"display:inline-block;"
       "padding:0 10px\">About us</span><a href=\"#\" id=\"cb\">Jobs</a></div>"
       "<div id=\"c9\">After the groups</div>"},
      // A full-width table of pixel columns, a spacer between two content columns: the room
      // beyond the declared 560 px goes to the columns in proportion to their widths.
      {"declared columns share the surplus", "body{margin:0;font-family:Arial;font-size:14px}",
       "<table width=\"100%\" cellpadding=\"0\" cellspacing=\"0\"><tr><td width=\"270\" valign=\"top\">"
       "<div id=\"c1\">Shipping address</div></td><td width=\"20\"></td><td width=\"270\" valign=\"top\">"
       "<div id=\"c2\">Order number</div></td></tr></table><table width=\"100%\" cellpadding=\"0\" "
       "cellspacing=\"0\"><tr><td width=\"100\"><div id=\"c3\">One</div></td><td width=\"300\"><div id=\"c4\">"
       "Two</div></td><td width=\"100\"><div id=\"c5\">Three</div></td></tr></table>"},
      // Builders stack their columns in header cells that hold tables: these are layout
      // columns of their declared widths, not the header of a data table.
      {"builder columns in header cells",
       "body{margin:0;font-family:Arial;font-size:14px} div{text-align:left;font-weight:normal}",
       "<table width=\"600\" cellpadding=\"0\" cellspacing=\"0\" border=\"0\" align=\"center\"><tr><td width=\"20\">"
       "</td><td><table width=\"100%\" border=\"0\" cellspacing=\"0\" cellpadding=\"0\"><tr><th width=\"270\" "
       "valign=\"top\" style=\"font-weight:normal\"><table width=\"100%\" cellspacing=\"0\" cellpadding=\"0\" "
       "bgcolor=\"#f4f4f4\"><tr><td width=\"20\"></td><td><div id=\"c1\">Shipping address:</div><div id=\"c2\">"
       "Jane Doe</div></td><td width=\"20\"></td></tr></table></th><th width=\"20\" style=\"font-weight:normal\">"
       "<table width=\"100%\" cellspacing=\"0\" cellpadding=\"0\"><tr><td></td></tr></table></th><th width=\"270\" "
       "valign=\"top\" style=\"font-weight:normal\"><table width=\"100%\" cellspacing=\"0\" cellpadding=\"0\" "
       "bgcolor=\"#f4f4f4\"><tr><td width=\"20\"></td><td><div id=\"c3\">Order number:</div><div id=\"c4\">"
       "A80SD99</div></td><td width=\"20\"></td></tr></table></th></tr></table></td><td width=\"20\"></td></tr>"
       "</table>"},
      // Tables of no set width are as wide as their content, within the room there is: a layout
      // table of two columns and a one-column table whose header cell holds a heading.
      {"tables as wide as their content", "body{margin:0;font-family:Arial;font-size:15px} h1{font-size:34px;"
       "font-weight:normal;margin:0}",
       "<table cellpadding=\"0\" cellspacing=\"0\" border=\"0\"><tr><td><p id=\"c1\" style=\"margin:0\">Lorem "
       "ipsum dolor sit amet, consectetur adipiscing elit</p></td><td id=\"c2\">Second cell</td></tr></table>"
       "<table><tr><th><h1 id=\"c3\">Your order has shipped!</h1></th></tr></table>"},
      // A table that a rule of the style sheet sizes through an ancestor outside its cell keeps that
      // width when the cell is laid out from its HTML: the centred heading spans the column.
      {"table sized by a descendant rule", "body{margin:0;font-family:Arial;font-size:15px} table{border-spacing:0;"
       "border-collapse:collapse} td,th{padding:0;text-align:left;vertical-align:top} h1{font-size:34px;"
       "font-weight:normal;margin:0} th.columns{padding:0 16px 16px 16px} th.columns table{width:100%} "
       ".text-center{text-align:center}",
       "<table style=\"width:580px;margin:0 auto\"><tr><td><table style=\"width:100%\"><tr><th class=\"columns\">"
       "<table><tr><th><h1 class=\"text-center\" id=\"c1\">Your order has shipped!</h1><center><img "
       "src=\"https://img.invalid/cat.png\" alt=\"Masthead Image\"></center></th></tr></table></th></tr></table>"
       "</td></tr></table>"},
      // A table of a percentage width, centred in a cell: the percentage is of the cell, taken once.
      {"percentage table in a cell", "body{margin:0;font-family:Arial;font-size:16px} td{text-align:center;"
       "vertical-align:top} .w80{width:80% !important}",
       "<table cellspacing=\"0\" cellpadding=\"0\" width=\"600\"><tr><td style=\"padding-top:15px\"><table "
       "style=\"margin:0 auto\" cellspacing=\"0\" cellpadding=\"0\" class=\"w80\"><tr><td style=\"text-align:left\">"
       "<b id=\"c1\">Shipping address:</b><br>Bob</td><td style=\"text-align:right\"><b id=\"c2\">Order: 23130</b>"
       "<br>2014-04-23</td></tr></table></td></tr></table>"},
      // The columns of a data table are as wide as their text and the cells' paddings, no wider.
      {"data table columns as wide as their text", "body{margin:0;font-family:Arial;font-size:14px} th,td{"
       "padding:4px 10px;text-align:left;vertical-align:top}",
       "<table><tr><th id=\"c1\">Command</th><th id=\"c2\">What it does</th></tr><tr><td id=\"c3\">tool info</td>"
       "<td id=\"c4\">Version, page count</td></tr><tr><td>tool render</td><td id=\"c5\">one page</td></tr></table>"},
      // Empty spacer cells are as wide as their declared width, no wider: the columns beside them
      // start where the widths put them, in a header-cell row of builder columns and in a data row.
      {"empty spacer columns", "body{margin:0;font-family:Arial;font-size:16px}",
       "<table width=\"600\" cellpadding=\"0\" cellspacing=\"0\"><tr><th width=\"25\"></th><th width=\"200\" "
       "align=\"left\" valign=\"top\" style=\"font-weight:normal\"><table cellpadding=\"0\" cellspacing=\"0\"><tr><td>"
       "<div id=\"c1\">Free shipping</div></td></tr></table></th><th valign=\"top\" style=\"font-weight:normal\">"
       "<table cellpadding=\"0\" cellspacing=\"0\"><tr><td><div id=\"c2\" style=\"text-align:left\">Free returns</div>"
       "</td></tr></table></th><th width=\"25\"></th></tr></table>"
       "<table cellpadding=\"0\" cellspacing=\"0\"><tr><td width=\"10\"></td><td id=\"c3\">Beside a spacer</td>"
       "<td></td><td id=\"c4\">After an empty cell</td></tr></table>"},
      // A table of short cells and no set width is as narrow as its text.
      {"narrow table of short cells", "body{margin:0;font-family:Arial;font-size:16px}",
       "<table cellpadding=\"0\" cellspacing=\"0\"><tr><td id=\"c1\">a1</td><td id=\"c2\">b1</td></tr></table>"
       "<table cellpadding=\"0\" cellspacing=\"0\"><tr><td id=\"c3\">one</td><td id=\"c4\">two</td><td id=\"c5\">"
       "six</td></tr></table>"},
      // Spacer tables of 100 % around a label in a right-aligned table of no set width: the label's
      // column is as wide as the label, not a nested table's floor, so the text ends where the
      // browser's does.
      {"spacer tables in a shrink-to-fit column", "body{margin:0;font-family:Arial;font-size:14px}",
       [] {
         const std::string spacer = "<table width=\"100%\" cellpadding=\"0\" cellspacing=\"0\"><tr><td height=\"3\" "
                                    "style=\"font-size:0;line-height:0\">&nbsp;</td></tr></table>";
         return "<table width=\"600\" cellpadding=\"0\" cellspacing=\"0\"><tr><td align=\"right\"><table "
                "cellpadding=\"0\" cellspacing=\"0\"><tr><td width=\"20\"></td><td>" + spacer +
                "<div id=\"c1\" style=\"text-align:right\">Subtotal:</div>" + spacer + "</td><td width=\"20\"></td>"
                "<td width=\"50\">" + spacer + "<div id=\"c2\">$112.70</div>" + spacer + "</td></tr></table></td></tr>"
                "</table>";
       }()},
      // A one-cell table that paints nothing: its default spacing lies inside its box, so its own
      // margin still collapses with the paragraphs' around it (also for a small margin, a set
      // width and a bordered cell).
      {"margins of a plain sole-cell table collapse", "body{margin:0;font:16px Arial}",
       "<p id=\"c1\">Before the tables</p><table style=\"margin:20px\"><tr><td id=\"c2\">Plain sole cell</td>"
       "</tr></table><p id=\"c3\">After the first table</p><table style=\"margin:5px\"><tr><td id=\"c4\">"
       "Small margin</td></tr></table><p id=\"c5\">After the second table</p><table style=\"margin:20px\" "
       "width=\"300\"><tr><td style=\"border:1px solid #000\" id=\"c6\">Bordered cell</td></tr></table>"
       "<p id=\"c7\">After the third table</p>"},
      // A padded, filled inline link in a cell that paints nothing is an inline box of the cell's
      // line: its side paddings take room on the line, its top and bottom ones paint round the
      // text and leave the line, and the rows after it, where they are.
      {"padded inline links keep their line", "body{margin:0;font-family:Arial;font-size:16px}",
       [] {
         const auto cell = [](const char* spacing, const char* align, int k) {
           return std::string("<table width=\"500\" cellspacing=\"") + spacing + "\" cellpadding=\"0\" border=\"0\">"
                  "<tr><td" + align + "><a href=\"https://x.test/" + std::to_string(k) + "\" id=\"c" +
                  std::to_string(k) + "\" style=\"padding:10px 20px;background:#1a73e8;color:#fff;"
                  "text-decoration:none\">Label " + std::to_string(k) + "</a></td></tr></table><p id=\"c" +
                  std::to_string(k + 1) + "\">After cell " + std::to_string(k) + "</p>";
         };
         // Through a plain font element between the cell and the link too.
         return cell("10", " align=\"right\"", 1) + cell("10", " align=\"center\"", 3) + cell("10", " align=\"left\"", 5) +
                cell("0", " align=\"right\"", 7) + "<table width=\"500\" cellpadding=\"10\"><tr><td align=\"right\">"
                "<font face=\"Arial\"><a href=\"https://x.test/9\" id=\"c9\" style=\"padding:10px 20px;"
                "background:#1a73e8;color:#fff\">In a font</a></font></td></tr></table><p id=\"c10\">After the font</p>";
       }()},
      // So is a link of a fill alone: it stays where the cell's alignment puts its text.
      {"filled inline links keep their place", "body{margin:0;font-family:Arial;font-size:16px}",
       [] {
         const auto cell = [](const char* spacing, const char* align, int k) {
           return std::string("<table width=\"500\" cellspacing=\"") + spacing + "\" cellpadding=\"0\" border=\"0\">"
                  "<tr><td" + align + "><a href=\"https://x.test/" + std::to_string(k) + "\" id=\"c" +
                  std::to_string(k) + "\" style=\"background:#1a73e8;color:#fff\">Filled " + std::to_string(k) +
                  "</a></td></tr></table><p id=\"c" + std::to_string(k + 1) + "\">After filled " +
                  std::to_string(k) + "</p>";
         };
         return cell("10", " align=\"right\"", 1) + cell("10", " align=\"center\"", 3) + cell("10", "", 5) +
                cell("0", " align=\"right\"", 7);
       }()},
      // A link shown as a block fills its cell of a set width: its label wraps inside its paddings
      // and starts where the cell's text does, centred only where the cell or the link says so.
      {"block links fill their cell of a set width", "body{margin:0;font-family:Arial;font-size:16px}",
       [] {
         const auto cell = [](int k, const char* cellAlign, const char* look, const char* label) {
           return std::string("<table cellspacing=\"0\" cellpadding=\"0\" border=\"0\"><tr><td width=\"200\"") +
                  cellAlign + "><a href=\"https://x.test/" + std::to_string(k) + "\" id=\"c" + std::to_string(k) +
                  "\" style=\"display:block;padding:12px 20px;background:#1a73e8;color:#fff;" + look + "\">" + label +
                  "</a></td></tr></table><p id=\"c" + std::to_string(k + 1) + "\">After block link " +
                  std::to_string(k) + "</p>";
         };
         return cell(1, "", "", "Confirm your email address to finish signing up") +
                cell(3, "", "text-align:center", "Download the full annual report now") +
                cell(5, " align=\"center\"", "", "Short label") +
                cell(7, "", "width:120px", "Read the article about wrapping labels");
       }()},
      // Breaks around a button in its padded wrapper cell are lines of the cell's font above and
      // below it; the break that ends the button's own line adds nothing.
      {"breaks around a button in its cell", "body{margin:0;font-family:Arial;font-size:18px}",
       [] {
         const std::string link = "<a href=\"#\" style=\"background-color:#f5774e;color:#fff;display:inline-block;"
                                  "padding:12px 0;text-align:center;text-decoration:none;width:180px\" id=\"c";
         const std::string open = "<table cellspacing=\"0\" cellpadding=\"10\" width=\"100%\"><tr>"
                                  "<td style=\"text-align:center\">";
         return "<div id=\"c0\">Before the buttons</div>" + open + "<br><div>" + link + "1\">My Order</a></div><br>"
                "</td></tr></table>" + open + "<br><br>" + link + "2\">Sign up</a><br><br></td></tr></table>"
                "<div id=\"c3\">After the buttons</div>";
       }()},
      // A lone picture with a side margin in a centred cell stays on its paragraph's line: the
      // paragraph keeps its margins below it.
      {"lone picture with a side margin in a centred cell", "body{margin:0;font-family:Arial;font-size:14px}",
       "<table width=\"100%\" cellpadding=\"0\" cellspacing=\"0\"><tr><td align=\"center\"><div><p "
       "style=\"margin-top:0\"><img src=\"https://x.example/logo.png\" alt=\"Hearth\" width=\"180\" "
       "height=\"48\" style=\"display:inline-block;height:auto;vertical-align:middle;max-width:100%;"
       "margin-right:10px\"></p></div><table width=\"400\"><tr><td id=\"c1\">Thank you for your order</td></tr>"
       "</table><p><img src=\"https://x.example/b.png\" alt=\"\" width=\"120\" height=\"40\" "
       "style=\"display:inline-block;margin:0 0 0 30px\"></p><p id=\"c2\">After the second</p></td></tr></table>"},
      // A floated phrase that opens a box before a block child is a float box as wide as its words,
      // at the top of the box's content: the block's line runs beside it.
      {"floated label before a block", "body{margin:0;font-family:Arial;font-size:14px}",
       "<p id=\"c1\">Order</p><table width=\"400\" border=\"1\" cellpadding=\"6\"><tr><td>Merino throw<ul "
       "style=\"margin:1em 0 0;padding:0;list-style:none\"><li style=\"margin:.5em 0 0;padding:0\"><strong "
       "id=\"c2\" style=\"float:left;margin-right:.25em;clear:both\">Size:</strong> <p style=\"margin:0\" "
       "id=\"c3\">130 x 170 cm</p></li></ul></td><td id=\"c4\">One</td></tr></table><div style=\"margin-top:12px\">"
       "<span style=\"float:left;margin-right:4px\" id=\"c5\">Note:</span><div id=\"c6\">Leave it with the "
       "neighbour</div></div><p id=\"c7\">Thanks</p>"},
      // A paragraph holding only a broken picture (or a block picture) collapses its margins with
      // its neighbours'; the picture's own margins and the strut's descent below it do not.
      {"picture paragraphs collapse their margins", "body{margin:0;font-family:Arial;font-size:14px}",
       "<p id=\"c1\">Top line</p><p><img src=\"https://x.example/a.png\" alt=\"Logo\" width=\"180\" "
       "height=\"48\" style=\"display:inline-block;height:auto;vertical-align:middle\"></p><h2 id=\"c2\">After "
       "the logo</h2><p><img src=\"https://x.example/b.png\" alt=\"A photo\" width=\"552\" height=\"310\" "
       "style=\"height:auto\"></p><p id=\"c3\">After the photo</p><img src=\"https://x.example/c.png\" alt=\"\" "
       "width=\"90\" height=\"30\" style=\"display:block;margin:10px 0 12px\"><p id=\"c4\">After the block</p>"
       "<div style=\"padding:6px\"><img src=\"https://x.example/d.png\" width=\"60\" height=\"60\" alt=\"\">"
       "<p style=\"margin:6px 0 0\" id=\"c5\">Below the strut</p></div><div><img src=\"https://x.example/e.png\" "
       "alt=\"Mark\" width=\"80\" height=\"20\" style=\"display:inline-block;margin:10px 0 12px\"></div>"
       "<p id=\"c6\">After own margins</p>"},
      // Inline-blocks of a few words with room above or below stand on their lines as atomic
      // inlines: between breaks in a cell, beside words and alone; their room widens the line.
      {"padded inline-blocks on their lines",
       "body{margin:0;font-family:Arial;font-size:14px} .t{padding-bottom:8px;display:inline-block}",
       "<table width=\"100%\" cellpadding=\"0\" cellspacing=\"0\"><tr><td style=\"text-align:right;"
       "padding-right:10px\"><span class=\"t\" id=\"c1\">Subtotal</span> <br><span class=\"t\" id=\"c2\">Tax</span> "
       "<br><span class=\"t\" id=\"c3\">Sum</span></td></tr></table><div>Lead <span class=\"t\" "
       "style=\"padding-top:6px\" id=\"c4\">tall pill</span> tail words</div><div id=\"c5\">Below the line</div>"
       "<div style=\"text-align:center\"><span class=\"t\" id=\"c6\">Alone</span> <br><span class=\"t\" "
       "id=\"c7\">Second</span></div><div id=\"c8\">After all</div>"},
      // A space before a break is white space at the end of its line and goes: right-aligned and
      // centred lines end at their last word, in cells and in the flow.
      {"space before a break", "body{margin:0;font-family:Arial;font-size:14px}",
       "<div style=\"text-align:right\"><span id=\"c1\">Plain words</span> <br><span id=\"c2\">Next line</span>"
       "</div><div style=\"text-align:center\">Centred words <br><span id=\"c3\">below</span></div><table "
       "width=\"100%\" cellpadding=\"0\" cellspacing=\"0\"><tr><td style=\"text-align:right\"><b id=\"c4\">In a "
       "cell</b> <br>second</td></tr></table>"},
      // Helvetica and Helvetica Neue, Arial's metric twins, have its normal line: a text block of
      // several lines in them ends where it ends in Arial, in the flow and in a cell.
      {"normal line of Arial's twins", "body{margin:0;font-size:16px} .h{font-family:Helvetica,Arial,sans-serif} "
       ".n{font-family:'Droid Sans','Helvetica Neue',Arial,sans-serif;font-size:18px}",
       "<div class=\"h\" id=\"c1\" style=\"width:300px\">Your order has shipped! To track your order or make any "
       "changes please click the button below.</div><div class=\"h\" id=\"c2\">After the first block</div>"
       "<table width=\"300\" cellpadding=\"0\" cellspacing=\"0\"><tr><td class=\"n\" id=\"c3\">We would like you to "
       "know that your order has shipped and will arrive soon.</td></tr></table><div class=\"n\" id=\"c4\">After "
       "the table</div>"},
      // The strut of a block in the flow: smaller text in a block of a larger font keeps the
      // block's line; a block of font size 0 has none.
      {"strut of the block in the flow", "body{margin:0;font-family:Arial;font-size:16px}",
       "<div style=\"font-size:24px\"><span id=\"c1\" style=\"font-size:13px\">small in big</span></div>"
       "<div id=\"c2\">next block</div><div style=\"font-size:20px\">Lead <span id=\"c3\" style=\"font-size:12px\">"
       "small words on a line that wraps inside the block, again and again, over the width of the page so that "
       "the second line holds small words alone</span></div><div id=\"c4\">after the wrapped block</div>"
       "<div style=\"font-size:0\"><span id=\"c5\" style=\"font-size:14px\">zero wrapper</span></div>"
       "<div id=\"c6\">after zero</div>"},
      // A space at the start of an element's text after a space at the end of the text before is
      // one space between the words, in a cell and in the flow.
      {"space after a space across elements", "body{margin:0;font-family:Arial;font-size:16px}",
       "<table width=\"600\" cellpadding=\"0\" cellspacing=\"0\"><tr><td>Discount Code: <span id=\"c1\" "
       "style=\"color:#2b934f\"> 45A9E77DGW8455</span></td></tr></table><div>Flow Code: <span id=\"c2\"> "
       "QWERTY1234</span> <b id=\"c3\"> tail</b></div>"},
      // cellpadding pads every cell on all four sides: rows are twice as much taller.
      {"cellpadding", "body{margin:0;font-family:Arial;font-size:16px}",
       "<table width=\"400\" cellpadding=\"10\" cellspacing=\"0\"><tr><td id=\"c1\">alpha one</td>"
       "<td id=\"c2\">beta</td></tr><tr><td id=\"c3\">gamma</td><td>delta</td></tr></table>"
       "<div id=\"c4\">after the table</div>"},
      // A table started in a row, outside any cell, ends the open table and follows it: it gets
      // neither a cell nor a column of the table before it.
      {"table started in a row", "body{margin:0;font-family:Arial;font-size:16px}",
       "<table width=\"600\" cellpadding=\"10\" cellspacing=\"0\"><tr><td width=\"200\" id=\"c1\">Item</td>"
       "<td id=\"c2\">Price</td></tr><tr><table width=\"100%\" cellpadding=\"0\" cellspacing=\"0\"><tr>"
       "<td id=\"c3\">Widget one with a longer name than the first column holds on one line</td></tr></table>"
       "</tr></table><div id=\"c4\">after the tables</div>"},
      // A line break at the end of a block ends its last line and adds none; each further one
      // adds an empty line, also with white space around the breaks and behind a nested table.
      {"trailing line breaks", "body{margin:0;font-family:Arial;font-size:16px}",
       "<table width=\"400\" cellpadding=\"0\" cellspacing=\"0\"><tr><td id=\"c1\">Two breaks after a text that wraps onto a second line in a cell of this "
       "width\n<br>\n<br>\n</td>"
       "</tr></table><div id=\"c2\">after two breaks</div><table width=\"400\" cellpadding=\"0\" cellspacing=\"0\">"
       "<tr><td>One break after a text that wraps onto a second line in a cell of this width<br></td></tr></table>"
       "<div id=\"c3\">after one break</div><div>Three breaks<br><br><br></div>"
       "<div id=\"c4\">after three breaks</div><table width=\"400\" cellpadding=\"0\" cellspacing=\"0\"><tr><td>"
       "<table width=\"100%\" cellpadding=\"0\" cellspacing=\"0\"><tr><td>Nested</td></tr></table>\n<br>\n</td></tr>"
       "</table><div id=\"c5\">after a break behind a table</div>"},
      // A cell without a vertical-align of its own sits in the middle of its row (its row group's
      // default); valign of the cell, the row or the group and a row's own style set it, a
      // table's valign does not.
      {"cells centred in their rows", "body{margin:0;font-family:Arial;font-size:16px} .t td{vertical-align:top}",
       [] {
         const std::string open = "<table width=\"400\" cellpadding=\"0\" cellspacing=\"0\"";
         const std::string tall = "<td width=\"200\">One two three four five six seven eight nine ten eleven twelve "
                                  "thirteen fourteen fifteen sixteen</td><td width=\"200\" id=";
         return open + "><tr>" + tall + "\"c1\">short</td></tr></table>" + open + "><tr valign=\"bottom\">" + tall +
                "\"c2\">row valign</td></tr></table>" + open + "><tbody valign=\"top\"><tr>" + tall +
                "\"c3\">group valign</td></tr></tbody></table>" + open + " class=\"t\"><tr>" + tall +
                "\"c4\">own rule</td></tr></table>" + open + "><tr style=\"vertical-align:bottom\">" + tall +
                "\"c5\">row style</td></tr></table>" + open + " valign=\"top\"><tr>" + tall +
                "\"c6\">table valign</td></tr></table><div id=\"c7\">after the tables</div>";
       }()},
      // A cell of a no-break space alone holds one line of its font.
      {"cell of a no-break space", "body{margin:0;font-family:Arial;font-size:16px}",
       "<table width=\"400\" cellpadding=\"0\" cellspacing=\"0\"><tr><td>&nbsp;</td></tr><tr><td id=\"c1\">"
       "below one space</td></tr><tr><td style=\"font-size:30px\">&nbsp;</td></tr><tr><td id=\"c2\">below a large "
       "space</td></tr></table><table width=\"400\" cellpadding=\"0\" cellspacing=\"0\"><tr><td height=\"10\" "
       "style=\"font-size:10px;line-height:10px\">&nbsp;</td></tr></table><div id=\"c3\">after a spacer row</div>"},
      // A declaration whose value does not parse for its property (an unknown unit, trailing text, a
      // percentage or a negative length where none is allowed, an unknown keyword) is dropped whole:
      // the earlier declaration or the inherited value holds.
      {"invalid declarations are dropped", "body{margin:0;font-family:Arial;font-size:16px} .p{padding:8px}",
       "<table width=\"600\" cellpadding=\"0\" cellspacing=\"0\"><tr><td style=\"font-size:20pxl;"
       "line-height:22px\" id=\"c1\">you have received</td></tr><tr><td style=\"font-size:30px;font-size:12 px\" "
       "id=\"c2\">two sizes</td></tr><tr><td class=\"p\" style=\"padding:-4px;padding-left:5%x\" id=\"c3\">"
       "padded</td></tr><tr><td style=\"padding-left:40px;margin-left:big;border-left-width:10%;border-left:0 "
       "solid\" id=\"c4\">kept padding</td></tr></table><div style=\"width:300px;width:200pxx\" id=\"c5\">A "
       "text long enough that it wraps inside three hundred pixels of width</div><div style=\"line-height:30px;"
       "line-height:2x\">First</div><div id=\"c6\">Second</div>"},
      // A block picture that cannot load, with a blank alt attribute and no height, takes no room.
      {"blank alt pictures", "body{margin:0;font-family:Arial;font-size:16px}",
       "<table width=\"600\" cellpadding=\"0\" cellspacing=\"0\"><tr><td><img src=\"https://img.invalid/a.gif\" "
       "alt=\"\" style=\"display:block\"></td></tr><tr><td><img src=\"https://img.invalid/b.gif\" alt=\"\" "
       "width=\"200\" style=\"display:block;border:0\"></td></tr><tr><td id=\"c1\">After the pictures</td></tr>"
       "</table>"},
      // Arial's normal line at sizes where the rounded ascent, descent and gap differ from the
      // rounded whole: each next line starts where chromium's does.
      {"normal lines of Arial", "body{margin:0;font-family:Arial} div{margin:0}",
       "<div style=\"font-size:22px\">Size 22</div><div id=\"c1\" style=\"font-size:36px\">Size 36</div>"
       "<div id=\"c2\" style=\"font-size:46px\">Size 46</div><div id=\"c3\" style=\"font-size:10px\">Size 10"
       "</div><div id=\"c4\" style=\"font-size:16px\">Size 16</div><div id=\"c5\">after</div>"},
      // Rating scales: a column never gets narrower than the box its cell holds (an inline-block
      // of a set width around a no-break space, a bordered button of a set width); the columns
      // of declared width give way instead.
      {"scale of dots", "body{margin:0;font-family:Arial;font-size:16px} .p{width:115px} .t{text-align:center}",
       [] {
         std::string dots, digits;
         for (int i = 0; i < 11; ++i) {
           dots += "<td><div><a href=\"#\" style=\"display:inline-block;width:31px;font-size:13px;line-height:27px;"
                   "background:#ebebeb;text-align:center\">&nbsp;</a></div></td>";
           digits += "<td class=\"t\" id=\"c" + std::to_string(i) + "\">" + std::to_string(i) + "</td>";
         }
         const std::string p = "<td class=\"p\">&nbsp;</td>";
         return "<table cellspacing=\"0\" cellpadding=\"0\" width=\"540\"><tr>" + p + dots + p + "</tr><tr>" + p +
                digits + p + "</tr></table>";
       }()},
      // Percentages of margins and paddings, top and bottom too, are of the containing block's
      // content width: the body's inside its margins, a set-width box's, a cell's, a list's.
      {"percentage margins and paddings of blocks", "body{font-family:Arial;font-size:16px} .m{margin:0 10%}",
       "<div id=\"c1\" style=\"margin:0 10%\">Plain div with side margins of ten percent</div><p id=\"c2\" "
       "style=\"margin:5% 20% 0\">Paragraph with a top margin of five and sides of twenty</p><h2 id=\"c3\" "
       "style=\"margin-left:15%\">Heading moved fifteen</h2><div id=\"c4\" class=\"m\">A rule of the sheet with ten "
       "percent sides</div><div id=\"c5\" style=\"padding:5% 10%\">Div with percent paddings all around</div>"
       "<blockquote id=\"c6\" style=\"margin:0 25%\">Quote with quarter side margins and some more words to wrap "
       "it</blockquote><div id=\"c7\" style=\"margin-top:10%\">After a top margin of ten percent</div>"
       "<div id=\"c8\" style=\"margin-left:-5%\">Pulled out by a negative percentage</div>"},
      {"percentage margins and paddings of lists", "body{font-family:Arial;font-size:16px}",
       "<ul style=\"margin-left:10%\"><li id=\"c1\">Item in a list with a percent margin</li></ul><ul "
       "style=\"padding-left:20%\"><li id=\"c2\">Item in a list with a percent padding</li></ul><ol><li id=\"c3\" "
       "style=\"margin-left:10%\">Item with its own percent margin</li><li id=\"c4\" style=\"padding-left:10%\">"
       "Item with its own percent padding</li></ol><p id=\"c5\">After the lists</p>"},
      {"percentage margins of tables and of boxes in cells and sized boxes", "body{font-family:Arial;font-size:16px}",
       "<table style=\"margin:2% 0 0 10%\" cellpadding=\"0\" cellspacing=\"0\"><tr><td id=\"c1\">Cell of a table "
       "with a percent margin</td></tr></table><table width=\"400\" cellpadding=\"0\" cellspacing=\"0\"><tr><td>"
       "<div id=\"c2\" style=\"margin-left:10%;padding-top:5%\">Box in a cell of four hundred</div></td></tr>"
       "</table><div style=\"width:500px\"><div id=\"c3\" style=\"margin-left:10%;padding-left:10%\">Box in a set "
       "width box</div></div><div style=\"width:50%\"><p id=\"c4\" style=\"margin:0 0 0 20%\">Paragraph inside a "
       "half width div</p></div><table width=\"500\" style=\"margin-left:5%\" cellpadding=\"0\" cellspacing=\"0\"><tr>"
       "<td style=\"background:#eee\"><div id=\"c6\" style=\"margin:0 10%;background:#ccc\">Painted box in a cell of "
       "one table</div></td></tr></table><p id=\"c5\">After the boxes</p>"},
      {"percentage margins and paddings in quirks mode", "body{font-family:Arial;font-size:16px}",
       "<div id=\"c1\" style=\"margin:0 10%\">Plain div with side margins of ten percent</div><p id=\"c2\" "
       "style=\"margin:5% 20% 0\">Paragraph with a top margin of five and sides of twenty</p><ul "
       "style=\"padding-left:20%\"><li id=\"c3\">Item in a list with a percent padding</li></ul><table "
       "style=\"margin-left:10%\" cellpadding=\"0\" cellspacing=\"0\"><tr><td id=\"c4\">Cell of a table with a "
       "percent margin</td></tr></table><table width=\"400\" cellpadding=\"0\" cellspacing=\"0\"><tr><td><div "
       "id=\"c5\" style=\"margin-left:10%;padding-top:5%\">Box in a cell of four hundred</div></td></tr></table>"
       "<p id=\"c6\">After the boxes</p>",
       "<!DOCTYPE HTML PUBLIC \"-//W3C//DTD HTML 4.01 Transitional//EN\">"},
      // Widths of a percentage with pixels beside it (calc, min, max, clamp) are of the containing
      // block, in a cell as in a box of a set or limited width, with auto or calc side margins.
      {"widths of a percentage and pixels in cells and sized boxes",
       "body{margin:0;font-family:Arial;font-size:16px} p{margin:0}",
       "<table style=\"width:600px\" cellpadding=\"0\" cellspacing=\"0\"><tr><td><div style=\"width:calc(100% - "
       "40px);margin-left:calc(2% + 8px)\"><p id=\"c1\">Echo in a cell, Lorem ipsum dolor sit amet, consectetur "
       "adipiscing elit, sed do eiusmod tempor incididunt ut labore</p></div></td></tr></table><div "
       "style=\"width:600px\"><div style=\"width:calc((100% - 20px) / 2);margin-left:auto\"><p id=\"c2\">Delta "
       "at the right, Lorem ipsum dolor sit amet, consectetur adipiscing elit, sed do eiusmod tempor incididunt "
       "ut labore</p></div></div><table width=\"560\" cellpadding=\"0\" cellspacing=\"0\"><tr><td "
       "style=\"padding:0 20px\"><div style=\"width:calc(100% - 60px);margin:0 auto\"><p id=\"c3\">Centred in a "
       "padded cell, Lorem ipsum dolor sit amet, consectetur adipiscing elit, sed do eiusmod tempor incididunt "
       "ut labore</p></div></td></tr></table><table width=\"560\" cellpadding=\"0\" "
       "cellspacing=\"0\"><tr><td><div style=\"width:calc(100% - 60px);margin:0 auto\"><p id=\"c4\">Centred in "
       "a plain cell, Lorem ipsum dolor sit amet, consectetur adipiscing elit, sed do eiusmod tempor incididunt "
       "ut labore</p></div></td></tr></table><div style=\"max-width:600px;padding:0 50px\"><div "
       "style=\"width:calc(50% + 20px);margin-left:calc(10% - 5px)\"><p id=\"c5\">Inside a limited box, Lorem "
       "ipsum dolor sit amet, consectetur adipiscing elit, sed do eiusmod tempor incididunt ut "
       "labore</p></div></div><table style=\"width:600px\" cellpadding=\"0\" cellspacing=\"0\"><tr><td><div "
       "style=\"width:min(100%, 400px)\"><p id=\"c6\">Held to four hundred, Lorem ipsum dolor sit amet, "
       "consectetur adipiscing elit, sed do eiusmod tempor incididunt ut labore</p></div></td></tr></table><div "
       "style=\"width:640px\"><div style=\"width:clamp(200px, 50%, 300px)\"><p id=\"c7\">Clamped to three "
       "hundred, Lorem ipsum dolor sit amet, consectetur adipiscing elit, sed do eiusmod tempor incididunt ut "
       "labore</p></div><div style=\"max-width:calc(80% - 20px)\"><p id=\"c8\">Below a limit of calc, Lorem "
       "ipsum dolor sit amet, consectetur adipiscing elit, sed do eiusmod tempor incididunt ut "
       "labore</p></div></div><table width=\"500\" cellpadding=\"0\" cellspacing=\"0\"><tr><td><div "
       "style=\"float:left;width:calc(40% + 10px);margin:0 calc(5% + 5px)\"><p id=\"c9\">Float in a cell, Lorem "
       "ipsum dolor sit amet, consectetur adipiscing elit, sed do eiusmod tempor incididunt ut "
       "labore</p></div></td></tr></table><p id=\"c10\" style=\"clear:both\">After the boxes</p>"},
      // Margins and paddings of a percentage with pixels beside it keep both, the pixels below 0 too.
      {"margins and paddings of a percentage and pixels",
       "body{margin:0;font-family:Arial;font-size:16px} p{margin:0}",
       "<div style=\"width:500px\"><div style=\"width:calc(100% - 40px);padding-left:calc(4% + 10px)\"><p "
       "id=\"c1\">Padded by calc, Lorem ipsum dolor sit amet, consectetur adipiscing elit, sed do eiusmod "
       "tempor incididunt ut labore</p></div></div><table style=\"width:600px\" cellpadding=\"0\" "
       "cellspacing=\"0\"><tr><td><div style=\"padding:calc(1% + 4px) calc(5% - 10px)\"><p id=\"c2\">Padded in "
       "a cell, Lorem ipsum dolor sit amet, consectetur adipiscing elit, sed do eiusmod tempor incididunt ut "
       "labore</p></div></td></tr></table><table style=\"width:600px\" cellpadding=\"0\" "
       "cellspacing=\"0\"><tr><td><p id=\"c3\" style=\"margin:0 calc(10% - 20px)\">Margins in a cell, Lorem "
       "ipsum dolor sit amet, consectetur adipiscing elit, sed do eiusmod tempor incididunt ut "
       "labore</p></td></tr></table><div style=\"width:600px\"><div style=\"margin:calc(1% + 2px) 0 0 calc(10% "
       "+ 5px)\"><p id=\"c4\">Pushed by calc margins, Lorem ipsum dolor sit amet, consectetur adipiscing elit, "
       "sed do eiusmod tempor incididunt ut labore</p></div></div><p id=\"c5\">After the boxes</p>"},
      // Percentages a rule gives boxes laid out on their own (in a painted box, in a cell) go with them.
      {"rules' percentage insets in painted boxes and cells",
       "body{font-family:Arial;font-size:16px} .wrap p{margin:3% 10%} .wrap .q{padding-left:10%} "
       ".box{background:#eee;padding:10px}",
       "<div class=\"wrap\"><div class=\"box\"><p id=\"c1\">Paragraph by a rule in a painted box</p><div id=\"c2\" "
       "class=\"q\">Padded by a rule</div></div><table width=\"500\" cellpadding=\"0\" cellspacing=\"0\"><tr><td "
       "style=\"background:#eee\"><p id=\"c3\">Paragraph by a rule in a cell</p></td><td id=\"c4\">Beside</td></tr>"
       "</table></div><p id=\"c5\">After the box</p>"},
      // Measured for their table's columns, boxes in cells count percentage insets as 0; laid out,
      // they take them of the cell's content width (a short text then wraps).
      {"percentage insets in cells of automatic tables", "body{font-family:Arial;font-size:16px}",
       "<table><tr><td><p id=\"c1\" style=\"margin:0 10%\">Done short</p></td><td id=\"c2\">Next cell</td></tr>"
       "</table><table><tr><td><div id=\"c3\" style=\"padding-left:20%\">Three short</div></td><td id=\"c4\">Four "
       "next cell</td></tr></table><table width=\"600\" cellpadding=\"10\"><tr><td><p id=\"c5\" "
       "style=\"margin:5% 10%\">Paragraph in a padded cell</p></td><td id=\"c6\">Cell after it</td></tr></table>"
       "<div style=\"display:flex\"><div style=\"width:300px\"><p id=\"c7\" style=\"margin-left:10%\">In a flex "
       "item</p></div></div><div style=\"background:#eee;padding:10px\"><p id=\"c8\" style=\"margin:0 0 0 10%\">In "
       "a painted box</p></div><p id=\"c9\">After the tables</p>"},
      // A percentage width is of the containing block, the box's margins and paddings outside it; a
      // list of a width holds its items to it.
      {"lists, quotes and boxes of a percentage width", "body{font-family:Arial;font-size:16px}",
       "<div id=\"c1\" style=\"width:50%;margin:0 40px\">Div of half width with side margins and quite a lot of "
       "words so it wraps around</div><div id=\"c2\" style=\"width:50%;padding:0 40px\">Div of half width with side "
       "paddings and quite a lot of words so it wraps around</div><ul style=\"width:50%\"><li id=\"c3\">Item of a "
       "half width list with quite a lot of words to wrap twice</li></ul><ol style=\"width:300px\"><li id=\"c4\">"
       "Item of a set width list with quite a lot of words to wrap twice</li></ol><blockquote id=\"c5\" "
       "style=\"width:50%\">Quote of half the width with quite a lot of words so it wraps around</blockquote>"
       "<ul style=\"width:50%;margin-left:10%\"><li id=\"c6\">Item of a half width list with a margin and quite a "
       "lot of words to wrap twice</li></ul><div style=\"width:60%\"><ul style=\"width:50%\"><li id=\"c7\">Item of "
       "a half width list in a box with words to wrap twice</li></ul></div><p id=\"c8\">After the lists</p>"},
      {"scale of buttons", "body{margin:0;font-family:Arial;font-size:16px} .q{width:50px} .t{text-align:center}",
       [] {
         std::string buttons, letters;
         for (int i = 1; i <= 10; ++i) {
           buttons += "<td><div><a href=\"#\" style=\"display:inline-block;width:30px;border:1px solid #e3e3e3;"
                      "line-height:30px;text-align:center;text-decoration:none\">" + std::to_string(i) +
                      "</a></div></td>";
           letters += "<td class=\"t\" id=\"c" + std::to_string(i) + "\">" +
                      std::string(1, static_cast<char>('A' + i - 1)) + "</td>";
         }
         const std::string q = "<td class=\"q\">&nbsp;</td>";
         return "<table cellspacing=\"0\" cellpadding=\"0\" width=\"400\"><tr>" + q + buttons + q + "</tr><tr>" +
                q + letters + q + "</tr></table>";
       }()},
      // A table without attributes: 2 px between and around its cells, 1 px of padding in each.
      {"tables without attributes", "body{margin:0;font-family:Arial;font-size:16px}",
       "<table><tr><td id=\"c1\">alpha</td><td id=\"c2\">beta</td></tr></table><table width=\"400\"><tr>"
       "<td id=\"c3\">gamma</td><td id=\"c4\">delta</td></tr></table><table width=\"400\"><tr><td></td>"
       "<td id=\"c5\">after an empty cell</td><td></td></tr></table><div id=\"c6\">after the tables</div>"},
      // The one cell of a full-width row table in a centred container fills the row whatever
      // narrower width it declares; its own auto margins move nothing (a cell has no margins).
      {"sole cell filling its table",
       "body{margin:0;font-family:Arial;font-size:16px} table{border-spacing:0;border-collapse:collapse} "
       "td,th{padding:0;text-align:left} table.container{width:580px;margin:0 auto} table.row{width:100%} "
       "th.columns{margin:0 auto;padding-left:16px;padding-bottom:16px} th.columns.last{padding-right:16px} "
       "th.columns table{width:100%} th.large-12{width:564px;padding-left:8px;padding-right:8px} "
       "th.large-12.first{padding-left:16px} th.large-12.last{padding-right:16px}",
       "<table class=\"container\"><tbody><tr><td><table class=\"row\"><tbody><tr><th class=\"small-12 large-12 "
       "columns first last\"><table><tr><th><div id=\"c1\">Lorem ipsum dolor sit amet</div></th><th></th></tr>"
       "</table></th></tr></tbody></table></td></tr></tbody></table><div id=\"c2\">after the container</div>"},
      // A cell displayed as a block stands in its column as a block: no wider than its max-width
      // and centred by its auto margins, between empty cells of a full-width table.
      {"cell displayed as a block", "body{margin:0;font-family:Arial;font-size:16px} table.wrap{width:100%} "
       "td.container{display:block !important;max-width:505px !important;margin:0 auto !important}",
       "<table class=\"wrap\"><tr><td></td><td class=\"container\"><div id=\"c1\">Your account settings "
       "have been updated. If you did not update your settings, please contact support right away.</div></td>"
       "<td></td></tr></table><div id=\"c2\">after the table</div>"},
      // Columns that hold full-width tables share the table's width in proportion to those tables'
      // widest lines ("Silver Plan" on one line), as columns of plain text do.
      {"columns of nested tables", "body{margin:0;font-family:Arial;font-size:16px} td{text-align:center} "
       "table{border-collapse:collapse} .fw{width:100%} .w80{width:80%}",
       [] {
         std::string cells;
         for (const auto& [head, value] : {std::pair{"Plan", "Silver Plan"}, std::pair{"Period", "August"},
                                           std::pair{"Amount", "$50.00"}})
           cells += std::string("<td><table cellspacing=\"0\" cellpadding=\"0\" class=\"fw\"><tr><td id=\"c") +
                    head + "\" style=\"padding:10px 0\">" + head + "</td></tr><tr><td style=\"padding:10px 0\">" +
                    value + "</td></tr></table></td>";
         return "<table cellspacing=\"0\" cellpadding=\"0\" width=\"600\"><tr><td><table style=\"margin:0 auto\" "
                "cellspacing=\"0\" cellpadding=\"0\" class=\"w80\"><tr>" + cells + "</tr></table></td></tr></table>";
       }()},
      // A table's side margins move every row of it.
      {"table side margins", "body{margin:0;font-family:Arial;font-size:16px} .s{margin-left:15px}",
       "<table width=\"400\" cellspacing=\"0\" cellpadding=\"0\" class=\"s\"><tr><td id=\"c1\">alpha</td>"
       "<td id=\"c2\">beta</td></tr><tr><td id=\"c3\">second row</td><td></td></tr></table><div style=\"width:600px\">"
       "<table width=\"300\" cellspacing=\"0\" cellpadding=\"0\" style=\"margin:0 0 0 40px\"><tr><td id=\"c4\">"
       "gamma</td></tr></table></div><table width=\"400\" cellspacing=\"0\" cellpadding=\"0\" "
       "style=\"margin-left:auto;margin-right:20px\"><tr><td id=\"c5\">right side</td></tr></table>"},
      // A picture that cannot load shows its alternative text behind the icon; that box wraps
      // after the icon and between words, so its column may be as narrow as its widest word.
      {"columns of alternative texts", "body{margin:0;font-family:Arial;font-size:16px}",
       "<table cellspacing=\"0\" cellpadding=\"0\" width=\"600\"><tr><td><table cellspacing=\"0\" cellpadding=\"0\" "
       "width=\"49%\" align=\"left\"><tr><td style=\"padding-left:60px;padding-top:10px\"><img "
       "src=\"https://img.invalid/s1.gif\" alt=\"step one\" width=\"60\" height=\"62\"></td><td "
       "style=\"text-align:left;padding-top:10px\" id=\"c1\">Account Activation Complete</td></tr><tr><td "
       "style=\"padding-left:60px\"><img src=\"https://img.invalid/s2.gif\" alt=\"step two\" width=\"60\" "
       "height=\"62\"></td><td style=\"text-align:left\">Update Account Info</td></tr></table></td></tr>"
       "</table>"},
      // A picture that cannot load and has no alternative text is the 16 px icon in its column.
      {"columns of broken icons", "body{margin:0;font-family:Arial;font-size:16px}",
       "<table cellspacing=\"0\" cellpadding=\"0\"><tr><td><a href=\"#\"><img src=\"https://img.invalid/d1.gif\">"
       "</a></td><td id=\"c1\">beside the icon</td></tr></table><table cellspacing=\"0\" cellpadding=\"0\" "
       "width=\"300\"><tr><td><img src=\"https://img.invalid/d2.gif\"></td><td><img "
       "src=\"https://img.invalid/d3.gif\"></td><td id=\"c2\">after two icons in a narrow table of three columns"
       "</td></tr></table>"},
      // A list or a plain wrapper that holds only blocks keeps its margins: they adjoin its first
      // and last child's and collapse with them and with the neighbours' (a larger list margin than
      // its items', a wrapper's larger than its paragraph's).
      {"margins of lists and wrappers", "body{margin:0;font-family:Arial;font-size:14px;line-height:1.5} "
       "p{margin:4px 0} ul,ol{margin:18px 0;padding-left:40px} li{margin:3px 0}",
       "<p id=\"c1\">Before the list</p><ol><li id=\"c2\">First item</li><li id=\"c3\">Second item</li></ol>"
       "<p id=\"c4\">After the list</p><ul style=\"margin:0\"><li id=\"c5\">Item of a list without margins</li>"
       "</ul><div style=\"margin:30px 0\"><p id=\"c6\">In a wrapper</p></div><p id=\"c7\">After the wrapper</p>"},
      // Blocks inside a list item start at the item's content edge: a nested list's items one
      // indent further, a pre block and the text after it under the item's text; a second paragraph
      // of an item is a block of its own below the first. Terms and definitions of a definition
      // list are blocks, the definitions indented.
      {"blocks inside list items", "body{margin:0;font-family:Arial;font-size:14px;line-height:1.5} p{margin:6px 0} "
       "ul,ol{margin:10px 0;padding-left:40px} ul ul{margin:0} li{margin:2px 0} "
       "pre{margin:8px 0;font:13px \"Liberation Mono\",monospace}",
       "<p id=\"c1\">Before</p><ul><li id=\"c2\">Outer item<ul><li id=\"c3\">Inner item</li><li id=\"c4\">Inner "
       "two</li></ul></li><li id=\"c5\">Outer two</li></ul><ol><li><p id=\"c6\">Item paragraph one</p><p id=\"c7\">"
       "Item paragraph two</p></li><li id=\"c8\">Plain item</li></ol><ul><li>Item with pre<pre id=\"c9\">code line"
       "</pre><b id=\"c10\">after</b> the pre</li></ul><dl><dt id=\"c11\">Term</dt><dd id=\"c12\">Its definition"
       "</dd><dt id=\"c13\">Second term</dt><dd id=\"c14\">Second definition</dd></dl><p id=\"c15\">After the "
       "lists</p>"},
      // The block that opens an item keeps its side margins, borders and paddings around the
      // marker's line: with the list's padding or the item's margin as the indent, in ul and ol, a
      // plain div, a second paragraph and a nested item, a long line wrapping inside the paddings,
      // and a right-to-left item, whose marker side is the right one.
      {"edges of the block opening a list item", "body{margin:0;font-family:Arial;font-size:16px}",
       "<ul style=\"margin:0;padding:0\"><li style=\"margin:0 0 0 32px\"><p id=\"c1\" style=\"margin:0;"
       "padding-left:4px\">List item text here</p></li></ul><ul style=\"margin:0;padding-left:40px\"><li><p "
       "id=\"c2\" style=\"margin:0;padding-left:10px\">Alpha item text</p><p id=\"c3\" style=\"margin:0;"
       "padding-left:20px\">Second para text</p></li><li><p id=\"c4\" style=\"margin:0 0 0 12px\">Third one "
       "margin</p></li></ul><ol style=\"margin:0;padding-left:40px\"><li><p id=\"c5\" style=\"margin:8px 0;"
       "padding:6px 0 6px 14px\">Ordered padded top</p></li><li><p id=\"c6\" style=\"margin:0;padding:10px 5px 0;"
       "border-left:3px solid red\">Bordered para here</p></li></ol><ul style=\"margin:0;padding-left:30px\"><li>"
       "<div id=\"c7\" style=\"padding:4px 0 0 6px\">Outer div item</div><ul style=\"padding-left:25px\"><li><p "
       "id=\"c8\" style=\"margin:0;padding-left:7px\">Nested item text</p></li></ul></li></ul><ul style=\"margin:0;"
       "padding-left:40px\"><li><p id=\"c9\" style=\"margin:0;padding:0 200px 10px 8px\">Lorem ipsum dolor sit "
       "amet consectetur adipiscing elit sed do eiusmod tempor incididunt ut labore et dolore magna aliqua ut enim "
       "ad minim veniam quis nostrud</p><p id=\"c10\" style=\"margin:0\">After para text</p></li><li id=\"c11\">"
       "Next item</li></ul><ul dir=\"rtl\" style=\"margin:0;padding-right:40px\"><li><p id=\"c12\" style=\"margin:0;"
       "padding:0 10px 0 30px\">Right item text</p></li></ul>"},
      // Nested lists: each level one list indent further than the one around it, not the sum of all
      // the indents above it once more (the kernel places an item inside its parent item's box),
      // also with margins and paddings set on the lists and items, text after a nested list and a
      // paragraph in a deep item. The plain case takes off the vertical margins of the nested lists,
      // which a browser does not give them.
      {"deeply nested lists",
       "body{margin:8px;font-family:Arial;font-size:14px;line-height:1.5} li ul,li ol{margin:0}",
       "<ul><li id=\"c11\">Bullet level 1 item<ul><li id=\"c12\">Bullet level 2 item<ul><li id=\"c13\">Bullet level "
       "3 item<ul><li id=\"c14\">Bullet level 4 item<ul><li id=\"c15\">Bullet level 5 item</li></ul></li></ul></li>"
       "</ul></li></ul></li></ul><ol><li id=\"c21\">Number level 1 item<ol><li id=\"c22\">Number level 2 item<ol>"
       "<li id=\"c23\">Number level 3 item<ol><li id=\"c24\">Number level 4 item<ol><li id=\"c25\">Number level "
       "5 item</li></ol></li></ol></li></ol></li></ol></li></ol>"},
      // So do a table's collapsing and spacing and a cell's height from such rules; the same rules
      // with the tag alone ("table{border-spacing:0}") are met again and not written over attributes.
      {"table spacing and cell heights through the ancestors of a nested cell",
       "body{margin:0;font-family:Arial;font-size:14px} td{border:1px solid #999;padding:4px} .wrap table.k{"
       "border-collapse:collapse} #main table.s{border-spacing:8px} .wrap table.s td.t{height:40px}",
       "<table width=\"100%\" style=\"border:0\"><tr><td id=\"main\" style=\"padding:10px 20px;border:0\"><div "
       "class=\"wrap\"><p id=\"c1\">Lead paragraph</p><table class=\"k\"><tr><td id=\"c2\">First cell</td><td "
       "id=\"c3\">Second cell</td></tr><tr><td id=\"c4\">Third cell</td><td>Fourth</td></tr></table><table "
       "class=\"s\"><tr><td class=\"t\" id=\"c5\">Tall cell</td><td id=\"c6\">Beside it</td></tr><tr><td id=\"c7\">"
       "Low cell</td><td>Last</td></tr></table><p id=\"c8\">After the grids</p></div></td><td width=\"200\" "
       "style=\"border:0\">Side</td></tr></table>"},
      // A cell laid out on its own keeps what rules reaching above it give its tables and cells:
      // margins of a table, borders (collapsed, they also make the rows taller) and vertical alignment.
      {"rules through the ancestors of a nested cell",
       "body{margin:0;font-family:Arial;font-size:14px} table{border-collapse:collapse} .excerpt table.grid{"
       "margin:12px 0 20px 30px} .excerpt th.h,.excerpt td.d{border:1px solid #999;padding:6px 9px} #main td.top{"
       "vertical-align:top;border-left:3px solid #00f}",
       "<table width=\"100%\"><tr><td id=\"main\" style=\"padding:10px 20px\"><div class=\"excerpt\"><p id=\"c1\">"
       "Lead paragraph</p><table class=\"grid\"><tr><th class=\"h\" id=\"c2\">First head</th><th class=\"h\" "
       "id=\"c3\">Second head</th></tr><tr><td class=\"d\" id=\"c4\">Cell one</td><td class=\"d\" id=\"c5\">Cell "
       "two<br>next line<br>last line</td></tr></table><table><tr><td id=\"c6\">Left beside</td><td class=\"top\" "
       "id=\"c7\">Top of a tall row</td><td>Tall<br>row<br>of<br>lines</td></tr></table><p id=\"c8\">After the "
       "tables</p></div></td></tr></table>"},
      {"deeply nested lists with margins and paddings",
       "body{margin:0;font-family:Arial;font-size:14px;line-height:1.5} ul,ol{margin:4px 0 4px 12px;"
       "padding-left:24px} li{margin-left:6px;padding-left:5px} p{margin:2px 0}",
       "<ul><li id=\"c11\">Bullet level 1 item<ul><li id=\"c12\">Bullet level 2 item<ul><li id=\"c13\">Bullet level "
       "3 item<ul><li id=\"c14\">Bullet level 4 item<ul><li id=\"c15\">Bullet level 5 item</li><li id=\"c15t\">Bullet "
       "level 5 next</li></ul></li><li id=\"c14t\">Bullet level 4 next</li></ul></li><li id=\"c13t\">Bullet level "
       "3 next</li></ul></li><li id=\"c12t\">Bullet level 2 next</li></ul></li><li id=\"c11t\">Bullet level 1 next</li>"
       "</ul><ol><li id=\"c21\">Number level 1 item<ol><li id=\"c22\">Number level 2 item<ol><li id=\"c23\">Number "
       "level 3 item<ol><li id=\"c24\">Number level 4 item</li></ol></li></ol></li></ol></li></ol><ul><li id=\"c31\">"
       "Outer<ul><li id=\"c32\">Middle<ul><li><p id=\"c33\">Deep paragraph</p></li></ul></li></ul><span id=\"c34\">"
       "Tail of the outer item</span></li></ul>"},
      // A line height in em or per cent is one of the element's own font size, also when a later
      // rule or the style attribute sets that size: "td{font-size:14px;line-height:1.5em}" with an
      // inline font-size of 30px gives 45 px lines; a child inherits the pixels, not the factor.
      {"font-relative line height of the final size",
       "body{margin:0;font-family:Arial} td{font-size:14px;line-height:1.5em} .q{line-height:150%} .s{font-size:20px}",
       "<table width=\"600\" cellpadding=\"0\" cellspacing=\"0\"><tr><td style=\"font-size:30px\">A heading "
       "cell in thirty pixels that is long enough to wrap onto its second line</td></tr><tr><td id=\"c1\" "
       "style=\"font-size:12px\">A footer line</td></tr><tr><td id=\"c2\">Plain cell</td></tr><tr><td>"
       "<div style=\"font-size:10px;line-height:2em\"><div style=\"font-size:16px\">Sixteen on twenty, long "
       "enough to wrap inside six hundred pixels onto a second line of its own</div></div></td></tr><tr><td "
       "id=\"c3\">After</td></tr></table><div class=\"q s\">Twenty on "
       "thirty</div><div id=\"c4\" style=\"font-size:16px\">Last</div>"},
      // A font size in em or per cent is one of the parent's, not of the size an earlier rule or
      // declaration gave the element.
      {"font sizes relative to the parent", "body{margin:0;font-family:Arial;font-size:16px} p{margin:0;"
       "font-size:20px} .x{font-size:80%} .y{font-size:1.5em}",
       "<p class=\"x\" id=\"c1\">Eighty per cent of the parent, long enough to measure its width well</p>"
       "<p class=\"y\" id=\"c2\">One and a half em of the parent, long enough to measure</p><div "
       "style=\"font-size:10px\"><span id=\"c3\" style=\"font-size:20px;font-size:150%\">Same block twice</span>"
       "</div><div id=\"c4\">After</div>"},
      // A button alone in a block of a set width stands where that block's text-align puts it, not
      // where the whole width's would; one wider than the block starts at its start.
      {"button in a block of a set width",
       "body{margin:0;font-family:Arial;font-size:16px} a{background-color:#178f8f;color:#fff;display:inline-block;"
       "text-decoration:none;width:200px}",
       "<div style=\"text-align:center;width:600px\"><a href=\"#\" id=\"c1\">My "
       "Order</a></div><div style=\"text-align:right;width:500px\"><a href=\"#\" id=\"c2\" style=\"padding:10px "
       "8px;border:2px solid #000\">Track it</a></div><div style=\"text-align:center;width:150px\"><a href=\"#\" "
       "id=\"c3\">Wider than its block</a></div><div style=\"text-align:center;width:500px;margin:0 auto\"><a "
       "href=\"#\" id=\"c4\">Centred block</a></div><div id=\"c5\">After the buttons</div>"},
      // A nested table's cell laid out on its own keeps the line height that a rule of ancestors
      // outside it gave (".body .text .cell"), a number as a number: its larger span gets larger lines.
      {"line height of a rule through a nested table",
       "body{margin:0;font-family:Helvetica,Arial,sans-serif} .body .text .cell{font-size:14px;line-height:1.6;"
       "padding:9px 0 17px} .body .text .cell2{font-size:15px;line-height:24px}",
       "<table class=\"body\" width=\"600\" cellpadding=\"0\" cellspacing=\"0\"><tr><td><div>Steps completed</div>"
       "<table class=\"text\" cellpadding=\"0\" cellspacing=\"0\"><tr><td class=\"cell\">Lorem ipsum dolor sit "
       "amet, consectetur adipiscing elit. Proin quis semper nisl. Maecenas sed porta nulla. Fusce in congue dui. "
       "Duis arcu odio, cursus nec porttitor, more words.<span id=\"cw1\" style=\"font-size:20px\">Larger words at "
       "the end of it</span></td></tr></table><div id=\"c2\">After the first</div><table class=\"text\" "
       "cellpadding=\"0\" cellspacing=\"0\"><tr><td class=\"cell2\">Second cell of pixel lines, long enough that "
       "it wraps at six hundred pixels onto its second line here</td></tr></table><div id=\"c3\">After the "
       "second</div></td></tr></table>"},
      // Badges, inline-blocks that paint a round background (a step number as tall as its line, a
      // status pill), stay on the line of the text beside them, in the flow and in a cell.
      {"badges on their line",
       "body{margin:0;font-family:Arial;font-size:15px} .n{display:inline-block;width:28px;height:28px;"
       "line-height:28px;text-align:center;background:#0a0a0a;color:#fff;border-radius:50%;font-size:13px;"
       "margin-right:14px} .pill{display:inline-block;background:#22bc66;color:#fff;padding:0 8px;"
       "border-radius:3px}",
       "<div><span class=\"n\">1</span><b id=\"c1\">Connect your first source</b></div>"
       "<div>Status: <span class=\"pill\">Paid</span> <span id=\"c2\">on time</span></div>"
       "<table width=\"400\" cellpadding=\"0\" cellspacing=\"0\"><tr><td style=\"font-size:0px\"><div "
       "style=\"font-size:15px\"><span class=\"n\">2</span><b id=\"c3\">Invite your teammates</b>"
       "</div></td></tr></table><div id=\"c4\">after the badges</div>"},
      // Bordered inline boxes among words: a button bordered in its own colour and a code chip
      // with a thin grey border keep their line, their borders as room beside their text.
      {"bordered inline boxes on their line", "body{margin:0;font-family:Arial;font-size:16px}",
       "<div>Text with <a href=\"#\" id=\"c1\" style=\"display:inline-block;background:#3869d4;color:#fff;"
       "border:10px solid #3869d4;text-decoration:none\">Action</a> <span id=\"c2\">inline</span></div>"
       "<table width=\"500\" cellpadding=\"0\" cellspacing=\"0\"><tr><td>Your code: <span id=\"c3\" style=\""
       "display:inline-block;background:#eee;border:1px solid #ccc;border-radius:4px;padding:2px 6px\">A1B2</span> "
       "<span id=\"c4\">expires soon</span></td></tr></table>"},
      // A row's set height is the outer height of its cells: their paddings and borders (collapsed
      // shares too) lie inside it, and a row whose padded content is taller grows to that.
      {"set row heights hold their cells' paddings and borders", "body{margin:0;font-family:Arial;font-size:16px}",
       "<table cellpadding=\"0\" cellspacing=\"0\"><tr style=\"height:30px\"><td style=\"padding:15px\" id=\"c1\">Padded "
       "cell</td><td>beside</td></tr></table><div id=\"c2\">After the row</div><table cellpadding=\"0\" cellspacing=\"0\" "
       "style=\"border-collapse:collapse\"><tr height=\"40\"><td style=\"padding:10px;border:2px solid #000\" id=\"c3\">"
       "Bordered cell</td><td>beside</td></tr></table><div id=\"c4\">After the collapsed row</div><table cellpadding=\"0\" "
       "cellspacing=\"0\"><tr height=\"50\"><td style=\"padding:10px\" id=\"c5\">Low padding</td><td style=\"padding:5px\">"
       "beside</td></tr></table><div id=\"c6\">After the last row</div>"},
      // A cell over two rows taller than both: its extra height goes to the row of an automatic
      // height, not to the row whose cell or own height is set.
      {"a spanning cell's extra height goes to rows of an automatic height", "body{margin:0;font-family:Arial;font-size:16px}",
       "<table cellpadding=\"0\" cellspacing=\"0\"><tr><td style=\"padding:10px;height:40px\" id=\"c1\">Set cell</td><td "
       "rowspan=\"2\" style=\"height:100px\">Span</td></tr><tr><td id=\"c2\">Automatic row</td></tr></table><table "
       "cellpadding=\"0\" cellspacing=\"0\"><tr style=\"height:30px\"><td id=\"c3\">Set row</td><td rowspan=\"2\" "
       "style=\"height:100px\">Span</td></tr><tr><td id=\"c4\">Next row</td></tr></table><div id=\"c5\">After the tables"
       "</div>"},
      // In quirks mode a cell's set height holds its paddings and borders, the one cell of a table
      // as well as the cells of a grid.
      {"cell heights hold their paddings in quirks mode", "body{margin:0;font-family:Arial;font-size:16px}",
       "<table cellpadding=\"0\" cellspacing=\"0\"><tr><td height=\"40\" style=\"padding:10px\" id=\"c1\">Sole cell</td>"
       "</tr></table><div id=\"c2\">After the sole cell</div><table cellpadding=\"0\" cellspacing=\"0\" width=\"100%\"><tr>"
       "<td style=\"height:40px;padding:10px;border:3px solid #c00\" id=\"c3\">Bordered sole cell</td></tr></table><div "
       "id=\"c4\">After the bordered cell</div><table cellpadding=\"0\" cellspacing=\"0\" style=\"border-collapse:collapse\">"
       "<tr><td height=\"40\" style=\"padding:10px;border:1px solid #000\" id=\"c5\">Collapsed sole cell</td></tr></table>"
       "<div id=\"c6\">After the collapsed cell</div><table cellpadding=\"0\" cellspacing=\"0\"><tr style=\"height:30px\">"
       "<td style=\"padding:15px\" id=\"c7\">Padded cell</td><td>beside</td></tr></table><div id=\"c8\">After the grid</div>",
       ""},
      // A picture floated in a padded cell of a row: the text stands beside it from the cell's top
      // and the row is as tall as the float; a table of automatic width is as wide as the float
      // and the text beside it.
      {"pictures floated beside a cell's text", "body{margin:0;font-family:Arial;font-size:16px}",
       [] {
         return "<table cellpadding=\"0\" cellspacing=\"0\" width=\"600\"><tr><td style=\"padding:10px\" valign=\"top\">" +
                LoadedPngTag() + " width=\"40\" height=\"40\" align=\"left\"> <span id=\"c1\">Beside the left picture</span>"
                "</td><td>x</td></tr></table><div id=\"c2\">After the first row</div><table cellpadding=\"0\" "
                "cellspacing=\"0\" width=\"600\"><tr><td style=\"padding:10px\"><img src=\"no-such-folder/f.png\" "
                "width=\"40\" height=\"40\" style=\"float:right\"> <span id=\"c3\">Beside the right picture</span></td>"
                "<td>x</td></tr></table><div id=\"c4\">After the second row</div><table cellpadding=\"0\" "
                "cellspacing=\"0\"><tr><td style=\"padding:10px\">" + LoadedPngTag() + " width=\"40\" height=\"40\" "
                "align=\"left\"> <span id=\"c5\">In a table of automatic width</span></td><td id=\"c6\">Next cell</td>"
                "</tr></table><table cellpadding=\"0\" cellspacing=\"0\"><tr><td style=\"padding:10px\"><div>" +
                LoadedPngTag() + " width=\"40\" height=\"40\" align=\"left\"> <span id=\"c7\">In a block of the cell"
                "</span></div></td><td id=\"c8\">Its neighbour</td></tr></table>";
       }()},
      // A cell's percentage paddings refer to its table's width (within the table's border,
      // padding and outer spacing), not to its column's, on every side.
      {"percentage paddings of cells refer to the table's width", "body{margin:0;font-family:Arial;font-size:16px}",
       "<table cellpadding=\"0\" cellspacing=\"0\" width=\"600\"><tr><td style=\"padding:5%\" id=\"c1\">Five percent</td>"
       "<td>x</td></tr></table><div id=\"c2\">After the first table</div><table cellpadding=\"0\" cellspacing=\"0\" "
       "width=\"600\"><tr><td style=\"padding:0 10%\" width=\"300\" id=\"c3\">Ten percent at the sides</td><td id=\"c4\">"
       "Neighbour</td></tr></table><div style=\"width:400px\"><table cellpadding=\"0\" cellspacing=\"0\" width=\"100%\"><tr>"
       "<td style=\"padding-left:10%\" id=\"c5\">In a narrow box</td><td style=\"padding-top:10%\" id=\"c6\">Top percent"
       "</td></tr></table></div><table cellpadding=\"0\" cellspacing=\"10\" width=\"600\" style=\"border:10px solid #000;"
       "padding:20px\"><tr><td style=\"padding-left:10%\" id=\"c7\">Spaced cell</td><td>x</td></tr></table><div id=\"c8\">"
       "After the last table</div>"},
      // An empty inline-block of paddings alone in a cell or block stands on a line as a box of
      // their height: the line holds it (and its strut in standards mode).
      {"empty padded inline-blocks alone on their line", "body{margin:0;font-family:Arial;font-size:16px}",
       "<table cellpadding=\"0\" cellspacing=\"0\"><tr><td><span style=\"display:inline-block;padding:6px 12px\"></span>"
       "</td></tr></table><div id=\"c1\">After the plain box</div><table cellpadding=\"0\" cellspacing=\"0\"><tr><td><span "
       "style=\"display:inline-block;padding:6px 12px;background:#c00\"></span></td></tr></table><div id=\"c2\">After the "
       "painted box</div><table cellpadding=\"0\" cellspacing=\"0\" width=\"300\"><tr><td style=\"padding:10px\"><span "
       "style=\"display:inline-block;padding:6px 12px;border:1px solid #000\"></span></td></tr></table><div id=\"c3\">"
       "After the bordered box</div><div><span style=\"display:inline-block;padding:6px 12px\"></span></div><div "
       "id=\"c4\">After the box in a block</div><table cellpadding=\"0\" cellspacing=\"0\"><tr><td><span style=\""
       "display:inline-block;padding:6px 12px\"></span></td><td>beside</td></tr></table><div id=\"c5\">After the row"
       "</div>"},
      // Beside words such a box (of an automatic width or a least one) is room on their line as wide
      // as its paddings and that width.
      {"empty padded inline-blocks beside words", "body{margin:0;font-family:Arial;font-size:16px}",
       "<div>Before <span style=\"display:inline-block;padding:6px 12px;min-width:30px;background:#c00\"></span> <span "
       "id=\"c1\">after the wide box</span></div><div>Before <span style=\"display:inline-block;padding:6px 12px;"
       "background:#c00\"></span> <span id=\"c2\">after the box</span></div>"},
      // In quirks mode a line of such a box alone has no strut: it is as tall as the box.
      {"empty padded inline-blocks alone on their line in quirks mode", "body{margin:0;font-family:Arial;font-size:16px}",
       "<table cellpadding=\"0\" cellspacing=\"0\"><tr><td><span style=\"display:inline-block;padding:6px 12px\"></span>"
       "</td></tr></table><div id=\"c1\">After the plain box</div><table cellpadding=\"0\" cellspacing=\"0\"><tr><td><span "
       "style=\"display:inline-block;padding:6px 12px;background:#c00\"></span></td></tr></table><div id=\"c2\">After the "
       "painted box</div><table cellpadding=\"0\" cellspacing=\"0\" width=\"300\"><tr><td style=\"padding:10px\"><span "
       "style=\"display:inline-block;padding:6px 12px;border:1px solid #000\"></span></td></tr></table><div id=\"c3\">"
       "After the bordered box</div><div><span style=\"display:inline-block;padding:6px 12px\"></span></div><div "
       "id=\"c4\">After the box in a block</div><table cellpadding=\"0\" cellspacing=\"0\"><tr><td><span style=\""
       "display:inline-block;padding:6px 12px\"></span></td><td>beside</td></tr></table><div id=\"c5\">After the row"
       "</div>",
       ""},
      // A picture aligned to the top or bottom of its line (or of its text) beside words: the words
      // stand at that edge's other end, and the line is as tall as the picture, no descent below
      // it, in a block, a cell of a row and a one-cell table, in both modes.
      {"pictures aligned to an edge of their line", "body{margin:0;font-family:Arial;font-size:16px}",
       [] {
         return "<div style=\"padding:10px\">" + LoadedPngTag() + " width=\"40\" height=\"40\" style=\"vertical-align:top\"> "
                "<span id=\"c1\">Beside the top picture</span></div><div id=\"c2\">After the first block</div><div "
                "style=\"padding:10px\">" + LoadedPngTag() + " width=\"40\" height=\"40\" style=\"vertical-align:bottom\"> "
                "<span id=\"c3\">Beside the bottom picture</span></div><div style=\"padding:10px\">" + LoadedPngTag() +
                " width=\"40\" height=\"40\" align=\"texttop\"> <span id=\"c4\">Beside the text-top picture</span></div>"
                "<table cellpadding=\"0\" cellspacing=\"0\" width=\"600\"><tr><td style=\"padding:10px\"><img "
                "src=\"no-such-folder/t.png\" width=\"40\" height=\"40\" align=\"top\"> <span id=\"c5\">Beside the broken "
                "picture</span></td><td>x</td></tr></table><table cellpadding=\"0\" cellspacing=\"0\"><tr><td style=\""
                "padding:10px\">" + LoadedPngTag() + " width=\"40\" height=\"40\" style=\"vertical-align:top\"> <span "
                "id=\"c6\">In a one-cell table</span></td></tr></table><div id=\"c7\">After the tables</div>";
       }()},
      {"pictures aligned to an edge of their line in quirks mode", "body{margin:0;font-family:Arial;font-size:16px}",
       [] {
         return "<div style=\"padding:10px\">" + LoadedPngTag() + " width=\"40\" height=\"40\" style=\"vertical-align:top\"> "
                "<span id=\"c1\">Beside the top picture</span></div><div id=\"c2\">After the first block</div><div "
                "style=\"padding:10px\">" + LoadedPngTag() + " width=\"40\" height=\"40\" style=\"vertical-align:bottom\"> "
                "<span id=\"c3\">Beside the bottom picture</span></div><div style=\"padding:10px\">" + LoadedPngTag() +
                " width=\"40\" height=\"40\" align=\"texttop\"> <span id=\"c4\">Beside the text-top picture</span></div>"
                "<table cellpadding=\"0\" cellspacing=\"0\" width=\"600\"><tr><td style=\"padding:10px\"><img "
                "src=\"no-such-folder/t.png\" width=\"40\" height=\"40\" align=\"top\"> <span id=\"c5\">Beside the broken "
                "picture</span></td><td>x</td></tr></table><table cellpadding=\"0\" cellspacing=\"0\"><tr><td style=\""
                "padding:10px\">" + LoadedPngTag() + " width=\"40\" height=\"40\" style=\"vertical-align:top\"> <span "
                "id=\"c6\">In a one-cell table</span></td></tr></table><div id=\"c7\">After the tables</div>";
       }(),
       ""},
      // A paragraph holding only a picture, loaded or broken, in a cell: its margins count once.
      {"a paragraph holding only a picture in a cell", "body{margin:0;font-family:Arial;font-size:16px}",
       [] {
         return "<table cellpadding=\"0\" cellspacing=\"0\"><tr><td><p>" + LoadedPngTag() + " width=\"100\" "
                "height=\"50\"></p></td></tr></table><div id=\"c1\">After the loaded picture</div><table cellpadding=\"0\" "
                "cellspacing=\"0\"><tr><td><p><img src=\"no-such-folder/p.png\" width=\"100\" height=\"50\"></p></td></tr>"
                "</table><div id=\"c2\">After the broken picture</div><table cellpadding=\"0\" cellspacing=\"0\"><tr><td "
                "style=\"padding:8px\"><p style=\"margin:5px 0 12px\"><a href=\"#\">" + LoadedPngTag() + " width=\"100\" "
                "height=\"50\" style=\"display:block\"></a></p></td></tr></table><div id=\"c3\">After the linked picture"
                "</div>";
       }()},
      // A button bordered wider at its sides than above and below: its box is its label and its
      // borders, side by side, alone in a block, on a line of words, in a centred cell and block.
      {"button with two border widths", "body{margin:0;font-family:Arial;font-size:16px} .b{display:inline-block;"
       "background:#22BC66;color:#fff;border:solid #22BC66;border-width:10px 18px;text-decoration:none}",
       "<div id=\"c1\">Before the button</div><div><a href=\"#\" class=\"b\" id=\"c2\">Pay Invoice</a></div>"
       "<div>Text before <a href=\"#\" class=\"b\" id=\"c3\">Pay Bill</a> <span id=\"c4\">text after</span></div>"
       "<table width=\"100%\" cellpadding=\"0\" cellspacing=\"0\"><tr><td align=\"center\"><a href=\"#\" class=\"b\" "
       "id=\"c5\">Pay Order</a></td></tr></table><div style=\"text-align:center\"><a href=\"#\" class=\"b\" "
       "id=\"c6\">Pay Now</a></div><div id=\"c7\">After the buttons</div>"},
      // A button padded with no-break spaces round its label is as wide as they are: the label
      // stays on one line in the middle.
      {"button padded with no-break spaces", "body{margin:0;font-family:Arial;font-size:16px}",
       "<table width=\"100%\" cellpadding=\"0\" cellspacing=\"0\"><tr><td align=\"center\" bgcolor=\"#348eda\" "
       "style=\"border-radius:3px\"><a href=\"#\" style=\"font-size:16px;color:#fff;text-decoration:none;"
       "border-radius:3px;padding:12px 18px;border:1px solid #348eda;display:inline-block\">&nbsp;&nbsp;&nbsp;&nbsp;"
       "<span id=\"c1\">Confirm my account</span>&nbsp;&nbsp;&nbsp;&nbsp;</a></td></tr></table>"
       "<div>Lead <a href=\"#\" style=\"color:#fff;background:#333;text-decoration:none;padding:8px 12px;"
       "display:inline-block\">&nbsp;&nbsp;<span id=\"c2\">Shop now</span>&nbsp;&nbsp;</a> <span id=\"c3\">after"
       "</span></div><div id=\"c4\">After the buttons</div>"},
      // A picture whose height is automatic takes the shape of its size attributes only until it
      // loads: the loaded picture (100 x 50) keeps its own shape, in a block and alone in a cell;
      // one that does not load keeps the attributes' shape.
      {"loaded pictures keep their own shape over their size attributes", "body{margin:0;font:14px Arial} p{margin:0}",
       [] {
         const std::string sized = " width=\"100\" height=\"300\" alt=\"Shape\" style=\"";
         return "<div style=\"width:300px\">" + LoadedPngTag() + sized + "width:100%;height:auto;display:block\">"
                "<p id=\"c1\">Under the full-width picture</p>" + LoadedPngTag() + sized +
                "height:auto;display:block\"><p id=\"c2\">Under the picture of its width attribute</p></div>"
                "<table width=\"300\" cellpadding=\"0\" cellspacing=\"0\"><tr><td>" + LoadedPngTag() + sized +
                "width:100%;height:auto;display:block\"></td></tr></table><p id=\"c3\">Under the cell</p>"
                "<div style=\"width:100px\"><img src=\"no-such-folder/shape.png\"" + sized +
                "width:100%;height:auto;display:block\"></div><p id=\"c4\">Under the broken picture</p>";
       }()},
      // A descendant rule's text transform and letter spacing hold in a nested cell's copy of its
      // content as its font size does.
      {"transformed lines in a nested cell", "body{margin:0;font-family:Arial;font-size:16px} "
       ".skill p{margin:0 0 8px 0;font-size:13px;text-transform:uppercase;letter-spacing:1px}",
       "<table width=\"600\" cellpadding=\"0\" cellspacing=\"0\"><tr><td style=\"padding:20px\"><table width=\"100%\" "
       "cellpadding=\"0\" cellspacing=\"0\"><tr><td style=\"padding:10px\"><div class=\"skill\"><p id=\"c1\">Email "
       "Template - 80%</p><div style=\"background:#eee;height:6px\"></div></div><div class=\"skill\"><p id=\"c2\">"
       "Wordpress - 75%</p></div></td><td width=\"200\" id=\"c3\">Beside</td></tr></table></td></tr></table>"},
      // A least width that a rule gives a block by its ancestors ("th.large-12 center") holds in
      // a nested cell's copy over the element's own rule: the centred lines stay in their cell.
      {"least width by an ancestor rule in a nested cell", "body{margin:0;font-family:Arial;font-size:16px} "
       "center{width:100%;min-width:580px} th.large-12 center{min-width:532px} th.columns{padding-left:16px;"
       "padding-right:16px;text-align:left} th.columns table{width:100%} h5{font-size:20px;margin:0}",
       "<table width=\"580\" cellpadding=\"0\" cellspacing=\"0\"><tr><td><table width=\"100%\" cellpadding=\"0\" "
       "cellspacing=\"0\"><tr><th class=\"large-12 columns\"><table cellpadding=\"0\" cellspacing=\"0\"><tr><th><center>"
       "<h5 id=\"c1\">Woah! Look at this Offer!</h5><div><a href=\"#\" id=\"c2\" style=\"background-color:#f7931d;"
       "color:#fff;display:inline-block;font-weight:bold;text-align:center;text-decoration:none;width:150px\">Centered "
       "CTA!</a></div></center></th></tr></table></th></tr></table></td></tr></table><div id=\"c3\">After</div>"},
      // Lines break only where the characters allow it, not at an element's edge: a padded code
      // span keeps its padding before its first word, "(" goes with the key after it, a word of
      // letters and digits and a word with a bold middle move to the next line whole.
      {"no break at an element's edge",
       "body{margin:0;font-family:Arial;font-size:14px} code,kbd{font-family:\"Liberation Mono\",monospace;"
       "font-size:13px;background:#F3F6FA;padding:0 3px}",
       "<div style=\"width:260px\">Jeder Befehl schreibt mit <code id=\"c1\">TESSDATA_PREFIX</code> gesetzt.</div>"
       "<div style=\"width:260px\">Jeder Befehl schreibt seine Suche (<kbd id=\"c2\">Strg+F</kbd>) und weiter."
       "</div><div id=\"c3\" style=\"width:260px\">Jeder Befehl schreibt die Nummer ID4711, bitte.</div>"
       "<div style=\"width:260px\">Jeder Befehl schreibt die Kennung ab<b id=\"c4\">cd</b>ef weiter.</div>"},
      // A page with a doctype keeps the first paragraph's own margin at the top of a body without
      // margin, padding or border.
      {"first paragraph's margin in standards mode", "body{margin:0;font-family:Arial;font-size:14px}",
       "<p id=\"c1\">The first paragraph of the page</p><p id=\"c2\">The second one</p>"},
      // A flow root starts a formatting context: it grows down to hold its floats, in the flow and
      // in a cell, and its first paragraph's margin stays inside it.
      {"flow roots hold their floats",
       "body{margin:0;font-family:Arial;font-size:14px} .f{float:left;width:100px;height:90px}",
       "<div style=\"display:flow-root\"><div class=\"f\"></div><span id=\"c1\">Beside the float</span></div>"
       "<p id=\"c2\">After the flow root</p><div style=\"display:flow-root;margin:12px 0\"><p id=\"c3\" "
       "style=\"margin:10px 0\">Margin kept inside</p><div class=\"f\" style=\"height:60px\"></div></div>"
       "<p id=\"c4\">After the second root</p><table width=\"400\" cellpadding=\"0\" cellspacing=\"0\"><tr><td>"
       "<div style=\"display:flow-root\"><div class=\"f\" style=\"float:right;width:80px;height:70px\"></div>"
       "<span id=\"c5\">Text of the cell's root</span></div><p id=\"c6\">In the cell after the root</p></td></tr>"
       "</table><div id=\"c7\">After the table</div>"},
      // A clearing break in a cell or in a painted box laid out on its own ends its line below the
      // floats: the text after it starts under the float, and the box grows down to it.
      {"clearing break in a cell and in a painted box",
       "body{margin:0;font-family:Arial;font-size:16px} .f{float:left;width:100px;height:80px}",
       "<table width=\"500\" cellpadding=\"0\" cellspacing=\"0\"><tr><td><div class=\"f\"></div><span id=\"c1\">"
       "Cell text beside</span><br clear=\"all\"><span id=\"c2\">Cell text below</span></td></tr></table>"
       "<p id=\"c3\">After the table</p><div style=\"background:#eee;padding:10px\"><div class=\"f\"></div>"
       "<span id=\"c4\">Painted beside</span><br clear=\"all\"><span id=\"c5\">Painted below</span></div>"
       "<p id=\"c6\">After the painted box</p>"},
      // A picture alone in its block stands on the baseline of a line that holds the strut: the
      // strut's descent lies below it, a small one stands as low as the strut reaches, a tall
      // line height adds its leading.
      {"picture alone on its line", "body{margin:0;font-family:Arial;font-size:14px} p{margin:0}",
       [] {
         const std::string img = "<img src=\"data:image/svg+xml;base64,PHN2ZyB4bWxucz0iaHR0cDovL3d3dy53My5vcmcvMjAw"
                                 "MC9zdmciIHdpZHRoPSI2NCIgaGVpZ2h0PSI2NCI+PHJlY3Qgd2lkdGg9IjY0IiBoZWlnaHQ9IjY0IiBmaW"
                                 "xsPSIjMTI2NEEzIi8+PC9zdmc+\" ";
         return "<p id=\"c1\">Before the picture</p><p>" + img + "width=\"64\" height=\"64\"></p><p id=\"c2\">"
                "After the picture</p><div>" + img + "width=\"8\" height=\"8\"></div><p id=\"c3\">After the small "
                "picture</p><p style=\"line-height:30px\">" + img + "width=\"64\" height=\"64\"></p><p id=\"c4\">"
                "After the tall line</p>";
       }()},
      // Padded inline-blocks side by side without white space, and one right after a word: the
      // line breaks before the one that does not fit, which starts the next line with its padding.
      {"inline-blocks break between each other",
       "body{margin:0;font-family:Arial;font-size:14px} .t{display:inline-block;background:#eee;padding:0 6px}",
       "<div style=\"width:200px\">Tags of the order <span class=\"t\">Urgent</span><span class=\"t\" id=\"c1\">"
       "Paid in full</span><span class=\"t\" id=\"c2\">Shipped today</span></div><div style=\"width:150px\">The "
       "order number<span class=\"t\" id=\"c3\">A-1234567</span></div>"},
      // An inline box's padding narrower than a space (a code chip of 3 px in a monospace face)
      // and a negative letter spacing: the columns of a table at its content width are as wide as
      // the lines their cells hold.
      {"inline padding and letter spacing in column widths",
       "body{margin:0;font-family:Arial;font-size:14px} code{font-family:'Liberation Mono',monospace;"
       "font-size:13px;padding:0 3px} table{border-collapse:collapse} td{border:1px solid #ccc;padding:4px 10px}",
       "<table><tr><td><code id=\"c1\">zef info FILE</code></td><td id=\"c2\">shows the version</td></tr>"
       "<tr><td><code>zef render FILE PAGE IMAGE</code></td><td id=\"c3\">one page as a picture</td></tr></table>"
       "<table><tr><td style=\"letter-spacing:-1px\">Tight words in a heading cell</td><td id=\"c4\">after "
       "it</td></tr></table>"},
      // A right-to-left table lays its columns out from its right edge, spans included; a table in a
      // cell of such a context inherits the direction (the swapped columns of responsive mail: the
      // picture on the right, the text on the left).
      {"columns of a right-to-left table",
       "body{margin:0;font-family:Arial;font-size:15px}",
       "<table width=\"600\" style=\"direction:rtl\" cellpadding=\"4\" cellspacing=\"0\"><tr><td width=\"100\" "
       "dir=\"ltr\" id=\"c1\">One</td><td width=\"150\" dir=\"ltr\" id=\"c2\">Two</td><td dir=\"ltr\" id=\"c3\">Three "
       "words here</td></tr><tr><td colspan=\"2\" dir=\"ltr\" id=\"c4\">Spanning two</td><td dir=\"ltr\">Last</td>"
       "</tr></table><table width=\"600\" cellpadding=\"0\" cellspacing=\"0\"><tr><td dir=\"rtl\" "
       "style=\"padding:10px\"><table width=\"100%\" cellpadding=\"0\" cellspacing=\"0\"><tr><td width=\"33.33%\">"
       "<table width=\"100%\" cellpadding=\"0\" cellspacing=\"0\"><tr><td dir=\"ltr\" id=\"c5\">Picture column</td></tr></table></td><td "
       "width=\"66.66%\"><table width=\"100%\" cellpadding=\"0\" cellspacing=\"0\"><tr><td dir=\"ltr\" style=\"padding:10px\" id=\"c6\">Text column "
       "with words that go on for a while</td></tr></table></td></tr></table></td></tr></table>"},
      // Text beside a nested table in a centred or right-aligned cell keeps the cell's alignment; only
      // the table is placed as a whole.
      {"text beside a table in an aligned cell", "body{margin:0;font-family:Arial;font-size:15px}",
       "<table width=\"600\" cellpadding=\"0\" cellspacing=\"0\"><tr><td align=\"center\" style=\"padding:10px\" "
       "id=\"c1\">Some text before the table that is long enough.<br><br><table width=\"300\" cellpadding=\"0\" "
       "cellspacing=\"0\"><tr><td bgcolor=\"#cccccc\">Inner text</td></tr></table></td><td>x</td></tr></table>"
       "<table width=\"600\" cellpadding=\"0\" cellspacing=\"0\"><tr><td align=\"right\" style=\"padding:10px\" "
       "id=\"c2\">Words on the right side<table width=\"200\" cellpadding=\"0\" cellspacing=\"0\"><tr><td>Inner</td>"
       "</tr></table><p id=\"c3\" style=\"margin:0\">A paragraph after it</p></td><td>y</td></tr></table>"},
      // A table of a set width inside a padded cell of a nested table: the column beside a long text
      // is as wide as that table and the padding together, as its min-content asks.
      {"table of a set width in a padded nested cell", "body{margin:0;font-family:Arial;font-size:14px}",
       "<table cellpadding=\"0\" cellspacing=\"0\" width=\"600\"><tr><td style=\"padding:20px\">I set up an Awesome "
       "Co profile where I can do tons of really awesome stuff. I set up an Awesome Co profile where I can do tons of "
       "really awesome stuff. I set up an Awesome Co profile where I can do tons of really awesome stuff. I set up an "
       "Awesome Co profile where I can do tons of really.</td><td style=\"padding-top:20px\"><table cellspacing=\"0\" "
       "cellpadding=\"0\" width=\"100%\"><tr><td style=\"padding-right:20px\"><table width=\"94\" cellpadding=\"0\" "
       "cellspacing=\"0\"><tr><td id=\"c1\">Pic</td></tr></table></td></tr></table></td></tr></table>"},
      // In quirks mode (a legacy doctype) pictures that will not load and declare both sizes keep
      // that box, their alternative text inside: alone in a cell, centred in a cell, in the flow
      // and among a cell's words.
      {"quirks-mode pictures of both sizes", "body{margin:0;font-family:Arial;font-size:16px}",
       "<table width=\"600\" cellpadding=\"0\" cellspacing=\"0\" border=\"0\"><tr><td width=\"180\" valign=\"top\">"
       "<img src=\"https://img.invalid/t1.jpg\" width=\"160\" height=\"120\" alt=\"Story picture\" border=\"0\"></td>"
       "<td valign=\"top\" id=\"c1\">Beside the story picture</td></tr><tr><td colspan=\"2\" id=\"c2\">Below the "
       "pictures row</td></tr><tr><td colspan=\"2\" align=\"center\"><img src=\"https://img.invalid/s.gif\" "
       "width=\"300\" height=\"60\" alt=\"Sponsor\"></td></tr><tr><td colspan=\"2\" id=\"c3\">After the sponsor"
       "</td></tr></table><div><img src=\"https://img.invalid/l.png\" width=\"200\" height=\"50\" alt=\"Inline "
       "logo\"></div><div id=\"c4\">After the inline logo</div><table width=\"600\" cellpadding=\"0\" "
       "cellspacing=\"0\"><tr><td id=\"c5\">Text before<img src=\"https://img.invalid/i.png\" width=\"40\" "
       "height=\"40\" alt=\"icon\"> and after</td></tr><tr><td id=\"c6\">Row after the icon</td></tr></table>",
       "<!DOCTYPE HTML PUBLIC \"-//W3C//DTD HTML 4.01 Transitional//EN\">"},
      // In quirks mode (no doctype) a table starts from the initial font size, weight, style and
      // line height instead of the body's; its own rules and those of its cells still apply.
      {"quirks-mode tables do not inherit the text's font",
       "body{margin:0;font-family:Arial;font-size:13px;line-height:20px} .t{font-size:14px;line-height:17px}",
       "<div id=\"c1\">Body text outside the table at thirteen</div><table width=\"500\" cellpadding=\"0\" "
       "cellspacing=\"0\"><tr><td id=\"c2\">Text in a table cell of a quirks page</td></tr><tr><td id=\"c3\">Second "
       "row of the table in quirks</td></tr></table><div style=\"font-weight:bold;font-style:italic\"><table "
       "cellpadding=\"0\" cellspacing=\"0\"><tr><td id=\"c4\">Plain words in a table under bold</td></tr></table>"
       "</div><table class=\"t\" cellpadding=\"0\" cellspacing=\"0\"><tr><td id=\"c5\">A table of its own size"
       "</td></tr><tr><td id=\"c6\">and its second row</td></tr></table><div id=\"c7\">After the tables</div>",
       ""},
      // A table of a set width is never narrower than its cell's least content: a block of a
      // min-width (or a width with its own padding) inside a padded cell widens the centred table.
      {"table widened to its cell's least content", "body{margin:0;font-family:Arial;font-size:16px}"
       "center{min-width:280px}",
       "<table style=\"width:300px;margin:0 auto;border-collapse:collapse\" cellpadding=\"0\" cellspacing=\"0\">"
       "<tr><td style=\"padding:0 16px\"><div style=\"min-width:300px\">&nbsp;</div><p id=\"c1\" "
       "style=\"margin:0\">Column text</p></td></tr></table><table align=\"center\" width=\"260\" "
       "cellpadding=\"0\" cellspacing=\"0\"><tr><td style=\"padding:0 20px\"><center><p id=\"c2\">Centred "
       "column</p></center></td></tr></table><table style=\"width:200px;margin:0 auto\" cellpadding=\"0\" "
       "cellspacing=\"0\"><tr><td style=\"padding:0 10px\"><div style=\"width:250px;padding:0 5px\"><p id=\"c3\">"
       "Padded block</p></div></td></tr></table>"},
      // A named family without a face of its own or of its metric twin gives way to the next one of
      // the list, as the interface fonts of other systems do here; one alone keeps its stand-in.
      {"uninstalled families of a list skipped", "body{margin:0;font-size:15px}p{margin:0}",
       "<p id=\"c1\" style=\"font-family:'Segoe UI', Helvetica, Arial, sans-serif\">Someone asked to reset the "
       "password</p><p id=\"c2\" style=\"font-family:-apple-system, BlinkMacSystemFont, 'Segoe UI', Roboto, "
       "Helvetica, Arial, sans-serif\">Someone asked to reset the password for your account, and it lasts</p>"
       "<p id=\"c3\" style=\"font-family:Tahoma, Verdana, 'Segoe UI', 'Times New Roman', serif\">A receipt for the "
       "order you placed</p><p id=\"c4\" style=\"font-family:Calibri, Arial\">Your trial ends in three "
       "days</p>"},
      // A table of a set width grows to the least width its cells' content declares, down through
      // the column tables of a grid (a centred min-width wrapper inside a padded column): in a
      // centred outer table, as a wrapper box, and not for a cell's own width, which is only what
      // its column prefers.
      {"set table width below its content's least width",
       "body{margin:0;font-family:Arial;font-size:16px}table{border-spacing:0;border-collapse:collapse}"
       "td,th{padding:0;text-align:left;vertical-align:top}center{width:100%;min-width:580px}"
       ".container{width:580px;margin:0 auto}.row{width:100%}.columns{width:564px;padding:0 16px}"
       ".columns table{width:100%}p{margin:0}",
       "<table style=\"width:100%\"><tr><td align=\"center\"><center><table class=\"container\"><tr><td>"
       "<table class=\"row\"><tr><th class=\"columns\"><table><tr><th><center><p id=\"c1\">Logo line</p>"
       "</center></th></tr></table></th></tr></table><table class=\"row\"><tr><th class=\"columns\"><table><tr>"
       "<th><p id=\"c2\">Body text of the column</p></th></tr></table></th></tr></table></td></tr></table>"
       "</center></td></tr></table><table class=\"container\"><tr><td><table class=\"row\"><tr>"
       "<th class=\"columns\"><div style=\"min-width:580px\"><p id=\"c3\">A block of a least width</p></div>"
       "</th></tr></table></td></tr></table><table width=\"300\" cellpadding=\"0\" cellspacing=\"0\"><tr><td>"
       "<table width=\"100%\" cellspacing=\"0\"><tr><td style=\"width:200px\" id=\"c4\">Wide cell</td>"
       "<td style=\"width:200px\" id=\"c5\">Second</td></tr></table></td></tr></table>"},
      // A table of no set width is as wide as the least width its cells' nested content declares.
      {"auto table around a nested min-width wrapper", "body{margin:0;font-family:Arial;font-size:16px}p{margin:0}",
       "<table cellpadding=\"0\" cellspacing=\"0\" align=\"center\"><tr><td style=\"padding:0 10px\">"
       "<table width=\"100%\" cellpadding=\"0\" cellspacing=\"0\"><tr><td><center style=\"min-width:500px\">"
       "<p id=\"c1\">Short text</p></center></td></tr></table></td><td><p id=\"c2\">Two</p></td></tr></table>"},
      // A sheet's rule for a rule inside a padded box keeps its margins and its one border: the text
      // below stands 32 px + 1 px + 32 px under the paragraph, not at the default half-em margins.
      {"rule styled by a descendant selector in a padded box",
       "body{margin:0;font-family:Arial;font-size:16px}p{margin:0 0 16px}"
       ".e hr{border:0;border-top:1px solid #e5e5e5;margin:32px 0}",
       "<div class=\"e\" style=\"padding:24px 20px\"><p id=\"c1\">Above the rule</p><hr><p id=\"c2\">Below the "
       "rule</p><hr><p id=\"c3\">Below the second rule</p></div>"},
      // Under hyphens:none (inherited) a soft hyphen divides no word: the word overflows its line
      // whole, and a cell of it is as wide as the word; hyphens:manual inside gives them back.
      {"soft hyphens that divide no word under hyphens none",
       "body{margin:0;font:16px Arial} p{margin:0 0 10px} td{vertical-align:top}",
       "<p id=\"c1\" style=\"width:120px;hyphens:none\">Ein&shy;ver&shy;st&auml;nd&shy;nis&shy;er&shy;kl&auml;&shy;"
       "rung folgt</p><div style=\"hyphens:none\"><p id=\"c2\" style=\"width:100px\">Datenschutz&shy;"
       "erkl&auml;rung lesen</p><p style=\"width:200px;hyphens:manual\">Vorher Sicherheits&shy;einstellungen "
       "<span id=\"c3\">ge&auml;ndert</span></p><table cellpadding=\"0\" cellspacing=\"0\" width=\"300\"><tr><td>Kunden&shy;"
       "service&shy;zentrum</td><td id=\"c4\" width=\"100%\">Lorem ipsum dolor sit amet consectetur "
       "adipiscing elit sed do eiusmod tempor.</td></tr></table></div><p id=\"c5\">After the table</p>"},
      // A bar on the left side alone narrows the lines by that side only: a first line that fits the
      // content box stays one line, so the block after it does not drop by a line.
      {"one-sided border narrows only its side",
       "body{margin:0;font-family:Arial;font-size:16px}p{margin:0 0 16px}",
       "<div style=\"width:640px\"><div style=\"padding:4px 16px;border-left:30px solid #ccc\"><p id=\"c1\">"
       "A quotation set off by a bar on its left side only, the first line nearly full xx xx xx xx</p></div>"
       "<p id=\"c2\">After the quotation</p><div style=\"padding:4px 16px;border-right:30px solid #ccc\"><p>"
       "A quotation set off by a bar on its right side only, the first line nearly full x xx xx xx</p></div>"
       "<p id=\"c3\">After the second quotation</p></div>"},
      // An inline box's side paddings from a sheet's rule inside a padded box push its text and the
      // words after it aside, as they do outside one.
      {"inline paddings from a descendant selector in a padded box",
       "body{margin:0;font-family:Arial;font-size:16px}p{margin:0 0 16px}"
       ".e code{font-family:monospace;font-size:14px;padding:1px 4px;background:#f6f8fa}",
       "<div class=\"e\" style=\"padding:24px 20px\"><p>Before the code <code id=\"c1\">-gsplit</code> "
       "<span id=\"c2\">and after the code</span></p><ol><li><strong>Strong.</strong> <code id=\"c3\">-O2</code> "
       "<span id=\"c4\">words after it</span></li></ol></div>"},
      // The strut of a line is the block's font: a smaller monospace word in sans text under the
      // same line-height factor fits in the line and grows none of them.
      {"strut in the block's font beside a monospace word",
       "body{margin:0;font-family:Arial;font-size:16px}p{margin:0}.m{font-family:'Liberation Mono';font-size:14px}",
       "<div style=\"line-height:1.6\"><p>One line with <code class=\"m\">LINK</code> in it</p><p>A second "
       "line with <code class=\"m\">LINK</code> in it</p><p>A third line with <code class=\"m\">LINK</code> in "
       "it</p><p>A fourth line with <code class=\"m\">LINK</code> in it</p></div><p id=\"c1\">After the lines</p>"},
      // The leading is split with the half above floored to a whole pixel: a monospace word of the
      // block's line height grows each line by 2 px, not 1.5.
      {"half leading floored above",
       "body{margin:0;font-family:Arial;font-size:16px}p{margin:0}"
       ".m{font-family:'Liberation Mono';font-size:14px;line-height:25.6px}",
       "<div style=\"line-height:1.6\"><p>One <code class=\"m\">LINK</code></p><p>Two <code class=\"m\">LINK"
       "</code></p><p>Three <code class=\"m\">LINK</code></p><p>Four <code class=\"m\">LINK</code></p><p>Five "
       "<code class=\"m\">LINK</code></p><p>Six <code class=\"m\">LINK</code></p></div><p id=\"c1\">After the "
       "lines</p>"},
      // The system interface face's ascent and descent are those of the face that draws it: a small
      // line of it under a serif quotation stands on the quotation's baseline.
      {"system-ui line under a serif quotation",
       "body{margin:0;font-family:Arial;font-size:16px}p{margin:0}",
       "<div style=\"padding:28px 40px;font-family:Georgia,serif;font-size:18px;line-height:1.5;font-style:italic\">"
       "A quotation that ends here.<br><span id=\"c1\" style=\"font-family:system-ui,-apple-system,'Segoe UI',"
       "Roboto,Helvetica,Arial,sans-serif;font-size:13px;font-style:normal\">a regular since 2019</span><br>"
       "Another line.<br><span id=\"c2\" style=\"font-family:system-ui,sans-serif;font-size:13px;"
       "font-style:normal\">and its second author</span></div><p id=\"c3\">After the quotation</p>"},
      // A rule's sides are 1 px each by default: a sheet's border-top replaces the top one only, so
      // every rule keeps its bottom pixel.
      {"rule keeps its default bottom border under a top one",
       "body{margin:0;font-family:Arial;font-size:16px}p{margin:0}hr{border-top:3px solid #ccc;margin:20px 0}",
       "<p id=\"c1\">Above the rules</p><hr><p id=\"c2\">Below the rule</p><hr><hr><p id=\"c3\">Below two "
       "rules</p><hr size=\"5\" noshade><p id=\"c4\">Below a thick rule</p><hr style=\"border:0;"
       "border-bottom:2px solid red\"><p id=\"c5\">Below a rule of its bottom side</p>"},
      // A preheader clipped to a maximum height of 0 takes no room: the mail starts at the top.
      {"preheader clipped to no height", "body{margin:0;font-family:Arial;font-size:16px}p{margin:0}",
       "<div style=\"max-height:0;overflow:hidden;mso-hide:all\" aria-hidden=\"true\">Words for the inbox list "
       "only</div><div style=\"display:none;max-height:0;overflow:hidden\">A second hidden line</div>"
       "<p id=\"c1\">First line of the mail</p><div style=\"max-height:0;overflow:hidden;padding:0 10px\">&zwnj;"
       "&nbsp;&zwnj;</div><p id=\"c2\">Second line of the mail</p>"},
      // Each side of a border has a style of its own: a side whose style is none (the initial one)
      // or hidden takes no room whatever its width, a styled side without a width the medium one.
      {"border sides styled one by one", "body{margin:0;font-family:Arial;font-size:16px}div{margin:0 0 10px}",
       "<div id=\"c1\" style=\"border:8px solid #000;border-left-style:none\">Left style none</div><div id=\"c2\" "
       "style=\"border-width:8px;border-top-style:solid;border-left-style:solid\">Top and left styled</div><div "
       "id=\"c3\" style=\"border-style:solid none;border-width:8px\">Solid and none</div><div id=\"c4\" "
       "style=\"border-style:none solid none dashed;border-width:6px 10px\">Four styles</div><div id=\"c5\" "
       "style=\"border-left-style:solid\">Medium left side</div><div id=\"c6\" style=\"border-left:4px solid;"
       "border-style:hidden\">All hidden</div><div id=\"c7\" style=\"border:5px solid red;border-left:6px red\">"
       "A side without a style</div><div id=\"c8\" style=\"border-top-style:dotted;border-bottom-style:double;"
       "border-width:5px\">Top and bottom</div><p id=\"c9\" style=\"margin:0\">After the boxes</p>"},
      // A padded link with a fill is an inline box in a painted or framed div as anywhere else:
      // its paddings paint round its text and leave the div's line, and the div, as they are.
      {"padded links in painted and framed boxes stay inline", "body{margin:0;font:16px Arial}p{margin:0}",
       "<div style=\"padding:16px;background:#f4f4f4;text-align:center\"><a id=\"c1\" href=\"#\" "
       "style=\"background:#e91e63;color:#fff;padding:10px 20px;text-decoration:none\">Inline padded</a></div>"
       "<p id=\"c2\">After the painted box</p><div style=\"border:2px solid #333;padding:8px\"><a id=\"c3\" "
       "href=\"#\" style=\"background:#28a745;color:#fff;padding:8px 16px;border-radius:4px\">Framed link</a> and "
       "text</div><p id=\"c4\">After the framed box</p><div style=\"border:1px solid #ccc;background:#fafafa;"
       "padding:0 10px\"><a id=\"c5\" href=\"#\" style=\"background:#333;color:#fff;padding:6px 12px;border:2px "
       "solid #f00\">Bordered link</a></div><p id=\"c6\">After the last box</p>"},
      // Quoted mail and preformatted text are set off by a line above and below, the preformatted
      // text in the monospace face at 13 px.
      {"quotations and preformatted text set off", "body{margin:0;font-family:Arial}",
       "<div id=\"c1\">Reply text above the quote</div><blockquote type=\"cite\"><div id=\"c2\">On Tuesday "
       "someone wrote:</div></blockquote><div id=\"c3\">Reply text below the quote</div><pre "
       "class=\"moz-quote-pre\"><span id=\"c4\">Quoted plain-text line</span>\n&gt; and its second line</pre>"
       "<div id=\"c5\">After the preformatted text</div><blockquote><p id=\"c6\">A paragraph in a quotation</p></blockquote>"
       "<div id=\"c7\">After the last quotation</div>"},
      // The medium size follows the face: 13 px for the monospace face, 16 px again for another one
      // inside it; a size someone set stays as set.
      {"monospace medium size follows the face", "body{margin:0;font-family:Arial}.s16{font-size:16px}",
       "<div id=\"c1\">Body text</div><div style=\"font-family:monospace\"><span id=\"c2\">Plain text mail "
       "converted</span><br><span id=\"c3\" style=\"font-family:Arial\">Arial inside it</span></div><div "
       "class=\"s16\"><pre><span id=\"c4\">Preformatted under a set size</span></pre><div id=\"c5\">After it"
       "</div></div><pre style=\"font-family:Arial\"><span id=\"c6\">Preformatted in Arial</span></pre>"
       "<blockquote type=\"cite\"><pre class=\"moz-quote-pre\"><span id=\"c8\">Quoted plain text</span>\n"
       "second line</pre></blockquote><div id=\"c9\">The end</div>"},
      // A picture that cannot load keeps the shape of its width and height attributes when its
      // height is left automatic: the text below starts under the whole box.
      {"picture shape from its size attributes", "body{margin:0;font-family:Arial;font-size:16px}",
       "<div id=\"c1\">Before the pictures</div><table width=\"600\" cellpadding=\"0\" cellspacing=\"0\"><tr><td>"
       "<img src=\"https://img.invalid/h.jpg\" width=\"600\" height=\"300\" alt=\"Hero\" style=\"width:100%;"
       "height:auto;display:block\"></td></tr></table><div id=\"c2\">Under the picture in a cell</div>"
       "<img src=\"https://img.invalid/h2.jpg\" width=\"600\" height=\"300\" alt=\"Hero\" style=\"width:100%;"
       "max-width:600px;height:auto;display:block\"><div id=\"c3\">Under the picture in the body</div>"
       "<img src=\"https://img.invalid/l.png\" width=\"200\" height=\"50\" alt=\"\" style=\"height:auto;"
       "display:block\"><div id=\"c4\">Under the logo</div>"},
      // Columns of inline blocks beside block boxes: each run of them between blocks shares its
      // lines, and a sheet's important width beats the inline one of every column.
      {"inline-block columns beside blocks",
       "body{margin:0;font-family:Arial;font-size:16px} .h{width:50% !important;max-width:50%}",
       "<div><div style=\"display:inline-block;width:50%;vertical-align:top\"><div id=\"c1\">Column one</div></div>"
       "<div style=\"display:inline-block;width:50%;vertical-align:top\"><div id=\"c2\">Second column</div></div>"
       "<div id=\"c3\">A block after the columns</div></div><div><p id=\"c4\" style=\"margin:0\">A paragraph before"
       "</p><div class=\"h\" style=\"display:inline-block;width:100%;vertical-align:top\"><div id=\"c5\">Left half"
       "</div></div><div class=\"h\" style=\"display:inline-block;width:100%;vertical-align:top\"><div id=\"c6\">"
       "Right half</div></div>\n<div class=\"h\" style=\"display:inline-block;width:100%;vertical-align:top\"><div "
       "id=\"c7\">Next line</div></div></div><div id=\"c8\">End of the page</div>"},
      // Template columns of one cell whose shares come from a width query's important classes: a
      // full-width column, then halves, then thirds. Each line of them has its own columns; a line
      // of more columns than the first lost the later ones.
      {"column lines of different shares in one cell",
       "body{margin:0;font-family:Arial;font-size:16px} @media only screen and (min-width:480px){.p100{width:100% "
       "!important;max-width:100%}.p50{width:50% !important;max-width:50%}.p33{width:33.333333% !important;"
       "max-width:33.333333%}}",
       [] {
         auto column = [](const std::string& AClass, const std::string& AId, const std::string& AText) {
           return "<div class=\"" + AClass + "\" style=\"font-size:0px;text-align:left;direction:ltr;display:inline-"
                  "block;vertical-align:top;width:100%;\"><table border=\"0\" cellpadding=\"0\" cellspacing=\"0\" "
                  "width=\"100%\"><tr><td style=\"padding:9px 18px;font-size:15px\"><p id=\"" + AId +
                  "\" style=\"margin:0\">" + AText + "</p></td></tr></table></div>\n";
         };
         return "<div style=\"margin:0 auto;max-width:600px\"><table align=\"center\" border=\"0\" "
                "cellpadding=\"0\" cellspacing=\"0\" style=\"width:100%\"><tr><td style=\"direction:ltr;"
                "font-size:0px;padding:0;text-align:center\">\n" + column("p100", "c1", "The winter blend is back") +
                column("p50", "c2", "Winter blend, 100 g") + column("p50", "c3", "Smoked lapsang, 50 g") +
                column("p33", "c4", "Darjeeling pot") + column("p33", "c5", "Sencha tin") +
                column("p33", "c6", "Mug and strainer") + "</td></tr></table></div><p id=\"c7\">Under the columns</p>";
       }()},
      // Follow links as tables aligned left in a centred cell, each holding its label directly or in
      // a nested table: they float, one beside the other from the cell's left edge, and the cell
      // is as tall as they are. The centring places blocks in the flow, not floats.
      {"icon tables aligned left in a centred cell", "body{margin:0;font:14px Arial} p{margin:0}",
       [] {
         auto icon = [](const std::string& AId, const std::string& AName, bool ANested) {
           const std::string link = "<a id=\"" + AId + "\" href=\"#\" style=\"font-size:12px;color:#505050\">" +
                                    AName + "</a>";
           return "<table align=\"left\" border=\"0\" cellpadding=\"0\" cellspacing=\"0\"><tr><td "
                  "style=\"padding-right:10px;padding-bottom:9px\">" +
                  (ANested ? "<table border=\"0\" cellpadding=\"0\" cellspacing=\"0\" width=\"100%\"><tr><td "
                             "style=\"padding:5px 10px 5px 9px\">" + link + "</td></tr></table>"
                           : link) +
                  "</td></tr></table>";
         };
         return "<table width=\"600\" align=\"center\" cellpadding=\"0\" cellspacing=\"0\"><tr><td "
                "align=\"center\" style=\"padding:9px\">" + icon("c1", "Facebook", false) +
                icon("c2", "Twitter", false) + icon("c3", "Instagram", false) + "</td></tr></table><p id=\"c4\">"
                "Under the first row</p><table width=\"600\" cellpadding=\"0\" cellspacing=\"0\"><tr><td "
                "align=\"center\" style=\"padding:9px\">" + icon("c5", "Website", true) +
                icon("c6", "LinkedIn", true) + icon("c7", "Mastodon", true) + "</td></tr></table><p id=\"c8\">"
                "Under the second row</p>";
       }()},
      // Follow links of an icon cell and a label cell: a floated table of automatic width shrinks
      // to its columns, so the next one stands beside it. Alone in a cell, and in the builder's
      // nesting (each float wraps a full-width table around the pair, inside a centred auto table).
      {"floated icon tables of two cells", "body{margin:0;font:14px Arial} p{margin:0}",
       [] {
         auto pair = [](const std::string& AId, const std::string& AName) {
           return "<table align=\"left\" border=\"0\" cellpadding=\"0\" cellspacing=\"0\"><tr><td width=\"24\">"
                  "<img src=\"https://x.invalid/" + AName + ".png\" alt=\"\" width=\"24\" height=\"24\" "
                  "style=\"display:block\"></td><td style=\"padding:0 10px 0 5px\"><a id=\"" + AId +
                  "\" href=\"#\" style=\"font-size:12px;color:#505050\">" + AName + "</a></td></tr></table>";
         };
         auto follow = [&pair](const std::string& AId, const std::string& AName) {
           return "<table align=\"left\" border=\"0\" cellpadding=\"0\" cellspacing=\"0\" "
                  "style=\"display:inline\"><tr><td valign=\"top\" style=\"padding-right:10px;padding-bottom:9px\">"
                  "<table border=\"0\" cellpadding=\"0\" cellspacing=\"0\" width=\"100%\"><tr><td align=\"left\" "
                  "valign=\"middle\" style=\"padding:5px 10px 5px 9px\">" + pair(AId, AName) +
                  "</td></tr></table></td></tr></table>";
         };
         return "<table width=\"600\" cellpadding=\"0\" cellspacing=\"0\"><tr><td style=\"padding:9px\">" +
                pair("c1", "Facebook") + pair("c2", "Twitter") + pair("c3", "Instagram") +
                "</td></tr></table><p id=\"c4\">Under the first row</p><table width=\"600\" align=\"center\" "
                "cellpadding=\"0\" cellspacing=\"0\"><tr><td align=\"center\" style=\"padding:9px\"><table "
                "align=\"center\" border=\"0\" cellpadding=\"0\" cellspacing=\"0\"><tr><td align=\"center\" "
                "valign=\"top\">" + follow("c5", "Website") + follow("c6", "LinkedIn") + follow("c7", "Mastodon") +
                follow("c8", "YouTube") + "</td></tr></table></td></tr></table><p id=\"c9\">Under the second row</p>";
       }()},
      // A block picture over its label stands on a line of its own: the box shrinking around both
      // (an automatic cell, an inline-block link) is as wide as the wider of them, not their sum.
      {"block picture over its label in shrinking boxes", "body{margin:0;font:14px Arial}",
       [] {
         auto link = [](const std::string& AId, const std::string& AName) {
           return "<a href=\"#\" style=\"display:inline-block;padding:0 6px;font-size:12px;color:#333;"
                  "text-decoration:none\"><img src=\"https://x.invalid/" + AName + ".png\" width=\"24\" "
                  "height=\"24\" alt=\"\" style=\"display:block;margin:0 auto\"><span id=\"" + AId + "\">" +
                  AName + "</span></a>";
         };
         return "<table cellpadding=\"0\" cellspacing=\"0\"><tr><td style=\"padding:0 6px\"><img "
                "src=\"https://x.invalid/a.png\" width=\"24\" height=\"24\" alt=\"\" style=\"display:block\">"
                "<span id=\"c1\">Reviews</span></td><td id=\"c2\">Next cell</td></tr></table><table width=\"600\" "
                "cellpadding=\"0\" cellspacing=\"0\"><tr><td align=\"center\" style=\"padding:10px\">" +
                link("c3", "Facebook") + link("c4", "Twitter") + link("c5", "Instagram") + "</td></tr></table>";
       }()},
      // Hybrid columns in a centred cell of font size 0, with conditional comments between them:
      // width 100% held to a maximum, a minimum that beats the maximum, negative side margins (two
      // columns that overlap share the overlap, each a pixel off at these);
      // lines of columns that do not fill the cell stand in its middle, and columns whose
      // minimums do not fit wrap onto a line of their own.
      {"hybrid columns", "body{margin:0;font-family:Arial;font-size:16px}",
       [] {
         auto column = [](const std::string& AStyle, const std::string& AId, const std::string& AWord) {
           return "<div style=\"display:inline-block;vertical-align:top;" + AStyle + "\"><table role=\"presentation\" "
                  "cellspacing=\"0\" cellpadding=\"0\" border=\"0\" width=\"100%\"><tr><td style=\"font-size:15px;"
                  "line-height:20px;padding:0 10px 10px;text-align:left\"><p id=\"" + AId + "\" style=\"margin:0\">" +
                  AWord + " sed ante pellentesque, posuere leo id, eleifend dolor. Class aptent taciti.</p></td></tr>"
                  "</table></div>";
         };
         auto section = [](const std::string& AColumns) {
           return "<div style=\"max-width:680px;margin:0 auto\"><table role=\"presentation\" cellspacing=\"0\" "
                  "cellpadding=\"0\" border=\"0\" width=\"100%\"><tr><td align=\"center\" valign=\"top\" "
                  "style=\"font-size:0;padding:10px 0\">\n" + AColumns + "\n</td></tr></table></div>";
         };
         const std::string mso = "\n<!--[if mso]></td><td valign=\"top\" width=\"220\"><![endif]-->\n";
         const std::string two = "margin:0 -1px;max-width:330px;min-width:200px;width:100%";
         const std::string three = "margin:0 -1px;max-width:33.33%;min-width:160px;width:100%";
         const std::string wide = "margin:0 -1px;max-width:33.33%;min-width:250px;width:100%";
         return section(column(two, "c1", "Alpha") + mso + column(two, "c2", "Bravo")) +
                section(column(three, "c3", "Charlie") + mso + column(three, "c4", "Delta") + mso +
                        column(three, "c5", "Echo")) +
                section(column(wide, "c6", "Foxtrot") + mso + column(wide, "c7", "Golf") + mso +
                        column(wide, "c8", "Hotel"));
       }()},
      // Columns of their own font size in a row of font size 0, on the initial baseline
      // alignment: a short column's line stands at the level of the long one's last line.
      {"baseline columns of their own font", "body{margin:0;font-family:Arial;font-size:16px}",
       "<div style=\"font-size:0\"><div style=\"display:inline-block;width:50%;font-size:16px;color:#333\"><div "
       "id=\"c1\">One two three four five six seven eight nine ten eleven twelve thirteen fourteen fifteen sixteen "
       "seventeen eighteen nineteen twenty twenty-one twenty-two twenty-three</div></div><div style=\"display:"
       "inline-block;width:50%;font-size:14px\"><div id=\"c2\">Short column</div></div></div><div id=\"c3\">After "
       "the row</div>"},
      // A lone column of a width in pixels (set, held to a maximum, or shrink-to-fit up to one)
      // stands where its container's alignment puts its line.
      {"lone aligned columns", "body{margin:0;font-family:Arial;font-size:16px}",
       "<div style=\"text-align:right\"><div style=\"display:inline-block;max-width:200px\"><p id=\"c1\" "
       "style=\"margin:0;text-align:left\">Right lone column with long words inside it</p></div></div><div "
       "style=\"text-align:center\"><div style=\"display:inline-block;width:300px\"><p id=\"c2\" style=\"margin:0;"
       "text-align:left\">Centred column of a set width</p></div></div><div style=\"text-align:center;font-size:0\">"
       "<div style=\"display:inline-block;width:100%;max-width:400px;font-size:15px\"><p id=\"c3\" style=\"margin:0;"
       "text-align:left\">Centred column held to its maximum</p></div></div>"},
      // Columns whose display, width and paddings come from a class: the line is as wide as the
      // columns' boxes, paddings included, and the columns' children fill them.
      {"padded columns of a class",
       "body{margin:0;font-family:Arial;font-size:16px} .col{display:inline-block;width:200px;padding:0 10px;"
       "vertical-align:top}",
       "<div style=\"width:600px\"><div style=\"font-size:0\"><div class=\"col\"><p id=\"c1\" style=\"margin:0;"
       "font-size:16px\">Padded column of a set width whose words wrap</p></div><div class=\"col\"><p id=\"c2\" "
       "style=\"margin:0;font-size:16px\">Second padded column with words enough</p></div></div></div>"},
      // Boxes of no width with white space between them: a space apart, also centred, and
      // beside a block box that ends their line.
      {"spaced inline blocks of no width", "body{margin:0;font-family:Arial;font-size:16px}",
       "<div><div style=\"display:inline-block;padding:4px 8px;background:#eee\"><span id=\"c1\">Alpha tag</span>"
       "</div> <div style=\"display:inline-block;padding:4px 8px;background:#eee\"><span id=\"c2\">Bravo tag</span>"
       "</div> <div style=\"display:inline-block;padding:4px 8px;background:#eee\"><span id=\"c3\">Charlie tag"
       "</span></div></div><div style=\"text-align:center\"><div style=\"display:inline-block\"><p id=\"c4\" "
       "style=\"margin:0\">Delta block</p></div> <div style=\"display:inline-block\"><p id=\"c5\" style=\"margin:0\">"
       "Echo block</p></div></div><div><div style=\"display:inline-block;padding:4px 8px\"><span id=\"c6\">"
       "Foxtrot tag</span></div> <div style=\"display:inline-block;padding:4px 8px\"><span id=\"c7\">Golf tag"
       "</span></div><p id=\"c8\">A paragraph after the tags</p></div><div><a href=\"#\" id=\"c9\" "
       "style=\"display:inline-block;padding:4px\">Link one</a> <a href=\"#\" id=\"ca\" style=\"display:"
       "inline-block;padding:4px\">Link two</a><div id=\"cb\">Block after links</div></div>"},
      // Pictures of an auto height whose height attribute is taller than the picture, in padded
      // cells: the rows stand at the loaded picture's height, not the attribute's.
      {"padded cells of loaded pictures of an auto height", "body{margin:0;font-family:Arial;font-size:16px}",
       "<table cellspacing=\"0\" cellpadding=\"0\"><tr><td style=\"padding:11px\">" + LoadedPngTag() +
           " width=\"100\" height=\"300\" style=\"height:auto;display:block\"></td></tr></table><p id=\"c1\">"
           "Under the first cell</p><table cellspacing=\"0\" cellpadding=\"0\"><tr><td style=\"padding:11px\">"
           "<div>" + LoadedPngTag() + " width=\"100\" height=\"300\" style=\"height:auto\"> <span id=\"c2\">"
           "Beside the picture</span></div></td><td id=\"c3\">Next cell</td></tr></table><p id=\"c4\">Under the "
           "second table</p>"},
      // A column of a set width beside one of an auto width that its text fills up to the
      // maximum (shrink-to-fit), and columns with white space between them in a cell with a
      // font size: the space keeps them apart.
      {"shrink-to-fit and spaced columns", "body{margin:0;font-family:Arial;font-size:16px}",
       "<table width=\"680\" cellpadding=\"0\" cellspacing=\"0\"><tr><td align=\"center\" style=\"font-size:0\">"
       "<div style=\"display:inline-block;vertical-align:top;margin:0 -1px;max-width:200px;min-width:160px;"
       "width:100%\"><div style=\"height:60px;background:#ccc\"></div><p id=\"c1\" style=\"margin:0;font-size:15px\">"
       "Beside the text</p></div>\n<div style=\"display:inline-block;vertical-align:top;margin:0 -1px;"
       "max-width:66.66%;min-width:320px\"><p id=\"c2\" style=\"margin:0;font-size:15px;text-align:left\">India sed "
       "ante pellentesque, posuere leo id, eleifend dolor. Class aptent taciti sociosqu ad litora torquent per "
       "conubia nostra.</p></div></td></tr></table><table width=\"680\" cellpadding=\"0\" cellspacing=\"0\"><tr><td>"
       "<div style=\"display:inline-block;vertical-align:top;width:300px\"><div id=\"c3\">Juliett column</div></div>\n"
       "<div style=\"display:inline-block;vertical-align:top;width:300px\"><div id=\"c4\">Kilo column</div></div>"
       "</td></tr></table><table width=\"680\" cellpadding=\"0\" cellspacing=\"0\"><tr><td>"
       "<div style=\"display:inline-block;vertical-align:top;width:49%\"><div id=\"c5\">Lima column</div></div>\n"
       "<div style=\"display:inline-block;vertical-align:top;width:49%\"><div id=\"c6\">Mike column</div></div>"
       "</td></tr></table>"},
      // A padded sole cell centres its text: the text is centred in the table, and the table stays
      // where its own alignment puts it, left by default, centred by align="center" or <center>.
      {"centred text of a padded sole cell", "body{margin:0;font-family:Arial;font-size:16px}",
       "<table width=\"600\" cellpadding=\"0\" cellspacing=\"0\"><tr><td style=\"padding:0 18px;font-size:12px;"
       "text-align:center\"><em id=\"c1\">Copyright 2027 Larkspur Ltd, All rights reserved.</em><br><br><strong "
       "id=\"c2\">Our mailing address is:</strong><br>Somewhere 1</td></tr></table><div style=\"text-align:center\">"
       "<table width=\"500\" cellpadding=\"0\" cellspacing=\"0\"><tr><td style=\"padding:0 10px;text-align:center\">"
       "<em id=\"c3\">Inside a centring div</em><br><strong>bold</strong></td></tr></table></div><table "
       "align=\"center\" width=\"500\" cellpadding=\"0\" cellspacing=\"0\"><tr><td style=\"padding:0 10px;"
       "text-align:center\"><em id=\"c4\">In a centred table</em><br><strong>bold</strong></td></tr></table><center>"
       "<table width=\"400\" cellpadding=\"0\" cellspacing=\"0\"><tr><td style=\"padding:0 10px;text-align:right\">"
       "<em id=\"c5\">Right in a centred table</em><br><strong>bold</strong></td></tr></table></center>"},
      // A table floated by align="left" with a width of its own keeps that width: its paragraph
      // runs the whole line instead of wrapping at half of it.
      {"floated table of a set width", "body{margin:0;font-family:Arial;font-size:12px}p{margin:10px 0}",
       "<table width=\"600\" cellpadding=\"0\" cellspacing=\"0\"><tr><td style=\"padding-top:9px\"><table "
       "align=\"left\" width=\"100%\" cellpadding=\"0\" cellspacing=\"0\" style=\"max-width:100%;min-width:100%\">"
       "<tr><td style=\"padding:0 18px 9px\"><p id=\"c1\">Here is what happened in your workspace between 21 and 27 "
       "December, all of it</p></td></tr></table></td></tr><tr><td>x</td></tr></table>"},
      // A floated table is never narrower than its content's least width, whatever width it sets
      // (pixels, a style width, a share of the line): a long word, a fixed picture, a nested table
      // of a set width. The text beside it starts past that width, on either side; a bordered
      // table as well, and a right float widened keeps its right edge.
      {"floated tables of a set width below their content's least width",
       "body{margin:0;font-family:Arial;font-size:14px}p{margin:0}",
       "<table align=\"left\" width=\"60\" cellpadding=\"0\" cellspacing=\"0\"><tr><td id=\"c1\">"
       "Antidisestablishmentarianism words</td></tr></table><p id=\"c2\">Beside a float of a long word</p>"
       "<div style=\"clear:both\"></div><table style=\"float:right;width:40px\" cellpadding=\"0\" "
       "cellspacing=\"0\"><tr><td id=\"c3\">Pneumonoultramicroscopic</td></tr></table><p id=\"c4\">Beside a right "
       "float</p><div style=\"clear:both\"></div><table align=\"left\" width=\"50\" border=\"1\" cellpadding=\"2\">"
       "<tr><td id=\"c5\">Supercalifragilisticexpialidocious</td></tr></table><p id=\"c6\">Beside a bordered float</p>"
       "<div style=\"clear:both\"></div><table align=\"left\" width=\"10%\" cellpadding=\"3\"><tr><td>"
       "<img width=\"150\" height=\"20\" style=\"display:block\"><span id=\"c7\">Under the picture</span></td></tr>"
       "</table><p id=\"c8\">Beside a float of a share narrower than its picture</p><div style=\"clear:both\">"
       "</div><table align=\"right\" width=\"30%\" cellpadding=\"4\" cellspacing=\"0\"><tr><td><table "
       "width=\"300\" cellpadding=\"0\" cellspacing=\"0\"><tr><td id=\"c9\">Inner fixed table</td></tr></table>"
       "</td></tr></table><p id=\"c10\">Beside a right float holding a wider table</p>"},
      // Widened floats take their room in the row of floats: the next one stands past the widened
      // width, or at its bottom where the room left is narrower than it needs, on either side;
      // the text after them starts beside the first, where the flow is. Past a float, a float's
      // margin box meets the one before it, not the body's edge.
      {"floats of a set width in a row their content widens", "body{margin:0;font-family:Arial;font-size:14px}",
       "<table align=\"left\" width=\"150\" cellpadding=\"0\" cellspacing=\"0\"><tr><td id=\"c1\">Establishment"
       "</td></tr></table><table align=\"left\" width=\"60\" cellpadding=\"0\" cellspacing=\"0\"><tr><td id=\"c2\">"
       "Characteristically</td></tr></table><div id=\"c3\">Beside both floats</div><div style=\"clear:both\"></div>"
       "<div style=\"width:220px\"><table align=\"left\" width=\"100\" cellpadding=\"0\" cellspacing=\"0\"><tr><td "
       "id=\"c4\">Institutionalisation</td></tr></table><table align=\"left\" width=\"50\" cellpadding=\"0\" "
       "cellspacing=\"0\"><tr><td id=\"c5\">Overcompensation</td></tr></table><div id=\"c8\">After the left "
       "floats</div></div><div style=\"clear:both\">"
       "</div><div style=\"width:220px\"><table align=\"right\" width=\"100\" cellpadding=\"0\" cellspacing=\"0\">"
       "<tr><td id=\"c6\">Counterrevolutionaries</td></tr></table><table align=\"right\" width=\"50\" "
       "cellpadding=\"0\" cellspacing=\"0\"><tr><td id=\"c7\">Misunderstandings</td></tr></table><div "
       "id=\"c9\">After the right floats</div></div>"},
      // A cell line that holds only a picture: in limited-quirks mode (a transitional doctype with
      // its system identifier) it is as high as the picture, the alternative text of one that
      // will not load at the picture's own line height; in standards mode the cell's line
      // height holds it open.
      {"picture lines in limited-quirks mode",
       "body{margin:0;font-family:Arial;font-size:16px}img{line-height:100%}td.p{line-height:1.5em}",
       "<table cellspacing=\"0\" cellpadding=\"0\" width=\"300\"><tr><td class=\"p\" style=\"padding:30px 0 10px 0\"><img "
       "width=\"40\" height=\"31\" src=\"https://img.invalid/logo.gif\" alt=\"logo\"></td></tr><tr><td id=\"c1\">"
       "Awesome Co</td></tr><tr><td class=\"p\"><img width=\"20\" height=\"10\" src=\"data:image/png;base64,iVBORw0KGgoAAAANSU"
       "hEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mP8z8BQDwAEhQGAhKmMIQAAAABJRU5ErkJggg==\" alt=\"x\"></td></tr><tr><td "
       "id=\"c2\">After the picture</td></tr></table>",
       "<!DOCTYPE html PUBLIC \"-//W3C//DTD XHTML 1.0 Transitional//EN\" "
       "\"http://www.w3.org/TR/xhtml1/DTD/xhtml1-transitional.dtd\">"},
      // A weight between the installed faces takes the face browsers pick: heavier first above
      // 500 (800 is Black, not Bold), lighter first below 400 (200 is Thin), 500 before 400;
      // b steps one weight up from the text around it, also in a cell laid out on its own; the
      // font shorthand sets the weight it names or none.
      {"weights between the installed faces",
       "body{margin:0;font-family:Roboto,Arial,sans-serif} p{margin:0 0 8px 0;font-size:20px}",
       "<h1 id=\"cw1\" style=\"font-weight:800;font-size:44px\">Heavy heading of the summer sale</h1>"
       "<h2 id=\"cw2\" style=\"font-weight:300\">Light heading of the week</h2>"
       "<p id=\"cw3\" style=\"font-weight:500;font-size:28px\">Medium text of a button label to read</p>"
       "<p id=\"cw4\" style=\"font-weight:200\">Extra light text in a footer</p>"
       "<p id=\"cw5\" style=\"font-weight:300\"><b>Bold in light text of a note</b> after</p>"
       "<p id=\"cw6\" style=\"font-weight:600\">Semibold takes the bold face</p>"
       "<p style=\"font-weight:bold;font-size:30px\"><b id=\"cw7\">Bold in bold text of a banner line</b></p>"
       "<table><tr><td style=\"font-weight:900;font-size:32px\">"
       "<div id=\"cw8\">Black text in a cell of an offer</div><table><tr>"
       "<td id=\"cw9\">Black text in a nested table</td></tr></table></td></tr></table>"
       "<p id=\"cw10\" style=\"font-family:Arial;font-weight:300\">Arial has no light face</p>"
       "<div style=\"font-weight:300\"><p id=\"cw11\" style=\"font:24px Roboto\">The shorthand sets the weight back "
       "to regular</p></div><p id=\"cw12\" style=\"font:300 24px Roboto\">The shorthand gives its own light weight "
       "here</p>"},
      {"picture lines in standards mode",
       "body{margin:0;font-family:Arial;font-size:16px}img{line-height:100%}td.p{line-height:1.5em}",
       "<table cellspacing=\"0\" cellpadding=\"0\" width=\"300\"><tr><td class=\"p\" style=\"padding:30px 0 10px 0\"><img "
       "width=\"40\" height=\"31\" src=\"https://img.invalid/logo.gif\" alt=\"logo\"></td></tr><tr><td id=\"c1\">"
       "Awesome Co</td></tr><tr><td class=\"p\"><img width=\"20\" height=\"10\" src=\"data:image/png;base64,iVBORw0KGgoAAAANSU"
       "hEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mP8z8BQDwAEhQGAhKmMIQAAAABJRU5ErkJggg==\" alt=\"x\"></td></tr><tr><td "
       "id=\"c2\">After the picture</td></tr></table>"},
      // "<!-->" and "<!--->" are empty comments and "--!>" closes one: the paragraphs after
      // them were taken for comment text and not shown.
      {"abruptly closed empty comments", "body{margin:0;font:16px Arial} p{margin:0 0 6px}",
       "<p id=\"c1\">Before the comments</p><!--><p id=\"c2\">After an empty comment</p><!---><p id=\"c3\">"
       "After a dashed empty comment</p><!-- note --!><p id=\"c4\">After a comment closed by a bang</p>"
       "<!-- a -- b --><p id=\"c5\">After dashes inside a comment</p>"},
      // text-transform changes the case of accented letters too: a capital Ó is wider than ó, so
      // centred letter-spaced labels were narrow and stood right of their place.
      {"case transforms of accented letters", "body{margin:0;font-family:Arial,sans-serif}",
       "<table width=\"600\" cellpadding=\"0\" cellspacing=\"0\"><tr><td align=\"center\" style=\"padding:20px\">"
       "<p id=\"c1\" style=\"margin:0;font-size:16px;letter-spacing:2px;text-transform:uppercase\">Tu código está "
       "aquí, añádelo</p><table align=\"center\" cellpadding=\"0\" cellspacing=\"0\"><tr><td style=\"background:#e00;"
       "padding:14px 28px\"><a id=\"c2\" href=\"#\" style=\"color:#fff;font-size:14px;font-weight:bold;letter-spacing:"
       "0.1em;text-transform:uppercase;text-decoration:none\">Ver más ofertas únicas</a></td></tr></table><p id=\"c3\" "
       "style=\"margin:0;font-size:16px;text-transform:lowercase\">ÉTÉ À PARIS, ÉCOLE ÉLÉGANTE</p><p id=\"c4\" "
       "style=\"margin:0;font-size:16px;text-transform:capitalize\">été à lyon, université élégante</p></td></tr>"
       "</table>"},
      // Open Sans, and the condensed faces, have a normal line of their rounded ascent and descent
      // (17 px at 12 px Open Sans, not 16.3), so cells of it no longer drift by a part of a pixel
      // per line.
      {"normal lines of Open Sans and the condensed faces", "body{margin:0} td{padding:0}",
       [] {
         const char* lists[] = {"12px 'Open Sans', 'Segoe UI', Roboto, Arial, sans-serif",
                                "13px 'Segoe UI', 'Open Sans', sans-serif", "14px 'Roboto Condensed', Arial, sans-serif",
                                "12px 'Open Sans Condensed', sans-serif"};
         std::string body;
         int id = 1;
         for (const char* list : lists) {
           body += std::string("<table cellpadding=\"0\" cellspacing=\"0\" style=\"font:") + list + "\">";
           for (int k = 0; k < 6; ++k) body += "<tr><td>Order line " + std::to_string(k) + "</td></tr>";
           body += "<tr><td id=\"c" + std::to_string(id) + "\">Total of list " + std::to_string(id) +
                   "</td></tr></table>";
           ++id;
         }
         return body;
       }()},
      // A padded link alone in a bordered cell: the cell's border lies round the link's box, as
      // its paddings do (a pill button framed by a 1 px or 3 px cell border), also when that cell
      // is a button table's inside a padded wrapper cell.
      {"bordered cells round padded links", "body{margin:0} p{margin:0;font:13px Arial}",
       [] {
         std::string body;
         for (int k = 1; k <= 3; ++k)
           body += "<div style=\"font-size:0\"><table cellpadding=\"0\" cellspacing=\"0\" style=\"border-collapse:"
                   "separate;line-height:100%\"><tr><td style=\"border:" + std::to_string(2 * k - 1) +
                   "px solid #e6e6e6;border-radius:30px\"><a id=\"c" + std::to_string(k) + "\" href=\"#\" "
                   "style=\"display:inline-block;background:#fff;color:#000;font:13px Arial;line-height:120%;"
                   "text-decoration:none;padding:8px 22px;border-radius:30px\">Follow " + std::to_string(k) +
                   "</a></td></tr></table></div>";
         body += "<div style=\"max-width:600px\"><table style=\"width:100%\" cellpadding=\"0\" cellspacing=\"0\"><tr><"
                 "td style=\"font-size:0px;padding:0 30px 30px 30px;text-align:center;\"><div style=\"font-size:0px;te"
                 "xt-align:left;direction:ltr;display:inline-block;vertical-align:middle;width:100%;\"><table cellpadd"
                 "ing=\"0\" cellspacing=\"0\" style=\"vertical-align:middle;\" width=\"100%\"><tbody><tr><td align=\"r"
                 "ight\" style=\"font-size:0px;padding:10px 25px;\"><table cellpadding=\"0\" cellspacing=\"0\" style=\""
                 "border-collapse:separate;line-height:100%;\"><tbody><tr><td align=\"center\" bgcolor=\"#ffffff\" sty"
                 "le=\"border:3px solid #e6e6e6;border-radius:30px;background:#ffffff;\" valign=\"middle\"><a id=\"c4\""
                 " href=\"#\" style=\"display:inline-block;background:#ffffff;color:#000000;font-family:Lato, Arial, s"
                 "ans-serif;font-size:13px;font-weight:600;line-height:120%;margin:0;text-decoration:none;text-transfo"
                 "rm:none;padding:8px 22px;border-radius:30px;\">Follow 4</a></td></tr></tbody></table></td></tr></tbo"
                 "dy></table></div></td></tr></table></div>";
         return body + "<p id=\"c5\">After the buttons</p>";
       }()},
      // A border style without a width draws the initial medium width, 3 px, and takes its room;
      // styles we paint solid (double, groove, ridge, inset, outset) count as borders too.
      {"border styles without a width", "body{margin:0} p{margin:0;font:13px Arial}",
       [] {
         const char* const decls[] = {
             "border:solid",  "border:solid red", "border-style:solid",  "border:double",
             "border:groove #999", "border:ridge", "border:inset", "border:outset", "border:dotted",
             "border:dashed blue", "border-style:double", "border-left:groove", "border:none;border-style:solid",
             "border:2px double", "border-style:solid;border-width:1px"};
         std::string body;
         int k = 0;
         for (const char* d : decls) {
           const std::string id = std::to_string(++k);
           body += std::string("<div style=\"") + d + "\"><p id=\"c" + id + "\">Framed " + id + "</p></div>";
         }
         return body + "<p id=\"c" + std::to_string(++k) + "\">After the frames</p>";
       }()},
      // The alternative text of a picture that will not load stands in lines of its face's
      // normal line, wrapped or not: 18 px for 14 or 15 px Calibri, 14 for 12 px Verdana.
      {"alternative text lines of the installed faces", "body{margin:0} p{margin:0;font:13px Arial}",
       [] {
         const std::string alt = "This picture shows the spring catalogue cover with three models on a pier";
         const std::pair<const char*, bool> groups[] = {{"14px Calibri", true}, {"12px Verdana", true},
                                                        {"15px Calibri", false}};
         std::string body;
         int id = 1;
         for (const auto& [font, wrapped] : groups) {
           for (int k = 0; k < 3; ++k)
             body += std::string("<div style=\"") + (wrapped ? "width:220px;" : "") + "font:" + font +
                     "\"><img alt=\"" + (wrapped ? alt : std::string("Remote")) + " " + std::to_string(k) +
                     "\" src=\"https://x.invalid/p" + std::to_string(k) + ".png\"></div>";
           body += "<p id=\"c" + std::to_string(id) + "\">After pictures " + std::to_string(id) + "</p>";
           ++id;
         }
         return body;
       }()},
      // Margins that adjoin through a parent's top or bottom and a sibling's collapse as one set:
      // the largest positive plus the most negative, each of them taken once.
      {"margins of both signs through parents and siblings", "body{margin:0;font:16px Arial} p{margin:0}",
       [] {
         const char* const cases[] = {
             "<p id=\"c@1\" style=\"margin-bottom:20px\">Alpha #</p><div style=\"margin-top:-10px\">"
             "<p id=\"c@2\" style=\"margin-top:15px\">Beta #</p></div>",
             "<p id=\"c@1\" style=\"margin-bottom:-10px\">Alpha #</p><div style=\"margin-top:20px\">"
             "<div style=\"margin-top:15px\"><p id=\"c@2\" style=\"margin-top:-5px\">Beta #</p></div></div>",
             "<p id=\"c@1\">Alpha #</p><div style=\"margin-bottom:20px\"><p style=\"margin-bottom:-10px\">Beta #</p>"
             "</div><p id=\"c@2\" style=\"margin-top:15px\">Gamma #</p>",
             "<p id=\"c@1\">Alpha #</p><div style=\"margin-bottom:-10px\"><div style=\"margin-bottom:20px\">"
             "<p style=\"margin-bottom:15px\">Beta #</p></div></div><p id=\"c@2\" style=\"margin-top:5px\">Gamma #</p>",
             "<p id=\"c@1\" style=\"margin-bottom:-20px\">Alpha #</p><div style=\"margin-top:10px\">"
             "<p id=\"c@2\" style=\"margin-top:-5px\">Beta #</p></div>",
             "<p id=\"c@1\" style=\"margin-bottom:20px\">Alpha #</p><div style=\"margin-top:-10px;background:#eee\">"
             "<p id=\"c@2\" style=\"margin-top:15px\">Beta #</p></div>",
             "<p id=\"c@1\">Alpha #</p><div style=\"margin-bottom:-10px;background:#eee\">"
             "<p style=\"margin-bottom:20px\">Beta #</p></div><p id=\"c@2\" style=\"margin-top:15px\">Gamma #</p>",
             "<p id=\"c@1\" style=\"margin-bottom:20px\">Alpha #</p><div style=\"margin-top:-10px\">"
             "<div style=\"margin:15px 0 -8px\"></div><p id=\"c@2\" style=\"margin-top:5px\">Beta #</p></div>"};
         std::string body;
         int k = 0;
         for (std::string c : cases) {
           const std::string n = std::to_string(k / 2 + 1);
           for (size_t at; (at = c.find('@')) != std::string::npos;) c.replace(at, 2, std::to_string(++k));
           for (size_t at; (at = c.find('#')) != std::string::npos;) c.replace(at, 1, "of case " + n + ".");
           body += c + "<p style=\"padding:1px 0\">After case " + n + ".</p>";
         }
         return body;
       }()},
      // A plain box of a set height (or least height) that holds blocks keeps it: what follows
      // stands below it whether its blocks overflow it or leave it partly empty.
      {"plain boxes of a set height holding blocks", "body{margin:0;font:16px Arial} p{margin:0}",
       [] {
         const char* const cases[] = {
             "<div style=\"height:100px\"><p id=\"c@1\">Alpha #</p><p>Beta #</p></div>",
             "<div style=\"height:20px\"><p id=\"c@1\">Alpha #</p><p>Beta #</p><p>Delta #</p></div>",
             "<div style=\"height:100px\"><p id=\"c@1\" style=\"margin-top:20px\">Alpha #</p>"
             "<p style=\"margin-bottom:30px\">Beta #</p></div>",
             "<div style=\"height:50px\"><h1 id=\"c@1\">Alpha #</h1><p>Beta #</p><p>Delta #</p></div>",
             "<div style=\"height:100px\">Text #<p id=\"c@1\">Alpha #</p></div>",
             "<div style=\"min-height:80px\"><p id=\"c@1\">Alpha #</p></div>",
             "<div style=\"height:30px\"><div style=\"height:80px\"><p id=\"c@1\">Alpha #</p></div></div>",
             "<div style=\"height:100px;margin-bottom:20px\"><p id=\"c@1\" style=\"margin-bottom:30px\">"
             "Alpha #</p></div>",
             // Heights in em are of the box's own font size.
             "<div style=\"height:5em\"><p id=\"c@1\">Alpha #</p></div>",
             "<div style=\"height:2em;font-size:30px\"><p id=\"c@1\" style=\"font-size:16px\">Alpha #</p></div>"};
         std::string body;
         int k = 0;
         for (std::string c : cases) {
           const std::string n = std::to_string(k / 2 + 1);
           c += "<p id=\"c@2\" style=\"margin-top:10px\">After #</p>";
           for (size_t at; (at = c.find('@')) != std::string::npos;) c.replace(at, 2, std::to_string(++k));
           for (size_t at; (at = c.find('#')) != std::string::npos;) c.replace(at, 1, "of case " + n + ".");
           body += c;
         }
         return body;
       }()},
      // A cell's set height holds its padding and border when it is a border-box height, and lies
      // inside them otherwise; the row takes that height.
      {"cells of a set height in both box sizings", "body{margin:0;font:16px Arial} p{margin:0} table{border-spacing:0}",
       [] {
         const char* const cells[] = {
             "style=\"height:60px;padding:10px;box-sizing:border-box\"",
             "style=\"height:60px;padding:10px\"",
             "style=\"height:60px;padding:10px;border:5px solid red;box-sizing:border-box\"",
             "style=\"height:60px;padding:20px 0;box-sizing:border-box\"",
             "height=\"60\" style=\"padding:10px;box-sizing:border-box\"",
             "style=\"height:20px;padding:10px;box-sizing:border-box\""};
         std::string body;
         int k = 0;
         for (const char* c : cells) {
           const std::string n = std::to_string(++k);
           body += std::string("<table><tr><td ") + c + "><span id=\"c" + n + "a\">Cell of case " + n +
                   ".</span></td></tr></table>";
           body += "<table><tr><td " + std::string(c) + "><span id=\"c" + n + "b\">Left of case " + n +
                   ".</span></td><td>Right of case " + n + ".</td></tr></table>";
         }
         // A set height of the one row is the least of its cell's border box.
         const char* const rows[][2] = {{"height:60px", "padding:10px"}, {"height:10px", "padding:10px"},
                                         {"height:40px", "height:70px;padding:5px"}};
         for (const auto& [row, cell] : rows) {
           const std::string n = std::to_string(++k);
           body += std::string("<table><tr style=\"") + row + "\"><td style=\"" + cell + "\"><span id=\"c" + n +
                   "a\">Cell of case " + n + ".</span></td></tr></table>";
         }
         return body + "<p id=\"c0\">After the cells</p>";
       }()},
      // A line break above a button in its cell is a normal line of the cell's face: 18 px at 16 px
      // Arial, not 19.2, or each button row stands lower than the last.
      {"line breaks around buttons of a normal line height",
       "body{margin:0} td{font-family:Arial,sans-serif;font-size:16px} p{margin:0;font:13px Arial}",
       [] {
         std::string body = "<table cellspacing=\"0\" cellpadding=\"0\" width=\"600\">";
         for (int k = 1; k <= 4; ++k)
           body += "<tr><td id=\"c" + std::to_string(k) + "\" style=\"background-color:#f3f3f3;padding:10px 5px\">Row text " +
                   std::to_string(k) + "</td></tr><tr><td><br><div><a href=\"#\" style=\"background-color:#2b934f;color:#fff;display:inline-block;font-size:16px;"
                   "line-height:40px;text-align:center;text-decoration:none;width:150px\">Track " +
                   std::to_string(k) + "</a></div></td></tr>";
         return body + "</table><p id=\"c5\">After the buttons</p>";
       }()},
      // A button's box in a taller cell is its label's normal line and its paddings: at the bottom
      // of the cell its label stands where the browser's does, not 3 px higher (1.25 em at 28 px).
      {"button boxes of a normal line at the bottom of tall cells", "body{margin:0}",
       [] {
         std::string body;
         int id = 1;
         for (const char* size : {"28px", "27px"}) {
           body += std::string("<table cellpadding=\"0\" cellspacing=\"0\" border=\"0\" width=\"600\"><tr><td "
                               "height=\"140\" width=\"300\">Tall cell</td><td valign=\"bottom\" align=\"center\">"
                               "<table cellpadding=\"0\" cellspacing=\"0\" border=\"0\"><tr><td bgcolor=\"#3366cc\" "
                               "style=\"padding:12px 24px;border-radius:4px\"><a id=\"c") +
                   std::to_string(id) + "\" href=\"#\" style=\"font-family:Arial;font-size:" + size +
                   ";color:#ffffff;text-decoration:none\">Bottom button " + std::to_string(id) +
                   "</a></td></tr></table></td></tr></table>";
           ++id;
         }
         return body;
       }()},
      // A smaller inline block alone in a block of a cell: its line holds the block's strut, as
      // outside tables, so each line is 15 px high (13 px Arial), not its 11 px text's 12.
      {"inline blocks on the strut of their block in a cell", "body{margin:0} p{margin:0;font:13px Arial}",
       [] {
         std::string body = "<table cellpadding=\"0\" cellspacing=\"0\" border=\"0\" width=\"600\"><tr><td "
                            "style=\"font:13px Arial\">";
         for (int k = 0; k < 4; ++k)
           body += "<div><span id=\"c" + std::to_string(k + 1) +
                   "\" style=\"display:inline-block;font-size:11px\">Boxed " + std::to_string(k + 1) + "</span></div>";
         return body + "</td></tr></table><p id=\"c5\">After the cell</p>";
       }()},
      // An inline block is a formatting context of its own: the floats that open it stand in its
      // box beside its line, it grows down to their bottom, and the text around it stays on its line.
      {"floats held by inline blocks that share a line with text", "body{margin:0;font:13px Arial} p{margin:0}",
       "<div id=\"c1\">Before text <span style=\"display:inline-block;width:300px;background:#eee\"><span id=\"c2\" "
       "style=\"float:left;width:100px;height:60px;background:#f88\">Float in</span><span id=\"c3\">Inside the block "
       "text</span></span> after text goes on here</div><p id=\"c4\">Next paragraph</p>"
       "<div id=\"c5\">Lead four <div style=\"display:inline-block\"><div id=\"c6\" style=\"float:left;width:80px;"
       "height:40px\">Left four</div><div id=\"c7\" style=\"width:300px\">Narrow</div></div> tail four</div>"
       "<div id=\"c8\">Lead five <span style=\"display:inline-block\"><span id=\"c9\" style=\"float:left;width:80px;"
       "height:40px\">Left five</span><b id=\"c10\">Inline text five</b></span> tail five</div>"
       "<div id=\"c11\">Lead six <span style=\"display:inline-block\"><span id=\"c12\" style=\"float:right;width:80px;"
       "height:40px\">Right six</span><b id=\"c13\">Inline text six</b></span> tail six</div><p id=\"c14\">After the lines</p>"},
      // A float that opens a list item stands beside the item's first line, which keeps the marker;
      // at the top of the body the list's margin places the float once.
      {"floats that open list items", "body{margin:0;font:13px Arial} p{margin:0}",
       "<ul><li><div id=\"c1\" style=\"float:left;width:100px;height:50px\">Float in item</div><span id=\"c2\">Text "
       "beside the float</span></li><li id=\"c3\">Second item text</li></ul><p id=\"c4\" style=\"clear:both\">Cleared</p>"
       "<ul><li><div id=\"c5\" style=\"float:right;width:100px;height:30px\">Right in item</div><span id=\"c6\">Text "
       "before the right float</span></li><li id=\"c7\">Last item here</li></ul><p id=\"c8\">After the lists</p>"
       "<div style=\"margin-top:13px\"><div id=\"c9\" style=\"float:left;width:100px;height:50px\">Float in div</div>"
       "<span id=\"c10\">Text beside it</span></div><p id=\"c11\" style=\"clear:both\">Cleared again</p>"
       "<ol><li><img style=\"float:left\" width=\"40\" height=\"40\" src=\"data:image/png;base64,iVBORw0KGgoAAAANSUhEUgAAAAEA"
       "AAABCAYAAAAfFcSJAAAADUlEQVR42mP8z8BQDwAEhQGAhKmMIQAAAABJRU5ErkJggg==\"><span id=\"c12\">Numbered text beside "
       "the picture</span></li><li id=\"c13\">Numbered second</li></ol><p id=\"c14\" style=\"clear:both\">After the "
       "pictures</p>"},
      // A float that opens a paragraph stands inside its top border and padding; a line break that
      // clears in a paragraph of a background moves the next line below the float it passes.
      {"floats inside the edges of their paragraph", "body{margin:0;font:13px Arial}",
       [] {
         const std::string picture =
             "<img style=\"float:left\" width=\"30\" height=\"30\" src=\"data:image/png;base64,iVBORw0KGgoAAAANSUhEUgAAAAEAAAAB"
             "CAYAAAAfFcSJAAAADUlEQVR42mP8z8BQDwAEhQGAhKmMIQAAAABJRU5ErkJggg==\">";
         return "<p id=\"c1\" style=\"border-top:3px solid #000\">" + picture + "Float opens a bordered paragraph</p>"
                "<p id=\"c2\" style=\"clear:both\">After the border</p><p id=\"c3\" style=\"padding-top:10px;"
                "background:#eee\">" + picture + "Float opens a padded paragraph</p><p id=\"c4\" style=\"clear:both\">"
                "After the padding</p><p style=\"background:#ffc\"><span id=\"c5\">Painted start</span> " + picture +
                "text then<br clear=\"all\"><span id=\"c6\">after the clearing break</span></p><p id=\"c7\" "
                "style=\"background:#cff\">Second painted<br style=\"clear:both\">after a clear style</p>";
       }()},
      // A line whose first word does not fit beside the floats moves down past them, in a box of
      // the page or of a cell, and in an inline block whose line does not fit beside its float.
      {"first words too wide beside floats", "body{margin:0;font:13px Arial} p{margin:0}",
       "<div style=\"width:150px\"><div id=\"c1\" style=\"float:left;width:100px;height:40px\">First float</div><span id=\"c2\">"
       "Verylongwordhere more</span></div><p id=\"c3\" style=\"clear:both\">After one</p><table cellpadding=\"0\" "
       "cellspacing=\"0\"><tr><td><div style=\"width:109px\"><div id=\"c4\" style=\"float:left;width:80px;height:40px\">Second float"
       "</div><span id=\"c5\">Narrow block two</span></div></td></tr></table><p id=\"c6\">After two</p><div id=\"c7\">"
       "Lead three <div style=\"display:inline-block\"><div id=\"c8\" style=\"float:left;width:80px;height:40px\">Third float</div>"
       "<div id=\"c9\">Narrow block three</div></div> tail three</div><p id=\"c10\">After three</p>"},
      // A box that clips its overflow is a formatting context as a flow root is: it stands beside
      // the floats before it, holds its own floats and grows down to them.
      {"boxes clipping their overflow beside floats and around their own", "body{margin:0;font:13px Arial} p{margin:0}",
       "<div id=\"c1\" style=\"float:left;width:120px;height:80px\">Left float</div><div id=\"c2\" style=\"overflow:hidden\">"
       "Hidden box beside the float with text long enough to run across the rest of the line and on to a second line "
       "below it</div><p id=\"c3\">After the first box</p><div style=\"overflow:hidden\"><div id=\"c4\" style=\"float:left;"
       "width:60px;height:90px\">Inner float</div><span id=\"c5\">Inside the second box</span></div><p id=\"c6\">After the "
       "second box</p><div id=\"c7\" style=\"float:right;width:150px;height:50px\">Right float</div><div id=\"c8\" "
       "style=\"overflow:hidden;width:700px\">Sized box too wide beside it</div><p id=\"c9\">After the sized box</p>"},
      // A floated phrase that opens a box stands inside the box's margin, border and padding on
      // every side, and the box keeps its border and fill around the text beside it.
      {"floated phrases that open a painted box", "body{margin:0;font:13px Arial}",
       [] {
         const std::string picture =
             "<img style=\"float:left\" width=\"60\" height=\"40\" src=\"data:image/png;base64,iVBORw0KGgoAAAANSUhEUgAAAAEAAAAB"
             "CAYAAAAfFcSJAAAADUlEQVR42mP8z8BQDwAEhQGAhKmMIQAAAABJRU5ErkJggg==\">";
         return "<p style=\"margin:0;border-top:4px solid #000\"><span id=\"c1\" style=\"float:left;width:40px;height:20px\">"
                "Left span</span><span id=\"c2\">Float span opens a bordered paragraph</span></p><p id=\"c3\" "
                "style=\"clear:both\">After the span</p><p style=\"padding:6px;background:#ffc\"><span id=\"c4\" "
                "style=\"float:right;width:60px;height:40px\">Right span</span><span id=\"c5\">Float span opens a padded "
                "paragraph</span></p><p id=\"c6\" style=\"clear:both\">After the painted one</p><div style=\"margin-top:20px;"
                "padding-top:5px;border-top:1px solid #00f\"><b id=\"c7\" style=\"float:left;width:50px;height:25px\">Bold "
                "float</b><span id=\"c8\">Div text beside the bold float</span></div><p id=\"c9\" style=\"clear:both\">"
                "After the div</p><p style=\"padding:6px 10px;border:2px solid #000\">" + picture +
                "<span id=\"c10\">Picture opens a padded bordered paragraph</span></p><p id=\"c11\" style=\"clear:both\">"
                "After the picture</p>";
       }()},
      // The band of floats is their containing block's: right floats of a body wider than the window
      // stand side by side from its right edge, and a floated span in a sized box at that box's edge.
      {"right floats of a body wider than the window", "body{margin:0;font:13px Arial;width:1000px} p{margin:0}",
       "<div id=\"c1\" style=\"float:right;width:100px;height:30px\">Right float A</div><div id=\"c2\" "
       "style=\"float:right;width:100px;height:30px\">Right float B</div><div id=\"c3\" style=\"float:left;width:100px;"
       "height:40px\">Left float C</div><p id=\"c4\">Text beside the left float in the wide body goes on for a while so "
       "that its line would wrap at the window but runs on to the right floats</p><p id=\"c5\" style=\"clear:both\">"
       "After the floats</p><div style=\"width:200px\"><span id=\"c6\" style=\"float:right;width:80px;height:40px\">"
       "Right span</span><span id=\"c7\">Inline text</span></div><p id=\"c8\" style=\"clear:both\">After the span</p>"},
      // The same at a normal line height: the strut of the cell's face holds each row open, the
      // line that face draws (15 px for 13 px Arial, 18 for 16 px Times or 15 px Calibri).
      {"picture lines of a normal line height in standards mode", "body{margin:0} p{margin:0;font:13px Arial}",
       [] {
         const std::string picture =
             "<img width=\"20\" height=\"10\" src=\"data:image/png;base64,iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJ"
             "AAAADUlEQVR42mP8z8BQDwAEhQGAhKmMIQAAAABJRU5ErkJggg==\">";
         std::string body;
         int id = 1;
         for (const char* font : {"font:13px Arial", "", "font:15px Calibri"}) {
           body += "<table cellpadding=\"0\" cellspacing=\"0\" border=\"0\">";
           for (int k = 0; k < 4; ++k) body += "<tr><td style=\"" + std::string(font) + "\">" + picture + "</td></tr>";
           body += "</table><p id=\"c" + std::to_string(id) + "\">After pictures " + std::to_string(id) + "</p>";
           ++id;
         }
         return body;
       }()},
      // A picture that will not load, alone in its block: its alternative text is a line whose
      // baseline lies inside it, on the baseline of the block's strut, the strut of the block's own
      // line height even where the picture sets another one.
      {"alternative text alone on its line", "body{margin:0;font-family:Arial;font-size:16px}.p{line-height:24px}",
       "<div><img width=\"40\" height=\"31\" src=\"https://img.invalid/a.gif\" alt=\"logo\"></div><div id=\"c1\">"
       "After the first picture</div><div class=\"p\"><img width=\"40\" height=\"31\" src=\"https://img.invalid/b.gif\" "
       "alt=\"logo\"></div><div id=\"c2\">After the second picture</div><div class=\"p\"><img style=\"line-height:"
       "100%\" width=\"40\" height=\"31\" src=\"https://img.invalid/c.gif\" alt=\"logo\"></div><div id=\"c3\">After "
       "the third picture</div>"},
      // A block of a set width that is not centred is its children's containing block: centred
      // text and centred tables lie within its content box (a width, a maximum, a padding, inside
      // a cell), and text wraps at its width; a centred block of a percentage width stands for
      // the centred table inside it.
      {"children of a set-width block that is not centred",
       "body{margin:0;font-family:Arial;font-size:16px}p{margin:0}",
       "<div style=\"width:600px\"><p id=\"c1\" style=\"text-align:center\">Centred in the div</p><table "
       "align=\"center\" cellpadding=\"0\" cellspacing=\"0\"><tr><td id=\"c2\">Centred table</td></tr></table>"
       "<table style=\"margin:0 auto\" cellpadding=\"0\" cellspacing=\"0\"><tr><td id=\"c3\">Auto margins table"
       "</td></tr></table></div><div style=\"max-width:500px\"><p id=\"c4\" style=\"text-align:center\">Max width "
       "centred</p><table style=\"margin:0 auto\" cellpadding=\"0\" cellspacing=\"0\"><tr><td id=\"c5\">Table in "
       "max width</td></tr></table></div><div style=\"width:400px;padding:0 50px\"><p id=\"c6\" "
       "style=\"text-align:center\">Padded div text</p><table align=\"center\" cellpadding=\"0\" cellspacing=\"0\">"
       "<tr><td id=\"c7\">Table in padded div</td></tr></table></div><table width=\"700\" cellpadding=\"0\" "
       "cellspacing=\"0\"><tr><td><div style=\"width:300px\"><p id=\"c8\" style=\"text-align:center\">In a cell "
       "div</p><table style=\"margin:0 auto\" cellpadding=\"0\" cellspacing=\"0\"><tr><td id=\"c9\">Cell div "
       "table</td></tr></table></div></td></tr></table><div style=\"width:600px;text-align:center\"><div "
       "id=\"c10\">Inherited centre</div></div><div style=\"width:300px\"><p id=\"c11\">Long text that wraps at "
       "three hundred pixels wide and not at the eight hundred of the viewport</p><p id=\"c12\" "
       "style=\"text-align:center\">Centred below the long text</p></div><center style=\"width:100%\"><div style=\"max-width:600px;"
       "margin:auto\"><table cellspacing=\"0\" cellpadding=\"0\" align=\"center\" width=\"100%\" "
       "style=\"max-width:600px\"><tr><td id=\"c13\" style=\"text-align:left\">Text in the centred table</td></tr>"
       "</table></div></center>"},
      // A wrapper's side margins stand whatever it holds: two blocks or one, paragraphs with their
      // own margins included.
      {"side margins of a wrapper holding several blocks", "body{margin:0;font-family:Arial;font-size:16px}",
       "<div style=\"margin-left:20px\"><div><span id=\"c1\">First block</span></div><div id=\"c2\">Second "
       "block</div></div><div style=\"margin:0 30px 0 20px\"><p id=\"c3\">One paragraph</p><p id=\"c4\">"
       "Another paragraph</p><p id=\"c5\">A third</p></div><div style=\"margin-left:20px\"><div id=\"c6\">"
       "Only block</div></div>"},
      // A padded block inside a cell keeps its padding, whether it holds blocks or its own text.
      {"padded block inside a cell", "body{margin:0;font-family:Arial;font-size:16px}",
       "<table width=\"600\" cellpadding=\"0\" cellspacing=\"0\"><tr><td><div style=\"padding:12px\"><p "
       "id=\"c1\" style=\"margin:0\">Ore 19:00 one</p></div></td></tr></table><table width=\"600\" "
       "cellpadding=\"0\" cellspacing=\"0\"><tr><td><div style=\"padding:12px\"><div id=\"c2\">Two blocks "
       "first</div><div>second</div></div></td></tr></table><table width=\"600\" cellpadding=\"0\" "
       "cellspacing=\"0\"><tr><td><div style=\"padding:12px\" id=\"c3\">Its own text</div></td></tr></table>"
       "<table width=\"600\" cellpadding=\"0\" cellspacing=\"0\"><tr><td><div style=\"margin:0 16px\"><p "
       "id=\"c4\" style=\"margin:0\">Side margins in a cell</p></div></td></tr></table>"},
      // A line box holds its block's strut (and that of a taller inline box around the text) in
      // standards mode only: in quirks and limited-quirks mode a line of small text alone is as
      // high as that text's own line, in blocks and cells.
      {"small text lines in quirks mode", kSmallTextHead, SmallTextLines(), ""},
      {"small text lines in limited-quirks mode", kSmallTextHead, SmallTextLines(),
       "<!DOCTYPE HTML PUBLIC \"-//W3C//DTD HTML 4.01 Transitional//EN\" \"http://www.w3.org/TR/html4/loose.dtd\">"},
      // "width:inherit" takes the parent's width, whichever rule gave it: a block as wide as its
      // parent beside its margin or padding (past the parent's edge), a table as wide too.
      {"inherited widths of blocks and tables",
       "body{margin:0;font-family:Arial;font-size:16px}.w{width:300px}.t{width:400px}",
       "<div class=\"w\"><div style=\"width:inherit;text-align:right;margin-left:50px\"><span id=\"c1\">Ix1</span>"
       "</div></div><div class=\"w\"><div style=\"width:inherit;text-align:right;padding-left:50px\"><span "
       "id=\"c2\">Ix2</span></div></div><div class=\"w\"><table style=\"width:inherit\" cellpadding=\"0\" "
       "cellspacing=\"0\"><tr><td style=\"text-align:right\"><span id=\"c3\">Ix3</span></td></tr></table></div>"
       "<table class=\"t\" cellpadding=\"0\" cellspacing=\"0\"><tr><td><div style=\"width:inherit;text-align:"
       "right\"><span id=\"c4\">Ix4</span></div></td></tr></table><div style=\"width:300px\"><div "
       "style=\"width:inherit;text-align:right;margin-left:40px\"><span id=\"c5\">Ix5</span></div></div>"},
      // An automatic table of percent columns is as wide as their content asks: a spanning cell
      // lends its widths to the columns it spans and its percent to those without one (by their
      // widest content), percents that fill the table leave it no wider than that, and a pixel
      // width in a percent column is content its share must hold.
      {"percent columns and spanning cells of automatic tables",
       "body{margin:0;font-family:Arial;font-size:16px}td{vertical-align:top}",
       "<table border=\"1\" cellpadding=\"0\" cellspacing=\"0\"><tr><td width=\"50%\"><span id=\"c1\">K1</span></td>"
       "<td width=\"50%\"><span id=\"c2\">K2</span></td></tr><tr><td colspan=\"2\"><span id=\"c3\">Short spanning "
       "text</span></td></tr></table><table border=\"1\" cellpadding=\"0\" cellspacing=\"0\"><tr><td><span "
       "id=\"c4\">First auto</span></td><td><span id=\"c5\">Second auto column</span></td></tr><tr><td colspan=\"2\" "
       "width=\"80%\"><span id=\"c6\">Spanning cell of eighty percent</span></td></tr></table><table border=\"1\" "
       "cellpadding=\"0\" cellspacing=\"0\"><tr><td><span id=\"c7\">First left</span></td><td><span id=\"c8\">Second "
       "right column</span></td></tr><tr><td colspan=\"2\" width=\"50%\"><span id=\"c9\">Spanning cell of fifty "
       "percent with a lot more text that goes on</span></td></tr></table><table border=\"1\" cellpadding=\"0\" "
       "cellspacing=\"0\"><tr><td width=\"30%\"><span id=\"c10\">L1</span></td><td><span id=\"c11\">B auto</span>"
       "</td></tr><tr><td colspan=\"2\"><span id=\"c12\">Long text of the spanning cell that goes on for a while and "
       "then a bit more so that it needs several lines</span></td></tr></table><table border=\"1\" cellpadding=\"0\" "
       "cellspacing=\"0\" width=\"600\"><tr><td><span id=\"c13\">M1</span></td><td><span id=\"c14\">M2 auto</span>"
       "</td><td><span id=\"c15\">M3</span></td></tr><tr><td colspan=\"2\" width=\"70%\"><span id=\"c16\">Span two of "
       "seventy</span></td><td>x</td></tr></table><table><tr><td width=\"47%\"><span id=\"c17\">N1</span></td><td "
       "width=\"47%\"><span id=\"c18\">N2</span></td></tr></table><table><tr><td width=\"30%\"><span id=\"c19\">O1</span>"
       "</td><td width=\"30%\"><span id=\"c20\">O2</span></td></tr></table><div style=\"width:600px\"><table "
       "cellpadding=\"0\" cellspacing=\"0\" border=\"0\"><tr><td width=\"30%\"><span id=\"c21\">P1</span></td><td "
       "width=\"30%\"><span id=\"c22\">P2</span></td></tr></table></div><table><tr><td width=\"47%\"><span "
       "id=\"c23\">Some words</span></td><td width=\"47%\"><span id=\"c24\">More words here</span></td></tr>"
       "</table><table cellpadding=\"0\" cellspacing=\"0\"><tr><td width=\"50%\"><span id=\"c25\">Q1</span></td><td "
       "width=\"50%\"><span id=\"c26\">Q2</span></td></tr><tr><td width=\"200\"><span id=\"c27\">Q3</span></td><td>"
       "<span id=\"c28\">Q4</span></td></tr></table>"},
      {"small text lines in standards mode", kSmallTextHead, SmallTextLines()},
      // Paragraphs of one cell align apart: a closing line aligned to the right leaves the text
      // before it at the left, a lone centred one leaves the first paragraph; the cell's own
      // alignment or one shared by every block still aligns them all.
      {"paragraphs of a cell aligned apart", "body{margin:0;font-family:Arial;font-size:16px}p{margin:0}",
       "<table width=\"480\" cellpadding=\"0\" cellspacing=\"0\"><tr><td><span id=\"c1\">Bonjour Monsieur</span><p "
       "id=\"c2\">veuillez trouver</p><p align=\"right\" id=\"c3\">Cordialement</p></td></tr></table><table "
       "width=\"480\" cellpadding=\"0\" cellspacing=\"0\"><tr><td><p id=\"c4\">First paragraph</p><p "
       "style=\"text-align:center\" id=\"c5\">Centred one</p></td></tr></table><table width=\"480\" "
       "cellpadding=\"0\" cellspacing=\"0\"><tr><td align=\"right\"><p id=\"c6\">Right from the cell</p><p "
       "align=\"right\" id=\"c7\">Right too</p></td></tr></table><table width=\"480\" cellpadding=\"0\" "
       "cellspacing=\"0\"><tr><td><p align=\"center\" id=\"c8\">All centred</p><div align=\"center\" id=\"c9\">"
       "both blocks</div></td></tr></table>"},
      // Declared cell widths that do not fit the table: a cell of headings and paragraphs keeps its
      // content's minimum, so its column does not hand its width to the narrow one.
      {"squeezed declared columns beside a cell of blocks",
       "body{margin:0;font-family:Arial;font-size:16px}p,h2{margin:0}h2{font-size:20px;line-height:24px}",
       "<table width=\"600\" cellspacing=\"0\" cellpadding=\"0\"><tr><td width=\"160\" valign=\"top\"><b "
       "id=\"c10\">Votre facture</b></td><td width=\"480\" valign=\"top\"><h2 id=\"c11\">Facture F-2027-0113</h2>"
       "<p id=\"c12\">Le montant de 286,00 € TTC est à régler par virement sous trente jours. Nos coordonnées "
       "bancaires figurent en bas.</p><p>Cordialement</p></td></tr></table>"},
      // A table of a percentage width is that share of its container whatever its side margins
      // (they overflow it); a one-cell table keeps its cell spacing at its sides.
      {"percentage tables with side margins, spacing of a one-cell table",
       "body{margin:0;font-family:Arial;font-size:16px}",
       "<table width=\"600\" cellpadding=\"0\" cellspacing=\"0\"><tr><td width=\"290\" valign=\"top\"><table "
       "width=\"100%\" cellpadding=\"0\" cellspacing=\"0\" style=\"margin:0 10px 0 0\"><tr><td "
       "style=\"text-align:center\"><span id=\"c1\">Centred in the column</span></td></tr></table></td><td "
       "width=\"290\"><span id=\"c2\">Second column</span></td></tr></table><table width=\"600\" cellpadding=\"0\" "
       "cellspacing=\"0\"><tr><td><table width=\"100%\" cellpadding=\"0\" cellspacing=\"0\" style=\"margin:0 "
       "40px\"><tr><td style=\"text-align:right\"><span id=\"c3\">Right in the table</span></td></tr></table>"
       "</td></tr></table><table width=\"400\" cellspacing=\"4\" cellpadding=\"1\"><tr><td><span id=\"c4\">One "
       "cell inside its spacing</span></td></tr></table>"},
      // A table of no width whose column declares one is that wide: longer text in another row
      // wraps inside it, right-aligned text ends at its edge.
      {"declared column width of a table without width",
       "body{margin:0;font-family:Arial;font-size:16px}h1{margin:0;font-size:24px;text-align:right}",
       "<table cellpadding=\"0\" cellspacing=\"0\"><tr><td width=\"355\"><h1 id=\"c1\">Invoice: 2NV6E1</h1></td>"
       "</tr><tr><td><span id=\"c2\">Hello Bob, we would like you to know that your order has shipped! To track "
       "your order or make any changes please click.</span></td></tr></table><table><tr><td width=\"300\" "
       "style=\"text-align:center\"><span id=\"c3\">Centred text</span></td></tr><tr><td>Another row</td></tr>"
       "</table>"},
      // The alternative text of a picture that cannot load wraps after the icon: a block logo of
      // automatic height is as tall as its lines (between blocks of text and alone in a block),
      // one of a set height keeps it, and an inline one wider than its line is a box of lines;
      // one after a line break in a wide cell, or of a small declared size alone before a heading,
      // stays one line, one amid the words of a narrow paragraph is its lines between them.
      {"wrapped alternative text of broken logos", "body{margin:0;font-family:Arial;font-size:16px}",
       "<div id=\"c1\">Before the logos</div>\n<img src=\"https://img.invalid/k1.png\" alt=\"Leinenhaus Kassel "
       "GmbH\" width=\"96\" height=\"32\" style=\"height:auto;display:block;width:96px\">\n<div id=\"c2\">After "
       "the first logo</div>\n<img src=\"https://img.invalid/k2.png\" alt=\"Leinenhaus Kassel GmbH\" width=\"96\" "
       "height=\"32\" style=\"display:block\">\n<div id=\"c3\">After the sized logo</div>\n<div><img "
       "src=\"https://img.invalid/k3.png\" alt=\"Leinenhaus Kassel GmbH\" width=\"120\" height=\"20\" "
       "style=\"height:auto;display:block\"></div>\n<div id=\"c4\">After the logo alone in its block</div>\n<div "
       "style=\"width:60px\"><img src=\"https://img.invalid/k4.png\" alt=\"Leinenhaus Kassel GmbH\"></div>\n"
       "<div id=\"c5\">After the narrow line</div><table width=\"600\" cellpadding=\"0\" cellspacing=\"0\"><tr>"
       "<td><br>\n<img src=\"https://img.invalid/k5.gif\" width=\"224\" height=\"240\" alt=\"robot picture\">\n"
       "</td></tr><tr><td id=\"c6\">Good News!</td></tr></table><div style=\"width:90px\">Hi <img "
       "src=\"https://img.invalid/k6.png\" alt=\"Leinenhaus Kassel GmbH\"> there</div><div id=\"c7\">After the "
       "narrow paragraph</div><div style=\"max-width:480px;padding:32px 20px\"><img "
       "src=\"https://img.invalid/k7.png\" width=\"32\" height=\"32\" alt=\"Cloudbox\"><h1 id=\"c8\" "
       "style=\"font-size:24px;margin:16px 0\">A new device</h1></div>"},
      // A block logo that cannot load, of a percentage width in a centred cell of small lines, is
      // that share of the cell wide, its text wrapped in the cell's line height.
      {"broken block logos of a percentage width", "body{margin:0;font-family:Arial;font-size:16px}",
       "<table width=\"600\" cellpadding=\"0\" cellspacing=\"0\"><tr><td align=\"center\" style=\"font-size:6px;"
       "line-height:10px;padding:20px 0\"><img style=\"display:block;font-family:Helvetica,arial,sans-serif;"
       "font-size:16px;max-width:30% !important;width:30%;height:auto !important\" width=\"180\" alt=\"Openbare "
       "Bibliotheek Zwolle\" src=\"https://img.invalid/l5.png\"></td></tr></table><div id=\"c1\">After the logo"
       "</div><table width=\"600\" cellpadding=\"0\" cellspacing=\"0\"><tr><td align=\"center\"><img "
       "style=\"display:block;width:30%\" alt=\"Openbare Bibliotheek Zwolle\" src=\"https://img.invalid/l6.png\">"
       "</td></tr></table><div id=\"c2\">After the second logo</div>"},
      // A row of social icons that cannot load, each in a link made an inline block of 21 px:
      // the alternative text wraps below the icon inside the link, so the row is as tall as both
      // lines and each column as wide as its link.
      {"social icons that cannot load in small inline-block links", "body{margin:0;font-family:Arial;font-size:14px}",
       "<div id=\"c1\">Above the icons</div><table cellpadding=\"0\" cellspacing=\"0\"><tr><td "
       "style=\"padding:10px 0;font-size:6px;line-height:10px\"><table><tr><td style=\"padding:0 5px\"><a "
       "href=\"#\" style=\"display:inline-block;height:21px;width:21px;background:#ff7a59\"><img "
       "src=\"https://img.invalid/fb.png\" alt=\"facebook\" width=\"21\" height=\"21\" style=\"height:21px;"
       "width:21px\"></a></td><td style=\"padding:0 5px\"><a href=\"#\" style=\"display:inline-block;height:21px;"
       "width:21px;background:#ff7a59\"><img src=\"https://img.invalid/in.png\" alt=\"instagram\" width=\"21\" "
       "height=\"21\"></a></td><td id=\"c2\" style=\"font-size:14px;line-height:normal\">Beside</td></tr></table>"
       "</td></tr></table><div id=\"c3\">Below the icons</div>"},
      // A bulletproof button: a table without a width is as wide as its link, and its auto side
      // margins or its align centre it in the padded cell around it, alone in a fixed table or in
      // a row of a fluid one.
      {"centred button tables in padded cells", "body{margin:0;font-family:sans-serif}",
       "<table width=\"600\" cellpadding=\"0\" cellspacing=\"0\"><tr><td style=\"padding:0 20px 20px\"><table "
       "align=\"center\" cellspacing=\"0\" cellpadding=\"0\" border=\"0\" style=\"margin:auto\"><tr><td "
       "style=\"border-radius:4px;background:#c0392b\"><a id=\"c1\" href=\"#\" style=\"background:#c0392b;"
       "font-size:15px;line-height:15px;text-decoration:none;padding:13px 17px;color:#fff;display:block\">Press the "
       "button</a></td></tr></table></td></tr></table><div style=\"max-width:600px;margin:0 auto\"><table "
       "cellspacing=\"0\" cellpadding=\"0\" border=\"0\" width=\"100%\"><tr><td style=\"padding:20px\"><p "
       "id=\"c2\" style=\"margin:0\">Some text above</p></td></tr><tr><td style=\"padding:0 20px 20px\"><table "
       "cellspacing=\"0\" cellpadding=\"0\" border=\"0\" style=\"margin:auto\"><tr><td style=\"border-radius:4px;"
       "background:#d35400\"><a id=\"c3\" href=\"#\" style=\"background:#d35400;border:1px solid #d35400;"
       "font-size:15px;line-height:15px;text-decoration:none;padding:13px 17px;color:#fff;display:block;"
       "border-radius:4px\">Confirm your seat</a></td></tr></table></td></tr><tr><td style=\"padding:0 20px 20px\">"
       "<table align=\"right\" cellspacing=\"0\" cellpadding=\"0\" border=\"0\"><tr><td style=\"background:"
       "#333\"><a id=\"c4\" href=\"#\" style=\"font-size:15px;padding:10px 16px;color:#fff;display:block;"
       "text-decoration:none\">Right button</a></td></tr></table></td></tr></table></div>"},
      // A div's align centres or pushes right its narrower block children (tables, blocks of a
      // width or a maximum, their own margins inside the centred box), "middle" as "center"; a
      // rule's text-align on the div takes that away.
      {"block children of a div with align", "body{margin:0;font-family:Arial;font-size:16px} .l{text-align:left}",
       "<div align=\"right\"><table width=\"300\" cellpadding=\"0\" cellspacing=\"0\"><tr><td id=\"c1\">Table in "
       "a right div</td></tr></table></div><div align=\"center\"><div style=\"width:300px\"><span id=\"c2\">Fixed "
       "block in a centred div</span></div></div><div align=\"center\"><div style=\"max-width:400px\"><p id=\"c3\" "
       "style=\"text-align:left\">A paragraph in a narrow block</p></div></div><div align=\"right\"><div "
       "style=\"width:50%\"><span id=\"c4\">Half width on the right</span></div></div><div align=\"center\" "
       "class=\"l\"><div style=\"width:300px\"><span id=\"c5\">A rule sets the div left</span></div></div><div "
       "align=\"center\"><div style=\"width:300px;margin-left:40px\"><span id=\"c6\">Own margin kept</span></div>"
       "</div><div align=\"middle\"><table width=\"200\" cellpadding=\"0\" cellspacing=\"0\"><tr><td id=\"c7\">"
       "Middle table</td></tr></table></div>"},
      // Fab Four columns: a width of calc((480px - 100%) * 480) is far below zero in a container
      // wider than 480 px, so the minimum holds and the columns stand side by side, and far above
      // in a narrower one, so the maximum holds and they stack.
      {"Fab Four columns", "body{margin:0;font-family:Arial;font-size:16px}",
       "<table width=\"600\" cellpadding=\"0\" cellspacing=\"0\" align=\"center\"><tr><td style=\"font-size:0;te"
       "xt-align:center\"><div style=\"display:inline-block;min-width:240px;max-width:100%;width:calc((480px - 1"
       "00%) * 480);vertical-align:top;font-size:16px;text-align:left\"><p id=\"c1\" style=\"margin:0\">Left col"
       "umn with enough words to fill a whole line of the column</p></div><div style=\"display:inline-block;min-"
       "width:240px;max-width:100%;width:calc((480px - 100%) * 480);vertical-align:top;font-size:16px;text-align"
       ":left\"><p id=\"c2\" style=\"margin:0\">Right column with enough words to fill a whole line of the colum"
       "n</p></div></td></tr></table><table width=\"400\" cellpadding=\"0\" cellspacing=\"0\"><tr><td style=\"fo"
       "nt-size:0\"><div style=\"display:inline-block;min-width:240px;max-width:100%;width:calc((480px - 100%) *"
       " 480);vertical-align:top;font-size:16px\"><p id=\"c3\" style=\"margin:0\">First stacked column of a narr"
       "ow table that fills it</p></div><div style=\"display:inline-block;min-width:240px;max-width:100%;width:c"
       "alc((480px - 100%) * 480);vertical-align:top;font-size:16px\"><p id=\"c4\" style=\"margin:0\">Second sta"
       "cked column of a narrow table that fills it</p></div></td></tr></table><table width=\"700\" cellpadding="
       "\"0\" cellspacing=\"0\"><tr><td style=\"font-size:0;padding:0 50px\"><div style=\"display:inline-block;m"
       "in-width:200px;max-width:300px;width:calc((400px - 100%) * 400);vertical-align:top;font-size:16px\"><p i"
       "d=\"c5\" style=\"margin:0\">One of two columns of three hundred at most</p></div><div style=\"display:in"
       "line-block;min-width:200px;max-width:300px;width:calc((400px - 100%) * 400);vertical-align:top;font-size"
       ":16px\"><p id=\"c6\" style=\"margin:0\">The other column beside it</p></div></td></tr></table>"},
      // Inline-block columns of a set maximum at the top of the body, in a wrapper without a width
      // or bare: their line is as wide as they are and centred by the wrapper's text-align, from
      // the width the page is laid out in less the margins on the way.
      {"column rows at the top of the body", "body{margin:0;font-family:Arial}",
       "<div style=\"max-width:600px;margin:0 auto;font-size:0;text-align:center\"><div style=\"display:inline-b"
       "lock;width:100%;max-width:300px;vertical-align:top\"><table width=\"100%\" cellpadding=\"0\" cellspacing"
       "=\"0\"><tr><td style=\"padding:10px;font-size:15px;text-align:left\"><p id=\"c1\" style=\"margin:0\">Col"
       "umn one text</p></td></tr></table></div><div style=\"display:inline-block;width:100%;max-width:300px;ver"
       "tical-align:top\"><table width=\"100%\" cellpadding=\"0\" cellspacing=\"0\"><tr><td style=\"padding:10px"
       ";font-size:15px;text-align:left\"><p id=\"c2\" style=\"margin:0\">Column two text</p></td></tr></table><"
       "/div></div><div style=\"font-size:0;text-align:center\"><div style=\"display:inline-block;width:100%;max"
       "-width:300px;vertical-align:top\"><table width=\"100%\" cellpadding=\"0\" cellspacing=\"0\"><tr><td styl"
       "e=\"padding:10px;font-size:15px;text-align:left\"><p id=\"c3\" style=\"margin:0\">Body column one</p></t"
       "d></tr></table></div><div style=\"display:inline-block;width:100%;max-width:300px;vertical-align:top\"><"
       "table width=\"100%\" cellpadding=\"0\" cellspacing=\"0\"><tr><td style=\"padding:10px;font-size:15px;tex"
       "t-align:left\"><p id=\"c4\" style=\"margin:0\">Body column two</p></td></tr></table></div></div><div sty"
       "le=\"display:inline-block;width:100%;max-width:300px;vertical-align:top\"><table width=\"100%\" cellpadd"
       "ing=\"0\" cellspacing=\"0\"><tr><td style=\"padding:10px;font-size:15px;text-align:left\"><p id=\"c5\" s"
       "tyle=\"margin:0\">Bare body column one</p></td></tr></table></div><div style=\"display:inline-block;widt"
       "h:100%;max-width:300px;vertical-align:top\"><table width=\"100%\" cellpadding=\"0\" cellspacing=\"0\"><t"
       "r><td style=\"padding:10px;font-size:15px;text-align:left\"><p id=\"c6\" style=\"margin:0\">Bare body co"
       "lumn two</p></td></tr></table></div>"},
      // Hybrid columns whose side margins, or side paddings outside a percentage width, make them
      // wider than their share: the margins stand beside them, and two halves of 50 % with
      // padding do not fit one line.
      {"hybrid columns wider than their share", "body{margin:0;font-family:Arial}",
       "<table width=\"600\" align=\"center\" cellpadding=\"0\" cellspacing=\"0\"><tr><td style=\"font-size:0;te"
       "xt-align:center\"><div style=\"display:inline-block;width:100%;max-width:280px;margin:0 10px;vertical-al"
       "ign:top\"><p id=\"c1\" style=\"margin:0;font-size:15px;text-align:left\">Margin column one</p></div><div"
       " style=\"display:inline-block;width:100%;max-width:280px;margin:0 10px;vertical-align:top\"><p id=\"c2\""
       " style=\"margin:0;font-size:15px;text-align:left\">Margin column two</p></div></td></tr></table><table w"
       "idth=\"600\" align=\"center\" cellpadding=\"0\" cellspacing=\"0\"><tr><td style=\"font-size:0;text-align"
       ":left\"><div style=\"display:inline-block;width:50%;padding:0 10px;vertical-align:top\"><p id=\"c3\" sty"
       "le=\"margin:0;font-size:15px\">Overflowing half one</p></div><div style=\"display:inline-block;width:50%"
       ";padding:0 10px;vertical-align:top\"><p id=\"c4\" style=\"margin:0;font-size:15px\">Overflowing half two"
       "</p></div></td></tr></table><table width=\"600\" align=\"center\" cellpadding=\"0\" cellspacing=\"0\"><t"
       "r><td style=\"font-size:0;text-align:center\"><div class=\"col\" style=\"display:inline-block;width:100%"
       ";max-width:200px;vertical-align:top\"><p id=\"c5\" style=\"margin:0;font-size:15px;text-align:left\">Lon"
       "e centred column</p></div></td></tr></table>"},
      // A wrapper of a set width or share with auto side margins that holds blocks is centred or
      // pushed right with them, and a maximum percentage narrows a paragraph once, not again
      // when its text is placed inside its own box.
      {"auto margins of wrappers holding blocks", "body{margin:0;font-family:Arial;font-size:16px}",
       "<div style=\"width:50%;margin:0 auto\"><p id=\"c1\" style=\"margin:0\">Half centred</p></div><div style="
       "\"max-width:600px;margin:0 auto;padding:0 20px\"><p id=\"c2\" style=\"margin:0\">Padded max width</p></d"
       "iv><div style=\"margin-left:auto;width:300px\"><p id=\"c3\" style=\"margin:0\">Pushed right</p></div><di"
       "v style=\"width:300px;margin:0 auto\"><p id=\"c4\" style=\"margin:0\">First of two</p><p id=\"c5\" style"
       "=\"margin:0\">Second of two</p></div><div style=\"width:80%;max-width:500px;margin:auto\"><p id=\"c6\" s"
       "tyle=\"margin:0\">Eighty capped</p></div><div style=\"box-sizing:border-box;width:400px;padding:20px;mar"
       "gin:0 auto\"><p id=\"c7\" style=\"margin:0\">Border box padded</p></div><div style=\"max-width:calc(600p"
       "x - 2*20px);margin:0 auto\"><p id=\"c8\" style=\"margin:0\">Calc product max</p></div><div style=\"width"
       ":calc(100% / 3);margin-left:auto\"><p id=\"c9\" style=\"margin:0\">Third on the right</p></div><table st"
       "yle=\"margin-left:auto\" cellpadding=\"0\" cellspacing=\"0\"><tr><td id=\"c10\">Table pushed right</td><"
       "/tr></table><div style=\"width:300px;margin:0 auto;text-align:center\"><p id=\"c11\" style=\"margin:0\">"
       "Centred text in a box</p></div><p id=\"c12\" style=\"margin:0;max-width:50%\">Lorem ipsum dolor sit amet"
       ", consectetur adipiscing elit, sed do eiusmod tempor incididunt ut labore et dolore magna aliqua enim ad"
       " minim veniam quis nostrud</p><p id=\"c13\" style=\"margin:0 auto;max-width:50%\">A centred half of the "
       "page holds this paragraph, whose lines wrap at four hundred pixels and not at two hundred of them</p>"},
      // A table with one auto side margin of its own is placed by it in a cell whose align
      // attribute centres or pushes right: padded, spaced or filled ones were centred (±250 px).
      {"own auto side margins of tables in aligned cells", "body{margin:0;font:16px Arial}",
       [] {
         const auto cell = [](const std::string& AAlign, const std::string& AStyle, const std::string& AAttributes,
                              const std::string& ACellAttributes, const std::string& AId, const std::string& AAfter) {
           return "<table width=\"100%\" cellpadding=\"0\" cellspacing=\"0\"><tr><td align=\"" + AAlign +
                  "\"><table width=\"300\" style=\"" + AStyle + "\"" + AAttributes + "><tr><td" + ACellAttributes +
                  " id=\"" + AId + "\">Table " + AId + "</td></tr></table>" + AAfter + "</td></tr></table>";
         };
         const std::string tight = " cellpadding=\"0\" cellspacing=\"0\"", padded = " cellpadding=\"10\" cellspacing=\"0\"";
         const std::string fill = " bgcolor=\"#eeeeee\"";
         return cell("center", "margin-left:auto;margin-right:0", tight, fill, "c1", "") +
                cell("center", "margin-left:auto", padded, "", "c2", "Text after it") +
                cell("center", "margin-left:auto", "", fill, "c3", "Text after it") +
                cell("center", "margin-right:auto", padded, fill, "c4", "") +
                cell("right", "margin-right:auto", padded, fill, "c5", "Text after it") +
                cell("center", "margin-left:auto", tight, " style=\"padding:10px\"", "c6", "") +
                cell("center", "margin:0 auto", padded, fill, "c7", "Text after it") +
                cell("right", "", padded, fill, "c8", "Text after it");
       }()},
      // Right floats of auto width in a body wider than the window stand at the body's right edge,
      // with the body's margin or without one (they stood at the window's edge, 400 px short).
      {"right floats in a body wider than the window", "body{min-width:1200px;font:16px Arial} p{margin:0}",
       "<p>Above</p><table align=\"right\"><tr><td id=\"c1\">Right table</td></tr></table><p style=\"clear:both\">"
       "Between</p><div><table align=\"right\" cellpadding=\"6\"><tr><td id=\"c2\" bgcolor=\"#eeeeee\">In a div"
       "</td></tr></table></div><p style=\"clear:both\">Between</p><div style=\"float:right\" id=\"c3\">A floated div</div><p id=\"c4\">Text beside "
       "the floated div</p><p style=\"clear:both\">Between</p><table align=\"right\" width=\"300\"><tr><td id=\"c5\">Set width</td></tr></table>"},
      {"right floats in a body wider than the window without a margin",
       "body{margin:0;width:1100px;font:16px Arial} p{margin:0}",
       "<p>Above</p><table align=\"right\" width=\"300\" cellpadding=\"5\"><tr><td id=\"c1\" bgcolor=\"#eeeeee\">"
       "Set width</td></tr></table><p style=\"clear:both\">Between</p><table align=\"right\" width=\"40%\"><tr><td "
       "id=\"c2\">A share</td></tr></table><p style=\"clear:both\">Between</p><table align=\"right\"><tr><td "
       "id=\"c3\">Auto width</td></tr></table><p id=\"c4\">Text beside the table</p>"},
      // An inline block of a set width under an align attribute or center inherits that legacy
      // centring: a narrower table in it stands in the middle of its box, not at its start. The
      // line below such a box still lacks the strut's 4 px, so tops are not compared.
      {"tables in set-width inline blocks under a legacy centring", "body{margin:0;font:16px Arial} p{margin:0}",
       "<center><div style=\"display:inline-block;width:400px\"><table><tr><td id=\"cl1\">Auto table</td></tr>"
       "</table></div></center><div align=\"center\"><span style=\"display:inline-block;width:400px\"><table "
       "width=\"200\"><tr><td id=\"cl2\">Narrow table</td></tr></table></span></div><table width=\"100%\"><tr><td "
       "align=\"center\"><div style=\"display:inline-block;width:300px;padding:10px\"><table width=\"200\"><tr><td "
       "id=\"cl3\">In an aligned cell</td></tr></table></div></td></tr></table><div style=\"text-align:center\"><div "
       "style=\"display:inline-block;width:400px\"><table width=\"200\"><tr><td id=\"cl4\">Under a declared "
       "centring</td></tr></table></div></div><center><div style=\"display:inline-block;width:400px;text-align:left"
       "\"><table width=\"200\"><tr><td id=\"cl5\">Own left alignment</td></tr></table></div></center>"},
      // Blocks of a set width with auto side margins inside a wrapper of a set width at the start
      // of the page are centred or pushed right inside the wrapper, not inside the page.
      {"auto margins inside a fixed wrapper", "body{margin:0;font-family:Arial;font-size:16px}p{margin:0}",
       "<div style=\"width:600px\"><div style=\"width:400px;margin:0 auto;background:#eee\"><p id=\"c1\">Centred in "
       "the fixed wrapper</p></div><div style=\"width:300px;margin-left:auto\"><p id=\"c2\">Pushed to its right "
       "edge</p></div><p id=\"c3\">Its own paragraph after them</p></div><div style=\"width:500px\"><div "
       "style=\"width:300px;margin:0 auto\"><p id=\"c4\">Alone in a narrower wrapper</p></div></div>"},
      // The same Fab Four columns with their widths in a style sheet's classes.
      {"Fab Four columns from a style sheet",
       "body{margin:0;font-family:Arial;font-size:16px} .ff{display:inline-block;min-width:240px;max-width:1"
       "00%;width:calc((480px - 100%) * 480);vertical-align:top;font-size:16px;text-align:left} .fs{display:"
       "inline-block;min-width:200px;max-width:300px;width:calc((400px - 100%) * 400);vertical-align:top;fon"
       "t-size:16px}",
       "<table width=\"600\" cellpadding=\"0\" cellspacing=\"0\" align=\"center\"><tr><td style=\"font-size:0;text-al"
       "ign:center\"><div class=\"ff\"><p id=\"c1\" style=\"margin:0\">Left column with enough words to fill a whol"
       "e line of the column</p></div><div class=\"ff\"><p id=\"c2\" style=\"margin:0\">Right column with enough w"
       "ords to fill a whole line of the column</p></div></td></tr></table><table width=\"400\" cellpadding=\"0"
       "\" cellspacing=\"0\"><tr><td style=\"font-size:0\"><div class=\"ff\"><p id=\"c3\" style=\"margin:0\">First stac"
       "ked column of a narrow table that fills it</p></div><div class=\"ff\"><p id=\"c4\" style=\"margin:0\">Seco"
       "nd stacked column of a narrow table that fills it</p></div></td></tr></table><table width=\"700\" cell"
       "padding=\"0\" cellspacing=\"0\"><tr><td style=\"font-size:0;padding:0 50px\"><div class=\"fs\"><p id=\"c5\" st"
       "yle=\"margin:0\">One of two columns of three hundred at most</p></div><div class=\"fs\"><p id=\"c6\" style"
       "=\"margin:0\">The other column beside it</p></div></td></tr></table>"},
      // An emoji is drawn with the colour emoji face: its advance is that face's, and a line holding
      // one takes the face's rounded ascent and descent beside the strut's, no more.
      {"lines that start with an emoji", "body{margin:0;font-family:Arial;font-size:14px} p{margin:0 0 6px}",
       "<p id=\"c1\">😀 A smile starts this line of text</p><p id=\"c2\">A plain line after the smile</p>"
       "<p id=\"c3\" style=\"font-family:'Apple Color Emoji','Segoe UI Emoji',sans-serif\"><a href=\"#\">🎉 "
       "Party link</a> starts a line under an emoji list</p><p id=\"c4\">Plain again</p><p id=\"c5\" "
       "style=\"font-size:18px\">🚀 Rocket at eighteen pixels</p><p id=\"c6\" style=\"font-size:16px\">"
       "😀😀😀 three smiles</p><p id=\"c7\" style=\"line-height:20px\">🔥 Fire on a fixed line</p><p id=\"c8\">"
       "Words before 🌟 a star in the line</p><p id=\"c9\">The last plain line</p><h1 id=\"c10\">🎉 A party "
       "heading</h1><table><tr><td id=\"c11\">✅ Done cell</td><td id=\"c12\">Second cell</td></tr></table>"
       "<p id=\"c13\">👨‍👩‍👧 family, 🇩🇪 flag and 1️⃣ keycap</p><p id=\"c14\">After the sequences</p>"},
      // A plain-number line height inherited into a padded box or a cell laid out from its HTML
      // stays a number: a 30 px child gets 45 px lines, not the parent's 21.
      {"number line height inherited into boxes and cells",
       "body{margin:0;font-family:Arial;font-size:14px;line-height:1.5} .n{line-height:normal}",
       "<div style=\"padding:10px;background:#eee\"><div style=\"font-size:30px\">Thirty</div><div id=\"c1\" "
       "class=\"n\">after the big line</div></div><div style=\"border:1px solid #ccc\"><div style=\"font-size:"
       "10px\">ten</div><div id=\"c2\" class=\"n\">after the small line</div></div><table width=\"500\" "
       "cellpadding=\"0\" cellspacing=\"0\"><tr><td style=\"padding:10px\"><table width=\"100%\" cellpadding=\"0\" "
       "cellspacing=\"0\"><tr><td class=\"n\">inner</td></tr></table><div style=\"font-size:30px\">Thirty</div>"
       "<div id=\"c3\" class=\"n\">after the big line in a cell</div></td></tr></table>"},
      // A glyph the face lacks (a check mark: DejaVu Sans) makes a normal line as tall as the face it
      // falls back to, beside the first face's ascent and descent with its line gap's halves (the
      // lines kept the first face's height, a pixel or two short at 11, 15 or 18 px).
      {"normal lines holding a fallback glyph", "body{margin:0} p{margin:0}",
       [] {
         std::string html;
         int n = 0;
         for (const char* family : {"Arial", "'Trebuchet MS'", "Calibri"})
           for (const char* size : {"11", "15", "18"}) {
             const std::string id = std::to_string(++n);
             html += std::string("<p style=\"font-family:") + family + ";font-size:" + size + "px\">Done \u2713 here</p>"
                     "<div id=\"c" + id + "\" style=\"font:14px Arial\">after " + id + "</div>";
           }
         return html;
       }()},
      // Emoji take the colour font's advance in a cell of an Arial table and in a paragraph.
      {"emoji lines in a cell and a paragraph", "body{margin:0;font:14px Arial} p{margin:0}",
       "<table cellpadding=\"0\" cellspacing=\"0\"><tr><td id=\"c1\">\U0001F4C5 Monday \u23F0 10:00 "
       "\U0001F4CD Room \U0001F44B</td><td id=\"c2\">next</td></tr></table><p>Hello \U0001F44B plain "
       "\U0001F4C5 paragraph</p><p id=\"c3\">after</p>"},
      // A line break that clears ends its line below the floats it clears, and the pictures after it
      // float from that line (they stood on it as inline pictures).
      {"pictures floating after a line break that clears", "body{margin:0;font:16px Arial} p{margin:0 0 10px}",
       [] {
         const std::string gif = "data:image/gif;base64,R0lGODlhAQABAIAAAP///wAAACH5BAEAAAAALAAAAAABAAEAAAICRAEAOw==";
         const auto img = [&](const char* AAlign, int AWidth, int AHeight) {
           return "<img src=\"" + gif + "\" align=\"" + AAlign + "\" width=\"" + std::to_string(AWidth) +
                  "\" height=\"" + std::to_string(AHeight) + "\">";
         };
         return "<p>" + img("left", 100, 60) + "<span id=\"c1\">Beside the first picture</span><br clear=\"all\">" +
                img("left", 80, 50) + "<span id=\"c2\">After the break that clears, beside the second picture</span>"
                "</p><p id=\"c3\">The next paragraph still beside the second picture</p><p>" + img("right", 80, 70) +
                "<span id=\"c4\">Beside a right picture</span><br style=\"clear:right\"><span id=\"c5\">Below the "
                "right picture</span></p><p>" + img("left", 100, 40) + "<span id=\"c6\">Beside a left picture</span>"
                "<br clear=\"left\">" + img("right", 60, 30) + "<span id=\"c7\">Below it, beside a right one</span>"
                "</p><p id=\"c8\">Words one<br clear=\"all\"><span id=\"c9\">Words two with no floats</span></p>";
       }()},
      // A floated span or link with no text before it on its line is a floated block: its set width
      // and height hold, a clipped box grows to hold it, and a right one stands at the right.
      {"floated phrases laid out as floated blocks", "body{margin:0;font-family:Arial;font-size:16px} p{margin:0}",
       "<div><span style=\"float:left;width:48px;height:48px;background:#c00\"></span><span id=\"c1\">Text "
       "beside a floated span of a set width and height</span></div><p id=\"c2\">The paragraph after it still "
       "wraps beside the square</p><div style=\"overflow:hidden;background:#eee;margin-top:40px\"><span id=\"c3\" "
       "style=\"float:left;width:60px;height:80px;background:#fc0\">Icon</span>Short text in a clipped box</div>"
       "<p id=\"c4\">Below the clipped box and its tall float</p><div style=\"clear:both;background:#efe\"><a "
       "id=\"c5\" href=\"#\" style=\"float:right\">Right link</a><a href=\"#\" style=\"float:right;"
       "margin-right:10px\">Second link</a><span id=\"c6\">Row text in a clearing box</span></div><p id=\"c7\">"
       "Below the row of links</p><p><span id=\"c8\" style=\"float:left;width:200px\">A float of a set width "
       "holding several words of text</span><span id=\"c9\">Text beside the float of a set width that wraps "
       "around it on the lines below</span></p>"},
      // A rounded, coloured, padded cell around a plain link is the button: its paddings hold the
      // label once, not a second time around the box.
      {"button of a padded rounded cell", "body{margin:0;font-family:Arial}",
       "<p style=\"margin:0\">Intro text</p><table cellpadding=\"0\" cellspacing=\"0\" border=\"0\"><tr><td "
       "bgcolor=\"#2f5d50\" style=\"border-radius:4px;padding:13px 28px\"><a id=\"c1\" href=\"#\" style=\"color:"
       "#ffffff;font-size:16px;text-decoration:none\">Order details</a></td></tr></table><p id=\"c2\" "
       "style=\"margin:0\">After the button</p><table width=\"600\" cellpadding=\"0\" cellspacing=\"0\"><tr><td "
       "bgcolor=\"#ffffff\" style=\"padding:20px 30px\"><table cellpadding=\"0\" cellspacing=\"0\" border=\"0\">"
       "<tr><td bgcolor=\"#1a73e8\" style=\"border-radius:6px;"
       "padding:12px 24px\"><a id=\"c3\" href=\"#\" style=\"color:#ffffff;font-weight:bold;text-decoration:none;"
       "display:inline-block\">Track package</a></td></tr></table></td></tr><tr><td id=\"c4\" align=\"center\" "
       "style=\"padding:20px\">Footer under the card</td></tr></table><table cellpadding=\"0\" cellspacing=\"0\" "
       "border=\"0\" width=\"600\"><tr><td width=\"300\">Left text</td><td align=\"center\" bgcolor=\"#2f5d50\" "
       "style=\"border-radius:4px;padding:13px 28px\"><a href=\"#\" style=\"color:#ffffff;text-decoration:none\">"
       "Pay now</a></td></tr></table><p id=\"c5\" style=\"margin:0\">After the row with a button cell</p>"},
      // Preformatted text keeps its spaces: the indent of a line and runs of spaces inside it.
      {"spaces of preformatted text",
       "body{margin:0;font-family:Arial} pre{margin:0 0 8px;font:13px \"Liberation Mono\",monospace;line-height:15px}",
       "<pre>error: no method named `as_str`\n  <span id=\"c1\">at src/config.rs:112:22</span>\n112|     <b id=\"c2\">"
       "let</b> s = v;</pre><pre style=\"background:#f6f8fa;padding:12px\">fn main() {\n    <span id=\"c3\">"
       "println!(42);</span>\n}</pre><p id=\"c4\" style=\"margin:0\">After the code</p>"},
      // A padded box whose content is too table-heavy to be laid out as one box still keeps that
      // content inside its paddings and its maximum width.
      {"side paddings of a box laid out block by block", "body{margin:0;font-family:Arial;font-size:14px} p{margin:0}",
       "<div style=\"padding:20px;max-width:640px\"><div><p id=\"c1\">Dear Ms Jansen,</p><p>your ticket has "
       "been closed.</p></div><table cellpadding=\"0\" cellspacing=\"0\" border=\"0\"><tr><td style=\"padding-right:"
       "8px\"><a href=\"#\" style=\"display:inline-block;padding:8px 18px;background:#038153;color:#fff;"
       "text-decoration:none\">Good</a></td><td><a href=\"#\" style=\"display:inline-block;padding:8px 18px;"
       "background:#cc3340;color:#fff;text-decoration:none\">Bad</a></td></tr></table><table cellpadding=\"0\" "
       "cellspacing=\"0\" border=\"0\"><tr><td id=\"c2\" style=\"font-size:13px\">Femke de Vries</td></tr></table>"
       "<table cellpadding=\"0\" cellspacing=\"0\" border=\"0\" width=\"100%\" style=\"border-collapse:collapse;"
       "font-size:13px\"><tr><th id=\"c3\" align=\"left\" style=\"padding:6px 10px;border:1px solid #e0e0e0;"
       "width:120px\">Number</th><td style=\"padding:6px 10px;border:1px solid #e0e0e0\">#5521</td></tr></table>"
       "<p id=\"c4\">Sent to the requester of the ticket. This mail was sent to the requester of the ticket by the "
       "help desk, and a reply to it reaches the agent who handles the ticket.</p></div>"},
      // An element of white-space pre or pre-wrap keeps its spaces and line breaks as written, a
      // div or a cell as a pre element does.
      {"white space kept by the style of a div, a cell and a paragraph", "body{margin:0;font-family:Arial}",
       "<div style=\"white-space:pre\">first line\n   <span id=\"c1\">indented by three</span></div><table "
       "width=\"500\" cellpadding=\"0\" cellspacing=\"0\" style=\"font:12px 'Liberation Mono',monospace\"><tr><td "
       "width=\"40\">44</td><td style=\"white-space:pre\">-    <b id=\"c2\">let</b> n = input;</td></tr></table>"
       "<p id=\"c3\" style=\"margin:0;white-space:pre-wrap\">two  spaces   and three</p>"},
      // Cells laid out again at their final widths, for painting and probing, keep the page's style
      // sheet: the boxed cell keeps its height, and the padded cell below it its padding.
      {"style sheet of cells laid out at their final widths",
       "body{margin:0;font-family:Arial;font-size:16px} .wrap{display:block;max-width:505px} .inner table{width:100%} "
       ".side{width:80px} .box td{border:1px solid #999;height:50px} .pad{padding-top:34px}",
       "<table style=\"width:100%\" cellpadding=\"0\" cellspacing=\"0\"><tr><td class=\"wrap\"><div class=\"inner\">"
       "<table cellpadding=\"0\" cellspacing=\"0\"><tr><td><table cellpadding=\"0\" cellspacing=\"0\"><tr><td "
       "class=\"side\"></td><td><table class=\"box\" cellpadding=\"0\" cellspacing=\"0\"><tr><td id=\"c1\">Coupon "
       "code: 13448278949</td></tr></table></td><td class=\"side\"></td></tr></table><table cellpadding=\"0\" "
       "cellspacing=\"0\"><tr><td class=\"pad\"><div id=\"c2\">Hey there, thanks for signing up</div><table "
       "cellpadding=\"0\" cellspacing=\"0\"><tr><td id=\"c3\">We are really excited for you to join</td></tr>"
       "</table></td></tr></table></td></tr></table></div></td></tr></table>"},
      // A border spacing of two lengths sets the columns apart by the first and the rows by the second, above,
      // between and below the rows and across a spanning cell; the declaration wins over the attribute.
      {"two-value border spacing",
       "body{margin:0;font-family:Arial;font-size:16px}",
       "<table style=\"border-spacing:20px 0;width:400px\"><tr><td id=\"c1\">First row</td></tr><tr><td"
       " id=\"c2\">Second row</td></tr></table><table style=\"border-spacing:0 15px\"><tr><td id=\"c3\">"
       "Left cell</td><td id=\"c4\">Right cell</td></tr><tr><td id=\"c5\">Lower left</td><td>Lower"
       " right</td></tr></table><table cellspacing=\"8\" style=\"border-spacing:4px 12px\"><tr><td"
       " rowspan=\"2\" style=\"height:90px\" id=\"c6\">Spanning</td><td id=\"c7\">Top right</td></tr><tr>"
       "<td id=\"c8\">Bottom right</td></tr></table><p id=\"c9\">After the tables</p>"},
      // A cell displayed as a block is a box of its max-width and paddings in its column, centred by its
      // auto margins, and asks the column for no more: a line that does not wrap overflows it.
      {"cells displayed as blocks keep to their max-width",
       "body{margin:0;font-family:Arial;font-size:16px} .col{display:block;max-width:400px;margin:0"
       " auto;padding:10px 20px} .card{padding:20px 28px}",
       "<table width=\"100%\" cellpadding=\"0\" cellspacing=\"0\"><tr><td>&nbsp;</td><td class=\"col\"><p"
       " id=\"c1\">In the column above a card of two blocks</p><div class=\"card\"><div id=\"c2\">Mark</div>"
       "<div id=\"c3\">The card text that wraps over more than one line in the column</div></div></td><td>"
       "&nbsp;</td></tr></table><table width=\"100%\" cellpadding=\"0\" cellspacing=\"0\"><tr><td>"
       "&nbsp;</td><td class=\"col\"><p id=\"c4\" style=\"white-space:nowrap\">A line that does not wrap"
       " and is much wider than the column it stands in</p><p id=\"c5\">The text after it</p></td><td>"
       "&nbsp;</td></tr></table>"},
      // Flex items that would fit the page on one line but not the box of a set width around their
      // cell shrink and wrap.
      {"flex items wrap inside a box narrower than the page",
       "body{margin:0;font-family:Arial;font-size:16px}",
       "<div style=\"width:500px\"><table width=\"100%\"><tr><td><div style=\"display:flex\"><div>Mark</div>"
       "<div id=\"cw1\">Flex text that fits the page on one line but not the box it stands in, so it wraps"
       " there</div></div><p id=\"c2\">The text after the flex box</p></td></tr></table></div>"},
      // A box whose class names it a card takes the room of its box and margins, nothing more.
      {"boxes named cards take no extra room",
       "body{margin:0;font-family:Arial;font-size:16px} .kg-card{display:flex;margin:0 0 1.5em"
       " 0;padding:20px 28px;background:#f1f3f4;border-radius:3px}",
       "<table width=\"600\" cellpadding=\"0\" cellspacing=\"0\"><tr><td><div><div class=\"kg-card\"><div>"
       "Mark</div><div>A card named so by its class, with text long enough to fill its line and wrap onto a"
       " second one</div></div><p id=\"c1\">The text after the card</p></div></td></tr></table><div"
       " class=\"kg-card\" style=\"display:block\"><div id=\"c2\">A card at the top</div></div><p id=\"c3\">"
       "After the top card</p>"},
      // A box displayed as a table of a set width around no table parts keeps its paddings around
      // the anonymous cell of its children.
      {"boxes displayed as tables keep their paddings",
       "body{margin:0;font-family:Arial;font-size:16px} .btn{display:table;width:100%;padding-bottom:1.5em;"
       "text-align:center}",
       "<div class=\"btn\"><table cellpadding=\"0\" cellspacing=\"0\" style=\"margin:0 auto\"><tr><td "
       "style=\"background:#1a7f72\"><a href=\"#\" style=\"display:inline-block;padding:12px 24px;color:#fff\" "
       "id=\"c1\">Open the map</a></td></tr></table></div><p id=\"c2\">After the button box</p><div "
       "style=\"display:table;width:300px;padding:10px 0 20px 30px\"><div id=\"c3\">Inside a box shown as a "
       "table</div></div><p id=\"c4\">After the second box</p>"},
      // A flex box among a cell's blocks keeps its own margins, paddings and border around its items.
      {"flex boxes in cells keep their own box",
       "body{margin:0;font-family:Arial;font-size:16px}",
       "<table width=\"600\"><tr><td><p id=\"c1\">A paragraph above the card in the cell</p><div "
       "style=\"display:flex;margin:0 0 24px;padding:20px 28px;background:#f1f3f4;border:1px solid #ccc\"><div "
       "id=\"c2\" style=\"padding-right:12px\">Mark</div><div id=\"c3\">The card text beside the mark, long "
       "enough to wrap onto a second line in the card</div></div><p id=\"c4\">Below the card</p></td></tr>"
       "</table>"},
      // A one-cell table of a set height keeps its text where its cell puts it: in the middle unless
      // the cell or its row says otherwise.
      {"one-cell tables align their text as their cell does",
       "body{margin:0;font-family:Arial;font-size:16px} .tall td{height:44px}",
       "<table cellpadding=\"0\" cellspacing=\"0\"><tr><td height=\"50\" id=\"c1\">Alone in its table</td></tr>"
       "</table><table cellpadding=\"0\" cellspacing=\"0\" width=\"300\"><tr><td style=\"height:60px\" "
       "valign=\"bottom\" id=\"c2\">At the bottom</td></tr></table><table cellpadding=\"0\" cellspacing=\"0\"><tr "
       "valign=\"top\"><td height=\"40\" id=\"c3\">Top from the row</td></tr></table><table class=\"tall\" "
       "cellpadding=\"0\" cellspacing=\"0\" bgcolor=\"#eeeeee\"><tr><td id=\"c4\">Height from the sheet</td></tr>"
       "</table><div id=\"c5\">After the tables</div>"},
      // Vertical margins of the blocks in a cell stay inside it: the first block's top margin and
      // the last one's bottom margin make the cell taller, the margins between blocks collapse;
      // paragraphs alone, a div, a heading with margins, a paragraph in a div, a list after one.
      {"vertical margins in cells", "body{margin:0;font-family:Arial;font-size:16px} table{width:400px}",
       "<table cellpadding=\"0\" cellspacing=\"0\"><tr><td><p id=\"c1\" style=\"margin:20px 0\">Margin twenty</p>"
       "</td></tr></table><table cellpadding=\"0\" cellspacing=\"0\"><tr><td><p id=\"c2\">Default margins</p></td></tr>"
       "</table><table cellpadding=\"0\" cellspacing=\"0\"><tr><td><div id=\"c3\" style=\"margin:20px 0\">A div</div>"
       "</td></tr></table><table cellpadding=\"0\" cellspacing=\"0\"><tr><td><h1 id=\"c4\" style=\"margin:20px 0;"
       "font-size:16px\">A heading</h1></td></tr></table><table cellpadding=\"0\" cellspacing=\"0\"><tr><td style=\""
       "padding:10px 25px\"><div style=\"font-size:13px\"><p id=\"c5\" style=\"margin:10px 0;line-height:30px;"
       "font-size:25px\">In a div</p></div></td></tr></table><table cellpadding=\"0\" cellspacing=\"0\"><tr><td><p "
       "id=\"c6\" style=\"margin:20px 0\">First of two</p><p id=\"c7\" style=\"margin:10px 0\">Second of two</p>"
       "</td></tr></table><table cellpadding=\"0\" cellspacing=\"0\"><tr><td><p id=\"c8\" style=\"margin:20px 0\">"
       "Above a list</p><ul style=\"margin:10px 0\"><li id=\"c9\">An item</li></ul></td></tr></table>"
       "<p id=\"ca\" style=\"margin:0\">After the cells</p>"},
      // A padded div in a cell displayed as a block, around a table of nested tables: the text
      // keeps the div's padding.
      {"padded wrapper around nested tables", "body{margin:0;font-family:Arial;font-size:14px}",
       "<table style=\"width:100%\"><tr><td></td><td width=\"600\" style=\"display:block;max-width:600px;margin:0 "
       "auto\"><div style=\"max-width:600px;margin:0 auto;padding:20px\"><table width=\"100%\" cellpadding=\"0\" "
       "cellspacing=\"0\" style=\"background:#fff\"><tr><td style=\"padding:20px\"><table cellpadding=\"0\" "
       "cellspacing=\"0\"><tr><td><table cellpadding=\"0\" cellspacing=\"0\"><tr><td id=\"c1\">Service one in the "
       "white box</td></tr></table></td></tr></table></td></tr></table></div></td><td></td></tr></table>"},
      // Spacer divs of 40 px in a cell, holding a hair space between two paragraphs and alone
      // in a row of their own, keep their height.
      // Dividers drawn by empty paragraphs with a top border in padded cells keep their rows'
      // heights.
      {"divider paragraphs in cells", "body{margin:0;font-family:Arial;font-size:16px}",
       "<table width=\"600\" border=\"0\" cellpadding=\"0\" cellspacing=\"0\"><tr><td align=\"center\" "
       "style=\"font-size:0px;padding:10px 25px\"><p style=\"border-top:solid 2px #616161;font-size:1px;margin:0px "
       "auto;width:100%\"></p></td></tr><tr><td align=\"center\" style=\"font-size:0px;padding:10px 25px\"><p "
       "style=\"border-top:solid 2px #d00;font-size:1px;margin:0px auto;width:45%\"></p></td></tr><tr><td "
       "id=\"c1\">Text after the two rules</td></tr></table>"},
      // A heading with letter spacing in a left-to-right column inside a right-to-left section
      // reads in its own order, at the start of its column.
      {"left-to-right column in a right-to-left section", "body{margin:0}",
       "<div style=\"direction:rtl;width:600px\"><div style=\"direction:ltr;display:inline-block;width:300px;"
       "vertical-align:top\"><h1 id=\"c1\" style=\"font:bold 24px Arial;letter-spacing:3px;margin:10px\">Spaced "
       "Heading</h1></div><div style=\"direction:ltr;display:inline-block;width:300px;vertical-align:top\"><p "
       "id=\"c2\" style=\"font:16px Arial;margin:10px\">Other column</p></div></div>"},
      // A one-cell table's own top padding lies above its cell's, below its top border.
      {"table padding around its cell", "body{margin:0;font-family:Arial;font-size:14px}",
       "<div style=\"width:570px;padding:20px\"><p style=\"margin:0\" id=\"c1\">Above</p><table role=\"presentation\" "
       "style=\"margin-top:25px;padding-top:25px;border-top:1px solid #00d\"><tr><td id=\"c2\">Under the table's "
       "padding</td></tr></table></div>"},
      // Columns of declared widths whose content measures wider than declared: a sidebar whose
      // framed box holds an address that cannot break, and a cell whose address breaks only after
      // its hyphen. The column is as wide as the content allows, its neighbour gives way.
      {"declared column narrower than its content",
       "body{margin:0;font-family:Arial;font-size:16px} p,h5{margin:0 0 10px 0} th{font-weight:normal;"
       "text-align:left;vertical-align:top;box-sizing:border-box}",
       "<table width=\"580\" align=\"center\" style=\"width:580px;margin:0 auto;border-collapse:collapse\"><tr><td>"
       "<table role=\"presentation\" width=\"100%\" style=\"width:100%;border-collapse:collapse\"><tr><th "
       "width=\"322\" style=\"width:322px;padding:0 8px 16px 16px\"><p id=\"c1\">Hello, Han Fastolfe</p><p>Lorem "
       "ipsum dolor sit amet, consectetur adipisicing elit. Reprehenderit repellendus natus, sint ea optio "
       "dignissimos asperiores inventore a molestiae dolorum placeat repellat excepturi mollitia ducimus unde "
       "doloremque ad, alias eos!</p></th><th width=\"226\" style=\"width:226px;padding:0 16px 16px 8px\"><table "
       "width=\"100%\" style=\"width:100%;border-collapse:collapse\"><tr><th style=\"padding:10px;border:1px solid "
       "#444;background:#eee\"><h5 id=\"c2\" style=\"font-size:19px\">Header</h5><p id=\"c3\">Sub-header</p><a "
       "id=\"c4\" href=\"#\">foundation@get.foundation</a></th></tr></table></th></tr></table></td></tr></table>"
       "<table role=\"presentation\" width=\"580\" cellpadding=\"0\" cellspacing=\"0\" style=\"width:580px;"
       "margin:20px auto 0 auto\"><tr><td width=\"400\" style=\"width:400px;padding:0 10px\"><p id=\"c5\">A wide "
       "column of text</p></td><td width=\"180\" style=\"width:180px;padding:0 10px\"><p "
       "id=\"c6\">support@example-mailer.example</p></td></tr></table>"},
      // A table wider than its content shares the surplus in proportion to what each column
      // holds: the column of one digit stays narrow.
      {"narrow column in a wide table", "body{margin:0;font-family:Arial;font-size:16px} th,td{padding:0;"
       "text-align:left}",
       "<table style=\"width:548px;margin:0 16px;border-spacing:0;border-collapse:collapse\"><tr><th id=\"c1\">Item"
       "</th><th id=\"c2\">#</th><th id=\"c3\">Price</th></tr><tr><td id=\"c4\">Ship's Cannon</td><td id=\"c5\">2"
       "</td><td id=\"c6\">$100</td></tr><tr><td>Subtotal:</td><td></td><td id=\"c7\">$600</td></tr></table>"},
      // A menu: a centred table of automatic width whose cell holds a table of 100 % with one cell
      // per item, inside a block of its own (the 100 % is of the shrunk table, not of the band).
      {"menu table of automatic width", "body{margin:0;font-family:Arial;font-size:16px} th{font-weight:normal;"
       "text-align:center;padding:10px}",
       "<div style=\"box-sizing:border-box;background:transparent\"><table align=\"center\" width=\"auto\" "
       "style=\"width:auto;margin:0 auto;border-collapse:collapse\"><tr><td style=\"padding:0\"><table "
       "width=\"100%\" style=\"width:100%;border-collapse:collapse\"><tr><th><a id=\"c1\" href=\"#\">About</a></th>"
       "<th><a id=\"c2\" href=\"#\">Course List</a></th><th><a id=\"c3\" href=\"#\">Contact</a></th></tr></table>"
       "</td></tr></table></div>"},
      // Cells displayed as blocks make one anonymous cell in which they stack, not columns.
      {"cells displayed as blocks", "body{margin:0;font-family:Arial;font-size:16px} th{display:block;"
       "padding:10px 0;text-align:left;font-weight:normal}",
       "<table style=\"width:300px;border-collapse:collapse\"><tr><td style=\"padding:0\"><table width=\"100%\" "
       "style=\"width:100%;border-collapse:collapse;border-spacing:0\"><tr><th><a id=\"c1\" href=\"#\">Twitter</a>"
       "</th><th><a id=\"c2\" href=\"#\">Facebook</a></th><th><a id=\"c3\" href=\"#\">Google +</a></th></tr>"
       "</table></td></tr></table><p id=\"c4\" style=\"margin:0\">After the stack</p>"},
      // A link alone in an aligned cell of a table of a set width that paints nothing is aligned in
      // that cell, not in the whole width: the table stands at the start.
      {"lone links aligned in their cell", "body{margin:8px;font:16px Arial}",
       [] {
         const std::string link = "<a href=\"#\" style=\"display:inline-block;padding:10px 20px;background:#336;"
                                  "color:#fff\" id=\"";
         return "<table width=\"600\" cellpadding=\"0\" cellspacing=\"0\" border=\"0\"><tr><td align=\"center\">" +
                link + "c1\">Tango link</a></td></tr></table><p id=\"c2\">Uniform gap</p><table width=\"400\" "
                "cellpadding=\"0\" cellspacing=\"0\"><tr><td style=\"text-align:center\">" + link + "c3\">Victor "
                "link</a></td></tr></table><p>Whiskey gap</p><table width=\"500\" cellpadding=\"0\" cellspacing=\"0\">"
                "<tr><td align=\"right\">" + link + "c4\">Xray link</a></td></tr></table><p id=\"c5\">Yankee after</p>";
       }()},
      {"spacer divs in cells", "body{margin:0;font-family:Arial;font-size:16px} p{margin:0}",
       "<table style=\"width:600px;border-collapse:collapse\"><tr><td><p id=\"c1\">Above the spacer</p><div "
       "style=\"height:40px;line-height:40px;font-size:0\">&#8202;</div><p id=\"c2\">Below the spacer</p></td></tr>"
       "</table><table style=\"width:600px;border-collapse:collapse\"><tr><td style=\"padding:0\"><p id=\"c3\">Above "
       "the spacer row</p></td></tr><tr><td style=\"padding:0\"><div style=\"height:40px\"></div></td></tr><tr><td "
       "style=\"padding:0\"><p id=\"c4\">Below the spacer row</p></td></tr></table>"},
      // A box of a set or minimum height that holds only a picture, loaded or broken, keeps that
      // height: what follows stands below it, at the top level and in a cell.
      {"boxes of a set height round a lone picture", "body{margin:0;font:16px Arial} p{margin:0}",
       [] {
         const std::string gif = "<img src=\"data:image/gif;base64,R0lGODlhAQABAIAAAP///wAAACH5BAEAAAAALAAAAAABAAEAAA"
                                 "ICRAEAOw==\" width=\"40\" height=\"30\">";
         return "<p id=\"c1\">Above the boxes</p><div style=\"height:120px\">" + gif + "</div><p id=\"c2\">Under the "
                "set height</p><div style=\"min-height:120px\"><a href=\"#\">" + gif + "</a></div><p id=\"c3\">Under "
                "the minimum height</p><div style=\"height:120px\"><img src=\"no-such-folder/gone.png\" alt=\"Gone\">"
                "</div><p id=\"c4\">Under the broken one</p><table width=\"600\" cellpadding=\"0\" cellspacing=\"0\">"
                "<tr><td><div style=\"height:120px\">" + gif + "</div><p id=\"c5\">In the cell under the box</p></td>"
                "</tr></table><p id=\"c6\">After the cell</p><div style=\"min-height:20px\"><img src=\"data:image/gif;"
                "base64,R0lGODlhAQABAIAAAP///wAAACH5BAEAAAAALAAAAAABAAEAAAICRAEAOw==\" width=\"40\" height=\"60\"></div>"
                "<p id=\"c7\">Under a picture taller than the minimum</p>";
       }()},
      // In quirks mode a line that holds only empty inline-blocks has no strut: it is as tall as
      // their margin boxes, however many share it, before a break or beside their margins; a space
      // between them is text, and its line has the strut. Outside quirks mode every such line has it.
      {"quirks-mode lines of empty inline-blocks", "body{margin:0;font:16px Arial} p{margin:0}",
       [] {
         const std::string box = "<span style=\"display:inline-block;padding:6px\"></span>";
         const std::string spaced = "<span style=\"display:inline-block;padding:6px;margin-right:4px\"></span>";
         return "<p id=\"c1\">Above the boxes</p><div>" + box + box + box + "<br></div><p id=\"c2\">After the row and "
                "its break</p><div><span style=\"display:inline-block;padding:6px;margin:3px\"></span></div><p "
                "id=\"c3\">After the box of margins</p><table cellpadding=\"0\" cellspacing=\"0\"><tr><td>" + box + box +
                box + "</td></tr></table><p id=\"c4\">After the cell of boxes</p><div>" + box + " " + box + "</div><p "
                "id=\"c5\">After the spaced boxes</p><div>" + spaced + spaced + "</div><p id=\"c6\">After the boxes "
                "of side margins</p><table cellpadding=\"0\" cellspacing=\"0\"><tr><td>" + box + "</td><td>" + box +
                "</td></tr></table><p id=\"c7\">After a box in each cell</p>";
       }(),
       ""},
      {"lines of empty inline-blocks", "body{margin:0;font:16px Arial} p{margin:0}",
       [] {
         const std::string box = "<span style=\"display:inline-block;padding:6px\"></span>";
         return "<p id=\"c1\">Above the boxes</p><div>" + box + box + box + "</div><p id=\"c2\">After the row</p>"
                "<div style=\"text-align:center\">" + box + box + "</div><p id=\"c3\">After the centred row</p><table "
                "cellpadding=\"0\" cellspacing=\"0\"><tr><td>" + box + box + box + "</td></tr></table><p id=\"c4\">"
                "After the cell of boxes</p><table cellpadding=\"0\" cellspacing=\"0\"><tr><td><span style=\"display:"
                "inline-block;padding:15px\"></span></td><td id=\"c5\">Beside the tall box</td></tr></table><p "
                "id=\"c6\">After the tall box</p>";
       }()},
      // Outside quirks mode a picture that will not load and lacks a width or a height is an inline
      // of its content, its sizes dropped: nothing for a blank alt attribute, the broken-image icon
      // without one. Both sizes keep the box.
      {"broken pictures without both sizes", "body{margin:0;font:16px Arial} p{margin:0}",
       "<p id=\"c1\">Above the pictures</p><div><img src=\"no-such-folder/a.png\" alt=\"\" width=\"50%\"></div><p "
       "id=\"c2\">After the blank one of a share</p><div><img src=\"no-such-folder/b.png\" alt=\"\" "
       "style=\"width:100%;height:auto\"></div><p id=\"c3\">After the blank one of a style width</p><div><img "
       "src=\"no-such-folder/c.png\" alt=\"\" width=\"200\"><span id=\"c4\">Beside the blank one</span></div><div><img "
       "src=\"no-such-folder/d.png\" width=\"50%\"></div><p id=\"c5\">After the icon</p><div><img "
       "src=\"no-such-folder/e.png\" alt=\"\" width=\"50%\" height=\"40\"></div><p id=\"c6\">After both sizes</p>"
       "<table width=\"400\" cellpadding=\"0\" cellspacing=\"0\"><tr><td><img src=\"no-such-folder/f.png\" alt=\"\" "
       "width=\"100%\"></td></tr></table><p id=\"c7\">After the cell</p><div><img src=\"no-such-folder/g.png\" "
       "alt=\"\" width=\"50%\" style=\"vertical-align:middle\"></div><p id=\"c8\">After the one off the baseline</p>"},
      // A table's margins collapse with its neighbours' (a table of two rows ends with its bottom
      // margin, and so does a framed cell's table); cellspacing stays inside the table. A button
      // table in a wrapper table of vertical margins keeps them, collapsed with the paragraphs',
      // as does a button table of margins of its own.
      {"table margins beside paragraphs", "body{margin:0;font-family:Arial;font-size:16px} p{margin:6px 0 19px}",
       "<p id=\"c1\">First paragraph</p><table width=\"100%\" cellpadding=\"0\" cellspacing=\"0\" "
       "style=\"margin:30px 0 21px\"><tr><td id=\"c2\" style=\"background:#eee;padding:16px\">Row one</td></tr><tr><td "
       "id=\"c3\" style=\"background:#eee;padding:16px\">Row two</td></tr></table><p id=\"c4\">After two rows</p>"
       "<table width=\"100%\" cellpadding=\"0\" cellspacing=\"10\" style=\"background:#ddd\"><tr><td id=\"c5\">"
       "Spaced cell</td></tr></table><p id=\"c6\">After the spacing</p><table width=\"100%\" cellpadding=\"0\" "
       "cellspacing=\"0\" role=\"presentation\" style=\"margin:0 0 21px\"><tr><td style=\"background:#f4f4f7;"
       "padding:16px\"><table width=\"100%\" cellpadding=\"0\" cellspacing=\"0\"><tr><td><div><p id=\"c7\">In the "
       "framed cell</p><p id=\"c8\" style=\"margin-bottom:0\">Last in the frame</p></div></td></tr></table></td></tr>"
       "</table><p id=\"c9\">After the frame</p><table width=\"100%\" cellpadding=\"0\" "
       "cellspacing=\"0\" style=\"margin:30px 0\"><tr><td><table width=\"100%\" "
       "border=\"0\" cellspacing=\"0\" cellpadding=\"0\"><tr><td><a id=\"ca\" href=\"x\" style=\""
       "color:#fff;background-color:#22bc66;display:inline-block;text-decoration:none;border:solid #22bc66;"
       "border-width:10px 18px\">Nested button</a></td></tr></table></td></tr></table><p id=\"cb\">After the "
       "nested button</p><table cellpadding=\"0\" cellspacing=\"0\" style=\"margin:30px 0\"><tr>"
       "<td style=\"background:#22bc66;border-radius:3px\"><a id=\"cc\" href=\"x\" style=\"color:"
       "#fff;display:inline-block;text-decoration:none;padding:10px 18px\">Own button</a></td></tr></table><p "
       "id=\"cd\">After the own button</p>"},
      // A cell holds the bottom margin of a table floated in it.
      {"floated table's margin in a cell", "body{margin:0;font-family:Arial;font-size:16px} p{margin:0 0 10px}",
       "<table style=\"width:580px;border-collapse:collapse\"><tr><td style=\"padding:0 16px 16px\"><p id=\"c1\">"
       "Paragraph before</p><table align=\"left\" cellpadding=\"0\" cellspacing=\"0\" style=\"margin:0 0 16px\"><tr><td "
       "id=\"c2\" style=\"background:#2199e8;padding:10px 20px\">Floated box</td></tr></table></td></tr></table>"
       "<p id=\"c3\">After the cell</p>"},
      // Absolute boxes in positioned boxes that keep no box of their own: placed from the bottom, from
      // the right after the box's content, and held by both sides (their text laid out between them);
      // they take no top margin from the box they open, which the first block in the flow keeps, and
      // one without a top offset stands where the flow goes on.
      {"absolute boxes by their bottom and both sides in folded boxes",
       "body{margin:8px;font:16px/20px Arial} p{margin:0}",
       "<p id=\"c1\">Alpha opening line</p><div style=\"position:relative;padding:4px 0 4px 30px\"><span "
       "id=\"c2\" style=\"position:absolute;left:0;bottom:0\">Bravo</span>Charlie text direct and long enough</div>"
       "<span style=\"display:block;position:relative;padding-left:36px;margin-top:10px\"><b id=\"c3\" "
       "style=\"position:absolute;right:0;bottom:0\">Foxtrot</b><span id=\"c4\">Golf text in an inner span</span>"
       "</span><div style=\"position:relative;padding:5px 10px;margin-top:10px\"><span id=\"c5\" "
       "style=\"position:absolute;left:10px;right:10px;top:0;text-align:right\">Hotel stretched</span>India text "
       "direct</div><div style=\"position:relative;margin-top:10px\"><div id=\"c6\" style=\"position:absolute;"
       "left:20px;right:20px;top:0;text-align:center\">Juliet centred</div><p id=\"c7\">Kilo para</p></div><div "
       "style=\"margin-top:10px\"><div id=\"c8\" style=\"position:absolute;left:20px\">Delta badge</div><p "
       "id=\"c9\">Echo para</p></div><div style=\"position:relative;margin-top:10px\"><p id=\"c10\">Foxtrot "
       "para</p><div id=\"c11\" style=\"position:absolute;right:20px;top:0\">Golf badge</div></div><p "
       "id=\"c12\">Lima closing line</p>"},
      // Absolute boxes stand by their offsets in the padding box of their positioned ancestor: one
      // that keeps a box of its own (padded and bordered, around paragraphs), one whose text sits in
      // an inner element, offsets from the right and the bottom, and a box held by its right side
      // only, which shrinks to its text.
      {"absolute boxes in the padding box of their positioned box",
       "body{margin:8px;font:16px/20px Arial} p{margin:0}",
       "<p id=\"c1\">Heading text before the boxes</p><div style=\"position:relative;padding:20px 30px;border:5px "
       "solid #888\"><span id=\"c2\" style=\"position:absolute;left:0;top:0;background:#f00\">Alpha badge at "
       "zero</span><p id=\"c3\">Bravo paragraph inside the box</p><p>Charlie second paragraph</p></div><div "
       "style=\"position:relative;border:8px solid #ccc;padding:12px;margin-top:10px\"><div id=\"c4\" "
       "style=\"position:absolute;right:3px;top:2px\">Golf right badge</div><div id=\"c5\">Hotel block in "
       "third</div><div>India block in third</div><div id=\"c6\" style=\"position:absolute;right:6px;"
       "bottom:4px\">Oscar bottom right</div><div id=\"c7\" style=\"position:absolute;left:6px;bottom:0\">Papa "
       "bottom left</div></div><div style=\"position:relative;padding-left:40px;margin:12px 0\"><span id=\"c8\" "
       "style=\"position:absolute;left:0;top:0;width:28px;background:#08f\">K1</span><span id=\"c9\">Kilo step "
       "text sits in a span</span></div><div style=\"position:relative;padding:6px 10px 6px 44px\"><b id=\"c10\" "
       "style=\"position:absolute;left:4px;top:3px\">L2</b><p id=\"c11\">Lima step text in a paragraph</p></div>"
       "<div style=\"position:relative;padding-left:30px\">Sierra text direct in a positioned box<span "
       "id=\"c12\" style=\"position:absolute;right:0;top:0\">Tango right</span></div><p id=\"c13\">Whiskey "
       "closing line</p>"},
      // A table whose one visible cell (the second is hidden by its class) holds a paragraph and a
      // floated box: the paragraph's bottom margin stays in the cell, with the table floated or not.
      {"one visible cell keeps its content's margins", "body{margin:0;font-family:Arial;font-size:16px} p{margin:0 0 10px}",
       "<table style=\"width:580px;border-collapse:collapse\"><tr><td><table align=\"left\" width=\"100%\" "
       "cellpadding=\"0\" cellspacing=\"0\"><tr><th style=\"text-align:left;font-weight:normal\"><p id=\"c1\">"
       "Paragraph before</p><table align=\"left\" width=\"100%\" cellpadding=\"0\" cellspacing=\"0\" "
       "style=\"margin-bottom:16px\"><tr><th style=\"text-align:left;font-weight:normal;padding:10px;border:1px solid "
       "#0f5f94;background:#def\"><p id=\"c2\">Callout text</p></th><th class=\"expander\" "
       "style=\"visibility:hidden;width:0;padding:0\"></th></tr></table></th><th class=\"expander\" "
       "style=\"visibility:hidden;width:0;padding:0\"></th></tr></table></td></tr></table><p id=\"c3\">After the "
       "floated table</p><table style=\"width:580px;border-collapse:collapse\"><tr><td><table width=\"100%\" "
       "cellpadding=\"0\" cellspacing=\"0\"><tr><th style=\"text-align:left;font-weight:normal\"><p id=\"c4\">"
       "Paragraph again</p><table align=\"left\" width=\"100%\" cellpadding=\"0\" cellspacing=\"0\"><tr><th "
       "style=\"text-align:left;font-weight:normal;padding:10px;background:#def\"><p id=\"c5\">Second callout</p>"
       "</th><th class=\"expander\"></th></tr></table></th></tr></table></td></tr></table><p id=\"c6\">After the "
       "table in flow</p>"},
      // A text node's line reaches over the spaces laid out at its ends: the one before an inline element
      // that follows it, and a leading no-break space with the space after it; a space that ends the
      // line is not laid out, and a link's text ends at its last letter; also in text whose case is
      // transformed.
      {"white space at the ends of text nodes", "body{margin:0;font-family:Arial;font-size:16px} p{margin:0 0 8px}",
       "<p id=\"c1\">Hello <a id=\"c2\" href=\"#\">link</a> world</p><p><a href=\"#\"><b>1.</b><span "
       "id=\"c4\">&nbsp; Web Version</span></a></p><p id=\"c5\" style=\"width:120px;text-align:right\">A line "
       "that wraps <b>here</b></p><p id=\"c6\" style=\"text-transform:uppercase\">If you wish, please "
       "<a href=\"#\">unsubscribe</a></p><table><tr><td id=\"c3\">Total: <b>$5</b></td></tr></table>"},
      // A cell drawn as a button of its label's width is as wide as the label and the button's
      // paddings: the label is not cut off, and the cell beside it starts after the button.
      {"button cell holds its label and paddings", "body{margin:0;font-family:Arial;font-size:16px}",
       "<table class=\"button\"><tr><td style=\"padding:0;background:#777777\"><a id=\"c1\" href=\"#\" "
       "style=\"font-weight:bold;text-decoration:none;display:inline-block;padding:10px 20px;font-size:20px;"
       "color:#fefefe\">Click Me!</a></td></tr></table><table><tr><td style=\"padding:0;background:#777777\"><a "
       "id=\"c2\" href=\"#\" style=\"display:inline-block;padding:10px 20px;color:#fff\">Sign up today</a></td>"
       "<td id=\"c3\">Beside the button</td></tr></table>"},
      // Like cells three tables deep, of tables with cellpadding="0" and without it, in both orders:
      // each cell keeps its own table's padding (1 px without the attribute), whichever came first.
      // No cell spacing, so the paddings alone move the text; the left edges are compared.
      {"like cells of tables with and without cellpadding",
       "body{margin:0;font-family:Arial;font-size:16px} table{border-spacing:0}",
       "<table cellpadding=\"0\"><tr><td><table cellpadding=\"0\"><tr><td><table cellpadding=\"0\"><tr>"
       "<td id=\"cl1\">Cell without padding</td></tr></table></td></tr></table></td></tr></table>"
       "<table><tr><td><table><tr><td><table><tr>"
       "<td id=\"cl2\">Cell with its own padding</td></tr></table></td></tr></table></td></tr></table>"
       "<table><tr><td><table><tr><td><table><tr>"
       "<td id=\"cl3\">Padded cell first</td></tr></table></td></tr></table></td></tr></table>"
       "<table cellpadding=\"0\"><tr><td><table cellpadding=\"0\"><tr><td><table cellpadding=\"0\"><tr>"
       "<td id=\"cl4\">Unpadded cell after</td></tr></table></td></tr></table></td></tr></table>"},
      // A cell that is the fill round a plain padded link is one line high (and its own paddings):
      // the link's top and bottom paddings paint round its text and overflow the cell, by cell
      // colour or background, with the link's own fill or border, through a font element.
      {"padded links in a filled cell keep the cell's line", "body{margin:0;font-family:Arial;font-size:16px} p{margin:0}",
       [] {
         const char* const cells[] = {"bgcolor=\"#cc0000\"", "bgcolor=\"#cc0000\" style=\"padding:4px\"",
                                      "style=\"background:#cc0000\"", "style=\"background-color:#cc0000\" align=\"center\""};
         const char* const links[] = {"", ";background:#0000cc", ";border:1px solid #00cc00", ""};
         std::string body = "<p id=\"c1\">Before the cells</p>";
         for (int k = 0; k < 4; ++k) {
           const std::string a = "<a href=\"#\" id=\"c" + std::to_string(2 * k + 2) +
                                 "\" style=\"padding:12px 24px;color:#ffffff;text-decoration:none" + links[k] +
                                 "\">Label " + std::to_string(k + 1) + "</a>";
           body += std::string("<table cellpadding=\"0\" cellspacing=\"0\"") + (k == 3 ? " width=\"300\"" : "") +
                   "><tr><td " + cells[k] + ">" + (k == 3 ? "<font face=\"Arial\">" + a + "</font>" : a) +
                   "</td></tr></table><p id=\"c" + std::to_string(2 * k + 3) + "\">After cell " +
                   std::to_string(k + 1) + "</p>";
         }
         return body;
       }()},
      // A list item that opens with a div has its marker on the div's first line, not on a line
      // of its own; a second div is a line below.
      {"list item opening with a div", "body{margin:0;font-family:Arial;font-size:16px} p{margin:0}",
       "<p id=\"c1\">Before the list</p><ul><li><div id=\"c2\">Div child with <b>bold</b> words</div></li><li><div "
       "id=\"c3\">Second</div><div id=\"c4\">Second div below</div></li><li id=\"c5\">Plain</li></ul><ol><li><div "
       "id=\"c6\" style=\"color:#c00\">Red div</div></li></ol><p id=\"c7\">After the lists</p>"},
      // Monospace text keeps a size set in px above it, also inside a quote or a cell, and takes its
      // own smaller default under the keyword medium.
      {"monospace text under a size set in px", "body{margin:0;font:16px Arial} pre{margin:4px 0}",
       "<blockquote><pre id=\"c1\">Quoted preformatted line</pre></blockquote><table><tr><td><code id=\"c2\">"
       "Code in a table cell</code><p>Next</p></td></tr></table><div style=\"font-size:medium\"><pre id=\"c3\">"
       "Medium again: the smaller face</pre></div><pre id=\"c4\">Straight in the body</pre>"},
      // A cellspacing attribute is read by its leading digits; a sign, a percentage or no digits
      // leave the default spacing of 2 px. A rule's cell padding beats the cellpadding attribute.
      {"cellspacing attributes read as browsers read them", "body{margin:0;font:16px Arial} td{padding:0}",
       [] {
         std::string page;
         int n = 0;
         for (const char* v : {"-3", "10%", "abc", "+5", "3.5", "5em", "4abc", " 4 "}) {
           const std::string id = std::to_string(++n);
           page += std::string("<table cellspacing=\"") + v + "\" cellpadding=\"9\"><tr><td>Spacing " + v +
                   "</td><td id=\"c" + id + "\">Next cell " + id + "</td></tr></table>";
         }
         return page;
       }()},
      // Fixed tables of percent columns only that ask less than the table: the columns are widened
      // in proportion to their widths (paddings included) until they fill it.
      {"fixed tables of percent columns that leave room", "body{margin:0;font:16px Arial} td{padding:0}",
       [] {
         const auto table = [](const std::string& AAttrs, const std::string& ACells) {
           return "<table width=\"600\" cellspacing=\"0\" " + AAttrs + "><tr>" + ACells + "</tr></table>";
         };
         const std::string fixed = "style=\"table-layout:fixed\"";
         return table(fixed, "<td width=\"30%\">A thirty</td><td width=\"30%\" id=\"c1\">B thirty</td><td "
                             "width=\"30%\" id=\"c2\">C thirty</td>") +
                table(fixed, "<td width=\"20%\">D twenty</td><td width=\"20%\" id=\"c3\">E twenty</td>") +
                table("cellspacing=\"10\" style=\"table-layout:fixed\"",
                      "<td width=\"10%\">F ten</td><td width=\"30%\" id=\"c4\">G thirty</td>") +
                table("style=\"table-layout:fixed;border:5px solid red\"",
                      "<td width=\"10%\" style=\"padding:0 10px\">H ten</td><td width=\"30%\" "
                      "style=\"padding:0 20px\" id=\"c5\">I thirty</td>") +
                "<table width=\"100%\" cellspacing=\"0\" style=\"table-layout:fixed\"><tr><td style=\"width:25%\">J "
                "quarter</td><td style=\"width:25%\" id=\"c6\">K quarter</td></tr></table>";
       }()},
      // Empty painted inline blocks, alone in their cells or beside an empty one: each line holds
      // the box on the baseline and the strut's part below it, so the row keeps that height.
      {"empty painted inline blocks hold their cells' lines", "body{margin:0;font:16px Arial} p{margin:0}",
       [] {
         const auto row = [](const std::string& ACells, const std::string& AId) {
           return "<table width=\"300\" cellpadding=\"0\" cellspacing=\"0\"><tr>" + ACells +
                  "</tr></table><p id=\"" + AId + "\">After the row " + AId + "</p>";
         };
         const std::string bar = "<span style=\"display:inline-block;background:#c00;width:100%;height:4px\"></span>";
         const std::string dot = "<span style=\"display:inline-block;background:#c00;width:20px;height:20px\"></span>";
         const std::string pad = "<span style=\"display:inline-block;background:#00c;width:30px;padding:10px\"></span>";
         const std::string ring = "<span style=\"display:inline-block;width:20px;height:20px;border:2px solid #00c\"></span>";
         return row("<td width=\"50%\">" + bar + "</td><td width=\"50%\">" + bar + "</td>", "c1") +
                row("<td>" + dot + "</td><td>" + dot + "</td>", "c2") + row("<td>" + dot + "</td><td></td>", "c3") +
                row("<td>" + dot + "</td><td>&nbsp;</td>", "c4") + row("<td>" + pad + "</td><td>" + pad + "</td>", "c5") +
                row("<td>" + ring + "</td><td>" + ring + "</td>", "c6") +
                "<div>" + pad + "</div><p id=\"c7\">After a padded box in a div</p>";
       }()},
      // A clearing break that opens its line (after a floated table, in the body, a cell or a
      // div) still ends a line, and what follows it starts below the floats it clears.
      {"clearing breaks that open their line", "body{margin:0;font:16px Arial} p{margin:0}",
       "<table align=\"right\" border=\"1\"><tr><td>Right table</td></tr><tr><td>row</td></tr></table><br "
       "clear=\"all\"><p id=\"c1\">After the break in the body</p><table width=\"500\"><tr><td><table "
       "align=\"right\" border=\"1\"><tr><td>In a cell</td></tr><tr><td>row</td></tr></table><br clear=\"all\"><p "
       "id=\"c2\">After the break in a cell</p></td></tr></table><div><table align=\"left\" border=\"1\" "
       "style=\"margin-bottom:10px\"><tr><td>Left table</td></tr><tr><td>row</td></tr></table><br clear=\"left\">"
       "<p id=\"c3\">After the break in a div</p></div><table align=\"right\" border=\"1\"><tr><td>Right "
       "again</td></tr><tr><td>row</td></tr><tr><td>row</td></tr></table>Text beside<br clear=\"all\"><div "
       "id=\"c4\">After the text's break</div><table align=\"left\" border=\"1\"><tr><td>Left again</td></tr><tr>"
       "<td>row</td></tr></table><br clear=\"all\"><table border=\"1\"><tr><td id=\"c5\">A table after the "
       "break</td></tr></table>"},
      // Kept spaces where a pre-wrap line wraps hang past its end: centring and right alignment
      // leave them out.
      {"kept spaces hanging where a line wraps", "body{margin:0;font:16px Arial} div{white-space:pre-wrap;width:250px}",
       "<pre id=\"c1\" style=\"white-space:pre-wrap;width:300px;font:13px monospace\">Wrapped text: alpha bravo "
       "charlie delta echo foxtrot golf hotel</pre><div id=\"c2\" style=\"text-align:center\">Centre text wrapped: "
       "alpha bravo charlie delta echo</div><div id=\"c3\" style=\"text-align:right\">Right text wrapped: alpha "
       "bravo charlie delta echo</div>"},
      // Paragraphs written straight into a table row are fostered before the table and stack at
      // full width; the empty table left behind keeps the margins around it apart.
      {"paragraphs written into a table row", "body{margin:0;font:16px Arial}",
       "<table width=\"100%\" cellpadding=\"0\" cellspacing=\"0\"><tbody><tr><p id=\"c1\" style=\"margin:16px 0\">"
       "First paragraph inside the row</p><p id=\"c2\" style=\"margin:16px 0\">Second paragraph inside the row</p>"
       "</tr></tbody></table><p id=\"c3\">After the table</p>"},
      // "</br>" is a second line break.
      {"end tag br", "body{margin:0;font:16px Arial}",
       "<div>First line<br></br>\n<span id=\"c1\">Second line after the end tag</span></div><div id=\"c2\">Next "
       "block</div>"},
      // Three tables aligned left in one cell float side by side.
      {"tables aligned left in one cell", "body{margin:0;font:13px Arial}",
       [] {
         std::string body = "<table width=\"600\" cellpadding=\"0\" cellspacing=\"0\"><tr><td>";
         for (const char* n : {"1", "2", "3"})
           body += std::string("<table width=\"192\" cellpadding=\"0\" cellspacing=\"0\" align=\"left\" "
                               "style=\"width:192px\"><tr><td valign=\"top\" id=\"c") + n + "\">Column " + n +
                   " text</td></tr></table>";
         return body + "</td></tr></table>";
       }()},
      // A block link whose label is an inline block: the label is centred in the bar on one line,
      // in a link, in a div and with a maximum width.
      {"block link with an inline-block label", "body{margin:0;font:16px Arial}",
       "<a href=\"#\" style=\"display:block;background-color:#656ee8;color:#fff;padding:10px;text-align:center;"
       "text-decoration:none\"><span id=\"c1\" style=\"display:inline-block;line-height:120%\">A: View your "
       "dashboard</span></a><p id=\"c2\">After the link</p><div style=\"background-color:#656ee8;color:#fff;padding:10px;"
       "text-align:center\"><span id=\"c3\" style=\"display:inline-block;line-height:120%\">B: Same inside a "
       "div</span></div><p id=\"c4\">After the div</p><a href=\"#\" style=\"display:block;background-color:#656ee8;"
       "color:#fff;padding:10px;text-align:center;text-decoration:none\"><span id=\"c5\" style=\"display:"
       "inline-block;max-width:100%;line-height:120%\">C: With max-width on the label</span></a>"},
      // Pictures that do not load keep the box of their size attributes (an automatic height
      // their shape), in a cell, centred in a div and aligned left beside a cell.
      {"broken pictures with size attributes", "body{margin:0;font:16px Arial}",
       "<table width=\"600\" cellpadding=\"0\" cellspacing=\"0\"><tr><td><img src=\"missing.png\" alt=\"alt\" "
       "height=\"400\" width=\"320\" style=\"height:auto;display:block\"></td></tr><tr><td id=\"c1\">After the "
       "tall picture</td></tr></table><div><img src=\"missing.png\" alt=\"alt\" height=\"200\" width=\"320\" "
       "style=\"height:auto;margin:auto;display:block\"></div><div id=\"c2\">After the centred picture</div>"
       "<table width=\"600\" cellpadding=\"0\" cellspacing=\"0\"><tr><td style=\"padding:10px 0\" width=\"150\">"
       "<img src=\"missing.png\" alt=\"alt\" width=\"150\" height=\"50\" border=\"0\" align=\"left\"></td><td "
       "id=\"c3\" style=\"padding:10px 0;text-align:right\">Beside the picture</td></tr></table><div id=\"c4\">"
       "After the row</div>"},
      // Tables capped by a maximum width: in a centring cell, in ems and centred by auto margins.
      {"tables of a maximum width", "body{margin:0;font:16px Arial}",
       "<table width=\"100%\" cellpadding=\"0\" cellspacing=\"0\"><tr><td align=\"center\"><table width=\"600\" "
       "cellpadding=\"0\" cellspacing=\"0\" style=\"width:600px;max-width:600px\"><tr><td id=\"c1\" "
       "align=\"left\">Capped table in a centring cell</td></tr></table></td></tr></table><table align=\"center\" "
       "width=\"100%\" cellpadding=\"0\" cellspacing=\"0\" style=\"max-width:37.5em;margin-left:auto;"
       "margin-right:auto\"><tbody><tr><td id=\"c2\">A container capped in ems wraps this text inside six hundred "
       "pixels of the page</td></tr></tbody></table>"},
      // Full-width tables aligned centre in a narrow block stay at its start; the paddings of the
      // divs around them add up between the rows, as paddings never collapse; the divs' margins
      // outside them do.
      {"centred tables in a narrow block", "body{margin:0;font:16px Arial}",
       "<div style=\"width:300px\"><div style=\"padding:4px 0\"><table align=\"center\" width=\"100%\" "
       "cellpadding=\"0\" cellspacing=\"0\"><tr><td id=\"c1\">row one</td><td id=\"c2\" align=\"right\">"
       "$25.00</td></tr></table></div><div style=\"padding:4px 0\"><table align=\"center\" width=\"100%\" "
       "cellpadding=\"0\" cellspacing=\"0\"><tr><td id=\"c3\">row two</td><td id=\"c4\" align=\"right\">"
       "$5.00</td></tr></table></div><div style=\"margin:10px 0;padding:4px 0\"><table align=\"center\" "
       "width=\"100%\" cellpadding=\"0\" cellspacing=\"0\"><tr><td id=\"c5\">row three</td></tr></table></div>"
       "<div style=\"margin:10px 0;padding:4px 0\"><table align=\"center\" width=\"100%\" cellpadding=\"0\" "
       "cellspacing=\"0\"><tr><td id=\"c6\">row four</td></tr></table></div></div>"},
      // Floated boxes side by side at the edges of the sized or centred block around them, their
      // paragraphs inside them, widths in per cent of that block; what follows lies below them.
      {"floated boxes of paragraphs in a sized block", "body{margin:0;font:14px/20px Arial} .a{width:48%;"
       "float:left} .a + .a{float:right}",
       "<div style=\"width:600px\"><div class=\"a\"><p id=\"c1\">Billing address</p></div><div class=\"a\"><p "
       "id=\"c2\">Delivery address</p></div><div style=\"clear:both\"></div><p id=\"cl3\">After the floats</p>"
       "<div style=\"float:left;width:30%\" id=\"c4\">Left text float</div><div style=\"float:right;width:30%\" "
       "id=\"c5\">Right text float</div></div><div style=\"width:500px;margin:0 auto;clear:both\"><div "
       "style=\"float:right;width:200px\"><p id=\"c6\" style=\"margin:0\">Right box in a centred block</p></div>"
       "<p id=\"c7\" style=\"margin:0\">Text beside the right box</p></div>"},
      // A button table without align stands at the start of its block: its cell's align centres the
      // label inside the table's box, one that shrinks to the label or one of a set width.
      {"button tables at the start", "body{margin:0;font:14px/20px Arial} a{display:inline-block;color:#fff;"
       "padding:10px 25px}",
       "<table cellpadding=\"0\" cellspacing=\"0\"><tr><td align=\"center\" style=\"background:#001858\"><a "
       "id=\"c1\" href=\"#\">Shop the sale</a></td></tr></table><table cellpadding=\"0\" cellspacing=\"0\" "
       "width=\"220\"><tr><td align=\"center\" style=\"background:#001858\"><a id=\"c2\" href=\"#\">Sized "
       "button</a></td></tr></table><table cellpadding=\"0\" cellspacing=\"0\" style=\"width:40%\"><tr><td "
       "align=\"center\" bgcolor=\"#27ae60\"><a id=\"c3\" href=\"#\">Share button</a></td></tr></table><table "
       "cellpadding=\"0\" cellspacing=\"0\" width=\"220\" align=\"center\"><tr><td align=\"center\" "
       "style=\"background:#001858\"><a id=\"c4\" href=\"#\">Centred button</a></td></tr></table><div "
       "id=\"c5\">Below the buttons</div>"},
      // An inline-block link on a line of its own: the margins of the div around it collapse with the
      // paragraphs' beside it, its own margins lie inside its line and add to theirs.
      {"margins around an inline-block link", "body{margin:0;font:15px Arial} a{display:inline-block;"
       "padding:9px 20px;background:#6c47ff;color:#fff}",
       "<p id=\"c1\">Before the button.</p><div style=\"margin:24px 0;text-align:center\"><a id=\"c2\" "
       "href=\"#\">Open the app</a></div><p id=\"c3\">After the button</p><a id=\"c4\" href=\"#\" "
       "style=\"margin:8px 0 16px\">Own margins</a><p id=\"c5\">After its margins</p><div style=\"margin:30px 0\">"
       "<a id=\"c6\" href=\"#\" style=\"margin:10px 0\">Both margins</a></div><p id=\"c7\">End</p>"},
      // Small print is a sixth smaller than the text around it, of a default or a set size.
      {"small print", "body{margin:0;font-family:Arial}",
       "<p id=\"c1\">Normal text <small id=\"c2\">small print here</small> more</p><p style=\"font-size:12px\">"
       "Twelve <small id=\"c3\">and smaller print</small></p><table><tr><td><small id=\"cl4\">Small print in a "
       "cell</small></td></tr></table>"},
      // A table of automatic width is as wide as its longest line, also when its lines are centred
      // or pushed right: its box stays at the start of its block.
      {"aligned lines in a table of automatic width", "body{margin:0;font:14px Arial} p{margin:0 0 10px}",
       "<table><tr><td><p id=\"cl1\" style=\"text-align:center\">The first line of the footer is longer<br>"
       "<span id=\"cl2\">and more</span></p></td></tr></table><div style=\"width:580px\"><table><tr><td><p "
       "id=\"cl3\" style=\"text-align:right\">A right-aligned line<br><span id=\"cl4\">second</span></p></td>"
       "</tr></table></div>"},
      // A float of no width holding a link that a descendant rule makes a block: the float shrinks
      // to the link's padded box at its side, the text beside it wraps at its edge.
      {"floated box of a block link", "body{margin:0;font:14px/20px Arial} .t{float:right;margin:0 0 10px 16px} "
       ".t a{display:block;background:#533;color:#fff;padding:10px 16px;text-decoration:none} .l{float:left;"
       "width:180px} .l a{display:block;padding:6px 12px;border:1px solid #999}",
       "<div style=\"width:560px;margin:0 auto;padding:20px\"><div class=\"t\"><a id=\"c1\" href=\"#\">Track "
       "the parcel</a></div><p id=\"c2\" style=\"margin:0 0 10px\">Good day, your parcel left our store today "
       "and arrives on Thursday, as the carrier says.</p><p id=\"c3\" style=\"margin:0\">Sign</p></div><div "
       "style=\"width:600px;padding:10px\"><div class=\"l\"><a id=\"c4\" href=\"#\">Left block link</a></div>"
       "<p id=\"c5\" style=\"margin:0\">Text beside the left box</p></div>"},
      // The line height of a font shorthand in per cent or em follows the size a weightier rule
      // gives the element, as the property's does.
      {"line height of a font shorthand", "body{margin:0;font-family:Arial;font-size:14px} .c p{font-size:14px;"
       "margin:0 0 10px} .h1{font:bold 22px/130% Arial;margin:0 0 10px} .h3{font:bold 22px/1.3em Arial} "
       ".h5{font:bold 22px/1.3 Arial}",
       "<div class=\"c\"><p id=\"c1\" class=\"h1\">Fresh picks for the new season</p><p id=\"c2\">Our spring "
       "line has landed.</p><p id=\"c3\" class=\"h3\">Em height of a later size</p><p id=\"c4\">After the em "
       "height</p><p id=\"c5\" class=\"h5\">Number height</p><p id=\"c6\">After the number</p></div>"},
      // A cell of a set height round a block link of vertical paddings: the link's padded box fills
      // the cell's height, it does not stand on top of it; a taller cell keeps its own height.
      {"block link in a cell of a set height", "body{margin:0;font:14px/20px Arial}",
       "<p id=\"c1\" style=\"margin:0\">Before the button</p><table cellpadding=\"0\" cellspacing=\"0\" "
       "width=\"200\"><tr><td style=\"height:40px;background:#2f80ed;text-align:center\"><a id=\"c2\" href=\"#\" "
       "style=\"display:block;padding:10px 0;color:#fff\">Block label</a></td></tr></table><p id=\"c3\" "
       "style=\"margin:0\">After the button</p><table cellpadding=\"0\" cellspacing=\"0\" width=\"240\"><tr><td "
       "height=\"50\" style=\"background:#222;text-align:center\"><a href=\"#\" style=\"display:block;padding:8px 0;"
       "color:#fff\">Taller cell</a></td></tr></table><p id=\"c5\" style=\"margin:0\">End</p>"},
      // In quirks mode a picture that will not load, of a width and an automatic height, is as high
      // as it is wide (one of no height too): floated in a column of inline blocks in a cell, or
      // alone in a cell beside another, the text below it starts under that square.
      {"quirks-mode broken picture of an automatic height in a column", "body{margin:0;font:14px/20px Arial}",
       "<table width=\"600\" cellpadding=\"0\" cellspacing=\"0\"><tr><td><div style=\"display:inline-block;"
       "width:50%;vertical-align:top\"><img src=\"https://img.invalid/a.jpg\" width=\"265\" height=\"177\" "
       "style=\"float:left;height:auto;max-width:100%\"></div><div id=\"c1\" style=\"display:inline-block;"
       "width:50%;vertical-align:top\">Right column text</div><p id=\"c2\">After the columns</p></td></tr></table>"
       "<p id=\"c3\">Below the table</p><table style=\"width:600px\"><tr><td><img src=\"https://img.invalid/b.jpg\" "
       "width=\"200\" height=\"100\" alt=\"Story\" style=\"height:auto\"></td><td id=\"c4\">Beside</td></tr>"
       "</table><p id=\"c5\">Under the second table</p><table style=\"width:600px\"><tr><td><img "
       "src=\"https://img.invalid/c.jpg\" width=\"150\"></td><td id=\"c6\">Beside the square</td></tr></table><p "
       "id=\"c7\">End</p>",
       ""},
      // A floated picture in a list item beside a float from before the list stands at that float's
      // edge, not the list's inset further; the item's text and the next item's follow it.
      {"floated picture in a list item beside an earlier float", "body{margin:0;font:14px/20px Arial}",
       "<div style=\"width:600px\"><div style=\"float:left;width:150px;height:200px;background:#ccc\"></div><p "
       "id=\"c1\">Text beside the earlier float.</p><ul><li><img src=\"x.png\" width=\"80\" height=\"60\" "
       "style=\"float:left\" alt=\"\"><span id=\"c2\">Item one beside the picture</span></li><li id=\"c3\">Item "
       "two</li></ul><ol><li><img src=\"x.png\" width=\"80\" height=\"60\" style=\"float:right\" alt=\"\"><span "
       "id=\"c4\">Right picture item</span></li></ol></div>"},
      // A clearing break in a list item ends its line below the floats it clears: the item's text
      // after it starts there at the item's inset, and the items after it follow.
      {"clearing break in a list item", "body{margin:0;font:14px/20px Arial}",
       "<ul><li><img src=\"x.png\" width=\"80\" height=\"60\" style=\"float:left\" alt=\"\">Text beside<br "
       "clear=\"all\"><span id=\"c1\">After the clear</span></li><li id=\"c2\">Next item</li><li><img "
       "src=\"x.png\" width=\"80\" height=\"60\" align=\"left\" alt=\"\">Beside left<br clear=\"left\"><span "
       "id=\"c3\">After clear left</span></li><li><img src=\"x.png\" width=\"80\" height=\"60\" align=\"right\" "
       "alt=\"\">Beside right<br clear=\"right\"><span id=\"c4\">After clear right</span></li></ul><ol><li><img "
       "src=\"x.png\" width=\"80\" height=\"60\" align=\"right\" alt=\"\">Beside right two<br clear=\"left\">"
       "<span id=\"c5\">Clear left of no left float</span></li><li id=\"c6\">Second number</li></ol><p id=\"c7\">"
       "After the lists</p>"},
      // A picture floated in a block of a cell reaches down beside the cell's later blocks: their
      // text starts at its edge, not below it, and the cell is as tall as the float.
      {"float in a block of a cell beside the later blocks", "body{margin:0;font:14px/20px Arial}",
       "<table width=\"600\" cellpadding=\"0\" cellspacing=\"0\"><tr><td><div><img src=\"https://img.invalid/a.jpg\" "
       "width=\"120\" height=\"80\" style=\"float:left\" alt=\"Pic\"></div><div id=\"c1\">Cell div after the float "
       "div</div></td></tr></table><p id=\"c2\">After the first table</p><table width=\"600\" cellpadding=\"10\" "
       "cellspacing=\"0\"><tr><td><div><div style=\"float:left;width:120px;height:80px;background:#ccc\"></div></div>"
       "<p id=\"c3\" style=\"margin:0\">Paragraph beside the box</p><p id=\"c4\">Second paragraph</p></td></tr>"
       "</table><p id=\"c5\">End</p>"},
      // A floated picture inside a link that opens the body's line leaves the line: the text after
      // it starts at the line's top beside it, and the text after a clearing break below it.
      {"floated picture in a link opening the line", "body{font:14px/20px Arial}",
       "<a href=\"#\"><img src=\"https://img.invalid/a.jpg\" width=\"150\" height=\"100\" style=\"float:left\" "
       "alt=\"Pic\"></a><span id=\"c1\">Text beside the floated picture in the body.</span>\n<br clear=\"all\">\n"
       "<span id=\"c2\">Text after the clear</span><p><span><a href=\"#\"><img src=\"https://img.invalid/b.jpg\" "
       "width=\"100\" height=\"60\" align=\"right\"></a></span><b id=\"c3\">Bold beside the right one</b></p><p "
       "id=\"c4\" style=\"clear:both\">Below both pictures</p>",
       ""},
      // A box that clears and leaves no block of its own (a list, a wrapper of paragraphs) moves its
      // content below the floats before it; floats that open it take the clearance and the text
      // beside them stays at their top.
      {"clearance of a box without a block of its own", "body{margin:0;font:14px/20px Arial} .f{float:left;"
       "width:150px;height:100px;background:#ccc}",
       "<div class=\"f\"></div><ul style=\"margin:0;clear:both\"><li id=\"c1\">Item after the cleared list</li>"
       "</ul><div class=\"f\"></div><div style=\"clear:both\"><div><p id=\"c2\" style=\"margin:0\">Paragraph "
       "deeper in a cleared div</p></div></div><div class=\"f\"></div><div style=\"clear:left\"><img src=\"x.png\" "
       "width=\"50\" height=\"40\" style=\"float:left\" alt=\"\"><p id=\"c3\" style=\"margin:0\">Beside the "
       "inner float</p></div><div style=\"float:right;width:150px;height:100px;background:#ccc\"></div><div "
       "style=\"clear:left\"><p id=\"c4\" style=\"margin:0\">Clear left passes no right float</p></div>"},
      // A floated picture that will not load, of a width and no height, is a block of that width:
      // its alternative text wraps inside, and the text beside starts at that width.
      {"floated broken picture of a width alone", "body{margin:0;font:14px/20px Arial}",
       "<div style=\"width:600px\"><img src=\"https://img.invalid/a.jpg\" width=\"120\" style=\"float:left\" "
       "alt=\"Only width\"><span id=\"c1\">Beside the short text</span></div><div style=\"clear:both;width:600px\">"
       "<img src=\"https://img.invalid/b.jpg\" width=\"120\" style=\"float:left\" alt=\"Only width here with "
       "words\"><span id=\"c2\">Beside the wrapped text</span></div><table width=\"600\" cellpadding=\"0\" "
       "cellspacing=\"0\" style=\"clear:both\"><tr><td><img src=\"https://img.invalid/c.jpg\" width=\"120\" "
       "style=\"float:left\" alt=\"Only width\"><span id=\"c3\">Beside in a cell</span></td></tr></table><p "
       "id=\"c4\" style=\"clear:both\">End</p>"},
      // A padded box round a cell's sole picture lies inside the cell's set width: the column beside
      // it starts at that width, also when the cell has paddings of its own.
      {"padded picture in a cell of a set width", "body{margin:0;font:14px Arial}",
       "<table style=\"width:600px;border-collapse:collapse;border-spacing:0\"><tr><td style=\"vertical-align:top;"
       "width:160px;padding:0\"><div style=\"padding:10px 25px\"><img height=\"110\" src=\"x.jpg\" "
       "style=\"display:block\" width=\"110\"></div></td><td style=\"vertical-align:top;width:440px;padding:0\">"
       "<div id=\"c1\">Beside the padded picture</div></td></tr></table><table style=\"width:600px;border-collapse:"
       "collapse;border-spacing:0\"><tr><td style=\"vertical-align:top;width:200px;padding:0 10px\"><div "
       "style=\"padding:0 30px\"><img height=\"40\" src=\"y.jpg\" style=\"display:block\" width=\"120\"></div>"
       "</td><td style=\"vertical-align:top;padding:0\"><div id=\"c2\">Beside a cell of its own padding</div></td>"
       "</tr></table>"},
      // A picture that cannot load keeps the box of a width in per cent and an automatic height,
      // shaped by its size attributes, with alternative text or without.
      {"picture of a width in per cent that cannot load", "body{margin:0;font:14px Arial}",
       "<table width=\"620\" cellpadding=\"0\" cellspacing=\"0\"><tr><td><img src=\"hero.jpg\" width=\"620\" "
       "height=\"220\" alt=\"Spring\" style=\"width:100%;height:auto;display:block;border:0\"></td></tr><tr><td>"
       "<p id=\"c1\" style=\"margin:0\">After the hero</p></td></tr><tr><td><img src=\"b.jpg\" width=\"260\" "
       "height=\"160\" alt=\"\" style=\"width:100%;max-width:260px;height:auto;display:block\"></td></tr><tr><td>"
       "<p id=\"c2\" style=\"margin:0\">After the capped picture</p></td></tr></table>"},
      // Tables of a set width aligned left and right in one cell stand side by side when both fit,
      // whatever the unwrapped width of their headings and paragraphs.
      {"aligned tables of a set width in one cell", "body{margin:0;font:15px Arial} .c{padding:9px 18px} "
       "h3{font-size:17px;margin:0} p{margin:10px 0}",
       "<table width=\"600\" cellpadding=\"0\" cellspacing=\"0\"><tr><td valign=\"top\"><table align=\"left\" "
       "cellpadding=\"0\" cellspacing=\"0\" width=\"282\"><tr><td class=\"c\"><h3 id=\"c1\">Where</h3><p>Press "
       "Studio<br>Canal Yard</p></td></tr></table><table align=\"right\" cellpadding=\"0\" cellspacing=\"0\" "
       "width=\"282\"><tr><td class=\"c\"><h3 id=\"c2\">Getting there</h3><p id=\"c3\">Five minutes from the "
       "station, with racks for bicycles in the yard.</p></td></tr></table></td></tr></table><p id=\"c4\">After "
       "both</p>"},
      // A rule whose selector starts above a column's copy still sizes its picture: a block of its
      // column's width, as tall as its size attributes' shape there, with alternative text or
      // without, under a width in per cent or only a maximum.
      {"picture sized by a rule above its column", "body{margin:0;font:14px Arial} p{margin:0} "
       ".two{font-size:0;text-align:center} .two .col{display:inline-block;width:100%;max-width:290px;"
       "vertical-align:top} .two .col td{font-size:13px;line-height:19px;text-align:left} .two img{display:block;"
       "width:100%;max-width:260px;height:auto} .side img{display:block;max-width:100%;height:auto}",
       [] {
         const auto column = [](const std::string& AImage, const std::string& AId, const std::string& AText) {
           return "<div class=\"col\"><table width=\"100%\" cellpadding=\"0\" cellspacing=\"0\"><tr><td "
                  "style=\"padding:10px 15px\"><table width=\"100%\" cellpadding=\"0\" cellspacing=\"0\"><tr><td>" +
                  AImage + "</td></tr><tr><td><p id=\"" + AId + "\">" + AText + "</p></td></tr></table></td></tr>"
                  "</table></div>";
         };
         return "<table width=\"580\" cellpadding=\"0\" cellspacing=\"0\"><tr><td class=\"two\">" +
                column("<img src=\"https://img.example.com/a.jpg\" width=\"260\" height=\"170\" alt=\"Living room "
                       "with tall windows\">", "c1", "Below the first picture") +
                column("<img src=\"https://img.example.com/b.jpg\" width=\"260\" height=\"170\">", "c2",
                       "Below the second picture") +
                "</td></tr></table><table width=\"400\" cellpadding=\"0\" cellspacing=\"0\"><tr><td class=\"side\">"
                "<img src=\"https://img.example.com/c.jpg\" width=\"300\" height=\"120\" alt=\"Wide\"></td></tr><tr>"
                "<td><p id=\"c3\">Below the capped picture</p></td></tr></table>";
       }()},
      // A picture that cannot load above a second row: an automatic height is its attributes' shape
      // at the used width (a share of the cell, a maximum), the height attribute alone holds.
      {"picture height at its used width above a row", "body{margin:0;font:14px Arial} p{margin:0}",
       [] {
         const auto part = [](const std::string& AStyle, const std::string& AId, const std::string& AText) {
           return "<div style=\"width:300px\"><table width=\"100%\" cellpadding=\"0\" cellspacing=\"0\"><tr><td><img "
                  "src=\"https://img.example.com/d.jpg\" width=\"260\" height=\"170\" alt=\"Hall\" style=\"" +
                  AStyle + "\"></td></tr><tr><td><p id=\"" + AId + "\">" + AText + "</p></td></tr></table></div>";
         };
         return part("display:block;width:100%;height:auto", "c1", "Below the shaped picture") +
                part("display:block;width:100%", "c2", "Below the stretched picture") +
                part("display:block;max-width:200px;height:auto", "c3", "Below the narrowed picture");
       }()},
      // Margins in em are ems of the element's final font size: one it inherits, one a later rule
      // or its style attribute sets, on every side and through the shorthand.
      {"margins in em at the element's font size",
       "body{margin:0;font:16px Arial} p{margin:1em 0} .big{font-size:24px} .side{margin-left:2em}",
       "<div style=\"font-size:15px\"><p id=\"c1\">Inherited fifteen one</p><p id=\"c2\">Inherited fifteen two</p>"
       "</div><p class=\"big\" id=\"c3\">Later rule sets the size</p><p class=\"big side\" id=\"c4\">Left margin in "
       "em</p><p style=\"margin:0.5em 0 0 1em;font-size:10px\" id=\"c5\">Inline shorthand at ten</p><p "
       "id=\"c6\">Last at sixteen</p>"},
      // A cell's paragraphs keep the margins a rule through the cell's class gives them, also where
      // they equal the defaults and a plainer rule of the sheet says otherwise.
      {"cell paragraph margins from a rule through the cell",
       "body{margin:0;font:16px Arial} p{margin:13px 0} .lt p{margin:1em 0} .lt p:first-child{margin-top:0} .lt "
       "ul{margin:0.5em 0 0 0;padding-left:20px}",
       "<table width=\"500\" cellpadding=\"0\" cellspacing=\"0\"><tr><td class=\"lt\" style=\"font-size:15px\"><p "
       "id=\"c1\">First paragraph of the cell</p><p id=\"c2\">Second paragraph at the default margin</p><ul><li "
       "id=\"c3\">An item below the list margin</li></ul><p id=\"c4\">After the list</p></td></tr></table>"},
      // A quote ruled on its side only lets its last paragraph's bottom margin collapse with its
      // own, as its top margin does; a bottom border keeps them apart.
      {"side-ruled quote margins", "body{margin:0;font:14px Arial} blockquote{margin:8px 0;padding:0 12px;"
       "border-left:4px solid #d0d7de} pre{padding:12px;font-family:monospace;font-size:12px} .boxed{border-bottom:"
       "1px solid #ccc}",
       "<p style=\"margin:0 0 4px 0\">Before</p><blockquote><p style=\"margin:8px 0\" id=\"c1\">Quoted paragraph</p>"
       "</blockquote><pre id=\"c2\">code line</pre><blockquote class=\"boxed\"><p style=\"margin:8px 0\">Boxed "
       "quote</p></blockquote><p style=\"margin:0\" id=\"c3\">After the boxed quote</p>"},
      // A one-cell table without a cellspacing keeps the default spacing of 2 px round its cell,
      // also where only the cell paints a background: the text and all below stand 2 and 4 px lower.
      {"default spacing round a painted sole cell", "body{margin:0;font:14px Arial}",
       "<table style=\"margin:20px\" width=\"300\"><tr><td style=\"padding:20px;background:#00aa66\" "
       "id=\"c1\">Painted cell of a set width</td></tr></table><p id=\"c2\">After the first table</p>"
       "<table><tr><td style=\"background:#00aa66\" id=\"c3\">Painted cell of no width</td></tr></table>"
       "<p id=\"c4\">After the second table</p>"},
      // A clearing line break at the end of its block still clears: what follows the block stands
      // below the floats it clears (by its attribute or its style), the block's bottom margin after
      // them. One that an inline box closes right after does not end the line and clears nothing.
      {"clearing break at the end of a block", "body{margin:0;font:16px Arial}",
       "<p><img src=\"https://img.example.com/a.png\" width=\"100\" height=\"80\" align=\"left\">Beside the "
       "picture<br clear=\"all\"></p><p id=\"c1\">After a break clearing all</p>"
       "<div><img src=\"https://img.example.com/a.png\" width=\"100\" height=\"60\" align=\"right\">Beside "
       "the right picture<br clear=\"right\"></div><div id=\"c2\">After a break clearing right</div>"
       "<p><img src=\"https://img.example.com/a.png\" width=\"100\" height=\"70\" align=\"left\">Beside the "
       "third<br style=\"clear:left\"></p><p id=\"c3\">After a break cleared by its style</p>"
       "<p><img src=\"https://img.example.com/a.png\" width=\"100\" height=\"70\" align=\"left\"><span>Beside "
       "in a span<br clear=\"all\"></span><b id=\"c4\">Still beside the picture</b></p>"},
      // A painted block ending in a clearing break grows down past the floats it clears, and its
      // bottom margin comes after them.
      {"clearing break at the end of a painted block", "body{margin:0;font:16px Arial}",
       "<p style=\"background:#eee\"><img src=\"https://img.example.com/a.png\" width=\"100\" height=\"80\" "
       "align=\"left\">Beside on a fill<br clear=\"all\"></p><p id=\"c1\">After the painted paragraph</p>"
       "<p style=\"border-bottom:3px solid #00f;padding-bottom:6px;margin:0\"><img "
       "src=\"https://img.example.com/a.png\" width=\"100\" height=\"60\" align=\"right\">Beside under a "
       "rule<br clear=\"right\"></p><div id=\"c2\">After the padded box</div>"},
      // An empty box that clears ends the row of floats before it: a picture floated after it stands
      // at the side again, not beside the cleared one (also in a cell, in quirks mode).
      {"floats after an empty box that clears", "body{margin:0;font:16px Arial}",
       "<p>Before</p><img src=\"https://img.example.com/a.png\" width=\"100\" height=\"50\" align=\"left\">"
       "<div style=\"clear:both\"></div><img src=\"https://img.example.com/a.png\" width=\"120\" height=\"40\" "
       "align=\"left\"><span id=\"c1\">Beside the picture after a clearing box</span>"},
      {"floats after an empty box that clears, quirks mode", "body{margin:0;font:16px Arial}",
       "<table width=\"600\"><tr><td><img src=\"https://img.example.com/a.png\" width=\"100\" height=\"50\" "
       "align=\"left\"><div style=\"clear:both\"></div><img src=\"https://img.example.com/a.png\" width=\"120\" "
       "height=\"40\" align=\"left\"><span id=\"c1\">Beside in a cell after the clearing box</span></td></tr>"
       "</table>",
       ""},
      // A button shorter than its row stands where its cell's vertical alignment puts it: in the
      // middle of the cell's content box, or at its bottom.
      {"button cells aligned in a taller row", "body{margin:0;font:14px Arial}",
       "<table cellspacing=\"0\" cellpadding=\"0\" border=\"0\" width=\"600\"><tr>"
       "<td width=\"60%\" valign=\"top\" style=\"padding:18px 20px\" id=\"c1\">Tracking number<br>"
       "<b>RM 4821 7730 5GB</b><br>Royal Mail Tracked 48</td>"
       "<td width=\"40%\" valign=\"middle\" style=\"padding:18px 20px;text-align:right\">"
       "<table role=\"presentation\" cellspacing=\"0\" cellpadding=\"0\" border=\"0\" style=\"margin:0 0 0 auto\">"
       "<tr><td style=\"border-radius:4px;background:#0F766E\">"
       "<a href=\"https://shop.example.com/track\" id=\"c2\" style=\"background:#0F766E;border:1px solid "
       "#0F766E;font-size:14px;text-decoration:none;padding:12px 20px;color:#FFFFFF;display:block;border-radius:4px;"
       "font-weight:bold\">Track parcel"
       "</a></td></tr></table></td></tr></table>"
       "<table cellspacing=\"0\" cellpadding=\"0\" border=\"0\" width=\"600\"><tr>"
       "<td style=\"padding:10px\" id=\"c3\">Tall cell<br>two<br>three<br>four</td><td valign=\"bottom\">"
       "<table role=\"presentation\" cellspacing=\"0\" cellpadding=\"0\" border=\"0\"><tr>"
       "<td style=\"background:#333\">"
       "<a href=\"https://shop.example.com/b\" id=\"c4\" style=\"display:block;padding:8px 16px;color:#fff;"
       "background:#333\">Bottom button"
       "</a></td></tr></table></td></tr></table>"},
      // An empty inline-block of a set size (a coloured category square) is an atomic box on the
      // line of the text beside it, its bottom on the baseline; a taller one raises the line.
      {"empty painted inline-block beside text", "body{margin:0;font:13px Arial}",
       "<p id=\"c1\"><span style=\"display:inline-block;width:10px;height:10px;background-color:#0088CC;"
       "margin-right:4px\"></span>Runners &middot; rkowalski</p>"
       "<div id=\"c2\"><span style=\"display:inline-block;width:20px;height:24px;background:#c00\"></span>Tall "
       "square</div><div id=\"c3\">Next <span style=\"display:inline-block;width:12px;height:12px;background:#0c0;"
       "margin:3px 5px 4px 2px\"></span>margins</div>"
       "<table width=\"400\" cellpadding=\"0\" cellspacing=\"0\"><tr><td style=\"padding:10px\"><span "
       "style=\"display:inline-block;width:8px;height:8px;border:2px solid #00c;padding:1px\"></span><span "
       "id=\"c4\">In a cell</span> after</td></tr></table><div id=\"c5\">Below</div>"},
      // Three shrunk cells of an emoji in a span and words fill their columns to the float error of
      // summing their pieces: each keeps its one line, and the row is one line tall.
      {"shrunk cells of emoji and words keep one line",
       "body{margin:0} td.c{font-family:Lato,Arial,sans-serif;font-size:15px;line-height:22px;color:#333;"
       "padding:0 14px;border-right:1px solid #ddd}",
       "<table cellpadding=\"0\" cellspacing=\"0\" border=\"0\" align=\"center\"><tr><td class=\"c\" id=\"c1\">"
       "<span>&#128197;</span> Thu, 8 April</td><td class=\"c\"><span>&#9200;</span> <span id=\"c2\">18:30 "
       "CET</span></td><td class=\"c\"><span>&#128205;</span> <span id=\"c3\">Factory</span></td></tr></table>"
       "<p id=\"c4\" style=\"font:15px/22px Arial;margin:0\">On the agenda</p>"},
      // An italic line breaks by its advances: a heading that fits its box with 3 px to spare keeps
      // one line, whatever its last glyph's slant reaches past its advance.
      {"italic heading that just fits keeps one line", "body{margin:0}",
       "<table width=\"578\" cellpadding=\"0\" cellspacing=\"0\"><tr><td style=\"display:block;padding:10px 50px;"
       "text-align:center\"><h2 id=\"c1\" style=\"font-family:'Palatino Linotype','Book Antiqua',Palatino,serif;"
       "font-style:italic;font-size:28px;margin:0;font-weight:normal\">A Winemaker Dinner with Cascina Rovere</h2>"
       "</td></tr></table><p id=\"c2\">After the heading</p>"},
      // A block picture's negative top and bottom margins make its cell's content shorter than the
      // picture: the row is as tall as the text of the cell beside it.
      {"block picture with negative margins in a cell", "body{margin:0;font:14px Arial}",
       "<table cellpadding=\"0\" cellspacing=\"0\" width=\"600\"><tr><td style=\"line-height:21px;padding:4px 0\" "
       "width=\"40\"><img src=\"https://img.example.com/a.png\" width=\"24\" height=\"24\" alt=\"\" "
       "style=\"display:block;margin:-2px 0\"></td><td style=\"line-height:21px;padding:4px 0\" id=\"c1\">Lena "
       "Hoffmann</td></tr></table><p id=\"c2\" style=\"margin:0\">After the row</p>"},
      // Word's list bullets name the Symbol font, which is not installed: a browser takes no stand-in
      // for it, so the middle dot and the line's height come from the default font.
      {"word list bullets in the symbol font",
       "p.MsoNormal{margin:0;font-size:11.0pt;font-family:\"Calibri\",sans-serif} p.MsoListParagraph{margin:0 0 0 "
       "36.0pt;font-size:11.0pt;font-family:\"Calibri\",sans-serif}",
       "<p class=\"MsoNormal\" id=\"c1\">Hello team,</p><p class=\"MsoListParagraph\" style=\"text-indent:-18.0pt\">"
       "<span style=\"font-family:Symbol\"><span id=\"c2\">&middot;</span><span style=\"font:7.0pt 'Times New "
       "Roman'\">&nbsp;&nbsp;&nbsp;&nbsp;&nbsp;&nbsp;&nbsp;&nbsp; </span></span><span id=\"c3\">First bullet item"
       "</span></p><p class=\"MsoListParagraph\" style=\"text-indent:-18.0pt\"><span style=\"font-family:Symbol\">"
       "&middot;<span style=\"font:7.0pt 'Times New Roman'\">&nbsp;&nbsp;&nbsp;&nbsp;&nbsp;&nbsp;&nbsp;&nbsp; "
       "</span></span><span id=\"c4\">Second bullet item</span></p><p class=\"MsoListParagraph\" "
       "style=\"text-indent:-18.0pt\"><span style=\"font-family:Symbol\">&middot;<span style=\"font:7.0pt 'Times "
       "New Roman'\">&nbsp;&nbsp;&nbsp;&nbsp;&nbsp;&nbsp;&nbsp;&nbsp; </span></span>Third bullet item</p>"
       "<p class=\"MsoNormal\" id=\"c5\">After the list</p>",
       ""},
      // An inline picture that cannot load keeps its side margins on the line around the box of its
      // alternative text: the text after it starts past its right margin.
      {"inline broken picture margins", "body{margin:0;font:14px Arial}",
       "<div style=\"text-align:center\"><img src=\"https://img.example.com/logo.png\" alt=\"forge.example.org\" "
       "width=\"110\" height=\"24\" style=\"vertical-align:middle;margin-right:8px\"> <span id=\"c1\">"
       "forge.example.org</span></div><div><img src=\"https://img.example.com/logo.png\" alt=\"forge\" width=\"110\" "
       "height=\"24\" style=\"margin-left:20px;margin-right:8px\"><span id=\"c2\">after text</span></div>"},
      // A paragraph of a maximum width in a centred full-width table starts at its cell's start.
      {"capped paragraph in a centred table", "body{margin:0;font:20px Arial}",
       "<div style=\"width:640px\"><table align=\"center\" width=\"100%\" cellpadding=\"0\" cellspacing=\"0\">"
       "<tbody><tr><td style=\"padding:0 24px\"><p id=\"c1\" style=\"margin:0;max-width:456px\">A paragraph with "
       "a maximum width that wraps onto a second line inside a centred table</p></td></tr></tbody></table></div>"},
      // A floated table's auto margins count as 0; a table shown as inline-flex keeps its columns.
      {"floated and flex tables", "body{margin:0;font:15px sans-serif} table.m{margin:0 auto !important}",
       "<table class=\"m\" width=\"440\" cellpadding=\"0\" cellspacing=\"0\"><tr><td style=\"text-align:left\">"
       "<p id=\"c1\" style=\"margin:0 0 10px 0\">Text before the button.</p><table class=\"m\" cellspacing=\"0\" "
       "cellpadding=\"0\" border=\"0\" style=\"float:left\"><tr><td style=\"background:#222222\"><a id=\"c2\" "
       "href=\"#\" style=\"background:#222222;border:1px solid #000000;text-decoration:none;padding:13px 17px;"
       "color:#ffffff;display:block\">Primary Button</a></td></tr></table></td></tr></table><div style=\"clear:both;"
       "width:520px;font-size:14px\"><table align=\"center\" width=\"100%\" border=\"0\" cellpadding=\"0\" "
       "cellspacing=\"0\" style=\"display:inline-flex\"><tbody style=\"width:100%\"><tr style=\"width:100%\"><td "
       "style=\"width:170px\"><p id=\"c3\" style=\"margin:0;font-weight:700\">Order Number</p></td><td><p "
       "id=\"c4\" style=\"margin:0;font-weight:700\">Order Date</p><p id=\"c5\" style=\"margin:12px 0 0 0\">Sep "
       "22, 2022</p></td></tr></tbody></table></div>"},
      // Boxes in cells without padding keep their borders and paddings; a rule of a top border is
      // one pixel tall and its margins collapse; nested lists have no margin above and below; an
      // unpadded list's outside marker hangs into its item's margin, an inside one does not.
      {"boxes, rules and lists", "body{margin:0;font:16px Arial}",
       "<table width=\"520\" cellpadding=\"0\"><tr><td><div id=\"c1\" style=\"border:1px solid #929292;"
       "padding:10px 0\">Box in a cell without padding</div></td></tr></table><table width=\"520\" "
       "style=\"border-collapse:collapse\"><tr><td style=\"padding:0\"><div id=\"c2\" style=\"border:1px solid "
       "#929292;padding:10px 0\">Box in a cell of padding 0</div></td></tr></table><p id=\"c3\">Before the rule</p>"
       "<hr style=\"width:100%;border:none;border-top:1px solid #999;margin:20px 0\"><p id=\"c4\">After the rule</p>"
       "<ol style=\"margin:0\"><li id=\"c5\">Outer item<ul><li id=\"c6\">Nested item</li></ul></li><li id=\"c7\">"
       "Outer item two</li></ol><ul style=\"padding:0;margin:0\"><li id=\"c8\" style=\"margin:0 0 10px 30px\">An "
       "item in an unpadded list</li></ul><ol style=\"padding:0;margin:0;list-style-position:inside\"><li id=\"c9\" "
       "style=\"margin-left:5px\">An item whose marker is inside</li></ol>"},
      // A family list whose only installed family is a later one takes that family.
      {"later installed family of a list", "body{margin:0;font-size:16px}",
       "<div id=\"c1\" style='font-family:\"Helvetica Neue\", \"Arial Nova\", \"Nimbus Sans\", Arial, sans-serif'>"
       "So excited to now have drag and drop here. This builds on top</div>"},
      // A cell's CSS text-align aligns its lines, not a table in it: the table stays at the start
      // beside its margin, also in a cell whose content is laid out as a page of its own, and also
      // where the cell's align attribute is replaced by a rule. A kept align attribute or a center
      // element centres it.
      {"tables in a cell of centred text", "body{margin:0;font:16px Arial} td.m{text-align:center} "
       ".s{border-collapse:collapse;margin-left:15px} .s td{border:1px solid #999;height:40px;padding:0 20px}",
       "<table style=\"width:505px\"><tr><td class=\"m\"><table class=\"s\"><tr><td id=\"cl1\">Step one</td>"
       "<td id=\"cl2\">Step two</td></tr></table></td></tr></table><table style=\"width:505px\"><tr><td "
       "class=\"m\" align=\"center\"><table class=\"s\"><tr><td id=\"cl3\">Align replaced</td></tr></table>"
       "</td></tr></table><table style=\"width:505px\"><tr><td align=\"center\"><table class=\"s\"><tr><td "
       "id=\"cl4\">Align kept</td></tr></table></td></tr></table><table style=\"width:505px\"><tr><td "
       "class=\"m\"><center><table class=\"s\"><tr><td id=\"cl5\">Centre element</td></tr></table></center>"
       "</td></tr></table>"},
      // A space after a line break starts no line: it adds nothing to its column's width, so a
      // table as wide as its columns' texts keeps the last column's picture and word on one line.
      {"space after a line break in a cell", "body{margin:0;font:14px Arial} table{border-collapse:collapse} "
       ".step{vertical-align:top} .step img{width:109px;height:78px}",
       "<table cellpadding=\"0\" cellspacing=\"0\" width=\"318\"><tr><td class=\"step\" id=\"cl1\"><img "
       "src=\"https://img.invalid/one.jpg\" alt=\"step one\"><br> Create Account</td>"
       "<td class=\"step\"><img src=\"https://img.invalid/two.jpg\" alt=\"step two\"><br> Update Info</td><td "
       "class=\"step\"><img src=\"https://img.invalid/three.jpg\" alt=\"step three\"> <span id=\"cl2\">Complete"
       "</span></td></tr></table>"},
      // A table centred by a center element keeps its own side margin: it is centred in what the
      // margin leaves, in a block and in a cell of several tables.
      {"centred table beside its own margin", "body{margin:0;font:16px Arial} .s{border-collapse:collapse;"
       "margin-left:15px} .s td{border:1px solid #999;height:40px;padding:0 20px}",
       "<div style=\"width:500px\"><center><table class=\"s\" bgcolor=\"#fffeea\"><tr><td id=\"cl1\">Coupon "
       "code: <b>1344</b></td></tr></table></center></div><table cellspacing=\"0\" cellpadding=\"0\" "
       "width=\"500\"><tr><td><table width=\"100%\"><tr><td>Title words</td></tr></table><table "
       "width=\"100%\"><tr><td><center><table class=\"s\" bgcolor=\"#fffeea\"><tr><td id=\"cl2\">Second "
       "coupon</td></tr></table></center></td></tr></table></td></tr></table>"},
      // A centred wrapper of a content-box max-width alone in a cell is wider by its own padding
      // and border: its content stood half of them too far right, or pushed right of a narrow room.
      {"centred padded max-width wrapper in a cell", "body{margin:0;font:16px Arial} p{margin:0} table{width:100%}",
       "<table cellpadding=\"0\" cellspacing=\"0\"><tr><td><div style=\"max-width:560px;margin:0 auto;padding:0 "
       "48px\"><p id=\"c1\">Alpha max auto pad</p></div></td></tr></table><table cellpadding=\"0\" "
       "cellspacing=\"0\"><tr><td><div style=\"max-width:560px;margin:0 auto;padding:0 30px;border:4px solid "
       "#ccc\"><p id=\"c2\">Bordered wrapper</p></div></td></tr></table><table cellpadding=\"0\" "
       "cellspacing=\"0\"><tr><td><div style=\"max-width:760px;margin:0 auto;padding:0 48px\"><p id=\"c3\">Wider "
       "than its room</p></div></td></tr></table><table cellpadding=\"0\" cellspacing=\"0\"><tr><td><div "
       "style=\"max-width:560px;margin:0 auto;padding:0 48px 0 16px\"><p id=\"c4\">Uneven padding</p></div></td>"
       "</tr></table>"},
      // A line feed right after a pre start tag is not content: a pre written with its text on
      // the next line has no empty first line, and one holding only a line feed is empty, its
      // margins collapsing through it (mail clients end quotes that way). Each put a line more.
      {"line feed after a pre start tag", "body{margin:0;font:16px Arial}",
       "<p id=\"c1\">Start words</p><pre>\nAfter newline pre</pre><p id=\"c2\">Between one</p><pre>\n</pre>"
       "<p id=\"c3\">Between two</p><pre>\n\nOne empty line</pre><p id=\"c4\">Between three</p>"},
      // A picture of vertical-align middle has its middle half an x-height above the baseline: a
      // small icon fits in its line, a tall one grows the line above and below; its margins count,
      // a negative one too. On the baseline, a 16 px icon pushed the text of a 14 px line 3 px down.
      {"pictures aligned middle in their line", "body{margin:0;font:16px Arial} p{margin:0} td{font-size:14px}",
       [] {
         const auto icon = [](int AWidth, int AHeight, const std::string& AMargin = "0") {
           return LoadedPngTag() + " width=\"" + std::to_string(AWidth) + "\" height=\"" + std::to_string(AHeight) +
                  "\" alt=\"\" style=\"vertical-align:middle;border:0;margin:" + AMargin + "\">";
         };
         return "<table width=\"600\" cellpadding=\"0\" cellspacing=\"0\"><tr><td>" + icon(24, 16) +
                "&nbsp; <span id=\"c1\">Visa 4417 paid</span></td></tr><tr><td id=\"c2\">Next line words</td></tr>"
                "<tr><td>" + icon(24, 30) + "&nbsp; <span id=\"c3\">Tall middle icon</span></td></tr><tr><td "
                "id=\"c4\">Last line words</td></tr></table><p>Words " + icon(40, 40) + " <span id=\"c5\">after a "
                "tall one</span></p><p id=\"c6\">Next paragraph words</p><p style=\"font-size:24px\">Big " +
                icon(10, 10) + " <span id=\"c7\">small middle</span></p><p id=\"c8\">Closing words</p>"
                "<table width=\"600\"><tr><td id=\"c9\" style=\"padding:14px 0\">Label words</td><td>" +
                icon(24, 24, "-2px 0") + " <span id=\"c10\">Joris Vermeulen</span></td></tr><tr><td id=\"c11\" "
                "style=\"padding:14px 0\">Below label</td><td>" + icon(24, 24, "4px 0 2px") + " <span "
                "id=\"c12\">Margins both</span></td></tr><tr><td id=\"c13\">Last label</td></tr></table>";
       }()},
      // An inline-block column with a border, a fill or paddings of its own beside another in a
      // row: it fills its column, its paddings inside its border. It stood a line lower (its own
      // percentage of the column, on a line of the column's), or had its paddings twice.
      {"bordered inline-block columns", "body{margin:0;font:16px Arial} p{margin:0;line-height:22px} "
       ".h{display:inline-block;vertical-align:top;width:49%}",
       [] {
         std::string page;
         int n = 0;
         for (const char* own : {"border-left:1px solid #ddd", "border-left:1px solid #ddd;padding-left:16px;"
                                 "box-sizing:border-box", "border:2px solid #ddd;padding:8px;width:40%",
                                 "background:#eee;padding:8px;box-sizing:border-box"}) {
           const std::string k = std::to_string(++n);
           page += "<div style=\"width:560px;padding:20px\"><div style=\"font-size:0\"><div class=\"h\" "
                   "style=\"font-size:16px\"><p>Check-in</p><p>Thu, Jun 6</p></div><div class=\"h\" "
                   "style=\"font-size:16px;" + std::string(own) + "\"><p id=\"c" + k + "a\">Checkout " + k +
                   "</p><p>Mon, Jun 10</p></div></div><p id=\"c" + k + "b\">After columns " + k + "</p></div>";
         }
         return page;
       }()},
      // Only an align attribute's centring places tables; a CSS text-align of a box between the
      // attribute and a table replaces it, so the table stands at the box's start.
      {"text-align between an align attribute and a table", "body{margin:0;font:16px Arial}",
       "<table width=\"100%\"><tr><td align=\"center\"><div style=\"text-align:right\"><table><tr><td "
       "id=\"c1\">Right box words</td></tr></table></div></td></tr></table><table width=\"100%\"><tr><td "
       "align=\"center\"><div style=\"text-align:left\"><div><table><tr><td id=\"c2\">Left box words</td>"
       "</tr></table></div></div></td></tr></table><table width=\"100%\"><tr><td align=\"center\"><div><table>"
       "<tr><td id=\"c3\">Centred table words</td></tr></table></div></td></tr></table>"},
      // A heading's default margins are ems of its own size, also of a size set by a rule or its
      // style; a side that a declaration sets keeps that value.
      {"heading margins in ems of their size", "body{margin:0;font:16px Arial} h1{margin-top:0;font-size:22px} "
       "h3{font-size:20px} h5{margin:4px 0}",
       "<h1 id=\"c1\">Escaped brackets</h1><p id=\"c2\" style=\"margin:.4em 0\">After the first heading</p>"
       "<h1 id=\"c3\">Headers</h1><h2 id=\"c4\" style=\"font-size:16px\">Header two</h2><h3 id=\"c5\">Header "
       "three</h3><h4 id=\"c6\" style=\"font-size:14px\">Header four</h4><h5 id=\"c7\" style=\"font-size:12px\">"
       "Header five</h5><h6 id=\"c8\" style=\"font-size:11px\">Header six</h6><div id=\"c9\">Below the "
       "headings</div>"},
      // An inside disc, circle or square takes a shape of a third of the ascent and 1em after it,
      // whatever the font and letter spacing; a number marker is its text.
      {"inside symbol markers", "body{margin:0;font:16px Arial} ul,ol{margin:0;padding:0;list-style-position:inside}",
       "<ul><li id=\"c1\">Disc inside the list</li></ul><ol><li id=\"c2\">Decimal inside the list</li></ol>"
       "<ul style=\"font-size:24px;list-style-type:square\"><li id=\"c3\">Square of a larger size</li></ul>"
       "<ul style=\"font-family:'Liberation Serif',serif;padding-left:40px;list-style-type:circle\"><li id=\"c4\" "
       "style=\"margin-left:5px\">Circle in a serif face</li></ul><ul style=\"font-size:13px\"><li id=\"c5\" "
       "style=\"letter-spacing:2px\">Spaced item text</li></ul>"},
      // A table declared narrower than its pictures is as wide as they are: the columns keep the
      // pictures' widths, and the texts under them stand at the columns' starts.
      {"table narrower than its pictures", "body{margin:0;font:16px Arial}",
       [] {
         std::string pictures, labels;
         for (const char* label : {"First", "Second", "Third", "Fourth"}) {
           pictures += "<td><img width=\"83\" height=\"69\" src=\"https://img.invalid/" + std::string(label) +
                       ".gif\"></td>";
           labels += "<td id=\"cl" + std::string(label) + "\">" + label + " step</td>";
         }
         return "<table cellspacing=\"0\" cellpadding=\"0\" width=\"280\"><tr>" + pictures + "</tr><tr>" + labels +
                "</tr></table>";
       }()},
      // A picture's border and padding widen its column as its width does: the text beside it
      // starts after them.
      {"bordered picture beside text", "body{margin:0;font:16px Arial}",
       [] {
         std::string body;
         for (const char* style : {"border:5px solid grey", "border-left:3px solid grey", "padding:6px"})
           body += std::string("<table cellspacing=\"0\" cellpadding=\"0\" width=\"600\"><tr><td><img style=\"") +
                   style + "\" width=\"80\" height=\"20\" src=\"https://img.invalid/side.gif\"></td><td id=\"cl" +
                   style[0] + style[7] + "\">" + std::string(style).substr(0, 8) + " beside a picture whose box is "
                   "wider than its width, the text wants more room than the line has</td></tr></table>";
         return body;
       }()},
      // A block's least width makes its cell at least as wide: the cell beside it starts after
      // it, and a link centred in it stands in the middle of that width.
      {"least width of a block in a cell", "body{margin:0;font:16px Arial}",
       "<table><tr><td><div style=\"min-width:400px\">Left text in a block</div></td><td id=\"c1\">Beside</td></tr>"
       "</table><table><tr><th><center style=\"min-width:532px\"><br><div><a id=\"cl2\" href=\"#\" style=\""
       "display:inline-block;line-height:40px;text-align:center;width:200px\">Centred link label</a></div></center>"
       "</th></tr></table>"},
      // A heading in a box narrower than 80 px has the whole box: its rank is no list depth to
      // indent by, so a centred or right-aligned heading neither moves left nor wraps.
      {"heading in a narrow box", "body{margin:0;font:16px Arial} h2,h3,h4{margin:0;font-size:20px}",
       "<table cellspacing=\"0\" cellpadding=\"0\"><tr><td style=\"width:50px\"><h3 id=\"c1\" "
       "style=\"text-align:center\">1 2</h3></td><td style=\"width:60px;padding:0 4px\"><h4 id=\"c2\" "
       "style=\"text-align:right\">7</h4></td></tr></table><div style=\"width:70px\"><h2 id=\"c3\" "
       "style=\"text-align:center\">Go</h2></div>"},
      // A table with less room than 80 px is as wide as its room or its content: a full-width
      // table in a 30 px column stays out of the next column, a 40 px table keeps its cells.
      {"table in a narrow room", "body{margin:0;font:16px Arial}",
       "<table cellspacing=\"0\" cellpadding=\"0\"><tr><td style=\"width:30px\"><table style=\"width:100%\"><tr>"
       "<th style=\"text-align:center\" id=\"c1\">7</th></tr></table></td><td id=\"c2\">Beside</td></tr></table>"
       "<table style=\"width:40px\"><tr><td id=\"c3\">1</td><td id=\"c4\">2</td></tr></table><table "
       "style=\"width:50px\"><tr><th style=\"text-align:right\" id=\"c5\">9</th></tr></table>"},
      // Header cells declared wider than their table together share its width as data cells do:
      // the row stays inside the table instead of running past its right edge.
      {"header cells wider than their table", "body{margin:0;font:16px Arial}",
       [] {
         std::string wide, narrow;
         for (int i = 1; i <= 5; ++i)
           wide += "<th style=\"width:90px;padding:0 8px;text-align:left\" id=\"c" + std::to_string(i) + "\">Col " +
                   std::to_string(i) + "</th>";
         int id = 6;
         for (const char* label : {"Ax", "Wordier", "Zy"})
           narrow += "<th style=\"width:80px;text-align:center\" id=\"c" + std::to_string(id++) + "\">" + label + "</th>";
         return "<table style=\"width:400px\" cellspacing=\"0\" cellpadding=\"0\"><tr>" + wide +
                "</tr></table><table style=\"width:180px\"><tr>" + narrow + "</tr></table>";
       }()},
      // A button link in a cell follows the text-align of the blocks around it, also inside a
      // full-width table, over the cell's own alignment; a table that shrinks round the button
      // keeps it where the table stands.
      {"button placed by the blocks around it", "body{margin:0;font:16px Arial}",
       "<table style=\"width:100%\"><tr><td><center><div><a id=\"cl1\" href=\"#\" style=\"display:inline-block;"
       "background:#f90\">Centred by its centre element</a></div></center></td></tr></table><table style=\"width:100%\">"
       "<tr><th style=\"text-align:left\"><table style=\"width:100%\"><tr><th style=\"text-align:left\"><center><br>"
       "<div><a id=\"cl2\" href=\"#\" style=\"display:inline-block;width:200px;text-align:center;background:#f90\">"
       "Inside a full-width table</a></div></center></th></tr></table></th></tr></table><table style=\"width:100%\" "
       "cellpadding=\"0\" cellspacing=\"0\"><tr><td align=\"left\"><table cellpadding=\"0\" cellspacing=\"0\"><tr>"
       "<td align=\"center\" bgcolor=\"#f3a333\"><a id=\"cl3\" href=\"#\" style=\"display:inline-block;"
       "background:#f3a333;padding:10px 25px\">Left in a shrunk table</a></td></tr></table></td></tr></table>"},
      // Automatic columns between their least and preferred widths: each gets its least width and
      // a share of the rest in proportion to what it would still like. A word runs on across an
      // element without a space ("Member:<a>Jon</a>"), so its least width is the joined word's.
      {"automatic columns share the room above their least widths", "body{margin:0;font:16px Arial}",
       "<table cellpadding=\"0\" cellspacing=\"0\" style=\"width:480px\"><tr><td style=\"font-size:12px;"
       "text-align:center\">Member:<a id=\"cl1\" href=\"#\">Jon Doe</a></td><td id=\"cl2\" style=\"font-size:30px;"
       "padding-left:30px\">Sign up now and receive a discount today!</td></tr></table>"},
      // A cell's nowrap attribute keeps its text on one line, and its column that wide.
      // A box of auto side margins in a table's sole cell is placed inside the table; only a
      // table that fills its block comes to stand where that box does. Tables of a set width or a
      // smaller percentage were centred (or pushed right) in the page with it.
      {"auto margins of a box in the sole cell of tables of each width", "body{margin:0;font:16px Arial} p{margin:0}",
       "<table width=\"600\" cellpadding=\"0\" cellspacing=\"0\"><tr><td><div style=\"width:400px;margin:0 auto\">"
       "<p id=\"c1\">Alpha in a table of a set width, long enough to wrap in its box</p></div></td></tr></table>"
       "<table width=\"600\" cellpadding=\"0\" cellspacing=\"0\"><tr><td><div style=\"width:400px;margin-left:"
       "auto\"><p id=\"c2\">Bravo pushed right in a table of a set width, long enough to wrap</p></div></td></tr>"
       "</table><table width=\"80%\" cellpadding=\"0\" cellspacing=\"0\"><tr><td><div style=\"width:400px;"
       "margin:0 auto\"><p id=\"c3\">Charlie in a table of eighty percent, long enough to wrap in its box</p>"
       "</div></td></tr></table><table cellpadding=\"0\" cellspacing=\"0\"><tr><td><div style=\"width:400px;"
       "margin:0 auto\"><p id=\"c4\">Delta in a table of automatic width, long enough to wrap in its box</p>"
       "</div></td></tr></table><table cellpadding=\"0\" cellspacing=\"0\"><tr><td><div style=\"max-width:"
       "600px;margin:0 auto\"><p id=\"c5\">Echo capped in a table of automatic width, lorem ipsum dolor sit amet "
       "consectetur adipiscing elit sed do eiusmod tempor incididunt</p></div></td></tr></table><table width=\"100%"
       "\" cellpadding=\"0\" cellspacing=\"0\"><tr><td><div style=\"max-width:600px;margin:0 auto\"><p id=\"c6\">"
       "Foxtrot capped in a table that fills the page, lorem ipsum dolor sit amet consectetur adipiscing elit sed do "
       "eiusmod tempor</p></div></td></tr></table>"},
      // Hybrid columns size themselves by a calc() of a share below 0: calc(12300px - 2000%) is
      // 300 px in a 600 px box. Kept as the cascade's fallback, the floats took 320 px or their
      // content's width and the second dropped below the first.
      {"floats of a calc width with a share below 0", "body{margin:0;font:14px/21px Arial} p{margin:0}",
       "<div style=\"width:600px\"><div style=\"float:left;width:calc(12300px - 2000%);min-width:300px;max-width:"
       "320px\"><p id=\"c1\">Alpha one</p></div><div style=\"float:left;width:calc(12300px - 2000%);min-width:"
       "300px;max-width:320px\"><p id=\"c2\">Alpha two</p></div></div><p id=\"c3\" style=\"clear:both\">After "
       "alpha</p><div style=\"width:600px\"><div style=\"float:left;width:320px;width:calc(12300px - 2000%)\"><p "
       "id=\"c4\">Bravo one</p></div><div style=\"float:left;width:320px;width:calc(12300px - 2000%)\"><p id=\"c5\">"
       "Bravo two</p></div></div><p id=\"c6\" style=\"clear:both\">After bravo</p><div style=\"margin:0 auto;"
       "max-width:600px;width:calc(28000% - 167400px)\"><div style=\"float:left;width:calc(12300px - 2000%)\"><p "
       "id=\"c7\">Charlie one</p></div><div style=\"float:left;width:calc(12300px - 2000%)\"><p id=\"c8\">Charlie "
       "two</p></div></div><p id=\"c9\" style=\"clear:both\">After charlie</p>"},
      {"nowrap attribute of a cell", "body{margin:0;font:14px Arial}",
       "<table width=\"560\" cellpadding=\"5\" cellspacing=\"0\"><tr><td nowrap>Order date</td><td id=\"c1\">We "
       "received your order and will send a second mail with tracking details once it leaves</td></tr><tr><td "
       "id=\"c2\" nowrap>Expected delivery</td><td id=\"c3\">Tuesday</td></tr></table>"},
      // A cell's percent width is a share of the table for its border box (its padding inside);
      // room above the preferred widths goes to the automatic columns, in proportion to those.
      {"percent cells and the room above the preferred widths", "body{margin:0;font:14px Arial}",
       "<table width=\"568\" cellpadding=\"4\" cellspacing=\"0\"><tr><td width=\"30%\">Delivery address</td><td "
       "id=\"cl1\">Hauptstrasse 12, 34117 Kassel, Germany, second floor, ring twice</td><td id=\"cl2\">Change</td>"
       "</tr></table><table width=\"500\" cellpadding=\"4\" cellspacing=\"0\"><tr><td>Short</td><td id=\"cl3\">"
       "Also short</td><td id=\"cl4\" width=\"50%\">Half of the table</td></tr></table>"},
      // An inline table of no width under an align attribute or center: the legacy alignment places
      // the table on its line, but its cells do not inherit it, so a shorter row starts at the
      // table's start. A declared text-align reaches the cells (c7, c8).
      {"rows of inline tables under a legacy alignment", "body{margin:0;font:16px Arial} p{margin:0}",
       "<table width=\"100%\" cellpadding=\"0\" cellspacing=\"0\"><tr><td align=\"center\"><table"
       " style=\"display:inline-table\" cellpadding=\"0\" cellspacing=\"0\"><tr><td id=\"c1\">Two rows</td></tr>"
       "<tr><td id=\"c2\">second row here</td></tr></table></td></tr></table><div align=\"center\"><table"
       " style=\"display:inline-table\" cellpadding=\"0\" cellspacing=\"0\"><tr><td id=\"c3\">Div rows</td></tr>"
       "<tr><td id=\"c4\">second div row here</td></tr></table></div><center><table style=\"display:inline-block\""
       " cellpadding=\"0\" cellspacing=\"0\"><tr><td id=\"c5\">Centre rows</td></tr><tr><td id=\"c6\">second"
       " centre row here</td></tr></table></center><div style=\"text-align:center\"><table"
       " style=\"display:inline-table\" cellpadding=\"0\" cellspacing=\"0\"><tr><td id=\"c7\">Css rows</td></tr>"
       "<tr><td id=\"c8\">second css row here</td></tr></table></div>"},
      // A plain inline-block around a table shrinks to it: the line's text-align places the table,
      // whose bottom stands on the baseline above the strut's descent. A percentage table fills
      // the block as wide as its own content (c9, last). A span shown so stays around its table
      // (c10-c13).
      {"tables in a plain inline-block", "body{margin:0;font:16px Arial} p{margin:0}",
       "<div style=\"text-align:center\"><div style=\"display:inline-block\"><table cellpadding=\"0\""
       " cellspacing=\"0\"><tr><td id=\"c1\">Two cells</td><td id=\"c2\">of a table in a centred block</td></tr>"
       "</table></div></div><p id=\"c3\">After the centred one</p><div style=\"text-align:right\"><div"
       " style=\"display:inline-block\"><table cellpadding=\"0\" cellspacing=\"0\"><tr><td id=\"c4\">Table in a"
       " block on the right</td></tr></table></div></div><table width=\"100%\" cellpadding=\"0\" cellspacing=\"0\">"
       "<tr><td style=\"text-align:center\"><div style=\"display:inline-block\"><table cellpadding=\"0\""
       " cellspacing=\"0\"><tr><td id=\"c5\">Table in a block of a centred cell</td></tr></table></div></td></tr>"
       "</table><p id=\"c6\">After the cell</p><div style=\"text-align:center\"><div"
       " style=\"display:inline-block\"><table cellpadding=\"0\" cellspacing=\"0\"><tr><td id=\"c7\">First row"
       "</td></tr><tr><td id=\"c8\">second row of the table, longer</td></tr></table></div></div><div"
       " style=\"text-align:center\"><span style=\"display:inline-block\"><table cellpadding=\"0\""
       " cellspacing=\"0\"><tr><td id=\"c10\">Table in a centred span</td></tr></table></span></div><p id=\"c11\">"
       "After the span</p><table width=\"100%\" cellpadding=\"0\" cellspacing=\"0\"><tr><td align=\"center\">"
       "<span style=\"display:inline-block\"><table cellpadding=\"0\" cellspacing=\"0\"><tr><td id=\"c12\">Table"
       " in a span of a centred cell</td></tr></table></span></td></tr></table><p id=\"c13\">After the span's"
       " cell</p><div"
       " style=\"text-align:center\"><div style=\"display:inline-block\"><table width=\"100%\" cellpadding=\"0\""
       " cellspacing=\"0\"><tr><td id=\"c9\">Whole table in a block</td></tr></table></div></div>"},
      // A column of a declared percent would like that share, not its text on one line: the text
      // wraps at the column's least width (its longest word), the other column takes the rest.
      {"percent column of long text", "body{margin:0;font:14px Arial}",
       "<table width=\"500\" cellpadding=\"3\" cellspacing=\"0\"><tr><td id=\"c1\" width=\"10%\">Notes on the "
       "delivery that are long enough to wrap several times</td><td id=\"c2\">Door code</td></tr></table>"},
      // A spanning cell's least width is shared over its automatic columns as a table shares its
      // width: the column whose content is one letter keeps that width, the other one grows.
      {"spanning cell over automatic columns", "body{margin:0;font:14px Arial}",
       "<table width=\"560\" cellpadding=\"4\" cellspacing=\"0\"><tr><td colspan=\"2\">Two columns spanned by "
       "this long cell that sets their least width together with the third</td><td>Third</td></tr><tr><td>a</td>"
       "<td id=\"cl1\">bb bb</td><td id=\"cl2\">Third column text that is long enough to share</td></tr></table>"},
      // A percentage width in a centred wrapper that leaves no box is a share of the wrapper's
      // width, and that box stands at the wrapper's start side.
      {"shares of a centred wrapper that leaves no box", "body{margin:0;font-family:Arial;font-size:16px}",
       "<div style=\"width:600px;margin:0 auto\"><table width=\"50%\"><tr><td id=\"c1\">In a half table at the"
       " start</td></tr></table></div><div style=\"width:600px;margin:0 auto\"><div style=\"width:50%\""
       " id=\"c2\">In a half block at the start</div></div><div dir=\"rtl\" style=\"width:600px;margin:0"
       " auto\"><table width=\"50%\"><tr><td id=\"c3\">In a half table of a wrapper from the right</td></tr>"
       "</table></div><div style=\"width:600px;margin:0 auto\"><table width=\"50%\" align=\"center\"><tr><td"
       " id=\"c4\">In a half table centred in the wrapper</td></tr></table></div><div style=\"width:600px;"
       "margin:0 auto\"><table width=\"100%\"><tr><td id=\"c5\">In a whole table of the wrapper</td></tr>"
       "</table></div>"},
      // A centred wrapper of a max-width fills its area up to that width and is the box that is
      // centred: a narrower table in it stands at its start unless the table places itself.
      {"narrow tables in a centred wrapper of a max-width", "body{margin:0;font-family:Arial;font-size:16px}",
       "<div style=\"max-width:600px;margin:0 auto\"><table width=\"300\"><tr><td id=\"c1\">In a table at the"
       " start</td></tr></table></div><div style=\"max-width:600px;margin:0 auto\"><table width=\"300\""
       " cellpadding=\"0\" cellspacing=\"0\"><tr><td id=\"c2\">In a tight table at the start</td></tr></table>"
       "</div><div style=\"max-width:600px;margin:0 auto\"><table width=\"300\" align=\"center\"><tr><td"
       " id=\"c3\">In a table centred in the wrapper</td></tr></table></div><div style=\"max-width:600px;"
       "margin-left:auto\"><table width=\"300\"><tr><td id=\"c4\">In a table of a wrapper pushed right</td>"
       "</tr></table></div><div style=\"width:600px;margin:0 auto\"><table width=\"300\"><tr><td id=\"c5\">In"
       " a table of a sized wrapper</td></tr></table></div>"},
      // The cell spacing of a one-cell table around a button lies inside the table: the row spacing
      // above and below the cell, the column spacing beside it, the table's margins outside.
      {"cell spacing around a button's one cell",
       "body{margin:0;font-family:Arial;font-size:16px} .b{background:#07f;color:#fff;padding:10px 20px;"
       "display:inline-block}",
       "<p id=\"c1\">Before the buttons</p><table width=\"100%\" cellspacing=\"10\"><tr><td align=\"center\">"
       "<a id=\"c2\" class=\"b\" href=\"#\">Spaced centred button</a></td></tr></table><p id=\"c3\">After the"
       " spaced table</p><table width=\"100%\" style=\"border-spacing:0 30px\"><tr><td align=\"center\"><a"
       " id=\"c4\" class=\"b\" href=\"#\">Row spaced button</a></td></tr></table><p id=\"c5\">After the row"
       " spaced table</p><table width=\"100%\" cellspacing=\"10\"><tr><td><a id=\"c6\" class=\"b\" href=\"#\">"
       "Spaced left button</a></td></tr></table><table width=\"100%\" cellspacing=\"10\" style=\"margin:20px 0"
       " 30px\"><tr><td align=\"center\"><a id=\"c7\" class=\"b\" href=\"#\">Spaced button with margins</a>"
       "</td></tr></table><p id=\"c8\">After the table with margins</p><table width=\"100%\""
       " style=\"border-spacing:20px 0\"><tr><td align=\"center\"><a id=\"c9\" class=\"b\" href=\"#\">Column"
       " spaced button</a></td></tr></table><p id=\"c10\">After the column spaced table</p>"},
      // A step bar: a spacer column of a set width beside a block link's column. The room above
      // the preferred widths goes to the link's automatic column, the spacer keeps its 20 px.
      {"button column beside a set-width spacer", "body{margin:0;font:16px Arial}",
       "<table width=\"183\" border=\"0\" cellspacing=\"0\" cellpadding=\"0\"><tr><td width=\"20\" "
       "bgcolor=\"#30373b\">&nbsp;</td><td align=\"left\" height=\"43\" bgcolor=\"#30373b\" style=\"font-size:18px;"
       "font-weight:bold;color:#ffffff\"><a id=\"cl1\" href=\"#\" style=\"line-height:43px;display:block;color:#ffffff;"
       "text-decoration:none\">3. Complete</a></td></tr></table>"},
      // Line breaks before the tables of a cell holding more than two of them take their lines.
      {"line breaks before a cell's tables", "body{margin:0;font:18px Arial}",
       "<p id=\"c1\">Before</p><table cellspacing=\"0\" cellpadding=\"0\" width=\"100%\"><tr><td><br><br>"
       "<table style=\"margin:0 auto\" cellpadding=\"0\" cellspacing=\"0\" width=\"80%\"><tr><td id=\"c2\">User"
       "</td><td>Sign up now</td></tr></table><table style=\"margin:0 auto\" cellpadding=\"0\" cellspacing=\"0\" "
       "width=\"80%\"><tr><td id=\"c3\">Second text</td></tr></table><table cellpadding=\"10\" cellspacing=\"0\" "
       "width=\"100%\"><tr><td id=\"c4\">Third text</td></tr></table></td></tr></table>"},
      // A rule that reaches a cell's paragraph through the table, its row or a block around it
      // outweighs the paragraph's own class though it gives the default size: the cell's copy
      // laid out on its own keeps the winner's value.
      {"descendant rules through a table beat an element's class",
       "body{margin:0;font:16px Arial} p{margin:0} .big{font-size:28px;font-weight:bold} .x p{font-size:16px} "
       ".y td p{font-size:16px;font-weight:normal} tr.z p{font-size:16px} .w p{font-size:16px}",
       "<table class=\"x\"><tr><td><p class=\"big\" id=\"c1\">Heading one</p></td><td id=\"c2\">Side</td></tr>"
       "</table><table class=\"y\" width=\"100%\"><tr><td><p class=\"big\" id=\"c3\">Heading two</p></td></tr>"
       "</table><table><tr class=\"z\"><td><p class=\"big\" id=\"c4\">Heading three</p></td></tr></table><div "
       "class=\"w\"><table><tr><td><p class=\"big\" id=\"c5\">Heading four</p></td></tr></table></div>"
       "<table><tr><td><p class=\"big\" id=\"c6\">Own class alone</p></td></tr></table>"},
      // A rule's border spacing, 0 too, outweighs the cellspacing attribute, in nested tables as
      // well; collapsed borders have none.
      {"border spacing of a rule over the attribute",
       "body{margin:0;font:16px Arial} table{border-spacing:0} td{padding:0} .s{border-spacing:6px 3px}",
       "<table><tr><td id=\"cl1\">No spacing</td></tr></table><table cellspacing=\"10\"><tr><td id=\"cl2\">"
       "Rule over attribute</td></tr></table><table class=\"s\" cellspacing=\"0\"><tr><td id=\"cl3\">Class "
       "spacing</td></tr></table><table width=\"500\"><tr><td style=\"padding:10px\"><table width=\"100%\"><tr>"
       "<td id=\"cl4\">Nested one</td><td id=\"cl5\">Beside</td></tr></table></td><td>y</td></tr></table>"
       "<table style=\"border-collapse:collapse\" cellspacing=\"8\"><tr><td id=\"cl6\">Collapsed</td><td>z</td>"
       "</tr></table><table class=\"s\" style=\"border-spacing:initial\" cellspacing=\"10\"><tr><td id=\"cl7\">"
       "Initial spacing</td><td>w</td></tr></table>"},
      // A one-cell table's spacing stands between its border and its cell on every side, once:
      // from the attribute, a rule or both, around text or blocks, beside the table's and the
      // cell's borders, in a table of a percentage width and around a nested one-cell table.
      {"spacing around the cell of a one-cell table", "body{margin:0;font:16px Arial} p{margin:0} .r{border-spacing:9px}",
       "<table cellspacing=\"0\"><tr><td id=\"c1\">Spacing none</td></tr></table><table cellspacing=\"4\" "
       "cellpadding=\"5\"><tr><td id=\"c2\">Spacing four padded</td></tr></table><table cellspacing=\"9\" "
       "style=\"border-spacing:9px\"><tr><td id=\"c3\">Spacing nine both</td></tr></table><table class=\"r\">"
       "<tr><td id=\"c4\">Spacing of a rule</td></tr></table><table cellspacing=\"9\"><tr><td><p id=\"c5\">"
       "Paragraph in the cell</p><div id=\"c6\">Block below it</div></td></tr></table><table cellspacing=\"9\" "
       "border=\"1\"><tr><td id=\"c7\">Border attribute</td></tr></table><table cellspacing=\"4\" "
       "style=\"border:2px solid #000\"><tr><td id=\"c8\" style=\"border:1px solid red;padding:3px\">Both "
       "bordered</td></tr></table><div style=\"width:600px\"><table cellspacing=\"9\" width=\"50%\" "
       "bgcolor=\"#eeeeee\"><tr><td id=\"c9\">Half of the wrapper</td></tr></table></div><table "
       "cellspacing=\"6\"><tr><td><table cellspacing=\"9\"><tr><td id=\"c10\">Nested in spacing</td></tr>"
       "</table></td></tr></table><table cellspacing=\"6\" width=\"100%\"><tr><td><table cellspacing=\"0\">"
       "<tr><td id=\"c11\">Nested without</td></tr></table></td></tr></table><p id=\"c12\">After the tables</p>"},
      // Blocks shown as table cells by a width query stand side by side in one row of the
      // anonymous table around them, each as wide as declared, inside their parent's box; a lone
      // cell's table shrinks to its text, which centring inside it does not move. Two tables of
      // cells of one shape keep their own column widths.
      {"table cell columns of a width query",
       "body{margin:0;font:16px Arial} p{margin:0} .col{display:block} @media only screen and (min-width:640px) "
       "{ .col{display:table-cell;vertical-align:top} .sec .s6{width:300px !important;max-width:300px !important} } "
       "@media only screen and (max-width:639px) { .col{display:block !important} }",
       "<div class=\"sec\"><div style=\"max-width:600px;width:100%;margin-left:auto;margin-right:auto\">"
       "<div class=\"col s6\"><table width=\"100%\" cellpadding=\"0\" cellspacing=\"0\"><tr><td "
       "style=\"padding:10px 20px 10px 40px\"><p id=\"c1\">When</p><p id=\"c2\">Wed 9 Oct</p></td></tr></table>"
       "</div><div class=\"col s6\"><table width=\"100%\" cellpadding=\"0\" cellspacing=\"0\"><tr><td "
       "style=\"padding:10px 40px 10px 20px\"><p id=\"c3\">Where</p><p id=\"c4\">LX Factory</p></td></tr>"
       "</table></div></div></div><p id=\"c5\">Between</p><div><div class=\"col\" style=\"width:300px\" "
       "id=\"c6\">Plain left</div><div class=\"col\" style=\"width:300px\" id=\"c7\">Plain right</div></div>"
       "<div style=\"padding:10px;background:#eee\"><div class=\"col\" id=\"c8\">Auto left</div>\n<div "
       "class=\"col\" id=\"c9\">Auto right</div></div><p id=\"c10\">After</p><div style=\"text-align:center\">"
       "<div class=\"col\" id=\"c11\">A lone cell in centred text</div></div><div style=\"display:table\"><div "
       "style=\"display:table-cell;width:100px\" id=\"c12\">Narrow</div><div style=\"display:table-cell\" "
       "id=\"c13\">Next</div></div><div style=\"display:table\"><div style=\"display:table-cell;width:250px\" "
       "id=\"c14\">Wide</div><div style=\"display:table-cell\" id=\"c15\">Beside</div></div>"},
      // An em of a margin or padding is the element's own font size, inherited or declared in a
      // later rule; the default 1em margins of paragraphs and lists follow a declared size too.
      {"ems of box sides in the element's font size",
       "body{margin:0;font:16px Arial} .lt p{margin:1em 0} .b{padding:0.5em 1em;margin:0;font-size:20px} "
       ".s{font-size:12px}",
       "<div style=\"height:10px\"></div><div class=\"lt\" style=\"font-size:15px\"><p id=\"c1\">Hello,</p>"
       "<p id=\"c2\">Our twelfth</p></div><p class=\"b\" id=\"c3\">Padded in ems</p><p id=\"c4\" "
       "style=\"font-size:10px\">Small paragraph</p><p id=\"c5\" style=\"font-size:10px\">Second small</p>"
       "<p class=\"s\" id=\"c6\">Small by a class</p><ul style=\"font-size:24px\"><li id=\"c7\">Large list</li>"
       "</ul><p id=\"c8\">Plain after</p><table cellpadding=\"0\" cellspacing=\"0\"><tr><td class=\"lt\" "
       "style=\"font-size:15px\"><p id=\"c9\">In a cell</p><p id=\"c10\">Next in the cell</p></td></tr>"
       "</table><p style=\"font-size:10px;margin:1em 0;padding-left:2em\" id=\"c11\">Ems in the style attribute</p>"
       "<p id=\"c12\">Last</p>"},
      // A table declared narrower than the row of pictures in its cell grows to that row; a
      // centred one keeps the middle of its declared box, a plain one its left edge.
      {"declared table grows to the pictures in its cell", "body{margin:0;font:16px Arial}",
       [] {
         std::string body;
         for (const char* side : {"C", "L"}) {
           std::string pictures, labels;
           for (const char* label : {"Alpha", "Beta", "Gamma", "Delta"}) {
             pictures += "<td style=\"text-align:left\"><img width=\"83\" height=\"69\" src=\"https://img.invalid/" +
                         std::string(label) + ".gif\"></td>";
             labels += "<td id=\"cl" + std::string(side) + label + "\">" + label + (side[0] == 'C' ? " mid" : " left") + "</td>";
           }
           body += std::string("<table ") + (side[0] == 'C' ? "style=\"margin:0 auto\" " : "") +
                   "cellspacing=\"0\" cellpadding=\"10\" width=\"280\"><tr><td style=\"padding:40px 0\"><table "
                   "cellspacing=\"0\" cellpadding=\"0\" width=\"100%\"><tr>" +
                   pictures + "</tr><tr>" + labels + "</tr></table></td></tr></table>";
         }
         return body;
       }()},
      // An attribute written twice keeps its first value: the cell is aligned right by its first
      // class and not enlarged by the second; the first style attribute stands.
      {"attribute written twice", "body{margin:0;font:16px Arial} .r{text-align:right} .big{font-size:30px}",
       "<table width=\"100%\" cellpadding=\"0\" cellspacing=\"0\"><tr><td class=\"r\" class=\"big\" id=\"c1\">Right "
       "aligned amount</td></tr></table><div style=\"color:red\" style=\"margin-left:100px\" id=\"c2\">First style "
       "only</div>"},
      // Margins and paddings in em take the element's own font size, also one a later rule sets.
      {"em box lengths at the element's size",
       "body{margin:0;font:16px Arial} p{margin:.4em 0 1.1875em;font-size:16px} p.sub{font-size:13px} "
       "div.pad{padding:1em 0 1em 2em;font-size:20px} div.before{margin-left:3em;font-size:10px}",
       "<p class=\"sub\" id=\"c1\">Small paragraph one</p><p class=\"sub\" id=\"c2\">Small paragraph two</p><div "
       "class=\"pad\" id=\"c3\">Padded in em</div><div class=\"before\" id=\"c4\">Margin before the size</div><p "
       "style=\"font-size:10px;margin:3em 0 0 2em\" id=\"c5\">Inline em margins</p>"},
      // A border spacing of 0 in CSS holds: the cells get none of the default 2 px around them.
      {"border spacing 0 in CSS", "body{margin:0;font:16px Arial}",
       "<table role=\"presentation\" style=\"width:100%;border:none;border-spacing:0\"><tr><td style=\"padding:0\" "
       "id=\"c1\">Outer cell</td></tr></table><table style=\"border-spacing:0\"><tr><td style=\"padding:0\" "
       "id=\"c2\">First of two</td><td style=\"padding:0\" id=\"c3\">Second cell</td></tr></table><table><tr><td "
       "style=\"padding:0\" id=\"c4\">Default spacing</td></tr></table>"},
      // A rule of a set height without borders is a bar of that height, at the top level and in a
      // cell: its margins make the rest of the space.
      {"rule of a set height", "body{margin:0;font:16px Arial} p{margin:0}",
       [] {
         const auto rules = [](const std::string& AId) {
           return "<hr style=\"height:1px;border:0;background:#e5e7eb;margin:28px 0 18px\"><p id=\"c" + AId +
                  "1\">After the bar " + AId + "</p><hr style=\"height:2px;border:0;background-color:#333;margin:10px "
                  "0\"><p id=\"c" + AId + "2\">After the thicker bar " + AId + "</p>";
         };
         return "<p>Before</p>" + rules("a") + "<table width=\"100%\" cellpadding=\"0\" cellspacing=\"0\"><tr><td><p>In "
                "a cell</p>" + rules("b") + "</td></tr></table>";
       }()},
      // A plain rule is a 2 px box in its border with half an em above and below, collapsing with
      // the margins around it; its legacy size is its border (with colour or noshade) or its height;
      // without its border it is an empty box; after a floated table as wide as its cell it
      // stands at the float's foot, its top margin taken up.
      {"default rule box", "body{margin:0;font:16px Arial} p{margin:0} p.m{margin:16px 0}",
       "<p>Start</p><hr><p id=\"c1\">After a plain rule</p><hr color=\"red\" width=\"50%\" size=\"3\" "
       "align=\"left\"><p id=\"c2\">After a coloured rule</p><hr noshade><p id=\"c3\">After noshade</p><hr "
       "size=\"1\"><p id=\"c4\">After size one</p><hr size=\"6\"><p id=\"c5\">After size six</p><hr style=\""
       "border:0\"><p id=\"c6\">After a borderless rule</p><p class=\"m\" id=\"c7\">Paragraph above</p><hr><p "
       "class=\"m\" id=\"c8\">Paragraph below</p><hr style=\"border:none;border-top:1px solid #ccc\"><p id=\"c9\">"
       "After a top border</p><div style=\"font-size:24px\"><hr><p id=\"c10\">After a rule in a larger font</p>"
       "</div><table width=\"100%\" cellpadding=\"0\" cellspacing=\"0\"><tr><td><p>In a cell</p><hr><p id=\""
       "c11\">After the rule in a cell</p></td></tr></table><table style=\"border-collapse:collapse;width:580px\"><tr>"
       "<td style=\"padding:0\"><center>Centred</center><table align=\"left\" style=\"width:100%;border-collapse:"
       "collapse\"><tr><td style=\"padding:0 16px 16px\"><p id=\"c12\">Floated above</p></td></tr></table><hr><table "
       "align=\"left\" style=\"width:100%;border-collapse:collapse\"><tr><td style=\"padding:0 16px 16px\"><p "
       "id=\"c13\">Floated below</p></td></tr></table></td></tr></table>"},
      // An inline block alone on a line of a taller strut sits on the line's baseline, and the line
      // is as tall as the strut; padding counts into the block.
      {"lone inline block on the strut", "body{margin:0;font-family:Arial} p{margin:0}",
       "<div style=\"font-size:15px;line-height:20px\"><span id=\"c1\" style=\"display:inline-block;font-size:"
       "12px;line-height:14px\">Lone label</span></div><p id=\"c2\">After the first</p><div style=\"font-size:16px;"
       "line-height:24px\"><span id=\"c3\" style=\"display:inline-block;font-size:11px;line-height:13px;"
       "background:#eee\">Small pill</span></div><p id=\"c4\">After the second</p><div style=\"font-size:16px\">"
       "<span id=\"c5\" style=\"display:inline-block;font-size:12px;line-height:14px\">Normal line</span></div><p "
       "id=\"c6\">After the third</p><div style=\"font-size:14px;line-height:20px\"><span id=\"c7\" style=\""
       "display:inline-block;font-size:12px;line-height:14px;padding:2px 6px\">Padded</span></div><p style=\""
       "margin-top:16px\" id=\"c8\">After the fourth</p>"},
      // A cell's bottom border adds nothing to its width: the columns of set widths keep them.
      {"cells bordered at the bottom", "body{margin:0;font:16px Arial} td{border-bottom:1px solid #eee}",
       "<table width=\"600\" cellspacing=\"0\" cellpadding=\"0\"><tr><td width=\"20\"></td><td width=\"225\" "
       "id=\"c1\">Item</td><td width=\"20\"></td><td id=\"c2\">Qty</td><td width=\"20\"></td><td width=\"60\" "
       "id=\"c3\">Total</td><td width=\"20\"></td></tr></table>"},
      // A label in an inline block with letter spacing keeps the spacing after its last letter:
      // it stays on one line, and the heading under it where it belongs.
      {"spaced label in an inline block", "body{margin:0;font-family:Arial}",
       "<div style=\"font-size:15px;line-height:20px\"><span id=\"c1\" style=\"display:inline-block;padding:4px 10px;"
       "background-color:#dc2626;color:#fff;font-size:12px;line-height:14px;font-weight:bold;text-transform:"
       "uppercase;letter-spacing:0.5px\">Security alert</span><h1 id=\"c2\" style=\"margin:14px 0 10px;font-size:"
       "24px;line-height:30px\">Under the label</h1></div>"},
      // A centre element centres its tables only by its own alignment: a rule's text-align, even
      // center, places the lines alone, and auto margins of a full-width wrapper centre nothing
      // (a responsive framework's button and its float-center class).
      {"centre element restyled by a rule", "body{margin:0;font:16px Arial} table{border-collapse:collapse} "
       "td,th{padding:0;text-align:left} center.r{width:100%;margin:0 auto;text-align:center} "
       "table.float-center{margin:0 auto} table.button{width:auto;margin:0} "
       "table.button table td a{display:inline-block;padding:8px 16px;background:#2199e8}",
       "<table style=\"width:600px\"><tr><th><table style=\"width:100%\"><tr><th><center class=\"r\"><table "
       "class=\"button float-center\"><tr><td><table><tr><td><a id=\"c1\" href=\"#\">Left in a restyled centre</a>"
       "</td></tr></table></td></tr></table></center></th></tr></table></th></tr></table>"
       "<center class=\"r\"><table><tr><td id=\"c2\">Table in a restyled centre</td></tr></table></center>"
       "<center><table><tr><td id=\"c3\">Table in a plain centre</td></tr></table></center>"
       "<center style=\"text-align:left\"><table><tr><td id=\"c4\">Table in a left centre</td></tr></table></center>"
       "<table style=\"width:600px\"><tr><th><center class=\"r\"><table class=\"float-center\"><tr><td id=\"c5\">"
       "Centred by its margins</td></tr></table></center></th></tr></table>"},
      // A rule between the tables of a cell keeps its margins and line when a table of two
      // columns follows it.
      {"rule between the tables of a cell", "body{margin:0;font:16px Arial} table{border-collapse:collapse} "
       "th{padding:0 8px 16px;text-align:left;width:274px} p{margin:0} hr{max-width:580px;height:0;border:0;"
       "border-bottom:1px solid #cacaca;margin:20px auto}",
       "<table style=\"width:580px\"><tr><td><table style=\"width:100%\"><tr><th><table><tr><th><p id=\"c1\">Row "
       "above the rule</p></th></tr></table></th></tr></table><hr><table style=\"width:100%\"><tr><th><table><tr>"
       "<th><p id=\"c2\">Left half</p></th></tr></table></th><th><table><tr><th><p id=\"c3\">Right half</p></th>"
       "</tr></table></th></tr></table></td></tr></table><p id=\"c3\">Under the table</p>"},
      // A button table's margins from a style sheet stay inside the cell that holds it.
      {"button table margins in its cell", "body{margin:0;font:16px Arial} table{border-collapse:collapse} "
       "td,th{padding:0;text-align:left} table.button{margin:0 0 16px 0}",
       "<table style=\"width:600px\"><tr><td><table class=\"button\"><tr><td><table><tr><td><a id=\"c1\" href=\"#\" "
       "style=\"display:inline-block;padding:8px 16px;background:#29e\">Class margin</a></td></tr></table></td></tr>"
       "</table></td></tr></table><p id=\"c2\" style=\"margin:0\">After the first</p>"
       "<table style=\"width:600px\"><tr><th style=\"padding-bottom:16px\"><table style=\"width:100%\"><tr><th>"
       "<center><table class=\"button\"><tr><td><table><tr><td><a id=\"c3\" href=\"#\" style=\"display:inline-block;"
       "padding:8px 16px;background:#29e\">In a centre</a></td></tr></table></td></tr></table></center></th></tr>"
       "</table></th></tr></table><p id=\"c4\" style=\"margin:0\">After the second</p>"},
      // A div of a set height in a row whose cell has font-size 0 keeps its height (a builder's
      // spacer holding a hair space).
      {"set-height spacer in a cell of font size 0", "body{margin:0;font:16px Arial} table,td{border-collapse:collapse}",
       "<table border=\"0\" cellpadding=\"0\" cellspacing=\"0\" width=\"100%\"><tr><td style=\"font-size:0px;"
       "padding:10px 25px\"><div id=\"c1\" style=\"font-size:14px\">Above the spacer</div></td></tr>"
       "<tr><td style=\"font-size:0px\"><div style=\"height:10px;line-height:10px\">&#8202;</div></td></tr>"
       "<tr><td align=\"center\" style=\"font-size:0px;padding:10px 25px\"><div id=\"c2\" style=\"font-size:14px\">"
       "Below the spacer</div></td></tr><tr><td style=\"font-size:0px\"><div style=\"height:30px;"
       "line-height:30px\">&#8202;</div></td></tr><tr><td style=\"font-size:0px;padding:10px 25px\"><div id=\"c3\" "
       "style=\"font-size:14px\">Below the tall spacer</div></td></tr></table>"},
      // Newsletter columns: tables of align="left", width 100% and a max-width float side by side
      // at that max-width, also when each holds a heading and a paragraph; a centred padded cell
      // of such a table keeps its paragraphs' margins (its blocks float only as the table).
      {"full-width floated tables under a max-width", "body{margin:0;font:16px Arial} p{margin:10px 0} "
       "h4{margin:0;font-size:18px} .c{padding:0 18px 9px}",
       "<table width=\"600\" cellpadding=\"0\" cellspacing=\"0\"><tr><td><table align=\"left\" width=\"100%\" "
       "style=\"max-width:390px\" cellpadding=\"0\" cellspacing=\"0\"><tr><td class=\"c\" id=\"c1\">Preheader "
       "text</td></tr></table><table align=\"left\" width=\"100%\" style=\"max-width:210px\" cellpadding=\"0\" "
       "cellspacing=\"0\"><tr><td class=\"c\" id=\"c2\">View in browser</td></tr></table></td></tr></table>"
       "<table width=\"600\" cellpadding=\"0\" cellspacing=\"0\"><tr><td><table align=\"left\" width=\"100%\" "
       "style=\"max-width:300px\" cellpadding=\"0\" cellspacing=\"0\"><tr><td class=\"c\"><h4 id=\"c3\">Left "
       "heading</h4><p id=\"c4\">Left paragraph</p></td></tr></table><table align=\"left\" width=\"100%\" "
       "style=\"max-width:300px\" cellpadding=\"0\" cellspacing=\"0\"><tr><td class=\"c\"><h4 id=\"c5\">Right "
       "heading</h4><p id=\"c6\">Right paragraph</p></td></tr></table></td></tr></table>"
       "<table width=\"600\" cellpadding=\"0\" cellspacing=\"0\"><tr><td><table align=\"left\" width=\"100%\" "
       "style=\"max-width:100%;min-width:100%\" cellpadding=\"0\" cellspacing=\"0\"><tr><td class=\"c\" "
       "style=\"text-align:center\"><h4 id=\"c7\">Centred heading</h4><p id=\"c8\">Centred paragraph</p></td>"
       "</tr></table></td></tr></table><p id=\"c9\">After the columns</p>"},
      // Builder columns: spacer blocks of a set height around three or more block tables in a
      // padded cell keep their height.
      {"spacer blocks beside the tables of a cell", "body{margin:0;font:16px Arial} p{margin:0}",
       [] {
         const std::string spacer = "<div style=\"height:50px;line-height:50px;font-size:1px\"> </div>";
         std::string body = "<table width=\"600\" cellpadding=\"0\" cellspacing=\"0\"><tr><td "
                            "style=\"padding-left:40px\">" + spacer;
         for (int i = 1; i <= 3; ++i)
           body += "<table width=\"100%\" cellpadding=\"0\" cellspacing=\"0\"><tr><td style=\"padding-top:10px\">"
                   "<div style=\"color:#333;line-height:120%\"><p id=\"c" +
                   std::to_string(i) + "\">Block table " + std::to_string(i) + "</p></div></td></tr></table>";
         return body + spacer + "</td></tr></table><p id=\"c9\">After the spacers</p>";
       }()},
      // A list of zero vertical margins in a cell keeps its indent; a negative margin on a list
      // or on the block around it pulls the items back.
      {"list indents and negative list margins", "body{margin:0 0 0 40px;font:15px Arial} p{margin:0}",
       "<table width=\"600\" cellpadding=\"0\" cellspacing=\"0\"><tr><td style=\"padding-left:40px\"><ul "
       "style=\"margin-top:0;margin-bottom:0\"><li id=\"c1\">Padded cell item</li><li id=\"c2\">Second item</li>"
       "</ul></td></tr></table><table width=\"600\" cellpadding=\"0\" cellspacing=\"0\"><tr><td><ul style=\"margin:0\">"
       "<li id=\"c3\">Plain cell item</li></ul></td></tr></table><div style=\"margin-left:-20px\"><ul "
       "style=\"margin:0\"><li id=\"c4\">Pulled back by its block</li></ul></div><ul style=\"margin:0 0 0 -20px\">"
       "<li id=\"c5\">Pulled back by its list</li></ul><div style=\"margin-left:-20px\"><p id=\"c6\">Two "
       "paragraphs</p><p id=\"c7\">The second of them</p></div>"},
      // Builder buttons: a link of display:inline-block whose label is a padded inline-block span
      // (line-height on the inner span) is as wide and tall as the span makes it, left, centred
      // or without alignment in its cell.
      {"button label in a padded span", "body{margin:0;font:16px Arial}",
       [] {
         std::string body;
         int id = 1;
         // Ids "cl": the label's line is the inner span's 32 px; the text after checks the height.
         for (const auto& [align, label] : {std::pair{"left", "Left label"}, {"center", "Centred label"}, {"", "Plain label"}}) {
           const std::string a = align;
           body += "<table width=\"600\" cellpadding=\"0\" cellspacing=\"0\"><tr><td style=\"padding-top:20px" +
                   (a.empty() ? std::string() : ";text-align:" + a) + "\"><div" +
                   (a.empty() ? std::string() : " align=\"" + a + "\"") +
                   "><a href=\"#\" style=\"background-color:#ffb86b;color:#2d1e5f;display:inline-block;"
                   "padding-top:8px;padding-bottom:8px;text-align:center;text-decoration:none\"><span "
                   "style=\"padding-left:30px;padding-right:30px;display:inline-block\"><span id=\"cl" +
                   std::to_string(id++) + "\" style=\"line-height:32px\">" + label +
                   "</span></span></a></div></td></tr></table>";
         }
         return body + "<p id=\"c9\">After the buttons</p>";
       }()},
      // Divider cells: a cell or table drawing only a top or bottom border is as tall as that
      // border and its (1 px or empty) line, not twice the border.
      {"dividers of one border side", "body{margin:0;font:16px Arial} p{margin:0}",
       "<p id=\"c1\">Before</p><table width=\"600\" cellpadding=\"0\" cellspacing=\"0\"><tr><td "
       "style=\"font-size:1px;line-height:1px;border-top:10px solid #111\">&nbsp;</td></tr></table><p id=\"c2\">"
       "Under a top border</p><table width=\"600\" cellpadding=\"0\" cellspacing=\"0\"><tr><td "
       "style=\"border-top:10px solid #111\"></td></tr></table><p id=\"c3\">Under an empty cell</p><table "
       "width=\"600\" cellpadding=\"0\" cellspacing=\"0\"><tr><td style=\"font-size:1px;line-height:1px;"
       "border-bottom:10px solid #111\">&nbsp;</td></tr></table><p id=\"c4\">Under a bottom border</p><table "
       "width=\"600\" cellpadding=\"0\" cellspacing=\"0\"><tr><td><div align=\"center\"><table width=\"100%\" "
       "cellpadding=\"0\" cellspacing=\"0\"><tr><td style=\"font-size:1px;line-height:1px;border-top:2px solid "
       "#111\"><span> </span></td></tr></table></div></td></tr></table><p id=\"c5\">Under a builder divider</p>"
       "<table width=\"600\" cellpadding=\"0\" cellspacing=\"0\" style=\"border-top:10px solid #111\"><tr><td "
       "style=\"font-size:1px;line-height:1px\">&nbsp;</td></tr></table><p id=\"c6\">Under a table border</p>"},
      // Follow links: tables of align="left" and no width in a centred table of no width shrink
      // to their content and stand side by side, the centred table as wide as the three.
      {"floated tables of no width in a centred table", "body{margin:0;font:16px Arial} "
       "table{border-collapse:collapse} .f td{padding:0 10px}",
       "<table width=\"600\" cellpadding=\"0\" cellspacing=\"0\"><tr><td align=\"center\"><table align=\"center\" "
       "cellpadding=\"0\" cellspacing=\"0\"><tr><td><table class=\"f\" align=\"left\" cellpadding=\"0\" "
       "cellspacing=\"0\"><tr><td id=\"c1\">Face</td></tr></table><table class=\"f\" align=\"left\" cellpadding=\"0\" "
       "cellspacing=\"0\"><tr><td id=\"c2\">Insta</td></tr></table><table class=\"f\" align=\"left\" cellpadding=\"0\" "
       "cellspacing=\"0\"><tr><td id=\"c3\">Web</td></tr></table></td></tr></table></td></tr></table><p id=\"c4\">"
       "After the links</p>"},
      // A centred wrapper laid out in a nested page (a cell's, a padded box's) knows that page's
      // width: a table floated alone in it stood centred (-150 px) or at the page's edge (+100),
      // a share table under a padded parent stood centred in the wrapper (+150).
      {"tables in a centred wrapper of a nested page", "body{margin:0;font:16px Arial} p{margin:0}",
       [] {
         const auto cell = [](const std::string& ATable) {
           return "<table width=\"100%\" cellpadding=\"0\" cellspacing=\"0\"><tr><td><div style=\"max-width:600px;"
                  "margin:0 auto\">" + ATable + "</div></td></tr></table><p>Between</p>";
         };
         const auto padded = [](const std::string& APadding, const std::string& ATable) {
           return "<div style=\"padding:" + APadding + "\"><div style=\"width:600px;margin:0 auto\">" + ATable +
                  "</div></div><p>Between</p>";
         };
         const auto table = [](const std::string& AAttributes, const std::string& AId, const std::string& AText) {
           return "<table " + AAttributes + "><tr><td id=\"" + AId + "\">" + AText + "</td></tr></table>";
         };
         const std::string tight = " cellpadding=\"0\" cellspacing=\"0\"";
         return cell(table("width=\"300\" align=\"right\"" + tight, "c1", "Floated right alone")) +
                cell(table("width=\"300\" align=\"left\"" + tight, "c2", "Floated left alone")) +
                cell(table("width=\"300\" align=\"right\"", "c3", "Spaced float alone")) +
                cell(table("width=\"50%\" align=\"right\"" + tight, "c4", "Floated share alone")) +
                cell(table("width=\"300\" style=\"float:right\"" + tight, "c5", "Floated by style")) +
                padded("0 20px", table("width=\"50%\"" + tight, "c6", "Share under a padded parent")) +
                padded("0 40px 0 10px", table("width=\"50%\"" + tight, "c7", "Uneven padded parent")) +
                padded("0 20px", table("width=\"300\" align=\"right\"" + tight, "c8", "Float under a padded parent") +
                                     "<p id=\"c9\">Text beside the float wraps and shows how wide its lines are</p>"
                                     "<div style=\"clear:both\"></div>");
       }()},
      // A capped wrapper with an auto margin in a cell of no align is placed by that margin inside
      // the cell: the cell's box had taken the wrapper's cap and stood at the cell's start (-100 px).
      {"capped wrappers with auto margins in a plain cell", "body{margin:0;font:16px Arial} p{margin:0}",
       [] {
         const auto cell = [](const std::string& ACell, const std::string& AWrapper, const std::string& AInside) {
           return "<table width=\"100%\" cellpadding=\"0\" cellspacing=\"0\"><tr><td" + ACell + "><div style=\"" +
                  AWrapper + "\">" + AInside + "</div></td></tr></table><p>Between</p>";
         };
         const auto table = [](const std::string& AWidth, const std::string& AId, const std::string& AText) {
           return "<table width=\"" + AWidth + "\" cellpadding=\"0\" cellspacing=\"0\"><tr><td id=\"" + AId + "\">" +
                  AText + "</td></tr></table>";
         };
         const std::string centred = "max-width:600px;margin:0 auto";
         return cell("", centred, table("100%", "c1", "Full table")) + cell("", centred, table("80%", "c2", "Most of it")) +
                cell("", "width:100%;" + centred, table("100%", "c3", "Wide and capped")) +
                cell("", centred, "<p id=\"c4\">Words first</p>" + table("100%", "c5", "Then a table")) +
                cell("", centred, "<div style=\"max-width:400px;margin:0 auto\">" + table("100%", "c6", "Two wrappers") +
                                      "</div>") +
                cell(" style=\"padding:10px\"", centred + ";background:#eee", table("100%", "c7", "Filled wrapper")) +
                cell("", "max-width:600px;margin:0 0 0 auto", table("100%", "c8", "Pushed wrapper")) +
                cell(" align=\"center\"", centred, table("50%", "c9", "Centred cell share"));
       }()},
      // A table's own auto side margin places it in a center element or an aligned box: the legacy
      // centring applies only to a table with neither side auto (it stood centred, -250 px).
      {"own auto margins of tables under a legacy centring", "body{margin:0;font:16px Arial} p{margin:0}",
       [] {
         const auto table = [](const std::string& AStyle, const std::string& AAttributes, const std::string& AId,
                               const std::string& AText) {
           return "<table style=\"" + AStyle + "\" width=\"300\"" + AAttributes + "><tr><td id=\"" + AId + "\">" +
                  AText + "</td></tr></table>";
         };
         const auto cell = [](const std::string& AInside) {
           return "<table width=\"100%\" cellpadding=\"0\" cellspacing=\"0\"><tr><td align=\"center\">" + AInside +
                  "</td></tr></table>";
         };
         const std::string tight = " cellpadding=\"0\" cellspacing=\"0\"";
         return "<center>" + table("margin-left:auto;margin-right:0", tight, "c1", "Pushed in center") + "</center>" +
                "<center style=\"width:600px\">" + table("margin-left:auto", tight, "c2", "Pushed in a wide center") +
                "</center><center>" + table("margin-left:auto", "", "c3", "Spaced and pushed") + "</center>" +
                "<center>" + table("margin:0 auto 0 0", tight, "c4", "Right side auto") + "</center>" +
                "<div align=\"center\">" + table("margin-left:auto;margin-right:0", tight, "c5", "In an aligned div") +
                "</div>" + cell(table("margin-left:auto;margin-right:0", tight, "c6", "In an aligned cell")) +
                cell(table("margin-right:auto;margin-left:0", tight, "c7", "Start in an aligned cell")) +
                "<center>" + table("", tight, "c8", "Plain in center") + "</center>" +
                "<center>" + table("margin:0 auto", tight, "c9", "Both auto in center") + "</center>";
       }()},
      // An absolute box inside a padded box of no position of its own stands in the positioned box
      // further out: it stood from the padded box's content box, its padding and border further in.
      {"absolute boxes leave a padded box that is not positioned",
       "body{margin:0;font:16px Arial} p{margin:0} .pad{padding:15px;border:3px solid #333;background:#eee}",
       "<p>Top</p><div style=\"position:relative;padding:12px 8px;border:2px solid red;margin:10px\"><p>First</p>"
       "<div class=\"pad\"><p>Inside padded</p><div class=\"pad\" style=\"margin:6px\"><p>Deeper</p><div id=\"c1\" "
       "style=\"position:absolute;top:5px;right:10px\">Right top</div></div><div id=\"c2\" "
       "style=\"position:absolute;left:20%;top:80px\">Percent left</div></div></div><div class=\"pad\" "
       "style=\"margin:20px\"><p>In the page</p><div id=\"c3\" style=\"position:absolute;left:300px;top:10px\">"
       "From the viewport</div></div><p id=\"c4\">After</p>"},
      // An absolute box inside inline content leaves its line whole, and one inside a positioned
      // inline element stands in that element's first line box: the line was cut in two at the box,
      // and the box stood from the side of the page.
      {"absolute boxes inside inline content and positioned inline elements",
       "body{margin:0;font:16px Arial} p{margin:0}",
       "<p>Top</p><div style=\"position:relative\"><p id=\"c1\">Line with <span id=\"c2\" "
       "style=\"position:absolute;top:20px;left:5px\">abs in p</span> tail</p></div><p id=\"c3\" "
       "style=\"margin-top:60px\">After</p><div style=\"position:relative;margin-left:50px\"><p id=\"c4\">Line "
       "two <span style=\"position:relative;padding-left:10px\">rel span <span id=\"c5\" "
       "style=\"position:absolute;top:20px;left:5px\">abs in span</span></span> tail</p></div><p id=\"c6\" "
       "style=\"margin-top:60px\">After two</p><ul><li id=\"c7\">Item <span style=\"position:relative\">rel <span "
       "id=\"c8\" style=\"position:absolute;left:0;top:18px\">under rel</span></span> end</li></ul><p id=\"c9\">"
       "After the list</p><div style=\"position:relative\">Text before <div id=\"c10\" "
       "style=\"position:absolute;top:30px;left:40px\">abs div</div> text after</div><p id=\"c11\">Next</p><div "
       "id=\"c12\">Plain <span style=\"position:absolute\">Static</span> tail words</div><p id=\"c13\">Last line</p>"},
      // An absolute box with no offset on a side stands there where the flow put it: an inline-level
      // one right after the text before it, a block-level one at the start of the line below, both
      // in the content box of the lines' box (padded, centred, or with nothing before them). They
      // stood at the start of the line, the padding left out.
      {"static places of absolute boxes amid inline content",
       "body{margin:0;font:16px Arial} p{margin:0} .pad{position:relative;padding:10px 20px;border:3px "
       "solid #888}",
       "<p>Top</p><div style=\"position:relative\"><p id=\"c1\">Text <span id=\"c2\" "
       "style=\"position:absolute\">Tag one</span> more</p></div><p>After one</p><div "
       "style=\"position:relative\"><p>Alpha <span id=\"c3\" style=\"position:absolute;top:40px\">Tag "
       "top</span> more</p></div><p>After two</p><p>After three</p><div style=\"position:relative\">Charlie "
       "<div id=\"c4\" style=\"position:absolute\">Block abs</div> more words</div><p>After four</p><div "
       "style=\"position:relative\">Delta <div id=\"c5\" "
       "style=\"position:absolute;display:inline-block\">Inline block</div> tail</div><p>After five</p><div "
       "class=\"pad\">Foxtrot <span id=\"c6\" style=\"position:absolute\">Padded tag</span> tail</div><div "
       "class=\"pad\">Golf <div id=\"c7\" style=\"position:absolute\">Padded block</div> tail</div><p>After "
       "seven</p><div style=\"position:relative;text-align:center\">Hotel <span id=\"c8\" "
       "style=\"position:absolute\">Centred tag</span> tail</div><div "
       "style=\"position:relative;text-align:center\">India <div id=\"c9\" "
       "style=\"position:absolute\">Centred block</div> tail</div><p>After nine</p><div class=\"pad\"><span "
       "id=\"c10\" style=\"position:absolute\">Leading tag</span>Start text</div><div class=\"pad\"><div "
       "id=\"c11\" style=\"position:absolute\">Leading block</div>Start of lines</div><p>After eleven</p>"
       "<div style=\"position:relative\"><b>Bold</b> <i>italic <span id=\"c12\" "
       "style=\"position:absolute\">Nested tag</span></i> tail</div><div "
       "style=\"position:relative;width:200px\">Some words that wrap onto a second line here <span "
       "id=\"c13\" style=\"position:absolute\">Wrapped</span> tail</div>"},
      // Absolute boxes inside positioned cells and inline elements stand in their padding box: the
      // cell's paddings (of cellpadding too) and borders lie around it, collapsed or not. A cell
      // of text runs set them in its lines, and the borders were taken as part of the box. Out of
      // the flow, such a box widens no cell, and wraps in the room right of its static place; the
      // box is the cell's however its content is aligned in it, down to the bottom of its row.
      {"absolute boxes in the padding box of positioned cells and bordered inline elements",
       "body{margin:0;font:16px Arial} p{margin:0} td{vertical-align:top}",
       "<p>Top</p><table cellspacing=\"0\" cellpadding=\"0\"><tr><td "
       "style=\"position:relative;width:300px\">Cell one<div id=\"c1\" "
       "style=\"position:absolute;top:5px;left:5px\">Abs one</div></td></tr></table><p id=\"c2\">After "
       "one</p><table cellspacing=\"4\" cellpadding=\"6\" border=\"1\"><tr><td "
       "style=\"position:relative;width:300px;height:50px\"><div>Cell two</div><div id=\"c3\" "
       "style=\"position:absolute;top:5px;left:5px\">Abs two</div><div id=\"c4\" "
       "style=\"position:absolute;top:5px;right:5px\">Abs right</div></td><td>x</td></tr></table><table "
       "cellspacing=\"0\"><tr><td style=\"position:relative;width:300px;height:50px;padding:10px;border:3px "
       "solid red\"><div>Cell three</div><span id=\"c5\" style=\"position:absolute;top:5px;left:5px\">Abs "
       "three</span></td></tr></table><table cellspacing=\"0\" cellpadding=\"8\" "
       "style=\"border-collapse:collapse\"><tr><td "
       "style=\"position:relative;width:300px;height:50px;border:4px solid\"><div>Cell four</div><span "
       "id=\"c6\" style=\"position:absolute;top:0;left:0\">Abs four</span></td><td style=\"border:2px "
       "solid\">x</td></tr></table><table cellspacing=\"2\" cellpadding=\"3\"><tr><td "
       "style=\"position:relative;width:300px\">Cell <span id=\"c7\" "
       "style=\"position:absolute;top:20px\">Abs five</span> more</td><td>x</td></tr></table><p "
       "id=\"c8\">After the tables</p><p style=\"margin:20px 0 0 40px\">Line <span "
       "style=\"position:relative;padding-left:10px;border:4px solid\">rel span <span id=\"c9\" "
       "style=\"position:absolute;top:20px;left:5px\">abs in span</span></span> tail</p><p id=\"c10\" "
       "style=\"margin-top:40px\">Last</p><table cellpadding=\"4\" cellspacing=\"2\"><tr><td "
       "style=\"position:relative\">Cell text <span id=\"c11\" style=\"position:absolute\">In cell</span> "
       "end</td><td id=\"c12\">Other cell</td></tr></table><table cellspacing=\"0\" cellpadding=\"0\"><tr><td "
       "style=\"position:relative;width:300px;height:60px;vertical-align:middle\">Cell middle<div id=\"c13\" "
       "style=\"position:absolute;top:5px;left:5px\">Abs middle</div></td></tr></table><table "
       "cellspacing=\"2\" cellpadding=\"3\"><tr><td style=\"position:relative;width:300px;height:60px\">Cell "
       "six<div id=\"c14\" style=\"position:absolute;bottom:2px;left:2px\">Abs bottom</div></td><td>x</td></tr>"
       "</table>"},
      // A negative bottom margin of a painted box's last child leaves through its bottom and joins
      // the margins after it, or, kept in by a padding, ends the box's content above the child's
      // bottom: both were dropped, and the next block stood lower by the margin.
      {"negative bottom margins of a painted box's last child", "body{margin:0;font:16px Arial} p{margin:0}",
       "<p>Top</p><div style=\"background:#eee\"><p style=\"margin-bottom:-10px\">Negative bottom</p></div><p "
       "id=\"c1\">After one</p><div style=\"background:#eee\"><p style=\"margin-bottom:-10px\">Again</p></div><p "
       "id=\"c2\" style=\"margin-top:20px\">After a positive one</p><div style=\"background:#ddd\"><div "
       "style=\"border:0 solid;padding:0\"><p style=\"margin:-8px 0 -12px\">Nested</p></div></div><p id=\"c3\" "
       "style=\"margin-top:5px\">After the nested one</p><div style=\"background:#eee;margin-bottom:15px\"><p "
       "style=\"margin-bottom:-25px\">Mixed</p></div><p id=\"c4\" style=\"margin-top:4px\">After the mixed one</p>"
       "<div style=\"background:#eee;padding-bottom:1px\"><p style=\"margin-bottom:-10px\">Padded</p></div><p "
       "id=\"c5\">After the padded one</p>"},
      // Collapsed, a column holds half of each border line beside it, the cell's own border widths
      // aside: a cell of 6 px borders asked 12 px, so each column stood 3 to 6 px further right and
      // a wrapping column lost 27 px of its line.
      {"collapsed columns hold half their border lines", "body{margin:0;font:16px Arial} p{margin:0} "
       "table{border-collapse:collapse} td{border:6px solid #333;padding:4px}",
       "<table><tr><td id=\"c1\">Auto</td><td id=\"c2\">table</td><td id=\"c3\">of</td><td id=\"c4\">many</td>"
       "<td id=\"c5\">cells</td></tr></table><p>Between</p><table width=\"500\"><tr><td>Short</td><td id=\"c6\">A "
       "much longer column of words that has to wrap in the table of a set width</td><td id=\"c7\">End</td></tr>"
       "</table><p>Between</p><table width=\"100%\"><tr><td>Full width</td><td id=\"c8\">collapsed table with a "
       "longer second column</td></tr></table><p>Between</p><table style=\"border:10px solid #333\"><tr><td "
       "style=\"border-width:2px\">Thin cells</td><td id=\"c9\" style=\"border-width:2px\">in a thick frame</td>"
       "</tr></table>"},
      // A line narrower than 20 px is aligned in the box it has: a right-aligned count in a narrow
      // column of a table with a wrapping column stood 12 px right, past its cell's padding.
      {"lines of narrow boxes are aligned in them", "body{margin:0;font:14px Arial} p{margin:0} .r{text-align:right}",
       "<table width=\"568\" cellpadding=\"6\" cellspacing=\"0\"><tr><td>Organic cotton crew-neck t-shirt, washed indigo, size M, pack of three with free gift wrapping</td><td class=\"r\" id=\"c1\">2</td><td "
       "class=\"r\" id=\"c2\">$58.00</td></tr><tr><td>Canvas tote bag</td><td class=\"r\" id=\"c3\">10</td><td "
       "class=\"r\">$12.50</td></tr><tr><td>Gift</td><td id=\"c4\" style=\"text-align:center\">x</td><td>Free</td></tr>"
       "</table><p>Under the order</p>"},
      // Borders above or below alone take no width from a column, in either model; collapsed, the
      // column holds half of each side line only (order lines under bottom rules stood 8 px left,
      // the wrapping column 28 px short).
      {"cells with borders above or below alone", "body{margin:0;font:14px Arial} p{margin:0} .r{text-align:right} "
       ".b td{border-bottom:4px solid #ccc} .t td{border-top:3px solid #ccc;border-bottom:3px solid #ccc}",
       "<table class=\"b\" width=\"568\" cellpadding=\"6\" cellspacing=\"0\" style=\"border-collapse:collapse\"><tr>"
       "<td id=\"c1\">Organic cotton crew-neck t-shirt, washed indigo, size M, pack of three with free gift wrapping</td><td class=\"r\" id=\"c2\">2</td><td class=\"r\" id=\"c3\">$58.00</td></tr><tr><td>Canvas "
       "tote bag</td><td class=\"r\" id=\"c4\">10</td><td class=\"r\">$12.50</td></tr></table><p>Between</p><table "
       "class=\"t\" width=\"568\" cellpadding=\"6\" cellspacing=\"0\"><tr><td id=\"c5\">Recycled wool beanie hat in charcoal grey with a folded brim and an embroidered logo</td><td class=\"r\" "
       "id=\"c6\">3</td><td class=\"r\" id=\"c7\">$8.00</td></tr></table><p>Between</p><table class=\"t\" "
       "cellpadding=\"6\" cellspacing=\"0\" style=\"border-collapse:collapse\"><tr><td>Auto</td><td id=\"c8\">table"
       "</td><td id=\"c9\">cells</td></tr></table><p>Between</p><table width=\"568\" cellpadding=\"6\" "
       "cellspacing=\"0\" style=\"border-collapse:collapse;border-top:4px solid #333;border-bottom:4px solid #333\">"
       "<tr><td>Organic cotton crew-neck t-shirt, washed indigo, size M, pack of three with free gift wrapping</td><td class=\"r\" id=\"c10\">4</td><td class=\"r\" id=\"c11\">$9.00</td></tr></table>"},
      // A box's side margins place the content of its text in from the edges it stands in, when a
      // float or a nested block opens that text as well (the floats, and the text beside them,
      // stood 40 px left at the page's edge).
      {"floats and text in a box of side margins", "body{margin:0;font:16px Arial} p{margin:0} "
       ".f{float:left;width:100px;height:60px} .n{clear:both}",
       "<div id=\"c1\" style=\"margin-left:40px\"><div class=\"f\"></div>Loose text beside the float</div><p "
       "class=\"n\">Between</p><div id=\"c2\" style=\"margin:0 40px\"><div class=\"f\" style=\"float:right\"></div>"
       "Loose text beside the right float</div><p class=\"n\">Between</p><div id=\"c3\" style=\"margin-left:40px\">" +
           LoadedPngTag() + " align=\"left\">Loose text beside the picture</div><p class=\"n\">Between</p><div "
       "style=\"margin-left:40px\"><p id=\"c4\">Para in a margin box</p>Loose text after the para</div>"},
      // A box of floats alone has no in-flow content: its margins collapse through it with the
      // margins before and after it, floats or not, and nested such boxes' margins collapse with
      // each other (the paragraph after stood by the margins outside the box alone, 4 to 24 px high;
      // a float in nested boxes stood by their sum, 16 px low).
      {"margins collapse through boxes of floats alone", "body{margin:0;font:16px Arial} "
       ".f{float:left;width:100px;height:60px} .n{clear:both;margin:0}",
       "<p>Lead</p><div style=\"margin:20px 0\"><div class=\"f\" id=\"c1\">Float one</div></div><p id=\"c2\" "
       "style=\"margin-top:10px\">After a box of floats</p><p class=\"n\">Between</p><div "
       "style=\"margin-bottom:30px\"><div class=\"f\" id=\"c3\">Float two</div></div><p id=\"c4\" "
       "style=\"margin-top:10px\">After a bottom margin</p><p class=\"n\">Between</p><div style=\"margin:20px 0\">"
       "<div style=\"margin:30px 0\"><div class=\"f\" id=\"c5\">Nested float</div></div></div><p id=\"c6\" "
       "style=\"margin-top:10px\">After nested boxes</p><p class=\"n\">Between</p><div style=\"margin:24px 0\"><div "
       "class=\"f\" style=\"height:30px\" id=\"c7\">Short one</div></div><p id=\"c8\" style=\"margin:4px 0\">After a "
       "short float</p><p id=\"c9\">Below the short float</p><div style=\"margin:20px 0\"><div class=\"f\">Float "
       "three</div></div><p id=\"c10\" style=\"clear:both;margin-top:10px\">Cleared after a box</p>"},
      // An inline block starts a formatting context: its floats stand in its box, which shrinks to
      // hold them and grows down to their bottom, its line keeping the strut below it (a right float
      // stood at the page's edge, and the text after such a box ran up beside its floats).
      {"inline blocks hold their floats", "body{margin:0;font:16px Arial} p{margin:0} .f{float:left;height:40px}",
       "<div style=\"display:inline-block;background:#eee\"><div id=\"c1\" style=\"float:right;width:80px;"
       "height:70px\">Right float in</div></div><p id=\"c2\">After a box of a right float</p>"
       "<div style=\"display:inline-block\"><div id=\"c3\" class=\"f\" style=\"width:80px\">Left one</div><div "
       "id=\"c4\" class=\"f\" style=\"width:100px;height:60px\">Second one</div></div><p id=\"c5\">After two floats"
       "</p><div id=\"c6\" style=\"display:inline-block;width:300px\">" + LoadedPngTag() + " align=\"left\">Words "
       "beside the picture in a box of a set width</div><p id=\"c7\">After the picture box</p><div "
       "style=\"display:inline-block\"><div class=\"f\" style=\"width:50px\"></div><span id=\"c8\">Loose words "
       "beside</span></div><p id=\"c9\">After loose words</p>"},
      // An inline table of a width on a line aligned by an align attribute or center keeps its
      // cells' text at their start, as tables do not inherit that alignment (+92 to +192 px); a
      // declared text-align still reaches them.
      {"inline tables under a legacy alignment", "body{margin:0;font:16px Arial} p{margin:0}",
       [] {
         const auto inline_ = [](const std::string& AId, const std::string& AText) {
           return "<table style=\"display:inline-table\" width=\"300\" cellpadding=\"0\" cellspacing=\"0\"><tr><td "
                  "id=\"" + AId + "\">" + AText + "</td></tr></table>";
         };
         const auto cell = [](const std::string& AAlign, const std::string& AInside) {
           return "<table width=\"100%\" cellpadding=\"0\" cellspacing=\"0\"><tr><td align=\"" + AAlign + "\">" +
                  AInside + "</td></tr></table><p>Between</p>";
         };
         return cell("center", inline_("c1", "Inline of a width")) + "<div align=\"center\">" +
                inline_("c2", "In an aligned div") + "</div><p>Between</p><center>" + inline_("c3", "In a center") +
                "</center><p>Between</p>" + cell("right", inline_("c4", "Right cell inline")) +
                "<div style=\"text-align:center\">" + inline_("c5", "Declared centring") + "</div>";
       }()},
      // Collapsed borders: a row's border lines take their width once, half on each side, and the
      // table's and the cells' outer lines keep the text off the table's edges.
      {"collapsed row borders take room", "body{margin:0;font:14px Arial} table{border-collapse:collapse;width:100%}"
       " tr{border-bottom:1px solid #ccc} tr.k{border-bottom:3px solid #333} td{padding:6px 10px}",
       "<table><tr><td id=\"c1\">First row</td></tr><tr class=\"k\"><td id=\"c2\">Second row</td></tr>"
       "<tr style=\"border-top:2px solid #000\"><td id=\"c3\">Third row</td></tr><tr><td id=\"c4\">Fourth row"
       "</td></tr></table><p id=\"c5\" style=\"margin:0\">Under the rows</p>"},
      // A table after a float stands in the room the float leaves where its least width fits
      // there (of no width, a set width, a share of the line, centred, two cells, in a cell), else
      // right below the float, with no gap; a table's clear moves it below.
      {"tables beside a float", "body{margin:0;font:16px Arial} p{margin:0} .w{width:600px} .f{float:left}",
       [] {
         const auto band = [](const std::string& AFloat, const std::string& ATable) {
           return "<div class=\"w\">" + AFloat + ATable + "</div><div style=\"clear:both\"></div>";
         };
         const auto box = [](const std::string& AStyle) {
           return "<div class=\"f\" style=\"background:#393;" + AStyle + "\"></div>";
         };
         const std::string w120 = box("width:120px;height:50px");
         return band(w120, "<table cellspacing=\"0\"><tr><td id=\"c1\">Auto table beside a float</td></tr></table>") +
                band("<table align=\"left\" width=\"150\" cellspacing=\"0\" cellpadding=\"0\"><tr><td height=\"40\" "
                     "bgcolor=\"#393\">&nbsp;</td></tr></table>",
                     "<table width=\"300\" cellspacing=\"0\"><tr><td id=\"c2\">Set width table beside</td></tr></table>") +
                band(box("width:200px;height:30px"),
                     "<table width=\"100%\" cellspacing=\"0\"><tr><td id=\"c3\">Full width table below</td></tr></table>") +
                band(box("width:450px;height:30px"),
                     "<table width=\"300\" cellspacing=\"0\"><tr><td id=\"c4\">Too wide for the room</td></tr></table>") +
                band(w120, "<table cellspacing=\"0\"><tr><td id=\"c5\">Two cells</td><td id=\"c6\">beside the float</td>"
                           "</tr></table>") +
                band(w120, "<table cellspacing=\"0\" align=\"center\" width=\"300\"><tr><td id=\"c7\">Centred set width"
                           "</td></tr></table>") +
                band(w120, "<table cellspacing=\"0\" width=\"60%\"><tr><td>Sixty percent</td><td id=\"c8\">second</td>"
                           "</tr></table>") +
                band("<table align=\"right\" cellspacing=\"0\"><tr><td>Right float</td></tr></table>",
                     "<table cellspacing=\"0\" style=\"clear:both\"><tr><td id=\"c11\">Cleared table</td><td>below"
                     "</td></tr></table>") +
                "<table width=\"600\" cellspacing=\"0\" cellpadding=\"0\"><tr><td>" + box("width:150px;height:40px") +
                "<table cellspacing=\"0\"><tr><td id=\"c9\">Table beside a float in a cell</td></tr></table></td></tr>"
                "</table><p id=\"c10\">After the cases</p>";
       }()},
      // A floated table of no width shrinks to its content plus its own paddings (from the style
      // sheet too), so the next float stands beside it; its margins lie outside that width, so its
      // label does not wrap. Tops after the first clear are left out ("cl"): the floats' height
      // is not what this row is about.
      {"shrink width of floated tables", "body{margin:0;font:16px Arial} p{margin:0} td{padding:4px}",
       "<table align=\"left\" cellspacing=\"0\"><tr><td id=\"c1\">Sheet one</td></tr></table><table align=\"left\" "
       "cellspacing=\"0\"><tr><td id=\"c2\">Sheet two</td></tr></table><p id=\"c3\">Beside the sheet floats</p>"
       "<div style=\"clear:both\"></div><table align=\"left\" cellspacing=\"0\" style=\"margin-right:15px\"><tr><td "
       "id=\"cl4\" style=\"padding:4px 10px\">Float button</td></tr></table><p id=\"cl5\">Beside the margined float"
       "</p><div style=\"clear:both\"></div><p id=\"cl6\" style=\"margin-bottom:10px\">Before the box</p><div "
       "align=\"center\"><table align=\"left\" cellspacing=\"0\"><tr><td id=\"cl7\">Boxed one</td></tr></table>"
       "<table align=\"left\" cellspacing=\"0\" style=\"margin:0 8px\"><tr><td id=\"cl8\">Boxed two</td></tr></table>"
       "</div><p id=\"cl9\">After the box</p>"},
      // Floated tables alone in a centred box: the box does not hold them, and the paragraph
      // after it flows beside them (in a box and in a cell); the floats do not part the margins
      // of the paragraphs around them.
      {"floated tables alone in a centred box", "body{margin:0;font:16px Arial}",
       [] {
         const auto floats = [](const std::string& AFirst, const std::string& ASecond, const std::string& AWord) {
           return "<div align=\"center\"><table align=\"left\" cellspacing=\"0\"><tr><td style=\"padding:4px\" id=\"" +
                  AFirst + "\">" + AWord + " one</td></tr></table><table align=\"left\" cellspacing=\"0\"><tr><td "
                  "style=\"padding:4px\" id=\"" + ASecond + "\">" + AWord + " two</td></tr></table></div>";
         };
         return "<div style=\"padding-top:1px\">" + floats("c1", "c2", "Left") +
                "<p id=\"c3\" style=\"margin:14px 0\">After the centred box</p></div><table width=\"600\" "
                "cellspacing=\"0\" cellpadding=\"0\"><tr><td style=\"padding:0\">" + floats("c4", "c5", "Cell") +
                "<p id=\"c6\" style=\"margin:14px 0\">After it in a cell</p></td></tr></table>"
                "<p id=\"c7\" style=\"margin:0 0 10px\">Before the floats</p>" + floats("c8", "c9", "Side") +
                "<p id=\"c10\" style=\"margin:24px 0\">Its margin joins the one above</p>";
       }()},
      {"collapsed cell and table borders", "body{margin:8px;font:13px Arial} td{padding:4px 8px}",
       "<table border=\"1\" cellspacing=\"0\" style=\"border-collapse:collapse\" width=\"400\"><tr><td id=\"c1\">"
       "Attribute</td><td>grid</td></tr><tr><td id=\"c2\">Second</td><td>row</td></tr><tr><td id=\"c3\">Third</td>"
       "<td>row</td></tr></table><table style=\"border-collapse:collapse;border:2px solid #000;width:400px\"><tr>"
       "<td style=\"border:1px solid #999\" id=\"c4\">Wide frame</td><td style=\"border-right:1px solid #999\">"
       "beside</td><td>last</td></tr><tr><td style=\"border:1px solid #999\" id=\"c5\">Cell below</td>"
       "<td>two</td><td style=\"border:3px solid #c00\">thick</td></tr></table>"
       "<p id=\"c6\" style=\"margin:0\">Under the tables</p>"},
      // Button tables in columns: a cell's align attribute places the shrunk table holding the
      // button (and a centred label cell inside does not stop it); a text-align declaration on
      // the cell places only lines, so the table stays at its start.
      {"button table in an aligned column cell", "body{margin:0;font:16px Arial} p{margin:0} "
       ".col{display:table-cell;width:600px;vertical-align:top}",
       [] {
         const auto button = [](const std::string& AOuter, const std::string& AInner, const std::string& AId,
                                const std::string& ALabel) {
           return "<table width=\"100%\" cellpadding=\"0\" cellspacing=\"0\"><tr><td " + AOuter +
                  "><table cellpadding=\"0\" cellspacing=\"0\"><tr><td " + AInner +
                  " bgcolor=\"#b5533c\" style=\"padding:14px 34px\"><a id=\"" + AId +
                  "\" href=\"#\" style=\"color:#fff\">" + ALabel + "</a></td></tr></table></td></tr></table>";
         };
         const std::string pad = "style=\"padding:16px 40px";
         const std::string centre = "align=\"center\" " + pad + "\"";
         const std::string under = "<p>Under the button</p>";
         return "<div style=\"width:600px\">" + button(centre, "align=\"center\"", "c1", "Centred by its cell") +
                under + "</div><div style=\"width:600px\">" +
                button("align=\"right\" " + pad + "\"", "align=\"center\"", "c2", "Right by its cell") + under +
                "</div><div style=\"width:600px\">" +
                button(pad + ";text-align:center\"", "align=\"center\"", "c3", "Left by a declaration") + under +
                "</div><div style=\"width:600px\">" +
                button("align=\"center\" " + pad + ";text-align:left\"", "align=\"center\"", "c4",
                       "Left by a replacing declaration") +
                under + "</div><div style=\"max-width:600px;margin:0 auto\"><div class=\"col\">" +
                button(centre, "style=\"text-align:center\"", "c5", "In a cell column") + under +
                "</div></div><table width=\"600\" cellpadding=\"0\" cellspacing=\"0\"><tr><td><table "
                "align=\"left\" width=\"300\" cellpadding=\"0\" cellspacing=\"0\"><tr><td>" +
                button(centre, "align=\"center\"", "c6", "In a floated column") +
                "</td></tr></table><table align=\"left\" width=\"300\" cellpadding=\"0\" cellspacing=\"0\"><tr>"
                "<td id=\"c7\">Beside it</td></tr></table></td></tr></table><div style=\"width:50%\">" +
                button(centre, "align=\"center\"", "c8", "In a half column") + "<p id=\"c9\">Under the half</p></div>";
       }()},
      // Breaks after a button in a cell of a grid: one ends the button's line, unless a block around
      // the button ended it; each further one is an empty line.
      {"line breaks after a button in a grid cell", "body{margin:0;font:16px Arial} p{margin:0}",
       [] {
         const auto grid = [](const std::string& AButton, const std::string& AAfter) {
           return "<table cellpadding=\"0\" cellspacing=\"0\" width=\"600\"><tr><td>Row</td></tr><tr><td>" +
                  AButton + AAfter + "</td></tr></table>";
         };
         const std::string link = "<a href=\"#\" style=\"background:#178f8f;display:inline-block;line-height:50px;"
                                  "width:200px;color:#fff\">Go</a>";
         return grid("<div>" + link + "</div>", "\n<br>\n<br>\n") + "<p id=\"c1\">After a block button</p>" +
                grid(link, "<br>") + "<p id=\"c2\">After one break</p>" + grid(link, "<br><br>") +
                "<p id=\"c3\">After two breaks</p>";
       }()},
      // A one-cell table of a no-break space or a break holds one line of the cell's font, also where
      // a height attribute asks for less; a set line height or another font sets that line (1 px
      // for a spacer of a 1 px font and line).
      {"one-cell tables of a no-break space or a break", "body{margin:0;font:16px Arial}", OneLineCells()},
      {"one-cell tables of a no-break space or a break in quirks mode", "body{margin:0;font:16px Arial}",
       OneLineCells(), ""},
      // Line feeds alone between the spans of preformatted text are kept: each ends a line, two leave
      // an empty line of the block's strut (also in one text), and pre-line collapses only the spaces.
      {"line feeds between spans of preformatted text", "body{margin:0;font:16px Arial} pre{margin:0;font:16px Arial}",
       "<pre><span id=\"c1\">Alpha line</span>\n<span id=\"c2\">Bravo line</span>\n\n<span id=\"c3\">Charlie"
       "</span>\n<b id=\"c4\">Delta</b>\n</pre><div style=\"white-space:pre-wrap\"><span id=\"c5\">Echo</span>\n"
       "\n\n<span id=\"c6\">Foxtrot</span></div><div style=\"white-space:pre-line;font:13px Georgia\"><span "
       "id=\"c7\">Golf</span>  \n  <span id=\"c8\">Hotel</span>\n\n<span id=\"c9\">India</span></div>"
       "<pre style=\"line-height:30px\">Juliet\n\n<span id=\"cl10\">Kilo</span></pre><p id=\"c11\">Lima after</p>"},
      // A lone inline-level table of a set width under a centred or right-aligned line still stands
      // on that line: the line keeps the strut's descent an inline-block's bottom or an
      // inline-table's one row leaves below the baseline, and none under a second row.
      {"lone inline tables of a set width on an aligned line", "body{margin:0;font:16px Arial} p{margin:0}",
       [] {
         std::string body;
         int id = 1;
         for (const char* box : {"right\"><table style=\"display:inline-table;width:400px\"",
                                 "center\"><table style=\"display:inline-block;width:200px\"",
                                 "center\"><table style=\"display:inline-table;width:300px\""}) {
           body += "<div style=\"text-align:" + std::string(box) + " cellpadding=\"0\" cellspacing=\"0\"><tr><td>Row " +
                   std::to_string(id) + "</td></tr>" + (id == 3 ? "<tr><td>Second row</td></tr>" : "") +
                   "</table></div><p id=\"c" + std::to_string(id) + "\">Under table " + std::to_string(id) + "</p>";
           ++id;
         }
         return body;
       }()},
      // An inline-table of one cell shares its line with the text around it: its row's baseline, the
      // bottom of the cell's line, stands on the line's baseline (also on a wrapped line).
      {"inline tables of one cell beside text", "body{margin:0;font:16px Arial} p{margin:0}",
       [] {
         const std::string table = "<table style=\"display:inline-table\" cellpadding=\"0\" cellspacing=\"0\"><tr><td";
         return "<div id=\"c1\">Golf lead " + table + " id=\"c2\">Hotel cell</td></tr></table> Juliet tail</div><p "
                "id=\"c3\">Kilo after</p><div style=\"text-align:center\" id=\"c4\">Lima lead " + table + "><b "
                "id=\"c5\">Mike bold</b> cell</td></tr></table> November tail</div><p id=\"c6\">Oscar after</p><p>"
                "Sierra a long line of words that goes on and on so that it wraps near the end of the page width here " +
                table + " id=\"c7\">Tango cell words</td></tr></table> Uniform tail</p><p id=\"c8\">Victor after</p>";
       }()},
      // A padded inline-block link after other blocks of an aligned cell stands on a line of its own,
      // where the cell's text-align puts it (the cell's button route only takes a link alone).
      {"inline-block links after blocks of an aligned cell", "body{margin:0;font:16px Arial}",
       [] {
         const std::string link = "<a href=\"#\" style=\"display:inline-block;padding:10px 20px;background:#336;"
                                  "color:#fff\" id=\"";
         return "<table width=\"600\" cellpadding=\"0\" cellspacing=\"0\"><tr><td align=\"center\" style=\"padding:"
                "20px\"><p style=\"margin:0 0 16px\">Alpha paragraph</p>" + link + "c1\">Bravo link</a></td></tr>"
                "</table><table width=\"100%\" cellpadding=\"0\" cellspacing=\"0\"><tr><td align=\"right\" "
                "style=\"padding:10px\"><p>Charlie paragraph</p>" + link + "c2\">Delta link</a></td></tr></table>"
                "<table width=\"500\"><tr><td width=\"40%\">Echo cell</td><td style=\"text-align:center;padding:"
                "15px\"><h3>Foxtrot heading</h3>" + link + "c3\">Golf link</a><p>Hotel paragraph</p>" + link +
                "c4\">India link wider</a></td></tr></table><table width=\"500\"><tr><th style=\"padding:5px\">"
                "<div>Juliet div</div>" + link + "c5\">Kilo link</a></th></tr></table><p id=\"c6\">Lima after</p>";
       }()},
      // In a box of a set width that leaves no block of its own, such a link is aligned within that
      // width, not the page's: it is no wider than its label.
      {"inline-block links in an aligned box of a set width", "body{margin:0;font:16px Arial}",
       [] {
         const std::string link = "<a href=\"#\" style=\"display:inline-block;padding:10px 20px;background:#336;"
                                  "color:#fff\" id=\"";
         return "<div style=\"text-align:center;width:600px\"><p>Mike paragraph</p>" + link + "c1\">November link</a>"
                "</div><div style=\"text-align:right;width:500px\"><div>Oscar div</div>" + link + "c2\">Papa link</a>"
                "</div><div style=\"text-align:center;width:400px\"><h3>Quebec heading</h3>" + link + "c3\">Romeo "
                "link</a></div><p id=\"c4\">Sierra after</p>";
       }()},
      // Word spacing widens every space and no-break space (px, em, negative): lines are wider,
      // break earlier and centre by their new width; cells and inline blocks shrink to it.
      {"word spacing widens every space", "body{margin:0;font:16px Arial} p{margin:0}",
       "<p id=\"c1\" style=\"word-spacing:10px\">Alpha bravo charlie delta</p><p id=\"c2\" style=\"word-spacing:"
       "0.5em\">Echo foxtrot golf</p><p id=\"c3\" style=\"word-spacing:-2px\">Hotel india juliet kilo</p><div "
       "style=\"width:300px;word-spacing:20px\"><p>Lima mike november oscar papa quebec romeo sierra <span id=\"c4\">"
       "tango</span> uniform</p></div><p style=\"text-align:center;word-spacing:8px\" id=\"c5\">Victor whiskey "
       "xray</p><p style=\"word-spacing:6px\">Yankee&nbsp;zulu <b id=\"c6\">bold words</b> <span style=\""
       "word-spacing:0\" id=\"c7\">zero spaced words</span></p><table cellpadding=\"0\" cellspacing=\"0\"><tr>"
       "<td id=\"c8\" style=\"word-spacing:10px\">Shrink cell words</td><td id=\"c9\">Next cell</td></tr></table>"
       "<div style=\"display:inline-block;word-spacing:12px\" id=\"c10\">Inline block words</div><table width=\""
       "400\"><tr><td align=\"center\" style=\"word-spacing:6px\" id=\"c11\">Centred cell words</td></tr></table>"
       "<p id=\"c12\">Plain after</p>"},
      // A kept tab advances to the next stop from the line's start: every tab-size spaces (8 by
      // default, a space with its letter and word spacing) or every tab-size length; a stop nearer
      // than half a space is passed over.
      {"tab stops of kept tabs", "body{margin:0;font:16px Arial} pre{margin:0;font:16px Arial}",
       "<pre style=\"font:16px monospace\">Tab\t<span id=\"c1\">Mono one</span>\t<b id=\"c2\">Mono two</b>\nab\t"
       "<i id=\"c3\">Mono three</i></pre><pre style=\"tab-size:4\">Tab\t<span id=\"c4\">Four stop</span>\t<b "
       "id=\"c5\">Four again</b></pre><pre style=\"tab-size:20px\">Px\t<span id=\"c6\">Length stop</span></pre>"
       "<div style=\"white-space:pre-wrap;tab-size:2\">Wrap\t<span id=\"c7\">Wrapping stop</span></div><pre "
       "style=\"tab-size:4;word-spacing:5px\">Ws\t<span id=\"c8\">Spaced stop words</span></pre><pre style=\""
       "-moz-tab-size:3;tab-size:3;letter-spacing:2px\">Ls\t<span id=\"c9\">Letter stop</span></pre><pre style=\""
       "tab-size:1\">A\t<span id=\"c10\">Small stop</span>iiii\t<b id=\"c11\">Next small</b></pre><pre style=\""
       "tab-size:0\">Z\t<span id=\"c12\">Zero stop</span></pre><p id=\"c13\">After the tabs</p>"},
      // Text that may break between any two characters (overflow-wrap:anywhere, word-break:break-all)
      // is as narrow as its widest character in a table's column widths: the cell of a long link
      // shrinks and the text beside it keeps its room; break-word keeps the word's whole width.
      {"cells of words that break anywhere shrink", "body{margin:0;font:16px Arial} p{margin:0}",
       [] {
         const std::string table = "<table width=\"300\" cellpadding=\"0\" cellspacing=\"0\"><tr><td ";
         return table + "style=\"overflow-wrap:anywhere\" id=\"c1\">https://example.com/a/very/long/path/without/"
                "any/spaces/in/it</td><td><span id=\"c2\">Alpha text beside the link cell</span></td></tr></table>" +
                table + "style=\"word-break:break-all\" id=\"c3\">https://example.com/another/long/path/without/"
                "spaces/here</td><td><span id=\"c4\">Bravo text beside the link cell</span></td></tr></table>" +
                table + "><p style=\"overflow-wrap:anywhere\" id=\"c5\">Superlongwordwithoutanybreakingopportunity"
                "atallinthisparagraph</p></td><td><span id=\"c6\">Charlie text beside the word</span></td></tr>"
                "</table>" + table + "style=\"overflow-wrap:anywhere\" id=\"c7\">Delta words and https://example.com/"
                "delta/long/path/without/spaces</td><td><span id=\"c8\">Echo text beside</span></td></tr></table>" +
                table + "style=\"overflow-wrap:break-word\" id=\"cl9\">https://example.com/third/long/path/without/"
                "spaces/ok/yes</td><td><span id=\"cl10\">Foxtrot beside</span></td></tr></table>";
       }()},
      {"cells of inline tables under an aligned line", "body{margin:0;font:16px Arial}", InlineTableCellAlignment()},
      {"cells of inline tables under an aligned line in quirks mode", "body{margin:0;font:16px Arial}",
       InlineTableCellAlignment(), ""},
      // An auto table of percent columns is as wide as the shares need to hold their content, and
      // percentages of 100 beside a column of content take all the room.
      {"auto tables of percent columns sized by their content", "body{margin:0;font:16px Arial}",
       "<table border=\"1\"><tr><td width=\"30%\" id=\"c1\">abc</td><td width=\"30%\" id=\"c2\">def</td>"
       "</tr></table><table border=\"1\"><tr><td style=\"width:30%\" id=\"c3\">Hello</td><td style=\"width:30%\" "
       "id=\"c4\">World</td><td id=\"c5\">x</td></tr></table><table border=\"1\"><tr><td style=\"width:50%\" "
       "id=\"c6\">Good morning</td><td id=\"c7\">Bravo</td></tr></table><table border=\"1\"><tr><td "
       "style=\"width:100%\" id=\"c8\">Charlie</td><td id=\"c9\">Delta</td></tr></table><table><tr><td "
       "width=\"95%\" id=\"c10\">Echo</td><td id=\"c11\">y</td></tr></table>"},
      // A lone inline-level table is placed by the text-align of the block it stands in, within that
      // block's own width (set or capped), not in the page's.
      {"inline tables alone in a box of a set width", "body{margin:0;font:16px Arial} p{margin:0}",
       [] {
         const std::string table = "<table style=\"display:inline-table\" cellpadding=\"0\" cellspacing=\"0\"><tr><td id=\"";
         return "<div style=\"width:600px;text-align:center\">" + table + "c1\">Centred in six hundred</td></tr>"
                "</table></div><div style=\"width:600px;text-align:right\">" + table + "c2\">Right in six hundred</td>"
                "</tr></table></div><div style=\"max-width:500px;text-align:center\">" + table + "c3\">Centred under "
                "a cap</td></tr></table></div><div style=\"width:600px;text-align:center\"><table style=\"display:"
                "inline-block\" cellpadding=\"0\" cellspacing=\"0\"><tr><td id=\"c4\">An inline-block table</td></tr>"
                "</table></div><p id=\"c5\">After them</p>";
       }()},
      // An inline-table alone on its line stands on its first row's baseline (the bottom content
      // edge of its cells, or a baseline cell's text): the line keeps only what of the strut's
      // descent the table does not reach below it (none under a second row or a padding).
      {"what an inline-table reaches below its first row", "body{margin:0;font:16px Arial} p{margin:0}",
       [] {
         std::string body;
         int id = 1;
         for (const char* table : {"cellpadding=\"0\" cellspacing=\"0\"><tr><td>Two rows</td></tr><tr><td>Lower",
                                   "cellpadding=\"10\" cellspacing=\"0\"><tr><td>Padded",
                                   "cellpadding=\"2\" cellspacing=\"0\"><tr><td>Thin padding",
                                   "cellpadding=\"0\" cellspacing=\"2\"><tr><td>Spaced",
                                   "cellpadding=\"0\" cellspacing=\"0\"><tr><td valign=\"baseline\">Baseline cell",
                                   "cellpadding=\"0\" cellspacing=\"0\"><tr><td>One bare row"}) {
           body += "<div><table style=\"display:inline-table\" " + std::string(table) + "</td></tr></table></div><p id=\"c" +
                   std::to_string(id) + "\">Under table " + std::to_string(id) + "</p>";
           ++id;
         }
         return body;
       }()},
      // An align attribute centres the cell's (or div's) narrow blocks, nested ones in their parents;
      // a text-align declaration centres lines only, and one that replaces the attribute keeps them left.
      {"narrow blocks in an aligned cell", "body{margin:0;font:16px Arial} p{margin:0}",
       "<table width=\"100%\" cellpadding=\"0\" cellspacing=\"0\"><tr><td align=\"center\" style=\"padding:0 40px\">"
       "<div style=\"max-width:300px\"><p id=\"c1\">Capped box without auto margins</p></div>"
       "<div style=\"width:50%\"><p id=\"c2\">Half box</p></div>"
       "<div style=\"width:200px;text-align:left\"><p id=\"c3\">Own left text</p></div>"
       "<div style=\"width:400px\"><div style=\"width:200px\"><p id=\"c4\">Nested box</p></div></div>"
       "<div><p id=\"c5\">Full width block</p></div></td></tr></table>"
       "<table width=\"100%\" cellpadding=\"0\" cellspacing=\"0\"><tr><td style=\"text-align:center;padding:0 40px\">"
       "<div style=\"max-width:300px\"><p id=\"c6\">Declared centre</p></div></td></tr></table>"
       "<table width=\"100%\" cellpadding=\"0\" cellspacing=\"0\"><tr><td align=\"center\" style=\"text-align:left\">"
       "<div style=\"max-width:300px\"><p id=\"c7\">Replaced by left</p></div></td></tr></table>"
       "<table width=\"100%\" cellpadding=\"0\" cellspacing=\"0\"><tr><td align=\"right\">"
       "<div style=\"width:300px\"><p id=\"c8\">Right box</p></div></td></tr></table>"
       "<table width=\"100%\" cellpadding=\"0\" cellspacing=\"0\"><tr><th align=\"center\">"
       "<div style=\"width:300px\"><p id=\"c9\">Header cell box</p></div></th></tr></table>"
       "<div align=\"center\"><div style=\"width:300px\"><p id=\"c10\">Div align box</p></div></div>"},
      // A caption is as wide as its table and centred over it; a rule of its own still aligns it.
      {"captions over tables of a set width", "body{margin:8px;font:16px Arial} p{margin:0}",
       "<table width=\"400\" border=\"1\"><caption id=\"c1\">Centred over the table</caption><tr><td id=\"c2\">One</td>"
       "<td id=\"c3\">Two</td></tr></table><table width=\"600\" align=\"center\" border=\"1\"><caption id=\"c4\">Over a "
       "centred table</caption><tr><td id=\"c5\">Three</td></tr></table><table style=\"width:50%;"
       "border-collapse:collapse\" border=\"1\"><caption id=\"c6\">Over half the page</caption><thead><tr><th>Head</th>"
       "</tr></thead><tr><td id=\"c7\">Four</td></tr></table><table width=\"100%\"><caption id=\"c8\" "
       "style=\"text-align:left\">Left by its rule</caption><tr><td>Five</td></tr></table>"},
      // A caption on the bottom side, its own or its table's, stands under the rows.
      {"captions on the bottom side", "body{margin:8px;font:16px Arial} p{margin:0}",
       "<table width=\"400\" border=\"1\"><caption id=\"c1\" style=\"caption-side:bottom\">Under the rows</caption><tr>"
       "<td id=\"c2\">Six</td><td id=\"c3\">Seven</td></tr></table><p id=\"c4\">After the first</p><table "
       "style=\"caption-side:bottom\" width=\"300\" cellpadding=\"4\"><caption id=\"c5\">Inherited side</caption><tr><td "
       "id=\"c6\">Eight</td></tr></table><p id=\"c7\">After the last</p>"},
      // A table's percentage width straight in the body is of the body's content box: the body's
      // margin and padding lie outside it, so right-aligned and right-to-left cells end at its edge.
      {"percent tables inside the body's margins", "body{margin:8px;font:16px Arial} p{margin:0}",
       "<table width=\"100%\" cellpadding=\"0\" cellspacing=\"0\"><tr><td align=\"right\"><p id=\"c1\">Right in the "
       "full table</p></td></tr></table><table width=\"90%\" cellpadding=\"0\" cellspacing=\"0\"><tr><td "
       "align=\"right\"><p id=\"c2\">Right in ninety</p></td></tr></table><table dir=\"rtl\" style=\"width:100%\" "
       "cellpadding=\"0\" cellspacing=\"0\"><tr><td><p id=\"c3\">Start of a right-to-left table</p></td></tr></table>"
       "<table width=\"100%\" cellpadding=\"0\" cellspacing=\"0\"><tr><td><p id=\"c4\">Left column</p></td><td "
       "align=\"right\"><p id=\"c5\">Right column</p></td></tr></table><table style=\"width:100%;max-width:50%\" "
       "cellpadding=\"0\" cellspacing=\"0\"><tr><td align=\"right\"><p id=\"c6\">Capped at half</p></td></tr></table>"
       "<table width=\"100%\" style=\"margin-left:20px\" cellpadding=\"0\" cellspacing=\"0\"><tr><td align=\"right\">"
       "<p id=\"c7\">Own margin overflows</p></td></tr></table>"},
      {"percent tables inside a padded body, quirks", "body{margin:20px;padding:0 12px;font:16px Arial} p{margin:0}",
       "<table width=\"100%\" cellpadding=\"0\" cellspacing=\"0\"><tr><td align=\"right\"><p id=\"c1\">Right past the "
       "padding</p></td></tr></table>", ""},
      // A picture of automatic height in a wrapper table's cell of a set width, in a table of more
      // rows: it is as wide as that cell, not as its outer cell, and keeps its shape there.
      {"picture in a wrapper cell of a set width", "body{margin:0;font:16px Arial} p{margin:0}",
       "<table width=\"600\" cellpadding=\"0\" cellspacing=\"0\"><tr><td align=\"center\"><table border=\"0\" "
       "cellpadding=\"0\" cellspacing=\"0\" style=\"border-collapse:collapse\"><tr><td style=\"width:264px\"><img "
       "alt=\"Tin of tea\" src=\"https://x.invalid/tin.jpg\" width=\"264\" height=\"264\" style=\"display:block;"
       "height:auto;width:100%\"></td></tr></table></td></tr><tr><td><p id=\"c1\">Under the picture</p></td></tr>"
       "</table><table width=\"600\" cellpadding=\"0\" cellspacing=\"0\"><tr><td><table cellpadding=\"0\" "
       "cellspacing=\"0\"><tr><td width=\"200\"><img "
       "alt=\"\" src=\"https://x.invalid/b.jpg\" width=\"300\" height=\"150\" style=\"display:block;height:auto;"
       "width:100%\"></td></tr></table></td></tr><tr><td><p id=\"c2\">Under the second</p></td></tr></table>"},
      // The items of a flex column are as tall as their lines of the face's normal height, broken
      // at the column's width when they stretch: one line of 13 px Arial is 15 px, not two lines.
      {"flex column items of one line", "body{margin:0;font:13px Arial} p{margin:0}",
       "<div style=\"display:flex;flex-direction:column\"><div id=\"c1\">Column item one</div><div id=\"c2\">"
       "Column item two</div><div id=\"c3\">Column item three</div></div><p id=\"c4\">After the column</p>"
       "<div style=\"display:flex;flex-direction:column;gap:6px\"><div id=\"c5\" style=\"font:20px 'Times New "
       "Roman'\">Times column</div><div id=\"c6\" style=\"font-family:Verdana\">Verdana column</div><div "
       "id=\"c7\">Mixed <span style=\"font-size:18px\">larger</span> run</div></div><p id=\"c8\">After the "
       "gap column</p>"},
      // Items join a wrapping line while they and the column gaps between them fit (a per cent of
      // the container's width); the row gap separates the lines, and a gap of two values is the row
      // gap, then the column gap. A column's items are apart by the row gap alone.
      {"wrapping flex rows with gaps",
       "body{margin:0;font:13px Arial} p{margin:0} .i{flex:0 0 300px} .w{width:300px} .q{flex:0 0 250px}",
       "<div style=\"display:flex;flex-wrap:wrap;gap:10px\"><div class=\"i\" id=\"c1\">Item one</div><div "
       "class=\"i\" id=\"c2\">Item two</div><div class=\"i\" id=\"c3\">Item three</div></div><p id=\"c4\">After "
       "gap</p><div style=\"display:flex;flex-wrap:wrap;column-gap:10px\"><div class=\"w\" id=\"c5\">Width one</div>"
       "<div class=\"w\" id=\"c6\">Width two</div><div class=\"w\" id=\"c7\">Width three</div></div><p id=\"c8\">"
       "After column gap</p><div style=\"display:flex;flex-wrap:wrap;row-gap:12px\"><div class=\"i\" id=\"c9\">Row "
       "one</div><div class=\"i\" id=\"c10\">Row two</div><div class=\"i\" id=\"c11\">Row three</div></div><p "
       "id=\"c12\">After row gap</p><div style=\"display:flex;flex-wrap:wrap;gap:8px 20px\"><div class=\"i\" "
       "id=\"c13\">Two one</div><div class=\"i\" id=\"c14\">Two two</div><div class=\"i\" id=\"c15\">Two three</div>"
       "</div><p id=\"c16\">After two gaps</p><div style=\"display:flex;flex-wrap:wrap;gap:5%\"><div class=\"q\" "
       "id=\"c17\">Quarter one</div><div class=\"q\" id=\"c18\">Quarter two</div><div class=\"q\" id=\"c19\">Quarter "
       "three</div></div><p id=\"c20\">After five per cent</p><div style=\"display:flex;flex-direction:column;"
       "column-gap:10px\"><div id=\"c21\">Col one</div><div id=\"c22\">Col two</div></div><div style=\"display:flex;"
       "flex-direction:column;row-gap:7px\"><div id=\"c23\">Col row one</div><div id=\"c24\">Col row two</div></div>"
       "<p id=\"c25\">After the columns</p>"},
      // A block link straight in a cell beside others fills that cell, not its whole table: the
      // columns keep their set widths and the row is as tall as its tallest cell.
      {"block link beside other cells", "body{margin:0;font:16px Arial} p{margin:0}",
       "<table width=\"600\" cellpadding=\"0\" cellspacing=\"0\"><tr><td width=\"300\" valign=\"top\"><p id=\"c1\">"
       "Some text in the neighbour cell that is long enough to wrap over a few lines of the cell here.</p></td><td "
       "width=\"300\" valign=\"middle\" align=\"center\"><a id=\"c2\" href=\"#\" "
       "style=\"display:block;padding:12px 20px;background:#36c;color:#fff;text-align:center;text-decoration:none\">"
       "Go now</a></td></tr></table><p id=\"c3\">After the first</p><table width=\"600\" cellpadding=\"10\" "
       "cellspacing=\"0\"><tr><td width=\"300\"><img src=\"https://x.invalid/p.png\" width=\"280\" height=\"99\" "
       "style=\"display:block\"></td><td width=\"300\" valign=\"top\" align=\"center\"><a id=\"c4\" href=\"#\" "
       "style=\"display:block;padding:12px 20px;background:#36c;color:#fff;text-align:center;text-decoration:none\">"
       "Read more</a></td></tr></table><p id=\"c5\">After the second</p>"},
      // Inline-block columns of a width in pixels (a per cent capped by a maximum) that fill their
      // line keep those widths: a picture and paddings wider than the first do not widen it.
      {"inline-block columns of a set width filling their line",
       "body{margin:0;font:13px Verdana} td{padding:0} .ls{text-align:center;font-size:0} .col{width:100%;"
       "display:inline-block;vertical-align:middle} .img{width:100%;max-width:80px;height:auto} .txt{"
       "font-size:13px;line-height:19px;text-align:left}",
       "<table width=\"580\" style=\"border-spacing:0\"><tr><td class=\"ls\"><div class=\"col\" "
       "style=\"max-width:100px\"><table width=\"100%\"><tr><td style=\"padding:10px 10px 10px 20px\"><img "
       "class=\"img\" src=\"https://x.invalid/t.jpg\" width=\"80\" height=\"60\" alt=\"\"></td></tr></table>"
       "</div><div class=\"col\" style=\"max-width:480px\"><table width=\"100%\"><tr><td class=\"txt\" "
       "style=\"padding:10px 20px 10px 10px\"><b id=\"cl1\">Skalitzer Strasse 88</b> dropped in price</td></tr>"
       "</table></div></td></tr></table><p id=\"cl2\" style=\"margin:0;font:13px Verdana\">Under the columns</p>"},
      // Pictures that do not load, of a set width and height and shown as inline blocks, keep that
      // box, stand on the last line of their alternative text inside it and stay in their line,
      // linked or not, whatever the cell's alignment.
      {"broken inline-block pictures of a set size", "body{margin:0;font:16px Arial} p{margin:0}",
       [] {
         const auto icon = [](const std::string& AAlt) {
           return "<a href=\"#\"><img alt=\"" + AAlt + "\" width=\"32\" height=\"32\" src=\"https://x.invalid/" +
                  AAlt + ".png\" style=\"display:inline-block\"></a>";
         };
         return "<table width=\"600\" cellpadding=\"0\" cellspacing=\"0\"><tr><td align=\"center\" "
                "style=\"padding:15px 0\">" + icon("Facebook") + "&nbsp;&nbsp;" + icon("Instagram") + " " +
                icon("Website") + "</td></tr></table><p id=\"c1\">Icons end here</p><div><span id=\"c2\">Beside"
                "</span><img alt=\"Facebook Instagram\" width=\"40\" height=\"32\" src=\"https://x.invalid/f.png\" "
                "style=\"display:inline-block\"></div><p id=\"c3\">After the overflowing one</p><table "
                "cellpadding=\"0\" cellspacing=\"0\"><tr><td style=\"padding:10px\">" + icon("Facebook") +
                "</td><td id=\"c4\" valign=\"top\">Next cell</td></tr></table>";
       }()},
      // Painted chips of different font sizes and paddings on one line stand on one baseline, the
      // lowest of theirs, and the line grows to hold the tallest (they were top-aligned), on every
      // line of a wrapped row and with no white space between them.
      {"chips of different sizes on one baseline",
       "body{margin:0;font:16px Arial} p{margin:0} .pill{display:inline-block;border:1px solid #999;"
       "border-radius:12px;padding:2px 10px}",
       "<div><span class=\"pill\" id=\"c1\" style=\"font-size:24px\">Alpha big</span> <span class=\"pill\" "
       "id=\"c2\" style=\"font-size:12px\">Bravo small</span> <span class=\"pill\" id=\"c3\" "
       "style=\"font-size:16px;padding:8px 12px\">Charlie padded</span></div><p id=\"c4\">Delta after</p>"
       "<div style=\"font-size:0\"><span class=\"pill\" id=\"c5\" style=\"font-size:20px\">Echo twenty</span>"
       "<span class=\"pill\" id=\"c6\" style=\"font-size:11px;padding:6px 4px\">Foxtrot eleven</span></div>"
       "<p id=\"c7\">Golf after</p><div style=\"width:300px\"><span class=\"pill\" id=\"c8\" "
       "style=\"font-size:20px\">Hotel wrap one</span> <span class=\"pill\" id=\"c9\" style=\"font-size:12px\">"
       "India wrap two</span> <span class=\"pill\" id=\"c10\" style=\"font-size:14px;padding:6px 10px\">Juliet "
       "wrap three</span> <span class=\"pill\" id=\"c11\" style=\"font-size:10px\">Kilo wrap four</span></div>"
       "<p id=\"c12\">Lima after</p>"},
      // A centred or right-aligned table whose words need more than its set width grows to them and
      // is aligned by the width it grew to (it stood as if it kept the set width), never before the
      // start of the box that holds it; grown, a table of columns keeps its borders and spacing beside them.
      {"tables grown past their set width aligned by their used width",
       "body{margin:0;font:16px Arial} p{margin:0}",
       "<table width=\"60\" align=\"center\"><tr><td id=\"c1\">November words</td></tr></table><p "
       "id=\"c2\">Alpha after</p><table width=\"60\" align=\"center\" border=\"4\"><tr><td id=\"c3\">"
       "Octoberish words</td></tr></table><p id=\"c4\">Bravo after</p><table width=\"60\" "
       "style=\"margin:0 auto\"><tr><td id=\"c5\">Septemberish words</td></tr></table><div "
       "align=\"center\"><table width=\"60\"><tr><td id=\"c6\">Augustish words</td></tr></table></div><table "
       "width=\"60\" style=\"margin-left:auto\"><tr><td id=\"c7\">Juneish words</td></tr></table><div "
       "style=\"width:70px\"><table width=\"60\" align=\"center\"><tr><td id=\"c8\">Mayishlongerword words</td></tr>"
       "</table></div><p id=\"c9\">Charlie after</p><table border=\"10\" width=\"80\" align=\"right\"><tr><td "
       "id=\"c10\">Decemberish</td><td id=\"c11\">Januaryish</td></tr></table><p id=\"c12\">Delta beside</p><br "
       "clear=\"all\"><table width=\"60\" align=\"left\" border=\"3\"><tr><td id=\"cl13\">Mayishlongish</td>"
       "<td>Junish</td></tr></table><p id=\"cl14\">Echo beside</p>"},
      // An inline-block of block lines beside text stands on the baseline of its last line: its
      // first lines rise above the text, and the line holds it whole (it was a block below the
      // text), bordered or not, in a block or a cell.
      {"an inline-block of block lines on its last line's baseline", "body{margin:0;font:16px Arial} p{margin:0}",
       "<div id=\"c1\">Alpha lead <span style=\"display:inline-block\"><div id=\"c2\">Bravo first</div><div "
       "id=\"c3\">Charlie second</div></span> Delta tail</div><p id=\"c4\">Echo after</p><div id=\"c5\">Foxtrot "
       "lead <div style=\"display:inline-block;border:1px solid #000;padding:4px\"><div id=\"c6\">Golf first</div>"
       "<div id=\"c7\">Hotel second</div></div> India tail</div><p id=\"c8\">Juliet after</p><div "
       "style=\"font-size:13px\" id=\"c9\">Kilo lead <span style=\"display:inline-block;font-size:20px\"><div "
       "id=\"c10\">Lima first</div><div id=\"c11\">Mike second</div></span></div><p id=\"c12\">November after</p>"
       "<table width=\"600\" cellpadding=\"0\" cellspacing=\"0\"><tr><td id=\"c13\">Oscar lead <span "
       "style=\"display:inline-block\"><div id=\"c14\">Papa first</div><div id=\"c15\">Quebec second</div></span> "
       "Romeo tail</td></tr></table><p id=\"c16\">Sierra after</p>"},
      // Chips followed by trailing words in an inline element share that element's line, the first
      // chip too, however far the element stands from it (the first chip stood on a line of its own).
      {"chips before trailing words of an inline element", "body{margin:0;font:16px Arial} p{margin:0} "
       ".chip{display:inline-block;border:1px solid #ccc;border-radius:10px;padding:2px 8px;font-size:12px}",
       "<div><span class=\"chip\" id=\"c1\">Alpha chip</span> <span class=\"chip\" id=\"c2\">Bravo chip</span> "
       "<span class=\"chip\" id=\"c3\">Charlie chip</span> <b id=\"c4\">and more</b></div><p id=\"c5\">Delta "
       "after</p><div><span class=\"chip\" id=\"c6\">Echo chip</span> <span class=\"chip\" id=\"c7\">Foxtrot "
       "chip</span> <span class=\"chip\" id=\"c8\">Golf chip</span> <span class=\"chip\" id=\"c9\">Hotel "
       "chip</span> <span id=\"c10\">India span</span> tail</div><p id=\"c11\">Juliet after</p>"},
      // A word that runs on across bordered inline boxes, or across runs of their own letter spacing,
      // is as wide in its cell's measure as on its line: each piece keeps the spacing after its last
      // letter, a side narrower than a space too (the next cell stood 4.7 px right per joint).
      {"words across bordered inline boxes measure as their line", "body{margin:0;font:12px Arial} p{margin:0} "
       ".b{border:1px solid #999}",
       "<table cellpadding=\"0\" cellspacing=\"0\"><tr><td><span class=\"b\" id=\"c1\">Golf</span><span "
       "class=\"b\" id=\"c2\">Hotel</span><span class=\"b\" id=\"c3\">India</span></td><td id=\"c4\">Juliet "
       "next</td></tr></table><table width=\"500\" cellpadding=\"0\" cellspacing=\"0\"><tr><td "
       "style=\"font-size:0\"><span class=\"b\" id=\"c5\" style=\"font-size:12px\">Sierra</span></td><td "
       "id=\"c6\">Tango</td><td id=\"c7\">Uniform</td></tr></table><table width=\"1\" cellpadding=\"0\" "
       "cellspacing=\"0\" style=\"font-size:14px\"><tr><td>User:<a href=\"#\" style=\"letter-spacing:2px\" "
       "id=\"c8\">Jonathan</a> words</td><td id=\"c9\">Alpha next</td></tr></table>"},
      // A padded full-width cell around a capped wrapper and a table of 100 % of it: the table's box
      // lies inside the cell's padding, a table's width is its border box, its own padding within,
      // and the cell's align attribute places it, with or without a centre element around.
      {"capped table inside a padded cell", "body{margin:0;font:15px Arial} table,td{border-collapse:collapse}",
       [] {
         const auto block = [](const std::string& AAlign, const std::string& ACell, const std::string& ATable,
                               const std::string& AId) {
           return "<table width=\"100%\" cellpadding=\"0\" cellspacing=\"0\"><tr><td align=\"" + AAlign +
                  "\" style=\"" + ACell + "\"><div style=\"max-width:570px\"><table width=\"570\" cellpadding=\"0\" "
                  "cellspacing=\"9\" style=\"border-collapse:separate;border-spacing:9px;width:100%;max-width:570px;" +
                  ATable + "\"><tr><td id=\"" + AId + "\">Text of the box " + AId + "</td></tr></table></div></td></tr>"
                  "</table>";
         };
         return "<center>" + block("center", "padding:0 9px", "padding:0 9px", "c1") +
                block("center", "padding:0 9px", "", "c2") + block("center", "padding-left:20px", "padding:0 9px", "c3") +
                "</center>" + block("center", "padding:0 20px", "", "c4") + block("right", "padding:0 20px", "", "c5");
       }()},
      // Absolute boxes by the bottom and right of a positioned box: of a set height (padded and
      // bordered, border-box too), of a least height, and of an automatic one whose first and last
      // margins leave through its top and bottom; the top of one held by its top lies past the
      // margin that left.
      {"absolute boxes at the bottom of positioned boxes", "body{margin:8px;font:16px/20px Arial} p{margin:16px 0}",
       "<p id=\"c0\">Above the boxes</p><div style=\"position:relative;height:200px;border:1px solid #000;"
       "padding:5px\"><p id=\"c1\">Inside the set height</p><div id=\"c2\" style=\"position:absolute;bottom:10px;"
       "right:20px;width:200px\">Bottom right box</div><div id=\"c3\" style=\"position:absolute;bottom:0;"
       "left:30px\">Bottom left of its width</div></div><div style=\"position:relative;height:120px;padding:10px;"
       "box-sizing:border-box\"><div id=\"c4\" style=\"position:absolute;bottom:0;right:0\">In a border box</div>"
       "</div><div style=\"position:relative;min-height:150px;background:#eee\"><div id=\"c5\" "
       "style=\"position:absolute;bottom:5px;right:5px\">Least height bottom</div><div id=\"c6\" "
       "style=\"position:absolute;top:5px;left:5px\">Least height top</div><p id=\"c7\">Flow of the least "
       "height</p></div><div style=\"position:relative;background:#eee\"><div id=\"c8\" style=\"position:absolute;"
       "top:5px;left:5px\">Auto height top</div><p id=\"c9\">Flow of the automatic height</p><div id=\"c10\" "
       "style=\"position:absolute;bottom:5px;left:250px\">Auto height bottom</div></div><p id=\"c11\">Under the "
       "boxes</p>"},
      // Absolute boxes of no positioned ancestor and fixed ones stand in the viewport, not in the
      // body's content box: by its left, right and top (its height differs between chromium's
      // screenshot and its dump, so no bottom here).
      {"absolute and fixed boxes in the viewport", "body{margin:8px;font:16px/20px Arial} p{margin:16px 0}",
       "<p id=\"c0\">Above the boxes</p><div id=\"c1\" style=\"position:absolute;right:0;top:50px\">Right of "
       "the viewport</div><div id=\"c2\" style=\"position:absolute;left:3px;top:80px;width:150px\">Left of the "
       "viewport</div><div id=\"c3\" style=\"position:fixed;top:0;left:0;right:0;background:#ccc\">Fixed across "
       "the top</div><div id=\"c4\" style=\"position:fixed;right:20px;top:120px;width:200px\">Fixed at the "
       "right</div><p id=\"c5\">Under the boxes</p>"},
      // Offsets in per cent are taken of the containing block's width, of the body's too (no set
      // width to read before layout), for relative boxes and absolute ones in a positioned box; of
      // both sides left wins, and top of top and bottom. Vertical ones are taken of a positioned
      // box's height; of an automatic height they are auto (the bottom then holds).
      {"relative and absolute offsets in per cent", "body{margin:8px;font:16px/20px Arial} p{margin:16px 0}",
       "<div id=\"c1\" style=\"position:relative;left:10%\">Ten per cent of the body</div><div><div id=\"c2\" "
       "style=\"position:relative;left:5%;right:50px\">The left offset wins</div></div><div id=\"c3\" "
       "style=\"position:relative;right:20%\">Right in per cent</div><div id=\"c4\" style=\"position:relative;"
       "top:10px;bottom:100px\">The top offset wins</div><div style=\"width:600px\"><div id=\"c5\" "
       "style=\"position:relative;left:10%\">Of a set width</div></div><div style=\"position:relative;"
       "height:60px;border:1px solid\"><div id=\"c6\" style=\"position:absolute;left:25%;top:5px\">Absolute "
       "quarter</div><div id=\"c7\" style=\"position:absolute;right:10%;bottom:5px\">Absolute tenth right</div>"
       "</div><div style=\"position:relative;height:200px;border:1px solid\"><div id=\"c9\" style=\"position:"
       "absolute;top:25%;left:10px\">Quarter down</div><div id=\"c10\" style=\"position:absolute;bottom:10%;"
       "right:10px\">Tenth up</div></div><div id=\"c11\" style=\"position:relative;top:50%;height:40px\">Half of "
       "an automatic height</div><div id=\"c12\" style=\"position:relative;top:20%;bottom:10px\">Top in per cent "
       "is auto</div><p id=\"c8\">Under the boxes</p>"},
      // A capped div centred by its auto margins inside a full-width div stays centred with the
      // table it holds, whatever the outer div's padding.
      {"centred capped div in a full-width div", "body{margin:0;font:12px Arial} td{padding:0 16px}",
       "<div style=\"width:100%;padding:26px 0\"><div style=\"max-width:580px;margin:0 auto\"><table width=\"100%\" "
       "cellpadding=\"0\" cellspacing=\"0\"><tr><td id=\"c1\">Shop</td><td id=\"c2\" align=\"right\">Order</td></tr>"
       "</table></div></div><div style=\"width:100%\"><div style=\"max-width:500px;margin:0 auto\"><table width=\"100%\">"
       "<tr><td id=\"c3\">Second box</td></tr></table></div></div>"},
      // A table of 100 % with a header column of a set width, in a centred box of a maximum width
      // and side paddings, after a list: its columns share the box's content width, not the page's.
      {"set-width column in a capped padded box",
       "body{margin:0} .wrap{max-width:720px;margin:0 auto;padding:20px 24px;font:14px Arial} .key{font-family:"
       "monospace;font-size:12px;padding:1px 5px} .st{display:inline-block;font-size:11px;padding:1px 6px} table{"
       "border-collapse:collapse;width:100%} th{text-align:left;width:120px;padding:4px 8px 4px 0;font-size:13px} "
       "td{padding:4px 0;font-size:13px}",
       "<div class=\"wrap\"><ul><li><a href=\"#\"><span class=\"key\">PAY-1182</span></a> Retry webhook deliveries "
       "with exponential backoff <span class=\"st\">Done</span></li><li><a href=\"#\"><span class=\"key\">PAY-1190"
       "</span></a> SEPA mandate reference truncated at 30 chars <span class=\"st\">Done</span></li><li><a href=\"#\">"
       "<span class=\"key\">PAY-1201</span></a> Remove the legacy endpoint from the docs <span class=\"st\">Done</span>"
       "</li></ul><table><tr><th>Priority</th><td id=\"c1\">High</td></tr><tr><th>Assignee</th><td id=\"c2\">Dmitri "
       "Volkov</td></tr></table></div>"},
      // Flex items without widths in a box of a set width: the short one is as wide as its text and
      // the long one takes the rest, not half the box each.
      {"flex items in a box of a set width take their content's width", "body{margin:0;font:18px Arial}",
       "<div style=\"width:600px\"><div style=\"display:flex\"><div id=\"c1\">B</div><div id=\"c2\">Two flex "
       "items text that is long enough to wrap across several lines in the box when narrow and then some more "
       "words</div></div></div>"},
      // Short flex items of plain text are as wide as their measured text, shrink no narrower than
      // their widest word, and leave the long item the rest; a label of two words stays on one line.
      {"flex items start from their measured text and keep their widest word", "body{margin:0;font:18px Arial}",
       "<div style=\"width:500px\"><div style=\"display:flex\"><div id=\"c1\">Second pair leading text that is "
       "long enough to wrap across lines in the box of a set width</div><div id=\"c2\">Tail</div></div></div><div "
       "style=\"max-width:450px\"><div style=\"display:flex\"><div id=\"c3\">Third pair leading text that is long "
       "enough to wrap across lines in a capped box</div><div id=\"c4\">End</div></div></div><div style=\"display:"
       "flex\"><div id=\"c5\">Gamma item</div><div id=\"c6\">Delta</div></div><p id=\"c7\" style=\"margin:0\">"
       "After the labels</p>"},
      // A right float of text without a width, opening its line, is as wide as its text (and its
      // paddings) and stands at the right edge, not in a box of half the page.
      {"right floats of text shrink to their text", "body{margin:0;font:18px Arial}",
       "<div><div id=\"c1\" style=\"float:right\">Kilo</div><span id=\"c2\">Lima line text</span></div><div "
       "style=\"clear:both\"><div id=\"c3\" style=\"float:right;padding:0 6px\">Quebec label</div><span "
       "id=\"c4\">Romeo text beside it</span></div>"},
      // A flex box without a box of its own keeps its bottom margin below its items, where it
      // adjoins the next block's top margin, at page level and in a div.
      {"bottom margins of flex boxes without a box of their own", "body{margin:0;font:18px Arial}",
       "<p style=\"margin:0 0 10px\">Above the flex row</p><div style=\"display:flex;margin:15px 0 25px\"><div "
       "id=\"c1\">Left item</div><div>Right item</div></div><p id=\"c2\" style=\"margin:10px 0\">Below the flex "
       "row</p><div style=\"display:flex;margin-bottom:30px\"><div id=\"c3\">Alpha item</div><div>Beta</div></div>"
       "<p id=\"c4\" style=\"margin:40px 0 0\">Last paragraph</p><div><div style=\"display:flex;margin-bottom:18px"
       "\"><div id=\"c5\">Inner one</div><div>Inner two</div></div></div><p id=\"c6\" style=\"margin:0\">After "
       "the wrapper</p>"},
      // A table of 100 % and a maximum width in a padded cell of a table of a set width: the
      // maximum is the inner table's, within the cell's content box, and the cell's align places
      // it there; the outer table keeps its width.
      {"capped full-width table in a padded cell of a set width",
       "body{margin:0;font:16px Arial} p{margin:0} a{color:#fff;text-decoration:none}",
       [] {
         const auto block = [](const std::string& AAlign, const std::string& AId) {
           return "<table width=\"600\" cellpadding=\"0\" cellspacing=\"0\"><tr><td style=\"padding:10px 40px\"" +
                  AAlign + "><table width=\"100%\" cellpadding=\"0\" cellspacing=\"0\" style=\"max-width:300px\">"
                  "<tr><td style=\"background:#36c;padding:10px\"><a id=\"" + AId + "\" href=\"#\">Button " + AId +
                  "</a></td></tr></table></td></tr></table><p>After " + AId + "</p>";
         };
         return block(" align=\"center\"", "c1") + block(" align=\"right\"", "c2") + block("", "c3");
       }()},
      // A centre element around a full-width table centres that table, which moves nothing: the
      // capped box in its padded cell stays at the cell's start, as the cell has no align.
      {"centre element around a full-width table of capped content",
       "body{margin:0;font-family:Arial} table,td{border-collapse:collapse}",
       "<center><table width=\"100%\" cellpadding=\"0\" cellspacing=\"0\"><tr><td valign=\"top\" "
       "style=\"padding:0 20px\"><div style=\"max-width:570px\"><table cellpadding=\"0\" cellspacing=\"0\" "
       "style=\"width:100%;max-width:570px\"><tr><td id=\"c1\" style=\"font-size:15px\">Hello text here</td></tr>"
       "</table></div></td></tr></table></center>"},
      // A table of a percentage width is as wide as that width with its cell spacing inside it, floated
      // too: a lone short link in its cell (right-aligned) ends one spacing before the table's edge,
      // at the page's side and in the inline-block columns of a padded cell.
      {"floated percentage table with cell spacing", "body{margin:0;font:13px Arial} p{margin:0}",
       [] {
         const auto table = [](const std::string& AAlign, const std::string& AId) {
           return "<table border=\"0\" cellspacing=\"9\" cellpadding=\"0\" width=\"276\" style=\"border-collapse:"
                  "separate;width:100%\" align=\"" + AAlign + "\"><tr><td width=\"100%\" style=\"text-align:right;font-size:13px\">"
                  "<a id=\"" + AId + "\" href=\"#\">View " + AId + "</a></td></tr></table>";
         };
         const std::string column = "<div style=\"display:inline-block;max-width:276px;vertical-align:top;width:100%\">";
         return table("right", "c1") + "<p>After c1</p><table width=\"570\" border=\"0\" cellpadding=\"0\" "
                "cellspacing=\"0\"><tr><td align=\"center\" style=\"font-size:0;padding:0 9px\">" + column +
                table("left", "c2") + "</div>" + column + table("right", "c3") + "</div></td></tr></table>";
       }()},
      // An inline block contains its floats: a floated table in a sized inline block stands at
      // the inline block's edge, not the page's (left edges only: the line's strut below each
      // inline block is another matter).
      {"floated table in a sized inline block", "body{margin:0;font:13px Arial}",
       [] {
         const auto box = [](const std::string& ABox, const std::string& ATable, const std::string& AId) {
           return "<div><div style=\"display:inline-block;" + ABox + "\"><table cellspacing=\"9\" cellpadding=\"0\" "
                  "border=\"0\" style=\"border-collapse:separate\" " + ATable + "><tr><td style=\"text-align:right\">"
                  "<a id=\"" + AId + "\" href=\"#\">View " + AId + "</a></td></tr></table></div></div>";
         };
         return box("width:276px", "align=\"right\"", "cl1") +
                box("max-width:276px;width:100%", "width=\"100%\" align=\"right\"", "cl2") +
                box("max-width:300px;width:100%", "width=\"276\" align=\"left\"", "cl3");
       }()},
      // A lone button table in a sized div is placed within the div's box: centred or pushed right
      // by its own align or auto margins or the div's align, at the div's start otherwise.
      {"button tables in sized divs",
       "body{margin:0;font:16px Arial} p{margin:0} .b td{background:#36c;padding:10px 20px} .b a{color:#fff}",
       [] {
         const auto button = [](const std::string& ADiv, const std::string& ATable, const std::string& AId,
                                const std::string& AText) {
           return "<div " + ADiv + "><table class=\"b\" border=\"0\" cellpadding=\"0\" cellspacing=\"0\" " + ATable +
                  "><tr><td><a id=\"" + AId + "\" href=\"#\">" + AText + "</a></td></tr></table></div>";
         };
         return button("style=\"width:600px\"", "align=\"center\"", "c1", "Centred by its align") +
                button("style=\"width:600px;margin:0 auto\"", "", "c2", "At the start of a centred div") +
                button("style=\"width:600px\" align=\"center\"", "", "c3", "Centred by the div") +
                button("style=\"width:500px\"", "style=\"margin:0 auto\"", "c4", "Centred by its margins") +
                button("style=\"width:600px\" align=\"right\"", "", "c5", "Right by the div") +
                button("style=\"width:600px\"", "align=\"center\" width=\"300\"", "c6", "Of a set width") +
                button("style=\"max-width:500px\"", "align=\"center\"", "c7", "In a capped div") +
                "<table width=\"100%\"><tr><td>" +
                button("style=\"width:400px\"", "align=\"center\"", "c8", "In a div in a cell") +
                "</td></tr></table><p id=\"c9\">After the buttons</p>";
       }()},
      // A link or span shown as a block aligns its own lines in a cell that aligns nothing; one
      // that fills a table of a set width holds its paddings inside that width.
      {"block links align their own lines", "body{margin:0;font:16px Arial} p{margin:0}",
       [] {
         const auto row = [](const std::string& ACell, const std::string& AStyle, const std::string& AId,
                             const std::string& AText) {
           return "<table width=\"600\" cellpadding=\"0\" cellspacing=\"0\"><tr><td" + ACell + "><a id=\"" + AId +
                  "\" href=\"#\" style=\"display:block;color:#36c;text-decoration:none;" + AStyle + "\">" + AText +
                  "</a></td>" + (ACell.empty() ? "" : "<td width=\"300\">Neighbour</td>") + "</tr></table>";
         };
         return row("", "text-align:center", "c1", "Plain block link") +
                row("", "text-align:right", "c2", "Right block link") +
                "<table width=\"600\" cellpadding=\"0\" cellspacing=\"0\"><tr><td><span id=\"c3\" "
                "style=\"display:block;text-align:center\">Span shown as a block</span></td></tr></table>" +
                row(" width=\"300\"", "text-align:center;background:#36c;color:#fff;padding:12px 20px", "c4",
                    "Beside a cell") +
                "<p id=\"c5\">After the links</p>" +
                row("", "text-align:center;background:#36c;color:#fff;padding:12px 20px", "c6", "Filling its table");
       }()},
      // A cell shown as a block keeps its maximum width when its row's height is measured: the
      // text in it wraps there as it does when laid out, and what follows starts below it.
      {"block cells are measured at their maximum width",
       "body{margin:0;font:16px Arial} p{margin:0;font-size:14px} .wrap{width:100%} "
       ".box{display:block!important;max-width:505px!important;margin:0 auto} .box table{width:100%} "
       ".text td{font-size:14px;text-align:left}",
       "<table class=\"wrap\"><tr><td></td><td class=\"box\"><div><table><tr><td><table class=\"text\"><tr>"
       "<td id=\"c1\">Your account settings have been updated. If you did not update your settings, please contact "
       "support.</td></tr></table><p id=\"c2\">Thanks for being a customer!</p></td></tr></table></div></td><td></td>"
       "</tr></table><p id=\"c3\">After the capped cell</p>"},
      // A set height is the box's whatever it holds: a border-box height holds the padding and
      // border, content that does not fit overflows (or is clipped) and what follows starts below
      // the box; a min-height of border-box lengths holds them too.
      {"set heights hold their boxes",
       "body{margin:8px;font:16px/20px Arial} p{margin:0} .bb{box-sizing:border-box}",
       "<p id=\"c1\">Opening line</p><div class=\"bb\" style=\"height:100px;padding:10px;border:3px solid #999\">"
       "<p id=\"c2\">Inside a border box</p></div><p id=\"c3\">After the border box</p>"
       "<div style=\"height:30px;padding:10px;border:2px solid #999\"><p id=\"c4\">First overflowing</p>"
       "<p>Second overflowing</p><p>Third overflowing</p></div><p id=\"c5\">After the overflow</p>"
       "<div style=\"height:30px;overflow:hidden;background:#eee\"><p id=\"c6\">First clipped</p><p>Second clipped</p>"
       "<p>Third clipped</p></div><p id=\"c7\">After the clip</p>"
       "<div class=\"bb\" style=\"min-height:60px;padding:10px;border:1px solid #999\"><p id=\"c8\">Inside a least"
       "</p></div><p id=\"c9\">After the least</p>"},
      // A heading's size and margins are ems of the size it inherits: 2, 1.5, 1.17, 1, 0.83 and
      // 0.67 of it, in a cell and in a larger box as at the top.
      {"headings take ems of the inherited size", "body{margin:0;font-family:Arial} h1,h2{font-weight:400}",
       "<h1 id=\"c1\">First heading</h1><h2 id=\"c2\">Second heading</h2><h3 id=\"c3\">Third heading</h3>"
       "<h4 id=\"c4\">Fourth heading</h4><h5 id=\"c5\">Fifth heading</h5><h6 id=\"c6\">Sixth heading</h6>"
       "<table width=\"600\"><tr><td><h1 id=\"c7\">WELCOME TO AWESOME INC!</h1><br><h2 id=\"c8\">We hope you will "
       "have<br> a good time</h2></td></tr></table><div style=\"font-size:20px\"><h1 id=\"c9\">Larger box</h1>"
       "<p id=\"c10\">After the headings</p></div>"},
      // A table whose sole cell holds only a no-break space or a break, straight or through another
      // such table, is one line of the cell's font, also as the only content of a wrapper's cell.
      {"no-break space tables in wrapper cells keep their line",
       "body{margin:0;font:15px/19px Arial} p{margin:0} table{border-spacing:0;border-collapse:collapse} "
       "td,th{padding:0;text-align:left} th.col{padding:0 16px 16px} th.col table{width:100%} table.row{width:100%} "
       "th.x{visibility:hidden;width:0;padding:0!important}",
       "<p id=\"c1\">Above the spacers</p><table width=\"600\"><tr><td><table class=\"row\"><tr><th class=\"col\">"
       "<table><tr><th>&nbsp;</th><th class=\"x\"></th></tr></table></th></tr></table></td></tr></table>"
       "<p id=\"c2\">Between the spacers</p><table width=\"600\"><tr><td><table><tr><td>&nbsp;</td></tr></table>"
       "</td></tr></table><p id=\"c3\">Below the spacers</p><table width=\"600\"><tr><td><table width=\"100%\"><tr>"
       "<td><br></td></tr></table></td></tr></table><p id=\"c4\">Below a break</p>"},
      // A block picture that cannot load, in a line of its own before a break, is as wide as that
      // line: its alternative text stays on one line instead of wrapping word by word.
      {"broken block pictures before a break span their line",
       "body{margin:0;font:15px/19px Arial} p{margin:0} img{display:block;max-width:100%} table{border-spacing:0} "
       "td,th{padding:0;text-align:left}",
       "<p id=\"c1\">Above the pictures</p><img src=\"http://x.invalid/a.png\" alt=\"Feature Image\"><br>"
       "<p id=\"c2\">After a picture and a break</p><div><a href=\"#\"><img src=\"http://x.invalid/a.png\" "
       "alt=\"Linked picture\"></a><br></div><p id=\"c3\">After a linked one</p><table width=\"600\"><tr>"
       "<th width=\"300\"><table width=\"100%\"><tr><th><a href=\"#\"><img src=\"http://x.invalid/a.png\" "
       "alt=\"Column picture\"></a><br><p id=\"c4\">Column title</p></th></tr></table></th><th width=\"300\">"
       "<p id=\"c5\">Beside</p></th></tr></table><p id=\"c6\">After the columns</p>"},
      // A block link in a padded cell of a set width, straight or in a full-width table there, is
      // as wide as what the paddings leave and as tall as its line and its own paddings.
      {"block links in padded cells", "body{margin:0;font:16px Arial} p{margin:0} a{color:#fff;text-decoration:none}",
       "<table width=\"600\" cellpadding=\"0\" cellspacing=\"0\"><tr><td style=\"padding:10px 40px\"><table "
       "width=\"100%\" cellpadding=\"0\" cellspacing=\"0\"><tr><td style=\"background:#36c\"><a id=\"c1\" href=\"#\" "
       "style=\"display:block;text-align:center;padding:12px 20px\">In a full-width table</a></td></tr></table></td>"
       "</tr></table><p id=\"c2\">After the first</p><table width=\"600\" cellpadding=\"0\" cellspacing=\"0\"><tr><td "
       "style=\"padding:10px 40px\"><a id=\"c3\" href=\"#\" style=\"display:block;text-align:center;padding:12px 20px;"
       "background:#36c\">Straight in the cell</a></td></tr></table><p id=\"c4\">After the second</p>"},
      // A clipping inline block of blocks keeps its border and paddings around them, in the flow
      // and in a cell, and the lines after it start below its border.
      {"clipping inline blocks of blocks", "body{margin:0;font:14px Arial} p{margin:0}",
       "<div style=\"font-size:0\"><div style=\"display:inline-block;vertical-align:top;width:176px;border:3px solid "
       "#ccc;overflow:hidden;font-size:14px\"><div id=\"c1\" style=\"padding:10px 12px\">In the flow</div><div id=\"c2\">"
       "Second block</div></div></div><p id=\"c3\">After the flow</p><table cellpadding=\"0\" cellspacing=\"0\"><tr><td "
       "style=\"padding-left:4px\"><div style=\"display:inline-block;vertical-align:top;width:200px;border:2px solid #ccc;"
       "border-radius:8px;overflow:hidden;padding:4px\"><div id=\"c4\" style=\"padding:6px\">In a cell</div></div></td>"
       "</tr></table><p id=\"c5\">After the cell</p>"},
      // White space that begins or fills a phrasing element after a word is a space between words.
      {"spaces at the start of phrasing elements", "body{margin:0;font:16px Arial} p{margin:0 0 8px}",
       "<p><b>Microsoft Teams</b><span> <a id=\"c1\" href=\"#\">Need help?</a></span></p><p>Alpha one<span> </span><i "
       "id=\"c2\">Beta two</i></p><p>Gamma<font> <b id=\"c3\">Delta</b></font></p><p>Epsilon <span> <b id=\"c4\">Zeta"
       "</b></span></p>"},
      // A link alone in the sole cell of a table of automatic width: the cell's width in pixels is
      // the table's, and the label is centred in it by the cell's alignment.
      {"link buttons in a sized cell of an automatic table", "body{margin:0;font:14px Arial} p{margin:0}",
       "<table border=\"0\" cellpadding=\"0\" cellspacing=\"0\"><tr><td bgcolor=\"#c60\" align=\"center\" "
       "width=\"220\"><a id=\"c1\" href=\"#\"><font color=\"#ffffff\"><b>View my statement</b></font></a></td></tr>"
       "</table><p id=\"c2\">Between the buttons</p><table cellpadding=\"0\" cellspacing=\"0\"><tr><td align=\"center\" "
       "style=\"width:300px;background:#36c\"><a id=\"c3\" href=\"#\" style=\"color:#fff\">Pay the invoice</a></td>"
       "</tr></table><p id=\"c4\">After the buttons</p>"},
      // Code, keyboard, sample and teletype text are in the monospace face of the text's size, and
      // of 13 px where the text has the medium size.
      {"computer text in the monospace face", "body{margin:0;font-family:Arial} p{margin:0 0 8px}",
       "<p style=\"font-size:14px\">Set the <code id=\"c1\">max_connections</code> limit</p><p style=\"font-size:14px\">"
       "<kbd id=\"c2\">Ctrl+Shift+K</kbd> opens it, <samp id=\"c3\">Error 42</samp> follows</p><p>Medium <tt id=\"c4\">"
       "teletype words</tt> and <code id=\"c5\">pool_size</code> here</p><p id=\"c6\">After the computer text</p>"},
      // Bordered inline-block cards of a set width with side margins, three to a line too narrow
      // for them: the margins stand once between the cards, whether written inline or in a class.
      {"margined inline-block cards on wrapped lines",
       "body{margin:0;font-family:Arial} .k{padding:6px;margin:5px 3px}",
       [] {
         std::string body;
         int id = 1;
         const std::pair<const char*, const char*> kinds[] = {{"style=\"margin:0 4px 14px 4px;", "Inline"},
                                                              {"class=\"k\" style=\"", "Class"}};
         for (const auto& [box, name] : kinds) {
           body += "<div style=\"width:600px;margin:0 auto\"><div style=\"padding:0 24px\"><div style=\"font-size:0;"
                   "text-align:center\">";
           for (int i = 1; i <= 3; ++i)
             body += "<div " + std::string(box) + "display:inline-block;width:176px;vertical-align:top;border:1px "
                     "solid #ccc;border-radius:8px;text-align:left;font-size:14px\"><div id=\"c" +
                     std::to_string(id++) + "\" style=\"padding:10px 12px\">" + name + " card number " +
                     std::to_string(i) + "</div></div>";
           body += "</div></div></div>";
         }
         return body + "<p id=\"c7\">After the cards</p>";
       }()},
      // Word's spacer paragraphs in a cell: a no-break space in a smaller span is a line of that
      // span's font (quirks mode gives the paragraph's own font no strut), one straight in the
      // paragraph a line of the paragraph's.
      {"spacer paragraphs of a smaller span in a quirks cell",
       "body{margin:0} p{margin:0;font-size:11pt;font-family:Calibri} span{font-size:10pt;font-family:Arial}",
       "<table width=\"100%\" cellpadding=\"0\" cellspacing=\"0\"><tr><td><p><span id=\"c1\">Dear team,</span></p>"
       "<p><span>&nbsp;</span></p><p><span id=\"c2\">The agenda is attached below.</span></p><p><span><b>&nbsp;</b>"
       "</span></p><p><span id=\"c3\">Regards, Els</span></p><p>&nbsp;</p><p><span id=\"c4\">After the plain "
       "spacer</span></p></td></tr></table>",
       ""},
      // A button's label shorter than its cell's height sits by the cell's vertical alignment
      // (middle unless given), also where the link's paddings lie inside that height.
      {"button labels by their cell's vertical alignment", "body{margin:0;font:16px Arial} p{margin:0}",
       [] {
         const auto button = [](const std::string& ACell, const std::string& ALink, const std::string& AId,
                                const std::string& AText) {
           return "<table border=\"0\" cellpadding=\"0\" cellspacing=\"0\"><tr><td align=\"center\" bgcolor=\"#36c\" " +
                  ACell + "><a id=\"" + AId + "\" href=\"#\" style=\"color:#fff;text-decoration:none;" + ALink +
                  "\">" + AText + "</a></td></tr></table>";
         };
         return button("height=\"50\" valign=\"middle\" style=\"padding:0 24px\"", "", "c1", "Middle label") +
                "<p id=\"c2\">Under the middle</p>" +
                button("height=\"50\" valign=\"bottom\" style=\"padding:0 24px\"", "", "c3", "Bottom label") +
                button("style=\"height:44px;padding:0 20px;font-size:14px;border-radius:4px\"", "font-weight:bold",
                       "c4", "Default middle") +
                button("height=\"60\"", "padding:10px 20px;display:inline-block", "c5", "Padded inline block") +
                "<p id=\"c6\">Under the padded</p>" +
                button("height=\"60\" valign=\"top\" style=\"padding:0 20px\"", "", "c7", "Top label") +
                "<table width=\"100%\" cellpadding=\"0\" cellspacing=\"0\"><tr><td align=\"center\">" +
                button("height=\"50\" valign=\"bottom\" style=\"padding:0 24px 8px\"", "", "c8", "Nested bottom") +
                "</td></tr></table><p id=\"c9\">After the buttons</p>";
       }()},
      // A rule's height:auto leaves an inline-block picture the shape of its size attributes: one
      // that does not load keeps that box in a cell's line (square icons, a wide badge by text).
      {"unloaded pictures of automatic height keep their attributes' shape",
       "body{margin:0;font:12px Arial} p{margin:0} img{height:auto}",
       "<table width=\"640\" cellpadding=\"0\" cellspacing=\"0\"><tr><td align=\"center\" style=\"padding:24px 50px "
       "10px;line-height:18px\"><img src=\"https://x.invalid/f.png\" width=\"24\" height=\"24\" alt=\"Facebook\" "
       "style=\"display:inline-block\">&nbsp;&nbsp;\n<img src=\"https://x.invalid/i.png\" width=\"24\" height=\"24\" "
       "alt=\"Instagram\" style=\"display:inline-block\">\n</td></tr><tr><td id=\"c1\" style=\"line-height:18px\">Cell "
       "text <img src=\"https://x.invalid/w.png\" width=\"80\" height=\"40\" alt=\"Wide\" style=\"display:inline-block\">"
       "</td></tr><tr><td id=\"c2\" style=\"line-height:18px\">Row under the wide</td></tr></table>"},
      // Icons of display inline-block and both sizes that do not load keep their boxes in a cell's
      // line, which stands on their alternative text's last line, as they do in a paragraph.
      {"unloaded inline-block icons in a cell", "body{margin:0;font:16px Arial} p{margin:0}",
       [] {
         const auto icon = [](const char* AAlt) {
           return std::string("<a href=\"#\"><img src=\"https://x.invalid/") + AAlt + ".png\" width=\"24\" height=\"24\" alt=\"" +
                  AAlt + "\" style=\"display:inline-block\"></a>";
         };
         return "<p id=\"c1\">Above the icons</p><table width=\"640\" cellpadding=\"0\" cellspacing=\"0\"><tr><td "
                "align=\"center\" style=\"padding:24px 50px 10px;font-size:12px;line-height:18px\">" +
                icon("Facebook") + "&nbsp;&nbsp;\n" + icon("Instagram") + "\n</td></tr><tr><td id=\"c2\" align=\"center\" "
                "style=\"font-size:12px;line-height:18px\">Footer under the icons</td></tr></table>";
       }()},
      // A center element places its narrow blocks as align="center" does (-webkit-center), in
      // either direction and through a block between; a text-align rule on it takes that back.
      {"narrow blocks in a center element", "body{margin:0;font:16px Arial} p{margin:0}",
       "<center><div id=\"c1\" style=\"width:300px\">Fixed div in a center</div></center>"
       "<center><div><div id=\"c2\" style=\"width:300px;text-align:left\">Nested and left aligned</div></div></center>"
       "<center style=\"text-align:left\"><div id=\"c3\" style=\"width:300px\">A rule takes it back</div></center>"
       "<center><div id=\"c4\" style=\"max-width:300px\">Capped div in a center</div></center>"
       "<div dir=\"rtl\"><center><p id=\"c5\" style=\"width:200px\">Right to left</p></center></div>"},
      // Quirks mode drops the default top margin of the body's first block, also through a wrapper
      // without a top padding or border and with the body padded or bordered; a margin a rule sets
      // stays, and a padded html keeps the body's margin below its padding.
      {"the first block's default top margin in a padded body, quirks mode", "body{padding:20px;font:16px Arial}",
       "<p id=\"c1\">First paragraph of a padded body</p><p id=\"c2\">The second one</p>", ""},
      {"a heading first in a bordered body, quirks mode", "body{border:2px solid;padding:10px;font:16px Arial}",
       "<h1 id=\"c1\">A heading first</h1><p id=\"c2\">After the heading</p>", ""},
      {"paragraph margins through painted boxes inside painted or positioned boxes", "body{font:16px Arial}",
       "<p id=\"c1\">Before</p><div style=\"background:#ddd\"><div style=\"position:relative\"><div "
       "style=\"background:#eee\"><p id=\"c2\">In a painted box in a positioned one</p></div></div></div>"
       "<p id=\"c3\">Between</p><div style=\"background:#ddd\"><div style=\"background:#eee\"><p id=\"c4\">In two "
       "painted boxes</p></div></div><div style=\"position:relative\"><div style=\"background:#eee\"><div><p "
       "id=\"c5\">Deeper</p></div></div><p id=\"c6\">Next</p></div><div style=\"background:#eee\"><div "
       "style=\"margin-bottom:-10px;background:#ddd\"><p id=\"c7\" style=\"margin-bottom:20px\">A negative "
       "margin around</p></div></div><p id=\"c8\">After the negative one</p>"},
      // A character the first family lacks comes from the next family of the list that has it
      // (the arrows from Helvetica's face, not Roboto's), before any installed fallback.
      {"characters the first family lacks, from the later families of the list",
       "body{font:16px 'Segoe UI',Roboto,Helvetica,Arial,sans-serif}",
       "<p id=\"c1\">Next step \u2192 the order \u2713 is paid \u2192 shipped \u2605 rated</p><p id=\"c2\" "
       "style=\"font-family:Roboto,Arial\">Arrows \u2190 \u2191 \u2192 \u2193 and more \u2192 end</p><p id=\"c3\">"
       "<span>Start</span> \u2192 <b>bold \u2192 arrow</b> \u2192 \u2713 done</p><table><tr><td id=\"c4\">Cell "
       "\u2192 with \u2192 arrows \u2713</td></tr></table>"},
      {"percentage heights against a set height and a chain of them, in painted boxes", "body{font:16px Arial}",
       "<div style=\"height:200px;background:#eee\"><div id=\"c1\" style=\"height:50%;background:#fcc\">Half</div>"
       "<p id=\"c2\">After half</p></div><div style=\"height:300px;background:#eee\"><div style=\"height:50%\">"
       "<div id=\"c3\" style=\"height:50%;background:#ccf\">A quarter</div></div><p id=\"c4\">After a quarter</p></div>"
       "<div style=\"height:100px;background:#eee\"><div id=\"c5\" style=\"min-height:80%;background:#cfc\">At least</div>"
       "<p id=\"c6\">After at least</p></div><div style=\"height:100px;background:#eee\"><div id=\"c7\" "
       "style=\"max-height:20%;overflow:hidden\">At most<br>two<br>three</div><p id=\"c8\">After at most</p></div>"
       "<div style=\"background:#eee\"><div id=\"c9\" style=\"height:50%\">Auto parent</div><p id=\"c10\">After auto</p></div>"},
      {"a paragraph first in a painted div, quirks mode", "body{font:16px Arial}",
       "<div style=\"background:#eee\"><p id=\"c1\">In a painted div</p></div><p id=\"c2\">After the div</p>", ""},
      {"a first paragraph's margin from a rule, quirks mode", "body{font:16px Arial} p{margin-top:1em}",
       "<p id=\"c1\">A margin the sheet sets</p><p id=\"c2\">The second one</p>", ""},
      {"a list first in a padded html, quirks mode", "html{padding:10px} body{font:16px Arial}",
       "<ul><li id=\"c1\">A list item first</li></ul><p id=\"c2\">After the list</p>", ""},
      {"a paragraph first in a padded html", "html{padding:10px} body{margin:30px;font:16px Arial}",
       "<p id=\"c1\">The body's margin below the html's padding</p>"},
      {"a first paragraph after a leading float and an absolute box, quirks mode",
       "body{padding:10px;font:16px Arial}",
       "<div style=\"position:absolute;top:0;left:400px\">Placed apart</div><img src=\"https://x.invalid/a.png\" "
       "width=\"60\" height=\"40\" style=\"float:left\"><p id=\"c1\">Beside the float at the top</p><p id=\"c2\">The next "
       "one</p>", ""},
      // A body whose least width is past the window's keeps it: the page scrolls sideways, lines wrap
      // in the body's width, and centred, pushed and right-floated boxes stand by its edges.
      {"a body's least width past the window", "body{min-width:1000px;font:16px Arial} p{margin:0}",
       "<p id=\"c1\">Wrapped in the body's width: Lorem ipsum dolor sit amet consectetur adipiscing elit sed do "
       "eiusmod tempor incididunt ut labore et dolore magna aliqua ut enim ad minim veniam quis nostrud</p>"
       "<div id=\"c2\" style=\"text-align:center\">A centred line</div>"
       "<div id=\"c3\" style=\"width:400px;margin:0 auto\">A box of auto margins</div>"
       "<table width=\"600\" align=\"center\"><tr><td id=\"c4\">A centred table</td></tr></table>"
       "<img src=\"https://x.invalid/f.png\" width=\"100\" height=\"40\" alt=\"\" style=\"float:right\">"
       "<p id=\"c5\">Beside a right float: Lorem ipsum dolor sit amet consectetur adipiscing elit sed do eiusmod "
       "tempor incididunt ut labore et dolore magna aliqua ut enim ad minim veniam quis nostrud</p>"},
      // A line of only a picture has no strut in quirks and limited-quirks mode: a picture that leads
      // its cell's nested table or blocks keeps no descent below it.
      {"a picture leading a cell's nested table, quirks mode",
       "body{margin:0;font:16px Arial} table{border-spacing:0;border-collapse:collapse} td{padding:0;"
       "vertical-align:top} p{margin:0}",
       "<table width=\"600\"><tr><td><img src=\"https://x.invalid/a.png\" alt=\"\" width=\"300\" height=\"100\"></td></tr>"
       "<tr><td><img src=\"https://x.invalid/b.png\" alt=\"\" width=\"300\" height=\"100\"><table><tr><td id=\"c1\">Under "
       "the second picture</td></tr></table></td></tr></table><p id=\"c2\">Under the table</p>", ""},
      {"a picture leading a cell's nested table, limited-quirks mode",
       "body{margin:0;font:16px Arial} table{border-spacing:0;border-collapse:collapse} td{padding:0;"
       "vertical-align:top} p{margin:0}",
       "<table width=\"600\"><tr><td><img src=\"https://x.invalid/a.png\" alt=\"\" width=\"300\" height=\"100\"></td></tr>"
       "<tr><td><img src=\"https://x.invalid/b.png\" alt=\"\" width=\"300\" height=\"100\"><table><tr><td id=\"c1\">Under "
       "the second picture</td></tr></table><h1 id=\"c2\" style=\"margin:0\">A heading under it</h1></td></tr></table>"
       "<p id=\"c3\">Under the table</p>",
       "<!DOCTYPE html PUBLIC \"-//W3C//DTD XHTML 1.0 Transitional//EN\" "
       "\"http://www.w3.org/TR/xhtml1/DTD/xhtml1-transitional.dtd\">"},
      // Legacy font sizes count a signed size from 3 and keep it within 1 to 7; big and small, and the
      // keywords larger and smaller, step by 1.2 from the size around them.
      {"legacy font sizes and relative size steps", "body{margin:0;font:16px Arial} p{margin:0}",
       "<p><font id=\"cw1\" size=\"+1\">Font size plus one</font></p><p><font id=\"cw2\" size=\"-1\">Font size minus "
       "one</font></p><p><font id=\"cw3\" size=\"+4\">Plus four</font></p><p><font id=\"cw4\" size=\"0\">Font size "
       "zero</font></p><p><font size=\"1\"><font id=\"cw5\" size=\"+2\">Nested plus two</font></font></p>"
       "<p><big id=\"cw6\">Big once</big></p><p><big><big id=\"cw7\">Big twice</big></big></p>"
       "<p style=\"font-size:13px\"><big id=\"cw8\">Big in thirteen</big></p>"
       "<p style=\"font-size:24px\"><span id=\"cw9\" style=\"font-size:smaller\">Smaller in twenty-four</span></p>"},
      // Inline blocks that wrap in a sized div with centred lines, and a stack of centred tables in
      // such a div: every line and table stands in the middle of the div, not of the page.
      {"centred lines and tables in a sized div",
       "body{margin:0;font:16px Arial} p{margin:0} .k{display:inline-block;width:160px;margin:4px;border:1px solid #ccc}",
       "<div style=\"width:552px;text-align:center\"><div class=\"k\" id=\"c1\">Card one</div><div class=\"k\">Card two</div>"
       "<div class=\"k\">Card three</div><div class=\"k\" id=\"c2\">Card four</div><div class=\"k\">Card five</div></div>"
       "<div style=\"width:552px\"><table style=\"width:510px;margin-left:auto;margin-right:auto\"><tr><td id=\"c3\">First of "
       "two tables</td><td>beside</td></tr></table><table style=\"width:340px;margin-left:auto;margin-right:auto\"><tr><td "
       "id=\"c4\">Second of two tables</td><td>beside</td></tr></table></div><p id=\"c5\">After the cards</p>"},
      // A picture's bottom margin and border keep room below it on its line: the caption under a
      // block icon in a cell starts below them, and so does what follows the table.
      {"room below a picture over its caption", "body{margin:0;font:16px Arial} p{margin:0}",
       [] {
         std::string body;
         int id = 1;
         for (const char* img : {"display:block;margin:0 auto 8px auto", "display:block;border:1px solid #ccc;margin:0 auto",
                                 "display:block;border:1px solid #ccc;margin:0 auto 6px auto", "margin-bottom:10px"}) {
           const std::string c = std::to_string(id++), a = std::to_string(id++);
           body += "<table width=\"600\" cellpadding=\"0\" cellspacing=\"0\"><tr><td>Beside " + c +
                   "</td><td width=\"140\" align=\"center\" valign=\"top\" id=\"c" + c +
                   "\" style=\"font-size:12px;line-height:16px\"><img src=\"https://x.invalid/i.png\" width=\"32\" "
                   "height=\"32\" alt=\"\" style=\"" + img + "\">Caption " + c + "</td></tr></table><p id=\"c" + a +
                   "\">After " + a + "</p>";
         }
         return body;
       }()},
      // Percent columns of a fixed-layout table that ask more than its width (or than its pixel
      // columns leave) share what is left in proportion to their percentages.
      {"fixed-layout percent columns over the table's width", "body{margin:0;font:16px Arial}",
       [] {
         std::string body;
         int id = 1;
         for (const auto& [spacing, widths] : std::vector<std::pair<const char*, std::vector<const char*>>>{
                  {"0", {"50%", "100%", "50%"}}, {"0", {"100px", "80%", "50%"}}, {"4", {"90%", "90%", "20%"}}}) {
           body += "<table width=\"600\" style=\"table-layout:fixed\" cellpadding=\"0\" cellspacing=\"" +
                   std::string(spacing) + "\"><tr>";
           for (const char* w : widths) {
             const std::string c = std::to_string(id++);
             body += "<td id=\"c" + c + "\" style=\"width:" + w + "\">Column " + c + "</td>";
           }
           body += "</tr></table>";
         }
         return body;
       }()},
      // A float at the body's start stands below the margin the first paragraph collapses with the
      // body's, and text beside a float keeps off its margin box: its top margin included, the
      // body's own margin not.
      {"floats at the body's start and their margin boxes", "body{font:16px Arial}",
       "<div id=\"c1\" style=\"float:left;width:100px;margin-top:16px\">Delta float</div><p id=\"c2\">Echo "
       "paragraph beside the float.</p><p id=\"c3\">Foxtrot line between.</p><div style=\"float:left;width:100px;"
       "height:60px;margin-top:30px;background:#ccc\"></div><div id=\"c4\">Charlie text beside a float with a top "
       "margin that is long enough to wrap onto several lines beside the float and below it too.</div>"},
      // A picture's align attribute of left or right floats it: the blocks after it run beside it.
      {"pictures floated by their align attribute", "body{font:16px Arial}",
       "<img align=\"left\" width=\"120\" height=\"80\" src=\"x.png\" alt=\"\"><div id=\"c1\">Alpha beside a "
       "picture aligned left, long enough to wrap past the bottom of the picture as more words keep coming.</div>"
       "<p id=\"c2\">Bravo paragraph after.</p><img align=\"right\" width=\"120\" height=\"80\" src=\"x.png\" "
       "alt=\"\"><div id=\"c3\">Charlie beside a picture aligned right, long enough to wrap past the bottom of "
       "the picture as more words keep coming.</div>"},
      // A picture of width:100% asks for its width but shrinks with its cell: two 50 % cells too
      // narrow for their pictures' width attributes stay half the table each, and the pictures take
      // their height from the attributes' ratio, loaded or broken, block or inline.
      {"percentage-wide pictures in half-width cells", "body{margin:0;font:14px Arial} img{border:0}",
       [] {
         // The loaded picture is 100 x 50: its attributes keep that ratio.
         const auto cell = [](const std::string& APicture, const std::string& AId, const std::string& AText) {
           const std::string height = APicture == LoadedPngTag() ? "142" : "400";
           return "<td width=\"50%\" valign=\"top\" style=\"padding:8px\"><a href=\"#\">" + APicture +
                  " width=\"284\" height=\"" + height + "\" alt=\"Shoe " + AId + "\" style=\"width:100%;height:auto;"
                  "display:block\"></a><p id=\"" + AId + "\">" + AText + "</p></td>";
         };
         return "<table width=\"584\" cellpadding=\"0\" cellspacing=\"0\" align=\"center\"><tr>" +
                cell("<img src=\"no-such-folder/left.jpg\"", "c1", "Brand left") +
                cell("<img src=\"no-such-folder/right.jpg\"", "c2", "Brand right") + "</tr><tr>" +
                cell(LoadedPngTag(), "c3", "Loaded left") + cell(LoadedPngTag(), "c4", "Loaded right") +
                "</tr></table><table width=\"584\" cellpadding=\"0\" cellspacing=\"0\" align=\"center\"><tr><td "
                "width=\"50%\" style=\"padding:8px\"><img src=\"no-such-folder/inline.jpg\" width=\"284\" "
                "height=\"400\" alt=\"Inline\" style=\"width:100%;height:auto\"><p id=\"c5\">Inline left</p></td>"
                "<td width=\"50%\" style=\"padding:8px\"><p id=\"c6\">Inline right</p></td></tr></table>"
                "<p id=\"c7\">After the grid</p>";
       }()},
      // A line may break after a hyphen or dash inside a word, also before a digit after letters or
      // digits or at an element's edge, and on both sides of an em dash; cells may be as narrow as
      // the widest piece.
      {"lines break after hyphens and dashes inside words", "body{font:16px Arial} h1{font:bold 28px Arial;margin:0} "
       "div{width:120px}",
       "<table width=\"544\" cellpadding=\"0\" cellspacing=\"0\"><tr><td><h1 id=\"c1\">Datenschutz in der "
       "Cloud: Was die NIS2-Richtlinie f\u00fcr Ihr Unternehmen bedeutet</h1><p id=\"c2\">Paragraph under the "
       "heading.</p></td></tr></table><div><p id=\"c3\">Rooms 1204-1210 are booked.</p><p id=\"c4\">Open "
       "Monday\u2013Friday each week.</p><p id=\"c5\">Ends soon\u2014order today.</p><p id=\"c6\">Valid "
       "2024-01-05 only.</p><p id=\"c11\">Rooms 4204-<b>4210</b> are free.</p></div><table cellpadding=\"0\" cellspacing=\"0\" style=\"width:10px\"><tr><td "
       "id=\"c7\">Tuesday\u2013Sunday</td><td id=\"c8\">now\u2014book</td><td id=\"c9\">x</td></tr></table>"
       "<p id=\"c10\">After the narrow table.</p>"},
      // A floated picture that opens its block's line leaves the line: the text after it runs beside
      // it, and the block keeps its margins.
      {"floated pictures that open their line", "body{font:16px Arial}",
       "<p id=\"c1\"><img align=\"left\" width=\"120\" height=\"80\" src=\"x.png\" alt=\"\">Lima text in a "
       "paragraph, on the line the picture aligned left opens.</p><p id=\"c2\">Mike paragraph after it.</p><div "
       "id=\"c3\" style=\"margin-top:40px\"><img align=\"right\" width=\"120\" height=\"80\" src=\"x.png\" "
       "alt=\"\"> November text in a div, beside a picture aligned right that opens the line, long enough to wrap "
       "under it.</div>"},
      // A floated framed table of several rows shrinks to its columns with the cell spacing at its
      // sides: its longest row stays on one line, and the text beside it starts past its frame.
      {"floated framed tables of several rows", "body{font:16px Arial}",
       "<table align=\"left\" border=\"1\"><tr><td id=\"c1\">Foxtrot first row cell</td></tr><tr><td id=\"c2\">"
       "Golf second row is a longer text here</td></tr></table><p id=\"c3\">Hotel after the floated table.</p>"
       "<table align=\"right\" style=\"border:2px solid #000\" cellpadding=\"5\"><tr><td id=\"c4\">India first "
       "row</td></tr><tr><td id=\"c5\">Juliet second row is a longer text here</td></tr></table>"},
      // An outline pill (round corners, a border in one colour, no background) stays on its line
      // beside a filled one, as an inline box whose border is stroked round it.
      {"outline pills stay on their line", "body{margin:0;font:16px Arial} p{margin:0}",
       "<table width=\"100%\" cellpadding=\"0\" cellspacing=\"0\"><tr><td align=\"center\" style=\"padding:4px "
       "24px\"><a id=\"c1\" href=\"#\" style=\"display:inline-block;background:#d52b1e;color:#fff;font-size:14px;"
       "font-weight:bold;line-height:18px;text-decoration:none;padding:12px 28px;border-radius:22px\">Manage booking</a>"
       "\n&nbsp;&nbsp;\n<a id=\"c2\" href=\"#\" style=\"display:inline-block;border:2px solid #0b2d52;color:#0b2d52;"
       "font-size:14px;font-weight:bold;line-height:18px;text-decoration:none;padding:10px 26px;border-radius:22px\">"
       "Check in</a>\n</td></tr></table><p id=\"c3\">After the pills</p>"},
      // A padded or filled link alone in a paragraph or div is an inline box of that block's line:
      // its side paddings move its text, its vertical ones leave the line as it is.
      {"padded links alone in a paragraph stay on its line", "body{margin:0;font:16px Arial} p{margin:0 0 8px}",
       "<p><a id=\"c1\" href=\"#\" style=\"padding:10px 20px;background:#e33;color:#fff\">Alpha link</a></p>"
       "<div style=\"text-align:center\"><a id=\"c2\" href=\"#\" style=\"padding:10px 20px;background:#e33\">"
       "Bravo link</a></div>"
       "<div><span><a id=\"c3\" href=\"#\" style=\"padding:10px 20px;background:#e33\">Charlie in a span</a></span></div>"
       "<p><a id=\"c4\" href=\"#\" style=\"padding:8px 16px;border:2px solid #333\">Delta outline</a> "
       "<a id=\"c5\" href=\"#\" style=\"padding:8px 16px;background:#33e\">Echo beside</a></p>"
       "<p><a id=\"c6\" href=\"#\" style=\"padding:15px 30px;background:#e33\">"
       "Foxtrot tall</a><br><a id=\"c7\" href=\"#\" style=\"background:#e33\">Golf fill only</a></p>"
       "<p id=\"c8\">After the links</p>"},
      // Each side's border counts with its own width, also when the widths and the style come from
      // separate declarations (no colour: the text's); a side whose style is none or hidden has none.
      {"borders with a width per side", "body{margin:0;font:16px Arial} div{width:60px;margin-bottom:6px}",
       "<div id=\"c1\" style=\"border-width:10px 4px;border-style:solid\">Alpha text</div>"
       "<div id=\"c2\" style=\"border-style:solid;border-width:10px 4px;box-sizing:border-box\">Bravo text</div>"
       "<div id=\"c3\" style=\"border:4px solid;border-top-width:10px;border-bottom-width:10px\">Charlie text</div>"
       "<div id=\"c4\" style=\"border-width:2px 8px 2px 16px;border-style:solid;width:100px\">Delta text</div>"
       "<div id=\"c5\" style=\"border-width:10px 4px;border-style:hidden\">Echo text</div>"
       "<div id=\"c6\" style=\"border-style:solid none;border-width:10px\">Foxtrot text</div>"
       "<div style=\"border-width:10px 4px;border-style:solid\"><p id=\"c7\">Golf text</p>"
       "<p id=\"c8\">Hotel more</p></div><p id=\"c9\">After the boxes</p>"},
      // A table's least width beats its width: a centred 620 px layout of min-width:100% fills the
      // page, paragraphs in it or not; a least width below the width changes nothing.
      {"least widths of tables beat their widths", "body{margin:0;font:16px Arial} .full{min-width:100%}",
       [] {
         const auto layout = [](const std::string& ATable, const std::string& AId, const std::string& AText) {
           return "<table width=\"100%\" cellpadding=\"0\" cellspacing=\"0\"><tr><td align=\"center\" "
                  "style=\"padding:10px 0\"><table width=\"620\" cellpadding=\"0\" cellspacing=\"0\" " +
                  ATable + "><tr><td style=\"padding:0 24px\"><p id=\"" + AId + "\">" + AText +
                  "</p><p>Second paragraph</p></td></tr></table></td></tr></table>";
         };
         return layout("class=\"full\" style=\"width:620px\"", "c1", "Least width from a class") +
                layout("style=\"min-width:700px\"", "c2", "Least width in pixels") +
                layout("style=\"min-width:300px\"", "c3", "Least width below the width");
       }()},
      // A cell's set height is its content box, its paddings added, in standards and limited-quirks
      // mode; in quirks mode its border box. The same holds for a cell that holds only a link.
      {"set heights of cells in standards mode", kSetHeightCellsHead, SetHeightCells()},
      {"set heights of cells in limited-quirks mode", kSetHeightCellsHead, SetHeightCells(),
       "<!DOCTYPE html PUBLIC \"-//W3C//DTD XHTML 1.0 Transitional//EN\" "
       "\"http://www.w3.org/TR/xhtml1/DTD/xhtml1-transitional.dtd\">"},
      {"set heights of cells in quirks mode", kSetHeightCellsHead, SetHeightCells(), ""},
      // A painted table whose words make it a footer (a social link) is as tall as its content.
      {"painted footer tables as tall as their content", kSetHeightCellsHead,
       "<table width=\"500\" cellpadding=\"0\" cellspacing=\"0\" bgcolor=\"#E5E5E5\"><tr><td style=\"padding:25px\">"
       "<table width=\"100%\" cellpadding=\"0\" cellspacing=\"0\" bgcolor=\"#E5E5E5\"><tr><td "
       "style=\"font-size:12px\">Contact Us | Facebook | Twitter</td></tr></table></td></tr></table>"
       "<p id=\"c1\">After the footer</p>"},
      // A cell of a set height around a table that holds a link keeps that height, also under a
      // background picture that does not load.
      {"set-height cells around a link table under a background picture", kSetHeightCellsHead,
       "<table width=\"100%\" cellpadding=\"0\" cellspacing=\"0\" background=\"https://example.invalid/stripes.gif\">"
       "<tr><td height=\"56\" valign=\"top\"><table width=\"100%\" cellpadding=\"0\" cellspacing=\"0\"><tr><td "
       "align=\"center\" style=\"height:16px;padding:19px 0 7px;font-size:16px;line-height:16px\"><a "
       "href=\"#\">Company Name</a></td></tr></table></td></tr></table><p id=\"c1\">After the header</p>"},
      // A floated picture inside a link (or a bold run) goes to its line's side as one right in the
      // paragraph does, on the first line and on a later one (it stood in its line, 26 px high).
      {"floated pictures inside links met in the middle of a line", "body{font:16px Arial} p{margin:0 0 10px}",
       "<p id=\"c1\">Alpha words before a linked picture <a href=\"#\"><img align=\"right\" width=\"60\" "
       "height=\"40\" src=\"x.png\" alt=\"\"></a> <span id=\"c2\">Bravo after it</span> and more words that "
       "run on to wrap below the picture and further on until the line is full and wraps.</p><p id=\"c3\">Charlie "
       "after the first.</p><p>Delta a long text before the linked picture that runs on past the end of the first "
       "line so that the picture does not fit beside it on that line at all, wrapping <a href=\"#\"><img "
       "align=\"left\" width=\"60\" height=\"40\" src=\"x.png\" alt=\"\"></a> <span id=\"c4\">Echo after "
       "it</span> and more words that wrap again below the picture here and further on and on until the line "
       "ends.</p><p id=\"c5\">Foxtrot after the second.</p><p id=\"c6\">Golf text <b id=\"c7\">in bold before "
       "<a href=\"#\"><img style=\"float:left\" width=\"60\" height=\"40\" src=\"x.png\" alt=\"\"></a> "
       "Hotel</b> <span id=\"c8\">India after</span> more.</p><p id=\"c9\">Juliet after the third.</p>"},
      // An inline element of text floated after text on its line is a float as wide as its text, at
      // that line's side when it fits beside the text so far, else at a later line's; the text
      // around it runs beside it (it stayed in the line as text).
      {"floated text met in the middle of a line", "body{font:16px Arial} p{margin:0 0 10px}",
       "<p>Charlie words before the span float <span style=\"float:right\" id=\"c1\">Delta floated span</span> "
       "<span id=\"c2\">Echo after it</span> more text</p><p id=\"c3\">Foxtrot start <span "
       "style=\"float:left;width:80px\" id=\"c4\">Golf left span</span> <span id=\"c5\">Hotel after the left "
       "span</span></p><div>Juliet in a div <strong style=\"float:right;margin-left:10px\" "
       "id=\"c6\">Kilo strong</strong> <span id=\"c7\">Lima after</span></div><p>Mike "
       "text <span style=\"float:left;padding:2px 6px;background:#eee\" id=\"c8\">November float</span> <span "
       "id=\"c9\">Oscar after</span>.</p><p>Quebec a long text before the floated span "
       "that runs on past the end of the first line so that the span does not fit beside it, wrapping words "
       "here and there <span style=\"float:right\" id=\"c10\">Romeo float</span> <span id=\"c11\">Sierra "
       "after it</span> and more words that wrap again below.</p><p>Tango a long text before the floated span "
       "that runs on past the end of the first line so that the span does not fit beside it, wrapping words "
       "here and there <b style=\"float:left\" id=\"c12\">Uniform float</b> <span id=\"c13\">Victor after "
       "it</span> and more words that wrap again below.</p><p id=\"c14\">Whiskey after the floats.</p>"},
      // A floated picture met on a later line of its paragraph stands at that line's top when it
      // fits beside the line's text so far, else at the next line's; the lines above keep the
      // whole width (the picture stood in its line as an inline box, the lines below it 26 px low).
      {"floated pictures met on a later line", "body{font:16px Arial} p{margin:0 0 10px}",
       "<p id=\"c1\">Sierra a long text before the picture that runs on past the end of the first line so that "
       "the picture does not fit beside it on that line at all, wrapping <img align=\"left\" width=\"60\" height=\"40\" src=\"x.png\" alt=\"\"> <span id=\"c2\">Uniform after "
       "it</span> and more words that wrap again below the picture here and further on and on until the line "
       "ends and more.</p><p id=\"c3\">Tango after the left one.</p><p>Victor a long text before the right "
       "picture that runs on past the end of the first line so that the picture does not fit beside it on that "
       "line, wrapping <img align=\"right\" width=\"60\" height=\"40\" src=\"x.png\" alt=\"\"> <span "
       "id=\"c4\">Whiskey after it</span> and more words that wrap again below the picture here and further on "
       "until the line ends.</p><p id=\"c5\">Xray after the right one.</p><p>Yankee one two three four five six "
       "seven eight nine ten eleven twelve thirteen fourteen fifteen sixteen seventeen eighteen nineteen twenty "
       "twenty-one twenty-two twenty-three twenty-four twenty-five twenty-six twenty-seven twenty-eight "
       "twenty-nine thirty thirty-one thirty-two <img style=\"float:left\" width=\"60\" height=\"40\" "
       "src=\"x.png\" alt=\"\"> <span id=\"c6\">Zulu on the third line</span> it goes.</p><p id=\"c7\">Alpha "
       "after third.</p><div style=\"width:500px;padding:10px;margin:0 auto;background:#eee\"><p>Sierra a long "
       "text before the picture that runs on <b>past the end</b> of the first line so that the picture does "
       "not fit beside it on that line, wrapping <img align=\"left\" width=\"60\" height=\"40\" src=\"x.png\" alt=\"\"> <span id=\"c8\">Oscar after it</span> and more words "
       "that wrap again below the picture here and further on and on until the line ends and more.</p><p "
       "id=\"c9\">Papa after the boxed one.</p></div><p>Bravo text that nearly fills the first line of this "
       "paragraph so that the picture will not fit beside it here okay <img align=\"left\" width=\"160\" "
       "height=\"40\" src=\"x.png\" alt=\"\"> <span id=\"c10\">Charlie after a picture</span> that does not "
       "fit on the line it is met on.</p><p id=\"c11\">Delta after.</p><p style=\"padding:6px 14px;background:#eee\">"
       "Yankee a long padded text before the picture that runs on past the end of the first line so that the "
       "picture does not fit beside it, wrapping <img align=\"left\" width=\"60\" height=\"40\" src=\"x.png\" "
       "alt=\"\"> <span id=\"c12\">Zulu after it</span> and more words that wrap again below the picture here "
       "and further on and on.</p><p id=\"c13\">Golf after the padded one.</p><p style=\"margin:0 30px 10px "
       "50px\">Echo a long text with side margins before the picture that runs on past the end of the first line "
       "so, wrapping <img align=\"right\" width=\"60\" height=\"40\" src=\"x.png\" alt=\"\"> <span "
       "id=\"c14\">Foxtrot after it</span> and more words that wrap again below the picture here and further on "
       "and on.</p><p id=\"c15\">Hotel after the margins.</p>"},
      // A rule that clears with no float above it gets no clearance: its margins collapse with the
      // paragraph's before it, in a block and in a cell.
      {"margins of a clearing rule without floats", "body{margin:0;font:16px Arial} p{margin:0 0 10px} "
       "hr{height:0;border:0;border-bottom:1px solid #cacaca;margin:20px auto;clear:both}",
       "<div><p>Text before the rule</p><hr></div><p id=\"c1\">After the rule</p><table width=\"100%\"><tr><td><p>Cell "
       "text before a rule</p><hr><p id=\"c2\">Cell text after the rule</p></td></tr></table>"},
      // Normal line heights: each face's ascent, descent and line gap rounded to a pixel and summed,
      // so that eight lines of each land where the browser's do, at sizes where 1.2 em differs.
      {"normal line heights of the installed faces", "body{margin:0} p{margin:0;font:16px Arial}",
       [] {
         const std::pair<const char*, int> faces[] = {{"'Times New Roman'", 16}, {"'Courier New'", 16},
                                                      {"Calibri", 16},           {"Cambria", 16},
                                                      {"'DejaVu Sans'", 21},     {"Georgia", 13}};
         std::string body;
         int id = 1;
         for (const auto& [family, size] : faces) {
           for (int k = 0; k < 8; ++k)
             body += "<div style=\"font-family:" + std::string(family) + ";font-size:" + std::to_string(size) +
                     "px;line-height:normal\">Line of text</div>";
           body += "<p id=\"c" + std::to_string(id) + "\">After block " + std::to_string(id) + "</p>";
           ++id;
         }
         return body;
       }()},
      // A centred table capped by its max-width holds text blocks each made of a full-width cell: the
      // cell's box is that capped table's width and stands where it is centred, also where the table
      // inside the cell floats (a full-width one at the left, a narrower one at the right).
      {"cells of a capped centred table around floated tables", "body{margin:0;font:16px Arial} p{margin:0} "
       "table{border-collapse:collapse}",
       "<table align=\"center\" width=\"100%\" cellpadding=\"0\" cellspacing=\"0\"><tr><td align=\"center\"><table "
       "align=\"center\" width=\"100%\" cellpadding=\"0\" cellspacing=\"0\" style=\"max-width:600px\"><tr><td><table "
       "width=\"100%\" cellpadding=\"0\" cellspacing=\"0\"><tr><td style=\"padding-top:9px\"><table align=\"left\" "
       "width=\"100%\" cellpadding=\"0\" cellspacing=\"0\" style=\"min-width:100%\"><tr><td style=\"padding:0 18px\"><p "
       "id=\"c1\">A text block whose full-width table floats left stays in the capped table around it, centred with "
       "it.</p></td></tr></table></td></tr></table><table width=\"100%\" cellpadding=\"0\" cellspacing=\"0\"><tr><td>"
       "<table width=\"100%\" cellpadding=\"0\" cellspacing=\"0\"><tr><td style=\"padding:0 18px\"><p id=\"c2\">A text "
       "block of an inner table that does not float is centred with the capped table as well.</p></td></tr></table>"
       "</td></tr></table><table width=\"100%\" cellpadding=\"0\" cellspacing=\"0\"><tr><td style=\"padding-top:9px\">"
       "<table align=\"right\" width=\"300\" cellpadding=\"0\" cellspacing=\"0\"><tr><td><p id=\"c3\">A floated table "
       "of a set width at the right</p></td></tr></table></td></tr></table><table width=\"100%\" cellpadding=\"0\" "
       "cellspacing=\"0\"><tr><td style=\"padding:9px\"><table width=\"100%\" cellpadding=\"0\" cellspacing=\"0\"><tr>"
       "<td style=\"padding:0 9px\"><table align=\"left\" width=\"176\" cellpadding=\"0\" cellspacing=\"0\"><tr><td><img "
       "alt=\"\" src=\"x.jpg\" width=\"176\" height=\"176\" style=\"vertical-align:bottom\"></td></tr></table><table "
       "align=\"right\" width=\"352\" cellpadding=\"0\" cellspacing=\"0\"><tr><td><p id=\"c4\">A caption beside its "
       "picture.</p></td></tr></table></td></tr></table></td></tr></table></td></tr></table></td></tr></table><p "
       "id=\"c5\">After the capped table</p>"},
      // The paddings and borders of a box around a table are not the table's margins: its percentage
      // width is of the box's content width, so the rows and the columns in them end inside the padding.
      {"percent tables in padded boxes", "body{margin:0;font:14px Arial} p{margin:0}",
       "<div style=\"padding:0 40px\"><table width=\"100%\" cellpadding=\"0\" cellspacing=\"0\"><tr><td "
       "width=\"100%\"><table width=\"100%\" cellpadding=\"0\" cellspacing=\"0\" style=\"table-layout:fixed\"><tr><td "
       "style=\"width:40px;padding:0 15px\">x</td><td width=\"100%\"><p id=\"c1\">A first reply whose text wraps in "
       "the column beside the picture, inside the padding of the box around its tables.</p></td></tr></table></td>"
       "</tr></table></div><div style=\"padding:0 30px;border:10px solid #ccc\"><div style=\"padding:0 20px\"><table "
       "width=\"100%\" cellpadding=\"0\" cellspacing=\"0\"><tr><td><table width=\"100%\" cellpadding=\"0\" "
       "cellspacing=\"0\"><tr><td width=\"40\" style=\"padding:0 15px\">x</td><td><p id=\"c2\">A second reply whose "
       "text wraps in the column beside the picture, inside the padding of the box around its tables.</p></td></tr>"
       "</table></td></tr></table></div></div><div style=\"padding:0 40px\"><table width=\"50%\" align=\"right\" "
       "cellpadding=\"0\" cellspacing=\"0\"><tr><td><table width=\"100%\" cellpadding=\"0\" cellspacing=\"0\"><tr><td "
       "width=\"40\" style=\"padding:0 15px\">x</td><td><p id=\"c3\">A third reply whose text wraps in the column "
       "beside the picture, inside the padding of the box around its tables.</p></td></tr></table></td></tr></table>"
       "</div>"},
      // A negative side margin pulls a block in the flow out over the padding of the box or cell it
      // stands in, or over the page's edge, and widens it by as much: its lines wrap further right.
      {"negative side margins in padded boxes", "body{margin:0;font:15px Arial} p{margin:0}",
       "<table width=\"680\" align=\"center\" cellpadding=\"0\" cellspacing=\"0\"><tr><td style=\"padding:0 40px\"><div "
       "style=\"margin-left:-20px\"><ul style=\"margin:0\"><li id=\"c1\">Item pulled back over the cell's padding</li><li "
       "id=\"c2\">Second item</li></ul></div></td></tr></table><div style=\"padding:0 40px\"><div "
       "style=\"margin-left:-20px\"><p id=\"c3\">A long paragraph text that wraps over the width of the box to show "
       "so where its lines end, and then some more words to wrap again over the next line of the same paragraph "
       "here.</p></div></div><div style=\"margin-left:-20px\"><ul style=\"margin:0\"><li id=\"c4\">Pulled back at "
       "the page's edge</li></ul></div>"},
      // A block picture beside text in a cell of a row of columns: a height left automatic keeps the
      // shape of its size attributes at the width it is given, and its bottom margin keeps room below.
      {"block pictures of automatic height in columns", "body{margin:0;font:13px Arial} p{margin:0}",
       "<table width=\"520\" cellpadding=\"0\" cellspacing=\"0\"><tr><td width=\"50%\" valign=\"top\" "
       "style=\"padding:0 10px 12px 0\"><img src=\"x.jpg\" width=\"250\" height=\"120\" alt=\"Brush\" "
       "style=\"display:block;width:100%;max-width:250px;height:auto;margin-bottom:10px\"><strong id=\"c1\">Brush "
       "weekly</strong><br>Along the pile</td><td width=\"50%\" valign=\"top\" style=\"padding:0 0 12px 10px\"><img "
       "src=\"y.jpg\" width=\"200\" height=\"80\" alt=\"Shade\" style=\"display:block;width:100%;height:auto\"><strong "
       "id=\"c2\">Avoid the sun</strong><br>A curtain helps</td></tr></table><p id=\"c3\">After the row</p>"},
      // A picture without a source keeps a set width and height as its box; a width alone gives none.
      {"pictures without a source keep their set box", "body{margin:0;font:14px Arial} p{margin:0}",
       "<figure><img width=\"100\" height=\"50\" style=\"display:block\"><figcaption id=\"c1\">Caption "
       "under</figcaption></figure><div><img src=\"\" alt=\"\" width=\"100\" height=\"50\"></div><p id=\"c2\">After "
       "the inline one</p><img style=\"display:block;width:120px;height:60px\"><p id=\"c3\">After the sized "
       "one</p><img width=\"100\" style=\"display:block\"><p id=\"c4\">After the width alone</p>"},
      // An unloaded inline-block picture alone on its line keeps its box, an automatic height the
      // shape of its size attributes, and stands on the baseline of its alternative text's last line.
      {"unloaded inline-block pictures on their text's baseline", "body{margin:0;font:14px Arial} p{margin:0}",
       "<div><img src=\"https://x.invalid/b.png\" width=\"24\" height=\"24\" alt=\"Facebook\" "
       "style=\"display:inline-block\"></div><p id=\"c1\">After the icon</p><div><img src=\"https://x.invalid/c.png\" "
       "width=\"24\" height=\"24\" alt=\"Twitter\" style=\"display:inline-block;height:auto\"></div><p id=\"c2\">After "
       "the automatic one</p><div><img src=\"https://x.invalid/a.png\" width=\"100\" height=\"50\" alt=\"Alt here\" "
       "style=\"display:inline-block\"></div><p id=\"c3\">After the wide box</p>"},
      // A block picture that does not load keeps its vertical paddings, in a paragraph too.
      {"unloaded block pictures keep their vertical paddings", "body{margin:0;font:14px Arial} p{margin:0}",
       "<img src=\"https://x.invalid/l.png\" alt=\"Logo\" style=\"display:block;padding-top:15px;padding-bottom:5px\">"
       "<p id=\"c1\">After the logo</p><p><img src=\"https://x.invalid/m.png\" alt=\"Mark\" "
       "style=\"display:block;padding-top:15px\"></p><p id=\"c2\">After the paragraph</p><img "
       "src=\"https://x.invalid/n.png\" width=\"100\" height=\"50\" style=\"display:block;padding:10px 0\"><p "
       "id=\"c3\">After the sized one</p>"},
      // A broken block picture of no size makes its cell as wide as its alternative text's line.
      {"cells as wide as a broken block picture's text", "body{margin:0;font:14px Arial} p{margin:0}",
       "<table cellpadding=\"0\" cellspacing=\"0\"><tr><td><img src=\"https://x.invalid/s.png\" alt=\"Sign up "
       "today\" style=\"display:block\"><span id=\"c1\">Go</span></td></tr></table><p id=\"c2\">After the cell</p>"},
      // A break right after a block picture at the end of a cell still makes its line, empty.
      {"a cell's last break after a block picture", "body{margin:0;font:14px Arial} p{margin:0}",
       "<table cellpadding=\"0\" cellspacing=\"0\"><tr><td><img src=\"https://x.invalid/k.png\" alt=\"Logo\" "
       "style=\"display:block\"><br></td></tr></table><p id=\"c1\">After the break</p>"},
      // A rule's size is its height inside the borders with noshade or a colour as well: a sheet
      // that takes the rule's borders away leaves that height standing.
      {"legacy rule sizes under a sheet's border", "body{margin:8px;font:16px Arial} p{margin:0} "
       "hr{border:0;border-top:1px solid #ccc}",
       "<p>Before the rules</p><hr size=\"4\" noshade><p id=\"c1\">After the noshade rule</p><hr size=\"10\" "
       "color=\"#00f\"><p id=\"c2\">After the coloured rule</p><hr size=\"1\" noshade><p id=\"c3\">After the "
       "thin rule</p>"},
      // An outside marker hangs outside the item's lines: they wrap in the item's content box, not
      // in one that starts at the marker, so an item fits fewer words on a line and takes more lines.
      {"list items wrapping in their content box", "body{margin:8px;font:16px Arial} p{margin:0}",
       "<div style=\"width:300px\"><ul style=\"padding:0\"><li style=\"margin-left:20px\">Margin alpha beta "
       "gamma delta epsilon zeta eta theta iota kappa lambda</li><li id=\"c1\" style=\"margin-left:20px\">Second "
       "item</li></ul><ol style=\"padding-left:22px\"><li>Number alpha beta gamma delta epsilon zeta eta theta "
       "iota kappa lambda mu</li></ol><p id=\"c2\">After the lists</p></div>"},
      // Quirks mode keeps text 3 px off a picture aligned to a side; hspace gives any picture side
      // margins of its own in either mode, and a sheet's margin overrides both.
      {"pictures aligned to a side, quirks mode", "body{margin:8px;width:400px;font:16px Arial} p{margin:0;clear:both}",
       SideAlignedPictures(), ""},
      {"pictures aligned to a side", "body{margin:8px;width:400px;font:16px Arial} p{margin:0;clear:both}",
       SideAlignedPictures()},
      // The mode is the parser's: a doctype without a space before its name is one of standards
      // mode, and one with text after its public identifier is bogus, so quirks mode.
      {"a doctype without a space before its name", "body{font:16px Arial}",
       "<p id=\"c1\">First paragraph</p><p id=\"c2\">Second paragraph</p>", "<!doctypehtml>"},
      {"a doctype with text after its public identifier", "body{font:16px Arial}",
       "<p id=\"c1\">First paragraph</p><p id=\"c2\">Second paragraph</p>",
       "<!DOCTYPE html PUBLIC \"-//W3C//DTD XHTML 1.0 Strict//EN\" junk>"},
      // An empty block's margins adjoin the one above it and the next block's: the three collapse
      // to the largest positive plus the most negative, not pair by pair.
      {"an empty block whose margins of both signs collapse with the one above", "body{margin:0;font:16px Arial}",
       "<p id=\"c1\" style=\"margin:0 0 20px\">First paragraph</p><div style=\"margin:-10px 0 15px\"></div>"
       "<p id=\"c2\" style=\"margin:0\">Second paragraph</p>"},
      // A table of display inline-block alone on its line has no line box of its own: its bottom
      // stands on the baseline, and the line keeps the part of the box's strut below it.
      {"inline-block tables on the strut of their line", "body{margin:0} p{margin:0;font:12px Arial}",
       "<div><table cellpadding=\"0\" cellspacing=\"0\" style=\"display:inline-block\"><tr><td id=\"c1\">Cell "
       "text</td><td>beside</td></tr></table></div><p id=\"c2\">After the text table</p><div style=\"font:20px "
       "Arial\"><table cellpadding=\"0\" cellspacing=\"0\" style=\"display:inline-block\"><tr><td><div "
       "style=\"width:32px;height:32px;background:#ccc\"></div></td></tr></table></div><p id=\"c3\">After the box "
       "table</p>"},
      // A padded box that starts no formatting context of its own lets the floats beside the flow
      // into its content: its own leading float stands at their edge and its lines wrap around
      // them (left, right, one that ends above its second line, and a cell's float).
      {"padded boxes beside floats of the flow around them", "body{margin:0;font:15px Arial} p{margin:0}",
       [] {
         const std::string gif = "data:image/gif;base64,R0lGODlhAQABAIAAAP///wAAACH5BAEAAAAALAAAAAABAAEAAAICRAEAOw==";
         const auto img = [&](const char* AAlign, int AWidth, int AHeight) {
           return "<img src=\"" + gif + "\" align=\"" + AAlign + "\" width=\"" + std::to_string(AWidth) +
                  "\" height=\"" + std::to_string(AHeight) + "\">";
         };
         const std::string more = ", and some more words to fill the third line of its text, which the box then "
                                  "holds below the inner picture";
         return img("left", 100, 120) + "<div style=\"padding:10px\">" + img("left", 50, 40) +
                "<span id=\"c1\">Beside both floats the first line starts after the inner one and the lines wrap "
                "around the outer float too, over three lines of this box" + more +
                "</span></div><p id=\"c2\">After the box beside the outer float</p><div style=\"clear:both\"></div>" +
                img("right", 100, 120) + "<div style=\"padding:10px;background:#eee\">" + img("left", 50, 40) +
                "<span id=\"c3\">Before a right float the line ends at the float's edge while it starts after the "
                "inner picture, over three lines of this box" + more +
                "</span></div><p id=\"c4\">After the shaded box</p><div style=\"clear:both\"></div><div "
                "style=\"float:left;width:200px;height:30px\"></div><div style=\"padding:10px;border:2px solid "
                "#999\">" + img("left", 50, 40) +
                "<span id=\"c5\">A short float ends above the box's second line, which then starts at the inner "
                "picture's edge, and the words go on to wrap below both, with more words here to reach a third "
                "line</span></div><p id=\"c6\">After the bordered box</p><table width=\"100%\" cellpadding=\"0\" "
                "cellspacing=\"0\"><tr><td>" + img("right", 150, 90) + "<div style=\"padding:10px\">" +
                img("left", 30, 30) +
                "<span id=\"c7\">In a cell the box beside the cell's float keeps its lines off it as well, on a "
                "second line of words that wraps below the first</span></div><p id=\"c8\">After the box in the "
                "cell</p></td></tr></table>";
       }()},
      // A float of text without a width of its own shrinks to fit: as wide as its text on one line
      // where the room allows, not capped at a share of the page (it wrapped at 48 %).
      {"floats of long text as wide as their line", "body{margin:0;font:15px Arial} p{margin:0}",
       "<p id=\"c1\">Opening words</p><div style=\"float:left;border:1px solid #999\" id=\"c2\">Alpha float "
       "text that is longer than half of the page width so that it would wrap where a share is set</div><p "
       "style=\"clear:both\" id=\"c3\">Bravo after</p><div style=\"float:right;padding:0 4px\" id=\"c4\">Charlie "
       "right float text that is longer than half of the page width so that it wraps at a share</div><p "
       "style=\"clear:both\" id=\"c5\">Delta after</p>"},
      // Floats of text side by side: each takes its shrink-to-fit width when the next one looks
      // for room, so a left and a right float open the same line, and a short float stands beside
      // a box float before it (the line's width had sent them below).
      {"floats of text side by side on one line", "body{margin:0;font:15px Arial} p{margin:0}",
       "<div><div style=\"float:left\" id=\"c1\">Mike</div><div style=\"float:right\" id=\"c2\">Oscar</div><span "
       "id=\"c3\">November text between them</span></div><div style=\"clear:both\"></div><div "
       "style=\"float:left;width:200px;height:40px;background:#ccc\"></div><div style=\"float:left\" "
       "id=\"c4\">Golf short float</div><p id=\"c5\">Hotel words beside both</p><p style=\"clear:both\" "
       "id=\"c6\">India after</p>"},
      // A float met where the text so far leaves it no room, while the next word still fits: the
      // line goes on with the words after it, and the float stands below that line (a picture,
      // a right picture and a floated label).
      {"floats below the line they do not fit on", "body{margin:0;font:15px Arial} p{margin:0 0 10px}",
       [] {
         const std::string gif = "data:image/gif;base64,R0lGODlhAQABAIAAAP///wAAACH5BAEAAAAALAAAAAABAAEAAAICRAEAOw==";
         return "<p id=\"c1\">Echo foxtrot golf hotel india juliet kilo lima mike november oscar papa quebec romeo "
                "sierra tango uniform victor <img src=\"" + gif + "\" align=\"left\" width=\"300\" height=\"40\"> "
                "whiskey xray yankee zulu and more words that go on to the next lines of this paragraph beside the "
                "picture, and on until the words run out below it too</p><p id=\"c2\">Second paragraph after</p><p "
                "id=\"c3\">Alpha bravo charlie delta echo foxtrot golf hotel india juliet kilo lima mike november oscar "
                "papa quebec romeo sierra tango uniform victor whiskey xray yankee zulu alpha bravo charlie <img src=\"" +
                gif + "\" align=\"right\" width=\"200\" height=\"30\"> delta echo foxtrot golf words beside</p><p "
                "id=\"c4\">Third paragraph after</p><p id=\"c5\">Ohio foxtrot golf hotel india juliet kilo lima mike "
                "november oscar papa quebec romeo sierra tango uniform victor <span style=\"float:right;border:1px "
                "solid\" id=\"c6\">Floated label text</span> whiskey xray yankee zulu and more words that go on to the "
                "next lines of this paragraph beside the label</p><p id=\"c7\">Fourth paragraph after</p>";
       }()},
      // A table of display inline-block stands in a line of its cell: the cell's text-align rule
      // centres it or pushes it right, as it does text (a block table only follows an align attribute).
      {"inline-block tables placed by their cell's text-align", "body{margin:0;font:15px Arial} p{margin:0}",
       "<table width=\"680\" align=\"center\" cellpadding=\"0\" cellspacing=\"0\"><tr><td style=\"text-align:center\">"
       "<table style=\"display:inline-block\" cellpadding=\"0\" cellspacing=\"0\"><tr><td id=\"c1\">Centred by the "
       "cell's rule</td></tr></table></td></tr></table><table width=\"680\" align=\"center\" cellpadding=\"0\" "
       "cellspacing=\"0\"><tr><td style=\"text-align:right\"><table style=\"display:inline-block\" cellpadding=\"0\" "
       "cellspacing=\"0\"><tr><td id=\"c2\">Pushed right by the rule</td></tr></table></td></tr></table><p "
       "id=\"c3\">After the tables</p>"},
      // A family list resolves as the browser's: an interface font installed only through a
      // stand-in (Tahoma, Segoe UI), a name of a wider family (Helvetica Neue) and a quoted
      // "sans-serif" are skipped to the default; fontconfig's own names (Sans, a quoted serif)
      // take fontconfig's choice. Widths and line heights of the faces tell them apart.
      {"family lists resolve to the browser's faces", "body{margin:0;font-size:16px} p{margin:0}",
       [] {
         const char* lists[] = {"Tahoma",    "'Segoe UI', Tahoma",    "'Helvetica Neue'", "Lato",
                                "Verdana, 'sans-serif'", "Consolas, Monaco", "'serif'", "Sans",
                                "system-ui"};
         std::string body;
         int id = 1;
         for (const char* list : lists) {
           body += "<p id=\"c" + std::to_string(id) + "\" style=\"font-family:" + list +
                   "\">Account summary of your statement number " + std::to_string(id) + " for March</p>";
           ++id;
         }
         return body;
       }()},
      // A cell led by a picture and then holding tables and blocks lays the picture out apart from
      // the HTML after it: a block picture stands on no line, so no descent lies below it (the
      // heading under it stood 4 px low).
      {"a leading picture laid out apart from the blocks after it",
       "body{margin:0;font:16px Arial} table{border-spacing:0;border-collapse:collapse} td,th{padding:0;"
       "vertical-align:top;text-align:left;font-weight:400} img{display:block} h1{margin:0 0 10px;font-size:34px} "
       "p{margin:0 0 10px}",
       "<table width=\"600\"><tr><th><table><tr><th><img src=\"https://media.example.invalid/hero.jpg\" alt=\"Hero\" "
       "width=\"548\" height=\"240\"><table><tr><td height=\"16\" style=\"font-size:16px;line-height:16px\">&#xA0;"
       "</td></tr></table><h1 id=\"c1\">A heading under the picture</h1><p id=\"c2\">A paragraph under the heading.</p><table>"
       "<tr><td style=\"padding:8px 16px;border-radius:3px\"><a href=\"#\">A button</a></td></tr></table></th></tr>"
       "</table></th></tr></table><p id=\"c3\">Under the table</p>"},
      // Under a set line height each inline box takes half the leading above its own face's
      // ascent and half below its descent: a smaller span or a monospace run in a 14px/21px block
      // makes a 22 px line. Lines stood 21 px, 0.6-1.8 px short after three (the boxes after them
      // tell; the first text of each box is a smaller span, whose top the two probes read apart).
      {"set line heights grow with the faces on the line", "body{margin:0} p{margin:0}",
       [] {
         const std::string lines =
             "<span style=\"font-size:12px\">Tracking number N</span><br><b style=\"font-family:'Courier New',"
             "monospace;font-size:16px\">RM 4821 7730 N</b><br><span style=\"font-size:12px\">Royal Mail N</span>";
         const auto with = [&](const std::string& n) {
           std::string s = lines;
           for (size_t at = s.find(" N<"); at != std::string::npos; at = s.find(" N<", at + 1)) s.replace(at + 1, 1, n);
           return s;
         };
         const std::string box = "font-family:Arial,sans-serif;font-size:14px;line-height:21px";
         return "<div id=\"cl1\" style=\"" + box + "\">" + with("one") + "</div><p id=\"c2\">After the box</p>" +
                "<table cellpadding=\"0\" cellspacing=\"0\"><tr><td id=\"cl3\" style=\"" + box + "\">" +
                with("two") + "</td></tr></table><p id=\"c4\">After the table</p>";
       }()},
      // A link that paints its own box is the button; the cell it stands in pads it like any
      // wrapper cell further out, in a layout table of rows as in a table of one cell (the cell's
      // 10 px stood lost above and below the button).
      {"paddings of the cell round a link of its own box",
       "body{margin:0} p{margin:0} table{border-spacing:0} td{padding:0} .inner{padding:10px 15px}",
       [] {
         std::string body;
         int id = 1;
         for (const bool rows : {true, false}) {
           const std::string l = std::to_string(id++), u = std::to_string(id++);
           body += "<table align=\"center\" style=\"width:100%;max-width:580px\">" +
                   std::string(rows ? "<tr><td><p>Row above " + l + "</p></td></tr>" : "") +
                   "<tr><td style=\"padding:16px 0 26px\"><table width=\"100%\"><tr><td class=\"inner\" "
                   "style=\"text-align:center\"><a id=\"c" + l + "\" href=\"#\" style=\"display:inline-block;"
                   "background-color:#2563eb;color:#fff;font:14px Arial;padding:11px 22px\">See all listings " + l +
                   "</a></td></tr></table></td></tr></table><p id=\"c" + u + "\">Under button " + l + "</p>";
         }
         return body;
       }()},
      // A plain link alone in a button cell shares the cell's line: its label sits on the baseline
      // of the cell's face, a larger one lowering it and a taller descent widening the button (a
      // 24 px cell under a 14 px label stood 8 px high; a 10 px label in a 16 px cell 5 px).
      {"button labels on the baseline of their cell's face", "body{margin:0} p{margin:0}",
       [] {
         std::string body;
         int id = 1;
         for (const char* table : {"style=\"border-radius:20px;background-color:#0e7c7b\"",
                                   "width=\"200\" style=\"background-color:#0e7c7b\""})
           for (const char* sizes : {"24px|14px", "16px|10px"}) {
             const std::string s(sizes), cell = s.substr(0, s.find('|')), label = s.substr(s.find('|') + 1);
             const std::string l = std::to_string(id++), u = std::to_string(id++);
             body += "<table width=\"100%\" cellpadding=\"0\" cellspacing=\"0\"><tr><td align=\"center\" "
                     "style=\"padding:20px 24px\"><table cellpadding=\"0\" cellspacing=\"0\" " + std::string(table) +
                     "><tr><td align=\"center\" style=\"padding:10px 26px;font-size:" + cell + "\"><a id=\"c" + l +
                     "\" href=\"#\" style=\"color:#fff;font-family:Arial,sans-serif;font-size:" + label +
                     ";font-weight:bold;text-decoration:none\">Give online " + l + "</a></td></tr></table></td></tr>"
                     "</table><p id=\"c" + u + "\">Under button " + l + "</p>";
           }
         return body;
       }()},
      // A button's border is its link's box inside the cell, not a border of the cell: in a
      // collapsed table a bordered button beside a plain one does not widen the row's lines (both
      // cells stood 2 px lower and the row 4 px taller).
      {"button borders stay out of collapsed row lines",
       "body{margin:0;font:15px/20px Arial} table{border-collapse:collapse} p{margin:0}",
       [] {
         std::string body = "<p id=\"c1\">Before the buttons</p>";
         int id = 2;
         for (const char* pad : {"", "padding:0;"}) {
           body += "<table role=\"presentation\" style=\"width:100%;border:0;border-spacing:0\"><tr><td style=\"width:50%;" +
                   std::string(pad) + "\"><a id=\"c" + std::to_string(id) + "\" href=\"#\" style=\"display:block;"
                   "background-color:#ff00bf;border-radius:22px;padding:12px 0;text-align:center\">Download invoice " +
                   std::to_string(id) + "</a></td><td style=\"width:50%;" + pad + "\"><a id=\"c" +
                   std::to_string(id + 1) + "\" href=\"#\" style=\"display:block;border:2px solid #1c1530;"
                   "padding:10px 0;text-align:center\">Report a problem " + std::to_string(id) + "</a></td></tr></table>";
           body += "<p id=\"c" + std::to_string(id + 2) + "\">After the buttons " + std::to_string(id) + "</p>";
           id += 3;
         }
         return body;
       }()},
      // A set content width in a collapsed table sits inside the cell's shares of the lines beside
      // it, not inside its own full borders: columns of thick borders drifted 3 px a column, in
      // fixed layout 2.
      {"set cell widths in collapsed tables hold the line shares",
       "body{margin:0;font:15px/20px Arial} table{border-collapse:collapse} p{margin:0}",
       [] {
         std::string body = "<p id=\"c1\">Before the tables</p><table><tr>";
         int id = 2;
         for (const char* w : {"100", "120", "80", ""}) {
           const std::string n = std::to_string(id++);
           body += std::string("<td") + (*w ? std::string(" width=\"") + w + "\"" : "") +
                   " style=\"border:6px solid #333\"><span id=\"c" + n + "\">Thick column " + n + "</span></td>";
         }
         body += "</tr></table><table width=\"600\" style=\"table-layout:fixed\"><tr>";
         for (const char* w : {"width:100px;", "width:100px;", ""}) {
           const std::string n = std::to_string(id++);
           body += std::string("<td style=\"") + w + "border:4px solid #333\"><span id=\"c" + n +
                   "\">Fixed column " + n + "</span></td>";
         }
         return body + "</tr></table><p id=\"c" + std::to_string(id) + "\">After the tables</p>";
       }()},
      // A table of a set width narrower than the page shares that width: the column widths a
      // whole page's width would give seeded every column of a set width 1.5-2 px short of it.
      {"columns of set widths in a table of a set width",
       "body{margin:0;font:15px/20px Arial} p{margin:0}",
       [] {
         std::string body = "<p id=\"c1\">Before the tables</p>";
         int id = 2;
         for (const char* table : {"width=\"700\" cellspacing=\"0\"", "width=\"90%\" cellspacing=\"0\"",
                                   "width=\"700\" border=\"1\" style=\"border-collapse:collapse\""}) {
           body += std::string("<table ") + table + "><tr>";
           for (int k = 0; k < 8; ++k) {
             const std::string n = std::to_string(id++);
             body += std::string(k < 7 ? "<td width=\"60\">" : "<td>") + "<span id=\"c" + n + "\">C" + n +
                     "x</span></td>";
           }
           body += "</tr></table>";
         }
         return body + "<p id=\"c" + std::to_string(id) + "\">After the tables</p>";
       }()},
      // A fixed table whose pixel columns leave room and no column of no width to take it widens
      // them in proportion to their widths (they kept their widths and the table stood short); a
      // percent column beside them keeps its share.
      {"pixel columns of a fixed table share the room left",
       "body{margin:0;font:15px/20px Arial} p{margin:0} table{table-layout:fixed} td{padding:0}",
       [] {
         std::string body = "<p id=\"c1\">Before the tables</p>";
         int id = 2;
         for (const char* spacing : {"0", "4"})
           for (const auto& widths : {std::vector<const char*>{"100", "200", "50"}, {"100", "20%", "50"}}) {
             body += std::string("<table width=\"600\" cellspacing=\"") + spacing + "\"><tr>";
             for (const char* w : widths) {
               const std::string n = std::to_string(id++);
               body += std::string("<td width=\"") + w + "\"><span id=\"c" + n + "\">Fixed cell " + n +
                       "</span></td>";
             }
             body += "</tr></table>";
           }
         return body + "<p id=\"c" + std::to_string(id) + "\">After the tables</p>";
       }()},
      // A percent cell of a fixed table gets its share as its content width, with its paddings and
      // borders on top: columns were that much narrower, 20 px for a 10 px padding.
      {"percent cells of a fixed table keep their paddings outside their share",
       "body{margin:0;font:15px/20px Arial} p{margin:0} table{table-layout:fixed}",
       [] {
         std::string body = "<p id=\"c1\">Before the tables</p>";
         int id = 2;
         for (const char* table : {"cellspacing=\"0\"", "style=\"border-collapse:collapse\""})
           for (int pad : {10, 4}) {
             body += std::string("<table width=\"600\" ") + table + "><tr>";
             for (const char* w : {"20%", "30%", ""}) {
               const std::string n = std::to_string(id++);
               body += std::string("<td") + (*w ? std::string(" width=\"") + w + "\"" : "") +
                       " style=\"padding:0 " + std::to_string(pad) + "px;border:3px solid #333\"><span id=\"c" +
                       n + "\">Share " + n + "</span></td>";
             }
             body += "</tr></table>";
           }
         return body + "<p id=\"c" + std::to_string(id) + "\">After the tables</p>";
       }()},
      // A one-cell table whose spacing lies as padding in its box (a percent width, or vertical
      // margins only) still collapses its margins with its neighbours': each stood 16 px lower.
      {"margins of padded sole-cell tables collapse",
       "body{margin:8px;font:16px Arial}",
       [] {
         std::string body = "<p id=\"c1\">Before the tables</p>";
         int id = 2;
         for (const char* table : {"width=\"100%\" style=\"margin:20px\"", "style=\"margin:20px 0\"",
                                   "width=\"100%\" style=\"margin:20px 0\"", "width=\"80%\" style=\"margin:10px auto\""}) {
           const std::string t = std::to_string(id++), p = std::to_string(id++);
           body += std::string("<table ") + table + "><tr><td id=\"c" + t + "\">Table " + t + "</td></tr></table><p id=\"c" +
                   p + "\">After table " + t + "</p>";
         }
         return body;
       }()},
      // The default spacing round the painted cell of a full-width one-cell table stays outside
      // the fill: it was lost, 4 px a table.
      {"spacing round the painted cell of a full-width sole-cell table",
       "body{margin:8px;font:16px Arial}",
       [] {
         std::string body = "<p id=\"c1\">Before the tables</p>";
         int id = 2;
         for (const char* cell : {"background:#eee", "background:#eee;padding:10px", "background:#eee"}) {
           const std::string t = std::to_string(id++), p = std::to_string(id++);
           body += std::string("<table width=\"100%\"><tr><td style=\"") + cell + "\"><span id=\"c" + t +
                   "\">Painted " + t + "</span></td></tr></table><p id=\"c" + p + "\">After painted " + t + "</p>";
         }
         return body;
       }()},
      // A floated one-cell table before the page's first heading stands beside it: the heading, the
      // first box in the flow, takes the body's top margin (it stood at the page's top in quirks
      // mode, and in standards mode the table stood above the margin the two collapse to).
      {"a floated sole-cell table before the first heading, quirks mode", "body{font:16px Arial}",
       "<table align=\"left\" width=\"200\"><tr><td id=\"c1\">Floated cell one</td></tr></table><h1 id=\"c2\">"
       "Heading beside it</h1><p id=\"c3\">Paragraph under the heading</p><table align=\"right\" width=\"200\"><tr>"
       "<td><p id=\"c4\">Right cell para</p><p id=\"c5\">Right cell second</p></td></tr></table>", ""},
      {"a floated sole-cell table before the first heading", "body{font:16px Arial}",
       "<table align=\"left\" width=\"200\"><tr><td id=\"c1\">Floated cell one</td></tr></table><h1 id=\"c2\">"
       "Heading beside it</h1><p id=\"c3\">Paragraph under the heading</p><table align=\"right\" width=\"200\"><tr>"
       "<td><p id=\"c4\">Right cell para</p><p id=\"c5\">Right cell second</p></td></tr></table>"},
      // Chips after a label share its line however many there are: those more than a few siblings
      // from the text took a block each and stood one to a line (+23 px a chip).
      {"a long run of chips after a label wraps as one line of text",
       "body{margin:8px;font:16px Arial} p{margin:16px 0}"
       ".t{display:inline-block;background:#eef2ff;border-radius:12px;padding:2px 10px;font-size:13px;"
       "margin:2px 4px 2px 0}",
       [] {
         std::string body = "<p id=\"c1\">Before the tags</p><div style=\"width:300px\">Tags:";
         const char* names[] = {"Firstchip", "Secondchip", "Thirdchip", "Fourthchip", "Fifthchip", "Sixthchip",
                                "Seventhchip"};
         int id = 2;
         for (const char* n : names)
           body += std::string(" <span class=\"t\" id=\"c") + std::to_string(id++) + "\">" + n + "</span>";
         return body + "</div><p id=\"c9\">After the tags</p>";
       }()},
      // A chip row that its container centres or pushes right lines up inside the padded or bordered
      // box of a set width round it: it had been centred in the page (+175 px).
      {"aligned chip rows in a padded box of a set width",
       "body{margin:8px;font:16px Arial} p{margin:16px 0}"
       ".t{display:inline-block;background:#eef2ff;border-radius:12px;padding:2px 10px;font-size:13px;"
       "margin:2px 4px 2px 0}",
       "<p id=\"c1\">Before the cards</p><div style=\"width:400px;padding:16px;border:1px solid #ccc\"><div "
       "style=\"text-align:center\"><span class=\"t\" id=\"c2\">Midone</span> <span class=\"t\" id=\"c3\">"
       "Midtwo</span></div></div><p id=\"c4\">After the centred</p><div style=\"width:400px;padding:16px 20px "
       "16px 40px;border:2px solid #ccc\"><div style=\"text-align:right\"><span class=\"t\" id=\"c5\">Rightone"
       "</span> <span class=\"t\" id=\"c6\">Righttwo</span></div></div><p id=\"c7\">After the right</p><div "
       "style=\"width:300px;margin:0 auto;padding:10px;border:1px solid #ccc\"><div style=\"text-align:center\">"
       "<span class=\"t\" id=\"c8\">Autoone</span> <span class=\"t\">Autotwo</span> <span class=\"t\">Autothree"
       "</span> <span class=\"t\" id=\"c9\">Autofour</span> <span class=\"t\">Autofive</span> <span "
       "class=\"t\">Autosix</span></div></div><p id=\"c10\">After the wrapped</p>"},
      // An empty inline-block of a width alone (an indent) is one more box on the chips' line: it
      // had made the row a full-width table, which spread the chips over the line (+93, +190 px),
      // 4 px low, and kept a row too long for its box from wrapping.
      {"chips packed after an empty indent",
       "body{margin:0;font:16px Arial;background:#f4f4f4} p{margin:16px 0}"
       ".t{display:inline-block;background:#eef2ff;border-radius:12px;padding:2px 10px;font-size:13px;"
       "margin:2px 4px 2px 0}.i{display:inline-block;width:22px}",
       "<div style=\"max-width:580px;margin:0 auto;border:1px solid #ddd;border-radius:12px;background:#fff\">"
       "<div style=\"padding:32px 36px\"><p id=\"c1\" style=\"margin-top:0\">Words in the card</p><p><span "
       "class=\"i\"></span><span class=\"t\" id=\"c2\">Design</span><span class=\"t\" id=\"c3\">Research"
       "</span><span class=\"t\" id=\"c4\">Planning</span></p><p id=\"c5\">After the chips</p></div></div>"
       "<div style=\"width:200px\"><span class=\"i\"></span><span class=\"t\" id=\"c6\">Wrapone</span><span "
       "class=\"t\" id=\"c7\">Wraptwo</span><span class=\"t\" id=\"c8\">Wrapthree</span><span class=\"t\" "
       "id=\"c9\">Wrapfour</span></div><p id=\"c10\">After the wrapped</p><div><span class=\"i\"></span><span "
       "style=\"display:inline-block\" id=\"c11\">Plain one</span> <span style=\"display:inline-block\" "
       "id=\"c12\">Plain two</span></div><p id=\"c13\">After the plain</p>"},
      // "inherit" of a padding or margin takes the parent's, also over an earlier rule: it had been
      // dropped and the rule's 0 kept (-40, -60 px).
      {"padding and margin inherited over a rule",
       "body{margin:0;font:16px Arial} .b{padding-left:0} .m{margin-left:0}",
       "<div style=\"padding:10px 20px\"><div style=\"padding-left:40px\"><div class=\"b\" id=\"c1\" "
       "style=\"padding-left:inherit\">Padding from the parent</div></div><div style=\"margin-left:60px\"><p "
       "class=\"m\" id=\"c2\" style=\"margin:0;margin-left:inherit\">Margin from the parent</p></div><div "
       "style=\"padding:0 0 0 24px;width:300px\"><div class=\"b\" id=\"c3\" style=\"padding:inherit;"
       "text-align:right\">Right in padded</div></div><table cellpadding=\"0\" cellspacing=\"0\"><tr><td "
       "style=\"padding-left:30px\"><div class=\"b\" id=\"c4\" style=\"padding-left:inherit\">In a cell"
       "</div></td></tr></table></div>"},
      // A spacer cell's set height is its content's: its border comes on top (a height=8 spacer with
      // a 1 px bottom border is 9 px), a border-box height holds it, as a row's height holds its
      // cells' borders. The border had been left out and each text below such a row sat 1 px higher.
      {"spacer cell height and its border",
       "body{margin:0;font:16px Arial} .s{border-bottom:1px solid #e6ebf1;font-size:1px;line-height:1px}",
       "<table cellpadding=\"0\" cellspacing=\"0\" width=\"400\"><tr><td id=\"c1\">Top</td></tr><tr><td "
       "height=\"8\" class=\"s\">&nbsp;</td></tr><tr><td id=\"c2\">After one</td></tr><tr><td height=\"8\" "
       "class=\"s\">&nbsp;</td></tr><tr><td height=\"8\" class=\"s\">&nbsp;</td></tr><tr><td id=\"c3\">After "
       "two</td></tr><tr><td style=\"height:8px;border-bottom:2px solid #e6ebf1;font-size:0;line-height:0\">"
       "&nbsp;</td></tr><tr><td id=\"c4\">After css height</td></tr><tr><td height=\"8\" class=\"s\" "
       "style=\"padding:4px 0\">&nbsp;</td></tr><tr><td id=\"c5\">After padded</td></tr><tr><td height=\"8\" "
       "class=\"s\" style=\"box-sizing:border-box\">&nbsp;</td></tr><tr><td id=\"c6\">After border box</td>"
       "</tr><tr style=\"height:8px\"><td class=\"s\"></td></tr><tr><td id=\"c7\">After a row height</td>"
       "</tr></table>"},
      // A row of inline-blocks pushed right by its container's text-align stays in the flow: it had
      // been floated right and the blocks after it rose beside it (-39 px), and a row in a box of a
      // set width stood at the page's right edge (+383 px).
      {"right-aligned inline-block rows stay in the flow",
       "body{margin:0;font:16px Arial} p{margin:16px 0}"
       ".t{display:inline-block;background:#eef2ff;border-radius:12px;padding:2px 10px;font-size:13px;"
       "margin:2px 4px 2px 0}.b{display:inline-block;width:120px;border:1px solid #ccc}"
       ".l{display:inline-block;border:1px solid #999;padding:4px}",
       "<p id=\"c1\">Before the chips</p><div style=\"text-align:right\"><span class=\"t\" id=\"c2\">Alpha tag"
       "</span> <span class=\"t\" id=\"c3\">Beta tag</span> <span class=\"t\" id=\"c4\">Gamma tag</span></div>"
       "<p id=\"c5\">After the chips</p><div style=\"text-align:right\"><div class=\"b\" id=\"c6\">Block one"
       "</div> <div class=\"b\" id=\"c7\">Block two</div></div><p id=\"c8\">After the blocks</p><div "
       "style=\"width:400px;text-align:right\"><span class=\"l\" id=\"c9\">Boxed label</span> <span "
       "class=\"l\" id=\"c10\">Second label</span></div><p id=\"c11\">After the narrow row</p>"},
      // Fixed layout shares out a width the table was given; a table of automatic width under a
      // sheet that fixes every table is laid out automatically (its row of buttons stood 69 px
      // wide of centre). One of a set width still gets equal columns.
      {"fixed layout only for tables of a set width",
       "body{margin:0;font:15px/15px Arial} table{table-layout:fixed;border-collapse:collapse;margin:0 auto}",
       "<table role=\"presentation\" width=\"600\"><tr><td style=\"text-align:center\">"
       "<table role=\"presentation\" align=\"center\" cellspacing=\"0\" cellpadding=\"0\" border=\"0\"><tr>"
       "<td style=\"background:#d1410c\"><a id=\"c1\" href=\"#\" style=\"display:block;padding:14px 28px;"
       "border:1px solid #d1410c;font-weight:bold\">View tickets in the app</a></td>"
       "<td width=\"12\" style=\"font-size:0;line-height:0\">&nbsp;</td>"
       "<td><a id=\"c2\" href=\"#\" style=\"display:block;padding:14px 22px;border:1px solid #c3c1ce\">Add to "
       "calendar</a></td></tr></table></td></tr></table>"
       "<table width=\"400\" cellpadding=\"0\"><tr><td id=\"c3\">A long first column of words</td>"
       "<td id=\"c4\">Short</td></tr></table>"},
      // A padded max-width wrapper that also holds a table lies in its cell by its own auto margins,
      // its padding inside: the cell's box had taken the table's cap and the content stood 48 px
      // right; a table of a set width in it made the wrapper that narrow (+130 px).
      {"padded max-width wrapper holding a table in a cell", "body{margin:0;font:16px Arial} p{margin:0}",
       "<table width=\"100%\" cellpadding=\"0\" cellspacing=\"0\"><tr><td align=\"center\"><div "
       "style=\"max-width:560px;margin:0 auto;padding:48px;text-align:left\"><p id=\"c1\">Words before a table "
       "that run on long enough to wrap, so that the first line shows how wide the wrapper's content box "
       "is</p><table width=\"100%\"><tr><td id=\"c2\">Inner cell</td></tr></table></div></td></tr></table>"
       "<table width=\"100%\" cellpadding=\"0\" cellspacing=\"0\"><tr><td><div style=\"max-width:560px;"
       "margin:0 auto;padding:20px 20px 0 60px;border:3px solid #ccc\"><p id=\"c3\">Cell without align</p>"
       "<table width=\"100%\"><tr><td>Second inner</td></tr></table></div></td></tr></table>"
       "<table width=\"100%\" cellpadding=\"0\" cellspacing=\"0\"><tr><td align=\"center\" "
       "style=\"padding:0 20px\"><div style=\"max-width:700px;margin:0 auto;padding:30px;text-align:left\">"
       "<table width=\"100%\"><tr><td id=\"c4\">Table first</td></tr></table></div></td></tr></table>"
       "<div style=\"max-width:560px;margin:0 auto;padding:48px\"><p id=\"c5\">Beside a set width</p>"
       "<table width=\"300\"><tr><td id=\"c6\">Narrow inner</td></tr></table></div>"
       "<table width=\"100%\" cellpadding=\"0\" cellspacing=\"0\"><tr><td align=\"center\"><div "
       "style=\"max-width:560px;margin:0 auto;padding:48px;box-sizing:border-box;text-align:left\"><p "
       "id=\"c7\">Border box</p><table width=\"100%\"><tr><td>Third inner</td></tr></table></div></td></tr>"
       "</table>"},
      // An empty painted inline-block alone on a centred or right-aligned line stands on the strut
      // of its container's font: the line was only as tall as the box (-4 px below each).
      {"empty inline-block alone on an aligned line keeps the strut",
       "body{margin:0;font:16px Arial} p{margin:0} .dot{display:inline-block;width:14px;height:14px;"
       "border-radius:7px;background:#f60}",
       "<p id=\"c1\">Before the dots</p><div style=\"text-align:center\"><span class=\"dot\"></span></div>"
       "<p id=\"c2\">After the centred dot</p><div style=\"text-align:right\"><span class=\"dot\"></span> "
       "<span class=\"dot\"></span></div><p id=\"c3\">After two dots</p><div style=\"text-align:center;"
       "font-size:24px\"><span class=\"dot\" style=\"height:30px\"></span></div><p id=\"c4\">After a tall "
       "dot</p>"},
      // A broken inline-block picture of a CSS width and an automatic height is a box of the width
      // and the shape of its size attributes: in a cell beside another its row was a line of text
      // (-32 px below), in a div it took the width attribute over the CSS one (-25 px).
      {"broken inline-block picture of a css width and automatic height",
       "body{margin:0;font:16px Arial} p{margin:0}",
       "<p id=\"c1\">Before the logo</p><table width=\"600\" cellpadding=\"0\" cellspacing=\"0\"><tr><td "
       "align=\"center\"><img src=\"https://x.invalid/logo.png\" width=\"200\" height=\"50\" alt=\"Some Lens "
       "Newsletter\" style=\"display:inline-block;width:200px;height:auto;max-width:100%\"></td><td id=\"c2\">Side "
       "text</td></tr></table><p id=\"c3\">After the two cells</p><div><img src=\"https://x.invalid/logo.png\" "
       "width=\"200\" height=\"50\" alt=\"Some Lens Newsletter\" style=\"display:inline-block;width:300px;"
       "height:auto\"></div><p id=\"c4\">After the div</p>"},
      // A small broken inline-block picture aligned to the middle stands by its box's middle, not on
      // the baseline of its alternative text, which overflows the box: its line had grown 34 px.
      {"small broken middle-aligned picture beside text keeps its line",
       "body{margin:0;font:16px Arial} p{margin:0}",
       "<table width=\"600\" cellpadding=\"0\" cellspacing=\"0\"><tr><td align=\"center\"><a href=\"#\"><img "
       "src=\"https://x.invalid/l.png\" width=\"16\" height=\"16\" alt=\"brand logo\" style=\"display:inline-block;"
       "vertical-align:middle\"> <span id=\"c1\" style=\"vertical-align:middle\">Powered by brand</span></a></td>"
       "</tr></table><p id=\"c2\">After the footer</p><div><img src=\"https://x.invalid/l.png\" width=\"16\" "
       "height=\"16\" alt=\"brand logo\" style=\"display:inline-block;vertical-align:middle\"> <span id=\"c3\">"
       "Made by the brand</span></div><p id=\"c4\">After the div</p>"},
      // A share table that nothing but its centred wrapper places stands at the wrapper's start: its
      // rows had taken the wrapper's auto margins and stood centred in the page (+150 px).
      {"share tables in a centred wrapper stand at its start", "body{margin:0;font:16px Arial} p{margin:0}",
       "<p>Opening words</p><div style=\"width:600px;margin:0 auto\"><table width=\"50%\" cellpadding=\"0\" "
       "cellspacing=\"0\"><tr><td id=\"c1\">Tight share</td></tr></table></div><p>Between words</p>"
       "<div style=\"width:600px;margin:0 auto\"><table width=\"50%\" "
       "cellpadding=\"0\" cellspacing=\"0\"><tr><td>Two cells</td><td id=\"c2\">Second</td></tr></table></div><div "
       "style=\"max-width:600px;margin:0 auto\"><table width=\"50%\" cellpadding=\"0\" cellspacing=\"0\"><tr><td "
       "id=\"c3\">Max wrapper</td></tr></table></div><div style=\"width:600px;margin:0 auto\" dir=\"rtl\"><table "
       "width=\"50%\" cellpadding=\"0\" cellspacing=\"0\"><tr><td id=\"c4\">Right to left</td></tr></table></div>"
       "<div style=\"width:600px;margin:0 0 0 auto\"><table width=\"50%\" cellpadding=\"0\" cellspacing=\"0\"><tr>"
       "<td id=\"c5\">Pushed wrapper</td></tr></table></div><div style=\"width:600px;margin:0 auto\"><table "
       "width=\"50%\" cellpadding=\"0\" cellspacing=\"0\" style=\"margin:0 auto\"><tr><td id=\"c6\">Own auto "
       "margins</td></tr></table></div><div style=\"width:600px;margin:0 auto\"><table width=\"50%\" "
       "cellpadding=\"0\" cellspacing=\"0\" align=\"center\"><tr><td id=\"c7\">Own align</td></tr></table></div>"},
      // A table floated by its align or style in a flattened centred wrapper stands at the wrapper's
      // side, its share taken of the wrapper: one without spacing did not float and stood centred in
      // the page (-150 px), one with spacing floated to the page's edge (+100 px).
      {"floated tables in a centred wrapper", "body{margin:0;font:16px Arial} p{margin:0}",
       "<div style=\"width:600px;margin:0 auto\"><table width=\"300\" align=\"right\"><tr><td id=\"c1\">Spaced "
       "table</td></tr></table></div><p>Text after it wraps beside the floated table and shows how wide its lines "
       "are</p><div style=\"clear:both\"></div><div style=\"width:600px;margin:0 auto\"><table width=\"300\" "
       "align=\"right\" cellpadding=\"0\" cellspacing=\"0\"><tr><td id=\"c2\">Tight table</td></tr></table></div><p "
       "id=\"c3\">Text after the tight one wraps beside the floated table and shows how wide its lines are</p><div "
       "style=\"clear:both\"></div><div style=\"width:600px;margin:0 auto\" dir=\"rtl\"><table width=\"300\" "
       "align=\"right\" cellpadding=\"0\" cellspacing=\"0\"><tr><td id=\"c4\">Right to left</td></tr></table></div>"
       "<p>Rtl text wraps beside the floated table and shows how wide its lines are</p><div style=\"clear:both\">"
       "</div><div style=\"width:600px;margin:0 auto\"><table width=\"50%\" align=\"right\" cellpadding=\"0\" "
       "cellspacing=\"0\"><tr><td id=\"c5\">Share of it</td></tr></table></div><p>Share text wraps beside the "
       "floated table and shows how wide its lines are</p><div style=\"clear:both\"></div><div "
       "style=\"width:600px;margin:0 auto\"><table width=\"300\" align=\"left\" cellpadding=\"0\" cellspacing=\"0\">"
       "<tr><td id=\"c6\">Left table</td></tr></table></div><p id=\"c7\">Text beside the left one wraps beside the "
       "floated table and shows how wide its lines are</p><div style=\"clear:both\"></div><div "
       "style=\"width:600px;margin:0 auto\"><table width=\"300\" style=\"float:right\" cellpadding=\"0\" "
       "cellspacing=\"0\"><tr><td id=\"c8\">Floated by style</td></tr></table></div><p>Style text wraps beside the "
       "floated table and shows how wide its lines are</p><div style=\"clear:both\"></div>"},
      // In quirks mode a picture that does not load but has its size stays a replaced box: it
      // stands on its bottom edge like a loaded one, inline-block or the square of one set side,
      // and the text beside it sits on that edge, not on its alternative text's baseline.
      {"quirks-mode broken pictures of a set box stand on their bottom edge",
       "body{margin:0;font:16px Arial} p{margin:0}",
       "<p><img src=\"https://img.invalid/a.png\" width=\"120\" alt=\"Alt four\"> <span id=\"c1\">after one side"
       "</span></p><p id=\"c2\">Under the square</p><div><img src=\"https://img.invalid/a.png\" width=\"120\" "
       "height=\"60\" alt=\"Alt seven\" style=\"display:inline-block\"> <span id=\"c3\">after the inline-block"
       "</span></div><div id=\"c4\">Under the inline-block</div>",
       ""},
      // A broken block picture keeps its CSS border round the line of its alternative text, the
      // icon or nothing, and its text wraps inside the border.
      {"broken block pictures keep their border", "body{margin:0;font:16px Arial} p{margin:0}",
       "<div><img src=\"https://img.invalid/a.png\" width=\"538\" alt=\"Dinner table\" style=\"display:block;"
       "border:6px solid #f00;max-width:100%;height:auto\"></div><div id=\"c1\">After the framed one</div>"
       "<div><img src=\"https://img.invalid/a.png\" width=\"300\" style=\"display:block;border:4px solid #000\">"
       "</div><div id=\"c2\">After one without alt</div><div><img src=\"https://img.invalid/a.png\" alt=\"Logo "
       "here\" style=\"display:block;border:3px solid #000;width:50%\"></div><div id=\"c3\">After a share of the "
       "width</div><div><img src=\"https://img.invalid/a.png\" alt=\"A longer alternative text that wraps in the "
       "box\" width=\"120\" style=\"display:block;border:5px solid #000\"></div><div id=\"c4\">After the wrapped "
       "one</div><div><img src=\"https://img.invalid/a.png\" alt=\"\" width=\"120\" style=\"display:block;"
       "border:5px solid #000\"></div><div id=\"c5\">After a blank alt</div>"},
      // A broken block picture of a set width alone in a cell, or in a link's inline-block there,
      // wraps its alternative text in that width: a word that does not fit beside the icon goes
      // below it (a social icon's line was one line short).
      {"broken block icons of a set width in cells", "body{margin:0;font:16px Arial} p{margin:0} img{height:auto}",
       "<table width=\"600\" cellpadding=\"0\" cellspacing=\"0\"><tr><td><img src=\"https://img.invalid/f.png\" "
       "width=\"32\" alt=\"Facebook\" style=\"display:block\"></td></tr><tr><td id=\"c1\">After one alone</td></tr>"
       "</table><table width=\"600\" cellpadding=\"0\" cellspacing=\"0\"><tr><td align=\"center\"><a href=\"#\" "
       "style=\"display:inline-block;padding:0 5px\"><img src=\"https://img.invalid/f.png\" width=\"32\" "
       "alt=\"Facebook\" style=\"display:block\"></a><a href=\"#\" style=\"display:inline-block;padding:0 5px\"><img "
       "src=\"https://img.invalid/i.png\" width=\"32\" alt=\"Instagram\" style=\"display:block\"></a></td></tr><tr>"
       "<td id=\"c2\">After the linked icons</td></tr></table>"},
      // A floated broken picture whose height a rule makes automatic keeps the shape of its size
      // attributes, in the flow, in an inline-block and in a cell; it was the line of its alternative text.
      {"floated broken pictures of an automatic height keep their shape",
       "body{margin:0;font:16px Arial} p{margin:0} img{height:auto}",
       "<div><img src=\"https://img.invalid/p.png\" width=\"265\" height=\"177\" alt=\"Tomato\" style=\"float:left\">"
       "<p id=\"c1\">Beside the float</p><div style=\"clear:both\"></div></div><div style=\"display:inline-block;"
       "width:450px;vertical-align:top\"><img src=\"https://img.invalid/p.png\" width=\"265\" height=\"177\" "
       "alt=\"Tomato\" style=\"float:left\"><p id=\"c2\">Ochsenherz</p></div><p id=\"c3\">Under the inline-block</p>"
       "<table width=\"600\" cellpadding=\"0\" cellspacing=\"0\"><tr><td><img src=\"https://img.invalid/p.png\" "
       "width=\"265\" height=\"177\" alt=\"Tomato\" style=\"float:left\"></td></tr></table><p id=\"c4\">Under "
       "the cell</p>"},
      // An ex is the face's own x-height, not half an em: quotes nested with ex insets drifted a
      // pixel a level in the serif face, and a face set beside the inset must be the one it reads.
      {"an ex is the x-height of the element's face", "body{margin:0}",
       "<blockquote style=\"margin:0 0 0 0.8ex;border-left:1px solid #ccc;padding-left:1ex\"><div id=\"c1\">Level "
       "one</div><blockquote style=\"margin:0 0 0 0.8ex;border-left:1px solid #ccc;padding-left:1ex\">"
       "<blockquote style=\"margin:0 0 0 0.8ex;border-left:1px solid #ccc;padding-left:1ex\"><div id=\"c2\">Level "
       "three</div></blockquote></blockquote></blockquote>"
       "<div style=\"font:20px Arial\"><div id=\"c3\" style=\"margin-left:10ex\">Sans inset</div></div>"
       "<div id=\"c4\" style=\"padding-left:10ex;font-family:Calibri\">Own face inset</div>"},
      // A row of inline-block tags with no text between them: a tag that paints a border keeps its
      // paddings inside it, and paddings and margins a rule of the sheet gives count once, not on
      // the tag and again around it (each tag stood 20 px further right, the row 10 px taller).
      {"tags of a sheet's rule in a row of font size 0",
       "body{margin:0} p{margin:0;font:14px Arial} .tag{display:inline-block;border:1px solid #ccc;"
       "border-radius:12px;padding:2px 10px;margin:0 4px 6px 0;font:12px/18px Arial} .pad{display:inline-block;"
       "padding:2px 10px;margin-bottom:6px;font:12px/18px Arial}",
       "<div style=\"font-size:0;line-height:0\"><span class=\"tag\" id=\"c1\">Alpha</span><span class=\"tag\" "
       "id=\"c2\">Bravo</span><span class=\"tag\" id=\"c3\">Charlie</span></div><p id=\"c4\">After the tags</p>"
       "<div style=\"font-size:0\"><span class=\"pad\" id=\"c5\">Delta</span><span class=\"pad\" "
       "id=\"c6\">Echo</span></div><p id=\"c7\">After the padded ones</p>"},
      // An inline table of rows beside text stands on its line as one box: the text's baseline is
      // the first row's, the higher of the two tops is the line's, and the next block follows the
      // lower bottom (the table was a block: its rows stood at the left, below the text), in a
      // block or a cell of a known width.
      {"inline tables of rows on their line's baseline", "body{margin:0;font:16px Arial} p{margin:0}",
       "<div id=\"c1\">Alpha lead <table style=\"display:inline-table\"><tr><td id=\"c2\">Bravo one</td></tr><tr><td "
       "id=\"c3\">Charlie two</td></tr></table> Delta tail</div><p id=\"c4\">Echo after</p><div id=\"c5\">Foxtrot "
       "lead <table style=\"display:inline-table;font-size:11px\" cellpadding=\"0\" cellspacing=\"0\"><tr><td "
       "id=\"c6\">Golf small</td></tr><tr><td id=\"c7\">Hotel small</td></tr></table> India tail</div><p "
       "id=\"c8\">Juliet after</p><div><b id=\"c9\">Kilo bold</b> <table style=\"display:inline-table;font-size:24px;"
       "border:1px solid #000\" cellpadding=\"4\" cellspacing=\"0\"><tr><td id=\"c10\">Lima big</td><td>x</td></tr>"
       "<tr><td id=\"c11\">Mike big</td><td>y</td></tr></table></div><p id=\"c12\">November after</p><div "
       "style=\"text-align:center\" id=\"c13\">Oscar lead <table style=\"display:inline-table\" cellpadding=\"0\" "
       "cellspacing=\"0\"><tr><td id=\"c14\">Papa one</td></tr><tr><td id=\"c15\">Quebec two</td></tr></table> "
       "Romeo tail</div><p id=\"c16\">Sierra after</p><table width=\"600\" cellpadding=\"0\" cellspacing=\"0\"><tr><td "
       "width=\"400\" id=\"c17\">Tango in a cell <table style=\"display:inline-table\" cellpadding=\"0\" "
       "cellspacing=\"0\"><tr><td id=\"c18\">Uniform one</td></tr><tr><td id=\"c19\">Victor two</td></tr></table> "
       "Whiskey tail</td><td id=\"c20\">Other cell</td></tr></table><p id=\"c21\">Xray after</p>"},
      // An inline block that clips its overflow stands on its bottom margin edge, so its line
      // reaches the strut's descent below it: each following line stood 4 px high.
      {"clipping inline blocks stand on their bottom edge", "body{margin:0}",
       "<div id=\"c1\">Line with <span style=\"display:inline-block;overflow:hidden\">clipped box</span> tail</div>"
       "<div id=\"c2\">After the line</div>"
       "<div>Then <span id=\"c3\" style=\"display:inline-block;overflow:hidden;margin-bottom:5px\">one with a "
       "margin</span></div><div id=\"c4\">After the box</div>"},
      // A page's presentation table without spacing still pads each cell by 1 px where its table
      // has no cellpadding: nested three deep, the route column's text stood 4 px left and the
      // rows drifted up a pixel per cell.
      {"presentation tables without spacing pad their cells", "body{margin:0} table{border-collapse:collapse} p{margin:0}",
       "<table role=\"presentation\" style=\"width:100%;border:0;border-spacing:0;\"><tr><td align=\"center\" "
       "style=\"padding:24px 0;\"><div style=\"width:94%;max-width:540px;margin:0 auto;\">"
       "<table role=\"presentation\" style=\"width:100%;border:0;border-spacing:0;\"><tr><td "
       "style=\"background-color:#fff;border-radius:16px;\">"
       "<table role=\"presentation\" style=\"width:100%;border:0;border-spacing:0;\">"
       "<tr><td style=\"padding:32px 36px 0 36px;\"><p id=\"c1\">Saturday 14 February</p></td></tr>"
       "<tr><td style=\"padding:22px 36px 6px 36px;\"><table role=\"presentation\" "
       "style=\"width:100%;border:0;border-spacing:0;\"><tr><td style=\"width:26px;vertical-align:top;padding-top:5px;\">"
       "<div style=\"width:10px;height:10px;background:#000\"></div></td><td style=\"vertical-align:top;\">"
       "<p id=\"c2\">Station hall one</p><p id=\"c3\">Picked up at 23:12</p></td></tr>"
       "<tr><td style=\"width:26px;\"></td><td><p id=\"c4\">Second stop</p></td></tr></table></td></tr>"
       "</table></td></tr></table></div></td></tr></table>"},
      // A header cell centres its own lines and those of the blocks in it, but leaves a narrow block
      // where it stands; a rule on the cell or its row's alignment replaces that. The text stood at
      // the cell's left edge.
      {"header cells centre the lines of their blocks", "body{margin:0;font:16px Arial} .l{text-align:left}",
       "<table width=\"100%\" border=\"1\"><tr><th id=\"c1\">Plain header</th><th><p id=\"c2\">Header "
       "paragraph</p><div id=\"c3\">Header division</div><div style=\"width:200px\"><span id=\"c4\">Narrow "
       "block</span></div><ul><li id=\"c5\">Listed in a header</li></ul></th></tr></table>"
       "<table width=\"100%\"><tr><th class=\"l\"><p id=\"c6\">Header set to the left</p></th></tr>"
       "<tr align=\"right\"><th><p id=\"c7\">Header of a right row</p></th></tr>"
       "<tr><th align=\"right\"><p id=\"c8\">Right header</p></th></tr></table>"},
      {"header cells centre the lines of their blocks, quirks mode", "body{margin:0;font:16px Arial} p{margin:0}",
       "<table width=\"100%\"><tr><th><p id=\"c1\">Quirks header paragraph</p><div id=\"c2\">Quirks header "
       "division</div></th></tr></table>",
       ""},
      // A block of a set width in a cell of a table with header cells keeps its box: a text-align of
      // the cell centres or right-aligns its lines inside it, while an align attribute places the
      // block itself. Its text was spread over the whole cell (289 px right of the browser's).
      {"narrow blocks in the cells of a data table", "body{margin:0;font:16px Arial}",
       "<table width=\"100%\"><tr><th><div style=\"width:200px\"><span id=\"c1\">Narrow header</span></div>"
       "</th></tr><tr><td style=\"text-align:center\"><div style=\"width:200px\"><span id=\"c2\">Centred "
       "lines</span></div></td></tr><tr><th style=\"text-align:right\"><div style=\"width:300px\"><span "
       "id=\"c3\">Right lines</span></div></th></tr><tr><th align=\"center\"><div style=\"width:300px\"><span "
       "id=\"c4\">Centred block</span></div></th></tr><tr><td><div style=\"width:40%\"><span id=\"c5\">A "
       "narrow share of the cell that wraps its words</span></div></td></tr></table>"},
      // Paragraphs under a wrapper's rule that right-aligns them: a row of chips rewritten into a
      // table, then a paragraph, in a div of a set width and in a cell. The paragraph after the
      // chips stood 128 px left of its right edge and 33 px up, over the row.
      {"right-aligned paragraphs after a rewritten row of chips",
       "body{margin:8px;font-family:Arial} .w p{text-align:right;font-size:15px;line-height:22px;margin:0 0 7px} "
       ".c{display:inline-block;padding:2px 8px;background:#eef;border-radius:8px} .a{font-size:13px;margin:0}",
       "<div style=\"width:500px\"><p class=\"a\" id=\"c1\">Lead line</p><div class=\"w\"><p><span class=\"c\" "
       "id=\"c2\">One</span> <span class=\"c\">Two</span></p><p class=\"a\" id=\"c3\">After the chips</p><p "
       "id=\"c4\">Plain after them</p></div></div><table width=\"500\" cellpadding=\"0\" cellspacing=\"0\"><tr>"
       "<td class=\"w\"><p><span class=\"c\" id=\"c5\">Three</span> <span class=\"c\">Four</span></p><p "
       "class=\"a\" id=\"c6\">After the cell's chips</p></td></tr></table>"},
      // Quirks mode: the default top margin of a paragraph, heading, list, quotation or preformatted
      // block that opens a table cell, and the default bottom margin of a paragraph that closes one,
      // fall away, also through a div; margins a rule sets stay, and so does a block's below text or
      // inside a padded div. Each kept its margin: every block after stood 16 to 20 px low.
      {"default margins at the edges of cells fall away, quirks mode",
       "body{margin:8px} .mb{margin-bottom:4px} .m{margin:16px 0}",
       "<center><table width=\"100%\"><tr><td><table width=\"600\"><tr><td><h2 id=\"c1\">Heading opening a "
       "cell</h2><p id=\"c2\">Paragraph after the heading</p></td></tr></table></td></tr></table></center>"
       "<p id=\"c3\">Between the tables</p>"
       "<table><tr><td><div><p id=\"c4\">Paragraph in a div</p></div></td></tr></table>"
       "<table><tr><td><p class=\"mb\" id=\"c5\">Own bottom margin</p></td></tr></table>"
       "<table><tr><td><p class=\"m\" id=\"c6\">Margins of a rule</p></td></tr></table>"
       "<table><tr><td><blockquote id=\"c7\">Quotation opening a cell</blockquote></td></tr></table>"
       "<table><tr><td><ul><li id=\"c8\">Listed</li></ul></td></tr></table>"
       "<table><tr><td>Text first<p id=\"c9\">Paragraph below text</p></td></tr></table>"
       "<table><tr><td><div style=\"padding-top:1px\"><p id=\"c10\">Paragraph in a padded div</p></div>"
       "</td></tr></table><p id=\"c11\">After the tables</p>",
       ""},
      // Stars, check marks, hearts and phones are text by default, not emoji: the browser takes them
      // from a text face (0.9 em a star), not from the colour emoji face (1 em).
      {"text symbols take a text face, not the emoji face", "body{margin:0} p{margin:0;font:26px/30px Arial}",
       "<p><a id=\"c1\" href=\"#\">\u2605</a><a id=\"c2\" href=\"#\">\u2606</a><a id=\"c3\" "
       "href=\"#\">\u2665</a><a id=\"c4\" href=\"#\">\u2713</a></p>"
       "<p id=\"cl5\" style=\"font-size:20px\">Rate \u2605 \u2713 \u2714 \u260e \u2665 \u2709 text</p>"
       "<p id=\"cl6\" style=\"font-family:Georgia,serif;font-size:20px\">Serif \u2605 \u2713 \u2665 text</p>"},
      // Floats that open the line of a box that clears stand below the floats before that box, each
      // at its own side, and the box's text runs beside them (a right span stood beside the left
      // one, and pictures stood one line lower).
      {"floats opening the line of a box that clears", "body{margin:0;font:18px Arial} p{margin:0}",
       [] {
         const std::string gif = "data:image/gif;base64,R0lGODlhAQABAIAAAP///wAAACH5BAEAAAAALAAAAAABAAEAAAICRAEAOw==";
         return "<div style=\"float:left;width:100px;height:60px;background:#ccc\"></div><div "
                "style=\"float:right;width:100px;height:90px;background:#ccc\"></div><div style=\"clear:left\"><span "
                "style=\"float:left\" id=\"c1\">Papa</span><span style=\"float:right\" id=\"c2\">Quebec</span><span "
                "id=\"c3\">Romeo words here</span></div><div style=\"clear:both\"><img src=\"" + gif +
                "\" align=\"left\" width=\"80\" height=\"40\"><img src=\"" + gif +
                "\" align=\"right\" width=\"80\" height=\"40\"><span id=\"c4\">Sierra words here</span></div><div "
                "style=\"clear:both\"><span id=\"c5\">Tango words</span> <span style=\"float:right\" "
                "id=\"c6\">Uniform</span> victor</div><p style=\"clear:both\" id=\"c7\">Echo words after</p>";
       }()},
      // Floats at the very top of the body, then a block that clears one of them: the block's margin
      // does not collapse through the body's, so the floats stand at the body's top (they stood a
      // margin lower) and the block right below the float it clears, beside the other one.
      {"floats at the top of the body before a block that clears", "body{margin:8px;font:18px Arial} p{margin:18px 0}",
       "<div style=\"float:left;height:10px;border:1px solid\" id=\"c1\">Alpha float</div><div "
       "style=\"float:right;height:40px;border:1px solid\" id=\"c2\">Bravo float</div><p style=\"clear:left\" "
       "id=\"c3\">Charlie after the left float</p><p id=\"c4\">Delta after</p>"},
      // A clipped box (a formatting context of its own) stands beside the floats, its border box
      // narrowed to the room they leave, even where a word overflows it; it stood below them.
      {"clipped boxes beside floats narrowed to the room left", "body{margin:0;font:18px Arial} p{margin:0}",
       "<div style=\"float:left;width:150px;height:50px;background:#ccc\"></div><div "
       "style=\"overflow:hidden;padding:6px;background:#ddd\" id=\"c1\">Whiskey padded clipped box</div><p "
       "style=\"clear:both\" id=\"c2\">Xray after</p><div style=\"float:right;width:150px;height:50px;"
       "background:#ccc\"></div><div style=\"overflow:hidden;background:#ddd\" id=\"c3\">Yankee clipped box "
       "beside a right float, long enough to wrap in the room that the float leaves beside it on the line</div><p "
       "style=\"clear:both\" id=\"c4\">Zulu after</p><div style=\"float:left;width:760px;height:40px\"></div><div "
       "style=\"overflow:hidden\" id=\"c5\">Supercalifragilistic</div><p style=\"clear:both\" id=\"c6\">Alpha "
       "after</p>"},
      // A picture that opens a paragraph stands at the top of its first line, where the paragraph's
      // margin collapsed with the one above puts it (after a p, a div with a bottom margin and an h2,
      // left and right, with a margin of its own). It stood one margin lower, and the text and the
      // clearance past it with it.
      {"pictures opening a paragraph below its collapsed margin", "body{margin:8px;font:16px/20px Arial} p{margin:16px 0}",
       [] {
         const std::string gif = "data:image/gif;base64,R0lGODlhAQABAIAAAP///wAAACH5BAEAAAAALAAAAAABAAEAAAICRAEAOw==";
         return "<p id=\"c1\">Alpha lead</p><p><img align=\"left\" width=\"60\" height=\"60\" src=\"" + gif +
                "\"><span id=\"c2\">Bravo beside the picture</span></p><div id=\"c3\">Charlie beside it too</div>"
                "<p style=\"clear:left\" id=\"c4\">Delta past the picture</p><div style=\"margin-bottom:30px\" "
                "id=\"c5\">Echo with a bottom margin</div><p><img style=\"float:left;margin-top:10px\" width=\"60\" "
                "height=\"60\" src=\"" + gif + "\"><span id=\"c6\">Foxtrot beside a picture with a margin</span></p>"
                "<div id=\"c7\">Golf</div><div id=\"c8\">Hotel</div><div id=\"c9\">India</div><h2>Juliet "
                "heading</h2><p style=\"margin-top:24px\"><img align=\"right\" width=\"60\" height=\"60\" src=\"" + gif +
                "\"><span id=\"c10\">Kilo beside a right picture</span></p><p style=\"clear:right\" id=\"c11\">Lima "
                "past it</p>";
       }()},
      // A shaded, bordered or padded box starts no formatting context: the floats of its content
      // reach on past its bottom, and the paragraphs after it flow beside them (also through two
      // such boxes). The box grew to hold them, the paragraphs stood below.
      {"floats reach out of boxes that start no formatting context", "body{margin:0;font:16px/20px Arial} p{margin:0 0 10px}",
       [] {
         const std::string gif = "data:image/gif;base64,R0lGODlhAQABAIAAAP///wAAACH5BAEAAAAALAAAAAABAAEAAAICRAEAOw==";
         return "<div style=\"background:#ddd\"><div style=\"float:left;width:120px;height:90px;background:#c00\">"
                "</div><span id=\"c1\">Kilo shaded box</span></div><p id=\"c2\">Lima flows beside the float that "
                "reaches out of the shaded box</p><p id=\"c3\">Mike too</p><p style=\"clear:both\" id=\"c4\">November "
                "after</p><div style=\"padding:6px;border:1px solid #999\"><img align=\"right\" width=\"150\" "
                "height=\"70\" src=\"" + gif + "\"><span id=\"c5\">Oscar bordered box</span></div><p id=\"c6\">Papa "
                "ends before the right picture of the box above</p><div style=\"clear:both\"></div><div "
                "style=\"background:#eee\"><div style=\"padding:4px\"><div style=\"float:left;width:80px;height:70px;"
                "background:#c00\"></div><span id=\"c7\">Quebec two boxes deep</span></div></div><p id=\"c8\">Romeo "
                "beside the float of both boxes</p>";
       }()},
      // A clipped text box starts a formatting context: the pictures that open it are its own, so
      // its lines wrap around them, it grows to hold them and the next paragraph starts below
      // (left, right, padded and bordered, beside an outer picture that still reaches past it).
      // The box was moved below its own picture or ended above it.
      {"clipped text boxes hold the floats they open with", "body{margin:0;font:16px/20px Arial} p{margin:0 0 10px}",
       [] {
         const std::string gif = "data:image/gif;base64,R0lGODlhAQABAIAAAP///wAAACH5BAEAAAAALAAAAAABAAEAAAICRAEAOw==";
         const auto img = [&](const char* AAlign, int AWidth, int AHeight) {
           return "<img align=\"" + std::string(AAlign) + "\" width=\"" + std::to_string(AWidth) + "\" height=\"" +
                  std::to_string(AHeight) + "\" src=\"" + gif + "\">";
         };
         return "<div style=\"overflow:hidden\">" + img("left", 100, 70) + "<span id=\"c1\">Sierra clipped box "
                "beside its own picture</span></div><p id=\"c2\">Tango below the clipped box</p><div "
                "style=\"overflow:hidden\">" + img("right", 200, 50) + "<span id=\"c3\">Uniform clipped box beside its "
                "own right picture, long enough to wrap onto a second line beside it here</span></div><p id=\"c4\">Victor "
                "below it</p><div style=\"overflow:hidden;padding:8px;border:2px solid #999\">" + img("left", 80, 60) +
                "<span id=\"c5\">Whiskey padded clipped box</span></div><p id=\"c6\">Xray below the padded box</p>" +
                img("left", 150, 120) + "<div style=\"overflow:hidden\">" + img("left", 60, 40) + "<span id=\"c7\">Yankee "
                "beside an outer and its own picture</span></div><p id=\"c8\">Zulu beside the outer picture</p>";
       }()},
      // Floats side by side in a box that left no block (a nav row of floated list items): the
      // list's indent and the body's margin stand before the first only, each float's top lies no
      // higher than the one before, and the box's top margin collapses with the paragraph's above
      // it. The items drifted 8 to 48 px right each and stood a margin too high or too low.
      {"floated list items and boxes side by side in a row", "body{margin:8px;font:16px/20px Arial} p{margin:0 0 16px} "
       "ul{list-style:none} li{float:left}",
       "<ul style=\"margin:0;padding:0\"><li id=\"c1\" style=\"margin-right:20px\">Home</li><li id=\"c2\" "
       "style=\"margin-right:20px\">Products</li><li id=\"c3\">About us</li></ul><p style=\"clear:both\" "
       "id=\"c4\">Nectar after the first row</p><ul><li id=\"c5\" style=\"margin-right:10px;padding:4px 8px;"
       "background:#eee\">Olive</li><li id=\"c6\" style=\"margin-right:10px;padding:4px 8px;background:#eee\">Peach"
       "</li><li id=\"c7\">Quince</li></ul><p style=\"clear:both\" id=\"c8\">Raisin after the second row</p><div "
       "style=\"margin:20px 0\"><div id=\"c9\" style=\"float:left;width:50px;height:30px;background:#ccc\">Fig</div>"
       "<div id=\"c10\" style=\"float:left;margin-top:10px;width:50px;height:30px;background:#ccc\">Gum</div></div><p "
       "style=\"clear:both;margin-top:10px\" id=\"c11\">Hotel after the boxes</p><div id=\"c12\" style=\"float:left;"
       "margin-top:20px;width:50px;height:30px;background:#ccc\">Jam</div><div id=\"c13\" style=\"float:left;"
       "width:50px;height:30px;background:#ccc\">Kiwi</div><p id=\"c14\">Lima beside them</p>"},
      // A paragraph that clears and has a top margin, its line opened by a picture: the margin and
      // the clearance place the paragraph, the picture stands at its top and the text beside it
      // (with earlier floats to clear, none, and a margin reaching past them). The paragraph
      // cleared its own picture and went below it.
      {"clearing paragraphs with a top margin keep the pictures that open them", "body{margin:8px;font:16px/20px "
       "Arial} p{margin:0 0 10px}",
       [] {
         const std::string gif = "data:image/gif;base64,R0lGODlhAQABAIAAAP///wAAACH5BAEAAAAALAAAAAABAAEAAAICRAEAOw==";
         const auto img = [&](const char* AAlign, int AWidth, int AHeight) {
           return "<img align=\"" + std::string(AAlign) + "\" width=\"" + std::to_string(AWidth) + "\" height=\"" +
                  std::to_string(AHeight) + "\" src=\"" + gif + "\">";
         };
         return "<p id=\"c1\">Golf</p><p id=\"c2\" style=\"clear:both;margin-top:16px\">" + img("left", 120, 60) +
                "Hotel clears nothing, a left picture opens it</p>" + img("left", 100, 50) + "<p id=\"c3\">Alpha "
                "beside</p><p id=\"c4\" style=\"clear:both;margin-top:16px\">" + img("right", 120, 60) + "Bravo clears "
                "with a margin, a right picture opens it</p><p id=\"c5\" style=\"clear:both\">Charlie</p>" +
                img("left", 100, 50) + "<p id=\"c6\">Delta beside</p><p id=\"c7\" style=\"clear:both;margin-top:80px\">" +
                img("left", 120, 60) + "Echo clears with a big margin, a left picture opens it</p><p id=\"c8\" "
                "style=\"clear:both\">Foxtrot</p>";
       }()},
      // Left pictures side by side in a body with margins: the second meets the first one's margin
      // box, the body's inset stands before the first only (it stood 16 px right, the inset twice).
      {"left pictures side by side in a body with margins", "body{margin:8px;font:16px Arial} p{margin:0 0 10px}",
       [] {
         const std::string gif = "data:image/gif;base64,R0lGODlhAQABAIAAAP///wAAACH5BAEAAAAALAAAAAABAAEAAAICRAEAOw==";
         return "<img align=\"left\" width=\"120\" height=\"60\" src=\"" + gif + "\" style=\"margin-right:6px\"><img "
                "align=\"left\" width=\"60\" height=\"50\" src=\"" + gif + "\"><p id=\"c1\">Oscar papa quebec beside two "
                "pictures</p><p style=\"clear:both\" id=\"c2\">Romeo after</p>";
       }()},
      // A button table's own margins collapse with the paragraph's above it also when its cell is
      // padded (by 1 px of the user agent or by a rule): only the padding stands apart. The margins
      // were added up, 14 px too low.
      {"padded button cells keep the table's margins collapsing",
       "body{margin:0;font:16px/22px Arial} p{margin:0 0 14px 0}",
       [] {
         std::string body;
         int id = 1;
         for (const char* cell : {"", " style=\"padding:3px;background:#1f5fd6\"", " style=\"padding:0\""}) {
           const std::string n = std::to_string(id);
           body += "<p id=\"c" + n + "\">Request number " + n + " to reset the password.</p>"
                   "<table style=\"border:none;border-spacing:0;margin:24px 0;\"><tr><td" + std::string(cell) +
                   "><a id=\"c" + std::to_string(id + 1) + "\" href=\"https://example.com/\" "
                   "style=\"display:inline-block;padding:12px 28px;line-height:20px;font-weight:bold;\">Choose a "
                   "new password " + n + "</a></td></tr></table>";
           id += 2;
         }
         return body + "<p id=\"c" + std::to_string(id) + "\">If you did not ask for this</p>";
       }()},
      // A paragraph whose row of inline-blocks (chips, or empty bars before a break) is rewritten keeps
      // its own margins, collapsing with its neighbours', in a div and in a cell: the paragraph after
      // it stood a whole margin too high.
      {"a paragraph of rewritten inline blocks keeps its margins",
       "body{margin:0;font-family:Arial} p.t{font-size:15px;line-height:20px;margin:0 0 6px} "
       ".c{display:inline-block;padding:2px 8px;background:#eef;border-radius:8px} .a{font-size:13px;margin:0} "
       ".b{font-size:13px;margin:10px 0}",
       [] {
         std::string body;
         int id = 1;
         for (const char* open : {"<div style=\"width:500px\">", "<table width=\"500\" cellpadding=\"0\" "
                                                                  "cellspacing=\"0\"><tr><td>"}) {
           const auto n = [&id] { return std::to_string(id++); };
           // Texts differ between the two halves: lines are found by their text.
           const std::string in = open[1] == 'd' ? " in the div" : " in the cell";
           body += open;
           body += "<p class=\"a\" id=\"c" + n() + "\">Lead line" + in + "</p>";
           body += "<p class=\"t\"><span class=\"c\" id=\"c" + n() + "\">One" + in + "</span> <span class=\"c\">Two</span></p>";
           body += "<p class=\"a\" id=\"c" + n() + "\">After the chips" + in + "</p>";
           body += "<p class=\"t\" style=\"margin-top:12px\"><span style=\"display:inline-block;width:40px;"
                   "height:8px;background:#61bd4f\"></span><br>Bar title</p>";
           body += "<p class=\"b\" id=\"c" + n() + "\">After the bars" + in + "</p>";
           body += "<p class=\"t\" style=\"margin-bottom:20px\"><span class=\"c\" id=\"c" + n() +
                   "\">Three" + in + "</span> <span class=\"c\">Four</span></p>";
           body += "<p class=\"a\" id=\"c" + n() + "\">After the wide margin" + in + "</p>";
           body += open[1] == 'd' ? "</div>" : "</td></tr></table>";
         }
         return body;
       }()},
      // A picture that will not load shows the broken-image icon and its alternative text; in a cell
      // narrower than both on one line the words wrap below the icon, and the row grows with them
      // (a 40 px avatar cell of two words is 52 px high, not one line).
      {"alternative text wraps in a narrow cell", "body{margin:0;font-family:Arial} p{margin:0}",
       [] {
         std::string body;
         int id = 1;
         for (const char* alt : {"Ethan Clarke", "Ethan", "Rosa Maria Delgado"}) {
           const std::string n = std::to_string(id++);
           body += "<table width=\"512\" border=\"0\" cellspacing=\"0\" cellpadding=\"0\"><tr><td>Logo " + n +
                   "</td><td align=\"right\" width=\"40\"><a href=\"#\"><img alt=\"" + alt +
                   "\" src=\"https://media.example.invalid/avatar.jpg\" width=\"32\" height=\"32\"></a></td></tr>"
                   "</table><p id=\"c" + n + "\">Under the avatar " + n + "</p>";
         }
         return body;
       }()},
      // A right-to-left list in a div of a set width that leaves no box of its own ends at the div's
      // right edge: the body's margins lie outside the div, not inside it (the items stood twice the
      // body's margin too far left).
      {"a right-to-left list ends at its plain wrapper's right edge", "body{margin:20px;font-family:Arial}",
       [] {
         std::string body;
         int id = 1;
         for (const char* list : {"<ul dir=\"rtl\" style=\"list-style:none\">", "<ul dir=\"rtl\" style=\"padding:0\">",
                                  "<ul dir=\"rtl\">", "<ol dir=\"rtl\">"}) {
           const std::string n = std::to_string(id++);
           const bool ordered = list[1] == 'o';
           body += std::string("<div style=\"width:300px\">") + list + "<li id=\"cl" + n + "\">Item of list " + n +
                   "</li>" + (ordered ? "</ol>" : "</ul>") + "</div>";
         }
         return body;
       }()},
      // A line breaks after a question mark before a letter or digit (a URL's query), in pre-wrap
      // text as in normal text, but not after "!" nor before a quote: the URL ran past its box.
      {"lines break after a question mark", "body{margin:0;font:12px/18px monospace} div{width:400px} p{margin:0}",
       [] {
         std::string body;
         int id = 1;
         for (const char* text : {"https://app.example.io/users/confirmation?confirmation_token=yNf3sQ8zC1xhK2pW",
                                  "https://app.example.io/users/confirmation?40213847562019384756102938475610",
                                  "https://app.example.io/users/confirmations!confirmation_token=yNf3sQ8zC1x",
                                  "?confirmation_token=yNf3sQ8zC1xhK2pWyNf3sQ8zC1xhK2pWyNf3sQ8zC1xhK2pW"}) {
           for (const char* space : {"pre-wrap", "normal"}) {
             const std::string n = std::to_string(id++);
             body += "<div id=\"c" + n + "\" style=\"white-space:" + space + "\">" + n + text + "</div>";
           }
         }
         return body + "<p id=\"c" + std::to_string(id) + "\">Under the addresses</p>";
       }()},
      // A cell's fill from a rule that names an ancestor ("table.button table td{background}") is
      // paint only: the picture leading the cell above it stays a block, with no gap under it.
      {"rule fills of nested cells move nothing",
       "body{margin:0;font:16px Arial} table{border-spacing:0;border-collapse:collapse} td,th{padding:0;"
       "vertical-align:top;text-align:left;font-weight:400} img{display:block} h1{margin:0 0 10px;font-size:34px} "
       "p{margin:0 0 10px} .button table td{background:#2199e8;color:#fefefe}",
       "<table width=\"600\"><tr><th><table><tr><th>"
       "<img src=\"https://media.example.invalid/hero.jpg\" alt=\"Hero\" width=\"548\" height=\"240\">"
       "<table><tr><td height=\"16\" style=\"font-size:16px;line-height:16px\">&#xA0;</td></tr></table>"
       "<h1>A heading under the picture</h1><p id=\"c1\">A paragraph under the heading.</p>"
       "<table class=\"button\"><tr><td><table><tr><td><a href=\"#\" id=\"c2\">A button</a></td></tr></table>"
       "</td></tr></table></th></tr></table></th></tr></table><p id=\"c3\">Under the table</p>"},
      // A link with a fill of its own beside text on its line (a mention) is an inline box of that
      // line, in a cell or a block; it was drawn as a button on a line of its own, the text under it.
      {"filled mention links stay on their text's line", "body{margin:0;font:15px/22px Arial} p{margin:0}",
       [] {
         const std::string mention = "style=\"color:#1264a3;background:#e8f5fa;text-decoration:none\"";
         std::string body;
         int id = 1;
         for (const char* box : {"td", "div"}) {
           const std::string a = std::to_string(id), t = std::to_string(id + 1), u = std::to_string(id + 2);
           const std::string inner = "<b>Priya Raman " + a + "</b><br>\n  <a id=\"c" + a + "\" href=\"#\" " + mention +
                                     ">@Daniel" + a + "</a> can you take a look <span id=\"c" + t + "\">at the flow " + t +
                                     "</span> before Thursday?";
           body += std::string(box) == "td" ? "<table width=\"500\" cellpadding=\"0\" cellspacing=\"0\"><tr><td>" +
                                                  inner + "</td></tr></table>"
                                            : "<div style=\"width:500px\">" + inner + "</div>";
           body += "<p id=\"c" + u + "\">Under the message " + u + "</p>";
           id += 3;
         }
         return body;
       }()},
      // 48 px gutter cells of a 1 px font beside a cell that holds a button table keep their
      // width: the button table's width is the middle cell's content, not a declared width of its
      // column (a 100 % table squeezed the gutters to 2.5 px, a 300 px one widened them). Text
      // beside the links of a cell keeps it a line of links, not one link box.
      {"gutter cells beside a cell holding a button table", "body{margin:0;font:14px/20px Arial}",
       [] {
         std::string body;
         int id = 1;
         for (const char* width : {"100%", "300"}) {
           const std::string t = std::to_string(id), b = std::to_string(id + 1), l = std::to_string(id + 2),
                             r = std::to_string(id + 3);
           const std::string gutter = "<td width=\"48\" style=\"font-size:1px;line-height:1px\">&nbsp;</td>";
           body += "<table width=\"600\" bgcolor=\"#ffffff\" border=\"0\" cellpadding=\"0\" cellspacing=\"0\">"
                   "<tr>" + gutter + "<td id=\"c" + t + "\">Invoice from Quillpad " + t + "</td>" + gutter +
                   "</tr><tr>" + gutter + "<td><table border=\"0\" cellpadding=\"0\" cellspacing=\"0\" width=\"" +
                   width + "\"><tr><td align=\"center\" bgcolor=\"#635bff\"><a id=\"c" + b +
                   "\" href=\"#\" style=\"display:block;padding:12px 0;color:#fff\">Pay this invoice " + b +
                   "</a></td></tr></table></td>" + gutter + "</tr><tr>" + gutter +
                   "<td align=\"center\"><a id=\"c" + l + "\" href=\"#\">Download invoice " + l +
                   "</a> &nbsp;&middot;&nbsp; <a id=\"c" + r + "\" href=\"#\">Download receipt " + r + "</a></td>" +
                   gutter + "</tr></table>";
           id += 4;
         }
         return body;
       }()},
      // A table in a wrapper of a set width that left no block of its own (a center or div at the
      // left of the page) is centred or pushed right in that wrapper's box, not in the page: a
      // table of its content's width stood 100 px right of the 600 px box's centre. A center of
      // side margins stays where they put it (it was centred in the page as its table is in it).
      {"tables of their content's width in a wrapper of a set width", "body{margin:0;font:16px Arial} p{margin:0}",
       TablesInSetWidthWrappers()},
      {"tables of their content's width in a wrapper of a set width in quirks mode",
       "body{margin:0;font:16px Arial} p{margin:0}", TablesInSetWidthWrappers(), ""},
      // The strut a lone inline block or picture stands on is that of its box's face, not Arial's:
      // the line is the strut's part above the baseline or the box's, whichever is more, and the
      // same below. Eight lines of each add up the pixel a line the Arial strut was off.
      {"struts of the installed faces under inline blocks and pictures", "body{margin:0} p{margin:0;font:13px Arial}",
       [] {
         const char* picture =
             "<img width=\"20\" height=\"10\" src=\"data:image/png;base64,iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJ"
             "AAAADUlEQVR42mP8z8BQDwAEhQGAhKmMIQAAAABJRU5ErkJggg==\">";
         const std::pair<std::string, std::string> lines[] = {
             {"", "<span style=\"display:inline-block;font:15px Calibri\">Boxed line</span>"},
             {" style=\"font:14px Calibri\"", picture},
             {" style=\"font:15px Calibri\"", picture},
             {" style=\"font:12px Verdana\"", picture},
             {"", "<span style=\"display:inline-block;font:12px Verdana\">Boxed line</span>"}};
         std::string body;
         int id = 1;
         for (const auto& [box, content] : lines) {
           for (int k = 0; k < 8; ++k) body += "<div" + box + ">" + content + "</div>";
           body += "<p id=\"c" + std::to_string(id) + "\">After lines " + std::to_string(id) + "</p>";
           ++id;
         }
         return body;
       }()},
      // A block or inline block of text with a set height in a cell of a row of several keeps its
      // height: the cell's text runs shrank it to its line (22 px short), and its width with it.
      {"set-height blocks of text in cells side by side",
       "body{margin:0;font:16px Arial} p{margin:16px 0} table{border-collapse:collapse} td{padding:0}"
       ".c{display:inline-block;height:40px;width:150px;background:#eee}"
       ".d{height:40px;width:150px;background:#eee}",
       "<table><tr><td><div class=\"c\" id=\"c1\">Boxed one</div></td><td><div class=\"c\" id=\"c2\">Boxed two</div>"
       "</td></tr></table><p id=\"c3\">After the boxes</p><table><tr><td><div class=\"d\" id=\"c4\">Block one</div>"
       "</td><td><div class=\"d\" id=\"c5\">Block two</div></td></tr></table><p id=\"c6\">After the blocks</p>"},
      // Painted chips of no set width pack one space and their margins apart, their paddings inside
      // their borders: the row was spread over the line (a max-width taken as a width), drifted
      // 1.2 px a chip and stood 5 px too tall; a row too long for its box wraps between chips, and
      // a centred row is centred in the box of a set width round it, not in the page.
      {"padded chips on one line",
       "body{margin:0;font:16px Arial} p{margin:16px 0}"
       ".t{display:inline-block;padding:4px 10px;border:1px solid #ccc;border-radius:12px;margin:0 4px 4px 0;"
       "font-size:13px}",
       "<p id=\"c1\">Before the chips</p><div><span class=\"t\" id=\"c2\">Alpha</span> <span class=\"t\" "
       "id=\"c3\">Bravo</span> <span class=\"t\" id=\"c4\">Charlie</span> <span class=\"t\" id=\"c5\">Delta"
       "</span></div><p id=\"c6\">After the chips</p><div style=\"font-size:0\"><a href=\"#\" class=\"t\" "
       "id=\"c7\">Echo</a><a href=\"#\" class=\"t\" id=\"c8\">Foxtrot</a><a href=\"#\" class=\"t\" "
       "id=\"c9\">Golf</a></div><p id=\"c10\">After the links</p><div style=\"width:300px\"><div><span "
       "class=\"t\" style=\"max-width:200px\" id=\"c11\">Uniform one</span> <span class=\"t\" "
       "style=\"max-width:200px\" id=\"c12\">Victor two</span> <span class=\"t\" style=\"max-width:200px\" "
       "id=\"c13\">Whiskey three</span> <span class=\"t\" style=\"max-width:200px\" id=\"c14\">Xray four"
       "</span></div></div><p id=\"c15\">After the wrapped</p><div style=\"width:400px\"><div "
       "style=\"text-align:center\"><span class=\"t\" id=\"c16\">Kilo</span> <span class=\"t\" id=\"c17\">Lima"
       "</span></div></div><p id=\"c18\">After the centred</p>"},
      // An empty inline-block has no line inside: its bottom margin edge stands on the baseline, so
      // bars of 8 px sit side by side in a line of the strut's height (ours stacked them and the
      // break after them added an empty line, +16 px), and a width alone keeps its room before the
      // text of its line (ours dropped it, the text 22 px left).
      {"empty inline blocks of a set size on their lines",
       "body{margin:0;font:16px Arial} p{margin:16px 0} td{padding:0}"
       ".bar{display:inline-block;width:40px;height:8px;background:#4a90d9;border-radius:4px;margin-right:4px}"
       ".ind{display:inline-block;width:22px}",
       "<p id=\"c1\">Before the bars</p><div><span class=\"bar\"></span><span class=\"bar\"></span><br><b "
       "id=\"c2\" style=\"font-size:20px\">Title under the bars</b></div><p id=\"c3\">After the bars</p><table>"
       "<tr><td><span class=\"bar\"></span><span class=\"bar\"></span><br><b id=\"c4\">Title in a cell</b></td>"
       "</tr></table><div><span class=\"bar\"></span></div><p id=\"c5\">After the lone bar</p><div "
       "id=\"c6\"><span class=\"ind\"></span>Indented by an empty box</div><p id=\"c7\"><span "
       "class=\"ind\"></span>Indented paragraph</p><table><tr><td id=\"c8\"><span class=\"ind\"></span>Indented "
       "cell</td></tr></table>"},
      // A block picture that does not load, of a percentage width and its height automatic, is a
      // box of its alternative text's line in a cell as in a div, the text after it right below.
      {"broken full-width pictures in cells keep the height of their text",
       "body{margin:0;font:16px Arial} p{margin:0}",
       [] {
         const std::string img = "<img src=\"https://img.invalid/hero.png\" alt=\"Hero picture of the product\" ";
         const std::string table = "<table width=\"600\" cellpadding=\"0\" cellspacing=\"0\"><tr><td>";
         return "<p id=\"c1\">Above the heroes</p>" + table + img +
                "width=\"600\" style=\"display:block;width:100%;height:auto\"><p id=\"c2\">Under the hero in its "
                "cell</p></td></tr></table>" + table + img + "style=\"display:block;width:100%\"><p id=\"c3\">Under "
                "the hero of no size attribute</p></td></tr></table>" + table + img +
                "width=\"600\" style=\"display:block;width:100%;height:auto\">Text under the hero</td></tr></table>"
                "<div style=\"width:600px\">" + img + "width=\"600\" style=\"display:block;width:100%;height:auto\">"
                "<p id=\"c4\">Under the hero in a div</p></div><p id=\"c5\">After the heroes</p>";
       }()},
      // In quirks mode a picture that does not load, of one set side, is the square of that side
      // alone in a cell too, inline or a block; one of a percentage width is a box round its text, 4 px taller for
      // its border and padding.
      {"broken pictures alone in quirks-mode cells",
       "body{margin:0;font:16px Arial} p{margin:0}",
       [] {
         const std::string img = "<img src=\"https://img.invalid/a.png\" alt=\"Alt words here\" ";
         const std::string table = "<table width=\"600\" cellpadding=\"0\" cellspacing=\"0\"><tr><td>";
         return "<p id=\"c1\">Above the cells</p>" + table + img + "height=\"300\"></td></tr></table>"
                "<p id=\"c2\">Under the square of its height</p>" + table + img +
                "width=\"600\" style=\"display:block;width:100%;max-width:600px;height:auto\"></td></tr><tr><td "
                "id=\"c3\">Under the full-width box</td></tr></table>" + table.substr(0, table.size() - 1) +
                " style=\"font-size:0;line-height:0\">" + img + "width=\"600\" style=\"display:block;width:100%\">"
                "</td></tr></table><p id=\"c4\">Under the box of a cell of no font</p>" + table + img +
                "width=\"300\"></td></tr><tr><td id=\"c5\">Under the square of its width</td></tr></table>" +
                table + img + "width=\"200\" style=\"display:block\"></td></tr><tr><td id=\"c6\">Under the "
                "block square</td></tr></table>";
       }(),
       ""},
      // A loaded picture (100 x 50) of one side set takes the other from its own ratio, on its
      // line and in a cell: a CSS width wins over the width attribute, and an automatic height
      // over the height attribute; the size attributes' shape holds only until it loads.
      {"loaded pictures of one set side take the other from their own ratio",
       "body{margin:0;font:16px Arial} p{margin:0} td{padding:0}",
       [] {
         const std::string img = LoadedPngTag();
         return img + " style=\"width:50px\"><p id=\"c1\">Under a CSS width</p>" + img +
                " width=\"100\"><p id=\"c2\">Under a width attribute</p>" + img +
                " width=\"100\" height=\"300\" style=\"height:auto\"><p id=\"c3\">Under an automatic "
                "height</p>" + img + " width=\"300\" height=\"30\" style=\"width:60px\"><p id=\"c4\">Under a "
                "CSS width over both attributes</p>" + img + " height=\"300\" style=\"width:50px;height:auto\">"
                "<p id=\"c5\">Under a CSS width and automatic height</p><p>" + img +
                " width=\"300\" height=\"30\" style=\"width:60px\"> <span id=\"c6\">beside it</span></p>"
                "<table><tr><td>" + img + " style=\"width:50px\"> <span id=\"c7\">beside in a cell</span></td>"
                "</tr></table><table><tr><td>" + img + " width=\"100\" height=\"300\" style=\"height:auto\"> "
                "<span id=\"c8\">beside an automatic height</span></td></tr></table><p id=\"c9\">After the "
                "cells</p>";
       }()},
      // A percentage maximum is a share of the wrapper of a set width, also for a picture whose
      // width attribute is wider: a loaded one keeps its ratio, one that does not load in quirks
      // mode keeps the square of its width attribute.
      {"pictures wider than their wrapper shrink to its width",
       "body{margin:0;font:16px Arial} p{margin:0}",
       [] {
         const std::string img = LoadedPngTag();
         return "<p id=\"c1\">Above the wrappers</p><div style=\"width:120px\">" + img +
                " width=\"300\" style=\"max-width:100%;height:auto\"></div><p id=\"c2\">Under the shrunk "
                "picture</p><div style=\"width:120px\">" + img + " width=\"300\" height=\"300\" "
                "style=\"max-width:100%;height:auto\"></div><p id=\"c3\">Under the shrunk square</p>"
                "<div style=\"width:120px\"><img src=\"no-such-folder/wide.png\" width=\"300\" height=\"60\" "
                "style=\"max-width:100%;height:auto\"></div><p id=\"c4\">Under the broken one</p>";
       }(),
       ""},
      // The text after the bars keeps the font its paragraph takes from a rule of the sheet.
      {"sheet fonts of a line opened by empty bars",
       "body{margin:0;font:16px Arial} .t{font-size:17px;font-weight:bold;margin:0 0 6px}"
       ".i{font-size:20px;font-style:italic}"
       ".bar{display:inline-block;width:40px;height:8px;background:#61bd4f;border-radius:4px;margin-right:4px}",
       "<div style=\"width:400px\"><p id=\"c1\" class=\"t\"><span class=\"bar\"></span><span "
       "class=\"bar\"></span><br>Hire a removal company</p><p id=\"c2\">Next paragraph</p><p id=\"cl3\" "
       "class=\"i\"><span class=\"bar\"></span><br>Second title in italics</p></div>"},
      {"empty inline blocks of a width in quirks mode",
       "body{margin:0;font:16px Arial} p{margin:16px 0} .ind{display:inline-block;width:22px}",
       "<div id=\"c1\"><span class=\"ind\"></span>Indented by an empty box</div><p id=\"c2\"><span "
       "class=\"ind\"></span>Indented paragraph</p><table><tr><td id=\"c3\"><span class=\"ind\"></span>Indented "
       "cell</td></tr></table>",
       ""},
      // An automatic table shares its spare width in proportion to its columns' max-content widths,
      // which are their content's and the cells' own sides, nothing more: bordered link cells of a
      // rating scale were each 16 px wider, so the columns drifted right (+26 px at the tenth).
      {"a rating scale of bordered link cells",
       "body{margin:0;font:16px Arial} p{margin:16px 0} a{color:#333;text-decoration:none}",
       "<table width=\"100%\" cellpadding=\"0\" cellspacing=\"4\"><tr><td align=\"center\" style=\"border:1px "
       "solid #ddd;padding:6px 0\"><a href=\"#\" id=\"c1\" style=\"display:block\">0</a></td><td align=\"center\" "
       "style=\"border:1px solid #ddd;padding:6px 0\"><a href=\"#\" style=\"display:block\">1</a></td><td "
       "align=\"center\" style=\"border:1px solid #ddd;padding:6px 0\"><a href=\"#\" style=\"display:block\">2"
       "</a></td><td align=\"center\" style=\"border:1px solid #ddd;padding:6px 0\"><a href=\"#\" "
       "style=\"display:block\">3</a></td><td align=\"center\" style=\"border:1px solid #ddd;padding:6px 0\"><a "
       "href=\"#\" id=\"c2\" style=\"display:block\">Four</a></td><td align=\"center\" style=\"border:1px solid "
       "#ddd;padding:6px 0\"><a href=\"#\" style=\"display:block\">5</a></td><td align=\"center\" "
       "style=\"border:1px solid #ddd;padding:6px 0\"><a href=\"#\" id=\"c3\" style=\"display:block\">Six</a>"
       "</td><td align=\"center\" style=\"border:1px solid #ddd;padding:6px 0\"><a href=\"#\" "
       "style=\"display:block\">7</a></td><td align=\"center\"><a href=\"#\" id=\"c4\" "
       "style=\"display:block;border:1px solid #ddd;padding:6px 0\">Eight</a></td><td align=\"center\"><a href=\"#\" "
       "id=\"c5\" style=\"display:block;border:1px solid #ddd;padding:6px 0\">Nine</a></td><td align=\"center\" "
       "style=\"border:1px solid #ddd;padding:6px 0\"><a href=\"#\" id=\"c6\" style=\"display:block\">Ten</a>"
       "</td></tr></table><p id=\"c7\">After the scale</p>"},
      // An inline block that clips its overflow, alone on its line, stands on its bottom margin edge:
      // the line holds the strut's part below the baseline in a standards-mode document (4 px at
      // 16 px Arial, 6 px at 24 px), and none in quirks mode, whose lines have no strut.
      {"lone clipping inline blocks on the strut's baseline",
       "body{margin:0;font:16px Arial} p{margin:0}"
       ".k{display:inline-block;overflow:hidden;height:40px;width:100px;background:#eee}",
       "<div><div class=\"k\" id=\"c1\">Clip one</div></div><p id=\"c2\">After the first</p>"
       "<div style=\"font-size:24px\"><div class=\"k\" id=\"c3\" style=\"font-size:16px\">Clip two</div></div>"
       "<p id=\"c4\">After the second</p><table><tr><td><div class=\"k\">Clip in a cell</div></td></tr></table>"
       "<p id=\"c5\">After the cell</p><div><div class=\"k\" style=\"height:auto\">Clip of its line</div></div>"
       "<p id=\"c6\">After the line</p>"},
      {"lone clipping inline blocks in quirks mode",
       "body{margin:0;font:16px Arial} p{margin:0}"
       ".k{display:inline-block;overflow:hidden;height:40px;width:100px;background:#eee}",
       "<div><div class=\"k\">Clip one</div></div><p id=\"c1\">After the first</p>"
       "<div style=\"text-align:center\"><div class=\"k\">Clip centred</div></div><p id=\"c2\">After the centred</p>"
       "<div><div class=\"k\" style=\"height:auto\">Clip of its line</div></div><p id=\"c3\">After the line</p>",
       ""},
      // A cell of font-size 0 takes the font its text runs share, and only what they share: the bold
      // words first in a column's cell made the plain words after them bold too (+9 px a line).
      {"the shared font of the runs in a cell of font-size 0",
       "body{margin:0} table{border-spacing:0;font-family:Verdana,sans-serif} td{padding:0}"
       ".ls{text-align:center;font-size:0} .ls .column{width:100%;display:inline-block;vertical-align:middle}"
       ".ls .left{max-width:100px} .ls .right{max-width:480px} .ls .contents{font-size:13px;line-height:19px;"
       "text-align:left}",
       "<table style=\"width:580px\"><tr><td class=\"ls\"><div class=\"column left\"><table width=\"100%\"><tr><td "
       "style=\"padding:10px\">Thumb</td></tr></table></div><div class=\"column right\"><table width=\"100%\"><tr>"
       "<td class=\"contents\" id=\"c1\" style=\"padding:10px\"><b>Market Street 88</b> dropped from 1,690 to "
       "<b id=\"c2\">1,560</b><br><span id=\"c3\" style=\"color:#6b7280\">Listed 19 days ago</span></td></tr>"
       "</table></div></td></tr></table>"},
      // Inline blocks of a set height keep it when their line becomes a row of cells: the line is
      // as tall as their margin boxes (two 40 px cards gave an 18 px line). A cell's border-box
      // height holds its paddings, as the line's cells do.
      {"set heights of inline blocks on their lines and border-box cells",
       "body{margin:0;font:16px Arial} p{margin:8px 0}"
       ".c{display:inline-block;height:40px;width:150px;background:#eee}"
       ".m{display:inline-block;height:30px;width:120px;padding:6px 4px;margin:5px 3px;background:#ddd}"
       ".b{display:inline-block;box-sizing:border-box;height:44px;width:160px;padding:8px;border:2px solid #999}",
       "<div style=\"width:600px\"><div class=\"c\" id=\"c1\">Card one</div><div class=\"c\">Card two</div></div>"
       "<p id=\"c2\">After the cards</p>"
       "<div style=\"width:600px;text-align:center\"><div class=\"c\" id=\"c3\">Centred one</div> "
       "<div class=\"c\">Centred two</div></div><p id=\"c4\">After the centred cards</p>"
       "<div style=\"width:600px\"><div class=\"m\" id=\"c5\">Spaced one</div><div class=\"m\">Spaced two</div></div>"
       "<p id=\"c6\">After the spaced cards</p>"
       "<div style=\"width:600px\"><div class=\"b\" id=\"c7\">Framed one</div><div class=\"b\">Framed two</div></div>"
       "<p id=\"c8\">After the framed cards</p>"
       "<div style=\"width:600px\"><div class=\"c\" style=\"height:60px\">Tall card</div><div class=\"c\" "
       "id=\"c9\">Short card</div></div><p id=\"c10\">After the uneven cards</p>"
       "<table style=\"border-collapse:collapse;width:300px\"><tr><td style=\"box-sizing:border-box;height:50px;"
       "padding:5px 0;vertical-align:top\">Cell one</td><td style=\"box-sizing:border-box;height:50px;"
       "padding:5px 0;vertical-align:top\">Cell two</td></tr></table><p id=\"c11\">After the cells</p>"},
      // A framed table's width is its border box: a 540 px table with a 10 px frame in a padded
      // cell of a 600 px table leaves that table 600 px wide and centred (it grew by the frame).
      {"frames inside a table's set width", "body{margin:0;font:16px Arial}",
       "<table width=\"100%\" cellpadding=\"0\" cellspacing=\"0\"><tr><td align=\"center\"><table cellspacing=\"0\" "
       "cellpadding=\"0\" width=\"600\"><tr><td><table width=\"100%\" cellpadding=\"0\" cellspacing=\"0\"><tr><td "
       "style=\"padding:28px 30px 8px\"><h1 id=\"c1\" style=\"margin:0;font-size:24px\">Your invoice</h1></td></tr>"
       "</table><table width=\"100%\" cellpadding=\"0\" cellspacing=\"0\"><tr><td style=\"padding:0 30px 16px\"><table "
       "cellpadding=\"0\" cellspacing=\"0\" width=\"540\" style=\"border:10px solid #ccc;font-size:13px\"><tr><td "
       "id=\"c2\" width=\"180\" style=\"padding:8px 10px\">Invoice number</td><td style=\"padding:8px 10px\">"
       "INV-88213</td></tr></table></td></tr></table></td></tr></table></td></tr></table>"},
      // Text that may not wrap is one piece of its cell's least width, and a table never gets
      // narrower than its least widths: it grows past the page and the cell beside moves with it.
      {"a nowrap line wider than the page beside a cell", "body{margin:0;font:16px Arial} p{margin:0}",
       [] {
         const std::string line = " this nowrap line is a very long line of text that runs on and on well past "
                                  "the width of the page for sure";
         return "<table><tr><td><p style=\"white-space:nowrap\">Alpha" + line + "</p></td><td id=\"c1\">Alpha "
                "beside</td></tr></table><table width=\"100%\"><tr><td><p style=\"white-space:nowrap\">Bravo" + line +
                "</p></td><td id=\"c2\">Bravo beside</td></tr></table><table><tr><td style=\"white-space:nowrap\">"
                "Charlie" + line.substr(0, 100) + "</td><td id=\"c3\">Charlie beside</td></tr></table><table><tr><td>"
                "<div style=\"white-space:nowrap\">Delta fits on its line</div><p>Delta second</p></td><td "
                "id=\"c4\">Delta beside</td></tr></table><p id=\"c5\">After the tables</p>";
       }()},
      // A cell's left and right borders each take their own width in its column: one of 10 px and
      // 2 px is 12 px wider than its text, not 20 (the next column stood 8 to 14 px right).
      {"cells of mixed side borders", "body{margin:0;font:16px Arial} .b{border-collapse:collapse}",
       "<table class=\"b\"><tr><td style=\"border-left:10px solid #000;border-right:2px solid #000\">Alpha one</td>"
       "<td id=\"c1\">Alpha two</td></tr></table><table class=\"b\"><tr><td style=\"border-left:2px solid #000;"
       "border-right:10px solid #000\">Bravo one</td><td id=\"c2\">Bravo two</td></tr></table><table class=\"b\"><tr>"
       "<td style=\"border-left:10px solid #000\">Charlie one</td><td id=\"c3\" style=\"border-left:4px solid #000\">"
       "Charlie two</td><td id=\"c4\">Charlie three</td></tr></table><table cellspacing=\"0\"><tr><td "
       "style=\"border-left:10px solid #000;border-right:2px solid #000\">Delta one</td><td id=\"c5\">Delta two</td>"
       "</tr></table><table cellspacing=\"4\"><tr><td style=\"border-left:1px solid #000;border-right:9px solid "
       "#000\">Echo one</td><td id=\"c6\" style=\"border-left:5px solid #000\">Echo two</td></tr></table><table "
       "class=\"b\" style=\"border:6px solid #000\"><tr><td style=\"border-left:2px solid #000\">Hotel one</td><td "
       "id=\"c7\" style=\"border-left:3px solid #000\">Hotel two</td></tr></table>"},
      // A button's one cell that aligns right pushes the label to the right edge of a table filling
      // the width, inside the cell spacing and paddings (it stood at the left).
      {"right-aligned button cells of a full-width table", "body{margin:0;font:16px Arial} p{margin:0} "
       "a{background:#07f;color:#fff;padding:10px 20px;display:inline-block}",
       [] {
         const auto table = [](const std::string& ATable, const std::string& ACell, const std::string& AId) {
           return "<table width=\"100%\"" + ATable + "><tr><td" + ACell + "><a href=\"#\" id=\"" + AId + "\">Button " +
                  AId + "</a></td></tr></table><p>After " + AId + "</p>";
         };
         return table(" cellspacing=\"10\"", " align=\"right\" style=\"padding:5px\"", "c1") +
                table(" cellspacing=\"10\"", " align=\"right\"", "c2") + table("", " align=\"right\" style=\"padding:5px\"", "c3") +
                table(" cellspacing=\"10\"", " style=\"padding:5px;text-align:right\"", "c4") +
                table(" cellspacing=\"10\" cellpadding=\"5\"", " align=\"right\"", "c5") + table("", " align=\"right\"", "c6") +
                table(" cellspacing=\"10\"", " align=\"center\" style=\"padding:5px\"", "c7") +
                table(" cellspacing=\"10\"", " style=\"padding:5px\"", "c8");
       }()},
      // Outside quirks mode a table inherits a declared text-align (chromium resets only the
      // -webkit- values of align attributes and center); quirks mode resets it at every table.
      {"table cells under a declared alignment", "body{margin:0;font:16px Arial} p{margin:0} .c{text-align:center}",
       TableCellsUnderAlignment()},
      {"table cells under a declared alignment in limited-quirks mode",
       "body{margin:0;font:16px Arial} p{margin:0} .c{text-align:center}", TableCellsUnderAlignment(),
       "<!DOCTYPE html PUBLIC \"-//W3C//DTD XHTML 1.0 Transitional//EN\" "
       "\"http://www.w3.org/TR/xhtml1/DTD/xhtml1-transitional.dtd\">"},
      {"table cells under a declared alignment in quirks mode",
       "body{margin:0;font:16px Arial} p{margin:0} .c{text-align:center}", TableCellsUnderAlignment(), ""},
      // A block of the other direction in a cell starts its lines on its own side: the cell's own
      // start alignment is not handed down as a left one (they stood at the cell's left).
      {"right-to-left blocks in a cell", "body{margin:0;font:16px Arial}",
       [] {
         const std::string outer = "<table width=\"800\" cellpadding=\"0\" cellspacing=\"0\"><tr><td>";
         const std::string end = "</td></tr></table>";
         return outer + "<p id=\"c1\" dir=\"rtl\">Lone paragraph</p>" + end + outer +
                "<p id=\"c2\" dir=\"rtl\">First paragraph</p><p id=\"c3\">Then one from the left</p>" + end +
                outer + "<div id=\"c4\" dir=\"rtl\">A division</div><p>After it</p>" + end + outer +
                "<h3 id=\"c5\" dir=\"rtl\">A heading</h3>" + end + outer +
                "<p id=\"c6\" style=\"direction:rtl\">By its style</p>" + end + outer +
                "<p id=\"c7\" dir=\"rtl\">Above a table</p><table><tr><td>x</td><td>y</td></tr></table>" + end;
       }()},
      // A set width starts no formatting context: the box stays where the flow puts it and its
      // lines are shortened beside the float before them.
      {"text beside a float in a box of a set width", "body{font:16px Arial} .e{clear:both}",
       "<div style=\"width:400px\"><img align=\"left\" width=\"50\" height=\"50\" src=\"x\"><span id=\"c1\">"
       "Beside the picture</span></div><p class=\"e\">Below</p><div style=\"max-width:400px\"><img align=\"left\" "
       "width=\"50\" height=\"50\" src=\"x\"><span id=\"c2\">Beside it at most</span></div><p class=\"e\">Below</p>"
       "<div style=\"width:400px\"><img style=\"float:left\" width=\"50\" height=\"50\" src=\"x\"><span "
       "id=\"c3\">Beside a styled float</span></div><p class=\"e\">Below</p><div style=\"width:400px\"><img "
       "align=\"left\" width=\"50\" height=\"50\" src=\"x\"><p id=\"c4\">A paragraph beside it</p></div>"},
      // A percentage width of a box with no paint of its own is a share of its containing block,
      // and the blocks inside it are laid out in that share.
      {"blocks inside a plain box of a percentage width", "body{font:16px Arial} .w{width:50%} .r{text-align:right}",
       "<div style=\"width:50%\"><div id=\"c1\" class=\"r\">Right</div></div>"
       "<div style=\"width:50%\"><div id=\"c2\" style=\"text-align:center\">Centred</div></div>"
       "<div style=\"width:50%;margin:0 auto\"><div id=\"c3\" class=\"r\">Right in a centred box</div></div>"
       "<div style=\"max-width:50%\"><div id=\"c4\" class=\"r\">Right at most</div></div>"
       "<div class=\"w\"><p id=\"c5\" class=\"r\">By a class</p></div>"
       "<div style=\"width:50%\"><div style=\"width:50%\"><div id=\"c6\" class=\"r\">Nested</div></div></div>"
       "<div style=\"width:50%\"><p id=\"c7\">A long paragraph that has to wrap inside the wrapper at half "
       "the width of the page, so its lines break much earlier than the page would.</p><p id=\"c8\">After "
       "it</p></div><div style=\"width:50%;max-width:300px\"><div id=\"c9\" class=\"r\">Capped</div></div>"
       "<table width=\"100%\"><tr><td><div style=\"width:50%\"><div id=\"c10\" class=\"r\">In a cell</div>"
       "</div></td></tr></table><div style=\"min-width:60%;width:50%\"><div id=\"c11\" class=\"r\">"
       "Least</div></div>"},
      // Percentage paddings are of the containing block, which the body's margins narrow.
      {"percentage paddings of boxes in the body", "body{font:16px Arial} .r{text-align:right}",
       "<div style=\"padding:0 30%\"><div id=\"c1\" class=\"r\">Padded</div></div>"
       "<div style=\"padding:0 30%;background:#eee\"><div id=\"c2\" class=\"r\">Padded and filled</div></div>"
       "<p id=\"c3\" style=\"padding-left:40%\">From the left</p><p id=\"c4\" class=\"r\" "
       "style=\"padding-right:40%\">From the right</p>"},
      // Text that may not wrap inside moves whole to the next line when it does not fit the rest of
      // this one, from the wrapping space before it (it overflowed the line, and the lines below rose).
      {"text that may not wrap moving to the next line",
       "body{margin:0;font:16px Arial} p{margin:0 0 10px;width:260px} .n{white-space:nowrap}",
       "<p>Call us on <span id=\"c1\" class=\"n\">+49 30 1234 5678 at once</span> or write to us.</p>"
       "<p id=\"c2\">Your order <a id=\"c3\" href=\"#\" class=\"n\">number 123-456-789</a> was shipped by "
       "<b id=\"c4\" class=\"n\">DHL Express Worldwide</b> today.</p><p id=\"c5\">Below them</p>"},
      // A word with soft hyphens is as narrow as its widest piece with the hyphen shown after it: a
      // cell of such a word leaves the rest of the row to its neighbour (it took the whole word).
      {"cells narrowed to the pieces of a soft-hyphenated word",
       "body{margin:0;font:16px Arial} td{vertical-align:top}",
       "<table cellpadding=\"0\" cellspacing=\"0\" width=\"300\"><tr><td>Kunden&shy;service&shy;zentrum"
       "</td><td id=\"c1\" width=\"100%\">Lorem ipsum dolor sit amet consectetur adipiscing elit sed do eiusmod "
       "tempor.</td></tr></table><p id=\"c2\">After the table</p>"},
      // Relative offsets of inline boxes move their text (and an inline block's) after the line is
      // laid out, in em of the box's own font as in px, sideways as up and down; the words after
      // them and the lines below stay where they were.
      {"relative offsets of inline boxes",
       "body{margin:0;font:16px Arial} p{margin:0 0 10px}",
       "<p id=\"c1\">Before <span id=\"c2\" style=\"position:relative;top:-.5em\">half em up</span> after</p>"
       "<p>Shifted <span id=\"c3\" style=\"position:relative;left:20px\">twenty right</span> <b id=\"c4\">"
       "then</b> on</p><p>Both <span id=\"c5\" style=\"position:relative;left:2em;top:1em\">em ways</span></p>"
       "<p>Back <span id=\"c6\" style=\"position:relative;right:15px\">fifteen left</span></p>"
       "<p>Raised <span id=\"c7\" style=\"position:relative;bottom:.5em;font-size:20px\">by its own em</span></p>"
       "<p>One <span style=\"position:relative;left:10px\"><span id=\"c8\" style=\"position:relative;left:10px\">"
       "twice</span></span></p><p>Pill <span id=\"c9\" style=\"display:inline-block;position:relative;left:30px;"
       "top:5px;padding:4px\">inline block</span> tail</p><p>Lift <span id=\"c10\" style=\"display:inline-block;"
       "position:relative;top:-1em\">by an em</span></p><div id=\"c11\" style=\"position:relative;left:1em;"
       "top:1em\">A block moved in em</div><p id=\"c12\">Below them all</p>"},
      // In quirks mode a picture that will not load, of one set side and the other automatic, is a
      // square of that side, whatever shape its size attributes give: alone in a box, as a block,
      // beside text, of a CSS width, of its height alone, with alternative text, alone in a cell.
      {"quirks-mode broken pictures of one set side", "body{margin:0;font:16px Arial} p{margin:0}",
       "<p id=\"c1\">Start</p><div><img src=\"https://img.invalid/a.png\" width=\"180\" height=\"90\" "
       "style=\"height:auto\" alt=\"\"></div><p id=\"c2\">After the first</p><div><img "
       "src=\"https://img.invalid/b.png\" width=\"180\" height=\"90\" style=\"height:auto;display:block\" "
       "alt=\"\"></div><p id=\"c3\">After the block</p><div><img src=\"https://img.invalid/c.png\" width=\"180\" "
       "height=\"90\" style=\"height:auto\" alt=\"\"><span id=\"c4\">Beside it</span></div><p id=\"c5\">After "
       "the line</p><div><img src=\"https://img.invalid/d.png\" style=\"width:150px;height:auto\" alt=\"\"></div>"
       "<p id=\"c6\">After the CSS width</p><div><img src=\"https://img.invalid/e.png\" height=\"70\" "
       "alt=\"\"></div><p id=\"c7\">After the height</p><div><img src=\"https://img.invalid/f.png\" "
       "width=\"120\" alt=\"Logo\"></div><p id=\"c8\">After the alternative text</p><table cellpadding=\"0\" "
       "cellspacing=\"0\"><tr><td><img src=\"https://img.invalid/g.png\" width=\"160\" height=\"80\" "
       "style=\"height:auto;display:block\" alt=\"\"></td></tr></table><p id=\"c9\">After the cell</p>",
       ""},
      // An inline block of text beside a picture (a logo and its name) stands on the picture's line,
      // a space after it, on the line's baseline: it neither starts a line of its own nor makes the
      // two a row of columns.
      {"inline block of text beside a picture", "body{margin:0;font:16px Arial}",
       "<div><img src=\"https://img.invalid/a.png\" width=\"40\" height=\"40\" alt=\"\" "
       "style=\"display:inline-block\"> <span id=\"c1\" style=\"display:inline-block\">Beside a box</span></div>"
       "<div><img src=\"https://img.invalid/b.png\" width=\"40\" height=\"40\" alt=\"\"> <span id=\"c2\" "
       "style=\"display:inline-block\">Beside a picture</span></div><div><img src=\"https://img.invalid/c.png\" "
       "width=\"40\" height=\"40\" alt=\"\" style=\"display:inline-block\"> <span id=\"c3\" "
       "style=\"display:inline-block;padding-left:10px\">Padded name</span></div><table style=\"width:520px;"
       "border-spacing:0\"><tr><td style=\"padding:0 0 24px\"><img src=\"https://img.invalid/d.png\" width=\"40\" "
       "height=\"40\" alt=\"\" style=\"display:inline-block;vertical-align:middle\"> <span id=\"c4\" "
       "style=\"display:inline-block;vertical-align:middle;padding-left:10px;font-weight:600\">Store name</span>"
       "</td></tr></table><p id=\"c5\">After them</p>"},
      // An inline block of text inside an inline element (a span, a link) is on the line of the text
      // beside that element, not on a line of its own.
      {"inline block of text inside an inline element", "body{margin:0;font:16px Arial} p{margin:0 0 10px}",
       "<p>Words <span><span id=\"c1\" style=\"display:inline-block\">in a span</span></span> after</p>"
       "<p>Link <a href=\"#\"><span id=\"c2\" style=\"display:inline-block;padding:0 6px\">in a link</span></a> "
       "after</p><p>Moved <span style=\"position:relative;left:10px\"><span id=\"c3\" "
       "style=\"display:inline-block\">in a moved span</span></span> after</p><p>Deep <b><span><span id=\"c4\" "
       "style=\"display:inline-block\">two levels in</span></span></b> after</p><p id=\"c5\">Below them</p>"},
      // A CSS text-align centres a cell's lines, not the tables among its blocks: only an align
      // attribute (or one inherited through a wrapper) moves them. They stood 300 px right.
      {"tables among blocks of a centred cell", "body{margin:0;font:16px Arial} .l{text-align:left}",
       [] {
         const auto table = [](const std::string& AId) {
           return "<table width=\"200\"><tr><td class=\"l\" id=\"" + AId + "\">Table " + AId + "</td></tr></table>";
         };
         const std::string outer = "<table width=\"800\" cellpadding=\"0\" cellspacing=\"0\"><tr>";
         return outer + "<th>" + table("c1") + "<p id=\"c2\">After the header's table</p></th></tr></table>" +
                outer + "<td style=\"text-align:center\">" + table("c3") + "<p>After a table</p></td></tr></table>" +
                outer + "<td style=\"text-align:center\"><div>" + table("c4") + "</div><p>After a div</p></td>" +
                "</tr></table><div style=\"text-align:center\">" + table("c5") + "<p>After a page table</p></div>" +
                outer + "<td style=\"text-align:center\"><table width=\"200\"><tr><td class=\"l\" id=\"c6\">" +
                "Two</td><td>cells</td></tr></table><p>After two cells</p></td></tr></table>" +
                outer + "<td align=\"center\">" + table("c7") + "<p>After an aligned one</p></td></tr></table>" +
                "<div align=\"center\"><div style=\"width:600px\">" + table("c8") + "</div></div>";
       }()},
      // Family names match without regard to case: lines and cells of "arial" take Arial's normal
      // line (15 px at 13 px), not 1.2 em; eight of each add up the 0.6 px a line was off.
      {"family names of any case take the face's normal line", "body{margin:0;font-size:13px} p{margin:0}",
       [] {
         std::string body;
         int id = 1;
         for (const char* family : {"arial", "arial,helvetica,sans-serif", "ARIAL"}) {
           body += "<table cellpadding=\"0\" cellspacing=\"0\" style=\"font-family:" + std::string(family) + "\">";
           for (int k = 0; k < 8; ++k)
             body += "<tr><td style=\"padding:8px 10px;border-bottom:1px solid #ccc\">Row " + std::to_string(k) +
                     "</td></tr>";
           body += "</table><div style=\"font-family:" + std::string(family) + "\">";
           for (int k = 0; k < 8; ++k) body += "<div>Line " + std::to_string(k) + "</div>";
           body += "</div><p id=\"c" + std::to_string(id) + "\">After " + std::to_string(id) + "</p>";
           ++id;
         }
         return body;
       }()},
      // Breaks before two tables floated to either side are lines above them: the floats of a
      // column pair (one of two columns) stand one line, or two, below the cell's top.
      {"breaks before a pair of floated column tables", "body{margin:0} td{font:16px Arial} p{margin:0}",
       [] {
         std::string body;
         for (int n = 1; n <= 2; ++n) {
           const std::string k = std::to_string(n), word = n == 1 ? "First" : "Second";
           std::string breaks;
           for (int b = 0; b < n; ++b) breaks += "\n<br>\n";
           body += "<table width=\"600\" cellpadding=\"0\" cellspacing=\"0\"><tr><td>" + breaks +
                   "<table cellpadding=\"0\" cellspacing=\"0\" width=\"49%\" align=\"left\"><tr><td>1</td><td id=\"cf" +
                   k + "\">" + word + " left column</td></tr></table><table cellpadding=\"0\" cellspacing=\"0\" "
                   "width=\"49%\" align=\"right\"><tr><td id=\"cr" + k + "\" style=\"padding-left:20px\">" + word +
                   " right column<br>second line</td></tr></table></td></tr></table><p id=\"c" + k + "\">" + word +
                   " pair ends</p>";
         }
         return body;
       }()},
      // A floated item stands in its list's content box with its marker hanging left of it, its
      // width its own; the items after it start beside it (their tops are another matter).
      {"a floated list item in its list's content box", "body{margin:8px;font:16px Arial}",
       "<ul><li id=\"cl1\" style=\"float:left;width:100px\">Floated item that wraps over lines</li>"
       "<li id=\"cl2\">Plain item after the float</li></ul>"},
      // The html box stands in the viewport with its own margins and width, and the body's box
      // in the html's content box.
      {"an html box centred by its largest width", "html{max-width:400px;margin:auto;border:1px solid} "
       "body{margin:10px;font:16px Arial} p{margin:0}",
       "<p id=\"c1\">A page whose html box is narrower than the window stands in its middle</p>"},
      {"a body's share of the html box's width", "html{width:50%;margin-left:30px} body{width:50%;margin-left:auto;"
       "font:16px Arial} p{margin:0}",
       "<p id=\"c1\">A quarter of the page right of the middle of its half</p>"},
      // The body is a block box in the viewport: its set width holds without auto margins (the
      // right margin takes the rest), border-box sizing counts its border and padding, and auto
      // margins place its border box, in standards and quirks mode.
      {"the body's set width", "body{width:300px;font:16px Arial} p{margin:0}",
       "<p id=\"c1\">A body of a set width wraps its lines in that width and not in the page's</p>"},
      {"the body's border-box width", "body{width:300px;box-sizing:border-box;padding:20px;border:5px solid;"
       "font:16px Arial} p{margin:0}",
       "<p id=\"c1\">A border-box body holds its border and padding in its width of three hundred</p>"},
      {"a limited body centred by its border box", "body{max-width:300px;padding:10px;margin:20px auto;"
       "border:4px solid;font:16px Arial} p{margin:0}",
       "<p id=\"c1\">A body of a largest width with auto margins stands in the middle by its border</p>"},
      {"a body pushed right by its auto margin, quirks mode", "body{width:50%;margin-left:auto;font:16px Arial}",
       "<p id=\"c1\">Half of the page on its right side</p>", ""},
      // A picture that does not load shows its alternative text in a box that wraps within its
      // cell: five "social icon" pictures squeezed into a narrow row take two lines each, as does a
      // lone one in a cell of a set width, in limited-quirks and in standards mode.
      {"alternative text wrapping in narrow cells, limited-quirks mode", kAltInNarrowCellsHead, AltInNarrowCells(),
       "<!DOCTYPE html PUBLIC \"-//W3C//DTD XHTML 1.0 Transitional//EN\" "
       "\"http://www.w3.org/TR/xhtml1/DTD/xhtml1-transitional.dtd\">"},
      {"alternative text wrapping in narrow cells, standards mode", kAltInNarrowCellsHead, AltInNarrowCells()},
      // Roboto's rounded ascent and descent (hhea 1900 / 500 of 2048) place its half leading: a span
      // of another face on a set line height keeps the line 20 px, and Roboto's normal line is
      // 15 px at 13 px. Eight lines of each add up what one line was off.
      {"Roboto's own metrics under spans of other faces", "body{margin:0} p{margin:0} ol{margin:0}",
       [] {
         std::string body = "<div style=\"font-family:-apple-system,'Segoe UI',Roboto,sans-serif;font-size:14px;"
                            "line-height:20px\"><ol>";
         for (const char* span : {"<span style=\"font-family:monospace\">it-stoerung@</span>",
                                  "<span style=\"font-family:Arial\">Arial</span>", "<code>pg_dump</code>"})
           for (int k = 0; k < 3; ++k) body += std::string("<li>Step ") + span + " done</li>";
         body += "</ol></div><p id=\"c1\">After the list</p><div style=\"font:13px Roboto\">";
         for (int k = 0; k < 8; ++k) body += "<div>Line " + std::to_string(k) + "</div>";
         return body + "</div><p id=\"c2\">After the lines</p>";
       }()},
      // The one cell of a full-width table of min-width 100 %, of a percentage width of its own and
      // side paddings, fills the table with its paddings inside: its lines are the table less them.
      {"percentage cells of a table of a least width", "body{margin:0;font:15px Arial}",
       [] {
         std::string body;
         int id = 1;
         for (const char* cell : {"width:100%", "width:50%"}) {
           const std::string n = std::to_string(id++);
           body += "<table cellspacing=\"0\" cellpadding=\"0\" width=\"600\"><tr><td><table width=\"100%\" "
                   "cellspacing=\"0\" cellpadding=\"0\" style=\"min-width:100%\"><tr><td style=\"" + std::string(cell) +
                   ";padding:4px 30px 16px\"><div id=\"c" + n + "\">Letter " + n + ". Thank you for flying with us. "
                   "Please find the details of your invoice below. A copy can be downloaded from <i id=\"c" +
                   std::to_string(id) + "\">Manage booking " + std::to_string(id) + "</i>.</div></td></tr></table></td></tr></table>";
           ++id;
         }
         return body;
       }()},
      // An inline-level table alone in a block stands where the text-align of the nearest block
      // that sets one puts it, as any atomic inline would, whatever its number of rows.
      {"inline tables alone in a block", "body{margin:0;font:16px Arial}",
       [] {
         const std::string table = "<table style=\"display:inline-table\" cellpadding=\"0\" cellspacing=\"0\">";
         return "<div style=\"text-align:center\">" + table + "<tr><td id=\"c1\">Centred alone, the wider row</td></tr>"
                "<tr><td>Lower</td></tr></table></div><div style=\"text-align:right\"><section>" + table +
                "<tr><td id=\"cl3\">Right of a section</td></tr></table></section></div><table width=\"500\" "
                "cellpadding=\"0\" cellspacing=\"0\"><tr><td style=\"text-align:center\">" + table +
                "<tr><td id=\"cl4\">Centred in a cell</td></tr></table></td></tr></table><div style=\"text-align:"
                "center\"><table style=\"display:inline-block\" cellpadding=\"0\" cellspacing=\"0\"><tr><td "
                "id=\"cl5\">An inline-block table</td></tr></table></div>";
       }()},
      // A full-width one-cell table of a declared cell spacing inside another table's cell keeps
      // that spacing round its cell (a logo in a spaced table stood 18 px too high, and all below it).
      {"cell spacing of a full-width one-cell table in a cell",
       "body{margin:0;font:16px Georgia} p{margin:0} img{border:0;height:auto} table,td{border-collapse:collapse}",
       [] {
         std::string body;
         int id = 1;
         for (const char* cell : {" align=\"center\"", ""}) {
           body += "<table width=\"100%\" cellpadding=\"0\" cellspacing=\"0\"><tr><td" + std::string(cell) +
                   "><table width=\"570\" style=\"border-collapse:separate;border-spacing:18px;width:100%;"
                   "max-width:570px\" border=\"0\" cellpadding=\"0\" cellspacing=\"18\"><tr><td valign=\"top\" "
                   "align=\"center\"><img width=\"200\" height=\"60\" alt=\"The Reading Room\" style=\"display:block;"
                   "width:100%;max-width:200px\" src=\"https://img.invalid/wordmark.png\"></td></tr></table></td></tr>"
                   "</table><p id=\"c" + std::to_string(id) + "\">Under logo " + std::to_string(id) + "</p>";
           ++id;
         }
         return body;
       }()},
      // A padded table of several rows with a table in its first cell is laid out as a box holding
      // its paddings and frame inside its width: the rows add them no second time (set width, and
      // centred under a maximum with a frame).
      {"paddings of a table of several rows laid out as a box", "body{margin:0;font:16px Arial} p{margin:0}",
       "<table width=\"600\" cellpadding=\"0\" cellspacing=\"0\" style=\"padding:0 20px;border-collapse:separate\"><tr>"
       "<td><table width=\"100%\" cellpadding=\"0\" cellspacing=\"0\"><tr><td><p id=\"c1\">Dear Camille, first cell</p>"
       "</td></tr></table></td></tr><tr><td><p id=\"c2\">The first fresh cheeses are here, and the goats have been "
       "out on the hills since the first warm days of March, so the milk is rich</p></td></tr></table><p id=\"c3\">"
       "Under the set-width table</p><table width=\"100%\" cellpadding=\"0\" cellspacing=\"0\" style=\"max-width:590px;"
       "margin:0 auto;padding:10px 30px;border:4px solid #ccc;border-collapse:separate\"><tr><td><table "
       "width=\"100%\" cellpadding=\"0\" cellspacing=\"0\"><tr><td><p id=\"c4\">Every year we keep a share</p></td>"
       "</tr></table></td></tr><tr><td><p id=\"c5\">Ten per cent off for members who order before the end of the "
       "month, on every cheese and every jar of honey from the farm shop</p></td></tr></table><p id=\"c6\">Under "
       "the centred table</p>"},
      // A lone picture in a padded one-cell table fills a 200 px column with those paddings once
      // (they are the column's padding, not also its content's), and a one-cell table's cell of a
      // set width asks that width of the column round it as its preferred width, not as its least.
      {"wrapper tables of pictures and cells of a set width in columns",
       "body{margin:0;font:14px Arial} p{margin:0} a{font-size:19px}",
       [] {
         const std::string text =
             " are excited you are here! Learn more about the company and activate your new account by "
             "clicking the link below";
         const auto beside = [&](const std::string& AId, const std::string& ACell, const std::string& AContent) {
           return "<table width=\"600\" cellpadding=\"0\" cellspacing=\"0\"><tr><td style=\"padding:20px 20px 0\"><p "
                  "id=\"" + AId + "\">" + AId + text + "</p></td><td valign=\"bottom\"><table width=\"100%\" "
                  "cellpadding=\"0\" cellspacing=\"0\"><tr><td width=\"220\"" + ACell + ">" + AContent +
                  "</td></tr></table></td></tr></table>";
         };
         return "<table width=\"600\" cellpadding=\"0\" cellspacing=\"0\"><tr><td width=\"200\" valign=\"top\"><table "
                "width=\"100%\" cellpadding=\"0\" cellspacing=\"0\"><tr><td style=\"padding:10px 12px 10px 24px\"><img "
                "alt=\"Checklist\" src=\"https://img.invalid/c.jpg\" width=\"164\" height=\"110\"></td></tr></table>"
                "</td><td width=\"400\" valign=\"top\"><table width=\"100%\" cellpadding=\"0\" cellspacing=\"0\"><tr><td "
                "style=\"padding:10px 24px 10px 12px\"><a id=\"c1\" href=\"#\">A month-end close checklist that "
                "actually gets used</a></td></tr></table></td></tr></table>" +
                beside("c2", "", "<span id=\"c3\">Short</span>") +
                beside("c4", " style=\"padding-right:20px\"",
                       "<img style=\"display:block\" src=\"https://img.invalid/phone.png\" width=\"174\" "
                       "height=\"294\" alt=\"phone\">");
       }()},
      // Tables are border-box by default; one that declares content-box puts its paddings and frame
      // outside its width: one cell, a padded right cell, a max-width, two columns and a table of
      // two rows laid out as a box.
      {"tables that declare content-box", "body{margin:0;font:16px Arial} p{margin:0}",
       [] {
         const std::string frame = "padding:0 20px;border:5px solid #ccc;border-collapse:separate;";
         const std::string open = "<table cellpadding=\"0\" cellspacing=\"0\" style=\"box-sizing:content-box;" + frame;
         return open + "margin:0 auto\" width=\"600\"><tr><td><p id=\"c1\">Alpha centred content box</p></td></tr>"
                "</table><table width=\"600\" cellpadding=\"0\" cellspacing=\"0\" style=\"" + frame + "margin:0 auto\">"
                "<tr><td><p id=\"c2\">Bravo centred default box</p></td></tr></table>" + open +
                "width:100%;max-width:500px;margin:0 auto\"><tr><td><p id=\"c3\">Charlie max width</p></td></tr>"
                "</table><table width=\"500\" cellpadding=\"8\" cellspacing=\"0\" style=\"box-sizing:content-box;" +
                frame + "margin:0 auto\"><tr><td align=\"right\"><p id=\"c4\">Delta padded right cell</p></td></tr>"
                "</table>" + open + "margin:0 auto\" width=\"500\"><tr><td width=\"50%\"><p id=\"c5\">Echo left "
                "half</p></td><td width=\"50%\"><p id=\"c6\">Foxtrot right half</p></td></tr></table>" + open +
                "\" width=\"600\"><tr><td><table width=\"100%\" cellpadding=\"0\" cellspacing=\"0\"><tr><td><p "
                "id=\"c7\">Golf first cell</p></td></tr></table></td></tr><tr><td><p id=\"c8\" style=\"text-align:"
                "right\">Hotel second row</p></td></tr></table>";
       }()},
      // Outside quirks mode a table inherits the text alignment, so a header cell's default centring
      // reaches the cells of a table inside it; an alignment of the inner cell or the header cell
      // still holds. Quirks mode resets it at the table.
      {"header cell centring inside a nested table", "body{margin:0;font:16px Arial} p{margin:0}",
       "<table width=\"600\"><tr><th><table width=\"100%\"><tr><td id=\"c1\">Alpha nested in th</td></tr></table></th>"
       "</tr></table><table width=\"600\"><tr><th><table width=\"100%\"><tr><td><p id=\"c2\">Bravo para nested</p>"
       "</td></tr></table></th></tr></table><table width=\"600\"><tr><th><table><tr><td id=\"c3\">Charlie auto "
       "nested</td></tr></table></th></tr></table><table width=\"600\"><tr><th><table width=\"100%\"><tr><td "
       "align=\"left\" id=\"c4\">Delta left cell</td></tr></table></th></tr></table><table width=\"600\"><tr><th "
       "style=\"text-align:left\"><table width=\"100%\"><tr><td id=\"c5\">Echo left th</td></tr></table></th></tr>"
       "</table><table width=\"600\"><tr><th><table width=\"100%\"><tr><th id=\"c6\">Foxtrot inner th</th></tr>"
       "</table></th></tr></table>"},
      {"header cell centring inside a nested table in quirks mode", "body{margin:0;font:16px Arial} p{margin:0}",
       "<table width=\"600\"><tr><th><table width=\"100%\"><tr><td id=\"c1\">Alpha nested in th</td></tr></table></th>"
       "</tr></table><table width=\"600\"><tr><th><table width=\"100%\"><tr><td><p id=\"c2\">Bravo para nested</p>"
       "</td></tr></table></th></tr></table>",
       ""},
      // A cell's max-width caps what it asks of a table of automatic width; in a table of a set
      // width the cell still fills its column. Layout tables and data tables (a border) alike.
      {"max-width of table cells", "body{margin:0;font:16px Arial} p{margin:0}",
       [] {
         const std::string text = " Lorem ipsum dolor sit amet consectetur adipiscing elit sed do eiusmod tempor "
                                  "incididunt ut labore et dolore magna aliqua ut enim ad minim veniam quis nostrud";
         const auto table = [&](const std::string& AAttrs, const std::string& AMax, const std::string& AId,
                                const std::string& AShort) {
           return "<table" + AAttrs + "><tr><td style=\"max-width:" + AMax + "\"><p id=\"" + AId + "\">" + AId + text +
                  "</p></td>" + (AShort.empty() ? "" : "<td id=\"" + AShort + "\">" + AShort + " short</td>") +
                  "</tr></table>";
         };
         const std::string layout = " cellpadding=\"0\" cellspacing=\"0\"";
         return table(layout, "300px", "c1", "") + table(" width=\"600\"" + layout, "300px", "c2", "") +
                table(layout, "200px", "c3", "c4") + table(" width=\"100%\"" + layout, "200px", "c5", "c6") +
                "<table width=\"100%\" border=\"1\"><tr><th>Head</th></tr><tr><td style=\"max-width:300px\"><p "
                "id=\"c7\">c7" + text + "</p></td></tr></table><table width=\"600\" border=\"1\"><tr><td "
                "style=\"max-width:300px\" id=\"c8\">c8" + text + "</td></tr></table>" +
                table(" border=\"1\"", "300px", "c9", "c10");
       }()},
      // A fixed table's columns of no width have no least width: they share what the declared
      // columns leave (490 px and two of none in 500 px are 490, 5 and 5), nothing when those fill
      // the table, and the table grows only for declared widths.
      {"fixed tables share what declared columns leave", "body{margin:0;font:16px Arial} p{margin:0} "
       "table{table-layout:fixed}",
       [] {
         const auto row = [](const std::string& ATable, const std::vector<std::pair<std::string, std::string>>& ACells) {
           std::string out = "<table width=\"" + ATable + "\" cellpadding=\"0\" cellspacing=\"0\"><tr>";
           for (const auto& [width, id] : ACells)
             out += "<td" + (width.empty() ? std::string() : " width=\"" + width + "\"") + "><p id=\"" + id + "\">" +
                    id + " text</p></td>";
           return out + "</tr></table>";
         };
         return row("500", {{"490", "c1"}, {"", "c2"}, {"", "c3"}}) + row("500", {{"300", "c4"}, {"200", "c5"}, {"", "c6"}}) +
                row("500", {{"300", "c7"}, {"300", "c8"}, {"", "c9"}}) + row("500", {{"", "c10"}, {"", "c11"}, {"", "c12"}}) +
                row("500", {{"100", "c13"}, {"", "c14"}, {"", "c15"}}) +
                "<table width=\"500\" cellpadding=\"4\" cellspacing=\"2\"><tr><td width=\"480\"><p id=\"c16\">c16 text</p>"
                "</td><td><p id=\"c17\">c17 text</p></td></tr></table>" +
                // Words wrap in such narrow columns; their lines are not what this row is about.
                row("500", {{"450", "cl1"}, {"", "cl2"}, {"", "cl3"}, {"", "cl4"}, {"", "cl5"}});
       }()},
      // A wrapper of a set width centred by auto margins, or pushed right, that leaves no box of
      // its own: its narrower children stand at its start side (its left, or its right when it
      // runs right to left), not centred in the page; children that centre themselves stay so.
      {"narrow children of a centred wrapper that leaves no box", "body{margin:0;font:16px Arial} p{margin:0}",
       "<div style=\"max-width:600px;margin:0 auto\"><div style=\"width:200px\"><p id=\"c1\">Alpha max width "
       "wrapper</p></div></div><div style=\"width:600px;margin:0 auto\"><div style=\"width:200px;margin:0 auto\"><p "
       "id=\"c2\">Bravo centred child</p></div></div><div style=\"width:600px;margin:0 auto\"><div "
       "style=\"width:200px\"><p id=\"c3\" style=\"text-align:center\">Charlie centred text</p></div></div><div "
       "style=\"width:600px;margin-left:auto\"><div style=\"width:200px\"><p id=\"c4\">Delta pushed right</p></div>"
       "</div><div style=\"width:600px;margin:0 auto\"><div style=\"max-width:300px\"><p id=\"c5\">Echo max width "
       "child</p></div><p id=\"c6\">Foxtrot full para</p></div><div style=\"width:600px;margin:0 auto\"><p "
       "id=\"c7\" style=\"width:250px\">Golf para of a width</p></div><div style=\"width:600px;margin:0 auto\" "
       "dir=\"rtl\"><p id=\"c8\" style=\"width:250px\">Hotel right to left</p></div><div dir=\"rtl\"><div "
       "style=\"width:600px;margin:0 auto\"><div style=\"width:200px\"><p id=\"c9\">India in a right-to-left "
       "page</p></div></div><div style=\"width:600px;margin:0 auto\" dir=\"ltr\"><div style=\"width:200px\"><p "
       "id=\"c10\">Juliet left to right</p></div></div></div>"},
      // A check box or radio button is a box of 13 px in its margins on the text's line, its bottom
      // edge on the baseline: a task list's items start after it and their lines grow by it.
      {"check boxes and radio buttons on the lines of a mail", "body{font:16px 'Times New Roman'}",
       "<ul><li><input type=\"checkbox\" disabled checked> <span id=\"c1\">Reproduce on macOS</span></li>"
       "<li><input type=\"checkbox\" disabled> <span id=\"c2\">Fix directory resolution</span></li>"
       "<li id=\"c3\">Plain item</li></ul><p><input type=radio name=r> <span id=\"c4\">Radio choice</span></p>"
       "<p id=\"c5\">Before <input type=\"checkbox\"> after</p><p style=\"font-size:30px\"><input "
       "type=\"checkbox\"> <span id=\"c6\">Big</span></p><p id=\"c7\">Last</p>"},
      // A floated picture of a set width and height that does not load keeps that box, its
      // alternative text inside, as an inline block does; a plain inline one, or a float of no set
      // height, is the line of that text.
      {"broken floated pictures keep their set box", "body{margin:0;font:15px Arial} p{margin:0}",
       [] {
         const char* pictures[] = {"width=\"120\" height=\"30\" align=\"left\"",
                                   "width=\"120\" height=\"30\" style=\"float:left\"",
                                   "width=\"120\" height=\"50\" align=\"right\" style=\"font-size:15px\"",
                                   "width=\"120\" height=\"30\"", "width=\"120\" align=\"left\""};
         std::string body;
         int id = 1;
         for (const char* picture : pictures) {
           body += "<table width=\"600\" cellpadding=\"0\" cellspacing=\"0\"><tr><td style=\"padding:0 24px 12px;"
                   "font-size:0\"><img alt=\"Ledger\" src=\"https://img.invalid/logo.png\" " + std::string(picture) +
                   "></td></tr></table><p id=\"c" + std::to_string(id) + "\">After picture " +
                   std::to_string(id) + "</p>";
           ++id;
         }
         return body;
       }()},
      // Captions, addresses, navigation boxes and heading groups are blocks of their own by default:
      // their paddings stood nowhere (a padded caption under a picture stood 10 px high), and an
      // address is set in italics.
      {"captions and other flow boxes are blocks", "body{margin:0;font:16px Arial} .c{padding:10px 0;margin:0}",
       "<figure class=\"kg-card\"><img src=\"https://x.invalid/chart.png\" alt=\"Chart\" width=\"600\" height=\"300\" "
       "style=\"display:block;width:100%;height:auto\"><figcaption id=\"c1\" class=\"c\" style=\"font-size:13px;"
       "line-height:1.5em;text-align:center\">Levels of the aquifers</figcaption></figure><p id=\"c2\">After the "
       "figure</p><div><figcaption id=\"c3\" class=\"c\">Caption in a div</figcaption></div><div><address id=\"c4\" "
       "class=\"c\">Hauptstrasse 5, Berlin</address></div><div><nav id=\"c5\" class=\"c\">Home and archive</nav></div>"
       "<div><hgroup id=\"c6\" class=\"c\">Grouped heading text</hgroup></div><p id=\"c7\">After them all</p>"},
      // A picture alone on its line in a table cell stands on the baseline of the cell's strut, whose
      // descent stays below it outside the quirks modes (the cell was as tall as the picture).
      {"lone pictures in a cell keep the strut's descent", "body{margin:0;font:16px Arial} p{margin:0}",
       [] {
         std::string body;
         int id = 1;
         for (const char* picture : {"width=\"50\" height=\"50\"", "width=\"64\" height=\"64\" alt=\"\"",
                                     "width=\"50\" height=\"50\" alt=\"\" style=\"display:inline-block\"",
                                     "width=\"40\" height=\"40\" alt=\"\" class=\"big\""}) {
           body += "<table cellpadding=\"0\" cellspacing=\"0\"><tr><td" +
                   std::string(std::string(picture).find("big") != std::string::npos ? " style=\"font-size:24px\"" : "") +
                   "><img src=\"https://x.invalid/p" + std::to_string(id) + ".png\" " + picture +
                   "></td></tr></table><p id=\"c" + std::to_string(id) + "\">After picture " + std::to_string(id) +
                   "</p>";
           ++id;
         }
         return body;
       }()},
      // An unloaded inline-block icon with alternative text alone in a table cell stands on its
      // text's baseline, the cell's strut descent below it (the cell was only as tall as the icon).
      {"unloaded icons alone in a cell", "body{margin:0;font:13px Arial} p{margin:0}",
       [] {
         std::string body;
         int id = 1;
         for (const char* icon : {"alt=\"Facebook\"", "alt=\"Facebook\" style=\"display:inline-block;font-size:16px\"",
                                  "alt=\"X\""}) {
           body += "<table cellpadding=\"0\" cellspacing=\"0\"><tr><td><img src=\"https://x.invalid/i" +
                   std::to_string(id) + ".png\" width=\"24\" height=\"24\" style=\"display:inline-block\" " + icon +
                   "></td></tr></table><p id=\"c" + std::to_string(id) + "\">After icon " + std::to_string(id) +
                   "</p>";
           ++id;
         }
         return body;
       }()},
      // A lone picture in a cell beside a text cell keeps the strut's descent under it too, the text
      // cell's middle lower by half of it; a broken picture whose height follows the shape of its size
      // attributes keeps none, in a row, a one-cell table or a div.
      {"lone pictures in a row's cell and broken pictures of attribute shape",
       "body{margin:0;font:16px Arial} p{margin:0} .c{font-size:14px;line-height:21px}",
       [] {
         std::string body = "<div style=\"width:300px\">";
         int id = 1;
         for (const char* picture : {"width=\"50\" height=\"50\"", "width=\"64\" height=\"64\" alt=\"\" class=\"c\"",
                                     "width=\"50\" height=\"50\" style=\"line-height:30px\""}) {
           const std::string a = std::to_string(id++), b = std::to_string(id++);
           body += "<table cellpadding=\"0\" cellspacing=\"0\"><tr><td id=\"c" + a + "\">Beside " + a +
                   "</td><td><img src=\"https://x.invalid/r" + a + ".png\" " + picture + "></td></tr></table><p id=\"c" +
                   b + "\">Under row " + b + "</p>";
         }
         const std::string shape = "width=\"280\" height=\"180\" alt=\"\" style=\"width:100%;max-width:280px;height:auto\"";
         body += "<table class=\"c\" style=\"width:100%\"><tr><td><img src=\"https://x.invalid/s1.jpg\" " + shape +
                 "></td></tr><tr><td id=\"c7\">Row under the shape</td></tr></table><table class=\"c\" "
                 "style=\"width:100%\"><tr><td><img src=\"https://x.invalid/s2.jpg\" " + shape + "></td></tr></table>"
                 "<p id=\"c8\">Under the one-cell table</p><div class=\"c\"><img src=\"https://x.invalid/s3.jpg\" " +
                 shape + "></div><p id=\"c9\">Under the div</p></div>";
         return body;
       }()},
      // A fixed-layout table of two 50 % columns and a 1 px divider column between them (a picture
      // or a no-break space in it): the divider stays 1 px, the columns give up the half pixel over.
      {"divider column of a fixed table", "body{margin:0;font:14px Georgia} p{margin:0}",
       [] {
         std::string body;
         int id = 1;
         for (const char* divider : {"<img alt=\"\" width=\"1\" height=\"1\" src=\"https://x.invalid/s.gif\" "
                                     "style=\"display:block;width:1px\">",
                                     "&nbsp;"}) {
           const std::string a = std::to_string(id++), b = std::to_string(id++);
           const std::string text = " " + a + b + " in the greenhouse on Saturday; bring trays, we supply compost.";
           body += "<div style=\"width:580px\"><table style=\"table-layout:fixed\" width=\"100%\" cellpadding=\"0\" "
                   "cellspacing=\"0\"><tr><td style=\"width:50%\" valign=\"top\"><p id=\"c" + a +
                   "\" style=\"padding:0 10px 0 20px\">Left" + text + "</p></td><td style=\"width:1px;"
                   "line-height:1px;padding:0\" bgcolor=\"#999\">" + divider + "</td><td style=\"width:50%\" "
                   "valign=\"top\"><p id=\"c" + b + "\" style=\"padding:0 20px 0 10px\">Right" + text +
                   "</p></td></tr></table></div>";
         }
         return body;
       }()},
      // Percent and pixel columns of a fixed table that ask for all of it or more share it by their
      // percentages, and a column of no width gets none, its words overflowing to the right from its
      // left padding on.
      {"fixed percent columns over the table leave auto columns none",
       "body{margin:0;font:16px Arial} table{table-layout:fixed;width:500px;border-spacing:0} td{padding:0}",
       "<table><tr><td style=\"width:70%\">Seventy</td><td id=\"c1\" style=\"width:50%\">Fifty of it</td>"
       "<td id=\"c2\">Auto</td></tr></table>"
       "<table><tr><td style=\"width:80%\">Eighty</td><td id=\"c3\" style=\"width:150px\">Pixels</td>"
       "<td id=\"c4\">Again</td></tr></table>"
       "<table style=\"border-spacing:4px\"><tr><td style=\"width:60%\">Sixty</td><td id=\"c5\" "
       "style=\"width:60%\">Sixty more</td><td id=\"c6\">Spaced</td></tr></table>"
       "<table><tr><td style=\"width:100%\">Whole</td><td id=\"c7\" style=\"padding:0 6px\">Padded</td></tr></table>"},
      // Capitalize raises the first letter of each word and keeps the case of the rest (iPhone,
      // McDONALD'S); quotes, full stops and colons end a word, one apostrophe between letters does not.
      {"capitalized words keep their other letters", "body{margin:0;font:16px Arial} p{margin:0}",
       "<table width=\"600\" cellpadding=\"0\" cellspacing=\"0\"><tr><td align=\"center\" style=\"padding:20px\">"
       "<p id=\"c1\" style=\"font-size:18px;text-transform:capitalize\">iPhone and McDONALD'S weekend deals</p>"
       "<p id=\"c2\" style=\"text-transform:capitalize\">Our «QUOTED offers» for eBay USERS here</p><p id=\"c3\" "
       "style=\"text-transform:capitalize\">x@y.com, one.two:three and o'neil's WORDS</p><p id=\"c4\" "
       "style=\"text-transform:capitalize\">ÉCOLE élégante ÀPARIS</p></td></tr></table><p id=\"c5\" "
       "style=\"text-transform:capitalize\">LEFT side iPad MINI notes</p><div id=\"c6\" style=\"text-transform:"
       "capitalize;width:160px;font-size:14px\">SALE ends SOON for ALL our GREAT items</div>"},
      // Blocks narrower than their room in a right-to-left flow (of a wrapper's dir attribute or its
      // direction declaration) stand at the right, the left margin given up; a box whose own dir
      // attribute runs right to left in a left-to-right flow stays at the left.
      {"narrow blocks in a right-to-left flow", "body{margin:0;font:16px Arial} p{margin:0}",
       "<div dir=\"rtl\"><div id=\"c1\" style=\"width:200px\">Narrow block one</div><p id=\"c2\" "
       "style=\"width:300px;margin-left:50px\">Narrow paragraph two</p><table style=\"width:300px\"><tr><td "
       "id=\"c3\">Table cell three</td></tr></table><table width=\"400\"><tr><td id=\"c4\">Row four</td></tr><tr>"
       "<td id=\"c5\">Row five</td></tr></table><div style=\"width:400px\"><div id=\"c6\" style=\"width:200px\">"
       "Nested narrow six</div></div><table width=\"100%\"><tr><td><div id=\"c7\" style=\"width:300px\">Cell "
       "narrow seven</div></td></tr></table></div><div style=\"direction:rtl\"><div id=\"c8\" "
       "style=\"width:200px\">Declared rtl eight</div></div><div dir=\"rtl\" id=\"c9\" style=\"width:200px\">"
       "Own rtl nine</div>"},
      // A wrapper of a set width that leaves no box of its own, its direction other than its flow's:
      // the narrow blocks in it stand at its start side, inside it (they stood at the flow's edge).
      {"narrow blocks in a wrapper of the other direction", "body{margin:0;font:16px Arial} p{margin:0}",
       "<div dir=\"rtl\" style=\"width:600px\"><div id=\"c1\" style=\"width:200px\">Narrow in rtl wrapper</div>"
       "<table width=\"300\"><tr><td id=\"c2\">Table in rtl wrapper</td></tr></table><table width=\"300\"><tr><td "
       "id=\"c3\">Row one of rtl wrapper</td></tr><tr><td id=\"c4\">Row two of rtl wrapper</td></tr></table><div><div "
       "id=\"c5\" style=\"width:200px\">Deep in rtl wrapper</div></div><p id=\"c6\">Auto paragraph of rtl wrapper</p>"
       "</div><div style=\"direction:rtl;width:500px\"><p id=\"c7\" style=\"width:250px\">Declared rtl wrapper</p>"
       "</div><div dir=\"rtl\"><div dir=\"ltr\" style=\"width:600px\"><div id=\"c8\" style=\"width:200px\">Narrow in "
       "ltr wrapper</div></div></div><div dir=\"rtl\"><div dir=\"ltr\" style=\"width:600px\"><table width=\"300\"><tr>"
       "<td id=\"c9\">Table in ltr wrapper</td></tr></table></div></div><div dir=\"rtl\"><div style=\"direction:ltr;"
       "width:500px\"><p id=\"c10\" style=\"width:200px\">Declared ltr wrapper</p></div></div>"},
      // The digits of a marker are tabular figures: in a face whose own digits are proportional
      // (Caladea, which stands in for Cambria) an inside marker takes their advance ("1. " stood 3 px short).
      {"inside markers of tabular figures", "body{margin:0} ol{margin:0;padding:0;font:16px Cambria, Utopia, "
       "\"Liberation Serif\", serif;line-height:1.4} li{list-style-position:inside;margin-left:5px}",
       "<ol><li id=\"c1\">Pig alcatra do</li><li id=\"c2\">Ball tip beef</li><li id=\"c3\">Ut aliquip beef</li>"
       "<li id=\"c4\">Mollit cupim</li></ol><ol start=\"9\"><li id=\"c5\">Ninth item</li><li id=\"c6\">Tenth "
       "item</li><li id=\"c7\">Eleventh item</li></ol><ol style=\"font-weight:bold\"><li id=\"c8\">Bold first"
       "</li><li id=\"c9\">Bold second</li></ol>"},
      // Figures and the other sectioning boxes hold their blocks as a div does: a figure's default side
      // margins stood nowhere once it held more than one block.
      {"figures and sectioning boxes around blocks", "body{margin:0;font:18px Georgia}",
       "<figure><p id=\"c1\">Paragraph in a figure</p><figcaption id=\"c2\">Caption of it</figcaption></figure>"
       "<figure><div style=\"height:50px;background:#ccc\"></div><figcaption id=\"c3\">Caption under a box"
       "</figcaption></figure><figure style=\"margin:0 0 20px\"><p id=\"c4\">No side margins</p><figcaption "
       "id=\"c5\">Caption five</figcaption></figure><aside style=\"margin:0 30px\"><p id=\"c6\">Aside text"
       "</p><p id=\"c7\">Aside second</p></aside><footer style=\"margin-left:60px\"><p id=\"c8\">Footer line"
       "</p><p id=\"c9\">Footer second</p></footer><p id=\"c10\">After them</p>"},
      // Floats of a set width under 80 px are that wide, with their paddings and borders: the text
      // beside them and inside them took them for 80 px.
      {"narrow floats of a set width", "body{font:16px Arial} p{margin:0}",
       "<div style=\"float:left;width:50px;height:10px\"></div><p id=\"c1\">Beside an empty narrow float</p>"
       "<div style=\"clear:both\"></div><div style=\"float:left;width:40px;border:3px solid #c00\"></div><p "
       "id=\"c2\">Beside a framed narrow float</p><div style=\"clear:both\"></div><div style=\"float:left;"
       "width:60px\" id=\"c3\">Float text that wraps in it</div><p id=\"c4\">Beside a float of text</p><div "
       "style=\"clear:both\"></div><div style=\"float:left;width:50px;height:10px;padding:5px\"></div><p "
       "id=\"c5\">Beside a padded narrow float</p>"},
      // A floated picture met after some text of its line goes to the line's side, and the whole line
      // runs beside it (it stood in the line); one opening a div at the body's start stands below the
      // body's margin with the div's text (both stood 8 px high).
      {"floated pictures met in the middle of a line", "body{font:16px Arial}",
       "<div><img align=\"left\" width=\"60\" height=\"40\" src=\"x.png\" alt=\"\"><span id=\"c1\">Opening "
       "text beside the picture</span></div><p id=\"c2\">After the opening picture</p><div><span id=\"c3\">Text "
       "before</span> <img align=\"left\" width=\"60\" height=\"40\" src=\"x.png\" alt=\"\"> and after the "
       "floated picture that runs on for a while so that it wraps.</div><p id=\"c4\">After the left picture</p>"
       "<p><span id=\"c5\">Before a right picture</span> <img align=\"right\" width=\"60\" height=\"40\" "
       "src=\"x.png\" alt=\"\"> and after it, running on for long enough to wrap around it below.</p><p "
       "id=\"c6\">After the right picture</p>"},
      // Tables of several rows floated by their style alone (no width, no align attribute): they float
      // at their side and the paragraph after them runs beside them (it stood below them, or the right
      // table at the left).
      {"tables of several rows floated by their style", "body{font:16px Arial} p{margin:0}",
       "<table style=\"float:left\" cellpadding=\"4\"><tr><td id=\"c1\">Ordered row</td></tr><tr><td "
       "id=\"c2\">Shipped second row text</td></tr></table><p id=\"c3\">Paragraph beside the left table</p>"
       "<div style=\"clear:both\"></div><table style=\"float:right;margin-left:10px\" cellpadding=\"6\"><tr>"
       "<td id=\"c4\">Paid row</td></tr><tr><td id=\"c5\">Packed second row text</td></tr></table><p "
       "id=\"c6\">Paragraph beside the right table</p><div style=\"clear:both\"></div><table "
       "style=\"width:600px\"><tr><td><table style=\"float:right;margin-left:20px\"><tr><td id=\"c7\">In a "
       "cell</td></tr><tr><td id=\"c8\">Second row in a cell</td></tr></table><p id=\"c9\">Cell text beside "
       "it</p></td></tr></table>"},
      // Blocks that clear floats: the border edge meets the float's bottom with no gap, and a block
      // already below the floats collapses its margin with the one above (it stood 2 or 16 px low).
      {"blocks that clear floats", "body{font:16px Arial}",
       "<div style=\"float:left;width:100px;height:60px\"></div><div id=\"c1\">Beside the float</div><div "
       "style=\"clear:both\" id=\"c2\">Cleared div</div><div style=\"float:right;width:100px;height:50px\">"
       "</div><div style=\"clear:both\"></div><p id=\"c3\">After an empty clearing div</p><div "
       "style=\"float:left;width:60px;height:30px\"></div><p style=\"clear:left;margin-top:5px\" id=\"c4\">"
       "Cleared with a small margin</p><div style=\"float:left;width:50px;height:10px\"></div><p>Beside a "
       "short float</p><p style=\"clear:left\" id=\"c5\">Cleared below a short float</p>"},
      // A padded preformatted block, quotation or heading alone in a cell of a later row: its text
      // keeps the block's padding (the cell's lines started at the cell's edge, 12 px left and high).
      {"padded blocks alone in later rows' cells", "body{font:16px Arial} .b{padding:12px;margin:0;font-family:Arial;font-size:16px}",
       "<table width=\"600\" cellpadding=\"0\" cellspacing=\"0\"><tr><td id=\"c1\">Upper cell</td><td>Job</td>"
       "</tr><tr><td colspan=\"2\"><pre class=\"b\" style=\"background:#fafafa;white-space:pre-wrap\" id=\"c2\">"
       "Failures: one thing</pre></td></tr><tr><td colspan=\"2\"><blockquote class=\"b\" id=\"c3\">Quoted "
       "words</blockquote></td></tr><tr><td colspan=\"2\"><h3 class=\"b\" id=\"c4\">Heading words</h3></td>"
       "</tr><tr><td id=\"c5\">Last cell</td><td>End</td></tr></table>"},
      // Kept tabs at a line's start and in a quotation, at two font sizes: the text after them starts
      // at the next stop, eight spaces on (they advanced a fixed 12 px).
      {"kept tabs advance to the next stop", "body{font:16px Arial}",
       "<div id=\"c1\"><span style=\"white-space:pre\">\t</span>Tab at the start</div><blockquote><div "
       "id=\"c2\"><span style=\"white-space:pre\">\t</span>Tab in a quote</div></blockquote><div id=\"c3\">"
       "Words <span style=\"white-space:pre\">\t</span>then a tab</div><div style=\"font:13px Helvetica\" "
       "id=\"c4\"><span style=\"white-space:pre\">\t</span>Smaller tab</div>"},
      // Right-to-left ordered lists of letters and numerals: the marker stands at the line's start
      // on the right and its letters do not join the item's left-to-right words (they stood left of them).
      {"markers of right-to-left lists of letters", "body{margin:0;font:16px Arial} p{margin:0}",
       "<ol dir=\"rtl\" style=\"list-style-type:lower-roman\"><li id=\"c1\">Roman first line</li><li "
       "id=\"c2\">Roman second line</li></ol><ol dir=\"rtl\" style=\"list-style-type:upper-alpha\"><li "
       "id=\"c3\">Alpha item text</li><li><p id=\"c4\">Paragraph in an item</p></li></ol><ol dir=\"rtl\" "
       "start=\"9\"><li id=\"c5\">Decimal words</li><li id=\"c6\">Tenth item</li></ol>"},
      // Tables of several rows with margins from a class or their own style (at the body, in a cell
      // and floated): each margin counts once (the box made of such a table took them a second time).
      {"margins of a table of several rows", "body{margin:0;font:16px Arial} p{margin:0} .m{margin:20px 30px 15px 40px}",
       "<table class=\"m\"><tr><td id=\"c1\">Ordered</td></tr><tr><td id=\"c2\">Shipped</td></tr></table>"
       "<p id=\"c3\">Under the class table</p><table style=\"margin:20px 30px 15px 40px\"><tr><td id=\"c4\">Paid"
       "</td></tr><tr><td id=\"c5\">Packed</td></tr></table><p id=\"c6\">Under the styled table</p><table "
       "style=\"width:560px\"><tr><td><p id=\"c7\">Intro in a cell</p><table class=\"m\" style=\"width:100%;"
       "border-collapse:collapse\"><tr><td>&nbsp;</td></tr><tr><td id=\"c8\">Tracking</td></tr></table><p "
       "id=\"c9\">Under the inner table</p></td></tr></table><table class=\"m\" style=\"float:left\"><tr><td "
       "id=\"c10\">Returned</td></tr><tr><td>Refunded</td></tr></table>"},
      // A set or least height of a text block is its content box's: the paddings and borders lie
      // around it, unless the box sizes its border box (a block, a paragraph, a float, in a cell).
      // Lines longer than a set height overflow it: they show, and the next block keeps its place.
      {"set heights of text blocks with paddings", "body{margin:0;font:16px Arial} p{margin:0}",
       "<div style=\"height:40px;padding:5px\">Plain height</div><p id=\"c1\">After the plain height</p>"
       "<div style=\"height:40px;padding:5px;box-sizing:border-box\">Border box</div><p id=\"c2\">After the "
       "border box</p><div style=\"height:40px;padding:5px;border:3px solid #000\">Bordered</div><p id=\"c3\">"
       "After the bordered box</p><div style=\"min-height:40px;padding:5px\">Least height</div><p id=\"c4\">"
       "After the least height</p><div style=\"height:20px;padding:10px;background:#eee\"></div><p id=\"c5\">"
       "After the empty box</p><div style=\"float:left;width:100px;height:40px;padding:10px\">Floated</div><p "
       "style=\"clear:both\" id=\"c6\">After the float</p><table><tr><td><div style=\"height:40px;padding:5px\">"
       "In a cell</div><p id=\"c7\">After it in the cell</p></td></tr></table><div style=\"height:10px;"
       "padding:5px\" id=\"c8\">Lines taller than the set height</div><p id=\"c9\">After the overflow</p>"},
      // A button table in a padded wrapper cell inside a layout table's cell: the wrapper's paddings
      // stay around it, and the label's line holds the strut of the cell's 16 px font; in quirks
      // mode the line is the label's own.
      {"button in a wrapper cell of a layout cell", "body{margin:0;font:16px Arial} p{margin:0}", WrapperCellButtons()},
      // A greatest height caps a text block's content box (paddings around it); visible lines that
      // do not fit overflow it, clipped ones past it go, and a least height wins over it.
      {"greatest heights of text blocks with paddings", "body{margin:0;font:16px Arial} p{margin:0}",
       [] {
         const std::string words =
             "Words that wrap onto several lines of the capped box, words that wrap onto several "
             "lines of the capped box, words that wrap onto several lines of the capped box";
         return "<div style=\"max-height:10px;padding:5px\">One short line</div><p id=\"c1\">After the short cap</p>"
                "<div id=\"c2\" style=\"max-height:20px;padding:5px\">" + words + "</div><p id=\"c3\">After the "
                "overflowing cap</p><div style=\"max-height:30px;padding:6px;box-sizing:border-box\">" + words +
                "</div><p id=\"c4\">After the border box cap</p><div style=\"max-height:20px;padding:4px;"
                "overflow:hidden\">" + words + "</div><p id=\"c5\">After the clipped cap</p><div style=\"height:50px;"
                "max-height:30px;padding:5px\">Height over the cap</div><p id=\"c6\">After the capped height</p>"
                "<div style=\"min-height:60px;max-height:30px;padding:5px\">Least over greatest</div><p id=\"c7\">"
                "After the least height</p><table><tr><td><div style=\"max-height:10px;padding:5px\">In a cell</div>"
                "<p id=\"c8\">After it in the cell</p></td></tr></table>";
       }()},
      // The body's margin is no margin of a clipped box or table beside a float: their border
      // boxes meet the float's margin box.
      {"clipped boxes and tables beside floats in a body with its margin", "body{font:16px Arial} p{margin:0}",
       "<div style=\"float:left;width:200px;height:100px\">Float</div><div id=\"c1\" style=\"overflow:hidden\">"
       "Clipped beside the float</div><table style=\"width:300px\"><tr><td><div style=\"float:left;width:50px;"
       "height:20px\">x</div><span id=\"c2\">Table beside the float</span></td></tr></table>"
       "<div style=\"clear:both\"></div><div style=\"float:right;width:200px;height:60px\">Right</div>"
       "<div id=\"c3\" style=\"overflow:hidden;text-align:right\">Clipped before the right float</div>"
       "<div style=\"clear:both\"></div><div style=\"float:left;width:300px;height:100px\">Wide</div>"
       "<div id=\"c4\" style=\"overflow:hidden;width:600px\">Too wide, below the float</div>"
       "<div style=\"clear:both\"></div><div style=\"float:left;width:100px;height:50px\">Narrow</div>"
       "<div id=\"c5\" style=\"overflow:hidden;margin-left:150px\">Own margin past the float</div>"},
      // A box of a set width is no formatting context: the earlier float reaches into it, and its
      // own floats stand beside that one.
      {"floats in a box of a set width beside an earlier float", "body{margin:0;font:16px Arial} p{margin:0}",
       "<div style=\"float:left;width:200px;height:100px\">Float</div><div style=\"width:400px\"><div "
       "id=\"c1\" style=\"float:left;width:100px;height:50px\">Inner</div><span id=\"c2\">Beside both</span></div>"
       "<p id=\"c3\">After the box</p>"},
      {"button in a wrapper cell of a layout cell, quirks mode", "body{margin:0;font:16px Arial} p{margin:0}",
       WrapperCellButtons(), ""},
      // A class gives tables a padding: one of collapsed borders has none, one of separated borders
      // keeps it around its cell.
      {"padding of a collapsed table", "body{margin:0;font:16px Arial} p{margin:0} .section{padding:30px 40px}",
       "<div style=\"width:560px\"><table class=\"section\" style=\"width:100%;border-spacing:0;"
       "border-collapse:collapse\"><tr><td style=\"padding:40px 0\"><p id=\"c1\">Items in this shipment</p></td>"
       "</tr></table><p id=\"c2\">After the collapsed table</p><table class=\"section\" style=\"width:100%;"
       "border-spacing:0;border-collapse:collapse\"><tr><td style=\"padding:40px 0\"><h3 id=\"c5\" style=\"margin:0 0 "
       "25px;font-size:20px;font-weight:normal\">Heading in the collapsed table</h3></td></tr></table>"
       "<p id=\"c6\">After the heading</p>"
       "<table class=\"section\" style=\"width:100%;"
       "border-spacing:0\"><tr><td style=\"padding:40px 0\"><p id=\"c3\">Items of the separated table</p></td>"
       "</tr></table><p id=\"c4\">After the separated table</p></div>"},
      // Linked block pictures, each in an inline table of a right-aligned cell (a row of social
      // icons): the row is one line of pictures, so the text after it follows at once (it stood a
      // second row of copies lower).
      {"linked pictures of inline tables in a row", "body{margin:0;font:16px Arial} p{margin:0}",
       zef::test::html::InlineTableIconRow() + "<p id=\"c1\">After the icons</p>"},
      // A button cell of a set height in a top-aligned cell of a layout table: its label stands as
      // the button cell aligns it (middle by default, or bottom), not at the chrome's top.
      {"label in a button cell of a set height",
       "body{margin:0;font:16px Arial} p{margin:0} table,td{border-collapse:collapse}",
       [] {
         std::string body = "<div style=\"width:560px\">";
         int id = 1;
         for (const char* valign : {"", " valign=\"middle\"", " valign=\"bottom\""}) {
           const std::string l = std::to_string(id++), u = std::to_string(id++);
           body += "<table width=\"100%\" cellpadding=\"0\" cellspacing=\"0\"><tr><td><p>Text above " + l +
                   "</p></td></tr><tr><td valign=\"top\"><table "
                   "cellpadding=\"0\" border=\"0\" cellspacing=\"0\"><tr><td" + std::string(valign) +
                   " bgcolor=\"#8B3A2F\" align=\"center\" height=\"44\" style=\"font-size:15px;padding-left:18px;"
                   "padding-right:18px\"><a id=\"c" + l + "\" href=\"#\" style=\"color:#fff\">Browse picks " + l +
                   "</a></td></tr></table></td></tr></table><p id=\"c" + u + "\">Under button " + l + "</p>";
         }
         return body + "</div>";
       }()},
      // A price paragraph with a side margin in a cell beside a 100 % description cell: the margin
      // is part of what the cell asks, so the price ends at the table's edge (it ran 15 px over).
      {"side margins of a block in an automatic cell", "body{margin:0;font:16px Arial} p{margin:0}",
       [] {
         std::string body;
         int id = 1;
         for (const char* price : {"<p style=\"margin-left:15px;text-align:right\">",
                                   "<div style=\"margin-left:15px\">", "<p style=\"margin-right:15px\">"}) {
           const std::string d = std::to_string(id++), v = std::to_string(id++);
           const bool div = std::string(price).rfind("<div", 0) == 0;
           body += "<table style=\"width:560px\"><tr><td id=\"c" + d + "\" style=\"width:100%\">Item " + d +
                   "</td><td style=\"white-space:nowrap\">" + price + "<span id=\"c" + v + "\">Price " + v +
                   " $54.00</span>" + (div ? "</div>" : "</p>") + "</td></tr></table>";
         }
         return body;
       }()},
      // A 100x50 inline PNG, inline and as a block: the text after it moves by its loaded height.
      {"inline pictures load before layout", "body{margin:8px;font:16px Arial}",
       [] {
         const std::string img = LoadedPngTag();
         return "<p id=\"c1\">Before the pictures</p><div>" + img + "></div><p id=\"c2\">After the inline one</p>" +
                "<div>" + img + " style=\"display:block\"></div><p id=\"c3\">After the block one</p>";
       }()},
      // Loaded block pictures keep their vertical paddings, at page level and in a div.
      {"loaded block pictures keep their paddings", "body{margin:8px;font:16px Arial} p{margin:0}",
       "<p id=\"c1\">Before the pictures</p>" + LoadedPngTag() +
           " style=\"display:block;padding:10px 0\"><p id=\"c2\">After the padded one</p><div>" + LoadedPngTag() +
           " width=\"200\" height=\"80\" style=\"display:block;padding:5px 0 12px\"></div>"
           "<p id=\"c3\">After the sized one</p>"},
      // Local files that are not there are broken pictures: a block one is its alternative text's
      // line inside its paddings, an inline one that text on its line.
      {"missing local pictures are broken", "body{margin:8px;font:16px Arial}",
       "<p id=\"c1\">Before the pictures</p><img src=\"no-such-folder/missing.jpg\" alt=\"Missing picture\" "
       "style=\"display:block;padding:10px 0\"><p id=\"c2\">After the block one</p><div><img "
       "src=\"no-such-folder/gone.png\" alt=\"Gone\"></div><p id=\"c3\">After the inline one</p>"},
      // Builder buttons whose label is a box inside the inline-block link (a block span or div,
      // an inline-block span): its paddings, border and margins lie inside the link, on all four
      // sides, so they place the label and make the button as tall as chromium's.
      {"boxed labels inside inline-block links", "body{margin:0;font:16px Arial} p{margin:0}",
       [] {
         const std::string link = "<a href=\"#\" style=\"display:inline-block;background-color:#f7c948;color:#222;"
                                  "text-decoration:none;border-radius:4px;width:auto;max-width:100%;word-break:"
                                  "break-word;word-wrap:break-word;font-size:15px\">";
         return "<p id=\"c0\">Before the buttons</p><div align=\"center\">" + link +
                "<span id=\"c1\" style=\"display:block;padding:14px 36px;line-height:120%\">RESERVE YOUR SEAT"
                "</span></a></div><table width=\"100%\" cellpadding=\"0\" cellspacing=\"0\" border=\"0\"><tr>"
                "<td align=\"center\">" + link + "<span style=\"display:block;padding:10px 20px;line-height:120%\">"
                "<span id=\"c2\" style=\"font-size:14px;line-height:16.8px\">Book now</span></span></a></td></tr>"
                "</table><div align=\"left\">" + link + "<div id=\"c3\" style=\"padding:12px 24px\">Left block "
                "div</div></a></div><div align=\"center\">" + link + "<span id=\"c4\" style=\"display:block;"
                "padding:8px 30px 16px 10px;border:2px solid #333\">Framed label</span></a></div><div "
                "align=\"center\">" + link + "<span id=\"c5\" style=\"display:block;margin:6px 10px;padding:5px\">"
                "Spaced label</span></a></div><div align=\"center\">" + link + "<span id=\"c6\" style=\"display:"
                "inline-block;padding:14px 36px\">Inline-block label</span></a></div><p id=\"c7\">After the "
                "buttons</p>";
       }()},
      // Builder rows in a cell: sibling divs of a maximum width with auto margins, each centred at
      // that width, plain or holding table-cell columns; their lines once spread over the cell as
      // its text, and a row of columns first in the cell lost its cap and centring.
      {"rows of a maximum width with auto margins in a cell", "body{margin:0;font:16px Arial} p{margin:0}",
       [] {
         const std::string table = "<table width=\"100%\" cellpadding=\"0\" cellspacing=\"0\"><tr><td>\n";
         const std::string row = "<div style=\"max-width:600px;margin:0 auto\">";
         const auto col = [](int AWidth, int AId, const char* AText) {
           return "<div style=\"display:table-cell;width:" + std::to_string(AWidth) + "px\"><p id=\"c" +
                  std::to_string(AId) + "\">" + AText + "</p></div>";
         };
         return table + row + "<p id=\"c1\">Row one</p></div>\n" + row + "<p id=\"c2\">Row two</p></div>\n" +
                "<div style=\"max-width:70%;margin:0 auto\"><p id=\"c3\">Share row</p></div>\n</td></tr></table>" +
                table + row + col(300, 4, "Left half") + col(300, 5, "Right half") + "</div>\n" + row +
                col(200, 6, "First third") + col(200, 7, "Second third") + col(200, 8, "Last third") + "</div>\n" +
                row + "<p id=\"c9\">Row after the columns</p></div>\n" + row +
                "<p id=\"c10\" style=\"background:#036;color:#fff;padding:6px 12px\">Banded paragraph</p></div>\n"
                "</td></tr></table>";
       }()},
      // Tables of two cells deep in the wrappers of a full-width cell: a centred row of a maximum
      // width (set to that width by a media rule), a box of a set width at the start, and a
      // table-cell column of a full-width table whose maximum width is below the width it is given.
      // The tables were laid out alone across the whole cell, and the column's table was held to
      // the column's maximum width.
      {"tables of cells deep in sized wrappers of a full-width cell",
       "body{margin:0;font:16px Arial} p{margin:0} @media (min-width:620px){.row{width:600px !important}"
       ".col{width:600px !important}}",
       [] {
         const auto pair = [](int AId, const char* ALeft, const char* ARight) {
           return "<table width=\"100%\" cellpadding=\"0\" cellspacing=\"0\"><tr><td id=\"c" + std::to_string(AId) +
                  "\">" + ALeft + "</td><td id=\"c" + std::to_string(AId + 1) + "\" align=\"right\">" + ARight +
                  "</td></tr></table>";
         };
         return "<table width=\"100%\" cellpadding=\"0\" cellspacing=\"0\"><tr><td><div><div class=\"row\" "
                "style=\"max-width:600px;margin:0 auto\"><div><div>" + pair(1, "Plan", "$110.00") +
                "</div></div></div></div><div><div style=\"width:480px\"><div><div>" + pair(3, "Seat", "$10.00") +
                "</div></div></div></div><div class=\"row\" style=\"max-width:600px;margin:0 auto\"><div "
                "style=\"display:table;width:100%\"><div class=\"col\" style=\"display:table-cell;max-width:320px;"
                "min-width:300px\"><div><table width=\"100%\" cellpadding=\"0\" cellspacing=\"0\"><tr><td style=\"padding:"
                "10px 30px\">" + pair(5, "Total", "$120.00") + "</td></tr></table></div></div></div></div></td></tr>"
                "</table>";
       }()},
      // Spacer lines of a no-break space in tiny type, alone in a wrapper of side margins or
      // paddings: the line keeps its line height; the wrapper collapsed to a pixel.
      {"no-break space spacer lines in side-spaced wrappers", "body{margin:0;font:14px/21px Arial} p{margin:0}",
       "<p id=\"c1\">Before</p><div style=\"margin:0 20px\"><div style=\"line-height:30px;font-size:1px\">"
       "&nbsp;</div></div><p id=\"c2\">After the margins</p><div style=\"padding-left:20px\"><div "
       "style=\"line-height:20px;font-size:20px\">&nbsp;</div></div><p id=\"c3\">After the padding</p><div "
       "style=\"display:table;width:100%\"><div style=\"margin-left:20px\"><div style=\"line-height:10px;"
       "font-size:1px\">&nbsp;</div></div><p id=\"c4\">In a table box</p></div><div style=\"margin:0 20px\">"
       "<div>   </div></div><p id=\"c5\">After a blank wrapper</p>"},
      // Columns floated in a box of display:table (hybrid builder rows): the box holds them, so
      // what follows starts below the tallest; it stood beside or over them.
      {"a table box holds its floated columns", "body{margin:0;font:14px/21px Arial} p{margin:0}",
       [] {
         const auto col = [](int AId, const char* AText) {
           return "<div style=\"float:left;width:200px\"><p id=\"c" + std::to_string(AId) + "\">" + AText +
                  "</p></div>";
         };
         return "<p id=\"c1\">Before the row</p><div style=\"width:600px\"><div style=\"display:table;width:"
                "100%\">" + col(2, "Short column") + col(3, "Tall<br>column<br>here") + "</div></div><p id=\"c4\">"
                "After two columns</p><div style=\"width:600px\"><div style=\"display:table;width:100%\">" +
                col(5, "First third") + col(6, "Second<br>third") + col(7, "Last third") + "</div></div><p "
                "id=\"c8\">After a full row</p>";
       }()},
      // Icons that do not load in narrow cells of a row whose text breaks anywhere: the words of
      // their alternative texts break to the cell, which keeps its set width and grows down.
      {"alternative texts that break anywhere in narrow icon cells",
       "body{margin:0;font:12px/19px Arial} p{margin:0}",
       "<p id=\"c1\">Before the icons</p><div style=\"word-break:break-word\"><table style=\"border-collapse:"
       "collapse;table-layout:fixed\"><tr><td style=\"padding:0;width:26px\"><a href=\"#\"><img src=\"https://"
       "img.invalid/fb.png\" width=\"26\" height=\"26\" alt=\"Facebook\"></a></td><td style=\"padding:0 0 0 3px;"
       "width:26px\"><a href=\"#\"><img src=\"https://img.invalid/in.png\" width=\"26\" height=\"26\" alt=\""
       "LinkedIn\"></a></td></tr></table></div><p id=\"c2\">After the icons</p>"},
      // A builder's empty line (a cell of a no-break space at line-height 0) has no height; a rule
      // declared display:block is still a rule with its margins. Both took a line's room or none.
      {"empty lines of line height 0 and rules declared as blocks", "body{margin:0;font:18px Arial} p{margin:0}",
       "<p id=\"c1\">Before the empty line</p><table style=\"width:100%;border-collapse:collapse;margin-top:20px\">"
       "<tr><td style=\"line-height:0em\">&nbsp;</td></tr><tr><td><p id=\"c2\">Row after it</p></td></tr></table>"
       "<p id=\"c3\" style=\"margin-bottom:1.5em\">Before the rule</p><hr style=\"position:relative;display:block;"
       "margin:3em 0;height:1px;border:0;border-top:1px solid #ccc\"><p id=\"c4\">After the rule</p><hr "
       "style=\"display:block;margin:2em 0\"><p id=\"c5\">After a plain rule</p>"},
      // A heading twice its box's size holding smaller text: its lines keep the heading's strut,
      // as a paragraph's do; they were as high as the text in them.
      {"headings keep their strut around smaller text", "body{margin:0;font:16px Arial} p{margin:0}",
       "<p id=\"c1\">Before</p><div style=\"font-size:48px;line-height:1.1;padding:18px 18px 0\"><h1 style=\""
       "text-align:center\"><span id=\"c2\" style=\"font-size:48px;font-weight:900\">Final hours</span></h1>"
       "</div><p id=\"c3\">After the heading</p><h2 style=\"margin:0\"><span id=\"c4\" style=\""
       "font-size:12px\">Small print heading</span></h2><p id=\"c5\">After the small print</p>"},
      // A box of display:table is a formatting context: the top margin of its first block stays
      // inside it, plain or filled; it collapsed with the margin above the box.
      {"table boxes keep their content's margins", "body{margin:0;font:16px Arial} p{margin:0 0 20px}",
       "<p id=\"c1\">Before</p><div style=\"display:table;width:100%\"><div style=\"margin-top:10px\"><p "
       "id=\"c2\" style=\"margin:0\">In a table box</p></div></div><p id=\"c3\">Between</p><div style=\""
       "display:table;width:100%\"><div><div style=\"margin-left:20px;margin-top:10px\"><p id=\"c4\" style=\""
       "margin:0\">Deeper in</p></div></div></div><p id=\"c5\">Between again</p><div style=\"display:table;width:"
       "100%;background-color:#fff\"><div style=\"margin:10px 20px 0\"><h1 id=\"c6\" style=\"margin:0 0 20px;"
       "font-size:36px;line-height:43px\">Filled box heading</h1></div></div><p id=\"c7\">After</p>"},
      // Columns sized by a rule that names their row (".stack .column{width:100% !important}") in
      // a box laid out on a page of its own: the columns keep the rule's widths, not their inline
      // ones, and stack.
      {"column widths from rules that name the row", "body{margin:0;font:14px/21px Arial} p{margin:0} .stack "
       ".column{max-width:400px !important;width:100% !important}",
       [] {
         const auto col = [](int AId, const char* AText) {
           return "<div class=\"column\" style=\"max-width:320px;width:320px;float:left\"><p id=\"c" +
                  std::to_string(AId) + "\">" + AText + "</p></div>";
         };
         return "<div class=\"stack\" style=\"width:600px\">" +
                col(1, "The first column holds a line long enough to wrap at its inline width") +
                col(2, "The second column") + "</div><p id=\"c3\" style=\"clear:both\">Below the plain row</p>"
                "<div class=\"stack\" style=\"width:600px\"><div style=\"display:table;width:100%;"
                "background-color:#fff\">" + col(4, "A filled row's column with a line long enough to wrap") +
                col(5, "Its second column") + "</div></div><p id=\"c6\">Below the filled row</p>";
       }()},
      // Floated thirds of percentage widths, written as calc(33.3333% + 0px) in a table box or
      // plain in a bare wrapper of a sized box: each is its share of the box and they stand side
      // by side. The first dropped below (its width was lost), the second took shares of the page.
      {"floated shares in table boxes and bare wrappers", "body{margin:0;font:12px Arial} p{margin:0}",
       [] {
         const auto row = [](const char* AOpen, const char* AWide, const char* ANarrow, int AId, const char* AName) {
           return std::string("<div style=\"width:600px\">") + AOpen + "<div style=\"float:left;width:" + AWide +
                  "\"><p id=\"c" + std::to_string(AId) + "\">Wide " + AName + "</p></div><div style=\"float:left;"
                  "width:" + ANarrow + "\"><p id=\"c" + std::to_string(AId + 1) + "\">Narrow " + AName +
                  "</p></div></div></div><p id=\"c" + std::to_string(AId + 2) + "\" style=\"clear:both\">Below " +
                  AName + "</p>";
         };
         return row("<div style=\"display:table;width:100%\">", "calc(66.6667% + 0px)", "calc(33.3333% + 0px)", 1,
                    "calc") +
                row("<div>", "66%", "34%", 4, "plain");
       }()},
      // Inline-blocks that hold a picture alone beside text of their line (icons before their
      // labels, icons parted by no-break spaces): the text goes on beside them, the picture on the
      // baseline. They were blocks of their own and the text went below.
      {"pictures alone in inline-blocks beside text", "body{margin:0;font:16px Arial} p{margin:0}",
       [] {
         const std::string dot = "data:image/gif;base64,R0lGODlhAQABAIAAAP///wAAACwAAAAAAQABAAACAkQBADs=";
         const auto icon = [](const std::string& ASrc, const char* AAlt, bool ABlock) {
           return "<a href=\"#\" style=\"display:inline-block\"><img alt=\"" + std::string(AAlt) +
                  "\" width=\"32\" height=\"32\" src=\"" + ASrc + "\"" +
                  (ABlock ? " style=\"display:block\"" : "") + "></a>";
         };
         return "<p id=\"c1\">Before the icons</p><div>" + icon("https://img.invalid/fb.png", "Facebook", true) +
                " <span id=\"c2\">beside a broken block icon</span></div><div><span style=\"display:inline-block\">"
                "<img width=\"32\" height=\"32\" src=\"" + dot + "\"></span> <span id=\"c3\">beside a loaded "
                "picture</span></div><table width=\"100%\"><tr><td align=\"center\" style=\"padding:20px 40px\">" +
                icon("https://img.invalid/a.png", "Instagram", true) + " &nbsp;" +
                icon("https://img.invalid/b.png", "Website", true) + "</td></tr></table><p id=\"c4\">After the icon "
                "row</p>";
       }()},
      // A button table of a set width whose cell sets a height (MJML's height:50px): the button is
      // that high and its label sits in the middle; it was as high as the label's line.
      {"button cells of a set height", "body{margin:0;font:16px Arial} p{margin:0}",
       "<p id=\"c1\">Before the button</p><table width=\"100%\" cellpadding=\"0\" cellspacing=\"0\"><tr><td "
       "align=\"center\" style=\"font-size:0px;padding:0 25px\"><table border=\"0\" cellpadding=\"0\" "
       "cellspacing=\"0\" style=\"border-collapse:separate;width:220px;line-height:100%\"><tr><td align=\"center\" "
       "bgcolor=\"#0b3954\" style=\"height:50px;background:#0b3954\" valign=\"middle\"><a id=\"c2\" href=\"#\" "
       "style=\"display:inline-block;width:170px;background:#0b3954;color:#fff;font-size:14px;font-weight:700;"
       "line-height:120%;letter-spacing:2px;text-decoration:none;text-transform:uppercase;padding:0 25px\">Shop the "
       "sale</a></td></tr></table></td></tr></table><p id=\"c3\">After the button</p>"},
      // An inline-block of blocks alone on its line keeps its width and its maximum: its blocks
      // took the whole line.
      {"inline-blocks of blocks alone on their line", "body{margin:0;font:12px/18px Verdana} p{margin:0}",
       "<div style=\"width:464px\"><div style=\"display:inline-block;width:250px;vertical-align:top\"><p id=\"c1\">"
       "A set width holds these words to two lines or so</p></div></div><div style=\"width:464px\"><div style=\""
       "display:inline-block;width:100%;max-width:250px\"><p id=\"c2\">A maximum width holds these words to two "
       "lines too</p></div></div><p id=\"c3\">After the boxes</p>"},
      // A line that finds no room beside a float starts where the float ends: it started 2 px
      // below, and every float of a mail's column shifted what followed.
      {"lines below floats", "body{margin:0;font:16px Arial} p{margin:0}",
       "<div><table width=\"100%\" style=\"float:left\" cellspacing=\"0\" cellpadding=\"0\"><tr><td "
       "style=\"height:20px\" id=\"c1\">Float</td></tr></table><p id=\"c2\">Below the float</p></div><div "
       "style=\"line-height:130%\"><table width=\"100%\" align=\"left\"><tr><td>&nbsp;</td></tr></table><p "
       "id=\"c3\" style=\"margin:0 0 10px\">Below an aligned table</p></div><p id=\"c4\">After both</p>"},
      // A cell whose blocks are centred by CSS leaves its tables at the start: only an align
      // attribute or center places tables. The button stood in the middle of the page.
      {"tables beside blocks of a CSS centring", "body{margin:0;font:16px Arial} p{margin:0}",
       "<center><table><tr><td><table><tr><td><table><tr><td><a id=\"c1\" href=\"#\">Keep reading</a></td>"
       "</tr></table></td></tr></table><table width=\"100%\" style=\"table-layout:fixed\"><tr><td><table><tr><td>"
       "</td><td></td></tr></table></td></tr></table><div style=\"padding:10px 20px;text-align:center\"><p "
       "id=\"c2\">Centred words</p></div></td></tr></table></center><p id=\"c3\">After the table</p>"},
      // The alternative text of a block picture that does not load is laid out at the picture's
      // own line height (MJML's img{line-height:100%}): it took the cell's, 2.8 px a picture.
      {"alternative text at the picture's line height", "body{margin:0;font:16px Arial} p{margin:0} "
       "img{line-height:100%}",
       "<p id=\"c1\">Before the icon</p><table cellpadding=\"0\" cellspacing=\"0\"><tr><td align=\"center\" "
       "style=\"font-size:0px;padding:10px;word-break:break-word\"><table cellpadding=\"0\" cellspacing=\"0\" "
       "style=\"border-collapse:collapse\"><tr><td style=\"width:50px\"><img alt=\"Branding\" "
       "src=\"https://img.invalid/checked.png\" style=\"display:block;height:auto;width:100%;font-size:13px\" "
       "width=\"50\"></td></tr></table></td></tr></table><p id=\"c2\">After the icon</p>"},
      // An empty table of a positioned box (a row closed by the table opened in it) takes no room:
      // it took a pixel, one for every row of an item table.
      {"empty positioned tables", "body{margin:0;font:16px Arial} p{margin:0} table{border-collapse:collapse} "
       ".row{position:relative;width:100%}",
       [] {
         std::string rows = "<p id=\"c1\">Before the rows</p>";
         for (const char* item : {"First", "Second", "Third", "Fourth"})
           rows += std::string("<table class=\"row\"><tbody><tr><table class=\"row\"><tbody><tr><th id=\"c") +
                   item + "\">" + item + " item</th></tr></tbody></table></tr></tbody></table>";
         return rows + "<p id=\"c9\">After the rows</p>";
       }()},
      // A table of a set width, a maximum too, grows to its content's least width and keeps its
      // centre: two columns of block pictures and paddings wider than the table (they held it at
      // 600 px, every line of the mail 10 px off), a long address alone in its cell and beside
      // another cell (it ran out of the table, which stayed at its set width).
      {"set-width tables grown to their content", "body{margin:0;font:16px Arial} p{margin:0}",
       "<table width=\"100%\" cellpadding=\"0\" cellspacing=\"0\"><tr><td align=\"center\"><table width=\"600\" "
       "cellpadding=\"0\" cellspacing=\"0\" style=\"width:600px;max-width:600px\"><tr><td align=\"right\" id=\"c1\">"
       "Open in browser</td></tr><tr><td style=\"padding:0 30px\"><table width=\"100%\" cellpadding=\"0\" "
       "cellspacing=\"0\"><tr><td width=\"260\" style=\"width:260px;padding:0 10px\"><img src=\"https://img.invalid/"
       "a.jpg\" width=\"260\" height=\"20\" alt=\"Garden tools\" style=\"display:block;width:260px\"><p id=\"c2\">"
       "Left column</p></td><td width=\"260\" style=\"width:260px;padding:0 10px\"><img src=\"https://img.invalid/"
       "b.jpg\" width=\"260\" height=\"20\" alt=\"Balcony\" style=\"display:block;width:260px\"><p id=\"c3\">Right "
       "column</p></td></tr></table></td></tr></table><table width=\"300\" cellpadding=\"0\" cellspacing=\"0\" "
       "style=\"max-width:300px\"><tr><td align=\"right\" id=\"c4\">End of the address</td></tr><tr><td style=\"padding:0 "
       "10px\"><p id=\"c5\">https://example.com/averyverylongunbreakableaddressthatgoesonandon</p></td></tr></table>"
       "<table width=\"300\" cellpadding=\"0\" cellspacing=\"0\"><tr><td id=\"c6\">First</td><td style=\"padding:0 "
       "10px\">https://example.com/anotherlongunbreakableaddressthatgoesonandon</td></tr><tr><td></td><td "
       "align=\"right\" id=\"c7\">End of two columns</td></tr></table></td></tr></table><p id=\"c8\">After the tables</p>"},
      // What sets no least width leaves a set-width table as it is: an inline picture that does
      // not load is its alternative text, whatever its width attribute; an address that breaks
      // anywhere in a padded cell of its own table; a border below a cell (it counted as two
      // side borders and widened the table by 4 px).
      {"set-width tables their content fits in", "body{margin:0;font:16px Arial} p{margin:0}",
       "<table width=\"100%\" cellpadding=\"0\" cellspacing=\"0\"><tr><td align=\"center\"><table width=\"400\" "
       "cellpadding=\"0\" cellspacing=\"0\"><tr><td style=\"width:120px\"><img src=\"https://img.invalid/c.jpg\" "
       "width=\"180\" height=\"20\" alt=\"Logo\"></td><td><div style=\"width:280px\" id=\"c1\">Beside the picture"
       "</div></td></tr><tr><td></td><td align=\"right\" id=\"c2\">End beside the picture</td></tr></table><table width=\"300\" "
       "cellpadding=\"0\" cellspacing=\"0\"><tr><td align=\"right\" id=\"c3\">End above the address</td></tr><tr><td "
       "style=\"padding:0 20px\"><table width=\"100%\" cellpadding=\"0\" cellspacing=\"0\"><tr><td style=\"padding:"
       "12px 14px;border:1px dashed #999;word-break:break-all;font-size:12px\" id=\"c4\">https://app.example.com/"
       "reset?token=q7Yf0LmW&amp;ws=northpoint-finance-and-more</td></tr></table></td></tr></table><table "
       "width=\"300\" cellpadding=\"0\" cellspacing=\"0\"><tr><td align=\"right\" id=\"c5\">End above the border</td></tr><tr>"
       "<td style=\"border-bottom:4px solid #ccc\"><div style=\"width:300px\" id=\"c6\">As wide as the table</div>"
       "</td></tr></table></td></tr></table><p id=\"c7\">After the tables</p>"},
      // Cells of display inline-block are inline-blocks of one anonymous cell of their row: two of
      // half the width and paddings stack, two of 40% stand side by side, white space between them
      // left out, and the centred table around keeps its width. They were cells of their own, the
      // page's table grew past its width and lost its centring.
      {"cells displayed as inline-blocks", "body{margin:0;font:16px Arial} p{margin:0} .s{display:inline-block;"
       "vertical-align:top}",
       [] {
         const auto row = [](const char* AWidth, int AId, const char* AFirst, const char* ASecond) {
           const std::string w(AWidth), n = std::to_string(AId), m = std::to_string(AId + 1);
           return "<table width=\"100%\" cellpadding=\"0\" cellspacing=\"0\"><tr>\n<td class=\"s\" width=\"" + w +
                  "\" style=\"padding:18px;border:1px solid #ddd\"><div id=\"c" + n + "\" style=\"font-size:30px\">" +
                  AFirst + "</div></td>\n<td class=\"s\" width=\"" + w + "\" style=\"padding:18px;border:1px "
                  "solid #ddd;border-left:0\"><div id=\"c" + m + "\" style=\"font-size:30px\">" + ASecond +
                  "</div></td>\n</tr></table>";
         };
         return "<table width=\"100%\" cellpadding=\"0\" cellspacing=\"0\"><tr><td align=\"center\"><table "
                "width=\"600\" cellpadding=\"0\" cellspacing=\"0\"><tr><td style=\"padding:20px 24px\">" +
                row("50%", 1, "14 critiques", "Top 10%") + row("40%", 3, "9 lessons", "Top 5%") + "</td></tr><tr><td id=\"c5\" style=\"padding:0 24px\">Below the "
                "stats</td></tr></table></td></tr></table>";
       }()},
      // Lines of inline-block columns take no rule of the page for tables: under
      // "table{margin:0 auto !important}" a wrapped line of columns stays at the start of its box,
      // and so does a line of two in a table's cell, while the page's own table is centred.
      {"lines of columns under rules for tables", "body{margin:0;font:16px Arial} p{margin:0} table{margin:0 "
       "auto !important} .c{display:inline-block;vertical-align:top}",
       "<div style=\"width:600px\"><div class=\"c\" style=\"width:40%;padding-top:20px\"><p id=\"c1\">Picture "
       "column</p></div><div class=\"c\" style=\"width:60%;padding-left:22px\"><p id=\"c2\">Text column beside "
       "it</p></div></div><table width=\"600\" cellpadding=\"0\" cellspacing=\"0\"><tr><td style=\"font-family:"
       "Georgia\"><div class=\"c\" style=\"width:200px\"><p id=\"c3\">First of three</p></div><div class=\"c\" "
       "style=\"width:200px\"><p id=\"c4\">Second of three</p></div></td></tr></table><p id=\"c5\">After the "
       "columns</p>"},
      // A cell's least width beats its width and maximum: columns of display:table-cell with
      // min-width:320px beside max-width:300px are 320 px wide, and so is a td of min-width 200px
      // and width 100px 200 px wide. The width won.
      {"least widths of cells", "body{margin:0;font:14px Arial} p{margin:0}",
       "<div style=\"max-width:600px\"><div style=\"display:table;width:100%\"><div style=\"display:table-cell;"
       "min-width:320px;max-width:300px;width:300px\"><p id=\"c1\">First column</p></div><div style=\"display:"
       "table-cell;min-width:320px;max-width:300px;width:300px\"><p id=\"c2\">Second column</p></div></div></div>"
       "<table width=\"600\" cellpadding=\"0\" cellspacing=\"0\"><tr><td id=\"c3\" style=\"min-width:200px;"
       "width:100px\">Least width</td><td id=\"c4\">Beside it</td></tr></table><p id=\"c5\">After the tables</p>"},
      // Inline-blocks of a line of text aligned to the middle stand with their box's middle half the
      // parent's x-height above the baseline: a logo's name of line height 40px beside its 40 px
      // picture makes a line of 40 px, and words beside a taller or a padded label stand where chromium
      // puts them. They stood on the baseline like text, and the logo's line was 3 px taller.
      {"middle-aligned inline-blocks of text", "body{margin:0} p{margin:0}",
       "<table width=\"100%\" cellspacing=\"0\" cellpadding=\"0\"><tr><td align=\"center\"><img src=\"https://"
       "img.invalid/logo.png\" width=\"40\" height=\"40\" alt=\"Logo\" style=\"display:inline-block;"
       "vertical-align:middle\"> <span style=\"display:inline-block;vertical-align:middle;padding-left:"
       "8px;font:bold 20px/40px Arial\">Ledgerly</span></td></tr></table><p id=\"c1\">After the logo</p><div>"
       "<span id=\"c2\">Words</span> <span style=\"display:inline-block;vertical-align:middle;"
       "line-height:40px;font-size:24px\">Tall label</span></div><table cellspacing=\"0\" cellpadding=\"0\"><tr>"
       "<td><span id=\"c3\">Cell words</span> <span id=\"c4\" style=\"display:inline-block;vertical-align:"
       "middle;font-size:12px;padding:4px 0 10px\">small label</span></td></tr></table><p id=\"c5\">After all</p>"},
      // Inline tables of buttons parted by no-break spaces share their line, the spaces as wide as
      // the cell's font makes them (none at size 0); they stood one below the other, at the start.
      {"inline tables parted by no-break spaces", "body{margin:0;font:16px Arial} p{margin:0}",
       [] {
         const auto button = [](int AId, const char* ALabel) {
           return "<table cellpadding=\"0\" cellspacing=\"0\" style=\"display:inline-table;line-height:100%\"><tr><td "
                  "bgcolor=\"#1a0f0a\" valign=\"middle\"><a id=\"c" + std::to_string(AId) + "\" href=\"#\" style=\""
                  "display:inline-block;background:#1a0f0a;color:#fff;font-size:15px;line-height:120%;padding:14px "
                  "30px\">" + ALabel + "</a></td></tr></table>";
         };
         return "<p id=\"c1\">Before</p><table width=\"100%\" cellpadding=\"0\" cellspacing=\"0\"><tr><td align=\""
                "center\" style=\"font-size:0px;padding:12px 30px\">" + button(2, "Count me in") + "\n&nbsp;&nbsp;\n" +
                button(3, "I can't make it") + "</td></tr></table><div>" + button(4, "Yes") + " &nbsp; " +
                button(5, "No") + "</div>";
       }()},
      // Inline tables stand on their first rows' baselines, the bottoms of their cells' content:
      // a bordered button stands lower than a filled one by its border, and the line keeps its
      // strut's part below them. Their bottoms met and the line ended at them.
      {"inline tables on their first rows' baselines", "body{margin:0;font:16px Arial} p{margin:0}",
       [] {
         const auto button = [](int AId, const char* ALabel, bool AFrame) {
           return std::string("<table cellpadding=\"0\" cellspacing=\"0\" style=\"display:inline-table;line-height:"
                              "100%\"><tr><td ") + (AFrame ? "style=\"border:3px solid #1a0f0a\"" : "bgcolor=\"#1a0f0a\"") +
                  " valign=\"middle\"><a id=\"c" + std::to_string(AId) + "\" href=\"#\" style=\"display:inline-block;" +
                  (AFrame ? "padding:11px 27px;border-radius:30px" : "background:#1a0f0a;color:#fff;padding:14px 30px") +
                  ";font-size:15px;line-height:120%\">" + ALabel + "</a></td></tr></table>";
         };
         return "<p id=\"c1\">Before</p><table width=\"100%\" cellpadding=\"0\" cellspacing=\"0\"><tr><td align=\""
                "center\" style=\"font-size:0px;padding:12px 30px\">" + button(2, "Count me in", false) + "\n" +
                button(3, "I can't make it", true) + "</td></tr></table><div>" + button(4, "Yes", false) + " " +
                button(5, "No", true) + "</div><p id=\"c6\">After the buttons</p>";
       }()},
      // Tables floated to the left in shares of a cell stand each at the edge of its share, the
      // rest of the line empty after them: the second and third shrank to their words.
      {"tables floated in shares of a cell", "body{margin:0;font:13px/19px Arial} p{margin:0}",
       [] {
         std::string thirds;
         int id = 0;
         for (const char* text : {"A cabin bag is included on every fare shown",
                                  "Change dates once for free up to a week before",
                                  "Double miles on bookings made before Sunday"})
           thirds += "<table width=\"33%\" cellpadding=\"0\" cellspacing=\"0\" align=\"left\" style=\"float:left\"><tr>"
                     "<td id=\"c" + std::to_string(++id) + "\" align=\"center\" style=\"padding:6px 12px 16px\">" +
                     text + "</td></tr></table>";
         return "<table width=\"600\" cellpadding=\"0\" cellspacing=\"0\"><tr><td style=\"padding:26px 20px 20px\">" +
                thirds + "</td></tr></table><p id=\"c4\">After the thirds</p>";
       }()},
      // A button table floated to a side stands there whatever its cell's alignment, the text after
      // it beside it: the label's centring placed the button in the middle of the line.
      {"floated button tables", "body{margin:0;font:16px Arial} p{margin:0}",
       [] {
         const auto row = [](const char* ASide, int AId, const char* ALabel, const char* AText) {
           return "<table width=\"600\"><tr><td><table cellspacing=\"0\" cellpadding=\"0\" align=\"" + std::string(ASide) +
                  "\"><tr><td bgcolor=\"#cc0000\" align=\"center\" style=\"padding:9px 22px\"><a id=\"c" +
                  std::to_string(AId) + "\" href=\"#\">" + ALabel + "</a></td></tr></table><p id=\"c" +
                  std::to_string(AId + 1) + "\">" + AText + "</p></td></tr></table>";
         };
         return row("left", 1, "View my statement", "Beside the left button") +
                row("right", 3, "Pay my bill", "Beside the right button");
       }()},
      // A spacer picture of a cell's own line above its tables stays when the tables hold as many
      // pictures or more (the same spacer again in eight rows): the cell showed its tables alone.
      {"pictures of a cell beside tables of many pictures", "body{margin:0;font:16px Arial} p{margin:0}",
       [] {
         const auto spacer = [](int AHeight) {
           return "<img src=\"https://img.invalid/spacer.gif\" width=\"1\" height=\"" + std::to_string(AHeight) +
                  "\" alt=\"\">";
         };
         std::string rows;
         for (int k = 0; k < 8; ++k) rows += "<tr><td>" + spacer(8) + "</td></tr>";
         return "<table width=\"100%\" cellpadding=\"0\" cellspacing=\"0\"><tr><td align=\"center\">" + spacer(15) +
                "<br><table width=\"600\" cellpadding=\"0\" cellspacing=\"0\"><tr><td id=\"c1\">Above the spacer rows"
                "</td></tr></table><table width=\"600\" cellpadding=\"0\" cellspacing=\"0\">" + rows +
                "<tr><td id=\"c2\">Below the spacer rows</td></tr></table></td></tr></table><p id=\"c3\">After the cell</p>";
       }()},
      // A logo of width 100% in a centred cell of a set width is as wide as the cell, its height
      // that share's: it took the page's width and a fourfold height.
      {"pictures of a share of a centred cell", "body{margin:0;font:16px Arial} p{margin:0}",
       "<p id=\"c1\">Before the logo</p><table width=\"600\" cellpadding=\"0\" cellspacing=\"0\"><tr><td><table "
       "cellpadding=\"0\" cellspacing=\"0\" align=\"center\"><tr><td style=\"width:150px\"><img alt=\"Kerbside Kicks\" "
       "width=\"150\" height=\"40\" src=\"https://img.invalid/logo.png\" style=\"display:block;height:auto;width:100%\">"
       "</td></tr></table></td></tr></table><p id=\"c2\">After the logo</p>"},
      // A full-width table in a padded box of a maximum or set width inside a full-width wrapper
      // lies in that box's content box: the wrapper keeps its own width and the box its padding.
      // The table took the box's width as the wrapper's, 12 px off at each side, and 24 px
      // narrower where no auto margin centres the box.
      {"full-width tables in padded boxes of wrappers", "body{margin:0;font:16px Arial} p{margin:0}",
       [] {
         const auto box = [](const char* AOpen, const char* AClose, const char* ABox, int AId) {
           const std::string n = std::to_string(AId), m = std::to_string(AId + 1);
           return std::string(AOpen) + "<div style=\"" + ABox + ";padding:20px 12px\"><table width=\"100%\" "
                  "cellpadding=\"0\" cellspacing=\"0\"><tr><td style=\"padding:0 10px\"><p id=\"c" + n +
                  "\">Start of box " + n + "</p></td></tr><tr><td align=\"right\" id=\"c" + m + "\">End of box " + n +
                  "</td></tr></table></div>" + AClose;
         };
         return box("<center style=\"width:100%\">", "</center>", "max-width:520px;margin:0 auto", 1) +
                box("<div style=\"width:100%\">", "</div>", "width:520px;margin:0 auto", 3) +
                box("<div style=\"width:100%\">", "</div>", "max-width:520px", 5) + "<p id=\"c7\">After</p>";
       }()},
      // Social icons that do not load: an inline-block picture of a set width (a block one in a
      // padded link, or one of its own) is a box of that width, its alternative text broken
      // between characters below the icon, and stands on its last line's baseline. A row of
      // them became a table whose cells took the padded link's sides for a line beside the
      // picture (53 px short) or laid the text out on one line (45 px short); beside words the
      // padded link took a line of its own (15 px too tall) and the bare one's text one line
      // (60 px short).
      {"social icons that do not load", "body{margin:0;font:16px Arial} p{margin:0} "
       "img{border:0;height:auto;line-height:100%} .row{font:15px/1 Arial;word-break:break-word} "
       ".icon{display:inline-block;padding:10px;background:#eee;border-radius:50%}",
       "<p id=\"c1\">Before the icons</p><div class=\"row\"><a class=\"icon\" href=\"#\"><img "
       "src=\"https://img.invalid/t.png\" alt=\"Twitter\" width=\"16\" style=\"display:block\"></a> <a "
       "class=\"icon\" href=\"#\"><img src=\"https://img.invalid/f.png\" alt=\"Facebook\" width=\"16\" "
       "style=\"display:block\"></a></div><p id=\"c2\">After the round icons</p><div class=\"row\"><a href=\"#\" "
       "style=\"display:inline-block;margin-left:8px\"><img src=\"https://img.invalid/t.png\" alt=\"Twitter\" "
       "width=\"24\" style=\"display:inline-block;vertical-align:middle\"></a> <a href=\"#\" style=\"display:"
       "inline-block;margin-left:8px\"><img src=\"https://img.invalid/i.png\" alt=\"Instagram\" width=\"24\" "
       "style=\"display:inline-block;vertical-align:middle\"></a></div><p id=\"c3\">After the middle icons</p><div "
       "class=\"row\"><span id=\"c4\">Follow us</span> <a class=\"icon\" href=\"#\"><img "
       "src=\"https://img.invalid/t.png\" alt=\"Twitter\" width=\"16\" style=\"display:block\"></a></div><p "
       "id=\"c5\">After the icon beside words</p><div class=\"row\"><span id=\"c6\">Find us</span> <a href=\"#\" "
       "style=\"display:inline-block;margin-left:8px\"><img src=\"https://img.invalid/f.png\" alt=\"Facebook\" "
       "width=\"24\" style=\"display:inline-block;vertical-align:middle\"></a></div><p id=\"c7\">After the last "
       "icon</p>"},
      // An inline picture of a set width that does not load is its alternative text, its set width
      // dropped: the text wraps at the line it stands in (a wrapper's of 240 px, a cell's, a
      // wrapper's it stands in alone in a link, a column's of inline-blocks), and stays one line
      // in 360 px, past the picture's 230. The text kept the picture's width and stayed one line,
      // every block below 18 px too high.
      {"pictures that do not load as text of their lines", "body{margin:0;font:16px Arial} p{margin:0} "
       ".c{display:inline-block;vertical-align:top}",
       [] {
         const std::string alt = "alt=\"Gear laid out on a tarp before a long hike\"";
         const std::string img = "<img src=\"https://img.invalid/g.jpg\" width=\"230\" height=\"190\" " + alt + ">";
         return "<div style=\"width:240px\">" + img + "</div><p id=\"c1\">After the wrapper</p><div style=\"width:"
                "360px\">" + img + "</div><p id=\"c2\">After the wider wrapper</p><table cellpadding=\"0\" "
                "cellspacing=\"0\"><tr><td style=\"width:200px\">" + img + "</td></tr></table><p id=\"c3\">"
                "After the cell</p><div style=\"width:240px\"><a href=\"#\">" + img + "</a></div><p id=\"c4\">"
                "After the link</p><table width=\"600\" cellpadding=\"0\" cellspacing=\"0\"><tr><td style=\""
                "padding:0 20px\"><table width=\"100%\" cellpadding=\"0\" cellspacing=\"0\"><tr><td width=\"40%\" "
                "class=\"c\"><img src=\"https://img.invalid/h.jpg\" width=\"230\" height=\"190\" " + alt +
                " style=\"width:100%;max-width:230px;height:auto\"></td><td width=\"60%\" class=\"c\" style=\""
                "padding-left:22px\"><p id=\"c5\">Beside the picture</p></td></tr></table></td></tr></table><p "
                "id=\"c6\">After the columns</p>";
       }()},
      // The alternative text of a picture that does not load is set in the picture's own face and
      // letter spacing: spaced out, a logo's name no longer fits beside the icon and wraps below it,
      // in a box and in a cell. It was measured in the cell's face, unspaced, on one line.
      {"alternative text in the picture's own face and spacing",
       "body{margin:0;font:16px Arial} p{margin:0} img{display:block;border:0}",
       [] {
         const std::string own = "font-family:Georgia,serif;font-size:22px;letter-spacing:4px";
         return "<p id=\"c1\">Before</p><div><img src=\"https://img.invalid/logo.png\" width=\"136\" height=\"32\" "
                "alt=\"SOLENNE\" style=\"width:136px;height:auto;" + own + "\"></div><p id=\"c2\">After the logo in a "
                "box</p><table cellpadding=\"0\" cellspacing=\"0\"><tr><td><img src=\"https://img.invalid/logo2.png\" "
                "width=\"136\" alt=\"SOLENNE\" style=\"" + own + "\"></td></tr></table><p id=\"c3\">After the logo in a "
                "cell</p>";
       }()},
      // A picture of a cell that does not load, its height following the shape of its size
      // attributes, is that shape or taller where its alternative text needs more lines: a logo's
      // wrapped name, a product's long description on lines of img{line-height:100%}. It kept the
      // shape and the text ran out of it.
      {"pictures of a shape that their alternative text outgrows",
       "body{margin:0;font:16px Arial} p{margin:0} img{display:block;border:0;height:auto;line-height:100%}",
       "<table width=\"600\" cellpadding=\"0\" cellspacing=\"0\"><tr><td><img src=\"https://img.invalid/logo.png\" "
       "width=\"136\" height=\"32\" alt=\"SOLENNE\" style=\"width:136px;font-size:22px;"
       "letter-spacing:4px;line-height:normal\"></td></tr><tr><td id=\"c1\">Below the logo</td></tr></table><table "
       "cellpadding=\"0\" cellspacing=\"0\"><tr><td style=\"width:80px\"><img src=\"https://img.invalid/a.jpg\" "
       "width=\"80\" height=\"60\" alt=\"Hollin dining bench in oiled oak\"></td><td id=\"c2\">Hollin bench</td></tr>"
       "</table><p id=\"c3\">After the picture</p>"},
      // A spacer table floated between two columns, of width and min-width 20px, is 20 px wide:
      // widened to a floor of 24 px, it left the right column no room beside it and pushed it
      // below its own height.
      {"spacer floats of a set least width", "body{margin:0;font:16px Arial} p{margin:0}",
       "<table width=\"640\" cellpadding=\"0\" cellspacing=\"0\"><tr><td style=\"padding:0 40px\"><table width=\"100%\" "
       "cellpadding=\"0\" cellspacing=\"0\"><tr><td><table cellpadding=\"0\" cellspacing=\"0\" align=\"left\" "
       "width=\"270\" style=\"width:270px;min-width:270px\"><tr><td><a id=\"c1\" href=\"#\">The left column</a></td></tr>"
       "</table><table cellpadding=\"0\" cellspacing=\"0\" align=\"left\" width=\"20\" style=\"width:20px;min-width:20px\">"
       "<tr><td height=\"30\" style=\"line-height:30px\"></td></tr></table><table cellpadding=\"0\" cellspacing=\"0\" "
       "align=\"right\" width=\"270\" style=\"width:270px;min-width:270px\"><tr><td><h3 id=\"c2\" style=\"margin:16px 0 "
       "8px\">The right column beside the spacer</h3></td></tr></table></td></tr></table></td></tr></table><p id=\"c3\">"
       "After the columns</p>"},
      // A divider of no text whose rule is drawn by border longhands (a side's width and style
      // apart, or border-style with border-width) keeps its cell's padding and its rule; only the
      // shorthands were read, and the empty divider took no room.
      {"dividers drawn by border longhands", "body{margin:0;font:16px Arial} p{margin:0}",
       "<p id=\"c1\">Above the dividers</p><table width=\"600\" cellpadding=\"0\" cellspacing=\"0\"><tr><td>"
       "<table width=\"100%\" cellpadding=\"0\" cellspacing=\"0\"><tr><td style=\"padding:14px 30px\"><table "
       "width=\"100%\" cellpadding=\"0\" cellspacing=\"0\" style=\"border-top-width:1px;border-top-style:solid;"
       "border-top-color:#d9e2ec\"><tr><td><span></span></td></tr></table></td></tr></table></td></tr></table>"
       "<p id=\"c2\">Between the dividers</p><table width=\"600\" cellpadding=\"0\" cellspacing=\"0\"><tr><td>"
       "<table width=\"100%\" cellpadding=\"0\" cellspacing=\"0\"><tr><td style=\"padding:10px 30px\"><table "
       "width=\"100%\" cellpadding=\"0\" cellspacing=\"0\" style=\"border-style:solid none none;border-width:"
       "2px\"><tr><td></td></tr></table></td></tr></table></td></tr></table><p id=\"c3\">Below the dividers</p>"},
      // An empty cell or block padded above or below is as tall as its padding, and an empty
      // span with a margin or padding of any side makes a line; such spacers took no room.
      {"empty padded spacers", "body{margin:0;font:16px Arial} p{margin:0}",
       "<p id=\"c1\">Above the spacers</p><table width=\"600\" cellpadding=\"0\" cellspacing=\"0\"><tr><td><table "
       "width=\"100%\" cellpadding=\"0\" cellspacing=\"0\"><tr><td style=\"padding:14px 30px\"></td></tr></table>"
       "</td></tr></table><p id=\"c2\">Below the cell</p><table width=\"600\" cellpadding=\"0\" cellspacing=\"0\">"
       "<tr><td><div style=\"padding-bottom:12px\"></div></td></tr></table><p id=\"c3\">Below the box</p><table "
       "width=\"600\" cellpadding=\"0\" cellspacing=\"0\"><tr><td><div style=\"display:none;padding:12px\"></div>"
       "<span style=\"padding-left:5px\"></span></td></tr></table><p id=\"c4\">Below the padded span</p><table "
       "width=\"600\" cellpadding=\"0\" cellspacing=\"0\"><tr><td><span style=\"margin-left:5px\"></span></td></tr>"
       "</table><p id=\"c5\">Below the spaced span</p>"},
      // Empty paragraphs and divs with vertical margins part their neighbours by those margins, in a
      // cell and out of one: they were dropped, or became an empty line of the cell's text.
      {"empty blocks of vertical margins", "body{margin:0;font:16px Arial} p{margin:0}",
       "<table cellpadding=\"0\" cellspacing=\"0\" width=\"600\"><tr><td><p id=\"c1\">First</p><p "
       "style=\"margin-bottom:7px\"></p><p id=\"c2\">Second</p><div style=\"margin:10px 0\"></div><p id=\"c3\">"
       "Third</p><div style=\"margin:12px 0\"></div></td></tr></table><p id=\"c4\">After the table</p><p "
       "style=\"margin:20px 0\"></p><p id=\"c5\">After the empty paragraph</p>"},
      // An inline picture that does not load drops its width but keeps its maximum: its alternative
      // text wraps in a box that wide, on a line of text, alone in a box, in a cell, and displayed
      // as a block in a cell. The text stayed one line, as wide as its words, and the block below
      // stood a line too high.
      {"pictures that do not load held to their maximum width", "body{margin:0;font:16px/20px Arial} p{margin:0}",
       [] {
         const auto img = [](const std::string& AStyle) {
           return "<img src=\"https://img.invalid/m.jpg\" alt=\"Gear laid out on a tarp before a hike on the ridge\" "
                  "style=\"" + AStyle + "\">";
         };
         return "<div style=\"width:600px\">Before " + img("width:100%;max-width:230px") + " after</div><p id=\"c1\">"
                "After the line</p><div style=\"width:600px\">" + img("width:230px;max-width:200px") + "</div><p "
                "id=\"c2\">After the box</p><table width=\"600\" cellpadding=\"0\" cellspacing=\"0\"><tr><td>" +
                img("max-width:230px") + "</td></tr></table><p id=\"c3\">After the cell</p><table width=\"600\" "
                "cellpadding=\"0\" cellspacing=\"0\"><tr><td>" + img("display:block;max-width:230px") + "</td></tr>"
                "</table><p id=\"c4\">After the block</p>";
       }()},
      // A list item that holds only a picture, in it or in a link, puts the picture (its alternative
      // text when it does not load) on its marker's line. The marker stood on a line of its own and
      // each such item was a line too tall.
      {"list items opening with a picture", "body{margin:0;font:16px/20px Arial} p,ul{margin:0}",
       "<ul style=\"width:600px\"><li><img src=\"https://img.invalid/a.jpg\" alt=\"Trail map of the ridge\" "
       "width=\"100\" height=\"50\"></li><li><a href=\"#\"><img src=\"https://img.invalid/b.jpg\" alt=\"Packing "
       "list\"></a></li><li id=\"c1\">The item after the pictures</li><li><span><img src=\"https://img.invalid/c.jpg\" "
       "alt=\"A long description of the picture that wraps in its maximum width\" style=\"max-width:200px\"></span>"
       "</li></ul><p id=\"c2\">After the list</p>"},
      // A row's cell whose table only wraps a block picture of a set size, padded round it, is that
      // picture and its padding: laid out as the table as well, the row took its height twice.
      {"tables that only wrap a picture in a row of several", "body{margin:0;font:16px Arial} p{margin:0}",
       "<table align=\"center\" style=\"margin:0 auto;width:100%;max-width:600px;border-spacing:0\"><tr><td "
       "style=\"padding:0\"><table width=\"100%\" style=\"border-spacing:0\"><tr><td align=\"center\" "
       "style=\"padding:32px 0 26px 0\"><img src=\"https://img.invalid/wordmark.png\" width=\"150\" height=\"34\" "
       "alt=\"Tessera+\" style=\"display:block;border:0;font-size:20px\"></td></tr></table></td></tr><tr><td "
       "style=\"padding:36px 50px 8px 50px\"><h1 id=\"c1\" style=\"margin:0;font-size:30px;line-height:36px\">"
       "Below the wordmark</h1></td></tr></table><p id=\"c2\">After the table</p>"},
      // A padded block or inline-block link of spaced letters in a shrinking cell is as wide as
      // its line, the spacing after its last letter with it: without it the label wrapped.
      {"spaced button labels in shrinking cells", "body{margin:0;font:16px Arial} p{margin:0}",
       [] {
         std::string out;
         for (const bool block : {true, false})
           out += std::string("<table cellpadding=\"0\" cellspacing=\"0\" align=\"center\"><tr><td "
                              "style=\"background:#2b2622\"><a id=\"c") + (block ? "1" : "2") +
                  "\" href=\"#\" style=\"display:" + (block ? "block" : "inline-block") + ";font:12px/1.2 Arial;"
                  "letter-spacing:3px;text-transform:uppercase;padding:16px 38px;color:#fff\">" +
                  (block ? "Shop the lookbook" : "Reserve my seat") + "</a></td></tr></table>";
         return out + "<p id=\"c3\">After the buttons</p>";
       }()},
      // A button of a set line height whose label wraps is those lines and its paddings tall;
      // past one line it fell to the default chrome and stood four pixels too tall.
      {"wrapped button labels of a set line height", "body{margin:0;font:16px Arial} p{margin:0}",
       [] {
         const std::string link = "font:12px/1.2 Arial;letter-spacing:2px;padding:14px 26px;color:#fff";
         return "<table width=\"200\" cellpadding=\"0\" cellspacing=\"0\"><tr><td style=\"text-align:center;"
                "background:#b5654a\"><a id=\"c1\" href=\"#\" style=\"display:inline-block;" + link + "\">Download the "
                "guide and the map</a></td></tr></table><div style=\"width:200px\"><table cellpadding=\"0\" "
                "cellspacing=\"0\"><tr><td style=\"text-align:center;background:#b5654a\"><a id=\"c2\" href=\"#\" "
                "style=\"display:block;" + link + "\">Reserve a seat at the next workshop</a></td></tr></table></div>"
                "<p id=\"c3\">After the wrapped buttons</p>";
       }()},
      // A word that overflows the line by less than a twentieth of a pixel was joined to the part
      // before its hyphen; the padding after it then carried the whole padded code to the next line.
      // Chromium keeps the part before the hyphen on the line. The first line's top takes in the
      // code's padding box in chromium's measure, not in ours: cl1 compares its left and width.
      {"padded code split at its hyphen", "body{margin:0} p{margin:0}",
       "<div id=\"cl1\" style=\"width:540px;margin-left:30px;font:14px/1.6 Roboto\">Drop it on any wrapper and the "
       "cards switch to a side-by-side layout when <code id=\"c2\" style=\"font:13px 'Liberation Mono',monospace;"
       "padding:1px 4px;background:#f0f4f8\">.card-grid</code> is wide enough, whatever the viewport.</div><p "
       "id=\"c3\">After the code</p>"},
      // A block link in a cell of a set width lays out lines of its own: its own strut, its set line
      // height and its paddings make its box. It took the cell's 16 px line and stood 4 px too tall.
      {"block links of a set line height in set-width cells", "body{margin:0;font:16px Arial} p{margin:0}",
       [] {
         const std::string link = "display:block;font:12px/1.2 Arial;letter-spacing:2px;padding:14px 26px;color:#fff";
         return "<table width=\"200\" cellpadding=\"0\" cellspacing=\"0\"><tr><td style=\"background:#b5654a\"><a "
                "id=\"c1\" href=\"#\" style=\"" + link + "\">Get it</a></td></tr></table><table width=\"200\" "
                "cellpadding=\"0\" cellspacing=\"0\"><tr><td style=\"background:#b5654a\"><a id=\"c2\" href=\"#\" "
                "style=\"" + link + "\">Download the guide and more words</a></td></tr></table><p id=\"c3\">After the "
                "block links</p>";
       }()},
      // A line breaks after the question mark of an address's query, so a table of automatic
      // width is as narrow as the query's piece. Its least width took the path and query as one.
      {"an address's query in an automatic table", "body{margin:0;font:12px Arial} p{margin:0}",
       "<div style=\"width:300px\"><table cellpadding=\"0\" cellspacing=\"0\"><tr><td style=\"text-align:right\">"
       "<p id=\"c1\">Copy it: https://go.example.com/webinar-close-faster?elqTrackId=4f1a2b9c7d3e4a5f8b6c0d1e2f3a4b5c"
       "&amp;elq=7e2c5d1f9a4b4c3d8e6f0a1b2c3d4e5f</p></td></tr></table></div>"},
      // A centred table of width and max-width 640px grows to its longest word and its cell's
      // paddings, past the page too. We held it to 640 px and let the address overflow.
      {"a long address in a table of a maximum width", "body{margin:0;font:12px Arial} p{margin:0}",
       [] {
         const std::string table = "<table cellpadding=\"0\" cellspacing=\"0\" width=\"640\" align=\"center\" "
                                   "style=\"width:640px;max-width:640px\"><tr><td style=\"padding:10px 40px\">";
         const std::string url = "https://go.example.com/webinar-close-faster?elqTrackId=4f1a2b9c7d3e4a5f8b6c0d1e2f3a4b5c"
                                 "&amp;elq=7e2c5d1f9a4b4c3d8e6f0a1b2c3d4e5f&amp;elqaid=4821";
         return table + "<p id=\"c1\">Copy this address: " + url + "</p></td></tr></table>" + table +
                "<p id=\"c2\">Or paste this one: " + url + "&amp;elqat=1&amp;elqCampaignId=11937&amp;elqx=123456789"
                "</p></td></tr></table>";
       }()},
      // A table of width 100% grows past its room to a long address in a table it holds, and the
      // centred tables beside that one are centred in the wider table. It stayed at its room.
      {"a long address widening a full-width wrapper", "body{margin:0;font:12px Arial} p{margin:0}",
       [] {
         const std::string table = "<table cellpadding=\"0\" cellspacing=\"0\" width=\"640\" align=\"center\" "
                                   "style=\"width:640px;max-width:640px\"><tr><td style=\"padding:10px 40px\">";
         return "<div><table cellpadding=\"0\" cellspacing=\"0\" width=\"100%\"><tr><td align=\"center\" "
                "style=\"padding:20px 0\">" + table + "<p id=\"c1\">Centred heading</p></td></tr></table>" + table +
                "<p id=\"c2\">Copy this address: https://go.example.com/webinar-close-faster?elqTrackId="
                "4f1a2b9c7d3e4a5f8b6c0d1e2f3a4b5c&amp;elq=7e2c5d1f9a4b4c3d8e6f0a1b2c3d4e5f&amp;elqaid=4821&amp;elqat=1"
                "&amp;elqCampaignId=11937&amp;elqx=123456789</p></td></tr></table></td></tr></table></div>";
       }()},
      // A vertical-align length moves a picture (its box or its alternative text) and words that
      // far off the baseline, the line growing to hold them. It was read as baseline.
      {"vertical-align lengths", "body{margin:0;font:16px Arial} p{margin:0} td{font:13px/20px Arial}",
       "<table cellpadding=\"0\" cellspacing=\"0\"><tr><td><img src=\"https://img.invalid/x.png\" width=\"16\" "
       "height=\"16\" alt=\"\" style=\"vertical-align:-10px\"> <span id=\"c1\">Beside the icon</span></td></tr>"
       "</table><p id=\"c2\">After the lowered icon</p><div style=\"font:12px/16px Arial\"><a href=\"#\"><img "
       "src=\"https://img.invalid/bug.png\" width=\"16\" height=\"16\" alt=\"Bug\" style=\"vertical-align:-3px\"> "
       "<span id=\"c3\">PAY-2291</span></a></div><p id=\"c4\">After the lowered text of a picture</p><p "
       "style=\"line-height:20px\">Plain <span id=\"c5\" style=\"vertical-align:6px\">raised</span> and <span "
       "id=\"c6\" style=\"vertical-align:-0.5em\">sunk</span> words</p><p id=\"c7\">After the "
       "moved words</p>"},
      // A floated phrase after a picture of a set box on its first line goes to that line's side:
      // the picture is one word of the line, in a cell and in a box of a set width. The float was
      // left on the line as text.
      {"floats after pictures on their line", "body{margin:0;font:16px Arial} p{margin:0} td{font:13px/20px Arial}",
       "<table width=\"600\" cellpadding=\"0\" cellspacing=\"0\"><tr><td><img src=\"https://img.invalid/x.png\" "
       "width=\"16\" height=\"16\" alt=\"\"> A failed job <span id=\"c1\" style=\"float:right\">4m 02s</span></td>"
       "</tr></table><table width=\"600\" cellpadding=\"0\" cellspacing=\"0\"><tr><td style=\"padding:10px 14px\">"
       "<img src=\"https://img.invalid/x.png\" width=\"16\" height=\"16\" alt=\"\"> <span id=\"c2\">A second "
       "job</span> <span id=\"c3\" style=\"float:right\">1m 18s</span></td></tr></table><div style=\"width:500px\">"
       "<span id=\"c4\">Words before the icon</span> <img src=\"https://img.invalid/y.png\" width=\"20\" "
       "height=\"20\" alt=\"\" style=\"margin-left:4px\"><span id=\"c5\" style=\"float:right\">Right</span></div>"
       "<p id=\"c6\">After the floats</p>"},
      // A row of inline-block links round a block picture each is a line of those pictures: one
      // that does not load stands on its alternative text's last line, a short text beside the
      // icon 16 px lower than one wrapped below it. The row became a table of bottom-aligned cells.
      {"rows of links round pictures that do not load",
       "body{margin:0;font:16px Arial} p{margin:0} .i{display:inline-block;margin:0 5px} .i img{display:block;border:0}",
       "<table width=\"600\" cellpadding=\"0\" cellspacing=\"0\"><tr><td align=\"center\" style=\"padding:24px 10px "
       "6px\"><a class=\"i\" href=\"#\"><img src=\"https://img.invalid/i.png\" width=\"28\" height=\"28\" "
       "alt=\"Instagram\"></a> <a class=\"i\" href=\"#\"><img src=\"https://img.invalid/f.png\" width=\"28\" "
       "height=\"28\" alt=\"Facebook\"></a> <a class=\"i\" href=\"#\"><img src=\"https://img.invalid/x.png\" "
       "width=\"28\" height=\"28\" alt=\"X\"></a></td></tr></table><p id=\"c1\">After the icons in a cell</p><div "
       "style=\"text-align:center\"><a class=\"i\" href=\"#\"><img src=\"https://img.invalid/x.png\" width=\"28\" "
       "height=\"28\" alt=\"X\"></a> <a class=\"i\" href=\"#\"><img src=\"https://img.invalid/y.png\" "
       "width=\"28\" height=\"28\" alt=\"YouTube\"></a></div><p id=\"c2\">After the icons in a box</p>"},
      // A cell whose one picture stands in a padded cell of a table inside it holds that padding
      // once: the table keeps it. As the cell's insets too, a logo's cell was 58 px too tall.
      {"pictures in padded cells of tables in cells", "body{margin:0;font:16px Arial} p{margin:0}",
       "<table width=\"600\" cellpadding=\"0\" cellspacing=\"0\"><tr><td><table width=\"100%\" cellpadding=\"0\" "
       "cellspacing=\"0\"><tr><td align=\"center\" style=\"padding:32px 0 26px 0\"><img "
       "src=\"https://img.invalid/logo.png\" width=\"150\" height=\"34\" alt=\"Tessera+\" style=\"display:block\">"
       "</td></tr></table></td></tr><tr><td id=\"c1\">Below the logo</td></tr></table><p id=\"c2\">After the table</p>"},
      // An empty inline-block of a set box aligned middle has its middle half an x-height above
      // the baseline, its lower half below it. It stood on the baseline: the words beside it were
      // 10 px low, the line 4 px too tall.
      {"empty boxes aligned middle", "body{margin:0;font:16px Arial} p{margin:0} .b{display:inline-block;"
       "vertical-align:middle;background:#c33}",
       "<div><span class=\"b\" style=\"width:28px;height:28px\"></span> <span id=\"c1\">Beside the box</span></div>"
       "<p id=\"c2\">After the box</p>"},
      // An empty block of paddings in a cell is as tall as they are: beside text, beside a logo in
      // the cell, and beside one in a cell of a table inside it that also draws a bottom border.
      // The empty blocks and that border were dropped.
      {"empty blocks of paddings in cells", "body{margin:0;font:16px Arial} p{margin:0} img{display:block;border:0}",
       [] {
         const std::string logo = "<a href=\"#\"><img src=\"https://img.invalid/logo.png\" width=\"170\" "
                                  "height=\"46\" alt=\"Logo\"></a><div style=\"padding-top:10px;font-size:12px\">"
                                  "</div>";
         const std::string table = "<table width=\"600\" cellpadding=\"0\" cellspacing=\"0\"><tr><td>";
         return "<table cellpadding=\"0\" cellspacing=\"0\"><tr><td><div>Text</div><div style=\"padding-bottom:"
                "10px\"></div></td></tr><tr><td id=\"c1\">Below the text</td></tr></table>" + table + logo +
                "</td></tr><tr><td id=\"c2\">Below the logo</td></tr></table>" + table + "<table width=\"100%\" "
                "cellpadding=\"0\" cellspacing=\"0\"><tr><td style=\"border-bottom:3px solid #000\">" + logo +
                "</td></tr></table></td></tr><tr><td id=\"c3\">Below the bordered logo</td></tr></table>";
       }()},
      // A picture aligned middle, alone on its line, leaves the line its strut: a broken one of a
      // line height of 1 made a line of its own 16 px where chromium's holds the box's 28 px.
      {"lone pictures aligned middle", "body{margin:0;font:16px Arial} p{margin:0}",
       "<div style=\"font-size:24px;margin:10px 0;text-align:center\"><img src=\"https://img.invalid/logo.png\" "
       "width=\"140\" alt=\"Logo\" style=\"vertical-align:middle;line-height:1;font-size:16px;border:0\"></div>"
       "<p id=\"c1\">After the logo</p>"},
      // A cell's leading picture in a block of vertical margins, before a table, keeps that block:
      // taken out as the cell's own picture, the margins went and the table stood 98 px high.
      {"pictures in blocks of margins before tables", "body{margin:0;font:16px Arial} p{margin:0}",
       "<table cellpadding=\"0\" cellspacing=\"0\"><tr><td style=\"width:600px\"><div style=\"margin:48px 0;"
       "text-align:center\"><a href=\"#\"><img src=\"https://img.invalid/logo.png\" width=\"140\" alt=\"Logo\" "
       "style=\"vertical-align:middle;line-height:1;border:0\"></a></div><table style=\"width:100%\" "
       "cellpadding=\"0\" cellspacing=\"0\"><tr><td style=\"padding:48px\"><table style=\"width:100%\" "
       "cellpadding=\"0\" cellspacing=\"0\"><tr><td style=\"width:32px\">A</td><td><p id=\"c1\">Beside the "
       "mark</p></td></tr></table></td></tr></table></td></tr></table><p id=\"c2\">After the table</p>"},
      // The spaces that end an inline block's text go with the end of its line: kept in a cell's
      // runs, a right-aligned button's label stood a space (7 px) left of chromium's.
      {"spaces at the ends of inline blocks in cells", "body{margin:0;font:16px Arial} p{margin:0}",
       "<table width=\"600\" cellpadding=\"0\" cellspacing=\"0\"><tr><td style=\"width:60%\"><p id=\"c1\">"
       "Members</p></td><td style=\"text-align:right\"><div>&zwj;</div><a href=\"#\" style=\"display:inline-block;"
       "padding:12px 20px;font-size:24px;background:#78350f;color:#fff\"> <span id=\"c2\">Join for free</span> "
       "</a></td></tr></table>"},
      // A character the generic family's face lacks comes from a later family of the list, as
      // from any other: with system-ui first, arrows came from an installed fallback, 2.6 px narrower.
      {"characters from families after a generic one", "body{margin:0;font:16px Arial} p{margin:0}",
       "<p id=\"c1\" style=\"font-family:system-ui, sans-serif\">Next &rarr;&rarr;&rarr;</p>"},
      // A block of text of a minimum height in a cell is at least that tall. The cell's text runs
      // kept only its lines: a heading of 21 px in a 30 px box left the blocks below 9 px high.
      {"blocks of text of a minimum height in cells",
       "body{margin:0;font:16px Arial} p{margin:0} [data-slot]{min-height:30px}",
       "<table width=\"600\" cellpadding=\"0\" cellspacing=\"0\"><tr><td style=\"padding:0 25px\"><div "
       "data-slot=\"1\"><h2 id=\"c1\" style=\"margin:0;font-size:18px\">Thinking about switching plans?</h2></div>"
       "</td></tr></table><p id=\"c2\">After the table</p>"},
      // A table of no width round a rounded cell shrinks to its link, an inline-block of a set
      // width: the label is centred, and wraps, in that width. We dropped the width for the label's.
      {"button links of a set width in rounded cells", "body{margin:0;font:16px Arial} p{margin:0}",
       "<table width=\"600\" cellpadding=\"0\" cellspacing=\"0\"><tr><td style=\"padding:26px 40px\"><p>Book a "
       "visit</p><table cellpadding=\"0\" cellspacing=\"0\"><tr><td align=\"center\" bgcolor=\"#00857c\" "
       "style=\"border-radius:3px\"><a id=\"cl1\" href=\"#\" style=\"background-color:#00857c;color:#fff;"
       "display:inline-block;font-weight:bold;line-height:44px;text-align:center;text-decoration:none;width:200px\">"
       "Book a demo</a></td></tr></table></td></tr></table><p id=\"c2\">After the button</p><table "
       "cellpadding=\"0\" cellspacing=\"0\"><tr><td bgcolor=\"#00857c\" style=\"border-radius:3px\"><a href=\"#\" "
       "style=\"background-color:#00857c;display:inline-block;line-height:44px;text-align:center;width:80px\">"
       "Save my spot</a></td></tr></table><p id=\"c3\">After the wrapped button</p>"},
      // A padded figcaption or header in a cell is a block with its padding, as a div is. Set as
      // the cell's text runs, a caption lost 6 px above it and a header its 20 px insets.
      {"padded blocks of other tags in cells", "body{margin:0;font:16px Arial} p{margin:0}",
       "<table width=\"600\" cellpadding=\"0\" cellspacing=\"0\"><tr><td>Above the figure</td></tr><tr><td "
       "align=\"center\" style=\"padding:12px 0\"><figure style=\"margin:0\"><img src=\"https://img.invalid/c.png\" "
       "alt=\"A chart\" width=\"596\" style=\"display:block;width:100%;height:auto\"><figcaption id=\"c1\" "
       "style=\"padding-top:6px\">The caption</figcaption></figure></td></tr><tr><td><header style=\"padding:10px "
       "20px\"><span id=\"c2\">A padded header</span></header></td></tr></table><p id=\"c3\">After the table</p>"},
      // An inline picture's side margins are part of its cell's widest line, loaded or not. Left
      // out of the column widths, an order table's columns after a product's picture began 10 px early.
      {"margins of inline pictures in column widths",
       "body{margin:0;font:14px Arial} p{margin:0} td{padding:12px;border:1px solid #ccc}",
       "<table width=\"100%\" cellspacing=\"0\" style=\"border-collapse:collapse\"><tr><td><img "
       "src=\"https://img.invalid/t.jpg\" width=\"48\" height=\"48\" alt=\"\" style=\"vertical-align:middle;"
       "margin-right:10px\">Speckled Teapot</td><td id=\"c1\">Quantity</td><td id=\"c2\">Price</td></tr></table>"
       "<table width=\"100%\" cellspacing=\"0\" style=\"border-collapse:collapse\"><tr><td><img "
       "src=\"https://img.invalid/t.jpg\" alt=\"Teapot\" style=\"margin:0 30px 0 20px\">Tea Bowl</td><td "
       "id=\"c3\">Count</td><td id=\"c4\">Cost</td></tr></table><p id=\"c5\">After the tables</p>"},
      // A cell of font-size 0 passes its own style to the tables inside it. It took the bold face
      // of a heading beside them, and the tables' plain text was set bold and wrapped early.
      {"cells of no font size beside bold headings", "body{margin:0;font:16px Arial} p{margin:0}",
       "<table width=\"400\" cellpadding=\"0\" cellspacing=\"0\"><tr><td style=\"font-size:0\"><table "
       "cellpadding=\"0\" cellspacing=\"0\"><tr><td style=\"padding-top:0\"><table style=\"border-collapse:"
       "collapse\"><tr><td style=\"text-align:center;font-size:13px\"><strong id=\"c1\">9:30</strong></td></tr>"
       "</table><h3 style=\"font-size:17px\"><strong>Classroom tours</strong></h3><table style=\"border-collapse:"
       "collapse\"><tr><td id=\"c2\" style=\"text-align:center;font-size:14px\">Small groups led by our guides, "
       "every fifteen minutes through the morning.</td></tr></table></td></tr></table></td></tr></table>"
       "<p id=\"c3\">After the table</p>"},
      // A block picture that does not load is as high as a normal line of its alternative text:
      // the face's rounded ascent, descent and gap. Unrounded, each stood 0.3 px short.
      {"lines of alternative texts of block pictures", "body{margin:0} p{margin:0}",
       "<table width=\"500\" cellpadding=\"0\" cellspacing=\"0\">"
       "<tr><td><img src=\"https://img.invalid/p.jpg\" alt=\"Picture\" width=\"500\" style=\"display:block\"></td></tr>"
       "<tr><td><img src=\"https://img.invalid/p.jpg\" alt=\"Picture\" width=\"500\" style=\"display:block\"></td></tr>"
       "<tr><td><img src=\"https://img.invalid/p.jpg\" alt=\"Picture\" width=\"500\" style=\"display:block\"></td></tr>"
       "<tr><td><img src=\"https://img.invalid/p.jpg\" alt=\"Picture\" width=\"500\" style=\"display:block\"></td></tr>"
       "<tr><td><img src=\"https://img.invalid/p.jpg\" alt=\"Picture\" width=\"500\" style=\"display:block\"></td></tr>"
       "<tr><td><img src=\"https://img.invalid/p.jpg\" alt=\"Picture\" width=\"500\" style=\"display:block\"></td></tr>"
       "<tr><td><img src=\"https://img.invalid/p.jpg\" alt=\"Picture\" width=\"500\" style=\"display:block\"></td></tr>"
       "<tr><td><img src=\"https://img.invalid/p.jpg\" alt=\"Picture\" width=\"500\" style=\"display:block\"></td></tr>"
       "<tr><td><img src=\"https://img.invalid/p.jpg\" alt=\"Picture\" width=\"500\" style=\"display:block\"></td></tr>"
       "<tr><td><img src=\"https://img.invalid/p.jpg\" alt=\"Picture\" width=\"500\" style=\"display:block\"></td></tr>"
       "</table><p id=\"c1\">After the pictures</p>"},
      // A picture's align=middle or center puts its middle on the baseline (absmiddle is CSS
      // middle): the line grows below. We read it as middle, half an x-height higher, 5 px short.
      {"pictures aligned to the middle by their align attribute", "body{margin:0;font:16px Arial} p{margin:0}",
       "<table width=\"100%\" cellpadding=\"0\" cellspacing=\"0\"><tr><td style=\"padding:25px 10px\">"
       "<table width=\"100%\" cellpadding=\"0\" cellspacing=\"0\"><tr><td align=\"center\"><img align=\"center\" "
       "src=\"https://img.invalid/logo.png\" alt=\"brand-logo\" width=\"168\" style=\"display:inline-block;"
       "height:auto;width:100%;max-width:168px\"></td></tr></table></td></tr></table><p id=\"c1\">Under the logo</p>"
       "<div style=\"text-align:center\"><img align=\"center\" src=\"https://img.invalid/a.png\" alt=\"x\" "
       "width=\"168\" height=\"40\"></div><p id=\"c2\">Under a lone one</p>"
       "<div>Text <img align=\"middle\" src=\"https://img.invalid/b.png\" alt=\"x\"></div>"
       "<div>Text <img align=\"absmiddle\" src=\"https://img.invalid/c.png\" alt=\"x\"></div>"
       "<p id=\"c3\">Under lines of text</p>"},
      // A flex container's inline children are blockified items on their own line height, and a
      // run of text between them is an item too. We set them on the container's taller strut and
      // dropped the text runs; three items spaced apart got unequal gaps.
      {"inline items and text runs of flex containers", "body{margin:0;font:18px Arial} p{margin:0}",
       "<div style=\"line-height:27px\"><div style=\"display:flex;flex-direction:column;font-size:13px\"><span "
       "style=\"line-height:1.5em\">Grid</span><a style=\"line-height:1.5em\">Cell</a></div>"
       "<div style=\"display:flex;align-items:center;font-size:13px\"><span style=\"line-height:1.5em\">Author"
       "</span></div></div><p id=\"c1\">Under the items</p>"
       "<div style=\"display:flex;justify-content:space-between;width:400px\"><span id=\"c2\">Total due</span> "
       "<b id=\"c3\">12 EUR</b> <span id=\"c4\">net</span></div>"
       "<div style=\"display:flex;justify-content:space-around\"><span id=\"c5\">One</span><b id=\"c6\">Two"
       "</b><span id=\"c7\">Three</span></div>"
       "<div id=\"c8\" style=\"display:flex;justify-content:space-between\">Plain words <b>and bold</b> after</div>"},
      // A link that paints its own box sits inside the spacing of the tables and the borders and
      // paddings of the cells round it. We kept only the cells' top and bottom paddings.
      {"filled links inside framed cells", "body{margin:0;font:16px Arial} p{margin:0}",
       "<table width=\"100%\" cellpadding=\"0\" cellspacing=\"0\"><tr><td>Above the button</td></tr><tr><td "
       "style=\"padding:14px 25px\"><table cellpadding=\"0\" cellspacing=\"4\"><tr><td style=\"border:2px solid "
       "#6246ea;padding:5px 10px\"><a href=\"#\" id=\"c1\" style=\"display:inline-block;background:#6246ea;"
       "color:#fff;padding:14px 32px\">Try it</a></td></tr></table></td></tr></table><p id=\"c2\">After the "
       "button</p><table width=\"100%\" cellpadding=\"0\" cellspacing=\"0\"><tr><td style=\"padding:14px 25px\">"
       "<table cellpadding=\"0\" cellspacing=\"4\"><tr><td style=\"border:2px solid #6246ea;padding:5px 10px\">"
       "<a href=\"#\" id=\"c3\" style=\"display:inline-block;background:#6246ea;color:#fff;padding:14px 32px\">"
       "Sign in</a></td></tr></table></td></tr></table><p id=\"c4\">After the second</p>"},
      // Columns of width 100% and a max-width that do not fit one line each keep their max-width
      // on a line of their own; we stretched each to the line, and its text wrapped late.
      {"capped full-width columns on lines of their own",
       "body{margin:0;font-family:Verdana} p{margin:0} .tip{display:inline-block;width:100%;max-width:250px;"
       "vertical-align:top}",
       "<table width=\"520\" cellpadding=\"0\" cellspacing=\"0\"><tr><td style=\"padding:24px 34px;font-size:0\">"
       "<div class=\"tip\"><table width=\"100%\" cellpadding=\"0\" cellspacing=\"0\"><tr><td width=\"34\" "
       "style=\"padding:0 10px 14px\"><img src=\"https://img.invalid/a.png\" width=\"24\" height=\"24\" alt=\"\" "
       "style=\"display:block\"></td><td id=\"c1\" style=\"padding:0 10px 14px 0;font-size:12px\">Ignore this "
       "message. Your current password keeps working and nothing changes.</td></tr></table></div>"
       "<div class=\"tip\"><table width=\"100%\" cellpadding=\"0\" cellspacing=\"0\"><tr><td width=\"34\" "
       "style=\"padding:0 10px 14px\"><img src=\"https://img.invalid/b.png\" width=\"24\" height=\"24\" alt=\"\" "
       "style=\"display:block\"></td><td id=\"c2\" style=\"padding:0 10px 14px 0;font-size:12px\">An authenticator "
       "app stops most account takeovers cold.</td></tr></table></div></td></tr></table><p id=\"c3\">After</p>"},
      // A fixed table whose percent cells and their paddings ask more than its width shares it in
      // proportion to what each asks; we shared it by the percentages and dropped the paddings.
      {"percent columns of a fixed table with paddings", "body{margin:0;font-family:Arial} p{margin:0}",
       "<table style=\"table-layout:fixed\" width=\"600\" cellpadding=\"0\" cellspacing=\"0\"><tr><td "
       "style=\"width:40%;padding:28px 10px 20px 30px\"><p id=\"c1\">Left side</p></td><td style=\"width:60%;"
       "padding:28px 30px 20px 10px\"><p id=\"c2\">Right side</p></td></tr></table>"
       "<table style=\"table-layout:fixed;border-collapse:collapse\" width=\"600\" cellpadding=\"0\" "
       "cellspacing=\"0\"><tr><td style=\"width:40%;padding:0 50px\"><p id=\"c3\">Start</p></td><td "
       "style=\"width:60%;padding:0 5px\"><p id=\"c4\">End</p></td></tr></table>"
       "<table style=\"table-layout:fixed\" width=\"600\" cellpadding=\"0\" cellspacing=\"0\"><tr><td "
       "style=\"width:49.5%\"><p id=\"c5\">When</p></td><td style=\"width:1%;padding:20px 0\"><div "
       "style=\"width:1px;height:40px;background:#ccc;margin:0 auto\"></div></td><td style=\"width:49.5%\">"
       "<p id=\"c6\">Where</p></td></tr></table>"},
      // A link of block lines (an icon over its caption) lays them out one below the other inside its
      // padding and border. We took it for a one-line button, or dropped its box in a row of columns.
      {"links of an icon over a caption in columns", "body{margin:0;font:16px Arial} p{margin:0}",
       IconCaptionTiles()},
      // Inline-block columns wrap where the line of their container ends, inside the side margins of
      // the boxes round it. We left those margins out and kept a column on a line too short for it.
      {"columns inside a box of side margins", "body{margin:0;font:16px Arial} p{margin:0}",
       "<div style=\"max-width:560px;margin:0 auto\"><div style=\"margin:0 12px;padding:0 28px\"><div "
       "style=\"font-size:0\"><div style=\"display:inline-block;width:100px;font-size:16px\">One</div><div "
       "style=\"display:inline-block;width:100px;font-size:16px\">Two</div><div style=\"display:inline-block;"
       "width:100px;font-size:16px\">Three</div><div style=\"display:inline-block;width:100px;font-size:16px\">Four"
       "</div><div id=\"c1\" style=\"display:inline-block;width:100px;font-size:16px\">Fifth</div></div><p "
       "id=\"c2\">Under the columns</p></div></div>"},
      // A "</p>" with no paragraph open is an empty paragraph whose margins show (after a block
      // that closed the paragraph); in quirks mode a table stays inside it. We dropped it.
      {"stray paragraph end tags", "body{margin:0;font:16px Arial}",
       "<div><p style=\"margin:0\">Text</p></p></div><p id=\"c1\" style=\"margin:0\">After a stray end</p>"
       "<p style=\"margin:0\">Lead<div>Block</div></p><p id=\"c2\" style=\"margin:0\">After a block</p>"},
      {"paragraph end tags after tables in quirks mode", "body{margin:0;font:16px Arial}",
       "<p style=\"margin:0\">Lead<table><tr><td>Cell</td></tr></table></p><p id=\"c1\" style=\"margin:0\">"
       "After the table</p>", ""},
      // In quirks mode a cell with a nowrap attribute never gets narrower than its fixed width,
      // so the columns may overrun the table's. We shrank them to the table's width.
      {"fixed widths of nowrap cells in quirks mode", "body{margin:8px;font:15px Calibri,sans-serif} p{margin:0}",
       "<table cellspacing=\"0\" cellpadding=\"0\" width=\"200\" style=\"width:150pt;border-collapse:collapse\">"
       "<tr><td width=\"128\" nowrap style=\"width:96pt;border:solid black 1pt;padding:0 3.5pt\"><p id=\"c1\">"
       "Region</p></td><td width=\"85\" nowrap style=\"width:64pt;border:solid black 1pt;padding:0 3.5pt\"><p "
       "id=\"c2\" style=\"text-align:right\">Net sales</p></td><td width=\"85\" style=\"width:64pt;border:solid "
       "black 1pt;padding:0 3.5pt\"><p id=\"c3\" style=\"text-align:right\">Plan</p></td></tr></table>"
       "<table cellspacing=\"0\" cellpadding=\"0\" width=\"100\"><tr><td nowrap style=\"width:150px\" "
       "id=\"c4\">Left</td><td nowrap style=\"width:150px;text-align:right\" id=\"c5\">Right</td></tr></table>",
       ""},
      // An invisible zero-width no-break space at the head of a block draws with the text's own
      // face. We took it for an Arabic letter: its face's taller line put 4 px under the block.
      {"zero-width no-break space alone on a line", "body{margin:8px;font:16px 'Times New Roman'} p{margin:0}",
       "<div>Sent from my phone<br><br></div><div>\uFEFF<div id=\"c1\">Hi there,</div></div>"
       "<div>\uFEFF</div><p id=\"c2\">Under the empty line</p>"},
      // Text in an inline element after a nested block stands in an anonymous block of the box
      // round it. We found no block for the inline element and set the line at the page's edge.
      {"inline elements after a nested block", "body{margin:20px;font:16px Arial}",
       "<div>Love, S<div>Sarah</div><span id=\"c1\">-- </span><br><b>Signature</b></div>"
       "<div style=\"margin-left:40px;padding-left:10px\">Hi<p>Quoted</p><a href=\"#\" id=\"c2\">Link</a> and "
       "<b id=\"c3\">more</b></div>"},
      // A broken block picture of width 100% alone in an inline-block link is as wide as its icon and
      // alt text, as high as the attributes' shape gives at that width; we kept its maximum width, 16 px higher.
      {"percentage pictures alone in inline-block links", "body{margin:0} p{margin:0} .l{line-height:1.5}",
       "<table width=\"600\" cellpadding=\"0\" cellspacing=\"0\"><tr><td class=\"l\" align=\"center\"><a href=\"#\" "
       "style=\"display:inline-block;vertical-align:top\"><img src=\"https://img.invalid/logo.png\" width=\"140\" "
       "height=\"40\" alt=\"Fernwood\" style=\"display:block;line-height:100%;width:100%;height:auto;"
       "max-width:140px;border:0\"></a></td></tr></table><p id=\"c1\">After the logo</p><div class=\"l\"><a href=\"#\" "
       "style=\"display:inline-block;vertical-align:top\"><img src=\"https://img.invalid/logo.png\" width=\"210\" "
       "height=\"50\" alt=\"Clearwater River Trust\" style=\"display:block;line-height:100%;width:100%;"
       "height:auto;border:0\"></a></div><p id=\"c2\">After the wide logo</p>"},
      // A button table of margin-right:auto in a cell of align=center stays at the cell's start:
      // its auto end margin, not the centring, places it. We centred it, 275 px right.
      {"button tables held at the start by an auto end margin", "body{margin:0;font:16px Arial} p{margin:0}",
       "<table width=\"100%\" cellpadding=\"0\" cellspacing=\"0\"><tr><td align=\"center\"><table "
       "cellpadding=\"0\" cellspacing=\"0\" style=\"margin-right:auto\"><tr><td style=\"background-color:#6246ea;"
       "width:250px;text-align:center;line-height:48px\"><a id=\"cl1\" href=\"#\" style=\"display:block;color:#fff;"
       "text-decoration:none\">Pay invoice</a></td></tr></table></td></tr></table><p id=\"c2\">After the button</p>"},
      // Such a table in a full-width wrapper in a centred column's cell of a set width stands at the
      // column's start, 140 px in; we centred it in the whole width.
      {"button tables held at the start of a centred column", "body{margin:0;font:16px Arial} p{margin:0}",
       "<table width=\"100%\" cellpadding=\"0\" cellspacing=\"0\"><tr><td align=\"center\"><table "
       "cellpadding=\"0\" cellspacing=\"0\" style=\"margin-left:auto;margin-right:auto\"><tr><td "
       "style=\"width:520px\"><table width=\"100%\" cellpadding=\"0\" cellspacing=\"0\"><tr><td "
       "style=\"padding:4px 0 28px 0\"><table cellpadding=\"0\" cellspacing=\"0\" style=\"margin-right:auto\"><tr>"
       "<td style=\"background-color:#6246ea;width:250px;text-align:center;line-height:48px\"><a id=\"cl1\" "
       "href=\"#\" style=\"display:block;color:#fff;text-decoration:none\">Pay invoice</a></td></tr></table></td>"
       "</tr></table></td></tr></table></td></tr></table><p id=\"c2\">After the button</p>"},
      // Columns of vertical-align:inherit in a box of vertical-align:top stand on their line's top;
      // we kept them on the baseline, the shorter column a line lower.
      {"vertical alignment inherited by columns", "body{margin:0;font:14px Arial} p{margin:0}",
       "<div style=\"vertical-align:top;width:600px\"><div style=\"display:inline-block;width:250px;"
       "vertical-align:inherit\"><p id=\"c1\">Billed to</p><p>Line one</p><p>Line two</p><p>Line three</p></div>"
       "<div style=\"display:inline-block;width:270px;vertical-align:inherit\"><p id=\"c2\">Invoice details</p>"
       "<p>Line one</p></div></div><p id=\"c3\">After</p>"},
      // A block of a set height in a cell keeps that height: its content overflows it, the row is as
      // high as its box. We grew it to a big line and to a padded picture's strut, or lost a link's.
      {"blocks of a set height in cells", "body{margin:0;font-family:Arial} p{margin:0}",
       "<table cellspacing=\"0\" cellpadding=\"0\" width=\"100%\"><tr><td><div style=\"height:30px;background:#ccc\"><span "
       "style=\"font-size:50px\">Big</span></div><p id=\"c1\">Under</p></td></tr></table><p id=\"c2\">After "
       "one</p><table cellspacing=\"0\" cellpadding=\"0\" width=\"100%\"><tr><td><a href=\"#\" "
       "style=\"display:block;width:60px;height:60px\"><img src=\"https://img.invalid/p.png\" width=\"24\" "
       "height=\"24\" style=\"padding:18px\"></a></td></tr></table><p id=\"c3\">After two</p><table "
       "cellspacing=\"0\" cellpadding=\"0\" width=\"100%\" style=\"line-height:27px;font-size:18px\"><tr><td "
       "width=\"60\" style=\"padding:12px;vertical-align:middle\"><a href=\"#\" style=\"display:block;"
       "width:60px;height:60px\"><img src=\"https://img.invalid/p.png\" width=\"24\" height=\"24\" "
       "style=\"padding:18px\"></a></td><td style=\"vertical-align:middle\"><a href=\"#\" style=\"display:"
       "block\">Title</a><span>58 min</span></td></tr></table><p id=\"c4\">After three</p>"},
      // A table of side margins round a painted block link keeps those margins outside the link's
      // box. We laid the link out as a button and dropped them.
      {"side margins of tables round painted block links", "body{margin:0;font:16px Arial} p{margin:0}",
       "<table width=\"400\" cellpadding=\"0\" cellspacing=\"0\" style=\"margin:20px\"><tr><td><a id=\"c1\" "
       "href=\"#\" style=\"display:block;border:2px solid #00c;padding:10px;color:#000\">One line link</a></td>"
       "</tr></table><p id=\"c2\">After</p><table width=\"400\" cellpadding=\"0\" cellspacing=\"0\" "
       "style=\"margin-left:40px\"><tr><td><a id=\"c3\" href=\"#\" style=\"display:block;padding:10px;"
       "background:#eee\">Second link</a></td></tr></table><p id=\"c4\">After two</p>"},
      // A table of a set width round a padded link is placed as that wide a box, the link at its
      // cell's start. We made the button the table and centred it, or shrank a table round it to it.
      {"button links in tables of a set width", "body{margin:0;font:16px Arial} p{margin:0} "
       "a{display:inline-block;padding:10px 20px;background:#333;color:#fff}",
       "<center><table width=\"600\" cellpadding=\"0\" cellspacing=\"0\"><tr><td><a id=\"c1\" href=\"#\">Under "
       "a center</a></td></tr></table></center><table width=\"700\" cellpadding=\"0\" cellspacing=\"0\"><tr><td "
       "align=\"center\"><table width=\"600\" cellpadding=\"0\" cellspacing=\"0\"><tr><td><a id=\"c2\" "
       "href=\"#\">In a centred cell</a></td></tr></table></td></tr></table><table width=\"700\" cellpadding=\"0\" "
       "cellspacing=\"0\"><tr><td align=\"center\"><table cellpadding=\"0\" cellspacing=\"0\"><tr><td><table "
       "width=\"500\" cellpadding=\"0\" cellspacing=\"0\"><tr><td><a id=\"c3\" href=\"#\">Round a sized "
       "table</a></td></tr></table></td></tr></table></td></tr></table><p id=\"c4\">After the buttons</p>"},
      // A cell centred by a declaration centres its sole link in the table of a set width inside
      // it, which it does not move. We centred the link in the whole cell, 50 and 100 px too far right.
      {"links in sized tables of cells of a declared alignment", "body{margin:0;font:16px Arial} p{margin:0} "
       "a{display:inline-block;padding:10px 20px;background:#333;color:#fff}",
       "<table width=\"700\" cellpadding=\"0\" cellspacing=\"0\"><tr><td style=\"text-align:center\"><table "
       "width=\"600\" cellpadding=\"0\" cellspacing=\"0\"><tr><td><a id=\"c1\" href=\"#\">Centred in its table</a>"
       "</td></tr></table></td></tr></table><table width=\"700\" cellpadding=\"0\" cellspacing=\"0\"><tr><td "
       "style=\"text-align:right\"><table width=\"600\" cellpadding=\"0\" cellspacing=\"0\"><tr><td><a id=\"c2\" "
       "href=\"#\">Pushed right in its table</a></td></tr></table></td></tr></table><p id=\"c3\">After the buttons</p>"},
      // An outer table that fills its block is placed nowhere by its align attribute, and the
      // tables in its cell stand at the cell's start. We centred them, 100 px right of chromium.
      {"tables in cells of full-width centred tables", "body{margin:0;font:16px Arial} p{margin:0}",
       "<table width=\"100%\" align=\"center\" cellpadding=\"0\" cellspacing=\"0\"><tr><td><table width=\"600\" "
       "cellpadding=\"0\" cellspacing=\"0\"><tr><td id=\"c1\">A table at the start</td></tr></table></td></tr>"
       "</table><table width=\"100%\" align=\"center\" cellpadding=\"0\" cellspacing=\"0\"><tr><td><table "
       "width=\"600\" cellpadding=\"0\" cellspacing=\"0\"><tr><td id=\"c2\">First of two</td><td>Second</td></tr>"
       "</table></td></tr></table><table width=\"700\" align=\"center\" cellpadding=\"0\" cellspacing=\"0\"><tr>"
       "<td><table width=\"600\" cellpadding=\"0\" cellspacing=\"0\"><tr><td id=\"c3\">In a centred table</td>"
       "</tr></table></td></tr></table><p id=\"c4\">After the tables</p>"},
      // A picture in super text stays on its line, raised with that text, whose inline box
      // grows the line. We set it on a line of its own, the words after it on the next.
      {"pictures in super text", "body{margin:0;font:16px Arial} p{margin:0}",
       "<p><span id=\"c1\">Brand name</span><sup>" + LoadedPngTag() + " width=\"10\" height=\"10\" alt=\"\">"
       "</sup> <span id=\"c2\">after the mark</span></p><p id=\"c3\">Below the line</p><table width=\"600\" "
       "cellpadding=\"0\" cellspacing=\"0\"><tr><td><span id=\"c4\">In a cell</span><sup><img "
       "src=\"https://img.invalid/r.png\" width=\"8\" height=\"8\" alt=\"\"></sup><span id=\"c5\">and on</span>"
       "</td></tr></table><p id=\"c6\">After the table</p>"},
      // A cell's align attribute centres a block of a set width in it, whatever text-align the
      // block declares for its own lines. We set such a block's lines at the cell's start.
      {"blocks of a set width and their own alignment in centred cells",
       "body{margin:0;font:16px Arial} p{margin:0}",
       "<table width=\"100%\" cellpadding=\"0\" cellspacing=\"0\"><tr><td align=\"center\"><div "
       "style=\"width:600px;text-align:left\"><span id=\"c1\">A block of text</span></div></td></tr></table>"
       "<table width=\"100%\" cellpadding=\"0\" cellspacing=\"0\"><tr><td align=\"center\"><div "
       "style=\"width:600px;text-align:left\"><p id=\"c2\">Two</p><p id=\"c3\">Paragraphs</p></div></td></tr>"
       "</table><table width=\"100%\" cellpadding=\"0\" cellspacing=\"0\"><tr><td align=\"right\"><div "
       "style=\"width:500px;text-align:left\"><span id=\"c4\">Pushed right</span></div></td></tr></table>"
       "<p id=\"c5\">After the tables</p>"},
      // An inline picture of a blank alternative text that does not load, without both sizes,
      // shows nothing and takes no room in its column. We gave its column its set width, 600 px.
      {"blank pictures that do not load in column widths", "body{margin:0;font:16px Arial} p{margin:0}",
       "<table cellpadding=\"0\" cellspacing=\"0\"><tr><td><img src=\"https://img.invalid/x.png\" width=\"600\" "
       "alt=\"\"></td><td id=\"c1\">Beside a blank picture</td></tr></table><table cellpadding=\"0\" "
       "cellspacing=\"0\"><tr><td><img src=\"https://img.invalid/x.png\" width=\"600\" style=\"max-width:100%\" "
       "alt=\"\"></td><td id=\"c2\">Beside a capped one</td></tr></table><table cellpadding=\"0\" "
       "cellspacing=\"0\"><tr><td><img src=\"https://img.invalid/x.png\" width=\"600\" height=\"50\" alt=\"\">"
       "</td><td id=\"c3\">Beside a sized one</td></tr></table><p id=\"c4\">After the tables</p>"},
      // An empty inline-block aligned to its line's top or bottom hangs from that edge, the line
      // only as tall as it. We stood it on the baseline, the line 4 to 16 px too tall above or below.
      {"empty inline-blocks at their line's top or bottom", "body{margin:0;font:16px Arial} p{margin:0}",
       "<p><span style=\"display:inline-block;vertical-align:top;width:20px;height:30px\"></span><span "
       "id=\"c1\">Top box</span></p><p id=\"c2\">Below one</p><p><span style=\"display:inline-block;"
       "vertical-align:bottom;width:20px;height:30px\"></span><span id=\"c3\">Bottom box</span></p><p "
       "id=\"c4\">Below two</p><div style=\"font-size:0\"><span style=\"display:inline-block;vertical-align:top;"
       "width:100px\"></span><span style=\"display:inline-block;vertical-align:top;font-size:16px\" id=\"c5\">"
       "Beside in a zero font</span></div><p id=\"c6\">Below three</p>"},
      // Inline-tables of block pictures (social icons) share a line of a cell or a centred div: it
      // keeps the strut's descent under their baselines. In a cell we dropped it, 4 px short.
      {"a line of inline-tables of block content", "body{margin:0;font:16px Arial} p{margin:0}",
       [] {
         const auto icon = [](const std::string& AContent) {
           return "<table cellpadding=\"0\" cellspacing=\"0\" style=\"display:inline-table\"><tr><td "
                  "style=\"padding:0 6px\">" + AContent + "</td></tr></table>\n";
         };
         const std::string picture = "<a href=\"#\"><img src=\"https://img.invalid/i.png\" width=\"28\" "
                                     "height=\"28\" alt=\"I\" style=\"display:block\"></a>";
         const std::string box = "<div style=\"width:28px;height:28px;background:#c00\"></div>";
         return "<table width=\"600\" cellpadding=\"0\" cellspacing=\"0\"><tr><td align=\"center\" "
                "style=\"padding:26px 20px 6px\">\n" + icon(picture) + icon(picture) +
                "</td></tr></table><p id=\"c1\">Under the icons</p><div style=\"text-align:center\">" + icon(box) +
                icon(box) + "</div><p id=\"c2\">Under the boxes</p>";
       }()},
      // Inline-tables of several on a line keep their cellpadding and cellspacing round their cells.
      // We rewrote them as rows without either: each line 4 to 10 px short.
      {"cell padding and spacing of inline-tables on a line", "body{margin:0;font:16px Arial} p{margin:0}",
       [] {
         std::string body;
         int id = 1;
         for (const char* spacing : {"cellpadding=\"2\" cellspacing=\"0\"", "cellpadding=\"0\" cellspacing=\"3\"",
                                     "cellpadding=\"3\" cellspacing=\"2\""}) {
           body += "<table width=\"600\" cellpadding=\"0\" cellspacing=\"0\"><tr><td align=\"center\">";
           for (int k = 0; k < 2; ++k)
             body += "<table " + std::string(spacing) + " style=\"display:inline-table\"><tr><td><div "
                     "style=\"width:28px;height:28px;background:#c00\"></div></td></tr></table>\n";
           body += "</td></tr></table><p id=\"c" + std::to_string(id) + "\">Under row " + std::to_string(id) + "</p>";
           ++id;
         }
         return body;
       }()},
      // A painted block link holding blocks keeps its padding and border inside a wrapper of margins.
      // We walked through it: they became its blocks' margins and collapsed with the wrapper's.
      {"boxes of block links holding blocks", "body{margin:0;font:16px Arial} p{margin:0} h2{margin:0}",
       "<div style=\"margin:20px\"><a href=\"#\" style=\"display:block;border:2px solid #c00;padding:10px\">"
       "<span id=\"c1\" style=\"display:block\">Icon</span><span style=\"display:block\">Caption</span></a></div>"
       "<p id=\"c2\">After</p><div style=\"margin:20px\"><a href=\"#\" style=\"display:block;padding:10px;"
       "background:#eee\"><div id=\"c3\">Only block</div></a></div><p id=\"c4\">After two</p><div style=\""
       "margin:20px\"><a href=\"#\" style=\"display:block;border:2px solid #c00;padding:10px\"><h2 id=\"c5\">"
       "Head</h2><p>Text</p></a></div><p id=\"c6\">After three</p>"},
      // A paragraph's margin that a declaration set stays as given, also when it equals 1em of the
      // size the paragraph had before its own font size: we took it for the default and rescaled it.
      {"declared paragraph margins of the medium size", "body{margin:0;font:16px Arial} p.m{margin:0;font-size:10pt}",
       "<p class=\"m\" style=\"margin-bottom:16px\" id=\"c1\">From the header</p><p class=\"m\" id=\"c2\">"
       "Below the margin</p><p class=\"m\" style=\"margin-top:12pt\" id=\"c3\">Above the margin</p><p "
       "class=\"m\" style=\"margin:16px 0\" id=\"c4\">Both sides</p><p class=\"m\" id=\"c5\">After both</p>"},
      // A border shorthand holding a number without a unit is dropped whole, in quirks mode too,
      // where the width longhands read it as pixels. We drew a border of that many pixels.
      {"border shorthands of unitless widths", "body{margin:0;font:16px Arial} div{margin:0 0 4px}",
       "<div style=\"BORDER-LEFT: #b5c4df 5 solid; PADDING:0 0 0 5; MARGIN:0 0 0 5\" id=\"c1\">Quoted</div>"
       "<div style=\"border:4 solid red\" id=\"c2\">Framed</div><div style=\"border-left:solid 5px red;"
       "border-left:7 solid red\" id=\"c3\">Earlier one kept</div><div style=\"border-left-style:solid;"
       "border-left-width:6\" id=\"c4\">Longhand</div><div style=\"border-top:0 solid red\" id=\"c5\">Zero</div>",
       ""},
      // Border widths are whole pixels: cut down to one, a thinner one than a pixel made one. We
      // kept the fractions of 1.8px or 1pt, the boxes below them 1 to 2 px lower each.
      {"border widths in whole pixels", "body{margin:0;font:16px Arial} div{margin:0}",
       "<div style=\"border:1.8px solid red\" id=\"c1\">Thin frame</div><div style=\"border:2.9px solid red\" "
       "id=\"c2\">Wider frame</div><div style=\"border-top:1pt solid red;border-left:1pt solid red\" id=\"c3\">"
       "Point rules</div><div style=\"border:0.5px solid red\" id=\"c4\">Hairline</div><table style=\""
       "border-collapse:collapse\"><tr><td style=\"border:2.5px solid red;padding:0\" id=\"c5\">Cell</td></tr>"
       "</table><div id=\"c6\">After</div>"},
      // A box that opens with its own text and then holds blocks keeps its bottom margin below them.
      // We left it on its first lines: blocks after them stood a margin lower, the box's end none.
      {"margins of boxes of text and blocks", "body{margin:0;font:16px Arial} h2{margin:20px 0}",
       "<p>Opening words<span id=\"c1\" style=\"display:block\">Block</span>Closing words</p><p id=\"c2\">Next"
       "</p><h2>Head<span id=\"c3\" style=\"display:block;margin-top:6px\">Sub</span></h2><div style=\"margin:"
       "10px 0\">Line<div id=\"c4\">Inner</div></div><p id=\"c5\">Last</p>"},
      // Without a doctype a table stands inside the open paragraph, which goes on after it.
      // We closed the paragraph before the table: its margin stood above the table, none below.
      {"tables in paragraphs of quirks mode", "body{margin:0;font:16px Arial}",
       "<p>Opening<table><tr><td id=\"c1\">Cell</td></tr></table>After</p><p id=\"c2\">Next</p><p><table><tr>"
       "<td id=\"c3\">Cell two<tr><td>Row two</td></tr></table></p><div id=\"c4\">Below</div><p>Text<table "
       "cellpadding=\"4\"><tr><td><p id=\"c5\">Inner</p></td></tr></table><div id=\"c6\">Block after</div>",
       ""},
      // Without a doctype a quote's lines are as tall as their text, like a paragraph's: no strut.
      // We gave its lines the quote's strut: each line of smaller text stood 1 px taller.
      {"lines of quotes in quirks mode", "body{margin:0;font:14px Arial}",
       "<blockquote><font size=\"2\" id=\"c1\">From:</font><br><font size=\"2\">To:</font><br><font size=\"2\">"
       "Cc:</font><br><font size=\"2\" id=\"c2\">Date:</font><br><font size=\"2\" id=\"c3\">Subject:</font>"
       "</blockquote><p id=\"c4\">After</p>",
       ""},
      // A padded inline link in a cell of a frame, corners or shadow stays on the cell's line: its
      // vertical paddings paint round it. We made it a button and the cell grew by them.
      {"padded inline links in framed cells", "body{margin:0;font:16px Arial} p{margin:0}",
       [] {
         std::string body;
         int id = 1;
         for (const char* cell : {"style=\"border-radius:4px\" bgcolor=\"#c00\"", "style=\"border:2px solid #00c\"",
                                  "style=\"box-shadow:0 0 4px #000;padding:0 10px\"",
                                  "style=\"border:1px solid #00c;padding:8px;border-radius:6px\" bgcolor=\"#c00\""}) {
           body += "<table width=\"600\" cellpadding=\"0\" cellspacing=\"0\"><tr><td align=\"center\"><table "
                   "cellpadding=\"0\" cellspacing=\"0\"><tr><td " + std::string(cell) + "><a href=\"#\" style=\""
                   "padding:10px 20px;color:#fff;font-size:15px;line-height:20px\">Click here</a></td></tr></table>"
                   "</td></tr></table><p id=\"c" + std::to_string(id) + "\">Under button " + std::to_string(id) + "</p>";
           ++id;
         }
         return body;
       }()},
      // An inline-block alone on its line, aligned top, middle, bottom or on the baseline, empty or of
      // no height: the line keeps the strut. We gave the line the box's height, or none.
      {"lone inline-blocks keep the strut whatever their alignment", "body{margin:0;font:16px Arial} p{margin:0}",
       [] {
         std::string body;
         int id = 1;
         for (const char* align : {"top", "middle", "bottom", "baseline"})
           for (const char* box : {"height:10px", "height:0", "padding:4px 0;font-size:12px;line-height:14px"}) {
             body += "<div style=\"line-height:30px\"><span style=\"display:inline-block;width:20px;vertical-align:" +
                     std::string(align) + ";" + box + "\"></span></div><p id=\"c" + std::to_string(id) + "\">Under " +
                     std::to_string(id) + "</p>";
             ++id;
           }
         return body;
       }()},
      // A box that clips its overflow and holds only floats grows down to them, as any formatting
      // context does. We walked through it: what followed stood beside the floats, 60 px high.
      {"clipping boxes of floats alone hold them", "body{margin:0;font:16px/20px Arial} p{margin:0 0 10px}",
       "<p id=\"c1\">Above</p><div style=\"overflow:hidden\"><div style=\"float:left;width:100px;height:60px;"
       "background:#c00\"></div></div><p id=\"c2\">Under the floated box</p><div style=\"overflow:hidden;margin:10px 0\">"
       "<div style=\"float:right;width:60px;height:40px;background:#c00\"></div><div style=\"float:left;width:60px;"
       "height:30px\"></div></div><p id=\"c3\">Under two floats</p>"},
      // A cell's align attribute centres (or pushes right) a block capped by max-width, whatever
      // text-align the block declares for its lines. We left the capped block at the cell's start.
      {"capped blocks in cells of an align attribute", "body{margin:0;font:16px Arial} p{margin:0}",
       "<table width=\"100%\" cellpadding=\"0\" cellspacing=\"0\"><tr><td align=\"center\"><div style=\""
       "max-width:600px;text-align:left\"><span id=\"c1\">A capped block</span></div></td></tr></table><table "
       "width=\"100%\" cellpadding=\"0\" cellspacing=\"0\"><tr><td align=\"center\"><div style=\"width:100%;"
       "max-width:600px;text-align:left\"><p id=\"c2\">Two</p><p id=\"c3\">Paragraphs</p></div></td></tr></table>"
       "<table width=\"100%\" cellpadding=\"0\" cellspacing=\"0\"><tr><td align=\"right\"><div style=\""
       "max-width:500px;text-align:left\"><p id=\"c4\">Pushed right</p></div></td></tr></table><table width=\""
       "100%\" cellpadding=\"0\" cellspacing=\"0\"><tr><td align=\"center\" style=\"text-align:left\"><div "
       "style=\"max-width:600px\"><p id=\"c5\">A rule replaces the attribute</p></div></td></tr></table><p "
       "id=\"c6\">After the tables</p>"},
      // Rows of display:table-row in an inline-table or a table box are that table's rows, the white
      // space between them no text; a table box is as wide as it declares. We dropped the rows.
      {"css table rows and widths", "body{margin:0;font:16px Arial} p{margin:0}",
       "<div><span style=\"display:inline-table\">\n  <span style=\"display:table-row\">\n    <span style=\""
       "display:table-cell\">Aa</span>\n    <span style=\"display:table-cell\" id=\"c1\">Bb cell</span>\n  </span>"
       "\n  <span style=\"display:table-row\">\n    <span style=\"display:table-cell\" id=\"c2\">Cc</span>\n  "
       "</span>\n</span></div><p id=\"c3\">Under the rows</p><div style=\"display:table;width:400px\"><div style=\""
       "display:table-row\"><div style=\"display:table-cell\">Ii</div><div style=\"display:table-cell\" id=\"c4\">"
       "Jj cell</div></div></div><div style=\"display:table\"><div style=\"display:table-cell\">Gg</div><div "
       "style=\"display:table-cell\" id=\"c5\">Hh cell</div></div><p id=\"c6\">After the tables</p>"},
      // A percentage vertical-align raises or lowers the inline box by that share of its own line
      // height, growing the line. We read it as no shift at all.
      {"percentage vertical-align of inline text", "body{margin:0;font:16px Arial} p{margin:0}",
       "<p style=\"line-height:20px\"><span id=\"c1\">Base one</span> <span style=\"vertical-align:50%\">raised "
       "half</span></p><p id=\"c2\">Under one</p><p style=\"line-height:20px\"><span id=\"c3\">Base two</span> "
       "<span style=\"vertical-align:-50%\">lowered half</span></p><p id=\"c4\">Under two</p><p><span id=\"c5\">"
       "Base three</span> <span style=\"vertical-align:100%\">of a normal line</span></p><p id=\"c6\">After</p>"},
      // A block picture or a table that opens a list item has no line for the outside marker: the
      // marker takes no line of its own. We set the marker on a line above it, 18 px of it.
      {"block pictures opening list items", "body{margin:0;font:16px Arial} p{margin:0}",
       "<ul><li><img src=\"https://img.invalid/x.png\" width=\"100\" height=\"40\" alt=\"pic\" style=\""
       "display:block\"><span id=\"c1\">Caption</span></li><li id=\"c2\">Second item</li><li><img src=\""
       "https://img.invalid/x.png\" width=\"100\" height=\"40\" alt=\"\" style=\"display:block\"><span "
       "id=\"c3\">Third</span></li></ul><ol><li><img src=\"https://img.invalid/y.png\" width=\"100\" height=\"40\" "
       "style=\"display:block\"><p id=\"c4\">Para</p></li></ol><ul><li><table cellpadding=\"0\" cellspacing=\"0\"><tr>"
       "<td id=\"c5\" style=\"height:40px\">Cell</td></tr></table><span id=\"c6\">After the table</span></li></ul><p "
       "id=\"c7\">After the lists</p>"},
      // A one-cell table's border and its cell's both take room, side by side (collapsed, the wider
      // one); a border attribute gives the cell a pixel's frame. We kept the cell's border alone.
      {"one-cell tables framed and their cells framed", "body{margin:0;font:16px Arial} p{margin:0}",
       "<table cellspacing=\"0\" cellpadding=\"0\" style=\"border-top:3px solid red\"><tr><td style=\"border-top:3px "
       "solid red\" id=\"c1\">Top rules</td></tr></table><p id=\"c2\">After top</p><table cellspacing=\"0\" "
       "cellpadding=\"0\" style=\"border-left:3px solid red;border-bottom:3px solid red\"><tr><td style=\""
       "border-left:3px solid red;border-bottom:3px solid red\" id=\"c3\">Left and bottom</td></tr></table><p "
       "id=\"c4\">After bottom</p><table cellspacing=\"0\" cellpadding=\"0\" style=\"margin-left:auto;"
       "border-right:3px solid red\"><tr><td style=\"border-right:3px solid red\" id=\"c5\">Right rules</td></tr>"
       "</table><table cellspacing=\"0\" cellpadding=\"0\" border=\"3\"><tr><td style=\"border:2px solid red\" "
       "id=\"c6\">Attribute and cell</td></tr></table><table cellspacing=\"0\" cellpadding=\"0\" border=\"4\">"
       "<tr><td id=\"c7\">Attribute only</td></tr></table><table cellspacing=\"0\" cellpadding=\"0\" style=\""
       "border-collapse:collapse;border:4px solid red\"><tr><td style=\"border:2px solid red\" id=\"c8\">"
       "Collapsed</td></tr></table><table cellspacing=\"2\" cellpadding=\"0\" style=\"border:3px solid red\"><tr>"
       "<td style=\"border:3px solid red\" id=\"c9\">Spaced</td></tr></table><p id=\"c10\">End</p>"},
      // Faces are sized in 64ths of a pixel, cut down: an 11pt line is that much narrower and fits
      // a box a hair wider than it. We measured it at the exact size and broke it.
      {"font sizes in 64ths of a pixel", "body{margin:0;font:16px Arial} div{margin:0}",
       "<div style=\"width:767px;font:11pt Arial\" id=\"c1\">Dr Amadi is happy to be contacted directly about her "
       "research. You can write to her at n.amadi@rennick-univ.example.</div><div id=\"c2\">After Arial</div><div "
       "style=\"width:665px;font-family:Calibri,sans-serif;font-size:11pt\" id=\"c3\">The press office is glad to "
       "help you reach Dr Amadi about her research, at n.amadi@rennick-univ.example today.</div><div "
       "id=\"c4\">After Calibri</div>"},
      // A bordered or padded box of text and blocks ends below its last block, border and padding too.
      // We left its bottom border and padding on its first lines: the blocks after them stood lower.
      {"bottom edges of boxes of text and blocks", "body{margin:0;font:16px Arial} h2{margin:20px 0}",
       "<p style=\"border:1px solid\">Opening<span id=\"c1\" style=\"display:block\">Block</span>Closing</p><p "
       "id=\"c2\">Next</p><div style=\"padding:6px\">Line<div id=\"c3\" style=\"margin:10px 0\">Inner</div>End"
       "</div><p id=\"c4\">Second</p><h2 style=\"border-bottom:3px solid;padding-top:4px\">Head<span id=\"c5\" "
       "style=\"display:block\">Sub</span></h2><table><tr><td><p style=\"padding-bottom:5px\">Cell<span id=\"c6\" "
       "style=\"display:block\">Cell block</span></p><p id=\"c7\">After</p></td></tr></table>"},
      // A list item of its own text and then blocks ends below them: its margin, padding, border.
      // We left them on its first line: a nested list or block stood that much low.
      {"bottom edges of list items of text and blocks", "body{margin:0;font:16px Arial}",
       "<ul><li style=\"margin-bottom:10px\">Item<ul><li id=\"c1\">Nested</li><li>Second</li></ul></li><li "
       "id=\"c2\">Next</li></ul><ol><li style=\"padding-bottom:8px\">Point<br>Line<div id=\"c3\">Block</div>"
       "Tail</li><li id=\"c4\">Last</li></ol><ul><li style=\"margin-bottom:8px\"><p>Opening</p><p id=\"c5\">"
       "Closing</p></li><li id=\"c6\">After</li></ul>"},
      // A floated table met after text on a line stands at that line's top where it fits beside the
      // text so far, else below the line. We put it below the line always: 18 px low.
      {"floated tables after text on a line", "body{margin:0;font:16px Arial}",
       "<p>Opening<table align=\"right\"><tr><td id=\"c1\">Right</td></tr></table>after</p><p id=\"c2\">Next</p>"
       "<p style=\"padding:5px;border:1px solid\">Words<table align=\"left\"><tr><td id=\"c3\">Left</td></tr><tr>"
       "<td>Row</td></tr></table>and more</p><p>Text<table align=\"right\" width=\"40%\"><tr><td id=\"c4\">Share"
       "</td></tr></table>goes on</p><p>Narrow<table align=\"right\" width=\"790\"><tr><td id=\"c5\">Wide</td>"
       "</tr></table>line</p><div id=\"c6\">Below</div>",
       ""},
      // A floated table that opens a paragraph leaves the paragraph's top margin above its text too.
      // We gave that margin to the table alone: the text beside it stood 16 px high.
      {"floated tables opening a paragraph", "body{margin:0;font:16px Arial}",
       "<div>Before</div><p><table align=\"right\"><tr><td id=\"c1\">Float</td></tr></table><span id=\"c2\">"
       "Beside</span></p><p><table align=\"left\" width=\"100\"><tr><td id=\"c3\">Left</td></tr></table><span "
       "id=\"c4\">Next to it</span></p><div id=\"c5\">Below</div>",
       ""},
      // The line an inline-block opens is aligned by its cell's text-align; its own aligns its words
      // in its box only. We aligned the whole line by it: 157 px right (centre), 328 px (right).
      {"inline-block links align their own words only", "body{margin:0;font:16px Arial} p{margin:0}",
       [] {
         std::string body;
         int id = 1;
         for (const char* align : {"center", "right"}) {
           const std::string link = std::to_string(id++), after = std::to_string(id++);
           body += "<table width=\"600\" cellpadding=\"0\" cellspacing=\"0\"><tr><td><a id=\"c" + link +
                   "\" href=\"#\" style=\"display:inline-block;width:200px;padding:10px 0;text-align:" + align +
                   "\">Label " + align + "</a> <span id=\"c" + after + "\">after " + align +
                   "</span></td></tr></table>";
         }
         return body;
       }()},
      // A padded inline-block link that paints nothing shrinks to its label, which stands where the
      // cell's line puts the link. Drawn in the cell's width, we placed it by the link's text-align.
      {"unpainted inline-block links stand where their cell's line puts them",
       "body{margin:0;font:16px Arial} p{margin:0}",
       [] {
         std::string body;
         int id = 1;
         for (auto [cell, link] : std::initializer_list<std::pair<const char*, const char*>>{
                  {"", "center"},
                  {"", "right"},
                  {" align=\"center\"", "left"},
                  {" style=\"text-align:right\"", "center"},
                  {" style=\"padding:10px 20px\"", "center"}}) {
           const std::string n = std::to_string(id++);
           body += "<table width=\"600\" cellpadding=\"0\" cellspacing=\"0\"><tr><td" + std::string(cell) +
                   "><a id=\"c" + n + "\" href=\"#\" style=\"display:inline-block;padding:10px 20px;"
                   "text-align:" + link + "\">Label " + n + "</a></td></tr></table>";
         }
         body += "<table width=\"600\" cellpadding=\"0\" cellspacing=\"0\"><tr><td><div><a id=\"c" +
                 std::to_string(id) + "\" href=\"#\" style=\"display:inline-block;padding:10px 20px;text-align:center\">"
                 "Label in a div</a></div></td></tr></table>";
         return body;
       }()},
      // A link of paddings of its own in a padded cell has the cell's paddings around it, not in it
      // where its own are none: we had them both inside and outside, 10 px right.
      {"padded links keep the cell's paddings around them", "body{margin:0;font:16px Arial} p{margin:0}",
       "<table width=\"600\" cellpadding=\"0\" cellspacing=\"0\"><tr><td style=\"padding:10px\"><a id=\"c1\" "
       "href=\"#\" style=\"display:inline-block;width:200px;padding:10px 0;text-align:center\">First label</a></td></tr>"
       "</table><table width=\"600\" cellpadding=\"0\" cellspacing=\"0\"><tr><td style=\"padding:10px 30px\"><a "
       "id=\"c2\" href=\"#\" style=\"display:inline-block;width:200px;padding:10px 0 10px 5px;text-align:right\">"
       "Second label</a></td></tr></table><p id=\"c3\">After</p>"},
      // A link a rule shows as a block fills its cell of a set width, as one its own style shows
      // so (in any case of letters). We let it fill the whole width and centred it there, 250 px right.
      {"links shown as blocks by a rule fill their cell",
       "body{margin:0;font:16px Arial} p{margin:0} a.f{background:#c00;color:#fff} "
       "A.B{DISPLAY:BLOCK;BACKGROUND:#0a0;TEXT-ALIGN:CENTER} .b{display:block;text-align:center}",
       "<table cellpadding=\"0\" cellspacing=\"0\"><tr><td width=\"300\"><a id=\"c1\" class=\"B\" href=\"#\">"
       "Upper rule</a></td></tr></table><table cellpadding=\"0\" cellspacing=\"0\"><tr><td width=\"300\"><a "
       "id=\"c2\" class=\"b\" href=\"#\">Lower rule</a></td></tr></table><table cellpadding=\"0\" cellspacing="
       "\"0\"><tr><td width=\"300\"><a id=\"c3\" class=\"f\" href=\"#\" style=\"DISPLAY: Block; TEXT-ALIGN: "
       "Center\">Own style</a></td></tr></table><p id=\"c4\">After</p>"},
      // A family installed only through a stand-in is skipped even when named alone: the default
      // face draws the text. We drew a lone Segoe UI or Consolas with its stand-in.
      {"lone families installed only through a stand-in", "body{margin:0;font-size:16px} p{margin:0}",
       "<p style=\"font-family:Segoe UI\" id=\"c1\">Sehr geehrter Herr Lindner,</p><p style=\"font-family:"
       "'Segoe UI'\" id=\"c2\">Mit freundlichen Gr\u00fc\u00dfen</p><p style=\"font-family:Consolas\" id=\"c3\">"
       "A plain monospace name</p><p style=\"font-family:system-ui\" id=\"c4\">The system face</p><p style=\""
       "font-family:monospace\" id=\"c5\">The monospace face</p><p id=\"c6\">After them</p>"},
      // A table of a set percentage and a maximum width still grows to its content's least width,
      // a preformatted or nowrap line included. We held it at its maximum and let the line run out.
      {"tables grown to unbroken lines", "body{margin:0;font:16px Arial} p{margin:0}",
       "<table width=\"100%\" cellpadding=\"0\" cellspacing=\"0\" style=\"max-width:600px;margin:0 auto;"
       "padding:20px 24px\"><tr><td><p id=\"c1\">Above the code</p><pre style=\"margin:0\">const ok = "
       "verify(req.rawBody, req.headers[\"relay-signature\"], process.env.SECRET);\nshort</pre></td></tr></table>"
       "<table width=\"100%\" cellpadding=\"0\" cellspacing=\"0\" style=\"max-width:400px;margin:0 auto\"><tr><td>"
       "<p id=\"c2\">Above the line</p><div style=\"white-space:nowrap\">A line that may not wrap, whatever "
       "room its table declares it to have left</div></td></tr></table><p id=\"c3\">After the tables</p>"},
      // A float round a painted inline-block link keeps its margins, and they collapse with none.
      // We dropped the float's box, or let its top margin collapse into the paragraph's above.
      {"floats round button links", "body{margin:0;font:16px Arial} p{margin:0 0 16px}",
       "<p id=\"c1\">Above</p><div style=\"float:left;margin:8px 0 24px\"><a href=\"x\" id=\"c2\" style=\""
       "display:inline-block;padding:12px 24px\">Float link</a></div><p id=\"c3\" style=\"clear:both\">Between</p>"
       "<table align=\"left\" cellpadding=\"0\" cellspacing=\"0\" style=\"margin:8px 0 24px\"><tr><td>\n<a "
       "href=\"x\" id=\"c4\" style=\"display:inline-block;padding:12px 24px;background-color:#4f46e5;color:#fff\">"
       "Table link</a>\n</td></tr></table><div style=\"clear:both\"></div><p id=\"c5\">After</p>"},
      // Lines of a line height of 0 take no height, in a block, a cell and the cells of tables in
      // it, the glyphs straddling the line. We gave each line the normal height, 18 px. (Ids "cl…":
      // chromium's text rectangle is the glyphs', 9 px above the box of no height.)
      {"lines of a line height of 0 take no height", "body{margin:0;font:16px Arial} p{margin:0}",
       "<div style=\"line-height:0\" id=\"cl1\">A longer first line<br>Second</div><p id=\"c2\">After the div</p>"
       "<table width=\"600\" cellpadding=\"0\" cellspacing=\"0\"><tr><td style=\"line-height:0px\" id=\"cl3\">"
       "In a cell</td></tr></table><p id=\"c4\">After the cell</p><table width=\"600\" cellpadding=\"0\" "
       "cellspacing=\"0\"><tr><td style=\"font-size:0;line-height:0\"><table width=\"100%\" cellpadding=\"0\" "
       "cellspacing=\"0\"><tr><td style=\"font-size:16px\" id=\"cl5\">Inner one</td></tr></table><table "
       "width=\"100%\" cellpadding=\"0\" cellspacing=\"0\"><tr><td style=\"font-size:16px\" id=\"cl6\">Inner "
       "two</td></tr></table></td></tr></table><p id=\"c7\">After the tables</p><div style=\"line-height:0\">"
       "<div style=\"line-height:normal\" id=\"c8\">A normal child</div></div><div style=\"line-height:0\" "
       "id=\"cl9\">Zero <span id=\"c11\" style=\"line-height:normal\">beside normal</span></div><p id=\"c10\">After all</p>"},
      // A row's align attribute is inherited by its cells as one: it centres the tables and blocks
      // in them, as the cell's own would. We centred their lines alone and left the tables at the start.
      {"tables in cells of an aligned row", "body{margin:0;font:16px Arial} p{margin:0}",
       "<table width=\"600\" cellpadding=\"0\" cellspacing=\"0\"><tr align=\"center\"><td><table width=\"400\" "
       "cellpadding=\"0\" cellspacing=\"0\"><tr><td id=\"c1\">Inner of a centred row</td></tr></table></td></tr>"
       "</table><table width=\"600\" cellpadding=\"0\" cellspacing=\"0\"><tr align=\"center\"><td width=\"300\">"
       "<table width=\"200\" cellpadding=\"0\" cellspacing=\"0\"><tr><td id=\"c2\">Two cells</td></tr></table></td>"
       "<td id=\"c3\">Other</td></tr></table><table width=\"600\" cellpadding=\"0\" cellspacing=\"0\"><tr align="
       "\"center\"><td><table width=\"400\" cellpadding=\"0\" cellspacing=\"0\"><tr><td id=\"c4\">Before text</td>"
       "</tr></table><span id=\"c5\">Text after</span></td></tr></table><table width=\"600\" cellpadding=\"0\" "
       "cellspacing=\"0\"><tbody align=\"right\"><tr><td><table width=\"400\" cellpadding=\"0\" cellspacing=\"0\">"
       "<tr><td id=\"c6\">Right group</td></tr></table></td></tr></tbody></table><table width=\"600\" cellpadding="
       "\"0\" cellspacing=\"0\"><tr align=\"center\"><td><div><table width=\"400\" cellpadding=\"0\" cellspacing="
       "\"0\"><tr><td id=\"c7\">Through a div</td></tr></table></div></td></tr></table><table width=\"600\" "
       "cellpadding=\"0\" cellspacing=\"0\"><tr align=\"center\"><td style=\"text-align:left\"><table width=\"400\" "
       "cellpadding=\"0\" cellspacing=\"0\"><tr><td id=\"c8\">Own left</td></tr></table></td></tr></table><p "
       "id=\"c9\">After the tables</p>"},
      // An inline-table of one row of bare cells stands on the line of the text around it, its cells
      // side by side. We gave a table of more than one cell a line of its own below the text.
      {"inline tables of a few cells beside text", "body{margin:0;font:16px Arial} p{margin:0}",
       "<div id=\"c1\">Before <table style=\"display:inline-table\" cellpadding=\"0\" cellspacing=\"0\"><tr><td "
       "id=\"c2\">One</td><td id=\"c3\">Two</td><td id=\"c4\">Three</td></tr></table> after</div><p id=\"c5\">"
       "Next</p><table width=\"600\"><tr><td id=\"c6\">In a cell <table style=\"display:inline-table\" "
       "cellpadding=\"0\" cellspacing=\"0\"><tbody><tr><td id=\"c7\">Left</td><td id=\"c8\">Right</td></tr></tbody>"
       "</table> end</td></tr></table><p id=\"c9\">Below</p>"},
      // A plain inline-block inside a padded one is words of the outer one's line, in a block or a
      // cell, beside text or alone. We gave the inner box lines of its own and lost the outer padding.
      {"inline-blocks inside padded inline-blocks", "body{margin:0;font:16px Arial} p{margin:0}",
       "<div><div style=\"display:inline-block;padding:10px 20px\"><div id=\"c1\" style=\"display:inline-block;"
       "padding:5px\">Inner box</div></div> <span id=\"c2\">then</span></div><p id=\"c3\">Next</p><table "
       "width=\"600\" cellpadding=\"0\" cellspacing=\"0\"><tr><td><span style=\"display:inline-block;padding:10px "
       "20px\"><span id=\"c4\" style=\"display:inline-block;padding:5px\">In a cell</span></span> <span id=\"c5\">"
       "tail</span></td><td id=\"c6\">Side</td></tr></table><p id=\"c7\">Middle</p><table width=\"600\" cellpadding="
       "\"0\" cellspacing=\"0\"><tr><td><div style=\"display:inline-block;padding:10px 20px\"><div id=\"c8\" "
       "style=\"display:inline-block;padding:5px\">Alone in a cell</div></div></td></tr></table><p id=\"c9\">Last</p>"},
      // The font shorthand takes a unitless 0 as the size: "font:0/0 a" hides a cell's white space and
      // its lines take no height. We dropped the whole declaration, so each line took 18 px.
      {"font shorthands of size 0", "body{margin:0;font:16px Arial} p{margin:0}",
       "<div style=\"font:0/0 a\">Hidden text</div><p id=\"c1\">After the hidden</p><table cellpadding=\"0\" "
       "cellspacing=\"0\"><tr><td style=\"font:0/0 a\"> <span id=\"c2\" style=\"font:16px Arial\">Shown</span> "
       "<span id=\"c3\" style=\"font:16px Arial\">Beside</span> </td></tr></table><p id=\"c4\">Below the table</p>"
       "<div style=\"font:0px/0px a\">Hidden again</div><p id=\"c5\">Last one</p>"},
      // A one-cell table round a lone picture keeps its border spacing round the cell, inside a
      // centred table too. We dropped the spacing, so the picture's cell was 18 px short.
      {"border spacing round a wrapped picture", "body{margin:0;font:16px Arial} p{margin:0} img{display:block}",
       "<table width=\"100%\" cellpadding=\"0\" cellspacing=\"0\"><tr><td><table style=\"width:562px;margin:0 "
       "auto\" cellpadding=\"0\" cellspacing=\"0\"><tr><td><table cellspacing=\"9\" cellpadding=\"0\" "
       "width=\"100%\"><tr><td><img width=\"240\" height=\"80\" alt=\"Logo\" style=\"height:auto;width:100%;"
       "max-width:240px\" src=\"https://img.invalid/logo.png\"></td></tr></table></td></tr></table></td></tr>"
       "</table><p id=\"c1\">Under the spacing</p><table width=\"100%\" cellpadding=\"0\" cellspacing=\"0\"><tr>"
       "<td><table style=\"width:400px;margin:0 auto\" cellpadding=\"0\" cellspacing=\"0\"><tr><td><table "
       "style=\"border-spacing:4px 12px\" cellpadding=\"0\" width=\"100%\"><tr><td><img width=\"200\" height="
       "\"50\" alt=\"\" src=\"https://img.invalid/b.png\"></td></tr></table></td></tr></table></td></tr></table>"
       "<p id=\"c2\">Under the declared spacing</p>"},
      // A button table of separate borders keeps its own padding round its rounded cell, out of
      // its set width too, and so does a table further out. We dropped it: labels 4 px high, 20 px left.
      {"padded button tables", "body{margin:0;font:13px Arial} p{margin:0;clear:both} td{border-radius:4px;"
       "background-color:#2a7ab0;padding:6px 18px}",
       "<table align=\"left\" cellpadding=\"0\" cellspacing=\"0\" style=\"padding-top:4px\"><tr><td><a id=\"c1\" "
       "href=\"x\">Floated</a></td></tr></table><p id=\"c2\">Under the float</p><table cellpadding=\"0\" "
       "cellspacing=\"3\" style=\"padding:4px 10px 8px 20px\"><tr><td><a id=\"c3\" href=\"x\">Spaced</a></td></tr>"
       "</table><p id=\"c4\">Under the spacing</p><table width=\"200\" cellpadding=\"0\" cellspacing=\"0\" style="
       "\"padding:4px 10px 8px 20px\"><tr><td align=\"center\"><a id=\"c5\" href=\"x\">Sized</a></td></tr></table>"
       "<p id=\"c6\">After</p><table cellpadding=\"0\" cellspacing=\"0\" width=\"100%\"><tr><td style=\"background:"
       "none;padding:5px\"><table cellpadding=\"0\" cellspacing=\"0\" style=\"padding:4px 0 8px 20px\"><tr><td style="
       "\"background:none;padding:0\"><table cellpadding=\"0\" cellspacing=\"0\"><tr><td><a id=\"c7\" href=\"x\">"
       "Further in</a></td></tr></table></td></tr></table></td></tr></table><p id=\"c8\">After all</p>"},
      // In a limited-quirks page an inline block's line that holds only a top (bottom) aligned
      // picture has no strut: it hangs from (stands on) the baseline. We aligned it to the outer line.
      {"pictures alone on strutless inline-block lines", "body{margin:0;font:16px Arial} p{margin:0} td{font-size:6px}",
       "<table cellspacing=\"0\" cellpadding=\"0\" width=\"300\"><tr><td><a href=\"x\" style=\"display:inline-block\">"
       "<img src=\"https://img.invalid/a.png\" width=\"32\" height=\"32\" alt=\"Linkedin\" style=\"display:"
       "inline-block;vertical-align:top\"></a>&nbsp;<a href=\"y\" style=\"display:inline-block\"><img src=\""
       "https://img.invalid/b.png\" width=\"32\" height=\"32\" alt=\"Youtube\" style=\"display:inline-block;"
       "vertical-align:top\"></a></td></tr></table><p id=\"c1\">Under the hanging icons</p><table cellspacing=\"0\" "
       "cellpadding=\"0\" width=\"300\"><tr><td><span style=\"display:inline-block;font-size:20px\"><img src=\""
       "https://img.invalid/c.png\" width=\"32\" height=\"32\" alt=\"\" style=\"display:inline-block;vertical-align:"
       "bottom\"></span>&nbsp;</td></tr></table><p id=\"c2\">Under the standing icon</p>",
       "<!DOCTYPE html PUBLIC \"-//W3C//DTD XHTML 1.0 Transitional//EN\" "
       "\"http://www.w3.org/TR/xhtml1/DTD/xhtml1-transitional.dtd\">"},
      // A button table floated inside a wrapper's cell stays in that cell, at its start or end:
      // the text after the wrapper goes below. We let the float out, the text beside it.
      {"floated buttons kept in their wrapper cells", "body{margin:0;font:16px Arial} p{margin:0} td td{padding:6px "
       "18px;font:13px Arial;background:#2a7ab0;border-radius:4px}",
       "<table width=\"100%\"><tr><td><table cellpadding=\"6\" align=\"left\" cellspacing=\"0\"><tr><td><a id=\"c1\" "
       "href=\"x\">At the start</a></td></tr></table></td></tr></table><p id=\"c2\">Under the left one</p><table "
       "width=\"100%\"><tr><td><table cellpadding=\"6\" align=\"right\" cellspacing=\"0\"><tr><td><a id=\"c3\" href="
       "\"x\">At the end</a></td></tr></table></td></tr></table><p id=\"c4\">Under the right one</p>"},
      // In quirks mode empty blocks at the body's or a cell's top let the default margin of the
      // block after them fall away as at the edge itself. We kept it (and the empty p's), 8-16 px.
      {"quirks-mode default margins after empty blocks", "body{font:16px Arial}",
       "<p></p><div></div><h1></h1><ul></ul><span></span>\n<p id=\"c1\">First paragraph</p><p id=\"c2\">"
       "Second</p><table><tr><td><p></p><div><p></p></div><h2 id=\"c3\">In a cell</h2><p id=\"c4\">Next</p>"
       "</td></tr></table>",
       ""},
      // A padded wrapper of blocks keeps its padding between the body's margin and its first block.
      // Where the wrapper left no box of its own we let that padding collapse into the margin, 8 px.
      {"padding of a wrapper that leaves no box under the body's margin", "body{font:16px Arial}",
       "<div style=\"padding:10px\"><div id=\"c1\">Marker line</div><table><tr><td><table><tr><td "
       "width=\"40\"></td><td></td></tr></table></td></tr></table><p id=\"c2\">After the tables</p></div>"},
      // In quirks mode an empty block's set margin counts at the body's or a cell's top, yet the block
      // still lets the default margins around it fall away. We kept them too, 4 px.
      {"quirks-mode empty blocks of set margins", "body{font:16px Arial}",
       "<p style=\"margin-top:12px\"></p>\n<p id=\"c1\">First paragraph</p><table><tr><td><div style=\""
       "margin-top:12px\"></div><p id=\"c2\">In a cell</p><p id=\"c3\">Next</p></td></tr></table>",
       ""},
      // In quirks mode an empty paragraph that closes a cell lets its default top margin fall away
      // with the bottom one at the cell's edge. We kept it, 16 px under the cell.
      {"quirks-mode empty paragraphs closing a cell", "body{font:16px Arial}",
       "<table><tr><td><p id=\"c1\">Last words</p><p></p></td></tr><tr><td id=\"c2\">Next row</td></tr><tr><td>"
       "<p>Above</p><div></div><p></p>\n</td></tr><tr><td id=\"c3\">Last row</td></tr></table>",
       ""},
      // A preheader clipped to a zero maximum height shows nothing, yet is a box of its own in the
      // flow: the margins above and below it do not meet. We dropped it, and they collapsed, 16 px.
      {"clipped preheaders between margins", "body{font:16px Arial}",
       "<p id=\"c1\">Above</p><div style=\"max-height:0;overflow:hidden\">Preview text of the mail</div>"
       "<p id=\"c2\">Below</p><div style=\"display:none;max-height:0;overflow:hidden\">Hidden</div><p id=\"c3\">"
       "Last</p>"},
      // A floated table after the text of a div laid out on a page of its own, or of the body,
      // stands at the top of that line. We put it below the line: 18 px low.
      {"floated tables after the text of a box laid out apart", "body{margin:0;font:16px Arial} p{margin:0}",
       "<div id=\"c1\">Text of a div<table align=\"left\" width=\"200\"><tr><td id=\"c2\">Left</td></tr></table></div>"
       "<div id=\"c3\">Beside</div><div style=\"clear:both\"></div><div>Text<table align=\"right\"><tr><td id=\"c4\">"
       "Right</td></tr></table>more</div><div id=\"c5\">Next</div><span id=\"c6\">Body text</span><table style=\""
       "float:left\" cellpadding=\"0\"><tr><td id=\"c7\">Body float</td></tr></table><span id=\"c8\">after it</span>"},
      // A floated table met on a later line of its block, after a wrap or a line break, stands at
      // that line's top where it fits, else below it. We put it below the block's last line.
      {"floated tables on later lines", "body{margin:0;font:16px Arial} p{margin:0}",
       "<div style=\"width:300px\">A paragraph of words that runs on to a second line<table align=\"right\" "
       "cellpadding=\"0\" cellspacing=\"0\"><tr><td id=\"c1\">Right</td></tr></table> and then on past it.</div>"
       "<div id=\"c2\">Next</div><p>First line<br>Second<table align=\"left\"><tr><td id=\"c3\">Left</td></tr>"
       "</table>goes on</p><div id=\"c4\">Following</div><div style=\"width:300px\">Words of a line that do not "
       "leave room for it<table align=\"right\" width=\"250\"><tr><td id=\"c5\">Wide</td></tr></table> so it drops"
       "</div><div id=\"c6\">Last</div>"},
      // The body's top margin collapses with the outer margin of its first block alone: a padding
      // round that block stays below it. We let the margin swallow a padding smaller than it.
      {"a padded first box under the body's margin", "body{font:16px Arial}",
       "<div style=\"padding:5px\"><div id=\"c1\">Nested</div><div style=\"float:left;width:100px\" id=\"c2\">"
       "Float one</div>Text beside<div id=\"c3\">Block after</div></div><p id=\"c4\">Below all</p>"},
      // A flow root or a clipping box holds the floats of its plain children: no box between makes
      // a formatting context. We let them hang out, and what followed stood beside them.
      {"formatting contexts round floats of plain children", "body{margin:0;font:16px Arial} p{margin:0}",
       "<div style=\"display:flow-root\"><div><div style=\"float:left;width:100px;height:60px\" id=\"c1\">Float"
       "</div><span id=\"c2\">Text beside</span></div></div><div id=\"c3\">After the root</div><div style=\""
       "overflow:hidden\"><p><img src=\"x.png\" width=\"80\" height=\"70\" style=\"float:left\"><span id=\"c4\">"
       "Text by the picture</span></p></div><div id=\"c5\">After the clip</div>"},
      // A padded box of no formatting context ends below its in-flow content; a float of it that
      // reaches further ends the cell or flow root round it at its own bottom. We added the padding.
      {"padded boxes round floats in cells and flow roots", "body{margin:0;font:16px Arial} p{margin:0}",
       "<table width=\"600\" cellpadding=\"0\" cellspacing=\"0\"><tr><td><div style=\"padding:5px\"><div style=\""
       "float:left;width:100px;height:50px\" id=\"c1\">Tall float</div><div id=\"c2\">Short</div></div></td></tr>"
       "</table><div id=\"c3\">After the cell</div><div style=\"display:flow-root\"><div style=\"padding:5px\"><div "
       "style=\"float:left;width:100px;height:50px\">Root float</div><div id=\"c4\">Beside the root float</div></div>"
       "</div><div id=\"c5\">After the root</div>"},
      // A floated box of a set width met after text on a line stands at that line's top where it
      // fits beside the text so far, else below it. We put it below the line always.
      {"floated boxes of a set width after text on a line", "body{margin:0;font:16px Arial} p{margin:0}",
       "<div><span id=\"c1\">Text before</span><div style=\"float:left;width:100px\" id=\"c2\">Float one</div><span "
       "id=\"c3\">Text beside it</span><div id=\"c4\">Block after</div></div><div style=\"width:300px\">A long line "
       "of words that fills the box<div style=\"float:right;width:200px\" id=\"c5\">Too wide</div> and more</div>"
       "<div id=\"c6\">Next line</div>"},
      // A broken block picture of a percentage width or of no size asks of its column the width of its
      // icon and alternative text. We guessed a width for it, the text cell beside it 40 to 175 px off.
      {"broken block pictures beside text in an auto table", "body{margin:0} img{display:block;border:0}",
       [] {
         std::string b;
         // The last one, in a cell of a set width narrower than its text that may break anywhere,
         // keeps that width.
         const char* imgs[] = {"width=\"166\" height=\"40\" alt=\"Logo\" style=\"width:100%;height:auto\"",
                               "alt=\"Logo\" style=\"width:50%\"", "width=\"166\" style=\"width:100%\"",
                               "alt=\"A rather long alternative text for a picture\"",
                               "width=\"28\" height=\"28\" alt=\"LinkedIn\" style=\"width:100%;max-width:100%\""};
         for (int k = 0; k < 5; ++k)
           b += std::string("<table width=\"562\" cellspacing=\"9\" cellpadding=\"0\" style=\"margin:0 auto\"><tr>"
                            "<td") + (k == 4 ? " style=\"width:28px\"><a href=\"#\" style=\"word-break:break-word\">" : ">") +
                "<img src=\"https://img.invalid/logo.png\" " + imgs[k] + ">" + (k == 4 ? "</a>" : "") +
                "</td><td id=\"c" + std::to_string(k + 1) +
                "\" style=\"font:14px Arial\">Text of cell " + std::to_string(k + 1) + "</td></tr></table>";
         return b;
       }()},
      // The html element's padding, from its style attribute or a sheet, holds the body's margin,
      // and a wrapper's padding stays below it. We dropped the attribute and lost the margin.
      {"padding of the html element", "html{padding-top:7px}",
       "<div style=\"padding:10px\"><div id=\"c1\">First</div><table><tr><td><table><tr><td width=\"40\"></td>"
       "</tr></table></td></tr></table></div>",
       "<!DOCTYPE html>", " style=\"padding:5px 12px 0 30px\""},
      // An inline-table of one row with a frame, padded cells or spacing is one box of the text's
      // line, on its row's baseline. We gave it a line of its own below the text.
      {"framed inline tables of one row beside text", "body{margin:0;font:16px Arial} p{margin:0}",
       "<div id=\"c1\">Before <table style=\"display:inline-table;border:1px solid #000\" cellpadding=\"4\"><tr>"
       "<td id=\"c2\">Cell A</td><td id=\"c3\">Cell B</td></tr></table> after</div><p id=\"c4\">Next</p><div>"
       "Start <table style=\"display:inline-table;border-collapse:collapse\"><tr><td id=\"c5\" style=\"border:1px "
       "solid red;padding:3px\">Collapsed</td></tr></table> end</div><p id=\"c6\">Middle</p><div>Beta <table "
       "style=\"display:inline-table;border:3px solid #333;padding:5px\"><tr><td id=\"c7\">Padded</td></tr></table>"
       " tail</div><table width=\"600\"><tr><td>In a cell <table style=\"display:inline-table\" cellspacing=\"6\">"
       "<tr><td id=\"c8\">Spaced</td></tr></table> end</td></tr></table><div><table style=\"display:inline-table;"
       "border:1px solid red\" cellpadding=\"3\"><tr><td id=\"c9\">Lead</td></tr></table> <span id=\"c10\">"
       "text after</span></div><p id=\"c11\">Last</p>"},
      // A framed table's spacing lies round its one filled cell, which has no frame of its own. We
      // dropped the spacing there, so the cell's text and all below stood too high.
      {"spacing round the filled cell of a framed table", "body{margin:0;font:16px Arial} p{margin:0}",
       "<p id=\"c1\">Above</p><table cellspacing=\"4\" style=\"border:3px solid #00f\"><tr><td id=\"c2\" "
       "style=\"background:#ffc;padding:6px\">Filled cell</td></tr></table><p id=\"c3\">Below</p>"},
      // An empty paragraph after a float, as the parser leaves one after a table in a paragraph: its
      // margins collapse through it with those around it. We kept them apart beside the float.
      {"empty paragraphs after floats", "body{margin:0;font:16px Arial}",
       "<p id=\"c1\">Text in a p<table align=\"left\" width=\"200\"><tr><td id=\"c2\">Left in p</td></tr>"
       "</table></p><div id=\"c3\">Next div</div><div style=\"clear:both\"><p>Words first<div style=\"float:"
       "right;width:150px\" id=\"c4\">Right box</div></p><p id=\"c5\">Next paragraph</p></div>"},
      // A plain box in a cell of a layout table hands its floats on to the cell, which grows down to
      // them; the box's bottom padding stays below its text. We added it under the float.
      {"padded boxes of floats in padded cells", "body{margin:0;font:16px Arial} p{margin:0}",
       "<table width=\"600\" cellpadding=\"0\" cellspacing=\"0\"><tr><td style=\"padding:4px\"><div style=\""
       "padding:5px\"><div style=\"float:left;width:100px;height:50px\" id=\"c1\">Tall float</div><div id=\"c2\">"
       "Short</div></div></td></tr></table><div id=\"c3\">After the cell</div><table width=\"600\" cellpadding="
       "\"0\" cellspacing=\"0\"><tr><td><div style=\"padding:10px 5px\"><img src=\"x.png\" width=\"60\" height="
       "\"30\" align=\"left\"><div id=\"c4\">Beside</div></div></td></tr></table><div id=\"c5\">After the picture"
       "</div>"},
      // An inline block alone on its line holds the floats of its plain children and grows down to
      // them. We let them out of it, and the block after it stood beside the float.
      {"inline blocks round floats of plain children", "body{margin:0;font:16px Arial} p{margin:0}",
       "<div style=\"display:inline-block;width:600px\"><div style=\"padding:5px\"><div style=\"float:left;width:"
       "100px;height:50px\" id=\"c1\">Tall float</div><div id=\"c2\">Short</div></div></div><div id=\"c3\">After"
       "</div>"},
      // A table of a set height gives its one cell what its frame and spacing leave, where the cell's
      // vertical alignment places the text. We dropped that height, so the text stood at the top.
      {"tables of a set height round one cell", "body{margin:0;font:16px Arial} p{margin:0}",
       "<table height=\"60\" border=\"5\" cellspacing=\"4\" cellpadding=\"3\"><tr><td id=\"c1\">Framed</td></tr>"
       "</table><table height=\"80\" cellspacing=\"0\" cellpadding=\"0\"><tr><td valign=\"bottom\" id=\"c2\">Low</td>"
       "</tr></table><table align=\"left\" width=\"120\" height=\"60\"><tr><td id=\"c3\">Float t</td></tr></table>"
       "<span id=\"c4\">Text beside</span><div style=\"clear:both\" id=\"c5\">Under the tables</div>"},
      // A bare box that clears and holds a table moves it below the floats before it. We passed the
      // box over, and the table stood beside the float.
      {"clearing boxes round tables", "body{margin:0;font:16px Arial} p{margin:0}",
       "<table align=\"left\" width=\"120\"><tr><td style=\"height:60px\" id=\"c1\">Float t</td></tr></table><span "
       "id=\"c2\">Text beside</span><div style=\"clear:both\"><table border=\"5\"><tr><td id=\"c3\">Framed</td></tr>"
       "</table></div><p id=\"c4\">Under the table</p>"},
      // A table's percentage height attribute is of its parent's set height, as a declaration's is.
      // We dropped it, so the text of the table's one cell stood at its top.
      {"tables of a percentage height", "body{margin:0;font:16px Arial} p{margin:0}",
       "<div style=\"height:200px\"><table height=\"100%\" cellpadding=\"0\" cellspacing=\"0\"><tr><td id=\"c1\">"
       "Percent attr</td></tr></table></div><p id=\"c2\">After the div</p><div style=\"height:120px\"><table "
       "height=\"50%\" cellpadding=\"4\"><tr><td valign=\"bottom\" id=\"c3\">Half</td></tr></table></div><p "
       "id=\"c4\">After the second</p>"},
      // A one-cell table of a set height drawn as a button, or round a filled cell or a table of its
      // own, keeps that height, the label where the cell's alignment puts it. We dropped it.
      {"button tables of a set height", "body{margin:0;font:16px Arial} p{margin:0}",
       "<table height=\"44\" cellpadding=\"0\" cellspacing=\"0\"><tr><td bgcolor=\"#2266cc\" style=\"padding:0 "
       "20px\"><a id=\"c1\" href=\"#\" style=\"color:#fff\">Filled cell</a></td></tr></table><p id=\"c2\">After one"
       "</p><table style=\"height:50px\" cellpadding=\"0\" cellspacing=\"0\"><tr><td style=\"background:#22aa66;"
       "padding:0 20px\" align=\"center\"><a id=\"c3\" href=\"#\" style=\"color:#fff;display:block\">Block link"
       "</a></td></tr></table><p id=\"c4\">After two</p><table height=\"44\" cellpadding=\"0\" cellspacing=\"0\" "
       "style=\"border:2px solid #000\"><tr><td bgcolor=\"#2266cc\" style=\"padding:5px 20px\"><a id=\"c5\" "
       "href=\"#\" style=\"color:#fff\">Framed</a></td></tr></table><p id=\"c6\">After three</p><table "
       "cellpadding=\"0\" cellspacing=\"0\"><tr><td height=\"44\" bgcolor=\"#2266cc\" style=\"padding:5px 20px;"
       "border:2px solid #000\"><a id=\"c7\" href=\"#\" style=\"color:#fff\">Framed cell</a></td></tr></table><p "
       "id=\"c8\">After four</p><table width=\"400\" height=\"150\" cellpadding=\"0\" cellspacing=\"0\"><tr><td>"
       "<table height=\"100%\" width=\"100%\" cellpadding=\"0\" cellspacing=\"0\"><tr><td id=\"c9\" "
       "style=\"background:#fdd\">In a sized cell</td></tr></table></td></tr></table><p id=\"c10\">After five</p>"},
      // A filled or framed inline-block round one that paints its own box keeps its paddings round
      // it. We lost its top padding with its box, so the inner label stood 6 px high.
      {"inline-blocks round boxed inline-blocks", "body{margin:0;font:16px Arial} p{margin:0}",
       "<div style=\"margin:10px\"><span style=\"display:inline-block;padding:6px 20px;background:#cc0000\"><span "
       "id=\"c1\" style=\"display:inline-block;background:#0088ff;padding:2px\">Inner fill</span></span></div><div "
       "style=\"margin:10px\"><span style=\"display:inline-block;padding:8px 20px;background:#00aa00;border:3px "
       "solid #000\"><span id=\"c2\" style=\"display:inline-block;border:1px solid #fff\">Framed both</span></span>"
       "</div><p id=\"c3\">After them</p>"},
      // A floated picture after a line break in a cell's own text stands at the next line's top, the
      // text beside it. We laid it in that line as an inline picture, so what followed stood low.
      {"floated pictures after breaks in cell text", "body{margin:0;font:16px Arial} p{margin:0}",
       "<table width=\"500\" cellpadding=\"0\" cellspacing=\"0\"><tr><td><span id=\"c1\">First line</span><br>"
       "<img src=\"x.png\" width=\"50\" height=\"40\" align=\"left\" alt=\"\"><span id=\"c2\">Second</span></td>"
       "</tr></table><p id=\"c3\">Under the cell</p><table width=\"500\" cellpadding=\"0\" cellspacing=\"0\"><tr>"
       "<td>Alone<br><img src=\"x.png\" width=\"50\" height=\"40\" style=\"float:right\" alt=\"\"></td></tr>"
       "</table><p id=\"c4\">Under the second cell</p>"},
      // A table of empty cells inside another's cell is as tall as its spacing and the cells' padding,
      // and so makes the outer cell taller. We counted the outer cell as holding nothing, 4 to 6 px.
      {"tables of empty cells in cells", "body{margin:0;font:16px Arial} p{margin:0}",
       "<p id=\"c1\">Above</p><table><tr><td><table><tr><td></td></tr></table></td></tr></table><p id=\"c2\">"
       "After defaults</p><table cellpadding=\"0\"><tr><td><table cellpadding=\"0\"><tr><td></td></tr></table></td>"
       "</tr></table><p id=\"c3\">After no padding</p><table cellspacing=\"0\" cellpadding=\"0\"><tr><td><table>"
       "<tr><td></td></tr></table></td></tr></table><p id=\"c4\">After a bare outer table</p>"},
      // A framed inline table beside text in a cell of a row of several stands on the text's line where
      // the other cells leave it room. We gave it a line of its own below the text, 18 px low.
      {"framed inline tables in cells of a row", "body{margin:0;font:16px Arial} p{margin:0}",
       "<table width=\"600\" cellpadding=\"0\" cellspacing=\"0\"><tr><td width=\"200\">Left</td><td>Text <table "
       "style=\"display:inline-table;border:1px solid #c00\" cellpadding=\"4\"><tr><td id=\"c1\">Framed</td></tr>"
       "</table> after</td></tr></table><p id=\"c2\">Below</p><table cellpadding=\"0\" cellspacing=\"0\"><tr><td>"
       "Left</td><td>Text <table style=\"display:inline-table;border:1px solid #c00\" cellpadding=\"4\"><tr><td "
       "id=\"c3\">Framed two</td></tr></table> after</td><td id=\"c4\">Right</td></tr></table><p id=\"c5\">Below two"
       "</p>"},
      // Without a doctype a framed inline table beside text stands on the text's line too, the text in
      // the line's own font and line height. We gave it a line of its own, 18 to 36 px low.
      {"framed inline tables beside text in quirks mode", "body{margin:0;font:16px Arial} p{margin:0}",
       "<p>Para <table style=\"display:inline-table;border:1px solid #c00\" cellpadding=\"4\"><tr><td id=\"c1\">"
       "Framed</td></tr></table> done</p><p id=\"c2\">Next</p><div style=\"font-size:12px\" id=\"c3\">Small <table "
       "style=\"display:inline-table;border:1px solid #c00\" cellpadding=\"4\"><tr><td id=\"c4\" style=\"font-size:"
       "20px\">Big</td></tr></table> text</div><div style=\"line-height:30px\">Tall <table style=\"display:inline-table;"
       "border:1px solid #c00\" cellpadding=\"2\"><tr><td id=\"c5\">Cell</td><td>Two</td></tr></table> text</div><p "
       "id=\"c6\">Last</p>",
       ""},
      // A line of text around a framed inline table between blocks of its box is an anonymous block of
      // one line, the table on it. We gave the table a line of its own below the text, 18 px low.
      {"framed inline tables beside text between blocks", "body{margin:0;font:16px Arial} p{margin:0}",
       "<div>Para <table style=\"display:inline-table;border:1px solid #c00\" cellpadding=\"4\"><tr><td id=\"c1\">"
       "Framed</td></tr></table> done<div id=\"c2\">Block after</div></div><div><p id=\"c3\" style=\"margin:20px 0\">"
       "Block before</p>Text <table style=\"display:inline-table;border:1px solid #c00\" cellpadding=\"4\"><tr><td "
       "id=\"c4\">Framed two</td></tr></table> tail<h3 id=\"c5\">Heading after</h3></div><p id=\"c6\">Last</p>"},
      // A line of text and a framed inline table that fills nearly all of its box still stands as one
      // line. We asked for a tenth of the room to spare and gave the table a line of its own, 18 px low.
      {"framed inline tables on nearly full lines", "body{margin:0;font:16px Arial} p{margin:0}",
       "<div style=\"width:400px\" id=\"c1\">Some words here xxxxxxxxxxxxxxxxxxxxxxxx <table style=\"display:"
       "inline-table;border:1px solid #c00\" cellpadding=\"4\"><tr><td id=\"c2\">Framed</td></tr></table></div><div "
       "style=\"width:400px\" id=\"c3\">Some words that fill most of the line here <table style=\"display:inline-table;"
       "border:1px solid #c00\" cellpadding=\"4\"><tr><td id=\"c4\">Framing</td></tr></table> tail</div><p id=\"c5\">"
       "Last</p>"},
      // Where a framed inline table fits its line but the text after it does not, that text wraps below
      // the table's line. We gave the table a line of its own below the text, 18 px low.
      {"framed inline tables before wrapping text", "body{margin:0;font:16px Arial} p{margin:0}",
       "<div style=\"width:300px\" id=\"c1\">Lead words <table style=\"display:inline-table;border:1px solid #c00\" "
       "cellpadding=\"4\"><tr><td id=\"c2\">Framed</td></tr></table> and a long tail of words that runs on over "
       "several lines of this box to the end.</div><p id=\"c3\">Next</p><table width=\"320\"><tr><td id=\"c4\">"
       "Cell words <table style=\"display:inline-table;border:1px solid #c00\" cellpadding=\"4\"><tr><td id=\"c5\">"
       "Framing</td></tr></table> and a long tail of words that wraps</td></tr></table><p id=\"c6\">Last</p>"},
      // A broken picture's alternative text is set in the picture's own font, and its longest word
      // is the least its cell takes. We measured it in the cell's font, and the cell was too narrow.
      {"alternative texts measured in their pictures' own font", "body{margin:0;font:16px Arial} p{margin:0}",
       "<div style=\"width:120px\"><table cellpadding=\"0\" cellspacing=\"0\"><tr><td><span style=\"font-size:24px\">"
       "<img src=\"https://img.invalid/a.png\" alt=\"Some longish words\"></span></td><td><div id=\"c1\" "
       "style=\"width:100px\">Beside</div></td></tr></table><table cellpadding=\"0\" cellspacing=\"0\"><tr><td>"
       "<a href=\"#\" style=\"font:20px Georgia\"><img src=\"https://img.invalid/b.png\" width=\"50%\" alt=\"Some "
       "longish words\"></a></td><td><div id=\"c2\" style=\"width:100px\">Second</div></td></tr></table></div>"},
      // A broken picture of a percentage width is a box round its fallback: no narrower than its
      // longest word, nor than its set height through its shape. We let it shrink to nothing.
      {"broken pictures of a percentage width in narrow cells", "body{margin:0;font:16px Arial} p{margin:0}",
       PercentPicturesInNarrowCells()},
      // A broken picture of a percentage width and a set height, without alternative text, keeps
      // that height, the framed icon its least width. We scaled the height with the width, or
      // took the picture for the bare icon or for nothing.
      {"broken pictures of a percentage width and a set height", "body{margin:0;font:16px Arial} p{margin:0}",
       "<div><img src=\"https://img.invalid/a.png\" width=\"20%\" height=\"60\"> <span id=\"c1\">after the "
       "share</span></div><p id=\"c2\">Under the share</p><table cellpadding=\"0\" cellspacing=\"0\" width=\"400\">"
       "<tr><td><img src=\"https://img.invalid/b.png\" width=\"30%\" height=\"60\"></td><td id=\"c3\">beside the "
       "share</td></tr></table><table cellpadding=\"0\" cellspacing=\"0\" width=\"400\"><tr><td><img src=\""
       "https://img.invalid/c.png\" width=\"30%\" height=\"60\" alt=\"\"></td><td><div id=\"c4\" style=\"width:"
       "400px\">beside the blank one</div></td></tr></table><p id=\"c5\">Under the cells</p>"},
      // A broken picture of a blank alternative text and no box of its own shows nothing beside the
      // text of its cell, whatever its percentage width. We kept the room of a picture for it.
      {"blank broken pictures of a percentage width beside text", "body{margin:0;font:16px Arial} p{margin:0}",
       "<div style=\"width:120px\"><table cellpadding=\"0\" cellspacing=\"0\"><tr><td><img src=\"https://img."
       "invalid/a.png\" width=\"50%\" alt=\"\">x</td><td><div id=\"c1\" style=\"width:100px\">Beside one</div></td>"
       "</tr></table><table cellpadding=\"0\" cellspacing=\"0\"><tr><td><img src=\"https://img.invalid/b.png\" "
       "style=\"width:100%\" alt=\"\"><br>x</td><td><div id=\"c2\" style=\"width:100px\">Beside two</div></td></tr>"
       "</table></div>"},
      // In quirks mode a broken picture of a percentage width is a replaced box round its text,
      // framed by 1 px of border and padding a side. We left the frame out of its cell's width.
      {"framed broken pictures of a percentage width in quirks mode", "body{margin:0;font:16px Arial} p{margin:0}",
       "<div style=\"width:120px\"><table cellpadding=\"0\" cellspacing=\"0\"><tr><td><img src=\"https://img."
       "invalid/a.png\" width=\"50%\" alt=\"Logo\"></td><td><div id=\"c1\" style=\"width:100px\">Beside one</div>"
       "</td></tr></table></div><p id=\"c3\">Between</p><div style=\"width:120px\"><table cellpadding=\"0\" "
       "cellspacing=\"0\"><tr><td><img src=\"https://img.invalid/b.png\" width=\"600\" style=\"width:100%;"
       "display:block\" alt=\"Spring sale banner\"></td><td><div id=\"c2\" style=\"width:100px\">Beside two</div>"
       "</td></tr></table></div>",
       ""},
      // A table's side margins place the one button link it holds once, whatever paints the button.
      // We added them twice round a block link and dropped them round a filled or framed inline-block.
      {"side margins of tables round button links", "body{margin:0;font:16px Arial} a{padding:10px 18px}",
       "<table cellpadding=\"0\" cellspacing=\"0\" style=\"margin:22px 0 0 42px\"><tr><td><a id=\"c1\" href=\"#\" "
       "style=\"display:block\">Block</a></td></tr></table><table cellpadding=\"0\" cellspacing=\"0\" "
       "style=\"margin:22px 0 0 42px\"><tr><td><a id=\"c2\" href=\"#\" style=\"display:inline-block;"
       "background:#1f8ded\">Filled</a></td></tr></table><table cellpadding=\"0\" cellspacing=\"0\" "
       "style=\"margin:22px 0 0 42px\"><tr><td style=\"border-radius:4px\"><a id=\"c3\" href=\"#\" "
       "style=\"display:inline-block;border:1px solid red\">Framed</a></td></tr></table><p id=\"c4\">After</p>"},
      // A button table's vertical margins inside the cell of a wrapper table stand once above and
      // below the link. We added them twice: the label stood 10 px low, what followed 20 px.
      {"vertical margins of button tables in wrapper cells", "body{margin:0;font:16px Arial} p{margin:0}",
       "<table width=\"100%\"><tr><td><table cellpadding=\"0\" cellspacing=\"0\" style=\"margin:10px 0\"><tr><td>"
       "<a id=\"c1\" href=\"#\" style=\"display:inline-block;padding:12px 28px\">Download invoice</a></td></tr>"
       "</table></td></tr></table><p id=\"c2\">First below</p><table width=\"100%\"><tr><td><table align=\"center\" "
       "cellpadding=\"0\" cellspacing=\"0\" style=\"margin:10px auto\"><tr><td bgcolor=\"#2f6fed\"><a id=\"c3\" "
       "href=\"#\" style=\"display:inline-block;padding:12px 28px\">Centred</a></td></tr></table></td></tr></table>"
       "<p id=\"c4\">Second below</p>"},
      // A margin declared for both sides of a table replaces the auto margins its align="center"
      // hints at: the table stands at the start. We centred it by the attribute.
      {"centring tables whose side margins are declared", "body{margin:0;font:16px Arial} .flat{margin:0}",
       "<table align=\"center\" style=\"margin:0\"><tr><td id=\"c1\">Alpha</td></tr></table><table align=\"center\" "
       "style=\"margin:10px 0\"><tr><td id=\"c2\">Beta</td></tr></table><table align=\"center\" class=\"flat\" "
       "width=\"300\"><tr><td id=\"c3\">Gamma</td></tr></table><table width=\"600\"><tr><td><table align=\"center\" "
       "style=\"margin:0\"><tr><td id=\"c4\">Delta</td></tr></table></td></tr></table><table align=\"center\" "
       "style=\"margin-top:10px\"><tr><td id=\"c5\">Still centred</td></tr></table>"},
      // The vertical paddings of an inline link in a small table inside a wrapper cell leave its
      // line as it is. We laid the link out as a padded box: the text and all below fell 12 px each.
      {"padded inline links in tables inside wrapper cells", "body{margin:0;font:16px Arial} p{margin:0}",
       "<table width=\"100%\"><tr><td><table cellpadding=\"0\" cellspacing=\"0\" style=\"margin:10px 0\"><tr><td>"
       "<a id=\"c1\" href=\"#\" style=\"padding:12px 28px\">Download invoice</a></td></tr></table></td></tr></table>"
       "<p id=\"c2\">Questions</p><table width=\"100%\"><tr><td><table cellpadding=\"0\" cellspacing=\"0\"><tr><td "
       "bgcolor=\"#2f6fed\"><a id=\"c3\" href=\"#\" style=\"padding:12px 28px;background:#2f6fed\">Filled link</a>"
       "</td></tr></table></td></tr></table><p id=\"c4\">Questions two</p>"},
      // So do those of one in a plain div of a wrapper cell, which starts the div's line. We drew it
      // as a button centred in the cell, 310 px right and 12 px below chromium's.
      {"padded inline links in plain blocks of wrapper cells", "body{margin:0;font:16px Arial} p{margin:0}",
       "<table width=\"100%\"><tr><td><div><a id=\"c1\" href=\"#\" style=\"padding:12px 28px;background:#2f6fed\">"
       "Download invoice</a></div></td></tr></table><p id=\"c2\">Questions</p>"},
      // A filled link in a one-cell table that paints a frame or fill round it is a box in that
      // table, aligned by its cell. We drew the link alone, its table's frame dropped, 3 to 8 px
      // high, and centred it 24 px right in a table of a set width.
      {"filled links in framed one-cell tables", "body{margin:0;font:16px Arial} a{color:#fff;text-decoration:none;"
       "display:inline-block;padding:8px 16px;background:#1e3a5f}",
       "<table cellpadding=\"0\" cellspacing=\"0\" style=\"margin-top:10px;background:#ffcc00;border:3px solid "
       "#0000cc\"><tr><td style=\"padding:12px 24px\"><a id=\"c1\" href=\"#\">Table framed</a></td></tr></table>"
       "<table cellpadding=\"0\" cellspacing=\"0\" style=\"margin-top:10px\"><tr><td style=\"padding:12px 24px;"
       "background:#ffcc00;border:3px solid #0000cc\"><a id=\"c2\" href=\"#\">Cell framed</a></td></tr></table>"
       "<table cellpadding=\"0\" cellspacing=\"0\" width=\"300\" style=\"margin-top:10px;border:2px solid #333\">"
       "<tr><td style=\"padding:12px 24px\" align=\"center\"><a id=\"c3\" href=\"#\">Set width centred</a></td>"
       "</tr></table><table cellpadding=\"0\" cellspacing=\"0\" width=\"300\" style=\"margin-top:10px;border:2px "
       "solid #333\"><tr><td style=\"padding:12px 24px;text-align:right\"><a id=\"c4\" href=\"#\">Right</a></td>"
       "</tr></table><table cellpadding=\"0\" cellspacing=\"0\" style=\"margin-top:10px;border:2px solid #333\"><tr>"
       "<td style=\"padding:12px 24px\" align=\"center\"><a id=\"c5\" href=\"#\">No width</a></td></tr></table>"
       "<p id=\"c6\">After</p>"},
      // A sheet that fixes the layout of every table and frees it again three tables deep gives
      // the inner tables columns as wide as their content. We shared their columns out evenly.
      {"automatic layout of deep tables under a fixed outer one",
       "body{margin:0;font:16px Arial} table{table-layout:fixed;border-collapse:collapse} "
       "table table table{table-layout:auto}",
       "<table width=\"100%\"><tr><td><table width=\"100%\"><tr><td><table width=\"100%\" cellpadding=\"8\" "
       "style=\"border:1px solid #ccc\"><tr><td id=\"c1\">Ticket</td><td id=\"c2\">Until 31 Jan</td><td id=\"c3\">"
       "From 1 Feb</td></tr><tr><td>Public sector / NGO</td><td>x</td><td>y</td></tr></table><table width=\"100%\">"
       "<tr><th id=\"c4\">One</th><th id=\"c5\">Somewhat longer</th></tr></table></td></tr></table></td></tr>"
       "</table>"},
      // Columns holding floated tables of a set width share the spare room by those widths; the
      // text wraps inside them. We took the text's unwrapped width: columns 60 px apart from chromium's.
      {"columns of tables of a set width holding long text", "body{margin:0;font:16px Arial} p{margin:0}",
       "<table width=\"100%\" cellpadding=\"0\" cellspacing=\"0\"><tr>"
       "<td style=\"padding-right:15px\" valign=\"top\"><table width=\"168\" align=\"left\"><tr><td align=\"center\"><table "
       "width=\"100%\"><tr><td align=\"center\"><div style=\"display:inline-block\"><div><img "
       "src=\"https://img.invalid/a.png\" width=\"168\" height=\"50\" style=\"float:left\"></div>"
       "<div style=\"clear:both\"></div></div></td></tr></table></td></tr><tr><td>"
       "<p id=\"cl1\">Prof. Ingrid Solberg</p>"
       "</td></tr></table></td>"
       "<td style=\"padding-right:15px\" valign=\"top\"><table width=\"168\" align=\"left\"><tr><td align=\"center\"><table "
       "width=\"100%\"><tr><td align=\"center\"><div style=\"display:inline-block\"><div><img "
       "src=\"https://img.invalid/b.png\" width=\"168\" height=\"50\" style=\"float:left\"></div>"
       "<div style=\"clear:both\"></div></div></td></tr></table></td></tr><tr><td>"
       "<p id=\"cl2\">Marta Cabrera, Barcelona Municipal Logistics and Freight</p>"
       "</td></tr></table></td>"
       "<td valign=\"top\"><table width=\"168\" align=\"left\"><tr><td align=\"center\"><table "
       "width=\"100%\"><tr><td align=\"center\"><div style=\"display:inline-block\"><div><img "
       "src=\"https://img.invalid/c.png\" width=\"168\" height=\"50\" style=\"float:left\"></div>"
       "<div style=\"clear:both\"></div></div></td></tr></table></td></tr><tr><td>"
       "<p id=\"cl3\">Yusuf</p>"
       "</td></tr></table></td>"
       "</tr></table>"},
      // A framed block link whose label starts with an emoji (a face, a flag of two regional
      // indicators) sets its words in the page's fonts. We measured them in the emoji font: 3-5 px short.
      {"framed link labels starting with emoji", "body{margin:0;font:15px Helvetica,Arial,sans-serif}",
       "<table width=\"600\">"
       "<tr><td style=\"padding:4px 0\"><a id=\"c1\" href=\"#\" style=\"display:block;padding:10px 14px;"
       "border:1px solid #d1d5db;border-radius:6px\">&#127466;&#127480; Le nord de l&rsquo;Espagne</a></td></tr>"
       "<tr><td style=\"padding:4px 0\"><a id=\"c2\" href=\"#\" style=\"display:block;padding:10px 14px;"
       "border:1px solid #d1d5db;border-radius:6px\">&#128528; Meh, could be better</a></td></tr>"
       "<tr><td style=\"padding:4px 0\"><a id=\"c3\" href=\"#\" style=\"display:block;padding:10px 14px;"
       "border:1px solid #d1d5db;border-radius:6px\">Great stuff</a></td></tr>"
       "</table>"},
      // An inline-block holding only floats, directly or in plain blocks, has no line inside: it
      // stands on the baseline by its bottom edge, the strut's descent below. We left that out: 4 px each.
      {"inline blocks of floats in plain blocks", "body{margin:0;font:16px Arial} p{margin:0}",
       "<div><div style=\"display:inline-block\"><div><img src=\"https://img.invalid/a.png\" width=\"168\" "
       "height=\"50\" style=\"float:left\"></div><div style=\"clear:both\"></div></div></div><p id=\"c1\">After one</p>"
       "<div><div style=\"display:inline-block\"><img src=\"https://img.invalid/b.png\" width=\"168\" height=\"50\" "
       "style=\"float:left\"></div></div><p id=\"c2\">After two</p>"},
      // A row flex box asks of its cell the sum of its items' least widths: a column of width 550
      // keeps it, the empty side columns take the rest. We took its long item on one line as least.
      {"flex rows of long text in set-width columns", "body{margin:0;font:16px Arial}",
       "<table width=\"100%\" cellpadding=\"0\" cellspacing=\"0\"><tr><td></td><td width=\"550\"><p id=\"c1\">"
       "The centred column of a set width</p><div><div style=\"display:flex\"><a id=\"c2\">1</a><div><p id=\"c3\">"
       "A note that needs two lines in this column: kept on one line it is wider than the column by a lot of "
       "room</p></div></div></div></td><td></td></tr></table>"},
      // A flex item is never narrower than its min-width, of its border box under border-box: the
      // next item starts past it. We dropped the min-width: the notes stood 10-130 px off.
      {"min-widths of flex items", "body{margin:0;font:16px Arial} p{margin:0} .n{min-width:28px}",
       "<div style=\"display:flex\"><a id=\"c1\" class=\"n\" href=\"#\">1</a><div><p id=\"c2\">A note beside its "
       "number</p></div></div><div style=\"display:flex\"><span id=\"c3\" style=\"min-width:40px;padding-right:6px;"
       "box-sizing:border-box\">22</span><span id=\"c4\">Second note</span></div><p id=\"c5\">After the notes</p>"},
      // Inline items of a flex row keep their own widths, the free room after them (before them
      // right to left) unless one grows into it; no inherited centring moves them. We spread them.
      {"free room of flex rows of inline items", "body{margin:8px;font:16px Arial}",
       "<div style=\"display:flex;gap:12px\"><span id=\"c1\">Alpha</span><span id=\"c2\">Beta</span></div><div "
       "style=\"display:flex\"><span id=\"c3\" style=\"flex:1\">Grow</span><span id=\"c4\">Fixed</span></div><table "
       "width=\"600\"><tr><td align=\"center\"><div style=\"display:flex\"><span id=\"c5\">Gamma</span><span "
       "id=\"c6\">Delta</span></div></td></tr></table><div dir=\"rtl\"><div style=\"display:flex\"><span id=\"c7\">"
       "Theta</span><span id=\"c8\">Iota</span></div></div><p id=\"c9\">After</p>"},
      // Auto side margins of flex items take the free room, ahead of justify-content: a pushed link
      // ends the row, a logo keeps the start of a centred row. We left them where the table put them.
      {"auto side margins of flex items", "body{margin:8px;font:16px Arial}",
       "<div style=\"display:flex\"><span id=\"c1\">Start</span><a id=\"c2\" href=\"#\" style=\"margin-left:auto\">"
       "Pushed</a></div><div style=\"display:flex;justify-content:center\"><span id=\"c3\" style=\"margin-right:auto\">"
       "Logo</span><span id=\"c4\">Menu</span><span id=\"c5\">Help</span></div><table width=\"500\"><tr><td><div "
       "style=\"display:flex\"><img src=\"https://x.invalid/a.png\" width=\"30\" height=\"30\"><span id=\"c6\" "
       "style=\"margin:0 auto\">Middle</span></div></td></tr></table><p id=\"c9\">After</p>"},
      // A table of nothing but empty cells is as wide as their paddings, borders and spacing, in
      // an auto or a full-width table. We took its width for unknown and guessed a wide column.
      {"tables of empty cells beside text", "body{margin:8px;font:16px Arial} p{margin:0}",
       "<table><tr><td><table><tr><td></td></tr></table></td><td id=\"c1\">one</td></tr></table>"
       "<table><tr><td><table><tr><td> </td></tr></table></td><td id=\"c2\">two</td></tr></table>"
       "<table><tr><td><table border=\"1\" cellpadding=\"5\"><tr><td></td></tr></table></td><td id=\"c3\">three</td>"
       "</tr></table><table width=\"100%\"><tr><td><table><tr><td></td></tr></table></td><td id=\"c4\">four</td>"
       "</tr></table><table border=\"1\" cellpadding=\"5\" cellspacing=\"3\"><tr><td></td></tr></table>"
       "<p id=\"c5\">Below the framed one</p>"},
      // An empty cell has no line, whatever its line height: only its paddings make it tall; a
      // floated table of a set width is that wide. We gave the cell a line, the float 24 px.
      {"empty cells of a set line height and narrow floated spacer tables",
       "body{margin:0;font:16px Arial} p{margin:0} table{border-collapse:collapse} .t{line-height:150%}",
       "<table cellpadding=\"0\" cellspacing=\"0\" width=\"100%\"><tr><td class=\"t\" style=\"padding:0 18px 9px\">"
       "</td></tr></table><p id=\"c1\">Below</p><div style=\"width:560px\"><table cellpadding=\"0\" "
       "cellspacing=\"0\" align=\"left\" width=\"270\"><tr><td id=\"c2\">left</td></tr></table><table "
       "cellpadding=\"0\" cellspacing=\"0\" align=\"left\" width=\"20\"><tr><td height=\"30\"></td>"
       "</tr></table><table cellpadding=\"0\" cellspacing=\"0\" align=\"right\" width=\"270\"><tr><td id=\"c3\">"
       "right</td></tr></table></div><p id=\"c4\" style=\"clear:both\">Under the floats</p>"},
      // A box of a set width keeps it when a table in it is wider: the table overflows, and the
      // text after it wraps in the box. We widened the box to the table.
      {"text after a table wider than its box of a set width", "body{margin:8px;font:16px Arial} p{margin:0}",
       "<div style=\"width:120px\"><table cellpadding=\"0\" cellspacing=\"0\"><tr><td><div style=\"width:200px\">"
       "Wide</div></td></tr></table><p id=\"c1\">Between the tables here and more</p></div><div style=\"width:"
       "120px\"><table cellpadding=\"0\" cellspacing=\"0\"><tr><td id=\"c2\">Averyveryverylongwordhere</td></tr>"
       "</table><p id=\"c3\">Second the tables here and more</p></div>"},
  };
}

TEST(HtmlMailGeometryChromium, FirstLinesLieWhereChromiumPutsThem) {
  if (const std::string missing = zef::test::MissingPrograms({"chromium"}); !missing.empty()) {
    if (zef::test::OnCi()) FAIL() << missing;
    GTEST_SKIP() << missing;
  }
  // All cases in one browser run: a start per case made this the slowest test of the suite.
  const std::vector<TCase> cases = Cases();
  std::vector<std::string> pages;
  for (const TCase& c : cases)
    pages.push_back(WithLineScript(c.Doctype + "<html" + c.RootAttributes + "><head><meta charset=\"utf-8\"><style>" + c.Head +
                                   "</style></head><body>" + c.Body + "</body></html>"));
  const std::vector<std::string> doms = zef::test::html::ChromiumDumpDoms(pages, kWidth);
  ASSERT_EQ(doms.size(), cases.size());
  for (size_t k = 0; k < cases.size(); ++k) {
    const TCase& c = cases[k];
    const std::string page = c.Doctype + "<html" + c.RootAttributes + "><head><meta charset=\"utf-8\"><style>" + c.Head +
                             "</style></head><body>" + c.Body + "</body></html>";
    const auto theirs = LinesOfDom(doms[k]);
    const auto ours = OurProbes(page);
    ASSERT_FALSE(theirs.empty()) << c.Name;
    for (const auto& [id, line] : theirs) {
      TLine o;
      ASSERT_TRUE(OurLine(ours, line.second, o)) << c.Name << " " << id << ": text not in our scene";
      // Ids "cw…" compare the width of the first line alone, "cl…" its left edge and width.
      if (id.rfind("cw", 0) != 0) {
        EXPECT_NEAR(o.Left, line.first.Left, 2) << c.Name << " " << id << " left";
        if (id.rfind("cl", 0) != 0) EXPECT_NEAR(o.Top, line.first.Top, 2) << c.Name << " " << id << " top";
      }
      EXPECT_NEAR(o.Width, line.first.Width, 2) << c.Name << " " << id << " width";
    }
  }
}

// The picture tests need chromium and PIL (skipped without them, failed on CI) and our probe,
// which they name AProbe.
#define INK_TEST_PROBE(AProbe)                                                                          \
  const std::string AProbe##Missing =                                                                   \
      zef::test::MissingPrograms({"chromium"}) + zef::test::MissingPythonModule("PIL");                 \
  if (!AProbe##Missing.empty()) {                                                                       \
    if (zef::test::OnCi()) FAIL() << AProbe##Missing;                                                   \
    GTEST_SKIP() << AProbe##Missing;                                                                    \
  }                                                                                                     \
  const std::string AProbe = zef::test::SiblingProgram("htmlprobe");                                    \
  ZEF_REQUIRE_FILES(AProbe)

// Chromium's and our picture of APage, 400 px wide and a 30 px band for each of ABands items,
// each read by the ink script AInk into AValues numbers per band.
static ::testing::AssertionResult InkOfBothEngines(const std::string& AProbe, const std::string& APage,
                                                   size_t ABands, const std::string& AInk, size_t AValues,
                                                   std::vector<int>& ATheirs, std::vector<int>& AMine) {
  zef::test::TTempDir dir;
  zef::test::WriteText(dir.File("page.html"), APage);
  if (!zef::test::html::ChromiumScreenshot(APage, 400, static_cast<int>(ABands) * 30, dir.File("theirs.png")))
    return ::testing::AssertionFailure() << "chromium drew no picture";
  const auto ours = zef::test::RunProgram({AProbe, "png", dir.File("page.html"), dir.File("ours.png"), "--width=400"});
  if (ours.ExitCode != 0) return ::testing::AssertionFailure() << ours.Output;
  zef::test::WriteText(dir.File("ink.py"), AInk);
  const auto read = zef::test::RunProgram({"/usr/bin/python3", dir.File("ink.py"), std::to_string(ABands),
                                           dir.File("theirs.png"), dir.File("ours.png")});
  if (read.ExitCode != 0) return ::testing::AssertionFailure() << read.Output;
  std::istringstream in(read.Output);
  ATheirs.assign(ABands * AValues, 0);
  AMine.assign(ABands * AValues, 0);
  for (int& v : ATheirs) in >> v;
  for (int& v : AMine) in >> v;
  if (!in) return ::testing::AssertionFailure() << read.Output;
  return ::testing::AssertionSuccess();
}

// Super and sub text is painted where its line puts it: in each band of 30 px the ink of a line
// ending in raised or lowered text reaches as high, as low and as far right in both engines (the
// smaller size of sup and sub shows in the right edge).
TEST(HtmlMailGeometryChromium, SuperAndSubTextIsPaintedWhereChromiumPaintsIt) {
  INK_TEST_PROBE(probe);
  const std::vector<std::string> lines = {
      "Plain<sup>HH</sup>", "Plain<sub>HH</sub>", "Plain<span style=\"vertical-align:super\">HH</span>",
      "Plain<sup><sup>HH</sup></sup>", "Plain<sup style=\"line-height:0\">HH</sup>"};
  std::string page = "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><style>body{margin:0;font:14px Arial;"
                     "background:#fff} div{height:30px;padding-top:8px;box-sizing:border-box}</style></head><body>";
  for (const std::string& line : lines) page += "<div>" + line + "</div>";
  page += "</body></html>";
  // Per band: the first and last dark row and the last dark column.
  const std::string ink =
      "import sys\n"
      "from PIL import Image\n"
      "for path in sys.argv[2:]:\n"
      "  im=Image.open(path).convert('L'); px=im.load(); out=[]\n"
      "  for b in range(int(sys.argv[1])):\n"
      "    dots=[(x,y) for y in range(b*30,min(im.size[1],b*30+30)) for x in range(min(im.size[0],200)) if px[x,y]<128]\n"
      "    out.append('%d %d %d'%(min(y for x,y in dots)-b*30,max(y for x,y in dots)-b*30,max(x for x,y in dots)) if dots else '-1 -1 -1')\n"
      "  print(' '.join(out))\n";
  std::vector<int> theirs, mine;
  ASSERT_TRUE(InkOfBothEngines(probe, page, lines.size(), ink, 3, theirs, mine));
  for (size_t k = 0; k < lines.size(); ++k) {
    SCOPED_TRACE(lines[k]);
    ASSERT_GE(theirs[3 * k], 0);
    EXPECT_NEAR(mine[3 * k], theirs[3 * k], 1) << "top of the ink";
    EXPECT_NEAR(mine[3 * k + 1], theirs[3 * k + 1], 1) << "bottom of the ink";
    EXPECT_NEAR(mine[3 * k + 2], theirs[3 * k + 2], 1) << "right of the ink";
  }
}

// Text stands where chromium paints it, to the pixel: in a line of the face's normal height the
// baseline lies the rounded ascent and half the gap below the line's top, and the glyphs are
// fitted to whole pixels up and down as chromium's slight hinting fits them; the first and last
// inked rows of capitals match at every size of the common faces (Roboto through a list whose
// first family is missing).
TEST(HtmlMailGeometryChromium, CapitalsAreInkedOnChromiumsRows) {
  INK_TEST_PROBE(probe);
  const std::vector<std::string> families = {"Arial", "'Segoe UI',Roboto,Helvetica,Arial,sans-serif", "'Noto Sans'"};
  std::vector<std::string> bands;
  std::string page = "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><style>body{margin:0;background:#fff} "
                     "div{height:30px;overflow:hidden}</style></head><body>";
  for (const std::string& family : families)
    for (int size = 9; size <= 22; ++size) {
      bands.push_back(family + " " + std::to_string(size) + " px");
      page += "<div style=\"font-family:" + family + ";font-size:" + std::to_string(size) + "px\">HEHTH</div>";
    }
  page += "</body></html>";
  // Per band: the first and last row with ink.
  const std::string ink =
      "import sys\n"
      "from PIL import Image\n"
      "for path in sys.argv[2:]:\n"
      "  im=Image.open(path).convert('L'); px=im.load(); out=[]\n"
      "  for b in range(int(sys.argv[1])):\n"
      "    rows=[y-b*30 for y in range(b*30,b*30+30) if any(px[x,y]<128 for x in range(0,150))]\n"
      "    out.append('%d %d'%(rows[0],rows[-1]) if rows else '-1 -1')\n"
      "  print(' '.join(out))\n";
  std::vector<int> theirs, mine;
  ASSERT_TRUE(InkOfBothEngines(probe, page, bands.size(), ink, 2, theirs, mine));
  for (size_t k = 0; k < bands.size(); ++k) {
    SCOPED_TRACE(bands[k]);
    ASSERT_GE(theirs[2 * k], 0);
    EXPECT_EQ(mine[2 * k], theirs[2 * k]) << "first inked row";
    EXPECT_EQ(mine[2 * k + 1], theirs[2 * k + 1]) << "last inked row";
  }
}

// A border with a style but no width, or one of the styles we draw solid, is painted round its
// box as wide as chromium's: in each band the ink's box matches.
TEST(HtmlMailGeometryChromium, BordersWithoutAWidthArePaintedWhereChromiumPaintsThem) {
  INK_TEST_PROBE(probe);
  const std::vector<std::string> styles = {"border:solid #000", "border-style:solid", "border:double #000",
                                           "border:groove #000", "border:inset #000", "border:dashed #000"};
  std::string page = "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><style>body{margin:0;padding-top:5px;"
                     "background:#fff} div{width:100px;height:14px;margin:0 20px 10px}</style></head><body>";
  for (const std::string& style : styles) page += "<div style=\"" + style + "\"></div>";
  page += "</body></html>";
  // Per band: the first and last inked row and column.
  const std::string ink =
      "import sys\n"
      "from PIL import Image\n"
      "for path in sys.argv[2:]:\n"
      "  im=Image.open(path).convert('L'); px=im.load(); out=[]\n"
      "  for b in range(int(sys.argv[1])):\n"
      "    dots=[(x,y) for y in range(b*30,min(im.size[1],b*30+30)) for x in range(min(im.size[0],200)) if px[x,y]<200]\n"
      "    out.append('%d %d %d %d'%(min(y for x,y in dots)-b*30,max(y for x,y in dots)-b*30,min(x for x,y in dots),max(x for x,y in dots)) if dots else '-1 -1 -1 -1')\n"
      "  print(' '.join(out))\n";
  std::vector<int> theirs, mine;
  ASSERT_TRUE(InkOfBothEngines(probe, page, styles.size(), ink, 4, theirs, mine));
  for (size_t k = 0; k < styles.size(); ++k) {
    SCOPED_TRACE(styles[k]);
    ASSERT_GE(theirs[4 * k], 0);
    for (size_t v = 0; v < 4; ++v) EXPECT_NEAR(mine[4 * k + v], theirs[4 * k + v], 1) << v;
  }
}

// A cell's corners are rounded each by its own radius: with the shorthand of two to four values,
// with a longhand alone or after the shorthand, and with a border. In each band of 30 px the ink
// in the 8 px square at each corner of the cell's box is chromium's.
TEST(HtmlMailGeometryChromium, CellCornersAreRoundedEachByItsOwnRadius) {
  INK_TEST_PROBE(probe);
  const std::vector<std::string> radii = {"border-radius:14px 14px 0 0",
                                          "border-radius:0 0 14px 14px",
                                          "border-radius:14px 0",
                                          "border-radius:14px 0 6px",
                                          "border-top-left-radius:14px",
                                          "border-radius:14px;border-bottom-right-radius:0",
                                          "border-radius:0 14px 0 0;border:2px solid #000"};
  std::string page = "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><style>body{margin:0;background:#fff} "
                     "div{height:30px;padding:3px 20px 0;box-sizing:border-box}table{border-spacing:0}"
                     "td{width:120px;height:24px;padding:0;background:#000}</style></head><body>";
  for (const std::string& r : radii) page += "<div><table><tr><td style=\"" + r + "\"></td></tr></table></div>";
  page += "</body></html>";
  // Per band: the dark pixels in the 8 px squares at the top-left, top-right, bottom-right and
  // bottom-left corners of the band's dark box.
  const std::string ink =
      "import sys\n"
      "from PIL import Image\n"
      "for path in sys.argv[2:]:\n"
      "  im=Image.open(path).convert('L'); px=im.load(); out=[]\n"
      "  for b in range(int(sys.argv[1])):\n"
      "    dots=[(x,y) for y in range(b*30,min(im.size[1],b*30+30)) for x in range(min(im.size[0],200)) if px[x,y]<128]\n"
      "    if not dots: out.append('-1 -1 -1 -1'); continue\n"
      "    x0=min(x for x,y in dots); x1=max(x for x,y in dots); y0=min(y for x,y in dots); y1=max(y for x,y in dots)\n"
      "    c=lambda xs,ys: sum(1 for x in xs for y in ys if px[x,y]<128)\n"
      "    l=range(x0,x0+8); r=range(x1-7,x1+1); t=range(y0,y0+8); d=range(y1-7,y1+1)\n"
      "    out.append('%d %d %d %d'%(c(l,t),c(r,t),c(r,d),c(l,d)))\n"
      "  print(' '.join(out))\n";
  std::vector<int> theirs, mine;
  ASSERT_TRUE(InkOfBothEngines(probe, page, radii.size(), ink, 4, theirs, mine));
  for (size_t k = 0; k < radii.size(); ++k) {
    SCOPED_TRACE(radii[k]);
    ASSERT_GE(theirs[4 * k], 0);
    for (size_t v = 0; v < 4; ++v) EXPECT_NEAR(mine[4 * k + v], theirs[4 * k + v], 4) << "corner " << v;
  }
}

// Dotted sides of 1 to 3 px are square dots on whole pixels, spaced to fill the side: along the
// top side's first row and the left side's first column no pixel is half inked, and the inked
// pixels come to chromium's count within a dot.
TEST(HtmlMailGeometryChromium, ThinDottedSidesArePaintedAsWholePixelDots) {
  INK_TEST_PROBE(probe);
  const std::vector<std::pair<int, int>> boxes = {{1, 100}, {1, 101}, {1, 57}, {2, 100}, {2, 57},
                                                  {2, 41},  {3, 101}, {3, 60}, {3, 24}};
  std::string page = "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><style>body{margin:0;background:#fff} "
                     ".band{height:30px;padding-top:8px;box-sizing:border-box}</style></head><body>";
  for (const auto& [w, length] : boxes)
    page += "<div class=\"band\"><div style=\"margin-left:20px;width:" + std::to_string(length - 2 * w) +
            "px;height:10px;border:" + std::to_string(w) + "px dotted #000\"></div></div>";
  page += "</body></html>";
  // Per band: inked and half-inked pixels of the top side's first row, then of the left side's
  // first column.
  const std::string ink =
      "import sys\n"
      "from PIL import Image\n"
      "for path in sys.argv[2:]:\n"
      "  im=Image.open(path).convert('L'); px=im.load(); out=[]\n"
      "  for b in range(int(sys.argv[1])):\n"
      "    row=[px[x,b*30+8] for x in range(10,200)]; col=[px[20,y] for y in range(b*30+2,b*30+30)]\n"
      "    for line in (row,col): out+=[str(sum(v<80 for v in line)),str(sum(80<=v<200 for v in line))]\n"
      "  print(' '.join(out))\n";
  std::vector<int> theirs, mine;
  ASSERT_TRUE(InkOfBothEngines(probe, page, boxes.size(), ink, 4, theirs, mine));
  for (size_t k = 0; k < boxes.size(); ++k) {
    SCOPED_TRACE(std::to_string(boxes[k].first) + " px dotted, " + std::to_string(boxes[k].second) + " px long");
    for (size_t side = 0; side < 2; ++side) {
      const size_t at = 4 * k + 2 * side;
      ASSERT_GT(theirs[at], 0) << side;
      EXPECT_NEAR(mine[at], theirs[at], boxes[k].first) << "inked pixels, side " << side;
      EXPECT_LE(mine[at + 1], theirs[at + 1] + 1) << "half-inked pixels, side " << side;
    }
  }
}

// The sides of collapsed table cells and of inline boxes are painted in their own style, as a
// block's are: along the first inked row of each band the dashes or dots are as many as
// chromium's, and across the top side a double border shows its two stripes.
TEST(HtmlMailGeometryChromium, CollapsedCellAndInlineBoxSidesKeepTheirStyle) {
  INK_TEST_PROBE(probe);
  const std::vector<std::string> borders = {"1px dashed #000", "2px dotted #000", "6px double #000"};
  std::string page = "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><style>body{margin:0;background:#fff;"
                     "font:12px Arial} .band{height:30px;padding:6px 0 0 20px;box-sizing:border-box}</style></head>"
                     "<body>";
  for (const std::string& border : borders)
    page += "<div class=\"band\"><table style=\"border-collapse:collapse\"><tr><td style=\"border:" + border +
            ";padding:1px 4px;width:140px\">Cell</td></tr></table></div>";
  for (const std::string& border : borders)
    page += "<div class=\"band\" style=\"padding-top:9px\"><span style=\"border:" + border +
            "\">An inline box of some words</span></div>";
  page += "</body></html>";
  // Per band: the inked runs along its first inked row and down the column at x 60 from there.
  const std::string ink =
      "import sys\n"
      "from PIL import Image\n"
      "def runs(v):\n"
      "  return sum(1 for i in range(len(v)) if v[i] and (i==0 or not v[i-1]))\n"
      "for path in sys.argv[2:]:\n"
      "  im=Image.open(path).convert('L'); px=im.load(); out=[]\n"
      "  for b in range(int(sys.argv[1])):\n"
      "    rows=[y for y in range(b*30,b*30+30) if any(px[x,y]<128 for x in range(10,220))]\n"
      "    if not rows: out+=['-1','-1']; continue\n"
      "    out.append(str(runs([px[x,rows[0]]<128 for x in range(10,220)])))\n"
      "    out.append(str(runs([px[60,y]<128 for y in range(rows[0],min(rows[0]+8,b*30+30))])))\n"
      "  print(' '.join(out))\n";
  std::vector<int> theirs, mine;
  ASSERT_TRUE(InkOfBothEngines(probe, page, 2 * borders.size(), ink, 2, theirs, mine));
  for (size_t k = 0; k < 2 * borders.size(); ++k) {
    SCOPED_TRACE((k < borders.size() ? "cell " : "span ") + borders[k % borders.size()]);
    ASSERT_GT(theirs[2 * k], 0);
    EXPECT_NEAR(mine[2 * k], theirs[2 * k], std::max(2, theirs[2 * k] / 10)) << "runs along the side";
    EXPECT_EQ(mine[2 * k + 1], theirs[2 * k + 1]) << "runs across the side";
  }
}

// An inline box's background covers its font's content area, not its line: in a tall line and
// in a line of a face with a gap the dark box of a span starts and ends on chromium's rows.
TEST(HtmlMailGeometryChromium, InlineBackgroundsCoverTheContentArea) {
  INK_TEST_PROBE(probe);
  const std::vector<std::string> styles = {"font:16px Arial", "font:16px/30px Arial", "font:13px/24px Arial",
                                           "font:16px/28px Roboto", "font:20px/29px 'Noto Sans'"};
  std::string page = "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><style>body{margin:0;background:#fff} "
                     "div{height:30px;overflow:hidden;padding-left:20px}</style></head><body>";
  for (const std::string& style : styles)
    page += "<div style=\"" + style + "\"><span style=\"background:#000;color:#000\">Dark words</span></div>";
  page += "</body></html>";
  // Per band: the first and last row dark across most of the span.
  const std::string ink =
      "import sys\n"
      "from PIL import Image\n"
      "for path in sys.argv[2:]:\n"
      "  im=Image.open(path).convert('L'); px=im.load(); out=[]\n"
      "  for b in range(int(sys.argv[1])):\n"
      "    rows=[y-b*30 for y in range(b*30,b*30+30) if sum(px[x,y]<60 for x in range(25,65))>=36]\n"
      "    out.append('%d %d'%(rows[0],rows[-1]) if rows else '-1 -1')\n"
      "  print(' '.join(out))\n";
  std::vector<int> theirs, mine;
  ASSERT_TRUE(InkOfBothEngines(probe, page, styles.size(), ink, 2, theirs, mine));
  for (size_t k = 0; k < styles.size(); ++k) {
    SCOPED_TRACE(styles[k]);
    ASSERT_GE(theirs[2 * k], 0);
    EXPECT_EQ(mine[2 * k], theirs[2 * k]) << "top of the box";
    EXPECT_EQ(mine[2 * k + 1], theirs[2 * k + 1]) << "bottom of the box";
  }
}

// Double, groove, ridge, inset and outset sides are painted in chromium's stripes and shades: a
// box (a div, a cell, a table with a border attribute) to a band of 30 px, and across the middle
// of each side the colours of its outer six pixels are chromium's (a colour too dark to darken is
// lightened).
TEST(HtmlMailGeometryChromium, ShadedAndDoubleBordersArePaintedAsChromiumPaintsThem) {
  INK_TEST_PROBE(probe);
  const std::vector<std::string> borders = {
      "6px double #3366cc", "6px groove #808080", "6px ridge #000",  "6px inset #cc0000", "6px outset #111",
      "6px inset #fff",     "3px double #000",    "5px groove #3366cc", "6px solid #000;border-left-style:inset"};
  std::string page = "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><style>body{margin:0;background:#fff} "
                     "div{width:112px;height:26px;margin:4px 20px 0;box-sizing:border-box}</style></head><body>";
  for (const std::string& border : borders) page += "<div style=\"border:" + border + "\"></div>";
  // Table cells draw their sides alike.
  const std::vector<std::string> cells = {"6px double #3366cc", "6px inset #cc0000"};
  for (const std::string& border : cells)
    page += "<table cellspacing=\"0\" cellpadding=\"0\" style=\"margin:4px 20px 0\"><tr><td style=\"width:112px;"
            "box-sizing:border-box;border:" + border + "\"><div style=\"height:14px;width:auto;margin:0\"></div></td>"
            "</tr></table>";
  // A table's border attribute: the table outset in the text's colour (its cells, 1 px inset, lie
  // past the spacing).
  page += "<table border=\"4\" style=\"margin:4px 20px 0;width:112px\"><tr><td style=\"font:10px Arial;"
          "line-height:10px;padding-left:30px\">.</td></tr></table>";
  page += "</body></html>";
  // Per band: top, bottom, left and right side, six pixels each from the outer edge, as r g b.
  const std::string ink =
      "import sys\n"
      "from PIL import Image\n"
      "for path in sys.argv[2:]:\n"
      "  im=Image.open(path).convert('RGB'); px=im.load(); out=[]\n"
      "  for b in range(int(sys.argv[1])):\n"
      "    t=4+b*30; spots=[(70,t+k) for k in range(6)]+[(70,t+25-k) for k in range(6)]+"
      "[(20+k,t+13) for k in range(6)]+[(131-k,t+13) for k in range(6)]\n"
      "    out+=['%d %d %d'%px[x,y] for x,y in spots]\n"
      "  print(' '.join(out))\n";
  std::vector<int> theirs, mine;
  ASSERT_TRUE(InkOfBothEngines(probe, page, borders.size() + cells.size() + 1, ink, 72, theirs, mine));
  for (size_t k = 0; k < theirs.size(); ++k) {
    const size_t band = k / 72;
    SCOPED_TRACE((band < borders.size()                  ? borders[band]
                  : band < borders.size() + cells.size() ? "cell " + cells[band - borders.size()]
                                                         : std::string("table border=4")) +
                 ", side " +
                 std::to_string(k % 72 / 18) + ", pixel " + std::to_string(k % 18 / 3));
    EXPECT_NEAR(mine[k], theirs[k], 8);
  }
}

// An inline fill that reaches out of its line into the next block stays above that block's
// background, which paints before any line's content: the padded span's red over the green
// paragraph below it, the padded link's blue over the yellow box below it, as in chromium.
TEST(HtmlMailGeometryChromium, InlineFillsStayAboveTheNextBlocksBackground) {
  INK_TEST_PROBE(probe);
  const std::string page =
      "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><style>body{margin:0;font:16px Arial;background:#fff} "
      "p{margin:0;height:30px;line-height:30px}</style></head><body><p><span style=\"background:#f00;padding:10px "
      "6px\">Padded fill</span></p><p style=\"background:#0c0\">Next block</p><p><a href=\"#\" "
      "style=\"background:#00f;color:#fff;padding:14px 8px\">Padded link</a></p><div style=\"background:#ff0;"
      "height:30px\">Yellow box</div></body></html>";
  // Inside each fill where it reaches into the block below, beside it that block's colour, and
  // the fill in its own line.
  const std::string ink =
      "import sys\n"
      "from PIL import Image\n"
      "for path in sys.argv[2:]:\n"
      "  im=Image.open(path).convert('RGB'); px=im.load()\n"
      "  print(' '.join('%d %d %d'%px[x,y] for x,y in [(3,31),(3,32),(200,32),(3,27),(85,92),(85,95),(200,93),(85,86)]))\n";
  std::vector<int> theirs, mine;
  ASSERT_TRUE(InkOfBothEngines(probe, page, 4, ink, 6, theirs, mine));
  for (size_t k = 0; k < theirs.size(); ++k) {
    SCOPED_TRACE("point " + std::to_string(k / 3) + " channel " + std::to_string(k % 3));
    EXPECT_NEAR(mine[k], theirs[k], 8);
  }
}

// Text of each weight is painted in the face it was measured in: a 30 px band per weight, and
// in each band the ink (darkness summed over the band) and the last dark column agree with
// chromium's, so thin and light text is not drawn regular nor black text bold.
TEST(HtmlMailGeometryChromium, WeightsArePaintedInTheirOwnFaces) {
  INK_TEST_PROBE(probe);
  const std::vector<std::pair<int, const char*>> lines = {
      {100, "Thin ink of a line"},     {300, "Light ink of a line"}, {400, "Regular ink of a line"},
      {500, "Medium ink of a line"},   {700, "Bold ink of a line"},  {900, "Black ink of a line"},
  };
  std::string page = "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><style>body{margin:0;font:24px Roboto;"
                     "background:#fff} p{margin:0;height:30px;line-height:30px;white-space:nowrap}</style></head>"
                     "<body>";
  for (const auto& [weight, text] : lines)
    page += "<p style=\"font-weight:" + std::to_string(weight) + "\">" + text + "</p>";
  page += "</body></html>";
  const std::string ink =
      "import sys\n"
      "from PIL import Image\n"
      "for path in sys.argv[2:]:\n"
      "  im=Image.open(path).convert('L'); px=im.load(); out=[]\n"
      "  for b in range(int(sys.argv[1])):\n"
      "    ys=range(b*30,min(im.size[1],b*30+30))\n"
      "    dark=sum(255-px[x,y] for x in range(im.size[0]) for y in ys)//255\n"
      "    cols=[x for x in range(im.size[0]) if any(px[x,y]<160 for y in ys)]\n"
      "    out.append('%d %d'%(dark,cols[-1] if cols else -1))\n"
      "  print(' '.join(out))\n";
  std::vector<int> theirs, mine;
  ASSERT_TRUE(InkOfBothEngines(probe, page, lines.size(), ink, 2, theirs, mine));
  for (size_t k = 0; k < lines.size(); ++k) {
    SCOPED_TRACE(lines[k].second);
    ASSERT_GT(theirs[2 * k], 0);
    // Thin to light and bold to black differ by a third of the ink and more.
    EXPECT_NEAR(mine[2 * k], theirs[2 * k], theirs[2 * k] * 0.1) << "ink";
    EXPECT_NEAR(mine[2 * k + 1], theirs[2 * k + 1], 2) << "last dark column";
  }
}

// A nested cell, row or table filled by a rule whose selector reaches above it (".box .inner",
// "#wrap .cell", ".hero td td", ".box table.inner", ".row tr.r") paints that fill: both engines
// paint five such cells of 90 px, and the colour in the middle of each 30 px band, away from the
// text, is the same.
TEST(HtmlMailGeometryChromium, RuleFillsOfNestedCellsArePainted) {
  INK_TEST_PROBE(probe);
  struct TFilled {
    const char* Wrapper;  // the class or id of the div around the outer table
    const char* Table;    // attributes of the nested table, its row and its cell
    const char* Row;
    const char* Cell;
  };
  const TFilled filled[] = {{"class=\"hero\"", "", "", ""},
                            {"class=\"box\"", "", "", " class=\"inner\""},
                            {"id=\"wrap\"", "", "", " class=\"cell\""},
                            {"class=\"box\"", " class=\"inner\"", "", ""},
                            {"class=\"row\"", "", " class=\"r\"", ""}};
  std::string page =
      "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><style>body{margin:0;font:14px Arial;background:#fff} "
      "table{border-collapse:collapse} div.t{height:35px} p{margin:0;height:35px} "
      ".hero td td{background:#ffcc00} .box .inner{background-color:#3366cc;color:#fff} "
      "#wrap .cell{background:#33aa33} .row tr.r{background:#cc3366}</style></head><body>";
  for (const TFilled& f : filled)
    page += std::string("<div ") + f.Wrapper +
            "><table width=\"100%\" cellpadding=\"0\" cellspacing=\"0\"><tr><td><div><table width=\"100%\" "
            "cellpadding=\"10\" cellspacing=\"0\"" + f.Table + "><tr" + f.Row + "><td" + f.Cell +
            "><div class=\"t\">Filled cell</div><p>Its paragraph</p></td><td>x</td></tr></table></div></td></tr>"
            "</table></div>";
  page += "</body></html>";
  const std::string ink =
      "import sys\n"
      "from PIL import Image\n"
      "for path in sys.argv[2:]:\n"
      "  im=Image.open(path).convert('RGB'); px=im.load()\n"
      "  print(' '.join('%d %d %d'%px[300,b*30+15] for b in range(int(sys.argv[1]))))\n";
  std::vector<int> theirs, mine;
  ASSERT_TRUE(InkOfBothEngines(probe, page, 3 * std::size(filled), ink, 3, theirs, mine));
  for (size_t k = 0; k < theirs.size(); ++k) {
    SCOPED_TRACE("band " + std::to_string(k / 3));
    ASSERT_LT(theirs[k - k % 3] + theirs[k - k % 3 + 1] + theirs[k - k % 3 + 2], 3 * 250) << "chromium paints a fill";
    EXPECT_NEAR(mine[k], theirs[k], 8);
  }
}

// A filled cell of a table narrower than the page, its edges at fractions of a pixel (percent
// widths, cell spacing, a fixed layout), is painted to whole pixels as chromium paints it: in
// each band of 30 px the first and last column of pure red and of pure blue are the same.
// A cell that holds a button's table is filled to its own edges round the button, whether the
// button has a fill of its own or not: the cell's fill went to the button's box alone.
TEST(HtmlMailGeometryChromium, CellsRoundButtonTablesAreFilledToTheirEdges) {
  INK_TEST_PROBE(probe);
  const char* const buttons[] = {
      "<td align=\"center\" bgcolor=\"#0000ff\" style=\"border-radius:24px\"><a href=\"#\" style=\"display:"
      "inline-block;padding:14px 30px;color:#fff;text-decoration:none;border-radius:24px\">Book a class</a></td>",
      "<td><a href=\"#\" style=\"padding:14px 30px\">Book a class</a></td>"};
  std::string page =
      "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><style>body{margin:0;font:16px Arial;background:#e7ecee} "
      "div{height:90px}</style></head><body>";
  for (const char* b : buttons)
    page += std::string("<div><table width=\"360\" cellpadding=\"0\" cellspacing=\"0\"><tr><td align=\"center\" "
                        "bgcolor=\"#ffcc00\" style=\"padding:6px 40px 20px\"><table cellpadding=\"0\" cellspacing=\"0\" "
                        "align=\"center\"><tr>") + b + "</tr></table></td></tr><tr><td>Next row</td></tr></table></div>";
  page += "</body></html>";
  // Per case: the first and last pixel of the cell's fill on its top padding and below the button.
  const std::string ink =
      "import sys\n"
      "from PIL import Image\n"
      "for path in sys.argv[2:]:\n"
      "  im=Image.open(path).convert('RGB'); px=im.load(); out=[]\n"
      "  for b in range(int(sys.argv[1])//3):\n"
      "    for y in (b*90+3, b*90+40):\n"
      "      xs=[x for x in range(im.size[0]) if px[x,y]==(255,204,0)]\n"
      "      out.append('%d %d'%((xs[0],xs[-1]) if xs else (-1,-1)))\n"
      "  print(' '.join(out + ['0'] * (4 * int(sys.argv[1]) - 2 * len(out))))\n";
  std::vector<int> theirs, mine;
  ASSERT_TRUE(InkOfBothEngines(probe, page, 3 * std::size(buttons), ink, 4, theirs, mine));
  theirs.resize(4 * std::size(buttons));
  mine.resize(4 * std::size(buttons));
  for (size_t k = 0; k < theirs.size(); ++k) {
    SCOPED_TRACE("case " + std::to_string(k / 4) + (k % 4 < 2 ? " top" : " below") + (k % 2 ? " last" : " first"));
    ASSERT_GE(theirs[k], 0) << "chromium paints the fill";
    EXPECT_EQ(mine[k], theirs[k]);
  }
}

// The alternative text of a picture of a set size that does not load stands beside the 16 px icon
// while its line overlaps it, wraps below it after, and is clipped to the picture's box: in each
// band the ink of icon and text reaches as high, as low and as far in both engines. The text went
// below a larger icon, or stayed beside it on one line.
TEST(HtmlMailGeometryChromium, AlternativeTextsOfBrokenPicturesArePaintedWhereChromiumPaintsThem) {
  INK_TEST_PROBE(probe);
  const char* const pictures[] = {
      "<img src=\"https://img.invalid/a.jpg\" width=\"72\" height=\"72\" alt=\"Portrait of Marguerite, head "
      "instructor\" style=\"display:block\">",
      "<img src=\"https://img.invalid/b.png\" width=\"30\" height=\"30\" alt=\"Instagram\" style=\"display:block\">",
      "<table cellpadding=\"0\" cellspacing=\"0\"><tr><td><img src=\"https://img.invalid/c.jpg\" width=\"72\" "
      "height=\"72\" alt=\"Portrait of Marguerite, head instructor\" style=\"display:block\"></td></tr></table>",
      "<table cellpadding=\"0\" cellspacing=\"0\"><tr><td><a href=\"#\"><img src=\"https://img.invalid/d.png\" "
      "width=\"30\" height=\"30\" alt=\"Instagram\" style=\"display:block;color:#000\"></a></td></tr></table>"};
  std::string page =
      "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><style>body{margin:0;font:16px Arial;background:#fff} "
      "div{height:90px;padding-left:20px} a{color:#000;text-decoration:none}</style></head><body>";
  for (const char* p : pictures) page += std::string("<div>") + p + "</div>";
  page += "</body></html>";
  const std::string ink =
      "import sys\n"
      "from PIL import Image\n"
      "for path in sys.argv[2:]:\n"
      "  im=Image.open(path).convert('L'); px=im.load(); out=[]\n"
      "  for b in range(int(sys.argv[1])//3):\n"
      "    dots=[(x,y) for y in range(b*90,b*90+90) for x in range(200) if px[x,y]<200]\n"
      "    out.append('%d %d %d %d'%(min(y for x,y in dots)-b*90,max(y for x,y in dots)-b*90,min(x for x,y in dots),max(x for x,y in dots)) if dots else '-1 -1 -1 -1')\n"
      "  print(' '.join(out + ['0 0 0 0'] * (int(sys.argv[1]) - len(out))))\n";
  std::vector<int> theirs, mine;
  ASSERT_TRUE(InkOfBothEngines(probe, page, 3 * std::size(pictures), ink, 4, theirs, mine));
  for (size_t k = 0; k < std::size(pictures); ++k) {
    SCOPED_TRACE(pictures[k]);
    ASSERT_GE(theirs[4 * k], 0);
    for (size_t v = 0; v < 4; ++v) EXPECT_NEAR(mine[4 * k + v], theirs[4 * k + v], 2) << v;
  }
}

TEST(HtmlMailGeometryChromium, CellFillsEndOnTheSamePixels) {
  INK_TEST_PROBE(probe);
  const char* const tables[] = {
      "<table width=\"70%\" cellspacing=\"3\"><tr><td width=\"33%\" bgcolor=\"#ff0000\">&nbsp;</td><td "
      "bgcolor=\"#0000ff\">&nbsp;</td></tr></table>",
      "<table width=\"55%\" cellspacing=\"0\" cellpadding=\"0\"><tr><td bgcolor=\"#ff0000\" width=\"37%\">&nbsp;"
      "</td><td bgcolor=\"#0000ff\">&nbsp;</td></tr></table>",
      "<table width=\"333\" cellspacing=\"5\" cellpadding=\"3\"><tr><td bgcolor=\"#ff0000\">&nbsp;</td><td "
      "bgcolor=\"#0000ff\" width=\"41%\">&nbsp;</td></tr></table>",
      "<table width=\"61%\" cellspacing=\"2\" style=\"table-layout:fixed\"><tr><td bgcolor=\"#ff0000\" "
      "width=\"30%\">&nbsp;</td><td bgcolor=\"#0000ff\" width=\"45%\">&nbsp;</td></tr></table>"};
  std::string page =
      "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><style>body{margin:0;font:10px Arial;background:#fff} "
      "div{height:30px;overflow:hidden} td{height:20px}</style></head><body>";
  for (const char* t : tables) page += std::string("<div>") + t + "</div>";
  page += "</body></html>";
  const std::string ink =
      "import sys\n"
      "from PIL import Image\n"
      "for path in sys.argv[2:]:\n"
      "  im=Image.open(path).convert('RGB'); px=im.load(); out=[]\n"
      "  for b in range(int(sys.argv[1])):\n"
      "    for c in ((255,0,0),(0,0,255)):\n"
      "      xs=[x for x in range(im.size[0]) if px[x,b*30+15]==c]\n"
      "      out.append('%d %d'%((xs[0],xs[-1]) if xs else (-1,-1)))\n"
      "  print(' '.join(out))\n";
  std::vector<int> theirs, mine;
  ASSERT_TRUE(InkOfBothEngines(probe, page, std::size(tables), ink, 4, theirs, mine));
  for (size_t k = 0; k < theirs.size(); ++k) {
    SCOPED_TRACE("band " + std::to_string(k / 4) + (k % 4 < 2 ? " red" : " blue") + (k % 2 ? " last" : " first"));
    ASSERT_GE(theirs[k], 0) << "chromium paints the fill";
    EXPECT_EQ(mine[k], theirs[k]);
  }
}

// A table its content widens to the page holds its frame inside the page's width: the last
// cell's fill ends where chromium's does, for thin and thick frames alike.
TEST(HtmlMailGeometryChromium, FramedTablesTheirContentWidensFitThePage) {
  INK_TEST_PROBE(probe);
  std::string words;
  for (int k = 0; k < 12; ++k) words += "wide words ";
  // Each table stands in 60 px: a row of 24 px, the cells' frames of 1 px and the table's own.
  std::string page =
      "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><style>body{margin:0;font:10px/11px Arial;"
      "background:#fff} td{height:24px} span{color:#ff0000}</style></head><body>";
  for (const int frame : {1, 2, 3})
    page += "<table border=\"" + std::to_string(frame) + "\" cellspacing=\"0\" style=\"margin-bottom:" +
            std::to_string(60 - 26 - 2 * frame) + "px\"><tr><td bgcolor=\"#ff0000\"><span>" + words +
            "</span></td><td bgcolor=\"#0000ff\">&nbsp;</td></tr></table>";
  page += "</body></html>";
  const std::string ink =
      "import sys\n"
      "from PIL import Image\n"
      "for path in sys.argv[2:]:\n"
      "  im=Image.open(path).convert('RGB'); px=im.load(); out=[]\n"
      "  for b in range(0, int(sys.argv[1]), 2):\n"
      "    for c in ((255,0,0),(0,0,255)):\n"
      "      xs=[x for x in range(im.size[0]) if px[x,b*30+15]==c]\n"
      "      out.append('%d %d'%((xs[0],xs[-1]) if xs else (-1,-1)))\n"
      "  print(' '.join(out))\n";
  std::vector<int> theirs, mine;
  ASSERT_TRUE(InkOfBothEngines(probe, page, 6, ink, 2, theirs, mine));
  for (size_t k = 0; k < theirs.size(); ++k) {
    SCOPED_TRACE("frame " + std::to_string(k / 4 + 1) + (k % 4 < 2 ? " red" : " blue") + (k % 2 ? " last" : " first"));
    ASSERT_GE(theirs[k], 0) << "chromium paints the fill";
    EXPECT_EQ(mine[k], theirs[k]);
  }
}

// Outside markers are paint, which the line probes do not see: both engines paint a page of
// lists, one item to a band of 30 px, and in each band the marker's ink (the dark pixels left
// of the item's text) spans the same columns. A disc, circle or square starts two thirds of the
// ascent and 8 px before the text, a number ends at it; an inside marker starts the line.
TEST(HtmlMailGeometryChromium, OutsideMarkersStandWhereChromiumPaintsThem) {
  INK_TEST_PROBE(probe);
  struct TItem {
    const char* Tag;
    const char* List;  // the list's style
    const char* Text;
  };
  const std::vector<TItem> items = {
      {"ul", "", "Disc item"},
      {"ul", "list-style-type:circle", "Circle item"},
      {"ul", "list-style-type:square", "Square item"},
      {"ul", "font-size:24px", "Larger disc"},
      {"ul", "font-size:12px", "Smaller disc"},
      {"ul", "padding-left:0;margin-left:30px", "Disc hanging in the margin"},
      {"ul", "padding-left:70px", "Disc of a wider inset"},
      {"ol", "", "Decimal item"},
      {"ol", "list-style-type:lower-alpha", "Alpha item"},
      {"ul", "list-style-position:inside", "Inside disc"},
  };
  std::string page = "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><style>body{margin:0;font:16px Arial;"
                     "background:#fff} ul,ol{margin:0} li{line-height:30px;height:30px}</style></head><body>";
  for (const TItem& item : items)
    page += std::string("<") + item.Tag + " style=\"" + item.List + "\"><li>" + item.Text + "</li></" + item.Tag + ">";
  page += "</body></html>";
  // Per band: the first and last dark column of the first run of ink, the marker.
  const std::string ink =
      "import sys\n"
      "from PIL import Image\n"
      "for path in sys.argv[2:]:\n"
      "  im=Image.open(path).convert('L'); px=im.load(); out=[]\n"
      "  for b in range(int(sys.argv[1])):\n"
      "    cols=[x for x in range(min(im.size[0],120)) if any(px[x,y]<160 for y in range(b*30,min(im.size[1],b*30+30)))]\n"
      "    run=cols[:1]\n"
      "    for c in cols[1:]:\n"
      "      if c>run[-1]+2: break\n"
      "      run.append(c)\n"
      "    out.append('%d %d'%(run[0],run[-1]) if run else '-1 -1')\n"
      "  print(' '.join(out))\n";
  std::vector<int> theirs, mine;
  ASSERT_TRUE(InkOfBothEngines(probe, page, items.size(), ink, 2, theirs, mine));
  for (size_t k = 0; k < items.size(); ++k) {
    SCOPED_TRACE(items[k].Text);
    ASSERT_GE(theirs[2 * k], 0);
    EXPECT_NEAR(mine[2 * k], theirs[2 * k], 2) << "marker's left";
    EXPECT_NEAR(mine[2 * k + 1], theirs[2 * k + 1], 2) << "marker's right";
  }
}

// A right-to-left item's number or letters take their period on the left (".9", ".ii"), as
// browsers lay the marker out in the item's direction: in each band the marker's ink (right of
// the list's 40 px inset) spans the same columns, and its first column is the dot's in both.
TEST(HtmlMailGeometryChromium, RightToLeftMarkersReadAsChromiumDrawsThem) {
  INK_TEST_PROBE(probe);
  const std::vector<std::pair<const char*, const char*>> lists = {
      {" start=\"9\"", "Ninth item"},
      {" start=\"10\"", "Tenth item"},
      {" style=\"list-style-type:lower-roman\" start=\"2\"", "Roman item"},
      {" style=\"list-style-type:upper-alpha\"", "Alpha item"},
  };
  std::string page = "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><style>body{margin:0;font:16px Arial;"
                     "background:#fff} ol{margin:0} li{line-height:30px;height:30px}</style></head><body>";
  for (const auto& [list, text] : lists)
    page += std::string("<ol dir=\"rtl\"") + list + "><li>" + text + "</li></ol>";
  page += "</body></html>";
  // Per band: the marker's first and last dark column, and 1 when its first two columns hold
  // ink only in the lower third of the marker's height (a period), else 0.
  const std::string ink =
      "import sys\n"
      "from PIL import Image\n"
      "for path in sys.argv[2:]:\n"
      "  im=Image.open(path).convert('L'); px=im.load(); out=[]\n"
      "  for b in range(int(sys.argv[1])):\n"
      "    ys=range(b*30,min(im.size[1],b*30+30))\n"
      "    dark=lambda x:[y for y in ys if px[x,y]<160]\n"
      "    cols=[x for x in range(362,im.size[0]) if dark(x)]\n"
      "    if not cols: out.append('-1 -1 -1'); continue\n"
      "    rows=[y for x in cols for y in dark(x)]; top,bottom=min(rows),max(rows)\n"
      "    first=[y for x in cols[:2] for y in dark(x)]\n"
      "    dot=min(first)>bottom-(bottom-top)/3\n"
      "    out.append('%d %d %d'%(cols[0],cols[-1],1 if dot else 0))\n"
      "  print(' '.join(out))\n";
  std::vector<int> theirs, mine;
  ASSERT_TRUE(InkOfBothEngines(probe, page, lists.size(), ink, 3, theirs, mine));
  for (size_t k = 0; k < lists.size(); ++k) {
    SCOPED_TRACE(lists[k].second);
    ASSERT_GE(theirs[3 * k], 0);
    EXPECT_EQ(theirs[3 * k + 2], 1) << "chromium's marker starts with its period";
    EXPECT_NEAR(mine[3 * k], theirs[3 * k], 2) << "marker's left";
    EXPECT_NEAR(mine[3 * k + 1], theirs[3 * k + 1], 2) << "marker's right";
    EXPECT_EQ(mine[3 * k + 2], theirs[3 * k + 2]) << "period first";
  }
}

// Every line of wrapped list items, not only the first: an outside marker hangs outside the
// item's line boxes, so the second and later lines start where the first line's text does (at
// the item's content box), not under the marker; an inside marker is the first word of the first
// line only. Each line's left edge and top, in chromium from the client rectangles of the page's
// text, in ours from the text probes without the markers'.
TEST(HtmlMailGeometryChromium, WrappedListLinesStartAtTheItemsContentBox) {
  if (const std::string missing = zef::test::MissingPrograms({"chromium"}); !missing.empty()) {
    if (zef::test::OnCi()) FAIL() << missing;
    GTEST_SKIP() << missing;
  }
  const std::string words = "alpha beta gamma delta epsilon zeta eta theta iota kappa lambda mu nu xi";
  const std::vector<std::string> lists = {
      "<ul><li>Disc " + words + "</li><li>Short</li></ul>",
      "<ol><li>Number " + words + "</li></ol>",
      "<ol start=\"9\"><li>Ninth " + words + "</li><li>Tenth " + words + "</li></ol>",
      "<ul style=\"list-style-position:inside\"><li>Inside " + words + "</li></ul>",
      "<ol style=\"list-style-position:inside\"><li>Inside number " + words + "</li></ol>",
      "<ul><li>Outer " + words + "<ul><li>Inner " + words + "</li></ul></li></ul>",
      "<ul><li><p style=\"margin:0\">Paragraph " + words + "</p></li></ul>",
      "<ul><li><div>Division " + words + "</div></li></ul>",
      "<ul><li style=\"text-indent:20px\">Indented " + words + "</li></ul>",
      "<ul style=\"padding:0\"><li style=\"margin-left:20px\">Margin " + words + "</li></ul>",
      "<ul style=\"list-style-type:square;font-size:13px;padding-left:20px\"><li>Square " + words + "</li></ul>",
      "<ol style=\"margin:0;padding-left:22px\"><li>First<br>Broken " + words + "</li></ol>",
      "<table cellpadding=\"0\" cellspacing=\"0\"><tr><td style=\"padding:10px\"><ul><li>Cell " + words +
          "</li></ul></td></tr></table>",
  };
  std::string body = "<div style=\"width:300px\">";
  for (const std::string& l : lists) body += l;
  body += "</div>";
  const std::string page = "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><style>body{margin:8px;font:16px Arial}"
                           "</style></head><body>" + body + "</body></html>";
  // Each line of the page's text as "top:left" (its leftmost rectangle), top to bottom.
  const std::string script =
      "<script>addEventListener('load', () => { const lines = new Map();"
      " const w = document.createTreeWalker(document.body, NodeFilter.SHOW_TEXT); let t;"
      " while ((t = w.nextNode())) { if (!t.data.trim() || t.parentNode.closest('script')) continue;"
      "  const r = document.createRange(); r.selectNodeContents(t);"
      "  for (const q of r.getClientRects()) { if (q.width < 1) continue; const k = Math.round(q.top);"
      "   lines.set(k, Math.min(lines.has(k) ? lines.get(k) : 1e9, q.left)); } }"
      " document.body.setAttribute('data-lines', [...lines].sort((a, b) => a[0] - b[0])"
      "  .map(([k, v]) => k + ':' + v).join(';')); });</script>";
  std::string scripted = page;
  scripted.insert(scripted.rfind("</body>"), script);
  const std::string dom = zef::test::html::ChromiumDumpDom(scripted, kWidth);
  const size_t at = dom.find("data-lines=\"");
  ASSERT_NE(at, std::string::npos);
  std::vector<std::pair<double, double>> theirs;  // top, left
  {
    std::string value = dom.substr(at + 12, dom.find('"', at + 12) - at - 12);
    std::replace(value.begin(), value.end(), ';', ' ');
    std::replace(value.begin(), value.end(), ':', ' ');
    std::istringstream in(value);
    for (double top, left; in >> top >> left;) theirs.push_back({top, left});
  }
  // Ours: the probes by line, markers (a bullet, or a number or letters and a period) left out.
  std::map<long, double> mine;
  for (const TProbe& p : OurProbes(page)) {
    const bool marker = p.Text.empty() || static_cast<unsigned char>(p.Text[0]) >= 0x80 ||
                        (p.Text.size() <= 4 && p.Text.back() == '.');
    if (marker) continue;
    const long k = std::lround(p.Top);
    mine[k] = mine.count(k) ? std::min(mine[k], p.Left) : p.Left;
  }
  ASSERT_GT(theirs.size(), lists.size() * 2);
  ASSERT_EQ(mine.size(), theirs.size()) << "lines";
  size_t k = 0;
  for (const auto& [top, left] : mine) {
    SCOPED_TRACE("line " + std::to_string(k) + " at " + std::to_string(theirs[k].first));
    EXPECT_NEAR(static_cast<double>(top), theirs[k].first, 2) << "top";
    EXPECT_NEAR(left, theirs[k].second, 2) << "left";
    ++k;
  }
}

// Every line of a page's text as chromium and we lay it out: top, left, right and first word.
struct TTextLine {
  double Top, Left, Right;
  std::string Word;
};

// Chromium's lines: the client rectangles of every word, by line. A word divided over lines names
// only the line it starts on (empty on the others).
std::vector<TTextLine> ChromiumTextLines(const std::string& APage) {
  const std::string script =
      "<script>addEventListener('load', () => { const lines = new Map();"
      " const w = document.createTreeWalker(document.body, NodeFilter.SHOW_TEXT); let t;"
      " while ((t = w.nextNode())) { if (t.parentNode.closest('script')) continue;"
      "  const re = /\\S+/g; let m; while ((m = re.exec(t.data))) {"
      "   const r = document.createRange(); r.setStart(t, m.index); r.setEnd(t, m.index + m[0].length); let n = 0;"
      "   for (const q of r.getClientRects()) { if (q.width < 1) continue; const k = Math.round(q.top);"
      "    const l = lines.get(k) || [1e9, -1e9, ''];"
      "    if (q.left < l[0]) { l[0] = q.left; l[2] = n ? '' : m[0].replace(/\\u00ad/g, ''); }"
      "    l[1] = Math.max(l[1], q.right); lines.set(k, l); ++n; } } }"
      " document.body.setAttribute('data-lines', [...lines].sort((a, b) => a[0] - b[0])"
      "  .map(([k, v]) => k + ':' + v[0] + ':' + v[1] + ':' + v[2]).join(' ')); });</script>";
  std::string scripted = APage;
  scripted.insert(scripted.rfind("</body>"), script);
  const std::string dom = zef::test::html::ChromiumDumpDom(scripted, kWidth);
  std::vector<TTextLine> lines;
  const size_t at = dom.find("data-lines=\"");
  if (at == std::string::npos) return lines;
  std::istringstream in(dom.substr(at + 12, dom.find('"', at + 12) - at - 12));
  for (std::string item; in >> item;) {
    const size_t a = item.find(':'), b = item.find(':', a + 1), c = item.find(':', b + 1);
    // Our probes' text is folded to lower case.
    std::string word = item.substr(c + 1);
    std::transform(word.begin(), word.end(), word.begin(), [](unsigned char u) { return std::tolower(u); });
    lines.push_back({std::stod(item.substr(0, a)), std::stod(item.substr(a + 1, b - a - 1)),
                     std::stod(item.substr(b + 1, c - b - 1)), word});
  }
  return lines;
}

// Ours against chromium's, line for line; a line chromium names no word for is compared by its box.
void ExpectTextLinesAsChromium(const std::string& APage, size_t AAtLeast) {
  const std::vector<TTextLine> theirs = ChromiumTextLines(APage);
  std::map<long, TTextLine> mine;
  for (const TProbe& p : OurProbes(APage)) {
    const std::string word = p.Text.substr(0, p.Text.find(' '));
    if (word.empty()) continue;
    const long k = std::lround(p.Top);
    auto [it, fresh] = mine.try_emplace(k, TTextLine{p.Top, p.Left, p.Right, word});
    if (!fresh && it->second.Left > p.Left) it->second = {p.Top, p.Left, std::max(it->second.Right, p.Right), word};
    it->second.Right = std::max(it->second.Right, p.Right);
  }
  ASSERT_GE(theirs.size(), AAtLeast);
  ASSERT_EQ(mine.size(), theirs.size()) << "lines";
  size_t k = 0;
  for (const auto& [key, line] : mine) {
    const TTextLine& c = theirs[k];
    SCOPED_TRACE("line " + std::to_string(k) + " \"" + c.Word + "\" at " + std::to_string(c.Top));
    // Our first word may be a piece of chromium's, cut at a hyphen or a soft hyphen (shown as one).
    if (!c.Word.empty()) {
      std::string piece = line.Word;
      for (size_t at; (at = piece.find("\xC2\xAD")) != std::string::npos;) piece.erase(at, 2);
      if (!c.Word.starts_with(piece) && piece.ends_with('-')) piece.pop_back();
      EXPECT_TRUE(!piece.empty() && c.Word.starts_with(piece)) << "first word " << line.Word;
    }
    EXPECT_NEAR(line.Top, c.Top, 2) << "top";
    EXPECT_NEAR(line.Left, c.Left, 2) << "left";
    EXPECT_NEAR(line.Right, c.Right, 2) << "right";
    ++k;
  }
}

// Text that may not wrap inside (white-space:nowrap on an inline element) keeps its words on one
// line and moves whole to the next one from the wrapping space before it; a stretch longer than
// the line starts its own line and overflows.
TEST(HtmlMailGeometryChromium, TextThatMayNotWrapBreaksOnlyAroundIt) {
  if (const std::string missing = zef::test::MissingPrograms({"chromium"}); !missing.empty()) {
    if (zef::test::OnCi()) FAIL() << missing;
    GTEST_SKIP() << missing;
  }
  const std::vector<std::string> blocks = {
      "<div>Call us on <span class=\"n\">+49 30 1234 5678</span> or write to support at any time of day or night, "
      "we answer <span class=\"n\">within two working days</span>.</div>",
      "<div>Your order <a href=\"#\" class=\"n\">number 123-456-789</a> was shipped today by <b class=\"n\">DHL "
      "Express Worldwide</b> and arrives soon.</div>",
      "<table cellpadding=\"0\" cellspacing=\"0\"><tr><td style=\"font-size:14px\">Questions? Reply to this mail or "
      "visit <span class=\"n\">our help centre at any time</span> and we reply quickly.</td></tr></table>",
      "<div>Prices are shown <span class=\"n\">(incl. VAT and shipping costs)</span>, payable <span class=\"n\">"
      "within 14 days</span>; no <span class=\"n\">further costs</span> apply at all to you here.</div>",
      "<div style=\"text-align:center\">Unsubscribe from these mails <span class=\"n\">or change your "
      "preferences</span> here anytime you like to.</div>",
      "<div><span class=\"n\">A nowrap stretch that is longer than the whole line can hold</span> then more words "
      "follow after it here.</div>",
      "<div>Short words then <span class=\"n\">nowrap <b>bold part</b> and tail</span> after which plain words "
      "continue for a while.</div>",
  };
  std::string page = "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><style>body{margin:8px;font:16px Arial} "
                     "div,td{width:260px} div{margin-bottom:10px} .n{white-space:nowrap}</style></head><body>";
  for (const std::string& b : blocks) page += b;
  page += "</body></html>";
  ExpectTextLinesAsChromium(page, blocks.size() * 2);
}

// A word with soft hyphens may be divided at them: the line ends in a visible hyphen, which has to
// fit as well; the hyphen counts in centring; a word that fits stays whole and shows none.
TEST(HtmlMailGeometryChromium, WordsDivideAtSoftHyphensShowingAHyphen) {
  if (const std::string missing = zef::test::MissingPrograms({"chromium"}); !missing.empty()) {
    if (zef::test::OnCi()) FAIL() << missing;
    GTEST_SKIP() << missing;
  }
  const std::vector<std::string> blocks = {
      "<p style=\"width:200px\">The quick brown fox jumps over the la&shy;zy dog while the com&shy;mit&shy;tee "
      "de&shy;lib&shy;er&shy;ates ex&shy;tra&shy;or&shy;di&shy;nar&shy;i&shy;ly long.</p>",
      "<p style=\"width:150px\">Datenschutz&shy;erkl&auml;rung und Kunden&shy;service&shy;zentrum</p>",
      "<table cellpadding=\"0\" cellspacing=\"0\" width=\"180\"><tr><td style=\"font-size:20px;font-weight:bold\">"
      "Ihre Bestell&shy;best&auml;tigung ist da</td></tr></table>",
      "<p style=\"width:240px;text-align:center\">Wir freuen uns &uuml;ber Ihre Anmeldung zum Newsletter&shy;"
      "abonnement und Ihre Treue.</p>",
      "<p style=\"width:120px\">Ein&shy;ver&shy;st&auml;nd&shy;nis&shy;er&shy;kl&auml;&shy;rung</p>",
      "<p style=\"width:200px\">Soft hyphen at the end&shy; of a word and <a href=\"#\">Verbraucher&shy;schutz&shy;"
      "zentrale</a> link here.</p>",
  };
  std::string page = "<!DOCTYPE html><html lang=\"de\"><head><meta charset=\"utf-8\"><style>body{margin:8px;"
                     "font:16px Arial} p{margin:0 0 10px}</style></head><body>";
  for (const std::string& b : blocks) page += b;
  page += "</body></html>";
  ExpectTextLinesAsChromium(page, blocks.size() * 2);
}

// overflow-wrap:anywhere cuts a word only where no line would hold it, as break-word does, and
// wraps other text at its spaces (it was cut at every line's end, as word-break:break-all is).
TEST(HtmlMailGeometryChromium, OverflowWrapAnywhereCutsOnlyWordsNoLineHolds) {
  if (const std::string missing = zef::test::MissingPrograms({"chromium"}); !missing.empty()) {
    if (zef::test::OnCi()) FAIL() << missing;
    GTEST_SKIP() << missing;
  }
  const std::string url = "https://www.example.com/very/long/path/to/some/resource/that/never/ends?query=parameters"
                          "&amp;and=more";
  const std::vector<std::string> blocks = {
      "<div style=\"overflow-wrap:anywhere\">Please visit " + url + " to confirm your subscription today.</div>",
      "<div style=\"overflow-wrap:anywhere;font-size:13px\">The quick brown fox jumps over the lazy dog while the "
      "committee deliberates extraordinarily long agreements about internationalization.</div>",
      "<div style=\"word-break:break-all\">The quick brown fox jumps over the lazy dog while the committee "
      "deliberates extraordinarily long agreements.</div>",
      "<div style=\"overflow-wrap:break-word\">Please visit " + url + " to confirm.</div>",
      "<table cellpadding=\"0\" cellspacing=\"0\" width=\"260\"><tr><td style=\"overflow-wrap:anywhere\">Your "
      "reference: ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789ABCDEFGHIJ and the words that follow it wrap as usual."
      "</td></tr></table>",
      "<p style=\"overflow-wrap:anywhere;width:200px\">Short <b>bold</b> words and <a href=\"#\">a link</a> that "
      "wrap at spaces only, never inside.</p>",
  };
  std::string page = "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><style>body{margin:8px;font:16px Arial} "
                     "div{width:300px;margin-bottom:10px}</style></head><body>";
  for (const std::string& b : blocks) page += b;
  page += "</body></html>";
  ExpectTextLinesAsChromium(page, blocks.size() * 2);
}

// A noshade or coloured rule of a legacy size is a solid bar as tall as its size, in gray or in
// its colour, painted whole (its borders and the height between them): down the page's middle
// column, each bar's first and last row of ink and whether that ink is blue.
TEST(HtmlMailGeometryChromium, LegacyRulesArePaintedAsSolidBars) {
  INK_TEST_PROBE(probe);
  const std::vector<std::string> rules = {"size=\"6\" noshade", "size=\"9\" color=\"#0000ff\"", "size=\"2\" noshade",
                                          "size=\"6\" noshade style=\"border:0\""};
  std::string page = "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><style>body{margin:0;background:#fff} "
                     "hr{margin:12px 0}</style></head><body>";
  for (const std::string& rule : rules) page += "<hr " + rule + ">";
  page += "</body></html>";
  // The runs of ink rows in column 200, as many as there are rules (a missing one reads -1).
  const std::string ink =
      "import sys\n"
      "from PIL import Image\n"
      "for path in sys.argv[2:]:\n"
      "  im=Image.open(path).convert('RGB'); px=im.load(); runs=[]\n"
      "  for y in range(im.size[1]):\n"
      "    if sum(px[200,y])>=600: continue\n"
      "    if runs and runs[-1][1]==y-1: runs[-1][1]=y\n"
      "    else: runs.append([y,y,1 if px[200,y][2]>px[200,y][0]+100 else 0])\n"
      "  runs=(runs+[[-1,-1,0]]*int(sys.argv[1]))[:int(sys.argv[1])]\n"
      "  print(' '.join('%d %d %d'%tuple(r) for r in runs))\n";
  std::vector<int> theirs, mine;
  ASSERT_TRUE(InkOfBothEngines(probe, page, rules.size(), ink, 3, theirs, mine));
  for (size_t k = 0; k < rules.size(); ++k) {
    SCOPED_TRACE(rules[k]);
    ASSERT_GE(theirs[3 * k], 0);
    EXPECT_NEAR(mine[3 * k], theirs[3 * k], 1) << "first row of the bar";
    EXPECT_NEAR(mine[3 * k + 1], theirs[3 * k + 1], 1) << "last row of the bar";
    EXPECT_EQ(mine[3 * k + 2], theirs[3 * k + 2]) << "blue";
  }
}

// Lists nested deeper than the page is wide: every item stands one indent (40 px) right of the
// one around it, as in a browser, also once its box is widened to the least width a text needs;
// no item falls back towards the left edge and none runs off quadratically.
TEST(HtmlMailGeometry, DeepListItemsStandOneIndentFurtherEach) {
  constexpr int kLevels = 30;
  // A word of letters for each level: the probes split words at digits.
  const auto word = [](int i) {
    return std::string("lv") + static_cast<char>('a' + i / 26) + static_cast<char>('a' + i % 26);
  };
  std::string body;
  for (int i = 1; i <= kLevels; ++i) body += "<ul><li>" + word(i) + " item";
  for (int i = 1; i <= kLevels; ++i) body += "</li></ul>";
  const std::vector<TProbe> probes =
      OurProbes("<!DOCTYPE html><html><head><style>body{margin:8px;font-family:Arial;font-size:14px}"
                "</style></head><body>" + body + "</body></html>");
  std::vector<double> lefts;
  for (int i = 1; i <= kLevels; ++i) {
    const auto it = std::find_if(probes.begin(), probes.end(), [&](const TProbe& p) { return p.Text == word(i); });
    ASSERT_NE(it, probes.end()) << word(i);
    lefts.push_back(it->Left);
  }
  EXPECT_NEAR(lefts.front(), 48, 2);
  for (size_t i = 1; i < lefts.size(); ++i) EXPECT_NEAR(lefts[i] - lefts[i - 1], 40, 1) << "level " << i + 1;
}

// The same padded box beside an outer float and without it: the float's stand-in in the box's
// content makes its lines start past the float, leaves the box no taller, and the two layouts
// never come from one cached entry, in whichever order they are built.
TEST(HtmlMailGeometry, BoxesBesideOuterFloatsKeepLayoutsOfTheirOwn) {
  const std::string gif = "data:image/gif;base64,R0lGODlhAQABAIAAAP///wAAACH5BAEAAAAALAAAAAABAAEAAAICRAEAOw==";
  const std::string box = "<div style=\"padding:10px\"><img src=\"" + gif +
                          "\" align=\"left\" width=\"50\" height=\"40\">Boxed words</div><p>After words</p>";
  const auto page = [&](const std::string& AOuter) {
    return "<!DOCTYPE html><html><head><style>body{margin:0;font:15px Arial} p{margin:0}</style></head><body>" +
           AOuter + box + "</body></html>";
  };
  const std::string beside = page("<img src=\"" + gif + "\" align=\"left\" width=\"100\" height=\"300\">");
  const std::string alone = page("");
  const auto where = [](const std::vector<TProbe>& AProbes, const std::string& AText) {
    const auto it = std::find_if(AProbes.begin(), AProbes.end(), [&](const TProbe& p) { return p.Text.rfind(AText, 0) == 0; });
    return it == AProbes.end() ? std::optional<TProbe>() : std::optional<TProbe>(*it);
  };
  for (const bool besideFirst : {true, false}) {
    SCOPED_TRACE(besideFirst ? "beside first" : "alone first");
    ClearViewerSceneCaches();
    std::map<bool, std::vector<TProbe>> probes;
    for (const bool withFloat : {besideFirst, !besideFirst})
      probes[withFloat] = OurProbes(withFloat ? beside : alone, true);
    const auto besideText = where(probes[true], "boxed"), aloneText = where(probes[false], "boxed");
    const auto besideAfter = where(probes[true], "after"), aloneAfter = where(probes[false], "after");
    ASSERT_TRUE(besideText && aloneText && besideAfter && aloneAfter);
    // The inner picture stands at the outer float's edge (100), the text past it; alone at the padding.
    EXPECT_NEAR(besideText->Left, 150, 1);
    EXPECT_NEAR(aloneText->Left, 60, 1);
    EXPECT_NEAR(besideText->Top, 10, 1);
    // The box ends below its text, not below the outer float it lets in; its own picture reaches
    // on past it, so the paragraph after it starts beside that picture.
    EXPECT_NEAR(besideAfter->Top, aloneAfter->Top, 1);
    EXPECT_NEAR(besideAfter->Left, 150, 1);
    EXPECT_NEAR(aloneAfter->Left, 60, 1);
  }
}

// The same cells in a quirks-mode and a standards-mode page: a line of only a picture holds the
// strut's descent in the second alone, so the two never share a measured cell.
TEST(HtmlMailGeometry, PictureCellsOfEachDocumentModeKeepMeasuresOfTheirOwn) {
  const std::string body =
      "<html><head><style>body{margin:0;font:16px Arial} table{border-spacing:0;border-collapse:collapse} "
      "td{padding:0;vertical-align:top}</style></head><body><table width=\"600\"><tr><td><img "
      "src=\"https://x.invalid/a.png\" alt=\"\" width=\"300\" height=\"100\"></td></tr><tr><td><img "
      "src=\"https://x.invalid/b.png\" alt=\"\" width=\"300\" height=\"100\"><table><tr><td>Under the second "
      "picture</td></tr></table></td></tr></table></body></html>";
  for (const bool quirksFirst : {true, false}) {
    SCOPED_TRACE(quirksFirst ? "quirks first" : "standards first");
    ClearViewerSceneCaches();
    std::map<bool, TLine> under;
    for (const bool quirks : {quirksFirst, !quirksFirst})
      ASSERT_TRUE(OurLine(OurProbes((quirks ? "" : "<!DOCTYPE html>") + body, true), Squash("Under the second picture"),
                          under[quirks]));
    EXPECT_NEAR(under[true].Top, 200, 1);
    EXPECT_NEAR(under[false].Top, 208, 1);
  }
}

// A table of two columns that collapses its borders paints its own frame round its rows; the
// rows' outer lines only make room for it.
TEST(HtmlMailGeometry, CollapsedTablePaintsItsOwnFrame) {
  const TJsonValue dump = OurSceneDump(
      "<!DOCTYPE html><html><body><table style=\"border-collapse:collapse;border:2px solid #cccccc;width:300px\">"
      "<tr><td>a</td><td>b</td></tr><tr><td>c</td><td>d</td></tr></table></body></html>");
  int framed = 0;
  if (const TJsonValue* items = dump.Find("items"))
    for (size_t i = 0; i < items->Count(); ++i) {
      const TJsonValue* stroke = items->Item(i).Find("strokeThickness");
      framed += stroke && stroke->AsNumber() == 2;
    }
  EXPECT_EQ(framed, 1);
}

// A one-cell table framed and spaced paints two frames: the table's at its edge and the cell's
// inside it, the spacing between them (both were joined into one frame of the cell's colour).
TEST(HtmlMailGeometry, SpacedOneCellTablePaintsTheTablesFrameAndTheCells) {
  struct TCase {
    const char* Table;
    float Inset;  // the table's border and the spacing
  };
  const std::vector<TCase> cases = {
      {"<table cellspacing=\"6\" style=\"border:2px solid #0000ff\"><tr><td style=\"border:1px solid #ff0000;"
       "padding:4px\">Framed twice</td></tr></table>",
       8},
      {"<table cellspacing=\"4\" style=\"border:3px solid #0000ff\"><tr><td style=\"border:2px "
       "dashed #ff0000;background:#ffffcc;padding:6px\">Dashed on a fill</td></tr></table>",
       7},
      {"<table border=\"1\" cellspacing=\"3\" cellpadding=\"5\" style=\"border-color:#0000ff;color:#ff0000\"><tr>"
       "<td>Frames of the attribute</td></tr></table>",
       4},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Table);
    const std::string page = std::string("<!DOCTYPE html><html><body style=\"margin:0;font:16px Arial\"><p>Above</p>") +
                             c.Table + "<p>Below</p></body></html>";
    // The stroked boxes of each colour, here and in the nested scenes of containers.
    std::map<TAlphaColor, std::vector<TRectF>> frames;
    VisitOurPaintItems(page, [&](const THtmlPaintItem& AItem, float AX, float AY) {
      if (AItem.StrokeThickness > 0)
        frames[AItem.StrokeColor].push_back(
            TRectF{AItem.Rect.Left + AX, AItem.Rect.Top + AY, AItem.Rect.Right + AX, AItem.Rect.Bottom + AY});
      return true;
    });
    ASSERT_EQ(frames[0xFF0000FF].size(), 1u) << "the table's frame";
    ASSERT_EQ(frames[0xFFFF0000].size(), 1u) << "the cell's frame";
    const TRectF outer = frames[0xFF0000FF][0], inner = frames[0xFFFF0000][0];
    EXPECT_NEAR(inner.Left - outer.Left, c.Inset, 0.5f);
    EXPECT_NEAR(inner.Top - outer.Top, c.Inset, 0.5f);
    EXPECT_NEAR(outer.Right - inner.Right, c.Inset, 0.5f);
    EXPECT_NEAR(outer.Bottom - inner.Bottom, c.Inset, 0.5f);
  }
}

// The page's root sets the direction: the document is written anew from its body, which takes it
// over, so lines and list items end on the right (checked against the page's width alone).
TEST(HtmlMailGeometry, RootDirectionReachesTheBody) {
  const std::vector<TProbe> probes =
      OurProbes("<!DOCTYPE html><html lang=\"he\" dir=\"rtl\"><head><style>body{margin:8px;font-family:Arial;"
                "font-size:14px}</style></head><body><p>Latin paragraph</p><ul><li>Latin item</li></ul></body></html>");
  const auto right = [&](const std::string& AText) {
    const auto it = std::find_if(probes.begin(), probes.end(), [&](const TProbe& p) { return p.Text == AText; });
    return it == probes.end() ? -1.0 : it->Right;
  };
  EXPECT_NEAR(right("paragraph"), kWidth - 8, 1);
  EXPECT_NEAR(right("item"), kWidth - 8 - 40, 1);
}

// A cell of a table without layout attributes that holds another such table, beside a second
// cell: the cell is laid out from its HTML, and its text is painted once, not a second time from
// its runs, nor dropped with them.
TEST(HtmlMailGeometry, CellHoldingATableShowsItsTextOnce) {
  for (const char* body :
       {"<table><tr><td><table><tr><td>Shipping address</td></tr></table></td><td>x</td></tr></table>",
        "<table><tr><td>Lead <table><tr><td>Shipping address</td></tr></table></td><td>x</td></tr></table>",
        "<table style=\"width:100%\"><tr><td><table><tr><td><h4>Shipping address</h4><p>Jane</p></td></tr>"
        "</table></td><td><table><tr><td>x</td></tr></table></td></tr></table>",
        // A simple table beside one that is not simple (its text too short), nothing else in the cell.
        "<table><tr><td><table><tr><td>Shipping address</td><td><table><tr><td>A80SD99</td></tr></table></td></tr>"
        "</table><table><tr><td>Hey</td></tr></table></td></tr></table>"}) {
    const std::string page = std::string("<!DOCTYPE html><html><body>") + body + "</body></html>";
    int shipping = 0;
    for (const TProbe& p : OurProbes(page)) shipping += p.Text.find("shipping") != std::string::npos;
    EXPECT_EQ(shipping, 1) << body;
  }
}

// A relatively positioned block is painted after the blocks that follow it, but its text is probed
// where it stands in the document, at the top level and inside a cell's nested page.
TEST(HtmlMailGeometry, ProbesFollowTheDocumentWherePaintingDoesNot) {
  const std::string blocks =
      "<p style=\"margin:0\">First block</p><div style=\"position:relative;left:10px\">Second block</div><p "
      "style=\"margin:0\">Third block</p>";
  for (const std::string& body :
       {blocks, "<table style=\"width:100%\"><tr><td><div style=\"padding:4px\">" + blocks + "</div></td><td>x</td>"
                "</tr></table>"}) {
    const std::string page = "<!DOCTYPE html><html><body>" + body + "</body></html>";
    std::string text;
    for (const TProbe& p : OurProbes(page)) text += p.Text;
    EXPECT_NE(text.find("firstblocksecondblockthirdblock"), std::string::npos) << body << "\n" << text;
  }
  // Painting keeps its order: the positioned block comes last.
  const TJsonValue dump = OurSceneDump("<!DOCTYPE html><html><body>" + blocks + "</body></html>");
  const TJsonValue* items = dump.Find("items");
  ASSERT_TRUE(items && items->Count() == 3);
  EXPECT_EQ(items->Item(2).Find("sourceBlockIndex")->AsNumber(), 1);
}

// Pictures i1.gif to iN.gif of a body against Chromium's boxes of them.
void ExpectPicturesWhereChromiumPutsThem(const std::string& ABody, int ACount) {
  const std::string page = "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><style>body{margin:0;font-family:Arial;"
                           "font-size:16px}</style></head><body>" + ABody +
                           "<script>addEventListener('load', () => { for (const e of document.images) { const r = "
                           "e.getBoundingClientRect(); e.setAttribute('data-g', [r.left, r.top, r.width, r.height]"
                           ".join('|')); } });</script></body></html>";
  const std::string dom = zef::test::html::ChromiumDumpDom(page, kWidth);
  const TJsonValue dump = OurSceneDump(page);
  const TJsonValue* probes = dump.Find("imageProbes");
  ASSERT_TRUE(probes);
  for (int k = 1; k <= ACount; ++k) {
    const std::string name = "i" + std::to_string(k) + ".gif";
    const std::vector<double> theirs = ChromiumPictureGeometry(dom, name);
    ASSERT_EQ(theirs.size(), 4u) << name;
    const TJsonValue* rect = OurPictureRect(*probes, name);
    // A picture that shows nothing has no probe: Chromium's box is then empty too.
    if (!rect) {
      EXPECT_LT(theirs[3], 1) << name << ": no probe";
      continue;
    }
    EXPECT_NEAR(rect->Find("left")->AsNumber(), theirs[0], 2) << name << " left";
    EXPECT_NEAR(rect->Find("top")->AsNumber(), theirs[1], 2) << name << " top";
    EXPECT_NEAR(rect->Find("width")->AsNumber(), theirs[2], 2) << name << " width";
    EXPECT_NEAR(rect->Find("height")->AsNumber(), theirs[3], 2) << name << " height";
  }
}

// The boxes of pictures that cannot load, as painted and probed, against Chromium's boxes of the
// same <img> elements (matched by their addresses): a block one without a height is the line of
// its alternative text or the icon, as wide as declared or as its line; an inline one of both sizes
// alone in a centred cell or in a nested table is its alternative text's line behind the icon,
// not its declared box; an inline one without alternative text and without both sizes is the
// icon alone, whatever lone width, height or maximum it declares; a block one with a blank alt
// is nothing.
TEST(HtmlMailGeometryChromium, BrokenPictureBoxesAreChromiums) {
  if (const std::string missing = zef::test::MissingPrograms({"chromium"}); !missing.empty()) {
    if (zef::test::OnCi()) FAIL() << missing;
    GTEST_SKIP() << missing;
  }
  const std::string body =
      "<table width=\"600\" cellpadding=\"0\" cellspacing=\"0\"><tr><td><img src=\"https://img.invalid/i1.gif\" "
      "style=\"max-width:100%;display:block\"></td></tr><tr><td><img src=\"https://img.invalid/i2.gif\" alt=\"A hero "
      "picture\" style=\"display:block\"></td></tr><tr><td><img src=\"https://img.invalid/i3.gif\" alt=\"A hero "
      "picture\" width=\"300\" style=\"display:block\"></td></tr><tr><td style=\"text-align:center\"><a href=\"#\">"
      "<img width=\"311\" height=\"83\" src=\"https://img.invalid/i4.gif\" alt=\"company logo\"></a></td></tr></table>"
      "<div><img src=\"https://img.invalid/i5.gif\" alt=\"Block in the flow\" style=\"display:block\"></div>"
      "<table cellspacing=\"0\" cellpadding=\"0\" width=\"600\"><tr><td valign=\"top\"><table cellspacing=\"0\" "
      "cellpadding=\"0\" width=\"100%\"><tr><td><a href=\"#\"><img width=\"311\" height=\"83\" "
      "src=\"https://img.invalid/i6.gif\" alt=\"company logo\"></a></td></tr></table><div>After the nested logo</div>"
      "</td></tr></table><table cellspacing=\"0\" cellpadding=\"0\" width=\"600\"><tr><td width=\"200\"><img "
      "src=\"https://img.invalid/i7.gif\" width=\"150\"></td><td width=\"200\"><img src=\"https://img.invalid/i8.gif\" "
      "height=\"50\"></td><td width=\"200\"><img src=\"https://img.invalid/i9.gif\" style=\"max-width:100%\"></td>"
      "</tr></table><p style=\"margin:0\">Above</p><img src=\"https://img.invalid/i10.gif\" alt=\"\" width=\"550\" "
      "style=\"display:block;height:auto;width:100%\">";
  ExpectPicturesWhereChromiumPutsThem(body, 10);
}

// Inline ones that drop their set width keep their maximum: on a line of text, alone in a box,
// alone in a cell, of a percentage of a cell.
TEST(HtmlMailGeometryChromium, BrokenPicturesKeepTheirMaximumWidth) {
  if (const std::string missing = zef::test::MissingPrograms({"chromium"}); !missing.empty()) {
    if (zef::test::OnCi()) FAIL() << missing;
    GTEST_SKIP() << missing;
  }
  const std::string alt = "alt=\"Gear laid out on a tarp before a hike\" ";
  const std::string body =
      "<div style=\"width:600px\">Before <img src=\"https://img.invalid/i1.gif\" " + alt + "style=\"width:100%;"
      "max-width:230px\"> after</div><div style=\"width:600px\"><img src=\"https://img.invalid/i2.gif\" " + alt +
      "style=\"width:230px;max-width:200px\"></div><table width=\"600\" cellpadding=\"0\" cellspacing=\"0\"><tr><td>"
      "<img src=\"https://img.invalid/i3.gif\" " + alt + "style=\"max-width:230px\"></td></tr></table><table "
      "width=\"600\" cellpadding=\"0\" cellspacing=\"0\"><tr><td width=\"240\"><img src=\"https://img.invalid/i4.gif\" " +
      alt + "style=\"max-width:50%\"></td><td>Beside</td></tr></table>";
  ExpectPicturesWhereChromiumPutsThem(body, 4);
}

// Block pictures inside a div whose align centres or pushes right its block children stand where
// Chromium puts them: centred, at the right edge, and at the start under a rule's text-align.
TEST(HtmlMailGeometryChromium, BlockPicturesInAlignedDivsAreChromiums) {
  if (const std::string missing = zef::test::MissingPrograms({"chromium"}); !missing.empty()) {
    if (zef::test::OnCi()) FAIL() << missing;
    GTEST_SKIP() << missing;
  }
  const std::string page =
      "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><style>body{margin:0;font-family:Arial;font-size:16px}"
      ".l{text-align:left}</style></head><body><div align=\"center\"><img src=\"https://img.invalid/a1.gif\" "
      "width=\"200\" height=\"50\" alt=\"\" style=\"display:block\"></div><div align=\"right\"><img "
      "src=\"https://img.invalid/a2.gif\" width=\"100\" height=\"20\" alt=\"\" style=\"display:block\"></div>"
      "<div align=\"center\" class=\"l\"><img src=\"https://img.invalid/a3.gif\" width=\"120\" height=\"20\" "
      "alt=\"\" style=\"display:block\"></div><script>addEventListener('load', () => { for (const e of "
      "document.images) { const r = e.getBoundingClientRect(); e.setAttribute('data-g', r.left); } });</script>"
      "</body></html>";
  const std::string dom = zef::test::html::ChromiumDumpDom(page, kWidth);
  const TJsonValue dump = OurSceneDump(page);
  const TJsonValue* probes = dump.Find("imageProbes");
  ASSERT_TRUE(probes);
  for (const char* name : {"a1.gif", "a2.gif", "a3.gif"}) {
    const std::vector<double> theirs = ChromiumPictureGeometry(dom, name);
    ASSERT_EQ(theirs.size(), 1u) << name;
    const TJsonValue* rect = OurPictureRect(*probes, name);
    ASSERT_TRUE(rect) << name << ": no probe";
    EXPECT_NEAR(rect->Find("left")->AsNumber(), theirs[0], 2) << name;
  }
}

// A picture alone on a centred or right-aligned line is placed with its side margins, as its
// margin box is what the line aligns: in a paragraph, a padded div, and a cell centred by align.
TEST(HtmlMailGeometryChromium, LonePicturesAlignWithTheirSideMargins) {
  if (const std::string missing = zef::test::MissingPrograms({"chromium"}); !missing.empty()) {
    if (zef::test::OnCi()) FAIL() << missing;
    GTEST_SKIP() << missing;
  }
  const std::string page =
      "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><style>body{margin:0;font-family:Arial;font-size:16px}"
      "</style></head><body><p style=\"text-align:center\"><img src=\"https://img.invalid/m1.gif\" alt=\"\" "
      "width=\"180\" height=\"48\" style=\"margin:0 40px 0 0\"></p><div style=\"text-align:center;"
      "padding-left:100px\"><img src=\"https://img.invalid/m2.gif\" alt=\"\" width=\"180\" height=\"48\" "
      "style=\"display:inline-block;margin-left:30px\"></div><p style=\"text-align:right\"><img "
      "src=\"https://img.invalid/m3.gif\" alt=\"\" width=\"100\" height=\"20\" style=\"margin-right:25px\">"
      "</p><table width=\"100%\"><tr><td align=\"center\" style=\"padding:0 0 0 60px\"><p><img "
      "src=\"https://img.invalid/m4.gif\" alt=\"Logo\" width=\"180\" height=\"48\" style=\"display:inline-block;"
      "margin-right:10px\"></p></td></tr></table><script>addEventListener('load', () => { for (const e of "
      "document.images) { const r = e.getBoundingClientRect(); e.setAttribute('data-g', r.left); } });</script>"
      "</body></html>";
  const std::string dom = zef::test::html::ChromiumDumpDom(page, kWidth);
  const TJsonValue dump = OurSceneDump(page);
  const TJsonValue* probes = dump.Find("imageProbes");
  ASSERT_TRUE(probes);
  for (const char* name : {"m1.gif", "m2.gif", "m3.gif", "m4.gif"}) {
    const std::vector<double> theirs = ChromiumPictureGeometry(dom, name);
    ASSERT_EQ(theirs.size(), 1u) << name;
    const TJsonValue* rect = OurPictureRect(*probes, name);
    ASSERT_TRUE(rect) << name << ": no probe";
    EXPECT_NEAR(rect->Find("left")->AsNumber(), theirs[0], 2) << name;
  }
}

// Boxes that take the width of their content, against Chromium's boxes of the same elements
// (matched by their background or border colours): tables without a width (or of width auto)
// around a padded text, an inline-block link or span, an inline-block div, a centred one, nested
// in a sized wrapper, a centred button label without a link, a button table of width auto, one
// under a top rule, one in a right-to-left block; a table whose text is longer than its band
// keeps the band, and one of width 100 % fills it (those two compared as tables: the box of a
// one-cell table stands for the table).
// Follow icons alone, each in its own table floated left, nested as a mail builder writes them in a
// centred auto table: they stand in one row, spaced by their cells' paddings, the row centred.
// Pictures with alternative text, of a set width, in cells as narrow as they are.
TEST(HtmlMailGeometryChromium, FollowIconsInFloatedTablesStandInARow) {
  if (const std::string missing = zef::test::MissingPrograms({"chromium"}); !missing.empty()) {
    if (zef::test::OnCi()) FAIL() << missing;
    GTEST_SKIP() << missing;
  }
  const auto icon = [](const std::string& AName) {
    return "<table align=\"left\" border=\"0\" cellpadding=\"0\" cellspacing=\"0\" style=\"display:inline\"><tr>"
           "<td valign=\"top\" style=\"padding-right:10px;padding-bottom:9px\"><table border=\"0\" cellpadding=\"0\" "
           "cellspacing=\"0\" width=\"100%\"><tr><td align=\"left\" valign=\"middle\" style=\"padding:5px 10px 5px "
           "9px\"><table align=\"left\" border=\"0\" cellpadding=\"0\" cellspacing=\"0\" width=\"\"><tr><td "
           "align=\"center\" valign=\"middle\" width=\"24\"><a href=\"#\"><img src=\"https://img.invalid/" + AName +
           ".png\" alt=\"" + AName + "\" style=\"display:block\" height=\"24\" width=\"24\"></a></td></tr></table>"
           "</td></tr></table></td></tr></table>";
  };
  const std::string page =
      "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><style>body{margin:0;font-family:Arial;font-size:14px}"
      "img{border:0;height:auto}</style></head><body><table width=\"600\" align=\"center\" cellpadding=\"0\" "
      "cellspacing=\"0\"><tr><td align=\"center\" style=\"padding:9px\"><table align=\"center\" border=\"0\" "
      "cellpadding=\"0\" cellspacing=\"0\"><tr><td align=\"center\" valign=\"top\">" + icon("facebook") +
      icon("instagram") + icon("website") + "</td></tr></table></td></tr></table><p>After the icons</p><script>"
      "addEventListener('load', () => { for (const e of document.images) { const r = e.getBoundingClientRect(); "
      "e.setAttribute('data-g', r.left + ' ' + r.top); } });</script></body></html>";
  const std::string dom = zef::test::html::ChromiumDumpDom(page, kWidth);
  const TJsonValue dump = OurSceneDump(page);
  const TJsonValue* probes = dump.Find("imageProbes");
  ASSERT_TRUE(probes);
  for (const char* name : {"facebook.png", "instagram.png", "website.png"}) {
    const std::vector<double> theirs = ChromiumPictureGeometry(dom, name);
    ASSERT_EQ(theirs.size(), 2u) << name;
    const TJsonValue* rect = OurPictureRect(*probes, name);
    ASSERT_TRUE(rect) << name << ": no probe";
    EXPECT_NEAR(rect->Find("left")->AsNumber(), theirs[0], 2) << name;
    EXPECT_NEAR(rect->Find("top")->AsNumber(), theirs[1], 2) << name;
  }
}

TEST(HtmlMailGeometryChromium, AutoWidthBoxesShrinkToTheirContent) {
  if (const std::string missing = zef::test::MissingPrograms({"chromium"}); !missing.empty()) {
    if (zef::test::OnCi()) FAIL() << missing;
    GTEST_SKIP() << missing;
  }
  struct TBox {
    TAlphaColor Color;
    const char* Html;
    bool WidthOnly = false;  // the left edge is off by the cell spacing a one-cell box drops
    bool Tall = false;       // the top and height are compared too
  };
  const std::vector<TBox> boxes = {
      {0xFF2199E8, "<table style=\"margin:10px\"><tr><td id=\"b\" style=\"padding:10px 20px;background:#2199e8;"
                   "color:#fff\">plain text cell</td></tr></table>"},
      {0xFF1188AA, "<table style=\"margin:10px\" width=\"auto\"><tr><td id=\"b\" style=\"padding:0;background:#1188aa\">"
                   "<span style=\"color:#fff;display:inline-block;padding:10px 20px\">span cell</span></td></tr></table>"},
      {0xFF3366CC, "<div id=\"b\" style=\"margin:10px;background:#3366cc;display:inline-block\"><a href=\"#\" "
                   "style=\"color:#fff;display:inline-block;padding:10px 20px\">link in div</a></div>"},
      {0xFF884422, "<table align=\"center\"><tr><td id=\"b\" style=\"padding:8px 30px;background:#884422;color:#fff\">"
                   "Centred label</td></tr></table>"},
      {0xFF226644, "<div style=\"width:500px;padding:20px\"><table style=\"margin-top:10px\"><tr><td id=\"b\" "
                   "style=\"padding:6px;background:#226644;color:#fff\"><p style=\"margin:0\">In a sized wrapper</p>"
                   "</td></tr></table></div>"},
      // A button without a link: an inline-block p in a table of automatic width, centred by its cell.
      {0xFF414141, "<table width=\"520\" border=\"0\" cellpadding=\"0\" cellspacing=\"0\"><tr><td align=\"center\" "
                   "style=\"font-size:0px;padding:0px;\"><table border=\"0\" cellpadding=\"0\" cellspacing=\"0\" "
                   "role=\"presentation\" style=\"border-collapse:separate;line-height:100%;\"><tr><td id=\"b\" "
                   "align=\"center\" bgcolor=\"#414141\" style=\"border:2px dashed #636b63;border-radius:10px;"
                   "background:#414141;\" valign=\"middle\"><p style=\"display:inline-block;background:#414141;"
                   "color:#ffffff;font-family:Arial;font-size:20px;line-height:120%;margin:0;padding:14px 28px;"
                   "border-radius:10px;\">LOYAL20</p></td></tr></table></td></tr></table>"},
      // A button table of width auto (attribute and declaration) in a sized table: as wide as its label.
      {0xFF2299E8, "<table style=\"width:400px\"><tr><td style=\"padding:10px\"><table class=\"button\" "
                   "style=\"border-collapse:collapse;width:auto\" width=\"auto\"><tr><td style=\"padding:0\"><table "
                   "style=\"border-collapse:collapse;width:auto\" width=\"auto\"><tr><td id=\"b\" style=\"padding:0;"
                   "background:#2299e8;border:2px solid #2299e8\"><a href=\"#\" style=\"color:#fefefe;text-decoration:"
                   "none;display:inline-block;padding:10px 20px;font:bold 20px Arial\">Sign Up</a></td></tr></table>"
                   "</td></tr></table></td></tr></table>",
       true},
      // A top rule adds no width to a box that shrinks.
      {0xFFDD0000, "<table id=\"b\" style=\"margin-top:25px;border-top:2px solid #d00\"><tr><td><p>One paragraph: "
                   "red rule above</p></td></tr></table>"},
      // In a right-to-left block it stands at the right.
      {0xFF123456, "<div dir=\"rtl\"><table><tr><td id=\"b\" style=\"background:#123456;color:#fff;padding:10px "
                   "20px\">RTL label</td></tr></table></div>"},
      // The purple is the cell's, inside the table's default spacing.
      {0xFF663399, "<table><tr><td id=\"b\" style=\"padding:10px;background:#663399;color:#fff\">A long text that "
                   "needs more than one line in the band of the page, so that the table keeps the whole band as its "
                   "width and wraps its words there like any block of text</td></tr></table>"},
      // The fill is the cell's, inside the table's default spacing of 2 px.
      {0xFF993333, "<table width=\"100%\"><tr><td id=\"b\" style=\"padding:10px;background:#993333;color:#fff\">Full"
                   "</td></tr></table>"},
      // Floats without a width shrink as well, a right one to the right edge of its band.
      {0xFF336699, "<p>Before the floats</p><table align=\"right\"><tr><td id=\"b\" style=\"padding:8px 16px;"
                   "background:#336699;color:#fff\">Right float</td></tr></table>"},
      {0xFF339966, "<table style=\"float:right\" cellpadding=\"0\" cellspacing=\"0\"><tr><td id=\"b\" "
                   "style=\"background:#339966;color:#fff\"><a href=\"#\" style=\"color:#fff\">Linked float</a></td>"
                   "</tr></table>"},
      {0xFF669933, "<table align=\"left\"><tr><td id=\"b\" style=\"padding:8px 16px;background:#669933;color:#fff\">"
                   "Left float</td></tr></table><div style=\"clear:both\">Below</div>"},
      // A block link whose label is an inline block paints its bar across the band, as a div does.
      {0xFF656EE8, "<a id=\"b\" href=\"#\" style=\"display:block;background-color:#656ee8;color:#fff;padding:10px;"
                   "text-align:center;text-decoration:none\"><span style=\"display:inline-block;max-width:100%;"
                   "line-height:120%\">View your dashboard</span></a>"},
      // The fill of an inline-block link holds its block label's paddings, above and below too.
      {0xFFF7C948, "<p style=\"margin:0\">Above</p><table width=\"100%\" cellpadding=\"0\" cellspacing=\"0\"><tr>"
                   "<td align=\"center\"><a id=\"b\" href=\"#\" style=\"display:inline-block;background-color:"
                   "#f7c948;color:#222;text-decoration:none;border-radius:4px;width:auto;max-width:100%;font-size:"
                   "15px\"><span style=\"display:block;padding:14px 36px;line-height:120%\">RESERVE YOUR SEAT</span>"
                   "</a></td></tr></table>",
       false, true},
      // A block link holding blocks paints its own border and fill round them, in a cell or a sized
      // wrapper: walked through, it painted nothing.
      {0xFFCC1100, "<table width=\"400\" cellpadding=\"0\" cellspacing=\"0\" style=\"margin:20px\"><tr><td><a "
                   "id=\"b\" href=\"#\" style=\"display:block;border:2px solid #cc1100;padding:10px\"><span style=\""
                   "display:block\">Icon</span><span style=\"display:block\">Caption</span></a></td></tr></table>",
       false, true},
      {0xFF00AA22, "<div style=\"width:400px;margin:20px\"><a id=\"b\" href=\"#\" style=\"display:block;border:3px "
                   "solid #00aa22;padding:10px\"><span style=\"display:block\">Only span</span></a></div>",
       false, true},
      {0xFFCCDDEE, "<table width=\"400\" cellpadding=\"0\" cellspacing=\"0\"><tr><td><a id=\"b\" href=\"#\" "
                   "style=\"display:block;background:#ccddee;padding:10px\"><div>Only div</div></a></td></tr></table>",
       false, true},
      // A framed or filled list item's box starts after its outside marker, not round it.
      {0xFFCC2200, "<ul><li id=\"b\" style=\"border:1px solid #cc2200;padding:4px\">Framed item</li><li>Plain</li></ul>",
       false, true},
      {0xFFDDEEFF, "<ol><li>First</li><li id=\"b\" style=\"background:#ddeeff\">Filled item</li></ol>"},
      // A padded, filled inline-block round another of text fills its whole padding box, in a cell
      // (which is as wide as it) and in a div.
      {0xFFCC0000, "<table cellpadding=\"0\" cellspacing=\"0\"><tr><td><span id=\"b\" style=\"display:inline-block;"
                   "padding:10px 20px;background:#cc0000;color:#fff\"><span style=\"display:inline-block\">Label</span>"
                   "</span></td></tr></table>",
       false, true},
      {0xFF00AA00, "<div style=\"margin-top:20px\"><span id=\"b\" style=\"display:inline-block;padding:10px 20px;"
                   "background:#00aa00\"><span style=\"display:inline-block;padding:2px\">Label two</span></span></div>",
       false, true},
      // A framed one round another paints its fill and frame round it; one round a filled inner box
      // paints both fills, the inner one as wide as its own label.
      {0xFFCC0001, "<div style=\"margin:10px\"><span id=\"b\" style=\"display:inline-block;padding:6px 20px;"
                   "background:#cc0001;border:2px solid #000\"><span style=\"display:inline-block\">Framed</span></span>"
                   "</div>",
       false, true},
      {0xFFCC0002, "<div style=\"margin:10px\"><span id=\"b\" style=\"display:inline-block;padding:6px 20px;"
                   "background:#cc0002\"><span style=\"display:inline-block;background:#0088ff;padding:2px\">L1</span>"
                   "</span></div>",
       false, true},
      {0xFF0088FF, "<div style=\"margin:10px\"><span style=\"display:inline-block;padding:6px 20px;"
                   "background:#cc0003\"><span id=\"b\" style=\"display:inline-block;background:#0088ff;padding:2px\">"
                   "L1</span></span></div>",
       false, true},
      // A filled inline-block of a short label is as narrow as that label and its paddings.
      {0xFFCC0004, "<span id=\"b\" style=\"display:inline-block;padding:6px 10px;background:#cc0004\">L0</span>",
       false, true},
      // A button narrower than 80 px keeps its width beside a side margin of its own.
      {0xFF1F8DED, "<div><a id=\"b\" href=\"#\" style=\"display:inline-block;margin-left:42px;padding:10px 18px;"
                   "background:#1f8ded\">Reply</a></div>",
       false, true},
      // On a centred or right-aligned line the framed or filled box round inline-blocks stands where
      // the line puts it, shrunk to its content, and so does a filled inner box.
      {0xFFCC0011, "<table width=\"600\" cellpadding=\"0\" cellspacing=\"0\"><tr><td align=\"center\" "
                   "style=\"padding:10px\"><span id=\"b\" style=\"display:inline-block;padding:6px 20px;background:"
                   "#cc0011;border:2px solid #000\"><span style=\"display:inline-block;background:#0088ee;padding:2px\">"
                   "Centred label</span></span></td></tr></table>",
       false, true},
      {0xFF0088EE, "<table width=\"600\" cellpadding=\"0\" cellspacing=\"0\"><tr><td align=\"center\" "
                   "style=\"padding:10px\"><span style=\"display:inline-block;padding:6px 20px;background:#cc0012;"
                   "border:2px solid #000\"><span id=\"b\" style=\"display:inline-block;background:#0088ee;padding:"
                   "2px\">Centred label</span></span></td></tr></table>",
       false, true},
      {0xFF00AA01, "<div style=\"text-align:right\"><span id=\"b\" style=\"display:inline-block;padding:6px 20px;"
                   "background:#00aa01;border:2px solid #000\"><span style=\"display:inline-block\">Right</span>"
                   "</span></div>",
       false, true},
      // A one-cell table framed round a filled link paints its fill and frame round the link; the
      // link's own box stays as wide as its label in a table of a set width.
      {0xFF0000CC, "<table id=\"b\" cellpadding=\"0\" cellspacing=\"0\" style=\"margin:10px 0;background:#ffcc00;"
                   "border:3px solid #0000cc\"><tr><td style=\"padding:12px 24px\"><a href=\"#\" style=\"display:"
                   "inline-block;padding:8px 16px;background:#1e3a51;color:#fff\">Table framed</a></td></tr></table>",
       false, true},
      {0xFF1E3A53, "<table cellpadding=\"0\" cellspacing=\"0\" width=\"300\" style=\"margin:10px 0;border:2px solid "
                   "#333\"><tr><td style=\"padding:12px 24px\" align=\"center\"><a id=\"b\" href=\"#\" style=\""
                   "display:inline-block;padding:8px 16px;background:#1e3a53;color:#fff\">Set width</a></td></tr>"
                   "</table>",
       false, true},
  };
  for (const TBox& box : boxes) {
    SCOPED_TRACE(box.Html);
    const std::string page = std::string("<!DOCTYPE html><html><head><meta charset=\"utf-8\"></head><body "
                                         "style=\"margin:0;font:16px Arial\">") + box.Html +
                             "<script>addEventListener('load', () => { const r = document.getElementById('b')"
                             ".getBoundingClientRect(); document.body.setAttribute('data-g', [r.left, r.width, r.top, r.height]"
                             ".join('|')); });</script></body></html>";
    const std::string dom = zef::test::html::ChromiumDumpDom(page, kWidth);
    const size_t g = dom.find("data-g=\"");
    ASSERT_NE(g, std::string::npos);
    const double theirLeft = std::stod(dom.substr(g + 8));
    const size_t w = dom.find('|', g) + 1, t = dom.find('|', w) + 1;
    const double theirWidth = std::stod(dom.substr(w));
    const double theirTop = std::stod(dom.substr(t));
    const double theirHeight = std::stod(dom.substr(dom.find('|', t) + 1));
    // The painted box of that colour: an item's fill or border or a table cell's background, here
    // or in a nested scene's items (a box inside a wrapper).
    std::optional<TRectF> ours;
    VisitOurPaintItems(page, [&](const THtmlPaintItem& AItem, float AX, float AY) {
      if (AItem.FillColor == box.Color || (AItem.StrokeThickness > 0 && AItem.StrokeColor == box.Color)) {
        ours = TRectF{AItem.Rect.Left + AX, AItem.Rect.Top + AY, AItem.Rect.Right + AX, AItem.Rect.Bottom + AY};
        return false;
      }
      for (size_t c = 0; c < AItem.Table().CellItems.size() && c < AItem.Table().CellRects.size(); ++c)
        if (AItem.Table().CellItems[c].BackgroundColor == box.Color) {
          const TRectF& r = AItem.Table().CellRects[c];
          ours = TRectF{r.Left + AX, r.Top + AY, r.Right + AX, r.Bottom + AY};
          return false;
        }
      return true;
    });
    ASSERT_TRUE(ours.has_value()) << "no box of that colour";
    if (!box.WidthOnly) EXPECT_NEAR(ours->Left, theirLeft, 2);
    EXPECT_NEAR(ours->Width(), theirWidth, 2);
    if (box.Tall) {
      EXPECT_NEAR(ours->Top, theirTop, 2);
      EXPECT_NEAR(ours->Height(), theirHeight, 2);
    }
  }
}

}  // namespace uHtmlViewerMailGeometry_Chromium_test
