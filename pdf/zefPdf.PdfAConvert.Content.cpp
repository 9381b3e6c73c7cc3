// Converter: content streams and the walk over the resources they use.
#include "pdf/zefPdf.Content.h"
#include "pdf/zefPdf.Document.h"
#include "pdf/zefPdf.Font.h"
#include "pdf/zefPdf.PdfAConvert.h"

namespace {
// Forms nest inside forms through their resources; crafted files may nest them deeper
// than any drawing needs, and each level costs stack.
constexpr int32_t kMaxWalkDepth = 200;
}  // namespace

namespace zef::pdf::pdfa {

// Reads the content and records what later steps need: the device colour families used
// and the codes each font shows. The stream's bytes stay as they are.
std::vector<uint8_t> TConverter::RewriteContent(const std::vector<uint8_t>& AData, TpdfDict* ARes, bool& AChanged) {
  // Stays false on each path through this method, so FixType3Glyphs does not write the returned
  // copy back.
  AChanged = false;
  TpdfDict* font = nullptr;
  std::string op;
  // A damaged stream is recorded up to the damage; its bytes are left to the validator.
  try {
  TpdfContentParser parser(AData);
  while (parser.Next(op)) {
    const auto& ops = parser.Operands();
    if (op == "Tf") {
      // Reset first, so that a Tf without a usable name leaves no font and the strings after it
      // are not booked on the previous one.
      font = nullptr;
      if (!ops.empty())
        if (auto* n = PdfCast<TpdfName>(ops[0].get()))
          font = FDoc->DictDict(FDoc->DictDict(ARes, "Font"), n->Value());
    } else if (op == "Tj" || op == "'" || op == "\"") {
      // The string is the last operand; the double-quote operator puts two spacing numbers before
      // it.
      if (!FRemoveMode && !ops.empty()) NoteUsedCodes(font, ops.back().get());
    } else if (op == "TJ") {
      // The array mixes strings with kerning numbers, and NoteUsedCodes passes over the numbers.
      if (!FRemoveMode && !ops.empty())
        if (auto* a = PdfCast<TpdfArray>(ops[0].get()))
          for (int32_t i = 0; i < a->Count(); ++i) NoteUsedCodes(font, a->Items(i));
    } else if (op == "rg" || op == "RG") {
      // The colour flags are members and are not cleared here, so they add up over the streams
      // read; AddDefaultColorSpaces evaluates them later.
      FUseRGB = true;
    } else if (op == "k" || op == "K") {
      FUseCMYK = true;
    } else if (op == "g" || op == "G") {
      FUseGray = true;
    } else if (op == "cs" || op == "CS") {
      if (!ops.empty())
        if (auto* n = PdfCast<TpdfName>(ops[0].get())) NoteColorSpaceName(n->Value());
    } else if (op == "BI") {
      if (!ops.empty())
        if (auto* img = PdfCast<TpdfStream>(ops[0].get())) {
          // Inline images may abbreviate their keys, so the short form is tried before the full
          // one.
          TpdfObject* cs = img->Dict()->Get("CS");
          if (!cs) cs = img->Dict()->Get("ColorSpace");
          if (auto* n = PdfCast<TpdfName>(cs)) NoteColorSpaceName(n->Value());
        }
    }
  }
  } catch (const Exception&) {
  }
  return AData;
}

// Collects codes per font dictionary, as the font itself splits the bytes. Anything that is not a
// string, or comes without a font, is ignored.
void TConverter::NoteUsedCodes(TpdfDict* AFont, TpdfObject* AStr) {
  auto* str = PdfCast<TpdfString>(AStr);
  if (!AFont || !str) return;
  TpdfFont* f = FFontCache->Get(AFont);
  if (!f) return;
  auto& codes = FUsed[AFont];
  for (const TpdfCharCode& c : f->ReadCodes(str->Bytes())) codes.insert(c.Code);
}

void TConverter::AddOwner(TpdfPage* APage, TpdfStream* AStream, TpdfDict* ARes) {
  FOwners.push_back({APage, AStream, ARes});
}

// Visits a resource dictionary once and follows its forms, fonts and patterns. The depth test
// comes before the insertion into FResDone, so a dictionary refused for its depth is not marked
// and can still be visited by a shorter route.
void TConverter::WalkResources(TpdfDict* ARes) {
  if (!ARes || FWalkDepth >= kMaxWalkDepth || !FResDone.insert(ARes).second) return;
  ++FWalkDepth;
  // The destructor lowers the depth again even when a step below throws.
  struct TLeave {
    int32_t& Depth;
    ~TLeave() { --Depth; }
  } leave{FWalkDepth};
  // AddDefaultColorSpaces later goes through this list, so a dictionary that is not walked gets no
  // default colour spaces.
  FResList.push_back(ARes);
  if (!FOpt.FontsOnly)
    if (TpdfDict* gs = FDoc->DictDict(ARes, "ExtGState"))
      for (int32_t i = 0; i < gs->Count(); ++i) FixGState(FDoc->ResolveDict(gs->Values(i)));
  if (TpdfDict* xo = FDoc->DictDict(ARes, "XObject"))
    for (int32_t i = 0; i < xo->Count(); ++i) {
      TpdfStream* s = FDoc->ResolveStream(xo->Values(i));
      if (s && FDoc->ResolveName(s->Dict()->Get("Subtype"), "") == "Form") FixForm(s, ARes);
    }
  if (TpdfDict* fonts = FDoc->DictDict(ARes, "Font"))
    for (int32_t i = 0; i < fonts->Count(); ++i) {
      TpdfDict* f = FDoc->ResolveDict(fonts->Values(i));
      if (!f) continue;
      RegisterFont(f);
      if (FDoc->ResolveName(f->Get("Subtype"), "") == "Type3") FixType3Glyphs(f, ARes);
    }
  if (TpdfDict* patterns = FDoc->DictDict(ARes, "Pattern"))
    for (int32_t i = 0; i < patterns->Count(); ++i) {
      TpdfObject* p = FDoc->Resolve(patterns->Values(i));
      // A tiling pattern is a stream with content of its own and is treated like a form. A shading
      // pattern is a plain dictionary, of which just the graphics state matters here.
      if (auto* s = PdfCast<TpdfStream>(p)) {
        FixForm(s, ARes);
      } else if (auto* d = PdfCast<TpdfDict>(p); d && !FOpt.FontsOnly) {
        FixGState(FDoc->DictDict(d, "ExtGState"));
      }
    }
}

// Reads the glyph procedures of a Type 3 font. They draw with the font's own resources or, if it
// has none, with those of the content that uses the font.
void TConverter::FixType3Glyphs(TpdfDict* AFont, TpdfDict* AParentRes) {
  TpdfDict* own = FDoc->DictDict(AFont, "Resources");
  TpdfDict* res = own ? own : AParentRes;
  if (TpdfDict* procs = FDoc->DictDict(AFont, "CharProcs")) {
    for (int32_t i = 0; i < procs->Count(); ++i) {
      TpdfStream* glyph = FDoc->ResolveStream(procs->Values(i));
      // Fonts may share a glyph stream; it is handled once, with the resources of the font met
      // first.
      if (!glyph || !FStreamDone.insert(glyph).second) continue;
      // Caught per glyph, so one unreadable procedure costs a note and the remaining glyphs are
      // still read.
      try {
        bool changed = false;
        TBytes rewritten = RewriteContent(FDoc->StreamData(glyph), res, changed);
        if (changed && !FOpt.FontsOnly) PdfSetStreamData(glyph, std::move(rewritten), true);
        AddOwner(nullptr, glyph, res);
      } catch (const Exception&) {
        AddNote("Glyphenbeschreibung einer Type3-Schrift nicht lesbar.");
      }
    }
  }
  // The parent's dictionary is already being walked by the caller, so just the font's own one is
  // left to visit.
  if (own && own != AParentRes) WalkResources(own);
}

void TConverter::FindMissingGlyphs() {}

void TConverter::RemoveMissingGlyphs() {}

}  // namespace zef::pdf::pdfa
