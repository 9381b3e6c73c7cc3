// Small immutable texts that hundreds of thousands of layout records repeat (font family lists,
// script names, link targets): one pointer per record instead of a string each. Values are
// interned in a process-wide table, so equal interned values are one pointer and copying one is a
// pointer copy; past the table's bound a value gets a node of its own, counted and freed with its
// last holder. Safe to make, copy and compare from several threads.
#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

class THtmlSharedText {
 public:
  THtmlSharedText() = default;
  THtmlSharedText(std::u16string_view AText) : FNode(Acquire(AText)) {}
  THtmlSharedText(const std::u16string& AText) : FNode(Acquire(AText)) {}
  THtmlSharedText(const char16_t* AText) : FNode(Acquire(AText)) {}
  THtmlSharedText(const THtmlSharedText& A) noexcept : FNode(A.FNode) { Retain(FNode); }
  THtmlSharedText(THtmlSharedText&& A) noexcept : FNode(A.FNode) { A.FNode = nullptr; }
  ~THtmlSharedText() { Release(FNode); }
  THtmlSharedText& operator=(const THtmlSharedText& A) noexcept {
    Retain(A.FNode);
    Release(FNode);
    FNode = A.FNode;
    return *this;
  }
  THtmlSharedText& operator=(THtmlSharedText&& A) noexcept {
    if (this != &A) {
      Release(FNode);
      FNode = A.FNode;
      A.FNode = nullptr;
    }
    return *this;
  }
  THtmlSharedText& operator=(std::u16string_view AText) { return *this = THtmlSharedText(AText); }
  THtmlSharedText& operator=(const std::u16string& AText) { return *this = THtmlSharedText(AText); }
  THtmlSharedText& operator=(const char16_t* AText) { return *this = THtmlSharedText(AText); }
  // A value of its own, never put in the table: for texts made once, such as joined runs, that
  // would only fill it.
  static THtmlSharedText Unshared(std::u16string AText) {
    THtmlSharedText s;
    if (!AText.empty()) s.FNode = new TNode{std::move(AText)};
    return s;
  }

  const std::u16string& Str() const { return FNode ? FNode->Text : EmptyText(); }
  operator const std::u16string&() const { return Str(); }
  operator std::u16string_view() const { return Str(); }
  std::u16string_view View() const { return Str(); }
  bool empty() const { return !FNode; }
  size_t size() const { return Str().size(); }
  size_t length() const { return Str().size(); }
  const char16_t* data() const { return Str().data(); }
  const char16_t* c_str() const { return Str().c_str(); }
  std::u16string::const_iterator begin() const { return Str().begin(); }
  std::u16string::const_iterator end() const { return Str().end(); }
  char16_t operator[](size_t AIndex) const { return Str()[AIndex]; }
  size_t find(std::u16string_view AText, size_t APos = 0) const { return Str().find(AText, APos); }
  void clear() { *this = THtmlSharedText(); }
  // True when the value came from the table: equal interned values share their node.
  bool IsInterned() const { return FNode && FNode->Interned; }

  friend bool operator==(const THtmlSharedText& A, const THtmlSharedText& B) {
    if (A.FNode == B.FNode) return true;
    if (!A.FNode || !B.FNode || (A.FNode->Interned && B.FNode->Interned)) return false;
    return A.FNode->Text == B.FNode->Text;
  }
  friend bool operator==(const THtmlSharedText& A, std::u16string_view B) { return A.View() == B; }
  friend bool operator==(const THtmlSharedText& A, const std::u16string& B) { return A.View() == B; }
  friend bool operator==(const THtmlSharedText& A, const char16_t* B) { return A.View() == B; }

  // Equal values hash alike: a value is interned for good or never (the table only grows), so an
  // interned one hashes by its node and a counted one by its text.
  uint64_t Hash() const;

  // Interned values and the bytes of their texts, for the bound and for tests.
  static size_t InternedCount();
  static size_t InternedBytes();

 private:
  struct TNode {
    std::u16string Text;
    bool Interned = false;
    std::atomic<uint32_t> Refs{1};  // counted nodes only; an interned node lives as long as the process
  };
  static TNode* Acquire(std::u16string_view AText);
  static void Retain(TNode* ANode) {
    if (ANode && !ANode->Interned) ANode->Refs.fetch_add(1, std::memory_order_relaxed);
  }
  static void Release(TNode* ANode) {
    if (ANode && !ANode->Interned && ANode->Refs.fetch_sub(1, std::memory_order_acq_rel) == 1) delete ANode;
  }
  static const std::u16string& EmptyText();

  TNode* FNode = nullptr;
};

// Texts longer than this are never interned (a long link target is rarely repeated often).
inline constexpr size_t kHtmlSharedTextMaxInternLength = 2048;
// The table's bound: past it, new values get counted nodes of their own.
inline constexpr size_t kHtmlSharedTextMaxInternBytes = size_t{8} << 20;

// A text digest (HtmlTextDigest) held as its 16 bytes, printed as its 32 lower-case hex digits; all
// zero (made from empty text) is none. Other text than 32 hex digits is taken as the digest of it.
class THtmlTextDigest {
 public:
  THtmlTextDigest() = default;
  THtmlTextDigest(std::string_view AText);
  THtmlTextDigest(const std::string& AText) : THtmlTextDigest(std::string_view(AText)) {}
  THtmlTextDigest(const char* AText) : THtmlTextDigest(std::string_view(AText)) {}
  std::string Hex() const;
  operator std::string() const { return Hex(); }
  bool empty() const { return FBytes == std::array<uint8_t, 16>{}; }
  const std::array<uint8_t, 16>& Bytes() const { return FBytes; }
  friend bool operator==(const THtmlTextDigest& A, const THtmlTextDigest& B) = default;

 private:
  std::array<uint8_t, 16> FBytes{};
};

// What splitting a text into shaping runs gave: the first script other than "common", the one
// font family of all runs (empty when they differ) and the digest of the split. Layout tokens of
// the same result share one record, kept as the shared texts are: interned up to the table's
// bound, counted past it. The empty record has all three empty.
class THtmlTextShaping {
 public:
  THtmlTextShaping() = default;
  THtmlTextShaping(const THtmlSharedText& AScript, const THtmlSharedText& AFamily, const THtmlTextDigest& ASignature)
      : FNode(Acquire(AScript, AFamily, ASignature)) {}
  THtmlTextShaping(const THtmlTextShaping& A) noexcept : FNode(A.FNode) { Retain(FNode); }
  THtmlTextShaping(THtmlTextShaping&& A) noexcept : FNode(A.FNode) { A.FNode = nullptr; }
  ~THtmlTextShaping() { Release(FNode); }
  THtmlTextShaping& operator=(const THtmlTextShaping& A) noexcept {
    Retain(A.FNode);
    Release(FNode);
    FNode = A.FNode;
    return *this;
  }
  THtmlTextShaping& operator=(THtmlTextShaping&& A) noexcept {
    if (this != &A) {
      Release(FNode);
      FNode = A.FNode;
      A.FNode = nullptr;
    }
    return *this;
  }

  const THtmlSharedText& Script() const { return FNode ? FNode->Script : None().Script; }
  const THtmlSharedText& Family() const { return FNode ? FNode->Family : None().Family; }
  const THtmlTextDigest& Signature() const { return FNode ? FNode->Signature : None().Signature; }
  THtmlTextShaping WithScript(const THtmlSharedText& AScript) const { return {AScript, Family(), Signature()}; }
  THtmlTextShaping WithSignature(const THtmlTextDigest& ASignature) const { return {Script(), Family(), ASignature}; }
  bool IsInterned() const { return FNode && FNode->Interned; }

  friend bool operator==(const THtmlTextShaping& A, const THtmlTextShaping& B) {
    if (A.FNode == B.FNode) return true;
    if (A.FNode && B.FNode && A.FNode->Interned && B.FNode->Interned) return false;
    return A.Script() == B.Script() && A.Family() == B.Family() && A.Signature() == B.Signature();
  }

  static size_t InternedCount();

 private:
  struct TNode {
    THtmlSharedText Script, Family;
    THtmlTextDigest Signature;
    bool Interned = false;
    std::atomic<uint32_t> Refs{1};
  };
  static TNode* Acquire(const THtmlSharedText& AScript, const THtmlSharedText& AFamily,
                        const THtmlTextDigest& ASignature);
  static void Retain(TNode* ANode) {
    if (ANode && !ANode->Interned) ANode->Refs.fetch_add(1, std::memory_order_relaxed);
  }
  static void Release(TNode* ANode) {
    if (ANode && !ANode->Interned && ANode->Refs.fetch_sub(1, std::memory_order_acq_rel) == 1) delete ANode;
  }
  static const TNode& None();

  TNode* FNode = nullptr;
};

// The bound of the records' table; past it, new records are counted nodes of their own.
inline constexpr size_t kHtmlTextShapingMaxInternBytes = size_t{8} << 20;
