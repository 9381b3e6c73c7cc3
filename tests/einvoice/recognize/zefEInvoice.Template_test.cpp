/*
 * Follows a supplier template from its creation out of a confirmed capture, through saving to a
 * folder or storage, to being matched against a new invoice and reduced to a form for sharing.
 * Matching looks for markers (VAT id, IBAN or text) and checks whether the labels named by the
 * rules still stand near their regions; FindBest ranks stored templates by that verdict. Small
 * layouts are built from placed text, so expected numbers follow from the coordinates, and one
 * test goes through real PDF bytes. Page coordinates are points counted up from the bottom,
 * template regions are fractions counted from the top.
 */
#include "einvoice/recognize/zefEInvoice.Template.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <regex>
#include <string>
#include <vector>

#include "einvoice/recognize/zefEInvoice.Parse.h"
#include "einvoice/recognize/zefEInvoice.PdfExtract.h"
#include "pdf/core/zefPdf.Document.h"
#include "platform/rtl/zefRtl.Json.h"
#include "tests/common/TestSupport.h"
#include "tests/einvoice/MemoryStorage.h"

namespace {

namespace fs = std::filesystem;

// The box is estimated from the font size: 0.2 of it below the baseline, 0.8 above, and half of it
// in width per byte of text. "K-77" at 420, 700 in size 10 therefore covers 420 to 440 and 698 to
// 708. Umlauts and the middle dot are two bytes in UTF-8 and widen the box accordingly.
TeiTextItem Item(const std::string& AText, double ALeft, double ABaseline, double ASize = 10, int32_t APage = 0) {
  TeiTextItem it;
  it.Page = APage;
  it.Text = AText;
  it.Baseline = ABaseline;
  it.R = TeiRect::Create(ALeft, ABaseline - 0.2 * ASize, ALeft + 0.5 * ASize * AText.size(), ABaseline + 0.8 * ASize);
  it.FontSize = ASize;
  return it;
}

// Pages measure 595 by 842 points and are added before Build, because the items refer to them by
// index.
std::unique_ptr<TeiDocumentLayout> Layout(const std::vector<TeiTextItem>& AItems, int32_t APages = 1) {
  auto doc = std::make_unique<TeiDocumentLayout>();
  for (int32_t i = 0; i < APages; ++i) doc->AddPage(595, 842);
  doc->Build(AItems);
  return doc;
}

// The segment of that text (after ASkip earlier ones), in page coordinates.
TeiFieldSource SourceOf(const TeiDocumentLayout& ALayout, const std::string& AText, int ASkip = 0) {
  // ASkip is only decremented when the text matches, since && stops before it otherwise. With
  // ASkip 1 the second segment of that text is returned, in the order of AllLines.
  for (const TeiTextLine* L : ALayout.AllLines())
    for (const TeiSegment& G : L->Segments)
      if (G.Text == AText && ASkip-- == 0) return EiSourceOf(L->Page, G.R);
  // ADD_FAILURE marks the test as failed but does not leave the function, so a value must still be
  // returned.
  ADD_FAILURE() << "no segment " << AText;
  return EiNoSource();
}

// The page is 0 and the box empty: a marker is searched in the text and needs no position to be
// found.
TeiTemplateMarker Marker(TeiMarkerKind AKind, const std::string& AValue) { return {AKind, AValue, 0, TeiRect::Empty()}; }

// A rule for the value segment AValue, labelled ALabel (normalised).
TeiTemplateFieldRule RuleAt(const TeiDocumentLayout& ALayout, TeiFieldKey AKey, const std::string& AValue,
                            const std::string& ALabel, int32_t APage = 0) {
  TeiTemplateFieldRule R;
  R.Key = AKey;
  R.LabelText = ALabel;
  R.Page = APage;
  // The region is always scaled by the first page, whatever APage says, which is enough here
  // because the pages Layout adds are all the same size.
  R.Region = ALayout.Pages()[0]->Normalize(SourceOf(ALayout, AValue).R);
  return R;
}

// Four labelled values, a VAT id and an IBAN of one supplier.
std::vector<TeiTextItem> LabelledItems() {
  // Labels start at 300 and their values at 420 on the same baseline, so the label of a value is
  // its left neighbour. The IBAN is split over two lines on purpose; MarkersFoundInCompactedText
  // relies on it.
  return {Item("Muster GmbH", 50, 800),         Item("Kundennummer:", 300, 700), Item("K-77", 420, 700),
          Item("Rechnungsdatum:", 300, 680),    Item("02.05.2024", 420, 680),  Item("Lieferdatum:", 300, 660),
          Item("01.05.2024", 420, 660),         Item("Bestellnummer:", 300, 640), Item("B-5", 420, 640),
          Item("USt-IdNr. DE-123 456 789", 50, 100), Item("IBAN DE89 3704 0044", 50, 80),
          Item("0532 0130 00", 50, 60)};
}

TEST(TeiTemplate, CreateRulesAndIds) {
  // A new template gets its own random-looking lower-case id at construction, before anything is
  // saved. For the table positions -1 stands for "not set", as 0 would be a valid fraction.
  TeiTemplate A, B;
  const std::regex guid("[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}");
  EXPECT_TRUE(std::regex_match(A.Id, guid)) << A.Id;
  EXPECT_TRUE(std::regex_match(B.Id, guid)) << B.Id;
  EXPECT_NE(A.Id, B.Id);
  EXPECT_EQ(A.Version, 1);
  EXPECT_EQ(A.TableTop, -1);
  EXPECT_EQ(A.FollowPageTop, -1);
  EXPECT_TRUE(A.DecimalComma);

  TeiTemplateFieldRule R;
  EXPECT_FALSE(A.RuleFor(fkNumber, R));
  A.Rules().push_back({fkNumber, true, "first", 0, {}});
  A.Rules().push_back({fkIssueDate, true, "date", 0, {}});
  A.Rules().push_back({fkNumber, true, "second", 0, {}});
  // SetRule overwrites the first rule with the same key in place and leaves later duplicates
  // alone; an unknown key is appended. Three rules with one replaced and one added make four.
  A.SetRule({fkNumber, false, "replaced", 1, {}});
  A.SetRule({fkDueDate, true, "new", 0, {}});
  ASSERT_EQ(A.Rules().size(), 4u);
  EXPECT_EQ(A.Rules()[0].LabelText, "replaced");
  EXPECT_EQ(A.Rules()[2].LabelText, "second");
  EXPECT_EQ(A.Rules()[3].Key, fkDueDate);
  ASSERT_TRUE(A.RuleFor(fkNumber, R));
  EXPECT_EQ(R.LabelText, "replaced");
  // RuleFor also hands out disabled rules, so the caller has to look at Enabled itself.
  EXPECT_FALSE(R.Enabled);
}

TEST(TeiTemplate, MarkersFoundInCompactedText) {
  // VAT ids are compared without case, blanks, dots and hyphens on either side. A value of
  // separators only compacts to nothing and must count as not found, although an empty string is
  // contained in every text. In text markers one digit may stand for another, but the number of
  // digits counts: "Seite 2 von 4" fits "Seite 1 von 3", "Seite 12 von 3" does not.
  struct {
    const char* Text;
    TeiMarkerKind Kind;
    const char* Value;
    bool Found;
  } cases[] = {
      {"USt-IdNr. de123456789", mkVatId, "DE 123.456-789", true},
      {"USt-IdNr. DE-123 456 789", mkVatId, "DE 123.456-789", true},
      {"USt-IdNr. DE123.456.789", mkVatId, "DE 123.456-789", true},
      {"USt-IdNr. DE123456780", mkVatId, "DE 123.456-789", false},
      {"USt-IdNr. DE123456789", mkVatId, " .- ", false},
      {"Seite 2 von 4", mkText, "Seite 1 von 3", true},
      {"Seite 12 von 3", mkText, "Seite 1 von 3", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Text);
    auto L = Layout({Item(c.Text, 50, 700)});
    TeiTemplate T;
    T.Markers().push_back(Marker(c.Kind, c.Value));
    const TeiTemplateMatch M = T.Match(*L);
    EXPECT_EQ(M.Total, 1);
    EXPECT_EQ(M.Found, c.Found ? 1 : 0);
    // With a single marker and no rules, the verdict depends on the marker alone.
    EXPECT_EQ(M.Applicable, c.Found);
  }
  // The two halves of an IBAN on two lines: the line break stays in the text.
  auto L = Layout(LabelledItems());
  TeiTemplate T;
  T.Markers().push_back(Marker(mkIban, "DE89370400440532013000"));
  EXPECT_EQ(T.Match(*L).Found, 0);
  // No pages: nothing found, nothing checked.
  TeiDocumentLayout empty;
  // The rule is enabled and names page 0, yet it is not counted, because the empty layout has no
  // such page.
  T.Rules().push_back({fkNumber, true, "x", 0, TeiRect::Create(0.1, 0.1, 0.2, 0.2)});
  const TeiTemplateMatch M = T.Match(empty);
  EXPECT_EQ(M.Found + M.LabelsTotal, 0);
  EXPECT_FALSE(M.Applicable || M.LayoutChanged);
}

TEST(TeiTemplate, MatchVerdicts) {
  auto L = Layout(LabelledItems());
  const TeiTemplateFieldRule good[] = {RuleAt(*L, fkCustomerNumber, "K-77", "kundennummer"),
                                       RuleAt(*L, fkIssueDate, "02.05.2024", "rechnungsdatum"),
                                       RuleAt(*L, fkDeliveryDate, "01.05.2024", "lieferdatum"),
                                       RuleAt(*L, fkOrderReference, "B-5", "bestellnummer")};
  // The region is right but this label stands nowhere on the page, which is how a rule looks after
  // the supplier has rearranged the invoice.
  const TeiTemplateFieldRule moved = RuleAt(*L, fkOrderReference, "B-5", "zahlungsziel");
  // Applicable needs all markers, at least one of them, and enough labels: 3 of 4 suffice, 2 of 3
  // do not. LayoutChanged needs at least one marker found and too few labels. One marker of two
  // with good labels is therefore neither, and without any marker found the labels do not matter
  // at all.
  struct {
    const char* Name;
    std::vector<std::string> Markers;  // VAT ids
    std::vector<TeiTemplateFieldRule> Rules;
    int32_t Found, LabelsOk, LabelsTotal;
    bool Applicable, Changed;
  } cases[] = {
      {"four labels, three found", {"DE123456789"}, {good[0], good[1], good[2], moved}, 1, 3, 4, true, false},
      {"three labels, two found", {"DE123456789"}, {good[0], good[1], moved}, 1, 2, 3, false, true},
      {"one marker of two, labels fine", {"DE123456789", "ATU99999999"}, {good[0]}, 1, 1, 1, false, false},
      {"one marker of two, labels moved", {"DE123456789", "ATU99999999"}, {moved}, 1, 0, 1, false, true},
      {"no marker found", {"ATU99999999"}, {good[0], good[1]}, 0, 2, 2, false, false},
      {"no markers at all", {}, {good[0]}, 0, 1, 1, false, false},
      {"markers and no checked label", {"DE123456789"}, {}, 1, 0, 0, true, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    TeiTemplate T;
    for (const auto& v : c.Markers) T.Markers().push_back(Marker(mkVatId, v));
    for (const auto& r : c.Rules) T.Rules().push_back(r);
    const TeiTemplateMatch M = T.Match(*L);
    EXPECT_EQ(M.Found, c.Found);
    EXPECT_EQ(M.LabelsOk, c.LabelsOk);
    EXPECT_EQ(M.LabelsTotal, c.LabelsTotal);
    EXPECT_EQ(M.Applicable, c.Applicable);
    EXPECT_EQ(M.LayoutChanged, c.Changed);
  }
  // Rules that count nowhere: disabled, without label, on a missing page, for a totals key.
  TeiTemplate T;
  T.Markers().push_back(Marker(mkVatId, "DE123456789"));
  // Each copy gets one reason to be ignored. If the five were counted, the result would be 1 label
  // of 6 and the template would no longer be applicable.
  TeiTemplateFieldRule skipped[] = {moved, moved, moved, moved, moved};
  skipped[0].Enabled = false;
  skipped[1].LabelText.clear();
  // The layout has one page, so 2 lies behind the last page and -1 before the first; both must be
  // skipped rather than used as an index.
  skipped[2].Page = 2;
  skipped[3].Page = -1;
  skipped[4].Key = fkPayable;
  for (const auto& r : skipped) T.Rules().push_back(r);
  T.Rules().push_back(good[0]);
  const TeiTemplateMatch M = T.Match(*L);
  EXPECT_EQ(M.LabelsTotal, 1);
  EXPECT_EQ(M.LabelsOk, 1);
  EXPECT_TRUE(M.Applicable);
}

TEST(TeiTemplate, JsonRoundTripKeepsEverything) {
  TeiTemplate T;
  T.Name = "Müller & Söhne \"Nord\"";
  T.Version = 7;
  // The 250 milliseconds, and the single one below, show that the saved times keep more than whole
  // seconds.
  ASSERT_TRUE(TryEncodeDateTime(2024, 5, 2, 14, 3, 11, 250, T.Created));
  ASSERT_TRUE(TryEncodeDateTime(2024, 7, 1, 9, 0, 0, 1, T.Modified));
  T.DecimalComma = false;
  T.UsDates = true;
  T.Language = "en";
  T.TableTop = 0.3125;
  T.TablePage = 1;
  T.TableBottomLabel = "nettobetrag";
  // 0.1 + 0.2 is not exactly 0.3 in binary, and 1.0 / 3 has no finite decimal form. Both are
  // compared for equality after loading, so the JSON must carry enough digits to restore the same
  // double.
  T.FollowPageTop = 0.1 + 0.2;
  T.HasHeaderRow = true;
  T.DocumentType = "381";
  T.VatCategory = "E";
  T.VatExemptionReason = "§ 4 Nr. 11";
  T.Markers().push_back({mkIban, "DE89370400440532013000", 2, TeiRect::Create(0.1, 0.2, 0.3, 0.4)});
  T.Markers().push_back({mkText, "Seite 1\tvon 3", 0, TeiRect::Empty()});
  T.Rules().push_back({fkSellerVatId, false, "ust-idnr.", 1, TeiRect::Create(0.62, 0.118, 0.91, 0.137)});
  T.Columns().push_back({lkUnitPrice, 0.07, 1.0 / 3});
  const std::string text = T.SaveToString();
  EXPECT_NE(text.find("\n  \"schema\": \"zefEInvoice-template/1\""), std::string::npos);

  TeiTemplate U;
  U.LoadFromString(text);
  // Comparing the second text with the first covers each saved member at once; the single checks
  // below catch a member that is missing from both texts.
  EXPECT_EQ(U.SaveToString(), text);
  EXPECT_EQ(U.Id, T.Id);
  EXPECT_EQ(U.Name, T.Name);
  // Milliseconds are the resolution in which the times were encoded, so the comparison does not
  // depend on the last bits of the date value.
  EXPECT_EQ(DateTimeToMilliseconds(U.Created), DateTimeToMilliseconds(T.Created));
  EXPECT_EQ(DateTimeToMilliseconds(U.Modified), DateTimeToMilliseconds(T.Modified));
  EXPECT_EQ(U.FollowPageTop, T.FollowPageTop);
  ASSERT_EQ(U.Columns().size(), 1u);
  EXPECT_EQ(U.Columns()[0].XTo, 1.0 / 3);
  ASSERT_EQ(U.Rules().size(), 1u);
  EXPECT_FALSE(U.Rules()[0].Enabled);
  EXPECT_EQ(U.Rules()[0].Region.Bottom, 0.118);
  ASSERT_EQ(U.Markers().size(), 2u);
  EXPECT_EQ(U.Markers()[1].Value, "Seite 1\tvon 3");
  EXPECT_TRUE(U.Markers()[1].R.IsEmpty());
}

TEST(TeiTemplate, JsonDefaultsClampsAndErrors) {
  TeiTemplate T;
  const std::string id = T.Id;
  // Damaged members fall back instead of failing. A missing id keeps the one made at construction,
  // a version that is no number stays 1, and an unreadable "modified" takes the value of
  // "created". Marker kinds are clamped, 7 to mkText and -3 to mkVatId, and a missing kind means
  // mkText. Rules and columns whose key is unknown are dropped; keys are case-sensitive, so
  // "SellerVatId" is not accepted.
  T.LoadFromString(R"({"schema":"zefEInvoice-template/1","created":"2024-05-02T12:03:11.250Z","modified":"yesterday",
    "version":"x","tableTop":null,
    "markers":[{"kind":7},{"kind":-3,"value":"DE1","box":[0.9,0.2,0.1,0.1]},{"box":[1,2,3]},{"box":{}}],
    "rules":[{"field":"SellerVatId"},{"field":"sellerVatId","region":[0.5,0.5,0.1,0.1]},{"label":"x"}],
    "columns":[{"key":"price"},{"key":"unitPrice","from":0.2}]})");
  EXPECT_EQ(T.Id, id);
  EXPECT_EQ(T.Version, 1);
  EXPECT_EQ(T.TableTop, -1);
  EXPECT_EQ(T.Modified, T.Created);
  ASSERT_EQ(T.Markers().size(), 4u);
  EXPECT_EQ(T.Markers()[0].Kind, mkText);
  EXPECT_EQ(T.Markers()[1].Kind, mkVatId);
  const TeiRect r = T.Markers()[1].R;
  // The corners came in the wrong order, 0.9 before 0.1, and are sorted on loading. A box with
  // three numbers, or one that is no array, becomes empty instead.
  EXPECT_EQ(std::vector<double>({r.Left, r.Bottom, r.Right, r.Top}), std::vector<double>({0.1, 0.1, 0.9, 0.2}));
  EXPECT_EQ(T.Markers()[2].Kind, mkText);
  EXPECT_TRUE(T.Markers()[2].R.IsEmpty());
  EXPECT_TRUE(T.Markers()[3].R.IsEmpty());
  ASSERT_EQ(T.Rules().size(), 1u);
  EXPECT_EQ(T.Rules()[0].Key, fkSellerVatId);
  EXPECT_TRUE(T.Rules()[0].Enabled);
  EXPECT_EQ(T.Rules()[0].Region.Left, 0.1);
  ASSERT_EQ(T.Columns().size(), 1u);
  EXPECT_EQ(T.Columns()[0].XFrom, 0.2);
  EXPECT_EQ(T.Columns()[0].XTo, 0);

  // Other schema versions, other JSON types and text that is no JSON end in the same message. The
  // name set beforehand must survive, so the schema has to be checked before any member is
  // changed.
  for (const char* bad : {R"({"schema":"zefEInvoice-template/2"})", "[]", "{}", "kein json", ""}) {
    SCOPED_TRACE(bad);
    TeiTemplate U;
    U.Name = "kept";
    try {
      U.LoadFromString(bad);
      ADD_FAILURE() << "loaded";
    } catch (const Exception& e) {
      EXPECT_EQ(e.Message(), "Keine gültige Lieferantenvorlage.");
    }
    EXPECT_EQ(U.Name, "kept");
  }
  TeiTemplate U;
  // Tolerance ends at wrong types inside the lists: a rule that is no object, or a box of four
  // with a string among them, throws, whereas an unknown key or a box of the wrong length is
  // accepted.
  EXPECT_THROW(U.LoadFromString(R"({"schema":"zefEInvoice-template/1","rules":[{"field":"number"},7]})"), Exception);
  EXPECT_THROW(U.LoadFromString(R"({"schema":"zefEInvoice-template/1","markers":[{"box":[1,"a",3,4]}]})"), Exception);
}

TEST(TeiTemplate, ManyMarkersAndRulesLoadAndMatch) {
  // The test sets no time limit. Work per entry that grew with the length of the list would come
  // to some ten billion steps at this size and show as a very long run.
  std::string text = R"({"schema":"zefEInvoice-template/1","markers":[)";
  for (int i = 0; i < 100000; ++i) text += (i ? "," : "") + std::string(R"({"kind":0,"value":"DE)") + std::to_string(i) + "\"}";
  text += R"(],"rules":[)";
  for (int i = 0; i < 100000; ++i) text += (i ? "," : "") + std::string(R"({"field":"number","label":"x","region":[0,0,1,1]})");
  text += "]}";
  TeiTemplate T;
  T.LoadFromString(text);
  EXPECT_EQ(T.Markers().size(), 100000u);
  EXPECT_EQ(T.Rules().size(), 100000u);
  auto L = Layout({Item("USt-IdNr. DE12345", 50, 700)});
  const TeiTemplateMatch M = T.Match(*L);
  EXPECT_EQ(M.Total, 100000);
  // At least the marker "DE12345" is on the page. The exact count is left open, because shorter
  // values such as "DE12" are also contained in that text.
  EXPECT_GT(M.Found, 0);
  // Rules are counted one by one, even though they share the same key and region.
  EXPECT_EQ(M.LabelsTotal, 100000);
}

TEST(TeiTemplate, FilesAreUtf8WithBomAndReadByJq) {
  zef::test::TTempDir tmp;
  TeiTemplate T;
  T.Name = "Lieferant Ä";
  T.Markers().push_back(Marker(mkVatId, "DE123456789"));
  const std::string path = tmp.File("t.json");
  T.SaveToFile(path);
  const std::string raw = zef::test::ReadText(path);
  // The file starts with the three-byte UTF-8 mark directly followed by the JSON; LoadFromFile
  // must accept that mark again.
  EXPECT_TRUE(raw.starts_with("\xEF\xBB\xBF{"));
  TeiTemplate U;
  U.LoadFromFile(path);
  EXPECT_EQ(U.Name, "Lieferant Ä");
  // The check by an independent parser only runs where jq is installed. With -e its exit code is 0
  // only if the expression is true. The box is expected to have four numbers although the marker's
  // rectangle is empty.
  if (zef::test::HaveOracle("jq")) {
    auto run = zef::test::RunProgram({"jq", "-e",
                                      ".schema == \"zefEInvoice-template/1\" and .name == \"Lieferant Ä\" and "
                                      ".markers[0].kind == 0 and (.markers[0].box | length) == 4 and .tableTop == -1",
                                      path});
    EXPECT_EQ(run.ExitCode, 0) << run.Output;
  }
  EXPECT_THROW(U.LoadFromFile(tmp.File("missing.json")), Exception);
}

// ---------------------------------------------------------------------------------------------
// Store


std::unique_ptr<TeiTemplate> Supplier(const std::string& AName, const std::string& AVatId) {
  // The template is not saved yet, so its version is still 1. With only a VAT marker and no rules
  // it applies to an invoice as soon as that id is found.
  auto T = std::make_unique<TeiTemplate>();
  T->Name = AName;
  T->Markers().push_back(Marker(mkVatId, AVatId));
  return T;
}

TEST(TeiTemplateStore, FolderModeSavesListsLoadsDeletes) {
  zef::test::TTempDir tmp;
  // The nested folder does not exist yet: List must treat that as empty, and the first Save has to
  // create it.
  const std::string dir = tmp.File("templates/sub");
  TeiTemplateStore store(dir, nullptr);
  EXPECT_TRUE(store.List().empty());
  EXPECT_EQ(store.FileNameOf("abc"), dir + "/abc.json");
  auto A = Supplier("beta", "DE1");
  // Save writes back to the object it is given. The first call leaves version 1, the second raises
  // it to 2, so the caller can go on with the same template.
  store.Save(*A);
  EXPECT_EQ(A->Version, 1);
  const TDateTime first = A->Modified;
  store.Save(*A);
  EXPECT_EQ(A->Version, 2);
  EXPECT_GE(A->Modified, first);
  auto B = Supplier("Alpha", "DE2");
  auto C = Supplier("alp", "DE3");
  store.Save(*B);
  store.Save(*C);
  // This file is valid JSON without a schema. List passes over it, so one bad file does not hide
  // the others.
  zef::test::WriteText(dir + "/broken.json", "{}");
  const auto list = store.List();
  ASSERT_EQ(list.size(), 3u);
  // The names are sorted without regard to case. By plain byte order "Alpha" would come before
  // "alp".
  EXPECT_EQ(list[0]->Name, "alp");
  EXPECT_EQ(list[1]->Name, "Alpha");
  EXPECT_EQ(list[2]->Name, "beta");
  EXPECT_EQ(list[2]->Version, 2);
  EXPECT_EQ(store.Load(A->Id)->Name, "beta");
  store.Delete(A->Id);
  // Deleting a template that is already gone is not an error, while loading it is.
  store.Delete(A->Id);
  EXPECT_FALSE(fs::exists(store.FileNameOf(A->Id)));
  EXPECT_THROW(store.Load(A->Id), Exception);
  EXPECT_EQ(store.List().size(), 2u);
}

TEST(TeiTemplateStore, FolderModeRefusesIdsLeavingTheFolder) {
  zef::test::TTempDir tmp;
  const std::string dir = tmp.File("store");
  fs::create_directories(dir);
  zef::test::WriteText(tmp.File("victim.json"), "keep");
  zef::test::WriteText(tmp.File("x.json"), "keep");
  TeiTemplateStore store(dir, nullptr);
  // The ids cover parent folders, an absolute path, a subfolder, a leading dot and an embedded
  // zero byte. The last one needs the explicit length 3, since a plain literal would end at the
  // zero and leave just "a".
  for (const std::string& id : std::vector<std::string>{"../x", "../victim", tmp.File("x"), "a/b", "..", ".hidden", std::string("a\0b", 3)}) {
    SCOPED_TRACE(id);
    TeiTemplate T;
    T.Id = id;
    try {
      store.Save(T);
      ADD_FAILURE() << "saved";
    } catch (const Exception& e) {
      EXPECT_EQ(e.Message(), "Ungültige Vorlagenkennung: " + id);
    }
    EXPECT_THROW(store.Delete(id), Exception);
    EXPECT_THROW(store.Load(id), Exception);
  }
  // Both files outside the folder would have been overwritten or deleted by "../victim" and
  // "../x", had the id been joined to the path unchecked. The empty folder shows that no refused
  // Save left a file behind.
  EXPECT_EQ(zef::test::ReadText(tmp.File("victim.json")), "keep");
  EXPECT_EQ(zef::test::ReadText(tmp.File("x.json")), "keep");
  EXPECT_TRUE(fs::is_empty(dir));
  // A stored file whose id points outside cannot be saved back either.
  zef::test::WriteText(dir + "/evil.json", R"({"schema":"zefEInvoice-template/1","id":"../victim"})");
  // The id is taken from the JSON and not from the file name. Listing such a template works; the
  // check applies when its id is turned into a path.
  auto list = store.List();
  ASSERT_EQ(list.size(), 1u);
  EXPECT_THROW(store.Save(*list[0]), Exception);
  EXPECT_EQ(zef::test::ReadText(tmp.File("victim.json")), "keep");
}

TEST(TeiTemplateStore, StorageModeAndMigration) {
  zef::test::TTempDir tmp;
  auto storage = std::make_shared<TMemoryStorage>();
  TeiTemplateStore store(tmp.Path(), storage);
  auto A = Supplier("A", "DE1");
  // In storage mode the id is a document key and no path, so the id rules of the folder mode do
  // not apply.
  A->Id = "../any key works here";
  store.Save(*A);
  store.Save(*A);
  EXPECT_EQ(A->Version, 2);
  EXPECT_EQ(storage->Docs.size(), 1u);
  EXPECT_EQ(store.Load(A->Id)->Version, 2);
  try {
    store.Load("abc");
    ADD_FAILURE();
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(), "Vorlage „abc“ nicht gefunden.");
  }
  // As with files, a document that is no template is left out of the list.
  storage->Docs["junk"] = "[]";
  EXPECT_EQ(store.List().size(), 1u);
  store.Delete(A->Id);
  EXPECT_EQ(storage->Docs.count(A->Id), 0u);

  TeiTemplate V;
  V.Name = "valid";
  TeiTemplateStore folder(tmp.Path(), nullptr);
  folder.Save(V);
  const std::string validText = zef::test::ReadText(folder.FileNameOf(V.Id));
  zef::test::WriteText(tmp.File("x.json"), "{}");
  fs::create_directories(tmp.File("deeper"));
  zef::test::WriteText(tmp.File("deeper/y.json"), validText);
  // A store without storage has no target, so it migrates nothing and leaves the files where they
  // are.
  EXPECT_EQ(TeiTemplateStore(tmp.Path(), nullptr).MigrateFiles(), 0);
  // Only the valid file directly in the folder is moved, which means it is stored and then gone
  // from the folder. The invalid x.json stays, and subfolders are not searched, although y.json
  // holds a valid template.
  EXPECT_EQ(store.MigrateFiles(), 1);
  EXPECT_FALSE(fs::exists(folder.FileNameOf(V.Id)));
  EXPECT_TRUE(fs::exists(tmp.File("x.json")));
  EXPECT_TRUE(fs::exists(tmp.File("deeper/y.json")));
  // Comparing the whole text shows that migration copies the document as it was, without raising
  // the version or changing a time.
  EXPECT_EQ(storage->Docs[V.Id], validText.substr(3));  // the text without its byte-order mark
  EXPECT_EQ(TeiTemplateStore(tmp.File("none"), storage).MigrateFiles(), 0);
}

TEST(TeiTemplateStore, FindBestVerdicts) {
  auto L = Layout(LabelledItems());
  const TeiTemplateFieldRule good = RuleAt(*L, fkCustomerNumber, "K-77", "kundennummer");
  const TeiTemplateFieldRule moved = RuleAt(*L, fkCustomerNumber, "K-77", "zahlungsziel");
  auto storage = std::make_shared<TMemoryStorage>();
  TeiTemplateStore store("", storage);
  TeiTemplateMatch M;
  EXPECT_EQ(store.FindBest(*L, M), nullptr);

  // Labels all in place but no marker: never returned.
  auto noMarker = Supplier("a labels only", "ATU1111111");
  noMarker->Rules().push_back(good);
  store.Save(*noMarker);
  EXPECT_EQ(store.FindBest(*L, M), nullptr);
  // M is written even when no template is returned, so it never keeps numbers from an earlier
  // search.
  EXPECT_EQ(M.Found, 0);

  // A changed layout is returned when nothing better exists, and loses against an applicable one.
  auto changed = Supplier("b changed", "DE123456789");
  // Both markers are on the page but the only label is missing, giving 0 of 1 and thus a changed
  // layout. The plain template below finds just one marker and still wins, so being applicable
  // weighs more than the number of markers.
  changed->Markers().push_back(Marker(mkText, "Muster GmbH"));
  changed->Rules().push_back(moved);
  store.Save(*changed);
  auto best = store.FindBest(*L, M);
  ASSERT_NE(best, nullptr);
  EXPECT_EQ(best->Id, changed->Id);
  EXPECT_TRUE(M.LayoutChanged);

  auto plain = Supplier("z plain", "DE123456789");
  store.Save(*plain);
  best = store.FindBest(*L, M);
  ASSERT_NE(best, nullptr);
  EXPECT_EQ(best->Id, plain->Id);
  EXPECT_TRUE(M.Applicable);

  // Same score: the later Modified wins, at equal times the name that sorts first.
  auto twin = Supplier("y twin", "DE123456789");
  store.Save(*twin);
  // The twin was saved last. Should the clock give both the same time, "y twin" still sorts before
  // "z plain", so the result does not depend on the clock's resolution.
  EXPECT_EQ(store.FindBest(*L, M)->Id, twin->Id);
  for (auto* T : {plain.get(), twin.get()}) {
    T->Modified = 45000;
    // The text is put into the storage directly, because Save would replace the fixed time.
    storage->Docs[T->Id] = T->SaveToString();
  }
  EXPECT_EQ(store.FindBest(*L, M)->Id, twin->Id);
  twin->Name = "zz twin";
  storage->Docs[twin->Id] = twin->SaveToString();
  // The times are still equal, so the new name alone turns the result around: "z plain" sorts
  // before "zz twin", as the blank comes before the letter.
  EXPECT_EQ(store.FindBest(*L, M)->Id, plain->Id);
}

// ---------------------------------------------------------------------------------------------
// Template from a confirmed capture

TEST(EiTemplateFromExtraction, LabelsNearValues) {
  // Rows 40 points apart: out of each other's reach upwards (2.5 × the font size).
  auto L = Layout({Item("Rechnungsnummer:", 50, 700), Item("RE-1", 200, 700), Item("Fax 030 12", 50, 660),
                   Item("77", 200, 660), Item("Betrag", 50, 620), Item("5,00", 200, 620), Item("Hinweis", 50, 580),
                   Item("X", 200, 580), Item("Datum:", 200, 540), Item("01.02.2024", 200, 527)});
  // A label must be known and free of digits. "Fax 030 12" contains digits and "Hinweis" is no
  // known label, so their values get none, and the row above is 40 points away with a reach of 25.
  // "Datum:" stands 13 points above its date, close enough to be taken. Case and the colon are
  // dropped in the result.
  struct {
    const char* Value;
    const char* Label;
  } cases[] = {{"RE-1", "rechnungsnummer"}, {"77", ""}, {"5,00", "betrag"}, {"X", ""}, {"01.02.2024", "datum"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Value);
    const TeiFieldSource S = SourceOf(*L, c.Value);
    EXPECT_EQ(EiLabelNear(*L, 0, S.R), c.Label);
  }
  EXPECT_TRUE(EiHasNoDigits("Betrag:"));
  EXPECT_FALSE(EiHasNoDigits("Fax 030"));
  // Having no digit is not enough: a text of blanks only is refused too, as it could not serve as
  // a label.
  EXPECT_FALSE(EiHasNoDigits("  "));
  // The layout has one page, so index 1 is the first one out of range.
  EXPECT_THROW(EiLabelNear(*L, 1, TeiRect::Create(0, 0, 1, 1)), EArgumentOutOfRangeException);
}

TEST(EiTemplateFromExtraction, MarkersRulesAndSettings) {
  const std::string footer24 = "Bankverbindung: Muster X";  // 24 characters
  const std::string footer25 = "Amtsgericht Musterstadt 1";
  // The lengths sit on both sides of the limit: a footer line of 24 characters is too short for a
  // marker, one of 25 is accepted. Changing either text would make the marker checks below
  // meaningless.
  ASSERT_EQ(footer24.size(), 24u);
  ASSERT_EQ(footer25.size(), 25u);
  auto L = Layout({Item("Muster GmbH · Hauptstr. 1 · 12345 Stadt", 50, 800), Item("Muster GmbH", 50, 780),
                   Item("Rechnungsnummer:", 300, 700), Item("RE-1", 420, 700), Item(footer24, 50, 60),
                   Item(footer25, 50, 40)});
  TeiExtractedInvoice X;
  X.DecimalComma = false;
  X.Language = "de";
  X.VatCategory = "K";
  X.SetManual(fkDocumentType, "380");
  X.SetManual(fkSellerVatId, "DE 123 456 789");
  X.SetManual(fkSellerName, "Muster GmbH");
  // Only a recognised value has a place on the page and can become a rule. The values set by hand
  // above give settings and markers but no rule, and neither does the empty buyer name below,
  // despite its source.
  X.SetRecognized(fkNumber, "RE-1", SourceOf(*L, "RE-1"), "RE-1", "test", 90);
  X.SetRecognized(fkBuyerName, "", SourceOf(*L, "RE-1"), "", "test", 90);
  auto T = EiTemplateFromExtraction(X, *L, "Muster");
  EXPECT_EQ(T->Name, "Muster");
  EXPECT_FALSE(T->DecimalComma);
  EXPECT_EQ(T->Language, "de");
  EXPECT_EQ(T->DocumentType, "380");
  EXPECT_EQ(T->VatCategory, "K");
  ASSERT_EQ(T->Markers().size(), 3u);
  EXPECT_EQ(T->Markers()[0].Kind, mkVatId);
  EXPECT_EQ(T->Markers()[0].Value, "DE123456789");
  // The VAT id was entered by hand and has no source, so its marker has no box. It still
  // identifies the supplier, as matching searches the text.
  EXPECT_TRUE(T->Markers()[0].R.IsEmpty());
  // The long sender line is chosen over the bare "Muster GmbH" further down, although both contain
  // the seller's name.
  EXPECT_EQ(T->Markers()[1].Value, "Muster GmbH · Hauptstr. 1 · 12345 Stadt");
  EXPECT_EQ(T->Markers()[2].Value, footer25);
  // The footer at baseline 40 covers 38 to 48 points, which is about 0.943 to 0.955 when counted
  // from the top of an 842 point page.
  EXPECT_LT(T->Markers()[2].R.Top, 1.0);
  EXPECT_GT(T->Markers()[2].R.Bottom, 0.9);
  ASSERT_EQ(T->Rules().size(), 1u);
  EXPECT_EQ(T->Rules()[0].Key, fkNumber);
  EXPECT_EQ(T->Rules()[0].LabelText, "rechnungsnummer");
  EXPECT_TRUE(T->Columns().empty());
  EXPECT_EQ(T->TableTop, -1);
  EXPECT_EQ(T->TablePage, 0);
  // A fresh template has to apply to the very invoice it was made from.
  EXPECT_TRUE(T->Match(*L).Applicable);

  // At most five markers: footer lines stop once the template holds five.
  std::vector<TeiTextItem> many;
  for (int i = 0; i < 8; ++i) many.push_back(Item("Fußzeile mit genug Text Nummer " + std::to_string(i), 50, 90 - 10 * i, 6));
  auto M = Layout(many);
  // Without a seller name no sender line is taken. The VAT id is still set and fills one place,
  // which leaves four for the eight footer lines.
  X.Fields[fkSellerName] = TeiField();
  EXPECT_EQ(EiTemplateFromExtraction(X, *M, "m")->Markers().size(), 5u);
}

TEST(EiTemplateFromExtraction, ColumnsAndTable) {
  auto L = Layout({Item("x", 10, 800)});
  struct TBox {
    TeiLineKey Key;
    double From, To;
  };
  // Columns are the value boxes widened by 0.01, and the outermost edges by a further 0.02 when
  // there are several. In the first case 0.31 and 0.39 meet in the middle at 0.35, and the outer
  // edges become 0.07 and 0.63. A unit inside the quantity gets no column of its own; one beside
  // it keeps its overlap, 0.57 against 0.61. Results are clamped to 0 and 1.
  struct {
    const char* Name;
    std::vector<TBox> Boxes;
    std::vector<TBox> Want;
  } cases[] = {
      {"neighbours meet", {{lkDescription, 0.10, 0.30}, {lkNetAmount, 0.40, 0.60}},
       {{lkDescription, 0.07, 0.35}, {lkNetAmount, 0.35, 0.63}}},
      {"unit inside quantity", {{lkQuantity, 0.50, 0.60}, {lkUnit, 0.52, 0.58}}, {{lkQuantity, 0.49, 0.61}}},
      {"unit beside quantity",
       {{lkQuantity, 0.50, 0.60}, {lkUnit, 0.58, 0.66}},
       {{lkQuantity, 0.47, 0.61}, {lkUnit, 0.57, 0.69}}},
      {"edges clamped", {{lkPosition, 0.005, 0.05}, {lkNetAmount, 0.9, 0.995}}, {{lkPosition, 0, 0.475}, {lkNetAmount, 0.475, 1}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    TeiExtractedInvoice X;
    TeiExtractedLine* line = X.AddLine();
    // The line covers 0.38 to 0.40 of the page height from the top, while the value boxes lie
    // elsewhere, at 300 to 310 points. The expected table top of 0.38 can thus only come from the
    // line's own source.
    line->Source = EiSourceOf(0, TeiRect::Create(0, 842 - 0.4 * 842, 595, 842 - 0.38 * 842));
    for (const TBox& b : c.Boxes)
      line->Fields[b.Key] = TeiField::Recognized("v", EiSourceOf(0, TeiRect::Create(b.From * 595, 300, b.To * 595, 310)),
                                                 "v", "t", 1);
    auto T = EiTemplateFromExtraction(X, *L, "c");
    ASSERT_EQ(T->Columns().size(), c.Want.size());
    for (size_t i = 0; i < c.Want.size(); ++i) {
      EXPECT_EQ(T->Columns()[i].Key, c.Want[i].Key);
      EXPECT_NEAR(T->Columns()[i].XFrom, c.Want[i].From, 1e-9);
      EXPECT_NEAR(T->Columns()[i].XTo, c.Want[i].To, 1e-9);
    }
    EXPECT_NEAR(T->TableTop, 0.38, 1e-9);
    EXPECT_EQ(T->TablePage, 0);
  }
  // A single column keeps its margins.
  TeiExtractedInvoice X;
  // One column gets only the small margin of 0.01 on each side, not the extra 0.02 at the outer
  // edges.
  X.AddLine()->Fields[lkNetAmount] =
      TeiField::Recognized("v", EiSourceOf(0, TeiRect::Create(0.5 * 595, 300, 0.6 * 595, 310)), "v", "t", 1);
  auto T = EiTemplateFromExtraction(X, *L, "c");
  ASSERT_EQ(T->Columns().size(), 1u);
  EXPECT_NEAR(T->Columns()[0].XFrom, 0.49, 1e-9);
  EXPECT_NEAR(T->Columns()[0].XTo, 0.61, 1e-9);
}

TEST(EiTemplateFromExtraction, SourcesOnMissingPagesAreRangeErrors) {
  auto L = Layout({Item("Rechnung", 50, 800)});
  // The layout has only page 0, so this source points to a page that does not exist.
  const TeiFieldSource far = EiSourceOf(3, TeiRect::Create(10, 10, 50, 20));
  // Markers, the net total and the line itself need the page for their position and throw. Header
  // rules and single line values with such a source are skipped, so the template is made without
  // them.
  struct {
    const char* Name;
    void (*Fill)(TeiExtractedInvoice&, const TeiFieldSource&);
    bool Throws;
  } cases[] = {
      {"vat id", [](TeiExtractedInvoice& X, const TeiFieldSource& S) { X.SetRecognized(fkSellerVatId, "DE1", S, "", "", 1); }, true},
      {"iban", [](TeiExtractedInvoice& X, const TeiFieldSource& S) { X.SetRecognized(fkIban, "DE89", S, "", "", 1); }, true},
      {"net total", [](TeiExtractedInvoice& X, const TeiFieldSource& S) { X.SetRecognized(fkNetTotal, "1,00", S, "", "", 1); }, true},
      {"line", [](TeiExtractedInvoice& X, const TeiFieldSource& S) { X.AddLine()->Source = S; }, true},
      {"header rule", [](TeiExtractedInvoice& X, const TeiFieldSource& S) { X.SetRecognized(fkNumber, "1", S, "", "", 1); }, false},
      {"line value", [](TeiExtractedInvoice& X, const TeiFieldSource& S) { X.AddLine()->Fields[lkUnit] = TeiField::Recognized("h", S, "", "", 1); }, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    TeiExtractedInvoice X;
    c.Fill(X, far);
    if (c.Throws) {
      EXPECT_THROW(EiTemplateFromExtraction(X, *L, "x"), EArgumentOutOfRangeException);
    } else {
      auto T = EiTemplateFromExtraction(X, *L, "x");
      EXPECT_TRUE(T->Rules().empty());
      EXPECT_TRUE(T->Columns().empty());
    }
  }
}

// Invoices written as PDF, read back through the layout extraction.
std::string InvoicePdf(const std::string& ASeller, const std::string& AVatId, const std::string& ANumber,
                       const std::string& AFooter) {
  std::string c = "BT /F1 10 Tf\n";
  // Tm sets an absolute position, so the texts can be written in any order. Coordinates are cut to
  // whole points, and S goes into the PDF string unescaped, so it must not contain brackets or
  // backslashes.
  auto text = [&c](double X, double Y, const std::string& S) {
    c += "1 0 0 1 " + std::to_string(int(X)) + " " + std::to_string(int(Y)) + " Tm (" + S + ") Tj\n";
  };
  text(50, 800, ASeller);
  text(50, 760, "Rechnung");
  text(300, 700, "Rechnungsnummer:");
  text(430, 700, ANumber);
  text(300, 685, "USt-IdNr.:");
  text(430, 685, AVatId);
  text(50, 600, "1");
  text(80, 600, "Beratung");
  text(300, 600, "2");
  text(400, 600, "50,00");
  text(500, 600, "100,00");
  text(300, 500, "Nettobetrag:");
  text(500, 500, "100,00");
  text(50, 40, AFooter);
  c += "ET";
  // The objects refer to each other by their position in this list, starting at 1: the page is 3,
  // its content 4 and the font 5. Reordering them breaks these references.
  return zef::test::MakePdf({"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                             "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] /Resources << /Font << /F1 5 0 R >> >> "
                             "/Contents 4 0 R >>",
                             "<< /Length " + std::to_string(c.size()) + " >>\nstream\n" + c + "\nendstream",
                             "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"});
}

std::unique_ptr<TeiDocumentLayout> PdfLayout(const std::string& APdf) {
  // The document is local and released on return, so the layout must hold its own copy of the text
  // and boxes.
  auto doc = TpdfDocument::LoadFromBytes(zef::test::ToBytes(APdf));
  return EiPdfLayout(doc.get());
}

TEST(EiTemplateFromExtraction, ConfirmedPdfCaptureMatchesTheSupplierOnly) {
  const std::string footer = "Muster GmbH - Hauptstr. 1 - 12345 Stadt - Amtsgericht Stadt HRB 4711";
  auto first = PdfLayout(InvoicePdf("Muster GmbH", "DE123456789", "RE-1001", footer));
  TeiExtractedInvoice X;
  X.Confirmed = true;
  X.SetRecognized(fkSellerName, "Muster GmbH", SourceOf(*first, "Muster GmbH"), "", "", 1);
  X.SetRecognized(fkSellerVatId, "DE123456789", SourceOf(*first, "DE123456789"), "", "", 1);
  X.SetRecognized(fkNumber, "RE-1001", SourceOf(*first, "RE-1001"), "", "", 1);
  // "100,00" appears twice, first as the line amount at 600 and then as the net total at 500.
  // Skipping one picks the total, whose label later becomes the lower end of the table.
  X.SetRecognized(fkNetTotal, "100,00", SourceOf(*first, "100,00", 1), "", "", 1);
  TeiExtractedLine* line = X.AddLine();
  line->Source = SourceOf(*first, "Beratung");
  line->Fields[lkDescription] = TeiField::Recognized("Beratung", SourceOf(*first, "Beratung"), "", "", 1);
  line->Fields[lkQuantity] = TeiField::Recognized("2", SourceOf(*first, "2"), "", "", 1);
  line->Fields[lkUnitPrice] = TeiField::Recognized("50,00", SourceOf(*first, "50,00"), "", "", 1);
  auto T = EiTemplateFromExtraction(X, *first, "Muster");
  ASSERT_GE(T->Markers().size(), 2u);
  EXPECT_EQ(T->Markers().back().Value, footer);
  TeiTemplateFieldRule R;
  ASSERT_TRUE(T->RuleFor(fkNumber, R));
  EXPECT_EQ(R.LabelText, "rechnungsnummer");
  EXPECT_EQ(T->TableBottomLabel, "nettobetrag");
  EXPECT_EQ(T->Columns().size(), 3u);
  // The baseline is at 600 and the font size 10, so the upper edge is near 232 / 842, about 0.276.
  // The tolerance of 0.02, some 17 points, allows for the real glyph box being lower than the font
  // size.
  EXPECT_NEAR(T->TableTop, (842.0 - 600 - 10) / 842, 0.02);

  auto storage = std::make_shared<TMemoryStorage>();
  TeiTemplateStore store("", storage);
  store.Save(*T);
  auto other = Supplier("Beispiel", "DE987654321");
  store.Save(*other);
  TeiTemplateMatch M;
  // The second invoice has another number, and its footer ends in 4712 instead of 4711. The footer
  // marker must still be found, because single digits may differ.
  for (const auto& [number, footerText] : {std::pair{"RE-1001", footer},
                                           std::pair{"RE-2417", std::string("Muster GmbH - Hauptstr. 1 - 12345 Stadt - Amtsgericht Stadt HRB 4712")}}) {
    SCOPED_TRACE(number);
    auto layout = PdfLayout(InvoicePdf("Muster GmbH", "DE123456789", number, footerText));
    auto best = store.FindBest(*layout, M);
    ASSERT_NE(best, nullptr);
    EXPECT_EQ(best->Id, T->Id);
    EXPECT_TRUE(M.Applicable);
    EXPECT_EQ(M.Found, M.Total);
    EXPECT_EQ(M.LabelsOk, M.LabelsTotal);
  }
  // The labels stand in the same places as in the learned invoice, and even the invoice number is
  // equal. Only the markers tell the two suppliers apart.
  auto stranger = PdfLayout(InvoicePdf("Fremd AG", "ATU12345678", "RE-1001", "Fremd AG - Ring 9 - 1010 Wien - FN 12345a"));
  EXPECT_FALSE(T->Match(*stranger).Applicable);
  EXPECT_EQ(store.FindBest(*stranger, M), nullptr);
}

// ---------------------------------------------------------------------------------------------
// Sharing

TEST(EiTemplateShareJson, DigestsAgreeWithSha256sum) {
  ZEF_REQUIRE_TOOLS("sha256sum", "sh");
  auto run = zef::test::RunProgram({"sh", "-c", "printf %s DE123456789 | sha256sum"});
  // sha256sum prints 64 hex digits followed by the file name, hence the cut. printf %s adds no
  // line break, which would change the digest.
  const std::string want = run.Output.substr(0, 64);
  for (const char* spelling : {"de 123.456.789", "DE123456789", "DE-123 456 789"}) EXPECT_EQ(EiMarkerHash(spelling), want);
  run = zef::test::RunProgram({"sh", "-c", "printf '' | sha256sum"});
  EXPECT_EQ(EiMarkerHash("---"), run.Output.substr(0, 64));
}

TEST(EiTemplateShareJson, PseudonymisedForm) {
  TeiTemplate T;
  T.Markers().push_back(Marker(mkText, "Rechnungsnummer"));
  T.Rules().push_back({fkSellerVatId, true, "rechnungsnummer", 0, {}});
  // A known label as text marker is not enough for sharing: at least one VAT id or IBAN is needed.
  // The blank VAT id added next compacts to nothing and does not count either.
  EXPECT_EQ(EiTemplateShareJson(&T), nullptr);
  EXPECT_EQ(EiTemplateShareJson(nullptr), nullptr);
  T.Markers().push_back(Marker(mkVatId, "   "));
  EXPECT_EQ(EiTemplateShareJson(&T), nullptr);
  T.Markers().push_back(Marker(mkIban, "DE89 3704 0044 0532 0130 00"));
  T.Markers().push_back(Marker(mkText, "Muster GmbH · Hauptstr. 12 · 12345 Stadt"));
  T.Rules().clear();
  // Seventy rules exceed the limit of 64. The modulo keeps the cast within the valid keys, so keys
  // repeat. The first rule has a page beyond the upper bound, the others a negative one, and the
  // second carries a mail address that must not appear as a label.
  for (int i = 0; i < 70; ++i)
    T.Rules().push_back({static_cast<TeiFieldKey>(i % kEiFieldKeyCount), i % 2 == 0, i == 1 ? "kunde@x.de" : "rechnungsnummer",
                         i == 0 ? 250 : -4, TeiRect{-0.2, 0.123456, 1.00004, 0.5}});
  T.Version = 0;
  auto J = EiTemplateShareJson(&T);
  ASSERT_NE(J, nullptr);
  const std::string text = JsonToString(*J);
  // The IBAN leaves only as a digest, and the sender line is dropped because it is no known label.
  // Page 250 becomes 100 and -4 becomes 0; the region is clamped to 0 to 1 and rounded to four
  // places, so 0.123456 turns into 0.1235. The refused label is omitted altogether instead of
  // being written empty.
  EXPECT_TRUE(text.starts_with(R"({"schema":"zefEInvoice-template/1","markers":[{"kind":"text","value":"rechnungsnummer"},)"
                               R"({"kind":"iban-sha256","value":")" +
                               EiMarkerHash("DE89370400440532013000") + R"("}],"rules":[{"field":"document_type","enabled":true,)"
                               R"("label":"rechnungsnummer","page":100,"region":[0.0,0.1235,1.0,0.5]},)"
                               R"({"field":"number","enabled":false,"page":0,)"))
      << text;
  EXPECT_EQ(J->Member("rules")->Count(), 64u);
  EXPECT_TRUE(text.ends_with(R"(],"confirmations":1})")) << text;
  EXPECT_EQ(text.find("Muster"), std::string::npos);
  // The version is shared as the number of confirmations, held between 1 and 5000: 0 was raised to
  // 1 above, and 12000 is cut here.
  T.Version = 12000;
  EXPECT_EQ(ZpJsonStr(*EiTemplateShareJson(&T), "confirmations"), "5000");

  struct {
    const char* In;
    const char* Out;
  } labels[] = {{"Rechnungsnummer", "rechnungsnummer"},
                {"Hauptstraße 12", ""},
                {"info@muster.de", ""},
                {"Rechnung 2024", ""},
                {"", ""},
                {"abcdefghij abcdefghij abcdefghij abcdefgh", ""}};
  // Only a known label comes back, in lower case; street, mail address and text with a number give
  // an empty string, which keeps such content out of the shared form.
  for (const auto& c : labels) EXPECT_EQ(EiKnownLabelText(c.In), c.Out) << c.In;
  EXPECT_EQ(EiSnakeName("sellerVatId"), "seller_vat_id");
  EXPECT_EQ(EiSnakeName("netTotal"), "net_total");
  EXPECT_EQ(EiShareCoord(1.00004), 1);
  EXPECT_EQ(EiShareCoord(-0.2), 0);
  EXPECT_EQ(EiShareCoord(0.123456), 0.1235);
}

}  // namespace
