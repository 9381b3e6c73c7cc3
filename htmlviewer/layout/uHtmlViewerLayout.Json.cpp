// Blocks as JSON for tests and the developer tool: the kind, level, source and the style fields
// that decide layout, the runs with their texts and sources, and the cells. Colours are written
// as "#AARRGGBB", numbers as JSON numbers; the field names are the record's.
#include <cstdio>

#include "htmlviewer/layout/uHtmlViewerLayout.h"
#include "platform/rtl/zefRtl.Json.h"
#include "platform/rtl/zefRtl.Unicode.h"

namespace uHtmlViewerLayout_Json {

// Turns layout blocks into one JSON array by walking them depth first: HtmlLayoutBlocksJson opens
// the array, Block writes each block, and Block hands its runs to Runs and its cells to Cell,
// which uses Runs again. They all append to the single writer W, so output order is call order,
// and each Begin needs its End before the caller goes on. The name tables are indexed directly by
// the kind's numeric value, so their order has to follow the enums.
const char* const kBlockKindNames[] = {"paragraph", "heading", "quote",  "preformatted", "listitem",
                                       "tablerow",  "image",   "rule",   "button",       "container"};
const char* const kRunKindNames[] = {"text", "image", "formcontrol"};

// Holds the writer for one document. W is shared with HtmlLayoutBlocksJson, which writes the outer
// array around the Block calls, so Take belongs after that array is closed.
class TBlockJson {
 public:
  std::string Take() { return W.TakeText(); }

  // Layout texts are UTF-16 and the writer is given UTF-8, so each string is converted here. The
  // key must come directly before its value, as in the other helpers.
  void Str(const char* AKey, std::u16string_view AValue) {
    W.Key(AKey);
    W.String(Utf16ToUtf8(AValue));
  }
  void Int(const char* AKey, int64_t AValue) {
    W.Key(AKey);
    W.Integer(AValue);
  }
  void Num(const char* AKey, double AValue) {
    W.Key(AKey);
    W.Number(AValue);
  }
  void Flag(const char* AKey, bool AValue) {
    W.Key(AKey);
    W.Bool(AValue);
  }
  void Color(const char* AKey, TAlphaColor AValue) {
    // The text needs 10 bytes: the sign, eight hex digits and the terminating zero. The padding
    // keeps leading zeros, so 0x00FF8000 becomes "#00FF8000" and the alpha pair is present even
    // when it is zero.
    char text[12];
    std::snprintf(text, sizeof text, "#%08X", static_cast<unsigned>(AValue));
    W.Key(AKey);
    W.String(text);
  }

  void Run(const THtmlLayoutRun& R) {
    W.BeginObject();
    W.Key("Kind");
    // A kind beyond the last known one falls back to entry 0 and reads "text", which keeps the
    // index inside the table.
    W.String(kRunKindNames[R.Kind <= mlrFormControl ? R.Kind : 0]);
    Str("Text", R.Text);
    Int("SourceNodeId", static_cast<int64_t>(R.SourceNodeId));
    Int("SourceTextOffset", R.SourceTextOffset);
    Int("SourceTextLength", R.SourceTextLength);
    Flag("IsStructuralBreak", R.IsStructuralBreak);
    Flag("IsTabStop", R.IsTabStop);
    Flag("IsEditorPlaceholder", R.IsEditorPlaceholder);
    Num("FontSize", R.FontSize);
    Str("FontFamily", R.FontFamily);
    Color("FontColor", R.FontColor);
    Flag("Bold", R.Bold);
    Flag("Italic", R.Italic);
    Flag("Underline", R.Underline);
    Flag("PreserveWhitespace", R.PreserveWhitespace);
    Flag("PreserveLineBreaks", R.PreserveLineBreaks);
    Str("LinkHref", R.LinkHref);
    // Replaced is read only for images and form controls. A text run's object therefore lacks
    // these keys, and its Replaced is left untouched.
    if (R.Kind == mlrImage) {
      Str("ImageUrl", R.Replaced->ImageUrl);
      Str("ImageAlt", R.Replaced->ImageAlt);
      Num("ImageWidth", R.Replaced->ImageWidth);
      Num("ImageHeight", R.Replaced->ImageHeight);
    }
    if (R.Kind == mlrFormControl) {
      Int("FormControlKind", R.FormControlKind);
      Str("FormControlKey", R.Replaced->FormControlKey);
      Num("FormControlWidth", R.Replaced->FormControlWidth);
      Num("FormControlHeight", R.Replaced->FormControlHeight);
    }
    W.EndObject();
  }

  void Runs(const std::vector<THtmlLayoutRun>& ARuns) {
    W.Key("Runs");
    W.BeginArray();
    for (const THtmlLayoutRun& r : ARuns) Run(r);
    W.EndArray();
  }

  void Cell(const THtmlLayoutCell& C) {
    W.BeginObject();
    Str("Text", C.Text);
    Int("ColumnIndex", C.ColumnIndex);
    Int("ColSpan", C.ColSpan);
    Int("RowSpan", C.RowSpan);
    Str("ImageUrl", C.ImageUrl);
    Num("FontSize", C.FontSize);
    // The nested markup is written as one string; its own blocks are not expanded here.
    Str("NestedHtml", C.NestedHtml);
    Runs(C.Runs);
    W.EndObject();
  }

  void Block(const THtmlLayoutBlock& B) {
    W.BeginObject();
    W.Key("Kind");
    // The same guard as for runs: a value above mlbContainer is written as "paragraph". A new kind
    // needs both a table entry and a wider bound.
    W.String(kBlockKindNames[B.Kind <= mlbContainer ? B.Kind : 0]);
    Int("Level", B.Level);
    Int("SourceNodeId", static_cast<int64_t>(B.SourceNodeId));
    Str("SourceNodePath", B.SourceNodePath.Text());
    Str("LinkHref", B.LinkHref);
    // Rare is read for every block whatever its kind, so each block passed in must be able to
    // supply it.
    Str("MetaText", B.Rare->MetaText);
    Str("MetaUrl", B.Rare->MetaUrl);
    Num("MetaWidth", B.Rare->MetaWidth);
    Num("MetaHeight", B.Rare->MetaHeight);
    Int("FormControlKind", B.FormControlKind);
    Num("FontSize", B.FontSize);
    Str("FontFamily", B.FontFamily);
    Color("FontColor", B.FontColor);
    Color("BackgroundColor", B.BackgroundColor);
    Flag("Bold", B.Bold);
    Flag("Italic", B.Italic);
    Int("TextAlign", B.TextAlign);
    Num("WidthPx", B.WidthPx);
    Num("WidthPercent", B.WidthPercent);
    Num("MaxWidthPx", B.MaxWidthPx);
    Num("HeightPx", B.HeightPx);
    Num("MarginTop", B.MarginTop);
    Num("MarginBottom", B.MarginBottom);
    Flag("EstablishesFormattingContext", B.EstablishesFormattingContext);
    Flag("AllowAdjacentParagraphMarginCollapse", B.AllowAdjacentParagraphMarginCollapse);
    Runs(B.Runs);
    // Cells holds bare strings while CellItems holds full objects. Both keys are written for every
    // block, with empty arrays where there are no cells.
    W.Key("Cells");
    W.BeginArray();
    for (const std::u16string& c : B.Cells) W.String(Utf16ToUtf8(c));
    W.EndArray();
    W.Key("CellItems");
    W.BeginArray();
    for (const THtmlLayoutCell& c : B.CellItems) Cell(c);
    W.EndArray();
    W.EndObject();
  }

  TJsonWriter W;
};

}  // namespace uHtmlViewerLayout_Json

std::string HtmlLayoutBlocksJson(const std::vector<THtmlLayoutBlock>& ABlocks) {
  uHtmlViewerLayout_Json::TBlockJson json;
  json.W.BeginArray();
  for (const THtmlLayoutBlock& b : ABlocks) json.Block(b);
  json.W.EndArray();
  return json.Take();
}
