// The dock manager's layout text (the layout object plus the main window's bounds), layout
// files, named profiles, the automatic profile and the check of stored layouts against the
// registered panels.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>

#include "platform/fmx/zefFmx.Clock.h"
#include "platform/fmx/zefFmx.Focus.h"
#include "platform/rtl/zefRtl.Files.h"
#include "platform/rtl/zefRtl.Json.h"
#include "platform/rtl/zefRtl.Math.h"
#include "ui/dock/zefDockManager.FloatingWindow.h"
#include "ui/dock/zefDockManager.InnerWindow.h"
#include "ui/dock/zefDockManager.Manager.h"
#include "ui/dock/zefDockManager.Panel.h"
#include "ui/dock/zefDockManager.Platform.h"

namespace fs = std::filesystem;

namespace {
// Stored ids take the spelling of the registered panel they match ignoring ASCII case, since
// the model compares ids exactly.
void MapPanelIds(TJsonValue& AValue, const std::function<std::string(const std::string&)>& AMap, int ADepth) {
  // Bounds the recursion on deeply nested input; anything below this depth keeps its ids as
  // stored.
  if (ADepth > 200) return;
  if (AValue.IsArray()) {
    for (size_t i = 0; i < AValue.Count(); ++i) MapPanelIds(AValue.Item(i), AMap, ADepth + 1);
    return;
  }
  if (!AValue.IsObject()) return;
  for (size_t i = 0; i < AValue.Count(); ++i) {
    TJsonValue& m = AValue.Item(i);
    const std::string& name = AValue.Name(i);
    // Ids stand in "panels" arrays and in the strings "active" and "panel"; every other member is
    // only searched further.
    if (name == "panels" && m.IsArray()) {
      for (size_t k = 0; k < m.Count(); ++k)
        if (m.Item(k).IsString()) m.Item(k) = TJsonValue::String(AMap(m.Item(k).AsString()));
    } else if ((name == "active" || name == "panel") && m.IsString()) {
      m = TJsonValue::String(AMap(m.AsString()));
    } else {
      MapPanelIds(m, AMap, ADepth + 1);
    }
  }
}

std::string DataHome() {
  // A relative XDG_DATA_HOME is ignored, as the XDG specification demands, and the default below
  // the home directory is used.
  if (const char* x = std::getenv("XDG_DATA_HOME"); x && x[0] == '/') return x;
  const char* home = std::getenv("HOME");
  return std::string(home ? home : "") + "/.local/share";
}

// The running program's file name without extension: each program keeps layouts of its own.
std::string ProgramName() {
  std::error_code ec;
  // The link names the running executable on Linux. If it cannot be read, the fixed name below is
  // used.
  const fs::path exe = fs::read_symlink("/proc/self/exe", ec);
  const std::string stem = ec ? std::string() : exe.stem().string();
  return stem.empty() ? std::string("zefPDF") : stem;
}

// Leaves AValue untouched when it returns false. The limit of 1e9 keeps the cast within int32_t
// and also lets the sum of two such values, as in x + w, fit.
bool ReadInt(const TJsonValue& AObj, const char* AName, int32_t& AValue) {
  const TJsonValue* v = AObj.Find(AName);
  double d;
  if (!v || !v->IsNumber() || !v->TryGetDouble(d) || !std::isfinite(d) || std::fabs(d) > 1e9) return false;
  AValue = static_cast<int32_t>(RoundHalfEven(d));
  return true;
}
}  // namespace

std::vector<std::string> TzefDockManager::RegisteredIds() const {
  std::vector<std::string> ids;
  ids.reserve(FPanels.size());
  for (const auto& p : FPanels) ids.push_back(p->Id());
  return ids;
}

std::string TzefDockManager::SaveLayoutToString() {
  // Copies the present bounds of the floating windows into the model first, since the text is made
  // from the model alone. Windows give screen coordinates, inner windows those of the main host.
  for (auto& v : FFloatViews) {
    TzefDockSite* site = FLayout->FindSite(v->FSiteId);
    if (!site) continue;
    if (v->FWindow) site->Bounds = v->FWindow->ScreenBounds();
    else if (v->FInner) site->Bounds = v->FInner->BoundsRect();
  }
  TJsonValue obj = FLayout->SaveToJSON();
  // Left out when there is no host form; loading treats the entry as optional.
  if (TCommonCustomForm* f = HostForm()) {
    TJsonValue w = TJsonValue::Object();
    w.Add("x", TJsonValue::Integer(f->Left()));
    w.Add("y", TJsonValue::Integer(f->Top()));
    w.Add("width", TJsonValue::Integer(f->Width()));
    w.Add("height", TJsonValue::Integer(f->Height()));
    w.Add("maximized", TJsonValue::Bool(FmxIsMaximized(f)));
    obj.Add("mainWindow", std::move(w));
  }
  TJsonWriteOptions options;
  options.Indent = 2;
  return JsonToString(obj, options);
}

// Replaces the layout, and on success the main window's bounds. The text is parsed, mapped and
// checked on a trial layout first, so a text refused there throws while the current layout is
// still untouched.
void TzefDockManager::LoadLayoutFromString(const std::string& AText) {
  TJsonValue obj;
  if (!JsonTryParse(AText, obj) || !obj.IsObject())
    throw EzefDockLayoutError("Layoutdaten sind kein gültiges JSON-Objekt.");
  const std::vector<std::string> ids = RegisteredIds();
  MapPanelIds(obj, [this](const std::string& AId) {
    TzefDockPanel* p = FindPanel(AId);
    return p ? p->Id() : AId;
  }, 0);
  {
    TzefDockLayout trial;
    trial.LoadFromJSON(&obj);
    // The same steps as for the real layout below, so the check sees exactly what would be loaded.
    trial.RetainPanels(ids);
    ValidateFixedPanels(&trial);
  }
  // Done before the model changes, while the flyout still matches the layout it was opened from.
  HideFlyout();
  FLayout->LoadFromJSON(&obj);
  FLayout->RetainPanels(ids);
  // A window saved on a display that is gone now comes back where the user can reach it.
  for (int i = 0; i < FLayout->FloatingCount(); ++i)
    if (TzefDockSite* site = FLayout->GetFloatingSite(i); site && !site->Inner())
      site->Bounds = DockPlatform().ClampToDisplays(site->Bounds);
  TCommonCustomForm* f = HostForm();
  const TJsonValue* mw = obj.Find("mainWindow");
  int32_t x, y, w, h;
  // The chain stops at the first failure, so the four numbers are used only if all of them were
  // read.
  if (RestoreMainWindow && f && mw && mw->IsObject() && ReadInt(*mw, "x", x) && ReadInt(*mw, "y", y) &&
      ReadInt(*mw, "width", w) && ReadInt(*mw, "height", h)) {
    const TJsonValue* m = mw->Find("maximized");
    const bool maximized = m && m->IsBool() && m->AsBool();
    // The bounds are set in the normal state and maximising follows, so that leaving the maximised
    // state later returns to these bounds.
    FmxSetMaximized(f, false);
    // Raised before clamping: a stored size of 120 by 90 becomes 200 by 150.
    w = std::max(w, 200);
    h = std::max(h, 150);
    const TRectF r = DockPlatform().ClampToDisplays(
        {static_cast<float>(x), static_cast<float>(y), static_cast<float>(x + w), static_cast<float>(y + h)});
    // Where windows cannot choose their position only the size is restored.
    const bool place = DockPlatform().CanPlaceWindows();
    f->SetBounds(place ? static_cast<int32_t>(RoundHalfEven(r.Left)) : f->Left(),
                 place ? static_cast<int32_t>(RoundHalfEven(r.Top)) : f->Top(),
                 static_cast<int32_t>(RoundHalfEven(r.Width())), static_cast<int32_t>(RoundHalfEven(r.Height())));
    if (maximized) FmxSetMaximized(f, true);
  }
  // A value no id equals: the next check reports the loaded active panel even if unchanged.
  FLastActivePanel = std::string(1, '\0');
  Synchronize();
  LayoutChanged();
}

// Enforces two rules: a panel that cannot float must not be on a floating site, and one that
// cannot be closed must be present in a tab node. Throws at the first breach, and changes nothing
// itself.
void TzefDockManager::ValidateFixedPanels(const TzefDockLayout* ALayout) {
  if (!ALayout) throw EzefDockLayoutError("Kein Layoutmodell zum Prüfen vorhanden.");
  for (const auto& p : FPanels) {
    if (TzefDockTabNode* node = ALayout->FindTabNode(p->Id())) {
      TzefDockSite* site = ALayout->SiteOf(node);
      if (!p->CanFloat && site && site->Floating())
        throw EzefDockLayoutError("Das feste Panel \"" + p->Id() + "\" darf nicht schwebend wiederhergestellt werden.");
    } else if (!p->CanClose()) {
      throw EzefDockLayoutError("Das feste Panel \"" + p->Id() + "\" fehlt im gespeicherten Layout.");
    }
  }
}

void TzefDockManager::SaveLayout(const std::string& AFileName) {
  const fs::path dir = fs::path(AFileName).parent_path();
  // A bare file name has no parent path, so there is no directory to create.
  if (!dir.empty() && !fs::exists(dir)) fs::create_directories(dir);
  const std::string text = SaveLayoutToString();
  // Written beside the old file and renamed over it, so a failure leaves the old one whole.
  ReplaceFileBytes(AFileName, TBytes(text.begin(), text.end()));
}

void TzefDockManager::LoadLayout(const std::string& AFileName) {
  const TBytes data = ReadAllBytes(AFileName);
  size_t skip = 0;
  // Skips a UTF-8 byte order mark, which editors may put before the JSON text.
  if (data.size() > 2 && data[0] == 0xEF && data[1] == 0xBB && data[2] == 0xBF) skip = 3;
  LoadLayoutFromString(std::string(data.begin() + static_cast<ptrdiff_t>(skip), data.end()));
}

// An explicit ProfileDirectory wins; otherwise the path lies in the user's data directory,
// separate for each program name.
std::string TzefDockManager::ProfileDirectoryPath() const {
  if (!ProfileDirectory.empty()) return ProfileDirectory;
  return DataHome() + "/Zef-Werk Software GmbH/" + ProgramName() + "/Layouts";
}

std::string TzefDockManager::ProfileFileName(const std::string& AName) const {
  // The length of 4 brings the null character into the set, where a plain literal would end before
  // it. Refusing the slash keeps a profile to one file directly in the directory: "a/b" is
  // rejected.
  const bool bad = AName.find_first_of(std::string("/*?\0", 4)) != std::string::npos;
  if (Trim(AName).empty() || bad) throw EzefDockError("Ungültiger Profilname \"" + AName + "\".");
  return (fs::path(ProfileDirectoryPath()) / (AName + ".json")).string();
}

void TzefDockManager::SaveProfile(const std::string& AName) {
  // A layout store takes the place of the files in all profile methods. File name rules do not
  // apply to it, so only blank names are refused.
  if (LayoutStore) {
    if (Trim(AName).empty()) throw EzefDockError("Layoutname fehlt.");
    LayoutStore->Save(AName, SaveLayoutToString());
    return;
  }
  SaveLayout(ProfileFileName(AName));
}

void TzefDockManager::LoadProfile(const std::string& AName) {
  if (!LayoutStore) {
    LoadLayout(ProfileFileName(AName));
    return;
  }
  std::string text;
  // Blank text counts as not stored, just as in ProfileExists.
  if (!LayoutStore->TryLoad(AName, text) || Trim(text).empty())
    throw EzefDockError("Layout \"" + AName + "\" ist nicht gespeichert.");
  FLoadingLayout = true;
  try {
    LoadLayoutFromString(text);
  } catch (...) {
    // The flag must drop on failure too, or the manager would go on as if still loading.
    FLoadingLayout = false;
    throw;
  }
  FLoadingLayout = false;
}

bool TzefDockManager::ProfileExists(const std::string& AName) {
  if (LayoutStore) {
    std::string text;
    return LayoutStore->TryLoad(AName, text) && !Trim(text).empty();
  }
  std::error_code ec;
  // With the error code an unreadable path counts as absent instead of throwing; an invalid name
  // still throws in ProfileFileName.
  return fs::is_regular_file(ProfileFileName(AName), ec);
}

void TzefDockManager::DeleteProfile(const std::string& AName) {
  if (LayoutStore) {
    LayoutStore->Delete(AName);
    return;
  }
  const std::string file = ProfileFileName(AName);
  // Deleting a profile that has no file does nothing.
  if (fs::exists(file)) fs::remove(file);
}

std::vector<std::string> TzefDockManager::ProfileNames() {
  if (LayoutStore) return LayoutStore->Names();
  std::vector<std::string> names;
  std::error_code ec;
  const fs::path dir = ProfileDirectoryPath();
  // Before the first save the directory may not exist, which simply means no profiles.
  if (!fs::is_directory(dir, ec)) return names;
  // The name is the file name without its extension, the reverse of ProfileFileName: "Work.json"
  // is listed as "Work".
  for (const auto& e : fs::directory_iterator(dir, ec))
    if (e.path().extension() == ".json" && !e.is_directory(ec)) names.push_back(e.path().stem().string());
  // Directory iteration has no defined order.
  std::sort(names.begin(), names.end());
  return names;
}

// True only if a layout was loaded. A stored layout that cannot be read or fails the check is
// reported like a missing one, so the caller can fall back to its default.
bool TzefDockManager::LoadAutoLayout() {
  if (FAutoSaveName.empty() || !ProfileExists(FAutoSaveName)) return false;
  try {
    LoadProfile(FAutoSaveName);
    return true;
  } catch (...) {
    return false;
  }
}

void TzefDockManager::SaveAutoLayout() {
  // Nothing is saved without a name or once the manager is being destroyed.
  if (FAutoSaveName.empty() || FDestroyingManager) return;
  // Never interrupts the user; the reason stays readable for the application.
  try {
    SaveProfile(FAutoSaveName);
    // A later success clears the reason left by an earlier failure.
    FLastAutoSaveError.clear();
  } catch (const std::exception& e) {
    FLastAutoSaveError = e.what();
  } catch (...) {
    FLastAutoSaveError = "Unbekannter Fehler beim automatischen Speichern des Layouts.";
  }
}
