// Report engine: print jobs (settings, printers, trays), the one-entry registry of the print
// backend, the planning of a job into pages and tray runs, and the text routines that read
// and feed the CUPS command-line tools.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/rtl/zefRtl.SysUtils.h"
#include "report/rendering/zefReport.Rendering.DisplayList.h"

ZEF_DECLARE_EXCEPTION(EzrPrintError, Exception)

enum TzrDuplex : uint8_t { dxNone = 0, dxLongEdge, dxShortEdge };

struct TzrPaperSource {
  std::string Id;    // the printer's keyword for the tray
  std::string Name;  // what the user sees
};

struct TzrPrinterInfo {
  std::string Name;
  std::string DisplayName;  // empty when none or equal to the queue name
  bool IsDefault = false;
  std::vector<TzrPaperSource> Sources;
  bool SupportsDuplex = false;
  bool SupportsColor = false;
  // Index of the first tray whose Name or Id equals the text (ASCII case ignored); -1 for none.
  int32_t FindSource(std::string_view ANameOrId) const;
};

struct TzrPrintSettings {
  std::string PrinterName;  // empty: the default printer
  int32_t Copies = 1;
  bool Collate = true;
  TzrDuplex Duplex = dxNone;
  int32_t FromPage = 0;
  int32_t ToPage = 0;
  std::string SourceFirst;
  std::string SourceOther;
  bool Monochrome = false;
  std::string JobName;
  std::string OutputFile;  // not empty: the job becomes this PDF file
  int32_t Dpi = 0;
  static TzrPrintSettings Default() { return {}; }
};

struct TzrPlannedPage {
  int32_t PageIndex = -1;  // -1: an empty page
  std::string Source;
  int32_t Copy = 1;
  bool FirstOfSheet = true;
};

struct TzrPrintRun {
  std::string Source;
  // The sheet size of the run's pages for lp ("-o media="); empty when not asked for.
  std::string Media;
  std::vector<int32_t> Pages;
};

class IzrPrintBackend {
 public:
  virtual ~IzrPrintBackend() = default;
  virtual std::string Name() = 0;
  virtual std::vector<TzrPrinterInfo> Printers() = 0;
  virtual std::string DefaultPrinter() = 0;
  virtual TzrPrinterInfo PrinterInfo(const std::string& APrinter) = 0;
  virtual void Print(const TzrRenderedReport* AReport, const TzrPrintSettings& ASettings) = 0;
};
using TzrPrintBackendRef = std::shared_ptr<IzrPrintBackend>;

TzrPrintBackendRef ZrPrintBackend();
void ZrRegisterPrintBackend(TzrPrintBackendRef ABackend);
// Raises "Drucken wird auf dieser Plattform nicht unterstützt." without a backend.
void ZrPrintReport(const TzrRenderedReport* AReport, const TzrPrintSettings& ASettings);

std::vector<TzrPlannedPage> ZrPlanPrintPages(int32_t APageCount, const TzrPrintSettings& ASettings);
std::vector<TzrPrintRun> ZrPrintRuns(const std::vector<TzrPlannedPage>& APlanned);
// The same, with each run's Media from the report's sheets; a run also ends where the sheet
// size changes (an empty page keeps the size of the page before it).
std::vector<TzrPrintRun> ZrPrintRuns(const std::vector<TzrPlannedPage>& APlanned, const TzrRenderedReport& AReport);

// The lp media keyword of a sheet (micrometres, either orientation): the paper name CUPS knows
// for sizes of the paper table within 500 µm, else "custom_WxHmm_WxHmm" in portrait.
std::string ZrMediaKeyword(int64_t AWidth, int64_t AHeight);

// ---- CUPS text routines ------------------------------------------------------------------

// The text as one single-quoted POSIX shell word.
std::string ZrShellQuote(std::string_view AText);
std::vector<std::string> ZrParseLpstatPrinters(std::string_view AOutput);
std::string ZrParseLpstatDefault(std::string_view AOutput);
// The value of "key=" in lpoptions output. A quoted value ends at its quote when that is
// followed by the end of the text or by a blank and the next "name=" word, so unescaped inner
// quotes (as CUPS writes them) stay part of it.
std::string ZrLpOptionValue(std::string_view AOutput, std::string_view AKey);
void ZrParseLpOptions(std::string_view AOutput, TzrPrinterInfo& AInfo);
// The arguments of lp (without the file); AMedia adds "-o media=" when not empty.
std::vector<std::string> ZrLpArguments(const std::string& APrinter, const std::string& ATitle,
                                       const std::string& ATray, TzrDuplex ADuplex, bool AMonochrome,
                                       const std::string& AMedia = "");
std::string ZrPaperSourceId(const TzrPrinterInfo& AInfo, std::string_view ANameOrId);
