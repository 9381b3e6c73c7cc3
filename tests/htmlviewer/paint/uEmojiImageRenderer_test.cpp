// The emoji images: found through the variable, in a folder or a zip archive with sub-folders,
// skin tones falling back to the plain image, missing images remembered, and assets that would
// hang, exhaust memory or reach the decoder oversized counting as missing.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>

#include "platform/rtl/zefRtl.Zip.h"
#include "tests/htmlviewer/HtmlTextPaintTestSupport.h"

using namespace zef::test;
using namespace zef::test::html::textpaint;

namespace uEmojiImageRenderer_test {

// Sets the variable for one test and clears the renderer's source around it.
class TEnvScope {
 public:
  explicit TEnvScope(const std::string& AValue) {
    setenv("ZEFMAIL_EMOJI_ASSETS", AValue.c_str(), 1);
    TEmojiImageRenderer::ConfigureAssetSource(u"");
  }
  ~TEnvScope() {
    unsetenv("ZEFMAIL_EMOJI_ASSETS");
    TEmojiImageRenderer::ConfigureAssetSource(u"");
  }
};

const std::u16string kGrin = u"\U0001F600";
const std::u16string kThumbsUpLight = u"\U0001F44D\U0001F3FB";

uint32_t Le32(const std::vector<uint8_t>& b, size_t at) {
  return b[at] | (b[at + 1] << 8) | (b[at + 2] << 16) | (uint32_t(b[at + 3]) << 24);
}

}  // namespace uEmojiImageRenderer_test

using namespace uEmojiImageRenderer_test;

TEST(EmojiImageRenderer, FolderFromTheVariableCountsFallsBackAndRemembersMisses) {
  TTempDir dir;
  WriteBytes(dir.File("1f600.png"), SolidPng(0xFFFF0000));
  WriteBytes(dir.File("1f44d.png"), SolidPng(0xFF00FF00));
  WriteText(dir.File("notes.txt"), "not an image");
  const TEnvScope env(dir.Path());

  EXPECT_EQ(TEmojiImageRenderer::AssetSourcePath(), Utf8ToUtf16(dir.Path()));
  EXPECT_EQ(TEmojiImageRenderer::AssetCount(), 2);

  const TBitmap* bmp = nullptr;
  std::string key;
  ASSERT_TRUE(TEmojiImageRenderer::TryGetBitmap(kGrin, bmp, key));
  EXPECT_EQ(key, "1f600");
  EXPECT_EQ(bmp->Width(), 8);
  // The exact image of the light skin tone is missing: the plain thumbs-up serves, and says so.
  ASSERT_TRUE(TEmojiImageRenderer::TryGetBitmap(kThumbsUpLight, bmp, key));
  EXPECT_EQ(key, "1f44d");
  EXPECT_EQ(bmp->Pixel(3, 3), 0xFF00FF00u);

  // A letter never reaches the source; an emoji without image fails, and stays failed after its
  // file appears (the miss is remembered until Clear).
  EXPECT_FALSE(TEmojiImageRenderer::TryGetBitmap(u"A", bmp, key));
  EXPECT_FALSE(TEmojiImageRenderer::TryGetBitmap(u"\u00A9", bmp, key));
  EXPECT_FALSE(TEmojiImageRenderer::TryGetBitmap(u"\U0001F680", bmp, key));
  WriteBytes(dir.File("1f680.png"), SolidPng(0xFF0000FF));
  EXPECT_FALSE(TEmojiImageRenderer::TryGetBitmap(u"\U0001F680", bmp, key));
  TEmojiImageRenderer::Clear();
  EXPECT_TRUE(TEmojiImageRenderer::TryGetBitmap(u"\U0001F680", bmp, key));

  TBitmap canvas(20, 20);
  canvas.Canvas().Clear(0xFFFFFFFF);
  EXPECT_FALSE(TEmojiImageRenderer::TryDrawCluster(&canvas.Canvas(), kGrin, {5, 5, 5, 15}, 1));
  EXPECT_FALSE(TEmojiImageRenderer::TryDrawCluster(nullptr, kGrin, {0, 0, 10, 10}, 1));
  EXPECT_TRUE(TEmojiImageRenderer::TryDrawCluster(&canvas.Canvas(), kGrin, {4, 4, 14, 14}, 1));
  EXPECT_EQ(canvas.Pixel(4, 4), 0xFFFF0000u);
  EXPECT_EQ(canvas.Pixel(14, 14), 0xFFFFFFFFu);
}

TEST(EmojiImageRenderer, ArchiveEntriesInSubFoldersAreFoundByKeyAndRediscoveryFollowsTheVariable) {
  TTempDir dir;
  TZipWriter zip;
  zip.Add("Emojis/72x72/1F600.PNG", SolidPng(0xFFFF0000));
  zip.Add("other\\1f44d.png", SolidPng(0xFF00FF00));
  zip.Add("Emojis/LICENSE.txt", std::string_view("OFL"));
  const TBytes bytes = zip.Finish();
  WriteBytes(dir.File("set.zip"), bytes);
  {
    const TEnvScope env(dir.File("set.zip"));
    EXPECT_EQ(TEmojiImageRenderer::AssetCount(), 2);
    const TBitmap* bmp = nullptr;
    std::string key;
    EXPECT_TRUE(TEmojiImageRenderer::TryGetBitmap(kGrin, bmp, key));
    EXPECT_TRUE(TEmojiImageRenderer::TryGetBitmap(kThumbsUpLight, bmp, key));
    EXPECT_EQ(key, "1f44d");

    // An empty configuration discovers again: the variable now names a folder.
    TTempDir other;
    setenv("ZEFMAIL_EMOJI_ASSETS", other.Path().c_str(), 1);
    TEmojiImageRenderer::ConfigureAssetSource(u"  ");
    EXPECT_EQ(TEmojiImageRenderer::AssetSourcePath(), Utf8ToUtf16(other.Path()));
    EXPECT_EQ(TEmojiImageRenderer::AssetCount(), 0);
    EXPECT_FALSE(TEmojiImageRenderer::TryGetBitmap(kGrin, bmp, key));
  }
  // A broken archive disables the images without an error.
  WriteText(dir.File("broken.zip"), "PK\x03\x04 this is no archive");
  const TEnvScope env(dir.File("broken.zip"));
  EXPECT_EQ(TEmojiImageRenderer::AssetSourcePath(), u"");
  EXPECT_EQ(TEmojiImageRenderer::AssetCount(), 0);
}

TEST(EmojiImageRenderer, HostileAssetsCountAsMissing) {
  TTempDir dir;
  // An archive entry that declares 4 GB unpacked: refused by its size, the archive stays usable.
  {
    TZipWriter zip;
    zip.Add("1f600.png", SolidPng(0xFFFF0000));
    zip.Add("1f44d.png", SolidPng(0xFF00FF00));
    TBytes bytes = zip.Finish();
    bool patched = false;
    for (size_t i = 0; i + 46 <= bytes.size() && !patched; ++i)
      if (Le32(bytes, i) == 0x02014b50) {  // first central directory header: the grin
        // 0xFFFFFFFE: four gigabytes (0xFFFFFFFF would point to a ZIP64 field).
        bytes[i + 24] = 0xFE;
        for (int k = 1; k < 4; ++k) bytes[i + 24 + k] = 0xFF;
        patched = true;
      }
    ASSERT_TRUE(patched);
    WriteBytes(dir.File("huge.zip"), bytes);
    const TEmojiSourceScope source(dir.File("huge.zip"));
    const TBitmap* bmp = nullptr;
    std::string key;
    EXPECT_FALSE(TEmojiImageRenderer::TryGetBitmap(kGrin, bmp, key));
    EXPECT_TRUE(TEmojiImageRenderer::TryGetBitmap(kThumbsUpLight, bmp, key));
  }
  // A PNG header of 100,000 x 100,000 pixels never reaches the decoder; a FIFO named like an
  // asset is not opened (reading it would block).
  TTempDir folder;
  {
    std::vector<uint8_t> png = SolidPng(0xFFFF0000);
    const uint8_t side[4] = {0x00, 0x01, 0x86, 0xA0};
    std::copy(side, side + 4, png.begin() + 16);
    std::copy(side, side + 4, png.begin() + 20);
    WriteBytes(folder.File("1f44d.png"), png);
    ASSERT_EQ(mkfifo(folder.File("1f600.png").c_str(), 0600), 0);
    const TEmojiSourceScope source(folder.Path());
    const TBitmap* bmp = nullptr;
    std::string key;
    EXPECT_FALSE(TEmojiImageRenderer::TryGetBitmap(kThumbsUpLight, bmp, key));
    EXPECT_FALSE(TEmojiImageRenderer::TryGetBitmap(kGrin, bmp, key));
  }
  // The variable naming an endless device: no archive is read from it.
  const TEnvScope env("/dev/zero");
  EXPECT_EQ(TEmojiImageRenderer::AssetCount(), 0);
  const TBitmap* bmp = nullptr;
  std::string key;
  EXPECT_FALSE(TEmojiImageRenderer::TryGetBitmap(kGrin, bmp, key));
}
