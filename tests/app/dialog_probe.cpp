// Runs under a real X server with a window manager (the dialog tests start it in Xvfb with
// openbox): the dialogs shown for real and driven with xdotool as a user's keyboard would.
// Prints one result line per check; exit code 0 when it could run at all.
#include <QFileDialog>
#include <QGuiApplication>
#include <QLineEdit>
#include <QWidget>
#include <QWindow>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>

#include "app/services/zefPDFApp.Dialogs.h"
#include "app/services/zefPDFApp.Help.h"
#include "app/services/zefPDFApp.KeysForm.h"
#include "platform/fmx/zefFmx.DialogService.h"
#include "platform/fmx/zefFmx.Forms.h"
#include "platform/fmx/zefFmx.StdCtrls.h"
#include "platform/rtl/zefRtl.Threads.h"
#include "tests/common/TestSupport.h"
#include "tests/platform/fmx/X11ProbeSupport.h"

namespace {

using zef::test::WaitFor;

void Run(const std::vector<std::string>& AArgs) { zef::test::RunProgram(AArgs); }

std::string Hex(WId AId) { return zef::test::WindowIdText(AId); }

std::string S(const QString& AText) { return AText.toStdString(); }

// Once the window is on the screen: activate it, send the keys, and wait until it closed. A
// window that stays open is closed by force, so that the probe ends and the check fails.
void Drive(QWidget* AWindow, const std::vector<std::vector<std::string>>& ACommands, std::function<void()> AForce) {
  TThread::ForceQueue(nullptr, [=] {
    if (!WaitFor([&] { return AWindow->windowHandle() && AWindow->windowHandle()->isExposed(); })) {
      AForce();
      return;
    }
    const std::string id = Hex(AWindow->winId());
    Run({"xdotool", "windowactivate", "--sync", id});
    WaitFor([&] { return AWindow->isActiveWindow(); }, 2000);
    for (const auto& c : ACommands) {
      const int32_t helps = zef::app::detail::HelpShownCount();
      Run(c);
      // The help opens synchronously from the key: wait for it before the next key.
      if (c.back() == "F1") WaitFor([&] { return zef::app::detail::HelpShownCount() > helps; }, 2000);
    }
    if (!WaitFor([&] { return !AWindow->isVisible(); }, 3000)) AForce();
  });
}

std::vector<std::string> Key(const std::string& AKey) { return {"xdotool", "key", "--clearmodifiers", AKey}; }
std::vector<std::string> Type(const std::string& AText) {
  return {"xdotool", "type", "--clearmodifiers", "--delay", "20", AText};
}

void OnDialog(const std::vector<std::vector<std::string>>& ACommands) {
  zef::app::detail::SetDialogHook([ACommands](TForm* f) {
    Drive(f->Widget(), ACommands, [f] { f->SetModalResult(mrAbort); });
  });
}

}  // namespace

int main() {
  if (!zef::test::StartProbe()) return 2;

  // The text viewer: F1 opens the help and leaves the window open; Return and Escape close it.
  for (const char* key : {"Return", "Escape"}) {
    const int32_t helps = zef::app::detail::HelpShownCount();
    OnDialog({Key("F1"), Key(key)});
    ZpShowText("Lizenzhinweise", "Eine Zeile.");
    std::printf("viewer-%s %s %d\n", key, zef::app::detail::HelpLastTopic().c_str(),
                zef::app::detail::HelpShownCount() - helps);
  }

  // The field dialog: typed text comes back with Return; Escape cancels.
  std::vector<TzpField> rows{TzpField::Text("Name", ""), TzpField::Text("Ort", "Berlin")};
  OnDialog({Type("Hallo"), Key("Return")});
  const bool ok = ZpAsk("Werte", rows);
  std::printf("ask-return %d %s %s\n", ok ? 1 : 0, rows[0].Value.c_str(), rows[1].Value.c_str());
  OnDialog({Type("weg"), Key("Escape")});
  const bool asked = ZpAsk("Werte", rows);
  std::printf("ask-escape %d %s\n", asked ? 1 : 0, rows[0].Value.c_str());

  // Tab and Shift+Tab walk the fields; the password field shows none of what was typed.
  std::vector<TzpField> walk{TzpField::Text("Name", ""), TzpField::Password("Kennwort"), TzpField::Text("Ort", "")};
  std::string shown = "?";
  zef::app::detail::SetDialogHook([&shown](TForm* f) {
    TThread::ForceQueue(nullptr, [f, &shown] {
      if (!WaitFor([&] { return f->Widget()->windowHandle() && f->Widget()->windowHandle()->isExposed(); })) {
        f->SetModalResult(mrAbort);
        return;
      }
      Run({"xdotool", "windowactivate", "--sync", Hex(f->Widget()->winId())});
      WaitFor([&] { return f->Widget()->isActiveWindow(); }, 2000);
      std::vector<TEdit*> edits;
      for (int32_t i = 0; i < f->ChildrenCount(); ++i)
        if (auto* e = dynamic_cast<TEdit*>(f->Children(i))) edits.push_back(e);
      if (edits.size() != 3) {
        f->SetModalResult(mrAbort);
        return;
      }
      // Each step waits for its text before the next key, so a busy machine only slows it.
      Run(Type("Meine"));
      WaitFor([&] { return edits[0]->Text() == "Meine"; }, 3000);
      Run(Key("Tab"));
      Run(Type("geheim"));
      WaitFor([&] { return edits[1]->Text() == "geheim"; }, 3000);
      // Six masking characters, whatever the style draws them with.
      const QString display = static_cast<QLineEdit*>(edits[1]->Widget())->displayText();
      shown = display.size() == 6 && !display.contains('g') && !display.contains('h') ? "verdeckt" : S(display);
      Run(Key("Tab"));
      Run(Type("deu"));
      WaitFor([&] { return edits[2]->Text() == "deu"; }, 3000);
      Run(Key("shift+Tab"));
      Run(Key("shift+Tab"));
      // Tab selects the field's text, as everywhere on the desktop: End keeps it.
      Run(Key("End"));
      Run(Type("x"));
      WaitFor([&] { return edits[0]->Text() == "Meinex"; }, 3000);
      Run(Key("Return"));
      if (!WaitFor([&] { return !f->Widget()->isVisible(); }, 3000)) f->SetModalResult(mrAbort);
    });
  });
  const bool walked = ZpAsk("Kennwort festlegen", walk);
  std::printf("tab-walk %d %s|%s|%s shown=%s\n", walked ? 1 : 0, walk[0].Value.c_str(), walk[1].Value.c_str(),
              walk[2].Value.c_str(), shown.c_str());

  // The quit confirmation: Return quits, Escape stays, F1 opens the help's start page.
  bool dontAsk = false;
  OnDialog({Key("Return")});
  std::printf("quit-return %d\n", ZpConfirmQuit("zefPDF", dontAsk) ? 1 : 0);
  OnDialog({Key("F1"), Key("Escape")});
  const bool quit = ZpConfirmQuit("zefPDF", dontAsk);
  std::printf("quit-escape %d %s\n", quit ? 1 : 0, zef::app::detail::HelpLastTopic().c_str());

  // The shortcut editor: a combination pressed while the filter has the focus assigns nothing;
  // the same kind of combination in the key field goes to the selected command.
  zef::app::detail::SetDialogHook([](TForm* f) {
    auto* keys = dynamic_cast<TzpKeysForm*>(f);
    TThread::ForceQueue(nullptr, [keys, f] {
      if (!keys || !WaitFor([&] { return f->Widget()->windowHandle() && f->Widget()->windowHandle()->isExposed(); })) {
        f->SetModalResult(mrAbort);
        return;
      }
      Run({"xdotool", "windowactivate", "--sync", Hex(f->Widget()->winId())});
      WaitFor([&] { return f->Widget()->isActiveWindow(); }, 2000);
      keys->FFilter->SetFocus();
      Run(Type("Vergr"));
      WaitFor([&] { return keys->FFilter->Text() == "Vergr"; }, 3000);
      keys->FList->SetItemIndex(0);
      keys->FFilter->SetFocus();
      Run(Key("ctrl+shift+F3"));
      zef::test::Settle();  // the key has been handled (or ignored) when this returns
      const std::string afterFilter = keys->TestKeyOf("view.zoomin");
      keys->FKeyEdit->SetFocus();
      Run(Key("ctrl+shift+F2"));
      WaitFor([&] { return keys->TestKeyOf("view.zoomin") != afterFilter; }, 3000);
      std::printf("keys-filter %s\nkeys-field %s\n", afterFilter.c_str(), keys->TestKeyOf("view.zoomin").c_str());
      f->SetModalResult(mrCancel);
    });
  });
  ZpShowKeysDialog(true);

  // The save dialog: a name typed without extension gets the proposed one, in the proposed folder.
  const std::filesystem::path dir = std::filesystem::temp_directory_path() / "zef_dialog_probe";
  std::filesystem::create_directories(dir);
  zef::app::detail::SetDialogHook(nullptr);
  zef::fmx::detail::SetStandardDialogHook([](QWidget* w) {
    Drive(w, {Key("ctrl+a"), Type("neu"), Key("Return")}, [w] {
      if (auto* d = qobject_cast<QDialog*>(w)) d->reject();
    });
  });
  std::string name;
  const bool saved = ZpSaveFile("Speichern", ZpFilterPdf(), (dir / "bericht.pdf").string(), name);
  std::printf("save %d %s\n", saved ? 1 : 0, name == (dir / "neu.pdf").string() ? "neu.pdf-im-ordner" : name.c_str());
  std::filesystem::remove_all(dir);
  return 0;
}
