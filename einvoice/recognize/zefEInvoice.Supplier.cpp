/*
 * Remembers the master data of invoice senders as JSON records and keeps them in a storage set
 * from outside. Learning turns a confirmed extraction into a record, fills its gaps from the
 * record found by VAT id or IBAN, and writes the result under a key for each id it has. One table
 * of JSON keys and member pointers drives writing, reading and merging, so the three treat the
 * text fields alike. The storage pointer is the shared state: callers copy it under the mutex and
 * work on the copy after the lock is released.
 */
#include "einvoice/recognize/zefEInvoice.Supplier.h"

#include <mutex>

#include "platform/rtl/zefRtl.DateUtils.h"
#include "platform/rtl/zefRtl.Json.h"

namespace {

std::mutex GStorageLock;
std::shared_ptr<IeiTemplateStorage> GStorage;

struct TStringMember {
  const char* Key;
  std::string TeiSupplierInfo::*Field;
};

// A text field added to TeiSupplierInfo is written, read back and merged only once it has an entry
// here. Renaming a key makes records already stored lose that field, since FromJson reads a
// missing key as empty.
constexpr TStringMember kStringMembers[] = {
    {"vatId", &TeiSupplierInfo::VatId},     {"iban", &TeiSupplierInfo::Iban},
    {"bic", &TeiSupplierInfo::Bic},         {"name", &TeiSupplierInfo::Name},
    {"street", &TeiSupplierInfo::Street},   {"postCode", &TeiSupplierInfo::PostCode},
    {"city", &TeiSupplierInfo::City},       {"country", &TeiSupplierInfo::Country},
    {"email", &TeiSupplierInfo::Email},     {"phone", &TeiSupplierInfo::Phone},
    {"taxNumber", &TeiSupplierInfo::TaxNumber}};

// The default also covers a member that is present but does not convert to a 32-bit integer.
int32_t IntMember(const TJsonValue& AObject, std::string_view AName, int32_t ADefault) {
  const TJsonValue* v = AObject.Member(AName);
  int32_t out = 0;
  return v != nullptr && v->TryGetInt32(out) ? out : ADefault;
}

// Whole days from issue to due date when both are ISO dates and 0..180 apart, else -1.
int32_t TermsDaysOf(const std::string& AIssue, const std::string& ADue) {
  TDateTime issue = 0, due = 0;
  if (!TryISO8601ToDate(AIssue, issue) || !TryISO8601ToDate(ADue, due)) return -1;
  // Integer division drops a part of a day, so 1 March to 31 March gives 30.
  const int64_t days = (DateTimeToMilliseconds(due) - DateTimeToMilliseconds(issue)) / kMSecsPerDay;
  // The order of the dates is tested apart from the day count, because a due time less than a day
  // before the issue time would be truncated to 0 days.
  return due >= issue && days <= 180 ? static_cast<int32_t>(days) : -1;
}

}  // namespace

// Empty text members are left out, which FromJson reads back as empty; termsDays is written even
// when it is -1.
std::string TeiSupplierInfo::ToJson() const {
  TJsonWriteOptions options;
  options.EscapeNonAscii = true;
  TJsonWriter w(options);
  w.BeginObject();
  w.Key("schema");
  w.String(kEiSupplierSchema);
  for (const TStringMember& m : kStringMembers)
    if (!(this->*m.Field).empty()) {
      w.Key(m.Key);
      w.String(this->*m.Field);
    }
  w.Key("termsDays");
  w.Integer(TermsDays);
  w.Key("seen");
  w.Integer(Seen);
  if (!Updated.empty()) {
    w.Key("updated");
    w.String(Updated);
  }
  w.EndObject();
  return w.TakeText();
}

bool TeiSupplierInfo::FromJson(std::string_view AText, TeiSupplierInfo& AInfo) {
  // Starting from a fresh record means that a parse or schema failure leaves nothing of the
  // caller's earlier data behind.
  AInfo = Create();
  TJsonValue json;
  if (!JsonTryParse(AText, json) || !json.IsObject()) return false;
  const TJsonValue* schema = json.Member("schema");
  if (schema == nullptr || !schema->IsString() || schema->AsString() != kEiSupplierSchema) return false;
  for (const TStringMember& m : kStringMembers) {
    const TJsonValue* v = json.Member(m.Key);
    AInfo.*m.Field = v != nullptr && v->IsString() ? v->AsString() : std::string();
  }
  AInfo.TermsDays = IntMember(json, "termsDays", -1);
  AInfo.Seen = IntMember(json, "seen", 0);
  if (const TJsonValue* v = json.Member("updated"); v != nullptr && v->IsString()) AInfo.Updated = v->AsString();
  return !AInfo.IsEmpty();
}

// "de 12-34.5" becomes "DE12345". The bytes of a multi-byte UTF-8 character lie outside both
// ranges and are dropped.
std::string EiCompactId(std::string_view AText) {
  std::string out;
  for (char c : AText) {
    const char u = (c >= 'a' && c <= 'z') ? char(c - 'a' + 'A') : c;
    if ((u >= '0' && u <= '9') || (u >= 'A' && u <= 'Z')) out += u;
  }
  return out;
}

// Compacting inside the key functions makes different spellings of one id, with spaces or in lower
// case, meet in the same record.
std::string EiSupplierKey(std::string_view AVatId) { return "vat:" + EiCompactId(AVatId); }
std::string EiSupplierIbanKey(std::string_view AIban) { return "iban:" + EiCompactId(AIban); }

// A caller that fetched the former storage before the swap keeps it alive through its own
// shared_ptr until it is done.
void EiSetSupplierStorage(std::shared_ptr<IeiTemplateStorage> AStorage) {
  std::lock_guard<std::mutex> lock(GStorageLock);
  GStorage = std::move(AStorage);
}

std::shared_ptr<IeiTemplateStorage> EiSupplierStorage() {
  std::lock_guard<std::mutex> lock(GStorageLock);
  return GStorage;
}

bool EiReadSupplier(const std::string& AKey, TeiSupplierInfo& AInfo) {
  AInfo = TeiSupplierInfo::Create();
  const auto storage = EiSupplierStorage();
  // The bare prefixes "vat:" and "iban:" have 4 and 5 characters, so an id that compacts to
  // nothing is not looked up.
  if (!storage || AKey.size() < 6) return false;
  try {
    std::string text;
    return storage->Read(AKey, text) && TeiSupplierInfo::FromJson(text, AInfo);
  } catch (const std::exception&) {
    // An exception can come after some members were filled, so the record is emptied again.
    AInfo = TeiSupplierInfo::Create();
    return false;
  }
}

bool EiFindSupplier(std::string_view AVatId, std::string_view AIban, TeiSupplierInfo& AInfo) {
  AInfo = TeiSupplierInfo::Create();
  if (!AVatId.empty() && EiReadSupplier(EiSupplierKey(AVatId), AInfo)) return true;
  if (!AIban.empty() && EiReadSupplier(EiSupplierIbanKey(AIban), AInfo)) return true;
  // FromJson may return false with some fields already read, for a record without name and ids;
  // they must not reach the caller.
  AInfo = TeiSupplierInfo::Create();
  return false;
}

// Ids are compacted because they become keys; the other texts are only trimmed. Seen stays 0 and
// Updated empty until EiLearnSupplier sets them.
TeiSupplierInfo EiSupplierFromExtraction(const TeiExtractedInvoice& AExtracted) {
  TeiSupplierInfo S = TeiSupplierInfo::Create();
  S.VatId = EiCompactId(AExtracted.Get(fkSellerVatId));
  S.Iban = EiCompactId(AExtracted.Get(fkIban));
  S.Bic = EiCompactId(AExtracted.Get(fkBic));
  S.Name = Trim(AExtracted.Get(fkSellerName));
  S.Street = Trim(AExtracted.Get(fkSellerStreet));
  S.PostCode = Trim(AExtracted.Get(fkSellerPostCode));
  S.City = Trim(AExtracted.Get(fkSellerCity));
  S.Country = Trim(AExtracted.Get(fkSellerCountry));
  S.Email = Trim(AExtracted.Get(fkSellerEmail));
  S.Phone = Trim(AExtracted.Get(fkSellerPhone));
  S.TaxNumber = Trim(AExtracted.Get(fkSellerTaxNumber));
  S.TermsDays = TermsDaysOf(AExtracted.Get(fkIssueDate), AExtracted.Get(fkDueDate));
  return S;
}

bool EiLearnSupplier(const TeiExtractedInvoice* AExtracted) {
  const auto storage = EiSupplierStorage();
  if (!storage || AExtracted == nullptr || !AExtracted->Confirmed) return false;
  TeiSupplierInfo S = EiSupplierFromExtraction(*AExtracted);
  // A record needs a name and at least one id, because the ids are what it is stored under.
  if (S.Name.empty() || (S.VatId.empty() && S.Iban.empty())) return false;
  TeiSupplierInfo O;
  if (EiFindSupplier(S.VatId, S.Iban, O)) {
    // What the new invoice prints wins, and the old record only fills gaps. A VAT id filled in
    // this way also gets its key written below, so an invoice with just an IBAN refreshes both
    // entries.
    for (const TStringMember& m : kStringMembers)
      if (m.Field != &TeiSupplierInfo::Name && (S.*m.Field).empty()) S.*m.Field = O.*m.Field;
    if (S.TermsDays < 0) S.TermsDays = O.TermsDays;
    S.Seen = O.Seen;
  }
  // Seen goes on from the stored count, so a supplier known from 4 invoices is now at 5, and a new
  // one at 1.
  ++S.Seen;
  S.Updated = FormatDateTime("yyyy-mm-dd'T'hh:nn:ss.zzz'Z'", NowUTC());
  try {
    if (!S.VatId.empty()) storage->Write(EiSupplierKey(S.VatId), S.ToJson());
    if (!S.Iban.empty()) storage->Write(EiSupplierIbanKey(S.Iban), S.ToJson());
  } catch (const std::exception&) {
    return false;
  }
  return true;
}
