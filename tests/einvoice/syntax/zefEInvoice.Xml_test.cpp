// Invoice XML tree, parser and serialiser; lxml (libxml2) and xmllint judge the results.
#include "einvoice/syntax/zefEInvoice.Xml.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <set>
#include <sstream>
#include <thread>

#include "platform/rtl/zefRtl.Unicode.h"
#include "tests/einvoice/EInvoiceTestSupport.h"

namespace {

using zef::test::RunProgram;

// Writes control bytes and the backslash as \xNN, so that a node's dump stays on one line: a
// newline becomes \x0a. The backslash is escaped as well, to \x5c, so that text holding a literal
// "\x0a" cannot look like an escaped newline. The cast to unsigned matters where char is signed,
// because the bytes of "ä" would otherwise be negative, count as below 0x20 and be escaped.
std::string Esc(std::string_view s) {
  std::string r;
  for (char c : s) {
    if (static_cast<unsigned char>(c) < 0x20 || c == '\\') {
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\x%02x", static_cast<unsigned char>(c));
      r += buf;
    } else {
      r += c;
    }
  }
  return r;
}

// Our tree in the form xml_oracle.py prints lxml's.
void Dump(const TeiXmlNode& n, int depth, bool lines, std::string& out) {
  // Writes one line per element, parents before children: depth, {namespace}name, source line,
  // attributes and text, separated by "|". For example <r xmlns="urn:a">x</r> gives
  // "0|{urn:a}r|1||x". Attributes keep the order of the tree, so a difference in order shows up as
  // a difference in the dump. With lines false the line number is written as 0.
  std::string attrs;
  for (const auto& a : n.Attributes()) {
    if (!attrs.empty()) attrs += ' ';
    attrs += "{" + a.NamespaceURI + "}" + a.LocalName + "=" + Esc(a.Value);
  }
  out += std::to_string(depth) + "|{" + n.NamespaceURI() + "}" + n.LocalName() + "|" +
         std::to_string(lines ? n.Line() : 0) + "|" + attrs + "|" + Esc(n.Text()) + "\n";
  // Recursion is fine here because dumps are taken of parsed documents, and the parser refuses
  // more than 256 levels.
  for (int32_t i = 0; i < n.Count(); ++i) Dump(*n.GetChild(i), depth + 1, lines, out);
}

// Dumps a whole document from its root, which must exist. Pass false for lines when comparing
// trees whose source text is laid out differently.
std::string Dump(const TeiXmlDocument& d, bool lines = true) {
  std::string out;
  Dump(*d.Root(), 0, lines, out);
  return out;
}

// lxml's dumps of the files, keyed by path.
std::map<std::string, std::string> LxmlDumps(const std::vector<std::string>& files) {
  // All files go to the script in one call, which saves starting Python and loading lxml once per
  // file.
  std::vector<std::string> argv = {"/usr/bin/python3", zef::test::EinvoiceTestDir() + "/xml_oracle.py"};
  argv.insert(argv.end(), files.begin(), files.end());
  const auto r = RunProgram(argv);
  EXPECT_EQ(r.ExitCode, 0) << r.Output.substr(0, 2000);
  std::map<std::string, std::string> result;
  std::istringstream in(r.Output);
  std::string line, current;
  while (std::getline(in, line)) {
    // A line "== path" opens the dump of the next file. Dump lines start with the depth, a digit,
    // so they cannot be taken for such a header. getline drops the newline, and it is put back
    // below because Dump ends each of its lines with one.
    if (line.rfind("== ", 0) == 0)
      current = line.substr(3);
    else
      result[current] += line + "\n";
  }
  return result;
}

// Gives the byte order mark followed by the code units in the chosen order: "ä", U+00E4, becomes
// 00 E4 in big endian and E4 00 in little endian. Characters beyond U+FFFF are already two units
// in the u16string and come out as a surrogate pair.
TBytes Utf16Bytes(const std::string& utf8, bool bigEndian) {
  const std::u16string u = Utf8ToUtf16(utf8);
  TBytes b = bigEndian ? TBytes{0xFE, 0xFF} : TBytes{0xFF, 0xFE};
  for (char16_t c : u) {
    const uint8_t hi = static_cast<uint8_t>(c >> 8), lo = static_cast<uint8_t>(c & 0xFF);
    b.push_back(bigEndian ? hi : lo);
    b.push_back(bigEndian ? lo : hi);
  }
  return b;
}

// Returns the parser's message, or "(no error)", which matches none of the expected messages, so
// an input accepted by mistake fails with a readable difference. Exceptions of other types pass
// through and fail the test.
std::string ParseError(std::string_view text) {
  try {
    TeiXmlDocument::ParseString(text);
  } catch (const EeiXmlError& e) {
    return e.Message();
  }
  return "(no error)";
}

// The overload for raw bytes goes through Parse, which has to find out the encoding first. Use it
// for input that is not plain UTF-8 text.
std::string ParseError(const TBytes& bytes) {
  try {
    TeiXmlDocument::Parse(bytes);
  } catch (const EeiXmlError& e) {
    return e.Message();
  }
  return "(no error)";
}

const char* kRsm = "urn:un:unece:uncefact:data:standard:CrossIndustryInvoice:100";
const char* kRam = "urn:un:unece:uncefact:data:standard:ReusableAggregateBusinessInformationEntity:100";


// This reader's rules for the shared XML decoder, over each kind of reference, well-formed and
// not ("!" marks an error message).
TEST(EiXmlParse, ReferencesDecodeAsBefore) {
  // A reference is decoded once and its result is not read again: "&#38;lt;" gives "&lt;" and not
  // "<". The name runs up to the next ";" whatever stands between, which is why "&x &amp;" is
  // reported as a whole. Halves of a surrogate pair given as two references are joined: D83D and
  // DE00 give 0x10000 + 0x3D × 0x400 + 0x200 = U+1F600. Leading zeros do no harm, but a sign does.
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"a&amp;b&lt;&gt;&quot;&apos;", "a&b<>\"'"},
      {"&#65;&#x42;&#X43;&#x1F600;", "ABC\xF0\x9F\x98\x80"},
      {"&#xD83D;&#xDE00;", "\xF0\x9F\x98\x80"},
      {"&#0;", "!XML-Fehler in Zeile 1: ungültiger Zeichenverweis &#0;"},  // XML cannot carry U+0000
      {"&#x110000;", "!XML-Fehler in Zeile 1: ungültiger Zeichenverweis &#x110000;"},
      {"&#999999999999;", "!XML-Fehler in Zeile 1: ungültiger Zeichenverweis &#999999999999;"},
      {"&#00000000065;", "A"},
      {"AT&T", "!XML-Fehler in Zeile 1: Entität ohne \";\""},
      {"&unknown;", "!XML-Fehler in Zeile 1: unbekannte Entität &unknown;"},
      {"&nbsp;", "!XML-Fehler in Zeile 1: unbekannte Entität &nbsp;"},
      {"&AMP;", "!XML-Fehler in Zeile 1: unbekannte Entität &AMP;"},
      {"&euro;", "!XML-Fehler in Zeile 1: unbekannte Entität &euro;"},
      {"&#xG;", "!XML-Fehler in Zeile 1: ungültiger Zeichenverweis &#xG;"},
      {"&x &amp;", "!XML-Fehler in Zeile 1: unbekannte Entität &x &amp;"},
      {"&#38;lt;", "&lt;"},
      {"a & b; c", "!XML-Fehler in Zeile 1: unbekannte Entität & b;"},
      {"&#+65;", "!XML-Fehler in Zeile 1: ungültiger Zeichenverweis &#+65;"},
  };
  for (const auto& [in, want] : cases) {
    std::string got;
    try {
      got = TeiXmlDocument::ParseString("<a>" + std::string(in) + "</a>")->Root()->Text();
    } catch (const EeiXmlError& e) {
      // The mark keeps a message apart from element text, so text that happened to read like a
      // message could not pass for an error.
      got = "!" + e.Message();
    }
    EXPECT_EQ(got, want) << in;
  }
}

}  // namespace

TEST(EiXmlTree, NavigationOnMissingNodesAndEditing) {
  TeiXmlDocument doc;
  TeiXmlNode* root = doc.CreateRoot("urn:a", "Invoice");
  // The static lookups take a null node and answer with null, an empty string or an empty list.
  // That lets calls be chained, as in the next check, without testing each step for a missing
  // element.
  EXPECT_EQ(TeiXmlNode::Find(nullptr, "urn:a", "x"), nullptr);
  EXPECT_EQ(TeiXmlNode::ChildText(TeiXmlNode::Find(root, "urn:a", "Missing"), "urn:a", "Id"), "");
  EXPECT_TRUE(TeiXmlNode::FindAll(nullptr, "urn:a", "x").empty());
  EXPECT_EQ(TeiXmlNode::Attr(nullptr, "id"), "");
  EXPECT_EQ(TeiXmlNode::Attr(nullptr, "urn:a", "id"), "");

  // AddText leaves out an element whose text would be empty and returns null, so callers must not
  // use the result unchecked. InsertText, used below, does create the empty element.
  EXPECT_EQ(root->AddText("urn:a", "Note", ""), nullptr);
  EXPECT_EQ(root->Count(), 0);
  root->InsertText(0, "urn:a", "Empty", "");
  EXPECT_EQ(root->Count(), 1);
  TeiXmlNode* id = root->AddText("urn:a", "Id", "R-1");
  EXPECT_EQ(TeiXmlNode::ChildText(root, "urn:a", "Id"), "R-1");
  EXPECT_EQ(root->ChildText("urn:b", "Id"), "");  // namespace matters

  // Setting a name again replaces the value. The same local name in a namespace is a different
  // attribute, so two remain after three calls.
  id->SetAttr("schemeID", "0088");
  id->SetAttr("schemeID", "0204");
  id->SetAttr("urn:x", "schemeID", "ns");
  ASSERT_EQ(id->Attributes().size(), 2u);
  EXPECT_EQ(id->Attr("schemeID"), "0204");
  EXPECT_EQ(id->Attr("urn:x", "schemeID"), "ns");
  TeiXmlNode* only = root->Add("urn:a", "Only");
  only->SetAttr("urn:x", "a", "1");
  // A lookup without a namespace does not find an attribute that has one, even if the local name
  // fits.
  EXPECT_FALSE(only->HasAttr("a"));
  EXPECT_EQ(only->Attr("a"), "");

  std::vector<TeiXmlNode*> lines;
  for (int i = 0; i < 3; ++i) lines.push_back(root->Add("urn:a", "InvoiceLine"));
  TeiXmlNode* item = lines[1]->Add("urn:a", "Item");
  // A path gives the position, counted from 1, where siblings share the name, and leaves it out
  // for an only one, as the next check shows. Prefixes and namespaces do not appear in it.
  EXPECT_EQ(item->Path(), "/Invoice/InvoiceLine[2]/Item");
  EXPECT_EQ(only->Path(), "/Invoice/Only");
  EXPECT_EQ(root->FindAll("urn:a", "InvoiceLine").size(), 3u);
  // The children at this point are Empty, Id, Only and the three lines, so the last line has index
  // 5. Removing the middle line moves it to 4.
  EXPECT_EQ(root->IndexOfChild(lines[2]), 5);
  root->RemoveChild(lines[1]);
  EXPECT_EQ(root->IndexOfChild(lines[2]), 4);
  root->RemoveChild(item);  // not a child: nothing happens
  EXPECT_EQ(root->Count(), 5);
  // Five children remain, so 5 is the first index past the end.
  EXPECT_THROW(root->GetChild(5), EArgumentOutOfRangeException);
  // With five children, 7 lies past even the position for appending.
  EXPECT_THROW(root->InsertNode(7, std::make_unique<TeiXmlNode>("", "x")), EArgumentOutOfRangeException);
  // The node goes in by unique_ptr, so the parent owns it from here on. The returned plain pointer
  // stays usable as long as the node remains in the tree.
  TeiXmlNode* first = root->InsertNode(0, std::make_unique<TeiXmlNode>("", "First"));
  EXPECT_EQ(root->GetChild(0), first);
  EXPECT_EQ(first->Parent(), root);

  TeiXmlDocument empty;
  try {
    // A document without a root has nothing to write, and saving it throws instead of giving out
    // an empty declaration.
    empty.SaveToString(true);
    FAIL();
  } catch (const EeiXmlError& e) {
    EXPECT_EQ(e.Message(), "XML: kein Wurzelelement");
  }
}

TEST(EiXmlTree, ElementsOfOneNameShareItsId) {
  // The id stands for the pair of namespace and local name. The prefix plays no part, and a node
  // built by hand gets the same id as a parsed one. Code may therefore compare ids in place of two
  // strings, provided they are not 0.
  auto a = TeiXmlDocument::ParseString("<r xmlns=\"urn:zef:ids\"><x/><p:x xmlns:p=\"urn:zef:other\"/></r>");
  auto b = TeiXmlDocument::ParseString("<q:r xmlns:q=\"urn:zef:ids\"><q:x/></q:r>");
  const TeiXmlNode built("urn:zef:ids", "x");
  const uint32_t id = a->Root()->GetChild(0)->NameId();
  EXPECT_NE(id, 0u);
  EXPECT_EQ(b->Root()->GetChild(0)->NameId(), id);  // another prefix, the same name
  EXPECT_EQ(built.NameId(), id);
  EXPECT_NE(a->Root()->GetChild(1)->NameId(), id);  // another namespace
  EXPECT_EQ(a->Root()->GetChild(1)->LocalName(), "x");
  EXPECT_EQ(a->Root()->GetChild(1)->NamespaceURI(), "urn:zef:other");
  EXPECT_NE(a->Root()->NameId(), id);
  EXPECT_EQ(a->Root()->NameId(), b->Root()->NameId());
  // A name too long to share stays the element's own; paths count it among its siblings.
  const std::string longName(600, 'n');
  // Id 0 means that the name is not shared, so two elements with id 0 need not have the same name.
  // Path has to compare the names themselves in that case, which the "[2]" below proves.
  auto c = TeiXmlDocument::ParseString("<r><" + longName + "/><" + longName + "/></r>");
  const TeiXmlNode* second = c->Root()->GetChild(1);
  EXPECT_EQ(second->NameId(), 0u);
  EXPECT_EQ(second->LocalName(), longName);
  EXPECT_EQ(second->Path(), "/r/" + longName + "[2]");
}

// Threads that parse at once agree on the ids: one per name, whichever thread met it first.
TEST(EiXmlTree, ThreadsParsingAtOnceAgreeOnNameIds) {
  constexpr int kThreads = 4, kNames = 300;
  // The outer vector has its full size before any thread starts and each thread writes to its own
  // entry, so no lock is needed for the results.
  std::vector<std::vector<uint32_t>> ids(kThreads);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t)
    threads.emplace_back([t, &ids] {
      std::string xml = "<r xmlns=\"urn:zef:threads\">";
      // Each thread meets the names in another order (steps prime to their number).
      static constexpr int kStep[kThreads] = {1, 7, 11, 13};
      // With a step prime to 300, i * step % 300 meets each number from 0 to 299 once. Step 7
      // gives 0, 7, 14 and so on, and wraps at i = 43 to 301 % 300 = 1.
      for (int i = 0; i < kNames; ++i) xml += "<n" + std::to_string(i * kStep[t] % kNames) + "/>";
      const auto doc = TeiXmlDocument::ParseString(xml + "</r>");
      ids[size_t(t)].assign(kNames, 0);
      for (int32_t i = 0; i < doc->Root()->Count(); ++i) {
        const TeiXmlNode* n = doc->Root()->GetChild(i);
        // The number in the name is the index, so the lists of all threads line up although the
        // names came in different orders.
        ids[size_t(t)][size_t(std::stoi(n->LocalName().substr(1)))] = n->NameId();
      }
    });
  // The results may be read only after the join; before it the threads may still be writing.
  for (std::thread& t : threads) t.join();
  // As many different ids as names means that no two names share one. The check for 0 after it
  // makes sure that each name did get into the store.
  std::set<uint32_t> distinct(ids[0].begin(), ids[0].end());
  EXPECT_EQ(distinct.size(), size_t(kNames));
  EXPECT_FALSE(distinct.count(0));
  for (int t = 1; t < kThreads; ++t) EXPECT_EQ(ids[size_t(t)], ids[0]) << t;
}

namespace {

// The store of shared names is bounded: in a fresh process that fills it, elements of names
// never seen keep their own, and parse and write as before.
int ParseWithTheStoreFull() {
  // Each node is gone at the end of its statement, but its name stays in the store. This makes
  // 70001 different names, enough to go past the bound.
  for (int i = 0; i <= 70000; ++i) TeiXmlNode("urn:zef:fill", "n" + std::to_string(i));
  auto doc = TeiXmlDocument::ParseString("<a:r xmlns:a=\"urn:zef:new\"><a:x k=\"1\">t</a:x><a:x/></a:r>");
  const TeiXmlNode* x = doc->Root()->GetChild(1);
  // Runs in a child process whose exit code is the result, so every check has a number of its own,
  // and 0 means that all passed. An id of 0 confirms that the store was full; without that the
  // remaining checks would say nothing about this case.
  if (x->NameId() != 0 || x->LocalName() != "x" || x->NamespaceURI() != "urn:zef:new") return 2;
  if (x->Path() != "/r/x[2]") return 3;
  // Writing and reading back must work from the elements' own names, since there are no ids to go
  // by.
  auto again = TeiXmlDocument::ParseString(doc->SaveToString(false));
  const TeiXmlNode* first = again->Root()->Find("urn:zef:new", "x");
  if (again->Root()->Count() != 2 || !first || first->Attr("k") != "1" || first->Text() != "t") return 4;
  return 0;
}

}  // namespace

// Fills the store in a child process. The store lives as long as its process, so filling it here
// would take the shared ids away from tests that run later and expect them.
TEST(EiXmlTree, PastTheBoundOfSharedNamesElementsKeepTheirOwn) {
  // In this style the child starts the test program anew instead of only forking, so its store
  // does not hold what earlier tests put in.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // _Exit ends the child with the code at once, without running destructors of static objects or
  // exit handlers.
  EXPECT_EXIT(std::_Exit(ParseWithTheStoreFull()), ::testing::ExitedWithCode(0), "");
}

TEST(EiXmlTree, DeepInMemoryTreeIsFreedWithoutRecursion) {
  auto root = std::make_unique<TeiXmlNode>("", "a");
  TeiXmlNode* n = root.get();
  // Each element becomes the parent of the next, a chain of a million. Destructors that call one
  // another down the chain would need a stack frame or more per level and overflow the stack, so
  // the nodes must be released in a loop.
  for (int i = 0; i < 1000000; ++i) n = n->Add("", "a");
  root.reset();
  // Getting here is the check: a stack overflow in the reset would have ended the process.
  SUCCEED();
}

TEST(EiXmlWrite, PrefixesDeclarationsAndEscaping) {
  // The prefix is not part of the tree, so a default namespace in the input is not remembered. The
  // writer makes up ns1 for it.
  auto doc = TeiXmlDocument::ParseString(std::string("<r xmlns=\"") + kRsm + "\"><a>x</a></r>");
  EXPECT_EQ(doc->SaveToString(false), std::string("<?xml version=\"1.0\" encoding=\"UTF-8\"?><ns1:r xmlns:ns1=\"") +
                                          kRsm + "\"><ns1:a>x</ns1:a></ns1:r>");
  EXPECT_EQ(doc->Prefixes().at(kRsm), "ns1");  // kept for the next call

  // Two prefixes are declared for urn:one, and the later one, b, is used. Declarations for
  // namespaces that do not occur, such as urn:unused, are left out of the output.
  TeiXmlDocument d;
  d.DeclarePrefix("a", "urn:one");
  d.DeclarePrefix("unused", "urn:unused");
  d.DeclarePrefix("c", "urn:two");
  d.DeclarePrefix("b", "urn:one");
  TeiXmlNode* r = d.CreateRoot("urn:one", "Root");
  r->Add("urn:two", "Child")->SetText("t");
  TeiXmlNode* mixed = r->Add("", "Mixed");
  // Text is written for leaves only. As soon as Inner is added, this text no longer appears in the
  // output.
  mixed->SetText("dropped");
  mixed->Add("", "Inner");
  EXPECT_EQ(d.SaveToString(true),
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
            "<b:Root xmlns:b=\"urn:one\" xmlns:c=\"urn:two\">\n"
            "  <c:Child>t</c:Child>\n"
            "  <Mixed>\n"
            "    <Inner/>\n"
            "  </Mixed>\n"
            "</b:Root>\n");

  // In element text the newline and tab stay as they are, but a carriage return has to become a
  // reference, because a parser would turn a literal one into a newline. The form feed is dropped,
  // since XML 1.0 cannot carry it even as a reference.
  EXPECT_EQ(EiXmlEscape("a\"b\nc\rd\te\x0C<&>'ä", false), "a\"b\nc&#13;d\te&lt;&amp;&gt;'ä");
  // With true the text is escaped for an attribute value. Quotes, newlines and tabs need
  // references too, as a parser turns literal line breaks and tabs in attributes into blanks.
  EXPECT_EQ(EiXmlEscape("a\"b\nc\rd\te\x0C", true), "a&quot;b&#10;c&#13;d&#9;e");
}

// An attribute without a prefix belongs to no namespace, whatever the default is. One that lies in
// the default namespace therefore needs a real prefix for the same URI, and both declarations
// appear side by side.
TEST(EiXmlWrite, AttributeInTheDefaultNamespaceGetsItsOwnPrefix) {
  TeiXmlDocument d;
  d.DeclarePrefix("", "urn:d");
  // Taking ns1 beforehand makes sure that the writer skips names in use: the generated prefix must
  // be ns2.
  d.DeclarePrefix("ns1", "urn:taken");
  TeiXmlNode* r = d.CreateRoot("urn:d", "Root");
  r->SetAttr("urn:d", "flag", "1");
  r->Add("urn:taken", "X")->SetAttr("urn:d", "flag", "2");
  const std::string out = d.SaveToString(false);
  EXPECT_EQ(out, "<?xml version=\"1.0\" encoding=\"UTF-8\"?><Root xmlns=\"urn:d\" xmlns:ns1=\"urn:taken\" "
                 "xmlns:ns2=\"urn:d\" ns2:flag=\"1\"><ns1:X ns2:flag=\"2\"/></Root>");
  // Reading the output back shows that the attributes kept their namespace, which the string
  // comparison alone does not judge.
  auto back = TeiXmlDocument::ParseString(out);
  EXPECT_EQ(back->Root()->Attr("urn:d", "flag"), "1");
  EXPECT_EQ(back->Root()->GetChild(0)->Attr("urn:d", "flag"), "2");
}

// An unprefixed element takes on the default namespace in force, so Plain would land in urn:d if
// that were written as the default. The writer then gives urn:d a prefix throughout the document
// instead of the declared default.
TEST(EiXmlWrite, ElementsWithoutNamespaceStayOutOfADefaultNamespace) {
  TeiXmlDocument d;
  d.DeclarePrefix("", "urn:d");
  TeiXmlNode* r = d.CreateRoot("urn:d", "Root");
  r->Add("", "Plain")->Add("urn:d", "Inner");
  const std::string out = d.SaveToString(false);
  EXPECT_EQ(out, "<?xml version=\"1.0\" encoding=\"UTF-8\"?><ns1:Root xmlns:ns1=\"urn:d\"><Plain>"
                 "<ns1:Inner/></Plain></ns1:Root>");
  auto back = TeiXmlDocument::ParseString(out);
  EXPECT_EQ(back->Root()->GetChild(0)->NamespaceURI(), "");
  EXPECT_EQ(back->Root()->GetChild(0)->GetChild(0)->NamespaceURI(), "urn:d");
  // Without such elements the default namespace is written as declared.
  TeiXmlDocument e;
  // The same declaration as above, now with no element outside a namespace, so nothing forces a
  // prefix.
  e.DeclarePrefix("", "urn:d");
  e.CreateRoot("urn:d", "Root")->Add("urn:d", "A");
  EXPECT_EQ(e.SaveToString(false), "<?xml version=\"1.0\" encoding=\"UTF-8\"?><Root xmlns=\"urn:d\"><A/></Root>");
}

// Well-formed inputs: our tree equals lxml's, our output passes xmllint and reads back
// to the same tree.
TEST(EiXmlParse, WellFormedInputsAgreeWithLxmlAndRoundTrip) {
  ZEF_REQUIRE(zef::test::HavePythonModule("lxml"), "python3-lxml");
  ZEF_REQUIRE(zef::test::HaveProgram("xmllint"), "xmllint");
  const std::string cii = std::string("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<!-- invoice -->\n"
                                      "<rsm:CrossIndustryInvoice xmlns:rsm=\"") + kRsm + "\"\n    xmlns:ram=\"" +
                          kRam +
                          "\">\n"
                          "  <rsm:ExchangedDocument>\n    <ram:ID>R-2024-1</ram:ID>\n"
                          "    <ram:IncludedNote><ram:Content xml:lang=\"de\">Zahlbar  sofort  </ram:Content>"
                          "</ram:IncludedNote>\n  </rsm:ExchangedDocument>\n"
                          "  <ram:LineTotalAmount currencyID='EUR'>100.00</ram:LineTotalAmount>\n"
                          "</rsm:CrossIndustryInvoice>\n";
  // Each entry is a file name and its exact bytes; the name also labels failures. The last check
  // of the test picks cp1252.xml by its index 7, so new entries belong after it, or that index has
  // to follow.
  std::vector<std::pair<std::string, TBytes>> cases = {
      {"cii.xml", zef::test::ToBytes(cii)},
      {"default-undone.xml",
       zef::test::ToBytes("<a xmlns=\"urn:a\" xmlns:p=\"urn:p\"><b xmlns=\"\"><c p:x=\"1\"/></b><d/>"
                          "<p:e xmlns:p=\"urn:q\"><p:f/></p:e><p:g/></a>")},
      {"cdata-refs.xml",
       zef::test::ToBytes("<r><t>&lt;a&gt; &amp; &quot;&apos; &#228;&#xE4;&#x1F600;</t>"
                          "<c><![CDATA[<b>&amp;</b>]]></c><m>vor<!-- k -->nach<?pi x?>ende</m>"
                          "<a v=\"&#x41;&lt;'\" w='\"'/></r>")},
      // A lone CR does not count as a line here (it does for expat), so it comes last.
      {"crlf.xml", zef::test::ToBytes("<r>\r\n <b\r\n   x=\"1\"/>\r\n <a>eins\r\nzwei\rdrei</a>\r\n</r>\r\n")},
      {"bom.xml", zef::test::ToBytes("\xEF\xBB\xBF<?xml version=\"1.0\"?><r>Grüße</r>")},
      {"utf16le.xml", Utf16Bytes("<?xml version=\"1.0\" encoding=\"UTF-16\"?>\n<r a=\"ä\">€ 😀<s/></r>", false)},
      {"utf16be.xml", Utf16Bytes("<?xml version=\"1.0\" encoding=\"UTF-16\"?>\n<r>€ 😀</r>", true)},
      {"cp1252.xml",
       zef::test::ToBytes("<?xml version=\"1.0\" encoding=\"windows-1252\"?><r a=\"\xE4\">\x80 \x93x\x94</r>")},
      {"latin1-bom.xml",
       zef::test::ToBytes("\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><r>\xE4\xF6\xFC</r>")},
      {"mixed.xml", zef::test::ToBytes("<r>\n  a <x/> b\n  <y>  leaf  </y>  c  </r>")},
      // Blanks around children, comments and instructions, and an element of blanks alone.
      {"blanks.xml", zef::test::ToBytes("<r>\n  <!-- k -->\n  <a>   </a>\n  <?p x?>\n  <b/>\n  <c> <d/> </c>\n</r>")},
      {"doctype.xml",
       zef::test::ToBytes("<?xml version=\"1.0\"?>\n<!DOCTYPE r [\n<!ELEMENT r ANY>\n]>\n<?pi?>\n<r/>\n<!-- end -->\n")},
  };
  zef::test::TTempDir tmp;
  std::vector<std::string> files;
  // All files are written before the comparison starts, so that one run of the oracle covers them.
  for (const auto& [name, bytes] : cases) {
    WriteAllBytes(tmp.File(name), bytes);
    files.push_back(tmp.File(name));
  }
  const auto lxml = LxmlDumps(files);
  for (const auto& [name, bytes] : cases) {
    SCOPED_TRACE(name);
    auto doc = TeiXmlDocument::Parse(bytes);
    // Line numbers are included here, so line counting has to agree with lxml as well, also across
    // CRLF and inside tags.
    EXPECT_EQ(Dump(*doc), lxml.at(tmp.File(name)));
    // Written out, it is well-formed and reads back alike (apart from the text of
    // mixed-content elements, which is written only for leaves).
    const std::string out = tmp.File(name + ".out.xml");
    doc->SaveToFile(out);
    const auto lint = RunProgram({"xmllint", "--noout", out});
    EXPECT_EQ(lint.ExitCode, 0) << lint.Output;
    auto back = TeiXmlDocument::LoadFromFile(out);
    // Clears the text of elements that have children, as the writer leaves it out. It is a
    // std::function because a lambda held in an auto variable cannot call itself by name.
    std::function<void(TeiXmlNode*)> dropMixed = [&](TeiXmlNode* n) {
      if (n->Count() > 0) n->SetText("");
      for (int32_t i = 0; i < n->Count(); ++i) dropMixed(n->GetChild(i));
    };
    dropMixed(doc->Root());
    // The writer lays out the lines anew, so line numbers are left out of this comparison. The
    // original tree is changed by now, which is why this comes after the comparison with lxml.
    EXPECT_EQ(Dump(*back, false), Dump(*doc, false));
  }
  // Both readers could be wrong in the same way, so one result is checked against fixed text: in
  // Windows-1252 the bytes 80, 93 and 94 are the euro sign and the curly quotes, where ISO-8859-1
  // has control characters.
  EXPECT_EQ(TeiXmlDocument::Parse(cases[7].second)->Root()->Text(), "€ “x”");
}

// The official CII and UBL schema files are real-world XML: every one reads as lxml reads it.
TEST(EiXmlParse, OfficialSchemaFilesAgreeWithLxml) {
  ZEF_REQUIRE(zef::test::HavePythonModule("lxml"), "python3-lxml");
  const std::string dir = "/work/shared/data/einvoice";
  ZEF_REQUIRE(std::filesystem::is_directory(dir), dir);
  std::vector<std::string> files;
  for (const auto& e : std::filesystem::recursive_directory_iterator(dir))
    if (e.path().extension() == ".xsd") files.push_back(e.path().string());
  // With no files the loop below would compare nothing and the test would pass.
  ASSERT_FALSE(files.empty());
  const auto lxml = LxmlDumps(files);
  for (const auto& f : files) {
    auto doc = TeiXmlDocument::LoadFromFile(f);
    // at throws if the oracle gave no dump for a file, so a file it skipped cannot go unnoticed.
    EXPECT_EQ(Dump(*doc), lxml.at(f)) << f;
  }
}

TEST(EiXmlParse, MalformedInputsGiveTheirMessageAndLine) {
  struct Case {
    const char* Text;
    const char* Message;
  } cases[] = {
      {"<a/><b/>", "XML-Fehler in Zeile 1: mehr als ein Wurzelelement"},
      {"<a/>\n\n<b/>", "XML-Fehler in Zeile 3: mehr als ein Wurzelelement"},
      {"x<a/>", "XML-Fehler in Zeile 1: unerwarteter Text außerhalb des Wurzelelements"},
      {"<a/>\ntext", "XML-Fehler in Zeile 2: unerwarteter Text außerhalb des Wurzelelements"},
      {"  \n<!-- c -->\n", "XML-Fehler in Zeile 3: kein Wurzelelement"},
      {"<!-- open", "XML-Fehler in Zeile 1: \"-->\" erwartet"},
      {"<?xml version='1.0'", "XML-Fehler in Zeile 1: \"?>\" erwartet"},
      {"<a><![CDATA[x</a>", "XML-Fehler in Zeile 1: \"]]>\" erwartet"},
      {"<!DOCTYPE a [ <!ELEMENT a ANY>", "XML-Fehler in Zeile 1: \"]\" erwartet"},
      {"<!DOCTYPE a", "XML-Fehler in Zeile 1: \">\" erwartet"},
      {"< a/>", "XML-Fehler in Zeile 1: Name erwartet"},
      {"<a =\"1\"/>", "XML-Fehler in Zeile 1: Name erwartet"},
      {"<a></>", "XML-Fehler in Zeile 1: Name erwartet"},
      {"<a\n  x=\"1\"", "XML-Fehler in Zeile 2: Element <a> nicht abgeschlossen"},
      {"<a>\ntext\n", "XML-Fehler in Zeile 3: Element <a> nicht abgeschlossen"},
      {"<a x/>", "XML-Fehler in Zeile 1: \"=\" nach Attribut x erwartet"},
      {"<a x=1/>", "XML-Fehler in Zeile 1: Attributwert erwartet"},
      {"<a x=\"1/>", "XML-Fehler in Zeile 1: Attributwert nicht abgeschlossen"},
      {"<p:a xmlns:p=\"u\" xmlns:q=\"u\">\n</q:a>", "XML-Fehler in Zeile 2: </p:a> erwartet, </q:a> gefunden"},
      {"<ab></a>", "XML-Fehler in Zeile 1: </ab> erwartet, </a> gefunden"},
      {"<a></ab>", "XML-Fehler in Zeile 1: </a> erwartet, </ab> gefunden"},
      {"<a></a", "XML-Fehler in Zeile 1: \">\" erwartet"},
      {"<a></a x>", "XML-Fehler in Zeile 1: \">\" erwartet"},
      {"<a>&amp</a>", "XML-Fehler in Zeile 1: Entität ohne \";\""},
      {"<a>&#1114112;</a>", "XML-Fehler in Zeile 1: ungültiger Zeichenverweis &#1114112;"},
      {"<a>&#x110000;</a>", "XML-Fehler in Zeile 1: ungültiger Zeichenverweis &#x110000;"},
      {"<a>&#xZZ;</a>", "XML-Fehler in Zeile 1: ungültiger Zeichenverweis &#xZZ;"},
      {"<a>&#-5;</a>", "XML-Fehler in Zeile 1: ungültiger Zeichenverweis &#-5;"},
      {"<a>&nbsp;</a>", "XML-Fehler in Zeile 1: unbekannte Entität &nbsp;"},
      {"<a>&#;</a>", "XML-Fehler in Zeile 1: unbekannte Entität &#;"},
      {"<a\n b=\"&x;\"/>", "XML-Fehler in Zeile 2: unbekannte Entität &x;"},
      {"<a>\n<p:b/></a>", "XML-Fehler in Zeile 2: Präfix \"p\" nicht deklariert"},
      {"<a p:x=\"1\"/>", "XML-Fehler in Zeile 1: Präfix \"p\" nicht deklariert"},
      {"<a><b xmlns:p=\"u\"/><p:c/></a>", "XML-Fehler in Zeile 1: Präfix \"p\" nicht deklariert"},
  };
  for (const auto& c : cases) EXPECT_EQ(ParseError(c.Text), c.Message) << c.Text;
}

TEST(EiXmlParse, EncodingDeclarations) {
  // Without a BOM a UTF-16 or ASCII declaration reads as UTF-8.
  for (const char* enc : {"us-ascii", "utf-16", "UTF-8"}) {
    // The declaration itself was readable as single bytes, so the content cannot be UTF-16,
    // whatever the declaration says.
    const std::string x = std::string("<?xml version=\"1.0\" encoding=\"") + enc + "\"?><r>ä</r>";
    EXPECT_EQ(TeiXmlDocument::Parse(zef::test::ToBytes(x))->Root()->Text(), "ä") << enc;
  }
  for (const char* enc : {"ISO-8859-1", "latin1", "Windows-1252", "cp1252", "iso-8859-15"}) {
    // Byte E4 is "ä" in each of these encodings, so one expected text serves all. The names vary
    // in case and include short forms, which have to be recognised too.
    const std::string x = std::string("<?xml version='1.0' encoding='") + enc + "'?><r>\xE4</r>";
    EXPECT_EQ(TeiXmlDocument::Parse(zef::test::ToBytes(x))->Root()->Text(), "ä") << enc;
  }
  // Ill-formed UTF-8 reads as U+FFFD, so the tree only ever holds valid text.
  EXPECT_EQ(TeiXmlDocument::Parse(zef::test::ToBytes("<r>\xE4</r>"))->Root()->Text(), "\xEF\xBF\xBD");
  // Character references to a surrogate pair join; a lone half becomes U+FFFD.
  EXPECT_EQ(TeiXmlDocument::ParseString("<r>&#xD83D;&#xDE00;|&#xD83D;x</r>")->Root()->Text(),
            "😀|\xEF\xBF\xBDx");
}

// What XML 1.0 makes a fatal error but the reader reads all the same keeps the first such fault
// with its line; xmllint refuses each of these documents and accepts the sound ones.
TEST(EiXmlParse, LenientReadingKeepsTheFatalErrorItPassedOver) {
  ZEF_REQUIRE_TOOLS("xmllint");
  // Forty different attributes are legal. The second string, copied before the tag is closed,
  // repeats x7, so a duplicate has to be found in a long list and not just among neighbours.
  std::string many = "<a";
  for (int i = 0; i < 40; ++i) many += " x" + std::to_string(i) + "=\"1\"";
  const std::string manyTwice = many + " x7=\"2\"/>";
  many += "/>";
  // Duplicates are judged by namespace and local name: p:x and q:x clash when both prefixes stand
  // for "u" but not for "u" and "v", and the message names the second one. Of the bad byte
  // sequences, C3 28 is a lead byte without its continuation and ED A0 80 encodes a surrogate,
  // which UTF-8 forbids.
  struct Case {
    std::string Text;
    const char* Fault;  // empty: well-formed
  } cases[] = {
      {"<a x=\"1\" y=\"2\"/>", ""},
      {"<p:a xmlns:p=\"u\" xmlns:q=\"v\" p:x=\"1\" q:x=\"2\"/>", ""},
      {many, ""},
      {"<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><r>\xE4</r>", ""},
      {"<a>\n<b x=\"1\" x=\"2\"/></a>", "XML-Fehler in Zeile 2: Attribut x doppelt"},
      {"<p:a xmlns:p=\"u\" xmlns:q=\"u\" p:x=\"1\" q:x=\"2\"/>", "XML-Fehler in Zeile 1: Attribut q:x doppelt"},
      {"<a xmlns:p=\"u\" xmlns:p=\"v\"/>", "XML-Fehler in Zeile 1: Attribut xmlns:p doppelt"},
      {manyTwice, "XML-Fehler in Zeile 1: Attribut x7 doppelt"},
      {"<r>\n\nM\xFCnchen</r>", "XML-Fehler in Zeile 3: Bytes, die kein UTF-8 sind"},
      {"<r>\xC3\x28</r>", "XML-Fehler in Zeile 1: Bytes, die kein UTF-8 sind"},
      {"<r>\xED\xA0\x80</r>", "XML-Fehler in Zeile 1: Bytes, die kein UTF-8 sind"},
      // The earlier of two faults is the one named.
      {"<r>\n<b x=\"1\" x=\"2\"/>\n\xE4</r>", "XML-Fehler in Zeile 2: Attribut x doppelt"},
      {"<?xml version=\"1.0\" encoding=\"x-unbekannt\"?>\n<r>a</r>", "XML-Fehler in Zeile 1: unbekannte Kodierung x-unbekannt"},
  };
  zef::test::TTempDir dir;
  for (const Case& c : cases) {
    // Parse does not throw for these inputs. A caller that needs strict XML has to look at Fault,
    // which is empty when nothing was passed over.
    const auto doc = TeiXmlDocument::Parse(zef::test::ToBytes(c.Text));
    EXPECT_EQ(doc->Fault(), c.Fault) << c.Text;
    EXPECT_TRUE(doc->Root()) << c.Text;
    zef::test::WriteText(dir.File("x.xml"), c.Text);
    // libxml2 says the namespace error of two attributes of one expanded name but goes on.
    const auto lint = zef::test::RunProgram({"xmllint", "--noout", dir.File("x.xml")});
    // Both sides are booleans: xmllint has nothing to object to exactly when no fault is expected.
    EXPECT_EQ(lint.ExitCode == 0 && lint.Output.find("error") == std::string::npos, !*c.Fault) << c.Text << lint.Output;
  }
}

TEST(EiXmlParse, HostileInputs) {
  {
    std::string deep;
    for (int i = 0; i < 100000; ++i) deep += "<a>\n";
    for (int i = 0; i < 100000; ++i) deep += "</a>";
    EXPECT_EQ(ParseError(deep), "XML-Fehler in Zeile 257: Elemente zu tief verschachtelt (mehr als 256 Ebenen)");
    std::string ok;
    // Exactly 256 levels are still accepted, which pins the limit from the other side.
    for (int i = 0; i < 256; ++i) ok += "<a>";
    for (int i = 0; i < 256; ++i) ok += "</a>";
    EXPECT_NO_THROW(TeiXmlDocument::ParseString(ok));
  }
  {
    // CPU time is measured, not wall time, so a busy machine does not spoil the result. One text
    // of 50 MiB shows whether reading slows down out of proportion to the length.
    const double start = zef::test::CpuSeconds();
    std::string big = "<a>" + std::string(50u << 20, 'x') + "</a>";
    auto doc = TeiXmlDocument::ParseString(big);
    EXPECT_EQ(doc->Root()->Text().size(), 50u << 20);
    EXPECT_TRUE(zef::test::NoHang(start));
  }
  {
    std::string bomb = "<?xml version=\"1.0\"?>\n<!DOCTYPE lolz [\n <!ENTITY lol \"lol\">\n";
    for (int i = 1; i <= 9; ++i) {
      bomb += " <!ENTITY lol" + std::to_string(i) + " \"";
      for (int k = 0; k < 10; ++k) bomb += "&lol" + (i == 1 ? std::string() : std::to_string(i - 1)) + ";";
      bomb += "\">\n";
    }
    bomb += "]>\n<lolz>&lol9;</lolz>";
    EXPECT_EQ(ParseError(bomb), "XML-Fehler in Zeile 14: unbekannte Entität &lol9;");
  }
  EXPECT_EQ(ParseError("<a>&#x110000;</a>"), "XML-Fehler in Zeile 1: ungültiger Zeichenverweis &#x110000;");
  {
    TBytes cut = Utf16Bytes("<r><s>abc</s></r>", false);
    // Two bytes of byte order mark and nine characters of two bytes make 20, so the 21st is the
    // first half of a character. The odd byte must not be read past the end, and the error named
    // is the element left open.
    cut.resize(21);  // "<r><s>abc" and half a character
    EXPECT_EQ(ParseError(cut), "XML-Fehler in Zeile 1: Element <s> nicht abgeschlossen");
    // A big endian mark and a single byte: the leftover half counts as text before the root, so
    // the message is not the one for a missing root.
    TBytes half = {0xFE, 0xFF, 0x00};
    EXPECT_EQ(ParseError(half), "XML-Fehler in Zeile 1: unerwarteter Text außerhalb des Wurzelelements");
  }
}
