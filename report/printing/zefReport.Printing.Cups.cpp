/*
 * Runs the CUPS command-line tools as child processes, turns their text into printer records and
 * hands print jobs to lp as PDF files. Queries and jobs go through ZrRunCommand, which collects
 * the child's output and returns its exit code, while the routines of zefReport.Printing do the
 * parsing and planning. Print either writes one PDF to the requested output file or starts lp once
 * for each run of pages that share a tray and a sheet size. The backend object keeps no state, so
 * each call asks the tools again.
 */
#include "report/printing/zefReport.Printing.Cups.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

#include "platform/rtl/zefRtl.Classes.h"
#include "platform/rtl/zefRtl.Files.h"
#include "report/rendering/zefReport.Rendering.Skia.h"

extern char** environ;

namespace {

// More than any listing of the tools; the rest is read and dropped so the child never blocks.
constexpr size_t kMaxOutput = 4u << 20;

// Inherited LANG and LC_ALL are dropped before the fixed ones are added, so neither name stands in
// the list twice. Other LC_ variables may stay, since LC_ALL overrides them.
std::vector<std::string> ToolEnvironment() {
  std::vector<std::string> env;
  for (char** e = environ; e && *e; ++e) {
    const std::string_view v(*e);
    if (v.starts_with("LANG=") || v.starts_with("LC_ALL=")) continue;
    env.emplace_back(v);
  }
  env.emplace_back("LANG=C");
  env.emplace_back("LC_ALL=C");
  return env;
}

std::string Run(const std::vector<std::string>& AArgv, int32_t& AStatus) {
  std::string out;
  AStatus = ZrRunCommand(AArgv, out);
  return out;
}

// Deletes the file when the scope ends, whatever happened.
struct TTempFileGuard {
  std::string Path;
  ~TTempFileGuard() {
    if (!Path.empty()) ::unlink(Path.c_str());
  }
};

}  // namespace

int32_t ZrRunCommand(const std::vector<std::string>& AArgv, std::string& AOutput) {
  AOutput.clear();
  if (AArgv.empty()) return -1;
  int fds[2];
  // Both ends are close-on-exec; the copies that dup2 makes as descriptors 1 and 2 are not, so the
  // child keeps just those.
  if (::pipe2(fds, O_CLOEXEC) != 0) return -1;
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_addopen(&fa, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&fa, fds[1], 1);
  posix_spawn_file_actions_adddup2(&fa, fds[1], 2);
  std::vector<char*> argv;
  for (const std::string& a : AArgv) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  std::vector<std::string> env = ToolEnvironment();
  std::vector<char*> envp;
  for (std::string& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);
  pid_t pid = 0;
  const int rc = posix_spawnp(&pid, argv[0], &fa, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&fa);
  ::close(fds[1]);
  if (rc != 0) {
    ::close(fds[0]);
    return -1;
  }
  char buf[4096];
  // Reading ends at end of file, which can come only because the parent has closed its own write
  // end above. The output is drained before waitpid, as a child blocked on a full pipe would never
  // exit.
  for (;;) {
    const ssize_t n = ::read(fds[0], buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    if (AOutput.size() < kMaxOutput) AOutput.append(buf, static_cast<size_t>(n));
  }
  ::close(fds[0]);
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return -1;
  }
  // A child killed by a signal has no exit code and gives -1, like a failed start, so callers need
  // only compare with 0.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string TzrCupsPrintBackend::DefaultPrinter() {
  int32_t status = 0;
  const std::string out = Run({"lpstat", "-d"}, status);
  return status == 0 ? ZrParseLpstatDefault(out) : "";
}

// A failing lpoptions call leaves the fields it would fill at their defaults; the printer still
// appears in the list.
std::vector<TzrPrinterInfo> TzrCupsPrintBackend::Printers() {
  int32_t status = 0;
  const std::string list = Run({"lpstat", "-e"}, status);
  if (status != 0) return {};
  const std::string def = DefaultPrinter();
  std::vector<TzrPrinterInfo> printers;
  for (const std::string& name : ZrParseLpstatPrinters(list)) {
    TzrPrinterInfo info;
    info.Name = name;
    info.IsDefault = name == def;
    std::string out = Run({"lpoptions", "-p", name, "-l"}, status);
    if (status == 0) ZrParseLpOptions(out, info);
    out = Run({"lpoptions", "-p", name}, status);
    if (status == 0) info.DisplayName = ZrLpOptionValue(out, "printer-info");
    if (SameText(info.DisplayName, info.Name)) info.DisplayName.clear();
    printers.push_back(std::move(info));
  }
  return printers;
}

TzrPrinterInfo TzrCupsPrintBackend::PrinterInfo(const std::string& APrinter) {
  // Asked for even when a name is given, because IsDefault is set by comparing with it.
  const std::string def = DefaultPrinter();
  TzrPrinterInfo info;
  info.Name = APrinter.empty() ? def : APrinter;
  if (info.Name.empty()) throw EzrPrintError("Kein Drucker eingerichtet (CUPS).");
  info.IsDefault = info.Name == def;
  int32_t status = 0;
  const std::string out = Run({"lpoptions", "-p", info.Name, "-l"}, status);
  if (status == 0) ZrParseLpOptions(out, info);
  return info;
}

void TzrCupsPrintBackend::Print(const TzrRenderedReport* AReport, const TzrPrintSettings& ASettings) {
  if (!AReport || AReport->Count() == 0) throw EzrPrintError("Keine Seiten zum Drucken.");
  std::vector<TzrPlannedPage> plan = ZrPlanPrintPages(AReport->Count(), ASettings);

  if (!ASettings.OutputFile.empty()) {
    std::vector<int32_t> pages;
    // This overload splits by tray alone, and joining its runs restores the order of the plan,
    // with copies and empty pages.
    for (const TzrPrintRun& run : ZrPrintRuns(plan)) pages.insert(pages.end(), run.Pages.begin(), run.Pages.end());
    // Whole first, then in place of the file: a failure leaves what the file held.
    TMemoryStream pdf;
    ZrSkiaWritePdf(*AReport, pages, pdf);
    WriteAllBytes(ASettings.OutputFile, pdf.TakeBytes());
    return;
  }

  const TzrPrinterInfo info = PrinterInfo(ASettings.PrinterName);
  // Without duplex the blank backs of a duplex plan would print as sheets of their own.
  TzrPrintSettings settings = ASettings;
  if (!info.SupportsDuplex) {
    settings.Duplex = dxNone;
    // Planned afresh because duplex also decides the trays: page 2 is the back of the first sheet
    // in duplex, but a sheet of its own from the later tray without it.
    plan = ZrPlanPrintPages(AReport->Count(), settings);
  }
  // Done before the runs are formed, so they compare printer ids. A tray the printer does not list
  // becomes empty and adds no tray option.
  for (TzrPlannedPage& p : plan) p.Source = ZrPaperSourceId(info, p.Source);
  const std::string title =
      !ASettings.JobName.empty() ? ASettings.JobName : (!AReport->Title().empty() ? AReport->Title() : "zefReport");

  for (const TzrPrintRun& run : ZrPrintRuns(plan, *AReport)) {
    // The guard lives for the whole pass, so the file exists until lp has ended and is removed
    // even when writing or printing throws.
    TTempFileGuard temp{CreatePrivateTempFile("zefReport-", ".pdf")};
    {
      // The inner block closes the stream before lp opens the file.
      TFileStream file(temp.Path, fmCreate);
      ZrSkiaWritePdf(*AReport, run.Pages, file);
    }
    std::vector<std::string> argv = {"lp"};
    for (std::string& a : ZrLpArguments(info.Name, title, run.Source, settings.Duplex, ASettings.Monochrome, run.Media))
      argv.push_back(std::move(a));
    argv.push_back(temp.Path);  // absolute, so never taken for an option
    std::string out;
    if (ZrRunCommand(argv, out) != 0)
      throw EzrPrintError(Format("Druck auf \"%s\" fehlgeschlagen: %s", {info.Name, Trim(out)}));
  }
}

void ZrRegisterCupsPrintBackend() {
  if (!ZrPrintBackend()) ZrRegisterPrintBackend(std::make_shared<TzrCupsPrintBackend>());
}

namespace {
// Program start: the CUPS backend is the one of this platform.
[[maybe_unused]] const bool kRegistered = (ZrRegisterCupsPrintBackend(), true);
}  // namespace
