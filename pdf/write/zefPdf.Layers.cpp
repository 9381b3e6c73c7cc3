/*
 * Reads the optional content groups into a flat list with nesting levels, and switches the default
 * visibility of one group. Reading first turns the default configuration into sets of object
 * numbers, then walks its Order array, and last offers every reference in OCGs to the same lister,
 * which drops groups it already has. Groups are known by object number throughout, so only items
 * held as indirect references count as groups. Switching edits the ON and OFF arrays and leaves
 * BaseState alone.
 */
#include "pdf/write/zefPdf.Layers.h"

#include <unordered_set>

#include "pdf/core/zefPdf.Document.h"
#include "pdf/core/zefPdf.Limits.h"
#include "pdf/core/zefPdf.Objects.h"

namespace {

// Object numbers of the indirect references an array holds as its own items.
std::unordered_set<int32_t> RefNumbers(const TpdfArray* AArray) {
  std::unordered_set<int32_t> r;
  if (!AArray) return r;
  for (int32_t i = 0; i < AArray->Count(); ++i)
    if (auto* ref = PdfCast<TpdfRef>(AArray->Items(i))) r.insert(ref->Num());
  return r;
}

// The default configuration's state of groups, by object number.
struct TDefaults {
  bool BaseOff = false;
  std::unordered_set<int32_t> On, Off, Locked;

  // Without a D dictionary the defaults stand: every group is visible and none is locked.
  TDefaults(TpdfDocument* ADoc, TpdfDict* AProps) {
    TpdfDict* d = ADoc->DictDict(AProps, "D");
    if (!d) return;
    // Only "OFF" turns the base off; any other value, or none, counts as on.
    BaseOff = ADoc->ResolveName(d->Get("BaseState"), "") == "OFF";
    On = RefNumbers(ADoc->DictArray(d, "ON"));
    Off = RefNumbers(ADoc->DictArray(d, "OFF"));
    Locked = RefNumbers(ADoc->DictArray(d, "Locked"));
  }
  // Only the list that departs from the base state matters. A group in both ON and OFF is hidden
  // with the base on and visible with it off.
  bool Visible(int32_t ANum) const { return BaseOff ? On.count(ANum) > 0 : Off.count(ANum) == 0; }
};

class TLayerLister {
 public:
  TLayerLister(TpdfDocument* ADoc, const TDefaults& ADefaults) : FDoc(ADoc), FDefaults(ADefaults) {}

  // Each array is walked once: an Order whose arrays refer to each other stays linear.
  void Walk(TpdfArray* AArray, int32_t ADepth) {
    // The depth test comes before the insert, so an array refused for its depth is not marked as
    // walked and can still be listed from a shallower place.
    if (!AArray || ADepth > TpdfStructureLimits::kLayerOrderDepth || !FWalked.insert(AArray).second) return;
    for (int32_t i = 0; i < AArray->Count(); ++i) {
      TpdfObject* item = AArray->Items(i);
      // A reference is resolved first, since a nested array may be an object of its own. Whatever
      // is not an array is taken as a group.
      if (auto* ref = PdfCast<TpdfRef>(item)) {
        if (auto* sub = PdfCast<TpdfArray>(FDoc->Resolve(ref))) Walk(sub, ADepth + 1);
        else AddGroup(ref->Num(), ADepth);
      } else if (auto* sub = PdfCast<TpdfArray>(item)) {
        // An array after a group holds its children: [5 0 R [6 0 R]] lists 5 at level 0 and 6 at
        // level 1.
        Walk(sub, ADepth + 1);
      } else if (auto* s = PdfCast<TpdfString>(item)) {
        TpdfLayer label;
        label.Name = s->AsText();
        label.Level = ADepth;
        label.IsLabel = true;
        FResult.push_back(std::move(label));
      }
    }
  }

  void AddGroup(int32_t ANum, int32_t ALevel) {
    // The first call for a number fixes its place and level, so the Order walk has to come before
    // the OCGs pass.
    if (!FListed.insert(ANum).second) return;
    TpdfLayer g;
    g.Num = ANum;
    g.Level = ALevel;
    // A group whose object is no dictionary is still listed, with an empty name.
    if (TpdfDict* dict = FDoc->ResolveDict(FDoc->GetObject(ANum))) g.Name = dict->TextValue("Name", "");
    g.DefaultVisible = FDefaults.Visible(ANum);
    g.Locked = FDefaults.Locked.count(ANum) > 0;
    FResult.push_back(std::move(g));
  }

  std::vector<TpdfLayer>& Result() { return FResult; }

 private:
  TpdfDocument* FDoc;          // outlives the lister
  const TDefaults& FDefaults;  // outlives the lister
  std::unordered_set<int32_t> FListed;
  std::unordered_set<const TpdfArray*> FWalked;
  std::vector<TpdfLayer> FResult;
};

// The array under the key, a new empty direct one put there when there is none.
TpdfArray* ArrayForWrite(TpdfDocument* ADoc, TpdfDict* ADict, const char* AKey) {
  if (TpdfArray* a = ADoc->DictArray(ADict, AKey)) return a;
  return ADict->Put(AKey, std::make_unique<TpdfArray>());
}

// Removes every reference to the object number, keeping the order of the rest; one pass.
void RemoveRefs(TpdfArray* AArray, int32_t ANum) {
  auto matches = [&](const TpdfObject* o) {
    auto* ref = PdfCast<TpdfRef>(o);
    return ref && ref->Num() == ANum;
  };
  bool any = false;
  // Looks first, so that an array without the reference is not taken apart.
  for (int32_t i = 0; i < AArray->Count() && !any; ++i) any = matches(AArray->Items(i));
  if (!any) return;
  // Taking items from the end avoids shifting but reverses them, so they are put back from the
  // rear: [A B C] is held as C B A, and without B goes back as [A C].
  std::vector<TpdfObjectPtr> items;
  items.reserve(static_cast<size_t>(AArray->Count()));
  while (AArray->Count() > 0) items.push_back(AArray->Extract(AArray->Count() - 1));
  for (auto it = items.rbegin(); it != items.rend(); ++it)
    if (!matches(it->get())) AArray->Add(std::move(*it));
}

}  // namespace

std::vector<TpdfLayer> PdfReadLayers(TpdfDocument* ADocument) {
  TpdfDict* props = ADocument->DictDict(ADocument->Catalog(), "OCProperties");
  if (!props) return {};
  TDefaults defaults(ADocument, props);
  TLayerLister lister(ADocument, defaults);
  // A missing D or Order gives a null array, which Walk ignores; the groups then come from OCGs
  // alone.
  lister.Walk(ADocument->DictArray(ADocument->DictDict(props, "D"), "Order"), 0);
  if (TpdfArray* ocgs = ADocument->DictArray(props, "OCGs"))
    for (int32_t i = 0; i < ocgs->Count(); ++i)
      if (auto* ref = PdfCast<TpdfRef>(ocgs->Items(i))) lister.AddGroup(ref->Num(), 0);
  // Result is a reference to a member of a local object; without the move the list would be
  // copied.
  return std::move(lister.Result());
}

void PdfSetLayerVisible(TpdfDocument* ADocument, int32_t ANum, bool AVisible) {
  TpdfDict* props = ADocument->DictDict(ADocument->Catalog(), "OCProperties");
  if (!props) throw EpdfError("Das Dokument hat keine Ebenen.");
  TpdfDict* d = ADocument->DictDict(props, "D");
  if (!d) d = props->Put("D", std::make_unique<TpdfDict>());
  TpdfArray* on = ArrayForWrite(ADocument, d, "ON");
  TpdfArray* off = ArrayForWrite(ADocument, d, "OFF");
  // Cleared from both arrays first, so repeats vanish and the earlier state does not matter. Being
  // in exactly the chosen array gives the right answer in TDefaults::Visible for either base
  // state.
  RemoveRefs(on, ANum);
  RemoveRefs(off, ANum);
  (AVisible ? on : off)->Add(std::make_unique<TpdfRef>(ANum, 0));
}
