/*
 * Plans print jobs and translates between them and the text of the CUPS tools. ZrPrintReport
 * passes a job to the one registered backend. For its part, a backend can call ZrPlanPrintPages
 * for the page sides in printing order, ZrPrintRuns to cut that list into stretches with the same
 * tray, and ZrLpArguments to build the command line for each. The parsers turn lpstat and
 * lpoptions output into names and printer records, and skip lines they do not recognise instead of
 * failing. The registered backend is the only changeable state kept between calls.
 */
#include "report/printing/zefReport.Printing.h"

#include <algorithm>
#include <charconv>
#include <set>

#include "report/core/zefReport.Core.Types.h"

namespace {

// A local static is built on first use, so a static initialiser in another source file can
// register a backend whatever the order of initialisation.
TzrPrintBackendRef& Registry() {
  static TzrPrintBackendRef backend;
  return backend;
}

// Text that ends in a line feed yields a last empty line: "a\n" gives "a" and "". A carriage
// return stays on its line, so callers trim.
std::vector<std::string> SplitLines(std::string_view AText) {
  std::vector<std::string> lines;
  size_t start = 0;
  while (start <= AText.size()) {
    size_t lf = AText.find('\n', start);
    if (lf == std::string_view::npos) lf = AText.size();
    lines.emplace_back(AText.substr(start, lf - start));
    start = lf + 1;
  }
  return lines;
}

// A run of blanks counts as one separator, and blanks at either end add no empty part.
std::vector<std::string> SplitBlanks(std::string_view AText) {
  std::vector<std::string> parts;
  size_t i = 0;
  while (i < AText.size()) {
    while (i < AText.size() && (AText[i] == ' ' || AText[i] == '\t')) ++i;
    size_t j = i;
    while (j < AText.size() && AText[j] != ' ' && AText[j] != '\t') ++j;
    if (j > i) parts.emplace_back(AText.substr(i, j - i));
    i = j;
  }
  return parts;
}

std::string WithoutStars(std::string_view AText) {
  std::string s;
  for (char c : AText)
    if (c != '*') s += c;
  return s;
}

bool OneOf(std::string_view AText, std::initializer_list<std::string_view> AWords) {
  return std::any_of(AWords.begin(), AWords.end(), [&](std::string_view w) { return SameText(AText, w); });
}

// Millimetres with at most two decimals and no trailing zeros.
std::string MmText(int64_t AMicrons) {
  char buf[32];
  // to_chars ignores the locale, so the decimal sign is a point in any language. 215900 gives
  // "215.90" and then "215.9"; 210000 gives "210.00", then "210." and "210". Stripping zeros stops
  // at the point, so the zeros of whole numbers survive.
  auto r = std::to_chars(buf, buf + sizeof buf, static_cast<double>(AMicrons) / 1000.0, std::chars_format::fixed, 2);
  std::string s(buf, r.ptr);
  while (!s.empty() && s.back() == '0') s.pop_back();
  if (!s.empty() && s.back() == '.') s.pop_back();
  return s;
}

}  // namespace

int32_t TzrPrinterInfo::FindSource(std::string_view ANameOrId) const {
  for (size_t i = 0; i < Sources.size(); ++i)
    if (SameText(Sources[i].Name, ANameOrId) || SameText(Sources[i].Id, ANameOrId)) return static_cast<int32_t>(i);
  return -1;
}

TzrPrintBackendRef ZrPrintBackend() { return Registry(); }

// Replaces the earlier backend; a null reference leaves none, and ZrPrintReport then raises.
void ZrRegisterPrintBackend(TzrPrintBackendRef ABackend) { Registry() = std::move(ABackend); }

void ZrPrintReport(const TzrRenderedReport* AReport, const TzrPrintSettings& ASettings) {
  // The local reference keeps the backend alive through the job even if another one is registered
  // meanwhile.
  TzrPrintBackendRef backend = ZrPrintBackend();
  if (!backend) throw EzrPrintError("Drucken wird auf dieser Plattform nicht unterstützt.");
  backend->Print(AReport, ASettings);
}

// Settings count pages from 1, the plan from 0. In duplex two successive entries of a copy are the
// front and back of one sheet, so empty pages are put in where the next copy would otherwise start
// on a back.
std::vector<TzrPlannedPage> ZrPlanPrintPages(int32_t APageCount, const TzrPrintSettings& ASettings) {
  if (APageCount < 1) throw EzrPrintError("Keine Seiten zum Drucken.");
  const int32_t from = ASettings.FromPage < 1 ? 1 : ASettings.FromPage;
  // Zero or a number past the end means the last page. With 10 pages, 8 to 0 prints 8, 9 and 10,
  // while 12 to 0 becomes 12 to 10 and raises.
  const int32_t to = (ASettings.ToPage < 1 || ASettings.ToPage > APageCount) ? APageCount : ASettings.ToPage;
  if (to < from)
    throw EzrPrintError(Format("Seitenbereich %d–%d ist leer.", {ASettings.FromPage, ASettings.ToPage}));
  const int32_t copies = ASettings.Copies < 1 ? 1 : ASettings.Copies;
  if (copies > 999) throw EzrPrintError("Höchstens 999 Kopien.");
  const std::string& later = ASettings.SourceOther.empty() ? ASettings.SourceFirst : ASettings.SourceOther;
  const bool duplex = ASettings.Duplex != dxNone;
  const int32_t n = to - from + 1;

  std::vector<TzrPlannedPage> plan;
  // An upper bound: every page of every copy, doubled for the backs in duplex, plus one filler per
  // copy.
  plan.reserve(static_cast<size_t>(n) * static_cast<size_t>(copies) * (duplex ? 2 : 1) + static_cast<size_t>(copies));
  auto add = [&](int32_t AIndex, int32_t AP, int32_t ACopy) {
    // AP counts sides within one copy from 0, so sides 0 and 1 share sheet 0 in duplex. Each copy
    // therefore takes its own first sheet from SourceFirst.
    const int32_t sheet = duplex ? AP / 2 : AP;
    plan.push_back({AIndex, sheet == 0 ? ASettings.SourceFirst : later, ACopy, !(duplex && AP % 2 == 1)});
  };
  if (ASettings.Collate || copies == 1) {
    for (int32_t c = 1; c <= copies; ++c) {
      int32_t p = 0;
      for (int32_t page = from; page <= to; ++page) add(page - 1, p++, c);
      // Three pages in two duplex copies give 0, 1, 2, -1, 0, 1, 2. The last copy needs no filler,
      // as nothing follows it.
      if (duplex && n % 2 == 1 && c < copies) add(-1, p++, c);
    }
  } else {
    for (int32_t page = from; page <= to; ++page) {
      // Uncollated copies repeat each page before the next one. In duplex every page gets an empty
      // back, so page offset o takes sides 2o and 2o + 1: two pages in two copies give 0, -1, 0,
      // -1, 1, -1, 1, -1.
      const int32_t o = page - from;
      for (int32_t c = 1; c <= copies; ++c) {
        if (duplex) {
          add(page - 1, 2 * o, c);
          add(-1, 2 * o + 1, c);
        } else {
          add(page - 1, o, c);
        }
      }
    }
  }
  return plan;
}

// Only neighbours are joined, so a tray that returns later opens a new run and the printing order
// holds. Two collated one-sided copies of three pages, with a separate first tray, make four runs.
std::vector<TzrPrintRun> ZrPrintRuns(const std::vector<TzrPlannedPage>& APlanned) {
  std::vector<TzrPrintRun> runs;
  for (const TzrPlannedPage& p : APlanned) {
    if (runs.empty() || !SameText(runs.back().Source, p.Source)) runs.push_back({p.Source, "", {}});
    runs.back().Pages.push_back(p.PageIndex);
  }
  return runs;
}

std::vector<TzrPrintRun> ZrPrintRuns(const std::vector<TzrPlannedPage>& APlanned, const TzrRenderedReport& AReport) {
  std::vector<TzrPrintRun> runs;
  // Kept across the loop so that an empty page takes the size of the page before it and does not
  // break the run.
  std::string media;
  for (const TzrPlannedPage& p : APlanned) {
    if (p.PageIndex >= 0) {
      const TzrRenderedPage* page = AReport.GetPage(p.PageIndex);
      media = ZrMediaKeyword(page->Width(), page->Height());
    } else if (media.empty()) {
      // Reached only when the list starts with an empty page. Lists from ZrPlanPrintPages start
      // with a real one.
      const TzrRenderedPage* page = AReport.GetPage(0);
      media = ZrMediaKeyword(page->Width(), page->Height());
    }
    if (runs.empty() || !SameText(runs.back().Source, p.Source) || runs.back().Media != media)
      runs.push_back({p.Source, media, {}});
    runs.back().Pages.push_back(p.PageIndex);
  }
  return runs;
}

std::string ZrMediaKeyword(int64_t AWidth, int64_t AHeight) {
  bool landscape = false;
  // The orientation result is not used: the custom name below puts the shorter side first in any
  // case.
  const std::string key = ZrPaperKeyForSize(AWidth, AHeight, landscape);
  // Paper names that mean the same size to CUPS; B sizes and envelopes are ambiguous there
  // (JIS against ISO, EnvDL against DL) and go by their measures.
  static const std::set<std::string, std::less<>> kCupsNames = {
      "a0", "a1", "a2", "a3", "a4", "a5", "a6", "a7", "letter", "legal", "tabloid", "executive", "statement", "env10"};
  if (kCupsNames.count(key)) return key;
  const int64_t w = std::min(AWidth, AHeight), h = std::max(AWidth, AHeight);
  const std::string size = MmText(w) + "x" + MmText(h) + "mm";
  // The size serves both as the name and as the measures of the keyword: 250000 by 176000 gives
  // "custom_176x250mm_176x250mm".
  return "custom_" + size + "_" + size;
}

// ---- CUPS text routines ------------------------------------------------------------------

std::string ZrShellQuote(std::string_view AText) {
  // Nothing can be escaped inside single quotes, so an inner quote closes the word, adds an
  // escaped quote and opens it again: it's becomes 'it'\''s'. Empty text becomes '', still one
  // word.
  std::string s = "'";
  for (char c : AText) {
    if (c == '\'')
      s += "'\\''";
    else
      s += c;
  }
  return s + "'";
}

std::vector<std::string> ZrParseLpstatPrinters(std::string_view AOutput) {
  std::vector<std::string> names;
  for (const std::string& raw : SplitLines(AOutput)) {
    const std::string line = Trim(raw);
    if (line.empty()) continue;
    std::string name;
    // Two forms are read: "printer NAME ..." lines and bare names, one per line. Other lines
    // containing a blank are taken for messages and skipped.
    if (StartsText("printer ", line)) {
      const auto words = SplitBlanks(line);
      if (words.size() < 2) continue;
      name = words[1];
    } else if (line.find(' ') != std::string::npos) {
      continue;
    } else {
      name = line;
    }
    if (std::find(names.begin(), names.end(), name) == names.end()) names.push_back(name);
  }
  return names;
}

std::string ZrParseLpstatDefault(std::string_view AOutput) {
  // The colon matters: "no system default destination" lacks it, so that answer falls through to
  // the empty result.
  static constexpr std::string_view kPhrase = "default destination:";
  for (const std::string& line : SplitLines(AOutput)) {
    const size_t at = line.find(kPhrase);
    if (at != std::string::npos) return Trim(std::string_view(line).substr(at + kPhrase.size()));
  }
  return "";
}

std::string ZrLpOptionValue(std::string_view AOutput, std::string_view AKey) {
  // The added first blank and the blanks put for line breaks let every key be found as " key=".
  // The leading blank of the needle keeps a search for "info" from matching inside
  // "printer-info=".
  std::string text = " ";
  text.reserve(AOutput.size() + 1);
  for (char c : AOutput) text += (c == '\r' || c == '\n') ? ' ' : c;
  const std::string needle = " " + std::string(AKey) + "=";
  const size_t at = text.find(needle);
  if (at == std::string::npos || AKey.empty()) return "";
  size_t i = at + needle.size();
  std::string value;
  // A quote closes the value only where the text ends or a blank and the next name= follow.
  auto closes = [&](size_t q) {
    size_t k = q + 1;
    if (k >= text.size()) return true;
    if (text[k] != ' ') return false;
    while (k < text.size() && text[k] == ' ') ++k;
    if (k >= text.size()) return true;
    size_t e = k;
    while (e < text.size() && text[e] != ' ' && text[e] != '=' && text[e] != '\'' && text[e] != '"') ++e;
    // In 'Size 5' tray' the quote after 5 is followed by a word that ends at a quote and not at
    // "=", so it stays in the value.
    return e > k && e < text.size() && text[e] == '=';
  };
  if (i < text.size() && (text[i] == '"' || text[i] == '\'')) {
    const char quote = text[i++];
    // Without a closing quote the value runs to the end of the text.
    while (i < text.size()) {
      const char c = text[i];
      // The character after a backslash is taken as it is, so an escaped quote cannot close the
      // value.
      if (c == '\\' && i + 1 < text.size()) {
        value += text[i + 1];
        i += 2;
        continue;
      }
      if (c == quote && closes(i)) break;
      value += c;
      ++i;
    }
  } else {
    while (i < text.size() && text[i] != ' ') {
      if (text[i] == '\\' && i + 1 < text.size()) {
        value += text[i + 1];
        i += 2;
        continue;
      }
      value += text[i++];
    }
  }
  return Trim(value);
}

// Only adds to the record: flags are set but never cleared, and trays are appended.
// "InputSlot/Media Source: *Auto Tray1" is cut at the slash to the option InputSlot and adds the
// trays Auto and Tray1.
void ZrParseLpOptions(std::string_view AOutput, TzrPrinterInfo& AInfo) {
  for (const std::string& line : SplitLines(AOutput)) {
    const size_t colon = line.find(':');
    if (colon == std::string::npos) continue;
    std::string option = Trim(std::string_view(line).substr(0, colon));
    const size_t slash = option.find('/');
    if (slash != std::string::npos) option.resize(slash);
    const auto choices = SplitBlanks(Trim(std::string_view(line).substr(colon + 1)));
    if (OneOf(option, {"InputSlot", "MediaSource", "media-source"})) {
      for (const std::string& choice : choices) {
        const std::string tray = choice.starts_with('*') ? choice.substr(1) : choice;
        // The lookup keeps a tray from being listed twice when it appears under more than one of
        // these options.
        if (!tray.empty() && AInfo.FindSource(tray) < 0) AInfo.Sources.push_back({tray, tray});
      }
    } else if (OneOf(option, {"Duplex", "sides"})) {
      // It is enough that a two-sided choice is offered; it need not be the starred, current one.
      for (const std::string& choice : choices)
        if (OneOf(WithoutStars(choice), {"DuplexNoTumble", "DuplexTumble", "two-sided-long-edge", "two-sided-short-edge"}))
          AInfo.SupportsDuplex = true;
    } else if (OneOf(option, {"ColorModel", "print-color-mode"})) {
      for (const std::string& choice : choices)
        if (OneOf(WithoutStars(choice), {"RGB", "CMYK", "color"})) AInfo.SupportsColor = true;
    }
  }
}

// Each element reaches lp as one argument without a shell, so titles and names with blanks need no
// quoting.
std::vector<std::string> ZrLpArguments(const std::string& APrinter, const std::string& ATitle,
                                       const std::string& ATray, TzrDuplex ADuplex, bool AMonochrome,
                                       const std::string& AMedia) {
  std::vector<std::string> args;
  if (!APrinter.empty()) args.insert(args.end(), {"-d", APrinter});
  if (!ATitle.empty()) args.insert(args.end(), {"-t", ATitle});
  // Indexed by TzrDuplex, so the order must follow that enum; a value beyond it falls back to
  // one-sided.
  static const char* const kSides[] = {"sides=one-sided", "sides=two-sided-long-edge", "sides=two-sided-short-edge"};
  args.insert(args.end(), {"-o", kSides[ADuplex <= dxShortEdge ? ADuplex : dxNone]});
  // ZrParseLpOptions accepts trays under either option name, so the choice is sent under both.
  if (!ATray.empty()) args.insert(args.end(), {"-o", "InputSlot=" + ATray, "-o", "media-source=" + ATray});
  if (AMonochrome) args.insert(args.end(), {"-o", "print-color-mode=monochrome", "-o", "ColorModel=Gray"});
  if (!AMedia.empty()) args.insert(args.end(), {"-o", "media=" + AMedia});
  return args;
}

// Accepts the shown name or the id in any ASCII case and returns the id as the printer spells it.
// An unknown tray gives an empty text, for which ZrLpArguments adds no tray option.
std::string ZrPaperSourceId(const TzrPrinterInfo& AInfo, std::string_view ANameOrId) {
  if (ANameOrId.empty()) return "";
  const int32_t i = AInfo.FindSource(ANameOrId);
  return i < 0 ? "" : AInfo.Sources[static_cast<size_t>(i)].Id;
}
