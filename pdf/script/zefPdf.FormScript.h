// Form script host: runs the Keystroke, Validate, Format and Calculate scripts and the
// document-level scripts of an AcroForm, and stores what they compute through the filler.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "pdf/forms/zefPdf.Forms.h"
#include "pdf/script/zefPdf.JScript.h"

class TpdfDict;
class TpdfDocument;
class TpdfObject;

// One host lives for one operation: create, Calculate or SetValue, free.
class TpdfFormScript {
 public:
  explicit TpdfFormScript(TpdfDocument* ADocument);
  virtual ~TpdfFormScript();
  TpdfFormScript(const TpdfFormScript&) = delete;
  TpdfFormScript& operator=(const TpdfFormScript&) = delete;

  // The JavaScript of the field's additional action AKey ("K", "F", "V", "C"); the
  // field's own first, then its widgets'.
  std::string FieldScript(const std::string& AName, const std::string& AKey);
  // One calculation pass in CO order; the number of stored values that changed.
  int32_t Calculate();
  std::string FormatValue(const std::string& AName, const std::string& AValue);
  bool CheckValue(const std::string& AName, const std::string& AValue, std::string& AMessage);
  bool CheckValue(const std::string& AName, const std::string& AValue, std::string& AMessage,
                  std::string& ANewValue);
  // Check, store, recalculate; false when the form refused the value.
  bool SetValue(const std::string& AName, const std::string& AValue, std::string& AMessage);

  const std::vector<std::string>& Messages() const { return FMessages; }
  TjsEngine* Engine() const { return FEngine.get(); }

 private:
  void RefreshFields();
  const TpdfField* FindField(const std::string& AName) const;
  std::string ActionScript(TpdfObject* AAction);
  TjsValue FieldValue(const TpdfField& AField) const;
  void StoreValue(const std::string& AName, const TjsValue& AValue);
  TjsValue RunEvent(const std::string& AScript, const std::string& AFieldName, const std::u16string& AEventName,
                    const TjsValue& AValue, bool AWillCommit, bool& ARc);
  void RunDocumentScripts();
  TjsNode* Program(const std::string& AScript);
  void InitHost();
  TjsValue FieldObject(const std::string& AName);
  bool FieldGet(const std::string& AName, const std::u16string& AProp, TjsValue& AValue);
  bool FieldSet(const std::string& AName, const std::u16string& AProp, const TjsValue& AValue);
  void SetFieldFlag(const std::string& AName, int32_t AFlag, bool AOn);

  TpdfDocument* FDoc;  // the caller's; outlives the host
  std::unique_ptr<TjsEngine> FEngine;
  std::unique_ptr<TpdfFormFiller> FFiller;
  std::vector<TpdfField> FFields;
  // Look-ups into FFields: the first of a name, the last of a dictionary, and the fields
  // at or below each name and dotted prefix in tree order; a calculation pass over many
  // fields stays linear.
  std::unordered_map<std::string, size_t> FByName;
  std::unordered_map<const TpdfDict*, size_t> FByDict;
  std::unordered_map<std::string, std::vector<size_t>> FUnder;
  std::unordered_map<std::string, TjsObject*> FFieldObjs;  // objects owned by the engine
  std::unordered_map<std::string, TjsNode*> FPrograms;     // parsed once per host
  std::vector<std::string> FMessages;
  TjsObject* FDocObj = nullptr;
  TjsObject* FEvent = nullptr;
  int32_t FDepth = 0;
  bool FCalculating = false;
  int32_t FChanged = 0;
};

// Sets a field value the way an edit does (scripts included); AMessage gets the alert
// texts of refusing scripts.
bool PdfSetFieldValueScripted(TpdfDocument* ADocument, const std::string& AName, const std::string& AValue,
                              std::string& AMessage);

// The AF function library every host evaluates before the document-level scripts.
extern const char16_t* const kPdfFormPrelude;
// util.printf, printd, scand and printx on AUtil.
void PdfAddFormUtil(TjsEngine* AEngine, TjsObject* AUtil);
