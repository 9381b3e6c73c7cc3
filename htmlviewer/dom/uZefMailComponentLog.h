// The log hook of the HTML units: unset in the delivered program, set by a host that wants the lines.
#pragma once

#include <functional>
#include <string>

// Set by the host before the viewer runs; read on every thread that logs, never locked.
extern std::function<void(const std::u16string& category, const std::u16string& message)> ComponentLogProc;
extern std::function<bool()> ComponentLogEnabledFunc;

// False without a log procedure; else the enabled function's answer (True without one), an
// exception of it counting as False.
bool ComponentLogEnabled();
void ComponentLog(const std::u16string& category, const std::u16string& message);
