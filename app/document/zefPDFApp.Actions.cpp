#include "app/document/zefPDFApp.Actions.h"
#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <exception>
#include <filesystem>
#include <functional>
#include <iterator>
#include <memory>
#include <mutex>
#include <thread>
#include <unordered_set>
#include <vector>

#include <sys/resource.h>

#include "app/document/zefPDFApp.Commands.h"
#include "app/document/zefPDFApp.Document.h"
#include "app/document/zefPDFApp.Ocr.h"
#include "app/document/zefPDFApp.Optimize.h"
#include "app/document/zefPDFApp.PdfA.h"
#include "app/document/zefPDFApp.ReadWarnings.h"
#include "app/services/zefPDFApp.I18n.h"
#include "app/services/zefPDFApp.Settings.h"
#include "einvoice/validate/zefEInvoice.Validate.h"
#include "pdf/core/zefPdf.Crypt.h"
#include "pdf/core/zefPdf.Document.h"
#include "pdf/core/zefPdf.Progress.h"
#include "pdf/pdfa/zefPdf.PdfAValidate.h"
#include "pdf/tools/zefPdf.Optimize.h"
#include "pdf/tools/zefPdf.PageTools.h"
#include "pdf/tools/zefPdf.Redact.h"
#include "pdf/write/zefPdf.Metadata.h"
#include "platform/rtl/zefRtl.Files.h"
#include "platform/rtl/zefRtl.Json.h"
#include "platform/rtl/zefRtl.StrUtils.h"
#include "platform/rtl/zefRtl.SysUtils.h"
#include "platform/rtl/zefRtl.Threads.h"
#include "platform/rtl/zefRtl.Unicode.h"

namespace fs = std::filesystem;

namespace {

// Action files are small; anything bigger is no action file and is not read whole.
constexpr uintmax_t KMaxActionFile = 1 << 20;

std::string ReadActionFile(const fs::path& APath) {
  std::error_code ec;
  if (!fs::is_regular_file(APath, ec) || fs::file_size(APath, ec) > KMaxActionFile || ec)
    throw Exception(ZpTr("Ungültige Aktionsdatei."));
  const TBytes bytes = ReadAllBytes(APath.string());
  return {bytes.begin(), bytes.end()};
}

void TakeString(const TJsonValue& AObj, std::string_view AKey, std::string& AField) {
  if (const TJsonValue* v = AObj.Member(AKey); v && v->IsString()) AField = v->AsString();
}

void TakeBool(const TJsonValue& AObj, std::string_view AKey, bool& AField) {
  if (const TJsonValue* v = AObj.Member(AKey); v && v->IsBool()) AField = v->AsBool();
}

}  // namespace

std::string TzpAction::ToJson() const {
  TJsonValue o = TJsonValue::Object();
  o.Add("name", TJsonValue::String(Name));
  o.Add("ocr", TJsonValue::String(Ocr));
  o.Add("sanitize", TJsonValue::Bool(Sanitize));
  o.Add("redactTerms", TJsonValue::String(RedactTerms));
  o.Add("redactEmail", TJsonValue::Bool(RedactEmail));
  o.Add("redactIban", TJsonValue::Bool(RedactIban));
  o.Add("redactPhone", TJsonValue::Bool(RedactPhone));
  o.Add("pageNumbers", TJsonValue::Bool(PageNumbers));
  o.Add("watermark", TJsonValue::String(Watermark));
  o.Add("accessible", TJsonValue::Bool(Accessible));
  o.Add("pdfa", TJsonValue::String(PdfA));
  o.Add("optimize", TJsonValue::Bool(Optimize));
  o.Add("optimizeDpi", TJsonValue::Integer(OptimizeDpi));
  o.Add("validateInvoice", TJsonValue::Bool(ValidateInvoice));
  o.Add("outputFormat", TJsonValue::String(OutputFormat));
  o.Add("suffix", TJsonValue::String(Suffix));
  return ZpSettingsJsonText(o);
}

TzpAction TzpAction::FromJson(std::string_view AText) {
  TJsonValue o;
  if (!IsValidUtf8(AText) || !JsonTryParse(AText, o) || !o.IsObject())
    throw Exception(ZpTr("Ungültige Aktionsdatei."));
  TzpAction a;
  TakeString(o, "name", a.Name);
  TakeString(o, "ocr", a.Ocr);
  TakeBool(o, "sanitize", a.Sanitize);
  TakeString(o, "redactTerms", a.RedactTerms);
  TakeBool(o, "redactEmail", a.RedactEmail);
  TakeBool(o, "redactIban", a.RedactIban);
  TakeBool(o, "redactPhone", a.RedactPhone);
  TakeBool(o, "pageNumbers", a.PageNumbers);
  TakeString(o, "watermark", a.Watermark);
  TakeBool(o, "accessible", a.Accessible);
  TakeString(o, "pdfa", a.PdfA);
  TakeBool(o, "optimize", a.Optimize);
  // Only an integral JSON number in range; 1e300 or "300" keep the default.
  if (const TJsonValue* v = o.Member("optimizeDpi"); v && v->IsInteger()) {
    int32_t dpi = 0;
    if (v->TryGetInt32(dpi)) a.OptimizeDpi = dpi;
  }
  TakeBool(o, "validateInvoice", a.ValidateInvoice);
  TakeString(o, "outputFormat", a.OutputFormat);
  TakeString(o, "suffix", a.Suffix);
  return a;
}

int TzpAction::StepCount() const {
  const bool redact = !RedactTerms.empty() || RedactEmail || RedactIban || RedactPhone;
  return !Ocr.empty() + Sanitize + redact + PageNumbers + !Watermark.empty() + Accessible + !PdfA.empty() +
         Optimize + !Password.empty() + ValidateInvoice + (OutputFormat != "pdf");
}

std::string ZpActionDir() { return (fs::path(ZpSettings().FDir) / "actions").string(); }

std::string ZpActionFileName(std::string_view AName) {
  std::string out(AName);
  for (char& c : out)
    if (std::string_view("\\/:*?\"<>|").find(c) != std::string_view::npos) c = '_';
  return out;
}

std::vector<std::string> ZpActionNames() {
  std::vector<std::string> names;
  std::error_code ec;
  for (fs::directory_iterator it(ZpActionDir(), ec), end; !ec && it != end; it.increment(ec)) {
    if (it->path().extension() != ".json") continue;
    try {
      names.push_back(TzpAction::FromJson(ReadActionFile(it->path())).Name);
    } catch (const std::exception&) {
      // Not an action file: not listed.
    }
  }
  std::sort(names.begin(), names.end(),
            [](const std::string& a, const std::string& b) { return Utf8ToUtf16(a) < Utf8ToUtf16(b); });
  return names;
}

TzpAction ZpLoadAction(std::string_view ANameOrPath) {
  std::error_code ec;
  const fs::path inFolder = fs::path(ZpActionDir()) / (ZpActionFileName(ANameOrPath) + ".json");
  if (fs::exists(inFolder, ec)) return TzpAction::FromJson(ReadActionFile(inFolder));
  if (!ANameOrPath.empty() && fs::exists(fs::path(ANameOrPath), ec))
    return TzpAction::FromJson(ReadActionFile(fs::path(ANameOrPath)));
  throw Exception(ZpTrFmt("Aktion \"%s\" nicht gefunden.", {std::string(ANameOrPath)}));
}

void ZpSaveAction(const TzpAction& AAction) {
  if (Trim(AAction.Name).empty()) throw Exception(ZpTr("Bitte einen Namen für die Aktion angeben."));
  fs::create_directories(ZpActionDir());
  const std::string file = (fs::path(ZpActionDir()) / (ZpActionFileName(AAction.Name) + ".json")).string();
  const std::string text = AAction.ToJson();
  ReplaceFileBytes(file, TBytes(text.begin(), text.end()));
}

void ZpDeleteAction(std::string_view AName) {
  std::error_code ec;
  fs::remove(fs::path(ZpActionDir()) / (ZpActionFileName(AName) + ".json"), ec);
}

// ---- The batch run ----

namespace {

bool AcceptedExtension(const fs::path& APath) {
  static const char* const kExtensions[] = {".pdf", ".jpg", ".jpeg", ".png", ".tif", ".tiff",
                                            ".txt", ".docx", ".xlsx", ".pptx", ".html", ".htm"};
  const std::string ext = LowerCase(APath.extension().string());
  return std::any_of(std::begin(kExtensions), std::end(kExtensions), [&](const char* e) { return ext == e; });
}

std::string BareName(const std::string& APath) { return fs::path(APath).filename().string(); }

}  // namespace

std::vector<std::string> ZpActionInputs(const std::vector<std::string>& APaths) {
  std::vector<std::string> files;
  for (const std::string& path : APaths) {
    std::error_code ec;
    if (fs::is_directory(path, ec)) {
      // Folder links are not followed, so a link back up the tree cannot loop; an unreadable
      // subfolder is left out.
      fs::recursive_directory_iterator it(path, fs::directory_options::skip_permission_denied, ec), end;
      const size_t first = files.size();
      for (; !ec && it != end; it.increment(ec)) {
        std::error_code fileEc;
        if (it->is_regular_file(fileEc) && AcceptedExtension(it->path())) files.push_back(it->path().string());
      }
      // By name, as the folder shows them: the folder's own order depends on the file system,
      // and the report follows the inputs.
      std::sort(files.begin() + static_cast<std::ptrdiff_t>(first), files.end());
    } else if (fs::is_regular_file(path, ec)) {
      files.push_back(path);
    }
  }
  return files;
}

namespace {

// A PDF of a run over many files, made but not yet on disk: a new file, or one that replaces
// a file the output folder held when the run began.
struct TNewOutput {
  std::string Target;
  TBytes Bytes;
  bool Replaces = false;
  // An export to another format: its files, written and waiting for their names.
  std::vector<std::unique_ptr<TPendingNewFile>> Exported;
};

bool MakeOutputFolder(const std::string& AFolder) {
  std::error_code ec;
  fs::create_directories(AFolder, ec);
  return !ec && fs::is_directory(AFolder, ec);
}

// Hands the warnings of the document as read to the run's list once, at the latest when the
// file's run ends.
class TReadTaker {
 public:
  TReadTaker(TzpDocument& ADoc, std::vector<TpdfWarning>* AOut) : Doc(ADoc), Out(AOut) {}
  void Take() {
    if (Out) *Out = Doc.ReadWarnings();
    Out = nullptr;
  }
  ~TReadTaker() { Take(); }
  TReadTaker(const TReadTaker&) = delete;
  TReadTaker& operator=(const TReadTaker&) = delete;

 private:
  TzpDocument& Doc;
  std::vector<TpdfWarning>* Out;
};

// ATaken, in a run over many files: the output folder's names when the run began. A PDF goes
// into ANew unwritten, as a new file when its name is not among them, without asking the folder
// for the name: asking for a missing name takes the folder's lock, which the other workers' new
// files hold. AFolderMade: the run has made the output folder already.
// ARead: what reading the input repaired, given however the file's run ends.
bool RunActionFile(const TzpAction& AAction, const std::string& AInput, const std::string& AOutputFolder,
                   std::string& ALine, const std::unordered_set<std::string>* ATaken, TNewOutput* ANew,
                   std::vector<TpdfWarning>* ARead, bool AFolderMade = false) {
  ALine.clear();
  std::string line;
  TBytes data = ReadAllBytes(AInput);
  const std::string fileName = BareName(AInput);
  TzpDocument doc;
  TReadTaker read(doc, ARead);
  doc.SetUndoEnabled(false);  // the document goes when its file is written
  doc.SetInvoiceDetection(AAction.ValidateInvoice);
  if (TBytes converted = ZpConvertToPdf(AInput, data); !converted.empty())
    doc.LoadConverted(fileName, std::move(converted));
  else
    doc.LoadPdf(AInput, std::move(data), "");
  // Nothing the reader could find is no result to report as done.
  if (!doc.Pdf() || doc.Pdf()->PageCount() == 0) throw Exception(ZpTr("Das Dokument hat keine lesbaren Seiten."));
  // Every step and the final rewrite work on the pages the reader found, never on a damaged tree.
  doc.Pdf()->RebuildPageTree();

  if (!AAction.Ocr.empty())
    line += ZpTrFmt("%d Seiten erkannt", {ZpOcrDocument(&doc, AAction.Ocr, true, false)}) + "; ";
  if (AAction.Sanitize) ZpSanitize(doc);

  std::vector<std::string> terms;
  for (std::string_view t : SplitAt(AAction.RedactTerms, ';'))
    if (std::string term = Trim(t); !term.empty()) terms.push_back(std::move(term));
  TpdfRedactPatterns patterns;
  if (AAction.RedactEmail) patterns.Include(rpEmail);
  if (AAction.RedactIban) patterns.Include(rpIban);
  if (AAction.RedactPhone) patterns.Include(rpPhone);
  if (!terms.empty() || !patterns.Empty())
    line += ZpTrFmt("%d geschwärzt", {ZpSearchRedact(doc, terms, patterns)}) + "; ";

  if (AAction.PageNumbers) {
    TzpChange change(doc);
    TpdfHeaderFooter hf = TpdfHeaderFooter::Default();
    hf.FooterCenter = ZpTr("Seite") + " <<Seite>> " + ZpTr("von") + " <<Seiten>>";
    PdfAddHeaderFooter(doc.Pdf(), hf, {});
  }
  if (!AAction.Watermark.empty()) {
    TzpChange change(doc);
    TpdfWatermark wm = TpdfWatermark::Default();
    wm.Text = AAction.Watermark;
    PdfAddWatermark(doc.Pdf(), wm, {});
  }
  if (AAction.Accessible) ZpMakePdfUA(&doc, "de-DE", fs::path(AInput).stem().string());
  if (!AAction.PdfA.empty()) {
    TpdfAFlavour flavour;
    if (!ZpPdfAFlavourOf(AAction.PdfA, flavour))
      throw Exception(ZpTrFmt("Unbekannte PDF/A-Variante %s.", {AAction.PdfA}));
    ZpMakePdfA(doc, flavour);
  }
  if (AAction.ValidateInvoice) {
    if (!doc.HasInvoice())
      line += ZpTr("keine E-Rechnung") + "; ";
    else if (doc.Validation() && doc.Validation()->IsValid())
      line += ZpTr("E-Rechnung gültig") + "; ";
    else
      line += ZpTrFmt("E-Rechnung ungültig (%d Fehler)", {doc.Validation() ? doc.Validation()->ErrorCount() : 0}) +
              "; ";
  }

  const std::string base = fs::path(AInput).stem().string() + AAction.Suffix;
  if (!AFolderMade && !MakeOutputFolder(AOutputFolder))
    throw Exception(ZpTrFmt("Ausgabeordner %s kann nicht angelegt werden.", {AOutputFolder}));
  if (AAction.Optimize) {
    TpdfOptimizeOptions options = TpdfOptimizeOptions::Default();
    options.ImageDpi = AAction.OptimizeDpi;
    TpdfOptimizeReport report;
    TBytes smaller = ZpOptimize(&doc, options, report);
    read.Take();  // the smaller copy is ours, not what was read
    doc.LoadConverted(fileName, std::move(smaller));
  }
  if (!AAction.Password.empty()) {
    read.Take();  // the encrypted copy replaces the document read
    ZpEncrypt(doc, AAction.Password, AAction.Password, {ppPrint, ppCopy, ppExtract, ppPrintHigh});
  }

  const bool asPdf = AAction.OutputFormat.empty() || SameText(AAction.OutputFormat, "pdf");
  const std::string format = asPdf ? std::string("pdf") : LowerCase(AAction.OutputFormat);
  const std::string name = base + "." + format;
  const std::string target = (fs::path(AOutputFolder) / name).string();
  const bool fresh = asPdf && ATaken && ANew && !ATaken->count(name);
  // Same folder, no suffix, same type: the output would be the input itself.
  if (!fresh && SameFile(target, AInput))
    throw Exception(ZpTrFmt("Die Ausgabe %s wäre die Eingabedatei selbst; sie bleibt unverändert.", {target}));
  if (asPdf) {
    PdfRequireReadableContent(doc.Pdf());
    if (ANew)
      *ANew = {target, doc.Pdf()->SaveToBytes(), !fresh};
    else
      ReplaceFileBytes(target, doc.Pdf()->SaveToBytes());
  }
  else
    ZpExportDocument(doc, format, target, 150, {}, ANew ? &ANew->Exported : nullptr);
  ALine = line + BareName(target);
  return true;
}

// An output whose name came up meanwhile is checked and replaced as in a run one file after
// the other.
void ReplaceTakenOutput(const std::string& ATarget, const TBytes& ABytes, const std::string& AInput) {
  if (SameFile(ATarget, AInput))
    throw Exception(ZpTrFmt("Die Ausgabe %s wäre die Eingabedatei selbst; sie bleibt unverändert.", {ATarget}));
  ReplaceFileBytes(ATarget, ABytes);
}

// Writes a new output of a run as a new file.
void WriteNewOutput(const TNewOutput& AOutput, const std::string& AInput) {
  if (!WriteNewFileBytes(AOutput.Target, AOutput.Bytes)) ReplaceTakenOutput(AOutput.Target, AOutput.Bytes, AInput);
}

}  // namespace

bool ZpRunActionFile(const TzpAction& AAction, const std::string& AInput, const std::string& AOutputFolder,
                     std::string& ALine, std::vector<TpdfWarning>* ARead) {
  return RunActionFile(AAction, AInput, AOutputFolder, ALine, nullptr, nullptr, ARead);
}

namespace {

// Two inputs of one stem would write one output: their order decides which stays, as in a run
// one file after the other.
bool DistinctOutputs(const std::vector<std::string>& AInputs) {
  std::unordered_set<std::string> stems;
  for (const std::string& input : AInputs)
    if (!stems.insert(fs::path(input).stem().string()).second) return false;
  return true;
}

struct TFileOutcome {
  bool Ok = false;
  std::string Line;
  std::exception_ptr Fatal;
  std::vector<TpdfWarning> Read;
};

void SetOutcome(TFileOutcome& AOutcome, const std::string& AInput, const std::function<std::string()>& AWork) {
  AOutcome.Ok = false;
  try {
    AOutcome.Line = BareName(AInput) + ": " + AWork();
    AOutcome.Ok = true;
  } catch (const std::exception& e) {
    AOutcome.Line = BareName(AInput) + ": " + ZpTr("FEHLER") + " – " + e.what();
  } catch (...) {
    AOutcome.Fatal = std::current_exception();
  }
}

// Workers write each new PDF into an unnamed file of the output folder and go on with the next
// document. Behind them, one thread puts what has come together on disk with one flush of the
// file system, and namers give each file its name: a flush per file cost a run of small files
// more than making them. At most AMaxWaiting files wait for their names (each holds an open
// file).
class TNameBehind {
 public:
  using TName = std::function<void(TPendingNewFile&)>;
  TNameBehind(size_t AMaxWaiting, size_t ANamers) : FMaxWaiting(AMaxWaiting), FGroup(std::max<size_t>(AMaxWaiting / 2, 1)) {
    ReserveOpenFiles(AMaxWaiting + 16);
    try {
      FSyncer = std::thread([this] { Sync(); });
      for (size_t n = 0; n < ANamers; ++n) FNamers.emplace_back([this] { Name(); });
    } catch (...) {
      Finish();
      throw;
    }
  }
  ~TNameBehind() { Finish(); }
  void Put(std::unique_ptr<TPendingNewFile> AFile, TName AName) {
    std::unique_lock<std::mutex> guard(FLock);
    if (FWaiting >= FMaxWaiting) {
      FHasWritten.notify_one();  // no use gathering more
      FHasRoom.wait(guard, [&] { return FWaiting < FMaxWaiting; });
    }
    ++FWaiting;
    FUnstarted += AFile->Size();
    FWritten.push_back({std::move(AFile), std::move(AName)});
    const bool wake = FWritten.size() == 1 || FWritten.size() >= FGroup || FUnstarted >= kStartFrom;
    guard.unlock();
    if (wake) FHasWritten.notify_one();
  }
  // Every file put is named before the threads end.
  void Finish() {
    {
      std::lock_guard<std::mutex> guard(FLock);
      if (FClosing) return;
      FClosing = true;
    }
    FHasWritten.notify_all();
    if (FSyncer.joinable()) {
      FSyncer.join();
    } else {
      std::lock_guard<std::mutex> guard(FLock);
      FSynced.insert(FSynced.end(), std::make_move_iterator(FWritten.begin()), std::make_move_iterator(FWritten.end()));
      FWritten.clear();
      FSyncDone = true;
    }
    FHasSynced.notify_all();
    for (std::thread& t : FNamers) t.join();
    for (TJob& job : FSynced) job.Name(*job.File);  // had no namer
    FSynced.clear();
  }

 private:
  static constexpr std::chrono::milliseconds kGathering{50};
  // Small files are left to the flush, which writes them together.
  static constexpr size_t kStartFrom = size_t{1} << 20;
  struct TJob {
    std::unique_ptr<TPendingNewFile> File;
    TName Name;
  };
  void Sync() {
    std::vector<TJob> group;
    std::vector<TPendingNewFile*> files;
    std::unique_lock<std::mutex> guard(FLock);
    for (;;) {
      FHasWritten.wait(guard, [&] { return FClosing || !FWritten.empty(); });
      // A group gathers for a moment, as a flush costs as much for one file as for many; a slow
      // document still gets its name soon after it is done. Meanwhile the disk starts on each
      // file as it comes, rather than idling until the flush.
      const auto until = std::chrono::steady_clock::now() + kGathering;
      const auto full = [&] { return FClosing || FWritten.size() >= FGroup || FWaiting >= FMaxWaiting; };
      for (size_t started = 0;;) {
        if (FUnstarted >= kStartFrom) {
          files.clear();
          for (size_t k = started; k < FWritten.size(); ++k) files.push_back(FWritten[k].File.get());
          started = FWritten.size();
          FUnstarted = 0;
          guard.unlock();  // only this thread takes files out of FWritten
          for (TPendingNewFile* f : files) f->StartWriting();
          guard.lock();
          continue;
        }
        if (full() || !FHasWritten.wait_until(guard, until, [&] { return full() || FUnstarted >= kStartFrom; }))
          break;
      }
      FUnstarted = 0;  // the flush takes the rest
      if (FWritten.empty()) break;  // closing
      group.swap(FWritten);
      guard.unlock();
      files.clear();
      for (TJob& job : group) files.push_back(job.File.get());
      SyncPendingNewFiles(files);
      guard.lock();
      FSynced.insert(FSynced.end(), std::make_move_iterator(group.begin()), std::make_move_iterator(group.end()));
      group.clear();
      FHasSynced.notify_all();
    }
    FSyncDone = true;
    FHasSynced.notify_all();
  }
  // A few files at a time, so that the namers do not queue for the lock the workers put with.
  void Name() {
    constexpr size_t kTake = 8;
    std::vector<TJob> jobs;
    std::unique_lock<std::mutex> guard(FLock);
    for (;;) {
      FHasSynced.wait(guard, [&] { return FSyncDone || !FSynced.empty(); });
      if (FSynced.empty()) return;
      const size_t n = std::min(kTake, FSynced.size());
      std::move(FSynced.begin(), FSynced.begin() + static_cast<std::ptrdiff_t>(n), std::back_inserter(jobs));
      FSynced.erase(FSynced.begin(), FSynced.begin() + static_cast<std::ptrdiff_t>(n));
      guard.unlock();
      for (TJob& job : jobs) job.Name(*job.File);
      jobs.clear();  // closed before their room is given back
      guard.lock();
      FWaiting -= n;
      FHasRoom.notify_all();
    }
  }
  const size_t FMaxWaiting, FGroup;
  std::mutex FLock;
  std::condition_variable FHasWritten, FHasSynced, FHasRoom;
  std::vector<TJob> FWritten;
  std::deque<TJob> FSynced;
  size_t FWaiting = 0, FUnstarted = 0;
  bool FClosing = false, FSyncDone = false;
  std::thread FSyncer;
  std::vector<std::thread> FNamers;
};

// A quarter of the files the process may open, within 8 and 256.
size_t MaxFilesWaitingForNames() {
  rlimit limit{};
  const rlim_t soft = ::getrlimit(RLIMIT_NOFILE, &limit) == 0 ? limit.rlim_cur : 1024;
  return static_cast<size_t>(std::clamp<rlim_t>(soft / 4, 8, 256));
}

// Each file is a document of its own: workers take the next file, one document each, and the
// lines keep the order of the inputs. The first file runs alone, so that whatever is made on
// first use (translations, resources, fonts, the recognition engine's module) exists before the
// workers share it.
std::vector<TFileOutcome> RunFilesInParallel(const TzpAction& AAction, const std::vector<std::string>& AInputs,
                                             const std::string& AOutputFolder) {
  std::vector<TFileOutcome> outcomes(AInputs.size());
  if (AInputs.empty()) return outcomes;
  const TBatchHeapScope batchHeap;
  // Once for the run, not two questions to the folder per file; where it cannot be made, each
  // file tells so.
  const bool folderMade = MakeOutputFolder(AOutputFolder);
  std::unordered_set<std::string> taken;
  std::error_code ec;
  for (fs::directory_iterator it(AOutputFolder, ec), end; !ec && it != end; it.increment(ec))
    taken.insert(it->path().filename().string());
  const size_t workers =
      std::min<size_t>(static_cast<size_t>(TThread::ProcessorCount()), AInputs.size() - 1);
  {
    // Ends (every file named) before the outcomes go back. A name costs the folder's lock, which
    // two namers keep busy; more wait for the disk side by side when each file is flushed alone.
    TNameBehind namer(MaxFilesWaitingForNames(), std::clamp<size_t>(workers / 2, 1, 8));
    auto runOne = [&](size_t i) {
      std::unique_ptr<TPendingNewFile> pending;
      std::vector<std::unique_ptr<TPendingNewFile>> exported;
      std::string line;
      SetOutcome(outcomes[i], AInputs[i], [&] {
        TNewOutput output;
        RunActionFile(AAction, AInputs[i], AOutputFolder, line, &taken, &output, &outcomes[i].Read, folderMade);
        if (output.Target.empty()) {
          // An export to another format: its files are named behind as the PDFs are.
          exported = std::move(output.Exported);
          return line;
        }
        if (output.Replaces)
          pending = TPendingNewFile::WriteReplacement(output.Target, output.Bytes);
        else if (!(pending = TPendingNewFile::Write(output.Target, output.Bytes)))
          WriteNewOutput(output, AInputs[i]);  // no unnamed files here: written and named at once
        return line;
      });
      if (!outcomes[i].Ok) return;
      if (!pending && exported.size() == 1) pending = std::move(exported.front());
      if (!pending) {
        // Page images of several pages: named together, here.
        if (!exported.empty()) SetOutcome(outcomes[i], AInputs[i], [&] {
            LinkPendingReplacements(exported);
            return line;
          });
        return;
      }
      // The line stands once the file has its name; a failure replaces it.
      try {
        namer.Put(std::move(pending), [&outcomes, &AInputs, i, line](TPendingNewFile& AFile) {
          SetOutcome(outcomes[i], AInputs[i], [&] {
            switch (AFile.Link()) {
              case TPendingNewFile::lkNamed: break;
              case TPendingNewFile::lkTaken: ReplaceTakenOutput(AFile.Target(), AFile.ReadBack(), AInputs[i]); break;
              case TPendingNewFile::lkNotNamed: WriteNewOutput({AFile.Target(), AFile.ReadBack()}, AInputs[i]); break;
            }
            return line;
          });
        });
      } catch (...) {
        outcomes[i].Fatal = std::current_exception();
      }
    };
    runOne(0);
    if (!outcomes[0].Fatal) {
      std::atomic<size_t> next{1};
      std::vector<std::thread> pool;
      pool.reserve(workers);
      for (size_t w = 0; w < workers; ++w)
        pool.emplace_back([&] {
          for (size_t i = next++; i < AInputs.size(); i = next++) runOne(i);
        });
      for (std::thread& t : pool) t.join();
    }
  }
  return outcomes;
}

}  // namespace

std::string ZpRunAction(const TzpAction& AAction, const std::vector<std::string>& AInputs,
                        const std::string& AOutputFolder, const TzpActionProgress& AProgress, int32_t* AErrors,
                        std::vector<TzpReadWarnings>* AReadWarnings) {
  std::vector<std::string> lines;
  if (AReadWarnings) AReadWarnings->clear();
  const auto noteRead = [&](const std::string& AInput, std::vector<TpdfWarning>&& ARead) {
    if (AReadWarnings && !ARead.empty()) AReadWarnings->push_back({AInput, std::move(ARead)});
  };
  int32_t processed = 0, errors = 0;
  const auto total = static_cast<int32_t>(AInputs.size());
  // Without anyone watching the progress (the command line), the files run side by side.
  if (!AProgress && !PdfProgressHook && total > 2 && DistinctOutputs(AInputs)) {
    std::vector<TFileOutcome> outcomes = RunFilesInParallel(AAction, AInputs, AOutputFolder);
    for (size_t i = 0; i < outcomes.size(); ++i) {
      TFileOutcome& o = outcomes[i];
      if (o.Fatal) std::rethrow_exception(o.Fatal);
      noteRead(AInputs[i], std::move(o.Read));
      lines.push_back(std::move(o.Line));
      ++(o.Ok ? processed : errors);
    }
  }
  for (int32_t i = lines.empty() ? 0 : total; i < total; ++i) {
    const std::string& input = AInputs[i];
    PdfProgress(i, total);
    if (AProgress) {
      bool cancel = false;
      AProgress(input, i, total, cancel);
      if (cancel) {
        lines.push_back(ZpTr("Abgebrochen."));
        break;
      }
    }
    std::vector<TpdfWarning> read;
    try {
      std::string line;
      ZpRunActionFile(AAction, input, AOutputFolder, line, &read);
      lines.push_back(BareName(input) + ": " + line);
      ++processed;
    } catch (const std::exception& e) {
      lines.push_back(BareName(input) + ": " + ZpTr("FEHLER") + " – " + e.what());
      ++errors;
    }
    noteRead(input, std::move(read));
  }
  // The closing report lets a progress bar reach its end.
  if (total > 0) PdfProgress(total, total);
  std::string report = ZpTrFmt("Aktion „%s“: %d Dateien verarbeitet, %d Fehler.", {AAction.Name, processed, errors});
  report += "\n\n";
  for (const std::string& l : lines) report += l + "\n";
  if (AErrors) *AErrors = errors;
  return report;
}
