// A page loaded into the event runtime, with names for its node ids: the element id where there
// is one, "window", "document", else the tag name. Invocations print as "name:phase" with the
// phase as C (capturing), T (at target) or B (bubbling).
#pragma once

#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "htmlviewer/dom/uHtmlViewerDom.h"
#include "htmlviewer/script/uHtmlViewerJavaScriptEventRuntime.h"
#include "tests/common/TestSupport.h"
#include "tests/htmlviewer/HtmlTestSupport.h"

namespace zef::test::html {

// jsdom's dispatch records (tests/htmlviewer/event_jsdom_dispatch.js) for its input: per page the
// dispatch lines, "----" and the page, pages joined by "====". Empty, with a test failure added,
// when node fails.
inline std::string RunJsdomEventDispatch(const std::string& AInput) {
  zef::test::TTempDir dir;
  zef::test::WriteText(dir.File("in.txt"), AInput);
  setenv("NODE_PATH", "/usr/share/nodejs", 1);
  const auto r = zef::test::RunProgram({"node", std::string(ZEF_SOURCE_DIR) + "/tests/htmlviewer/event_jsdom_dispatch.js",
                                        dir.File("in.txt"), dir.File("out.txt")});
  if (r.ExitCode != 0) {
    ADD_FAILURE() << "node: " << r.Output;
    return {};
  }
  return zef::test::ReadText(dir.File("out.txt"));
}

struct TEventPage {
  THtmlViewerJavaScriptEventRuntime Runtime;
  std::unique_ptr<THtmlDomDocument> Doc;
  std::unordered_map<uint64_t, std::string> Names;
  std::unordered_map<std::string, uint64_t> Ids;

  explicit TEventPage(const std::string& AHtml) {
    const std::u16string html = U(AHtml);
    Doc = ParseHtmlDocument(html);
    Runtime.LoadDocument(html, Doc->Root());
    std::vector<const THtmlNode*> stack{Doc->Root()};
    while (!stack.empty()) {
      const THtmlNode* n = stack.back();
      stack.pop_back();
      const std::string id = U8(n->Attr(u"id"));
      Names[n->NodeId] = n == Doc->Root() ? "document" : (!id.empty() ? id : U8(n->TagName));
      if (!id.empty() && !Ids.contains(id)) Ids[id] = n->NodeId;
      for (size_t i = n->Children.size(); i-- > 0;) stack.push_back(n->Children[i].get());
    }
    Names[THtmlViewerJavaScriptEventRuntime::kWindowNodeId] = "window";
    Ids["window"] = THtmlViewerJavaScriptEventRuntime::kWindowNodeId;
    Ids["document"] = Doc->Root()->NodeId;
  }

  std::string Name(uint64_t ANode) const {
    const auto found = Names.find(ANode);
    return found == Names.end() ? "?" : found->second;
  }

  static std::string Invocations(const THtmlViewerDomEventResult& AResult,
                                 const std::unordered_map<uint64_t, std::string>& ANames) {
    std::string out;
    for (const auto& i : AResult.Invocations) {
      const auto name = ANames.find(i.CurrentTargetNodeId);
      out += (out.empty() ? "" : " ") + (name == ANames.end() ? std::string("?") : name->second) + ":" +
             "CTB"[i.Phase];
    }
    return out;
  }

  // Dispatches at the element of that id ("window", "document" included).
  THtmlViewerDomEventResult Dispatch(const std::string& AType, const std::string& AId, bool ABubbles = true,
                                     bool ACancelable = true, bool* AOk = nullptr) {
    THtmlViewerDomEventResult result;
    const auto found = Ids.find(AId);
    const bool ok = Runtime.DispatchEvent(U(AType), found == Ids.end() ? 0 : found->second, ABubbles, ACancelable,
                                          result);
    if (AOk) *AOk = ok;
    return result;
  }
  std::string Order(const THtmlViewerDomEventResult& AResult) const { return Invocations(AResult, Names); }

  // The live listeners as "target:type:kind[c][o][p]", kind the part of the identity before its
  // first ":", in list order.
  std::string Listeners() const {
    std::string out;
    for (const auto& l : Runtime.Listeners()) {
      if (l.Removed) continue;
      const std::string identity = U8(l.CallbackIdentity);
      out += (out.empty() ? "" : " ") + Name(l.TargetNodeId) + ":" + U8(l.EventType) + ":" +
             identity.substr(0, identity.find(':')) + (l.Capture ? "c" : "") + (l.Once ? "o" : "") +
             (l.Passive ? "p" : "");
    }
    return out;
  }
};

}  // namespace zef::test::html
