#include "pdf/text/zefPdf.Text.h"

#include <algorithm>
#include <cmath>
#include <map>

#include "pdf/core/zefPdf.ContentBudget.h"
#include "pdf/core/zefPdf.Document.h"
#include "pdf/core/zefPdf.Limits.h"
#include "pdf/core/zefPdf.Objects.h"
#include "pdf/text/zefPdf.CMap.h"
#include "pdf/text/zefPdf.Content.h"
#include "pdf/text/zefPdf.Font.h"
#include "platform/rtl/zefRtl.SysUtils.h"
#include "platform/rtl/zefRtl.Unicode.h"

namespace {


struct TTextState {
  TpdfMatrix CTM;
  TpdfFont* Font = nullptr;  // borrowed from the font cache
  double FontSize = 0, CharSpace = 0, WordSpace = 0, Scale = 1, Leading = 0, Rise = 0;
};

struct TMarkSave {
  int32_t Mcid = -1;
  int32_t Owner = 0;
  bool Artifact = false;
};

TpdfMatrix MatrixOf(const TpdfContentParser& p) {
  return TpdfMatrix::Create(p.Number(0, 0), p.Number(1, 0), p.Number(2, 0), p.Number(3, 0), p.Number(4, 0),
                            p.Number(5, 0));
}

// Per-character lower case for the scripts of European text; one unit stays one unit.
char16_t LowerUnit(char16_t c) {
  if (c < 0x80) return (c >= 'A' && c <= 'Z') ? c + 32 : c;
  if (c >= 0xC0 && c <= 0xDE && c != 0xD7) return c + 32;
  if (c >= 0x100 && c <= 0x17F) {
    if (c == 0x130) return u'i';
    if (c == 0x178) return 0xFF;
    bool evenUpper = (c <= 0x137) || (c >= 0x14A && c <= 0x177);
    bool oddUpper = (c >= 0x139 && c <= 0x148) || (c >= 0x179 && c <= 0x17E);
    if (evenUpper && c % 2 == 0) return c + 1;
    if (oddUpper && c % 2 == 1) return c + 1;
    return c;
  }
  if (c >= 0x391 && c <= 0x3AB && c != 0x3A2) return c + 32;
  if (c == 0x386) return 0x3AC;
  if (c >= 0x388 && c <= 0x38A) return c + 37;
  if (c == 0x38C) return 0x3CC;
  if (c == 0x38E || c == 0x38F) return c + 63;
  if (c >= 0x410 && c <= 0x42F) return c + 32;
  if (c >= 0x400 && c <= 0x40F) return c + 80;
  if (c == 0x1E9E) return 0xDF;
  return c;
}

double QuadHeight(const TpdfQuad& q) {
  double h = std::hypot(q.P4.X - q.P1.X, q.P4.Y - q.P1.Y);
  return h;
}

}  // namespace

namespace zef::pdf::detail {

char16_t PdfSearchLower(char16_t c) { return LowerUnit(c); }

// Characters of one walk. The first Size() items count; the items behind them are kept
// from earlier pages so that their memory and strings are reused.
class TCharList {
 public:
  TpdfTextChar& Add() {
    if (FCount == FItems.size()) FItems.emplace_back();
    return FItems[FCount++];
  }
  size_t size() const { return FCount; }
  TpdfTextChar& operator[](size_t i) { return FItems[i]; }
  TpdfTextChar& back() { return FItems[FCount - 1]; }
  void Truncate(size_t n) { FCount = std::min(n, FCount); }
  // Keeps the items whose baseline, from origin to advance, touches ABox (edges included), in
  // their order; the others go behind the counted ones for reuse.
  void KeepTouching(const TpdfRect& ABox) {
    size_t kept = 0;
    for (size_t i = 0; i < FCount; ++i) {
      if (!Touches(FItems[i], ABox)) continue;
      if (kept != i) std::swap(FItems[kept], FItems[i]);
      ++kept;
    }
    FCount = kept;
  }
  static bool Touches(const TpdfTextChar& c, const TpdfRect& ABox) {
    return std::max(c.Origin.X, c.Advance.X) >= ABox.Left && std::min(c.Origin.X, c.Advance.X) <= ABox.Right &&
           std::max(c.Origin.Y, c.Advance.Y) >= ABox.Bottom && std::min(c.Origin.Y, c.Advance.Y) <= ABox.Top;
  }
  void Clear() { FCount = 0; }
  std::span<const TpdfTextChar> Chars() const { return {FItems.data(), FCount}; }
  // Hands the counted items over (the list is empty afterwards).
  std::vector<TpdfTextChar> Take() {
    FItems.resize(FCount);
    FCount = 0;
    return std::move(FItems);
  }

 private:
  std::vector<TpdfTextChar> FItems;
  size_t FCount = 0;
};

}  // namespace zef::pdf::detail

using zef::pdf::detail::TCharList;

namespace {

class TWalker : public TpdfContentProcessor {
 public:
  // AGlyphs and ABytes: what the page may still add before its text is cut.
  TWalker(TpdfDocument* doc, TpdfFontCache* fonts, TCharList* out, int64_t AGlyphs, int64_t ABytes)
      : FDocument(doc),
        FFonts(fonts),
        FOut(out),
        FWalk(*this, {
            TpdfContentLimits::kTextFormDepth, TpdfContentLimits::kTextFormDepth, TpdfContentBudget::kMaxOps}),
        FGlyphsLeft(AGlyphs),
        FBytesLeft(ABytes) {}
  void Walk(TBytes data, TpdfDict* resources);
  bool Cut() const { return FCut; }
  int64_t Bytes() const { return FBytes; }
  bool CjkDataMissing() const { return FCjkDataMissing; }
  // The visible page: whether a glyph shown lies wholly outside it.
  void SetVisible(const TpdfRect& ABox) { FVisible = ABox; }
  bool OffPage() const { return FOffPage; }

  bool Save() override;
  void Restore() override;
  // The stream's state ends with it: the saves are dropped, not restored.
  void Unclosed(int64_t count) override { FStack.resize(FStack.size() - static_cast<size_t>(count)); }
  void State(TpdfOp op) override;
  void Text(TpdfOp op) override;
  void Marked(TpdfOp op) override;
  void XObject(const std::string& name) override;

 private:
  // What one content stream keeps for itself: its resources and the marks opened in it.
  struct TStreamMarks {
    TpdfDict* FontRes = nullptr;
    TpdfDict* XObjRes = nullptr;
    std::vector<bool> Spans;
    std::vector<TMarkSave> Marks;
  };
  const TBytes& ContentOf(TpdfStream* form);
  void Show(const TpdfString* s);
  // A string in a font of horizontal writing.
  void ShowRow(const TpdfString* s);
  // A string in a font of vertical writing. Kept out of Show: inlined there, it costs the loop
  // of every horizontal string the inlining of its matrix and string calls.
  [[gnu::noinline]] void ShowColumn(const TpdfString* s);
  void ReplaceSpan();
  // Notes whether a character from AFirst on lies wholly outside the visible page (checked
  // while the string's characters are fresh, so that a page wholly inside needs no pass).
  void NoteShown(size_t AFirst) {
    if (FOffPage || FVisible.IsEmpty()) return;
    for (size_t i = AFirst; i < FOut->size(); ++i)
      if (!TCharList::Touches((*FOut)[i], FVisible)) {
        FOffPage = true;
        return;
      }
  }
  TpdfDocument* FDocument;
  TpdfFontCache* FFonts;
  TCharList* FOut;  // outlives the walker
  std::vector<TTextState> FStack;
  TTextState FState;
  TpdfMatrix FTm, FTlm;
  std::vector<std::string> FActualText;
  std::string FActualPending;
  size_t FActualQuadStart = 0;
  int32_t FMcid = -1;
  int32_t FMcOwner = 0;
  bool FArtifact = false;
  int FFormWalks = 0;
  bool FCjkDataMissing = false;
  std::vector<TpdfCharCode> FCodes;  // reused per string
  TStreamMarks* FStream = nullptr;
  // The renderer's limits: a page drawing a large form thousands of times ends early
  // with the text found so far. The walker also keeps the forms being walked, to stop a
  // form drawing itself.
  TpdfContentWalker FWalk;
  TpdfContentBudget FBudget;  // content bytes decoded
  int64_t FGlyphsLeft, FBytesLeft, FBytes = 0;
  bool FCut = false;  // the text reached a limit
  TpdfRect FVisible;      // empty: no box
  bool FOffPage = false;  // a character lies wholly outside FVisible
  std::map<const TpdfStream*, TBytes> FContent;  // decoded forms, each decoded once per walk
};

const TBytes& TWalker::ContentOf(TpdfStream* form) {
  auto it = FContent.find(form);
  if (it == FContent.end()) {
    TBytes data = FDocument->StreamData(form, std::min(kPdfMaxContentBytes, FBudget.BytesLeft()));
    FBudget.Bytes += static_cast<int64_t>(data.size());
    it = FContent.emplace(form, std::move(data)).first;
  }
  return it->second;
}

void TWalker::Walk(TBytes data, TpdfDict* resources) {
  if (FWalk.Depth() > TpdfContentLimits::kTextFormDepth || FWalk.Stopped()) return;
  TStreamMarks stream{FDocument->DictDict(resources, "Font"), FDocument->DictDict(resources, "XObject"), {}, {}};
  zef::pdf::TKeepValue<TStreamMarks*> outer(FStream);
  FStream = &stream;
  FWalk.Walk(std::move(data), resources);
}

// A form's unbalanced "q" ends with the form; "Q" never pops what an enclosing content pushed.
bool TWalker::Save() {
  if (FStack.size() >= TpdfContentBudget::kMaxSaveDepth) return false;
  FStack.push_back(FState);
  return true;
}

void TWalker::Restore() {
  FState = FStack.back();
  FStack.pop_back();
}

void TWalker::State(TpdfOp) {
  if (FWalk.Op() == TpdfOp::cm) FState.CTM = MatrixOf(FWalk.Parser()).Multiply(FState.CTM);
}

void TWalker::Marked(TpdfOp) {
  const TpdfContentParser& p = FWalk.Parser();
  const auto& ops = p.Operands();
  const TpdfOp op = FWalk.Op();
  if (op == TpdfOp::BMC || op == TpdfOp::BDC) {
    const TpdfDict* props = nullptr;
    bool resolvedProps = false;
    if (op == TpdfOp::BDC && ops.size() >= 2) {
      if (const auto* d = PdfCast<TpdfDict>(ops[1].get())) {
        props = d;
      } else if (const auto* n = PdfCast<TpdfName>(ops[1].get())) {
        props = FDocument->DictDict(FDocument->DictDict(FWalk.Resources(), "Properties"), n->Value());
        resolvedProps = true;
      }
    }
    FStream->Marks.push_back({FMcid, FMcOwner, FArtifact});
    if (p.Name(0) == "Artifact") FArtifact = true;
    if (props) {
      if (const auto* m = PdfCast<TpdfNumber>(FDocument->Resolve(props->Get("MCID")))) {
        double v = m->Value();
        if (v > INT32_MIN && v < INT32_MAX) FMcid = static_cast<int32_t>(std::trunc(v));
      }
    }
    const TpdfObject* at = props ? props->Get("ActualText") : nullptr;
    if (at && resolvedProps) at = FDocument->Resolve(const_cast<TpdfObject*>(at));
    const auto* ats = PdfCast<TpdfString>(at);
    if (ats && FActualText.empty()) {
      FActualText.push_back(ats->AsText());
      FActualPending = FActualText.back();
      FActualQuadStart = FOut->size();
      FStream->Spans.push_back(true);
    } else {
      FStream->Spans.push_back(false);
    }
  } else if (op == TpdfOp::EMC) {
    auto& marks = FStream->Marks;
    auto& spans = FStream->Spans;
    if (!marks.empty()) {
      FMcid = marks.back().Mcid;
      FMcOwner = marks.back().Owner;
      FArtifact = marks.back().Artifact;
      marks.pop_back();
    }
    if (!spans.empty()) {
      bool opened = spans.back();
      spans.pop_back();
      if (opened) {
        FActualText.pop_back();
        if (FOut->size() > FActualQuadStart) ReplaceSpan();
      }
    }
  }
}

void TWalker::Text(TpdfOp) {
  const TpdfContentParser& p = FWalk.Parser();
  const auto& ops = p.Operands();
  const TpdfOp op = FWalk.Op();
  switch (op) {
    case TpdfOp::BT: FTm = FTlm = TpdfMatrix::Identity(); break;
    case TpdfOp::Quote:
      FTlm = TpdfMatrix::Translate(0, -FState.Leading).Multiply(FTlm);
      FTm = FTlm;
      if (!ops.empty()) Show(PdfCast<TpdfString>(ops[0].get()));
      break;
    case TpdfOp::DoubleQuote:
      FState.WordSpace = p.Number(0, 0);
      FState.CharSpace = p.Number(1, 0);
      FTlm = TpdfMatrix::Translate(0, -FState.Leading).Multiply(FTlm);
      FTm = FTlm;
      if (ops.size() > 2) Show(PdfCast<TpdfString>(ops[2].get()));
      break;
    case TpdfOp::Tf: {
      TpdfDict* fd = FDocument->DictDict(FStream->FontRes, p.Name(0));
      FState.Font = FFonts->Get(fd);
      if (FState.Font && FState.Font->CjkDataMissing()) FCjkDataMissing = true;
      FState.FontSize = p.Number(1, 12);
      break;
    }
    case TpdfOp::Tc: FState.CharSpace = p.Number(0, 0); break;
    case TpdfOp::Tw: FState.WordSpace = p.Number(0, 0); break;
    case TpdfOp::TL: FState.Leading = p.Number(0, 0); break;
    case TpdfOp::Ts: FState.Rise = p.Number(0, 0); break;
    case TpdfOp::Tz: FState.Scale = p.Number(0, 100) / 100; break;
    case TpdfOp::Td:
    case TpdfOp::TD:
      FTlm = TpdfMatrix::Translate(p.Number(0, 0), p.Number(1, 0)).Multiply(FTlm);
      FTm = FTlm;
      if (op == TpdfOp::TD) FState.Leading = -p.Number(1, 0);
      break;
    case TpdfOp::Tm:
      FTlm = MatrixOf(p);
      FTm = FTlm;
      break;
    case TpdfOp::TStar:
      FTlm = TpdfMatrix::Translate(0, -FState.Leading).Multiply(FTlm);
      FTm = FTlm;
      break;
    case TpdfOp::Tj:
      if (!ops.empty()) Show(PdfCast<TpdfString>(ops[0].get()));
      break;
    case TpdfOp::TJ:
      if (const auto* a = ops.empty() ? nullptr : PdfCast<TpdfArray>(ops[0].get())) {
        for (int32_t i = 0; i < a->Count(); ++i) {
          TpdfObject* item = a->Items(i);
          if (const auto* s = PdfCast<TpdfString>(item)) {
            Show(s);
          } else if (const auto* n = PdfCast<TpdfNumber>(item)) {
            if (FState.Font && FState.Font->Vertical())
              FTm = TpdfMatrix::Translate(0, -n->Value() / 1000 * FState.FontSize).Multiply(FTm);
            else
              FTm = TpdfMatrix::Translate(-n->Value() / 1000 * FState.FontSize * FState.Scale, 0).Multiply(FTm);
          }
        }
      }
      break;
    default: break;
  }
}

void TWalker::XObject(const std::string& name) {
  TpdfObject* entry = FStream->XObjRes ? FStream->XObjRes->Get(name) : nullptr;
  TpdfStream* form = FDocument->ResolveStream(entry);
  if (!form || form->Dict()->NameValue("Subtype", "") != "Form") return;
  if (FFormWalks >= TpdfContentLimits::kTextMaxFormWalks) return;
  if (FWalk.CheckForm(form) != TpdfContentWalker::TFormEntry::Enter) return;
  if (!FWalk.Spend(TpdfContentBudget::kContentCost)) {
    FWalk.Stop();
    return;
  }
  ++FFormWalks;
  // The form's state, marks and open-form entry end with it, however its walk ends.
  TpdfContentWalker::TOpenForm active(FWalk, form);
  zef::pdf::TKeepValue<TTextState> state(FState);
  zef::pdf::TKeepValue<int32_t> mcid(FMcid), owner(FMcOwner);
  zef::pdf::TKeepValue<bool> artifact(FArtifact);
  if (const auto* r = PdfCast<TpdfRef>(entry); r && form->Dict()->Has("StructParents")) {
    FMcOwner = r->Num();
    FMcid = -1;
  }
  TpdfArray* ma = FDocument->ResolveArray(form->Dict()->Get("Matrix"));
  TpdfMatrix m = ma ? TpdfMatrix::FromArray(ma) : TpdfMatrix::Identity();
  FState.CTM = m.Multiply(FState.CTM);
  TpdfDict* formRes = FDocument->DictDict(form->Dict(), "Resources");
  Walk(ContentOf(form), formRes ? formRes : FWalk.Resources());
}

void TWalker::Show(const TpdfString* s) {
  if (!s || !FState.Font) return;
  if (FState.Font->Vertical())
    ShowColumn(s);
  else
    ShowRow(s);
}

void TWalker::ShowRow(const TpdfString* s) {
  TpdfFont* font = FState.Font;
  double ascent = font->Ascent() / 1000, descent = font->Descent() / 1000;
  if (ascent - descent < 0.5) {
    ascent = 0.8;
    descent = -0.2;
  }
  if (ascent > 1.2) ascent = 1.0;
  const double size = FState.FontSize, scale = FState.Scale;
  FCodes = font->ReadCodes(s->Bytes());
  const bool inSpan = !FActualText.empty();
  const bool lacksWidths = font->LacksWidths();
  const size_t first = FOut->size();
  for (const TpdfCharCode& cc : FCodes) {
    double w = font->Width(cc.Code);
    if (lacksWidths) [[unlikely]]
      w = font->ProgramWidth(cc.Code, w);
    w /= 1000;
    std::string text = inSpan ? std::string() : font->ShownUnicode(cc.Code);
    if (!text.empty() || inSpan) {
      FBytes += int64_t(text.size());
      if (--FGlyphsLeft < 0 || (FBytesLeft -= int64_t(text.size())) < 0) {
        FCut = true;
        FWalk.Stop();
        NoteShown(first);
        return;
      }
      TpdfMatrix tmCtm = FTm.Multiply(FState.CTM);
      TpdfMatrix m = TpdfMatrix::Create(size * scale, 0, 0, size, 0, FState.Rise).Multiply(tmCtm);
      TpdfTextChar& c = FOut->Add();
      c.Text = std::move(text);
      c.Quad.P1 = m.Apply(0, descent);
      c.Quad.P2 = m.Apply(w, descent);
      c.Quad.P3 = m.Apply(w, ascent);
      c.Quad.P4 = m.Apply(0, ascent);
      c.Origin = m.Apply(0, 0);
      c.Advance = m.Apply(w, 0);
      c.FontSize = std::fabs(size) * std::sqrt(std::fabs(tmCtm.A * tmCtm.D - tmCtm.B * tmCtm.C));
      c.FontName = font->BaseFont();
      c.MCID = FMcid;
      c.MCOwner = FMcOwner;
      c.Artifact = FArtifact;
      c.OpIndex = static_cast<int32_t>(FWalk.TopIndex() - 1);
      c.Synthetic = inSpan;
    }
    double tx = (w * size + FState.CharSpace + (cc.IsWordSpace ? FState.WordSpace : 0)) * scale;
    // A translation along x only changes E and F.
    FTm.E += tx * FTm.A;
    FTm.F += tx * FTm.B;
  }
  NoteShown(first);
}

void TWalker::ShowColumn(const TpdfString* s) {
  // Columns: each glyph hangs from its vertical origin on the current point, which moves down
  // by W1; the quad runs from the column's top down, its height across the column.
  TpdfFont* font = FState.Font;
  const double size = FState.FontSize;
  FCodes = font->ReadCodes(s->Bytes());
  const bool inSpan = !FActualText.empty();
  const size_t first = FOut->size();
  for (const TpdfCharCode& cc : FCodes) {
    const TpdfVerticalMetrics v = font->VerticalMetrics(cc.Code);
    const double w = font->Width(cc.Code) / 1000, w1 = v.W1 / 1000, left = -v.Vx / 1000;
    std::string text = inSpan ? std::string() : font->ShownUnicode(cc.Code);
    if (!text.empty() || inSpan) {
      FBytes += int64_t(text.size());
      if (--FGlyphsLeft < 0 || (FBytesLeft -= int64_t(text.size())) < 0) {
        FCut = true;
        FWalk.Stop();
        NoteShown(first);
        return;
      }
      TpdfMatrix tmCtm = FTm.Multiply(FState.CTM);
      TpdfMatrix m = TpdfMatrix::Create(size, 0, 0, size, 0, FState.Rise).Multiply(tmCtm);
      TpdfTextChar& c = FOut->Add();
      c.Text = std::move(text);
      c.Quad.P1 = m.Apply(left, 0);
      c.Quad.P2 = m.Apply(left, w1);
      c.Quad.P3 = m.Apply(left + w, w1);
      c.Quad.P4 = m.Apply(left + w, 0);
      c.Origin = m.Apply(0, 0);
      c.Advance = m.Apply(0, w1);
      c.FontSize = std::fabs(size) * std::sqrt(std::fabs(tmCtm.A * tmCtm.D - tmCtm.B * tmCtm.C));
      c.FontName = font->BaseFont();
      c.MCID = FMcid;
      c.MCOwner = FMcOwner;
      c.Artifact = FArtifact;
      c.OpIndex = static_cast<int32_t>(FWalk.TopIndex() - 1);
      c.Synthetic = inSpan;
    }
    const double ty = w1 * size + FState.CharSpace + (cc.IsWordSpace ? FState.WordSpace : 0);
    FTm.E += ty * FTm.C;
    FTm.F += ty * FTm.D;
  }
  NoteShown(first);
}

void TWalker::ReplaceSpan() {
  auto& out = *FOut;
  TpdfTextChar n = out[FActualQuadStart];
  TpdfRect r = out[FActualQuadStart].Quad.Bounds();
  for (size_t i = FActualQuadStart + 1; i < out.size(); ++i) r = r.Union(out[i].Quad.Bounds());
  n.Quad = TpdfQuad::FromRect(r);
  n.Advance = out.back().Advance;
  n.Text = FActualPending;
  n.Synthetic = false;
  out.Truncate(FActualQuadStart);
  out.Add() = std::move(n);
}

}  // namespace

// ---- TpdfQuad ---------------------------------------------------------------------

TpdfQuad TpdfQuad::FromRect(const TpdfRect& R) {
  return {{R.Left, R.Bottom}, {R.Right, R.Bottom}, {R.Right, R.Top}, {R.Left, R.Top}};
}

TpdfRect TpdfQuad::Bounds() const {
  double l = std::min({P1.X, P2.X, P3.X, P4.X}), r = std::max({P1.X, P2.X, P3.X, P4.X});
  double b = std::min({P1.Y, P2.Y, P3.Y, P4.Y}), t = std::max({P1.Y, P2.Y, P3.Y, P4.Y});
  TpdfRect x;
  x.Left = l;
  x.Right = r;
  x.Bottom = b;
  x.Top = t;
  return x;
}

// ---- TpdfPageText -----------------------------------------------------------------

std::unique_ptr<TpdfPageText> TpdfPageText::FromChars(std::span<const TpdfTextChar> AChars) {
  auto t = std::make_unique<TpdfPageText>();
  t->FChars.assign(AChars.begin(), AChars.end());
  t->BuildText();
  return t;
}

void TpdfPageText::BuildText() { Assemble(FChars, FText, &FCharIndex); }

void TpdfPageText::Assemble(std::span<const TpdfTextChar> AChars, std::u16string& AText, std::vector<int32_t>* AIndex) {
  std::u16string& FText = AText;
  std::vector<int32_t> dummy;
  std::vector<int32_t>& FCharIndex = AIndex ? *AIndex : dummy;
  FText.clear();
  FCharIndex.clear();
  FText.reserve(AChars.size() + AChars.size() / 4);
  if (AIndex) FCharIndex.reserve(FText.capacity());
  // Each glyph's height is measured once: as c, then as p of the next glyph.
  double hc = AChars.empty() ? 0.1 : std::max(QuadHeight(AChars[0].Quad), 0.1);
  for (size_t i = 0; i < AChars.size(); ++i) {
    const TpdfTextChar& c = AChars[i];
    if (i > 0) {
      const TpdfTextChar& p = AChars[i - 1];
      const double h = hc;
      hc = std::max(QuadHeight(c.Quad), 0.1);
      double dx = p.Advance.X - p.Origin.X, dy = p.Advance.Y - p.Origin.Y;
      double len = std::hypot(dx, dy);
      if (len < 1e-6) {
        dx = 1;
        dy = 0;
      } else {
        dx /= len;
        dy /= len;
      }
      // Positive when c stands above p's baseline.
      double rise = (c.Origin.Y - p.Origin.Y) * dx - (c.Origin.X - p.Origin.X) * dy;
      double gap = (c.Origin.X - p.Advance.X) * dx + (c.Origin.Y - p.Advance.Y) * dy;
      // A smaller glyph that hangs below the baseline by more than half its own height starts
      // a line of small text under a large word; a subscript drops less.
      const bool smallBelow = hc < h && rise < -0.5 * hc;
      // Word gaps are measured in font sizes, as other readers do: a font whose ascent and
      // descent span less than its size would otherwise split words at their kerning.
      const double em = std::min(p.FontSize > 0 ? p.FontSize : h, c.FontSize > 0 ? c.FontSize : hc);
      if (std::fabs(rise) > 0.5 * h || smallBelow || gap < -1.5 * h) {
        FText += u'\n';
        if (AIndex) FCharIndex.push_back(-1);
      } else if (gap > 0.15 * em && !(p.Text.size() && p.Text.back() == ' ') && !(c.Text.size() && c.Text.front() == ' ')) {
        FText += u' ';
        if (AIndex) FCharIndex.push_back(-1);
      }
    }
    const std::string& s = c.Text;
    size_t pos = 0;
    while (pos < s.size()) {
      size_t before = FText.size();
      AppendUtf16(FText, Utf8Next(s, pos));
      if (AIndex) FCharIndex.insert(FCharIndex.end(), FText.size() - before, static_cast<int32_t>(i));
    }
  }
}

std::vector<TpdfTextMatch> TpdfPageText::Find(std::string_view ASearchUtf8, bool ACaseSensitive) const {
  std::u16string s = Utf8ToUtf16(ASearchUtf8);
  return Find(std::u16string_view(s), ACaseSensitive);
}

std::vector<TpdfTextMatch> TpdfPageText::Find(std::u16string_view ASearch, bool ACaseSensitive) const {
  std::vector<TpdfTextMatch> out;
  if (ASearch.empty()) return out;
  std::u16string hay(FText), needle(ASearch);
  for (auto& c : hay)
    if (c == u'\n') c = u' ';
  if (!ACaseSensitive) {
    for (auto& c : hay) c = LowerUnit(c);
    for (auto& c : needle) c = LowerUnit(c);
  }
  size_t from = 0;
  for (;;) {
    size_t at = hay.find(needle, from);
    if (at == std::u16string::npos) break;
    TpdfTextMatch m;
    m.Start = static_cast<int32_t>(at);
    m.Length = static_cast<int32_t>(needle.size());
    m.Quads = QuadsFor(m.Start, m.Length);
    out.push_back(std::move(m));
    from = at + needle.size();
  }
  return out;
}

std::vector<TpdfQuad> TpdfPageText::QuadsFor(int32_t AStart, int32_t ALength) const {
  std::vector<TpdfQuad> out;
  const int64_t stop = std::min<int64_t>(static_cast<int64_t>(AStart) + ALength, static_cast<int64_t>(FCharIndex.size()));
  bool open = false;
  TpdfRect r;
  int32_t last = -1;
  for (int64_t i = std::max(AStart, 0); i < stop; ++i) {
    int32_t ci = FCharIndex[i];
    if (ci < 0) {
      if (FText[i] == u'\n' || FText[i] == u'\r') {
        if (open) out.push_back(TpdfQuad::FromRect(r));
        open = false;
      }
      continue;
    }
    if (ci == last) continue;
    last = ci;
    TpdfRect b = FChars[ci].Quad.Bounds();
    r = open ? r.Union(b) : b;
    open = true;
  }
  if (open) out.push_back(TpdfQuad::FromRect(r));
  return out;
}

int32_t TpdfPageText::CharAt(const TpdfPoint& P) const {
  for (size_t i = 0; i < FChars.size(); ++i)
    if (FChars[i].Quad.Bounds().Contains(P)) return static_cast<int32_t>(i);
  return -1;
}

std::string TpdfPageText::TextInRect(const TpdfRect& R) const {
  std::string out;
  const TpdfTextChar* prev = nullptr;
  for (const TpdfTextChar& c : FChars) {
    TpdfRect b = c.Quad.Bounds();
    TpdfPoint centre{(b.Left + b.Right) / 2, (b.Bottom + b.Top) / 2};
    if (!R.Contains(centre)) continue;
    if (prev && std::fabs(c.Origin.Y - prev->Origin.Y) > QuadHeight(c.Quad) / 2) out += '\n';
    out += c.Text;
    prev = &c;
  }
  return out;
}

// ---- TpdfTextExtractor ------------------------------------------------------------

TpdfTextExtractor::TpdfTextExtractor(TpdfDocument* ADocument, TpdfFontCache* AFonts)
    : FDocument(ADocument), FFonts(AFonts), FScratch(std::make_unique<TCharList>()) {
  if (!FFonts) {
    FOwnedFonts = std::make_unique<TpdfFontCache>(ADocument);
    FFonts = FOwnedFonts.get();
  }
}

TpdfTextExtractor::~TpdfTextExtractor() = default;

void TpdfTextExtractor::Walk(TpdfPage* APage, TCharList* AOut) {
  const int64_t glyphs = std::min(TpdfTextLimits::kMaxPageGlyphs, TpdfTextLimits::kMaxDocumentGlyphs - FGlyphs);
  const int64_t bytes =
      std::min(TpdfTextLimits::kMaxPageTextBytes, TpdfTextLimits::kMaxDocumentTextBytes - FTextBytes);
  auto warn = [&](const std::string& AText) {
    if (std::find(FWarnings.begin(), FWarnings.end(), AText) == FWarnings.end()) FWarnings.push_back(AText);
  };
  const int32_t page = APage->Index() + 1;
  if (glyphs <= 0 || bytes <= 0) {
    if (!FDocumentFull)
      warn(Format("Ab Seite %d kein Text mehr: das Dokument hat mehr als %d Zeichen oder %d MB Text.",
                  {page, TpdfTextLimits::kMaxDocumentGlyphs, TpdfTextLimits::kMaxDocumentTextBytes >> 20}));
    FDocumentFull = true;
    return;
  }
  TWalker w(FDocument, FFonts, AOut, glyphs, bytes);
  const TpdfRect visible = APage->CropBox();
  w.SetVisible(visible);
  try {
    w.Walk(APage->ContentData(), APage->Resources());
  } catch (const EpdfLimitError& e) {
    // Content past the decoding limit: the page is left out, the document goes on.
    AOut->Clear();
    warn(Format("Seite %d übersprungen: %s", {page, e.Message()}));
    return;
  }
  // Text shown wholly outside the visible page is left out, as the other readers leave out what
  // a form or a page placed beside the page shows there; a glyph reaching onto it stays.
  if (w.OffPage()) AOut->KeepTouching(visible);
  FGlyphs += int64_t(AOut->size());
  FTextBytes += std::min(w.Bytes(), bytes);
  // Said once: without the tables such text comes out empty or as the wrong characters.
  if (w.CjkDataMissing())
    warn(Format("Text in CJK-Schriften nicht lesbar: poppler-data fehlt (%s).", {PdfCjkDataFolder()}));
  if (w.Cut())
    warn(Format("Seite %d: Text gekürzt, die Seite hat mehr als %d Zeichen oder %d MB Text.",
                {page, glyphs, bytes >> 20}));
}

std::unique_ptr<TpdfPageText> TpdfTextExtractor::Extract(TpdfPage* APage) {
  auto t = std::make_unique<TpdfPageText>();
  TCharList list;
  Walk(APage, &list);
  t->FChars = list.Take();
  t->BuildText();
  return t;
}

std::string TpdfTextExtractor::PageText(TpdfPage* APage) {
  // Same text as Extract, through the reused character list: long documents would
  // otherwise allocate and touch fresh memory for every page.
  FScratch->Clear();
  Walk(APage, FScratch.get());
  TpdfPageText::Assemble(FScratch->Chars(), FScratchText, nullptr);
  return Utf16ToUtf8(FScratchText);
}

void TpdfTextExtractor::ReleasePage(TpdfPage* APage) {
  // Fonts shared by many pages stay; a document with fonts of its own on every page would
  // otherwise keep them all.
  constexpr size_t kMaxCachedFonts = 256;
  if (!APage) return;
  auto release = [&](TpdfObject* AValue) {
    // Reading a shared image again for every page would cost far more than keeping it.
    if (auto* r = PdfCast<TpdfRef>(AValue); r && FReleased.insert(r->Num()).second) FDocument->ReleaseStream(r->Num());
  };
  TpdfObject* contents = APage->Dict()->Get("Contents");
  if (TpdfArray* a = FDocument->ResolveArray(contents)) {
    for (int32_t i = 0; i < a->Count(); ++i) release(a->Items(i));
  } else {
    release(contents);
  }
  if (TpdfDict* xobjects = FDocument->DictDict(APage->Resources(), "XObject"))
    for (int32_t i = 0; i < xobjects->Count(); ++i) release(xobjects->Values(i));
  if (FOwnedFonts && FOwnedFonts->Count() > kMaxCachedFonts) FOwnedFonts->Clear();
}

void PdfDocumentText(TpdfDocument* ADocument, const std::function<void(std::string_view)>& ASink,
                     std::vector<std::string>* AWarnings) {
  constexpr int32_t kTrimPages = 64;
  TpdfTextExtractor x(ADocument);
  const int32_t n = ADocument->PageCount();
  for (int32_t i = 0; i < n; ++i) {
    if (i > 0) ASink("\f");
    TpdfPage* page = ADocument->GetPage(i);
    ASink(x.PageText(page));
    x.ReleasePage(page);
    // A mapped file's pages read so far go back now and then: the run holds what it reads now.
    if (i % kTrimPages == kTrimPages - 1) ADocument->TrimFileData();
  }
  if (AWarnings) AWarnings->insert(AWarnings->end(), x.Warnings().begin(), x.Warnings().end());
}

std::string PdfDocumentText(TpdfDocument* ADocument) {
  std::string out;
  PdfDocumentText(ADocument, [&](std::string_view APiece) { out += APiece; });
  return out;
}
