// Colour emoji drawn from PNG images: a folder of files or one zip archive named by asset key,
// found once per process (or per configuration), each image decoded once and kept. A cluster
// without an image is drawn as text by the caller.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/fmx/graphics/zefFmx.Graphics.h"

// Bounds of the assets, which come from a folder or archive anyone may put beside the program:
// an entry or file above the byte limit, or an image wider or higher than the side limit, counts
// as missing, and an archive above its limit is not read at all.
constexpr uint64_t kMaxEmojiAssetBytes = 1u << 20;
constexpr int32_t kMaxEmojiAssetSide = 512;
constexpr uint64_t kMaxEmojiArchiveBytes = 256u << 20;

// Class state only; never instantiated. One lock serialises everything, decoding included.
class TEmojiImageRenderer {
 public:
  TEmojiImageRenderer() = delete;
  // Resets to the trimmed path (empty: the next use discovers a source again).
  static void ConfigureAssetSource(std::u16string_view APath);
  // Empties the loaded bitmaps and the keys known to be missing; the source stays.
  static void Clear();
  static std::u16string AssetSourcePath();
  // The indexed PNG entries of the archive, or the "*.png" files directly in the folder.
  static int32_t AssetCount();
  // The bitmap stays owned by the renderer and must only be drawn from.
  static bool TryGetBitmap(std::u16string_view ACluster, const TBitmap*& ABitmap, std::string& AResolvedKey);
  // Draws the cluster's whole image scaled into the destination, nearest-pixel.
  static bool TryDrawCluster(TCanvas* ACanvas, std::u16string_view ACluster, const TRectF& ADestination,
                             float AOpacity);
  // Loads the images of the text's emoji ahead of drawing.
  static void PreloadText(std::u16string_view AText);
};

// The candidates the discovery tries, in order, before the existence test (for tests).
std::u16string DiscoverEmojiAssetSource();
