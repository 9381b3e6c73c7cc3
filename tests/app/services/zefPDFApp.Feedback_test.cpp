// Feedback: the context every report carries, the attachment and sending rules, and the
// support channel against a loopback HTTPS stand-in with its own test CA.
#include "app/services/zefPDFApp.Feedback.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "app/services/zefPDFApp.Dialogs.h"
#include "app/services/zefPDFApp.FeedbackForm.h"
#include "app/services/zefPDFApp.Settings.h"
#include "platform/fmx/zefFmx.StdCtrls.h"
#include "platform/fmx/zefFmx.WrapLabel.h"
#include "platform/rtl/zefRtl.Json.h"
#include "platform/rtl/zefRtl.Threads.h"
#include "tests/app/AppTestSupport.h"
#include "tests/common/TestSupport.h"
#include "tests/platform/fmx/FmxTestSupport.h"

namespace zefPDFApp_Feedback_test {

using namespace zef::test;

namespace {

// A text that does not parse is recorded as a failure, but the caller still gets a value and the
// test runs on.
TJsonValue Parse(const std::string& AText) {
  TJsonValue value;
  EXPECT_TRUE(JsonTryParse(AText, value)) << AText;
  return value;
}

// Gives "<missing>" both for an absent key and for a value that is not a string, so a lookup needs
// no null check and cannot be confused with an empty string.
std::string Field(const TJsonValue& AObject, const char* AName) {
  const TJsonValue* value = AObject.Find(AName);
  return value && value->IsString() ? value->AsString() : "<missing>";
}

TEST(FeedbackContext, PairsLimitsAndAscii) {
  AppTestSettings();
  // With the path command below, 14 commands are noted and 12 kept, so cmd1 and cmd2 drop out and
  // cmd3 becomes the oldest.
  for (int i = 1; i <= 13; ++i) ZpFeedbackNoteCommand("cmd" + std::to_string(i));
  ZpFeedbackNoteCommand("file.openpath:/home/anna/Steuer 2025.pdf");
  const std::vector<std::string> recent = ZpFeedbackRecentCommands();
  ASSERT_EQ(recent.size(), 12u);
  EXPECT_EQ(recent.front(), "cmd3");
  EXPECT_EQ(recent.back(), "file.openpath:…");  // no path in a report

  // Keys and values alternate in one flat list. The pair with the empty key is dropped, and so is
  // "dangling", which has no value after it.
  const std::string context = ZpFeedbackContext({"test", "selbsttest", "", "leer", "umlaut", "Größe ö", "lang",
                                                 std::string(10000, 'x'), "dangling"});
  // The allowed set is tab, line feed, carriage return and the characters 32 to 126; finding
  // nothing outside it proves the context is plain ASCII.
  EXPECT_EQ(context.find_first_not_of(std::string("\t\n\r") + [] {
              std::string ascii;
              for (char c = 32; c < 127; ++c) ascii += c;
              return ascii;
            }()),
            std::string::npos);
  // The umlaut travels as a JSON escape; parsing restores it, which the "umlaut" field below
  // confirms.
  EXPECT_NE(context.find("\\u00f6"), std::string::npos);
  const TJsonValue object = Parse(context);
  EXPECT_EQ(Field(object, "app"), "zefPDF");
  EXPECT_EQ(Field(object, "app_version"), "1.1.1.12");
  EXPECT_EQ(Field(object, "test"), "selbsttest");
  EXPECT_EQ(Field(object, "umlaut"), "Größe ö");
  // The value of 10000 characters is cut to 400, not dropped.
  EXPECT_EQ(Field(object, "lang").size(), 400u);
  EXPECT_EQ(object.Find("dangling"), nullptr);
  EXPECT_EQ(object.Find(""), nullptr);
  EXPECT_NE(Field(object, "last_commands").find("cmd3 cmd4"), std::string::npos);
  EXPECT_NE(Field(object, "last_commands").find("file.openpath:…"), std::string::npos);
  EXPECT_TRUE(Field(object, "theme") == "dark" || Field(object, "theme") == "light");
  // rfind with position 0 is a prefix test: the field may go on after the system text, but must
  // begin with it.
  EXPECT_EQ(Field(object, "os").rfind(ZpFeedbackOsText(), 0), 0u);

  // 30 pairs at most.
  std::vector<std::string> many;
  for (int i = 0; i < 40; ++i) many.insert(many.end(), {"k" + std::to_string(i), "v"});
  const std::string crowded = ZpFeedbackContext(many);
  size_t pairs = 0;
  // Each key and its string value are joined by this quote-colon-quote sequence, so counting it
  // counts the pairs.
  for (size_t at = crowded.find("\":\""); at != std::string::npos; at = crowded.find("\":\"", at + 1)) ++pairs;
  EXPECT_EQ(pairs, 30u);
  // Of the 40 given pairs k0 to k23 fit, which is 24; the other 6 of the 30 places go to fields
  // the context adds itself.
  EXPECT_NE(crowded.find("\"k23\""), std::string::npos);
  EXPECT_EQ(crowded.find("\"k24\""), std::string::npos);

  // Over 4000 characters: the recent commands go first.
  std::vector<std::string> big;
  // Eleven values of 400 characters make 4400, enough to pass the limit. The recent commands must
  // give way while the last given pair, b10, stays.
  for (int i = 0; i < 11; ++i) big.insert(big.end(), {"b" + std::to_string(i), std::string(400, 'y')});
  const std::string large = ZpFeedbackContext(big);
  EXPECT_EQ(large.find("last_commands"), std::string::npos);
  EXPECT_NE(large.find("\"b10\""), std::string::npos);
}

TEST(FeedbackContext, OsNamesReleaseAndKernel) {
  const std::string os = ZpFeedbackOsText();
  const TRunResult kernel = RunProgram({"uname", "-r"});
  // uname ends its output with a line break, which is cut off before the search.
  EXPECT_NE(os.find(kernel.Output.substr(0, kernel.Output.find('\n'))), std::string::npos) << os;
  const std::string release = ReadText("/etc/os-release");
  const size_t at = release.find("PRETTY_NAME=\"");
  // A system whose release file has no quoted PRETTY_NAME skips this check instead of failing.
  if (at != std::string::npos) {
    // 13 is the length of the searched text including its opening quote, so the name runs from
    // there to the next quote.
    const std::string pretty = release.substr(at + 13, release.find('"', at + 13) - at - 13);
    EXPECT_EQ(os.rfind(pretty, 0), 0u) << os;
  }
}

TEST(FeedbackRules, AttachmentsAndSending) {
  // The type follows from the extension in any letter case; a bare "pdf" without a dot has none
  // and gives an empty type.
  const std::pair<const char*, const char*> types[] = {{"rechnung.pdf", "application/pdf"}, {"bild.PNG", "image/png"},
                                                       {"foto.JPEG", "image/jpeg"},      {"a.jpg", "image/jpeg"},
                                                       {"programm.exe", ""},             {"ohnepunkt", ""},
                                                       {"pdf", ""}};
  for (const auto& [name, type] : types) EXPECT_EQ(ZpAttachmentContentType(name), type) << name;
  // 10485760 bytes are 10 * 1024 * 1024 and still accepted; one byte more is refused below.
  EXPECT_TRUE(ZpAttachmentAccepted("a.pdf", TBytes(10485760, 1)));
  EXPECT_FALSE(ZpAttachmentAccepted("a.pdf", TBytes(10485761, 1)));
  EXPECT_FALSE(ZpAttachmentAccepted("a.pdf", TBytes()));
  EXPECT_FALSE(ZpAttachmentAccepted("", TBytes(5, 1)));
  EXPECT_FALSE(ZpAttachmentAccepted("a.exe", TBytes(5, 1)));

  // Lengths count after trimming: "  ab  " is a title of 2 and fails, " 0123456789 " is a text of
  // 10 and passes. The upper bound for the text is 10000, also trimmed, so 10001 characters
  // between blanks fail.
  const struct {
    std::string Title, Text;
    bool Ok;
  } rules[] = {
      {"ab", "kurz", false},
      {"Idee aus dem Selbsttest", "Eine ausreichend lange Beschreibung der Idee.", true},
      {"Titel", "          ", false},
      {"  ab  ", "0123456789", false},
      {"abcd", " 0123456789 ", true},
      {"abcd", std::string(10000, 'z'), true},
      {"abcd", " " + std::string(10001, 'z') + " ", false},
  };
  for (const auto& r : rules) EXPECT_EQ(ZpFeedbackCanSend(r.Title, r.Text), r.Ok) << r.Title << "|" << r.Text.size();
}

TEST(FeedbackCrash, TextsAndReentryGuard) {
  EXPECT_EQ(ZpCrashSubject("EAccessViolation"), "Fehler: EAccessViolation");
  EXPECT_EQ(ZpCrashDescription("kaputt"), "Fehlermeldung: kaputt\n\nWas ich gerade getan habe:\n");
  {
    // Guards share one state: while the first lives, a second is created but reports that it did
    // not enter.
    TzpCrashGuard first;
    EXPECT_TRUE(first.Entered());
    TzpCrashGuard second;
    EXPECT_FALSE(second.Entered());
  }
  // Leaving the block destroyed both guards, so the state is free again and a new one can enter.
  TzpCrashGuard again;
  EXPECT_TRUE(again.Entered());
}

// Gives each test its own certificates, request log and server process, and points the support
// channel at them. Transport and address are settings of the process, so TearDown must put them
// back.
class SupportChannel : public ::testing::Test {
 protected:
  void SetUp() override {
    ZEF_REQUIRE_TOOLS("openssl", "python3");
    AppTestSettings();
    std::string ca, cert, key;
    // Returns an error text, empty on success, and fills in the three certificate values used
    // below.
    const std::string error = MakeTestTlsCertificates(FDir.Path(), "support.zefpdf.test", ca, cert, key);
    ASSERT_EQ(error, "");
    FLog = FDir.File("requests.log");
    WriteText(FLog, "");
    FServer = std::make_unique<TLoopbackServer>(std::vector<std::string>{
        "/usr/bin/python3", ZEF_SOURCE_DIR "/tests/app/support_server.py", cert, key, FLog});
    ASSERT_FALSE(FServer->Port().empty()) << "server did not start";
    // Connections to the test host on port 443 are led to the loopback port, so the address keeps
    // the host name the certificate was made for.
    ZpSetSupportTransport(ca, "support.zefpdf.test:443:127.0.0.1:" + FServer->Port(), 1000);
  }
  void TearDown() override {
    ZpSetSupportTransport("", "", 60000);
    ZpSettings().SetString("support.adresse", "");
    FServer.reset();
  }
  // The path selects how the server reacts. An empty path stores an empty address, which is the
  // case of no support channel being set up.
  bool Submit(const std::string& APath, TzpSupportResult& AResult, const std::string& AAttach = "",
              const TBytes& AData = {}) {
    ZpSettings().SetString("support.adresse", APath.empty() ? "" : "https://support.zefpdf.test" + APath);
    // The blanks around the subject are deliberate: the logged request must show "Betreff" without
    // them.
    return ZpSupportSubmit(fbIdea, "  Betreff  ", "Beschreibung lang genug", "{\"app\":\"zefPDF\"}", AAttach, AData,
                           AResult);
  }

  TTempDir FDir;
  std::string FLog;
  // Declared after FDir and so destroyed before it: the server object goes before the directory
  // holding its certificates and log.
  std::unique_ptr<TLoopbackServer> FServer;
};

TEST_F(SupportChannel, AcceptKnownRefuseStallAndNoAddress) {
  TzpSupportResult result;
  ASSERT_TRUE(Submit("/accept", result, "rechnung.pdf", ToBytes("%PDF-1.7")));
  EXPECT_EQ(result.TicketNo, "ZW-1001");
  EXPECT_FALSE(result.AlreadyExisted);
  EXPECT_EQ(ZpSupportOutcomeText(true, result), "Vielen Dank! Ihre Meldung wurde als Vorgang ZW-1001 angelegt.");
  // The log is parsed as one JSON value, so it has to be read while it holds a single request,
  // before the next Submit.
  const TJsonValue sent = Parse(ReadText(FLog));
  EXPECT_EQ(Field(sent, "subject"), "Betreff");
  // The context is sent as a string containing JSON, not as a nested object; Field would give
  // "<missing>" for an object.
  EXPECT_EQ(Field(sent, "context"), "{\"app\":\"zefPDF\"}");
  ASSERT_NE(sent.Find("attachment"), nullptr);
  EXPECT_EQ(Field(*sent.Find("attachment"), "content_type"), "application/pdf");
  // The Base64 form of the eight bytes "%PDF-1.7".
  EXPECT_EQ(Field(*sent.Find("attachment"), "data"), "JVBERi0xLjc=");

  // The same result object is used again, so the earlier ticket number and flag have to be
  // overwritten by each call.
  ASSERT_TRUE(Submit("/known", result));
  EXPECT_TRUE(result.AlreadyExisted);
  EXPECT_EQ(ZpSupportOutcomeText(true, result), "Vielen Dank! Diese Meldung liegt bereits vor (Vorgang ZW-0042).");

  EXPECT_FALSE(Submit("/refuse", result));
  EXPECT_EQ(ZpSupportOutcomeText(false, result), "Senden fehlgeschlagen: Betreff zu kurz");

  // The server does not complete this answer; the test asks only for some error text, not for its
  // wording.
  EXPECT_FALSE(Submit("/stall", result));
  EXPECT_FALSE(result.ErrorMessage.empty());

  EXPECT_FALSE(Submit("", result));
  EXPECT_EQ(ZpSupportOutcomeText(false, result), "Senden fehlgeschlagen: Keine Support-Adresse eingerichtet.");
  ZpSettings().SetString("support.adresse", "http://support.zefpdf.test/accept");
  EXPECT_FALSE(ZpSupportSubmit(fbBug, "abcd", "0123456789", "{}", "", {}, result));
  EXPECT_NE(result.ErrorMessage.find("https://"), std::string::npos);
}

// Searches depth first, the object itself before its children, and returns the first button with
// exactly this text or null. AObj must not be null.
TButton* ButtonNamed(TFmxObject* AObj, const std::string& AText) {
  if (auto* b = dynamic_cast<TButton*>(AObj); b && b->Text() == AText) return b;
  for (int32_t i = 0; i < AObj->ChildrenCount(); ++i)
    if (TButton* b = ButtonNamed(AObj->Children(i), AText)) return b;
  return nullptr;
}

// The form against the stand-in: attachment offered or not, the send button following the
// rule, a refusal keeping the texts, and a cleared attachment box sending without the file.
TEST_F(SupportChannel, FormSendsAndKeepsTextsAfterRefusal) {
  Application().Initialize();
  const TBytes pdf = ToBytes("%PDF-1.7");
  // The false makes the form modeless, so the call returns with it still open and ZpFeedbackDialog
  // can hand it out.
  ZpShowFeedbackDialog(fbBug, "", "", "{}", false, "rechnung.pdf", pdf);
  TzpFeedbackForm* f = ZpFeedbackDialog();
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(f->Caption(), "Fehler melden – zefPDF");
  ASSERT_NE(f->FAttachBox, nullptr);
  EXPECT_TRUE(f->FAttachBox->IsChecked());
  // The eight bytes show as 1 KB, so the size is rounded up, not down to 0.
  EXPECT_EQ(f->FAttachBox->Text(), "Datei anhängen: rechnung.pdf (1 KB)");
  EXPECT_FALSE(f->FSend->Enabled());
  // Top rows stack downwards, the bottom rows upwards from the buttons, the memo between.
  const float order[] = {f->FIntro->AbsoluteRect().Bottom, f->FTitleEdit->AbsoluteRect().Top,
                         f->FTitleEdit->AbsoluteRect().Bottom, f->FText->AbsoluteRect().Top,
                         f->FText->AbsoluteRect().Bottom,      f->FHint->AbsoluteRect().Top,
                         f->FHint->AbsoluteRect().Bottom,      f->FAttachBox->AbsoluteRect().Top,
                         f->FAttachBox->AbsoluteRect().Bottom, f->FSend->AbsoluteRect().Top};
  for (size_t i = 1; i < std::size(order); ++i) EXPECT_LE(order[i - 1], order[i] + 0.5f) << i;
  EXPECT_GT(f->FText->AbsoluteRect().Height(), 100);
  f->TestSetTexts("ab", "kurz");
  EXPECT_FALSE(f->FSend->Enabled());
  // Typing fires the change events: the button follows without a test hook.
  f->FTitleEdit->SetText("Absturz beim Drucken");
  f->FText->SetText("Beim Drucken schließt sich das Programm.");
  EXPECT_TRUE(f->FSend->Enabled());

  ZpSettings().SetString("support.adresse", "https://support.zefpdf.test/refuse");
  // The send is finished when Click returns, which is why the hint and the log can be checked
  // directly afterwards.
  f->FSend->Click();
  EXPECT_EQ(f->FHint->Text(), "Senden fehlgeschlagen: Betreff zu kurz");
  EXPECT_TRUE(f->FSend->Enabled());
  EXPECT_FALSE(f->FSent);
  EXPECT_EQ(f->FTitleEdit->Text(), "Absturz beim Drucken");
  EXPECT_NE(ReadText(FLog).find("\"attachment\""), std::string::npos);

  // Drops the refused request, so that the log again holds one JSON value when it is parsed below.
  WriteText(FLog, "");
  f->FAttachBox->SetIsChecked(false);
  ZpSettings().SetString("support.adresse", "https://support.zefpdf.test/accept");
  EXPECT_TRUE(f->TestSend());
  EXPECT_EQ(f->FLastResult.TicketNo, "ZW-1001");
  const TJsonValue sent = Parse(ReadText(FLog));
  EXPECT_EQ(sent.Find("attachment"), nullptr);
  EXPECT_EQ(Field(sent, "subject"), "Absturz beim Drucken");
  // Deleting the form must also clear the pointer ZpFeedbackDialog returns, or the next caller
  // would get a dangling one.
  delete f;
  EXPECT_EQ(ZpFeedbackDialog(), nullptr);

  // Too large, empty or of another type: no box.
  const std::pair<std::string, TBytes> refused[] = {
      {"gross.pdf", TBytes(10485761, 1)}, {"leer.pdf", {}}, {"programm.exe", pdf}};
  for (const auto& [name, data] : refused) {
    // Built directly and never shown: whether the box exists is settled by the constructor.
    TzpFeedbackForm form(fbWish, "Wunsch senden", "", "", "", "{}", name, data);
    EXPECT_EQ(form.FAttachBox, nullptr) << name;
  }
}

// Modal: a successful send shows the thanks with the case number and closes with OK; the
// crash report opens once, with its subject, and a second one while it shows does nothing.
TEST_F(SupportChannel, ModalSendAndCrashReentry) {
  Application().Initialize();
  zef::app::detail::ResetScriptForTests();
  // Queuing an answer switches scripted mode on and clearing removes that answer again, so the
  // thanks lands in ZpScriptMessages, where the test can read it.
  ZpScriptAnswer({});
  ZpScriptClear();
  ZpScriptMessages().clear();
  ZpSettings().SetString("support.adresse", "https://support.zefpdf.test/known");
  zef::app::detail::SetDialogHook([](TForm* form) {
    // The modal call below blocks, so the input is queued from the hook and runs while the dialog
    // is open.
    TThread::ForceQueue(nullptr, [form] {
      auto* f = dynamic_cast<TzpFeedbackForm*>(form);
      ASSERT_NE(f, nullptr);
      f->TestSetTexts("Idee aus dem Selbsttest", "Eine ausreichend lange Beschreibung der Idee.");
      ButtonNamed(f, "Senden")->Click();
    });
  });
  // Returns only once the form has closed; true stands for the successful send.
  EXPECT_TRUE(ZpShowFeedbackDialog(fbIdea, "", "", "{}", true));
  ASSERT_EQ(ZpScriptMessages().size(), 1u);
  EXPECT_NE(ZpScriptMessages()[0].find("Vielen Dank! Diese Meldung liegt bereits vor (Vorgang ZW-0042)."),
            std::string::npos);

  int32_t opened = 0;
  zef::app::detail::SetDialogHook([&opened](TForm* form) {
    ++opened;
    TThread::ForceQueue(nullptr, [form] {
      auto* f = dynamic_cast<TzpFeedbackForm*>(form);
      ASSERT_NE(f, nullptr);
      EXPECT_EQ(f->Caption(), "Unerwarteter Fehler – zefPDF");
      EXPECT_EQ(f->FTitleEdit->Text(), "Fehler: EAccessViolation");
      EXPECT_NE(f->FContext.find("\"exception_class\":\"EAccessViolation\""), std::string::npos);
      // Called while the first report is open, this must return without a form of its own;
      // otherwise opened would reach 2.
      ZpShowCrashDialog("EZweiter", "noch einer", true);
      // Escape closes the first report, which lets the blocking ZpShowCrashDialog below return.
      f->KeyDown(vk::Escape, 0, 0);
    });
  });
  ZpShowCrashDialog("EAccessViolation", "kaputt", true);
  EXPECT_EQ(opened, 1);
  // The hook holds a reference to the local counter and this fixture's TearDown does not remove
  // it, so it is taken out before the test ends.
  zef::app::detail::SetDialogHook(nullptr);
  zef::app::detail::ResetScriptForTests();
}

}  // namespace

}  // namespace zefPDFApp_Feedback_test
