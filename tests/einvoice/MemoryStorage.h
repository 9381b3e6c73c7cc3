// A template storage held in memory, for the tests and benchmarks of templates and supplier
// memory.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "einvoice/recognize/zefEInvoice.Template.h"

// Keeps templates in a public map, so a test can seed or inspect Docs directly, and can make
// saving fail through FailWrites.
class TMemoryStorage : public IeiTemplateStorage {
 public:
  std::map<std::string, std::string> Docs;
  bool FailWrites = false;

  std::vector<std::string> Keys() override {
    std::vector<std::string> k;
    for (const auto& [key, text] : Docs) k.push_back(key);
    return k;
  }
  // An unknown key returns false and leaves AText as it was.
  bool Read(const std::string& AKey, std::string& AText) override {
    auto it = Docs.find(AKey);
    if (it == Docs.end()) return false;
    AText = it->second;
    return true;
  }
  void Write(const std::string& AKey, const std::string& AText) override {
    // Throws before the map is touched, so an earlier text stays.
    if (FailWrites) throw Exception("Speicher voll");
    Docs[AKey] = AText;
  }
  void Delete(const std::string& AKey) override { Docs.erase(AKey); }
};
