// Script expressions, one per line, evaluated in a fresh environment that binds a few values of
// every composite kind, then the scanners over the whole text. The first byte picks the text's
// encoding (UTF-16LE, so that lone surrogates occur, or UTF-8).
#include <cstddef>
#include <cstdint>
#include <string>

#include "htmlviewer/script/uHtmlViewerJavaScriptEngine.h"
#include "platform/rtl/zefRtl.Unicode.h"

namespace {

void Check(bool holds) {
  if (!holds) __builtin_trap();
}

// Evaluates the expression in the environment built so far and stores the result under the name.
// Both steps must succeed, since the bindings do not depend on the input.
void Bind(TSimpleEventEnvironment& env, const char16_t* name, const char16_t* expression) {
  TSimpleEventValue v;
  Check(EvaluateScriptExpression(expression, u"", {}, &env, v));
  Check(env.Assign(name, v, true));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || size > (1 << 16)) return 0;
  std::u16string text;
  if (data[0] & 1) {
    for (size_t i = 1; i + 1 < size; i += 2) text += static_cast<char16_t>(data[i] | (data[i + 1] << 8));
  } else {
    text = Utf8ToUtf16(std::string_view(reinterpret_cast<const char*>(data + 1), size - 1));
  }
  TSimpleEventEnvironment env;
  // The order counts: a reads n, o reads a, and it is taken from a.
  Bind(env, u"n", u"2");
  Bind(env, u"s", u"'ab'");
  Bind(env, u"a", u"[1, , 'x', [n]]");
  Bind(env, u"o", u"{k: 1, 'q': a}");
  Bind(env, u"st", u"new Set([1, 's'])");
  Bind(env, u"mp", u"new Map([[1, 2]])");
  Bind(env, u"it", u"a.values()");
  // The name is declared but given no value here, so a line can meet a binding that exists without
  // being initialized.
  Check(env.PredeclareBinding(u"dead", sebkLet));
  THtmlViewerDomEventResult event;
  event.EventType = u"click";
  event.DetailKind = hdedNumber;
  event.DetailText = u"2";
  // With <= an empty text still evaluates one empty line, and a text ending in a line break gets
  // an empty last line. For "a", break, "b" the starts are 0 and 2, and 4 ends the loop.
  size_t start = 0;
  while (start <= text.size()) {
    size_t end = text.find(u'\n', start);
    if (end == std::u16string::npos) end = text.size();
    const std::u16string line = text.substr(start, end - start);
    start = end + 1;
    // The counters start again for each line, so the depth checked below belongs to this line
    // alone. The environment is not reset, so what one line assigns is there for the next.
    zef::html::detail::ScriptWork() = {};
    TSimpleEventValue v;
    const bool ok = EvaluateScriptExpression(line, u"e", event, &env, v);
    // The counter may stand one above the limit, at the level where nesting is refused.
    Check(zef::html::detail::ScriptWork().DeepestLevel <= kScriptMaxNestingDepth + 1);
    if (!ok) {
      // A failed evaluation must not leave a partial value behind.
      Check(v.Kind == sevUndefined);
      continue;
    }
    Check(v.Kind <= sevBuiltin);
    Check(v.Kind != sevString || v.StringValue.size() <= kScriptMaxStringLength);
    (void)ScriptValueToString(v);
    // Scalars other than numbers read back from their source text as the same value.
    if (v.Kind == sevString || v.Kind == sevBoolean || v.Kind == sevNull || v.Kind == sevUndefined) {
      TSimpleEventValue back;
      const std::u16string source = ScriptValueToSourceText(v);
      // Quotes and escapes make the source longer than the string, so a string near the limit may
      // have a source beyond it; that one is not read back.
      if (source.size() <= kScriptMaxStringLength) {
        // No environment is passed, so the source text has to stand for the value without any
        // binding.
        Check(EvaluateScriptExpression(source, u"", {}, nullptr, back));
        Check(TSimpleEventConditionParser::ValuesEqual(v, back, true));
      }
    }
  }
  (void)SubstituteScriptVariables(text, &env);
  std::vector<std::u16string> items;
  if (SplitScriptTopLevelList(text, items))
    for (const std::u16string& item : items) Check(item.size() <= text.size());
  // Positions count from 1, so next may reach size() + 1, just behind the text. It must grow with
  // each statement, or the scan would stand still until the cap of 64.
  size_t position = 1, next = 0;
  std::u16string body;
  for (int statements = 0; statements < 64 && ReadScriptBlockOrStatement(text, position, body, next); ++statements) {
    Check(next > position && next <= text.size() + 1);
    position = next;
  }
  size_t close = 0;
  // find counts from 0 and the bracket scanner from 1. In "f(a)" open is 1, the scanner gets 2,
  // and close must be 4, which is text[3].
  const size_t open = text.find(u'(');
  if (open != std::u16string::npos && FindMatchingScriptBracket(text, open + 1, u'(', u')', close))
    Check(close > open + 1 && close <= text.size() && text[close - 1] == u')');
  return 0;
}
