// The layout kernel: one block list at one viewport width becomes a model of constraint spaces
// and fragments, sized by fast estimates (fixed-advance text, block heights by kind, single-pass
// flex and grid, a kernel column estimate for tables). Pure: nothing is kept between builds.
// Lengths are float CSS pixels; arithmetic runs in double and nothing is rounded.
#pragma once

#include <algorithm>
#include <cstdint>
#include <initializer_list>
#include <iterator>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "htmlviewer/layout/uHtmlViewerLayoutModel.h"
#include "htmlviewer/textlayout/uHtmlViewerTextModel.h"

enum THtmlNgConstraintSpaceKind : uint8_t {
  mncsViewport = 0,
  mncsBlockFormattingContext,
  mncsInlineFormattingContext,
  mncsIndependentFormattingContext,
  mncsFlexFormattingContext,
  mncsGridFormattingContext,
  mncsTableFormattingContext,
  mncsTableSectionFormattingContext,
  mncsTableRowFormattingContext,
  mncsTableCellFormattingContext,
  mncsFloatFormattingContext,
  mncsOutOfFlowFormattingContext
};

enum THtmlNgFragmentKind : uint8_t {
  mnfViewport = 0,
  mnfBlock,
  mnfInlineFormattingRoot,
  mnfLineBox,
  mnfHeading,
  mnfListItem,
  mnfImage,
  mnfRule,
  mnfButton,
  mnfContainer,
  mnfFlexContainer,
  mnfFlexLine,
  mnfFlexItem,
  mnfGridContainer,
  mnfGridItem,
  mnfTableWrapper,
  mnfTableSection,
  mnfTableRow,
  mnfTableCell
};

enum THtmlNgFragmentFlowKind : uint8_t { mnffInFlow = 0, mnffFloat, mnffOutOfFlow };

// The single bytes sit beside the indexes: a deep page holds two spaces a level.
struct THtmlNgConstraintSpace {
  int32_t ParentIndex = -1;
  int32_t OwnerBlockIndex = -1;
  int32_t OwnerFragmentIndex = -1;
  THtmlNgConstraintSpaceKind Kind = mncsViewport;
  bool IsFormattingContextRoot = false;
  THtmlSharedPath OwnerNodePath;
  THtmlSharedPath FormattingContextPath;
  float AvailableInlineSize = 0;
  float AvailableBlockSize = 0;
  float OriginX = 0;
  float OriginY = 0;
};

// The children of a fragment, ascending. Up to two are held in place: most fragments of a page
// have one or two, and a heap list of their own for each cost more than the indexes.
class THtmlNgChildIndexes {
 public:
  THtmlNgChildIndexes() = default;
  THtmlNgChildIndexes(std::initializer_list<int32_t> AList) { Assign(AList.begin(), AList.size()); }
  THtmlNgChildIndexes(const THtmlNgChildIndexes& A) { Assign(A.data(), A.size()); }
  THtmlNgChildIndexes(THtmlNgChildIndexes&& A) noexcept { Take(A); }
  THtmlNgChildIndexes& operator=(const THtmlNgChildIndexes& A) {
    if (this != &A) {
      clear();
      Assign(A.data(), A.size());
    }
    return *this;
  }
  THtmlNgChildIndexes& operator=(THtmlNgChildIndexes&& A) noexcept {
    if (this != &A) {
      Free();
      Take(A);
    }
    return *this;
  }
  THtmlNgChildIndexes& operator=(std::initializer_list<int32_t> AList) {
    clear();
    Assign(AList.begin(), AList.size());
    return *this;
  }
  ~THtmlNgChildIndexes() { Free(); }

  size_t size() const { return FSize; }
  bool empty() const { return FSize == 0; }
  const int32_t* data() const { return OnHeap() ? FHeap : FInline; }
  int32_t* data() { return OnHeap() ? FHeap : FInline; }
  const int32_t* begin() const { return data(); }
  const int32_t* end() const { return data() + FSize; }
  int32_t* begin() { return data(); }
  int32_t* end() { return data() + FSize; }
  std::reverse_iterator<const int32_t*> rbegin() const { return std::reverse_iterator<const int32_t*>(end()); }
  std::reverse_iterator<const int32_t*> rend() const { return std::reverse_iterator<const int32_t*>(begin()); }
  int32_t operator[](size_t A) const { return data()[A]; }
  int32_t& operator[](size_t A) { return data()[A]; }
  int32_t front() const { return data()[0]; }
  int32_t back() const { return data()[FSize - 1]; }
  void clear() { FSize = 0; }
  void reserve(size_t A) {
    if (A > FCapacity) Grow(A);
  }
  void push_back(int32_t A) {
    if (FSize == FCapacity) Grow(static_cast<size_t>(FCapacity) * 2);
    data()[FSize++] = A;
  }
  // Gives back what push_back grew beyond the count.
  void shrink_to_fit() {
    if (!OnHeap() || FSize == FCapacity) return;
    THtmlNgChildIndexes exact;
    exact.Assign(data(), FSize);
    *this = std::move(exact);
  }
  friend bool operator==(const THtmlNgChildIndexes& A, const THtmlNgChildIndexes& B) {
    return A.FSize == B.FSize && std::equal(A.begin(), A.end(), B.begin());
  }

 private:
  static constexpr uint32_t kInline = 2;
  bool OnHeap() const { return FCapacity > kInline; }
  void Assign(const int32_t* A, size_t ACount) {
    reserve(ACount);
    std::copy(A, A + ACount, data());
    FSize = static_cast<uint32_t>(ACount);
  }
  void Grow(size_t ACapacity) {
    auto* grown = new int32_t[ACapacity];
    std::copy(begin(), end(), grown);
    Free();
    FHeap = grown;
    FCapacity = static_cast<uint32_t>(ACapacity);
  }
  void Free() {
    if (OnHeap()) delete[] FHeap;
    FCapacity = kInline;
  }
  void Take(THtmlNgChildIndexes& A) {
    FSize = A.FSize;
    FCapacity = A.FCapacity;
    if (A.OnHeap())
      FHeap = A.FHeap;
    else
      std::copy(A.FInline, A.FInline + A.FSize, FInline);
    A.FCapacity = kInline;
    A.FSize = 0;
  }
  union {
    int32_t FInline[kInline];
    int32_t* FHeap;
  };
  uint32_t FSize = 0;
  uint32_t FCapacity = kInline;
};

// The single bytes sit beside the indexes: a deep page holds three fragments a level.
struct THtmlNgFragment {
  int32_t ParentIndex = -1;
  int32_t ConstraintSpaceIndex = -1;
  int32_t BlockIndex = -1;
  THtmlNgFragmentKind Kind = mnfViewport;
  THtmlNgFragmentFlowKind FlowKind = mnffInFlow;
  bool IsFormattingContextRoot = false;
  bool IsOutOfFlow = false;
  THtmlNgChildIndexes ChildIndexes;  // ascending
  THtmlSharedPath SourceNodePath;
  THtmlSharedPath FormattingContextPath;
  TRectF Bounds;     // border box; grown by the children after the walk
  TRectF BorderBox;  // the border box as created
  TRectF ContentBox;
  float InlineSize = 0;
  float BlockSize = 0;
  float FragmentOffsetX = 0;  // against the parent's content box
  float FragmentOffsetY = 0;
};

struct THtmlLayoutKernel {
  float ViewportWidth = 1;
  float EstimatedContentHeight = 0;
  int32_t RootFragmentIndex = 0;
  int32_t RootConstraintSpaceIndex = 0;
  std::vector<THtmlNgConstraintSpace> ConstraintSpaces;
  std::vector<THtmlNgFragment> Fragments;
  std::vector<int32_t> BlockToFragmentIndexes;  // one entry per input block, -1 when none
};

// Limits on outside data.
inline constexpr int32_t kKernelMaxTableColumns = 96;
// Lengths (and the viewport width) are read within ±this many px, so that no sum or product of
// the estimates leaves the float range; a length that is not finite counts as not given (0).
inline constexpr float kKernelMaxInputLength = 1.0e6f;
// Tracks of one expanded track list; the rest are dropped. Grid lines and spans are clamped to it.
inline constexpr int32_t kKernelMaxGridTracks = 1000;
// Sizes that percentages of a track list resolve against are limited to this, so tracks stay finite.
inline constexpr float kKernelMaxTrackBasis = 1.0e12f;
// Nesting of repeat() groups read; deeper groups are kept as one unknown token.
inline constexpr int32_t kKernelMaxRepeatNesting = 16;
// Grid cells visited by the free-area search and occupation of one grid pass (dense packing of
// many items, or items spanning huge areas, would cost quadratically); past it the remaining
// items stay where they resolve, overlapping what is there.
inline constexpr int64_t kKernelMaxGridPlacementWork = 20000000;
// Flex and grid containers measured inside one another; deeper ones are measured as childless.
inline constexpr int32_t kKernelMaxContainerNesting = 200;
// Prefix look-ups when a block's parent is searched by its node path.
inline constexpr int32_t kKernelMaxParentPathSteps = 256;

// Layout of one flex or grid container at one content size, kept for the build so that every
// item and every height estimate of the container reads the same single pass.
struct THtmlKernelContainerItem {
  int32_t BlockIndex = -1;
  double Width = 0, Height = 0, X = 0, Y = 0;  // X and Y against the content rect's top left
  int32_t LineIndex = 0;
  double LineLeft = 0, LineTop = 0, LineRight = 0, LineBottom = 0;  // against the same corner
};
struct THtmlKernelContainerLayout {
  std::vector<THtmlKernelContainerItem> Items;  // in child-list order
};

struct THtmlKernelTableState {
  std::u16string Key;
  int32_t Parent = -1;
  int32_t Wrapper = -1;
  int32_t TableSpace = -1;
  int32_t Section = -1;
  int32_t SectionSpace = -1;
  THtmlLayoutTableSectionKind SectionKind = mtsBody;
  TRectF Content;
  float SectionOffset = 0;
  int32_t FirstRow = -1;
  // The column estimate of the first row, made once per table and width (it reads the cells'
  // nested HTML, which every row would otherwise scan again).
  float ColumnsWidth = -1;
  std::vector<float> ColumnWidths, ColumnOffsets;
};

struct THtmlKernelFragmentFlow {
  float Cursor = 0;
  float PreviousBottomMargin = 0;
  int32_t PreviousChild = -1;
  // The band of the floats placed so far: its top and bottom (from the content top) and the room
  // the left and the right floats take of it.
  float FloatBandTop = 0, FloatBandBottom = 0, FloatLeftRoom = 0, FloatRightRoom = 0;
};

// The state of one build, discarded afterwards.
struct THtmlKernelBuildState {
  THtmlLayoutKernel* Kernel = nullptr;
  const std::vector<THtmlLayoutBlock>* Blocks = nullptr;
  std::vector<THtmlLayoutBlock> RepairedBlocks;  // the input with its lengths brought into range
  std::vector<THtmlKernelFragmentFlow> Flow;          // per fragment
  std::vector<int32_t> ParentBlock;                   // per block
  std::vector<std::vector<int32_t>> ChildBlocks;      // per block, list order
  std::vector<int32_t> SiblingOrdinal;                // per block
  std::unordered_map<int32_t, std::unordered_map<int32_t, int32_t>> FlexLineFragments;  // container -> line -> fragment
  THtmlKernelTableState Table;
  // Memoised estimates of list blocks: (block, width bits) -> height; containers by (block, sizes).
  std::unordered_map<uint64_t, float> HeightMemo;
  std::unordered_map<uint64_t, std::unordered_map<uint64_t, THtmlKernelContainerLayout>> FlexMemo;
  std::unordered_map<uint64_t, std::unordered_map<uint64_t, THtmlKernelContainerLayout>> GridMemo;
  int32_t ContainerDepth = 0;
  // The lines of the text block laid out last, by (block, width bits): the walk estimates a
  // block's height and then gives it its line boxes at the same width.
  struct TInlineLines {
    int32_t Block = -1;
    uint32_t WidthBits = 0;
    std::vector<float> Widths, Heights;
  } LastInlineLines;
  // Work done, for tests: height estimates and container layouts computed (memo hits not counted).
  int64_t EstimateCount = 0;
  int64_t ContainerLayoutCount = 0;
  int64_t ColumnEstimateCount = 0;  // kernel column estimates of tables
  int64_t ParentPathStepsRead = 0;  // path steps looked up to find the blocks' parents

  int32_t BlockCount() const { return Blocks ? static_cast<int32_t>(Blocks->size()) : 0; }
  bool ValidBlock(int32_t i) const { return i >= 0 && i < BlockCount(); }
  bool ValidFragment(int32_t f) const { return Kernel && f >= 0 && f < static_cast<int32_t>(Kernel->Fragments.size()); }
  bool ValidSpace(int32_t s) const {
    return Kernel && s >= 0 && s < static_cast<int32_t>(Kernel->ConstraintSpaces.size());
  }
};

// ---- Kernel (fragments, walk, passes) ----

THtmlLayoutKernel BuildLayoutKernel(const std::vector<THtmlLayoutBlock>& ABlocks, float AViewportWidth);
// LayoutInlineLines of block ABlockIndex (ABlock is it, or its copy with only its paddings
// resolved), through the build's memo of the last block laid out.
const THtmlKernelBuildState::TInlineLines& KernelInlineLines(THtmlKernelBuildState& S, int32_t ABlockIndex,
                                                              const THtmlLayoutBlock& ABlock, float AWidth);
// The layout entry's way to the kernel: forwards both arguments and returns the kernel unchanged.
THtmlLayoutKernel BuildHtmlLayoutKernel(const std::vector<THtmlLayoutBlock>& ABlocks, float AViewportWidth);
// The same build into AKernel, leaving the state to read (work counters, child lists) or to run
// passes on again; the state points into AKernel and ABlocks.
void BuildLayoutKernelInto(THtmlKernelBuildState& S, THtmlLayoutKernel& AKernel,
                           const std::vector<THtmlLayoutBlock>& ABlocks, float AViewportWidth);

int32_t AppendKernelSpace(THtmlKernelBuildState& S, int32_t AParentSpace, int32_t AOwnerBlock,
                          THtmlNgConstraintSpaceKind AKind, const THtmlSharedPath& AOwnerPath,
                          const THtmlSharedPath& AFormattingPath, float AInlineSize, float AX, float AY, bool AIsRoot);
int32_t AppendKernelFragment(THtmlKernelBuildState& S, int32_t AParent, int32_t ASpace, int32_t ABlockIndex,
                             const THtmlSharedPath& APath, const THtmlSharedPath& AFormattingPath,
                             THtmlNgFragmentKind AKind, float AInlineSize, float ABlockSize, const TRectF& ARect,
                             bool AIsRoot);
void EnsureFragmentFlowState(THtmlKernelBuildState& S);
TRectF InsetKernelRect(const TRectF& ARect, float ALeft, float ATop, float ARight, float ABottom);
THtmlNgConstraintSpaceKind ConstraintSpaceKindForBlock(const THtmlLayoutBlock& ABlock);
THtmlNgFragmentKind FragmentKindForBlock(const THtmlLayoutBlock& ABlock);
THtmlNgFragmentFlowKind FragmentFlowKindForBlock(const THtmlLayoutBlock& ABlock);
void ResolveKernelBlockParents(THtmlKernelBuildState& S);
bool CanCollapseAdjacentParagraphMargins(const THtmlKernelBuildState& S, int32_t APrevious, int32_t ACurrent);
std::u16string ParentNodePathOf(std::u16string_view APath);
std::u16string NodePathTagName(std::u16string_view APath);
// Whether ParentNodePathOf of both paths is the same non-empty text.
bool SameParentNodePath(const THtmlSharedPath& A, const THtmlSharedPath& B);
int32_t EnsureFlexLineFragment(THtmlKernelBuildState& S, int32_t AContainer, int32_t AParentFragment,
                               int32_t ALine, const TRectF& ALineRect);
void RebuildFragmentChildIndexes(THtmlKernelBuildState& S);
void GrowKernelFragments(THtmlKernelBuildState& S);
void ShiftFragmentTree(THtmlKernelBuildState& S, int32_t AFragment, float ADx, float ADy);
void CenterOutOfFlowFragments(THtmlKernelBuildState& S);

// ---- Inline formatting and text sizing ----

void LayoutInlineLines(const THtmlLayoutBlock& ABlock, float AWidth, std::vector<float>& ALineWidths,
                       std::vector<float>& ALineHeights);
bool IsInlineTextBlock(const THtmlLayoutBlock& ABlock);
float EstimateMinContentWidth(const THtmlLayoutBlock& ABlock, float AAvailable);
float EstimatePreferredWidth(const THtmlLayoutBlock& ABlock, float AAvailable);
float EstimateMaxContentWidth(const THtmlLayoutBlock& ABlock, float AAvailable);
// The measured min- and max-content widths of a block of one short run of plain text, with its
// indent and side edges; false for anything else.
bool MeasuredTextContentWidths(const THtmlLayoutBlock& ABlock, double& AMin, double& AMax);
float ResolveIntrinsicWidth(const THtmlLayoutBlock& ABlock, const THtmlIntrinsicSizeSpec& ASpec, float AAvailable);
float ResolveIntrinsicHeight(const THtmlIntrinsicSizeSpec& ASpec, float AContentHeight, float AAvailable);
float FitContentLimit(const THtmlIntrinsicSizeSpec& ASpec, float AAvailable);
float ResolveUsedWidth(const THtmlLayoutBlock& ABlock, bool APreferContentWidth, float AAvailable);
// The part [ALeft, ARight] of the container box AContent (of fragment AParent) that the block's
// flattened wrapper of a set width takes (FlowBoxWidthPx); false when it has none or when the
// wrapper is a box of its own that the block already stands in.
bool KernelFlowBoxOfBlock(const THtmlKernelBuildState& S, int32_t AParent, const THtmlLayoutBlock& ABlock,
                          const TRectF& AContent, double& ALeft, double& ARight);
bool HasWidthConstraints(const THtmlLayoutBlock& ABlock);
bool HasExplicitHeight(const THtmlLayoutBlock& ABlock);
float BlockAspectRatio(const THtmlLayoutBlock& ABlock);
int32_t RunsContentWeight(const std::vector<THtmlLayoutRun>& ARuns);
int32_t CellContentWeight(const THtmlLayoutCell& ACell);
int32_t BlockContentWeight(const THtmlLayoutBlock& ABlock);
std::u16string BlockFallbackText(const THtmlLayoutBlock& ABlock);
int32_t LongestWordLength(std::u16string_view AText);
int32_t CountTextLines(std::u16string_view AText);
float RunLineHeight(const THtmlLayoutBlock& ABlock, const THtmlLayoutRun& ARun);
float RunCharAdvance(const THtmlLayoutBlock& ABlock, const THtmlLayoutRun& ARun);

// ---- Block and flex formatting ----

// ABlockIndex finds a container's children; when ABlock is the list's own block the result is
// memoised for the build.
float EstimateBlockHeight(THtmlKernelBuildState& S, int32_t ABlockIndex, const THtmlLayoutBlock& ABlock, float AWidth);
void LayoutFlexItem(THtmlKernelBuildState& S, int32_t AContainer, int32_t AItem, const TRectF& ARect, float& AWidth,
                    float& AHeight, float& AX, float& AY, int32_t& ALineIndex, TRectF& ALineRect);
// The pass of a flex or grid container at one content size, computed once per build; null for an
// invalid or childless container and beyond kKernelMaxContainerNesting. Items in child-list order.
// The memo behind both: computes with ACompute on a miss (counted in ContainerLayoutCount).
using THtmlKernelContainerCompute = THtmlKernelContainerLayout (*)(THtmlKernelBuildState&, int32_t, double, double);
const THtmlKernelContainerLayout* MemoKernelContainerLayout(
    THtmlKernelBuildState& S, std::unordered_map<uint64_t, std::unordered_map<uint64_t, THtmlKernelContainerLayout>>& AMemo,
    int32_t AContainer, double AWidth, double AHeight, THtmlKernelContainerCompute ACompute);
// The item's entry of a container pass, its box written against ARect; null (nothing written)
// when the item is not one of the container's children.
const THtmlKernelContainerItem* PlaceKernelContainerItem(const THtmlKernelBuildState& S,
                                                         const THtmlKernelContainerLayout* ALayout, int32_t AItem,
                                                         const TRectF& ARect, float& AWidth, float& AHeight, float& AX,
                                                         float& AY);
const THtmlKernelContainerLayout* KernelFlexLayout(THtmlKernelBuildState& S, int32_t AContainer, double AWidth,
                                                   double AHeight);
const THtmlKernelContainerLayout* KernelGridLayout(THtmlKernelBuildState& S, int32_t AContainer, double AWidth,
                                                   double AHeight);
THtmlFlexAlignItemsKind FlexItemAlignSelf(const THtmlLayoutBlock& AContainer, const THtmlLayoutBlock& AItem);
float BlockFirstBaseline(const THtmlLayoutBlock& ABlock, float AHeight);

// ---- Grid track lists and sizing ----

std::vector<std::u16string> SplitGridTrackTokens(std::u16string_view AText);
int32_t FindGridTopLevelComma(std::u16string_view AText);  // 1-based, 0 when none
float ParseGridFloat(std::u16string_view AText, float ADefault);
float ResolveGridLength(std::u16string_view AToken, float ABasis, float AFallback);
float GridTrackMinSize(std::u16string_view AToken, float ABasis);
int32_t GridAutoRepeatCount(std::u16string_view AMode, const std::vector<std::u16string>& ATracks, int32_t AItemCount,
                            float AAvailable, float AGap);
// At most kKernelMaxGridTracks tokens.
std::vector<std::u16string> ExpandGridTrackList(std::u16string_view AText, int32_t AItemCount, float AAvailable,
                                                float AGap);
float GridTrackContentMin(const std::vector<float>& AMinimums, int32_t ATrack);
float GridTrackContentMax(const std::vector<float>& AMinimums, const std::vector<float>& AMaximums, int32_t ATrack);
std::vector<float> SizeGridTracks(std::u16string_view ATemplate, int32_t ACount, std::u16string_view AAutoText,
                                  const std::vector<float>& AMinimums, const std::vector<float>& AMaximums,
                                  float AAvailable, float AGap);

// ---- Grid formatting ----

void LayoutGridItem(THtmlKernelBuildState& S, int32_t AContainer, int32_t AItem, const TRectF& ARect, float& AWidth,
                    float& AHeight, float& AX, float& AY);
void DistributeGridContent(THtmlFlexJustifyKind AKind, int32_t ACount, double AAvailable, double AUsed, double AGap,
                           double& ALeading, double& ASpacing);

// ---- Kernel table fragments and line boxes ----

void ResetKernelTableState(THtmlKernelBuildState& S);
// Opens or continues the table and section of row AIndex placed in AParent; returns the section.
int32_t KernelTableStep(THtmlKernelBuildState& S, int32_t AIndex, const THtmlLayoutBlock& ARow, int32_t AParent);
// After the row's fragment and cells exist: grows section and wrapper and moves the cursors of the
// section and of the table's parent (whose content top is AParentContentTop).
void AccountKernelTableRow(THtmlKernelBuildState& S, const THtmlLayoutBlock& ARow, int32_t ARowFragment,
                           float ASectionContentTop, float AParentContentTop);
void BuildTableRowCellFragments(THtmlKernelBuildState& S, int32_t ARow, int32_t AFragment);
void BuildMissingTableFragments(THtmlKernelBuildState& S);
void BuildBlockLineBoxFragments(THtmlKernelBuildState& S, int32_t ABlock, int32_t AFragment);
void BuildMissingLineBoxFragments(THtmlKernelBuildState& S);
int32_t ClampKernelColumnCount(int64_t ACount);
int32_t ClampKernelColumnSpan(int64_t ASpan);
std::u16string TableSectionTagName(THtmlLayoutTableSectionKind AKind);
void EstimateKernelTableColumns(const THtmlLayoutBlock& ARow, float ATableWidth, std::vector<float>& AWidths,
                                std::vector<float>& AOffsets);
float EstimateKernelCellMinWidth(float ATableWidth, const THtmlLayoutCell& ACell);
bool HasChildFragmentOfKind(const THtmlKernelBuildState& S, int32_t AFragment, THtmlNgFragmentKind AKind);
