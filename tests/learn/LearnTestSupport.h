// Helpers of the learning tests: Debian's Python (with numpy) as an independent reader and
// reference implementation.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "tests/common/TestSupport.h"


namespace zef::test {

// A reader of the binary model files written from the byte layout alone. read_zlm(data)
// returns a dict; it asserts that every count matches what follows, that only non-zero
// weights are stored and that nothing trails the last class block.
inline const char* const kPyZlmReader = R"PY(
import struct
def read_zlm(data):
    pos = 0
    def take(fmt):
        nonlocal pos
        vals = struct.unpack_from('<' + fmt, data, pos)
        pos += struct.calcsize('<' + fmt)
        return vals
    def text():
        nonlocal pos
        (n,) = take('i')
        s = data[pos:pos + n].decode('utf-8')
        pos += n
        return s
    m = {'magic': data[:4].decode('ascii')}
    pos = 4
    m['dimension'], count = take('ii')
    (m['steps'],) = take('q')
    m['learning_rate'], m['l2'] = take('dd')
    m['name'] = text()
    m['version'] = text()
    m['hidden'] = 0
    m['b1'] = []
    m['rows'] = {}
    if m['magic'] == 'ZLM2':
        (m['hidden'],) = take('i')
        m['b1'] = list(take('%df' % m['hidden']))
        (rows,) = take('i')
        for _ in range(rows):
            (i,) = take('i')
            row = list(take('%df' % m['hidden']))
            assert any(v != 0 for v in row), 'zero row stored'
            assert i not in m['rows'] and all(i > k for k in m['rows']), 'rows not ascending'
            m['rows'][i] = row
    else:
        assert m['magic'] == 'ZLM1'
    m['classes'] = []
    for _ in range(count):
        name = text()
        (e,) = take('i')
        entries = {}
        for _ in range(e):
            j, v = take('id')
            assert v != 0, 'zero weight stored'
            assert all(j > k for k in entries), 'entries not ascending'
            entries[j] = v
        m['classes'].append((name, entries))
    assert pos == len(data), 'trailing bytes'
    return m
)PY";

// Runs a Python script with /usr/bin/python3 and arguments.
inline TRunResult RunPython(const std::string& script, const std::vector<std::string>& args = {}) {
  std::vector<std::string> argv{"/usr/bin/python3", "-c", script};
  argv.insert(argv.end(), args.begin(), args.end());
  return RunProgram(argv);
}

}  // namespace zef::test
