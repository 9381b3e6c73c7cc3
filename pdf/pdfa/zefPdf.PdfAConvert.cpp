// The PDF/A converter: construction, the order of its steps, the operations the steps
// share, the document-level steps (encryption, catalog, outlines, output intent) and the
// entry points.
#include "pdf/pdfa/zefPdf.PdfAConvert.h"

#include <unicode/uchar.h>

#include "pdf/core/zefPdf.Crypt.h"
#include "pdf/core/zefPdf.Document.h"
#include "pdf/core/zefPdf.Filters.h"
#include "pdf/core/zefPdf.Limits.h"
#include "pdf/text/zefPdf.Font.h"
#include "pdf/write/zefPdf.Writer.h"
#include "platform/rtl/zefRtl.Translate.h"
#include "platform/rtl/zefRtl.Unicode.h"

namespace {

// GoToE is absent from this list and present in the two below, so an embedded go-to action is
// dropped for part 1 only.
constexpr std::string_view kActionsPart1 = ",GoTo,GoToR,Thread,URI,Named,SubmitForm,";
constexpr std::string_view kActionsPart23 = ",GoTo,GoToR,GoToE,Thread,URI,Named,SubmitForm,";
constexpr std::string_view kActionsPart4 =
    ",GoTo,GoToR,GoToE,Thread,URI,Named,SubmitForm,JavaScript,RichMediaExecute,GoToDp,";
// An action of type Named passes only with one of these four names; ActionAllowed tests them after
// the type itself has passed.
constexpr std::string_view kNamedActions[] = {"NextPage", "PrevPage", "FirstPage", "LastPage"};

// The text with every letter case-folded (German notes: "Ü" and "ü" are the same).
std::string FoldCase(std::string_view AText) {
  std::string out;
  // The loop has no increment of its own: Utf8Next moves pos past each character it decodes.
  for (size_t pos = 0; pos < AText.size();)
    AppendUtf8(out, static_cast<char32_t>(u_foldCase(static_cast<UChar32>(Utf8Next(AText, pos)), U_FOLD_CASE_DEFAULT)));
  return out;
}

// Where the ICC keeps its registry of characterization data.
constexpr std::string_view kIccRegistry = "http://www.color.org";

}  // namespace

TpdfAConvertOptions TpdfAConvertOptions::Create(const TpdfAFlavour& AFlavour) {
  TpdfAConvertOptions o;
  o.Flavour = AFlavour;
  return o;
}

namespace zef::pdf::pdfa {

TConverter::TConverter(TpdfDocument* ADocument, const TpdfAConvertOptions& AOptions)
    : FDoc(ADocument),
      FOpt(AOptions),
      FPart(AOptions.Flavour.Part),
      FLevel(AOptions.Flavour.Level),
      FFontCache(std::make_unique<TpdfFontCache>(ADocument)) {}

// Defined here rather than in the header because the unique_ptr members hold classes that the
// header only forward-declares; destroying them needs the full types included above.
TConverter::~TConverter() = default;

std::vector<std::string> TConverter::Run() {
  // The page step runs before the font step, but its notes are not reported. FNoteKeys must be
  // emptied along with FNotes, otherwise AddNote would swallow a font note whose text the page
  // step had already used.
  if (FOpt.FontsOnly) {
    FixPages();
    FNotes.clear();
    FNoteKeys.clear();
    FixFonts();
    return FNotes;
  }
  // Comes first because it can refuse the document with an exception, and at this point no step
  // has changed anything yet.
  FixEncryption();
  // Every later step walks the pages; a damaged tree is never carried into the copy.
  if (FDoc->RebuildPageTree()) AddNote(RtlTr("Beschädigter Seitenbaum neu aufgebaut."));
  FixCatalog();
  FixOutputIntent();
  FixStreams();
  FixOutlines();
  FixAcroForm();
  FixAnnotations();
  FixPages();
  FixFonts();
  FindMissingGlyphs();
  RemoveMissingGlyphs();
  AddDefaultColorSpaces();
  FixOptionalContent();
  FixAttachments();
  RemoveOrphanPopups();
  FixStructure();
  FixMetadata();
  // Read after all other steps, so objects they added to the document are covered too. The trailer
  // is not a numbered object and therefore gets its own call.
  const int32_t max = FDoc->MaxObjectNumber();
  for (int32_t n = 1; n <= max; ++n) FixLimits(FDoc->GetObject(n), 0);
  FixLimits(FDoc->Trailer(), 0);
  return FNotes;
}

// ---------------------------------------------------------------------------------------
// Shared operations

void TConverter::AddNote(const std::string& AText) {
  // Marked texts arrive in German and formatted ones already translated; either way the note
  // is kept in the user's language.
  if (FNoteKeys.insert(FoldCase(AText)).second) FNotes.push_back(RtlTr(AText));
}

// Created on first use and kept for the converter's lifetime; callers get a borrowed pointer.
TpdfWriterFonts* TConverter::WriterFonts() {
  if (!FWriterFonts) FWriterFonts = std::make_unique<TpdfWriterFonts>();
  return FWriterFonts.get();
}

// Returns a fresh [/ICCBased ref] array each time, while the profile stream behind it is added to
// the document once per component count. The first call with 3 stores the new object number in
// FIccNum[3]; a second call with 3 only builds another array around that number. The caller owns
// the array.
std::unique_ptr<TpdfArray> TConverter::IccColorSpace(int32_t AN) {
  // Any count other than 1 or 3 shares the CMYK slot, and the slot number doubles as the profile's
  // N.
  const size_t slot = AN == 1 || AN == 3 ? static_cast<size_t>(AN) : 4;
  if (FIccNum[slot] == 0) {
    std::vector<uint8_t> profile = slot == 1 ? IccGrayProfile() : slot == 3 ? IccSrgbProfile() : IccCmykProfile();
    auto s = std::make_unique<TpdfStream>(nullptr, TBytes());
    PdfSetStreamData(s.get(), std::move(profile), true);
    s->Dict()->PutInt("N", static_cast<int64_t>(slot));
    FIccNum[slot] = FDoc->AddObject(std::move(s));
  }
  auto a = std::make_unique<TpdfArray>();
  a->AddName("ICCBased");
  a->Add(std::make_unique<TpdfRef>(FIccNum[slot], 0));
  return a;
}

// Tells whether the action may stay; on false the caller has to remove it, and the whole Next
// chain goes with it. An allowed action is kept but its followers are pruned in place: a URI
// action with Next [Launch, GoTo] loses Launch, keeps GoTo and still returns true.
bool TConverter::ActionAllowed(TpdfObject* AAction, int32_t ADepth) {
  TpdfDict* d = FDoc->ResolveDict(AAction);
  // The depth limit ends a Next chain that leads back to itself. Anything that is not a
  // dictionary, or lies deeper, is left as it stands.
  if (!d || ADepth > TpdfStructureLimits::kActionDepth) return true;
  const std::string s = d->NameValue("S", "");
  if (!s.empty()) {
    const std::string_view list = FPart == 1 ? kActionsPart1 : FPart == 4 ? kActionsPart4 : kActionsPart23;
    if (!InNameList(list, s)) {
      AddNote(RtlTrFmt("Unzulässige Aktionen (%s) entfernt.", {s}));
      return false;
    }
    if (s == "Named") {
      const std::string n = FDoc->ResolveName(d->Get("N"), "");
      if (!InNames(kNamedActions, n)) {
        AddNote(RtlTrFmt("Unzulässige benannte Aktion (%s) entfernt.", {n}));
        return false;
      }
    }
  }
  TpdfObject* next = FDoc->Resolve(d->Get("Next"));
  if (auto* a = PdfCast<TpdfArray>(next)) {
    // Backwards, so that deleting an item does not shift the ones still to be tested.
    for (int32_t i = a->Count() - 1; i >= 0; --i)
      if (!ActionAllowed(a->Items(i), ADepth + 1)) {
        Forget(a->Items(i));
        a->Delete(i);
      }
    // If every follower was refused, the empty array is removed as well.
    if (a->Count() == 0) RemoveEntry(d, "Next");
  } else if (PdfCast<TpdfDict>(next)) {
    if (!ActionAllowed(d->Get("Next"), ADepth + 1)) RemoveEntry(d, "Next");
  }
  return true;
}

// Accepts the full device names and the abbreviations allowed in inline images. The flags are only
// ever set here, so they add up over everything scanned.
void TConverter::NoteColorSpaceName(std::string_view AName) {
  if (AName == "DeviceRGB" || AName == "RGB")
    FUseRGB = true;
  else if (AName == "DeviceCMYK" || AName == "CMYK")
    FUseCMYK = true;
  else if (AName == "DeviceGray" || AName == "G")
    FUseGray = true;
}

// Walks direct values only: dictionary keys are not looked at, and a reference ends in the default
// branch without being followed.
void TConverter::ScanColorSpaceNames(TpdfObject* AObject, int32_t ADepth) {
  if (!AObject || ADepth > TpdfConvertLimits::kColourNameDepth) return;
  switch (AObject->Kind()) {
    case okName: {
      const std::string& n = static_cast<TpdfName*>(AObject)->Value();
      // The prefix test keeps out short names such as "G", which NoteColorSpaceName would take for
      // a colour space although here they may mean something else.
      if (n.starts_with("Device")) NoteColorSpaceName(n);
      break;
    }
    case okArray: {
      auto* a = static_cast<TpdfArray*>(AObject);
      for (int32_t i = 0; i < a->Count(); ++i) ScanColorSpaceNames(a->Items(i), ADepth + 1);
      break;
    }
    case okDict: {
      auto* d = static_cast<TpdfDict*>(AObject);
      for (int32_t i = 0; i < d->Count(); ++i) ScanColorSpaceNames(d->Values(i), ADepth + 1);
      break;
    }
    case okStream:
      ScanColorSpaceNames(static_cast<TpdfStream*>(AObject)->Dict(), ADepth + 1);
      break;
    default:
      break;
  }
}

// Descends through direct contents only. A reference is not followed, because the object it points
// to belongs to the document and outlives the removed value.
void TConverter::Forget(TpdfObject* AObject, int32_t ADepth) {
  if (!AObject || ADepth > TpdfConvertLimits::kForgetDepth) return;
  switch (AObject->Kind()) {
    case okArray: {
      auto* a = static_cast<TpdfArray*>(AObject);
      for (int32_t i = 0; i < a->Count(); ++i) Forget(a->Items(i), ADepth + 1);
      break;
    }
    case okDict: {
      auto* d = static_cast<TpdfDict*>(AObject);
      // The lists are searched only for members of their sets.
      if (FResDone.erase(d) > 0) std::erase(FResList, d);
      FGSDone.erase(d);
      if (FFontSet.erase(d) > 0) std::erase(FFonts, d);
      FUsed.erase(d);
      FMissing.erase(d);
      FFresh.erase(d);
      for (int32_t i = 0; i < d->Count(); ++i) Forget(d->Values(i), ADepth + 1);
      break;
    }
    case okStream: {
      auto* s = static_cast<TpdfStream*>(AObject);
      // The stream and its dictionary are separate objects with separate addresses, so both have
      // to be taken out of the sets.
      FStreamDone.erase(s);
      Forget(s->Dict(), ADepth + 1);
      break;
    }
    default:
      break;
  }
}

void TConverter::RemoveEntry(TpdfDict* ADict, std::string_view AKey) {
  if (!ADict) return;
  // Has to precede Remove, because Forget still reads the value. A missing key is harmless when
  // Get yields null, which Forget ignores.
  Forget(ADict->Get(AKey));
  ADict->Remove(AKey);
}

// ---------------------------------------------------------------------------------------
// Document-level steps

void TConverter::FixEncryption() {
  if (FDoc->IsEncrypted() || FDoc->Trailer()->Has("Encrypt")) {
    // Only a reader with the owner's rights, or with the right to change the document,
    // may take the protection off.
    TpdfSecurity* sec = FDoc->Security();
    // A document marked as encrypted but without a security object is refused as well, since no
    // rights can be established.
    if (!sec || !(sec->IsOwner() || sec->Permissions().Contains(ppModify)))
      throw EpdfError("Verschlüsselte Dateien können kein PDF/A werden. Erst das Kennwort entfernen.");
    FDoc->RemoveEncryption();
    AddNote(RtlTr("Verschlüsselung entfernt."));
  }
  if (FPart == 4) {
    FDoc->SetVersion("2.0");
  } else {
    const std::string& v = FDoc->Version();
    // Versions are compared as text: "1.4" stays, while "2.0" fails the test for a leading '1' and
    // becomes "1.7".
    if (v.empty() || v[0] != '1' || v > "1.7") FDoc->SetVersion("1.7");
  }
  // A Version entry in the catalog can override the one in the file header, so it must not survive
  // the choice made above.
  RemoveEntry(FDoc->Catalog(), "Version");
}

void TConverter::FixCatalog() {
  TpdfDict* c = FDoc->Catalog();
  if (c->Has("AA")) {
    RemoveEntry(c, "AA");
    AddNote(RtlTr("Zusatzaktionen (/AA) entfernt."));
  }
  // A destination array stays.
  if (PdfCast<TpdfDict>(FDoc->Resolve(c->Get("OpenAction"))) && !ActionAllowed(c->Get("OpenAction"), 0))
    RemoveEntry(c, "OpenAction");
  if (TpdfDict* n = FDoc->DictDict(c, "Names")) {
    // Part 4 keeps the script name tree, in line with its action list, which permits JavaScript.
    if (n->Has("JavaScript") && FPart <= 3) {
      RemoveEntry(n, "JavaScript");
      AddNote(RtlTr("JavaScript entfernt."));
    }
    if (n->Has("AlternatePresentations")) {
      RemoveEntry(n, "AlternatePresentations");
      AddNote(RtlTr("Alternative Darstellungen entfernt."));
    }
  }
  RemoveEntry(c, "Requirements");
  RemoveEntry(c, "NeedsRendering");
  if (TpdfDict* p = FDoc->DictDict(c, "Perms")) {
    for (int32_t i = p->Count() - 1; i >= 0; --i) {
      const std::string key = p->Keys(i);
      // Signature permissions stay; every other key is removed, walking backwards so the remaining
      // indexes hold.
      if (key != "UR3" && key != "DocMDP") RemoveEntry(p, key);
    }
  }
  if (FPart == 1 && c->Has("OCProperties")) {
    RemoveEntry(c, "OCProperties");
    AddNote(RtlTr("Optionale Inhalte (Ebenen) entfernt; alle Inhalte sind sichtbar."));
  }
}

// Uses an explicit stack instead of recursion, so a long chain of siblings cannot exhaust the call
// stack.
void TConverter::FixOutlines() {
  TpdfDict* o = FDoc->DictDict(FDoc->Catalog(), "Outlines");
  if (!o) return;
  std::vector<TpdfDict*> stack;
  std::unordered_set<const TpdfDict*> visited;
  if (TpdfDict* first = FDoc->DictDict(o, "First")) stack.push_back(first);
  while (!stack.empty() && visited.size() < TpdfConvertLimits::kOutlineItems) {
    TpdfDict* item = stack.back();
    stack.pop_back();
    // Items linked more than once, or in a circle, are handled a single time.
    if (!visited.insert(item).second) continue;
    if (item->Has("A") && !ActionAllowed(item->Get("A"), 0)) RemoveEntry(item, "A");
    RemoveEntry(item, "AA");
    // Next is pushed before First, so children are popped before siblings: for A with child A1 and
    // sibling B the order is A, A1, B.
    if (TpdfDict* next = FDoc->DictDict(item, "Next")) stack.push_back(next);
    if (TpdfDict* first = FDoc->DictDict(item, "First")) stack.push_back(first);
  }
}

// Looks for a usable profile in three stages: in an existing PDF/A intent, then in another kind of
// intent, and finally the built-in sRGB profile. FOutputCS receives the colour space of the one
// chosen, and at the end every intent that has a profile entry points to that same object.
void TConverter::FixOutputIntent() {
  FOutputCS.clear();
  int32_t profileNum = -1;
  TpdfDict* cat = FDoc->Catalog();
  TpdfArray* a = FDoc->DictArray(cat, "OutputIntents");
  if (a) {
    for (int32_t i = 0; i < a->Count() && profileNum < 0; ++i) {
      TpdfDict* d = FDoc->ResolveDict(a->Items(i));
      if (!d || FDoc->ResolveName(d->Get("S"), "") != "GTS_PDFA1") continue;
      // The unresolved entry is needed for its object number, which the other intents will share.
      auto* ref = PdfCast<TpdfRef>(d->Get("DestOutputProfile"));
      TpdfStream* s = ref ? FDoc->ResolveStream(ref) : nullptr;
      if (!s) continue;
      std::string cs;
      if (!IccProfileUsable(FDoc->StreamData(s), FPart, true, cs)) continue;
      profileNum = ref->Num();
      FOutputCS = cs;
      // N must agree with the profile's real component count, so it is rewritten from the profile
      // header: "CMYK" gives 4. The signature "RGB " has four characters including the trailing
      // blank.
      s->Dict()->PutInt("N", cs == "RGB " ? 3 : cs == "CMYK" ? 4 : 1);
    }
  }
  if (profileNum < 0 && a) {
    // Another intent (PDF/X) may carry a profile that serves PDF/A as well: share it
    // rather than turn that intent's printing condition into sRGB.
    for (int32_t i = 0; i < a->Count() && profileNum < 0; ++i) {
      TpdfDict* d = FDoc->ResolveDict(a->Items(i));
      if (!d || FDoc->ResolveName(d->Get("S"), "") == "GTS_PDFA1") continue;
      auto* ref = PdfCast<TpdfRef>(d->Get("DestOutputProfile"));
      TpdfStream* s = ref ? FDoc->ResolveStream(ref) : nullptr;
      std::string cs;
      if (!s || !IccProfileUsable(FDoc->StreamData(s), FPart, true, cs)) continue;
      profileNum = ref->Num();
      FOutputCS = cs;
      s->Dict()->PutInt("N", cs == "RGB " ? 3 : cs == "CMYK" ? 4 : 1);
      // The PDF/A intents still present were all rejected by the first loop, so they make way for
      // the copy. Deleting shifts the items, but profileNum is already set, so the outer loop ends
      // after this round and i is not used again; d itself is not among the deleted.
      for (int32_t k = a->Count() - 1; k >= 0; --k) {
        TpdfDict* other = FDoc->ResolveDict(a->Items(k));
        if (!other || FDoc->ResolveName(other->Get("S"), "") == "GTS_PDFA1") {
          Forget(a->Items(k));
          a->Delete(k);
        }
      }
      // The original intent stays in the array; only the clone is relabelled, which preserves the
      // printing condition for both.
      auto copy = std::unique_ptr<TpdfDict>(static_cast<TpdfDict*>(d->Clone().release()));
      copy->PutName("S", "GTS_PDFA1");
      a->Insert(0, std::move(copy));
    }
  }
  if (profileNum < 0) {
    if (a) {
      for (int32_t i = a->Count() - 1; i >= 0; --i) {
        TpdfDict* d = FDoc->ResolveDict(a->Items(i));
        if (!d || FDoc->ResolveName(d->Get("S"), "") == "GTS_PDFA1") {
          Forget(a->Items(i));
          a->Delete(i);
        }
      }
    }
    auto s = std::make_unique<TpdfStream>(nullptr, TBytes());
    PdfSetStreamData(s.get(), IccSrgbProfile(), true);
    s->Dict()->PutInt("N", 3);
    profileNum = FDoc->AddObject(std::move(s));
    auto intent = std::make_unique<TpdfDict>();
    intent->PutName("Type", "OutputIntent");
    intent->PutName("S", "GTS_PDFA1");
    intent->PutText("OutputConditionIdentifier", "sRGB IEC61966-2.1");
    intent->PutText("Info", "sRGB IEC61966-2.1");
    intent->PutText("RegistryName", kIccRegistry);
    intent->PutRef("DestOutputProfile", profileNum, 0);
    // Here a is null when the entry is missing or is not an array. A value of the wrong type is
    // dropped before the new array takes its place, and Put hands back a pointer to the array the
    // catalog now owns.
    if (!a) {
      RemoveEntry(cat, "OutputIntents");
      a = cat->Put("OutputIntents", std::make_unique<TpdfArray>());
    }
    a->Insert(0, std::move(intent));
    FOutputCS = "RGB ";
  }
  // PDF/A wants one profile for all intents.
  for (int32_t i = 0; i < a->Count(); ++i) {
    TpdfDict* d = FDoc->ResolveDict(a->Items(i));
    if (!d) continue;
    RemoveEntry(d, "DestOutputProfileRef");
    // An intent without a profile entry is not given one. PutRef replaces the old value, hence the
    // Forget before it.
    if (d->Has("DestOutputProfile")) {
      Forget(d->Get("DestOutputProfile"));
      d->PutRef("DestOutputProfile", profileNum, 0);
    }
  }
}

}  // namespace zef::pdf::pdfa

// ---------------------------------------------------------------------------------------
// Entry points

std::vector<std::string> PdfConvertAWith(TpdfDocument* ADocument, const TpdfAConvertOptions& AOptions) {
  // Both checks come before the converter is built, so a rejected call leaves the document as it
  // was.
  if (!AOptions.Flavour.IsValid()) throw EpdfError("Ungültige PDF/A-Variante.");
  if (!ADocument || !ADocument->Catalog()) throw EpdfError("PDF-Katalog fehlt.");
  zef::pdf::pdfa::TConverter converter(ADocument, AOptions);
  return converter.Run();
}

std::vector<std::string> PdfConvertA(TpdfDocument* ADocument, const TpdfAFlavour& AFlavour) {
  return PdfConvertAWith(ADocument, TpdfAConvertOptions::Create(AFlavour));
}

std::vector<std::string> PdfAEmbedFonts(TpdfDocument* ADocument) {
  TpdfAConvertOptions o = TpdfAConvertOptions::Create(TpdfAFlavour::Make(2, u'B'));
  // Sends Run down its short path; the variant still has to be valid, as it passes through the
  // same check as a full conversion.
  o.FontsOnly = true;
  return PdfConvertAWith(ADocument, o);
}
