// Office import: a generated DOCX of about 100 pages (headings, numbered lists, tables,
// links) and an XLSX sheet of 50,000 rows, each read and typeset into a new PDF.
#include <benchmark/benchmark.h>

#include <string>

#include "pdf/core/zefPdf.Document.h"
#include "pdf/office/zefPdf.Docx.h"
#include "pdf/office/zefPdf.Xlsx.h"
#include "platform/rtl/zefRtl.Zip.h"

namespace {

// Generates a DOCX and an XLSX package in memory as raw XML parts in a zip, then times importing
// them into new PDF documents. The two builders run once, before the timing loops, so only
// creating the document, the import and the save are measured. Parts refer to one another by ids,
// such as a style name, a list number or a relationship id, so an id changed in one part must be
// changed in the others too.
TBytes LongDocx() {
  std::string body;
  for (int i = 0; i < 220; ++i) {
    body += "<w:p><w:pPr><w:pStyle w:val=\"Heading1\"/></w:pPr><w:r><w:t>Abschnitt " + std::to_string(i + 1) +
            "</w:t></w:r></w:p>";
    // The sentence is split into runs so that bold text and a link fall in the middle of a
    // justified line. xml:space="preserve" keeps the blank at the end of a run; without it
    // "umfasst" and "mehrere" could run together.
    for (int p = 0; p < 3; ++p)
      body +=
          "<w:p><w:pPr><w:jc w:val=\"both\"/></w:pPr><w:r><w:t xml:space=\"preserve\">Die Lieferung vom 12. März "
          "umfasst </w:t></w:r><w:r><w:rPr><w:b/></w:rPr><w:t>mehrere Positionen</w:t></w:r><w:r><w:t xml:space="
          "\"preserve\">, deren Größe das übliche Maß übersteigt; Einzelheiten stehen auf </w:t></w:r>"
          "<w:hyperlink r:id=\"rWeb\"><w:r><w:t>unserer Seite</w:t></w:r></w:hyperlink><w:r><w:t>.</w:t></w:r></w:p>";
    // Both items use list number 1, as do those of the other sections, so the document has one
    // list of 440 items.
    for (int l = 0; l < 2; ++l)
      body += "<w:p><w:pPr><w:numPr><w:ilvl w:val=\"0\"/><w:numId w:val=\"1\"/></w:numPr></w:pPr><w:r><w:t>Punkt</w:t>"
              "</w:r></w:p>";
    body += "<w:tbl><w:tr><w:tc><w:p><w:r><w:t>Schrauben</w:t></w:r></w:p></w:tc><w:tc><w:p><w:r><w:t>100</w:t></w:r>"
            "</w:p></w:tc></w:tr><w:tr><w:tc><w:p><w:r><w:t>Muttern</w:t></w:r></w:p></w:tc><w:tc><w:p><w:r><w:t>4,50"
            "</w:t></w:r></w:p></w:tc></w:tr></w:tbl>";
  }
  // Both prefixes are declared on the root elements: w for the content, r for the link's r:id.
  const char* ns = "xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\" "
                   "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\"";
  TZipWriter z;
  z.Add("word/document.xml", std::string("<w:document ") + ns + "><w:body>" + body + "</w:body></w:document>");
  // The style id must match the one in the headings' w:pStyle. Sizes are in half-points, so 32
  // means 16 pt.
  z.Add("word/styles.xml", std::string("<w:styles ") + ns +
                               "><w:style w:styleId=\"Heading1\"><w:name w:val=\"heading 1\"/><w:rPr><w:b/>"
                               "<w:sz w:val=\"32\"/></w:rPr></w:style></w:styles>");
  // The lookup takes two steps: a paragraph's numId 1 names the w:num, which points to abstract
  // list 0 with its decimal format "%1.".
  z.Add("word/numbering.xml", std::string("<w:numbering ") + ns +
                                  "><w:abstractNum w:abstractNumId=\"0\"><w:lvl w:ilvl=\"0\"><w:numFmt w:val=\"decimal\"/>"
                                  "<w:lvlText w:val=\"%1.\"/></w:lvl></w:abstractNum><w:num w:numId=\"1\">"
                                  "<w:abstractNumId w:val=\"0\"/></w:num></w:numbering>");
  // External marks the target as an address outside the package, not a part in the zip.
  z.Add("word/_rels/document.xml.rels",
        "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\"><Relationship Id=\"rWeb\" "
        "Target=\"https://example.org/x\" TargetMode=\"External\"/></Relationships>");
  return z.Finish();
}

TBytes LongXlsx() {
  std::string rows;
  // Starts at 1 because spreadsheet rows and cell references such as A1 do.
  for (int r = 1; r <= 50000; ++r) {
    const std::string n = std::to_string(r);
    // Four kinds of cell per row: inline text, which needs no shared string table, an amount, a
    // date and a boolean. Row 3 holds "Posten 3", 3.750000, 44003 and 1. Dates are day numbers,
    // 44000 being 18 June 2020, and the remainder keeps them within 365 days.
    rows += "<row r=\"" + n + "\"><c r=\"A" + n + "\" t=\"inlineStr\"><is><t>Posten " + n + "</t></is></c><c r=\"B" + n +
            "\" s=\"1\"><v>" + std::to_string(r * 1.25) + "</v></c><c r=\"C" + n + "\" s=\"2\"><v>" +
            std::to_string(44000 + r % 365) + "</v></c><c r=\"D" + n + "\" t=\"b\"><v>" + std::to_string(r % 2) +
            "</v></c></row>";
  }
  const char* ns = "xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" "
                   "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\"";
  TZipWriter z;
  // The sheet's r:id leads through the relationships part to its file, whose path is relative to
  // xl/.
  z.Add("xl/workbook.xml", std::string("<workbook ") + ns + "><sheets><sheet name=\"A\" sheetId=\"1\" r:id=\"rId1\"/>"
                                                            "</sheets></workbook>");
  z.Add("xl/_rels/workbook.xml.rels",
        "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\"><Relationship Id=\"rId1\" "
        "Target=\"worksheets/sheet1.xml\"/></Relationships>");
  // A cell's s attribute is a position in cellXfs, so the order counts: 0 is the default, 1 uses
  // built-in format 4 (two decimals) for column B, and 2 uses format 14 (a date) for column C.
  z.Add("xl/styles.xml", std::string("<styleSheet ") + ns +
                             "><fonts><font><sz val=\"11\"/><name val=\"Calibri\"/></font></fonts><cellXfs><xf/>"
                             "<xf numFmtId=\"4\"/><xf numFmtId=\"14\"/></cellXfs></styleSheet>");
  z.Add("xl/worksheets/sheet1.xml", std::string("<worksheet ") + ns + "><sheetData>" + rows + "</sheetData></worksheet>");
  return z.Finish();
}

void BM_DocxToPdf(benchmark::State& state) {
  const TBytes docx = LongDocx();
  int64_t pages = 0;
  for (auto _ : state) {
    // A new document per iteration; in a reused one the pages would pile up and be counted again.
    auto doc = TpdfDocument::Create();
    PdfImportDocx(*doc, docx);
    pages += doc->PageCount();
    benchmark::DoNotOptimize(doc->SaveToBytes());
  }
  // Pages are summed over the iterations, and kIsRate divides the sum by the elapsed time.
  state.counters["pages/s"] = benchmark::Counter(static_cast<double>(pages), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_DocxToPdf)->Unit(benchmark::kMillisecond);

void BM_XlsxToPdf(benchmark::State& state) {
  const TBytes xlsx = LongXlsx();
  int64_t pages = 0;
  for (auto _ : state) {
    auto doc = TpdfDocument::Create();
    PdfImportXlsx(*doc, xlsx);
    pages += doc->PageCount();
    // Saving is part of the measured time, as in the DOCX case, so the figure covers the way from
    // the packed bytes to finished PDF bytes.
    benchmark::DoNotOptimize(doc->SaveToBytes());
  }
  state.counters["pages/s"] = benchmark::Counter(static_cast<double>(pages), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_XlsxToPdf)->Unit(benchmark::kMillisecond);

}  // namespace
