// The threads' small memos of the entries used last: keys whose hashes pick one set.
#include <gtest/gtest.h>

#include <cstdint>

#include "htmlviewer/css/uHtmlViewerRecentMemo.h"

namespace uHtmlViewerRecentMemo_test {

struct TEntry {
  uint64_t Key = 0;
  int Value = 0;
};

int Lookup(THtmlRecentMemo<TEntry, 8>& AMemo, uint64_t AKey) {
  const TEntry* e = AMemo.Find(AKey, [&](const TEntry& A) { return A.Key == AKey; });
  return e ? e->Value : -1;
}

void Fill(THtmlRecentMemo<TEntry, 8>& AMemo, uint64_t AKey, int AValue) { AMemo.Fill(AKey) = {AKey, AValue}; }

// A list and its items alternate; their keys pick the same set of 8 (3, 11 and 19).
TEST(HtmlRecentMemo, KeysOfOneSetAlternatingStayAndTheLeastRecentGoes) {
  THtmlRecentMemo<TEntry, 8> memo;
  EXPECT_EQ(Lookup(memo, 3), -1);
  Fill(memo, 3, 30);
  Fill(memo, 11, 110);
  for (int round = 0; round < 4; ++round) {
    EXPECT_EQ(Lookup(memo, 3), 30) << round;
    EXPECT_EQ(Lookup(memo, 11), 110) << round;
  }
  // 3 was read after 11: a third key of the set takes 11's place.
  EXPECT_EQ(Lookup(memo, 3), 30);
  Fill(memo, 19, 190);
  EXPECT_EQ(Lookup(memo, 11), -1);
  EXPECT_EQ(Lookup(memo, 3), 30);
  EXPECT_EQ(Lookup(memo, 19), 190);
  // Other sets are untouched.
  EXPECT_EQ(Lookup(memo, 4), -1);
}

}  // namespace uHtmlViewerRecentMemo_test
