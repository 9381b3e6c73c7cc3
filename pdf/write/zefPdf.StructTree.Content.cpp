// Marked content of the pages: which characters a sequence shows and where it paints,
// analysed once per page, and the element operations built on it.
#include <array>
#include <cstring>
#include <limits>
#include <set>
#include <unordered_set>

#include "pdf/core/zefPdf.Document.h"
#include "pdf/core/zefPdf.Limits.h"
#include "pdf/core/zefPdf.Objects.h"
#include "pdf/text/zefPdf.Content.h"
#include "pdf/text/zefPdf.Text.h"
#include "pdf/write/zefPdf.StructTree.Detail.h"
#include "pdf/write/zefPdf.StructTree.h"
#include "platform/rtl/zefRtl.Unicode.h"

using zef::pdf::detail::TBox;
using zef::pdf::detail::TContentEntry;
using zef::pdf::detail::TPageContent;

namespace {

TpdfRect ZeroRect() { return TpdfRect::Create(0, 0, 0, 0); }

// One dimension is enough: a rule 100 wide and 0 high passes, while a point or the zero rectangle
// does not.
bool HasExtent(const TpdfRect& R) { return R.Right > R.Left || R.Bottom < R.Top; }

// Only the matrix is tracked, so credited boxes follow the path's points and take no account of
// line width or clipping.
struct TGfxState {
  TpdfMatrix CTM;
};

// Walks the painting operators of a page and its forms and credits the painted bounds to
// the marked-content sequence in force.
class TGfxWalker : public TpdfContentProcessor {
 public:
  TGfxWalker(TpdfDocument* ADoc, TPageContent* APage)
      : Doc(ADoc), Page(APage), FWalk(*this, {
          TpdfContentLimits::kStructFormDepth, TpdfContentLimits::kStructFormDepth + 1,
          std::numeric_limits<int64_t>::max()}) {}
  void Run(const TBytes& AData, TpdfDict* AResources);

  // One stack for the page and its forms: a "Q" of a form may restore a state its caller saved.
  bool Save() override {
    if (Stack.size() >= TpdfContentLimits::kMaxSaveDepth) return false;
    Stack.push_back(Gfx);
    return true;
  }
  void Restore() override { UnmatchedRestore(); }
  void UnmatchedRestore() override {
    if (Stack.empty()) return;
    Gfx = Stack.back();
    Stack.pop_back();
  }
  void Unclosed(int64_t) override {}
  // The new matrix applies to a point before the old one, hence its place on the left. Under a
  // scaling by 2, a translation by 10 moves the origin to 20.
  void State(TpdfOp) override {
    const TpdfOp op = FWalk.Op();
    if (op == TpdfOp::cm)
      Gfx.CTM = TpdfMatrix::Create(Num(0), Num(1), Num(2), Num(3), Num(4), Num(5)).Multiply(Gfx.CTM);
  }
  void Path(TpdfOp op) override;
  // A path is credited once, when painted. The n operator drops it uncredited, as with a path
  // built only for clipping.
  void Paint(TpdfOp) override {
    const TpdfOp op = FWalk.Op();
    if (op == TpdfOp::S || op == TpdfOp::s || op == TpdfOp::f || op == TpdfOp::F || op == TpdfOp::fStar ||
        op == TpdfOp::B || op == TpdfOp::BStar || op == TpdfOp::b || op == TpdfOp::bStar) {
      if (PathBox.Valid) Credit(PathBox.R);
      PathBox.Valid = false;
    } else if (op == TpdfOp::n) {
      PathBox.Valid = false;
    }
  }
  // An image fills the unit square of user space, so the matrix alone gives its box: after 200 0 0
  // 100 50 50 cm on an otherwise unchanged page it spans 50 to 250 across and 50 to 150 up.
  void InlineImage(TpdfStream*) override { Credit(Gfx.CTM.ApplyRect(TpdfRect::Create(0, 0, 1, 1))); }
  void XObject(const std::string& AName) override;
  void Marked(TpdfOp op) override;

 private:
  double Num(int32_t i) const { return FWalk.Parser().Number(i, 0); }
  // Points are transformed as they are added, so PathBox is already in page coordinates and a
  // later cm does not move it.
  void AddPoint(double X, double Y) {
    TpdfPoint p = Gfx.CTM.Apply(X, Y);
    PathBox.Add(TpdfRect{p.X, p.Y, p.X, p.Y});
  }
  void Credit(const TpdfRect& R) {
    // Painting outside any numbered sequence is credited to nobody.
    if (Mcid >= 0) Page->Entry(TpdfStructTree::ContentKey(Owner, Mcid)).Box.Add(R);
  }

  TpdfDocument* Doc;   // the analysed document
  TPageContent* Page;  // the tree's cache entry being filled
  TGfxState Gfx;
  std::vector<TGfxState> Stack;
  // The sequence in force, -1 for none. Owner is 0 for the page's own content, else the object
  // number of the form whose StructParents gives it MCIDs of its own.
  int32_t Mcid = -1;
  int32_t Owner = 0;
  TBox PathBox;
  // A form drawn again with the same matrix into the same sequence adds nothing new:
  // shared forms nested in each other would otherwise be walked exponentially often.
  // Keyed by the bits of the numbers, so that NaNs from absurd matrices still compare.
  std::set<std::pair<const TpdfStream*, std::array<uint64_t, 8>>> Walked;
  // The marks opened in each stream being walked, with its XObjects.
  struct TStream {
    TpdfDict* XObjects;
    std::vector<std::pair<int32_t, int32_t>> Marked;
  };
  // Points at a local of the innermost Run, so Marked and XObject may only be called during a
  // walk.
  TStream* FStream = nullptr;
  TpdfContentWalker FWalk;
};

// Each stream gets its own list of open marks, so a surplus EMC in a form cannot close a sequence
// of its caller. The outer stream's record comes back when this one ends.
void TGfxWalker::Run(const TBytes& AData, TpdfDict* AResources) {
  if (FWalk.Depth() > TpdfContentLimits::kStructFormDepth) return;
  TStream stream{Doc->DictDict(AResources, "XObject"), {}};
  zef::pdf::TKeepValue<TStream*> outer(FStream);
  FStream = &stream;
  FWalk.Walk(AData, AResources);
}

// Curves contribute their control points: a Bézier curve lies within their hull, so the box surely
// holds the curve but may be larger. For v the first control point is the current point, which is
// already in the box.
void TGfxWalker::Path(TpdfOp) {
  const TpdfOp op = FWalk.Op();
  if (op == TpdfOp::m || op == TpdfOp::l) {
    AddPoint(Num(0), Num(1));
  } else if (op == TpdfOp::c) {
    AddPoint(Num(0), Num(1));
    AddPoint(Num(2), Num(3));
    AddPoint(Num(4), Num(5));
  } else if (op == TpdfOp::v || op == TpdfOp::y) {
    AddPoint(Num(0), Num(1));
    AddPoint(Num(2), Num(3));
  } else if (op == TpdfOp::re) {
    // All four corners are needed, because under a rotating matrix two opposite ones would not
    // bound the rectangle. Negative widths and heights work as well.
    double x = Num(0), y = Num(1), w = Num(2), h = Num(3);
    AddPoint(x, y);
    AddPoint(x + w, y);
    AddPoint(x + w, y + h);
    AddPoint(x, y + h);
  }
}

void TGfxWalker::Marked(TpdfOp) {
  const TpdfOp op = FWalk.Op();
  auto& marked = FStream->Marked;
  if (op == TpdfOp::BDC || op == TpdfOp::BMC) {
    // Pushed for every BMC and BDC, with or without an MCID, so that each EMC undoes its own
    // opening. Inside MCID 3 a plain BMC leaves 3 in force; its EMC restores 3 and the next one
    // what was before.
    marked.emplace_back(Mcid, Owner);
    const auto& operands = FWalk.Parser().Operands();
    if (op == TpdfOp::BDC && operands.size() >= 2) {
      TpdfObject* props = operands[1].get();
      TpdfDict* d = PdfCast<TpdfDict>(props);
      // Property lists given by name are looked up in the resources of the stream being walked.
      if (auto* name = PdfCast<TpdfName>(props))
        d = Doc->DictDict(Doc->DictDict(FWalk.Resources(), "Properties"), name->Value());
      int32_t mcid = 0;
      if (d) {
        auto* n = PdfCast<TpdfNumber>(Doc->DictGet(d, "MCID"));
        if (n && zef::pdf::detail::McidFromNumber(n->Value(), mcid)) {
          Mcid = mcid;
          // An empty sequence still holds its MCID: it must not be handed out again.
          if (Mcid >= 0) Page->Entry(TpdfStructTree::ContentKey(Owner, Mcid));
        }
      }
    }
  } else if (op == TpdfOp::EMC) {
    // An EMC with nothing open in this stream is ignored.
    if (!marked.empty()) {
      Mcid = marked.back().first;
      Owner = marked.back().second;
      marked.pop_back();
    }
  }
}

void TGfxWalker::XObject(const std::string& AName) {
  TpdfDict* xobjects = FStream->XObjects;
  if (!xobjects) return;
  // Kept unresolved, because the reference's object number may become the Owner below.
  TpdfObject* entry = xobjects->Get(AName);
  TpdfStream* stream = Doc->ResolveStream(entry);
  if (!stream) return;
  TpdfDict* dict = stream->Dict();
  std::string subtype = Doc->ResolveName(dict->Get("Subtype"), "");
  if (subtype == "Image") {
    Credit(Gfx.CTM.ApplyRect(TpdfRect::Create(0, 0, 1, 1)));
    return;
  }
  // Forms drawn with ever new matrices escape the memory of walked forms: past the operator
  // bound no further form is entered.
  if (subtype != "Form" || FWalk.Depth() > TpdfContentLimits::kStructFormDepth ||
      FWalk.Read() > TpdfContentLimits::kStructMaxOps)
    return;
  // The form's matrix and marks end with it, however its walk ends.
  zef::pdf::TKeepValue<TpdfMatrix> ctm(Gfx.CTM);
  zef::pdf::TKeepValue<int32_t> mcid(Mcid), owner(Owner);
  Gfx.CTM = TpdfMatrix::FromArray(Doc->DictArray(dict, "Matrix")).Multiply(Gfx.CTM);
  // Such a form numbers its content itself: MCID 0 in form object 12 is a different entry from
  // MCID 0 of the page. Mcid is reset so that unmarked painting in it is not credited to the
  // caller's sequence. Forms without StructParents go on in the caller's sequence.
  if (auto* ref = PdfCast<TpdfRef>(entry); ref && dict->Has("StructParents")) {
    Owner = ref->Num();
    Mcid = -1;
  }
  const TpdfMatrix& m = Gfx.CTM;
  std::array<uint64_t, 8> key;
  // Mcid and Owner are part of the key because the same drawing in another sequence must be
  // credited there too. A double holds any int32_t exactly.
  const double values[8] = {m.A, m.B, m.C, m.D, m.E, m.F, double(Mcid), double(Owner)};
  std::memcpy(key.data(), values, sizeof values);
  // The key is entered before the walk, which also stops a form that draws itself with an
  // unchanged matrix.
  if (Walked.emplace(stream, key).second) {
    TpdfDict* resources = Doc->DictDict(dict, "Resources");
    // A form without resources of its own uses those of the stream that draws it.
    Run(Doc->StreamData(stream), resources ? resources : FWalk.Resources());
  }
}

}  // namespace

// Gathers the text of an element's subtree. The length is counted in code points, not bytes, and a
// MaxLength of 0 sets no limit.
struct TpdfStructTree::TTextCollector {
  std::string Text;
  size_t Chars = 0;  // code points in Text
  int32_t MaxLength = 0;

  // Pieces are separated by one space unless either side already has a blank at the seam: "ab" and
  // "cd" give "ab cd", counted as 5.
  void Append(const std::string& T) {
    if (T.empty()) return;
    auto blank = [](char c) { return c == '\n' || c == '\r' || c == ' '; };
    if (!Text.empty() && !blank(Text.back()) && !blank(T.front())) {
      Text += ' ';
      ++Chars;
    }
    Text += T;
    Chars += CodePointCount(T);
  }
};

TPageContent& TpdfStructTree::GetPageContent(int32_t APageIndex) {
  auto it = FContent.find(APageIndex);
  if (it != FContent.end()) return *it->second;
  // The entry is cached before the analysis. A page out of range or one that fails therefore keeps
  // its empty or partial result and is not analysed again until InvalidateContent. The returned
  // reference stays good while other pages are added, as the content is allocated separately.
  TPageContent& page = *FContent.emplace(APageIndex, std::make_unique<TPageContent>()).first->second;
  if (APageIndex < 0 || APageIndex >= FDocument->PageCount()) return page;
  try {
    TpdfPage* p = FDocument->GetPage(APageIndex);
    {
      TpdfTextExtractor extractor(FDocument);
      std::unique_ptr<TpdfPageText> text = extractor.Extract(p);
      for (const TpdfTextChar& c : text->Chars()) {
        if (c.MCID < 0 || c.Artifact) continue;
        TContentEntry& e = page.Entry(ContentKey(c.MCOwner, c.MCID));
        e.Chars.push_back(c);
        e.Box.Add(c.Quad.Bounds());
      }
    }
    // The second pass adds to the same entries, so a sequence's box joins its characters and its
    // graphics.
    TGfxWalker walker{FDocument, &page};
    walker.Run(p->ContentData(), p->Resources());
  } catch (const Exception& e) {
    TpdfWarningBudget::Add(FWarnings, Format("Seite %d: Inhalt nicht auswertbar (%s).", {int64_t{APageIndex} + 1, e.Message()}));
  }
  return page;
}

std::string TpdfStructTree::ContentText(int32_t APageIndex, int32_t AMcid, int32_t AOwner) {
  TPageContent& page = GetPageContent(APageIndex);
  // Looked up with find, not Entry, which would add the MCID and make ContentKeys report it as
  // present.
  auto it = page.Entries.find(ContentKey(AOwner, AMcid));
  if (it == page.Entries.end()) return "";
  TContentEntry& e = it->second;
  if (!e.TextDone) {
    // The text is put together on the first request only and kept with the entry.
    e.Text = Utf16ToUtf8(TpdfPageText::FromChars(e.Chars)->Text());
    e.TextDone = true;
  }
  return e.Text;
}

// An unknown sequence and one that paints nothing both give the zero rectangle, which callers
// filter out with HasExtent.
TpdfRect TpdfStructTree::ContentBounds(int32_t APageIndex, int32_t AMcid, int32_t AOwner) {
  TPageContent& page = GetPageContent(APageIndex);
  auto it = page.Entries.find(ContentKey(AOwner, AMcid));
  if (it == page.Entries.end() || !it->second.Box.Valid) return ZeroRect();
  return it->second.Box.R;
}

std::vector<int64_t> TpdfStructTree::ContentKeys(int32_t APageIndex) {
  std::vector<int64_t> keys;
  for (const auto& [key, entry] : GetPageContent(APageIndex).Entries) keys.push_back(key);
  return keys;  // the map keeps them ascending
}

int32_t TpdfStructTree::NextMcid(int32_t APageIndex, int32_t AOwner) {
  // The start is the highest MCID recorded for this page and owner; the loop raises it to the
  // highest in the content. Recorded 7 and content 0, 1, 5 give 8; with neither the result is 0.
  auto known = FMaxMcid.find(zef::pdf::detail::PageOwnerKey(APageIndex, AOwner));
  int32_t value = known == FMaxMcid.end() ? -1 : known->second;
  for (int64_t key : ContentKeys(APageIndex))
    if (static_cast<int32_t>(key >> 32) == AOwner) value = std::max(value, static_cast<int32_t>(key & 0xFFFFFFFF));
  // MCIDs from a file may reach the top of the range, or lie beyond what a parent-tree
  // array can hold: then a gap from 0 up serves instead.
  if (value >= zef::pdf::detail::kMaxParentTreeMcid) return FreeMcidBelowMax(APageIndex, AOwner);
  return value + 1;
}

int32_t TpdfStructTree::FreeMcidBelowMax(int32_t APageIndex, int32_t AOwner) {
  std::unordered_set<int32_t> used;
  for (int64_t key : ContentKeys(APageIndex))
    if (static_cast<int32_t>(key >> 32) == AOwner) used.insert(static_cast<int32_t>(key & 0xFFFFFFFF));
  // Elements may refer to MCIDs that the page's content does not show; those count as taken too.
  // With 0, 1 and 3 in use the result is 2.
  for (const TpdfStructElement* e : AllElements())
    for (const auto& k : e->FKids)
      if (k->FKind == skContent && k->FPageIndex == APageIndex && k->FOwner == AOwner) used.insert(k->FMcid);
  // One of the used.size() + 1 candidates from 0 up is free.
  for (int64_t m = 0; m <= static_cast<int64_t>(used.size()) && m <= std::numeric_limits<int32_t>::max(); ++m)
    if (!used.count(static_cast<int32_t>(m))) return static_cast<int32_t>(m);
  throw EpdfError(Format("Keine freie MCID auf Seite %d.", {int64_t{APageIndex} + 1}));
}

std::string TpdfStructTree::ElementText(const TpdfStructElement* AElement, int32_t AMaxLength) {
  TTextCollector c;
  c.MaxLength = AMaxLength;
  if (AElement) CollectText(AElement, c);
  std::string text = std::move(c.Text);
  for (char& ch : text)
    if (ch == '\n') ch = ' ';
  // The cut steps over whole code points, so no UTF-8 sequence is split. The ellipsis comes on top
  // of the limit: "Überschrift" with 4 gives "Über…", five characters.
  if (AMaxLength > 0 && c.Chars > static_cast<size_t>(AMaxLength)) {
    size_t pos = 0;
    for (int32_t i = 0; i < AMaxLength; ++i) Utf8Next(text, pos);
    text.resize(pos);
    text += "\u2026";
  }
  return text;
}

void TpdfStructTree::CollectText(const TpdfStructElement* AElement, TTextCollector& ACollector) {
  // Tested once per element, so the text may run past the limit; ElementText trims the excess.
  if (ACollector.MaxLength > 0 && ACollector.Chars >= static_cast<size_t>(ACollector.MaxLength)) return;
  // Actual text replaces everything below the element. The flag decides, not the content, so an
  // empty actual text hides the subtree's text.
  if (AElement->FHasActualText && !AElement->IsRoot()) {
    ACollector.Append(AElement->FActualText);
    return;
  }
  for (const auto& k : AElement->FKids) {
    if (k->FKind == skContent)
      ACollector.Append(ContentText(k->FPageIndex, k->FMcid, k->FOwner));
    else if (k->FKind == skElement && k->FElement)
      CollectText(k->FElement.get(), ACollector);
  }
}

TpdfRect TpdfStructTree::ElementBounds(const TpdfStructElement* AElement, int32_t APageIndex) {
  TBox box;
  if (AElement) CollectBounds(AElement, APageIndex, box);
  return box.Valid ? box.R : ZeroRect();
}

void TpdfStructTree::CollectBounds(const TpdfStructElement* AElement, int32_t APageIndex, TBox& ABox) {
  for (const auto& k : AElement->FKids) {
    if (k->FKind == skElement && k->FElement) {
      // Child elements are entered whatever their page, since the page is only known at their
      // content.
      CollectBounds(k->FElement.get(), APageIndex, ABox);
    } else if (k->FKind == skContent && k->FPageIndex == APageIndex) {
      TpdfRect r = ContentBounds(APageIndex, k->FMcid, k->FOwner);
      if (HasExtent(r)) ABox.Add(r);
    } else if (k->FKind == skObject && k->FPageIndex == APageIndex) {
      // A referenced object, such as an annotation, contributes its Rect; without one it adds
      // nothing.
      TpdfDict* d = FDocument->ResolveDict(FDocument->GetObject(k->FObjNum));
      if (d && d->Has("Rect")) ABox.Add(TpdfRect::FromArray(FDocument->DictArray(d, "Rect"), ZeroRect()));
    }
  }
}

// The smallest box around the point wins, and on equal areas the first in AllElements order. Only
// content held directly by an element counts, so the result is the element owning the content, not
// an ancestor; null when nothing is hit.
TpdfStructElement* TpdfStructTree::ElementAt(int32_t APageIndex, const TpdfPoint& P) {
  double best = std::numeric_limits<double>::max();
  TpdfStructElement* result = nullptr;
  for (TpdfStructElement* e : AllElements()) {
    for (const auto& k : e->FKids) {
      if (k->FKind != skContent || k->FPageIndex != APageIndex) continue;
      TpdfRect r = ContentBounds(APageIndex, k->FMcid, k->FOwner);
      if (!HasExtent(r)) continue;
      // The margin lets a point hit a box without height or width: a rule 100 by 0 is tested as
      // 101 by 1.
      r = r.Inflate(0.5);
      if (!r.Contains(P)) continue;
      double area = std::max(r.Width(), 0.01) * std::max(r.Height(), 0.01);
      if (area < best) {
        best = area;
        result = e;
      }
    }
  }
  return result;
}

// A negative index drops every page. GetPageContent does not refresh a cached page, so changed
// content shows only after this call. References it returned for a dropped page are invalid
// afterwards.
void TpdfStructTree::InvalidateContent(int32_t APageIndex) {
  if (APageIndex < 0)
    FContent.clear();
  else
    FContent.erase(APageIndex);
}
