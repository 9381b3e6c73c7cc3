// The PDF/A operations of the document commands.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

struct TpdfAFlavour;

// The selection text of a variant: its name, the standard and the level ("PDF/A-3b – ISO
// 19005-3 (beliebige Anhänge, z. B. ZUGFeRD), Grundstufe").
std::string ZpPdfAChoice(const TpdfAFlavour& AFlavour);
// The selection texts of the eleven supported variants, 1a to 4f.
std::vector<std::string> ZpPdfAChoices();

// Reads a variant word or the leading name of a selection text ("PDF/A-3b – ..."); false
// when it names no supported variant.
bool ZpPdfAFlavourOf(std::string_view AText, TpdfAFlavour& AFlavour);

class TzpDocument;

// Our check of the document as it would be saved against the variant: "Keine Befunde (%s,
// eigene Prüfung)." or "Befunde (%s):" and one line per finding. The document stays as it is.
std::string ZpCheckPdfA(TzpDocument& ADoc, const TpdfAFlavour& AFlavour);
// Converts the document to the variant in one undo step and returns the conversion notes
// followed by the check. An encrypted document is refused before any change.
std::string ZpMakePdfA(TzpDocument& ADoc, const TpdfAFlavour& AFlavour);

// The variant the document claims; PDF/A-3b when it claims none we support.
TpdfAFlavour ZpPdfAFlavourOfDoc(TzpDocument& ADoc);
// The check against the variant the document claims (PDF/A-3b without a claim).
std::string ZpCheckPdfA(TzpDocument& ADoc);
// Always PDF/A-3b, whatever the document claims.
std::string ZpMakePdfA(TzpDocument& ADoc);

// The 24 language choices of the tagging dialog ("de-DE – Deutsch", ...), untranslated.
std::vector<std::string> ZpPdfUALanguageChoices();
// The language tag a choice starts with ("de-AT"); a text without blank, trimmed.
std::string ZpPdfUALanguageOf(std::string_view AText);

// One entry per figure of the structure tree without alternative and actual text, in
// structure order: the one-based first page it has content on, 0 for none.
std::vector<int32_t> ZpFiguresWithoutAlt(TzpDocument& ADoc);
// The k-th figure ZpFiguresWithoutAlt lists gets the k-th text, trimmed; empty texts and
// figures beyond the texts are left alone. One undo step when a text was set, none otherwise.
void ZpSetFigureAlts(TzpDocument& ADoc, const std::vector<std::string>& ATexts);
