// Converter: content streams and the walk over the resources they use.
#include "pdf/zefPdf.Document.h"
#include "pdf/zefPdf.PdfAConvert.h"

namespace {
// Forms nest inside forms through their resources; crafted files may nest them deeper
// than any drawing needs, and each level costs stack.
constexpr int32_t kMaxWalkDepth = 200;
}  // namespace

namespace zef::pdf::pdfa {

std::vector<uint8_t> TConverter::RewriteContent(const std::vector<uint8_t>& AData, TpdfDict* /*ARes*/, bool& AChanged) {
  AChanged = false;
  return AData;
}

void TConverter::AddOwner(TpdfPage* APage, TpdfStream* AStream, TpdfDict* ARes) {
  FOwners.push_back({APage, AStream, ARes});
}

void TConverter::WalkResources(TpdfDict* ARes) {
  if (!ARes || FWalkDepth >= kMaxWalkDepth || !FResDone.insert(ARes).second) return;
  ++FWalkDepth;
  struct TLeave {
    int32_t& Depth;
    ~TLeave() { --Depth; }
  } leave{FWalkDepth};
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
      if (auto* s = PdfCast<TpdfStream>(p)) {
        FixForm(s, ARes);
      } else if (auto* d = PdfCast<TpdfDict>(p); d && !FOpt.FontsOnly) {
        FixGState(FDoc->DictDict(d, "ExtGState"));
      }
    }
}

void TConverter::FixType3Glyphs(TpdfDict* AFont, TpdfDict* AParentRes) {
  TpdfDict* own = FDoc->DictDict(AFont, "Resources");
  TpdfDict* res = own ? own : AParentRes;
  if (TpdfDict* procs = FDoc->DictDict(AFont, "CharProcs")) {
    for (int32_t i = 0; i < procs->Count(); ++i) {
      TpdfStream* glyph = FDoc->ResolveStream(procs->Values(i));
      if (!glyph || !FStreamDone.insert(glyph).second) continue;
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
  if (own && own != AParentRes) WalkResources(own);
}

void TConverter::FindMissingGlyphs() {}

void TConverter::RemoveMissingGlyphs() {}

}  // namespace zef::pdf::pdfa
