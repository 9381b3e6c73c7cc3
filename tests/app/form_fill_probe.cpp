// Runs under a real X server with a window manager (the test starts it in Xvfb with openbox):
// the main window filling a form and saving it as a user does, driven with xdotool. The case is
// the first argument:
//   caret      one click into a filled field at 253 % whose start is scrolled out of view, then a
//              key: the key goes in where the click landed, the value stays
//   tabs       a form of ten fields filled by keyboard alone after the first click: type, Tab,
//              type, Tab, ... Shift+Tab back to the ninth, type over it, Return, Ctrl+S; every
//              value lands in its field and in the saved file (read back with qpdf and mutool)
//   unchanged  a click into a filled field and Return: the document stays unmodified
//   disk       the file changed by another program after opening: Ctrl+S asks first; cancelling
//              leaves the other program's file, "overwrite" writes this window's copy, and a save
//              after that asks nothing
// Prints one result line per check.
#include <QAbstractButton>
#include <QApplication>
#include <QFontMetrics>
#include <QLineEdit>
#include <QMessageBox>
#include <QTimer>
#include <QWidget>
#include <QWindow>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "app/document/zefPDFApp.Document.h"
#include "app/document/zefPDFApp.PageView.h"
#include "app/window/zefPDFApp.Main.h"
#include "pdf/core/zefPdf.Document.h"
#include "pdf/forms/zefPdf.FormDesign.h"
#include "pdf/forms/zefPdf.Forms.h"
#include "platform/fmx/zefFmx.StdCtrls.h"
#include "tests/common/TestSupport.h"
#include "tests/platform/fmx/X11ProbeSupport.h"

namespace fs = std::filesystem;

namespace {

using zef::test::WaitFor;
using zef::test::Xdo;

struct TFieldSpec {
  std::string Name, Value;
  double Left, Bottom, Width;
};

// One page of 500 × 700 points with the text fields, each 20 points tall at 12 points.
void WriteForm(const std::string& APath, const std::vector<TFieldSpec>& AFields) {
  auto pdf = TpdfDocument::Create();
  pdf->InsertPage(-1, TpdfRect::Create(0, 0, 500, 700));
  for (const TFieldSpec& s : AFields) {
    TpdfNewField f =
        TpdfNewField::Create(ftText, s.Name, 0, TpdfRect::Create(s.Left, s.Bottom, s.Left + s.Width, s.Bottom + 20));
    f.FontSize = 12;
    f.Value = s.Value;
    PdfAddField(pdf.get(), f);
  }
  const TBytes bytes = pdf->SaveToBytes();
  zef::test::WriteText(APath, std::string(bytes.begin(), bytes.end()));
}

std::string FieldValue(TzpDocument& ADoc, const std::string& AName) {
  for (const TpdfField& f : PdfReadFields(ADoc.Pdf()))
    if (f.FullName == AName) return f.Value;
  return "(none)";
}

bool Exposed(QWidget* AWidget) { return AWidget->windowHandle() && AWidget->windowHandle()->isExposed(); }

// The main window with the file open, shown and active.
std::unique_ptr<TzpMainForm> OpenWindow(const std::string& APath) {
  auto form = std::make_unique<TzpMainForm>(nullptr);
  form->OpenPath(APath);
  form->Show();
  QWidget* w = form->Widget();
  if (!WaitFor([&] { return Exposed(w); }) || !form->ActiveTab()) return nullptr;
  Xdo({"windowactivate", "--sync", zef::test::WindowIdText(w->winId())});
  WaitFor([&] { return w->isActiveWindow(); }, 3000);
  return form;
}

void ClickAt(const TPointF& AScreen) {
  Xdo({"mousemove", std::to_string(static_cast<int>(std::lround(AScreen.X))),
       std::to_string(static_cast<int>(std::lround(AScreen.Y)))});
  Xdo({"click", "1"});
}

// Clicks the point AAt (PDF points of page 1) and waits for the field editor to have the keys.
TEdit* ClickField(TzpPageView* AView, const TpdfPoint& AAt) {
  ClickAt(AView->LocalToScreen(AView->PdfToView(0, AAt)));
  TEdit* editor = nullptr;
  const bool open = WaitFor([&] {
    editor = AView->FieldEditor();
    return editor && editor->Visible() && QApplication::focusWidget() == editor->Widget();
  }, 5000);
  return open ? editor : nullptr;
}

// The message box that comes up within the time, or null.
QMessageBox* WaitForBox(int AMs) {
  QMessageBox* box = nullptr;
  WaitFor([&] {
    box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    return box && box->isVisible() && Exposed(box);
  }, AMs);
  return box && box->isVisible() ? box : nullptr;
}

// Presses Ctrl+S from the event loop, as the user does, and waits until the save returned; the
// question it asks is handled by AAnswer (with the box), which is called from the box's loop.
bool SaveByKeys(TzpMainForm& AForm, const std::function<void(QMessageBox*)>& AAnswer, bool& AAsked) {
  AAsked = false;
  bool done = false;
  QTimer watch;
  watch.setInterval(50);
  QObject::connect(&watch, &QTimer::timeout, [&] {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    if (!box || !box->isVisible() || !Exposed(box) || AAsked) return;
    AAsked = true;
    std::string text = box->text().toStdString();
    for (char& c : text)
      if (c == '\n') c = '|';
    std::printf("window message: %s\n", text.c_str());
    std::fflush(stdout);
    zef::test::RunProgram({"timeout", "3", "xdotool", "windowactivate", "--sync", zef::test::WindowIdText(box->winId())});
    AAnswer(box);
  });
  watch.start();
  Xdo({"key", "ctrl+s"});
  // Saved, or left alone after the question (the box's loop has run by now).
  done = WaitFor([&] { return !AForm.ActiveTab()->Doc->Modified(); }, AAsked ? 1500 : 8000);
  return done;
}

// One click on "Jérôme Lefèvre" at 253 % with the field's first letters scrolled off the left
// edge, then "Z": inserted where the click landed, nothing replaced.
int Caret(zef::test::TTempDir& AHome) {
  const std::string path = AHome.File("formular.pdf");
  const std::string value = "Jérôme Lefèvre";
  WriteForm(path, {{"name", value, 200, 600, 260}});
  auto form = OpenWindow(path);
  if (!form) return std::printf("no window\n"), 1;
  TzpPageView* v = form->ActiveTab()->View;
  v->SetZoom(2.53);
  WaitFor([] { return false; }, 300);
  // The field's left edge 40 pixels beyond the view's.
  const float left = v->PdfToView(0, {200, 610}).X;
  v->ScrollBy(left + 40, 0);
  WaitFor([] { return false; }, 300);
  const TPointF fieldLeft = v->PdfToView(0, {200, 610});
  std::printf("field start scrolled out %d\n", fieldLeft.X < 0 ? 1 : 0);
  // 60 pixels into the view: some letters in from the field's start.
  const TPointF at{60, v->PdfToView(0, {200, 610}).Y};
  ClickAt(v->LocalToScreen(at));
  TEdit* editor = nullptr;
  const bool open = WaitFor([&] {
    editor = v->FieldEditor();
    return editor && editor->Visible() && QApplication::focusWidget() == editor->Widget();
  }, 5000);
  std::printf("editor has the keys %d\n", open ? 1 : 0);
  if (!open) return 0;
  std::printf("nothing selected %d\n", editor->SelectedText().empty() ? 1 : 0);
  Xdo({"type", "--delay", "20", "Z"});
  WaitFor([&] { return editor->Text() != value; }, 3000);
  const std::string text = editor->Text();
  const size_t z = text.find('Z');
  std::printf("typed text %s\n", text.c_str());
  const bool inserted = z != std::string::npos && text.size() == value.size() + 1 && text.substr(0, z) + text.substr(z + 1) == value;
  std::printf("key inserted, value kept %d\n", inserted ? 1 : 0);
  if (!inserted) return 0;
  // Where: the letters before the caret reach the click's place within one letter.
  auto* line = static_cast<QLineEdit*>(editor->Widget());
  const QFontMetrics fm(line->font());
  const double before = fm.horizontalAdvance(QString::fromStdString(value.substr(0, z)));
  const double clicked = at.X - fieldLeft.X;
  std::printf("caret at %.0f px, click at %.0f px\n", before, clicked);
  std::printf("inserted at the click %d\n", std::fabs(before - clicked) <= fm.horizontalAdvance(QChar('W')) + 6 ? 1 : 0);
  return 0;
}

// Ten fields filled by keyboard alone after one click, and saved.
int Tabs(zef::test::TTempDir& AHome) {
  const std::string path = AHome.File("formular.pdf");
  std::vector<TFieldSpec> fields;
  const std::vector<std::string> values = {"Jerome Lefevre", "Rue des Granges 12", "25000", "Besancon", "France",
                                           "+33 381 123456",  "jl@example.org",    "2026-05-01", "Neun", "Zehn"};
  // Two columns of five rows; the page's tab order goes by rows.
  for (size_t i = 0; i < values.size(); ++i)
    fields.push_back({"f" + std::to_string(i), "", i % 2 == 0 ? 40.0 : 260.0, 600 - 40.0 * static_cast<double>(i / 2), 200});
  WriteForm(path, fields);
  {
    TzpDocument d;
    d.LoadPdf(path, zef::test::ToBytes(zef::test::ReadText(path)), "");
    PdfSetTabOrder(d.Pdf(), toRows);
    d.SaveTo(path, false);
  }
  auto form = OpenWindow(path);
  if (!form) return std::printf("no window\n"), 1;
  TzpPageView* v = form->ActiveTab()->View;
  TEdit* editor = ClickField(v, {100, 610});
  std::printf("first field has the keys %d\n", editor ? 1 : 0);
  if (!editor) return 0;
  for (size_t i = 0; i < values.size(); ++i) {
    // No waiting between the value and its Tab, nor after the Tab: the keys come as fast as typed.
    Xdo({"type", "--delay", "15", values[i]});
    if (i + 1 < values.size()) Xdo({"key", "Tab"});
  }
  // Back to the ninth field (its value selected whole) and typed over.
  Xdo({"key", "shift+Tab"});
  Xdo({"type", "--delay", "15", "neun"});
  Xdo({"key", "Return"});
  WaitFor([&] { return FieldValue(*form->ActiveTab()->Doc, "f8") == "neun"; }, 5000);
  int32_t landed = 0;
  for (size_t i = 0; i < values.size(); ++i) {
    const std::string want = i == 8 ? "neun" : values[i];
    const std::string got = FieldValue(*form->ActiveTab()->Doc, "f" + std::to_string(i));
    if (got == want) ++landed;
    else std::printf("f%zu holds \"%s\", not \"%s\"\n", i, got.c_str(), want.c_str());
  }
  std::printf("values in their fields %d of 10\n", landed);
  bool asked = false;
  const bool saved = SaveByKeys(*form, [](QMessageBox*) { Xdo({"key", "Escape"}); }, asked);
  std::printf("saved without a question %d\n", saved && !asked ? 1 : 0);
  // qpdf reads each field's value from the saved file.
  const zef::test::TRunResult json = zef::test::RunProgram({"qpdf", "--json", "--json-key=acroform", path});
  int32_t inQpdf = 0;
  for (size_t i = 0; i < values.size(); ++i) {
    const std::string want = i == 8 ? "neun" : values[i];
    const std::string key = "\"fullname\": \"f" + std::to_string(i) + "\"";
    // The field's value is the first one after its name in qpdf's record of it.
    const size_t at = json.Output.find(key);
    const size_t value = at == std::string::npos ? at : json.Output.find("\"value\": ", at);
    const std::string needle = "\"value\": \"u:" + want + "\"";
    if (value != std::string::npos && json.Output.compare(value, needle.size(), needle) == 0) ++inQpdf;
  }
  std::printf("qpdf reads 10 values %d\n", inQpdf == 10 ? 1 : 0);
  if (inQpdf != 10) std::printf("%s\n", json.Output.substr(0, 4000).c_str());
  // MuPDF draws the fields' appearances: every value shows on the page.
  const zef::test::TRunResult text = zef::test::RunProgram({"mutool", "draw", "-q", "-F", "txt", "-o", "-", path, "1"});
  int32_t shown = 0;
  for (size_t i = 0; i < values.size(); ++i)
    if (text.Output.find(i == 8 ? "neun" : values[i]) != std::string::npos) ++shown;
  std::printf("mutool shows 10 values %d\n", shown == 10 ? 1 : 0);
  if (shown != 10) std::printf("%s\n", text.Output.c_str());
  const zef::test::TRunResult check = zef::test::RunProgram({"qpdf", "--check", path});
  std::printf("qpdf check %d\n", check.ExitCode == 0 ? 1 : 0);
  return 0;
}

// A click into a filled field and Return, nothing typed: the document is not modified.
int Unchanged(zef::test::TTempDir& AHome) {
  const std::string path = AHome.File("formular.pdf");
  WriteForm(path, {{"name", "Jérôme Lefèvre", 60, 600, 260}});
  auto form = OpenWindow(path);
  if (!form) return std::printf("no window\n"), 1;
  TzpPageView* v = form->ActiveTab()->View;
  TEdit* editor = ClickField(v, {150, 610});
  std::printf("editor has the keys %d\n", editor ? 1 : 0);
  if (!editor) return 0;
  Xdo({"key", "Return"});
  WaitFor([&] { return !editor->Visible(); }, 3000);
  WaitFor([] { return false; }, 300);
  std::printf("editor closed %d\n", editor->Visible() ? 0 : 1);
  std::printf("document unmodified %d\n", form->ActiveTab()->Doc->Modified() ? 0 : 1);
  std::printf("value kept %d\n", FieldValue(*form->ActiveTab()->Doc, "name") == "Jérôme Lefèvre" ? 1 : 0);
  return 0;
}

// Another program writes the file after this window read it.
int Disk(zef::test::TTempDir& AHome) {
  const std::string path = AHome.File("formular.pdf");
  WriteForm(path, {{"name", "", 60, 600, 260}});
  auto form = OpenWindow(path);
  if (!form) return std::printf("no window\n"), 1;
  TzpPageView* v = form->ActiveTab()->View;
  TEdit* editor = ClickField(v, {150, 610});
  if (!editor) return std::printf("no editor\n"), 0;
  Xdo({"type", "--delay", "15", "Fenster"});
  Xdo({"key", "Return"});
  WaitFor([&] { return form->ActiveTab()->Doc->Modified(); }, 5000);
  // The other program's version: the same form with its own value, written a second later.
  WaitFor([] { return false; }, 1100);
  WriteForm(path, {{"name", "Anderes Programm", 60, 600, 260}});
  const std::string theirs = zef::test::ReadText(path);
  bool asked = false;
  SaveByKeys(*form, [](QMessageBox*) { Xdo({"key", "Escape"}); }, asked);
  std::printf("asked before overwriting %d\n", asked ? 1 : 0);
  std::printf("cancel keeps their file %d\n", zef::test::ReadText(path) == theirs ? 1 : 0);
  std::printf("still modified %d\n", form->ActiveTab()->Doc->Modified() ? 1 : 0);
  // Asked again, the user overwrites: a click on the box's second button.
  bool clicked = false;
  const bool saved = SaveByKeys(*form,
                                [&](QMessageBox* box) {
                                  for (QAbstractButton* b : box->buttons())
                                    if (box->buttonRole(b) == QMessageBox::NoRole) {
                                      std::printf("button %s\n", b->text().toStdString().c_str());
                                      const QPoint c = b->mapToGlobal(b->rect().center());
                                      ClickAt({static_cast<float>(c.x()), static_cast<float>(c.y())});
                                      clicked = true;
                                    }
                                },
                                asked);
  std::printf("asked again %d\n", asked && clicked ? 1 : 0);
  std::printf("overwritten on request %d\n", saved ? 1 : 0);
  TzpDocument reread;
  reread.LoadPdf(path, zef::test::ToBytes(zef::test::ReadText(path)), "");
  std::printf("file holds this window's value %d\n", FieldValue(reread, "name") == "Fenster" ? 1 : 0);
  // The file is now the one this window wrote: the next save asks nothing.
  editor = ClickField(v, {150, 610});
  if (editor) {
    Xdo({"key", "End"});
    Xdo({"type", "--delay", "15", "2"});
    Xdo({"key", "Return"});
  }
  WaitFor([&] { return form->ActiveTab()->Doc->Modified(); }, 5000);
  const bool again = SaveByKeys(*form, [](QMessageBox*) { Xdo({"key", "Escape"}); }, asked);
  std::printf("own file saved without a question %d\n", again && !asked ? 1 : 0);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string which = argc > 1 ? argv[1] : "";
  zef::test::TTempDir home;
  for (const char* v : {"HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME", "XDG_DATA_HOME"})
    setenv(v, home.Path().c_str(), 1);
  if (!zef::test::StartProbe()) return 2;
  if (which == "caret") return Caret(home);
  if (which == "tabs") return Tabs(home);
  if (which == "unchanged") return Unchanged(home);
  if (which == "disk") return Disk(home);
  std::printf("unknown case %s\n", which.c_str());
  return 2;
}
