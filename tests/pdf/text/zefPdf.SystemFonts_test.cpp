#include "pdf/text/zefPdf.SystemFonts.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <thread>

#include "platform/os/zefOs.Fonts.h"
#include "tests/common/SfntBuilder.h"
#include "tests/common/TestSupport.h"

using namespace zef::test;

namespace {

struct TFaceSpec {
  std::vector<TNameRecord> Names;
  uint16_t Weight = 400;
  uint16_t FsSelection = 0;
  uint16_t MacStyle = 0;
};

TBytes FaceFile(const TFaceSpec& s) {
  TBe os2;
  os2.U16(3).S16(500).U16(s.Weight).U16(5).U16(0).Zeros(52).U16(s.FsSelection).Zeros(34);
  return MakeSfnt({{"head", HeadTable(1000, 0, s.MacStyle)},
                   {"hhea", HheaTable(800, -200, 0)},
                   {"maxp", MaxpTable(1)},
                   {"name", NameTable(s.Names)},
                   {"OS/2", os2.B}});
}

TFaceSpec Named(const std::string& family, const std::string& style = "Regular", uint16_t weight = 400,
                uint16_t fsSelection = 0) {
  return {{{3, 1, 1033, 1, family}, {3, 1, 1033, 2, style}, {3, 1, 1033, 6, family + "-" + style}}, weight, fsSelection};
}

void Put(const TTempDir& dir, const std::string& name, const TBytes& data) { WriteAllBytes(dir.File(name), data); }

}  // namespace

TEST(SystemFontsTest, ScanFacesAndCollections) {
  TTempDir dir;
  std::vector<TBytes> faces64;
  for (int i = 0; i < 64; ++i) faces64.push_back(FaceFile(Named("Coll" + std::to_string(i))));
  Put(dir, "many.ttc", MakeCollection(faces64));
  TBytes zero = MakeCollection({FaceFile(Named("Zero"))});
  zero[11] = 0;  // a collection of no faces
  Put(dir, "zero.ttc", zero);
  Put(dir, "toomany.TTC", MakeCollection({FaceFile(Named("TooMany"))}, 65));
  Put(dir, "mac.ttf", FaceFile({{{1, 0, 0, 1, "MacOnly"}}}));
  Put(dir, "note.txt", FaceFile(Named("Text")));
  Put(dir, "broken.otf", TBytes{0, 1, 0, 0, 0, 9});
  std::filesystem::create_directories(dir.File("sub/deeper"));
  Put(dir, "sub/deeper/Deep.OTF", FaceFile(Named("Deep")));
  TpdfSystemFonts fonts({dir.Path(), dir.File("missing")});
  const auto& faces = fonts.Faces();
  EXPECT_EQ(faces.size(), 65u);
  int collectionFaces = 0;
  for (const auto& f : faces) {
    if (f.FileName == dir.File("many.ttc")) {
      EXPECT_EQ(f.Family, "Coll" + std::to_string(f.Index));
      ++collectionFaces;
    }
    EXPECT_NE(f.Family, "MacOnly");
  }
  EXPECT_EQ(collectionFaces, 64);
  TpdfFontFace face;
  EXPECT_TRUE(fonts.Find("deep", false, false, face));
  EXPECT_EQ(face.FileName, dir.File("sub/deeper/Deep.OTF"));
  EXPECT_TRUE(fonts.Find("Deep-Regular", false, false, face));  // by PostScript name
  EXPECT_FALSE(fonts.Find("Zero", false, false, face));
  EXPECT_FALSE(fonts.Find("Text", false, false, face));
}

TEST(SystemFontsTest, StyleAndFamilyScores) {
  TTempDir dir;
  Put(dir, "a-regular.otf", FaceFile(Named("Fam")));
  Put(dir, "a-bold.otf", FaceFile(Named("Fam", "Bold", 700)));
  Put(dir, "a-bolditalic.otf", FaceFile(Named("Fam", "Bold Italic", 700, 1)));
  Put(dir, "a-oblique.otf", FaceFile(Named("Obl", "Oblique")));
  Put(dir, "a-macbold.otf", FaceFile({{{3, 1, 1033, 1, "MacBold"}}, 400, 0, 1}));
  // Typographic family X with legacy family "X Light", and a face whose typographic
  // family only is "X Light".
  Put(dir, "x-light.otf", FaceFile({{{3, 1, 1033, 16, "X"}, {3, 1, 1033, 1, "X Light"}}}));
  Put(dir, "y.ttf", FaceFile({{{3, 1, 1033, 16, "X Light"}, {3, 1, 1033, 1, "Y"}}}));
  // English names win over other languages for IDs 1 and 16.
  Put(dir, "z.otf", FaceFile({{{3, 1, 1031, 1, "Deutsch"}, {3, 1, 1033, 1, "English"}, {3, 1, 1036, 1, "Francais"}}}));
  TpdfSystemFonts fonts({dir.Path()});
  TpdfFontFace face;
  ASSERT_TRUE(fonts.Find("FAM", true, true, face));
  EXPECT_EQ(face.FileName, dir.File("a-bolditalic.otf"));
  ASSERT_TRUE(fonts.Find("Fam", true, false, face));
  EXPECT_EQ(face.FileName, dir.File("a-bold.otf"));
  ASSERT_TRUE(fonts.Find("Fam", false, false, face));
  EXPECT_EQ(face.FileName, dir.File("a-regular.otf"));
  ASSERT_TRUE(fonts.Find("Obl", false, true, face));
  EXPECT_TRUE(face.Italic);
  ASSERT_TRUE(fonts.Find("MacBold", false, false, face));
  EXPECT_TRUE(face.Bold);
  ASSERT_TRUE(fonts.Find("X Light", false, false, face));
  EXPECT_EQ(face.FileName, dir.File("x-light.otf"));  // 8 points for the legacy family beat .ttf
  EXPECT_EQ(face.Family, "X");
  EXPECT_EQ(face.LegacyFamily, "X Light");
  ASSERT_TRUE(fonts.Find("English", false, false, face));
  const auto families = fonts.Families();
  EXPECT_TRUE(std::is_sorted(families.begin(), families.end(),
                             [](const std::string& a, const std::string& b) { return LowerCase(a) < LowerCase(b); }));
  EXPECT_EQ(std::count(families.begin(), families.end(), "Fam"), 1);
}

TEST(SystemFontsTest, FallbackKinds) {
  TTempDir dir;
  Put(dir, "first.ttf", FaceFile(Named("First")));
  Put(dir, "sans.ttf", FaceFile(Named("DejaVu Sans")));
  Put(dir, "serif.ttf", FaceFile(Named("DejaVu Serif")));
  Put(dir, "mono.ttf", FaceFile(Named("DejaVu Sans Mono")));
  TpdfSystemFonts fonts({dir.Path()});
  struct TCase {
    const char* Request;
    const char* Family;
  } cases[] = {{"Palatino-Roman", "DejaVu Sans"}, {"ZapfDingbats", "DejaVu Sans"}, {"MS Sans Serif", "DejaVu Sans"},
               {"DejaVuSansMono", "DejaVu Sans Mono"}, {"Georgia Serif", "DejaVu Serif"},
               {"Times-Bold", "DejaVu Serif"}, {"CourierStd", "DejaVu Sans Mono"}, {"first", "First"}};
  for (const auto& c : cases) {
    TpdfFontFace face;
    ASSERT_TRUE(fonts.FindWithFallback(c.Request, false, false, face)) << c.Request;
    EXPECT_EQ(face.Family, c.Family) << c.Request;
  }
  TTempDir onlyOne;
  Put(onlyOne, "first.ttf", FaceFile(Named("Lonely")));
  TpdfSystemFonts lonely({onlyOne.Path()});
  TpdfFontFace face;
  ASSERT_TRUE(lonely.FindWithFallback("Arial", false, false, face));
  EXPECT_EQ(face.Family, "Lonely");
  TpdfSystemFonts empty({onlyOne.File("nothing")});
  EXPECT_FALSE(empty.FindWithFallback("Arial", false, false, face));
  EXPECT_TRUE(empty.Families().empty());
}

TEST(SystemFontsTest, ScanOnceAcrossThreads) {
  TTempDir dir;
  for (int i = 0; i < 20; ++i) Put(dir, "f" + std::to_string(i) + ".ttf", FaceFile(Named("F" + std::to_string(i))));
  TpdfSystemFonts fonts({dir.Path()});
  std::vector<size_t> seen(8);
  std::vector<std::thread> threads;
  for (size_t t = 0; t < seen.size(); ++t)
    threads.emplace_back([&, t] { seen[t] = fonts.Families().size(); });
  for (auto& t : threads) t.join();
  for (size_t n : seen) EXPECT_EQ(n, 20u);
  // Fonts added later are not seen: the scan never runs again.
  Put(dir, "late.ttf", FaceFile(Named("Late")));
  TpdfFontFace face;
  EXPECT_FALSE(fonts.Find("Late", false, false, face));
}

TEST(SystemFontsTest, PlatformFoldersAndAliases) {
  const char* home = std::getenv("HOME");
  const std::string saved = home ? home : "";
  setenv("HOME", "/home/someone/", 1);
  EXPECT_EQ(OsFontFolders(), (std::vector<std::string>{"/usr/share/fonts", "/usr/local/share/fonts",
                                                       "/home/someone/.local/share/fonts", "/home/someone/.fonts"}));
  unsetenv("HOME");
  EXPECT_EQ(OsFontFolders().size(), 2u);
  if (home) setenv("HOME", saved.c_str(), 1);
  EXPECT_EQ(OsFontAliases("Arial,Bold").front(), "Liberation Sans");
  EXPECT_EQ(OsFontAliases("TimesNewRomanPS-BoldMT").front(), "Liberation Serif");
  EXPECT_EQ(OsFontAliases("ZapfDingbats").front(), "D050000L");
  EXPECT_EQ(OsFontAliases("Courier New").back(), "Nimbus Mono PS");
  EXPECT_TRUE(OsFontAliases("DejaVu Sans").empty());
}

TEST(SystemFontsTest, InstalledFonts) {
  TpdfSystemFonts& fonts = PdfSystemFonts();
  TpdfFontFace face;
  ZEF_REQUIRE_FILES("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf");
  ASSERT_TRUE(fonts.Find("DejaVu Sans", false, false, face));
  EXPECT_EQ(face.FileName, "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf");
  // Names of the standard 14 fonts reach their installed metric twins.
  struct TCase {
    const char* Request;
    bool Bold, Italic;
    const char* File;
  } cases[] = {{"Helvetica", true, false, "LiberationSans-Bold.ttf"},
               {"Arial", false, true, "LiberationSans-Italic.ttf"},
               {"Times-Roman", false, false, "LiberationSerif-Regular.ttf"},
               {"Courier", true, true, "LiberationMono-BoldItalic.ttf"},
               {"ZapfDingbats", false, false, "D050000L.otf"},
               {"Nimbus Sans", false, false, "NimbusSans-Regular.otf"}};
  for (const auto& c : cases) {
    ASSERT_TRUE(fonts.Find(c.Request, c.Bold, c.Italic, face)) << c.Request;
    EXPECT_TRUE(EndsStr(c.File, face.FileName)) << c.Request << " " << face.FileName;
  }
  ASSERT_TRUE(&PdfSystemFonts() == &fonts);
}

namespace {

std::vector<std::string> FaceList(const TpdfSystemFonts& AFonts) {
  std::vector<std::string> r;
  for (const auto& f : AFonts.Faces())
    r.push_back(f.Family + "|" + f.LegacyFamily + "|" + f.PostScriptName + "|" + f.FileName + "|" +
                std::to_string(f.Index) + (f.Bold ? "b" : "") + (f.Italic ? "i" : ""));
  return r;
}

// A folder's time set by hand: two changes within one clock tick would otherwise keep it.
void Touch(const std::string& APath, int ASeconds) {
  std::filesystem::last_write_time(APath, std::filesystem::file_time_type(std::chrono::seconds(1700000000 + ASeconds)));
}

}  // namespace

// A second catalogue over the same folders reads the scan from the cache file: the font files
// are not read again (a font damaged in place goes unseen) until a folder's time changes.
TEST(SystemFontsTest, ScanIsCachedUntilAFolderChanges) {
  TTempDir dir, cache;
  const std::string fonts = dir.File("fonts");
  std::filesystem::create_directories(fonts + "/sub");
  WriteAllBytes(fonts + "/a.ttf", FaceFile(Named("Alpha\tTab", "Bold", 700)));
  WriteAllBytes(fonts + "/sub/b.ttc", MakeCollection({FaceFile(Named("Beta")), FaceFile(Named("Gamma", "Italic", 400, 1))}));
  Touch(fonts, 1);
  Touch(fonts + "/sub", 1);
  const std::string file = cache.File("zefPDF/Schriften.cache");
  const std::vector<std::string> folders = {fonts, dir.File("missing")};
  std::vector<std::string> first;
  {
    TpdfSystemFonts scan(folders, file);
    first = FaceList(scan);
  }
  ASSERT_EQ(first.size(), 3u);
  ASSERT_TRUE(FileExists(file));
  // Damaged in place: the folder times stay, so the cache answers.
  WriteAllBytes(fonts + "/a.ttf", TBytes{0, 1, 0, 0});
  Touch(fonts, 1);
  EXPECT_EQ(FaceList(TpdfSystemFonts(folders, file)), first);
  // Without a cache file the same folders are scanned.
  EXPECT_EQ(TpdfSystemFonts(folders).Faces().size(), 2u);

  struct TChange {
    const char* Name;
    std::function<void()> Apply;
    size_t Faces;
  };
  const std::vector<TChange> changes = {
      {"a font added below", [&] { WriteAllBytes(fonts + "/sub/c.otf", FaceFile(Named("Delta"))); Touch(fonts + "/sub", 2); }, 3},
      {"a missing folder appears", [&] {
         std::filesystem::create_directories(dir.File("missing"));
         WriteAllBytes(dir.File("missing/e.ttf"), FaceFile(Named("Epsilon")));
       }, 4},
      {"cache cut short", [&] {
         TBytes b = ReadAllBytes(file);
         b.resize(b.size() - 3);
         WriteAllBytes(file, b);
       }, 4},
      {"cache of other folders", [&] { TpdfSystemFonts({fonts}, file).Faces(); }, 4},
  };
  for (const TChange& c : changes) {
    SCOPED_TRACE(c.Name);
    c.Apply();
    const std::vector<std::string> fresh = FaceList(TpdfSystemFonts(folders));
    EXPECT_EQ(fresh.size(), c.Faces);
    EXPECT_EQ(FaceList(TpdfSystemFonts(folders, file)), fresh);
    // And the rescan was written back.
    EXPECT_EQ(FaceList(TpdfSystemFonts(folders, file)), fresh);
  }
}

TEST(SystemFontsTest, CacheFileFollowsXdgCacheHome) {
  const char* old = std::getenv("XDG_CACHE_HOME");
  const std::string saved = old ? old : "";
  setenv("XDG_CACHE_HOME", "/tmp/zef-x", 1);
  EXPECT_EQ(PdfFontCacheFile(), "/tmp/zef-x/zefPDF/Schriften.cache");
  // Only an absolute folder counts, as the XDG rules say.
  setenv("XDG_CACHE_HOME", "relative", 1);
  const char* home = std::getenv("HOME");
  EXPECT_EQ(PdfFontCacheFile(), home && home[0] == '/' ? std::string(home) + "/.cache/zefPDF/Schriften.cache" : "");
  if (old) setenv("XDG_CACHE_HOME", saved.c_str(), 1); else unsetenv("XDG_CACHE_HOME");
}
