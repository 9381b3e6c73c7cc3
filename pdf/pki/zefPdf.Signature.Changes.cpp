// Changes after signing: the signed revision compared with the current document object by
// object, each difference sorted into a kind of change, and the kinds checked against the
// certification level.
#include <algorithm>
#include <memory>
#include <string_view>
#include <unordered_set>

#include "pdf/core/zefPdf.Document.h"
#include "pdf/pki/zefPdf.Signature.h"

namespace {

// The value -1 stands for "no reference". The loop in PdfClassifyChanges starts at 1, so -1
// matches no object there.
int32_t RefNum(const TpdfObject* AObject) {
  const auto* ref = PdfCast<TpdfRef>(AObject);
  return ref ? ref->Num() : -1;
}

// A missing object gives empty bytes, so a key that one side lacks differs from a key with a
// value.
TBytes Serialized(const TpdfObject* AObject) { return AObject ? AObject->ToPdfBytes() : TBytes(); }

TpdfDict* DictOf(TpdfObject* AObject) {
  if (auto* d = PdfCast<TpdfDict>(AObject)) return d;
  if (auto* s = PdfCast<TpdfStream>(AObject)) return s->Dict();
  return nullptr;
}

std::string NameOf(const TpdfDict* ADict, std::string_view AKey) {
  const auto* n = PdfCast<TpdfName>(ADict->Get(AKey));
  return n ? n->Value() : std::string();
}

// Keys of ACur (but the skipped ones) whose value differs from AOld's; AVisit sees each.
template <typename F>
void CompareKeys(const TpdfDict* ACur, const TpdfDict* AOld, std::initializer_list<std::string_view> ASkip, F AVisit) {
  for (int32_t k = 0; k < ACur->Count(); ++k) {
    const std::string& key = ACur->Keys(k);
    if (std::find(ASkip.begin(), ASkip.end(), key) != ASkip.end()) continue;
    if (Serialized(ACur->Values(k)) != Serialized(AOld->Get(key))) AVisit(key);
  }
}

}  // namespace

// Content changes fail at every level. For the other kinds AP picks a mask, and a single bit
// outside it refuses the whole set. With AP 2 the mask is 0x07, so a set of 0x08 leaves 0x08 and
// is refused; with AP 3 the mask 0x0F leaves 0 and it passes. AP 0, used when the document has no
// certification, takes the default branch.
bool PdfChangesAllowed(TpdfChanges AChanges, int32_t AP) {
  if (AChanges & PdfChangeBit(chContent)) return false;
  TpdfChanges allowed;
  switch (AP) {
    case 1: allowed = 0x02; break;
    case 2: allowed = 0x07; break;
    case 3: allowed = 0x0F; break;
    default: allowed = 0x1F; break;
  }
  return (AChanges & ~allowed) == 0;
}

std::vector<int32_t> PdfCollectDssObjects(TpdfDocument* ADocument) {
  std::vector<int32_t> r;
  TpdfDict* catalog = ADocument->Catalog();
  if (!catalog) return r;
  TpdfDict* dss = ADocument->DictDict(catalog, "DSS");
  if (!dss) return r;
  // This is -1 when the store is written inline in the catalog, which matches no object number.
  r.push_back(RefNum(catalog->Get("DSS")));
  for (const char* key : {"Certs", "OCSPs", "CRLs"})
    if (TpdfArray* a = ADocument->DictArray(dss, key))
      for (int32_t i = 0; i < a->Count(); ++i)
        if (const int32_t n = RefNum(a->Items(i)); n > 0) r.push_back(n);
  if (TpdfDict* vri = ADocument->DictDict(dss, "VRI")) {
    r.push_back(RefNum(dss->Get("VRI")));
    for (int32_t i = 0; i < vri->Count(); ++i)
      if (const int32_t n = RefNum(vri->Values(i)); n > 0) r.push_back(n);
  }
  return r;
}

TpdfChanges PdfClassifyChanges(TpdfDocument* ADocument, const TBytes& ARevision) {
  std::unique_ptr<TpdfDocument> old;
  try {
    old = TpdfDocument::LoadFromBytes(ARevision);
  } catch (const std::exception&) {
    // A revision that cannot be read leaves nothing to compare with, so the kind that no level
    // permits is reported.
    return PdfChangeBit(chContent);
  }
  if (!old) return PdfChangeBit(chContent);
  TpdfChanges r = 0;
  auto add = [&r](TpdfChange c) { r |= PdfChangeBit(c); };
  const int32_t catalogNum = ADocument->Trailer() ? RefNum(ADocument->Trailer()->Get("Root")) : -1;
  const int32_t infoNum = ADocument->Trailer() ? RefNum(ADocument->Trailer()->Get("Info")) : -1;
  const std::vector<int32_t> dssList = PdfCollectDssObjects(ADocument);
  const std::unordered_set<int32_t> dss(dssList.begin(), dssList.end());
  const int32_t oldMax = old->MaxObjectNumber();
  const int32_t max = ADocument->MaxObjectNumber();
  for (int32_t i = 1; i <= max; ++i) {
    TpdfObject* cur = ADocument->GetObject(i);
    if (!cur) continue;
    TpdfObject* prev = i <= oldMax ? old->GetObject(i) : nullptr;
    // Serialized bytes decide, so an object written again with the same content is no change.
    if (prev && Serialized(cur) == Serialized(prev)) continue;
    if (dss.count(i)) {
      add(chValidationData);
      continue;
    }
    TpdfDict* curD = DictOf(cur);
    TpdfDict* oldD = DictOf(prev);
    if (!curD) {
      if (prev) add(chContent);
      continue;
    }
    const std::string type = NameOf(curD, "Type");
    const std::string subtype = NameOf(curD, "Subtype");
    if (type == "Sig" || type == "DocTimeStamp") {
      add(chSignature);
    } else if (i == catalogNum && oldD) {
      // Signing and adding validation data alter the skipped entries as a matter of course, so
      // they do not count as content here.
      CompareKeys(curD, oldD, {"DSS", "AcroForm", "Perms", "Extensions"},
                  [&](const std::string& AKey) { add(AKey == "Metadata" ? chMetadata : chContent); });
      // CompareKeys walks the current keys, so removed catalog entries need this second pass. An
      // altered AcroForm is skipped above, but one that is gone counts as content.
      for (int32_t k = 0; k < oldD->Count(); ++k)
        if (oldD->Keys(k) != "DSS" && !curD->Has(oldD->Keys(k))) add(chContent);
    } else if (curD->Has("FT") || subtype == "Widget" || curD->Has("Fields")) {
      // The order matters: a signature field is also a field, so FT is tested before the general
      // form cases. A dictionary with Fields, such as an inline-free AcroForm, counts as signature
      // work because adding a signature field extends that list.
      if (NameOf(curD, "FT") == "Sig")
        add(chSignature);
      else if (!prev && !curD->Has("FT") && subtype == "Widget" && curD->Has("Parent"))
        add(chFormFill);
      else if (curD->Has("Fields"))
        add(chSignature);
      else
        add(chFormFill);
    } else if (type == "Annot" ||
               (curD->Has("Rect") && !subtype.empty() && subtype != "Form" && subtype != "Image")) {
      // Type is optional in an annotation, so Rect with a Subtype is enough. Form and Image are
      // ruled out as XObjects.
      add(chAnnotation);
    } else if (type != "Page") {
      // A new object of another type, say a font, sets no bit by itself; an altered one does.
      if (type == "Metadata")
        add(chMetadata);
      else if (prev)
        add(i == infoNum ? chMetadata : chContent);
    } else if (!oldD) {
      add(chContent);
    } else {
      // Annots may grow because the annotation objects are classed on their own.
      CompareKeys(curD, oldD, {"Annots"}, [&](const std::string&) { add(chContent); });
    }
  }
  return r;
}
