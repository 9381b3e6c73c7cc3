// The on-disk cache of downloaded remote images: one ".data" file with the bytes and one ".json"
// description per image, named by the SHA-256 of the address, expiring after 21 days, with a
// background cleanup at most once a UTC day. Off while no directory is set (the default).
#pragma once

#include <cstdint>
#include <string>

#include "platform/rtl/zefRtl.DateUtils.h"
#include "platform/rtl/zefRtl.SysUtils.h"

namespace zef::html {

inline constexpr int32_t PersistentImageRetentionDays = 21;
inline constexpr int64_t kPersistentImageMaxBytes = 33554432;  // 32 MiB per entry

// The cache directory; empty switches the cache off. Nothing in the program sets it.
void SetPersistentImageCacheDirectory(const std::string& ADirectory);
std::string PersistentImageCacheDirectory();

bool TryReadPersistentHtmlImage(const std::u16string& AUrl, TBytes& ABytes, std::u16string& AFinalUrl,
                                std::u16string& AContentType);
bool StorePersistentHtmlImage(const std::u16string& AUrl, const std::u16string& AFinalUrl,
                              const std::u16string& AContentType, const TBytes& ABytes);
bool RemovePersistentHtmlImage(const std::u16string& AUrl);

std::u16string NormalizePersistentImageUrl(std::u16string_view AUrl);
// 64 lower-case hex digits of the SHA-256 of the normalised address's UTF-8 bytes.
std::string PersistentImageCacheKey(std::u16string_view AUrl);
// The description file's exact text (BOM, compact, \u escapes outside printable ASCII).
std::string BuildPersistentImageDescription(const std::u16string& ANormalizedUrl, const std::u16string& AFinalUrl,
                                            const std::u16string& AContentType, TDateTime AStoredAtUtc,
                                            int64_t AByteCount);
void CleanupPersistentImageCache(TDateTime ANowUtc);
void SchedulePersistentImageCleanup(TDateTime ANowUtc);
// How often the cleanup thread was woken, and whether it exists (for tests).
int64_t PersistentImageCleanupWakeCount();
bool PersistentImageCleanupThreadStarted();
// Stops and joins the cleanup thread (module end does the same).
void StopPersistentImageCleanupThread();

}  // namespace zef::html
