// PDF/X, PDF/VT and PDF/E output: the document in place becomes print-ready for one target.
#include <cmath>

#include "pdf/core/zefPdf.Crypt.h"
#include "pdf/core/zefPdf.Document.h"
#include "pdf/core/zefPdf.Filters.h"
#include "pdf/core/zefPdf.Objects.h"
#include "pdf/core/zefPdf.Progress.h"
#include "pdf/forms/zefPdf.Comments.h"
#include "pdf/forms/zefPdf.Forms.h"
#include "pdf/image/zefPdf.Icc.h"
#include "pdf/pdfa/zefPdf.PdfAConvert.h"
#include "pdf/prepress/zefPdf.Prepress.h"
#include "pdf/write/zefPdf.Metadata.h"
#include "platform/rtl/zefRtl.DateUtils.h"
#include "platform/rtl/zefRtl.SysUtils.h"
#include "platform/rtl/zefRtl.Translate.h"

namespace {

// A bleed of 3 mm becomes 3 * 72 / 25.4 = about 8.5 points.
constexpr double kMmToPt = 72.0 / 25.4;

void Append(std::vector<std::string>& AOut, const std::vector<std::string>& AMore) {
  AOut.insert(AOut.end(), AMore.begin(), AMore.end());
}

// The header version; a catalog /Version above it would raise the file's version again for
// every reader (and for our own check of the written file), so it goes.
void SetFileVersion(TpdfDocument* ADoc, const std::string& AVersion) {
  ADoc->SetVersion(AVersion);
  TpdfDict* cat = ADoc->Catalog();
  if (!cat || !cat->Has("Version")) return;
  auto* name = PdfCast<TpdfName>(ADoc->Resolve(cat->Get("Version")));
  // Versions are compared as text, which works for forms like 1.4 and 2.0. With a target of 1.4, a
  // catalog entry of 1.7 goes and one of 1.3 stays, as it does not raise anything. An entry that
  // is not a name goes as well.
  if (!name || name->Value() > AVersion) cat->Remove("Version");
}

// "1.6" unless the version already reads as 1.6.
void AtLeast16(TpdfDocument* ADoc) {
  // A version that already reads as 1.6 is passed through too, so that a higher catalog entry is
  // still removed.
  SetFileVersion(ADoc, PdfVersionNumber(ADoc->Version()) != 16 ? std::string("1.6") : ADoc->Version());
}

bool HasBox(TpdfPage* APage, std::string_view AKey) { return APage->InheritedValue(AKey) != nullptr; }

// Puts the corners in order, since a PDF rectangle may name any two opposite ones: [200 300 0 0]
// becomes left 0, bottom 0, right 200, top 300. Fewer than four entries give the fallback.
TpdfRect BoxOf(TpdfDocument* ADoc, TpdfObject* ABox, const TpdfRect& AFallback) {
  TpdfArray* a = ADoc->ResolveArray(ABox);
  if (!a || a->Count() < 4) return AFallback;
  double v[4];
  for (int32_t i = 0; i < 4; ++i) v[i] = ADoc->ResolveNumber(a->Items(i), 0);
  return TpdfRect{std::min(v[0], v[2]), std::min(v[1], v[3]), std::max(v[0], v[2]), std::max(v[1], v[3])};
}

std::unique_ptr<TpdfArray> BoxArray(const TpdfRect& r) { return TpdfArray::FromNumbers({r.Left, r.Bottom, r.Right, r.Top}); }

// Fills gaps only; a title or date already in the document wins over the options. A CreationDate
// of 0 stands for none.
void AppendTitleAndDate(TpdfMetadata& AMeta, const TpdfMakeXOptions& AOptions, TDateTime ANow) {
  if (AMeta.Title.empty()) AMeta.Title = AOptions.Title.empty() ? "Dokument" : AOptions.Title;
  if (AMeta.CreationDate == 0) AMeta.CreationDate = ANow;
}

// Gives each page the boxes a printer needs. PDF/X wants either a TrimBox or an ArtBox but not
// both, so TrimBox wins where both exist and is made from the crop box where neither does.
void PrintBoxes(TpdfDocument* ADoc, double ABleedMm) {
  const int32_t count = ADoc->PageCount();
  for (int32_t i = 0; i < count; ++i) {
    PdfProgress(i, count);
    TpdfPage* page = ADoc->GetPage(i);
    TpdfDict* d = page->Dict();
    const bool trim = HasBox(page, "TrimBox");
    const bool art = HasBox(page, "ArtBox");
    if (trim && art)
      d->Remove("ArtBox");
    else if (!trim && !art)
      d->Put("TrimBox", BoxArray(page->CropBox()));
    // Read again after the step above, as the TrimBox may just have been written. A page with only
    // an ArtBox falls back to its crop box here.
    const TpdfRect trimRect = BoxOf(ADoc, page->InheritedValue("TrimBox"), page->CropBox());
    if (ABleedMm > 0 && !HasBox(page, "BleedBox")) {
      const double g = ABleedMm * kMmToPt;
      const TpdfRect media = page->MediaBox();
      // The bleed may not leave the media box. With the trim edge at 20, the media edge at 15 and
      // a bleed of 8.5, the left edge is 15 and not 11.5.
      TpdfRect b{std::max(trimRect.Left - g, media.Left), std::max(trimRect.Bottom - g, media.Bottom),
                 std::min(trimRect.Right + g, media.Right), std::min(trimRect.Top + g, media.Top)};
      d->Put("BleedBox", BoxArray(b));
    }
  }
}

// Embeds the profile once and makes the catalog's OutputIntents refer to it. AChannels must be the
// component count of that same profile, because it becomes the N entry that readers use to
// interpret the stream.
void OutputIntent(TpdfDocument* ADoc, const TpdfMakeXOptions& AOptions, const TBytes& AProfile, int32_t AChannels) {
  auto sd = std::make_unique<TpdfDict>();
  sd->PutInt("N", AChannels);
  auto icc = std::make_unique<TpdfStream>(std::move(sd), TBytes());
  PdfSetStreamData(icc.get(), AProfile, true);
  const int32_t iccNum = ADoc->AddObject(std::move(icc));
  auto oi = std::make_unique<TpdfDict>();
  oi->PutName("Type", "OutputIntent");
  oi->PutName("S", "GTS_PDFX");
  oi->PutText("OutputCondition", AOptions.OutputCondition);
  oi->PutText("OutputConditionIdentifier",
              AOptions.OutputConditionIdentifier.empty() ? "Custom" : AOptions.OutputConditionIdentifier);
  if (!AOptions.RegistryName.empty()) oi->PutText("RegistryName", AOptions.RegistryName);
  oi->PutText("Info", AOptions.OutputCondition);
  oi->PutRef("DestOutputProfile", iccNum, 0);
  const int32_t oiNum = ADoc->AddObject(std::move(oi));
  auto intents = std::make_unique<TpdfArray>();
  intents->Add(std::make_unique<TpdfRef>(oiNum, 0));
  TpdfDict* cat = ADoc->Catalog();
  if (TpdfArray* old = ADoc->DictArray(cat, "OutputIntents")) {
    for (int32_t i = 0; i < old->Count(); ++i) {
      TpdfDict* d = ADoc->ResolveDict(old->Items(i));
      // Older PDF/X intents are replaced by the new one. Intents of other kinds, such as one for
      // PDF/A, stay but are pointed at the new profile, so that all intents of the file name the
      // same one.
      if (!d || ADoc->ResolveName(d->Get("S"), "") == "GTS_PDFX") continue;
      d->PutRef("DestOutputProfile", iccNum, 0);
      intents->Add(old->Items(i)->Clone());
    }
  }
  cat->Put("OutputIntents", std::move(intents));
}

}  // namespace

TpdfMakeXOptions TpdfMakeXOptions::Create(TpdfXVersion AVersion) {
  TpdfMakeXOptions o;
  o.Version = AVersion;
  return o;
}

// Runs the preflight with the PDF/X-1a rules whatever the real target is, since that standard
// forbids transparency. An issue counts by the TRANSP prefix of its code, whatever its severity.
// PdfFlattenRegions uses this as its final test as well.
bool PdfPageHasTransparency(TpdfDocument* Document, int32_t PageIndex) {
  TPreflight p(Document, TpdfPreflightOptions::Create(pxX1a));
  p.CheckPage(PageIndex);
  for (const TpdfPreflightIssue& i : p.Issues())
    if (i.Code.rfind("TRANSP", 0) == 0) return true;
  return false;
}

// Goes through the numbered objects instead of the pages, so a state shared by many pages is
// handled once.
void PdfXRemoveTransfer(TpdfDocument* Document) {
  const int32_t last = Document->MaxObjectNumber();
  for (int32_t n = 1; n <= last; ++n) {
    auto* d = PdfCast<TpdfDict>(Document->GetObject(n));
    if (!d || !(d->Has("TR") || d->Has("TR2") || d->Has("HTP"))) continue;
    const std::string type = Document->ResolveName(d->Get("Type"), "");
    // Type is optional in a graphics state, so a dictionary without it is treated as one. Another
    // type means another use of the key: a dictionary typed Mask keeps its TR.
    if (!type.empty() && type != "ExtGState") continue;
    d->Remove("TR");
    d->Remove("TR2");
    d->Remove("HTP");
  }
}

// Builds the smallest document part tree: the root points to a node, the node to one record, and
// the record spans the first to the last page. An existing DPartRoot is left alone, and a document
// without pages gets none.
void PdfVTAddDocumentParts(TpdfDocument* Document, std::vector<std::string>& Notes) {
  TpdfDict* cat = Document->Catalog();
  const int32_t count = Document->PageCount();
  if (!cat || Document->DictDict(cat, "DPartRoot") || count == 0) return;
  auto pageRef = [&](int32_t i) -> TpdfObjectPtr {
    TpdfPage* p = Document->GetPage(i);
    if (p->Num() > 0) return std::make_unique<TpdfRef>(p->Num(), p->Gen());
    return std::make_unique<TpdfNull>();
  };
  auto nodeDict = std::make_unique<TpdfDict>();
  nodeDict->PutName("Type", "DPart");
  // Node and record refer to each other. The node is added first to get a number for the record's
  // Parent, and receives its DParts below, once the record has a number too.
  const int32_t node = Document->AddObject(std::move(nodeDict));
  auto rec = std::make_unique<TpdfDict>();
  rec->PutName("Type", "DPart");
  rec->PutRef("Parent", node, 0);
  rec->Put("Start", pageRef(0));
  // A one-page document needs Start only.
  if (count > 1) rec->Put("End", pageRef(count - 1));
  const int32_t record = Document->AddObject(std::move(rec));
  auto inner = std::make_unique<TpdfArray>();
  inner->Add(std::make_unique<TpdfRef>(record, 0));
  auto parts = std::make_unique<TpdfArray>();
  parts->Add(std::move(inner));
  PdfCast<TpdfDict>(Document->GetObject(node))->Put("DParts", std::move(parts));
  auto root = std::make_unique<TpdfDict>();
  root->PutName("Type", "DPartRoot");
  root->PutRef("DPartRootNode", node, 0);
  // Levels count from 0, matching the order of NodeNameList: 0 is Document, 1 is Record.
  root->PutInt("RecordLevel", 1);
  auto names = std::make_unique<TpdfArray>();
  names->AddName("Document");
  names->AddName("Record");
  root->Put("NodeNameList", std::move(names));
  const int32_t rootNum = Document->AddObject(std::move(root));
  Document->Catalog()->PutRef("DPartRoot", rootNum, 0);
  // Links back from each page to its record, the counterpart of Start and End.
  for (int32_t i = 0; i < count; ++i) Document->GetPage(i)->Dict()->PutRef("DPart", record, 0);
  Notes.push_back(RtlTr("Dokumentteil-Struktur (ein Datensatz) angelegt."));
}

// The PDF/E path of PdfMakeX. Colours, transparency, annotations and page boxes stay as they are;
// it deals with fonts, scripts, metadata and the version.
void PdfMakeE(TpdfDocument* Document, const TpdfMakeXOptions& Options, std::vector<std::string>& Notes) {
  if (Options.EmbedFonts) Append(Notes, PdfAEmbedFonts(Document));
  TpdfDict* cat = Document->Catalog();
  if (TpdfDict* names = Document->DictDict(cat, "Names"); names && names->Has("JavaScript")) {
    names->Remove("JavaScript");
    Notes.push_back(RtlTr("JavaScript entfernt."));
  }
  // An OpenAction that is a plain destination is an array, not a dictionary, so it stays.
  // PdfMakeX, in contrast, removes any OpenAction for the PDF/X targets.
  if (TpdfDict* oa = Document->DictDict(cat, "OpenAction"); oa && Document->ResolveName(oa->Get("S"), "") == "JavaScript")
    cat->Remove("OpenAction");
  TpdfMetadata meta;
  meta.Load(Document);
  AppendTitleAndDate(meta, Options, NowUTC());
  // Appended before Save, which writes the metadata, and added to whatever XmpExtra already holds.
  meta.XmpExtra += "<rdf:Description rdf:about=\"\" xmlns:pdfe=\"http://www.aiim.org/pdfe/ns/id/\">"
                   "<pdfe:ISO_PDFEVersion>PDF/E-1</pdfe:ISO_PDFEVersion></rdf:Description>";
  meta.Save(Document, true);
  AtLeast16(Document);
}

// Converts the document in place and returns messages for the user in the order of the steps. The
// order matters: fields and comments become page content first, then colours are converted, then
// transparency is reduced, and identification and version come last. Unusable input is answered
// with an exception, while a page that stays transparent only leaves a note.
std::vector<std::string> PdfMakeX(TpdfDocument* Document, const TpdfMakeXOptions& Options,
                                  const TpdfPlateRaster& Raster) {
  const TpdfXVersion v = Options.Version;
  if (v == pxNone) throw EpdfError("Keine PDF/X-Version gewählt.");
  std::vector<std::string> notes;
  if (Document->IsEncrypted()) {
    // Only the owner, or a reader allowed to change the document, may take the protection off.
    TpdfSecurity* sec = Document->Security();
    if (!sec || !(sec->IsOwner() || sec->Permissions().Contains(ppModify)))
      throw EpdfError("Verschlüsselte Dateien können kein PDF/X werden. Erst das Kennwort entfernen.");
    Document->RemoveEncryption();
    notes.push_back(RtlTr("Verschlüsselung entfernt."));
  }
  // Leaves before the output profile is loaded, so PDF/E needs none.
  if (v == pxE1) {
    PdfMakeE(Document, Options, notes);
    return notes;
  }
  const TBytes profile = Options.OutputProfile.empty() ? TBytes(IccCmykProfile()) : Options.OutputProfile;
  std::unique_ptr<TpdfIccProfile> icc = TpdfIccProfile::Load(profile);
  if (!icc) throw EpdfError("Das Ausgabeprofil ist nicht lesbar.");
  // ICC colour space signatures have four characters padded with blanks, so "RGB " becomes "RGB"
  // before the comparison.
  std::string space = icc->ColorSpace();
  while (!space.empty() && space.back() == ' ') space.pop_back();
  if (v == pxX1a && space != "CMYK" && space != "GRAY")
    throw EpdfError("PDF/X-1a verlangt ein CMYK- oder Graustufen-Ausgabeprofil.");
  const int32_t channels = icc->Channels();
  icc.reset();

  TpdfDict* cat = Document->Catalog();
  if (cat && cat->Has("AcroForm")) {
    TpdfFormFiller filler(Document, nullptr);
    filler.Flatten();
    notes.push_back(RtlTr("Formularfelder fixiert."));
  }
  // Has to precede the transparency check below: a translucent highlight turns into page content
  // here and is then found and flattened with the rest.
  if (PdfFlattenAnnotations(Document) > 0) notes.push_back(RtlTr("Kommentare fixiert."));
  if (Options.EmbedFonts) Append(notes, PdfAEmbedFonts(Document));
  if (Options.ConvertColors) Append(notes, PdfConvertCmyk(Document, Options.SpotsToProcess, Options.OutputProfile));

  cat = Document->Catalog();
  // These two targets forbid transparency and layers; the later ones allow both, so their pages
  // stay vectors.
  if (v == pxX1a || v == pxX3) {
    const int32_t count = Document->PageCount();
    for (int32_t i = 0; i < count; ++i) {
      if (!PdfPageHasTransparency(Document, i)) continue;
      if (!Options.FlattenTransparency || !Raster) {
        notes.push_back(RtlTrFmt("Seite %d enthält Transparenz (nicht reduziert).", {i + 1}));
        continue;
      }
      // A huge page is rastered coarser rather than asking for gigabytes per plate.
      const double dpi = PdfFlattenBudgetDpi(Document, i, Options.FlattenDpi);
      if (dpi < Options.FlattenDpi)
        notes.push_back(RtlTrFmt("Seite %d: Rasterauflösung auf %d dpi gesenkt (Seite zu groß).",
                               {i + 1, static_cast<int32_t>(std::nearbyint(dpi))}));
      const int32_t shown = static_cast<int32_t>(std::nearbyint(dpi));
      int32_t regions = 0;
      // The partial way is tried first. When it declines, the page content is still the original
      // and the whole page is rastered instead.
      if (PdfFlattenRegions(Document, i, Raster, regions, dpi)) {
        notes.push_back(RtlTrFmt("Seite %d: Transparenz in %d Bereichen gerastert (%d dpi), übriger Inhalt bleibt Vektor.",
                               {i + 1, regions, shown}));
      } else {
        PdfFlattenPage(Document, i, Raster, dpi);
        notes.push_back(RtlTrFmt("Seite %d mit Transparenz gerastert (%d dpi).", {i + 1, shown}));
      }
    }
    if (cat->Has("OCProperties")) {
      cat->Remove("OCProperties");
      notes.push_back(RtlTr("Ebenen entfernt (alle Inhalte sichtbar)."));
    }
  }
  PdfXRemoveTransfer(Document);
  if (TpdfDict* names = Document->DictDict(cat, "Names")) names->Remove("JavaScript");
  if (cat->Has("OpenAction")) {
    cat->Remove("OpenAction");
    notes.push_back(RtlTr("Startaktion entfernt."));
  }
  PrintBoxes(Document, Options.BleedMm);
  // Uses the profile loaded above, which is the built-in CMYK one when the options bring none.
  OutputIntent(Document, Options, profile, channels);

  const TDateTime now = NowUTC();
  const std::string value = PdfXIsX4Family(v) ? PdfXIdValue(v) : PdfXVersionName(v);
  TpdfMetadata meta;
  meta.Load(Document);
  AppendTitleAndDate(meta, Options, now);
  std::string x = "<rdf:Description rdf:about=\"\" xmlns:pdfxid=\"http://www.npes.org/pdfx/ns/id/\" "
                  "xmlns:pdfx=\"http://ns.adobe.com/pdfx/1.3/\"><pdfx:GTS_PDFXVersion>" +
                  value + "</pdfx:GTS_PDFXVersion>";
  // The PDF/X-4 family is identified by the pdfxid entry in XMP, the older targets by the Info
  // dictionary below.
  if (PdfXIsX4Family(v)) x += "<pdfxid:GTS_PDFXVersion>" + value + "</pdfxid:GTS_PDFXVersion>";
  x += "</rdf:Description>";
  if (v == pxVT1)
    x += "<rdf:Description rdf:about=\"\" xmlns:pdfvtid=\"http://www.npes.org/pdfvt/ns/id/\">"
         "<pdfvtid:GTS_PDFVTVersion>PDF/VT-1</pdfvtid:GTS_PDFVTVersion></rdf:Description>";
  // PDF/X requires a definite trapping statement. It is written here and again in the Info
  // dictionary, and the two must agree.
  x += "<rdf:Description rdf:about=\"\" xmlns:pdf=\"http://ns.adobe.com/pdf/1.3/\"><pdf:Trapped>False</pdf:Trapped>"
       "</rdf:Description>";
  meta.XmpExtra += x;
  meta.Save(Document, true);

  TpdfDict* info = Document->InfoDict(true);
  info->PutName("Trapped", "False");
  // Dates that exist are kept; both missing ones get the same moment that the metadata used.
  if (!info->Has("CreationDate")) info->Put("CreationDate", TpdfString::FromAscii(PdfDateString(now)));
  if (!info->Has("ModDate")) info->Put("ModDate", TpdfString::FromAscii(PdfDateString(now)));
  // The removals matter when a file made for one target is converted to another: a PDF/X-1a
  // conformance entry left behind would contradict the new identification.
  if (PdfXIsX4Family(v))
    info->Remove("GTS_PDFXVersion");
  else
    info->PutText("GTS_PDFXVersion", value);
  if (v == pxX1a)
    info->PutText("GTS_PDFXConformance", "PDF/X-1a:2003");
  else
    info->Remove("GTS_PDFXConformance");

  if (v == pxVT1) PdfVTAddDocumentParts(Document, notes);
  // Set at the end, after the steps that add or remove objects. X-1a and X-3 are built on PDF 1.4
  // and X-6 on PDF 2.0; the remaining targets here use 1.6.
  if (v == pxX1a || v == pxX3)
    SetFileVersion(Document, "1.4");
  else if (v == pxX6)
    SetFileVersion(Document, "2.0");
  else
    AtLeast16(Document);

  // What stays blocking is reported, so the caller does not take the identification as proof.
  TpdfPreflightOptions check = TpdfPreflightOptions::Create(v);
  check.MaxInk = 0;
  check.MinImageDpi = 0;
  // Findings below error severity are not passed on. A page that could not be flattened therefore
  // shows up twice, by its own note and by this check.
  for (const TpdfPreflightIssue& i : PdfPreflight(Document, check, nullptr))
    if (i.Severity == psError)
      notes.push_back(RtlTrFmt("Bleibt blockierend: %s", {i.Text}));
  return notes;
}
