// The form state: loading forms, controls and options, the hidden-input merge, reset,
// constraint validation with its messages, and control interaction with its form events.
#include <gtest/gtest.h>

#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "htmlviewer/forms/uHtmlViewerForms.h"
#include "tests/common/TestSupport.h"
#include "tests/htmlviewer/HtmlFormTestSupport.h"

namespace uHtmlViewerFormState_test {

using zef::test::html::TFormFixture;
using zef::test::html::U;
using zef::test::html::U8;

// Gives 0 for a control without an owner, so the ownership checks can compare plain ids.
uint64_t FormOf(const TFormFixture& f, const char* AId) {
  const auto* form = f.C(AId).Form;
  return form ? form->NodeId : 0;
}

TEST(HtmlFormState, LoadsOnlyDocumentsWithControls) {
  // The last argument switches script events off, so Loads, which counts documents handed to the
  // runtime, must stay 0 even after the second load below.
  TFormFixture off("<form id=f action=a></form>", "", false);
  EXPECT_EQ(off.State.ControlCount(), 0);
  EXPECT_TRUE(off.State.Forms().empty());
  off.Load("<FORM><INPUT id=x name=n></FORM>");
  EXPECT_EQ(off.State.ControlCount(), 1);
  EXPECT_EQ(off.Loads, 0);
  // With script events on, a document without controls still goes to the runtime.
  TFormFixture on("<p>no controls</p><script>x()</script>");
  EXPECT_EQ(on.Loads, 1);
  EXPECT_EQ(on.State.ControlCount(), 0);
  // Text of blanks alone is not handed to the runtime, so the count stays where the first document
  // left it.
  on.State.LoadHtml(u"  \n ", u"");
  EXPECT_EQ(on.Loads, 1);
}

TEST(HtmlFormState, FormOwnership) {
  // "early" stands before the form it names, so owners given by a form attribute can be settled
  // only when the later forms are known. F1 and f1 differ in case alone, to show which one a
  // reference takes.
  TFormFixture f(
      "<input id=early form=f1>"
      "<form id=F1><input id=inside><input id=ghost form=nosuch>"
      "<form id=inner><input id=nested></form></form>"
      "<form id=f1><input id=dup></form>"
      "<form id=third><input id=named form=F1></form>"
      "<input id=outside>");
  // The fixture's lookup tells F1 from f1, whereas the form attribute ignores case and takes the
  // first in document order: "early" asks for f1 and still gets F1, although a form spelled
  // exactly so follows.
  const uint64_t first = f.Id("F1");
  EXPECT_EQ(FormOf(f, "early"), first);  // a later form, id in another case
  EXPECT_EQ(FormOf(f, "inside"), first);
  EXPECT_EQ(FormOf(f, "ghost"), 0u);     // no fall-back to the enclosing form
  EXPECT_EQ(FormOf(f, "named"), first);  // the first of two forms with that id
  // Without a form attribute the enclosing form owns the control, so the duplicate id plays no
  // part here.
  EXPECT_EQ(FormOf(f, "dup"), f.Id("f1"));
  EXPECT_EQ(FormOf(f, "outside"), 0u);
  // Our parser keeps a form nested in a form: both are forms and the inner one owns.
  ASSERT_NE(f.Id("inner"), 0u);
  EXPECT_EQ(FormOf(f, "nested"), f.Id("inner"));
  EXPECT_EQ(f.State.Forms().size(), 4u);
  // The link must hold in both directions: a control listed by a form names that same form as its
  // owner.
  for (const auto& form : f.State.Forms())
    for (const auto* c : form->Controls) EXPECT_EQ(c->Form, form.get());
}

TEST(HtmlFormState, AttributeDefaults) {
  TFormFixture f(
      "<form>"
      "<input id=cb type=checkbox><input id=cbe type=checkbox value=''><input id=r type=radio value=x checked>"
      "<input id=ml maxlength=abc minlength=0><input id=neg maxlength=-3 minlength=+4>"
      "<input id=num type=number value=12abc><input id=rng type=range min=10 max=5>"
      "<input id=col type=color value=#ABCDEF><input id=ro readonly><input id=roc type=checkbox readonly>"
      "<textarea id=ta>  line\n</textarea><input id=sw type=checkbox role=SWITCH><input id=sw2 type=radio switch>"
      "<button id=b formmethod=POST formenctype=Text/Plain formaction=''>Go</button>"
      "</form>");
  // A checkbox without a value attribute gets "on", but an empty attribute is a value of its own
  // and stays empty.
  EXPECT_EQ(f.C("cb").DefaultValue, u"on");
  EXPECT_EQ(f.C("cbe").DefaultValue, u"");
  EXPECT_TRUE(f.C("r").Checked);
  EXPECT_TRUE(f.C("r").DefaultChecked);
  // -1 stands for "no limit", the result for text that is no number and for a negative one alike.
  // A plain 0 is kept, and "+4" is read as 4.
  EXPECT_EQ(f.C("ml").MaxLength, -1);
  EXPECT_EQ(f.C("ml").MinLength, 0);
  EXPECT_EQ(f.C("neg").MaxLength, -1);
  EXPECT_EQ(f.C("neg").MinLength, 4);
  // The whole text must be a number: the leading 12 of "12abc" is not rescued and the value
  // becomes empty.
  EXPECT_EQ(f.C("num").Value, u"");
  // With max below min the minimum wins, so a range without a value starts at 10.
  EXPECT_EQ(f.C("rng").Value, u"10");
  EXPECT_EQ(f.C("col").Value, u"#abcdef");
  EXPECT_TRUE(f.C("ro").ReadOnly);
  // The readonly attribute has no effect on a checkbox, unlike on the text input before it.
  EXPECT_FALSE(f.C("roc").ReadOnly);
  EXPECT_EQ(f.C("ta").DefaultValue, u"  line\n");
  // The role is compared without regard to case and makes a checkbox a switch; the switch
  // attribute on a radio button does not.
  EXPECT_TRUE(f.C("sw").Switch);
  EXPECT_FALSE(f.C("sw2").Switch);
  const auto& b = f.C("b");
  EXPECT_EQ(b.FormMethod, u"post");
  EXPECT_EQ(b.FormEncoding, u"text/plain");
  // An empty formaction still counts as given, which the flag records because the empty text alone
  // could not tell it from a missing attribute.
  EXPECT_TRUE(b.FormActionSpecified);
  EXPECT_FALSE(b.FormTargetSpecified);
  EXPECT_EQ(b.Caption, u"Go");
}

TEST(HtmlFormState, SelectOptions) {
  TFormFixture f(
      "<select id=none><option disabled>A<option>B<option>C</select>"
      "<select id=two><option selected>A<option selected>B</select>"
      "<select id=off><option disabled>A<option disabled selected>B</select>"
      "<select id=grp><option value=''>Pick<optgroup label=G disabled><option value=v selected>X</optgroup></select>"
      "<select id=ingrp><optgroup label=G><option value=''>Y</optgroup></select>"
      "<select id=multi multiple><option>A<option selected>B<option selected>C</select>");
  // One character per option in document order, so "010" means that only the second is selected.
  const auto selected = [&](const char* id) {
    std::string s;
    for (const auto& o : f.C(id).Options) s += o.Selected ? '1' : '0';
    return s;
  };
  // A drop-down with nothing marked selects its first enabled option: A is disabled, so B at index
  // 1 becomes both the selected and the active one.
  EXPECT_EQ(selected("none"), "010");
  EXPECT_EQ(f.C("none").ActiveOptionIndex, 1);
  // Two marked options in a select of one choice: the last one wins.
  EXPECT_EQ(selected("two"), "01");
  // With no enabled option there is nothing to fall back to, so nothing is selected and the active
  // index is -1.
  EXPECT_EQ(selected("off"), "00");
  EXPECT_EQ(f.C("off").ActiveOptionIndex, -1);
  const auto& grp = f.C("grp");
  EXPECT_TRUE(grp.Options[0].PlaceholderLabel);
  // The option itself carries no disabled attribute; it takes the state from its optgroup.
  EXPECT_TRUE(grp.Options[1].Disabled);
  EXPECT_EQ(grp.Options[1].GroupLabel, u"G");
  EXPECT_EQ(selected("grp"), "10");  // the selected option is disabled and loses its selection
  // An empty value on the first option makes a placeholder only when the option is a direct child
  // of the select, not inside an optgroup.
  EXPECT_FALSE(f.C("ingrp").Options[0].PlaceholderLabel);
  EXPECT_EQ(selected("multi"), "011");
  // The display text joins the selected options, while Value gives the first of them.
  EXPECT_EQ(f.Snap("multi").DisplayText, u"B, C");
  EXPECT_EQ(f.Snap("multi").Value, u"B");
  EXPECT_TRUE(f.Snap("multi").ListBox);
  EXPECT_FALSE(f.Snap("two").ListBox);
}

TEST(HtmlFormState, DisplayTexts) {
  TFormFixture f("<input id=file type=file><input id=pw type=password placeholder=P><input id=t placeholder=Ph>");
  EXPECT_EQ(f.Snap("file").DisplayText, u"Choose file");
  ASSERT_TRUE(f.State.SetControlFile(f.Id("file"), u"a.txt", u"", {}));
  EXPECT_EQ(f.Snap("file").DisplayText, u"a.txt");
  // Set on the control directly, since the document did not ask for it; without it the control
  // would keep one file and there would be no count to show.
  f.C("file").Multiple = true;
  ASSERT_TRUE(f.State.SetControlFiles(f.Id("file"), {{u"a", u"", {}}, {u"b", u"", {}}, {u"c", u"", {}}}));
  EXPECT_EQ(f.Snap("file").DisplayText, u"3 files");
  EXPECT_EQ(f.Snap("pw").DisplayText, u"P");
  ASSERT_TRUE(f.State.SetControlValue(f.Id("pw"), u"abc"));
  // One bullet per character, so the length shows but not the text. The placeholder before it was
  // shown as it is.
  EXPECT_EQ(f.Snap("pw").DisplayText, u"\u2022\u2022\u2022");
  EXPECT_EQ(f.Snap("t").DisplayText, u"Ph");
}

// Controls inside fieldsets and legends: the load's top-down rule agrees with the tree walk.
TEST(HtmlFormState, DisabledThroughFieldsets) {
  const std::string html =
      "<fieldset disabled><legend><input id=l1></legend><legend><input id=l2></legend><input id=out></fieldset>"
      "<fieldset disabled><div><fieldset disabled><legend><input id=innerlegend></legend></fieldset></div>"
      "<legend><input id=late></legend></fieldset>"
      "<fieldset disabled><p>x</p><legend><input id=firstlegend></legend></fieldset>"
      "<div disabled><input id=div></div><select disabled><option id=o>x</select>"
      "<button disabled><input id=inbutton></button>";
  TFormFixture f(html);
  // Being inside a disabled fieldset's first legend exempts a control from that fieldset alone.
  // "innerlegend" escapes the inner one but not the outer, where it sits in a div; "late" escapes
  // because the legend need not be the first child, just the first legend. A disabled attribute on
  // a div means nothing, but a disabled button disables the input within it.
  const std::pair<const char*, bool> cases[] = {{"l1", false},        {"l2", true},          {"out", true},
                                                {"innerlegend", true}, {"late", false},      {"firstlegend", false},
                                                {"div", false},       {"inbutton", true}};
  for (const auto& [id, want] : cases) {
    EXPECT_EQ(f.C(id).Disabled, want) << id;
    EXPECT_EQ(IsFormElementDisabled(zef::test::html::ElementById(f.Doc->Root(), U(id))), want) << id;
  }
  // An option is not a control of its own in the state, so only the tree walk is asked; it is
  // disabled through its select.
  EXPECT_TRUE(IsFormElementDisabled(zef::test::html::ElementById(f.Doc->Root(), u"o")));
}

TEST(HtmlFormState, MergesHiddenInputsOfTheSource) {
  const std::string shown =
      "<form action=/a method=post><input id=t name=t><input type=hidden name=Token value=x></form>"
      "<form action=/a method=post><input id=t2 name=t></form>"
      "<form action=/other><input id=t3 name=t></form>";
  // The first source form matches although its action has blanks and a capital and its method is
  // in capitals. The next one, with the same action and method, pairs with the second shown form,
  // so order decides between equals. The form with action /b has no partner, so its input "far",
  // which joins it by a form attribute, is not merged.
  const std::string source =
      "<form action=' /A ' method=POST><input type=hidden name=token value=1><input type=hidden name=token value=2>"
      "<input type=hidden value=unnamed></form>"
      "<form action=/a method=post><input type=hidden name=second value=2></form>"
      "<form id=F3 action=/b></form><input type=hidden form=f3 name=far value=3>";
  TFormFixture f(shown, source);
  const auto& first = *f.C("t").Form;
  ASSERT_EQ(first.Controls.size(), 3u);  // the displayed "Token" differs in case: "token" is added once
  const auto* merged = first.Controls.back();
  // Merged inputs have no node in the shown document, so they get ids counted up from a base of
  // their own, here base+0 and base+1.
  EXPECT_EQ(merged->NodeId, THtmlViewerFormState::kMergedHiddenNodeIdBase);
  EXPECT_EQ(merged->Name, u"token");
  // The first "token" is added with value 1; the second finds that name present and is dropped, as
  // is the input without a name.
  EXPECT_EQ(merged->Value, u"1");
  // Merged controls come after those of the document in the overall list, and the lookup by id
  // finds them too.
  EXPECT_EQ(f.State.Controls().back().get(), f.State.FindControl(merged->NodeId + 1));
  const auto& second = *f.C("t2").Form;
  ASSERT_EQ(second.Controls.size(), 2u);
  EXPECT_EQ(second.Controls.back()->Name, u"second");
  EXPECT_EQ(second.Controls.back()->NodeId, THtmlViewerFormState::kMergedHiddenNodeIdBase + 1);
  EXPECT_EQ(f.C("t3").Form->Controls.size(), 1u);
  // Four controls are shown, namely t, Token, t2 and t3, and two are merged in.
  EXPECT_EQ(f.State.ControlCount(), 6);
  // The same text as source merges nothing.
  TFormFixture same(shown, shown);
  EXPECT_EQ(same.State.ControlCount(), 4);
}

TEST(HtmlFormState, ResetKeepsCustomValidity) {
  TFormFixture f("<form><input id=t value=a><input id=c type=checkbox checked><input id=r type=reset></form>");
  ASSERT_TRUE(f.State.SetControlValue(f.Id("t"), u"b"));
  THtmlViewerFormActivation a;
  ASSERT_TRUE(f.State.ActivateControl(f.Id("c"), a));
  ASSERT_TRUE(f.State.SetCustomValidity(f.Id("t"), u"Bad"));
  // Empties the record of the edits so far, so the check after the reset sees only what the reset
  // itself sends.
  f.TakeEvents();
  ASSERT_TRUE(f.State.ActivateControl(f.Id("r"), a));
  EXPECT_EQ(a, hfaReset);
  EXPECT_EQ(f.C("t").Value, u"a");
  EXPECT_FALSE(f.C("t").DirtyValue);
  EXPECT_TRUE(f.C("c").Checked);
  EXPECT_EQ(f.C("t").CustomValidityMessage, u"Bad");
  // A reset restores the value and the tick without input or change events.
  EXPECT_EQ(f.TakeEvents(), "");
  TFormFixture lone("<input id=r type=reset><input id=t value=a>");
  ASSERT_TRUE(lone.State.SetControlValue(lone.Id("t"), u"b"));
  ASSERT_TRUE(lone.State.ActivateControl(lone.Id("r"), a));
  // The outcome still says reset, but a button without a form has nothing to act on, so the
  // neighbouring input keeps its edit.
  EXPECT_EQ(a, hfaReset);
  EXPECT_EQ(lone.C("t").Value, u"b");
}

TEST(HtmlFormState, StartupCustomValidityAndScriptSwitch) {
  // A runtime that keeps its startup results across the load's Clear, as a real one fills them in LoadDocument.
  class TStartup : public zef::test::html::TStubFormEventRuntime {
   public:
    uint64_t Target = 0;
    // The load calls Clear, and emptying the results there would lose what LoadDocument provides.
    void Clear() override {}
    void LoadDocument(const std::u16string&, const THtmlNode*) override {
      // One startup result with two changes: the first goes to the input, the second names an id
      // that no control has and must be passed over without harm to the first.
      Startup.assign(1, {});
      Startup[0].CustomValidityChanges = {{Target, u"Startup"}, {99999, u"nobody"}};
    }
  };
  const std::string html = "<input id=t>";
  // Parsed here only to learn the input's node id in advance; this relies on LoadHtml giving the
  // same text the same ids.
  const auto doc = THtmlDomDocument::Parse(U(html));
  auto runtime = std::make_unique<TStartup>();
  runtime->Target = zef::test::html::ElementById(doc->Root(), u"t")->NodeId;
  // The state takes over the runtime below, so this plain pointer is good only as long as the
  // state keeps it.
  TStartup* raw = runtime.get();
  THtmlViewerFormState state;
  state.SetScriptEventRuntime(std::move(runtime));
  // Runtime and switch must be set before the load, because the startup results are collected
  // while the document loads.
  state.SetScriptEventsEnabled(true);
  state.LoadHtml(U(html), u"");
  EXPECT_EQ(state.FindControl(raw->Target)->CustomValidityMessage, u"Startup");
  EXPECT_EQ(state.ScriptStartupDispatchCount(), 1);
  THtmlViewerFormEventResult r;
  EXPECT_TRUE(state.TryGetScriptStartupDispatch(0, r));
  // Switching script events off hides the startup results at once, without a new load, and later
  // events are no longer dispatched.
  state.SetScriptEventsEnabled(false);
  EXPECT_EQ(state.ScriptStartupDispatchCount(), 0);
  EXPECT_FALSE(state.TryGetScriptStartupDispatch(0, r));
  EXPECT_FALSE(state.DispatchScriptEvent(u"input", raw->Target, true, false, r));
}

// Validity flags and messages, one small document per case; "edit" is typed before the check.
TEST(HtmlFormValidation, FlagsAndMessages) {
  // The document must contain a control with the id x. Flags is the complete expected set, so an
  // extra flag fails a row just as a missing one does; 0 means valid.
  struct TCase {
    const char* Html;
    const char* Edit;  // nullptr: no edit
    uint64_t Flags;
    const char* Message;
  };
  const auto bits = [](std::initializer_list<THtmlViewerFormValidityFlag> f) { return THtmlViewerFormValidity(f).Bits(); };
  // The rows without flags matter as much as the others. Disabled, readonly and submit inputs are
  // not validated, and range and color are never without a value. A maxlength does not object to a
  // value that came with the document. A pattern must cover the whole value, so "12a" fails
  // [0-9]+; an empty pattern allows only empty text; one that does not compile is ignored, and a
  // textarea has none.
  const TCase cases[] = {
      {"<input id=x required disabled>", nullptr, 0, ""},
      {"<input id=x required readonly>", nullptr, 0, ""},
      {"<input id=x type=submit required>", nullptr, 0, ""},
      {"<input id=x required>", nullptr, bits({hfvValueMissing}), "Please fill out this field."},
      {"<input id=x type=range required>", nullptr, 0, ""},
      {"<input id=x type=color required>", nullptr, 0, ""},
      {"<input id=x type=date required>", nullptr, bits({hfvValueMissing}), "Please fill out this field."},
      {"<input id=x type=checkbox required>", nullptr, bits({hfvValueMissing}), "Please select this option."},
      {"<input id=x type=file required>", nullptr, bits({hfvValueMissing}), "Please select a file."},
      {"<select id=x required><option value=''>Pick<option>A</select>", nullptr, bits({hfvValueMissing}),
       "Please select an item in the list."},
      {"<select id=x required size=4><option value=''>Pick<option>A</select>", nullptr, 0, ""},
      {"<input id=x maxlength=5 value=1234567>", nullptr, 0, ""},
      {"<input id=x maxlength=5 value=1234567>", "1234567", 0, ""},  // the edit is cut to five
      {"<input id=x minlength=3>", "ab", bits({hfvTooShort}), "Please lengthen this text to 3 characters or more."},
      {"<input id=x type=number>", "12ab", bits({hfvBadInput}), "Please enter a number."},
      {"<input id=x type=number min=10 step=5 value=7>", nullptr, bits({hfvRangeUnderflow, hfvStepMismatch}),
       "Value must be greater than or equal to 10."},
      {"<input id=x type=number max=3 value=4>", nullptr, bits({hfvRangeOverflow}), "Value must be less than or equal to 3."},
      {"<input id=x type=date min=2024-01-01 value=2023-12-31>", nullptr, bits({hfvRangeUnderflow}),
       "Value must be greater than or equal to 2024-01-01."},
      {"<input id=x type=number step=0.1 value=0.3>", nullptr, 0, ""},
      {"<input id=x type=number value=1.5>", nullptr, 0, ""},  // the value is the step base
      {"<input id=x type=number min=0 value=1.5>", nullptr, bits({hfvStepMismatch}), "Please enter a valid value."},
      {"<input id=x type=number value=1e309>", nullptr, 0, ""},  // sanitised away
      {"<input id=x type=number min=0 step=1e-400 value=0.5>", nullptr, bits({hfvStepMismatch}), "Please enter a valid value."},
      {"<input id=x type=week>", "1970-W02", 0, ""},
      {"<input id=x type=range value=150 max=200>", nullptr, 0, ""},
      {"<input id=x type=email value=a>", nullptr, bits({hfvTypeMismatch}), "Please enter an email address."},
      {"<input id=x type=email multiple value='a@b,,c@d'>", nullptr, bits({hfvTypeMismatch}),
       "Please enter an email address."},
      {"<input id=x type=url value=mailto:a@b>", nullptr, bits({hfvTypeMismatch}), "Please enter a URL."},
      {"<input id=x pattern='[0-9]+' value=12a>", nullptr, bits({hfvPatternMismatch}), "Please match the requested format."},
      {"<input id=x pattern value=a>", nullptr, bits({hfvPatternMismatch}), "Please match the requested format."},
      {"<input id=x pattern='(' value=a>", nullptr, 0, ""},
      {"<textarea id=x pattern='[0-9]+'>abc</textarea>", nullptr, 0, ""},
  };
  // Steps are counted from a base, usually min. With min 10, step 5 and value 7, the value is
  // below the minimum and its distance of -3 is no multiple of 5, so two flags are set, yet the
  // message names only the range. With min 0 and the default step 1, 1.5 is off the grid; without
  // min the value is its own base and fits. For 0.3 with step 0.1 the check must allow for binary
  // rounding.
  for (const TCase& c : cases) {
    TFormFixture f(c.Html);
    if (c.Edit) f.State.SetControlValue(f.Id("x"), U(c.Edit));
    const auto s = f.Snap("x");
    EXPECT_EQ(s.Validity.Bits(), c.Flags) << c.Html;
    EXPECT_EQ(U8(s.ValidationMessage), c.Message) << c.Html;
    // Valid has to agree with the flags, so a control outside validation reports itself as valid.
    EXPECT_EQ(s.Valid, c.Flags == 0) << c.Html;
  }
  TFormFixture dirty("<input id=x maxlength=5 value=1234567>");
  // Marks the seven characters as typed by the user without going through an edit, which would cut
  // them to five and leave nothing too long.
  dirty.C("x").DirtyValue = true;
  EXPECT_EQ(dirty.Snap("x").ValidationMessage, u"Please shorten this text to 5 characters or less.");
  TFormFixture custom("<input id=x type=number value=abc>");
  ASSERT_TRUE(custom.State.SetCustomValidity(custom.Id("x"), u"Eigene Meldung"));
  // The custom text is shown exactly as it was set. The document's "abc" is no number and is
  // dropped on load, so no other message competes with it.
  EXPECT_EQ(custom.Snap("x").ValidationMessage, u"Eigene Meldung");
}

// Radio groups: the same form and the exact, non-empty name.
TEST(HtmlFormValidation, RadioGroups) {
  // Five groupings in one document: "size" in the form, "Size" in the form, two unnamed buttons
  // that stand alone, and "size" outside the form. The button d is checked but disabled, and a and
  // b still count as missing a choice.
  TFormFixture f(
      "<form><input id=a type=radio name=size required><input id=b type=radio name=size>"
      "<input id=c type=radio name=Size required><input id=d type=radio name=size disabled checked>"
      "<input id=u1 type=radio required><input id=u2 type=radio></form>"
      "<input id=o1 type=radio name=size required>");
  const auto missing = [&](const char* id) { return f.Snap(id).Validity.Contains(hfvValueMissing); };
  EXPECT_TRUE(missing("a"));
  EXPECT_TRUE(missing("b"));  // a member of a required group
  EXPECT_TRUE(missing("u1"));
  EXPECT_FALSE(missing("u2"));  // an unnamed radio stands alone
  THtmlViewerFormActivation act;
  ASSERT_TRUE(f.State.ActivateControl(f.Id("b"), act));
  // The check looks at the group and not at the single button: choosing b satisfies the
  // requirement written on a.
  EXPECT_FALSE(missing("a"));
  EXPECT_TRUE(missing("c"));  // "Size" is a group of its own
  EXPECT_TRUE(missing("o1"));  // outside the form
  ASSERT_TRUE(f.State.ActivateControl(f.Id("a"), act));
  // Choosing a takes the tick from b, as both belong to "size".
  EXPECT_FALSE(f.C("b").Checked);
  EXPECT_FALSE(f.C("c").Checked);
  ASSERT_TRUE(f.State.ActivateControl(f.Id("u2"), act));
  ASSERT_TRUE(f.State.ActivateControl(f.Id("u1"), act));
  EXPECT_TRUE(f.C("u2").Checked);  // unnamed radios do not uncheck each other
  // The id of a control works as well as that of its form: the whole form of a is checked. By now
  // a and u1 are checked, so c is the one left.
  const auto invalid = f.State.GetInvalidControls(f.Id("a"));
  ASSERT_EQ(invalid.size(), 1u);
  EXPECT_EQ(invalid[0].NodeId, f.Id("c"));
  THtmlViewerFormControlSnapshot first;
  EXPECT_TRUE(f.State.TryGetFirstInvalidControl(f.C("a").Form->NodeId, first));
  EXPECT_EQ(first.NodeId, f.Id("c"));
  // o1 lacks its choice too, but it has no form to search, so the call fails; the snapshot that
  // still held c is cleared.
  EXPECT_FALSE(f.State.TryGetFirstInvalidControl(f.Id("o1"), first));
  EXPECT_EQ(first.NodeId, 0u);
}

TEST(HtmlFormInteraction, Activation) {
  TFormFixture f(
      "<form><input id=dis disabled><input id=hid type=hidden><input id=t><select id=lb size=3><option>A</select>"
      "<select id=dd><option selected>A<option disabled>B<option>C</select><input id=cb type=checkbox>"
      "<input id=r type=radio name=g checked><input id=s type=submit><input id=img type=image>"
      "<input id=file type=file><button id=btn type=button>b</button></form>");
  // Events lists what the runtime received, in order and separated by blanks; an empty text means
  // that nothing was sent.
  struct TCase {
    const char* Id;
    bool Result;
    THtmlViewerFormActivation Outcome;
    const char* Events;
  };
  // Result tells whether the control accepts activation, not whether something changed: a hidden
  // input accepts and does nothing, a disabled one refuses. A list box just takes the focus, while
  // a drop-down moves on to the next option. The radio button is already checked, so it reports a
  // change but sends no events.
  const TCase cases[] = {
      {"dis", false, hfaNone, ""},          {"hid", true, hfaNone, ""},        {"t", true, hfaFocus, ""},
      {"lb", true, hfaFocus, ""},           {"dd", true, hfaChanged, "input change"},
      {"cb", true, hfaChanged, "input change"}, {"r", true, hfaChanged, ""},  {"s", true, hfaSubmit, ""},
      {"img", true, hfaSubmit, ""},         {"file", true, hfaRequestFile, ""}, {"btn", true, hfaFocus, ""},
  };
  for (const TCase& c : cases) {
    // No row expects hfaReset, so a call that left the outcome untouched would be noticed.
    THtmlViewerFormActivation a = hfaReset;
    EXPECT_EQ(f.State.ActivateControl(f.Id(c.Id), a), c.Result) << c.Id;
    EXPECT_EQ(a, c.Outcome) << c.Id;
    EXPECT_EQ(f.TakeEvents(), c.Events) << c.Id;
  }
  // The drop-down went from A past the disabled B to C; the next activation wraps round to A.
  EXPECT_EQ(f.Snap("dd").Value, u"C");
  THtmlViewerFormActivation a;
  ASSERT_TRUE(f.State.ActivateControl(f.Id("dd"), a));
  EXPECT_EQ(f.Snap("dd").Value, u"A");
  THtmlViewerFormActivation none = hfaSubmit;
  EXPECT_FALSE(f.State.ActivateControl(0, none));
  EXPECT_EQ(none, hfaNone);
}

TEST(HtmlFormInteraction, SelectOptions) {
  TFormFixture f(
      "<select id=m multiple size=5><option>0<option>1<option>2<option disabled>3<option>4<option>5<option>6"
      "<option>7</select><select id=s><option>A<option disabled>B<option>C</select>");
  const uint64_t m = f.Id("m"), s = f.Id("s");
  const auto selected = [&](const char* id) {
    std::string out;
    for (const auto& o : f.C(id).Options) out += o.Selected ? '1' : '0';
    return out;
  };
  EXPECT_FALSE(f.State.SelectOption(s, 1, false, false, false));  // disabled
  // The indexes run from 0 to 2, so 3 is past the end and is refused like the disabled option.
  EXPECT_FALSE(f.State.SelectOption(s, 3, false, false, false));
  EXPECT_TRUE(f.State.SelectOption(s, 0, false, false, false));   // already selected: no event
  EXPECT_EQ(f.TakeEvents(), "");
  ASSERT_TRUE(f.State.SelectOption(m, 2, false, false, false));
  // The first flag toggles one option and leaves the others: 2 was selected alone and 0 joins it.
  ASSERT_TRUE(f.State.SelectOption(m, 0, true, false, false));
  EXPECT_EQ(selected("m"), "10100000");
  f.C("m").SelectionAnchorIndex = 2;
  // The second flag selects the range from the anchor: 2 to 5 without the disabled 3. The earlier
  // selection of 0 is dropped.
  ASSERT_TRUE(f.State.SelectOption(m, 5, false, true, false));
  EXPECT_EQ(selected("m"), "00101100");
  f.C("m").Options[7].Selected = true;
  // With the third flag as well, the range is added to what was there: 1 and 2 join 4, 5 and the 7
  // set by hand.
  ASSERT_TRUE(f.State.SelectOption(m, 1, false, true, true));
  EXPECT_EQ(selected("m"), "01101101");
  f.TakeEvents();
  // Paging moves by the rows less one; the highlight alone moves with APreserveSelection.
  ASSERT_TRUE(f.State.MoveSelectActiveOption(m, 0));
  // Five rows less one is a step of four, so the highlight goes from 0 to 4. The selection is
  // kept, hence no events.
  ASSERT_TRUE(f.State.NavigateSelect(m, hfsnPageNext, false, true));
  EXPECT_EQ(f.C("m").ActiveOptionIndex, 4);
  EXPECT_EQ(f.TakeEvents(), "");
  // 4 plus 4 would be 8, past the end, so it stops at the last index 7. The list scrolls just far
  // enough to show it in the bottom row: 7-5+1 = 3.
  ASSERT_TRUE(f.State.NavigateSelect(m, hfsnPageNext, false, false));
  EXPECT_EQ(f.C("m").ActiveOptionIndex, 7);
  EXPECT_EQ(f.C("m").TopOptionIndex, 3);
  EXPECT_EQ(selected("m"), "00000001");
  EXPECT_EQ(f.TakeEvents(), "input change");
  ASSERT_TRUE(f.State.NavigateSelect(s, hfsnPageNext, false, false));
  EXPECT_EQ(f.C("s").ActiveOptionIndex, 2);  // B is passed over
  ASSERT_TRUE(f.State.NavigateSelect(s, hfsnNext, false, false));
  EXPECT_EQ(selected("s"), "001");
  f.TakeEvents();
  // C is the last option, so there is no further move and no event, though the call still
  // succeeds.
  ASSERT_TRUE(f.State.NavigateSelect(s, hfsnNext, false, false));
  EXPECT_EQ(f.TakeEvents(), "");
  ASSERT_TRUE(f.State.SelectAllOptions(m));
  // Everything but the disabled option 3.
  EXPECT_EQ(selected("m"), "11101111");
  // Selecting all, like toggling below, needs a select with multiple choice; one of single choice
  // refuses.
  EXPECT_FALSE(f.State.SelectAllOptions(s));
  EXPECT_TRUE(f.State.ToggleActiveSelectOption(m));
  EXPECT_FALSE(f.State.ToggleActiveSelectOption(s));
  // A disabled option cannot take the highlight either.
  EXPECT_FALSE(f.State.MoveSelectActiveOption(m, 3));
}

TEST(HtmlFormInteraction, EditingText) {
  TFormFixture f(
      "<input id=t maxlength=3><textarea id=ta></textarea><input id=n type=number><input id=ro readonly>"
      "<input id=e type=email multiple><input id=emoji maxlength=2><input id=col type=color>");
  const uint64_t t = f.Id("t");
  // The line break is removed before the text is cut to three characters. In the other order "ab"
  // and the break would use up the limit and c would be lost.
  EXPECT_TRUE(f.State.SetControlValue(t, u"ab\ncdef"));
  EXPECT_EQ(f.C("t").Value, u"abc");
  EXPECT_EQ(f.TakeEvents(), "input");
  // Setting the value it already has reports false and sends nothing, so a host can repeat a value
  // without waking the listeners.
  EXPECT_FALSE(f.State.SetControlValue(t, u"abc"));
  EXPECT_EQ(f.TakeEvents(), "");
  EXPECT_TRUE(f.C("t").DirtyValue);
  EXPECT_TRUE(f.State.SetControlValue(f.Id("ta"), u"a\nb"));
  EXPECT_EQ(f.C("ta").Value, u"a\nb");
  EXPECT_TRUE(f.State.SetControlValue(f.Id("n"), u"1,5"));
  // A comma does not make a number. Value becomes empty, while EditValue keeps what was typed so
  // that it can still be shown and corrected; emptying the field clears the flag.
  EXPECT_TRUE(f.C("n").BadInput);
  EXPECT_EQ(f.C("n").Value, u"");
  EXPECT_EQ(f.C("n").EditValue, u"1,5");
  EXPECT_TRUE(f.State.SetControlValue(f.Id("n"), u""));
  EXPECT_FALSE(f.C("n").BadInput);
  EXPECT_FALSE(f.State.SetControlValue(f.Id("ro"), u"x"));
  EXPECT_TRUE(f.State.SetControlValue(f.Id("e"), u" a@b , c@d "));
  // Blanks around each address in the list are removed, and the commas stay as separators.
  EXPECT_EQ(f.C("e").Value, u"a@b,c@d");
  EXPECT_TRUE(f.State.SetControlValue(f.Id("col"), u"#FFFFFF"));
  EXPECT_EQ(f.C("col").Value, u"#ffffff");
  // Typing and deleting a character outside the Basic Multilingual Plane.
  const uint64_t emoji = f.Id("emoji");
  ASSERT_TRUE(f.State.AppendControlText(emoji, u"a"));
  // The character takes two UTF-16 units, so with the "a" the text would need three where two are
  // allowed. The append is refused as a whole and the value stays as it was.
  EXPECT_FALSE(f.State.AppendControlText(emoji, u"\U0001F600"));
  EXPECT_EQ(f.C("emoji").Value, u"a");  // the cut would leave half a pair
  ASSERT_TRUE(f.State.SetControlValue(f.Id("ta"), u"x\U0001F600"));
  // One deletion removes both units of the pair, so no lone half is left behind.
  ASSERT_TRUE(f.State.DeleteLastControlCharacter(f.Id("ta")));
  EXPECT_EQ(f.C("ta").Value, u"x");
  ASSERT_TRUE(f.State.DeleteLastControlCharacter(f.Id("ta")));
  EXPECT_FALSE(f.State.DeleteLastControlCharacter(f.Id("ta")));
  f.TakeEvents();
  // Edits send "input" alone; the "change" waits for the commit and goes out once. The second
  // commit finds no edit since then and reports false.
  EXPECT_TRUE(f.State.CommitControlChange(t));
  EXPECT_EQ(f.TakeEvents(), "change");
  EXPECT_FALSE(f.State.CommitControlChange(t));
}

TEST(HtmlFormInteraction, ListenersSetCustomValidity) {
  TFormFixture f("<input id=t>");
  const uint64_t t = f.Id("t");
  // A listener answers through the result it is handed, and the state applies those changes once
  // the event is dispatched. This one reacts to input events and captures the id by value.
  f.Runtime->OnDispatch = [t](const std::u16string& type, uint64_t, THtmlViewerFormEventResult& r) {
    if (type == u"input") r.CustomValidityChanges.push_back({t, u"Zu kurz"});
  };
  ASSERT_TRUE(f.State.SetControlValue(t, u"a"));
  EXPECT_EQ(f.Snap("t").ValidationMessage, u"Zu kurz");
  EXPECT_TRUE(f.Snap("t").Validity.Contains(hfvCustomError));
}

TEST(HtmlFormInteraction, ChoosingFiles) {
  TFormFixture f("<input id=one type=file><input id=many type=file multiple><input id=off type=file disabled>");
  const uint64_t one = f.Id("one");
  // The control takes one file, so the second is dropped. The folder part is cut from the name and
  // the blanks from the content type.
  ASSERT_TRUE(f.State.SetControlFiles(one, {{u"C:\\Users\\x\\a.pdf", u" application/pdf ", {1, 2}}, {u"b", u"", {}}}));
  ASSERT_EQ(f.C("one").Files.size(), 1u);
  EXPECT_EQ(f.C("one").Files[0].FileName, u"a.pdf");
  EXPECT_EQ(f.C("one").Files[0].ContentType, u"application/pdf");
  EXPECT_EQ(f.C("one").Value, u"a.pdf");
  EXPECT_EQ(f.TakeEvents(), "input change");
  // Line breaks are stripped from a name, and a missing content type becomes
  // application/octet-stream. A path that ends in a separator leaves an empty name, yet the file
  // stays in the list.
  ASSERT_TRUE(f.State.SetControlFiles(f.Id("many"), {{u"/tmp/x/\r\ny.txt", u"", {}}, {u"dir/", u"", {}}}));
  EXPECT_EQ(f.C("many").Files[0].FileName, u"y.txt");
  EXPECT_EQ(f.C("many").Files[0].ContentType, u"application/octet-stream");
  EXPECT_EQ(f.C("many").Files[1].FileName, u"");
  // An empty list is a valid choice that clears both the files and the value; the disabled input
  // below refuses the same list.
  ASSERT_TRUE(f.State.SetControlFiles(one, {}));
  EXPECT_TRUE(f.C("one").Files.empty());
  EXPECT_EQ(f.C("one").Value, u"");
  f.TakeEvents();
  EXPECT_FALSE(f.State.SetControlFiles(f.Id("off"), {}));
  EXPECT_EQ(f.TakeEvents(), "");
  // Both kinds of separator count, whatever the platform, and what follows the last one is the
  // name.
  EXPECT_EQ(SanitizeFileName(u"C:\\a\\b.txt"), u"b.txt");
  EXPECT_EQ(SanitizeFileName(u"a/b/"), u"");
}

TEST(HtmlFormInteraction, FocusOrder) {
  TFormFixture f("<input id=a><input id=h type=hidden><input id=d disabled><select id=s></select><input id=ro readonly>");
  const auto next = [&](const char* id, bool back) {
    THtmlViewerFormControlSnapshot s;
    EXPECT_TRUE(f.State.TryGetAdjacentControl(f.Id(id), back, s));
    return s.NodeId;
  };
  EXPECT_EQ(next("a", false), f.Id("s"));
  // The order is a ring: after the last control comes the first, and going back from the first
  // leads to the last. Hidden and disabled inputs are left out, but a readonly one and a select
  // without options take part.
  EXPECT_EQ(next("ro", false), f.Id("a"));
  EXPECT_EQ(next("a", true), f.Id("ro"));
  THtmlViewerFormControlSnapshot s;
  // The hidden input comes earlier and its kind is asked for, yet the select is returned: being
  // able to take the focus is needed as well as the kind.
  ASSERT_TRUE(f.State.TryGetFirstControl({hfckSelect, hfckHidden}, s));
  EXPECT_EQ(s.NodeId, f.Id("s"));
  TFormFixture single("<input id=a><input type=hidden>");
  // With one candidate the ring leads back to the control it started from; with none the call
  // reports false.
  ASSERT_TRUE(single.State.TryGetAdjacentControl(single.Id("a"), false, s));
  EXPECT_EQ(s.NodeId, single.Id("a"));
  TFormFixture none("<input type=hidden><input disabled>");
  EXPECT_FALSE(none.State.TryGetAdjacentControl(0, false, s));
}

TEST(HtmlFormStateHostile, HundredThousandOptions) {
  std::string html = "<form><select id=s name=s>";
  // The options are left unclosed; each new option tag ends the one before it.
  for (int i = 0; i < 100000; ++i) html += "<option>o" + std::to_string(i);
  html += "</select></form>";
  // Taken after the text is built, so the measured time covers loading, navigation and submission,
  // not the string work above.
  const double start = zef::test::CpuSeconds();
  TFormFixture f(html);
  ASSERT_EQ(f.C("s").Options.size(), 100000u);
  ASSERT_TRUE(f.State.NavigateSelect(f.Id("s"), hfsnLast, false, false));
  THtmlViewerFormSubmission sub;
  // The id of the select stands for its form here. Without a value attribute the option's text is
  // sent, so the last of the options counted from 0 gives o99999.
  ASSERT_TRUE(f.State.BuildSubmission(f.Id("s"), u"http://h/", sub));
  EXPECT_EQ(sub.QueryString, u"s=o99999");
  EXPECT_TRUE(zef::test::NoHang(start));
}

// One required group of many radio buttons: checking the form walks the group once, not once per member.
TEST(HtmlFormStateHostile, LargeRadioGroup) {
  std::string html = "<form id=f>";
  for (int i = 0; i < 50000; ++i) html += "<input type=radio name=g required>";
  html += "</form>";
  const double start = zef::test::CpuSeconds();
  TFormFixture f(html);
  // No button is checked, so the one unmet requirement makes all 50000 members invalid.
  EXPECT_EQ(f.State.GetInvalidControls(f.Id("f")).size(), 50000u);
  THtmlViewerFormSubmission s;
  // An invalid form yields no submission.
  EXPECT_FALSE(f.State.BuildSubmission(f.Id("f"), u"", s));
  THtmlViewerFormActivation a;
  // One tick on the last member satisfies the whole group, so the list of invalid controls goes
  // from 50000 to none.
  ASSERT_TRUE(f.State.ActivateControl(f.State.Controls()[49999]->NodeId, a));
  EXPECT_TRUE(f.State.GetInvalidControls(f.Id("f")).empty());
  EXPECT_TRUE(zef::test::NoHang(start));
}

TEST(HtmlFormStateHostile, TenThousandNestedFieldsets) {
  std::string html;
  // Nothing is closed, so each fieldset lies inside the legend of the one before and the input
  // ends up below 20000 nested elements.
  for (int i = 0; i < 10000; ++i) html += "<fieldset disabled><legend>";
  html += "<input id=deep>";
  const double start = zef::test::CpuSeconds();
  TFormFixture f(html);
  ASSERT_EQ(f.State.ControlCount(), 1);
  // Every fieldset on the way has the input inside its first legend.
  EXPECT_EQ(f.State.Controls()[0]->Disabled,
            IsFormElementDisabled(zef::test::html::ElementById(f.Doc->Root(), u"deep")));
  EXPECT_TRUE(zef::test::NoHang(start));
}

// Types, disabled states, form owners, form.elements and validity flags on one document, as
// jsdom (Debian's node-jsdom) sees them; knowing differences are listed in form_jsdom_differences.txt.
TEST(HtmlFormJsdom, AgreesWithJsdom) {
  ZEF_REQUIRE_TOOLS("node");
  ZEF_REQUIRE_FILES("/usr/share/nodejs/jsdom/package.json");
  // Each control that is to be compared has an id of its own, since the lines of both sides are
  // matched by it. None may be called "form", the word that marks a line about a form.
  const std::string html =
      "<!DOCTYPE html><html><body>"
      "<input id=early form=f1 name=e>"
      "<form id=f1>"
      "<input id=t1 type=DATE><input id=t2 type=bogus><input id=t3><button id=t4>b</button>"
      "<button id=t5 type=RESET>r</button><button id=t6 type=menu>m</button><input id=img type=image>"
      "<input id=req required><input id=reqro required readonly><input id=reqhid type=hidden required>"
      "<input id=reqcb type=checkbox required><input id=reqfile type=file required>"
      "<textarea id=reqta required></textarea><input id=reqdate type=date required>"
      "<input id=reqrange type=range required><input id=reqcolor type=color required>"
      "<input id=ra type=radio name=size required><input id=rb type=radio name=size>"
      "<input id=rc type=radio name=Size required checked><input id=ru type=radio required>"
      "<input id=rd type=radio name=grp required disabled><input id=re type=radio name=grp>"
      "<input id=em type=email value=a><input id=em2 type=email value='.a@b'><input id=emm type=email multiple value='a@b, c@d'>"
      "<input id=emb type=email multiple value='a@b,,c@d'><input id=u1 type=url value=http://x><input id=u2 type=url value=x>"
      "<input id=p1 pattern='[0-9]+' value=12><input id=p2 pattern='[0-9]+' value=1a><input id=p3 pattern='(' value=x>"
      "<input id=n1 type=number min=10 step=5 value=7><input id=n2 type=number max=3 value=4>"
      "<input id=n3 type=number step=0.1 value=0.3><input id=n4 type=number min=0 value=1.5>"
      "<input id=n5 type=number min=0 step=any value=1.5><input id=n6 type=number value=12abc>"
      "<input id=d1 type=date min=2024-01-01 value=2023-12-31><input id=d2 type=date max=2024-01-01 value=2024-02-29>"
      "<input id=d3 type=date step=2 min=2024-01-01 value=2024-01-02><input id=w1 type=week min=2020-W10 value=2020-W53>"
      "<input id=tm1 type=time min=10:00 value=09:59:30><input id=tm2 type=time step=1 value=09:59:30>"
      "<input id=mo1 type=month max=2024-01 value=2024-02><input id=dl1 type=datetime-local min=2024-01-01T00:00 "
      "value='2023-12-31 23:59'>"
      "<input id=rg1 type=range min=0 max=10 step=3 value=10><input id=col type=color value=#ABCDEF>"
      "<select id=sel required><option value=''>Pick<option>A</select>"
      "<select id=sel4 required size=4><option value=''>Pick<option>A</select>"
      "<select id=selm required multiple><option>A<option>B</select>"
      "<select id=seld required><option disabled selected>A<option>B</select>"
      "</form>"
      "<form id=f2><fieldset disabled><legend><input id=lg1></legend><legend><input id=lg2></legend>"
      "<input id=fsin><select id=fssel><optgroup disabled><option>x</optgroup></select></fieldset>"
      "<fieldset disabled><div><fieldset disabled><legend><input id=deeplegend></legend></fieldset></div>"
      "<legend><input id=lastlegend></legend></fieldset>"
      "<div disabled><input id=divdis></div><input id=casedowner form=F2><input id=noform form=nosuch>"
      "<button id=bdis disabled>x</button><input id=ghost form=''></form>"
      "<input id=outside>"
      "</body></html>";
  zef::test::TTempDir dir;
  // The script reads the same text from a file that the fixture parses below, so both sides start
  // from one document.
  zef::test::WriteText(dir.File("doc.html"), html);
  const auto r = zef::test::RunProgram(
      {"/usr/bin/env", "NODE_PATH=/usr/share/nodejs", "node", std::string(ZEF_SOURCE_DIR) + "/tests/htmlviewer/form_jsdom.js",
       dir.File("doc.html")});
  ASSERT_EQ(r.ExitCode, 0) << r.Output;
  std::set<std::string> known;
  {
    std::istringstream list(zef::test::ReadText(std::string(ZEF_SOURCE_DIR) + "/tests/htmlviewer/form_jsdom_differences.txt"));
    for (std::string line; std::getline(list, line);) {
      if (line.empty() || line[0] == '#') continue;
      // The key ends at two blanks and an explanation may follow. A single blank belongs to the
      // key, as in "form f1"; a line without two blanks is taken whole.
      known.insert(line.substr(0, line.find("  ")));
    }
  }
  TFormFixture f(html);
  // Turns a node id back into the id attribute, "-" for no owner and "?" for a node that is not in
  // the document. It walks with a stack of its own, and the order of the visit does not matter
  // because node ids are unique.
  const auto idOf = [&](uint64_t ANodeId) -> std::string {
    if (ANodeId == 0) return "-";
    std::vector<const THtmlNode*> stack{f.Doc->Root()};
    while (!stack.empty()) {
      const THtmlNode* n = stack.back();
      stack.pop_back();
      if (n->NodeId == ANodeId) return U8(n->Attr(u"id"));
      for (const auto& c : n->Children) stack.push_back(c.get());
    }
    return "?";
  };
  // The position of a letter is the ordinal of the validity flag it stands for. The order must
  // follow the enum and the letters the script prints; a new flag needs a letter here and a higher
  // loop bound below.
  static constexpr char kLetters[] = "MTPLSUOEBC";
  std::istringstream lines(r.Output);
  size_t compared = 0, differing = 0;
  for (std::string line; std::getline(lines, line);) {
    std::istringstream fields(line);
    std::string id;
    fields >> id;
    std::string ours;
    // Two sorts of line: "form", an id and the list of its controls, or a control's id with type,
    // disabled, owner, will-validate and flags. The whole line is compared as text, so blanks and
    // "-" for an empty field must agree with the script.
    if (id == "form") {
      std::string formId;
      fields >> formId;
      const auto* form = f.State.FindForm(f.Id(formId.c_str()));
      ASSERT_NE(form, nullptr) << formId;
      std::string list;
      // form.elements leaves image buttons out by the HTML standard, while our form keeps them in
      // its list, so they are skipped for the comparison.
      for (const auto* c : form->Controls)
        if (c->Kind != hfckImageSubmit) list += (list.empty() ? "" : ",") + idOf(c->NodeId);
      ours = "form " + formId + " " + (list.empty() ? "-" : list);
      // Widened so that a difference in a form's list is looked up under "form f1" and not under
      // the bare word.
      id = "form " + formId;
    } else {
      const auto s = f.Snap(id.c_str());
      std::string flags;
      for (int b = 0; b < 10; ++b)
        if (s.Validity.Contains(static_cast<THtmlViewerFormValidityFlag>(b))) flags += kLetters[b];
      ours = id + " " + U8(s.InputType) + " " + (s.Disabled ? "1" : "0") + " " + idOf(s.FormNodeId) + " " +
             (s.WillValidate ? "1" : "0") + " " + (flags.empty() ? "-" : flags);
    }
    ++compared;
    if (ours == line) continue;
    ++differing;
    EXPECT_TRUE(known.count(id)) << "ours  " << ours << "\njsdom " << line;
  }
  // Guards against a script that ends early with little output, where few comparisons would say
  // little.
  EXPECT_GT(compared, 60u);
  // Together with the lookup above this ties the list to reality from both sides: an unlisted
  // difference fails there, and an entry that has become equal makes the count fall short here.
  EXPECT_EQ(differing, known.size()) << "a listed difference no longer differs";
}

}  // namespace uHtmlViewerFormState_test
