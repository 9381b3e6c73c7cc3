// The shortcut editor through its test operations, its buttons and real key presses on its
// offscreen widgets; what it stores is read back from the saved settings file with jq.
#include "app/services/zefPDFApp.KeysForm.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QTest>

#include <cstdio>
#include <fstream>
#include <sstream>

#include "app/services/zefPDFApp.Dialogs.h"
#include "app/services/zefPDFApp.Settings.h"
#include "app/services/zefPDFApp.Theme.h"
#include "platform/fmx/zefFmx.WrapLabel.h"
#include "platform/rtl/zefRtl.Threads.h"
#include "tests/app/AppTestSupport.h"
#include "tests/common/TestSupport.h"
#include "tests/platform/fmx/FmxTestSupport.h"

namespace zefPDFApp_KeysForm_test {

namespace {

using zef::test::AppTestSettings;

std::string ReadFile(const std::string& APath) {
  std::ifstream f(APath, std::ios::binary);
  std::stringstream s;
  s << f.rdbuf();
  return s.str();
}

// The saved value of a setting as jq reads it from the file ("null" when absent).
std::string SavedSetting(const std::string& AKey) {
  const std::string cmd = "jq -r '.\"" + AKey + "\"' '" + AppTestSettings().SettingsFile() + "'";
  std::string out;
  if (FILE* p = popen(cmd.c_str(), "r")) {
    char buf[256];
    while (fgets(buf, sizeof buf, p)) out += buf;
    pclose(p);
  }
  while (!out.empty() && out.back() == '\n') out.pop_back();
  return out;
}

TButton* ButtonNamed(TFmxObject* AObj, const std::string& AText) {
  if (auto* b = dynamic_cast<TButton*>(AObj); b && b->Text() == AText) return b;
  for (int32_t i = 0; i < AObj->ChildrenCount(); ++i)
    if (TButton* b = ButtonNamed(AObj->Children(i), AText)) return b;
  return nullptr;
}

int32_t RowOf(TzpKeysForm* AForm, const std::string& AName) {
  const auto& items = AForm->FList->Items();
  for (size_t i = 0; i < items.size(); ++i)
    if (items[i].ends_with(" – " + AName)) return static_cast<int32_t>(i);
  return -1;
}

class KeysForm : public ::testing::Test {
 protected:
  void SetUp() override {
    Application().Initialize();
    zef::app::detail::ResetScriptForTests();
    ZpThemeSetAktuell(zvsHell);
    for (const TzpKeyAction& a : ZpKeyActions()) AppTestSettings().SetString(ZpKeySettingName(a.Id), "");
    ZpKeysReload();
    AppTestSettings().Save();
  }
  void TearDown() override {
    delete ZpKeysDialog();
    zef::app::detail::SetDialogHook(nullptr);
    ZpThemeSetAktuell(zvsSystem);
    SetUp();
  }
  // The non-modal editor of the self-test.
  TzpKeysForm* Open() {
    EXPECT_FALSE(ZpShowKeysDialog(false));
    return ZpKeysDialog();
  }
};

TEST_F(KeysForm, ConflictMovesKeyAndSaveStoresOnlyChanges) {
  ZEF_REQUIRE_TOOLS("jq");
  TzpKeysForm* f = Open();
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(f->TestRowCount(), 60);
  f->TestAssign("view.zoomin", "F7");
  EXPECT_EQ(f->TestKeyOf("view.zoomin"), "F7");
  f->TestAssign("view.zoomout", "F7");
  EXPECT_EQ(f->TestKeyOf("view.zoomout"), "F7");
  EXPECT_EQ(f->TestKeyOf("view.zoomin"), "");
  EXPECT_EQ(f->FHint->Text(), "Hinweis: F7 war mit „Vergrößern“ belegt – dort entfernt.");
  // The detail column shows the edited keys before anything is stored.
  EXPECT_EQ(f->FList->ItemDetails()[static_cast<size_t>(RowOf(f, "Verkleinern"))], "F7");
  EXPECT_EQ(f->FList->ItemDetails()[static_cast<size_t>(RowOf(f, "Vergrößern"))], "");
  EXPECT_EQ(ZpKeyOf("view.zoomout"), "Strg+Minus");
  // A key that differs from the default only in letter case is the default: no override.
  f->TestAssign("file.open", "strg+o");
  f->TestAssign("nope.unknown", "F9");
  f->TestSave();
  EXPECT_EQ(ZpKeyOf("view.zoomout"), "F7");
  EXPECT_EQ(ZpKeyOf("view.zoomin"), "");
  EXPECT_EQ(ZpCommandForKey(118, 0, 0), "view.zoomout");
  EXPECT_EQ(SavedSetting("tasten.view.zoomout"), "F7");
  EXPECT_EQ(SavedSetting("tasten.view.zoomin"), "-");
  EXPECT_EQ(SavedSetting("tasten.file.open"), "");
  // No default and no key: the empty text, not "-".
  EXPECT_EQ(SavedSetting("tasten.file.print"), "");
  delete f;
  EXPECT_EQ(ZpKeysDialog(), nullptr);
}

TEST_F(KeysForm, FilterMatchesNamesAndGroupsNeverIds) {
  TzpKeysForm* f = Open();
  const struct {
    const char* Filter;
    int32_t Rows;
  } cases[] = {{"ansicht", 19}, {"  ANSICHT ", 19}, {"vergrößern", 1}, {"VERGRÖSSERN", 0}, {"view.zoomin", 0}, {"", 60}};
  for (const auto& c : cases) {
    f->FFilter->SetText(c.Filter);
    EXPECT_EQ(f->TestRowCount(), c.Rows) << c.Filter;
  }
  // A selection the filter hides is gone; one it keeps stays.
  f->FList->SetItemIndex(RowOf(f, "Verkleinern"));
  EXPECT_EQ(f->FKeyEdit->Text(), "Strg+Minus");
  f->FFilter->SetText("datei");
  EXPECT_EQ(f->FList->ItemIndex(), -1);
  EXPECT_EQ(f->FKeyEdit->Text(), "");
  f->FFilter->SetText("");
  f->FList->SetItemIndex(RowOf(f, "Verkleinern"));
  f->FFilter->SetText("verk");
  EXPECT_EQ(f->FList->ItemIndex(), 0);
}

TEST_F(KeysForm, ButtonsRemoveAndResetKeys) {
  ZEF_REQUIRE_TOOLS("jq");
  TzpKeysForm* f = Open();
  f->FList->SetItemIndex(RowOf(f, "Öffnen"));
  ButtonNamed(f, "Keine Taste")->Click();
  EXPECT_EQ(f->TestKeyOf("file.open"), "");
  EXPECT_EQ(f->FKeyEdit->Text(), "");
  f->TestAssign("file.print", "F9");
  f->TestSave();
  EXPECT_EQ(SavedSetting("tasten.file.open"), "-");
  EXPECT_EQ(SavedSetting("tasten.file.print"), "F9");
  EXPECT_EQ(ZpCommandForKey('O', 'o', ssCtrl), "");

  ButtonNamed(f, "Vorgabe")->Click();
  EXPECT_EQ(f->FHint->Text(), "Alle Befehle wieder mit den Vorgabetasten belegt.");
  for (const TzpKeyAction& a : ZpKeyActions()) EXPECT_EQ(f->TestKeyOf(a.Id), a.Default) << a.Id;
  EXPECT_EQ(f->FKeyEdit->Text(), "Strg+O");
  // Nothing is stored before OK; OK stores and closes the editor.
  EXPECT_EQ(ZpKeyOf("file.open"), "");
  ButtonNamed(f, "OK")->Click();
  EXPECT_FALSE(f->Visible());
  EXPECT_EQ(ZpKeyOf("file.open"), "Strg+O");
  EXPECT_EQ(SavedSetting("tasten.file.open"), "");
  EXPECT_EQ(SavedSetting("tasten.file.print"), "");
}

TEST_F(KeysForm, CancelLeavesSettingsFileUntouched) {
  const std::string before = ReadFile(AppTestSettings().SettingsFile());
  ASSERT_FALSE(before.empty());
  zef::app::detail::SetDialogHook([](TForm* form) {
    TThread::ForceQueue(nullptr, [form] {
      auto* f = dynamic_cast<TzpKeysForm*>(form);
      ASSERT_NE(f, nullptr);
      EXPECT_EQ(ZpKeysDialog(), nullptr);
      f->TestAssign("view.zoomout", "F7");
      ButtonNamed(f, "Vorgabe")->Click();
      f->TestAssign("file.open", "F8");
      f->KeyDown(vk::Escape, 0, 0);
    });
  });
  EXPECT_FALSE(ZpShowKeysDialog(true));
  EXPECT_EQ(ReadFile(AppTestSettings().SettingsFile()), before);
  EXPECT_EQ(ZpKeyOf("file.open"), "Strg+O");
  zef::app::detail::SetDialogHook([](TForm* form) {
    TThread::ForceQueue(nullptr, [form] {
      static_cast<TzpKeysForm*>(form)->TestAssign("file.open", "F8");
      form->KeyDown(vk::Return, 0, 0);
    });
  });
  EXPECT_TRUE(ZpShowKeysDialog(true));
  EXPECT_EQ(ZpKeyOf("file.open"), "F8");
}

// Real key presses on the widgets, as the keyboard delivers them.
TEST_F(KeysForm, KeysPressedInFieldListAndFilter) {
  TzpKeysForm* f = Open();
  QWidget* keyField = f->FKeyEdit->Widget();
  QWidget* list = f->FList->Widget();
  QWidget* filter = f->FFilter->Widget();
  // Nothing chosen: the key is taken but assigns nothing.
  QTest::keyClick(keyField, Qt::Key_F6);
  EXPECT_EQ(f->FHint->Text(), "Bitte zuerst einen Befehl in der Liste wählen.");

  f->FList->SetItemIndex(RowOf(f, "Vorlesen"));
  QTest::keyClick(keyField, Qt::Key_F2, Qt::ControlModifier | Qt::ShiftModifier);
  EXPECT_EQ(f->TestKeyOf("view.speak"), "Strg+Umschalt+F2");
  EXPECT_EQ(f->FKeyEdit->Text(), "Strg+Umschalt+F2");
  // A letter without Strg or Alt has no key text: the read-only field stays as it is.
  QTest::keyClick(keyField, Qt::Key_X);
  EXPECT_EQ(f->TestKeyOf("view.speak"), "Strg+Umschalt+F2");
  EXPECT_EQ(f->FKeyEdit->Text(), "Strg+Umschalt+F2");
  // Strg+A in the list assigns instead of selecting; it moves over from another command if held.
  QTest::keyClick(list, Qt::Key_A, Qt::ControlModifier);
  EXPECT_EQ(f->TestKeyOf("view.speak"), "Strg+A");

  // Typing in the filter never assigns, whatever the key.
  f->FFilter->SetFocus();
  for (auto [key, mods] : {std::pair{Qt::Key_F3, Qt::KeyboardModifiers()}, {Qt::Key_B, Qt::ControlModifier},
                           {Qt::Key_F5, Qt::ControlModifier | Qt::ShiftModifier}})
    QTest::keyClick(filter, key, mods);
  QTest::keyClicks(filter, "vorl");
  EXPECT_EQ(f->FFilter->Text(), "vorl");
  EXPECT_EQ(f->TestRowCount(), 1);
  EXPECT_EQ(f->TestKeyOf("view.speak"), "Strg+A");
  // The form itself captures too, but not while the filter has the focus.
  f->KeyDown(vk::F4, 0, ssAlt);
  EXPECT_EQ(f->TestKeyOf("view.speak"), "Strg+A");
}

TEST_F(KeysForm, GeometryLayoutCheckAndGrab) {
  TzpKeysForm* f = Open();
  EXPECT_EQ(f->Caption(), "Tastenbelegung");
  EXPECT_EQ(f->ClientWidth(), 720);
  EXPECT_EQ(f->ClientHeight(), 620);
  const char* order[] = {"Abbrechen", "OK", "Vorgabe", "Keine Taste"};
  float right = 720 - 12;
  for (const char* name : order) {
    const TRectF r = ButtonNamed(f, name)->AbsoluteRect();
    EXPECT_FLOAT_EQ(r.Right, right) << name;
    EXPECT_FLOAT_EQ(r.Width(), 120) << name;
    EXPECT_FLOAT_EQ(r.Bottom, 620 - 12) << name;
    right -= 128;
  }
  const TRectF list = f->FList->AbsoluteRect();
  EXPECT_FLOAT_EQ(list.Top, 12 + 64 + 6);
  EXPECT_FLOAT_EQ(list.Bottom, 620 - 12 - 112);
  EXPECT_EQ(ZpKeysDialogLayoutProblems(), "");
  EXPECT_EQ(ZpKeysDialogLayoutProblems(620, 420), "") << "at the smallest size";

  // The detail column is painted: the first row ("Öffnen", Strg+O) has ink at its right end
  // that a row without a key lacks.
  auto inkAtRight = [&](int32_t ARow) {
    const TBitmap shot = f->FList->MakeScreenshot();
    const int32_t y0 = 4 + ARow * 26, x0 = shot.Width() - 90;
    int32_t ink = 0;
    for (int32_t y = y0; y < y0 + 18; ++y)
      for (int32_t x = x0; x < shot.Width() - 4; ++x)
        if (((shot.Pixel(x, y) >> 16) & 0xFF) < 160) ++ink;
    return ink;
  };
  EXPECT_GT(inkAtRight(0), 20);
  EXPECT_EQ(inkAtRight(RowOf(f, "Sofort drucken")), 0);
  EXPECT_EQ(zef::test::CompareWithReference(f->MakeScreenshot(), "keys-editor"), "");
}

}  // namespace

}  // namespace zefPDFApp_KeysForm_test
