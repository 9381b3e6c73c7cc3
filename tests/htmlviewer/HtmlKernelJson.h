// Block lists read from JSON and layout kernels written as JSON, for the kernel dump tool and its
// test. A block is an object of field names as in THtmlLayoutBlock ("Kind" by its name without
// the prefix, e.g. "Paragraph"; "CellItems" an array of cell objects); absent fields keep the
// defaults. The kernel is written with every field of its records and kinds by name.
#pragma once

#include <string>
#include <vector>

#include "htmlviewer/tables/uHtmlViewerLayoutKernel.h"
#include "platform/rtl/zefRtl.Json.h"
#include "platform/rtl/zefRtl.Unicode.h"

namespace zef::test::html {

// Turns JSON block lists into layout blocks and writes a finished kernel back out as JSON. Reading
// is driven by tables that pair a JSON name with a member pointer, one table per record type, each
// a function-local static built on first use. ReadKernelBlocksJson runs one flat JSON object
// through five such tables, then sets the kinds, cells and column hints that no table holds.
// KernelToJson works without tables: it walks the kernel's arrays in stored order and turns kind
// values into names by indexing string lists. Those lists, and the ones used for reading, depend
// on the order of the enum values.
template <class TRecord>
struct TJsonFields {
  // The record tables fill these lists by position: floats, ints, bools, strings, paths, cold
  // strings, bits. A list added or moved here shifts the meaning of each brace group in them, so
  // they must change together. The lists stay separate because a member pointer's type includes
  // the type of the field.
  std::vector<std::pair<const char*, float TRecord::*>> Floats;
  std::vector<std::pair<const char*, int32_t TRecord::*>> Ints;
  std::vector<std::pair<const char*, bool TRecord::*>> Bools;
  std::vector<std::pair<const char*, std::u16string TRecord::*>> Strings;
  // The lists from here on default to empty, so a table whose record has no such fields can stop
  // after Strings, as the cell table does.
  std::vector<std::pair<const char*, THtmlSharedPath TRecord::*>> Paths = {};
  std::vector<std::pair<const char*, THtmlLayoutColdValue<std::u16string> TRecord::*>> ColdStrings = {};
  // Flags held as bits, which no member pointer names.
  std::vector<std::pair<const char*, void (*)(TRecord&, bool)>> Bits = {};

  // Looks up each listed name in the object and assigns only where it is present, so the record
  // must come in with its defaults set. Names in the object that no table lists are ignored
  // without a message; a misspelt field therefore looks the same as an absent one.
  void Read(const TJsonValue& AObject, TRecord& ARecord) const {
    for (const auto& [name, field] : Floats)
      if (const TJsonValue* v = AObject.Member(name)) {
        // The number is read as a double and narrowed to the field's float. When the value can't
        // be read as a number the field keeps what it had.
        double d = 0;
        if (v->TryGetDouble(d)) ARecord.*field = static_cast<float>(d);
      }
    // The value is read straight into the field and the result is dropped on purpose: a value that
    // is no int32 raises no error and does not stop the remaining fields.
    for (const auto& [name, field] : Ints)
      if (const TJsonValue* v = AObject.Member(name)) (void)v->TryGetInt32(ARecord.*field);
    for (const auto& [name, field] : Bools)
      if (const TJsonValue* v = AObject.Member(name)) ARecord.*field = v->AsBool();
    // A bit field has no address and no member pointer, so these entries carry a function that
    // does the assignment. The lambdas in the tables capture nothing, which is what lets them
    // convert to the plain function pointer held here.
    for (const auto& [name, set] : Bits)
      if (const TJsonValue* v = AObject.Member(name)) set(ARecord, v->AsBool());
    for (const auto& [name, field] : Strings)
      if (const TJsonValue* v = AObject.Member(name)) ARecord.*field = Utf8ToUtf16(v->AsString());
    // Same steps as for the strings; the assignment converts the UTF-16 text to the shared path
    // type.
    for (const auto& [name, field] : Paths)
      if (const TJsonValue* v = AObject.Member(name)) ARecord.*field = Utf8ToUtf16(v->AsString());
    for (const auto& [name, field] : ColdStrings)
      if (const TJsonValue* v = AObject.Member(name)) ARecord.*field = Utf8ToUtf16(v->AsString());
  }
};

// Several names here, such as "PaddingLeft", "FontSize" and "NestedHtml", also occur in the block
// table, and "LetterSpacing" and "MinWidthPx" in the rare one. They don't collide because a cell
// is read from its own object inside "CellItems", not from the block's object.
inline const TJsonFields<THtmlLayoutCell>& KernelCellFields() {
  using C = THtmlLayoutCell;
  static const TJsonFields<C> f{
      {{"ImageWidth", &C::ImageWidth}, {"ImageHeight", &C::ImageHeight}, {"MinWidthPx", &C::MinWidthPx},
       {"WidthPx", &C::WidthPx}, {"PaddingLeft", &C::PaddingLeft}, {"PaddingTop", &C::PaddingTop},
       {"PaddingRight", &C::PaddingRight}, {"PaddingBottom", &C::PaddingBottom}, {"BorderWidth", &C::BorderWidth},
       {"FontSize", &C::FontSize}, {"LetterSpacing", &C::LetterSpacing}},
      {{"ColumnIndex", &C::ColumnIndex}, {"ColSpan", &C::ColSpan}, {"RowSpan", &C::RowSpan}},
      {{"IsSpanContinuation", &C::IsSpanContinuation}},
      {{"Text", &C::Text}, {"ContentHtml", &C::ContentHtml}, {"NestedHtml", &C::NestedHtml}}};
  return f;
}

inline const TJsonFields<THtmlLayoutBlock>& KernelBlockFields() {
  using B = THtmlLayoutBlock;
  // The two empty groups hold the places of Bools and Strings: the flags listed for a block are
  // bits and its texts are cold strings, so both go into later lists. Dropping an empty group
  // would move the paths into the wrong list.
  static const TJsonFields<B> f{{{"BorderWidth", &B::BorderWidth},
                                 {"PaddingLeft", &B::PaddingLeft},
                                 {"PaddingTop", &B::PaddingTop},
                                 {"PaddingRight", &B::PaddingRight},
                                 {"PaddingBottom", &B::PaddingBottom},
                                 {"MarginTop", &B::MarginTop},
                                 {"MarginBottom", &B::MarginBottom},
                                 {"MarginLeft", &B::MarginLeft},
                                 {"MarginRight", &B::MarginRight},
                                 {"LineHeight", &B::LineHeight},
                                 {"FontSize", &B::FontSize},
                                 {"WidthPx", &B::WidthPx},
                                 {"WidthPercent", &B::WidthPercent},
                                 {"MaxWidthPx", &B::MaxWidthPx},
                                 {"HeightPx", &B::HeightPx},
                                 {"FlexShrink", &B::FlexShrink}},
                                {{"GridColumnSpan", &B::GridColumnSpan}, {"GridRowSpan", &B::GridRowSpan}},
                                {},
                                {},
                                {{"SourceNodePath", &B::SourceNodePath},
                                 {"ParentNodePath", &B::ParentNodePath},
                                 {"FormattingContextPath", &B::FormattingContextPath}},
                                {{"TableKey", &B::TableKey}, {"NestedHtml", &B::NestedHtml}},
                                {{"MarginLeftAuto", [](B& b, bool v) { b.MarginLeftAuto = v; }},
                                 {"MarginRightAuto", [](B& b, bool v) { b.MarginRightAuto = v; }},
                                 {"HasMaxHeightPx", [](B& b, bool v) { b.HasMaxHeightPx = v; }},
                                 {"IsInlineBlock", [](B& b, bool v) { b.IsInlineBlock = v; }},
                                 {"AllowAdjacentParagraphMarginCollapse",
                                  [](B& b, bool v) { b.AllowAdjacentParagraphMarginCollapse = v; }},
                                 {"EstablishesFormattingContext",
                                  [](B& b, bool v) { b.EstablishesFormattingContext = v; }},
                                 {"NoWrapText", [](B& b, bool v) { b.NoWrapText = v; }},
                                 {"PreserveLineBreaks", [](B& b, bool v) { b.PreserveLineBreaks = v; }}}};
  return f;
}

// Holds only the plain values of the group. Direction, wrap, justify, item alignment and auto flow
// are enums, which ReadKernelBlocksJson sets by name through KernelJsonIndex.
inline const TJsonFields<THtmlLayoutFlexGridFields>& KernelFlexGridFields() {
  using G = THtmlLayoutFlexGridFields;
  static const TJsonFields<G> f{{{"FlexGap", &G::FlexGap},
                                 {"FlexGrow", &G::FlexGrow},
                                 {"FlexBasisPx", &G::FlexBasisPx},
                                 {"FlexBasisPercent", &G::FlexBasisPercent},
                                 {"GridColumnGap", &G::GridColumnGap},
                                 {"GridRowGap", &G::GridRowGap}},
                                {{"FlexOrder", &G::FlexOrder},
                                 {"GridColumnStart", &G::GridColumnStart},
                                 {"GridColumnEnd", &G::GridColumnEnd},
                                 {"GridRowStart", &G::GridRowStart},
                                 {"GridRowEnd", &G::GridRowEnd}},
                                {{"IsFlexContainer", &G::IsFlexContainer},
                                 {"IsGridContainer", &G::IsGridContainer},
                                 {"GridAutoFlowDense", &G::GridAutoFlowDense},
                                 {"GridColumnEndIsSpan", &G::GridColumnEndIsSpan},
                                 {"GridRowEndIsSpan", &G::GridRowEndIsSpan}},
                                {{"GridTemplateColumnsText", &G::GridTemplateColumnsText},
                                 {"GridTemplateRowsText", &G::GridTemplateRowsText},
                                 {"GridTemplateAreasText", &G::GridTemplateAreasText},
                                 {"GridAutoColumnsText", &G::GridAutoColumnsText},
                                 {"GridAutoRowsText", &G::GridAutoRowsText},
                                 {"GridAreaName", &G::GridAreaName}}};
  return f;
}

// The section kind and the column hints are also part of this record but need their own handling,
// a name lookup and an array, so ReadKernelBlocksJson fills them itself.
inline const TJsonFields<THtmlLayoutTableFields>& KernelTableFields() {
  using T = THtmlLayoutTableFields;
  static const TJsonFields<T> f{
      {}, {{"TableColumnCount", &T::TableColumnCount}}, {{"TableBorderCollapse", &T::TableBorderCollapse}}, {}};
  return f;
}

// "MaxHeightPx" is listed here while its flag "HasMaxHeightPx" is in the block table. Reading one
// does not set the other, so a block that is to have a maximum height names both.
inline const TJsonFields<THtmlLayoutRareFields>& KernelRareFields() {
  using R = THtmlLayoutRareFields;
  static const TJsonFields<R> f{{{"MetaWidth", &R::MetaWidth},
                                 {"MetaHeight", &R::MetaHeight},
                                 {"PaddingLeftPercent", &R::PaddingLeftPercent},
                                 {"PaddingRightPercent", &R::PaddingRightPercent},
                                 {"TableCellSpacing", &R::TableCellSpacing},
                                 {"MinHeightPx", &R::MinHeightPx},
                                 {"TextIndent", &R::TextIndent},
                                 {"LetterSpacing", &R::LetterSpacing},
                                 {"MinWidthPx", &R::MinWidthPx},
                                 {"MinWidthPercent", &R::MinWidthPercent},
                                 {"MaxWidthPercent", &R::MaxWidthPercent},
                                 {"MaxHeightPx", &R::MaxHeightPx}},
                                {},
                                {},
                                {{"MetaText", &R::MetaText}}};
  return f;
}

// The offsets and their "HasPosition" flags are read independently: {"PositionLeftPx": 12} stores
// 12 but leaves HasPositionLeft at its default.
inline const TJsonFields<THtmlLayoutPositionFields>& KernelPositionFields() {
  using P = THtmlLayoutPositionFields;
  static const TJsonFields<P> f{{{"PositionLeftPx", &P::PositionLeftPx}, {"PositionTopPx", &P::PositionTopPx}},
                                {},
                                {{"HasPositionLeft", &P::HasPositionLeft},
                                 {"HasPositionTop", &P::HasPositionTop},
                                 {"PositionCenterX", &P::PositionCenterX},
                                 {"PositionCenterY", &P::PositionCenterY}},
                                {}};
  return f;
}

// Returns the place of the member's text in ANames, which callers cast to an enum, so the names
// must stand in the order of the enum's values, counted from 0. With {"Row", "Column"}, "Column"
// gives 1.
inline int32_t KernelJsonIndex(const TJsonValue& AObject, const char* AName,
                               std::initializer_list<const char*> ANames) {
  const TJsonValue* v = AObject.Member(AName);
  // An absent name gives 0, and callers assign the result regardless, so an enum field ends up at
  // its value 0 whatever default the record had.
  if (!v) return 0;
  int32_t i = 0;
  for (const char* n : ANames) {
    if (v->AsString() == n) return i;
    ++i;
  }
  // A name not in the list also gives 0 and reports nothing: an unlisted "Kind" is read as a
  // Paragraph.
  return 0;
}

// False with a message when the text is no JSON object with a "blocks" array.
inline bool ReadKernelBlocksJson(std::string_view AText, std::vector<THtmlLayoutBlock>& ABlocks, float& AWidth,
                                 std::string& AError) {
  // Both checks come before the outputs are touched, so on failure ABlocks and AWidth keep their
  // old contents and only AError is set. An empty "blocks" array passes and gives an empty list.
  TJsonValue root;
  if (!JsonTryParse(AText, root) || !root.IsObject()) {
    AError = "not a JSON object";
    return false;
  }
  const TJsonValue* blocks = root.Member("blocks");
  if (!blocks || !blocks->IsArray()) {
    AError = "no \"blocks\" array";
    return false;
  }
  // Width used when the document names none.
  double width = 800;
  if (const TJsonValue* w = root.Member("width")) (void)w->TryGetDouble(width);
  AWidth = static_cast<float>(width);
  ABlocks.clear();
  for (size_t i = 0; i < blocks->Count(); ++i) {
    const TJsonValue& o = blocks->Item(i);
    // A fresh block per item, so nothing carries over from the item before.
    THtmlLayoutBlock b;
    // The JSON is flat although the record is grouped: the same object goes through the block,
    // flex and grid, table, rare and position tables. This works because no name occurs in two of
    // those five; a new field has to keep it so.
    KernelBlockFields().Read(o, b);
    // g refers into b, as t does below, and both are used again for the enums and hints further
    // down. They must not be used after b is moved into the list at the end of the loop.
    THtmlLayoutFlexGridFields& g = b.FlexGrid.Mut();
    KernelFlexGridFields().Read(o, g);
    THtmlLayoutTableFields& t = b.Table.Mut();
    KernelTableFields().Read(o, t);
    KernelRareFields().Read(o, b.Rare.Mut());
    KernelPositionFields().Read(o, b.Position.Mut());
    // The names follow the enum's order, from Paragraph as 0 to Container as 9; "Image" gives 6. A
    // kind inserted in the enum needs its name at the same place here.
    b.Kind = static_cast<THtmlLayoutBlockKind>(KernelJsonIndex(
        o, "Kind", {"Paragraph", "Heading", "Quote", "Preformatted", "ListItem", "TableRow", "Image", "Rule", "Button",
                    "Container"}));
    g.FlexDirection = static_cast<THtmlFlexDirectionKind>(KernelJsonIndex(o, "FlexDirection", {"Row", "Column"}));
    g.FlexWrap = static_cast<THtmlFlexWrapKind>(KernelJsonIndex(o, "FlexWrap", {"NoWrap", "Wrap"}));
    g.FlexJustify = static_cast<THtmlFlexJustifyKind>(
        KernelJsonIndex(o, "FlexJustify", {"Start", "Center", "End", "SpaceBetween", "SpaceAround", "SpaceEvenly"}));
    g.FlexAlignItems = static_cast<THtmlFlexAlignItemsKind>(
        KernelJsonIndex(o, "FlexAlignItems", {"Stretch", "Start", "Center", "End", "Baseline"}));
    b.FloatKind = static_cast<THtmlFloatKind>(KernelJsonIndex(o, "FloatKind", {"None", "Left", "Right"}));
    b.PositionKind = static_cast<THtmlPositionKind>(KernelJsonIndex(o, "PositionKind", {"Static", "Relative", "Absolute"}));
    g.GridAutoFlow = static_cast<THtmlGridAutoFlowKind>(KernelJsonIndex(o, "GridAutoFlow", {"Row", "Column"}));
    t.TableSectionKind =
        static_cast<THtmlLayoutTableSectionKind>(KernelJsonIndex(o, "TableSectionKind", {"Body", "Head", "Foot"}));
    // Cells are appended in array order. Their column comes from the "ColumnIndex" they name, not
    // from their place in the array.
    if (const TJsonValue* cells = o.Member("CellItems"))
      for (size_t c = 0; c < cells->Count(); ++c) {
        THtmlLayoutCell cell;
        KernelCellFields().Read(cells->Item(c), cell);
        b.CellItems.push_back(std::move(cell));
      }
    if (const TJsonValue* hints = o.Member("TableColumnHints"))
      for (size_t c = 0; c < hints->Count(); ++c)
        t.TableColumnHints.push_back(static_cast<float>(hints->Item(c).AsNumber()));
    ABlocks.push_back(std::move(b));
  }
  return true;
}

// Writes the four edges, not a width and height: a box at 10, 20 that is 100 wide and 40 high
// appears as 10, 20, 110, 60. It writes a key first, so the writer must be inside an open object.
inline void WriteKernelRect(TJsonWriter& w, const char* AName, const TRectF& r) {
  w.Key(AName);
  w.BeginArray();
  for (const float v : {r.Left, r.Top, r.Right, r.Bottom}) w.Number(v);
  w.EndArray();
}

inline std::string KernelToJson(const THtmlLayoutKernel& K) {
  // Indexed directly by the kind's value, as are the two lists below, so each needs a name for
  // each enum value, in the same order. Value 4 prints as "FlexFormattingContext" here but as
  // "Heading" in the fragment list.
  static const char* const kSpaceKinds[] = {"Viewport", "BlockFormattingContext", "InlineFormattingContext",
                                            "IndependentFormattingContext", "FlexFormattingContext",
                                            "GridFormattingContext", "TableFormattingContext",
                                            "TableSectionFormattingContext", "TableRowFormattingContext",
                                            "TableCellFormattingContext", "FloatFormattingContext",
                                            "OutOfFlowFormattingContext"};
  static const char* const kFragmentKinds[] = {"Viewport", "Block", "InlineFormattingRoot", "LineBox", "Heading",
                                               "ListItem", "Image", "Rule", "Button", "Container", "FlexContainer",
                                               "FlexLine", "FlexItem", "GridContainer", "GridItem", "TableWrapper",
                                               "TableSection", "TableRow", "TableCell"};
  static const char* const kFlowKinds[] = {"InFlow", "Float", "OutOfFlow"};
  TJsonWriter w(TJsonWriteOptions{.Indent = 1});
  w.BeginObject();
  w.Key("ViewportWidth");
  w.Number(K.ViewportWidth);
  w.Key("EstimatedContentHeight");
  w.Number(K.EstimatedContentHeight);
  w.Key("ConstraintSpaces");
  w.BeginArray();
  for (size_t i = 0; i < K.ConstraintSpaces.size(); ++i) {
    const THtmlNgConstraintSpace& s = K.ConstraintSpaces[i];
    w.BeginObject();
    // The record's place in the array is written out so that the parent, owner and child indexes
    // in the dump can be followed without counting.
    w.Key("Index"), w.Integer(static_cast<int64_t>(i));
    w.Key("Kind"), w.String(kSpaceKinds[s.Kind]);
    w.Key("ParentIndex"), w.Integer(s.ParentIndex);
    w.Key("OwnerBlockIndex"), w.Integer(s.OwnerBlockIndex);
    w.Key("OwnerFragmentIndex"), w.Integer(s.OwnerFragmentIndex);
    w.Key("OwnerNodePath"), w.String(Utf16ToUtf8(s.OwnerNodePath.Text()));
    w.Key("FormattingContextPath"), w.String(Utf16ToUtf8(s.FormattingContextPath.Text()));
    w.Key("AvailableInlineSize"), w.Number(s.AvailableInlineSize);
    w.Key("AvailableBlockSize"), w.Number(s.AvailableBlockSize);
    w.Key("Origin");
    w.BeginArray();
    w.Number(s.OriginX);
    w.Number(s.OriginY);
    w.EndArray();
    w.Key("IsFormattingContextRoot"), w.Bool(s.IsFormattingContextRoot);
    w.EndObject();
  }
  w.EndArray();
  w.Key("Fragments");
  w.BeginArray();
  for (size_t i = 0; i < K.Fragments.size(); ++i) {
    const THtmlNgFragment& f = K.Fragments[i];
    w.BeginObject();
    w.Key("Index"), w.Integer(static_cast<int64_t>(i));
    w.Key("Kind"), w.String(kFragmentKinds[f.Kind]);
    w.Key("FlowKind"), w.String(kFlowKinds[f.FlowKind]);
    w.Key("ParentIndex"), w.Integer(f.ParentIndex);
    w.Key("ConstraintSpaceIndex"), w.Integer(f.ConstraintSpaceIndex);
    w.Key("BlockIndex"), w.Integer(f.BlockIndex);
    w.Key("SourceNodePath"), w.String(Utf16ToUtf8(f.SourceNodePath.Text()));
    w.Key("FormattingContextPath"), w.String(Utf16ToUtf8(f.FormattingContextPath.Text()));
    WriteKernelRect(w, "Bounds", f.Bounds);
    WriteKernelRect(w, "BorderBox", f.BorderBox);
    WriteKernelRect(w, "ContentBox", f.ContentBox);
    w.Key("InlineSize"), w.Number(f.InlineSize);
    w.Key("BlockSize"), w.Number(f.BlockSize);
    w.Key("FragmentOffset");
    w.BeginArray();
    w.Number(f.FragmentOffsetX);
    w.Number(f.FragmentOffsetY);
    w.EndArray();
    w.Key("IsFormattingContextRoot"), w.Bool(f.IsFormattingContextRoot);
    w.Key("IsOutOfFlow"), w.Bool(f.IsOutOfFlow);
    // Children are given by index into "Fragments" and not nested, so the fragment list stays flat
    // and in the kernel's own order.
    w.Key("ChildIndexes");
    w.BeginArray();
    for (const int32_t c : f.ChildIndexes) w.Integer(c);
    w.EndArray();
    w.EndObject();
  }
  w.EndArray();
  // The entries carry no "Index" of their own; an entry's place in the array is its only key, so
  // the order must be kept.
  w.Key("BlockToFragmentIndexes");
  w.BeginArray();
  for (const int32_t f : K.BlockToFragmentIndexes) w.Integer(f);
  w.EndArray();
  w.EndObject();
  return w.TakeText();
}

}  // namespace zef::test::html
