// Finnish Finvoice 3.0 invoices (no namespace, comma decimals): writer and reader.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

class TeiInvoice;
class TeiXmlDocument;

// ISO 11649 creditor reference ("RF", two check digits, up to 21 letters and digits).
std::string EiRfReference(std::string_view AText);
// True when the text can go out unchanged: an "RF" reference or 2 to 20 decimal digits.
bool EiIsPaymentReference(std::string_view AText);

std::unique_ptr<TeiXmlDocument> EiWriteFinvoice(const TeiInvoice& AInvoice, std::vector<std::string>* ANotes);

// Root local name "Finvoice" in any namespace; false for nullptr or no root.
bool EiIsFinvoice(const TeiXmlDocument* ADoc);
// Raises EeiXmlError "Keine Finvoice-Datei" for another root.
std::unique_ptr<TeiInvoice> EiReadFinvoice(const TeiXmlDocument& ADoc);
