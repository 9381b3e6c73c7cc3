// Catalogue bodies of the application services (dialogs, settings, branding, languages, splash)
// and of the closing cases: media, printing services, scanner, speech, brand font and closing.
#include <unicode/coll.h>

#include <cxxabi.h>

#include <atomic>
#include <chrono>
#include <typeinfo>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <thread>

#include <unistd.h>

#include <cmath>
#include <cstdlib>

#include "app/capture/zefPDFApp.InvoiceCapture.h"
#include "app/document/zefPDFApp.Actions.h"
#include "app/document/zefPDFApp.Commands.h"
#include "app/document/zefPDFApp.Document.h"
#include "app/document/zefPDFApp.Ocr.h"
#include "app/document/zefPDFApp.PageView.h"
#include "app/document/zefPDFApp.PageViewCore.h"
#include "app/selftest/zefPDFApp.SelfTest.h"
#include "app/services/zefPDFApp.Help.h"
#include "app/services/zefPDFApp.HelpChatDialog.h"
#include "app/services/zefPDFApp.HelpProvider.h"
#include "help/frame/zefHelp.ChatFrame.h"
#include "help/zefHelp.Conversation.h"
#include "app/services/zefPDFApp.Instance.h"
#include "app/services/zefPDFApp.Media.h"
#include "app/services/zefPDFApp.Printer.h"
#include "app/services/zefPDFApp.Scan.h"
#include "app/services/zefPDFApp.Speech.h"
#include "app/services/zefPDFApp.Branding.h"
#include "app/services/zefPDFApp.Busy.h"
#include "app/services/zefPDFApp.Certs.h"
#include "app/services/zefPDFApp.Dialogs.h"
#include "app/services/zefPDFApp.I18n.h"
#include "app/services/zefPDFApp.I18nState.h"
#include "app/services/zefPDFApp.Modules.h"
#include "app/services/zefPDFApp.Settings.h"
#include "app/services/zefPDFApp.Startup.h"
#include "app/services/zefPDFApp.Theme.h"
#include "app/services/zefPDFApp.ThemeApply.h"
#include "app/window/zefPDFApp.Panels.Search.h"
#include "app/window/zefPDFApp.Panels.h"
#include "app/window/zefPDFApp.Main.h"
#include "platform/fmx/zefFmx.AppFonts.h"
#include "platform/fmx/zefFmx.CheckListBox.h"
#include "platform/fmx/zefFmx.Focus.h"
#include "platform/fmx/zefFmx.Forms.h"
#include "platform/fmx/zefFmx.PaintBox.h"
#include "platform/fmx/zefFmx.Svg.h"
#include "platform/fmx/graphics/zefFmx.TextEngine.h"
#include "platform/fmx/graphics/zefFmx.TextLayout.h"
#include "pdf/core/zefPdf.Crypt.h"
#include "pdf/core/zefPdf.Document.h"
#include "pdf/core/zefPdf.Progress.h"
#include "einvoice/syntax/zefEInvoice.Formats.h"
#include "einvoice/syntax/zefEInvoice.Hybrid.h"
#include "einvoice/model/zefEInvoice.Model.h"
#include "einvoice/validate/zefEInvoice.Validate.h"
#include "pdf/forms/zefPdf.Forms.h"
#include "pdf/write/zefPdf.Layers.h"
#include "pdf/forms/zefPdf.Xfa.h"
#include "pdf/image/zefPdf.Images.h"
#include "pdf/pki/zefPdf.CryptoCms.h"
#include "pdf/pki/zefPdf.CryptoPk.h"
#include "pdf/pki/zefPdf.CryptoPkcs12.h"
#include "pdf/pki/zefPdf.CryptoX509.h"
#include "pdf/pki/zefPdf.Signature.h"
#include "pdf/text/zefPdf.Text.h"
#include "pdf/tools/zefPdf.Search.h"
#include "pdf/write/zefPdf.Media.h"
#include "pdf/write/zefPdf.Outline.h"
#include "pdf/write/zefPdf.StructTree.h"
#include "platform/fmx/zefFmx.StdCtrls.h"
#include "platform/rtl/zefRtl.Unicode.h"
#include "ui/ribbon/zefRibbon.Ribbon.h"
#include "ui/ribbon/zefRibbon.StatusBar.h"
#include "ui/ribbon/zefRibbon.Styler.h"
#include "platform/rtl/zefRtl.DateUtils.h"
#include "ui/dock/zefDockManager.Manager.h"
#include "ui/ribbon/zefRibbon.Backstage.h"
#include "ui/ribbon/zefRibbon.BrandFonts.h"
#include "ui/ribbon/zefRibbon.MacMenu.h"
#include "platform/rtl/zefRtl.Files.h"
#include "platform/rtl/zefRtl.StrUtils.h"
#include "platform/rtl/zefRtl.SysUtils.h"

namespace fs = std::filesystem;

namespace zef::selftest::detail_service_cases {

// Runs the call and tells whether it raised.
template <class F>
bool Raises(F&& ACall) {
  // The return value of the call is dropped and only exceptions derived from std::exception count
  // as raised. Anything else that is thrown passes through and ends the calling case instead of
  // being reported as false.
  try {
    ACall();
  } catch (const std::exception&) {
    return true;
  }
  return false;
}

bool Near(double A, double B, double ATolerance) { return A > B - ATolerance && A < B + ATolerance; }

// An empty APart is found in any text, so a caller that searches for a computed part must first
// make sure that it isn't empty. The printer case does this for the program path.
bool Has(const std::string& AText, const std::string& APart) { return AText.find(APart) != std::string::npos; }

int32_t CurrentYear() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  // localtime_r fills the caller's own structure, while localtime would hand out a static buffer
  // shared between threads. The field tm_year counts from 1900, so 125 becomes 2025.
  localtime_r(&now, &local);
  return local.tm_year + 1900;
}

std::string TypeNameOf(const std::type_info& AType) {
  int status = 0;
  // The demangler allocates its result with malloc, which is why the name is released with free
  // and not with delete. On failure the status isn't zero and the raw name is copied instead;
  // freeing a null pointer does nothing. The copy into the string has to come before the free.
  char* name = abi::__cxa_demangle(AType.name(), nullptr, nullptr, &status);
  std::string out = status == 0 && name ? name : AType.name();
  std::free(name);
  return out;
}

std::string BoolText(bool AValue) { return AValue ? "True" : "False"; }

std::string ReadFileText(const std::string& AFileName) {
  // Binary mode keeps the bytes as they are. A file that can't be opened yields an empty string
  // and no exception, so a caller notices it only through a failed check of the content.
  std::ifstream in(AFileName, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteBytes(const std::string& AFileName, const TBytes& AData) {
  // Truncating matters when a file of the same name is left from an earlier run: without it a
  // shorter text could keep old bytes at its end. The binary flag keeps line feed bytes inside PDF
  // and PNG data untouched.
  std::ofstream out(AFileName, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(AData.data()), static_cast<std::streamsize>(AData.size()));
}

std::string CleanDir(const std::string& ADir) {
  std::error_code ec;
  // Makes two spellings of one folder comparable. The path becomes absolute, "." and ".." are
  // resolved textually without following symbolic links, and closing slashes are removed because
  // lexically_normal keeps them. "/tmp/x/../y/" becomes "/tmp/y", while the root "/" survives
  // through the size test of the loop.
  std::string s = fs::absolute(fs::path(ADir), ec).lexically_normal().string();
  while (s.size() > 1 && s.back() == '/') s.pop_back();
  return s;
}

// ---- 39: dialogs answered from the script --------------------------------------------------

void Dialogs(TzpSelfTest& T, TzpSelfTestFiles&) {
  // Each dialog call here is preceded by ZpScriptAnswer or ZpScriptCancel, which decides how the
  // next dialog ends. The pairs must stay together: an answer that is moved or left out would be
  // missing at its own dialog or reach a different one. After a cancel the variable passed in has
  // to keep its old value, which is why most cancel checks look at it as well.
  TAlphaColor c = 0xFF000000;
  // The script gives the colour as plain RGB text. The expected value has the alpha byte FF in
  // front, so "#1264A3" must arrive as 0xFF1264A3, a fully opaque colour.
  ZpScriptAnswer({"#1264A3"});
  const bool picked = ZpPickColor("Farbe", c);
  T.Check(picked && c == 0xFF1264A3, "ZpPickColor übernimmt die Farbe: " + IntToHex(c, 8));
  // A start value that differs from the colour just picked. If it were the same, a cancelled
  // dialog that still wrote its last answer would go unnoticed.
  c = 0xFF112233;
  ZpScriptCancel();
  T.Check(!ZpPickColor("Farbe", c) && c == 0xFF112233, "ZpPickColor abgebrochen: Farbe unverändert");

  ZpScriptAnswer({"#C62828"});
  T.Exec("color:mehr");
  // The annotation style keeps its channels as fractions from 0 to 1, not as bytes. C6 is 198 and
  // 28 is 40, so the expected values are 198/255 for red and 40/255 for green and blue. The
  // tolerance of 0.01 absorbs rounding on the way.
  const TpdfColor& col = T.Form()->AnnotStyle().Color;
  T.Check(Near(col.R, 198.0 / 255, 0.01) && Near(col.G, 40.0 / 255, 0.01) && Near(col.B, 40.0 / 255, 0.01),
          "Weitere Farben: Anmerkungsfarbe gesetzt");
  ZpScriptCancel();
  T.Exec("color:mehr");
  T.Check(Near(T.Form()->AnnotStyle().Color.R, 198.0 / 255, 0.01), "Weitere Farben abgebrochen: Farbe bleibt");
  // The main form is shared with the other cases, so the red chosen through the dialog is replaced
  // before the case goes on.
  T.Exec("color:blau");

  std::string f = T.FixturePath("vorgabe");
  ZpScriptAnswer({T.FixturePath("gewaehlt")});
  T.Check(ZpSelectFolder("Ordner", f) && f == T.FixturePath("gewaehlt"), "ZpSelectFolder liefert den Ordner");
  f = "vorher";
  ZpScriptCancel();
  T.Check(!ZpSelectFolder("Ordner", f) && f == "vorher", "ZpSelectFolder abgebrochen: Vorgabe bleibt");

  std::vector<TzpField> fields = {TzpField::Text("Name", "Wert"), TzpField::Password("Kennwort"),
                                  TzpField::Memo("Notiz", "a"), TzpField::Choice("Wahl", {"eins", "zwei"}, "zwei")};
  T.Check(fields[0].Kind == fkText && fields[0].Caption == "Name" && fields[0].Value == "Wert", "Textfeld");
  T.Check(fields[1].Kind == fkPassword && fields[1].Caption == "Kennwort" && fields[1].Value.empty(), "Kennwortfeld");
  T.Check(fields[2].Kind == fkMemo && fields[2].Value == "a", "mehrzeiliges Feld");
  T.Check(fields[3].Kind == fkChoice && fields[3].Choices.size() == 2 && fields[3].Value == "zwei", "Auswahlfeld");
  T.Check(ZpScriptActive(), "Skriptbetrieb aktiv (keine Fenster)");

  // The answers are matched to the fields by position: "Neu" goes to the text field, "wolkig" to
  // the password, "b" to the memo and "eins" to the choice. "eins" is deliberately not the
  // preselected "zwei", otherwise an ignored answer would look the same as an accepted one.
  ZpScriptAnswer({"Neu", "wolkig", "b", "eins"});
  const bool asked = ZpAsk("Eingabe", fields);
  T.Check(asked && fields[0].Value == "Neu" && fields[1].Value == "wolkig" && fields[3].Value == "eins",
          "ZpAsk übernimmt die Antworten");
  ZpScriptCancel();
  T.Check(!ZpAsk("Eingabe", fields), "ZpAsk abgebrochen");

  std::string s = "alt";
  ZpScriptAnswer({"neu"});
  T.Check(ZpAskText("Titel", "Text", s, false) && s == "neu", "ZpAskText");

  ZpScriptAnswer({T.FixturePath("a.pdf"), T.FixturePath("b.pdf")});
  // With multiple selection the result is still one string: the paths are joined by a line feed,
  // in the order they were chosen. Code that takes this result must split it before using it as a
  // file name. The earlier content of the variable, "neu", is replaced and not extended.
  T.Check(ZpOpenFile("Öffnen", ZpFilterPdf(), s, true) && s == T.FixturePath("a.pdf") + "\n" + T.FixturePath("b.pdf"),
          "ZpOpenFile mit Mehrfachauswahl");
  ZpScriptAnswer({T.FixturePath("c.pdf")});
  T.Check(ZpSaveFile("Speichern", ZpFilterPdf(), "c.pdf", s) && s == T.FixturePath("c.pdf"), "ZpSaveFile");
  ZpScriptCancel();
  T.Check(!ZpSaveFile("Speichern", ZpFilterPdf(), "c.pdf", s), "ZpSaveFile abgebrochen");

  ZpScriptAnswer({"ja"});
  T.Check(ZpConfirm("Frage?"), "ZpConfirm ja");
  ZpScriptAnswer({"nein"});
  T.Check(!ZpConfirm("Frage?"), "ZpConfirm nein");
  ZpScriptAnswer({"ja"});
  // The three-way question returns 6 for yes, 7 for no and 2 for cancel. None of these is zero, so
  // the result must be compared with a number; used as a condition it would be true for each of
  // the three.
  T.Check(ZpConfirmCancel("Frage?") == 6, "ZpConfirmCancel ja");
  ZpScriptAnswer({"nein"});
  T.Check(ZpConfirmCancel("Frage?") == 7, "ZpConfirmCancel nein");
  ZpScriptCancel();
  T.Check(ZpConfirmCancel("Frage?") == 2, "ZpConfirmCancel abbrechen");

  // The message list keeps growing over all scripted dialogs, so it's emptied first and the search
  // below sees only the two messages of this case. The prefixes "Info: " and "Fehler: " tell which
  // of the two functions collected a text.
  ZpScriptMessages().clear();
  ZpInfo("Hinweis aus dem Selbsttest");
  ZpError("Fehler aus dem Selbsttest");
  std::string messages;
  for (const std::string& m : ZpScriptMessages()) messages += m + "\n";
  T.Check(messages.find("Info: Hinweis aus dem Selbsttest") != std::string::npos &&
              messages.find("Fehler: Fehler aus dem Selbsttest") != std::string::npos,
          "Meldungen gesammelt");

  // An answer that nobody took would be handed to the next dialog, perhaps in another case.
  // ZpScriptClear drops it, and a dialog without a prepared answer raises an exception. A
  // forgotten answer therefore shows up as an error and not as a window waiting for a user.
  ZpScriptAnswer({"übrig"});
  ZpScriptClear();
  T.Check(Raises([&] { ZpAskText("Titel", "Text", s, false); }),
          "nach ZpScriptClear keine vorbereitete Antwort mehr");

  const std::string pdf = ZpFilterPdf(), open = ZpFilterOpen(), image = ZpFilterImage();
  T.Check(Has(pdf, "*.pdf"), "Filter PDF");
  T.Check(Has(open, "*.pdf") && Has(open, "*.xml"), "Filter Öffnen");
  T.Check(Has(ZpFilterXml(), "*.xml"), "Filter XML");
  T.Check(Has(image, "*.png") && Has(image, "*.jpg"), "Filter Bilder");
  T.Check(Has(ZpFilterAll(), "*.*"), "Filter alle Dateien");
  T.Check(Has(ZpFilterHtml(), "*.html"), "Filter HTML");

  bool seen = false;
  const std::string caption = "Selbsttest: Textanzeige";
  const std::string content = "Inhalt der Textanzeige aus dem Selbsttest";
  // The closer must exist before ZpShowText is called, because the text window is found and
  // answered while that call is still running. The callback inspects the controls at that moment;
  // once the call has returned, the window can no longer be searched. The lambda refers to the
  // local variables seen and content, which are declared earlier and therefore outlive it.
  auto closer = std::make_unique<TzpModalCloser>(
      "", caption, mrOk, [&seen, &content](TCommonCustomForm* AForm) { seen = ContainsControlText(AForm, content); });
  ZpShowText(caption, content);
  T.Check(closer->Found, "Textfenster angezeigt");
  closer.reset();
  T.Check(seen, "Text im Fenster");
}

// ---- 40: settings in the test folder -------------------------------------------------------

void Settings(TzpSelfTest& T, TzpSelfTestFiles&) {
  TzpSettings& s = ZpSettings();
  T.Check(&s == &ZpSettings(), "gemeinsame Einstellungen (eine Instanz)");
  // Checked before anything is saved, since the whole case writes to this folder. Both sides go
  // through CleanDir, so a closing slash or a relative path doesn't count as a difference.
  const std::string dir = CleanDir(s.FDir);
  T.Check(SameText(dir, CleanDir(T.Config())), "Einstellungen im Testordner: " + dir);
  std::error_code ec;
  T.Log("  Arbeitsordner: " + fs::current_path(ec).string() + ", Einstellungen: " + dir);

  // Brings the file up to date with the shared instance. The second instance reads the style from
  // disk, and without this save it could differ from a value that has so far changed only in
  // memory.
  s.Save();
  auto recentPath = [&T](int32_t AIndex) { return T.FixturePath(Format("zuletzt-%d.pdf", {AIndex})); };
  {
    TzpSettings second;
    second.Load();
    T.Check(second.GetString("ui.style", "") == s.GetString("ui.style", ""), "zweite Instanz liest dieselbe Datei");
    second.SetString("endtest.text", "Grüße aus dem Endtest");
    second.SetInt("endtest.zahl", 4711);
    // After twelve additions the ten newest remain, 12 down to 3. Adding 3 again moves it from the
    // last place to the first, which gives 3, 12, 11 and so on down to 4: still ten entries and
    // none of them twice.
    for (int32_t i = 1; i <= 12; ++i) second.AddRecent(recentPath(i));
    second.AddRecent(recentPath(3));
    const std::vector<std::string> recent = second.Recent();
    T.Check(recent.size() == 10 && recent.front() == recentPath(3),
            "Liste begrenzt, zuletzt geöffnete vorn, ohne Doppel");
    second.Save();
  }
  {
    // A third instance that has never seen the values in memory. What it returns can only come
    // from the file that the second one saved, umlauts included. Keys that don't exist must give
    // back the default of the call, 7 and "vorgabe" here.
    TzpSettings third;
    third.Load();
    T.Check(third.GetString("endtest.text", "") == "Grüße aus dem Endtest", "Text gespeichert und gelesen");
    T.Check(third.GetInt("endtest.zahl", 0) == 4711, "Zahl gespeichert und gelesen");
    T.Check(third.GetInt("gibt.es.nicht", 7) == 7 && third.GetString("gibt.es.nicht", "vorgabe") == "vorgabe",
            "Vorgaben bei fehlenden Schlüsseln");
    const std::vector<std::string> recent = third.Recent();
    T.Check(recent.size() == 10 && recent.front() == recentPath(3), "zuletzt geöffnete gespeichert");
  }
  T.Check(fs::is_regular_file(fs::path(dir) / "settings.json", ec), "settings.json im Testordner");
  // The shared instance is saved again at the end. It never loaded the entries that the second
  // instance put into the same file.
  s.Save();
  const int64_t t = ZpElapsedMs();
  // sleep_for waits at least the given time, so 30 ms must pass. The check asks for more than 24
  // ms, which leaves some room for a clock with coarse steps.
  std::this_thread::sleep_for(std::chrono::milliseconds(30));
  T.Check(ZpElapsedMs() - t > 24, "ZpElapsedMs zählt");
}

// ---- 45: branding, resource libraries ------------------------------------------------------

void Branding(TzpSelfTest& T, TzpSelfTestFiles&) {
  const std::string& svg = ZpLogoSvgSource();
  T.Check(svg.find("<svg") != std::string::npos, "Logo als SVG");
  {
    // Created without an owner and held by the unique_ptr, although its parent is the main form.
    // It's therefore destroyed at the end of the block and doesn't stay behind on the window. With
    // HitTest off, mouse events aren't meant for the logo but for what lies beneath it.
    std::unique_ptr<TSkSvg> logo(ZpCreateLogo(nullptr, T.Form(), 48));
    T.Check(logo && logo->Parent() == T.Form() && logo->Width() == 48 && logo->Height() == 48 && !logo->HitTest(),
            "Logo-Steuerelement (48, ohne Maus)");
    T.Check(logo && logo->Source() == svg, "Logo zeigt die SVG-Quelle");
  }
  // The title line: product first, then the current year and the company.
  const std::string title = ZpTitleBase();
  const std::string year = IntToStr(CurrentYear());
  T.Check(StartsStr("zefPDF", title) && title.find(year) != std::string::npos &&
              title.find(kZpCompanyName) != std::string::npos,
          "Titelzeile mit Jahr und Firma: " + title);

  const std::string libFile[] = {ZpLibraryFile(zlkLanguages), ZpLibraryFile(zlkResources)};
  std::error_code ec;
  T.Check(fs::is_regular_file(libFile[0], ec),
          "Sprachbibliothek gefunden: " + libFile[0] + " (" + ZpLibraryProbe(zlkLanguages) + ")");
  T.Check(fs::is_regular_file(libFile[1], ec),
          "Ressourcenbibliothek gefunden: " + libFile[1] + " (" + ZpLibraryProbe(zlkResources) + ")");

  const std::vector<std::string> langs = ZpLibraryNames(zlkLanguages);
  // Only entries with the prefix LANG_ count as language packs. At least 40 are needed, the same
  // lower limit that the language case sets for the list offered to the user.
  int32_t packs = 0;
  for (const std::string& n : langs)
    if (StartsText("LANG_", n)) ++packs;
  T.Check(packs > 39 && TextInList(langs, "LANG_DE") && TextInList(langs, "LANG_EN"),
          Format("Sprachpakete (%d)", {packs}));
  const std::vector<std::string> res = ZpLibraryNames(zlkResources);
  T.Check(TextInList(res, "STYLE_HELL") && TextInList(res, "STYLE_DUNKEL") && TextInList(res, "LOGO_SVG") &&
              TextInList(res, "NOTICES"),
          "Ressourcen: Styles, Logo, Lizenzhinweise");
  // One buffer serves both reads. For the entry that doesn't exist only the return value counts,
  // since the buffer has already been filled by the successful read before.
  TBytes bytes;
  // The library carries only small style books here: the window toolkit keeps its own style.
  T.Check(ZpLibraryRead(zlkResources, "STYLE_DUNKEL", bytes) && !bytes.empty(), "Style Dunkel lesbar");
  T.Check(!ZpLibraryRead(zlkResources, "GIBT_ES_NICHT", bytes), "fehlender Eintrag");
  T.Check(ZpResourceText("LOGO_SVG").find("<svg") != std::string::npos, "Logo als Text");
  T.Check(!Trim(ZpResourceText("NOTICES")).empty(), "Lizenzhinweise als Text");
}

// ---- 46: languages -------------------------------------------------------------------------

void Languages(TzpSelfTest& T, TzpSelfTestFiles&) {
  // The active language is checked first because this and other cases compare texts with German
  // literals. In another language many of them would fail without being wrong. German is also the
  // source language, so a translation returns its key unchanged.
  T.Check(ZpLanguageCurrent() == "de", "Selbsttest läuft deutsch");
  T.Check(ZpTr("Kennwort") == "Kennwort", "Deutsch: Quelltext ist die Übersetzung");
  T.Check(ZpTrFmt("Seite %d von %d", {1, 3}) == "Seite 1 von 3", "Deutsch: ZpTrFmt");
  const std::vector<TzpLanguage> list = ZpLanguages();
  // The user's collation ignoring case, as the list is sorted.
  UErrorCode status = U_ZERO_ERROR;
  std::string loc = zef::app::detail::LocaleName();
  // Cuts the character set and modifier off a POSIX locale name, so "de_DE.UTF-8" and "de_DE@euro"
  // both become "de_DE". When neither sign occurs, find_first_of returns npos and the whole name
  // is kept.
  loc = loc.substr(0, loc.find_first_of(".@"));
  // The collator belongs to the caller, hence the unique_ptr. ICU functions do nothing when the
  // status passed in already holds an error, so it has to start as U_ZERO_ERROR. If no collator
  // can be made, the pointer is cleared and the order of the list isn't checked at all.
  std::unique_ptr<icu::Collator> coll(icu::Collator::createInstance(icu::Locale(loc.c_str()), status));
  // Secondary strength compares letters and accents but not case. With the stricter default, two
  // names that differ only in case could be reported as unsorted although the list treats them as
  // equal.
  if (U_SUCCESS(status) && coll) coll->setStrength(icu::Collator::SECONDARY);
  else coll.reset();
  bool de = false, en = false;
  for (size_t i = 0; i < list.size(); ++i) {
    de = de || list[i].Tag == "de";
    en = en || list[i].Tag == "en";
    // A fresh status for each comparison, as an error left from one pair would make ICU skip the
    // next. Only a predecessor that sorts strictly after its successor is reported; equal
    // neighbours are fine. T.Check is called just for a violation, so a sorted list adds no result
    // lines of its own.
    UErrorCode st = U_ZERO_ERROR;
    if (i > 0 && coll && coll->compareUTF8(list[i - 1].NativeName, list[i].NativeName, st) == UCOL_GREATER)
      T.Check(false, "nicht sortiert: " + list[i].NativeName);
  }
  T.Check(de && en && list.size() >= 40,
          Format("%d Sprachen, Deutsch und Englisch dabei", {static_cast<int64_t>(list.size())}));
  T.Check(ZpStartupLanguageName() == "Deutsch", "Name der aktiven Sprache: " + ZpStartupLanguageName());
  const std::string sys = ZpSystemLanguage();
  // Two characters that lower-casing leaves unchanged. A full locale such as "de_DE" fails through
  // its length and "DE" through the comparison.
  T.Check(sys.size() == 2 && sys == LowerCase(sys), "Systemsprache als ISO-Kürzel: " + sys);

  // The stored choice is read before it's changed and written back on both ways out: in the
  // handler when something throws, and after the block otherwise. Without that the next start
  // would use "fr". A separate settings object reads the file to show that the choice was really
  // saved, while the running language stays "de".
  const std::string saved = ZpLanguageSaved();
  try {
    ZpLanguageSave("fr");
    T.Check(ZpLanguageSaved() == "fr", "Sprache gespeichert");
    {
      TzpSettings fresh;
      fresh.Load();
      T.Check(fresh.GetString("ui.sprache", "") == "fr", "Sprache in settings.json");
    }
    T.Check(ZpLanguageCurrent() == "de", "Wechsel wirkt erst nach dem Neustart");
  } catch (...) {
    ZpLanguageSave(saved);
    throw;
  }
  ZpLanguageSave(saved);
  T.Check(ZpLanguageSaved() == saved, "Sprachwahl zurückgesetzt");
}

// ---- 47: splash window and trace sink ------------------------------------------------------

bool StartupFormLeft() { return FindVisibleForm("TzpStartupForm") != nullptr; }

// Shows the real splash window and finds it by its class name among the visible forms.
// ZpStartupVisible and the search for the form are checked separately, because the state may
// already say hidden while the window is still there. The trace sink is tested afterwards with a
// replacement that is removed again.
void Splash(TzpSelfTest& T, TzpSelfTestFiles&) {
  T.Check(!ZpStartupVisible(), "im Selbsttest kein Ladebildschirm");
  ZpStartupShow();
  T.Check(ZpStartupVisible(), "Ladebildschirm gezeigt");
  TCommonCustomForm* w = FindVisibleForm("TzpStartupForm");
  T.Check(w != nullptr, "Fenster des Ladebildschirms sichtbar");
  ZpStartupStep("Selbsttest-Schritt", "Selbsttest-Detail", 0.5f);
  T.Check(w && ContainsControlText(w, "Selbsttest-Schritt") && ContainsControlText(w, "Selbsttest-Detail"),
          "Schritt angezeigt");
  ZpStartupFinish("Selbsttest fertig");
  constexpr int32_t kMaxWaits = 80;
  // ZpStartupFinish doesn't have to close the window at once, so the messages are pumped until
  // it's gone, at most 80 times 50 ms or 4 seconds. The bound keeps a window that never closes
  // from hanging the run. The extra 150 ms that follow give the form itself time to disappear.
  for (int32_t i = 0; i < kMaxWaits && ZpStartupVisible(); ++i) T.Pump(50);
  T.Pump(150);
  T.Check(!ZpStartupVisible() && !StartupFormLeft(), "Ladebildschirm geschlossen");
  ZpStartupShow();
  // The immediate way out, used when another dialog is about to open. It gets one short pump
  // instead of the waiting loop above, so a delayed close would fail here.
  ZpStartupHideNow();
  T.Pump(50);
  T.Check(!ZpStartupVisible() && !StartupFormLeft(),
          "Ladebildschirm sofort ausgeblendet (Dokument mit eigenem Dialog)");
  T.Form()->BringToFront();

  // The sink is global and the normal log depends on it, so it's copied first and put back on both
  // ways out. The replacement holds its own share of the vector, which keeps the lines alive for
  // as long as any copy of the lambda exists.
  const std::function<void(const std::string&)> kept = ZpTraceSink;
  auto lines = std::make_shared<std::vector<std::string>>();
  try {
    ZpTraceSink = [lines](const std::string& ALine) { lines->push_back(ALine); };
    ZpTrace("Spur aus dem Selbsttest");
    T.Check(lines->size() == 1 && lines->front() == "Spur aus dem Selbsttest", "ZpTrace schreibt ins Ablaufprotokoll");
    // An unset sink is a valid state: ZpTrace must simply do nothing. The list still has one line
    // afterwards, so the second text wasn't recorded.
    ZpTraceSink = nullptr;
    ZpTrace("ohne Empfänger");
    T.Check(lines->size() == 1, "ohne Empfänger keine Wirkung");
  } catch (...) {
    ZpTraceSink = kept;
    throw;
  }
  ZpTraceSink = kept;
}

// ---- 52: batch actions ---------------------------------------------------------------------

void Actions(TzpSelfTest& T, TzpSelfTestFiles&) {
  TzpAction a = TzpAction::Default();
  T.Check(a.Name.empty() && a.OptimizeDpi == 150 && a.OutputFormat == "pdf" && a.Suffix.empty() &&
              a.Password.empty() && !a.Sanitize,
          "Vorgaben: PDF, 150 dpi, ohne Kennwort");
  T.Check(a.StepCount() == 0, Format("Standardaktion ohne Schritte (%d)", {a.StepCount()}));
  a.Name = "Endtest-Aktion";
  a.Sanitize = true;
  a.RedactTerms = "Geheim; Vertraulich";
  a.RedactEmail = true;
  a.PageNumbers = true;
  a.Watermark = "ENTWURF";
  a.PdfA = "2b";
  a.Password = "schirmen-am-ufer";
  a.OutputFormat = "docx";
  a.Suffix = "_neu";
  // RedactTerms and RedactEmail are both set but count as a single redaction step. The name of the
  // action adds nothing. The password is a step too, which is why the copy read back from JSON
  // further down has 6 steps and not 7.
  T.Check(a.StepCount() == 7, Format("7 Schritte, Schwärzen zählt einmal (%d)", {a.StepCount()}));
  const std::string json = a.ToJson();
  T.Check(Has(json, "\"Endtest-Aktion\"") && Has(json, "\"docx\"") && Has(json, "\"_neu\""), "als JSON geschrieben");
  // Searches for the password itself and not for a key name, so it would be noticed wherever in
  // the text it ended up. The action still holds its password at this point, so the search isn't
  // for an empty text.
  T.Check(!Has(json, a.Password), "Kennwort wird nicht gespeichert");
  const TzpAction b = TzpAction::FromJson(json);
  T.Check(b.Name == a.Name && b.RedactTerms == a.RedactTerms && b.Sanitize && b.RedactEmail && b.PageNumbers &&
              !b.RedactIban && b.Watermark == "ENTWURF" && b.PdfA == "2b" && b.OutputFormat == "docx" &&
              b.Suffix == "_neu" && b.OptimizeDpi == 150,
          "aus JSON zurückgelesen");
  T.Check(b.Password.empty() && b.StepCount() == 6,
          Format("zurückgelesen ohne Kennwort: 6 Schritte (%d)", {b.StepCount()}));
  // Only two keys are given. All others must take the values of TzpAction::Default, here 150 dpi
  // and "pdf", and the single step comes from "optimize". Action files with fewer keys therefore
  // remain readable.
  const TzpAction partial = TzpAction::FromJson(R"({"name": "Teilweise", "optimize": true})");
  T.Check(partial.Name == "Teilweise" && partial.Optimize && partial.OptimizeDpi == 150 &&
              partial.OutputFormat == "pdf" && partial.StepCount() == 1,
          "fehlende Werte = Vorgaben");
  T.Check(Raises([] { TzpAction::FromJson("keine Aktion"); }), "ungültige Aktionsdatei wird abgelehnt");
  const std::string dir = CleanDir(ZpActionDir());
  T.Check(dir == CleanDir((fs::path(CleanDir(ZpSettings().FDir)) / "actions").string()),
          "Ablage im Einstellungsordner: " + ZpActionDir());
  ZpSaveAction(a);
  std::error_code ec;
  // The name of the action is also its file name, with ".json" added. Saving, listing and deleting
  // all go by this name, so the same text must be used for the three of them.
  const fs::path file = fs::path(dir) / "Endtest-Aktion.json";
  T.Check(fs::is_regular_file(file, ec), "Aktion im Ablageordner gespeichert");
  T.Check(TextInList(ZpActionNames(), "Endtest-Aktion"), "in der Liste der Aktionen");
  ZpDeleteAction("Endtest-Aktion");
  T.Check(!fs::exists(file, ec), "Aktion gelöscht");
}

// ---- 56: single instance -------------------------------------------------------------------

void SingleInstance(TzpSelfTest& T, TzpSelfTestFiles&) {
  T.Check(!ZpForwardToRunningInstance(), "Selbsttest gibt nichts an eine laufende Instanz ab");
  // The flag is shared with the listener because nothing here unregisters it, and it may be called
  // after the case has returned. A captured reference to a local variable would then point to a
  // dead stack frame. The pump gives arguments sent by another process a chance to arrive.
  auto called = std::make_shared<bool>(false);
  ZpInstanceListen([called](const std::vector<std::string>&) { *called = true; });
  T.Pump(100);
  T.Check(!*called, "keine fremden Argumente empfangen");
}

// ---- 57: media formats ---------------------------------------------------------------------

void Media(TzpSelfTest& T, TzpSelfTestFiles&) {
  struct TMediaRow {
    const char* Mime;
    const char* File;  // null keeps the file name
    const char* Extension;
    const char* Label;
  };
  static const TMediaRow kRows[] = {
      {"video/mp4", nullptr, ".mp4", "MP4-Video"},
      {"AUDIO/MPEG", nullptr, ".mp3", "MP3 (Groß-/Kleinschreibung egal)"},
      {"application/x-msdownload", nullptr, "", "Programmdatei wird nicht abgespielt"},
      {"", "film.mp4", ".mp4", "ohne MIME-Typ: aus der Dateiendung abgeleitet"},
      {"", "programm.exe", "", "unbekannte Endung: nicht abspielbar"},
      {"video/mp4", nullptr, ".mp4", "Endung nur aus dem MIME-Typ, nie aus dem Namen im PDF"},
  };
  // One item is used for all rows, and the file name is replaced only when a row brings one. The
  // last row therefore still carries "programm.exe" from the row before and must yield ".mp4" all
  // the same, since the MIME type goes first. Reordering the rows would take this meaning away.
  TpdfMediaItem item;
  for (const TMediaRow& r : kRows) {
    item.MimeType = r.Mime;
    if (r.File) item.FileName = r.File;
    T.Check(ZpMediaExtension(item) == r.Extension, r.Label);
  }
  T.Progress("    · Media: einfügen");
  TpdfDocument doc;
  doc.InsertPage(0, TpdfRect{0, 0, 595.28, 841.89});
  // Carries "ftyp" at byte offset 4, where an MP4 file has it, but is no real video. This is
  // enough for inserting and listing; the case never plays it.
  const std::string clip = "....ftypisom erfundene Videodaten fuer den Selbsttest";
  PdfInsertMedia(&doc, 0, TpdfRect{100, 400, 300, 520}, "clip.mp4", TBytes(clip.begin(), clip.end()), nullptr);
  T.Progress("    · Media: auflisten");
  const std::vector<TpdfMediaItem> media = PdfListMedia(&doc);
  T.Check(media.size() == 1 && media[0].Embedded && ZpMediaExtension(media[0]) == ".mp4",
          "eingebettetes Video: .mp4");
  T.Progress("    · Media: Wiedergabe ablehnen");
  // The checks below index the first entry, and T.Check alone isn't relied on to stop the case, so
  // an unexpected number of media ends it here.
  if (media.size() != 1) return;
  // Each refusal test starts from a copy of the valid item and changes one thing: first the
  // embedding, then the MIME type. That way the exception can be put down to this one property.
  TpdfMediaItem external = media[0];
  external.Embedded = false;
  T.Check(Raises([&] { ZpPlayMedia(&doc, external); }), "externes Medium wird nicht abgespielt");
  TpdfMediaItem program = media[0];
  program.MimeType = "application/x-msdownload";
  T.Check(Raises([&] { ZpPlayMedia(&doc, program); }), "unbekanntes Format wird nicht abgespielt");
}

// ---- 60: print-menu entries ----------------------------------------------------------------

void WriteLines(const fs::path& AFile, std::initializer_list<const char*> ALines) {
  std::ofstream out(AFile, std::ios::binary | std::ios::trunc);
  for (const char* l : ALines) out << l << '\n';
}

void Printer(TzpSelfTest& T, TzpSelfTestFiles&) {
  T.Check(ZpPrinterSpoolFile().empty(),
          "außerhalb von Windows keine Ausgabedatei (Linux: CUPS-Anschluss, macOS: PDF-Menü)");
  const int64_t start = ZpElapsedMs();
  ZpPrinterWatch();
  T.Check(ZpElapsedMs() - start < 1000, "macOS: kein Wächter nötig (PDF-Menü)");
  // A fresh private folder instead of a guessable name in the shared temporary folder.
  std::string tmpl = (fs::path(PrivateTempFolder()) / "zefpdf-pdfdienste-XXXXXX").string();
  // mkdtemp replaces the six X in the string itself, so it needs a writable buffer, and creates
  // the folder for the current user only. The path may be taken over only after the call, when the
  // final name is in place. On failure nothing has been created and the case ends with an
  // exception.
  if (!::mkdtemp(tmpl.data())) throw Exception("Ordner für die Druckdienste nicht angelegt: " + tmpl);
  const fs::path dir(tmpl);
  try {
    std::vector<std::string> entries = ZpMacPrintServicesInstall(dir.string());
    T.Check(entries.size() == 2, "macOS: zwei Einträge im PDF-Menü: " + IntToStr(static_cast<int64_t>(entries.size())));
    if (entries.size() == 2) {
      const std::string first = ReadFileText(entries[0]), second = ReadFileText(entries[1]);
      std::error_code ec;
      // The program path is made absolute because a script started from another folder couldn't
      // resolve a relative one. It may be empty when there are no arguments, and an empty text
      // would be found in any script; the check therefore asks for a non-empty path as well.
      const std::string program = ZpProgramArgs().empty() ? std::string() : fs::absolute(ZpProgramArgs()[0], ec).lexically_normal().string();
      T.Check(StartsStr("#!/bin/sh", first) && Has(first, "--gedruckt=") && !program.empty() && Has(first, program),
              "macOS: „In zefPDF öffnen“ startet zefPDF mit dem Druck");
      T.Check(StartsStr("#!/bin/sh", second) && Has(second, "--gedruckt-rechnung="), "macOS: „Als E-Rechnung erfassen“");
      // Two files prepared for the second installation: one with an entry name and the marker line
      // "# zefPDF-Druckdienst", and one without either. The first has to be gone afterwards and
      // the second has to remain, so the cleanup can't just empty the folder.
      WriteLines(dir / "Open in zefPDF", {"#!/bin/sh", "# zefPDF-Druckdienst"});
      WriteLines(dir / "Fremd", {"#!/bin/sh", "exit 0"});
      entries = ZpMacPrintServicesInstall(dir.string());
      T.Check(!fs::exists(dir / "Open in zefPDF", ec) && fs::exists(dir / "Fremd", ec),
              "macOS: alte eigene Einträge entfernt, fremde unberührt");
    }
  } catch (...) {
    // The folder is removed on both ways out. The overload with an error code doesn't report a
    // failed removal by throwing, so the original exception is the one passed on.
    std::error_code ec;
    fs::remove_all(dir, ec);
    throw;
  }
  std::error_code ec;
  fs::remove_all(dir, ec);
}

// ---- 61: scanner ---------------------------------------------------------------------------

void Scanner(TzpSelfTest& T, TzpSelfTestFiles&) {
  // Logged and not checked, because the answer depends on the machine the test runs on.
  T.Log("  Scannen verfügbar: " + BoolText(ZpScanAvailable()));
  // Availability follows the SANE library; there is no system scan dialog on this platform.
  T.Check(!ZpScanHasSystemDialog(), "macOS: Scannen noch nicht angebunden");
}

// ---- 62: speech ----------------------------------------------------------------------------

bool OnPath(const std::string& AProgram) {
  // Searches the folders of PATH for an executable file and stops at the first hit. An unset
  // variable is treated as an empty one, since a string can't be built from a null pointer. Empty
  // entries are skipped, so the current folder isn't searched on their account.
  const char* path = std::getenv("PATH");
  const std::string all = path ? path : "";
  for (const std::string_view dir : SplitAt(all, ':')) {
    if (dir.empty()) continue;
    const std::string file = (fs::path(std::string(dir)) / AProgram).string();
    if (::access(file.c_str(), X_OK) == 0) return true;
  }
  return false;
}

void Speech(TzpSelfTest& T, TzpSelfTestFiles&) {
  const bool available = ZpSpeechAvailable();
  T.Log("  Sprachausgabe verfügbar: " + BoolText(available));
  // The result of the service is compared with a search of its own, so the check holds on machines
  // with and without the tool.
  T.Check(available == OnPath("espeak-ng"), "„espeak-ng“ erkannt");
  // The text goes to the tool's standard input: no file of it is left anywhere.
  ZpStopSpeaking();
  // A text of blanks only must not start a process; ZpSpeakingPid stays 0, its value for no speech
  // running. The later checks add "|| !available", so that a machine without the tool passes them
  // without having spoken.
  ZpSpeak("   ");
  T.Check(ZpSpeakingPid() == 0, "leerer Text wird nicht vorgelesen");
  ZpSpeak("zefPDF liest vor.");
  T.Check(ZpSpeakingPid() != 0 || !available, "Text an die Sprachausgabe übergeben");
  ZpStopSpeaking();
  T.Pump(100);
  T.Check(ZpSpeakingPid() == 0 || !available, "Abbrechen ohne Fehler");
}

// ---- 63: main window keys, close query, direct opening -------------------------------------

uint16_t PressKey(TzpSelfTest& T, uint16_t AKey, char32_t AChar, TShiftState AShift, uint32_t APumpMs) {
  // Calls the form's key handler directly and needs no event from the window system. The handler
  // takes key and character by reference and sets the key to 0 when it has used it. A result of 0
  // therefore means handled, and the unchanged code means that the key was left for others. With
  // APumpMs 0 no messages are processed.
  uint16_t key = AKey;
  char32_t ch = AChar;
  T.Form()->FormKeyDown(key, ch, AShift);
  if (APumpMs) T.Pump(APumpMs);
  return key;
}

void MainWindow(TzpSelfTest& T, TzpSelfTestFiles&) {
  TzpMainForm* form = T.Form();
  T.Check(form->TabCount() > 0, "Dokumente offen");
  // A custom zoom is set before the shortcuts are tried, so the change to one of the fit modes is
  // visible. The same is done again before the last Ctrl+0, as the view would otherwise still be
  // in a fit mode.
  T.Exec("view.zoom100");
  T.Check(T.ActivePageView()->ZoomMode() == zmCustom, "fester Zoom");
  T.Check(PressKey(T, 48, 0, ssCtrl, 60) == 0 && T.ActivePageView()->ZoomMode() == zmFitPage, "Strg+0: ganze Seite");
  T.Check(PressKey(T, 50, 0, ssCtrl, 60) == 0 && T.ActivePageView()->ZoomMode() == zmFitWidth, "Strg+2: Seitenbreite");
  T.Exec("view.zoom100");
  // The Command key arrives as Ctrl on this platform.
  T.Check(PressKey(T, 48, 0, ssCtrl, 60) == 0 && T.ActivePageView()->ZoomMode() == zmFitPage,
          "⌘0: ganze Seite (macOS)");
  T.Progress("    · F1 und Umschalt+F1");
  T.Check(PressKey(T, 112, 0, 0, 300) == 0, "F1: Hilfe-Chat");
  T.Check(PressKey(T, 112, 0, ssShift, 300) == 0 && HelpFormVisible(), "Umschalt+F1: Hilfe");
  T.Pump(100);
  form->BringToFront();
  // A plain letter must come back unchanged, otherwise typing in the window would be swallowed by
  // the main form.
  T.Check(PressKey(T, 66, U'b', 0, 0) == 66, "andere Tasten bleiben unberührt");

  // canClose starts as true here and as false in the second part, the opposite of what's expected
  // each time. A handler that didn't write it would fail both checks.
  T.ActiveDocument()->SetModified(true);
  ZpScriptCancel();
  bool canClose = true;
  form->FormCloseQuery(canClose);
  T.Check(!canClose, "Abbrechen verhindert das Schließen");
  // All tabs are marked unmodified, not just the active one, because the close query concerns the
  // whole window. One changed document would ask a question for which no answer is prepared.
  for (int32_t i = 0; i < form->TabCount(); ++i)
    if (form->Tab(i)->Doc) form->Tab(i)->Doc->SetModified(false);
  canClose = false;
  form->FormCloseQuery(canClose);
  T.Check(canClose, "ohne Änderungen darf das Fenster schließen");

  T.Progress("    · Öffnen über OpenBytes");
  const int32_t tabs = form->TabCount();
  const std::string direct = T.FixturePath("direkt.pdf");
  T.WriteFixturePdf(direct);
  const TBytes bytes = ReadAllBytes(direct);
  form->OpenBytes(direct, bytes, "");
  T.Pump(60);
  T.Check(form->TabCount() == tabs + 1 && T.ActiveDocument()->Pdf()->PageCount() == 3, "OpenBytes öffnet einen Reiter");
  T.Check(form->TabCount() > 0 && form->Tab(form->TabCount() - 1) && form->Tab(form->TabCount() - 1)->Doc,
          "Reiter über den Index");
  TBytes locked;
  {
    // Builds the protected file in memory. The document exists only inside this block, and the
    // encrypted bytes are all that's kept of it. They're opened below under a name for which the
    // case writes no file, so OpenBytes must work from the data alone.
    TzpDocument doc;
    doc.LoadPdf(direct, bytes, "");
    ZpEncrypt(doc, "wolkig", "wolkig", {ppPrint});
    locked = doc.SaveToBytes();
  }
  T.Check(TpdfDocument::NeedsPassword(locked), "Testdatei verlangt ein Kennwort");
  form->OpenBytes("geschuetzt-direkt.pdf", locked, "wolkig");
  T.Pump(60);
  T.Check(form->TabCount() == tabs + 2 && T.ActiveDocument()->Pdf()->IsEncrypted(),
          "geschütztes PDF mit Kennwort geöffnet");
  // The count explains the sequence: two tabs were added and closing the protected one leaves one.
  // "file.openpath" on the direct file must then return to its open tab and not add another, and
  // the last close brings the number back to the start. Clearing the modified flag each time
  // avoids a question about saving.
  T.ActiveDocument()->SetModified(false);
  T.Exec("file.close");
  T.Exec("file.openpath:" + direct);
  T.ActiveDocument()->SetModified(false);
  T.Exec("file.close");
  T.Check(form->TabCount() == tabs, "wieder geschlossen");
}

// ---- 64: brand font ------------------------------------------------------------------------

float LayoutWidth(const std::string& AFamily, const std::string& AText) {
  // Measures one line of text in the given family. The width limit of 5000 is far beyond the texts
  // used here, so no line break can shorten the result, and the size is the same for every call.
  // Differences between two results then come from the font alone.
  TTextLayout layout;
  layout.Font.Family = AFamily;
  layout.Font.Size = 14;
  layout.MaxSize = TPointF{5000, 100};
  layout.Text = AText;
  return layout.TextWidth();
}

void BrandFont(TzpSelfTest& T, TzpSelfTestFiles&) {
  // The good path ends with the return inside this block. Everything after it runs only when
  // registering the fonts has failed, and gathers details for the message.
  if (ZefRibbonRegisterBrandFonts("")) {
    const std::shared_ptr<IFMXSystemFontService> service = FmxSystemFontService();
    std::string described = "(kein Schriftdienst)", family;
    if (service) {
      const std::string name = service->GetDefaultFontFamilyName();
      // typeid of a reference to a polymorphic object gives the type it really has, not the
      // interface. The message can thus name the class of the service that answered.
      const IFMXSystemFontService& ref = *service;
      described = name + " (" + TypeNameOf(typeid(ref)) + ")";
      // The service may return more than the plain family: a list with commas or an addition in
      // brackets. The name is cut at whichever comes first, so "Name Sans, Other" becomes "Name
      // Sans". If neither is present, both searches give npos and nothing is cut.
      family = Trim(name.substr(0, std::min(name.find(','), name.find(" ("))));
    }
    T.Check(family == "Zefwerk Sans", "Standardschrift ist Zefwerk Sans: " + described);
    const std::string text = "Willkommen bei zefPDF – Rechnung 0123456789";
    // A registered font may still be unknown to the text layout, which then silently draws a
    // substitute. A family that doesn't exist shows how wide the substitute is. If both widths
    // agreed to within one unit, the brand font would evidently not be in use.
    const float brand = LayoutWidth("Zefwerk Sans", text), unknown = LayoutWidth("Gibt Es Nicht Sans", text);
    T.Log(Format("  Breite Zefwerk Sans %.1f, unbekannte Schrift %.1f", {brand, unknown}));
    T.Check(std::fabs(brand - unknown) > 1,
            Format("Textlayout zeichnet Zefwerk Sans (%.1f) statt Ersatz (%.1f)", {brand, unknown}));
    return;
  }
  std::string text = "Verzeichnis " + ZefRibbonBrandFontDirectory();
  try {
    // Registers a single file to learn more about the failure, and adds either the outcome or the
    // type and text of the exception to the message. The check that follows is always false; this
    // attempt doesn't rescue the case.
    if (FmxRegisterFontFile((fs::path(ZefRibbonBrandFontDirectory()) / "ZefwerkSans-Regular.ttf").string()))
      text += ", Einzelanmeldung ohne Fehler";
    else
      text += ", Einzelanmeldung abgelehnt";
  } catch (const std::exception& e) {
    text += std::string(", ") + TypeNameOf(typeid(e)) + ": " + e.what();
  }
  T.Check(false, "Schrift angemeldet – " + text);
}

// ---- 65: closing, layout, new document -----------------------------------------------------

void Closing(TzpSelfTest& T, TzpSelfTestFiles&) {
  TzpMainForm* form = T.Form();
  const int32_t tabs = form->TabCount();
  // Inserting a page makes the document modified, so closing it has to ask about saving. The
  // prepared "nein" answers that question, and the tab must go although the change is lost.
  T.Exec("page.insertblank");
  ZpScriptAnswer({"nein"});
  T.Exec("file.close");
  T.Check(form->TabCount() == tabs - 1, "geändertes Dokument ohne Speichern geschlossen (Reiter freigegeben)");
  T.Exec("view.panel:thumbs");
  T.Exec("view.panel:thumbs");
  T.Exec("view.resetlayout");
  T.Check(form->Dock() && form->Dock()->IsPanelVisible("thumbs") && form->Dock()->IsPanelVisible("attachments"),
          "Layout zurückgesetzt");
  T.Exec("file.new");
  T.Check(form->ActiveTab() && form->ActiveTab()->Doc && form->ActiveTab()->Doc->Pdf() &&
              form->ActiveTab()->Doc->Pdf()->PageCount() == 1,
          "neues leeres PDF");
  std::string list;
  // The exceptions are joined into the message, so a failure names each of them and not only the
  // fact that there were some.
  for (const std::string& e : form->Exceptions()) list += e + "\n";
  T.Check(form->Exceptions().empty(), "keine unbehandelten Ausnahmen: " + list);
}

// ---- 53: signatures against the local time-stamp authority ---------------------------------

bool HasOneValid(const std::vector<TpdfSignatureInfo>& AInfos) {
  // True only for exactly one signature that is intact in both respects: the digest of the signed
  // bytes and the signature over it. Whether the certificate is trusted plays no part here. A
  // second signature makes it false, so it can't be used after the document time stamp has been
  // added.
  return AInfos.size() == 1 && AInfos[0].DigestValid && AInfos[0].SignatureValid;
}

std::string CerFileOf(const TpdfCertificate& ACert) {
  // Rebuilds the name under which a certificate is stored in the trust folder: the first 16
  // characters of its SHA-256 fingerprint in lower case, followed by ".cer". It has to match the
  // naming used by ZpTrustCertificate, as the check of the stored file and the cleanup both depend
  // on it.
  return (fs::path(ZpTrustedDir()) / (LowerCase(ACert.Fingerprint(haSha256).substr(0, 16)) + ".cer")).string();
}

void Signatures(TzpSelfTest& T, TzpSelfTestFiles&) {
  const TzpLocalTsa tsa = TzpLocalTsa::Create();
  // The server's handler holds its own copy of the authority. Copies share the key and the
  // certificate through their pointers, so answering a request doesn't depend on the local
  // variable.
  TzpLocalHttp server([tsa](const std::string& APath, const TBytes& ABody) { return tsa.Answer(APath, ABody); });
  T.Log("  lokaler Testserver: " + server.Url(""));
  const TpdfHttpFunc http = ZpHttp();
  T.Check(static_cast<bool>(http), "Abruffunktion vorhanden");
  // Calling an empty std::function throws std::bad_function_call, so the case stops here with its
  // check failed and nothing more.
  if (!http) return;
  const TBytes hello = http(server.Url("/hallo"), "", {});
  T.Check(std::string(hello.begin(), hello.end()) == "Hallo vom Testserver", "GET über ZpHttp");
  // The bytes include 250, a value above 127, to show that the data pass through as binary and
  // aren't treated as text. The size is tested before front and back are read.
  const TBytes echo = http(server.Url("/echo"), "application/x-zefpdf-test", TBytes{1, 2, 3, 250});
  T.Check(echo.size() == 4 && echo.front() == 1 && echo.back() == 250,
          Format("POST über ZpHttp, Antwort zurück (%d Bytes)", {static_cast<int64_t>(echo.size())}));
  T.Check(server.LastContentType() == "application/x-zefpdf-test", "Inhaltstyp gesendet: " + server.LastContentType());
  bool notFound = false;
  // The authority returns an empty answer for a path it doesn't know. The caller must get an
  // exception whose text contains "404", and not just empty data that could be mistaken for a
  // result.
  try {
    http(server.Url("/gibt-es-nicht"), "", {});
  } catch (const std::exception& e) {
    notFound = Has(e.what(), "404");
  }
  T.Check(notFound, "HTTP-Fehler wird als Ausnahme gemeldet");

  const std::string idFile = T.FixturePath("endtest-id.pfx");
  ZpCreateDigitalId("Endtest Unterzeichner", kSelfTestCompany, "unterzeichner@endtest.example", idFile,
                    kSelfTestIdPassword);
  TpdfPkcs12 id;
  const TpdfSigner signer = ZpFileSigner(idFile, kSelfTestIdPassword, id);
  if (id.Certificates.empty()) throw Exception("Digitale ID ohne Zertifikat: " + idFile);
  // A reference into the digital ID, not a copy. It's valid only until id.FreeCertificates is
  // called, which is why that call stands at the very end of both ways out.
  const TpdfCertificate& cert = *id.Certificates.front();
  std::unique_ptr<TzpDocument> doc = T.OpenFixture("signatur-endtest.pdf");
  const std::string cer = CerFileOf(cert), eutl = ZpEuTrustListFile();
  // Whatever happens, the trust folder and the EU list keep nothing of this case.
  auto cleanTrust = [&cer, &eutl] {
    std::error_code ec;
    fs::remove(cer, ec);
    fs::remove(eutl, ec);
    ZpReloadTrust();
  };
  try {
    // Signing returns a new file as bytes, and the document continues with it. The signature must
    // be valid but not yet trusted; these are two separate results, since nothing has vouched for
    // the certificate so far.
    doc->ReloadFrom(ZpSignDocument(*doc, signer, TpdfSignOptions::Default()), "");
    std::vector<TpdfSignatureInfo> infos = ZpVerifySignatures(*doc, false);
    T.Check(infos.size() == 1 && infos[0].SignatureValid && !infos[0].Trusted,
            "signiert, Zertifikat noch nicht vertrauenswürdig");
    const std::string settingsDir = CleanDir(ZpSettings().FDir);
    T.Check(CleanDir(ZpTrustedDir()) == CleanDir((fs::path(settingsDir) / "trusted").string()),
            "Vertrauensordner: " + ZpTrustedDir());
    T.Check(!ZpTrustedCertificates()->Contains(&cert), "vorher nicht unter den Vertrauensankern");
    ZpTrustCertificate(cert);
    std::error_code ec;
    T.Check(fs::is_regular_file(cer, ec), "Zertifikat im Vertrauensordner abgelegt");
    T.Check(ZpTrustedCertificates()->Contains(&cert), "danach Vertrauensanker");
    infos = ZpVerifySignatures(*doc, false);
    T.Check(infos.size() == 1 && infos[0].Trusted, "Signatur jetzt vertrauenswürdig");
    // Deletes the file behind the back of the cache. The certificate must still count as an
    // anchor, because the folder is read again only by ZpReloadTrust. Code that changes the folder
    // directly therefore has to call it.
    fs::remove(cer, ec);
    T.Check(ZpTrustedCertificates()->Contains(&cert), "bis zum Neuladen zwischengespeichert");
    ZpReloadTrust();
    T.Check(!ZpTrustedCertificates()->Contains(&cert), "ZpReloadTrust liest die Ablage neu");

    T.Check(eutl == (fs::path(settingsDir) / "eutl.pem").string(), "EU-Liste im Einstellungsordner: " + eutl);
    {
      // The inner block closes the stream before the reload. Otherwise part of the certificate
      // could still be in the buffer while the list is being read.
      std::ofstream out(eutl, std::ios::binary | std::ios::trunc);
      out << cert.ToPem();
    }
    ZpReloadTrust();
    T.Check(ZpTrustedCertificates()->Contains(&cert), "Zertifikat aus der EU-Liste ist Vertrauensanker");
    fs::remove(eutl, ec);
    ZpReloadTrust();
    T.Check(!ZpTrustedCertificates()->Contains(&cert), "ohne EU-Liste nicht mehr");

    TzpStoreId storeId;
    // The entry gets its own clone of the certificate, so it doesn't depend on the digital ID,
    // whose certificates are freed at the end.
    storeId.Certificate = cert.Clone();
    storeId.Index = 0;
    const std::string caption = storeId.Caption();
    T.Check(StartsStr("Endtest Unterzeichner", caption) && Has(caption, FormatDateTime("dd.mm.yyyy", cert.NotAfter())),
            "Anzeige der ID: " + caption);
    bool refused = false;
    // Only an exception with the expected text counts as a refusal. Any other error leaves the
    // flag false and fails the check instead of passing for the right reason.
    try {
      ZpStoreSigner(storeId);
    } catch (const std::exception& e) {
      refused = Has(e.what(), "nur unter Windows");
    }
    T.Check(refused, "Zertifikatsspeicher nur unter Windows");

    // Encrypts for the certificate itself and then opens the bytes without offering an ID. The
    // handler for EpdfCertificateRequired stands before the general one, so just this error sets
    // the flag. Other exceptions are caught as well, but leave it false and so fail the check.
    const TBytes sealed = ZpEncryptForRecipients(*doc, {&cert}, {ppPrint});
    bool locked = false;
    try {
      TpdfDocument::LoadFromBytes(sealed, "");
    } catch (const EpdfCertificateRequired&) {
      locked = true;
    } catch (const std::exception&) {
    }
    T.Check(locked, "ohne passende ID im Speicher bleibt die Datei verschlossen");

    // The validation data appear as "DSS" in the catalogue. The existing signature must stay valid
    // afterwards, so the addition may not alter the bytes it covers.
    doc->ReloadFrom(ZpAddLtv(*doc), "");
    T.Check(doc->Pdf()->Catalog() && doc->Pdf()->Catalog()->Has("DSS"), "DSS im Dokument");
    T.Check(HasOneValid(ZpVerifySignatures(*doc, false)), "Signatur nach LTV weiter gültig");

    // The request count is taken before the call, because the earlier HTTP tests used the same
    // server. Exactly one more request must arrive, at the path of the time-stamp service and with
    // its content type.
    const int32_t requests = server.Requests;
    const TBytes stamped = ZpAddDocTimestamp(*doc, server.Url("/tsa"));
    T.Check(server.Requests == requests + 1 && server.LastPath() == "/tsa" &&
                server.LastContentType() == "application/timestamp-query",
            "Zeitstempel beim Dienst angefragt");
    doc->ReloadFrom(stamped, "");
    infos = ZpVerifySignatures(*doc, false);
    // The document now has two signatures, the first one and the time stamp. The loop looks for
    // the stamp by its flag and doesn't assume where in the list it stands.
    bool stampValid = false;
    for (const TpdfSignatureInfo& i : infos) stampValid = stampValid || (i.IsDocTimestamp && i.DigestValid && i.SignatureValid);
    T.Check(infos.size() == 2 && stampValid,
            Format("Dokument-Zeitstempel gültig (%d Signaturen)", {static_cast<int64_t>(infos.size())}));
    // For this path the local authority has no answer. The failure has to be raised, since a
    // document returned without its stamp would look like a success.
    T.Check(Raises([&] { ZpAddDocTimestamp(*doc, server.Url("/kein-dienst")); }),
            "fehlender Zeitstempeldienst wird gemeldet");
  } catch (...) {
    cleanTrust();
    id.FreeCertificates();
    throw;
  }
  cleanTrust();
  id.FreeCertificates();
}

// ---- 41: visual styles ---------------------------------------------------------------------

TAlphaColor PanelFill(TzpPanel* APanel) { return APanel ? APanel->Fill.Color : 0; }

void Appearance(TzpSelfTest& T, TzpSelfTestFiles&) {
  TzpMainForm* main = T.Form();
  // Sets and saves the light theme as a known start. The later check that dark was applied without
  // being saved relies on this stored value "hell".
  T.Exec("view.theme:hell");
  T.Check(ZpThemeAktuell() == zvsHell && ZpThemeGespeichert() == zvsHell, "Hell aktiv und gespeichert");
  T.Check(ZpThemeEffektiv(zvsHell) == zvsHell && ZpThemeEffektiv(zvsDunkel) == zvsDunkel, "feste Designs");
  if (ZpSystemDunkel())
    T.Check(ZpThemeEffektiv(zvsSystem) == zvsDunkel, "Automatisch folgt dem dunklen System");
  else
    T.Check(ZpThemeEffektiv(zvsSystem) == zvsHell, "Automatisch folgt dem hellen System");
  // No desktop appearance service answers in the test session: the system mode reads light.
  T.Check(!ZpSystemDunkel(), "außer Windows: Systemmodus hell");
  T.Check(ZpPalette().Inhalt == ZpPalette(zvsHell).Inhalt, "aktuelle Palette = Hell");
  T.Check(ZpPalette(zvsHell).Inhalt != ZpPalette(zvsDunkel).Inhalt, "Paletten unterscheiden sich");
  T.Check(ZpThemeStyleDatei(zvsSystem).empty(), "Automatisch hat keine eigene Style-Datei");
  const std::string styleFile = ZpThemeStyleDatei(zvsHell);
  std::error_code ec;
  // An empty name is allowed, as the style may come from the resource library. If there is a name,
  // the file must exist.
  T.Check(styleFile.empty() || fs::is_regular_file(styleFile, ec),
          "Style-Datei leer (Bibliothek) oder vorhanden: " + styleFile);
  T.Check(ZpBlend(0xFF000000, 0xFFFFFFFF, 0) == 0xFF000000 && ZpBlend(0xFF000000, 0xFFFFFFFF, 1) == 0xFFFFFFFF,
          "Mischfarbe an den Enden");
  // Half of 255 is 127.5, so 127 and 128 are both right, depending on the rounding. The alpha byte
  // is 255 at both ends and must not change in between.
  const TAlphaColor m = ZpBlend(0xFF000000, 0xFFFFFFFF, 0.5f);
  auto mid = [](uint32_t AChannel) { return AChannel == 127 || AChannel == 128; };
  T.Check(mid((m >> 16) & 0xFF) && mid((m >> 8) & 0xFF) && mid(m & 0xFF) && (m >> 24) == 255, "Mischfarbe in der Mitte");
  T.Check(ZpGlyphBase() == 0xFF1F3B5A, "Symbolfarbe Hell");
  const TzefDockPalette dock = ZpDockPalette();
  T.Check(dock.Accent == ZpPalette().Akzent && dock.Content == ZpPalette().Inhalt && dock.Text == ZpPalette().Text,
          "Palette des Dock-Managers");

  TzpPanel* thumbs = main->SidePanel("thumbs");
  auto styler = std::make_unique<TZefRibbonStyler>(nullptr);
  auto form = std::make_unique<TForm>(nullptr);
  // Puts the window back to light on both ways out. The trial form and the styler go first; the
  // command then switches the theme, and the thumbnails are coloured directly because the case
  // also sets their palette directly.
  auto restore = [&] {
    form.reset();
    styler.reset();
    T.Exec("view.theme:hell");
    if (thumbs) thumbs->ApplyTheme(ZpPalette());
  };
  try {
    // The styler can be coloured with or without a ribbon: here the real one is passed, further
    // down null is. In the second case only the styler changes, so the main window's ribbon
    // doesn't follow the trial.
    ZpThemeRibbon(styler.get(), main->Ribbon());
    T.Check(styler->GlyphColor() == 0xFF1F3B5A && styler->HeaderColor() == ZpPalette().Kopf, "Ribbon-Farben Hell");
    // No style data are loaded on this platform, so the ribbon keeps the styler's glyph colours.
    T.Check(main->Ribbon() && !main->Ribbon()->UseStyleGlyphColors(), "Ribbon nutzt die Style-Symbolfarben");
    // This platform keeps the toolkit's own style: no style data are loaded for dark either.
    T.Check(!ZpThemeAnwenden(zvsDunkel, false) && !ZpThemeFehler().empty(), "Dunkel: macOS behält den Mac-Style");
    // The call before returned false and left an error text, yet the dark palette is in force. Its
    // result concerns the loading of a style, so callers must not read false as a theme that
    // wasn't changed.
    T.Check(ZpThemeIstDunkel() && ZpThemeAktuell() == zvsDunkel, "Dunkel aktiv");
    // The second argument of ZpThemeAnwenden was false, so the choice holds for now only and the
    // settings still say "hell".
    T.Check(ZpSettings().GetString("ui.style", "") == "hell", "nicht gespeichert");
    T.Check(ZpGlyphBase() == 0xFFF0F0F0, "Symbolfarbe Dunkel");
    ZpThemeRibbon(styler.get(), nullptr);
    T.Check(styler->GlyphColor() == 0xFFF0F0F0 && styler->FaceColor() == 0xFF3C3C3C, "Ribbon-Farben Dunkel");

    // The controls are created with the form as their owner, which destroys them together with it.
    // That's why plain pointers are enough and resetting the form in restore also removes them.
    auto* rect = new TRectangle(form.get());
    rect->SetParent(form.get());
    rect->Fill = TBrush{bkSolid, 0xFFFFFFFF, {}};
    auto* combo = new TComboBox(form.get());
    combo->SetParent(form.get());
    combo->DropDownKind = TDropDownKind::Native;
    // Walks through the objects below the form. The form's background and the rectangle filled
    // with opaque white take the dark content colour, and the native drop-down becomes a custom
    // one that can follow the style.
    ZpThemeAufObjektAnwenden(form.get());
    const TAlphaColor dark = ZpPalette(zvsDunkel).Inhalt;
    T.Check(form->Fill.Color == dark, "Fenster in Dunkel umgefärbt");
    T.Check(rect->Fill.Color == dark, "weiße Fläche umgefärbt");
    T.Check(combo->DropDownKind == TDropDownKind::Custom, "Aufklappliste im Style");
    // A second combo box, one level deeper and added after the form was themed, so it's still
    // native. Calling ZpThemeDropdowns on the layout must reach it among the layout's children.
    auto* layout = new TLayout(form.get());
    layout->SetParent(form.get());
    auto* combo2 = new TComboBox(form.get());
    combo2->SetParent(layout);
    combo2->DropDownKind = TDropDownKind::Native;
    ZpThemeDropdowns(layout);
    T.Check(combo2->DropDownKind == TDropDownKind::Custom, "ZpThemeDropdowns stellt die Aufklappliste um");
    // The assignment compiles only if the panel class derives from the interface. A missing panel
    // stays null and is caught by the check, so nothing is called through it.
    IzpThemeClient* client = thumbs;
    T.Check(client != nullptr, "Miniaturen unterstützen IzpThemeClient");
    if (client) client->ApplyTheme(ZpPalette(zvsDunkel));
    T.Check(PanelFill(thumbs) == dark, "IzpThemeClient.ApplyTheme färbt um");
  } catch (...) {
    restore();
    throw;
  }
  restore();
  T.Check(!ZpThemeIstDunkel() && PanelFill(thumbs) == ZpPalette().Inhalt, "zurück auf Hell");
}

// ---- 43: conversions as copies -------------------------------------------------------------

std::string PageTextOf(TzpDocument* ADoc, int32_t APage) {
  // Returns the trimmed text of a page as UTF-8, and an empty string for a missing document or a
  // page without text alike. The cases use it as evidence for a conversion to paths: letters that
  // have become outlines no longer yield any text.
  TpdfPageText* text = ADoc ? ADoc->PageText(APage) : nullptr;
  return text ? Trim(Utf16ToUtf8(text->Text())) : std::string();
}

std::string WithoutExtension(const std::string& AFile) {
  // Only the last extension is taken off and the folder is kept, so "/x/kopie.pdf" becomes
  // "/x/kopie". The names of the converted copies are built from this.
  return (fs::path(AFile).parent_path() / fs::path(AFile).stem()).string();
}

void SetConvertCopy(TzpMainForm* AForm, bool AFirst, bool ASecond) {
  TCheckBox* box = AForm->ConvertCopyCheck();
  if (!box) return;
  // The box is set twice, first to the opposite of the value wanted. Whatever it held before, the
  // second call is then a real change, and the cases can read the saved option right after it.
  // Setting only the final value might change nothing and leave the stored option untested.
  box->SetIsChecked(AFirst);
  box->SetIsChecked(ASecond);
}

void ConvertCopies(TzpSelfTest& T, TzpSelfTestFiles&) {
  TzpMainForm* form = T.Form();
  T.Check(form->ConvertCopyCheck() != nullptr, "Option „Kopie anlegen“ vorhanden");
  SetConvertCopy(form, false, true);
  T.Check(ZpSettings().GetString("umwandeln.kopie", "") == "1", "Option eingeschaltet gespeichert");
  const std::string source = T.FixturePath("kopie.pdf");
  T.WriteFixturePdf(source);
  const std::string copy = WithoutExtension(source) + "_paths.pdf";
  std::error_code ec;
  // A copy left from an earlier run would make the first conversion choose the name with "_2", and
  // the check of the name would fail.
  fs::remove(copy, ec);
  T.Exec("file.openpath:" + source);
  // Remembered because the copy becomes the active document after the conversion. The pointer
  // remains valid as long as its tab is open, which is the case until the last close below.
  TzpDocument* original = T.ActiveDocument();
  int32_t tabs = form->TabCount();
  ZpScriptAnswer({"ja"});
  T.Exec("prepress.textpaths");
  T.Check(form->TabCount() == tabs + 1, "Kopie als neue Registerkarte");
  TzpDocument* active = T.ActiveDocument();
  T.Check(SameText(active->FileName(), copy), "Kopie heißt Name_paths.pdf: " + active->FileName());
  T.Check(fs::is_regular_file(copy, ec) && !active->Modified(), "Kopie neben dem Original gespeichert");
  T.Check(PageTextOf(active, 0).empty(), "Kopie umgewandelt");
  T.Check(!PageTextOf(original, 0).empty(), "Original unverändert");
  // The original has to be made active again, otherwise the copy would be converted. As
  // "_paths.pdf" now exists, the second copy must move on to "_paths_2.pdf" and not overwrite the
  // first.
  form->ActivateDocument(original);
  ZpScriptAnswer({"ja"});
  T.Exec("prepress.textpaths");
  T.Check(SameText(T.ActiveDocument()->FileName(), WithoutExtension(source) + "_paths_2.pdf"),
          "vorhandene Kopie bleibt, neuer Name _paths_2: " + T.ActiveDocument()->FileName());
  // No answer is prepared for these two calls, so they rely on the copies being unmodified and
  // closing without a question.
  T.Exec("file.close");
  T.Exec("file.close");
  SetConvertCopy(form, true, false);
  T.Check(ZpSettings().GetString("umwandeln.kopie", "") == "0", "Option ausgeschaltet gespeichert");
  form->ActivateDocument(original);
  tabs = form->TabCount();
  ZpScriptAnswer({"ja"});
  // With the option off, the same command works on the document itself: no new tab, the same
  // pointer and no text left. The document is then modified, so the flag is cleared before it's
  // closed.
  T.Exec("prepress.textpaths");
  T.Check(form->TabCount() == tabs && T.ActiveDocument() == original && PageTextOf(original, 0).empty(),
          "ohne Option: Dokument selbst umgewandelt");
  original->SetModified(false);
  T.Exec("file.close");
}

// ---- 58: showing hits, page layouts --------------------------------------------------------

bool SameTop(const TRectF& A, const TRectF& B) { return std::fabs(A.Top - B.Top) <= 1; }

void PageLayouts(TzpSelfTest& T, TzpSelfTestFiles&) {
  std::unique_ptr<TzpDocument> doc = T.OpenFixture("zweiseiten.pdf");
  {
    // The view has no owner and points to the document without owning it. The inner block destroys
    // it before the document is released, and this order must be kept.
    auto view = std::make_unique<TzpPageView>(nullptr);
    view->SetParent(T.Form());
    view->SetBounds(40, 160, 600, 400);
    T.Pump(50);
    view->SetDocument(doc.get());
    T.Pump(50);
    const std::vector<TpdfSearchHit> hits =
        PdfSearchDocument(doc->Pdf(), "Suchwort", TpdfSearchOptions::Default(), "");
    // Keeps the last hit on the third page that has an area to mark. The pointer refers into the
    // vector of hits, which is constant and lives until the end of the block.
    const TpdfSearchHit* last = nullptr;
    for (const TpdfSearchHit& h : hits)
      if (h.PageIndex == 2 && !h.Quads.empty()) last = &h;
    T.Check(last != nullptr, "Treffer auf Seite 3 gefunden");
    if (last) {
      // ShowHit takes a page counted from 0 and marks the given areas as one single hit. The view
      // therefore reports one hit with index 0, and page index 2 appears as "Seite 3" in the
      // message.
      view->ShowHit(2, last->Quads);
      T.Pump(60);
      T.Check(view->HitCount() == 1 && view->HitIndex() == 0 && view->CurrentPage() == 2,
              Format("Treffer markiert und angezeigt (Seite %d)", {view->CurrentPage() + 1}));
    }
    // Without areas the view still jumps to the page but drops the earlier marking: no hits, and
    // -1 as the index.
    view->ShowHit(1, {});
    T.Pump(60);
    T.Check(view->HitCount() == 0 && view->HitIndex() == -1 && view->CurrentPage() == 1,
            "ohne Fundstelle: nur Seite angesprungen");
    T.Check(!view->TwoPage() && !view->CoverPage(), "Vorgabe: Einzelseiten");
    // The first argument turns on pairs, the second sets the first page apart as a cover. Without
    // a cover pages 1 and 2 share a row and page 3 starts below them; with one, page 1 is alone
    // and 2 and 3 form the next row. The checks read this from the positions alone.
    view->SetTwoPage(true, false);
    T.Pump(60);
    TRectF r0 = view->PageRect(0), r1 = view->PageRect(1), r2 = view->PageRect(2);
    T.Check(view->TwoPage() && !view->CoverPage() && SameTop(r0, r1) && r1.Left >= r0.Right && r2.Top >= r0.Bottom,
            "zwei Seiten nebeneinander");
    view->SetTwoPage(true, true);
    T.Pump(60);
    // The rectangles are copies from the moment of the call, so they have to be fetched again
    // after every change of layout and the pump that follows it.
    r0 = view->PageRect(0), r1 = view->PageRect(1), r2 = view->PageRect(2);
    T.Check(view->CoverPage() && r1.Top >= r0.Bottom && SameTop(r1, r2) && r2.Left >= r1.Right,
            "Deckblatt allein, danach Paare");
    view->SetTwoPage(false, false);
    T.Pump(60);
    r0 = view->PageRect(0), r1 = view->PageRect(1);
    T.Check(!view->TwoPage() && r1.Top >= r0.Bottom, "wieder untereinander");
  }
  doc.reset();
  // The same layouts through the commands, which act on the view of the active tab and also store
  // the choice under "view.pages". The last command returns to single pages, so the stored value
  // isn't left at pairs.
  T.Exec("view.twopage");
  T.Check(T.ActivePageView()->TwoPage() && !T.ActivePageView()->CoverPage() &&
              ZpSettings().GetString("view.pages", "") == "twopage",
          "Ribbon: Zwei Seiten");
  T.Exec("view.cover");
  T.Check(T.ActivePageView()->TwoPage() && T.ActivePageView()->CoverPage(), "Ribbon: mit Deckblatt");
  T.Exec("view.single");
  T.Check(!T.ActivePageView()->TwoPage() && ZpSettings().GetString("view.pages", "") == "single",
          "Ribbon: Einzelseite");
}

// ---- 54: text recognition ------------------------------------------------------------------

std::string First(const std::string& AText, size_t ACount) { return AText.substr(0, std::min(ACount, AText.size())); }

void Recognition(TzpSelfTest& T, TzpSelfTestFiles&) {
  constexpr double kDpi = 150;
  TBytes raster;
  int32_t width = 0, height = 0;
  {
    std::unique_ptr<TzpDocument> source = T.OpenFixture("ocr-vorlage.pdf");
    // ZpOcrRaster returns a function for the given PDF, which is called at once for the first page
    // and fills in width and height. The pixels are returned by value, so the source document can
    // go at the end of the block.
    raster = ZpOcrRaster(source->Pdf())(0, kDpi, width, height);
  }
  // At 150 dpi a page of 595.28 by 841.89 points gives 595.28 * 150 / 72 = 1240 and 841.89 * 150 /
  // 72 = 1754 pixels. Two pixels of rounding are accepted either way. With four bytes per pixel
  // the buffer must have exactly width times height times 4 bytes.
  T.Check(std::abs(width - 1240) <= 2 && std::abs(height - 1754) <= 2 &&
              raster.size() == static_cast<size_t>(width) * static_cast<size_t>(height) * 4,
          Format("Seite als RGBA-Raster, 150 dpi (%d x %d)", {width, height}));
  T.Check(raster.size() > 3 && raster[0] == 255 && raster[1] == 255 && raster[2] == 255, "Seitenrand weiß");
  const std::string png = T.FixturePath("ocr-seite.png");
  // The page goes from text to pixels, to a PNG file and back into a PDF. The result looks like
  // the original but has no text of its own, which is the state of a scanned page and what the
  // recognition needs.
  WriteBytes(png, PdfPngEncode(width, height, raster, static_cast<int32_t>(kDpi)));
  TzpDocument image;
  image.LoadConverted("ocr-seite.png", ZpImagesToPdf({png}));
  T.Check(PageTextOf(&image, 0).empty(), "Bildseite ohne Text");
  T.Check(ZpOcrEngineName() == "Tesseract", "Erkennung: " + ZpOcrEngineName());
  const bool available = ZpOcrAvailable();
  T.Check(available, "Tesseract verfügbar");
  const std::vector<std::string> languages = ZpOcrLanguages();
  std::string joined;
  for (const std::string& l : languages) joined += (joined.empty() ? "" : ",") + l;
  T.Log("  Texterkennung verfügbar: " + BoolText(available) + ", Sprachen: " + joined);
  if (available) {
    T.Check(!languages.empty(), "Erkennungssprachen vorhanden");
    std::string language;
    // Prefers a language that begins with "de" and otherwise keeps the first one. For "eng, deu"
    // it takes "eng" and then replaces it by "deu"; for "deu, eng" it stays with "deu". If several
    // match, the last of them wins.
    for (const std::string& l : languages)
      if (StartsStr("de", l) || language.empty()) language = l;
    const TpdfOcrResult result = ZpOcrEngine()(raster, width, height, language);
    std::string text;
    for (const TpdfOcrWord& w : result.Words) text += (text.empty() ? "" : " ") + w.Text;
    T.Check(Has(LowerCase(text), "selbsttest"), "Erkennung liest den Seitentext:" + First(text, 120));
    // Puts the recognised text over the image as a layer that can be undone. The call after it
    // finds this text on the page and reports 0 pages, so the order of the two calls matters.
    const int32_t pages = ZpOcrDocument(&image, language, true, true);
    T.Check(pages == 1, Format("eine Seite erkannt (%d)", {pages}));
    const std::string layer = PageTextOf(&image, 0);
    T.Check(Has(LowerCase(layer), "selbsttest"), "Textebene über dem Bild: " + First(layer, 120));
    T.Check(image.CanUndo(), "Texterkennung ist rückgängig machbar");
    T.Check(ZpOcrDocument(&image, language, true, false) == 0, "Seiten mit Text werden übersprungen");
  } else {
    T.Check(languages.empty(), "ohne Erkennung keine Sprachen");
    bool refused = false;
    try {
      ZpOcrDocument(&image, "de", true, false);
    } catch (const std::exception& e) {
      refused = Has(e.what(), "nicht verfügbar");
    }
    T.Check(refused, "Texterkennung meldet „nicht verfügbar“");
    // Without an engine the raw call may either return no words or throw. The flag starts as true
    // and only words that were really returned can make it false, so both forms are accepted.
    bool none = true;
    try {
      none = ZpOcrEngine()(raster, width, height, "de").Words.empty();
    } catch (const std::exception&) {
    }
    T.Check(none, "Erkennung ohne Ergebnis");
  }
}

// ---- 55: document model: conversion, layers, output preview, dynamic XFA -------------------

void DocumentModel(TzpSelfTest& T, TzpSelfTestFiles&) {
  // One document object is loaded again and again through the whole case. Each part depends on
  // loading to replace the earlier file along with its state, such as undo steps and the invoice.
  // The same object would otherwise carry results from one part into the next.
  TzpDocument doc;
  T.Progress("    · Umwandeln");
  const std::string note = "Umgewandelter Text aus dem Endtest";
  // A converted file is a new document: the title takes the PDF extension, but there's no file
  // name yet and it counts as modified. Saving thus can't overwrite the source. There's nothing to
  // undo, as the conversion is the beginning of its history.
  doc.LoadConverted("notiz.txt", ZpConvertToPdf("notiz.txt", TBytes(note.begin(), note.end())));
  T.Check(doc.Title() == "notiz.pdf" && doc.FileName().empty() && doc.Modified() && doc.Kind() == dkPdf,
          "umgewandelt, ungespeichert: " + doc.Title());
  T.Check(Has(PageTextOf(&doc, 0), "Umgewandelter Text"), "Inhalt übernommen");
  T.Check(!doc.HasInvoice() && !doc.CanUndo(), "ohne Rechnung, nichts rückgängig zu machen");

  const std::string invoicePdf = T.FixturePath("umwandeln-rechnung.pdf");
  T.WriteFixturePdf(invoicePdf);
  doc.LoadPdf(invoicePdf, ReadAllBytes(invoicePdf), "");
  EiMakeHybrid(doc.Pdf(), *FixtureInvoice(), hvFacturX, nullptr);
  // The argument is evaluated before the call, so the bytes with the embedded invoice are complete
  // when the document replaces its own PDF by them.
  doc.LoadConverted("scan.png", doc.Pdf()->SaveToBytes());
  T.Check(doc.HasInvoice() && doc.Title() == "scan.pdf", "eingebettete Rechnung wird beim Umwandeln gelesen");

  T.Progress("    · Ebenen");
  const TBytes layered = LayerFixturePdf();
  const std::string layerFile = T.FixturePath("ebenen.pdf");
  WriteBytes(layerFile, layered);
  doc.LoadPdf(layerFile, layered, "");
  const std::vector<TpdfLayer> layers = PdfReadLayers(doc.Pdf());
  T.Check(layers.size() == 1 && layers[0].Name == "Selbsttest-Ebene", "eine Ebene gelesen");
  if (layers.size() == 1) {
    const int32_t num = layers[0].Num;
    T.Progress("    · Ebenen: gezeichnet");
    T.Check(doc.LayerVisible(num) && PageCentreIsRed(doc), "Ebene sichtbar und gezeichnet");
    // The version number tells views that they must draw again. Hiding a layer raises it but
    // leaves the modified flag and the undo list alone, because only the display changes and not
    // the file.
    const int32_t version = doc.Version();
    doc.SetLayerVisible(num, false);
    T.Check(!doc.LayerVisible(num) && doc.Version() > version, "Ebene ausgeblendet (Ansicht wird neu gezeichnet)");
    T.Check(!PageCentreIsRed(doc), "ausgeblendete Ebene wird nicht gezeichnet");
    T.Check(!doc.Modified() && !doc.CanUndo(), "nur Anzeige: Datei unverändert");
    doc.SetLayerVisible(num, true);
    T.Check(doc.LayerVisible(num) && PageCentreIsRed(doc), "wieder eingeblendet");
  }

  T.Progress("    · Vorschau-Zustand");
  const std::string previewFile = T.FixturePath("vorschau.pdf");
  T.WriteFixturePdf(previewFile);
  doc.LoadPdf(previewFile, ReadAllBytes(previewFile), "");
  T.Check(!doc.Preview() && doc.Overprint() && doc.InkLimit() == 0 && doc.InkVisible("Black") && doc.InkVisible("Cyan"),
          "Vorgaben: Vorschau aus, Überdrucken an, alle Farben");
  // While the preview is off, the settings for inks, overprint and limit are stored but leave the
  // version as it is: they have no effect on the picture, so no view should redraw. With the
  // preview on, each of them must raise the version. Setting the value it already has must not.
  int32_t v = doc.Version();
  doc.SetInkVisible("Black", false);
  T.Check(!doc.InkVisible("Black") && doc.InkVisible("Cyan"), "Schwarz ausgeblendet");
  doc.SetOverprint(false);
  doc.SetInkLimit(280);
  T.Check(!doc.Overprint() && doc.InkLimit() == 280, "Überdrucken aus, Grenze 280 %");
  T.Check(doc.Version() == v, "ohne Vorschau kein Neuzeichnen");
  v = doc.Version();
  doc.SetPreview(true);
  T.Check(doc.Preview() && doc.Version() > v, "Vorschau an");
  v = doc.Version();
  doc.SetPreview(true);
  T.Check(doc.Version() == v, "unveränderte Vorschau: kein Neuzeichnen");
  v = doc.Version();
  // From here each setting is put back to its default, and each step is at the same time a change
  // under the active preview. At the end black is visible again, overprint is on and the limit is
  // 0.
  doc.SetInkVisible("Black", true);
  T.Check(doc.InkVisible("Black") && doc.Version() > v, "Farbe in der Vorschau: neu gezeichnet");
  v = doc.Version();
  doc.SetOverprint(true);
  T.Check(doc.Overprint() && doc.Version() > v, "Überdrucken in der Vorschau: neu gezeichnet");
  v = doc.Version();
  doc.SetInkLimit(0);
  T.Check(doc.InkLimit() == 0 && doc.Version() > v, "Grenze in der Vorschau: neu gezeichnet");
  doc.SetPreview(false);
  T.Check(!doc.Preview() && !doc.Modified(), "Vorschau aus, Datei unverändert");

  T.Progress("    · Vorschau-Ansicht");
  {
    auto view = std::make_unique<TzpPageView>(nullptr);
    view->SetParent(T.Form());
    view->SetBounds(40, 160, 420, 320);
    T.Pump(50);
    view->SetDocument(&doc);
    view->RenderVisibleNow();
    T.Pump(50);
    const TRectF page = view->PageRect(0);
    // The part of the page that's visible in the view, less 20 at the right and bottom and then 3
    // on each side. If the page is wider than the view of 420, the right edge becomes 400 and then
    // 397. This keeps page borders and background out of the pixel count.
    TRectF area{std::max(page.Left, 0.0f), std::max(page.Top, 0.0f), std::min(page.Right, view->Width() - 20),
                std::min(page.Bottom, view->Height() - 20)};
    area = TRectF{area.Left + 3, area.Top + 3, area.Right - 3, area.Bottom - 3};
    // Changing a setting only marks the picture as outdated. The view must be rendered and the
    // messages pumped before counting, otherwise the pixels of the previous state would be
    // measured.
    auto measure = [&] {
      view->RenderVisibleNow();
      T.Pump(50);
      return CountInkPixels(view.get(), area);
    };
    const TzpInkCount normal = CountInkPixels(view.get(), area);
    doc.SetPreview(true);
    const TzpInkCount preview = measure();
    // With three of the four inks hidden only cyan is left, and black text can't appear dark any
    // more. Less than a quarter of the dark pixels may remain: with 400 before, at most 99. The
    // inks are shown again before the limit is tried.
    for (const char* ink : {"Magenta", "Yellow", "Black"}) doc.SetInkVisible(ink, false);
    const TzpInkCount cyanOnly = measure();
    for (const char* ink : {"Magenta", "Yellow", "Black"}) doc.SetInkVisible(ink, true);
    doc.SetInkLimit(50);
    const TzpInkCount limited = measure();
    T.Log(Format("  Ausgabevorschau: dunkle Punkte normal %d, Vorschau %d, nur Cyan %d; grün ohne/mit Grenze %d/%d",
                 {normal.Dark, preview.Dark, cyanOnly.Dark, normal.Green, limited.Green}));
    T.Check(preview.Dark > 50, Format("Vorschau mit allen Farben zeigt den Text (%d)", {preview.Dark}));
    T.Check(4 * cyanOnly.Dark < preview.Dark,
            Format("nur Cyan: kein dunkler Text mehr (%d/%d)", {cyanOnly.Dark, preview.Dark}));
    T.Check(normal.Green + 20 < limited.Green, Format("Farbauftrag über 50 %% grün markiert (%d)", {limited.Green}));
    // The settings belong to the document and not to the view, so they're reset here for the parts
    // that follow. The view itself ends with the block, before the document loads its next file.
    doc.SetInkLimit(0);
    doc.SetPreview(false);
  }

  T.Progress("    · XFA");
  const TBytes xfa = XfaFixturePdf();
  const std::string xfaFile = T.FixturePath("xfa-dynamisch.pdf");
  WriteBytes(xfaFile, xfa);
  doc.LoadPdf(xfaFile, xfa, "");
  T.Check(doc.XfaKind() == TpdfXfaKind::xkDynamic, "dynamisches XFA erkannt");
  // Turns the dynamic form into ordinary pages and returns how many were built. The document then
  // no longer counts as an XFA form. The step is a change like any other, and Undo further down
  // must bring back the dynamic form. A file without XFA gives 0.
  const int32_t built = doc.RenderDynamicXfa();
  T.Check(built >= 1 && doc.XfaKind() == TpdfXfaKind::xkNone, Format("XFA in %d Seite(n) umgesetzt", {built}));
  T.Check(doc.Modified() && doc.CanUndo(), "als Änderung, rückgängig machbar");
  // Looks for a field whose full name contains "Kunde" and which holds the value from the form
  // data. Both conditions apply to the same field, so the right value in another field doesn't
  // count.
  bool customer = false;
  for (const TpdfField& f : PdfReadFields(doc.Pdf()))
    customer = customer || (Has(f.FullName, "Kunde") && f.Value == "Beispiel AG");
  T.Check(customer, "Feld „Kunde“ mit den XFA-Daten");
  const std::string head = doc.Pdf()->PageCount() > 0 ? PageTextOf(&doc, 0) : std::string();
  T.Check(doc.Pdf()->PageCount() > 0 && Has(head, "Selbsttest-Formular"),
          "Kopfzeile der Seitenvorlage: " + First(head, 80));
  doc.Undo();
  T.Check(doc.XfaKind() == TpdfXfaKind::xkDynamic, "Rückgängig: wieder dynamisches XFA");
  const std::string plain = T.FixturePath("ohne-xfa.pdf");
  T.WriteFixturePdf(plain);
  doc.LoadPdf(plain, ReadAllBytes(plain), "");
  T.Check(doc.RenderDynamicXfa() == 0, "ohne XFA: nichts umgesetzt");
}

// ---- 42: the busy dialog -------------------------------------------------------------------

// Written by the PDF writer in a source of its own: its text alignments share names with the
// window toolkit's.
void WriteLargePdf(const std::string& AFileName);

void BusyDialog(TzpSelfTest& T, TzpSelfTestFiles&) {
  TzpMainForm* form = T.Form();
  // The flags are written by the worker and read after ZpBusy has joined it.
  std::atomic<bool> inWork{false}, dialogBefore{false}, inWorker{false}, nested{false}, underDialog{false};
  // The number of dialogs shown so far is taken before each operation and only the difference is
  // checked, since other operations have already added to it. An increase of exactly one means
  // that nested steps opened no dialog of their own.
  int32_t k = ZpBusyShownCount();
  // The third argument false lets the work run on a worker thread, while the last function runs on
  // the main thread with the dialog still open. Both capture local variables by reference; this is
  // possible because ZpBusy returns only when they're finished.
  ZpBusy(
      "Testvorgang",
      [&] {
        inWork = ZpBusyActive();
        dialogBefore = ZpBusyDialogVisible();
        inWorker = ZpBusyInWorkerThread();
        // Ten steps of 20 ms make the work last about 200 ms. The loop ends at 9 of 10, which is
        // 90 percent, so the separate report of 10 of 10 after it is needed to reach the 100
        // checked below.
        for (int32_t i = 0; i < 10; ++i) {
          PdfProgress(i, 10);
          std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        PdfProgress(10, 10);
        // A call inside a running one executes its work under the outer dialog. The title must
        // still be "Testvorgang" afterwards and not "innen".
        ZpBusy("innen", [&] { nested = ZpBusyActive(); });
        // This has to be the last report of the work, as ZpBusyLastText returns the text that was
        // set last.
        ZpBusyStep(1, 2, "Datei 1 von 2");
      },
      false, [&] { underDialog = ZpBusyActive() && ZpBusyDialogVisible() && !ZpBusyInWorkerThread(); });
  T.Check(inWork && nested, "während der Arbeit aktiv, auch verschachtelt");
  T.Check(dialogBefore, "Dialog sichtbar, bevor die Arbeit beginnt");
  T.Check(inWorker, "Arbeit läuft im Hintergrund-Thread");
  T.Check(underDialog, "Abschluss im Hauptthread unter demselben Dialog");
  T.Check(!ZpBusyActive(), "danach nicht mehr aktiv");
  T.Check(ZpBusyShownCount() == k + 1, "genau ein Dialog (verschachtelt ohne zweiten)");
  T.Check(ZpBusyLastTitle() == "Testvorgang", "Titel: " + ZpBusyLastTitle());
  T.Check(ZpBusyMaxPercent() == 100, Format("Fortschritt bis 100 %% (%d)", {ZpBusyMaxPercent()}));
  T.Check(ZpBusyLastText() == "Datei 1 von 2", "eigener Schritttext: " + ZpBusyLastText());
  // The progress hook is global. If it remained set, later PDF operations outside a dialog would
  // report to a receiver that has already finished.
  T.Check(!PdfProgressHook, "Empfänger wieder abgemeldet");

  bool raised = false;
  try {
    // The exception arises in the work and must reach the caller of ZpBusy. The dialog has to be
    // closed on this way too, otherwise the state would stay active and block the window.
    ZpBusy("Fehler", [] { throw Exception("Testfehler"); });
  } catch (const std::exception&) {
    raised = true;
  }
  T.Check(raised && !ZpBusyActive(), "Ausnahme weitergereicht, Dialog geschlossen");

  bool mainThread = true, swallowed = false;
  // The third argument is true, so the work stays on the main thread. That's needed here because
  // the work calls the form's key handler, and window code must not be called from a worker.
  ZpBusy(
      "Sperre",
      [&] {
        mainThread = !ZpBusyInWorkerThread();
        uint16_t key = 48;
        char32_t ch = 0;
        form->FormKeyDown(key, ch, ssCtrl);
        swallowed = key == 0;
      },
      true);
  T.Check(mainThread && swallowed, "Tasten während der Arbeit gesperrt (Arbeit im Hauptthread)");

  k = ZpBusyShownCount();
  const std::string progress = T.FixturePath("fortschritt.pdf");
  T.WriteFixturePdf(progress);
  T.Exec("file.openpath:" + progress);
  // Title and step text are compared through ZpTr, the same function that translates them for the
  // dialog. The last step text shows that the view is built before the dialog closes, not after
  // it.
  T.Check(ZpBusyShownCount() == k + 1 && ZpBusyLastTitle() == ZpTr("Öffnen"),
          "Öffnen zeigt den Fortschrittsdialog: " + ZpBusyLastTitle());
  T.Check(ZpBusyMaxPercent() == 100, Format("Öffnen meldet Seitenfortschritt (%d %%)", {ZpBusyMaxPercent()}));
  T.Check(ZpBusyLastText() == ZpTr("Ansicht wird aufgebaut …"),
          "Ansicht wird noch unter dem Dialog aufgebaut: " + ZpBusyLastText());

  const std::string large = T.FixturePath("gross.pdf");
  // The file is written before the counter and the clock are read, so neither includes the time
  // for creating 400 pages.
  WriteLargePdf(large);
  k = ZpBusyShownCount();
  const int64_t start = ZpElapsedMs();
  T.Exec("file.openpath:" + large);
  const int64_t took = ZpElapsedMs() - start;
  T.Log(Format("  Öffnen 400 Seiten %d ms", {took}));
  T.Check(T.ActiveDocument()->Pdf() && T.ActiveDocument()->Pdf()->PageCount() == 400, "400 Seiten geöffnet");
  T.Check(ZpBusyShownCount() == k + 1,
          Format("ein Dialog für Lesen, Laden und Ansicht (%d)", {ZpBusyShownCount() - k}));
  T.Check(ZpBusyMaxPercent() == 100, Format("Seitenfortschritt der großen Datei (%d %%)", {ZpBusyMaxPercent()}));
  // A far guard against a quadratic opening, not a measure of this machine.
  T.Check(took < 5000, Format("400 Seiten unter 5 s (%d ms)", {took}));

  T.Exec("file.close");
  T.Exec("file.openpath:" + progress);
  k = ZpBusyShownCount();
  // The document is marked as changed so that the save has something to write. The flag is cleared
  // again at the end of the case, after the conversion to paths has changed the document, and the
  // final close then asks nothing.
  T.ActiveDocument()->SetModified(true);
  T.Exec("file.save");
  T.Check(ZpBusyShownCount() == k + 1 && ZpBusyLastTitle() == ZpTr("Speichern"),
          "Speichern zeigt den Fortschrittsdialog: " + ZpBusyLastTitle());
  k = ZpBusyShownCount();
  ZpScriptAnswer({"ja"});
  T.Exec("prepress.textpaths");
  T.Check(ZpBusyShownCount() == k + 1, "Schriften in Pfade zeigt den Fortschrittsdialog");
  T.Check(ZpBusyLastTitle() == ZpTr("Schriften in Pfade umwandeln"), "Titel des Vorgangs: " + ZpBusyLastTitle());
  T.Check(ZpBusyMaxPercent() == 100, Format("Seitenfortschritt gemeldet (%d %%)", {ZpBusyMaxPercent()}));
  T.ActiveDocument()->SetModified(false);
  T.Exec("file.close");
}

// ---- 50: a page view of its own ------------------------------------------------------------

// The chat component: product texts, style sheet, controls, safe viewer, link and command
// handling, a new conversation after closing.
void HelpChatComponent(TzpSelfTest& T, TzpSelfTestFiles&) {
  int32_t commands = 0;
  std::string lastCommand, lastTopic;
  // Points to the shared conversation, which is released at the end of this case. After the window
  // has been reopened the code asks ZpHelpConversation for it again and doesn't use this pointer
  // any more.
  TZefHelpConversation* conversation = &ZpHelpConversation();
  const std::string missing = conversation->MissingTexts();
  T.Check(missing.empty(), "Plimbo: alle sichtbaren Texte kommen von zefPDF: " + missing);
  const std::string css = ZpHelpChatCss();
  T.Check(css.find(".chat-q") != std::string::npos && css.find(".chat-a") != std::string::npos &&
              !ZpHelpChatHead().empty(),
          "Chat-CSS und Kopf von zefPDF");
  T.Check(ZpHelpVersionAnswerHtml("1.1.1.5 ?").find("1.1.1.5") != std::string::npos, "Versionsfragen über den Adapter");
  T.Form()->ExecuteCommand("help.chat");
  T.Pump(300);
  TzpHelpChatDialog* dialog = ZpHelpChatWindow();
  T.Check(dialog != nullptr, "help.chat öffnet den Chat");
  if (!dialog) return;
  TZefHelpChatFrame* frame = dialog->ChatFrame;
  const TComponent* viewer = frame ? frame->FindComponent("Viewer") : nullptr;
  const TComponent* edit = frame ? frame->FindComponent("InputEdit") : nullptr;
  // The controls are looked up by their component names and compared with the members of the
  // frame. This ties the form description to the class: renaming a control in one of the two
  // breaks the link and fails here.
  T.Check(frame && frame->Viewer && frame->InputEdit && frame->AskButton && frame->ScrollTimer && viewer &&
              std::string(viewer->ClassName()) == "THtmlViewer" && viewer->Name() == "Viewer" &&
              edit == frame->InputEdit && edit->Name() == "InputEdit",
          "Chat-Steuerelemente aus der .fmx");
  if (!frame) return;
  // The history shows HTML, so the viewer must neither run scripts nor load pictures from the
  // network. What appears in an answer can then cause no request of its own.
  T.Check(!frame->ViewerScriptsEnabled() && !frame->ViewerRemoteImagesAllowed(),
          "Verlauf ohne JavaScript und ohne Bilder aus dem Netz");
  T.Check(frame->AskButton->Text() == ZpTr("Fragen"), "Knopf mit dem Text von zefPDF");
  T.Check(conversation->Turns().size() == 1, "Begrüßung im Verlauf");
  // The handlers write to local variables by reference. The conversation is released before the
  // case returns, so they can't be called once these variables are gone.
  conversation->SetOnExecuteCommand([&](const std::string& AId) {
    ++commands;
    lastCommand = AId;
  });
  // A command link works only if the conversation has offered that command. At this point it
  // hasn't offered "file.close", so the handler must not be called, although the link is well
  // formed.
  conversation->HandleLink("cmd:file.close");
  T.Check(commands == 0, "cmd: nicht angebotener Befehl wird nicht ausgeführt");
  // The question is in German and finds its topic only in that language. In another language this
  // part is left out.
  if (ZpLanguageCurrent() == "de") {
    frame->AskQuestion("Inhalt bearbeiten");
    const std::string& turn = conversation->Turns().back();
    std::string offered;
    constexpr std::string_view kMarker = "href=\"cmd:";
    // Takes the command name out of the answer: it begins after the marker and ends at the next
    // quotation mark. From href="cmd:edit.text" it takes "edit.text". The name is copied before
    // the link is followed, because that may change the list of turns to which the reference
    // points.
    if (const size_t at = turn.find(kMarker); at != std::string::npos) {
      const size_t start = at + kMarker.size(), end = turn.find('"', start);
      if (end != std::string::npos && end > start) offered = turn.substr(start, end - start);
    }
    T.Check(!offered.empty(), "„Jetzt ausführen“ angeboten");
    if (!offered.empty()) {
      conversation->HandleLink("cmd:" + offered);
      T.Check(commands == 1 && lastCommand == offered, "cmd: erreicht genau einen ExecuteCommand: " + lastCommand);
    }
  }
  conversation->SetOnOpenTopic([&](const std::string& ATopic) { lastTopic = ATopic; });
  // An unknown topic leaves the variable empty, which is why this link is tried first. After the
  // known topic it would be impossible to tell a dropped link from one that was handled.
  conversation->HandleLink("hilfe:gibt-es-nicht");
  T.Check(lastTopic.empty(), "hilfe: unbekanntes Thema wird ignoriert");
  conversation->HandleLink("hilfe:seiten");
  T.Check(lastTopic == "seiten", "hilfe: bekanntes Thema öffnet das Kapitel");
  TCloseAction action = TCloseAction::caHide;
  // Does by hand what closing the window does: the handler ends the conversation and Hide takes
  // the window away. Turns, topic and user name must all be empty, so the next user of the window
  // sees nothing of this talk.
  dialog->FormClose(action);
  dialog->Hide();
  T.Check(conversation->Turns().empty() && conversation->TalkTopic().empty() && conversation->UserName().empty(),
          "Schließen beendet das Gespräch");
  // Opening again must reuse the hidden window and not create a second one. The single turn is the
  // new greeting.
  T.Form()->ExecuteCommand("help.chat");
  T.Pump(200);
  T.Check(ZpHelpChatWindow() == dialog && dialog->Visible() && ZpHelpConversation().Turns().size() == 1,
          "Wieder öffnen: neues Gespräch");
  T.Check(ZpSettings().GetInt("hilfechat.breite", 0) >= TzpHelpChatDialog::kMinWidth, "Fenstergröße gespeichert");
  uint16_t key = vk::Escape;
  char32_t keyChar = 0;
  dialog->FormKeyDown(key, keyChar, 0);
  T.Pump(100);
  T.Check(key == 0 && !dialog->Visible(), "Esc schließt den Chat");
  // From here on neither the window nor its frame may be used through the pointers above. The
  // function that returns the window gives null, and the conversation is fetched anew before it's
  // checked and freed.
  ZpHelpChatShutdown();
  T.Check(ZpHelpChatWindow() == nullptr, "Chat beim Beenden freigegeben");
  T.Check(ZpHelpConversation().Turns().empty(), "Gespräch nach dem Freigeben neu");
  ZpHelpConversationFree();
  FmxActivateForm(T.Form());
}

void OwnPageView(TzpSelfTest& T, TzpSelfTestFiles&) {
  // The two corners may come in any order, as after dragging with the mouse. From (10, 40) and (5,
  // 20) the smaller values become left 5 and bottom 20, the larger ones right 10 and top 40; in
  // PDF coordinates the top is the larger y.
  const TpdfRect r = ZpPdfRectOf(TpdfPoint{10, 40}, TpdfPoint{5, 20});
  T.Check(r.Left == 5 && r.Bottom == 20 && r.Right == 10 && r.Top == 40, "Rechteck aus zwei Punkten");
  std::unique_ptr<TzpDocument> doc = T.OpenFixture("ansicht.pdf");
  auto view = std::make_unique<TzpPageView>(nullptr);
  view->SetParent(T.Form());
  view->SetBounds(40, 160, 420, 320);
  T.Pump(50);
  // Measured before a document is set, so the picture shows only the background. The check also
  // asks for a value of at least 0, because a negative result would otherwise pass as very dark.
  view->ApplyTheme(ZpPalette(zvsDunkel));
  const int32_t dark = ScreenshotBrightness(view.get());
  view->ApplyTheme(ZpPalette(zvsHell));
  const int32_t light = ScreenshotBrightness(view.get());
  T.Check(dark >= 0 && dark < light, Format("Hintergrund folgt der Palette (dunkel %d, hell %d)", {dark, light}));
  view->SetDocument(doc.get());
  view->DocumentChanged();
  view->RenderVisibleNow();
  T.Check(view->RenderedCount() > 0, "eigene Ansicht rastert");
  T.Check(view->PageRect(2).Top > view->PageRect(0).Bottom, "Seiten untereinander");
  // BeginChange and EndChange must be balanced even if the insertion throws, hence the call in the
  // handler before the exception goes on. The view learns of the new page only through
  // DocumentChanged; its rectangle exists from then on.
  doc->BeginChange();
  try {
    doc->Pdf()->InsertPage(3, TpdfRect{0, 0, 595.28, 841.89});
  } catch (...) {
    doc->EndChange();
    throw;
  }
  doc->EndChange();
  view->DocumentChanged();
  T.Check(view->PageRect(3).Width() > 0, "neue Seite im Layout");
  view->GoToPage(2);
  T.Pump(60);
  T.Check(view->CurrentPage() == 2, Format("GoToPage (%d)", {view->CurrentPage()}));
  // NaN stands in the place of a position on the page, so only the page counts. The page index -1
  // after it means no page at all, and the view has to stay where it is.
  view->GoToDestination(TpdfDestination::ToPage(1, std::nan("")));
  T.Pump(60);
  T.Check(view->CurrentPage() == 1, Format("GoToDestination (%d)", {view->CurrentPage()}));
  view->GoToDestination(TpdfDestination::ToPage(-1, std::nan("")));
  T.Pump(60);
  T.Check(view->CurrentPage() == 1, "Ziel ohne Seite ändert nichts");
  double zoom = view->Zoom();
  view->ZoomIn();
  T.Check(view->Zoom() > zoom, "ZoomIn");
  zoom = view->Zoom();
  view->ZoomOut();
  T.Check(view->Zoom() < zoom, "ZoomOut");
  view->GoToPage(0);
  T.Pump(60);
  int32_t before = 0, after = 0;
  // VisibleCenter also returns the page it lies on. Scrolling down ends either on a later page or
  // further down on the same one, and there y is smaller, because PDF coordinates grow upwards.
  const TpdfPoint c0 = view->VisibleCenter(before);
  view->ScrollBy(0, 150);
  T.Pump(60);
  const TpdfPoint c1 = view->VisibleCenter(after);
  T.Check(after > before || (after == before && c1.Y < c0.Y),
          Format("Bildlauf nach unten (Seite %d/%d, y %.0f -> %.0f)", {before, after, c0.Y, c1.Y}));
  // The y axis of the view points down and that of the page points up. The upper right corner of
  // the page must therefore have the larger x but the smaller y in the view.
  const TPointF p0 = view->PdfToView(0, TpdfPoint{0, 0}), p1 = view->PdfToView(0, TpdfPoint{595, 841});
  T.Check(p1.X > p0.X && p1.Y < p0.Y, "PDF-Koordinaten: x nach rechts, y nach oben");
}

// ---- 51: own panels through the host interface ---------------------------------------------

// Makes the panel a client-aligned child of the layout and builds it.
template <class P>
std::unique_ptr<P> PlacePanel(TzpHost* AHost, TLayout* ALayout, bool ARefresh = true) {
  // The panel has no owner and is held by the returned pointer, so it must be destroyed before the
  // layout and the host it refers to. The callers put each one in a block of its own, which also
  // means that two panels don't compete for the same client area. With ARefresh false the panel
  // stays unfilled until the caller does it.
  auto panel = std::make_unique<P>(nullptr, AHost);
  panel->SetParent(ALayout);
  panel->SetAlign(TAlignLayout::Client);
  if (ARefresh) panel->Refresh(true);
  return panel;
}

void HostPanels(TzpSelfTest& T, TzpSelfTestFiles&) {
  TzpMainForm* form = T.Form();
  const std::string panels = T.FixturePath("panels.pdf"), recentFile = T.FixturePath("zuletzt.pdf");
  T.WriteFixturePdf(panels);
  T.WriteFixturePdf(recentFile);
  auto host = std::make_unique<TzpMainHost>(form);
  auto layout = std::make_unique<TLayout>(nullptr);
  layout->SetParent(form);
  layout->SetBounds(60, 140, 320, 520);
  const int32_t tabs = form->TabCount();
  host->OpenData(panels, ReadAllBytes(panels));
  T.Pump(100);
  T.Check(form->TabCount() == tabs + 1, "OpenData öffnet einen neuen Reiter");
  TzpDocTab* tab = form->ActiveTab();
  T.Check(tab && host->ActiveDocument() && host->ActiveDocument() == tab->Doc.get(), "ActiveDocument = aktiver Reiter");
  T.Check(tab && host->ActiveView() && host->ActiveView() == tab->View, "ActiveView = Ansicht des Reiters");
  // The command counts pages from 1 and the view counts from 0, so "view.page:2" leads to page
  // index 1.
  host->Execute("view.page:2");
  T.Pump(60);
  T.Check(host->ActiveView() && host->ActiveView()->CurrentPage() == 1, "Execute führt den Befehl aus");
  // Both places are emptied first, so that the text found afterwards can come only from this one
  // call. The last error is cleared again at the end, as it would look like a real one to later
  // checks.
  form->ClearLastError();
  ZpScriptMessages().clear();
  host->ShowError("Testfehler über den Host");
  std::string messages;
  for (const std::string& m : ZpScriptMessages()) messages += m + "\n";
  T.Check(form->LastError() == "Testfehler über den Host" && Has(messages, "Fehler: Testfehler über den Host"),
          "ShowError meldet den Fehler");
  form->ClearLastError();

  // Prepares content for each panel below: a note, an attachment, a bookmark, the metadata and an
  // invoice. The expected counts follow from this, for example more than one attachment, since the
  // embedded invoice is a file too. The reference stays valid as long as the tab is open.
  TzpDocument& doc = *host->ActiveDocument();
  ZpAddNote(doc, 0, TpdfPoint{400, 770}, "Notiz für die Liste", TzpAnnotStyle::Default());
  const std::string attachment = "Anhang";
  ZpAddAttachment(doc, T.FixturePath("panel.txt"), TBytes(attachment.begin(), attachment.end()), "");
  ZpAddBookmark(doc, "Panel-Kapitel", 1);
  ZpSetMetadata(doc, "Panel-Titel", "Panel-Autor", "Panel-Thema", "Panel-Stichwort");
  std::unique_ptr<TeiInvoice> invoice = FixtureInvoice();
  ZpEmbedInvoice(doc, EiInvoiceToXml(*invoice, epFacturXEN16931, nullptr), nullptr);
  T.Check(doc.HasInvoice(), "Rechnung für das Rechnungsfenster eingebettet");
  const TAlphaColor darkContent = ZpPalette(zvsDunkel).Inhalt;
  {
    auto thumbs = PlacePanel<TzpThumbPanel>(host.get(), layout.get(), false);
    T.Check(thumbs->Bar() != nullptr, "Basiskonstruktor legt die Werkzeugleiste an");
    thumbs->Refresh(true);
    constexpr int32_t kMaxThumbWaits = 60;
    // The thumbnails aren't all drawn by the refresh itself but while messages are being
    // processed. The loop ends with the first finished one and gives up after 60 times 50 ms, 3
    // seconds.
    for (int32_t i = 0; i < kMaxThumbWaits && thumbs->RenderedCount() == 0; ++i) T.Pump(50);
    T.Check(thumbs->RenderedCount() > 0, "eigene Miniaturen gerastert");
    thumbs->SelectPage(2, false);
    T.Check(thumbs->SelectedPages() == std::vector<int32_t>{2}, "eigene Auswahl");
    thumbs->CurrentPageChanged(2);
    // The document has far fewer pages. An index beyond the end must be ignored and must not stop
    // the drawing.
    thumbs->CurrentPageChanged(99);
    T.Pump(100);
    T.Check(thumbs->RenderedCount() > 0, "nach dem Seitenwechsel weiter gerastert");
    thumbs->ApplyTheme(ZpPalette(zvsDunkel));
    T.Check(thumbs->Fill.Color == darkContent, "TzpPanel.ApplyTheme färbt um");
  }
  {
    auto outline = PlacePanel<TzpOutlinePanel>(host.get(), layout.get());
    T.Check(outline->ItemCount() == 1, Format("ein Lesezeichen (%d)", {outline->ItemCount()}));
    outline->SelectIndex(0);
    T.Check(outline->SelectedItem() && outline->SelectedItem()->Title == "Panel-Kapitel", "Lesezeichen ausgewählt");
  }
  {
    auto attach = PlacePanel<TzpAttachPanel>(host.get(), layout.get());
    T.Check(attach->Count() > 1, Format("Anhänge gelistet (%d)", {attach->Count()}));
    bool found = false;
    // Selects each entry in turn, because the position of the text attachment between the other
    // files isn't fixed here.
    for (int32_t i = 0; i < attach->Count(); ++i) {
      attach->SelectIndex(i);
      found = found || attach->SelectedName() == "panel.txt";
    }
    T.Check(found, "Textanhang auswählbar");
  }
  {
    auto annots = PlacePanel<TzpAnnotPanel>(host.get(), layout.get());
    T.Check(annots->Count() >= 1 && annots->Count() == CountAnnotations(doc),
            Format("Anmerkungen gelistet (%d)", {annots->Count()}));
    // Selected returns the page and the number through its parameters. They start with values that
    // can't be right, so a call that doesn't fill them fails the check.
    annots->SelectIndex(0);
    int32_t page = -1, num = 0;
    T.Check(annots->Selected(page, num) && page == 0 && num > 0, "Anmerkung ausgewählt");
  }
  {
    auto inv = PlacePanel<TzpInvoicePanel>(host.get(), layout.get());
    T.Check(StartsStr("Gültig", inv->StatusText()), "Rechnung gültig: " + inv->StatusText());
    // The expected number is put together from two sources: the findings of the validation, if
    // there is one, and the lines of the comparison between the visible invoice and its data. The
    // panel lists both, so leaving one out would give the wrong count.
    const size_t findings = (doc.Validation() ? doc.Validation()->Findings().size() : 0) +
                            ZpConsistencyLines(doc.Consistency()).size();
    T.Check(static_cast<size_t>(inv->FindingCount()) == findings,
            Format("Befunde gelistet (%d)", {inv->FindingCount()}));
    inv->ApplyTheme(ZpPalette(zvsDunkel));
    T.Check(inv->Fill.Color == darkContent, "Rechnungsfenster umgefärbt");
  }
  {
    auto props = PlacePanel<TzpPropsPanel>(host.get(), layout.get());
    T.Check(ContainsControlText(props.get(), "Panel-Titel") && ContainsControlText(props.get(), "Panel-Autor"),
            "Metadaten angezeigt");
    props->SetValues("T-neu", "A-neu", "S-neu", "K-neu");
    bool all = true;
    for (const char* v : {"T-neu", "A-neu", "S-neu", "K-neu"}) all = all && ContainsControlText(props.get(), v);
    T.Check(all, "SetValues füllt die Felder");
  }
  {
    auto text = PlacePanel<TzpTextPanel>(host.get(), layout.get(), false);
    text->SetText("<Invoice>Selbsttest</Invoice>");
    T.Check(text->Text() == "<Invoice>Selbsttest</Invoice>", "Textfenster zeigt den Text");
  }
  {
    auto start = PlacePanel<TzpStartPanel>(host.get(), layout.get(), false);
    start->ApplyTheme(ZpPalette(zvsHell));
    T.Check(start->Fill.Color == ZpPalette(zvsHell).Inhalt, "Startseite im Hell-Stil");
    start->SetRecent({recentFile});
    T.Check(start->RecentCount() == 1, "eine zuletzt geöffnete Datei");
    const int32_t before = form->TabCount();
    // Opens the only entry and makes its document active. The paths are compared after cleaning,
    // and the call with index 5 afterwards must leave the number of tabs alone.
    start->OpenRecent(0);
    T.Pump(100);
    T.Check(form->TabCount() == before + 1 && host->ActiveDocument() &&
                SameText(CleanDir(host->ActiveDocument()->FileName()), CleanDir(recentFile)),
            "zuletzt geöffnete Datei geöffnet");
    start->OpenRecent(5);
    T.Check(form->TabCount() == before + 1, "ungültiger Eintrag öffnet nichts");
  }
  // The layout goes before the host; all panels have already been destroyed with their blocks. The
  // tabs are marked unmodified after that, so closing them asks nothing. Opening each path first
  // brings its tab to the front, and the close then hits that tab.
  layout.reset();
  host.reset();
  for (int32_t i = 0; i < form->TabCount(); ++i)
    if (form->Tab(i)->Doc) form->Tab(i)->Doc->SetModified(false);
  T.Exec("file.openpath:" + recentFile);
  T.Exec("file.close");
  T.Exec("file.openpath:" + panels);
  T.Exec("file.close");
}

// ---- 59: structure, search, output preview and layer panels --------------------------------

// The list paints its rows itself: their texts are no controls of their own.
bool ShowsText(TFmxObject* APanel, TCheckListBox* AList, const std::string& AText) {
  // Looks among the child controls first and then in the list entries, where the whole text must
  // match. A panel without a list may pass null; the loop then doesn't run.
  if (ContainsControlText(APanel, AText)) return true;
  for (int32_t i = 0; AList && i < AList->Count(); ++i)
    if (AList->Items(i).Text == AText) return true;
  return false;
}

void TagsSearchPreviewLayers(TzpSelfTest& T, TzpSelfTestFiles&) {
  TzpMainForm* form = T.Form();
  const int32_t startTabs = form->TabCount();
  auto host = std::make_unique<TzpMainHost>(form);
  auto layout = std::make_unique<TLayout>(nullptr);
  layout->SetParent(form);
  layout->SetBounds(60, 140, 320, 520);
  const std::string tagged = T.FixturePath("tags-ua.pdf"), untagged = T.FixturePath("ohne-tags.pdf"),
                    layered = T.FixturePath("ebenen-panel.pdf");
  {
    std::unique_ptr<TzpDocument> doc = T.OpenFixture("tags.pdf");
    // The tagged file is produced by the program's own conversion from an ordinary test document,
    // so the tag panel has a real structure to show. Only the saved file is needed, and the
    // document ends with the block.
    ZpMakePdfUA(doc.get(), "de-DE", "Tags im Endtest");
    WriteBytes(tagged, doc->Pdf()->SaveToBytes());
  }
  T.WriteFixturePdf(untagged);
  WriteBytes(layered, LayerFixturePdf());

  host->OpenData(untagged, ReadAllBytes(untagged));
  T.Pump(100);
  {
    auto tags = PlacePanel<TzpTagsPanel>(host.get(), layout.get());
    T.Check(tags->Structure() && !tags->Structure()->Existed() && tags->ItemCount() == 0, "ungetaggt: keine Tags");
    host->OpenData(tagged, ReadAllBytes(tagged));
    T.Pump(100);
    // The panel was built for the untagged document, and opening another one doesn't change what
    // it holds. The refresh makes it read the document that's active now.
    tags->Refresh(true);
    T.Check(tags->Structure() && tags->Structure()->Existed() && tags->ItemCount() > 0,
            Format("Strukturbaum gelistet (%d Einträge)", {tags->ItemCount()}));
    T.Check(tags->SelectedElement() == nullptr, "nichts ausgewählt");
    // The elements belong to the structure tree of the panel, and the vector holds only pointers
    // to them. They're valid until the panel reads the document again or is destroyed. A missing
    // tree or root gives an empty list, which is reported as a failure below.
    const std::vector<TpdfStructElement*> top =
        tags->Structure() && tags->Structure()->Root() ? tags->Structure()->Root()->Elements()
                                                       : std::vector<TpdfStructElement*>();
    if (!top.empty()) {
      tags->SelectElement(top.front());
      T.Check(tags->SelectedElement() == top.front(), "Element ausgewählt: " + top.front()->StructType());
      const std::vector<TpdfStructElement*> kids = top.front()->Elements();
      if (!kids.empty()) {
        tags->SelectElement(kids.back());
        T.Check(tags->SelectedElement() == kids.back(), "Unterelement ausgewählt: " + kids.back()->StructType());
      }
    } else {
      T.Check(false, "Strukturbaum ohne Elemente");
    }
  }
  {
    // The panel and its tree are gone by now. A new tree read from the same document shows that
    // releasing them didn't take the tags with them.
    TpdfStructTree tree(host->ActiveDocument()->Pdf());
    T.Check(tree.Existed() && tree.Root() && !tree.Root()->Elements().empty(),
            "nach dem Freigeben: Dokument weiter getaggt");
  }
  {
    auto search = PlacePanel<TzpSearchPanel>(host.get(), layout.get());
    T.Check(search->HitCount() == 0, "vor der Suche keine Treffer");
    search->RunSearch();
    T.Check(search->HitCount() == 0, "leerer Suchbegriff: keine Suche");
    search->SetQuery("Suchwort");
    search->RunSearch();
    T.Check(search->HitCount() == 2, Format("aktuelles Dokument: 2 Treffer (%d)", {search->HitCount()}));
    T.Check(ContainsControlText(search.get(), ZpTrFmt("%d Treffer", {2})), "Trefferzahl angezeigt");
    const fs::path folder = fs::path(T.FixturePath("suchordner"));
    fs::create_directories(folder);
    // Two copies of the same test document go into the folder. The open document gave 2 hits for
    // the word, so the search over the folder must find 2 in each file, 4 in all.
    T.WriteFixturePdf((folder / "a.pdf").string());
    T.WriteFixturePdf((folder / "b.pdf").string());
    ZpScriptMessages().clear();
    ZpScriptAnswer({folder.string()});
    search->BuildIndex();
    std::error_code ec;
    T.Check(fs::is_regular_file(TpdfSearchIndex::DefaultFileName(folder.string()), ec), "Suchindex angelegt");
    std::string messages;
    for (const std::string& m : ZpScriptMessages()) messages += m + "\n";
    // The panel's own message up to its first comma: two files read anew.
    const std::string built =
        ZpTrFmt("Index erstellt: %d Dateien neu eingelesen, %d Dateien und %d Wörter im Index.", {2, 0, 0});
    // The message contains numbers that aren't known in advance, such as the count of words. Only
    // the part before the first comma is compared, with 2 filled in for the files read; the two
    // zeros come after the comma and are never looked at.
    T.Check(Has(messages, built.substr(0, built.find(','))), "Meldung: " + Trim(messages));
    ZpScriptAnswer({folder.string()});
    search->RunSearch();
    T.Check(search->HitCount() == 4, Format("Ordner über den Index: 4 Treffer (%d)", {search->HitCount()}));
    ZpScriptCancel();
    search->BuildIndex();
    T.Check(search->HitCount() == 4, "Ordnerwahl abgebrochen: nichts geändert");
  }
  TzpDocument* doc = host->ActiveDocument();
  {
    auto preview = PlacePanel<TzpPreviewPanel>(host.get(), layout.get());
    TCheckListBox* list = preview->List();
    T.Check(list && list->Count() == 4, "vier Druckfarben gelistet");
    T.Check(ShowsText(preview.get(), list, ZpTr("Cyan")) && ShowsText(preview.get(), list, ZpTr("Schwarz (Black)")),
            "Namen der Druckfarben");
    TCheckBox* on = preview->OnBox();
    T.Check(on && on->Text() == ZpTr("Ausgabevorschau anzeigen"), "Schalter für die Ausgabevorschau");
    if (on) {
      on->SetIsChecked(true);
      T.Check(doc->Preview(), "Häkchen schaltet die Ausgabevorschau ein");
      on->SetIsChecked(false);
      T.Check(!doc->Preview(), "und wieder aus");
    }
    if (list && list->Count() == 4) {
      // The text of an entry is translated for the user, while TagString holds the name by which
      // the document knows the ink. Asking the document for the visible text wouldn't find the ink
      // in every language.
      const std::string ink = list->Items(3).TagString;
      list->SetChecked(3, false);
      T.Check(!doc->InkVisible(ink), "Druckfarbe ausgeblendet: " + ink);
      list->SetChecked(3, true);
      T.Check(doc->InkVisible(ink), "Druckfarbe wieder eingeblendet");
      if (on) {
        on->SetIsChecked(true);
        const std::string first = list->Items(0).TagString;
        for (int32_t i = 0; i < 3; ++i) {
          // The name is copied before the check mark is changed, since the change makes the
          // document redraw and the list could be filled again. The check after the loop shows
          // that the entries stayed the same and that only the last ink is visible. All are then
          // switched on again.
          const std::string name = list->Items(i).TagString;
          list->SetChecked(i, false);
          T.Pump(50);
          T.Check(!doc->InkVisible(name), "Vorschau an: ausgeblendet " + name);
        }
        T.Check(list->Count() == 4 && list->Items(0).TagString == first && list->Items(3).IsChecked &&
                    doc->InkVisible(list->Items(3).TagString),
                "Einträge bleiben bestehen, nur Schwarz sichtbar");
        for (int32_t i = 0; i < 3; ++i) list->SetChecked(i, true);
        on->SetIsChecked(false);
      }
    }
  }
  host->OpenData(layered, LayerFixturePdf());
  T.Pump(100);
  {
    const std::vector<TpdfLayer> layers = PdfReadLayers(host->ActiveDocument()->Pdf());
    auto panel = PlacePanel<TzpLayersPanel>(host.get(), layout.get());
    TCheckListBox* list = panel->List();
    T.Check(list && list->Count() == 1 && ShowsText(panel.get(), list, "Selbsttest-Ebene"), "Ebene gelistet");
    T.Check(panel->SelectedLayer() == -1, "keine Ebene ausgewählt");
    if (list && list->Count() == 1 && layers.size() == 1) {
      // The panel reports the number of the layer's object and not its position in the list.
      // Without a selection it returns -1.
      list->SetItemIndex(0);
      T.Check(panel->SelectedLayer() == layers[0].Num, Format("ausgewählte Ebene: Objekt %d", {panel->SelectedLayer()}));
      list->SetChecked(0, false);
      T.Check(!host->ActiveDocument()->LayerVisible(layers[0].Num), "Häkchen blendet die Ebene aus");
      list->SetChecked(0, true);
      T.Check(host->ActiveDocument()->LayerVisible(layers[0].Num), "und wieder ein");
    }
  }
  {
    auto small = std::make_unique<TLayout>(nullptr);
    small->SetParent(layout.get());
    small->SetBounds(0, 0, 48, 48);
    constexpr int32_t kSide = 48;
    // One round with a known symbol and one with an empty name. The first has to leave marks
    // inside its rectangle and none outside; the second must leave the white bitmap untouched.
    for (const char* name : {"search", ""}) {
      TBitmap bitmap(kSide, kSide);
      bitmap.Canvas().Clear(0xFFFFFFFF);
      ZpPaintPanelGlyph(bitmap.Canvas(), name, TRectF{8, 8, 40, 40}, 0xFF000000, 1, FmxScreenScale(*small));
      int32_t inside = 0, outside = 0;
      for (int32_t y = 0; y < kSide; ++y)
        for (int32_t x = 0; x < kSide; ++x) {
          const TAlphaColor c = bitmap.Pixel(x, y);
          // White has a channel sum of 765. Pixels from 720 upwards, an average of 240 or more,
          // count as background, so faint edges from smoothing aren't taken as marks.
          if (((c >> 16) & 0xFF) + ((c >> 8) & 0xFF) + (c & 0xFF) > 719) continue;
          // The symbol's rectangle covers the pixels 8 to 39. Two more on each side are accepted,
          // which gives the range from 6 to 41.
          if (x >= 6 && x <= 41 && y >= 6 && y <= 41) ++inside;
          else ++outside;
        }
      if (*name)
        T.Check(outside == 0 && inside > 20,
                Format("Symbol im Rechteck gezeichnet (%d Punkte, außerhalb %d)", {inside, outside}));
      else
        T.Check(inside == 0 && outside == 0, "ohne Symbolnamen wird nichts gezeichnet");
    }
  }
  layout.reset();
  host.reset();
  for (int32_t i = 0; i < form->TabCount(); ++i)
    if (form->Tab(i)->Doc) form->Tab(i)->Doc->SetModified(false);
  constexpr int32_t kMaxCloses = 10;
  // Closes until the number of tabs is back to the start. The limit of ten matters if a close
  // doesn't succeed, because the loop would otherwise never end.
  for (int32_t i = 0; i < kMaxCloses && form->TabCount() > startTabs; ++i) T.Exec("file.close");
}

// ---- 44: the File menu (backstage) ---------------------------------------------------------

uint32_t RedOf(TAlphaColor AColor) { return (AColor >> 16) & 0xFF; }

void FileMenu(TzpSelfTest& T, TzpSelfTestFiles&) {
  TzpMainForm* form = T.Form();
  TZefRibbonBackstage* b = form->BackstageView();
  if (!b) throw Exception("kein Datei-Menü");
  // The first entry is selected before the menu is shown, as the colour of the selected row is
  // compared with the sidebar below.
  b->SetActiveIndex(0);
  b->SetVisible(true);
  T.Pump(30);
  // This platform shows the classic look: no macOS title bar above the menu.
  const TRectF r = b->ItemRect(0);
  // The menu covers the main window, so it must be hidden even if a check or a screenshot throws.
  // Later cases would otherwise work beneath it.
  try {
    T.Check(!b->MacStyleActive() && b->MacTitleInset() == 0, "Linux: klassischer Look, Titelleiste gehört dem Fenster");
    T.Check(r.Left == 0 && r.Height() > 0, "Linux: Zeilen über die ganze Menübreite");
    T.Check(b->ContentRect().Top == b->MacTitleInset(), "Linux: Inhalt beginnt oben");
    // A default in case the ribbon can't supply its colours. If it can, its own accent colour is
    // the one to compare with.
    TAlphaColor accent = 0xFF2D4B73;
    TZefRibbonChromeColors chrome{};
    if (ZefRibbonChromeColorsOf(form->Ribbon(), chrome)) accent = chrome.ButtonAccentColor;
    // The first pixel is taken near the left edge at half the height, where the plain sidebar is
    // expected. The second lies 5 units from the right end of the first row, away from its text.
    // For the selection it's enough that the colour differs and that its red part isn't larger.
    const TAlphaColor p = ScreenshotPixel(b, 5, static_cast<int32_t>(b->Height() / 2));
    T.Check(p == accent, Format("Linux: Seitenleiste in der Akzentfarbe (%x)", {static_cast<int64_t>(p)}));
    const TAlphaColor q =
        ScreenshotPixel(b, static_cast<int32_t>(r.Right - 5), static_cast<int32_t>((r.Top + r.Bottom) / 2));
    T.Check(q != p && RedOf(q) <= RedOf(p),
            Format("Linux: Auswahl dunkler als die Seitenleiste (%x)", {static_cast<int64_t>(q)}));
  } catch (...) {
    b->SetVisible(false);
    throw;
  }
  b->SetVisible(false);
  T.Check(!b->MacStyleActive() && b->MacTitleInset() == 0, "Linux: Datei-Menü bleibt im klassischen Look");
  T.Pump(300);
  const int32_t menus = DescribeMacMenus(T, ZpTr("Start"));
  T.Check(menus == -1, "Linux: keine macOS-Menüleiste");
  // The counter is read before an idle time of 1.5 seconds and has to be the same afterwards. A
  // menu bar set again and again without a cause would show up here.
  const int32_t k = ZefRibbonMacMenuSetCount;
  T.Pump(1500);
  T.Log(Format("  Mac-Menüleiste gesetzt: %d-mal, davon %d in 1,5 s Leerlauf",
               {ZefRibbonMacMenuSetCount, ZefRibbonMacMenuSetCount - k}));
  T.Check(ZefRibbonMacMenuSetCount == k, "macOS: Menüleiste wird im Leerlauf nicht neu gesetzt");
  TComboBox* design = form->DesignCombo();
  T.Check(design && !design->Items().empty() && design->Items().front() == ZpTr("Automatisch (wie das System)"),
          "Linux: Design „wie das System“");
  // Without the Mac presentation the styling leaves the ribbon's Mac theme as it is.
  const TZefRibbonMacTheme before = form->Ribbon() ? form->Ribbon()->MacTheme() : rmtSystem;
  // Here the styler is null and only the ribbon is passed, the counterpart of the call with a null
  // ribbon in the case for the visual styles. The theme read before must still be there
  // afterwards.
  ZpThemeRibbon(nullptr, form->Ribbon());
  T.Check(form->Ribbon() && form->Ribbon()->MacTheme() == before, "Linux: MacTheme bleibt ohne Mac-Look");
}

// Position 48 lives in the help cases' own file.
void HelpWindow(TzpSelfTest& T, TzpSelfTestFiles&);

}  // namespace zef::selftest::detail_service_cases

// Returns 0, fully transparent black, for a missing control and for a position outside the
// picture. The callers compare with opaque colours, so such a result doesn't match by accident.
TAlphaColor ScreenshotPixel(TControl* AControl, int32_t AX, int32_t AY) {
  if (!AControl) return 0;
  const TBitmap shot = AControl->MakeScreenshot();
  // The grab has device pixels; the position is in the control's own units.
  const double scale = shot.Width() / std::max(1.0, static_cast<double>(AControl->Width()));
  const int32_t x = static_cast<int32_t>(std::lround(AX * scale)), y = static_cast<int32_t>(std::lround(AY * scale));
  if (x < 0 || y < 0 || x >= shot.Width() || y >= shot.Height()) return 0;
  return shot.Pixel(x, y);
}

int32_t DescribeMacMenus(TzpSelfTest&, const std::string&) {
  // There is no macOS application menu bar on this platform: nothing to describe.
  return -1;
}

// Makes a new key and a certificate signed with that same key, so no authority above it exists.
// The extended key usage is the one defined for time stamping, which a time-stamp certificate
// needs. Key and certificate are held by shared pointers, so copies of the object, like the one in
// the server's handler, use the same pair.
TzpLocalTsa TzpLocalTsa::Create() {
  constexpr int32_t kTsaKeyBits = 2048;
  TzpLocalTsa tsa;
  auto key = std::make_shared<TpdfPrivateKey>(PdfGenerateRsaKey(kTsaKeyBits));
  TpdfCertRequest request = TpdfCertRequest::Create("Selbsttest Zeitstempeldienst");
  request.Organization = kSelfTestCompany;
  request.ExtKeyUsage = {"1.3.6.1.5.5.7.3.8"};
  std::shared_ptr<TpdfCertificate> cert = PdfCreateCertificate(request, key->Pub, nullptr, *key);
  tsa.Key = key;
  tsa.Certificate = cert;
  return tsa;
}

// Answers the four kinds of request the signature case makes: a greeting, the body sent back
// unchanged, a time stamp signed with the key, and nothing for any other path. The empty result is
// what the tests for a missing page and a missing service depend on, so a new path must not reuse
// their names. The object itself isn't changed.
TBytes TzpLocalTsa::Answer(const std::string& APath, const TBytes& ABody) const {
  if (APath == "/hallo") {
    const std::string text = "Hallo vom Testserver";
    return TBytes(text.begin(), text.end());
  }
  if (APath == "/echo") return ABody;
  if (APath == "/tsa") {
    constexpr int32_t kTsaSerial = 4711;
    return PdfTimestampRespond(ABody, Certificate.get(), *Key, {}, TpdfBig::FromInt(kTsaSerial), NowUTC());
  }
  return {};
}

// Connects each case with its position in the catalogue; the number is the one in the heading
// above the function. They must be kept in step, because a swapped pair would run the wrong body
// under another title. Every body has the same signature, even where the second parameter isn't
// used, so that its address fits this call.
void ZpRegisterSelfTestServiceCases() {
  using namespace zef::selftest::detail_service_cases;
  ZpRegisterSelfTestBody(39, &Dialogs);
  ZpRegisterSelfTestBody(40, &Settings);
  ZpRegisterSelfTestBody(41, &Appearance);
  ZpRegisterSelfTestBody(42, &BusyDialog);
  ZpRegisterSelfTestBody(43, &ConvertCopies);
  ZpRegisterSelfTestBody(44, &FileMenu);
  ZpRegisterSelfTestBody(45, &Branding);
  ZpRegisterSelfTestBody(46, &Languages);
  ZpRegisterSelfTestBody(47, &Splash);
  ZpRegisterSelfTestBody(48, &HelpWindow);
  ZpRegisterSelfTestBody(49, &HelpChatComponent);
  ZpRegisterSelfTestBody(50, &OwnPageView);
  ZpRegisterSelfTestBody(51, &HostPanels);
  ZpRegisterSelfTestBody(52, &Actions);
  ZpRegisterSelfTestBody(53, &Signatures);
  ZpRegisterSelfTestBody(54, &Recognition);
  ZpRegisterSelfTestBody(55, &DocumentModel);
  ZpRegisterSelfTestBody(56, &SingleInstance);
  ZpRegisterSelfTestBody(57, &Media);
  ZpRegisterSelfTestBody(58, &PageLayouts);
  ZpRegisterSelfTestBody(59, &TagsSearchPreviewLayers);
  ZpRegisterSelfTestBody(60, &Printer);
  ZpRegisterSelfTestBody(61, &Scanner);
  ZpRegisterSelfTestBody(62, &Speech);
  ZpRegisterSelfTestBody(63, &MainWindow);
  ZpRegisterSelfTestBody(64, &BrandFont);
  ZpRegisterSelfTestBody(65, &Closing);
}
