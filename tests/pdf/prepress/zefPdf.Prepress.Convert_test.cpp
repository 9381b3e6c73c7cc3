#include <gtest/gtest.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <sstream>

#include "pdf/core/zefPdf.Document.h"
#include "pdf/core/zefPdf.Filters.h"
#include "pdf/core/zefPdf.Objects.h"
#include "pdf/image/zefPdf.Color.h"
#include "pdf/prepress/zefPdf.Prepress.h"
#include "tests/common/TestSupport.h"

namespace zefPdf_Prepress_Convert_test {

namespace {

using namespace zef::test;

const char* kCmykProfile = "/usr/share/color/icc/ghostscript/default_cmyk.icc";

std::string Stream(const std::string& dict, const std::string& data) {
  return "<<" + dict + "/Length " + std::to_string(data.size()) + ">>stream\n" + data + "\nendstream";
}

// Object 1 catalog, 2 pages, 3 the page, 4 its content; extra objects from 5 on.
std::unique_ptr<TpdfDocument> OnePage(const std::string& content, const std::string& resources = "<<>>",
                                      const std::vector<std::string>& extra = {}) {
  std::vector<std::string> objs = {"<</Type /Catalog /Pages 2 0 R>>", "<</Type /Pages /Kids [3 0 R] /Count 1>>",
                                   "<</Type /Page /Parent 2 0 R /MediaBox [0 0 200 100] /Contents 4 0 R "
                                   "/Resources " + resources + ">>",
                                   Stream("", content)};
  objs.insert(objs.end(), extra.begin(), extra.end());
  return TpdfDocument::LoadFromBytes(ToBytes(MakePdf(objs)), "");
}

std::string Content(TpdfDocument* doc) { return ToString(doc->GetPage(0)->ContentData()); }

std::string ObjText(TpdfDocument* doc, TpdfObject* o) {
  TpdfObject* r = doc->Resolve(o);
  return r ? r->ToPdfString() : "null";
}

TBytes ProfileBytes() { return ReadAllBytes(kCmykProfile); }

}  // namespace

TEST(CmykConvert, ContentOperatorsWithTheSimpleFormula) {
  struct TCase {
    std::string In, Out;
  } cases[] = {
      {"1 0 0 rg 0 0 10 10 re f", " 0 1 1 0 k 0 0 10 10 re f"},
      {"0 0 0 rg", " 0 0 0 1 k"},
      {"0.5 0.5 0.5 RG", " 0 0 0 0.5 K"},
      {"/DeviceRGB cs 1 0 0 sc", " /DeviceCMYK cs 0 1 1 0 k"},
      // Gray and CMYK stay byte for byte, comments and spacing included.
      {"/DeviceGray cs 0.5 sc 0.2 g 0.3 G 1 0 0 0 k %x\n 0 1 0 0 K", "/DeviceGray cs 0.5 sc 0.2 g 0.3 G 1 0 0 0 k %x\n 0 1 0 0 K"},
      // Q restores the fill space chosen before q.
      {"/DeviceRGB cs q /DeviceGray cs 0.5 sc Q 0 0 1 sc", " /DeviceCMYK cs q /DeviceGray cs 0.5 sc Q 1 1 0 0 k"},
      // An unmatched Q keeps the current space.
      {"Q /DeviceRGB CS 0 1 0 SC", "Q /DeviceCMYK CS 1 0 1 0 K"},
      // A pattern selection stays.
      {"/Pattern cs /P0 scn", "/Pattern cs /P0 scn"},
  };
  for (const TCase& c : cases) {
    auto doc = OnePage(c.In);
    const std::vector<std::string> notes = PdfConvertCmyk(doc.get(), false, {});
    EXPECT_TRUE(notes.empty()) << c.In;
    EXPECT_EQ(Content(doc.get()), c.Out) << c.In;
  }
}

// An indirect colour space stored anew (an array) makes the document drop its page wrappers:
// the content of the page is still rewritten.
TEST(CmykConvert, IndirectSpaceStoredAnewBeforeTheContent) {
  auto doc = OnePage("/Idx cs 0 sc 1 0 0 rg 0 0 10 10 re f", "<</ColorSpace <</Idx 5 0 R>>>>",
                     {"[/Indexed /DeviceRGB 1 <FF0000000000>]"});
  PdfConvertCmyk(doc.get(), false, {});
  EXPECT_EQ(ObjText(doc.get(), doc->GetObject(5)), "[/Indexed /DeviceCMYK 1 <00FFFF00000000FF>]");
  EXPECT_NE(Content(doc.get()).find("0 1 1 0 k"), std::string::npos) << Content(doc.get());
}

TEST(CmykConvert, UntouchedContentKeepsItsStreams) {
  auto doc = OnePage("0 0 0 1 k 0 0 10 10 re f");
  TpdfObject* before = doc->GetObject(4);
  PdfConvertCmyk(doc.get(), false, {});
  EXPECT_EQ(doc->GetObject(4), before);
}

TEST(CmykConvert, ColourSpaceResources) {
  const std::string res =
      "<</ColorSpace <</C4 [/ICCBased 5 0 R] /C3 [/ICCBased 6 0 R] /Idx [/Indexed /DeviceRGB 1 <FF0000000000>] "
      "/Sep [/Separation /Gold /DeviceRGB <</FunctionType 2 /Domain [0 1] /C0 [1 1 1] /C1 [1 0 0] /N 1>>] "
      "/N3 [/DeviceN [/A /B /C] /DeviceRGB 7 0 R] /N3b [/DeviceN [/A /B /C] /DeviceRGB 7 0 R]>>>>";
  auto make = [&] {
    return OnePage("/C3 cs 0 0 1 sc /C4 CS 0 0 0 1 SC", res,
                   {Stream("/N 4", "x"), Stream("/N 3", "x"),
                    Stream("/FunctionType 4 /Domain [0 1 0 1 0 1] /Range [0 1 0 1 0 1]", "{}")});
  };
  auto doc = make();
  const std::vector<std::string> notes = PdfConvertCmyk(doc.get(), false, {});
  EXPECT_EQ(notes, std::vector<std::string>{
                       "DeviceN-Farbraum mit mehr als zwei Farben und RGB-Ersatzfarbe bleibt unverändert."});
  TpdfDict* spaces = doc->DictDict(doc->GetPage(0)->Resources(), "ColorSpace");
  EXPECT_EQ(ObjText(doc.get(), spaces->Get("C4")), "/DeviceCMYK");
  EXPECT_EQ(ObjText(doc.get(), spaces->Get("C3")).substr(0, 10), "[/ICCBased");
  EXPECT_EQ(ObjText(doc.get(), spaces->Get("Idx")), "[/Indexed /DeviceCMYK 1 <00FFFF00000000FF>]");
  TpdfArray* sep = doc->ResolveArray(spaces->Get("Sep"));
  ASSERT_TRUE(sep);
  EXPECT_EQ(ObjText(doc.get(), sep->Items(2)), "/DeviceCMYK");
  TpdfStream* fn = doc->ResolveStream(sep->Items(3));
  ASSERT_TRUE(fn);
  EXPECT_EQ(fn->Dict()->IntValue("FunctionType", -1), 0);
  const TBytes samples = doc->DecodeStream(fn).Data;
  ASSERT_EQ(samples.size(), 256u * 4);
  // Tint 0 is white, tint 1 is red: magenta and yellow at full.
  EXPECT_EQ(TBytes(samples.begin(), samples.begin() + 4), (TBytes{0, 0, 0, 0}));
  EXPECT_EQ(TBytes(samples.end() - 4, samples.end()), (TBytes{0, 255, 255, 0}));
  EXPECT_EQ(ObjText(doc.get(), spaces->Get("N3")).substr(0, 9), "[/DeviceN");
  // N 3 ICC uses in content are rewritten; the N 4 resource became device CMYK, so its SC stays.
  EXPECT_EQ(Content(doc.get()), " /DeviceCMYK cs 1 1 0 0 k /C4 CS 0 0 0 1 SC");

  // With spots to process the Separation stays and its uses become process values.
  auto spots = make();
  PdfConvertCmyk(spots.get(), true, {});
  TpdfDict* s2 = spots->DictDict(spots->GetPage(0)->Resources(), "ColorSpace");
  EXPECT_EQ(ObjText(spots.get(), spots->ResolveArray(s2->Get("Sep"))->Items(2)), "/DeviceRGB");
}

TEST(CmykConvert, ShadingsAndFormsThroughTheResources) {
  const std::string res =
      "<</Shading <</Sh 5 0 R>> /XObject <</F 6 0 R>> /Pattern <</P 7 0 R>>>>";
  auto doc = OnePage("/Sh sh /F Do", res,
                     {"<</ShadingType 2 /ColorSpace /DeviceRGB /Coords [0 0 1 0] /Background [0 0 1] "
                      "/Function <</FunctionType 2 /Domain [0 1] /C0 [1 0 0] /C1 [0 1 0] /N 1>>>>",
                      Stream("/Type /XObject /Subtype /Form /BBox [0 0 10 10] /Group <</S /Transparency /CS /DeviceRGB>>",
                             "0 0 1 rg 0 0 5 5 re f"),
                      "<</PatternType 2 /Shading <</ShadingType 4 /ColorSpace /DeviceRGB>>>>"});
  const std::vector<std::string> notes = PdfConvertCmyk(doc.get(), false, {});
  EXPECT_EQ(notes, std::vector<std::string>{"Verlaufsgitter mit RGB-Farben je Punkt bleibt unverändert."});
  TpdfDict* sh = doc->ResolveDict(doc->GetObject(5));
  EXPECT_EQ(sh->NameValue("ColorSpace", ""), "DeviceCMYK");
  EXPECT_EQ(ObjText(doc.get(), sh->Get("Background")), "[1 1 0 0]");
  TpdfStream* fn = doc->ResolveStream(sh->Get("Function"));
  ASSERT_TRUE(fn);
  const TBytes samples = doc->DecodeStream(fn).Data;
  ASSERT_EQ(samples.size(), 256u * 4);
  EXPECT_EQ(TBytes(samples.begin(), samples.begin() + 4), (TBytes{0, 255, 255, 0}));
  EXPECT_EQ(TBytes(samples.end() - 4, samples.end()), (TBytes{255, 0, 255, 0}));
  auto* form = doc->ResolveStream(doc->GetObject(6));
  EXPECT_EQ(ToString(doc->DecodeStream(form).Data), " 1 1 0 0 k 0 0 5 5 re f");
  EXPECT_EQ(doc->DictDict(form->Dict(), "Group")->NameValue("CS", ""), "DeviceCMYK");
}

TEST(CmykConvert, ImagesBecomeCmykThroughFourPlates) {
  ZEF_REQUIRE_TOOLS("pdfimages", "qpdf");
  // 2 x 1 RGB: red, white; a 2-entry Indexed RGB image keeps its indices; an inline image.
  auto doc = OnePage("q 20 0 0 10 0 0 cm /Im Do Q q 20 0 0 10 0 20 cm /Ix Do Q "
                     "q 10 0 0 10 0 40 cm BI /W 1 /H 1 /BPC 8 /CS /RGB ID \x00\xff\x00 EI Q",
                     "<</XObject <</Im 5 0 R /Ix 6 0 R /Mask 7 0 R>>>>",
                     {Stream("/Type /XObject /Subtype /Image /Width 2 /Height 1 /BitsPerComponent 8 "
                             "/ColorSpace /DeviceRGB /Mask [0 0 0 0 0 0]",
                             std::string("\xff\x00\x00\xff\xff\xff", 6)),
                      Stream("/Type /XObject /Subtype /Image /Width 2 /Height 1 /BitsPerComponent 8 "
                             "/ColorSpace [/Indexed /DeviceRGB 1 <0000FFFFFFFF>]",
                             std::string("\x01\x00", 2)),
                      Stream("/Type /XObject /Subtype /Image /Width 1 /Height 1 /BitsPerComponent 1 /ImageMask true",
                             std::string("\x00", 1))});
  const std::vector<std::string> notes = PdfConvertCmyk(doc.get(), false, {});
  EXPECT_EQ(notes, std::vector<std::string>{"Farbschlüssel-Maske eines umgewandelten Bildes entfernt."});
  auto* im = doc->ResolveStream(doc->GetObject(5));
  EXPECT_EQ(im->Dict()->NameValue("ColorSpace", ""), "DeviceCMYK");
  EXPECT_FALSE(im->Dict()->Has("Mask"));
  EXPECT_EQ(doc->DecodeStream(im).Data, (TBytes{0, 255, 255, 0, 0, 0, 0, 0}));
  auto* ix = doc->ResolveStream(doc->GetObject(6));
  EXPECT_EQ(doc->DecodeStream(ix).Data, (TBytes{1, 0}));
  EXPECT_EQ(ObjText(doc.get(), ix->Dict()->Get("ColorSpace")), "[/Indexed /DeviceCMYK 1 <FFFF000000000000>]");
  const std::string content = Content(doc.get());
  EXPECT_NE(content.find(" /ZpInl0 Do"), std::string::npos) << content;

  TTempDir dir;
  const std::string out = dir.File("cmyk.pdf");
  doc->SaveToFile(out);
  TRunResult check = RunProgram({"qpdf", "--check", out});
  EXPECT_EQ(check.ExitCode, 0) << check.Output;
  TRunResult list = RunProgram({"pdfimages", "-list", out});
  ASSERT_EQ(list.ExitCode, 0) << list.Output;
  std::istringstream lines(list.Output);
  std::string line;
  int images = 0;
  while (std::getline(lines, line)) {
    if (line.find("image") == std::string::npos && line.find("smask") == std::string::npos &&
        line.find("stencil") == std::string::npos)
      continue;
    if (line.find("stencil") != std::string::npos) continue;
    ++images;
    // The Indexed image is listed as "index"; its base is checked above.
    EXPECT_TRUE(line.find("cmyk") != std::string::npos || line.find("index") != std::string::npos) << line;
  }
  EXPECT_EQ(images, 3) << list.Output;
}

TEST(CmykConvert, HostileImageAndBadProfile) {
  // An image declaring 50,000 x 50,000 pixels stays as it is, with a note.
  auto doc = OnePage("/Im Do", "<</XObject <</Im 5 0 R>>>>",
                     {Stream("/Type /XObject /Subtype /Image /Width 50000 /Height 50000 /BitsPerComponent 8 "
                             "/ColorSpace /DeviceRGB",
                             "abc")});
  const std::vector<std::string> notes = PdfConvertCmyk(doc.get(), false, ToBytes("no profile"));
  EXPECT_EQ(notes, (std::vector<std::string>{"Ausgabeprofil ohne CMYK-Rückrichtung; einfache Umrechnung verwendet.",
                                             "Ein sehr großes Bild wurde nicht umgewandelt."}));
  EXPECT_EQ(doc->ResolveStream(doc->GetObject(5))->Dict()->NameValue("ColorSpace", ""), "DeviceRGB");
}

TEST(CmykConvert, ProfileColoursAgreeWithLittleCms) {
  ZEF_REQUIRE_TOOLS("transicc");
  ZEF_REQUIRE_FILES(kCmykProfile);
  const double rgb[][3] = {{1, 0, 0}, {0, 0, 1}, {0.5, 0.5, 0.5}, {0.2, 0.6, 0.3}, {1, 1, 0}};
  std::string content, input;
  for (const auto& c : rgb) {
    content += PdfFormatNum(c[0]) + " " + PdfFormatNum(c[1]) + " " + PdfFormatNum(c[2]) + " rg\n";
    for (double v : c) input += std::to_string(std::lround(v * 255)) + " ";
    input += "\n";
  }
  auto doc = OnePage(content);
  EXPECT_TRUE(PdfConvertCmyk(doc.get(), false, ProfileBytes()).empty());
  TTempDir dir;
  WriteText(dir.File("in.txt"), input);
  TRunResult lcms = RunProgram({"/bin/sh", "-c",
                                std::string("transicc -i '*sRGB' -o ") + kCmykProfile + " -n < " + dir.File("in.txt")});
  ASSERT_EQ(lcms.ExitCode, 0) << lcms.Output;
  std::vector<double> theirs;
  std::istringstream lines(lcms.Output);
  std::string line;
  while (std::getline(lines, line)) {
    if (line.empty() || !(std::isdigit(static_cast<unsigned char>(line[0])) || line[0] == '-')) continue;
    std::istringstream nums(line);
    double v;
    while (nums >> v) theirs.push_back(v / 100);
  }
  std::vector<double> ours;
  std::istringstream ops(Content(doc.get()));
  std::string tok;
  while (ops >> tok)
    if (tok != "k") {
      double v = 0;
      std::from_chars(tok.data(), tok.data() + tok.size(), v);
      ours.push_back(v);
    }
  ASSERT_EQ(ours.size(), theirs.size()) << Content(doc.get()) << "\n" << lcms.Output;
  for (size_t i = 0; i < ours.size(); ++i) EXPECT_NEAR(ours[i], theirs[i], 0.06) << "value " << i;
}

// A transparent form drawn inside itself: conversion and the transparency question end.
TEST(CmykConvert, FormUsedInsideItself) {
  auto doc = OnePage("/F Do", "<</XObject <</F 5 0 R>>>>",
                     {Stream("/Type /XObject /Subtype /Form /BBox [0 0 10 10] /Group <</S /Transparency>> "
                             "/Resources <</XObject <</F 5 0 R>>>>",
                             "0 1 0 rg /F Do")});
  EXPECT_TRUE(PdfConvertCmyk(doc.get(), false, {}).empty());
  EXPECT_EQ(ToString(doc->DecodeStream(doc->ResolveStream(doc->GetObject(5))).Data), " 1 0 1 0 k /F Do");
  EXPECT_TRUE(PdfPageHasTransparency(doc.get(), 0));
}

// Rendered by the same reader, our conversion and Ghostscript's conversion to CMYK (its
// default output profile is the same default_cmyk.icc) give close colours.
TEST(CmykConvert, RenderMatchesGhostscriptConversion) {
  ZEF_REQUIRE_TOOLS("gs", "pdftoppm");
  ZEF_REQUIRE_FILES(kCmykProfile);
  const char* fills[] = {"1 0 0", "0 1 0", "0 0 1", "0.5 0.5 0.5", "0.9 0.6 0.2"};
  std::string content;
  for (int i = 0; i < 5; ++i) content += std::string(fills[i]) + " rg " + std::to_string(i * 40) + " 0 40 100 re f\n";
  TTempDir dir;
  const std::string in = dir.File("in.pdf"), ours = dir.File("ours.pdf"), theirs = dir.File("gs.pdf");
  auto doc = OnePage(content);
  doc->SaveToFile(in);
  EXPECT_TRUE(PdfConvertCmyk(doc.get(), false, ProfileBytes()).empty());
  doc->SaveToFile(ours);
  TRunResult gs = RunProgram({"gs", "-q", "-dBATCH", "-dNOPAUSE", "-dSAFER", "-sDEVICE=pdfwrite",
                              "-sColorConversionStrategy=CMYK", "-o", theirs, in});
  ASSERT_EQ(gs.ExitCode, 0) << gs.Output;
  struct TImage {
    int W = 0, H = 0;
    std::string Pixels;
  };
  auto render = [&](const std::string& pdf) {
    TRunResult r = RunProgram({"pdftoppm", "-r", "18", pdf, dir.File("r")});
    EXPECT_EQ(r.ExitCode, 0) << r.Output;
    const std::string ppm = ReadText(dir.File("r-1.ppm"));
    std::istringstream head(ppm);
    std::string magic;
    TImage img;
    int maxval = 0;
    head >> magic >> img.W >> img.H >> maxval;
    img.Pixels = ppm.substr(ppm.size() - static_cast<size_t>(img.W * img.H * 3));
    return img;
  };
  const TImage a = render(ours), b = render(theirs);
  ASSERT_EQ(a.W, 50);
  ASSERT_EQ(a.H, b.H);
  for (int i = 0; i < 5; ++i) {
    const size_t at = static_cast<size_t>(((a.H / 2) * a.W + i * 10 + 5) * 3);
    for (size_t k = 0; k < 3; ++k)
      EXPECT_NEAR(static_cast<uint8_t>(a.Pixels[at + k]), static_cast<uint8_t>(b.Pixels[at + k]), 24)
          << fills[i] << " channel " << k;
  }
}

}  // namespace zefPdf_Prepress_Convert_test
