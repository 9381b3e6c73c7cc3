// Name trees and number trees: read into flat lists, look up one name, build one flat node.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "platform/rtl/zefRtl.SysUtils.h"

class TpdfDocument;
class TpdfDict;
class TpdfObject;
using TpdfObjectPtr = std::unique_ptr<TpdfObject>;

// One pair of a name tree.
struct TpdfNameEntry {
  // The key string's bytes as the object core holds them (decrypted, not decoded).
  TBytes Key;
  // The value as stored in the node's Names array, not resolved; borrowed from the document.
  TpdfObject* Value = nullptr;
  // The key decoded as a PDF text string.
  std::string KeyText() const;
};

// One pair of a number tree; the value is borrowed from the document as above.
struct TpdfNumberEntry {
  int32_t Key = 0;
  TpdfObject* Value = nullptr;
};

// Key order of name trees: unsigned bytes, a prefix before the longer key. Negative, 0 or
// positive: the difference of the first differing bytes, else of the lengths.
int32_t PdfCompareNameKeys(std::span<const uint8_t> A, std::span<const uint8_t> B);

// All pairs in visiting order (depth first, a node's own pairs before its kids'), unsorted,
// duplicates kept. Nodes deeper than 32 below the root and nodes seen before are skipped.
// Raises nothing of its own; a null root gives an empty list.
std::vector<TpdfNameEntry> PdfReadNameTree(TpdfDocument* ADocument, TpdfDict* ARoot);

// The resolved value of the first pair with this key; nullptr when there is none.
TpdfObject* PdfLookupName(TpdfDocument* ADocument, TpdfDict* ARoot, std::span<const uint8_t> AKey);

// All pairs of a number tree sorted by key (equal keys all kept, in no defined order).
std::vector<TpdfNumberEntry> PdfReadNumberTree(TpdfDocument* ADocument, TpdfDict* ARoot);

// One new direct node {Names [key value ...]} with every pair in key order; the node takes
// the values (pass new references or clones). Value i belongs to key i; extra values are
// dropped. Raises EpdfError when there are fewer values than keys.
std::unique_ptr<TpdfDict> PdfBuildNameTree(const std::vector<TBytes>& AKeys, std::vector<TpdfObjectPtr> AValues);
