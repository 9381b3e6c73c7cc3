// The label lists of invoice capture: header fields, table columns and totals in German,
// English, French, Spanish, Italian, Dutch and Polish.
#include <mutex>

#include "einvoice/recognize/zefEInvoice.Extract.h"
#include "einvoice/recognize/zefEInvoice.Parse.h"

namespace {

// Says which of the three lists a row of kLabelGroups feeds, and with it which enum the row's Key
// belongs to.
enum TLabelList : uint8_t { llField, llColumn, llTotal };

// One row holds the texts that share a key, a language and a weight. Key is a plain byte so that
// three different enums fit one constant table; the build casts it back according to List, so a
// row with the wrong List turns into a wrong key without a compile error.
struct TLabelGroup {
  TLabelList List;
  uint8_t Key;  // TeiFieldKey, TeiColumnRole or TeiTotalKind after List
  const char* Lang;
  int8_t Weight;      // 0 for column labels
  const char* Texts;  // separated by "|"
};

// The rows of the included table are written with these macros. C fixes the weight at 0, since
// column labels carry none.
#define F(key, lang, weight, texts) {llField, key, lang, weight, texts}
#define C(role, lang, texts) {llColumn, role, lang, 0, texts}
#define T(kind, lang, weight, texts) {llTotal, kind, lang, weight, texts}
constexpr TLabelGroup kLabelGroups[] = {
#include "einvoice/recognize/zefEInvoice.Parse.Labels.inc"
};
#undef F
#undef C
#undef T

struct TLabelStore {
  std::vector<TeiLabel> Fields;
  std::vector<TeiColumnLabel> Columns;
  std::vector<TeiTotalLabel> Totals;
};

// The lists as they are, without the build that fills them.
TLabelStore& Store() {
  // Kept apart from Built() because the build itself appends through this function. If the Add
  // functions called Built() instead, the build would enter its own once_flag again and never
  // finish.
  static TLabelStore store;
  return store;
}

// Appends the normalised text and, when folding changes it, the folded text as well.
template <typename R, typename Make>
void Add(std::vector<R>& AList, std::string_view AText, Make AMake) {
  std::string plain = EiNormalizeText(AText, false);
  std::string folded = EiNormalizeText(AText, true);
  // Compared before the moves below take the contents away. "Société" gives two entries, "société"
  // and "societe"; "Größe" gives just "groesse", because ö and ß are spelled out with and without
  // folding.
  const bool twice = folded != plain;
  AList.push_back(AMake(std::move(plain)));
  if (twice) AList.push_back(AMake(std::move(folded)));
}

// Appends without looking for duplicates and without a lock, so callers must not add labels while
// another thread reads the list.
void AddField(TeiFieldKey AKey, std::string_view AText, std::string_view ALang, int32_t AWeight) {
  Add(Store().Fields, AText, [&](std::string T) { return TeiLabel{AKey, std::move(T), std::string(ALang), AWeight}; });
}
void AddColumn(TeiColumnRole ARole, std::string_view AText, std::string_view ALang) {
  Add(Store().Columns, AText, [&](std::string T) { return TeiColumnLabel{ARole, std::move(T), std::string(ALang)}; });
}
void AddTotal(TeiTotalKind AKind, std::string_view AText, std::string_view ALang, int32_t AWeight) {
  Add(Store().Totals, AText,
      [&](std::string T) { return TeiTotalLabel{AKind, std::move(T), std::string(ALang), AWeight}; });
}

void EiBuildLabelDictionaries() {
  std::vector<std::string_view> texts;
  for (const auto& group : kLabelGroups) {
    // The views point into the constant table, so they stay valid after the group has been left.
    texts.clear();
    std::string_view rest = group.Texts;
    // "a|b" gives "a" and then "b". When no bar is left, substr takes the whole rest, and the loop
    // ends after storing it.
    while (true) {
      const size_t bar = rest.find('|');
      texts.push_back(rest.substr(0, bar));
      if (bar == std::string_view::npos) break;
      rest.remove_prefix(bar + 1);
    }
    for (std::string_view text : texts) {
      switch (group.List) {
        case llField: AddField(static_cast<TeiFieldKey>(group.Key), text, group.Lang, group.Weight); break;
        case llColumn: AddColumn(static_cast<TeiColumnRole>(group.Key), text, group.Lang); break;
        case llTotal: AddTotal(static_cast<TeiTotalKind>(group.Key), text, group.Lang, group.Weight); break;
      }
    }
  }
}

// The German texts with "de", then the English ones with "en".
template <typename F>
void GermanThenEnglish(std::span<const std::string_view> AGerman, std::span<const std::string_view> AEnglish,
                       F AAdd) {
  for (auto text : AGerman) AAdd(text, std::string_view("de"));
  for (auto text : AEnglish) AAdd(text, std::string_view("en"));
}

// Filled completely on the first use of any list, before anyone reads it.
TLabelStore& Built() {
  // Threads that arrive during the build wait for it. If the build throws, the flag stays unset
  // and the next caller runs it again.
  static std::once_flag once;
  std::call_once(once, EiBuildLabelDictionaries);
  return Store();
}

}  // namespace

// The reference itself stays valid, but a label added later may move the elements, so pointers and
// iterators into the list must not be kept across an EiAdd call.
const std::vector<TeiLabel>& EiFieldLabels() { return Built().Fields; }
const std::vector<TeiColumnLabel>& EiColumnLabels() { return Built().Columns; }
const std::vector<TeiTotalLabel>& EiTotalLabels() { return Built().Totals; }

// The build comes first so that an added label stands behind the built-in ones. Without it, a
// label added before the first read would end up in front of them.
void EiAddFieldLabel(TeiFieldKey AKey, std::string_view AText, std::string_view ALang, int32_t AWeight) {
  Built();
  AddField(AKey, AText, ALang, AWeight);
}

void EiAddColumnLabel(TeiColumnRole ARole, std::string_view AText, std::string_view ALang) {
  Built();
  AddColumn(ARole, AText, ALang);
}

void EiAddTotalLabel(TeiTotalKind AKind, std::string_view AText, std::string_view ALang, int32_t AWeight) {
  Built();
  AddTotal(AKind, AText, ALang, AWeight);
}

void EiAddFieldLabels(TeiFieldKey AKey, std::span<const std::string_view> ATexts, std::string_view ALang,
                      int32_t AWeight) {
  for (auto text : ATexts) EiAddFieldLabel(AKey, text, ALang, AWeight);
}

// Each text passes through the single-label call, so one text can yield two entries, and the
// German entries precede the English ones in the list.
void EiAddFieldLabels(TeiFieldKey AKey, std::span<const std::string_view> AGerman,
                      std::span<const std::string_view> AEnglish, int32_t AWeight) {
  GermanThenEnglish(AGerman, AEnglish, [&](auto text, auto lang) { EiAddFieldLabel(AKey, text, lang, AWeight); });
}

void EiAddColumnLabels(TeiColumnRole ARole, std::span<const std::string_view> ATexts, std::string_view ALang) {
  for (auto text : ATexts) EiAddColumnLabel(ARole, text, ALang);
}

void EiAddColumnLabels(TeiColumnRole ARole, std::span<const std::string_view> AGerman,
                       std::span<const std::string_view> AEnglish) {
  GermanThenEnglish(AGerman, AEnglish, [&](auto text, auto lang) { EiAddColumnLabel(ARole, text, lang); });
}

void EiAddTotalLabels(TeiTotalKind AKind, std::span<const std::string_view> ATexts, std::string_view ALang,
                      int32_t AWeight) {
  for (auto text : ATexts) EiAddTotalLabel(AKind, text, ALang, AWeight);
}

void EiAddTotalLabels(TeiTotalKind AKind, std::span<const std::string_view> AGerman,
                      std::span<const std::string_view> AEnglish, int32_t AWeight) {
  GermanThenEnglish(AGerman, AEnglish, [&](auto text, auto lang) { EiAddTotalLabel(AKind, text, lang, AWeight); });
}
