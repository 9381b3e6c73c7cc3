// Form submission: form and submitter, overrides, validation, the entry list, the three
// encodings and implicit submission; urlencoded bodies against node's URLSearchParams and
// multipart bodies parsed back by Python's email package.
#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <string>

#include "htmlviewer/forms/uHtmlViewerForms.h"
#include "tests/common/TestSupport.h"
#include "tests/htmlviewer/HtmlFormTestSupport.h"

namespace uHtmlViewerFormSubmission_test {

using zef::test::html::TFormFixture;
using zef::test::html::U;
using zef::test::html::U8;

// Copies byte for byte without decoding, so zero bytes and bytes that are not UTF-8 stay in the
// string and file contents can be compared exactly.
std::string Text(const TBytes& ABytes) { return std::string(ABytes.begin(), ABytes.end()); }

// The body with its boundary written as "B".
std::string WithoutBoundary(const THtmlViewerFormSubmission& s) {
  // Works only for a multipart submission. The 9 is the length of "boundary="; if that text were
  // missing, npos + 9 would wrap round to 8 and the cut would start in the middle of some other
  // type.
  const std::string type = U8(s.ContentType);
  const std::string boundary = type.substr(type.find("boundary=") + 9);
  std::string body = Text(s.Body);
  // The loop ends because each round removes one boundary and the "B" put in its place cannot
  // contain another. An empty boundary would be found at 0 for ever, so the boundary must have
  // text.
  for (size_t at; (at = body.find(boundary)) != std::string::npos;) body.replace(at, boundary.size(), "B");
  return body;
}

TEST(HtmlFormSubmission, MethodEncodingAndOverrides) {
  // Form and Button are pasted as raw attributes into the form tag and the button tag; the other
  // fields are what the submission must then report.
  struct TCase {
    const char* Form;
    const char* Button;
    THtmlViewerFormMethod Method;
    const char* ContentType;  // prefix; "" for none
    const char* Action;
    const char* Target;
  };
  // Method and enctype are matched trimmed and without regard to case, and the unknown method put
  // falls back to get. The button's own attributes win over the form's, even when empty:
  // formtarget='' clears the target t, and formaction='' leads to the current address instead of
  // /a.
  const TCase cases[] = {
      {"method='post ' enctype=' Multipart/Form-Data'", "", hfmPost, "multipart/form-data; boundary=----zefHtmlViewerForm",
       "http://cur/", ""},
      {"method=put action=/x", "", hfmGet, "", "/x", ""},
      {"method=get enctype=text/plain", "", hfmGet, "", "http://cur/", ""},
      {"method=post", "", hfmPost, "application/x-www-form-urlencoded", "http://cur/", ""},
      {"method=post enctype=text/plain target=t", "", hfmPost, "text/plain", "http://cur/", "t"},
      {"action=/a target=t", "formmethod=post formenctype=text/plain formtarget=''", hfmPost, "text/plain",
       "/a", ""},
      {"action=/a", "formaction=''", hfmGet, "", "http://cur/", ""},
      {"method=dialog", "", hfmDialog, "", "http://cur/", ""},
  };
  for (const TCase& c : cases) {
    // The button has no name, so although it is the submitter it adds no entry. That is why
    // exactly one entry, n=v, is expected for each row.
    TFormFixture f(std::string("<form id=f ") + c.Form + "><input name=n value=v><button id=b " + c.Button +
                   ">Go</button></form>");
    THtmlViewerFormSubmission s;
    ASSERT_TRUE(f.State.BuildSubmission(f.Id("b"), u"http://cur/", s)) << c.Form;
    EXPECT_EQ(s.Method, c.Method) << c.Form;
    // Only the start is compared because a multipart type ends in a boundary that differs on each
    // run. For a row with "" the compared piece is empty too, so the content type is left
    // unchecked there.
    EXPECT_EQ(U8(s.ContentType).substr(0, std::string(c.ContentType).size()), c.ContentType) << c.Form;
    EXPECT_EQ(U8(s.Action), c.Action) << c.Form;
    EXPECT_EQ(U8(s.Target), c.Target) << c.Form;
    EXPECT_EQ(s.FormNodeId, f.Id("f"));
    EXPECT_EQ(s.SubmitterNodeId, f.Id("b"));
    ASSERT_EQ(s.Entries.size(), 1u) << c.Form;
    // The entries go to one place only: get fills the query string, post fills the body, and
    // dialog fills neither although its entry list is still built.
    EXPECT_EQ(s.QueryString, c.Method == hfmGet ? u"n=v" : u"") << c.Form;
    EXPECT_EQ(s.Body.empty(), c.Method != hfmPost) << c.Form;
  }
}

TEST(HtmlFormSubmission, EntryList) {
  // Mixes controls that send something with ones that must stay out: an unchecked box and radio
  // button, a disabled field, a nameless field, a disabled option, and the submit, reset and plain
  // buttons that were not used.
  TFormFixture f(
      "<form id=f><input name=t value='a b' dirname=t.dir><input type=checkbox name=c1 checked>"
      "<input type=checkbox name=c2><input type=radio name=r value=1><input type=radio name=r value=2 checked>"
      "<input type=submit name=s1 value=S1><input id=s2 type=submit name=s2 value=S2><input type=reset name=rs>"
      "<input type=button name=bt value=x><input name=dis value=d disabled><input value=unnamed>"
      "<select name=m multiple><option selected>A<option selected disabled>B<option selected value=c>C</select>"
      "<input type=hidden name=_CHARSET_ value=latin1><input type=file name=up>"
      "<textarea name=ta>l1\nl2</textarea><input type=image name=pos id=img><input type=image></form>");
  THtmlViewerFormSubmission s;
  // The submitter s2 takes its place in tree order, between r and m, while s1 stays out. The
  // option A has no value attribute and sends its text, the field _CHARSET_ sends UTF-8 instead of
  // its own latin1, and a file field without a file still sends an empty value.
  ASSERT_TRUE(f.State.BuildSubmission(f.Id("s2"), u"", s));
  EXPECT_EQ(U8(s.QueryString),
            "t=a+b&t.dir=ltr&c1=on&r=2&s2=S2&m=A&m=c&_CHARSET_=UTF-8&up=&ta=l1%0D%0Al2");
  // An image button sends the click position as two entries, prefixed with its name. The negative
  // x of -3 is raised to 0. The result object is reused from the previous call, so this also shows
  // that the old s2 entry does not linger.
  ASSERT_TRUE(f.State.BuildSubmission(f.Id("img"), u"", s, -3, 7));
  EXPECT_EQ(U8(s.QueryString), "t=a+b&t.dir=ltr&c1=on&r=2&m=A&m=c&_CHARSET_=UTF-8&up=&ta=l1%0D%0Al2&pos.x=0&pos.y=7");
  // Without a submitter: from a form id or from another control.
  ASSERT_TRUE(f.State.BuildSubmission(f.Id("f"), u"", s));
  EXPECT_EQ(s.SubmitterNodeId, 0u);
  // The nine are t, t.dir, c1, r, m twice, _CHARSET_, up and ta; with no submitter neither s2 nor
  // the image position is added.
  EXPECT_EQ(s.Entries.size(), 9u);
  TFormFixture unnamed("<form><input type=image id=img></form>");
  // A nameless image button is the exception to the rule that nameless controls send nothing: its
  // position travels as plain x and y, with no dot in front.
  ASSERT_TRUE(unnamed.State.BuildSubmission(unnamed.Id("img"), u"", s, 4, 5));
  EXPECT_EQ(s.QueryString, u"x=4&y=5");
  // No node has the id 0, so there is no form to find and the call reports false.
  EXPECT_FALSE(unnamed.State.BuildSubmission(0, u"", s));
  // A control that belongs to no form cannot submit one, even though it exists and has a name.
  TFormFixture outside("<input id=t name=t>");
  EXPECT_FALSE(outside.State.BuildSubmission(outside.Id("t"), u"", s));
}

TEST(HtmlFormSubmission, ValidationBlocks) {
  // The required field is empty, so the form is invalid from the start. The two buttons differ
  // only in formnovalidate, which makes that attribute the sole reason for the different results.
  TFormFixture f("<form id=f><input name=t required><button id=b>Go</button><button id=nv formnovalidate>No</button></form>");
  THtmlViewerFormSubmission s;
  EXPECT_FALSE(f.State.BuildSubmission(f.Id("b"), u"http://cur/", s));
  EXPECT_EQ(s.FormNodeId, f.Id("f"));  // filled up to the check, without entries
  EXPECT_TRUE(s.Entries.empty());
  // The same object is passed again after the refused attempt, so a failed build must not spoil
  // the next one.
  EXPECT_TRUE(f.State.BuildSubmission(f.Id("nv"), u"http://cur/", s));
  // Here the exemption sits on the form and the button is an ordinary one; either place is enough
  // to skip the check.
  TFormFixture nv("<form novalidate><input name=t required><button id=b>Go</button></form>");
  EXPECT_TRUE(nv.State.BuildSubmission(nv.Id("b"), u"", s));
}

TEST(HtmlFormSubmission, Encodings) {
  // A space becomes a plus, so a real plus has to become %2B or the two could not be told apart.
  // LF, CR and CRLF each end up as a single CRLF. The tilde is escaped while * - . _ are not, and
  // a character outside ASCII is escaped once per UTF-8 byte, as \xc3\xa9 gives %C3%A9.
  const std::pair<const char*, const char*> components[] = {
      {"a b", "a+b"},   {"&", "%26"},     {"=", "%3D"},       {"~", "%7E"},       {"\xc3\xa9", "%C3%A9"},
      {"\n", "%0D%0A"}, {"\r", "%0D%0A"}, {"\r\n", "%0D%0A"}, {"*-._Az09", "*-._Az09"}, {"+", "%2B"},
  };
  for (const auto& [text, want] : components) EXPECT_EQ(U8(UrlEncodeFormComponent(U(text))), want) << text;
  // A lone surrogate travels as U+FFFD.
  EXPECT_EQ(UrlEncodeFormComponent(std::u16string(1, char16_t(0xD800))), u"%EF%BF%BD");
  // The name holds an equals sign and the value one line break of each kind. The file entry
  // carries its name in Value, which is what both text encoders write for it; its FileName stays
  // unset.
  std::vector<THtmlViewerFormEntry> entries(2);
  entries[0].Name = u"a=b";
  entries[0].Value = u"x\ry\nz\r\nw";
  entries[1].Name = u"f";
  entries[1].Value = u"name.txt";
  entries[1].IsFile = true;
  // The plain text form escapes nothing, so the line a=b=x no longer shows where the name ends.
  // Only the line breaks are normalised, and each entry closes with its own CRLF.
  EXPECT_EQ(EncodeTextPlainFormData(entries), u"a=b=x\r\ny\r\nz\r\nw\r\nf=name.txt\r\n");
  EXPECT_EQ(EncodeUrlEncodedFormData(entries), u"a%3Db=x%0D%0Ay%0D%0Az%0D%0Aw&f=name.txt");
  EXPECT_EQ(EncodeUrlEncodedFormData({}), u"");
  std::u16string type;
  // An empty list still yields a body: the closing delimiter alone, so that a parser finds a
  // complete message with no parts.
  const TBytes empty = EncodeMultipartFormData({}, type);
  const std::string boundary = U8(type).substr(std::string("multipart/form-data; boundary=").size());
  // The fixed lead "----zefHtmlViewerForm" is 21 characters long and is followed by 32 upper-case
  // hexadecimal digits. The search in the next check starts at 21 to look at the digits alone.
  ASSERT_EQ(boundary.size(), 21u + 32u);
  EXPECT_EQ(boundary.find_first_not_of("0123456789ABCDEF", 21), std::string::npos);
  EXPECT_EQ(Text(empty), "--" + boundary + "--\r\n");
  std::u16string second;
  EncodeMultipartFormData({}, second);
  EXPECT_NE(type, second);  // a fresh boundary each time
  // The new query replaces the old one instead of being added to it, the fragment stays behind the
  // query, and outer spaces are dropped. With no entries the question mark is still written.
  EXPECT_EQ(BuildGetSubmissionUrl(u" http://h/p?old=1#frag ", u"a=1"), u"http://h/p?a=1#frag");
  EXPECT_EQ(BuildGetSubmissionUrl(u"http://h/p#frag", u""), u"http://h/p?#frag");
}

TEST(HtmlFormSubmission, MultipartBody) {
  // Covers the three kinds of part: plain text, a file field left empty and a file field with a
  // chosen file. The nameless button must add no part.
  TFormFixture f("<form method=post enctype=multipart/form-data><input name=t value=v><textarea name=ta>a\nb</textarea>"
                 "<input type=file name=empty><input id=up type=file name=up multiple><button id=b>Go</button></form>");
  // The path must be cut to the part after the last backslash and the type trimmed. The bytes 0,
  // 0xFF and a lone CR show that file data passes through as it is, while the line break in the
  // textarea becomes CRLF.
  ASSERT_TRUE(f.State.SetControlFiles(f.Id("up"), {{u"C:\\dir\\r\u00e9sum\u00e9.pdf", u"  application/pdf ", {0, 0xFF, '\r'}}}));
  THtmlViewerFormSubmission s;
  ASSERT_TRUE(f.State.BuildSubmission(f.Id("b"), u"", s));
  // The empty file field still gets a part, with an empty file name and the type
  // application/octet-stream. The file bytes are built with an explicit length of 3, because a
  // plain literal would end at its leading zero byte and the comparison would expect no data.
  EXPECT_EQ(WithoutBoundary(s),
            "--B\r\nContent-Disposition: form-data; name=\"t\"\r\n\r\nv\r\n"
            "--B\r\nContent-Disposition: form-data; name=\"ta\"\r\n\r\na\r\nb\r\n"
            "--B\r\nContent-Disposition: form-data; name=\"empty\"; filename=\"\"\r\n"
            "Content-Type: application/octet-stream\r\n\r\n\r\n"
            "--B\r\nContent-Disposition: form-data; name=\"up\"; filename=\"r\xc3\xa9sum\xc3\xa9.pdf\"\r\n"
            "Content-Type: application/pdf\r\n\r\n" +
                std::string("\0\xff\r", 3) +
                "\r\n--B--\r\n");
}

TEST(HtmlFormSubmission, ImplicitSubmission) {
  // Html always holds a control with the id x, from which the submission starts. Result says
  // whether it goes ahead, Submitter whether a default button was found and recorded.
  struct TCase {
    const char* Html;
    bool Result;
    bool Submitter;
  };
  // Without a submit button one text-like field may submit, but a second one blocks it, even when
  // disabled; a checkbox does not count. With a button the number of fields no longer matters. The
  // first submit button decides: if it is disabled nothing is sent, although an enabled one
  // follows. A range control does not start a submission at all.
  const TCase cases[] = {
      {"<form><input id=x name=x></form>", true, false},
      {"<form><input id=x name=x><input type=number></form>", false, false},
      {"<form><input id=x name=x><input disabled type=date></form>", false, false},
      {"<form><input id=x name=x><input type=checkbox></form>", true, false},
      {"<form><input id=x><button disabled>a</button><button>b</button></form>", false, false},
      {"<form><input id=x><input type=text><button>b</button></form>", true, true},
      {"<form><input id=x><input type=image name=i></form>", true, true},
      {"<form><input id=x type=range></form>", false, false},
      {"<input id=x>", false, false},
  };
  for (const TCase& c : cases) {
    TFormFixture f(c.Html);
    // Declared inside the loop so that each row starts with submitter 0. The check on it also runs
    // for refused rows, where it must still be 0.
    THtmlViewerFormSubmission s;
    EXPECT_EQ(f.State.BuildImplicitSubmission(f.Id("x"), u"http://cur/", s), c.Result) << c.Html;
    EXPECT_EQ(s.SubmitterNodeId != 0, c.Submitter) << c.Html;
  }
  TFormFixture image("<form><input id=x><input type=image name=i></form>");
  THtmlViewerFormSubmission s;
  ASSERT_TRUE(image.State.BuildImplicitSubmission(image.Id("x"), u"", s));
  // No click took place, so the default image button reports the position 0, 0, but its two
  // entries are still sent.
  EXPECT_EQ(s.QueryString, u"i.x=0&i.y=0");
}

// A password that would travel in a URL or to a plain http: address is flagged for the host.
TEST(HtmlFormSubmission, PasswordExposure) {
  // Password distinguishes two cases: nullptr leaves the field out of the form, while "" puts in a
  // password field with nothing typed.
  struct TCase {
    const char* Form;
    const char* Password;
    bool Exposed;
  };
  const TCase cases[] = {
      {"action='https://h/'", "secret", true},            {"method=post action='https://h/'", "secret", false},
      {"method=post action='HTTP://h/'", "secret", true}, {"method=post action='https://h/'", "", false},
      {"method=dialog", "secret", false},                  {"action='https://h/'", nullptr, false},
  };
  for (const TCase& c : cases) {
    std::string html = std::string("<form id=f ") + c.Form + ">";
    if (c.Password) html += std::string("<input type=password name=p value='") + c.Password + "'>";
    TFormFixture f(html + "<input name=t></form>");
    THtmlViewerFormSubmission s;
    ASSERT_TRUE(f.State.BuildSubmission(f.Id("f"), u"", s)) << c.Form;
    EXPECT_EQ(s.PasswordExposed, c.Exposed) << c.Form;
  }
}

TEST(HtmlFormSubmissionHostile, LineBreaksAndQuotesInHeaderValues) {
  // Name, file name and type each contain a line break followed by text that would read as a
  // further header, or as the start of the data, if it were written unchanged.
  std::vector<THtmlViewerFormEntry> entries(1);
  entries[0].Name = u"a\"b\r\nContent-Type: text/html";
  entries[0].IsFile = true;
  entries[0].FileName = u"x\".txt\r\n\r\nInjected";
  entries[0].ContentType = u"text/plain\r\nX-Evil: 1";
  std::u16string type;
  const std::string body = Text(EncodeMultipartFormData(entries, type));
  // Quotes turn into %22 and line breaks vanish, so the extra text stays inside the value it came
  // from. The six line feeds counted below end the opening delimiter, the disposition, the type,
  // the blank line, the empty data and the closing delimiter.
  EXPECT_NE(body.find("name=\"a%22bContent-Type: text/html\"; filename=\"x%22.txtInjected\"\r\n"
                      "Content-Type: text/plainX-Evil: 1\r\n\r\n"),
            std::string::npos)
      << body;
  // Every line of the head of the part is one of the three the encoder writes.
  EXPECT_EQ(std::count(body.begin(), body.end(), '\n'), 6);
  EXPECT_EQ(EscapeMultipartHeaderValue(u"\"\r\n\""), u"%22%22");
}

// Our urlencoded text against node's URLSearchParams, both ways, on awkward entries.
TEST(HtmlFormSubmissionOracle, UrlEncodedMatchesUrlSearchParams) {
  ZEF_REQUIRE_TOOLS("node");
  // The value %41 has to come back as those three characters and not as A. Line breaks appear only
  // as CRLF here, because the decoded text is compared with the original pairs and a lone LF would
  // return as CRLF.
  const std::vector<std::pair<std::string, std::string>> pairs = {
      {"a b", "c+d"},        {"&=?#", "%41"},           {"~!'()*-._", "\xc3\xa9\xe2\x82\xac"},
      {"line", "1\r\n2\r\n3"}, {"", ""},                  {"emoji", "\xf0\x9f\x98\x80"},
      {"tab\there", "/\\;:@$,"}, {"\xe4\xb8\xad", "[]{}|^`\""},
  };
  std::vector<THtmlViewerFormEntry> entries;
  std::string json = "[";
  // Must give exactly what JSON.stringify prints for these pairs, since the two texts are compared
  // character by character. It knows only quote, backslash, CR, LF and tab; a pair with another
  // control character would need a further branch.
  const auto quote = [](const std::string& s) {
    std::string out = "\"";
    for (const char c : s) {
      // The comma operator keeps both additions under the one if; split into two statements
      // without braces, the second would break the else chain.
      if (c == '"' || c == '\\') out += '\\', out += c;
      else if (c == '\r') out += "\\r";
      else if (c == '\n') out += "\\n";
      else if (c == '\t') out += "\\t";
      else out += c;
    }
    return out + "\"";
  };
  for (const auto& [name, value] : pairs) {
    THtmlViewerFormEntry e;
    e.Name = U(name);
    e.Value = U(value);
    entries.push_back(e);
    // The text starts as a single "[", so a length above 1 means that a pair is already there and
    // a comma is due.
    json += (json.size() > 1 ? "," : "") + std::string("[") + quote(name) + "," + quote(value) + "]";
  }
  json += "]";
  const std::string ours = U8(EncodeUrlEncodedFormData(entries));
  zef::test::TTempDir dir;
  zef::test::WriteText(dir.File("pairs.json"), json);
  zef::test::WriteText(dir.File("ours.txt"), ours);
  // Prints two results: node's own encoding of the pairs, then our text decoded by node as JSON.
  // URLSearchParams leaves line breaks as they are, so the script turns them into CRLF first. With
  // -e there is no script path, and the file arguments start at argv[1].
  const char* script =
      "const fs = require('fs');"
      "const pairs = JSON.parse(fs.readFileSync(process.argv[1], 'utf8'));"
      "const ours = fs.readFileSync(process.argv[2], 'utf8');"
      "const crlf = s => s.replace(/\\r\\n|\\r|\\n/g, '\\r\\n');"
      "process.stdout.write(new URLSearchParams(pairs.map(([n, v]) => [crlf(n), crlf(v)])).toString() + '\\n');"
      "process.stdout.write(JSON.stringify([...new URLSearchParams(ours)]));";
  const auto r = zef::test::RunProgram({"node", "-e", script, dir.File("pairs.json"), dir.File("ours.txt")});
  ASSERT_EQ(r.ExitCode, 0) << r.Output;
  // Encoded text contains no raw line feed, because it is written as %0A, so the first one in the
  // output is the separator between the two results.
  const size_t nl = r.Output.find('\n');
  ASSERT_NE(nl, std::string::npos);
  EXPECT_EQ(r.Output.substr(0, nl), ours);
  EXPECT_EQ(r.Output.substr(nl + 1), json);
}

// A multipart body parsed back by Python's email package and by python3-multipart gives our parts.
TEST(HtmlFormSubmissionOracle, MultipartParsesWithPythonEmail) {
  ZEF_REQUIRE_FILES("/usr/bin/python3");
  // Name and value go beyond ASCII to show that both travel as UTF-8. The button has a name this
  // time and therefore sends a part of its own, with an empty value.
  TFormFixture f("<form method=post enctype=multipart/form-data><input name='na\u00efve' value='caf\u00e9'>"
                 "<textarea name=ta>l1\nl2</textarea><input id=up type=file name=up multiple><button id=b name=go>Go</button></form>");
  // The first file ends in two dashes, which directly precede the line break and the next
  // delimiter and must still count as data. The second has no type and must be sent as
  // application/octet-stream.
  ASSERT_TRUE(f.State.SetControlFiles(f.Id("up"), {{u"a.bin", u"application/x-test", {0, 1, 2, 0xFE, 0xFF, '-', '-'}},
                                                   {u"b.txt", u"", {'h', 'i'}}}));
  THtmlViewerFormSubmission s;
  ASSERT_TRUE(f.State.BuildSubmission(f.Id("b"), u"", s));
  zef::test::TTempDir dir;
  // The email parser learns the boundary from a header, so the content type and a blank line are
  // put in front of the body.
  zef::test::WriteText(dir.File("body.bin"), "Content-Type: " + U8(s.ContentType) + "\r\n\r\n" + Text(s.Body));
  // The data is printed as hexadecimal so that binary contents and line breaks fit on one line of
  // output per part.
  const char* script = R"PY(
import sys, email, email.policy
msg = email.message_from_bytes(open(sys.argv[1], 'rb').read(), policy=email.policy.HTTP)
assert msg.is_multipart(), 'not multipart'
for part in msg.iter_parts():
    name = part.get_param('name', header='content-disposition')
    filename = part.get_param('filename', header='content-disposition')
    print(name, filename, part.get_content_type(), part.get_payload(decode=True).hex())
)PY";
  const auto r = zef::test::RunProgram({"/usr/bin/python3", "-c", script, dir.File("body.bin")});
  ASSERT_EQ(r.ExitCode, 0) << r.Output;
  const std::string want =
      "na\xc3\xafve None text/plain 636166c3a9\n"
      "ta None text/plain 6c310d0a6c32\n"
      "up a.bin application/x-test 000102feff2d2d\n"
      "up b.txt application/octet-stream 6869\n"
      "go None text/plain \n";
  EXPECT_EQ(r.Output, want);
  // The same parts through python3-multipart's streaming parser.
  ZEF_REQUIRE_PYTHON_MODULE("multipart");
  // This parser is handed the boundary as an argument and reads the bare body, without the header
  // line the email package needed.
  const std::string boundary = U8(s.ContentType).substr(U8(s.ContentType).find("boundary=") + 9);
  zef::test::WriteText(dir.File("body.raw"), Text(s.Body));
  // The callbacks receive a buffer with start and end and may deliver a header or the data in
  // several pieces, hence the appending everywhere. The field name is cleared once its header
  // ends, or the next name would be joined to it. The defaults None and text/plain make the output
  // comparable with the same expected text.
  const char* streaming = R"PY(
import sys
import multipart.multipart as mp
parts, cur, field = [], None, []
def begin(): global cur; cur = {'headers': {}, 'data': b''}
def hfield(d, s, e): field.append(d[s:e])
def hvalue(d, s, e): cur['headers'].setdefault(b''.join(field).lower(), b''); cur['headers'][b''.join(field).lower()] += d[s:e]
def hend(): field.clear()
def data(d, s, e): cur['data'] += d[s:e]
def end(): parts.append(cur)
p = mp.MultipartParser(sys.argv[2].encode(), callbacks={'on_part_begin': begin, 'on_header_field': hfield,
    'on_header_value': hvalue, 'on_header_end': hend, 'on_part_data': data, 'on_part_end': end})
p.write(open(sys.argv[1], 'rb').read())
p.finalize()
for part in parts:
    _, opts = mp.parse_options_header(part['headers'][b'content-disposition'])
    name = opts[b'name'].decode()
    filename = opts[b'filename'].decode() if b'filename' in opts else 'None'
    ctype = part['headers'].get(b'content-type', b'text/plain').decode()
    print(name, filename, ctype, part['data'].hex())
)PY";
  const auto m = zef::test::RunProgram({"/usr/bin/python3", "-c", streaming, dir.File("body.raw"), boundary});
  ASSERT_EQ(m.ExitCode, 0) << m.Output;
  EXPECT_EQ(m.Output, want);
}

}  // namespace uHtmlViewerFormSubmission_test
