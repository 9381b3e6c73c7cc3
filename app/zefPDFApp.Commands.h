// Document commands of the application that several front ends share.
#pragma once

#include <string>

class TzpDocument;

// The PDF/UA check of the document as saved: "Keine Befunde (PDF/UA-%d, eigene Prüfung)."
// or "Befunde (PDF/UA-%d, Barrierefreiheit):" and one line per finding. The open document
// is not changed; save and parse errors propagate.
std::string ZpCheckPdfUA(TzpDocument* ADocument);
