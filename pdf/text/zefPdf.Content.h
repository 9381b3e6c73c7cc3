// Content streams: the shared operation reader and the operation-per-line writer.
#pragma once

#include <cstdint>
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
