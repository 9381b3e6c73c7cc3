// Helpers of the HTML document model's tests: trees printed in the html5lib test format.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "htmlviewer/dom/uHtmlViewerDom.h"
#include "platform/rtl/zefRtl.Unicode.h"
#include "tests/common/TestSupport.h"

namespace zef::test::html {

inline std::u16string U(std::string_view s) { return Utf8ToUtf16(s); }
inline std::string U8(std::u16string_view s) { return Utf16ToUtf8(s); }

// The first element at or below the node whose id attribute is AId, in document order.
inline const THtmlNode* ElementById(const THtmlNode* ANode, std::u16string_view AId) {
  if (ANode->Kind == hnElement && ANode->Attr(u"id") == AId) return ANode;
  for (const auto& c : ANode->Children)
    if (const THtmlNode* f = ElementById(c.get(), AId)) return f;
  return nullptr;
}

// The page as headless Chromium leaves it after its scripts ran (the dumped DOM from "<html"
// on), in a window of AWidth x AHeight; empty, with a test failure added, when Chromium fails.
inline std::string ChromiumDumpDom(const std::string& AHtml, int AWidth = 800, int AHeight = 600) {
  zef::test::TTempDir dir;
  zef::test::WriteText(dir.File("page.html"), AHtml);
  const auto run = zef::test::RunProgram({"chromium", "--headless", "--no-sandbox",
                                          "--window-size=" + std::to_string(AWidth) + "," + std::to_string(AHeight),
                                          "--dump-dom", "file://" + dir.File("page.html")});
  const size_t start = run.Output.find("<html");
  if (run.ExitCode != 0 || start == std::string::npos) {
    ADD_FAILURE() << "chromium: " << run.Output;
    return {};
  }
  return run.Output.substr(start);
}

// ChromiumDumpDom of many pages in one Chromium run: each page is a file of its own shown in a
// frame of AWidth x AHeight without scroll bars (so quirks and standards mode stay the page's), and
// the outer page copies each frame's tree after every frame has loaded. A browser start costs about
// a second, the frames a few milliseconds each.
inline std::vector<std::string> ChromiumDumpDoms(const std::vector<std::string>& APages, int AWidth = 800,
                                                 int AHeight = 600) {
  std::vector<std::string> doms;
  constexpr size_t kPerRun = 48;  // bounds the browser's memory
  for (size_t from = 0; from < APages.size(); from += kPerRun) {
    const size_t to = std::min(APages.size(), from + kPerRun);
    zef::test::TTempDir dir;
    std::string top = "<!DOCTYPE html><html><body style=\"margin:0\">";
    const std::string size = "width:" + std::to_string(AWidth) + "px;height:" + std::to_string(AHeight) + "px";
    for (size_t i = from; i < to; ++i) {
      const std::string name = "page" + std::to_string(i) + ".html";
      zef::test::WriteText(dir.File(name), APages[i]);
      top += "<iframe src=\"" + name + "\" scrolling=\"no\" style=\"display:block;border:0;" + size + "\"></iframe>";
    }
    top +=
        "<script>addEventListener('load', () => { for (const f of document.querySelectorAll('iframe')) {"
        " const d = f.contentDocument; const o = document.createElement('output');"
        " o.setAttribute('data-dom', d && d.documentElement ? d.documentElement.outerHTML : '');"
        " document.body.appendChild(o); } });</script></body></html>";
    zef::test::WriteText(dir.File("frames.html"), top);
    const auto run = zef::test::RunProgram(
        {"chromium", "--headless", "--no-sandbox", "--allow-file-access-from-files",
         "--window-size=" + std::to_string(AWidth) + "," + std::to_string(AHeight), "--dump-dom",
         "file://" + dir.File("frames.html")});
    size_t at = run.ExitCode == 0 ? run.Output.find("<output data-dom=\"") : std::string::npos;
    if (at == std::string::npos) {
      ADD_FAILURE() << "chromium: " << run.Output;
      doms.resize(to);
      continue;
    }
    for (size_t i = from; i < to; ++i) {
      std::string dom;
      if (at != std::string::npos) {
        const size_t start = at + 18, end = run.Output.find('"', start);
        // Undo the attribute escaping in one pass, so that an escaped ampersand of the page stays one.
        const std::string_view raw(run.Output.data() + start, end - start);
        for (size_t k = 0; k < raw.size(); ++k) {
          if (raw[k] == '&') {
            static const std::pair<std::string_view, char> kEntities[] = {
                {"&amp;", '&'}, {"&quot;", '"'}, {"&lt;", '<'}, {"&gt;", '>'}};
            bool done = false;
            for (const auto& [name, ch] : kEntities)
              if (raw.substr(k, name.size()) == name) {
                dom.push_back(ch);
                k += name.size() - 1;
                done = true;
                break;
              }
            if (!done && raw.substr(k, 6) == "&nbsp;") {
              dom += "\xC2\xA0";
              k += 5;
              done = true;
            }
            if (done) continue;
          }
          dom.push_back(raw[k]);
        }
        at = run.Output.find("<output data-dom=\"", end);
      }
      if (dom.empty()) ADD_FAILURE() << "chromium: no tree for page " << i;
      doms.push_back(std::move(dom));
    }
  }
  return doms;
}

// Headless Chromium's screenshot of the page at AWidth x AHeight CSS pixels (device scale 1, no
// scroll bars) into APng; false, with a test failure added, when Chromium fails.
inline bool ChromiumScreenshot(const std::string& AHtml, int AWidth, int AHeight, const std::string& APng) {
  zef::test::TTempDir dir;
  zef::test::WriteText(dir.File("page.html"), AHtml);
  const auto shot = zef::test::RunProgram({"chromium", "--headless", "--no-sandbox", "--hide-scrollbars",
                                           "--force-device-scale-factor=1",
                                           "--window-size=" + std::to_string(AWidth) + "," + std::to_string(AHeight),
                                           "--screenshot=" + APng, "file://" + dir.File("page.html")});
  if (shot.ExitCode != 0) ADD_FAILURE() << "chromium: " << shot.Output;
  return shot.ExitCode == 0;
}

struct TDumpOptions {
  // Compare with an HTML5 parser: html, head and body give way to their children, neighbouring
  // text merges, and white-space-only text goes.
  bool Html5Shape = false;
  // Only merge neighbouring text (a tree parsed again from its serialised form).
  bool MergeText = false;
  // Print node ids after each line.
  bool Ids = false;
};

namespace detail {

inline bool IsBlank(std::u16string_view s) {
  return std::all_of(s.begin(), s.end(), [](char16_t c) { return c <= 0x20; });
}

struct TItem {
  const THtmlNode* Node;
  std::u16string Text;  // text and raw text, merged with their neighbours in the HTML5 shape
};

inline void Collect(const THtmlNode& n, const TDumpOptions& o, std::vector<TItem>& out) {
  for (const auto& c : n.Children) {
    const bool text = c->Kind == hnText || c->Kind == hnRawText;
    if (o.Html5Shape && c->Kind == hnElement && (c->TagName == u"html" || c->TagName == u"head" || c->TagName == u"body"))
      Collect(*c, o, out);
    else if ((o.Html5Shape || o.MergeText) && text && !out.empty() && out.back().Node->Kind != hnElement &&
             out.back().Node->Kind != hnComment && out.back().Node->Kind != hnDoctype)
      out.back().Text += c->Text;
    else
      out.push_back({c.get(), text ? c->Text : std::u16string()});
  }
}

inline void Dump(const THtmlNode& n, int depth, const TDumpOptions& o, std::string& out) {
  std::vector<TItem> kids;
  Collect(n, o, kids);
  const std::string pad = "| " + std::string(static_cast<size_t>(depth) * 2, ' ');
  for (const TItem& k : kids) {
    const THtmlNode& c = *k.Node;
    std::string line;
    switch (c.Kind) {
      case hnElement:
        line = pad + "<" + U8(c.TagName) + ">";
        break;
      case hnText:
      case hnRawText:
        if (o.Html5Shape && IsBlank(k.Text)) continue;
        line = pad + "\"" + U8(k.Text) + "\"";
        break;
      case hnComment:
        line = pad + "<!-- " + U8(c.Text) + " -->";
        break;
      case hnDoctype:
        line = pad + "<" + U8(c.Text) + ">";
        break;
      case hnDocument:
        break;
    }
    if (o.Ids) line += " #" + std::to_string(c.NodeId);
    out += line + "\n";
    if (c.Kind == hnElement) {
      std::vector<THtmlAttributes::TEntry> attrs = c.Attributes.Items();
      std::sort(attrs.begin(), attrs.end(), [](const auto& a, const auto& b) { return a.Name < b.Name; });
      for (const auto& a : attrs) out += pad + "  " + U8(a.Name) + "=\"" + U8(a.Value) + "\"\n";
      Dump(c, depth + 1, o, out);
    }
  }
}

}  // namespace detail

// The tree in the html5lib test format ("| <p>", "|   class=\"x\"", "|   \"text\"").
inline std::string DumpTree(const THtmlNode& root, TDumpOptions o = {}) {
  std::string out;
  detail::Dump(root, 0, o, out);
  return out;
}

inline std::string DumpParse(std::string_view html, bool keepSource, TDumpOptions o = {}) {
  return DumpTree(*BuildHtmlNodeTree(U(html), keepSource), o);
}

// The html5lib tree-construction test files, in name order.
inline std::vector<std::filesystem::path> Html5libTreeConstructionFiles() {
  const std::filesystem::path dir = "/work/shared/data/html5lib-tests/tree-construction";
  std::vector<std::filesystem::path> files;
  for (const auto& e : std::filesystem::directory_iterator(dir))
    if (e.path().extension() == ".dat") files.push_back(e.path());
  std::sort(files.begin(), files.end());
  return files;
}

// The "#data" sections of the html5lib tree-construction tests.
inline std::vector<std::string> Html5libTestInputs() {
  std::vector<std::string> inputs;
  for (const auto& f : Html5libTreeConstructionFiles()) {
    std::ifstream in(f);
    std::string line, data;
    bool inData = false;
    while (std::getline(in, line)) {
      if (line == "#data") {
        inData = true;
        data.clear();
      } else if (inData && !line.empty() && line[0] == '#') {
        inData = false;
        if (!data.empty()) data.pop_back();  // the line break before "#errors"
        inputs.push_back(data);
      } else if (inData) {
        data += line + "\n";
      }
    }
  }
  return inputs;
}

// html5lib's trees (Debian python3-html5lib) of the documents in our dump format; each
// --transparent TAG in AOptions lets that tag give way to its children as well.
inline std::vector<std::string> Html5libTrees(const std::vector<std::string>& docs,
                                              const std::vector<std::string>& AOptions = {}) {
  zef::test::TTempDir dir;
  std::string joined;
  for (size_t i = 0; i < docs.size(); ++i) joined += (i ? "\x01" : "") + docs[i];
  zef::test::WriteText(dir.File("in.txt"), joined);
  std::vector<std::string> args{"/usr/bin/python3", std::string(ZEF_SOURCE_DIR) + "/tests/htmlviewer/html5lib_tree.py"};
  args.insert(args.end(), AOptions.begin(), AOptions.end());
  args.push_back(dir.File("in.txt"));
  args.push_back(dir.File("out.txt"));
  const auto r = zef::test::RunProgram(args);
  EXPECT_EQ(r.ExitCode, 0) << r.Output;
  std::vector<std::string> trees;
  std::stringstream all(zef::test::ReadText(dir.File("out.txt")));
  for (std::string t; std::getline(all, t, '\x01');) trees.push_back(t);
  return trees;
}

// Our tree of a text with the tbody elements HTML5 implies given way to their children.
inline std::string OurHtml5Tree(const std::string& html) {
  std::unique_ptr<THtmlNode> root = BuildHtmlNodeTree(U(html), true);
  std::vector<THtmlNode*> stack{root.get()};
  while (!stack.empty()) {
    THtmlNode* n = stack.back();
    stack.pop_back();
    for (size_t i = 0; i < n->Children.size(); ++i) {
      THtmlNode* c = n->Children[i].get();
      if (c->Kind == hnElement && c->TagName == u"tbody") {
        std::unique_ptr<THtmlNode> body = n->DetachChild(c);
        const THtmlNode* before = i < n->Children.size() ? n->Children[i].get() : nullptr;
        while (!body->Children.empty()) n->AppendChild(body->DetachChild(body->Children.front().get()), before);
        --i;
        continue;
      }
      stack.push_back(c);
    }
  }
  return DumpTree(*root, {.Html5Shape = true});
}

// A footer's social icons as mail builders write them: a right-aligned cell of font size 0 holding
// three inline tables, each a padded cell round a 24 px table with a linked block picture that
// does not load ("Twitter", "Facebook", "Instagram").
inline std::string InlineTableIconRow() {
  std::string row = "<table width=\"300\" cellpadding=\"0\" cellspacing=\"0\"><tr><td align=\"right\" "
                    "style=\"font-size:0;padding:10px 0\">";
  for (const char* name : {"Twitter", "Facebook", "Instagram"})
    row += std::string("<table align=\"right\" cellpadding=\"0\" cellspacing=\"0\" style=\"float:none;"
                       "display:inline-table\"><tr><td style=\"padding:0 4px;vertical-align:middle\"><table "
                       "cellpadding=\"0\" cellspacing=\"0\" style=\"width:24px\"><tr><td style=\"padding:0;"
                       "font-size:0;height:24px;width:24px\"><a href=\"#\"><img src=\"https://img.invalid/") +
           name + ".png\" alt=\"" + name + "\" width=\"24\" style=\"display:block\"></a></td></tr></table>"
           "</td></tr></table>";
  return row + "</td></tr></table>";
}

}  // namespace zef::test::html
