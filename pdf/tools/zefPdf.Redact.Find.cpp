// Finding redaction areas by words and patterns, the redaction of the texts beside the
// page content, and the sanitiser.
#include <algorithm>
#include <unordered_set>

#include "pdf/core/zefPdf.Document.h"
#include "pdf/core/zefPdf.Errors.h"
#include "pdf/core/zefPdf.Filters.h"
#include "pdf/core/zefPdf.Limits.h"
#include "pdf/core/zefPdf.MiniXml.h"
#include "pdf/core/zefPdf.Objects.h"
#include "pdf/forms/zefPdf.Annotations.h"
#include "pdf/forms/zefPdf.Forms.h"
#include "pdf/text/zefPdf.Text.h"
#include "pdf/tools/zefPdf.Redact.h"
#include "pdf/write/zefPdf.Metadata.h"
#include "platform/rtl/zefRtl.RegularExpressions.h"
#include "platform/rtl/zefRtl.SysUtils.h"
#include "platform/rtl/zefRtl.Unicode.h"

namespace {

// A stretch of the page text in UTF-16 units, end exclusive: {10, 5} covers positions 10 to 14.
struct TRange {
  int32_t Start, Length;
};

// Gathers the areas of one page. It keeps references to the page text and the output list, so both
// must outlive it.
class TAreaCollector {
 public:
  TAreaCollector(int32_t APage, const TpdfPageText& AText, std::vector<TpdfRedactArea>& AOut)
      : FPage(APage), FText(AText), FOut(AOut) {}

  // First come, first served: an offer that shares even one character with an accepted range is
  // dropped. With {10, 5} accepted, an offer starting at 14 is refused and one starting at 15 is
  // taken, because ranges that merely touch do not overlap.
  void Offer(int32_t AStart, int32_t ALength, std::string AText) {
    for (const TRange& r : FAccepted)
      if (AStart < r.Start + r.Length && r.Start < AStart + ALength) return;
    // The range is recorded before its rectangles are known, so a match without any quads still
    // blocks later offers on the same characters.
    FAccepted.push_back({AStart, ALength});
    TpdfRedactArea area;
    area.PageIndex = FPage;
    area.Text = std::move(AText);
    for (const TpdfQuad& q : FText.QuadsFor(AStart, ALength)) area.Rects.push_back(q.Bounds().Inflate(0.5));
    // Text that yields no quads gives nothing to cover, so no area is reported for it.
    if (!area.Rects.empty()) FOut.push_back(std::move(area));
  }

 private:
  int32_t FPage;
  const TpdfPageText& FText;
  std::vector<TpdfRedactArea>& FOut;
  std::vector<TRange> FAccepted;
};

// Must accept exactly the characters the e-mail expression allows before the "@". If the two sets
// drift apart, ForEachMatch walks back to the wrong start and its anchored attempt fails or begins
// in the middle of an address.
bool IsLocalChar(char16_t c) {
  return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z') || (c >= u'0' && c <= u'9') || c == u'.' || c == u'_' ||
         c == u'%' || c == u'+' || c == u'-';
}

std::u16string U16(std::string_view s) { return Utf8ToUtf16(s); }

// The matches of a pattern over the page text. A backtracking engine run from every
// position is quadratic for the e-mail pattern on long runs of address characters
// without a valid address; an address can only start where its run of local-part
// characters starts, so the pattern is tried there, anchored, once per "@".
template <typename F>
void ForEachMatch(TpdfRedactPattern APattern, const TRegEx16& ARe, const std::u16string& AText, F&& AOnMatch) {
  // Filled by Match; g[0] and g[1] are used as start and end of the whole match.
  std::vector<int64_t> g;
  size_t from = 0;
  if (APattern == rpEmail) {
    for (size_t at = AText.find(u'@', from); at != std::u16string::npos; at = AText.find(u'@', std::max(from, at + 1))) {
      // The walk back stops at from, the end of the last match, so two reported matches never
      // share a character.
      size_t s = at;
      while (s > from && IsLocalChar(AText[s - 1])) --s;
      // An "@" with no local character before it cannot match, since the expression asks for at
      // least one.
      if (s == at) continue;
      // A match that begins elsewhere than at s is refused; it would belong to another run.
      if (ARe.Match(AText, s, g) && g[0] == static_cast<int64_t>(s)) {
        AOnMatch(g[0], g[1]);
        // Moves on by at least one character, even if a match were empty.
        from = static_cast<size_t>(std::max<int64_t>(g[1], g[0] + 1));
      }
    }
    return;
  }
  // An attempt at the very end of the text is allowed. The step below moves past an empty match,
  // so the loop still ends.
  while (from <= AText.size() && ARe.Match(AText, from, g)) {
    AOnMatch(g[0], g[1]);
    from = static_cast<size_t>(std::max<int64_t>(g[1], g[0] + 1));
  }
}

}  // namespace

// The plain expression without an anchor; CompilePatterns adds the anchor the e-mail search needs.
// The expressions check the shape of a text only, not check digits or calendar values.
std::string PdfRedactPatternExpr(TpdfRedactPattern APattern) {
  switch (APattern) {
    case rpEmail:
      return R"([A-Za-z0-9._%+\-]+@[A-Za-z0-9.\-]+\.[A-Za-z]{2,})";
    case rpIban:
      // Two capitals, two digits, two to seven groups of four and an optional tail of one to four.
      // A 22-character number is 4 + 4 x 4 + 2, with or without a space between the groups.
      return R"(\b[A-Z]{2}\d{2}(?: ?[A-Z0-9]{4}){2,7}(?: ?[A-Z0-9]{1,4})?\b)";
    case rpPhone:
      // The part starting with 0 is required and the country prefix before it is optional. In "030
      // 123456" the area part takes "030"; the digits after it must fill at least two groups of
      // two or more, so the engine splits them into "1234" and "56". The lookarounds keep the
      // match from starting or ending inside a longer run of digits.
      return R"((?<![\d])(?:\+\d{1,3}[ \-/]?)?(?:\(?0\d{1,5}\)?[ \-/]?)\d{2,}(?:[ \-/]?\d{2,}){1,4}(?![\d]))";
    case rpDate:
      // Either day, month and year with dots, such as "3. 12. 24", or the form "2024-12-03".
      return R"(\b\d{1,2}\.\s?\d{1,2}\.\s?\d{2,4}\b|\b\d{4}-\d{2}-\d{2}\b)";
    case rpCard:
      // Sixteen digits in four groups, each pair of groups joined directly or by one space or
      // hyphen.
      return R"(\b(?:\d{4}[ \-]?){3}\d{4}\b)";
  }
  return {};
}

namespace {

// One expression per selected pattern, nil for the others.
std::vector<std::unique_ptr<TRegEx16>> CompilePatterns(TpdfRedactPatterns APatterns) {
  // Indexed by the enum value, so rpEmail to rpCard must be contiguous and lie within 0 to 4. A
  // further pattern needs a larger vector here and a new upper bound in each loop that runs to
  // rpCard.
  std::vector<std::unique_ptr<TRegEx16>> res(5);
  for (int p = rpEmail; p <= rpCard; ++p) {
    const auto pat = static_cast<TpdfRedactPattern>(p);
    if (!APatterns.Contains(pat)) continue;
    // The e-mail pattern is tried only where a run starts (\G anchors it there).
    const std::string expr = pat == rpEmail ? "\\G" + PdfRedactPatternExpr(pat) : PdfRedactPatternExpr(pat);
    res[p] = std::make_unique<TRegEx16>(U16(expr), roNone);
  }
  return res;
}

}  // namespace

// Areas come out page by page, within a page first by the words in the given order and then by the
// patterns. As the collector keeps the first of two overlapping matches, a word hit takes
// precedence over a pattern hit.
std::vector<TpdfRedactArea> PdfFindRedactAreas(TpdfDocument* Document, const std::vector<std::string>& Words,
                                               TpdfRedactPatterns Patterns, bool MatchCase) {
  std::vector<TpdfRedactArea> out;
  const std::vector<std::unique_ptr<TRegEx16>> res = CompilePatterns(Patterns);
  std::vector<std::string> words;
  // Words are trimmed, and blank ones are dropped so that the search is never given an empty word.
  for (const std::string& w : Words)
    if (std::string t = Trim(w); !t.empty()) words.push_back(std::move(t));

  TpdfTextExtractor extractor(Document);
  const int32_t n = Document->PageCount();
  for (int32_t i = 0; i < n; ++i) {
    TpdfPage* page = Document->GetPage(i);
    // The extracted text is owned here and lives until the end of the iteration, which the
    // references t and areas depend on.
    std::unique_ptr<TpdfPageText> text = extractor.Extract(page);
    extractor.ReleasePage(page);
    const std::u16string& t = text->Text();
    // A fresh collector per page, because text positions start again at 0 on each one.
    TAreaCollector areas(i, *text, out);
    for (const std::string& w : words)
      for (const TpdfTextMatch& m : text->Find(std::string_view(w), MatchCase))
        areas.Offer(m.Start, m.Length, Utf16ToUtf8(std::u16string_view(t).substr(m.Start, m.Length)));
    for (int p = rpEmail; p <= rpCard; ++p) {
      if (!res[p]) continue;
      // A failing expression ends the whole search: the exception discards the areas of earlier
      // pages along with the local list. The message counts pages from 1.
      try {
        ForEachMatch(static_cast<TpdfRedactPattern>(p), *res[p], t, [&](int64_t s, int64_t e) {
          areas.Offer(static_cast<int32_t>(s), static_cast<int32_t>(e - s),
                      Utf16ToUtf8(std::u16string_view(t).substr(s, e - s)));
        });
      } catch (const ERegularExpressionError& e) {
        // Better no redaction than one that silently misses a match.
        throw EpdfError(Format("Die Suche nach Mustern auf Seite %d ist abgebrochen: %s", {i + 1, e.Message()}));
      }
    }
  }
  return out;
}

// ---- PdfSanitize ----------------------------------------------------------------

namespace {

// Anything that does not resolve to a dictionary, such as a destination array, is not an action
// and gives false.
bool IsJavaScriptAction(TpdfDocument* doc, TpdfObject* o) {
  TpdfDict* a = doc->ResolveDict(o);
  return a && a->NameValue("S", "") == "JavaScript";
}

// Cuts JavaScript actions out of the Next chains below AAction; returns how many.
int32_t StripNextChain(TpdfDocument* doc, TpdfDict* AAction, std::unordered_set<const TpdfObject*>& seen) {
  // AAction itself is not tested, only what follows it; the caller has already looked at AAction.
  // The count is one per removed action, not one per step that disappears with it.
  int32_t count = 0;
  // Chains may loop back or share steps; an action already seen ends the descent.
  if (!AAction || !seen.insert(AAction).second) return 0;
  TpdfObject* next = AAction->Get("Next");
  if (!next) return 0;
  if (TpdfArray* arr = doc->ResolveArray(next)) {
    // Runs backwards so that Delete does not shift entries still to be visited. With Next =
    // [JavaScript, GoTo, JavaScript] entry 2 is deleted, the chain of entry 1 is searched, entry 0
    // is deleted, and the array keeps GoTo with a count of 2.
    for (int32_t i = arr->Count() - 1; i >= 0; --i) {
      if (IsJavaScriptAction(doc, arr->Items(i))) {
        arr->Delete(i);
        ++count;
      } else if (seen.size() < TpdfStructureLimits::kSanitizeChain) {
        count += StripNextChain(doc, doc->ResolveDict(arr->Items(i)), seen);
      }
    }
    // An array emptied by the loop is taken out together with its key.
    if (arr->Count() == 0) AAction->Remove("Next");
    return count;
  }
  if (IsJavaScriptAction(doc, next)) {
    // Whatever was chained behind the script hangs on that action and goes with it.
    AAction->Remove("Next");
    return count + 1;
  }
  // The limit on distinct actions also bounds the depth of the recursion.
  if (seen.size() < TpdfStructureLimits::kSanitizeChain) count += StripNextChain(doc, doc->ResolveDict(next), seen);
  return count;
}

// An action entry: removed when JavaScript, else its chain loses the JavaScript steps.
int32_t StripAction(TpdfDocument* doc, TpdfDict* owner, const char* key) {
  TpdfObject* a = owner->Get(key);
  if (!a) return 0;
  if (IsJavaScriptAction(doc, a)) {
    owner->Remove(key);
    return 1;
  }
  // A new set for each entry, so the chain limit applies to each action chain separately.
  std::unordered_set<const TpdfObject*> seen;
  return StripNextChain(doc, doc->ResolveDict(a), seen);
}

// Visits field nodes depth first, parents before their kids. Entries are pushed in reverse so that
// they pop in document order: Fields [A, B] with A's kids [A1, A2] is visited as A, A1, A2, B.
// Widget kids are visited like fields. AVisit may change the node, but Kids is read only after it
// returns.
template <typename F>
void ForEachField(TpdfDocument* doc, TpdfDict* acro, F&& AVisit) {
  std::vector<TpdfDict*> stack;
  std::unordered_set<const TpdfDict*> seen;
  if (TpdfArray* fields = doc->DictArray(acro, "Fields"))
    for (int32_t i = fields->Count() - 1; i >= 0; --i)
      if (TpdfDict* f = doc->ResolveDict(fields->Items(i))) stack.push_back(f);
  int32_t visited = 0;
  while (!stack.empty() && visited < TpdfStructureLimits::kSanitizeFields) {
    TpdfDict* f = stack.back();
    stack.pop_back();
    // A node reached twice, through a loop or a shared kid, is visited once and does not use up
    // the limit.
    if (!seen.insert(f).second) continue;
    ++visited;
    AVisit(f);
    if (TpdfArray* kids = doc->DictArray(f, "Kids"))
      for (int32_t i = kids->Count() - 1; i >= 0; --i)
        if (TpdfDict* k = doc->ResolveDict(kids->Items(i))) stack.push_back(k);
  }
}

// A value inherited through the field tree.
TpdfObject* FieldValue(TpdfDocument* doc, TpdfDict* f, std::string_view key) {
  // The nearest value wins, the field's own before its parent's. The 64 steps end the climb when
  // Parent links form a loop.
  for (int32_t i = 0; f && i < 64; ++i) {
    if (TpdfObject* v = doc->DictGet(f, key)) return v;
    f = doc->DictDict(f, "Parent");
  }
  return nullptr;
}

// Goes by the document's own claim, a pdfaid:part value in its XMP; conformance is not tested.
bool IsPdfA(TpdfDocument* doc) {
  const std::string xmp = TpdfMetadata::XmpOf(doc);
  return !xmp.empty() && !TpdfMetadata::XmpValue(xmp, "pdfaid:part").empty();
}

}  // namespace

// Each selected item works on its own and adds a line to the report, most of them only when
// something was found. The counters mainly decide whether that line appears.
std::vector<std::string> PdfSanitize(TpdfDocument* Document, TpdfSanitizeItems Items) {
  std::vector<std::string> report;
  TpdfDocument* doc = Document;
  // An incremental save appends changes and leaves the earlier bytes in the file, removed entries
  // included. The flag is set up front, even if no item finds anything.
  doc->SetFullSaveOnly();
  TpdfDict* cat = doc->Catalog();
  TpdfDict* names = doc->DictDict(cat, "Names");
  const int32_t pageCount = doc->PageCount();
  auto pages = [&](auto&& f) {
    for (int32_t i = 0; i < pageCount; ++i) f(doc->GetPage(i));
  };
  // Deletes the matching annotations from the Annots array of every page and returns how many. It
  // runs backwards because Delete shifts the later entries; entries that do not resolve to a
  // dictionary stay.
  auto deleteAnnots = [&](auto&& pred) {
    int32_t count = 0;
    pages([&](TpdfPage* p) {
      TpdfArray* annots = doc->ResolveArray(p->Dict()->Get("Annots"));
      if (!annots) return;
      for (int32_t i = annots->Count() - 1; i >= 0; --i) {
        TpdfDict* a = doc->ResolveDict(annots->Items(i));
        if (a && pred(a)) {
          annots->Delete(i);
          ++count;
        }
      }
    });
    return count;
  };

  if (Items.Contains(siMetadata)) {
    // Just these keys are dropped; other entries of the info dictionary, such as its dates, stay.
    if (TpdfDict* info = doc->InfoDict(false))
      for (const char* k : {"Title", "Author", "Subject", "Keywords", "Creator", "Producer"}) info->Remove(k);
    // PDF/A needs its XMP packet; removing it would break the claim the file makes.
    const bool pdfa = cat && IsPdfA(doc);
    if (cat && !pdfa) cat->Remove("Metadata");
    pages([&](TpdfPage* p) { p->Dict()->Remove("Metadata"); });
    report.push_back(pdfa ? "Dokumentinfo entfernt; die XMP-Metadaten bleiben, weil das Dokument PDF/A ist."
                          : "Metadaten (Dokumentinfo und XMP) entfernt.");
  }
  if (Items.Contains(siAttachments)) {
    int32_t count = 0;
    // The name tree goes as a whole and counts as one, however many files it lists.
    if (names && names->Has("EmbeddedFiles")) {
      names->Remove("EmbeddedFiles");
      ++count;
    }
    if (cat) cat->Remove("AF");
    pages([&](TpdfPage* p) { p->Dict()->Remove("AF"); });
    count += deleteAnnots([](TpdfDict* a) { return a->NameValue("Subtype", "") == "FileAttachment"; });
    if (count > 0) report.push_back("Dateianhänge entfernt.");
  }
  if (Items.Contains(siComments)) {
    const int32_t count = deleteAnnots([](TpdfDict* a) {
      const std::string st = a->NameValue("Subtype", "");
      // Widgets belong to the form and links to navigation, so both stay. Popups are annotations
      // of their own here: a note with its popup adds two to the count.
      return st != "Widget" && st != "Link";
    });
    if (count > 0) report.push_back(Format("%d Kommentare entfernt.", {count}));
  }
  if (Items.Contains(siJavaScript)) {
    int32_t count = 0;
    if (names && names->Has("JavaScript")) {
      names->Remove("JavaScript");
      ++count;
    }
    if (cat) {
      // An opening destination given as an array is not a script and stays.
      count += StripAction(doc, cat, "OpenAction");
      // Additional actions are triggered by events, so the whole entry goes, whatever kinds of
      // action it holds. An A entry, by contrast, loses only its JavaScript.
      if (cat->Has("AA")) {
        cat->Remove("AA");
        ++count;
      }
    }
    pages([&](TpdfPage* p) {
      if (p->Dict()->Has("AA")) {
        p->Dict()->Remove("AA");
        ++count;
      }
      if (TpdfArray* annots = doc->ResolveArray(p->Dict()->Get("Annots")))
        for (int32_t i = 0; i < annots->Count(); ++i) {
          TpdfDict* a = doc->ResolveDict(annots->Items(i));
          if (!a) continue;
          if (a->Has("AA")) {
            a->Remove("AA");
            ++count;
          }
          count += StripAction(doc, a, "A");
        }
    });
    // Fields that are not annotations carry actions too (calculation, format, keystroke).
    if (TpdfDict* acro = doc->DictDict(cat, "AcroForm"))
      ForEachField(doc, acro, [&](TpdfDict* f) {
        // A widget that is also a field was already handled through its page. Its AA is gone by
        // now, so it is not counted twice.
        if (f->Has("AA")) {
          f->Remove("AA");
          ++count;
        }
        count += StripAction(doc, f, "A");
      });
    if (count > 0) report.push_back("JavaScript und automatische Aktionen entfernt.");
  }
  if (Items.Contains(siFormData)) {
    if (TpdfDict* acro = doc->DictDict(cat, "AcroForm")) {
      // The first pass clears values and appearances, the second writes the Off value to buttons.
      ForEachField(doc, acro, [&](TpdfDict* f) {
        f->Remove("V");
        // The appearance shows the old value: cleared text and choice fields lose it,
        // check boxes and radio buttons go to Off.
        const std::string ft = doc->ResolveName(FieldValue(doc, f, "FT"), "");
        // FT and Ff may sit on a parent, hence the lookup through the tree. Bit 1 << 16 (65536)
        // marks a push button, which holds no value; a radio button with flags 32768 does not have
        // it and is reset.
        const int64_t flags = static_cast<int64_t>(doc->ResolveNumber(FieldValue(doc, f, "Ff"), 0));
        // Nodes that only group other fields have no appearance to reset.
        const bool isWidget = f->NameValue("Subtype", "") == "Widget" || f->Has("AP");
        if (!isWidget) return;
        if (ft == "Tx" || ft == "Ch") {
          f->Remove("AP");
        } else if (ft == "Btn" && !(flags & (1 << 16))) {
          f->PutName("AS", "Off");
        }
      });
      ForEachField(doc, acro, [&](TpdfDict* f) {
        const std::string ft = doc->ResolveName(FieldValue(doc, f, "FT"), "");
        const int64_t flags = static_cast<int64_t>(doc->ResolveNumber(FieldValue(doc, f, "Ff"), 0));
        // Only nodes with a name of their own (T) get the value; unnamed widget kids take it from
        // their parent.
        if (ft == "Btn" && !(flags & (1 << 16)) && f->Has("T")) f->PutName("V", "Off");
      });
      // Text and choice widgets have just lost their appearance, so the viewer is asked to build
      // new ones.
      acro->PutBool("NeedAppearances", true);
      report.push_back("Formulareingaben entfernt.");
    }
  }
  if (Items.Contains(siHiddenLayers)) {
    // Only looks and reports: the OFF list of the default configuration is read and nothing is
    // changed.
    TpdfDict* d = doc->DictDict(doc->DictDict(cat, "OCProperties"), "D");
    TpdfArray* off = doc->DictArray(d, "OFF");
    if (off && off->Count() > 0)
      report.push_back(
          "Hinweis: ausgeblendete Ebenen gefunden; ihr Inhalt bleibt in der Datei, bis die Ebene geschwärzt wird.");
  }
  if (Items.Contains(siThumbnails)) {
    int32_t count = 0;
    pages([&](TpdfPage* p) {
      if (p->Dict()->Has("Thumb")) {
        p->Dict()->Remove("Thumb");
        ++count;
      }
    });
    if (count > 0) report.push_back("Vorschaubilder entfernt.");
  }
  if (Items.Contains(siPrivateData)) {
    int32_t count = 0;
    if (cat && cat->Has("PieceInfo")) {
      cat->Remove("PieceInfo");
      ++count;
    }
    pages([&](TpdfPage* p) {
      if (p->Dict()->Has("PieceInfo")) {
        p->Dict()->Remove("PieceInfo");
        ++count;
      }
    });
    if (count > 0) report.push_back("Private Programmdaten (PieceInfo) entfernt.");
  }
  // Adds a hint for the user; no text is touched here.
  if (Items.Contains(siHiddenText))
    report.push_back("Verdeckter Text: über „Suchen und schwärzen“ bzw. Schwärzen der Fläche entfernen.");
  return report;
}

// ---- PdfRedactDocumentTexts ------------------------------------------------------

namespace {

// Bytes from 0x80 up count as name characters, so a UTF-8 name is not split in the middle.
bool IsXmlNameChar(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == ':' || c == '_' ||
         c == '-' || c == '.' || static_cast<unsigned char>(c) >= 0x80;
}

std::string XmlEscaped(std::string_view AText) {
  return XmlEscapeText(AText, true);
}

// One pass over the texts beside the page content.
class TTextRedactor {
 public:
  TTextRedactor(TpdfDocument* ADocument, const std::vector<std::string>& AWords, TpdfRedactPatterns APatterns,
                bool AMatchCase, bool ACountOnly)
      : FDoc(ADocument), FMatchCase(AMatchCase), FApply(!ACountOnly), FPatterns(CompilePatterns(APatterns)) {
    // Words are folded once here in the same way as the text in Redacted; the two can be compared
    // only because of that.
    for (const std::string& w : AWords)
      if (std::string t = Trim(w); !t.empty()) FWords.push_back(Folded(U16(t)));
  }

  // Returns the number of changed entries, not of occurrences: a title with two hits counts once.
  // A counting run takes the same path with FApply off, so both modes count by the same rules.
  int32_t Run() {
    TpdfDict* cat = FDoc->Catalog();
    Outlines(cat);
    Annotations();
    if (TpdfDict* acro = FDoc->DictDict(cat, "AcroForm")) Fields(acro);
    if (TpdfDict* info = FDoc->InfoDict(false))
      for (int32_t i = 0; i < info->Count(); ++i)
        if (const std::string& k = info->Keys(i); k != "CreationDate" && k != "ModDate") Count(Value(info->Values(i), 0));
    if (cat) Count(Xmp(cat->Get("Metadata")));
    for (int32_t i = 0; i < FDoc->PageCount(); ++i) Count(Xmp(FDoc->GetPage(i)->Dict()->Get("Metadata")));
    // Appearances are drawn from the stored values, so this has to wait until all the texts have
    // been replaced.
    if (FApply && FCount > 0) {
      Appearances();
      FDoc->SetFullSaveOnly();
    }
    return FCount;
  }

 private:
  // Line ends and tabs match a space, as in the page search.
  std::u16string Folded(std::u16string AText) const {
    // Replaces unit by unit and keeps the length, so a position found in the folded text is valid
    // in the original. A folding that changes the length would make Redacted cut in the wrong
    // place.
    for (char16_t& c : AText) {
      if (c == u'\n' || c == u'\r' || c == u'\t') c = u' ';
      else if (!FMatchCase) c = zef::pdf::detail::PdfSearchLower(c);
    }
    return AText;
  }

  // The text with every occurrence replaced; false when there is none.
  bool Redacted(const std::u16string& AText, std::u16string& AOut) const {
    // Start and end (exclusive) of every hit, in no particular order until sorted. Words are
    // searched in the folded text, patterns in the original, whose capitals they depend on.
    std::vector<std::pair<size_t, size_t>> hits;
    if (!FWords.empty()) {
      const std::u16string hay = Folded(AText);
      for (const std::u16string& w : FWords)
        for (size_t at = hay.find(w); at != std::u16string::npos; at = hay.find(w, at + w.size()))
          hits.emplace_back(at, at + w.size());
    }
    for (int p = rpEmail; p <= rpCard; ++p) {
      if (!FPatterns[p]) continue;
      try {
        ForEachMatch(static_cast<TpdfRedactPattern>(p), *FPatterns[p], AText, [&](int64_t s, int64_t e) {
          // An empty match would insert a mark without removing anything.
          if (e > s) hits.emplace_back(static_cast<size_t>(s), static_cast<size_t>(e));
        });
      } catch (const ERegularExpressionError& e) {
        throw EpdfError(Format("Die Suche nach Mustern in den Texten des Dokuments ist abgebrochen: %s", {e.Message()}));
      }
    }
    if (hits.empty()) return false;
    std::sort(hits.begin(), hits.end());
    static const std::u16string kMark = U16(kPdfRedactedText);
    AOut.clear();
    size_t pos = 0;
    // Hits that overlap or touch become one mark: (0,4), (4,9) and (12,15) give one mark for 0 to
    // 9 and one for 12 to 15, with the characters 9 to 11 kept between them.
    for (size_t i = 0; i < hits.size();) {
      size_t end = hits[i].second;
      size_t j = i + 1;
      while (j < hits.size() && hits[j].first <= end) end = std::max(end, hits[j++].second);
      AOut.append(AText, pos, hits[i].first - pos);
      AOut += kMark;
      pos = end;
      i = j;
    }
    AOut.append(AText, pos, std::u16string::npos);
    return true;
  }

  // AOut is left alone when nothing was found.
  bool RedactedUtf8(std::string_view AText, std::string& AOut) const {
    std::u16string out;
    if (!Redacted(U16(AText), out)) return false;
    AOut = Utf16ToUtf8(out);
    return true;
  }

  // XML text and attribute values redacted; markup, names and namespace URIs stay.
  bool RedactedXml(std::string_view AXml, std::string& AOut) const {
    bool changed = false;
    std::string out;
    out.reserve(AXml.size());
    std::string red;
    auto text = [&](size_t AFrom, size_t ATo, bool AEntities) {
      const std::string_view seg = AXml.substr(AFrom, ATo - AFrom);
      // Entities are decoded before the search, so the word "R&D" is found in "R&amp;D". A segment
      // without a hit is copied in its original spelling; only a changed one is escaped anew.
      const std::string plain = AEntities ? PdfXmlDecodeEntities(seg) : std::string(seg);
      if (RedactedUtf8(plain, red)) {
        out += AEntities ? XmlEscaped(red) : red;
        changed = true;
      } else {
        out.append(seg);
      }
    };
    // Raw text between an opening and a closing delimiter (comments, CDATA).
    auto raw = [&](size_t AAt, std::string_view AOpen, std::string_view AClose) {
      size_t end = AXml.find(AClose, AAt + AOpen.size());
      // Without a closing delimiter the rest of the input counts as content, and no delimiter is
      // added.
      if (end == std::string_view::npos) end = AXml.size();
      out.append(AOpen);
      text(AAt + AOpen.size(), end, false);
      if (end < AXml.size()) out.append(AClose);
      return std::min(AXml.size(), end + AClose.size());
    };
    const size_t n = AXml.size();
    size_t i = 0;
    // i is the first byte not yet handled. Every branch writes out what it passes over, so the
    // markup survives byte for byte.
    while (i < n) {
      const size_t lt = AXml.find('<', i);
      if (lt == std::string_view::npos) {
        text(i, n, true);
        break;
      }
      text(i, lt, true);
      const std::string_view rest = AXml.substr(lt);
      // Comments and CDATA are tested before the general "<!" case, which would match them too and
      // stop at their first ">".
      if (rest.starts_with("<!--")) {
        i = raw(lt, "<!--", "-->");
      } else if (rest.starts_with("<![CDATA[")) {
        i = raw(lt, "<![CDATA[", "]]>");
      } else if (rest.starts_with("<?") || rest.starts_with("<!")) {
        // Processing instructions and declarations stay as they are.
        const size_t end = AXml.find('>', lt);
        i = end == std::string_view::npos ? n : end + 1;
        out.append(AXml.substr(lt, i - lt));
      } else {
        size_t j = lt + 1;
        out += '<';
        std::string name;
        // Quoted values are consumed whole, so a ">" inside one does not end the tag.
        while (j < n && AXml[j] != '>') {
          const char c = AXml[j];
          if (c == '"' || c == '\'') {
            size_t close = AXml.find(c, j + 1);
            if (close == std::string_view::npos) close = n;
            out += c;
            // A changed namespace URI would detach the prefixed names from their meaning.
            if (name.starts_with("xmlns")) out.append(AXml.substr(j + 1, close - j - 1));
            else text(j + 1, close, true);
            if (close < n) out += c;
            // For an unclosed quote this is n + 1; the check and the minimum after the loop allow
            // for that.
            j = close + 1;
            name.clear();
            continue;
          }
          if (IsXmlNameChar(c)) {
            // The first name character after a separator starts a new name. In href="x" the "="
            // leaves "href" in place until the quote is reached, which is when it is needed.
            if (!IsXmlNameChar(AXml[j - 1])) name.clear();
            name += c;
          }
          out += c;
          ++j;
        }
        if (j < n) out += '>';
        i = std::min(n, j + 1);
      }
    }
    if (changed) AOut = std::move(out);
    return changed;
  }

  void Count(bool AChanged) { FCount += AChanged ? 1 : 0; }

  // A text string, or an array of them (options, pairs of export value and text, several
  // selected values).
  bool Value(TpdfObject* AValue, int32_t ADepth) {
    TpdfObject* v = FDoc->Resolve(AValue);
    if (auto* s = PdfCast<TpdfString>(v)) {
      std::string red;
      if (!RedactedUtf8(s->AsText(), red)) return false;
      if (FApply) {
        // The existing object is changed in place, so everything that refers to it sees the new
        // text. The fresh string only supplies the encoding.
        std::unique_ptr<TpdfString> fresh = TpdfString::CreateText(red);
        s->SetBytes(fresh->Bytes());
        s->SetHex(fresh->Hex());
      }
      return true;
    }
    bool changed = false;
    // Arrays are opened at depth 0 and 1, which is enough for options given as pairs: list, pair,
    // string. Value is called before "|| changed" so that a hit does not skip the remaining items.
    if (auto* a = PdfCast<TpdfArray>(v); a && ADepth < 2)
      for (int32_t i = 0; i < a->Count(); ++i) changed = Value(a->Items(i), ADepth + 1) || changed;
    return changed;
  }

  // Rich text (XHTML) as a text string or a stream.
  bool RichText(TpdfObject* AValue) {
    TpdfObject* v = FDoc->Resolve(AValue);
    std::string red;
    if (auto* s = PdfCast<TpdfString>(v)) {
      if (!RedactedXml(s->AsText(), red)) return false;
      if (FApply) {
        std::unique_ptr<TpdfString> fresh = TpdfString::CreateText(red);
        s->SetBytes(fresh->Bytes());
        s->SetHex(fresh->Hex());
      }
      return true;
    }
    if (auto* st = PdfCast<TpdfStream>(v)) {
      const TBytes data = FDoc->StreamData(st);
      if (!RedactedXml(std::string_view(reinterpret_cast<const char*>(data.data()), data.size()), red)) return false;
      if (FApply) PdfSetStreamData(st, TBytes(red.begin(), red.end()), true);
      return true;
    }
    return false;
  }

  bool Xmp(TpdfObject* AValue) {
    TpdfStream* st = FDoc->ResolveStream(AValue);
    if (!st) return false;
    const TBytes data = FDoc->StreamData(st);
    std::string red;
    if (!RedactedXml(std::string_view(reinterpret_cast<const char*>(data.data()), data.size()), red)) return false;
    // Unfiltered, as PDF/A wants its metadata.
    if (FApply) PdfSetStreamData(st, TBytes(red.begin(), red.end()), false);
    return true;
  }

  bool Entry(TpdfDict* ADict, std::string_view AKey) {
    const bool changed = Value(ADict->Get(AKey), 0);
    Count(changed);
    return changed;
  }

  void Outlines(TpdfDict* ACatalog) {
    std::vector<TpdfDict*> stack;
    std::unordered_set<const TpdfDict*> seen;
    if (TpdfDict* first = FDoc->DictDict(FDoc->DictDict(ACatalog, "Outlines"), "First")) stack.push_back(first);
    // The set of visited items doubles as the counter for the limit and stops loops in the links.
    while (!stack.empty() && seen.size() < static_cast<size_t>(TpdfStructureLimits::kRedactOutlineItems)) {
      TpdfDict* item = stack.back();
      stack.pop_back();
      if (!seen.insert(item).second) continue;
      Entry(item, "Title");
      // The sibling is pushed first so that the children come off the stack before it.
      if (TpdfDict* next = FDoc->DictDict(item, "Next")) stack.push_back(next);
      if (TpdfDict* first = FDoc->DictDict(item, "First")) stack.push_back(first);
    }
  }

  void Annotations() {
    std::unordered_set<const TpdfDict*> seen;
    for (int32_t p = 0; p < FDoc->PageCount(); ++p) {
      TpdfArray* annots = FDoc->ResolveArray(FDoc->GetPage(p)->Dict()->Get("Annots"));
      for (int32_t i = 0; annots && i < annots->Count(); ++i) {
        TpdfDict* d = FDoc->ResolveDict(annots->Items(i));
        // An annotation listed on several pages is handled and counted once.
        if (!d || !seen.insert(d).second) continue;
        const std::string subtype = d->NameValue("Subtype", "");
        const bool contents = Entry(d, "Contents");
        // A widget's T is its field's name, which scripts and form data refer to.
        if (subtype != "Widget") Entry(d, "T");
        Entry(d, "Subj");
        Count(RichText(d->Get("RC")));
        // Free text shows its contents on the page, so it is queued for redrawing. The queue needs
        // an object number, which only an entry held by reference has.
        if (contents && subtype == "FreeText")
          if (auto* r = PdfCast<TpdfRef>(annots->Items(i))) FFreeTexts.push_back({p, r->Num()});
      }
    }
  }

  void Fields(TpdfDict* AAcroForm) {
    ForEachField(FDoc, AAcroForm, [&](TpdfDict* f) {
      // V and Opt can be visible in the widget, as can the rich text; a change there marks the
      // field for a new appearance. DV, TU and TM are redacted without that.
      bool shown = Entry(f, "V");
      shown = Entry(f, "Opt") || shown;
      const bool rich = RichText(f->Get("RV"));
      Count(rich);
      for (const char* key : {"DV", "TU", "TM"}) Entry(f, key);
      if (shown || rich) FShownFields.insert(f);
    });
  }

  // A field whose value or options changed here or in one of its ancestors.
  bool Shown(const TpdfField& AField) {
    TpdfDict* d = AField.Dict;
    for (int32_t i = 0; d && i < 64; ++i, d = FDoc->DictDict(d, "Parent"))
      if (FShownFields.count(d)) return true;
    return false;
  }

  void Appearances() {
    if (!FShownFields.empty()) {
      TpdfFormFiller filler(FDoc, nullptr);
      bool viewerBuilds = false;
      // Read after the replacement, so f.Value is already the redacted text; setting it again
      // makes the filler draw it.
      for (const TpdfField& f : PdfReadFields(FDoc)) {
        if (!Shown(f)) continue;
        try {
          if (f.FieldType == ftText) filler.SetText(f.FullName, f.Value);
          else if (f.FieldType == ftCombo || f.FieldType == ftList) filler.SetChoice(f.FullName, f.Value);
        } catch (const EpdfError&) {
          // No appearance of ours: the old one must go all the same.
          for (const TpdfWidget& w : f.Widgets) w.Dict->Remove("AP");
          viewerBuilds = true;
        }
      }
      filler.Finish();
      if (viewerBuilds)
        if (TpdfDict* acro = FDoc->DictDict(FDoc->Catalog(), "AcroForm")) acro->PutBool("NeedAppearances", true);
    }
    if (!FFreeTexts.empty()) {
      TpdfAnnotator annotator(FDoc, nullptr);
      // Contents is read back from the object and set unchanged, so that the annotator renews the
      // appearance.
      for (const auto& [page, num] : FFreeTexts)
        if (TpdfDict* d = FDoc->ResolveDict(FDoc->GetObject(num)))
          if (auto* s = PdfCast<TpdfString>(FDoc->Resolve(d->Get("Contents"))))
            annotator.SetContents(page, num, s->AsText());
      annotator.Finish();
    }
  }

  TpdfDocument* FDoc;
  bool FMatchCase;
  bool FApply;
  std::vector<std::unique_ptr<TRegEx16>> FPatterns;
  std::vector<std::u16string> FWords;  // folded
  int32_t FCount = 0;
  std::unordered_set<const TpdfDict*> FShownFields;
  std::vector<std::pair<int32_t, int32_t>> FFreeTexts;  // page, object number
};

}  // namespace

// With CountOnly the document stays unchanged and the result tells how many entries a real run
// would alter.
int32_t PdfRedactDocumentTexts(TpdfDocument* Document, const std::vector<std::string>& Words,
                               TpdfRedactPatterns Patterns, bool MatchCase, bool CountOnly) {
  return TTextRedactor(Document, Words, Patterns, MatchCase, CountOnly).Run();
}
