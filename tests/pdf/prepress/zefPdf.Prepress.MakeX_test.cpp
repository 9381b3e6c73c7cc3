/*
 * Converts small documents to the PDF/X family and PDF/E with PdfMakeX and judges the saved
 * result, both by reading it back and with independent tools. The conversion changes the loaded
 * document in place and returns notes in German; the identification is complete only once the file
 * is saved with the PdfXSaveOptions of the same version. One test walks through the targets, one
 * shows that refused calls leave the document as it was, and one that a PDF/A file still validates
 * after the conversion.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "pdf/core/zefPdf.Crypt.h"
#include "pdf/core/zefPdf.Document.h"
#include "pdf/core/zefPdf.Objects.h"
#include "pdf/pdfa/zefPdf.PdfA.h"
#include "pdf/pdfa/zefPdf.PdfAConvert.h"
#include "pdf/pdfa/zefPdf.PdfAValidate.h"
#include "pdf/prepress/zefPdf.Prepress.h"
#include "pdf/write/zefPdf.Metadata.h"
#include "tests/common/TestSupport.h"

namespace zefPdf_Prepress_MakeX_test {

namespace {

using namespace zef::test;

// The length is taken from the data, so a test may change a content stream without adjusting a
// number elsewhere.
std::string Stream(const std::string& dict, const std::string& data) {
  return "<<" + dict + "/Length " + std::to_string(data.size()) + ">>stream\n" + data + "\nendstream";
}

// Two pages, the first with a trim and an art box, an RGB fill, an OpenAction and an
// ExtGState with a transfer function.
std::string TwoPages(const std::string& catalogExtra = "") {
  // The objects are numbered by position: 3 and 5 are the pages, 4 and 6 their contents, 7 the
  // graphics state. The second page has no trim box and is already in CMYK, so it shows the
  // default boxes.
  return MakePdf({"<</Type /Catalog /Pages 2 0 R /OpenAction [3 0 R /Fit]" + catalogExtra + ">>",
                  "<</Type /Pages /Kids [3 0 R 5 0 R] /Count 2>>",
                  "<</Type /Page /Parent 2 0 R /MediaBox [0 0 200 100] /TrimBox [10 10 190 90] "
                  "/ArtBox [20 20 180 80] /Contents 4 0 R /Resources <</ExtGState <</G 7 0 R>>>>>>",
                  Stream("", "/G gs 1 0 0 rg 0 0 10 10 re f"),
                  "<</Type /Page /Parent 2 0 R /MediaBox [0 0 200 100] /Contents 6 0 R /Resources <<>>>>",
                  Stream("", "0 0 0 1 k 0 0 10 10 re f"), "<</Type /ExtGState /TR /Identity>>"});
}

// Follows a reference and gives the object's text, so two references can be compared by what they
// lead to; a missing object gives an empty text.
std::string Text(TpdfDocument* doc, TpdfObject* o) {
  TpdfObject* r = doc->Resolve(o);
  return r ? r->ToPdfString() : "";
}

}  // namespace

// The version in the header, the XMP entry and the Info entry vary independently. PDF/VT-1
// identifies itself as PDF/X-4 and adds an entry of its own, PDF/E-1 carries no PDF/X entry, and
// the Info key is expected only for X-1a and X-3. These two also go without object streams, which
// PDF 1.4 does not know.
TEST(MakeX, EveryTargetIdentifiesItself) {
  ZEF_REQUIRE_TOOLS("qpdf", "pdfinfo", "xmllint");
  struct TCase {
    TpdfXVersion Version;
    std::string Header, XmpValue, InfoValue;
    bool ObjectStreams;
  } cases[] = {
      {pxX1a, "1.4", "PDF/X-1a:2003", "PDF/X-1a:2003", false}, {pxX3, "1.4", "PDF/X-3:2003", "PDF/X-3:2003", false},
      {pxX4, "1.6", "PDF/X-4", "", true},                      {pxX6, "2.0", "PDF/X-6", "", true},
      {pxVT1, "1.6", "PDF/X-4", "", true},                     {pxE1, "1.6", "", "", true},
  };
  TTempDir dir;
  for (const TCase& c : cases) {
    const std::string name = PdfXVersionName(c.Version);
    auto doc = TpdfDocument::LoadFromBytes(ToBytes(TwoPages()), "");
    TpdfMakeXOptions o = TpdfMakeXOptions::Create(c.Version);
    o.BleedMm = 3;
    // No raster is passed; the page has no transparency, so no plates are needed. A note with
    // "Bleibt blockierend" would report something the conversion could not resolve.
    const std::vector<std::string> notes = PdfMakeX(doc.get(), o, nullptr);
    for (const std::string& n : notes) EXPECT_EQ(n.find("Bleibt blockierend"), std::string::npos) << name << ": " << n;
    const std::string path = dir.File("x.pdf");
    WriteAllBytes(path, doc->SaveToBytes(PdfXSaveOptions(c.Version)));
    const std::string bytes = ReadText(path);
    EXPECT_TRUE(bytes.starts_with("%PDF-" + c.Header)) << name;
    EXPECT_EQ(bytes.find("/ObjStm") != std::string::npos, c.ObjectStreams) << name;
    TRunResult check = RunProgram({"qpdf", "--check", path});
    EXPECT_EQ(check.ExitCode, 0) << name << check.Output;

    auto back = TpdfDocument::LoadFromFile(path);
    // Reading the claim from the saved file shows that the identification survives the writing,
    // not just that it was set in memory.
    EXPECT_EQ(PdfClaimedX(back.get()), c.Version) << name;
    TpdfDict* info = back->InfoDict(false);
    ASSERT_TRUE(info) << name;
    EXPECT_EQ(info->TextValue("GTS_PDFXVersion", ""), c.InfoValue) << name;
    const std::string xmp = TpdfMetadata::XmpOf(back.get());
    EXPECT_EQ(TpdfMetadata::XmpValue(xmp, "pdfx:GTS_PDFXVersion"), c.XmpValue) << name;
    WriteText(dir.File("x.xmp"), xmp);
    TRunResult xml = RunProgram({"xmllint", "--noout", dir.File("x.xmp")});
    EXPECT_EQ(xml.ExitCode, 0) << name << xml.Output;
    TpdfDict* cat = back->Catalog();
    // PDF/E takes no PDF/X output intent and keeps the open action, so the remaining checks on
    // intent, colours and boxes do not apply to it.
    if (c.Version == pxE1) {
      EXPECT_EQ(TpdfMetadata::XmpValue(xmp, "pdfe:ISO_PDFEVersion"), "PDF/E-1");
      EXPECT_FALSE(cat->Has("OutputIntents"));
      EXPECT_TRUE(cat->Has("OpenAction")) << "a GoTo open action stays for PDF/E";
      continue;
    }
    EXPECT_FALSE(cat->Has("OpenAction"));
    EXPECT_NE(std::find(notes.begin(), notes.end(), "Startaktion entfernt."), notes.end()) << name;
    // Output intent with the generic CMYK profile.
    TpdfArray* intents = back->DictArray(cat, "OutputIntents");
    ASSERT_TRUE(intents && intents->Count() == 1) << name;
    TpdfDict* oi = back->ResolveDict(intents->Items(0));
    EXPECT_EQ(oi->NameValue("S", ""), "GTS_PDFX");
    TpdfStream* icc = back->ResolveStream(oi->Get("DestOutputProfile"));
    ASSERT_TRUE(icc);
    // Four components mean a CMYK profile, which is what the converted colours below rely on.
    EXPECT_EQ(icc->Dict()->IntValue("N", 0), 4);
    // Colours in CMYK, the transfer function gone.
    EXPECT_EQ(ToString(back->GetPage(0)->ContentData()), "/G gs 0 1 1 0 k 0 0 10 10 re f") << name;
    EXPECT_FALSE(back->ResolveDict(back->GetObject(7))->Has("TR"));
    // Boxes: the art box gives way to the trim box, page 2 gets its crop box as trim box,
    // bleed 3 mm around the trim box, clipped to the media box.
    TRunResult box = RunProgram({"pdfinfo", "-box", "-f", "1", "-l", "2", path});
    // Removes one blank of each pair until none is left side by side, so the expected lines do not
    // depend on pdfinfo's column widths.
    for (size_t at; (at = box.Output.find("  ")) != std::string::npos;) box.Output.erase(at, 1);
    // 3 mm are 8.504 units, so the trim box from 10 to 190 grows to 1.496 and 198.504. On page 2
    // the trim box already fills the media box, and the bleed has no room to grow.
    EXPECT_NE(box.Output.find("Page 1 BleedBox: 1.50 1.50 198.50 98.50"), std::string::npos)
        << name << box.Output;
    EXPECT_NE(box.Output.find("Page 2 TrimBox: 0.00 0.00 200.00 100.00"), std::string::npos)
        << name << box.Output;
    EXPECT_FALSE(back->GetPage(0)->Dict()->Has("ArtBox"));
    TpdfDict* root = back->DictDict(cat, "DPartRoot");
    EXPECT_EQ(root != nullptr, c.Version == pxVT1) << name;
    if (root) {
      EXPECT_EQ(TpdfMetadata::XmpValue(xmp, "pdfvtid:GTS_PDFVTVersion"), "PDF/VT-1");
      TpdfDict* node = back->DictDict(root, "DPartRootNode");
      ASSERT_TRUE(node);
      // DParts is an array of arrays; the first record of the first group must cover both pages,
      // which its End entry and the comparison with page 2's DPart show.
      TpdfDict* rec = back->ResolveDict(back->ResolveArray(back->DictArray(node, "DParts")->Items(0))->Items(0));
      ASSERT_TRUE(rec);
      EXPECT_TRUE(rec->Has("End"));
      EXPECT_EQ(Text(back.get(), back->GetPage(1)->Dict()->Get("DPart")), rec->ToPdfString());
    }
  }
}

TEST(MakeX, RefusalsBeforeAnyChange) {
  ZEF_REQUIRE_FILES("/usr/share/color/icc/ghostscript/default_rgb.icc");
  auto doc = TpdfDocument::LoadFromBytes(ToBytes(TwoPages()), "");
  // The bytes up to the trailer (the file identifier is new on every save).
  auto body = [&] {
    const std::string b = ToString(doc->SaveToBytes());
    return b.substr(0, b.find("trailer"));
  };
  const std::string before = body();
  // The options are copied, so each call stands alone. After the error the whole body is compared,
  // which also catches a change made before the refusal, such as a removed open action.
  auto expectError = [&](TpdfMakeXOptions o, const std::string& text) {
    try {
      PdfMakeX(doc.get(), o, nullptr);
      ADD_FAILURE() << "no error for " << text;
    } catch (const EpdfError& e) {
      EXPECT_EQ(std::string(e.what()), text);
    }
    EXPECT_EQ(body(), before) << text;
  };
  expectError(TpdfMakeXOptions::Create(pxNone), "Keine PDF/X-Version gewählt.");
  TpdfMakeXOptions bad = TpdfMakeXOptions::Create(pxX4);
  bad.OutputProfile = ToBytes("kein Profil");
  expectError(bad, "Das Ausgabeprofil ist nicht lesbar.");
  // An RGB profile can be read, so this gets past the check before it and fails only because X-1a
  // needs a CMYK or grey one.
  TpdfMakeXOptions rgb = TpdfMakeXOptions::Create(pxX1a);
  rgb.OutputProfile = ReadAllBytes("/usr/share/color/icc/ghostscript/default_rgb.icc");
  expectError(rgb, "PDF/X-1a verlangt ein CMYK- oder Graustufen-Ausgabeprofil.");

  // An encrypted file without the right to change it stays as it is.
  auto locked = TpdfDocument::LoadFromBytes(ToBytes(TwoPages()), "");
  TpdfPermissions print;
  print.Include(ppPrint);
  // With an empty user password the file opens without asking, but only with the right to print.
  // The same bytes opened with the owner password may be changed, and then removing the encryption
  // is the first note.
  locked->SetEncryption("", "owner", print);
  auto reread = TpdfDocument::LoadFromBytes(locked->SaveToBytes(), "");
  ASSERT_TRUE(reread->IsEncrypted());
  EXPECT_THROW(PdfMakeX(reread.get(), TpdfMakeXOptions::Create(pxX4), nullptr), EpdfError);
  EXPECT_TRUE(reread->IsEncrypted());
  auto owner = TpdfDocument::LoadFromBytes(locked->SaveToBytes(), "owner");
  const std::vector<std::string> notes = PdfMakeX(owner.get(), TpdfMakeXOptions::Create(pxX4), nullptr);
  EXPECT_EQ(notes.front(), "Verschlüsselung entfernt.");
}

// A PDF/A-2b document keeps its claim: the new identification schemas are described.
TEST(MakeX, PdfAInputStaysValid) {
  auto doc = TpdfDocument::LoadFromBytes(
      ToBytes(MakePdf({"<</Type /Catalog /Pages 2 0 R>>", "<</Type /Pages /Kids [3 0 R] /Count 1>>",
                       "<</Type /Page /Parent 2 0 R /MediaBox [0 0 200 100] /Contents 4 0 R /Resources <<>>>>",
                       Stream("", "1 0 0 rg 0 0 10 10 re f")})),
      "");
  const TpdfAFlavour flavour = TpdfAFlavour::Make(2, u'B');
  // The conversion adapts the document; the claim itself is written through the metadata
  // afterwards, part 2 and conformance B, and must be there before the file is saved.
  PdfConvertA(doc.get(), flavour);
  TpdfMetadata meta;
  meta.Load(doc.get());
  meta.PdfAPart = 2;
  meta.PdfAConformance = "B";
  meta.Save(doc.get(), true);
  auto a = TpdfDocument::LoadFromBytes(doc->SaveToBytes(), "");
  // The starting point has to validate first, otherwise findings after the conversion could not be
  // put down to it.
  ASSERT_TRUE(PdfValidateA(a.get(), flavour).empty()) << PdfAIssuesText(PdfValidateA(a.get(), flavour));
  // PDF/VT-1 brings in two new XMP prefixes at once, pdfxid and pdfvtid. PDF/A accepts properties
  // outside its predefined schemas only with a description in the file, hence the search for both
  // prefixes below.
  PdfMakeX(a.get(), TpdfMakeXOptions::Create(pxVT1), nullptr);
  auto x = TpdfDocument::LoadFromBytes(a->SaveToBytes(PdfXSaveOptions(pxVT1)), "");
  const std::vector<TpdfAIssue> issues = PdfValidateA(x.get(), flavour);
  EXPECT_TRUE(issues.empty()) << PdfAIssuesText(issues);
  const std::string xmp = TpdfMetadata::XmpOf(x.get());
  EXPECT_NE(xmp.find("<pdfaSchema:prefix>pdfxid</pdfaSchema:prefix>"), std::string::npos);
  EXPECT_NE(xmp.find("<pdfaSchema:prefix>pdfvtid</pdfaSchema:prefix>"), std::string::npos);
}

}  // namespace zefPdf_Prepress_MakeX_test
