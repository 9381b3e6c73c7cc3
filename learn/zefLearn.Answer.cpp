/*
 * Ranks stored documents against a German or English question. Document text and questions take
 * the same route: normalise to lower-case ASCII-like words, drop stopwords, cut endings; question
 * words are then also spell-corrected against the vocabulary and widened by synonyms. Ask adds up
 * BM25, title rules, a classifier trained on sample questions and titles, and an optional learner
 * passed in by the caller. Documents are cut into terms as they are added, so stopwords and
 * compounds belong before them, and a document before its questions. Adding either marks the index
 * stale, and the next Ask, Coverage or Bm25 rebuilds it.
 */
#include "learn/zefLearn.Answer.h"

#include <algorithm>
#include <cmath>
#include <numeric>

#include "platform/rtl/zefRtl.Character.h"
#include "platform/rtl/zefRtl.RegularExpressions.h"
#include "platform/rtl/zefRtl.StrUtils.h"
#include "platform/rtl/zefRtl.SysUtils.h"
#include "platform/rtl/zefRtl.Unicode.h"

namespace zef::learn::detail_answer {

// Matched against normalised text with a blank on both sides, hence the spellings without umlauts
// and the blanks that stand for word boundaries.
constexpr std::string_view kDefaultDefine =
    " (was ist|was sind|was bedeutet|was bedeuten|was heisst|was versteht man|erklaer|erklaere|wofuer|wozu|warum|"
    "unterschied|what is|what are|what does|explain) ";
// Compared with normalised words before stemming, so entries are full words in folded spelling,
// such as fuer and moechte.
constexpr std::string_view kDefaultStop =
    "der die das den dem des ein eine einen einem einer und oder ich wie was wo wann warum kann man mit in im auf zu "
    "zum zur von vom fuer mein meine meinen ist sind wird werden bitte mir mich es sich auch noch nicht kein keine "
    "geht gehts machen mache moechte will soll muss aus an am bei nach ueber unter dass damit so dann hier the a an "
    "and or how what where do does can i to of in on for my is it with from";
// Lower case only, since Normalize lowers the text first. The umlauts and sharp s are absent
// because they become two letters there, which a one-to-one table cannot express.
constexpr std::u32string_view kFoldFrom =
    U"àáâãåāăąçćĉċčďđèéêëēĕėęěĝğġģĥħìíîïĩīĭįıĵķĺļľŀłñńņňŉòóôõøōŏőŕŗřśŝşšșţťŧțùúûũůūŭűųŵýÿŷźżžæœðþ";
constexpr std::u32string_view kFoldTo = U"aaaaaaaacccccddeeeeeeeeegggghhiiiiiiiiijklllllnnnnnoooooooorrrsssssttttuuuuuuuuuwyyyzzzaodt";
// A position found in the first table indexes the second, so both must grow together.
static_assert(kFoldFrom.size() == 91 && kFoldTo.size() == 91);

// The BM25 constants: kK1 sets how soon repeated words stop adding score, kB how strongly document
// length counts.
constexpr double kK1 = 1.2;
constexpr double kB = 0.75;

// Splits at the plain blank only, which is enough after Normalize; runs of blanks give no empty
// words.
std::vector<std::string> SplitBlanks(std::string_view S) {
  std::vector<std::string> out;
  size_t i = 0;
  while (i < S.size()) {
    while (i < S.size() && S[i] == ' ') ++i;
    size_t j = i;
    while (j < S.size() && S[j] != ' ') ++j;
    if (j > i) out.emplace_back(S.substr(i, j - i));
    i = j;
  }
  return out;
}

bool HasDigit(std::string_view S) {
  size_t pos = 0;
  while (pos < S.size())
    if (UnicodeIsDecimalDigit(Utf8Next(S, pos))) return true;
  return false;
}

bool EndsWith(std::string_view S, std::string_view ASuffix) {
  return S.size() >= ASuffix.size() && S.substr(S.size() - ASuffix.size()) == ASuffix;
}

// Cuts a question to the engine's bound without splitting a UTF-8 sequence.
std::string_view Bounded(std::string_view S) {
  if (S.size() <= TzlAnswerEngine::kMaxQuestionBytes) return S;
  // S is longer than the bound here, so S[n] exists. Stepping back over continuation bytes puts
  // the cut in front of a lead byte, and the character that would be split is dropped whole.
  size_t n = TzlAnswerEngine::kMaxQuestionBytes;
  while (n > 0 && (static_cast<uint8_t>(S[n]) & 0xC0) == 0x80) --n;
  return S.substr(0, n);
}

// Normalised text is well-formed UTF-8, so repeated searches through it need no validity scan.
std::shared_ptr<TRegEx8> Compiled(std::string_view APattern) { return std::make_shared<TRegEx8>(APattern, roWellFormed); }

}  // namespace zef::learn::detail_answer

using namespace zef::learn::detail_answer;

// A missing term weighs 0, so callers can compare weights without asking first whether the term is
// there.
double TzlTermWeights::Get(const std::string& ATerm) const {
  auto it = Weight.find(ATerm);
  return it == Weight.end() ? 0.0 : it->second;
}

// Order records first insertion only; setting a term again changes its weight but not its place.
void TzlTermWeights::Set(const std::string& ATerm, double AWeight) {
  auto [it, added] = Weight.emplace(ATerm, AWeight);
  if (added)
    Order.push_back(ATerm);
  else
    it->second = AWeight;
}

std::string ZlFoldDiacritics(std::string_view S) {
  std::string out;
  out.reserve(S.size());
  size_t pos = 0;
  while (pos < S.size()) {
    char32_t c = Utf8Next(S, pos);
    // The table has no character below U+00C0, so ASCII skips the search.
    if (c > 191) {
      const size_t k = kFoldFrom.find(c);
      if (k != std::u32string_view::npos) c = kFoldTo[k];
    }
    AppendUtf8(out, c);
  }
  return out;
}

// Edit distance in which swapping two neighbours counts as one step, computed with three rolling
// rows. A result above AMax only means too far and need not be the exact distance.
int32_t ZlEditDistance(std::u32string_view A, std::u32string_view B, int32_t AMax) {
  const int32_t n = static_cast<int32_t>(A.size());
  const int32_t m = static_cast<int32_t>(B.size());
  if (std::abs(n - m) > AMax) return AMax + 1;
  std::vector<int32_t> prev2(m + 1), prev(m + 1), cur(m + 1);
  std::iota(prev.begin(), prev.end(), 0);
  for (int32_t i = 1; i <= n; ++i) {
    cur[0] = i;
    int32_t rowMin = cur[0];
    for (int32_t j = 1; j <= m; ++j) {
      const int32_t cost = A[i - 1] == B[j - 1] ? 0 : 1;
      int32_t v = std::min({prev[j] + 1, cur[j - 1] + 1, prev[j - 1] + cost});
      // The swap case: "ab" against "ba" costs 1 instead of 2. It reads the row before the
      // previous one, which is why three rows are kept.
      if (i > 1 && j > 1 && A[i - 1] == B[j - 2] && A[i - 2] == B[j - 1]) v = std::min(v, prev2[j - 2] + 1);
      cur[j] = v;
      rowMin = std::min(rowMin, v);
    }
    // No later cell can drop below this minimum. A swap reaching over this row costs one more than
    // a cell two rows up, and this row already holds a value no greater than that.
    if (rowMin > AMax) return AMax + 1;
    // Rotates the buffers: the previous row becomes prev2, the current one prev, and the oldest is
    // overwritten in the next round.
    std::swap(prev2, prev);
    std::swap(prev, cur);
  }
  return prev[m];
}

int32_t ZlEditDistance(std::string_view A, std::string_view B, int32_t AMax) {
  return ZlEditDistance(Utf8ToUtf32(A), Utf8ToUtf32(B), AMax);
}

// Replaces every match. The replacement knows $1, ${1} and $$ for a dollar sign; a dollar that
// starts none of these is copied as it stands.
std::string ZlRegexReplace(const TRegEx8& ARx, std::string_view AText, std::string_view AReplacement) {
  std::string out;
  std::vector<int64_t> g;
  size_t pos = 0;
  size_t copied = 0;
  // The position may equal the text length, so that a pattern matching nothing can still match at
  // the end.
  while (pos <= AText.size() && ARx.Match(AText, pos, g)) {
    const size_t s = static_cast<size_t>(g[0]);
    const size_t e = static_cast<size_t>(g[1]);
    out.append(AText.substr(copied, s - copied));
    for (size_t i = 0; i < AReplacement.size(); ++i) {
      const char c = AReplacement[i];
      if (c != '$' || i + 1 >= AReplacement.size()) {
        out += c;
        continue;
      }
      if (AReplacement[i + 1] == '$') {
        out += '$';
        ++i;
        continue;
      }
      size_t j = i + 1;
      const bool braced = AReplacement[j] == '{';
      if (braced) ++j;
      // At most three digits are read, which keeps the number within the range of stoi.
      size_t k = j;
      while (k < AReplacement.size() && k - j < 3 && AReplacement[k] >= '0' && AReplacement[k] <= '9') ++k;
      if (k == j || (braced && (k >= AReplacement.size() || AReplacement[k] != '}'))) {
        out += c;
        continue;
      }
      const size_t group = static_cast<size_t>(std::stoi(std::string(AReplacement.substr(j, k - j))));
      // The vector holds a start and end offset per group. A group that does not exist or took no
      // part in the match inserts nothing.
      if (2 * group + 1 < g.size() && g[2 * group] >= 0)
        out.append(AText.substr(static_cast<size_t>(g[2 * group]), static_cast<size_t>(g[2 * group + 1] - g[2 * group])));
      // Leaves i on the last character consumed, the closing brace or the last digit, because the
      // loop adds one more.
      i = braced ? k : k - 1;
    }
    copied = e;
    // An empty match would be found again at the same place forever, so one whole code point is
    // copied and passed over. Replacing x* by "-" in "ab" gives "-a-b-".
    if (e == s) {
      if (e >= AText.size()) break;
      size_t next = e;
      Utf8Next(AText, next);
      out.append(AText.substr(e, next - e));
      copied = pos = next;
    } else {
      pos = e;
    }
  }
  if (copied < AText.size()) out.append(AText.substr(copied));
  return out;
}

std::string ZlStripHtml(std::string_view AHtml) {
  std::string s;
  s.reserve(AHtml.size());
  for (size_t i = 0; i < AHtml.size(); ++i) {
    if (AHtml[i] == '<') {
      // A '<' with no '>' after it is kept as text. A tag becomes a blank so that the words on
      // either side do not run together.
      const size_t close = AHtml.find('>', i + 1);
      if (close != std::string_view::npos) {
        s += ' ';
        i = close;
        continue;
      }
    }
    s += AHtml[i];
  }
  // Entities are decoded after the tags are gone, so an escaped &lt;b&gt; survives as visible text
  // instead of being removed as a tag.
  s = StringReplaceAll(s, "&amp;", "&");
  s = StringReplaceAll(s, "&lt;", "<");
  s = StringReplaceAll(s, "&gt;", ">");
  s = StringReplaceAll(s, "&quot;", "\"");
  s = StringReplaceAll(s, "&#39;", "'");
  s = StringReplaceAll(s, "&nbsp;", " ");
  std::string out;
  out.reserve(s.size());
  // A blank is only remembered here and written before the next visible character; that collapses
  // runs and leaves none at the start or end.
  bool blank = false;
  size_t pos = 0;
  while (pos < s.size()) {
    const size_t at = pos;
    const char32_t c = Utf8Next(s, pos);
    if (UnicodeIsWhiteSpace(c)) {
      blank = true;
      continue;
    }
    if (blank && !out.empty()) out += ' ';
    blank = false;
    out.append(s, at, pos - at);
  }
  return out;
}

TzlAnswerEngine::TzlAnswerEngine() {
  FDefinePattern = std::string(kDefaultDefine);
  AddStopwords(kDefaultStop);
  FNonWordRx = Compiled("[^\\p{L}\\p{N}]");
  FBlankRunRx = Compiled(" {2,}");
}

TzlAnswerEngine::~TzlAnswerEngine() = default;

// Drops the compiled pattern so that the next Ask compiles the new one. An empty pattern turns the
// definition check off.
void TzlAnswerEngine::SetDefinePattern(std::string APattern) {
  FDefinePattern = std::move(APattern);
  FDefineRx.reset();
}

const TzlAnswerEngine::TDoc& TzlAnswerEngine::Doc(int32_t AIndex) const {
  if (AIndex < 0 || AIndex >= Count()) RaiseListIndexError(AIndex);
  return FDocs[static_cast<size_t>(AIndex)];
}

const std::string& TzlAnswerEngine::GetKey(int32_t AIndex) const { return Doc(AIndex).Key; }

// Removes documents and everything derived from them. Stopwords, synonyms, compounds, known words
// and the definition pattern are settings and stay.
void TzlAnswerEngine::Clear() {
  FDocs.clear();
  FKeys.clear();
  FQuestions.clear();
  FDf.clear();
  FVocab.clear();
  FVocabByLength.clear();
  FVocabBuilt = false;
  FBase.reset();
  FAvgLen = 1.0;
  FExamples = 0;
  FBuilt = false;
}

void TzlAnswerEngine::AddStopwords(std::string_view AWords) {
  for (auto& w : SplitBlanks(AWords)) FStop.insert(std::move(w));
}

void TzlAnswerEngine::ClearStopwords() {
  FStop.clear();
  FBuilt = false;
}

// Members are stemmed like question terms, otherwise they would never be found. A group with fewer
// than two words links nothing and is ignored.
void TzlAnswerEngine::AddSynonyms(std::string_view AGroup) {
  std::vector<std::string> group;
  for (const auto& w : SplitBlanks(Normalize(AGroup))) group.push_back(Stem(w));
  if (group.size() < 2) return;
  const int32_t index = static_cast<int32_t>(FSynonyms.size());
  for (const auto& s : group) {
    auto& list = FSynonymIndex[s];
    // Two words of one group can share a stem. Group numbers only grow, so looking at the last
    // entry is enough to avoid listing the group twice.
    if (list.empty() || list.back() != index) list.push_back(index);
  }
  FSynonyms.push_back(std::move(group));
}

// Compounds run in the order added, each on the result of the one before, and see lower-case,
// folded text. The pattern is compiled at first use.
void TzlAnswerEngine::AddCompound(std::string APattern, std::string AReplacement) {
  FCompounds.push_back({std::move(APattern), std::move(AReplacement), nullptr});
}

void TzlAnswerEngine::AddKnownWords(std::string_view AWords) {
  for (const auto& w : SplitBlanks(Normalize(AWords)))
    if (CodePointCount(w) > 1) FKnown.insert(Stem(w));
}

// Removes one ending, the first in the list that leaves at least four characters; longer endings
// come first. "rechnungen" and "rechnung" both give "rechn", while "jungen" is too short for
// "ungen" and loses only "en". Endings are ASCII, so their byte length equals their character
// count.
std::string TzlAnswerEngine::Stem(const std::string& AWord) {
  const size_t len = CodePointCount(AWord);
  if (len <= 4) return AWord;
  static constexpr std::string_view kSuffixes[] = {"ungen", "ung", "ern", "en", "er", "es", "em", "e", "n", "s"};
  for (std::string_view suffix : kSuffixes)
    if (EndsWith(AWord, suffix) && len - suffix.size() >= 4) return AWord.substr(0, AWord.size() - suffix.size());
  return AWord;
}

// Compounds run before punctuation is removed, so their patterns can still see it. "Größe?"
// becomes "groesse " and keeps the blank at the end; callers split at blanks or trim.
std::string TzlAnswerEngine::Normalize(std::string_view S) {
  std::string s = UnicodeLowerCase(Utf8Sanitized(S));
  s = StringReplaceAll(s, "ä", "ae");
  s = StringReplaceAll(s, "ö", "oe");
  s = StringReplaceAll(s, "ü", "ue");
  s = StringReplaceAll(s, "ß", "ss");
  s = ZlFoldDiacritics(s);
  for (auto& c : FCompounds) {
    if (!c.Rx) c.Rx = Compiled(c.Pattern);
    s = ZlRegexReplace(*c.Rx, s, c.Replacement);
  }
  s = ZlRegexReplace(*FNonWordRx, s, " ");
  return ZlRegexReplace(*FBlankRunRx, s, " ");
}

std::vector<std::string> TzlAnswerEngine::TermsOfNormalized(const std::string& ANormalized) {
  std::vector<std::string> out;
  for (auto& w : SplitBlanks(ANormalized)) {
    // Stopwords are tested before stemming, because the list holds full words. Order and
    // repetitions are kept, since word pairs and term counts depend on them.
    if (CodePointCount(w) <= 1 || FStop.count(w)) continue;
    out.push_back(Stem(w));
  }
  return out;
}

std::vector<std::string> TzlAnswerEngine::Terms(std::string_view AText) { return TermsOfNormalized(Normalize(AText)); }

// Gives the closest vocabulary word, or the term itself if none is close enough. Before the first
// Build there is no vocabulary and nothing is changed.
std::string TzlAnswerEngine::Correct(const std::string& ATerm) const {
  if (!FVocabBuilt || FVocab.count(ATerm) || FKnown.count(ATerm)) return ATerm;
  // The plural of a short word or abbreviation the stemmer leaves alone (PDFs, IDs, URLs).
  if (ATerm.size() >= 3 && ATerm.back() == 's' && FVocab.count(ATerm.substr(0, ATerm.size() - 1)))
    return ATerm.substr(0, ATerm.size() - 1);
  const std::u32string t = Utf8ToUtf32(ATerm);
  if (t.size() < 5 || HasDigit(ATerm)) return ATerm;
  // Five to seven characters allow one edit, longer words two.
  const int32_t allowed = t.size() <= 7 ? 1 : 2;
  const TVocabEntry* best = nullptr;
  int32_t bestDist = allowed + 1;
  // Only words whose length differs by no more than the allowed edits can qualify. The term has at
  // least five characters, so the subtraction cannot wrap; an empty vocabulary makes hi 0 and the
  // loop does not run.
  const size_t lo = t.size() - static_cast<size_t>(allowed);
  const size_t hi = std::min(t.size() + static_cast<size_t>(allowed), FVocabByLength.empty() ? 0 : FVocabByLength.size() - 1);
  for (size_t len = lo; len <= hi; ++len)
    for (const auto& e : FVocabByLength[len]) {
      // At equal distance the word found in more documents wins.
      const int32_t d = ZlEditDistance(t, e.Text, allowed);
      if (d < bestDist || (d == bestDist && best && d <= allowed && e.Df > best->Df)) {
        bestDist = d;
        best = &e;
      }
    }
  return best && bestDist <= allowed ? Utf32ToUtf8(best->Text) : ATerm;
}

std::vector<std::string> TzlAnswerEngine::CorrectedTerms(std::string_view AQuestion) {
  std::vector<std::string> terms = Terms(Bounded(AQuestion));
  std::unordered_map<std::string, std::string> done;  // a repeated term is looked up once
  for (auto& t : terms) {
    auto it = done.find(t);
    if (it == done.end()) it = done.emplace(t, Correct(t)).first;
    t = it->second;
  }
  return terms;
}

// The question's own words are all set to 1.0 first, so a synonym that the question also names
// keeps its full weight. Synonyms of synonyms are not followed.
TzlTermWeights TzlAnswerEngine::ExpandedOf(const std::vector<std::string>& ACorrected) const {
  TzlTermWeights e;
  for (const auto& t : ACorrected) e.Set(t, 1.0);
  for (const auto& t : ACorrected) {
    auto it = FSynonymIndex.find(t);
    if (it == FSynonymIndex.end()) continue;
    for (int32_t g : it->second)
      for (const auto& member : FSynonyms[static_cast<size_t>(g)])
        if (!e.Has(member)) e.Set(member, 0.6);
  }
  return e;
}

TzlTermWeights TzlAnswerEngine::ExpandedTerms(std::string_view AQuestion) { return ExpandedOf(CorrectedTerms(AQuestion)); }

// Prefixes keep single words, word pairs and synonyms apart. The terms "rechn" and "druck" give
// w:rechn, w:druck and ww:rechn_druck; the weight below 1.0 marks the synonyms.
std::vector<TzlFeature> TzlAnswerEngine::FeaturesOf(const std::vector<std::string>& ACorrected,
                                                    const TzlTermWeights& AExpanded) const {
  std::vector<TzlFeature> f;
  for (size_t i = 0; i < ACorrected.size(); ++i) {
    f.push_back(ZlFeature("w:" + ACorrected[i], 1.0));
    if (i > 0) f.push_back(ZlFeature("ww:" + ACorrected[i - 1] + "_" + ACorrected[i], 1.0));
  }
  for (const auto& t : AExpanded.Order)
    if (AExpanded.Get(t) < 1.0) f.push_back(ZlFeature("s:" + t, 0.5));
  return f;
}

std::vector<TzlFeature> TzlAnswerEngine::Features(std::string_view AQuestion) {
  const auto corrected = CorrectedTerms(AQuestion);
  return FeaturesOf(corrected, ExpandedOf(corrected));
}

// The weight goes into the term count and the length alike. Two title terms, one group term and
// ten text terms make a length of 6 + 2 + 10 = 18.
void TzlAnswerEngine::AddWeighted(TDoc& ADoc, std::string_view AText, int32_t AWeight) {
  for (const auto& t : Terms(AText)) {
    ADoc.Terms[t] += AWeight;
    ADoc.Len += AWeight;
  }
}

int32_t TzlAnswerEngine::AddDocument(const std::string& AKey, const std::string& AGroup, const std::string& ATitle,
                                     std::string_view AText, TzlAnswerKind AKind) {
  TDoc d;
  d.Key = AKey;
  d.Group = AGroup;
  d.Title = ATitle;
  d.Kind = AKind;
  AddWeighted(d, ATitle, 3);
  AddWeighted(d, AGroup, 2);
  AddWeighted(d, AText, 1);
  d.TitleTerms = AKind == akKnowledge ? Terms(ATitle) : Terms(ATitle + " " + AGroup);
  FDocs.push_back(std::move(d));
  const int32_t index = Count() - 1;
  // If a key is added twice, lookups by key lead to the later document, while the earlier one
  // stays in the list.
  FKeys[AKey] = index;
  FBuilt = false;
  return index;
}

// Takes questions separated by semicolons; empty parts are skipped and an unknown key is ignored.
// Each question enriches the document's terms at once and is kept as text for training in Build.
void TzlAnswerEngine::AddQuestions(const std::string& AKey, std::string_view AQuestions) {
  const int32_t index = IndexOfKey(AKey);
  if (index < 0) return;
  size_t start = 0;
  while (start <= AQuestions.size()) {
    size_t end = AQuestions.find(';', start);
    if (end == std::string_view::npos) end = AQuestions.size();
    std::string q = Trim(AQuestions.substr(start, end - start));
    if (!q.empty()) {
      AddWeighted(FDocs[static_cast<size_t>(index)], q, 2);
      FQuestions.emplace_back(index, std::move(q));
    }
    start = end + 1;
  }
  FBuilt = false;
}

// Replaces the list; in Ask one of the words is enough. Each entry should be a single word, as it
// is compared with single terms, and is trimmed because Normalize can leave a blank at its edge.
void TzlAnswerEngine::SetRequire(const std::string& AKey, const std::vector<std::string>& AWords) {
  const int32_t index = IndexOfKey(AKey);
  if (index < 0) return;
  auto& req = FDocs[static_cast<size_t>(index)].Require;
  req.clear();
  for (const auto& w : AWords) req.push_back(Stem(Trim(Normalize(w))));
}

int32_t TzlAnswerEngine::IndexOfKey(const std::string& AKey) const {
  auto it = FKeys.find(AKey);
  return it == FKeys.end() ? -1 : it->second;
}

void TzlAnswerEngine::Build() {
  FDf.clear();
  FVocab.clear();
  FVocabByLength.clear();
  FBase.reset();
  int64_t total = 0;
  // Each document lists a term once, so FDf counts documents, not occurrences.
  for (const auto& d : FDocs) {
    total += d.Len;
    for (const auto& [t, tf] : d.Terms) ++FDf[t];
  }
  FAvgLen = FDocs.empty() ? 1.0 : static_cast<double>(total) / static_cast<double>(FDocs.size());
  // Synonyms join the vocabulary so that misspelt ones can be corrected too; emplace leaves the
  // counts of words from documents untouched.
  FVocab = FDf;
  for (const auto& g : FSynonyms)
    for (const auto& s : g) FVocab.emplace(s, 1);
  // Grouped by length in code points, the form in which Correct searches.
  for (const auto& [t, df] : FVocab) {
    std::u32string u = Utf8ToUtf32(t);
    if (FVocabByLength.size() <= u.size()) FVocabByLength.resize(u.size() + 1);
    FVocabByLength[u.size()].push_back({std::move(u), df});
  }
  // Must be set before the training features are made: they pass through Correct, and samples
  // should be corrected the same way as later questions.
  FVocabBuilt = true;
  FBuilt = true;
  FBase = std::make_unique<TzlClassifier>(kDimension, 0);
  FBase->SetName("antworten-basis");
  std::vector<TzlExample> examples;
  for (const auto& [index, q] : FQuestions)
    examples.push_back(ZlExample(Features(q), FDocs[static_cast<size_t>(index)].Key, 1.0, "frage"));
  // Titles train with weight 0.6 against 1.0 for sample questions, so a document without any
  // questions still has a class.
  for (const auto& d : FDocs)
    examples.push_back(ZlExample(Features(d.Title + " " + (d.Kind == akHowTo ? d.Group : std::string())), d.Key, 0.6, "titel"));
  FExamples = static_cast<int32_t>(examples.size());
  if (!examples.empty()) {
    FBase->SetLearningRate(0.2);
    FBase->Train(examples, kEpochs, kSeed);
  }
}

// The share of the question's distinct terms that the document holds, weighted by rarity; synonyms
// do not count.
double TzlAnswerEngine::CoverageOf(const std::vector<std::string>& ACorrected, const TDoc& ADoc) const {
  const double n = static_cast<double>(FDocs.size());
  std::unordered_set<std::string> seen;
  double all = 0, held = 0;
  for (const auto& t : ACorrected) {
    if (!seen.insert(t).second) continue;
    auto it = FDf.find(t);
    // An unknown word weighs as if it were in half a document, more than any known one. With ten
    // documents, a term in all of them weighs 0.69, in one 2.40, an unknown one 3.04; a document
    // holding the first two covers 3.09 / 6.14, about 0.50.
    const double w = it != FDf.end() ? std::log(n / it->second + 1) : std::log(2 * n + 1);
    all += w;
    if (ADoc.Terms.count(t)) held += w;
  }
  return all > 0 ? held / all : 0.0;
}

double TzlAnswerEngine::Coverage(std::string_view AQuestion, int32_t AIndex) {
  if (!FBuilt) Build();
  return CoverageOf(CorrectedTerms(AQuestion), Doc(AIndex));
}

std::vector<double> TzlAnswerEngine::Bm25Of(const TzlTermWeights& AExpanded) const {
  const double N = static_cast<double>(FDocs.size());
  std::vector<double> score(FDocs.size(), 0.0);
  for (size_t d = 0; d < FDocs.size(); ++d) {
    const TDoc& doc = FDocs[d];
    for (const auto& t : AExpanded.Order) {
      auto tf = doc.Terms.find(t);
      if (tf == doc.Terms.end()) continue;
      auto df = FDf.find(t);
      if (df == FDf.end()) continue;
      // The added 1 keeps the value positive even for a term in every document: with ten documents
      // 0.05, against 1.99 for a term in one.
      const double idf = std::log((N - df->second + 0.5) / (df->second + 0.5) + 1);
      const double f = tf->second;
      // Repetition pays less and less and stays below 2.2. In a document of average length a count
      // of 1 gives 1.0 and a count of 3 gives 1.57.
      const double norm = f * (kK1 + 1) / (f + (doc.Len * kB / FAvgLen + (1 - kB)) * kK1);
      score[d] += AExpanded.Get(t) * idf * norm;
    }
  }
  return score;
}

std::vector<double> TzlAnswerEngine::Bm25(std::string_view AQuestion) {
  if (!FBuilt) Build();
  return Bm25Of(ExpandedTerms(AQuestion));
}

std::vector<TzlAnswerHit> TzlAnswerEngine::Ask(std::string_view AQuestionIn, int32_t AMax, IzlLearner* ALearner) {
  const std::string_view AQuestion = Bounded(AQuestionIn);
  if (Trim(AQuestion).empty()) return {};
  if (!FBuilt) Build();
  // Leaves before the maximum of an empty score list would be read below.
  if (FDocs.empty()) return {};
  const size_t n = FDocs.size();
  const double N = static_cast<double>(n);
  const std::string normalized = Normalize(AQuestion);
  const std::vector<std::string> raw = TermsOfNormalized(normalized);
  std::vector<std::string> corrected;
  std::unordered_map<std::string, std::string> fixes;
  int32_t total = 0, known = 0;
  std::string unknownWords;
  for (const auto& t : raw) {
    auto it = fixes.find(t);
    if (it == fixes.end()) it = fixes.emplace(t, Correct(t)).first;
    corrected.push_back(it->second);
    ++total;
    // Known words are looked up by the uncorrected term. Unknown terms of two characters count in
    // the total but are not listed.
    if (FVocab.count(it->second) || FKnown.count(t)) {
      ++known;
    } else if (CodePointCount(t) >= 3) {
      if (!unknownWords.empty()) unknownWords += ", ";
      unknownWords += "„" + t + "“";
    }
  }
  const TzlTermWeights E = ExpandedOf(corrected);
  bool definition = false;
  if (!FDefinePattern.empty()) {
    if (!FDefineRx) FDefineRx = Compiled(FDefinePattern);
    definition = FDefineRx->IsMatch(" " + normalized + " ");
  }

  std::vector<double> score = Bm25Of(E);
  // Scales the best text score to 1, so the fixed bonuses below weigh the same for every question.
  const double maxBm25 = *std::max_element(score.begin(), score.end());
  if (maxBm25 > 0)
    for (auto& s : score) s /= maxBm25;
  // A title word in at most two documents earns the full 0.5, a common one less. With 20
  // documents, a word in ten of them gets 0.5 * 1.10 / 2.40, about 0.23.
  const double titleScale = std::log(N / 2 + 1);
  for (size_t d = 0; d < n; ++d) {
    if (score[d] <= 0) continue;
    const TDoc& doc = FDocs[d];
    std::unordered_set<std::string> seen;
    for (const auto& u : doc.TitleTerms) {
      if (!seen.insert(u).second || !E.Has(u)) continue;
      auto df = FDf.find(u);
      if (df == FDf.end()) continue;
      score[d] += E.Get(u) * 0.5 * std::min(1.0, std::log(N / df->second + 1) / titleScale);
    }
    if (!doc.Require.empty() &&
        std::none_of(doc.Require.begin(), doc.Require.end(), [&](const std::string& r) { return E.Has(r); }))
      score[d] *= 0.4;
    // A score of 1.0 becomes 1.9 for a definition question and 0.6 otherwise. The penalty for
    // missing required words comes earlier and so does not reduce the two additions from here on.
    if (doc.Kind == akKnowledge) score[d] = definition ? score[d] * 1.6 + 0.3 : score[d] * 0.6;
    // A title of up to three terms, all asked for literally, earns a bonus; synonyms weigh 0.6 and
    // do not satisfy this.
    if (!doc.TitleTerms.empty() && doc.TitleTerms.size() <= 3 &&
        std::all_of(doc.TitleTerms.begin(), doc.TitleTerms.end(), [&](const std::string& u) { return E.Get(u) >= 1.0; }))
      score[d] += 0.4;
  }
  std::vector<TzlFeature> features;
  bool haveFeatures = false;
  // Both classifiers use the same features, which are built only if one of them runs.
  auto featuresOnce = [&]() -> const std::vector<TzlFeature>& {
    if (!haveFeatures) features = FeaturesOf(corrected, E);
    haveFeatures = true;
    return features;
  };
  // The built-in classifier only counts when some document shares a word with the question; the
  // caller's learner below can also raise a document that shares none.
  if (FBase && FBase->ClassCount() > 0 && maxBm25 > 0) {
    for (const auto& c : FBase->Predict(featuresOnce()).Scores) {
      if (c.Probability < 0.1) continue;
      const int32_t k = IndexOfKey(c.ClassName);
      if (k >= 0) score[static_cast<size_t>(k)] += 2 * c.Probability;
    }
  }
  if (ALearner && ALearner->Ready()) {
    for (const auto& c : ALearner->Predict(featuresOnce()).Scores) {
      if (c.Probability < 0.2) continue;
      // Class names are document keys; a learner may know keys that are not loaded here, and those
      // are passed over.
      const int32_t k = IndexOfKey(c.ClassName);
      if (k >= 0) score[static_cast<size_t>(k)] += 1.5 * c.Probability;
    }
  }
  const double top = *std::max_element(score.begin(), score.end());
  // Only scales down, so a weak best match keeps its low score.
  if (top > 1)
    for (auto& s : score) s /= top;
  std::vector<int32_t> order(n);
  std::iota(order.begin(), order.end(), 0);
  // Stable, so equal scores keep the order in which documents were added.
  std::stable_sort(order.begin(), order.end(), [&](int32_t a, int32_t b) { return score[a] > score[b]; });
  std::vector<TzlAnswerHit> hits;
  const size_t take = std::min(static_cast<size_t>(std::max(AMax, 0)), n);
  for (size_t i = 0; i < take; ++i) {
    const int32_t d = order[i];
    if (score[d] <= 0.05) break;
    TzlAnswerHit h;
    h.Index = d;
    h.Key = FDocs[d].Key;
    h.Score = score[d];
    h.Coverage = CoverageOf(corrected, FDocs[d]);
    hits.push_back(std::move(h));
  }
  if (!hits.empty()) {
    hits[0].UnknownWords = unknownWords;
    // The runner-up is read from the full ranking, so this also works when only one hit was
    // requested. With five terms, two known ones are too few (4 < 5); with four terms, two
    // suffice.
    hits[0].Unsure = (n >= 2 && hits[0].Score - score[order[1]] < 0.06) || (total >= 1 && 2 * known < total);
  }
  return hits;
}
