/*
 * Replaces the text shown in PDF content with painted glyph outlines, then removes font entries
 * that the scanned content no longer selects. PdfTextToPaths first protects resources that must
 * keep their fonts, then sends the chosen pages through TConverter::ConvertPage and removes fonts
 * last. ConvertContent is the common step for pages, forms, tiling patterns, soft masks and Type 3
 * glyphs: it runs one TConvertRun per stream, which tracks the text state, copies other operators
 * and calls back into ConvertForm and Type3GlyphForm for nested content. TConverter holds what the
 * runs share: converted forms, resource names, used fonts, notes and the report. Text that cannot
 * be outlined stays text, with its text state written out in front of it.
 */
#include "pdf/prepress/zefPdf.TextToPaths.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>

#include "pdf/core/zefPdf.Document.h"
#include "pdf/core/zefPdf.Filters.h"
#include "pdf/core/zefPdf.Limits.h"
#include "pdf/core/zefPdf.Objects.h"
#include "pdf/core/zefPdf.Progress.h"
#include "pdf/render/zefPdf.Render.h"
#include "pdf/text/zefPdf.Content.h"
#include "pdf/text/zefPdf.Font.h"
#include "pdf/text/zefPdf.Path.h"
#include "platform/rtl/zefRtl.Translate.h"

namespace {


// The full set of fields; ShowString subtracts the ones a stream has set itself to find those it
// inherits.
const TTextFields kAllFields = {tfFont, tfCharSpace, tfWordSpace, tfScale, tfLeading, tfRise, tfMode};

void Put(TBytes& out, std::string_view s) { out.insert(out.end(), s.begin(), s.end()); }

// The address serves as identity within one run, so the object must stay alive as long as keys
// built from it are in use.
std::string Id(const void* p) { return std::to_string(reinterpret_cast<uintptr_t>(p)); }

// Appends the value rounded half away from zero to ADecimals (factor 10^ADecimals), as
// PdfFormatReal writes it. Outlines are written by the million: no strings on the way.
void PutCoord(TBytes& out, double v, double factor, int32_t decimals) {
  const double scaled = std::round(v * factor);
  // The negated comparison also catches NaN, which fails every ordered test. Values from 9e15 up
  // would leave the range where the integer conversion is exact.
  if (!(std::fabs(scaled) < 9e15)) {
    Put(out, PdfFormatReal(scaled / factor));
    return;
  }
  int64_t n = static_cast<int64_t>(scaled);
  if (n == 0) {
    out.push_back('0');
    return;
  }
  char buf[48];
  char* p = buf;
  if (n < 0) {
    *p++ = '-';
    n = -n;
  }
  // For v = -1.25 and 3 decimals, n is 1250 after the sign and unit is 1000: the whole part is 1,
  // the fraction 250, and trimming zeros leaves "-1.25".
  int64_t unit = 1;
  for (int32_t i = 0; i < decimals; ++i) unit *= 10;
  p = std::to_chars(p, buf + sizeof buf, n / unit).ptr;
  int64_t frac = n % unit;
  if (frac != 0) {
    // Eight digits bound the decimals a caller may pass; Decimals() and EndText stay at 6 or
    // below.
    char f[8];
    for (int32_t i = decimals - 1; i >= 0; --i) {
      f[i] = static_cast<char>('0' + frac % 10);
      frac /= 10;
    }
    // Ends at a nonzero digit, because a zero fraction was ruled out above; the point is therefore
    // followed by at least one digit.
    int32_t len = decimals;
    while (len > 0 && f[len - 1] == '0') --len;
    *p++ = '.';
    std::memcpy(p, f, static_cast<size_t>(len));
    p += len;
  }
  out.insert(out.end(), buf, p);
}

// Walks verbs and points in parallel: a move or line takes one point, a curve three, a close none.
// Each operator ends in a space, so the caller can append a paint operator directly.
void PutPath(TBytes& out, const TpdfPath& Path, int32_t Decimals) {
  const double factor = std::pow(10.0, Decimals);
  int32_t pt = 0;
  auto point = [&]() {
    const TpdfPoint& p = Path.Points[pt++];
    PutCoord(out, p.X, factor, Decimals);
    out.push_back(' ');
    PutCoord(out, p.Y, factor, Decimals);
  };
  for (int32_t i = 0; i < Path.VerbCount; ++i) {
    switch (Path.Verbs[i]) {
      case pvMove:
        point();
        Put(out, " m ");
        break;
      case pvLine:
        point();
        Put(out, " l ");
        break;
      case pvCurve:
        point();
        out.push_back(' ');
        point();
        out.push_back(' ');
        point();
        Put(out, " c ");
        break;
      case pvClose:
        Put(out, "h ");
        break;
    }
  }
}

// Outlines run to hundreds of bytes per glyph: the fastest deflate level keeps a
// thousand-page run from spending most of its time compressing (the output is about a
// fifth larger than at level 6).
void SetDeflated(TpdfStream* AStream, const TBytes& AData) {
  // The stream is first reset with empty data; the compressed bytes go in afterwards, and Filter
  // and Length are then written to match them.
  PdfSetStreamData(AStream, TBytes{}, false);
  AStream->SetData(PdfDeflate(AData, 1));
  AStream->Dict()->PutName("Filter", "FlateDecode");
  AStream->Dict()->PutInt("Length", static_cast<int64_t>(AStream->Data().size()));
}

// Missing operands count as 0, so a short operand list gives a degenerate matrix instead of an
// error.
TpdfMatrix OperandMatrix(const TpdfContentParser& p) {
  return TpdfMatrix::Create(p.Number(0, 0), p.Number(1, 0), p.Number(2, 0), p.Number(3, 0), p.Number(4, 0),
                            p.Number(5, 0));
}

}  // namespace

TTState DefaultTextState() { return TTState{}; }

// Writes the complete text state, since the operators that set it have been taken out of the
// converted stream. Scale is held as a factor and Tz expects percent: 0.8 becomes 80 Tz. The font
// is left out when the caller does not need it or no resource name is known.
std::string TextStateOperators(const TTState& State, bool WithFont) {
  std::string s;
  if (WithFont && !State.FontRes.empty())
    s += "/" + PdfEscapeName(State.FontRes) + " " + PdfFormatReal(State.FontSize) + " Tf ";
  s += PdfFormatReal(State.CharSpace) + " Tc " + PdfFormatReal(State.WordSpace) + " Tw " +
       PdfFormatReal(State.Scale * 100) + " Tz " + PdfFormatReal(State.Leading) + " TL " + PdfFormatReal(State.Rise) +
       " Ts " + std::to_string(State.Mode) + " Tr ";
  return s;
}

std::string PathOperators(const TpdfPath& Path, int32_t Decimals) {
  TBytes out;
  PutPath(out, Path, Decimals);
  return std::string(out.begin(), out.end());
}

std::string MatrixOperands(const TpdfMatrix& M) {
  return PdfFormatReal(M.A) + " " + PdfFormatReal(M.B) + " " + PdfFormatReal(M.C) + " " + PdfFormatReal(M.D) + " " +
         PdfFormatReal(M.E) + " " + PdfFormatReal(M.F);
}

// Builds a key from the listed fields alone, so states that differ in a field the content does not
// read share one converted form. With tfCharSpace absent from Fields, spacings of 0 and 2 give the
// same key. The font counts by dictionary, resource name and size, because kept text writes out
// that name.
std::string TextStateKey(const TTState& State, TTextFields Fields) {
  std::string k;
  if (Fields.Contains(tfFont)) {
    if (State.Font)
      k += Id(State.Font->Dict()) + "/" + State.FontRes + "/" + PdfFormatReal(State.FontSize);
    else
      k += "-";
  }
  if (Fields.Contains(tfCharSpace)) k += ";c" + PdfFormatReal(State.CharSpace);
  if (Fields.Contains(tfWordSpace)) k += ";w" + PdfFormatReal(State.WordSpace);
  if (Fields.Contains(tfScale)) k += ";z" + PdfFormatReal(State.Scale);
  if (Fields.Contains(tfLeading)) k += ";l" + PdfFormatReal(State.Leading);
  if (Fields.Contains(tfRise)) k += ";s" + PdfFormatReal(State.Rise);
  if (Fields.Contains(tfMode)) k += ";r" + std::to_string(State.Mode);
  return k;
}

// Prepares a Type 3 glyph procedure for use as a form: d0 and d1 belong to glyph procedures and
// have no place in a form. After d1 the glyph takes its colour from the text around it, so later
// colour operators are dropped too. The stretches between dropped operators are copied byte for
// byte.
TBytes StripGlyphMetrics(const TBytes& Content) {
  TBytes out;
  TpdfContentParser p(Content);
  std::string op;
  int64_t pos = 0;
  bool coloured = false;
  while (p.Next(op)) {
    const TpdfOp o = PdfOpOf(op);
    bool drop = o == TpdfOp::d0 || o == TpdfOp::d1;
    if (!drop && coloured && PdfOpGroupOf(o) == TpdfOpGroup::Colour) drop = true;
    // Set after the test above, so colour operators in front of d1 stay.
    if (o == TpdfOp::d1) coloured = true;
    if (!drop) continue;
    out.insert(out.end(), Content.begin() + pos, Content.begin() + p.OpStart());
    pos = p.OpEnd();
  }
  out.insert(out.end(), Content.begin() + pos, Content.end());
  return out;
}

struct TConverter::TFormInfo {
  // The decoded content before any conversion. Further variants start from it, since the stream
  // itself may have been overwritten by then.
  TBytes Original;
  // Text state fields the content took from its caller in the latest conversion; they decide which
  // fields enter the key.
  TTextFields Reads;
  // Set when the form's own stream stands for the default text state, whether or not conversion
  // altered it.
  bool InPlace = false;
  bool InPlaceKept = false;
  // Results for other text states, by TextStateKey. Unchanged results are entered as well, which
  // saves a second conversion.
  std::unordered_map<std::string, TFormVariant> Variants;
};

// Strings that differ just in ASCII case compare as equal, so a set ordered by this keeps the
// first of them. Bytes are compared unsigned, which puts UTF-8 letters after ASCII.
bool TConverter::TFoldLess::operator()(const std::string& a, const std::string& b) const {
  // A fixed ASCII fold: the order must not depend on the locale.
  const size_t n = std::min(a.size(), b.size());
  for (size_t i = 0; i < n; ++i) {
    unsigned char x = static_cast<unsigned char>(a[i]), y = static_cast<unsigned char>(b[i]);
    if (x >= 'A' && x <= 'Z') x = static_cast<unsigned char>(x + 32);
    if (y >= 'A' && y <= 'Z') y = static_cast<unsigned char>(y + 32);
    if (x != y) return x < y;
  }
  return a.size() < b.size();
}

// The conversion of one content stream: the walker hands each operator to Handle; q and Q pair
// within the stream.
class TConvertRun : public TpdfContentProcessor {
 public:
  // Starts from the caller's text state but with no field marked as set, so that anything used
  // before this stream sets it counts as read from outside. The content is held by reference and
  // must outlive the run.
  TConvertRun(TConverter& AC, const TBytes& AContent, TpdfDict* AResources, const TTState& AState, int32_t ADepth)
      : C(AC), FSrc(AContent), FRes(AResources), FDepth(ADepth), FWalk(*this, {0, 0, std::numeric_limits<int64_t>::max()}) {
    S = AState;
    S.SetFields = {};
    // Decimals() takes a logarithm of the scale, and cm multiplies into it; a zero would stick for
    // the rest of the stream.
    if (S.CtmScale <= 0) S.CtmScale = 1;
    FFontDict = C.FDoc->DictDict(FRes, "Font");
    FXObjects = C.FDoc->DictDict(FRes, "XObject");
  }

  TBytes Run(bool& AChanged, bool& AKept, TTextFields& AReads) {
    FWalk.Walk(FSrc, FRes);
    // A text object still open at the end of the stream is closed here, otherwise its clip path or
    // its kept text would be lost.
    if (FInText) EndText(static_cast<int64_t>(FSrc.size()), false, 0);
    AKept = FKept;
    AReads = FReads;
    AChanged = FModified;
    // Without a change the source goes back byte for byte, and callers leave the stored stream
    // alone.
    if (!FModified) return FSrc;
    Flush(static_cast<int64_t>(FSrc.size()));
    return std::move(FOut);
  }

  bool Save() override {
    // The set fields are saved along with the values: a field set between q and Q counts as
    // inherited again after Q. Tm and Tlm lie outside S, so q and Q do not touch them.
    FStack.push_back(S);
    return true;
  }
  void Restore() override {
    // Relies on the walker to report a Q only after a matching Save; the stack is not tested here.
    S = FStack.back();
    FStack.pop_back();
  }
  // Saves left open stay as they are: the conversion is done with the stream.
  void Unclosed(int64_t) override {}
  void State(TpdfOp) override { Handle(FWalk.Op()); }
  void Colour(TpdfOp) override { Handle(FWalk.Op()); }
  void Path(TpdfOp) override { Handle(FWalk.Op()); }
  void Paint(TpdfOp) override { Handle(FWalk.Op()); }
  void Text(TpdfOp) override { Handle(FWalk.Op()); }
  void Marked(TpdfOp) override { Handle(FWalk.Op()); }
  void XObject(const std::string&) override { Handle(TpdfOp::Do); }
  void InlineImage(TpdfStream*) override { Handle(TpdfOp::BI); }
  void Other(TpdfOp) override { Handle(FWalk.Op()); }

 private:
  // The operation being handled.
  const TpdfContentParser& P() const { return FWalk.Parser(); }
  // Source before FPos has been copied, replaced or dropped already. The position does not move
  // backwards, so a call with an earlier offset does nothing.
  void Flush(int64_t AUpTo) {
    if (AUpTo > FPos) FOut.insert(FOut.end(), FSrc.begin() + FPos, FSrc.begin() + AUpTo);
    FPos = std::max(FPos, AUpTo);
  }
  // Leaves out the current operation with its operands, after copying what lies in front of it.
  void Drop() {
    Flush(P().OpStart());
    FPos = P().OpEnd();
    FModified = true;
  }
  void Replace(std::string_view AText) {
    Drop();
    Put(FOut, AText);
  }
  void SetField(TTextField f) { S.SetFields.Include(f); }

  // Operators that set text state or position are tracked and dropped, since outlines carry their
  // final coordinates. Whatever matches no branch, such as painting, colour or inline images,
  // stays in the source and is copied by the next Flush.
  void Handle(TpdfOp op) {
    // Stays in the output; the scale is followed just to choose the number of decimals.
    if (op == TpdfOp::cm) { S.CtmScale *= OperandMatrix(P()).ScaleFactor(); return; }
    if (op == TpdfOp::BT) {
      // A BT inside an open text object ends the first one, as if an ET stood before it.
      if (FInText) EndText(P().OpStart(), false, 0);
      BeginText();
      return;
    }
    if (op == TpdfOp::ET) {
      if (FInText) EndText(P().OpEnd(), true, P().OpStart());
      else Drop();
      return;
    }
    if (op == TpdfOp::Tf) {
      S.FontRes = P().Name(0);
      S.Font = nullptr;
      if (FFontDict) S.Font = C.FR->Fonts()->Get(C.FDoc->DictDict(FFontDict, S.FontRes));
      S.FontSize = P().Number(1, 12);
      SetField(tfFont);
      // Tells ShowString that this text object picks its own font, so a kept copy need not be
      // given the outer one.
      if (FInText) FFontSet = true;
      Drop();
      return;
    }
    if (op == TpdfOp::Tc) { S.CharSpace = P().Number(0, 0); SetField(tfCharSpace); Drop(); return; }
    if (op == TpdfOp::Tw) { S.WordSpace = P().Number(0, 0); SetField(tfWordSpace); Drop(); return; }
    if (op == TpdfOp::Tz) { S.Scale = P().Number(0, 100) / 100; SetField(tfScale); Drop(); return; }
    if (op == TpdfOp::TL) { S.Leading = P().Number(0, 0); SetField(tfLeading); Drop(); return; }
    if (op == TpdfOp::Ts) { S.Rise = P().Number(0, 0); SetField(tfRise); Drop(); return; }
    if (op == TpdfOp::Tr) {
      S.Mode = static_cast<int32_t>(std::clamp(std::round(P().Number(0, 0)), 0.0, 7.0));
      SetField(tfMode);
      Drop();
      return;
    }
    if (op == TpdfOp::Td || op == TpdfOp::TD) {
      const double tx = P().Number(0, 0), ty = P().Number(1, 0);
      if (op == TpdfOp::TD) {
        // TD sets the leading as a side effect: "0 -14 TD" moves down 14 units and makes the
        // leading 14, which T* and the quote operators then use.
        S.Leading = -ty;
        SetField(tfLeading);
      }
      // The move is relative to the start of the line, not to the end of the text shown last;
      // hence Tlm is changed and copied to Tm.
      Tlm = TpdfMatrix::Translate(tx, ty).Multiply(Tlm);
      Tm = Tlm;
      Drop();
      return;
    }
    if (op == TpdfOp::Tm) { Tm = Tlm = OperandMatrix(P()); Drop(); return; }
    if (op == TpdfOp::TStar) { NextLine(); Drop(); return; }
    if (op == TpdfOp::Tj || op == TpdfOp::TJ || op == TpdfOp::Quote || op == TpdfOp::DoubleQuote) {
      ShowText(op);
      return;
    }
    if (op == TpdfOp::Do) { DoForm(); return; }
  }

  void NextLine() {
    // A leading this stream has not set comes from the caller, so the result depends on it.
    if (!S.SetFields.Contains(tfLeading)) FReads.Include(tfLeading);
    Tlm = TpdfMatrix::Translate(0, -S.Leading).Multiply(Tlm);
    Tm = Tlm;
  }

  // Larger enlargement needs finer coordinates: scale 1 gives 3 decimals, scale 50 gives ceil(1.7)
  // + 3 = 5, and from just above 100 the limit of 6 applies. Scales below 1 still get 3.
  int32_t Decimals() const {
    const int32_t d = static_cast<int32_t>(std::ceil(std::log10(std::max(1.0, S.CtmScale)))) + 3;
    return std::clamp(d, 3, 6);
  }

  // Outlines are written straight away, yet a later string may force the whole text object to stay
  // text. The output length, the text state and the report counters are therefore recorded here
  // for EndText to return to.
  void BeginText() {
    Flush(P().OpStart());
    FPos = P().OpEnd();
    FBTOut = static_cast<int64_t>(FOut.size());
    FBTSrc = P().OpEnd();
    FStateAtBT = S;
    FFontSet = FOuterFont = FStayText = false;
    FGlyphCount = 0;
    const auto& r = C.FReport;
    FSaved[0] = r.Glyphs;
    FSaved[1] = r.Type3Glyphs;
    FSaved[2] = r.Substituted;
    FSaved[3] = r.Invisible;
    FClip.Clear();
    FClipHas = false;
    FInText = true;
    // The BT itself is already gone from the output, so even an empty text object counts as a
    // change.
    FModified = true;
    Tm = Tlm = TpdfMatrix::Identity();
  }

  // AEnd is where copying resumes: past the ET if one was seen, otherwise at the next BT or the
  // end of the stream.
  void EndText(int64_t AEnd, bool AEtSeen, int64_t AEtStart) {
    FInText = false;
    if (FStayText) {
      // One string that cannot be outlined keeps its whole text object. The outlines written since
      // BT are cut off and the source text is put back, led by the text state that held at BT,
      // because the operators that set it earlier were dropped. The font is added when a string
      // was shown before the object chose its own.
      FOut.resize(static_cast<size_t>(FBTOut));
      Put(FOut, " BT " + TextStateOperators(FStateAtBT, FOuterFont));
      FOut.insert(FOut.end(), FSrc.begin() + FBTSrc, FSrc.begin() + AEnd);
      if (!AEtSeen) Put(FOut, " ET");
      FPos = AEnd;
      auto& r = C.FReport;
      // Glyphs counted as converted in this object are text again, so the counters go back and all
      // its character codes count as kept.
      r.Glyphs = FSaved[0];
      r.Type3Glyphs = FSaved[1];
      r.Substituted = FSaved[2];
      r.Invisible = FSaved[3];
      r.KeptGlyphs += FGlyphCount;
      FKept = true;
      return;
    }
    Flush(AEtSeen ? AEtStart : AEnd);
    // Text clipping takes effect at the end of the text object and covers its glyphs together, so
    // the collected outlines become one path here. It gets two more decimals than the painted
    // outlines, up to 6.
    if (FClipHas) Put(FOut, " " + PathOperators(FClip, std::min(Decimals() + 2, 6)) + "W n");
    FPos = AEnd;
  }

  void ShowText(TpdfOp op) {
    // Text shown outside BT and ET is handled on its own, so its count starts anew with each
    // operator.
    if (!FInText) FGlyphCount = 0;
    // Dropped before anything is drawn, so that the source in front of it reaches the output ahead
    // of the outlines.
    Drop();
    if (op == TpdfOp::DoubleQuote) {
      // The operands come as word spacing, character spacing, string, and both spacings remain in
      // force afterwards.
      S.WordSpace = P().Number(0, 0);
      S.CharSpace = P().Number(1, 0);
      SetField(tfWordSpace);
      SetField(tfCharSpace);
    }
    if (op == TpdfOp::Quote || op == TpdfOp::DoubleQuote) NextLine();
    const auto& ops = P().Operands();
    if (op == TpdfOp::TJ) {
      if (const auto* arr = ops.empty() ? nullptr : PdfCast<TpdfArray>(ops[0].get())) {
        for (int32_t i = 0; i < arr->Count(); ++i) {
          TpdfObject* it = arr->Items(i);
          if (const auto* s = PdfCast<TpdfString>(it))
            ShowString(s->Bytes());
          else if (const auto* n = PdfCast<TpdfNumber>(it))
            Tm = TpdfMatrix::Translate(-n->Value() / 1000 * S.FontSize * S.Scale, 0).Multiply(Tm);
        }
      }
    } else if (!ops.empty()) {
      if (const auto* s = PdfCast<TpdfString>(ops.back().get())) ShowString(s->Bytes());
    }
    // No EndText follows here, so the operator is copied back at once. The strings of one operator
    // share a font, so none of them has left outlines behind.
    if (!FInText && FStayText) {
      FOut.insert(FOut.end(), FSrc.begin() + P().OpStart(), FSrc.begin() + P().OpEnd());
      FStayText = false;
      C.FReport.KeptGlyphs += FGlyphCount;
      FKept = true;
    }
  }

  // Draws each code as an outline or a Type 3 form and moves Tm on by its advance. Fields the
  // stream has not set count as read from the caller, even if there is no font to draw with.
  void ShowString(const TBytes& bytes) {
    FReads = FReads + (kAllFields - S.SetFields);
    if (FInText && !FFontSet) FOuterFont = true;
    TpdfFont* font = S.Font;
    if (!font) return;
    const std::vector<TpdfCharCode> codes = font->ReadCodes(bytes);
    const std::string display = font->BaseFont().empty() ? S.FontRes : font->BaseFont();
    const bool type3 = font->Kind() == fkType3;
    TpdfRenderer* r = C.FR.get();
    bool convertible = true;
    if (font->Vertical()) {
      convertible = false;
      C.AddNote(RtlTrFmt("Schrift „%s“ mit senkrechter Schreibrichtung: Text bleibt stehen.", {display}));
    } else if (!type3 && !r->HasFontProgram(font)) {
      convertible = false;
      C.AddNote(RtlTrFmt("Schrift „%s“ ist nicht eingebettet und hat keine Ersatzschrift: Text bleibt stehen.", {display}));
    } else if (!type3 && S.Mode != 3 && r->UsesSubstitute(font)) {
      C.AddNote(RtlTrFmt("Schrift „%s“ ist nicht eingebettet: Umrisse aus der Ersatzschrift wie in der Anzeige.", {display}));
    }
    const bool substitute = convertible && !type3 && r->UsesSubstitute(font);
    const int32_t decimals = Decimals();
    auto& rep = C.FReport;
    // Spaced as the display spaces them: a font without Widths by its program's advances.
    const bool lacksWidths = font->LacksWidths();
    for (const TpdfCharCode& c : codes) {
      const double w = lacksWidths ? r->ProgramAdvance(font, c.Code, font->Width(c.Code)) : font->Width(c.Code);
      // Maps glyph units to user space: font size and horizontal scale, then rise, then Tm.
      // Outlines are written with the result applied, so no cm is needed and strokes keep the line
      // width in force.
      const TpdfMatrix g = TpdfMatrix::Create(S.FontSize * S.Scale, 0, 0, S.FontSize, 0, S.Rise).Multiply(Tm);
      ++FGlyphCount;
      // Even codes that stay text run through the loop, since the strings after them need the
      // right Tm.
      if (!convertible) {
        FStayText = true;
      } else if (S.Mode == 3) {
        ++rep.Invisible;
      } else if (!type3) {
        TpdfMatrix om;
        if (r->GlyphOutline(font, c.Code, w, FGlyph, om)) {
          const TpdfPath p = FGlyph.Transformed(om.Multiply(g));
          if (!p.IsEmpty()) {
            // Indexed by text mode: fill, stroke, both, then the same three again with clipping.
            // Entries 3 and 7 paint nothing and are not reached.
            static const char* const kPaint[] = {"f", "S", "B", "", "f", "S", "B", ""};
            if (S.Mode != 7) {
              FOut.push_back(' ');
              PutPath(FOut, p, decimals);
              Put(FOut, kPaint[S.Mode]);
            }
            if (S.Mode >= 4) {
              FClip.Append(p);
              FClipHas = true;
            }
          }
          ++rep.Glyphs;
          if (substitute) ++rep.Substituted;
        }
      } else if (S.Mode != 7) {
        const std::string name = C.Type3GlyphForm(font, c.Code, FRes, FDepth);
        if (!name.empty()) {
          // The glyph form carries the font matrix itself, so cm adds just the text placement; q
          // and Q keep it from what follows.
          Put(FOut, " q " + MatrixOperands(g) + " cm /" + PdfEscapeName(name) + " Do Q");
          ++rep.Type3Glyphs;
        }
      }
      // Width 500 at size 12 with character spacing 0.5 and scale 1 advances by 6 + 0.5 = 6.5. The
      // horizontal scale applies to the spacings as well.
      const double tx = (w / 1000 * S.FontSize + S.CharSpace + (c.IsWordSpace ? S.WordSpace : 0)) * S.Scale;
      Tm = TpdfMatrix::Translate(tx, 0).Multiply(Tm);
    }
  }

  // Converts the drawn form for the present text state and points Do to the copy if one was made.
  // A form that kept text still inherits its state from here, where the setting operators are
  // gone, so they are written before Do.
  void DoForm() {
    if (!FXObjects) return;
    const std::string name = P().Name(0);
    TpdfStream* form = C.FDoc->ResolveStream(FXObjects->Get(name));
    if (!form || C.FDoc->ResolveName(form->Dict()->Get("Subtype"), "") != "Form") return;
    TFormVariant v;
    TTextFields reads;
    const bool copied = C.ConvertForm(form, FRes, S, FDepth, v, reads);
    if (copied && v.Num >= 0) {
      const std::string target = PdfEscapeName(C.FormResourceName(FRes, v.Num));
      if (v.Kept)
        Replace(" " + TextStateOperators(S, reads.Contains(tfFont)) + "/" + target + " Do");
      else
        Replace(" /" + target + " Do");
    } else if (v.Kept && !(reads == TTextFields{})) {
      Replace(" " + TextStateOperators(S, reads.Contains(tfFont)) + "/" + PdfEscapeName(name) + " Do");
    }
    // What the form reads and this stream has not set is passed on as a dependency of this stream,
    // so nested forms get the right variant key.
    FReads = FReads + (reads - S.SetFields);
    if (v.Kept) FKept = true;
  }

  TConverter& C;
  const TBytes& FSrc;
  TpdfDict* FRes;
  int32_t FDepth;
  TpdfContentWalker FWalk;
  TpdfDict* FFontDict = nullptr;
  TpdfDict* FXObjects = nullptr;
  TTState S;
  std::vector<TTState> FStack;
  TTextFields FReads;
  TpdfMatrix Tm, Tlm;
  TBytes FOut;
  // Everything in the source before this offset has been dealt with.
  int64_t FPos = 0;
  bool FModified = false;
  bool FKept = false;
  // The open text object.
  bool FInText = false;
  int64_t FBTOut = 0;
  int64_t FBTSrc = 0;
  TTState FStateAtBT;
  bool FFontSet = false, FOuterFont = false, FStayText = false;
  int32_t FGlyphCount = 0;
  int32_t FSaved[4] = {};
  TpdfPath FClip;
  bool FClipHas = false;
  TpdfPath FGlyph;  // reused for every outline
};

TConverter::TConverter(TpdfDocument* ADoc, bool AAllPages)
    : FDoc(ADoc), FAllPages(AAllPages), FR(std::make_unique<TpdfRenderer>(ADoc)) {}

TConverter::~TConverter() = default;

void TConverter::AddNote(const std::string& ANote) { FNotes.insert(ANote); }

std::vector<std::string> TConverter::Notes() const { return {FNotes.begin(), FNotes.end()}; }

// Returns the content unchanged, with both flags false, when it is empty or nested too deeply.
// Fonts are collected from the result, so names that kept text writes out again count as used.
TBytes TConverter::ConvertContent(const TBytes& Content, TpdfDict* Resources, const TTState& State, int32_t Depth,
                                  bool& Changed, bool& Kept, TTextFields& Reads) {
  Changed = Kept = false;
  Reads = {};
  if (Depth >= TpdfContentLimits::kPathsStreamDepth || Content.empty()) return Content;
  ConvertResourceExtras(Resources, Depth);
  TConvertRun run(*this, Content, Resources, State, Depth);
  TBytes result = run.Run(Changed, Kept, Reads);
  CollectUsedFonts(Resources, result);
  return result;
}

// Keeps the font dictionary from being thinned out, and marks the resources so that a run over
// some of the pages leaves their patterns and masks alone.
void TConverter::Protect(TpdfDict* Resources) {
  if (!Resources) return;
  FProtectedRes.insert(Resources);
  if (TpdfDict* fonts = FDoc->DictDict(Resources, "Font")) FProtected.insert(fonts);
}

// An appearance entry is either a stream or a dictionary of states, each with its own stream; both
// forms are covered.
void TConverter::ProtectAppearance(TpdfDict* Annot) {
  TpdfDict* ap = FDoc->DictDict(Annot, "AP");
  if (!ap) return;
  for (const char* key : {"N", "R", "D"}) {
    TpdfObject* v = FDoc->Resolve(ap->Get(key));
    if (auto* s = PdfCast<TpdfStream>(v)) {
      Protect(FDoc->DictDict(s->Dict(), "Resources"));
    } else if (auto* states = PdfCast<TpdfDict>(v)) {
      for (int32_t i = 0; i < states->Count(); ++i)
        if (TpdfStream* st = FDoc->ResolveStream(states->Values(i))) Protect(FDoc->DictDict(st->Dict(), "Resources"));
    }
  }
}

bool TConverter::ConvertPage(TpdfPage* Page) {
  TpdfDict* res = Page->Resources();
  // FormResourceName has no name to give without a dictionary, so the page is asked for a writable
  // one.
  if (!res) res = Page->ResourcesForWrite();
  bool changed = false, kept = false;
  TTextFields reads;
  TBytes data = ConvertContent(Page->ContentData(), res, DefaultTextState(), 0, changed, kept, reads);
  if (changed) {
    // The converted content becomes a new object and the old stream stays as it is, so another
    // page that shares it is not affected.
    auto st = std::make_unique<TpdfStream>(nullptr, TBytes{});
    SetDeflated(st.get(), data);
    Page->Dict()->Put("Contents", FDoc->AddRef(std::move(st)));
  }
  bool any = changed;
  if (TpdfArray* annots = Page->Annotations(false)) {
    for (int32_t i = 0; i < annots->Count(); ++i) {
      TpdfDict* a = FDoc->ResolveDict(annots->Items(i));
      // Form fields keep their text and fonts; PdfTextToPaths protects their appearances and adds
      // a note.
      if (!a || a->NameValue("Subtype", "") == "Widget") continue;
      TpdfDict* ap = FDoc->DictDict(a, "AP");
      if (!ap) continue;
      bool annotChanged = false;
      // A converted copy takes the place of the appearance it came from.
      auto convert = [&](TpdfDict* owner, int32_t index) {
        TpdfStream* s = FDoc->ResolveStream(owner->Values(index));
        if (!s) return;
        TFormVariant v;
        TTextFields r;
        if (!ConvertForm(s, res, DefaultTextState(), 0, v, r)) return;
        annotChanged = true;
        // Below zero there is no copy: the stream was converted in place and the entry already
        // points to it.
        if (v.Num >= 0) owner->SetValueAt(index, std::make_unique<TpdfRef>(v.Num, 0));
      };
      for (const char* key : {"N", "R", "D"}) {
        const int32_t at = ap->IndexOf(key);
        if (at < 0) continue;
        TpdfObject* v = FDoc->Resolve(ap->Values(at));
        if (PdfCast<TpdfStream>(v)) {
          convert(ap, at);
        } else if (auto* states = PdfCast<TpdfDict>(v)) {
          for (int32_t k = 0; k < states->Count(); ++k) convert(states, k);
        }
      }
      if (annotChanged) {
        ++FReport.Annotations;
        any = true;
      }
    }
  }
  return any;
}

// Returns true when the form changed: as a copy if Variant.Num is 0 or more, otherwise in its own
// stream. A form that is being converted further up the call chain is refused, which stops one
// that draws itself.
bool TConverter::ConvertForm(TpdfStream* Form, TpdfDict* ParentResources, const TTState& State, int32_t Depth,
                             TFormVariant& Variant, TTextFields& Reads) {
  Variant = TFormVariant{};
  Reads = {};
  if (Depth >= TpdfContentLimits::kPathsStreamDepth || FBusy.count(Form)) return false;
  TpdfDict* res = FDoc->DictDict(Form->Dict(), "Resources");
  if (!res) res = ParentResources;
  auto convert = [&](TFormInfo& info, bool& changed, bool& kept) {
    FBusy.insert(Form);
    TTextFields r;
    TBytes out = ConvertContent(info.Original, res, State, Depth + 1, changed, kept, r);
    FBusy.erase(Form);
    info.Reads = r;
    return out;
  };
  // The key is built after the conversion, because that is what shows which fields are read. The
  // original may still be drawn elsewhere, so its fonts count as used next to those of the copy.
  auto variant = [&](TFormInfo& info, const TBytes& out, bool changed, bool kept) {
    const std::string key = TextStateKey(State, info.Reads);
    Variant.Kept = kept;
    CollectUsedFonts(res, info.Original);
    bool result = false;
    if (changed) {
      // The clone keeps the form's dictionary entries, and SetDeflated then replaces the data and
      // its filter.
      std::unique_ptr<TpdfStream> copy(static_cast<TpdfStream*>(Form->Clone().release()));
      SetDeflated(copy.get(), out);
      Variant.Num = FDoc->AddObject(std::move(copy));
      CollectUsedFonts(res, out);
      ++FReport.Forms;
      result = true;
    }
    info.Variants[key] = Variant;
    Reads = info.Reads;
    return result;
  };

  auto found = FForms.find(Form);
  if (found != FForms.end()) {
    TFormInfo& info = *found->second;
    Reads = info.Reads;
    const std::string key = TextStateKey(State, info.Reads);
    // The stream already holds the result for this state, so the caller can go on drawing it under
    // its old name.
    if (info.InPlace && key == TextStateKey(DefaultTextState(), info.Reads)) {
      Variant.Kept = info.InPlaceKept;
      return false;
    }
    if (auto v = info.Variants.find(key); v != info.Variants.end()) {
      Variant = v->second;
      return Variant.Num >= 0;
    }
    bool changed = false, kept = false;
    TBytes out = convert(info, changed, kept);
    return variant(info, out, changed, kept);
  }

  auto owned = std::make_unique<TFormInfo>();
  TFormInfo& info = *owned;
  info.Original = FDoc->StreamData(Form);
  // The map holds a pointer, so info stays valid while nested forms add entries of their own.
  FForms.emplace(Form, std::move(owned));
  bool changed = false, kept = false;
  TBytes out = convert(info, changed, kept);
  Reads = info.Reads;
  const std::string key = TextStateKey(State, info.Reads);
  // Converting the form's own stream changes every page that draws it: only when all
  // pages are converted; otherwise the converted form is a copy.
  if (key != TextStateKey(DefaultTextState(), info.Reads) || !FAllPages) return variant(info, out, changed, kept);
  info.InPlace = true;
  info.InPlaceKept = kept;
  Variant.Kept = kept;
  bool result = false;
  if (changed) {
    SetDeflated(Form, out);
    ++FReport.Forms;
    result = true;
  }
  // A rewritten stream no longer selects its old fonts, so the new content alone counts.
  CollectUsedFonts(res, changed ? out : info.Original);
  return result;
}

// Makes one form per font and glyph name, so codes that map to the same glyph share it. The result
// is a name in Resources, or empty when there is no procedure to draw.
std::string TConverter::Type3GlyphForm(TpdfFont* Font, uint32_t Code, TpdfDict* Resources, int32_t Depth) {
  const std::string glyph = Font->GlyphName(Code);
  const std::string key = Id(Font->Dict()) + "/" + glyph;
  auto it = FType3.find(key);
  if (it == FType3.end()) {
    // Entered before the procedure is converted: a glyph that draws itself gets nothing.
    FType3[key] = -1;
    int32_t num = -1;
    TpdfDict* procs = FDoc->DictDict(Font->Dict(), "CharProcs");
    TpdfStream* proc = glyph.empty() ? nullptr : FDoc->ResolveStream(procs ? procs->Get(glyph) : nullptr);
    if (proc) {
      TpdfDict* fontRes = FDoc->DictDict(Font->Dict(), "Resources");
      // The glyph procedures stay in the font and still use these resources.
      Protect(fontRes);
      TpdfDict* glyphRes = fontRes ? fontRes : Resources;
      bool changed = false, kept = false;
      TTextFields reads;
      // Glyph procedures are converted from the default text state, so one form serves wherever
      // the glyph is shown.
      TBytes content = ConvertContent(StripGlyphMetrics(FDoc->StreamData(proc)), glyphRes, DefaultTextState(),
                                      Depth + 1, changed, kept, reads);
      auto dict = std::make_unique<TpdfDict>();
      dict->PutName("Type", "XObject");
      dict->PutName("Subtype", "Form");
      // A form clips to its box; this one is large enough not to cut ordinary glyphs.
      dict->Put("BBox", TpdfArray::FromNumbers({-100000, -100000, 100000, 100000}));
      const TpdfMatrix& fm = Font->FontMatrix();
      dict->Put("Matrix", TpdfArray::FromNumbers({fm.A, fm.B, fm.C, fm.D, fm.E, fm.F}));
      if (fontRes) dict->Put("Resources", Font->Dict()->Get("Resources")->Clone());
      auto stream = std::make_unique<TpdfStream>(std::move(dict), TBytes{});
      SetDeflated(stream.get(), content);
      num = FDoc->AddObject(std::move(stream));
    }
    // Looked up afresh, since nested glyphs may have added to the map during the conversion.
    it = FType3.insert_or_assign(key, num).first;
  }
  if (it->second < 0) return {};
  return FormResourceName(Resources, it->second);
}

// Enters the form under an unused name, once per resource dictionary and object number. The
// counter runs on across dictionaries: if TP1 is taken, TP2 is tried next.
std::string TConverter::FormResourceName(TpdfDict* Resources, int32_t Num) {
  if (!Resources) return {};
  const std::string key = Id(Resources) + ":" + std::to_string(Num);
  if (auto it = FNames.find(key); it != FNames.end()) return it->second;
  TpdfDict* xo = FDoc->DictDict(Resources, "XObject");
  if (!xo) xo = Resources->Put("XObject", std::make_unique<TpdfDict>());
  std::string name;
  do {
    name = "TP" + std::to_string(++FNameNo);
  } while (xo->Has(name));
  xo->PutRef(name, Num, 0);
  FNames[key] = name;
  return name;
}

void TConverter::ConvertResourceExtras(TpdfDict* Resources, int32_t Depth) {
  // Marked before the work starts, so patterns that use these same resources do not lead back
  // here.
  if (!Resources || !FExtrasDone.insert(Resources).second) return;
  // Resources of pages not converted keep their patterns and masks as they are.
  const bool mayRepoint = !FProtectedRes.count(Resources);
  if (!FAllPages && !mayRepoint) return;
  if (TpdfDict* patterns = FDoc->DictDict(Resources, "Pattern")) {
    for (int32_t i = 0; i < patterns->Count(); ++i) {
      TpdfStream* s = FDoc->ResolveStream(patterns->Values(i));
      // Type 1 is a tiling pattern, whose stream holds drawing operators like a form; other
      // patterns have none to convert.
      if (!s || FDoc->ResolveNumber(s->Dict()->Get("PatternType"), 0) != 1) continue;
      TFormVariant v;
      TTextFields r;
      if (ConvertForm(s, Resources, DefaultTextState(), Depth, v, r) && v.Num >= 0)
        patterns->SetValueAt(i, std::make_unique<TpdfRef>(v.Num, 0));
    }
  }
  if (TpdfDict* states = FDoc->DictDict(Resources, "ExtGState")) {
    for (int32_t i = 0; i < states->Count(); ++i) {
      TpdfDict* gs = FDoc->ResolveDict(states->Values(i));
      TpdfDict* mask = gs ? FDoc->DictDict(gs, "SMask") : nullptr;
      TpdfStream* g = mask ? FDoc->ResolveStream(mask->Get("G")) : nullptr;
      if (!g) continue;
      TFormVariant v;
      TTextFields r;
      if (ConvertForm(g, Resources, DefaultTextState(), Depth, v, r) && v.Num >= 0) mask->PutRef("G", v.Num, 0);
    }
  }
}

// Adds the font names the content selects to those known for its font dictionary. The dictionary
// is entered even if none is selected, since RemoveUnusedFonts visits just the ones recorded here.
void TConverter::CollectUsedFonts(TpdfDict* Resources, const TBytes& Content) {
  if (!Resources) return;
  if (FResSeenSet.insert(Resources).second) FResSeen.push_back(Resources);
  TpdfDict* fonts = FDoc->DictDict(Resources, "Font");
  if (!fonts) return;
  auto [it, fresh] = FUsed.try_emplace(fonts);
  if (fresh) FUsedOrder.push_back(fonts);
  // Converted content is mostly outlines: parse it only when a font is selected at all.
  static const std::string_view kTf = "Tf";
  // A chance match of these two bytes merely costs a parse; the names come from real operators.
  if (std::search(Content.begin(), Content.end(), kTf.begin(), kTf.end()) == Content.end()) return;
  TpdfContentParser p(Content);
  std::string op;
  while (p.Next(op))
    if (PdfOpOf(op) == TpdfOp::Tf)
      if (std::string n = p.Name(0); !n.empty()) it->second.insert(n);
}

// Must run after the last page, when the used names from all converted content are known.
void TConverter::RemoveUnusedFonts() {
  for (TpdfDict* fonts : FUsedOrder) {
    if (FProtected.count(fonts)) continue;
    const std::set<std::string>& used = FUsed[fonts];
    // Runs backwards, so removing an entry does not shift those still to be checked.
    for (int32_t i = fonts->Count() - 1; i >= 0; --i) {
      const std::string key = fonts->Keys(i);
      if (used.count(key)) continue;
      fonts->Remove(key);
      ++FReport.FontsRemoved;
    }
  }
  for (TpdfDict* res : FResSeen) {
    TpdfDict* fonts = FDoc->DictDict(res, "Font");
    // An empty dictionary held directly is removed; one held by reference may be shared and stays.
    if (fonts && fonts->Count() == 0 && !PdfCast<TpdfRef>(res->Get("Font"))) res->Remove("Font");
  }
}

TpdfTextToPathsReport PdfTextToPaths(TpdfDocument* Doc, const std::vector<int32_t>& Pages) {
  const int32_t count = Doc->PageCount();
  // An empty list selects every page. Page indexes start at 0; repeated ones have no effect and
  // those out of range are ignored.
  std::vector<bool> chosen(static_cast<size_t>(count), Pages.empty());
  for (int32_t i : Pages)
    if (i >= 0 && i < count) chosen[static_cast<size_t>(i)] = true;
  // With every page chosen, forms may be converted in their own stream; otherwise pages left out
  // could change with them.
  const bool all = std::all_of(chosen.begin(), chosen.end(), [](bool b) { return b; });
  TConverter c(Doc, all);
  if (TpdfDict* acro = Doc->DictDict(Doc->Catalog(), "AcroForm")) c.Protect(Doc->DictDict(acro, "DR"));
  int32_t widgets = 0;
  for (int32_t i = 0; i < count; ++i) {
    TpdfPage* page = Doc->GetPage(i);
    // Protection covers the whole document before the first conversion, because a page further on
    // may share resources with a chosen one.
    if (!chosen[static_cast<size_t>(i)]) c.Protect(page->Resources());
    if (TpdfArray* annots = page->Annotations(false))
      for (int32_t k = 0; k < annots->Count(); ++k) {
        TpdfDict* a = Doc->ResolveDict(annots->Items(k));
        if (!a) continue;
        const bool widget = a->NameValue("Subtype", "") == "Widget";
        if (widget || !chosen[static_cast<size_t>(i)]) c.ProtectAppearance(a);
        if (widget && chosen[static_cast<size_t>(i)] && a->Has("AP")) ++widgets;
      }
  }
  for (int32_t i = 0; i < count; ++i) {
    if (!chosen[static_cast<size_t>(i)]) continue;
    // Progress counts document pages, so it skips ahead over pages not chosen.
    PdfProgress(i, count);
    ++c.Report().Pages;
    if (c.ConvertPage(Doc->GetPage(i))) ++c.Report().PagesChanged;
  }
  PdfProgress(count, count);
  c.RemoveUnusedFonts();
  if (widgets > 0)
    c.AddNote(RtlTrFmt("Formularfelder behalten ihre Schrift (%d); ihre Darstellung wird beim Ausfüllen neu erzeugt.",
                     {widgets}));
  TpdfTextToPathsReport report = c.Report();
  report.Notes = c.Notes();
  return report;
}
