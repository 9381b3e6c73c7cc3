/*
 * Carries out the page, metadata, attachment and media commands on a document, asking the user
 * through the callbacks in TzpCommandDialogs. A callback that is not set is treated like a
 * cancelled dialog, so nothing is changed or written then. Names stored in a document or taken
 * from a path go through ZpBareFileName before they are proposed, shown or embedded, while an
 * attachment is looked up by its unaltered name. Bytes are fetched before a save dialog opens, so
 * unreadable data raises before the user picks a path.
 */
#include "app/window/zefPDFApp.PanelCommands.h"

#include <algorithm>

#include "app/document/zefPDFApp.Commands.h"
#include "app/document/zefPDFApp.Document.h"
#include "app/document/zefPDFApp.PageView.h"
#include "app/services/zefPDFApp.I18n.h"
#include "pdf/core/zefPdf.Document.h"
#include "pdf/write/zefPdf.Attachments.h"
#include "platform/rtl/zefRtl.Unicode.h"

// Rotation and deletion act on the whole selection; moving and inserting act on the current page
// alone.
void ZpRunPageCommand(TzpDocument& ADoc, TzpPageView* AView, const std::string& AName,
                      const std::vector<int32_t>& ASelection, const TzpCommandDialogs& ADialogs) {
  const int32_t current = AView ? AView->CurrentPage() : (ASelection.empty() ? 0 : ASelection.front());
  const int32_t count = ADoc.Pdf() ? ADoc.Pdf()->PageCount() : 0;
  // Without a view the command still changes the document and only the navigation is dropped.
  auto go = [AView](int32_t APage) {
    if (AView) AView->GoToPage(APage);
  };
  if (AName == "rotateleft") {
    ZpRotatePages(ADoc, ASelection, -90);
  } else if (AName == "rotateright") {
    ZpRotatePages(ADoc, ASelection, 90);
  } else if (AName == "delete") {
    const int32_t n = static_cast<int32_t>(ASelection.size());
    if (ADialogs.Confirm && ADialogs.Confirm(ZpTrFmt("%d Seite(n) löschen?", {n}))) ZpDeletePages(ADoc, ASelection);
  } else if (AName == "moveup") {
    ZpMovePage(ADoc, current, current - 1);
    go(std::max(0, current - 1));
  } else if (AName == "movedown") {
    ZpMovePage(ADoc, current, current + 1);
    // The count was taken before the move, which does not change it. On the last of 5 pages
    // current is 4, and min(5, 4) keeps the view there.
    go(std::min(current + 1, std::max(0, count - 1)));
  } else if (AName == "insertblank") {
    ZpInsertBlankPage(ADoc, current + 1);
    // No clamp to count here: it predates the insertion, and would stop the view one page short
    // when the blank page goes to the end.
    go(current + 1);
  }
}

// Splits at each tab, keeping empty parts so that later fields hold their position: "T\t\tS" gives
// title T, no author, subject S.
void ZpApplyMetadataCommand(TzpDocument& ADoc, const std::string& AArgument) {
  std::vector<std::string> parts;
  size_t start = 0;
  for (;;) {
    const size_t tab = AArgument.find('\t', start);
    parts.push_back(AArgument.substr(start, tab == std::string::npos ? std::string::npos : tab - start));
    if (tab == std::string::npos) break;
    start = tab + 1;
  }
  // Pads to four parts so the indexing below is valid even for an empty argument; parts beyond the
  // fourth are ignored.
  parts.resize(std::max<size_t>(parts.size(), 4));
  ZpSetMetadata(ADoc, parts[0], parts[1], parts[2], parts[3]);
}

// Both slash kinds count as separators on every platform: "a/b\c.pdf" gives "c.pdf", and a name
// ending in a slash gives an empty one.
std::string ZpBareFileName(const std::string& AName) {
  const size_t slash = AName.find_last_of("/\\");
  std::string name = slash == std::string::npos ? AName : AName.substr(slash + 1);
  name.erase(std::remove_if(name.begin(), name.end(),
                            [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7F; }),
             name.end());
  // Tested after the control characters are gone, since removing one can leave just "." or "..".
  if (name == "." || name == "..") return {};
  return name;
}

std::string ZpSafeAttachmentName(const std::string& AName) {
  // The engine's safe name on top of the bare one: it also drops reserved characters and
  // direction overrides, so "rechnung\u202Efdp.exe" is never shown as "rechnungexe.pdf".
  return PdfSafeAttachmentFileName(ZpBareFileName(AName));
}

int32_t ZpAttachAdd(TzpDocument& ADoc, const TzpCommandDialogs& ADialogs) {
  if (!ADialogs.OpenFiles) return 0;
  int32_t added = 0;
  for (const std::string& path : ADialogs.OpenFiles(ZpTr("Datei anhängen"))) {
    if (path.empty()) continue;
    // A file that fails stops here; the ones before stay attached, each its own undo step.
    ZpAddAttachment(ADoc, path, ReadAllBytes(path), "");
    ++added;
  }
  return added;
}

namespace {
void RequireSelection(const std::string& ASelected) {
  if (ASelected.empty()) throw Exception(ZpTr("Bitte zuerst einen Anhang auswählen."));
}

// A missing document and a failed extraction raise the same message, so callers never go on with
// partial data.
TBytes ExtractOrRaise(TzpDocument& ADoc, const std::string& AName) {
  TBytes data;
  if (!ADoc.Pdf() || !PdfExtractAttachment(ADoc.Pdf(), AName, data))
    throw Exception(ZpTrFmt("Anhang \"%s\" nicht lesbar.", {AName}));
  return data;
}
}  // namespace

void ZpAttachRemove(TzpDocument& ADoc, const std::string& ASelected, const TzpCommandDialogs& ADialogs) {
  RequireSelection(ASelected);
  if (ADialogs.Confirm && ADialogs.Confirm(ZpTrFmt("Anhang „%s“ entfernen?", {ASelected})))
    ZpRemoveAttachment(ADoc, ASelected);
}

bool ZpAttachSave(TzpDocument& ADoc, const std::string& ASelected, const TzpCommandDialogs& ADialogs) {
  RequireSelection(ASelected);
  const TBytes data = ExtractOrRaise(ADoc, ASelected);
  if (!ADialogs.SaveFile) return false;
  const std::string path = ADialogs.SaveFile(ZpTr("Anhang speichern"), ZpSafeAttachmentName(ASelected));
  if (path.empty()) return false;
  WriteAllBytes(path, data);
  return true;
}

// A PDF is recognised by its content, XML by the ending of its name. The lowering covers ASCII
// letters only and so does not depend on the locale: "Rechnung.XML" matches ".xml".
TzpAttachmentOpen ZpAttachOpen(TzpDocument& ADoc, const std::string& ASelected) {
  RequireSelection(ASelected);
  TzpAttachmentOpen result;
  result.Data = ExtractOrRaise(ADoc, ASelected);
  result.Name = ZpSafeAttachmentName(ASelected);
  std::string lower = result.Name;
  std::transform(lower.begin(), lower.end(), lower.begin(),
                 [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; });
  // The length test comes first because size() - 4 would wrap around for a shorter name.
  const bool xml = lower.size() >= 4 && lower.compare(lower.size() - 4, 4, ".xml") == 0;
  result.AsDocument = ZpLooksLikePdf(result.Data) || xml;
  return result;
}

std::string ZpAttachmentText(const TBytes& AData, size_t AMaxBytes) {
  // n is the number of bytes shown. For the bytes 61 C3 A4 and a limit of 2, byte 2 is a
  // continuation byte, lead steps back to C3 at 1, and n becomes 1. Three steps suffice because a
  // UTF-8 character has at most four bytes.
  size_t n = std::min(AData.size(), AMaxBytes);
  if (n < AData.size()) {
    // Back to the start of a character cut at the limit (continuation bytes are 10xxxxxx).
    size_t lead = n;
    while (lead > 0 && n - lead < 3 && (AData[lead] & 0xC0) == 0x80) --lead;
    // If no lead byte was found, the cut stays at the limit and the sanitizing below deals with
    // the bytes.
    if (AData[lead] >= 0xC0) n = lead;
  }
  std::string text =
      Utf8Sanitized(std::string_view(reinterpret_cast<const char*>(AData.data()), n));
  if (n < AData.size())
    text += "\n\n" + ZpTrFmt("Der Rest des Anhangs (%s Bytes) wird nicht angezeigt.",
                              {std::to_string(AData.size() - n)});
  return text;
}

// For a crop box from 0,0 to 600,800 a video gets w = 300 and h = 168.75, so the box runs from
// 150,315.625 to 450,484.375. Adding l and b keeps it centred when the crop box does not start at
// zero.
TpdfRect ZpMediaInsertRect(const TpdfRect& ACropBox, TpdfMediaKind AKind) {
  const double l = ACropBox.Left, b = ACropBox.Bottom, r = ACropBox.Right, t = ACropBox.Top;
  const double w = (r - l) * 0.5;
  const double h = AKind == mkAudio ? 48 : AKind == mk3D ? w : w * 9 / 16;
  return TpdfRect::Create(l + (r - l - w) / 2, b + (t - b - h) / 2, l + (r - l + w) / 2, b + (t - b + h) / 2);
}

bool ZpMediaInsert(TzpDocument& ADoc, int32_t APage, const TzpCommandDialogs& ADialogs) {
  static const std::string kPatterns =
      "*.mp4;*.m4v;*.mov;*.webm;*.avi;*.wmv;*.mpg;*.mp3;*.wav;*.m4a;*.aac;*.ogg;*.flac;*.u3d;*.prc";
  if (!ADialogs.OpenFile) return false;
  const std::string path =
      ADialogs.OpenFile(ZpTr("Medium einfügen"), ZpTr("Video, Audio und 3D") + " (" + kPatterns + ")|" + kPatterns);
  if (path.empty()) return false;
  const TBytes data = ReadAllBytes(path);
  if (!ADoc.Pdf()) throw Exception(ZpTr("Kein Dokument geöffnet."));
  TpdfPage* page = ADoc.Pdf()->Pages(APage);
  const TpdfRect box = ZpMediaInsertRect(page->CropBox(), PdfMediaKindOf(PdfMediaMimeType(path)));
  // Opened only after the file is read and the box computed, so a failure up to here leaves no
  // change behind. It lives to the end of the function and so spans the insertion.
  TzpChange change(ADoc);
  PdfInsertMedia(ADoc.Pdf(), APage, box, ZpBareFileName(path), data, nullptr);
  return true;
}

// Empty data stands for a medium that is not embedded, and also for a document without a PDF.
bool ZpSaveMedia(TzpDocument& ADoc, const TpdfMediaItem& AItem, const TzpCommandDialogs& ADialogs) {
  const TBytes data = ADoc.Pdf() ? PdfMediaData(ADoc.Pdf(), AItem) : TBytes();
  if (data.empty())
    throw Exception(ZpTr("Das Medium ist nicht im Dokument enthalten (Verweis auf eine externe Datei)."));
  if (!ADialogs.SaveFile) return false;
  const std::string path = ADialogs.SaveFile(ZpTr("Medium speichern"), ZpBareFileName(AItem.FileName));
  if (path.empty()) return false;
  WriteAllBytes(path, data);
  return true;
}
