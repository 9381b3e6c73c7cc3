// The private temporary folder and its files: mode 0700 and 0600, and a name taken by anything
// else (a link, a file) is never used.
#include "platform/rtl/zefRtl.Files.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <set>
#include <thread>

#include "tests/common/TestSupport.h"

namespace {

struct TTmpDirScope {
  explicit TTmpDirScope(const std::string& ADir) {
    if (const char* o = std::getenv("TMPDIR")) Old = o;
    ::setenv("TMPDIR", ADir.c_str(), 1);
  }
  ~TTmpDirScope() {
    if (Old.empty())
      ::unsetenv("TMPDIR");
    else
      ::setenv("TMPDIR", Old.c_str(), 1);
  }
  std::string Old;
};

mode_t Mode(const std::string& APath) {
  struct stat st {};
  EXPECT_EQ(::lstat(APath.c_str(), &st), 0) << APath;
  return st.st_mode & 07777;
}

TEST(PrivateTemp, FolderAndFilesArePrivate) {
  zef::test::TTempDir base;
  TTmpDirScope scope(base.Path());
  const std::string folder = PrivateTempFolder();
  EXPECT_EQ(folder, base.Path() + "/zefPDF-" + std::to_string(::geteuid()));
  EXPECT_EQ(Mode(folder), 0700u);
  // A folder left open by someone is closed again.
  ::chmod(folder.c_str(), 0777);
  EXPECT_EQ(PrivateTempFolder(), folder);
  EXPECT_EQ(Mode(folder), 0700u);
  const std::string a = CreatePrivateTempFile("zefReport-", ".pdf"), b = CreatePrivateTempFile("zefReport-", ".pdf");
  EXPECT_NE(a, b);
  EXPECT_EQ(a.rfind(folder + "/zefReport-", 0), 0u);
  EXPECT_EQ(a.size(), folder.size() + 1 + 10 + 36 + 4);
  EXPECT_EQ(Mode(a), 0600u);
}

TEST(PrivateTemp, TakenNameIsNotUsed) {
  zef::test::TTempDir base, elsewhere;
  TTmpDirScope scope(base.Path());
  const std::string name = base.Path() + "/zefPDF-" + std::to_string(::geteuid());
  ASSERT_EQ(::symlink(elsewhere.Path().c_str(), name.c_str()), 0);
  const std::string folder = PrivateTempFolder();
  EXPECT_NE(folder, name);
  EXPECT_EQ(folder.rfind(base.Path() + "/zefPDF-", 0), 0u);
  EXPECT_EQ(Mode(folder), 0700u);
  const std::string file = CreatePrivateTempFile("x-", ".pdf");
  EXPECT_EQ(file.rfind(folder + "/", 0), 0u);
  EXPECT_TRUE(std::filesystem::is_empty(elsewhere.Path()));
}

std::set<std::string> Names(const std::string& AFolder) {
  std::set<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(AFolder)) names.insert(e.path().filename().string());
  return names;
}

// A write that fails halfway (a file size limit stands for a full disk) leaves the old file and
// nothing beside it, and the error names the file and the reason in German.
TEST(ReplaceFile, FailedWriteLeavesTheOldFile) {
  zef::test::TTempDir dir;
  const std::string file = dir.File("alt.bin");
  zef::test::WriteText(file, "alt");
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::close(fds[0]);
    ::signal(SIGXFSZ, SIG_IGN);
    const rlimit limit{1000, 1000};
    ::setrlimit(RLIMIT_FSIZE, &limit);
    std::string message = "kein Fehler";
    try {
      ReplaceFileBytes(file, TBytes(5000, 7));
    } catch (const EWriteError& e) {
      message = e.what();
    }
    (void)!::write(fds[1], message.data(), message.size());
    ::_exit(0);
  }
  ::close(fds[1]);
  std::string message;
  char buf[512];
  for (ssize_t n; (n = ::read(fds[0], buf, sizeof buf)) > 0;) message.append(buf, static_cast<size_t>(n));
  ::close(fds[0]);
  ::waitpid(pid, nullptr, 0);
  EXPECT_EQ(message, "Datei " + file + " kann nicht geschrieben werden: Datei zu groß.");
  EXPECT_EQ(zef::test::ReadText(file), "alt");
  EXPECT_EQ(Names(dir.Path()), std::set<std::string>{"alt.bin"});
}

// A pipe (or a device) under the name is written to as it is: there is nothing to replace.
TEST(ReplaceFile, PipeIsWrittenNotReplaced) {
  zef::test::TTempDir dir;
  const std::string fifo = dir.File("rohr");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  std::string got;
  std::thread reader([&] { got = zef::test::ReadText(fifo); });
  ReplaceFileBytes(fifo, {'a', 'b', 'c'});
  reader.join();
  EXPECT_EQ(got, "abc");
  struct stat st {};
  ASSERT_EQ(::lstat(fifo.c_str(), &st), 0);
  EXPECT_TRUE(S_ISFIFO(st.st_mode));
  EXPECT_EQ(Names(dir.Path()), std::set<std::string>{"rohr"});
}

// Replacements of one name that overlap, also of a name that comes up meanwhile: the name holds
// the last one named, whole, and nothing else is left.
TEST(ReplaceFile, OverlappingReplacementsOfOneName) {
  zef::test::TTempDir dir;
  const std::string file = dir.File("ziel.bin");
  auto first = TPendingNewFile::WriteReplacement(file, TBytes(3000, 1));
  auto second = TPendingNewFile::WriteReplacement(file, TBytes(2000, 2));
  EXPECT_TRUE(Names(dir.Path()).empty());
  zef::test::WriteText(file, "kam dazwischen");
  EXPECT_EQ(second->Link(), TPendingNewFile::lkNamed);
  EXPECT_EQ(ReadAllBytes(file), TBytes(2000, 2));
  EXPECT_EQ(first->Link(), TPendingNewFile::lkNamed);
  EXPECT_EQ(ReadAllBytes(file), TBytes(3000, 1));
  first.reset();
  second.reset();
  EXPECT_EQ(Names(dir.Path()), std::set<std::string>{"ziel.bin"});
}

}  // namespace

// A file written as it is made: the stream never holds more than its buffer, a larger piece
// goes straight through, and the old file stays until Commit puts the whole new one under its
// name with its permission bits; dropped without Commit, or failing halfway (a file size limit
// stands for a full disk), it leaves the old file and nothing beside it.
TEST(ReplacingFileStream, ReplacesOnlyWhenWhole) {
  zef::test::TTempDir dir;
  const std::string file = dir.File("alt.bin");
  zef::test::WriteText(file, "alt");
  ASSERT_EQ(::chmod(file.c_str(), 0640), 0);
  constexpr size_t kBuf = TReplacingFileStream::kBufferSize;
  TBytes expected;
  {
    TReplacingFileStream out(file);
    for (const size_t n : {size_t{10}, kBuf - 5, 3 * kBuf, size_t{1}, kBuf / 2}) {
      const TBytes piece(n, static_cast<uint8_t>(n % 251));
      out.WriteBuffer(piece.data(), static_cast<int64_t>(n));
      expected.insert(expected.end(), piece.begin(), piece.end());
      EXPECT_LE(out.Buffered(), kBuf);
      EXPECT_EQ(out.Position(), static_cast<int64_t>(expected.size()));
    }
    EXPECT_EQ(zef::test::ReadText(file), "alt");
    EXPECT_THROW(out.Seek(0, soBeginning), EWriteError);
    out.Commit();
  }
  EXPECT_EQ(ReadAllBytes(file), expected);
  struct stat st {};
  ASSERT_EQ(::stat(file.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0640u);
  EXPECT_EQ(Names(dir.Path()), std::set<std::string>{"alt.bin"});

  zef::test::WriteText(file, "alt");
  {
    TReplacingFileStream dropped(file);
    dropped.WriteBytes(TBytes(3 * kBuf, 1));
  }
  EXPECT_EQ(zef::test::ReadText(file), "alt");
  EXPECT_EQ(Names(dir.Path()), std::set<std::string>{"alt.bin"});

  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::close(fds[0]);
    ::signal(SIGXFSZ, SIG_IGN);
    const rlimit limit{kBuf + kBuf / 2, kBuf + kBuf / 2};
    ::setrlimit(RLIMIT_FSIZE, &limit);
    std::string message = "kein Fehler";
    try {
      TReplacingFileStream out(file);
      for (int i = 0; i < 8; ++i) out.WriteBytes(TBytes(kBuf / 2, 2));
      out.Commit();
    } catch (const EWriteError& e) {
      message = e.what();
    }
    (void)!::write(fds[1], message.data(), message.size());
    ::_exit(0);
  }
  ::close(fds[1]);
  std::string message;
  char buf[512];
  for (ssize_t n; (n = ::read(fds[0], buf, sizeof buf)) > 0;) message.append(buf, static_cast<size_t>(n));
  ::close(fds[0]);
  ::waitpid(pid, nullptr, 0);
  EXPECT_EQ(message, "Datei " + file + " kann nicht geschrieben werden: Datei zu groß.");
  EXPECT_EQ(zef::test::ReadText(file), "alt");
  EXPECT_EQ(Names(dir.Path()), std::set<std::string>{"alt.bin"});
}
