// A recording fake of the viewer's table paint services: the cell flow of TFakeCellFlowContext,
// labels 10 px a character, images at their bitmap's size (else the hinted size), paragraphs as
// one token per run, nested HTML and placeholders as solid boxes; every call that draws, loads
// or probes is logged by name.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "HtmlTableTestSupport.h"
#include "htmlviewer/scene/uHtmlViewerScenePaint.h"
#include "htmlviewer/paint/uHtmlViewerTableCellRender.h"
#include "htmlviewer/scene/uHtmlViewerTableRowChrome.h"
#include "htmlviewer/paint/uHtmlViewerTextDraw.h"
#include "platform/rtl/zefRtl.Unicode.h"

namespace zef::test::html {

// Answers measuring and painting questions for a table cell from one object, so that a test can
// paint without the viewer and then see what was asked for. Measuring calls go on to Flow, except
// that a bitmap without a hinted height answers with its own height. Painting calls append to Log,
// in call order, and then draw simple boxes, bitmaps or the viewer's own placeholders. Tests fill
// Bitmaps and the switches before painting and read Log, Queued and Flow's counters afterwards.
// Log and Queued have no lock, so one instance serves one painting thread at a time.
class TFakeTablePaintContext : public IHtmlTableCellRenderContext, public IHtmlTextTokenDrawContext {
 public:
  // Handed out by AllowRemoteImages and consulted nowhere else here: QueueImageLoad records a URL
  // even when this is false, so a test sees the caller's own decision.
  bool RemoteAllowed = true;
  // Keyed by the exact URL. Callers get raw pointers into these entries, so an entry must stay
  // while its bitmap is in use. Queuing a load adds nothing here; the URL stays a miss until the
  // test inserts it.
  std::map<std::u16string, std::shared_ptr<TBitmap>> Bitmaps;
  std::vector<std::string> Log;
  // Duplicates are kept: the same URL queued twice gives two entries.
  std::vector<std::u16string> Queued;
  // The top byte is alpha: the shadow's 0x40 is about a quarter opaque and blends with what lies
  // below, while the other two cover it.
  TAlphaColor PlaceholderColor = 0xFF808080, NestedColor = 0xFF00AA00, ShadowColor = 0x40000000;
  TFakeCellFlowContext Flow;
  // Placeholders, fallbacks and glyphs drawn by the viewer's own painters instead of solid boxes.
  bool RealPlaceholders = false;

  // Matches by prefix, because many entries carry an argument after the name. With "QueueImageLoad
  // a" and "DrawSoftShadow" logged, "Draw" counts 1 and an empty name counts 2.
  int Count(const std::string& AName) const {
    int n = 0;
    for (const std::string& s : Log) n += s.rfind(AName, 0) == 0;
    return n;
  }

  // The flow services.
  std::u16string MakeCellHeightKey(const THtmlLayoutCell& C, float W) override { return Flow.MakeCellHeightKey(C, W); }
  // Flow looks at whether B is null, not at which bitmap it is, so two bitmaps for the same cell
  // and width share a key.
  std::u16string MakeCellHeightWithBitmapKey(const THtmlLayoutCell& C, const TBitmap* B, float W) override {
    return Flow.MakeCellHeightWithBitmapKey(C, B, W);
  }
  bool TryGetMeasureCacheValue(const std::u16string& K, float& V) override { return Flow.TryGetMeasureCacheValue(K, V); }
  void StoreMeasureCacheValue(const std::u16string& K, float V) override { Flow.StoreMeasureCacheValue(K, V); }
  bool IsExplicitSpacerCell(const THtmlLayoutCell& C) override { return Flow.IsExplicitSpacerCell(C); }
  std::u16string GetCellStructuredHtml(const THtmlLayoutCell& C) override { return Flow.GetCellStructuredHtml(C); }
  bool ShouldPreferStructuredCellOnly(const THtmlLayoutCell& C, const std::u16string& H) override {
    return Flow.ShouldPreferStructuredCellOnly(C, H);
  }
  int32_t CountHtmlMarker(const std::u16string& H, const std::u16string& M, int32_t L) override {
    return Flow.CountHtmlMarker(H, M, L);
  }
  float ResolveCellImageWidthHint(const THtmlLayoutCell& C, float W) override { return Flow.ResolveCellImageWidthHint(C, W); }
  float ResolveCellImageContentWidth(const THtmlLayoutCell& C, float W) override {
    return Flow.ResolveCellImageContentWidth(C, W);
  }
  // A hinted height wins over the bitmap. For a bitmap 40 px high, H = 0 gives 40 and H = 25 gives
  // 25; with neither, Flow answers its DefaultImageHeight. The width never scales the result.
  float ComputeRenderedImageHeight(const std::u16string& U, const TBitmap* B, bool R, float W, float H,
                                   float C) override {
    if (B && H <= 0) return static_cast<float>(B->Height());
    return Flow.ComputeRenderedImageHeight(U, B, R, W, H, C);
  }
  bool HasMeaningfulWhitespaceNormalizedText(const std::u16string& T) override {
    return Flow.HasMeaningfulWhitespaceNormalizedText(T);
  }
  bool HasMeaningfulCellRuns(const std::vector<THtmlLayoutRun>& R) override { return Flow.HasMeaningfulCellRuns(R); }
  float MeasureCellParagraphsHeight(const THtmlLayoutCell& C, float W) override {
    return Flow.MeasureCellParagraphsHeight(C, W);
  }
  THtmlLayoutRun BuildPlainCellTextRun(const THtmlLayoutCell& C, const std::u16string& T) override {
    return Flow.BuildPlainCellTextRun(C, T);
  }
  // Flow wraps the HTML in a div, so a caller that passes this result to DrawNestedHtml gets the
  // wrapper in the log too.
  std::u16string BuildCellInheritedNestedHtml(const THtmlLayoutCell& C, const std::u16string& H) override {
    return Flow.BuildCellInheritedNestedHtml(C, H);
  }
  float MeasureNestedHtmlLayoutHeight(const std::u16string& H, float W) override {
    return Flow.MeasureNestedHtmlLayoutHeight(H, W);
  }

  // The paint services.
  bool AllowRemoteImages() override { return RemoteAllowed; }
  bool IsRemoteUrl(const std::u16string& U) override { return U.rfind(u"http://", 0) == 0 || U.rfind(u"https://", 0) == 0; }
  bool IsRectVisible(const TRectF&) override { return true; }
  // B is set on a miss as well, to null. A URL stored with an empty pointer is a miss too.
  bool TryGetCachedBitmap(const std::u16string& U, const TBitmap*& B) override {
    const auto it = Bitmaps.find(U);
    B = it == Bitmaps.end() ? nullptr : it->second.get();
    return B != nullptr;
  }
  void QueueImageLoad(const std::u16string& U) override {
    Log.push_back("QueueImageLoad " + Utf16ToUtf8(U));
    Queued.push_back(U);
  }
  // Size kind, positions and offsets are ignored: the tile keeps W × H at the area's top left. An
  // area from (10, 20) with W = 30 and H = 40 gives (10, 20, 40, 60), which may reach past the
  // area.
  TRectF ResolveBackgroundImageRect(const TRectF& A, float W, float H, THtmlBackgroundSizeKind, bool, bool,
                                    THtmlBackgroundPositionKind, THtmlBackgroundPositionKind, bool, bool, bool, bool,
                                    float, float, float, float, float, float, float, float) override {
    Log.push_back("ResolveBackgroundImageRect");
    return TRectF{A.Left, A.Top, A.Left + W, A.Top + H};
  }
  // Draws the tile once, whatever the repeat kind. C must not be null, as it is used without the
  // check that Box makes.
  void DrawBackgroundBitmapClipped(TCanvas* C, const TBitmap& B, const TRectF& Clip, const TRectF& Tile,
                                   THtmlBackgroundRepeatKind) override {
    Log.push_back("DrawBackgroundBitmapClipped");
    // The saved state is restored after drawing; otherwise the clip would also cut everything
    // painted later.
    const int32_t n = C->Save();
    C->IntersectClipRect(Clip);
    C->DrawBitmap(B, TRectF{0, 0, static_cast<float>(B.Width()), static_cast<float>(B.Height())}, Tile, 1);
    C->Restore(n);
  }
  void DrawSoftShadow(TCanvas* C, const TRectF& R, float) override {
    Log.push_back("DrawSoftShadow");
    Box(C, TRectF{R.Left + 1, R.Top + 2, R.Right + 1, R.Bottom + 2}, ShadowColor);
  }
  void DrawImagePlaceholder(TCanvas* C, const TRectF& R, const std::u16string& T) override {
    Log.push_back("DrawImagePlaceholder " + Utf16ToUtf8(T));
    // The leading :: picks the viewer's free function; without it the name would find this method,
    // which would call itself without end.
    if (RealPlaceholders) ::DrawImagePlaceholder(C, R, T);
    else Box(C, R, PlaceholderColor);
  }
  void DrawBrowserImageFallback(TCanvas* C, const TRectF& R, const std::u16string& T, TAlphaColor AColor, float ASize,
                                const std::u16string& AFamily, bool ABreakWords) override {
    Log.push_back("DrawBrowserImageFallback " + Utf16ToUtf8(T));
    // The free function takes the family before the size, the reverse of this method. A size of 0
    // or less becomes 13.
    if (RealPlaceholders) ::DrawBrowserImageFallback(C, R, T, AColor, AFamily, ASize > 0 ? ASize : 13, ABreakWords);
    else Box(C, R, PlaceholderColor);
  }
  void DrawMissingImageIcon(TCanvas* C, const TRectF& R) override {
    Log.push_back("DrawMissingImageIcon");
    if (RealPlaceholders) ::DrawMissingImageIcon(C, R);
    else Box(C, R, PlaceholderColor);
  }
  void DrawNestedHtml(TCanvas* C, const TRectF& R, const std::u16string& H) override {
    Log.push_back("DrawNestedHtml " + Utf16ToUtf8(H));
    Box(C, R, NestedColor);
  }
  // One probe covers the whole rectangle and goes into the first list; the second list is left
  // alone and the depth is just logged.
  void CollectNestedSceneProbes(const std::u16string& H, const TRectF& R, std::vector<THtmlSceneProbe>& T,
                                std::vector<THtmlSceneProbe>&, int32_t D) override {
    Log.push_back("CollectNestedSceneProbes depth " + std::to_string(D));
    THtmlSceneProbe p;
    p.Rect = R;
    p.Text = u"nested:" + H;
    T.push_back(p);
  }
  // A bitmap beats both hints here, unlike in ComputeRenderedImageHeight. Without one, each side
  // falls back by itself, with no aspect ratio kept: hints 80 and 0 give 80 × 16.
  void ComputeRenderedImageDimensions(const TBitmap* B, bool, float AHint, float AHeightHint, float, float& W,
                                      float& H) override {
    W = B ? static_cast<float>(B->Width()) : (AHint > 0 ? AHint : 16);
    H = B ? static_cast<float>(B->Height()) : (AHeightHint > 0 ? AHeightHint : 16);
  }
  // Puts the runs side by side on one 16 px line and never wraps at R.Right. From R.Left = 5, runs
  // "ab" and "cde" take 5 to 25 and 25 to 55. C.Text is not read, so a cell without runs gives no
  // tokens and height 0.
  std::vector<THtmlTextLayoutToken> BuildCellParagraphTokens(const THtmlLayoutCell& C, const TRectF& R,
                                                             float& AHeight) override {
    Log.push_back("BuildCellParagraphTokens");
    std::vector<THtmlTextLayoutToken> tokens;
    float x = R.Left;
    for (const THtmlLayoutRun& run : C.Runs) {
      THtmlTextLayoutToken t;
      t.Kind = run.Kind;
      t.Text = run.Text;
      t.EditStyle()->LinkHref = run.LinkHref.empty() ? C.LinkHref : run.LinkHref.Get();
      t.EditItem().ImageKey = run.Replaced->ImageUrl;
      t.EditItem().ImageAlt = run.Replaced->ImageAlt;
      // Counts UTF-16 units, for image runs too: an image run with empty text gets a token of zero
      // width.
      const float w = 10.0f * static_cast<float>(run.Text.size());
      t.Rect = TRectF{x, R.Top, x + w, R.Top + 16};
      // A zero alpha byte means the run has no colour of its own, so 0x00FF0000 yields the cell's
      // colour.
      t.EditStyle()->FontColor = (run.FontColor >> 24) != 0 ? run.FontColor : C.FontColor;
      t.EditStyle()->FontSize = run.FontSize > 0 ? run.FontSize : 13;
      t.EditStyle()->FontFamily = C.FontFamily.empty() ? u"DejaVu Sans" : C.FontFamily;
      x += w;
      tokens.push_back(t);
    }
    AHeight = tokens.empty() ? 0 : 16;
    return tokens;
  }
  std::vector<THtmlTextLayoutToken> BuildExportTextTokens(const std::vector<THtmlTextLayoutToken>& T) override {
    Log.push_back("BuildExportTextTokens");
    return T;
  }
  // The cell's own text wins; otherwise the runs are joined without a separator, "ab" and "c"
  // giving "abc".
  std::u16string BuildCellPlainText(const THtmlLayoutCell& C) override {
    if (!C.Text.empty()) return C.Text;
    std::u16string text;
    for (const THtmlLayoutRun& r : C.Runs) text += r.Text;
    return text;
  }
  // Looks at the cell's own link; a link carried just by a run does not make the cell compact.
  bool IsCompactActionCell(const THtmlLayoutCell& C) override { return C.SectionKind == mlsCta && !C.LinkHref.empty(); }
  bool HasCompactActionLinkChrome(const THtmlLayoutCell&) override { return false; }
  // Uses the same 10 px per UTF-16 unit as BuildCellParagraphTokens, so measured widths agree with
  // token rectangles.
  float MeasureTextWidth(const std::u16string& T, THtmlFontStyles, const std::u16string&, float, float) override {
    return 10.0f * static_cast<float>(T.size());
  }

 private:
  // A null canvas is accepted, so calls that end here can be logged without a drawing surface. The
  // canvas keeps the new fill afterwards.
  static void Box(TCanvas* C, const TRectF& R, TAlphaColor AColor) {
    if (!C) return;
    C->Fill.Kind = bkSolid;
    C->Fill.Color = AColor;
    C->FillRect(R, 0, 0, 1);
  }
};

}  // namespace zef::test::html
