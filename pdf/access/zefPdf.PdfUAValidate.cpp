/*
 * Drives the PDF/UA-1 validation and holds the checks that work on the whole document: file
 * header, encryption rights, catalog, XMP metadata and outlines. Run calls the checks in a fixed
 * order, because some leave state behind that later ones read, above all whether the catalog names
 * a language. Findings are collected in one list with an index by rule, and the results of the
 * shared PDF/A checks are merged into it at the end. The small accessors for dictionaries, names
 * and texts also serve the structure checks. Two free functions form the entry points: one
 * validates, the other reads which part a document claims.
 */
#include "pdf/access/zefPdf.PdfUAValidate.h"

#include <charconv>
#include <unordered_map>

#include "pdf/access/zefPdf.PdfUAValidate.Detail.h"
#include "pdf/core/zefPdf.Document.h"
#include "pdf/pdfa/zefPdf.PdfAValidate.h"
#include "pdf/write/zefPdf.Metadata.h"
#include "platform/rtl/zefRtl.Unicode.h"
#include "platform/rtl/zefRtl.Translate.h"

namespace {

// Identifies the PDF/UA properties in XMP. Prefixes are compared through this value, since a
// packet may bind any prefix to it.
constexpr std::string_view kUAIdNamespace = "http://www.aiim.org/pdfua/ns/id/";

bool IsAsciiLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
bool IsAsciiDigit(char c) { return c >= '0' && c <= '9'; }
bool IsXmlBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

std::string Quoted(std::string_view AText) { return "\"" + std::string(AText) + "\""; }

// Cuts bytes up to and including the space from both ends. The cast to unsigned matters: with a
// signed char, UTF-8 bytes from 0x80 up would be negative and be cut as well.
std::string TrimControls(std::string_view S) {
  size_t b = 0, e = S.size();
  while (b < e && static_cast<unsigned char>(S[b]) <= ' ') ++b;
  while (e > b && static_cast<unsigned char>(S[e - 1]) <= ' ') --e;
  return std::string(S.substr(b, e - b));
}

// Counts matches that do not overlap. APart must not be empty, or the search would never move
// forward.
size_t CountOf(std::string_view AText, std::string_view APart) {
  size_t n = 0;
  for (size_t p = AText.find(APart); p != std::string_view::npos; p = AText.find(APart, p + APart.size())) ++n;
  return n;
}

}  // namespace

// Checks only the form of a tag, not whether the language exists. Pieces are split at hyphens and
// have 1 to 8 characters, and digits are allowed from the second piece on. "de-1996" passes, while
// "en-" fails on its empty last piece and "1de" on its leading digit.
bool IsValidLangTag(std::string_view S) {
  if (S.empty()) return false;
  size_t start = 0;
  bool first = true;
  while (true) {
    const size_t dash = S.find('-', start);
    const std::string_view piece = S.substr(start, dash == std::string_view::npos ? std::string_view::npos : dash - start);
    if (piece.empty() || piece.size() > 8) return false;
    for (char c : piece)
      if (!(IsAsciiLetter(c) || (!first && IsAsciiDigit(c)))) return false;
    if (dash == std::string_view::npos) return true;
    first = false;
    start = dash + 1;
  }
}

TUAValidator::TUAValidator(TpdfDocument* ADocument) : FDoc(ADocument) {}
TUAValidator::~TUAValidator() = default;

// CheckCatalog must precede the metadata, outline and element checks, which read FCatalogLang, and
// LoadStructure must precede the element and heading checks, which read FElems. Nothing is reset,
// so a second call would add to the results of the first.
std::vector<TpdfAIssue> TUAValidator::Run() {
  CheckHeader();
  CheckCatalog();
  CheckMetadata();
  CheckOutlines();
  LoadStructure();
  CheckElements();
  CheckHeadings();
  CheckContent();
  CheckAnnotations();
  CheckForms();
  // A rule already found here keeps its message and only gains the count: 2 findings plus 3 shared
  // ones become 5. New rules are appended, and FIndex receives their position before the push, so
  // the index and the list stay in step.
  for (const TpdfAIssue& shared : PdfValidateAForUA(FDoc)) {
    const std::string rule = shared.Rule();
    if (auto it = FIndex.find(rule); it != FIndex.end()) {
      FIssues[it->second].Count += shared.Count;
    } else {
      FIndex.emplace(rule, static_cast<int32_t>(FIssues.size()));
      FIssues.push_back(shared);
    }
  }
  return FIssues;
}

void TUAValidator::AddIssue(const std::string& AId, const std::string& AMessage) {
  PdfAddIssue(FIssues, FIndex, AId, AMessage, 1);
}

// A stream yields its own dictionary, so callers can treat both kinds alike. Everything else gives
// null.
TpdfDict* TUAValidator::DictOf(TpdfObject* AObj) {
  TpdfObject* o = FDoc->Resolve(AObj);
  if (auto* d = PdfCast<TpdfDict>(o)) return d;
  if (auto* s = PdfCast<TpdfStream>(o)) return s->Dict();
  return nullptr;
}

// Returns true for an existing but empty string, so callers that need content test AText as well.
// AText is cleared first and holds no old value after a failure.
bool TUAValidator::GetText(TpdfDict* ADict, std::string_view AKey, std::string& AText) {
  AText.clear();
  auto* s = ADict ? PdfCast<TpdfString>(FDoc->DictGet(ADict, AKey)) : nullptr;
  if (!s) return false;
  AText = s->AsText();
  return true;
}

bool TUAValidator::HasText(TpdfDict* ADict, std::string_view AKey) {
  return ADict && PdfCast<TpdfString>(FDoc->DictGet(ADict, AKey)) != nullptr;
}

// A missing value or one that is not a string is passed over in silence. An empty string is
// reported, because it is not a valid tag.
void TUAValidator::CheckLang(TpdfObject* AValue) {
  auto* s = PdfCast<TpdfString>(FDoc->Resolve(AValue));
  if (!s) return;
  const std::string text = s->AsText();
  if (!IsValidLangTag(text)) AddIssue("7.2-29", RtlTrFmt("Ungültige Sprachangabe: %s.", {Quoted(text)}));
}

// Gives an empty string for anything that is not a name, so callers can compare the result with a
// literal without testing for null first.
std::string TUAValidator::NameOf(TpdfObject* AObj) {
  auto* n = PdfCast<TpdfName>(FDoc->Resolve(AObj));
  return n ? n->Value() : std::string();
}

void TUAValidator::CheckHeader() {
  const std::span<const uint8_t> data = FDoc->OriginalData();
  const size_t n = data.size();
  size_t p = 0;
  bool found = false;
  // The marker may start at any of the first 1024 bytes. The test p + 5 <= n keeps the comparison
  // inside the data.
  for (; p < 1024 && p + 5 <= n; ++p)
    if (std::string_view(reinterpret_cast<const char*>(data.data()) + p, 5) == "%PDF-") {
      found = true;
      break;
    }
  // Without a marker, a position near the start is chosen just so that the message can quote some
  // text.
  if (!found) p = n >= 4 ? std::min<size_t>(1024, n - 4) : 0;
  // Widened back to the start of the line, so bytes before the marker on the same line make the
  // header invalid. The end is held to 64 bytes past p, which bounds the quoted text if no line
  // break follows.
  size_t start = p;
  while (start > 0 && data[start - 1] != '\r' && data[start - 1] != '\n') --start;
  size_t end = p;
  while (end < n && end < p + 64 && data[end] != '\r' && data[end] != '\n') ++end;
  const std::string_view line(reinterpret_cast<const char*>(data.data()) + start, end - start);
  // The line must be exactly 8 characters long. "%PDF-1.7" passes, while the same text with a
  // trailing space has 9 and fails.
  const bool valid = line.size() == 8 && line.starts_with("%PDF-1.") && line[7] >= '0' && line[7] <= '7';
  if (!valid) AddIssue("6.1-1", RtlTrFmt("Dateikopf muss %%PDF-1.0 bis %%PDF-1.7 sein: %s", {Cp1252ToUtf8(line)}));

  if (TpdfDict* enc = DictOf(FDoc->Trailer() ? FDoc->Trailer()->Get("Encrypt") : nullptr)) {
    auto* num = PdfCast<TpdfNumber>(FDoc->DictGet(enc, "P"));
    bool ok = false;
    // Bit 10 counted from 1 has the value 512. /P is usually negative: -4 has every bit set but
    // the lowest two, so it passes. A missing /P leaves ok false and is reported.
    if (num) {
      const double v = num->Value();
      if (v == static_cast<double>(static_cast<int64_t>(v)) && v > -9.2e18 && v < 9.2e18)
        ok = (static_cast<uint64_t>(static_cast<int64_t>(v)) & 512u) != 0;
    }
    if (!ok) AddIssue("7.16-1", RtlTr("Verschlüsselung ohne Zugriffsrecht für Hilfstechnologien (/P Bit 10)."));
  }
}

// A missing catalog is handled like one with no entries, so each required entry is still reported.
void TUAValidator::CheckCatalog() {
  TpdfDict* cat = FDoc->Catalog();
  TpdfDict* mark = cat ? DictOf(cat->Get("MarkInfo")) : nullptr;
  auto* marked = mark ? PdfCast<TpdfBool>(FDoc->DictGet(mark, "Marked")) : nullptr;
  if (!marked || !marked->Value()) AddIssue("6.2-1", RtlTrMark("Katalog ohne /MarkInfo /Marked true."));
  if (mark) {
    auto* suspects = PdfCast<TpdfBool>(FDoc->DictGet(mark, "Suspects"));
    if (suspects && suspects->Value()) AddIssue("7.1-4", RtlTr("/MarkInfo /Suspects ist true."));
  }
  TpdfDict* prefs = cat ? DictOf(cat->Get("ViewerPreferences")) : nullptr;
  auto* title = prefs ? PdfCast<TpdfBool>(FDoc->DictGet(prefs, "DisplayDocTitle")) : nullptr;
  if (!title || !title->Value())
    AddIssue("7.1-10", RtlTrMark("Katalog ohne /ViewerPreferences /DisplayDocTitle true."));
  if (!PdfCast<TpdfDict>(cat ? FDoc->DictGet(cat, "StructTreeRoot") : nullptr))
    AddIssue("7.1-11", RtlTrMark("Katalog ohne /StructTreeRoot (keine Struktur)."));
  // Read later by the metadata, outline and element checks, so it has to be set even when the
  // value is no valid tag.
  FCatalogLang = HasText(cat, "Lang");
  if (cat) CheckLang(cat->Get("Lang"));
}

void TUAValidator::CheckMetadata() {
  TpdfDict* cat = FDoc->Catalog();
  auto* stream = cat ? PdfCast<TpdfStream>(FDoc->DictGet(cat, "Metadata")) : nullptr;
  // Without a usable metadata stream the method ends here and files no finding of its own.
  if (!stream) return;
  auto* type = PdfCast<TpdfName>(stream->Dict()->Get("Type"));
  auto* subtype = PdfCast<TpdfName>(stream->Dict()->Get("Subtype"));
  if (!type || type->Value() != "Metadata" || !subtype || subtype->Value() != "XML") return;
  const std::string x = TpdfMetadata::XmpOf(FDoc);
  constexpr size_t npos = std::string::npos;

  // One table serves the whole packet: the nesting of declarations is not tracked, and a later
  // binding of the same prefix replaces the earlier one.
  std::unordered_map<std::string, std::string> ns;
  for (size_t from = 0;;) {
    const size_t at = x.find("xmlns:", from);
    if (at == npos) break;
    const size_t eq = x.find('=', at + 6);
    if (eq == npos || eq + 1 >= x.size()) break;
    // The character after the equals sign is taken as the quote and its next occurrence closes the
    // value. For xmlns:dc='u' the prefix is "dc" and the value "u".
    const char quote = x[eq + 1];
    const size_t close = x.find(quote, eq + 2);
    if (close == npos) break;
    ns[TrimControls(std::string_view(x).substr(at + 6, eq - at - 6))] = x.substr(eq + 2, close - eq - 2);
    from = close + 1;
  }
  const auto isUA = [&](const std::string& APrefix) {
    auto it = ns.find(APrefix);
    return it != ns.end() && it->second == kUAIdNamespace;
  };

  bool found = false;
  const auto checkProperty = [&](const std::string& P, const std::string& L, const std::string& V) {
    // The prefix is judged by its binding, so a property under another prefix is still recognised
    // and then reported for that prefix.
    if (!isUA(P)) return;
    found = true;
    if (L == "part") {
      if (V != "1") AddIssue("5-2", RtlTrFmt("pdfuaid:part ist %s, erwartet 1.", {Quoted(V)}));
      if (P != "pdfuaid") AddIssue("5-3", RtlTrFmt("Präfix für part ist %s, erwartet pdfuaid.", {Quoted(P)}));
    } else if (L == "amd") {
      if (P != "pdfuaid") AddIssue("5-4", RtlTrFmt("Präfix für amd ist %s, erwartet pdfuaid.", {Quoted(P)}));
    } else if (L == "corr") {
      if (P != "pdfuaid") AddIssue("5-5", RtlTrFmt("Präfix für corr ist %s, erwartet pdfuaid.", {Quoted(P)}));
    }
  };

  for (size_t from = 0;;) {
    const size_t lt = x.find('<', from);
    if (lt == npos) break;
    size_t end = lt + 1;
    while (end < x.size() && !IsXmlBlank(x[end]) && x[end] != '/' && x[end] != '>') ++end;
    // The name ends at a blank, slash or bracket. For a closing tag it is empty, as the slash
    // follows at once, so only opening tags are looked at.
    const std::string name = x.substr(lt + 1, end - lt - 1);
    const size_t colon = name.find(':');
    if (colon != npos && colon >= 1 && name[0] != '!' && name[0] != '/' && name[0] != '?') {
      const std::string prefix = name.substr(0, colon);
      if (isUA(prefix)) {
        std::string value;
        const size_t gt = x.find('>', end);
        const size_t next = gt == npos ? npos : x.find('<', gt + 1);
        // The value is the text up to the next tag. A self-closing element keeps an empty value.
        if (gt != npos && next != npos && x[gt - 1] != '/') value = x.substr(gt + 1, next - gt - 1);
        checkProperty(prefix, name.substr(colon + 1), value);
      } else if (name == "rdf:Description") {
        const size_t gt = x.find('>', end);
        const std::string_view attrs = std::string_view(x).substr(end, gt == npos ? npos : gt - end);
        size_t i = 0;
        while (i < attrs.size()) {
          while (i < attrs.size() && IsXmlBlank(attrs[i])) ++i;
          size_t j = i;
          while (j < attrs.size() && !IsXmlBlank(attrs[j])) ++j;
          const std::string_view piece = attrs.substr(i, j - i);
          i = j;
          const size_t c = piece.find(':'), e = piece.find('=');
          // A colon after the equals sign belongs to the value and not to a prefix, so such a
          // piece is skipped, as are namespace declarations.
          if (c == npos || e == npos || c > e || piece.starts_with("xmlns")) continue;
          std::string value;
          // In pdfuaid:part="1" the equals sign is at 12 and the size is 16, so one character from
          // 14 is taken: "1". If a slash follows the closing quote, the quote stays in the value
          // and the loop below removes it.
          if (piece.size() >= 1 && e + 2 <= piece.size() - 1) value = std::string(piece.substr(e + 2, piece.size() - 1 - (e + 2)));
          while (!value.empty() && (value.back() == '"' || value.back() == '\'' || value.back() == '/' || value.back() == '>'))
            value.pop_back();
          checkProperty(std::string(piece.substr(0, c)), std::string(piece.substr(c + 1, e - c - 1)), value);
        }
      }
    }
    from = end;
  }
  if (!found) AddIssue("5-1", RtlTrMark("XMP ohne PDF/UA-Kennung (pdfuaid:part)."));

  const size_t title = x.find("<dc:title");
  const size_t titleEnd = title == npos ? npos : x.find("</dc:title>", title);
  if (titleEnd == npos || std::string_view(x).substr(title, titleEnd - title).find("xml:lang=") == npos)
    AddIssue("7.1-9", RtlTrMark("XMP ohne dc:title (mit Sprachangabe)."));

  if (!FCatalogLang) {
    for (size_t from = 0;;) {
      const size_t alt = x.find("<rdf:Alt", from);
      if (alt == npos) break;
      const size_t altEnd = x.find("</rdf:Alt>", alt);
      if (altEnd == npos) break;
      const std::string_view block = std::string_view(x).substr(alt, altEnd - alt);
      // Only a block with a single entry marked x-default matters here: it names no real language,
      // and the catalog provides none either. One finding is enough for the packet.
      if (CountOf(block, "<rdf:li") == 1 &&
          (block.find("xml:lang=\"x-default\"") != npos || block.find("xml:lang='x-default'") != npos)) {
        AddIssue("7.2-33", RtlTr("XMP-Sprachalternative x-default ohne Dokumentsprache (/Lang)."));
        break;
      }
      // 10 is the length of the closing tag, so the search goes on right behind it.
      from = altEnd + 10;
    }
  }
}

void TUAValidator::CheckOutlines() {
  TpdfDict* cat = FDoc->Catalog();
  TpdfDict* outlines = cat ? DictOf(cat->Get("Outlines")) : nullptr;
  // An outline dictionary without a first entry holds no text that would need a language.
  if (outlines && DictOf(outlines->Get("First")) && !FCatalogLang)
    AddIssue("7.2-2", RtlTr("Gliederung ohne Dokumentsprache (/Lang)."));
}

// Uses a new validator for each call, so no findings carry over between documents.
std::vector<TpdfAIssue> PdfValidateUA1(TpdfDocument* ADocument) {
  TUAValidator validator(ADocument);
  return validator.Run();
}

// The whole value must be a number: "1" gives 1, while "1a", an empty value or one too large for
// int32_t leaves APart at 0. Zero and negative numbers return false as well. It reads only the
// claim and validates nothing.
bool PdfClaimedUA(TpdfDocument* ADocument, int32_t& APart) {
  const std::string value = TpdfMetadata::XmpValue(TpdfMetadata::XmpOf(ADocument), "pdfuaid:part");
  APart = 0;
  int32_t part = 0;
  const auto [end, ec] = std::from_chars(value.data(), value.data() + value.size(), part);
  if (ec == std::errc() && end == value.data() + value.size() && !value.empty()) APart = part;
  return APart > 0;
}
