/*
 * Feeds short sources to the lexer and compares the outcome with fixed text. Dump turns a token
 * list into one line of kinds, texts and positions, so a table row can pin a whole stream, while
 * Error keeps just the message of a failed run. Positions in both are line and column counted from
 * 1, with columns in UTF-16 units. The other checks read token values directly, pair keyword kinds
 * with their spellings and step a lexer past its end.
 */
#include "pascalscript/zefPascalScript.Lexer.h"

#include <gtest/gtest.h>

#include "pascalscript/zefPascalScript.Values.h"
#include "platform/rtl/zefRtl.Unicode.h"

namespace {

// "kind text line:col" per token, joined by " | "; the text only where a token has one.
std::string Dump(const std::u16string& source) {
  std::string out;
  for (const TzpsToken& t : TzpsLexer::Tokenize(source)) {
    if (!out.empty()) out += " | ";
    out += ZpsTokenKindName(t.Kind);
    // An empty literal has no text, so '' prints as "String 1:9", the kind followed directly by
    // the position.
    if (!t.Text.empty()) out += " " + Utf16ToUtf8(t.Text);
    out += " " + std::to_string(t.Line) + ":" + std::to_string(t.Col);
  }
  return out;
}

std::string Error(const std::u16string& source) {
  try {
    TzpsLexer::Tokenize(source);
  } catch (const EzpsCompileError& e) {
    return e.Message();
  }
  // Equals none of the expected messages, so a source that lexes without an error fails its row.
  return "(no error)";
}

TEST(ZpsLexer, TokenStreams) {
  // A number ends where going on would make it invalid: 1..5 gives 1, .. and 5, and 1e gives 1 and
  // the name e. In (*)*) the first ) closes nothing, because the * before it belongs to the
  // opening. CR LF counts as one line break and a tab as one column.
  const std::pair<std::u16string, std::string> cases[] = {
      {u"", "Dateiende 1:1"},
      {u"x:=1", "Name x 1:1 | := 1:2 | Ganzzahl 1 1:4 | Dateiende 1:5"},
      {u"BEGIN Begin", "begin BEGIN 1:1 | begin Begin 1:7 | Dateiende 1:12"},
      {u"Größe _a1", "Name Größe 1:1 | Name _a1 1:7 | Dateiende 1:10"},
      // A letter outside the BMP is one character of two UTF-16 units.
      {u"\U0001D400x y", "Name \U0001D400x 1:1 | Name y 1:5 | Dateiende 1:6"},
      {u"a\u0663 \u0663", "(error)"},
      {u"1..5", "Ganzzahl 1 1:1 | .. 1:2 | Ganzzahl 5 1:4 | Dateiende 1:5"},
      {u"1.5e3 1e5 1e 1.5.2", "Zahl 1.5e3 1:1 | Zahl 1e5 1:7 | Ganzzahl 1 1:11 | Name e 1:12 | "
                              "Zahl 1.5 1:14 | . 1:17 | Ganzzahl 2 1:18 | Dateiende 1:19"},
      {u"1.x 12abc 2E-3", "Ganzzahl 1 1:1 | . 1:2 | Name x 1:3 | Ganzzahl 12 1:5 | Name abc 1:7 | "
                          "Zahl 2E-3 1:11 | Dateiende 1:15"},
      {u"$ff $FFFFFFFFFFFFFFFF", "Ganzzahl $ff 1:1 | Ganzzahl $FFFFFFFFFFFFFFFF 1:5 | Dateiende 1:22"},
      {u"'It''s' '' #65#66 #$41 'a'#13#10'b'",
       "String It's 1:1 | String 1:9 | String AB 1:12 | String A 1:19 | String a\r\nb 1:24 | Dateiende 1:36"},
      {u"#128512", "String \U0001F600 1:1 | Dateiende 1:8"},
      {u"a{x\ny\nz}b", "Name a 1:1 | Name b 3:3 | Dateiende 3:4"},
      {u"(* a\r\n*) b // x", "Name b 2:4 | Dateiende 2:10"},
      {u"(*)*) a", "Name a 1:7 | Dateiende 1:8"},
      {u"{$mode delphi} x", "Name x 1:16 | Dateiende 1:17"},
      {u"a\r\n\tb", "Name a 1:1 | Name b 2:2 | Dateiende 2:3"},
      {u"( / (x)", "( 1:1 | / 1:3 | ( 1:5 | Name x 1:6 | ) 1:7 | Dateiende 1:8"},
      {u"<> <= < >= > := : .. . ^ @ [ ] , ; = + - * /",
       "<> 1:1 | <= 1:4 | < 1:7 | >= 1:9 | > 1:12 | := 1:14 | : 1:17 | .. 1:19 | . 1:22 | ^ 1:24 | "
       "@ 1:26 | [ 1:28 | ] 1:30 | , 1:32 | ; 1:34 | = 1:36 | + 1:38 | - 1:40 | * 1:42 | / 1:44 | Dateiende 1:45"},
      {u"9223372036854775807", "Ganzzahl 9223372036854775807 1:1 | Dateiende 1:20"},
  };
  for (const auto& [src, expected] : cases) {
    std::string got;
    try {
      got = Dump(src);
    } catch (const EzpsCompileError&) {
      // One row expects a failure; any other throw shows up as a mismatch with its source instead
      // of ending the loop.
      got = "(error)";
    }
    EXPECT_EQ(got, expected) << Utf16ToUtf8(src);
  }
}

TEST(ZpsLexer, ValuesAndKeywords) {
  // Hex literals may use all 64 bits and are read as two's complement, so sixteen F digits give
  // -1. A decimal literal stops at 9223372036854775807.
  auto t = TzpsLexer::Tokenize(u"$ff $FFFFFFFFFFFFFFFF 1.5e3 #0 XOR implementation Interface");
  EXPECT_EQ(t[0].IntValue, 255);
  EXPECT_EQ(t[1].IntValue, -1);
  EXPECT_EQ(t[2].FloatValue, 1500.0);
  // #0 is a text of one character with code 0, not an empty one. The size is asserted first
  // because the next line indexes into the text.
  ASSERT_EQ(t[3].Text.size(), 1u);
  EXPECT_EQ(t[3].Text[0], 0);
  EXPECT_EQ(t[4].Kind, kwXor);
  EXPECT_EQ(t[5].Kind, kwImplementation);
  EXPECT_EQ(t[6].Kind, kwInterface);

  // All 48 keywords, each in lower and upper case, map to their own kinds in order.
  for (int k = kwAnd; k < kZpsTokenKindCount; ++k) {
    std::string word = ZpsTokenKindName(static_cast<TzpsTokenKind>(k));
    std::u16string lower(word.begin(), word.end()), upper = lower;
    for (auto& c : upper) c = static_cast<char16_t>(c >= 'a' && c <= 'z' ? c - 32 : c);
    EXPECT_EQ(TzpsLexer::Tokenize(lower)[0].Kind, k) << word;
    EXPECT_EQ(TzpsLexer::Tokenize(upper)[0].Kind, k) << word;
  }
  // 27 kinds for end, names, literals and symbols plus 48 keywords.
  EXPECT_EQ(kZpsTokenKindCount, 75);
  EXPECT_EQ(ZpsTokenKindName(ttEOF), "Dateiende");
  EXPECT_EQ(ZpsTokenKindName(kwDownto), "downto");

  TzpsLexer lexer(u"x");
  EXPECT_EQ(lexer.Next().Kind, ttIdent);
  // The end token sits one past the last character, and asking again yields it again.
  EXPECT_EQ(lexer.Next().Col, 2);
  EXPECT_EQ(lexer.Next().Kind, ttEOF);
}

TEST(ZpsLexer, Errors) {
  // Number, string and comment errors are placed where scanning stopped: 1e999 is five characters
  // long, so column 6. An unexpected character is reported at its own column. 1114112 is one above
  // the highest code point, 1114111, and $D800 is a lone surrogate, so neither can become a
  // character.
  const std::pair<std::u16string, std::string> cases[] = {
      {u"$", "Zeile 1, Spalte 2: Ungültige Hexzahl $."},
      {u"$10000000000000000", "Zeile 1, Spalte 19: Ungültige Hexzahl $10000000000000000."},
      {u"x := 9223372036854775808",
       "Zeile 1, Spalte 25: Ganzzahl 9223372036854775808 ist zu groß."},
      {u"1e999", "Zeile 1, Spalte 6: Ungültige Zahl 1e999."},
      {u"'abc\nx'", "Zeile 1, Spalte 5: String ohne schließendes Anführungszeichen."},
      {u"'abc", "Zeile 1, Spalte 5: String ohne schließendes Anführungszeichen."},
      {u"#x", "Zeile 1, Spalte 2: Ungültiger Zeichencode nach #."},
      {u"#$", "Zeile 1, Spalte 3: Ungültiger Zeichencode nach #."},
      {u"#1114112", "Zeile 1, Spalte 9: Ungültiger Zeichencode nach #."},
      {u"#$D800", "Zeile 1, Spalte 7: Ungültiger Zeichencode nach #."},
      {u"#99999999999", "Zeile 1, Spalte 13: Ungültiger Zeichencode nach #."},
      {u"a\n{ a", "Zeile 2, Spalte 4: Kommentar { ohne schließende }."},
      {u"(*)", "Zeile 1, Spalte 4: Kommentar (* ohne schließendes *)."},
      {u"a ! b", "Zeile 1, Spalte 3: Unerwartetes Zeichen \"!\"."},
      {u"x \"y\"", "Zeile 1, Spalte 3: Unerwartetes Zeichen \"\"\"."},
      {u"}", "Zeile 1, Spalte 1: Unerwartetes Zeichen \"}\"."},
      {u"a\u20AC", "Zeile 1, Spalte 2: Unerwartetes Zeichen \"€\"."},
  };
  for (const auto& [src, expected] : cases) EXPECT_EQ(Error(src), expected) << Utf16ToUtf8(src);
  // The zero character is appended separately because a literal would end at it when converted to
  // a string. rfind with position 0 compares just the start of the message, which leaves the
  // printed character itself out of the check.
  EXPECT_EQ(Error(std::u16string(u"a ") + char16_t(0)).rfind("Zeile 1, Spalte 3: Unerwartetes Zeichen", 0), 0u);
}

}  // namespace
