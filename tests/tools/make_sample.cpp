// Writes samples/beispiel.pdf, the small German sample that scripts/demo reads:
// three pages of text in the standard fonts, made by our own engine.
#include <cstdio>
#include <string>
#include <vector>

#include "pdf/core/zefPdf.Document.h"
#include "pdf/core/zefPdf.Objects.h"

namespace {

// A WinAnsi string literal from UTF-8 text (the sample uses Latin-1 characters only).
std::string Lit(const std::string& utf8) {
  std::string out = "(";
  for (size_t i = 0; i < utf8.size(); ++i) {
    auto c = static_cast<unsigned char>(utf8[i]);
    unsigned cp = c;
    if (utf8.compare(i, 3, "\xE2\x82\xAC") == 0) {  // the euro sign is 0x80 in WinAnsi
      cp = 0x80;
      i += 2;
    } else if (c >= 0xC0 && i + 1 < utf8.size()) cp = ((c & 0x1F) << 6) | (static_cast<unsigned char>(utf8[++i]) & 0x3F);
    if (cp == '(' || cp == ')' || cp == '\\') out += '\\';
    if (cp >= 0x80) {
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\%03o", cp & 0xFF);
      out += buf;
    } else {
      out += static_cast<char>(cp);
    }
  }
  return out + ")";
}

}  // namespace

int main(int argc, char** argv) {
  const std::string out = argc > 1 ? argv[1] : "samples/beispiel.pdf";
  const std::vector<std::vector<std::string>> pages = {
      {"Willkommen bei zefPDF", "Dieses Beispiel zeigt die Textausgabe des Programms.",
       "Umlaute und Eszett: Äpfel, Öl, Übung, Größe, Straße.", "Preise: 12,50 € zuzüglich 19 % MwSt."},
      {"Zweite Seite", "Rechnung Nr. 2026-0042 vom 16.12.2026", "Zahlbar innerhalb von 14 Tagen ohne Abzug."},
      {"Dritte Seite", "Mit freundlichen Grüßen", "Ihr zefPDF-Team"},
  };
  auto doc = TpdfDocument::Create();
  for (size_t p = 0; p < pages.size(); ++p) {
    TpdfPage* page = doc->InsertPage(-1, TpdfRect::Create(0, 0, 595.28, 841.89));
    auto fonts = std::make_unique<TpdfDict>();
    for (const auto& [key, base] : {std::pair<const char*, const char*>{"F1", "Helvetica-Bold"}, {"F2", "Times-Roman"}}) {
      auto f = std::make_unique<TpdfDict>();
      f->PutName("Type", "Font");
      f->PutName("Subtype", "Type1");
      f->PutName("BaseFont", base);
      f->PutName("Encoding", "WinAnsiEncoding");
      fonts->Put(key, doc->AddRef(std::move(f)));
    }
    page->ResourcesForWrite()->Put("Font", std::move(fonts));
    std::string content = "BT\n/F1 18 Tf\n72 760 Td\n" + Lit(pages[p][0]) + " Tj\n/F2 12 Tf\n";
    for (size_t l = 1; l < pages[p].size(); ++l) content += "0 -24 Td\n" + Lit(pages[p][l]) + " Tj\n";
    content += "ET\n";
    page->SetContentData(TBytes(content.begin(), content.end()), true);
  }
  auto info = doc->InfoDict(true);
  info->PutText("Title", "zefPDF Beispiel");
  info->PutText("Producer", "zefPDF");
  doc->SaveToFile(out);
  std::printf("%s\n", out.c_str());
  return 0;
}
