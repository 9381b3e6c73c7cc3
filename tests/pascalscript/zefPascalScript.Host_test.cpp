/*
 * Checks how scripts reach native C++ objects through hand-written registration tables. The
 * constants describe two related classes and an unrelated one, and their lambdas cast the object
 * pointer, unbox arguments and box results. TBridgeRun registers the classes and two live objects,
 * L and P; the tests run short script bodies against them and compare the printed output or the
 * error text. A live-object counter shows when script-created objects are destroyed. The last test
 * calls the conversion and lookup functions directly.
 */
#include "pascalscript/zefPascalScript.Host.h"

#include <gtest/gtest.h>

#include "zefPascalScript.TestHost.h"

namespace {

// Two related registered classes and one unrelated class, described by their tables.
int GAlive = 0;

// The position in EnumNames is the ordinal. Color rows below write 'blau' and read back 2, so the
// name lookup ignores case.
const TzpsTypeInfo kFarbe = [] {
  TzpsTypeInfo t;
  t.Kind = tkEnumeration;
  t.Name = u"TFarbe";
  t.EnumNames = {u"Rot", u"Gruen", u"Blau"};
  return t;
}();

// Declared ahead because ClassInfo and kItemsType need these addresses before the tables are
// defined. Taking the address is fine while a table is still unconstructed; reading its contents
// would depend on initialisation order.
extern const TzpsClassInfo kItemsInfo;
extern const TzpsClassInfo kListInfo;
extern const TzpsClassInfo kPenInfo;

const TzpsTypeInfo kItemsType = [] {
  TzpsTypeInfo t;
  t.Kind = tkClass;
  t.Name = u"TItems";
  t.ClassRef = &kItemsInfo;
  return t;
}();

const TzpsTypeInfo kIntArray = [] {
  TzpsTypeInfo t;
  t.Kind = tkDynArray;
  t.Name = u"TIntArray";
  t.ElemType = &kZpsTypeInteger;
  return t;
}();

class TItems : public TzpsObject {
 public:
  TItems() { ++GAlive; }
  ~TItems() override { --GAlive; }
  const TzpsClassInfo* ClassInfo() const override { return &kItemsInfo; }
  std::vector<std::u16string> Items;
};

class TItemList : public TItems {
 public:
  const TzpsClassInfo* ClassInfo() const override { return &kListInfo; }
  int64_t Color = 0;
  char16_t Sep = u',';
  int64_t Geheim = 0;
  int64_t Intern = 0;
  std::u16string Titel;
};

class TPen : public TzpsObject {
 public:
  const TzpsClassInfo* ClassInfo() const override { return &kPenInfo; }
};

// Unchecked casts that hold because the accessors sit in the tables of the classes they cast to.
// Arguments are checked earlier: L.Take(P) is rejected before the Take lambda casts anything.
TItems* Items(TzpsObject* o) { return static_cast<TItems*>(o); }
TItemList* List(TzpsObject* o) { return static_cast<TItemList*>(o); }

TzpsBoxed Int(int64_t v) {
  TzpsBoxed b = TzpsBoxed::Of(kZpsTypeInteger);
  b.I = v;
  return b;
}

TzpsBoxed Str(std::u16string s) {
  TzpsBoxed b = TzpsBoxed::Of(kZpsTypeString);
  b.S = std::move(s);
  return b;
}

// Keeps the address of t, so t must live as long as the table, as the namespace-scope types used
// here do.
TzpsParamInfo Param(const TzpsTypeInfo& t) { return {u"", &t, false, false}; }

const TzpsClassInfo kItemsInfo = [] {
  TzpsClassInfo c;
  c.Name = u"TItems";
  // The empty last entry is the missing setter, which makes L.Count := 5 fail as read-only. The
  // message names TItemList, the class of the object, although the row belongs to TItems.
  c.Properties.push_back({u"Count", &kZpsTypeInteger, zvPublished,
                          [](TzpsObject* o) { return Int(static_cast<int64_t>(Items(o)->Items.size())); }, {}});
  TzpsIndexedPropInfo items;
  items.Name = u"Items";
  items.IsDefault = true;
  items.Type = &kZpsTypeString;
  items.Params = {Param(kZpsTypeInteger)};
  items.Get = [](TzpsObject* o, const TzpsBoxedArgs& i) { return Str(Items(o)->Items.at(static_cast<size_t>(i[0].I))); };
  items.Set = [](TzpsObject* o, const TzpsBoxedArgs& i, const TzpsBoxed& v) {
    Items(o)->Items.at(static_cast<size_t>(i[0].I)) = v.S;
  };
  c.IndexedProperties.push_back(items);
  // Two rows share the name Add and differ in argument count. Three arguments fit neither, and the
  // error then quotes the count of this first row, 1.
  c.Methods.push_back({u"Add", zvPublic, false, false, {Param(kZpsTypeString)}, [](TzpsObject* o, const TzpsBoxedArgs& a) {
                         Items(o)->Items.push_back(a[0].S);
                         return TzpsBoxed();
                       }});
  c.Methods.push_back({u"Add", zvPublic, false, false, {Param(kZpsTypeString), Param(kZpsTypeInteger)},
                       [](TzpsObject* o, const TzpsBoxedArgs& a) {
                         for (int64_t i = 0; i < a[1].I; ++i) Items(o)->Items.push_back(a[0].S);
                         return TzpsBoxed();
                       }});
  // A script nil arrives as a null Obj; -1 keeps it distinct from an empty list, which gives 0.
  c.Methods.push_back({u"Take", zvPublic, false, false, {Param(kItemsType)}, [](TzpsObject*, const TzpsBoxedArgs& a) {
                         return Int(a[0].Obj ? static_cast<int64_t>(Items(a[0].Obj)->Items.size()) : -1);
                       }});
  // Elements are boxed one by one into an array box. For eins and zwei it holds 4 and 4, so x[0] +
  // x[1] prints 8.
  c.Methods.push_back({u"Lengths", zvPublic, false, false, {}, [](TzpsObject* o, const TzpsBoxedArgs&) {
                         TzpsBoxed r = TzpsBoxed::Of(kIntArray);
                         for (const auto& s : Items(o)->Items) r.Items.push_back(Int(static_cast<int64_t>(s.size())));
                         return r;
                       }});
  c.Methods.push_back({u"Versteckt", zvPrivate, false, false, {}, [](TzpsObject*, const TzpsBoxedArgs&) { return Int(1); }});
  // Serves the parameterless Create, for which no table has a row. The raw pointer passes to the
  // interpreter, which destroys it on Free, at the next Initialize or with the run.
  c.Factory = [] { return new TItems(); };
  return c;
}();

const TzpsClassInfo kListInfo = [] {
  TzpsClassInfo c;
  c.Name = u"TItemList";
  c.Parent = &kItemsInfo;
  c.Properties.push_back({u"Color", &kFarbe, zvPublished, [](TzpsObject* o) {
                            TzpsBoxed b = TzpsBoxed::Of(kFarbe);
                            b.I = List(o)->Color;
                            return b;
                          },
                          [](TzpsObject* o, const TzpsBoxed& v) { List(o)->Color = v.I; }});
  c.Properties.push_back({u"Sep", &kZpsTypeChar, zvPublished, [](TzpsObject* o) {
                            TzpsBoxed b = TzpsBoxed::Of(kZpsTypeChar);
                            b.I = List(o)->Sep;
                            return b;
                          },
                          [](TzpsObject* o, const TzpsBoxed& v) { List(o)->Sep = static_cast<char16_t>(v.I); }});
  // Write-only property beside a readable public field of the same name. Writing 4 picks this
  // setter, which stores 4 * 10, and reading falls through to the field, so the script prints 40.
  c.Properties.push_back(
      {u"Geheim", &kZpsTypeInteger, zvPublished, {}, [](TzpsObject* o, const TzpsBoxed& v) { List(o)->Geheim = v.I * 10; }});
  c.Fields.push_back({u"Geheim", &kZpsTypeInteger, zvPublic, [](TzpsObject* o) { return Int(List(o)->Geheim); }, {}});
  c.Fields.push_back({u"Titel", &kZpsTypeString, zvPublic, [](TzpsObject* o) { return Str(List(o)->Titel); },
                      [](TzpsObject* o, const TzpsBoxed& v) { List(o)->Titel = v.S; }});
  c.Fields.push_back({u"Intern", &kZpsTypeInteger, zvPrivate, [](TzpsObject* o) { return Int(List(o)->Intern); },
                      [](TzpsObject* o, const TzpsBoxed& v) { List(o)->Intern = v.I; }});
  // The object argument is unused because none exists yet; the new object is handed back in Obj.
  // This row takes one argument, Factory covers none, and two are rejected.
  c.Methods.push_back({u"Create", zvPublic, true, false, {Param(kZpsTypeString)}, [](TzpsObject*, const TzpsBoxedArgs& a) {
                         auto* l = new TItemList();
                         l->Titel = a[0].S;
                         TzpsBoxed r;
                         r.Obj = l;
                         return r;
                       }});
  c.Factory = [] { return new TItemList(); };
  return c;
}();

const TzpsClassInfo kPenInfo = [] {
  TzpsClassInfo c;
  c.Name = u"TPen";
  c.Factory = [] { return new TPen(); };
  return c;
}();

// Host receives the addresses of the two members, so these objects belong to the run and not to
// the script, which is why L.Free is refused. Many expected values rest on the two start items.
struct TBridgeRun : TzpsTestRun {
  TItemList Liste;
  TPen Stift;
  TBridgeRun() {
    Liste.Items = {u"eins", u"zwei"};
    Host.AddObject(u"L", &Liste);
    Host.AddObject(u"P", &Stift);
    Host.AddClass(&kItemsInfo);
    Host.AddClass(&kListInfo);
    Host.AddClass(&kPenInfo);
  }
};

// Body text starts at column 23. Assignment errors point at the statement, member reads at the dot
// and calls at the opening parenthesis: L.Count := 5 reports 23, Print(L.Intern) 30 and
// L.Versteckt() 34.
TEST(ZpsBridge, MembersThroughRegistrationTables) {
  struct {
    const char16_t* Body;
    const char* Expected;
  } cases[] = {
      {u"Print(L.Count, L.ClassName, L[1], L.Items[0])", "2 TItemList zwei eins|"},
      {u"L.Count := 5", "!Zeile 1, Spalte 23: TItemList.Count ist nur lesbar."},
      {u"L.ClassName := 'x'", "!Zeile 1, Spalte 23: TItemList hat keine Eigenschaft ClassName."},
      {u"L.Geheim := 4; Print(L.Geheim)", "40|"},
      {u"L.Titel := 'T'; Print(L.Titel)", "T|"},
      {u"Print(L.Intern)", "!Zeile 1, Spalte 30: TItemList hat kein Element Intern."},
      {u"L.Intern := 1", "!Zeile 1, Spalte 23: TItemList hat keine Eigenschaft Intern."},
      {u"L.Versteckt()", "!Zeile 1, Spalte 34: TItemList hat keine Methode Versteckt."},
      {u"L.Add('a'); L.Add('b', 2); Print(L.Count, L[4])", "5 b|"},
      {u"L.Add('a', 'b', 'c')", "!Zeile 1, Spalte 28: Add erwartet 1 Argument(e), übergeben: 3."},
      {u"L.Add(1, 'x')", "!Zeile 1, Spalte 28: \"x\" ist keine Ganzzahl."},
      {u"L[1] := 'z'; L.Items[0] := 'y'; Print(L.Items[1], L[0])", "z y|"},
      {u"Print(L.Items[0, 1])", "!Zeile 1, Spalte 36: Items erwartet 1 Argument(e), übergeben: 2."},
      {u"L.Color := 'blau'; Print(L.Color); L.Color := 0; Print(L.Color)", "2|0|"},
      {u"L.Color := 'lila'", "!Zeile 1, Spalte 23: \"lila\" ist kein Wert von TFarbe."},
      {u"L.Sep := ';'; Print(L.Sep)", ";|"},
      {u"L.Sep := 'ab'", "!Zeile 1, Spalte 23: 'ab' ist kein einzelnes Zeichen."},
      {u"Print(L.Take(L), L.Take(nil), L.Take(TItems.Create))", "2 -1 0|"},
      {u"L.Take(P)", "!Zeile 1, Spalte 29: TPen ist kein TItems."},
      {u"x := L.Lengths; Print(Length(x), x[0] + x[1])", "2 8|"},
      {u"x := TItemList.Create('T'); Print(x.Titel, x.Count, x is TItems, L is TPen, x.ClassName)", "T 0 True False TItemList|"},
      {u"x := TPen.Create; Print(x.ClassName)", "TPen|"},
      {u"x := TItemList.Create(1, 2)", "!Zeile 1, Spalte 44: TItemList.Create mit 2 Argument(en) gibt es nicht."},
      {u"x := TItemList", "!Zeile 1, Spalte 28: Klasse TItemList: TItemList.Create verwenden."},
      {u"TItemList.Clear()", "!Zeile 1, Spalte 38: TItemList.Clear: nur Create ist möglich."},
      {u"x := nil; Print(x.Caption)", "!Zeile 1, Spalte 40: Zugriff auf Caption über nil."},
      {u"x := nil; x.Show()", "!Zeile 1, Spalte 39: nil ist kein Objekt (Aufruf von Show)."},
      {u"for x in L do Print(x)", "eins|zwei|"},
      {u"for x in P do Print(x)", "!Zeile 1, Spalte 23: for-in über TPen ist nicht möglich."},
      {u"Q(L.Count)", "!Zeile 1, Spalte 24: Q: Argument 1 kann nicht als var-Parameter übergeben werden."},
  };
  for (const auto& c : cases) {
    TBridgeRun run;
    std::u16string src = u"procedure Q(var v: Integer); begin end;\nvar x: Variant; begin " + std::u16string(c.Body) + u" end.";
    // Positions are on line 2 after the helper procedure.
    std::string got = run.Run(src);
    std::string expected = c.Expected;
    auto at = expected.find("Zeile 1,");
    if (at != std::string::npos) expected.replace(at, 8, "Zeile 2,");
    EXPECT_EQ(got, expected) << U8(c.Body);
  }
}

// A script frees only what it created; its own freed objects cannot be reached
// again, and whatever it did not free goes at the next Initialize.
TEST(ZpsBridge, FreeRules) {
  int before = GAlive;
  struct {
    const char16_t* Body;
    const char* Expected;
  } cases[] = {
      {u"L.Free", "!Zeile 1, Spalte 27: TItemList wurde nicht vom Skript erzeugt und kann nicht freigegeben werden."},
      {u"x := TItemList.Create; x.Free; Print('frei'); Print(x.Count)",
       "frei|!Zeile 1, Spalte 78: Das Objekt wurde bereits freigegeben."},
      {u"x := TItemList.Create; x.Free(); x.Free", "!Zeile 1, Spalte 59: Das Objekt wurde bereits freigegeben."},
      {u"x := TItemList.Create; y := x; x.Free; L.Take(y)", "!Zeile 1, Spalte 72: Das Objekt wurde bereits freigegeben."},
      {u"x := TItemList.Create; x.Add('a'); Print(x.Count)", "1|"},
      {u"x := TItemList.Create; x.Free; y := 'a' + String(x)", "!Zeile 1, Spalte 75: Das Objekt wurde bereits freigegeben."},
      {u"x := TItemList.Create; x.Free; x := nil; Print(x = nil)", "True|"},
  };
  for (const auto& c : cases) {
    {
      // The inner block ends the run before GAlive is compared, so a row that leaves its object
      // unfreed must also return to the start count.
      TBridgeRun run;
      std::u16string src = u"var x, y: Variant; begin " + std::u16string(c.Body) + u" end.";
      EXPECT_EQ(run.Run(src), c.Expected) << U8(c.Body);
    }
    EXPECT_EQ(GAlive, before) << U8(c.Body);
  }
  TBridgeRun run;
  // Overwriting x does not destroy the first object, and x.Free removes the TItems alone. GAlive
  // then stands at before + 2, for Liste and the leftover; Initialize drops the leftover but not
  // Liste.
  run.Compile(u"var x: Variant; begin x := TItemList.Create; x := TItems.Create; x.Free end.");
  run.Interp->RunMain();
  EXPECT_EQ(run.Interp->CreatedCount(), 1u);
  EXPECT_EQ(GAlive, before + 2);
  run.Interp->Initialize();
  EXPECT_EQ(run.Interp->CreatedCount(), 0u);
  EXPECT_EQ(GAlive, before + 1);
}

TEST(ZpsBridge, ConversionsAndNames) {
  TItemList l;
  // Own properties come first, then inherited ones. Fields such as Titel and the indexed Items are
  // not listed.
  EXPECT_EQ(TzpsRtti::MemberNames(&l),
            (std::vector<std::u16string>{u"Color", u"Sep", u"Geheim", u"Count"}));
  EXPECT_TRUE(TzpsRtti::MemberNames(nullptr).empty());
  // Found in lower case and although no table has a row for it.
  EXPECT_TRUE(TzpsRtti::HasMethod(&l, u"free"));
  EXPECT_FALSE(TzpsRtti::HasMethod(&l, u"Versteckt"));
  TzpsBoxed single = TzpsRtti::FromValue(TzpsValue::FromFloat(0.1), &kZpsTypeSingle);
  // 0.1 narrowed to float and widened again is about 0.10000000149, so the plain double 0.1 would
  // not match.
  EXPECT_EQ(single.F, static_cast<double>(0.1f));
  // Currency is held in ten-thousandths: 1.5 * 10000 = 15000.
  EXPECT_EQ(TzpsRtti::FromValue(TzpsValue::FromFloat(1.5), &kZpsTypeCurrency).C, 15000);
  EXPECT_EQ(TzpsRtti::ToValue(TzpsRtti::FromValue(TzpsValue::FromInt(3), &kZpsTypeVariant)).Kind, zkInt);
  EXPECT_EQ(TzpsRtti::ToValue(TzpsRtti::FromValue(TzpsValue::FromBool(true), &kZpsTypeBoolean)).Kind, zkBool);
  TzpsTypeInfo setType;
  setType.Kind = tkSet;
  setType.Name = u"TFarben";
  TzpsBoxed set = TzpsBoxed::Of(setType);
  // A set can be shown, as its type name in parentheses, but not passed in: the opposite direction
  // throws.
  EXPECT_EQ(U8(TzpsRtti::ToValue(set).S), "(TFarben)");
  try {
    TzpsRtti::FromValue(TzpsValue::FromInt(1), &setType);
    FAIL();
  } catch (const EzpsRuntimeError& e) {
    EXPECT_EQ(e.Message(), "Typ TFarben kann nicht übergeben werden.");
  }
  TzpsValue v;
  // ClassName can be read but not written. The refusal comes back as false here, while a script
  // gets an error.
  EXPECT_FALSE(TzpsRtti::SetMember(&l, u"ClassName", TzpsValue::FromString(u"x")));
  EXPECT_TRUE(TzpsRtti::GetMember(&l, u"classname", v));
  EXPECT_EQ(U8(v.S), "TItemList");
}

}  // namespace
