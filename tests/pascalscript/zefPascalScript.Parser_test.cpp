/*
 * Checks the parser by turning its trees back into compact text and comparing that with expected
 * lines. ParseText yields the tree and ParseError the message; Stmt and Expr walk the tree by
 * calling themselves and each other for the children, with List and Elements for sequences. Shapes
 * are compared through this text, whereas declarations, types and positions are read from the
 * nodes. The last tests drive nesting and size limits and run the parser over the corpus folder.
 */
#include "pascalscript/zefPascalScript.Parser.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/rtl/zefRtl.Unicode.h"

namespace {

std::string U8(const std::u16string& s) { return Utf16ToUtf8(s); }

// The parser is gone when this returns, so the tree has to stand on its own; the caller owns it.
std::unique_ptr<TzpsProgram> ParseText(const std::u16string& src) {
  TzpsParser p(src);
  return p.Parse();
}

std::string ParseError(const std::u16string& src) {
  try {
    ParseText(src);
  } catch (const EzpsCompileError& e) {
    return e.Message();
  }
  // A source that parses although its row expects an error is reported through this text.
  return "(no error)";
}

// A compact text of a tree, so that expected shapes read as one line.
std::string Expr(const TzpsExpr* e);

// Items are joined by commas without blanks, and an empty list gives an empty text, so x() and x
// differ just by the Call around them.
std::string List(const std::vector<TzpsExprPtr>& items) {
  std::string s;
  for (const auto& i : items) s += (s.empty() ? "" : ",") + Expr(i.get());
  return s;
}

// Serves both set constructors and case labels. An element without High is a single value, one
// with High a range: 1, 3..5 prints as "1,3..5".
std::string Elements(const std::vector<TzpsSetElement>& items) {
  std::string s;
  for (const auto& i : items)
    s += (s.empty() ? "" : ",") + Expr(i.Low.get()) + (i.High ? ".." + Expr(i.High.get()) : "");
  return s;
}

std::string Expr(const TzpsExpr* e) {
  // Optional parts come as null and print as a dash, for example the value of a bare exit or the
  // expression of a bare raise.
  if (!e) return "-";
  // The casts below trust NodeKind to name the concrete node type; nothing checks them at run
  // time. A kind without a case prints "?", which no expected line contains.
  switch (e->NodeKind) {
    case nkLiteral: {
      const TzpsValue& v = static_cast<const TzpsLiteral*>(e)->Value;
      return v.IsNull() ? "nil" : U8(v.Describe());
    }
    case nkIdent: return U8(static_cast<const TzpsIdentExpr*>(e)->Name);
    case nkMember: {
      auto m = static_cast<const TzpsMemberExpr*>(e);
      return "Member(" + Expr(m->Obj.get()) + "," + U8(m->Name) + ")";
    }
    case nkIndex: {
      auto x = static_cast<const TzpsIndexExpr*>(e);
      return "Index(" + Expr(x->Base.get()) + "," + List(x->Indexes) + ")";
    }
    case nkCall: {
      auto c = static_cast<const TzpsCallExpr*>(e);
      return "Call(" + Expr(c->Callee.get()) + (c->Args.empty() ? "" : "," + List(c->Args)) + ")";
    }
    case nkUnary: {
      auto u = static_cast<const TzpsUnaryExpr*>(e);
      // Indexed by the operator's enum value, so the order here must follow the enum, and a new
      // operator needs its entry in the same place. The same holds for the binary table below.
      static const char* ops[] = {"Not", "Neg", "Pos"};
      // The std::string at the start makes the following + join texts; two char pointers cannot be
      // added.
      return std::string(ops[u->Op]) + "(" + Expr(u->Operand.get()) + ")";
    }
    case nkBinary: {
      auto b = static_cast<const TzpsBinaryExpr*>(e);
      static const char* ops[] = {"+", "-", "*", "/", "div", "mod", "and", "or", "xor", "shl",
                                  "shr", "=", "<>", "<", "<=", ">", ">=", "in", "is"};
      // The brackets are printed around every binary node, so grouping is visible: a or b and c
      // becomes (a or (b and c)).
      return "(" + Expr(b->Left.get()) + " " + ops[b->Op] + " " + Expr(b->Right.get()) + ")";
    }
    case nkSet: return "[" + Elements(static_cast<const TzpsSetExpr*>(e)->Elements) + "]";
    default: return "?";
  }
}

std::string Stmt(const TzpsStmt* s) {
  // A dash means that the part is absent, {} that it is there but empty. "if c then else x" has an
  // empty then part, {}, while an if without else ends in a dash.
  if (!s) return "-";
  switch (s->NodeKind) {
    case nkCompound: {
      std::string r = "{";
      // r starts with the opening brace, so a size above 1 means that a statement has been written
      // and a separator is due.
      for (const auto& x : static_cast<const TzpsCompound*>(s)->Stmts)
        r += (r.size() > 1 ? "; " : "") + Stmt(x.get());
      return r + "}";
    }
    case nkAssign: {
      auto a = static_cast<const TzpsAssign*>(s);
      return Expr(a->Target.get()) + ":=" + Expr(a->Value.get());
    }
    case nkExprStmt: return "Do " + Expr(static_cast<const TzpsExprStmt*>(s)->Expr.get());
    case nkIf: {
      auto i = static_cast<const TzpsIf*>(s);
      return "If(" + Expr(i->Cond.get()) + "," + Stmt(i->ThenStmt.get()) + "," + Stmt(i->ElseStmt.get()) + ")";
    }
    case nkWhile: {
      auto w = static_cast<const TzpsWhile*>(s);
      return "While(" + Expr(w->Cond.get()) + "," + Stmt(w->Body.get()) + ")";
    }
    case nkRepeat: {
      // Body before condition, as in the source; the body is a compound because repeat takes
      // several statements without begin.
      auto r = static_cast<const TzpsRepeat*>(s);
      return "Repeat(" + Stmt(r->Body.get()) + "," + Expr(r->Cond.get()) + ")";
    }
    case nkFor: {
      auto f = static_cast<const TzpsFor*>(s);
      return "For(" + Expr(f->Variable.get()) + "," + Expr(f->FromExpr.get()) + (f->Down ? ",downto," : ",to,") +
             Expr(f->ToExpr.get()) + "," + Stmt(f->Body.get()) + ")";
    }
    case nkForIn: {
      auto f = static_cast<const TzpsForIn*>(s);
      return "ForIn(" + Expr(f->Variable.get()) + "," + Expr(f->Collection.get()) + "," + Stmt(f->Body.get()) + ")";
    }
    case nkCase: {
      // Labels are printed before their statement and else comes last. An else part is a compound,
      // so "else c; d" holds both statements, and without one the text ends in "else -".
      auto c = static_cast<const TzpsCase*>(s);
      std::string r = "Case(" + Expr(c->Expr.get());
      for (const auto& b : c->Branches) r += ", " + Elements(b->Labels) + ":" + Stmt(b->Stmt.get());
      return r + ", else " + Stmt(c->ElseStmt.get()) + ")";
    }
    case nkTry: {
      // All slots are printed even if unused, so the two forms cannot be mixed up: try/finally
      // leaves except as a dash, and try/except leaves finally as one. With an on handler the
      // except slot holds its else part, {} when there is none. "on :" followed by a statement is
      // a handler without a variable.
      auto t = static_cast<const TzpsTry*>(s);
      return "Try(" + Stmt(t->Body.get()) + ",except " + Stmt(t->ExceptBody.get()) + ",on " + U8(t->OnVarName) +
             ":" + Stmt(t->OnStmt.get()) + ",finally " + Stmt(t->FinallyBody.get()) + ")";
    }
    case nkRaise: return "Raise(" + Expr(static_cast<const TzpsRaise*>(s)->Expr.get()) + ")";
    case nkBreak: return "Break";
    case nkContinue: return "Continue";
    case nkExit: return "Exit(" + Expr(static_cast<const TzpsExit*>(s)->Value.get()) + ")";
    default: return "?";
  }
}

// The tree lives until the text has been built. A source without a main block would print a dash.
std::string MainText(const std::u16string& src) {
  auto p = ParseText(src);
  return Stmt(p->Main.get());
}

// Parentheses leave no node of their own; they show up just in how the operands are grouped, and
// (f)(1) is the same call as f(1).
TEST(ZpsParser, StatementsAndExpressions) {
  // Precedence from tight to loose: not and signs; then * / div mod and shl shr; then + - or xor;
  // then the comparisons with in and is. Equal levels group to the left, so a < b < c compares the
  // result of a < b with c, and -2 * 3 negates 2 before multiplying. An else belongs to the
  // nearest if, and a lone semicolon as a loop body becomes {}.
  const std::pair<std::u16string, std::string> cases[] = {
      {u"begin ; ; x := 1;; end", "{x:=1}"},
      {u"begin if a then if b then x := 1 else x := 2 end", "{If(a,If(b,x:=1,x:=2),-)}"},
      {u"begin if c then else x end", "{If(c,{},Do x)}"},
      {u"begin WriteLn end", "{Do WriteLn}"},
      {u"begin WriteLn() end", "{Do Call(WriteLn)}"},
      {u"begin for i := 10 downto 1 do ; end", "{For(i,10,downto,1,{})}"},
      {u"begin for s in list do f(s) end", "{ForIn(s,list,Do Call(f,s))}"},
      {u"begin case x of 1, 3..5: a; 2: b; else c; d end end",
       "{Case(x, 1,3..5:Do a, 2:Do b, else {Do c; Do d})}"},
      {u"begin case x of 1: a; end end", "{Case(x, 1:Do a, else -)}"},
      {u"begin try x except on E: Exception do y; end end",
       "{Try({Do x},except {},on E:Do y,finally -)}"},
      {u"begin try x except on Exception do y else z; w end end",
       "{Try({Do x},except {Do z; Do w},on :Do y,finally -)}"},
      {u"begin try a finally b end end", "{Try({Do a},except -,on :-,finally {Do b})}"},
      {u"begin try a except b; raise end end", "{Try({Do a},except {Do b; Raise(-)},on :-,finally -)}"},
      {u"begin raise Exception.Create('x') end", "{Raise(Call(Member(Exception,Create),'x'))}"},
      {u"begin exit(5); exit(); exit end", "{Exit(5); Exit(-); Exit(-)}"},
      {u"begin while not done do begin i := i + 1; break; continue end end",
       "{While(Not(done),{i:=(i + 1); Break; Continue})}"},
      {u"begin repeat a; b until x > 3 end", "{Repeat({Do a; Do b},(x > 3))}"},
      {u"begin x := -2 * 3 end", "{x:=(Neg(2) * 3)}"},
      {u"begin x := (1 + 2) * 3 end", "{x:=((1 + 2) * 3)}"},
      {u"begin x := a < b < c end", "{x:=((a < b) < c)}"},
      {u"begin x := not a = b end", "{x:=(Not(a) = b)}"},
      {u"begin x := a or b and c end", "{x:=(a or (b and c))}"},
      {u"begin x := x in [1, 2] = true end", "{x:=((x in [1,2]) = True)}"},
      {u"begin x := - -x; y := not not b; z := +1 end", "{x:=Neg(Neg(x)); y:=Not(Not(b)); z:=Pos(1)}"},
      {u"begin x := a.b(1)[2].c end", "{x:=Member(Index(Call(Member(a,b),1),2),c)}"},
      {u"begin x := [1, 3..5]; y := []; m[1, 2] := nil end", "{x:=[1,3..5]; y:=[]; Index(m,1,2):=nil}"},
      {u"begin x := 7 div 2 mod 3 shl 1 shr 1 xor 1 / 2.5 end",
       "{x:=(((((7 div 2) mod 3) shl 1) shr 1) xor (1 / 2.5))}"},
      {u"begin x := a is TFoo; y := 'a'#10 + s <> '' end", "{x:=(a is TFoo); y:=(('a\n' + s) <> '')}"},
      {u"begin (f)(1) end", "{Do Call(f,1)}"},
  };
  for (const auto& [src, expected] : cases) {
    std::string got;
    try {
      got = MainText(src);
    } catch (const EzpsCompileError& e) {
      // An unexpected error turns into the row's result, so the message is shown next to the
      // expected tree and the remaining rows still run.
      got = e.Message();
    }
    EXPECT_EQ(got, expected) << U8(src);
  }
}

// A syntax error points at the token that did not fit, a duplicate at the second name, and an
// array size error at the start of the type.
TEST(ZpsParser, ErrorsWithPositions) {
  // A type name that is not known yet is taken as a class, as TItemList is further down. That is
  // why declaring TPoint after a variable has used it counts as a second declaration. Sizes
  // multiply through nested arrays and add up over record fields: two fields of 6000000 elements
  // make 12000000, and three records of 5000000 make 15000000, both too many. Keywords are not
  // accepted as member names, so obj.Type fails at "type".
  const std::pair<std::u16string, std::string> cases[] = {
      {u"begin x := 1 y := 2 end", "Zeile 1, Spalte 14: \";\" erwartet, gefunden \"y\"."},
      {u"begin x = 1 end", "Zeile 1, Spalte 9: \":=\" erwartet (Zuweisung), gefunden \"=\"."},
      {u"begin 5; end", "Zeile 1, Spalte 7: Anweisung erwartet, gefunden 5."},
      {u"begin for a.b := 1 to 2 do end", "Zeile 1, Spalte 12: \":=\" erwartet, gefunden \".\"."},
      {u"begin try x except on E: Exception do y; on F do z end end",
       "Zeile 1, Spalte 42: \"end\" erwartet, gefunden \"on\"."},
      {u"begin try a except b finally c end end", "Zeile 1, Spalte 22: \";\" erwartet, gefunden \"finally\"."},
      {u"begin try a end end", "Zeile 1, Spalte 13: \";\" erwartet, gefunden \"end\"."},
      {u"begin try a", "Zeile 1, Spalte 12: \"except\" erwartet, gefunden Dateiende."},
      {u"begin x := a[] end", "Zeile 1, Spalte 14: Ausdruck erwartet, gefunden \"]\"."},
      {u"begin x := @y end", "Zeile 1, Spalte 12: Ausdruck erwartet, gefunden \"@\"."},
      {u"begin x := obj.Type end", "Zeile 1, Spalte 16: Name erwartet, gefunden \"type\"."},
      {u"begin x := 'ab' end.x", "Zeile 1, Spalte 21: Unerwartet: \"x\"."},
      {u"begin if x then", "Zeile 1, Spalte 16: Anweisung erwartet, gefunden Dateiende."},
      {u"begin\n  x := 1;\n", "Zeile 3, Spalte 1: \"end\" erwartet, gefunden Dateiende."},
      {u"begin x := 'a' 'b' end", "Zeile 1, Spalte 16: \";\" erwartet, gefunden 'b'."},
      {u"begin x := 1.5 2 end", "Zeile 1, Spalte 16: \";\" erwartet, gefunden 2."},
      {u"unit U;", "Zeile 1, Spalte 1: Unerwartet: \"unit\"."},
      {u"const A = 5; A = 6;", "Zeile 1, Spalte 14: Konstante A ist doppelt."},
      {u"const E = -'x';", "Zeile 1, Spalte 7: Konstante: Vorzeichen nur vor Zahlen."},
      {u"type Integer = String;", "Zeile 1, Spalte 6: Typ Integer ist bereits deklariert."},
      {u"var p: TPoint; type TPoint = record x: Integer end;",
       "Zeile 1, Spalte 21: Typ TPoint ist bereits deklariert."},
      {u"type TNode = record next: TNode end;", "Zeile 1, Spalte 6: Typ TNode kann sich nicht selbst enthalten."},
      {u"var a, b: Integer = 1;", "Zeile 1, Spalte 21: Startwert nur für eine einzelne Variable."},
      {u"var a, : Integer;", "Zeile 1, Spalte 8: Variablenname erwartet."},
      {u"var a: Integer\nb: Integer;", "Zeile 2, Spalte 1: \";\" erwartet, gefunden \"b\"."},
      {u"procedure P; begin end; procedure p; begin end;",
       "Zeile 1, Spalte 25: Routine p ist doppelt (Überladen wird nicht unterstützt)."},
      {u"procedure TFoo.Bar; begin end;",
       "Zeile 1, Spalte 15: Methoden von Klassen können im Skript nicht deklariert werden."},
      {u"procedure P; procedure Q; begin end; begin end;",
       "Zeile 1, Spalte 14: Verschachtelte Routinen werden nicht unterstützt."},
      {u"function F(a, b: Integer = 1): Integer; begin end;",
       "Zeile 1, Spalte 29: Standardwert nur für einen einzelnen Parameter."},
      {u"procedure P(var x: Integer = 0); begin end;",
       "Zeile 1, Spalte 30: var/out-Parameter können keinen Standardwert haben."},
      {u"var a: array[0..10000001] of Byte;", "Zeile 1, Spalte 8: Statisches Array zu groß."},
      {u"var a: array[5..1] of Byte;", "Zeile 1, Spalte 8: Obere Grenze kleiner als untere."},
      {u"var a: array[1..2, 1..3] of Byte;", "Zeile 1, Spalte 18: \"]\" erwartet, gefunden \",\"."},
      {u"var a: array[x..3] of Byte;", "Zeile 1, Spalte 14: Ganzzahlige Konstante erwartet, gefunden \"x\"."},
      {u"var a: array['ab'..'z'] of Byte;", "Zeile 1, Spalte 14: Ganzzahlige Konstante erwartet, gefunden 'ab'."},
      {u"var r: record x: Integer; X: String end;", "Zeile 1, Spalte 8: Feld X ist doppelt."},
      {u"var r: ^Integer;", "Zeile 1, Spalte 8: Typ erwartet, gefunden \"^\"."},
      {u"type TColor = (Red, Green); TOther = (Blue, red);", "Zeile 1, Spalte 38: red ist bereits deklariert."},
      {u"const Red = 1; type TColor = (Red);", "Zeile 1, Spalte 30: Red ist bereits deklariert."},
      // Nested static arrays are built at once: their total counts.
      {u"var a: array[0..9999999] of array[0..9999999] of Byte;", "Zeile 1, Spalte 8: Statisches Array zu groß."},
      {u"type R = record a: array[1..6000000] of Byte; b: array[1..6000000] of Byte end;",
       "Zeile 1, Spalte 10: Statisches Array zu groß."},
      {u"type R = record a: array[1..5000000] of Byte end; var x: array[1..3] of R;",
       "Zeile 1, Spalte 58: Statisches Array zu groß."},
  };
  for (const auto& [src, expected] : cases) EXPECT_EQ(ParseError(src), expected) << U8(src);
}

TEST(ZpsParser, DeclarationsAndTypes) {
  auto p = ParseText(
      u"program P; uses Tools, System.Helpers;\n"
      u"const A = 5; B = -2.5; C = 'x'; D = 2 * A; N = -$8000000000000000; T: Integer = 3;\n"
      u"type TList2 = array of Integer; TMyInt = Integer; TColor = (Red, Green, Blue);\n"
      u"  TPoint = record x, y: Integer; end; TR2 = record a: TPoint end;\n"
      u"  TBounds = array[Red..Blue] of Integer; TChars = array['a'..'z'] of Integer;\n"
      u"  TBig = array[1..10000001] of Byte; TSub = 1..5; TSub2 = Red..Blue; TNeg = -3..-1;\n"
      u"var f: TItemList; a: Integer = 1; g, h: string;\n"
      u"procedure P1; forward;\n"
      u"function F(a; b: Integer = 1; const c: String = 'x'): Integer; overload;\n"
      u"const L = 7; var v: Integer; type TLocal = record z: Byte end;\n"
      u"begin Result := a end;\n"
      u"procedure P1(x); begin end;\n"
      u"procedure P2(var a: Integer; out b; c: Double = 1.5; d: Variant); begin end;\n"
      u"begin end.");
  EXPECT_EQ(U8(p->Name), "P");
  ASSERT_TRUE(p->Main);
  EXPECT_TRUE(p->Main->Stmts.empty());
  // Constants are stored under their lower-case names. at() throws if a name is absent, which ends
  // the test there.
  EXPECT_EQ(p->Consts.at(u"a").I, 5);
  EXPECT_EQ(p->Consts.at(u"b").F, -2.5);
  EXPECT_EQ(U8(p->Consts.at(u"c").S), "x");
  // $8000000000000000 already reads as the smallest 64-bit integer, and its negation does not fit,
  // so the value wraps back to itself.
  EXPECT_EQ(p->Consts.at(u"n").I, INT64_MIN);
  // Members of an enumeration become constants numbered from 0: Red 0, Green 1, Blue 2.
  EXPECT_EQ(p->Consts.at(u"blue").I, 2);
  // A and B have literal values and stay constants. D is computed and T has a type, so both become
  // variables with a start value, in source order ahead of those of the var section.
  ASSERT_EQ(p->Globals.size(), 6u);  // D, T, f, a, g, h
  EXPECT_EQ(U8(p->Globals[0]->Name), "D");
  // The expression is kept as a tree, not folded to 10, and without a written type VarType stays
  // null.
  EXPECT_EQ(Expr(p->Globals[0]->Init.get()), "(2 * A)");
  EXPECT_EQ(p->Globals[0]->VarType, nullptr);
  EXPECT_EQ(U8(p->Globals[1]->VarType->Name), "Integer");
  const TzpsType* itemList = p->Globals[2]->VarType;
  EXPECT_EQ(itemList->Kind, ztObject);
  EXPECT_EQ(U8(itemList->ClassName), "TItemList");
  EXPECT_EQ(Expr(p->Globals[3]->Init.get()), "1");
  EXPECT_EQ(p->Globals[4]->VarType->Kind, ztString);
  EXPECT_EQ(p->Globals[4]->Line, 7);
  // Each name in "g, h: string" has its own position; g is the 35th character of its line.
  EXPECT_EQ(p->Globals[4]->Col, 35);

  // Compares the name exactly as declared, unlike the lookups that take lower case. The pointer
  // belongs to the program tree, so it is valid as long as p is.
  auto findType = [&](const char16_t* name) -> const TzpsType* {
    for (const auto& t : p->Types)
      if (t->Name == name) return t.get();
    return nullptr;
  };
  ASSERT_TRUE(findType(u"TList2"));
  EXPECT_FALSE(findType(u"TList2")->IsStatic);
  EXPECT_FALSE(findType(u"TMyInt")) << "an alias keeps the built-in name";
  // An enumeration has no kind of its own; its values are plain integers.
  EXPECT_EQ(findType(u"TColor")->Kind, ztInt);
  const TzpsType* bounds = findType(u"TBounds");
  // Bounds are turned into numbers whatever they were written as: Red..Blue becomes 0..2 and
  // 'a'..'z' becomes 97..122.
  EXPECT_EQ(bounds->StaticLow, 0);
  EXPECT_EQ(bounds->StaticHigh, 2);
  EXPECT_EQ(findType(u"TChars")->StaticLow, 97);
  EXPECT_EQ(findType(u"TChars")->StaticHigh, 122);
  // Holds 10000001 elements and is accepted, while the 10000002 elements of array[0..10000001] are
  // refused in the error table.
  EXPECT_EQ(findType(u"TBig")->StaticHigh, 10000001);
  const TzpsType* point = findType(u"TPoint");
  ASSERT_EQ(point->Fields.size(), 2u);
  // Field names ignore case: Y finds y, the second field, at index 1. An unknown name gives -1.
  EXPECT_EQ(point->FieldIndex(u"Y"), 1);
  EXPECT_EQ(point->FieldIndex(u"z"), -1);
  // Compares pointers: the field refers to the very type object of TPoint, not to a copy.
  EXPECT_EQ(findType(u"TR2")->Fields[0].FieldType, point);
  // A type declared inside a routine ends up in the same list as the program's own types.
  EXPECT_TRUE(findType(u"TLocal"));
  // The built-in types fill the start of the list in a fixed order, ahead of the declared ones.
  EXPECT_EQ(U8(p->Types[0]->Name), "Integer");
  EXPECT_EQ(U8(p->Types[8]->Name), "TObject");

  ASSERT_EQ(p->Routines.size(), 3u);  // the forward declaration is not kept
  const TzpsRoutine& f = *p->Routines[0];
  EXPECT_TRUE(f.IsFunction);
  EXPECT_EQ(f.Line, 9);
  ASSERT_EQ(f.Params.size(), 3u);
  // A parameter without a type is a Variant.
  EXPECT_EQ(f.Params[0].ParamType->Kind, ztVariant);
  EXPECT_EQ(f.Params[2].Mode, pmConst);
  // Counted up to the last parameter without a default: a is required, b and c are not, so 1.
  EXPECT_EQ(f.MinArgs(), 1);
  // Inside a routine even a constant with a literal value becomes a local with a start value,
  // unlike at program level.
  ASSERT_EQ(f.Locals.size(), 2u);  // L and v
  EXPECT_EQ(Expr(f.Locals[0]->Init.get()), "7");
  EXPECT_EQ(f.ResultType->Kind, ztInt);
  // The parameters come from the declaration with the body, P1(x), since the forward line names
  // none. P1 is also placed by its body, after F, although its forward line stands before F.
  EXPECT_EQ(p->Routines[1]->Params.size(), 1u);
  const TzpsRoutine& p2 = *p->Routines[2];
  EXPECT_EQ(p2.Params[0].Mode, pmVar);
  EXPECT_EQ(p2.Params[1].Mode, pmOut);
  EXPECT_EQ(p2.MinArgs(), 4) << "a default followed by a required parameter counts as required";
  EXPECT_EQ(p->FindRoutine(u"p1"), 1);
  EXPECT_EQ(p->FindRoutine(u"f"), 0);
  EXPECT_EQ(p->FindRoutine(u"DoWork"), -1);
}

TEST(ZpsParser, ProgramShapes) {
  EXPECT_TRUE(ParseText(u"begin end")->Main);
  EXPECT_TRUE(ParseText(u"begin end.")->Name.empty());
  auto noMain = ParseText(u"procedure DoWork; begin end;");
  // Without a begin block Main is null, which is valid: a script may consist of routines alone, or
  // of nothing.
  EXPECT_FALSE(noMain->Main);
  EXPECT_EQ(noMain->FindRoutine(u"dowork"), 0);
  EXPECT_EQ(noMain->Routines[0]->MinArgs(), 0);
  EXPECT_TRUE(ParseText(u"")->Routines.empty());
  auto begin = ParseText(u"\n  begin x := 1 end");
  // The main block is placed at its begin, after the empty line and two blanks.
  EXPECT_EQ(begin->Main->Line, 2);
  EXPECT_EQ(begin->Main->Col, 3);
  auto c = ParseText(u"begin case x of 1, 3..5: ; end end");
  // The cast holds because the case statement is the first one in the source. The reference points
  // into the tree that c owns.
  auto& branch = static_cast<TzpsCase&>(*c->Main->Stmts[0]).Branches[0];
  ASSERT_EQ(branch->Labels.size(), 2u);
  EXPECT_FALSE(branch->Labels[0].High);
  EXPECT_TRUE(branch->Labels[1].High);
  auto ops = ParseText(u"begin\n  x := a +\n    b\nend");
  auto& assign = static_cast<TzpsAssign&>(*ops->Main->Stmts[0]);
  EXPECT_EQ(assign.Line, 2);
  EXPECT_EQ(assign.Value->Line, 2);
  EXPECT_EQ(assign.Value->Col, 10) << "a binary node sits at its operator";
}

// Hostile input: every case ends with the nesting or size error, never a crash.
TEST(ZpsParser, HostileInput) {
  const std::string nesting = "Zu tiefe Verschachtelung (höchstens 500 Ebenen).";
  // The position at the front depends on where the limit struck, so just the end is compared. The
  // length test comes first because the subtraction would wrap for a text shorter than the tail.
  auto endsWith = [](const std::string& s, const std::string& tail) {
    return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
  };
  std::u16string parens = u"begin x := " + std::u16string(100000, u'(') + u"1" + std::u16string(100000, u')') + u" end";
  EXPECT_TRUE(endsWith(ParseError(parens), nesting));
  std::u16string minus = u"begin x := ";
  for (int i = 0; i < 100000; ++i) minus += u"- ";
  EXPECT_TRUE(endsWith(ParseError(minus + u"x end"), nesting));
  // 1+1+1 groups as ((1+1)+1), so every + pushes what came before one level down. No bracket is
  // nested in the source, but a walk such as Expr would have to recurse 100000 deep.
  std::u16string chain = u"begin x := 1";
  for (int i = 0; i < 100000; ++i) chain += u"+1";
  EXPECT_TRUE(endsWith(ParseError(chain + u" end"), nesting)) << "a left-deep chain is as deep";
  // Same shape through member access: a.b.b becomes Member(Member(a,b),b).
  std::u16string members = u"begin x := a";
  for (int i = 0; i < 100000; ++i) members += u".b";
  EXPECT_TRUE(endsWith(ParseError(members + u" end"), nesting));
  std::u16string ifs = u"begin ";
  for (int i = 0; i < 100000; ++i) ifs += u"if a then ";
  EXPECT_TRUE(endsWith(ParseError(ifs + u"x end"), nesting));
  // Types have to count their nesting as well, since each "array of" contains the next type.
  std::u16string arrays = u"var a: ";
  for (int i = 0; i < 100000; ++i) arrays += u"array of ";
  EXPECT_TRUE(endsWith(ParseError(arrays + u"Integer;"), nesting));
  // No block is closed, yet the expected error is the nesting one: the limit is reached long
  // before the end of the text.
  std::u16string blocks;
  for (int i = 0; i < 100000; ++i) blocks += u"begin ";
  EXPECT_TRUE(endsWith(ParseError(blocks), nesting));

  // Just inside the limit parses.
  std::u16string ok = u"begin x := " + std::u16string(400, u'(') + u"1" + std::u16string(400, u')') + u" end";
  EXPECT_NO_THROW(ParseText(ok));

  std::u16string big = u"begin s := '" + std::u16string(10 * 1024 * 1024, u'x') + u"' end";
  auto p = ParseText(big);
  // Size counts UTF-16 units without the quotes, 10485760 of them. It shows that a long literal is
  // kept whole and that length alone is no error.
  EXPECT_EQ(static_cast<TzpsLiteral&>(*static_cast<TzpsAssign&>(*p->Main->Stmts[0]).Value).Value.S.size(),
            10u * 1024 * 1024);

  std::u16string comment = u"begin end.\n" + std::u16string(1024 * 1024, u' ') + u"{";
  // 1048576 blanks put the brace in column 1048577, and the error lies one past it, at the end of
  // the text.
  EXPECT_EQ(ParseError(comment), "Zeile 2, Spalte 1048578: Kommentar { ohne schließende }.");

  EXPECT_EQ(ParseError(u"var a: array[0..9999999] of array[0..9999999] of Byte;"),
            "Zeile 1, Spalte 8: Statisches Array zu groß.");
}

// Every program of the differential corpus parses.
TEST(ZpsParser, CorpusParses) {
  // ZEF_SOURCE_DIR has to be defined by the build. If the folder does not exist, the iterator
  // throws and the test fails.
  std::filesystem::path dir = std::filesystem::path(ZEF_SOURCE_DIR) / "tests/pascalscript/corpus";
  int count = 0;
  for (const auto& e : std::filesystem::directory_iterator(dir)) {
    if (e.path().extension() != ".pas") continue;
    // Binary mode hands the line ends to the lexer as they are in the file.
    std::ifstream in(e.path(), std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    try {
      auto p = ParseText(Utf8ToUtf16(ss.str()));
      EXPECT_TRUE(p->Main) << e.path();
    } catch (const EzpsCompileError& err) {
      // Records the failure and goes on, so one run lists all the programs that do not parse.
      ADD_FAILURE() << e.path() << ": " << err.Message();
    }
    ++count;
  }
  // Without this a folder with no .pas file would pass, since the loop would check nothing.
  EXPECT_GT(count, 0);
}

}  // namespace
