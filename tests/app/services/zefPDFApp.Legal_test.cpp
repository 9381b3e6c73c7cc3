#include "app/services/zefPDFApp.Legal.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <functional>
#include <map>

#include <sys/wait.h>
#include <unistd.h>

#include "app/services/zefPDFApp.Dialogs.h"
#include "app/services/zefPDFApp.I18n.h"
#include "app/services/zefPDFApp.I18nState.h"
#include "app/services/zefPDFApp.Settings.h"
#include "platform/fmx/zefFmx.Forms.h"
#include "platform/fmx/graphics/zefFmx.Graphics.h"
#include "platform/fmx/zefFmx.StdCtrls.h"
#include "platform/rtl/zefRtl.Hash.h"
#include "platform/rtl/zefRtl.RegularExpressions.h"
#include "platform/rtl/zefRtl.StrUtils.h"
#include "platform/rtl/zefRtl.Threads.h"
#include "platform/rtl/zefRtl.Unicode.h"
#include "htmlviewer/viewer/uHtmlViewer.h"
#include "tests/app/AppTestSupport.h"
#include "tests/common/TestSupport.h"

namespace zefPDFApp_Legal_test {

namespace {

template <class T>
void Collect(TFmxObject* AObj, std::vector<T*>& AOut) {
  if (auto* t = dynamic_cast<T*>(AObj)) AOut.push_back(t);
  for (int32_t i = 0; i < AObj->ChildrenCount(); ++i) Collect(AObj->Children(i), AOut);
}

template <class T>
T* Find(TForm* AForm, const std::function<bool(T*)>& AWhich) {
  std::vector<T*> all;
  Collect(AForm, all);
  for (T* t : all)
    if (AWhich(t)) return t;
  return nullptr;
}

TButton* ButtonNamed(TForm* AForm, const std::string& AText) {
  return Find<TButton>(AForm, [&](TButton* b) { return b->Text() == AText; });
}

std::string Sha(const std::string& AText) {
  return BytesToHex(SHA256({reinterpret_cast<const uint8_t*>(AText.data()), AText.size()}));
}

class Legal : public ::testing::Test {
 protected:
  void SetUp() override {
    zef::test::AppTestSettings();
    for (const char* k : {"rechtliches.akzeptiert", "rechtliches.akzeptiert.zeit", "rechtliches.akzeptiert.sha256"})
      ZpSettings().SetString(k, "");
    zef::app::detail::SetLegalResourcesForTests([this](std::string_view AName) {
      const auto it = Res.find(std::string(AName));
      return it == Res.end() ? std::string() : it->second;
    });
  }
  void TearDown() override {
    zef::app::detail::SetLegalResourcesForTests(nullptr);
    zef::app::detail::ResetScriptForTests();
  }
  std::map<std::string, std::string> Res{
      {"LEGAL_INFO", R"({"binding_language":"de","lizenzbedingungen":{"version":"1.0"},"agb":{"version":"2.1"}})"},
      {"LEGAL_LIZENZBEDINGUNGEN_DE", "<h1>Lizenz</h1><p>Text &amp; mehr</p>"},
      {"LEGAL_LIZENZBEDINGUNGEN_EN", "<h1>Licence</h1>"},
      {"LEGAL_AGB_DE", "<h1>AGB</h1>"}};
};

// The versions string follows LEGAL_INFO; acceptance is needed until exactly that string is
// stored, and again after a version changes. Without LEGAL_INFO (as built today) never.
TEST_F(Legal, VersionsDecideWhetherToAsk) {
  EXPECT_EQ(ZpLegalVersions(), "lizenzbedingungen=1.0;agb=2.1");
  EXPECT_TRUE(ZpLegalNeedsAcceptance());
  ZpLegalRecordAcceptance();
  EXPECT_EQ(ZpLegalAcceptedVersions(), "lizenzbedingungen=1.0;agb=2.1");
  EXPECT_FALSE(ZpLegalNeedsAcceptance());
  const std::string stamp = ZpSettings().GetString("rechtliches.akzeptiert.zeit", "");
  ASSERT_EQ(stamp.size(), 24u) << stamp;
  EXPECT_EQ(stamp[10], 'T');
  EXPECT_EQ(stamp.substr(19, 1), ".");
  EXPECT_EQ(stamp.back(), 'Z');
  EXPECT_EQ(ZpSettings().GetString("rechtliches.akzeptiert.sha256", ""), ZpLegalAcceptanceDigest());

  Res["LEGAL_INFO"] = R"({"lizenzbedingungen":{"version":"1.1"},"agb":{"version":"2.1"}})";
  EXPECT_TRUE(ZpLegalNeedsAcceptance());
  for (const char* info : {"", "[1,2]", "{kaputt", R"({"status":"Platzhalter"})"}) {
    Res["LEGAL_INFO"] = info;
    EXPECT_EQ(ZpLegalVersions(), "") << info;
    EXPECT_FALSE(ZpLegalNeedsAcceptance()) << info;
  }
  Res["LEGAL_INFO"] = R"({"agb":{"version":"3"},"lizenzbedingungen":"kein Objekt"})";
  EXPECT_EQ(ZpLegalVersions(), "agb=3");
}

// German stays German; a language without its licence text reads English; a document missing
// in the language shown falls back to German. The digest names both texts of each document.
TEST_F(Legal, LanguagesFallBackAndTheDigestNamesWhatWasShown) {
  EXPECT_EQ(ZpLegalLanguage("de"), "de");
  EXPECT_EQ(ZpLegalLanguage("fr"), "en");
  EXPECT_EQ(ZpLegalLanguage("en"), "en");
  EXPECT_EQ(ZpLegalHtml(ldLicense, "fr"), "<h1>Licence</h1>");
  EXPECT_EQ(ZpLegalHtml(ldTerms, "fr"), "<h1>AGB</h1>");
  const std::string shown = ZpLegalLanguage("");
  EXPECT_EQ(ZpLegalAcceptanceDigest(),
            "lizenzbedingungen=" + Sha(Res["LEGAL_LIZENZBEDINGUNGEN_DE"]) + "/" + shown + ":" +
                Sha(ZpLegalHtml(ldLicense, "")) + ";agb=" + Sha("<h1>AGB</h1>") + "/" + shown + ":" +
                Sha("<h1>AGB</h1>") + ";");
}

// Declining records nothing; accepting records the versions; reading records nothing either.
TEST_F(Legal, OnlyAnAcceptedDialogRecords) {
  ZpScriptCancel();
  EXPECT_FALSE(ZpShowLegalDialog(true));
  EXPECT_EQ(ZpLegalAcceptedVersions(), "");
  ZpScriptAnswer({});
  EXPECT_TRUE(ZpShowLegalDialog(false, ldTerms));
  EXPECT_EQ(ZpLegalAcceptedVersions(), "");
  ZpScriptAnswer({});
  EXPECT_TRUE(ZpShowLegalDialog(true));
  EXPECT_EQ(ZpLegalAcceptedVersions(), "lizenzbedingungen=1.0;agb=2.1");
}

// The window: both documents behind their buttons, the note for acceptance, and a decline
// button only when acceptance is asked for.
TEST_F(Legal, WindowShowsBothDocumentsAndItsButtons) {
  zef::app::detail::ResetScriptForTests();
  int32_t shown = 0;
  std::function<void(TForm*)> step = [&](TForm* f) {
    ++shown;
    EXPECT_EQ(f->Caption(), "zefPDF: Lizenzbedingungen");
    EXPECT_EQ(f->ClientWidth(), 820);
    THtmlViewer* viewer = Find<THtmlViewer>(f, [](THtmlViewer*) { return true; });
    TButton* decline = ButtonNamed(f, "Ablehnen");
    TButton* close = ButtonNamed(f, shown == 1 ? "Akzeptieren" : "Schließen");
    if (!viewer || !decline || !close) {
      ADD_FAILURE() << "controls missing";
      f->SetModalResult(mrCancel);
      return;
    }
    EXPECT_FALSE(viewer->AllowRemoteImages());
    EXPECT_FALSE(viewer->EnableJavaScriptEngine());
    EXPECT_FALSE(viewer->PreferDeferredFirstPaint());
    const std::string first = Utf16ToUtf8(viewer->Html());
    // The viewer holds the page as it prepared it, with marks of its own between the tags and
    // in them (a tab laid out as a cell hands its spacing to the cell).
    EXPECT_NE(first.find("Lizenz</h1>"), std::string::npos) << first;
    EXPECT_NE(first.find("Text &amp; mehr</p>"), std::string::npos) << first;
    EXPECT_NE(first.find("<a href=\"legal:agb\""), std::string::npos) << first;
    EXPECT_EQ(first.find("legal:lizenzbedingungen"), std::string::npos) << first;
    EXPECT_EQ(first.find("Maßgeblich ist die deutsche Fassung.") != std::string::npos, shown == 1);
    EXPECT_EQ(decline->Visible(), shown == 1);
    // The tab link as the viewer raises it: the switch waits until the event has returned.
    viewer->Handlers().OnLinkActivate(viewer->Viewport(), {u"legal:agb", false, u""});
    EXPECT_EQ(Utf16ToUtf8(viewer->Html()), first);
    TThread::ForceQueue(nullptr, [viewer, decline, close, &shown] {
      const std::string terms = Utf16ToUtf8(viewer->Html());
      EXPECT_NE(terms.find("AGB</h1>"), std::string::npos) << terms;
      EXPECT_EQ(terms.find("legal:agb"), std::string::npos) << terms;
      EXPECT_NE(terms.find("<a href=\"legal:lizenzbedingungen\""), std::string::npos) << terms;
      // The acceptance note stays below either document.
      EXPECT_EQ(terms.find("Maßgeblich ist die deutsche Fassung.") != std::string::npos, shown == 1);
      if (shown == 2) {
        EXPECT_NE(terms.find("Gültige Fassung: lizenzbedingungen=1.0 · agb=2.1"), std::string::npos);
      }
      (shown == 1 ? decline : close)->Click();
    });
  };
  // The steps run once the window is modal.
  zef::app::detail::SetDialogHook([&](TForm* form) { TThread::ForceQueue(nullptr, [&step, form] { step(form); }); });
  EXPECT_FALSE(ZpShowLegalDialog(true));
  EXPECT_TRUE(ZpShowLegalDialog(false));
  zef::app::detail::SetDialogHook(nullptr);
  EXPECT_EQ(shown, 2);
  EXPECT_EQ(ZpLegalAcceptedVersions(), "");
}

// A grab of the window: the blue band across the top of the page and the buttons below it.
TEST_F(Legal, GrabShowsTheBandAboveTheText) {
  zef::app::detail::ResetScriptForTests();
  int64_t band = -1, bandRows = 0;
  zef::app::detail::SetDialogHook([&](TForm* form) {
    TThread::ForceQueue(nullptr, [&, form] {
      Application().ProcessMessages();
      if (std::getenv("ZEF_KEEP_GRAB")) {
        const std::vector<uint8_t> png = form->MakeScreenshotPng();
        zef::test::WriteText(std::getenv("ZEF_KEEP_GRAB"), std::string(png.begin(), png.end()));
      }
      const TBitmap shot = form->MakeScreenshot();
      band = 0;
      for (int32_t y = 0; y < shot.Height(); ++y) {
        int32_t inRow = 0;
        for (int32_t x = 0; x < shot.Width(); ++x) inRow += (shot.Pixel(x, y) & 0xFFFFFF) == 0x2B5797;
        band += inRow;
        bandRows += inRow > shot.Width() / 2;
      }
      form->SetModalResult(mrCancel);
    });
  });
  ZpShowLegalDialog(false);
  zef::app::detail::SetDialogHook(nullptr);
  // The band is the full width and as high as its two lines with their padding (about 70).
  EXPECT_GT(bandRows, 40) << band;
  EXPECT_LT(bandRows, 140) << band;
}

// Links of the texts: https and mailto reach xdg-open, plain http and other schemes nothing.
TEST_F(Legal, OnlySecureWebAndMailLinksLeave) {
  zef::app::detail::ResetScriptForTests();
  zef::test::TXdgOpenStub opener;
  zef::app::detail::SetDialogHook([&](TForm* form) {
    TThread::ForceQueue(nullptr, [form] {
      if (THtmlViewer* viewer = Find<THtmlViewer>(form, [](THtmlViewer*) { return true; }))
        for (const char16_t* link : {u"http://zefwerk.example/klartext", u"ftp://zefwerk.example/", u"javascript:x",
                                     u" https://zefwerk.example/agb ", u"mailto:recht@zefwerk.example"})
          viewer->Handlers().OnLinkActivate(viewer->Viewport(), {link, false, u""});
      form->SetModalResult(mrCancel);
    });
  });
  ZpShowLegalDialog(false);
  zef::app::detail::SetDialogHook(nullptr);
  EXPECT_EQ(opener.Calls(2), (std::vector<std::string>{"https://zefwerk.example/agb", "mailto:recht@zefwerk.example"}));
}

// Without documents in force the reading window says the texts are placeholders, never a
// version line with nothing after it.
TEST_F(Legal, PlaceholderTextsNameNoVersion) {
  zef::app::detail::ResetScriptForTests();
  Res.erase("LEGAL_INFO");
  std::string page;
  zef::app::detail::SetDialogHook([&](TForm* form) {
    TThread::ForceQueue(nullptr, [&page, form] {
      if (THtmlViewer* viewer = Find<THtmlViewer>(form, [](THtmlViewer*) { return true; }))
        page = Utf16ToUtf8(viewer->Html());
      form->SetModalResult(mrCancel);
    });
  });
  ZpShowLegalDialog(false);
  zef::app::detail::SetDialogHook(nullptr);
  EXPECT_NE(page.find("Platzhaltertexte des Inhabers: Eine gültige Fassung ist noch nicht eingetragen.</span>"),
            std::string::npos)
      << page;
  EXPECT_EQ(page.find("Gültige Fassung:"), std::string::npos);
}

// A close request from the window manager: ignored while the texts wait for acceptance, ending
// the reading window like its button.
TEST_F(Legal, CloseRequestIsIgnoredOnlyForAcceptance) {
  zef::app::detail::ResetScriptForTests();
  int32_t shown = 0;
  const std::function<void(TForm*)> step = [&](TForm* f) {
    ++shown;
    f->Close();
    if (shown == 1) {
      EXPECT_TRUE(f->Visible());
      EXPECT_EQ(f->ModalResult(), mrNone);
      TButton* decline = ButtonNamed(f, "Ablehnen");
      EXPECT_NE(decline, nullptr);
      if (decline) {
        decline->Click();
      } else {
        f->SetModalResult(mrCancel);  // never leave the dialog hanging
      }
    }
  };
  zef::app::detail::SetDialogHook([&](TForm* form) { TThread::ForceQueue(nullptr, [&step, form] { step(form); }); });
  EXPECT_FALSE(ZpShowLegalDialog(true));
  EXPECT_FALSE(ZpShowLegalDialog(false));
  zef::app::detail::SetDialogHook(nullptr);
  EXPECT_EQ(shown, 2);
  EXPECT_EQ(ZpLegalAcceptedVersions(), "");
}

// An acceptance reaches the settings file at once: another process reads the three settings with jq,
// and the digest text equals sha256sum of the texts (English shown for fr, the German one beside it).
TEST_F(Legal, AcceptanceIsSavedAtOnceWithTheDigestsOfTheShownTexts) {
  ZEF_REQUIRE_TOOLS("jq", "sha256sum");
  zef::app::detail::LanguageState().Current = "fr";
  ZpLegalRecordAcceptance();
  zef::app::detail::LanguageState().Current = "de";
  const std::string file = ZpSettings().SettingsFile();
  auto setting = [&](const char* AKey) {
    auto r = zef::test::RunProgram({"jq", "-r", std::string(".\"") + AKey + "\"", file});
    EXPECT_EQ(r.ExitCode, 0) << r.Output;
    return Trim(r.Output);
  };
  EXPECT_EQ(setting("rechtliches.akzeptiert"), "lizenzbedingungen=1.0;agb=2.1");
  EXPECT_TRUE(TRegEx8("^\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\d\\.\\d{3}Z$", roNone).IsMatch(setting("rechtliches.akzeptiert.zeit")));
  zef::test::TTempDir dir;
  auto sum = [&](const std::string& AText) {
    zef::test::WriteText(dir.File("t"), AText);
    auto r = zef::test::RunProgram({"sha256sum", dir.File("t")});
    return r.Output.substr(0, 64);
  };
  EXPECT_EQ(setting("rechtliches.akzeptiert.sha256"),
            "lizenzbedingungen=" + sum(Res["LEGAL_LIZENZBEDINGUNGEN_DE"]) + "/en:" + sum(Res["LEGAL_LIZENZBEDINGUNGEN_EN"]) +
                ";agb=" + sum(Res["LEGAL_AGB_DE"]) + "/en:" + sum(Res["LEGAL_AGB_DE"]) + ";");
  // A raised version asks again.
  EXPECT_FALSE(ZpLegalNeedsAcceptance());
  Res["LEGAL_INFO"] = R"({"lizenzbedingungen":{"version":"1.1"},"agb":{"version":"2.1"}})";
  EXPECT_TRUE(ZpLegalNeedsAcceptance());
}

// The acceptance is in the file even when the program is killed right after accepting: a child
// process records it and kills itself, jq reads the three settings.
TEST_F(Legal, AcceptanceSurvivesAKillRightAfterIt) {
  ZEF_REQUIRE_TOOLS("jq");
  Res["LEGAL_INFO"] = R"({"lizenzbedingungen":{"version":"7.3"},"agb":{"version":"7.4"}})";
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    ZpLegalRecordAcceptance();
    kill(getpid(), SIGKILL);
    _exit(0);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
  const std::string file = ZpSettings().SettingsFile();
  auto r = zef::test::RunProgram({"jq", "-r", ".\"rechtliches.akzeptiert\", .\"rechtliches.akzeptiert.sha256\", "
                                  ".\"rechtliches.akzeptiert.zeit\"", file});
  ASSERT_EQ(r.ExitCode, 0) << r.Output;
  const std::string out = Trim(r.Output);
  std::vector<std::string> lines;
  for (std::string_view line : SplitAt(out, '\n')) lines.emplace_back(line);
  ASSERT_EQ(lines.size(), 3u) << r.Output;
  EXPECT_EQ(lines[0], "lizenzbedingungen=7.3;agb=7.4");
  EXPECT_EQ(lines[1], ZpLegalAcceptanceDigest());
  EXPECT_TRUE(TRegEx8("^\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\d\\.\\d{3}Z$", roNone).IsMatch(lines[2])) << lines[2];
}

// The page of each tab: the shown document as text, the other as its link, the note only for
// acceptance, and both pages well-formed for html5lib's strict parser.
TEST_F(Legal, PagesOfBothTabs) {
  const std::string accept = ZpLegalPageHtml(ldLicense, true);
  const std::string terms = ZpLegalPageHtml(ldTerms, false);
  EXPECT_EQ(accept.rfind("<html><head><style>body{font-family:\"Zefwerk Sans\",Arial,sans-serif;", 0), 0u) << accept;
  EXPECT_NE(accept.find(".adresse{background:#F3F6FA;border-left:3px solid #2B5797;padding:8px 12px;margin:10px 0;"
                        "line-height:1.5}</style></head><body><div class=\"band\"><b>Lizenz- und Nutzungsbedingungen, "
                        "AGB</b><br><span>Bitte lesen und bestätigen Sie die Bedingungen, um zefPDF zu verwenden."
                        "</span></div><div class=\"tabs\"><span>Lizenz- und Nutzungsbedingungen</span><a href=\"legal:agb\">"
                        "AGB</a></div><table width=\"100%\" style=\"border-collapse:collapse\"><tr><td class=\"doc\">"
                        "<h1>Lizenz</h1><p>Text &amp; mehr</p></td></tr></table><table width=\"100%\" "
                        "style=\"border-collapse:collapse\"><tr><td class=\"doc\"><div class=\"hinweis\">Mit „Akzeptieren“"),
            std::string::npos)
      << accept;
  EXPECT_TRUE(accept.ends_with("Maßgeblich ist die deutsche Fassung.</div></td></tr></table></body></html>")) << accept;
  EXPECT_NE(terms.find("<span>Gültige Fassung: lizenzbedingungen=1.0 · agb=2.1</span>"), std::string::npos) << terms;
  EXPECT_NE(terms.find("<a href=\"legal:lizenzbedingungen\">Lizenz- und Nutzungsbedingungen</a><span>AGB</span>"),
            std::string::npos);
  EXPECT_EQ(terms.find("hinweis\">"), std::string::npos);
  if (zef::test::HavePythonModule("html5lib")) {
    // The page carries no doctype (the viewer needs none); everything else must satisfy the strict parser.
    for (const std::string& page : {accept, terms}) {
      auto r = zef::test::RunProgram({"/usr/bin/python3", "-c",
                                      "import html5lib,sys; html5lib.HTMLParser(strict=True).parse(sys.argv[1])",
                                      "<!DOCTYPE html>" + page});
      EXPECT_EQ(r.ExitCode, 0) << r.Output;
    }
  }
  const std::pair<const char*, TzpLegalLinkKind> links[] = {
      {"legal:agb", llShowDoc},      {" legal:lizenzbedingungen ", llShowDoc}, {"legal:AGB", llIgnore},
      {"https://zefwerk.example/", llExternal}, {"MAILTO:info@zefwerk.example", llExternal},
      {"http://zefwerk.example/", llIgnore},    {"javascript:alert(1)", llIgnore}, {"ftp://x", llIgnore}};
  for (const auto& [link, kind] : links) {
    TzpLegalDoc doc = ldLicense;
    EXPECT_EQ(ZpLegalLinkKind(link, doc), kind) << link;
    if (kind == llShowDoc) {
      EXPECT_EQ(doc, std::string(link).find("agb") != std::string::npos ? ldTerms : ldLicense) << link;
    }
  }
}

// The self-check: quiet while every language finds its texts through the fallbacks, naming each
// document missing also in German, and saying so when no texts are built in.
TEST_F(Legal, DialogProblems) {
  EXPECT_EQ(ZpLegalDialogProblems(), "");
  Res.erase("LEGAL_AGB_DE");
  const std::string problems = ZpLegalDialogProblems();
  EXPECT_EQ(problems.rfind("agb/de fehlt; ", 0), 0u) << problems;
  EXPECT_EQ(problems.find("lizenzbedingungen/"), std::string::npos) << problems;
  Res.erase("LEGAL_INFO");
  EXPECT_EQ(ZpLegalDialogProblems(), "keine Rechtstexte eingebaut (LEGAL_INFO fehlt)");
}

}  // namespace

}  // namespace zefPDFApp_Legal_test
