// Helpers of the resource loader's tests: the scripted loopback server and its request log.
#pragma once

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "platform/rtl/zefRtl.Json.h"
#include "tests/common/TestSupport.h"

// Runs a scripted HTTP server as a child process and reads back what it was asked. The constructor
// writes the routes and log files, starts the server and blocks until it has printed its port on a
// pipe. After that the test steers it through the routes file and learns of requests by parsing
// the log file anew on each query. Closing the server's input pipe is the signal to stop, which
// the destructor gives before it waits. MakeLoopbackCertificate makes the files that the HTTPS
// form takes.
extern char** environ;

namespace zef::test::html {

// tests/htmlviewer/resource_server.py on a free loopback port; HTTPS when a certificate is given.
// Routes are rewritten at will; the log lists every request the server saw.
class THtmlResourceServer {
 public:
  // The "-tls" suffix keeps the files apart, so a plain and an HTTPS server can share one folder.
  explicit THtmlResourceServer(const std::string& AFolder, const std::string& ACert = {}, const std::string& AKey = {})
      : FRoutes(AFolder + "/routes" + (ACert.empty() ? "" : "-tls") + ".json"),
        FLog(AFolder + "/requests" + (ACert.empty() ? "" : "-tls") + ".log") {
    WriteText(FRoutes, "{}");
    WriteText(FLog, "");
    std::vector<std::string> args{"/usr/bin/python3", ZEF_SOURCE_DIR "/tests/htmlviewer/resource_server.py", FRoutes,
                                  FLog};
    if (!ACert.empty()) {
      args.push_back(ACert);
      args.push_back(AKey);
    }
    int toServer[2], fromServer[2];
    // Close-on-exec keeps the parent's ends out of the child. If the child inherited the write end
    // of its own input, it would not see end of file when the parent closes it.
    if (pipe2(toServer, O_CLOEXEC) != 0) return;
    if (pipe2(fromServer, O_CLOEXEC) != 0) return;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, toServer[0], 0);
    posix_spawn_file_actions_adddup2(&actions, fromServer[1], 1);
    // The pointers lead into the strings of args, which must stay unchanged until the spawn; the
    // list has to end with a null pointer.
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    if (posix_spawn(&FPid, argv[0], &actions, nullptr, argv.data(), environ) != 0) FPid = 0;
    posix_spawn_file_actions_destroy(&actions);
    close(toServer[0]);
    // With this copy of the write end still open, the read below would hang if the server died
    // before printing its port.
    close(fromServer[1]);
    FInput = toServer[1];
    // Byte by byte up to the line end: "8123\n" gives "8123". If the server exits early, the port
    // stays empty or cut short.
    char c;
    while (FPid > 0 && read(fromServer[0], &c, 1) == 1 && c != '\n') FPort += c;
    close(fromServer[0]);
  }
  ~THtmlResourceServer() {
    // Must come before waitpid, which would otherwise wait for a server that still waits for
    // input.
    if (FInput >= 0) close(FInput);
    if (FPid > 0) waitpid(FPid, nullptr, 0);
  }
  THtmlResourceServer(const THtmlResourceServer&) = delete;
  THtmlResourceServer& operator=(const THtmlResourceServer&) = delete;

  const std::string& Port() const { return FPort; }
  std::string Url(const std::string& APath, bool ATls = false) const {
    return std::string(ATls ? "https" : "http") + "://127.0.0.1:" + FPort + APath;
  }
  void Routes(const std::string& AJson) { WriteText(FRoutes, AJson); }
  // The requests so far, each {"path", "headers"}.
  std::vector<TJsonValue> Requests() const {
    std::vector<TJsonValue> result;
    const std::string log = ReadText(FLog);
    size_t start = 0;
    // A last line without its newline is still being written, so it is left for a later call.
    for (size_t end; (end = log.find('\n', start)) != std::string::npos; start = end + 1) {
      TJsonValue v;
      if (JsonTryParse(log.substr(start, end - start), v)) result.push_back(std::move(v));
    }
    return result;
  }
  int Count(const std::string& APath) const {
    int n = 0;
    for (const TJsonValue& r : Requests())
      if (ZpJsonStr(r, "path") == APath) ++n;
    return n;
  }
  // A header of the last request for APath ("" when none).
  std::string LastHeader(const std::string& APath, const std::string& AName) const {
    std::string value;
    for (const TJsonValue& r : Requests())
      if (ZpJsonStr(r, "path") == APath) {
        // Forgets the earlier request's value, so a last request without the header gives "".
        value.clear();
        const TJsonValue* h = r.Member("headers");
        for (size_t i = 0; h && i < h->Count(); ++i)
          if (LowerCase(h->Name(i)) == LowerCase(AName)) value = h->Item(i).AsString();
      }
    return value;
  }

 private:
  std::string FRoutes, FLog;
  pid_t FPid = 0;
  int FInput = -1;
  std::string FPort;
};

// A test CA and a certificate for 127.0.0.1 signed by it, made by openssl; "" or its complaint.
inline std::string MakeLoopbackCertificate(const std::string& AFolder, std::string& ACa, std::string& ACert,
                                           std::string& AKey) {
  ACa = AFolder + "/ca.pem";
  ACert = AFolder + "/srv.pem";
  AKey = AFolder + "/srv.key";
  const std::string caKey = AFolder + "/ca.key", csr = AFolder + "/srv.csr", ext = AFolder + "/ext.cnf";
  WriteText(ext, "subjectAltName=IP:127.0.0.1\n");
  const std::vector<std::vector<std::string>> steps{
      {"openssl", "req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes", "-keyout",
       caKey, "-out", ACa, "-subj", "/CN=Resource Test CA", "-days", "2", "-addext",
       "basicConstraints=critical,CA:TRUE", "-addext", "keyUsage=critical,keyCertSign"},
      {"openssl", "req", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes", "-keyout", AKey, "-out",
       csr, "-subj", "/CN=127.0.0.1"},
      {"openssl", "x509", "-req", "-in", csr, "-CA", ACa, "-CAkey", caKey, "-CAcreateserial", "-out", ACert, "-days",
       "2", "-extfile", ext}};
  // The order matters: the last step signs the second step's request with the first step's CA.
  for (const auto& argv : steps) {
    const TRunResult r = RunProgram(argv);
    if (r.ExitCode != 0) return argv[1] + ": " + r.Output;
  }
  return "";
}

}  // namespace zef::test::html
