// Documents the benchmarks write for themselves: a classic PDF from object bodies, and a file
// of it that lives as long as the program.
#pragma once

#include <cstdio>
#include <functional>
#include <string>
#include <unistd.h>
#include <vector>

#include "platform/rtl/zefRtl.SysUtils.h"

// Object bodies numbered from 1 in the order added; object 1 is the catalog.
class TBenchPdf {
 public:
  // The number of the object added.
  size_t Add(const std::string& ABody) {
    FOffsets.push_back(FOut.size());
    FOut += std::to_string(FOffsets.size()) + " 0 obj\n" + ABody + "\nendobj\n";
    return FOffsets.size();
  }
  // The file with its cross-reference table and trailer.
  std::string Finish() {
    std::string out = FOut;
    const size_t xref = out.size();
    out += "xref\n0 " + std::to_string(FOffsets.size() + 1) + "\n0000000000 65535 f \n";
    char buf[32];
    for (size_t o : FOffsets) {
      std::snprintf(buf, sizeof buf, "%010zu 00000 n \n", o);
      out += buf;
    }
    out += "trailer\n<< /Size " + std::to_string(FOffsets.size() + 1) + " /Root 1 0 R >>\nstartxref\n" +
           std::to_string(xref) + "\n%%EOF\n";
    return out;
  }

 private:
  std::string FOut = "%PDF-1.7\n";
  std::vector<size_t> FOffsets;
};

// The document written to a private temporary file, removed when the object goes.
class TBenchFile {
 public:
  TBenchFile(const std::string& AName, const std::function<std::string()>& AMake)
      : FPath("/tmp/zefpdf_" + AName + "_" + std::to_string(getpid()) + ".pdf") {
    const std::string d = AMake();
    WriteAllBytes(FPath, TBytes(d.begin(), d.end()));
  }
  ~TBenchFile() { std::remove(FPath.c_str()); }
  const std::string& Path() const { return FPath; }

 private:
  std::string FPath;
};
