// Block lists made in code for the layout kernel's tests, and the invariants every kernel keeps.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "htmlviewer/tables/uHtmlViewerLayoutKernel.h"
#include "tests/htmlviewer/HtmlTestSupport.h"

namespace zef::test::html {

// Makes input blocks for the layout kernel by hand and checks the fragments it returns.
// KernelBlock gives a block one path as both source node and formatting context, and KernelText
// puts text on top of such a block. After a layout run, ExpectKernelInvariants checks the links
// between blocks and fragments in both directions, and BlockFragment and CountFragments then serve
// the test's own checks.
inline THtmlLayoutBlock KernelBlock(THtmlLayoutBlockKind AKind, std::string_view APath) {
  THtmlLayoutBlock b;
  b.Kind = AKind;
  b.SourceNodePath = U(APath);
  b.FormattingContextPath = U(APath);
  b.FontSize = 10;
  return b;
}

inline THtmlLayoutBlock KernelText(std::string_view APath, std::string_view AText) {
  THtmlLayoutBlock b = KernelBlock(mlbParagraph, APath);
  b.Rare.Mut().MetaText = U(AText);
  return b;
}

inline bool RectIsFinite(const TRectF& r) {
  return std::isfinite(r.Left) && std::isfinite(r.Top) && std::isfinite(r.Right) && std::isfinite(r.Bottom);
}

// What consumers rely on: one entry per block naming the block's own fragment, one root, child
// lists ascending and matching the parents, offsets against the parent's content box, finite boxes.
inline void ExpectKernelInvariants(const THtmlLayoutKernel& K, size_t ABlockCount) {
  // ASSERT leaves only this function, so the calling test goes on after a failure here. The two
  // size checks come first because the code below indexes both lists.
  ASSERT_EQ(K.BlockToFragmentIndexes.size(), ABlockCount);
  ASSERT_FALSE(K.Fragments.empty());
  EXPECT_EQ(K.Fragments[0].ParentIndex, -1);
  EXPECT_EQ(K.Fragments[0].Kind, mnfViewport);
  for (size_t i = 0; i < ABlockCount; ++i) {
    const int32_t f = K.BlockToFragmentIndexes[i];
    // Index 0 is the viewport, so a block that maps to 0 fails as well.
    ASSERT_TRUE(f > 0 && f < static_cast<int32_t>(K.Fragments.size())) << "block " << i;
    EXPECT_EQ(K.Fragments[f].BlockIndex, static_cast<int32_t>(i));
  }
  for (size_t f = 0; f < K.Fragments.size(); ++f) {
    const THtmlNgFragment& fr = K.Fragments[f];
    ASSERT_TRUE(RectIsFinite(fr.Bounds) && RectIsFinite(fr.ContentBox) && RectIsFinite(fr.BorderBox)) << f;
    EXPECT_LE(fr.ContentBox.Left, fr.ContentBox.Right) << f;
    EXPECT_LE(fr.ContentBox.Top, fr.ContentBox.Bottom) << f;
    for (size_t c = 0; c < fr.ChildIndexes.size(); ++c) {
      const int32_t child = fr.ChildIndexes[c];
      ASSERT_TRUE(child > 0 && child < static_cast<int32_t>(K.Fragments.size()));
      EXPECT_EQ(K.Fragments[child].ParentIndex, static_cast<int32_t>(f));
      if (c > 0) {
        // Strictly less, so a child listed twice, such as 3, 3, fails too.
        EXPECT_LT(fr.ChildIndexes[c - 1], child);
      }
    }
    if (f > 0 && fr.ParentIndex >= 0) {
      const THtmlNgFragment& p = K.Fragments[fr.ParentIndex];
      // With the parent's content box at 8 and this fragment at 20, the offset must be 12.
      EXPECT_NEAR(fr.FragmentOffsetX, fr.Bounds.Left - p.ContentBox.Left, 0.01) << f;
      EXPECT_NEAR(fr.FragmentOffsetY, fr.Bounds.Top - p.ContentBox.Top, 0.01) << f;
    }
  }
}

inline const THtmlNgFragment& BlockFragment(const THtmlLayoutKernel& K, size_t ABlock) {
  // A block or fragment index out of range throws; the reference lives only as long as K.
  return K.Fragments.at(K.BlockToFragmentIndexes.at(ABlock));
}

inline int32_t CountFragments(const THtmlLayoutKernel& K, THtmlNgFragmentKind AKind) {
  int32_t n = 0;
  for (const THtmlNgFragment& f : K.Fragments) n += f.Kind == AKind;
  return n;
}

}  // namespace zef::test::html
