/*
 * Rasters document pages, hands the pixels to a recogniser passed in as a function, and writes the
 * words it finds back as a text layer at their places. A page's skew can be estimated first; its
 * content is then turned and the page rastered again, so that the boxes fit what the page finally
 * shows. With several pages, helper threads run the recogniser on queued jobs while the caller
 * renders ahead and writes results in page order. The helpers of all passes share one process-wide
 * count, reserved before they start and given back when they have ended.
 */
#include "pdf/tools/zefPdf.Ocr.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <condition_variable>
#include <deque>
#include <exception>
#include <memory>
#include <mutex>
#include <optional>
#include <string_view>
#include <thread>

#include "pdf/core/zefPdf.Document.h"
#include "pdf/core/zefPdf.Objects.h"
#include "pdf/core/zefPdf.Progress.h"
#include "pdf/render/zefPdf.Render.Skia.h"
#include "pdf/render/zefPdf.Render.h"
#include "pdf/text/zefPdf.Text.h"
#include "pdf/write/zefPdf.Writer.h"
#include "platform/rtl/zefRtl.SysUtils.h"
#include "platform/rtl/zefRtl.Threads.h"

namespace {

// Scale 1 gives one device pixel per point, so callers pass resolution / 72. Raster and text layer
// must use the same matrix, or words land beside their picture.
TpdfMatrix PageMatrixAt(TpdfDocument* ADocument, TpdfPage* APage, double AScale) {
  TpdfRenderer renderer(ADocument);
  TpdfRenderOptions o = TpdfRenderOptions::Default();
  o.Scale = AScale;
  return renderer.PageMatrix(APage, o);
}

// Device-space bounds of the crop box.
TpdfRect DeviceBox(TpdfPage* APage, const TpdfMatrix& M) { return M.ApplyRect(APage->CropBox()); }

struct TSamples {
  // Parallel arrays: entry i of both is one dark pixel, in full raster coordinates even when
  // pixels were skipped.
  std::vector<float> X, Y;
};

// Slides every dark pixel along lines of slope tan(AAngle) into row bins and sums the squared
// counts. The total stays the same, so the sum grows as text lines fall into fewer bins: 100
// pixels in one bin give 10000, spread over two 5000. ABins is cleared here and can be reused
// between angles.
double PdfOcrProjectionScore(const TSamples& S, std::vector<int32_t>& ABins, double AAngle, int32_t AWidth, int32_t AStep) {
  std::fill(ABins.begin(), ABins.end(), 0);
  const double t = std::tan(AAngle * M_PI / 180);
  const double n = static_cast<double>(ABins.size());
  for (size_t i = 0; i < S.X.size(); ++i) {
    // The shift by 0.3 × width keeps the index from going negative: the steepest angle tried is
    // 15.5 degrees, whose tangent is about 0.277.
    const double k = std::nearbyint((S.Y[i] - S.X[i] * t + 0.3 * AWidth + 1) / AStep);
    if (k >= 0 && k < n) ++ABins[static_cast<size_t>(k)];
  }
  double score = 0;
  for (int32_t c : ABins) score += static_cast<double>(c) * c;
  return score;
}

}  // namespace

// The result is in degrees, positive where lines sink towards the right, as rows count downwards.
// 0 also stands for no estimate: a tiny raster, a buffer too short for its size or too few dark
// pixels.
double PdfOcrEstimateSkew(const TBytes& APixels, int32_t AWidth, int32_t AHeight) {
  if (AWidth < 16 || AHeight < 16) return 0;
  // One byte per pixel is a grey raster, four are RGBA.
  const size_t area = static_cast<size_t>(AWidth) * static_cast<size_t>(AHeight);
  const bool grey = APixels.size() == area;
  if (!grey && APixels.size() < area * 4) return 0;
  const size_t bpp = grey ? 1 : 4;
  // Large rasters are thinned: 2480 × 3508 gives a step of 2, so a quarter of the pixels is looked
  // at. The bins are as coarse as the step.
  const int32_t s = std::max<int32_t>(1, std::max(AWidth, AHeight) / 1200);
  TSamples samples;
  samples.X.reserve(65536);
  samples.Y.reserve(65536);
  for (int32_t y = 0; y < AHeight; y += s) {
    const uint8_t* row = APixels.data() + static_cast<size_t>(y) * AWidth * bpp;
    for (int32_t x = 0; x < AWidth; x += s) {
      const uint8_t* p = row + static_cast<size_t>(x) * bpp;
      // 384 is three times 128, so both forms mean darker than middle grey; alpha is ignored.
      if (grey ? p[0] < 128 : p[0] + p[1] + p[2] < 384) {
        samples.X.push_back(static_cast<float>(x));
        samples.Y.push_back(static_cast<float>(y));
      }
    }
  }
  if (samples.X.size() < 200) return 0;
  // Room for the height plus the 0.3 × width shift and as much again for the slope on the other
  // side.
  const auto n = static_cast<size_t>(std::nearbyint((AHeight + 0.6 * AWidth + 2) / s) + 2);
  std::vector<int32_t> bins(n);
  double best = -1, bestAngle = 0;
  auto consider = [&](double a) {
    const double score = PdfOcrProjectionScore(samples, bins, a, AWidth, s);
    // Scores that are equal but for rounding go to the smaller angle, so a page without a clear
    // direction is not turned needlessly.
    if (score > best * 1.000000001 || (std::fabs(score - best) <= best * 1e-9 && std::fabs(a) < std::fabs(bestAngle))) {
      best = score;
      bestAngle = a;
    }
  };
  // Coarse search from -15 to 15 degrees in half degrees, then a fine one in steps of 0.05 around
  // the winner. The centre is copied because consider moves bestAngle during the second loop.
  for (int32_t i = 0; i <= 60; ++i) consider(-15 + 0.5 * i);
  const double centre = bestAngle;
  for (int32_t i = 0; i <= 20; ++i) consider(centre - 0.5 + 0.05 * i);
  return std::nearbyint(bestAngle * 100) / 100;
}

// Turns only the page's content, by wrapping it in a saved graphics state with a matrix in front;
// the page boxes stay as they are.
void PdfOcrDeskewPage(TpdfDocument* ADocument, int32_t APageIndex, double AAngle) {
  if (AAngle == 0) return;
  TpdfPage* page = ADocument->GetPage(APageIndex);
  const TpdfMatrix M = PageMatrixAt(ADocument, page, 1);
  const TpdfRect box = DeviceBox(page, M);
  const double cx = (box.Left + box.Right) / 2, cy = (box.Bottom + box.Top) / 2;
  const double phi = -AAngle * M_PI / 180;
  const TpdfMatrix R = TpdfMatrix::Create(std::cos(phi), std::sin(phi), -std::sin(phi), std::cos(phi), 0, 0);
  // Read from left to right: page to device space, centre to the origin, turn, centre back, device
  // to page space. Turning in device space gives the angle the same sense as in the raster, even
  // on a rotated page.
  const TpdfMatrix D = M.Multiply(TpdfMatrix::Translate(-cx, -cy))
                           .Multiply(R)
                           .Multiply(TpdfMatrix::Translate(cx, cy))
                           .Multiply(M.Invert());
  const std::string head = "q " + PdfFormatReal(D.A) + " " + PdfFormatReal(D.B) + " " + PdfFormatReal(D.C) + " " +
                           PdfFormatReal(D.D) + " " + PdfFormatReal(D.E) + " " + PdfFormatReal(D.F) + " cm\n";
  const TBytes old = page->ContentData();
  TBytes data(head.begin(), head.end());
  data.insert(data.end(), old.begin(), old.end());
  // The leading line break keeps Q apart from a last operator that ends without white space.
  static constexpr std::string_view kTail = "\nQ\n";
  data.insert(data.end(), kTail.begin(), kTail.end());
  page->SetContentData(data, true);
}

// Word boxes are expected in pixels at AResolution with the origin at the top left. Without a
// usable word the page is left untouched.
void PdfOcrWriteTextLayer(TpdfDocument* ADocument, int32_t APageIndex, const TpdfOcrResult& AResult,
                          double AResolution) {
  if (AResult.Words.empty()) return;
  TpdfPage* page = ADocument->GetPage(APageIndex);
  const TpdfMatrix M = PageMatrixAt(ADocument, page, AResolution / 72);
  const TpdfMatrix Minv = M.Invert();
  const TpdfRect device = DeviceBox(page, M);
  // Boxes are cut to the raster (the result's size, else the page's pixel size).
  const double maxX = AResult.Width > 0 ? AResult.Width : device.Width();
  const double maxY = AResult.Height > 0 ? AResult.Height : device.Height();
  struct TPlaced {
    TpdfPoint Origin, XEnd, YEnd;
    const std::string* Text;
  };
  std::vector<TPlaced> placed;
  for (const TpdfOcrWord& w : AResult.Words) {
    if (Trim(w.Text).empty()) continue;
    const double l = std::clamp(w.Left, 0.0, maxX), r = std::clamp(w.Right, 0.0, maxX);
    const double t = std::clamp(w.Top, 0.0, maxY), b = std::clamp(w.Bottom, 0.0, maxY);
    // Also false for NaN: a word without area cannot carry text.
    if (!(r > l) || !(b > t)) continue;
    // Lower left, lower right and upper left corner are mapped one by one, so on a rotated page
    // the text follows the turned box. Text points into AResult, which outlives the list.
    placed.push_back({Minv.Apply(l, b), Minv.Apply(r, b), Minv.Apply(l, t), &w.Text});
  }
  if (placed.empty()) return;
  TpdfWriterFonts fonts;
  {
    // The canvas holds a pointer to fonts, so its block ends before fonts.Finish is called.
    TpdfCanvas canvas(&fonts, page);
    canvas.SetFont(fonts.System("Helvetica", false, false), 10);
    for (const TPlaced& w : placed) canvas.TextInBox(w.Origin, w.XEnd, w.YEnd, *w.Text, true);
    canvas.Finish();
  }
  fonts.Finish();
}

// Text consisting of white space alone counts as none.
bool PdfOcrPageHasNoText(TpdfDocument* ADocument, int32_t APageIndex) {
  TpdfTextExtractor extractor(ADocument);
  return Trim(extractor.PageText(ADocument->GetPage(APageIndex))).empty();
}

namespace {

// Recognition threads of the process besides their callers. A pass adds helpers only while the
// process stays within its processors, so a folder run recognising in every worker adds none.
// Each recogniser holds its models and page buffers (about 100 MB), hence the cap.
std::atomic<int32_t> GOcrHelpers{0};
constexpr int32_t kOcrMaxHelpers = 4;

// Takes as many of the wanted helpers as are still free, perhaps none. With 8 processors the cap
// is 4; if 3 are busy and 10 wanted, 1 is granted. A failed exchange reloads busy, and the share
// is worked out again. ~TOcrHelpers gives the count back.
int32_t ReserveOcrHelpers(int32_t AWanted) {
  const int32_t cap = std::min(kOcrMaxHelpers, TThread::ProcessorCount() - 1);
  int32_t busy = GOcrHelpers.load();
  for (;;) {
    const int32_t take = std::max(0, std::min(AWanted, cap - busy));
    if (take == 0 || GOcrHelpers.compare_exchange_weak(busy, busy + take)) return take;
  }
}

// One page on its way: rendered by the caller, recognised by a helper, written by the caller.
struct TOcrJob {
  int32_t Page = 0;
  int32_t Width = 0, Height = 0;
  TBytes Pixels;
  TpdfOcrResult Result;
  std::exception_ptr Error;
  // Guarded by the lock of TOcrHelpers. Until it is set, Result and Error belong to the helper,
  // afterwards to the caller.
  bool Done = false;
};

// Helpers recognise the queued pages in order of arrival; the caller waits for them in page
// order. Pages held at once are bounded by the helpers' count, so memory does not grow with
// the document.
class TOcrHelpers {
 public:
  // ACount must have been reserved with ReserveOcrHelpers, as the destructor subtracts it. Engine
  // and languages are kept by reference and must outlive this object.
  TOcrHelpers(const TpdfOcrEngine& AEngine, const std::string& ALanguages, int32_t ACount)
      : FEngine(AEngine), FLanguages(ALanguages) {
    for (int32_t i = 0; i < ACount; ++i) FThreads.emplace_back([this] { Work(); });
  }
  ~TOcrHelpers() {
    {
      // Left early (an error, a cancel): pages not started are not recognised.
      std::lock_guard<std::mutex> lock(FLock);
      FQueue.clear();
      FStopping = true;
    }
    // A page already being recognised is finished first: join waits for it.
    FWake.notify_all();
    for (std::thread& t : FThreads) t.join();
    GOcrHelpers -= static_cast<int32_t>(FThreads.size());
  }
  size_t Count() const { return FThreads.size(); }
  void Add(std::shared_ptr<TOcrJob> AJob) {
    {
      std::lock_guard<std::mutex> lock(FLock);
      FQueue.push_back(std::move(AJob));
    }
    FWake.notify_one();
  }
  void Wait(TOcrJob& AJob) {
    std::unique_lock<std::mutex> lock(FLock);
    FDone.wait(lock, [&] { return AJob.Done; });
  }

 private:
  // The recogniser runs outside the lock, so with several helpers it is called from several
  // threads at once and must allow that.
  void Work() {
    for (;;) {
      std::shared_ptr<TOcrJob> job;
      {
        std::unique_lock<std::mutex> lock(FLock);
        FWake.wait(lock, [&] { return FStopping || !FQueue.empty(); });
        // Woken with an empty queue means stopping.
        if (FQueue.empty()) return;
        job = std::move(FQueue.front());
        FQueue.pop_front();
      }
      try {
        job->Result = FEngine(job->Pixels, job->Width, job->Height, FLanguages);
      } catch (...) {
        // An exception leaving a thread would end the process; it is kept and thrown again on the
        // caller's thread by finishOldest.
        job->Error = std::current_exception();
      }
      // Frees the raster before the result waits for its turn to be written.
      job->Pixels = TBytes();
      {
        std::lock_guard<std::mutex> lock(FLock);
        job->Done = true;
      }
      FDone.notify_all();
    }
  }
  const TpdfOcrEngine& FEngine;
  const std::string& FLanguages;
  std::mutex FLock;
  std::condition_variable FWake, FDone;
  std::deque<std::shared_ptr<TOcrJob>> FQueue;
  bool FStopping = false;
  std::vector<std::thread> FThreads;
};

// The words of a recognised page as its text layer: boxes taken from the raster's pixels to the
// page's pixels at the resolution when the rasteriser had to make a smaller raster.
bool WriteRecognised(TpdfDocument* ADocument, int32_t APage, int32_t AWidth, int32_t AHeight, TpdfOcrResult& AResult,
                     double AResolution) {
  if (AResult.Words.empty()) return false;
  double sx = 1, sy = 1;
  // First from the size the recogniser reports to the raster's: 1000 reported for a raster 2000
  // wide doubles the x values. Without a reported height, y follows x.
  if (AResult.Width > 0 && AResult.Width != AWidth) {
    sx = static_cast<double>(AWidth) / AResult.Width;
    sy = AResult.Height > 0 ? static_cast<double>(AHeight) / AResult.Height : sx;
  }
  const TpdfRect device =
      DeviceBox(ADocument->GetPage(APage), PageMatrixAt(ADocument, ADocument->GetPage(APage), AResolution / 72));
  // Then from the raster to the page at full resolution. The tolerance of 1.5 pixels takes in
  // rounding of the raster's size.
  if (std::fabs(device.Width() - AWidth) > 1.5 || std::fabs(device.Height() - AHeight) > 1.5) {
    sx *= device.Width() / AWidth;
    sy *= device.Height() / AHeight;
  }
  if (sx != 1 || sy != 1)
    for (TpdfOcrWord& word : AResult.Words) {
      word.Left *= sx;
      word.Right *= sx;
      word.Top *= sy;
      word.Bottom *= sy;
    }
  // The boxes are now in page pixels; with the old size left in, PdfOcrWriteTextLayer would cut
  // them to the wrong raster.
  AResult.Width = 0;
  AResult.Height = 0;
  PdfOcrWriteTextLayer(ADocument, APage, AResult, AResolution);
  return true;
}

}  // namespace

// An empty APages means all pages. Returns how many pages were given recognised words; skipped
// pages and pages without words do not count. If an error ends the pass, pages already written
// keep their text layer.
int32_t PdfOcrPages(TpdfDocument* ADocument, const TpdfOcrEngine& AEngine, const TpdfPageRgbaRaster& ARaster,
                    const std::string& ALanguages, bool AOnlyWithoutText, const std::vector<int32_t>& APages,
                    const TpdfOcrProgress& AProgress, bool ADeskew, double AResolution) {
  std::vector<int32_t> pages = APages;
  if (pages.empty())
    for (int32_t i = 0; i < ADocument->PageCount(); ++i) pages.push_back(i);
  const auto count = static_cast<int32_t>(pages.size());
  int32_t done = 0;
  // The document is read and written on this thread only; helpers see nothing but pixels.
  std::optional<TOcrHelpers> helpers;
  if (const int32_t n = count > 1 ? ReserveOcrHelpers(count) : 0; n > 0) helpers.emplace(AEngine, ALanguages, n);
  // Declared after helpers and so destroyed first; shared ownership keeps a job alive for a helper
  // still working on it.
  std::deque<std::shared_ptr<TOcrJob>> pending;
  const auto finishOldest = [&] {
    std::shared_ptr<TOcrJob> job = std::move(pending.front());
    pending.pop_front();
    helpers->Wait(*job);
    if (job->Error) std::rethrow_exception(job->Error);
    if (WriteRecognised(ADocument, job->Page, job->Width, job->Height, job->Result, AResolution)) ++done;
  };
  for (int32_t i = 0; i < count; ++i) {
    const int32_t p = pages[static_cast<size_t>(i)];
    PdfProgress(i, count);
    if (AProgress) AProgress(i, count);
    if (AOnlyWithoutText && !PdfOcrPageHasNoText(ADocument, p)) continue;
    int32_t w = 0, h = 0;
    TBytes pixels = ARaster(p, AResolution, w, h);
    if (pixels.empty() || w <= 0 || h <= 0) continue;
    if (ADeskew) {
      const double angle = PdfOcrEstimateSkew(pixels, w, h);
      // Smaller angles are left alone. After a turn the old raster no longer matches the page, so
      // it is made again.
      if (std::fabs(angle) >= 0.2) {
        PdfOcrDeskewPage(ADocument, p, angle);
        pixels = ARaster(p, AResolution, w, h);
        if (pixels.empty() || w <= 0 || h <= 0) continue;
      }
    }
    if (!helpers) {
      TpdfOcrResult result = AEngine(pixels, w, h, ALanguages);
      pixels = TBytes();
      if (WriteRecognised(ADocument, p, w, h, result, AResolution)) ++done;
      continue;
    }
    auto job = std::make_shared<TOcrJob>();
    job->Page = p;
    job->Width = w;
    job->Height = h;
    job->Pixels = std::move(pixels);
    helpers->Add(job);
    // With 4 helpers, queuing the fifth page makes the caller wait for the first and write it.
    pending.push_back(std::move(job));
    // One page rendered ahead of the helpers, no more.
    while (pending.size() > helpers->Count()) finishOldest();
  }
  while (!pending.empty()) finishOldest();
  return done;
}

// The returned function keeps the document pointer, so the document must outlive it. Failure is an
// empty buffer with both sizes 0, which PdfOcrPages skips.
TpdfPageRgbaRaster PdfOcrRenderRaster(TpdfDocument* ADocument, int64_t AMaxPixels, bool AGrey) {
  return [ADocument, AMaxPixels, AGrey](int32_t APageIndex, double ADpi, int32_t& AWidth, int32_t& AHeight) {
    AWidth = AHeight = 0;
    TpdfRenderer renderer(ADocument);
    TpdfRenderOptions o = TpdfRenderOptions::Default();
    o.Scale = ADpi / 72;
    // What annotations show is thus not recognised as page content.
    o.Annotations = false;
    const TpdfRect box = DeviceBox(ADocument->GetPage(APageIndex), renderer.PageMatrix(ADocument->GetPage(APageIndex), o));
    // Written as negations so that NaN is refused too.
    if (!(box.Width() >= 1) || !(box.Height() >= 1)) return TBytes();
    const double pixels = box.Width() * box.Height();
    const auto cap = static_cast<double>(AMaxPixels);
    // Pixels grow with the square of the scale: 40 million against a cap of 10 million gives 0.5,
    // and 0.999 leaves room for sizes rounded up. WriteRecognised stretches the boxes back.
    if (pixels > cap) o.Scale *= std::sqrt(cap / pixels) * 0.999;
    ISkImage image = PdfRenderPageImage(&renderer, APageIndex, o);
    TBytes data;
    if (AGrey && image) {
      // The recogniser reads grey: made from the rendered surface in one pass, without a colour
      // copy of the page in between.
      data.resize(static_cast<size_t>(image->Width()) * static_cast<size_t>(image->Height()));
      // Rows are packed without padding, since PdfOcrEstimateSkew tells grey from RGBA by the
      // buffer's size.
      if (!image->ReadPixels(TSkColorType::Gray8, TSkAlphaType::Unpremul, data.data(),
                             static_cast<size_t>(image->Width()), 0, 0, image->Width(), image->Height()))
        data = TBytes();
    } else {
      data = PdfSkImagePixels(image);
    }
    if (data.empty()) return data;
    AWidth = image->Width();
    AHeight = image->Height();
    return data;
  };
}
