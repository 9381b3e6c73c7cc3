// Polish structured invoices FA(3) for the national system KSeF: writer and reader.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

class TeiInvoice;
class TeiParty;
class TeiXmlDocument;
struct TeiDecimal;

inline constexpr std::string_view kEiKsefNamespace = "http://crd.gov.pl/wzor/2025/06/25/13775/";
inline constexpr std::string_view kEiKsefStem = "http://crd.gov.pl/wzor/";

// The current time in seconds since 1970 (UTC); tests pass a fixed one.
using TKsefClock = int64_t (*)();
int64_t KsefSystemClock();

bool EiKsefIsEuCountry(std::string_view ACode);
// Suffix of P_13_x/P_14_x and line rate code P_12 (empty when none) of a category and rate.
std::string EiKsefSumSuffix(const std::string& ACategory, const TeiDecimal& ARate, bool AEuBuyer);
std::string EiKsefRateCode(const std::string& ACategory, const TeiDecimal& ARate, bool AEuBuyer);
// The party's NIP: the VAT id without "PL", else the tax registration id; no blanks or hyphens.
std::string EiKsefNip(const TeiParty& AParty);
// "2025-07-01T08:05:09Z" of a UTC time in seconds since 1970.
std::string EiKsefTimestamp(int64_t AUnixSeconds);
// P_12 back to category and rate.
void EiKsefRateCodeCategory(const std::string& ACode, std::string& ACategory, TeiDecimal& ARate);

std::unique_ptr<TeiXmlDocument> EiWriteKSeF(const TeiInvoice& AInvoice, std::vector<std::string>* ANotes,
                                            TKsefClock AClock = KsefSystemClock);

// Root "Faktura" in a namespace under the KSeF stem (ASCII case ignored); false for nullptr.
bool EiIsKSeF(const TeiXmlDocument* ADoc);
// Raises Exception "Keine KSeF-Rechnung (Faktura)" for another root.
std::unique_ptr<TeiInvoice> EiReadKSeF(const TeiXmlDocument& ADoc);
