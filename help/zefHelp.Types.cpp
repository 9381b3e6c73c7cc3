/*
 * Maps text ids to their names and wraps the shared XML routines, so that escaping and unescaping
 * in the chat cover the same four characters.
 */
#include "help/zefHelp.Types.h"

#include "platform/rtl/zefRtl.HtmlEntities.h"
#include "platform/rtl/zefRtl.StrUtils.h"
#include "platform/rtl/zefRtl.SysUtils.h"

// The names stand in the order of the enum and are picked by position: a new id needs its name at
// the same place in this list. An id outside the range gives an empty view.
std::string_view ZefHelpTextName(TZefHelpText AId) {
  static constexpr std::string_view kNames[kZefHelpTextCount] = {
      "ztGreetNight", "ztGreetMorning", "ztGreetDay", "ztGreetEvening", "ztHowCanIHelp", "ztWhatToDo", "ztGreetHi",
      "ztGreetIntro", "ztGreetMoin", "ztGreetNice", "ztGreetExamples", "ztContextHint", "ztOpenManual",
      "ztNameReply", "ztNameKnown", "ztNameUnknown", "ztOffline", "ztTime", "ztDate", "ztDivZero", "ztCalc",
      "ztThanks", "ztBye", "ztInsulted", "ztSorry", "ztLaugh", "ztOkay", "ztChapterOpened", "ztNoMore",
      "ztMaybeThis", "ztHelped", "ztNoMoreSuggestions", "ztAskAlso", "ztNotFound", "ztFollowUpHint",
      "ztNotUnderstood", "ztUnsure", "ztRunCommand", "ztMoreInHelp", "ztWholeChapter", "ztRather", "ztLearned",
      "ztKnowledgeTitle", "ztSource", "ztAskButton", "ztInputPrompt"};
  return AId >= 0 && AId < kZefHelpTextCount ? kNames[AId] : std::string_view();
}

std::string HelpHtmlEscape(std::string_view S) {
  return XmlEscapeText(S);
}

std::string HelpHtmlUnescape(std::string_view S) {
  // Exactly what HelpHtmlEscape writes; numeric and other references stay as written.
  static constexpr TXmlNamedReference kNames[] = {{"amp", U'&'}, {"lt", U'<'}, {"gt", U'>'}, {"quot", U'"'}};
  static const TXmlDecodeOptions kOptions{.Names = kNames, .NumericReferences = false};
  std::string out;
  // The input's size is enough room, as a decoded reference is shorter than its text: "&amp;"
  // shrinks from five characters to one.
  out.reserve(S.size());
  XmlDecodeText(S, out, kOptions);
  return out;
}
