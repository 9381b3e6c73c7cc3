// Generated pages the HTML benchmarks share: a help page of 200 KB, a mail-style page of 2 MB
// (nested layout tables, legacy font elements) and the same mail with long style attributes.
// Chromium beside them: the milliseconds its closing script reports in the page title.
#pragma once

#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <string>

namespace zef::bench {

inline std::string HelpPage() {
  std::string s = "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>Hilfe</title><style>"
                  "body{font-family:sans-serif} h2{color:#246} td{padding:4px}</style></head><body>";
  for (int i = 0; s.size() < 200 * 1024; ++i) {
    s += "<h2 id=\"s" + std::to_string(i) + "\">Abschnitt " + std::to_string(i) + "</h2>";
    s += "<p>Mit <b>Seiten &amp; Formularen</b> arbeiten Sie &uuml;ber die <a href=\"#s" + std::to_string(i + 1) +
         "\">n&auml;chste Seite</a>; Tastenk&uuml;rzel <code>Strg+P</code> &ndash; siehe unten.</p>";
    s += "<ul><li>Erster Punkt<li>Zweiter Punkt mit <i>Betonung</i><li>Dritter &euro; Punkt</ul>";
    s += "<table><tr><th>Befehl<th>Wirkung<tr><td>Öffnen<td>Lädt eine Datei<tr><td>Speichern<td>Schreibt sie</table>";
  }
  return s + "</body></html>";
}

inline std::string MailPage() {
  std::string s = "<html><head><style>@media screen{.x{color:red}} #outlook a{padding:0}</style>"
                  "<!--[if mso]><xml><o:OfficeDocumentSettings/></xml><![endif]--></head><body>";
  for (int i = 0; s.size() < 2 * 1024 * 1024; ++i) {
    s += "<table width=\"100%\" cellpadding=\"0\" style=\"border-collapse:collapse\"><tr><td align=\"center\">"
         "<table width=\"600\"><tr><td style=\"font-family:Arial;font-size:14px;color:#333\">"
         "<font face=\"Arial\">Sehr geehrte Damen&nbsp;und&nbsp;Herren, Ihre Bestellung Nr. " +
         std::to_string(i) + " &ndash; <span style=\"color:#c00\">versandt</span>.</font><br>"
         "<img src=\"cid:logo\" width=\"120\" height=\"40\" alt=\"\"></td></tr></table></td></tr></table>\n";
  }
  return s + "</body></html>";
}

inline std::string StyledMailPage() {
  std::string s = "<html><head><style>@media screen{.x{color:red}} #outlook a{padding:0}</style></head><body>";
  for (int i = 0; s.size() < 2 * 1024 * 1024; ++i) {
    s += "<table width=\"100%\" cellpadding=\"0\" style=\"border-collapse:collapse;border:1px solid #e0e0e0;"
         "background:#f7f7f7 url(cid:bg) no-repeat\"><tr><td align=\"center\" style=\"padding:12px 24px;"
         "width:calc(100% - 48px)\"><table width=\"600\"><tr><td style=\"font-family:Arial, 'Helvetica Neue', "
         "sans-serif;font-size:14px;line-height:1.4;color:#333;margin:0 auto\">Sehr geehrte Damen und Herren, Ihre "
         "Bestellung Nr. " +
         std::to_string(i) + " &ndash; <span style=\"color:rgb(204, 0, 0);font:bold 12pt/18px Georgia\">versandt"
         "</span>.<br><img src=\"cid:logo\" width=\"120\" height=\"40\" style=\"max-width:min(120px, 100%);"
         "border-radius:4px\" alt=\"\"></td></tr></table></td></tr></table>\n";
  }
  return s + "</body></html>";
}

// Loads AHtml in headless Chromium (800 x 600) with AScript run just before </body>; the script
// writes its figures into the title as "T<a>|<b>...". Returns the title text after "T", empty
// when Chromium is missing or the page gave no figures.
inline std::string ChromiumTitleFigures(std::string AHtml, const std::string& AScript) {
  const std::string path = "/tmp/zef_html_bench_" + std::to_string(getpid()) + ".html";
  const size_t end = AHtml.rfind("</body>");
  AHtml.insert(end == std::string::npos ? AHtml.size() : end, "<script>" + AScript + "</script>");
  std::ofstream(path) << AHtml;
  const std::string cmd = "chromium --headless --no-sandbox --disable-gpu --window-size=800,600 --dump-dom file://" +
                          path + " 2>/dev/null";
  std::string out;
  if (FILE* p = popen(cmd.c_str(), "r")) {
    char buf[65536];
    for (size_t n; (n = fread(buf, 1, sizeof buf, p)) > 0;) out.append(buf, n);
    pclose(p);
  }
  std::remove(path.c_str());
  const size_t t = out.find("<title>T");
  if (t == std::string::npos) return {};
  const size_t e = out.find("</title>", t);
  return out.substr(t + 8, e == std::string::npos ? 64 : e - t - 8);
}

}  // namespace zef::bench
