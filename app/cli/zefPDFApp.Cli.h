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

// Appends one result line and writes it with a line end to standard output.
void ZpCliOut(std::string_view line);
// The n-th positional argument (0: the command option); later "--" arguments are skipped.
std::string ZpCliArg(int n);
// The value of "--name=value" (name compared ignoring case), quotes stripped; empty when absent.
std::string ZpCliOption(std::string_view name);
class TzpDocument;

// Reads the whole file and opens it as PDF (with "--password=") when it looks like one,
// else as e-invoice XML. The caller owns the document; load errors propagate.
std::unique_ptr<TzpDocument> ZpCliOpenDocument(const std::string& APath);

// The one-line help text of "--help".
std::string ZpCliHelpText();
// Result lines of the running command when it writes a result file ("--out="); else empty.
const std::vector<std::string>& ZpCliLines();
