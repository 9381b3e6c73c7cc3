// Content streams: the shared operation reader, the walk over content for every reader of
// content operators, and the operation-per-line writer.
#pragma once

#include <cstdint>
#include <functional>
#include <iosfwd>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "pdf/core/zefPdf.Objects.h"
#include "pdf/core/zefPdf.Types.h"

class TpdfLexer;
class TpdfParser;
struct TpdfToken;

// Turns decoded content bytes into operations (operands, then the operator keyword) with
// their byte ranges. Knows no operator table and raises nothing for malformed content.
class TpdfContentParser {
 public:
  explicit TpdfContentParser(TBytes AData);
  ~TpdfContentParser();
  TpdfContentParser(const TpdfContentParser&) = delete;
  TpdfContentParser& operator=(const TpdfContentParser&) = delete;

  // The next operation; false (with an empty operator) at the end of the data.
  bool Next(std::string& AOperator);
  // Operand AIndex as a number, else ADefault.
  double Number(int32_t AIndex, double ADefault) const;
  // Operand AIndex as a name value, else "".
  std::string Name(int32_t AIndex) const;
  // Operands of the current operation; they live until the next call of Next.
  const std::vector<TpdfObjectPtr>& Operands() const { return FOperands; }
  int32_t OpStart() const { return FOpStart; }
  int32_t OpEnd() const { return FOpEnd; }
  const TBytes& Data() const { return FData; }
  // TpdfSyntaxFault bits of the strings and names read so far.
  uint16_t LexicalFaults() const;

 private:
  struct TPending;
  TpdfToken& TakeToken();
  TpdfToken* PeekAt(size_t k);
  void SyncLexer();
  std::unique_ptr<TpdfStream> ReadInlineImage();
  TBytes FData;
  std::unique_ptr<TpdfLexer> FLexer;
  std::unique_ptr<TpdfParser> FParser;
  std::vector<TpdfObjectPtr> FOperands;
  // Tokens read ahead to spot "num gen R" without lexing numbers twice.
  std::unique_ptr<TPending> FAhead;
  int64_t FPos = 0;  // logical position: behind the last token taken
  int32_t FOpStart = 0;
  int32_t FOpEnd = 0;
  bool FDone = false;
};

// ---- the content walker ----------------------------------------------------------------
// One walk over page content for every reader of content operators: the operation loop, the
// operator budget, q/Q pairing, nesting limits and open forms live here once; what an operator
// means is the processor's business.

// Operator groups, each handed to a processor callback of its own.
enum class TpdfOpGroup : uint8_t { None, Save, State, Colour, Path, Paint, Text, Marked, Object };

// The content operators, decoded once by the walker: readers switch on them, so that a
// misspelt operator no longer compiles. Everything outside the table is Unknown.
enum class TpdfOp : uint8_t {
  Unknown,
  // Save and graphics state.
  q, Q, cm, w, J, j, M, d, ri, i, gs, d0, d1,
  // Colour.
  g, G, rg, RG, k, K, cs, CS, sc, scn, SC, SCN,
  // Path construction.
  m, l, c, v, y, h, re,
  // Painting and clipping ("f*" is fStar, and so on).
  f, F, fStar, S, s, B, BStar, b, bStar, n, W, WStar, sh,
  // Text ("'" is Quote, "\"" DoubleQuote).
  BT, ET, Tc, Tw, TL, Ts, Tz, Tr, Tf, Td, TD, Tm, TStar, Tj, TJ, Quote, DoubleQuote,
  // Marked content, objects, compatibility sections and PostScript (which readers only name).
  BMC, BDC, EMC, MP, DP, Do, BI, BX, EX, PS,
  // The inline image's own words, read by the parser inside "BI"; alone they do nothing.
  ID, EI,
};

// The operator of the bytes (Unknown for any other word).
TpdfOp PdfOpOf(std::string_view AOp);
// The word of an operator ("" for Unknown), and the word in test messages.
std::string_view PdfOpWord(TpdfOp AOp);
void PrintTo(TpdfOp AOp, std::ostream* AOut);
// The group of a content operator; compatibility sections and unknown operators are None.
TpdfOpGroup PdfOpGroupOf(TpdfOp AOp);
TpdfOpGroup PdfOpGroupOf(const std::string& AOp);

// What one walk may do; each reader passes its own.
struct TpdfWalkLimits {
  // A content stream is not walked while more than this many are open (the page's own is the first).
  int32_t MaxDepth = 0;
  // A form is not entered while this many forms are open.
  int32_t MaxFormDepth = 0;
  // Operators in one walk, nested content and work spent through Spend included.
  int64_t MaxOps = 0;
};

class TpdfContentWalker;

// The callbacks of one reader of content. Operands, resources and nesting are asked from the
// walker; every callback may throw, and the walker still closes the streams it opened.
class TpdfContentProcessor {
 public:
  virtual ~TpdfContentProcessor() = default;
  // Every operator before its group's callback (budget spent already); false skips that callback.
  // The callbacks get the decoded operator; the walker's OpWord has the word as read.
  virtual bool Operation(TpdfOp AOp) {
    (void)AOp;
    return true;
  }
  // "q": false when the processor keeps nothing for it; that save's "Q" is then swallowed.
  virtual bool Save() { return true; }
  // "Q" of a kept save of the stream being walked.
  virtual void Restore() {}
  // "Q" with no save of this stream open (nor one the processor dropped).
  virtual void UnmatchedRestore() {}
  // The stream ends, however it ends, with ACount of its saves still open: by default each is
  // restored as by "Q".
  virtual void Unclosed(int64_t ACount) {
    for (; ACount > 0; --ACount) Restore();
  }
  virtual void State(TpdfOp AOp) { (void)AOp; }
  virtual void Colour(TpdfOp AOp) { (void)AOp; }
  virtual void Path(TpdfOp AOp) { (void)AOp; }
  virtual void Paint(TpdfOp AOp) { (void)AOp; }
  virtual void Text(TpdfOp AOp) { (void)AOp; }
  virtual void Marked(TpdfOp AOp) { (void)AOp; }
  // "Do" with its name operand ("" when there is none).
  virtual void XObject(const std::string& AName) { (void)AName; }
  // "BI": the image read up to its "EI" (nullptr when none could be read).
  virtual void InlineImage(TpdfStream* AImage) { (void)AImage; }
  // Compatibility sections, PostScript and every operator outside the table (Unknown).
  virtual void Other(TpdfOp AOp) { (void)AOp; }
  // The operator budget is spent: the walk stops behind this call (which may throw instead).
  virtual void BudgetSpent() {}
};

class TpdfContentWalker {
 public:
  TpdfContentWalker(TpdfContentProcessor& AProcessor, const TpdfWalkLimits& ALimits);
  ~TpdfContentWalker();
  TpdfContentWalker(const TpdfContentWalker&) = delete;
  TpdfContentWalker& operator=(const TpdfContentWalker&) = delete;

  // Walks one content stream with its resources; called from a callback, it walks nested
  // content (a form, pattern cell or glyph procedure) one level deeper. Saves the stream leaves
  // open go to Unclosed when it ends, and a "Q" never closes a save of an enclosing stream.
  void Walk(TBytes AData, TpdfDict* AResources);

  // Whether a form may be entered: open already (a cycle) or too deep.
  enum class TFormEntry : uint8_t { Enter, Cycle, TooDeep };
  TFormEntry CheckForm(const TpdfStream* AForm) const;
  // Marks a form open for its scope (its walk counts as one form deeper).
  class TOpenForm {
   public:
    TOpenForm(TpdfContentWalker& AWalker, const TpdfStream* AForm);
    ~TOpenForm();
    TOpenForm(const TOpenForm&) = delete;
    TOpenForm& operator=(const TOpenForm&) = delete;

   private:
    TpdfContentWalker& FWalker;
  };

  // The current operation's operands (valid inside a callback).
  const TpdfContentParser& Parser() const { return *FParser; }
  // The current operation's operator, decoded (valid inside a callback).
  TpdfOp Op() const { return FOp; }
  // The current operator's word as read, for the readers that name it (valid inside a callback).
  const std::string& OpWord() const { return *FOpWord; }
  // TpdfSyntaxFault bits of the strings and names of every stream walked so far.
  uint16_t LexicalFaults() const { return FLexicalFaults; }
  // The resources of the stream being walked.
  TpdfDict* Resources() const { return FResources; }
  // Content streams open, the current one included.
  int32_t Depth() const { return FDepth; }
  int32_t FormDepth() const { return static_cast<int32_t>(FOpenForms.size()); }
  // Operations read at the outermost level so far, the current one included.
  int64_t TopIndex() const { return FTopIndex; }
  // The current operation's place in its own stream, counting from 0 every operation read.
  int64_t StreamIndex() const { return FStreamIndex; }
  // Operations read in all streams so far, the current one included.
  int64_t Read() const { return FRead; }
  // Work beyond one operator (glyphs shown, forms drawn); false once the budget is spent.
  bool Spend(int64_t AUnits);
  int64_t Ops() const { return FOps; }
  // A fresh budget for a separate piece of content (an annotation's appearance).
  void ResetOps() { FOps = 0; }
  // Ends every open walk after the current callback.
  void Stop() { FStopped = true; }
  bool Stopped() const { return FStopped; }

 private:
  struct TFrame;
  void Dispatch(TFrame& AFrame);
  TpdfOp FOp = TpdfOp::Unknown;
  const std::string* FOpWord = &kNoWord;
  static const std::string kNoWord;
  TpdfContentProcessor& FProcessor;
  TpdfWalkLimits FLimits;
  const TpdfContentParser* FParser = nullptr;
  TpdfDict* FResources = nullptr;
  std::vector<const TpdfStream*> FOpenForms;
  int32_t FDepth = 0;
  int64_t FTopIndex = 0;
  int64_t FStreamIndex = -1;
  int64_t FRead = 0;
  int64_t FOps = 0;
  // Saves the processor did not keep; their "Q" is swallowed, whichever stream it is in.
  int64_t FIgnoredSaves = 0;
  bool FStopped = false;
  uint16_t FLexicalFaults = 0;
};

// Hands every operator of one stream to one function, "q" and "Q" too (paired by the walker,
// each reaching the function once): for rewriters that treat all operations alike.
class TpdfEachOperator : public TpdfContentProcessor {
 public:
  using THandler = std::function<void(TpdfOp AOp, const TpdfContentParser& AParser)>;
  explicit TpdfEachOperator(THandler AHandler);
  void Walk(TBytes AData, TpdfDict* AResources) { FWalker.Walk(std::move(AData), AResources); }
  // Ends the walk after the current operator.
  void Stop() { FWalker.Stop(); }
  // TpdfSyntaxFault bits of the strings and names walked so far.
  uint16_t LexicalFaults() const { return FWalker.LexicalFaults(); }
  // The operator being handed to the function, as read.
  const std::string& OpWord() const { return FWalker.OpWord(); }

  bool Save() override;
  void Restore() override { Each(TpdfOp::Q); }
  void UnmatchedRestore() override { Each(TpdfOp::Q); }
  void Unclosed(int64_t) override {}
  void State(TpdfOp AOp) override { Each(AOp); }
  void Colour(TpdfOp AOp) override { Each(AOp); }
  void Path(TpdfOp AOp) override { Each(AOp); }
  void Paint(TpdfOp AOp) override { Each(AOp); }
  void Text(TpdfOp AOp) override { Each(AOp); }
  void Marked(TpdfOp AOp) override { Each(AOp); }
  void XObject(const std::string&) override { Each(TpdfOp::Do); }
  void InlineImage(TpdfStream*) override { Each(TpdfOp::BI); }
  void Other(TpdfOp AOp) override { Each(AOp); }

 private:
  void Each(TpdfOp AOp) { FHandler(AOp, FWalker.Parser()); }
  THandler FHandler;
  TpdfContentWalker FWalker;
};

// Writes content-stream text, one operation per line.
class TpdfContentBuilder {
 public:
  TpdfContentBuilder() = default;
  void SaveState();
  void RestoreState();
  void Transform(const TpdfMatrix& M);
  void LineWidth(double AWidth);
  void LineCap(int32_t ACap);
  void LineJoin(int32_t AJoin);
  void Dash(std::span<const double> APattern, double APhase);
  void GState(std::string_view AName);
  void FillRGB(double R, double G, double B);
  void StrokeRGB(double R, double G, double B);
  void FillGray(double G);
  void StrokeGray(double G);
  void FillCMYK(double C, double M, double Y, double K);
  void StrokeCMYK(double C, double M, double Y, double K);
  void MoveTo(double X, double Y);
  void LineTo(double X, double Y);
  void CurveTo(double X1, double Y1, double X2, double Y2, double X3, double Y3);
  void ClosePath();
  void Rect(double X, double Y, double W, double H);
  void Ellipse(double X, double Y, double W, double H);
  void Fill();
  void FillEvenOdd();
  void Stroke();
  void FillStroke();
  void EndPath();
  void ClipRect(double X, double Y, double W, double H);
  void BeginText();
  void EndText();
  void Font(std::string_view AName, double ASize);
  void TextMatrix(const TpdfMatrix& M);
  void TextPos(double X, double Y);
  void CharSpacing(double AValue);
  void WordSpacing(double AValue);
  void Leading(double AValue);
  void TextRise(double AValue);
  void HorizontalScaling(double APercent);
  void RenderMode(int32_t AMode);
  void ShowBytes(const TBytes& ABytes);
  void ShowLiteral(const TBytes& ABytes);
  void NextLine();
  void DrawXObject(std::string_view AName);
  void BeginMarked(std::string_view ATag);
  void BeginMarkedProps(std::string_view ATag, std::string_view AProps);
  void EndMarked();
  void Comment(std::string_view AText);
  void Append(std::span<const uint8_t> ABytes);
  // A copy of everything written so far.
  TBytes Bytes() const { return FData; }
  void Clear() { FData.clear(); }

 private:
  void WriteOperation(std::initializer_list<double> ANumbers, std::string_view AOperator);
  void WriteLine(std::string_view AText);
  TBytes FData;
};
