/*
 * Passes text, HTML and PNG bytes between the program and Qt's clipboard, with each read or write
 * first checking that an application object and a clipboard exist.
 */
#include "platform/fmx/zefFmx.Clipboard.h"

#include <QApplication>
#include <QClipboard>
#include <QMimeData>

// The instance is tested first, because Qt's clipboard can be asked for only once an application
// object exists.
bool FmxClipboardAvailable() { return QApplication::instance() != nullptr && QApplication::clipboard() != nullptr; }

void FmxSetClipboardText(const std::string& AText) {
  if (!FmxClipboardAvailable()) return;
  // The length is passed along, so a zero byte inside the text does not cut it short.
  QApplication::clipboard()->setText(QString::fromUtf8(AText.data(), static_cast<qsizetype>(AText.size())));
}

bool FmxSetPrimarySelectionText(const std::string& AText) {
  if (!FmxClipboardAvailable() || !QApplication::clipboard()->supportsSelection()) return false;
  QApplication::clipboard()->setText(QString::fromUtf8(AText.data(), static_cast<qsizetype>(AText.size())),
                                     QClipboard::Selection);
  return true;
}

std::string FmxClipboardText() {
  if (!FmxClipboardAvailable()) return {};
  return QApplication::clipboard()->text().toStdString();
}

void FmxSetClipboardData(const std::string& AText, const std::string& AHtml, const std::vector<uint8_t>& APng) {
  if (!FmxClipboardAvailable() || (AText.empty() && AHtml.empty() && APng.empty())) return;
  auto* data = new QMimeData;
  if (!AText.empty()) data->setText(QString::fromUtf8(AText.data(), static_cast<qsizetype>(AText.size())));
  if (!AHtml.empty()) data->setHtml(QString::fromUtf8(AHtml.data(), static_cast<qsizetype>(AHtml.size())));
  if (!APng.empty())
    data->setData(QStringLiteral("image/png"),
                  QByteArray(reinterpret_cast<const char*>(APng.data()), static_cast<qsizetype>(APng.size())));
  // The clipboard takes ownership of the object, so it must not be deleted here.
  QApplication::clipboard()->setMimeData(data);
}
