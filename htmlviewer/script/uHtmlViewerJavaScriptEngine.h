// The interpreter of the pages' JavaScript subset, run straight from source text: values and
// their scopes, the expression evaluator with the event object, composite texts, the built-in
// objects, and the static answers that document preparation asks for. Text is UTF-16; the
// positions of the scanners are 1-based code units. Nothing here raises: every operation
// answers with a success flag.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <ctime>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

class THtmlNode;

// ---- Values and scopes ----

enum TSimpleEventValueKind : uint8_t {
  sevUndefined = 0,
  sevNull,
  sevBoolean,
  sevNumber,
  sevString,
  sevArray,
  sevObject,
  sevError,
  sevSet,
  sevMap,
  sevIterator,
  sevBuiltin
};

struct TSimpleEventValue {
  TSimpleEventValueKind Kind = sevUndefined;
  bool BooleanValue = false;
  double NumberValue = 0;     // for an iterator its cursor
  uint64_t ReferenceId = 0;   // identity of a composite value; 0 for none
  std::u16string StringValue; // string, number text, error message or composite text
  std::u16string TypeName;    // error type, built-in name, iterator source kind
};

enum TSimpleEventBindingKind : uint8_t { sebkVar = 0, sebkLet, sebkConst };

struct TSimpleEventBinding {
  bool Initialized = false;
  TSimpleEventBindingKind Kind = sebkVar;
  TSimpleEventValue Value;
};

// Nested evaluations (parentheses, unary operators, branches, arguments, composite texts read
// back) deeper than this fail like any other expression outside the subset.
inline constexpr int32_t kScriptMaxNestingDepth = 256;
// A string value longer than this is refused: the operation that would make it fails.
inline constexpr size_t kScriptMaxStringLength = 1048576;
// Limits of composite values that the built-ins write or take apart.
inline constexpr size_t kScriptMaxCollectionItems = 256;
inline constexpr size_t kScriptMaxCollectionText = 65536;
// The most arguments of one call.
inline constexpr size_t kScriptMaxCallArguments = 16;

class TSimpleEventEnvironment {
 public:
  TSimpleEventEnvironment();
  void EnterBlock();
  // The global scope is never removed.
  void LeaveBlock();
  bool PredeclareBinding(const std::u16string& AName, TSimpleEventBindingKind AKind);
  bool DeclareBinding(const std::u16string& AName, const TSimpleEventValue& AValue, TSimpleEventBindingKind AKind,
                      bool AHasInitializer);
  bool Assign(const std::u16string& AName, const TSimpleEventValue& AValue, bool ACreateIfMissing);
  // Stores back a composite that a built-in changed, into const bindings too; creates nothing.
  bool MutateValue(const std::u16string& AName, const TSimpleEventValue& AValue);
  bool TryGetValue(const std::u16string& AName, TSimpleEventValue& AValue);
  bool HadUninitializedAccess() const { return FUninitializedAccess; }
  void ClearAccessError() { FUninitializedAccess = false; }
  size_t ScopeCount() const { return FScopes.size(); }

 private:
  using TScope = std::unordered_map<std::u16string, TSimpleEventBinding>;
  TSimpleEventBinding* Find(const std::u16string& AName);
  std::vector<TScope> FScopes;
  bool FUninitializedAccess = false;
};

// Process-wide identities of composite values, from 1.
uint64_t NextScriptReferenceId();

// Number text as a browser writes it (ECMAScript Number::toString: "0.30000000000000004",
// "1e+21", "NaN").
std::u16string FormatScriptNumber(double AValue);
// The decimal reader of number literals, conversions and loose equality.
bool TryReadScriptDecimal(std::u16string_view AText, double& AValue);
std::u16string ScriptValueToString(const TSimpleEventValue& AValue);
bool TryScriptValueToNumber(const TSimpleEventValue& AValue, double& ANumber);
bool ApplyScriptArithmetic(const TSimpleEventValue& ALeft, const TSimpleEventValue& ARight, std::u16string_view AOperator,
                           TSimpleEventValue& AResult);
// -1, 0 or +1; false when the sides neither are both strings nor convert to numbers.
bool CompareScriptValues(const TSimpleEventValue& ALeft, const TSimpleEventValue& ARight, int32_t& AOrder);
std::u16string ScriptValueToSourceText(const TSimpleEventValue& AValue);
// A string value; false (and undefined) when the text passes the string limit.
bool MakeScriptString(std::u16string AText, TSimpleEventValue& AValue);

// ---- The event object ----

enum THtmlViewerDomEventPhase : uint8_t { hdepCapturing = 0, hdepAtTarget, hdepBubbling };
enum THtmlViewerDomEventDetailKind : uint8_t { hdedUndefined = 0, hdedNull, hdedBoolean, hdedNumber, hdedString };

struct THtmlViewerDomEventInvocation {
  std::u16string EventType;
  uint64_t TargetNodeId = 0;
  uint64_t CurrentTargetNodeId = 0;
  THtmlViewerDomEventPhase Phase = hdepCapturing;
  int32_t ListenerSequence = 0;
  bool Capture = false;
};

struct THtmlViewerDomCustomValidityChange {
  uint64_t TargetNodeId = 0;
  std::u16string MessageText;
};

struct THtmlViewerDomEventResult {
  bool Bubbles = false;
  bool Cancelable = false;
  bool Composed = false;
  bool DefaultPrevented = false;
  THtmlViewerDomEventDetailKind DetailKind = hdedUndefined;
  std::u16string DetailText;
  bool DispatchReturnValue = false;
  std::u16string EventType;
  bool PropagationStopped = false;
  bool ImmediatePropagationStopped = false;
  bool IsTrusted = false;
  uint64_t TargetNodeId = 0;
  std::vector<THtmlViewerDomEventInvocation> Invocations;
  std::vector<THtmlViewerDomCustomValidityChange> CustomValidityChanges;
  std::u16string DiagnosticText;
};

// ---- Expression evaluator ----

class TSimpleEventConditionParser {
 public:
  TSimpleEventConditionParser(std::u16string AExpression, std::u16string AEventName,
                              const THtmlViewerDomEventResult& AEventResult, TSimpleEventEnvironment* AVariables);
  // The whole text as one conditional expression.
  bool EvaluateValue(TSimpleEventValue& AValue);
  // EvaluateValue, then the value's truthiness (false on failure).
  bool Evaluate(bool& AValue);

  static bool IsTruthy(const TSimpleEventValue& AValue);
  static bool ValuesEqual(const TSimpleEventValue& A, const TSimpleEventValue& B, bool AStrict);

 private:
  void SkipWhitespace();
  bool TryConsume(std::u16string_view AToken);
  bool ParseIdentifier(std::u16string& AName);
  bool ParseStringLiteral(std::u16string& AText);
  bool ParseNumberLiteral(TSimpleEventValue& AValue);
  bool TryGetEventProperty(const std::u16string& AObject, const std::u16string& AProperty, TSimpleEventValue& AValue);
  bool ParseCallArguments(std::vector<TSimpleEventValue>& AArguments);
  bool ParseConditional(TSimpleEventValue& AValue);
  bool ParseMemberChain(TSimpleEventValue& AValue, std::u16string ATarget);
  bool ParsePrimary(TSimpleEventValue& AValue);
  bool ParseUnary(TSimpleEventValue& AValue);
  bool ParseMultiplicative(TSimpleEventValue& AValue);
  bool ParseAdditive(TSimpleEventValue& AValue);
  bool ParseRelational(TSimpleEventValue& AValue);
  bool ParseEquality(TSimpleEventValue& AValue);
  bool ParseLogicalAnd(TSimpleEventValue& AValue);
  bool ParseLogicalOr(TSimpleEventValue& AValue);

  std::u16string FEventName;
  THtmlViewerDomEventResult FEventResult;
  size_t FPosition = 1;
  std::u16string FText;
  TSimpleEventEnvironment* FVariables = nullptr;
};

bool EvaluateScriptExpression(const std::u16string& AText, const std::u16string& AEventName,
                              const THtmlViewerDomEventResult& AEventResult, TSimpleEventEnvironment* AVariables,
                              TSimpleEventValue& AValue);
// Bound names replaced by the source text of their values; strings and member names stay.
std::u16string SubstituteScriptVariables(const std::u16string& AText, TSimpleEventEnvironment* AVariables);
// Positions are 1-based; the closing position is 0 on failure.
bool FindMatchingScriptBracket(std::u16string_view AText, size_t AStart, char16_t AOpen, char16_t AClose,
                               size_t& AClosePosition);
void SkipScriptWhitespace(std::u16string_view AText, size_t& APosition);
bool ReadScriptBlockOrStatement(std::u16string_view AText, size_t APosition, std::u16string& ABody,
                                size_t& ANextPosition);

namespace zef::html::detail {
// The evaluator's work on this thread since the last reset: tests of hostile expressions bound
// it by counting.
struct TScriptWork {
  uint64_t Evaluations = 0;   // evaluators created
  uint64_t Levels = 0;        // nesting levels entered
  int32_t DeepestLevel = 0;   // the deepest nesting reached
  uint64_t StringUnits = 0;   // code units written by string concatenation
};
TScriptWork& ScriptWork();
}  // namespace zef::html::detail

// ---- Array, object and collection texts ----

bool SplitScriptTopLevelList(std::u16string_view AText, std::vector<std::u16string>& AItems);
size_t FindScriptTopLevelColon(std::u16string_view AText);
bool EvaluateScriptArrayLiteral(const std::u16string& AText, const std::u16string& AEventName,
                                const THtmlViewerDomEventResult& AEventResult, TSimpleEventEnvironment* AVariables,
                                std::vector<TSimpleEventValue>& AValues, std::vector<bool>& APresent);
bool EvaluateScriptObjectLiteral(const std::u16string& AText, const std::u16string& AEventName,
                                 const THtmlViewerDomEventResult& AEventResult, TSimpleEventEnvironment* AVariables,
                                 std::vector<std::u16string>& AKeys, std::vector<TSimpleEventValue>& AValues);
std::u16string FormatScriptArrayText(const std::vector<TSimpleEventValue>& AValues, const std::vector<bool>& APresent);
bool ExpandScriptIterable(const TSimpleEventValue& AValue, const std::u16string& AEventName,
                          const THtmlViewerDomEventResult& AEventResult, TSimpleEventEnvironment* AVariables,
                          std::vector<TSimpleEventValue>& AValues, std::vector<bool>& APresent);
bool DecodeScriptMapEntries(const TSimpleEventValue& AMap, const std::u16string& AEventName,
                            const THtmlViewerDomEventResult& AEventResult, TSimpleEventEnvironment* AVariables,
                            std::vector<TSimpleEventValue>& AKeys, std::vector<TSimpleEventValue>& AValues);
std::u16string FormatScriptMapText(const std::vector<TSimpleEventValue>& AKeys,
                                   const std::vector<TSimpleEventValue>& AValues);
bool ScriptValuesSame(const TSimpleEventValue& A, const TSimpleEventValue& B);
TSimpleEventValue MakeScriptIteratorValue(const std::vector<TSimpleEventValue>& AValues, const std::u16string& ATypeName);
void SetScriptBooleanValue(TSimpleEventValue& AValue, bool ABoolean);
void SetScriptNumberValue(TSimpleEventValue& AValue, double ANumber);
void BuildScriptEntryPairs(const std::vector<TSimpleEventValue>& AKeys, const std::vector<TSimpleEventValue>& AValues,
                           std::vector<TSimpleEventValue>& APairs);
void AppendScriptStringItem(std::vector<TSimpleEventValue>& AItems, const std::u16string& AText);

// ---- Built-in objects ----

bool InvokeScriptValueMember(const TSimpleEventValue& AReceiver, const std::u16string& AMember,
                             const std::u16string& AEventName, bool AIsCall,
                             const std::vector<TSimpleEventValue>& AArguments,
                             const THtmlViewerDomEventResult& AEventResult, TSimpleEventEnvironment* AVariables,
                             TSimpleEventValue& AResult, TSimpleEventValue& AChangedReceiver, bool& AChanged);
bool IndexScriptValue(const TSimpleEventValue& AReceiver, const TSimpleEventValue& AIndex,
                      const std::u16string& AEventName, const THtmlViewerDomEventResult& AEventResult,
                      TSimpleEventEnvironment* AVariables, TSimpleEventValue& AResult);
bool ConstructScriptBuiltin(const std::u16string& AName, const std::u16string& AEventName,
                            const std::vector<TSimpleEventValue>& AArguments,
                            const THtmlViewerDomEventResult& AEventResult, TSimpleEventEnvironment* AVariables,
                            TSimpleEventValue& AValue);
// One of the twelve built-in names, in any ASCII letter case.
bool IsScriptBuiltinName(std::u16string_view AName);

// ---- Declarations, statements and loops ----

// A body nested this deep is copied into the residual text without running.
inline constexpr int32_t kScriptMaxStatementDepth = 32;
// The loop iterations of one listener run, all loops together.
inline constexpr int32_t kScriptListenerBudget = 1024;
// The residual text of one run; a run that would write more fails with what it gathered.
inline constexpr size_t kScriptMaxResidualText = 4194304;

std::u16string StripScriptComments(const std::u16string& AText);
bool IsScriptForHeadStart(std::u16string_view AText, size_t APos);
// The early check of a listener body, then its top-level let and const names in their dead zone
// and every var name of the body as undefined; false on an early error.
bool HoistScriptDeclarations(const std::u16string& AText, TSimpleEventEnvironment* AVariables);
bool PredeclareScriptBlockBindings(const std::u16string& AText, TSimpleEventEnvironment* AVariables);
// True when AText is an update, a declaration of one name or an assignment; AError tells whether
// running it failed.
bool ExecuteSimpleScriptStatement(const std::u16string& AText, const std::u16string& AEventName,
                                  const THtmlViewerDomEventResult& AEventResult, TSimpleEventEnvironment* AVariables,
                                  bool& AError);
bool TryScriptReturnStatement(const std::u16string& AText, const std::u16string& AEventName,
                              const THtmlViewerDomEventResult& AEventResult, TSimpleEventEnvironment* AVariables,
                              bool& AReturned, bool& AFailed);
bool TryScriptThrowStatement(const std::u16string& AText, const std::u16string& AEventName,
                             const THtmlViewerDomEventResult& AEventResult, TSimpleEventEnvironment* AVariables,
                             bool& AThrown, bool& AFailed, TSimpleEventValue& AThrownValue);

// Runs a statement list: control flow and variables are interpreted, every other statement comes
// back in the result with bound names replaced by their values' literals.
std::u16string ExecuteScriptStatements(const std::u16string& AText, const std::u16string& AEventName,
                                       const THtmlViewerDomEventResult& AEventResult,
                                       TSimpleEventEnvironment* AVariables, int32_t ADepth, bool AEnterScope,
                                       int32_t& ABudget, bool& AFailed, bool& AReturned, bool& ABreak,
                                       bool& AContinue, bool& AThrown, TSimpleEventValue& AThrownValue);
bool SelectScriptSwitchClauses(const std::u16string& ABody, const std::u16string& ADiscriminant,
                               const std::u16string& AEventName, const THtmlViewerDomEventResult& AEventResult,
                               TSimpleEventEnvironment* AVariables, std::u16string& ASelectedText,
                               std::u16string& AAllText);
bool ReadScriptSwitchLabel(std::u16string_view AText, size_t APos, std::u16string& ACaseText, bool& AIsDefault,
                           size_t& AColonPos);
size_t FindNextScriptSwitchLabel(std::u16string_view AText, size_t APos);
struct TScriptSwitchClauses {
  std::vector<std::u16string> CaseTexts;
  std::vector<std::u16string> BodyTexts;
  std::vector<bool> IsDefault;
  size_t Count = 0;
};
void AddScriptSwitchClause(TScriptSwitchClauses& AClauses, const std::u16string& ACaseText,
                           const std::u16string& ABodyText, bool AIsDefault);
// ASCII case ignored; the keyword must stand alone between non-identifier characters.
bool IsScriptKeywordAt(std::u16string_view AText, size_t APos, std::u16string_view AKeyword);

bool SplitScriptForHead(std::u16string_view AText, std::u16string& AInit, std::u16string& ATest,
                        std::u16string& AUpdate);
bool SplitScriptForInOfHead(std::u16string_view AText, std::u16string& ATarget, std::u16string& AKeyword,
                            std::u16string& ASource);
bool CollectScriptLoopItems(const std::u16string& AText, const std::u16string& AKeyword,
                            const std::u16string& AEventName, const THtmlViewerDomEventResult& AEventResult,
                            TSimpleEventEnvironment* AVariables, std::vector<TSimpleEventValue>& AItems);

namespace zef::html::detail {
// SubstituteScriptVariables appended to AOut; false (AOut as it was) when AOut would pass
// ALimit. AReadDeadZone tells whether a name in its dead zone was met.
bool AppendSubstitutedScriptText(std::u16string_view AText, TSimpleEventEnvironment* AVariables, size_t ALimit,
                                 std::u16string& AOut, bool& AReadDeadZone);
}  // namespace zef::html::detail

// ---- Static evaluation for preparation ----

enum THtmlViewerContentProfile : uint8_t { hvcpEmail = 0, hvcpGeneric };
enum THtmlViewerJavaScriptEngine : uint8_t { hjseNone = 0, hjseInternal };

struct THtmlViewerPrepareOptions {
  THtmlViewerContentProfile ContentProfile = hvcpEmail;
  float ViewportWidth = 0;
  float ViewportHeight = 1600;
  std::u16string BaseUrl;
  bool EnableJavaScriptEngine = false;
  THtmlViewerJavaScriptEngine JavaScriptEngine = hjseInternal;
  int32_t JavaScriptDelayMs = 1200;
  std::u16string JavaScriptUserDataRoot;
};

struct TSimpleScriptSelector {
  std::u16string TagName;
  std::u16string AttrName;
  std::u16string AttrValue;
  bool HasAttributeFilter = false;
  bool HasExplicitValue = false;
};

// ClosestHtmlElement looks at the node and at most this many nodes in all.
inline constexpr int32_t kClosestHtmlElementLimit = 512;

THtmlViewerPrepareOptions DefaultPipelineOptions(float AViewportWidth);
bool ParseMediaQueryLength(std::u16string_view AText, float& AValue);
bool EvaluateMediaQuery(std::u16string_view AQuery, float AViewportWidth);
std::u16string ResolveStaticScriptConstant(const std::u16string& ASource, const std::u16string& AName);
bool EvaluateStaticBooleanCondition(const std::u16string& ASource, std::u16string_view AExpression, bool& AValue,
                                    float AViewportWidth);
bool ResolveStaticStringExpression(const std::u16string& ASource, std::u16string_view AExpression,
                                   std::u16string& AValue);
bool ParseSimpleScriptSelector(std::u16string_view ASelector, TSimpleScriptSelector& AParsed);
bool MatchesSimpleScriptSelector(const THtmlNode* ANode, const TSimpleScriptSelector& AParsed);
std::vector<THtmlNode*> SelectHtmlNodes(THtmlNode* ARoot, std::u16string_view ASelector);
THtmlNode* SelectFirstHtmlNode(THtmlNode* ANode, std::u16string_view ASelector);
THtmlNode* ClosestHtmlElement(THtmlNode* ANode, std::u16string_view ASelector);
THtmlNode* FindHtmlElementById(THtmlNode* ARoot, std::u16string_view AId);
THtmlNode* FindHtmlNodeByNodeId(THtmlNode* ARoot, uint64_t ANodeId);
bool TryGetDomNavigationProperty(THtmlNode* ANode, std::u16string_view AName, THtmlNode*& ATarget);
bool TryGetDomChildAt(THtmlNode* ANode, std::u16string_view AName, int32_t AIndex, THtmlNode*& AChild);
bool IsScriptIdentStart(char16_t C);
bool IsScriptIdentChar(char16_t C);

// The clock of the static date constant: 0 reads the system clock; tests set a fixed time.
void SetStaticScriptClock(std::time_t ANow);

// ---- The script pass over a document ----

struct THtmlViewerJavaScriptResult {
  bool Applied = false;
  std::u16string EngineName;
  std::u16string DiagnosticText;
  std::u16string OutputHtml;
};

// The internal runtime applied to a document's HTML: writes the output HTML and a diagnostic and
// answers whether it succeeded. No runtime is installed yet, so the internal engine reports
// "Internal JavaScript runtime not available" and leaves the document as it is.
using THtmlViewerJavaScriptRuntime = bool (*)(const std::u16string& AHtml, const THtmlViewerPrepareOptions& AOptions,
                                              std::u16string& AOutputHtml, std::u16string& ADiagnostic);
// Installed once before any preparation runs (tests install their own); read on every thread.
void SetInternalJavaScriptRuntime(THtmlViewerJavaScriptRuntime ARuntime);
bool ApplyInternalJavaScriptRuntime(const std::u16string& AHtml, const THtmlViewerPrepareOptions& AOptions,
                                    std::u16string& AOutputHtml, std::u16string& ADiagnostic);
// Resets AResult (its OutputHtml the input) and runs the selected engine; True when it applied.
bool RunInternalJavaScriptPass(const std::u16string& AHtml, const THtmlViewerPrepareOptions& AOptions,
                               THtmlViewerJavaScriptResult& AResult);

// ---- Lowering of helper bodies into one expression ----
// Everything here works on source text; nothing is evaluated. What cannot be resolved
// statically is refused (False or the unsupported sentinel), never guessed.

inline constexpr char16_t kLoweringUnsupported[] = u"__zbs_unsupported_local_rest_reference__";
inline constexpr char16_t kLoweringObjectRest[] = u"#zbs-object-rest#";
inline constexpr char16_t kLoweringPipelineAlias[] = u"#zbs-static-pipeline#";
// A lowered text longer than this is not produced.
inline constexpr size_t kLoweringMaxText = 65536;
// Element lists built from literals, spreads and concat calls.
inline constexpr size_t kLoweringMaxElements = 256;
// Statements of one body: every statement runs the pipeline over all known locals.
inline constexpr size_t kLoweringMaxStatements = 256;

using TLoweringValues = std::map<std::u16string, std::u16string>;
using TLoweringArrays = std::map<std::u16string, std::vector<std::u16string>>;
using TLoweringDeclared = std::map<std::u16string, bool>;  // True: let or var (assignable)

bool IsScriptWordChar(char16_t C);
// Whole-word occurrences outside quoted strings; a name behind a single "." (a member) is kept.
std::u16string ReplaceScriptIdentifier(const std::u16string& ASource, const std::u16string& AName,
                                       const std::u16string& AReplacement);
// All names in one pass, so inserted text is never rewritten again; False (AOut empty) when the
// result would be longer than ALimit.
bool ReplaceScriptIdentifiers(const std::u16string& ASource,
                              const std::vector<std::pair<std::u16string, std::u16string>>& APairs, size_t ALimit,
                              std::u16string& AOut);
bool TryExtractReturnExpression(const std::u16string& AText, std::u16string& AExpression);
bool SplitTopLevelScriptList(std::u16string_view AText, std::vector<std::u16string>& AItems);
std::u16string ApplyStaticPipeline(const std::u16string& AExpression, const TLoweringValues* ALocalValues,
                                   const TLoweringArrays* ALocalArrays);

struct TDeclarationLoweringContext {
  TLoweringArrays* LocalArrays = nullptr;
  TLoweringDeclared* DeclaredNames = nullptr;
  std::u16string EventArgument;
  TLoweringValues* LocalValues = nullptr;
  std::u16string Keyword;
  std::vector<std::u16string> BoundNames;
  int32_t* BoundCount = nullptr;
};

bool BindArrayPatternDeclarator(TDeclarationLoweringContext& AContext, const std::u16string& ADeclarator);
bool BindObjectPatternDeclarator(TDeclarationLoweringContext& AContext, const std::u16string& ADeclarator);
bool BindConstLiteralDeclarator(TDeclarationLoweringContext& AContext, const std::u16string& ADeclarator);
bool BindConstConcatDeclarator(TDeclarationLoweringContext& AContext, const std::u16string& ADeclarator);
bool BindConstMapFilterDeclarator(TDeclarationLoweringContext& AContext, const std::u16string& ADeclarator);
bool BindConstSliceDeclarator(TDeclarationLoweringContext& AContext, const std::u16string& ADeclarator);
bool BindConstArrayCopyDeclarator(TDeclarationLoweringContext& AContext, const std::u16string& ADeclarator);
bool AppendConstArraySpread(TDeclarationLoweringContext& AContext, const std::u16string& AName,
                            std::vector<std::u16string>& AList);
bool CollectArrayLiteralElements(TDeclarationLoweringContext& AContext, const std::u16string& ALiteral,
                                 std::vector<std::u16string>& AList);
int64_t ClampRelativeIndex(int64_t AIndex, int64_t ALength);
void ApplyStaticSlice(std::vector<std::u16string>& AElements, int64_t AStart, bool AHasEnd, int64_t AEnd);

bool LowerDeclarationStatement(const std::u16string& AStatement, const std::u16string& AEventArgument, bool AAllowVar,
                               TLoweringValues& ALocalValues, TLoweringArrays& ALocalArrays,
                               TLoweringDeclared& ADeclaredNames, int32_t& ABoundCount);
bool LowerAssignmentStatement(const std::u16string& AStatement, const TLoweringValues& ALocalValues,
                              const TLoweringArrays& ALocalArrays, const TLoweringDeclared& ADeclaredNames,
                              std::u16string& AName, std::u16string& AValue);
bool LowerBranchStatements(const std::u16string& ABody, const std::u16string& AEventArgument,
                           const TLoweringValues& AOuterValues, TLoweringValues& ALocalValues,
                           TLoweringArrays& ALocalArrays, TLoweringDeclared& ADeclaredNames,
                           std::map<std::u16string, bool>& AAssigned);
bool TryLowerBodyToExpression(const std::u16string& ABody, const std::u16string& AEventArgument,
                              std::u16string& AExpression);

enum TArrayReceiverKind : int32_t { arkArray = 0, arkRestKeys = 1, arkRestValues = 2 };

// The terminal of a map, filter or slice chain: 0 length, 1 index, 2 at, 3 join, 4 includes,
// 5 indexOf, 6 lastIndexOf, 7 some, 8 every, 9 find, 10 findIndex.
struct TArrayAccessor {
  int32_t Kind = 0;
  int64_t Index = 0;
  std::u16string Argument;
  std::u16string ValueName;
  std::u16string IndexName;
};

enum TStaticPipelineStepKind : uint8_t { spsTransform = 0, spsSlice };

struct TStaticPipelineStep {
  TStaticPipelineStepKind Kind = spsTransform;
  std::u16string TransformName;
  std::u16string ValueName;
  std::u16string IndexName;
  std::u16string CallbackExpression;
  int64_t SliceStart = 0;
  bool SliceHasEnd = false;
  int64_t SliceEnd = 0;
};

// The state of one LowerLocalArrayReferences run; positions are 0-based here.
class TArrayLoweringContext {
 public:
  TArrayLoweringContext(const std::u16string& ASource, const std::u16string& AArrayName,
                        const std::vector<std::u16string>& AElements, bool AObjectUnshadowed);
  bool Run(std::u16string& AText);

  bool TryMatchArrayName(size_t APos, size_t& AEnd) const;
  bool TryMatchObjectKeysOfRest(size_t APos, size_t& AEnd) const;
  bool TryMatchObjectValuesOfRest(size_t APos, size_t& AEnd) const;
  bool TryMatchArrayReceiver(size_t APos, int32_t AKind, size_t& AEnd) const;
  size_t ReceiverElementCount(int32_t AKind) const;
  std::u16string ReceiverElementText(int32_t AKind, size_t AIndex) const;
  std::u16string RestEntryText(bool AUseValues, size_t AIndex) const;
  bool TryMatchArrayCallbackCall(size_t APos, std::u16string_view AMethod, size_t& AEnd);
  bool TryMatchRestCallbackCall(size_t APos, bool AUseValues, std::u16string_view AMethod, size_t& AEnd);
  bool TryMatchReduceCall(size_t APos, int32_t AKind, std::u16string_view AMethod, size_t& AEnd,
                          std::u16string& AAccumulator, std::u16string& AValue, std::u16string& AIndex,
                          std::u16string& ABody, std::u16string& AInitial);
  bool LowerArrayPredicateCall(size_t APos, std::u16string_view AMethod, size_t& AEnd);
  bool LowerRestPredicateCall(size_t APos, bool AUseValues, std::u16string_view AMethod, size_t& AEnd);
  bool LowerReduceCall(size_t APos, int32_t AKind, std::u16string_view AMethod, size_t& AEnd);
  bool LowerArraySearchCall(size_t APos, int32_t AKind, std::u16string_view AMethod, size_t& AEnd);
  bool LowerRestKeysOrValuesForm(size_t APos, bool AUseValues, size_t& AEnd);
  bool TryMatchArrayAccessor(size_t APos, size_t& AEnd, TArrayAccessor& AAccessor) const;
  bool TryMatchMapOrFilterStep(size_t APos, size_t& AEnd, TStaticPipelineStep& AStep) const;
  bool TryMatchSliceStep(size_t APos, size_t& AEnd, TStaticPipelineStep& AStep) const;
  bool LowerArrayMethodChain(size_t APos, int32_t AKind, size_t& AEnd);
  bool LowerMappedArrayAccess(size_t APos, int32_t AKind, std::u16string_view ATransform, size_t& AEnd);
  // 1 consumed, 0 declined, -1 gave up.
  int32_t LowerDirectReference(size_t APos, size_t& AEnd);

 private:
  bool MatchCallbackCallAfter(size_t APos, std::u16string_view AMethod, size_t& AEnd);
  bool ReadCall(size_t APos, std::u16string_view AMethod, size_t& AClose, std::u16string& AArgs) const;
  bool ReadJoinSeparator(const std::u16string& AArgs, std::u16string& ASeparator) const;
  std::u16string JoinText(const std::vector<std::u16string>& AValues, const std::u16string& ASeparator,
                          bool ANullAsEmpty) const;
  size_t EntryCount() const;
  int64_t FindEntry(std::u16string_view AKey) const;
  bool ReadQuotedKey(size_t& APos, std::u16string& AKey) const;

  const std::u16string& FSource;
  const std::vector<std::u16string>& FElements;
  std::u16string FArrayName;
  bool FObjectUnshadowed = false;
  bool FIsObjectRest = false;
  std::u16string FCallbackValueName;
  std::u16string FCallbackIndexName;
  std::u16string FCallbackBody;
  std::u16string FOutput;
};

bool IsSimpleScriptLiteral(const std::u16string& AText);
bool TryParseElementCallback(const std::u16string& AText, std::u16string& AValueName, std::u16string& AIndexName,
                             std::u16string& ABody);
bool TryParseReduceCallback(const std::u16string& AText, std::u16string& AAccumulatorName,
                            std::u16string& AValueName, std::u16string& AIndexName, std::u16string& ABody);
bool LowerLocalArrayReferences(const std::u16string& ASource, const std::u16string& AArrayName,
                               const std::vector<std::u16string>& AElements, bool AObjectUnshadowed,
                               std::u16string& AText);
bool ParseScriptParameterList(const std::u16string& AParameterText, std::vector<std::u16string>& ANames,
                              std::vector<std::u16string>& ADefaults, int32_t& ARestIndex);

// ---- Startup DOM mutation appliers ----
// Each applier answers True only when it changed the DOM; the caller counts each True as one
// mutation. Changed elements get SyntaxModified, so the serializer writes them from their fields.

// Style texts longer than this are not parsed.
inline constexpr size_t kStartupMaxStyleText = 65536;
// Longest property name or dataset key, trimmed.
inline constexpr size_t kStartupMaxNameLength = 128;

struct TSimpleDomStyleDeclaration {
  std::u16string Name;      // normalised: "background-color", custom names as written
  std::u16string Priority;  // empty or "important"
  std::u16string Value;     // without the priority suffix
};
using TSimpleDomStyleDeclarations = std::vector<TSimpleDomStyleDeclaration>;

bool SetDomAttribute(THtmlNode* ANode, const std::u16string& AName, const std::u16string& AValue);
bool RemoveDomAttribute(THtmlNode* ANode, const std::u16string& AName);
bool ToggleDomAttribute(THtmlNode* ANode, const std::u16string& AName, bool AHasForce, bool AForce);
bool DatasetKeyToAttributeName(const std::u16string& AKey, std::u16string& AAttributeName);
bool SetDatasetValue(THtmlNode* ANode, const std::u16string& AKey, const std::u16string& AValue);
bool DeleteDatasetValue(THtmlNode* ANode, const std::u16string& AKey);
// A script property name ("fontSize") to its CSS form ("font-size"): capitals become a dash and
// the lower-case letter.
bool NormalizeStylePropertyName(const std::u16string& AName, std::u16string& ACssName);
bool SameStylePropertyName(std::u16string_view A, std::u16string_view B);
// Names read from a style text are CSS names already: they are lower-cased, not hyphenated.
bool ParseStyleDeclarations(const std::u16string& AText, TSimpleDomStyleDeclarations* AList);
std::u16string SerializeStyleDeclarations(const TSimpleDomStyleDeclarations& AList);
bool SetStyleCssText(THtmlNode* ANode, const std::u16string& ACssText);
bool SetStyleProperty(THtmlNode* ANode, const std::u16string& AName, const std::u16string& AValue,
                      const std::u16string& APriority);
bool RemoveStyleProperty(THtmlNode* ANode, const std::u16string& AName);
std::u16string ExtractSetPropertyPriority(const std::u16string& AStatementText);
bool TryGetReflectedAttributeName(const std::u16string& AProperty, std::u16string& AAttributeName);
bool TryGetBooleanAttributeName(const std::u16string& AProperty, std::u16string& AAttributeName);
// The style, dataset and property statements about one variable in AStatementText, applied
// to every node the variable stands for; constants are looked up in AScriptText.
void ApplyStyleMutations(const std::u16string& AScriptText, const std::u16string& AVariableName,
                         const std::u16string& AStatementText, const std::vector<THtmlNode*>& ANodes,
                         int32_t& AMutationCount, float AViewportWidth);
// One text child in place of all children; False when that text child is there already.
bool SetDomTextContent(THtmlNode* ANode, const std::u16string& AText);
bool InsertDomTextChild(THtmlNode* ANode, const std::u16string& AText, bool APrepend);
// An emptied class list keeps the line "class=".
bool WriteClassList(THtmlNode* ANode, const std::vector<std::u16string>* AClasses);
// AOperation: "add", "remove", "toggle" or "replace", compared exactly.
bool ApplyClassListOperation(THtmlNode* ANode, const std::u16string& AOperation, const std::u16string& AToken,
                             const std::u16string& ANewToken, bool AHasForce, bool AForce);
void ApplyClassListMutations(const std::u16string& AVariableName, const std::u16string& AStatementText,
                             const std::vector<THtmlNode*>& ANodes, int32_t& AMutationCount);
// The branch of the body's first if statement when its condition is known; the body otherwise.
std::u16string SelectIfStatementBranch(const std::u16string& AScriptText, const std::u16string& ABodyText,
                                       float AViewportWidth);
// Attribute, text, class and then style statements about one variable, form by form.
void ApplyAttributeMutations(const std::u16string& AScriptText, const std::u16string& AVariableName,
                             const std::u16string& AStatementText, const std::vector<THtmlNode*>& ANodes,
                             int32_t& AMutationCount, float AViewportWidth);

// ---- Startup DOM tree operations ----

// Per run: nodes created, names bound, and the nodes of one walk up the parent chain.
inline constexpr int32_t kStartupMaxCreatedNodes = 256;
inline constexpr size_t kStartupMaxVariables = 256;
inline constexpr int32_t kStartupMaxAncestorWalk = 512;
inline constexpr size_t kStartupMaxTagLength = 64;

// One run of the startup statement interpreter. Nodes the run created or took out of the tree
// stay in DetachedNodes until the run ends, so a variable never outlives its node.
struct TSimpleDomStartupState {
  THtmlNode* Root = nullptr;  // not owned
  int32_t CreatedCount = 0;
  std::map<std::u16string, THtmlNode*> Variables;
  std::map<std::u16string, int32_t> DeclarationEnds;  // 1-based, just after the declaring statement
  std::vector<std::unique_ptr<THtmlNode>> DetachedNodes;
  std::u16string SourceText;
  float ViewportWidth = 0;
};

// Quoted ";" become U+0001; positions stay.
std::u16string MaskQuotedSemicolons(const std::u16string& AText);
bool IsConnectedToDocument(const TSimpleDomStartupState& AState, const THtmlNode* ANode);
// Also True when the walk was cut off: a guard against cycles must not guess.
bool IsSelfOrAncestor(const TSimpleDomStartupState& AState, const THtmlNode* AAncestor, const THtmlNode* ANode);
bool IsCreatableElementTag(const TSimpleDomStartupState& AState, const std::u16string& ATagName);
// A parentless copy, or nullptr when refused; the caller registers it as owned.
std::unique_ptr<THtmlNode> CloneStartupNode(TSimpleDomStartupState& AState, const THtmlNode* ANode, bool ADeep);
void RegisterNodeVariable(TSimpleDomStartupState& AState, const std::u16string& AName,
                          std::unique_ptr<THtmlNode> AOwnedNode, THtmlNode* ANode, int32_t AEndPosition);
bool IsVariableDeclaredBefore(const TSimpleDomStartupState& AState, const std::u16string& AName, int32_t APosition);
bool TryGetNodeVariable(const TSimpleDomStartupState& AState, const std::u16string& AName, int32_t APosition,
                        THtmlNode*& ANode);
bool TryEvaluateStringBefore(const TSimpleDomStartupState& AState, std::u16string_view AExpression, int32_t APosition,
                             std::u16string& AValue);
bool TryEvaluateConditionBefore(const TSimpleDomStartupState& AState, std::u16string_view AExpression,
                                int32_t APosition, bool& AValue);
// Takes the node out of its parent or out of DetachedNodes; nullptr when nobody owned it.
std::unique_ptr<THtmlNode> DetachStartupNode(TSimpleDomStartupState& AState, THtmlNode* ANode);
void RetainDetachedNode(TSimpleDomStartupState& AState, std::unique_ptr<THtmlNode> ANode);
// Tree operations answer the number of changes to the document under Root.
int32_t InsertChildAt(TSimpleDomStartupState& AState, THtmlNode* AParent, THtmlNode* AChild, int32_t AIndex);
int32_t AppendOrPrependChild(TSimpleDomStartupState& AState, THtmlNode* AParent, THtmlNode* AChild, bool APrepend);
int32_t InsertNodeBefore(TSimpleDomStartupState& AState, THtmlNode* AParent, THtmlNode* ANode, THtmlNode* AReference);
int32_t InsertSiblingNode(TSimpleDomStartupState& AState, THtmlNode* AReference, THtmlNode* ANode, bool AAfter);
int32_t ReplaceNodeWith(TSimpleDomStartupState& AState, THtmlNode* ANode, THtmlNode* AReplacement);
int32_t ReplaceChildrenWithNode(TSimpleDomStartupState& AState, THtmlNode* AParent, THtmlNode* AChild);
int32_t ClearChildren(TSimpleDomStartupState& AState, THtmlNode* AParent);
int32_t RemoveStartupNode(TSimpleDomStartupState& AState, THtmlNode* ANode);
int32_t RemoveChildNode(TSimpleDomStartupState& AState, THtmlNode* AParent, THtmlNode* AChild);
void RemoveAllChildren(TSimpleDomStartupState& AState, THtmlNode* AParent);
int32_t SetStartupTextContent(TSimpleDomStartupState& AState, THtmlNode* ANode, const std::u16string& AText);
int32_t InsertStartupTextNode(TSimpleDomStartupState& AState, THtmlNode* ANode, const std::u16string& AText,
                              bool APrepend);

// ---- Startup statements and the internal script pass ----

// A script text longer than this is not interpreted.
inline constexpr size_t kStartupMaxScriptText = 65536;

// Statements that look an element up and change it at once: querySelectorAll(...).forEach,
// querySelector(...) and getElementById(...) forms, each form over the whole text in turn.
void ApplyStartupSelectorStatements(THtmlNode* ARoot, const std::u16string& AScriptText, int32_t& AMutationCount,
                                    float AViewportWidth);
void ApplyStartupElementByIdStatements(THtmlNode* ARoot, const std::u16string& AScriptText, int32_t& AMutationCount,
                                       float AViewportWidth);

enum TSimpleScriptTaskKind : uint8_t { sstMicrotask = 0, sstDomContentLoaded, sstTimer };

struct TSimpleScriptTask {
  std::u16string BodyText;
  int32_t DueTimeMs = 0;  // a timer's delay; -1 once a microtask has run
  TSimpleScriptTaskKind Kind = sstMicrotask;
  int32_t Sequence = 0;
};

// Appends the block's DOMContentLoaded, queueMicrotask and setTimeout registrations and
// answers the text without them.
std::u16string ExtractSimpleStartupTasks(const std::u16string& AScriptText, std::vector<TSimpleScriptTask>& ATasks,
                                         int32_t& ASequence);
void RunStartupScriptText(THtmlNode* ARoot, const std::u16string& AScriptText, int32_t& AMutationCount,
                          float AViewportWidth);
// The built-in runtime: the document's startup scripts applied to its tree; True when at least
// one mutation was counted. Keeps no state and takes no lock.
bool ApplyStartupScriptRuntime(const std::u16string& AHtml, const THtmlViewerPrepareOptions& AOptions,
                               std::u16string& AOutputHtml, std::u16string& ADiagnostic);
// Statements after at most this many are not interpreted at all.
inline constexpr size_t kStartupMaxStatements = 1024;
// Variable-bound DOM statements of one script text: lookups, creation, changes and tree moves.
void ApplyStartupDomStatements(THtmlNode* ARoot, const std::u16string& AScriptText, int32_t& AMutationCount,
                               float AViewportWidth);
