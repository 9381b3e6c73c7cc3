// Generates pdf/image/zefPdf.CmykTable.cpp: the sRGB appearance of device CMYK on a 9 x 9 x 9 x 9
// grid (step 1/8 per ink, K fastest, C slowest).
//
// Source: a press profile through LittleCMS, relative colorimetric with black point
// compensation, so that paper white is white and the darkest ink mix is black. The result is
// then bent, smoothly and only near them, onto a set of anchor colours that the engine
// promises exactly (paper white, the grey ramp of K, the ramp of C, the primaries and
// secondaries, a four-ink mid tone and four-ink black).
//
// Build and run through scripts/gen/cmyk-table; the product itself never links LittleCMS.
#include <lcms2.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

constexpr int kSteps = 9;
constexpr int kEntries = kSteps * kSteps * kSteps * kSteps;

struct TAnchor {
  int C, M, Y, K;  // grid indices 0..8
  double R, G, B;
};

std::vector<TAnchor> Anchors() {
  std::vector<TAnchor> a;
  a.push_back({0, 0, 0, 0, 255, 255, 255});
  const double grey[8][3] = {{224, 226, 227}, {198, 200, 202}, {172, 174, 176}, {147, 149, 151},
                             {123, 125, 127}, {98, 99, 102},   {70, 70, 72},    {34, 31, 31}};
  for (int k = 1; k <= 8; ++k) a.push_back({0, 0, 0, k, grey[k - 1][0], grey[k - 1][1], grey[k - 1][2]});
  const double cyan[8][3] = {{218, 241, 252}, {184, 229, 250}, {149, 217, 248}, {109, 207, 246},
                             {52, 197, 244},  {0, 188, 242},   {0, 180, 240},   {0, 173, 239}};
  for (int c = 1; c <= 8; ++c) a.push_back({c, 0, 0, 0, cyan[c - 1][0], cyan[c - 1][1], cyan[c - 1][2]});
  a.push_back({0, 8, 0, 0, 236, 0, 139});
  a.push_back({0, 0, 8, 0, 255, 241, 0});
  a.push_back({8, 8, 0, 0, 46, 48, 146});
  a.push_back({8, 0, 8, 0, 0, 165, 80});
  a.push_back({0, 8, 8, 0, 237, 28, 36});
  a.push_back({8, 8, 8, 0, 54, 54, 57});
  a.push_back({4, 4, 4, 4, 82, 74, 72});
  a.push_back({8, 8, 8, 8, 0, 0, 0});
  return a;
}

int Index(int c, int m, int y, int k) { return ((c * kSteps + m) * kSteps + y) * kSteps + k; }

// Wendland's compactly supported kernel, positive definite in up to five dimensions; the
// support radius is in grid steps.
constexpr double kRadius = 2.5;
double Kernel(double r) {
  double t = r / kRadius;
  if (t >= 1) return 0;
  double u = 1 - t;
  return u * u * u * u * u * (5 * t + 1);
}

double Dist(const TAnchor& a, int c, int m, int y, int k) {
  double dc = a.C - c, dm = a.M - m, dy = a.Y - y, dk = a.K - k;
  return std::sqrt(dc * dc + dm * dm + dy * dy + dk * dk);
}

// Gaussian elimination with partial pivoting; the kernel matrix is well conditioned here.
std::vector<double> Solve(std::vector<std::vector<double>> a, std::vector<double> b) {
  size_t n = b.size();
  for (size_t col = 0; col < n; ++col) {
    size_t piv = col;
    for (size_t r = col + 1; r < n; ++r)
      if (std::fabs(a[r][col]) > std::fabs(a[piv][col])) piv = r;
    std::swap(a[col], a[piv]);
    std::swap(b[col], b[piv]);
    for (size_t r = col + 1; r < n; ++r) {
      double f = a[r][col] / a[col][col];
      for (size_t c = col; c < n; ++c) a[r][c] -= f * a[col][c];
      b[r] -= f * b[col];
    }
  }
  std::vector<double> x(n);
  for (size_t i = n; i-- > 0;) {
    double s = b[i];
    for (size_t c = i + 1; c < n; ++c) s -= a[i][c] * x[c];
    x[i] = s / a[i][i];
  }
  return x;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s <cmyk-profile.icc> <output.cpp>\n", argv[0]);
    return 2;
  }
  cmsHPROFILE in = cmsOpenProfileFromFile(argv[1], "r");
  if (!in) {
    std::fprintf(stderr, "cannot open %s\n", argv[1]);
    return 1;
  }
  cmsHPROFILE out = cmsCreate_sRGBProfile();
  cmsHTRANSFORM t = cmsCreateTransform(in, TYPE_CMYK_DBL, out, TYPE_RGB_DBL, INTENT_RELATIVE_COLORIMETRIC,
                                       cmsFLAGS_BLACKPOINTCOMPENSATION | cmsFLAGS_NOOPTIMIZE);
  if (!t) {
    std::fprintf(stderr, "cannot build the transform\n");
    return 1;
  }
  char desc[256] = {0};
  cmsGetProfileInfoASCII(in, cmsInfoDescription, "en", "US", desc, sizeof desc);

  // Profile colours, clipped to the sRGB gamut, in 0..255.
  std::vector<double> base(kEntries * 3);
  for (int c = 0; c < kSteps; ++c)
    for (int m = 0; m < kSteps; ++m)
      for (int y = 0; y < kSteps; ++y)
        for (int k = 0; k < kSteps; ++k) {
          double cmyk[4] = {c * 12.5, m * 12.5, y * 12.5, k * 12.5};  // LittleCMS takes percent
          double rgb[3];
          cmsDoTransform(t, cmyk, rgb, 1);
          for (int i = 0; i < 3; ++i) base[Index(c, m, y, k) * 3 + i] = std::fmin(std::fmax(rgb[i] * 255, 0), 255);
        }

  // The correction that lands exactly on every anchor, spread by the kernel.
  std::vector<TAnchor> anchors = Anchors();
  size_t n = anchors.size();
  std::vector<std::vector<double>> gram(n, std::vector<double>(n));
  for (size_t i = 0; i < n; ++i)
    for (size_t j = 0; j < n; ++j)
      gram[i][j] = Kernel(Dist(anchors[i], anchors[j].C, anchors[j].M, anchors[j].Y, anchors[j].K));
  std::vector<double> weights[3];
  double worst = 0;
  for (int ch = 0; ch < 3; ++ch) {
    std::vector<double> resid(n);
    for (size_t i = 0; i < n; ++i) {
      const TAnchor& a = anchors[i];
      double target = ch == 0 ? a.R : ch == 1 ? a.G : a.B;
      resid[i] = target - base[Index(a.C, a.M, a.Y, a.K) * 3 + ch];
      worst = std::fmax(worst, std::fabs(resid[i]));
    }
    weights[ch] = Solve(gram, resid);
  }

  std::vector<int> table(kEntries * 3);
  for (int c = 0; c < kSteps; ++c)
    for (int m = 0; m < kSteps; ++m)
      for (int y = 0; y < kSteps; ++y)
        for (int k = 0; k < kSteps; ++k) {
          int e = Index(c, m, y, k);
          for (int ch = 0; ch < 3; ++ch) {
            double v = base[e * 3 + ch];
            for (size_t i = 0; i < n; ++i) v += weights[ch][i] * Kernel(Dist(anchors[i], c, m, y, k));
            table[e * 3 + ch] = static_cast<int>(std::lround(std::fmin(std::fmax(v, 0), 255)));
          }
        }

  int bad = 0;
  for (const TAnchor& a : anchors) {
    int e = Index(a.C, a.M, a.Y, a.K);
    if (table[e * 3] != a.R || table[e * 3 + 1] != a.G || table[e * 3 + 2] != a.B) ++bad;
  }
  if (bad) {
    std::fprintf(stderr, "%d anchors missed\n", bad);
    return 1;
  }

  FILE* f = std::fopen(argv[2], "w");
  if (!f) return 1;
  std::fprintf(f,
               "// Generated by scripts/gen/cmyk-table; do not edit.\n"
               "// Device CMYK in sRGB: \"%s\" through LittleCMS (relative colorimetric, black point\n"
               "// compensation), bent onto the engine's anchor colours (largest bend %.1f).\n"
               "#include \"pdf/image/zefPdf.CmykTable.h\"\n\n"
               "// clang-format off\n"
               "const uint8_t PdfCmykTable[6561][3] = {\n",
               desc, worst);
  for (int e = 0; e < kEntries; ++e) {
    if (e % 6 == 0) std::fprintf(f, " ");
    std::fprintf(f, " {%d, %d, %d},", table[e * 3], table[e * 3 + 1], table[e * 3 + 2]);
    if (e % 6 == 5 || e == kEntries - 1) std::fprintf(f, "\n");
  }
  std::fprintf(f, "};\n// clang-format on\n");
  std::fclose(f);
  cmsDeleteTransform(t);
  cmsCloseProfile(in);
  cmsCloseProfile(out);
  return 0;
}
