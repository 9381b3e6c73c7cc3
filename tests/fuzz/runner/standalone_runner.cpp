// Replays every file of the given folders (or files) through one fuzz target, so that seeds and
// crash reproducers run as ordinary tests without libFuzzer:
//   zefpdf_fuzz_replay TARGET PATH...
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

// Looks up a target by name in a table that ends with a null Name, then feeds it the files found
// under the remaining arguments, one call per file. All calls share one process, so a failed check
// that traps ends the whole replay, and static state in a target carries over from file to file.
struct TZefFuzzTarget {
  const char* Name;
  int (*Run)(const uint8_t*, size_t);
};
extern const TZefFuzzTarget kZefFuzzTargets[];

namespace {
void RunFile(const TZefFuzzTarget& target, const std::filesystem::path& p, int& count) {
  std::ifstream in(p, std::ios::binary);
  // An empty file, or one that can't be opened, still runs the target, with size 0.
  std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  target.Run(bytes.data(), bytes.size());
  ++count;
}
}  // namespace

int main(int argc, char** argv) {
  const TZefFuzzTarget* target = nullptr;
  // Without a name argument the loop never starts, and the target stays null, which leads to the
  // usage text and exit code 2.
  for (const TZefFuzzTarget* t = kZefFuzzTargets; argc > 1 && t->Name; ++t)
    if (std::strcmp(t->Name, argv[1]) == 0) target = t;
  if (!target) {
    std::fprintf(stderr, "usage: %s TARGET PATH...; targets:", argv[0]);
    for (const TZefFuzzTarget* t = kZefFuzzTargets; t->Name; ++t) std::fprintf(stderr, " %s", t->Name);
    std::fprintf(stderr, "\n");
    return 2;
  }
  int count = 0;
  for (int i = 2; i < argc; ++i) {
    std::filesystem::path p(argv[i]);
    if (std::filesystem::is_directory(p)) {
      for (const auto& e : std::filesystem::recursive_directory_iterator(p))
        if (e.is_regular_file()) RunFile(*target, e.path(), count);
    } else if (std::filesystem::exists(p)) {
      // A path that doesn't exist is passed over silently; only the printed count shows it.
      RunFile(*target, p, count);
    }
  }
  std::printf("replayed %d inputs\n", count);
  return 0;
}
