// Pages and the page tree of TpdfDocument, and the TpdfPage view.
#include <algorithm>
#include <cctype>
#include <span>
#include <unordered_set>

#include "pdf/core/zefPdf.Document.h"
#include "pdf/core/zefPdf.Limits.h"
#include "pdf/core/zefPdf.Parser.h"
#include "pdf/core/zefPdf.Progress.h"
#include "platform/rtl/zefRtl.Math.h"

namespace {

// Object types of ISO 32000 besides pages and page tree nodes: a leaf of the page tree typed so
// is that object to whoever else refers to it.
bool IsKnownObjectType(const TpdfDict* ADict) {
  static const char* const kTypes[] = {
      "Catalog", "Font", "FontDescriptor", "XObject", "Annot", "Action", "Encoding", "ExtGState",
      "Pattern", "Halftone", "Metadata", "Filespec", "EmbeddedFile", "Outlines", "Sig", "SigRef",
      "TransformParams", "OCG", "OCMD", "StructTreeRoot", "StructElem", "MCR", "OBJR", "Group",
      "Mask", "ObjStm", "XRef", "OutputIntent", "Collection", "CollectionItem", "CollectionSchema",
      "Thread", "Bead", "Trans", "Template", "Sound", "CMap", "Border", "Measure", "Viewport",
      "PageLabel", "DocTimeStamp", "DSS", "VRI", "Encrypt", "CIDSystemInfo", "Navigator", "3D",
      "RichMediaContent", "RichMediaSettings", "Rendition", "MediaClip", "Requirement", "SpiderContentSet"};
  for (const char* t : kTypes)
    if (ADict->IsType(t)) return true;
  return false;
}


const char* const kInheritable[] = {"Resources", "MediaBox", "CropBox", "Rotate"};

int32_t NormaliseRotate(int64_t r) {
  r %= 360;
  if (r < 0) r += 360;
  return static_cast<int32_t>(r - r % 90);
}

TBytes Bytes(std::string_view s) { return TBytes(s.begin(), s.end()); }

// What the top level of a page-tree kid says, read from the file's bytes without building the
// dictionary: a page dictionary costs far more to build than to skim, and a page count needs
// no more than whether each kid is a page.
enum class TKidPeek { Unsure, Leaf, Node };

class TKidScanner {
 public:
  TKidScanner(std::span<const uint8_t> AData, int64_t AStart)
      : FData(AData), FPos(AStart), FEnd(std::min<int64_t>(static_cast<int64_t>(AData.size()), AStart + kMaxSkim)) {}

  // Anything the scanner does not fully understand is Unsure: the caller then loads the object.
  TKidPeek Run(int32_t ANum) {
    int64_t num = 0;
    if (!Integer(num) || num != ANum || !Integer(num) || !Keyword("obj") || !Opens("<<")) return TKidPeek::Unsure;
    bool hasKids = false, kidsArray = false, typePage = false, seenType = false;
    for (;;) {
      SkipWhite();
      if (FPos >= FEnd) return TKidPeek::Unsure;
      if (Opens(">>")) break;
      if (FData[FPos] != '/') return TKidPeek::Unsure;
      std::string_view key;
      if (!Name(key)) return TKidPeek::Unsure;
      SkipWhite();
      if (key == "Type" || key == "Kids") {
        bool& seen = key == "Type" ? seenType : hasKids;
        if (seen) return TKidPeek::Unsure;  // a repeated key: let the parser decide which counts
        seen = true;
        if (key == "Type") {
          std::string_view type;
          if (FPos < FEnd && FData[FPos] == '/') {
            if (!Name(type)) return TKidPeek::Unsure;
            typePage = type == "Page";
            continue;
          }
        } else if (FPos < FEnd && FData[FPos] == '[') {
          kidsArray = true;
        }
      }
      bool isRef = false;
      if (!SkipValue(0, isRef) || (isRef && (key == "Type" || key == "Kids"))) return TKidPeek::Unsure;
    }
    // A stream's dictionary also counts, but only the parser knows where its data ends.
    SkipWhite();
    if (Keyword("stream")) return TKidPeek::Unsure;
    return kidsArray && !typePage ? TKidPeek::Node : TKidPeek::Leaf;
  }

 private:
  static constexpr int64_t kMaxSkim = 1 << 16;
  static constexpr int kMaxNesting = 32;

  static bool IsWhite(uint8_t b) { return PdfIsWhite(b); }
  static bool IsRegular(uint8_t b) { return PdfIsRegular(b); }

  // The loops run on locals: a store to a member could alias the bytes, and the compiler would
  // load the data pointer again for every byte.
  void SkipWhite() {
    const uint8_t* d = FData.data();
    int64_t p = FPos;
    while (p < FEnd) {
      if (IsWhite(d[p])) {
        ++p;
      } else if (d[p] == '%') {
        while (p < FEnd && d[p] != '\n' && d[p] != '\r') ++p;
      } else {
        break;
      }
    }
    FPos = p;
  }
  bool Opens(std::string_view AToken) {
    SkipWhite();
    if (FEnd - FPos < static_cast<int64_t>(AToken.size())) return false;
    // Tokens are a few bytes: compared in place, without a library call.
    for (size_t i = 0; i < AToken.size(); ++i)
      if (FData[static_cast<size_t>(FPos) + i] != static_cast<uint8_t>(AToken[i])) return false;
    FPos += static_cast<int64_t>(AToken.size());
    return true;
  }
  bool Keyword(std::string_view AWord) {
    const int64_t at = FPos;
    if (!Opens(AWord) || (FPos < FEnd && IsRegular(FData[FPos]))) {
      FPos = at;
      return false;
    }
    return true;
  }
  bool Integer(int64_t& AValue) {
    SkipWhite();
    const uint8_t* d = FData.data();
    const int64_t start = FPos, end = std::min(FEnd, start + 10);
    int64_t p = start, v = 0;
    while (p < end && static_cast<uint8_t>(d[p] - '0') < 10) v = v * 10 + (d[p++] - '0');
    FPos = p;
    AValue = v;
    return p > start && (p >= FEnd || !IsRegular(d[p]));
  }
  // A name without escapes (an escaped one is left to the parser).
  bool Name(std::string_view& AName) {
    const uint8_t* d = FData.data();
    const int64_t start = FPos + 1;
    int64_t p = start;
    while (p < FEnd && IsRegular(d[p])) {
      if (d[p] == '#') return false;
      ++p;
    }
    FPos = p;
    AName = std::string_view(reinterpret_cast<const char*>(d + start), static_cast<size_t>(p - start));
    return p < FEnd;
  }
  bool SkipValue(int ADepth, bool& AIsRef) {
    AIsRef = false;
    if (ADepth > kMaxNesting) return false;
    SkipWhite();
    if (FPos >= FEnd) return false;
    const uint8_t b = FData[FPos];
    std::string_view name;
    if (b == '/') return Name(name);
    if (b == '(') return SkipLiteral();
    if (b == '<' && FPos + 1 < FEnd && FData[FPos + 1] == '<') {
      FPos += 2;
      for (;;) {
        SkipWhite();
        if (FPos >= FEnd) return false;
        if (Opens(">>")) return true;
        bool ref = false;
        if (FData[FPos] != '/' || !Name(name) || !SkipValue(ADepth + 1, ref)) return false;
      }
    }
    if (b == '<') {
      while (++FPos < FEnd && FData[FPos] != '>')
        if (!IsWhite(FData[FPos]) && !std::isxdigit(FData[FPos])) return false;
      return ++FPos <= FEnd;
    }
    if (b == '[') {
      ++FPos;
      for (;;) {
        SkipWhite();
        if (FPos >= FEnd) return false;
        if (FData[FPos] == ']') {
          ++FPos;
          return true;
        }
        bool ref = false;
        if (!SkipValue(ADepth + 1, ref)) return false;
      }
    }
    if (b == '+' || b == '-' || b == '.' || (b >= '0' && b <= '9')) {
      const uint8_t* d = FData.data();
      const int64_t start = FPos;
      int64_t p = start;
      bool digits = true;
      while (p < FEnd && IsRegular(d[p])) {
        const uint8_t c = d[p++];
        if (static_cast<uint8_t>(c - '0') < 10) continue;
        if (!(c == '+' || c == '-' || c == '.')) return false;
        digits = false;
      }
      FPos = p;
      // "n g R" is a reference: only an integer (of at most ten digits) can start one.
      if (!digits || p - start > 10) return true;
      int64_t g = 0;
      if (Integer(g) && Keyword("R")) {
        AIsRef = true;
        return true;
      }
      FPos = p;
      return true;
    }
    return Keyword("true") || Keyword("false") || Keyword("null");
  }
  bool SkipLiteral() {
    int depth = 0;
    while (FPos < FEnd) {
      const uint8_t c = FData[FPos++];
      if (c == '\\') {
        ++FPos;
      } else if (c == '(') {
        ++depth;
      } else if (c == ')' && --depth == 0) {
        return FPos <= FEnd;
      }
    }
    return false;
  }

  std::span<const uint8_t> FData;
  int64_t FPos;
  int64_t FEnd;
};

std::string NodeName(int32_t ANum) {
  return ANum >= 0 ? Format("Objekt %d", {ANum}) : std::string("ein direkter Knoten");
}

// The strict walk behind PageTreeFaults: it follows the tree as the page walk does (a node
// met twice is not entered again, a page met twice counts twice where the root's Count says
// so) and counts the pages below each node.
class TPageTreeCheck {
 public:
  explicit TPageTreeCheck(TpdfDocument& ADoc) : FDoc(ADoc) {}

  std::vector<std::string> Run() {
    TpdfDict* cat = FDoc.Catalog();
    if (!cat) {
      Add("Seitenbaum: Katalog fehlt.");
      return FFaults;
    }
    TpdfObject* entry = cat->Get("Pages");
    auto* ref = PdfCast<TpdfRef>(entry);
    TpdfDict* root = FDoc.ResolveDict(entry);
    if (!root || !root->IsType("Pages") || !FDoc.ResolveArray(root->Get("Kids"))) {
      Add("Seitenbaum: /Pages im Katalog ist kein Seitenknoten.");
      return FFaults;
    }
    if (!ref) Add("Seitenbaum: /Pages im Katalog ist kein indirektes Objekt.");
    // Repeated pages count as the page walk counts them: only when the root's Count does.
    FDry = true;
    FVisited.insert(root);
    const int64_t listings = Walk(root, ref ? ref->Num() : -1);
    FDry = false;
    FCountRepeats = static_cast<double>(listings) <= FDoc.ResolveNumber(root->Get("Count"), 0);
    FVisited.clear();
    FVisited.insert(root);
    Walk(root, ref ? ref->Num() : -1);
    return FFaults;
  }

 private:
  void Add(std::string AText) {
    if (!FDry && FFaults.size() < TpdfDocument::kMaxPageTreeFaults) FFaults.push_back(std::move(AText));
  }

  // Counts the pages below ANode as the page walk lists them, checking each node's Count on
  // the way back up, and returns the pages below ANode. An explicit stack: a tree may be as
  // deep as the file has objects.
  int64_t Walk(TpdfDict* ANode, int32_t ANum) {
    struct TFrame {
      TpdfDict* Node;
      int32_t Num;
      TpdfArray* Kids;
      int32_t Next;
      int64_t Pages;
    };
    std::vector<TFrame> stack;
    stack.push_back({ANode, ANum, FDoc.ResolveArray(ANode->Get("Kids")), 0, 0});
    while (!stack.empty()) {
      TFrame& f = stack.back();
      if (!f.Kids || f.Next >= f.Kids->Count()) {
        const double count = FDoc.ResolveNumber(f.Node->Get("Count"), -1);
        if (count != static_cast<double>(f.Pages))
          Add(Format("Seitenbaum: /Count %s in %s, aber %d Seiten darunter.",
                     {f.Node->Has("Count") ? FloatToStr(count) : std::string("fehlt"), NodeName(f.Num), f.Pages}));
        const int64_t pages = f.Pages;
        stack.pop_back();
        if (stack.empty()) return pages;
        stack.back().Pages += pages;
        continue;
      }
      const int32_t i = f.Next++;
      TpdfObject* item = f.Kids->Items(i);
      auto* ref = PdfCast<TpdfRef>(item);
      const int32_t num = ref ? ref->Num() : -1;
      TpdfDict* kid = FDoc.ResolveDict(item);
      if (!kid) {
        Add(Format("Seitenbaum: Eintrag %d in /Kids von %s ist keine Seite und kein Seitenknoten.",
                   {int64_t{i} + 1, NodeName(f.Num)}));
        // The walk shows it as a blank page, null excepted.
        if (item && (ref ? ref->Num() > 0 : !PdfCast<TpdfNull>(item))) ++f.Pages;
        continue;
      }
      TpdfArray* kids = FDoc.ResolveArray(kid->Get("Kids"));
      const bool hasKids = kids != nullptr;
      // The page walk's rule: a node with Kids that is not typed /Page is a node, all else a page.
      const bool node = hasKids && !kid->IsType("Page");
      if (!FVisited.insert(kid).second) {
        Add(Format("Seitenbaum: %s kommt mehrfach vor (Schleife oder doppelter Eintrag).", {NodeName(num)}));
        // A page listed twice is still two pages to the walk; a node is entered once.
        if (!node && (FDry || FCountRepeats)) ++f.Pages;
        continue;
      }
      if (!ref)
        Add(Format("Seitenbaum: Eintrag %d in /Kids von %s ist kein indirektes Objekt.",
                   {int64_t{i} + 1, NodeName(f.Num)}));
      if (PdfCast<TpdfStream>(FDoc.Resolve(item)))
        Add(Format("Seitenbaum: %s ist ein Datenstrom, keine Seite.", {NodeName(num)}));
      if (!kid->IsType("Page") && !(hasKids && kid->IsType("Pages")))
        Add(Format(kid->IsType("Pages") ? "Seitenbaum: %s ist ein /Pages-Knoten ohne /Kids."
                                        : "Seitenbaum: %s ist weder /Page noch /Pages.",
                   {NodeName(num)}));
      // Readers that look at Kids before the type take such a page for a node.
      if (hasKids && kid->IsType("Page")) Add(Format("Seitenbaum: %s ist eine Seite mit /Kids.", {NodeName(num)}));
      if (node)
        stack.push_back({kid, num, kids, 0, 0});  // f is not used past this point
      else
        ++f.Pages;
    }
    return 0;
  }

  TpdfDocument& FDoc;
  bool FDry = false, FCountRepeats = false;
  std::vector<std::string> FFaults;
  std::unordered_set<const TpdfDict*> FVisited;
};

}  // namespace

// ---------------------------------------------------------------------------------------
// TpdfPage

TpdfPage::TpdfPage(TpdfDocument* ADocument, TpdfDict* ADict, int32_t ANum, int32_t AGen)
    : FDocument(ADocument), FDict(ADict), FNum(ANum), FGen(AGen) {}

TpdfDict* TpdfPage::LoadDict() const {
  TpdfDocument& doc = *FDocument;
  TpdfDict* d = doc.ResolveDict(doc.GetObject(FNum));
  if (!d) {
    // The skim took it for a page but the parser does not read it: an empty page, not a crash.
    auto empty = std::make_unique<TpdfDict>();
    d = empty.get();
    doc.FGraveyard.push_back(std::move(empty));
  }
  FDict = d;
  doc.FPageDicts.insert(d);
  return d;
}

TpdfObject* TpdfPage::InheritedValue(std::string_view AKey) const {
  TpdfObject* raw = FDocument->InheritedEntry(Dict(), AKey);
  return raw ? FDocument->Resolve(raw) : nullptr;
}

TpdfRect TpdfPage::MediaBox() const {
  const TpdfRect def = TpdfRect::Create(0, 0, 612, 792);
  TpdfArray* a = PdfCast<TpdfArray>(InheritedValue("MediaBox"));
  if (!a || a->Count() < 4) return def;
  double v[4];
  for (int i = 0; i < 4; ++i) v[i] = FDocument->ResolveNumber(a->Items(i), 0);
  TpdfRect r = TpdfRect::Create(v[0], v[1], v[2], v[3]);
  if (r.Width() == 0 || r.Height() == 0) return def;
  return r;
}

TpdfRect TpdfPage::CropBox() const {
  TpdfRect media = MediaBox();
  TpdfArray* a = PdfCast<TpdfArray>(InheritedValue("CropBox"));
  if (!a) return media;
  TpdfRect crop = TpdfRect::FromArray(a, media).Intersect(media);
  return crop.IsEmpty() ? media : crop;
}

int32_t TpdfPage::Rotate() const {
  auto* n = PdfCast<TpdfNumber>(InheritedValue("Rotate"));
  if (!n) return 0;
  // Saturated to keep the modulo in range for absurd values.
  int64_t r = std::clamp<int64_t>(RoundHalfEven(n->Value()), -(int64_t{1} << 40), int64_t{1} << 40);
  return NormaliseRotate(r);
}

void TpdfPage::SetRotate(int32_t ADegrees) { Dict()->PutInt("Rotate", NormaliseRotate(ADegrees)); }

double TpdfPage::ViewWidth() const {
  TpdfRect c = CropBox();
  int32_t r = Rotate();
  return (r == 90 || r == 270) ? c.Height() : c.Width();
}

double TpdfPage::ViewHeight() const {
  TpdfRect c = CropBox();
  int32_t r = Rotate();
  return (r == 90 || r == 270) ? c.Width() : c.Height();
}

TpdfDict* TpdfPage::Resources() const {
  TpdfObject* v = InheritedValue("Resources");
  return v ? FDocument->ResolveDict(v) : nullptr;
}

TpdfDict* TpdfPage::ResourcesForWrite() {
  if (TpdfDict* own = FDocument->ResolveDict(Dict()->Get("Resources"))) return own;
  TpdfDict* inherited = Resources();
  std::unique_ptr<TpdfDict> copy;
  if (inherited) {
    copy.reset(static_cast<TpdfDict*>(inherited->Clone().release()));
  } else {
    copy = std::make_unique<TpdfDict>();
  }
  return Dict()->Put("Resources", std::move(copy));
}

TBytes TpdfPage::ContentData() const {
  TBytes out;
  auto append = [&](TpdfStream* s) {
    if (!s) return;
    // The page's streams share one limit: many large ones make one large page.
    TBytes d = FDocument->StreamData(s, std::max<int64_t>(0, kPdfMaxContentBytes - static_cast<int64_t>(out.size())));
    if (!out.empty()) out.push_back('\n');
    out.insert(out.end(), d.begin(), d.end());
  };
  TpdfObject* c = FDocument->Resolve(Dict()->Get("Contents"));
  if (auto* s = PdfCast<TpdfStream>(c)) {
    append(s);
  } else if (auto* a = PdfCast<TpdfArray>(c)) {
    for (int32_t i = 0; i < a->Count(); ++i) append(FDocument->ResolveStream(a->Items(i)));
  }
  return out;
}

void TpdfPage::SetContentData(const TBytes& AData, bool ACompress) {
  auto s = std::make_unique<TpdfStream>(nullptr, TBytes());
  PdfSetStreamData(s.get(), AData, ACompress);
  Dict()->Put("Contents", FDocument->AddRef(std::move(s)));
}

void TpdfPage::AddContent(const TBytes& AData, bool AFront) {
  auto newStream = [&](TBytes data, bool compress) {
    auto s = std::make_unique<TpdfStream>(nullptr, TBytes());
    PdfSetStreamData(s.get(), std::move(data), compress);
    return FDocument->AddRef(std::move(s));
  };
  TpdfObject* old = Dict()->Get("Contents");
  bool hadContents = old != nullptr;
  auto arr = std::make_unique<TpdfArray>();
  if (AFront) {
    arr->Add(newStream(AData, true));
  } else if (hadContents) {
    arr->Add(newStream(Bytes("q\n"), false));
  }
  if (auto* r = PdfCast<TpdfRef>(old)) {
    TpdfObject* target = FDocument->Resolve(r);
    if (auto* ta = PdfCast<TpdfArray>(target)) {
      for (int32_t i = 0; i < ta->Count(); ++i) arr->Add(ta->Items(i)->Clone());
    } else if (target && target->Kind() == okStream) {
      arr->Add(r->Clone());
    }
  } else if (auto* a = PdfCast<TpdfArray>(old)) {
    for (int32_t i = 0; i < a->Count(); ++i) arr->Add(a->Items(i)->Clone());
  }
  if (!AFront) {
    TBytes data;
    if (hadContents) data = Bytes("\nQ\n");
    data.insert(data.end(), AData.begin(), AData.end());
    arr->Add(newStream(std::move(data), true));
  }
  Dict()->Put("Contents", std::move(arr));
}

TpdfArray* TpdfPage::Annotations(bool ACreate) {
  if (TpdfArray* a = FDocument->ResolveArray(Dict()->Get("Annots"))) return a;
  if (!ACreate) return nullptr;
  return Dict()->Put("Annots", std::make_unique<TpdfArray>());
}

// ---------------------------------------------------------------------------------------
// The page list

TpdfObject* TpdfDocument::InheritedEntry(TpdfDict* ADict, std::string_view AKey) {
  auto usable = [&](TpdfDict* AAt) -> TpdfObject* {
    TpdfObject* raw = AAt->Get(AKey);
    return raw && Resolve(raw) ? raw : nullptr;
  };
  if (!ADict) return nullptr;
  if (TpdfObject* own = usable(ADict)) return own;
  auto& known = FInherited[std::string(AKey)];
  // Up the Parent chain without a fixed depth: it ends where it closes a loop (Brent's check, a
  // few steps past the loop's start and no set of visited nodes), after more links than the
  // file has objects, or at a node whose answer is known.
  const size_t maxSteps = FSlots.size() + 64;
  std::vector<const TpdfDict*> path;
  const TpdfDict* mark = ADict;
  size_t power = 1, run = 0;
  std::pair<const TpdfDict*, TpdfObject*> found{nullptr, nullptr};
  TpdfDict* d = ResolveDict(ADict->Get("Parent"));
  for (size_t step = 0; d && d != mark && step < maxSteps; ++step) {
    if (auto it = known.find(d); it != known.end()) {
      // Kept answers hold while their holder still has the entry.
      if (!it->second.first || it->second.first->Get(AKey) == it->second.second) {
        found = it->second;
        break;
      }
      known.erase(it);
    }
    path.push_back(d);
    if (TpdfObject* v = usable(d)) {
      found = {d, v};
      break;
    }
    d = ResolveDict(d->Get("Parent"));
    if (++run == power) {
      mark = path.back();
      power *= 2;
      run = 0;
    }
  }
  for (const TpdfDict* at : path) known[at] = found;
  return found.second;
}

void TpdfDocument::InvalidatePages() {
  FFlatTree = false;
  FInherited.clear();
  FPages.clear();
  FPageNums.clear();
  FPageDicts.clear();
}

TpdfDict* TpdfDocument::PageRoot(int32_t* ANum) {
  TpdfDict* cat = Catalog();
  TpdfObject* v = cat ? cat->Get("Pages") : nullptr;
  if (ANum) {
    auto* r = PdfCast<TpdfRef>(v);
    *ANum = r ? r->Num() : -1;
  }
  return ResolveDict(v);
}

void TpdfDocument::SettlePageList() {
  if (!FPagesStale) return;
  FPagesStale = false;
  for (auto& p : FPages) FPageGraveyard.push_back(std::move(p));
  InvalidatePages();
}

bool TpdfDocument::SkimsAsPage(int32_t ANum) {
  if (ANum <= 0 || static_cast<size_t>(ANum) >= FSlots.size()) return false;
  const TpdfSlot& s = FSlots[static_cast<size_t>(ANum)];
  if (s.Loaded || s.Obj || s.Deleted || s.Kind != xkInUse || s.Offset < 0 || IsLoading(ANum)) return false;
  if (s.Offset >= static_cast<int64_t>(FData.size())) return false;
  const bool leaf = TKidScanner(FData, s.Offset).Run(ANum) == TKidPeek::Leaf;
  NoteMappedRead(s.Offset, 0);
  return leaf;
}

int32_t TpdfDocument::ChainEnd(const TpdfRef* ARef) {
  // Resolve's own walk, keeping the last number.
  int32_t num = ARef->Num();
  for (int i = 0; i < TpdfObjectLimits::kReferenceChain; ++i) {
    auto* next = PdfCast<TpdfRef>(GetObject(num));
    if (!next) break;
    num = next->Num();
  }
  return num;
}

void TpdfDocument::LoadPages() {
  SettlePageList();
  InvalidatePages();
  TpdfDict* cat = Catalog();
  if (!cat) return;
  TpdfDict* root = ResolveDict(cat->Get("Pages"));
  int64_t expected = root ? root->IntValue("Count", 0) : 0;
  int32_t total = static_cast<int32_t>(std::clamp<int64_t>(expected, INT32_MIN, INT32_MAX));
  std::unordered_set<const TpdfDict*> visited;
  // An explicit stack keeps the walk iterative; kids are pushed in reverse so that they
  // come off in order. No depth limit: every node is entered once, so the walk costs what
  // the file holds however deep its tree goes.
  // Nodes are entered once (a Kids entry naming an ancestor would loop), by dictionary and by
  // the number a reference chain ends at. A page listed again is noted as a repeat: when the
  // root's Count counts the repeats, each listing is a page, as other readers count them;
  // otherwise the page is listed once. Either way the list is bounded by the file's Kids.
  TNumberSet visitedNums, leafNums;
  visitedNums.reserve(FSlots.size());
  leafNums.reserve(FSlots.size());
  std::unordered_set<const TpdfDict*> leafDicts;
  std::vector<size_t> repeats;
  FPageNums.reserve(FSlots.size());
  // Room for the pages the root claims, as far as the file has objects for them: a damaged
  // count costs no more than the file's size.
  FPages.reserve(static_cast<size_t>(std::clamp<int64_t>(expected, 0, static_cast<int64_t>(FSlots.size()))));
  // Each entry with the node whose Kids list it (none for the root) and that node's number.
  struct TEntry {
    TpdfObject* Node;
    TpdfDict* Parent;
    int32_t ParentNum;
  };
  std::vector<TEntry> stack;
  stack.push_back({cat->Get("Pages"), nullptr, -1});
  while (!stack.empty()) {
    const TEntry entry = stack.back();
    TpdfObject* node = entry.Node;
    stack.pop_back();
    auto* ref = PdfCast<TpdfRef>(node);
    if (ref && SkimsAsPage(ref->Num())) {
      if (!leafNums.insert(ref->Num())) repeats.push_back(FPages.size());
      auto page = std::make_unique<TpdfPage>(this, nullptr, ref->Num(), ref->Gen());
      page->FIndex = static_cast<int32_t>(FPages.size());
      FPageNums.insert(ref->Num());
      FPages.push_back(std::move(page));
      PdfProgress(static_cast<int32_t>(FPages.size()), total);
      continue;
    }
    TpdfDict* d = ResolveDict(node);
    if (!d) {
      // A kid the file does not hold (destroyed, free, null, no dictionary) is a blank page to
      // other readers, so that the pages after it keep their numbers. Null (direct or as object
      // number 0) is none: qpdf refuses it.
      if (!entry.Parent || !node || (ref ? ref->Num() <= 0 : PdfCast<TpdfNull>(node) != nullptr)) continue;
      const int32_t num = ref ? ChainEnd(ref) : -1;
      if (ref && !leafNums.insert(num)) repeats.push_back(FPages.size());
      d = StandInPage(entry.Parent, entry.ParentNum, node, ref, num);
      const bool own = num > 0 && GetObject(num) == d;
      auto page = std::make_unique<TpdfPage>(this, d, own ? num : -1, own ? FSlots[static_cast<size_t>(num)].Gen : 0);
      page->FIndex = static_cast<int32_t>(FPages.size());
      if (own) FPageNums.insert(num);
      FPageDicts.insert(d);
      FPages.push_back(std::move(page));
      continue;
    }
    TpdfArray* kids = ResolveArray(d->Get("Kids"));
    if (kids && !d->IsType("Page")) {
      if (!visited.insert(d).second) continue;
      const int32_t num = ref ? ChainEnd(ref) : -1;
      if (ref && !visitedNums.insert(num)) continue;
      for (int32_t i = kids->Count() - 1; i >= 0; --i) stack.push_back({kids->Items(i), d, num});
      continue;
    }
    if (ref ? !leafNums.insert(ChainEnd(ref)) : !leafDicts.insert(d).second) repeats.push_back(FPages.size());
    auto page = std::make_unique<TpdfPage>(this, d, ref ? ref->Num() : -1, ref ? ref->Gen() : 0);
    page->FIndex = static_cast<int32_t>(FPages.size());
    if (ref) FPageNums.insert(ref->Num());
    FPageDicts.insert(d);
    FPages.push_back(std::move(page));
    PdfProgress(static_cast<int32_t>(FPages.size()), total);
  }
  // The Count as other readers take it, through a reference too.
  if (!repeats.empty() && static_cast<double>(FPages.size()) > (root ? ResolveNumber(root->Get("Count"), 0) : 0)) {
    size_t out = 0, next = 0;
    for (size_t i = 0; i < FPages.size(); ++i) {
      if (next < repeats.size() && repeats[next] == i) {
        ++next;
        continue;
      }
      FPages[i]->FIndex = static_cast<int32_t>(out);
      if (out != i) FPages[out] = std::move(FPages[i]);
      ++out;
    }
    FPages.resize(out);
  }
  // A repair during the walk: walk the repaired tree again (a repair runs only once).
  if (FPagesStale) {
    LoadPages();
    return;
  }
  FStandInPageCount = 0;
  for (const auto& page : FPages) {
    if (!FStandIns.count(page->FDict)) continue;
    ++FStandInPageCount;
    // Said once per kid, also when a repair made the walk start again.
    if (FStandInsUnsaid.erase(page->FDict))
      AddWarning({.Num = page->FNum, .Pattern = "Seite %d fehlt in der Datei und wird leer gezeigt.",
                  .Args = {int64_t{page->FIndex} + 1}});
  }
}

TpdfDict* TpdfDocument::StandInPage(TpdfDict* AParent, int32_t AParentNum, TpdfObject* AKid, const TpdfRef* ARef,
                                    int32_t ANum) {
  // A direct kid keeps its page. A number that lost its page to a repair gets a new one,
  // without a second warning.
  if (!ARef)
    if (auto it = FStandInFor.find(AKid); it != FStandInFor.end()) return it->second;
  const bool known = ARef && !FStandInNums.insert(ANum).second;
  auto page = std::make_unique<TpdfDict>();
  TpdfDict* d = page.get();
  d->PutName("Type", "Page");
  if (AParentNum > 0 && static_cast<size_t>(AParentNum) < FSlots.size())
    d->PutRef("Parent", AParentNum, FSlots[static_cast<size_t>(AParentNum)].Gen);
  // The tree's attributes as they stand, so that the page keeps its size wherever it is written.
  for (const char* key : kInheritable) {
    if (TpdfObject* v = InheritedEntry(AParent, key))
      d->Put(key, v->Clone());
    else if (std::string_view(key) == "MediaBox")
      d->Put(key, TpdfArray::FromNumbers({0, 0, 612, 792}));
  }
  TpdfObject* held = ANum > 0 ? GetObject(ANum) : nullptr;
  // A number beyond the table is not made room for: a damaged reference would cost its size.
  if (ANum > 0 && static_cast<size_t>(ANum) < FSlots.size() && (!held || PdfCast<TpdfNull>(held))) {
    // Nothing else can mean that number: the page takes it, so that writers write it where the
    // tree and any destination name it.
    TpdfSlot& s = FSlots[static_cast<size_t>(ANum)];
    if (s.Obj) FGraveyard.push_back(std::move(s.Obj));
    s.Obj = std::move(page);
    s.Loaded = true;
    s.Deleted = false;
    s.FromFile = false;
    s.Hash.clear();
    s.Kind = xkInUse;
    s.Gen = ARef && ARef->Num() == ANum ? ARef->Gen() : 0;
  } else {
    // The number holds something else (a number, an array) that may serve elsewhere, or lies
    // beyond the table: the page stands in the list alone.
    FGraveyard.push_back(std::move(page));
  }
  if (!ARef) FStandInFor[AKid] = d;
  FStandIns.insert(d);
  if (!known) FStandInsUnsaid.insert(d);
  return d;
}

TpdfPage* TpdfDocument::GetPage(int32_t AIndex) {
  SettlePageList();
  if (FPages.empty()) LoadPages();
  if (AIndex < 0 || static_cast<size_t>(AIndex) >= FPages.size())
    throw EpdfError(Format("Seite %d gibt es nicht (%d Seiten).", {int64_t{AIndex} + 1, FPages.size()}));
  return FPages[static_cast<size_t>(AIndex)].get();
}

int32_t TpdfDocument::PageCount() {
  SettlePageList();
  if (FPages.empty()) LoadPages();
  return static_cast<int32_t>(FPages.size());
}

void TpdfDocument::FlattenPageTree() {
  // A tree this document flattened itself stays flat through page inserts: no second walk.
  if (FFlatTree && !FPagesStale && !FPages.empty()) return;
  LoadPages();
  TpdfDict* cat = Catalog();
  if (!cat) {
    // Without a catalog there is nothing to hang pages on: give the document one.
    auto c = std::make_unique<TpdfDict>();
    c->PutName("Type", "Catalog");
    cat = c.get();
    FTrailer->PutRef("Root", AddObject(std::move(c)), 0);
  }
  int32_t rootNum = -1;
  auto* rootRef = PdfCast<TpdfRef>(cat->Get("Pages"));
  TpdfDict* root = rootRef ? PdfCast<TpdfDict>(GetObject(rootRef->Num())) : nullptr;
  // A catalog that points straight at a page: that page cannot also be the root.
  if (root && (FPageDicts.count(root) || FPageNums.count(rootRef->Num()))) root = nullptr;
  if (root) {
    rootNum = rootRef->Num();
  } else {
    auto r = std::make_unique<TpdfDict>();
    r->PutName("Type", "Pages");
    root = r.get();
    rootNum = AddObject(std::move(r));
  }
  // A leaf typed as something else (a font listed in /Kids) is taken as a page, but it is still
  // that other object for whoever refers to it: the page becomes a copy of its own, so that the
  // page entries below never land in the font.
  // A stream listed in /Kids (a content stream) is no page to other readers at all: its
  // dictionary goes the same way, without what describes the data.
  // A type no reader knows ("PaNe" for "Page") names nothing else: that leaf is retyped in place,
  // as other readers take it, so that what refers to it (an annotation's /P) still finds the page.
  for (auto& page : FPages) {
    const bool stream = page->FNum > 0 && PdfCast<TpdfStream>(GetObject(page->FNum));
    if (!stream && (page->FNum < 0 || !page->Dict()->Has("Type") || page->Dict()->IsType("Page") ||
                    page->Dict()->IsType("Pages") || !IsKnownObjectType(page->Dict())))
      continue;
    auto copy = page->Dict()->Clone();
    if (stream)
      for (const char* key : {"Length", "Filter", "DecodeParms", "F", "FFilter", "FDecodeParms", "DL"})
        static_cast<TpdfDict*>(copy.get())->Remove(key);
    page->FDict = static_cast<TpdfDict*>(copy.get());
    page->Dict()->PutName("Type", "Page");
    page->FNum = AddObject(std::move(copy));
    page->FGen = 0;
  }
  // Pages first: their dictionaries may live inside the old root, which replacing the
  // catalog's entry below frees.
  for (auto& page : FPages) {
    for (const char* key : kInheritable) {
      if (page->Dict()->Has(key)) continue;
      TpdfObject* v = InheritedEntry(page->Dict(), key);
      if (v) {
        page->Dict()->Put(key, v->Clone());
      } else if (std::string_view(key) == "MediaBox") {
        page->Dict()->Put(key, TpdfArray::FromNumbers({0, 0, 612, 792}));
      }
    }
  }
  auto kids = std::make_unique<TpdfArray>();
  kids->Reserve(FPages.size());
  TNumberSet listed;
  listed.reserve(FSlots.size());
  for (auto& page : FPages) {
    // A page object listed again becomes a page of its own (a copy sharing its content and
    // resources), as other writers do: a tree naming one object twice is damaged to them.
    if (page->FNum >= 0 && !listed.insert(page->FNum)) {
      auto copy = page->Dict()->Clone();
      page->FDict = static_cast<TpdfDict*>(copy.get());
      page->FNum = AddObject(std::move(copy));
      page->FGen = 0;
      listed.insert(page->FNum);
    } else if (page->FNum < 0) {
      // A direct page dictionary becomes an object of its own.
      auto copy = page->Dict()->Clone();
      page->FDict = static_cast<TpdfDict*>(copy.get());
      page->FNum = AddObject(std::move(copy));
      page->FGen = 0;
    }
    kids->Add(std::make_unique<TpdfRef>(page->FNum, page->FGen));
    page->Dict()->PutRef("Parent", rootNum, 0);
  }
  if (!rootRef || rootRef->Num() != rootNum) {
    // A direct old root holds the dictionaries of pages handed out before: it is kept.
    if (TpdfObjectPtr old = cat->Extract("Pages")) FGraveyard.push_back(std::move(old));
    cat->PutRef("Pages", rootNum, 0);
  }
  int32_t count = kids->Count();
  root->Put("Kids", std::move(kids));
  root->PutInt("Count", count);
  for (const char* key : kInheritable) root->Remove(key);
  if (!root->IsType("Pages")) root->PutName("Type", "Pages");
  root->Remove("Parent");
  LoadPages();
  FFlatTree = true;
}

std::vector<std::string> TpdfDocument::PageTreeFaults() { return TPageTreeCheck(*this).Run(); }

bool TpdfDocument::RebuildPageTree(bool AAlways) {
  if (!AAlways && PageTreeFaults().empty()) return false;
  FFlatTree = false;
  // Saving rebuilds a damaged tree too: pages handed out before stay valid, as after a repair.
  FPagesStale = !FPages.empty();
  FlattenPageTree();
  // The page walk takes an untyped leaf for a page; other readers want it said.
  // Kids in a leaf make it a node to readers that look at Kids first.
  for (auto& page : FPages) {
    if (!page->Dict()->IsType("Page")) page->Dict()->PutName("Type", "Page");
    page->Dict()->Remove("Kids");
  }
  return true;
}

TpdfPage* TpdfDocument::InsertPage(int32_t AIndex, const TpdfRect& AMediaBox) {
  FlattenPageTree();
  int32_t rootNum = -1;
  TpdfDict* root = PageRoot(&rootNum);
  auto* kids = PdfCast<TpdfArray>(root->Get("Kids"));
  if (AIndex < 0 || AIndex > kids->Count()) AIndex = kids->Count();
  auto page = std::make_unique<TpdfDict>();
  page->PutName("Type", "Page");
  page->PutRef("Parent", rootNum, 0);
  page->Put("MediaBox", AMediaBox.ToArray());
  page->Put("Resources", std::make_unique<TpdfDict>());
  TpdfDict* dict = page.get();
  int32_t num = AddObject(std::move(page));
  kids->Insert(AIndex, std::make_unique<TpdfRef>(num, 0));
  root->PutInt("Count", kids->Count());
  if (!FFlatTree || FPagesStale || static_cast<int32_t>(FPages.size()) != kids->Count() - 1) {
    LoadPages();
    return GetPage(AIndex);
  }
  // The list follows the flat Kids array, so the new page slots in without a walk.
  auto entry = std::make_unique<TpdfPage>(this, dict, num, 0);
  FPageNums.insert(num);
  FPageDicts.insert(dict);
  FPages.insert(FPages.begin() + AIndex, std::move(entry));
  for (size_t i = static_cast<size_t>(AIndex); i < FPages.size(); ++i) FPages[i]->FIndex = static_cast<int32_t>(i);
  return FPages[static_cast<size_t>(AIndex)].get();
}

void TpdfDocument::DeletePage(int32_t AIndex) {
  FlattenPageTree();
  TpdfDict* root = PageRoot(nullptr);
  auto* kids = PdfCast<TpdfArray>(root->Get("Kids"));
  if (AIndex < 0 || AIndex >= kids->Count()) throw EpdfError(Format("Seite %d gibt es nicht.", {int64_t{AIndex} + 1}));
  kids->Delete(AIndex);
  root->PutInt("Count", kids->Count());
  LoadPages();
}

void TpdfDocument::MovePage(int32_t AFrom, int32_t ATo) {
  FlattenPageTree();
  TpdfDict* root = PageRoot(nullptr);
  auto* kids = PdfCast<TpdfArray>(root->Get("Kids"));
  int32_t n = kids->Count();
  if (AFrom < 0 || AFrom >= n || ATo < 0 || ATo >= n) throw EpdfError("Seite verschieben: ungültige Position.");
  if (AFrom != ATo) {
    TpdfObjectPtr item = kids->Extract(AFrom);
    kids->Insert(ATo, std::move(item));
  }
  LoadPages();
}

void TpdfDocument::ImportPages(TpdfDocument* ASource, std::span<const int32_t> AIndices, int32_t AAt) {
  FlattenPageTree();
  int32_t rootNum = -1;
  TpdfDict* root = PageRoot(&rootNum);
  auto* kids = PdfCast<TpdfArray>(root->Get("Kids"));
  if (AAt < 0 || AAt > kids->Count()) AAt = kids->Count();
  std::unordered_map<int32_t, int32_t> map;
  int32_t done = 0;
  // Count stays consistent even when a bad index ends the import half way.
  struct TCountFix {
    TpdfDocument* Doc;
    ~TCountFix() {
      int32_t rn = -1;
      if (TpdfDict* r = Doc->PageRoot(&rn))
        if (auto* k = PdfCast<TpdfArray>(r->Get("Kids"))) r->PutInt("Count", k->Count());
      Doc->InvalidatePages();
    }
  } fix{this};
  for (int32_t index : AIndices) {
    // Everything needed from the source page is read before importing: importing may
    // rebuild the source's page list when the source is this document.
    TpdfPage* src = ASource->GetPage(index);
    TpdfDict* srcDict = src->Dict();
    TpdfObject* inherited[4];
    for (int k = 0; k < 4; ++k)
      inherited[k] = srcDict->Has(kInheritable[k]) ? nullptr : ASource->InheritedEntry(srcDict, kInheritable[k]);
    TpdfObjectPtr copy = ImportObject(ASource, srcDict, map);
    auto* d = static_cast<TpdfDict*>(copy.get());
    for (int k = 0; k < 4; ++k)
      if (inherited[k] && !d->Has(kInheritable[k])) d->Put(kInheritable[k], ImportObject(ASource, inherited[k], map));
    d->Remove("StructParents");
    d->Remove("B");
    d->PutRef("Parent", rootNum, 0);
    int32_t num = AddObject(std::move(copy));
    kids->Insert(AAt + done, std::make_unique<TpdfRef>(num, 0));
    ++done;
  }
}
