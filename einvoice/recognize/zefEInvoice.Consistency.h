// Whether the visible pages of a hybrid invoice show what its XML says: the key values of the
// invoice are searched in the page text in the forms they may be printed in, and the values
// the recogniser reads on the same pages tell a different value from a missing one.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "einvoice/recognize/zefEInvoice.Extract.h"

class TeiInvoice;
class TeiDocumentLayout;

enum TeiConsistencyState : uint8_t { csSame, csDifferent, csNotShown };

struct TeiConsistencyItem {
  TeiFieldKey Key = fkNumber;
  // -1 for a header value, else the index of the line in the invoice's Lines.
  int32_t LineIndex = -1;
  TeiConsistencyState State = csNotShown;
  std::string XmlValue;
  std::string PdfValue;
  TeiFieldSource Source;
};

struct TeiConsistencyReport {
  // False when the check did not run; such a report has no items.
  bool Checked = false;
  std::vector<TeiConsistencyItem> Items;

  int32_t Count(TeiConsistencyState AState) const;
  int32_t Differences() const { return Count(csDifferent); }
  int32_t NotShown() const { return Count(csNotShown); }
};

// Month names and abbreviations of several languages, lower case, "|" between the aliases.
extern const char* const EiMonthAliases[12];

// The arguments stay owned by the caller; ADraft null runs the recogniser on the layout.
TeiConsistencyReport EiCheckConsistency(const TeiInvoice* AInvoice, const TeiDocumentLayout* ALayout,
                                        const TeiExtractedInvoice* ADraft);

// Lower case without any blanks, dashes as "-", U+2019 as "'".
std::string EiCompactText(std::string_view AText);
// Folded text with only 0-9 and a-z left.
std::string EiAlnumKey(std::string_view AText);
// "1234567" with "." gives "1.234.567".
std::string EiGroupThousands(std::string_view ADigits, std::string_view ASeparator);
std::vector<std::string> EiAmountVariants(std::string_view AValue);
std::vector<std::string> EiDateVariants(std::string_view AValue);
std::vector<std::string> EiValueVariants(TeiFieldKey AKey, std::string_view AValue);
bool EiValueShown(TeiFieldKey AKey, std::string_view AValue, std::string_view ACompactText,
                  std::string_view AAlnumText);

// The recogniser of invoice capture as the check runs it: the layout alone, no supplier
// template and no learners. Registering null restores the built-in recogniser.
using TeiLayoutRecognizer = std::unique_ptr<TeiExtractedInvoice> (*)(const TeiDocumentLayout& ALayout);
void EiRegisterLayoutRecognizer(TeiLayoutRecognizer ARecognizer);
std::unique_ptr<TeiExtractedInvoice> EiRecognizeLayout(const TeiDocumentLayout& ALayout);
