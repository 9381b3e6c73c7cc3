/*
 * Covers the geometry types: rectangles and matrices are built from numbers or PDF arrays,
 * combined, and compared by value or by their written array. Unusable input has a defined result,
 * such as the given default rectangle or the identity matrix, so callers get no error to handle.
 */
#include "pdf/core/zefPdf.Types.h"

#include <gtest/gtest.h>

#include "pdf/core/zefPdf.Objects.h"

namespace {

void ExpectRect(const TpdfRect& r, double l, double b, double rt, double t) {
  EXPECT_DOUBLE_EQ(r.Left, l);
  EXPECT_DOUBLE_EQ(r.Bottom, b);
  EXPECT_DOUBLE_EQ(r.Right, rt);
  EXPECT_DOUBLE_EQ(r.Top, t);
}

TEST(PdfTypes, RectNormalisesAndReadsArrays) {
  ExpectRect(TpdfRect::Create(100, 200, 0, 0), 0, 0, 100, 200);
  const TpdfRect def = TpdfRect::Create(1, 2, 3, 4);
  // Fewer than four numbers give the default, while a fifth is ignored.
  ExpectRect(TpdfRect::FromArray(TpdfArray::FromNumbers({0, 0, 612}).get(), def), 1, 2, 3, 4);
  ExpectRect(TpdfRect::FromArray(TpdfArray::FromNumbers({0, 0, 612, 792, 5}).get(), def), 0, 0, 612, 792);
  ExpectRect(TpdfRect::FromArray(TpdfArray::FromNumbers({612, 792, 0, 0}).get(), def), 0, 0, 612, 792);
  ExpectRect(TpdfRect::FromArray(nullptr, def), 1, 2, 3, 4);
  TpdfArray withRef;
  withRef.AddInt(1)->AddInt(1);
  // No document is at hand to resolve the reference, so it counts as 0: the corners (1, 1) and (0,
  // 9) normalise to 0, 1, 1, 9.
  withRef.Add(std::make_unique<TpdfRef>(5, 0));
  withRef.AddInt(9);
  ExpectRect(TpdfRect::FromArray(&withRef, def), 0, 1, 1, 9);
  EXPECT_EQ(TpdfRect::Create(0, 0, 612, 792.5).ToArray()->ToPdfString(), "[0 0 612 792.5]");
}

TEST(PdfTypes, RectSetOperations) {
  TpdfRect a = TpdfRect::Create(0, 0, 10, 10), b = TpdfRect::Create(20, 20, 30, 30);
  TpdfRect i = a.Intersect(b);
  // Disjoint rectangles meet in a rectangle of zero size, not in one with crossed edges.
  ExpectRect(i, 20, 20, 20, 20);
  EXPECT_TRUE(i.IsEmpty());
  ExpectRect(a.Intersect(TpdfRect::Create(5, -5, 15, 5)), 5, 0, 10, 5);
  TpdfRect empty{};
  ExpectRect(empty.Union(TpdfRect::Create(0, 0, 1, 1)), 0, 0, 1, 1);
  ExpectRect(TpdfRect::Create(0, 0, 1, 1).Union(empty), 0, 0, 1, 1);
  ExpectRect(a.Union(b), 0, 0, 30, 30);
  // Left becomes 0 + 6 = 6 and right 10 - 6 = 4, then both are swapped.
  ExpectRect(a.Inflate(-6), 4, 4, 6, 6);  // shrunk past the centre: normalised crossed rectangle
  EXPECT_TRUE(a.Contains({10, 0}));
  EXPECT_FALSE(a.Contains({10.01, 0}));
}

TEST(PdfTypes, MatrixOperations) {
  EXPECT_EQ(TpdfMatrix::Rotate(90), TpdfMatrix::Create(0, 1, -1, 0, 0, 0));
  EXPECT_EQ(TpdfMatrix::Rotate(180), TpdfMatrix::Create(-1, 0, 0, -1, 0, 0));
  EXPECT_EQ(TpdfMatrix::Create(0, 0, 0, 0, 5, 5).Invert(), TpdfMatrix::Identity());
  // The left matrix applies first: (1 + 10) * 2 = 22 and (1 + 20) * 2 = 42. The other order would
  // give 12 and 22.
  TpdfPoint p = TpdfMatrix::Translate(10, 20).Multiply(TpdfMatrix::Scale(2, 2)).Apply(1, 1);
  EXPECT_DOUBLE_EQ(p.X, 22);
  EXPECT_DOUBLE_EQ(p.Y, 42);
  TpdfMatrix m = TpdfMatrix::Create(2, 1, -1, 3, 5, 7);
  TpdfPoint q = m.Invert().Apply(m.Apply(3, -4));
  EXPECT_NEAR(q.X, 3, 1e-12);
  EXPECT_NEAR(q.Y, -4, 1e-12);
  ExpectRect(TpdfMatrix::Rotate(90).ApplyRect(TpdfRect::Create(0, 0, 10, 20)), -20, 0, 0, 10);
  // The factor is the root of the area scale: 2 * 8 = 16, root 4.
  EXPECT_DOUBLE_EQ(TpdfMatrix::Scale(2, 8).ScaleFactor(), 4);
  EXPECT_EQ(TpdfMatrix::FromArray(TpdfArray::FromNumbers({1, 2, 3}).get()), TpdfMatrix::Identity());
  EXPECT_EQ(TpdfMatrix::FromArray(m.ToArray().get()), m);
  EXPECT_EQ(m.ToArray()->ToPdfString(), "[2 1 -1 3 5 7]");
}

}  // namespace
