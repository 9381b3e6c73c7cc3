#include "pdf/text/zefPdf.Path.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace zefPdf_Path_test {

namespace {

std::vector<TpdfPathVerb> VerbsOf(const TpdfPath& p) { return {p.Verbs.begin(), p.Verbs.begin() + p.VerbCount}; }

void ExpectPoint(const TpdfPoint& p, double x, double y) {
  EXPECT_DOUBLE_EQ(p.X, x);
  EXPECT_DOUBLE_EQ(p.Y, y);
}

}  // namespace

TEST(PathTest, EmptyPathRules) {
  TpdfPath p;
  EXPECT_TRUE(p.IsEmpty());
  ExpectPoint(p.CurrentPoint(), 0, 0);
  const TpdfRect b = p.Bounds();
  EXPECT_EQ(b.Left, 0);
  EXPECT_EQ(b.Top, 0);
  p.Close();
  EXPECT_TRUE(p.IsEmpty());

  TpdfPath line;
  line.LineTo(5, 5);
  EXPECT_EQ(VerbsOf(line), std::vector<TpdfPathVerb>{pvMove});
  ExpectPoint(line.Points[0], 5, 5);

  TpdfPath curve;
  curve.CurveTo(1, 2, 3, 4, 5, 6);
  EXPECT_EQ(VerbsOf(curve), (std::vector<TpdfPathVerb>{pvMove, pvCurve}));
  EXPECT_EQ(curve.PointCount, 4);
  ExpectPoint(curve.Points[0], 1, 2);

  // A quadratic curve on an empty path starts from (0, 0).
  TpdfPath quad;
  quad.QuadTo(3, 0, 3, 3);
  ExpectPoint(quad.Points[0], 2, 0);
  EXPECT_EQ(quad.PointCount, 4);
}

TEST(PathTest, CurrentPointAfterClose) {
  TpdfPath p;
  p.MoveTo(10, 10);
  p.LineTo(20, 10);
  p.Close();
  ExpectPoint(p.CurrentPoint(), 10, 10);
  p.MoveTo(30, 30);
  p.LineTo(40, 30);
  p.CurveTo(1, 1, 2, 2, 3, 3);
  ExpectPoint(p.CurrentPoint(), 3, 3);
  p.Close();
  p.Close();
  EXPECT_EQ(p.Verbs[p.VerbCount - 1], pvClose);
  EXPECT_EQ(p.Verbs[p.VerbCount - 2], pvClose);
  ExpectPoint(p.CurrentPoint(), 30, 30);
}

TEST(PathTest, QuadraticIsRaisedExactly) {
  TpdfPath p;
  p.MoveTo(0, 0);
  p.QuadTo(10, 10, 20, 0);
  ASSERT_EQ(VerbsOf(p), (std::vector<TpdfPathVerb>{pvMove, pvCurve}));
  ExpectPoint(p.Points[1], 10 * (2.0 / 3.0), 10 * (2.0 / 3.0));
  ExpectPoint(p.Points[2], 20 + (10 - 20) * (2.0 / 3.0), 10 * (2.0 / 3.0));
  ExpectPoint(p.Points[3], 20, 0);
}

TEST(PathTest, RectAndBounds) {
  TpdfPath p;
  p.Rect(0, 0, 10, 5);
  EXPECT_EQ(VerbsOf(p), (std::vector<TpdfPathVerb>{pvMove, pvLine, pvLine, pvLine, pvClose}));
  TpdfRect b = p.Bounds();
  EXPECT_EQ(b.Left, 0);
  EXPECT_EQ(b.Bottom, 0);
  EXPECT_EQ(b.Right, 10);
  EXPECT_EQ(b.Top, 5);

  TpdfPath neg;
  neg.Rect(10, 10, -4, -6);
  ExpectPoint(neg.Points[2], 6, 4);
  b = neg.Bounds();
  EXPECT_EQ(b.Left, 6);
  EXPECT_EQ(b.Bottom, 4);
  EXPECT_EQ(b.Right, 10);
  EXPECT_EQ(b.Top, 10);

  // Control points count: the box is not tight around the curve.
  TpdfPath c;
  c.MoveTo(0, 0);
  c.CurveTo(0, 10, 10, 10, 10, 0);
  EXPECT_EQ(c.Bounds().Top, 10);

  TpdfPath n;
  n.MoveTo(1, 1);
  n.LineTo(NAN, 2);
  n.LineTo(3, 3);
  EXPECT_TRUE(std::isnan(n.Bounds().Left));
  EXPECT_TRUE(std::isnan(n.Bounds().Right));
  EXPECT_EQ(n.Bounds().Top, 3);
}

TEST(PathTest, TransformedAndGrowth) {
  TpdfPath p;
  for (int i = 0; i < 40; ++i) p.LineTo(i, i);
  EXPECT_EQ(p.Verbs.size(), 64u);   // 16, 32, 64
  EXPECT_EQ(p.Points.size(), 64u);  // 32, 64
  const TpdfPath same = p.Transformed(TpdfMatrix::Identity());
  EXPECT_EQ(same.Verbs.size(), 40u);
  EXPECT_EQ(same.Points.size(), 40u);
  EXPECT_EQ(VerbsOf(same), VerbsOf(p));
  const TpdfPath moved = p.Transformed(TpdfMatrix::Create(2, 0, 0, 3, 1, 1));
  ExpectPoint(moved.Points[5], 11, 16);
  EXPECT_EQ(p.Points.size(), 64u);
  // Clear keeps the storage.
  p.Clear();
  EXPECT_TRUE(p.IsEmpty());
  EXPECT_EQ(p.Verbs.size(), 64u);
}

TEST(PathTest, AppendAndValueSemantics) {
  TpdfPath a;
  a.MoveTo(0, 0);
  a.LineTo(1, 0);
  a.Close();
  TpdfPath empty;
  a.Append(empty);
  EXPECT_EQ(a.VerbCount, 3);
  a.Append(a);
  EXPECT_EQ(VerbsOf(a), (std::vector<TpdfPathVerb>{pvMove, pvLine, pvClose, pvMove, pvLine, pvClose}));

  // A leading line or close of the other path on an empty target.
  TpdfPath odd;
  odd.Verbs = {pvClose, pvLine, pvCurve};
  odd.Points = {{1, 1}, {2, 2}, {3, 3}, {4, 4}};
  odd.VerbCount = 3;
  odd.PointCount = 4;
  TpdfPath t;
  t.Append(odd);
  EXPECT_EQ(VerbsOf(t), (std::vector<TpdfPathVerb>{pvMove, pvCurve}));

  std::vector<TpdfPath> store{a};
  a.Clear();
  a.MoveTo(9, 9);
  EXPECT_EQ(store[0].VerbCount, 6);
  ExpectPoint(store[0].Points[0], 0, 0);
}

}  // namespace zefPdf_Path_test
