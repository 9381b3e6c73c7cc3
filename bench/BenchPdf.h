// Documents the benchmarks write for themselves: a classic PDF from object bodies, and a file
// of it that lives as long as the program.
#pragma once

#include <cstdio>
#include <functional>
#include <string>
#include <unistd.h>
#include <vector>

#include "platform/rtl/zefRtl.SysUtils.h"

// Ends a classic file of objects at AOffsets (object 1 the catalog) with its cross-reference
// table and trailer.
inline void AppendBenchPdfXref(std::string& AOut, const std::vector<size_t>& AOffsets) {
  const size_t xref = AOut.size();
  AOut += "xref\n0 " + std::to_string(AOffsets.size() + 1) + "\n0000000000 65535 f \n";
  char buf[32];
  for (size_t o : AOffsets) {
    std::snprintf(buf, sizeof buf, "%010zu 00000 n \n", o);
    AOut += buf;
  }
  AOut += "trailer\n<< /Size " + std::to_string(AOffsets.size() + 1) + " /Root 1 0 R >>\nstartxref\n" +
          std::to_string(xref) + "\n%%EOF\n";
}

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
    AppendBenchPdfXref(out, FOffsets);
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

inline const char* kBenchWords[] = {"Lorem", "ipsum", "dolor", "sit", "amet,", "Gr\xfc\xdf" "e", "Stra\xdf" "e", "\xc4rger",
                                    "consectetur", "adipiscing", "elit,", "sed", "do", "eiusmod", "tempor", "\xfc" "ber"};

// A classic PDF of APages pages: every page has its own content stream of kerned TJ lines in Helvetica
// and Times (WinAnsiEncoding), like a typeset report.
inline std::string BenchTextDocument(int APages, int ALines = 55) {
  TBenchPdf pdf;
  auto obj = [&](const std::string& body) { pdf.Add(body); };
  obj("<< /Type /Catalog /Pages 2 0 R >>");
  std::string kids;
  for (int p = 0; p < APages; ++p) kids += std::to_string(5 + 2 * p) + " 0 R ";
  obj("<< /Type /Pages /Count " + std::to_string(APages) + " /Kids [" + kids +
      "] /Resources << /Font << /F1 3 0 R /F2 4 0 R >> >> /MediaBox [0 0 595 842] >>");
  obj("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>");
  obj("<< /Type /Font /Subtype /Type1 /BaseFont /Times-Roman /Encoding /WinAnsiEncoding >>");
  unsigned seed = 1;
  for (int p = 0; p < APages; ++p) {
    std::string c = "BT 12 TL 56 790 Td\n";
    for (int l = 0; l < ALines; ++l) {
      c += (l % 10 == 0) ? "/F2 11 Tf\n" : (l % 10 == 1 ? "/F1 10 Tf\n" : "");
      c += "[(";
      for (int w = 0; w < 11; ++w) {
        seed = seed * 1103515245 + 12345;
        c += kBenchWords[(seed >> 16) % (sizeof(kBenchWords) / sizeof(kBenchWords[0]))];
        c += (w % 3 == 2) ? ") -20 (" : " ";
      }
      c += ")] TJ T*\n";
    }
    c += "ET\n";
    obj("<< /Type /Page /Parent 2 0 R /Contents " + std::to_string(6 + 2 * p) + " 0 R >>");
    obj("<< /Length " + std::to_string(c.size()) + " >>\nstream\n" + c + "\nendstream");
  }
  return pdf.Finish();
}
