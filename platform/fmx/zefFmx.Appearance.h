// The desktop's light or dark appearance, kept by the layer: read once from the desktop portal,
// then updated from the portal's change signal through the event loop, so that no paint waits
// on the session bus.
#pragma once

bool FmxAppearanceIsDark();
