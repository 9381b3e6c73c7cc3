// Text probes: where visible text or an image ended up on the page, for the viewer's scene dump.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "htmlviewer/scene/uHtmlViewerSceneModel.h"

// THtmlSceneProbe is the scene's record.

// Probes are appended only for visible content in a rectangle of area above 0.05.
void AddTextProbe(std::vector<THtmlSceneProbe>& AProbes, std::u16string_view AText, std::u16string_view AUrl,
                  const TRectF& ARect);
void AddSceneProbe(std::vector<THtmlSceneProbe>& AProbes, std::u16string_view AImageAlt,
                   std::u16string_view AImageCaption, std::u16string_view AImageKey, std::u16string_view AUrl,
                   const TRectF& ARect);
// Probes of laid-out (merged) tokens: a word's rectangle takes in the white space of its text node laid
// out beside it on its line, as a range over the node's text would.
void AddTokenProbes(const std::vector<THtmlTextLayoutToken>& ATokens, std::vector<THtmlSceneProbe>& ATextProbes,
                    std::vector<THtmlSceneProbe>& AImageProbes);
void AddPaintItemProbes(const THtmlPaintItem& AItem, std::vector<THtmlSceneProbe>& ATextProbes,
                        std::vector<THtmlSceneProbe>& AImageProbes);
// Something besides spaces, no-break spaces, tabs and line ends.
bool HasVisibleProbeText(std::u16string_view AText);
