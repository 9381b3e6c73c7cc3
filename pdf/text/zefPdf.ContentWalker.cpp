/*
 * Walks a page content stream operator by operator and hands each one to the matching callback of
 * a processor. Walk parses the bytes and opens a TFrame, which makes that parser and its resources
 * current; Dispatch then picks the callback by operator group and pairs q with Q. A callback may
 * call Walk again for a nested stream: a new frame goes on top, and the outer one is current again
 * when it ends. The operation budget and the stop flag span all nested walks, while accepted saves
 * are counted per frame.
 */
#include "pdf/text/zefPdf.ContentWalker.h"

#include <algorithm>
#include <unordered_map>

#include "pdf/core/zefPdf.Objects.h"
#include "pdf/text/zefPdf.Content.h"

TpdfOpGroup PdfOpGroupOf(const std::string& AOp) {
  using G = TpdfOpGroup;
  // Built on first use and only read afterwards. Lookup is case-sensitive: "w" belongs to State,
  // "W" to Paint.
  static const std::unordered_map<std::string, G> groups = {
      {"q", G::Save},     {"Q", G::Save},     {"cm", G::State},   {"w", G::State},    {"J", G::State},
      {"j", G::State},    {"M", G::State},    {"d", G::State},    {"ri", G::State},   {"i", G::State},
      {"gs", G::State},   {"d0", G::State},   {"d1", G::State},   {"g", G::Colour},   {"G", G::Colour},
      {"rg", G::Colour},  {"RG", G::Colour},  {"k", G::Colour},   {"K", G::Colour},   {"cs", G::Colour},
      {"CS", G::Colour},  {"sc", G::Colour},  {"scn", G::Colour}, {"SC", G::Colour},  {"SCN", G::Colour},
      {"m", G::Path},     {"l", G::Path},     {"c", G::Path},     {"v", G::Path},     {"y", G::Path},
      {"h", G::Path},     {"re", G::Path},    {"f", G::Paint},    {"F", G::Paint},    {"f*", G::Paint},
      {"S", G::Paint},    {"s", G::Paint},    {"B", G::Paint},    {"B*", G::Paint},   {"b", G::Paint},
      {"b*", G::Paint},   {"n", G::Paint},    {"W", G::Paint},    {"W*", G::Paint},   {"sh", G::Paint},
      {"BT", G::Text},    {"ET", G::Text},    {"Tc", G::Text},    {"Tw", G::Text},    {"TL", G::Text},
      {"Ts", G::Text},    {"Tz", G::Text},    {"Tr", G::Text},    {"Tf", G::Text},    {"Td", G::Text},
      {"TD", G::Text},    {"Tm", G::Text},    {"T*", G::Text},    {"Tj", G::Text},    {"TJ", G::Text},
      {"'", G::Text},     {"\"", G::Text},    {"BMC", G::Marked}, {"BDC", G::Marked}, {"EMC", G::Marked},
      {"MP", G::Marked},  {"DP", G::Marked},  {"Do", G::Object},  {"BI", G::Object},
  };
  const auto it = groups.find(AOp);
  return it == groups.end() ? G::None : it->second;
}

// One stream being walked: the saves opened in it, closed with it however it ends.
struct TpdfContentWalker::TFrame {
  TpdfContentWalker& W;
  const TpdfContentParser* OuterParser;
  TpdfDict* OuterResources;
  int64_t OuterIndex;
  // Saves the processor accepted in this stream and has not restored yet. Q can close only these,
  // so a nested stream cannot pop the state of the stream that invoked it.
  int64_t Saves = 0;
  TFrame(TpdfContentWalker& AWalker, const TpdfContentParser& AParser, TpdfDict* ARes)
      : W(AWalker), OuterParser(AWalker.FParser), OuterResources(AWalker.FResources), OuterIndex(AWalker.FStreamIndex) {
    ++W.FDepth;
    W.FParser = &AParser;
    W.FResources = ARes;
    // Walk raises the index before it handles an operator, so starting at -1 gives the first one
    // index 0.
    W.FStreamIndex = -1;
  }
  ~TFrame() {
    // The outer stream's operands and resources are current again before its saves are
    // restored: a processor may look at them there.
    W.FParser = OuterParser;
    W.FResources = OuterResources;
    W.FStreamIndex = OuterIndex;
    --W.FDepth;
    // Runs on a normal end, on a stop and when an exception unwinds Walk. Being inside a
    // destructor, Unclosed must not let an exception out.
    if (Saves > 0) W.FProcessor.Unclosed(Saves);
  }
  // A copy would restore the outer state and report the saves a second time.
  TFrame(const TFrame&) = delete;
  TFrame& operator=(const TFrame&) = delete;
};

TpdfContentWalker::TpdfContentWalker(TpdfContentProcessor& AProcessor, const TpdfWalkLimits& ALimits)
    : FProcessor(AProcessor), FLimits(ALimits) {}

TpdfContentWalker::~TpdfContentWalker() = default;

// The limit itself still passes: with MaxOps 100 the 100th unit is accepted and the 101st is not.
// Stopping the walk is left to the caller.
bool TpdfContentWalker::Spend(int64_t AUnits) {
  FOps += AUnits;
  return FOps <= FLimits.MaxOps;
}

void TpdfContentWalker::Walk(TBytes AData, TpdfDict* AResources) {
  // Tested before the frame raises FDepth, so MaxDepth 2 admits streams entered at depths 0, 1 and
  // 2.
  if (FDepth > FLimits.MaxDepth || FStopped) return;
  TpdfContentParser p(std::move(AData));
  // Declared after the parser so that it is destroyed first: the walker drops its pointer to p
  // before p goes away.
  TFrame frame(*this, p, AResources);
  std::string op;
  while (!FStopped && p.Next(op)) {
    // The counters move before the empty test, so an empty operator takes an index but costs no
    // budget.
    ++FStreamIndex;
    ++FRead;
    if (FDepth == 1) ++FTopIndex;
    if (op.empty()) continue;
    if (!Spend(1)) {
      FStopped = true;
      FProcessor.BudgetSpent();
      break;
    }
    // An operator declined here skips Dispatch altogether, q and Q included, and so leaves the
    // save counts as they were.
    if (FProcessor.Operation(op)) Dispatch(op, frame);
  }
}

void TpdfContentWalker::Dispatch(const std::string& AOp, TFrame& AFrame) {
  switch (PdfOpGroupOf(AOp)) {
    case TpdfOpGroup::Save:
      if (AOp == "q") {
        // A refused save is counted apart so that its Q does not restore anything. With q
        // accepted, q refused, Q, Q, the first Q only lowers FIgnoredSaves and the second calls
        // Restore.
        if (FProcessor.Save()) ++AFrame.Saves;
        else ++FIgnoredSaves;
      } else if (FIgnoredSaves > 0) {
        --FIgnoredSaves;
      } else if (AFrame.Saves > 0) {
        --AFrame.Saves;
        FProcessor.Restore();
      } else {
        FProcessor.UnmatchedRestore();
      }
      break;
    case TpdfOpGroup::State: FProcessor.State(AOp); break;
    case TpdfOpGroup::Colour: FProcessor.Colour(AOp); break;
    case TpdfOpGroup::Path: FProcessor.Path(AOp); break;
    case TpdfOpGroup::Paint: FProcessor.Paint(AOp); break;
    case TpdfOpGroup::Text: FProcessor.Text(AOp); break;
    case TpdfOpGroup::Marked: FProcessor.Marked(AOp); break;
    case TpdfOpGroup::Object: {
      const auto& ops = FParser->Operands();
      // InlineImage gets nullptr when there is no operand or the first one is not a stream.
      if (AOp == "Do") FProcessor.XObject(FParser->Name(0));
      else FProcessor.InlineImage(ops.empty() ? nullptr : PdfCast<TpdfStream>(ops[0].get()));
      break;
    }
    case TpdfOpGroup::None: FProcessor.Other(AOp); break;
  }
}

TpdfContentWalker::TFormEntry TpdfContentWalker::CheckForm(const TpdfStream* AForm) const {
  // Depth is tested first, so a form that is both too deep and already open reports TooDeep.
  if (FormDepth() >= FLimits.MaxFormDepth) return TFormEntry::TooDeep;
  // Compares addresses among the forms open right now: drawing one form twice in a row is fine,
  // drawing it inside itself is a cycle.
  if (std::find(FOpenForms.begin(), FOpenForms.end(), AForm) != FOpenForms.end()) return TFormEntry::Cycle;
  return TFormEntry::Enter;
}

TpdfContentWalker::TOpenForm::TOpenForm(TpdfContentWalker& AWalker, const TpdfStream* AForm) : FWalker(AWalker) {
  FWalker.FOpenForms.push_back(AForm);
}

// Removes whatever is last in the list, so these objects must end in the reverse order of their
// creation, as nested scopes do.
TpdfContentWalker::TOpenForm::~TOpenForm() { FWalker.FOpenForms.pop_back(); }
