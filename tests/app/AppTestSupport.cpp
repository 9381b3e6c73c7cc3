#include "tests/app/AppTestSupport.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QApplication>
#include <QVariant>
#include <QWidget>
#include <cstdio>
#include <cstdlib>
#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <set>
#include <cctype>
#include <cstring>

#include "app/document/zefPDFApp.Document.h"
#include "app/document/zefPDFApp.PageView.h"
#include "app/services/zefPDFApp.Dialogs.h"
#include "app/services/zefPDFApp.I18n.h"
#include "app/services/zefPDFApp.I18nPseudo.h"
#include "app/services/zefPDFApp.Modules.h"
#include "app/services/zefPDFApp.Settings.h"
#include "app/window/zefPDFApp.Main.h"
#include "platform/fmx/zefFmx.CheckListBox.h"
#include "platform/fmx/zefFmx.Forms.h"
#include "platform/fmx/zefFmx.StdCtrls.h"
#include "platform/fmx/graphics/zefFmx.Graphics.h"
#include "platform/rtl/zefRtl.Threads.h"
#include "tests/common/TestPaths.h"
#include "tests/common/TestSupport.h"

namespace zef::test {

void FlushQueued() {
  // The cap of ten rounds ends the loop even when the queued calls keep queueing new ones.
  for (int i = 0; i < 10 && TThread::CheckSynchronize(); ++i) {
  }
}

void WhenModal(std::function<bool(TCommonCustomForm&)> AProc, int32_t ATries) {
  // Each look is a queued call of its own that queues the next one, so the modal loop gets to run
  // in between. With ATries = 0 there is still one look; when the tries run out, the wait ends
  // silently and AProc has accepted no form.
  TThread::ForceQueue(nullptr, [AProc = std::move(AProc), ATries]() mutable {
    QWidget* w = QApplication::activeModalWidget();
    // A widget without the property yields a null pointer and counts as "no form yet". The cast
    // from void* checks nothing, so the property must hold a pointer stored as TCommonCustomForm*.
    auto* form = w ? static_cast<TCommonCustomForm*>(w->property("zefFmxForm").value<void*>()) : nullptr;
    if (form && AProc(*form)) return;
    if (ATries > 0) WhenModal(std::move(AProc), ATries - 1);
  });
}

TRunResult RunWindowProbe(const std::string& AScript, const std::string& AArgs, std::string& AOutput,
                          const std::string& AScreen) {
  TTempDir dir;
  const std::string out = dir.File("probe.txt");
  // The script's path, arguments and output file travel in the environment, which spares a further
  // level of quoting inside the startup command. ZEF_PROBE_ARGS is expanded there without quotes:
  // the shell splits it at blanks, so no single argument may contain one.
  setenv("ZEF_PROBE", (std::string(ZEF_SOURCE_DIR) + "/tests/app/" + AScript).c_str(), 1);
  setenv("ZEF_PROBE_ARGS", (std::string(ZEF_PROGRAM) + " " + AArgs).c_str(), 1);
  setenv("ZEF_PROBE_OUT", out.c_str(), 1);
  // openbox can miss an exit request that comes while it still starts up: ask until it is gone.
  TRunResult r = RunProgram(
      {"xvfb-run", "-a", "-s", "-screen 0 " + AScreen + " -nolisten tcp", "openbox", "--sm-disable", "--startup",
       "sh -c 'sh \"$ZEF_PROBE\" $ZEF_PROBE_ARGS > \"$ZEF_PROBE_OUT\" 2>&1; while kill -0 $PPID 2>/dev/null; do openbox --exit; sleep 0.5; done'"});
  unsetenv("ZEF_PROBE");
  unsetenv("ZEF_PROBE_ARGS");
  unsetenv("ZEF_PROBE_OUT");
  // The probe writes to a file of its own, which keeps its text apart from what xvfb-run and
  // openbox print. If the script never got to start, there is no file and AOutput becomes empty.
  AOutput = FileExists(out) ? ReadText(out) : std::string();
  return r;
}

// Catches what derives from std::exception; anything else thrown by AProc passes on to the caller.
std::string MessageOf(const std::function<void()>& AProc) {
  try {
    AProc();
  } catch (const std::exception& e) {
    return e.what();
  }
  return "";
}

TImageDiff CompareRgbaWithReference(const TBytes& ARgba, int32_t AWidth, int32_t AHeight,
                                    const std::function<TBytes()>& APng, const std::string& AReference) {
  // It is enough that the variable exists, whatever its value. The comparison below then reads the
  // file just written.
  if (std::getenv("ZEF_UPDATE_REFERENCES")) {
    const TBytes png = APng();
    WriteText(AReference, std::string(png.begin(), png.end()));
  }
  return CompareWithPng(ARgba, AWidth, AHeight, AReference, 40);
}

TImageDiff CompareGrabWithReference(const TBitmap& AShot, const std::string& AReference) {
  TBytes rgba;
  rgba.reserve(static_cast<size_t>(AShot.Width()) * static_cast<size_t>(AShot.Height()) * 4);
  for (int32_t y = 0; y < AShot.Height(); ++y)
    for (int32_t x = 0; x < AShot.Width(); ++x) {
      // The colour holds alpha in its top byte, then red, green and blue, while the comparison
      // wants R, G, B, A. For example 0xFF336699 becomes the bytes 33 66 99 FF.
      const TAlphaColor c = AShot.Pixel(x, y);
      rgba.insert(rgba.end(), {static_cast<uint8_t>(c >> 16), static_cast<uint8_t>(c >> 8), static_cast<uint8_t>(c),
                               static_cast<uint8_t>(c >> 24)});
    }
  return CompareRgbaWithReference(rgba, AShot.Width(), AShot.Height(), [&] { return AShot.EncodePng(); }, AReference);
}

// Checks the grab's files before comparing and reports a missing or malformed one in Message, so
// that a probe that broke off shows up as a readable failure.
TImageDiff CompareShotWithReference(const std::string& ABase, const std::string& AReference) {
  TImageDiff none;
  if (!FileExists(ABase + ".size") || !FileExists(ABase + ".rgba")) {
    none.Message = "no grab " + ABase;
    return none;
  }
  int32_t w = 0, h = 0;
  const std::string size = ReadText(ABase + ".size");
  if (std::sscanf(size.c_str(), "%d %d", &w, &h) != 2 || w <= 0 || h <= 0) {
    none.Message = "bad size " + size;
    return none;
  }
  const std::string rgba = ReadText(ABase + ".rgba");
  // Four bytes per pixel: a size of "1280 800" needs exactly 4096000 bytes. The factors are
  // widened to size_t first, so the product does not overflow 32 bits.
  if (rgba.size() != static_cast<size_t>(w) * static_cast<size_t>(h) * 4) {
    none.Message = "grab of " + std::to_string(rgba.size()) + " bytes for " + size;
    return none;
  }
  return CompareRgbaWithReference(
      TBytes(rgba.begin(), rgba.end()), w, h,
      [&] {
        const std::string png = ReadText(ABase + ".png");
        return TBytes(png.begin(), png.end());
      },
      AReference);
}

void ExpectShotLikeReference(const std::string& AOutput, const std::string& AFolder, const std::string& AName,
                             const std::string& AReference, double AFraction) {
  // The newline belongs to the searched text; without it "shot-x 1" would also match "shot-x 10".
  // A missing line fails the test but does not stop it, so the image comparison still adds its own
  // message.
  EXPECT_NE(AOutput.find("shot-" + AName + " 1\n"), std::string::npos) << AName << " did not settle:\n" << AOutput;
  const std::string base = AFolder + "/" + AName;
  const auto diff =
      CompareShotWithReference(base, std::string(ZEF_SOURCE_DIR) + "/tests/fixtures/app/" + AReference + ".png");
  const bool like = diff.SameSize && diff.DifferentFraction < AFraction;
  std::string kept;
  if (!like && FileExists(base + ".png")) {
    // The copy is named after the reference, so a later failure against the same reference
    // overwrites it.
    kept = (std::filesystem::temp_directory_path() / ("zefpdf-shot-" + AReference + ".png")).string();
    WriteText(kept, ReadText(base + ".png"));
  }
  EXPECT_TRUE(like) << AReference << ": " << diff.Message << " " << diff.DifferentFraction * 100
                    << " % of the pixels differ" << (kept.empty() ? "" : ", the grab is " + kept);
}

// The static initializer runs once, so later calls return the same folder with whatever a test has
// put there. The variable has to be set before SANE reads its configuration, hence call this
// before the first scan.
std::string UseSaneTestDevice() {
  static TTempDir dir;
  static bool once = [] {
    WriteText(dir.File("dll.conf"), "test\n");
    setenv("SANE_CONFIG_DIR", dir.Path().c_str(), 1);
    return true;
  }();
  (void)once;
  return dir.Path();
}

TzpSettings& AppTestSettings() {
  static TTempDir dir;
  static bool once = [] {
    // The private folder is handed over as a --config argument that is in place just while
    // ZpSettings() is called here; the arguments found before are put back afterwards. A test must
    // therefore come through this function before anything else asks for ZpSettings().
    const auto args = ZpProgramArgs();
    ZpSetProgramArgs({"zefPDF", "--config=" + dir.Path()});
    ZpSettings();
    ZpSetProgramArgs(args);
    return true;
  }();
  (void)once;
  return ZpSettings();
}

std::string MakeTestTlsCertificates(const std::string& AFolder, const std::string& AHost, std::string& ACa,
                                    std::string& ACert, std::string& AKey) {
  // The output paths are set before openssl runs, so they name files that may not exist when an
  // error text is returned.
  ACa = AFolder + "/ca.pem";
  ACert = AFolder + "/srv.pem";
  AKey = AFolder + "/srv.key";
  const std::string caKey = AFolder + "/ca.key", csr = AFolder + "/srv.csr", san = AFolder + "/san.cnf";
  // The host goes in as a DNS name, so AHost has to be a host name and not an IP address.
  WriteText(san, "subjectAltName=DNS:" + AHost + "\n");
  // The order is fixed: the CA and its key come first, then the server's key and request, and the
  // last step signs that request with the CA. The first failing step ends the loop, and its
  // message begins with the openssl subcommand, "req" or "x509".
  for (const std::vector<std::string>& argv : std::vector<std::vector<std::string>>{
           {"openssl", "req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes", "-keyout",
            caKey, "-out", ACa, "-subj", "/CN=zefPDF Test CA", "-days", "2", "-addext",
            "basicConstraints=critical,CA:TRUE", "-addext", "keyUsage=critical,keyCertSign"},
           {"openssl", "req", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes", "-keyout", AKey,
            "-out", csr, "-subj", "/CN=" + AHost},
           {"openssl", "x509", "-req", "-in", csr, "-CA", ACa, "-CAkey", caKey, "-CAcreateserial", "-out", ACert,
            "-days", "2", "-extfile", san}}) {
    const TRunResult r = RunProgram(argv);
    if (r.ExitCode != 0) return argv[1] + ": " + r.Output;
  }
  return "";
}

// Starts the server and blocks until it has printed its first line or closed its output. AArgv
// must not be empty, and its first entry must be a path, since posix_spawn does not search PATH.
TLoopbackServer::TLoopbackServer(const std::vector<std::string>& AArgv) {
  int toServer[2], fromServer[2];
  // Close-on-exec keeps the parent's pipe ends out of this and other child processes. If a child
  // inherited the writing end of toServer, closing FInput would no longer end the server's input
  // and the destructor would wait forever. The dup2 copies made for the child do not carry the
  // flag.
  if (pipe2(toServer, O_CLOEXEC) != 0) return;
  if (pipe2(fromServer, O_CLOEXEC) != 0) {
    close(toServer[0]);
    close(toServer[1]);
    return;
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, toServer[0], 0);
  posix_spawn_file_actions_adddup2(&actions, fromServer[1], 1);
  std::vector<std::string> args = AArgv;
  std::vector<char*> argv;
  // The pointers lead into args, which has to stay alive and unchanged until the spawn is done.
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  if (posix_spawn(&FPid, argv[0], &actions, nullptr, argv.data(), environ) != 0) FPid = 0;
  posix_spawn_file_actions_destroy(&actions);
  close(toServer[0]);
  // The parent must give up its own writing end, or the read loop would never see the end of the
  // output when the server dies without printing a line.
  close(fromServer[1]);
  FInput = toServer[1];
  char c;
  while (FPid > 0 && read(fromServer[0], &c, 1) == 1 && c != '\n') FPort += c;
  // From here on nobody reads the server's output, so the server should print nothing after the
  // port line.
  close(fromServer[0]);
}

TLoopbackServer::~TLoopbackServer() {
  // The input is closed before the wait, as that is the server's signal to end; the other way
  // round both would wait for each other.
  if (FInput >= 0) close(FInput);
  if (FPid > 0) waitpid(FPid, nullptr, 0);
}

void UseDoubledLanguage() {
  // The percent signs are dropped from the second half, so a format call finds each mark once: "%d
  // Seiten" becomes "%d Seiten d Seiten".
  zef::app::detail::SetPseudoLanguageForTests([](std::string_view t) {
    std::string copy(t);
    std::erase(copy, '%');
    return std::string(t) + " " + copy;
  });
}

void UseLanguage(const std::string& ACode) {
  // The argument must be set before ZpLanguageInit, and the resets drop the earlier choice first.
  // Afterwards the program arguments are the bare program name, not those found before the call.
  ZpSetProgramArgs({"zefPDF", "--sprache=" + ACode});
  zef::app::detail::ResetLibrariesForTests(std::string(ZEF_BINARY_DIR) + "/");
  zef::app::detail::ResetLanguageForTests();
  ZpLanguageInit();
  ZpSetProgramArgs({"zefPDF"});
}

namespace {
// Walks the tree depth first, a parent's texts before those of its children. One object can add
// several entries with the same place, such as a hint and a text; empty texts are left out. The
// depth limit ends the walk on a tree nested beyond 256 levels.
void CollectShown(TFmxObject* AObject, const std::string& ADialog, std::vector<TShownText>& AOut, int ADepth) {
  if (!AObject || ADepth > 256) return;
  const std::string where =
      ADialog + " › " + (AObject->Name().empty() ? std::string(AObject->ClassName()) : AObject->Name());
  const auto add = [&](const std::string& AText) {
    if (!AText.empty()) AOut.push_back({where, AText});
  };
  if (auto* f = dynamic_cast<TCommonCustomForm*>(AObject)) add(f->Caption());
  if (auto* c = dynamic_cast<TControl*>(AObject)) add(c->Hint());
  if (auto* t = dynamic_cast<TTextControl*>(AObject)) add(t->Text());
  else if (auto* x = dynamic_cast<TText*>(AObject)) add(x->Text());
  // The prompt is the program's own text, unlike what a user types into the edit.
  if (auto* e = dynamic_cast<TEdit*>(AObject)) add(e->TextPrompt());
  if (auto* cb = dynamic_cast<TComboBox*>(AObject))
    for (const std::string& i : cb->Items()) add(i);
  if (auto* list = dynamic_cast<TCheckListBox*>(AObject))
    for (int32_t i = 0; i < list->Count(); ++i) add(list->Items(i).Text);
  for (int32_t i = 0; i < AObject->ChildrenCount(); ++i) CollectShown(AObject->Children(i), ADialog, AOut, ADepth + 1);
}

bool Has(const std::string& AText, const char* APart) { return AText.find(APart) != std::string::npos; }

// Splits into lower-cased words. Bytes from 0x80 on count as letters, which keeps UTF-8 words such
// as "Straße" whole; digits and signs separate words, so "Seite 12" gives just "seite".
std::vector<std::string> Words(const std::string& AText) {
  std::vector<std::string> out;
  std::string word;
  // The loop runs one step past the end and sees a blank there, which flushes a word that ends the
  // text.
  for (size_t i = 0; i <= AText.size(); ++i) {
    const unsigned char c = i < AText.size() ? static_cast<unsigned char>(AText[i]) : ' ';
    if (c >= 0x80 || std::isalpha(c)) {
      word += static_cast<char>(c);
    } else if (!word.empty()) {
      out.push_back(LowerCase(word));
      word.clear();
    }
  }
  return out;
}

// Lists each line without its bullet, followed by the parts on both sides of every separator.
// "Format: PDF – A4" gives the whole line, then "Format: PDF" and "A4", then "Format" and "PDF –
// A4".
std::vector<std::string> Pieces(const std::string& AText) {
  std::vector<std::string> out;
  size_t start = 0;
  for (;;) {
    const size_t end = AText.find('\n', start);
    std::string line = Trim(AText.substr(start, end == std::string::npos ? std::string::npos : end - start));
    for (const char* lead : {"- ", "✔ ", "• "})
      if (line.rfind(lead, 0) == 0) line = Trim(line.substr(std::strlen(lead)));
    if (!line.empty()) out.push_back(line);
    for (const char* sep : {" – ", ": "}) {
      for (size_t p = line.find(sep); p != std::string::npos; p = line.find(sep, p + 1)) {
        out.push_back(Trim(line.substr(0, p)));
        out.push_back(Trim(line.substr(p + std::strlen(sep))));
      }
    }
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return out;
}
}  // namespace

std::vector<TShownText> ShownTexts(TFmxObject* ARoot, const std::string& ADialog) {
  std::vector<TShownText> out;
  CollectShown(ARoot, ADialog, out, 0);
  return out;
}

// Judges each text in two passes: first by whole pieces against the packs, then, if no piece was
// at fault, word by word. At most one fault is reported per text, the first one found.
std::vector<std::string> GermanLeft(const std::vector<TShownText>& AShown, const std::vector<std::string>& AData) {
  const std::string code = ZpLanguageCurrent();
  std::vector<std::string> faults;
  if (code == "de") return faults;
  TzpLanguage lang;
  std::string fallback;
  std::vector<std::pair<std::string, std::string>> pack;
  ZpLoadLanguagePack(code, lang, fallback, &pack);
  std::vector<std::pair<std::string, std::string>> source;
  // The German pack supplies the full list of source texts, which shows below what the chosen
  // language's pack lacks.
  ZpLoadLanguagePack("de", lang, fallback, &source);
  std::set<std::string> translations, vocabulary, known, sourceTexts;
  for (const auto& [german, text] : source) sourceTexts.insert(german);
  bool umlauts = false;
  std::set<std::string> translatedPieces;  // parts of translations, as "Format" of "Format: %s"
  for (const auto& [german, text] : pack) {
    known.insert(german);
    translations.insert(text);
    for (std::string& p : Pieces(text)) translatedPieces.insert(std::move(p));
    for (const std::string& w : Words(text)) vocabulary.insert(w);
    umlauts = umlauts || Has(text, "ä") || Has(text, "ö") || Has(text, "ü");
  }
  for (const std::string& d : AData)
    for (const std::string& w : Words(d)) vocabulary.insert(w);
  // English texts the language's pack does not use itself: shown, they are a fallback.
  std::set<std::string> english;
  if (code != "en") {
    std::vector<std::pair<std::string, std::string>> en;
    ZpLoadLanguagePack("en", lang, fallback, &en);
    // Texts that the pack itself uses, that are also German source texts, or that hold no word
    // prove no fallback and are left out.
    for (const auto& [german, text] : en)
      if (!translations.count(text) && !sourceTexts.count(text) && !Words(text).empty()) english.insert(text);
  }
  const std::set<std::string> data(AData.begin(), AData.end());
  static const std::set<std::string> kGerman = {
      "und", "oder", "nicht", "mit", "für", "von", "auf", "aus", "bei", "nach", "über", "keine", "kein", "ist",
      "sind", "wird", "wurde", "werden", "bitte", "seite", "seiten", "blatt", "datei", "fehler", "warnungen",
      "hinweise", "befunde", "gültig", "ungültig", "ohne", "steuerfrei", "rechnung", "drucker", "schrift",
      "entfernt", "ersetzt", "inhalt", "katalog", "verbindung", "eine", "einer", "durch", "weder", "noch", "nur",
      "alle", "wurden", "fehlen", "fehlt", "leistung", "lieferung"};
  for (const TShownText& s : AShown) {
    std::string why;
    for (const std::string& piece : Pieces(s.Text)) {
      // A translation can coincide with a German source text that is itself translated
      // differently, so a piece found among the translations or their parts is accepted although
      // ZpTr would change it.
      if (ZpTr(piece) != piece && !translations.count(piece) && !translatedPieces.count(piece)) {
        why = "German text \"" + piece + "\"";
        break;
      }
      if (sourceTexts.count(piece) && !known.count(piece) && !translations.count(piece)) {
        why = "text without translation \"" + piece + "\"";
        break;
      }
      // Here AData excuses a piece only if one of its entries equals the whole piece; in the word
      // pass its single words count.
      if (english.count(piece) && !data.count(piece)) {
        why = "English text \"" + piece + "\"";
        break;
      }
    }
    if (why.empty()) {
      for (const std::string& w : Words(s.Text)) {
        // The language's own words come first, so a pack that uses "alle" in its texts keeps that
        // word from being taken for German.
        if (vocabulary.count(w)) continue;
        const bool umlaut = Has(w, "ä") || Has(w, "ö") || Has(w, "ü");
        if (kGerman.count(w) || Has(w, "ß") || (umlaut && !umlauts)) {
          why = "German word \"" + w + "\"";
          break;
        }
      }
    }
    if (!why.empty()) faults.push_back(code + ": " + s.Where + ": " + why + " in \"" + s.Text + "\"");
  }
  return faults;
}

TzpPageView* NewPageViewForm(std::unique_ptr<TForm>& AForm) {
  Application().Initialize();
  // A form already held by AForm is destroyed here together with its view, so earlier view
  // pointers become invalid.
  AForm = std::make_unique<TForm>(nullptr);
  AForm->SetClientWidth(900);
  AForm->SetClientHeight(700);
  auto* view = new TzpPageView(AForm.get());
  view->SetParent(AForm.get());
  view->SetAlign(TAlignLayout::Client);
  return view;
}

// The strings are objects 1 to 5 in order, and the references rely on that. /Length counts AOps
// alone, without the line break before endstream.
std::string LetterPagePdf(const std::string& AOps) {
  return MakePdf({"<</Type /Catalog /Pages 2 0 R>>", "<</Type /Pages /Kids [3 0 R] /Count 1>>",
                  "<</Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R "
                  "/Resources <</Font <</F1 5 0 R>>>>>>",
                  "<</Length " + std::to_string(AOps.size()) + ">>stream\n" + AOps + "\nendstream",
                  "<</Type /Font /Subtype /Type1 /BaseFont /Helvetica>>"});
}

void TMainWindowTest::PrepareWindow() {
  ZpScriptCancel();
  ZpScriptClear();
  ZpScriptMessages().clear();
  // This comes before the direct ZpSettings() call so that the layout is cleared in the private
  // settings. An empty layout keeps the panels of an earlier test from affecting this window.
  AppTestSettings();
  ZpSettings().SetString("fenster.layout", "");
}

void TMainWindowTest::CreateForm() {
  F = std::make_unique<TzpMainForm>(nullptr);
  FlushQueued();
}

void TMainWindowTest::SetUp() {
  PrepareWindow();
  // Runs after PrepareWindow, so a fixture's own values, even a panel layout, are not overwritten.
  PrepareSettings();
  CreateForm();
}

void TMainWindowTest::TearDown() {
  // The window goes first, and the calls its closing queued run while the script is still there. F
  // is already null in AfterClose, but the collected messages can still be read.
  F.reset();
  FlushQueued();
  AfterClose();
  zef::app::detail::ResetScriptForTests();
}

TzpDocument* TMainWindowTest::OpenFile(const std::string& AFile, const std::string& AContent) {
  WriteText(AFile, AContent);
  F->OpenPath(AFile);
  FlushQueued();
  // The document still belongs to its tab, so the pointer is good only as long as that tab is
  // open. The opening must have left an active tab.
  return F->ActiveTab()->Doc.get();
}

std::string TMainWindowTest::LastMessage() const {
  return ZpScriptMessages().empty() ? "" : ZpScriptMessages().back();
}

TXdgOpenStub::TXdgOpenStub() {
  // The script joins its arguments with blanks, so a recorded line does not show where one
  // argument ended and the next began.
  const std::string script = FDir.File("xdg-open");
  // One write per call: the record of a call is a whole line or nothing.
  WriteText(script, "#!/bin/sh\nline=\"$*\"\nprintf '%s\\n' \"$line\" >>" + FDir.File("calls") + "\n");
  std::filesystem::permissions(script, std::filesystem::perms::owner_all);
  const char* path = getenv("PATH");
  FOldPath = path ? path : "";
  // The folder goes in front of the old PATH, so the stub is found before an installed xdg-open
  // while other programs are still found.
  setenv("PATH", (FDir.Path() + ":" + FOldPath).c_str(), 1);
}

TXdgOpenStub::~TXdgOpenStub() { setenv("PATH", FOldPath.c_str(), 1); }

std::vector<std::string> TXdgOpenStub::Calls(size_t ACount) const {
  // The stub runs as a process of its own: the clock is a hang guard only.
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  std::vector<std::string> lines;
  // Reads the whole file anew every 10 ms, since calls may still be adding lines. After 60 seconds
  // it returns what is there, so the caller has to check the number of lines; with ACount = 0 it
  // returns after the first read.
  while (std::chrono::steady_clock::now() < end) {
    lines.clear();
    std::ifstream in(FDir.File("calls"));
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    if (lines.size() >= ACount) break;
    usleep(10000);
  }
  std::sort(lines.begin(), lines.end());
  return lines;
}

}  // namespace zef::test
