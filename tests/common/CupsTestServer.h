// A private CUPS server for printing tests: cupsd in the foreground with its own server root,
// spool, cache, state and logs on a free loopback port, reached through CUPS_SERVER, with
// queues on cups-pdf whose output lands in the test's folder. Needs root (cups-pdf reads its
// per-queue configuration only from the system CUPS folder).
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

#include "tests/common/TestSupport.h"

namespace zef::test {

class TCupsTestServer {
 public:
  // Starts cupsd; Error() tells why when it could not.
  TCupsTestServer();
  // Stops cupsd by its pid and removes the per-queue configuration files it wrote.
  ~TCupsTestServer();
  TCupsTestServer(const TCupsTestServer&) = delete;
  TCupsTestServer& operator=(const TCupsTestServer&) = delete;

  const std::string& Error() const { return FError; }
  std::string Server() const { return "127.0.0.1:" + std::to_string(FPort); }
  const std::string& Folder() const { return FDir.Path(); }

  // A cups-pdf queue named AName (made unique per run; the name used is returned). With
  // AOptions the PPD offers the trays Auto/Tray1/Tray2, duplex and a colour model; AInfo
  // becomes its description.
  std::string AddPdfQueue(const std::string& AName, bool AOptions, const std::string& AInfo = "");
  void SetDefault(const std::string& AQueue);
  void Reject(const std::string& AQueue);
  // The folder cups-pdf writes the queue's jobs into.
  std::string OutFolder(const std::string& AQueue) const;
  // The PDF files written for the queue, sorted by name.
  std::vector<std::string> OutFiles(const std::string& AQueue) const;
  // Waits (through ipptool) until no job is pending or processing; false when that failed.
  bool WaitJobsDone();
  // ipptool's verbose listing of all jobs with job-name, sides, media, print-color-mode and
  // InputSlot, one block per job in job order.
  std::string Jobs();

 private:
  TTempDir FDir;
  int FPort = 0;
  pid_t FPid = -1;
  std::string FError;
  std::string FOldServer;
  bool FHadServer = false;
  std::vector<std::string> FConfFiles;
};

}  // namespace zef::test
