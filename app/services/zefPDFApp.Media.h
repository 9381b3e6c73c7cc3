// Playing media embedded in a PDF with the desktop's default player.
#pragma once

#include <string>

#include "pdf/write/zefPdf.Media.h"

class TpdfDocument;

// ".mp4", ".mp3", …; empty when the medium cannot be played.
std::string ZpMediaExtension(const TpdfMediaItem& AItem);
// The file name the medium is written under: letters, digits, blanks, "-" and "_" of its name
// (at most 60, "medium" when none), "-", the annotation number and the extension.
std::string ZpMediaFileName(const TpdfMediaItem& AItem, const std::string& AExtension);
// The media folder in the private temporary folder.
std::string ZpMediaFolder();
// Writes the medium into the media folder and opens it; raises with a message.
void ZpPlayMedia(TpdfDocument* ADoc, const TpdfMediaItem& AItem);
// Opens a file with its default application in the background (xdg-open, no shell).
void ZpOpenWithSystem(const std::string& APath);
