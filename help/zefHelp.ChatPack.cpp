/*
 * Turns the JSON text of a language pack into a TZefHelpChatPack and keeps one pack for each
 * requested tag. Get looks in the cache first, then loads through the reader, and may borrow the
 * small talk of another language. A wrong root or format raises, while single entries that lack a
 * needed part are dropped without a message.
 */
#include "help/zefHelp.ChatPack.h"

#include "platform/rtl/zefRtl.Json.h"
#include "platform/rtl/zefRtl.Translate.h"

namespace zef::help::detail_pack {

// Text of a member, empty when missing or null.
std::string MemberText(const TJsonValue& AObject, std::string_view AName) {
  const TJsonValue* v = AObject.Find(AName);
  return v ? v->Text() : std::string();
}

// A member of another type counts as missing, so callers need just one null check.
const TJsonValue* ArrayMember(const TJsonValue& AObject, std::string_view AName) {
  const TJsonValue* v = AObject.Find(AName);
  return v && v->IsArray() ? v : nullptr;
}

std::vector<std::string> Texts(const TJsonValue* AArray) {
  std::vector<std::string> out;
  if (AArray)
    for (size_t i = 0; i < AArray->Count(); ++i) out.push_back(AArray->Item(i).Text());
  return out;
}

// The last question gets its ";" too: "a" and "b" give "a;b;". A null array gives an empty string.
std::string JoinedQuestions(const TJsonValue* AArray) {
  std::string out;
  for (const auto& q : Texts(AArray)) out += q + ";";
  return out;
}

}  // namespace zef::help::detail_pack

using namespace zef::help::detail_pack;

std::unique_ptr<TZefHelpChatPack> TZefHelpChatPack::Parse(std::string_view AJson, const std::string& ALanguage) {
  TJsonValue root;
  if (!JsonTryParse(AJson, root) || !root.IsObject())
    throw EZefHelpChatPack(RtlTrFmt("Chat-Sprachpaket %s: kein JSON-Objekt", {ALanguage}));
  // A pack that names no format is accepted; only a different name raises.
  const std::string format = MemberText(root, "format");
  if (!format.empty() && format != kFormat)
    throw EZefHelpChatPack(RtlTrFmt("Chat-Sprachpaket %s: unbekanntes Format „%s“", {ALanguage, format}));
  auto pack = std::make_unique<TZefHelpChatPack>();
  pack->Language = ALanguage;
  if (const TJsonValue* wissen = ArrayMember(root, "wissen")) {
    for (size_t i = 0; i < wissen->Count(); ++i) {
      const TJsonValue& item = wissen->Item(i);
      if (!item.IsObject()) continue;
      TZefHelpKnowledge k;
      k.Title = MemberText(item, "titel");
      k.Answer = MemberText(item, "antwort");
      k.Topic = MemberText(item, "hilfe");
      k.Source = MemberText(item, "quelle");
      k.Questions = JoinedQuestions(ArrayMember(item, "fragen"));
      // Title and answer are required; topic, source and questions may stay empty.
      if (!k.Title.empty() && !k.Answer.empty()) pack->Knowledge.push_back(std::move(k));
    }
  }
  // At the root "fragen" is an object of named arrays, unlike the plain array inside a "wissen"
  // entry. Each name is kept with its joined questions.
  if (const TJsonValue* fragen = root.Find("fragen"); fragen && fragen->IsObject())
    for (size_t i = 0; i < fragen->Count(); ++i)
      if (fragen->Item(i).IsArray()) pack->Questions.emplace_back(fragen->Name(i), JoinedQuestions(&fragen->Item(i)));
  pack->Synonyms = Texts(ArrayMember(root, "synonyme"));
  if (const TJsonValue* terms = ArrayMember(root, "fachbegriffe"))
    for (size_t i = 0; i < terms->Count(); ++i) {
      const TJsonValue& item = terms->Item(i);
      // Only exact pairs are taken, as pattern and replacement; an array of one or three items is
      // skipped.
      if (item.IsArray() && item.Count() == 2) pack->Compounds.emplace_back(item.Item(0).Text(), item.Item(1).Text());
    }
  pack->Stopwords = MemberText(root, "stoppwoerter");
  pack->DefinePattern = MemberText(root, "wissensfragen");
  pack->BasicWords = MemberText(root, "grundwortschatz");
  pack->LanguageWords = MemberText(root, "sprachwoerter");
  if (const TJsonValue* talk = root.Find("smalltalk"); talk && talk->IsObject())
    for (size_t i = 0; i < talk->Count(); ++i) pack->Smalltalk[talk->Name(i)] = talk->Item(i).Text();
  if (const TJsonValue* plaudern = ArrayMember(root, "plaudern")) {
    for (size_t i = 0; i < plaudern->Count(); ++i) {
      const TJsonValue& item = plaudern->Item(i);
      if (!item.IsObject()) continue;
      TZefHelpTalk t;
      t.Id = MemberText(item, "id");
      t.After = MemberText(item, "nach");
      t.Questions = Texts(ArrayMember(item, "fragen"));
      t.Answers = Texts(ArrayMember(item, "antworten"));
      t.Next = Texts(ArrayMember(item, "weiter"));
      // PickAnswer indexes into Answers without testing for an empty list, so entries without
      // answers must not get past this point.
      if (!t.Id.empty() && !t.Questions.empty() && !t.Answers.empty()) pack->Talk.push_back(std::move(t));
    }
  }
  return pack;
}

TZefHelpChatPacks::TZefHelpChatPacks(TZefHelpPackReader AReader) : FReader(std::move(AReader)) {}

// Null means "no pack here" and lets Get try the next language. A damaged pack raises instead,
// which ends the search.
std::unique_ptr<TZefHelpChatPack> TZefHelpChatPacks::Load(const std::string& ALanguage) {
  if (!FReader) return nullptr;
  const TBytes bytes = FReader(ALanguage);
  if (bytes.empty()) return nullptr;
  return TZefHelpChatPack::Parse(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()), ALanguage);
}

// For "fr" without a pack of its own, the English one is stored under "fr" while its Language
// stays "en". The reference stays valid until Clear, since a cached pack is not replaced.
TZefHelpChatPack& TZefHelpChatPacks::Get(const std::string& ALanguageTag) {
  if (auto it = FPacks.find(ALanguageTag); it != FPacks.end()) return *it->second;
  std::unique_ptr<TZefHelpChatPack> pack;
  for (const std::string& lang : {ALanguageTag, std::string("en"), std::string("de")}) {
    pack = Load(lang);
    if (pack) break;
  }
  if (!pack) pack = std::make_unique<TZefHelpChatPack>();
  // Only the dialogue entries are borrowed, English before German, and the pack's own language is
  // skipped. A French pack without them thus keeps its French knowledge but chats in English.
  for (const std::string lang : {"en", "de"}) {
    if (!pack->Talk.empty() || lang == pack->Language) continue;
    if (auto other = Load(lang)) pack->Talk = std::move(other->Talk);
  }
  // The slot is made only after all loading is done. Made earlier, a raise would leave a null
  // pointer in the map, which the lookup above would dereference on the next call.
  auto& slot = FPacks[ALanguageTag];
  slot = std::move(pack);
  return *slot;
}

// Ends the life of every pack handed out by Get; references to them must not be used afterwards.
void TZefHelpChatPacks::Clear() { FPacks.clear(); }
