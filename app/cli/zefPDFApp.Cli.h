// The headless command-line mode: one command per process, result lines on standard
// output (and optionally in a file), and the process exit code.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

// Decides whether this start is a batch run and runs it. True: the caller ends the
// process with ZpCliExitCode(). False: the normal windowed start continues.
bool ZpRunCli();
// The same over an explicit argument vector (position 0 is the program).
bool ZpRunCli(const std::vector<std::string>& argv);
// Exit code set by the last batch run (0 before any).
int ZpCliExitCode();
// Keeps the process arguments for ZpRunCli(); main calls it first.
void ZpCliSetArgs(int argc, char** argv);
void ZpCliSetArgs(std::vector<std::string> AArgs);
const std::vector<std::string>& ZpCliArgs();
void ZpCliSetExitCode(int ACode);

// A command of the command line: its option and its handler, which returns the exit code.
struct TzpCliCommand {
  const char* Name;
  int (*Handler)();
};
// Runs the command named by argv[1] when it is one of the light commands or of AMore (the
// later entry wins); false when it names none. The light commands need the engine only (no
// Qt, text recognition, network or XML signatures): the program runs them without the window
// module. Capturing invoices, text recognition, signing and verifying signatures, actions and
// the learning service are not.
bool ZpRunCliCommands(const std::vector<std::string>& argv, const std::vector<TzpCliCommand>& AMore);
// ZpRunCliCommands over the process arguments with the light commands alone.
bool ZpRunCliLight();
// The handlers of invoice capture, signatures, actions, the EU trusted lists and the learning
// service, each in a file of its own so that the program links only what they reach: the exit
// code of the run.
int ZpCliCapture();
int ZpCliLearnShare();
int ZpCliLearnFetch();
int ZpCliSign();
int ZpCliSignatures();
int ZpCliAction();
int ZpCliEuTrustList();
// "--hilfefrage": one question (or a small-talk exchange) to the help chat, or its self-check.
int ZpCliHelpQuestion();
// One result entry "Hinweise:" with the notes, one per line; nothing without notes.
void ZpCliPrintNotes(const std::vector<std::string>& ANotes);

// Appends one result line and writes it with a line end to standard output.
void ZpCliOut(std::string_view line);
// The n-th positional argument (0: the command option); later "--" arguments are skipped.
std::string ZpCliArg(int n);
// The value of "--name=value" (name compared ignoring case), quotes stripped; empty when absent.
std::string ZpCliOption(std::string_view name);
class TzpDocument;
class TpdfDocument;
struct TpdfWarning;

// One warning on standard error: the label and the text in the user's language, one line.
// Every command's warnings go through these, so that standard output holds its report alone.
void ZpCliWarn(std::string_view AGermanText);
// With the object and file offset where the record knows them. A command that reads several
// files names the file in front of each line ("file: Warnung ..."); one that reads one file
// passes none.
void ZpCliWarn(const TpdfWarning& AWarning, std::string_view AFile = {});
// Closing a document a command read says its warnings (load and repair) on the way; File, when
// set, names the file in front of each line.
struct TzpCliWarnOnClose {
  std::string File;
  void operator()(TzpDocument* ADocument) const;
  void operator()(TpdfDocument* APdf) const;
};
using TzpCliDocument = std::unique_ptr<TzpDocument, TzpCliWarnOnClose>;
using TzpCliPdf = std::unique_ptr<TpdfDocument, TzpCliWarnOnClose>;
// Both openers refuse a PDF without pages ("Das Dokument hat keine lesbaren Seiten.") when the
// running command works on pages.
TzpCliPdf ZpCliWatched(std::unique_ptr<TpdfDocument> APdf);

// Reads the whole file and opens it as PDF (with "--password=") when it looks like one,
// else as e-invoice XML. The caller owns the document, whose warnings go out when it is
// closed, with the file named in front when ANameFile (a command that reads several files);
// load errors propagate.
TzpCliDocument ZpCliOpenDocument(const std::string& APath, bool ANameFile = false);
// The value of "--password=", else the environment's ZEFPDF_PASSWORD (which, unlike an
// argument, does not show in the process list).
std::string ZpCliPassword();

// The one-line help text of "--help".
std::string ZpCliHelpText();
