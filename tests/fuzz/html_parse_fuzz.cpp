// The HTML parser in both modes, the serializer and the document's change operations. The first
// byte picks the text's encoding (UTF-16LE, so that lone surrogates occur, or UTF-8).
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "htmlviewer/dom/uHtmlViewerDom.h"
#include "platform/rtl/zefRtl.Unicode.h"

namespace {

void Check(bool holds) {
  if (!holds) __builtin_trap();
}

void CollectNodes(THtmlNode* root, std::vector<THtmlNode*>& out) {
  std::vector<THtmlNode*> stack{root};
  while (!stack.empty()) {
    THtmlNode* n = stack.back();
    stack.pop_back();
    out.push_back(n);
    for (auto& c : n->Children) stack.push_back(c.get());
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || size > (1 << 16)) return 0;
  std::u16string html;
  if (data[0] & 1) {
    for (size_t i = 1; i + 1 < size; i += 2) html += static_cast<char16_t>(data[i] | (data[i + 1] << 8));
  } else {
    html = Utf8ToUtf16(std::string_view(reinterpret_cast<const char*>(data + 1), size - 1));
  }
  auto lean = ParseHtmlTree(html);
  auto doc = ParseHtmlDocument(html);
  Check(doc->ToHtml() == html);
  // Every source node of the lean tree is the same node in the document.
  std::vector<THtmlNode*> leanNodes;
  CollectNodes(lean.get(), leanNodes);
  for (const THtmlNode* n : leanNodes) {
    if (n->NodeId == 0) continue;
    const THtmlNode* d = doc->FindNodeById(n->NodeId);
    Check(d != nullptr && d->Kind == n->Kind && d->TagName == n->TagName);
  }
  const std::u16string exported = doc->ToHtmlForExport();
  (void)ParseHtmlDocument(exported)->ToHtmlForDocumentExport();

  std::vector<THtmlNode*> nodes;
  CollectNodes(doc->Root(), nodes);
  size_t k = 0;
  for (THtmlNode* n : nodes) {
    const uint8_t op = data[(k++ * 7) % size];
    switch (op % 5) {
      case 0: doc->SetAttribute(n, u"Title", u"a\"b<"); break;
      case 1: doc->SetNodeText(n, u"<&>"); break;
      case 2: doc->RemoveAttribute(n, u"class"); break;
      case 3: {
        std::u16string out;
        size_t start = 0, length = 0;
        if (doc->TryGetSerializedTextNodeSpan(n->NodeId, out, start, length)) Check(start + length <= out.size());
        break;
      }
      default: doc->TouchNode(n); break;
    }
    if (k > 64) break;
  }
  (void)doc->ToHtml();
  (void)doc->ToHtmlForExport();
  return 0;
}
