// The shortcut editor: the user picks one of the assignable commands in a filterable list and
// presses the wanted key combination. Edits stay in the window until OK stores them as the
// user's "tasten." settings; a key taken from another command moves over with a note.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "app/services/zefPDFApp.Keys.h"
#include "platform/fmx/zefFmx.Forms.h"

class TEdit;
class TListBox;
class TWrapLabel;

class TzpKeysForm : public TForm {
 public:
  // Builds the window without showing it (CreateKeys).
  TzpKeysForm();
  ~TzpKeysForm() override;
  const char* ClassName() const override { return "TzpKeysForm"; }

  // Assigns as a captured key would (conflicts, field and list); unknown ids do nothing.
  void TestAssign(std::string_view AId, std::string_view AKeyText);
  // The key text the editor holds for the command now; empty when none.
  std::string TestKeyOf(std::string_view AId) const;
  // Stores the edited bindings and saves the settings file, as OK does.
  void TestSave();
  int32_t TestRowCount() const;

  TListBox* FList = nullptr;
  TEdit* FKeyEdit = nullptr;
  TWrapLabel* FHint = nullptr;
  TEdit* FFilter = nullptr;

 private:
  void FillList();
  void Assign(int32_t AAction, const std::string& AKeyText);
  void CaptureKey(TFmxObject* ASender, uint16_t& AKey, char32_t& AKeyChar, TShiftState AShift);
  int32_t SelectedAction() const;
  void ShowSelectedKey();
  void ResetToDefaults();
  void Finish(TModalResult AResult);

  std::vector<TzpKeyAction> FActions;
  std::map<std::string, std::string, std::less<>> FKeys;
  std::vector<int32_t> FRows;
};

// Opens a new editor: modally (freed afterwards; true when closed with OK), or without a
// modal loop as the remembered editor that the caller frees (returns false at once).
bool ZpShowKeysDialog(bool AModal);
// The editor opened without a modal loop, or null.
TzpKeysForm* ZpKeysDialog();
// Builds the editor unshown at the given client size (0: its designed size) and reports texts
// outside the window, cut off or overlapping, one note each ending in "; "; empty when sound.
std::string ZpKeysDialogLayoutProblems(int32_t AWidth = 0, int32_t AHeight = 0);
