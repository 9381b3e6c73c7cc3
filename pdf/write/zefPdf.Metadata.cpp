/*
 * Moves document properties between a TpdfMetadata object and the two places a PDF keeps them, the
 * information dictionary and the XMP packet. Load reads the dictionary first and lets the packet
 * fill what is still empty. Save writes the dictionary, then reads the old packet, lets
 * TXmpScanner pick out the properties that no field stands for, and builds a new packet around
 * them with BuildXmpWith. That old packet has to be read before its stream is replaced. Dates are
 * held as UTC, with 0 meaning no date.
 */
#include "pdf/write/zefPdf.Metadata.h"

#include <cstdint>
#include <cstdio>
#include <initializer_list>
#include <set>
#include <tuple>
#include <utility>
#include <vector>

#include "pdf/core/zefPdf.Document.h"
#include "pdf/core/zefPdf.Objects.h"
#include "platform/rtl/zefRtl.HtmlEntities.h"
#include "platform/rtl/zefRtl.SysUtils.h"
#include "platform/rtl/zefRtl.Unicode.h"

namespace {

// Namespace URIs are compared as exact strings, so the closing "/" or "#" is part of the name. A
// changed character would make a property count as foreign and be copied beside the newly written
// one.
constexpr std::string_view kNsRdf = "http://www.w3.org/1999/02/22-rdf-syntax-ns#";
constexpr std::string_view kNsDc = "http://purl.org/dc/elements/1.1/";
constexpr std::string_view kNsXmp = "http://ns.adobe.com/xap/1.0/";
constexpr std::string_view kNsPdf = "http://ns.adobe.com/pdf/1.3/";
constexpr std::string_view kNsPdfAId = "http://www.aiim.org/pdfa/ns/id/";
constexpr std::string_view kNsPdfUAId = "http://www.aiim.org/pdfua/ns/id/";
constexpr std::string_view kNsPdfAExtension = "http://www.aiim.org/pdfa/ns/extension/";
constexpr std::string_view kNsPdfASchema = "http://www.aiim.org/pdfa/ns/schema#";
constexpr std::string_view kNsPdfAProperty = "http://www.aiim.org/pdfa/ns/property#";
constexpr std::string_view kNsXml = "http://www.w3.org/XML/1998/namespace";

// The search position moves on only by the length of from, so from must not be empty. Inserted
// text is not searched again, which lets "&" become "&amp;" without looping.
std::string ReplaceAll(std::string s, std::string_view from, std::string_view to) {
  if (s.find(from) == std::string::npos) return s;
  std::string out;
  out.reserve(s.size());
  size_t at = 0;
  for (size_t p = s.find(from); p != std::string::npos; p = s.find(from, at)) {
    out.append(s, at, p - at);
    out.append(to);
    at = p + from.size();
  }
  out.append(s, at, std::string::npos);
  return out;
}

// Each replacement over the whole text, one after the other.
std::string ReplaceInOrder(std::string s, std::initializer_list<std::pair<std::string_view, std::string_view>> pairs) {
  for (const auto& [from, to] : pairs) s = ReplaceAll(std::move(s), from, to);
  return s;
}

// The six texts of the information dictionary with their XMP properties, in the order
// they are read and written.
struct TTextField {
  const char* InfoKey;
  const char* XmpName;
  std::string TpdfMetadata::*Field;
};
// Load and Save loop over this table, but BuildXmpWith writes the XMP side by hand and IsModelled
// lists the same names again. A new row therefore needs a matching entry in both of them.
constexpr TTextField kTextFields[] = {
    {"Title", "dc:title", &TpdfMetadata::Title},          {"Author", "dc:creator", &TpdfMetadata::Author},
    {"Subject", "dc:description", &TpdfMetadata::Subject}, {"Keywords", "pdf:Keywords", &TpdfMetadata::Keywords},
    {"Creator", "xmp:CreatorTool", &TpdfMetadata::Creator}, {"Producer", "pdf:Producer", &TpdfMetadata::Producer},
};

std::string TwoDigits(int32_t v) {
  // Sixteen bytes hold any 32-bit value with its sign and terminator; the width in the format is a
  // minimum, so a longer number is not cut.
  char buf[16];
  std::snprintf(buf, sizeof buf, "%02d", v);
  return buf;
}

std::string FourDigits(int32_t v) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%04d", v);
  return buf;
}

// The field's integer, or the default when it lies beyond the text or is no integer.
int32_t DateField(std::string_view s, size_t start, size_t len, size_t limit, int32_t def) {
  // Two bounds apply: the text's own end, and limit, which PdfParseDate sets to the start of the
  // time zone so that offset digits are not read as a time.
  if (start + len > s.size() || start + len > limit) return def;
  int32_t v;
  return TryStrToInt(s.substr(start, len), v) ? v : def;
}

// The numeric reference's value, -1 when the text is no signed 32-bit integer.
int64_t CharRefValue(std::string_view t) {
  if (!t.empty() && (t[0] == 'x' || t[0] == 'X')) {
    t.remove_prefix(1);
    if (t.empty()) return -1;
    int64_t v = 0;
    for (char c : t) {
      int d;
      if (c >= '0' && c <= '9') d = c - '0';
      else if (c >= 'a' && c <= 'f') d = c - 'a' + 10;
      else if (c >= 'A' && c <= 'F') d = c - 'A' + 10;
      else return -1;
      v = v * 16 + d;
      // Checked after each digit, so v stays far inside 64 bits however many digits follow. "x41"
      // gives 4 * 16 + 1 = 65.
      if (v > INT32_MAX) return -1;
    }
    return v;
  }
  int32_t v;
  return TryStrToInt(t, v) ? v : -1;
}

// A field's text for the packet: escaped, and without the characters XML 1.0 cannot carry
// at all (C0 controls but tab and line ends, U+FFFE, U+FFFF), which PDF text strings may hold.
std::string XmlText(std::string_view text) {
  // Filtering comes before escaping. A single forbidden character would make CheckChars refuse the
  // packet the next time it is scanned, and all foreign properties would then be lost.
  std::string clean;
  clean.reserve(text.size());
  for (size_t p = 0; p < text.size();) {
    const char32_t c = Utf8Next(text, p);
    if ((c < 0x20 && c != 0x09 && c != 0x0A && c != 0x0D) || c == 0xFFFE || c == 0xFFFF) continue;
    AppendUtf8(clean, c);
  }
  return PdfXmlEscape(clean);
}

// Opens the element only; the caller must write the closing tag. The empty rdf:about says that the
// properties describe the document itself.
std::string Description(std::string_view prefix, std::string_view ns) {
  return "  <rdf:Description rdf:about=\"\" xmlns:" + std::string(prefix) + "=\"" + std::string(ns) + "\">\n";
}

// ---------------------------------------------------------------------------------------
// A small, strict XML scanner for carrying foreign properties into a new packet. It only
// needs to find the rdf:Description elements and the extent of their properties; anything
// that is not well-formed makes it give up, so that nothing broken is copied.

struct TNsBinding {
  // Uri is held decoded, so it can be compared with the constants above and must be escaped again
  // when it is written out.
  std::string Prefix;
  std::string Uri;
};

// Uri stays empty for an attribute without a prefix. Raw keeps the entities as written, so the
// value can go into a new packet without decoding and escaping it again.
struct TXmlAttr {
  std::string Prefix;
  std::string Local;
  std::string Uri;
  std::string Raw;  // as written, entities not decoded
  char Quote = '"';
};

// Begin and End are byte offsets into the scanned text, from the "<" of the start tag to just
// after the end tag. They mean nothing without that same text. Prefixes lists what the copied
// piece may need declared around it, with an empty string standing for unprefixed elements.
struct TXmpChild {
  size_t Begin = 0;
  size_t End = 0;
  std::string Uri;
  std::string Local;
  std::set<std::string> Prefixes;  // used anywhere inside
};

// One rdf:Description found directly inside rdf:RDF. Scope is a copy because the scanner drops its
// own bindings as elements close, while the declarations are looked up only after the whole scan.
struct TXmpDescription {
  std::vector<TXmlAttr> Attrs;  // property attributes only
  std::string Lang;             // xml:lang written on the element, raw
  bool HasLang = false;
  std::vector<TXmpChild> Children;
  std::vector<TNsBinding> Scope;  // bindings in force on the element, innermost last
};

// Walks the text once, with a stack of open elements and a parallel list of namespace bindings. It
// holds only a view, so the text must outlive the scanner. State is not reset between runs, so use
// one object for one Run; both callers use a temporary.
class TXmpScanner {
 public:
  explicit TXmpScanner(std::string_view s) : S(s) {}
  // When this returns false, out may already hold some descriptions, and callers must ignore them.
  bool Run(std::vector<TXmpDescription>& out);

 private:
  // Deeper nesting does not occur in metadata; it is refused rather than followed.
  static constexpr size_t kMaxDepth = 256;

  struct TOpen {
    std::string QName;
    // Size of FScope before this element's own declarations were added; Closed cuts the list back
    // to it.
    size_t ScopeMark;
    bool IsRdf;          // rdf:RDF
    bool IsDescription;  // rdf:Description directly in rdf:RDF
  };

  bool CheckChars() const;
  bool Entity(size_t& p) const;
  bool Name(size_t& p, std::string& name) const;
  void SkipBlanks(size_t& p) const;
  bool Lookup(const std::string& prefix, std::string& uri) const;
  bool StartTag(size_t& p, std::vector<TXmpDescription>& out);
  bool EndTag(size_t& p);
  void Closed(size_t end);

  std::string_view S;
  std::vector<TNsBinding> FScope;
  std::vector<TOpen> FStack;
  static constexpr size_t kNone = SIZE_MAX;
  std::vector<TXmpDescription>* FOut = nullptr;
  size_t FDesc = kNone;  // index of the open description in FOut
  // Position of the open description in FStack. Its properties sit at exactly one deeper, which is
  // how Closed tells the end of a property from the end of something nested in it.
  size_t FDescDepth = 0;
  bool FInChild = false;  // a property of the open description is open (its last child)
  // Valid only while FInChild is set.
  TXmpChild& Child() { return (*FOut)[FDesc].Children.back(); }
};

// XML 1.0 (fifth edition) name characters; the colon is handled by the callers.
bool IsNameStartChar(char32_t c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_' || (c >= 0xC0 && c <= 0xD6) ||
         (c >= 0xD8 && c <= 0xF6) || (c >= 0xF8 && c <= 0x2FF) || (c >= 0x370 && c <= 0x37D) ||
         (c >= 0x37F && c <= 0x1FFF) || (c >= 0x200C && c <= 0x200D) || (c >= 0x2070 && c <= 0x218F) ||
         (c >= 0x2C00 && c <= 0x2FEF) || (c >= 0x3001 && c <= 0xD7FF) || (c >= 0xF900 && c <= 0xFDCF) ||
         (c >= 0xFDF0 && c <= 0xFFFD) || (c >= 0x10000 && c <= 0xEFFFF);
}

bool IsNameChar(char32_t c) {
  return IsNameStartChar(c) || c == '-' || c == '.' || (c >= '0' && c <= '9') || c == 0xB7 ||
         (c >= 0x300 && c <= 0x36F) || (c >= 0x203F && c <= 0x2040);
}

void SplitQName(const std::string& q, std::string& prefix, std::string& local) {
  size_t c = q.find(':');
  if (c == std::string::npos) {
    prefix.clear();
    local = q;
  } else {
    prefix = q.substr(0, c);
    local = q.substr(c + 1);
  }
}

bool TXmpScanner::CheckChars() const {
  // The whole text is checked up front, comments and CDATA sections included, so the later steps
  // can search bytewise for ASCII marks and need not check the encoding again.
  if (!IsValidUtf8(S)) return false;
  size_t p = 0;
  while (p < S.size()) {
    char32_t c = Utf8Next(S, p);
    if (c < 0x20 && c != 0x09 && c != 0x0A && c != 0x0D) return false;
    if (c == 0xFFFE || c == 0xFFFF) return false;
  }
  return true;
}

// At "&": one of the predefined entities or a character reference to an XML character.
bool TXmpScanner::Entity(size_t& p) const {
  size_t semi = S.find(';', p);
  // The longest form needed, such as "&#x10FFFF;", has its semicolon 9 bytes after the "&". The
  // cap keeps a stray "&" from pairing with a semicolon far away.
  if (semi == std::string_view::npos || semi - p > 12) return false;
  std::string_view name = S.substr(p + 1, semi - p - 1);
  if (name == "lt" || name == "gt" || name == "amp" || name == "quot" || name == "apos") {
    p = semi + 1;
    return true;
  }
  // XML knows "&#x" in lower case only, and no signs.
  if (name.size() < 2 || name[0] != '#' || name[1] == 'X' || name[1] == '-' || name[1] == '+') return false;
  // Surrogates, values above 0x10FFFF and the characters CheckChars refuses are refused here as
  // well, since a reference could otherwise bring them in by number. "&#x;" has no digits, gives
  // -1 and fails.
  int64_t v = CharRefValue(name.substr(1));
  if (v < 0 || v > 0x10FFFF || (v >= 0xD800 && v <= 0xDFFF) || v == 0xFFFE || v == 0xFFFF) return false;
  if (v < 0x20 && v != 0x09 && v != 0x0A && v != 0x0D) return false;
  p = semi + 1;
  return true;
}

// A qualified name: one or two NCNames joined by a colon.
bool TXmpScanner::Name(size_t& p, std::string& name) const {
  const size_t b = p;
  bool partStart = true;
  int colons = 0;
  while (p < S.size()) {
    size_t q = p;
    const char32_t c = Utf8Next(S, q);
    if (c == ':') {
      // A colon may not come first, follow another colon or appear twice, so ":a" and "a:b:c"
      // fail. "a:" and "a:1" fail after the loop, because partStart is still set.
      if (partStart || ++colons > 1) return false;
      partStart = true;
    } else if (partStart ? IsNameStartChar(c) : IsNameChar(c)) {
      partStart = false;
    } else {
      break;
    }
    p = q;
  }
  if (p == b || partStart) return false;
  name.assign(S.substr(b, p - b));
  return true;
}

void TXmpScanner::SkipBlanks(size_t& p) const {
  while (p < S.size() && (S[p] == ' ' || S[p] == '\t' || S[p] == '\r' || S[p] == '\n')) ++p;
}

bool TXmpScanner::Lookup(const std::string& prefix, std::string& uri) const {
  // The prefix xml is bound without any declaration, so it is answered before the list is
  // searched.
  if (prefix == "xml") {
    uri = kNsXml;
    return true;
  }
  // Searched from the end so that an inner declaration hides an outer one of the same prefix.
  for (size_t i = FScope.size(); i-- > 0;)
    if (FScope[i].Prefix == prefix) {
      uri = FScope[i].Uri;
      return true;
    }
  // An unprefixed name without a default namespace is legal and has an empty URI. An unknown
  // prefix, in contrast, makes the whole scan fail.
  if (prefix.empty()) {
    uri.clear();
    return true;
  }
  return false;
}

bool TXmpScanner::StartTag(size_t& p, std::vector<TXmpDescription>& out) {
  const size_t begin = p;
  ++p;
  std::string qname;
  if (!Name(p, qname)) return false;
  std::vector<TXmlAttr> attrs;
  // Holds the xmlns declarations too, which never reach attrs, so a repeated declaration is caught
  // as well.
  std::vector<std::string> attrNames;
  bool empty = false;
  // Taken before any attribute is read, so that this element's own declarations fall away when it
  // closes.
  const size_t scopeMark = FScope.size();
  for (;;) {
    size_t before = p;
    SkipBlanks(p);
    if (p >= S.size()) return false;
    if (S[p] == '>') {
      ++p;
      break;
    }
    if (S[p] == '/') {
      if (p + 1 >= S.size() || S[p + 1] != '>') return false;
      p += 2;
      empty = true;
      break;
    }
    if (p == before) return false;  // attributes are separated by blanks
    std::string an;
    if (!Name(p, an)) return false;
    for (const auto& n : attrNames)
      if (n == an) return false;
    attrNames.push_back(an);
    SkipBlanks(p);
    if (p >= S.size() || S[p] != '=') return false;
    ++p;
    SkipBlanks(p);
    if (p >= S.size() || (S[p] != '"' && S[p] != '\'')) return false;
    const char quote = S[p++];
    size_t close = S.find(quote, p);
    if (close == std::string_view::npos) return false;
    for (size_t q = p; q < close;) {
      if (S[q] == '<') return false;
      if (S[q] == '&') {
        // The reference must also end inside the value: q beyond close means its semicolon was
        // found only after the closing quote.
        if (!Entity(q) || q > close) return false;
      } else {
        ++q;
      }
    }
    TXmlAttr a;
    SplitQName(an, a.Prefix, a.Local);
    a.Raw.assign(S.substr(p, close - p));
    a.Quote = quote;
    p = close + 1;
    if (an == "xmlns") {
      FScope.push_back({"", PdfXmlUnescape(a.Raw)});  // the references were checked above
    } else if (a.Prefix == "xmlns") {
      if (a.Raw.empty() || a.Local == "xmlns") return false;  // undeclaring a prefix is XML 1.1
      // Declaring xml is accepted but not recorded, since Lookup answers for that prefix itself.
      if (a.Local != "xml") FScope.push_back({a.Local, PdfXmlUnescape(a.Raw)});
    } else {
      attrs.push_back(std::move(a));
    }
  }
  if (FStack.size() >= kMaxDepth) return false;

  // Names are resolved only now, after all attributes have been read, because a declaration may
  // follow its use in the same tag: <dc:title a:b="1" xmlns:dc="..." xmlns:a="..."> is valid.
  std::string prefix, local, uri;
  SplitQName(qname, prefix, local);
  if (!Lookup(prefix, uri)) return false;
  for (auto& a : attrs) {
    if (a.Prefix.empty()) continue;  // unprefixed attributes belong to no namespace
    if (!Lookup(a.Prefix, a.Uri)) return false;
  }

  const bool parentIsRdf = !FStack.empty() && FStack.back().IsRdf;
  TOpen open{qname, scopeMark, false, false};
  // This case comes first, so an rdf:Description nested in a property's value counts as part of
  // that property and does not start a description of its own.
  if (FDesc != kNone) {
    if (!FInChild) {
      // A property of the open description.
      TXmpChild c;
      c.Begin = begin;
      c.Uri = uri;
      c.Local = local;
      out[FDesc].Children.push_back(std::move(c));
      FInChild = true;
    }
    // Done for every element at any depth inside the property, so that the copied piece finds all
    // its prefixes declared in the new packet.
    Child().Prefixes.insert(prefix);
    for (const auto& a : attrs)
      if (!a.Prefix.empty()) Child().Prefixes.insert(a.Prefix);
  } else if (uri == kNsRdf && local == "RDF") {
    open.IsRdf = true;
  } else if (parentIsRdf && uri == kNsRdf && local == "Description") {
    open.IsDescription = true;
    out.push_back({});
    FDesc = out.size() - 1;
    // Taken before the push below, so it equals the index this element gets. With x:xmpmeta at 0
    // and rdf:RDF at 1, the description is 2 and its properties are at 3.
    FDescDepth = FStack.size();
    TXmpDescription& d = out.back();
    d.Scope = FScope;
    for (auto& a : attrs) {
      // These attributes name the subject and are not properties; the copy gets an empty rdf:about
      // of its own.
      if (a.Uri == kNsRdf && (a.Local == "about" || a.Local == "ID" || a.Local == "nodeID")) continue;
      if (a.Uri == kNsXml) {
        if (a.Local == "lang") d.Lang = a.Raw, d.HasLang = true;
        continue;
      }
      if (a.Prefix.empty()) continue;
      d.Attrs.push_back(a);
    }
  }
  FStack.push_back(std::move(open));
  // An element written as <a/> is pushed and closed at once, so both forms go through the same
  // bookkeeping.
  if (empty) Closed(p);
  return true;
}

// The element on top of the stack ended just before position end.
void TXmpScanner::Closed(size_t end) {
  TOpen& top = FStack.back();
  FScope.resize(top.ScopeMark);
  const size_t depth = FStack.size() - 1;
  // Only the property itself ends the range. With the description at 2 and dc:title at 3, closing
  // an rdf:Alt at 4 changes nothing.
  if (FInChild && depth == FDescDepth + 1) {
    Child().End = end;
    FInChild = false;
  }
  if (top.IsDescription) FDesc = kNone;
  FStack.pop_back();
}

bool TXmpScanner::EndTag(size_t& p) {
  p += 2;
  std::string qname;
  if (!Name(p, qname)) return false;
  SkipBlanks(p);
  if (p >= S.size() || S[p] != '>') return false;
  ++p;
  // Start and end tag are compared as written, prefix included, as XML demands.
  if (FStack.empty() || FStack.back().QName != qname) return false;
  Closed(p);
  return true;
}

bool TXmpScanner::Run(std::vector<TXmpDescription>& out) {
  out.clear();
  FOut = &out;
  if (!CheckChars()) return false;
  bool sawRoot = false;
  size_t p = 0;
  while (p < S.size()) {
    const char c = S[p];
    if (c != '<') {
      // Outside the root element only blanks may stand, plus a UTF-8 byte order mark at the very
      // start, which XmpText leaves in place.
      if (FStack.empty()) {
        if (c != ' ' && c != '\t' && c != '\r' && c != '\n' && !(p == 0 && S.substr(0, 3) == "\xEF\xBB\xBF"))
          return false;
        p += (p == 0 && S.substr(0, 3) == "\xEF\xBB\xBF") ? 3 : 1;
      } else if (c == '&') {
        if (!Entity(p)) return false;
      } else if (c == ']' && S.substr(p, 3) == "]]>") {
        return false;  // only a CDATA section may end so
      } else {
        ++p;
      }
      continue;
    }
    std::string_view rest = S.substr(p);
    if (rest.substr(0, 2) == "<?") {
      size_t e = S.find("?>", p + 2);
      size_t t = p + 2;
      std::string target;
      if (e == std::string_view::npos || !Name(t, target) || target.find(':') != std::string::npos) return false;
      if (t < e && S[t] != ' ' && S[t] != '\t' && S[t] != '\r' && S[t] != '\n') return false;
      // The declaration may stand only at the very start.
      if (SameText(target, "xml") && (p != 0 && !(p == 3 && S.substr(0, 3) == "\xEF\xBB\xBF"))) return false;
      p = e + 2;
    } else if (rest.substr(0, 4) == "<!--") {
      // XML forbids "--" inside a comment, so the first one found must belong to "-->". "<!-- a --
      // b -->" is refused.
      size_t e = S.find("--", p + 4);
      if (e == std::string_view::npos || e + 2 >= S.size() || S[e + 2] != '>') return false;
      p = e + 3;
    } else if (rest.substr(0, 9) == "<![CDATA[") {
      if (FStack.empty()) return false;
      size_t e = S.find("]]>", p + 9);
      if (e == std::string_view::npos) return false;
      // The content is skipped unread; when it lies in a property, it is still copied, since
      // properties are copied by their byte range.
      p = e + 3;
    } else if (rest.substr(0, 2) == "<!") {
      return false;  // a document type could define entities we would copy blindly
    } else if (rest.substr(0, 2) == "</") {
      if (!EndTag(p)) return false;
    } else {
      if (FStack.empty()) {
        if (sawRoot) return false;
        sawRoot = true;
      }
      if (!StartTag(p, out)) return false;
    }
  }
  // Text without any element fails here, as does text that ends with elements still open.
  return sawRoot && FStack.empty();
}

// A property is identified by namespace and local name, not by prefix, so the same property
// written with two different prefixes counts as one.
struct TPropKey {
  std::string Uri;
  std::string Local;
  bool operator<(const TPropKey& o) const { return std::tie(Uri, Local) < std::tie(o.Uri, o.Local); }
};

// The properties that the fields of TpdfMetadata stand for; the whole identification
// schemas belong to them, since the fields decide whether a document claims PDF/A or PDF/UA.
bool IsModelled(const std::string& uri, const std::string& local) {
  // BuildXmpWith writes these itself, so copying them from the old packet would give duplicates or
  // bring back a field that was cleared: with Title empty, an old dc:title must vanish. A property
  // added to BuildXmpWith belongs in this list too.
  if (uri == kNsPdfAId || uri == kNsPdfUAId) return true;
  if (uri == kNsDc) return local == "format" || local == "title" || local == "creator" || local == "description";
  if (uri == kNsXmp)
    return local == "CreatorTool" || local == "CreateDate" || local == "ModifyDate" || local == "MetadataDate";
  if (uri == kNsPdf) return local == "Producer" || local == "Keywords";
  return false;
}

std::set<TPropKey> PropertiesOf(std::string_view AExtra) {
  std::set<TPropKey> keys;
  if (Trim(AExtra).empty()) return keys;
  // The wrapper binds only x and rdf, so the extra text must declare every other prefix it uses.
  // Text the scanner refuses gives an empty set, the same as blank text.
  std::string wrapped = "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\"><rdf:RDF xmlns:rdf=\"" + std::string(kNsRdf) +
                        "\">" + std::string(AExtra) + "</rdf:RDF></x:xmpmeta>";
  std::vector<TXmpDescription> descs;
  if (!TXmpScanner(wrapped).Run(descs)) return keys;
  for (const auto& d : descs) {
    for (const auto& a : d.Attrs) keys.insert({a.Uri, a.Local});
    for (const auto& c : d.Children) keys.insert({c.Uri, c.Local});
  }
  return keys;
}

}  // namespace

// ---------------------------------------------------------------------------------------
// Dates and escaping

bool PdfParseDate(std::string_view AText, TDateTime& ADate) {
  std::string s = Trim(AText);
  if (StartsStr("D:", s)) s.erase(0, 2);
  if (s.size() < 4) return false;
  size_t run = 0;
  while (run < s.size() && s[run] >= '0' && s[run] <= '9') ++run;
  // Writers that stop after the hour or the minute put the zone right after the digits;
  // reading the fixed seconds position there would take the offset for seconds and lose it.
  size_t zoneAt = 14;
  size_t limit = s.size();
  // Only an even run of 8 to 12 digits counts as a shortened date. In "20240115+01'00'" the run is
  // 8, so the zone is read at position 8 and the time falls back to 00:00:00.
  if (run >= 8 && run < 14 && run % 2 == 0 && run < s.size() &&
      (s[run] == '+' || s[run] == '-' || s[run] == 'Z')) {
    zoneAt = run;
    limit = run;
  }
  // Missing parts take the start of their period: "D:2024" becomes 1 January 2024, 00:00:00. A
  // year that is no number becomes 0 and is left to TryEncodeDateTime to judge.
  const int32_t year = DateField(s, 0, 4, limit, 0);
  const int32_t month = DateField(s, 4, 2, limit, 1);
  const int32_t day = DateField(s, 6, 2, limit, 1);
  const int32_t hour = DateField(s, 8, 2, limit, 0);
  const int32_t minute = DateField(s, 10, 2, limit, 0);
  const int32_t second = DateField(s, 12, 2, limit, 0);
  TDateTime value;
  if (!TryEncodeDateTime(year, month, day, hour, minute, second, 0, value)) return false;
  if (s.size() > zoneAt && (s[zoneAt] == '+' || s[zoneAt] == '-')) {
    const int32_t hours = DateField(s, zoneAt + 1, 2, s.size(), 0);
    // +hh'mm' as the standard writes it; +hhmm without the apostrophe is read too.
    const size_t minAt = (zoneAt + 3 < s.size() && s[zoneAt + 3] >= '0' && s[zoneAt + 3] <= '9') ? zoneAt + 3
                                                                                              : zoneAt + 4;
    const int32_t minutes = DateField(s, minAt, 2, s.size(), 0);
    // The offset is taken off to reach UTC, hence the reversed sign. "20240115103000+0130" gives
    // 60 + 30 = 90 minutes, and 10:30 becomes 09:00. "Z" or no zone at all leaves the time as it
    // stands.
    const int64_t m = int64_t{hours} * 60 + minutes;
    value = IncMinute(value, s[zoneAt] == '+' ? -m : m);
  }
  // Assigned only on success, so a field passed in by Load keeps its old value when the text is no
  // date.
  ADate = value;
  return true;
}

// Expects UTC, since "Z" is always written; milliseconds are dropped. 09:00 on 15 January 2024
// gives "D:20240115090000Z".
std::string PdfDateString(TDateTime ADate) {
  int32_t y, mo, d, h, n, s, ms;
  DecodeDateTime(ADate, y, mo, d, h, n, s, ms);
  return "D:" + FourDigits(y) + TwoDigits(mo) + TwoDigits(d) + TwoDigits(h) + TwoDigits(n) + TwoDigits(s) + "Z";
}

bool PdfParseIsoDate(std::string_view AText, TDateTime& ADate) {
  TDateTime v;
  if (!TryISO8601ToDate(Trim(AText), v)) return false;
  ADate = v;
  return true;
}

// The XMP counterpart of PdfDateString, also for UTC: the same moment gives
// "2024-01-15T09:00:00Z".
std::string PdfIsoDateString(TDateTime ADate) {
  int32_t y, mo, d, h, n, s, ms;
  DecodeDateTime(ADate, y, mo, d, h, n, s, ms);
  return FourDigits(y) + "-" + TwoDigits(mo) + "-" + TwoDigits(d) + "T" + TwoDigits(h) + ":" + TwoDigits(n) + ":" +
         TwoDigits(s) + "Z";
}

std::string PdfXmlEscape(std::string_view AText) {
  // "&" has to come first. If it came last, the "&lt;" just made from "<" would turn into
  // "&amp;lt;".
  return ReplaceInOrder(std::string(AText), {{"&", "&amp;"}, {"<", "&lt;"}, {">", "&gt;"}, {"\"", "&quot;"}});
}

std::string PdfXmlUnescape(std::string_view AText) {
  // Numeric references first, then the five names over the result, so "&#38;lt;" gives "<".
  // What does not decode stays as written, except a code point XML cannot name.
  static const TXmlDecodeOptions kNumeric{
      .Names = {}, .HugeNumberIsBad = true, .BadCodePoint = {TXmlRefAction::Fail}};
  static const TXmlDecodeOptions kNamed{.NumericReferences = false};
  std::string numeric;
  numeric.reserve(AText.size());
  if (!XmlDecodeText(AText, numeric, kNumeric)) RaiseArgumentOutOfRange();
  std::string out;
  out.reserve(numeric.size());
  XmlDecodeText(numeric, out, kNamed);
  return out;
}

// ---------------------------------------------------------------------------------------
// Packets

namespace {

// Puts one pdfaExtension schema item into the packet: into its schema bag when it has
// one, else as a new description before the end of the RDF.
std::string AddExtensionItem(std::string x, const std::string& item) {
  // Works on plain text and expects exactly these prefixes. The item goes right behind the opening
  // bag tag, 9 characters long, and so before the items already there. A packet without
  // "</rdf:RDF>" comes back unchanged.
  if (size_t s = x.find("<pdfaExtension:schemas>"); s != std::string::npos) {
    if (size_t bag = x.find("<rdf:Bag>", s); bag != std::string::npos) {
      x.insert(bag + 9, item);
      return x;
    }
  }
  if (size_t end = x.find("</rdf:RDF>"); end != std::string::npos) {
    const std::string desc = "<rdf:Description rdf:about=\"\" xmlns:pdfaExtension=\"" + std::string(kNsPdfAExtension) +
                             "\" xmlns:pdfaSchema=\"" + std::string(kNsPdfASchema) + "\" xmlns:pdfaProperty=\"" +
                             std::string(kNsPdfAProperty) + "\"><pdfaExtension:schemas><rdf:Bag>" + item +
                             "</rdf:Bag></pdfaExtension:schemas></rdf:Description>\n";
    x.insert(end, desc);
  }
  return x;
}

// The schema item of a namespace with one internal property, or the packet unchanged when
// the namespace is not used or already described.
std::string AddExtension(std::string_view AXmp, const std::string& ns, const std::string& schema,
                         const std::string& prefix, const std::string& property, const std::string& valueType,
                         const std::string& description) {
  std::string x(AXmp);
  if (x.find(ns) == std::string::npos) return x;
  // The element is matched without its prefix, so a description under another prefix is recognised
  // too. This also makes a second call harmless: once the item is in, the packet is returned as it
  // is.
  if (x.find("namespaceURI>" + ns + "<") != std::string::npos) return x;
  const std::string item = "<rdf:li rdf:parseType=\"Resource\">"
                           "<pdfaSchema:schema>" + schema + "</pdfaSchema:schema>"
                           "<pdfaSchema:namespaceURI>" + ns + "</pdfaSchema:namespaceURI>"
                           "<pdfaSchema:prefix>" + prefix + "</pdfaSchema:prefix>"
                           "<pdfaSchema:property><rdf:Seq><rdf:li rdf:parseType=\"Resource\">"
                           "<pdfaProperty:name>" + property + "</pdfaProperty:name>"
                           "<pdfaProperty:valueType>" + valueType + "</pdfaProperty:valueType>"
                           "<pdfaProperty:category>internal</pdfaProperty:category>"
                           "<pdfaProperty:description>" + description + "</pdfaProperty:description>"
                           "</rdf:li></rdf:Seq></pdfaSchema:property>"
                           "</rdf:li>";
  return AddExtensionItem(std::move(x), item);
}

}  // namespace

std::string PdfXmpAddUAExtension(std::string_view AXmp) {
  return AddExtension(AXmp, std::string(kNsPdfUAId), "PDF/UA Universal Accessibility Schema", "pdfuaid", "part",
                      "Integer", "Indicates, which part of ISO 14289 standard is followed");
}

std::string PdfXmpAddPrintExtensions(std::string_view AXmp) {
  // The calls are chained, and each does nothing unless its namespace occurs in the packet, so a
  // document without print properties gets no schema items.
  std::string x = AddExtension(AXmp, "http://ns.adobe.com/pdfx/1.3/", "PDF/X ID Schema", "pdfx", "GTS_PDFXVersion",
                               "Text", "ID of PDF/X standard");
  x = AddExtension(x, "http://www.npes.org/pdfx/ns/id/", "PDF/X Identification Schema", "pdfxid",
                   "GTS_PDFXVersion", "Text", "ID of PDF/X standard");
  return AddExtension(x, "http://www.npes.org/pdfvt/ns/id/", "PDF/VT Identification Schema", "pdfvtid",
                      "GTS_PDFVTVersion", "Text", "ID of PDF/VT standard");
}

std::string zef::pdf::detail::XmpForeignDescriptions(std::string_view AXmp, std::string_view AExtra) {
  std::vector<TXmpDescription> descs;
  if (AXmp.empty() || !TXmpScanner(AXmp).Run(descs)) return {};
  // Properties in the caller's extra text count as taken from the start, so they win over the same
  // ones in the old packet.
  std::set<TPropKey> taken = PropertiesOf(AExtra);
  std::string out;
  for (const auto& d : descs) {
    std::vector<const TXmlAttr*> attrs;
    std::vector<const TXmpChild*> children;
    std::set<std::string> prefixes;
    // A property already taken (modelled, supplied by the caller or seen before) is left out.
    auto keep = [&](const std::string& uri, const std::string& local) {
      if (IsModelled(uri, local)) return false;
      // The insert both tests and records, so of a property found twice, even in different
      // descriptions, the first is kept. Within one description attributes come before elements.
      return taken.insert({uri, local}).second;
    };
    for (const auto& a : d.Attrs)
      if (keep(a.Uri, a.Local)) attrs.push_back(&a), prefixes.insert(a.Prefix);
    for (const auto& c : d.Children)
      if (keep(c.Uri, c.Local)) children.push_back(&c), prefixes.insert(c.Prefixes.begin(), c.Prefixes.end());
    if (attrs.empty() && children.empty()) continue;

    std::string decls;
    bool clash = false;
    for (const auto& prefix : prefixes) {
      if (prefix == "xml") continue;
      const TNsBinding* b = nullptr;
      // Innermost binding first, as in TXmpScanner::Lookup, since Scope holds the outer bindings
      // as well.
      for (size_t i = d.Scope.size(); i-- > 0;)
        if (d.Scope[i].Prefix == prefix) {
          b = &d.Scope[i];
          break;
        }
      if (!b) continue;  // declared inside the property itself
      if (prefix == "rdf") {
        clash = b->Uri != kNsRdf;  // the new element's own rdf: prefix must keep its meaning
        continue;
      }
      decls += prefix.empty() ? " xmlns=\"" : " xmlns:" + prefix + "=\"";
      decls += PdfXmlEscape(b->Uri) + "\"";
    }
    if (clash) continue;
    out += "  <rdf:Description rdf:about=\"\"" + decls;
    // Raw may come from a value in single quotes and then hold a bare double quote, which would
    // end the new attribute early. Everything else in it is already escaped.
    if (d.HasLang) out += " xml:lang=\"" + ReplaceAll(d.Lang, "\"", "&quot;") + "\"";
    for (const TXmlAttr* a : attrs)
      out += " " + a->Prefix + ":" + a->Local + "=\"" + ReplaceAll(a->Raw, "\"", "&quot;") + "\"";
    if (children.empty()) {
      out += "/>\n";
      continue;
    }
    out += ">\n";
    for (const TXmpChild* c : children) {
      out += "   ";
      // Copied byte for byte, so nested markup, comments and CDATA sections survive. AXmp must be
      // the very text that was scanned, or the offsets would not fit.
      out.append(AXmp.substr(c->Begin, c->End - c->Begin));
      out += "\n";
    }
    out += "  </rdf:Description>\n";
  }
  return out;
}

// Empty when there is no document, no catalog or no stream behind "Metadata"; Load and Save both
// take that as having no packet.
std::string TpdfMetadata::XmpOf(TpdfDocument* ADocument) {
  TpdfDict* cat = ADocument ? ADocument->Catalog() : nullptr;
  if (!cat) return {};
  TpdfStream* s = ADocument->ResolveStream(cat->Get("Metadata"));
  if (!s) return {};
  return XmpText(ADocument->StreamData(s));
}

std::string TpdfMetadata::XmpText(std::span<const uint8_t> AData) {
  // A packet may be written in UTF-16 or UTF-32, told by its byte order mark or, without
  // one, by the zero bytes around its first "<".
  const auto at = [&](size_t i) -> uint32_t { return i < AData.size() ? AData[i] : 0x100; };
  // Beyond the end, at gives 0x100, which equals no byte, so short data simply fails to match.
  const auto starts = [&](std::initializer_list<uint32_t> AHead) {
    size_t i = 0;
    for (uint32_t b : AHead)
      if (at(i++) != b) return false;
    return true;
  };
  int32_t width = 1;
  bool big = false;
  size_t skip = 0;
  // The four-byte patterns must be tried before the two-byte ones: the UTF-32 mark FF FE 00 00
  // starts with the UTF-16 mark FF FE, and "<" with three zeros starts with "<" and one zero.
  if (starts({0, 0, 0xFE, 0xFF}) || starts({0, 0, 0, '<'})) {
    width = 4, big = true, skip = at(3) == 0xFF ? 4 : 0;
  } else if (starts({0xFF, 0xFE, 0, 0}) || starts({'<', 0, 0, 0})) {
    width = 4, skip = at(0) == 0xFF ? 4 : 0;
  } else if (starts({0xFE, 0xFF}) || starts({0, '<'})) {
    width = 2, big = true, skip = at(0) == 0xFE ? 2 : 0;
  } else if (starts({0xFF, 0xFE}) || starts({'<', 0})) {
    width = 2, skip = at(0) == 0xFF ? 2 : 0;
  }
  const std::span<const uint8_t> body = AData.subspan(skip);
  if (width == 2) return big ? Utf16BEToUtf8(body) : Utf16LEToUtf8(body);
  if (width == 4) {
    std::string out;
    out.reserve(body.size() / 4);
    for (size_t i = 0; i + 4 <= body.size(); i += 4) {
      const uint32_t c = big ? (uint32_t(body[i]) << 24 | uint32_t(body[i + 1]) << 16 | uint32_t(body[i + 2]) << 8 | body[i + 3])
                             : (uint32_t(body[i + 3]) << 24 | uint32_t(body[i + 2]) << 16 | uint32_t(body[i + 1]) << 8 | body[i]);
      AppendUtf8(out, c <= 0x10FFFF ? static_cast<char32_t>(c) : char32_t(0xFFFD));
    }
    // One to three bytes left over at the end become a single replacement character instead of
    // vanishing unnoticed.
    if (body.size() % 4 != 0) AppendUtf8(out, 0xFFFD);
    return out;
  }
  std::string text(AData.begin(), AData.end());
  if (IsValidUtf8(text)) return text;
  return PdfBytesToString(AData);
}

std::string TpdfMetadata::XmpValue(std::string_view AXmp, std::string_view AQName) {
  // A plain text search, not the strict scanner, so a value can still be read from a packet the
  // scanner would refuse.
  const std::string open = "<" + std::string(AQName);
  size_t p = AXmp.find(open);
  while (p != std::string_view::npos) {
    const size_t after = p + open.size();
    if (after < AXmp.size()) {
      const char c = AXmp[after];
      // The name must end here, or "dc:title" would also match a longer name that merely starts
      // with it.
      if (c == '\t' || c == '\n' || c == '\r' || c == ' ' || c == '/' || c == '>') break;
    }
    p = AXmp.find(open, p + 1);
  }
  if (p != std::string_view::npos) {
    const size_t g = AXmp.find('>', p);
    // An empty element such as <pdf:Keywords/> has no text, so the search goes on to the attribute
    // form.
    if (g != std::string_view::npos && AXmp[g - 1] != '/') {
      const size_t c = AXmp.find("</" + std::string(AQName), g);
      if (c != std::string_view::npos) {
        std::string_view t = AXmp.substr(g + 1, c - g - 1);
        // For a container the first list item is the value: with two entries in dc:creator, the
        // first one is returned.
        if (size_t l = t.find("<rdf:li"); l != std::string_view::npos) {
          const size_t lg = t.find('>', l);
          const size_t le = lg == std::string_view::npos ? lg : t.find("</rdf:li>", lg);
          t = (lg == std::string_view::npos || le == std::string_view::npos) ? std::string_view()
                                                                               : t.substr(lg + 1, le - lg - 1);
        }
        return PdfXmlUnescape(Trim(t));
      }
    }
  }
  // Attribute form; XML allows either quote, and ghostscript writes single ones.
  for (size_t a = AXmp.find(AQName); a != std::string_view::npos; a = AXmp.find(AQName, a + 1)) {
    size_t q = a + AQName.size();
    while (q < AXmp.size() && (AXmp[q] == ' ' || AXmp[q] == '\t' || AXmp[q] == '\r' || AXmp[q] == '\n')) ++q;
    // Where the name is that of an element, no "=" follows, and the search moves on to the next
    // place.
    if (q >= AXmp.size() || AXmp[q] != '=') continue;
    ++q;
    while (q < AXmp.size() && (AXmp[q] == ' ' || AXmp[q] == '\t' || AXmp[q] == '\r' || AXmp[q] == '\n')) ++q;
    if (q >= AXmp.size() || (AXmp[q] != '"' && AXmp[q] != '\'')) continue;
    const size_t b = AXmp.find(AXmp[q], q + 1);
    if (b == std::string_view::npos) return {};
    return PdfXmlUnescape(AXmp.substr(q + 1, b - q - 1));
  }
  return {};
}

// ---------------------------------------------------------------------------------------
// TpdfMetadata

void TpdfMetadata::Load(TpdfDocument* ADocument) {
  if (!ADocument) return;
  if (TpdfDict* info = ADocument->InfoDict(false)) {
    // Nothing is cleared beforehand. A value already in the object stays if the document has none,
    // and a text that is not empty also keeps the packet from filling that field, so load into a
    // fresh object.
    for (const TTextField& f : kTextFields)
      if (auto* s = PdfCast<TpdfString>(ADocument->Resolve(info->Get(f.InfoKey)))) this->*f.Field = s->AsText();
    const std::pair<const char*, TDateTime*> dates[] = {{"CreationDate", &CreationDate}, {"ModDate", &ModDate}};
    for (const auto& [key, field] : dates)
      if (auto* s = PdfCast<TpdfString>(ADocument->Resolve(info->Get(key)))) PdfParseDate(s->AsText(), *field);
  }
  const std::string x = XmpOf(ADocument);
  if (x.empty()) return;
  for (const TTextField& f : kTextFields)
    if ((this->*f.Field).empty()) this->*f.Field = XmpValue(x, f.XmpName);
  // An unreadable date in the dictionary leaves the field as it was, so one still at 0 gets its
  // chance here.
  if (CreationDate == 0) PdfParseIsoDate(XmpValue(x, "xmp:CreateDate"), CreationDate);
  if (ModDate == 0) PdfParseIsoDate(XmpValue(x, "xmp:ModifyDate"), ModDate);
  // These come from the packet alone, as the dictionary has no keys for them. 0 means no claim,
  // and BuildXmpWith then writes no identification.
  PdfAPart = StrToIntDef(XmpValue(x, "pdfaid:part"), 0);
  PdfAConformance = XmpValue(x, "pdfaid:conformance");
  PdfUAPart = StrToIntDef(XmpValue(x, "pdfuaid:part"), 0);
}

void TpdfMetadata::Save(TpdfDocument* ADocument, bool AUpdateModDate) {
  if (!ADocument) return;
  if (AUpdateModDate) ModDate = NowUTC();
  // Runs after ModDate is set, so a document without a creation date gets the time of this save.
  // If both are 0, both keys are removed below.
  if (CreationDate == 0) CreationDate = ModDate;
  TpdfDict* info = ADocument->InfoDict(true);
  for (const TTextField& f : kTextFields) {
    const std::string& v = this->*f.Field;
    if (v.empty()) info->Remove(f.InfoKey);
    else info->PutText(f.InfoKey, v);
  }
  const std::pair<const char*, TDateTime> dates[] = {{"CreationDate", CreationDate}, {"ModDate", ModDate}};
  for (const auto& [key, value] : dates) {
    if (value == 0) info->Remove(key);
    else info->Put(key, TpdfString::FromAscii(PdfDateString(value)));
  }

  TpdfDict* cat = ADocument->Catalog();
  if (!cat) return;  // nothing can refer to a packet
  // Must come before the stream is replaced below, because the old packet is read from that very
  // stream. The result is a string of its own and survives the replacement.
  const std::string kept = zef::pdf::detail::XmpForeignDescriptions(XmpOf(ADocument), XmpExtra);
  const std::string xmp = BuildXmpWith(kept);
  auto dict = std::make_unique<TpdfDict>();
  dict->PutName("Type", "Metadata");
  dict->PutName("Subtype", "XML");
  auto stream = std::make_unique<TpdfStream>(std::move(dict), TBytes(xmp.begin(), xmp.end()));
  // The old number is reused only when it holds a stream: a damaged catalog may point
  // "Metadata" at a page or far beyond the object table.
  if (auto* ref = PdfCast<TpdfRef>(cat->Get("Metadata"));
      ref && ref->Num() > 0 && ref->Num() <= ADocument->MaxObjectNumber() &&
      PdfCast<TpdfStream>(ADocument->GetObject(ref->Num()))) {
    // The object keeps its number, so the catalog's reference needs no change.
    ADocument->ReplaceObject(ref->Num(), std::move(stream));
  } else {
    const int32_t num = ADocument->AddObject(std::move(stream));
    cat->PutRef("Metadata", num, 0);
  }
}

// Knows no document, so properties from an existing packet are not included; XmpExtra is.
std::string TpdfMetadata::BuildXmp() const { return BuildXmpWith({}); }

// AKept must be complete rdf:Description elements, as XmpForeignDescriptions returns them, since
// it is put in unescaped.
std::string TpdfMetadata::BuildXmpWith(std::string_view AKept) const {
  std::string x;
  x.reserve(2048 + XmpExtra.size() + AKept.size());
  x += "<?xpacket begin=\"\xEF\xBB\xBF\" id=\"W5M0MpCehiHzreSzNTczkc9d\"?>\n";
  x += "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\">\n";
  x += " <rdf:RDF xmlns:rdf=\"" + std::string(kNsRdf) + "\">\n";

  x += Description("dc", kNsDc);
  x += "   <dc:format>application/pdf</dc:format>\n";
  if (!Title.empty())
    x += "   <dc:title><rdf:Alt><rdf:li xml:lang=\"x-default\">" + XmlText(Title) +
         "</rdf:li></rdf:Alt></dc:title>\n";
  if (!Author.empty()) x += "   <dc:creator><rdf:Seq><rdf:li>" + XmlText(Author) + "</rdf:li></rdf:Seq></dc:creator>\n";
  if (!Subject.empty())
    x += "   <dc:description><rdf:Alt><rdf:li xml:lang=\"x-default\">" + XmlText(Subject) +
         "</rdf:li></rdf:Alt></dc:description>\n";
  x += "  </rdf:Description>\n";

  x += Description("xmp", kNsXmp);
  if (!Creator.empty()) x += "   <xmp:CreatorTool>" + XmlText(Creator) + "</xmp:CreatorTool>\n";
  if (CreationDate != 0) x += "   <xmp:CreateDate>" + PdfIsoDateString(CreationDate) + "</xmp:CreateDate>\n";
  if (ModDate != 0) {
    x += "   <xmp:ModifyDate>" + PdfIsoDateString(ModDate) + "</xmp:ModifyDate>\n";
    x += "   <xmp:MetadataDate>" + PdfIsoDateString(ModDate) + "</xmp:MetadataDate>\n";
  }
  x += "  </rdf:Description>\n";

  x += Description("pdf", kNsPdf);
  if (!Producer.empty()) x += "   <pdf:Producer>" + XmlText(Producer) + "</pdf:Producer>\n";
  if (!Keywords.empty()) x += "   <pdf:Keywords>" + XmlText(Keywords) + "</pdf:Keywords>\n";
  x += "  </rdf:Description>\n";

  if (PdfAPart > 0) {
    x += Description("pdfaid", kNsPdfAId);
    x += "   <pdfaid:part>" + IntToStr(PdfAPart) + "</pdfaid:part>\n";
    // Escaped, unlike the plain letter it normally is: the value may come from a foreign packet.
    if (!PdfAConformance.empty())
      x += "   <pdfaid:conformance>" + XmlText(PdfAConformance) + "</pdfaid:conformance>\n";
    // PDF/A-4 is identified by part and revision year, and its plain form has no conformance
    // letter, which is why that line is optional above.
    if (PdfAPart == 4) x += "   <pdfaid:rev>2020</pdfaid:rev>\n";
    x += "  </rdf:Description>\n";
  }
  if (PdfUAPart > 0) {
    x += Description("pdfuaid", kNsPdfUAId);
    x += "   <pdfuaid:part>" + IntToStr(PdfUAPart) + "</pdfuaid:part>\n";
    x += "  </rdf:Description>\n";
  }
  // Inserted as it is, unlike the fields: it has to be well-formed rdf:Description elements, or
  // the whole packet becomes unreadable as XML.
  if (!XmpExtra.empty()) x += XmpExtra + "\n";
  x += AKept;
  x += " </rdf:RDF>\n";
  x += "</x:xmpmeta>\n";
  // XMP packet padding: together with end="w" it lets other programs enlarge the packet in place.
  x.append(1000, ' ');
  x += "\n<?xpacket end=\"w\"?>";
  // Comes last because the additions search the finished text, including XmpExtra and the kept
  // properties. Parts 1 to 3 of PDF/A want properties outside their predefined schemas described
  // in the packet; part 4 does not. A description kept from the old packet is found and not added
  // twice.
  if (PdfUAPart > 0 && PdfAPart >= 1 && PdfAPart <= 3) x = PdfXmpAddUAExtension(x);
  if (PdfAPart >= 1 && PdfAPart <= 3) x = PdfXmpAddPrintExtensions(x);
  return x;
}
