// The installer script of a verified update and its launch.
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <thread>
#include <vector>

#include "app/services/zefPDFApp.I18n.h"
#include "app/services/zefPDFApp.Update.h"
#include "platform/rtl/zefRtl.Files.h"
#include "report/printing/zefReport.Printing.h"

namespace {

// A process that still runs after 180 seconds keeps its bundle: the script opens the image
// for a manual installation instead of replacing files under a running program.
constexpr const char* kInstallerScript =
    "#!/bin/sh\n"
    "PID=\"$1\"; DMG=\"$2\"; APP=\"$3\"; LOG=\"$4\"\n"
    "exec >\"$LOG\" 2>&1\n"
    "n=0\n"
    "while kill -0 \"$PID\" 2>/dev/null && [ $n -lt 180 ]; do sleep 1; n=$((n+1)); done\n"
    "if kill -0 \"$PID\" 2>/dev/null; then open \"$DMG\"; exit 1; fi\n"
    "MNT=$(mktemp -d /tmp/zefpdf-update.XXXXXX) || exit 1\n"
    "if [ -n \"$APP\" ] && hdiutil attach -nobrowse -noautoopen -readonly -mountpoint \"$MNT\" \"$DMG\"; then\n"
    "  SRC=\"$MNT/zefPDF.app\"; DIR=$(dirname \"$APP\"); NEW=\"$DIR/.zefPDF.app.neu\"; OLD=\"$DIR/.zefPDF.app.alt\"\n"
    "  rm -rf \"$NEW\" \"$OLD\"\n"
    "  if [ -d \"$SRC\" ] && ditto \"$SRC\" \"$NEW\" && mv \"$APP\" \"$OLD\" && mv \"$NEW\" \"$APP\"; then\n"
    "    rm -rf \"$OLD\" || mv \"$OLD\" \"$HOME/.Trash/zefPDF-alt-$(date +%s).app\"\n"
    "    hdiutil detach \"$MNT\" -quiet\n"
    "    rm -f \"$DMG\"\n"
    "    open \"$APP\"\n"
    "    exit 0\n"
    "  fi\n"
    "  rm -rf \"$NEW\"\n"
    "  if [ -d \"$OLD\" ] && [ ! -d \"$APP\" ]; then mv \"$OLD\" \"$APP\"; fi\n"
    "  hdiutil detach \"$MNT\" -quiet\n"
    "fi\n"
    "open \"$DMG\"\n";

std::string LastComponent(const std::filesystem::path& APath) { return APath.filename().string(); }

}  // namespace

// Starts AArgs[0], looked up on PATH, and returns its process id without waiting for it to end.
// With AReap a background thread collects the exit status; without it that duty stays with the
// caller. AArgs must hold at least the program name.
int32_t ZpStartProgram(const std::vector<std::string>& AArgs, bool AReap) {
  std::vector<char*> argv;
  // The pointers borrow the strings of AArgs, which outlive the spawn call. The cast only
  // satisfies the C signature, and the null pushed afterwards marks the end of the list.
  for (const std::string& a : AArgs) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // The child gets /dev/null as its input, output and error stream, so it neither reads from this
  // program's terminal nor writes to it.
  for (int fd = 0; fd <= 2; ++fd) posix_spawn_file_actions_addopen(&actions, fd, "/dev/null", fd == 0 ? O_RDONLY : O_WRONLY, 0);
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  // The child leads a session of its own, so a hangup or an interrupt from this program's terminal
  // does not reach it.
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSID);
  pid_t pid = 0;
  const int rc = posix_spawnp(&pid, argv[0], &actions, &attr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attr);
  // posix_spawnp reports failure by its return value, not through errno. The throw comes after
  // both destroy calls, so the spawn objects are freed on either path.
  if (rc != 0) throw Exception(Format("%s kann nicht gestartet werden.", {AArgs[0]}));
  // A child that has ended stays a zombie until someone waits for it. The thread holds its own
  // copy of pid, because this function returns long before the wait does.
  if (AReap) std::thread([pid] { waitpid(pid, nullptr, 0); }).detach();
  return pid;
}

namespace {

// For callers that drop the process id: nobody else could wait for the child, so reaping is
// switched on.
void StartDetached(const std::vector<std::string>& AArgs) { ZpStartProgram(AArgs, true); }

}  // namespace

void ZpOpenExternalUrl(const std::string& AUrl) {
  if (!StartsText("http://", AUrl) && !StartsText("https://", AUrl) && !StartsText("mailto:", AUrl))
    throw Exception(ZpTr("Nur Web- und E-Mail-Verknüpfungen werden geöffnet."));
  // An argument vector: the address never reaches a shell, and "-" cannot start an option.
  StartDetached({"xdg-open", AUrl});
}

// Starts a second copy of the running binary without arguments. It does not end the current
// process; that is left to the caller.
void ZpRestartApplication() {
  std::error_code error;
  // On Linux this link names the binary that is running, whatever the working directory or PATH.
  // The error-code overload lets a failed read surface as the program's own Exception below.
  const std::string self = std::filesystem::read_symlink("/proc/self/exe", error).string();
  if (error) throw Exception(error.message());
  StartDetached({self});
}

std::string ZpShellQuote(std::string_view AText) { return ZrShellQuote(AText); }

std::string ZpUpdateInstallerScript() { return kInstallerScript; }

// Climbs from the executable to its bundle: "/Applications/zefPDF.app/Contents/MacOS/zefPDF" goes
// through MacOS and Contents to "/Applications/zefPDF.app". A program outside a bundle, such as
// "/usr/bin/zefpdf", yields an empty string, on which the installer script skips replacing and
// just opens the image.
std::string ZpAppBundleOfExecutable(const std::string& AExecutable) {
  std::filesystem::path folder = std::filesystem::path(AExecutable).parent_path();
  if (SameText(LastComponent(folder), "MacOS")) {
    folder = folder.parent_path();
    if (SameText(LastComponent(folder), "Contents")) folder = folder.parent_path();
  }
  return SameText(folder.extension().string(), ".app") ? folder.string() : std::string();
}

// Writes the script beside the image and starts it in the background. True means the shell
// launched it, not that the update is installed: the script first waits for this process to end,
// so the caller has to quit within its 180 seconds.
bool TzpUpdateInstaller::LaunchInstaller(const std::string& AInstallerFileName, const std::string& AApplicationFileName,
                                         std::string& AErrorText) {
  AErrorText.clear();
  if (!std::filesystem::is_regular_file(AInstallerFileName)) {
    AErrorText = ZpTr("Das geprüfte Update-Setup wurde nicht gefunden.");
    return false;
  }
  try {
    const std::string bundle = ZpAppBundleOfExecutable(std::filesystem::absolute(AApplicationFileName).string());
    const std::filesystem::path folder = std::filesystem::path(AInstallerFileName).parent_path();
    const std::string script = (folder / "zefpdf-update.sh").string();
    const std::string log = (folder / "zefpdf-update.log").string();
    // All four paths end up as single-quoted words of a shell command, so a folder such as
    // "Client's" is refused here, before a script is written.
    for (const std::string* path : {&AInstallerFileName, &bundle, &script, &log})
      if (path->find('\'') != std::string::npos) {
        AErrorText = ZpTr("Der Installationspfad enthält ungültige Zeichen.");
        return false;
      }
    const std::string_view text = kInstallerScript;
    ReplaceFileBytes(script, TBytes(text.begin(), text.end()));
    // The four words after the script name become its $1 to $4, so their order must match the
    // script's first line. nohup and the final & let the script outlive this program and let the
    // call below return at once.
    const std::string command = "nohup /bin/sh " + ZpShellQuote(script) + " " + ZpShellQuote(std::to_string(getpid())) +
                                " " + ZpShellQuote(AInstallerFileName) + " " + ZpShellQuote(bundle) + " " +
                                ZpShellQuote(log) + " >/dev/null 2>&1 &";
    if (std::system(command.c_str()) != 0) {
      AErrorText = ZpTr("Das Update-Setup konnte nicht gestartet werden.");
      return false;
    }
    return true;
  } catch (const std::exception& e) {
    // Path and file errors from the steps above become the error text, so the caller has one way
    // to learn of a failure.
    AErrorText = e.what();
    return false;
  }
}

// Builds the setup's command line for the folder the program runs from, choosing the scope by
// whether that folder lies under the user's own Programs folder.
std::string TzpUpdateInstaller::BuildInstallerParameters(const std::string& AApplicationFileName) {
  std::string folder = std::filesystem::absolute(AApplicationFileName).parent_path().string();
  while (folder.size() > 1 && (folder.back() == '/' || folder.back() == '\\')) folder.pop_back();
  // The folder is put between double quotes below; one inside it would end the /DIR value early.
  if (folder.find('"') != std::string::npos) throw Exception(ZpTr("Der Installationspfad enthält ungültige Zeichen."));
  const char* local = std::getenv("LOCALAPPDATA");
  std::string base = local ? Trim(local) : std::string();
  // An unset or blank LOCALAPPDATA falls back to the home folder: HOME=/home/u gives
  // /home/u/AppData/Local.
  if (base.empty()) {
    const char* home = std::getenv("HOME");
    base = (std::filesystem::path(home ? home : "") / "AppData" / "Local").string();
  }
  std::string programs = std::filesystem::absolute(std::filesystem::path(base) / "Programs").string();
  // The closing slash makes the comparison stop at folder borders: "/x/Programs/zefPDF/" matches
  // "/x/Programs/" and gives /CURRENTUSER, while "/x/Programs2/zefPDF/" does not and gives
  // /ALLUSERS.
  if (programs.back() != '/') programs += '/';
  const std::string scope = StartsText(programs, folder + "/") ? "/CURRENTUSER" : "/ALLUSERS";
  return scope + " /DIR=\"" + folder + "\" /SILENT /SP- /SUPPRESSMSGBOXES /NORESTART /CLOSEAPPLICATIONS /ZEFPDFUPDATE=1";
}
