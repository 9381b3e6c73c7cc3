// Scoring of drafts recognised from the real ZUGFeRD samples of the shared data against each
// sample's own embedded XML: the text-layer test and the scanned-page benchmark share it.
#pragma once

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "einvoice/recognize/zefEInvoice.Consistency.h"
#include "einvoice/syntax/zefEInvoice.Formats.h"
#include "einvoice/model/zefEInvoice.Model.h"
#include "einvoice/recognize/zefEInvoice.PdfExtract.h"
#include "einvoice/recognize/zefEInvoice.Truth.h"
#include "einvoice/syntax/zefEInvoice.Xml.h"
#include "pdf/core/zefPdf.Document.h"
#include "pdf/write/zefPdf.Attachments.h"
#include "platform/rtl/zefRtl.SysUtils.h"

namespace zef::test::realinvoices {

inline const char* const kDevFolder = "/work/shared/data/invoices-dev";

// The scored items: header fields by key, then the line figures (kLineCount and after).
enum TItem {
  kNumber, kIssueDate, kDueDate, kSellerName, kSellerVat, kBuyerName, kNet, kTax, kGross, kCurrency,
  kLineCount, kLineQuantity, kLinePrice, kLineAmount, kItemCount
};
inline const char* const kItemNames[kItemCount] = {
    "Rechnungsnummer", "Rechnungsdatum", "Fällig am", "Verkäufer: Name", "Verkäufer: USt-IdNr.",
    "Käufer: Name", "Nettobetrag", "Umsatzsteuer", "Bruttobetrag", "Währung", "Positionen: Anzahl",
    "Positionen: Menge", "Positionen: Einzelpreis", "Positionen: Betrag"};
inline const TeiFieldKey kItemKeys[kLineCount] = {fkNumber, fkIssueDate, fkDueDate, fkSellerName, fkSellerVatId,
                                                  fkBuyerName, fkNetTotal, fkTaxTotal, fkGrossTotal, fkCurrency};

// Cases against the XML, and among them those whose value the page prints: some samples' XML
// disagrees with their own page (another year, other totals), which no reading of the page mends.
struct TTally {
  int32_t Right[kItemCount] = {}, Cases[kItemCount] = {};
  int32_t PrintedRight[kItemCount] = {}, Printed[kItemCount] = {};
  void Add(TItem AItem, bool ARight, bool APrinted = true) {
    ++Cases[AItem];
    Right[AItem] += ARight;
    Printed[AItem] += APrinted;
    PrintedRight[AItem] += APrinted && ARight;
  }
  double Rate(TItem AItem) const { return Cases[AItem] ? 100.0 * Right[AItem] / Cases[AItem] : 100.0; }
  double PrintedRate(TItem AItem) const {
    return Printed[AItem] ? 100.0 * PrintedRight[AItem] / Printed[AItem] : 100.0;
  }
};

// Whether the page text (as EiNameKey, letters and digits only) holds the value in some printed form.
inline bool OnPage(TeiFieldKey AKey, const std::string& AWant, const std::string& APageKey) {
  static const char* const kMonths[] = {"januar", "februar", "maerz", "april", "mai", "juni", "juli",
                                        "august", "september", "oktober", "november", "dezember"};
  std::vector<std::string> forms;
  if (AKey == fkIssueDate || AKey == fkDueDate) {
    if (AWant.size() != 10) return true;
    const std::string y = AWant.substr(0, 4), m = AWant.substr(5, 2), d = AWant.substr(8, 2);
    const std::string d1 = d[0] == '0' ? d.substr(1) : d;
    forms = {d + m + y, d + m + y.substr(2), y + m + d, d1 + kMonths[std::stoi(m) - 1] + y};
  } else if (AKey == fkCurrency) {
    return true;
  } else {
    forms = {EiNameKey(AWant)};
  }
  return std::any_of(forms.begin(), forms.end(), [&](const std::string& f) {
    return !f.empty() && APageKey.find(f) != std::string::npos;
  });
}

inline bool EmbeddedXml(TpdfDocument* ADoc, TBytes& AXml) {
  for (const TpdfAttachment& a : PdfListAttachments(ADoc))
    if (EndsStr(".xml", LowerCase(a.FileName)) && PdfExtractAttachment(ADoc, a.FileName, AXml)) return true;
  return false;
}

// The invoice of the sample's embedded XML; null with AError set when there is none or no reader takes it.
inline std::unique_ptr<TeiInvoice> EmbeddedInvoice(TpdfDocument* ADoc, std::string& AError) {
  TBytes xml;
  if (!EmbeddedXml(ADoc, xml)) {
    AError = "keine XML-Datei eingebettet";
    return nullptr;
  }
  try {
    return EiReadInvoice(*TeiXmlDocument::Parse(xml));
  } catch (const std::exception& e) {
    AError = e.what();
    return nullptr;
  }
}

inline bool SameAmount(const TeiDecimal& A, const TeiDecimal& B) {
  return !A.IsEmpty() && !B.IsEmpty() && A.Compare(B) == 0;
}

// The ZUGFeRD 1 samples, whose bars these tests hold; the ZUGFeRD 2 and Factur-X files beside them
// are measured by tests/einvoice/invoices_dev_measure.py in two halves.
inline std::vector<std::string> DevInvoices() {
  std::vector<std::string> files;
  for (const auto& e : std::filesystem::recursive_directory_iterator(std::string(kDevFolder) + "/ZUGFeRDv1"))
    if (e.is_regular_file() && LowerCase(e.path().extension().string()) == ".pdf") files.push_back(e.path().string());
  std::sort(files.begin(), files.end());
  return files;
}

// Scores one draft against its invoice; the misses go to AMisses as "item: got ≠ want". APageKey
// is the page's own text, which decides what the page prints.
inline void Score(const TeiInvoice& ATruth, const TeiExtractedInvoice& ADraft, const std::string& APageKey,
                  TTally& ATally, std::string& AMisses) {
  for (int32_t i = 0; i < kLineCount; ++i) {
    const TeiFieldKey k = kItemKeys[i];
    const std::string want = EiInvoiceFieldText(&ATruth, k);
    if (want.empty()) continue;
    const bool right = EiSameFieldValue(k, ADraft.Get(k), want), printed = OnPage(k, want, APageKey);
    ATally.Add(static_cast<TItem>(i), right, printed);
    if (!right)
      AMisses += std::string("  ") + kItemNames[i] + ": '" + ADraft.Get(k) + "' statt '" + want + "'" +
                 (printed ? "" : " (so nicht gedruckt)") + "\n";
  }
  // ZUGFeRD 1 writes remarks as lines of their own, with neither quantity nor price nor amount: the
  // page prints them as text inside the table, and no draft line stands for them.
  std::vector<const TeiInvoiceLine*> want;
  for (const auto& l : ATruth.Lines())
    if (!l->Quantity.IsEmpty() || !l->NetPrice.IsEmpty() || !l->NetAmount.IsEmpty()) want.push_back(l.get());
  const auto& got = ADraft.Lines();
  ATally.Add(kLineCount, want.size() == got.size());
  if (want.size() != got.size())
    AMisses += "  Positionen: " + std::to_string(got.size()) + " statt " + std::to_string(want.size()) + "\n";
  // Lines by position, as printed; a figure counts as printed when the page holds it with two
  // decimals (a quantity also without).
  auto printed = [&](const TeiDecimal& AValue, bool AWhole) {
    auto on = [&](const std::string& AText) { return APageKey.find(EiNameKey(AText)) != std::string::npos; };
    return AValue.IsEmpty() || on(AValue.ToString(2)) || (AWhole && on(AValue.ToString()));
  };
  for (size_t i = 0; i < want.size(); ++i) {
    const TeiExtractedLine* g = i < got.size() ? got[i].get() : nullptr;
    const TeiDecimal q = g ? g->Fields[lkQuantity].Decimal() : TeiDecimal();
    const TeiDecimal p = g ? g->Fields[lkUnitPrice].Decimal() : TeiDecimal();
    const TeiDecimal a = g ? g->Fields[lkNetAmount].Decimal() : TeiDecimal();
    const auto& w = *want[i];
    std::string miss;
    auto add = [&](TItem AItem, const TeiDecimal& AGot, const TeiDecimal& AWant, const char* AName) {
      const bool right = SameAmount(AGot, AWant);
      ATally.Add(AItem, right, printed(AWant, AItem == kLineQuantity));
      if (!right) miss += std::string(" ") + AName + " " + AGot.ToString() + " statt " + AWant.ToString();
    };
    add(kLineQuantity, q, w.Quantity, "Menge");
    if (!w.NetPrice.IsEmpty()) add(kLinePrice, p, w.NetPrice, "Preis");
    add(kLineAmount, a, w.NetAmount, "Betrag");
    if (!miss.empty()) AMisses += "  Position " + std::to_string(i + 1) + ":" + miss + "\n";
  }
}

// A party's value in the other party's field: the seller's name or VAT id as the buyer's, or back,
// and the buyer's own reference as the invoice number.
inline std::string WrongParty(const TeiInvoice& ATruth, const TeiExtractedInvoice& ADraft) {
  auto text = [](const auto& AParty, bool AVat) {
    return AParty ? EiNameKey(AVat ? AParty->VatId : AParty->Name) : std::string();
  };
  const std::string sellerName = text(ATruth.Seller, false), buyerName = text(ATruth.Buyer, false);
  const std::string sellerVat = text(ATruth.Seller, true), buyerVat = text(ATruth.Buyer, true);
  const struct {
    TeiFieldKey Field;
    std::string Own, Foreign;
  } cases[] = {{fkSellerName, sellerName, buyerName}, {fkBuyerName, buyerName, sellerName},
               {fkSellerVatId, sellerVat, buyerVat},  {fkBuyerVatId, buyerVat, sellerVat},
               {fkNumber, EiNameKey(ATruth.Id), EiNameKey(ATruth.BuyerReference)}};
  std::string out;
  for (const auto& c : cases) {
    const std::string got = EiNameKey(ADraft.Get(c.Field));
    if (!got.empty() && !c.Foreign.empty() && c.Foreign != c.Own && got == c.Foreign)
      out += std::string("  ") + EiFieldNames[c.Field] + " = " + ADraft.Get(c.Field) + "\n";
  }
  return out;
}

// The per-field accuracy, against the XML and on the values the page prints.
inline void PrintTally(const TTally& ATally) {
  std::printf("  %-26s %14s %6s   %s\n", "", "gegen XML", "", "davon gedruckt");
  for (int32_t i = 0; i < kItemCount; ++i)
    std::printf("  %-26s %3d von %3d  %5.1f %%   %3d von %3d  %5.1f %%\n", kItemNames[i], ATally.Right[i],
                ATally.Cases[i], ATally.Rate(static_cast<TItem>(i)), ATally.PrintedRight[i], ATally.Printed[i],
                ATally.PrintedRate(static_cast<TItem>(i)));
}

}  // namespace zef::test::realinvoices
