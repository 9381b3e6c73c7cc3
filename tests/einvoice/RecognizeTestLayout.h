// Page layouts of invoices built in code for the recogniser's tests and benchmark.
#pragma once

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "einvoice/recognize/zefEInvoice.Layout.h"
#include "einvoice/recognize/zefEInvoice.Recognize.h"
#include "platform/rtl/zefRtl.Unicode.h"

namespace zef::test {

// Text items placed by left edge and baseline; words are half the font size wide per character.
struct TLayoutBuilder {
  std::vector<TeiTextItem> Items;
  int32_t Pages = 1;

  TLayoutBuilder& Add(const std::string& AText, double ALeft, double ABaseline, double ASize = 10, bool ABold = false,
                      int32_t APage = 0) {
    TeiTextItem it;
    it.Page = APage;
    it.Text = AText;
    it.Baseline = ABaseline;
    const double w = 0.5 * ASize * static_cast<double>(Utf8ToUtf16(AText).size());
    it.R = TeiRect::Create(ALeft, ABaseline - 0.2 * ASize, ALeft + w, ABaseline + 0.8 * ASize);
    it.FontSize = ASize;
    it.Bold = ABold;
    Items.push_back(it);
    if (APage + 1 > Pages) Pages = APage + 1;
    return *this;
  }
  std::unique_ptr<TeiDocumentLayout> Build() const {
    auto doc = std::make_unique<TeiDocumentLayout>();
    for (int32_t p = 0; p < Pages; ++p) doc->AddPage(595, 842);
    doc->Build(Items);
    return doc;
  }
};

// One recogniser on a layout built in code, with an empty draft, to run single steps.
struct TRecognizerRun {
  std::unique_ptr<TeiDocumentLayout> Layout;
  std::unique_ptr<TRecognizer> R;
  explicit TRecognizerRun(const TLayoutBuilder& B, TeiDecimalStyle AStyle = dsAuto,
                          IzlLearnerPtr AFieldLearner = nullptr)
      : Layout(B.Build()) {
    R = std::make_unique<TRecognizer>(*Layout, nullptr, nullptr, std::move(AFieldLearner));
    R->FInv = std::make_unique<TeiExtractedInvoice>();
    R->FStyle = AStyle;
  }
  TeiExtractedInvoice& Inv() const { return *R->FInv; }
  const TeiField& F(TeiFieldKey K) const { return R->FInv->Fields[K]; }
};

// A plain German invoice page: letterhead, heading, labelled header values and a totals block.
inline void AddGermanInvoicePage(TLayoutBuilder& B, int32_t APage, const std::string& ANumber) {
  B.Add("Muster GmbH · Hauptstraße 1 · 12345 Berlin", 50, 800, 8, false, APage);
  B.Add("Rechnung", 50, 700, 16, true, APage);
  B.Add("Rechnungsnummer: " + ANumber, 350, 680, 10, false, APage);
  B.Add("Rechnungsdatum: 12.03.2024", 350, 666, 10, false, APage);
  B.Add("Kundennummer: K-4711", 350, 652, 10, false, APage);
  B.Add("Leistungszeitraum: 01.03.2024 – 31.03.2024", 350, 638, 10, false, APage);
  for (int32_t i = 0; i < 20; ++i)
    B.Add("Position " + std::to_string(i + 1) + " Beratung 1,00 Std 95,00 € 95,00 €", 50, 600 - 12 * i, 10, false,
          APage);
  B.Add("Zahlbar innerhalb von 14 Tagen ohne Abzug.", 50, 300, 10, false, APage);
  B.Add("Gesamtbetrag 1.900,00 €", 350, 280, 10, true, APage);
}

// "a", "b", ..., "z", "ba", ...: a number in letters, so that no two rows share the digit
// pattern that marks running headers and footers.
inline std::string LetterNumber(int32_t AValue) {
  std::string s;
  do {
    s.insert(s.begin(), static_cast<char>('a' + AValue % 26));
    AValue /= 26;
  } while (AValue > 0);
  return s;
}

// A table invoice over APages pages: the header on every page, ARowsPerPage item rows below it
// (every fifth followed by a wrapped description line) and the totals on the last page; the
// rows' amounts add up to nothing in particular.
inline void AddTableInvoice(TLayoutBuilder& B, int32_t APages, int32_t ARowsPerPage) {
  for (int32_t p = 0; p < APages; ++p) {
    double y = 800;
    B.Add("Pos", 50, y, 10, false, p).Add("Bezeichnung", 100, y, 10, false, p).Add("Menge", 250, y, 10, false, p);
    B.Add("Einzelpreis", 320, y, 10, false, p).Add("Betrag", 450, y, 10, false, p);
    for (int32_t i = 0; i < ARowsPerPage; ++i) {
      const int32_t n = p * ARowsPerPage + i + 1;
      y -= 12;
      B.Add(std::to_string(n), 50, y, 10, false, p).Add("Beratung " + LetterNumber(n), 100, y, 10, false, p);
      B.Add("2", 250, y, 10, false, p).Add(std::to_string(10 + n % 90) + ",50", 320, y, 10, false, p);
      B.Add(std::to_string(2 * (10 + n % 90) + 1) + ",00", 450, y, 10, false, p);
      if (i % 5 == 4 && i + 1 < ARowsPerPage) {
        y -= 11;
        B.Add("vor Ort " + LetterNumber(n), 100, y, 10, false, p);
      }
    }
  }
  const int32_t last = APages - 1;
  B.Add("Nettobetrag", 300, 60, 10, false, last).Add("100,00", 480, 60, 10, false, last);
  B.Add("MwSt 19 %", 300, 46, 10, false, last).Add("19,00", 480, 46, 10, false, last);
  B.Add("Gesamtbetrag", 300, 32, 10, false, last).Add("119,00", 480, 32, 10, false, last);
}

}  // namespace zef::test
