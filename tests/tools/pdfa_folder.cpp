// Validates every PDF below a folder against the PDF/A variant named by the nearest folder
// on its way up to the given one that names one (else the one it claims), each in a child process under a time
// limit, and writes one TSV line per file: path, variant, verdict (clean, findings,
// exception) and the rule ids or the error.
// Exit code 1 when a child crashed, 2 for bad arguments.
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include "pdf/core/zefPdf.Document.h"
#include "pdf/pdfa/zefPdf.PdfAValidate.h"

namespace fs = std::filesystem;

namespace {

std::string ValidateLine(const fs::path& file, const fs::path& root) {
  std::string variant = "-";
  try {
    auto doc = TpdfDocument::LoadFromFile(file.string());
    TpdfAFlavour f;
    bool named = false;
    for (fs::path dir = file.parent_path(); !named && dir.has_filename(); dir = dir.parent_path()) {
      std::string name = dir.filename().string();  // "PDF_A-2b" as a folder name
      std::replace(name.begin(), name.end(), '_', '/');
      named = TpdfAFlavour::TryParse(name, f) && f.IsValid();
      if (dir.lexically_normal() == root) break;
    }
    if (!named && !PdfClaimedA(doc.get(), f))
      return "-\texception\tkeine PDF/A-Variante";
    variant = f.Name();
    const auto issues = PdfValidateA(doc.get(), f);
    std::string rules;
    for (const TpdfAIssue& i : issues) rules += (rules.empty() ? "" : ",") + i.Rule();
    return variant + (issues.empty() ? "\tclean\t" : "\tfindings\t") + rules;
  } catch (const std::exception& e) {
    std::string m = e.what();
    std::replace(m.begin(), m.end(), '\t', ' ');
    std::replace(m.begin(), m.end(), '\n', ' ');
    return variant + "\texception\t" + m;
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::cerr << "pdfa_folder FOLDER OUT.tsv [SECONDS]\n";
    return 2;
  }
  const int seconds = argc > 3 ? std::max(1, std::atoi(argv[3])) : 60;
  std::vector<fs::path> files;
  std::error_code ec;
  for (auto it = fs::recursive_directory_iterator(argv[1], ec); !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
    std::string ext = it->path().extension().string();
    std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    if (it->is_regular_file() && ext == ".pdf") files.push_back(it->path());
  }
  if (ec) {
    std::cerr << argv[1] << ": " << ec.message() << "\n";
    return 2;
  }
  std::sort(files.begin(), files.end());
  fs::path root = fs::path(argv[1]).lexically_normal();
  if (!root.has_filename()) root = root.parent_path();
  std::ofstream out(argv[2]);
  bool crashed = false;
  for (const fs::path& file : files) {
    int fds[2];
    if (pipe(fds) != 0) return 2;
    const pid_t pid = fork();
    if (pid == 0) {
      close(fds[0]);
      const std::string line = ValidateLine(file, root);
      for (size_t done = 0; done < line.size();) {
        const ssize_t n = write(fds[1], line.data() + done, line.size() - done);
        if (n <= 0) break;
        done += static_cast<size_t>(n);
      }
      _exit(0);
    }
    close(fds[1]);
    std::string line;
    bool timedOut = false;
    char buf[4096];
    for (;;) {
      pollfd p{fds[0], POLLIN, 0};
      const int r = poll(&p, 1, seconds * 1000);
      if (r == 0) {
        timedOut = true;
        kill(pid, SIGKILL);
        break;
      }
      const ssize_t n = r > 0 ? read(fds[0], buf, sizeof buf) : -1;
      if (n <= 0) break;
      line.append(buf, static_cast<size_t>(n));
    }
    close(fds[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    if (timedOut) {
      line = "-\texception\tZeitlimit überschritten";
    } else if (WIFSIGNALED(status)) {
      crashed = true;
      line = "-\texception\tAbsturz (Signal " + std::to_string(WTERMSIG(status)) + ")";
    }
    out << file.string() << "\t" << line << "\n";
  }
  return crashed ? 1 : 0;
}
