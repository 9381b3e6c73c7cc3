/*
 * Generates shell scripts that pass a printed PDF to the program and keeps them current in a
 * print-services folder. Installing first deletes marked scripts under outdated names, then
 * compares both current entries with freshly generated text and replaces one only when it differs.
 * The text embeds the running executable's path, so a moved program leads to rewritten entries at
 * the next install.
 */
#include "app/services/zefPDFApp.Printer.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>

#include "app/services/zefPDFApp.I18n.h"
#include "app/services/zefPDFApp.Update.h"
#include "platform/rtl/zefRtl.Files.h"
#include "platform/rtl/zefRtl.StrUtils.h"
#include "platform/rtl/zefRtl.SysUtils.h"

namespace {

// Written into each script and searched for during cleanup; after a change here, entries carrying
// the old text are no longer recognised as ours.
constexpr const char* kMarker = "# zefPDF-Druckdienst";
constexpr uintmax_t kMaxStaleBytes = 4096;
// Where the install step puts the program; the entries fall back to it when the recorded
// executable has moved.
constexpr const char* kInstalledProgram = "/usr/local/bin/zefPDF";

bool GFontAliasesRegistered = false;

std::string OwnExecutable() {
  std::error_code error;
  const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", error);
  return error ? std::string(kInstalledProgram) : self.string();
}

std::string FileText(const std::string& APath) {
  const TBytes bytes = ReadAllBytes(APath);
  return std::string(bytes.begin(), bytes.end());
}

// Writes a new file beside APath and renames it over APath: a link planted at the entry's
// name is replaced, never followed.
void WriteEntry(const std::string& APath, const std::string& AText) {
  // The temporary file shares the target's folder, so the rename stays within one file system and
  // swaps the entry in one step.
  std::string temp = APath + ".XXXXXX";
  const int fd = ::mkstemp(temp.data());
  if (fd < 0) throw EFCreateError(Format("Datei kann nicht erstellt werden: %s (%s)", {APath, ErrnoText(errno)}));
  size_t done = 0;
  bool ok = true;
  // A write may take only part of the text: after 300 of 500 bytes, the next pass offers the
  // remaining 200.
  while (ok && done < AText.size()) {
    const ssize_t n = ::write(fd, AText.data() + done, AText.size() - done);
    if (n < 0 && errno == EINTR) continue;
    ok = n > 0;
    if (ok) done += static_cast<size_t>(n);
  }
  const int error = ok ? 0 : errno;
  // mkstemp creates the file with mode 0600; setting 0755 before the rename means the entry never
  // appears under its name without execute permission.
  ok = ok && ::fchmod(fd, 0755) == 0;
  ::close(fd);
  if (!ok || ::rename(temp.c_str(), APath.c_str()) != 0) {
    const int reason = error ? error : errno;
    ::unlink(temp.c_str());
    throw EWriteError(Format("Datei kann nicht geschrieben werden: %s (%s)", {APath, ErrnoText(reason)}));
  }
}

}  // namespace

void ZpPrinterWatch() {}

void ZpPrinterStartWatcher() {}

std::string ZpPrinterSpoolFile() { return ""; }

std::string ZpPrinterInvoiceSpoolFile() { return ""; }

std::string ZpPrinterSpoolDir() { return ""; }

bool ZpPrinterCupsInstalled() { return false; }

void ZpRegisterLinuxFontAliases() { GFontAliasesRegistered = true; }

int32_t ZpLinuxFontAliasCount() { return 0; }

std::string ZpPrintServiceScript(const std::string& AOption) {
  // The script stops if the copy fails, so the program is not started without its file. Time plus
  // shell process id keeps two printouts within the same second apart.
  return ConcatText({"#!/bin/sh\n", kMarker, " (von zefPDF angelegt; wird bei jedem Start erneuert)\n", "app=",
                     ZpShellQuote(OwnExecutable()), "\n", "[ -x \"$app\" ] || app=", kInstalledProgram,
                     "\n"
                     "dir=\"${XDG_CACHE_HOME:-$HOME/.cache}/zefPDF/Drucker\"\n"
                     "mkdir -p \"$dir\" && chmod 700 \"$dir\"\n"
                     "f=\"$dir/Druck-$(date +%Y%m%d-%H%M%S)-$$.pdf\"\n"
                     "cp \"$3\" \"$f\" || exit 1\n"
                     "\"$app\" \"", AOption, "=$f\" >/dev/null 2>&1 &\n"
                     "exit 0\n"});
}

std::vector<std::string> ZpMacPrintServicesInstall(const std::string& ADir) {
  std::string dir = ADir;
  if (dir.empty()) {
    const char* home = std::getenv("HOME");
    dir = (std::filesystem::path(home ? home : "") / "Library" / "PDF Services").string();
  }
  std::filesystem::create_directories(dir);
  // The names are translated, so a changed interface language leaves entries under the old names;
  // the loop below finds those by their marker.
  const std::string names[2] = {ZpTr("In zefPDF öffnen"), ZpTr("Als E-Rechnung erfassen (zefPDF)")};
  const std::string options[2] = {"--gedruckt", "--gedruckt-rechnung"};

  for (const auto& item : std::filesystem::directory_iterator(dir)) {
    try {
      const std::string name = item.path().filename().string();
      if (name == names[0] || name == names[1]) continue;
      // is_regular_file follows links, hence the separate symlink test. The size limit keeps large
      // foreign files from being read into memory.
      if (!item.is_regular_file() || item.is_symlink() || item.file_size() > kMaxStaleBytes) continue;
      if (FileText(item.path().string()).find(kMarker) != std::string::npos) std::filesystem::remove(item.path());
    } catch (const std::exception&) {
      // A foreign file we cannot read or remove is not ours to worry about.
    }
  }

  std::vector<std::string> paths;
  for (int i = 0; i < 2; ++i) {
    const std::string path = (std::filesystem::path(dir) / names[i]).string();
    const std::string script = ZpPrintServiceScript(options[i]);
    std::error_code error;
    // symlink_status does not follow links: a link or a missing file counts as different, and
    // FileText is then not called.
    const bool same = std::filesystem::is_regular_file(std::filesystem::symlink_status(path, error)) &&
                      FileText(path) == script;
    if (!same) WriteEntry(path, script);
    ::chmod(path.c_str(), 0755);
    paths.push_back(path);
  }
  return paths;
}
