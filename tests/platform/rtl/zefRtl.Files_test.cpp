// The private temporary folder and its files: mode 0700 and 0600, and a name taken by anything
// else (a link, a file) is never used.
#include "platform/rtl/zefRtl.Files.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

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

}  // namespace
