// Texts that reach the screen through tables and helpers (list items, check results, findings,
// notes, network errors) in every offered language: a text left German fails with the dialog
// and the control named.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "app/capture/zefPDFApp.InvoiceCapture.h"
#include "app/capture/zefPDFApp.InvoiceCaptureForm.h"
#include "app/document/zefPDFApp.Commands.h"
#include "app/document/zefPDFApp.Document.h"
#include "app/document/zefPDFApp.Optimize.h"
#include "app/document/zefPDFApp.PdfA.h"
#include "app/services/zefPDFApp.I18n.h"
#include "app/services/zefPDFApp.Modules.h"
#include "app/window/zefPDFApp.Panels.h"
#include "einvoice/syntax/zefEInvoice.Formats.h"
#include "einvoice/validate/zefEInvoice.Validate.h"
#include "pdf/pdfa/zefPdf.PdfAValidate.h"
#include "platform/fmx/zefFmx.Forms.h"
#include "platform/rtl/zefRtl.Http.h"
#include "tests/app/AppTestSupport.h"
#include "tests/app/CaptureTestSupport.h"
#include "tests/app/PanelsTestSupport.h"
#include "tests/common/TestPaths.h"
#include "tests/common/TestSupport.h"

namespace ShownLanguage_test {

using zef::test::TShownText;

// The network library's error numbers.
constexpr int kUnsupportedEncoding = 61, kCouldNotResolveHost = 6, kCouldNotConnect = 7, kTimedOut = 28,
              kPeerFailedVerification = 60, kReceiveError = 56;

class ShownLanguage : public ::testing::Test {
 protected:
  void SetUp() override {
    zef::test::AppTestSettings();
    ZpSetCaptureTarget(etXRechnungCii);
  }
  void TearDown() override {
    zef::app::detail::ResetLanguageForTests();
    zef::app::detail::ResetLibrariesForTests(std::string(ZEF_BINARY_DIR) + "/");
  }
};

std::string UntaggedPage() {
  const std::string c = "BT /F1 12 Tf 72 700 Td (Archiv) Tj ET";
  return zef::test::MakePdf(
      {"<</Type /Catalog /Pages 2 0 R>>", "<</Type /Pages /Kids [3 0 R] /Count 1>>",
       "<</Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] /Resources <</Font <</F1 5 0 R>>>> /Contents 4 0 R>>",
       "<</Length " + std::to_string(c.size()) + ">>\nstream\n" + c + "\nendstream",
       "<</Type /Font /Subtype /Type1 /BaseFont /Helvetica>>"});
}

// The same with a picture before the text, which tagging leaves without its alternative text.
std::string PictureAndText() {
  const std::string c = "q 100 0 0 100 72 600 cm /Im1 Do Q BT /F1 12 Tf 72 500 Td (Archiv) Tj ET";
  return zef::test::MakePdf(
      {"<</Type /Catalog /Pages 2 0 R>>", "<</Type /Pages /Kids [3 0 R] /Count 1>>",
       "<</Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] /Resources <</Font <</F1 5 0 R>> /XObject <</Im1 6 0 R>>>> "
       "/Contents 4 0 R>>",
       "<</Length " + std::to_string(c.size()) + ">>\nstream\n" + c + "\nendstream",
       "<</Type /Font /Subtype /Type1 /BaseFont /Helvetica>>",
       "<</Type /XObject /Subtype /Image /Width 2 /Height 2 /ColorSpace /DeviceGray /BitsPerComponent 8 /Length 4>>"
       "\nstream\n\x10\x80\x80\xf0\nendstream"});
}

// The words of the invoice itself, which the capture window shows as they are.
std::vector<std::string> InvoiceWords(const TzpInvoiceDraft& ADraft) {
  std::vector<std::string> out{ADraft.Number, ADraft.Lines, ADraft.Note, "rechnung.pdf"};
  for (const auto* party : {&ADraft.Seller, &ADraft.Buyer}) {
    out.insert(out.end(), {party->Name, party->Street, party->City, party->Contact, party->Email});
  }
  return out;
}

// What the window shows after the helpers built it: the capture window (VAT choices, document
// types, issues), the PDF/A choices, check and the reports of conversions, the PDF/UA findings of
// an untagged page and the notes of tagging one with a picture, the report of an invoice check
// and the invoice panel's finding list, and the network errors a user meets.
std::vector<TShownText> Surfaces(const TBytes& AInvoice, const std::string& AFolder) {
  std::vector<TShownText> shown;
  {
    TzpInvoiceCaptureForm form(nullptr, AInvoice, "", AFolder + "/rechnung.pdf", nullptr);
    shown = zef::test::ShownTexts(&form, "capture window");
  }
  for (const std::string& c : ZpPdfAChoices()) shown.push_back({"PDF/A dialog › variant", c});
  TzpDocument doc;
  doc.LoadPdf("a.pdf", zef::test::ToBytes(UntaggedPage()), "");
  shown.push_back({"PDF/UA check › message box", ZpCheckPdfUA(&doc)});
  TzpDocument pictured;
  pictured.LoadPdf("b.pdf", zef::test::ToBytes(PictureAndText()), "");
  shown.push_back({"PDF/UA tagging › message box", ZpMakePdfUA(&pictured, "de-DE", "Archiv")});
  TpdfAFlavour flavour;
  EXPECT_TRUE(ZpPdfAFlavourOf("1b", flavour));
  shown.push_back({"PDF/A check › message box", ZpCheckPdfA(doc, flavour)});
  // Level A of an untagged page, and the notes and findings of a page with a picture and a note
  // made PDF/A-1b.
  for (const char* variant : {"2a", "1b"}) {
    TzpDocument copy;
    copy.LoadPdf("c.pdf", zef::test::ToBytes(variant[1] == 'a' ? UntaggedPage() : PictureAndText()), "");
    EXPECT_TRUE(ZpPdfAFlavourOf(variant, flavour));
    shown.push_back({std::string("PDF/A-") + variant + " conversion › message box", ZpMakePdfA(copy, flavour)});
  }

  // The comparison of the untagged page with the one that has a picture.
  std::string summary;
  ZpCompareDocuments(&doc, &pictured, summary);
  shown.push_back({"comparison › message box", summary});

  // An invoice that misses its number, the buyer's reference and the seller's e-mail address:
  // the check's report and the invoice panel with its finding list.
  TzpInvoiceDraft draft = zef::test::CompleteEditorDraft("");
  draft.BuyerReference.clear();
  draft.Seller.Email.clear();
  const std::unique_ptr<TeiInvoice> invoice = ZpInvoiceFromDraft(draft, ioXRechnungUbl);
  const std::unique_ptr<TeiValidationResult> check = EiValidate(*invoice);
  EXPECT_FALSE(check->IsValid());
  shown.push_back({"invoice check › message box", check->Report()});
  zef::test::TFakeHost host;
  TzpInvoicePanel panel(nullptr, &host);
  TzpInvoiceState state;
  state.HasDocument = true;
  state.Invoice = invoice.get();
  state.Validation = check.get();
  state.Syntax = esUbl;
  panel.ShowState(state);
  for (TShownText& s : zef::test::ShownTexts(&panel, "invoice panel")) shown.push_back(std::move(s));

  for (const int code : {kCouldNotResolveHost, kCouldNotConnect, kTimedOut,
                         kPeerFailedVerification, kReceiveError})
    shown.push_back({"network error › message box " + std::to_string(code),
                     HttpFailureText("https://example.invalid/", code, "")});
  return shown;
}

TEST_F(ShownLanguage, TableAndHelperTextsFollowEveryOfferedLanguage) {
  zef::test::TTempDir dir;
  const TzpInvoiceDraft draft = zef::test::CompleteEditorDraft();
  const TBytes invoice = zef::test::PrintedInvoicePdf(draft);
  zef::test::UseLanguage("de");
  const std::vector<TzpLanguage> offered = ZpLanguages();
  ASSERT_GT(offered.size(), 40u);
  const size_t germanCount = Surfaces(invoice, dir.Path()).size();
  ASSERT_GT(germanCount, 40u);
  for (const TzpLanguage& lang : offered) {
    if (lang.Tag == "de") continue;
    zef::test::UseLanguage(lang.Tag);
    ASSERT_EQ(ZpLanguageCurrent(), lang.Tag);
    const std::vector<TShownText> shown = Surfaces(invoice, dir.Path());
    EXPECT_EQ(shown.size(), germanCount) << lang.Tag;
    const std::vector<std::string> left = zef::test::GermanLeft(shown, InvoiceWords(draft));
    RecordProperty("texts_" + lang.Tag, static_cast<int>(shown.size()));
    RecordProperty("german_" + lang.Tag, static_cast<int>(left.size()));
    for (const std::string& fault : left) ADD_FAILURE() << fault;
  }
}

// The probe itself: a German text, a German word and a German text behind a separator are
// found under English with their place named; translations, the document's own words and
// German under German are not.
TEST_F(ShownLanguage, ProbeFindsGermanLeftBehind) {
  zef::test::UseLanguage("en");
  const std::vector<TShownText> shown = {
      {"d › a", "Ungültig"},
      {"d › b", "E – steuerfreie Ausfuhr"},
      {"d › c", "Please wait …"},
      {"d › d", "Rechnung für Hauptstraße"},
      {"d › e", "Hauptstraße 1"},
      {"d › f", "6.2: Katalog ohne irgendwas"},
      {"d › g", "Beratung"},
  };
  const std::vector<std::string> left = zef::test::GermanLeft(shown, {"Hauptstraße 1", "Beratung"});
  const std::string all = [&] {
    std::string s;
    for (const std::string& l : left) s += l + "\n";
    return s;
  }();
  for (const char* found : {"en: d › a: German text \"Ungültig\"", "en: d › b: German text \"steuerfreie Ausfuhr\"",
                            "en: d › d: German word \"rechnung\"", "en: d › f: German word \"katalog\""})
    EXPECT_NE(all.find(found), std::string::npos) << found << "\n" << all;
  EXPECT_EQ(left.size(), 4u) << all;
  zef::test::UseLanguage("de");
  EXPECT_TRUE(zef::test::GermanLeft(shown).empty());
  // Under French an English text of the packs is left behind too; the French one and a code are not.
  zef::test::UseLanguage("fr");
  const std::vector<std::string> english = zef::test::GermanLeft(
      {{"d › a", "JavaScript removed."}, {"d › b", "JavaScript supprimé."}, {"d › c", "6.2: XMP"}});
  ASSERT_EQ(english.size(), 1u);
  EXPECT_EQ(english[0], "fr: d › a: English text \"JavaScript removed.\" in \"JavaScript removed.\"");
}

// A count takes its language's word form: one, two, few and many differ where the language
// tells them apart, and every pack holds as many forms as its language has.
TEST_F(ShownLanguage, CountsTakeTheirLanguagesWordForm) {
  const struct {
    const char* Lang;
    int64_t Count;
    const char* Text;
  } cases[] = {
      {"de", 1, "1 Seite"},    {"de", 2, "2 Seiten"},    {"en", 1, "1 page"},      {"en", 0, "0 pages"},
      {"fr", 0, "0 page"},     {"fr", 2, "2 pages"},     {"pl", 1, "1 strona"},    {"pl", 3, "3 strony"},
      {"pl", 5, "5 stron"},    {"pl", 12, "12 stron"},   {"pl", 22, "22 strony"},  {"ru", 21, "21 страница"},
      {"ru", 11, "11 страниц"}, {"cs", 4, "4 stránky"},  {"sl", 102, "102 strani"}, {"lv", 10, "10 lapu"},
      {"lv", 21, "21 lapa"},   {"ro", 20, "20 de pagini"}, {"ro", 19, "19 pagini"}, {"mt", 11, "11-il paġna"},
  };
  for (const auto& c : cases) {
    zef::test::UseLanguage(c.Lang);
    EXPECT_EQ(ZpTrCount("%d Seite|%d Seiten", c.Count), c.Text) << c.Lang << " " << c.Count;
  }
  zef::test::UseLanguage("en");
  EXPECT_EQ(ZpTrFmt("%s auf %s · Papier %s · %.0f × %.0f mm",
                    {ZpTrCount("%d Seite|%d Seiten", 1), ZpTrCount("%d Blatt|%d Blatt", 1), "A4", 210.0, 297.0}),
            "1 page on 1 sheet · paper A4 · 210 × 297 mm");

  zef::app::detail::ResetLibrariesForTests(std::string(ZEF_BINARY_DIR) + "/");
  zef::test::UseLanguage("de");
  for (const TzpLanguage& lang : ZpLanguages()) {
    std::set<int32_t> forms;
    for (int64_t n = 0; n < 1200; ++n) forms.insert(ZpPluralIndex(lang.Tag, n));
    forms.insert(ZpPluralIndex(lang.Tag, 1000000));
    EXPECT_EQ(static_cast<int32_t>(forms.size()), ZpPluralCount(lang.Tag)) << lang.Tag;
    EXPECT_EQ(*forms.rbegin(), ZpPluralCount(lang.Tag) - 1) << lang.Tag;
    if (lang.Tag == "de") continue;
    TzpLanguage pack;
    std::string fallback;
    std::vector<std::pair<std::string, std::string>> dict;
    ASSERT_TRUE(ZpLoadLanguagePack(lang.Tag, pack, fallback, &dict));
    for (const char* key : {"%d Seite|%d Seiten", "%d Blatt|%d Blatt"}) {
      const auto it = std::find_if(dict.begin(), dict.end(), [&](const auto& e) { return e.first == key; });
      ASSERT_NE(it, dict.end()) << lang.Tag << " " << key;
      EXPECT_EQ(static_cast<int32_t>(std::count(it->second.begin(), it->second.end(), '|')) + 1,
                ZpPluralCount(lang.Tag))
          << lang.Tag << " " << it->second;
    }
  }
}

// The common failures of the network library get our words in the user's language, with the
// library's own text kept after them; a rare one keeps the library's text alone.
TEST_F(ShownLanguage, NetworkFailuresInTheUsersLanguage) {
  const struct {
    const char* Lang;
    int Code;
    const char* Detail;
    const char* Text;
  } cases[] = {
      {"en", kCouldNotResolveHost, "Could not resolve host: x.invalid",
       "HTTP error at https://x.invalid/: The server was not found. Please check the internet connection and the "
       "address. (Could not resolve host: x.invalid)"},
      {"de", kCouldNotConnect, "",
       "HTTP-Fehler bei https://x.invalid/: Keine Verbindung zum Server möglich. (Couldn't connect to server)"},
      {"fr", kTimedOut, "Operation timed out after 2000 ms",
       "Le serveur ne répond pas (délai dépassé). (Operation timed out after 2000 ms)"},
      {"pl", kPeerFailedVerification, "SSL certificate problem",
       "Certyfikat serwera nie został uznany. (SSL certificate problem)"},
      {"en", kUnsupportedEncoding, "Unrecognized content encoding", ": Unrecognized content encoding"},
  };
  for (const auto& c : cases) {
    zef::test::UseLanguage(c.Lang);
    const std::string text = HttpFailureText("https://x.invalid/", c.Code, c.Detail);
    const size_t n = std::strlen(c.Text);
    EXPECT_TRUE(text.size() >= n && text.compare(text.size() - n, std::string::npos, c.Text) == 0)
        << c.Lang << " " << c.Code << ": " << text;
  }
  // A refused connection for real, under Spanish.
  zef::test::UseLanguage("es");
  THttpOptions options;
  options.ConnectTimeoutMs = 2000;
  const std::string message = zef::test::MessageOf([&] { HttpRequest("http://127.0.0.1:1/", "", TBytes(), options); });
  EXPECT_NE(message.find("No es posible conectar con el servidor. ("), std::string::npos) << message;
}

}  // namespace ShownLanguage_test
