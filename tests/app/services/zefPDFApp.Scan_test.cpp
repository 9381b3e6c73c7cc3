// Scanning through SANE: frames to pictures, and SANE's own test device.
#include "app/services/zefPDFApp.Scan.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <thread>

#include "app/services/zefPDFApp.I18n.h"
#include "tests/app/AppTestSupport.h"
#include "tests/common/TestSupport.h"

namespace zefPDFApp_Scan_test {

using namespace zef::test;

TEST(Scan, FramesBecomePictures) {
  TBytes rgba;
  // One line of 10 lineart pixels: bit set is black.
  ASSERT_TRUE(ZpScanToRgba({10, 2, 1, 1, 1}, TBytes{0x80, 0x40}, rgba));
  ASSERT_EQ(rgba.size(), 40u);
  EXPECT_EQ(rgba[0], 0);
  EXPECT_EQ(rgba[4], 255);
  EXPECT_EQ(rgba[9 * 4], 0);
  // 16 bits per channel in host order: the high byte counts.
  const uint16_t rgb16[3] = {0xFF00, 0x8000, 0x0100};
  TBytes data(6);
  std::memcpy(data.data(), rgb16, 6);
  ASSERT_TRUE(ZpScanToRgba({1, 6, 1, 3, 16}, data, rgba));
  EXPECT_EQ((TBytes{rgba[0], rgba[1], rgba[2], rgba[3]}), (TBytes{0xFF, 0x80, 0x01, 0xFF}));
  // Descriptions the bytes do not fill, odd depths and images beyond the bound are refused.
  const TzpScanFrame bad[] = {{10, 10, 3, 1, 8}, {10, 1, 1, 1, 8}, {4, 4, 1, 1, 4}, {0, 4, 1, 1, 8},
                              {1 << 20, 1 << 20, 1, 1, 8}};
  for (const TzpScanFrame& f : bad) EXPECT_FALSE(ZpScanToRgba(f, TBytes(20, 0), rgba)) << f.PixelsPerLine;
  TBytes huge(100000, 0);
  EXPECT_FALSE(ZpScanToRgba({100000, 100000, 1 << 10, 1, 8}, huge, rgba));
}

TEST(Scan, TheSaneTestDeviceGivesAPicture) {
  if (!ZpScanAvailable()) GTEST_SKIP() << "libsane1 is not installed";
  EXPECT_FALSE(ZpScanHasSystemDialog());
  UseSaneTestDevice();
  TBytes image{1, 2};
  std::string error;
  ASSERT_TRUE(ZpScan(smGray, 75, image, error)) << error;
  EXPECT_EQ(error, "");
  ASSERT_GT(image.size(), 24u);
  EXPECT_EQ(ToString(TBytes(image.begin() + 1, image.begin() + 4)), "PNG");
  const auto be32 = [&](size_t at) { return image[at] << 24 | image[at + 1] << 16 | image[at + 2] << 8 | image[at + 3]; };
  EXPECT_GT(be32(16), 100);  // width and height from the device's default area
  EXPECT_GT(be32(20), 100);
}

namespace {

uint32_t Be32(const TBytes& AImage, size_t AAt) {
  return uint32_t(AImage[AAt]) << 24 | uint32_t(AImage[AAt + 1]) << 16 | uint32_t(AImage[AAt + 2]) << 8 | AImage[AAt + 3];
}

// The replies of the helper, as it writes them.
struct TReply {
  std::string Bytes = "ZPSC";
  TReply& Kind(char AKind) { return Bytes += AKind, *this; }
  TReply& Int(int32_t AValue) { return Bytes.append(reinterpret_cast<const char*>(&AValue), sizeof AValue), *this; }
  TReply& Frame(int32_t AChannels, int32_t ADepth, int32_t APixels, int32_t ABytesPerLine, int32_t ALines) {
    return Kind('F').Int(AChannels).Int(ADepth).Int(APixels).Int(ABytesPerLine).Int(ALines);
  }
  TReply& Data(const std::string& ABytes) { return Kind('D').Int(int32_t(ABytes.size())), Bytes += ABytes, *this; }
};

TzpScanReply Read(const std::string& AReply, size_t APiece, int64_t ALimit) {
  TzpScanReplyReader reader(ALimit);
  for (size_t at = 0; at < AReply.size(); at += APiece) {
    const std::string piece = AReply.substr(at, APiece);
    if (!reader.Take(reinterpret_cast<const uint8_t*>(piece.data()), piece.size())) break;
  }
  return reader.Finish();
}

// A thread_local whose destructor each thread registers at its first use.
std::atomic<int32_t> GMarksEnded{0};
struct TMark {
  bool Used = false;
  ~TMark() { GMarksEnded += Used ? 1 : 0; }
};
thread_local TMark GMark;

bool MapsHold(const std::string& AName) {
  std::ifstream maps("/proc/self/maps");
  std::string line;
  while (std::getline(maps, line))
    if (line.find(AName) != std::string::npos) return true;
  return false;
}

}  // namespace

// Whole replies and replies that stop early, come out of order or claim more than a helper
// writes; each read at once and a byte at a time.
TEST(Scan, HelperRepliesAreReadWholeOrRefused) {
  using K = TzpScanReply;
  struct Row {
    const char* Name;
    std::string Reply;
    K::TKind Kind;
    size_t DataBytes;
  };
  const std::string status = TReply().Kind('S').Int(6).Bytes + "Jammed";
  const Row rows[] = {
      {"image", TReply().Frame(1, 8, 3, 3, 2).Data("abc").Data("def").Kind('E').Bytes, K::srImage, 6},
      {"image of unknown height", TReply().Frame(3, 8, 1, 3, -1).Data("abc").Kind('E').Bytes, K::srImage, 3},
      {"status", status, K::srStatus, 0},
      {"status after data", TReply().Frame(1, 8, 3, 3, 2).Data("abc").Bytes + status.substr(4), K::srStatus, 3},
      {"unavailable", TReply().Kind('U').Bytes, K::srUnavailable, 0},
      {"no scanner", TReply().Kind('N').Bytes, K::srNoScanner, 0},
      {"unreadable", TReply().Kind('R').Bytes, K::srUnreadable, 0},
      {"beyond the bound", TReply().Frame(1, 8, 8, 8, 2).Data("abcdefgh").Data("abcdefgh").Kind('E').Bytes,
       K::srUnreadable, 8},
      {"nothing", "", K::srBroken, 0},
      {"other magic", "ZPSX" + TReply().Kind('E').Bytes.substr(4), K::srBroken, 0},
      {"ended in the data", TReply().Frame(1, 8, 3, 3, 2).Data("abc").Bytes, K::srBroken, 3},
      {"ended in a record", TReply().Frame(1, 8, 3, 3, 2).Kind('D').Int(3).Bytes + "a", K::srBroken, 0},
      {"data before the frame", TReply().Data("abc").Kind('E').Bytes, K::srBroken, 0},
      {"end without a frame", TReply().Kind('E').Bytes, K::srBroken, 0},
      {"two frames", TReply().Frame(1, 8, 3, 3, 1).Frame(1, 8, 3, 3, 1).Kind('E').Bytes, K::srBroken, 0},
      {"negative length", TReply().Frame(1, 8, 3, 3, 1).Kind('D').Int(-1).Bytes, K::srBroken, 0},
      {"record beyond a helper's", TReply().Frame(1, 8, 3, 3, 1).Kind('D').Int(1 << 30).Bytes, K::srBroken, 0},
      {"unknown record", TReply().Kind('X').Bytes, K::srBroken, 0},
  };
  for (const Row& r : rows)
    for (const size_t piece : {r.Reply.size() + 1, size_t{1}}) {
      const TzpScanReply got = Read(r.Reply, piece, 12);
      EXPECT_EQ(got.Kind, r.Kind) << r.Name << " in pieces of " << piece;
      EXPECT_EQ(got.Data.size(), r.DataBytes) << r.Name << " in pieces of " << piece;
    }
  const TzpScanReply image = Read(rows[0].Reply, 1, 12);
  EXPECT_EQ(ToString(image.Data), "abcdef");
  EXPECT_EQ((std::vector<int32_t>{image.Frame.Channels, image.Frame.Depth, image.Frame.PixelsPerLine,
                                  image.Frame.BytesPerLine, image.Frame.Lines}),
            (std::vector<int32_t>{1, 8, 3, 3, 2}));
  EXPECT_EQ(Read(status, 1, 12).Status, "Jammed");
}

// The device's answers through the helper: the backends come from dll.conf and the test
// device's options from test.conf, both read afresh by every scan, a process of its own.
TEST(Scan, DeviceAnswersBecomePicturesOrMessages) {
  if (!ZpScanAvailable()) GTEST_SKIP() << "libsane1 is not installed";
  const std::string dir = UseSaneTestDevice();
  struct TRestore {
    std::string Dir;
    ~TRestore() {
      WriteText(Dir + "/dll.conf", "test\n");
      std::filesystem::remove(Dir + "/test.conf");
    }
  } restore{dir};
  TBytes plain;
  std::string error;
  ASSERT_TRUE(ZpScan(smGray, 75, plain, error)) << error;
  const std::string unreadable = ZpTr("Das Bild des Scanners ist nicht lesbar.");
  struct Row {
    const char* Dll;
    const char* Conf;
    TzpScanMode Mode;
    std::vector<std::string> Errors;  // any of them; none: a picture
  };
  const Row rows[] = {
      {"", "", smGray, {ZpTr("Kein Scanner gefunden.")}},
      // SANE 1.2's test backend crashes when it is to list no device: the crash stays in the
      // helper and the program says so.
      {"test\n", "number_of_devices 0\n", smGray, {ZpTr("Kein Scanner gefunden."), unreadable}},
      {"test\n", "read-status-code SANE_STATUS_JAMMED\n", smGray,
       {ZpTrFmt("Der Scanner meldet: %s", {"Document feeder jammed"})}},
      // Three frames for one colour picture: no frame the program reads.
      {"test\n", "three-pass true\n", smColor, {unreadable}},
      // Lines unknown until the end, as hand scanners give them.
      {"test\n", "hand-scanner true\n", smGray, {}},
      // Seven bytes a read: the picture still comes whole.
      {"test\n", "read-limit true\nread-limit-size 7\n", smGray, {}},
      {"test\n", "depth 16\n", smGray, {}},
  };
  for (const Row& r : rows) {
    const std::string name = std::string("dll.conf \"") + r.Dll + "\", test.conf \"" + r.Conf + "\"";
    WriteText(dir + "/dll.conf", r.Dll);
    WriteText(dir + "/test.conf", r.Conf);
    TBytes image;
    const bool ok = ZpScan(r.Mode, 75, image, error);
    EXPECT_EQ(ok, r.Errors.empty()) << name << ": " << error;
    if (!ok) {
      EXPECT_NE(std::find(r.Errors.begin(), r.Errors.end(), error), r.Errors.end()) << name << ": " << error;
      EXPECT_TRUE(image.empty()) << name;
      continue;
    }
    ASSERT_GT(image.size(), 24u) << name;
    if (std::string(r.Conf).find("hand") != std::string::npos)
      EXPECT_EQ(Be32(image, 20), 501u) << name;  // 170 mm at 75 dpi
    else
      EXPECT_EQ(image, plain) << name;
  }
}

// The backend and its reader thread never run in the program: no lock a cancelled reader held
// can stay taken in it, and a thread started after the scans registers its thread_local
// destructor (which takes the dynamic loader's lock) as usual.
TEST(Scan, TheDeviceRunsOutsideTheProgram) {
  if (!ZpScanAvailable()) GTEST_SKIP() << "libsane1 is not installed";
  UseSaneTestDevice();
  for (int i = 0; i < 3; ++i) {
    TBytes image;
    std::string error;
    ASSERT_TRUE(ZpScan(smGray, 150, image, error)) << error;
  }
  EXPECT_FALSE(MapsHold("libsane-test")) << "the test backend was loaded into the program";
  GMarksEnded = 0;
  std::thread([] { GMark.Used = true; }).join();
  EXPECT_EQ(GMarksEnded.load(), 1);
}

}  // namespace zefPDFApp_Scan_test
