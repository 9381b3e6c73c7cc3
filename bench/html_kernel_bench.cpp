// The layout kernel over block lists shaped like the help page (200 KB) and the mail page (2 MB)
// of HtmlBenchPages.h, one block per heading, paragraph, list item and table row, with Chromium's
// layout of the same HTML beside it (the first forced layout, read from the page title).
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "bench/HtmlBenchPages.h"
#include "htmlviewer/tables/uHtmlViewerLayoutKernel.h"

namespace {

std::u16string U16(const std::string& s) { return std::u16string(s.begin(), s.end()); }

// Source path and formatting context path are the same here. Row builds on this block too, so its
// font size and bottom margin reach table rows as well.
THtmlLayoutBlock Block(THtmlLayoutBlockKind AKind, const std::string& APath, const std::string& AText) {
  THtmlLayoutBlock b;
  b.Kind = AKind;
  b.SourceNodePath = b.FormattingContextPath = U16(APath);
  b.Rare.Mut().MetaText = U16(AText);
  b.FontSize = 16;
  b.MarginBottom = 8;
  return b;
}

// One row with its cells. AKey names the table: rows that belong together must be given the same
// key, while APath differs from row to row. The column count is the number of cells passed.
THtmlLayoutBlock Row(const std::string& APath, const std::string& AKey, std::vector<std::string> ACells) {
  THtmlLayoutBlock r = Block(mlbTableRow, APath, "");
  r.TableKey = U16(AKey);
  r.Table.Mut().TableColumnCount = static_cast<int32_t>(ACells.size());
  for (size_t c = 0; c < ACells.size(); ++c) {
    THtmlLayoutCell cell;
    cell.ColumnIndex = static_cast<int32_t>(c);
    cell.Text = U16(ACells[c]);
    cell.FontSize = 14;
    cell.PaddingLeft = cell.PaddingRight = 4;
    r.CellItems.push_back(std::move(cell));
  }
  return r;
}

// Each round adds nine blocks: heading, paragraph, list container, three items and three rows. The
// limit is 200 * 1024 / 40 = 5,120 blocks, one per 40 bytes of page, and is tested between rounds,
// so the list ends at 569 * 9 = 5,121.
std::vector<THtmlLayoutBlock> HelpBlocks() {
  std::vector<THtmlLayoutBlock> out;
  const std::string body = "html[0]/body[1]";
  for (int i = 0, n = 0; out.size() < 200 * 1024 / 40; ++i) {
    const std::string at = body + "/";
    // n numbers the children of body across all tags, so the first round gives h2[0], p[1], ul[2]
    // and table[3] and the next starts at h2[4]. No two of these paths are equal.
    out.push_back(Block(mlbHeading, at + "h2[" + std::to_string(n++) + "]", "Abschnitt " + std::to_string(i)));
    out.push_back(Block(mlbParagraph, at + "p[" + std::to_string(n++) + "]",
                        "Mit Seiten & Formularen arbeiten Sie über die nächste Seite; Tastenkürzel Strg+P – siehe unten."));
    const std::string ul = at + "ul[" + std::to_string(n++) + "]";
    THtmlLayoutBlock list = Block(mlbContainer, ul, "");
    out.push_back(list);
    // The items extend the container's path, for example ul[2]/li[0]; that prefix is what ties
    // them to the list in this flat vector.
    for (int k = 0; k < 3; ++k) out.push_back(Block(mlbListItem, ul + "/li[" + std::to_string(k) + "]", "Zweiter Punkt"));
    const std::string table = at + "table[" + std::to_string(n++) + "]";
    out.push_back(Row(table + "/tbody[0]/tr[0]", table, {"Befehl", "Wirkung"}));
    out.push_back(Row(table + "/tbody[0]/tr[1]", table, {"Öffnen", "Lädt eine Datei"}));
    out.push_back(Row(table + "/tbody[0]/tr[2]", table, {"Speichern", "Schreibt sie"}));
  }
  return out;
}

// Two blocks per mail row, a full-width wrapper and a centred inner table. The limit 2 * 1024 *
// 1024 / 400 comes to 5,242 blocks, reached exactly after 2,621 rounds.
std::vector<THtmlLayoutBlock> MailBlocks() {
  std::vector<THtmlLayoutBlock> out;
  const std::string body = "html[0]/body[1]";
  for (int i = 0; out.size() < 2 * 1024 * 1024 / 400; ++i) {
    const std::string outer = body + "/table[" + std::to_string(i) + "]";
    THtmlLayoutBlock wrap = Block(mlbContainer, outer, "");
    wrap.WidthPercent = 100;
    out.push_back(wrap);
    // The row's path lies below the wrapper's, but its key is its own, outer plus "/inner", so
    // each inner table is a separate table of one row.
    THtmlLayoutBlock row = Row(outer + "/tbody[0]/tr[0]/td[0]/table[0]/tbody[0]/tr[0]", outer + "/inner",
                               {"Sehr geehrte Damen und Herren, Ihre Bestellung Nr. " + std::to_string(i) + " – versandt."});
    // One hint for the one column, equal to the 600 px set as the row's width below; the two
    // should be changed together.
    row.Table.Mut().TableColumnHints = {600};
    row.CellItems[0].ImageWidth = 120;
    row.CellItems[0].ImageHeight = 40;
    row.MarginLeftAuto = row.MarginRightAuto = true;
    row.WidthPx = 600;
    out.push_back(row);
  }
  return out;
}

// make is called before the loop, so building the block list is not timed. The kernel gets the
// same const list in each iteration, at a width of 800.
void BM_Kernel(benchmark::State& state, std::vector<THtmlLayoutBlock> (*make)()) {
  const std::vector<THtmlLayoutBlock> blocks = make();
  size_t fragments = 0;
  for (auto _ : state) {
    const THtmlLayoutKernel k = BuildLayoutKernel(blocks, 800);
    fragments = k.Fragments.size();
    benchmark::DoNotOptimize(k.EstimatedContentHeight);
  }
  state.counters["blocks"] = static_cast<double>(blocks.size());
  state.counters["fragments"] = static_cast<double>(fragments);
}
BENCHMARK_CAPTURE(BM_Kernel, help_200k, HelpBlocks)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Kernel, mail_2m, MailBlocks)->Unit(benchmark::kMillisecond);

// Chromium: the first forced layout of the whole page after parsing, in milliseconds.
void BM_Chromium(benchmark::State& state, std::string (*page)()) {
  const std::string html = page();
  // Reading offsetHeight forces the browser to lay the page out at once, so the two clock readings
  // enclose that layout. The result travels out in the title.
  const std::string script = "const t0=performance.now();document.body.offsetHeight;"
                             "document.title='T'+(performance.now()-t0)";
  for (auto _ : state) {
    // The text must begin with a number, because stod throws on anything else; an empty answer is
    // therefore caught first.
    const std::string t = zef::bench::ChromiumTitleFigures(html, script);
    if (t.empty()) {
      state.SkipWithError("chromium gave no figures");
      break;
    }
    // Manual time is in seconds: a figure of 12.5 ms is passed on as 0.0125.
    state.SetIterationTime(std::stod(t) / 1000.0);
  }
}
// With manual time the browser's start-up and parsing stay out of the result, which is the mean of
// three page measurements.
BENCHMARK_CAPTURE(BM_Chromium, help_200k, zef::bench::HelpPage)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Chromium, mail_2m, zef::bench::MailPage)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);

}  // namespace
