// Spanish Facturae 3.2.2 (one batch with one invoice, issued by the seller): the writer and
// the reader with their code maps.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

class TeiInvoice;
class TeiXmlDocument;

inline constexpr std::string_view kEiFacturaeNamespace = "http://www.facturae.gob.es/formato/Versiones/Facturaev3_2_2.xml";
// Scheme and host up to "facturae."; root tests compare it with ASCII case folded, so every
// Facturae version (facturae.es, facturae.gob.es) passes.
inline constexpr std::string_view kEiFacturaeStem = "http://www.facturae.";
inline constexpr std::string_view kEiFacturaeSpecification = "facturae:3.2.2";

// Writer code maps (exact, case-sensitive): UNTDID 4461 -> PaymentMeans, UN/ECE Rec. 20 ->
// UnitOfMeasure, alpha-2 country -> ResidenceTypeCode ("R", "U" or "E").
std::string EiFacturaePaymentMeans(std::string_view AMeansCode);
std::string EiFacturaeUnitOfMeasure(std::string_view AUnitCode);
std::string EiFacturaeResidenceType(std::string_view ACountryCode);
// Reader code maps, the other way round.
std::string EiFacturaeMeansCode(std::string_view APaymentMeans);
std::string EiFacturaeUnitCode(std::string_view AUnitOfMeasure);

// A new document owned by the caller; notes on what Facturae cannot carry go to AWarnings
// (nullptr collects nothing), each text once. Raises EeiDecimalError on decimal overflow.
std::unique_ptr<TeiXmlDocument> EiWriteFacturae(const TeiInvoice& AInv, std::vector<std::string>* AWarnings);

// Root "Facturae" in a Facturae namespace; false for nullptr or no root.
bool EiIsFacturae(const TeiXmlDocument* ADoc);
// Raises EeiXmlError "Keine Facturae-Datei" for another root; only the first invoice is read.
std::unique_ptr<TeiInvoice> EiReadFacturae(const TeiXmlDocument& ADoc);
