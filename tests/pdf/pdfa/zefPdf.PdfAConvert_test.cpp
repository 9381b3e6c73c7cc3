#include "pdf/pdfa/zefPdf.PdfAConvert.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <map>
#include <sstream>

#include "pdf/core/zefPdf.Crypt.h"
#include "pdf/core/zefPdf.Document.h"
#include "pdf/core/zefPdf.Filters.h"
#include "pdf/core/zefPdf.Progress.h"
#include "pdf/image/zefPdf.CmykTable.h"
#include "pdf/pdfa/zefPdf.PdfA.h"
#include "pdf/write/zefPdf.Attachments.h"
#include "pdf/write/zefPdf.Metadata.h"
#include "tests/common/TestSupport.h"
#include "tests/common/WidthlessFont.h"
#include "tests/pdf/IccFixtures.h"

using namespace zef::test;

namespace zef::pdf::pdfa {
// Reaches the converter's notes list and done-sets.
class TConverterProbe {
 public:
  static void AddNote(TConverter& c, const std::string& t) { c.AddNote(t); }
  static const std::vector<std::string>& Notes(TConverter& c) { return c.FNotes; }
  static void FixGState(TConverter& c, TpdfDict* gs) { c.FixGState(gs); }
  static void RemoveEntry(TConverter& c, TpdfDict* d, const char* key) { c.RemoveEntry(d, key); }
  static bool GSDone(TConverter& c, const TpdfDict* gs) { return c.FGSDone.contains(gs); }
  static TBytes Rewrite(TConverter& c, const TBytes& data, TpdfDict* res, bool& changed) {
    return c.RewriteContent(data, res, changed);
  }
  // The second pass with the given codes of a font counted as missing.
  static TBytes Strip(TConverter& c, const TBytes& data, TpdfDict* res, TpdfDict* font, std::vector<uint32_t> codes,
                      bool& changed) {
    c.FMissing[font].insert(codes.begin(), codes.end());
    c.FRemoveMode = true;
    TBytes out = c.RewriteContent(data, res, changed);
    c.FRemoveMode = false;
    return out;
  }
};
}  // namespace zef::pdf::pdfa

using zef::pdf::pdfa::TConverter;
using zef::pdf::pdfa::TConverterProbe;

namespace {

uint32_t Be32(const TBytes& d, size_t at) {
  return static_cast<uint32_t>(d[at]) << 24 | static_cast<uint32_t>(d[at + 1]) << 16 |
         static_cast<uint32_t>(d[at + 2]) << 8 | d[at + 3];
}
uint16_t Be16(const TBytes& d, size_t at) { return static_cast<uint16_t>(d[at] << 8 | d[at + 1]); }

// Offset and length of a tag of a profile.
std::pair<uint32_t, uint32_t> TagOf(const TBytes& p, const std::string& sig) {
  const uint32_t n = Be32(p, 128);
  for (uint32_t i = 0; i < n; ++i) {
    const size_t e = 132 + 12 * i;
    if (std::string(p.begin() + e, p.begin() + e + 4) == sig) return {Be32(p, e + 4), Be32(p, e + 8)};
  }
  return {0, 0};
}

std::string StreamObj(const std::string& dict, const std::string& data) {
  return "<<" + dict + " /Length " + std::to_string(data.size()) + ">>\nstream\n" + data + "\nendstream";
}

// A one-page file: catalog (with extra entries), pages, page (with extra entries and the
// given resources), empty content; further objects from number 5 on.
std::string OnePage(const std::string& catalogExtra, const std::string& pageExtra, const std::vector<std::string>& extra = {},
                    const std::string& resources = "<<>>") {
  std::vector<std::string> objs = {"<</Type /Catalog /Pages 2 0 R" + catalogExtra + ">>",
                                   "<</Type /Pages /Kids [3 0 R] /Count 1>>",
                                   "<</Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Contents 4 0 R /Resources " +
                                       resources + pageExtra + ">>",
                                   StreamObj("", "q Q")};
  objs.insert(objs.end(), extra.begin(), extra.end());
  return MakePdf(objs);
}

std::unique_ptr<TpdfDocument> Load(const std::string& pdf) { return TpdfDocument::LoadFromBytes(ToBytes(pdf)); }

std::vector<std::string> Convert(TpdfDocument* doc, int part, char16_t level = u'B') {
  return PdfConvertA(doc, TpdfAFlavour::Make(part, part == 4 ? u'\0' : level));
}

bool HasNote(const std::vector<std::string>& notes, const std::string& text) {
  return std::find(notes.begin(), notes.end(), text) != notes.end();
}

std::string Joined(const std::vector<std::string>& notes) {
  std::string s;
  for (const auto& n : notes) s += n + " | ";
  return s;
}

// The LZW code-stream of the bytes (9-bit codes, early change), as the PDF filter reads it.
std::string LzwEncode(const std::string& in) {
  std::vector<uint8_t> out;
  uint32_t acc = 0;
  int bits = 0, width = 9;
  auto emit = [&](uint32_t code) {
    acc = acc << width | code;
    bits += width;
    while (bits >= 8) {
      out.push_back(static_cast<uint8_t>(acc >> (bits - 8)));
      bits -= 8;
    }
  };
  emit(256);
  // The code for a known string plus one byte, at [prefix code * 256 + byte]; 0 when unknown.
  std::vector<uint16_t> child(4096 * 256, 0);
  std::vector<uint32_t> used;
  uint32_t next = 258;
  int64_t w = -1;
  for (char ch : in) {
    const auto c = static_cast<uint8_t>(ch);
    if (w < 0) {
      w = c;
      continue;
    }
    const uint32_t slot = static_cast<uint32_t>(w) * 256 + c;
    if (child[slot] != 0) {
      w = child[slot];
      continue;
    }
    emit(static_cast<uint32_t>(w));
    child[slot] = static_cast<uint16_t>(next++);
    used.push_back(slot);
    if (next + 1 > (1u << width) && width < 12) ++width;
    if (next >= 4094) {
      emit(256);
      for (uint32_t u : used) child[u] = 0;
      used.clear();
      next = 258;
      width = 9;
    }
    w = c;
  }
  if (w >= 0) emit(static_cast<uint32_t>(w));
  emit(257);
  if (bits > 0) out.push_back(static_cast<uint8_t>(acc << (8 - bits)));
  return std::string(out.begin(), out.end());
}

}  // namespace

// ---------------------------------------------------------------------------------------
// Own ICC profiles

TEST(PdfAIcc, ProfilesHaveTheirSizesHeadersAndTagLayout) {
  struct TCase {
    const char* Name;
    TBytes Data;
    uint32_t Size;
    const char* Class;
    const char* Space;
    std::vector<std::pair<const char*, std::pair<uint32_t, uint32_t>>> Tags;
  } cases[] = {
      {"gray", IccGrayProfile(), 876, "mntr", "GRAY", {{"desc", {180, 115}}, {"cprt", {296, 33}}, {"wtpt", {332, 20}}, {"kTRC", {352, 524}}}},
      {"cmyk", IccCmykProfile(), 43376, "prtr", "CMYK",
       {{"desc", {192, 112}}, {"cprt", {304, 33}}, {"wtpt", {340, 20}}, {"A2B0", {360, 21523}}, {"B2A0", {21884, 21492}}}},
      {"srgb", IccSrgbProfile(), 2524, "mntr", "RGB ",
       {{"desc", {240, 108}}, {"cprt", {348, 33}}, {"wtpt", {384, 20}}, {"rXYZ", {404, 20}}, {"gXYZ", {424, 20}},
        {"bXYZ", {444, 20}}, {"rTRC", {464, 2060}}, {"gTRC", {464, 2060}}, {"bTRC", {464, 2060}}}},
  };
  const TBytes version = {0x02, 0x10, 0, 0};
  const TBytes date = {0x07, 0xEA, 0, 1, 0, 1, 0, 0, 0, 0, 0, 0};
  const TBytes illuminant = {0, 0, 0xF6, 0xD6, 0, 1, 0, 0, 0, 0, 0xD3, 0x2D};
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    ASSERT_EQ(c.Data.size(), c.Size);
    EXPECT_EQ(Be32(c.Data, 0), c.Size);
    EXPECT_EQ(TBytes(c.Data.begin() + 8, c.Data.begin() + 12), version);
    EXPECT_EQ(TBytes(c.Data.begin() + 24, c.Data.begin() + 36), date);
    EXPECT_EQ(TBytes(c.Data.begin() + 68, c.Data.begin() + 80), illuminant);
    EXPECT_EQ(std::string(c.Data.begin() + 12, c.Data.begin() + 16), c.Class);
    EXPECT_EQ(std::string(c.Data.begin() + 16, c.Data.begin() + 20), c.Space);
    EXPECT_EQ(std::string(c.Data.begin() + 36, c.Data.begin() + 40), "acsp");
    ASSERT_EQ(Be32(c.Data, 128), c.Tags.size());
    for (const auto& [sig, where] : c.Tags) EXPECT_EQ(TagOf(c.Data, sig), where) << sig;
  }
  EXPECT_EQ(IccCmykProfile(), IccCmykProfile());
}

TEST(PdfAIcc, CurvesColorantsAndTablesHoldTheComputedValues) {
  const TBytes gray = IccGrayProfile();
  const TBytes srgb = IccSrgbProfile();
  const TBytes cmyk = IccCmykProfile();
  const uint32_t kTrc = TagOf(gray, "kTRC").first + 12;
  for (auto [i, v] : std::vector<std::pair<int, int>>{{0, 0}, {1, 20}, {10, 199}, {128, 14146}, {255, 65535}})
    EXPECT_EQ(Be16(gray, kTrc + 2 * i), v) << "gray " << i;
  const uint32_t curve = TagOf(srgb, "rTRC").first + 12;
  for (auto [i, v] : std::vector<std::pair<int, int>>{{0, 0}, {1, 5}, {41, 203}, {512, 14057}, {1023, 65535}})
    EXPECT_EQ(Be16(srgb, curve + 2 * i), v) << "srgb " << i;
  const uint32_t r = TagOf(srgb, "rXYZ").first + 8;
  EXPECT_EQ(TBytes(srgb.begin() + r, srgb.begin() + r + 12),
            (TBytes{0, 0, 0x6F, 0xA3, 0, 0, 0x38, 0xF6, 0, 0, 0x03, 0x91}));
  // Table A of the CMYK profile: after the 48-byte head and four input tables.
  const uint32_t a = TagOf(cmyk, "A2B0").first + 48 + 4 * 256;
  EXPECT_EQ(TBytes(cmyk.begin() + a, cmyk.begin() + a + 3), (TBytes{255, 128, 128}));
  EXPECT_EQ(TBytes(cmyk.begin() + a + 6560 * 3, cmyk.begin() + a + 6561 * 3), (TBytes{0, 128, 128}));
}

TEST(PdfAIcc, ProfileUsableReadsClassSpaceAndVersion) {
  struct TCase {
    TBytes Data;
    int Part;
    bool ForIntent;
    bool Ok;
    std::string Space;
  } cases[] = {
      {TBytes(127, 0), 2, false, false, ""},
      {TIccBuilder("RGB ", "XYZ ", "mntr", 4).Build(), 2, true, true, "RGB "},
      {TIccBuilder("RGB ", "XYZ ", "mntr", 4).Build(), 1, true, false, "RGB "},
      {TIccBuilder("Lab ", "Lab ", "scnr").Build(), 2, true, false, "Lab "},
      {TIccBuilder("Lab ", "Lab ", "scnr").Build(), 2, false, true, "Lab "},
      {TIccBuilder("RGB ", "XYZ ", "abst").Build(), 2, false, false, "RGB "},
      {TIccBuilder("RGB ", "XYZ ", "link").Build(), 2, false, false, "RGB "},
      {TIccBuilder("CMYK", "Lab ", "prtr").Build(), 1, true, true, "CMYK"},
      {TIccBuilder("CMYK", "Lab ", "prtr").Build(), 4, true, true, "CMYK"},
  };
  for (size_t i = 0; i < std::size(cases); ++i) {
    std::string cs = "x";
    EXPECT_EQ(IccProfileUsable(cases[i].Data, cases[i].Part, cases[i].ForIntent, cs), cases[i].Ok) << i;
    EXPECT_EQ(cs, cases[i].Space) << i;
  }
}

TEST(PdfAIcc, LittleCmsAgreesWithTheSrgbAndCmykProfiles) {
  ZEF_REQUIRE_TOOLS("transicc");
  TTempDir dir;
  const std::string srgb = dir.File("srgb.icc");
  WriteAllBytes(srgb, IccSrgbProfile());
  // transicc reads one colour per line and answers with the converted one.
  const std::vector<std::array<int, 3>> colours = {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {0, 0, 0},    {64, 64, 64},
                                                   {128, 128, 128}, {192, 192, 192}, {255, 255, 255}, {200, 100, 50}};
  std::string input;
  for (const auto& c : colours) input += std::to_string(c[0]) + " " + std::to_string(c[1]) + " " + std::to_string(c[2]) + "\n";
  WriteText(dir.File("in.txt"), input);
  const TRunResult r = RunProgram({"/bin/sh", "-c", "transicc -t1 -i'" + srgb + "' -o*sRGB < '" + dir.File("in.txt") + "'"});
  ASSERT_EQ(r.ExitCode, 0) << r.Output;
  std::vector<double> values;
  std::istringstream out(r.Output);
  for (std::string word; out >> word;) {
    const size_t eq = word.find('=');
    if (eq != std::string::npos && eq + 1 < word.size()) values.push_back(std::stod(word.substr(eq + 1)));
  }
  ASSERT_EQ(values.size(), colours.size() * 3) << r.Output;
  for (size_t i = 0; i < values.size(); ++i) EXPECT_NEAR(values[i], colours[i / 3][i % 3], 1.0) << r.Output;

  // The CMYK profile reproduces the CMYK-to-RGB table on its whole grid (inks in percent).
  // Its Lab table has 8 bits per channel: where the table clips a channel to 0, the steep
  // start of the sRGB curve turns one Lab step into many levels, so a few dark saturated
  // points miss by up to 16 levels while 95 % stay within 2.
  const std::string cmyk = dir.File("cmyk.icc");
  WriteAllBytes(cmyk, IccCmykProfile());
  input.clear();
  for (int n = 0; n < 6561; ++n)
    input += std::to_string((n / 729) * 12.5) + " " + std::to_string((n / 81 % 9) * 12.5) + " " +
             std::to_string((n / 9 % 9) * 12.5) + " " + std::to_string((n % 9) * 12.5) + "\n";
  WriteText(dir.File("grid.txt"), input);
  const TRunResult g = RunProgram({"/bin/sh", "-c", "transicc -t1 -i'" + cmyk + "' -o*sRGB < '" + dir.File("grid.txt") + "'"});
  ASSERT_EQ(g.ExitCode, 0);
  values.clear();
  std::istringstream grid(g.Output);
  for (std::string word; grid >> word;) {
    const size_t eq = word.find('=');
    if (eq != std::string::npos && eq + 1 < word.size()) values.push_back(std::stod(word.substr(eq + 1)));
  }
  ASSERT_EQ(values.size(), 6561u * 3);
  int close = 0;
  double worst = 0;
  for (int n = 0; n < 6561; ++n) {
    double miss = 0;
    for (int ch = 0; ch < 3; ++ch)
      miss = std::max(miss, std::abs(std::clamp(values[3 * n + ch], 0.0, 255.0) - PdfCmykTable[n][ch]));
    worst = std::max(worst, miss);
    if (miss <= 2) ++close;
  }
  EXPECT_LE(worst, 16.0);
  EXPECT_GE(close, 6561 * 95 / 100);
}

TEST(PdfAIcc, PillowOpensAllThreeProfiles) {
  ZEF_REQUIRE_PYTHON_MODULE("PIL.ImageCms");
  TTempDir dir;
  WriteAllBytes(dir.File("g.icc"), IccGrayProfile());
  WriteAllBytes(dir.File("c.icc"), IccCmykProfile());
  WriteAllBytes(dir.File("s.icc"), IccSrgbProfile());
  const TRunResult r = RunProgram(
      {"/usr/bin/python3", "-c",
       "import sys\nfrom PIL import ImageCms\nfor f in sys.argv[1:]:\n    p = ImageCms.getOpenProfile(f)\n"
       "    print(ImageCms.getProfileDescription(p).strip(), p.profile.xcolor_space)\n",
       dir.File("g.icc"), dir.File("c.icc"), dir.File("s.icc")});
  ASSERT_EQ(r.ExitCode, 0) << r.Output;
  EXPECT_NE(r.Output.find("zefPdf Gray (sRGB gamma) GRAY"), std::string::npos) << r.Output;
  EXPECT_NE(r.Output.find("zefPdf CMYK (generic) CMYK"), std::string::npos) << r.Output;
  EXPECT_NE(r.Output.find("sRGB IEC61966-2.1 RGB"), std::string::npos) << r.Output;
}

// ---------------------------------------------------------------------------------------
// Frame, entry points and document-level steps

TEST(PdfAConvert, NotesAreKeptOnceWithoutRegardToCase) {
  auto doc = Load(OnePage("", ""));
  TConverter c(doc.get(), TpdfAConvertOptions::Create(TpdfAFlavour::Make(2, u'B')));
  TConverterProbe::AddNote(c, "Verschlüsselung entfernt.");
  TConverterProbe::AddNote(c, "JavaScript entfernt.");
  TConverterProbe::AddNote(c, "VERSCHLÜSSELUNG ENTFERNT.");
  TConverterProbe::AddNote(c, "javascript entfernt.");
  EXPECT_EQ(TConverterProbe::Notes(c), (std::vector<std::string>{"Verschlüsselung entfernt.", "JavaScript entfernt."}));
}

TEST(PdfAConvert, AnObjectRemovedFromTheDocumentLeavesItsDoneSet) {
  auto doc = Load(OnePage("", ""));
  TConverter c(doc.get(), TpdfAConvertOptions::Create(TpdfAFlavour::Make(2, u'B')));
  auto* holder = doc->Catalog()->Put("Probe", std::make_unique<TpdfDict>());
  auto* gs = holder->Put("GS", std::make_unique<TpdfDict>());
  TConverterProbe::FixGState(c, gs);
  ASSERT_TRUE(TConverterProbe::GSDone(c, gs));
  TConverterProbe::RemoveEntry(c, holder, "GS");
  EXPECT_FALSE(TConverterProbe::GSDone(c, gs));
}

TEST(PdfAConvert, EntryPointsCheckTheVariantAndMapTheirOptions) {
  auto doc = Load(OnePage(" /AA <</WC <</S /JavaScript /JS (x)>>>>", ""));
  EXPECT_THROW(PdfConvertA(doc.get(), TpdfAFlavour::Make(1, u'U')), EpdfError);
  EXPECT_TRUE(doc->Catalog()->Has("AA"));
  TpdfAOptions four;
  four.Part = 4;
  four.Conformance = "B";
  EXPECT_THROW(PdfMakeA(doc.get(), four), EpdfError);
  EXPECT_TRUE(doc->Catalog()->Has("AA"));
  four.Conformance = "";
  PdfMakeA(doc.get(), four);
  EXPECT_EQ(doc->Version(), "2.0");
  auto two = Load(OnePage("", ""));
  TpdfAOptions o;
  o.Part = 2;
  o.Conformance = "u";
  PdfMakeA(two.get(), o);
  EXPECT_EQ(two->Version(), "1.7");
  // Only the font steps: catalog actions and output intents stay as they are.
  auto fonts = Load(OnePage(" /AA <</WC <</S /JavaScript /JS (x)>>>>", ""));
  EXPECT_TRUE(PdfAEmbedFonts(fonts.get()).empty());
  EXPECT_TRUE(fonts->Catalog()->Has("AA"));
  EXPECT_FALSE(fonts->Catalog()->Has("OutputIntents"));
}

TEST(PdfAConvert, EncryptionIsRemovedOnlyWithTheRightToChange) {
  struct TCase {
    const char* Name;
    TpdfPermissions Rights;
    std::string Password;
    bool Converts;
  } cases[] = {
      {"owner password only, change allowed", {ppPrint, ppModify}, "", true},
      {"owner password only, no change right", {ppPrint}, "", false},
      {"opened with the owner password", {ppPrint}, "besitzer", true},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    auto plain = Load(OnePage("", ""));
    plain->SetEncryption("", "besitzer", c.Rights);
    const TBytes locked = plain->SaveToBytes();
    auto doc = TpdfDocument::LoadFromBytes(locked, c.Password);
    ASSERT_TRUE(doc->IsEncrypted());
    if (!c.Converts) {
      try {
        Convert(doc.get(), 2);
        FAIL() << "converted";
      } catch (const EpdfError& e) {
        EXPECT_EQ(e.Message(), "Verschlüsselte Dateien können kein PDF/A werden. Erst das Kennwort entfernen.");
      }
      EXPECT_FALSE(doc->Catalog()->Has("OutputIntents"));
      continue;
    }
    const auto notes = Convert(doc.get(), 2);
    ASSERT_FALSE(notes.empty());
    EXPECT_EQ(notes[0], "Verschlüsselung entfernt.");
    auto saved = TpdfDocument::LoadFromBytes(doc->SaveToBytes());
    EXPECT_FALSE(saved->IsEncrypted());
    EXPECT_FALSE(saved->Trailer()->Has("Encrypt"));
  }
}

TEST(PdfAConvert, HeaderVersionFollowsThePart) {
  struct TCase {
    std::string From;
    int Part;
    std::string To;
  } cases[] = {{"1.4", 1, "1.4"}, {"1.4", 3, "1.4"}, {"2.0", 2, "1.7"}, {"1.4", 4, "2.0"}, {"", 2, "1.7"}, {"1.9", 1, "1.7"}};
  for (const TCase& c : cases) {
    auto doc = Load(OnePage(" /Version /1.7", ""));
    doc->SetVersion(c.From);
    Convert(doc.get(), c.Part);
    EXPECT_EQ(doc->Version(), c.To) << c.From << " part " << c.Part;
    EXPECT_FALSE(doc->Catalog()->Has("Version"));
  }
}

TEST(PdfAConvert, CatalogActionsScriptsPermissionsAndLayers) {
  const std::string catalog =
      " /OpenAction <</S /JavaScript /JS (app.alert(1))>> /Names <</JavaScript 5 0 R /AlternatePresentations <<>>>>"
      " /Perms <</UR3 <<>> /DocMDP <<>> /Other <<>>>> /Requirements [] /NeedsRendering true /OCProperties <<>>";
  for (int part : {1, 2, 4}) {
    SCOPED_TRACE(part);
    auto doc = Load(OnePage(catalog, "", {"<</Names []>>"}));
    const auto notes = Convert(doc.get(), part);
    TpdfDict* c = doc->Catalog();
    EXPECT_EQ(c->Has("OpenAction"), part == 4);
    EXPECT_EQ(HasNote(notes, "Unzulässige Aktionen (JavaScript) entfernt."), part != 4);
    TpdfDict* names = doc->DictDict(c, "Names");
    EXPECT_EQ(names->Has("JavaScript"), part == 4);
    EXPECT_FALSE(names->Has("AlternatePresentations"));
    EXPECT_TRUE(HasNote(notes, "Alternative Darstellungen entfernt."));
    TpdfDict* perms = doc->DictDict(c, "Perms");
    ASSERT_EQ(perms->Count(), 2);
    EXPECT_TRUE(perms->Has("UR3") && perms->Has("DocMDP"));
    EXPECT_FALSE(c->Has("Requirements") || c->Has("NeedsRendering"));
    EXPECT_EQ(c->Has("OCProperties"), part != 1);
    EXPECT_EQ(HasNote(notes, "Optionale Inhalte (Ebenen) entfernt; alle Inhalte sind sichtbar."), part == 1);
  }
}

TEST(PdfAConvert, ActionChainsKeepTheirAllowedSuccessors) {
  const std::string outline =
      " /Outlines 5 0 R";
  const std::vector<std::string> extra = {
      "<</First 6 0 R /Last 8 0 R>>",
      "<</Title (a) /Parent 5 0 R /Next 7 0 R /A <</S /GoTo /D [3 0 R /Fit] /Next [<</S /JavaScript /JS (x)>> <</S /URI /URI (http://a)>>]>>>>",
      "<</Title (b) /Parent 5 0 R /Next 8 0 R /A <</S /Named /N /Print>> /AA <<>>>>",
      "<</Title (c) /Parent 5 0 R /Next 6 0 R /A <</S /GoTo /D [3 0 R /Fit] /Next <</S /Launch /F (x)>>>>>>"};
  auto doc = Load(OnePage(outline, "", extra));
  const auto notes = Convert(doc.get(), 2);
  TpdfDict* a = doc->DictDict(doc->ResolveDict(doc->GetObject(6)), "A");
  TpdfArray* next = doc->DictArray(a, "Next");
  ASSERT_NE(next, nullptr);
  ASSERT_EQ(next->Count(), 1);
  EXPECT_EQ(doc->ResolveDict(next->Items(0))->NameValue("S", ""), "URI");
  TpdfDict* b = doc->ResolveDict(doc->GetObject(7));
  EXPECT_FALSE(b->Has("A"));
  EXPECT_FALSE(b->Has("AA"));
  EXPECT_FALSE(doc->DictDict(doc->ResolveDict(doc->GetObject(8)), "A")->Has("Next"));
  EXPECT_EQ(notes, (std::vector<std::string>{"Unzulässige Aktionen (JavaScript) entfernt.",
                                             "Unzulässige benannte Aktion (Print) entfernt.",
                                             "Unzulässige Aktionen (Launch) entfernt."}))
      << Joined(notes);
}

TEST(PdfAConvert, OutputIntentIsKeptSharedOrAdded) {
  const TBytes v4cmyk = TIccBuilder("CMYK", "Lab ", "prtr", 4).Build();
  const std::string v4 = std::string(v4cmyk.begin(), v4cmyk.end());
  const TBytes v2cmyk = TIccBuilder("CMYK", "Lab ", "prtr", 2).Build();
  const std::string v2 = std::string(v2cmyk.begin(), v2cmyk.end());
  struct TCase {
    const char* Name;
    std::string Catalog;
    std::vector<std::string> Extra;
    int Part;
    int Intents;             // after the conversion
    std::string ProfileSpace;  // of the profile all intents share
    bool OwnSrgb;
  } cases[] = {
      {"no intent", "", {}, 2, 1, "RGB ", true},
      {"usable PDF/A intent v4, part 2",
       " /OutputIntents [<</S /GTS_PDFA1 /DestOutputProfile 5 0 R /OutputConditionIdentifier (c)>>]",
       {StreamObj(" /N 3", v4)}, 2, 1, "CMYK", false},
      {"v4 PDF/A intent, part 1",
       " /OutputIntents [<</S /GTS_PDFA1 /DestOutputProfile 5 0 R /OutputConditionIdentifier (c)>>]",
       {StreamObj(" /N 4", v4)}, 1, 1, "RGB ", true},
      {"PDF/X intent with a usable CMYK profile",
       " /OutputIntents [<</S /GTS_PDFX /DestOutputProfile 5 0 R /OutputConditionIdentifier (FOGRA39)>>]",
       {StreamObj(" /N 4", v2)}, 1, 2, "CMYK", false},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    auto doc = Load(OnePage(c.Catalog, "", c.Extra));
    Convert(doc.get(), c.Part);
    TpdfArray* a = doc->DictArray(doc->Catalog(), "OutputIntents");
    ASSERT_NE(a, nullptr);
    ASSERT_EQ(a->Count(), c.Intents);
    TpdfDict* first = doc->ResolveDict(a->Items(0));
    EXPECT_EQ(first->NameValue("S", ""), "GTS_PDFA1");
    const int32_t shared = PdfCast<TpdfRef>(first->Get("DestOutputProfile"))->Num();
    for (int32_t i = 0; i < a->Count(); ++i)
      EXPECT_EQ(PdfCast<TpdfRef>(doc->ResolveDict(a->Items(i))->Get("DestOutputProfile"))->Num(), shared);
    TpdfStream* s = doc->ResolveStream(doc->GetObject(shared));
    const TBytes data = doc->StreamData(s);
    EXPECT_EQ(std::string(data.begin() + 16, data.begin() + 20), c.ProfileSpace);
    EXPECT_EQ(data == IccSrgbProfile(), c.OwnSrgb);
    EXPECT_EQ(s->Dict()->IntValue("N", 0), c.ProfileSpace == "CMYK" ? 4 : 3);
    if (c.OwnSrgb) {
      EXPECT_EQ(first->TextValue("RegistryName", ""), "http://www.color.org");
    }
  }
}

TEST(PdfAConvert, OutlineWhoseNextPointsBackEnds) {
  const std::vector<std::string> extra = {"<</First 6 0 R /Last 7 0 R>>",
                                          "<</Title (a) /Parent 5 0 R /Next 7 0 R /AA <<>> /First 7 0 R>>",
                                          "<</Title (b) /Parent 5 0 R /Next 6 0 R /Prev 6 0 R /AA <<>>>>"};
  auto doc = Load(OnePage(" /Outlines 5 0 R", "", extra));
  Convert(doc.get(), 2);
  EXPECT_FALSE(doc->ResolveDict(doc->GetObject(6))->Has("AA"));
  EXPECT_FALSE(doc->ResolveDict(doc->GetObject(7))->Has("AA"));
}

TEST(PdfAConvert, EncryptDictionaryWithAnUnknownHandlerIsRefusedOnLoad) {
  const std::string pdf = MakePdf({"<</Type /Catalog /Pages 2 0 R>>", "<</Type /Pages /Kids [] /Count 0>>",
                                   "<</Filter /Mystery /V 9 /R 9 /P -4>>"},
                                  " /Encrypt 3 0 R /ID [<00112233445566778899AABBCCDDEEFF> <00>]");
  EXPECT_THROW(Load(pdf), EpdfError);
}

// ---------------------------------------------------------------------------------------
// Streams, images and transparency

TEST(PdfAConvert, DisallowedFiltersBecomeFlateOrAreNoted) {
  const std::string text = "BT /F1 12 Tf (Hallo) Tj ET";
  const std::string lzw = LzwEncode(text);
  struct TCase {
    const char* Name;
    std::string Object;
    std::string Note;
    std::string Filter;  // afterwards
  } cases[] = {
      {"LZW", StreamObj(" /Filter /LZWDecode", lzw), "Unzulässige Filter (z. B. LZW) durch Flate ersetzt.", "FlateDecode"},
      {"LZW before DCT", StreamObj(" /Subtype /Image /Width 1 /Height 1 /ColorSpace /DeviceGray /BitsPerComponent 8"
                                   " /Filter [/LZWDecode /DCTDecode] /DecodeParms [null <</ColorTransform 0>>]",
                                   LzwEncode("\xFF\xD8 not really jpeg")),
       "Unzulässige Filter (z. B. LZW) durch Flate ersetzt.", "DCTDecode"},
      {"abbreviation", StreamObj(" /Filter /DCT", "xyz"), "Ein Strom mit unzulässigem Filter ließ sich nicht dekodieren.", "DCT"},
      {"unknown", StreamObj(" /Filter /Foo", "xyz"), "Ein Strom mit unzulässigem Filter ließ sich nicht dekodieren.", "Foo"},
      {"external data", StreamObj(" /F (file.bin) /FFilter /LZWDecode", "abc"), "Verweise auf externe Stromdaten (/F) entfernt.", ""},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    auto doc = Load(OnePage("", "", {c.Object}));
    const auto notes = Convert(doc.get(), 2);
    EXPECT_TRUE(HasNote(notes, c.Note)) << Joined(notes);
    TpdfStream* s = doc->ResolveStream(doc->GetObject(5));
    EXPECT_EQ(s->Dict()->NameValue("Filter", ""), c.Filter);
    EXPECT_FALSE(s->Dict()->Has("F") || s->Dict()->Has("FFilter"));
  }
  auto doc = Load(OnePage("", "", {cases[0].Object, cases[1].Object}));
  Convert(doc.get(), 2);
  EXPECT_EQ(ToString(doc->StreamData(doc->ResolveStream(doc->GetObject(5)))), text);
  TpdfStream* jpeg = doc->ResolveStream(doc->GetObject(6));
  EXPECT_EQ(ToString(jpeg->Data()), "\xFF\xD8 not really jpeg");
  EXPECT_EQ(doc->DictDict(jpeg->Dict(), "DecodeParms")->IntValue("ColorTransform", -1), 0);
}

TEST(PdfAConvert, LzwStreamThatExpandsAThousandfoldIsConvertedWhole) {
  const std::string big(4'000'000, 'a');
  const std::string lzw = LzwEncode(big);
  ASSERT_LT(lzw.size() * 900, big.size());
  auto doc = Load(OnePage("", "", {StreamObj(" /Filter /LZWDecode", lzw)}));
  const auto notes = Convert(doc.get(), 2);
  EXPECT_TRUE(HasNote(notes, "Unzulässige Filter (z. B. LZW) durch Flate ersetzt."));
  EXPECT_EQ(doc->StreamData(doc->ResolveStream(doc->GetObject(5))).size(), big.size());
}

TEST(PdfAConvert, MetadataIsStoredUncompressedForPartOne) {
  const std::string xmp = "<?xpacket begin='' id='W5M0MpCehiHzreSzNTczkc9d'?><x:xmpmeta xmlns:x='adobe:ns:meta/'/><?xpacket end='w'?>";
  const TBytes packed = PdfDeflate(ToBytes(xmp), 6);
  for (int part : {1, 2}) {
    auto doc = Load(OnePage(" /Metadata 5 0 R", "", {StreamObj(" /Type /Metadata /Subtype /XML /Filter /FlateDecode", ToString(packed))}));
    Convert(doc.get(), part);
    // The packet is written anew in the old object, as plain text.
    TpdfStream* s = doc->ResolveStream(doc->GetObject(5));
    EXPECT_FALSE(s->Dict()->Has("Filter")) << part;
    EXPECT_NE(ToString(doc->StreamData(s)).find("<pdfaid:part>" + std::to_string(part) + "</pdfaid:part>"),
              std::string::npos);
  }
}

TEST(PdfAConvert, ImageEntriesPostScriptAndFormEntries) {
  const std::vector<std::string> extra = {
      StreamObj(" /Type /XObject /Subtype /Image /Width 1 /Height 1 /ColorSpace /DeviceGray /BitsPerComponent 8"
                " /Interpolate true /Intent /Foo /Alternates [] /OPI <<>>", "\x80"),
      StreamObj(" /Type /XObject /Subtype /Image /Width 1 /Height 1 /ColorSpace /DeviceGray /BitsPerComponent 8"
                " /Interpolate false /Intent /Perceptual", "\x80"),
      StreamObj(" /Type /XObject /Subtype /PS", "0 0 moveto"),
      StreamObj(" /Type /XObject /Subtype /Form /BBox [0 0 1 1] /OPI <<>> /Ref <<>> /Group <</S /Transparency>>", "")};
  for (int part : {1, 2}) {
    SCOPED_TRACE(part);
    auto doc = Load(OnePage("", "", extra));
    const auto notes = Convert(doc.get(), part);
    TpdfDict* a = doc->ResolveStream(doc->GetObject(5))->Dict();
    EXPECT_FALSE(a->Has("Interpolate") || a->Has("Intent") || a->Has("Alternates") || a->Has("OPI"));
    TpdfDict* b = doc->ResolveStream(doc->GetObject(6))->Dict();
    EXPECT_TRUE(b->Has("Interpolate") && b->Has("Intent"));
    TpdfStream* ps = doc->ResolveStream(doc->GetObject(7));
    EXPECT_EQ(ps->Dict()->NameValue("Subtype", ""), "Form");
    EXPECT_EQ(ps->Dict()->Get("BBox")->ToPdfString(), "[0 0 0 0]");
    EXPECT_TRUE(ps->Data().empty());
    TpdfDict* form = doc->ResolveStream(doc->GetObject(8))->Dict();
    EXPECT_FALSE(form->Has("OPI") || form->Has("Ref"));
    EXPECT_EQ(form->Has("Group"), part != 1);
    for (const char* note : {"Alternative Bilder (/Alternates) entfernt.", "PostScript-XObjects durch leere Formen ersetzt.",
                             "PostScript- und OPI-Angaben in Formen entfernt.",
                             "Referenz-XObjects: es bleibt der eingebettete Ersatzinhalt."})
      EXPECT_TRUE(HasNote(notes, note)) << note;
    EXPECT_EQ(HasNote(notes, "Transparenzgruppen entfernt (PDF/A-1)."), part == 1);
  }
}

TEST(PdfAConvert, ImageMaskSamplesAreRepackedToOneBit) {
  // 3 x 2 pixels of 8 bits: 00 FF 80 / 7F 10 F0 -> 011 / 001.
  const std::string samples("\x00\xFF\x80\x7F\x10\xF0", 6);
  auto doc = Load(OnePage("", "", {StreamObj(" /Subtype /Image /ImageMask true /Width 3 /Height 2 /BitsPerComponent 8", samples),
                                   StreamObj(" /Subtype /Image /ImageMask true /Width 3 /Height 2 /BitsPerComponent 8"
                                             " /Filter /DCTDecode", "jpeg")}));
  const auto notes = Convert(doc.get(), 2);
  TpdfStream* s = doc->ResolveStream(doc->GetObject(5));
  EXPECT_EQ(s->Dict()->IntValue("BitsPerComponent", 0), 1);
  EXPECT_EQ(doc->StreamData(s), (TBytes{0x60, 0x20}));
  TpdfStream* jpeg = doc->ResolveStream(doc->GetObject(6));
  EXPECT_EQ(jpeg->Dict()->IntValue("BitsPerComponent", 0), 8);
  EXPECT_TRUE(HasNote(notes, "Bildmaske mit mehr als 1 Bit je Pixel nicht umwandelbar; sie bleibt unverändert."));
}

TEST(PdfAConvert, SixteenBitImagesKeepTheirHighBytesForPartOne) {
  const std::string samples("\x12\x34\xAB\xCD\xFF\x00", 6);
  for (int part : {1, 2}) {
    auto doc = Load(OnePage("", "", {StreamObj(" /Subtype /Image /Width 1 /Height 1 /ColorSpace /DeviceRGB /BitsPerComponent 16"
                                               " /Filter /FlateDecode", ToString(PdfDeflate(ToBytes(samples), 6)))}));
    const auto notes = Convert(doc.get(), part);
    TpdfStream* s = doc->ResolveStream(doc->GetObject(5));
    if (part == 1) {
      EXPECT_EQ(s->Dict()->IntValue("BitsPerComponent", 0), 8);
      EXPECT_EQ(doc->StreamData(s), (TBytes{0x12, 0xAB, 0xFF}));
      EXPECT_TRUE(HasNote(notes, "Bilder mit 16 Bit je Farbe auf 8 Bit verringert."));
    } else {
      EXPECT_EQ(s->Dict()->IntValue("BitsPerComponent", 0), 16);
    }
  }
}

TEST(PdfAConvert, SoftMasksAreBlendedOverWhiteForPartOne) {
  const std::string rgb("\xC8\x00\x00\xC8\x00\x00\xC8\x00\x00\xC8\x00\x00", 12);  // 4 x 1 pixels (200, 0, 0)
  const std::string mask("\x00\xFF", 2);  // 2 x 1: sampled at column x div 2
  const std::string cmyk("\x10\x20\x30\x40", 4);
  auto doc = Load(OnePage("", "", {StreamObj(" /Subtype /Image /Width 4 /Height 1 /ColorSpace /DeviceRGB /BitsPerComponent 8 /SMask 6 0 R", rgb),
                                   StreamObj(" /Subtype /Image /Width 2 /Height 1 /ColorSpace /DeviceGray /BitsPerComponent 8", mask),
                                   StreamObj(" /Subtype /Image /Width 1 /Height 1 /ColorSpace /DeviceCMYK /BitsPerComponent 8 /SMask 8 0 R", cmyk),
                                   StreamObj(" /Subtype /Image /Width 1 /Height 1 /ColorSpace /DeviceGray /BitsPerComponent 8", std::string(1, '\0')),
                                   StreamObj(" /Subtype /Image /Width 1 /Height 1 /ColorSpace /DeviceGray /BitsPerComponent 8"
                                             " /Decode [1 0] /SMask 8 0 R", "\x80")}));
  const auto notes = Convert(doc.get(), 1);
  EXPECT_EQ(doc->StreamData(doc->ResolveStream(doc->GetObject(5))),
            (TBytes{255, 255, 255, 255, 255, 255, 200, 0, 0, 200, 0, 0}));
  EXPECT_EQ(doc->StreamData(doc->ResolveStream(doc->GetObject(7))), (TBytes{0, 0, 0, 0}));
  for (int n : {5, 7, 9}) EXPECT_FALSE(doc->ResolveStream(doc->GetObject(n))->Dict()->Has("SMask")) << n;
  // The image with a Decode array was not blended: its removal is noted although others were.
  EXPECT_TRUE(HasNote(notes, "Weiche Masken von Bildern auf weißen Hintergrund verrechnet (PDF/A-1 erlaubt keine Transparenz)."));
  EXPECT_TRUE(HasNote(notes, "Weiche Masken von Bildern entfernt (PDF/A-1 erlaubt keine Transparenz).")) << Joined(notes);

  auto half = Load(OnePage("", "", {StreamObj(" /Subtype /Image /Width 1 /Height 1 /ColorSpace /DeviceRGB /BitsPerComponent 8 /SMask 6 0 R",
                                              std::string("\xC8\x00\x00", 3)),
                                    StreamObj(" /Subtype /Image /Width 1 /Height 1 /ColorSpace /DeviceGray /BitsPerComponent 8", "\x80")}));
  Convert(half.get(), 1);
  EXPECT_EQ(half->StreamData(half->ResolveStream(half->GetObject(5))), (TBytes{227, 127, 127}));
}

TEST(PdfAConvert, JpegTwoThousandDeclaringSixtyThousandSquarePixelsStays) {
  // SOC, then SIZ: 60000 x 60000, one 8-bit component, and nothing else.
  std::string cs = std::string("\xFF\x4F\xFF\x51\x00\x29\x00\x00", 8);
  auto be32 = [&cs](uint32_t v) {
    for (int s = 24; s >= 0; s -= 8) cs += static_cast<char>(v >> s);
  };
  be32(60000), be32(60000), be32(0), be32(0), be32(60000), be32(60000), be32(0), be32(0);
  cs += std::string("\x00\x01\x07\x01\x01", 5);
  auto doc = Load(OnePage("", "", {StreamObj(" /Subtype /Image /Width 60000 /Height 60000 /BitsPerComponent 8 /Filter /JPXDecode", cs)}));
  const auto notes = Convert(doc.get(), 1);
  EXPECT_TRUE(HasNote(notes, "Bild zu groß zum Umwandeln; es bleibt unverändert.")) << Joined(notes);
  EXPECT_EQ(doc->ResolveStream(doc->GetObject(5))->Dict()->NameValue("Filter", ""), "JPXDecode");
}

TEST(PdfAConvert, IccProfilesAreReplacedWhereUnusable) {
  const TBytes v4rgb = TIccBuilder("RGB ", "XYZ ", "mntr", 4).Build();
  const TBytes cmyk = TIccBuilder("CMYK", "Lab ", "prtr", 2).Build();
  const TBytes gray = TIccBuilder("GRAY", "XYZ ", "mntr", 2).Build();
  struct TCase {
    const char* Name;
    TBytes Profile;
    int N;
    int Part;
    bool Replaced;
    int NewN;
  } cases[] = {
      {"v4 RGB, part 2", v4rgb, 3, 2, false, 3}, {"v4 RGB, part 1", v4rgb, 3, 1, true, 3},
      {"CMYK profile with N 3", cmyk, 3, 2, true, 3}, {"gray profile with N 2", gray, 2, 2, true, 1},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    const std::string space = "[/ICCBased 5 0 R]";
    auto doc = Load(OnePage("", "", {StreamObj(" /N " + std::to_string(c.N) + " /Alternate /DeviceRGB", ToString(c.Profile)),
                                     "<</A " + space + " /B " + space + ">>"}));
    const auto notes = Convert(doc.get(), c.Part);
    TpdfStream* s = doc->ResolveStream(doc->GetObject(5));
    EXPECT_EQ(HasNote(notes, "Ungültige oder unpassende ICC-Profile durch eigene ersetzt."), c.Replaced);
    EXPECT_EQ(s->Dict()->IntValue("N", 0), c.NewN);
    if (!c.Replaced) continue;
    EXPECT_EQ(doc->StreamData(s), c.NewN == 1 ? IccGrayProfile() : IccSrgbProfile());
    EXPECT_FALSE(s->Dict()->Has("Alternate"));
  }
}

TEST(PdfAConvert, GraphicsStatesLoseTransparencyAndTransfers) {
  const std::string states =
      "<</ExtGState <</A <</BM /Multiply /TR /Identity /TR2 <</FunctionType 2 /Domain [0 1] /N 1>> /HT <</HalftoneType 6>>"
      " /RI /Bogus>> /B <</BM /Foo /HT <</HalftoneType 1 /HalftoneName (x)>>>> /C <</CA 0.5>> /D <</CA 1 /ca 0.5>>"
      " /E <</CA 0.9999995 /SMask <</S /Luminosity /G 5 0 R>>>>>>>>";
  for (int part : {1, 2}) {
    SCOPED_TRACE(part);
    auto doc = Load(OnePage("", "", {StreamObj(" /Type /XObject /Subtype /Form /BBox [0 0 1 1] /Group <</S /Transparency>>", "")}, states));
    const auto notes = Convert(doc.get(), part);
    TpdfDict* gs = doc->DictDict(doc->GetPage(0)->Resources(), "ExtGState");
    TpdfDict* a = doc->DictDict(gs, "A");
    EXPECT_EQ(a->NameValue("BM", ""), part == 1 ? "Normal" : "Multiply");
    EXPECT_FALSE(a->Has("TR") || a->Has("HT"));
    EXPECT_EQ(a->NameValue("TR2", ""), "Default");
    EXPECT_EQ(a->NameValue("RI", ""), "RelativeColorimetric");
    TpdfDict* b = doc->DictDict(gs, "B");
    EXPECT_EQ(b->NameValue("BM", ""), "Normal");
    EXPECT_FALSE(doc->DictDict(b, "HT")->Has("HalftoneName"));
    EXPECT_EQ(doc->DictDict(gs, "C")->Has("CA"), part != 1);
    EXPECT_EQ(doc->DictDict(gs, "D")->Has("ca"), part != 1);
    TpdfDict* e = doc->DictDict(gs, "E");
    EXPECT_TRUE(e->Has("CA"));
    EXPECT_EQ(e->NameValue("SMask", ""), part == 1 ? "None" : "");
    EXPECT_EQ(HasNote(notes, "Transparenz (Füllmethoden, Deckkraft, weiche Masken) entfernt (PDF/A-1)."), part == 1);
    EXPECT_EQ(HasNote(notes, "Unbekannte Füllmethoden durch Normal ersetzt."), part == 2);
  }
}

TEST(PdfAConvert, PageBoxesAreClampedAndProgressIsReported) {
  const std::vector<std::string> objs = {
      "<</Type /Catalog /Pages 2 0 R>>",
      "<</Type /Pages /Kids [3 0 R 4 0 R 5 0 R] /Count 3 /MediaBox [0 0 20000 100]>>",
      "<</Type /Page /Parent 2 0 R /MediaBox [10 20 12 22] /TrimBox [0 0 1 1 1]>>",
      "<</Type /Page /Parent 2 0 R /CropBox [0 0 100 100]>>",
      "<</Type /Page /Parent 2 0 R /AA <<>> /PresSteps <<>> /Group <</S /Transparency>>>>"};
  auto doc = Load(MakePdf(objs));
  ASSERT_EQ(doc->PageCount(), 3);  // the page list reports its own progress while it loads
  std::vector<std::pair<int32_t, int32_t>> calls;
  PdfProgressHook = [&calls](int32_t d, int32_t t) { calls.emplace_back(d, t); };
  const auto notes = Convert(doc.get(), 1);
  PdfProgressHook = nullptr;
  EXPECT_EQ(calls, (std::vector<std::pair<int32_t, int32_t>>{{0, 3}, {1, 3}, {2, 3}}));
  EXPECT_EQ(doc->GetPage(0)->Dict()->Get("MediaBox")->ToPdfString(), "[10 20 13 23]");
  EXPECT_EQ(doc->GetPage(0)->Dict()->Get("TrimBox")->ToPdfString(), "[0 0 3 3]");
  EXPECT_EQ(doc->GetPage(1)->Dict()->Get("MediaBox")->ToPdfString(), "[0 0 14400 100]");
  EXPECT_EQ(doc->GetPage(2)->Dict()->Get("MediaBox")->ToPdfString(), "[0 0 14400 100]");
  TpdfDict* third = doc->GetPage(2)->Dict();
  EXPECT_FALSE(third->Has("AA") || third->Has("PresSteps") || third->Has("Group"));
  EXPECT_EQ(std::count(notes.begin(), notes.end(), "Seitengrößen auf 3 bis 14400 Einheiten begrenzt."), 1);
  EXPECT_TRUE(HasNote(notes, "Transparenzgruppen entfernt (PDF/A-1)."));
  EXPECT_TRUE(HasNote(notes, "Zusatzaktionen (/AA) entfernt."));
}

TEST(PdfAConvert, StringsAndNumbersAreKeptWithinThePartsLimits) {
  const std::string longString = "(" + std::string(40000, 'x') + ")";
  const std::string values = "<</I [3000000000 -3000000000 -2147483648] /R 40000.5 /S " + longString + ">>";
  struct TCase {
    int Part;
    std::string Ints;
    std::string Real;
    size_t StringLength;
  } cases[] = {{1, "[2147483647 -2147483647 -2147483648]", "32767", 40000},
               {2, "[2147483647 -2147483647 -2147483648]", "40000.5", 32767},
               {3, "[2147483647 -2147483647 -2147483648]", "40000.5", 32767},
               {4, "[3000000000 -3000000000 -2147483648]", "40000.5", 40000}};
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Part);
    auto doc = Load(OnePage(" /Values 5 0 R", "", {values}));
    const auto notes = Convert(doc.get(), c.Part, c.Part == 4 ? u'\0' : u'B');
    TpdfDict* v = doc->ResolveDict(doc->GetObject(5));
    EXPECT_EQ(v->Get("I")->ToPdfString(), c.Ints);
    EXPECT_EQ(v->Get("R")->ToPdfString(), c.Real);
    EXPECT_EQ(PdfCast<TpdfString>(v->Get("S"))->Bytes().size(), c.StringLength);
    EXPECT_EQ(HasNote(notes, "Überlange Zeichenketten gekürzt."), c.StringLength == 32767);
  }
}

TEST(PdfAConvert, JpegTwoThousandRecodingCallsItLosslessOnlyForEightBitSamples) {
  ZEF_REQUIRE_TOOLS("opj_compress");
  TTempDir dir;
  struct TCase {
    int MaxVal;
    std::string Note;
  } cases[] = {{255, "JPEG-2000-Bilder verlustfrei in Flate umgewandelt."},
               {65535, "JPEG-2000-Bilder in Flate umgewandelt; Farbtiefe dabei auf 8 Bit verringert."}};
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.MaxVal);
    std::string pgm = "P5\n4 4\n" + std::to_string(c.MaxVal) + "\n";
    for (int i = 0; i < 16; ++i) {
      if (c.MaxVal > 255) pgm += static_cast<char>(i * 16);
      pgm += static_cast<char>(i * 15);
    }
    WriteText(dir.File("g.pgm"), pgm);
    const TRunResult r = RunProgram({"opj_compress", "-i", dir.File("g.pgm"), "-o", dir.File("g.jp2"), "-n", "2"});
    ASSERT_EQ(r.ExitCode, 0) << r.Output;
    auto doc = Load(OnePage("", "", {StreamObj(" /Subtype /Image /Width 4 /Height 4 /BitsPerComponent 8 /Filter /JPXDecode",
                                               ReadText(dir.File("g.jp2")))}));
    const auto notes = Convert(doc.get(), 1);
    EXPECT_EQ(notes, std::vector<std::string>{c.Note});
    TpdfStream* s = doc->ResolveStream(doc->GetObject(5));
    EXPECT_EQ(s->Dict()->NameValue("ColorSpace", ""), "DeviceGray");
    EXPECT_EQ(s->Dict()->IntValue("BitsPerComponent", 0), 8);
    EXPECT_EQ(doc->StreamData(s).size(), 16u);
  }
}

TEST(PdfAConvert, SoftMaskOfAnImageBeyondThePixelBudgetIsRemovedUnblended) {
  auto doc = Load(OnePage("", "", {StreamObj(" /Subtype /Image /Width 10000 /Height 10000 /ColorSpace /DeviceRGB"
                                             " /BitsPerComponent 8 /SMask 6 0 R", "x"),
                                   StreamObj(" /Subtype /Image /Width 1 /Height 1 /ColorSpace /DeviceGray /BitsPerComponent 8", "y")}));
  const auto notes = Convert(doc.get(), 1);
  EXPECT_TRUE(HasNote(notes, "Weiche Maske eines zu großen Bildes nicht verrechnet."));
  EXPECT_TRUE(HasNote(notes, "Weiche Masken von Bildern entfernt (PDF/A-1 erlaubt keine Transparenz)."));
  EXPECT_FALSE(doc->ResolveStream(doc->GetObject(5))->Dict()->Has("SMask"));
}

// ---------------------------------------------------------------------------------------
// Fonts, default colour spaces and metadata

TEST(PdfAConvertFonts, HashTagCmapAndToUnicodeText) {
  using namespace zef::pdf::pdfa;
  const std::string four = "Four score and seven years ago";
  const TBytes fourBytes(four.begin(), four.end());
  EXPECT_EQ(HashLittle({}, 0), 0xdeadbeefu);
  EXPECT_EQ(HashLittle(fourBytes, 0), 0x17770551u);
  EXPECT_EQ(HashLittle(fourBytes, 1), 0xcd628161u);
  const std::string tag = SubsetTag("Helvetica/usr/x.ttf95");
  ASSERT_EQ(tag.size(), 6u);
  EXPECT_TRUE(std::all_of(tag.begin(), tag.end(), [](char c) { return c >= 'A' && c <= 'Z'; }));
  EXPECT_EQ(tag, SubsetTag("Helvetica/usr/x.ttf95"));
  EXPECT_NE(tag, SubsetTag("Helvetica/usr/x.ttf96"));

  std::array<uint16_t, 256> glyphs{};
  for (int c = 32; c <= 126; ++c) glyphs[static_cast<size_t>(c)] = static_cast<uint16_t>(c - 29);
  const TBytes cmap = BuildSymbolCmap(glyphs);
  const size_t seg = 96;
  ASSERT_EQ(cmap.size(), 12 + 16 + 8 * seg);
  EXPECT_EQ(Be16(cmap, 2), 1);   // one subtable
  EXPECT_EQ(Be16(cmap, 4), 3);   // platform 3
  EXPECT_EQ(Be16(cmap, 6), 0);   // encoding 0
  EXPECT_EQ(Be16(cmap, 12), 4);  // format 4
  EXPECT_EQ(Be16(cmap, 18), 2 * seg);
  EXPECT_EQ(Be16(cmap, 20), 128);  // searchRange: 2 x 64
  EXPECT_EQ(Be16(cmap, 22), 6);
  EXPECT_EQ(Be16(cmap, 26), 0xF020);  // first endCode
  // F000 + 65 through idDelta reaches glyph 36.
  const size_t delta = 12 + 14 + 2 * seg + 2 + 2 * seg;
  EXPECT_EQ((0xF041 + Be16(cmap, delta + 2 * 33)) & 0xFFFF, 36);

  std::map<uint32_t, std::u16string> map;
  for (uint32_t c = 0; c < 150; ++c) map[c] = std::u16string(1, static_cast<char16_t>(0x41 + c));
  const std::string text = ToUnicodeCMapText(map, 1);
  EXPECT_NE(text.find("100 beginbfchar\n<00> <0041>\n"), std::string::npos);
  EXPECT_NE(text.find("endbfchar\n50 beginbfchar\n<64> <00A5>\n"), std::string::npos);
  EXPECT_NE(text.find("1 begincodespacerange\n<00> <FF>\nendcodespacerange\n"), std::string::npos);
  EXPECT_TRUE(text.ends_with("endbfchar\nendcmap\nCMapName currentdict /CMap defineresource pop\nend\nend\n"));
  EXPECT_NE(ToUnicodeCMapText({{0x1234, u"\U0001F600"}}, 2).find("<1234> <D83DDE00>\n"), std::string::npos);
}

namespace {

// A page showing text in Helvetica (not embedded) with RGB and CMYK colours.
std::string HelveticaPage(const std::string& catalogExtra = "", const std::string& infoExtra = "") {
  std::vector<std::string> objs = {
      "<</Type /Catalog /Pages 2 0 R" + catalogExtra + ">>",
      "<</Type /Pages /Kids [3 0 R] /Count 1>>",
      "<</Type /Page /Parent 2 0 R /MediaBox [0 0 300 200] /Contents 4 0 R /Resources << /Font << /F1 5 0 R >> >> >>",
      StreamObj("", "BT /F1 24 Tf 1 0 0 rg 20 100 Td (Hallo Welt) Tj ET 0 0 0 1 k 10 10 50 50 re f"),
      "<</Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding>>",
      "<</Title (Probe)" + infoExtra + ">>"};
  return MakePdf(objs, "/Info 6 0 R");
}

}  // namespace

TEST(PdfAConvertFonts, MissingHelveticaIsReplacedByAnEmbeddedTrueTypeSubset) {
  ZEF_REQUIRE_TOOLS("qpdf", "pdffonts", "pdftotext");
  ZEF_REQUIRE_FILES("/usr/share/fonts/truetype/liberation2/LiberationSans-Regular.ttf");
  TTempDir dir;
  WriteText(dir.File("in.pdf"), HelveticaPage());
  auto doc = TpdfDocument::LoadFromFile(dir.File("in.pdf"));
  const auto notes = Convert(doc.get(), 2, u'B');
  EXPECT_TRUE(HasNote(notes, "Nicht eingebettete Schrift \"Helvetica\" durch \"Liberation Sans\" ersetzt und eingebettet."))
      << Joined(notes);
  EXPECT_TRUE(HasNote(notes, "Geräte-CMYK-Farben über ein eigenes CMYK-Profil (DefaultCMYK) eingebunden."));
  EXPECT_FALSE(HasNote(notes, "Geräte-RGB-Farben über das sRGB-Profil (DefaultRGB) eingebunden."));
  TpdfDict* font = doc->ResolveDict(doc->GetObject(5));
  EXPECT_FALSE(font->Has("Encoding"));
  EXPECT_EQ(font->NameValue("Subtype", ""), "TrueType");
  const std::string base = font->NameValue("BaseFont", "");
  EXPECT_TRUE(base.size() > 7 && base[6] == '+' && base.substr(7) == "LiberationSans") << base;
  EXPECT_EQ(doc->ResolveDict(font->Get("FontDescriptor"))->IntValue("Flags", 0), 4);
  doc->SaveToFile(dir.File("out.pdf"));

  auto written = TpdfDocument::LoadFromFile(dir.File("out.pdf"));
  const auto issues = PdfValidateA(written.get(), TpdfAFlavour::Make(2, u'B'));
  EXPECT_TRUE(issues.empty()) << PdfAIssuesText(issues);
  EXPECT_EQ(RunProgram({"qpdf", "--check", dir.File("out.pdf")}).ExitCode, 0);
  const std::string fonts = RunProgram({"pdffonts", dir.File("out.pdf")}).Output;
  EXPECT_NE(fonts.find("yes yes yes"), std::string::npos) << fonts;
  EXPECT_NE(RunProgram({"pdftotext", dir.File("out.pdf"), "-"}).Output.find("Hallo Welt"), std::string::npos);

  // The same document on the same machine gets the same tag.
  auto again = Load(HelveticaPage());
  Convert(again.get(), 2, u'B');
  EXPECT_EQ(again->ResolveDict(again->GetObject(5))->NameValue("BaseFont", ""), base);
}

TEST(PdfAConvertFonts, UnshownOrDisabledFontsStayAsTheyAre) {
  // Not shown: neither replaced nor reported.
  auto doc = Load(OnePage("", "", {"<</Subtype /Type1 /BaseFont /Helvetica>>"}, "<< /Font << /F1 5 0 R >> >>"));
  auto notes = Convert(doc.get(), 2);
  EXPECT_EQ(doc->ResolveDict(doc->GetObject(5))->NameValue("BaseFont", ""), "Helvetica");
  EXPECT_EQ(doc->ResolveDict(doc->GetObject(5))->NameValue("Type", ""), "Font");
  EXPECT_EQ(Joined(notes).find("Schrift"), std::string::npos) << Joined(notes);
  // Shown with embedding off: only the note.
  TpdfAConvertOptions o = TpdfAConvertOptions::Create(TpdfAFlavour::Make(2, u'B'));
  o.EmbedFonts = false;
  auto shown = Load(HelveticaPage());
  notes = PdfConvertAWith(shown.get(), o);
  EXPECT_TRUE(HasNote(notes, "Schrift \"Helvetica\" ist nicht eingebettet und konnte nicht ersetzt werden."))
      << Joined(notes);
  EXPECT_FALSE(shown->ResolveDict(shown->GetObject(5))->Has("FontDescriptor"));
}

namespace {

// One glyph per 40-unit cell on a 300 × 100 page: the six check-box styles of ZapfDingbats
// (check, circle, square, diamond, cross, star) on the upper row, Symbol's alpha, beta,
// gamma, pi, sum and the top of a large parenthesis on the lower; neither font embedded.
constexpr char kDingbatCodes[] = "4lnu8H";
const char* const kSymbolHex[] = {"61", "62", "67", "70", "E5", "E6"};

std::string SymbolFontsPage() {
  std::string content;
  for (int i = 0; i < 6; ++i) {
    const std::string x = std::to_string(20 + 40 * i);
    content += "BT /F1 24 Tf " + x + " 60 Td (" + kDingbatCodes[i] + ") Tj ET ";
    content += "BT /F2 24 Tf " + x + " 20 Td <" + kSymbolHex[i] + "> Tj ET ";
  }
  return MakePdf({"<</Type /Catalog /Pages 2 0 R>>", "<</Type /Pages /Kids [3 0 R] /Count 1>>",
                  "<</Type /Page /Parent 2 0 R /MediaBox [0 0 300 100] /Contents 4 0 R "
                  "/Resources << /Font << /F1 5 0 R /F2 6 0 R >> >> >>",
                  StreamObj("", content), "<</Type /Font /Subtype /Type1 /BaseFont /ZapfDingbats>>",
                  "<</Type /Font /Subtype /Type1 /BaseFont /Symbol>>"});
}

// Dark pixels of each glyph cell of SymbolFontsPage, rendered by pdftoppm at 72 dpi.
std::vector<int> GlyphInk(TTempDir& dir, const std::string& name) {
  const TRunResult r = RunProgram({"pdftoppm", "-r", "72", "-gray", "-singlefile", dir.File(name + ".pdf"), dir.File(name)});
  EXPECT_EQ(r.ExitCode, 0) << r.Output;
  const std::string pgm = ReadText(dir.File(name + ".pgm"));
  std::vector<int> ink(12, 0);
  if (pgm.size() < 300 * 100) return ink;
  const std::string px = pgm.substr(pgm.size() - 300 * 100);
  for (int row = 0; row < 2; ++row)
    for (int i = 0; i < 6; ++i)
      for (int y = 100 - (row ? 20 : 60) - 26; y < 100 - (row ? 20 : 60) + 8; ++y)
        for (int x = 18 + 40 * i; x < 18 + 40 * i + 38; ++x)
          if (static_cast<uint8_t>(px[static_cast<size_t>(y) * 300 + x]) < 128) ++ink[static_cast<size_t>(row * 6 + i)];
  return ink;
}

}  // namespace

// Symbol and ZapfDingbats are drawn with the URW faces, here and by poppler: the copy embeds
// their CFF programs whole, so it shows the same glyphs and becomes PDF/A.
TEST(PdfAConvertFonts, SymbolAndZapfDingbatsEmbedTheFacesTheyAreDrawnWith) {
  ZEF_REQUIRE_TOOLS("qpdf", "pdffonts", "pdftoppm");
  ZEF_REQUIRE_FILES("/usr/share/fonts/opentype/urw-base35/D050000L.otf",
                    "/usr/share/fonts/opentype/urw-base35/StandardSymbolsPS.otf");
  TTempDir dir;
  WriteText(dir.File("in.pdf"), SymbolFontsPage());
  auto doc = TpdfDocument::LoadFromFile(dir.File("in.pdf"));
  const auto notes = Convert(doc.get(), 2, u'U');
  for (const auto& [font, face] : {std::pair{"ZapfDingbats", "D050000L"}, std::pair{"Symbol", "Standard Symbols PS"}}) {
    EXPECT_TRUE(HasNote(notes, std::string("Nicht eingebettete Schrift \"") + font + "\" durch \"" + face +
                                   "\" ersetzt und eingebettet."))
        << Joined(notes);
    EXPECT_FALSE(HasNote(notes, std::string("Ersatzschrift für \"") + font + "\" enthält nicht alle verwendeten Zeichen."));
  }
  EXPECT_EQ(Joined(notes).find(".notdef"), std::string::npos) << Joined(notes);
  doc->SaveToFile(dir.File("out.pdf"));

  auto written = TpdfDocument::LoadFromFile(dir.File("out.pdf"));
  const auto issues = PdfValidateA(written.get(), TpdfAFlavour::Make(2, u'U'));
  EXPECT_TRUE(issues.empty()) << PdfAIssuesText(issues);
  EXPECT_EQ(RunProgram({"qpdf", "--check", dir.File("out.pdf")}).ExitCode, 0);
  const std::string fonts = RunProgram({"pdffonts", dir.File("out.pdf")}).Output;
  int embedded = 0, lines = 0;
  std::istringstream rows(fonts);
  for (std::string line; std::getline(rows, line); ++lines)
    if ((line.rfind("D050000L ", 0) == 0 || line.rfind("StandardSymbolsPS ", 0) == 0) &&
        line.find("Type 1C") != std::string::npos && line.find(" yes no  yes ") != std::string::npos)
      ++embedded;
  EXPECT_EQ(lines, 4) << fonts;  // the heading, its rule and the two fonts
  EXPECT_EQ(embedded, 2) << fonts;

  // Every glyph is drawn as poppler draws the original with the same faces; a missing glyph
  // would show nothing or the empty .notdef frame.
  const std::vector<int> before = GlyphInk(dir, "in"), after = GlyphInk(dir, "out");
  for (size_t i = 0; i < before.size(); ++i) {
    EXPECT_GT(before[i], 20) << i;
    EXPECT_NEAR(after[i], before[i], before[i] / 10 + 2) << i;
  }
}

TEST(PdfAConvertMetadata, DefaultColourSpacesFollowTheOutputIntent) {
  // Output intent sRGB (added), RGB and CMYK content: DefaultCMYK only, in every resource
  // dictionary; one that already has its own keeps it.
  auto doc = Load(HelveticaPage());
  Convert(doc.get(), 3);
  TpdfDict* res = doc->GetPage(0)->ResourcesForWrite();
  TpdfDict* cs = doc->DictDict(res, "ColorSpace");
  ASSERT_TRUE(cs);
  EXPECT_TRUE(cs->Has("DefaultCMYK"));
  EXPECT_FALSE(cs->Has("DefaultRGB"));
  EXPECT_FALSE(cs->Has("DefaultGray"));
  TpdfArray* a = doc->ResolveArray(cs->Get("DefaultCMYK"));
  ASSERT_TRUE(a && a->Count() == 2);
  EXPECT_EQ(doc->ResolveStream(a->Items(1))->Dict()->IntValue("N", 0), 4);
}

// Device CMYK painted with overprint mode 1 becomes ICC-based through DefaultCMYK, where mode 1
// is not allowed: the copy overprints in mode 0 and passes its own check.
TEST(PdfAConvertMetadata, OverprintModeFollowsCmykBecomingIccBased) {
  auto doc = Load(OnePage("", "", {}, "<</ExtGState <</O <</Type /ExtGState /OP true /op true /OPM 1>>>>>>"));
  doc->GetPage(0)->SetContentData(ToBytes("/O gs 0 0 0 1 k 10 10 50 50 re f 1 0 0 0 K 5 w 0 0 m 100 100 l S"), false);
  const auto notes = Convert(doc.get(), 2);
  EXPECT_TRUE(HasNote(notes, "Überdruckmodus 1 auf 0 gesetzt, da Geräte-CMYK jetzt ICC-basiert ist.")) << Joined(notes);
  auto back = TpdfDocument::LoadFromBytes(doc->SaveToBytes(TpdfSaveOptions{}));
  const auto issues = PdfValidateA(back.get(), TpdfAFlavour::Make(2, u'B'));
  EXPECT_TRUE(issues.empty()) << PdfAIssuesText(issues);
  TpdfDict* gs = back->DictDict(back->DictDict(back->GetPage(0)->Resources(), "ExtGState"), "O");
  ASSERT_TRUE(gs);
  EXPECT_EQ(gs->IntValue("OPM", -1), 0);
  EXPECT_TRUE(gs->BoolValue("OP", false));
}

TEST(PdfAConvertMetadata, CustomXmpBlocksSurviveOnlyWhenDeclaredAndSound) {
  using zef::pdf::pdfa::KeepCustomXmp;
  const std::string ext =
      "<rdf:Description rdf:about='' xmlns:pdfaExtension=\"http://www.aiim.org/pdfa/ns/extension/\" "
      "xmlns:pdfaSchema=\"http://www.aiim.org/pdfa/ns/schema#\"><pdfaExtension:schemas><rdf:Bag><rdf:li "
      "rdf:parseType='Resource'><pdfaSchema:namespaceURI>http://example.com/my/</pdfaSchema:namespaceURI>"
      "<pdfaSchema:prefix>my</pdfaSchema:prefix></rdf:li></rdf:Bag></pdfaExtension:schemas></rdf:Description>";
  const std::string mine = "<rdf:Description rdf:about='' xmlns:my=\"http://example.com/my/\"><my:Case>7</my:Case></rdf:Description>";
  const std::string selfClosing = "<rdf:Description rdf:about='' xmlns:my=\"http://example.com/my/\" my:Case='8'/>";
  const std::string other = "<rdf:Description rdf:about='' xmlns:o=\"http://example.com/other/\"><o:X>1</o:X></rdf:Description>";
  const std::string mixed = "<rdf:Description rdf:about='' xmlns:dc=\"http://purl.org/dc/elements/1.1/\" "
                            "xmlns:my=\"http://example.com/my/\"><my:Case>9</my:Case></rdf:Description>";
  const std::string undeclaredPrefix =
      "<rdf:Description rdf:about='' xmlns:my=\"http://example.com/my/\"><my:Case><q:Y>1</q:Y></my:Case></rdf:Description>";
  // The PDF/UA namespace needs no extension schema, but a kept claim would be a false one.
  const std::string sneaky =
      "<rdf:Description rdf:about='' xmlns:pdfuaid=\"http://www.aiim.org/pdfua/ns/id/\"><pdfuaid:part>1</pdfuaid:part>"
      "</rdf:Description>";
  const std::string ident = "<rdf:Description rdf:about='' xmlns:pdfaid=\"http://www.aiim.org/pdfa/ns/id/\"><pdfaid:part>1</pdfaid:part></rdf:Description>";
  auto packet = [&](const std::string& body) { return "<x:xmpmeta><rdf:RDF>" + ext + body + "</rdf:RDF></x:xmpmeta>"; };
  struct TCase {
    std::string Body, Extra;
    bool Kept, Dropped;
  };
  const TCase cases[] = {
      {mine, "", true, false},           {selfClosing, "", true, false}, {other, "", false, false},
      {mixed, "", false, false},         {ident, "", false, false},      {mine, "<x xmlns:m='http://example.com/my/'/>", false, false},
      {undeclaredPrefix, "", false, true}, {sneaky, "", false, true},
  };
  for (const auto& c : cases) {
    bool dropped = false;
    const std::string kept = KeepCustomXmp(packet(c.Body), c.Extra, &dropped);
    EXPECT_EQ(kept.find(c.Body) != std::string::npos, c.Kept) << c.Body;
    EXPECT_EQ(dropped, c.Dropped) << c.Body;
    EXPECT_TRUE(kept.starts_with("  <rdf:Description")) << kept;  // the extension schema block
  }
  EXPECT_EQ(KeepCustomXmp("", ""), "");
  // No recognisable end: the blocks before stay.
  EXPECT_EQ(KeepCustomXmp(packet(mine) + "<rdf:Description xmlns:my=\"http://example.com/my/\"><my:A>", ""),
            "  " + ext + "\n  " + mine);
}

TEST(PdfAConvertMetadata, PacketIdentifiesTheVariantAndSurvivesXmllint) {
  ZEF_REQUIRE_TOOLS("xmllint", "pdfinfo");
  TTempDir dir;
  const std::string old =
      "<?xpacket begin='' id='W5M0MpCehiHzreSzNTczkc9d'?><x:xmpmeta xmlns:x='adobe:ns:meta/'><rdf:RDF "
      "xmlns:rdf='http://www.w3.org/1999/02/22-rdf-syntax-ns#'><rdf:Description rdf:about='' "
      "xmlns:pdfaid='http://www.aiim.org/pdfa/ns/id/'><pdfaid:part>1</pdfaid:part></rdf:Description>"
      "<rdf:Description rdf:about='' xmlns:xmpRights=\"http://ns.adobe.com/xap/1.0/rights/\">"
      "<xmpRights:Marked>True</xmpRights:Marked></rdf:Description></rdf:RDF></x:xmpmeta><?xpacket end='w'?>";
  auto doc = Load(OnePage(" /Metadata 5 0 R", "", {StreamObj(" /Type /Metadata /Subtype /XML", old)}));
  TpdfAConvertOptions o = TpdfAConvertOptions::Create(TpdfAFlavour::Make(2, u'U'));
  o.Producer = "Probe-Producer";
  PdfConvertAWith(doc.get(), o);
  const std::string xmp = TpdfMetadata::XmpOf(doc.get());
  EXPECT_NE(xmp.find("<pdfaid:part>2</pdfaid:part>"), std::string::npos) << xmp;
  EXPECT_NE(xmp.find("<pdfaid:conformance>U</pdfaid:conformance>"), std::string::npos) << xmp;
  EXPECT_EQ(xmp.find("<pdfaid:part>1"), std::string::npos) << xmp;
  EXPECT_NE(xmp.find("<xmpRights:Marked>True</xmpRights:Marked>"), std::string::npos) << xmp;
  EXPECT_NE(xmp.find("Probe-Producer"), std::string::npos);
  WriteText(dir.File("x.xmp"), xmp);
  EXPECT_EQ(RunProgram({"xmllint", "--noout", dir.File("x.xmp")}).ExitCode, 0);
  doc->SaveToFile(dir.File("out.pdf"));
  EXPECT_NE(RunProgram({"pdfinfo", "-meta", dir.File("out.pdf")}).Output.find("pdfaid:part"), std::string::npos);
  auto written = TpdfDocument::LoadFromFile(dir.File("out.pdf"));
  const auto issues = PdfValidateA(written.get(), TpdfAFlavour::Make(2, u'U'));
  EXPECT_TRUE(issues.empty()) << PdfAIssuesText(issues);
}

TEST(PdfAConvertMetadata, PartFourKeepsInfoOnlyForPieceInfo) {
  auto plain = Load(HelveticaPage("", " /Producer (Alt)"));
  Convert(plain.get(), 4);
  EXPECT_FALSE(plain->Trailer()->Has("Info"));
  const std::string xmp = TpdfMetadata::XmpOf(plain.get());
  EXPECT_NE(xmp.find("<pdfaid:rev>2020</pdfaid:rev>"), std::string::npos) << xmp;
  EXPECT_EQ(xmp.find("pdfaid:conformance"), std::string::npos);
  EXPECT_NE(xmp.find("Alt"), std::string::npos);  // a producer the document has stays

  auto piece = Load(HelveticaPage(" /PieceInfo << >>"));
  Convert(piece.get(), 4);
  TpdfDict* info = piece->ResolveDict(piece->Trailer()->Get("Info"));
  ASSERT_TRUE(info);
  EXPECT_EQ(info->Count(), 1);
  EXPECT_TRUE(info->Has("ModDate"));
}

namespace {

struct TRewriteCase {
  std::string Name;
  int32_t Part;
  std::string In;
  std::string Out;  // empty: the stream stays byte for byte
  std::vector<std::string> Notes;
};

std::string Repeat(const std::string& s, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += s;
  return out;
}

std::unique_ptr<TpdfDocument> ResourceDoc(const std::string& resources) {
  return TpdfDocument::LoadFromBytes(
      ToBytes(MakePdf({"<</Type /Catalog /Pages 2 0 R>>", "<</Type /Pages /Kids [3 0 R] /Count 1>>",
                       "<</Type /Page /Parent 2 0 R /MediaBox [0 0 100 100] /Resources " + resources + ">>"})),
      "");
}

}  // namespace

TEST(PdfAConvertContent, OperationsAreRepairedAndRewrittenOnePerLine) {
  const std::string deepQ = Repeat("q ", 30) + "0 0 1 1 re f " + Repeat("Q ", 30);
  const std::string deepOut = Repeat("q\n", 28) + "0 0 1 1 re\nf\n" + Repeat("Q\n", 28);
  const std::string clean = "1  0 0 1 0 0 cm % a comment\n/X Do q Q";
  const std::string lzw = "BI /W 1 /H 1 /BPC 8 /CS /G /F /LZW ID \x80\x0b\x60\x20 EI";
  const TRewriteCase cases[] = {
      {"thirty nested q under part 2", 2, deepQ, deepOut, {"Zu tief verschachtelte q/Q-Paare zusammengefasst."}},
      {"thirty nested q under part 4", 4, deepQ, "", {}},
      {"known operators within the limits", 2, clean, "", {}},
      {"unknown operator", 2, "1 0 0 1 5 5 cm /X Do foo", "1 0 0 1 5 5 cm\n/X Do\n",
       {"Unbekannte Operatoren in Inhaltsströmen entfernt."}},
      {"integers beyond 32 bits", 2, "3000000000 -3000000000 -2147483648 40000.5 0 0 cm",
       "2147483647 -2147483647 -2147483648 40000.5 0 0 cm\n", {}},
      {"reals beyond 32767 in part 1", 1, "3000000000 -3000000000 -2147483648 40000.5 0 0 cm",
       "2147483647 -2147483647 -2147483648 32767 0 0 cm\n", {}},
      {"unknown rendering intent", 2, "/Foo ri", "/RelativeColorimetric ri\n", {}},
      {"unbalanced Q", 2, "Q 0 0 1 1 re f", "", {}},
      {"empty stream", 2, "", "", {}},
      {"inline image with LZW", 2, lzw, "BI /W 1 /H 1 /BPC 8 /CS /G ID -\nEI\n",
       {"Unzulässige Filter (z. B. LZW) durch Flate ersetzt."}},
      {"inline image with LZW and DCT", 2, "BI /W 1 /H 1 /F [/LZW /DCT] ID \x80\x10\x48\x44\x38\x08 EI",
       "BI /W 1 /H 1 /F /DCTDecode ID ABC\nEI\n", {"Unzulässige Filter (z. B. LZW) durch Flate ersetzt."}},
      {"inline image with Fl", 2, "BI /W 1 /H 1 /F /Fl ID x EI", "", {}},
      {"inline image interpolated", 2, "BI /W 1 /H 1 /I true ID x EI", "BI /W 1 /H 1 ID x\nEI\n", {}},
      {"inline image not interpolated", 2, "BI /W 1 /H 1 /I false ID x EI", "", {}},
      // A hexadecimal string with an odd number of digits is written anew from its bytes: the
      // last digit counts as followed by 0.
      {"odd hexadecimal digits", 2, "/P <</A <4a4>>> BDC <414> Tj EMC", "/P <</A <4A40>>> BDC\n<4140> Tj\nEMC\n", {}},
      {"sound hexadecimal strings", 2, "/P <</A <4a 4B>>> BDC EMC", "", {}},
  };
  for (const TRewriteCase& c : cases) {
    auto doc = ResourceDoc("<<>>");
    TConverter conv(doc.get(), TpdfAConvertOptions::Create(TpdfAFlavour::Make(c.Part, u'B')));
    bool changed = true;
    const TBytes out = TConverterProbe::Rewrite(conv, ToBytes(c.In), nullptr, changed);
    EXPECT_EQ(changed, !c.Out.empty()) << c.Name;
    EXPECT_EQ(ToString(out), c.Out.empty() ? c.In : c.Out) << c.Name;
    EXPECT_EQ(TConverterProbe::Notes(conv), c.Notes) << c.Name;
  }
}

TEST(PdfAConvertContent, LongStringsAreCutToThePartsLimit) {
  const std::string text(40000, 'a');
  for (auto [part, length] : {std::pair{1, 40000}, std::pair{2, 32767}, std::pair{3, 32767}, std::pair{4, 40000}}) {
    auto doc = ResourceDoc("<<>>");
    TConverter conv(doc.get(), TpdfAConvertOptions::Create(TpdfAFlavour::Make(part, u'B')));
    bool changed = false;
    const std::string out = ToString(TConverterProbe::Rewrite(conv, ToBytes("(" + text + ") Tj"), nullptr, changed));
    EXPECT_EQ(changed, length != 40000) << part;
    EXPECT_EQ(std::count(out.begin(), out.end(), 'a'), length) << part;
  }
}

// A dropped pair must not let what it set leak out: the matrix, colour, line width and font
// come back by hand; a clip or graphics state inside is undone by reopening the deepest kept level.
TEST(PdfAConvertContent, DroppedPairsPutTheirStateBack) {
  const std::string inner = "2 0 0 2 0 0 cm 1 0 0 rg 5 w /F2 9 Tf";
  const std::string in = "/F1 12 Tf 0.5 g " + Repeat("q ", 29) + inner + Repeat(" Q", 29) + " 0 0 10 10 re f (A) Tj";
  auto doc = ResourceDoc("<</Font <</F1 <</Type /Font /Subtype /Type1 /BaseFont /Helvetica>> "
                         "/F2 <</Type /Font /Subtype /Type1 /BaseFont /Courier>>>>>>");
  TpdfDict* res = doc->GetPage(0)->Resources();
  TConverter conv(doc.get(), TpdfAConvertOptions::Create(TpdfAFlavour::Make(2, u'B')));
  bool changed = false;
  const std::string out = ToString(TConverterProbe::Rewrite(conv, ToBytes(in), res, changed));
  EXPECT_TRUE(changed);
  EXPECT_NE(out.find("2 0 0 2 0 0 cm\n1 0 0 rg\n5 w\n/F2 9 Tf\n0.5 0 0 0.5 0 0 cm\n/DeviceGray cs\n0.5 g\n1 w\n/F1 12 Tf\nQ\n"),
            std::string::npos)
      << out;

  // A clip or graphics state inside cannot be undone by hand: the deepest kept level is closed
  // and opened again with what it set replayed, so no pair nests deeper than 28.
  for (const std::string& inside : {std::string("0 0 5 5 re W n"), std::string("/G gs")}) {
    auto d2 = ResourceDoc("<<>>");
    TConverter c2(d2.get(), TpdfAConvertOptions::Create(TpdfAFlavour::Make(2, u'B')));
    const std::string src = "0.5 g " + Repeat("q ", 28) + "1 0 0 1 3 3 cm 0 0 9 9 re W n 2 w " + Repeat("q ", 3) +
                            inside + Repeat(" Q", 3) + " 0 0 1 1 re f" + Repeat(" Q", 28) + " foo";
    const std::string flat = ToString(TConverterProbe::Rewrite(c2, ToBytes(src), nullptr, changed));
    EXPECT_TRUE(changed) << inside;
    int depth = 0, most = 0;
    for (size_t i = 0; i < flat.size(); ++i)
      if (flat[i] == 'q' && (i + 1 == flat.size() || flat[i + 1] == '\n')) most = std::max(most, ++depth);
      else if (flat[i] == 'Q' && (i + 1 == flat.size() || flat[i + 1] == '\n')) --depth;
    EXPECT_EQ(most, 28) << flat;
    EXPECT_EQ(depth, 0) << flat;
    // Each of the three dropped pairs ends by reopening the 28th level with its matrix, clip and width.
    const std::string again = "Q\nq\n1 0 0 1 3 3 cm\n0 0 9 9 re\nW\nn\n2 w\n";
    size_t found = 0;
    for (size_t at = flat.find(again); at != std::string::npos; at = flat.find(again, at + 1)) ++found;
    EXPECT_EQ(found, 3u) << flat;
    EXPECT_EQ(flat.find("foo"), std::string::npos) << inside;
    EXPECT_EQ(TConverterProbe::Notes(c2),
              (std::vector<std::string>{"Unbekannte Operatoren in Inhaltsströmen entfernt.",
                                        "Zu tief verschachtelte q/Q-Paare zusammengefasst."}))
        << inside;
  }
}

// The flattened copy of a page whose deep pairs clip draws as the original does (poppler).
TEST(PdfAConvertContent, FlattenedDeepClipsDrawAsBefore) {
  ZEF_REQUIRE_TOOLS("pdftoppm");
  TTempDir dir;
  const std::string content = "0 0 1 rg " + Repeat("q ", 26) + "q 1 0 0 1 10 10 cm 0 0 80 80 re W n q 1 0 0 rg " +
                              Repeat("q ", 4) + "0 0 40 40 re W n 0 0 100 100 re f 0 1 0 rg" + Repeat(" Q", 4) +
                              " 40 0 40 20 re f Q 60 60 30 30 re f Q" + Repeat(" Q", 26) + " 90 0 10 10 re f";
  WriteText(dir.File("in.pdf"), OnePage("", "", {}).replace(OnePage("", "", {}).find("q Q"), 3, content));
  auto doc = TpdfDocument::LoadFromFile(dir.File("in.pdf"));
  const auto notes = Convert(doc.get(), 2);
  EXPECT_TRUE(HasNote(notes, "Zu tief verschachtelte q/Q-Paare zusammengefasst.")) << Joined(notes);
  doc->SaveToFile(dir.File("out.pdf"));
  auto back = TpdfDocument::LoadFromFile(dir.File("out.pdf"));
  for (const TpdfAIssue& i : PdfValidateA(back.get(), TpdfAFlavour::Make(2, u'B')))
    EXPECT_NE(i.Clause, "6.1.13-8") << i.Message;
  std::string pixels[2];
  for (int k = 0; k < 2; ++k) {
    const std::string name = k ? "out" : "in";
    ASSERT_EQ(RunProgram({"pdftoppm", "-r", "72", "-singlefile", dir.File(name + ".pdf"), dir.File(name)}).ExitCode, 0);
    pixels[k] = ReadText(dir.File(name + ".ppm"));
  }
  EXPECT_EQ(pixels[0].size(), pixels[1].size());
  EXPECT_TRUE(pixels[0] == pixels[1]) << "the copy draws differently";
}

TEST(PdfAConvertContent, MissingGlyphsGoAndTheirAdvanceStays) {
  auto doc = ResourceDoc("<</Font <</F1 <</Type /Font /Subtype /Type1 /BaseFont /Helvetica>> "
                         "/F2 <</Type /Font /Subtype /Type1 /BaseFont /Courier>>>>>>");
  TpdfDict* res = doc->GetPage(0)->Resources();
  TpdfDict* f1 = doc->DictDict(doc->DictDict(res, "Font"), "F1");
  struct TCase {
    std::string In, Out;
    uint32_t Missing;
  } cases[] = {
      {"BT /F1 12 Tf [(AxB) 10 (x)] TJ ET", "BT\n/F1 12 Tf\n[(A) -500 (B) 10 -500] TJ\nET\n", 'x'},
      {"BT /F1 12 Tf (xAx) Tj ET", "BT\n/F1 12 Tf\n[-500 (A) -500] TJ\nET\n", 'x'},
      {"BT /F1 12 Tf 1 2 (x) \" ET", "BT\n/F1 12 Tf\n1 Tw 2 Tc\nT*\n[-500] TJ\nET\n", 'x'},
      // The font set inside q ends at its Q.
      {"BT /F1 12 Tf q /F2 9 Tf Q (AB) Tj ET", "", 'B'},
  };

  for (const TCase& c : cases) {
    TConverter conv(doc.get(), TpdfAConvertOptions::Create(TpdfAFlavour::Make(2, u'B')));
    bool changed = false;
    const std::string out = ToString(TConverterProbe::Strip(conv, ToBytes(c.In), res, f1, {c.Missing}, changed));
    if (c.Out.empty()) {
      EXPECT_TRUE(changed) << c.In;
      EXPECT_NE(out.find("[(A) -667] TJ"), std::string::npos) << out;
    } else {
      EXPECT_EQ(out, c.Out) << c.In;
    }
  }
}

// A font without Widths keeps the advance its program gives the removed glyph (B, 667), as the
// display spaced it, not 500.
TEST(PdfAConvertContent, MissingGlyphOfFontWithoutWidthsKeepsItsProgramAdvance) {
  ZEF_REQUIRE_FILES(kWidthlessFontFile);
  std::vector<std::string> objs = {"<</Type /Catalog /Pages 2 0 R>>", "<</Type /Pages /Kids [3 0 R] /Count 1>>",
                                   "<</Type /Page /Parent 2 0 R /MediaBox [0 0 100 100] /Resources "
                                   "<</Font <</F1 4 0 R>>>>>>"};
  const std::vector<std::string> font = WidthlessCffFont(4);
  ASSERT_EQ(font.size(), 3u);
  objs.insert(objs.end(), font.begin(), font.end());
  auto doc = TpdfDocument::LoadFromBytes(ToBytes(MakePdf(objs)), "");
  TpdfDict* res = doc->GetPage(0)->Resources();
  TConverter conv(doc.get(), TpdfAConvertOptions::Create(TpdfAFlavour::Make(2, u'B')));
  bool changed = false;
  const std::string out = ToString(TConverterProbe::Strip(conv, ToBytes("BT /F1 12 Tf (ABC) Tj ET"), res,
                                                          doc->DictDict(doc->DictDict(res, "Font"), "F1"), {'B'},
                                                          changed));
  EXPECT_TRUE(changed);
  EXPECT_NE(out.find("[(A) -667 (C)] TJ"), std::string::npos) << out;
}

TEST(PdfAConvertContent, LongNamesAreCutAndTheirResourcesRenamed) {
  const std::string a = std::string(150, 'a');
  const std::string b = std::string(100, 'a') + std::string(60, 'b');  // same first 100 characters
  std::string wide;
  for (int i = 0; i < 60; ++i) wide += "\xC3\xA4";  // 60 × "ä", 120 bytes, fits
  std::string wider;
  for (int i = 0; i < 50; ++i) wider += "\xE2\x82\xAC";  // 50 × "€", 150 bytes
  auto doc = ResourceDoc("<</XObject <</" + a + " 5 0 R /" + b + " 6 0 R>>>>");
  TpdfDict* res = doc->GetPage(0)->Resources();
  TConverter conv(doc.get(), TpdfAConvertOptions::Create(TpdfAFlavour::Make(2, u'B')));
  bool changed = false;
  const std::string out = ToString(TConverterProbe::Rewrite(
      conv, ToBytes("/" + a + " Do /" + b + " Do /" + a + " Do /" + wider + " MP /" + wide + " MP"), res, changed));
  TpdfDict* xo = doc->DictDict(res, "XObject");
  ASSERT_EQ(xo->Count(), 2);
  const std::string k0 = xo->Keys(0), k1 = xo->Keys(1);
  EXPECT_EQ(k0, std::string(100, 'a'));
  EXPECT_EQ(k1, std::string(100, 'a') + "_2");
  EXPECT_EQ(xo->Values(0)->ToPdfString(), "5 0 R");
  EXPECT_EQ(xo->Values(1)->ToPdfString(), "6 0 R");
  std::string cut;
  for (int i = 0; i < 42; ++i) cut += "\xE2\x82\xAC";  // 126 bytes
  auto back = TpdfDocument::LoadFromBytes(
      ToBytes(MakePdf({"<</Type /Catalog /X [" + out + "]>>", "<</Type /Pages /Kids [] /Count 0>>"})), "");
  TpdfArray* names = back->ResolveArray(back->Catalog()->Get("X"));
  ASSERT_TRUE(names);
  std::vector<std::string> got;
  for (int32_t i = 0; i < names->Count(); ++i)
    if (auto* n = PdfCast<TpdfName>(names->Items(i))) got.push_back(n->Value());
  EXPECT_EQ(got, (std::vector<std::string>{k0, k1, k0, cut, wide}));
}

// Hostile: a million nested q are read in one pass and come out at the depth limit.
TEST(PdfAConvertContent, AMillionNestedQ) {
  auto doc = ResourceDoc("<<>>");
  TConverter conv(doc.get(), TpdfAConvertOptions::Create(TpdfAFlavour::Make(2, u'B')));
  bool changed = false;
  const std::string out =
      ToString(TConverterProbe::Rewrite(conv, ToBytes(Repeat("q ", 1000000) + Repeat("Q ", 1000000)), nullptr, changed));
  EXPECT_TRUE(changed);
  EXPECT_EQ(out, Repeat("q\n", 28) + Repeat("Q\n", 28));
}


// The whole conversion of a page whose content nests q past the limit with a matrix and a
// colour inside: poppler draws it as before.
TEST(PdfAConvertContent, DeepNestingLooksTheSameAfterConversion) {
  ZEF_REQUIRE_TOOLS("pdftoppm");
  const std::string content = Repeat("q ", 30) + "4 0 0 4 0 0 cm 1 0 0 rg 0 0 5 5 re f" + Repeat(" Q", 30) +
                              " 0 0 1 rg 50 50 20 20 re f";
  const std::string pdf = MakePdf({"<</Type /Catalog /Pages 2 0 R>>", "<</Type /Pages /Kids [3 0 R] /Count 1>>",
                                   "<</Type /Page /Parent 2 0 R /MediaBox [0 0 100 100] /Contents 4 0 R>>",
                                   "<</Length " + std::to_string(content.size()) + ">>stream\n" + content +
                                       "\nendstream"});
  TTempDir dir;
  WriteText(dir.File("in.pdf"), pdf);
  auto doc = TpdfDocument::LoadFromBytes(ToBytes(pdf), "");
  PdfConvertA(doc.get(), TpdfAFlavour::Make(2, u'B'));
  WriteAllBytes(dir.File("out.pdf"), doc->SaveToBytes(TpdfSaveOptions{}));
  auto render = [&](const std::string& name) {
    TRunResult r = RunProgram({"pdftoppm", "-r", "72", "-singlefile", dir.File(name + ".pdf"), dir.File(name)});
    EXPECT_EQ(r.ExitCode, 0) << r.Output;
    return ReadText(dir.File(name + ".ppm"));
  };
  const std::string a = render("in"), b = render("out");
  ASSERT_EQ(a.size(), b.size());
  EXPECT_TRUE(a == b);
  const std::string converted = ToString(doc->GetPage(0)->ContentData());
  EXPECT_EQ(std::count(converted.begin(), converted.end(), 'q'), 28) << converted;
}

namespace {

// One page whose Annots hold the given annotation dictionaries (objects 5 on), converted.
struct TAnnotRun {
  std::unique_ptr<TpdfDocument> Doc;
  std::vector<std::string> Notes;
  std::vector<TpdfDict*> Annots;  // what is left on the page, in order
};

TAnnotRun ConvertAnnots(const std::vector<std::string>& annots, int part, char16_t level = u'B',
                        const std::string& catalogExtra = "", const std::vector<std::string>& more = {}) {
  std::string refs;
  for (size_t i = 0; i < annots.size(); ++i) refs += std::to_string(5 + i) + " 0 R ";
  std::vector<std::string> objs = annots;
  objs.insert(objs.end(), more.begin(), more.end());
  TAnnotRun run;
  run.Doc = Load(OnePage(catalogExtra, " /Annots [" + refs + "]", objs));
  run.Notes = PdfConvertA(run.Doc.get(), TpdfAFlavour::Make(part, level));
  if (TpdfArray* a = run.Doc->GetPage(0)->Annotations(false))
    for (int32_t i = 0; i < a->Count(); ++i) run.Annots.push_back(run.Doc->ResolveDict(a->Items(i)));
  return run;
}

}  // namespace

TEST(PdfAConvertAnnots, SubtypesFlagsAndAppearanceStates) {
  const std::string s1 = StreamObj("/Type /XObject /Subtype /Form /BBox [0 0 1 1]", "");
  struct TCase {
    std::string Name, Annot;
    int Part;
    bool Kept;
    int Flags;  // expected F when kept
    std::string Note;
  } cases[] = {
      {"polygon in part 1", "<</Subtype /Polygon /Rect [0 0 10 10] /Vertices [0 0 5 5 0 5]>>", 1, false, 0,
       "Anmerkungen der Art Polygon entfernt (in dieser PDF/A-Variante nicht erlaubt)."},
      {"polygon in part 2", "<</Subtype /Polygon /Rect [0 0 10 10] /Vertices [0 0 5 5 0 5]>>", 2, true, 4, ""},
      {"no subtype", "<</Rect [0 0 10 10]>>", 2, false, 0,
       "Anmerkungen der Art  entfernt (in dieser PDF/A-Variante nicht erlaubt)."},
      {"hidden text", "<</Subtype /Text /F 2 /Rect [0 0 10 10]>>", 2, false, 0, "Versteckte Anmerkungen entfernt."},
      {"hidden pop-up", "<</Subtype /Popup /F 2 /Rect [0 0 10 10]>>", 2, true, 4, ""},
      {"invisible", "<</Subtype /Text /F 1 /Rect [0 0 10 10]>>", 2, true, 4, ""},
      {"hidden and print", "<</Subtype /Text /F 6 /Rect [0 0 10 10]>>", 2, false, 0, "Versteckte Anmerkungen entfernt."},
      {"print and toggle", "<</Subtype /Text /F 260 /Rect [0 0 10 10]>>", 2, true, 4, ""},
      {"no view", "<</Subtype /Text /F 292 /Rect [0 0 10 10]>>", 2, false, 0, "Versteckte Anmerkungen entfernt."},
      {"widget action", "<</Subtype /Widget /FT /Tx /Rect [0 0 10 10] /A <</S /URI /URI (x)>>>>", 2, true, 4,
       "Aktionen an Formularfeldern entfernt."},
      {"additional actions", "<</Subtype /Text /Rect [0 0 10 10] /AA <<>>>>", 2, true, 4,
       "Zusatzaktionen (/AA) entfernt."},
  };
  for (const TCase& c : cases) {
    TAnnotRun run = ConvertAnnots({c.Annot}, c.Part);
    ASSERT_EQ(run.Annots.size(), c.Kept ? 1u : 0u) << c.Name;
    if (c.Kept) {
      EXPECT_EQ(run.Annots[0]->IntValue("F", -1), c.Flags) << c.Name;
    }
    if (!c.Note.empty()) {
      EXPECT_TRUE(HasNote(run.Notes, c.Note)) << c.Name << ": " << Joined(run.Notes);
    }
  }

  // Appearance states: AS picks the state, else the first stream; AP keeps only N.
  TAnnotRun states = ConvertAnnots({"<</Subtype /Square /Rect [0 0 10 10] /AS /Yes /AP <</N <</Off 7 0 R /Yes 8 0 R>> "
                                    "/D <</Off 7 0 R>>>>>>",
                                    "<</Subtype /Square /Rect [0 0 10 10] /AP <</N <</X 5 0 R /Off 7 0 R /Yes 8 0 R>>>>>>"},
                                   2, u'B', "", {s1, s1});
  ASSERT_EQ(states.Annots.size(), 2u);
  EXPECT_EQ(states.Annots[0]->Get("AP")->ToPdfString(), "<</N 8 0 R>>");
  EXPECT_EQ(states.Annots[1]->Get("AP")->ToPdfString(), "<</N 7 0 R>>");
  // A check box with one appearance stream gets the state dictionary it needs.
  TAnnotRun box = ConvertAnnots({"<</Subtype /Widget /FT /Btn /Rect [0 0 10 10] /AP <</N 6 0 R>>>>"}, 2, u'B', "", {s1});
  ASSERT_EQ(box.Annots.size(), 1u);
  EXPECT_EQ(box.Annots[0]->NameValue("AS", ""), "On");
  EXPECT_EQ(box.Annots[0]->Get("AP")->ToPdfString(), "<</N <</On 6 0 R>>>>");
}

TEST(PdfAConvertAnnots, MissingAppearancesAreDrawn) {
  ZEF_REQUIRE_TOOLS("qpdf", "pdftoppm");
  TAnnotRun run = ConvertAnnots(
      {"<</Subtype /Square /Rect [10 10 60 60] /C [1 0 0] /IC [0 0 1] /BS <</W 4>>>>",
       "<</Subtype /Square /Rect [70 10 90 30]>>", "<</Subtype /Link /Rect [0 0 5 5]>>",
       "<</Subtype /Text /Rect [10 100 10 150]>>", "<</Subtype /FreeText /Rect [100 100 190 130] /Contents (Hallo)>>"},
      2);
  ASSERT_EQ(run.Annots.size(), 5u);
  EXPECT_TRUE(HasNote(run.Notes, "Fehlende Erscheinungsbilder von Anmerkungen erzeugt.")) << Joined(run.Notes);
  EXPECT_TRUE(run.Annots[0]->Has("AP"));
  EXPECT_TRUE(run.Annots[1]->Has("AP"));  // nothing to draw, still an appearance
  EXPECT_FALSE(run.Annots[2]->Has("AP"));
  EXPECT_FALSE(run.Annots[3]->Has("AP"));
  EXPECT_EQ(run.Annots[3]->Get("Rect")->ToPdfString(), "[10 100 10 100]");
  TTempDir dir;
  WriteAllBytes(dir.File("a.pdf"), run.Doc->SaveToBytes(TpdfSaveOptions{}));
  TRunResult check = RunProgram({"qpdf", "--check", dir.File("a.pdf")});
  EXPECT_EQ(check.ExitCode, 0) << check.Output;
  // poppler draws the built square: blue inside, red border.
  RunProgram({"pdftoppm", "-r", "72", "-singlefile", dir.File("a.pdf"), dir.File("a")});
  const std::string ppm = ReadText(dir.File("a.ppm"));
  ASSERT_GT(ppm.size(), 200u * 200 * 3);
  const std::string px = ppm.substr(ppm.size() - 200 * 200 * 3);
  auto at = [&](int x, int y) {
    const size_t i = (static_cast<size_t>(y) * 200 + x) * 3;
    return std::array<int, 3>{static_cast<uint8_t>(px[i]), static_cast<uint8_t>(px[i + 1]), static_cast<uint8_t>(px[i + 2])};
  };
  EXPECT_EQ(at(35, 165), (std::array<int, 3>{0, 0, 255}));
  EXPECT_EQ(at(12, 165), (std::array<int, 3>{255, 0, 0}));
}

TEST(PdfAConvertAnnots, ColorToRgb) {
  auto doc = Load(OnePage("", ""));
  struct TCase {
    std::string Arr;
    bool Ok;
    double R, G, B;
  } cases[] = {{"[0 0 0 1]", true, 0, 0, 0}, {"[1]", true, 1, 1, 1}, {"[]", false, 0, 0, 0},
               {"[0.2 0.4 0.6]", true, 0.2, 0.4, 0.6}, {"[1 0]", false, 0, 0, 0}, {"[0 1 0 0]", true, 1, 0, 1}};
  for (const TCase& c : cases) {
    auto parsed = Load(MakePdf({"<</Type /Catalog /Pages 2 0 R /X " + c.Arr + ">>", "<</Type /Pages /Kids [] /Count 0>>"}));
    double r = -1, g = -1, b = -1;
    EXPECT_EQ(zef::pdf::pdfa::ColorToRgb(parsed.get(), parsed->ResolveArray(parsed->Catalog()->Get("X")), r, g, b), c.Ok)
        << c.Arr;
    if (c.Ok) {
      EXPECT_EQ((std::array<double, 3>{r, g, b}), (std::array<double, 3>{c.R, c.G, c.B})) << c.Arr;
    }
  }
}

// Field actions, NeedAppearances, XFA, and trees that lead back into themselves.
TEST(PdfAConvertAnnots, FormsAndCycles) {
  const std::string ap = StreamObj("/Type /XObject /Subtype /Form /BBox [0 0 50 20]", "");
  // 5: text field with an appearance, 6: its appearance, 7: check box (merged widget) with an
  // action, 8: its appearance; 9: pop-up whose parent is 10, a text note pointing back.
  TAnnotRun run = ConvertAnnots(
      {"<</Subtype /Widget /FT /Tx /T (name) /V (Anna) /Rect [10 10 60 30] /AP <</N 6 0 R>> /P 3 0 R>>", ap,
       "<</Subtype /Widget /FT /Btn /T (ok) /V /Yes /AS /Yes /Rect [10 40 30 60] /A <</S /URI /URI (x)>> "
       "/AP <</N <</Yes 8 0 R /Off 8 0 R>>>> /P 3 0 R>>",
       ap, "<</Subtype /Popup /Parent 10 0 R /Rect [0 0 5 5]>>", "<</Subtype /Text /Popup 9 0 R /Rect [0 100 20 120]>>"},
      2, u'B', " /AcroForm <</Fields [5 0 R 7 0 R 11 0 R] /NeedAppearances true /XFA (x)>>",
      {"<</T (loop) /Kids [11 0 R 12 0 R]>>", "<</T (inner) /Kids [11 0 R]>>"});
  TpdfDict* form = run.Doc->DictDict(run.Doc->Catalog(), "AcroForm");
  ASSERT_TRUE(form);
  EXPECT_FALSE(form->Has("NeedAppearances"));
  EXPECT_FALSE(form->Has("XFA"));
  EXPECT_TRUE(HasNote(run.Notes, "XFA-Formulardaten entfernt; es gilt das AcroForm.")) << Joined(run.Notes);
  EXPECT_TRUE(HasNote(run.Notes, "Aktionen an Formularfeldern entfernt.")) << Joined(run.Notes);
  TpdfDict* text = run.Doc->ResolveDict(run.Doc->GetObject(5));
  TpdfDict* check = run.Doc->ResolveDict(run.Doc->GetObject(7));
  EXPECT_NE(text->Get("AP")->ToPdfString(), "<</N 6 0 R>>");  // rebuilt for NeedAppearances
  EXPECT_EQ(check->Get("AP")->ToPdfString(), "<</N <</Yes 8 0 R/Off 8 0 R>>>>");
  EXPECT_FALSE(check->Has("A"));
  // The pop-up's parent is still on the page, so both stay.
  EXPECT_EQ(run.Annots.size(), 4u);
}

TEST(PdfAConvertStructure, OptionalContentAttachmentsAndLanguage) {
  // Optional content: unnamed groups, a clash of configuration names, an incomplete Order.
  auto oc = Load(OnePage(" /OCProperties <</OCGs [5 0 R 6 0 R] /D <</Order [5 0 R] /AS []>> "
                         "/Configs [<</Name (Standard)>> <<>>]>>",
                         "", {"<</Type /OCG>>", "<</Type /OCG /Name (Zwei)>>"}));
  Convert(oc.get(), 2);
  TpdfDict* props = oc->DictDict(oc->Catalog(), "OCProperties");
  EXPECT_EQ(PdfATextOf(oc.get(), oc->ResolveDict(oc->GetObject(5))->Get("Name")), "Ebene 1");
  TpdfDict* d = oc->DictDict(props, "D");
  EXPECT_EQ(PdfATextOf(oc.get(), d->Get("Name")), "Standard");
  EXPECT_FALSE(d->Has("AS"));
  EXPECT_EQ(d->Get("Order")->ToPdfString(), "[5 0 R 6 0 R]");
  TpdfArray* configs = oc->ResolveArray(props->Get("Configs"));
  EXPECT_EQ(PdfATextOf(oc.get(), oc->ResolveDict(configs->Items(0))->Get("Name")), "Konfiguration 2");
  EXPECT_EQ(PdfATextOf(oc.get(), oc->ResolveDict(configs->Items(1))->Get("Name")), "Konfiguration");

  // Language tags and custom structure types.
  struct TLang {
    std::string In;
    int Part;
    std::string Out;
  } langs[] = {{"de_DE", 2, "de-DE"}, {"en-US-x-1234567890", 2, "en-US-x-12345678"}, {"1de", 2, "de"},
               {"---", 2, ""},        {"en-US-x-1234567890", 1, "en-US-x"},         {"de-DE", 2, "de-DE"}};
  for (const TLang& l : langs) {
    EXPECT_EQ(zef::pdf::pdfa::NormalizeLanguageTag(l.In, l.Part), l.Out) << l.In;
    EXPECT_TRUE(PdfALanguageTagValid(l.Out, l.Part)) << l.Out;
  }
  auto tagged = Load(OnePage(" /Lang (de_DE) /StructTreeRoot 5 0 R", "",
                             {"<</Type /StructTreeRoot /K [6 0 R 7 0 R] /RoleMap <</Mapped /P>>>>",
                              "<</S /Kasten /Lang (en_GB) /K 7 0 R>>", "<</S /Mapped /K 6 0 R>>"}));
  const auto notes = Convert(tagged.get(), 2, u'A');
  EXPECT_EQ(PdfATextOf(tagged.get(), tagged->Catalog()->Get("Lang")), "de-DE");
  EXPECT_TRUE(HasNote(notes, "Ungültige Sprachangabe korrigiert.")) << Joined(notes);
  EXPECT_TRUE(HasNote(notes, "Eigene Strukturtypen ohne Zuordnung auf NonStruct abgebildet.")) << Joined(notes);
  TpdfDict* root = tagged->DictDict(tagged->Catalog(), "StructTreeRoot");
  EXPECT_EQ(root->Get("RoleMap")->ToPdfString(), "<</Mapped /P/Kasten /NonStruct>>");
  EXPECT_EQ(PdfATextOf(tagged.get(), tagged->ResolveDict(tagged->GetObject(6))->Get("Lang")), "en-GB");
  EXPECT_EQ(tagged->DictDict(tagged->Catalog(), "MarkInfo")->Get("Marked")->ToPdfString(), "true");
  const auto untagged = Convert(Load(OnePage("", "")).get(), 2, u'A');
  EXPECT_TRUE(HasNote(untagged, "Stufe A verlangt ein getaggtes PDF (Strukturbaum); das Dokument hat keinen. Bitte "
                                "Stufe B bzw. U wählen oder das Dokument vorher taggen."));
}

TEST(PdfAConvertStructure, AttachmentsByPart) {
  ZEF_REQUIRE_TOOLS("qpdf");
  auto withFile = [] {
    auto doc = Load(OnePage("", ""));
    PdfAddAttachment(doc.get(), "rechnung.xml", ToBytes("<a/>"), "", "", afrUnspecified, false);
    return doc;
  };
  auto one = withFile();
  auto notes = Convert(one.get(), 1);
  EXPECT_TRUE(PdfListAttachments(one.get()).empty());
  EXPECT_TRUE(HasNote(notes, "Eingebettete Dateien entfernt (PDF/A-1 erlaubt keine).")) << Joined(notes);
  auto two = withFile();
  notes = Convert(two.get(), 2);
  EXPECT_TRUE(PdfListAttachments(two.get()).empty());
  EXPECT_TRUE(HasNote(notes, "Eingebettete Datei \"rechnung.xml\" entfernt (PDF/A-2 erlaubt nur PDF/A-Dateien; für "
                             "beliebige Anhänge PDF/A-3 wählen)."))
      << Joined(notes);
  auto three = withFile();
  Convert(three.get(), 3);
  TTempDir dir;
  WriteAllBytes(dir.File("a3.pdf"), three->SaveToBytes(TpdfSaveOptions{}));
  TRunResult listed = RunProgram({"qpdf", "--list-attachments", "--verbose", dir.File("a3.pdf")});
  EXPECT_NE(listed.Output.find("mime type: text/xml"), std::string::npos) << listed.Output;
  EXPECT_NE(listed.Output.find("modification date: D:"), std::string::npos) << listed.Output;
  const std::vector<TpdfAttachment> kept = PdfListAttachments(three.get());
  ASSERT_EQ(kept.size(), 1u);
  EXPECT_TRUE(kept[0].InAF);
  EXPECT_TRUE(kept[0].HasRelationship);
  auto fourF = Load(OnePage("", ""));
  notes = PdfConvertA(fourF.get(), TpdfAFlavour::Make(4, u'F'));
  EXPECT_TRUE(HasNote(notes, "PDF/A-4f verlangt mindestens eine eingebettete Datei; das Dokument hat keine."))
      << Joined(notes);
}

namespace {

// A TrueType program made by fontTools: glyphs A (600 wide) and, with AGlyphs > 2, further
// empty glyphs g2 … up to that count.
std::string ProbeFont(TTempDir& dir, int glyphs) {
  WriteText(dir.File("mk.py"), R"PY(import sys
from fontTools.fontBuilder import FontBuilder
from fontTools.pens.ttGlyphPen import TTGlyphPen
out, n = sys.argv[1], int(sys.argv[2])
names = [".notdef", "A"] + ["g%d" % i for i in range(2, n)]
fb = FontBuilder(1000, isTTF=True)
fb.setupGlyphOrder(names)
fb.setupCharacterMap({0x41: "A"})
pen = TTGlyphPen(None)
pen.moveTo((0, 0)); pen.lineTo((500, 0)); pen.lineTo((250, 700)); pen.closePath()
glyphs = {nm: TTGlyphPen(None).glyph() for nm in names}
glyphs["A"] = pen.glyph()
fb.setupGlyf(glyphs)
fb.setupHorizontalMetrics({nm: (600 if nm == "A" else 500, 0) for nm in names})
fb.setupHorizontalHeader(ascent=800, descent=-200)
fb.setupNameTable({"familyName": "Probe", "styleName": "Regular"})
fb.setupOS2()
fb.setupPost(keepGlyphNames=False)
fb.save(out)
)PY");
  const TRunResult r = RunProgram({"/usr/bin/python3", dir.File("mk.py"), dir.File("f.ttf"), std::to_string(glyphs)});
  EXPECT_EQ(r.ExitCode, 0) << r.Output;
  return ReadText(dir.File("f.ttf"));
}

}  // namespace

namespace {

// A TrueType program of two solid glyphs A and B whose only character map is the Unicode
// (platform 0, encoding 3) table.
std::string UnicodeCmapOnlyFont(TTempDir& dir) {
  WriteText(dir.File("mku.py"), R"PY(import sys
from fontTools.fontBuilder import FontBuilder
from fontTools.pens.ttGlyphPen import TTGlyphPen
fb = FontBuilder(1000, isTTF=True)
fb.setupGlyphOrder([".notdef", "A", "B"])
fb.setupCharacterMap({0x41: "A", 0x42: "B"})
def box():
    pen = TTGlyphPen(None)
    pen.moveTo((50, 0)); pen.lineTo((550, 0)); pen.lineTo((550, 700)); pen.lineTo((50, 700)); pen.closePath()
    return pen.glyph()
fb.setupGlyf({".notdef": TTGlyphPen(None).glyph(), "A": box(), "B": box()})
fb.setupHorizontalMetrics({".notdef": (500, 0), "A": (600, 50), "B": (600, 50)})
fb.setupHorizontalHeader(ascent=800, descent=-200)
fb.setupNameTable({"familyName": "Uni", "styleName": "Regular"})
fb.setupOS2()
fb.setupPost(keepGlyphNames=False)
cmap = fb.font["cmap"]
cmap.tables = [t for t in cmap.tables if t.platformID == 0]
assert cmap.tables
fb.save(sys.argv[1])
)PY");
  const TRunResult r = RunProgram({"/usr/bin/python3", dir.File("mku.py"), dir.File("u.ttf")});
  EXPECT_EQ(r.ExitCode, 0) << r.Output;
  return ReadText(dir.File("u.ttf"));
}

}  // namespace

// A program mapped only through its Unicode table shows its text here and in other readers;
// the copy keeps every character (non-symbolic by name, symbolic by code), gets a table that
// readers of PDF/A look glyphs up in, and poppler draws both lines of the copy.
TEST(PdfAConvertFonts, UnicodeOnlyCmapKeepsTheText) {
  ZEF_REQUIRE_PYTHON_MODULE("fontTools");
  ZEF_REQUIRE_TOOLS("qpdf", "pdftoppm", "pdftotext");
  TTempDir dir;
  const std::string ttf = UnicodeCmapOnlyFont(dir);
  auto font = [](const char* name, int flags, const char* encoding) {
    return std::string("<</Type /Font /Subtype /TrueType /BaseFont /") + name +
           " /FirstChar 65 /LastChar 66 /Widths [600 600]" + encoding + " /FontDescriptor <</Type /FontDescriptor /FontName /" +
           name + " /Flags " + std::to_string(flags) +
           " /FontBBox [0 0 600 700] /ItalicAngle 0 /Ascent 800 /Descent -200 /CapHeight 700 /StemV 80 /FontFile2 5 0 R>>>>";
  };
  auto doc = Load(OnePage("", "", {StreamObj("/Length1 " + std::to_string(ttf.size()), ttf)},
                          "<</Font <</F " + font("Uni", 32, " /Encoding /WinAnsiEncoding") + " /S " + font("UniSym", 4, "") +
                              ">>>>"));
  doc->GetPage(0)->SetContentData(ToBytes("BT /F 40 Tf 20 120 Td (ABBA) Tj ET BT /S 40 Tf 20 40 Td (BAB) Tj ET"), false);
  const auto notes = Convert(doc.get(), 2);
  EXPECT_EQ(Joined(notes).find(".notdef"), std::string::npos) << Joined(notes);
  EXPECT_NE(ToString(doc->GetPage(0)->ContentData()).find("(ABBA) Tj"), std::string::npos);
  EXPECT_NE(ToString(doc->GetPage(0)->ContentData()).find("(BAB) Tj"), std::string::npos);
  doc->SaveToFile(dir.File("out.pdf"));
  auto back = TpdfDocument::LoadFromFile(dir.File("out.pdf"));
  const auto issues = PdfValidateA(back.get(), TpdfAFlavour::Make(2, u'B'));
  EXPECT_TRUE(issues.empty()) << PdfAIssuesText(issues);
  EXPECT_EQ(RunProgram({"qpdf", "--check", dir.File("out.pdf")}).ExitCode, 0);
  // Each line's solid boxes: 4 and 3 glyphs of 20 x 28 pixels at 72 dpi.
  ASSERT_EQ(RunProgram({"pdftoppm", "-r", "72", "-gray", "-singlefile", dir.File("out.pdf"), dir.File("out")}).ExitCode, 0);
  const std::string pgm = ReadText(dir.File("out.pgm"));
  ASSERT_GE(pgm.size(), 200u * 200u);
  const std::string px = pgm.substr(pgm.size() - 200 * 200);
  auto ink = [&](int top, int bottom) {
    int n = 0;
    for (int y = top; y < bottom; ++y)
      for (int x = 0; x < 200; ++x) n += static_cast<uint8_t>(px[static_cast<size_t>(y) * 200 + x]) < 128;
    return n;
  };
  EXPECT_GT(ink(200 - 150, 200 - 115), 4 * 20 * 26) << "line of the non-symbolic font";
  EXPECT_GT(ink(200 - 70, 200 - 35), 3 * 20 * 26) << "line of the symbolic font";
}

// An embedded program that lacks B and disagrees on A's width: the width follows the
// program, B goes from the text with its advance, and the result validates.
TEST(PdfAConvertFonts, ProgramWidthsAndMissingGlyphs) {
  ZEF_REQUIRE_PYTHON_MODULE("fontTools");
  TTempDir dir;
  const std::string ttf = ProbeFont(dir, 2);
  auto doc = Load(OnePage(
      "", "",
      {"<</Type /FontDescriptor /FontName /Probe /Flags 32 /FontBBox [0 0 600 700] /ItalicAngle 0 /Ascent 800 "
       "/Descent -200 /CapHeight 700 /StemV 80 /FontFile2 6 0 R>>",
       StreamObj("", ttf)},
      "<</Font <</F <</Type /Font /Subtype /TrueType /BaseFont /Probe /FirstChar 65 /LastChar 66 /Widths [700 500] "
      "/Encoding /WinAnsiEncoding /FontDescriptor 5 0 R>>>>>>"));
  doc->GetPage(0)->SetContentData(ToBytes("BT /F 12 Tf (AB) Tj ET"), false);
  const auto notes = Convert(doc.get(), 2);
  EXPECT_TRUE(HasNote(notes, "Zeichenbreiten an die eingebetteten Schriftprogramme angepasst.")) << Joined(notes);
  EXPECT_TRUE(HasNote(notes, "Nicht darstellbare Zeichen (Verweise auf .notdef) aus dem Text entfernt; der Abstand "
                             "bleibt erhalten."))
      << Joined(notes);
  TpdfDict* font = doc->DictDict(doc->DictDict(doc->GetPage(0)->Resources(), "Font"), "F");
  EXPECT_EQ(font->Get("Widths")->ToPdfString(), "[600 500]");
  EXPECT_NE(ToString(doc->GetPage(0)->ContentData()).find("[(A) -500] TJ"), std::string::npos);
  auto back = TpdfDocument::LoadFromBytes(doc->SaveToBytes(TpdfSaveOptions{}));
  for (const TpdfAIssue& i : PdfValidateA(back.get(), TpdfAFlavour::Make(2, u'B')))
    EXPECT_NE(i.Clause.rfind("6.2.11", 0), 0u) << i.Clause << " " << i.Message;
}

// Hostile: a composite font of 65,535 glyphs with every code shown, and a 1 MB name.
TEST(PdfAConvertFonts, HugeFontAndHugeName) {
  ZEF_REQUIRE_PYTHON_MODULE("fontTools");
  TTempDir dir;
  const std::string ttf = ProbeFont(dir, 65535);
  std::string codes;
  codes.reserve(65535 * 4);
  static const char* kHex = "0123456789ABCDEF";
  for (uint32_t c = 0; c < 65535; ++c)
    for (int shift : {12, 8, 4, 0}) codes += kHex[(c >> shift) & 15];
  auto doc = Load(OnePage(
      "", "",
      {"<</Type /Font /Subtype /CIDFontType2 /BaseFont /Probe /CIDSystemInfo <</Registry (Adobe) /Ordering (Identity) "
       "/Supplement 0>> /DW 500 /CIDToGIDMap /Identity /FontDescriptor 6 0 R>>",
       "<</Type /FontDescriptor /FontName /Probe /Flags 4 /FontBBox [0 0 600 700] /ItalicAngle 0 /Ascent 800 "
       "/Descent -200 /CapHeight 700 /StemV 80 /FontFile2 7 0 R>>",
       StreamObj("", ttf)},
      "<</Font <</F <</Type /Font /Subtype /Type0 /BaseFont /Probe /Encoding /Identity-H "
      "/DescendantFonts [5 0 R]>>>> /XObject <<>>>>"));
  doc->GetPage(0)->SetContentData(ToBytes("BT /F 12 Tf <" + codes + "> Tj ET /" + std::string(1 << 20, 'n') + " Do"),
                                  true);
  const double cpu = CpuSeconds();
  const auto notes = Convert(doc.get(), 2);
  EXPECT_TRUE(NoHang(cpu));
  const std::string content = ToString(doc->GetPage(0)->ContentData());
  EXPECT_NE(content.find("/" + std::string(100, 'n') + " Do"), std::string::npos);
  EXPECT_EQ(content.find(std::string(101, 'n')), std::string::npos);
  // Code 0 reaches .notdef and goes; every other code stays.
  EXPECT_TRUE(HasNote(notes, "Nicht darstellbare Zeichen (Verweise auf .notdef) aus dem Text entfernt; der Abstand "
                             "bleibt erhalten."))
      << Joined(notes);
}
