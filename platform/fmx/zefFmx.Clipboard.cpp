#include "platform/fmx/zefFmx.Clipboard.h"

#include <QApplication>
#include <QClipboard>

bool FmxClipboardAvailable() { return QApplication::instance() != nullptr && QApplication::clipboard() != nullptr; }

void FmxSetClipboardText(const std::string& AText) {
  if (!FmxClipboardAvailable()) return;
  QApplication::clipboard()->setText(QString::fromUtf8(AText.data(), static_cast<qsizetype>(AText.size())));
}

std::string FmxClipboardText() {
  if (!FmxClipboardAvailable()) return {};
  return QApplication::clipboard()->text().toStdString();
}
