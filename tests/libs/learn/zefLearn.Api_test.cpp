// The learning library as the program uses it: loaded by file name, every function bound by
// name, driven through plain C values only.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <sstream>
#include <thread>

#include "libs/learn/zefLearn.Api.h"
#include "platform/rtl/zefRtl.Unicode.h"
#include "tests/learn/LearnStoreSupport.h"
#include "tests/learn/LearnTestSupport.h"
#include "tests/common/TestPaths.h"

using zef::test::TTempDir;

namespace {

// The 40 functions, resolved with dlsym; the prototypes come from the header only.
struct TZl {
// Declares a pointer named like the function with the type taken from the header. The leading ::
// is needed because the member hides the global name. The function is only named inside decltype,
// so the test does not have to link against the library.
#define ZL_FN(n) decltype(&::n) n = nullptr;
// The list is expanded twice with different meanings of ZL_FN, first to declare the pointers and
// then to bind them. A new function is therefore added here once, and the expected count of 40
// changes with it.
#define ZL_ALL                                                                                                    \
  ZL_FN(zl_abi) ZL_FN(zl_last_error) ZL_FN(zl_store_open) ZL_FN(zl_store_close) ZL_FN(zl_store_get_meta)         \
  ZL_FN(zl_store_set_meta) ZL_FN(zl_store_delete_model) ZL_FN(zl_store_add_example) ZL_FN(zl_store_example_count) \
  ZL_FN(zl_store_replay) ZL_FN(zl_store_clear_examples) ZL_FN(zl_store_note) ZL_FN(zl_store_put_doc)             \
  ZL_FN(zl_store_get_doc) ZL_FN(zl_store_delete_doc) ZL_FN(zl_store_list_docs) ZL_FN(zl_model_create)            \
  ZL_FN(zl_model_create_net) ZL_FN(zl_model_hidden) ZL_FN(zl_model_free) ZL_FN(zl_model_load)                   \
  ZL_FN(zl_model_save) ZL_FN(zl_model_from_json) ZL_FN(zl_model_to_json) ZL_FN(zl_model_from_bytes)            \
  ZL_FN(zl_model_to_bytes) ZL_FN(zl_model_class_count) ZL_FN(zl_model_class_name) ZL_FN(zl_model_steps)         \
  ZL_FN(zl_model_version) ZL_FN(zl_model_set_version) ZL_FN(zl_model_set_rate) ZL_FN(zl_features_create)       \
  ZL_FN(zl_features_free) ZL_FN(zl_features_clear) ZL_FN(zl_features_add) ZL_FN(zl_predict)                     \
  ZL_FN(zl_predict_prob) ZL_FN(zl_learn) ZL_FN(zl_explain)
  ZL_ALL
#undef ZL_FN
  void* Handle = nullptr;
  // Counts the names found, so a missing function shows up as a number below 40 instead of a crash
  // at its first call.
  int Bound = 0;

  TZl() {
    // RTLD_NOW resolves all undefined functions at once, so a missing dependency fails here and
    // not in the middle of a test. RTLD_LOCAL keeps the library's symbols from satisfying lookups
    // elsewhere in the process.
    Handle = ::dlopen(ZEF_LEARN_LIBRARY, RTLD_NOW | RTLD_LOCAL);
    if (!Handle) return;
// The second meaning looks the function up by its own name as text. A name that is not found stays
// null and adds nothing to the count.
#define ZL_FN(n)                                             \
  n = reinterpret_cast<decltype(n)>(::dlsym(Handle, #n)); \
  Bound += n != nullptr;
    ZL_ALL
#undef ZL_FN
  }
};
#undef ZL_ALL

// The library is loaded at the first call and stays loaded until the process ends, so pointers and
// handles remain valid across tests and threads.
TZl& Lib() {
  static TZl lib;
  return lib;
}

std::u16string U(const std::string& s) { return Utf8ToUtf16(s); }

// Reads a text result the way callers do: length first, then a buffer of length + 1.
template <typename F>
std::string Text(F&& call) {
  // A call without a buffer returns the length in UTF-16 units, not counting the terminator. A
  // negative result becomes text such as "<-1>", so a failure cannot be mistaken for an empty
  // string in a comparison.
  int32_t n = call(nullptr, 0);
  if (n < 0) return "<" + std::to_string(n) + ">";
  // The filler makes the check for the terminator meaningful; a zeroed buffer would pass even if
  // none had been written.
  std::u16string buf(size_t(n) + 1, u'#');
  EXPECT_EQ(call(buf.data(), n + 1), n);
  EXPECT_EQ(buf[size_t(n)], 0);
  buf.resize(size_t(n));
  return Utf16ToUtf8(buf);
}

std::string LastError() {
  return Text([](zl_char* b, int32_t c) { return Lib().zl_last_error(b, c); });
}

class LearnApi : public ::testing::Test {
 protected:
  // Runs before each test and stops it when the library is missing or incomplete, since the calls
  // would otherwise go through null pointers.
  void SetUp() override {
    ASSERT_NE(Lib().Handle, nullptr) << ::dlerror();
    ASSERT_EQ(Lib().Bound, 40);
    ASSERT_EQ(Lib().zl_abi(), 1);
  }
  TZl& L = Lib();
};

}  // namespace

TEST_F(LearnApi, ExportsExactlyTheFortyFunctionsAndNothingOfCpp) {
  ZEF_REQUIRE_TOOLS("nm");
  auto r = zef::test::RunProgram({"nm", "-D", "--defined-only", ZEF_LEARN_LIBRARY});
  ASSERT_EQ(r.ExitCode, 0) << r.Output;
  std::istringstream in(r.Output);
  std::string line;
  int n = 0;
  while (std::getline(in, line)) {
    // The name is the last column of an nm line, so everything up to the last space is dropped.
    std::string name = line.substr(line.rfind(' ') + 1);
    EXPECT_TRUE(StartsStr("zl_", name)) << line;
    // Mangled C++ names start with _Z; one of them in the list would mean that an internal
    // function or type is visible outside.
    EXPECT_EQ(line.find("_Z"), std::string::npos) << line;
    ++n;
  }
  // Together with the count of bound names this works in both directions: everything in the list
  // is exported, and nothing beyond it.
  EXPECT_EQ(n, 40);
}

TEST_F(LearnApi, TextAndByteBufferRules) {
  EXPECT_EQ(L.zl_model_from_bytes(nullptr, 0), nullptr);  // nothing to read
  const std::string err = LastError();
  ASSERT_FALSE(err.empty());
  // The length is measured in UTF-16 units. The UTF-8 length would be too large as soon as the
  // message contains an umlaut.
  const auto n = int32_t(Utf8ToUtf16(err).size());
  // Text is written completely or not at all. A capacity of n is still too small because the
  // terminator needs one more place, so n + 1 is the first that works. The return value is n in
  // every case, and reading does not clear the error.
  struct {
    int32_t cap;
    bool written;
  } const cases[] = {{0, false}, {n - 1, false}, {n, false}, {n + 1, true}, {n + 50, true}};
  for (const auto& c : cases) {
    std::u16string buf(size_t(n) + 60, u'#');
    EXPECT_EQ(L.zl_last_error(buf.data(), c.cap), n);
    EXPECT_EQ(buf[0] != u'#', c.written) << c.cap;
    EXPECT_EQ(buf[size_t(n)] == 0, c.written) << c.cap;
    EXPECT_EQ(buf[size_t(n) + 1], u'#');  // never beyond the terminator
  }
  EXPECT_EQ(L.zl_last_error(nullptr, 1000), n);

  // The last error belongs to the thread that failed.
  int32_t other = -2;
  // The new thread has had no failure of its own and must see length 0, although this thread still
  // has an error. Joining first makes the result visible here.
  std::thread([&] { other = Lib().zl_last_error(nullptr, 0); }).join();
  EXPECT_EQ(other, 0);

  TTempDir dir;
  zl_store s = L.zl_store_open(U(dir.File("b.db")).c_str(), u"", nullptr);
  ASSERT_NE(s, nullptr);
  // The zero in the middle would end a copy that treats the document as text.
  const uint8_t doc[5] = {1, 2, 0, 4, 5};
  EXPECT_EQ(L.zl_store_put_doc(s, u"art", u"k", doc, 5), 1);
  struct {
    // The address 1 only marks that a buffer is to be passed; the loop replaces it with the real
    // array and never follows it.
    uint8_t* buf;
    int32_t cap;
    bool copied;
  } bytes[] = {{nullptr, 100, false}, {nullptr, 0, false}, {(uint8_t*)1, 4, false}, {(uint8_t*)1, 5, true},
               {(uint8_t*)1, 9, true}};
  for (auto& b : bytes) {
    uint8_t out[10];
    std::memset(out, 0xEE, sizeof out);
    // Bytes have no terminator, so a capacity of exactly 5 is enough. As with text, a buffer that
    // is too small receives nothing, and the needed size comes back anyway.
    EXPECT_EQ(L.zl_store_get_doc(s, u"art", u"k", b.buf ? out : nullptr, b.cap), 5);
    EXPECT_EQ(std::memcmp(out, doc, 5) == 0, b.copied) << b.cap;
    EXPECT_EQ(out[5], 0xEE);
  }
  // A missing document gives -1 and an empty one 0, so a caller can tell them apart. A negative
  // length on storing counts as empty.
  EXPECT_EQ(L.zl_store_get_doc(s, u"art", u"fehlt", nullptr, 0), -1);
  EXPECT_EQ(L.zl_store_put_doc(s, u"art", u"leer", doc, -5), 1);
  EXPECT_EQ(L.zl_store_get_doc(s, u"art", u"leer", nullptr, 0), 0);

  // A key never set: length 0 and a lone terminator.
  zl_char one[2] = {u'#', u'#'};
  // Unlike a missing document, a missing setting reads as empty text. Capacity 1 is just enough
  // for the terminator.
  EXPECT_EQ(L.zl_store_get_meta(s, u"fehlt", one, 1), 0);
  EXPECT_EQ(one[0], 0);
  EXPECT_EQ(one[1], u'#');
  // Texts cross as UTF-16; a lone surrogate becomes U+FFFD.
  const zl_char odd[] = {u'a', 0xD800, u'b', 0};
  EXPECT_EQ(L.zl_store_set_meta(s, u"ä😀", odd), 1);
  EXPECT_EQ(Text([&](zl_char* b, int32_t c) { return L.zl_store_get_meta(s, u"ä😀", b, c); }), "a\uFFFDb");
  EXPECT_EQ(L.zl_store_put_doc(s, u"art", u"", doc, 1), 1);
  // The names are joined by line feeds. The leading one belongs to the empty key, which comes
  // first although it was stored last.
  EXPECT_EQ(Text([&](zl_char* b, int32_t c) { return L.zl_store_list_docs(s, u"art", b, c); }), "\nk\nleer");
  EXPECT_EQ(L.zl_store_delete_doc(s, u"art", u""), 1);
  EXPECT_EQ(L.zl_store_delete_doc(s, u"art", u"leer"), 1);
  EXPECT_EQ(Text([&](zl_char* b, int32_t c) { return L.zl_store_list_docs(s, u"art", b, c); }), "k");
  EXPECT_EQ(L.zl_store_list_docs(s, u"keine", nullptr, 0), 0);
  L.zl_store_close(s);
}

TEST_F(LearnApi, StoreOpenFailureThenSuccessClearsTheLastError) {
  TTempDir dir;
  const std::u16string path = U(dir.File("x/lernen.db"));
  zl_store s = L.zl_store_open(path.c_str(), u"richtig", u"inst");
  ASSERT_NE(s, nullptr);
  L.zl_store_close(s);
  // A database without encryption starts with this text. Its absence shows that the password was
  // applied to the file and not merely accepted.
  EXPECT_FALSE(zef::test::ToString(ReadAllBytes(dir.File("x/lernen.db"))).starts_with("SQLite format 3"));
  // The wrong password has to fail at opening, not at the first query, so the caller gets no
  // handle that would fail later.
  EXPECT_EQ(L.zl_store_open(path.c_str(), u"falsch", u"inst"), nullptr);
  EXPECT_TRUE(StartsStr("zefLearn: Ablage kann nicht geöffnet werden (", LastError())) << LastError();
  s = L.zl_store_open(path.c_str(), u"richtig", u"inst");
  ASSERT_NE(s, nullptr);
  // A successful call clears the error left by the failed one. Callers rely on this when a null
  // result may mean either missing or failed.
  EXPECT_EQ(L.zl_last_error(nullptr, 0), 0);
  L.zl_store_close(s);
}

TEST_F(LearnApi, ModelsFeaturesPredictionAndStoreRoundTrip) {
  EXPECT_EQ(L.zl_model_create(std::numeric_limits<int32_t>::max()), nullptr);  // beyond the weight cap
  EXPECT_NE(LastError().find("(Dimension)"), std::string::npos) << LastError();

  zl_model m = L.zl_model_create(4096);
  zl_model net = L.zl_model_create_net(4096, 5000);
  ASSERT_NE(m, nullptr);
  ASSERT_NE(net, nullptr);
  EXPECT_EQ(L.zl_model_hidden(m), 0);
  EXPECT_EQ(L.zl_model_hidden(net), 1024);
  zl_features f = L.zl_features_create();
  // Adding returns the number of features now in the list, so after clearing the count starts at 1
  // again.
  EXPECT_EQ(L.zl_features_add(f, u"wort:rechnung", 1), 1);
  EXPECT_EQ(L.zl_features_add(f, u"betrag", 0.5), 2);

  zl_char name[32] = {u'#'};
  // Without classes the name is still written, as an empty string, so the caller does not read the
  // old content of its buffer.
  EXPECT_EQ(L.zl_predict(m, f, name, 32), 0.0);  // no class yet
  EXPECT_EQ(name[0], 0);
  EXPECT_EQ(L.zl_learn(m, f, u"Rechnung", 1), 1);
  L.zl_features_clear(f);
  EXPECT_EQ(L.zl_features_add(f, u"wort:brief", 1), 1);
  EXPECT_EQ(L.zl_learn(m, f, u"Brief", 1), 1);
  EXPECT_EQ(L.zl_learn(m, f, u"Brief", 1), 1);
  EXPECT_EQ(L.zl_model_steps(m), 3);
  EXPECT_EQ(L.zl_model_class_count(m), 2);
  // The valid indexes are 0 and 1; the values just outside return -1 instead of a length.
  for (int32_t i : {-1, 2}) EXPECT_EQ(L.zl_model_class_name(m, i, name, 32), -1) << i;
  EXPECT_EQ(Text([&](zl_char* b, int32_t c) { return L.zl_model_class_name(m, 1, b, c); }), "Brief");
  const double p = L.zl_predict(m, f, name, 32);
  EXPECT_EQ(Utf16ToUtf8(name), "Brief");
  EXPECT_GT(p, 0.5);
  // Both calls have to agree, since one returns the probability of the best class and the other
  // that of a class given by name.
  EXPECT_DOUBLE_EQ(L.zl_predict_prob(m, f, u"Brief"), p);
  EXPECT_EQ(L.zl_predict_prob(m, f, u"Unbekannt"), 0.0);
  EXPECT_EQ(L.zl_explain(m, f, u"Unbekannt", nullptr, 0), 0);
  const std::string expl = Text([&](zl_char* b, int32_t c) { return L.zl_explain(m, f, u"Brief", b, c); });
  // A line holds the key and the value, separated by tabs, then the remaining figures, and ends in
  // a line feed. An unknown class gives no lines and therefore length 0.
  EXPECT_TRUE(StartsStr("wort:brief\t1\t", expl)) << expl;
  EXPECT_TRUE(EndsStr("\n", expl));

  EXPECT_EQ(L.zl_model_set_version(m, u"v2"), 1);
  EXPECT_EQ(L.zl_model_set_rate(m, 0.05), 1);
  EXPECT_EQ(Text([&](zl_char* b, int32_t c) { return L.zl_model_version(m, b, c); }), "v2");

  // JSON and binary forms round-trip through caller buffers.
  const std::string json = Text([&](zl_char* b, int32_t c) { return L.zl_model_to_json(m, b, c); });
  // Comparing the probability instead of the text shows that the weights survived and not just the
  // format.
  zl_model fromJson = L.zl_model_from_json(U(json).c_str());
  ASSERT_NE(fromJson, nullptr);
  EXPECT_DOUBLE_EQ(L.zl_predict_prob(fromJson, f, u"Brief"), p);
  EXPECT_EQ(L.zl_model_from_json(u"{\"format\":\"anders\"}"), nullptr);
  EXPECT_FALSE(LastError().empty());
  // The first call asks for the size only, and the second fills a buffer of exactly that size.
  const int32_t size = L.zl_model_to_bytes(m, nullptr, 0);
  ASSERT_GT(size, 0);
  std::vector<uint8_t> bytes(static_cast<size_t>(size));
  EXPECT_EQ(L.zl_model_to_bytes(m, bytes.data(), size), size);
  zl_model fromBytes = L.zl_model_from_bytes(bytes.data(), size);
  ASSERT_NE(fromBytes, nullptr);
  EXPECT_EQ(L.zl_model_steps(fromBytes), 3);
  EXPECT_EQ(L.zl_model_from_bytes(bytes.data(), -3), nullptr);

  TTempDir dir;
  const std::string file = dir.File("m.db");
  zl_store s = L.zl_store_open(U(file).c_str(), u"pw", u"inst");
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(L.zl_model_load(s, u"feld"), nullptr);
  // A null model with an empty error means that nothing is stored under this name; a real failure
  // would leave a message.
  EXPECT_EQ(L.zl_last_error(nullptr, 0), 0);  // missing, not failed
  EXPECT_EQ(L.zl_model_save(s, m, u"feld", u"basis-1"), 1);
  zl_model loaded = L.zl_model_load(s, u"feld");
  ASSERT_NE(loaded, nullptr);
  EXPECT_EQ(Text([&](zl_char* b, int32_t c) { return L.zl_model_version(loaded, b, c); }), "v2");

  for (int i = 0; i < 3; ++i) EXPECT_EQ(L.zl_store_add_example(s, m, u"feld", u"Brief", f, u"test", 1), 1);
  EXPECT_EQ(L.zl_store_example_count(s, u"feld"), 3);
  // The result is the number of examples, 3, not the number of steps. The loaded model starts at
  // its saved 3 steps and two epochs add 6, which makes 9.
  EXPECT_EQ(L.zl_store_replay(s, loaded, u"feld", 2), 3);
  EXPECT_EQ(L.zl_model_steps(loaded), 9);
  for (int corrected : {0, 1, 0}) EXPECT_EQ(L.zl_store_note(s, u"feld", u"Brief", corrected), 1);
  // Each note counts one prediction, and the flag adds a correction: three calls with one flag set
  // give 3/1.
  EXPECT_EQ(zef::test::TRawDb(file, "pw").Scalar("SELECT vorhersagen || '/' || korrekturen FROM statistik"), "3/1");

  // A stored feature text that is no number fails the replay and leaves the model usable.
  zef::test::TRawDb(file, "pw").Scalar("UPDATE beispiele SET merkmale = '7=x' WHERE id = 2");
  // The bad text sits in one of three examples, yet no step is taken for the others either: the
  // count stays 9, and the model still predicts as before.
  EXPECT_EQ(L.zl_store_replay(s, loaded, u"feld", 1), -1);
  EXPECT_NE(LastError().find("'x'"), std::string::npos) << LastError();
  EXPECT_EQ(L.zl_model_steps(loaded), 9);
  EXPECT_GT(L.zl_predict(loaded, f, name, 32), 0.5);

  EXPECT_EQ(L.zl_store_clear_examples(s, u"feld"), 1);
  EXPECT_EQ(L.zl_store_example_count(s, u"feld"), 0);
  EXPECT_EQ(L.zl_store_delete_model(s, u"feld"), 1);
  // Deleting takes effect at once, and loading then reports the model as missing.
  EXPECT_EQ(L.zl_model_load(s, u"feld"), nullptr);
  L.zl_store_close(s);

  // Models are handles of their own. The loaded one came from the store but is freed after the
  // store is closed.
  for (zl_model x : {m, net, fromJson, fromBytes, loaded}) L.zl_model_free(x);
  L.zl_features_free(f);
}
