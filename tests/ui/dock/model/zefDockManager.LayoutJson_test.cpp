// The layout's JSON form: exact text, member order judged by python3 and jq, reading rules,
// and hostile documents.
#include <gtest/gtest.h>

#include <string>

#include "platform/rtl/zefRtl.Json.h"
#include "tests/common/TestSupport.h"
#include "ui/dock/model/zefDockManager.Layout.h"

using zef::test::RunProgram;
using zef::test::TTempDir;
using zef::test::WriteText;

namespace {

// Main: g1 [a, b] beside g2 [c] at one third; one inner floating site; one auto-hidden "ü"-free panel.
void BuildSample(TzefDockLayout& L) {
  // The first dock into an empty layout creates g1, and the second joins it as a tab. The expected
  // ids in the tests below depend on this order of calls.
  L.DockPanel("a", dkCenter, nullptr, nullptr, -1, 0);
  L.DockPanel("b", dkCenter, nullptr, nullptr, -1, 0);
  L.DockPanel("c", dkRight, nullptr, nullptr, -1, 1.0 / 3);
  L.FloatPanel("f", TRectF{10.5f, 20, 410.5f, 320}, true);
  L.DockPanel("h", dkBottom, nullptr, nullptr, -1, 0);
  // "h" gets its own group g4 at the bottom and leaves the tree again at once. The split of g1 and
  // g2 comes back with its old shares, and g4 survives as the key of the auto-hide entry.
  L.AutoHideGroup(L.FindTabNode("h"), dkRight, 120.25f);
  // Makes "a" the active tab and g1 the active group, which the saved text shows.
  L.ActivatePanel("a");
}

// Returns the message of a refused document, or "" when it loads. Only layout errors are caught,
// so another exception type would fail the calling test.
std::string LoadError(const std::string& AText) {
  TzefDockLayout l;
  try {
    l.LoadFromString(AText);
  } catch (const EzefDockLayoutError& e) {
    return e.Message();
  }
  return "";
}

// ABody follows the version member directly, so it has to start with a comma unless it is empty.
std::string Doc(const std::string& ABody) { return "{\"format\":\"zefDockManager.Layout\",\"version\":3" + ABody + "}"; }

}  // namespace

TEST(DockJson, EmptyLayoutText) {
  TzefDockLayout l;
  // Empty parts are written out too: no active group is "", an empty site has a null root, and the
  // four auto-hide sides are present as empty arrays.
  EXPECT_EQ(l.SaveToString(false),
            "{\"format\":\"zefDockManager.Layout\",\"version\":3,\"activeGroup\":\"\",\"main\":{\"id\":\"main\",\"root\":"
            "null},\"floating\":[],\"autoHide\":{\"left\":[],\"top\":[],\"right\":[],\"bottom\":[]}}");
  TzefDockLayout back;
  // Loads the indented form and compares the compact one, so both forms must carry the same
  // content.
  back.LoadFromString(l.SaveToString(true));
  EXPECT_EQ(back.SaveToString(false), l.SaveToString(false));
}

TEST(DockJson, SampleTextExactly) {
  TzefDockLayout l;
  BuildSample(l);
  // Bounds are saved as position and size, not as edges: left 10.5 and right 410.5 give a width of
  // 400, top 20 and bottom 320 a height of 300. The comparison covers white space too, so the
  // two-space indent is part of the expected form.
  const std::string expected = R"({
  "format": "zefDockManager.Layout",
  "version": 3,
  "activeGroup": "g1",
  "main": {
    "id": "main",
    "root": {
      "type": "split",
      "orientation": "horizontal",
      "size": 1,
      "children": [
        {
          "type": "tabs",
          "id": "g1",
          "size": 0.666667,
          "active": "a",
          "panels": [
            "a",
            "b"
          ]
        },
        {
          "type": "tabs",
          "id": "g2",
          "size": 0.333333,
          "active": "c",
          "panels": [
            "c"
          ]
        }
      ]
    }
  },
  "floating": [
    {
      "id": "f1",
      "bounds": {
        "x": 10.5,
        "y": 20,
        "width": 400,
        "height": 300
      },
      "inner": true,
      "root": {
        "type": "tabs",
        "id": "g3",
        "size": 1,
        "active": "f",
        "panels": [
          "f"
        ]
      }
    }
  ],
  "autoHide": {
    "left": [],
    "top": [],
    "right": [
      {
        "panel": "h",
        "size": 120.25,
        "group": "g4"
      }
    ],
    "bottom": []
  }
})";
  EXPECT_EQ(l.SaveToString(true), expected);
  TzefDockLayout back;
  int changes = 0;
  // Set before loading, so it counts what the load itself fires: one notification for the whole
  // document, not one per panel.
  back.OnChange = [&](TzefDockLayout*) { ++changes; };
  back.LoadFromString(expected);
  EXPECT_EQ(changes, 1);
  EXPECT_EQ(back.SaveToString(true), expected);
  // New ids continue after the loaded ones.
  EXPECT_EQ(back.NextGroupId(), "g4");  // "g4" lives on only as an auto-hide key
  EXPECT_EQ(back.NextFloatId(), "f2");
}

TEST(DockJson, OrderAndEscapesJudgedByTools) {
  ZEF_REQUIRE_TOOLS("jq", "xxd", "python3");
  TzefDockLayout l;
  BuildSample(l);
  // Loading replaces the first sample and leaves only "u", hidden at the top, with a group key
  // outside ASCII. The second BuildSample then adds the sample around it, so that the
  // autoHide.top[0] path below finds an entry.
  l.LoadFromString(Doc(R"(,"autoHide":{"top":[{"panel":"u","group":"\u00fc\ud83d\ude00"}]})"));
  BuildSample(l);
  TTempDir dir;
  for (bool indent : {true, false}) {
    const std::string file = dir.File(indent ? "i.json" : "c.json");
    WriteText(file, l.SaveToString(indent));
    // json.load raises on malformed text, and Python then exits with a nonzero code.
    auto py = RunProgram({"/usr/bin/python3", "-c", "import json,sys; json.load(open(sys.argv[1]))", file});
    EXPECT_EQ(py.ExitCode, 0) << py.Output;
    const struct {
      const char* Path;
      const char* Keys;
    } levels[] = {
        {".", R"(["format","version","activeGroup","main","floating","autoHide"])"},
        {".main", R"(["id","root"])"},
        {".main.root", R"(["type","orientation","size","children"])"},
        {".main.root.children[0]", R"(["type","id","size","active","panels"])"},
        {".floating[0]", R"(["id","bounds","inner","root"])"},
        {".floating[0].bounds", R"(["x","y","width","height"])"},
        {".autoHide", R"(["left","top","right","bottom"])"},
        {".autoHide.top[0]", R"(["panel","size","group"])"},
    };
    for (const auto& lv : levels) {
      // keys_unsorted gives the members in file order, whereas keys would sort them and hide a
      // wrong order.
      auto jq = RunProgram({"jq", "-c", std::string(lv.Path) + " | keys_unsorted", file});
      EXPECT_EQ(jq.Output, std::string(lv.Keys) + "\n") << lv.Path;
    }
  }
  // Compact text escapes everything outside ASCII, with a surrogate pair above U+FFFF.
  const std::string file = dir.File("c.json");
  WriteText(file, l.SaveToString(false));
  // The path is passed as $0, so the shell script needs no quoting of its own for it. The top side
  // is written before the right one, so head -1 picks the key of "u" and not the g4 of "h". The
  // hex dump shows the backslashes as bytes, free of any escaping.
  auto hex = RunProgram({"sh", "-c", "grep -o '\"group\":\"[^\"]*\"' \"$0\" | head -1 | xxd -p", file});
  // "group":"\u00fc\ud83d\ude00"
  EXPECT_EQ(hex.Output, "2267726f7570223a225c75303066635c75643833645c7564653030220a\n");
  const std::string text = l.SaveToString(false);
  // The lower bound also rules out control characters, so the compact text has no line breaks.
  for (char c : text) EXPECT_TRUE(static_cast<unsigned char>(c) >= 32 && static_cast<unsigned char>(c) < 128);
}

TEST(DockJson, RoundedNumbers) {
  TzefDockLayout l;
  // Sizes are relative: 1 and 2 become 1/3 and 2/3, written with six decimals. The float nearest
  // to 1e12 is 999999995904, which is why the saved width differs from the one read.
  l.LoadFromString(Doc(R"(,"main":{"root":{"type":"split","orientation":"vertical","children":[
      {"type":"tabs","size":1,"panels":["a"]},{"type":"tabs","size":2,"panels":["b"]}]}},
      "floating":[{"bounds":{"x":0.0000005,"y":0.0000015,"width":1e12,"height":100.1234565},"root":{"type":"tabs","panels":["f"]}}])"));
  const std::string s = l.SaveToString(false);
  EXPECT_NE(s.find(R"("size":0.333333,)"), std::string::npos) << s;
  EXPECT_NE(s.find(R"("size":0.666667,)"), std::string::npos) << s;
  // Bounds are singles: their float value is rounded; tiny values come out in exponent form.
  EXPECT_NE(s.find(R"("bounds":{"x":0,"y":2E-06,"width":999999995904,"height":100.123459})"), std::string::npos) << s;
}

TEST(DockJson, ReadingTable) {
  // Faults in the frame raise: a foreign format, a version that is missing, not a whole number,
  // below 1 or above 3, and an unknown node type or orientation. A missing format is accepted. The
  // format is compared with regard to case, while the node type "Tabs" is read like "tabs".
  const struct {
    const char* Text;
    const char* Error;  // "" when the document loads
    const char* Saved;  // a part of the compact text written after loading
  } cases[] = {
      {R"({"version":1})", "", R"("main":{"id":"main","root":null})"},
      {R"({"format":"ZEFDOCKMANAGER.LAYOUT","version":3})", "Unbekanntes Layoutformat \"ZEFDOCKMANAGER.LAYOUT\".", ""},
      {R"({"format":"zefDockManager.Layout","version":4})",
       "Layout-Version 4 ist neuer als die unterstützte Version 3.", ""},
      {R"({"version":0})", "Ungültige Layout-Version 0.", ""},
      {R"({"version":"3"})", "Layout-JSON ohne \"version\".", ""},
      {R"({"version":2.5})", "Layout-JSON ohne \"version\".", ""},
      {R"([1])", "Layoutdaten sind kein gültiges JSON-Objekt.", ""},
      {R"({"version":3)", "Layoutdaten sind kein gültiges JSON-Objekt.", ""},
      {R"({"version":3,"main":{"root":{"size":1}}})", "Layoutknoten ohne \"type\".", ""},
      {R"({"version":3,"main":{"root":{"type":"grid"}}})", "Unbekannter Layoutknoten \"grid\".", ""},
      {R"({"version":3,"main":{"root":{"type":"split","orientation":"diagonal"}}})",
       "Splitterknoten ohne gültige \"orientation\".", ""},
      // Content problems never raise.
      {R"({"version":3,"main":{"root":{"type":"split","orientation":"horizontal","children":[
          {"type":"Tabs","id":"g1","panels":["a","b"]},{"type":"tabs","id":"g1","panels":["b","c"]}]}}})",
       "", R"("children":[{"type":"tabs","id":"g1","size":0.5,"active":"a","panels":["a","b"]},)"
           R"({"type":"tabs","id":"g2","size":0.5,"active":"c","panels":["c"]}])"},
      {R"({"version":3,"main":{"root":{"type":"tabs","id":"g1","panels":["a"]}},
          "autoHide":{"left":[{"panel":"a"},{"panel":"x"},{"panel":"y","size":12,"group":"k"},{"panel":"bad id"}]}})",
       "", R"("left":[{"panel":"x","size":240,"group":"x"},{"panel":"y","size":40,"group":"k"}])"},
      {R"({"version":3,"floating":[{"id":"f1","root":{"type":"tabs","panels":["a"]}},
          {"id":"F1","bounds":{"x":1,"y":2,"width":10,"height":20},"root":{"type":"tabs","panels":["b"]}},
          {"id":"f3","bounds":{"x":1,"y":2,"width":10},"root":{"type":"tabs","panels":["c"]}},
          {"id":"f4","root":{"type":"tabs","panels":["a"]}}]})",
       "",
       R"("floating":[{"id":"f1","bounds":{"x":100,"y":100,"width":400,"height":300},"root":{"type":"tabs","id":"g1",)"
       R"("size":1,"active":"a","panels":["a"]}},{"id":"f5","bounds":{"x":1,"y":2,"width":50,"height":50},)"
       R"("root":{"type":"tabs","id":"g2","size":1,"active":"b","panels":["b"]}},)"
       R"({"id":"f3","bounds":{"x":100,"y":100,"width":400,"height":300},)"},
      {R"({"version":3,"activeGroup":"g9","main":{"root":{"type":"split","orientation":"vertical","size":0.2,"children":[
          null,{"type":"tabs","id":"g7","size":0.3,"panels":["a"]}]}}})",
       "", R"("activeGroup":"","main":{"id":"main","root":{"type":"tabs","id":"g7","size":1,)"},
  };
  // The first use of a panel wins: "b" stays in the first group, and the second, whose id g1 is
  // taken, becomes g2 with "c". Hidden panels get 240 when no size is given, at least 40
  // otherwise, and their own id as a missing group key. "F1" clashes with "f1" and becomes f5,
  // past the f3 and f4 named in the document. Bounds without a height are replaced as a whole, and
  // sides of 10 and 20 grow to 50.
  for (const auto& c : cases) {
    TzefDockLayout l;
    // Gives the layout content before loading. A refused document must leave it in place, while
    // the first case, which loads, must replace it with a null root.
    l.DockPanel("keep", dkCenter, nullptr, nullptr, -1, 0);
    const std::string before = l.SaveToString(false);
    int changes = 0;
    l.OnChange = [&](TzefDockLayout*) { ++changes; };
    std::string error;
    try {
      l.LoadFromString(c.Text);
    } catch (const EzefDockLayoutError& e) {
      error = e.Message();
    }
    EXPECT_EQ(error, c.Error) << c.Text;
    if (*c.Error) {
      // A bad document leaves the model as it was and fires nothing.
      EXPECT_EQ(l.SaveToString(false), before);
      EXPECT_EQ(changes, 0);
      continue;
    }
    EXPECT_EQ(changes, 1);
    const std::string saved = l.SaveToString(false);
    // Saved is only a part of the text, so a case checks just the members it is about. In the last
    // case the null child is skipped, the split with one child left gives way to g7 at size 1, and
    // the unknown active group turns into "".
    EXPECT_NE(saved.find(c.Saved), std::string::npos) << saved;
  }
  TzefDockLayout l;
  // A null object counts as a bad document, not as an empty layout.
  EXPECT_THROW(l.LoadFromJSON(nullptr), EzefDockLayoutError);
  l.LoadFromString(R"({"version":3,"main":{"root":{"type":"tabs","id":"g7","panels":["a"]}},
      "floating":[{"id":"f1","root":{"type":"tabs","id":"G8","panels":["b"]}}]})");
  EXPECT_EQ(l.NextGroupId(), "g9");  // "G8" is taken without regard to case, though not counted
  // Floating ids continue in the same way: f1 was loaded, so the new site is f2.
  EXPECT_EQ(l.FloatPanel("c", TRectF{0, 0, 100, 100}, false)->Id(), "f2");
}

TEST(DockJson, HostileDocuments) {
  // Wraps one group in ADepth splits of a single child each. The group is a level too, so 63
  // splits make 64 levels, the deepest that loads.
  auto nested = [](int ADepth) {
    std::string s = R"({"version":3,"main":{"root":)";
    for (int i = 0; i < ADepth; ++i) s += R"({"type":"split","orientation":"horizontal","children":[)";
    s += R"({"type":"tabs","panels":["a"]})";
    for (int i = 0; i < ADepth; ++i) s += "]}";
    return s + "}}";
  };
  EXPECT_EQ(LoadError(nested(63)), "");
  EXPECT_EQ(LoadError(nested(64)), "Layout zu tief verschachtelt.");
  // Here the message is the one for invalid JSON, not the one for nesting: the text is refused
  // before the layout's own depth limit comes into play.
  EXPECT_EQ(LoadError(nested(10000)), "Layoutdaten sind kein gültiges JSON-Objekt.");
  // 50 MB of text is no layout.
  std::string huge = R"({"version":3,"pad":")" + std::string(50u << 20, 'x') + "\"}";
  EXPECT_EQ(LoadError(huge), "Layoutdaten sind kein gültiges JSON-Objekt.");
  huge.clear();
  // clear() alone may keep the 50 MB buffer; this asks for it to be given back before the next
  // large text is built.
  huge.shrink_to_fit();
  // One group of a million panels loads in linear time.
  std::string many = R"({"version":3,"main":{"root":{"type":"tabs","panels":[)";
  for (int i = 0; i < 1000000; ++i) many += (i ? ",\"p" : "\"p") + std::to_string(i) + "\"";
  many += "]}}}";
  TzefDockLayout l;
  l.LoadFromString(many);
  // The exact count shows that no panel is lost on the way, for instance as a supposed duplicate.
  EXPECT_EQ(l.Main()->PanelCount(), 1000000);
  // A size that is not a number does not make the document fail.
  EXPECT_EQ(LoadError(R"({"version":3,"main":{"root":{"type":"tabs","size":"NaN","panels":["a"]}}})"), "");
  EXPECT_EQ(LoadError(R"({"version":3,"main":{"root":{"type":"split","orientation":"horizontal","children":[
      {"type":"tabs","size":1e308,"panels":["a"]},{"type":"tabs","size":1e308,"panels":["b"]}]}}})"), "");
  // 1e400 is beyond the range of a double and is refused as JSON, while 1e308 above still fits and
  // loads.
  EXPECT_EQ(LoadError(R"({"version":3,"main":{"root":{"type":"tabs","size":1e400,"panels":["a"]}}})"),
            "Layoutdaten sind kein gültiges JSON-Objekt.");
  TzefDockLayout big;
  // Adding 1e308 twice passes the largest double, about 1.8e308, and dividing by an infinite sum
  // would give shares of 0. The two large groups must come out at 0.5 each all the same.
  big.LoadFromString(R"({"version":3,"main":{"root":{"type":"split","orientation":"horizontal","children":[
      {"type":"tabs","size":1e308,"panels":["a"]},{"type":"tabs","size":1e308,"panels":["b"]},
      {"type":"tabs","size":"NaN","panels":["c"]}]}}})");
  EXPECT_NE(big.SaveToString(false).find(R"("size":0.5,)"), std::string::npos) << big.SaveToString(false);
  // About a million characters, far over the 128 an id may have. The panel with this id is
  // dropped, and the group is kept under a new id because "b" is still in it.
  const std::string longId(1u << 20, 'a');
  TzefDockLayout l2;
  l2.LoadFromString(R"({"version":3,"main":{"root":{"type":"tabs","id":")" + longId + R"(","panels":[")" + longId +
                    R"(","b"]}}})");
  EXPECT_EQ(l2.PanelIds(), std::vector<std::string>{"b"});
  EXPECT_EQ(l2.Main()->FirstTabNode()->Id(), "g1");
}
