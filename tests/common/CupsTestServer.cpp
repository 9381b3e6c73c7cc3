/*
 * Runs a private cupsd as a child process and drives it with the CUPS command-line tools. The
 * constructor writes two configuration files into its folder, forks the daemon, polls its port,
 * and points CUPS_SERVER at it only once a connection succeeds. The queue methods start lpadmin,
 * cupsreject or ipptool, so they need a constructor that ended without an error. Queue names tie
 * the parts together: the output folder, the cups-pdf configuration and the device URI are derived
 * from the same string. The destructor ends the daemon, removes the files outside the folder and
 * restores CUPS_SERVER.
 */
#include "tests/common/CupsTestServer.h"

#include <arpa/inet.h>
#include <grp.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

namespace zef::test {

namespace {

constexpr const char* kPpd = "/usr/share/ppd/cups-pdf/CUPS-PDF_opt.ppd";

// Binding with port 0 lets the kernel pick an unused loopback port, which getsockname then reads
// back. The result is 0 when a call fails.
int FreePort() {
  const int s = ::socket(AF_INET, SOCK_STREAM, 0);
  if (s < 0) return 0;
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof a;
  int port = 0;
  if (::bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
      ::getsockname(s, reinterpret_cast<sockaddr*>(&a), &len) == 0)
    port = ntohs(a.sin_port);
  ::close(s);
  return port;
}

// A finished TCP connect is the whole test; nothing is sent. While nobody listens on loopback the
// connect is refused at once, so the caller can poll in short steps.
bool Accepts(int APort) {
  const int s = ::socket(AF_INET, SOCK_STREAM, 0);
  if (s < 0) return false;
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  a.sin_port = htons(static_cast<uint16_t>(APort));
  const bool ok = ::connect(s, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
  ::close(s);
  return ok;
}

// The PPD options of the second queue: trays, duplex and a colour model.
constexpr const char* kExtraPpd = R"(*OpenUI *InputSlot/Paper Source: PickOne
*OrderDependency: 20 AnySetup *InputSlot
*DefaultInputSlot: Auto
*InputSlot Auto/Automatic: ""
*InputSlot Tray1/Tray 1: ""
*InputSlot Tray2/Tray 2: ""
*CloseUI: *InputSlot
*OpenUI *Duplex/2-Sided Printing: PickOne
*OrderDependency: 20 AnySetup *Duplex
*DefaultDuplex: None
*Duplex None/Off: ""
*Duplex DuplexNoTumble/Long Edge: ""
*Duplex DuplexTumble/Short Edge: ""
*CloseUI: *Duplex
*OpenUI *ColorModel/Color Mode: PickOne
*OrderDependency: 10 AnySetup *ColorModel
*DefaultColorModel: RGB
*ColorModel Gray/Grayscale: ""
*ColorModel RGB/Color: ""
*CloseUI: *ColorModel
)";

}  // namespace

TCupsTestServer::TCupsTestServer() {
  const char* old = std::getenv("CUPS_SERVER");
  // Kept apart from the value, because a variable that was set but empty must be restored as
  // empty, not removed.
  FHadServer = old != nullptr;
  if (old) FOldServer = old;
  // Leaving here keeps FPid at -1 and CUPS_SERVER as it was, so the destructor has no process to
  // stop.
  if (::geteuid() != 0) {
    FError = "root (cupsd with the cups-pdf backend)";
    return;
  }
  const std::string d = FDir.Path();
  // Filters run as lp: they pass through the folder into the spool, nothing more.
  ::chmod(d.c_str(), 0711);
  for (const char* sub : {"root", "root/ppd", "spool", "spool/tmp", "cache", "state", "logs"})
    std::filesystem::create_directories(d + "/" + sub);
  // The spool stays owned by root, while group lp may enter it but not list it. In spool/tmp the
  // group may also create files, and the sticky bit keeps its members from deleting each other's.
  if (const group* g = ::getgrnam("lp")) {
    ::chown((d + "/spool").c_str(), 0, g->gr_gid);
    ::chmod((d + "/spool").c_str(), 0710);
    ::chown((d + "/spool/tmp").c_str(), 0, g->gr_gid);
    ::chmod((d + "/spool/tmp").c_str(), 01770);
  }
  // The port must be known before cupsd.conf is written, since the Listen line there and Server()
  // both use it.
  FPort = FreePort();
  // Everything the daemon writes goes below the test folder; only its programs and data files come
  // from the system installation.
  WriteText(d + "/root/cups-files.conf", "ServerRoot " + d + "/root\nRequestRoot " + d + "/spool\nCacheDir " + d +
                                             "/cache\nStateDir " + d + "/state\nTempDir " + d + "/spool/tmp\n" +
                                             "AccessLog " + d + "/logs/access_log\nErrorLog " + d +
                                             "/logs/error_log\nPageLog " + d + "/logs/page_log\n" +
                                             "ServerBin /usr/lib/cups\nDataDir /usr/share/cups\nSystemGroup root\n");
  // The policy hides no job attributes and limits no operation, so ipptool can read the job
  // details that Jobs() lists without logging in.
  WriteText(d + "/root/cupsd.conf", "Listen 127.0.0.1:" + std::to_string(FPort) +
                                        "\nLogLevel warn\nWebInterface No\nBrowsing No\nDefaultAuthType None\n"
                                        "<Location />\n  Order allow,deny\n  Allow all\n</Location>\n"
                                        "<Policy default>\n  JobPrivateAccess all\n  JobPrivateValues none\n"
                                        "  SubscriptionPrivateAccess all\n  SubscriptionPrivateValues none\n"
                                        "  <Limit All>\n    Order deny,allow\n  </Limit>\n</Policy>\n");
  // Both paths are built before the fork, so the child only has to pass them on.
  const std::string conf = d + "/root/cupsd.conf", files = d + "/root/cups-files.conf";
  FPid = ::fork();
  // Its own process group keeps a Ctrl-C in the terminal from reaching cupsd directly. If exec
  // fails, _exit leaves without running the parent's exit handlers, and the wait loop sees the
  // child end.
  if (FPid == 0) {
    ::setpgid(0, 0);
    ::execlp("cupsd", "cupsd", "-f", "-c", conf.c_str(), "-s", files.c_str(), static_cast<char*>(nullptr));
    ::_exit(127);
  }
  if (FPid < 0) {
    FError = "fork for cupsd";
    return;
  }
  // cupsd gives no sign of readiness but its listening socket.
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (!Accepts(FPort)) {
    int status = 0;
    // With WNOHANG the call returns 0 while cupsd still runs. Once it returns the pid, the child
    // is reaped and the number may be reused, so FPid is reset to keep the destructor from
    // signalling it.
    if (::waitpid(FPid, &status, WNOHANG) == FPid) {
      FPid = -1;
      FError = "cupsd ended at start: " + ReadText(d + "/logs/error_log");
      return;
    }
    // FPid stays set here, so the destructor still terminates the daemon that never listened.
    if (std::chrono::steady_clock::now() > until) {
      FError = "cupsd did not listen";
      return;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  ::setenv("CUPS_SERVER", Server().c_str(), 1);
  ::unsetenv("LPDEST");
  ::unsetenv("PRINTER");
}

TCupsTestServer::~TCupsTestServer() {
  if (FPid > 0) {
    ::kill(FPid, SIGTERM);
    // Waiting without WNOHANG reaps the child and makes sure cupsd has ended before FDir, a
    // member, is destroyed after this body.
    int status = 0;
    ::waitpid(FPid, &status, 0);
  }
  for (const std::string& f : FConfFiles) ::unlink(f.c_str());
  if (FHadServer)
    ::setenv("CUPS_SERVER", FOldServer.c_str(), 1);
  else
    ::unsetenv("CUPS_SERVER");
}

// With pid 4242 and AName "a" the queue is "zef4242_a", its output folder ends in "/out-zef4242_a"
// and its configuration is "/etc/cups/cups-pdf-zef4242_a.conf". lpadmin finds the private server
// through CUPS_SERVER. A failed lpadmin is reported as a test failure, but the name is still
// returned.
std::string TCupsTestServer::AddPdfQueue(const std::string& AName, bool AOptions, const std::string& AInfo) {
  const std::string queue = "zef" + std::to_string(::getpid()) + "_" + AName;
  const std::string out = OutFolder(queue);
  std::filesystem::create_directories(out);
  // cups-pdf reads the configuration of the queue named in its device URI from /etc/cups only.
  const std::string conf = "/etc/cups/cups-pdf-" + queue + ".conf";
  WriteText(conf, "Out " + out + "\nAnonDirName " + out + "\nLog " + Folder() + "/logs\nLogType 1\n");
  // Recorded before lpadmin runs, so the file is removed even when the queue could not be made.
  FConfFiles.push_back(conf);
  std::string ppd = kPpd;
  // The extra options are appended to a copy in the test folder; the installed PPD is only read.
  if (AOptions) {
    ppd = Folder() + "/" + queue + ".ppd";
    WriteText(ppd, ReadText(kPpd) + kExtraPpd);
  }
  // The queue's lowest resolution: the filters flatten transparency at it.
  std::vector<std::string> argv = {"lpadmin", "-p", queue, "-E", "-v", "cups-pdf:/" + queue, "-P", ppd,
                                    "-o", "Resolution=150dpi"};
  // Option and text are separate arguments, and an empty description adds neither.
  if (!AInfo.empty()) argv.insert(argv.end(), {"-D", AInfo});
  const TRunResult r = RunProgram(argv);
  EXPECT_EQ(r.ExitCode, 0) << r.Output;
  return queue;
}

void TCupsTestServer::SetDefault(const std::string& AQueue) {
  const TRunResult r = RunProgram({"lpadmin", "-d", AQueue});
  EXPECT_EQ(r.ExitCode, 0) << r.Output;
}

void TCupsTestServer::Reject(const std::string& AQueue) {
  const TRunResult r = RunProgram({"cupsreject", "-r", "closed for the test", AQueue});
  EXPECT_EQ(r.ExitCode, 0) << r.Output;
}

std::string TCupsTestServer::OutFolder(const std::string& AQueue) const { return Folder() + "/out-" + AQueue; }

std::vector<std::string> TCupsTestServer::OutFiles(const std::string& AQueue) const {
  std::vector<std::string> files;
  // With the error code overload a folder that does not exist gives an empty list instead of an
  // exception.
  std::error_code ec;
  for (const auto& e : std::filesystem::directory_iterator(OutFolder(AQueue), ec))
    if (e.path().extension() == ".pdf") files.push_back(e.path().string());
  // Directory order is unspecified; sorting makes the result repeatable.
  std::sort(files.begin(), files.end());
  return files;
}

bool TCupsTestServer::WaitJobsDone() {
  const std::string test = Folder() + "/wait.test";
  // ipptool asks again every 20 ms until no job is left (at most 30 s).
  WriteText(test,
            "{\n  NAME \"wait\"\n  OPERATION Get-Jobs\n  GROUP operation-attributes-tag\n"
            "  ATTR charset attributes-charset utf-8\n  ATTR naturalLanguage attributes-natural-language en\n"
            "  ATTR uri printer-uri $uri\n  ATTR keyword which-jobs not-completed\n"
            "  DELAY \"0,0.02\"\n  STATUS successful-ok\n  EXPECT !job-id REPEAT-NO-MATCH REPEAT-LIMIT 1500\n}\n");
  // The URI names the server rather than a queue, so jobs of all queues are waited for. Running
  // out of repeats gives a non-zero exit code, which both fails the test and returns false.
  const TRunResult r = RunProgram({"ipptool", "-t", "ipp://" + Server() + "/", test});
  EXPECT_EQ(r.ExitCode, 0) << r.Output;
  return r.ExitCode == 0;
}

// Asks for finished jobs too, so it can be called after WaitJobsDone(). The exit code is not
// checked: on failure the text holds whatever ipptool printed.
std::string TCupsTestServer::Jobs() {
  const std::string test = Folder() + "/jobs.test";
  WriteText(test,
            "{\n  NAME \"jobs\"\n  OPERATION Get-Jobs\n  GROUP operation-attributes-tag\n"
            "  ATTR charset attributes-charset utf-8\n  ATTR naturalLanguage attributes-natural-language en\n"
            "  ATTR uri printer-uri $uri\n  ATTR keyword which-jobs all\n"
            "  ATTR keyword requested-attributes job-id,job-name,sides,media,print-color-mode,InputSlot,job-state\n"
            "  STATUS successful-ok\n}\n");
  return RunProgram({"ipptool", "-tv", "ipp://" + Server() + "/", test}).Output;
}

}  // namespace zef::test
