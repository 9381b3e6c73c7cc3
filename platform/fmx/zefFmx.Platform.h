// Facts of the desktop the user interface adapts to.
#pragma once

// Whether the desktop asks for a dark appearance: the "color-scheme" of the desktop portal
// ("org.freedesktop.appearance") on the session bus is 1 (prefer dark). False without a session
// bus, without a portal or when it does not answer within the timeout. Asked anew every call.
bool FmxSystemPrefersDark(int ATimeoutMs = 250);
