// Independent tools as oracles for the document-structure tests (qpdf, poppler, mupdf).
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "tests/common/TestSupport.h"

namespace zef::test {

// Runs `qpdf --json` on the file and prints what the Python code APrint writes. The code
// sees `objs` (object key "N G R" -> value), `get(v)` (follows a reference), `cat` (the
// catalog) and `js` (the whole JSON document).
inline TRunResult QpdfJsonQuery(const std::string& APdfPath, const std::string& APrint) {
  const std::string script =
      "import json, subprocess, sys\n"
      "js = json.loads(subprocess.run(['qpdf', '--json', sys.argv[1]], capture_output=True).stdout)\n"
      "objs = {}\n"
      "for part in js['qpdf'][1:]:\n"
      "    for k, v in part.items():\n"
      "        if k.startswith('obj:') or k == 'trailer':\n"
      "            objs[k[4:] if k != 'trailer' else k] = v.get('value', v.get('stream', {}).get('dict'))\n"
      "def get(v):\n"
      "    for _ in range(32):\n"
      "        if isinstance(v, str) and v.endswith(' R') and v in objs: v = objs[v]\n"
      "        else: break\n"
      "    return v\n"
      "cat = get(objs['trailer']['/Root'])\n" +
      APrint + "\n";
  return RunProgram({"/usr/bin/python3", "-c", script, APdfPath});
}

}  // namespace zef::test
