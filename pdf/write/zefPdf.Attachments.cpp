/*
 * Lists, extracts, removes and adds embedded files by way of the catalog's EmbeddedFiles name tree
 * and its AF array. The listing is the base: extraction and removal search it by name, and adding
 * starts with a removal, so a name matches by the same rule throughout. A file is identified by
 * the pointer to its resolved dictionary, which is how an entry present in both places counts as
 * one. The tree is not edited in place: its pairs are copied out and a newly built tree replaces
 * it. The file-name cleaner at the end works on text alone and needs no document.
 */
#include "pdf/write/zefPdf.Attachments.h"

#include <memory>
#include <unordered_set>
#include <utility>

#include "pdf/core/zefPdf.Crypt.h"
#include "pdf/core/zefPdf.Document.h"
#include "pdf/core/zefPdf.Filters.h"
#include "pdf/core/zefPdf.NameTree.h"
#include "pdf/core/zefPdf.Objects.h"
#include "pdf/write/zefPdf.Metadata.h"
#include "platform/rtl/zefRtl.Math.h"
#include "platform/rtl/zefRtl.Unicode.h"

namespace {

// Indexed by the value of TpdfAFRelationship, so the order must follow the enum: index 2 is "Data"
// and afrData. Fill casts a found index back to the enum.
constexpr const char* kRelationshipNames[] = {"Unspecified", "Source",           "Data",     "Alternative",
                                              "Supplement",  "EncryptedPayload", "FormData", "Schema"};

// Long names are cut here: every file system of interest takes 255 bytes.
constexpr size_t kMaxSafeNameBytes = 200;

// UF, else F, as text; empty when neither is a string.
std::string FileNameOf(TpdfDocument* doc, TpdfDict* spec) {
  // A UF of another type falls through to F, but a UF string that is empty is taken as it is; Fill
  // then uses the key instead.
  auto* s = PdfCast<TpdfString>(doc->DictGet(spec, "UF"));
  if (!s) s = PdfCast<TpdfString>(doc->DictGet(spec, "F"));
  return s ? s->AsText() : std::string();
}

// The stream with the file's bytes, UF before F. Null when the dictionary has no EF, as for a file
// that is only named and not embedded.
TpdfStream* EmbeddedStreamOf(TpdfDocument* doc, TpdfDict* spec) {
  TpdfDict* ef = doc->DictDict(spec, "EF");
  if (!ef) return nullptr;
  if (TpdfStream* s = doc->ResolveStream(ef->Get("UF"))) return s;
  return doc->ResolveStream(ef->Get("F"));
}

// The dictionaries that the catalog's AF array refers to.
std::unordered_set<const TpdfDict*> AssociatedSpecs(TpdfDocument* doc) {
  // Pointers serve as identity here: the lookup in Fill relies on references to one object
  // resolving to the same dictionary.
  std::unordered_set<const TpdfDict*> set;
  if (TpdfArray* af = doc->DictArray(doc->Catalog(), "AF"))
    for (int32_t i = 0; i < af->Count(); ++i)
      if (TpdfDict* d = doc->ResolveDict(af->Items(i))) set.insert(d);
  return set;
}

TpdfAttachment Fill(TpdfDocument* doc, TpdfDict* spec, const std::string& key,
                    const std::unordered_set<const TpdfDict*>& associated) {
  TpdfAttachment a;
  a.Key = key;
  a.FileSpec = spec;
  a.FileName = FileNameOf(doc, spec);
  if (a.FileName.empty()) a.FileName = key;
  if (auto* d = PdfCast<TpdfString>(doc->DictGet(spec, "Desc"))) a.Description = d->AsText();
  if (auto* r = PdfCast<TpdfName>(doc->DictGet(spec, "AFRelationship"))) {
    // Set before the name is looked up, so an unknown relationship name leaves afrUnspecified with
    // this flag true, which differs from having no name at all.
    a.HasRelationship = true;
    for (size_t i = 0; i < std::size(kRelationshipNames); ++i)
      if (SameText(r->Value(), kRelationshipNames[i])) {
        a.Relationship = static_cast<TpdfAFRelationship>(i);
        break;
      }
  }
  if (TpdfStream* s = EmbeddedStreamOf(doc, spec)) {
    a.MimeType = s->Dict()->NameValue("Subtype", "");
    if (TpdfDict* params = doc->DictDict(s->Dict(), "Params")) {
      // The -1 marks a Params dictionary without a numeric Size; with no Params at all the field
      // keeps its default 0.
      a.Size = RoundHalfEven(doc->ResolveNumber(params->Get("Size"), -1));
      if (auto* m = PdfCast<TpdfString>(doc->DictGet(params, "ModDate"))) PdfParseDate(m->AsText(), a.ModDate);
      if (auto* c = PdfCast<TpdfString>(doc->DictGet(params, "CheckSum"))) a.Checksum = c->Bytes();
    }
  }
  a.InAF = associated.count(spec) > 0;
  return a;
}

// Either name is enough, so a file whose tree key differs from its file name is found by both.
bool Matches(const TpdfAttachment& a, const std::string& name) {
  return SameText(a.FileName, name) || SameText(a.Key, name);
}

// Also hands out the Names dictionary when asked, because a rebuilt tree has to be put back under
// it. Callers that only read pass null.
TpdfDict* EmbeddedFilesTree(TpdfDocument* doc, TpdfDict** names) {
  TpdfDict* n = doc->DictDict(doc->Catalog(), "Names");
  if (names) *names = n;
  return doc->DictDict(n, "EmbeddedFiles");
}

// The tree's pairs except those whose value is the file's dictionary `skip` (keys
// copied, values cloned), ready for a new node.
void CollectPairs(TpdfDocument* doc, TpdfDict* tree, const TpdfDict* skip, std::vector<TBytes>& keys,
                  std::vector<TpdfObjectPtr>& values) {
  for (const TpdfNameEntry& e : PdfReadNameTree(doc, tree)) {
    // Compared by dictionary and not by key, so a file listed under several keys loses all of
    // them.
    if (skip && doc->ResolveDict(e.Value) == skip) continue;
    keys.push_back(e.Key);
    // The old tree still owns its values, hence the clone. A missing value becomes a null object
    // so that keys and values keep the same length.
    values.push_back(e.Value ? e.Value->Clone() : std::make_unique<TpdfNull>());
  }
}

// The bytes FE FF mark a PDF text string as UTF-16 with the high byte first: "ä" (U+00E4) gives FE
// FF 00 E4. Characters above U+FFFF take two units, written one after the other.
TBytes Utf16BeWithBom(const std::string& text) {
  TBytes b = {0xFE, 0xFF};
  for (char16_t u : Utf8ToUtf16(text)) {
    b.push_back(static_cast<uint8_t>(u >> 8));
    b.push_back(static_cast<uint8_t>(u & 0xFF));
  }
  return b;
}

}  // namespace

std::string PdfAFRelationshipName(TpdfAFRelationship ARelationship) {
  // A value outside the table, possible through a cast, gives "Unspecified".
  const size_t i = ARelationship;
  return i < std::size(kRelationshipNames) ? kRelationshipNames[i] : kRelationshipNames[0];
}

std::vector<TpdfAttachment> PdfListAttachments(TpdfDocument* ADocument) {
  std::vector<TpdfAttachment> list;
  if (!ADocument || !ADocument->Catalog()) return list;
  const auto associated = AssociatedSpecs(ADocument);
  std::unordered_set<const TpdfDict*> listed;
  if (TpdfDict* tree = EmbeddedFilesTree(ADocument, nullptr)) {
    // Tree entries are not checked for duplicates: one dictionary under two keys gives two
    // attachments. Recording it in listed only keeps the AF pass below from adding it again.
    for (const TpdfNameEntry& e : PdfReadNameTree(ADocument, tree))
      if (TpdfDict* spec = ADocument->ResolveDict(e.Value)) {
        list.push_back(Fill(ADocument, spec, e.KeyText(), associated));
        listed.insert(spec);
      }
  }
  if (TpdfArray* af = ADocument->DictArray(ADocument->Catalog(), "AF")) {
    for (int32_t i = 0; i < af->Count(); ++i) {
      TpdfDict* spec = ADocument->ResolveDict(af->Items(i));
      // The insert fails for a file the tree already gave and for a repeat within AF. A file found
      // only here has no tree key, so its file name stands in.
      if (spec && listed.insert(spec).second)
        list.push_back(Fill(ADocument, spec, FileNameOf(ADocument, spec), associated));
    }
  }
  return list;
}

bool PdfExtractAttachment(TpdfDocument* ADocument, const std::string& AName, TBytes& AData, int64_t AMaxBytes,
                          bool* ACut) {
  // Cleared before the search so that no earlier content survives a false result.
  AData.clear();
  if (ACut) *ACut = false;
  for (const auto& a : PdfListAttachments(ADocument)) {
    if (!Matches(a, AName)) continue;
    // A match without an embedded stream does not end the search; a later attachment of the same
    // name can still supply the data.
    if (TpdfStream* s = EmbeddedStreamOf(ADocument, a.FileSpec)) {
      if (!ACut) {
        AData = ADocument->StreamData(s, AMaxBytes);
      } else {
        TpdfDecodeResult r = ADocument->DecodeStream(s, AMaxBytes);
        AData = std::move(r.Data);
        *ACut = r.Exceeded;
      }
      return true;
    }
  }
  return false;
}

bool PdfRemoveAttachment(TpdfDocument* ADocument, const std::string& AName) {
  TpdfDict* target = nullptr;
  for (const auto& a : PdfListAttachments(ADocument))
    if (Matches(a, AName)) {
      target = a.FileSpec;
      break;
    }
  // From here on only references are taken out, in the tree and in AF; the dictionary and its
  // stream are not deleted by this function.
  if (!target) return false;
  TpdfDict* names = nullptr;
  if (TpdfDict* tree = EmbeddedFilesTree(ADocument, &names)) {
    std::vector<TBytes> keys;
    std::vector<TpdfObjectPtr> values;
    CollectPairs(ADocument, tree, target, keys, values);
    // When the last file goes, the entry goes too, so no empty tree is written. Names itself
    // stays, as it can hold other trees.
    if (keys.empty()) names->Remove("EmbeddedFiles");
    else names->Put("EmbeddedFiles", PdfBuildNameTree(keys, std::move(values)));
  }
  TpdfDict* cat = ADocument->Catalog();
  if (TpdfArray* af = ADocument->DictArray(cat, "AF")) {
    // Runs backwards so that a deletion does not shift items still to be visited: with hits at 1
    // and 2, deleting 2 leaves 1 in place.
    for (int32_t i = af->Count() - 1; i >= 0; --i)
      if (ADocument->ResolveDict(af->Items(i)) == target) af->Delete(i);
    if (af->Count() == 0) cat->Remove("AF");
  }
  return true;
}

void PdfAddAttachment(TpdfDocument* ADocument, const std::string& AFileName, const TBytes& AData,
                      const std::string& AMimeType, const std::string& ADescription,
                      TpdfAFRelationship ARelationship, bool AAssociate) {
  TpdfDict* cat = ADocument ? ADocument->Catalog() : nullptr;
  if (!cat) throw EpdfError("PDF-Katalog fehlt.");
  // Done before the new file is added, so the search cannot hit the new one. The result is ignored
  // because having nothing to replace is normal.
  PdfRemoveAttachment(ADocument, AFileName);
  const TDateTime now = NowUTC();

  auto stream = std::make_unique<TpdfStream>(nullptr, TBytes());
  PdfSetStreamData(stream.get(), AData, true);
  TpdfDict* sd = stream->Dict();
  sd->PutName("Type", "EmbeddedFile");
  if (!AMimeType.empty()) sd->PutName("Subtype", AMimeType);
  auto params = std::make_unique<TpdfDict>();
  // Size and CheckSum describe the plain bytes of AData, not the stream in its stored form.
  params->PutInt("Size", static_cast<int64_t>(AData.size()));
  params->Put("ModDate", TpdfString::FromAscii(PdfDateString(now)));
  params->Put("CheckSum", std::make_unique<TpdfString>(PdfMd5Bytes(AData), true));
  sd->Put("Params", std::move(params));

  auto spec = std::make_unique<TpdfDict>();
  spec->PutName("Type", "Filespec");
  spec->PutText("F", AFileName);
  spec->Put("UF", std::make_unique<TpdfString>(Utf16BeWithBom(AFileName), false));
  if (!ADescription.empty()) spec->PutText("Desc", ADescription);
  spec->PutName("AFRelationship", PdfAFRelationshipName(ARelationship));
  auto ef = std::make_unique<TpdfDict>();
  // A PDF stream has to be an object of its own, so it is added first and EF refers to it by
  // number. F and UF share that number, and the data is stored once.
  const int32_t streamNum = ADocument->AddObject(std::move(stream));
  ef->PutRef("F", streamNum, 0);
  ef->PutRef("UF", streamNum, 0);
  spec->Put("EF", std::move(ef));
  const int32_t specNum = ADocument->AddObject(std::move(spec));

  TpdfDict* names = ADocument->ResolveDict(cat->Get("Names"));
  if (!names) names = cat->Put("Names", std::make_unique<TpdfDict>());
  std::vector<TBytes> keys;
  std::vector<TpdfObjectPtr> values;
  if (TpdfDict* tree = ADocument->DictDict(names, "EmbeddedFiles")) CollectPairs(ADocument, tree, nullptr, keys, values);
  // The new pair goes at the end, whatever its key, so the sorted order a name tree needs is left
  // to PdfBuildNameTree.
  keys.push_back(PdfEncodeTextString(AFileName));
  values.push_back(std::make_unique<TpdfRef>(specNum, 0));
  names->Put("EmbeddedFiles", PdfBuildNameTree(keys, std::move(values)));

  if (AAssociate) {
    TpdfArray* af = ADocument->ResolveArray(cat->Get("AF"));
    if (!af) af = cat->Put("AF", std::make_unique<TpdfArray>());
    af->Add(std::make_unique<TpdfRef>(specNum, 0));
  }
  // Only ever raises the version. The comparison is by text: "1.4" becomes "1.7", while "2.0"
  // stays.
  if (ADocument->Version() < "1.7") ADocument->SetVersion("1.7");
}

std::string PdfSafeAttachmentFileName(std::string_view AName) {
  // Only the last component: a name such as "C:\temp\..\rechnung.xml" or "../../x" names a file,
  // not a place.
  const size_t sep = AName.find_last_of("/\\");
  if (sep != std::string_view::npos) AName.remove_prefix(sep + 1);
  std::string out;
  size_t p = 0;
  // The loop below steps through UTF-8, so a name that is not valid UTF-8 is read as Latin-1
  // first: a lone byte E4 becomes "ä".
  const std::string valid = IsValidUtf8(AName) ? std::string(AName) : Latin1ToUtf8(AName);
  while (p < valid.size()) {
    const size_t start = p;
    const char32_t c = Utf8Next(valid, p);
    const bool control = c < 0x20 || (c >= 0x7F && c <= 0x9F);
    // Characters that Windows does not allow in file names. Slashes need no test, as the cut above
    // has removed them.
    const bool reserved = c == '<' || c == '>' || c == ':' || c == '"' || c == '|' || c == '?' || c == '*';
    // Direction overrides let "rechnung\u202Efdp.exe" pass for a PDF.
    const bool bidi = (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069);
    if (control || reserved || bidi) out += '_';
    else out.append(valid, start, p - start);
  }
  // Trimming comes after the replacement and can leave nothing: ".." ends up empty and becomes
  // "Anhang", while " .brief.pdf. " becomes "brief.pdf".
  size_t b = 0;
  while (b < out.size() && (out[b] == '.' || out[b] == ' ')) ++b;
  size_t e = out.size();
  while (e > b && (out[e - 1] == '.' || out[e - 1] == ' ')) --e;
  out = out.substr(b, e - b);
  if (out.size() > kMaxSafeNameBytes) {
    // out[cut] is the first byte to be dropped. If it continues a character, the cut moves back to
    // that character's start: with a two-byte character at 199 and 200, 199 bytes remain.
    size_t cut = kMaxSafeNameBytes;
    while (cut > 0 && (static_cast<uint8_t>(out[cut]) & 0xC0) == 0x80) --cut;  // whole characters only
    out.resize(cut);
  }
  return out.empty() ? "Anhang" : out;
}
