/*
 * Reads name and number trees into flat lists and builds a single-node name tree. Both readers run
 * through WalkTree, which finds the nodes and hands each pair array to a callback that filters and
 * collects the pairs. PdfLookupName searches the list PdfReadNameTree returns, while
 * PdfBuildNameTree works without a document and sorts with the same comparison. Values in the
 * lists point into the document's objects, so the lists must not outlive them.
 */
#include "pdf/core/zefPdf.NameTree.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <unordered_set>

#include "pdf/core/zefPdf.Document.h"
#include "pdf/core/zefPdf.Limits.h"
#include "pdf/core/zefPdf.Objects.h"

namespace {

// Walks the nodes of a name or number tree once each, depth first, and hands every node's
// pair array (ALeafKey: "Names" or "Nums") to AVisitPairs.
template <typename F>
void WalkTree(TpdfDocument* ADoc, TpdfDict* ARoot, const char* ALeafKey, F&& AVisitPairs) {
  // Ends cycles such as a kid that names its own ancestor, and keeps a node shared by two parents
  // from delivering its pairs twice.
  std::unordered_set<const TpdfDict*> visited;
  // Explicit stack so that a crafted tree costs no native stack; kids are pushed in reverse
  // to keep array order.
  struct TItem {
    TpdfDict* Node;
    int32_t Depth;
  };
  std::vector<TItem> stack{{ARoot, 0}};
  while (!stack.empty()) {
    TItem it = stack.back();
    stack.pop_back();
    // The depth test comes before the insert: a node rejected as too deep is not marked, so a
    // shorter path to it can still deliver its pairs.
    if (!it.Node || it.Depth > TpdfObjectLimits::kNameTreeDepth || !visited.insert(it.Node).second) continue;
    if (TpdfArray* pairs = ADoc->DictArray(it.Node, ALeafKey)) AVisitPairs(pairs);
    if (TpdfArray* kids = ADoc->DictArray(it.Node, "Kids"))
      for (int32_t i = kids->Count() - 1; i >= 0; --i) stack.push_back({ADoc->ResolveDict(kids->Items(i)), it.Depth + 1});
  }
}

}  // namespace

std::string TpdfNameEntry::KeyText() const { return TpdfString(Key, false).AsText(); }

int32_t PdfCompareNameKeys(std::span<const uint8_t> A, std::span<const uint8_t> B) {
  const size_t n = std::min(A.size(), B.size());
  for (size_t i = 0; i < n; ++i)
    if (A[i] != B[i]) return static_cast<int32_t>(A[i]) - static_cast<int32_t>(B[i]);
  if (A.size() == B.size()) return 0;
  return A.size() < B.size() ? -1 : 1;
}

std::vector<TpdfNameEntry> PdfReadNameTree(TpdfDocument* ADocument, TpdfDict* ARoot) {
  std::vector<TpdfNameEntry> result;
  if (!ADocument) return result;
  WalkTree(ADocument, ARoot, "Names", [&](TpdfArray* names) {
    // Stops before a key without a value: an array of 5 items gives 2 pairs.
    for (int32_t i = 0; i + 1 < names->Count(); i += 2) {
      if (auto* key = PdfCast<TpdfString>(ADocument->Resolve(names->Items(i))))
        result.push_back({key->Bytes(), names->Items(i + 1)});
    }
  });
  return result;
}

TpdfObject* PdfLookupName(TpdfDocument* ADocument, TpdfDict* ARoot, std::span<const uint8_t> AKey) {
  // Scans every pair instead of descending by key order, so an unsorted tree still gives a hit.
  for (const TpdfNameEntry& e : PdfReadNameTree(ADocument, ARoot))
    if (PdfCompareNameKeys(e.Key, AKey) == 0) return ADocument->Resolve(e.Value);
  return nullptr;
}

std::vector<TpdfNumberEntry> PdfReadNumberTree(TpdfDocument* ADocument, TpdfDict* ARoot) {
  std::vector<TpdfNumberEntry> result;
  if (!ADocument) return result;
  WalkTree(ADocument, ARoot, "Nums", [&](TpdfArray* nums) {
    for (int32_t i = 0; i + 1 < nums->Count(); i += 2) {
      auto* key = PdfCast<TpdfNumber>(ADocument->Resolve(nums->Items(i)));
      if (!key) continue;
      const double v = key->Value();
      // Keeps the cast below within int32_t. Fractions are cut toward zero: 3.9 becomes 3, -3.9
      // becomes -3.
      if (!(std::fabs(v) < 2147483647.0)) continue;  // also rejects NaN
      result.push_back({static_cast<int32_t>(std::trunc(v)), nums->Items(i + 1)});
    }
  });
  std::sort(result.begin(), result.end(),
            [](const TpdfNumberEntry& a, const TpdfNumberEntry& b) { return a.Key < b.Key; });
  return result;
}

std::unique_ptr<TpdfDict> PdfBuildNameTree(const std::vector<TBytes>& AKeys, std::vector<TpdfObjectPtr> AValues) {
  const size_t n = AKeys.size();
  if (AValues.size() < n) throw EpdfError("Namensbaum: weniger Werte als Schlüssel.");
  // Sorts indexes rather than keys, so that key and value stay paired: keys b, a give the order 1,
  // 0 and the array [a value1 b value0].
  std::vector<size_t> order(n);
  for (size_t i = 0; i < n; ++i) order[i] = i;
  std::sort(order.begin(), order.end(),
            [&](size_t a, size_t b) { return PdfCompareNameKeys(AKeys[a], AKeys[b]) < 0; });
  auto names = std::make_unique<TpdfArray>();
  names->Reserve(2 * n);
  for (size_t i : order) {
    names->Add(std::make_unique<TpdfString>(AKeys[i], false));
    // A null value still needs its slot, or all later keys and values would change places.
    if (AValues[i]) names->Add(std::move(AValues[i]));
    else names->Add(std::make_unique<TpdfNull>());
  }
  auto root = std::make_unique<TpdfDict>();
  root->Put("Names", std::move(names));
  return root;
}
