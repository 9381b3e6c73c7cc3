/*
 * Runs external programs and forked work for tests and collects their output and resource use,
 * finds out which tools and files are present, and assembles small PDF files. RunProgram and
 * RunProgramApart share Spawn, which drains the child's pipe before it waits for the child. The
 * presence checks return plain values or text from which the header's macros decide between skip
 * and failure. A global object points the cache folder elsewhere before main runs, and started
 * programs inherit that through the environment.
 */
#include "tests/common/TestSupport.h"
#include "tests/common/TestPaths.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <random>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace zef::test {

namespace {

// Test processes, and the programs they start, keep their caches (the font catalogue's scan)
// in a folder of their own, never in the user's.
struct TPrivateCacheHome {
  TTempDir* Dir = nullptr;
  TPrivateCacheHome() {
    Dir = new TTempDir();
    ::setenv("XDG_CACHE_HOME", Dir->Path().c_str(), 1);
  }
  // Runs at a normal exit of the test process only; the forked child of RunInChildMeasuringPeak
  // leaves by _exit and so does not delete its parent's folder.
  ~TPrivateCacheHome() { delete Dir; }
} GPrivateCacheHome;

}  // namespace

TTempDir::TTempDir() {
  std::string tmpl = (std::filesystem::temp_directory_path() / "zefpdf-test-XXXXXX").string();
  std::vector<char> buf(tmpl.begin(), tmpl.end());
  // mkdtemp overwrites the X characters in place, so it needs a writable copy that ends in a null.
  buf.push_back(0);
  if (!::mkdtemp(buf.data())) throw Exception("mkdtemp failed");
  FPath = buf.data();
}

TTempDir::~TTempDir() {
  // With an error code remove_all reports failure without throwing, which a destructor must not
  // do; a folder that cannot be removed stays behind.
  std::error_code ec;
  std::filesystem::remove_all(FPath, ec);
}

// posix_spawn instead of fork: forking a test process under AddressSanitizer copies the page tables
// of its whole heap and shadow, which cost more than many of the programs run.
namespace {
// AErrors >= 0: standard error goes to that file instead of the pipe.
TRunResult Spawn(const std::vector<std::string>& argv, int AErrors) {
  // ExitCode starts at -1, which is what the caller sees if no pipe can be made.
  TRunResult r;
  int fds[2];
  // Close-on-exec keeps the pipe's own descriptors out of the started program; the copies made by
  // adddup2 as 1 and 2 stay open.
  if (::pipe2(fds, O_CLOEXEC) != 0) return r;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
  posix_spawn_file_actions_adddup2(&actions, AErrors >= 0 ? AErrors : fds[1], 2);
  std::vector<char*> args;
  // The pointers refer to the strings in argv, which outlive the call. argv needs at least the
  // program's name, as args[0] is what gets started.
  for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  pid_t pid = 0;
  // Searches the PATH and returns the error number itself instead of setting errno.
  const int failed = ::posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  ::close(fds[1]);
  if (failed) {
    ::close(fds[0]);
    r.ExitCode = 127;  // as a shell reports a program it cannot start
    return r;
  }
  // The pipe is emptied before the wait: a child with more output than the pipe holds would
  // otherwise block while the parent waits for it. The read ends only when all write ends are
  // closed, including the parent's own, closed above.
  char buf[65536];
  ssize_t n;
  while ((n = ::read(fds[0], buf, sizeof buf)) > 0) r.Output.append(buf, static_cast<size_t>(n));
  ::close(fds[0]);
  int status = 0;
  struct rusage ru {};
  ::wait4(pid, &status, 0, &ru);
  // A program killed by a signal gives -1, so a crash cannot pass for an exit code.
  r.ExitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  r.CpuSeconds = double(ru.ru_utime.tv_sec + ru.ru_stime.tv_sec) + double(ru.ru_utime.tv_usec + ru.ru_stime.tv_usec) / 1e6;
  r.PeakKb = ru.ru_maxrss;
  return r;
}
}  // namespace

TRunResult RunProgram(const std::vector<std::string>& argv) { return Spawn(argv, -1); }

// Standard error goes to a file rather than a second pipe, so Spawn has just one stream to drain
// and neither can stall the child.
TRunResult RunProgramApart(const std::vector<std::string>& argv) {
  char name[] = "/tmp/zefpdf-stderr-XXXXXX";
  // The file loses its name at once and lives on through the descriptor, so nothing is left behind
  // even if the test dies.
  const int fd = ::mkstemp(name);
  if (fd < 0) return {};
  ::unlink(name);
  // The child writes through a duplicate of fd that shares its file position, so the position must
  // go back to the start before reading.
  TRunResult r = Spawn(argv, fd);
  ::lseek(fd, 0, SEEK_SET);
  char buf[65536];
  ssize_t n;
  while ((n = ::read(fd, buf, sizeof buf)) > 0) r.Errors.append(buf, static_cast<size_t>(n));
  ::close(fd);
  return r;
}

bool HaveProgram(const std::string& name) {
  const char* path = std::getenv("PATH");
  if (!path) return false;
  std::stringstream ss(path);
  std::string dir;
  while (std::getline(ss, dir, ':'))
    if (::access((dir + "/" + name).c_str(), X_OK) == 0) return true;
  return false;
}

// Looks for the sanitizer's start-up symbol among the libraries and program loaded in this
// process.
bool UnderAddressSanitizer() { return dlsym(RTLD_DEFAULT, "__asan_init") != nullptr; }

double CpuSeconds() { return static_cast<double>(std::clock()) / CLOCKS_PER_SEC; }

namespace {
int64_t ResidentBytes() {
  std::ifstream f("/proc/self/statm");
  int64_t size = 0, resident = 0;
  // The fields are in pages, hence the multiplication by the page size.
  f >> size >> resident;
  return resident * sysconf(_SC_PAGESIZE);
}
}  // namespace

// The child sends its growth in bytes, a newline and then the text through a pipe; the parent
// splits them again. Any failure on the way leaves Ok false.
TChildPeak RunInChildMeasuringPeak(const std::function<std::string()>& AWork) {
  TChildPeak result;
  int fds[2];
  if (pipe(fds) != 0) return result;
  const pid_t pid = fork();
  if (pid < 0) {
    close(fds[0]);
    close(fds[1]);
    return result;
  }
  if (pid == 0) {
    close(fds[0]);
    // The forked child's peak starts at its resident size; "5" resets it there once more.
    if (FILE* c = std::fopen("/proc/self/clear_refs", "w")) {
      std::fputs("5", c);
      std::fclose(c);
    }
    // Taken after the reset, so the baseline and the peak start from the same size.
    const int64_t start = ResidentBytes();
    std::string text;
    try {
      text = AWork();
    } catch (const std::exception& e) {
      // The child still exits with 0 here, so the caller gets Ok with this text as the result.
      text = std::string("exception: ") + e.what();
    }
    rusage ru{};
    getrusage(RUSAGE_SELF, &ru);
    // ru_maxrss is in KiB: a peak of 51200 from a start of 41943040 bytes gives 10485760. The text
    // may hold newlines itself, since the parent splits at the first one.
    const std::string out = std::to_string(static_cast<int64_t>(ru.ru_maxrss) * 1024 - start) + "\n" + text;
    size_t done = 0;
    // A write to a pipe may take only part of the data, so the rest is sent again.
    while (done < out.size()) {
      const ssize_t n = write(fds[1], out.data() + done, out.size() - done);
      if (n <= 0) break;
      done += static_cast<size_t>(n);
    }
    // Skips the static destructors and the flushing of inherited output buffers, both of which
    // belong to the parent.
    _exit(0);
  }
  // Without this the read loop below would never see the end of the pipe.
  close(fds[1]);
  std::string got;
  char buf[4096];
  for (ssize_t n; (n = read(fds[0], buf, sizeof buf)) > 0;) got.append(buf, static_cast<size_t>(n));
  close(fds[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  const size_t nl = got.find('\n');
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0 || nl == std::string::npos) return result;
  result.Ok = true;
  result.PeakGrowth = std::stoll(got.substr(0, nl));
  result.Text = got.substr(nl + 1);
  return result;
}

::testing::AssertionResult NoHang(double start, double guardSeconds) {
  const double seconds = CpuSeconds() - start;
  // Written before the verdict, so sections past the guard are recorded as well.
  if (const char* report = std::getenv("ZEF_HANG_GUARD_REPORT")) {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    if (FILE* f = std::fopen(report, "a")) {
      std::fprintf(f, "%.3f %s.%s\n", seconds, info ? info->test_suite_name() : "?", info ? info->name() : "?");
      std::fclose(f);
    }
  }
  if (seconds < guardSeconds) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "still running after " << seconds
                                       << " s of processor time: past the hang guard of " << guardSeconds << " s";
}

bool OnCi() { return std::getenv("CI") != nullptr; }

uint64_t TestSeed(uint64_t AFixed) {
  const char* v = std::getenv("ZEF_TEST_SEED");
  if (v == nullptr || *v == 0 || OnCi()) return AFixed;
  // Each draw gives 32 bits, so two make up the seed.
  if (std::string_view(v) == "random") return (uint64_t(std::random_device{}()) << 32) | std::random_device{}();
  uint64_t seed = 0;
  const char* end = v + std::strlen(v);
  // The number must fill the whole value: "12" gives 12, while "12x" stops at the x and falls back
  // to AFixed.
  return std::from_chars(v, end, seed).ptr == end ? seed : AFixed;
}

std::string MissingPrograms(std::initializer_list<std::string_view> names) {
  std::string missing;
  for (const auto n : names)
    if (!HaveProgram(std::string(n))) missing.append(missing.empty() ? "" : ", ").append(n);
  return missing;
}

std::string MissingFiles(std::initializer_list<std::string_view> paths) {
  std::string missing;
  for (const auto p : paths) {
    std::error_code ec;
    // The error code keeps exists from throwing; a path that cannot be examined counts as missing.
    if (!std::filesystem::exists(std::filesystem::path(p), ec))
      missing.append(missing.empty() ? "" : ", ").append(p);
  }
  return missing;
}

std::string MissingPythonModule(const std::string& module) {
  return HavePythonModule(module) ? std::string() : "python3 module " + module;
}

bool HavePythonModule(const std::string& module) {
  // The file check comes first, so no process is started where this Python is absent.
  return FileExists("/usr/bin/python3") && RunProgram({"/usr/bin/python3", "-c", "import " + module}).ExitCode == 0;
}

bool HaveOracle(const std::string& name) {
  if (HaveProgram(name)) return true;
  // Records the failure without leaving the test, unlike FAIL.
  if (OnCi()) ADD_FAILURE() << name << " missing on CI (scripts/install-deps)";
  return false;
}

void WriteText(const std::string& path, const std::string& text) {
  std::ofstream f(path, std::ios::binary);
  f << text;
}

// A file that cannot be opened reads as an empty string.
std::string ReadText(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  std::stringstream ss;
  ss << f.rdbuf();
  return ss.str();
}

TBytes ToBytes(const std::string& s) { return TBytes(s.begin(), s.end()); }
std::string ToString(const TBytes& b) { return std::string(b.begin(), b.end()); }

std::string PdfLiteral(const std::string& text) {
  std::string out = "(";
  for (char c : text) {
    // Escaping every parenthesis spares a check for balance: a(b becomes (a\(b).
    if (c == '(' || c == ')' || c == '\\') out += '\\';
    out += c;
  }
  return out + ")";
}

std::string MakePdf(const std::vector<std::string>& objects, const std::string& trailerExtra) {
  std::string out = "%PDF-1.7\n%\xE2\xE3\xCF\xD3\n";
  std::vector<size_t> offsets;
  for (size_t i = 0; i < objects.size(); ++i) {
    // Noted before the object is appended, as the table needs the byte where "1 0 obj" begins; the
    // first object lies at 15, right after the header.
    offsets.push_back(out.size());
    out += std::to_string(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
  }
  size_t xref = out.size();
  // One more than the objects, for the free entry of object 0.
  out += "xref\n0 " + std::to_string(objects.size() + 1) + "\n0000000000 65535 f \n";
  char line[32];
  for (size_t off : offsets) {
    // Each entry must be exactly 20 bytes, the space before the newline included, because readers
    // find entries by multiplication.
    std::snprintf(line, sizeof line, "%010zu 00000 n \n", off);
    out += line;
  }
  // objects[0] has to be the catalog. trailerExtra follows the reference directly, so it should
  // begin with a space or a slash.
  out += "trailer\n<</Size " + std::to_string(objects.size() + 1) + " /Root 1 0 R" + trailerExtra + ">>\nstartxref\n" +
         std::to_string(xref) + "\n%%EOF\n";
  return out;
}

std::string ProgramPath() { return std::string(ZEF_BINARY_DIR) + "/zefPDF"; }

std::string SiblingProgram(const std::string& name) {
  std::error_code ec;
  const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", ec);
  // Without the link the bare name is returned, which RunProgram would look up on the PATH.
  return ec ? name : (self.parent_path() / name).string();
}

}  // namespace zef::test
