/*
 * Turns a report into a display list of drawn pages. The static Render makes an engine for one run
 * and lays the report out once, then up to twice more when the report mentions total pages. During
 * a pass the layout sets the current rows, page and aggregate range in the run context, and
 * expressions read them back through ResolveName and Aggregate. The page flow works on the state
 * that FPs points to, which LayoutPage sets up, so its helpers need a page in progress. Script
 * routines fire around the bands and act on a copy of the report.
 */
#include "report/rendering/zefReport.Rendering.Engine.h"

#include <charconv>
#include <cmath>

#include "platform/rtl/zefRtl.Unicode.h"
#include "report/core/zefReport.Core.DataObjects.h"
#include "report/core/zefReport.Core.Model.h"
#include "report/rendering/zefReport.Rendering.EngineState.h"
#include "report/rendering/zefReport.Rendering.Objects.h"

using namespace zef::report::detail;

namespace {

// Being a local static, the factory is built on first use, so a binding can register even while
// other static objects are still being initialized.
TzrScriptFactory& ScriptFactory() {
  static TzrScriptFactory factory;
  return factory;
}

// Folds only A to Z, independent of locale; all other characters must match exactly.
bool SameAscii(std::u16string_view a, std::u16string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    char16_t x = a[i], y = b[i];
    if (x >= u'A' && x <= u'Z') x = static_cast<char16_t>(x + 32);
    if (y >= u'A' && y <= u'Z') y = static_cast<char16_t>(y + 32);
    if (x != y) return false;
  }
  return true;
}

bool ContainsTotalPages(std::string_view AText) {
  return LowerCase(AText).find("totalpages") != std::string::npos;
}

// Decides only whether Render repeats its passes. A hit inside a longer word merely costs extra
// passes, and placeholders are filled by FillPageTotals in either case.
bool UsesTotalPages(const TzrReport& AReport) {
  if (ContainsTotalPages(AReport.FScript)) return true;
  for (int32_t p = 0; p < AReport.PageCount(); ++p) {
    const TzrPage* page = AReport.GetPage(p);
    for (int32_t b = 0; b < page->Count(); ++b) {
      const TzrBand* band = page->GetBand(b);
      for (int32_t o = 0; o < band->Count(); ++o)
        if (auto* t = dynamic_cast<const TzrTextObject*>(band->GetObject(o)); t && ContainsTotalPages(t->Text()))
          return true;
    }
  }
  return false;
}

// Whole-text number reads; anything else is not a number.
bool ReadInt(std::string_view AText, int64_t& AValue) {
  // from_chars skips no leading blanks, takes no plus sign and ignores the locale. For "12a" it
  // stops at the "a", so the end check rejects the text; a number too large for the type comes
  // back as an error.
  auto r = std::from_chars(AText.data(), AText.data() + AText.size(), AValue);
  return r.ec == std::errc() && r.ptr == AText.data() + AText.size() && !AText.empty();
}

bool ReadFloat(std::string_view AText, double& AValue) {
  auto r = std::from_chars(AText.data(), AText.data() + AText.size(), AValue);
  return r.ec == std::errc() && r.ptr == AText.data() + AText.size() && !AText.empty();
}

}  // namespace

void ZrSetScriptFactory(TzrScriptFactory AFactory) { ScriptFactory() = std::move(AFactory); }

// A report for which this is false is laid out directly, which spares RunPass the render copy.
bool ZrReportUsesScript(const TzrReport& AReport) {
  if (!Trim(AReport.FScript).empty()) return true;
  for (int32_t p = 0; p < AReport.PageCount(); ++p) {
    const TzrPage* page = AReport.GetPage(p);
    for (int32_t b = 0; b < page->Count(); ++b) {
      const TzrBand* band = page->GetBand(b);
      if (!band->FOnBeforePrint.empty() || !band->FOnAfterPrint.empty()) return true;
      for (int32_t o = 0; o < band->Count(); ++o)
        if (!band->GetObject(o)->OnBeforePrint().empty()) return true;
    }
  }
  return false;
}

// ---- Run context ---------------------------------------------------------------------------

int32_t TzrRunContext::CurrentRow(const TzrDataTable* ATable) const {
  auto it = FCurrent.find(ATable);
  return it == FCurrent.end() ? 0 : it->second;
}

// Looks a name up in a fixed order: built-in names, report parameters, script variables, then
// "table.field". An earlier match hides a later one, so a script variable called "Page" is not
// reached. True means the name is known, even if its value stays null.
bool TzrRunContext::ResolveName(const std::u16string& AName, TzrValue& AValue) {
  AValue = TzrValue::Null();
  TzrReport* report = FEngine ? FEngine->Report() : nullptr;
  // The clock was fixed when the engine was made, so all pages and passes show the same time.
  const TDateTime now = FEngine ? FEngine->Now() : 0;
  if (SameAscii(AName, u"Page")) return AValue = TzrValue::FromInt(FPage), true;
  // The whole part of a TDateTime is the day and the fraction the time of day: 45000.75 gives the
  // date 45000 and the time 0.75, which is 18:00.
  if (SameAscii(AName, u"Date")) return AValue = TzrValue::FromDate(std::trunc(now)), true;
  if (SameAscii(AName, u"Time")) return AValue = TzrValue::FromDate(now - std::trunc(now)), true;
  if (SameAscii(AName, u"Now")) return AValue = TzrValue::FromDate(now), true;
  if (SameAscii(AName, u"Title")) {
    AValue = TzrValue::FromString(report ? Utf8ToUtf16(report->Title()) : std::u16string());
    return true;
  }
  if (SameAscii(AName, u"TotalPages")) {
    // In the first pass the total is still 0 and the name yields placeholder text. Later passes
    // yield a real integer, which expressions can calculate with.
    const int32_t total = FEngine ? FEngine->KnownTotal() : 0;
    AValue = total <= 0 ? TzrValue::FromString(std::u16string(kZrPageTotalPlaceholder)) : TzrValue::FromInt(total);
    return true;
  }
  if (SameAscii(AName, u"Line")) return AValue = TzrValue::FromInt(FLine), true;
  if (AName.size() >= 6 && SameAscii(std::u16string_view(AName).substr(0, 6), u"Param.") && report) {
    TzrReportParameter param;
    if (report->FindParameter(Utf16ToUtf8(AName.substr(6)), param)) {
      std::string text = report->ParameterText(param.Name);
      // A parameter without text counts as known and stays null, whatever its type.
      if (text.empty()) return true;
      switch (param.ParamType) {
        case ptInteger: {
          int64_t v = 0;
          AValue = TzrValue::FromInt(ReadInt(text, v) ? v : 0);
          break;
        }
        case ptNumber: {
          // Accepts a decimal comma: "3,5" is read as 3.5. Text that is still no number gives 0.
          if (size_t comma = text.find(','); comma != std::string::npos) text[comma] = '.';
          double v = 0;
          // from_chars also reads "inf" and "nan", which the finite check turns into 0.
          AValue = TzrValue::FromFloat(ReadFloat(text, v) && std::isfinite(v) ? v : 0);
          break;
        }
        case ptDate: {
          TDateTime d = 0;
          // A date that cannot be read is kept as the text the user entered instead of being lost.
          AValue = TryISO8601ToDate(text, d) ? TzrValue::FromDate(d) : TzrValue::FromString(Utf8ToUtf16(text));
          break;
        }
        case ptBoolean: AValue = TzrValue::FromBool(SameText(text, "true")); break;
        case ptText: AValue = TzrValue::FromString(Utf8ToUtf16(text)); break;
      }
      return true;
    }
  }
  // A "Param." name that the report does not declare also gets here and is then tried as a field
  // of a table called "Param".
  const size_t dot = AName.find(u'.');
  if (FEngine && FEngine->Script() && dot == std::u16string::npos)
    if (FEngine->Script()->TryGetVariable(AName, AValue)) return true;
  if (dot == std::u16string::npos || !FEngine) return false;
  TzrDataTable* table = FEngine->Table(Utf16ToUtf8(AName.substr(0, dot)));
  if (!table) return false;
  const int field = table->FieldIndex(std::u16string_view(AName).substr(dot + 1));
  if (field < 0) return false;
  const int32_t row = CurrentRow(table);
  // A row outside the table, for example row 0 of an empty one, leaves the value null but the name
  // still counts as resolved.
  if (row >= 0 && row < table->RowCount()) AValue = table->Value(row, field);
  return true;
}

// Evaluates the argument once per row of the current aggregate range by moving the table's current
// row, and puts that row back afterwards. Returns false when no aggregate table is set. Without
// any values, sum and count give 0, while average, minimum and maximum stay null.
bool TzrRunContext::Aggregate(TzrAggregate AKind, const TzrExprNode* AArg, TzrValue& AValue) {
  AValue = TzrValue::Null();
  if (!FAggTable) return false;
  const TzrDataTable* table = FAggTable;
  // The argument may run a nested aggregate that changes the rows: iterate over a copy.
  const std::vector<int32_t> list = FAggRows;
  // A filled row list wins over the range. The list 4, 7, 9 is walked by index 0 to 2; with an
  // empty list, the range 3 to 5 visits rows 3, 4 and 5. The range 0 to -1 visits nothing, which
  // is how callers express "no rows".
  const int64_t from = list.empty() ? FAggFrom : 0;
  const int64_t to = list.empty() ? FAggTo : static_cast<int64_t>(list.size()) - 1;
  // CurrentRow answers 0 both for row 0 and for no row, so whether a row was set has to be
  // remembered separately.
  const bool had = HasRow(table);
  const int32_t saved = CurrentRow(table);
  auto restore = [&] {
    if (had) SetRow(table, saved);
    else ClearRow(table);
  };
  int64_t count = 0;
  bool first = true;
  TzrValue acc = TzrValue::FromInt(0);
  try {
    for (int64_t i = from; i <= to; ++i) {
      SetRow(table, list.empty() ? static_cast<int32_t>(i) : list[static_cast<size_t>(i)]);
      // Without an argument there is nothing to evaluate and the rows themselves are counted.
      if (!AArg) {
        ++count;
        continue;
      }
      TzrValue v = AArg->Evaluate(this);
      // Null values count neither in the sum nor in the divisor: the average of 10, null and 20 is
      // 15.
      if (v.IsNull()) continue;
      ++count;
      switch (AKind) {
        case agSum:
        case agAvg:
          // One float value makes the total a float from there on. Integers stay integers until a
          // value of another kind turns the total into a decimal.
          if (v.Kind == vkFloat || acc.Kind == vkFloat) {
            acc = TzrValue::FromFloat(acc.AsFloat() + v.AsFloat());
          } else if (v.Kind == vkInt && acc.Kind == vkInt) {
            // Integer sums wrap around like integer "+" of expressions.
            acc = TzrValue::FromInt(static_cast<int64_t>(static_cast<uint64_t>(acc.I) + static_cast<uint64_t>(v.I)));
          } else {
            // Two 64-bit values always fit into 128 bits, so the sum is exact and its range can be
            // checked before it is narrowed.
            const __int128 sum = static_cast<__int128>(acc.AsDecimal()) + v.AsDecimal();
            if (sum > INT64_MAX || sum < INT64_MIN) throw EInvalidOperation("Ungültige Gleitkommaoperation");
            acc = TzrValue::FromDecimal(static_cast<int64_t>(sum));
          }
          break;
        case agMin:
          if (first || ZrCompareValues(v, acc) < 0) acc = v;
          break;
        case agMax:
          if (first || ZrCompareValues(v, acc) > 0) acc = v;
          break;
        case agCount: break;
      }
      first = false;
    }
  } catch (...) {
    // An error in the argument must not leave the context on a row of the aggregate, because the
    // surrounding band goes on reading the current row.
    restore();
    throw;
  }
  restore();
  switch (AKind) {
    case agSum: AValue = acc; break;
    case agCount: AValue = TzrValue::FromInt(count); break;
    case agAvg:
      if (count == 0) break;
      if (acc.Kind == vkFloat) {
        AValue = TzrValue::FromFloat(acc.F / static_cast<double>(count));
      } else {
        // Exact division of the scaled value, ties to the even last digit.
        const __int128 raw = acc.AsDecimal();
        // With count 2, a scaled value of 5 gives quotient 2 and remainder 1, a tie, and stays at
        // the even 2; 7 gives 3 and moves to 4. For negative values the step goes down, so -7 ends
        // at -4.
        __int128 q = raw / count, rem = raw % count;
        const __int128 twice = (rem < 0 ? -rem : rem) * 2;
        if (twice > count || (twice == count && (q % 2 != 0))) q += raw < 0 ? -1 : 1;
        AValue = TzrValue::FromDecimal(static_cast<int64_t>(q));
      }
      break;
    case agMin:
    case agMax:
      if (!first) AValue = acc;
      break;
  }
  return true;
}

// ---- Engine, passes and the report ---------------------------------------------------------

TzrRenderEngine::TzrRenderEngine(TzrTextMeasurer* AMeasurer, TDateTime ANow)
    : FNow(ANow), FMeasurer(AMeasurer), FContext(std::make_unique<TzrRunContext>(this)) {}

TzrRenderEngine::~TzrRenderEngine() = default;

std::unique_ptr<TzrRenderedReport> TzrRenderEngine::Render(TzrReport* AReport) {
  return Render(AReport, NowLocal(), nullptr);
}

std::unique_ptr<TzrRenderedReport> TzrRenderEngine::Render(TzrReport* AReport, TDateTime ANow) {
  return Render(AReport, ANow, nullptr);
}

// A first pass may yield 12 pages, so the second runs with a known total of 12. If the wider or
// narrower numbers shift the layout to 13 pages, a third pass runs with 13 and its result is kept
// without a further check. The loop ends early once the count agrees with the total used.
std::unique_ptr<TzrRenderedReport> TzrRenderEngine::Render(TzrReport* AReport, TDateTime ANow,
                                                           TzrTextMeasurer* AMeasurer) {
  if (!AReport) throw EzrError("Kein Report zum Rendern.");
  const bool useScript = ScriptFactory() && ZrReportUsesScript(*AReport);
  TzrRenderEngine engine(AMeasurer, ANow);
  std::unique_ptr<TzrRenderedReport> result = engine.RunPass(*AReport, useScript);
  if (UsesTotalPages(*AReport)) {
    for (int pass = 0; pass < 2; ++pass) {
      if (result->Count() == engine.FKnownTotal) break;
      engine.FKnownTotal = result->Count();
      // Frees the previous display list first, so that two complete ones are not held at once.
      result.reset();
      result = engine.RunPass(*AReport, useScript);
    }
  }
  return result;
}

// A scripted pass works on its own fresh copy, so what a script changes reaches neither the
// caller's report nor the next pass.
std::unique_ptr<TzrRenderedReport> TzrRenderEngine::RunPass(TzrReport& AReport, bool AUseScript) {
  if (!AUseScript) {
    FReport = &AReport;
    return LayoutReport();
  }
  std::unique_ptr<TzrReport> copy = AReport.CreateRenderCopy();
  FReport = copy.get();
  TzrScriptCallbacks callbacks;
  callbacks.Value = [this](const std::u16string& AText) {
    TzrExpression e(AText);
    return e.Evaluate(FContext.get());
  };
  callbacks.Page = [this] { return FContext->FPage; };
  callbacks.Line = [this] { return FContext->FLine; };
  // Counts the pages begun so far. While RunMain runs there is no result yet and the answer is 0.
  callbacks.PageCount = [this] { return FResult ? FResult->Count() : 0; };
  // Declared after the copy and the callbacks, so it is destroyed before them: the script goes
  // while the report it was bound to still exists, and FReport does not keep pointing at the copy.
  // This also holds when the layout throws.
  struct TRestore {
    TzrRenderEngine& E;
    TzrReport& R;
    ~TRestore() {
      E.FScript.reset();
      E.FReport = &R;
    }
  } restore{*this, AReport};
  FScript = ScriptFactory()(*copy, callbacks);
  // Rows left over from the previous pass would otherwise be visible to the script's main part.
  // The factory may return nothing; the pass then goes on without script calls.
  FContext->ClearRows();
  if (FScript) FScript->RunMain();
  return LayoutReport();
}

std::unique_ptr<TzrRenderedReport> TzrRenderEngine::LayoutReport() {
  FResult = std::make_unique<TzrRenderedReport>(FReport->Title());
  FContext->ClearRows();
  try {
    for (int32_t p = 0; p < FReport->PageCount(); ++p) {
      TzrPage* page = FReport->GetPage(p);
      if (!page->FSubreport) LayoutPage(*page, false, 0);
    }
    FillPageTotals();
  } catch (...) {
    // Leaves the engine without a half-built result, the same state that moving the result out
    // gives after success.
    FResult.reset();
    throw;
  }
  return std::move(FResult);
}

// Runs after the last page, when the count is final. It replaces the placeholder in text items
// only, and finds nothing to do where a later pass already printed the number.
void TzrRenderEngine::FillPageTotals() {
  char buf[16];
  auto r = std::to_chars(buf, buf + sizeof buf, FResult->Count());
  const std::string total(buf, r.ptr);
  for (int32_t p = 0; p < FResult->Count(); ++p)
    for (TzrDrawItem& it : FResult->GetPage(p)->Items()) {
      if (it.Kind != zdkText) continue;
      // The search resumes behind the inserted digits. The placeholder takes 8 bytes and a total
      // of "12" only 2, so the next position follows from the new text, not the old.
      for (size_t pos = it.Text.find(kZrPageTotalPlaceholderUtf8); pos != std::string::npos;
           pos = it.Text.find(kZrPageTotalPlaceholderUtf8, pos + total.size()))
        it.Text.replace(pos, kZrPageTotalPlaceholderUtf8.size(), total);
    }
}

// Without a result there is no list to add to and the message is dropped, for example during a
// preview. Each text is kept once, so a band that repeats for many rows warns a single time.
void TzrRenderEngine::Warn(const std::string& AText) {
  if (!FResult) return;
  auto& w = FResult->Warnings();
  // Messages that quote data (one per row) could otherwise make every further warning slower.
  if (w.size() >= static_cast<size_t>(kMaxWarnings)) return;
  for (const std::string& s : w)
    if (s == AText) return;
  w.push_back(AText);
}

bool TzrRenderEngine::PreviewExpression(TzrReport* AReport, const std::string& AExpression, std::string& AText) {
  AText.clear();
  if (Trim(AExpression).empty()) {
    AText = "Kein Ausdruck.";
    return false;
  }
  TzrRenderEngine engine(nullptr, NowLocal());
  engine.FReport = AReport;
  engine.FContext->FPage = 1;
  engine.FContext->FLine = 1;
  try {
    TzrExpression e(Utf8ToUtf16(AExpression));
    TzrValue v = e.Evaluate(engine.FContext.get());
    AText = v.IsNull() ? "(leer)" : Utf16ToUtf8(v.AsText());
    return true;
  } catch (const Exception& ex) {
    AText = ex.Message();
    return false;
  }
}

std::string TzrRenderEngine::Expand(const std::string& AText, const std::string& APattern,
                                    std::vector<std::string>* AWarnings, bool AEscapeHtml) {
  // Text without a bracket has nothing to expand; returning it as it is saves both conversions,
  // and it is not escaped either.
  if (AText.find('[') == std::string::npos) return AText;
  std::vector<std::u16string> warnings;
  std::u16string out = ZrExpandText(Utf8ToUtf16(AText), FContext.get(), Utf8ToUtf16(APattern),
                                    AWarnings ? &warnings : nullptr, AEscapeHtml);
  if (AWarnings)
    for (const auto& w : warnings) AWarnings->push_back(Utf16ToUtf8(w));
  return Utf16ToUtf8(out);
}

// ---- Page flow -----------------------------------------------------------------------------

bool TzrRenderEngine::Fits(int64_t AHeight) const { return FPs->Y + AHeight <= FPs->Bottom - FPs->FooterReserve; }
// Page headers count as placed too. The split loop therefore compares with ContentStart instead,
// which lies below them.
bool TzrRenderEngine::PlacedSomething() const { return FPs->Y > FPs->Top; }
// Space between top margin and footers: with Bottom 1000, a footer reserve of 100 and Top 50 it is
// 850. Page headers are not deducted.
int64_t TzrRenderEngine::PageSpace() const { return FPs->Bottom - FPs->FooterReserve - FPs->Top; }

// Breaks at most once and does not check again, so a band taller than a page overflows rather than
// causing endless pages. True tells the caller that the page changed and the band has to be laid
// out anew.
bool TzrRenderEngine::EnsureSpace(int64_t AHeight, bool AForce) {
  if ((!Fits(AHeight) || AForce) && PlacedSomething()) {
    NewPage();
    return true;
  }
  return false;
}

// Moves a block only if a page could hold it. With a page space of 850 and 300 left, a block of
// 400 moves, while one of 900 starts where it is.
void TzrRenderEngine::KeepSpace(int64_t AHeight) {
  if (PlacedSomething() && !Fits(AHeight) && AHeight <= PageSpace()) NewPage();
}

// Lays out one report page over as many output pages as it needs. Embedded mode starts at 0, uses
// AWidth, has no margins, page headers or footers, and reports its height through FEmbeddedHeight.
// A nested call stacks its own state on top of the outer page's.
void TzrRenderEngine::LayoutPage(TzrPage& APage, bool AEmbedded, int64_t AWidth) {
  TPageState ps;
  ps.Page = &APage;
  ps.Embedded = AEmbedded;
  ps.X0 = AEmbedded ? 0 : APage.MarginLeft();
  ps.Top = AEmbedded ? 0 : APage.MarginTop();
  ps.Bottom = AEmbedded ? kEmbeddedBottom : APage.Height() - APage.MarginBottom();
  ps.ContentWidth = AEmbedded ? AWidth : APage.ContentWidth();
  // Reserves the footers' room before anything is placed, since every fit check subtracts it.
  if (!AEmbedded)
    for (int32_t b = 0; b < APage.Count(); ++b)
      if (TzrBand* band = APage.GetBand(b); band->Kind() == bkPageFooter && band->FVisible)
        ps.FooterReserve += band->Height();
  ps.Y = ps.Top;
  TPageState* outer = FPs;
  FPs = &ps;
  // FPs points at the local state above, so it must return to the outer page before that state
  // dies, on an exception as well.
  struct TCleanup {
    TzrRenderEngine& E;
    TPageState* Outer;
    ~TCleanup() {
      E.FDriverTable = nullptr;
      E.RestoreAllTables();
      E.FPs = Outer;
    }
  } cleanup{*this, outer};

  std::vector<TzrBand*> bands;
  for (int32_t b = 0; b < APage.Count(); ++b) bands.push_back(APage.GetBand(b));
  ps.Bands = bands;

  TzrBand* driver = nullptr;
  TzrDataTable* driverTable = nullptr;
  size_t driverIndex = bands.size();
  // The first visible master band whose source can be loaded drives the page. A band with a
  // missing source is warned about and the search continues.
  for (size_t i = 0; i < bands.size(); ++i) {
    TzrBand* band = bands[i];
    if (band->Kind() != bkMasterData || !band->FVisible || band->FDataSource.empty()) continue;
    if (TzrDataTable* t = Table(band->FDataSource)) {
      driver = band;
      driverTable = t;
      driverIndex = i;
      break;
    }
    Warn(band->Name() + ": Datenquelle \"" + band->FDataSource + "\" ist nicht verfügbar.");
  }
  if (driver) {
    // From here on the returned table has to be used, as it may differ from the one passed in. The
    // last emitted row is reset before the first page headers, whose aggregates then cover no
    // rows.
    driverTable = PrepareDriverTable(*driver, driverTable);
    FDriverTable = driverTable;
    FEmittedLastRow = -1;
  }
  StartPage();
  // Titles come before the page headers and only here; NewPage repeats the headers alone.
  for (TzrBand* band : bands)
    if (band->Kind() == bkReportTitle && band->FVisible) EmitBand(*band);
  EmitPageHeaders();
  std::vector<TzrBand*> headers, footers;
  for (TzrBand* band : bands) {
    if (!band->FVisible) continue;
    if (band->Kind() == bkGroupHeader) headers.push_back(band);
    else if (band->Kind() == bkGroupFooter) footers.push_back(band);
    else if (band->Kind() == bkDetailData && !ps.FirstDetail) ps.FirstDetail = band;
  }
  if (driver) {
    for (size_t i = 0; i < driverIndex; ++i)
      if (bands[i]->Kind() == bkMasterData) EmitBand(*bands[i]);
    LayoutMasterData(*driver, *driverTable, headers, footers, true);
    for (size_t i = driverIndex + 1; i < bands.size(); ++i) {
      TzrBand* band = bands[i];
      if (band->Kind() != bkMasterData || !band->FVisible) continue;
      if (!band->FDataSource.empty()) LayoutSecondaryData(*band);
      else EmitBand(*band);
    }
  } else {
    // Without a driving band, the data and group bands that name no source are printed once each,
    // in page order.
    for (TzrBand* band : bands) {
      const TzrBandKind k = band->Kind();
      if (k != bkGroupHeader && k != bkMasterData && k != bkDetailHeader && k != bkDetailData && k != bkDetailFooter &&
          k != bkGroupFooter)
        continue;
      if ((k == bkMasterData || k == bkDetailData) && !band->FDataSource.empty()) {
        if (k == bkDetailData) Warn(band->Name() + ": Detailband ohne Datenband mit Datenquelle.");
        continue;
      }
      EmitBand(*band);
    }
  }
  // The summary sees the whole table: with 40 rows the range is 0 to 39 and the current row 39.
  // For an empty table the range is 0 to -1 and the row -1, so fields read as null.
  for (TzrBand* band : bands) {
    if (band->Kind() != bkReportSummary) continue;
    if (driverTable) {
      SetAggregateRange(driverTable, 0, driverTable->RowCount() - 1);
      FContext->SetRow(driverTable, driverTable->RowCount() - 1);
    }
    EmitBand(*band);
    if (driverTable) {
      SetAggregateRange(nullptr, 0, -1);
      FContext->ClearRow(driverTable);
    }
  }
  // An unfinished row of columns has to be added to Y first, because the embedded height is taken
  // from Y.
  FlushColumns();
  EmitPageFooters();
  FEmbeddedHeight = ps.Y;
}

// Begins an output page and resets what belongs to it. A first row of -1 means that no data row
// has been printed on this page yet.
void TzrRenderEngine::StartPage() {
  TPageState& ps = *FPs;
  ps.Rendered = ps.Embedded ? FResult->AddPage(ps.ContentWidth, ps.Bottom)
                            : FResult->AddPage(ps.Page->Width(), ps.Page->Height());
  FContext->FPage = ps.Rendered->Number();
  FPageFirstRow = -1;
  FPageLastRow = -1;
  ps.Y = ps.Top;
  ps.ContentStart = ps.Top;
  // A background watermark goes into the list before any band; a front one follows after the
  // footers.
  if (!ps.Page->FWatermarkFront) AddWatermark();
}

// The footers must come before StartPage, which replaces the page number and clears the row range
// their aggregates use.
void TzrRenderEngine::NewPage() {
  FlushColumns();
  EmitPageFooters();
  StartPage();
  EmitPageHeaders();
}

void TzrRenderEngine::EmitPageHeaders() {
  TPageState& ps = *FPs;
  if (ps.Embedded) return;
  // A page can break in the middle of a group, whose aggregate range has to be back in place after
  // the headers. The headers themselves see all rows printed so far, which gives carried-forward
  // totals: after rows 0 to 24, a sum covers 25 rows.
  TSavedRange saved(*FContext);
  SetAggregateRange(FDriverTable, 0, FEmittedLastRow);
  for (TzrBand* band : ps.Bands) {
    if (band->Kind() != bkPageHeader) continue;
    // A hidden band still gets its routine called, since the routine may show it; visibility is
    // then checked again.
    if (!band->FVisible && !(FScript && !band->FOnBeforePrint.empty())) continue;
    FireBeforePrint(*band);
    if (!band->FVisible) continue;
    TzrBandInstance inst = LayoutWithEvents(*band);
    PlaceItems(inst, ps.Y, 0);
    ps.Y += inst.Height;
    FireAfterPrint(*band);
  }
  // A page that holds only titles and page headers still counts as empty for the split loop.
  ps.ContentStart = ps.Y;
}

void TzrRenderEngine::EmitPageFooters() {
  TPageState& ps = *FPs;
  if (ps.Embedded) return;
  {
    TSavedRange saved(*FContext);
    // Footer aggregates cover the rows of this page alone, or none when it has no data row.
    if (FPageFirstRow < 0) SetAggregateRange(FDriverTable, 0, -1);
    else SetAggregateRange(FDriverTable, FPageFirstRow, FPageLastRow);
    int64_t y = ps.Bottom - ps.FooterReserve;
    for (TzrBand* band : ps.Bands) {
      if (band->Kind() != bkPageFooter) continue;
      if (!band->FVisible && !(FScript && !band->FOnBeforePrint.empty())) continue;
      FireBeforePrint(*band);
      if (!band->FVisible) continue;
      TzrBandInstance inst = LayoutWithEvents(*band);
      PlaceItems(inst, y, 0);
      // Steps by the declared height, the same one the reserve was added up from: with Bottom 1000
      // and footers of 30 and 20, they start at 950 and 980.
      y += band->Height();
      FireAfterPrint(*band);
    }
  }
  if (ps.Page->FWatermarkFront) AddWatermark();
}

// Object events are switched on for this one layout and off again even after an exception. Callers
// that lay the same band out again use LayoutBand directly, so the flag is off for the repeat.
TzrBandInstance TzrRenderEngine::LayoutWithEvents(TzrBand& ABand) {
  FFireObjectEvents = FScript != nullptr;
  struct TClear {
    bool& F;
    ~TClear() { F = false; }
  } clear{FFireObjectEvents};
  return LayoutBand(ABand);
}

int64_t TzrRenderEngine::LaidOutHeight(TzrBand& ABand) { return LayoutBand(ABand).Height; }

// Prints one band: the routine before print, visibility, layout, page break or split, placing,
// then the routine after print. The first routine runs before the visibility check because it may
// show or hide the band.
void TzrRenderEngine::EmitBand(TzrBand& ABand) {
  TPageState& ps = *FPs;
  if (FScript && !ABand.FOnBeforePrint.empty()) FireBeforePrint(ABand);
  if (!ABand.FVisible) return;
  TzrBandInstance inst = LayoutWithEvents(ABand);
  if (ABand.FColumns > 1 && (ABand.Kind() == bkMasterData || ABand.Kind() == bkDetailData)) {
    EmitColumnBand(ABand, inst);
    return;
  }
  // A full-width band has to start below a row of columns that is still open.
  FlushColumns();
  // A page break inside an embedded page would start a page nobody sees: ignore it there.
  const bool startNewPage = ABand.FStartNewPage && !ps.Embedded;
  if (ABand.FAllowSplit) {
    if (startNewPage && PlacedSomething()) {
      NewPage();
      // The page number and page-related values have changed, so texts laid out for the old page
      // could be wrong.
      inst = LayoutBand(ABand);
    }
    int attempts = 0;
    // Each turn either fits, puts a first part on this page and carries the rest to the next, or
    // moves the band on whole. After the attempt limit the loop ends and the remainder is placed
    // below anyway, so no content is dropped.
    for (;;) {
      const int64_t avail = ps.Bottom - ps.FooterReserve - ps.Y;
      if (inst.Height <= avail) break;
      if (++attempts > kMaxSplitAttempts) {
        Warn(ABand.Name() + ": Band ließ sich nicht teilen.");
        break;
      }
      TzrBandInstance first, rest;
      if (avail >= kMinSplitSpace && SplitInstance(inst, avail, first, rest)) {
        PlaceItems(first, ps.Y, 0);
        ps.Y += first.Height;
        NewPage();
        inst = std::move(rest);
        continue;
      }
      // Titles and page headers alone do not make a page full: the band overflows here
      // instead of starting page after page of headers.
      if (ps.Y <= ps.ContentStart) break;
      NewPage();
    }
  } else if (EnsureSpace(inst.Height, startNewPage)) {
    inst = LayoutBand(ABand);
  }
  PlaceItems(inst, ps.Y, 0);
  ps.Y += inst.Height;
  FireAfterPrint(ABand);
}

// Places instances side by side and moves Y only when a row is full, by the height of its tallest
// member.
void TzrRenderEngine::EmitColumnBand(TzrBand& ABand, TzrBandInstance& AInstance) {
  TPageState& ps = *FPs;
  if (ps.ColumnBand != &ABand) {
    FlushColumns();
    ps.ColumnBand = &ABand;
  }
  // Space is checked only at the start of a row, so a row stays on one page. The break goes
  // through FlushColumns, which forgets the current band, hence it is set again.
  if (ps.ColCount == 0 && EnsureSpace(AInstance.Height, false)) {
    ps.ColumnBand = &ABand;
    AInstance = LayoutBand(ABand);
  }
  // A fixed width wins; otherwise the columns share what the gaps leave. With content width 1000,
  // gap 20 and 3 columns, each is (1000 - 40) / 3 = 320 wide, and they start at 0, 340 and 680.
  const int64_t columnWidth = ABand.FColumnWidth >= 1
                                  ? ABand.FColumnWidth
                                  : (ps.ContentWidth - ABand.FColumnGap * (ABand.FColumns - 1)) / ABand.FColumns;
  PlaceItems(AInstance, ps.Y, ps.ColCount * (columnWidth + ABand.FColumnGap));
  ps.ColRowHeight = std::max(ps.ColRowHeight, AInstance.Height);
  if (++ps.ColCount >= ABand.FColumns) {
    ps.Y += ps.ColRowHeight;
    ps.ColCount = 0;
    ps.ColRowHeight = 0;
  }
  FireAfterPrint(ABand);
}

// Closes a partly filled row. After a full row Y has already moved on, so nothing is added twice.
void TzrRenderEngine::FlushColumns() {
  TPageState& ps = *FPs;
  if (ps.ColumnBand && ps.ColCount > 0) ps.Y += ps.ColRowHeight;
  ps.ColumnBand = nullptr;
  ps.ColCount = 0;
  ps.ColRowHeight = 0;
}

// Shifts copies of the band's items to their place on the page. It does not advance Y; the caller
// does that, which lets columns and footers use it too.
void TzrRenderEngine::PlaceItems(const TzrBandInstance& AInstance, int64_t AY, int64_t ADx) {
  TPageState& ps = *FPs;
  auto& items = ps.Rendered->Items();
  items.reserve(items.size() + AInstance.Items.size());
  for (const TzrDrawItem& it : AInstance.Items) {
    items.push_back(it);
    items.back().Left += ps.X0 + ADx;
    items.back().Top += AY;
  }
}

void TzrRenderEngine::AddWatermark() {
  TPageState& ps = *FPs;
  const TzrPage& page = *ps.Page;
  if (ps.Embedded || !page.HasWatermark()) return;
  if (!page.FWatermarkImage.empty()) {
    TzrDrawItem it;
    it.Kind = zdkImage;
    it.Source = "#watermark";
    it.Left = page.MarginLeft();
    it.Top = page.MarginTop();
    it.Width = page.ContentWidth();
    it.Height = page.ContentHeight();
    it.ImageData = page.FWatermarkImage;
    it.ImageMode = imFit;
    // Opacity is a percentage and transparency a fraction: 100 becomes 0, and 0 becomes 1.
    it.Transparency = static_cast<float>(1 - page.FWatermarkOpacity / 100);
    ps.Rendered->Add(it);
  }
  // The text is centred on the whole page including margins, whereas the image stays in the
  // content area. It is expanded after StartPage has set the page number, so it can show that
  // number.
  if (!Trim(page.FWatermarkText).empty()) {
    TzrDrawItem it;
    it.Kind = zdkText;
    it.Source = "#watermark";
    it.Width = page.Width();
    it.Height = page.Height();
    it.Text = Expand(page.FWatermarkText, "", nullptr);
    it.FontFamily = "Roboto";
    it.FontSize = page.FWatermarkFontSize;
    it.Bold = true;
    it.TextColor = page.FWatermarkColor;
    it.Align = haCenter;
    it.VAlign = vaCenter;
    it.WordWrap = true;
    it.Rotation = static_cast<float>(page.FWatermarkAngle);
    ps.Rendered->Add(it);
  }
}

void TzrRenderEngine::FireBeforePrint(TzrElement& AElement) {
  if (!FScript) return;
  // The script's page values are refreshed before its routine runs, because a break may have
  // happened since the last call.
  FScript->SetPage(FContext->FPage, FResult ? FResult->Count() : 0);
  FScript->BeforePrint(AElement);
}

void TzrRenderEngine::FireAfterPrint(TzrBand& ABand) {
  if (FScript) FScript->AfterPrint(ABand);
}
