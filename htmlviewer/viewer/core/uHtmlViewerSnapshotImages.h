// The local and inline pictures of a snapshot viewport's scene, loaded at once: a snapshot
// queues no image loads, so a caller that wants the page as the viewer shows it (the probe's
// scene dump and its PNG) loads them here and lays the page out again with them.
#pragma once

#include <string>
#include <vector>

class THtmlViewerViewportCore;

// Every image key the scene names, each once, without remote ones: its items, their text tokens
// and table rows, and the pictures of nested content.
std::vector<std::u16string> SnapshotSceneImageKeys(THtmlViewerViewportCore& AViewport);
// Loads those keys one after the other (remote ones stay missing) and lays the page out again;
// false when the scene names none.
bool LoadSnapshotSceneImages(THtmlViewerViewportCore& AViewport, const std::u16string& ASourceHtml);
