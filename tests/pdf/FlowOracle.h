// What poppler and qpdf see in a PDF we typeset: words with their boxes, link annotations,
// page sizes, fonts and pictures.
#pragma once

#include <charconv>
#include <regex>
#include <string>
#include <vector>

#include "pdf/core/zefPdf.Document.h"
#include "tests/common/TestSupport.h"

namespace zef::test::flow {

struct TWord {
  std::string Text;
  double XMin = 0, YMin = 0, XMax = 0, YMax = 0;  // top-down, as pdftotext gives them
  // Counted from 0.
  int Page = 0;
};

struct TLink {
  std::string Uri;
  // The four numbers of /Rect in the order the file stores them; y grows upwards, opposite to
  // TWord.
  double X1 = 0, Y1 = 0, X2 = 0, Y2 = 0;  // PDF space
};

// from_chars ignores the locale, so the point is the decimal sign everywhere. Text that is no
// number yields 0.
inline double Num(const std::string& s) {
  double v = 0;
  std::from_chars(s.data(), s.data() + s.size(), v);
  return v;
}

inline std::string SavePdf(TpdfDocument& ADoc, const TTempDir& ADir, const std::string& AName = "out.pdf") {
  // The tools below read from disk, so the document has to be saved before they can look at it.
  const std::string path = ADir.File(AName);
  const TBytes bytes = ADoc.SaveToBytes();
  WriteText(path, ToString(bytes));
  return path;
}

// Every word of every page in reading order.
inline std::vector<TWord> Words(const std::string& APdf) {
  const TRunResult r = RunProgram({"pdftotext", "-bbox-layout", APdf, "-"});
  std::vector<TWord> out;
  // Static, so the pattern is compiled once. The text is taken as it stands in the markup, with
  // entities such as &amp; not decoded.
  static const std::regex kWord(
      R"re(<word xMin="([-0-9.]+)" yMin="([-0-9.]+)" xMax="([-0-9.]+)" yMax="([-0-9.]+)">([^<]*)</word>)re");
  // The first page tag raises this to 0.
  int page = -1;
  size_t pos = 0;
  const std::string& s = r.Output;
  while (pos < s.size()) {
    const size_t p = s.find("<page ", pos);
    const size_t w = s.find("<word ", pos);
    if (p == std::string::npos && w == std::string::npos) break;
    // Whichever tag comes first is handled first, so a word gets the number of the last page tag
    // before it.
    if (p != std::string::npos && (w == std::string::npos || p < w)) {
      ++page;
      pos = p + 6;
      continue;
    }
    const size_t e = s.find("</word>", w);
    std::smatch m;
    const std::string one = s.substr(w, e + 7 - w);
    // An element that does not fit the pattern is skipped without an error.
    if (std::regex_match(one, m, kWord)) {
      TWord word;
      word.XMin = Num(m[1]);
      word.YMin = Num(m[2]);
      word.XMax = Num(m[3]);
      word.YMax = Num(m[4]);
      word.Text = m[5];
      word.Page = page;
      out.push_back(word);
    }
    pos = e + 7;
  }
  return out;
}

// Returns the first exact match or nullptr. The pointer refers into AWords, so keep the vector in
// a variable and unchanged while using it.
inline const TWord* FindWord(const std::vector<TWord>& AWords, const std::string& AText) {
  for (const TWord& w : AWords)
    if (w.Text == AText) return &w;
  return nullptr;
}

inline std::string PlainText(const std::string& APdf) { return RunProgram({"pdftotext", APdf, "-"}).Output; }

// Link annotations with their URI and rectangle, from qpdf's JSON.
inline std::vector<TLink> Links(const std::string& APdf) {
  // Follows indirect references for the action and the rectangle, and strips the u: or b: mark
  // that qpdf puts before strings. A link without a URI prints an empty first field.
  static const char* kScript = R"py(
import json, subprocess, sys
d = json.loads(subprocess.run(["qpdf", "--json", sys.argv[1]], capture_output=True).stdout)
objs = d["qpdf"][1]
def val(x):
    if isinstance(x, str) and x.endswith(" R"):
        return objs["obj:" + x]["value"]
    return x
for k, v in objs.items():
    o = v.get("value")
    if isinstance(o, dict) and o.get("/Subtype") == "/Link":
        a = val(o.get("/A", {}))
        uri = a.get("/URI", "")
        if uri.startswith("u:") or uri.startswith("b:"):
            uri = uri[2:]
        r = val(o["/Rect"])
        print(uri, *r)
)py";
  const TRunResult r = RunProgram({"/usr/bin/python3", "-c", kScript, APdf});
  std::vector<TLink> out;
  size_t pos = 0;
  while (pos < r.Output.size()) {
    size_t e = r.Output.find('\n', pos);
    if (e == std::string::npos) e = r.Output.size();
    std::vector<std::string> f;
    size_t a = pos;
    while (a < e) {
      size_t b = r.Output.find(' ', a);
      // Stops the last field at the end of its line instead of running into the next one.
      if (b == std::string::npos || b > e) b = e;
      f.push_back(r.Output.substr(a, b - a));
      a = b + 1;
    }
    // A link with an empty URI still has five fields and is kept. A URI containing a space gives
    // more than five and is left out.
    if (f.size() == 5) out.push_back({f[0], Num(f[1]), Num(f[2]), Num(f[3]), Num(f[4])});
    pos = e + 1;
  }
  return out;
}

// "Pages", "Title", "Page size" ... of pdfinfo (-l to list every page's size).
inline std::string InfoField(const std::string& APdf, const std::string& AField) {
  const TRunResult r = RunProgram({"pdfinfo", "-l", "1000", APdf});
  const std::string key = AField + ":";
  // Finds the first occurrence anywhere in the output, so pass the label exactly as pdfinfo prints
  // it, without the colon.
  const size_t at = r.Output.find(key);
  if (at == std::string::npos) return "";
  size_t b = at + key.size();
  while (b < r.Output.size() && r.Output[b] == ' ') ++b;
  const size_t e = r.Output.find('\n', b);
  return r.Output.substr(b, e - b);
}

// The exit code is 0 only if qpdf reports neither errors nor warnings.
inline int QpdfCheck(const std::string& APdf) { return RunProgram({"qpdf", "--check", APdf}).ExitCode; }

}  // namespace zef::test::flow
