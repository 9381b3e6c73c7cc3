// Invoice signatures: the tree parser, canonicalisation judged by xmllint, XAdES signing
// and checking with keys made by openssl, and ".p7m" containers judged by openssl cms.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "einvoice/sign/zefEInvoice.Sign.h"
#include "platform/rtl/zefRtl.Unicode.h"
#include "tests/common/TestSupport.h"
#include "tests/pdf/CryptoOracle.h"

using namespace zef::test;

namespace {

// Turns a parse into a comparable string: the message of the Exception that CParse throws, or a
// fixed German marker when it throws none. The tree is dropped at once. Exceptions of other types
// pass through and fail the calling test.
std::string ParseError(const std::string& AXml) {
  try {
    CParse(AXml);
  } catch (const Exception& e) {
    return e.Message();
  }
  return "(kein Fehler)";
}

std::string U8(std::u16string_view s) { return Utf16ToUtf8(s); }

// Parses the text and canonicalises the whole document, or the subtree whose id is AApexId. Empty
// ids stand for "no apex" and "nothing excluded". An id that is not found also gives nullptr, so a
// mistyped apex in a test yields the whole document instead of an error.
std::string Canon(const std::string& AXml, TeiC14nMethod AMethod, const std::string& AApexId = "",
                  std::vector<std::u16string> APrefixes = {}, const std::string& AExcludeId = "") {
  auto doc = CParse(AXml);
  TCNode* apex = AApexId.empty() ? nullptr : CFindById(doc->Root, Utf8ToUtf16(AApexId));
  TCNode* excl = AExcludeId.empty() ? nullptr : CFindById(doc->Root, Utf8ToUtf16(AExcludeId));
  // CCanonBytes takes the excluded node before the apex, the reverse of this helper's parameters.
  // Both are raw pointers into the tree, so doc has to live until the bytes are made.
  return ToString(CCanonBytes(*doc, AMethod, excl, apex, APrefixes));
}

// Keys and self-made certificates from openssl: RSA and the three NIST curves.
class TSignKeys {
 public:
  // Makes the keys on the first call and shares them between the tests, since generating them runs
  // openssl many times. The result is nullptr when openssl is not installed, so tests ask for the
  // tool before they use the pointer.
  static TSignKeys* Get() {
    static std::unique_ptr<TSignKeys> s;
    // The constructor is private, which rules out make_unique; a plain new inside the class works.
    if (!s && HaveProgram("openssl")) s.reset(new TSignKeys());
    return s.get();
  }
  struct TKey {
    std::unique_ptr<TpdfCertificate> Cert;
    TpdfPrivateKey Key;
    // Holds the path of the certificate file, not its PEM text, because the command line tools
    // want a file name.
    std::string CertPem;
  };
  // An unknown name makes at() throw std::out_of_range. The valid names are the four listed in the
  // constructor: rsa, p256, p384 and p521.
  const TKey& Of(const std::string& AName) const { return FKeys.at(AName); }
  // Builds a signer whose certificate pointer refers into FKeys. It stays valid as long as the
  // shared object lives, because entries of a std::map keep their address and none is removed.
  TpdfSigner Signer(const std::string& AName) const {
    const TKey& k = Of(AName);
    TpdfSigner s;
    s.Certificate = k.Cert.get();
    // The callback captures its own copy of the key, so the signer can be copied and stored
    // without depending on this local variable.
    const TpdfPrivateKey key = k.Key;
    s.Sign = [key](TpdfHashAlg AAlg, const TBytes& ADigest) { return PdfSignWithKey(key, AAlg, ADigest); };
    return s;
  }
  // Gives the path of a file in the key directory. Tests use it to hand the private key itself to
  // openssl, for example "rsa.key".
  std::string File(const std::string& AName) const { return FDir.File(AName); }

 private:
  TSignKeys() {
    const std::vector<std::pair<std::string, std::vector<std::string>>> kinds = {
        {"rsa", {"-algorithm", "RSA", "-pkeyopt", "rsa_keygen_bits:2048"}},
        {"p256", {"-algorithm", "EC", "-pkeyopt", "ec_paramgen_curve:P-256"}},
        {"p384", {"-algorithm", "EC", "-pkeyopt", "ec_paramgen_curve:P-384"}},
        {"p521", {"-algorithm", "EC", "-pkeyopt", "ec_paramgen_curve:P-521"}},
    };
    for (const auto& [name, opts] : kinds) {
      // The arguments are put together in openssl's order: the command, the options of this kind
      // of key, then the output file.
      std::vector<std::string> gen{"genpkey"};
      gen.insert(gen.end(), opts.begin(), opts.end());
      gen.insert(gen.end(), {"-out", File(name + ".key")});
      Openssl(gen);
      // The subject and serial are chosen for the signature tests. The "&" in the organisation
      // must come out escaped in XML, and serial 0x0A must appear as decimal 10. The certificate
      // signs itself, so it can serve as its own trust anchor.
      Openssl({"req", "-x509", "-key", File(name + ".key"), "-subj",
               "/C=ES/O=Muster & Hijos/CN=Firma " + name, "-days", "30", "-set_serial", "0x0A", "-out",
               File(name + ".crt")});
      // Certificate and key are converted to DER because the two classes below are filled from DER
      // bytes, while the PEM files stay for the command line tools.
      Openssl({"x509", "-in", File(name + ".crt"), "-outform", "DER", "-out", File(name + ".der")});
      Openssl({"pkey", "-in", File(name + ".key"), "-outform", "DER", "-out", File(name + ".p8")});
      TKey k;
      k.Cert = std::make_unique<TpdfCertificate>(ReadBytes(File(name + ".der")));
      k.Key = TpdfPrivateKey::FromDer(ReadBytes(File(name + ".p8")));
      k.CertPem = File(name + ".crt");
      // TKey owns its certificate through a unique_ptr and cannot be copied, so it is moved into
      // the map.
      FKeys.emplace(name, std::move(k));
    }
  }
  // Must live as long as the keys: CertPem and File() hand out paths in this directory long after
  // the constructor has run.
  TTempDir FDir;
  std::map<std::string, TKey> FKeys;
};

// The sample behind most signing tests. It has a default and a prefixed namespace, an inherited
// xml:lang, a comment before the root, an escaped "&" and a numeric reference. The cbc:Signature
// element shares its local name with an XML signature but not the namespace, so it must not count
// as one. Line ends are LF, which the CRLF test relies on.
const char* kInvoice =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<!-- Rechnung -->\n"
    "<Invoice xmlns=\"urn:oasis:names:specification:ubl:schema:xsd:Invoice-2\" "
    "xmlns:cbc=\"urn:oasis:names:specification:ubl:schema:xsd:CommonBasicComponents-2\" xml:lang=\"de\">\n"
    "  <cbc:ID>R-2024-001</cbc:ID>\n"
    "  <cbc:Note>Müller &amp; Söhne &#x20AC; 100</cbc:Note>\n"
    "  <cbc:Signature>keine XML-Signatur</cbc:Signature>\n"
    "</Invoice>\n";


// This reader's rules for the shared XML decoder, over each kind of reference, well-formed and
// not ("!" marks an error message).
TEST(SignTree, ReferencesDecodeAsBefore) {
  // Decoding runs once: "&#38;lt;" gives "&lt;" and the new "&" is not read again. A name reaches
  // to the next semicolon, so "a & b; c" complains about "& b;". Surrogates are refused even as a
  // pair, as are zero and values above U+10FFFF such as &#x110000;. The value 65 written with nine
  // leading zeros is refused too. Names are case-sensitive and limited to XML's predefined ones,
  // hence the errors for &AMP; and &euro;.
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"a&amp;b&lt;&gt;&quot;&apos;", "a&b<>\"'"},
      {"&#65;&#x42;&#X43;&#x1F600;", "ABC\xF0\x9F\x98\x80"},
      {"&#xD83D;&#xDE00;", "!XML: ungültige Zeichenreferenz &#xD83D;"},
      {"&#0;", "!XML: ungültige Zeichenreferenz &#0;"},
      {"&#x110000;", "!XML: ungültige Zeichenreferenz &#x110000;"},
      {"&#999999999999;", "!XML: ungültige Zeichenreferenz &#999999999999;"},
      {"&#00000000065;", "!XML: ungültige Zeichenreferenz &#00000000065;"},
      {"AT&T", "!XML: Entität ohne Semikolon"},
      {"&unknown;", "!XML: unbekannte Entität &unknown;"},
      {"&nbsp;", "!XML: unbekannte Entität &nbsp;"},
      {"&AMP;", "!XML: unbekannte Entität &AMP;"},
      {"&euro;", "!XML: unbekannte Entität &euro;"},
      {"&#xG;", "!XML: ungültige Zeichenreferenz &#xG;"},
      {"&x &amp;", "!XML: unbekannte Entität &x &amp;"},
      {"&#38;lt;", "&lt;"},
      {"a & b; c", "!XML: unbekannte Entität & b;"},
      {"&#+65;", "!XML: ungültige Zeichenreferenz &#+65;"},
  };
  for (const auto& [in, want] : cases) {
    std::string got;
    try {
      got = U8(CDecodeEntities(Utf8ToUtf16(in)));
    } catch (const Exception& e) {
      got = "!" + e.Message();
    }
    EXPECT_EQ(got, want) << in;
  }
}

}  // namespace

// ---- Parser ----

TEST(SignTree, ParseErrorsAreVerbatimWithUtf16Positions) {
  // Positions count UTF-16 units from 1. In the case with the emoji, "<ä>" takes 1 to 3, "€" 4,
  // the emoji 5 and 6, and "</b" 7 to 9, so the error sits at 10, right after the wrong name.
  // Unclosed CDATA sections, comments and attribute values are reported where they open, a missing
  // end tag at the end of the text. Reference errors come from the decoder and carry no position.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"", "XML (Zeichen 1): kein Wurzelelement"},
      {"<a/><b/>", "XML (Zeichen 5): mehr als ein Wurzelelement"},
      {"x<a/>", "XML (Zeichen 1): Text außerhalb des Wurzelelements"},
      {"<a></b>", "XML (Zeichen 7): </a> erwartet"},
      // "ä" and "€" are one code unit each, the emoji two.
      {"<ä>€\xF0\x9F\x98\x80</b>", "XML (Zeichen 10): </ä> erwartet"},
      {"<a", "XML (Zeichen 3): Element nicht beendet"},
      {"<a b>", "XML (Zeichen 5): = erwartet"},
      {"<a b=c>", "XML (Zeichen 6): Anführungszeichen erwartet"},
      {"<a b='c>", "XML (Zeichen 6): Attributwert nicht beendet"},
      {"<a /x>", "XML (Zeichen 4): /> erwartet"},
      {"<a>text", "XML (Zeichen 8): </a> fehlt"},
      {"<a><![CDATA[x</a>", "XML (Zeichen 4): ]]> fehlt"},
      {"<a></a x>", "XML (Zeichen 8): > erwartet"},
      {"<?xml version='1.0'", "XML (Zeichen 1): Deklaration nicht beendet"},
      {"<?pi x", "XML (Zeichen 5): ?> fehlt"},
      {"<a><!-- x</a>", "XML (Zeichen 4): --> fehlt"},
      {"<>", "XML (Zeichen 2): Name erwartet"},
      {"<a>&foo;</a>", "XML: unbekannte Entität &foo;"},
      {"<a>&amp</a>", "XML: Entität ohne Semikolon"},
      {"<a>&#x110000;</a>", "XML: ungültige Zeichenreferenz &#x110000;"},
      {"<a>&#xD800;</a>", "XML: ungültige Zeichenreferenz &#xD800;"},
      {"<a>&#0;</a>", "XML: ungültige Zeichenreferenz &#0;"},
      {"<a b='&#x;'/>", "XML: ungültige Zeichenreferenz &#x;"},
      {"<a>&#12a;</a>", "XML: ungültige Zeichenreferenz &#12a;"},
  };
  for (const auto& [xml, message] : cases) EXPECT_EQ(ParseError(xml), message) << xml;
}

// One dense document covers what the canonical form and the signature lookup depend on: order,
// namespaces, white space, merged text and ids.
TEST(SignTree, TreeKeepsWhatCanonicalisationNeeds) {
  // The quoted ">" in the entity declaration checks that skipping the document type does not stop
  // at the first ">" it meets.
  const std::string xml =
      "\xEF\xBB\xBF<?xml version='1.0'?>\r\n<?xml-stylesheet href='a'?><!DOCTYPE r [<!ENTITY e '>'>]>"
      "<r xmlns='urn:d' xmlns:p='urn:p' p:x='1' y='a\r\nb&#9;c\td'>t1<![CDATA[<&>]]>&lt;t2<!--c-->t3"
      "<i xmlns=''><j ID='a' Id=''/><k p:Id='n'/></i></r>";
  auto doc = CParse(xml);
  // Just the stylesheet instruction and the root remain at the top: the byte order mark, the XML
  // declaration and the document type leave no node.
  ASSERT_EQ(doc->Top.size(), 2u);
  EXPECT_EQ(doc->Top[0]->Kind, ckPI);
  EXPECT_EQ(U8(doc->Top[0]->Local), "xml-stylesheet");
  EXPECT_EQ(U8(doc->Top[0]->Text), "href='a'");
  TCNode* r = doc->Root;
  // Namespace declarations are kept apart from ordinary attributes. The root carries four
  // attributes in the text, which become two declarations and two entries in Attrs, each list in
  // document order.
  ASSERT_EQ(r->NsDecl.size(), 2u);
  EXPECT_EQ(r->NsDecl[0], TCNsDecl(u"", u"urn:d"));
  EXPECT_EQ(r->NsDecl[1], TCNsDecl(u"p", u"urn:p"));
  ASSERT_EQ(r->Attrs.size(), 2u);
  EXPECT_EQ(U8(r->Attrs[0].Prefix), "p");
  EXPECT_EQ(U8(r->Attrs[0].Local), "x");
  // Line ends become LF, then attribute white space a blank; a tab reference stays a tab.
  EXPECT_EQ(U8(r->Attrs[1].Value), "a b\tc d");
  // The four children are text, comment, text and the element i. Text, CDATA and a decoded
  // reference next to each other merge into one node, while the comment splits the text around it.
  ASSERT_EQ(r->Children.size(), 4u);
  EXPECT_EQ(U8(r->Children[0]->Text), "t1<&><t2");
  EXPECT_EQ(r->Children[1]->Kind, ckComment);
  EXPECT_EQ(U8(r->Children[2]->Text), "t3");
  TCNode* i = r->Children[3].get();
  // xmlns='' on i takes away the default namespace that the root declares.
  EXPECT_EQ(U8(i->NamespaceUri()), "");
  EXPECT_EQ(U8(r->NamespaceUri()), "urn:d");
  // The xml prefix is bound without any declaration in the document.
  EXPECT_EQ(U8(i->NsUri(u"xml")), "http://www.w3.org/XML/1998/namespace");
  // The element is found through its ID attribute although its Id attribute is empty. The prefixed
  // p:Id on k does not count as an id, so looking for "n" finds nothing.
  EXPECT_EQ(CFindById(r, u"a"), i->Children[0].get());
  EXPECT_EQ(CFindById(r, u"n"), nullptr);
  // CFindElement looks below the children as well, whereas CFindChild stops at them: k is a
  // grandchild of the root, so the second search fails.
  EXPECT_EQ(CFindElement(r, u"", u"k"), i->Children[1].get());
  EXPECT_EQ(CFindChild(r, u"", u"k"), nullptr);
  EXPECT_EQ(U8(CTextOf(r)), "t1<&><t2t3");
}

// The parser replaces a bad byte and goes on. Signing is stricter and refuses such input, see
// RefusedInputs.
TEST(SignTree, InvalidUtf8BecomesReplacementCharacter) {
  auto doc = CParse("<a>x\xFFy</a>");
  EXPECT_EQ(CTextOf(doc->Root), u"x\uFFFDy");
}

TEST(SignTree, HostileInputIsBounded) {
  // Deep nesting fails at the limit instead of exhausting the stack.
  std::string deep;
  for (int i = 0; i < 100000; ++i) deep += "<a>";
  // Each "<a>" takes three units, so kCMaxDepth elements fill 3 * kCMaxDepth of them and the first
  // element too many starts one further on. The loop count has to stay above kCMaxDepth for this
  // to be reached.
  EXPECT_EQ(ParseError(deep), "XML (Zeichen " + std::to_string(3 * kCMaxDepth + 1) + "): zu tief verschachtelt");
  // The document type declaration is skipped, so its entities never expand.
  const std::string bomb =
      "<!DOCTYPE lolz [<!ENTITY lol \"lol\"><!ENTITY lol1 \"&lol;&lol;&lol;&lol;&lol;&lol;&lol;&lol;\">"
      "<!ENTITY lol2 \"&lol1;&lol1;&lol1;&lol1;&lol1;&lol1;&lol1;&lol1;\">]><lolz>&lol2;</lolz>";
  // Even the reference to a declared entity counts as unknown, because no declaration is read. The
  // error therefore comes before any expansion.
  EXPECT_EQ(ParseError(bomb), "XML: unbekannte Entität &lol2;");
  // Many references decode in one pass.
  std::string refs = "<a b='";
  // Both references stand for a single UTF-16 unit, "&" and "€", so the sizes checked below equal
  // the number of references, once in an attribute and once in text.
  for (int i = 0; i < 100000; ++i) refs += "&amp;";
  refs += "'>";
  for (int i = 0; i < 100000; ++i) refs += "&#x20AC;";
  refs += "</a>";
  auto many = CParse(refs);
  EXPECT_EQ(many->Root->Attrs[0].Value.size(), 100000u);
  EXPECT_EQ(CTextOf(many->Root).size(), 100000u);
  // A tree at the depth limit is freed without recursion.
  std::string ok;
  // Together with the failing case above this pins the boundary: exactly kCMaxDepth nested
  // elements still parse.
  for (int i = 0; i < kCMaxDepth; ++i) ok += "<a>";
  for (int i = 0; i < kCMaxDepth; ++i) ok += "</a>";
  EXPECT_NO_THROW(CParse(ok));
}

// ---- Canonicalisation ----

TEST(SignCanon, WholeDocumentsMatchXmllint) {
  ZEF_REQUIRE_TOOLS("xmllint");
  TTempDir dir;
  // The second document mixes top-level comments and instructions, attributes out of order,
  // redeclared and removed namespaces, and references to tab and line end characters. The third
  // repeats a namespace declaration that the canonical form must drop, and has CRLF and CDATA,
  // which turn into LF and plain text.
  const std::vector<std::string> docs = {
      kInvoice,
      "<?pi-before data?><!--vorher--><doc xmlns=\"http://a.example/\" xmlns:z=\"http://z.example/\" "
      "xmlns:b=\"http://b.example/\" b:c=\"3\" z:a=\"2\" a=\"1\" t=\"x&#9;y&#13;&#10;&lt;&quot;'\">"
      "<e1   /><e2 xmlns=\"\"><e3 xmlns=\"http://a.example/\" b:x=\"1\"/></e2>"
      "text &gt; &#13; ]]&gt;<?pi?><z:e4 xmlns:b=\"http://b2.example/\"/></doc><!--nachher--><?pi-after?>",
      "<r xml:lang=\"de\" xml:space=\"preserve\"><a:x xmlns:a=\"http://x.example/\"><a:y xmlns:a=\"http://x.example/\"/>"
      "</a:x>\r\n<![CDATA[ <cdata> ]]></r>",
  };
  for (size_t i = 0; i < docs.size(); ++i) {
    const std::string path = dir.File("d" + std::to_string(i) + ".xml");
    // xmllint reads the same bytes from a file that Canon gets as a string, so a difference can
    // come only from the canonicalisation.
    WriteText(path, docs[i]);
    // xmllint keeps comments with both flags, so they are paired with the variants that keep
    // comments.
    for (const auto& [flag, method] : {std::pair{"--c14n", ecInclusiveComments}, std::pair{"--exc-c14n", ecExclusiveComments}}) {
      const TRunResult r = RunProgram({"xmllint", flag, path});
      ASSERT_EQ(r.ExitCode, 0) << r.Output;
      EXPECT_EQ(Canon(docs[i], method), r.Output) << flag << " " << i;
    }
  }
}

TEST(SignCanon, SubtreesExclusionAndPrefixLists) {
  // The attributes of s are out of order on purpose, and the p namespace is declared on the root
  // but first used by p:u. That makes sorting and the place of a declaration visible in the
  // output.
  const std::string xml =
      "<!--c--><r xmlns=\"urn:d\" xmlns:p=\"urn:p\" xmlns:q=\"urn:q\" xml:lang=\"de\">"
      "<s Id=\"s\" b=\"2\" a=\"1\" q:c=\"3\"><t/><p:u/><!--k--></s><x Id=\"x\"/></r><?pi?>";
  // An empty Apex means the whole document and an empty Exclude means nothing left out, as in
  // Canon.
  struct TCase {
    TeiC14nMethod Method;
    std::string Apex, Exclude;
    std::vector<std::u16string> Prefixes;
    std::string Expected;
  };
  // Attributes sort by namespace URI, then local name, with those in no namespace first. On the
  // inclusive apex that gives Id, a, b, then xml:lang, whose URI starts with "http:", then q:c
  // with "urn:q". In the prefix list, the empty string names the default namespace, and listing p
  // moves its declaration from p:u up to s. Nodes outside the root are separated from it by a
  // single LF.
  const std::vector<TCase> cases = {
      // Inclusive: every namespace in scope and the inherited xml:lang on the apex.
      {ecInclusive, "s", "", {},
       "<s xmlns=\"urn:d\" xmlns:p=\"urn:p\" xmlns:q=\"urn:q\" Id=\"s\" a=\"1\" b=\"2\" xml:lang=\"de\" q:c=\"3\">"
       "<t></t><p:u></p:u></s>"},
      // Exclusive: only what is used, where it is first used; the prefix list adds p.
      {ecExclusive, "s", "", {},
       "<s xmlns=\"urn:d\" xmlns:q=\"urn:q\" Id=\"s\" a=\"1\" b=\"2\" q:c=\"3\"><t></t><p:u xmlns:p=\"urn:p\"></p:u></s>"},
      {ecExclusiveComments, "s", "", {u"p", u""},
       "<s xmlns=\"urn:d\" xmlns:p=\"urn:p\" xmlns:q=\"urn:q\" Id=\"s\" a=\"1\" b=\"2\" q:c=\"3\"><t></t><p:u></p:u>"
       "<!--k--></s>"},
      // The excluded element vanishes with its subtree; the apex itself excluded gives nothing.
      {ecInclusive, "", "s", {},
       "<r xmlns=\"urn:d\" xmlns:p=\"urn:p\" xmlns:q=\"urn:q\" xml:lang=\"de\"><x Id=\"x\"></x></r>\n<?pi?>"},
      {ecInclusiveComments, "", "x", {},
       "<!--c-->\n<r xmlns=\"urn:d\" xmlns:p=\"urn:p\" xmlns:q=\"urn:q\" xml:lang=\"de\"><s Id=\"s\" a=\"1\" b=\"2\" "
       "q:c=\"3\"><t></t><p:u></p:u><!--k--></s></r>\n<?pi?>"},
      {ecInclusive, "s", "s", {}, ""},
  };
  // The fields are passed in another order than they are declared: Canon wants the prefixes before
  // the excluded id.
  for (const auto& c : cases) EXPECT_EQ(Canon(xml, c.Method, c.Apex, c.Prefixes, c.Exclude), c.Expected) << c.Expected;
}

// Subtrees judged by lxml (its subtree form drops inherited xml:* attributes, so the
// fixture has none).
TEST(SignCanon, SubtreesMatchLxml) {
  ZEF_REQUIRE_PYTHON_MODULE("lxml");
  TTempDir dir;
  // The default namespace is removed on t, q is bound anew on u, and z is declared on v but not
  // used. Each chosen apex therefore sees a different set of namespaces in scope.
  const std::string xml =
      "<r xmlns=\"http://d.example/\" xmlns:p=\"http://p.example/\" xmlns:q=\"http://q.example/\">"
      "<s Id=\"s\" q:b=\"1\" a=\"2\"><!--k--><t xmlns=\"\"><p:u Id=\"u\" xmlns:q=\"http://q2.example/\" q:c=\"3\"/>"
      "<v Id=\"v\" xmlns:z=\"http://z.example/\"/></t></s></r>";
  WriteText(dir.File("s.xml"), xml);
  // The script takes the file, the id, "1" for exclusive, and the prefixes joined by commas. An
  // empty last argument becomes None, which means no prefix list.
  WriteText(dir.File("c14n.py"),
            "import sys\nfrom lxml import etree\n"
            "el = etree.parse(sys.argv[1]).xpath('//*[@Id=$i]', i=sys.argv[2])[0]\n"
            "pre = sys.argv[4].split(',') if sys.argv[4] else None\n"
            "sys.stdout.buffer.write(etree.tostring(el, method='c14n', exclusive=sys.argv[3] == '1', "
            "with_comments=True, inclusive_ns_prefixes=pre))\n");
  // With "#default,z,q" on v, the list brings out z, which is declared there but unused, and q,
  // which is inherited from the root and not affected by the new binding on the sibling u.
  const std::vector<std::tuple<std::string, bool, std::string>> cases = {
      {"s", false, ""}, {"s", true, ""}, {"u", false, ""}, {"u", true, ""},
      {"v", false, ""}, {"v", true, "#default,z,q"}, {"s", true, "#default,p"},
  };
  for (const auto& [id, exclusive, prefixes] : cases) {
    const TRunResult r =
        RunProgram({"/usr/bin/python3", dir.File("c14n.py"), dir.File("s.xml"), id, exclusive ? "1" : "0", prefixes});
    ASSERT_EQ(r.ExitCode, 0) << r.Output;
    std::vector<std::u16string> list;
    // Splits at commas. For "#default,z,q" the commas are at 8 and 10, so i runs through 0, 9 and
    // 11 and ends at 13, beyond the length of 12. An empty string gives an empty list.
    for (size_t i = 0; i < prefixes.size();) {
      size_t e = prefixes.find(',', i);
      if (e == std::string::npos) e = prefixes.size();
      const std::string piece = prefixes.substr(i, e - i);
      // "#default" is the notation of the standard and of lxml; CCanonBytes expects the empty
      // string for the default namespace.
      list.push_back(piece == "#default" ? u"" : Utf8ToUtf16(piece));
      i = e + 1;
    }
    EXPECT_EQ(Canon(xml, exclusive ? ecExclusiveComments : ecInclusiveComments, id, list), r.Output)
        << id << " " << exclusive << " " << prefixes;
  }
}

// A method is recognised by its exact URI, including the case of "#WithComments". Canonical XML
// 1.1 is refused.
TEST(SignCanon, MethodsAndPrefixLists) {
  TeiC14nMethod m;
  EXPECT_TRUE(CMethodOfUri(u"http://www.w3.org/TR/2001/REC-xml-c14n-20010315#WithComments", m));
  EXPECT_EQ(m, ecInclusiveComments);
  EXPECT_TRUE(CMethodOfUri(u"http://www.w3.org/2001/10/xml-exc-c14n#", m));
  EXPECT_EQ(m, ecExclusive);
  EXPECT_FALSE(CMethodOfUri(u"http://www.w3.org/2006/12/xml-c14n11", m));
  EXPECT_FALSE(CMethodOfUri(u"http://www.w3.org/TR/2001/REC-xml-c14n-20010315#withcomments", m));
  // Two blanks in a row give no empty entry, and "#default" becomes the empty string. The &#9;
  // survives attribute normalisation as a real tab, which does not separate entries, so "ds\tx"
  // stays one.
  auto doc = CParse("<t><ec:InclusiveNamespaces xmlns:ec='urn:x' PrefixList='#default  ds&#9;x'/></t>");
  const std::vector<std::u16string> expected{u"", u"ds\tx"};
  EXPECT_EQ(CPrefixList(doc->Root), expected);
}

// ---- Encoding helpers ----

TEST(SignHelpers, SerialsBase64AndEcdsaForms) {
  EXPECT_EQ(EiHexToDecimal("0A"), "10");
  EXPECT_EQ(EiHexToDecimal(""), "0");
  EXPECT_EQ(EiHexToDecimal("00"), "0");
  // The number needs 65 bits, so the conversion cannot go through a 64-bit integer. Serial numbers
  // of certificates are often longer still.
  EXPECT_EQ(EiHexToDecimal("0123456789ABCDEF01"), "20988295479420645121");
  EXPECT_EQ(EiBase64(ToBytes("any carnal pleas")), "YW55IGNhcm5hbCBwbGVhcw==");
  // Line ends, blanks and tabs inside the base64 text are skipped, as signatures from elsewhere
  // may be wrapped or indented.
  EXPECT_EQ(ToString(EiUnbase64("YW55IGNh\r\ncm5h bCBw\tbGVhcw==")), "any carnal pleas");
  EXPECT_EQ(CXmlEscape("a&b<c>\"d'"), "a&amp;b&lt;c&gt;&quot;d'");
  // r of 31 bytes (no leading zero in DER) is padded to the width; s with a sign byte is trimmed.
  TBytes r(31, 0x11), signedS(33, 0x99);
  signedS[0] = 0;
  const TBytes der = DerTlv(0x30, DerConcat({DerTlv(0x02, r), DerTlv(0x02, signedS)}));
  // The raw form is r and s side by side, each filled to 32 bytes. r therefore starts with a
  // padding zero at index 0 and s begins at index 32 without its sign byte. The way back must drop
  // the one and restore the other to give identical DER.
  const TBytes raw = EiEcdsaDerToRaw(der, 32);
  ASSERT_EQ(raw.size(), 64u);
  EXPECT_EQ(raw[0], 0);
  EXPECT_EQ(raw[32], 0x99);
  EXPECT_EQ(EiEcdsaRawToDer(raw), der);
  // 521 bits do not fill whole bytes and are rounded up to 66.
  EXPECT_EQ(EiCurveBytes(ecP521), 66);
  EXPECT_EQ(EiCurveBytes(ecBp512), 64);
}

// ---- Signing and checking ----

TEST(SignXades, SignedInvoicesVerifyForEveryKeyAndPreset) {
  ZEF_REQUIRE_TOOLS("openssl");
  TSignKeys* keys = TSignKeys::Get();
  // Expected lengths of the decoded signature value. RSA gives the key size, 2048 / 8 = 256. ECDSA
  // gives r and s together: 2 * 32, 2 * 48 and 2 * 66. A DER value would have another length and
  // fail here.
  const std::map<std::string, size_t> rawSizes = {{"rsa", 256}, {"p256", 64}, {"p384", 96}, {"p521", 132}};
  for (const auto& [name, size] : rawSizes) {
    for (bool facturae : {false, true}) {
      TeiXadesOptions o = facturae ? TeiXadesOptions::Facturae() : TeiXadesOptions::Bes();
      // The time is a count of days with the time of day as the fraction: 0.37847222 * 86400 is
      // 32700 seconds, which is 09:05. A fixed value makes the text below predictable.
      o.SigningTime = 45352.37847222222;  // 2024-03-01T09:05:00Z
      const TBytes signedDoc = EiSignXml(ToBytes(kInvoice), keys->Signer(name), o);
      const std::string text = ToString(signedDoc);
      const size_t s0 = text.find("<ds:Signature "), s1 = text.find("</ds:Signature>");
      ASSERT_LT(s0, s1);
      // Covers the base64 values too, so they must not be wrapped either. White space added to the
      // signature would become part of the canonical forms and hence of the digests.
      EXPECT_EQ(text.substr(s0, s1 - s0).find_first_of("\r\n\t"), std::string::npos) << "no white space between elements";
      EXPECT_NE(text.find("<xades:SigningTime>2024-03-01T09:05:00Z</xades:SigningTime>"), std::string::npos);
      // The issuer is written in the reverse of the order given to openssl, so CN comes first and
      // C last. The serial 0x0A appears as 10.
      EXPECT_NE(text.find("<ds:X509IssuerName>CN=Firma " + name + ", O=Muster &amp; Hijos, C=ES</ds:X509IssuerName>"
                          "<ds:X509SerialNumber>10</ds:X509SerialNumber>"),
                std::string::npos);
      // The policy text belongs to the Facturae preset alone, so this holds in both directions.
      EXPECT_EQ(text.find("Política") != std::string::npos, facturae);
      const TeiSignatureCheck c = EiVerifyXmlSignature(signedDoc);
      EXPECT_TRUE(c.Found);
      EXPECT_TRUE(c.Valid) << name;
      EXPECT_EQ(c.Signer, "Firma " + name);
      EXPECT_EQ(c.SigningTime, "2024-03-01T09:05:00Z");
      EXPECT_EQ(c.PolicyId, facturae ? kFacturaePolicyId : "");
      EXPECT_EQ(c.Messages, std::vector<std::string>{"Signatur gültig (Dokument unverändert)."});
      // No list of trusted certificates was passed, so trust stays open although the signature is
      // valid.
      EXPECT_EQ(c.Trust, tsNotChecked);
      auto doc = CParse(text);
      const TBytes value =
          EiUnbase64(U8(CTextOf(CFindElement(doc->Root, u"http://www.w3.org/2000/09/xmldsig#", u"SignatureValue"))));
      EXPECT_EQ(value.size(), size) << name;
    }
  }
}

// xmlsec1 checks our signatures on its own: the three references and the value.
TEST(SignXades, XmlsecVerifiesOurSignatures) {
  ZEF_REQUIRE_TOOLS("xmlsec1", "openssl");
  const TSignKeys* keys = TSignKeys::Get();
  TTempDir dir;
  for (const std::string name : {"rsa", "p256"}) {
    const TBytes signedDoc = EiSignXml(ToBytes(kInvoice), keys->Signer(name), TeiXadesOptions::Facturae());
    const std::string path = dir.File(name + ".xml");
    WriteText(path, ToString(signedDoc));
    // Without a DTD, xmlsec1 does not know which attributes are ids and could not resolve the
    // "#..." references. The options name them for SignedProperties and KeyInfo. The certificate
    // is self-signed and so acts as its own trusted root.
    const std::vector<std::string> verify = {"xmlsec1", "--verify", "--trusted-pem", keys->Of(name).CertPem,
                                             "--id-attr:Id", "SignedProperties", "--id-attr:Id", "KeyInfo", path};
    const TRunResult ok = RunProgram(verify);
    EXPECT_EQ(ok.ExitCode, 0) << name << ": " << ok.Output;
    // One digit changes, and the same command runs on the same path. As it succeeded before, the
    // failure can only come from the changed content.
    std::string tampered = ToString(signedDoc);
    tampered.replace(tampered.find("R-2024-001"), 10, "R-2024-002");
    WriteText(path, tampered);
    EXPECT_NE(RunProgram(verify).ExitCode, 0) << name;
  }
}

TEST(SignXades, ElementOrderOfTheFacturaeSignature) {
  ZEF_REQUIRE_TOOLS("openssl");
  const std::string text = ToString(EiSignXml(ToBytes("<r>x</r>"), TSignKeys::Get()->Signer("rsa"), TeiXadesOptions::Facturae()));
  // The last piece shows that the signature goes in as the last child of the root, right before
  // its end tag.
  std::vector<std::string> order = {"<ds:SignedInfo", "<ds:CanonicalizationMethod", "<ds:SignatureMethod",
                                    "<ds:Reference Id=", "<ds:Transforms>", "<ds:Reference Type=\"http://uri.etsi.org/01903#SignedProperties\"",
                                    "<ds:Reference URI=\"#KeyInfo-", "<ds:SignatureValue", "<ds:KeyInfo",
                                    "<xades:QualifyingProperties", "<xades:SigningTime>", "<xades:SigningCertificate>",
                                    "<xades:SignaturePolicyIdentifier>", "<xades:ClaimedRole>emisor<",
                                    "<xades:Description>Factura electrónica<", "<xades:MimeType>text/xml<",
                                    "<xades:Encoding>UTF-8<", "</ds:Signature></r>"};
  // Each search starts at the previous match, so a piece that occurs only earlier in the text is
  // reported as missing.
  size_t at = 0;
  for (const auto& piece : order) {
    const size_t next = text.find(piece, at);
    ASSERT_NE(next, std::string::npos) << piece;
    at = next;
  }
}

TEST(SignXades, LineEndsAndByteOrderMark) {
  ZEF_REQUIRE_TOOLS("openssl");
  const TpdfSigner signer = TSignKeys::Get()->Signer("p256");
  std::string crlf;
  for (char c : std::string(kInvoice)) {
    // The sample has plain LF ends, so every line gets exactly one CR.
    if (c == '\n') crlf += '\r';
    crlf += c;
  }
  const std::string text = ToString(EiSignXml(ToBytes("\xEF\xBB\xBF" + crlf), signer, TeiXadesOptions::Bes()));
  // The byte order mark is gone from the result while the CRLF ends are still there. Only the
  // digest is computed over normalised line ends, as the next checks show.
  EXPECT_EQ(text.compare(0, 5, "<?xml"), 0);
  EXPECT_NE(text.find("</cbc:Note>\r\n"), std::string::npos);
  EXPECT_TRUE(EiVerifyXmlSignature(ToBytes(text)).Valid);
  // The document digest is that of the LF version.
  auto digestOf = [](const std::string& t) {
    auto doc = CParse(t);
    return CTextOf(CFindElement(doc->Root, u"http://www.w3.org/2000/09/xmldsig#", u"DigestValue"));
  };
  // Just the document digest is compared. It leaves the signature out, so the differing signing
  // times and ids of the two runs do not matter.
  EXPECT_EQ(digestOf(text), digestOf(ToString(EiSignXml(ToBytes(kInvoice), signer, TeiXadesOptions::Bes()))));
}

TEST(SignXades, RefusedInputs) {
  ZEF_REQUIRE_TOOLS("openssl");
  const TpdfSigner signer = TSignKeys::Get()->Signer("rsa");
  // Returns the refusal's message, or a marker if signing went through, so both outcomes can be
  // compared as text.
  auto error = [&](const std::string& doc, const TpdfSigner& s) {
    try {
      EiSignXml(ToBytes(doc), s, TeiXadesOptions::Bes());
    } catch (const Exception& e) {
      return e.Message();
    }
    return std::string("(signiert)");
  };
  // "<r/>" would be refused on its own account as well, see below, so this also fixes that the
  // certificate is checked first.
  EXPECT_EQ(error("<r/>", TpdfSigner()), "Kein Zertifikat zum Signieren.");
  TpdfSigner keyless = signer;
  keyless.Sign = nullptr;
  EXPECT_EQ(error("<r></r>", keyless), "Kein privater Schlüssel.");
  EXPECT_EQ(error("<r><ds:Signature xmlns:ds=\"http://www.w3.org/2000/09/xmldsig#\"/></r>", signer),
            "Das Dokument ist bereits signiert.");
  // The signature is inserted before the root's end tag. A root that closes itself has none, and
  // in the next case a comment after the root holds something that looks like an end tag. Both are
  // refused instead of being changed in the wrong place.
  EXPECT_EQ(error("<r/>", signer), "Wurzelelement nicht gefunden.");
  EXPECT_EQ(error("<r></r><!-- </x> -->", signer), "Wurzelelement nicht gefunden.");
  // The byte is "ä" in Latin-1 and no valid UTF-8. The next case has nothing but ASCII bytes, yet
  // is refused because of the encoding it declares; the case of the name does not matter, as the
  // last check shows.
  EXPECT_EQ(error("<r>\xE4</r>", signer), "Nur UTF-8-kodierte Rechnungen können signiert werden.");
  EXPECT_EQ(error("<?xml version='1.0' encoding='ISO-8859-1'?><r></r>", signer),
            "Nur UTF-8-kodierte Rechnungen können signiert werden.");
  const std::string parse = error("<r><a></r>", signer);
  // Only the start and the end of the message are compared, which leaves the position open.
  EXPECT_EQ(parse.rfind("XML (Zeichen ", 0), 0u) << parse;
  EXPECT_NE(parse.find("</a> erwartet"), std::string::npos) << parse;
  EXPECT_EQ(error("<?xml version='1.0' encoding='utf-8'?><r></r>", signer), "(signiert)");
}

TEST(SignVerify, MessagesForBrokenAndTamperedSignatures) {
  ZEF_REQUIRE_TOOLS("openssl");
  const std::string good =
      ToString(EiSignXml(ToBytes(kInvoice), TSignKeys::Get()->Signer("rsa"), TeiXadesOptions::Bes()));
  // Works on a copy and changes the first match, so each case starts from the same valid
  // signature. If the text is missing, the expectation fails and replace() then throws.
  auto replace = [&](std::string from, std::string to) {
    std::string t = good;
    const size_t at = t.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    return t.replace(at, from.size(), to);
  };
  auto check = [](const std::string& t) { return EiVerifyXmlSignature(ToBytes(t)).Messages; };
  using V = std::vector<std::string>;
  EXPECT_EQ(check("<r/>"), V{"Keine XML-Signatur gefunden."});
  EXPECT_EQ(check("kein XML"), V{"XML (Zeichen 1): Text außerhalb des Wurzelelements"});
  // One message is enough: the digest no longer fits, but SignedInfo is unchanged and its
  // signature value still holds.
  EXPECT_EQ(check(replace("R-2024-001", "R-2024-002")), V{"Prüfwert stimmt nicht: Referenz (Dokument)"});
  // The message ends with an id made during signing, so just its beginning is compared; rfind with
  // position 0 is a "starts with".
  EXPECT_EQ(check(replace("URI=\"#KeyInfo-", "URI=\"#Nirgends-")).at(0).rfind("Referenz nicht gefunden: #Nirgends-", 0),
            0u);
  EXPECT_EQ(check(replace("URI=\"#KeyInfo-", "URI=\"datei.xml#")).at(0).rfind("Externe Referenz nicht unterstützt: datei.xml#", 0),
            0u);
  // One edit has three effects: the transform is unknown, the signature is no longer taken out of
  // the document before hashing, and SignedInfo itself differs from what was signed.
  EXPECT_EQ(check(replace("enveloped-signature", "xpath")),
            (V{"Transformation nicht unterstützt: http://www.w3.org/2000/09/xmldsig#xpath",
               "Prüfwert stimmt nicht: Referenz (Dokument)", "Signaturwert ungültig."}));
  // A reference with an unknown hash method does not count as covering the document, which leads
  // to the second message. The edit lies inside SignedInfo, so the signature value fails too.
  EXPECT_EQ(check(replace("<ds:DigestMethod Algorithm=\"http://www.w3.org/2001/04/xmlenc#sha256\"></ds:DigestMethod>",
                          "<ds:DigestMethod Algorithm=\"urn:md5\"></ds:DigestMethod>")),
            (V{"Hashverfahren nicht unterstützt (Referenz ).", "Keine Referenz auf das Dokument.",
               "Signaturwert ungültig."}));
  EXPECT_EQ(check(replace("REC-xml-c14n-20010315\"", "REC-xml-c14n-20010316\"")).at(0),
            "SignedInfo unvollständig oder Kanonisierung nicht unterstützt.");
  // Changing the signature value leaves every reference intact.
  const size_t v = good.find("SignatureValue-");
  std::string badValue = good;
  badValue[good.find('>', v) + 5] ^= 1;
  EXPECT_EQ(check(badValue).back(), "Signaturwert ungültig.");
  // Without KeyInfo nothing can be checked, even when the references match.
  const size_t k0 = good.find("<ds:KeyInfo"), k1 = good.find("</ds:KeyInfo>") + 13;
  std::string noKey = good;
  noKey.erase(k0, k1 - k0);
  const TeiSignatureCheck nk = EiVerifyXmlSignature(ToBytes(noKey));
  EXPECT_FALSE(nk.Valid);
  // The signature also refers to KeyInfo by id and has lost that target, so other messages may
  // come first and only the last is compared.
  EXPECT_EQ(nk.Messages.back(), "Kein Zertifikat in KeyInfo.");
}

TEST(SignVerify, ADocumentReferenceIsRequired) {
  ZEF_REQUIRE_TOOLS("openssl");
  const TSignKeys* keys = TSignKeys::Get();
  // A signature over its KeyInfo only: every digest and the value are right, yet nothing
  // covers the invoice.
  const std::string certB64 = EiBase64(keys->Of("p256").Cert->Raw());
  const std::string keyInfo = "<ds:KeyInfo Id=\"K\"><ds:X509Data><ds:X509Certificate>" + certB64 +
                              "</ds:X509Certificate></ds:X509Data></ds:KeyInfo>";
  // DIGEST and VALUE are filled in below, in that order: the value signs SignedInfo, which already
  // has to contain the final digest.
  std::string doc = "<r><ds:Signature xmlns:ds=\"http://www.w3.org/2000/09/xmldsig#\"><ds:SignedInfo>"
                    "<ds:CanonicalizationMethod Algorithm=\"http://www.w3.org/TR/2001/REC-xml-c14n-20010315\"/>"
                    "<ds:SignatureMethod Algorithm=\"http://www.w3.org/2001/04/xmldsig-more#ecdsa-sha256\"/>"
                    "<ds:Reference URI=\"#K\"><ds:DigestMethod Algorithm=\"http://www.w3.org/2001/04/xmlenc#sha256\"/>"
                    "<ds:DigestValue>DIGEST</ds:DigestValue></ds:Reference></ds:SignedInfo>"
                    "<ds:SignatureValue>VALUE</ds:SignatureValue>" + keyInfo + "</ds:Signature></r>";
  auto fill = [&](const std::string& what, const std::string& by) { doc.replace(doc.find(what), what.size(), by); };
  {
    auto t = CParse(doc);
    // The reference lists no transforms, so inclusive canonicalisation without comments applies.
    // KeyInfo is the apex and takes over xmlns:ds from the Signature element around it.
    fill("DIGEST", EiBase64(PdfHash(haSha256, CCanonBytes(*t, ecInclusive, nullptr, CFindById(t->Root, u"K"), {}))));
  }
  // Parsed again because the text now holds the digest; the tree from the block above still had
  // the placeholder.
  auto t = CParse(doc);
  const TBytes info = CCanonBytes(*t, ecInclusive, nullptr, CFindElement(t->Root, u"http://www.w3.org/2000/09/xmldsig#", u"SignedInfo"), {});
  // The signer returns an ECDSA signature in DER, whereas XML signatures want r and s at fixed
  // width, 32 bytes each for P-256.
  fill("VALUE", EiBase64(EiEcdsaDerToRaw(keys->Signer("p256").Sign(haSha256, PdfHash(haSha256, info)), 32)));
  const TeiSignatureCheck c = EiVerifyXmlSignature(ToBytes(doc));
  EXPECT_FALSE(c.Valid);
  EXPECT_EQ(c.Messages, std::vector<std::string>{"Keine Referenz auf das Dokument."});
}

// Signatures made outside: lxml computes the exclusive canonical forms (with a prefix list)
// and the SHA-1 document digest, openssl signs the signed info with SHA-512 or SHA-256.
TEST(SignVerify, AcceptsSignaturesMadeByOtherTools) {
  ZEF_REQUIRE_TOOLS("openssl");
  ZEF_REQUIRE_PYTHON_MODULE("lxml");
  const TSignKeys* keys = TSignKeys::Get();
  TTempDir dir;
  // The script hashes the document without its signature, puts the digest in, then parses the
  // result again to canonicalise SignedInfo with the digest inside. lxml removes the text after an
  // element together with it, so the template has none after the signature. The prefix list must
  // match the PrefixList in the template.
  WriteText(dir.File("make.py"),
            "import sys, hashlib, base64\nfrom lxml import etree\n"
            "DS = 'http://www.w3.org/2000/09/xmldsig#'\n"
            "text = open(sys.argv[1], 'rb').read()\n"
            "doc = etree.fromstring(text)\n"
            "sig = doc.find('{%s}Signature' % DS)\n"
            "doc.remove(sig)\n"
            "d = base64.b64encode(hashlib.sha1(etree.tostring(doc, method='c14n', exclusive=True, "
            "with_comments=False)).digest())\n"
            "text = text.replace(b'DIGEST', d)\n"
            "open(sys.argv[2], 'wb').write(text)\n"
            "si = etree.fromstring(text).find('.//{%s}SignedInfo' % DS)\n"
            "open(sys.argv[3], 'wb').write(etree.tostring(si, method='c14n', exclusive=True, with_comments=False, "
            "inclusive_ns_prefixes=['ds']))\n");
  const std::string exc = "http://www.w3.org/2001/10/xml-exc-c14n#";
  // The openssl option has to name the same hash as the method. The second case pairs P-384 with
  // SHA-256, so the width of the signature follows the curve and not the hash.
  for (const auto& [name, method, dgst] :
       {std::tuple<std::string, std::string, std::string>{"rsa", "rsa-sha512", "-sha512"},
        std::tuple<std::string, std::string, std::string>{"p384", "ecdsa-sha256", "-sha256"}}) {
    // The unused namespace x and the comment are there to be dropped by the exclusive form without
    // comments. If either side kept them, the digests would differ.
    const std::string tmpl =
        "<inv:Invoice xmlns:inv=\"http://inv.example/\" xmlns:x=\"http://unused.example/\"><inv:ID>1</inv:ID>"
        "<!-- Kommentar --><ds:Signature xmlns:ds=\"http://www.w3.org/2000/09/xmldsig#\"><ds:SignedInfo>"
        "<ds:CanonicalizationMethod Algorithm=\"" + exc + "\"><ec:InclusiveNamespaces xmlns:ec=\"" + exc +
        "\" PrefixList=\"ds\"/></ds:CanonicalizationMethod>"
        "<ds:SignatureMethod Algorithm=\"http://www.w3.org/2001/04/xmldsig-more#" + method + "\"/>"
        "<ds:Reference URI=\"\"><ds:Transforms><ds:Transform Algorithm=\"http://www.w3.org/2000/09/xmldsig#enveloped-signature\"/>"
        "<ds:Transform Algorithm=\"" + exc + "\"/></ds:Transforms>"
        "<ds:DigestMethod Algorithm=\"http://www.w3.org/2000/09/xmldsig#sha1\"/><ds:DigestValue>DIGEST</ds:DigestValue>"
        "</ds:Reference></ds:SignedInfo><ds:SignatureValue>VALUE</ds:SignatureValue><ds:KeyInfo><ds:X509Data>"
        "<ds:X509Certificate>" + EiBase64(keys->Of(name).Cert->Raw()) +
        "</ds:X509Certificate></ds:X509Data></ds:KeyInfo></ds:Signature></inv:Invoice>";
    WriteText(dir.File("t.xml"), tmpl);
    const TRunResult made = RunProgram({"/usr/bin/python3", dir.File("make.py"), dir.File("t.xml"),
                                        dir.File("d.xml"), dir.File("si.bin")});
    ASSERT_EQ(made.ExitCode, 0) << made.Output;
    // openssl hashes the canonical SignedInfo itself and signs it. For the EC key the result is
    // DER and is converted below, with 48 bytes for each half on P-384.
    Openssl({"dgst", dgst, "-sign", keys->File(name + ".key"), "-out", dir.File("sig.bin"), dir.File("si.bin")});
    TBytes value = ReadBytes(dir.File("sig.bin"));
    if (name != "rsa") value = EiEcdsaDerToRaw(value, EiCurveBytes(keys->Of(name).Cert->PublicKey().Curve));
    // d.xml already has its digest but still the VALUE placeholder, so it can be read again below
    // for the DER variant.
    std::string doc = ReadText(dir.File("d.xml"));
    doc.replace(doc.find("VALUE"), 5, EiBase64(value));
    const TeiSignatureCheck c = EiVerifyXmlSignature(ToBytes(doc));
    EXPECT_EQ(c.Messages, std::vector<std::string>{"Signatur gültig (Dokument unverändert)."}) << name;
    // The DER form of an ECDSA value is no XML signature value.
    if (name != "rsa") {
      std::string der = ReadText(dir.File("d.xml"));
      der.replace(der.find("VALUE"), 5, EiBase64(ReadBytes(dir.File("sig.bin"))));
      EXPECT_EQ(EiVerifyXmlSignature(ToBytes(der)).Messages, std::vector<std::string>{"Signaturwert ungültig."});
    }
    // Both strings are 10 characters long. SignedInfo stays untouched, so the document digest is
    // the single complaint.
    doc.replace(doc.find("<inv:ID>1<"), 10, "<inv:ID>2<");
    EXPECT_EQ(EiVerifyXmlSignature(ToBytes(doc)).Messages,
              std::vector<std::string>{"Prüfwert stimmt nicht: Referenz (Dokument)"});
  }
}

TEST(SignVerify, TrustIsJudgedApartFromIntegrity) {
  ZEF_REQUIRE_TOOLS("openssl");
  const TSignKeys* keys = TSignKeys::Get();
  const TBytes doc = EiSignXml(ToBytes(kInvoice), keys->Signer("p384"), TeiXadesOptions::Bes());
  TpdfCertificateList trusted;
  // The list gets a clone because the original stays owned by the shared keys and is used by other
  // tests.
  trusted.AddUnique(keys->Of("p384").Cert->Clone());
  const TeiSignatureCheck yes = EiVerifyXmlSignature(doc, &trusted);
  EXPECT_TRUE(yes.Valid);
  EXPECT_EQ(yes.Trust, tsTrusted) << yes.TrustProblem;
  TpdfCertificateList other;
  other.AddUnique(keys->Of("rsa").Cert->Clone());
  const TeiSignatureCheck no = EiVerifyXmlSignature(doc, &other);
  // The same document with a foreign list is still intact. Only the trust result changes, and it
  // comes with a reason.
  EXPECT_TRUE(no.Valid);
  EXPECT_EQ(no.Trust, tsUntrusted);
  EXPECT_FALSE(no.TrustProblem.empty());
}

TEST(SignVerify, ManyReferencesEndTheCheckEarly) {
  std::string doc = "<r><ds:Signature xmlns:ds=\"http://www.w3.org/2000/09/xmldsig#\"><ds:SignedInfo>"
                    "<ds:CanonicalizationMethod Algorithm=\"http://www.w3.org/TR/2001/REC-xml-c14n-20010315\"/>"
                    "<ds:SignatureMethod Algorithm=\"x\"/>";
  // An empty URI means the whole document, so working through all references would canonicalise
  // 100000 elements 100000 times. The check has to stop by count before that.
  for (int i = 0; i < 100000; ++i) doc += "<ds:Reference URI=\"\"/>";
  doc += "</ds:SignedInfo></ds:Signature></r>";
  const double start = CpuSeconds();
  const TeiSignatureCheck c = EiVerifyXmlSignature(ToBytes(doc));
  EXPECT_TRUE(NoHang(start));
  // The signature method is unknown and value and certificate are missing, yet the limit is the
  // only message: it ends the check before the rest is looked at.
  EXPECT_EQ(c.Messages, std::vector<std::string>{"Zu viele Referenzen."});
}

// ---- CMS containers ----

TEST(SignP7m, ContainersRoundTripThroughOpenssl) {
  ZEF_REQUIRE_TOOLS("openssl");
  const TSignKeys* keys = TSignKeys::Get();
  TTempDir dir;
  // The byte order mark and the CRLF ends must come back byte for byte. Unlike the XML signature,
  // the container signs the bytes as they are.
  const std::string content = "\xEF\xBB\xBF<r>\r\nZeile</r>\r\n";
  for (const std::string name : {"rsa", "p256"}) {
    const TBytes p7m = EiSignP7m(ToBytes(content), keys->Signer(name));
    EXPECT_EQ(ToString(EiUnwrapP7m(p7m)), content);
    WriteBytes(dir.File(name + ".p7m"), p7m);
    // -binary keeps openssl from converting line ends, which would spoil the comparison below.
    Openssl({"cms", "-verify", "-inform", "DER", "-binary", "-in", dir.File(name + ".p7m"), "-CAfile",
             keys->Of(name).CertPem, "-out", dir.File(name + ".out")});
    EXPECT_EQ(ToString(ReadBytes(dir.File(name + ".out"))), content);
    if (name == "p256") {
      // The ECDSA signature inside is DER, as CMS wants it.
      const std::string parsed = Openssl({"asn1parse", "-inform", "DER", "-in", dir.File(name + ".p7m")});
      EXPECT_NE(parsed.find("ecdsa-with-SHA256"), std::string::npos);
    }
  }
  // openssl's containers: DER, PEM body with line breaks, and a detached one.
  WriteText(dir.File("in.xml"), content);
  const std::string key = keys->File("rsa.key"), crt = keys->Of("rsa").CertPem;
  // -nodetach puts the content into the container; without it openssl makes a detached signature,
  // as the case further down does.
  Openssl({"cms", "-sign", "-nodetach", "-binary", "-in", dir.File("in.xml"), "-signer", crt, "-inkey", key,
           "-outform", "DER", "-out", dir.File("o.der")});
  EXPECT_EQ(ToString(EiUnwrapP7m(ReadBytes(dir.File("o.der")))), content);
  Openssl({"cms", "-sign", "-nodetach", "-binary", "-in", dir.File("in.xml"), "-signer", crt, "-inkey", key,
           "-outform", "PEM", "-out", dir.File("o.pem")});
  // Cuts off the BEGIN line and everything from the END line on. What remains is base64 with line
  // breaks, which EiUnwrapP7m has to accept as well as DER.
  std::string pem = ReadText(dir.File("o.pem"));
  pem = pem.substr(pem.find('\n') + 1);
  pem = pem.substr(0, pem.find("-----END"));
  EXPECT_EQ(ToString(EiUnwrapP7m(ToBytes(pem))), content);
  Openssl({"cms", "-sign", "-binary", "-in", dir.File("in.xml"), "-signer", crt, "-inkey", key, "-outform", "DER",
           "-out", dir.File("d.der")});
  // A detached container is well formed but carries no content, so the result is empty and no
  // exception is thrown. Empty input, by contrast, is an error.
  EXPECT_TRUE(EiUnwrapP7m(ReadBytes(dir.File("d.der"))).empty());
  EXPECT_THROW(EiUnwrapP7m(TBytes()), Exception);
  EXPECT_THROW(EiSignP7m(ToBytes(content), TpdfSigner()), Exception);
}
