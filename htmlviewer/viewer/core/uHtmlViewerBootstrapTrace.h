// The optional start-up trace of the viewer unit: with ZEFBROWSER_BOOTSTRAP_TRACE set to anything
// but blanks, each line goes to "zefbrowser-unit-bootstrap.log" in the user's private temporary
// folder. Tracing never disturbs start-up: every failure inside is swallowed.
#pragma once

#include <string>

inline constexpr char kBootstrapTraceVariable[] = "ZEFBROWSER_BOOTSTRAP_TRACE";
inline constexpr char kBootstrapTraceFileName[] = "zefbrowser-unit-bootstrap.log";

bool BootstrapTraceEnabled();
// Appends "yyyy-mm-dd hh:nn:ss.zzz  uHtmlViewer  <text>\n" (UTF-8, local time). The file is opened
// without following a symbolic link and created owner-only.
void WriteUnitBootstrapTrace(const std::string& AText);
