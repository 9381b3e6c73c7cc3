// Italian FatturaPA 1.2.2 (transmission format FPA12 for public administrations, FPR12 for
// everyone else): the writer and the reader with their code maps.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

class TeiInvoice;
class TeiXmlDocument;

inline constexpr std::string_view kEiFatturaPANamespace =
    "http://ivaservizi.agenziaentrate.gov.it/docs/xsd/fatture/v1.2";
// Root tests compare this beginning of the namespace, ASCII case folded, so every schema
// version below the folder is accepted.
inline constexpr std::string_view kEiFatturaPAStem = "http://ivaservizi.agenziaentrate.gov.it/docs/xsd/fatture/";
// The GuidelineId the reader sets (CIUS-IT).
inline constexpr std::string_view kEiFatturaPASpecification =
    "urn:cen.eu:en16931:2017#compliant#urn:fatturapa.gov.it:CIUS-IT:2.0.0";

// Writer code maps (exact, case-sensitive): UNTDID 1001 -> TipoDocumento, UNTDID 4461 ->
// ModalitaPagamento, EN 16931 VAT category -> Natura (empty when the category has no entry).
std::string EiFatturaTipoDocumento(std::string_view ATypeCode);
std::string EiFatturaModalitaPagamento(std::string_view AMeansCode);
std::string EiFatturaNatura(std::string_view ACategory);
// Reader code maps, the other way round.
std::string EiFatturaTypeCode(std::string_view ATipoDocumento);
std::string EiFatturaMeansCode(std::string_view AModalitaPagamento);
std::string EiFatturaCategory(std::string_view ANatura);
// The characters FatturaPA accepts (Latin-1 and a few typographic substitutes, "?" for the
// rest), then the first AMax characters.
std::string EiFatturaClean(std::string_view AText, int32_t AMax);

// A new document owned by the caller; notes on what FatturaPA cannot carry go to AWarnings
// (nullptr collects nothing), each text once. Raises EeiDecimalError on decimal overflow.
std::unique_ptr<TeiXmlDocument> EiWriteFatturaPA(const TeiInvoice& AInv, std::vector<std::string>* AWarnings);

// Root "FatturaElettronica" in a namespace below the FatturaPA folder; false for nullptr or no root.
bool EiIsFatturaPA(const TeiXmlDocument* ADoc);
// Raises EeiXmlError "Keine FatturaPA-Datei" for another root; only the first body is read.
std::unique_ptr<TeiInvoice> EiReadFatturaPA(const TeiXmlDocument& ADoc);
