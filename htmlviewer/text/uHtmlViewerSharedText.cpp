/*
 * Keeps shared copies of short texts, and of records made of script, family and signature, in two
 * process-wide tables split into shards. Both Acquire methods take the same path: hash the value,
 * try the calling thread's cache, then lock one shard and search it, and at last add a node or,
 * past the byte bound, return a reference-counted one outside the table. Table nodes are never
 * removed, which is what lets the thread caches hold bare pointers. THtmlTextDigest supplies the
 * signature, read from hex digits or hashed from other text.
 */
#include "htmlviewer/text/uHtmlViewerSharedText.h"

#include <array>
#include <span>
#include <mutex>
#include <unordered_map>
#include <vector>

#include "platform/rtl/zefRtl.BriefLock.h"
#include "platform/rtl/zefRtl.Hash.h"
#include "platform/rtl/zefRtl.Unicode.h"

namespace {

constexpr size_t kShardCount = 16;
constexpr size_t kThreadCacheSize = 256;
// Layout tokens' words come here too: a page's working vocabulary fits without the lock.
constexpr size_t kTextThreadCacheSize = 4096;

uint64_t TextHash(std::u16string_view AText) {
  uint64_t h = 14695981039346656037ull;
  for (char16_t c : AText) h = (h ^ c) * 1099511628211ull;
  // Multiplication carries only upwards, so higher bits are folded down here; the thread cache
  // picks its slot by the low ones.
  return h ^ (h >> 29);
}

}  // namespace

// TNode is private to THtmlSharedText, so the shards hold void* and Acquire casts back.
struct THtmlSharedTextTable {
  struct TShard {
    TBriefLock Lock;
    std::unordered_map<std::u16string_view, void*> Nodes;  // views into the nodes' own texts
  };
  std::array<TShard, kShardCount> Shards;
  std::atomic<size_t> Count{0}, Bytes{0};
};

static THtmlSharedTextTable& SharedTextTable() {
  static auto* table = new THtmlSharedTextTable;  // never destroyed: its nodes outlive statics
  return *table;
}

const std::u16string& THtmlSharedText::EmptyText() {
  static const std::u16string kEmpty;
  return kEmpty;
}

THtmlSharedText::TNode* THtmlSharedText::Acquire(std::u16string_view AText) {
  // Empty text has no node at all, which is why empty() can be a mere pointer test.
  if (AText.empty()) return nullptr;
  if (AText.size() > kHtmlSharedTextMaxInternLength) return new TNode{std::u16string(AText)};
  const uint64_t h = TextHash(AText);
  // Interned nodes never go away, so each thread keeps the ones it met last without a lock.
  struct TCached {
    uint64_t Hash = 0;
    TNode* Node = nullptr;
  };
  thread_local std::array<TCached, kTextThreadCacheSize> cache{};
  TCached& slot = cache[h % kTextThreadCacheSize];
  // The hash is a quick filter and the text decides. Only interned nodes are put in a slot; a
  // counted one could be deleted while the cache still pointed to it.
  if (slot.Node && slot.Hash == h && slot.Node->Text == AText) return slot.Node;
  THtmlSharedTextTable& table = SharedTextTable();
  THtmlSharedTextTable::TShard& shard = table.Shards[(h >> 56) % kShardCount];
  std::lock_guard guard(shard.Lock);
  if (const auto it = shard.Nodes.find(AText); it != shard.Nodes.end()) {
    slot = {h, static_cast<TNode*>(it->second)};
    return slot.Node;
  }
  const size_t bytes = (AText.size() + 1) * sizeof(char16_t) + sizeof(TNode);
  // Bytes only grows and a text's size is fixed, so a text turned down here is turned down again
  // later.
  if (table.Bytes.load(std::memory_order_relaxed) + bytes > kHtmlSharedTextMaxInternBytes)
    return new TNode{std::u16string(AText)};
  auto* node = new TNode{std::u16string(AText), true};
  // The key must view the node's own text, since AText's storage belongs to the caller and may be
  // gone after the call.
  shard.Nodes.emplace(std::u16string_view(node->Text), node);
  table.Count.fetch_add(1, std::memory_order_relaxed);
  table.Bytes.fetch_add(bytes, std::memory_order_relaxed);
  slot = {h, node};
  return node;
}

uint64_t THtmlSharedText::Hash() const {
  if (!FNode) return 0;
  // Built from the node's address, so the value differs between runs and is not fit for storing.
  if (FNode->Interned) return reinterpret_cast<uintptr_t>(FNode) * 0x9E3779B97F4A7C15ull;
  return TextHash(FNode->Text);
}

size_t THtmlSharedText::InternedCount() { return SharedTextTable().Count.load(); }
size_t THtmlSharedText::InternedBytes() { return SharedTextTable().Bytes.load(); }

namespace {

int HexDigitValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

THtmlTextDigest::THtmlTextDigest(std::string_view AText) {
  if (AText.empty()) return;
  bool hex = AText.size() == 32;
  for (size_t i = 0; hex && i < 16; ++i) {
    const int hi = HexDigitValue(AText[2 * i]), lo = HexDigitValue(AText[2 * i + 1]);
    hex = hi >= 0 && lo >= 0;
    // A non-hex character leaves a meaningless byte here, but it also ends the loop, and the
    // hashing below overwrites all 16 bytes.
    FBytes[i] = static_cast<uint8_t>(hi * 16 + lo);
  }
  if (hex) return;
  // The digest of the text as the keys digest texts (two 64-bit hashes of its UTF-16 units).
  const std::u16string text = Utf8ToUtf16(AText);
  const uint64_t halves[2] = {FastHash64(std::u16string_view(text)), FastHash64(std::u16string_view(text), 1)};
  // Highest byte first: byte 0 is the first hash shifted by 56, byte 8 starts the second, so Hex
  // prints the two hashes as ordinary 16-digit numbers.
  for (size_t i = 0; i < 16; ++i) FBytes[i] = static_cast<uint8_t>(halves[i / 8] >> (8 * (7 - i % 8)));
}

std::string THtmlTextDigest::Hex() const {
  if (empty()) return {};
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string s(32, '0');
  for (size_t i = 0; i < 16; ++i) {
    s[2 * i] = kDigits[FBytes[i] >> 4];
    s[2 * i + 1] = kDigits[FBytes[i] & 15];
  }
  return s;
}

struct THtmlTextShapingTable {
  struct TShard {
    TBriefLock Lock;
    std::unordered_map<uint64_t, std::vector<void*>> Nodes;  // by hash; equal hashes share a slot
  };
  std::array<TShard, kShardCount> Shards;
  std::atomic<size_t> Count{0}, Bytes{0};
};

static THtmlTextShapingTable& TextShapingTable() {
  static auto* table = new THtmlTextShapingTable;  // never destroyed: its nodes outlive statics
  return *table;
}

// The accessors return references, so the empty record has to be a lasting object.
const THtmlTextShaping::TNode& THtmlTextShaping::None() {
  static const TNode kNone;
  return kNone;
}

THtmlTextShaping::TNode* THtmlTextShaping::Acquire(const THtmlSharedText& AScript, const THtmlSharedText& AFamily,
                                                   const THtmlTextDigest& ASignature) {
  if (AScript.empty() && AFamily.empty() && ASignature.empty()) return nullptr;
  uint64_t h = AScript.Hash() * 31 + AFamily.Hash();
  for (uint8_t b : ASignature.Bytes()) h = (h ^ b) * 1099511628211ull;
  h ^= h >> 31;
  auto same = [&](const TNode* n) {
    return n->Signature == ASignature && n->Script == AScript && n->Family == AFamily;
  };
  struct TCached {
    uint64_t Hash = 0;
    TNode* Node = nullptr;
  };
  thread_local std::array<TCached, 4 * kThreadCacheSize> cache{};
  TCached& slot = cache[h % cache.size()];
  if (slot.Node && slot.Hash == h && same(slot.Node)) return slot.Node;
  THtmlTextShapingTable& table = TextShapingTable();
  THtmlTextShapingTable::TShard& shard = table.Shards[(h >> 56) % kShardCount];
  std::lock_guard guard(shard.Lock);
  // This creates the slot when the hash is new; the bound check below erases it again if still
  // empty, or refused records would keep growing the map. The reference must not be used after
  // that erase.
  std::vector<void*>& nodes = shard.Nodes[h];
  for (void* p : nodes)
    if (same(static_cast<TNode*>(p))) {
      slot = {h, static_cast<TNode*>(p)};
      return slot.Node;
    }
  constexpr size_t kBytes = sizeof(TNode) + 64;  // the node and its share of the map
  if (table.Bytes.load(std::memory_order_relaxed) + kBytes > kHtmlTextShapingMaxInternBytes) {
    if (nodes.empty()) shard.Nodes.erase(h);
    return new TNode{AScript, AFamily, ASignature};
  }
  // The node holds its own handles on both texts, so even a counted script or family stays alive
  // as long as this record does.
  auto* node = new TNode{AScript, AFamily, ASignature, true};
  nodes.push_back(node);
  table.Count.fetch_add(1, std::memory_order_relaxed);
  table.Bytes.fetch_add(kBytes, std::memory_order_relaxed);
  slot = {h, node};
  return node;
}

size_t THtmlTextShaping::InternedCount() { return TextShapingTable().Count.load(); }
