// Writes a random but reproducible Pascal program for the differential check against
// Free Pascal: zefpdf_ps_gen KIND SEED STATEMENTS [OUT], KIND one of int, str, rec. The build
// compiles one program per kind with fpc; tests/tools/ps_compare_generated runs more seeds by hand.
// Programs stay inside the language both sides agree on: Int64 values never overflow
// (products are reduced right away), divisors are never zero, strings stay short, and
// only strings and integers are printed. Texts are ASCII: case mapping and ReverseString of
// other letters differ on purpose (see the corpus), and Free Pascal types a one-letter literal
// as a Char, which changes which Copy and Pos it calls.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

// Own generator, so a seed gives the same program with every standard library.
struct TRandom {
  uint64_t State;
  uint32_t Next() {
    State = State * 6364136223846793005ULL + 1442695040888963407ULL;
    return static_cast<uint32_t>(State >> 33);
  }
  int Below(int n) { return static_cast<int>(Next() % static_cast<uint32_t>(n)); }
  bool Chance(int percent) { return Below(100) < percent; }
};

TRandom R{1};

const char* const kIntVars[] = {"a", "b", "c", "d"};
const char* const kStrVars[] = {"s", "t", "u"};

std::string IntLeaf(bool records) {
  switch (R.Below(records ? 4 : 3)) {
    case 0: return std::to_string(R.Below(2001) - 1000);
    case 1: return std::to_string(R.Below(10));
    case 2: return kIntVars[R.Below(4)];
    default: return R.Chance(50) ? "r.A" : "q.A";
  }
}

std::string StrExpr(int depth, bool records);

std::string IntExpr(int depth, bool records) {
  if (depth <= 0 || R.Chance(25)) return IntLeaf(records);
  std::string x = IntExpr(depth - 1, records);
  std::string y = IntExpr(depth - 1, records);
  switch (R.Below(12)) {
    case 0: return "(" + x + " + " + y + ")";
    case 1: return "(" + x + " - " + y + ")";
    // Both factors are below about 2^31, so the product fits; the remainder keeps it small.
    case 2: return "((" + x + " mod 46337) * (" + y + " mod 46337) mod 1000003)";
    case 3: return "(" + x + " div ((Abs(" + y + ") mod 9) + 1))";
    case 4: return "(" + x + " mod ((Abs(" + y + ") mod 13) + 1))";
    case 5: return "(" + x + " and " + y + ")";
    case 6: return "(" + x + " or " + y + ")";
    case 7: return "(" + x + " xor " + y + ")";
    case 8: return "Max(" + x + ", " + y + ")";
    case 9: return "Min(" + x + ", " + y + ")";
    case 10: return "(-" + x + ")";
    default: return "Length(" + StrExpr(depth - 1, records) + ")";
  }
}

std::string StrLeaf(bool records) {
  static const char* const kWords[] = {"", "a1", "Ab", " xY ", "bab", "zefPDF", "1,5", "  ", "ab", "ABC"};
  switch (R.Below(records ? 3 : 2)) {
    case 0: return std::string("'") + kWords[R.Below(10)] + "'";
    case 1: return kStrVars[R.Below(3)];
    default: return R.Chance(50) ? "r.S" : "q.S";
  }
}

std::string StrExpr(int depth, bool records) {
  if (depth <= 0 || R.Chance(25)) return StrLeaf(records);
  std::string x = StrExpr(depth - 1, records);
  switch (R.Below(11)) {
    case 0: return "Copy(" + x + " + " + StrExpr(depth - 1, records) + ", 1, 24)";
    case 1: return "Copy(" + x + ", " + std::to_string(R.Below(8)) + ", " + std::to_string(R.Below(8)) + ")";
    case 2: return "UpperCase(" + x + ")";
    case 3: return "LowerCase(" + x + ")";
    case 4: return "Trim(" + x + ")";
    case 5: return "IntToStr(" + IntExpr(depth - 1, records) + ")";
    case 6: return "ReverseString(" + x + ")";
    case 7: return "StringOfChar('x', (Abs(" + IntExpr(depth - 1, records) + ") mod 5))";
    case 8: return "LeftStr(" + x + ", " + std::to_string(R.Below(6)) + ")";
    case 9: return "RightStr(" + x + ", " + std::to_string(R.Below(6)) + ")";
    default: return "IntToStr(Pos(" + std::string(kStrVars[R.Below(3)]) + ", " + x + "))";
  }
}

std::string IntCondition(bool records) {
  static const char* const kOps[] = {"<", "<=", "=", "<>", ">", ">="};
  return IntExpr(2, records) + " " + kOps[R.Below(6)] + " " + IntExpr(2, records);
}

void EmitInt(int statements, bool records) {
  for (int i = 0; i < statements; ++i) {
    const char* v = kIntVars[R.Below(4)];
    switch (R.Below(4)) {
      case 0: std::printf("  %s := %s;\n", v, IntExpr(3, records).c_str()); break;
      case 1:
        std::printf("  if %s then %s := %s else %s := %s;\n", IntCondition(records).c_str(), v, IntExpr(2, records).c_str(), v,
                    IntExpr(2, records).c_str());
        break;
      default: std::printf("  WriteLn(IntToStr(%s));\n", IntExpr(4, records).c_str()); break;
    }
  }
}

void EmitStr(int statements, bool records) {
  for (int i = 0; i < statements; ++i) {
    const char* v = kStrVars[R.Below(3)];
    switch (R.Below(5)) {
      case 0: std::printf("  %s := %s;\n", v, StrExpr(3, records).c_str()); break;
      // Only the sign: for a prefix we give the length difference, Free Pascal gives 1 or -1.
      case 1:
        std::printf("  if CompareStr(%s, %s) < 0 then WriteLn('kleiner') else WriteLn('nicht kleiner');\n", StrExpr(2, records).c_str(),
                    StrExpr(2, records).c_str());
        break;
      case 2:
        std::printf("  if %s = %s then WriteLn('gleich') else WriteLn('ungleich');\n", StrExpr(2, records).c_str(),
                    StrExpr(2, records).c_str());
        break;
      default: std::printf("  WriteLn('[' + %s + ']');\n", StrExpr(4, records).c_str()); break;
    }
  }
}

// Records are values: an assignment copies, and changing the copy leaves the original.
void EmitRec(int statements) {
  for (int i = 0; i < statements; ++i) {
    const char* x = R.Chance(50) ? "r" : "q";
    switch (R.Below(8)) {
      case 0: std::printf("  %s.A := %s;\n", x, IntExpr(3, true).c_str()); break;
      case 1: std::printf("  %s.S := %s;\n", x, StrExpr(2, true).c_str()); break;
      case 2: std::printf("  q := r;\n  q.A := q.A + 1;\n"); break;
      case 3: std::printf("  r := q;\n  r.S := r.S + 'x';\n"); break;
      case 4: std::printf("  arr[%d] := %s;\n", R.Below(3), x); break;
      case 5: std::printf("  %s := arr[%d];\n", x, R.Below(3)); break;
      case 6: EmitInt(1, true); EmitStr(1, true); break;
      default:
        std::printf("  WriteLn(IntToStr(r.A) + '|' + r.S + '|' + IntToStr(q.A) + '|' + q.S + '|' + IntToStr(arr[%d].A) + '|' + arr[%d].S);\n",
                    R.Below(3), R.Below(3));
        break;
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4 && argc != 5) {
    std::fprintf(stderr, "Aufruf: zefpdf_ps_gen int|str|rec SEED ANWEISUNGEN [DATEI]\n");
    return 2;
  }
  const std::string kind = argv[1];
  R.State = std::strtoull(argv[2], nullptr, 10) * 2654435761ULL + 1;
  const int statements = std::atoi(argv[3]);
  if ((kind != "int" && kind != "str" && kind != "rec") || statements <= 0) {
    std::fprintf(stderr, "Unbekannte Art oder Anzahl.\n");
    return 2;
  }
  if (argc == 5 && !std::freopen(argv[4], "w", stdout)) {
    std::perror(argv[4]);
    return 1;
  }
  std::printf("{$mode delphiunicode}\nprogram Generated;\nuses ZefCompat, SysUtils, StrUtils, Math, DateUtils;\n\n");
  if (kind == "rec") std::printf("type\n  TRec = record\n    A: Int64;\n    S: string;\n  end;\n\n");
  std::printf("var\n  a, b, c, d: Int64;\n  s, t, u: string;\n");
  if (kind == "rec") std::printf("  r, q: TRec;\n  arr: array[0..2] of TRec;\n");
  std::printf("\nbegin\n  a := 7; b := -3; c := 1000; d := 0;\n  s := 'Hallo'; t := ''; u := 'Welt';\n");
  if (kind == "rec") std::printf("  r.A := 1; r.S := 'r'; q.A := 2; q.S := 'q';\n  arr[0] := r; arr[1] := q; arr[2] := r;\n");
  if (kind == "int") EmitInt(statements, false);
  else if (kind == "str") EmitStr(statements, false);
  else EmitRec(statements);
  std::printf("end.\n");
  return 0;
}
