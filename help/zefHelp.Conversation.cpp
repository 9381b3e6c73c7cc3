/*
 * Turns a user's text into HTML chat turns and reacts to the links inside them. Submit decides
 * what kind of turn a text is; a plain question goes through Ask, which picks a language, fetches
 * that language's answer engine and maps the engine's hits by position onto the section vector
 * built with it. Submit remembers the shown hits and their question by section key, so that
 * HandleLink can later teach the learner which section helped. Indexes, word weights and
 * expressions are built on first use, and EnsureIndex has to run before FEngine or FSections is
 * read. Reset ends a dialogue, InvalidateIndex drops what came from product and packs.
 */
#include "help/zefHelp.Conversation.h"

#include <algorithm>
#include <random>

#include "help/zefHelp.Renderer.h"
#include "platform/rtl/zefRtl.DateUtils.h"
#include "platform/rtl/zefRtl.RegularExpressions.h"
#include "platform/rtl/zefRtl.SysUtils.h"
#include "platform/rtl/zefRtl.Unicode.h"

namespace zef::help::detail_conversation {

// This pattern and the next three are matched against text from Padded, which has exactly one
// blank at each end. The blanks in the patterns therefore act as word boundaries: "mit" matches "
// mit rand " but not " mittel ".
constexpr std::string_view kFollowStart =
    "^ (und|aber|auch|oder|sowie|was ist mit|wie ist es mit|und wenn|und bei|und unter|und mit|und fuer|und wie|"
    "und wo|und was|geht das|kann man das|klappt das|funktioniert das|gilt das|unter|bei|mit|fuer|in|auf|ohne|and|"
    "what about|how about) ";
// Has no anchor, so the word may stand anywhere. FollowUp accepts it just for questions of at most
// two terms; a longer one containing "das" is taken as complete.
constexpr std::string_view kFollowRef = " (das|dies|diese|dieser|dieses|es|dafuer|dazu|damit|davon|dort|da|this|that|it) ";
// Anchored at both ends: "mehr" alone asks for more, while "mehr speicher" goes on to be treated
// as a question.
constexpr std::string_view kMore =
    "^ (mehr dazu|mehr|genauer|ausfuehrlicher|erklaer (das|es) (genauer|ausfuehrlicher|naeher)|details|weiter|"
    "und weiter|more|tell me more) $";
// The optional tail admits "nein das meine ich nicht"; "nein" followed by other words does not
// match and is handled like new input.
constexpr std::string_view kOther =
    "^ (nein|passt nicht|das passt nicht|falsch|das meine ich nicht|meinte ich nicht|was anderes|etwas anderes|"
    "andere antwort|naechste|noch was|wrong|not that|something else)( das meine ich nicht| nicht das)? $";
// Accepts letters of any script, digits and a few signs. A slash, colon or space fails it, so link
// text resembling a path or an address is turned down before any topic lookup.
constexpr std::string_view kKnownTopic = "^[\\p{L}\\p{N}_.#\\-]+$";
// Compared for equality with the normalized, trimmed section title, so "see also printing" is not
// affected.
constexpr std::string_view kNoSectionTitles[] = {"siehe auch", "see also", "voir aussi", "vedi anche", "ver tambien", "zie ook"};
// Counted in code points after the markup is stripped, so neither tags nor multi-byte letters make
// a piece look longer.
constexpr size_t kMinSectionChars = 20;

// ARange must be at least 1, since the distribution needs an upper bound not below 0. RandomIndex
// keeps to this by returning early for counts up to 1.
int32_t PlatformRandom(int32_t ARange) {
  static std::mt19937 generator{std::random_device{}()};
  return std::uniform_int_distribution<int32_t>(0, ARange - 1)(generator);
}

// The first match's text of group 1, or empty.
std::string FirstGroup(const TRegEx8& ARx, std::string_view AText) {
  // Offsets come in pairs: g[0] and g[1] bound the whole match, g[2] and g[3] group 1. A heading
  // of 11 tag characters followed by "Print" gives g[2] = 11 and g[3] = 16, hence substr(11, 5). A
  // negative g[2] means the group took no part in the match.
  std::vector<int64_t> g;
  if (!ARx.Match(AText, 0, g) || g.size() < 4 || g[2] < 0) return {};
  return std::string(AText.substr(static_cast<size_t>(g[2]), static_cast<size_t>(g[3] - g[2])));
}

// AText without the first match of ARx.
std::string WithoutFirst(const TRegEx8& ARx, const std::string& AText) {
  std::vector<int64_t> g;
  // Returning the text unchanged lets SplitPage nest these calls on pieces that lack the element
  // to remove.
  if (!ARx.Match(AText, 0, g)) return AText;
  return AText.substr(0, static_cast<size_t>(g[0])) + AText.substr(static_cast<size_t>(g[1]));
}

// The blank-separated words of a text, empty parts dropped.
std::vector<std::string> Words(std::string_view AText) {
  std::vector<std::string> r;
  size_t start = 0;
  // For "a  b" the parts are 0 to 1, the empty 2 to 2, which is dropped, and 3 to 4. The last step
  // sets start to size + 1, which ends the loop.
  while (start < AText.size()) {
    size_t end = AText.find(' ', start);
    if (end == std::string_view::npos) end = AText.size();
    if (end > start) r.emplace_back(AText.substr(start, end - start));
    start = end + 1;
  }
  return r;
}

}  // namespace zef::help::detail_conversation

using namespace zef::help::detail_conversation;

TZefHelpConversation::TZefHelpConversation(IZefHelpProductPtr AProduct)
    : FProduct(std::move(AProduct)), FRandom(PlatformRandom), FClock(NowLocal) {
  // The loader runs later and reads FProduct through this, so the object must stay at its address;
  // the deleted copy operations ensure that. Without a product a pack is loaded from empty bytes.
  FPacks = std::make_unique<TZefHelpChatPacks>([this](const std::string& ALanguage) {
    return FProduct ? FProduct->ChatPackBytes(ALanguage) : TBytes();
  });
}

TZefHelpConversation::~TZefHelpConversation() = default;

// Asked afresh each time instead of being stored, which is how EnsureIndex notices that the
// product has switched language.
std::string TZefHelpConversation::LanguageTagNow() { return FProduct ? FProduct->LanguageTag() : std::string(); }

TZefHelpChatPack& TZefHelpConversation::Pack() { return FPacks->Get(LanguageTagNow()); }

// \p classes are Unicode in UTF mode; \d, \w and \s of the built-in expressions stay ASCII.
const TRegEx8& TZefHelpConversation::Rx(std::string_view APattern) {
  // Keyed by the pattern text, which does not depend on a language. EnsureIndex and
  // InvalidateIndex therefore leave this cache alone, unlike FNamedRx.
  auto it = FRx.find(std::string(APattern));
  if (it == FRx.end()) it = FRx.emplace(std::string(APattern), std::make_unique<TRegEx8>(APattern, roWellFormed)).first;
  return *it->second;
}

// The cache key is the bare name without a language, so it must be emptied when the language
// changes. Callers such as FollowUp get their text from Padded, which runs EnsureIndex and thereby
// clears old entries before this lookup.
bool TZefHelpConversation::NamedMatches(std::string_view ANamed, const std::string& AText) {
  const std::string name(ANamed);
  auto it = FNamedRx.find(name);
  if (it == FNamedRx.end()) {
    const auto& patterns = Pack().Smalltalk;
    auto p = patterns.find(name);
    std::unique_ptr<TRegEx8> rx;
    if (p != patterns.end() && !p->second.empty()) rx = std::make_unique<TRegEx8>(p->second, roWellFormed);
    // A pattern the pack lacks or leaves empty is stored as null, so the name is not looked up
    // again and simply fails to match.
    it = FNamedRx.emplace(name, std::move(rx)).first;
  }
  return it->second && it->second->IsMatch(AText);
}

// The two sources add up: a pack's pattern can widen a built-in one but not switch it off. An
// empty argument skips its half.
bool TZefHelpConversation::Matches(std::string_view ABuiltIn, std::string_view ANamed, const std::string& AText) {
  return (!ABuiltIn.empty() && Rx(ABuiltIn).IsMatch(AText)) || (!ANamed.empty() && NamedMatches(ANamed, AText));
}

// Costs little when the language tag is unchanged. Otherwise the old index is dropped before the
// new one is built, so if the build throws, the pointers stay null and the next call tries again.
void TZefHelpConversation::EnsureIndex() {
  const std::string tag = LanguageTagNow();
  if (FSections && FEngine && FEngine->Built() && FLang == tag) return;
  FEngine.reset();
  FSections.reset();
  FNamedRx.clear();
  FLang = tag;
  BuildIndex(tag, true, FEngine, FSections);
}

// Keeps one rule that Ask depends on: a document added to the engine is matched by a section
// pushed at the same position, in the same order. AInterface selects the product's current
// sections instead of those requested for ALang. With no product, the index holds just the pack's
// knowledge entries.
void TZefHelpConversation::BuildIndex(const std::string& ALang, bool AInterface,
                                      std::unique_ptr<TzlAnswerEngine>& AEngine,
                                      std::unique_ptr<std::vector<TZefHelpSection>>& ASections) {
  TZefHelpChatPack& pack = FPacks->Get(ALang);
  auto engine = std::make_unique<TzlAnswerEngine>();
  auto sections = std::make_unique<std::vector<TZefHelpSection>>();
  for (const auto& [pattern, replacement] : pack.Compounds) engine->AddCompound(pattern, replacement);
  for (const auto& group : pack.Synonyms) engine->AddSynonyms(group);
  engine->AddStopwords(pack.Stopwords);
  engine->AddKnownWords(pack.BasicWords);
  if (!pack.DefinePattern.empty()) engine->SetDefinePattern(pack.DefinePattern);
  if (FProduct)
    for (auto& s : AInterface ? FProduct->Sections() : FProduct->SectionsFor(ALang)) {
      // For a repeated key the first section wins. Skipping before both additions keeps engine and
      // vector aligned.
      if (engine->IndexOfKey(s.Key) >= 0) continue;
      engine->AddDocument(s.Key, s.TopicTitle, s.SectionTitle, ZlStripHtml(s.BodyHtml), s.Kind);
      // Comes after AddDocument because the move empties s.
      sections->push_back(std::move(s));
    }
  for (const auto& s : *sections)
    if (!s.Require.empty()) engine->SetRequire(s.Key, s.Require);
  for (const auto& [name, questions] : pack.Questions) {
    // A name that is a section key, such as "print#2", gives its whole question list to that
    // section. Otherwise the part before "#" is taken as a chapter and its questions are shared
    // out below.
    if (engine->IndexOfKey(name) >= 0) {
      engine->AddQuestions(name, questions);
      continue;
    }
    // A chapter's questions ask for different tasks of it: each goes to the section whose own title
    // shares most of its words (to the first section when none does), so that "remove the
    // password" does not teach the section that sets one.
    const std::string topic = name.substr(0, name.find('#'));
    // Holds pointers into *sections, so the vector must not grow while they are in use; the
    // knowledge entries are appended after this loop for that reason too.
    std::vector<std::pair<const TZefHelpSection*, std::vector<std::string>>> of;
    for (const auto& s : *sections)
      if (s.TopicId == topic) of.emplace_back(&s, engine->Terms(s.SectionTitle));
    if (of.empty()) continue;
    // With "a;b" the parts start at 0 and 2, then start becomes 4 and the loop ends. The <= also
    // lets an empty list or a trailing ";" through once; the Trim test below discards such blank
    // parts.
    for (size_t start = 0; start <= questions.size();) {
      size_t end = questions.find(';', start);
      if (end == std::string::npos) end = questions.size();
      const std::string q = questions.substr(start, end - start);
      start = end + 1;
      std::vector<std::string> terms = engine->Terms(q);
      // Sorted so that unique removes repeats: a word used twice in a question must count once
      // towards a title.
      std::sort(terms.begin(), terms.end());
      terms.erase(std::unique(terms.begin(), terms.end()), terms.end());
      const TZefHelpSection* best = of.front().first;
      size_t bestShared = 0;
      for (const auto& [section, titleTerms] : of) {
        // An init-capture: clang before 16 cannot capture a structured binding.
        const size_t shared = static_cast<size_t>(std::count_if(terms.begin(), terms.end(), [&title = titleTerms](const std::string& t) {
          return std::find(title.begin(), title.end(), t) != title.end();
        }));
        // For the terms "remove" and "password", a title with "set" and "password" shares 1 and
        // one with "remove" and "password" shares 2, so the second wins. On a tie the earlier
        // section stays.
        if (shared > bestShared) {
          bestShared = shared;
          best = section;
        }
      }
      if (!Trim(q).empty()) engine->AddQuestions(best->Key, q);
    }
  }
  for (const auto& s : *sections)
    if (!s.Questions.empty()) engine->AddQuestions(s.Key, s.Questions);
  for (size_t n = 0; n < pack.Knowledge.size(); ++n) {
    const TZefHelpKnowledge& k = pack.Knowledge[n];
    TZefHelpSection s;
    // The position in the pack makes the key, so reordering the pack's knowledge changes which
    // entry a learned key refers to.
    s.Key = "wissen#" + std::to_string(n);
    s.TopicId = "wissen";
    // Link leads to the related chapter, while TopicId stays "wissen", which AnswerTurn uses to
    // choose the link's label. An empty Topic means no chapter link.
    s.Link = k.Topic;
    s.TopicTitle = Text(ztKnowledgeTitle);
    s.SectionTitle = k.Title;
    s.Kind = akKnowledge;
    s.BodyHtml = "<h2>" + k.Title + "</h2>" + k.Answer;
    if (!k.Source.empty()) s.BodyHtml += "<p class=\"chat-source\">" + Text(ztSource) + " " + k.Source + "</p>";
    s.Questions = k.Questions;
    // The engine gets the bare answer, without the heading and source line added to BodyHtml for
    // display, so the source's words do not enter the document text.
    engine->AddDocument(s.Key, s.TopicTitle, k.Title, ZlStripHtml(k.Answer), akKnowledge);
    engine->AddQuestions(s.Key, k.Questions);
    sections->push_back(std::move(s));
  }
  engine->Build();
  // Handed over only after Build, so the caller's pointers are untouched if anything above throws.
  AEngine = std::move(engine);
  ASections = std::move(sections);
}

// Scores the question's words against each candidate language. With fewer than two candidates the
// interface's language is returned without building an index.
std::string TZefHelpConversation::QuestionLanguage(std::string_view AQuestion) {
  const std::string ui = LanguageTagNow();
  if (!FProduct) return ui;
  // The interface's language has to be at position 0: the comparison loop below starts at 1 and
  // scores it separately.
  std::vector<std::string> langs{ui};
  for (const std::string& l : FProduct->AnswerLanguages())
    if (!l.empty() && std::find(langs.begin(), langs.end(), l) == langs.end()) langs.push_back(l);
  if (langs.size() < 2) return ui;
  EnsureIndex();
  // The question and the packs' word lists go through the same engine's Normalize, so that equal
  // words compare equal whatever language is being scored.
  const std::vector<std::string> words = Words(FEngine->Normalize(AQuestion));
  // Function words count fully, the basic vocabulary by half; a tie keeps the interface's language.
  auto score = [&](const std::string& ALang) {
    auto it = FLangWords.find(ALang);
    if (it == FLangWords.end()) {
      TWordWeights weights;
      const TZefHelpChatPack& pack = FPacks->Get(ALang);
      // When the pack delivered is for another language, the weights stay empty. That language
      // then scores 0 and cannot win, as a winner must exceed a top of at least 0.
      if (pack.Language == ALang) {
        for (const std::string& w : Words(FEngine->Normalize(pack.BasicWords)))
          if (!w.empty()) weights[w] = 0.5;
        // Runs second so that a word in both lists ends up with 1.0 rather than 0.5.
        for (const std::string& w : Words(FEngine->Normalize(pack.LanguageWords)))
          if (!w.empty()) weights[w] = 1.0;
      }
      it = FLangWords.emplace(ALang, std::move(weights)).first;
    }
    double sum = 0;
    for (const std::string& w : words)
      if (auto f = it->second.find(w); f != it->second.end()) sum += f->second;
    return sum;
  };
  // Languages share short words ("de" is French and Spanish): once the question has words of the
  // interface's language, another language wins only by at least one function word more, so a
  // doubtful guess answers in the language the user chose.
  const double uiScore = score(ui);
  std::string best = ui;
  // With an interface score of 1.5 the bar is just under 2.5: another language wins with 2.5 but
  // not with 2.0. The 1e-9 lets exactly one word more pass the strict comparison. With an
  // interface score of 0 any positive score is enough.
  double top = uiScore > 0 ? uiScore + 1.0 - 1e-9 : 0;
  for (size_t i = 1; i < langs.size(); ++i)
    if (const double s = score(langs[i]); s > top) {
      top = s;
      best = langs[i];
    }
  return best;
}

// Returns borrowed pointers that this object owns. They end with the next rebuild or
// InvalidateIndex, so fetch them anew for each question. EnsureIndex comes first so that FLang is
// current when compared.
void TZefHelpConversation::IndexFor(const std::string& ALang, TzlAnswerEngine*& AEngine,
                                    std::vector<TZefHelpSection>*& ASections) {
  EnsureIndex();
  if (ALang == FLang) {
    AEngine = FEngine.get();
    ASections = FSections.get();
    return;
  }
  // Creates an empty entry on first use, which the test below then fills. Entries survive a change
  // of the interface's language.
  TLanguageIndex& ix = FOther[ALang];
  if (!ix.Engine || !ix.Sections || !ix.Engine->Built()) BuildIndex(ALang, false, ix.Engine, ix.Sections);
  AEngine = ix.Engine.get();
  ASections = ix.Sections.get();
}

// Needed when sections or packs change under the same language tag, which EnsureIndex cannot
// notice. Nothing is rebuilt here; the next use does that. Turns and remembered hits stay, since
// hits are copies and do not point into the index.
void TZefHelpConversation::InvalidateIndex() {
  FEngine.reset();
  FSections.reset();
  FOther.clear();
  FLangWords.clear();
  FTalk.reset();
  FTalkBuilt = false;
  FNamedRx.clear();
  FPacks->Clear();
}

std::string TZefHelpConversation::Normalize(std::string_view S) {
  EnsureIndex();
  return FEngine->Normalize(S);
}

std::vector<std::string> TZefHelpConversation::Terms(std::string_view AText) {
  EnsureIndex();
  return FEngine->Terms(AText);
}

// Both -1 and SectionCount() are rejected. The reference points into FSections and ends with the
// next rebuild.
const TZefHelpSection& TZefHelpConversation::GetSection(int32_t AIndex) {
  EnsureIndex();
  if (AIndex < 0 || static_cast<size_t>(AIndex) >= FSections->size()) RaiseListIndexError(AIndex);
  return (*FSections)[static_cast<size_t>(AIndex)];
}

int32_t TZefHelpConversation::SectionCount() {
  EnsureIndex();
  return static_cast<int32_t>(FSections->size());
}

// Offers a command when all terms of its name occur among the question's expanded terms and the
// name stands in bold in the answer. The name with the most terms wins: for a question about the
// print preview, "Print Preview" with 2 terms beats "Print" with 1, in either order. Without a
// match AHit is unchanged.
void TZefHelpConversation::FindCommand(TzlAnswerEngine& AEngine, TZefHelpHit& AHit, std::string_view AQuestion) {
  if (!FProduct) return;
  const TzlTermWeights e = AEngine.ExpandedTerms(AQuestion);
  size_t bestTerms = 0;
  for (const auto& c : FProduct->Commands()) {
    const auto terms = AEngine.Terms(c.Name);
    if (terms.empty() || terms.size() <= bestTerms) continue;
    if (!std::all_of(terms.begin(), terms.end(), [&](const std::string& t) { return e.Has(t); })) continue;
    // The name is escaped twice: for HTML, because "Cut & Paste" is written with an entity in the
    // answer, and then for the expression, so that signs such as "(" or "." are literal. Excluding
    // "<" keeps the match inside one bold element.
    const TRegEx8 rx("<(strong|b)>[^<]*" + TRegEx8::Escape(HelpHtmlEscape(c.Name)) + "[^<]*</(strong|b)>", roIgnoreCase);
    if (!rx.IsMatch(AHit.Html)) continue;
    bestTerms = terms.size();
    AHit.Command = c.Id;
    AHit.CommandName = c.Name;
  }
}

std::vector<TZefHelpHit> TZefHelpConversation::Ask(std::string_view AQuestion, int32_t AMax) {
  if (Trim(AQuestion).empty()) return {};
  TzlAnswerEngine* engine = nullptr;
  std::vector<TZefHelpSection>* sections = nullptr;
  IndexFor(QuestionLanguage(AQuestion), engine, sections);
  // Held in a local so that the learner outlives the engine call, which receives a raw pointer,
  // null when there is no learner.
  IzlLearnerPtr learner = FProduct ? FProduct->Learner() : nullptr;
  std::vector<TZefHelpHit> out;
  for (const auto& h : engine->Ask(AQuestion, AMax, learner.get())) {
    const TZefHelpSection& s = (*sections)[static_cast<size_t>(h.Index)];
    TZefHelpHit hit;
    hit.Key = h.Key;
    hit.Topic = s.TopicId;
    hit.Link = s.Link;
    hit.TopicTitle = s.TopicTitle;
    hit.Title = s.SectionTitle;
    hit.Html = s.BodyHtml;
    hit.Score = h.Score;
    hit.Unsure = h.Unsure;
    hit.UnknownWords = h.UnknownWords;
    out.push_back(std::move(hit));
  }
  // AnswerTurn shows a command for the first hit alone, so the others are not searched.
  if (!out.empty()) FindCommand(*engine, out[0], AQuestion);
  return out;
}

void TZefHelpConversation::Learn(std::string_view AQuestion, const std::string& AKey) {
  TzlAnswerEngine* engine = nullptr;
  std::vector<TZefHelpSection>* sections = nullptr;
  IndexFor(QuestionLanguage(AQuestion), engine, sections);
  // The language is worked out again from the question, so the features come from the same index
  // that Ask would use for that text.
  const auto features = engine->Features(AQuestion);
  if (features.empty() || AKey.empty() || !FProduct) return;
  if (IzlLearnerPtr learner = FProduct->Learner()) learner->Learn(features, AKey, 2.0, FLearnSource);
}

// Cuts a page before each second-level heading and drops pieces that would make poor answers: very
// short ones, "see also" sections and bare link lists.
std::vector<TZefHelpSection> TZefHelpConversation::SplitPage(const std::string& ATopicId, const std::string& ATopicTitle,
                                                             std::string_view APageHtml) {
  const std::string AHtml = Utf8Sanitized(APageHtml);
  // Per call: the expressions keep match state, so no static ones.
  const TRegEx8 heading("<h2[ >]", roIgnoreCase | roWellFormed);
  const TRegEx8 title("<h2[^>]*>(.*?)</h2>", roIgnoreCase | roSingleLine | roWellFormed);
  const TRegEx8 bodyStart("(?s)^.*?<body[^>]*>", roWellFormed);
  const TRegEx8 h1("(?s)<h1[^>]*>.*?</h1>", roWellFormed);
  const TRegEx8 bodyEnd("(?s)</body>.*$", roWellFormed);
  // A separate engine, as a static method has no FEngine to normalize with.
  TzlAnswerEngine normalizer;
  // Piece 0 is the text before the first heading, empty when the page starts with one.
  std::vector<size_t> cuts{0};
  std::vector<int64_t> g;
  size_t pos = 0;
  while (pos < AHtml.size() && heading.Match(AHtml, pos, g)) {
    cuts.push_back(static_cast<size_t>(g[0]));
    pos = static_cast<size_t>(g[1]);
  }
  // Closes the last piece. Headings at 200 and 500 in a page of 900 bytes give cuts 0, 200, 500,
  // 900 and thus three pieces.
  cuts.push_back(AHtml.size());
  std::vector<TZefHelpSection> out;
  for (size_t n = 0; n + 1 < cuts.size(); ++n) {
    std::string piece(AHtml.substr(cuts[n], cuts[n + 1] - cuts[n]));
    TZefHelpSection s;
    // Numbered by position on the page, before any piece is dropped, so "print#2" stays the second
    // heading's section even if piece 0 is left out.
    s.Key = ATopicId + "#" + std::to_string(n);
    s.TopicId = s.Link = ATopicId;
    s.TopicTitle = ATopicTitle;
    s.Kind = akHowTo;
    s.SectionTitle = ZlStripHtml(FirstGroup(title, piece));
    // The page head and main title belong to the text before the first section heading, so later
    // pieces skip this.
    if (n == 0) piece = WithoutFirst(h1, WithoutFirst(bodyStart, piece));
    s.BodyHtml = WithoutFirst(bodyEnd, piece);
    if (CodePointCount(ZlStripHtml(s.BodyHtml)) < kMinSectionChars) continue;
    const std::string t = Trim(normalizer.Normalize(s.SectionTitle));
    if (std::find(std::begin(kNoSectionTitles), std::end(kNoSectionTitles), t) != std::end(kNoSectionTitles)) continue;
    // Links without a paragraph mark a mere link list. The "<p" test also holds for "<pre", so a
    // piece with a listing is kept.
    if (s.BodyHtml.find("<p") == std::string::npos && s.BodyHtml.find("<a ") != std::string::npos) continue;
    out.push_back(std::move(s));
  }
  return out;
}

// If normalizing leaves nothing, the result is two blanks, which none of the built-in patterns
// match.
std::string TZefHelpConversation::Padded(std::string_view AQuestion) { return " " + Trim(Normalize(AQuestion)) + " "; }

std::string TZefHelpConversation::FollowUp(std::string_view AQuestion, std::string_view APrevious, bool& AIsFollowUp) {
  AIsFollowUp = false;
  if (Trim(APrevious).empty()) return std::string(AQuestion);
  const std::string p = Padded(AQuestion);
  AIsFollowUp = Matches(kFollowStart, "anschluss", p) || (Terms(AQuestion).size() <= 2 && Matches(kFollowRef, "verweis", p));
  // Submit stores the joined text as the next previous question, so context builds up: after
  // "drucken", "und pdf" becomes "und pdf drucken", and "und rand" then becomes "und rand und pdf
  // drucken".
  return AIsFollowUp ? std::string(AQuestion) + " " + std::string(APrevious) : std::string(AQuestion);
}

bool TZefHelpConversation::IsMoreRequest(std::string_view AQuestion) { return Matches(kMore, "mehr", Padded(AQuestion)); }

bool TZefHelpConversation::IsOtherRequest(std::string_view AQuestion) { return Matches(kOther, "anders", Padded(AQuestion)); }

// Turns an out-of-range result of a supplied random function into 0, so callers can index
// directly. It also returns 0 for an empty list, which is why Text checks for that first.
int32_t TZefHelpConversation::RandomIndex(int32_t ACount) {
  if (ACount <= 1) return 0;
  const int32_t r = FRandom ? FRandom(ACount) : 0;
  return r >= 0 && r < ACount ? r : 0;
}

// Draws a variant on each call, so two calls with one id may differ; keep the string where the
// same wording is needed twice.
std::string TZefHelpConversation::Text(TZefHelpText AId) {
  if (!FProduct) return {};
  const auto v = FProduct->Texts(AId);
  if (v.empty()) return {};
  return v[static_cast<size_t>(RandomIndex(static_cast<int32_t>(v.size())))];
}

std::string TZefHelpConversation::TextFmt(TZefHelpText AId, std::initializer_list<TFormatArg> AArgs) {
  const std::string text = Text(AId);
  try {
    return Format(text, AArgs);
  } catch (const EConvertError&) {
    return text;  // a product text with a placeholder of another kind: shown as it is
  }
}

// Lists the names of texts whose first variant is missing or empty; later variants are not
// checked. Without a product every name is listed.
std::string TZefHelpConversation::MissingTexts() {
  std::string out;
  for (int32_t i = 0; i < kZefHelpTextCount; ++i) {
    const auto id = static_cast<TZefHelpText>(i);
    const auto v = FProduct ? FProduct->Texts(id) : std::vector<std::string>();
    if (!v.empty() && !v[0].empty()) continue;
    if (!out.empty()) out += ", ";
    out += ZefHelpTextName(id);
  }
  return out;
}

std::string TZefHelpConversation::Salutation() {
  int32_t y, mo, d, h, mi, s, ms;
  DecodeDateTime(FClock ? FClock() : NowLocal(), y, mo, d, h, mi, s, ms);
  // Hours 0 to 4 are night, 5 to 10 morning, 11 to 16 day and 17 to 23 evening, so 10:59 is still
  // morning and 16:59 still day.
  std::string text = Text(h <= 4 ? ztGreetNight : h <= 10 ? ztGreetMorning : h > 16 ? ztGreetEvening : ztGreetDay);
  if (!FUserName.empty()) {
    while (!text.empty() && text.back() == '!') text.pop_back();
    // Trailing "!" were removed so that "Hello!" continues with a comma, the name and one "!". The
    // name is plain text here; Greet escapes the finished line.
    text += ", " + FUserName + "!";
  }
  return text;
}

std::string TZefHelpConversation::Caption(const TZefHelpHit& AHit) const {
  return AHit.Title.empty() ? AHit.TopicTitle : AHit.TopicTitle + " › " + AHit.Title;
}

// Trims from position 1, so the first turn, normally the greeting, stays. At a limit of 40, turn
// 41 pushes out the second one. The minimum of 2 matters: with 1, the turn just added would be
// erased.
void TZefHelpConversation::AddTurn(const std::string& AHtml) {
  FTurns.push_back(ChatJoinLinks(AHtml));
  const size_t limit = static_cast<size_t>(std::max(FMaxTurns, 2));
  if (FTurns.size() > limit) FTurns.erase(FTurns.begin() + 1, FTurns.begin() + 1 + static_cast<ptrdiff_t>(FTurns.size() - limit));
}

bool TZefHelpConversation::KnownTopic(const std::string& ATopic) {
  if (!Rx(kKnownTopic).IsMatch(ATopic)) return false;
  if (ATopic == "start") return true;
  if (FProduct && !FProduct->TopicTitle(ATopic).empty()) return true;
  // Reached last because it may build the index. Link is compared as well, since a knowledge entry
  // names its chapter there and not in TopicId.
  EnsureIndex();
  return std::any_of(FSections->begin(), FSections->end(),
                     [&](const TZefHelpSection& s) { return s.TopicId == ATopic || s.Link == ATopic; });
}

// Does nothing once there are turns, so repeated calls are harmless until Reset. A context topic
// without a title gets no hint.
void TZefHelpConversation::Greet(const std::string& AContextTopic) {
  if (!FTurns.empty()) return;
  std::string contextTitle;
  if (!AContextTopic.empty() && AContextTopic != "start" && FProduct) contextTitle = FProduct->TopicTitle(AContextTopic);
  static constexpr TZefHelpText kSecond[] = {ztHowCanIHelp, ztWhatToDo, ztGreetIntro};
  // The 3 must equal the number of entries in kSecond.
  const std::string line = Salutation() + " " + Text(kSecond[RandomIndex(3)]);
  std::string html = "<div class=\"chat-a\"><p><b>" + HelpHtmlEscape(line) + "</b></p><p>" +
                     HelpHtmlEscape(Text(ztGreetExamples)) + "</p>";
  if (!contextTitle.empty())
    html += "<p class=\"chat-hint\">" + HelpHtmlEscape(Text(ztContextHint)) + " " +
            ChatLinkHtml("hilfe", AContextTopic, contextTitle) + "</p>";
  html += "<p class=\"chat-hint\">" + ChatLinkHtml("hilfe", "start", Text(ztOpenManual)) + "</p></div>";
  AddTurn(html);
}

// Needs at least one hit, as it reads AHits[0] unchecked; Submit tests for that. Unknown words
// take precedence over Unsure, so one notice at most is shown.
std::string TZefHelpConversation::AnswerTurn(const std::vector<TZefHelpHit>& AHits, bool AIsFollow) {
  const TZefHelpHit& h = AHits[0];
  std::string html = "<div class=\"chat-a\">";
  if (AIsFollow) html += "<p class=\"chat-hint\">" + HelpHtmlEscape(Text(ztFollowUpHint)) + "</p>";
  if (!h.UnknownWords.empty())
    html += "<p>" + HelpHtmlEscape(TextFmt(ztNotUnderstood, {h.UnknownWords})) + "</p>";
  else if (h.Unsure)
    html += "<p>" + HelpHtmlEscape(Text(ztUnsure)) + "</p>";
  html += "<p class=\"chat-hint\">" + HelpHtmlEscape(Caption(h)) + "</p>" + h.Html + "</div><div class=\"chat-meta\">";
  if (!h.Command.empty()) {
    html += ChatLinkHtml("cmd", h.Command, TextFmt(ztRunCommand, {h.CommandName}));
    // HandleLink runs a command only if its id was recorded here.
    FOffered.insert(h.Command);
  }
  html += ChatLinkHtml("ok", h.Key, Text(ztHelped));
  if (!h.Link.empty()) html += ChatLinkHtml("hilfe", h.Link, Text(h.Topic == "wissen" ? ztMoreInHelp : ztWholeChapter));
  // Shows up to two alternatives. Submit stores the same first kShownHits hits, so each of these
  // links finds its entry in FHits.
  for (size_t i = 1; i < AHits.size() && i < kShownHits; ++i)
    html += ChatLinkHtml("alt", AHits[i].Key, Text(ztRather) + " " + Caption(AHits[i]));
  return html + "</div>";
}

// Tries the kinds of turn in a fixed order: more, something else, special answer, small talk,
// question. The first two need earlier hits; without them the same words fall through to the later
// branches. Question and answer form a single turn.
void TZefHelpConversation::Submit(std::string_view AQuestionIn) {
  const std::string question = Trim(Utf8Sanitized(AQuestionIn));
  if (question.empty()) return;
  std::string html = ChatQuestionHtml(question);
  // Already closes the answer block, so the places that append it must not close it again.
  const std::string manualHint = "<p class=\"chat-hint\">" + ChatLinkHtml("hilfe", "start", Text(ztOpenManual)) + "</p></div>";
  std::string special;
  if (IsMoreRequest(question) && !FLastHits.empty()) {
    // Within range because FLastShown is set to 0 with each new hit list and advanced only after a
    // bounds check.
    const TZefHelpHit& h = FLastHits[FLastShown];
    if (!h.Link.empty()) {
      if (FOnOpenTopic) FOnOpenTopic(h.Link);
      html += "<div class=\"chat-a\"><p>" + HelpHtmlEscape(TextFmt(ztChapterOpened, {h.TopicTitle})) + "</p></div>";
    } else {
      html += "<div class=\"chat-a\"><p>" + HelpHtmlEscape(Text(ztNoMore)) + "</p></div>";
    }
  } else if (IsOtherRequest(question) && !FLastHits.empty()) {
    if (FLastShown + 1 < FLastHits.size()) {
      const TZefHelpHit& h = FLastHits[++FLastShown];
      html += "<div class=\"chat-a\"><p>" + HelpHtmlEscape(Text(ztMaybeThis)) + "</p><p class=\"chat-hint\">" +
              HelpHtmlEscape(Caption(h)) + "</p>" + h.Html + "</div><div class=\"chat-meta\">" +
              ChatLinkHtml("ok", h.Key, Text(ztHelped)) + "</div>";
    } else {
      html += "<div class=\"chat-a\"><p>" + HelpHtmlEscape(Text(ztNoMoreSuggestions)) + "</p>" + manualHint;
    }
  } else if (FOnSpecialAnswer && FOnSpecialAnswer(question, special) && !special.empty()) {
    // Inserted as it is, so the handler has to supply finished HTML, unlike small talk, which is
    // converted from text.
    html += "<div class=\"chat-a\">" + special + "</div>";
  } else if (const std::string talk = SmallTalk(question); !talk.empty()) {
    html += "<div class=\"chat-a\">" + ChatTextHtml(talk) + "</div>";
    const auto suggestions = TalkSuggestions();
    if (!suggestions.empty()) {
      html += "<div class=\"chat-more\">" + HelpHtmlEscape(Text(ztAskAlso));
      for (size_t i = 0; i < suggestions.size() && i < kShownSuggestions; ++i)
        html += (i == 0 ? " " : " · ") + ChatLinkHtml("frage", suggestions[i], suggestions[i]);
      html += "</div>";
    }
  } else {
    bool isFollow = false;
    std::string q = FollowUp(question, FLastQuestion, isFollow);
    auto hits = Ask(q, kAskHits);
    // If the joined question finds nothing, the new one is asked alone, and q is set back so that
    // the failed context is not carried on.
    if (isFollow && hits.empty()) {
      isFollow = false;
      q = question;
      hits = Ask(question, kAskHits);
    }
    // Stored even when empty, so "mehr" after a failed question does not return to an older
    // answer.
    FLastHits = hits;
    FLastShown = 0;
    FLastQuestion = q;
    if (!hits.empty()) {
      html += AnswerTurn(hits, isFollow);
      for (size_t i = 0; i < hits.size() && i < kShownHits; ++i) {
        // Entries collect over the whole dialogue, so links in older turns keep working. A section
        // that comes up again takes the newer hit and question.
        FHits[hits[i].Key] = hits[i];
        FQuestions[hits[i].Key] = q;
      }
    } else {
      html += "<div class=\"chat-a\"><p>" + HelpHtmlEscape(Text(ztNotFound)) + "</p>" + manualHint;
    }
  }
  AddTurn(html);
}

// Returns true when a turn was added and the display needs refreshing; opening a topic or address
// and running a command return false.
bool TZefHelpConversation::HandleLink(std::string_view AHref) {
  const std::string h = Trim(AHref);
  auto after = [&](std::string_view APrefix, std::string& ARest) {
    if (!StartsText(APrefix, h)) return false;
    // Unescaped so that the rest compares equal to the raw keys in FHits, FQuestions and FOffered.
    ARest = HelpHtmlUnescape(std::string_view(h).substr(APrefix.size()));
    return true;
  };
  std::string rest;
  if (after("hilfe:", rest)) {
    if (KnownTopic(rest) && FOnOpenTopic) FOnOpenTopic(rest);
    return false;
  }
  if (after("frage:", rest)) {
    const std::string q = Trim(rest);
    if (q.empty()) return false;
    Submit(q);
    return true;
  }
  if (after("cmd:", rest)) {
    if (FOffered.count(rest) && FOnExecuteCommand) FOnExecuteCommand(rest);
    return false;
  }
  if (after("ok:", rest)) {
    auto q = FQuestions.find(rest);
    // A key that is not remembered, for example after Reset, is ignored.
    if (q == FQuestions.end()) return false;
    Learn(q->second, rest);
    AddTurn("<div class=\"chat-meta\">" + HelpHtmlEscape(Text(ztLearned)) + "</div>");
    return true;
  }
  if (after("alt:", rest)) {
    auto hit = FHits.find(rest);
    if (hit == FHits.end()) return false;
    // Choosing an alternative teaches the learner just as "ok:" does.
    if (auto q = FQuestions.find(rest); q != FQuestions.end()) Learn(q->second, rest);
    const TZefHelpHit& a = hit->second;
    AddTurn("<div class=\"chat-a\"><p class=\"chat-hint\">" + HelpHtmlEscape(Caption(a)) + "</p>" + a.Html +
            "</div><div class=\"chat-meta\">" + ChatLinkHtml("hilfe", a.Link.empty() ? "start" : a.Link, Text(ztWholeChapter)) +
            "</div>");
    return true;
  }
  if (StartsText("https://", h) || StartsText("http://", h)) {
    // Passes the trimmed link as written, without the unescaping done for the chat's own prefixes.
    if (FOnOpenUrl) FOnOpenUrl(h);
    return false;
  }
  return false;
}

// Forgets the remembered hits, questions and offered commands, so links from earlier turns no
// longer act. With FTurns empty, Greet works again. The index is not dropped here.
void TZefHelpConversation::Reset() {
  FTurns.clear();
  FHits.clear();
  FQuestions.clear();
  FOffered.clear();
  FLastQuestion.clear();
  FLastHits.clear();
  FLastShown = 0;
  ResetTalk();
}
