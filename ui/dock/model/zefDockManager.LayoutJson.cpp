// The JSON form of the layout model. The writer fixes member order and number rounding; the
// reader is forgiving about content and strict about structure, and replaces the model only
// when the whole document has been read.
#include <cmath>
#include <unordered_set>

#include "platform/rtl/zefRtl.Json.h"
#include "platform/rtl/zefRtl.Math.h"
#include "ui/dock/model/zefDockManager.Layout.h"

namespace {

const char* const kFormat = "zefDockManager.Layout";
// Written to new documents and also the highest version the reader accepts.
constexpr int kVersion = 3;
// Deeper trees come only from damaged or crafted text; the reader recurses per level.
constexpr int kMaxDepth = 64;
// Layout text lives in settings and profiles; far larger text is no layout.
constexpr size_t kMaxTextBytes = 16u << 20;

// Being noreturn, it may end a function that has to return a value, as in NodeFromJSON and
// MigrateLayout.
[[noreturn]] void Fail(const std::string& AMessage) { throw EzefDockLayoutError(AMessage); }

// The value rounded to 6 decimals, ties to even; whole values are written without a fraction.
TJsonValue RoundedJSONNumber(double AValue) {
  // Rounds by scaling to millionths: 0.12345678 becomes 123456.78, then 123457, then 0.123457.
  // From 2^52 upwards a double has no fraction left to round, so such values are passed on as they
  // are.
  const double scaled = AValue * 1e6;
  double v = AValue;
  if (std::isfinite(scaled) && std::fabs(scaled) < 4503599627370496.0)
    v = static_cast<double>(RoundHalfEven(scaled)) / 1e6;
  // A size of 1.0 is written as the integer 1. The limit lies below 2^53, where doubles still
  // represent every whole number exactly.
  if (std::isfinite(v) && v == std::trunc(v) && std::fabs(v) < 9.0e15)
    return TJsonValue::Integer(static_cast<int64_t>(v));
  return TJsonValue::Number(v);
}

// Sets AValue to 0 on failure, even if the caller had put a default there. The default has to be
// assigned again after a false result.
bool JsonTryGetNumber(const TJsonValue& AObj, const char* AName, double& AValue) {
  AValue = 0;
  const TJsonValue* v = AObj.Find(AName);
  if (!v || !v->TryGetDouble(AValue)) {
    AValue = 0;
    return false;
  }
  return true;
}

std::string StringMember(const TJsonValue& AObj, const char* AName) {
  const TJsonValue* v = AObj.Find(AName);
  return v && v->IsString() ? v->AsString() : std::string();
}

// An invalid or repeated group id becomes empty, which marks the group for a new id. The new id is
// given only after the whole document has been read, when the ids in use are known.
std::string UnusedGroupId(const TJsonValue& AObj, const std::unordered_set<std::string>& ASeenGroups) {
  std::string id = StringMember(AObj, "id");
  return IsValidDockId(id) && !ASeenGroups.count(id) ? id : std::string();
}

// Shared by the main tree, the floating trees and the auto-hide lists, so a panel is accepted once
// in the whole document and its first occurrence wins.
struct TReadState {
  std::unordered_set<std::string> Panels;  // exact comparison
  std::unordered_set<std::string> Groups;  // exact comparison
};

// Moves the counter past a loaded id: "g7" raises a counter of 1 to 8. Ids with another prefix or
// without a number leave it alone, and the largest int is skipped because adding 1 would overflow.
void AdvanceIdCounter(const std::string& AId, char APrefix, int& ACounter) {
  if (AId.size() < 2 || AId[0] != APrefix) return;
  int32_t n = 0;
  if (TryStrToInt(std::string_view(AId).substr(1), n) && n < INT32_MAX) ACounter = std::max(ACounter, n + 1);
}

}  // namespace

static TJsonValue NodeToJSON(const TzefDockNode* ANode) {
  TJsonValue o = TJsonValue::Object();
  if (!ANode->IsSplit()) {
    auto* g = static_cast<const TzefDockTabNode*>(ANode);
    o.Add("type", TJsonValue::String("tabs"));
    o.Add("id", TJsonValue::String(g->Id()));
    o.Add("size", RoundedJSONNumber(g->Size));
    // Saved as a panel id and not as an index, so it still fits if the reader drops some of the
    // panels.
    o.Add("active", TJsonValue::String(g->ActivePanel()));
    TJsonValue panels = TJsonValue::Array();
    panels.Reserve(g->PanelsArray().size());
    for (const std::string& id : g->PanelsArray()) panels.Add(TJsonValue::String(id));
    o.Add("panels", std::move(panels));
    return o;
  }
  auto* s = static_cast<const TzefDockSplitNode*>(ANode);
  o.Add("type", TJsonValue::String("split"));
  o.Add("orientation", TJsonValue::String(DockOrientationName(s->Orientation)));
  o.Add("size", RoundedJSONNumber(s->Size));
  TJsonValue children = TJsonValue::Array();
  for (int i = 0; i < s->Count(); ++i) children.Add(NodeToJSON(s->GetChild(i)));
  o.Add("children", std::move(children));
  return o;
}

static TJsonValue SiteToJSON(const TzefDockSite* ASite) {
  TJsonValue o = TJsonValue::Object();
  o.Add("id", TJsonValue::String(ASite->Id()));
  // The main site has no bounds of its own here. The inner flag is written only when set, and the
  // reader takes a missing one as false.
  if (ASite->Floating()) {
    TJsonValue b = TJsonValue::Object();
    b.Add("x", RoundedJSONNumber(ASite->Bounds.Left));
    b.Add("y", RoundedJSONNumber(ASite->Bounds.Top));
    b.Add("width", RoundedJSONNumber(ASite->Bounds.Width()));
    b.Add("height", RoundedJSONNumber(ASite->Bounds.Height()));
    o.Add("bounds", std::move(b));
    if (ASite->Inner()) o.Add("inner", TJsonValue::Bool(true));
  }
  // The member is written for an empty site too. The reader turns a root that is no object into an
  // empty tree.
  o.Add("root", ASite->Root() ? NodeToJSON(ASite->Root()) : TJsonValue());
  return o;
}

// The id counters are not saved; loading works them out again from the ids it finds.
TJsonValue TzefDockLayout::SaveToJSON() const {
  TJsonValue o = TJsonValue::Object();
  o.Add("format", TJsonValue::String(kFormat));
  o.Add("version", TJsonValue::Integer(kVersion));
  o.Add("activeGroup", TJsonValue::String(FActiveGroupId));
  o.Add("main", SiteToJSON(FMain.get()));
  TJsonValue floating = TJsonValue::Array();
  for (const auto& s : FFloating) floating.Add(SiteToJSON(s.get()));
  o.Add("floating", std::move(floating));
  TJsonValue autoHide = TJsonValue::Object();
  // Each edge gets its array even when it is empty, so the set of members does not depend on the
  // content.
  for (int side = dkLeft; side <= dkBottom; ++side) {
    TJsonValue items = TJsonValue::Array();
    for (const TzefDockAutoHideItem& item : FAutoHide[side]) {
      TJsonValue i = TJsonValue::Object();
      i.Add("panel", TJsonValue::String(item.PanelId));
      i.Add("size", RoundedJSONNumber(item.Size));
      i.Add("group", TJsonValue::String(item.GroupKey));
      items.Add(std::move(i));
    }
    autoHide.Add(DockPositionName(static_cast<TzefDockPosition>(side)), std::move(items));
  }
  o.Add("autoHide", std::move(autoHide));
  return o;
}

std::string TzefDockLayout::SaveToString(bool AIndent) const {
  TJsonWriteOptions options;
  // The indented form uses two spaces and leaves the escaping option at its default; the other
  // form escapes non-ASCII characters.
  if (AIndent)
    options.Indent = 2;
  else
    options.EscapeNonAscii = true;
  return JsonToString(SaveToJSON(), options);
}

// Reads one node; nullptr for a value that is no object. Raises on a structural fault.
static TzefDockNode* NodeFromJSON(const TJsonValue& AValue, TReadState& AState, int ADepth) {
  if (!AValue.IsObject()) return nullptr;
  // A root counts as level 1, so 64 levels are read and the 65th fails.
  if (ADepth > kMaxDepth) Fail("Layout zu tief verschachtelt.");
  const TJsonValue* type = AValue.Find("type");
  if (!type || !type->IsString()) Fail("Layoutknoten ohne \"type\".");
  double size = 1.0;
  // The default is assigned again because the failed lookup has set size to 0. Negative or zero
  // sizes pass here and are repaired by Normalize after loading.
  if (!JsonTryGetNumber(AValue, "size", size)) size = 1.0;
  if (SameDockId(type->AsString(), "tabs")) {
    auto g = std::make_unique<TzefDockTabNode>(UnusedGroupId(AValue, AState.Groups));
    g->Size = size;
    if (const TJsonValue* panels = AValue.Find("panels"); panels && panels->IsArray()) {
      std::vector<std::string> ids;
      for (size_t i = 0; i < panels->Count(); ++i) {
        const TJsonValue& p = panels->Item(i);
        // Bad entries are dropped one by one, without failing the whole document.
        if (!p.IsString() || !IsValidDockId(p.AsString())) continue;
        // The seen set makes every accepted id unique in the group too.
        if (AState.Panels.insert(p.AsString()).second) ids.push_back(p.AsString());
      }
      // The ids are known to be unique by now, so the duplicate scan of Insert can be skipped;
      // with it, large groups would take quadratic time.
      for (std::string& id : ids) g->AppendAbsent(std::move(id));
    }
    // Must follow the panels, since Activate looks the id up among them. If the id was dropped or
    // is unknown, the first panel stays active.
    if (const TJsonValue* active = AValue.Find("active"); active && active->IsString()) g->Activate(active->AsString());
    // A blank id is not recorded; several groups may be waiting for a new one.
    if (!g->Id().empty()) AState.Groups.insert(g->Id());
    return g.release();
  }
  if (SameDockId(type->AsString(), "split")) {
    TzefDockOrientation orientation;
    const TJsonValue* o = AValue.Find("orientation");
    if (!o || !o->IsString() || !TryParseDockOrientation(o->AsString(), orientation))
      Fail("Splitterknoten ohne gültige \"orientation\".");
    // Held by a smart pointer during the recursion, so a failure in a deeper node frees the part
    // that was already built.
    auto split = std::make_unique<TzefDockSplitNode>(orientation);
    split->Size = size;
    if (const TJsonValue* children = AValue.Find("children"); children && children->IsArray())
      for (size_t i = 0; i < children->Count(); ++i)
        if (TzefDockNode* c = NodeFromJSON(children->Item(i), AState, ADepth + 1)) split->Add(c);
    return split.release();
  }
  Fail("Unbekannter Layoutknoten \"" + type->AsString() + "\".");
}

// Versions 1 to 3 share one form; a later format adds its conversion here.
static const TJsonValue& MigrateLayout(const TJsonValue& AObj, int64_t AVersion) {
  // Returns the caller's own object without a copy, so the result lives only as long as that
  // object.
  if (AVersion >= 1 && AVersion <= 3) return AObj;
  Fail(Format("Keine Migration von Layout-Version %d vorhanden.", {AVersion}));
}

// Works in two phases: the document is read into local variables first, where a failure leaves the
// model untouched, and only then is the old content replaced. Missing ids, the active group and
// bad sizes are settled after the swap, because those steps search the live trees.
void TzefDockLayout::LoadFromJSON(const TJsonValue* AObj) {
  if (!AObj || !AObj->IsObject()) Fail("Kein Layout-JSON übergeben.");
  // A missing format name is accepted; only a different one is refused.
  if (const TJsonValue* f = AObj->Find("format"); f && f->IsString() && f->AsString() != kFormat)
    Fail("Unbekanntes Layoutformat \"" + f->AsString() + "\".");
  const TJsonValue* v = AObj->Find("version");
  if (!v || !v->IsInteger()) Fail("Layout-JSON ohne \"version\".");
  int64_t version = 0;
  v->TryGetInt64(version);
  // Checked before the migration so that a document from a newer program gets its own message.
  if (version > kVersion)
    Fail(Format("Layout-Version %d ist neuer als die unterstützte Version %d.", {version, int64_t{kVersion}}));
  if (version < 1) Fail(Format("Ungültige Layout-Version %d.", {version}));
  const TJsonValue& doc = MigrateLayout(*AObj, version);

  TReadState state;
  // Owns the main tree until the swap, so an error further down frees it.
  std::unique_ptr<TzefDockNode> mainRoot;
  std::vector<std::unique_ptr<TzefDockSite>> sites;
  if (const TJsonValue* m = doc.Find("main"); m && m->IsObject())
    if (const TJsonValue* r = m->Find("root")) mainRoot.reset(NodeFromJSON(*r, state, 1));
  if (const TJsonValue* fl = doc.Find("floating"); fl && fl->IsArray()) {
    for (size_t i = 0; i < fl->Count(); ++i) {
      const TJsonValue& so = fl->Item(i);
      if (!so.IsObject()) continue;
      std::string id = StringMember(so, "id");
      // An invalid id, or one already used by an earlier floating site, is left blank here and
      // replaced by a new one after the swap.
      bool fresh = IsValidDockId(id);
      for (const auto& s : sites)
        if (fresh && SameDockId(s->Id(), id)) fresh = false;
      auto site = std::make_unique<TzefDockSite>(fresh ? id : std::string(), true);
      if (const TJsonValue* b = so.Find("bounds"); b && b->IsObject()) {
        double x, y, w, h;
        // The bounds are taken only if all four numbers are present and finite; otherwise the site
        // keeps its default rectangle. Width and height are at least 50, so x 10 with width 20
        // gives a right edge of 60.
        if (JsonTryGetNumber(*b, "x", x) && JsonTryGetNumber(*b, "y", y) && JsonTryGetNumber(*b, "width", w) &&
            JsonTryGetNumber(*b, "height", h) && std::isfinite(x) && std::isfinite(y) && std::isfinite(w) &&
            std::isfinite(h))
          site->Bounds = TRectF{static_cast<float>(x), static_cast<float>(y), static_cast<float>(x + std::max(w, 50.0)),
                                static_cast<float>(y + std::max(h, 50.0))};
      }
      const TJsonValue* inner = so.Find("inner");
      site->FInner = inner && inner->IsBool() && inner->AsBool();
      if (const TJsonValue* r = so.Find("root")) site->FRoot = NodeFromJSON(*r, state, 1);
      sites.push_back(std::move(site));
    }
  }
  const std::string activeGroup = StringMember(doc, "activeGroup");
  std::vector<TzefDockAutoHideItem> autoHide[4];
  if (const TJsonValue* ah = doc.Find("autoHide"); ah && ah->IsObject()) {
    for (int side = dkLeft; side <= dkBottom; ++side) {
      const TJsonValue* list = ah->Find(DockPositionName(static_cast<TzefDockPosition>(side)));
      if (!list || !list->IsArray()) continue;
      for (size_t i = 0; i < list->Count(); ++i) {
        const TJsonValue& io = list->Item(i);
        if (!io.IsObject()) continue;
        const TJsonValue* p = io.Find("panel");
        // The insert both tests and records the id, so it has to come last, after the id is known
        // to be valid. Trees are read before these lists, so a panel found in both stays docked.
        if (!p || !p->IsString() || !IsValidDockId(p->AsString()) || !state.Panels.insert(p->AsString()).second)
          continue;
        TzefDockAutoHideItem item;
        item.PanelId = p->AsString();
        double size;
        // Limits the size to 40..1e9 before it is narrowed to float. A missing or non-finite size
        // becomes 240.
        item.Size = JsonTryGetNumber(io, "size", size) && std::isfinite(size)
                        ? static_cast<float>(std::max(40.0, std::min(size, 1e9)))
                        : 240.0f;
        const TJsonValue* g = io.Find("group");
        // Without a group name the panel id serves as key, so the item does not join others when
        // it is restored.
        item.GroupKey = g && g->IsString() ? g->AsString() : item.PanelId;
        autoHide[side].push_back(std::move(item));
      }
    }
  }

  // Everything is read: from here on nothing raises.
  delete FMain->FRoot;
  // The site takes over the tree. Pointers to nodes and floating sites from before the load are
  // dead from here on.
  FMain->FRoot = mainRoot.release();
  FFloating = std::move(sites);
  FNextGroup = 1;
  FNextFloat = 1;
  // Counters are raised past the loaded ids before blanks are filled: with f2, a blank and f5 the
  // counter reaches 6, and the blank site becomes f6.
  for (const auto& s : FFloating) AdvanceIdCounter(s->Id(), 'f', FNextFloat);
  for (const auto& s : FFloating)
    if (s->Id().empty()) s->FId = NextFloatId();
  std::vector<TzefDockTabNode*> groups;
  // Runs after the new trees are in place, since both this walk and the search in NextGroupId look
  // at the live model.
  CollectTabNodes(groups);
  for (TzefDockTabNode* g : groups) AdvanceIdCounter(g->Id(), 'g', FNextGroup);
  for (TzefDockTabNode* g : groups)
    if (g->Id().empty()) g->FId = NextGroupId();
  // Set before Normalize, which clears it again if no remaining group has this id.
  FActiveGroupId = activeGroup;
  for (int side = 0; side < 6; ++side) FAutoHide[side].clear();
  for (int side = dkLeft; side <= dkBottom; ++side) FAutoHide[side] = std::move(autoHide[side]);
  // Removes groups and floating sites that came out empty, merges redundant splits and repairs the
  // loaded sizes, so the new content meets the same rules as an edited layout.
  Normalize();
  Changed();
}

void TzefDockLayout::LoadFromString(std::string_view AText) {
  TJsonValue v;
  // The length is tested first, so oversized text is refused without being parsed.
  if (AText.size() > kMaxTextBytes || !JsonTryParse(AText, v) || !v.IsObject())
    Fail("Layoutdaten sind kein gültiges JSON-Objekt.");
  LoadFromJSON(&v);
}
