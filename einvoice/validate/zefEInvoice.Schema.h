// The official XML schema of an invoice's syntax and profile, checked with libxml2 before the
// business rules: UBL 2.x Invoice and CreditNote, CII D16B, the Factur-X MINIMUM, BASIC WL and
// EXTENDED profiles and ZUGFeRD 1.0. The schemas ship beside the program; each one is compiled
// at its first use and kept for the process, and nothing is ever fetched from the network.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "einvoice/validate/zefEInvoice.Validate.h"

enum TeiSchemaKind : uint8_t {
  skNone,
  skUblInvoice,
  skUblCreditNote,
  skCii,
  skFacturXMinimum,
  skFacturXBasicWL,
  skFacturXExtended,
  skZugferd1
};

// The schema a document of this root (namespace, local name) and guideline identifier (BT-24)
// is judged by; skNone for a document no shipped schema covers.
TeiSchemaKind EiSchemaKindOf(std::string_view ARootNamespace, std::string_view ARootName,
                             std::string_view AGuidelineId);
// The main schema file of the kind below the schema folder ("ubl-2.5/maindoc/UBL-Invoice-2.5.xsd").
const char* EiSchemaFile(TeiSchemaKind AKind);

// The folder of the shipped schemas: beside the program ("Schemas/einvoice") or in the installed
// layout's share folder; the one set by EiSetSchemaFolder when given.
std::string EiSchemaFolder();
void EiSetSchemaFolder(std::string AFolder);

// Parses the bytes as XML 1.0 and validates them against the schema of their root and
// guideline identifier. Every schema error becomes a finding "XSD" ("Zeile 12: Element
// 'ram:X': ..."), with the document's own prefixes. When the bytes are not well-formed, the
// parser's first fatal error becomes an "XML" finding unless AFaultKnown (the reader already
// reported one), and no schema is checked. A schema that cannot be loaded is an "XSD" error
// too: a document that was not checked is never passed. Never raises.
void EiCheckSchema(std::span<const uint8_t> AXml, std::string_view AGuidelineId, bool AFaultKnown,
                   std::vector<TeiFinding>& AOut);

// How often a schema has been compiled in this process (all kinds together).
int32_t EiSchemaCompileCount();
