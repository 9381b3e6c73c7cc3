/*
 * LoadViewerImageBitmap ties the pieces together: it normalises the URL and sends it down one of
 * three routes, inline data, web or local file, each ending in the raster decoder or the SVG
 * rasteriser. The web route tries the stored bytes first and fetches when they are absent or do
 * not decode. A nullptr result means there was nothing to decode or no way to get it, while
 * undecodable or oversized raster bytes raise EViewerImageDecodeError. Natural size and durability
 * travel back through reference parameters, and no image state is kept here between calls.
 */
#include "htmlviewer/viewer/core/uHtmlViewerImageDecode.h"

#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>

#include "htmlviewer/dom/uZefMailComponentLog.h"
#include "htmlviewer/prepare/uHtmlViewerBrowserResources.h"
#include "htmlviewer/prepare/uHtmlViewerPersistentImageCache.h"
#include "htmlviewer/viewer/core/uHtmlViewerImageLog.h"
#include "platform/rtl/zefRtl.Base64.h"
#include "platform/rtl/zefRtl.Checked.h"
#include "platform/rtl/zefRtl.Unicode.h"
#include "platform/rtl/zefRtl.WebText.h"
#include "platform/skia/zefSkia.Image.h"

namespace zef::html::detail_imgdecode {

// Only s is folded, so the prefix has to be given in lower case: "FILE:/a" matches u"file:", but
// no text would match u"File:".
bool StartsWithAscii(std::u16string_view s, std::u16string_view prefix) {
  if (s.size() < prefix.size()) return false;
  for (size_t i = 0; i < prefix.size(); ++i) {
    char16_t c = s[i];
    if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c + 32);
    if (c != prefix[i]) return false;
  }
  return true;
}

// Folds A to Z alone and keeps the length, so positions found in the result also hold in the
// original string.
std::u16string LowerAscii(std::u16string_view s) {
  std::u16string r(s);
  for (auto& c : r)
    if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c + 32);
  return r;
}

// Strips every code unit from 0 to 32 at both ends. The result is a view into the caller's text
// and must not outlive it; blank text gives an empty view.
std::u16string_view TrimControls(std::u16string_view s) {
  size_t a = 0, b = s.size();
  while (a < b && s[a] <= 32) ++a;
  while (b > a && s[b - 1] <= 32) --b;
  return s.substr(a, b - a);
}

// Copies the pixels out as premultiplied BGRA, the layout IsMeaningfulBitmap relies on when it
// samples them.
TViewerBitmap BitmapFromImage(const ISkImage& img) {
  if (!img || img->Width() <= 0 || img->Height() <= 0) return nullptr;
  auto bmp = std::make_unique<TBitmap>(img->Width(), img->Height());
  if (bmp->IsEmpty()) return nullptr;
  uint8_t* px = bmp->Map();
  const bool ok = px && img->ReadPixels(TSkColorType::BGRA8888, TSkAlphaType::Premul, px, size_t(bmp->Stride()), 0, 0,
                                        img->Width(), img->Height());
  // Unmapping comes before the result is tested, so a failed read does not leave the bitmap
  // mapped.
  bmp->Unmap();
  if (!ok) return nullptr;
  return bmp;
}

// The content type must match as a whole after trimming and folding; otherwise the last four
// characters of the final URL decide.
bool IsSvgResourceImpl(const std::u16string& AContentType, const std::u16string& AFinalUrl) {
  const std::u16string ct = LowerAscii(TrimControls(AContentType));
  const std::u16string fu = LowerAscii(AFinalUrl);
  return ct == u"image/svg+xml" || (fu.size() >= 4 && fu.compare(fu.size() - 4, 4, u".svg") == 0);
}

// Bytes marked as SVG that do not rasterise get a second chance as a raster image, because servers
// and file names can mislabel them. That second attempt resets natural and throws if it fails too.
TViewerBitmap DecodeAs(bool svg, std::span<const uint8_t> bytes, TSizeF& natural) {
  if (svg) {
    TViewerBitmap b = RasterizeSvgBytes(bytes);
    natural = b ? TSizeF{float(b->Width()), float(b->Height())} : TSizeF{};
    if (b) return b;
  }
  return DecodeViewerImageBytes(bytes, natural);
}

}  // namespace zef::html::detail_imgdecode

using namespace zef::html::detail_imgdecode;

bool IsSvgImageResource(const std::u16string& AContentType, const std::u16string& AFinalUrl) {
  return IsSvgResourceImpl(AContentType, AFinalUrl);
}

bool IsLocalImageUrl(std::u16string_view AUrl) {
  const std::u16string_view t = TrimControls(AUrl);
  if (t.empty() || IsRemoteImageUrl(t)) return false;
  // Has to come before the scheme test below, which would turn file: away like any other scheme.
  if (StartsWithAscii(t, u"file:")) return true;
  const size_t colon = t.find(u':');
  // A scheme is letters before the colon; "C:" style drive letters do not occur on Linux.
  if (colon != std::u16string_view::npos) {
    // A colon counts as a scheme mark only after a letter followed by letters, digits, plus, minus
    // or dot. So "cid:x" is refused, while "/a:b.png" fails at its slash and stays a path.
    bool scheme = colon > 0;
    for (size_t i = 0; i < colon && scheme; ++i) {
      const char16_t c = t[i];
      scheme = (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (i > 0 && ((c >= u'0' && c <= u'9') ||
                                                                                   c == u'+' || c == u'-' || c == u'.'));
    }
    if (scheme) return false;
  }
  return true;
}

// Refuses a single pairing, a web document with a local image; remote and inline keys pass
// whatever the base is.
bool IsImageAllowedForDocument(std::u16string_view ADocumentBaseUrl, std::u16string_view AImageKey) {
  const std::u16string_view base = TrimControls(ADocumentBaseUrl);
  const bool webDocument = StartsWithAscii(base, u"http://") || StartsWithAscii(base, u"https://");
  return !(webDocument && IsLocalImageUrl(AImageKey));
}

std::string ViewerLocalImagePath(std::u16string_view AUrl) {
  std::u16string_view t = TrimControls(AUrl);
  std::string path;
  if (StartsWithAscii(t, u"file:")) {
    std::string rest = Utf16ToUtf8(t.substr(5));
    if (rest.rfind("//", 0) == 0) {
      // file://host/path: only the local host (empty or "localhost") is read.
      const size_t slash = rest.find('/', 2);
      const std::string host = rest.substr(2, slash == std::string::npos ? std::string::npos : slash - 2);
      if (!host.empty() && host != "localhost") return {};
      rest = slash == std::string::npos ? std::string() : rest.substr(slash);
    }
    // Query and fragment are cut before decoding, so an escaped %3F or %23 remains part of the
    // file name.
    const size_t q = rest.find_first_of("?#");
    if (q != std::string::npos) rest.resize(q);
    // Decoding can produce a NUL byte from %00. The check below refuses it, since the C file calls
    // would stop there and see a shorter name than this string holds.
    path = PercentDecode(rest);
  } else {
    // A plain path is taken literally: percent signs and question marks in it belong to the name.
    path = Utf16ToUtf8(t);
  }
  // Only absolute paths: a relative one would name a file in the program's working folder.
  if (path.empty() || path[0] != '/' || path.find('\0') != std::string::npos) return {};
  // The regular-file test keeps out folders, and also pipes and devices, on which a read could
  // block or have no end.
  struct stat st{};
  if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_size > kMaxViewerImageSourceBytes) return {};
  return path;
}

namespace zef::html::detail_imgdecode {

// Takes ownership and hands it back, so a decoding call can be wrapped in one expression. The
// natural size is held apart from the bitmap and keeps its value.
TViewerBitmap Limited(TViewerBitmap ABitmap) {
  LimitBitmapSize(ABitmap);
  return ABitmap;
}

}  // namespace zef::html::detail_imgdecode

TViewerBitmap DecodeViewerImageBytes(std::span<const uint8_t> ABytes, TSizeF& ANaturalSize) {
  ANaturalSize = {};
  if (ABytes.empty()) return nullptr;
  int32_t nw = 0, nh = 0;
  ISkImage img = SkDecodeImageBounded(ABytes, kMaxViewerBitmapSide, kMaxViewerDecodedImageBytes, nw, nh);
  if (!img) {
    // Tells a refusal for size from broken data, using the dimensions the decoder reported. 10000
    // x 10000 needs 400000000 bytes, above the limit of 268435456, and gets the size message; 8000
    // x 8000 needs 256000000 and gets the general one. A product that overflows counts as too
    // large.
    uint64_t pixels = 0, bytes = 0;
    if (!CheckedMul(uint64_t(nw > 0 ? nw : 0), uint64_t(nh > 0 ? nh : 0), pixels) || !CheckedMul(pixels, 4u, bytes) ||
        bytes > kMaxViewerDecodedImageBytes)
      throw EViewerImageDecodeError("image of " + std::to_string(nw) + "x" + std::to_string(nh) +
                                    " pixels exceeds the decoding limit");
    throw EViewerImageDecodeError("image bytes could not be decoded");
  }
  TViewerBitmap bmp = BitmapFromImage(img);
  if (!bmp) throw EViewerImageDecodeError("image bitmap could not be made");
  ANaturalSize = {float(nw), float(nh)};
  // A GIF may open with a blank frame. If a poster is found it replaces that frame but keeps the
  // header's natural size; if not, the flat first frame is returned after all.
  if (IsGifSignature(ABytes) && !IsMeaningfulBitmap(bmp.get())) {
    if (TViewerBitmap poster = BuildAnimatedGifPoster(ABytes)) {
      LogViewerImage("animated GIF empty first frame replaced by meaningful poster");
      return poster;
    }
  }
  return bmp;
}

TViewerBitmap RasterizeSvgBytes(std::span<const uint8_t> ABytes) {
  if (ABytes.empty()) return nullptr;
  std::unique_ptr<TSkSvgDocument> doc = TSkSvgDocument::Make(ABytes);
  if (!doc) return nullptr;
  float w = 0, h = 0;
  if (!doc->IntrinsicSizeInViewport(kSvgDefaultViewportWidth, kSvgDefaultViewportHeight, 96, w, h)) return nullptr;
  // Rounds up and clamps each side by itself: 10.2 becomes 11 and 0 becomes 1. A value that is not
  // finite is replaced by 1 first, because converting it to an integer would be undefined.
  const auto side = [](float v) {
    return static_cast<int32_t>(std::clamp(std::ceil(std::isfinite(v) ? v : 1.0f), 1.0f, float(kMaxViewerBitmapSide)));
  };
  auto bmp = std::make_unique<TBitmap>(side(w), side(h));
  if (bmp->IsEmpty()) return nullptr;
  // The drawing covers only its own shapes, so the rest must be made transparent beforehand.
  bmp->Canvas().Clear(TAlphaColors::Null);
  // The bitmap's own size is passed, not w and h, so the drawing is laid out for the clamped area.
  doc->Render(*bmp->Canvas().Sk(), float(bmp->Width()), float(bmp->Height()));
  return bmp;
}

// Looks at the first six bytes only, so a GIF with a single frame passes as well.
bool IsGifSignature(std::span<const uint8_t> ABytes) {
  if (ABytes.size() < 6) return false;
  const std::string_view sig(reinterpret_cast<const char*>(ABytes.data()), 6);
  return sig == "GIF87a" || sig == "GIF89a";
}

bool IsMeaningfulBitmap(const TBitmap* ABitmap) {
  if (!ABitmap || ABitmap->IsEmpty() || ABitmap->Width() <= 0 || ABitmap->Height() <= 0) return false;
  const uint8_t* px = ABitmap->Pixels();
  if (!px) return false;
  const int32_t w = ABitmap->Width(), h = ABitmap->Height(), stride = ABitmap->Stride();
  // The grid keeps the cost bounded: a width of 480 gives step 10 and 48 columns, a width of 95
  // gives step 1 and 95 columns. At most 95 x 47 pixels are read, whatever the size.
  const int32_t stepX = std::max(1, w / 48), stepY = std::max(1, h / 24);
  int minL = 255, maxL = 0, minA = 255, maxA = 0;
  for (int32_t y = 0; y < h; y += stepY)
    for (int32_t x = 0; x < w; x += stepX) {
      const uint8_t* p = px + size_t(y) * stride + size_t(x) * 4;  // BGRA premultiplied
      const int a = p[3];
      // Undoes the premultiplication with rounding, so that a faint pixel is judged by its real
      // colour: 64 at alpha 128 gives (16320 + 64) / 128 = 128. Alpha 0 yields 0 and avoids the
      // division.
      const auto un = [a](int c) { return a ? std::min(255, (c * 255 + a / 2) / a) : 0; };
      // The weights add up to 256, so the shift brings the sum back to 0..255.
      const int l = (77 * un(p[2]) + 150 * un(p[1]) + 29 * un(p[0])) >> 8;
      minL = std::min(minL, l);
      maxL = std::max(maxL, l);
      minA = std::min(minA, a);
      maxA = std::max(maxA, a);
    }
  // Either spread is enough: a black shape on a transparent ground has luminance 0 throughout but
  // passes through its alpha.
  return maxL - minL > 11 || maxA - minA > 23;
}

TViewerBitmap BuildAnimatedGifPoster(std::span<const uint8_t> ABytes) {
  if (!IsGifSignature(ABytes)) return nullptr;
  TViewerBitmap poster;
  // Up to five times, 0.04 to 0.2 s apart, within the first pass.
  const auto times = [](double d) {
    std::vector<double> ts;
    // For d = 0.4 the step is 0.1 and the times are 0.1, 0.2, 0.3 and 0.399, the last one held
    // just before the end. For d = 2 the step is capped at 0.2 and sampling stops at 1.0; for d =
    // 0 there are no times.
    const double step = std::min(0.2, std::max(0.04, d / 4));
    for (int i = 1; i <= 5; ++i) {
      const double t = std::min(d - 0.001, i * step);
      if (t <= 0) break;
      ts.push_back(t);
      if (t >= d - 0.001) break;
    }
    return ts;
  };
  SkRenderGifAnimationFrames(ABytes, kMaxGifPosterFrames, kMaxViewerBitmapSide, times, [&](const ISkImage& img) {
    TViewerBitmap b = BitmapFromImage(img);
    // A later meaningful frame replaces an earlier one, and a flat frame leaves the poster as it
    // is.
    if (b && IsMeaningfulBitmap(b.get())) poster = std::move(b);
    return true;
  });
  return poster;
}

namespace {

// White space from wrapped lines is dropped. False is returned just for characters outside ASCII;
// a payload that decodes to nothing is caught by the caller's empty check.
bool ViewerDecodeBase64Payload(std::u16string_view payload, TBytes& out) {
  std::string clean;
  clean.reserve(payload.size());
  for (char16_t c : payload) {
    if (c == u'\n' || c == u'\r' || c == u'\t' || c == u' ') continue;
    if (c > 127) return false;
    clean += static_cast<char>(c);
  }
  out = Base64Decode(clean);
  return true;
}

TViewerBitmap LoadInlineImage(const std::u16string& key, TSizeF& natural) {
  const size_t comma = key.find(u',');
  if (comma == std::u16string::npos) return nullptr;
  // A payload longer than the source limit (in its encoded form) is refused before decoding.
  if (int64_t(key.size() - comma - 1) > kMaxViewerImageSourceBytes * 4 / 3 + 4)
    throw EViewerImageDecodeError("inline image exceeds the size limit");
  // Only the header is folded to lower case, because letter case carries data in a base64 payload.
  const std::u16string header = LowerAscii(std::u16string_view(key).substr(0, comma));
  const std::u16string_view payload = std::u16string_view(key).substr(comma + 1);
  TBytes bytes;
  if (header.find(u";base64") != std::u16string::npos) {
    if (!ViewerDecodeBase64Payload(payload, bytes)) return nullptr;
  } else {
    // Without a base64 mark the payload is percent-encoded text, so "%3Csvg" becomes "<svg".
    const std::string decoded = PercentDecode(Utf16ToUtf8(payload));
    bytes.assign(decoded.begin(), decoded.end());
  }
  if (bytes.empty()) return nullptr;
  if (header.find(u"image/svg+xml") != std::u16string::npos) {
    // Unlike DecodeAs, a failed SVG ends here without a try at the raster decoder.
    TViewerBitmap b = RasterizeSvgBytes(bytes);
    if (!b) return nullptr;
    natural = {float(b->Width()), float(b->Height())};
    LogViewerImage("image svg data-url rasterized ok");
    return Limited(std::move(b));
  }
  TViewerBitmap b = Limited(DecodeViewerImageBytes(bytes, natural));
  LogViewerImage("image data-url loaded ok");
  return b;
}

// Returns the whole file or nothing: the size is checked again because the file may have changed
// since its path was resolved, and a short read empties the buffer.
TBytes ReadViewerLocalFile(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  TBytes bytes;
  if (!f) return bytes;
  f.seekg(0, std::ios::end);
  const std::streamoff size = f.tellg();
  if (size <= 0 || size > kMaxViewerImageSourceBytes) return bytes;
  f.seekg(0);
  bytes.resize(size_t(size));
  if (!f.read(reinterpret_cast<char*>(bytes.data()), size)) bytes.clear();
  return bytes;
}

}  // namespace

TViewerBitmap LoadViewerImageBitmap(const std::u16string& AUrl, TSizeF& ANaturalSize, bool& ADurable,
                                    const TViewerImageCancelQuery& AIsCancelled) {
  // Both results are reset first, so every early return leaves them defined.
  ANaturalSize = {};
  ADurable = false;
  if (TrimControls(AUrl).empty()) return nullptr;
  const std::u16string key = NormalizeViewerImageUrl(AUrl);
  // The folded copy serves the scheme tests only; loading uses key, since paths and payloads
  // depend on letter case.
  const std::u16string lower = LowerAscii(key);
  const bool isWeb = lower.rfind(u"http://", 0) == 0 || lower.rfind(u"https://", 0) == 0;
  try {
    if (lower.rfind(u"data:image/", 0) == 0) return LoadInlineImage(key, ANaturalSize);
    if (isWeb) {
      TBytes bytes;
      std::u16string finalUrl, contentType;
      if (zef::html::TryReadPersistentHtmlImage(key, bytes, finalUrl, contentType)) {
        TViewerBitmap b;
        // A stored entry that does not decode is no error for the caller. The exception stops
        // here, the entry is deleted and the image is fetched again.
        try {
          b = DecodeAs(IsSvgImageResource(contentType, finalUrl), bytes, ANaturalSize);
        } catch (const std::exception&) {
          b = nullptr;
        }
        if (b && b->Width() >= 1 && b->Height() >= 1) {
          ADurable = true;
          LogViewerImage("image persistent-cache hit bytes=" + std::to_string(bytes.size()) +
                         " url=" + ViewerLogUrl(AUrl));
          return Limited(std::move(b));
        }
        zef::html::RemovePersistentHtmlImage(key);
        // A failed attempt may have left a size behind.
        ANaturalSize = {};
      }
      // Emptied so that the stored bytes cannot pass for fetched ones.
      bytes.clear();
      const bool fetched = zef::html::SharedHtmlBrowserResourceLoader().FetchBytes(
          key, bytes, finalUrl, contentType, zef::html::hbrkImage, u"", AIsCancelled);
      if (fetched && !bytes.empty()) {
        const std::u16string ct = LowerAscii(TrimControls(contentType));
        if (!ct.empty() && ct.rfind(u"image/", 0) != 0)
          LogViewerImage("image resource non-image mime, decode anyway bytes=" + std::to_string(bytes.size()) +
                         " contentType=" + Utf16ToUtf8(contentType) + " url=" + ViewerLogUrl(AUrl));
        if (IsSvgImageResource(contentType, finalUrl)) {
          if (TViewerBitmap b = RasterizeSvgBytes(bytes)) {
            ANaturalSize = {float(b->Width()), float(b->Height())};
            // Storing follows successful decoding, so bytes that proved unreadable are not kept.
            // The original bytes are stored, not the size-limited bitmap.
            ADurable = zef::html::StorePersistentHtmlImage(key, finalUrl, contentType, bytes);
            LogViewerImage("image svg resource rasterized ok bytes=" + std::to_string(bytes.size()) +
                           " durable=" + (ADurable ? "True" : "False") + " url=" + ViewerLogUrl(AUrl) +
                           " final=" + ViewerLogUrl(finalUrl));
            return Limited(std::move(b));
          }
        }
        TViewerBitmap b = Limited(DecodeViewerImageBytes(bytes, ANaturalSize));
        if (b) {
          ADurable = zef::html::StorePersistentHtmlImage(key, finalUrl, contentType, bytes);
          LogViewerImage("image resource loaded ok bytes=" + std::to_string(bytes.size()) + " size=" +
                         std::to_string(b->Width()) + "x" + std::to_string(b->Height()) +
                         " durable=" + (ADurable ? "True" : "False") + " contentType=" + Utf16ToUtf8(contentType) +
                         " url=" + ViewerLogUrl(AUrl) + " final=" + ViewerLogUrl(finalUrl));
          return b;
        }
      }
      LogViewerImage("image resource load failed contentType=" + Utf16ToUtf8(contentType) +
                     " url=" + ViewerLogUrl(AUrl));
      return nullptr;
    }
    // Local images: regular files only, within the source limit.
    if (!IsLocalImageUrl(key)) return nullptr;
    const std::string path = ViewerLocalImagePath(key);
    if (path.empty()) return nullptr;
    const TBytes bytes = ReadViewerLocalFile(path);
    if (bytes.empty()) return nullptr;
    // A file has no content type, so its suffix alone decides whether SVG is tried first.
    const std::string lowerPath = Utf16ToUtf8(LowerAscii(Utf8ToUtf16(path)));
    const bool svg = lowerPath.size() >= 4 && lowerPath.compare(lowerPath.size() - 4, 4, ".svg") == 0;
    TViewerBitmap b = Limited(DecodeAs(svg, bytes, ANaturalSize));
    if (b) LogViewerImage("image file loaded ok: " + ViewerLogUrl(AUrl));
    return b;
  } catch (const std::exception& e) {
    LogViewerImage(std::string("image resource exception: ") + ViewerExceptionClassName(e) + ": " + e.what() +
                   " url=" + ViewerLogUrl(AUrl));
    // Rethrows the same exception, so the caller can still tell a decoding failure from an empty
    // result.
    throw;
  }
}
