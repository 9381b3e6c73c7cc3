/*
 * Runs the program's "--pdfa" command on small PDFs and judges the result by exit code, printed
 * lines and what other tools make of the written file. The helpers put PDF objects together as
 * text, and MakePdf turns the list into a file. An object's number is its place in that list,
 * starting at 1, so references such as "5 0 R" hold only while the order stays. Most tests follow
 * one path: write the input to a temporary directory, run the command, read its German output by
 * lines, then open the copy with qpdf, poppler or our own reader.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

#include "pdf/core/zefPdf.Crypt.h"
#include "pdf/core/zefPdf.Document.h"
#include "pdf/core/zefPdf.Filters.h"
#include "pdf/render/zefPdf.Render.Skia.h"
#include "tests/common/RenderCompare.h"
#include "tests/common/TestSupport.h"

namespace zefPDFApp_Cli_PdfA_test {

using namespace zef::test;

namespace {

// Wraps data as a stream object whose /Length is taken from the data, so binary bytes and zeros
// are fine. The dict argument is the inside of the dictionary without its brackets and should
// start with a blank or be empty: StreamObj("", "q Q") gives "<< /Length 3>>", then the three
// bytes between "stream" and "endstream".
std::string StreamObj(const std::string& dict, const std::string& data) {
  return "<<" + dict + " /Length " + std::to_string(data.size()) + ">>\nstream\n" + data + "\nendstream";
}

// One page drawing a red square and the image Im1 (object 5) when given; the content stream
// is object 4; further objects follow.
std::string Page(const std::string& pageExtra, const std::vector<std::string>& extra, const std::string& content,
                 const std::string& contentDict = "") {
  // Without extra objects there is no object 5, so the name Im1 must not be offered either.
  const std::string res = extra.empty() ? "<<>>" : "<</XObject <</Im1 5 0 R>>>>";
  // These four take the numbers 1 to 4, which makes the first element of extra object 5, the one
  // Im1 points to.
  std::vector<std::string> objs = {"<</Type /Catalog /Pages 2 0 R>>", "<</Type /Pages /Kids [3 0 R] /Count 1>>",
                                   "<</Type /Page /Parent 2 0 R /MediaBox [0 0 100 100] /Resources " + res +
                                       " /Contents 4 0 R" + pageExtra + ">>",
                                   StreamObj(contentDict, content)};
  objs.insert(objs.end(), extra.begin(), extra.end());
  return MakePdf(objs);
}

// The red square covers 10 to 50 in both directions and the image 50 to 90, so they touch only at
// a corner. The q/Q pair keeps the image's matrix from leaking out.
const std::string kDraw = "1 0 0 rg 10 10 40 40 re f q 40 0 0 40 50 50 cm /Im1 Do Q";

// The 9-bit LZW code-stream of short ASCII text: every byte its own code, no table use.
std::string LzwLiteral(const std::string& text) {
  std::string out;
  // Only the lowest "bits" bits of acc are still to be written, never more than 7 + 9 = 16. Older
  // bits move up and fall out of the unsigned value without harm.
  uint32_t acc = 0;
  int bits = 0;
  auto emit = [&](uint32_t code) {
    // Codes are packed with the highest bit first. The opening 256 (100000000) writes 0x80 and
    // leaves a 0; the code 49 for "1" (000110001) then writes 0x0C and leaves 01.
    acc = acc << 9 | code;
    bits += 9;
    while (bits >= 8) {
      out += static_cast<char>(acc >> (bits - 8));
      bits -= 8;
    }
  };
  // Code 256 clears the decoder's table before the first byte, and 257 after the loop ends the
  // data.
  emit(256);
  for (size_t i = 0; i < text.size(); ++i) {
    emit(static_cast<uint8_t>(text[i]));
    // Each code after the first adds a table entry; stay below the switch to 10 bits.
    if (i > 200) break;
  }
  emit(257);
  // One to seven left-over bits go to the top of a last byte, with zeros below them.
  if (bits > 0) out += static_cast<char>(acc << (8 - bits));
  return out;
}

// A closing newline makes no empty last element, so back() is the last line with something printed
// on it. Empty output gives an empty vector, for which at(0) throws and back() must not be called.
std::vector<std::string> Lines(const std::string& s) {
  std::vector<std::string> out;
  size_t at = 0;
  while (at < s.size()) {
    size_t nl = s.find('\n', at);
    if (nl == std::string::npos) nl = s.size();
    out.push_back(s.substr(at, nl - at));
    at = nl + 1;
  }
  return out;
}

bool Contains(const std::string& s, const std::string& part) { return s.find(part) != std::string::npos; }

// The exit code follows the check: 0 exactly when the last line says there are no findings.
void ExpectCheckMatchesExit(const TRunResult& r, const std::string& name) {
  const auto lines = Lines(r.Output);
  // This return leaves only the helper; the calling test goes on after the recorded failure.
  ASSERT_FALSE(lines.empty());
  const bool clean = lines.back().starts_with("Keine Befunde (" + name + ", eigene Prüfung).");
  EXPECT_EQ(r.ExitCode, clean ? 0 : 1) << r.Output;
}

}  // namespace

TEST(CliPdfA, UnknownVariantIsRefusedBeforeOpeningAndDefaultIsThreeB) {
  TTempDir dir;
  // The input doesn't exist either. Exit code 2 with the message about the variant, not one about
  // the file, shows which check comes first.
  TRunResult r = RunProgram({ProgramPath(), "--pdfa", dir.File("missing.pdf"), dir.File("o.pdf"), "5z"});
  EXPECT_EQ(r.ExitCode, 2);
  EXPECT_EQ(Lines(r.Output).at(0), "Unbekannte PDF/A-Variante: 5z (1a 1b 2a 2b 2u 3a 3b 3u 4 4e 4f)");
  EXPECT_FALSE(std::filesystem::exists(dir.File("o.pdf")));
  WriteText(dir.File("in.pdf"), Page("", {}, "1 0 0 rg 10 10 40 40 re f"));
  // No variant is given here, so the "PDF/A-3b" in the next check is the program's own choice.
  r = RunProgram({ProgramPath(), "--pdfa", dir.File("in.pdf"), dir.File("o.pdf")});
  EXPECT_EQ(Lines(r.Output).at(0), "geschrieben: " + dir.File("o.pdf") + " (PDF/A-3b)") << r.Output;
  ExpectCheckMatchesExit(r, "PDF/A-3b");
}

TEST(CliPdfA, EncryptionWithoutTheRightToChangeIsRefused) {
  TTempDir dir;
  for (bool mayChange : {false, true}) {
    SCOPED_TRACE(mayChange);
    auto doc = TpdfDocument::LoadFromBytes(ToBytes(Page("", {}, "1 0 0 rg 10 10 40 40 re f")));
    // Both rounds may print, and only the second may change the document. The user password is
    // empty, so the file opens without one but with these limited rights.
    TpdfPermissions rights{ppPrint};
    if (mayChange) rights.Include(ppModify);
    doc->SetEncryption("", "besitzer", rights);
    WriteAllBytes(dir.File("locked.pdf"), doc->SaveToBytes());
    // Each round has its own output name, so a file left by the other round can't upset the check
    // for existence.
    const std::string out = dir.File(mayChange ? "a.pdf" : "b.pdf");
    const TRunResult r = RunProgram({ProgramPath(), "--pdfa", dir.File("locked.pdf"), out, "2b"});
    if (!mayChange) {
      EXPECT_EQ(r.ExitCode, 1);
      EXPECT_TRUE(Contains(r.Output, "Verschlüsselte Dateien können kein PDF/A werden. Erst das Kennwort entfernen."))
          << r.Output;
      EXPECT_FALSE(std::filesystem::exists(out));
      continue;
    }
    EXPECT_TRUE(Contains(r.Output, "Hinweis: Verschlüsselung entfernt.")) << r.Output;
    ExpectCheckMatchesExit(r, "PDF/A-2b");
    EXPECT_FALSE(TpdfDocument::LoadFromFile(out)->IsEncrypted());
    // Asked for in Spanish, the notes come in Spanish and the exit code stays.
    const TRunResult es = RunProgram({ProgramPath(), "--pdfa", dir.File("locked.pdf"), out, "2b", "--sprache=es"});
    EXPECT_EQ(es.ExitCode, r.ExitCode) << es.Output;
    // Matching both lines as one string also proves that the note directly follows the line naming
    // the file.
    EXPECT_TRUE(Contains(es.Output, "escrito: " + out + " (PDF/A-2b)\nNota: Cifrado eliminado.\n")) << es.Output;
  }
}

TEST(CliPdfA, OneFaultFixturesConvertToFilesOtherReadersAccept) {
  ZEF_REQUIRE_TOOLS("qpdf", "pdfimages", "pdfinfo", "opj_compress");
  TTempDir dir;
  // An 8 x 8 RGB picture as JPEG 2000 (lossless).
  std::string ppm = "P6\n8 8\n255\n";
  // The pixels run from (0, 255, 'x') to (252, 3, 'x'). Building the string from a list of
  // characters keeps the zero byte of the first pixel, which a C string would lose.
  for (int i = 0; i < 64; ++i) ppm += std::string{static_cast<char>(i * 4), static_cast<char>(255 - i * 4), 'x'};
  WriteText(dir.File("p.ppm"), ppm);
  // Three resolutions suit so small a picture: 8 pixels a side, then 4, then 2.
  const TRunResult opj = RunProgram({"opj_compress", "-i", dir.File("p.ppm"), "-o", dir.File("p.jp2"), "-n", "3"});
  ASSERT_EQ(opj.ExitCode, 0) << opj.Output;
  const std::string jp2 = ReadText(dir.File("p.jp2"));
  std::string sixteen;
  // 48 samples of two bytes, the high byte first: the high byte climbs from 0 to 235 in steps of
  // 5, the low byte is constant.
  for (int i = 0; i < 4 * 4 * 3; ++i) sixteen += std::string{static_cast<char>(i * 5), static_cast<char>(0x77)};
  const std::string image = " /Type /XObject /Subtype /Image /Width 4 /Height 4 /ColorSpace /DeviceRGB";

  using TCheck = std::function<void(const std::string& out)>;
  auto imagesList = [&](const std::string& out) { return RunProgram({"pdfimages", "-list", out}).Output; };
  struct TCase {
    const char* Name;
    std::string Pdf;
    std::string Variant;
    std::string Note;
    TCheck Check;
  } cases[] = {
      {"LZW content", Page("", {}, LzwLiteral("1 0 0 rg 10 10 40 40 re f"), " /Filter /LZWDecode"), "2b",
       "Unzulässige Filter (z. B. LZW) durch Flate ersetzt.", nullptr},
      {"JPEG 2000 image", Page("", {StreamObj(image + " /Width 8 /Height 8 /BitsPerComponent 8 /Filter /JPXDecode", jp2)}, kDraw),
       "1b", "JPEG-2000-Bilder verlustfrei in Flate umgewandelt.",
       [&](const std::string& out) {
         const std::string list = imagesList(out);
         // An image left as JPEG 2000 would show "jpx" in the list's encoding column. The next
         // check reads width, height, colour, components, bits and encoding in one go, so it
         // depends on the column spacing of pdfimages.
         EXPECT_FALSE(Contains(list, "jpx")) << list;
         EXPECT_TRUE(Contains(list, "   8     8  rgb     3   8  image")) << list;
       }},
      {"16-bit image", Page("", {StreamObj(image + " /BitsPerComponent 16", sixteen)}, kDraw), "1b",
       "Bilder mit 16 Bit je Farbe auf 8 Bit verringert.",
       [&](const std::string& out) {
         const std::string list = imagesList(out);
         EXPECT_TRUE(Contains(list, "   4     4  rgb     3   8  image")) << list;
       }},
      {"PostScript XObject", Page("", {StreamObj(" /Type /XObject /Subtype /PS", "0 0 moveto")}, "/Im1 Do"), "2b",
       "PostScript-XObjects durch leere Formen ersetzt.", nullptr},
      {"box out of range", Page(" /CropBox [0 0 1 1]", {}, "0 g 0 0 1 1 re f"), "2b",
       "Seitengrößen auf 3 bis 14400 Einheiten begrenzt.",
       [&](const std::string& out) {
         const std::string info = RunProgram({"pdfinfo", "-box", out}).Output;
         // The box of 1 by 1 grows to the lower limit of 3 by 3 and keeps its lower left corner.
         EXPECT_TRUE(Contains(info, "CropBox:             0.00     0.00     3.00     3.00")) << info;
       }},
      {"40,000-byte string", Page(" /PieceInfo <</Z <</Private (" + std::string(40000, 'z') + ")>>>>", {}, "q Q"), "2b",
       "Überlange Zeichenketten gekürzt.", nullptr},
  };
  int n = 0;
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    const std::string in = dir.File("in" + std::to_string(n) + ".pdf");
    // The counter moves on only after both names are built, so in0.pdf belongs to out0.pdf.
    const std::string out = dir.File("out" + std::to_string(n++) + ".pdf");
    WriteText(in, c.Pdf);
    const TRunResult r = RunProgram({ProgramPath(), "--pdfa", in, out, c.Variant});
    const std::string name = "PDF/A-" + c.Variant;
    EXPECT_EQ(Lines(r.Output).at(0), "geschrieben: " + out + " (" + name + ")") << r.Output;
    // The newlines on both sides demand the note as a whole line, with nothing added before or
    // after.
    EXPECT_TRUE(Contains(r.Output, "\nHinweis: " + c.Note + "\n")) << r.Output;
    // Findings are allowed in these files; the exit code just has to agree with them.
    // RepairedFilesValidateClean is stricter.
    ExpectCheckMatchesExit(r, name);
    const TRunResult check = RunProgram({"qpdf", "--check", out});
    EXPECT_EQ(check.ExitCode, 0) << check.Output;
    // Rows with nullptr hold an empty function, and calling that would throw.
    if (c.Check) c.Check(out);
  }
}

TEST(CliPdfA, PagesRenderAsBeforeAndThePacketStaysWellFormed) {
  ZEF_REQUIRE_TOOLS("pdftoppm", "xmllint");
  TTempDir dir;
  std::string sixteen;
  for (int i = 0; i < 4 * 4 * 3; ++i) sixteen += std::string{static_cast<char>(i * 5), static_cast<char>(0x77)};
  const std::string xmp =
      "<?xpacket begin='\xEF\xBB\xBF' id='W5M0MpCehiHzreSzNTczkc9d'?><x:xmpmeta xmlns:x='adobe:ns:meta/'>"
      "<rdf:RDF xmlns:rdf='http://www.w3.org/1999/02/22-rdf-syntax-ns#'><rdf:Description rdf:about=''"
      " xmlns:dc='http://purl.org/dc/elements/1.1/'><dc:format>application/pdf</dc:format></rdf:Description>"
      "</rdf:RDF></x:xmpmeta><?xpacket end='w'?>";
  // The packet goes in compressed so that the conversion has a filter to remove.
  const TBytes packed = PdfDeflate(ToBytes(xmp), 6);
  // Written out by hand because Page offers no way to add /Metadata to the catalog. The content is
  // object 4, the image 5 and the packet 6.
  std::vector<std::string> objs = {"<</Type /Catalog /Pages 2 0 R /Metadata 6 0 R>>",
                                   "<</Type /Pages /Kids [3 0 R] /Count 1>>",
                                   "<</Type /Page /Parent 2 0 R /MediaBox [0 0 100 100] /Resources <</XObject <</Im1 5 0 R>>>>"
                                   " /Contents 4 0 R>>",
                                   StreamObj(" /Filter /LZWDecode", LzwLiteral(kDraw)),
                                   StreamObj(" /Type /XObject /Subtype /Image /Width 4 /Height 4 /ColorSpace /DeviceRGB"
                                             " /BitsPerComponent 16", sixteen),
                                   StreamObj(" /Type /Metadata /Subtype /XML /Filter /FlateDecode", ToString(packed))};
  WriteText(dir.File("in.pdf"), MakePdf(objs));
  const TRunResult r = RunProgram({ProgramPath(), "--pdfa", dir.File("in.pdf"), dir.File("out.pdf"), "1b"});
  // Only the file is required, not exit code 0, since this test is about pixels and metadata.
  ASSERT_TRUE(std::filesystem::exists(dir.File("out.pdf"))) << r.Output;
  // Poppler draws the input, our renderer the converted file. At 72 dpi and scale 1 the page of
  // 100 by 100 points gives the same size in both, which the comparison needs.
  const std::string ref = RenderWithPdftoppm(dir.File("in.pdf"), 0, 72, dir.File("ref"));
  ASSERT_FALSE(ref.empty());
  auto converted = TpdfDocument::LoadFromFile(dir.File("out.pdf"));
  ISkImage ours = PdfRenderPageToImage(converted.get(), 0, nullptr, 1);
  const TImageDiff diff = CompareWithPng(PdfSkImagePixels(ours), ours->Width(), ours->Height(), ref);
  ASSERT_TRUE(diff.SameSize) << diff.Message;
  EXPECT_LT(diff.DifferentFraction, 0.01);
  TpdfStream* meta = converted->DictDict(converted->Catalog(), "Metadata") ? converted->ResolveStream(converted->Catalog()->Get("Metadata")) : nullptr;
  ASSERT_NE(meta, nullptr);
  // PDF/A-1 forbids a filter on the metadata stream. Without one, the stored bytes are the XML
  // itself and can go to xmllint as they are.
  EXPECT_FALSE(meta->Dict()->Has("Filter"));
  WriteAllBytes(dir.File("packet.xml"), meta->Data());
  const TRunResult lint = RunProgram({"xmllint", "--noout", dir.File("packet.xml")});
  EXPECT_EQ(lint.ExitCode, 0) << lint.Output;
}

// The sample shows text in standard fonts that are not embedded: every variant that needs
// neither tagging nor attachments comes out clean, with the same text.
TEST(CliPdfA, SampleWithStandardFontsConvertsCleanToEveryUntaggedVariant) {
  ZEF_REQUIRE_TOOLS("pdftotext", "qpdf", "pdffonts");
  TTempDir dir;
  const std::string in = ZEF_SOURCE_DIR "/samples/beispiel.pdf";
  // The text of the untouched sample is read once and serves as the yardstick for every variant.
  const std::string text = RunProgram({"pdftotext", in, "-"}).Output;
  for (const char* variant : {"1b", "2b", "2u", "3b", "3u", "4", "4e"}) {
    SCOPED_TRACE(variant);
    const std::string out = dir.File(std::string(variant) + ".pdf");
    const TRunResult r = RunProgram({ProgramPath(), "--pdfa", in, out, variant});
    EXPECT_EQ(r.ExitCode, 0) << r.Output;
    EXPECT_TRUE(Lines(r.Output).back().starts_with("Keine Befunde (")) << r.Output;
    EXPECT_TRUE(Contains(r.Output, "durch \"Liberation Serif\" ersetzt und eingebettet.")) << r.Output;
    EXPECT_EQ(RunProgram({"qpdf", "--check", out}).ExitCode, 0);
    EXPECT_EQ(RunProgram({"pdftotext", out, "-"}).Output, text);
    for (const std::string& line : Lines(RunProgram({"pdffonts", out}).Output))
      if (Contains(line, "TrueType")) {
        // The three columns of pdffonts say embedded, subset and with a Unicode map. Lines for
        // other font types and the table head are passed over.
        EXPECT_TRUE(Contains(line, "yes yes yes")) << line;
      }
  }
}

// What the content, annotation, form, layer, attachment and language steps repair: each file
// goes through "--pdfa" to its variant and comes out clean, with the step's note.
TEST(CliPdfA, RepairedFilesValidateClean) {
  ZEF_REQUIRE_TOOLS("qpdf");
  TTempDir dir;
  std::string deep;
  // PDF/A allows 28 nested q operators, so 30 is just too deep. The same number of Q follows,
  // which leaves the stream balanced.
  for (int i = 0; i < 30; ++i) deep += "q ";
  deep += "2 0 0 2 0 0 cm 0 0 1 rg 1 1 5 5 re f";
  for (int i = 0; i < 30; ++i) deep += " Q";
  auto withCatalog = [](const std::string& catalogExtra, const std::string& pageExtra,
                        const std::vector<std::string>& extra, const std::string& content = "0 g 0 0 5 5 re f") {
    // Like Page, but with room for catalog entries and with empty resources. The first extra
    // object is again number 5, which the rows reach through /Annots or /OCGs.
    std::vector<std::string> objs = {"<</Type /Catalog /Pages 2 0 R" + catalogExtra + ">>",
                                     "<</Type /Pages /Kids [3 0 R] /Count 1>>",
                                     "<</Type /Page /Parent 2 0 R /MediaBox [0 0 100 100] /Resources <<>> "
                                     "/Contents 4 0 R" + pageExtra + ">>",
                                     StreamObj("", content)};
    objs.insert(objs.end(), extra.begin(), extra.end());
    return MakePdf(objs);
  };
  struct TCase {
    std::string Name, Pdf, Variant, Note;
  } cases[] = {
      {"q nested 30 deep", Page("", {}, deep), "2b", "Zu tief verschachtelte q/Q-Paare zusammengefasst."},
      {"unknown operator", Page("", {}, "0 g 0 0 5 5 re f foo"), "2b", "Unbekannte Operatoren in Inhaltsströmen entfernt."},
      {"polygon in PDF/A-1", withCatalog("", " /Annots [5 0 R]", {"<</Type /Annot /Subtype /Polygon /Rect [0 0 9 9] /Vertices [0 0 9 9 0 9]>>"}),
       "1b", "Anmerkungen der Art Polygon entfernt (in dieser PDF/A-Variante nicht erlaubt)."},
      {"hidden note", withCatalog("", " /Annots [5 0 R]", {"<</Type /Annot /Subtype /Text /F 2 /Rect [0 0 9 9]>>"}), "2b",
       "Versteckte Anmerkungen entfernt."},
      {"square without appearance", withCatalog("", " /Annots [5 0 R]", {"<</Type /Annot /Subtype /Square /Rect [10 10 50 50] /C [1 0 0]>>"}),
       "2b", "Fehlende Erscheinungsbilder von Anmerkungen erzeugt."},
      {"unnamed layer", withCatalog(" /OCProperties <</OCGs [5 0 R] /D <</Order []>>>>", "", {"<</Type /OCG>>"}), "2b", ""},
      {"language tag", withCatalog(" /Lang (de_DE)", "", {}), "2b", "Ungültige Sprachangabe korrigiert."},
  };
  int n = 0;
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    const std::string in = dir.File("r" + std::to_string(n) + ".pdf");
    const std::string out = dir.File("o" + std::to_string(n++) + ".pdf");
    WriteText(in, c.Pdf);
    const TRunResult r = RunProgram({ProgramPath(), "--pdfa", in, out, c.Variant});
    EXPECT_EQ(r.ExitCode, 0) << r.Output;
    EXPECT_TRUE(Lines(r.Output).back().starts_with("Keine Befunde (PDF/A-" + c.Variant)) << r.Output;
    // The unnamed layer has an empty note: for that row a clean result is enough.
    if (!c.Note.empty()) {
      EXPECT_TRUE(Contains(r.Output, "\nHinweis: " + c.Note + "\n")) << r.Output;
    }
    EXPECT_EQ(RunProgram({"qpdf", "--check", out}).ExitCode, 0);
  }
}

}  // namespace zefPDFApp_Cli_PdfA_test
