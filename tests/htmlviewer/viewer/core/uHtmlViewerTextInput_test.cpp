// The canvas key map (row order, fall-through and what stays unconsumed), the joining of typed
// UTF-16 units, and the composition protocol with its text delivered once.
#include "htmlviewer/viewer/core/uHtmlViewerTextInput.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace uHtmlViewerTextInput_test {

// Records every action asked for; the actions succeed as an editable or read-only viewer would.
class TActions : public IHtmlViewerKeyActions {
 public:
  bool Editable = false, ObjectSelected = false, CommandsAccepted = false;
  std::vector<std::string> Calls;
  bool NudgeSelectedObject(float ADx, float ADy) override {
    Calls.push_back("nudge " + std::to_string(int(ADx)) + "," + std::to_string(int(ADy)));
    return ObjectSelected;
  }
  void SelectAllKey() override { Calls.push_back("selectall"); }
  void CopyKey() override { Calls.push_back("copy"); }
  bool ToggleInlineFormatKey(THtmlViewerKeyFormat AFormat) override {
    Calls.push_back("format " + std::to_string(int(AFormat)));
    return CommandsAccepted;
  }
  bool UndoRedoKey(bool ARedo) override {
    Calls.push_back(ARedo ? "redo" : "undo");
    return CommandsAccepted;
  }
  bool MoveSelectionKey(THtmlTextSelectionMove AMove, bool AExtend) override {
    Calls.push_back("move " + std::to_string(int(AMove)) + (AExtend ? "+" : ""));
    return Editable;
  }
  bool PasteKey() override {
    Calls.push_back("paste");
    return Editable;
  }
  bool DeleteWordKey(bool AForward) override {
    Calls.push_back(AForward ? "delword>" : "delword<");
    return Editable;
  }
  bool DeleteKey(bool AForward) override {
    Calls.push_back(AForward ? "del>" : "del<");
    return Editable;
  }
  bool EnterKey(bool ALineBreak) override {
    Calls.push_back(ALineBreak ? "linebreak" : "paragraph");
    return Editable;
  }
  bool TabKey(bool ABackward) override {
    Calls.push_back(ABackward ? "tab<" : "tab>");
    return Editable;
  }
  bool TypeCharKey(char16_t AChar) override {
    Calls.push_back("type " + std::to_string(int(AChar)));
    return Editable;
  }
  std::string Joined() const {
    std::string s;
    for (const std::string& c : Calls) s += (s.empty() ? "" : "; ") + c;
    return s;
  }
};

TEST(HtmlViewerKeys, RowsInOrder) {
  struct TCase {
    uint16_t Key;
    char16_t Char;
    THtmlShiftState Shift;
    bool Editable, Object, Accepted;
    bool Consumed;
    const char* Calls;
  } cases[] = {
      // Arrows nudge a selected object first; without one they move the caret (editable only).
      {kVkLeft, 0, kShiftShift, true, true, false, true, "nudge -10,0"},
      {kVkDown, 0, 0, true, false, false, true, "nudge 0,1; move 7"},
      {kVkUp, 0, 0, false, false, false, false, "nudge 0,-1; move 6"},
      // Select all and copy are consumed also in a read-only viewer.
      {'A', u'a', kShiftCtrl, false, false, false, true, "selectall"},
      {'C', 0, kShiftCommand, false, false, false, true, "copy"},
      // An unaccepted format command stays unconsumed and tries nothing else.
      {'B', 0, kShiftCtrl, true, false, false, false, "format 0"},
      {'X', 0, kShiftCtrl | kShiftShift, true, false, true, true, "format 3"},
      {'Y', 0, kShiftCtrl, true, false, true, true, "redo"},
      // Cmd+Left moves by word, but in a read-only viewer nothing is consumed.
      {kVkLeft, 0, kShiftCtrl, false, false, false, false, "move 2"},
      {kVkHome, 0, kShiftCtrl | kShiftShift, true, false, false, true, "move 10+"},
      {kVkEnd, 0, 0, true, false, false, true, "move 5"},
      // Page keys move with any modifier.
      {kVkNext, 0, kShiftCtrl, true, false, false, true, "move 9"},
      {kVkPrior, 0, kShiftShift, false, false, false, false, "move 8+"},
      {'V', 0, kShiftCtrl, true, false, false, true, "paste"},
      {kVkBack, 0, kShiftCtrl, true, false, false, true, "delword<"},
      {kVkDelete, 0, 0, true, false, false, true, "del>"},
      {kVkReturn, u'\r', kShiftShift, true, false, false, true, "linebreak"},
      {0, u'\n', 0, true, false, false, true, "paragraph"},
      {kVkTab, 0, kShiftShift, true, false, false, true, "tab<"},
      {kVkSpace, 0, 0, true, false, false, true, "type 32"},
      {'Q', u'q', 0, true, false, false, true, "type 113"},
      {'Q', u'q', kShiftCtrl, true, false, false, false, ""},
      {0, u'\x1b', 0, true, false, false, false, ""},
  };
  for (const TCase& c : cases) {
    TActions a;
    a.Editable = c.Editable;
    a.ObjectSelected = c.Object;
    a.CommandsAccepted = c.Accepted;
    EXPECT_EQ(DispatchViewerKey(c.Key, c.Char, c.Shift, a), c.Consumed) << c.Calls;
    EXPECT_EQ(a.Joined(), c.Calls);
  }
}

TEST(HtmlViewerKeys, TenThousandKeysWithoutHandler) {
  TActions a;  // read-only: nothing handles the keys
  int32_t consumed = 0;
  for (int32_t i = 0; i < 10000; ++i)
    consumed += DispatchViewerKey(static_cast<uint16_t>('A' + i % 26), static_cast<char16_t>(u'a' + i % 26), 0, a);
  EXPECT_EQ(consumed, 0);
  EXPECT_EQ(a.Calls.size(), 10000u);
}

TEST(HtmlViewerTypedText, JoinUnits) {
  struct TCase {
    std::u16string Units;
    std::u16string Out;
    char16_t Held;
  } cases[] = {
      {u"a", u"a", 0},
      {u"\xD83D\xDE00", u"\xD83D\xDE00", 0},
      {u"\xD83Dx", u"\uFFFDx", 0},
      {u"\xDE00", u"\uFFFD", 0},
      // A second high surrogate replaces the first, never passing a lone surrogate on.
      {u"\xD83D\xD83D\xDE00", u"\uFFFD\xD83D\xDE00", 0},
      {u"\xD83D", u"", 0xD83D},
  };
  for (const TCase& c : cases) {
    char16_t held = 0;
    std::u16string out, piece;
    for (char16_t u : c.Units)
      if (JoinTypedCharacter(u, held, piece)) out += piece;
    EXPECT_EQ(out, c.Out);
    EXPECT_EQ(held, c.Held);
  }
}

class TSink : public IHtmlCompositionSink {
 public:
  std::vector<std::u16string> Inserted;
  int32_t Queued = 0, Cancelled = 0, Syncs = 0;
  bool InsertTypedText(const std::u16string& AText) override {
    Inserted.push_back(AText);
    return true;
  }
  void QueueCompositionFlush() override { ++Queued; }
  void CancelCompositionFlush() override { ++Cancelled; }
  void SyncTextService() override { ++Syncs; }
  void CompositionRepaint() override {}
};

TEST(HtmlViewerComposition, TextArrivesOnce) {
  TSink sink;
  THtmlCompositionState c(sink);
  // Committed with the end of the composition.
  c.StartIMEInput();
  c.IMEStateUpdated(u"ka");
  EXPECT_EQ(c.CompositionText(), u"ka");
  c.HandleTypedChar(u'\x304B');
  c.EndIMEInput();
  EXPECT_EQ(sink.Inserted, std::vector<std::u16string>{u"\x304B"});
  EXPECT_FALSE(c.AwaitingPostEndText());

  // Ended without text: the characters typed right after come as one insertion, once.
  sink.Inserted.clear();
  c.StartIMEInput();
  c.EndIMEInput();
  EXPECT_TRUE(c.AwaitingPostEndText());
  EXPECT_TRUE(c.HandleTypedChar(u'x'));
  EXPECT_TRUE(c.HandleTypedChar(u'y'));
  EXPECT_EQ(sink.Queued, 1);
  EXPECT_TRUE(sink.Inserted.empty());
  c.FlushCompositionCommit();
  c.FlushCompositionCommit();
  EXPECT_EQ(sink.Inserted, std::vector<std::u16string>{u"xy"});
  EXPECT_TRUE(c.HandleTypedChar(u'z'));
  EXPECT_EQ(sink.Inserted.back(), u"z");

  // A high surrogate held at the end adds U+FFFD; one held at focus loss inserts nothing.
  sink.Inserted.clear();
  c.StartIMEInput();
  c.HandleTypedChar(u'a');
  c.HandleTypedChar(u'\xD83D');
  c.EndIMEInput();
  EXPECT_EQ(sink.Inserted, std::vector<std::u16string>{u"a\uFFFD"});
  sink.Inserted.clear();
  c.HandleTypedChar(u'\xD83D');
  c.FocusLost();
  EXPECT_TRUE(sink.Inserted.empty());
  EXPECT_EQ(c.PendingHighSurrogate(), 0);

  // A new composition first delivers the awaited text of the last one and drops the queued flush.
  c.StartIMEInput();
  c.EndIMEInput();
  c.HandleTypedChar(u'q');
  c.StartIMEInput();
  EXPECT_EQ(sink.Inserted, std::vector<std::u16string>{u"q"});
  EXPECT_EQ(sink.Cancelled, 1);
  EXPECT_TRUE(c.Active());
}

}  // namespace uHtmlViewerTextInput_test
