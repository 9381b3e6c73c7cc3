/*
 * Builds and compares node paths as reference-counted chains of steps, and interns short texts so
 * that many records can point at one string. A path is cut at its slashes, and each new step takes
 * over the path's reference to the previous one, so extending a path never touches steps shared
 * with others. Length and hash accumulate down the chain, which lets comparisons reject most
 * mismatches before walking it. Texts go through a small per-thread list, then a locked
 * process-wide store, and finally fall back to a copy owned by the record.
 */
#include "htmlviewer/layout/uHtmlViewerLayoutModel.h"

#include <algorithm>
#include <cstddef>
#include <new>
#include <functional>
#include <mutex>
#include <unordered_set>
#include <vector>

using std::u16string;
using std::u16string_view;

// On a typical 64-bit layout Units begins at byte 28, so "/li[0]" with its 6 units takes 28 + 12 =
// 40 bytes. The maximum keeps room for a whole TNode when the step is empty or very short.
size_t THtmlSharedPath::TNode::BytesFor(size_t AUnits) {
  return std::max(sizeof(TNode), offsetof(TNode, Units) + AUnits * sizeof(char16_t));
}

THtmlSharedPath::TNode* THtmlSharedPath::TNode::Make(u16string_view AStep) {
  // The node starts with one reference, which belongs to the caller.
  TNode* node = new (::operator new(BytesFor(AStep.size()))) TNode();
  node->StepSize = static_cast<uint32_t>(AStep.size());
  std::copy(AStep.begin(), AStep.end(), node->Units);
  return node;
}

void THtmlSharedPath::TNode::Free(const TNode* ANode) {
  // Raw storage plus placement new in Make calls for an explicit destructor and the matching raw
  // delete.
  ANode->~TNode();
  ::operator delete(const_cast<TNode*>(ANode));
}

void THtmlSharedPath::Release(const TNode* ANode) {
  while (ANode && ANode->References.fetch_sub(1, std::memory_order_acq_rel) == 1) {
    // The parent is read before the node goes; the reference the node held on it is dropped by the
    // next pass.
    const TNode* parent = ANode->Parent;
    TNode::Free(ANode);
    ANode = parent;
  }
}

void THtmlSharedPath::AppendStep(u16string_view AStep) {
  TNode* node = TNode::Make(AStep);
  node->Length = static_cast<uint32_t>(size() + AStep.size());
  // Hashing continues from the previous steps' value, so the result depends on the whole text and
  // not on where it was cut.
  uint64_t h = Hash();
  for (const char16_t c : AStep) h = HashStep(h, c);
  node->Hash = h;
  node->Parent = FNode;  // the reference this path held passes to the new step
  FNode = node;
}

void THtmlSharedPath::AppendSteps(u16string_view AText) {
  // Steps start at each "/"; a text before the first one joins the last step of this path.
  size_t from = 0;
  const size_t first = AText.find(u'/');
  const u16string_view head = AText.substr(0, first);
  // A text starting with "/" on a null path gets an empty first step: "/a" is stored as "" and
  // "/a".
  if (!head.empty() || (!FNode && first != u16string_view::npos)) {
    if (FNode && !head.empty()) {
      // Extending "p[0]" by "x/b[1]" gives "p[0]x" and "/b[1]". The joined text is copied first
      // because Step() views memory that Release may free, and the parent is retained before its
      // child lets go of it.
      const u16string joined = u16string(FNode->Step()) + u16string(head);
      const TNode* last = FNode;
      FNode = Retain(last->Parent);
      Release(last);
      AppendStep(joined);
    } else {
      AppendStep(head);
    }
  }
  if (first == u16string_view::npos) return;
  from = first;
  while (from < AText.size()) {
    // The search starts one past the step's own slash; otherwise it would find that slash again
    // and never advance.
    const size_t next = AText.find(u'/', from + 1);
    AppendStep(AText.substr(from, next == u16string_view::npos ? u16string_view::npos : next - from));
    if (next == u16string_view::npos) break;
    from = next;
  }
}

u16string THtmlSharedPath::Text() const {
  // Nodes link only towards the root, so the text is filled from its end backwards.
  u16string out(size(), u'\0');
  size_t end = out.size();
  for (const TNode* n = FNode; n; n = n->Parent) {
    const u16string_view step = n->Step();
    end -= step.size();
    std::copy(step.begin(), step.end(), out.begin() + static_cast<std::ptrdiff_t>(end));
  }
  return out;
}

THtmlSharedPath THtmlSharedPath::Parent() const {
  THtmlSharedPath out;
  if (FNode) out.FNode = Retain(FNode->Parent);
  return out;
}

size_t THtmlSharedPath::StepBytes() const { return FNode ? TNode::BytesFor(FNode->StepSize) : 0; }

bool THtmlSharedPath::EndsAtTablePart() const {
  u16string_view step = LastStep();
  if (!step.empty() && step.front() == u'/') step.remove_prefix(1);
  // The bracket in each tag demands the full name: "/track[0]" does not count as "tr".
  for (const u16string_view tag : {u"table[", u"thead[", u"tbody[", u"tfoot[", u"tr[", u"td[", u"th["})
    if (step.starts_with(tag)) return true;
  return false;
}

bool THtmlSharedPath::ends_with(u16string_view AText) const {
  if (AText.size() > size()) return false;
  size_t end = AText.size();
  for (const TNode* n = FNode; n && end > 0; n = n->Parent) {
    const u16string_view step = n->Step();
    const size_t take = std::min(step.size(), end);
    if (step.substr(step.size() - take) != AText.substr(end - take, take)) return false;
    end -= take;
  }
  return end == 0;
}

bool THtmlSharedPath::starts_with(u16string_view AText) const {
  if (AText.size() > size()) return false;
  // Matching from the front needs the steps in root-first order, hence the temporary list.
  std::vector<const TNode*> chain;
  for (const TNode* n = FNode; n; n = n->Parent) chain.push_back(n);
  size_t at = 0;
  for (auto it = chain.rbegin(); it != chain.rend() && at < AText.size(); ++it) {
    const u16string_view step = (*it)->Step();
    const size_t take = std::min(step.size(), AText.size() - at);
    if (step.substr(0, take) != AText.substr(at, take)) return false;
    at += take;
  }
  return at == AText.size();
}

bool operator==(const THtmlSharedPath& A, const THtmlSharedPath& B) {
  if (A.size() != B.size() || A.Hash() != B.Hash()) return false;
  const THtmlSharedPath::TNode* a = A.FNode;
  const THtmlSharedPath::TNode* b = B.FNode;
  if (A.size() == 0) return true;
  while (a && b) {
    // From a shared node upwards both paths are identical, so the walk can stop.
    if (a == b) return true;
    if (a->Step() != b->Step()) return false;
    a = a->Parent;
    b = b->Parent;
  }
  // An empty first step (a path that starts with "/") on one side only.
  while (a && a->Length == 0) a = a->Parent;
  while (b && b->Length == 0) b = b->Parent;
  return !a && !b;
}

bool operator==(const THtmlSharedPath& A, u16string_view B) {
  if (A.size() != B.size()) return false;
  size_t end = B.size();
  for (const THtmlSharedPath::TNode* n = A.FNode; n; n = n->Parent) {
    const u16string_view step = n->Step();
    // The subtraction cannot wrap: the step sizes add up to size(), which equals B.size() here.
    if (B.substr(end - step.size(), step.size()) != step) return false;
    end -= step.size();
  }
  return end == 0;
}

THtmlSharedPath operator+(const THtmlSharedPath& A, u16string_view B) {
  THtmlSharedPath out = A;
  if (!B.empty()) out.AppendSteps(B);
  return out;
}

namespace {
// The distinct texts kept, and their code units at most: a page past them gives its records copies.
constexpr size_t kSharedTextMaxCount = 4096;
constexpr size_t kSharedTextMaxUnits = size_t{256} << 10;
constexpr size_t kSharedTextMaxLength = 256;
constexpr size_t kSharedTextRecent = 4;

// Transparent hashing lets find() take a view without building a string.
struct TSharedTextHash {
  using is_transparent = void;
  size_t operator()(u16string_view A) const { return std::hash<u16string_view>()(A); }
};
struct TSharedTextStore {
  std::mutex Lock;
  // Nodes do not move: a record keeps the address of its text.
  std::unordered_set<u16string, TSharedTextHash, std::equal_to<>> Texts;
  size_t Units = 0;
};
TSharedTextStore& SharedTextStore() {
  static TSharedTextStore* store = new TSharedTextStore();  // never torn down: records may outlive statics
  return *store;
}
// The texts a thread stored last: most assignments repeat one of them without taking the lock.
thread_local const u16string* tRecentSharedTexts[kSharedTextRecent] = {};
thread_local size_t tRecentSharedTextNext = 0;
}  // namespace

// Overwrites FBits without freeing, so callers must have released an owned text beforehand.
void THtmlLayoutSharedText::Assign(u16string_view AText) {
  FBits = 0;
  if (AText.empty()) return;
  // Reading these without the lock works because stored texts are neither changed nor erased.
  for (const u16string* recent : tRecentSharedTexts)
    if (recent && *recent == AText) {
      FBits = reinterpret_cast<uintptr_t>(recent);
      return;
    }
  const u16string* stored = nullptr;
  if (AText.size() <= kSharedTextMaxLength) {
    TSharedTextStore& store = SharedTextStore();
    std::lock_guard<std::mutex> guard(store.Lock);
    auto it = store.Texts.find(AText);
    if (it != store.Texts.end()) {
      stored = &*it;
    } else if (store.Texts.size() < kSharedTextMaxCount && store.Units + AText.size() <= kSharedTextMaxUnits) {
      stored = &*store.Texts.emplace(AText).first;
      store.Units += AText.size();
    }
  }
  if (!stored) {
    // String alignment leaves the address's low bit free for the mark. Owned copies skip the
    // recent list, since they die with their record and would leave a dangling pointer there.
    FBits = reinterpret_cast<uintptr_t>(new u16string(AText)) | kOwned;
    return;
  }
  tRecentSharedTexts[tRecentSharedTextNext] = stored;
  tRecentSharedTextNext = (tRecentSharedTextNext + 1) % kSharedTextRecent;
  FBits = reinterpret_cast<uintptr_t>(stored);
}

const THtmlBoxEffectFields& THtmlLayoutBlockEffects::Styled() {
  static const THtmlBoxEffectFields kStyled = DefaultHtmlResolvedStyle();
  return kStyled;
}
