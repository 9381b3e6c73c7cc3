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
  // PDF/A check: a soft mask of a soft mask is legal, but the check follows such a chain only
  // this far; its findings for longer chains are fixed by it, as rendering's are by its own.
  static constexpr int32_t kPdfAMaskDepth = 8;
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

// The object table and the object graph.
struct TpdfObjectLimits {
  // Object numbers above this are taken as damage, not as a document.
  static constexpr int32_t kMaxObjects = 10000000;
  // A loaded file gets at most max(this, 4 × its size) slots.
  static constexpr int32_t kMinSlotLimit = 65536;
  // Nested loads (a stream's indirect Length, an object stream inside another one) deeper
  // than this come from crafted files.
  static constexpr size_t kMaxLoadDepth = 48;
  // Arrays and dictionaries nested deeper than this in one object are an attack, not a
  // document: the parser reads the deeper containers as null.
  static constexpr int32_t kParseNesting = 256;
  // Decryption walks what the parser built, so its bound only has to lie above the parser's.
  static constexpr int32_t kDecryptDepth = 512;
  static_assert(kDecryptDepth > kParseNesting);
  // Reference chains (a reference to a reference ...) longer than this are loops or damage;
  // resolving and the page tree's own resolving stop at the same length.
  static constexpr int32_t kReferenceChain = 32;
  // Name and number trees: real ones are a few levels deep.
  static constexpr int32_t kNameTreeDepth = 32;
};

// The document's own trees and chains (structure tree, role map, outline, fields, layers,
// actions, associated files). Real ones are a few levels deep; deeper ones are cycles or
// attacks. Where a check follows one less far than the reader that builds it, its findings
// for deeper trees are fixed by it, so it keeps its own value.
struct TpdfStructureLimits {
  // Structure elements below the root: the tree as read, and the PDF/UA-2 check.
  static constexpr int32_t kStructDepth = 200;
  // Role-map chains followed to a standard type; the PDF/A check follows fewer.
  static constexpr int32_t kRoleSteps = 32;
  static constexpr int32_t kPdfARoleSteps = 20;
  // Structure objects the PDF/A check visits for associated files.
  static constexpr int32_t kPdfAStructObjects = 200000;
  // Associated files followed through nested containers by the PDF/A check.
  static constexpr int32_t kPdfAAssociatedDepth = 40;
  // An embedded file the PDF/A check opens: bigger ones count as not passing.
  static constexpr int64_t kPdfAEmbeddedBytes = int64_t{64} << 20;
  // Containers the PDF/A check reads for the format's number and string limits.
  static constexpr int32_t kPdfALimitsDepth = 64;
  // Outline items nested: levels 0 to 63 are read.
  static constexpr int32_t kOutlineDepth = 64;
  // Form field hierarchies (the form reader and the PDF/UA check); nested arrays in a value
  // ([[[(x)]]]) are followed this far for their first item.
  static constexpr int32_t kFieldDepth = 32;
  static constexpr int32_t kFieldValueNesting = 32;
  // XFDF field elements nested deeper than the field reader reads cannot name a listed field.
  static constexpr int32_t kXfdfFieldDepth = kFieldDepth + 1;
  // Outline items and form fields the PDF/A and PDF/UA-2 checks handle at most: a bound that
  // also ends cycles.
  static constexpr int32_t kCheckedItems = 100000;
  // Next-action chains: the PDF/A check and converter follow 33 levels.
  static constexpr int32_t kActionDepth = 32;
  // Media clips lie a few levels below an action (PDF/UA check).
  static constexpr int32_t kMediaDepth = 12;
  // Optional content order arrays: depths 0 to 10 are walked; the PDF/A check goes deeper.
  static constexpr int32_t kLayerOrderDepth = 10;
  static constexpr int32_t kPdfALayerOrderDepth = 20;
  // The PDF/UA-2 check's ParentTree search (the tree's root node has depth 0): two levels
  // short of the number tree reader's own bound.
  static constexpr int32_t kPdfUA2ParentTreeDepth = 30;
  // Removing scripts and redacting follow chains and trees much further than the checks do:
  // a script or a copy of a redacted text they miss stays in the file.
  static constexpr int32_t kSanitizeChain = 1000;
  static constexpr int32_t kSanitizeFields = 1000000;
  static constexpr int32_t kRedactOutlineItems = 1000000;
};

// Colour spaces and functions: the graphs one colour reaches. They may refer to themselves
// through indirect references; real files nest a handful of levels.
struct TpdfColourLimits {
  // Drawing and decoding: colour spaces nested (Indexed, Pattern, Separation and DeviceN over
  // their bases); deeper ones draw as RGB.
  static constexpr int32_t kSpaceDepth = 10;
  // The PDF/A check follows them deeper: its findings name what such a chain holds below the
  // depth drawing stops at, and files that nest deeper keep the findings they had.
  static constexpr int32_t kPdfASpaceDepth = 16;
  // Functions inside functions (stitching, arrays of functions, tint transforms).
  static constexpr int32_t kFunctionDepth = 16;
  // Functions loaded for one top-level function, so that shared subfunctions cannot fan out.
  static constexpr int32_t kFunctionNodes = 4096;
  // Samples of one sampled function kept in memory.
  static constexpr int64_t kFunctionSamples = int64_t{1} << 24;
  // The calculator: procedure nesting, and the operand stack (PDF allows 100 operands; "copy"
  // chains would double it without end).
  static constexpr int32_t kCalculatorNesting = 100;
  static constexpr int32_t kCalculatorStack = 1000;
  // Preflight and CMYK conversion follow colour spaces only this far: their reports and
  // conversions for deeper nesting are fixed by it.
  static constexpr int32_t kPrepressSpaceDepth = 6;
  // An ICC profile stream, decoded: far above any real profile; one that decodes to more is
  // taken as unusable (converter) or invalid (check).
  static constexpr int64_t kProfileBytes = int64_t{32} << 20;
};

// The PDF/A converter's walks over the object graph. Crafted files nest without end and each
// level costs stack. The walks differ in depth because each one's output (which profiles are
// replaced, which numbers are brought within the format's range, which names count as used)
// is fixed for files nesting deeper; each keeps its own.
struct TpdfConvertLimits {
  // Resources of forms inside forms, through which page content is rewritten.
  static constexpr int32_t kResourceDepth = 200;
  // Colour spaces searched for ICC profiles to replace.
  static constexpr int32_t kIccDepth = 30;
  // Containers searched for colour space names in use.
  static constexpr int32_t kColourNameDepth = 30;
  // Containers whose numbers and strings are brought within the format's limits.
  static constexpr int32_t kLimitsDepth = 60;
  // Containers inside an object being freed; deeper ones are left in the done-sets, which the
  // steps never meet, since they reach objects through shallower paths first.
  static constexpr int32_t kForgetDepth = 64;
  // Outline items handled at most; the visited set ends cycles, this ends giant trees.
  static constexpr size_t kOutlineItems = 100000;
  // Form field dictionaries handled at most, and parents followed for a field's type.
  static constexpr size_t kFieldDicts = 100000;
  static constexpr int32_t kFieldParents = 50;
  // Pixels that JPEG 2000 recoding and soft-mask blending decode at most per image: below the
  // image decoder's own bound, since the converter holds the image and its mask at once; a
  // larger image stays as it is, with a note.
  static constexpr int64_t kDecodePixels = 64'000'000;
  // Decoded bytes of one stream whose filters are replaced; more is left alone, with a note.
  static constexpr int64_t kStreamBytes = int64_t{256} << 20;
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
// Samples of one soft mask or stencil mask: more are not decoded at all.
constexpr int64_t kPdfMaxMaskBytes = int64_t{256} << 20;
// An image, whatever its dictionary declares.
constexpr int64_t kPdfMaxImageBytes = int64_t{1} << 30;
// Images larger than this many pixels are not decoded (a placeholder stands in).
constexpr int64_t kPdfMaxImagePixels = 120000000;
