// Report engine: the report script binding. One binding ties one report (the render copy of a
// pass) to one script engine: the report and every band and object are published under their
// names through proxies whose registration tables list all a script can reach, four host
// functions serve report expressions, page and line, and the band and object print events run
// the script's routines. Report expressions read the script's globals through TryGetVariable.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "pascalscript/zefPascalScript.Engine.h"
#include "report/core/zefReport.Core.Types.h"
#include "report/core/zefReport.Core.Values.h"
#include "report/rendering/zefReport.Rendering.Engine.h"

class TzrElement;
class TzrReport;
class TzrBand;

// Steps of one run of the main block and of one event call.
inline constexpr int64_t kZrScriptStepLimit = 50000000;
// Steps of all runs and event calls of one rendering pass: events run for every band and object
// of every row, so the per-call limit alone leaves a rendering without bound.
inline constexpr int64_t kZrScriptPassBudget = 500000000;

using TzrScriptValueFunc = std::function<TzrValue(const std::u16string&)>;
using TzrScriptIntFunc = std::function<int32_t()>;

// Published as a band or object's name. Scripts reach exactly the members of its table.
class TzrScriptElement : public TzpsObject {
 public:
  explicit TzrScriptElement(TzrElement& AElement) : FElement(&AElement) {}
  const TzpsClassInfo* ClassInfo() const override;
  std::u16string ClassName() const override { return u"TzrScriptElement"; }

  TzrElement& Element() const { return *FElement; }
  // Value text of a property by key (case-sensitive); EzrError "%s hat keine Eigenschaft \"%s\"."
  std::string GetProp(std::string_view AKey) const;
  void SetProp(std::string_view AKey, std::string_view AValue);
  // Lengths in millimetres over the whole micrometres of the property.
  double GetLength(std::string_view AKey) const;
  void SetLength(std::string_view AKey, double AMm);
  bool GetFlag(std::string_view AKey) const { return GetProp(AKey) == "true"; }
  void SetFlag(std::string_view AKey, bool AValue) { SetProp(AKey, AValue ? "true" : "false"); }
  double GetFontSize() const;
  void SetFontSize(double AValue);
  // Raw text of a text object; empty for other elements, and EzrError "%s hat keinen Text." on write.
  std::string GetText() const;
  void SetText(std::string AValue);

 private:
  TzrElement* FElement;  // not owned
};

// Published as "Report".
class TzrScriptReport : public TzpsObject {
 public:
  explicit TzrScriptReport(TzrReport& AReport) : FReport(&AReport) {}
  const TzpsClassInfo* ClassInfo() const override;
  std::u16string ClassName() const override { return u"TzrScriptReport"; }

  TzrReport& Report() const { return *FReport; }
  TzrReport* FReport;  // not owned
  int32_t FPage = 0;
  int32_t FPageCount = 0;
};

class TzrReportScript : public TzrScriptHooks {
 public:
  // Registration errors of the engine (EzpsError) pass out unchanged; with ACompile a script that
  // does not compile raises the binding error with the context "Berichtsskript".
  TzrReportScript(TzrReport& AReport, TzrScriptValueFunc AValue, TzrScriptIntFunc APage, TzrScriptIntFunc ALine,
                  TzrScriptIntFunc APageCount, bool ACompile, int64_t AStepLimit = kZrScriptStepLimit,
                  int64_t APassBudget = kZrScriptPassBudget);
  ~TzrReportScript() override;
  TzrReportScript(const TzrReportScript&) = delete;
  TzrReportScript& operator=(const TzrReportScript&) = delete;

  void RunMain() override;
  void BeforePrint(TzrElement& AElement) override;
  void AfterPrint(TzrBand& ABand) override;
  void SetPage(int32_t APage, int32_t APageCount) override;
  bool TryGetVariable(const std::u16string& AName, TzrValue& AValue) override;

  // For editors: whether the report's script compiles (AError empty after success).
  static bool CheckScript(TzrReport& AReport, TzpsErrorInfo& AError);
  // Procedures of at most one parameter; the scanned procedure names when the script does not compile.
  static std::vector<std::string> EventRoutines(TzrReport& AReport);

  TzefPascalScript& Engine() { return *FScript; }
  TzrScriptElement& ProxyFor(TzrElement& AElement);
  // Steps spent by this binding's runs and calls so far.
  int64_t StepsSpent() const { return FSpent; }

 private:
  void RunEvent(const std::string& ARoutine, TzrElement& AElement, const std::string& AContext);
  EzrError ScriptError(const std::string& AContext) const;
  // Sets the engine's limit for the next run or call; EzrError with the context when the pass
  // budget is spent already.
  void StartMetered(int64_t AStartSteps, const std::string& AContext);
  void StopMetered();

  TzrScriptValueFunc FValue;
  TzrScriptIntFunc FPage;
  TzrScriptIntFunc FLine;
  int64_t FStepLimit;
  int64_t FPassBudget;
  int64_t FSpent = 0;
  int64_t FStartSteps = 0;
  int64_t FAllowed = 0;
  bool FStepLimitHit = false;
  // Lower-case routine name → parameter count, filled on the first event.
  std::unordered_map<std::u16string, int32_t> FRoutines;
  bool FRoutinesRead = false;
  // Destroyed in reverse order: the engine first, then the report proxy, then the element proxies.
  std::unordered_map<const TzrElement*, std::unique_ptr<TzrScriptElement>> FProxies;
  std::unique_ptr<TzrScriptReport> FReportProxy;
  std::unique_ptr<TzefPascalScript> FScript;
};

// Installs the binding as the render engine's script factory; reports then render with their
// scripts. The limits are for tests that need them small.
void ZrUseReportScript(int64_t AStepLimit = kZrScriptStepLimit, int64_t APassBudget = kZrScriptPassBudget);

// Names after "procedure " at the start of lines (any case, leading blanks), in line order.
std::vector<std::string> ZrScanProcedureNames(const std::string& AScript);

TzpsValue ZrValueToScript(const TzrValue& AValue);
TzrValue ZrValueFromScript(const TzpsValue& AValue);
