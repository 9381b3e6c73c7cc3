// Sub-resources of a document found in its text (stylesheets, images, scripts, fonts), and the
// URL resolution and attribute reading that document loading shares. No DOM, no network.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

enum THtmlBrowserPreloadKind : uint8_t { hbpkUnknown = 0, hbpkStylesheet = 1, hbpkImage = 2, hbpkScript = 3, hbpkFont = 4 };

struct THtmlBrowserPreloadHint {
  std::u16string Url;  // references decoded, trimmed, resolved when a base is known
  THtmlBrowserPreloadKind Kind = hbpkUnknown;
  std::u16string Media;
  std::u16string MimeType;
  bool operator==(const THtmlBrowserPreloadHint&) const = default;
};

// The hints in order of discovery with the set that keeps one hint per URL (A-Z case ignored)
// and kind.
struct THtmlPreloadHintList {
  std::vector<THtmlBrowserPreloadHint> Hints;
  std::unordered_set<std::u16string> Seen;
};

// Start tags read by one scan stop after this many; attributes of one tag likewise.
inline constexpr size_t kPreloadMaxStartTags = 1u << 20;
inline constexpr size_t kPreloadMaxTagAttributes = 256;

std::vector<THtmlBrowserPreloadHint> CollectDocumentPreloadHints(const std::u16string& AHtml,
                                                                 const std::u16string& ABaseUrl);
// The value of the attribute whose whole name is AName (A-Z case ignored) in one start tag,
// as written (not decoded, not trimmed); empty when the tag has none.
std::u16string GetTagAttribute(std::u16string_view ATagText, std::u16string_view AName);
THtmlBrowserPreloadKind PreloadKindFromAs(std::u16string_view AValue);
THtmlBrowserPreloadKind PreloadKindFromUrl(std::u16string_view AUrl);
// AUrl against ABaseUrl; an absolute, data:, mailto: or javascript: URL, an empty base and a
// base or reference the URI parser rejects leave the trimmed URL as it is.
std::u16string ResolveDocumentUrl(const std::u16string& ABaseUrl, const std::u16string& AUrl);
void AddPreloadHint(THtmlPreloadHintList& AHints, const std::u16string& ABaseUrl, const std::u16string& ARawUrl,
                    THtmlBrowserPreloadKind AKind, const std::u16string& AMedia, const std::u16string& AMimeType);
void AddSrcsetPreloadHints(THtmlPreloadHintList& AHints, const std::u16string& ABaseUrl, const std::u16string& ASrcset);
void CollectCssPreloadHints(THtmlPreloadHintList& AHints, const std::u16string& ACssText, const std::u16string& ABaseUrl);
