/*
 * Judges the XML of a UBL or CII invoice against the syntax rules of its binding and appends a
 * finding where a rule is broken. RulesOf compiles the included rule tables once into look-up
 * structures. Each call to EiJudgeSyntax then flattens the document into an array of TElem and
 * visits it in document order, judging an element under the first context that matches it. Plain
 * rules are decided by counting the matches of their path, the others by functions in HandRules.
 * Counters and name keys outlive a document, per thread and binding, so a generation number tells
 * a context's counts from older ones.
 */
#include "einvoice/validate/zefEInvoice.ValidateSyntax.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <string_view>
#include <unordered_map>

#include "einvoice/syntax/zefEInvoice.Cii.h"
#include "einvoice/syntax/zefEInvoice.Ubl.h"
#include "einvoice/validate/zefEInvoice.ValidateJudge.h"
#include "einvoice/syntax/zefEInvoice.Xml.h"
#include "platform/rtl/zefRtl.Translate.h"

namespace {

using namespace zefEiJudge;
using N = const TeiXmlNode*;

// One row of a context table. Match holds alternatives parted by " | ", each a path followed by
// predicates that start with #: //ram:*#ends=ID would mean any ram element whose name ends in ID,
// wherever it stands. The position of the row matters, because Visit stops at the first context
// that matches.
struct TSyntaxContextDef {
  int Priority;
  const char* Match;
};
// One row of a rule table. Context is an index into the context table of the same binding, and
// Count is read for the kinds M and X only. Path starts at the context element, or anywhere in the
// document when it begins with //; a step may list alternatives parted by a bare |, and a last
// step with @ asks for an attribute. The order of the rows is also the order of the findings
// within one context.
struct TSyntaxRuleDef {
  const char* Id;
  int Context;
  char Flag;  // 'E' fatal, 'W' warning
  char Kind;  // 'A' absent, 'M' at most, 'X' exactly, 'P' present, 'H' written out below
  int Count;
  const char* Path;
};

#include "einvoice/validate/zefEInvoice.SyntaxRules.inc"

// NsOf and the Namespaces lists hand out pointers to these strings, so the namespaces are compared
// without building new strings.
const std::string kRam(kEiCiiRam), kRsm(kEiCiiRsm), kUdt(kEiCiiUdt), kQdt(kEiCiiQdt);
const std::string kCac(kEiUblCac), kCbc(kEiUblCbc), kUblInv(kEiUblInvoice), kUblCn(kEiUblCreditNote),
    kExt("urn:oasis:names:specification:ubl:schema:xsd:CommonExtensionComponents-2");

// Turns a prefix of the rule tables into its namespace. The last return of each branch takes every
// prefix not named before it: in CII that is qdt, in UBL the extension namespace. A new prefix in
// the tables therefore needs its own line here.
const std::string* NsOf(TeiSyntaxBinding ABinding, std::string_view APrefix) {
  if (ABinding == sbCii) {
    if (APrefix == "ram") return &kRam;
    if (APrefix == "rsm") return &kRsm;
    if (APrefix == "udt") return &kUdt;
    return &kQdt;
  }
  if (APrefix == "cac") return &kCac;
  if (APrefix == "cbc") return &kCbc;
  if (APrefix == "ubl") return &kUblInv;
  if (APrefix == "cn") return &kUblCn;
  return &kExt;
}

// Always yields at least one piece: an empty text gives one empty piece, and "A/B/" gives "A", "B"
// and "". The pieces are views into AText, which has to outlive them; the table strings passed in
// here do.
std::vector<std::string_view> Split(std::string_view AText, std::string_view ASep) {
  std::vector<std::string_view> r;
  for (size_t at = 0;;) {
    const size_t next = AText.find(ASep, at);
    r.push_back(AText.substr(at, next == std::string_view::npos ? std::string_view::npos : next - at));
    if (next == std::string_view::npos) return r;
    at = next + ASep.size();
  }
}

bool EndsWith(std::string_view AText, std::string_view AEnd) {
  return AText.size() >= AEnd.size() && AText.substr(AText.size() - AEnd.size()) == AEnd;
}

// Names are looked up once per element and compared as numbers from then on: a key holds the
// namespace in its upper half and the local name in its lower half (0: a name no rule knows).
constexpr uint16_t kAnyName = 0xFFFF;
// The wildcard of a step's namespace, as kAnyName is that of its name. Both halves of a key are 16
// bits wide, so real ids have to stay below 0xFFFF.
constexpr uint16_t kAnyNs = 0xFFFF;

// Element names are short: their length and a few bytes at either end tell them apart well
// enough, at a fraction of a full hash.
struct TViewHash {
  using is_transparent = void;
  // From eight bytes on, head and tail are the first and the last eight and may overlap: for a
  // name of ten bytes they cover bytes 0 to 7 and 2 to 9. Long names that differ only in the
  // middle get the same hash, which is harmless because find also compares the bytes. The value
  // depends on the machine's byte order and is only fit for use in memory.
  size_t operator()(std::string_view A) const {
    uint64_t head = 0, tail = 0;
    if (A.size() >= 8) {
      std::memcpy(&head, A.data(), 8);
      std::memcpy(&tail, A.data() + A.size() - 8, 8);
    } else {
      // A short name is packed byte by byte into head, so nothing is read beyond its end.
      for (size_t i = 0; i < A.size(); ++i) head = head << 8 | uint8_t(A[i]);
    }
    return size_t((head * 0x9E3779B97F4A7C15ull) ^ (tail * 0xC2B2AE3D27D4EB4Full) ^ A.size());
  }
};
// Open addressing, a power of two of slots kept at most a quarter full: a look-up is a hash, a
// probe or two and one comparison.
class TNameTable {
 public:
  // A slot with Id 0 is free, which is why NameId numbers names from 1. The hash is kept so that a
  // probe can reject most other names without touching their bytes.
  struct TSlot {
    size_t Hash = 0;
    std::string Name;
    uint16_t Id = 0;
  };
  // Probes from the home slot onwards until the name or a free slot turns up. The loop ends
  // because emplace keeps three quarters of the slots free. The returned pointer is good only
  // until the next emplace, which may move the slots.
  const TSlot* find(std::string_view AName) const {
    if (FSlots.empty()) return nullptr;
    const size_t h = TViewHash()(AName), mask = FSlots.size() - 1;
    for (size_t i = h & mask;; i = (i + 1) & mask) {
      const TSlot& s = FSlots[i];
      if (!s.Id) return nullptr;
      if (s.Hash == h && s.Name.size() == AName.size() && std::memcmp(s.Name.data(), AName.data(), AName.size()) == 0)
        return &s;
    }
  }
  // Lets callers write the usual comparison of find() with end(); a miss is nullptr.
  const TSlot* end() const { return nullptr; }
  // Does not look for an existing entry, so callers ask find first. The table grows before the
  // insertion: the first 16 names fit the initial 64 slots, and the 17th (17 * 4 = 68) doubles
  // them to 128.
  void emplace(std::string AName, uint16_t AId) {
    if ((FCount + 1) * 4 > FSlots.size()) Grow();
    Put(std::move(AName), AId);
    ++FCount;
  }
  size_t size() const { return FCount; }

 private:
  std::vector<TSlot> FSlots;
  size_t FCount = 0;
  // Expects a free slot to exist and leaves the count alone, so that Grow can use it to move
  // entries.
  void Put(std::string AName, uint16_t AId) {
    const size_t h = TViewHash()(AName), mask = FSlots.size() - 1;
    size_t i = h & mask;
    while (FSlots[i].Id) i = (i + 1) & mask;
    FSlots[i] = {h, std::move(AName), AId};
  }
  // Entries have to be put in again rather than copied, since their home slot depends on the mask
  // and thus on the table's size. Their ids stay the same.
  void Grow() {
    std::vector<TSlot> old = std::move(FSlots);
    FSlots.assign(old.empty() ? 64 : old.size() * 2, TSlot());
    for (TSlot& s : old)
      if (s.Id) Put(std::move(s.Name), s.Id);
  }
};

// The context predicates that test the element's own name.
enum : uint8_t { peId = 1, peDocumentContext = 2, peReferenced = 4, peAmount = 8, peQuantity = 16, peTradeTax = 32,
                 peBinaryObject = 64, pePriceAmount = 128 };
// One name can carry several flags: PriceAmount ends in both Amount and PriceAmount and yields 8 +
// 128 = 136. Contexts then test endings with a bit operation instead of comparing text.
uint8_t EndsFlags(std::string_view ALocal) {
  uint8_t f = 0;
  // Most names end otherwise: their last letter tells at once.
  const char last = ALocal.empty() ? 0 : ALocal.back();
  // The letters are the last ones of the endings tested below. A new ending with another last
  // letter has to be added here too, or its flag is never set.
  if (last != 'D' && last != 'r' && last != 't' && last != 'y' && last != 'x') return 0;
  if (EndsWith(ALocal, "ID")) f |= peId;
  if (EndsWith(ALocal, "DocumentContextParameter")) f |= peDocumentContext;
  if (EndsWith(ALocal, "ReferencedDocument")) f |= peReferenced;
  if (EndsWith(ALocal, "Amount")) f |= peAmount;
  if (EndsWith(ALocal, "Quantity")) f |= peQuantity;
  if (EndsWith(ALocal, "TradeTax")) f |= peTradeTax;
  if (EndsWith(ALocal, "BinaryObject")) f |= peBinaryObject;
  if (EndsWith(ALocal, "PriceAmount")) f |= pePriceAmount;
  return f;
}
// Translates the ending named in a context's #ends= predicate into its flag. An ending not listed
// falls through to BinaryObject, so a new one needs a line here as well as in EndsFlags.
uint8_t EndsFlagOf(std::string_view AEnd) {
  if (AEnd == "ID") return peId;
  if (AEnd == "DocumentContextParameter") return peDocumentContext;
  if (AEnd == "ReferencedDocument") return peReferenced;
  if (AEnd == "Amount") return peAmount;
  if (AEnd == "Quantity") return peQuantity;
  if (AEnd == "TradeTax") return peTradeTax;
  return peBinaryObject;
}

// A step as numbers. By default it matches every element; Step narrows the namespace, the name or
// both.
struct TStepName {
  uint16_t Ns = kAnyNs, Name = kAnyName;
};

// One alternative of a context: its steps, from the root or anywhere, and the last step's
// predicate.
struct TContextAlt {
  // True for a path that starts at the document's root, false for one starting with //. AltMatches
  // then demands that nothing stands above the first step.
  bool Anchored = false;
  std::vector<TStepName> Steps;
  uint8_t Ends = 0;
  uint16_t NotName = 0;  // in ram
  int Charge = -1;       // 0/1: a ChargeIndicator child reads false/true
  bool Format102 = false, UblAmount = false;
};

// The child steps of a context's tests as a tree: each node the rules whose path ends there.
struct TTrieNode {
  // A step with alternatives leads to one kid per alternative. The list is sorted by key once the
  // tree is complete, because TrieWalk searches it by bisection.
  std::vector<std::pair<uint32_t, uint32_t>> Kids;  // key of a step (one alternative), node
  std::vector<std::pair<uint32_t, int>> Ends;        // rule, attribute bit or -1
  // For a node of many kids, by name id: 0 none has it, else the one kid's index + 1, or
  // kSeveralKids, so that the children of a large context are looked up without a search.
  std::vector<uint16_t> ByName;
};
// Marks a name that several kids share in different namespaces; TrieWalk then falls back to the
// search by full key.
constexpr uint16_t kSeveralKids = 0xFFFF;

struct TContext {
  std::vector<TContextAlt> Alts;
  // The name endings one of which the element needs (0xFF: any).
  uint8_t EndsNeeded = 0xFF;
  std::vector<uint32_t> Rules;
  // The rules to judge whatever the tree walk found: all but those of an absent or a bounded
  // path, which can only fail where the walk counted them.
  std::vector<uint32_t> Always;
  // Starts with the root node, index 0, which stands for the context element itself.
  std::vector<TTrieNode> Trie{1};
};

// A test's path: child steps (each with alternatives), or steps anywhere in the document, and
// an attribute at its end.
struct TTest {
  bool Global = false;
  // The outer list holds the steps from left to right, the inner one the alternatives of a step.
  std::vector<std::vector<TStepName>> Steps;
  int Attr = -1;
  bool HasAttr = false;
};

struct TRun;
using THand = bool (*)(N AContext, TRun& ARun);
const std::unordered_map<std::string_view, THand>& HandRules();
struct TText {
  const char* Text;
  const char* Term;
};
const std::unordered_map<std::string_view, TText>& OwnTexts();

struct TBindingRules {
  TeiSyntaxBinding Binding = sbCii;
  std::vector<const std::string*> Namespaces;  // by id - 1
  TNameTable Names, Attrs;
  std::vector<std::string> AttrNames;
  std::vector<uint8_t> NameEnds;  // by name id
  std::vector<TContext> Contexts;
  // By name id (0 for names no rule knows): the contexts that may match, highest priority first.
  std::vector<std::vector<uint16_t>> Candidates;
  // The same in one piece, read for every element: name id i's contexts are CandidateList
  // [CandidateStart[i], CandidateStart[i + 1]), and ContextEnds the contexts' EndsNeeded.
  std::vector<uint32_t> CandidateStart;
  std::vector<uint16_t> CandidateList;
  std::vector<uint8_t> ContextEnds;
  std::vector<TTest> Tests;  // by rule
  const TSyntaxRuleDef* Defs = nullptr;
  size_t Count = 0;
  // Tests anywhere in the document: by the name id of their last step, and those of an
  // attribute alone.
  std::vector<std::vector<uint32_t>> GlobalByName;
  std::vector<uint32_t> GlobalAttrOnly, GlobalRules;
  // By rule: the code of a rule written out, its own text and term (nullptr: the kind's text).
  std::vector<THand> Hand;
  // By rule written out: a name (or an attribute bit + 1) without which nothing in the document
  // can break it, so that most documents never call it.
  std::vector<uint16_t> HandName;
  std::vector<int> HandAttr;
  std::vector<const char*> OwnText, OwnTerm;

  // Gives a name its number, from 1 upwards. Without AAdd an unknown name gives 0. NameEnds grows
  // along with it, so it can be indexed by every id handed out.
  uint16_t NameId(std::string_view ALocal, bool AAdd) {
    auto it = Names.find(ALocal);
    if (it != Names.end()) return it->Id;
    if (!AAdd) return 0;
    const uint16_t id = uint16_t(Names.size() + 1);
    Names.emplace(std::string(ALocal), id);
    NameEnds.resize(id + 1);
    NameEnds[id] = EndsFlags(ALocal);
    return id;
  }
  int AttrBit(std::string_view AName) {
    auto it = Attrs.find(AName);
    if (it != Attrs.end()) return it->Id;
    const int bit = int(Attrs.size());
    Attrs.emplace(std::string(AName), uint16_t(bit));
    AttrNames.emplace_back(AName);
    return bit;
  }
  // The id is the position in Namespaces plus 1; 0 stands for a namespace the binding does not
  // know. In CII ram is 1, rsm 2, udt 3 and qdt 4. Comparing the sizes first settles most
  // mismatches cheaply.
  uint16_t NsId(const std::string& AUri) const {
    for (size_t i = 0; i < Namespaces.size(); ++i)
      if (Namespaces[i]->size() == AUri.size() && *Namespaces[i] == AUri) return uint16_t(i + 1);
    return 0;
  }
  // Compiles one step: "*" matches any element, "ram:*" any element of ram, a bare name that name
  // in any namespace, and "ram:ID" exactly one key. Names met here are added to the table, so
  // later look-ups in a document can find them.
  TStepName Step(std::string_view AStep) {
    const size_t colon = AStep.find(':');
    if (colon == std::string_view::npos) return {kAnyNs, AStep == "*" ? kAnyName : NameId(AStep, true)};
    const std::string_view local = AStep.substr(colon + 1);
    return {NsId(*NsOf(Binding, AStep.substr(0, colon))), local == "*" ? kAnyName : NameId(local, true)};
  }
  // The key of a name that rules ask for, or plain 0 when the table lacks the name. The KeyOf of
  // TSyntaxRun differs on purpose: it keeps the namespace even then, so that steps such as ram:*
  // still match elements with unknown names.
  uint32_t KeyOf(const std::string& ANs, std::string_view ALocal) const {
    auto it = Names.find(ALocal);
    return it == Names.end() ? 0 : uint32_t(NsId(ANs)) << 16 | it->Id;
  }
};

// An element of the document as the rules see it.
struct TElem {
  N Node;
  uint32_t Key;
  // Links are indexes into the element array, not pointers, since the array moves while it grows;
  // -1 means none. A parent always has a smaller index than its children.
  int32_t Parent, First = -1, Next = -1;
  // One bit per attribute name the rules ask for, so 64 bits are the limit for a binding's tables.
  uint64_t Attrs;
  uint8_t Ends;
};

// Each half of the key is either a wildcard in the step or has to be equal. In CII ram:* is Ns 1
// with any name, so it accepts every key whose upper half is 1.
bool NameMatches(const TStepName& S, uint32_t AKey) {
  return (S.Name == kAnyName || S.Name == (AKey & 0xFFFF)) && (S.Ns == kAnyNs || S.Ns == (AKey >> 16));
}

// Reads the direct cbc:ChargeIndicator children, with surrounding blanks removed. Without such a
// child, or with another text than true, 1, false or 0, neither a charge=true nor a charge=false
// context matches.
bool ChargeIs(N ANode, int AValue) {
  for (int32_t i = 0; i < ANode->Count(); ++i) {
    N c = ANode->Children(i);
    if (c->LocalName() != "ChargeIndicator" || c->NamespaceURI() != kCbc) continue;
    const std::string_view v = TrimmedView(c->Text());
    if (AValue == 0 ? v == "false" || v == "0" : v == "true" || v == "1") return true;
  }
  return false;
}

// An attribute that is present but empty counts as present here, which a test of AttrView's result
// for emptiness could not tell.
bool HasAttrNoNs(N ANode, std::string_view ALocal) {
  for (const TeiXmlAttribute& a : ANode->Attributes())
    if (a.LocalName == ALocal && a.NamespaceURI.empty()) return true;
  return false;
}

// Names the rules written out look for besides those of the table.
const char* const kHandNames[] = {"ApplicableTradeTax", "SpecifiedTradeSettlementPaymentMeans", "AdditionalDocumentReference",
                                  "PartyIdentification", "PaymentID", "PaymentMeansCode", "Price", "AllowanceCharge",
                                  "TaxTotalAmount", "ChargeIndicator", "AttachmentBinaryObject", "BasisAmount",
                                  "DueDateTypeCode", "ExemptionReason", "ExemptionReasonCode", "FormattedIssueDateTime",
                                  "GlobalID", "Name", "OriginTradeCountry", "ReferenceTypeCode", "TaxPointDate",
                                  "TypeCode", "URIID"};

// Compiles both bindings on the first call, whichever is asked for, and returns references that
// stay good for the rest of the program. Function-local statics make the first call from several
// threads well defined. Nothing changes the tables afterwards, so threads read them without locks.
const TBindingRules& RulesOf(TeiSyntaxBinding ABinding) {
  auto build = [](TeiSyntaxBinding B, const TSyntaxContextDef* AContexts, size_t AContextCount,
                  const TSyntaxRuleDef* ARules, size_t ARuleCount) {
    TBindingRules r;
    r.Binding = B;
    // Slot 0 belongs to the names no rule knows; real ids start at 1.
    r.NameEnds.resize(1);
    r.Namespaces = B == sbCii ? std::vector<const std::string*>{&kRam, &kRsm, &kUdt, &kQdt}
                              : std::vector<const std::string*>{&kCac, &kCbc, &kUblInv, &kUblCn, &kExt};
    r.Defs = ARules;
    r.Count = ARuleCount;
    // Functions in HandRules look names up by key, and a name missing from the table would find no
    // elements. A name that such a rule passes to ForNamed, HasChild or KeyOf therefore has to
    // stand in kHandNames, in the triggers or in a table path.
    for (const char* n : kHandNames) r.NameId(n, true);
    r.AttrBit("format");
    r.AttrBit("unitCode");
    for (size_t i = 0; i < AContextCount; ++i) {
      TContext c;
      for (std::string_view alt : Split(AContexts[i].Match, " | ")) {
        TContextAlt a;
        const std::vector<std::string_view> parts = Split(alt, "#");
        std::string_view path = parts[0];
        // Only a leading // leaves the path free to start anywhere. The slashes are stripped
        // afterwards, so this has to be asked first.
        a.Anchored = path.substr(0, 2) != "//";
        while (!path.empty() && path.front() == '/') path.remove_prefix(1);
        for (std::string_view s : Split(path, "/")) a.Steps.push_back(r.Step(s));
        for (size_t k = 1; k < parts.size(); ++k) {
          const std::string_view p = parts[k];
          // The predicates known to contexts. Others are passed over silently, so a new one in the
          // table needs a branch here, a field in TContextAlt and a test in AltMatches.
          if (p.substr(0, 5) == "ends=") a.Ends = EndsFlagOf(p.substr(5));
          else if (p.substr(0, 4) == "not=") a.NotName = r.NameId(p.substr(4), true);
          else if (p == "format102") a.Format102 = true;
          else if (p == "charge=false") a.Charge = 0;
          else if (p == "charge=true") a.Charge = 1;
          else if (p == "ublamount") a.UblAmount = true;
        }
        c.Alts.push_back(std::move(a));
      }
      r.Contexts.push_back(std::move(c));
    }
    for (size_t i = 0; i < ARuleCount; ++i) {
      TContext& ctx = r.Contexts[size_t(ARules[i].Context)];
      // Rules are added in table order, which keeps Rules and Always sorted by rule number; the
      // merge in JudgeContext relies on that.
      ctx.Rules.push_back(uint32_t(i));
      TTest t;
      std::string_view path = ARules[i].Path;
      // As with contexts, // has to be recognised before the slashes are stripped. Such a test is
      // counted over the whole document, the others from the context element.
      t.Global = path.substr(0, 2) == "//";
      while (!path.empty() && path.front() == '/') path.remove_prefix(1);
      if (!path.empty())
        for (std::string_view s : Split(path, "/")) {
          if (s.front() == '@') {
            t.Attr = r.AttrBit(s.substr(1));
            t.HasAttr = true;
            continue;
          }
          std::vector<TStepName> alts;
          for (std::string_view a : Split(s, "|")) alts.push_back(r.Step(a));
          t.Steps.push_back(std::move(alts));
        }
      // Rules written out are left out of all counting. Their parsed path stays in Tests only to
      // keep that list aligned with the rule numbers.
      if (ARules[i].Kind != 'H') {
        if (t.Global) {
          r.GlobalRules.push_back(uint32_t(i));
          if (t.Steps.empty()) r.GlobalAttrOnly.push_back(uint32_t(i));
        } else {
          // Every combination of the steps' alternatives is a path of the tree.
          std::vector<uint32_t> at{0};
          // Paths with a common beginning share nodes, so one walk below the context serves all
          // its rules. A path "A|B/C" first reaches the nodes of A and B and then a C under each,
          // and the rule is entered at both C nodes. A path without steps, such as a lone
          // attribute, stays at node 0 and tests the context element itself.
          for (const auto& step : t.Steps) {
            std::vector<uint32_t> next;
            for (uint32_t n : at)
              for (const TStepName& s : step) {
                const uint32_t key = uint32_t(s.Ns) << 16 | s.Name;
                // 0 can mean "no such kid yet" because the root is never anyone's kid.
                uint32_t child = 0;
                for (const auto& [k, v] : ctx.Trie[n].Kids)
                  if (k == key) child = v;
                if (!child) {
                  child = uint32_t(ctx.Trie.size());
                  ctx.Trie[n].Kids.push_back({key, child});
                  // Growing Trie may move every node, which is why nodes are addressed by index
                  // throughout and no reference to one is kept across this call.
                  ctx.Trie.emplace_back();
                }
                next.push_back(child);
              }
            at = std::move(next);
          }
          for (uint32_t n : at) ctx.Trie[n].Ends.push_back({uint32_t(i), t.HasAttr ? t.Attr : -1});
        }
      }
      r.Tests.push_back(std::move(t));
    }
    // A rule may be listed here only if it holds in every document without the named element, for
    // Judge then skips it unseen. UBL-SR-53 is missing for that reason: it breaks when
    // cbc:CompanyID is absent. The names are added to the table, so this has to run before the
    // lists sized by the number of names are built.
    static const std::pair<std::string_view, const char*> kTriggers[] = {
        {"CII-SR-046", "GlobalID"}, {"CII-SR-090", "OriginTradeCountry"}, {"CII-SR-119", "AppliedTradeAllowanceCharge"},
        {"CII-SR-474", "AdditionalReferencedDocument"}, {"CII-SR-449", "GlobalID"}, {"CII-SR-450", "GlobalID"},
        {"CII-SR-451", "GlobalID"}, {"CII-SR-457", "AdditionalReferencedDocument"},
        {"CII-SR-458", "AdditionalReferencedDocument"}, {"CII-SR-475", "AdditionalReferencedDocument"},
        {"CII-SR-476", "AdditionalReferencedDocument"}, {"CII-SR-465", "DepartmentName"}, {"CII-SR-466", "DepartmentName"},
        {"CII-SR-462", "DueDateTypeCode"}, {"CII-SR-470", "SpecifiedTradeSettlementPaymentMeans"},
        {"CII-SR-467", "SpecifiedTradeSettlementPaymentMeans"}, {"CII-SR-468", "Information"}, {"CII-DT-015", "URIID"},
        {"CII-DT-018", "TypeCode"}, {"CII-DT-021", "Name"}, {"CII-DT-022", "AttachmentBinaryObject"},
        {"CII-DT-024", "ReferenceTypeCode"}, {"CII-DT-027", "FormattedIssueDateTime"}, {"CII-DT-037", "TypeCode"},
        {"CII-DT-041", "BasisAmount"}, {"CII-DT-052", "ExemptionReasonCode"}, {"CII-DT-098", "ExemptionReason"},
        {"CII-DT-054", "TaxPointDate"}, {"CII-DT-058", "DueDateTypeCode"}, {"UBL-SR-51", "AddressLine"},
        {"UBL-CR-002", "UBLVersionID"}, {"UBL-CR-412", "PaymentDueDate"}, {"UBL-CR-665", "AdditionalDocumentReference"},
        {"UBL-CR-666", "AdditionalDocumentReference"}, {"UBL-CR-673", "AdditionalDocumentReference"},
        {"UBL-SR-04", "AdditionalDocumentReference"}, {"UBL-SR-12", "CompanyID"}, {"UBL-SR-13", "CompanyID"},
        {"UBL-SR-18", "CompanyID"}, {"UBL-SR-29", "PartyIdentification"}, {"UBL-SR-44", "PaymentID"},
        {"UBL-SR-47", "PaymentMeansCode"}};
    // The same shortcut for rules that need an attribute to be broken. The entry for UBL-DT-18
    // also puts "name" into the attribute table, which that rule's function relies on.
    static const std::pair<std::string_view, const char*> kAttrTriggers[] = {{"UBL-DT-18", "name"}, {"CII-DT-033", "unitCode"}};
    for (size_t i = 0; i < ARuleCount; ++i) {
      uint16_t name = 0;
      int attr = -1;
      for (const auto& [id, n] : kTriggers)
        if (id == ARules[i].Id) name = r.NameId(n, true);
      for (const auto& [id, n] : kAttrTriggers)
        if (id == ARules[i].Id) attr = r.AttrBit(n);
      r.HandName.push_back(name);
      r.HandAttr.push_back(attr);
    }
    // Resolves the maps by rule id once, so that judging only indexes arrays. An H rule without a
    // function keeps nullptr and is never judged.
    for (size_t i = 0; i < ARuleCount; ++i) {
      auto h = HandRules().find(ARules[i].Id);
      r.Hand.push_back(ARules[i].Kind == 'H' && h != HandRules().end() ? h->second : nullptr);
      auto o = OwnTexts().find(ARules[i].Id);
      r.OwnText.push_back(o != OwnTexts().end() ? o->second.Text : nullptr);
      r.OwnTerm.push_back(o != OwnTexts().end() ? o->second.Term : "");
    }
    for (TContext& c : r.Contexts) {
      uint8_t needed = 0;
      // Once an alternative has no ending of its own, the value becomes 0xFF and stays so, since
      // or-ing more flags changes nothing. Otherwise it collects the endings of all alternatives,
      // for example ID and Amount as 1 + 8 = 9.
      for (const TContextAlt& a : c.Alts) needed = a.Ends ? uint8_t(needed | a.Ends) : 0xFF;
      c.EndsNeeded = needed;
      for (TTrieNode& n : c.Trie) std::sort(n.Kids.begin(), n.Kids.end());
      // A and M rules on a context's own path can only fail after at least one hit, and then the
      // walk has put them on the touched list. P and X can fail with no hit at all, H rules are
      // not counted, and global tests never appear on that list, so all these are judged each
      // time.
      for (uint32_t i : c.Rules)
        if (!((ARules[i].Kind == 'A' || ARules[i].Kind == 'M') && !r.Tests[i].Global)) c.Always.push_back(i);
    }
    // From here on no name may be added: the arrays below have one entry per name id plus one for
    // id 0, and are indexed without a check.
    r.GlobalByName.resize(r.Names.size() + 1);
    for (size_t i = 0; i < ARuleCount; ++i) {
      const TTest& t = r.Tests[i];
      if (ARules[i].Kind == 'H' || !t.Global || t.Steps.empty()) continue;
      // A test is filed under the name of its last step, which serves as an index here, so a path
      // from anywhere in the document has to end in a plain name or an attribute and not in *.
      for (const TStepName& s : t.Steps.back()) r.GlobalByName[s.Name].push_back(uint32_t(i));
    }
    // The candidate contexts of each name: those whose last step names it or any name, and
    // for a known name only those whose name ending it has.
    r.Candidates.resize(r.Names.size() + 1);
    // Going through the contexts in table order keeps each list in order of precedence. Id 0 gets
    // only contexts whose last step takes any name; their endings cannot be checked here, as many
    // names share this id, so Visit does it for each element.
    for (size_t id = 0; id < r.Candidates.size(); ++id)
      for (size_t c = 0; c < r.Contexts.size(); ++c) {
        bool may = false;
        for (const TContextAlt& a : r.Contexts[c].Alts)
          may = may || a.Steps.back().Name == kAnyName || (id != 0 && a.Steps.back().Name == id);
        const uint8_t needed = r.Contexts[c].EndsNeeded;
        if (id != 0 && needed != 0xFF && !(needed & r.NameEnds[id])) may = false;
        if (may) r.Candidates[id].push_back(uint16_t(c));
      }
    for (const auto& list : r.Candidates) {
      r.CandidateStart.push_back(uint32_t(r.CandidateList.size()));
      r.CandidateList.insert(r.CandidateList.end(), list.begin(), list.end());
    }
    // The closing entry lets Visit read CandidateStart[name + 1] for the highest name id as well.
    r.CandidateStart.push_back(uint32_t(r.CandidateList.size()));
    for (const TContext& c : r.Contexts) r.ContextEnds.push_back(c.EndsNeeded);
    for (TContext& c : r.Contexts)
      for (TTrieNode& n : c.Trie) {
        // For a few kids the bisection is cheap enough, and the index would cost one entry per
        // known name for every node.
        if (n.Kids.size() < 8) continue;
        n.ByName.assign(r.Names.size() + 1, 0);
        for (size_t k = 0; k < n.Kids.size(); ++k) {
          const uint32_t name = n.Kids[k].first & 0xFFFF;
          // The position is stored plus 1 so that 0 can mean no kid. The first kid gives 1; a
          // second kid with the same name, from another namespace, turns the entry into
          // kSeveralKids. The test of the range keeps the wildcard 0xFFFF out of the array.
          if (name < n.ByName.size()) n.ByName[name] = n.ByName[name] ? kSeveralKids : uint16_t(k + 1);
        }
      }
    return r;
  };
  static const TBindingRules kCii = build(sbCii, kCiiContexts, std::size(kCiiContexts), kCiiRules, std::size(kCiiRules));
  static const TBindingRules kUbl = build(sbUbl, kUblContexts, std::size(kUblContexts), kUblRules, std::size(kUblRules));
  return ABinding == sbCii ? kCii : kUbl;
}

// The normalize-space() of an element's text with its descendants'.
void Gather(N ANode, std::string& AOut, int ADepth = 0) {
  AOut += ANode->Text();
  // The limit bounds the recursion on deeply nested documents; text further down is not gathered.
  if (ADepth < kEiXmlMaxDepth)
    for (int32_t i = 0; i < ANode->Count(); ++i) Gather(ANode->Children(i), AOut, ADepth + 1);
}
// The string value compared with a text, without a copy for an element of text only.
bool ValueIs(N ANode, std::string_view AValue);
// A missing element gives the empty string, so callers can pass the result of First without
// testing it.
std::string StringValue(N ANode) {
  std::string s;
  if (ANode) Gather(ANode, s);
  return s;
}
// Compares the text as it stands, without trimming: " 130" is not "130". Rules that forgive blanks
// use NormalizeSpace themselves.
bool ValueIs(N ANode, std::string_view AValue) {
  if (ANode->Count() == 0) return ANode->Text() == AValue;
  return StringValue(ANode) == AValue;
}
// Drops leading and trailing blanks and turns each run between words into one space: "  a \n b "
// becomes "a b". Leading blanks are not remembered because r is still empty, and trailing ones are
// never written since no character follows.
std::string NormalizeSpace(std::string_view AText) {
  std::string r;
  bool blank = false;
  for (char c : AText) {
    if (c == ' ' || c == '\t' || c == '\n' || c == '\r') {
      blank = !r.empty();
      continue;
    }
    if (blank) r += ' ';
    blank = false;
    r += c;
  }
  return r;
}

// Child steps of one namespace, "A/B/C", as the rules written out ask them.
template <typename F>
void Each(N ANode, const std::string& ANs, std::string_view APath, F&& AVisit) {
  // A null node visits nothing, which lets rules chain look-ups of optional elements. An empty
  // path visits the node itself and so ends the recursion.
  if (!ANode) return;
  if (APath.empty()) {
    AVisit(ANode);
    return;
  }
  const size_t slash = APath.find('/');
  const std::string_view local = APath.substr(0, slash);
  const std::string_view rest = slash == std::string_view::npos ? std::string_view() : APath.substr(slash + 1);
  // Follows every matching child, not just the first: for "A/B" with two A of two B each, the
  // visitor runs four times, in document order.
  for (int32_t i = 0; i < ANode->Count(); ++i) {
    N c = ANode->Children(i);
    if (c->LocalName() == local && c->NamespaceURI() == ANs) Each(c, ANs, rest, AVisit);
  }
}
size_t CountOf(N ANode, const std::string& ANs, std::string_view APath) {
  size_t n = 0;
  Each(ANode, ANs, APath, [&n](N) { ++n; });
  return n;
}
bool Has(N ANode, const std::string& ANs, std::string_view APath) { return CountOf(ANode, ANs, APath) > 0; }
// Returns the first match in document order or nullptr. The walk still goes through all matches,
// as Each has no early stop.
N First(N ANode, const std::string& ANs, std::string_view APath) {
  N r = nullptr;
  Each(ANode, ANs, APath, [&r](N n) { r = r ? r : n; });
  return r;
}
// "path = 'x'": some element of the path has exactly this string value.
bool AnyIs(N ANode, const std::string& ANs, std::string_view APath, std::string_view AValue) {
  bool found = false;
  Each(ANode, ANs, APath, [&](N n) { found = found || ValueIs(n, AValue); });
  return found;
}
bool Is(N ANode, const std::string& ANs, std::string_view ALocal) {
  return ANode->LocalName() == ALocal && ANode->NamespaceURI() == ANs;
}
bool HasAncestor(N ANode, const std::string& ANs, std::string_view ALocal) {
  for (N p = ANode->Parent(); p; p = p->Parent())
    if (Is(p, ANs, ALocal)) return true;
  return false;
}
std::string UpperAscii(std::string_view AText) {
  std::string r(AText);
  for (char& c : r)
    if (c >= 'a' && c <= 'z') c = char(c - 32);
  return r;
}

// What a rule written out needs of the run besides its context: the root and values of the
// whole document found once.
struct TRun {
  N Root = nullptr;
  int BilledUnit = -1;
  const TBindingRules* B = nullptr;
  const std::vector<TElem>* Elems = nullptr;
  int32_t Ctx = 0;  // the context element in Elems
  // Values of the whole document that rules of repeatable contexts ask, found once: the
  // distinct due date codes (-1 not yet), the seller's registration names of a payee's root.
  int DueCodes = -1;
  N NamesOf = nullptr;
  std::vector<std::string> SellerNames;
  // The context element has a child of the key (of the binding's name table).
  bool HasChild(uint32_t AKey) const {
    // Walks the sibling links of the flattened document and compares numbers. It depends on Ctx,
    // which Judge sets right before it calls the rule's function.
    for (int32_t j = (*Elems)[size_t(Ctx)].First; j >= 0; j = (*Elems)[size_t(j)].Next)
      if ((*Elems)[size_t(j)].Key == AKey) return true;
    return false;
  }
  // Every element of the document with this name, in document order.
  template <typename F>
  void ForNamed(const std::string& ANs, std::string_view ALocal, F&& AVisit) const {
    const uint32_t key = B->KeyOf(ANs, ALocal);
    // Without this return a name missing from the table would have key 0 and so match the foreign
    // elements, whose key is 0 as well.
    if (!(key & 0xFFFF)) return;
    for (const TElem& e : *Elems)
      if (e.Key == key) AVisit(e.Node);
  }
};

// The key of a ram name, looked up once where a rule written out asks for it.
uint32_t CiiKey(std::string_view ALocal) {
  // May run only while a rule is judged, when the tables exist. Calling it while HandRules or the
  // tables are being built would enter the initialisation of RulesOf's statics a second time,
  // which the language leaves undefined.
  const uint32_t key = RulesOf(sbCii).KeyOf(kRam, ALocal);
  return key & 0xFFFF ? key : 0xFFFFFFFF;  // a name the table lacks matches nothing
}
uint32_t KeyAttachmentBinaryObject() {
  static const uint32_t k = CiiKey("AttachmentBinaryObject");
  return k;
}
uint32_t KeyBasisAmount() {
  static const uint32_t k = CiiKey("BasisAmount");
  return k;
}
uint32_t KeyDueDateTypeCode() {
  static const uint32_t k = CiiKey("DueDateTypeCode");
  return k;
}
uint32_t KeyExemptionReason() {
  static const uint32_t k = CiiKey("ExemptionReason");
  return k;
}
uint32_t KeyExemptionReasonCode() {
  static const uint32_t k = CiiKey("ExemptionReasonCode");
  return k;
}
uint32_t KeyFormattedIssueDateTime() {
  static const uint32_t k = CiiKey("FormattedIssueDateTime");
  return k;
}
uint32_t KeyGlobalID() {
  static const uint32_t k = CiiKey("GlobalID");
  return k;
}
uint32_t KeyName() {
  static const uint32_t k = CiiKey("Name");
  return k;
}
uint32_t KeyOriginTradeCountry() {
  static const uint32_t k = CiiKey("OriginTradeCountry");
  return k;
}
uint32_t KeyReferenceTypeCode() {
  static const uint32_t k = CiiKey("ReferenceTypeCode");
  return k;
}
uint32_t KeyTaxPointDate() {
  static const uint32_t k = CiiKey("TaxPointDate");
  return k;
}
uint32_t KeyTypeCode() {
  static const uint32_t k = CiiKey("TypeCode");
  return k;
}
uint32_t KeyURIID() {
  static const uint32_t k = CiiKey("URIID");
  return k;
}

// A UBL tax scheme registration: the upper-cased IDs of its tax schemes.
bool SchemeIdIs(N APartyTaxScheme, bool AVat) {
  // With AVat the question is whether some scheme's ID reads VAT in any case, without it whether
  // some scheme has another ID. A scheme without an ID answers neither, so both calls can be false
  // for the same registration.
  bool any = false;
  Each(APartyTaxScheme, kCac, "TaxScheme", [&](N s) {
    N id = First(s, kCbc, "ID");
    if (id) any = any || ((UpperAscii(id->Text()) == "VAT") == AVat);
  });
  return any;
}
// "(cac:PartyName/cbc:Name) != (../cac:AccountingSupplierParty/.../cbc:RegistrationName)": some
// pair of the two differs.
bool PayeeNameDiffers(N APayee, TRun& ARun) {
  N root = APayee->Parent();
  // The seller's names are read again only when the payee sits under another parent. The second
  // test covers a payee without a parent, for which the initial null of NamesOf would look like a
  // hit.
  if (ARun.NamesOf != root || !root) {
    ARun.NamesOf = root;
    ARun.SellerNames.clear();
    Each(root, kCac, "AccountingSupplierParty/Party/PartyLegalEntity", [&](N le) {
      Each(le, kCbc, "RegistrationName", [&](N rn) { ARun.SellerNames.push_back(StringValue(rn)); });
    });
  }
  bool differs = false;
  Each(APayee, kCac, "PartyName", [&](N pn) {
    Each(pn, kCbc, "Name", [&](N name) {
      const std::string v = StringValue(name);
      for (const std::string& rn : ARun.SellerNames) differs = differs || v != rn;
    });
  });
  // False also when the payee has no name or the seller no registration name, because then there
  // is no pair to differ. The three payee rules using this consequently fail in those cases too.
  return differs;
}
// "count(//X[not(preceding::X/. = .)])", counted up to two (the rules ask for one): an element
// counts unless one before it, not one of its ancestors, has the same text.
size_t DistinctTexts(const TRun& ARun, const std::string& ANs, std::string_view ALocal) {
  // By text: the elements with it so far; past 257 one of them is no ancestor of any element.
  std::vector<std::pair<std::string, std::vector<N>>> seen;
  // Examples: the texts A, A in two siblings count 1, the texts A, B count 2. The same text in an
  // element and its own descendant counts 2, since an ancestor does not precede its descendant in
  // the XPath sense.
  size_t counted = 0;
  ARun.ForNamed(ANs, ALocal, [&](N n) {
    if (counted >= 2) return;
    const std::string v = StringValue(n);
    for (auto& [text, nodes] : seen) {
      if (text != v) continue;
      for (N m : nodes) {
        bool ancestor = false;
        for (N p = n->Parent(); p && !ancestor; p = p->Parent()) ancestor = p == m;
        // Leaves only the visitor for this element: an earlier one that is no ancestor has the
        // same text, so this is a repetition.
        if (!ancestor) return;
      }
      if (nodes.size() <= size_t(kEiXmlMaxDepth)) nodes.push_back(n);
      ++counted;
      return;
    }
    seen.push_back({v, {n}});
    ++counted;
  });
  return counted;
}
bool AdditionalTypeIs(N AReference, std::string_view ACode) { return AnyIs(AReference, kRam, "TypeCode", ACode); }
// Counts the additional referenced documents with the type code ACode, or, when AChild is given,
// those children of them. Two documents of code 916 with one Name each make 2, just as one
// document with two names does. With ANormalize only the first TypeCode is read and its blanks are
// ignored; otherwise any TypeCode may match, exactly as written.
size_t CiiReferences(N AContext, std::string_view ACode, bool ANormalize, std::string_view AChild) {
  size_t n = 0;
  Each(AContext, kRam, "AdditionalReferencedDocument", [&](N d) {
    N t = First(d, kRam, "TypeCode");
    const bool is = ANormalize ? t && NormalizeSpace(StringValue(t)) == ACode : AdditionalTypeIs(d, ACode);
    if (is) n += AChild.empty() ? 1 : CountOf(d, kRam, AChild);
  });
  return n;
}
// "not(P/A and P/B)": over all the parties P of the context, not only the first.
bool NotBoth(N AContext, std::string_view AParty, std::string_view A, std::string_view B) {
  bool a = false, b = false;
  // The two halves may come from different parties: a buyer with only an ID and a second one with
  // only a GlobalID together make the result false.
  Each(AContext, kRam, AParty, [&](N p) {
    a = a || Has(p, kRam, A);
    b = b || Has(p, kRam, B);
  });
  return !(a && b);
}
// Wants exactly eight digits once blanks around them are gone. Month and day are checked for their
// range only, the day up to 31 in every month: 20241301 is refused for month 13, while 20240231
// passes.
bool DateIs102(std::string_view AText) {
  std::string_view s = AText;
  auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; };
  while (!s.empty() && blank(s.front())) s.remove_prefix(1);
  while (!s.empty() && blank(s.back())) s.remove_suffix(1);
  if (s.size() != 8) return false;
  for (char c : s)
    if (c < '0' || c > '9') return false;
  const int m = (s[4] - '0') * 10 + (s[5] - '0'), d = (s[6] - '0') * 10 + (s[7] - '0');
  return m >= 1 && m <= 12 && d >= 1 && d <= 31;
}
// A UBL document reference's type code equals the code (general comparison, untrimmed).
bool UblTypeIs(N AReference, std::string_view ACode) {
  bool found = false;
  Each(AReference, kCbc, "DocumentTypeCode", [&](N t) { found = found || ValueIs(t, ACode); });
  return found;
}
// Not the opposite of UblTypeIs: without any type code both are false, and with two different
// codes both can be true. UBL-CR-665 therefore asks for the presence of a code separately.
bool UblTypeIsNot(N AReference, std::string_view ACode) {
  bool found = false;
  Each(AReference, kCbc, "DocumentTypeCode", [&](N t) { found = found || !ValueIs(t, ACode); });
  return found;
}

// The rules a count of matches cannot express, by rule id. The functions capture nothing, so they
// fit a plain pointer; what they need beyond the context element comes through TRun. An entry
// takes effect only if the rule table gives the same id the kind H.
const std::unordered_map<std::string_view, THand>& HandRules() {
  static const std::unordered_map<std::string_view, THand> k = {
      {"CII-SR-046", [](N c, TRun& r) {
         // One GlobalID with a schemeID satisfies the rule for all of them, and without any
         // GlobalID it holds.
         bool scheme = false;
         Each(c, kRam, "GlobalID", [&](N g) { scheme = scheme || HasAttrNoNs(g, "schemeID"); });
         return !r.HasChild(KeyGlobalID()) || scheme;
       }},
      {"CII-SR-090", [](N c, TRun& r) { return !r.HasChild(KeyOriginTradeCountry()) || CountOf(c, kRam, "OriginTradeCountry/ID") == 1; }},
      {"CII-SR-119", [](N c, TRun&) {
         // The three findings are gathered over all allowances of the gross price, so indicator
         // and amount may come from different ones. A lone ActualAmount breaks the rule, and so
         // does an indicator that reads true with no other reading false, since only false or 0
         // sets allowance.
         bool allowance = false, indicator = false, amount = false;
         Each(c, kRam, "GrossPriceProductTradePrice/AppliedTradeAllowanceCharge", [&](N ac) {
           amount = amount || Has(ac, kRam, "ActualAmount");
           Each(ac, kRam, "ChargeIndicator", [&](N i) {
             indicator = true;
             Each(i, kUdt, "Indicator", [&](N v) {
               const std::string_view t = TrimmedView(v->Text());
               allowance = allowance || t == "false" || t == "0";
             });
           });
         });
         return (allowance && amount) || (!indicator && !amount);
       }},
      {"CII-SR-474", [](N c, TRun&) { return CiiReferences(c, "130", true, "") <= 1; }},
      {"CII-SR-450", [](N c, TRun&) { return NotBoth(c, "BuyerTradeParty", "ID", "GlobalID"); }},
      {"CII-SR-449", [](N c, TRun&) { return NotBoth(c, "ShipToTradeParty", "ID", "GlobalID"); }},
      {"CII-SR-451", [](N c, TRun&) { return NotBoth(c, "PayeeTradeParty", "ID", "GlobalID"); }},
      {"CII-SR-457", [](N c, TRun&) { return CiiReferences(c, "50", false, "") <= 1; }},
      {"CII-SR-458", [](N c, TRun&) { return CiiReferences(c, "130", false, "") <= 1; }},
      {"CII-SR-465", [](N c, TRun&) { return NotBoth(c, "SellerTradeParty", "DefinedTradeContact/PersonName", "DefinedTradeContact/DepartmentName"); }},
      {"CII-SR-466", [](N c, TRun&) { return NotBoth(c, "BuyerTradeParty", "DefinedTradeContact/PersonName", "DefinedTradeContact/DepartmentName"); }},
      {"CII-SR-475", [](N c, TRun&) { return CiiReferences(c, "916", true, "Name") <= 1; }},
      {"CII-SR-476", [](N c, TRun&) { return CiiReferences(c, "916", true, "AttachmentBinaryObject") <= 1; }},
      {"CII-SR-462", [](N, TRun& r) {
         // The answer is the same for every context of the document, so it is worked out once per
         // run. Collecting stops at two distinct codes, as the rule only asks whether there is
         // more than one.
         if (r.DueCodes < 0) {
           std::vector<std::string> codes;
           r.ForNamed(kRam, "ApplicableTradeTax", [&](N t) {
             Each(t, kRam, "DueDateTypeCode", [&](N d) {
               if (codes.size() >= 2) return;
               const std::string v = StringValue(d);
               for (const std::string& s : codes)
                 if (s == v) return;
               codes.push_back(v);
             });
           });
           r.DueCodes = int(std::min<size_t>(codes.size(), 2));
         }
         return r.DueCodes <= 1;
       }},
      {"CII-SR-470", [](N c, TRun&) {
         bool bad = false;
         Each(c, kRam, "SpecifiedTradeSettlementPaymentMeans", [&](N m) {
           // A means without a TypeCode gives an empty code here and is left alone; only 30 and 58
           // ask for an IBANID or a ProprietaryID.
           const std::string code = NormalizeSpace(StringValue(First(m, kRam, "TypeCode")));
           if ((code == "30" || code == "58") && !Has(m, kRam, "PayeePartyCreditorFinancialAccount/IBANID") &&
               !Has(m, kRam, "PayeePartyCreditorFinancialAccount/ProprietaryID"))
             bad = true;
         });
         return !bad;
       }},
      {"CII-SR-467", [](N, TRun& r) {
         // All codes are compared with the first one met, which is enough to find out whether any
         // two differ: 58, 58, 30 fails at the third. Blanks around a code make no difference.
         bool first = true, differs = false;
         std::string v0;
         r.ForNamed(kRam, "SpecifiedTradeSettlementPaymentMeans", [&](N m) {
           Each(m, kRam, "TypeCode", [&](N t) {
             const std::string v = NormalizeSpace(StringValue(t));
             if (first) v0 = v, first = false;
             differs = differs || v != v0;
           });
         });
         return !differs;
       }},
      {"CII-SR-468", [](N, TRun& r) {
         // The same comparison with the first text as in CII-SR-467, here over the Information of
         // all payment means.
         bool first = true, differs = false;
         std::string v0;
         r.ForNamed(kRam, "SpecifiedTradeSettlementPaymentMeans", [&](N m) {
           Each(m, kRam, "Information", [&](N t) {
             const std::string v = NormalizeSpace(StringValue(t));
             if (first) v0 = v, first = false;
             differs = differs || v != v0;
           });
         });
         return !differs;
       }},
      {"CII-DT-015", [](N c, TRun& r) { return !r.HasChild(KeyURIID()) || (Is(c, kRam, "AdditionalReferencedDocument") && AdditionalTypeIs(c, "916")); }},
      {"CII-DT-018", [](N c, TRun& r) {
         // The pattern of most CII-DT rules: without the child the rule holds, and with it the
         // context element has to be of the right kind. The test by key comes first, as it is far
         // cheaper than comparing texts.
         return !r.HasChild(KeyTypeCode()) || (Is(c, kRam, "AdditionalReferencedDocument") &&
                                              (AdditionalTypeIs(c, "50") || AdditionalTypeIs(c, "130") || AdditionalTypeIs(c, "916")));
       }},
      {"CII-DT-021", [](N c, TRun& r) { return !r.HasChild(KeyName()) || (Is(c, kRam, "AdditionalReferencedDocument") && AdditionalTypeIs(c, "916")); }},
      {"CII-DT-022", [](N c, TRun& r) { return !r.HasChild(KeyAttachmentBinaryObject()) || (Is(c, kRam, "AdditionalReferencedDocument") && AdditionalTypeIs(c, "916")); }},
      {"CII-DT-024", [](N c, TRun& r) { return !r.HasChild(KeyReferenceTypeCode()) || (Is(c, kRam, "AdditionalReferencedDocument") && AdditionalTypeIs(c, "130")); }},
      {"CII-DT-027", [](N c, TRun& r) { return !r.HasChild(KeyFormattedIssueDateTime()) || Is(c, kRam, "InvoiceReferencedDocument"); }},
      {"CII-DT-033", [](N c, TRun& r) {
         // Once some line's BilledQuantity carries a unitCode, the rule holds for every element
         // with that attribute; it asks the document, not the element. BilledUnit keeps the
         // answer: -1 unknown, 0 no, 1 yes.
         if (!HasAttrNoNs(c, "unitCode")) return true;
         if (r.BilledUnit < 0) {
           r.BilledUnit = 0;
           if (Is(r.Root, kRsm, "CrossIndustryInvoice"))
             Each(r.Root, kRsm, "SupplyChainTradeTransaction", [&](N tx) {
               Each(tx, kRam, "IncludedSupplyChainTradeLineItem/SpecifiedLineTradeDelivery/BilledQuantity",
                    [&](N q) { r.BilledUnit = r.BilledUnit || HasAttrNoNs(q, "unitCode"); });
             });
         }
         return r.BilledUnit == 1;
       }},
      {"CII-DT-037", [](N c, TRun& r) { return !r.HasChild(KeyTypeCode()) || AnyIs(c, kRam, "TypeCode", "VAT"); }},
      {"CII-DT-041", [](N c, TRun& r) { return !r.HasChild(KeyBasisAmount()) || HasAncestor(c, kRam, "ApplicableHeaderTradeSettlement"); }},
      {"CII-DT-052", [](N c, TRun& r) { return !r.HasChild(KeyExemptionReasonCode()) || Is(c, kRam, "ApplicableTradeTax"); }},
      {"CII-DT-098", [](N c, TRun& r) { return !r.HasChild(KeyExemptionReason()) || Is(c, kRam, "ApplicableTradeTax"); }},
      {"CII-DT-054", [](N c, TRun& r) { return !r.HasChild(KeyTaxPointDate()) || HasAncestor(c, kRam, "ApplicableHeaderTradeSettlement"); }},
      {"CII-DT-058", [](N c, TRun& r) { return !r.HasChild(KeyDueDateTypeCode()) || HasAncestor(c, kRam, "ApplicableHeaderTradeSettlement"); }},
      {"CII-DT-097", [](N c, TRun&) { return DateIs102(StringValue(c)); }},
      {"UBL-SR-51", [](N c, TRun&) { return CountOf(c, kCac, "AddressLine") <= 1; }},
      {"UBL-SR-43", [](N c, TRun& r) {
         N id = First(c, kCbc, "ID");
         bool scheme = false;
         Each(c, kCbc, "ID", [&](N i) { scheme = scheme || HasAttrNoNs(i, "schemeID"); });
         (void)id;
         // Three ways to hold: type code 130, type code 50 in a credit note, or a reference with
         // neither a schemeID nor a type code. Any other type code breaks the rule even when no
         // schemeID is present.
         return UblTypeIs(c, "130") || (r.Root->LocalName() == "CreditNote" && UblTypeIs(c, "50")) ||
                (!scheme && !Has(c, kCbc, "DocumentTypeCode"));
       }},
      {"UBL-DT-01", [](N c, TRun&) { return DecimalsOf(StringValue(c)) <= 2; }},
      {"UBL-SR-53", [](N c, TRun&) {
         // Both parts are required, so an element lacking everything breaks the rule. This is why
         // it has no trigger name.
         bool scheme = false;
         Each(c, kCac, "TaxScheme", [&](N s) { scheme = scheme || Has(s, kCbc, "ID"); });
         return scheme && Has(c, kCbc, "CompanyID");
       }},
      {"UBL-CR-002", [](N c, TRun&) { return !Has(c, kCbc, "UBLVersionID") || AnyIs(c, kCbc, "UBLVersionID", "2.1"); }},
      {"UBL-CR-412", [](N c, TRun&) {
         bool due = false;
         Each(c, kCac, "PaymentMeans", [&](N m) { due = due || Has(m, kCbc, "PaymentDueDate"); });
         return !due || Is(c, kUblCn, "CreditNote");
       }},
      {"UBL-CR-665", [](N, TRun& r) {
         bool found = false;
         r.ForNamed(kCac, "AdditionalDocumentReference", [&](N d) {
           if (found) return;
           // Passes over references whose type codes are all 130. One without any type code goes
           // on to the schemeID test like one with a different code.
           if (!UblTypeIsNot(d, "130") && Has(d, kCbc, "DocumentTypeCode")) return;
           Each(d, kCbc, "ID", [&](N i) { found = found || HasAttrNoNs(i, "schemeID"); });
         });
         return !found;
       }},
      {"UBL-CR-666", [](N, TRun& r) {
         bool found = false;
         r.ForNamed(kCac, "AdditionalDocumentReference",
                    [&](N d) { found = found || (UblTypeIs(d, "130") && Has(d, kCac, "Attachment")); });
         return !found;
       }},
      {"UBL-CR-673", [](N, TRun& r) {
         bool found = false;
         r.ForNamed(kCac, "AdditionalDocumentReference",
                    [&](N d) { found = found || (UblTypeIs(d, "130") && Has(d, kCbc, "DocumentDescription")); });
         return !found;
       }},
      {"UBL-DT-18", [](N, TRun& r) {
         bool other = false;
         // The result is used without a test: the attribute triggers in RulesOf registered "name"
         // when the rule was compiled.
         const auto bit = r.B->Attrs.find(std::string_view("name"));
         for (const TElem& e : *r.Elems)
           other = other || (((e.Attrs >> bit->Id) & 1) && !Is(e.Node, kCbc, "PaymentMeansCode"));
         return !other;
       }},
      {"UBL-SR-04", [](N c, TRun&) {
         // Counts the IDs of the references with code 130, not the references, so one such
         // reference with two IDs also breaks the rule.
         size_t n = 0;
         Each(c, kCac, "AdditionalDocumentReference", [&](N d) {
           if (UblTypeIs(d, "130")) n += CountOf(d, kCbc, "ID");
         });
         return n <= 1;
       }},
      {"UBL-SR-12", [](N c, TRun&) {
         size_t n = 0;
         // The path stops at PartyTaxScheme so that each registration can be tested for VAT before
         // its CompanyIDs are counted.
         Each(c, kCac, "AccountingSupplierParty/Party/PartyTaxScheme", [&](N t) {
           if (SchemeIdIs(t, true)) n += CountOf(t, kCbc, "CompanyID");
         });
         return n <= 1;
       }},
      {"UBL-SR-13", [](N c, TRun&) {
         size_t n = 0;
         // The counterpart of UBL-SR-12: registrations with a scheme other than VAT. A
         // registration without a scheme ID is counted by neither rule.
         Each(c, kCac, "AccountingSupplierParty/Party/PartyTaxScheme", [&](N t) {
           if (SchemeIdIs(t, false)) n += CountOf(t, kCbc, "CompanyID");
         });
         return n <= 1;
       }},
      {"UBL-SR-18", [](N c, TRun&) {
         size_t n = 0;
         Each(c, kCac, "AccountingCustomerParty/Party/PartyTaxScheme", [&](N t) {
           if (SchemeIdIs(t, true)) n += CountOf(t, kCbc, "CompanyID");
         });
         return n <= 1;
       }},
      {"UBL-SR-29", [](N, TRun& r) {
         size_t n = 0;
         r.ForNamed(kCac, "PartyIdentification", [&](N p) {
           // Adds 1 for each ID whose scheme is SEPA in any case, whichever party in the document
           // holds it.
           Each(p, kCbc, "ID", [&](N i) { n += UpperAscii(AttrView(i, "schemeID")) == "SEPA"; });
         });
         return n <= 1;
       }},
      {"UBL-SR-44", [](N, TRun& r) { return DistinctTexts(r, kCbc, "PaymentID") <= 1; }},
      {"UBL-SR-47", [](N, TRun& r) { return DistinctTexts(r, kCbc, "PaymentMeansCode") <= 1; }},
      {"UBL-SR-19", [](N c, TRun& r) {
         size_t n = 0;
         Each(c, kCac, "PartyName", [&](N p) { n += CountOf(p, kCbc, "Name"); });
         return n <= 1 && PayeeNameDiffers(c, r);
       }},
      {"UBL-SR-20", [](N c, TRun& r) {
         size_t n = 0;
         Each(c, kCac, "PartyIdentification", [&](N p) {
           // A missing schemeID reads as an empty text and so counts as not SEPA. SEPA identifiers
           // are left out, as UBL-SR-29 limits those on its own.
           Each(p, kCbc, "ID", [&](N i) { n += UpperAscii(AttrView(i, "schemeID")) != "SEPA"; });
         });
         return n <= 1 && PayeeNameDiffers(c, r);
       }},
      {"UBL-SR-21", [](N c, TRun& r) {
         size_t n = 0;
         Each(c, kCac, "PartyLegalEntity", [&](N p) { n += CountOf(p, kCbc, "CompanyID"); });
         return n <= 1 && PayeeNameDiffers(c, r);
       }},
  };
  return k;
}

// The rules that say more than that an element or attribute is out of place or too frequent.
const std::unordered_map<std::string_view, TText>& OwnTexts() {
  // A text here replaces the general one of KindText for its rule, and the second entry is the
  // term reported with the finding. Rules that are absent get an empty term. The texts are only
  // marked for translation at this place.
  static const std::unordered_map<std::string_view, TText> k = {
      {"UBL-SR-42", {RtlTrMark("Der Verkäufer darf höchstens zwei Steuerregistrierungen haben."), "BT-31"}},
      {"UBL-SR-44", {RtlTrMark("Die Rechnung darf nur eine Zahlungsreferenz haben."), "BT-83"}},
      {"UBL-SR-47", {RtlTrMark("Die Rechnung darf nur eine Zahlungsart haben."), "BT-81"}},
      {"UBL-SR-54", {RtlTrMark("Die Rechnung darf höchstens eine Zahlungskarte angeben."), "BG-18"}},
      {"UBL-SR-45", {RtlTrMark("Das Fälligkeitsdatum darf höchstens einmal angegeben sein."), "BT-9"}},
      {"UBL-SR-12", {RtlTrMark("Die USt-IdNr. des Verkäufers darf höchstens einmal angegeben sein."), "BT-31"}},
      {"UBL-SR-13", {RtlTrMark("Die Steuernummer des Verkäufers darf höchstens einmal angegeben sein."), "BT-32"}},
      {"UBL-SR-18", {RtlTrMark("Die USt-IdNr. des Käufers darf höchstens einmal angegeben sein."), "BT-48"}},
      {"UBL-SR-29", {RtlTrMark("Die Gläubiger-ID darf höchstens einmal angegeben sein."), "BT-90"}},
      {"UBL-SR-07", {RtlTrMark("Ein Verweis auf eine vorherige Rechnung braucht deren Nummer."), "BT-25"}},
      {"UBL-SR-43", {RtlTrMark("Eine Schema-Kennung ist nur bei der Kennung des Rechnungsobjekts erlaubt."), "BT-18-1"}},
      {"UBL-CR-665", {RtlTrMark("Eine Schema-Kennung sollte nur beim Rechnungsobjekt (Code 130) stehen."), "BT-18-1"}},
      {"UBL-CR-666", {RtlTrMark("Ein zusätzlicher Beleg darf nicht zugleich Rechnungsobjekt und Anhang sein."), "BT-18"}},
      {"UBL-CR-673", {RtlTrMark("Das Rechnungsobjekt (Code 130) darf keine Beschreibung haben."), "BT-18"}},
      {"UBL-CR-002", {RtlTrMark("Die UBL-Version sollte 2.1 sein."), ""}},
      {"UBL-CR-412", {RtlTrMark("Eine Rechnung sollte kein Fälligkeitsdatum bei der Zahlungsart angeben."), "BT-9"}},
      {"UBL-SR-48", {RtlTrMark("Jede Position braucht genau eine USt-Kategorie."), "BT-151"}},
      {"UBL-SR-53", {RtlTrMark("Eine Steuerregistrierung braucht ihre Kennung."), "BT-31"}},
      {"UBL-SR-04", {RtlTrMark("Die Rechnung darf höchstens ein Rechnungsobjekt nennen."), "BT-18"}},
      {"UBL-SR-19", {RtlTrMark("Der Zahlungsempfänger braucht einen eigenen Namen, nicht den des Verkäufers."), "BT-59"}},
      {"UBL-SR-20", {RtlTrMark("Der Zahlungsempfänger hat höchstens eine Kennung und einen eigenen Namen."), "BT-60"}},
      {"UBL-SR-21", {RtlTrMark("Der Zahlungsempfänger hat höchstens eine Registernummer und einen eigenen Namen."), "BT-61"}},
      {"UBL-SR-51", {RtlTrMark("Eine Anschrift hat höchstens eine weitere Adresszeile."), "BT-162"}},
      {"UBL-DT-01", {RtlTrMark("Ein Betrag hat höchstens zwei Nachkommastellen."), "BT-5"}},
      {"UBL-DT-18", {RtlTrMark("Das Attribut name steht nur beim Code der Zahlungsart."), "BT-82"}},
      {"CII-SR-467", {RtlTrMark("Die Rechnung darf nur eine Zahlungsart haben."), "BT-81"}},
      {"CII-SR-468", {RtlTrMark("Die Rechnung darf nur einen Text zur Zahlungsart haben."), "BT-82"}},
      {"CII-SR-469", {RtlTrMark("Die Rechnung darf nur eine Zahlungsreferenz haben."), "BT-83"}},
      {"CII-SR-461", {RtlTrMark("Das Steuerdatum darf höchstens einmal angegeben sein."), "BT-7"}},
      {"CII-SR-462", {RtlTrMark("Der Steuerdatumscode darf höchstens einmal angegeben sein."), "BT-8"}},
      {"CII-SR-455", {RtlTrMark("Der Verkäufer darf höchstens einen Kontakt haben."), "BG-6"}},
      {"CII-SR-456", {RtlTrMark("Der Käufer darf höchstens einen Kontakt haben."), "BG-9"}},
      {"CII-SR-459", {RtlTrMark("Der Verkäufer darf höchstens eine elektronische Adresse haben."), "BT-34"}},
      {"CII-SR-460", {RtlTrMark("Der Käufer darf höchstens eine elektronische Adresse haben."), "BT-49"}},
      {"CII-SR-046", {RtlTrMark("Eine Artikelkennung nach Schema braucht die Schema-Kennung."), "BT-157-1"}},
      {"CII-SR-090", {RtlTrMark("Das Herkunftsland eines Artikels braucht genau einen Ländercode."), "BT-159"}},
      {"CII-SR-119", {RtlTrMark("Ein Rabatt auf den Bruttopreis braucht Abschlagskennzeichen und Betrag."), "BT-147"}},
      {"CII-SR-474", {RtlTrMark("Eine Position nennt höchstens ein Rechnungsobjekt."), "BT-128"}},
      {"CII-SR-449", {RtlTrMark("Der Warenempfänger sollte nicht zugleich Kennung und globale Kennung haben."), "BT-71"}},
      {"CII-SR-450", {RtlTrMark("Der Käufer sollte nicht zugleich Kennung und globale Kennung haben."), "BT-46"}},
      {"CII-SR-451", {RtlTrMark("Der Zahlungsempfänger sollte nicht zugleich Kennung und globale Kennung haben."), "BT-60"}},
      {"CII-SR-457", {RtlTrMark("Die Rechnung sollte höchstens einen Vergabe- oder Losverweis haben."), "BT-17"}},
      {"CII-SR-458", {RtlTrMark("Die Rechnung sollte höchstens ein Rechnungsobjekt nennen."), "BT-18"}},
      {"CII-SR-465", {RtlTrMark("Der Kontakt des Verkäufers sollte nicht zugleich Person und Abteilung nennen."), "BT-41"}},
      {"CII-SR-466", {RtlTrMark("Der Kontakt des Käufers sollte nicht zugleich Person und Abteilung nennen."), "BT-56"}},
      {"CII-SR-475", {RtlTrMark("Ein zusätzlicher Beleg sollte höchstens eine Beschreibung haben."), "BT-123"}},
      {"CII-SR-476", {RtlTrMark("Ein zusätzlicher Beleg sollte höchstens einen Anhang haben."), "BT-125"}},
      {"CII-SR-470", {RtlTrMark("Bei Überweisung (Code 30/58) braucht jede Zahlungsart das Konto des Zahlungsempfängers."), "BT-84"}},
      {"CII-DT-015", {RtlTrMark("Eine URI steht nur bei einem zusätzlichen Beleg (Code 916)."), "BT-124"}},
      {"CII-DT-018", {RtlTrMark("Ein Belegtyp steht nur bei einem zusätzlichen Beleg (Code 50, 130 oder 916)."), "BT-122"}},
      {"CII-DT-021", {RtlTrMark("Eine Beschreibung steht nur bei einem zusätzlichen Beleg (Code 916)."), "BT-123"}},
      {"CII-DT-022", {RtlTrMark("Ein Anhang steht nur bei einem zusätzlichen Beleg (Code 916)."), "BT-125"}},
      {"CII-DT-024", {RtlTrMark("Eine Schema-Kennung des Belegs steht nur beim Rechnungsobjekt (Code 130)."), "BT-18-1"}},
      {"CII-DT-027", {RtlTrMark("Ein Belegdatum steht nur beim Verweis auf eine vorherige Rechnung."), "BT-26"}},
      {"CII-DT-033", {RtlTrMark("Eine Mengeneinheit steht nur bei der Menge einer Position."), "BT-130"}},
      {"CII-DT-037", {RtlTrMark("Die Steuerart muss VAT sein."), "BT-118"}},
      {"CII-DT-041", {RtlTrMark("Eine Bemessungsgrundlage steht nur in der USt-Aufschlüsselung des Belegs."), "BT-116"}},
      {"CII-DT-052", {RtlTrMark("Ein Befreiungsgrundcode steht nur in einer USt-Angabe."), "BT-121"}},
      {"CII-DT-098", {RtlTrMark("Ein Befreiungsgrund steht nur in einer USt-Angabe."), "BT-120"}},
      {"CII-DT-054", {RtlTrMark("Ein Steuerdatum steht nur in der USt-Aufschlüsselung des Belegs."), "BT-7"}},
      {"CII-DT-058", {RtlTrMark("Ein Steuerdatumscode steht nur in der USt-Aufschlüsselung des Belegs."), "BT-8"}},
      {"CII-DT-097", {RtlTrMark("Ein Datum im Format 102 hat die Form JJJJMMTT."), ""}},
  };
  return k;
}

// The general wording by kind, with a milder verb for warnings in most cases. AAttr chooses the
// wording for attributes.
const char* KindText(const TSyntaxRuleDef& R, bool AAttr) {
  const bool fatal = R.Flag == 'E';
  switch (R.Kind) {
    case 'A':
      if (AAttr)
        return fatal ? RtlTrMark("Dieses Attribut darf in einer Rechnung nach EN 16931 nicht stehen.")
                     : RtlTrMark("Dieses Attribut sollte in einer Rechnung nach EN 16931 nicht stehen.");
      return fatal ? RtlTrMark("Dieses Element darf in einer Rechnung nach EN 16931 nicht stehen.")
                   : RtlTrMark("Dieses Element sollte in einer Rechnung nach EN 16931 nicht stehen.");
    case 'M':
      // The texts know the bounds one and two only. A rule with another bound needs its own entry
      // in OwnTexts, or the finding would name the wrong number.
      if (R.Count == 2) return RtlTrMark("Dieses Element darf hier höchstens zweimal stehen.");
      if (AAttr) return RtlTrMark("Dieses Attribut darf hier höchstens einmal stehen.");
      return fatal ? RtlTrMark("Dieses Element darf hier höchstens einmal stehen.")
                   : RtlTrMark("Dieses Element sollte hier höchstens einmal stehen.");
    case 'X':
      return fatal ? RtlTrMark("Dieses Element muss hier genau einmal stehen.")
                   : RtlTrMark("Dieses Element sollte hier genau einmal stehen.");
    default:
      return AAttr ? RtlTrMark("Dieses Attribut muss hier angegeben sein.") : RtlTrMark("Dieses Element muss hier angegeben sein.");
  }
}

// What a run needs besides the rules, kept per thread and binding from one document to the next,
// so that judging a small document allocates next to nothing.
struct TScratch {
  // The vectors keep their capacity from one document to the next; the node pointers left in E
  // from an earlier document are cleared before any use.
  std::vector<TElem> E;
  // By rule: how often its path matched, and the first element it matched; the counts belong
  // to the judging of a context whose number is their stamp.
  std::vector<uint32_t> Hits, Stamp, Touched;
  std::vector<int32_t> FirstHit;
  // By name id: some element of the document has it.
  std::vector<uint8_t> Present;
  // By element: its position among its same-named siblings (0: it has none; -1: not yet known).
  std::vector<int32_t> Position;
  // By the XML tree's name id: the key and name endings of that name, found once (0: not yet).
  std::vector<uint64_t> ByNameId;
  // JudgeContext raises it before counting, so the first context uses 2 and can never agree with
  // the initial stamps of 0.
  uint32_t Generation = 1;
};

// One judging of one document. Walk has to come right after construction and just once, since
// FGlobalsDone, AllAttrs and the values in Run belong to that document.
class TSyntaxRun {
 public:
  // Binds the scratch space by reference, so that everything learnt during this run, above all the
  // generation and the name keys, is still there for the thread's next document.
  TSyntaxRun(const TBindingRules& ARules, N ARoot, std::vector<TeiFinding>& AOut, TScratch& AScratch)
      : B(ARules), Out(AOut), E(AScratch.E), Hits(AScratch.Hits), Stamp(AScratch.Stamp), Touched(AScratch.Touched),
        FirstHit(AScratch.FirstHit), Present(AScratch.Present), Position(AScratch.Position),
        ByNameId(AScratch.ByNameId), Generation(AScratch.Generation) {
    Run.Root = ARoot;
    Run.B = &B;
    Run.Elems = &E;
    E.clear();
    // The first condition catches a scratch not used before. The second restarts the numbering
    // well before it would wrap round and meet old stamps; it is tested per document only, which
    // leaves 268,435,455 contexts for one document above the limit.
    if (Hits.size() != B.Count || Generation > 0xF0000000u) {
      Hits.assign(B.Count, 0);
      FirstHit.assign(B.Count, -1);
      Stamp.assign(B.Count, 0);
      Generation = 1;
    }
  }

  // The array is complete before the first visit and no longer changes, so the rules can hold on
  // to indexes and references. Findings come out in document order of their contexts.
  void Walk(N ARoot) {
    Compact(ARoot);
    Position.assign(E.size(), -1);
    for (size_t i = 0; i < E.size(); ++i) Visit(int32_t(i));
  }

 private:
  const TBindingRules& B;
  std::vector<TeiFinding>& Out;
  TRun Run;
  std::vector<TElem>& E;
  std::vector<uint32_t>& Hits;
  std::vector<uint32_t>& Stamp;
  std::vector<uint32_t>& Touched;
  std::vector<int32_t>& FirstHit;
  std::vector<uint8_t>& Present;
  std::vector<int32_t>& Position;
  std::vector<uint64_t>& ByNameId;
  uint32_t& Generation;
  // The attributes of all elements.
  uint64_t AllAttrs = 0;
  bool FGlobalsDone = false;

  // Keeps the namespace half even if the name is unknown; a context step such as ram:* needs it.
  uint32_t KeyOf(N ANode) const {
    auto it = B.Names.find(std::string_view(ANode->LocalName()));
    return uint32_t(B.NsId(ANode->NamespaceURI())) << 16 | (it == B.Names.end() ? 0 : it->Id);
  }

  // The document in document order, each element with its parent, first child and next sibling.
  void Compact(N ARoot) {
    auto add = [this](N ANode, int32_t AParent) {
      uint32_t key;
      uint8_t ends;
      // Most elements share their name with others: its key is looked up once per name and
      // thread, not once per element.
      if (const uint32_t id = ANode->NameId()) {
        // The entries stay from one document to the next, so a name id has to mean the same name
        // and namespace in every document the thread judges. The extra 64 entries avoid growing
        // for each new id.
        if (id >= ByNameId.size()) ByNameId.resize(size_t(id) + 64, 0);
        uint64_t& known = ByNameId[id];
        if (!known) {
          const uint32_t k = KeyOf(ANode);
          const uint8_t nameEnds = (k & 0xFFFF) ? B.NameEnds[k & 0xFFFF] : EndsFlags(ANode->LocalName());
          // Bits 0 to 31 hold the key, 32 to 39 the name endings, and bit 40 says the entry is
          // filled. Without that bit a foreign name with key 0 and no known ending would look
          // unfilled and be looked up each time.
          known = uint64_t(1) << 40 | uint64_t(nameEnds) << 32 | k;
        }
        key = uint32_t(known);
        ends = uint8_t(known >> 32);
      } else {
        key = KeyOf(ANode);
        ends = (key & 0xFFFF) ? B.NameEnds[key & 0xFFFF] : EndsFlags(ANode->LocalName());
      }
      // Attributes with a namespace and those no rule asks for leave no bit.
      uint64_t attrs = 0;
      for (const TeiXmlAttribute& a : ANode->Attributes())
        if (a.NamespaceURI.empty())
          if (auto it = B.Attrs.find(std::string_view(a.LocalName)); it != B.Attrs.end()) attrs |= uint64_t(1) << it->Id;
      E.push_back({ANode, key, AParent, -1, -1, attrs, ends});
      // Foreign names all mark entry 0, which does no harm: a trigger name of 0 means that the
      // rule has none.
      Present[key & 0xFFFF] = 1;
      AllAttrs |= attrs;
      return int32_t(E.size() - 1);
    };
    // A frame is an element whose children are being added: the next child to take and the index
    // of the last one added, to which the following one is linked. The explicit stack replaces
    // recursion.
    struct TFrame {
      N Node;
      int32_t Index, Next, Last;
    };
    E.reserve(256);
    Present.assign(B.Names.size() + 1, 0);
    std::vector<TFrame> stack{{ARoot, add(ARoot, -1), 0, -1}};
    while (!stack.empty()) {
      TFrame& f = stack.back();
      // An element beyond the depth limit is itself in the array, but its children are not, so no
      // rule sees them.
      if (f.Next >= f.Node->Count() || int(stack.size()) > kEiXmlMaxDepth) {
        stack.pop_back();
        continue;
      }
      N c = f.Node->Children(f.Next++);
      const int32_t idx = add(c, f.Index);
      if (f.Last < 0)
        E[size_t(f.Index)].First = idx;
      else
        E[size_t(f.Last)].Next = idx;
      // Has to happen before the push below, which may move the stack and leave f dangling.
      f.Last = idx;
      stack.push_back({c, idx, 0, -1});
    }
  }

  // The positions of all children of AParent among their same-named siblings, in one pass, so
  // that the locations of many findings under one parent cost no more than the children.
  void Positions(int32_t AParent) {
    // Children of shared names group by their name id, without comparing names.
    std::vector<uint64_t> byId;
    bool shared = true;
    for (int32_t c = E[size_t(AParent)].First; c >= 0 && shared; c = E[size_t(c)].Next) {
      const uint32_t id = E[size_t(c)].Node->NameId();
      shared = id != 0;
      byId.push_back(uint64_t(id) << 32 | uint32_t(c));
    }
    if (shared) {
      // The name id in the upper half sorts same-named children together, and the index in the
      // lower half keeps them in document order. Children InvoiceLine, Note, InvoiceLine get the
      // positions 1, 0 and 2.
      std::sort(byId.begin(), byId.end());
      for (size_t i = 0; i < byId.size();) {
        size_t j = i + 1;
        while (j < byId.size() && byId[j] >> 32 == byId[i] >> 32) ++j;
        for (size_t k = i; k < j; ++k) Position[size_t(uint32_t(byId[k]))] = j - i > 1 ? int32_t(k - i + 1) : 0;
        i = j;
      }
      return;
    }
    // One child without a shared name id makes the ids useless for grouping, so all children are
    // sorted by local name, namespace and index instead. The outcome is the same, at the price of
    // comparing strings.
    std::vector<int32_t> kids;
    for (int32_t c = E[size_t(AParent)].First; c >= 0; c = E[size_t(c)].Next) kids.push_back(c);
    auto less = [this](int32_t A, int32_t B) {
      N a = E[size_t(A)].Node, b = E[size_t(B)].Node;
      if (a->LocalName() != b->LocalName()) return a->LocalName() < b->LocalName();
      if (a->NamespaceURI() != b->NamespaceURI()) return a->NamespaceURI() < b->NamespaceURI();
      return A < B;
    };
    std::sort(kids.begin(), kids.end(), less);
    for (size_t i = 0; i < kids.size();) {
      size_t j = i + 1;
      N first = E[size_t(kids[i])].Node;
      while (j < kids.size() && E[size_t(kids[j])].Node->LocalName() == first->LocalName() &&
             E[size_t(kids[j])].Node->NamespaceURI() == first->NamespaceURI())
        ++j;
      for (size_t k = i; k < j; ++k) Position[size_t(kids[k])] = j - i > 1 ? int32_t(k - i + 1) : 0;
      i = j;
    }
  }

  // "/Invoice/InvoiceLine[2]/Item", as the node's own path reads.
  std::string PathOf(int32_t AIndex) {
    // Collects the element and its ancestors up to the root, then writes them in reverse. The root
    // never gets a position, as it has no siblings.
    std::vector<int32_t> chain;
    for (int32_t j = AIndex; j >= 0; j = E[size_t(j)].Parent) chain.push_back(j);
    std::string r;
    for (size_t k = chain.size(); k-- > 0;) {
      const int32_t j = chain[k];
      const int32_t parent = E[size_t(j)].Parent;
      // Positions are worked out only when a finding needs them. One call fills in all children of
      // this parent, so -1 never remains for any of them.
      if (parent >= 0 && Position[size_t(j)] < 0) Positions(parent);
      r += "/" + E[size_t(j)].Node->LocalName();
      if (parent >= 0 && Position[size_t(j)] > 0) r += "[" + std::to_string(Position[size_t(j)]) + "]";
    }
    return r;
  }

  // Tests one alternative of a context against an element, the cheap numeric tests before those
  // that read attributes or children.
  bool AltMatches(const TContextAlt& A, int32_t AIndex) const {
    if (A.Ends && !(E[size_t(AIndex)].Ends & A.Ends)) return false;
    int32_t j = AIndex;
    // Compares from the last step upwards, which needs no search: the element has to match the
    // last step, its parent the one before, and so on. Running out of ancestors before running out
    // of steps is a mismatch.
    for (size_t k = A.Steps.size(); k-- > 0;) {
      if (j < 0 || !NameMatches(A.Steps[k], E[size_t(j)].Key)) return false;
      j = E[size_t(j)].Parent;
    }
    // After all steps j is the ancestor above the first one. For /A/B on an element B inside a
    // root A it is -1 and the path fits; with another element around A it does not.
    if (A.Anchored && j >= 0) return false;
    const TElem& e = E[size_t(AIndex)];
    if (A.NotName && (e.Key & 0xFFFF) == A.NotName && (e.Key >> 16) == B.NsId(kRam)) return false;
    if (A.Format102 && !(e.Node->HasAttr("format") && AttrView(e.Node, "format") == "102")) return false;
    if (A.Charge >= 0 && !ChargeIs(e.Node, A.Charge)) return false;
    if (A.UblAmount) {
      if (e.Ends & pePriceAmount) return false;
      // Excludes amounts anywhere inside an AllowanceCharge that sits directly in a Price. The
      // loop stops at the root's children, so the parent's index used in the body is always valid.
      // Both names are in kHandNames; a key of 0 would match foreign elements instead.
      const uint32_t allowance = B.KeyOf(kCac, "AllowanceCharge"), price = B.KeyOf(kCac, "Price");
      for (int32_t p = e.Parent; p >= 0 && E[size_t(p)].Parent >= 0; p = E[size_t(p)].Parent)
        if (E[size_t(p)].Key == allowance && E[size_t(E[size_t(p)].Parent)].Key == price) return false;
    }
    return true;
  }

  // Finds the context of an element and judges only that one: like the rules of a Schematron
  // pattern, the first match in order of precedence takes the element, and later contexts do not
  // see it even if they match too.
  void Visit(int32_t AIndex) {
    const TElem& e = E[size_t(AIndex)];
    const uint32_t name = e.Key & 0xFFFF;
    for (uint32_t i = B.CandidateStart[name], end = B.CandidateStart[name + 1]; i < end; ++i) {
      const uint16_t c = B.CandidateList[i];
      // Matters for names no rule knows: their candidates were not filtered by ending when the
      // tables were built.
      if (!(B.ContextEnds[c] & e.Ends) && B.ContextEnds[c] != 0xFF) continue;
      bool match = false;
      for (const TContextAlt& a : B.Contexts[c].Alts) match = match || AltMatches(a, AIndex);
      if (!match) continue;
      JudgeContext(B.Contexts[c], AIndex);
      return;
    }
  }

  // Counts of the tests from the context's own element on are stamped with the judging they
  // belong to, so that nothing needs clearing between two contexts.
  void Count(uint32_t ARule, int32_t AIndex) {
    // The first hit in this context: the count left from an earlier context is discarded, and the
    // element is kept as the location to report.
    if (Stamp[ARule] != Generation) {
      Stamp[ARule] = Generation;
      Hits[ARule] = 0;
      FirstHit[ARule] = AIndex;
      Touched.push_back(ARule);
    }
    ++Hits[ARule];
  }
  void CountGlobal(uint32_t ARule, int32_t AIndex) {
    // Global counts carry no stamp. A count of 0 marks the first hit, which is why Globals resets
    // the counts beforehand.
    if (!Hits[ARule]) FirstHit[ARule] = AIndex;
    ++Hits[ARule];
  }
  // On the touched list these are the rules to judge from there. P and X rules can be on it too,
  // but JudgeContext already takes them from Always.
  bool IsCounted(uint32_t ARule) const { return B.Defs[ARule].Kind == 'A' || B.Defs[ARule].Kind == 'M'; }
  // A stamp from an earlier context means no hit in this one. Global counts hold for the whole
  // document and are taken as they are.
  uint32_t HitsOf(uint32_t ARule) const { return Stamp[ARule] == Generation || B.Tests[ARule].Global ? Hits[ARule] : 0; }

  // Walks document and path tree downwards together, so only branches that some rule asks about
  // are entered. Hits are counted for every rule that ends at the node reached, on the condition
  // that its attribute, if any, is present.
  void TrieWalk(const TContext& C, uint32_t ANode, int32_t AIndex) {
    const TTrieNode& t = C.Trie[ANode];
    for (int32_t j = E[size_t(AIndex)].First; j >= 0; j = E[size_t(j)].Next) {
      const uint32_t key = E[size_t(j)].Key;
      auto it = t.Kids.begin();
      // A large node answers by name id: 0 rules the child out at once, and another value is the
      // position of the only kid with that name plus 1. Small nodes and names shared between
      // namespaces use the bisection.
      if (const uint16_t by = t.ByName.empty() ? kSeveralKids : t.ByName[key & 0xFFFF]; by == kSeveralKids) {
        it = std::lower_bound(t.Kids.begin(), t.Kids.end(), key,
                              [](const std::pair<uint32_t, uint32_t>& AKid, uint32_t AKey) { return AKid.first < AKey; });
        if (it == t.Kids.end()) continue;
      } else {
        if (!by) continue;
        it += by - 1;
      }
      // Needed on both ways: lower_bound returns the next greater key on a miss, and the index by
      // name says nothing about the namespace.
      if (it->first != key) continue;
      const TTrieNode& child = C.Trie[it->second];
      for (const auto& [rule, attr] : child.Ends)
        if (attr < 0 || ((E[size_t(j)].Attrs >> attr) & 1)) Count(rule, j);
      if (!child.Kids.empty()) TrieWalk(C, it->second, j);
    }
  }

  // Counts all tests of paths from anywhere in one pass over the document. It runs when the first
  // such rule is judged, and once per document, as the result does not depend on the context.
  void Globals() {
    FGlobalsDone = true;
    // The counts may still be those of the thread's previous document.
    for (uint32_t r : B.GlobalRules) Hits[r] = 0;
    for (size_t j = 0; j < E.size(); ++j) {
      for (uint32_t r : B.GlobalByName[E[j].Key & 0xFFFF]) {
        const TTest& t = B.Tests[r];
        int32_t at = int32_t(j);
        bool ok = true;
        // Matches the path from its last step upwards, as AltMatches does, but without an anchor
        // at the root. Above the root at is -1, and the remaining steps fail.
        for (size_t k = t.Steps.size(); k-- > 0 && ok;) {
          bool step = false;
          if (at >= 0)
            for (const TStepName& s : t.Steps[k]) step = step || NameMatches(s, E[size_t(at)].Key);
          ok = step;
          if (at >= 0) at = E[size_t(at)].Parent;
        }
        if (ok && t.HasAttr) ok = (E[j].Attrs >> t.Attr) & 1;
        if (ok) CountGlobal(r, int32_t(j));
      }
      if (E[j].Attrs)
        for (uint32_t r : B.GlobalAttrOnly)
          if ((E[j].Attrs >> B.Tests[r].Attr) & 1) CountGlobal(r, int32_t(j));
    }
  }

  void JudgeContext(const TContext& C, int32_t AIndex) {
    // Invalidates the counts of all earlier contexts at once, without touching the arrays.
    ++Generation;
    Touched.clear();
    for (const auto& [rule, attr] : C.Trie[0].Ends)
      if (attr < 0 || ((E[size_t(AIndex)].Attrs >> attr) & 1)) Count(rule, AIndex);
    if (!C.Trie[0].Kids.empty()) TrieWalk(C, 0, AIndex);
    // In the artefact's order.
    if (Touched.size() > 1) std::sort(Touched.begin(), Touched.end());
    size_t t = 0;
    // Merges two ascending lists so that findings follow the rule numbers. With Always 3, 7 and
    // touched 2, 3, 5, where 3 is a P rule, the order is 2, 3, 5, 7: the touched 3 is passed over
    // because it is not an A or M rule and was judged from Always.
    for (uint32_t r : C.Always) {
      for (; t < Touched.size() && Touched[t] < r; ++t)
        if (IsCounted(Touched[t])) Judge(Touched[t], AIndex);
      Judge(r, AIndex);
    }
    for (; t < Touched.size(); ++t)
      if (IsCounted(Touched[t])) Judge(Touched[t], AIndex);
  }

  // Decides one rule for one context and adds at most one finding, however many elements break it.
  void Judge(uint32_t ARule, int32_t AIndex) {
    const TSyntaxRuleDef& R = B.Defs[ARule];
    const TTest& T = B.Tests[ARule];
    N ctx = E[size_t(AIndex)].Node;
    bool holds = true;
    if (R.Kind == 'H') {
      if (!B.Hand[ARule]) return;
      // The quick ways out for rules written out: without the trigger name or attribute anywhere
      // in the document, the rule holds and its function need not run.
      if (B.HandName[ARule] && !Present[B.HandName[ARule]]) return;
      if (B.HandAttr[ARule] >= 0 && !((AllAttrs >> B.HandAttr[ARule]) & 1)) return;
      // HasChild reads the context from here, so this has to precede the call.
      Run.Ctx = AIndex;
      holds = B.Hand[ARule](ctx, Run);
    } else {
      if (T.Global && !FGlobalsDone) Globals();
      const size_t n = HitsOf(ARule);
      // With two hits an A rule fails, M with Count 2 still holds, X with Count 1 fails and P
      // holds. P is the default branch, and Count plays no part in it.
      switch (R.Kind) {
        case 'A': holds = n == 0; break;
        case 'M': holds = n <= size_t(R.Count); break;
        case 'X': holds = n == size_t(R.Count); break;
        default: holds = n > 0; break;
      }
    }
    if (holds) return;
    // Chooses the wording: the attribute text is used if the path consists of the attribute alone
    // or if the attribute is what must not be there.
    const bool attr = T.HasAttr && (T.Steps.empty() || R.Kind == 'A');
    const int32_t found = HitsOf(ARule) ? FirstHit[ARule] : -1;
    // A rule about something out of place points to the first offending element, and to its
    // attribute if it asks for one. The other kinds point to the context element, since what they
    // miss has no location of its own.
    std::string loc = PathOf(R.Kind == 'A' && found >= 0 ? found : AIndex);
    if (R.Kind == 'A' && T.HasAttr) loc += "/@" + B.AttrNames[size_t(T.Attr)];
    Out.push_back({R.Id, R.Flag == 'E' ? svError : svWarning, B.OwnText[ARule] ? B.OwnText[ARule] : KindText(R, attr),
                   B.OwnTerm[ARule], std::move(loc)});
  }
};

}  // namespace

// The entry point for a document. Findings are appended to AOut and what it already holds stays; a
// null root adds nothing.
void EiJudgeSyntax(TeiSyntaxBinding ABinding, const TeiXmlNode* ARoot, std::vector<TeiFinding>& AOut) {
  if (!ARoot) return;
  // One scratch per binding, because rule numbers and name keys of one binding mean something else
  // in the other. Being thread-local, it needs no lock.
  thread_local TScratch tScratch[2];
  TSyntaxRun run(RulesOf(ABinding), ARoot, AOut, tScratch[ABinding == sbCii ? 0 : 1]);
  run.Walk(ARoot);
}

// Lists the compiled rules in table order, each with the match text of its context.
std::vector<TeiSyntaxRuleInfo> EiSyntaxRules(TeiSyntaxBinding ABinding) {
  const TBindingRules& b = RulesOf(ABinding);
  const TSyntaxContextDef* contexts = ABinding == sbCii ? kCiiContexts : kUblContexts;
  std::vector<TeiSyntaxRuleInfo> r;
  for (size_t i = 0; i < b.Count; ++i) {
    const TSyntaxRuleDef& d = b.Defs[i];
    char kind = d.Kind;
    // A question mark shows an H rule for which HandRules has no function, that is, one that is
    // never judged.
    if (kind == 'H' && !HandRules().count(d.Id)) kind = '?';
    r.push_back({d.Id, d.Flag == 'E', contexts[d.Context].Match, d.Path, kind});
  }
  return r;
}
