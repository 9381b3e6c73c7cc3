// The e-invoice, properties and text panels, and the commands behind the panel toolbars.
#include <gtest/gtest.h>

#include <memory>

#include "app/document/zefPDFApp.Commands.h"
#include "app/document/zefPDFApp.Document.h"
#include "app/window/zefPDFApp.PanelCommands.h"
#include "app/window/zefPDFApp.Panels.h"
#include "einvoice/recognize/zefEInvoice.Consistency.h"
#include "einvoice/syntax/zefEInvoice.Formats.h"
#include "einvoice/model/zefEInvoice.Model.h"
#include "einvoice/validate/zefEInvoice.Validate.h"
#include "pdf/core/zefPdf.Document.h"
#include "pdf/write/zefPdf.Attachments.h"
#include "pdf/write/zefPdf.Media.h"
#include "platform/fmx/zefFmx.Forms.h"
#include "platform/fmx/zefFmx.StdCtrls.h"
#include "platform/fmx/zefFmx.StyledMemo.h"
#include "platform/os/zefOs.Locale.h"
#include "platform/rtl/zefRtl.DateUtils.h"
#include "platform/rtl/zefRtl.Unicode.h"
#include "tests/app/PanelsTestSupport.h"

using zef::test::TFakeHost;
using zef::test::ToBytes;

namespace {

// Checks what the invoice, properties and text panels show for a given state, and what the
// attachment, page and media commands do to a document. The panels are driven directly and report
// to a fake host, which records the commands they send. The commands run without a window:
// callbacks in TzpCommandDialogs stand in for the file and question dialogs, and captured
// variables steer the answers and keep what was asked or proposed. Several tests save the document
// or an attachment and let outside tools confirm the result.
class PanelInfoTest : public ::testing::Test {
 protected:
  void SetUp() override { Application().Initialize(); }
  TFakeHost Host;
};

// An invoice with the facts the panel shows.
std::unique_ptr<TeiInvoice> SampleInvoice() {
  auto inv = std::make_unique<TeiInvoice>();
  inv->Id = "R-2024-7";
  TryEncodeDateTime(2024, 3, 5, 0, 0, 0, 0, inv->IssueDate);
  inv->Seller = std::make_unique<TeiParty>();
  inv->Seller->Name = "Muster GmbH";
  inv->Buyer = std::make_unique<TeiParty>();
  inv->Buyer->Name = "Kunde AG";
  // One decimal digit on purpose: the panel is expected to fill it up to two, as in 119,50.
  inv->PayableAmount = TeiDecimal::Parse("119.5");
  return inv;
}

// One state object is changed step by step and shown again: warnings alone, then errors, then
// warnings with a page that differs from the XML. Each ShowState has to replace the status, the
// colour and the findings of the one before.
TEST_F(PanelInfoTest, InvoiceStatesColourTheStatusBar) {
  TzpInvoicePanel panel(nullptr, &Host);
  auto inv = SampleInvoice();
  TeiValidationResult threeWarnings;
  for (int i = 0; i < 3; ++i) threeWarnings.Add("W-" + std::to_string(i), svWarning, "Hinweistext", "", "");
  TzpInvoiceState state;
  state.HasDocument = true;
  state.Invoice = inv.get();
  state.Validation = &threeWarnings;
  state.Syntax = esCii;
  panel.ShowState(state);
  EXPECT_EQ(panel.StatusText(), "Gültig – 3 Warnungen");
  EXPECT_EQ(panel.StatusColor(), 0xFF2E7D32u);
  // Date and decimal separator come from the same system settings the panel is measured against,
  // so the expected text holds under a German as well as an English locale.
  EXPECT_EQ(panel.InfoText(), "Format: UN/CEFACT CII D16B\nRechnung R-2024-7 vom " +
                                  FormatDateTime("ddddd", inv->IssueDate, OsFormatSettings()) +
                                  "\nVerkäufer: Muster GmbH\nKäufer: Kunde AG\nZahlbetrag: 119" +
                                  std::string(1, OsFormatSettings().DecimalSeparator) + "50 EUR");
  ASSERT_EQ(panel.FindingCount(), 3);
  EXPECT_EQ(panel.FindingText(0), "[W-0] Warnung: Hinweistext") << "no location, no dash";

  TeiValidationResult broken;
  // Two errors and one warning: a single error is enough to turn the status to invalid, and both
  // kinds are counted in the text.
  broken.Add("BR-01", svError, "Fehlt", "", "/Invoice/ID");
  broken.Add("BR-02", svError, "Falsch", "", "");
  broken.Add("BR-03", svWarning, "Seltsam", "", "");
  state.Validation = &broken;
  panel.ShowState(state);
  EXPECT_EQ(panel.StatusText(), "Ungültig – 2 Fehler, 1 Warnungen");
  EXPECT_EQ(panel.StatusColor(), 0xFFB00020u);
  // The location follows a dash when there is one; compare the finding without a location above.
  EXPECT_EQ(panel.FindingText(0), "[BR-01] Fehler: Fehlt – /Invoice/ID");

  // An embedded invoice whose pages show another amount.
  TzpHybridInfo hybrid;
  hybrid.Found = true;
  hybrid.FileName = "factur-x.xml";
  hybrid.XmpConformance = "EN 16931";
  hybrid.XmpVersion = "1.0";
  TeiConsistencyReport report;
  report.Checked = true;
  TeiConsistencyItem item;
  item.Key = fkPayable;
  item.State = csDifferent;
  item.XmlValue = "119.50";
  item.PdfValue = "190.50";
  report.Items.push_back(item);
  // Back to the result without errors, so that the new colour and the added status text can come
  // from the reported difference alone.
  state.Validation = &threeWarnings;
  state.Hybrid = &hybrid;
  state.Consistency = &report;
  panel.ShowState(state);
  EXPECT_EQ(panel.StatusColor(), 0xFFD9822Bu);
  EXPECT_EQ(panel.StatusText(), "Gültig – 3 Warnungen · Sichtdarstellung weicht ab");
  // The line breaks on both sides make sure the attachment has a line of its own, between other
  // lines.
  EXPECT_NE(panel.InfoText().find("\nAnlage: factur-x.xml, Profil EN 16931 1.0\n"), std::string::npos);
  // One difference between page and XML plus the three warnings.
  ASSERT_EQ(panel.FindingCount(), 4);
  // rfind with position 0 looks at the start of the text alone, so a result of 0 means "begins
  // with".
  EXPECT_EQ(panel.FindingText(0).rfind("[PDF ↔ XML] ", 0), 0u) << "differences come before the findings";
  EXPECT_EQ(panel.FindingText(1), "[W-0] Warnung: Hinweistext");
}

// Two ways to have no invoice: the document holds none, or there was one that could not be read.
// The first is no error and takes a neutral colour from the palette; the second shows the reader's
// message in place of the facts.
TEST_F(PanelInfoTest, WithoutAnInvoiceTheStatusSaysWhy) {
  TzpInvoicePanel panel(nullptr, &Host);
  TzpDocument doc;
  doc.NewEmpty();
  Host.Doc = &doc;
  // Here the panel finds out for itself through the host's document; the second half hands it a
  // ready state.
  panel.Refresh(false);
  EXPECT_EQ(panel.StatusText(), "Keine E-Rechnung");
  EXPECT_EQ(panel.StatusColor(), panel.Palette().Navigation);
  EXPECT_EQ(panel.InfoText().rfind("Das Dokument enthält keine ZUGFeRD-/Factur-X-Rechnung.", 0), 0u);
  EXPECT_EQ(panel.FindingCount(), 0);

  TzpInvoiceState state;
  state.HasDocument = true;
  // Invoice stays unset: the error text is what leads to "not readable" instead of "no invoice".
  state.Error = "XML nicht wohlgeformt (Zeile 3)";
  panel.ShowState(state);
  EXPECT_EQ(panel.StatusText(), "Rechnung nicht lesbar");
  EXPECT_EQ(panel.InfoText(), "XML nicht wohlgeformt (Zeile 3)");
}

// Follows the values from the edits through the command text into the document, out to a saved
// file read by pdfinfo, and back into the panel.
TEST_F(PanelInfoTest, PropertiesShowTheFactsAndApplySendsTabSeparatedValues) {
  TzpPropsPanel panel(nullptr, &Host);
  TzpDocument doc;
  doc.NewEmpty();
  Host.Doc = &doc;
  panel.Refresh(false);
  // The text is compared up to "PDF " and no further, which leaves the version number open.
  EXPECT_EQ(panel.InfoText().rfind("Datei: (nicht gespeichert)\nPDF ", 0), 0u) << panel.InfoText();
  EXPECT_NE(panel.InfoText().find(", 1 Seite\n"), std::string::npos);

  panel.SetValues("Bericht", "", "", "eins, zwei");
  panel.Apply();
  ASSERT_EQ(Host.Commands.size(), 1u);
  // The two empty values keep their tabs, so the keywords stay the fourth part. The comma inside
  // them does not split anything.
  EXPECT_EQ(Host.Commands[0], "doc.metadata:Bericht\t\t\teins, zwei");

  // What the dispatcher does with it, and what another reader sees after saving.
  ZEF_REQUIRE_TOOLS("pdfinfo");
  // The command carries its name in front; the function wants the values alone, so the 13
  // characters of "doc.metadata:" are cut off.
  ZpApplyMetadataCommand(doc, Host.Commands[0].substr(std::string("doc.metadata:").size()));
  zef::test::TTempDir dir;
  doc.SaveTo(dir.File("m.pdf"), false);
  auto info = zef::test::RunProgram({"pdfinfo", dir.File("m.pdf")});
  // Finds a line by the break before it, the name and a colon. For "Title" the value starts 7
  // characters after the break: one for the break, five for the name, one for the colon. The
  // blanks pdfinfo uses for alignment are then skipped.
  auto field = [&](const std::string& AName) {
    const size_t at = info.Output.find("\n" + AName + ":");
    if (at == std::string::npos) return std::string("(none)");
    const size_t end = info.Output.find('\n', at + 1);
    std::string v = info.Output.substr(at + AName.size() + 2, end - at - AName.size() - 2);
    return v.substr(v.find_first_not_of(' '));
  };
  // The lambda holds info by reference and looks for a break before each name. Without this one in
  // front, a field on the very first line would not be found.
  info.Output.insert(0, "\n");
  EXPECT_EQ(field("Title"), "Bericht") << info.Output;
  EXPECT_EQ(field("Keywords"), "eins, zwei") << info.Output;
  // An empty value leaves no entry in the file, not an entry with empty text.
  EXPECT_EQ(info.Output.find("Author:"), std::string::npos) << info.Output;
  // After saving, the document has a path, and a refresh without force is enough to show it along
  // with the new title.
  panel.Refresh(false);
  EXPECT_EQ(panel.TitleEdit()->Text(), "Bericht");
  EXPECT_EQ(panel.InfoText().rfind("Datei: " + dir.File("m.pdf") + "\n", 0), 0u);

  // The edits are 20 narrower than the panel: 150 gives 130. At 50 that would be 30, and the lower
  // bound of 60 takes over.
  panel.SetBounds(0, 0, 150, 400);
  EXPECT_EQ(panel.TitleEdit()->Width(), 130);
  panel.SetBounds(0, 0, 50, 400);
  EXPECT_EQ(panel.KeywordsEdit()->Width(), 60);

  // Without a document the panel has to empty itself, or the facts of the closed one would stay on
  // show.
  Host.Doc = nullptr;
  panel.Refresh(false);
  EXPECT_EQ(panel.TitleEdit()->Text(), "");
  EXPECT_EQ(panel.InfoText(), "");
}

TEST_F(PanelInfoTest, TextPanelKeepsItsText) {
  TzpTextPanel panel(nullptr, &Host);
  panel.SetText("Zeile 1\nZeile 2");
  EXPECT_EQ(panel.Text(), "Zeile 1\nZeile 2");
  // The memo is for reading: no typing, long lines are not wrapped, and a fixed-width font keeps
  // columns aligned.
  EXPECT_TRUE(panel.Memo()->ReadOnly());
  EXPECT_FALSE(panel.Memo()->WordWrap);
  EXPECT_EQ(panel.Memo()->FontFamily, "DejaVu Sans Mono");
}

// An attachment shown as text: at most the limit, cut before a whole character, ill-formed
// bytes replaced, and a line saying how much is left out.
TEST_F(PanelInfoTest, AttachmentTextIsBoundedAndWellFormed) {
  const std::string note = "\n\nDer Rest des Anhangs (";
  struct TCase {
    std::string In;
    size_t Limit;
    std::string Out;  // without the note
    size_t Rest;      // bytes left out
  };
  // Rest counts bytes of the input, not of the text shown. In the second row the limit of 5 falls
  // between the two bytes of the last character, so its first byte goes too and 6 - 4 = 2 are left
  // out. In the last row the stray bytes belong to no character, so the cut stays at 3 and each
  // becomes a replacement mark. The literals are split before "b" because b is a hex digit and
  // would be read into the escape.
  const TCase cases[] = {
      {"Hallo", 5, "Hallo", 0},
      {"abcd\xC3\xA4", 5, "abcd", 2},                 // cut inside "ä"
      {"\xF0\x9F\x98\x80x", 3, "", 5},              // cut inside a four-byte character
      {"\xF0\x9F\x98\x80x", 4, "\xF0\x9F\x98\x80", 1},
      {"a\xFF\xFE" "b", 10, "a\xEF\xBF\xBD\xEF\xBF\xBD" "b", 0},  // bytes that are no UTF-8
      {"a\x80\x80\x80\x80" "b", 3, "a\xEF\xBF\xBD\xEF\xBF\xBD", 3},
  };
  for (const TCase& c : cases) {
    const std::string text = ZpAttachmentText(ToBytes(c.In), c.Limit);
    // With nothing left out there is no note at all, so a short attachment appears exactly as it
    // is.
    const std::string expected =
        c.Out + (c.Rest ? note + std::to_string(c.Rest) + " Bytes) wird nicht angezeigt." : std::string());
    EXPECT_EQ(text, expected) << c.In;
  }
  // A large binary attachment: the first MiB, well-formed text, and the note.
  std::string binary(3 * 1024 * 1024, '\0');
  // 131 is odd, so the low byte runs through all 256 values before it repeats: 7, 138, 13 and so
  // on. The text is thus full of ill-formed sequences.
  for (size_t i = 0; i < binary.size(); ++i) binary[i] = static_cast<char>((i * 131 + 7) & 0xFF);
  const std::string text = ZpAttachmentText(ToBytes(binary));
  EXPECT_TRUE(IsValidUtf8(text));
  // A replacement mark takes three bytes, so a single bad byte may triple in size; the 200 leave
  // room for the note.
  EXPECT_LT(text.size(), 3 * kZpAttachmentTextLimit + 200);
  EXPECT_NE(text.find(note), std::string::npos);
  // The data contains brackets of its own, so the search runs from the end, where the note is.
  // stoul stops at the blank after the number, and the total minus the rest gives the bytes shown.
  const size_t shown = binary.size() - std::stoul(text.substr(text.rfind('(') + 1));
  EXPECT_LE(shown, kZpAttachmentTextLimit);
  // A UTF-8 character has at most four bytes, so backing up to its start gives away three at most.
  EXPECT_GE(shown, kZpAttachmentTextLimit - 3);
}

// --- Page commands ---

TEST_F(PanelInfoTest, PageCommandsActOnTheSelectionAsOneUndoStepEach) {
  TzpDocument doc;
  // The pages differ in width, 100, 300 and 500, so a later check can tell which one is left.
  doc.LoadPdf("", ToBytes(zef::test::PagesPdf({{100, 200}, {300, 400}, {500, 600}})), "");
  TzpCommandDialogs dialogs;
  int asked = 0;
  bool answer = false;
  dialogs.Confirm = [&](const std::string& AText) {
    ++asked;
    // The question names the number of selected pages; both deletions below select two.
    EXPECT_EQ(AText, "2 Seite(n) löschen?");
    return answer;
  };
  // Page indexes start at 0: this turns the first and the third page and must leave the one
  // between them alone.
  ZpRunPageCommand(doc, nullptr, "rotateright", {0, 2}, dialogs);
  EXPECT_EQ(doc.Pdf()->Pages(0)->Rotate(), 90);
  EXPECT_EQ(doc.Pdf()->Pages(1)->Rotate(), 0);
  // Turns the first page back by 90 degrees. The third stays at 90, which the move checks further
  // down rely on.
  ZpRunPageCommand(doc, nullptr, "rotateleft", {0}, dialogs);
  EXPECT_EQ(doc.Pdf()->Pages(0)->Rotate(), 0);
  EXPECT_TRUE(doc.CanUndo());

  ZpRunPageCommand(doc, nullptr, "delete", {0, 1}, dialogs);
  EXPECT_EQ(doc.Pdf()->PageCount(), 3) << "answered no";
  answer = true;
  ZpRunPageCommand(doc, nullptr, "delete", {0, 1}, dialogs);
  // One question per deletion, the refused one included, and none for turning pages.
  EXPECT_EQ(asked, 2);
  ASSERT_EQ(doc.Pdf()->PageCount(), 1);
  EXPECT_EQ(doc.Pdf()->Pages(0)->MediaBox().Width(), 500) << "the third page stays";

  // The blank page goes behind the selected one and takes over its size, but not its rotation.
  ZpRunPageCommand(doc, nullptr, "insertblank", {0}, dialogs);
  ASSERT_EQ(doc.Pdf()->PageCount(), 2);
  EXPECT_EQ(doc.Pdf()->Pages(1)->MediaBox().Width(), 500) << "the size of the page before";
  // The kept page is turned, the blank one is not: the rotation tells them apart.
  ASSERT_EQ(doc.Pdf()->Pages(0)->Rotate(), 90);
  ZpRunPageCommand(doc, nullptr, "moveup", {1}, dialogs);
  EXPECT_EQ(doc.Pdf()->Pages(0)->Rotate(), 0);
  // A move beyond the edge must change nothing; if it wrapped round, the turned page would come to
  // the front.
  ZpRunPageCommand(doc, nullptr, "moveup", {0}, dialogs);  // the first page stays
  EXPECT_EQ(doc.Pdf()->Pages(0)->Rotate(), 0);
  ZpRunPageCommand(doc, nullptr, "movedown", {0}, dialogs);
  EXPECT_EQ(doc.Pdf()->Pages(1)->Rotate(), 0);
  EXPECT_EQ(doc.Pdf()->Pages(0)->Rotate(), 90);
  // Takes back the move down, so the blank page with rotation 0 is in front again.
  doc.Undo();
  EXPECT_EQ(doc.Pdf()->Pages(0)->Rotate(), 0) << "the move was one undo step";
}

// --- Attachments ---

TEST_F(PanelInfoTest, AttachmentCommandsAddSaveOpenAndRemove) {
  ZEF_REQUIRE_TOOLS("pdfdetach", "sha256sum", "qpdf");
  zef::test::TTempDir dir;
  zef::test::WriteText(dir.File("daten.txt"), "Hallo Anhang\n");
  zef::test::WriteText(dir.File("beleg.pdf"), zef::test::PagesPdf({{200, 200}}));
  TzpDocument doc;
  doc.NewEmpty();
  TzpCommandDialogs dialogs;
  dialogs.OpenFiles = [&](const std::string&) {
    // The empty path in the middle has to be skipped: three entries, but two attachments added.
    return std::vector<std::string>{dir.File("daten.txt"), "", dir.File("beleg.pdf")};
  };
  EXPECT_EQ(ZpAttachAdd(doc, dialogs), 2);
  doc.SaveTo(dir.File("mit.pdf"), false);
  EXPECT_EQ(zef::test::RunProgram({"qpdf", "--check", dir.File("mit.pdf")}).ExitCode, 0);
  const auto list = zef::test::RunProgram({"pdfdetach", "-list", dir.File("mit.pdf")});
  EXPECT_NE(list.Output.find("daten.txt"), std::string::npos) << list.Output;
  EXPECT_NE(list.Output.find("beleg.pdf"), std::string::npos) << list.Output;

  std::string proposed;
  dialogs.SaveFile = [&](const std::string&, const std::string& AProposed) {
    proposed = AProposed;
    return dir.File("kopie.txt");
  };
  ASSERT_TRUE(ZpAttachSave(doc, "daten.txt", dialogs));
  EXPECT_EQ(proposed, "daten.txt");
  // sha256sum prints 64 hex digits and then the file name. The names differ, so only the digits
  // are compared.
  auto sum = [](const std::string& f) { return zef::test::RunProgram({"sha256sum", f}).Output.substr(0, 64); };
  EXPECT_EQ(sum(dir.File("kopie.txt")), sum(dir.File("daten.txt")));

  // The name decides nothing for the caller: AsDocument says whether the data is to be opened as a
  // PDF or shown as text.
  const TzpAttachmentOpen pdf = ZpAttachOpen(doc, "beleg.pdf");
  EXPECT_TRUE(pdf.AsDocument);
  EXPECT_EQ(pdf.Name, "beleg.pdf");
  const TzpAttachmentOpen text = ZpAttachOpen(doc, "daten.txt");
  EXPECT_FALSE(text.AsDocument);
  EXPECT_EQ(zef::test::ToString(text.Data), "Hallo Anhang\n");

  // With no attachment named the command raises an error; at this point no Confirm callback has
  // been set.
  EXPECT_THROW(ZpAttachRemove(doc, "", dialogs), Exception);
  // Caught by hand because the message itself is checked; ADD_FAILURE reports the case where
  // nothing is thrown.
  try {
    ZpAttachOpen(doc, "fehlt.bin");
    ADD_FAILURE();
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(), "Anhang \"fehlt.bin\" nicht lesbar.");
  }
  dialogs.Confirm = [](const std::string& AText) {
    EXPECT_EQ(AText, "Anhang „daten.txt“ entfernen?");
    return true;
  };
  ZpAttachRemove(doc, "daten.txt", dialogs);
  EXPECT_EQ(PdfListAttachments(doc.Pdf()).size(), 1u);
  doc.Undo();
  EXPECT_EQ(PdfListAttachments(doc.Pdf()).size(), 2u) << "removing is one undo step";
}

// Names inside a PDF are free text and may hold paths or control characters. The first part checks
// the cleaning by itself, the second that opening and saving use the cleaned name while the
// attachment is still found under its raw one.
TEST_F(PanelInfoTest, HostileAttachmentNamesNeverReachAFolder) {
  // Folders are cut off and the line break is dropped, which leaves x.pdf.
  EXPECT_EQ(ZpSafeAttachmentName("../../x\n.pdf"), "x.pdf");
  EXPECT_EQ(ZpSafeAttachmentName("/etc/passwd"), "passwd");
  // Backslashes count as separators on each platform, not just on Windows.
  EXPECT_EQ(ZpSafeAttachmentName("C:\\Temp\\a.xml"), "a.xml");
  // The last part is "..", which is no file name, so the default name steps in. The next line gets
  // there because nothing remains once the control characters are gone.
  EXPECT_EQ(ZpSafeAttachmentName("dir/.."), "Anhang");
  EXPECT_EQ(ZpSafeAttachmentName("\x01\x02"), "Anhang");
  // Characters that Windows forbids in file names are replaced one for one, so the length stays
  // the same.
  EXPECT_EQ(ZpSafeAttachmentName("a<b>c:d|e?.xml"), "a_b_c_d_e_.xml");

  TzpDocument doc;
  doc.NewEmpty();
  // Added through the PDF layer, with the raw name the lookups below have to match.
  PdfAddAttachment(doc.Pdf(), "../../x\n.pdf", ToBytes(zef::test::PagesPdf({{100, 100}})), "", "",
                   afrUnspecified, false);
  const TzpAttachmentOpen open = ZpAttachOpen(doc, "../../x\n.pdf");
  EXPECT_TRUE(open.AsDocument);
  EXPECT_EQ(open.Name, "x.pdf");
  std::string proposed;
  TzpCommandDialogs dialogs;
  dialogs.SaveFile = [&](const std::string&, const std::string& AProposed) {
    proposed = AProposed;
    // An empty path means the dialog was cancelled: saving returns false, but the proposed name
    // has been recorded by then.
    return std::string();
  };
  EXPECT_FALSE(ZpAttachSave(doc, "../../x\n.pdf", dialogs));
  EXPECT_EQ(proposed, "x.pdf");

  // A direction override would show "rechnung\u202Efdp.exe" as "rechnungexe.pdf": the program
  // file is neither offered for saving nor opened under that name, nor taken for a document.
  const std::string spoof = "rechnung\u202Efdp.exe";
  PdfAddAttachment(doc.Pdf(), spoof, ToBytes("MZ\x90"), "", "", afrUnspecified, false);
  const TzpAttachmentOpen exe = ZpAttachOpen(doc, spoof);
  EXPECT_EQ(exe.Name, "rechnung_fdp.exe");
  // The ending that counts is the real one, .exe, not the one a reader would see.
  EXPECT_FALSE(exe.AsDocument);
  EXPECT_FALSE(ZpAttachSave(doc, spoof, dialogs));
  EXPECT_EQ(proposed, "rechnung_fdp.exe");
}

// --- Media ---

TEST_F(PanelInfoTest, MediaAreCentredOnThePageAndSavedUnderTheirBareName) {
  ZEF_REQUIRE_TOOLS("cmp");
  const TpdfRect a4 = TpdfRect::Create(0, 0, 595.28, 841.89);
  // 297.64 is half the width of the page. Sound gets a bar of fixed height 48, 3D a square, video
  // and the rest 16:9, which makes 297.64 * 9 / 16 = 167.42.
  struct Case {
    TpdfMediaKind Kind;
    double Width, Height;
  } cases[] = {{mkAudio, 297.64, 48}, {mk3D, 297.64, 297.64}, {mkVideo, 297.64, 297.64 * 9 / 16},
               {mkOther, 297.64, 297.64 * 9 / 16}};
  for (const Case& c : cases) {
    const TpdfRect r = ZpMediaInsertRect(a4, c.Kind);
    EXPECT_NEAR(r.Width(), c.Width, 0.01) << int(c.Kind);
    EXPECT_NEAR(r.Height(), c.Height, 0.01) << int(c.Kind);
    // The left edge plus half the width is the middle of the rectangle, and this has to be the
    // middle of the page: 148.82 + 148.82 = 297.64.
    EXPECT_NEAR(r.Left + r.Width() / 2, 595.28 / 2, 0.01) << "centred";
    EXPECT_NEAR(r.Bottom + r.Height() / 2, 841.89 / 2, 0.01) << "centred";
  }

  zef::test::TTempDir dir;
  zef::test::WriteText(dir.File("ton.mp3"), "ID3 Klang");
  zef::test::WriteText(dir.File("liesmich.txt"), "kein Medium");
  TzpDocument doc;
  doc.LoadPdf("", ToBytes(zef::test::PagesPdf({{595, 842}, {400, 300}})), "");
  TzpCommandDialogs dialogs;
  std::string chosen, filter;
  dialogs.OpenFile = [&](const std::string&, const std::string& AFilter) {
    filter = AFilter;
    return chosen;
  };
  // chosen is still empty, which stands for a cancelled dialog; the filter text was captured all
  // the same.
  EXPECT_FALSE(ZpMediaInsert(doc, 1, dialogs)) << "cancelled";
  EXPECT_NE(filter.find("|*.mp4;"), std::string::npos) << filter;
  chosen = dir.File("liesmich.txt");
  try {
    ZpMediaInsert(doc, 1, dialogs);
    ADD_FAILURE();
  } catch (const std::exception& e) {
    EXPECT_STREQ(e.what(), "Dateityp wird als Medium nicht unterstützt.");
  }
  // Neither the cancelled nor the refused attempt may leave anything in the document.
  EXPECT_TRUE(PdfListMedia(doc.Pdf()).empty());
  chosen = dir.File("ton.mp3");
  ASSERT_TRUE(ZpMediaInsert(doc, 1, dialogs));
  const std::vector<TpdfMediaItem> items = PdfListMedia(doc.Pdf());
  ASSERT_EQ(items.size(), 1u);
  EXPECT_EQ(items[0].PageIndex, 1);
  EXPECT_EQ(items[0].FileName, "ton.mp3");
  // The page with index 1 is 400 by 300. Half its width is 200, so the left edge is (400 - 200) /
  // 2 = 100; with a height of 48 the lower edge is (300 - 48) / 2 = 126.
  EXPECT_NEAR(items[0].Rect.Left, 100, 0.01);
  EXPECT_NEAR(items[0].Rect.Bottom, 126, 0.01);

  std::string proposed;
  dialogs.SaveFile = [&](const std::string&, const std::string& AProposed) {
    proposed = AProposed;
    return dir.File("kopie.mp3");
  };
  ASSERT_TRUE(ZpSaveMedia(doc, items[0], dialogs));
  EXPECT_EQ(proposed, "ton.mp3");
  EXPECT_EQ(zef::test::RunProgram({"cmp", dir.File("ton.mp3"), dir.File("kopie.mp3")}).ExitCode, 0);
  // A single undo removes the sound, so saving it to a file has not added a step of its own.
  doc.Undo();
  EXPECT_TRUE(PdfListMedia(doc.Pdf()).empty()) << "inserting was one undo step";
}

}  // namespace
