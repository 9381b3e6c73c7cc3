// The invoice recogniser: the page layout of an ordinary PDF invoice becomes an invoice draft.
// A fixed sequence of rule steps fills the draft; every field keeps where it was found, the
// rule that found it and a confidence. A supplier template's fields are locked against the
// rules, and three optional learners are asked where the rules are weak.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "einvoice/recognize/zefEInvoice.Extract.h"
#include "einvoice/recognize/zefEInvoice.Layout.h"
#include "einvoice/recognize/zefEInvoice.Learn.h"
#include "einvoice/recognize/zefEInvoice.Parse.h"
#include "einvoice/recognize/zefEInvoice.Template.h"
#include "learn/zefLearn.Types.h"

// The layout is required and stays the caller's, as do template and learners (all may be null).
// The caller owns the new draft. A step that raises frees the draft and the error propagates.
std::unique_ptr<TeiExtractedInvoice> EiRecognize(const TeiDocumentLayout& ALayout, const TeiTemplate* ATemplate,
                                                 IzlLearnerPtr ALearner, IzlLearnerPtr AFieldLearner,
                                                 IzlLearnerPtr AColumnLearner);

// The user's own company names, normalised, each longer than 2 characters. Process-wide; a
// recogniser works on the copy it took when it was created.
void EiSetOwnCompanyNames(const std::vector<std::string>& ANames);
std::vector<std::string> EiOwnCompanyNames();
bool EiMatchesOwnCompany(std::string_view AText);

// The text speaks of the reader's own account, a direct debit, a mandate or a creditor id.
bool EiIsOwnAccountText(std::string_view AText);
// Upper case, only A-Z and 0-9 kept.
std::string EiKeyChars(std::string_view AText);
// A one-line address as printed above an envelope window ("Muster GmbH · Hauptstr. 1 · 12345 Berlin").
bool EiLooksLikeSenderLine(std::string_view AText);
// "Today" of the plausibility checks: the local date, or what an installed clock gives (tests).
using TeiTodayClock = TDate (*)();
void EiSetRecognizeClock(TeiTodayClock AClock);
TDate EiRecognizeToday();

// Diagnostic lines of the recogniser, collected only while switched on. A recogniser writes to
// the trace that was on when it was created.
class TeiRecognizeTrace {
 public:
  void Add(std::string ALine);
  std::vector<std::string> Lines() const;

 private:
  mutable std::mutex FLock;
  std::vector<std::string> FLines;
};
// Switching on starts an empty trace; switching off drops it.
void EiSetRecognizeTraceOn(bool AOn);
std::shared_ptr<TeiRecognizeTrace> EiRecognizeTrace();

// Gives set fields and line amounts without source a source found in the layout; the number of
// sources assigned. Values, rules and confidences stay.
int32_t EiLocateFieldSources(const TeiDocumentLayout* ALayout, TeiExtractedInvoice* AInvoice);
// The union of the sources of the listed fields on the page of the first located one.
void EiFieldsRect(const TeiExtractedInvoice& AInvoice, std::span<const TeiFieldKey> AKeys, TeiRect& ARect,
                  int32_t& APage);
// B has a positive size and at least half of it lies inside A.
bool EiCoversHalf(const TeiRect& A, const TeiRect& B);

class TeiPattern;
// The pieces between the pattern's non-empty matches.
std::vector<std::string> EiSplitBy(const TeiPattern& APattern, std::string_view AText);
// Split at spaces and tabs, empty parts dropped.
std::vector<std::string> EiSplitWords(std::string_view AText);
std::string EiFirstWord(std::string_view AText);
bool EiHasDigit(std::string_view AText);
// A token that can be a document number ("RE-2024/0815", "4711A"; not dates, amounts, IBANs).
bool EiLooksLikeDocumentNumber(std::string_view AText);
// The text without a number word glued before it: "n°562044387" gives "562044387".
std::string EiWithoutNumberWord(std::string_view AText);
// "Rechnungsnummer / Invoice number" gives "Rechnungsnummer"; other texts stay.
std::string EiBilingualLabel(std::string_view AText);
// The best-weighted header field label equal to the text (a trailing colon dropped), -1 when none.
int32_t EiFieldLabelIndex(std::string_view AText);
// The text is itself a field or totals label.
bool EiIsLabelText(std::string_view AText);
// The best-weighted totals label equal to the text (currency words dropped), -1 when none.
int32_t EiTotalLabelIndex(std::string_view AText);
// The text, spaced letters joined, is a totals label or begins with one followed by a space.
bool EiStartsWithTotalLabel(std::string_view AText);

// Line-item table header. A role set has bit r for the role r.
using TeiColumnRoleSet = uint32_t;
struct THeaderCell {
  std::string Text;
  TeiRect R;
  TeiColumnRole Role = crNone;
};
// One column of the line-item table: [XFrom, XTo).
struct TColumn {
  TeiColumnRole Role = crNone;
  double XFrom = 0;
  double XTo = 0;
  std::string HeaderText;
};
// "PositionBezeichnungMenge" gives its three words; words of up to 7 characters stay whole.
std::vector<TeiTextWord> EiSplitGluedWord(const TeiTextWord& AWord);
// The dictionary roles of a header text, a trailing currency or percent sign ignored.
TeiColumnRoleSet EiColumnLabelRoles(std::string_view AText);
TeiColumnRole EiColumnLabelRole(std::string_view AText);
// Each role used once; true when the cells form a table header.
bool EiAssignColumnRoles(std::vector<THeaderCell>& ACells);
// 0 other, 1 percentage, 2 money, 3 small integer, 4 number with unit, 5 date, 6 text.
int32_t EiCellShape(std::string_view AText);
bool EiColumnRoleByName(std::string_view AName, TeiColumnRole& ARole);

// One line-item row being collected: its lines and, per column role, the text and its rectangle.
struct TRow {
  std::vector<const TeiTextLine*> Lines;
  std::array<std::string, crIgnore + 1> Cells;
  std::array<TeiRect, crIgnore + 1> CellRects;
  // A discount printed on a line of its own below the row (a positive value), empty when none.
  TeiDecimal SubDiscount = TeiDecimal::Empty();
  TeiRect SubDiscountRect;
};
// Joins the text to the role's cell with a space and widens the cell's rectangle.
void EiAppendCell(TRow& ARow, TeiColumnRole ARole, const std::string& AText, const TeiRect& ARect);
// The leading amount of a cell ("12,50 EUR/Std" gives "12,50"); other texts come back unchanged.
std::string EiLeadingAmountText(std::string_view AText);

// Lines in the order they were added, with a constant-time membership test.
class TeiLineList {
 public:
  void Add(const TeiTextLine* ALine) {
    if (FSet.insert(ALine).second) FItems.push_back(ALine);
  }
  bool Contains(const TeiTextLine* ALine) const { return FSet.count(ALine) > 0; }
  const std::vector<const TeiTextLine*>& Items() const { return FItems; }
  void Clear() {
    FItems.clear();
    FSet.clear();
  }

 private:
  std::vector<const TeiTextLine*> FItems;
  std::unordered_set<const TeiTextLine*> FSet;
};

// One recognition. Steps are public so that each can be exercised on a layout of its own.
class TRecognizer {
 public:
  // One candidate value of one field key.
  struct TCandidate {
    std::string Value;
    int32_t Score = 0;
    TeiFieldSource Source;
    std::string SourceText;
    std::string Rule;
  };
  using TCandidates = std::vector<TCandidate>;
  // A group of vertically adjacent, aligned segments: an address or a letterhead.
  struct TBlock {
    int32_t Page = 0;
    std::vector<const TeiTextLine*> Lines;  // for each text the line it came from
    std::vector<std::string> Texts;
    std::vector<TeiRect> Rects;
    TeiRect R;
    int32_t Score = 0;
    bool HasPostCode = false;
    bool HasStreet = false;
  };

  TRecognizer(const TeiDocumentLayout& ALayout, const TeiTemplate* ATemplate, IzlLearnerPtr ALearner,
              IzlLearnerPtr AFieldLearner);
  ~TRecognizer();
  TRecognizer(const TRecognizer&) = delete;
  TRecognizer& operator=(const TRecognizer&) = delete;

  // Once per recogniser; the caller owns the draft.
  std::unique_ptr<TeiExtractedInvoice> Run();

  // The steps in the order Run calls them.
  void DetectLanguage();
  void ApplyTemplate();
  void ApplyTemplateColumns();
  void FindTable();
  // The cells of a line with their dictionary roles; glued words split, currency cells folded in.
  static std::vector<THeaderCell> HeaderCells(const TeiTextLine& ALine);
  // The table header printed again at the top of a later page.
  static bool IsRepeatedHeader(const TeiTextLine& ALine);
  // ACells receives the line's cells with roles also when the line is no header.
  bool IsTableHeader(const TeiTextLine& ALine, std::vector<THeaderCell>& ACells);
  // Joins a header line written above the header; true when the joined cells replace ACells.
  bool MergeHeaderAbove(const TeiTextLine& AHeader, std::vector<THeaderCell>& ACells);
  // Joins the second line of a header printed on two lines ("Preis/" over "Einheit"); true when the
  // joined cells replace ACells.
  bool MergeHeaderBelow(const TeiTextLine& AHeader, std::vector<THeaderCell>& ACells);
  // A column left without role whose values times the unit price give the amount is the quantity
  // (or, times the quantity, the unit price).
  void ProductColumns(const TeiTextLine& AHeader, std::vector<THeaderCell>& ACells) const;
  // Line totals cross-checked against quantity × price: a column headed like the line totals whose
  // values times the prices give another column's is the quantity.
  bool QuantityUnderAmountHeading(const TeiTextLine& AHeader, std::vector<THeaderCell>& ACells, int32_t AAmount,
                                  int32_t APrice) const;
  // Roles for the cells the labels left open: the column learner, then the values below.
  void ApplyColumnModel(const TeiTextLine& AHeader, std::vector<THeaderCell>& ACells);
  // Per cell, the texts of up to six digit-bearing lines below the header.
  std::vector<std::vector<std::string>> ColumnSamples(const TeiTextLine& AHeader,
                                                      const std::vector<THeaderCell>& ACells) const;
  // The header phase of FindTable: finds the header and sets the columns; false when none.
  bool FindTableHeader();
  // Rows below the header: the index of the column holding X, -1 when none.
  int32_t ColumnAt(double AX) const;
  TeiColumnRole HeaderRoleAt(double AX) const;
  void AddLineToRow(const TeiTextLine& ALine, TRow& ARow) const;
  // A totals line that ends the table.
  static bool IsSumLine(const TeiTextLine& ALine);
  // A text line after a wide gap stands right over an item's row with quantity, price and amount
  // but no text of its own.
  bool QuantityOfNextRow(const TeiTextLine& AQty, const TeiTextLine& ANext) const;
  bool LeadsItemRow(const TeiTextLine& AText, const TeiTextLine& ANext) const;
  bool IsGroupHeaderRow(const TRow& ARow, TeiDecimal& AAmount) const;
  TeiDecimal RowsAmountSum(const std::vector<TRow>& ARows) const;
  // The rows of the table below the header, page after page, until a sum line or a wide gap.
  std::vector<TRow> ReadRows();
  void RemoveGroupHeadings(std::vector<TRow>& ARows) const;
  void AddLineItem(const TRow& ARow);
  void FindLabelledValues();
  void FindHeadPage();
  void FindDocumentType();
  bool FindTypeCode();
  void FindParties();
  // Parties written as labels in one column and values in the next, under a party heading:
  // "Verkäufer" / "Name: Lieferant GmbH" / "Anschrift: Lieferantenstraße 20" / "DE 80333 München".
  void FindLabelledParties();
  void FindGreetingBuyer();
  void FindIdentifiers();
  void FindExemption();
  void FindTotals();
  static TeiColumnRole ItemLabelRole(std::string_view AText);
  bool FindLabelledItems();
  void FindFreeLines();
  void ConvertGrossLines();
  // Amounts held against the identities the invoice promises (quantity × price = line amount,
  // net + VAT = gross): a reading that breaks one the other values keep is replaced.
  void CrossCheckAmounts();
  // A credit note printed with negative amounts carries them positive, as its type says.
  void CreditNoteSigns();
  void FindCurrencySymbol();
  bool DateBesideNumber();
  void FindIssueDate();
  void FindPaymentTerms();
  void FindLearnedFields();
  void ApplySupplierData();
  void CheckPlausibility();
  void ConfirmNumber();
  void ScaleForOcr();
  void Finish();

  // Shared by the steps.
  const TeiPageLayout* PageOf(const TeiTextLine& ALine) const;
  static double FontUnit(const TeiTextLine& ALine);
  bool IsTableLine(const TeiTextLine* ALine) const;
  // The line belongs to an address block with a postcode or a street.
  bool IsAddressBlockLine(const TeiTextLine* ALine) const;
  // Does nothing for a locked key; ALine null gives a value without source.
  void SetField(TeiFieldKey AKey, const std::string& AValue, const TeiTextLine* ALine, const TeiRect& ARect,
                const std::string& ARule, int32_t AConfidence);
  bool MatchesOwnCompany(std::string_view AText) const;
  bool Tracing() const { return FTrace != nullptr; }
  void Trace(std::string ALine) const;

  // Header values.
  bool NormalizeValue(TeiFieldKey AKey, std::string& AValue) const;
  void AddCandidate(TeiFieldKey AKey, TCandidates& AList, const std::string& AValue, int32_t AScore,
                    const TeiTextLine& ALine, const TeiRect& ARect, const std::string& ARule) const;
  static int32_t BestCandidate(const TCandidates& AList, int32_t& AConfidence);
  static bool MatchLabelWords(const std::vector<std::string>& AWords, std::string_view ALabelText, int32_t& ACount);
  static std::string ValueAfterLabel(std::string_view AText);
  bool ValueBelow(const TeiTextLine& ALine, int32_t ASegment, std::string& AText, TeiRect& ARect) const;
  TeiLearnSegment LearnSegment(const TeiTextLine& ALine, int32_t ASegment) const;
  void NumberNearHeading(const TeiTextLine& AHeading);
  // The lines of one segment each right below a heading and aligned with it, each close below the
  // one before ("FACTURE" over "20/09/2023" over "nº 2023-6013"); at most three.
  std::vector<const TeiTextLine*> HeadingBlock(const TeiTextLine& AHeading) const;
  // The number in the heading line itself: "Rechnung Nr. 4711 vom 05.03.2018".
  static bool NumberInHeading(const TeiTextLine& AHeading, std::string& ANumber);
  static bool NumberInHeadingText(const std::string& AText, std::string& ANumber);
  // A number found by a label that names some number, not surely the invoice's: "Nummer", "Nr",
  // "No", "Rechnung" alone. A customer's or supplier's number in an address block reads alike.
  static bool WeakNumberRule(const std::string& ARule);
  // The first one or two words as a number label of a kind of invoice ("Rechnungskorrektur-Nr.").
  static bool TypedNumberLabel(const std::vector<std::string>& AWords, TeiLabel& ALabel, int32_t& ACount);
  // A bare number label is another number's: the part or segment before it, or a short line
  // right above it, names its owner ("Kunde", "Bestellung", "Steuer").
  bool OtherNumberContext(const TeiTextLine& ALine, size_t ASegment, const std::string& APartBefore) const;
  // A "place, date" line ("München, den 01.11.2024") as a candidate for the issue date.
  void PlaceDateCandidate(const TeiTextLine& ALine, TCandidates& AList) const;
  bool InBuyerBlock(const TeiTextLine* ALine) const;
  void BuildBlocks();
  std::string BlockHeading(const TBlock& ABlock) const;
  bool BlockHasOwnCompany(const TBlock& ABlock) const;
  // The block is a delivery address: its first line or the line above it is a delivery heading.
  bool IsDeliveryBlock(const TBlock& ABlock) const;
  TeiLearnBlock LearnBlock(const TBlock& ABlock) const;
  void ClassifyBlocks(bool ABuyerFirm, bool ASellerFirm);
  void ApplyBlock(const TBlock& ABlock, bool AIsSeller, int32_t AConfidence, const std::string& ARule);

  // Totals. Kind is a TeiTotalKind or a tag: -1 unlabelled, -2 line-item sum, -3 VAT-line sum,
  // -4 tax-free zero.
  struct TTotalCand {
    int32_t Kind = 0;
    TeiDecimal Value;
    int32_t Weight = 0;
    const TeiTextLine* Line = nullptr;
    TeiRect R;
    std::string Text;
  };
  struct TTotalsState {
    std::vector<TTotalCand> Cands;
    std::array<TTotalCand, 9> Best;
    std::vector<std::string> Rates;
    int32_t TaxLineCount = 0;
    const TeiTextLine* TaxBaseLine = nullptr;
    TeiRect TaxBaseRect;
    TeiDecimal TaxBaseAmount;
  };
  void AddTotalCand(int32_t AKind, int32_t AWeight, const TeiTextLine* ALine, const TeiRect& ARect,
                    const TeiDecimal& AValue, const std::string& AText);
  void OfferTotal(int32_t AKind, int32_t AWeight, const TeiTextLine* ALine, const TeiRect& ARect,
                  const TeiDecimal& AValue, const std::string& AText);
  // A label and its amount in one text: "Total: $39,646.99", "TVA 20 % : 17 391,36 €".
  bool InlineLabelAmount(const std::string& AText, std::string& ALabel, TeiDecimal& AAmount) const;
  bool TryWrappedTotal(const TeiTextLine& ALine, const TeiTextLine& ANext, bool ABelowTable);
  bool CentredAmountCell(const TeiTextLine& APrev, const TeiTextLine& ALine, const TeiTextLine& ANext);
  bool TryCentredTotal(const TeiTextLine& APrev, const TeiTextLine& ALine, const TeiTextLine& ANext, bool ABelowTable);
  bool TryTaxOrTotalLine(const TeiTextLine& ALine, int32_t AAmountSeg, const std::string& ALabel,
                         TeiDecimal& AAmount, bool ABelowTable);
  // An amount of the totals in the document's notation; with thousands grouped by spaces, three
  // digits after a lone decimal comma are decimals ("130,272").
  bool TotalAmount(std::string_view AText, TeiDecimal& AValue) const;
  void CheckTotalsConsistency();
  static bool SameTotalCand(const TTotalCand& A, const TTotalCand& B);
  void ApplyConsistentTotal(TeiFieldKey AKey, const TTotalCand& ACand);

  // State, read and written by the steps and by tests.
  const TeiDocumentLayout& FLayout;
  std::unique_ptr<TeiExtractedInvoice> FInv;
  TeiDecimalStyle FStyle = dsAuto;
  // Thousands grouped by spaces before a decimal comma somewhere in the document ("1 326,00").
  bool FSpaceThousands = false;
  bool FUsDates = false;
  int32_t FDe = 0;
  int32_t FEn = 0;
  TeiLineList FHeaderLines;
  TeiLineList FRowLines;
  bool FTableFound = false;
  TeiDecimal FSingleRate;
  int32_t FSellerBlock = -1;
  int32_t FBuyerBlock = -1;
  std::vector<TBlock> FBlocks;
  TeiLineList FBuyerLines;  // the buyer block's lines and rectangle
  TeiRect FBuyerRect;
  const TeiTemplate* FTemplate = nullptr;
  TeiTemplateMatch FTemplateMatch;
  TeiFieldKeys FLocked;
  IzlLearnerPtr FLearner;
  IzlLearnerPtr FFieldLearner;
  IzlLearnerPtr FColumnLearner;
  const TeiTextLine* FTableHeader = nullptr;
  std::vector<THeaderCell> FTableCells;
  std::vector<TColumn> FHeaderColumns;  // from this document's header
  std::vector<TColumn> FColumns;        // in force
  double FLearnedSeller = 0;
  double FLearnedBuyer = 0;
  bool FOwnIsBuyer = false;
  bool FColumnsPreset = false;
  // The page the document's head stands on: the first, unless the printer broke the page after
  // the sender's logo line and the first page holds nothing else.
  size_t FHeadPage = 0;
  TTotalsState FTotals;  // the working state of one FindTotals

 private:
  using TFieldVisit = std::function<void(const TeiTextLine&, const TeiSegment&, double, TeiFieldKey)>;
  // The field learner's predictions of the digit-bearing segments of the first two pages
  // outside the table, those of a learnable key with at least AMinConfidence.
  void PredictFields(double AMinConfidence, const TFieldVisit& AVisit) const;

  std::vector<std::string> FOwnNames;
  std::shared_ptr<TeiRecognizeTrace> FTrace;
  bool FRan = false;
};
