// The five Factur-X/ZUGFeRD 2 profiles of CII: element whitelists and the filter that
// prunes a finished CII tree to one of them.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

class TeiXmlNode;

enum TeiCiiProfile : uint8_t { cpMinimum, cpBasicWL, cpBasic, cpEN16931, cpExtended };

// Path: local names from "CrossIndustryInvoice" down, joined by "/" (exact comparison).
bool EiCiiProfileAllows(TeiCiiProfile AProfile, std::string_view APath);
// Removes every element below ARoot whose path the profile does not admit. For each
// removed element with text or children the note "Im Profil nicht vorgesehen,
// weggelassen: <path>" is added once (AWarnings may be nullptr).
void EiCiiApplyProfile(TeiXmlNode* ARoot, TeiCiiProfile AProfile, std::vector<std::string>* AWarnings);
