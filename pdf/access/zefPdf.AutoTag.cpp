#include "pdf/access/zefPdf.AutoTag.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <map>
#include <numeric>
#include <unordered_map>

#include "pdf/access/zefPdf.AutoTag.Detail.h"
#include "pdf/core/zefPdf.Document.h"
#include "pdf/core/zefPdf.Objects.h"
#include "pdf/text/zefPdf.Content.h"
#include "pdf/text/zefPdf.Text.h"
#include "platform/rtl/zefRtl.Unicode.h"

namespace zef::pdf::autotag {

namespace {

// The operators the capture acts on; every other keyword is eOther.
enum class TCap : uint8_t {
  eOther,
  eSave,
  eRestore,
  eConcat,
  eFont,
  eFill,
  eFillSpace,
  eBeginText,
  eEndText,
  eBeginMarked,
  eBeginMarkedProps,
  eEndMarked,
  eCompat,
  ePoint,
  eRect,
  eCurve,
  ePaint,
  eEndPath,
  eShow,
  eShade,
  eInlineImage,
  eXObject
};

// What the tagger needs of an operator, from the walker's decoding.
TCap CapOf(TpdfOp op) {
  switch (op) {
    case TpdfOp::q: return TCap::eSave;
    case TpdfOp::Q: return TCap::eRestore;
    case TpdfOp::g:
    case TpdfOp::k:
    case TpdfOp::rg:
    case TpdfOp::sc:
    case TpdfOp::scn: return TCap::eFill;
    case TpdfOp::m:
    case TpdfOp::l: return TCap::ePoint;
    case TpdfOp::c:
    case TpdfOp::v:
    case TpdfOp::y: return TCap::eCurve;
    case TpdfOp::f:
    case TpdfOp::F:
    case TpdfOp::S:
    case TpdfOp::s:
    case TpdfOp::B:
    case TpdfOp::b:
    case TpdfOp::fStar:
    case TpdfOp::BStar:
    case TpdfOp::bStar: return TCap::ePaint;
    case TpdfOp::n: return TCap::eEndPath;
    case TpdfOp::Quote:
    case TpdfOp::DoubleQuote:
    case TpdfOp::Tj:
    case TpdfOp::TJ: return TCap::eShow;
    case TpdfOp::cm: return TCap::eConcat;
    case TpdfOp::Tf: return TCap::eFont;
    case TpdfOp::cs: return TCap::eFillSpace;
    case TpdfOp::BT: return TCap::eBeginText;
    case TpdfOp::ET: return TCap::eEndText;
    case TpdfOp::BX:
    case TpdfOp::EX: return TCap::eCompat;
    case TpdfOp::re: return TCap::eRect;
    case TpdfOp::sh: return TCap::eShade;
    case TpdfOp::BI: return TCap::eInlineImage;
    case TpdfOp::Do: return TCap::eXObject;
    case TpdfOp::BMC: return TCap::eBeginMarked;
    case TpdfOp::BDC: return TCap::eBeginMarkedProps;
    case TpdfOp::EMC: return TCap::eEndMarked;
    default: return TCap::eOther;
  }
}

bool IsStructural(TCap c) {
  return c == TCap::eSave || c == TCap::eRestore || c == TCap::eBeginText || c == TCap::eEndText ||
         c == TCap::eBeginMarked || c == TCap::eBeginMarkedProps || c == TCap::eEndMarked || c == TCap::eCompat;
}

// The path box of the capture: points through the CTM.
void AddMapped(TpdfRect& box, const TpdfMatrix& m, double x, double y) {
  TpdfPoint p = m.Apply(x, y);
  BoxAddPoint(box, p.X, p.Y);
}

TpdfRect MappedUnitSquare(const TpdfMatrix& m) {
  TpdfRect r = EmptyBox();
  AddMapped(r, m, 0, 0);
  AddMapped(r, m, 1, 0);
  AddMapped(r, m, 0, 1);
  AddMapped(r, m, 1, 1);
  return r;
}

bool EndsWithSpace(const std::u16string& s) { return !s.empty() && s.back() == u' '; }
bool StartsWithSpace(const std::u16string& s) { return !s.empty() && s.front() == u' '; }

}  // namespace

std::u16string_view TrimLow(std::u16string_view S) {
  size_t a = 0, b = S.size();
  while (a < b && S[a] <= u' ') ++a;
  while (b > a && S[b - 1] <= u' ') --b;
  return S.substr(a, b - a);
}

// ---- TTagger --------------------------------------------------------------------------

TTagger::TTagger(TpdfDocument* ADoc, const TpdfAutoTagOptions& AOptions) : FDoc(ADoc), FOptions(AOptions) {}

TTagger::~TTagger() = default;

void TTagger::CapturePage(TPageInfo& Info, TpdfPage* Page) {
  Info.Data = Page->ContentData();
  // The walker hands over every operator of the page; each is recorded with the state in force
  // before it, then takes its effect.
  struct TCapture : TpdfContentProcessor {
    TCapture(TTagger& ATagger, TPageInfo& AInfo, TpdfPage* APage)
        : T(ATagger),
          Info(AInfo),
          resources(APage->Resources()),
          xobjects(ATagger.FDoc->DictDict(resources, "XObject")),
          Walk(*this, {0, 0, std::numeric_limits<int64_t>::max()}) {}
    TTagger& T;
    TPageInfo& Info;
    std::vector<TOpInfo> ops;
    std::vector<TpdfMatrix> ctmStack;
    std::vector<TGExtra> extraStack;
    std::vector<bool> artifactStack;
    TpdfMatrix ctm = TpdfMatrix::Identity();
    TGExtra extra;
    TpdfRect pathBox = EmptyBox();
    int32_t pathStart = -1;
    int32_t qDepth = 0, mcDepth = 0;
    bool inText = false, inArtifact = false;
    TpdfDict* resources;
    TpdfDict* xobjects;
    TpdfDict* properties = nullptr;
    bool propertiesLooked = false;
    std::vector<double> nums;
    TpdfContentWalker Walk;

    bool Operation(TpdfOp op) override {
      TOpInfo& r = ops.emplace_back();
      const TpdfContentParser& parser = Walk.Parser();
      r.OpStart = parser.OpStart();
      r.OpEnd = parser.OpEnd();
      r.Name = Walk.OpWord();
      r.Op = op;
      r.CTM = ctm;
      r.Fill = extra.Fill;
      r.FontRes = extra.FontRes;
      r.FontSize = extra.FontSize;
      r.QDepth = qDepth;
      r.InBT = inText;
      r.McDepth = mcDepth;
      r.InArtifact = inArtifact;
      r.Structural = IsStructural(CapOf(Walk.Op()));
      return true;
    }
    bool Save() override {
      Capture();
      return true;
    }
    void Restore() override { Capture(); }
    void UnmatchedRestore() override { Capture(); }
    void Unclosed(int64_t) override {}
    void State(TpdfOp) override { Capture(); }
    void Colour(TpdfOp) override { Capture(); }
    void Path(TpdfOp) override { Capture(); }
    void Paint(TpdfOp) override { Capture(); }
    void Text(TpdfOp) override { Capture(); }
    void Marked(TpdfOp) override { Capture(); }
    void XObject(const std::string&) override { Capture(); }
    void InlineImage(TpdfStream*) override { Capture(); }
    void Other(TpdfOp) override { Capture(); }

    void Capture() {
      const TpdfContentParser& parser = Walk.Parser();
      TpdfDocument* FDoc = T.FDoc;
      const int32_t index = static_cast<int32_t>(ops.size()) - 1;
      TOpInfo& r = ops.back();
      const TCap cap = CapOf(Walk.Op());
      const auto& operands = parser.Operands();
      auto num = [&](int32_t i) { return parser.Number(i, 0); };
      auto startPath = [&] {
        if (pathStart < 0) pathStart = index;
      };

      switch (cap) {
        case TCap::eSave: {
          ctmStack.push_back(ctm);
          extraStack.push_back(extra);
          ++qDepth;
          break;
        }
        case TCap::eRestore: {
          if (!ctmStack.empty()) {
            ctm = ctmStack.back();
            ctmStack.pop_back();
          }
          if (!extraStack.empty()) {
            extra = std::move(extraStack.back());
            extraStack.pop_back();
          }
          if (qDepth > 0) --qDepth;
          break;
        }
        case TCap::eConcat: {
          ctm = TpdfMatrix::Create(num(0), num(1), num(2), num(3), num(4), num(5)).Multiply(ctm);
          break;
        }
        case TCap::eFont: {
          extra.FontRes = parser.Name(0);
          const auto* size = operands.size() > 1 ? PdfCast<TpdfNumber>(operands[1].get()) : nullptr;
          extra.FontSize = size ? size->Value() : 12;
          break;
        }
        case TCap::eFill: {
          // Only the count of numeric operands decides: a pattern name is skipped.
          nums.clear();
          for (const auto& o : operands)
            if (const auto* n = PdfCast<TpdfNumber>(o.get())) nums.push_back(n->Value());
          if (nums.size() == 1) {
            extra.Fill = {nums[0], nums[0], nums[0]};
          } else if (nums.size() == 3) {
            extra.Fill = {nums[0], nums[1], nums[2]};
          } else if (nums.size() == 4) {
            const double k = 1 - nums[3];
            extra.Fill = {(1 - nums[0]) * k, (1 - nums[1]) * k, (1 - nums[2]) * k};
          }
          break;
        }
        case TCap::eFillSpace: {
          extra.Fill = {0, 0, 0};
          break;
        }
        case TCap::eBeginText: {
          inText = true;
          break;
        }
        case TCap::eEndText: {
          inText = false;
          break;
        }
        case TCap::eBeginMarked:
        case TCap::eBeginMarkedProps: {
          artifactStack.push_back(inArtifact);
          ++mcDepth;
          if (parser.Name(0) == "Artifact") inArtifact = true;
          if (cap == TCap::eBeginMarkedProps && operands.size() >= 2) {
            TpdfDict* props = PdfCast<TpdfDict>(operands[1].get());
            if (!props && PdfCast<TpdfName>(operands[1].get())) {
              if (!propertiesLooked) {
                properties = FDoc->DictDict(resources, "Properties");
                propertiesLooked = true;
              }
              props = FDoc->DictDict(properties, parser.Name(1));
            }
            if (props && props->Has("MCID")) Info.Tagged = true;
          }
          break;
        }
        case TCap::eEndMarked: {
          if (!artifactStack.empty()) {
            inArtifact = artifactStack.back();
            artifactStack.pop_back();
          }
          if (mcDepth > 0) --mcDepth;
          break;
        }
        case TCap::ePoint: {
          startPath();
          AddMapped(pathBox, ctm, num(0), num(1));
          break;
        }
        case TCap::eRect: {
          startPath();
          const double x = num(0), y = num(1), w = num(2), h = num(3);
          AddMapped(pathBox, ctm, x, y);
          AddMapped(pathBox, ctm, x + w, y + h);
          AddMapped(pathBox, ctm, x, y + h);
          AddMapped(pathBox, ctm, x + w, y);
          break;
        }
        case TCap::eCurve: {
          startPath();
          const int32_t pairs = static_cast<int32_t>(operands.size() / 2);
          for (int32_t i = 0; i < pairs; ++i) AddMapped(pathBox, ctm, num(2 * i), num(2 * i + 1));
          break;
        }
        case TCap::ePaint: {
          r.Kind = TOpKind::okPaint;
          r.PathStart = pathStart >= 0 ? pathStart : index;
          r.Box = pathBox;
          r.HasBox = BoxValid(pathBox);
          pathStart = -1;
          pathBox = EmptyBox();
          break;
        }
        case TCap::eEndPath: {
          pathStart = -1;
          pathBox = EmptyBox();
          break;
        }
        case TCap::eShow: {
          r.Kind = TOpKind::okText;
          break;
        }
        case TCap::eShade: {
          r.Kind = TOpKind::okShade;
          break;
        }
        case TCap::eInlineImage: {
          r.Kind = TOpKind::okImage;
          r.Box = MappedUnitSquare(ctm);
          r.HasBox = true;
          break;
        }
        case TCap::eXObject: {
          if (!xobjects) break;
          TpdfStream* xo = FDoc->ResolveStream(xobjects->Get(parser.Name(0)));
          if (xo) {
            const std::string subtype = xo->Dict()->NameValue("Subtype", "");
            if (subtype == "Image") {
              r.Kind = TOpKind::okImage;
              r.Box = MappedUnitSquare(ctm);
              r.HasBox = true;
            } else if (subtype == "Form") {
              r.Kind = TOpKind::okForm;
              if (xo->Dict()->Has("StructParents") || xo->Dict()->Has("StructParent")) Info.Tagged = true;
              const TpdfMatrix m = TpdfMatrix::FromArray(FDoc->ResolveArray(xo->Dict()->Get("Matrix"))).Multiply(ctm);
              if (const TpdfArray* bbox = FDoc->ResolveArray(xo->Dict()->Get("BBox"))) {
                const TpdfRect b = TpdfRect::FromArray(bbox, TpdfRect{});
                r.Box = EmptyBox();
                AddMapped(r.Box, m, b.Left, b.Bottom);
                AddMapped(r.Box, m, b.Right, b.Bottom);
                AddMapped(r.Box, m, b.Left, b.Top);
                AddMapped(r.Box, m, b.Right, b.Top);
                r.HasBox = true;
              }
            }
          }
          break;
        }
        default:
          break;
      }
    }
  } capture(*this, Info, Page);
  capture.Walk.Walk(Info.Data, capture.resources);
  Info.Ops = std::move(capture.ops);
}

// ---- Lines ------------------------------------------------------------------------------

namespace {

// The glyphs of one text-showing operator.
struct TRun {
  int32_t Op = 0;
  TpdfRect Box = EmptyBox();
  std::u16string Text;
  double Size = 0;
  bool Bold = false;
  double Base = 0;
};

}  // namespace

void TTagger::BuildLines(TPageInfo& Info, TpdfPage* Page, TpdfTextExtractor& Extractor) {
  const int32_t opCount = static_cast<int32_t>(Info.Ops.size());
  std::vector<TRun> runs;
  {
    std::unique_ptr<TpdfPageText> text = Extractor.Extract(Page);
    const std::vector<TpdfTextChar>& chars = text->Chars();
    // Where the page text put a space or line feed between two characters. Producers that
    // kern words apart inside one TJ ("[(Hello) -400 (World)] TJ") leave the space to the
    // gap, so a run made of one operator needs it as the page text has it.
    std::vector<bool> gapBefore(chars.size(), false);
    {
      const std::u16string& t = text->Text();
      const std::vector<int32_t>& index = text->CharIndex();
      bool inserted = false;
      for (size_t u = 0; u < index.size(); ++u) {
        if (index[u] < 0) {
          inserted = inserted || t[u] == u' ' || t[u] == u'\n';
        } else {
          if (inserted) gapBefore[static_cast<size_t>(index[u])] = true;
          inserted = false;
        }
      }
    }
    std::vector<int32_t> runOf(Info.Ops.size(), -1);
    for (size_t i = 0; i < chars.size(); ++i) {
      const TpdfTextChar& c = chars[i];
      if (c.Synthetic || c.OpIndex < 0 || c.OpIndex >= opCount || c.Artifact) continue;
      int32_t& ri = runOf[static_cast<size_t>(c.OpIndex)];
      if (ri < 0) {
        ri = static_cast<int32_t>(runs.size());
        TRun& n = runs.emplace_back();
        n.Op = c.OpIndex;
        n.Base = c.Origin.Y;
      }
      TRun& run = runs[static_cast<size_t>(ri)];
      const std::u16string t = Utf8ToUtf16(c.Text);
      if (gapBefore[i] && i > 0 && chars[i - 1].OpIndex == c.OpIndex && !run.Text.empty() && !EndsWithSpace(run.Text) &&
          !StartsWithSpace(t))
        run.Text += u' ';
      if (!TrimLow(t).empty()) {
        run.Box = BoxUnion(run.Box, c.Quad.Bounds());
        run.Size = std::max(run.Size, c.FontSize);
        run.Bold = run.Bold || IsBoldFontName(c.FontName);
      }
      run.Text += t;
    }
  }
  std::sort(runs.begin(), runs.end(), [](const TRun& a, const TRun& b) { return a.Op < b.Op; });

  for (TRun& run : runs) {
    if (!BoxValid(run.Box) || TrimLow(run.Text).empty()) continue;
    TLine* line = Info.Lines.empty() ? nullptr : Info.Lines.back().get();
    bool joins = false;
    if (line && !line->Figure) {
      const double s = std::max(line->Size, run.Size);
      const double dc = std::fabs((line->Box.Bottom + line->Box.Top) / 2 - (run.Box.Bottom + run.Box.Top) / 2);
      joins = dc < 0.4 * s && run.Box.Left - line->Box.Right < 2.5 * s && run.Box.Right > line->Box.Left;
    }
    if (!joins) line = Info.Lines.emplace_back(std::make_unique<TLine>()).get();
    const bool first = line->Ops.empty();
    line->Ops.push_back(run.Op);
    if (!line->Text.empty() && run.Box.Left - line->Box.Right > 0.15 * run.Size && !EndsWithSpace(line->Text) &&
        !StartsWithSpace(run.Text))
      line->Text += u' ';
    line->Text += run.Text;
    line->Box = BoxUnion(line->Box, run.Box);
    line->Size = std::max(line->Size, run.Size);
    line->Bold = first ? run.Bold : (line->Bold && run.Bold);
    TOpInfo& o = Info.Ops[static_cast<size_t>(run.Op)];
    o.Box = run.Box;
    o.HasBox = true;
    o.Text = std::move(run.Text);
  }

  DetectTables(Info);

  // Vector bullets. Only painted boxes that could be the bullet of some line are looked at,
  // sorted by their vertical centre, so a page of many small shapes stays quick; the first
  // operator in content order that fits a line wins, as a walk over all operators would give.
  double maxSize = 0;
  for (const auto& l : Info.Lines)
    if (!l->Figure) maxSize = std::max(maxSize, l->Size);
  struct TCand {
    double Cy;
    int32_t Op;
  };
  std::vector<TCand> cands;
  for (int32_t i = 0; i < opCount; ++i) {
    const TOpInfo& o = Info.Ops[static_cast<size_t>(i)];
    if (o.Kind != TOpKind::okPaint || !o.HasBox || o.InArtifact) continue;
    const double w = o.Box.Right - o.Box.Left, h = o.Box.Top - o.Box.Bottom;
    if (w > 0 && h > 0 && w < 0.7 * maxSize && h < 0.7 * maxSize) cands.push_back({(o.Box.Bottom + o.Box.Top) / 2, i});
  }
  std::sort(cands.begin(), cands.end(), [](const TCand& a, const TCand& b) { return a.Cy < b.Cy || (a.Cy == b.Cy && a.Op < b.Op); });
  if (!cands.empty()) {
    int32_t markerLen = 0;
    for (const auto& lp : Info.Lines) {
      TLine& l = *lp;
      if (l.Figure || IsListMarker(l.Text, markerLen)) continue;
      const double s = l.Size;
      auto it = std::upper_bound(cands.begin(), cands.end(), l.Box.Bottom,
                                 [](double v, const TCand& c) { return v < c.Cy; });
      int32_t best = -1;
      for (; it != cands.end() && it->Cy < l.Box.Top; ++it) {
        if (best >= 0 && it->Op > best) continue;
        const TpdfRect& b = Info.Ops[static_cast<size_t>(it->Op)].Box;
        const double w = b.Right - b.Left, h = b.Top - b.Bottom;
        if (0.1 * s < w && w < 0.7 * s && 0.1 * s < h && h < 0.7 * s && l.Box.Left - 2.5 * s <= b.Right &&
            b.Right <= l.Box.Left + 0.2 * s)
          best = it->Op;
      }
      if (best >= 0) l.MarkOp = best;
    }
  }

  // Figures: images and forms that show no text and cover at least 1 % of the page.
  const TpdfRect& pb = Info.PageBox;
  const double area = std::max(1.0, (pb.Right - pb.Left) * (pb.Top - pb.Bottom));
  std::vector<bool> hasRun(Info.Ops.size(), false);
  for (const TRun& run : runs) hasRun[static_cast<size_t>(run.Op)] = true;
  for (int32_t i = 0; i < opCount; ++i) {
    const TOpInfo& o = Info.Ops[static_cast<size_t>(i)];
    if ((o.Kind != TOpKind::okImage && o.Kind != TOpKind::okForm) || !o.HasBox || o.InArtifact ||
        hasRun[static_cast<size_t>(i)])
      continue;
    const TpdfRect c = o.Box.Intersect(pb);
    if (std::max(0.0, c.Right - c.Left) * std::max(0.0, c.Top - c.Bottom) < 0.01 * area) continue;
    TLine& f = *Info.Lines.emplace_back(std::make_unique<TLine>());
    f.Figure = true;
    f.Ops.push_back(i);
    f.Box = c;
  }
}

// ---- Tables -----------------------------------------------------------------------------

namespace {

struct TSeg {
  bool Horz = false;
  double Pos = 0;
  double A = 0, B = 0;
};

constexpr double kRulingTol = 1.6;

int32_t FindRoot(std::vector<int32_t>& parent, int32_t i) {
  while (parent[static_cast<size_t>(i)] != i) {
    parent[static_cast<size_t>(i)] = parent[static_cast<size_t>(parent[static_cast<size_t>(i)])];
    i = parent[static_cast<size_t>(i)];
  }
  return i;
}

// Ascending, a value taken only when it exceeds the last taken one by more than the tolerance.
std::vector<double> Thinned(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  std::vector<double> out;
  for (double x : v)
    if (out.empty() || x > out.back() + kRulingTol) out.push_back(x);
  return out;
}

// The indices r with v[r + 1] <= x <= v[r] for descending v (at most two, thinned values).
template <class F>
void SpansHolding(const std::vector<double>& v, double x, bool descending, F&& each) {
  const size_t n = v.size();
  if (n < 2) return;
  // First boundary index whose value is on the far side of x, then look at its neighbours.
  size_t lo = 0;
  if (descending) lo = static_cast<size_t>(std::lower_bound(v.begin(), v.end(), x, std::greater<double>()) - v.begin());
  else lo = static_cast<size_t>(std::lower_bound(v.begin(), v.end(), x) - v.begin());
  for (size_t k = lo > 1 ? lo - 2 : 0; k + 1 < n && k <= lo + 1; ++k) {
    const double a = std::min(v[k], v[k + 1]), b = std::max(v[k], v[k + 1]);
    if (a <= x && x <= b) each(static_cast<int32_t>(k));
  }
}

}  // namespace

namespace {

// A painted rectangle whose border may rule a table: the stroking paints, and the shading (the
// words that begin with B, S, b or s).
bool StrokesBox(TpdfOp AOp) {
  using O = TpdfOp;
  return AOp == O::S || AOp == O::s || AOp == O::B || AOp == O::BStar || AOp == O::b || AOp == O::bStar ||
         AOp == O::sh;
}

}  // namespace

void TTagger::DetectTables(TPageInfo& Info) {
  std::vector<TSeg> segs;
  for (const TOpInfo& o : Info.Ops) {
    if (o.Kind != TOpKind::okPaint || !o.HasBox || o.InArtifact) continue;
    const TpdfRect& b = o.Box;
    const double w = b.Right - b.Left, h = b.Top - b.Bottom;
    if (h <= 2 && w >= 6) {
      segs.push_back({true, (b.Bottom + b.Top) / 2, b.Left, b.Right});
    } else if (w <= 2 && h >= 6) {
      segs.push_back({false, (b.Left + b.Right) / 2, b.Bottom, b.Top});
    } else if (w >= 6 && h >= 6 && StrokesBox(o.Op)) {
      segs.push_back({true, b.Top, b.Left, b.Right});
      segs.push_back({true, b.Bottom, b.Left, b.Right});
      segs.push_back({false, b.Left, b.Bottom, b.Top});
      segs.push_back({false, b.Right, b.Bottom, b.Top});
    }
    if (segs.size() > kMaxRulingSegments) return;
  }
  if (segs.size() < 6) return;

  const int32_t n = static_cast<int32_t>(segs.size());
  std::vector<int32_t> parent(segs.size());
  std::iota(parent.begin(), parent.end(), 0);
  for (int32_t i = 0; i < n; ++i) {
    for (int32_t j = i + 1; j < n; ++j) {
      const TSeg& si = segs[static_cast<size_t>(i)];
      const TSeg& sj = segs[static_cast<size_t>(j)];
      if (si.Horz == sj.Horz) continue;
      const TSeg& h = si.Horz ? si : sj;
      const TSeg& v = si.Horz ? sj : si;
      if (v.Pos >= h.A - kRulingTol && v.Pos <= h.B + kRulingTol && h.Pos >= v.A - kRulingTol && h.Pos <= v.B + kRulingTol) {
        const int32_t ri = FindRoot(parent, i), rj = FindRoot(parent, j);
        if (ri != rj) parent[static_cast<size_t>(ri)] = rj;
      }
    }
  }
  std::map<int32_t, std::vector<int32_t>> groups;
  for (int32_t i = 0; i < n; ++i) groups[FindRoot(parent, i)].push_back(i);

  for (const auto& group : groups) {
    // Not a structured binding: clang before 16 cannot capture one in the lambda below.
    const std::vector<int32_t>& members = group.second;
    std::vector<double> xs, ys;
    for (int32_t i : members) (segs[static_cast<size_t>(i)].Horz ? ys : xs).push_back(segs[static_cast<size_t>(i)].Pos);
    xs = Thinned(std::move(xs));
    ys = Thinned(std::move(ys));
    std::reverse(ys.begin(), ys.end());
    if (xs.size() < 3 || ys.size() < 3 || xs.size() > 40 || ys.size() > 200) continue;
    const int32_t rows = static_cast<int32_t>(ys.size()) - 1, cols = static_cast<int32_t>(xs.size()) - 1;

    auto rulePresent = [&](bool horz, double p, double t) {
      for (int32_t i : members) {
        const TSeg& s = segs[static_cast<size_t>(i)];
        if (s.Horz == horz && std::fabs(s.Pos - p) <= kRulingTol && s.A - kRulingTol <= t && t <= s.B + kRulingTol)
          return true;
      }
      return false;
    };
    std::vector<int32_t> cell(static_cast<size_t>(rows * cols));
    std::iota(cell.begin(), cell.end(), 0);
    // Halving the paths never changes a root, so the regions are those of plain following.
    auto cellRoot = [&](int32_t k) { return FindRoot(cell, k); };
    for (int32_t r = 0; r < rows; ++r) {
      for (int32_t c = 0; c < cols; ++c) {
        const int32_t here = r * cols + c;
        if (c + 1 < cols && !rulePresent(false, xs[static_cast<size_t>(c + 1)], (ys[static_cast<size_t>(r)] + ys[static_cast<size_t>(r + 1)]) / 2)) {
          const int32_t a = cellRoot(r * cols + c + 1), b = cellRoot(here);
          if (a != b) cell[static_cast<size_t>(a)] = b;
        }
        if (r + 1 < rows && !rulePresent(true, ys[static_cast<size_t>(r + 1)], (xs[static_cast<size_t>(c)] + xs[static_cast<size_t>(c + 1)]) / 2)) {
          const int32_t a = cellRoot((r + 1) * cols + c), b = cellRoot(here);
          if (a != b) cell[static_cast<size_t>(a)] = b;
        }
      }
    }
    // Regions by root; the first cell of a root is its top-left corner (row-major walk).
    std::unordered_map<int32_t, std::array<int32_t, 4>> regionOf;
    std::vector<int32_t> rootOfCell(cell.size());
    for (int32_t r = 0; r < rows; ++r) {
      for (int32_t c = 0; c < cols; ++c) {
        const int32_t k = cellRoot(r * cols + c);
        rootOfCell[static_cast<size_t>(r * cols + c)] = k;
        auto it = regionOf.find(k);
        if (it == regionOf.end()) {
          regionOf.emplace(k, std::array<int32_t, 4>{r, c, 1, 1});
        } else {
          auto& g = it->second;
          g[2] = std::max(g[2], r - g[0] + 1);
          g[3] = std::max(g[3], c - g[1] + 1);
        }
      }
    }
    int64_t covered = 0;
    for (const auto& [k, g] : regionOf) covered += static_cast<int64_t>(g[2]) * g[3];
    if (covered != static_cast<int64_t>(rows) * cols) continue;

    auto table = std::make_unique<TTable>();
    table->Rows = rows;
    table->Cols = cols;
    table->Box = {xs.front(), ys.back(), xs.back(), ys.front()};
    // Region index per root, numbered in row-major order of the top-left cells.
    std::unordered_map<int32_t, int32_t> regionIndex;
    for (int32_t r = 0; r < rows; ++r) {
      for (int32_t c = 0; c < cols; ++c) {
        const int32_t k = rootOfCell[static_cast<size_t>(r * cols + c)];
        const auto& g = regionOf[k];
        if (g[0] == r && g[1] == c) {
          regionIndex[k] = static_cast<int32_t>(table->Regions.size());
          table->Regions.push_back(g);
          table->CellLines.emplace_back();
        }
      }
    }
    // The first region holding a point: regions are rectangles of whole cells, so it is the
    // region of lowest index among the (at most four) cells whose closed box holds the point.
    auto regionAt = [&](double cx, double cy) {
      int32_t best = -1;
      SpansHolding(ys, cy, true, [&](int32_t r) {
        SpansHolding(xs, cx, false, [&](int32_t c) {
          const int32_t k = regionIndex[rootOfCell[static_cast<size_t>(r * cols + c)]];
          if (best < 0 || k < best) best = k;
        });
      });
      return best;
    };

    const size_t piecesBefore = Info.CellLines.size();
    int32_t filled = 0;
    const TpdfRect& tb = table->Box;
    bool removed = false;
    for (size_t li = Info.Lines.size(); li-- > 0;) {
      TLine& l = *Info.Lines[li];
      if (l.Figure || l.Table >= 0) continue;
      if (l.Box.Right < tb.Left || l.Box.Left > tb.Right || l.Box.Top < tb.Bottom || l.Box.Bottom > tb.Top) continue;
      std::map<int32_t, std::unique_ptr<TLine>> pieces;
      bool whole = true;
      for (int32_t g : l.Ops) {
        const TOpInfo& o = Info.Ops[static_cast<size_t>(g)];
        const int32_t k = regionAt((o.Box.Left + o.Box.Right) / 2, (o.Box.Bottom + o.Box.Top) / 2);
        if (k < 0) {
          whole = false;
          continue;
        }
        auto& piece = pieces[k];
        if (!piece) {
          piece = std::make_unique<TLine>();
          piece->Bold = true;
        }
        if (!piece->Text.empty() && o.Box.Left - piece->Box.Right > 0.15 * l.Size && !EndsWithSpace(piece->Text))
          piece->Text += u' ';
        piece->Text += o.Text;
        piece->Ops.push_back(g);
        piece->Box = BoxUnion(piece->Box, o.Box);
        piece->Size = l.Size;
        piece->Bold = piece->Bold && l.Bold;
      }
      if (!whole || pieces.empty()) continue;
      for (auto& [k, piece] : pieces) {
        auto& list = table->CellLines[static_cast<size_t>(k)];
        if (list.empty()) ++filled;
        list.push_back(piece.get());
        Info.CellLines.push_back(std::move(piece));
      }
      Info.Lines[li].reset();
      removed = true;
    }
    if (removed) std::erase_if(Info.Lines, [](const std::unique_ptr<TLine>& p) { return !p; });

    if (filled >= 2) {
      table->HeadRow = rows > 1;
      double sum = 0;
      int32_t count = 0;
      for (size_t k = 0; k < table->Regions.size(); ++k) {
        const auto& list = table->CellLines[k];
        for (const TLine* p : list) {
          sum += p->Size;
          ++count;
        }
        if (table->Regions[k][0] != 0) continue;
        if (list.empty() || std::any_of(list.begin(), list.end(), [](const TLine* p) { return !p->Bold; }))
          table->HeadRow = false;
      }
      auto& place = *Info.Lines.emplace_back(std::make_unique<TLine>());
      place.Table = static_cast<int32_t>(Info.Tables.size());
      place.Box = table->Box;
      place.Size = sum / std::max(1, count);
      Info.Tables.push_back(std::move(table));
    } else {
      // Rejected: its pieces (the tail of CellLines) become ordinary lines, region by region.
      std::unordered_map<const TLine*, size_t> at;
      for (size_t i = piecesBefore; i < Info.CellLines.size(); ++i) at[Info.CellLines[i].get()] = i;
      for (const auto& list : table->CellLines)
        for (const TLine* p : list) Info.Lines.push_back(std::move(Info.CellLines[at[p]]));
      Info.CellLines.resize(piecesBefore);
    }
  }
}

// ---- Small tests of text ------------------------------------------------------------------

bool IsBoldFontName(std::string_view Name) {
  std::string s(Name);
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  for (std::string_view part : {"bold", "black", "heavy", "semibold", "demi", "-bd"})
    if (s.find(part) != std::string::npos) return true;
  return s.size() >= 2 && s.compare(s.size() - 2, 2, ",b") == 0;
}

bool IsListMarker(std::u16string_view S, int32_t& AMarkerLen) {
  AMarkerLen = 0;
  size_t a = 0;
  while (a < S.size() && (S[a] <= u' ' || UnicodeIsWhiteSpace(S[a]))) ++a;
  const std::u16string_view t = S.substr(a);
  if (t.empty()) return false;
  static constexpr char16_t kBullets[] = {u'*',    u'-',    0x2022, 0x25E6, 0x25AA, 0x25AB, 0x2023, 0x2043,
                                          0x25CF, 0x25CB, 0x25A0, 0x25A1, 0x2013, 0x2014, 0x00B7, 0xF0B7};
  if (std::find(std::begin(kBullets), std::end(kBullets), t[0]) != std::end(kBullets)) {
    AMarkerLen = 1;
    return t.size() == 1 || t[1] == u' ' || t[1] == u'\t';
  }
  auto isAsciiLetter = [](char16_t c) { return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z'); };
  size_t count = 0;
  while (count < t.size() && count < 4 && (isAsciiLetter(t[count]) || UnicodeIsDecimalDigit(t[count]))) ++count;
  // A longer label is no list label: the fifth character would have to be the punctuation.
  const size_t p = count;  // zero-based position of the punctuation
  if (count < 1 || p >= t.size() || (t[p] != u'.' && t[p] != u')')) return false;
  if (p + 1 < t.size() && t[p + 1] != u' ' && t[p + 1] != u'\t') return false;
  if (!UnicodeIsDecimalDigit(t[0]) && count >= 2) {
    for (size_t i = 0; i < count; ++i) {
      const char16_t c = t[i];
      if (c != u'I' && c != u'V' && c != u'X' && c != u'i' && c != u'v' && c != u'x') return false;
    }
  }
  AMarkerLen = static_cast<int32_t>(p + 1);
  return true;
}

}  // namespace zef::pdf::autotag
