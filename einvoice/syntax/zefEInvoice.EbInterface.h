// Austrian ebInterface 6.1: the writer and the reader (every version below the schema folder)
// with their code maps.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

class TeiInvoice;
class TeiXmlDocument;

inline constexpr std::string_view kEiEbInterfaceNamespace = "http://www.ebinterface.at/schema/6p1/";
// Root tests compare this beginning of the namespace, ASCII case folded; the three characters
// after it name the version ("6p1").
inline constexpr std::string_view kEiEbInterfaceStem = "http://www.ebinterface.at/schema/";

// UNTDID 1001 -> DocumentType, and back (exact, case-sensitive).
std::string EiEbDocumentType(std::string_view ATypeCode);
std::string EiEbTypeCode(std::string_view ADocumentType);

// A new document owned by the caller; the note on sub-lines goes to AWarnings (nullptr
// collects nothing), once. Raises EeiDecimalError on decimal overflow.
std::unique_ptr<TeiXmlDocument> EiWriteEbInterface(const TeiInvoice& AInv, std::vector<std::string>* AWarnings);

// Root "Invoice" in a namespace below the ebInterface schema folder; false for nullptr or no root.
bool EiIsEbInterface(const TeiXmlDocument* ADoc);
// Raises EeiXmlError "Keine ebInterface-Datei" for another root; GuidelineId "ebinterface:"
// and the version folder ("ebinterface:6p1").
std::unique_ptr<TeiInvoice> EiReadEbInterface(const TeiXmlDocument& ADoc);
