// Supplier templates of invoice capture: how one supplier's invoices look (identifying marks,
// where each header value stood with its label, the item table's columns, document settings),
// their matching against a new layout, their JSON form "zefEInvoice-template/1", the template
// store, the template made from a confirmed capture and the pseudonymised form for sharing.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "einvoice/recognize/zefEInvoice.Extract.h"
#include "einvoice/recognize/zefEInvoice.Layout.h"
#include "platform/rtl/zefRtl.DateUtils.h"
#include "platform/rtl/zefRtl.Json.h"


namespace zef::einvoice::detail {
struct TMatchCache;
}

enum TeiMarkerKind : uint8_t { mkVatId = 0, mkIban = 1, mkText = 2 };

struct TeiTemplateMarker {
  TeiMarkerKind Kind = mkText;
  std::string Value;
  int32_t Page = 0;
  TeiRect R;  // normalised; empty when no box was recorded
};

struct TeiTemplateFieldRule {
  TeiFieldKey Key = fkDocumentType;
  bool Enabled = true;
  std::string LabelText;
  int32_t Page = 0;
  TeiRect Region;  // normalised
  // The words printed left of the value on its line (else over it on the line above), as
  // EiTemplateAnchorKey gives them, which of their occurrences in the document it was, and their
  // normalised box: the place moves with them on an invoice with other rows above.
  std::string AnchorText;
  int32_t AnchorIndex = -1;
  bool AnchorInSegment = false;  // the first words of the value's own segment
  int32_t AnchorCount = 0;        // occurrences of the anchor's key in that document
  int32_t AnchorPage = 0;
  TeiRect AnchorBox;
};

// Where a rule's value stands on a layout: its place moved with its anchor when the anchor was
// found again (Anchored), else the template's own place.
struct TeiTemplatePlace {
  int32_t Page = 0;
  TeiRect Region;  // normalised
  bool Anchored = false;
  bool AnchorMissing = false;  // the rule has an anchor that the layout does not show
  bool Repeated = false;       // the anchor stands again on a neighbouring line, or repeats per rate
};

struct TeiTemplateColumn {
  TeiLineKey Key = lkPosition;
  double XFrom = 0, XTo = 0;  // fractions of the page width
};

struct TeiTemplateMatch {
  int32_t Found = 0;
  int32_t Total = 0;
  int32_t LabelsOk = 0;
  int32_t LabelsTotal = 0;
  bool Applicable = false;
  bool LayoutChanged = false;
  // Applicable through the layout alone: another sender's invoice of the same form.
  bool LayoutOnly = false;
};

// The value a template's place B holds on a page: the words of its first line whose centres lie in
// B, carried on rightwards to the end of their segment, so that a longer value of the next invoice
// is read whole. AR gets the words' box; AWhole, when given, whether the value opens its segment
// or follows a label's colon there (nothing of it lies left of the place).
std::string EiTemplateValueText(const TeiPageLayout& APage, const TeiRect& B, TeiRect& AR, bool* AWhole = nullptr);

// The rule's label stands near its place as it stood when the template was made (the label search
// of the template's match).
bool EiTemplateLabelInPlace(const TeiDocumentLayout& ALayout, const TeiTemplateFieldRule& ARule);

// A label's text as anchors compare it: normalised, cut before its first digit ("Umsatzsteuer
// 19 %:"), without a trailing colon; empty when fewer than two letters remain.
std::string EiTemplateAnchorKey(std::string_view AText);

// The anchor of a value box on page APage (page coordinates): fills the rule's anchor fields and
// returns true when a label stands left of the value on its line or over it on the line above.
bool EiTemplateAnchorOf(const TeiDocumentLayout& ALayout, int32_t APage, const TeiRect& AValue,
                        TeiTemplateFieldRule& ARule);

inline constexpr const char* kEiTemplateSchema = "zefEInvoice-template/1";

class TeiTemplate {
 public:
  // An empty template with a new random id (lower-case GUID, 36 characters).
  TeiTemplate();
  ~TeiTemplate();
  TeiTemplate(const TeiTemplate&) = delete;
  TeiTemplate& operator=(const TeiTemplate&) = delete;

  std::vector<TeiTemplateMarker>& Markers() { return FMarkers; }
  const std::vector<TeiTemplateMarker>& Markers() const { return FMarkers; }
  std::vector<TeiTemplateFieldRule>& Rules() { return FRules; }
  const std::vector<TeiTemplateFieldRule>& Rules() const { return FRules; }
  std::vector<TeiTemplateColumn>& Columns() { return FColumns; }
  const std::vector<TeiTemplateColumn>& Columns() const { return FColumns; }

  std::string Id;
  std::string Name;
  int32_t Version = 1;
  TDateTime Created = 0;   // local time
  TDateTime Modified = 0;  // local time
  bool DecimalComma = true;
  bool UsDates = false;
  std::string Language;
  double TableTop = -1;
  int32_t TablePage = 0;
  std::string TableBottomLabel;
  double FollowPageTop = -1;
  bool HasHeaderRow = false;
  std::string DocumentType;
  std::string VatCategory;
  std::string VatExemptionReason;

  // The first rule of that key; false with ARule empty when there is none.
  bool RuleFor(TeiFieldKey AKey, TeiTemplateFieldRule& ARule) const;
  // Replaces the first rule of the same key in place, else appends.
  void SetRule(const TeiTemplateFieldRule& ARule);
  // Reads the layout only.
  TeiTemplateMatch Match(const TeiDocumentLayout& ALayout) const;
  // The same with what is derived from the layout kept across templates.
  TeiTemplateMatch Match(zef::einvoice::detail::TMatchCache& ACache) const;
  // Every place of the fields (totals aside) holds a value of its kind on the layout's pages.
  bool SameLayout(const TeiDocumentLayout& ALayout) const;
  bool SameLayout(zef::einvoice::detail::TMatchCache& ACache) const;
  // The place of every rule on the layout, in rule order.
  std::vector<TeiTemplatePlace> Places(const TeiDocumentLayout& ALayout) const;
  std::vector<TeiTemplatePlace> Places(zef::einvoice::detail::TMatchCache& ACache) const;

  TJsonValue ToJson() const;
  // Raises EConvertError / EInvalidCast for a list element that is no object or a box
  // coordinate that is no number; the lists may then be partly filled.
  void FromJson(const TJsonValue& AJson);
  std::string SaveToString() const;
  // "Keine gültige Lieferantenvorlage." for text that is no object or has another schema.
  void LoadFromString(std::string_view AText);
  // UTF-8 with a byte-order mark, replaced atomically.
  void SaveToFile(const std::string& AFileName) const;
  void LoadFromFile(const std::string& AFileName);

 private:
  std::vector<TeiTemplateMarker> FMarkers;
  std::vector<TeiTemplateFieldRule> FRules;
  std::vector<TeiTemplateColumn> FColumns;
};

TJsonValue EiRectToJson(const TeiRect& R);
// A four-element array gives the ordered rectangle, anything else (also nullptr) the empty one.
TeiRect EiRectFromJson(const TJsonValue* AValue);

// A store of text documents under string keys.
class IeiTemplateStorage {
 public:
  virtual ~IeiTemplateStorage() = default;
  virtual std::vector<std::string> Keys() = 0;
  virtual bool Read(const std::string& AKey, std::string& AText) = 0;
  virtual void Write(const std::string& AKey, const std::string& AText) = 0;
  virtual void Delete(const std::string& AKey) = 0;
};

// Templates as JSON files of a folder (no storage) or as documents of a storage.
class TeiTemplateStore {
 public:
  TeiTemplateStore(std::string ADirectory, std::shared_ptr<IeiTemplateStorage> AStorage);

  // Moves the folder's template files into the storage; the number moved.
  int32_t MigrateFiles();
  std::string FileNameOf(const std::string& AId) const;
  // Sorted by name; broken templates are left out.
  std::vector<std::unique_ptr<TeiTemplate>> List() const;
  // Raises Version when a template of that id exists; sets Modified.
  void Save(TeiTemplate& ATemplate);
  void Delete(const std::string& AId);
  std::unique_ptr<TeiTemplate> Load(const std::string& AId) const;
  // A copy of the best matching template, nullptr when none has a marker in the layout.
  std::unique_ptr<TeiTemplate> FindBest(const TeiDocumentLayout& ALayout, TeiTemplateMatch& AMatch) const;

 private:
  // Folder mode accepts only ids that stay a plain file name inside the folder.
  std::string CheckedFileNameOf(const std::string& AId) const;
  std::string FDirectory;
  std::shared_ptr<IeiTemplateStorage> FStorage;
};

// Template from a confirmed capture. Raises EArgumentOutOfRangeException when a source the
// template needs lies on a page the layout lacks.
std::unique_ptr<TeiTemplate> EiTemplateFromExtraction(const TeiExtractedInvoice& AExtracted,
                                                      const TeiDocumentLayout& ALayout, const std::string& AName);
// The label printed left of or above a value box (page coordinates), normalised; "" when none.
std::string EiLabelNear(const TeiDocumentLayout& ALayout, int32_t APage, const TeiRect& AValue);
bool EiHasNoDigits(std::string_view AText);
bool EiIsFieldOrTotalLabel(std::string_view AText);
// Appends unless a marker of the same kind and value is there.
void EiAddMarker(TeiTemplate& ATemplate, const TeiTemplateMarker& AMarker);

// Pseudonymised form for sharing: VAT ids and IBANs only as unsalted SHA-256 digests (short,
// enumerable values, so this is pseudonymisation, not anonymity), texts only when they are
// dictionary labels, positions rounded. nullptr when no identifier marker can be exported.
std::unique_ptr<TJsonValue> EiTemplateShareJson(const TeiTemplate* ATemplate);
std::string EiMarkerHash(std::string_view AValue);
std::string EiKnownLabelText(std::string_view AText);
std::string EiSnakeName(std::string_view AName);
double EiShareCoord(double X);
