// "--umwandeln" embeds only pictures that decode, and opens encrypted files with the password.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "pdf/core/zefPdf.Crypt.h"
#include "pdf/core/zefPdf.Document.h"
#include "pdf/image/zefPdf.Jpeg.h"
#include "tests/common/TestSupport.h"

using namespace zef::test;

namespace {

// The JPEG file with its frame header's height and width replaced.
TBytes WithFrameSize(TBytes AJpeg, int AHeight, int AWidth) {
  // The scan starts behind the two-byte start marker. The bound keeps i + 8, the last byte written
  // below, inside the data, and because it adds to i instead of subtracting from the size, very
  // short input cannot wrap around.
  for (size_t i = 2; i + 9 < AJpeg.size(); ++i)
    if (AJpeg[i] == 0xFF && AJpeg[i + 1] == 0xC0) {
      // Behind FF C0 come two length bytes and one precision byte, so the height lies at offset 5
      // and the width at offset 7, high byte first: 65535 becomes FF FF, 1 becomes 00 01.
      AJpeg[i + 5] = static_cast<uint8_t>(AHeight >> 8);
      AJpeg[i + 6] = static_cast<uint8_t>(AHeight);
      AJpeg[i + 7] = static_cast<uint8_t>(AWidth >> 8);
      AJpeg[i + 8] = static_cast<uint8_t>(AWidth);
      break;
    }
  // Data without an FF C0 pair comes back unchanged.
  return AJpeg;
}

}  // namespace

TEST(CliUmwandeln, PicturesThatDoNotDecodeAreRefused) {
  ZEF_REQUIRE_TOOLS("qpdf");
  TTempDir dir;
  // 16 by 8 pixels with 3 components each make 384 equal bytes. Every case below derives from this
  // one picture, hence the hard stop if encoding gives nothing.
  const TBytes good = PdfJpegEncode(TBytes(16 * 8 * 3, 128), 16, 8, 3, 80);
  ASSERT_FALSE(good.empty());
  struct TCase {
    const char* Name;
    TBytes Jpeg;
    bool Written;
  };
  // "hoch" keeps the true width of 16 and falsifies only the height; "abgeschnitten" keeps the
  // first third of the bytes.
  const TCase cases[] = {
      {"gut", good, true},
      // The header claims a 65535-pixel-wide row the scan never fills.
      {"breit", WithFrameSize(good, 1, 65535), false},
      {"hoch", WithFrameSize(good, 65535, 16), false},
      {"abgeschnitten", TBytes(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(good.size() / 3)), false},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    const std::string in = dir.File(std::string(c.Name) + ".jpg"), out = dir.File(std::string(c.Name) + ".pdf");
    WriteAllBytes(in, c.Jpeg);
    const TRunResult r = RunProgram({ProgramPath(), "--umwandeln", in, out});
    // A refused picture must leave no output file behind, not even an empty one.
    EXPECT_EQ(std::filesystem::exists(out), c.Written) << r.Output;
    if (c.Written) {
      EXPECT_EQ(r.ExitCode, 0) << r.Output;
      EXPECT_EQ(RunProgram({"qpdf", "--check", out}).ExitCode, 0);
    } else {
      EXPECT_EQ(r.ExitCode, 1) << r.Output;
      // Only the start of the message is fixed; the decoder's own reason after "JPEG: " may vary.
      EXPECT_NE(r.Output.find("Fehler: Bild nicht lesbar: JPEG: "), std::string::npos) << r.Output;
    }
  }
}

TEST(CliUmwandeln, TakesThePasswordLikeTheOtherCommands) {
  TTempDir dir;
  const std::string in = dir.File("geheim.pdf");
  {
    const std::string content = "BT /F1 12 Tf 20 100 Td (Vertraulich) Tj ET";
    auto doc = TpdfDocument::LoadFromBytes(ToBytes(MakePdf(
        {"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
         "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Resources << /Font << /F1 5 0 R >> >> /Contents 4 0 R >>",
         "<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content + "\nendstream",
         "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"})));
    // The runs below give the first of the two passwords.
    doc->SetEncryption("geheim", "besitzer", {ppPrint});
    WriteAllBytes(in, doc->SaveToBytes());
  }
  const std::string out = dir.File("text.txt");
  // Without a password the same call must fail, which proves that the later successes come from
  // the password.
  const TRunResult refused = RunProgram({ProgramPath(), "--umwandeln", in, out});
  EXPECT_EQ(refused.ExitCode, 1) << refused.Output;
  // The password arrives once as an option and once through the environment; "env" sets the
  // variable for that one run only.
  for (const std::vector<std::string>& argv :
       {std::vector<std::string>{ProgramPath(), "--umwandeln", in, out, "--password=geheim"},
        std::vector<std::string>{"env", "ZEFPDF_PASSWORD=geheim", ProgramPath(), "--umwandeln", in, out}}) {
    // The output of an earlier run would satisfy the existence check, so it goes first. Removing a
    // file that is not there is no error.
    std::filesystem::remove(out);
    const TRunResult r = RunProgram(argv);
    EXPECT_EQ(r.ExitCode, 0) << r.Output;
    ASSERT_TRUE(std::filesystem::exists(out)) << r.Output;
    EXPECT_NE(ReadText(out).find("Vertraulich"), std::string::npos);
  }
}
