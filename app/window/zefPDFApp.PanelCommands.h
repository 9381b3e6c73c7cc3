// The commands behind the side panels' toolbars that change or read the document: page
// commands on the thumbnail selection, the properties panel's metadata and the attachment
// commands. The dispatcher calls them with the active document; dialogs reach them as
// callbacks so that they run the same under scripted answers and in tests.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "pdf/core/zefPdf.Types.h"
#include "pdf/write/zefPdf.Media.h"
#include "platform/rtl/zefRtl.SysUtils.h"

class TzpDocument;
class TzpPageView;

struct TzpCommandDialogs {
  // A yes/no question; true for yes.
  std::function<bool(const std::string& AText)> Confirm;
  // Files chosen in an open dialog; empty when cancelled.
  std::function<std::vector<std::string>(const std::string& ATitle)> OpenFiles;
  // One file of the filter ("Caption (*.a;*.b)|*.a;*.b"); empty when cancelled.
  std::function<std::string(const std::string& ATitle, const std::string& AFilter)> OpenFile;
  // The path chosen in a save dialog that proposes AProposed; empty when cancelled.
  std::function<std::string(const std::string& ATitle, const std::string& AProposed)> SaveFile;
};

// "page." + rotateleft, rotateright, delete (after a question), moveup, movedown, insertblank
// on the selection (sorted page indices) and the view's current page (the first selected page
// without a view). Each change is one undo step. Other names do nothing.
void ZpRunPageCommand(TzpDocument& ADoc, TzpPageView* AView, const std::string& AName,
                      const std::vector<int32_t>& ASelection, const TzpCommandDialogs& ADialogs);

// The argument of "doc.metadata:": title, author, subject and keywords separated by tabs
// (missing parts are empty), written as one undo step.
void ZpApplyMetadataCommand(TzpDocument& ADoc, const std::string& AArgument);

// Names of attachments and media come from the file: the last path component without control
// characters, empty when nothing is left, so a name can never point into a folder.
std::string ZpBareFileName(const std::string& AName);
// The bare name of an attachment, "Anhang" when nothing is left.
std::string ZpSafeAttachmentName(const std::string& AName);

// Asks for files and attaches each under its bare name, one undo step per file; the count.
int32_t ZpAttachAdd(TzpDocument& ADoc, const TzpCommandDialogs& ADialogs);
// Removes the selected attachment after a question. An empty name raises
// "Bitte zuerst einen Anhang auswählen.".
void ZpAttachRemove(TzpDocument& ADoc, const std::string& ASelected, const TzpCommandDialogs& ADialogs);
// Writes the selected attachment where the save dialog says; false when cancelled.
bool ZpAttachSave(TzpDocument& ADoc, const std::string& ASelected, const TzpCommandDialogs& ADialogs);

// What "attach.open" opens: a PDF or e-invoice XML as a new document under the safe bare
// name, anything else as UTF-8 text in a text panel.
struct TzpAttachmentOpen {
  bool AsDocument = false;
  std::string Name;
  TBytes Data;
};
TzpAttachmentOpen ZpAttachOpen(TzpDocument& ADoc, const std::string& ASelected);
// The text panel's text of an attachment: at most its first AMaxBytes (cut before a whole
// character), ill-formed bytes replaced, and a line saying how much is not shown.
constexpr size_t kZpAttachmentTextLimit = 1024 * 1024;
std::string ZpAttachmentText(const TBytes& AData, size_t AMaxBytes = kZpAttachmentTextLimit);

// The box "media.insert" gives a medium: half the crop box wide and centred in it, 48 points
// high for audio, square for a 3D model, 16:9 for video and anything else.
TpdfRect ZpMediaInsertRect(const TpdfRect& ACropBox, TpdfMediaKind AKind);
// "media.insert": asks for one video, audio or 3D file and places it in the middle of APage as
// one undo step; false when cancelled. A type the engine does not take raises its message.
bool ZpMediaInsert(TzpDocument& ADoc, int32_t APage, const TzpCommandDialogs& ADialogs);
// Writes a medium's bytes where the save dialog says (it proposes the bare file name); raises
// for a medium the document only refers to. False when cancelled.
bool ZpSaveMedia(TzpDocument& ADoc, const TpdfMediaItem& AItem, const TzpCommandDialogs& ADialogs);
