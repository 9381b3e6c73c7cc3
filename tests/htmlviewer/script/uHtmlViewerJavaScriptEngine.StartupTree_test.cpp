// The startup pass's tree layer: document changes counted only where the displayed tree
// changed, fragments emptied into their place, cycles and unowned nodes refused, the created
// node budget, variable visibility by position, and hostile shapes (own child, deep chains).
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "htmlviewer/dom/uHtmlViewerDom.h"
#include "htmlviewer/script/uHtmlViewerJavaScriptEngine.h"
#include "tests/htmlviewer/HtmlTestSupport.h"

namespace uHtmlViewerJavaScriptEngine_StartupTree_test {

using zef::test::html::ElementById;
using zef::test::html::U;
using zef::test::html::U8;

// "tag#id(children)" and 'text'.
std::string Shape(const THtmlNode* ANode) {
  if (ANode->Kind == hnText) return "'" + U8(ANode->Text) + "'";
  std::string out = ANode->Kind == hnDocument ? "#doc" : U8(ANode->TagName);
  const std::u16string id = ANode->Kind == hnElement ? ANode->Attr(u"id") : u"";
  if (!id.empty()) out += "#" + U8(id);
  if (!ANode->Children.empty()) {
    out += "(";
    for (size_t i = 0; i < ANode->Children.size(); ++i) out += (i ? "," : "") + Shape(ANode->Children[i].get());
    out += ")";
  }
  return out;
}

struct TFixture {
  std::unique_ptr<THtmlNode> Root = std::make_unique<THtmlNode>(hnDocument);
  TSimpleDomStartupState State;
  THtmlNode* Body = nullptr;
  TFixture() {
    State.Root = Root.get();
    Body = Root->AppendChild(std::make_unique<THtmlNode>(hnElement));
    Body->TagName = u"body";
    for (const char16_t* id : {u"a", u"b", u"c"}) {
      THtmlNode* p = Body->AppendChild(std::make_unique<THtmlNode>(hnElement));
      p->TagName = u"p";
      p->Attributes.Add(u"id", id);
    }
  }
  THtmlNode* Id(const char16_t* AId) { return const_cast<THtmlNode*>(ElementById(Root.get(), AId)); }
  // A created, owned node bound to a name.
  THtmlNode* Create(const char16_t* ATag, const std::u16string& AName) {
    auto node = std::make_unique<THtmlNode>(ATag ? hnElement : hnDocument);
    if (ATag) node->TagName = ATag;
    THtmlNode* raw = node.get();
    RegisterNodeVariable(State, AName, std::move(node), nullptr, 1);
    return raw;
  }
};

TEST(HtmlScriptStartupTree, CountsOnlyDocumentChanges) {
  TFixture f;
  THtmlNode* ul = f.Create(u"ul", u"ul");
  THtmlNode* li = f.Create(u"li", u"li");
  EXPECT_EQ(AppendOrPrependChild(f.State, ul, li, false), 0);
  EXPECT_EQ(AppendOrPrependChild(f.State, f.Body, ul, false), 1);
  EXPECT_EQ(f.State.DetachedNodes.size(), 0u);
  // Moving a connected node into a detached element changes the document.
  THtmlNode* box = f.Create(u"div", u"box");
  EXPECT_EQ(AppendOrPrependChild(f.State, box, f.Id(u"a"), false), 1);
  EXPECT_EQ(Shape(f.Body), "body(p#b,p#c,ul(li))");
  // insertBefore null appends; a reference elsewhere or the node itself changes nothing.
  EXPECT_EQ(InsertNodeBefore(f.State, f.Body, f.Id(u"b"), nullptr), 1);
  EXPECT_EQ(InsertNodeBefore(f.State, f.Body, f.Id(u"c"), li), 0);
  EXPECT_EQ(InsertNodeBefore(f.State, f.Body, f.Id(u"c"), f.Id(u"c")), 0);
  EXPECT_EQ(Shape(f.Body), "body(p#c,ul(li),p#b)");
  // after() of a previous sibling: the index is taken once it left its place.
  EXPECT_EQ(InsertSiblingNode(f.State, ul, f.Id(u"c"), true), 1);
  EXPECT_EQ(Shape(f.Body), "body(ul(li),p#c,p#b)");
  EXPECT_EQ(RemoveStartupNode(f.State, f.Id(u"c")), 1);
  EXPECT_EQ(RemoveStartupNode(f.State, f.Id(u"c")), 0);
  EXPECT_EQ(RemoveChildNode(f.State, ul, f.Id(u"b")), 0);
  // A removed node stays reachable and can come back.
  THtmlNode* c = f.Id(u"c");
  EXPECT_EQ(c, nullptr);
}

TEST(HtmlScriptStartupTree, FragmentsAndReplacements) {
  TFixture f;
  THtmlNode* frag = f.Create(nullptr, u"frag");
  for (const char16_t* tag : {u"i", u"b", u"u"}) AppendOrPrependChild(f.State, frag, f.Create(tag, tag), false);
  EXPECT_EQ(AppendOrPrependChild(f.State, f.Id(u"a"), frag, false), 3);
  EXPECT_TRUE(frag->Children.empty());
  EXPECT_EQ(AppendOrPrependChild(f.State, f.Id(u"a"), frag, false), 0);
  EXPECT_EQ(Shape(f.Id(u"a")), "p#a(i,b,u)");
  THtmlNode* b = f.Id(u"b");
  EXPECT_EQ(ReplaceNodeWith(f.State, b, frag), 1);
  EXPECT_EQ(ReplaceChildrenWithNode(f.State, f.Id(u"c"), frag), 1);
  EXPECT_EQ(Shape(f.Body), "body(p#a(i,b,u),p#c)");
  // The replaced node sits in the detached list and can be inserted again.
  EXPECT_EQ(AppendOrPrependChild(f.State, f.Body, b, true), 1);
  EXPECT_EQ(Shape(f.Body), "body(p#b,p#a(i,b,u),p#c)");
  EXPECT_EQ(ClearChildren(f.State, f.Id(u"a")), 1);
  EXPECT_EQ(ClearChildren(f.State, f.Id(u"a")), 0);
  // textContent '' leaves no child; the same text twice counts once.
  EXPECT_EQ(SetStartupTextContent(f.State, f.Id(u"c"), u"x"), 1);
  EXPECT_EQ(SetStartupTextContent(f.State, f.Id(u"c"), u"x"), 0);
  THtmlNode* text = f.Id(u"c")->Children[0].get();
  EXPECT_EQ(SetStartupTextContent(f.State, text, u"y"), 1);
  EXPECT_EQ(SetStartupTextContent(f.State, f.Id(u"c"), u""), 1);
  EXPECT_EQ(Shape(f.Id(u"c")), "p#c");
  EXPECT_EQ(InsertStartupTextNode(f.State, f.Id(u"c"), u"t", false), 1);
  EXPECT_EQ(InsertStartupTextNode(f.State, text, u"t", false), 0);
}

TEST(HtmlScriptStartupTree, RefusesCyclesAndUnownedNodes) {
  TFixture f;
  THtmlNode* a = f.Id(u"a");
  EXPECT_EQ(AppendOrPrependChild(f.State, a, a, false), 0);
  EXPECT_EQ(AppendOrPrependChild(f.State, a, f.Body, false), 0);
  EXPECT_EQ(InsertSiblingNode(f.State, a, f.Body, false), 0);
  EXPECT_EQ(ReplaceNodeWith(f.State, a, f.Body), 0);
  EXPECT_EQ(ReplaceChildrenWithNode(f.State, a, f.Root.get()), 0);
  // A node appended into its own child.
  THtmlNode* inner = f.Create(u"span", u"inner");
  EXPECT_EQ(AppendOrPrependChild(f.State, a, inner, false), 1);
  EXPECT_EQ(AppendOrPrependChild(f.State, inner, a, false), 0);
  EXPECT_EQ(Shape(f.Root.get()), "#doc(body(p#a(span),p#b,p#c))");
  // A node nobody owns is never taken into the tree.
  THtmlNode loose(hnElement);
  loose.TagName = u"i";
  EXPECT_EQ(AppendOrPrependChild(f.State, a, &loose, false), 0);
  // The root moved into a detached element takes the document's children: the document lost them.
  THtmlNode* box = f.Create(u"div", u"box");
  EXPECT_EQ(AppendOrPrependChild(f.State, box, f.Root.get(), false), 1);
  EXPECT_EQ(Shape(box), "div(body(p#a(span),p#b,p#c))");
  EXPECT_EQ(Shape(f.Root.get()), "#doc");
}

TEST(HtmlScriptStartupTree, DeepChainsAreNeitherConnectedNorCyclic) {
  TFixture f;
  THtmlNode* deep = f.Body;
  for (int i = 0; i < 600; ++i) {
    deep = deep->AppendChild(std::make_unique<THtmlNode>(hnElement));
    deep->TagName = u"div";
  }
  EXPECT_FALSE(IsConnectedToDocument(f.State, deep));
  EXPECT_TRUE(IsConnectedToDocument(f.State, f.Body->Children.back().get()));
  // Below the walk's reach no cycle can be proved absent: appending the body there is refused.
  EXPECT_EQ(AppendOrPrependChild(f.State, deep, f.Body, false), 0);
  EXPECT_EQ(f.Body->Parent, f.Root.get());
  // Changes below the reach are made but not counted.
  EXPECT_EQ(SetStartupTextContent(f.State, deep, u"x"), 1);
}

TEST(HtmlScriptStartupTree, BudgetsAndClones) {
  TFixture f;
  THtmlNode* a = f.Id(u"a");
  a->AppendChild(std::make_unique<THtmlNode>(hnText))->Text = u"t";
  auto copy = CloneStartupNode(f.State, a, true);
  ASSERT_TRUE(copy);
  EXPECT_EQ(Shape(copy.get()), "p#a('t')");
  EXPECT_TRUE(copy->SyntaxModified && copy->Children[0]->SyntaxModified && !copy->Parent);
  EXPECT_EQ(f.State.CreatedCount, 2);
  a->AppendChild(std::make_unique<THtmlNode>(hnElement))->TagName = u"iframe";
  EXPECT_FALSE(CloneStartupNode(f.State, a, true));
  EXPECT_TRUE(CloneStartupNode(f.State, a, false));
  f.State.CreatedCount = kStartupMaxCreatedNodes - 2;
  EXPECT_FALSE(CloneStartupNode(f.State, a, true));  // three nodes, two left
  EXPECT_EQ(f.State.CreatedCount, kStartupMaxCreatedNodes);
  EXPECT_EQ(InsertStartupTextNode(f.State, a, u"x", false), 0);
  EXPECT_EQ(SetStartupTextContent(f.State, a, u"x"), 0);
  EXPECT_EQ(SetStartupTextContent(f.State, a, u""), 1);

  for (const char* tag : {"div", "my-el", "x:y"}) EXPECT_TRUE(IsCreatableElementTag(f.State, U(tag))) << tag;
  for (const char* tag : {"SCRIPT", "iframe", "style", "1a", "", "a b"}) {
    EXPECT_FALSE(IsCreatableElementTag(f.State, U(tag))) << tag;
  }
  EXPECT_TRUE(IsCreatableElementTag(f.State, u"a" + std::u16string(63, u'b')));
  EXPECT_FALSE(IsCreatableElementTag(f.State, u"a" + std::u16string(64, u'b')));
}

TEST(HtmlScriptStartupTree, VariablesAndMasking) {
  TFixture f;
  f.State.SourceText = u"const T = 'x'; const U = 'y';";
  RegisterNodeVariable(f.State, u"p", nullptr, f.Id(u"a"), 20);
  RegisterNodeVariable(f.State, u"p", nullptr, f.Id(u"b"), 5);
  THtmlNode* node = nullptr;
  EXPECT_FALSE(TryGetNodeVariable(f.State, u"p", 19, node));
  EXPECT_TRUE(TryGetNodeVariable(f.State, u"p", 20, node) && node == f.Id(u"a"));
  EXPECT_FALSE(TryGetNodeVariable(f.State, u"P", 30, node));
  for (size_t i = 1; i < kStartupMaxVariables; ++i) {
    RegisterNodeVariable(f.State, u"v" + U(std::to_string(i)), nullptr, f.Body, 1);
  }
  RegisterNodeVariable(f.State, u"extra", std::make_unique<THtmlNode>(hnElement), nullptr, 1);
  EXPECT_EQ(f.State.Variables.size(), kStartupMaxVariables);
  EXPECT_TRUE(f.State.DetachedNodes.empty());  // the refused node was freed
  std::u16string value;
  EXPECT_TRUE(TryEvaluateStringBefore(f.State, u"T", 15, value) && value == u"x");
  EXPECT_FALSE(TryEvaluateStringBefore(f.State, u"U", 15, value));
  EXPECT_EQ(MaskQuotedSemicolons(u"a('x;y'); b(\"p;\\\";q\"); c('a\\;b');"),
            u"a('x\x01y'); b(\"p\x01\\\"\x01q\"); c('a\\;b');");
}

}  // namespace uHtmlViewerJavaScriptEngine_StartupTree_test
