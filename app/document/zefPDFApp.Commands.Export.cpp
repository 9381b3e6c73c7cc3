// Export to page images and TIFF, and conversion of pictures, texts and office files to PDF.
#include "app/document/zefPDFApp.Commands.h"

#include <sys/resource.h>

#include <algorithm>
#include <functional>
#include <iterator>

#include "app/document/zefPDFApp.Document.h"
#include "app/services/zefPDFApp.I18n.h"
#include "pdf/core/zefPdf.Document.h"
#include "pdf/image/zefPdf.Images.h"
#include "pdf/image/zefPdf.Tiff.h"
#include "pdf/office/zefPdf.Docx.h"
#include "pdf/office/zefPdf.HtmlImport.h"
#include "pdf/office/zefPdf.Pptx.h"
#include "pdf/office/zefPdf.Xlsx.h"
#include "pdf/prepress/zefPdf.Export.Pages.h"
#include "pdf/prepress/zefPdf.Export.h"
#include "pdf/render/zefPdf.Render.Skia.h"
#include "platform/rtl/zefRtl.Files.h"
#include "platform/rtl/zefRtl.Unicode.h"

namespace {

[[noreturn]] void FormatUnavailable(const std::string& AFormat) {
  throw Exception(ZpTrFmt("Format %s ist in dieser Ausgabe nicht verfügbar.", {AFormat}));
}

// ---- Formats of the office, text and HTML engines ----
// Each row is wired to its engine when that engine is part of the build; an empty writer or
// importer raises "Format %s ist in dieser Ausgabe nicht verfügbar." for its format.

// Export: the bytes of the target file (texts as UTF-8 with a byte-order mark).
using TDocumentWriter =
    std::function<TBytes(TzpDocument& ADoc, const std::vector<int32_t>& APages, int32_t AResolution)>;
struct TExportFormat {
  const char* Format;
  TDocumentWriter Write;
};
TpdfExportOptions ExportOptions(TzpDocument& ADoc, const std::vector<int32_t>& APages, int32_t AResolution) {
  TpdfExportOptions o = TpdfExportOptions::Default();
  o.Pages = APages;
  if (AResolution > 0) o.ImageDpi = AResolution;
  o.Render = PdfSkiaRegionRenderer(ADoc.Pdf());
  return o;
}

// Texts go out as UTF-8 with a byte-order mark, so editors on every system read them right.
TBytes WithBom(const std::string& AText) {
  TBytes out(AText.size() + 3);
  out[0] = 0xEF;
  out[1] = 0xBB;
  out[2] = 0xBF;
  std::copy(AText.begin(), AText.end(), out.begin() + 3);
  return out;
}

const TExportFormat kExportFormats[] = {
    {"docx", [](TzpDocument& d, const std::vector<int32_t>& p, int32_t r) {
       return PdfExportDocx(d.Pdf(), ExportOptions(d, p, r));
     }},
    {"xlsx", [](TzpDocument& d, const std::vector<int32_t>& p, int32_t r) {
       return PdfExportXlsx(d.Pdf(), ExportOptions(d, p, r));
     }},
    {"pptx", [](TzpDocument& d, const std::vector<int32_t>& p, int32_t r) {
       return PdfExportPptx(d.Pdf(), ExportOptions(d, p, r));
     }},
    {"html", [](TzpDocument& d, const std::vector<int32_t>& p, int32_t r) {
       return WithBom(PdfExportHtml(d.Pdf(), ExportOptions(d, p, r)));
     }},
    {"txt", [](TzpDocument& d, const std::vector<int32_t>& p, int32_t r) {
       return WithBom(PdfExportText(d.Pdf(), ExportOptions(d, p, r)));
     }},
};

// Import, in the order the rules are tried: by extension (",.ext,.ext,") or by content.
using TDocumentImporter =
    std::function<void(TpdfDocument* APdf, const TBytes& AData, const std::string& AFileName)>;
struct TImportFormat {
  const char* Format;
  const char* Extensions;
  std::function<bool(const TBytes& AData)> Recognise;
  TDocumentImporter Import;
};
const TImportFormat kImportFormats[] = {
    {"xlsx", ",.xlsx,.xlsm,", PdfIsXlsx,
     [](TpdfDocument* APdf, const TBytes& AData, const std::string&) { PdfImportXlsx(*APdf, AData); }},
    {"pptx", ",.pptx,.pptm,.ppsx,", PdfIsPptx,
     [](TpdfDocument* APdf, const TBytes& AData, const std::string&) { PdfImportPptx(*APdf, AData); }},
    {"docx", ",.docx,.docm,", PdfIsDocx,
     [](TpdfDocument* APdf, const TBytes& AData, const std::string&) { PdfImportDocx(*APdf, AData); }},
    {"html", ",.html,.htm,.xhtml,", {},
     [](TpdfDocument* APdf, const TBytes& AData, const std::string& AFileName) {
       // Local pictures only from the HTML file's own folder.
       const size_t slash = AFileName.find_last_of('/');
       const std::string base = slash == std::string::npos ? "./" : AFileName.substr(0, slash + 1);
       PdfImportHtml(*APdf, PdfDecodeHtml(AData), base);
     }},
};

// ---- end of the engine formats ----

std::string LowerExtension(const std::string& AFileName) {
  const size_t slash = AFileName.find_last_of('/');
  const size_t dot = AFileName.rfind('.');
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return {};
  return LowerCase(AFileName.substr(dot));
}

bool IsPicture(const TBytes& AData) {
  return PdfIsTiff(AData) || (AData.size() >= 4 && AData[0] == 0xFF && AData[1] == 0xD8) ||
         (AData.size() >= 9 && AData[0] == 0x89 && AData[1] == 'P' && AData[2] == 'N' && AData[3] == 'G');
}

// How many page images may wait unnamed at once, each in an open file: a quarter of what the
// process may open.
size_t PagesWaitingAtMost(size_t APages) {
  rlimit limit{};
  const rlim_t soft = ::getrlimit(RLIMIT_NOFILE, &limit) == 0 ? limit.rlim_cur : 1024;
  return std::min(APages, static_cast<size_t>(std::clamp<rlim_t>(soft / 4, 8, 4096)));
}

ISkImage RenderPage(TpdfDocument* APdf, int32_t APage, int32_t AResolution) {
  ISkImage img = PdfRenderPageToImage(APdf, APage, nullptr, AResolution / 72.0);
  if (!img) throw Exception(ZpTrFmt("Seite %d konnte nicht als Bild gerendert werden.", {APage + 1}));
  return img;
}

}  // namespace

std::vector<std::string> ZpExportDocument(TzpDocument& ADoc, const std::string& AFormat, const std::string& ATarget,
                                          int32_t AResolution, const std::vector<int32_t>& APages,
                                          std::vector<std::unique_ptr<TPendingNewFile>>* APending) {
  TpdfDocument* pdf = ADoc.Pdf();
  if (!pdf) throw Exception(ZpTr("Das Dokument enthält kein PDF."));
  std::vector<std::unique_ptr<TPendingNewFile>> files;
  // Named by the caller, or here once every file is whole.
  auto finish = [&] {
    if (APending)
      std::move(files.begin(), files.end(), std::back_inserter(*APending));
    else
      LinkPendingReplacements(files);
    files.clear();
  };
  const std::string format = LowerCase(AFormat);
  for (const TExportFormat& f : kExportFormats) {
    if (format != f.Format) continue;
    if (!f.Write) FormatUnavailable(format);
    files.push_back(TPendingNewFile::WriteReplacement(ATarget, f.Write(ADoc, APages, AResolution)));
    finish();
    return {ATarget};
  }
  // Below 1 dpi every page would come out as a single pixel.
  if (AResolution < 1) throw Exception(ZpTrFmt("Ungültige Auflösung: %d dpi.", {AResolution}));
  std::vector<int32_t> pages = APages;
  if (pages.empty())
    for (int32_t i = 0; i < pdf->PageCount(); ++i) pages.push_back(i);

  if (format == "tif") {
    // Page by page: one raster at a time, only the compressed pages are kept.
    TpdfTiffWriter tiff(tcRgb, tzDeflate);
    for (int32_t p : pages) {
      ISkImage img = RenderPage(pdf, p, AResolution);
      const TBytes px = PdfSkImagePixels(img);
      if (px.empty()) throw Exception(ZpTrFmt("Seite %d konnte nicht als Bild gerendert werden.", {p + 1}));
      tiff.AddPage(img->Width(), img->Height(), px, AResolution);
    }
    files.push_back(TPendingNewFile::WriteReplacement(ATarget, tiff.Finish()));
    finish();
    return {ATarget};
  }

  // Page images; only "jpg" selects JPEG, every other word PNG.
  const bool jpeg = format == "jpg";
  const size_t slash = ATarget.find_last_of('/');
  const std::string folder = slash == std::string::npos ? std::string() : ATarget.substr(0, slash + 1);
  const std::string name = ATarget.substr(folder.size());
  const size_t dot = name.rfind('.');
  const std::string stem = dot == std::string::npos ? name : name.substr(0, dot);
  const std::string ext = dot == std::string::npos ? std::string() : name.substr(dot);
  // Every page waits unnamed in an open file; beyond what the process may open, the pages
  // written so far wait under hidden names of their own, closed. No page takes its name before
  // the last is whole, so the set is never part old and part new.
  const size_t group = PagesWaitingAtMost(pages.size());
  std::vector<std::string> written;
  size_t open = 0;  // the last pages of files, still open
  for (int32_t p : pages) {
    const TBytes data = PdfSkImageEncode(RenderPage(pdf, p, AResolution), jpeg, 90);
    if (data.empty()) throw Exception(ZpTrFmt("Seite %d konnte nicht als Bild gerendert werden.", {p + 1}));
    const std::string path = pages.size() == 1 ? ATarget : folder + Format("%s_%.3d%s", {stem, p + 1, ext});
    files.push_back(TPendingNewFile::WriteReplacement(path, data));
    if (++open >= group && written.size() + 1 < pages.size()) {
      std::vector<TPendingNewFile*> waiting;
      for (size_t i = files.size() - open; i < files.size(); ++i) waiting.push_back(files[i].get());
      SyncPendingNewFiles(waiting);
      for (TPendingNewFile* f : waiting) f->Park();
      open = 0;
    }
    written.push_back(path);
  }
  finish();
  return written;
}

TBytes ZpImagesToPdf(const std::vector<std::string>& AFiles) {
  std::vector<TBytes> pictures;
  pictures.reserve(AFiles.size());
  for (const std::string& f : AFiles) pictures.push_back(ReadAllBytes(f));
  auto doc = TpdfDocument::Create();
  PdfAddImagePages(doc.get(), pictures, ipImage);
  return doc->SaveToBytes();
}

TBytes ZpConvertToPdf(const std::string& AFileName, const TBytes& AData) {
  const std::string ext = LowerExtension(AFileName);
  auto doc = TpdfDocument::Create();
  if (IsPicture(AData)) {
    PdfAddImagePages(doc.get(), {AData}, ipImage);
    return doc->SaveToBytes();
  }
  if (ext == ".txt" || ext == ".text" || ext == ".log" || ext == ".csv") {
    std::string_view text(reinterpret_cast<const char*>(AData.data()), AData.size());
    // The byte-order mark is no character of the text.
    if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
    PdfAddTextPages(doc.get(), Utf8Sanitized(text), ipA4, 11);
    return doc->SaveToBytes();
  }
  for (const TImportFormat& f : kImportFormats) {
    const bool byName = !ext.empty() && std::string_view(f.Extensions).find("," + ext + ",") != std::string_view::npos;
    if (!byName && !(f.Recognise && f.Recognise(AData))) continue;
    if (!f.Import) FormatUnavailable(f.Format);
    f.Import(doc.get(), AData, AFileName);
    return doc->SaveToBytes();
  }
  return {};
}
