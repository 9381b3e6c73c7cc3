/*
 * Converts by length, so zero bytes inside the text are kept.
 */
#include "platform/fmx/zefFmx.QtText.h"

#include <QString>

QString zef::fmx_qt::Q(const std::string& s) { return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size())); }
