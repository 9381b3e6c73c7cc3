// Turns one image URL into a bitmap for the shared image cache: inline data: URLs, local files,
// remote images through the shared resource loader and its disk cache, SVG rasterised at its
// intrinsic size, and the poster of an animated GIF whose first frame shows nothing. Every
// bitmap leaves here at most kMaxViewerBitmapSide pixels a side, decoded with bounded memory.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <stdexcept>
#include <string>

#include "htmlviewer/scene/uHtmlViewerSceneImageKeys.h"
#include "platform/fmx/graphics/zefFmx.Graphics.h"

// A bitmap owned by whoever holds it; the shared cache takes it over when it stores it.
using TViewerBitmap = std::unique_ptr<TBitmap>;

// No cached bitmap is larger than this on either side.
inline constexpr int32_t kMaxViewerBitmapSide = kViewerBitmapMaxSide;
// Images whose decoding would need more pixel memory than this are refused from their header.
inline constexpr uint64_t kMaxViewerDecodedImageBytes = uint64_t{256} << 20;
// Inline images, local files and fetched bytes larger than this are not decoded.
inline constexpr int64_t kMaxViewerImageSourceBytes = int64_t{32} << 20;
// An animated GIF with more frames than this keeps its first frame (no poster search).
inline constexpr int32_t kMaxGifPosterFrames = 2000;
// SVG lengths in percent resolve against this viewport.
inline constexpr float kSvgDefaultViewportWidth = 300, kSvgDefaultViewportHeight = 150;

class EViewerImageDecodeError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

using TViewerImageCancelQuery = std::function<bool()>;

// Raster bytes to a bitmap of at most kMaxViewerBitmapSide a side, ANaturalSize the header's
// size; nullptr for no bytes. Undecodable or refused bytes raise EViewerImageDecodeError.
TViewerBitmap DecodeViewerImageBytes(std::span<const uint8_t> ABytes, TSizeF& ANaturalSize);
// SVG bytes rasterised at the root's size (percent against 300 x 150), each side clamped to
// 1..2048; nullptr without a document. The bytes are read without a base file: no external
// reference is resolved.
TViewerBitmap RasterizeSvgBytes(std::span<const uint8_t> ABytes);

bool IsGifSignature(std::span<const uint8_t> ABytes);
// False for a flat picture: the sampled luminance spans at most 11 and the alpha at most 23.
bool IsMeaningfulBitmap(const TBitmap* ABitmap);
// The last meaningful frame of up to five sampled in the first pass (0.04 to 0.2 s apart), or nullptr.
TViewerBitmap BuildAnimatedGifPoster(std::span<const uint8_t> ABytes);

// A file: URL or a plain path (anything that is neither remote nor inline nor another scheme).
bool IsLocalImageUrl(std::u16string_view AUrl);
// Documents served from the web (an http(s) base URL) get no local images; help pages and
// mails without a base URL do.
bool IsImageAllowedForDocument(std::u16string_view ADocumentBaseUrl, std::u16string_view AImageKey);

// Fetched or stored bytes are SVG: the content type "image/svg+xml" (ASCII case ignored) or a
// final URL ending in ".svg".
bool IsSvgImageResource(const std::u16string& AContentType, const std::u16string& AFinalUrl);

// The path a file: URL or absolute path names, when that is a regular file (links followed)
// of at most kMaxViewerImageSourceBytes; empty otherwise.
std::string ViewerLocalImagePath(std::u16string_view AUrl);

// Loader threads: a new bitmap or nullptr; ADurable when the bytes came from, or went to, the
// persistent image cache. Raises what decoding raises, after logging it.
TViewerBitmap LoadViewerImageBitmap(const std::u16string& AUrl, TSizeF& ANaturalSize, bool& ADurable,
                                    const TViewerImageCancelQuery& AIsCancelled);
