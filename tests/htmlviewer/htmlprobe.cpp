// A developer's probe of document preparation (not installed, not part of the product's command
// line): "htmlprobe prepare FILE [--width=N] [--profile=email|generic] [--out=PATH]" writes the
// prepared HTML to PATH (FILE.prepared.html by default) and a JSON summary to standard output;
// "htmlprobe scene FILE [--width=N]" prints each paint item of the document's scene: its kind,
// rectangle and text; with "--dump" it writes the scene dump of the prepared document instead;
// "--timings" adds the milliseconds of preparation, layout, kernel and scene build on standard error.
// "htmlprobe png FILE OUT.png [--width=N] [--timings]" paints the whole page as the viewer shows it
// into a PNG, to be laid beside a browser's screenshot (a tall page in bands, never held whole);
// "--timings" adds the milliseconds of each stage and what they hold (blocks and their bytes, items,
// structure records and bytes, the heap live and at its peak after preparing and loading, and the
// resident peak after preparing, loading and painting) on standard error.
// "htmlprobe browse URL" loads a page (http(s) through the navigation controller, else a local
// file) and "htmlprobe download URL DIR" saves a URL into a folder through the download
// controller; both print a JSON summary.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <malloc.h>
#include <new>
#include <sstream>
#include <string>
#include <thread>
#include <unordered_set>

#include "htmlviewer/layout/uHtmlViewerLayout.h"
#include "htmlviewer/paint/uEmojiImageRenderer.h"
#include "htmlviewer/prepare/uHtmlViewerBrowserSession.h"
#include "htmlviewer/prepare/uHtmlViewerPreparePipeline.h"
#include "htmlviewer/scene/uHtmlViewerSceneBackground.h"
#include "htmlviewer/scene/uHtmlViewerSceneCacheKeys.h"
#include "htmlviewer/tables/uHtmlViewerLayoutKernel.h"
#include "htmlviewer/viewer/core/uHtmlViewerBuildServices.h"
#include "htmlviewer/viewer/core/uHtmlViewerImageLoader.h"
#include "htmlviewer/viewer/core/uHtmlViewerLifecycle.h"
#include "htmlviewer/viewer/core/uHtmlViewerSceneBuilder.h"
#include "htmlviewer/scene/uHtmlViewerScenePaintOrder.h"
#include "htmlviewer/viewer/core/uHtmlViewerNestedDraw.h"
#include "htmlviewer/viewer/core/uHtmlViewerSceneDump.h"
#include "htmlviewer/viewer/core/uHtmlViewerSceneStructure.h"
#include "htmlviewer/viewer/core/uHtmlViewerSnapshotImages.h"
#include "platform/rtl/zefRtl.Threads.h"
#include "platform/rtl/zefRtl.Unicode.h"

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define HTMLPROBE_TEARS_DOWN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define HTMLPROBE_TEARS_DOWN 1
#endif
#endif

#ifndef HTMLPROBE_TEARS_DOWN
// The heap bytes live and at their peak, counted in every allocation of the process (threads
// included), so the memory a page costs is a count that other machines repeat; the sanitizers
// keep their own allocator. Each thread hands its count over in steps of 64 KB: threads that all
// wrote one shared counter on every allocation cost the page a sixth of its processor time, and
// the peak stays exact to 64 KB a thread.
namespace {
std::atomic<int64_t> gHeapLive{0};
alignas(64) std::atomic<int64_t> gHeapPeak{0};
constexpr int64_t kHeapCountStep = int64_t{64} << 10;
thread_local int64_t tHeapPending = 0;

void CountHeap(int64_t ABytes) {
  tHeapPending += ABytes;
  if (tHeapPending < kHeapCountStep && tHeapPending > -kHeapCountStep) return;
  const int64_t step = tHeapPending;
  tHeapPending = 0;
  const int64_t live = gHeapLive.fetch_add(step, std::memory_order_relaxed) + step;
  for (int64_t peak = gHeapPeak.load(std::memory_order_relaxed);
       live > peak && !gHeapPeak.compare_exchange_weak(peak, live, std::memory_order_relaxed);) {
  }
}
void* CountedAlloc(void* APointer) {
  if (!APointer) throw std::bad_alloc();
  CountHeap(static_cast<int64_t>(malloc_usable_size(APointer)));
  return APointer;
}
void CountedFree(void* APointer) {
  if (!APointer) return;
  CountHeap(-static_cast<int64_t>(malloc_usable_size(APointer)));
  std::free(APointer);
}
void* AlignedAlloc(size_t ASize, std::align_val_t AAlign) {
  const size_t align = std::max(static_cast<size_t>(AAlign), sizeof(void*));
  void* p = nullptr;
  return posix_memalign(&p, align, ASize ? ASize : 1) == 0 ? p : nullptr;
}
}  // namespace

void* operator new(size_t ASize) { return CountedAlloc(std::malloc(ASize ? ASize : 1)); }
void* operator new[](size_t ASize) { return CountedAlloc(std::malloc(ASize ? ASize : 1)); }
void* operator new(size_t ASize, const std::nothrow_t&) noexcept {
  try {
    return CountedAlloc(std::malloc(ASize ? ASize : 1));
  } catch (...) {
    return nullptr;
  }
}
void* operator new[](size_t ASize, const std::nothrow_t& ATag) noexcept { return operator new(ASize, ATag); }
void* operator new(size_t ASize, std::align_val_t AAlign) { return CountedAlloc(AlignedAlloc(ASize, AAlign)); }
void* operator new[](size_t ASize, std::align_val_t AAlign) { return CountedAlloc(AlignedAlloc(ASize, AAlign)); }
void operator delete(void* APointer) noexcept { CountedFree(APointer); }
void operator delete[](void* APointer) noexcept { CountedFree(APointer); }
void operator delete(void* APointer, size_t) noexcept { CountedFree(APointer); }
void operator delete[](void* APointer, size_t) noexcept { CountedFree(APointer); }
void operator delete(void* APointer, std::align_val_t) noexcept { CountedFree(APointer); }
void operator delete[](void* APointer, std::align_val_t) noexcept { CountedFree(APointer); }
void operator delete(void* APointer, size_t, std::align_val_t) noexcept { CountedFree(APointer); }
void operator delete[](void* APointer, size_t, std::align_val_t) noexcept { CountedFree(APointer); }
void operator delete(void* APointer, const std::nothrow_t&) noexcept { CountedFree(APointer); }
void operator delete[](void* APointer, const std::nothrow_t&) noexcept { CountedFree(APointer); }
#endif

namespace {

// Input files above this size are refused rather than read.
constexpr std::streamoff kProbeMaxInputBytes = std::streamoff{256} << 20;

void AppendJsonText(std::string& out, const std::string& s) {
  out += '"';
  for (unsigned char c : s) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c < 0x20) {
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\u%04x", c);
      out += buf;
    } else {
      out += static_cast<char>(c);
    }
  }
  out += '"';
}

std::string JsonText(const std::string& s) {
  std::string out;
  AppendJsonText(out, s);
  return out;
}

int Usage() {
  std::cerr << "usage: htmlprobe prepare FILE [--width=N] [--profile=email|generic] [--out=PATH]\n"
               "       htmlprobe scene FILE [--width=N] [--dump] [--timings]\n"
               "       htmlprobe png FILE OUT.png [--width=N] [--timings]\n"
               "       htmlprobe browse URL\n"
               "       htmlprobe download URL DIR\n";
  return 2;
}

bool ReadWidthOption(const std::string& AArg, float& AWidth) {
  char* end = nullptr;
  const double w = std::strtod(AArg.c_str() + 8, &end);
  if (!end || *end || !(w > 0 && w <= 100000)) return false;
  AWidth = static_cast<float>(w);
  return true;
}

bool ReadInputFile(const std::string& AFile, std::string& ABytes) {
  std::error_code ec;
  std::ifstream in(AFile, std::ios::binary);
  if (!std::filesystem::is_regular_file(AFile, ec) || !in) {
    std::cerr << "htmlprobe: cannot read " << AFile << "\n";
    return false;
  }
  in.seekg(0, std::ios::end);
  if (in.tellg() > kProbeMaxInputBytes) {
    std::cerr << "htmlprobe: " << AFile << " is larger than 256 MB\n";
    return false;
  }
  in.seekg(0);
  std::stringstream bytes;
  bytes << in.rdbuf();
  ABytes = bytes.str();
  return true;
}

const char* ItemKindName(THtmlPaintItemKind AKind) {
  static const char* kNames[] = {"text", "rule", "image", "table-row", "table-group", "container"};
  return AKind <= mpiContainer ? kNames[AKind] : "unknown";
}

// What a scene was built of, kept by the caller.
struct TProbeScene {
  THtmlLayoutKernel Kernel;
  THtmlTableGroupMetricsMap Metrics;
  std::vector<THtmlPaintItem> Items;
};

// One line per item: kind, left,top, widthxheight and the text (line ends shown as spaces).
void PrintScene(const THtmlPreparedDocument& ADoc, float AWidth, bool ATimings, TProbeScene& AScene) {
  const auto t0 = std::chrono::steady_clock::now();
  THtmlTableGroupMetricsMap& metrics = AScene.Metrics;
  AScene.Kernel = BuildDocumentKernelAndTableMetrics(ADoc.Blocks, AWidth, metrics);
  const THtmlLayoutKernel& kernel = AScene.Kernel;
  const auto t1 = std::chrono::steady_clock::now();
  std::vector<THtmlPaintItem>& items = AScene.Items;
  const float height = BuildSceneItemsFromBlocks(DefaultSceneBuildServices(), ADoc.Blocks, kSceneModeDocument, nullptr,
                                                 kernel, items, AWidth, &metrics);
  const auto t2 = std::chrono::steady_clock::now();
  if (ATimings) {
    auto ms = [](auto d) { return static_cast<long>(std::chrono::duration_cast<std::chrono::milliseconds>(d).count()); };
    std::cerr << "{\"prepareMs\":" << ADoc.PrepareElapsedMs << ",\"layoutMs\":" << ADoc.LayoutElapsedMs
              << ",\"kernelMs\":" << ms(t1 - t0) << ",\"sceneMs\":" << ms(t2 - t1)
              << ",\"treesBuilt\":" << HtmlTreeBuildCount() << ",\"treeUnits\":" << HtmlTreeBuildUnits() << "}\n";
  }
  // The lines go out in one write: a stream insertion per piece cost more than building them.
  std::string out;
  out.reserve(items.size() * 96);
  std::u16string text;
  for (const THtmlPaintItem& item : items) {
    text = item.Text;
    if (text.empty())
      for (const THtmlTextLayoutToken& t : item.TextTokens) text += t.Text;
    for (char16_t& c : text)
      if (c == u'\n' || c == u'\r' || c == u'\t') c = u' ';
    char rect[96];
    std::snprintf(rect, sizeof rect, " %.1f,%.1f %.1fx%.1f ", item.Rect.Left, item.Rect.Top, item.Rect.Width(),
                  item.Rect.Height());
    out += ItemKindName(item.Kind);
    out += rect;
    AppendJsonText(out, Utf16ToUtf8(text));
    out += '\n';
  }
  std::cout.write(out.data(), static_cast<std::streamsize>(out.size()));
  std::cout << "items=" << items.size() << " height=" << height << " blocks=" << ADoc.Blocks.size() << "\n";
}

// Once the items are written the process has done its job: it ends without taking the document
// and the scene apart piece by piece, as a command-line tool ends. The sanitizer builds still take
// everything apart, for their leak and race checks.
int EndScene(int ACode) {
#ifndef HTMLPROBE_TEARS_DOWN
  std::cout.flush();
  std::cerr.flush();
  std::fflush(nullptr);
  std::_Exit(ACode);
#endif
  return ACode;
}

// The document as the viewer loads it (mail profile): its paint items, or with "--dump" the scene
// dump of a viewport that shows it (kernel, items, probes and the scene structure).
int RunSceneDump(int argc, char** argv) {
  InstallViewerSceneBuildServices();
  THtmlViewerPrepareOptions options;
  options.ViewportWidth = 800;
  bool dump = false, timings = false;
  for (int i = 3; i < argc; ++i) {
    const std::string a = argv[i];
    if (a.starts_with("--width=")) {
      if (!ReadWidthOption(a, options.ViewportWidth)) return Usage();
    } else if (a == "--dump") {
      dump = true;
    } else if (a == "--timings") {
      timings = true;
    } else {
      return Usage();
    }
  }
  std::string bytes;
  if (!ReadInputFile(argv[2], bytes)) return 1;
  try {
    const THtmlPreparedDocument doc = PrepareHtmlDocument(Utf8ToUtf16(bytes), options);
    std::string().swap(bytes);  // the document holds its own copy from here on
    if (!dump) {
      TProbeScene scene;
      PrintScene(doc, options.ViewportWidth, timings, scene);
      return EndScene(0);
    }
    // A viewport of that layout width without padding, in snapshot mode (no deferred first
    // paint), loads the prepared document as the viewer does and dumps its live scene.
    THtmlViewerViewportCore viewport;
    viewport.SetViewportPadding({0, 0, 0, 0});
    viewport.SetControlSize(options.ViewportWidth, 600);
    viewport.SetCaptureSnapshotMode(true);
    viewport.SetDocumentPreloadHints(doc.PreloadHints);
    viewport.LoadPreparedHtml(doc.PreparedHtml, doc.Blocks, doc.SourceHtml);
    // The viewer shows local and inline pictures loaded; so does the dump.
    LoadSnapshotSceneImages(viewport, doc.SourceHtml);
    std::cout << SceneDumpJsonText(viewport.BuildSceneDumpJson(), 2) << "\n";
  } catch (const std::exception& e) {
    std::cerr << "htmlprobe: " << e.what() << "\n";
    return 1;
  }
  return 0;
}

int64_t HeapPeakBytes() {
#ifndef HTMLPROBE_TEARS_DOWN
  return gHeapPeak.load();
#else
  return 0;
#endif
}

int64_t HeapLiveBytes() {
#ifndef HTMLPROBE_TEARS_DOWN
  return gHeapLive.load();
#else
  return 0;
#endif
}

// The resident peak so far (VmHWM) in KB: stacks, mapped pixels and freed pages the heap count misses.
long ResidentPeakKb() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line))
    if (line.starts_with("VmHWM:")) return std::strtol(line.c_str() + 6, nullptr, 10);
  return 0;
}

// The page height painted at most: a long page is cut there.
constexpr int kMaxPngHeight = 16000;
// A taller page is painted in bands of these rows, each written into the PNG before the next is
// painted, so its picture is never held whole.
constexpr int kPngBandRows = 1024;

// The page as a PNG file: the whole page in one bitmap, or band by band while every band is
// opaque (the file then holds RGB rows, as one written from the whole page would); a band with
// transparent pixels paints the page whole again, so that the file is the same either way.
std::vector<uint8_t> PaintPageBands(THtmlViewerViewportCore& AViewport, int AWidth, int AHeight) {
  auto paint = [&](TBitmap& ABitmap, int ATop) {
    ABitmap.Canvas().Clear(0xFFFFFFFF);
    AViewport.PaintSceneRegionToCanvas(
        &ABitmap.Canvas(), TRectF{0, 0, static_cast<float>(ABitmap.Width()), static_cast<float>(ABitmap.Height())},
        static_cast<float>(ATop));
  };
  if (AHeight > kPngBandRows) {
    TSkPngRowWriter writer(AWidth, AHeight, true);
    TBitmap band(AWidth, kPngBandRows);
    bool opaque = !band.IsEmpty();
    for (int top = 0; opaque && top < AHeight; top += kPngBandRows) {
      paint(band, top);
      const int rows = std::min(kPngBandRows, AHeight - top);
      opaque = TSkPngRowWriter::RowsOpaque(band.Pixels(), static_cast<size_t>(band.Stride()), AWidth, rows) &&
               writer.AddRows(band.Pixels(), static_cast<size_t>(band.Stride()), rows);
    }
    if (opaque) return writer.Finish();
  }
  TBitmap bitmap(AWidth, AHeight);
  paint(bitmap, 0);
  return bitmap.EncodePng();
}

int RunScenePng(int argc, char** argv) {
  InstallViewerSceneBuildServices();
  THtmlViewerPrepareOptions options;
  options.ViewportWidth = 800;
  bool timings = false;
  for (int i = 4; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--timings")
      timings = true;
    else if (!a.starts_with("--width=") || !ReadWidthOption(a, options.ViewportWidth))
      return Usage();
  }
  std::string bytes;
  if (!ReadInputFile(argv[2], bytes)) return 1;
  const auto t0 = std::chrono::steady_clock::now();
  THtmlPreparedDocument doc = PrepareHtmlDocument(Utf8ToUtf16(bytes), options);
  std::string().swap(bytes);
  const int64_t preparePeak = HeapPeakBytes(), prepareLive = HeapLiveBytes();
  const long prepareRss = ResidentPeakKb();
  const auto t1 = std::chrono::steady_clock::now();
  // The viewport takes the HTML and the blocks over, as the viewer's own load does.
  THtmlViewerViewportCore viewport;
  viewport.SetViewportPadding({0, 0, 0, 0});
  viewport.SetControlSize(options.ViewportWidth, 600);
  viewport.SetCaptureSnapshotMode(true);
  viewport.SetDocumentPreloadHints(doc.PreloadHints);
  viewport.LoadPreparedHtml(std::move(doc.PreparedHtml), std::move(doc.Blocks), doc.SourceHtml);
  // A snapshot viewport queues no image loads: the scene's local and inline pictures are loaded
  // here and the page laid out again with them (remote ones stay missing).
  LoadSnapshotSceneImages(viewport, doc.SourceHtml);
  const auto t2 = std::chrono::steady_clock::now();
  const int64_t loadPeak = HeapPeakBytes(), loadLive = HeapLiveBytes();
  const long loadRss = ResidentPeakKb();
  const int w = static_cast<int>(std::ceil(options.ViewportWidth));
  // The height as the scene dump writes it (two decimals), so a page's picture keeps its rows.
  const double content = RoundSceneDumpFloat(viewport.CanvasHeight(), 2);
  const int h = std::clamp(static_cast<int>(std::ceil(content)), 1, kMaxPngHeight);
  // The whole page is the view, so that the painted band covers it.
  viewport.SetControlSize(options.ViewportWidth, static_cast<float>(h));
  std::vector<uint8_t> png = PaintPageBands(viewport, w, h);
  const auto t3 = std::chrono::steady_clock::now();
  std::ofstream out(argv[3], std::ios::binary);
  out.write(reinterpret_cast<const char*>(png.data()), static_cast<std::streamsize>(png.size()));
  out.close();
  if (png.empty() || !out) {
    std::cerr << "htmlprobe: cannot write " << argv[3] << "\n";
    return 1;
  }
  if (timings) {
    auto ms = [](auto d) { return static_cast<long>(std::chrono::duration_cast<std::chrono::milliseconds>(d).count()); };
    const THtmlSceneStructure& s = viewport.SceneStructure();
    const THtmlSceneCacheEntryRef& scene = viewport.Scene();
    std::cerr << "{\"prepareMs\":" << ms(t1 - t0) << ",\"layoutMs\":" << doc.LayoutElapsedMs
              << ",\"loadMs\":" << ms(t2 - t1) << ",\"kernelMs\":" << viewport.LastSceneKernelMs()
              << ",\"sceneMs\":" << viewport.LastSceneItemsMs() << ",\"prePaintMs\":" << viewport.LastPrePaintMs()
              << ",\"paintMs\":" << ms(t3 - t2) << ",\"blocks\":" << viewport.Blocks().size()
              << ",\"blockBytes\":" << HtmlLayoutBlockListBytes(viewport.Blocks())
              << ",\"items\":" << viewport.Items().size() << ",\"layoutFragments\":" << s.LayoutFragments.size()
              << ",\"paintChunks\":" << s.PaintChunks.size() << ",\"paintLayers\":" << s.PaintLayers.size()
              << ",\"sceneBytes\":" << (scene ? EstimateSceneCacheEntryBytes(*scene) : 0)
              << ",\"structureBytes\":" << SceneStructureBytes(s) << ",\"preparePeakBytes\":" << preparePeak << ",\"prepareLiveBytes\":" << prepareLive
              << ",\"loadPeakBytes\":" << loadPeak << ",\"loadLiveBytes\":" << loadLive << ",\"heapPeakBytes\":" << HeapPeakBytes()
              << ",\"residentPeakKb\":[" << prepareRss << "," << loadRss << "," << ResidentPeakKb() << "]" << ",\"treeUnits\":" << HtmlTreeBuildUnits()
              << ",\"structureTrace\":" << JsonText(viewport.LastPaintLayersTrace()) << "}\n";
  }
  std::cout << "{\"png\":" << JsonText(argv[3]) << ",\"width\":" << w << ",\"height\":" << h << "}\n";
  return EndScene(0);
}

// The controllers answer on the main thread; a far limit keeps a stuck transfer from hanging.
constexpr auto kProbeTransferLimit = std::chrono::minutes(2);

template <typename F>
bool ServeMainQueueUntil(F ADone) {
  const auto end = std::chrono::steady_clock::now() + kProbeTransferLimit;
  while (!ADone()) {
    if (std::chrono::steady_clock::now() > end) return false;
    if (!TThread::CheckSynchronize()) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

int Browse(const std::string& AUrl) {
  using namespace zef::html;
  THtmlBrowserSession session;
  std::string error;
  const std::u16string url = Utf8ToUtf16(AUrl);
  if (url.starts_with(u"http://") || url.starts_with(u"https://")) {
    THtmlBrowserNavigationController navigation(&session);
    bool done = false;
    navigation.OnCompleted = [&](auto&, const THtmlBrowserDocument&) { done = true; };
    navigation.OnFailed = [&](auto&, const std::u16string&, const std::u16string& AText) {
      error = Utf16ToUtf8(AText);
      done = true;
    };
    if (navigation.Navigate(url, hvcpGeneric, false) == 0) return Usage();
    if (!ServeMainQueueUntil([&] { return done; })) error = "no answer in time";
  } else if (!session.LoadFile(url, hvcpGeneric, false)) {
    error = "cannot read " + AUrl;
  }
  if (!error.empty()) {
    std::cerr << "htmlprobe: " << error << "\n";
    return 1;
  }
  const THtmlBrowserDocument d = session.CurrentDocument();
  std::cout << "{\"finalUrl\":" << JsonText(Utf16ToUtf8(d.FinalUrl)) << ",\"title\":" << JsonText(Utf16ToUtf8(d.Title))
            << ",\"htmlChars\":" << d.Html.size() << ",\"hints\":" << d.PreloadHints.size() << "}\n";
  return 0;
}

int Download(const std::string& AUrl, const std::string& ADirectory) {
  using namespace zef::html;
  THtmlBrowserDownloadController downloads;
  bool done = false;
  std::string error;
  THtmlBrowserDownloadResult result;
  downloads.OnCompleted = [&](auto&, const THtmlBrowserDownloadResult& ADownload) {
    result = ADownload;
    done = true;
  };
  downloads.OnFailed = [&](auto&, const std::u16string&, const std::u16string& AText) {
    error = Utf16ToUtf8(AText);
    done = true;
  };
  constexpr int64_t kProbeMaxDownloadBytes = int64_t{1} << 30;
  if (downloads.Start(Utf8ToUtf16(AUrl), Utf8ToUtf16(ADirectory), kProbeMaxDownloadBytes, u"") == 0) return Usage();
  if (!ServeMainQueueUntil([&] { return done; })) error = "no answer in time";
  if (!error.empty()) {
    std::cerr << "htmlprobe: " << error << "\n";
    return 1;
  }
  std::cout << "{\"file\":" << JsonText(Utf16ToUtf8(result.FileName)) << ",\"path\":"
            << JsonText(Utf16ToUtf8(result.FullPath)) << ",\"size\":" << result.Size
            << ",\"mimeType\":" << JsonText(Utf16ToUtf8(result.MimeType)) << ",\"status\":" << result.StatusCode
            << "}\n";
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  // The probe lives below the build root, where the build puts the emoji archive, so the
  // discovery beside the program misses it: pictures would show the emoji as monochrome text.
  if (!std::getenv("ZEFMAIL_EMOJI_ASSETS")) {
    std::error_code ec;
    const auto built = std::filesystem::read_symlink("/proc/self/exe", ec).parent_path().parent_path() /
                       "Assets/Emojis/zefmail-emojis.zip";
    if (!ec && std::filesystem::is_regular_file(built, ec))
      TEmojiImageRenderer::ConfigureAssetSource(Utf8ToUtf16(built.string()));
  }
  try {
    if (argc >= 3 && std::string(argv[1]) == "scene") return RunSceneDump(argc, argv);
    if (argc >= 4 && std::string(argv[1]) == "png") return RunScenePng(argc, argv);
    if (argc == 3 && std::string(argv[1]) == "browse") return Browse(argv[2]);
    if (argc == 4 && std::string(argv[1]) == "download") return Download(argv[2], argv[3]);
  } catch (const std::exception& e) {
    std::cerr << "htmlprobe: " << e.what() << "\n";
    return 1;
  }
  if (argc < 3 || std::string(argv[1]) != "prepare") return Usage();
  const std::string file = argv[2];
  std::string out = file + ".prepared.html";
  THtmlViewerPrepareOptions options;
  options.ViewportWidth = 800;
  for (int i = 3; i < argc; ++i) {
    const std::string a = argv[i];
    if (a.starts_with("--width=")) {
      if (!ReadWidthOption(a, options.ViewportWidth)) return Usage();
    } else if (a == "--profile=email") {
      options.ContentProfile = hvcpEmail;
    } else if (a == "--profile=generic") {
      options.ContentProfile = hvcpGeneric;
    } else if (a.starts_with("--out=") && a.size() > 6) {
      out = a.substr(6);
    } else {
      return Usage();
    }
  }
  std::string bytes;
  if (!ReadInputFile(file, bytes)) return 1;
  try {
    const THtmlPreparedDocument doc = PrepareHtmlDocument(Utf8ToUtf16(bytes), options);
    std::ofstream html(out, std::ios::binary | std::ios::trunc);
    html << Utf16ToUtf8(doc.PreparedHtml);
    if (!html.flush()) {
      std::cerr << "htmlprobe: cannot write " << out << "\n";
      return 1;
    }
    static const char* kKinds[] = {"unknown", "stylesheet", "image", "script", "font"};
    std::string j = "{\"prepared\":" + JsonText(out) + ",\"preparedChars\":" + std::to_string(doc.PreparedHtml.size()) +
                    ",\"blocks\":" + std::to_string(doc.Blocks.size()) +
                    ",\"fallback\":" + (doc.UsedFallback ? "true" : "false") + ",\"hints\":[";
    for (size_t i = 0; i < doc.PreloadHints.size(); ++i) {
      const auto& h = doc.PreloadHints[i];
      j += std::string(i ? "," : "") + "{\"url\":" + JsonText(Utf16ToUtf8(h.Url)) + ",\"kind\":\"" + kKinds[h.Kind] +
           "\"}";
    }
    j += "],\"timings\":{\"prepareMs\":" + std::to_string(doc.PrepareElapsedMs) +
         ",\"layoutMs\":" + std::to_string(doc.LayoutElapsedMs) + ",\"totalMs\":" + std::to_string(doc.TotalElapsedMs) +
         "}}";
    std::cout << j << "\n";
  } catch (const std::exception& e) {
    std::cerr << "htmlprobe: " << e.what() << "\n";
    return 1;
  }
  return 0;
}
