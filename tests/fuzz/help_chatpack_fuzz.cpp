// Chat packs: damaged packs raise EZefHelpChatPack, bad patterns raise the regular-expression
// error; a pack that loads answers questions and small talk without crashing.
#include <cstddef>
#include <cstdint>
#include <memory>

#include "help/zefHelp.Conversation.h"

namespace {

// Gives the conversation a fixed product with one section and one command, so that only the pack
// varies with the input. The pack is handed out for "de" alone; another language gets empty bytes.
class TFuzzProduct : public IZefHelpProduct {
 public:
  explicit TFuzzProduct(std::string APack) : FPack(std::move(APack)) {}
  std::string LanguageTag() override { return "de"; }
  std::string ProductName() override { return "zefPDF"; }
  std::string ProductVersion() override { return "1"; }
  std::vector<TZefHelpSection> Sections() override {
    TZefHelpSection s;
    s.Key = "drucken#1";
    s.TopicId = s.Link = "drucken";
    s.TopicTitle = "Drucken";
    s.SectionTitle = "Seiten drucken";
    s.BodyHtml = "<p>So <b>Drucken</b> Sie Seiten.</p>";
    return {s};
  }
  TBytes ChatPackBytes(const std::string& ALanguage) override {
    return ALanguage == "de" ? TBytes(FPack.begin(), FPack.end()) : TBytes();
  }
  std::string TopicTitle(const std::string&) override { return {}; }
  std::vector<TZefHelpCommand> Commands() override { return {{"print", "Drucken"}}; }
  std::vector<std::string> Texts(TZefHelpText AId) override { return {std::string(ZefHelpTextName(AId)) + " %s"}; }
  IzlLearnerPtr Learner() override { return nullptr; }

 private:
  std::string FPack;
};

}  // namespace

// The pack is parsed on its own first, so a conversation is built only from text that parsed.
// After that only the regular-expression error is accepted; a pack error raised later would reach
// the fuzzer.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1 << 18)) return 0;
  const std::string text(reinterpret_cast<const char*>(data), size);
  try {
    TZefHelpChatPack::Parse(text, "de");
  } catch (const EZefHelpChatPack&) {
    return 0;
  }
  TZefHelpConversation conv(std::make_shared<TFuzzProduct>(text));
  // A fixed choice instead of a random one lets a crashing input replay the same way; for n = 3 it
  // returns 2.
  conv.SetRandomFunc([](int32_t n) { return n - 1; });
  try {
    conv.Greet("drucken");
    // The order matters: "nein" and "mehr" follow a question they can refer to, and the name is
    // given before it is asked for.
    for (const char* q : {"Wie drucke ich Seiten?", "nein", "mehr", "hallo", "3,5 * 2", "Ich heiße Anna", "wie heiße ich"})
      conv.Submit(q);
    // The pack's own questions reach entries that the fixed sentences above may miss.
    for (const auto& t : conv.Pack().Talk)
      if (!t.Questions.empty()) conv.Submit(t.Questions.front());
    // The links name the key of the one section and the id of the one command that TFuzzProduct
    // offers.
    conv.HandleLink("ok:drucken#1");
    conv.HandleLink("cmd:print");
  } catch (const ERegularExpressionError&) {
    return 0;
  }
  if (conv.Turns().empty()) __builtin_trap();
  return 0;
}
