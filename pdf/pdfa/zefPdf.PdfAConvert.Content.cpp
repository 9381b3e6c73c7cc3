// Converter: content streams and the walk over the resources they use.
#include <algorithm>

#include "pdf/core/zefPdf.Document.h"
#include "pdf/core/zefPdf.Filters.h"
#include "pdf/core/zefPdf.Limits.h"
#include "pdf/core/zefPdf.Parser.h"
#include "pdf/pdfa/zefPdf.PdfAConvert.h"
#include "pdf/text/zefPdf.Content.h"
#include "pdf/text/zefPdf.Font.h"
#include "pdf/text/zefPdf.FontProgram.h"
#include "pdf/text/zefPdf.TrueType.h"
#include "platform/rtl/zefRtl.Translate.h"
#include "platform/rtl/zefRtl.Unicode.h"

namespace {
// q nesting and name lengths the format allows.
constexpr int32_t kMaxQDepth = 28;
// A name over this many bytes is shortened, except in part 4, where these limits do not apply.
constexpr size_t kMaxNameBytes = 127;
constexpr size_t kShortNameChars = 100;

constexpr std::pair<std::string_view, std::string_view> kAbbreviations[] = {
    {"AHx", "ASCIIHexDecode"}, {"A85", "ASCII85Decode"},   {"LZW", "LZWDecode"}, {"Fl", "FlateDecode"},
    {"RL", "RunLengthDecode"}, {"CCF", "CCITTFaxDecode"},  {"DCT", "DCTDecode"}, {"G", "DeviceGray"},
    {"RGB", "DeviceRGB"},      {"CMYK", "DeviceCMYK"}};
// LZWDecode is missing from the list, so FixInlineImage decodes images that use it.
constexpr std::string_view kInlineFilters[] = {"ASCIIHexDecode",  "ASCII85Decode",  "FlateDecode",
                                               "RunLengthDecode", "CCITTFaxDecode", "DCTDecode"};

// Graphics state parameters a dropped q/Q pair must put back by hand; the order is the
// order they are written in.
enum TStateItem : uint8_t {
  // The order is relied on elsewhere: each colour directly follows its space, so that item - 1 and
  // item + 1 lead from one to the other. siCount is both the array size and the mark for "no
  // item".
  siLineWidth, siCap, siJoin, siMiter, siDash, siIntent, siFlat,
  siFillSpace, siFillColor, siStrokeSpace, siStrokeColor,
  siCharSpace, siWordSpace, siScale, siLeading, siFont, siRender, siRise, siCount
};

// The operator's state item, siCount when it sets none of them.
TStateItem StateItemOf(TpdfOp AOp) {
  using O = TpdfOp;
  // g, rg, k and their stroke forms count as colour here although they set the space too; callers
  // treat the space separately. gs is absent because it can change many items at once.
  switch (AOp) {
    case O::w: return siLineWidth;
    case O::J: return siCap;
    case O::j: return siJoin;
    case O::M: return siMiter;
    case O::d: return siDash;
    case O::ri: return siIntent;
    case O::i: return siFlat;
    case O::cs: return siFillSpace;
    case O::sc: case O::scn: case O::g: case O::rg: case O::k: return siFillColor;
    case O::CS: return siStrokeSpace;
    case O::SC: case O::SCN: case O::G: case O::RG: case O::K: return siStrokeColor;
    case O::Tc: return siCharSpace;
    case O::Tw: return siWordSpace;
    case O::Tz: return siScale;
    case O::TL: return siLeading;
    case O::Tf: return siFont;
    case O::Tr: return siRender;
    case O::Ts: return siRise;
    default: return siCount;
  }
}

// What a state item is at the start of a content stream, as an operation.
std::string_view InitialState(TStateItem AItem) {
  // Used where a saved value is empty, which means that the stream had not set the item before.
  switch (AItem) {
    case siLineWidth: return "1 w\n";
    case siCap: return "0 J\n";
    case siJoin: return "0 j\n";
    case siMiter: return "10 M\n";
    case siDash: return "[] 0 d\n";
    case siIntent: return "/RelativeColorimetric ri\n";
    case siFlat: return "0 i\n";
    case siFillSpace: return "/DeviceGray cs\n";
    case siStrokeSpace: return "/DeviceGray CS\n";
    case siCharSpace: return "0 Tc\n";
    case siWordSpace: return "0 Tw\n";
    case siScale: return "100 Tz\n";
    case siLeading: return "0 TL\n";
    case siRender: return "0 Tr\n";
    case siRise: return "0 Ts\n";
    default: return "";  // no colour beyond the space's initial one, no font
  }
}

// One q level: the state items changed inside it with their values before, the font, and
// for a dropped q the matrices applied inside.
struct TQLevel {
  bool Dropped = false;
  size_t Mark = 0;  // a dropped level: the replay log's length at its q
  // Holds an item once, with its value from before the first change in this level; an empty value
  // stands for the initial state.
  std::vector<std::pair<TStateItem, std::string>> Saved;
  TpdfDict* Font = nullptr;
  TpdfMatrix Cm;
  // Equal levels opened one inside the other with nothing changed yet, held as one entry:
  // hostile content opens a million of them.
  int64_t Count = 1;
  // Only untouched levels may be folded into one entry, because a change belongs to a single
  // level.
  bool Untouched() const { return Saved.empty() && Cm == TpdfMatrix{}; }
};

void AppendBytes(std::string& AOut, const TBytes& ABytes) {
  AOut.append(reinterpret_cast<const char*>(ABytes.data()), ABytes.size());
}

// The name's first 100 characters, and no more than 127 bytes, cut at a character boundary.
std::string CutName(const std::string& AName, size_t AMaxBytes = kMaxNameBytes) {
  // A character that would cross the byte limit is left out whole: 130 ASCII characters are cut to
  // 100, while 60 characters of three bytes are cut to 42, as the 43rd would end at byte 129.
  size_t pos = 0;
  size_t chars = 0;
  while (pos < AName.size() && chars < kShortNameChars) {
    size_t next = pos;
    Utf8Next(AName, next);
    if (next > AMaxBytes) break;
    pos = next;
    ++chars;
  }
  return AName.substr(0, pos);
}

// The resource subdictionary in which an operator looks up its name operand; empty for operators
// that name no resource, whose names are then merely cut.
std::string_view ResourceCategory(TpdfOp AOp) {
  switch (AOp) {
    case TpdfOp::Do: return "XObject";
    case TpdfOp::gs: return "ExtGState";
    case TpdfOp::cs:
    case TpdfOp::CS: return "ColorSpace";
    case TpdfOp::scn:
    case TpdfOp::SCN: return "Pattern";
    case TpdfOp::sh: return "Shading";
    case TpdfOp::Tf: return "Font";
    case TpdfOp::BDC:
    case TpdfOp::DP: return "Properties";
    default: return {};
  }
}

}  // namespace

namespace zef::pdf::pdfa {

// A name that is no key of the category is simply cut. For a key a free short name is sought and,
// when ARename is set, the entry moves to it, so that content and resources keep matching.
std::string TConverter::ShortName(TpdfDict* ARes, std::string_view ACategory, const std::string& AName, bool ARename) {
  TpdfDict* dict = ARes && !ACategory.empty() ? FDoc->DictDict(ARes, ACategory) : nullptr;
  if (!dict || !dict->Has(AName)) return CutName(AName);
  const auto key = std::make_tuple(static_cast<const TpdfDict*>(ARes), std::string(ACategory), AName);
  if (auto it = FShortNames.find(key); it != FShortNames.end()) return it->second;
  // Room for a number behind the cut name, so that renamed keys stay unique.
  const std::string base = CutName(AName, kMaxNameBytes - 8);
  // When the cut name is taken, "_2", "_3" and so on are tried: of two keys sharing their first
  // 100 ASCII characters, the second one renamed gets "_2".
  std::string name = base;
  for (int32_t n = 2; dict->Has(name); ++n) name = base + "_" + std::to_string(n);
  // The scan only has to learn that a change is due; the resources stay as they are until a pass
  // writes.
  if (!ARename) return name;
  dict->Put(name, dict->Extract(AName));
  FShortNames.emplace(key, name);
  return name;
}

// Works on the parsed copy of the image, so calling it in the scan leaves the stream's bytes
// alone; AQuiet keeps that pass from adding notes. Keys may be abbreviated or written out, and the
// short form wins when both are present.
void TConverter::FixInlineImage(TpdfStream* AImage, bool& AChanged, bool AQuiet) {
  TpdfDict* d = AImage->Dict();
  TpdfObject* cs = d->Has("CS") ? d->Get("CS") : d->Get("ColorSpace");
  if (auto* n = PdfCast<TpdfName>(cs)) NoteColorSpaceName(n->Value());
  TpdfObject* interp = d->Has("I") ? d->Get("I") : d->Get("Interpolate");
  // Only a true Interpolate is removed; false is allowed and stays.
  if (auto* b = PdfCast<TpdfBool>(interp); b && b->Value()) {
    d->Remove("I");
    d->Remove("Interpolate");
    AChanged = true;
  }
  TpdfObject* filter = d->Has("F") ? d->Get("F") : d->Get("Filter");
  std::vector<std::string> names;
  if (auto* n = PdfCast<TpdfName>(filter)) {
    names.push_back(n->Value());
  } else if (auto* a = PdfCast<TpdfArray>(filter)) {
    for (int32_t i = 0; i < a->Count(); ++i)
      if (auto* item = PdfCast<TpdfName>(a->Items(i))) names.push_back(item->Value());
  }
  bool allowed = true;
  // The names are expanded not just for the comparison: the temporary stream below is built with
  // the long forms. An image without a filter leaves the list empty and counts as allowed.
  for (std::string& name : names) {
    for (const auto& [abbr, full] : kAbbreviations)
      if (name == abbr) {
        name = std::string(full);
        break;
      }
    if (!InNames(kInlineFilters, name)) allowed = false;
  }
  if (allowed) return;
  try {
    auto dict = std::make_unique<TpdfDict>();
    auto list = std::make_unique<TpdfArray>();
    for (const std::string& name : names) list->AddName(name);
    dict->Put("Filter", std::move(list));
    if (TpdfObject* parms = d->Has("DP") ? d->Get("DP") : d->Get("DecodeParms")) dict->Put("DecodeParms", parms->Clone());
    TpdfStream temp(std::move(dict), AImage->Data());
    // Inline images cannot contain indirect references, so the resolver hands objects back as they
    // are.
    TpdfDecodeResult r = PdfDecodeStream(&temp, [](TpdfObject* o) { return o; });
    TpdfObjectPtr imageParams = r.ImageParams ? r.ImageParams->Clone() : nullptr;
    AImage->SetData(std::move(r.Data));
    for (const char* key : {"F", "Filter", "DP", "DecodeParms"}) d->Remove(key);
    // An image filter the decoder leaves in place is still needed to read the data, so it goes
    // back in with its parameters after the old entries are removed.
    if (!r.ImageFilter.empty()) {
      d->PutName("F", r.ImageFilter);
      if (imageParams) d->Put("DP", std::move(imageParams));
    }
    AChanged = true;
    if (!AQuiet) AddNote(RtlTr("Unzulässige Filter (z. B. LZW) durch Flate ersetzt."));
  } catch (const Exception&) {
    if (!AQuiet) AddNote(RtlTr("Inline-Bild mit unzulässigem Filter nicht dekodierbar."));
  }
}

// Each pass parses AData from the start and resets both flags, so an abandoned pass leaves no
// output behind. AData itself comes back when nothing changes.
std::vector<uint8_t> TConverter::RewriteContent(const std::vector<uint8_t>& AData, TpdfDict* ARes, bool& AChanged) {
  AChanged = false;
  bool bail = false;
  // Most streams need nothing: find that out without writing anything.
  RewritePass(AData, ARes, TPass::Scan, AChanged, bail);
  if (!AChanged) return AData;
  std::vector<uint8_t> out = RewritePass(AData, ARes, TPass::Write, AChanged, bail);
  if (!bail) return out;
  // A too-deep pair clips or sets an ExtGState, which no operator undoes: the deepest kept
  // level is closed and opened again with what was set in it replayed.
  out = RewritePass(AData, ARes, TPass::WriteReplayDeepQ, AChanged, bail);
  if (!bail) return out;
  AddNote(RtlTr("Zu tief verschachtelte q/Q-Paare mit Beschneidung oder Grafikzustand belassen."));
  // This pass drops no q and so has no reason to bail; the other repairs are still made. If the
  // deep nesting was the sole finding, AChanged ends up false and the original bytes are returned.
  out = RewritePass(AData, ARes, TPass::WriteKeepDeepQ, AChanged, bail);
  return AChanged ? out : AData;
}

// Walks the operators once, repairing operands and, outside the scan, writing each operation anew.
// Alongside the output it tracks the q levels and the graphics state, which it needs to undo a q/Q
// pair that is left out.
std::vector<uint8_t> TConverter::RewritePass(const std::vector<uint8_t>& AData, TpdfDict* ARes, TPass APass,
                                             bool& AChanged, bool& ABail) {
  AChanged = false;
  ABail = false;
  const bool write = APass != TPass::Scan;
  const bool limits = FPart != 4;
  // Longer strings are cut to this many bytes.
  const size_t stringLimit = FPart == 1 ? 65535 : 32767;
  const bool rename = write && !FOpt.FontsOnly;
  bool noteUnknown = false, noteDeepQ = false;
  TpdfDict* font = nullptr;
  std::vector<TQLevel> levels;  // open q levels, written or dropped, equal untouched ones folded
  int64_t depth = 0;            // open q levels
  int64_t dropped = 0;          // dropped levels among them
  // The innermost level, unfolded from its equals to be changed alone.
  auto innermost = [&]() -> TQLevel& {
    // An entry standing for five equal levels becomes one for four plus a single new one; without
    // the split a change would count for all five. The levels must not be empty.
    if (levels.back().Count > 1) {
      --levels.back().Count;
      TQLevel single;
      single.Dropped = levels.back().Dropped;
      single.Font = levels.back().Font;
      single.Mark = levels.back().Mark;
      levels.push_back(std::move(single));
    }
    return levels.back();
  };
  // The current value of each item, kept as the operator line that set it, so it can be written
  // out again verbatim; empty means still initial.
  std::array<std::string, siCount> state;
  std::string out;
  if (write) out.reserve(AData.size() + AData.size() / 4);
  // The replay of the deepest kept level: what was set in it since its q, in order (clips as
  // their path with "n", a colour or parameter set again only once after the innermost mark).
  const bool replay = APass == TPass::WriteReplayDeepQ;
  struct TReplayLine {
    std::string Line;
    TStateItem Item;
    bool Dead = false;
  };
  std::vector<TReplayLine> log;
  std::string pendingPath;
  bool clipPending = false;
  size_t floor = 0;           // entries below this belong to outer levels and stay
  size_t replayed = 0;        // bytes written by replays, bounded against hostile content
  // Each closed dropped level may write the log again, which can grow quadratically. The bound is
  // four times the input plus 1 MiB: 100000 bytes allow 1448576.
  const size_t replayBudget = AData.size() * 4 + (size_t(1) << 20);
  auto recordReplay = [&](TpdfOp o, const std::string& ALine) {
    using O = TpdfOp;
    switch (o) {
      case O::m: case O::l: case O::c: case O::v: case O::y: case O::h: case O::re:
        // Path pieces are held back because their use is known only at the painting operator: with
        // a clip pending they are logged, otherwise forgotten, as painting must not happen twice.
        pendingPath += ALine;
        return;
      case O::W: case O::WStar:
        clipPending = true;
        pendingPath += ALine;
        return;
      case O::f: case O::F: case O::fStar: case O::S: case O::s: case O::B: case O::BStar: case O::b:
      case O::bStar: case O::n:
        if (clipPending) log.push_back({pendingPath + "n\n", siCount});
        pendingPath.clear();
        clipPending = false;
        return;
      case O::cm: case O::gs:
        // Logged without an item, so a later line never marks it dead: transformations and
        // graphics state dictionaries add up, and their order matters.
        log.push_back({ALine, siCount});
        return;
      default:
        break;
    }
    const TStateItem item = StateItemOf(o);
    if (item == siCount) return;
    // A space, or a device colour (which sets its space too), makes the side's earlier space and
    // colour moot; a colour the earlier colour.
    const bool fillSide = item == siFillSpace || item == siFillColor;
    const bool strokeSide = item == siStrokeSpace || item == siStrokeColor;
    const bool setsSpace = item == siFillSpace || item == siStrokeSpace || o == O::g || o == O::rg || o == O::k ||
                           o == O::G || o == O::RG || o == O::K;
    // Starts at floor, since entries below it are needed again when the inner level closes. After
    // "1 w", a dropped q and "2 w", floor is 1: "1 w" stays alive and is what the replay after the
    // Q writes.
    for (size_t i = floor; i < log.size(); ++i) {
      TReplayLine& e = log[i];
      if (e.Dead || e.Item == siCount) continue;
      if (e.Item == item) e.Dead = true;
      else if (setsSpace && fillSide && (e.Item == siFillSpace || e.Item == siFillColor)) e.Dead = true;
      else if (setsSpace && strokeSide && (e.Item == siStrokeSpace || e.Item == siStrokeColor)) e.Dead = true;
    }
    log.push_back({ALine, item});
  };

  auto setState = [&](TStateItem AItem, std::string AValue) {
    // Only the first change within a level saves the old value: "1 w" outside with "2 w" and "3 w"
    // inside leaves "1 w" in Saved. Outside any q there is nothing to return to.
    if (!levels.empty()) {
      auto& saved = innermost().Saved;
      if (std::none_of(saved.begin(), saved.end(), [&](const auto& e) { return e.first == AItem; }))
        saved.emplace_back(AItem, state[AItem]);
    }
    state[AItem] = std::move(AValue);
  };
  // Fixes a number or string in place or through AReplace; arrays recursively.
  std::vector<TpdfObjectPtr> keep;
  // Replacements are owned by keep until the next operation, and their addresses survive its
  // growth because it holds pointers. Strings are cut in place; a replaced array item is cloned,
  // as the array needs an object of its own.
  std::function<TpdfObject*(TpdfObject*, bool)> fixOperand = [&](TpdfObject* AObj, bool AStrings) -> TpdfObject* {
    if (!limits || !AObj) return AObj;
    if (AObj->Kind() == okNumber) {
      if (TpdfObjectPtr r = ClampNumber(AObj)) {
        AChanged = true;
        keep.push_back(std::move(r));
        return keep.back().get();
      }
    } else if (AStrings && AObj->Kind() == okString) {
      auto* s = static_cast<TpdfString*>(AObj);
      if (s->Bytes().size() > stringLimit) {
        TBytes b = s->Bytes();
        b.resize(stringLimit);
        s->SetBytes(std::move(b));
        AChanged = true;
      }
    } else if (AStrings && AObj->Kind() == okArray) {
      auto* a = static_cast<TpdfArray*>(AObj);
      for (int32_t i = 0; i < a->Count(); ++i) {
        TpdfObject* item = a->Items(i);
        TpdfObject* fixed = fixOperand(item, true);
        if (fixed != item) a->Put(i, fixed->Clone());
      }
    }
    return AObj;
  };

  try {
    // Every operation goes through the same steps: operand limits, its own repair, its line.
    std::vector<TpdfObject*> ops;
    TpdfEachOperator walk([&](TpdfOp o, const TpdfContentParser& parser) {
      keep.clear();
      ops.clear();
      for (const TpdfObjectPtr& o : parser.Operands()) ops.push_back(o.get());
      // Operand limits.
      const std::string_view category = ResourceCategory(o);
      for (size_t i = 0; i < ops.size(); ++i) {
        ops[i] = fixOperand(ops[i], o != TpdfOp::BI);
        auto* n = PdfCast<TpdfName>(ops[i]);
        // Part 4 has no such limit, so its names pass unchanged, like those of up to 127 bytes.
        if (!limits || !n || n->Value().size() <= kMaxNameBytes) continue;
        // Only the operand that names a resource renames it.
        const bool names = (o == TpdfOp::BDC || o == TpdfOp::DP)    ? i == 1
                           : (o == TpdfOp::scn || o == TpdfOp::SCN) ? i + 1 == ops.size()
                                                                    : i == 0;
        // With an empty category ShortName merely cuts the name, as for the tag in front of the
        // property list name of BDC.
        keep.push_back(std::make_unique<TpdfName>(
            ShortName(ARes, names ? category : std::string_view(), n->Value(), rename && names)));
        ops[i] = keep.back().get();
        AChanged = true;
      }
      std::string line;
      bool drop = false;
      bool written = false;  // the line is already in the output
      if (!PdfAKnownOperator(o)) {
        drop = true;
        noteUnknown = true;
        AChanged = true;
      } else if (o == TpdfOp::q) {
        TQLevel level;
        level.Font = font;
        // depth - dropped is the number of kept levels. With 28 of them open the 29th q is
        // dropped, and so is any further one until a kept level closes; dropped levels therefore
        // always lie inside the kept ones.
        if (depth - dropped >= kMaxQDepth && FPart != 4 &&
            APass != TPass::WriteKeepDeepQ) {
          level.Dropped = true;
          level.Mark = log.size();
          floor = log.size();
          ++dropped;
          drop = true;
          noteDeepQ = true;
          AChanged = true;
        } else if (replay && depth - dropped + 1 == kMaxQDepth) {
          log.clear();
          pendingPath.clear();
          clipPending = false;
          floor = 0;
        }
        ++depth;
        // Joins the new level to the entry before it when nothing tells them apart, so a long run
        // of q takes one entry instead of one each.
        if (!levels.empty() && levels.back().Dropped == level.Dropped && levels.back().Font == level.Font &&
            levels.back().Mark == level.Mark && levels.back().Untouched())
          ++levels.back().Count;
        else
          levels.push_back(std::move(level));
      } else if (o == TpdfOp::Q) {
        if (levels.empty()) {
          // an unbalanced Q stays as it is
        } else {
          --depth;
          // Going through innermost() splits a folded entry first, so pop_back removes exactly one
          // level.
          TQLevel level = std::move(innermost());
          levels.pop_back();
          if (level.Dropped) {
            --dropped;
            drop = true;
            if (replay) {
              // Back to the deepest kept level's start, then what it and the outer dropped levels set.
              std::string again = "Q\nq\n";
              // Entries below Mark were set before the dropped q; what came after it belongs to
              // the closing pair and is cut off next.
              for (size_t i = 0; i < level.Mark && i < log.size(); ++i)
                if (!log[i].Dead) again += log[i].Line;
              log.resize(std::min(log.size(), level.Mark));
              pendingPath.clear();
              clipPending = false;
              // Entries of the level that is now innermost may be marked dead again; if that one
              // is a kept level, the whole log is its own.
              floor = !levels.empty() && levels.back().Dropped ? levels.back().Mark : 0;
              replayed += again.size();
              if (replayed > replayBudget) ABail = true;
              out += again;
            } else if (write) {
              // Put back by hand what the dropped pair would have restored.
              if (!(level.Cm == TpdfMatrix::Identity())) {
                // A matrix with determinant 0 has no inverse, so its effect cannot be undone by
                // another cm.
                const double det = level.Cm.A * level.Cm.D - level.Cm.B * level.Cm.C;
                if (det == 0) {
                  ABail = true;
                } else {
                  // After "2 0 0 2 10 0 cm" inside the pair, "0.5 0 0 0.5 -5 0 cm" brings the old
                  // coordinates back.
                  const TpdfMatrix inv = level.Cm.Invert();
                  for (double v : {inv.A, inv.B, inv.C, inv.D, inv.E, inv.F})
                    AppendBytes(out, TpdfNumber::CreateReal(v)->ToPdfBytes()), out += ' ';
                  out += "cm\n";
                }
              }
              std::sort(level.Saved.begin(), level.Saved.end());
              auto savedOf = [&](TStateItem AItem) -> const std::string* {
                for (const auto& e : level.Saved)
                  if (e.first == AItem) return &e.second;
                return nullptr;
              };
              // Space and colour are put back together and in this order, because cs resets the
              // colour. The half that was not saved did not change and comes from state. With "1 0
              // 0 rg" before the pair and "0 g" in it, "/DeviceGray cs" and then "1 0 0 rg" are
              // written, and rg sets its own space.
              for (TStateItem color : {siFillColor, siStrokeColor}) {
                const auto space = static_cast<TStateItem>(color - 1);
                const std::string* s = savedOf(space);
                const std::string* c = savedOf(color);
                if (!s && !c) continue;
                const std::string& sv = s ? *s : state[space];
                const std::string& cv = c ? *c : state[color];
                out += sv.empty() ? std::string(InitialState(space)) : sv;
                out += cv;
              }
              for (const auto& [item, value] : level.Saved) {
                if (item == siFillSpace || item == siFillColor || item == siStrokeSpace || item == siStrokeColor)
                  continue;
                // A font that was not set before the pair has no initial operator, so nothing is
                // written for it.
                out += value.empty() ? std::string(InitialState(item)) : value;
              }
            }
          }
          // Done for kept and dropped levels alike, so that state and font describe what holds
          // after the Q.
          for (auto it = level.Saved.rbegin(); it != level.Saved.rend(); ++it) state[it->first] = it->second;
          font = level.Font;
        }
      } else if (o == TpdfOp::ri) {
        if (auto* n = PdfCast<TpdfName>(ops.empty() ? nullptr : ops[0]); n && !PdfAKnownIntent(n->Value())) {
          keep.push_back(std::make_unique<TpdfName>("RelativeColorimetric"));
          ops[0] = keep.back().get();
          AChanged = true;
        }
      } else if (o == TpdfOp::BI) {
        if (auto* img = PdfCast<TpdfStream>(ops.empty() ? nullptr : ops[0])) FixInlineImage(img, AChanged, !write);
      } else if (o == TpdfOp::Tf) {
        // A font name not found in the resources leaves null, and the text shown with it is
        // neither recorded nor stripped.
        font = nullptr;
        if (auto* n = PdfCast<TpdfName>(ops.empty() ? nullptr : ops[0]))
          font = FDoc->DictDict(FDoc->DictDict(ARes, "Font"), n->Value());
      } else if (o == TpdfOp::Tj || o == TpdfOp::Quote || o == TpdfOp::DoubleQuote) {
        auto* str = PdfCast<TpdfString>(ops.empty() ? nullptr : ops.back());
        // Text operators serve two runs: the first collects the codes each font uses, and the run
        // started by RemoveMissingGlyphs takes out the codes without a glyph.
        if (!FRemoveMode) {
          if (!ops.empty()) NoteUsedCodes(font, ops.back());
        } else if (str && font && FMissing.count(font)) {
          TpdfArray parts;
          if (StripMissingGlyphs(font, str, &parts)) {
            AChanged = true;
            if (write) {
              // Removed glyphs leave gaps that only TJ can express, so the shorthand operators are
              // spelled out: the double quote becomes Tw, Tc, T* and TJ, the single quote T* and
              // TJ.
              if (o == TpdfOp::DoubleQuote && ops.size() > 2) {
                AppendBytes(line, ops[0]->ToPdfBytes());
                line += " Tw ";
                AppendBytes(line, ops[1]->ToPdfBytes());
                line += " Tc\n";
              }
              if (o != TpdfOp::Tj) line += "T*\n";
              AppendBytes(line, parts.ToPdfBytes());
              line += " TJ\n";
              out += line;
            }
            // Keeps the general writer below from adding the original operation as well.
            written = true;
          }
        }
      } else if (o == TpdfOp::TJ) {
        auto* arr = PdfCast<TpdfArray>(ops.empty() ? nullptr : ops[0]);
        if (!FRemoveMode) {
          if (arr)
            for (int32_t i = 0; i < arr->Count(); ++i) NoteUsedCodes(font, arr->Items(i));
        } else if (arr && font && FMissing.count(font)) {
          auto parts = std::make_unique<TpdfArray>();
          bool stripped = false;
          for (int32_t i = 0; i < arr->Count(); ++i) {
            // StripMissingGlyphs stands left of the ||, so it runs for each string even after one
            // was stripped; the other way round, later strings would be lost from the new array.
            if (auto* s = PdfCast<TpdfString>(arr->Items(i)))
              stripped = StripMissingGlyphs(font, s, parts.get()) || stripped;
            else
              parts->Add(arr->Items(i)->Clone());
          }
          if (stripped) {
            keep.push_back(std::move(parts));
            ops[0] = keep.back().get();
            AChanged = true;
          }
        }
      } else if (o == TpdfOp::rg || o == TpdfOp::RG) {
        FUseRGB = true;
      } else if (o == TpdfOp::k || o == TpdfOp::K) {
        FUseCMYK = true;
      } else if (o == TpdfOp::g || o == TpdfOp::G) {
        FUseGray = true;
      } else if (o == TpdfOp::cs || o == TpdfOp::CS) {
        if (auto* n = PdfCast<TpdfName>(ops.empty() ? nullptr : ops[0])) NoteColorSpaceName(n->Value());
      }
      if (dropped > 0 && !replay && (o == TpdfOp::W || o == TpdfOp::WStar || o == TpdfOp::gs)) ABail = true;
      if (dropped > 0 && o == TpdfOp::cm && ops.size() == 6) {
        double m[6];
        for (size_t i = 0; i < 6; ++i) {
          auto* n = PdfCast<TpdfNumber>(ops[i]);
          m[i] = n ? n->Value() : 0;
        }
        TQLevel& inner = innermost();
        // The newer matrix goes on the left, as cm does it: "2 0 0 2 0 0 cm" followed by "1 0 0 1
        // 5 0 cm" gives 2 0 0 2 10 0.
        inner.Cm = TpdfMatrix::Create(m[0], m[1], m[2], m[3], m[4], m[5]).Multiply(inner.Cm);
      }
      if (!write || drop || written) return;
      if (o == TpdfOp::BI && !ops.empty() && ops[0]->Kind() == okStream) {
        auto* img = static_cast<TpdfStream*>(ops[0]);
        line = "BI";
        TpdfDict* d = img->Dict();
        // Image data starts right after the single white space behind ID, so exactly one blank is
        // written there.
        for (int32_t i = 0; i < d->Count(); ++i) {
          line += " /" + PdfEscapeName(d->Keys(i)) + " ";
          AppendBytes(line, d->Values(i)->ToPdfBytes());
        }
        line += " ID ";
        AppendBytes(line, img->Data());
        line += "\nEI\n";
      } else {
        for (TpdfObject* o : ops) {
          AppendBytes(line, o->ToPdfBytes());
          line += ' ';
        }
        line += walk.OpWord();
        line += '\n';
      }
      out += line;
      // True at the deepest kept level and in dropped levels inside it, which do not change the
      // difference.
      if (replay && depth - dropped == kMaxQDepth && o != TpdfOp::q) recordReplay(o, line);
      const TStateItem item = StateItemOf(o);
      if (item != siCount) {
        // The partner item is reset along with the item itself, so a saved pair never mixes a
        // colour with a space it was not set in.
        if (item == siFillSpace || item == siStrokeSpace) {
          setState(static_cast<TStateItem>(item + 1), std::string());  // a new space starts at its initial colour
        } else if (o == TpdfOp::g || o == TpdfOp::rg || o == TpdfOp::k || o == TpdfOp::G || o == TpdfOp::RG ||
                   o == TpdfOp::K) {
          setState(static_cast<TStateItem>(item - 1), std::string());  // device colours set the space too
        }
        setState(item, line);
      }
    });
    walk.Walk(AData, ARes);
    // A hexadecimal string with an odd number of digits, whose last digit counts as followed
    // by 0, is written anew from its bytes; one with foreign bytes is damage the writer refuses.
    if (const uint16_t f = walk.LexicalFaults(); (f & sfHexOdd) && !(f & sfHexChar)) AChanged = true;
  } catch (const Exception&) {
    // A damaged stream is handled up to the damage; its bytes are left to the validator.
    if (!write) return AData;
    // A write pass that fails gives up its partial output and reports no change.
    AChanged = false;
    return AData;
  }
  // Notes are added only for a pass whose output is used; after a bail the next pass decides anew
  // what to report.
  if (!write || ABail) return AData;
  if (noteUnknown) AddNote(RtlTr("Unbekannte Operatoren in Inhaltsströmen entfernt."));
  if (noteDeepQ) AddNote(RtlTr("Zu tief verschachtelte q/Q-Paare zusammengefasst."));
  return std::vector<uint8_t>(out.begin(), out.end());
}

// Appends AStr to ATarget as TJ items, replacing codes without a glyph by their advance. TJ
// subtracts its numbers, so the gap is negated: for A, B, C with B missing and 500 wide the result
// is (A) -500 (C). Returns whether something was removed; without an entry in FMissing the string
// is added whole.
bool TConverter::StripMissingGlyphs(TpdfDict* AFont, const TpdfString* AStr, TpdfArray* ATarget) {
  auto missing = FMissing.find(AFont);
  if (missing == FMissing.end()) {
    ATarget->Add(AStr->Clone());
    return false;
  }
  auto fresh = FFresh.find(AFont);
  if (fresh == FFresh.end()) fresh = FFresh.emplace(AFont, std::make_unique<TpdfFont>(FDoc, AFont)).first;
  TpdfFont* font = fresh->second.get();
  const TBytes& bytes = AStr->Bytes();
  TBytes pending;
  double gap = 0;
  bool removed = false;
  auto flush = [&]() {
    if (!pending.empty()) {
      ATarget->Add(std::make_unique<TpdfString>(std::move(pending), AStr->Hex()));
      pending.clear();
    }
    if (gap != 0) {
      ATarget->Add(TpdfNumber::CreateReal(-gap));
      gap = 0;
    }
  };
  size_t p = 0;
  for (const TpdfCharCode& c : font->ReadCodes(bytes)) {
    // A length below 1 counts as 1, so that p moves on with each code and stays in step with the
    // bytes.
    const size_t len = static_cast<size_t>(std::max(c.Length, 1));
    // Between codes at most one of pending and gap is filled, so flush keeps the text order;
    // neighbouring missing codes add up to one number.
    if (missing->second.count(c.Code)) {
      if (!pending.empty()) flush();
      gap += font->Advance(c.Code);
      removed = true;
    } else {
      if (gap != 0) flush();
      // The last code may claim more bytes than the string has left.
      const size_t end = std::min(bytes.size(), p + len);
      if (p < end) pending.insert(pending.end(), bytes.begin() + static_cast<std::ptrdiff_t>(p), bytes.begin() + static_cast<std::ptrdiff_t>(end));
    }
    p += len;
  }
  flush();
  if (removed)
    AddNote(RtlTr("Nicht darstellbare Zeichen (Verweise auf .notdef) aus dem Text entfernt; der Abstand bleibt erhalten."));
  return removed;
}

// Fills FUsed, from which FindMissingGlyphs works. Operands that are no strings, such as the
// numbers in a TJ array, are passed over.
void TConverter::NoteUsedCodes(TpdfDict* AFont, TpdfObject* AStr) {
  auto* str = PdfCast<TpdfString>(AStr);
  if (!AFont || !str) return;
  TpdfFont* f = FFontCache->Get(AFont);
  if (!f) return;
  auto& codes = FUsed[AFont];
  for (const TpdfCharCode& c : f->ReadCodes(str->Bytes())) codes.insert(c.Code);
}

// Remembers where content lives and which resources it uses, so that RemoveMissingGlyphs can
// rewrite it later; the pointers must stay valid until then.
void TConverter::AddOwner(TpdfPage* APage, TpdfStream* AStream, TpdfDict* ARes) {
  FOwners.push_back({APage, AStream, ARes});
}

// Visits a resource dictionary once, which also ends cycles between forms. The depth is tested
// before the dictionary is marked as done, so one refused for depth can still be reached by a
// shorter way.
void TConverter::WalkResources(TpdfDict* ARes) {
  if (!ARes || FWalkDepth >= TpdfConvertLimits::kResourceDepth || !FResDone.insert(ARes).second) return;
  ++FWalkDepth;
  // Takes the depth back on leaving, also when a call below raises.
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
      // A tiling pattern is a stream with content and is treated like a form; a shading pattern is
      // a plain dictionary that has at most a graphics state to fix.
      if (auto* s = PdfCast<TpdfStream>(p)) {
        FixForm(s, ARes);
      } else if (auto* d = PdfCast<TpdfDict>(p); d && !FOpt.FontsOnly) {
        FixGState(FDoc->DictDict(d, "ExtGState"));
      }
    }
}

void TConverter::FixType3Glyphs(TpdfDict* AFont, TpdfDict* AParentRes) {
  TpdfDict* own = FDoc->DictDict(AFont, "Resources");
  // Glyph procedures without resources of their own use those of the content that refers to the
  // font.
  TpdfDict* res = own ? own : AParentRes;
  if (TpdfDict* procs = FDoc->DictDict(AFont, "CharProcs")) {
    for (int32_t i = 0; i < procs->Count(); ++i) {
      TpdfStream* glyph = FDoc->ResolveStream(procs->Values(i));
      if (!glyph || !FStreamDone.insert(glyph).second) continue;
      try {
        bool changed = false;
        TBytes rewritten = RewriteContent(FDoc->StreamData(glyph), res, changed);
        if (changed && !FOpt.FontsOnly) PdfSetStreamData(glyph, std::move(rewritten), true);
        // Registered even when nothing changed, because a glyph procedure may show text that loses
        // missing glyphs later.
        AddOwner(nullptr, glyph, res);
      } catch (const Exception&) {
        AddNote(RtlTr("Glyphenbeschreibung einer Type3-Schrift nicht lesbar."));
      }
    }
  }
  // The parent's resources are already being walked by the caller, so just the font's own need a
  // walk.
  if (own && own != AParentRes) WalkResources(own);
}

// Turns the codes gathered in FUsed into FMissing, so the content must have been walked before.
// Type3 fonts and fonts without a readable embedded program are left out, as there is nothing to
// check the codes against.
void TConverter::FindMissingGlyphs() {
  for (const auto& [dict, codes] : FUsed) {
    auto* fontDict = const_cast<TpdfDict*>(dict);
    if (FDoc->ResolveName(fontDict->Get("Subtype"), "") == "Type3") continue;
    TpdfFont font(FDoc, fontDict);
    if (!font.FontFile()) continue;
    std::unique_ptr<TpdfTrueType> tt;
    std::unique_ptr<TpdfFontProgram> program;
    LoadFontProgram(FDoc, &font, tt, program);
    if (!tt && !program) continue;
    for (uint32_t code : codes) {
      double width = 0;
      // A negative glyph index means the program has no glyph for the code; the width is not
      // needed here.
      if (ProgramGlyph(&font, tt.get(), program.get(), code, width) < 0) FMissing[dict].insert(code);
    }
  }
}

// Rewrites the registered content a second time with FRemoveMode set. It depends on FOwners from
// the first walk and FMissing from FindMissingGlyphs, and does nothing when no code is missing.
void TConverter::RemoveMissingGlyphs() {
  if (FMissing.empty()) return;
  FRemoveMode = true;
  // Switches the mode off again even if a rewrite raises; otherwise later passes would strip text
  // instead of recording codes.
  struct TLeave {
    bool& Mode;
    ~TLeave() { Mode = false; }
  } leave{FRemoveMode};
  for (const TContentOwner& owner : FOwners) {
    bool changed = false;
    if (owner.Page) {
      TBytes out = RewriteContent(owner.Page->ContentData(), owner.Res, changed);
      if (changed) owner.Page->SetContentData(out, true);
    } else if (owner.Stream) {
      TBytes out = RewriteContent(FDoc->StreamData(owner.Stream), owner.Res, changed);
      if (changed) PdfSetStreamData(owner.Stream, std::move(out), true);
    }
  }
}

}  // namespace zef::pdf::pdfa
