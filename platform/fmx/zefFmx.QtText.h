// UTF-8 text to Qt's strings, for the units that talk to Qt (the header itself stays free of Qt).
#pragma once

#include <string>

class QString;

namespace zef::fmx_qt {

QString Q(const std::string& s);

}  // namespace zef::fmx_qt
