// The engine's limits on what one file may ask of it, in one place. A crafted file nests
// forms without end, fans out through patterns or inflates a few kilobytes to gigabytes; each
// reader passes the limit named here, and where readers differ, the reason stands beside it.
#pragma once

#include <cstddef>
#include <cstdint>

// Content: one pass over a page and what it reaches.
struct TpdfContentLimits {
  // Operators one pass runs, nested content included: far above real pages (a dense map page
  // runs some hundred thousand), low enough to end a fan-out of forms within seconds.
  static constexpr int64_t kMaxOps = 4000000;
  // A form or pattern cell costs this many operators on top of its own content, so that empty
  // forms drawn a million times still spend the budget.
  static constexpr int64_t kContentCost = 64;
  // Saves nested deeper than this are counted, not kept: real pages stay far below it.
  static constexpr size_t kMaxSaveDepth = 4096;
  // Content bytes one pass decodes and keeps: the page's own and every form, pattern and glyph
  // procedure it reaches (each decoded form stays cached for the pass).
  static constexpr int64_t kMaxContentBytes = int64_t{512} << 20;

  // Forms nested inside forms, per reader. The readers differ because each one's output (text,
  // pixels, findings, rewritten files) is fixed for files nesting deeper; a shared value would
  // change what one of them shows of such a file, so each keeps its own.
  // Text: the page and up to 20 nested forms are walked.
  static constexpr int32_t kTextFormDepth = 20;
  // Rendering: forms deeper than this are not drawn (the first is at 0).
  static constexpr int32_t kRenderFormDepth = 24;
  // Rendering: content streams open at once (page, forms, patterns, masks, glyph procedures).
  static constexpr int32_t kRenderStreamDepth = 30;
  // Rendering: a Type 3 glyph procedure starts only up to this depth.
  static constexpr int32_t kRenderType3Depth = 4;
  // Rendering: soft masks built deeper than this are ignored; tiling cells from this depth on
  // are not drawn.
  static constexpr int32_t kRenderMaskDepth = 20;
  static constexpr int32_t kRenderTilingDepth = 25;
  // PDF/A check: walks stop at this depth, and forms deeper than kPdfAFormDepth are not
  // entered, so that forms drawing themselves end.
  static constexpr int32_t kPdfAStreamDepth = 25;
  static constexpr int32_t kPdfAFormDepth = 20;
  // PDF/UA check: forms are entered below this depth; the page's stream counts as the first.
  static constexpr int32_t kPdfUAFormDepth = 21;
  // Structure tree: the page runs at depth 0, forms up to 12 levels below it are walked.
  static constexpr int32_t kStructFormDepth = 12;
  // Structure tree: forms drawn with ever new matrices escape the memory of walked forms; once
  // a page's walk has read this many operators, no further form is entered (about a second).
  static constexpr int64_t kStructMaxOps = 10000000;
  // Text: forms drawing other forms several times multiply (20 levels of two calls each would
  // be a million walks); a page walks at most this many forms in all.
  static constexpr int32_t kTextMaxFormWalks = 10000;
  // Text to paths: streams nested this deep (forms in forms, glyphs in glyphs).
  static constexpr int32_t kPathsStreamDepth = 13;
  // Preflight: resources looked into, and content streams walked, down to these depths.
  static constexpr int32_t kPreflightResourceDepth = 12;
  static constexpr int32_t kPreflightContentDepth = 10;
  // Optimiser (which resource names a form uses) and flattening (what a form covers): forms
  // deeper than this are not looked into.
  static constexpr int32_t kOptimizeFormDepth = 8;
  static constexpr int32_t kFlattenFormDepth = 8;
  // Redaction: forms nested this deep below the page are not rewritten; one reaching under a
  // box there is removed whole.
  static constexpr int32_t kRedactFormDepth = 5;
  // Operations one redaction reads through all its forms; far above real pages.
  static constexpr int64_t kRedactMaxOps = 50000000;
};

// The object table.
struct TpdfObjectLimits {
  // Object numbers above this are taken as damage, not as a document.
  static constexpr int32_t kMaxObjects = 10000000;
  // A loaded file gets at most max(this, 4 × its size) slots.
  static constexpr int32_t kMinSlotLimit = 65536;
  // Nested loads (a stream's indirect Length, an object stream inside another one) deeper
  // than this come from crafted files.
  static constexpr size_t kMaxLoadDepth = 48;
};

// Output limits of the decoders. A few kilobytes of nested Flate inflate to gigabytes, so no
// chain runs unbounded; each reader passes the limit that fits what it reads.
// Any stream without a better bound (also the default of the chain).
constexpr int64_t kPdfMaxStreamBytes = int64_t{256} << 20;
// One content stream of a page, form, pattern or glyph procedure.
constexpr int64_t kPdfMaxContentBytes = int64_t{256} << 20;
// A font program, CMap, ToUnicode or CIDToGIDMap: the largest CJK fonts stay far below it.
constexpr int64_t kPdfMaxFontBytes = int64_t{64} << 20;
// An image's codec data beyond its declared sample size (headers, ICC profiles, poor compression).
constexpr int64_t kPdfImageSlackBytes = int64_t{16} << 20;
// An image, whatever its dictionary declares.
constexpr int64_t kPdfMaxImageBytes = int64_t{1} << 30;
// Images larger than this many pixels are not decoded (a placeholder stands in).
constexpr int64_t kPdfMaxImagePixels = 120000000;
