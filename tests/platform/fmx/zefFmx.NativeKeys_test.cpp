// Keys of wrapped Qt controls reach OnKeyDown first; a swallowed key never reaches the widget.
#include <QLineEdit>
#include <QListWidget>
#include <QTest>
#include <gtest/gtest.h>

#include <memory>

#include "platform/fmx/zefFmx.Forms.h"
#include "platform/fmx/zefFmx.ListDetails.h"

TEST(FmxNativeKeys, EditReportsAndSwallowsKeysAndStaysReadOnly) {
  Application().Initialize();
  auto form = std::make_unique<TForm>(nullptr);
  auto* edit = new TEdit(form.get());
  edit->SetParent(form.get());
  std::vector<std::pair<uint16_t, TShiftState>> seen;
  // The handler swallows a key by zeroing both reference arguments. It compares the key code, so
  // the typed small "b" matches 'B'.
  edit->OnKeyDown = [&](TControl*, uint16_t& key, char32_t& ch, TShiftState shift) {
    seen.emplace_back(key, shift);
    if (key == 'B') key = 0, ch = 0;
  };
  QTest::keyClicks(edit->Widget(), "ab");
  EXPECT_EQ(edit->Text(), "a");
  // Both keys are recorded although the text holds just "a": the handler sees a key before the
  // edit acts on it.
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[1].first, 'B');
  // Keys the edit leaves alone arrive with their modifiers.
  QTest::keyClick(edit->Widget(), Qt::Key_F2, Qt::ControlModifier | Qt::ShiftModifier);
  // Checks the last entry and not the count, because QTest also sends presses for Ctrl and Shift
  // before F2.
  EXPECT_EQ(seen.back(), std::make_pair(uint16_t{vk::F2}, TShiftState(ssCtrl | ssShift)));

  // With the handler gone, only the read-only state can keep "xy" out. SetText must still work in
  // that state.
  edit->OnKeyDown = nullptr;
  edit->SetReadOnly(true);
  edit->SetText("fest");
  QTest::keyClicks(edit->Widget(), "xy");
  EXPECT_EQ(edit->Text(), "fest");
  EXPECT_TRUE(static_cast<QLineEdit*>(edit->Widget())->isReadOnly());
}

TEST(FmxNativeKeys, ListRowsCarryDetailsAndHeight) {
  Application().Initialize();
  auto form = std::make_unique<TForm>(nullptr);
  auto* list = new TListBox(form.get());
  list->SetParent(form.get());
  list->ItemHeight = 26;
  // Details and height are set before the items, and rows pair with details by index. Two details
  // for three rows leave the last row without one.
  list->SetItemDetails({"Strg+O", ""});
  list->SetItems({"Datei – Öffnen", "Datei – Drucken", "ohne Detail"});
  auto* w = static_cast<QListWidget*>(list->Widget());
  ASSERT_EQ(w->count(), 3);
  EXPECT_EQ(w->item(0)->data(FmxListDetailRole).toString().toStdString(), "Strg+O");
  // An unset role and an empty string both read as empty here, so either is accepted.
  EXPECT_TRUE(w->item(2)->data(FmxListDetailRole).toString().isEmpty());
  EXPECT_EQ(w->item(1)->sizeHint().height(), 26);
}
