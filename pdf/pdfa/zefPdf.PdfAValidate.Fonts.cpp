// Validator checks of font dictionaries: type, subtype, base font, widths, the kind of
// embedded program, CID system info, CMap embedding and TrueType encodings.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <unordered_set>

#include "pdf/core/zefPdf.Document.h"
#include "pdf/core/zefPdf.Parser.h"
#include "pdf/pdfa/zefPdf.PdfAValidate.h"
#include "pdf/text/zefPdf.CMap.h"
#include "pdf/text/zefPdf.Content.h"
#include "pdf/text/zefPdf.Encoding.h"
#include "pdf/text/zefPdf.Font.h"
#include "pdf/text/zefPdf.FontProgram.h"
#include "pdf/text/zefPdf.GlyphList.h"
#include "pdf/text/zefPdf.Std14.h"
#include "pdf/text/zefPdf.TrueType.h"
#include "platform/rtl/zefRtl.SysUtils.h"
#include "platform/rtl/zefRtl.Unicode.h"
#include "platform/rtl/zefRtl.Translate.h"

namespace {

bool InAgl(const std::string& AName) {
  const char* const* end = PdfAglTable.Names + PdfAglTable.Count;
  const char* const* at =
      std::lower_bound(PdfAglTable.Names, end, AName, [](const char* a, const std::string& b) { return std::strcmp(a, b.c_str()) < 0; });
  return at != end && AName == *at;
}

// The predefined CMaps of PDF 1.7 (ISO 32000-1, Table 118), without the two Identity ones.
constexpr std::string_view kPredefinedCMaps[] = {
    "GB-EUC-H", "GB-EUC-V", "GBpc-EUC-H", "GBpc-EUC-V", "GBK-EUC-H", "GBK-EUC-V", "GBKp-EUC-H", "GBKp-EUC-V",
    "GBK2K-H", "GBK2K-V", "UniGB-UCS2-H", "UniGB-UCS2-V", "UniGB-UTF16-H", "UniGB-UTF16-V", "B5pc-H", "B5pc-V",
    "HKscs-B5-H", "HKscs-B5-V", "ETen-B5-H", "ETen-B5-V", "ETenms-B5-H", "ETenms-B5-V", "CNS-EUC-H", "CNS-EUC-V",
    "UniCNS-UCS2-H", "UniCNS-UCS2-V", "UniCNS-UTF16-H", "UniCNS-UTF16-V", "83pv-RKSJ-H", "90ms-RKSJ-H", "90ms-RKSJ-V",
    "90msp-RKSJ-H", "90msp-RKSJ-V", "90pv-RKSJ-H", "Add-RKSJ-H", "Add-RKSJ-V", "EUC-H", "EUC-V", "Ext-RKSJ-H",
    "Ext-RKSJ-V", "H", "V", "UniJIS-UCS2-H", "UniJIS-UCS2-V", "UniJIS-UCS2-HW-H", "UniJIS-UCS2-HW-V", "UniJIS-UTF16-H",
    "UniJIS-UTF16-V", "KSC-EUC-H", "KSC-EUC-V", "KSCms-UHC-H", "KSCms-UHC-V", "KSCms-UHC-HW-H", "KSCms-UHC-HW-V",
    "KSCpc-EUC-H", "UniKS-UCS2-H", "UniKS-UCS2-V", "UniKS-UTF16-H", "UniKS-UTF16-V"};

// Registry and Ordering may be written as strings or names.
std::string TextOf(TpdfDocument* ADoc, TpdfObject* AObject) {
  TpdfObject* o = ADoc->Resolve(AObject);
  if (auto* s = PdfCast<TpdfString>(o)) return std::string(s->Bytes().begin(), s->Bytes().end());
  if (auto* n = PdfCast<TpdfName>(o)) return n->Value();
  return {};
}

int32_t RoundedEven(TpdfDocument* ADoc, TpdfObject* AObject, double ADefault) {
  auto* n = PdfCast<TpdfNumber>(ADoc->Resolve(AObject));
  const double v = n ? n->Value() : ADefault;
  if (!std::isfinite(v) || std::fabs(v) > 2147483647.0) return 0;
  return static_cast<int32_t>(std::nearbyint(v));
}

bool IsSimpleFont(const std::string& ASubtype) {
  return ASubtype == "Type1" || ASubtype == "MMType1" || ASubtype == "TrueType" || ASubtype == "Type3";
}

// The width of a Type 3 code as the Widths array writes it, in glyph space; -1 when the
// array has no number for the code.
double Type3DictWidth(TpdfDocument* ADoc, TpdfDict* AFont, uint32_t ACode) {
  TpdfArray* widths = ADoc->ResolveArray(AFont->Get("Widths"));
  if (!widths) return -1;
  const int64_t at = static_cast<int64_t>(ACode) - RoundedEven(ADoc, AFont->Get("FirstChar"), 0);
  if (at < 0 || at >= static_cast<int64_t>(widths->Count())) return -1;
  auto* n = PdfCast<TpdfNumber>(ADoc->Resolve(widths->Items(static_cast<int32_t>(at))));
  return n && std::isfinite(n->Value()) ? n->Value() : -1;
}

// The width that the glyph procedure's d0 or d1 sets, in glyph space; -1 when there is
// no procedure, it starts with another operator, or it cannot be read.
double Type3ProcWidth(TpdfDocument* ADoc, TpdfDict* AFont, const std::string& AGlyphName) {
  TpdfDict* procs = ADoc->ResolveDict(AFont->Get("CharProcs"));
  if (!procs || AGlyphName.empty()) return -1;
  TpdfStream* proc = ADoc->ResolveStream(procs->Get(AGlyphName));
  if (!proc) return -1;
  try {
    TpdfContentParser parser(ADoc->StreamData(proc));
    std::string op;
    if (!parser.Next(op) || (PdfOpOf(op) != TpdfOp::d0 && PdfOpOf(op) != TpdfOp::d1) || parser.Operands().empty())
      return -1;
    auto* w = PdfCast<TpdfNumber>(parser.Operands()[0].get());
    return w && std::isfinite(w->Value()) ? w->Value() : -1;
  } catch (const std::exception&) {
    return -1;
  }
}

}  // namespace

void TValidator::CheckFont(TpdfDict* AFont, int32_t ADepth) {
  if (!AFont || ADepth > 1 || !FChecked.insert(AFont).second) return;
  auto directName = [](TpdfDict* d, std::string_view key) {
    auto* n = PdfCast<TpdfName>(d->Get(key));
    return n ? n->Value() : std::string();
  };
  const std::string subtype = directName(AFont, "Subtype");
  const std::string baseFont = FDoc->ResolveName(AFont->Get("BaseFont"), "");
  TpdfDict* descriptor = DictOf(AFont->Get("FontDescriptor"));
  if (directName(AFont, "Type") != "Font") AddIssue(66, RtlTr("Schriftverzeichnis ohne /Type /Font."));
  if (!IsSimpleFont(subtype) && subtype != "Type0" && subtype != "CIDFontType0" && subtype != "CIDFontType2")
    AddIssue(67, RtlTrFmt("Unbekannte Schriftart: %s", {subtype}));
  if (subtype != "Type3" && baseFont.empty()) AddIssue(68, RtlTr("Schrift ohne /BaseFont."));
  // Font names are UTF-8.
  CheckUtf8Name(baseFont);
  if (descriptor) CheckUtf8Name(FDoc->ResolveName(descriptor->Get("FontName"), ""));

  if (IsSimpleFont(subtype)) {
    const bool embedded =
        descriptor && (descriptor->Has("FontFile") || descriptor->Has("FontFile2") || descriptor->Has("FontFile3"));
    const bool standard = PdfStd14Index(PdfStripSubsetPrefix(baseFont)) >= 0 && !embedded;
    if (!standard) {
      if (!AFont->Has("FirstChar")) AddIssue(69, RtlTr("Schrift ohne /FirstChar."));
      if (!AFont->Has("LastChar")) AddIssue(70, RtlTr("Schrift ohne /LastChar."));
      const int32_t first = RoundedEven(FDoc, AFont->Get("FirstChar"), 0);
      const int32_t last = RoundedEven(FDoc, AFont->Get("LastChar"), -1);
      TpdfArray* widths = FDoc->ResolveArray(AFont->Get("Widths"));
      if (!widths || static_cast<int64_t>(widths->Count()) != static_cast<int64_t>(last) - first + 1)
        AddIssue(71, RtlTr("Schrift: /Widths fehlt oder hat falsche Länge."));
    }
  }

  if (subtype == "Type0") {
    TpdfArray* descendants = FDoc->ResolveArray(AFont->Get("DescendantFonts"));
    TpdfDict* descendant = descendants && descendants->Count() > 0 ? DictOf(descendants->Items(0)) : nullptr;
    TpdfObject* encoding = FDoc->Resolve(AFont->Get("Encoding"));
    auto* cmapName = PdfCast<TpdfName>(encoding);
    const std::string cmap = cmapName ? cmapName->Value() : std::string();
    if (descendant && cmap != "Identity-H" && cmap != "Identity-V") {
      TpdfDict* fontInfo = DictOf(descendant->Get("CIDSystemInfo"));
      auto* cmapStream = PdfCast<TpdfStream>(encoding);
      TpdfDict* cmapInfo = cmapStream ? DictOf(cmapStream->Dict()->Get("CIDSystemInfo")) : nullptr;
      // From part 2 on the CMap's Supplement must also reach the CIDFont's.
      const auto supplement = [&](TpdfDict* AInfo) { return FDoc->ResolveNumber(AInfo->Get("Supplement"), 0); };
      if (fontInfo && cmapInfo &&
          (TextOf(FDoc, fontInfo->Get("Registry")) != TextOf(FDoc, cmapInfo->Get("Registry")) ||
           TextOf(FDoc, fontInfo->Get("Ordering")) != TextOf(FDoc, cmapInfo->Get("Ordering")) ||
           (FPart >= 2 && supplement(fontInfo) > supplement(cmapInfo))))
        AddIssue(73, RtlTr("CIDSystemInfo von CIDFont und CMap verschieden."));
      // From part 2 on a CMap given by name must be one of the predefined ones of PDF.
      if (cmapName && (FPart == 1 || !InArray(kPredefinedCMaps, cmap))) AddIssue(75, RtlTrFmt("CMap nicht eingebettet: %s", {cmap}));
    }
    // An embedded CMap may name no CID above 65535, used or not: the limit keeps the CMap
    // itself readable.
    // The CMap dictionary's WMode (0 when absent) is the one its program sets.
    if (auto* cmapStream = PdfCast<TpdfStream>(encoding)) {
      const TpdfDecodeResult data = FDoc->DecodeStream(cmapStream);
      std::unique_ptr<TpdfCMap> parsed;
      try {
        parsed = TpdfCMap::Parse(data.Data, false);
      } catch (const EpdfError&) {
      }
      if (parsed && FPart <= 3 && parsed->LargestCid() > 65535)
        AddIssue(159, RtlTrFmt("CMap mit einer CID größer als 65535: %d", {static_cast<int64_t>(parsed->LargestCid())}));
      const int32_t wmode = FDoc->ResolveInt(cmapStream->Dict()->Get("WMode"), 0);
      if (parsed && (wmode == 1) != parsed->Vertical())
        AddIssue(172, RtlTrFmt("CMap: /WMode %d im Verzeichnis, %d im Programm.", {wmode, parsed->Vertical() ? 1 : 0}));
      // An embedded CMap may build only on a predefined one: by its UseCMap entry or the
      // program's usecmap.
      const auto predefined = [](const std::string& AName) {
        return AName == "Identity-H" || AName == "Identity-V" || InArray(kPredefinedCMaps, AName);
      };
      std::string used;
      if (TpdfObject* use = FDoc->Resolve(cmapStream->Dict()->Get("UseCMap"))) {
        auto* n = PdfCast<TpdfName>(use);
        if (!n || !predefined(n->Value())) used = n ? n->Value() : std::string("UseCMap");
      }
      try {
        TpdfLexer lex(data.Data, 0);
        std::string last;
        for (TpdfToken t = lex.NextToken(); used.empty() && t.Kind != tkEof; t = lex.NextToken()) {
          if (t.Kind == tkName) last = t.Text;
          else if (t.IsKeyword("usecmap") && !predefined(last)) used = last;
        }
      } catch (const EpdfError&) {
      }
      if (!used.empty()) AddIssue(178, RtlTrFmt("CMap baut auf einer nicht vordefinierten CMap auf: %s", {used}));
    }
    // A descendant is a CIDFont, never a Type 0 font again: one level is enough.
    if (descendant) CheckFont(descendant, ADepth + 1);
  } else if (descriptor) {
    if (TpdfStream* ff3 = FDoc->ResolveStream(descriptor->Get("FontFile3"))) {
      const std::string kind = ff3->Dict()->NameValue("Subtype", "");
      if (kind != "Type1C" && kind != "CIDFontType0C" && !(kind == "OpenType" && FPart >= 2))
        AddIssue(72, RtlTrFmt("FontFile3 mit unzulässigem /Subtype: %s", {kind}));
    }
    if (subtype == "CIDFontType2" && !AFont->Has("CIDToGIDMap") && FPart == 1 && descriptor->Has("FontFile2"))
      FCidMapPending.push_back(AFont);
    else if (subtype == "CIDFontType2" && !AFont->Has("CIDToGIDMap") && (descriptor->Has("FontFile2") || FPart == 1))
      AddIssue(74, RtlTr("CIDFontType2 ohne /CIDToGIDMap."));
    // A map given by name can only be Identity.
    if (subtype == "CIDFontType2" && FPart >= 2)
      if (auto* map = PdfCast<TpdfName>(FDoc->Resolve(AFont->Get("CIDToGIDMap"))); map && map->Value() != "Identity")
        AddIssue(74, RtlTr("CIDFontType2 mit /CIDToGIDMap ungleich Identity."));
    if (subtype == "TrueType") {
      TpdfObject* encoding = FDoc->Resolve(AFont->Get("Encoding"));
      auto* flagsNum = PdfCast<TpdfNumber>(FDoc->Resolve(descriptor->Get("Flags")));
      const int64_t flags = flagsNum && std::isfinite(flagsNum->Value()) ? static_cast<int64_t>(flagsNum->Value()) : 0;
      if ((flags & 4) == 0) {
        auto* encName = PdfCast<TpdfName>(encoding);
        TpdfDict* encDict = encName ? nullptr : DictOf(encoding);
        std::string base = encName ? encName->Value() : encDict ? FDoc->ResolveName(encDict->Get("BaseEncoding"), "") : "";
        // From part 2 on Differences may name only glyphs of the Adobe Glyph List.
        bool foreignName = false;
        if (TpdfArray* diff = FPart >= 2 && encDict ? FDoc->ResolveArray(encDict->Get("Differences")) : nullptr)
          for (int32_t i = 0; i < diff->Count() && !foreignName; ++i)
            if (auto* n = PdfCast<TpdfName>(FDoc->Resolve(diff->Items(i)))) foreignName = !InAgl(n->Value());
        if ((base != "MacRomanEncoding" && base != "WinAnsiEncoding") || (FPart == 1 && encDict && encDict->Has("Differences")) ||
            foreignName)
          AddIssue(81, RtlTr("Nicht-symbolische TrueType-Schrift ohne MacRoman- oder WinAnsi-Kodierung."));
      } else if (encoding) {
        AddIssue(82, RtlTr("Symbolische TrueType-Schrift mit /Encoding."));
      }
    }
  }
}

void TValidator::NoteFontUse(TpdfDict* AFont, int32_t AMode, const std::vector<uint8_t>& ABytes) {
  if (!AFont) return;
  auto [it, added] = FFontIndex.try_emplace(AFont, FFonts.size());
  if (added) FFonts.emplace_back(AFont, TFontUse());
  TFontUse& use = FFonts[it->second].second;
  const bool visible = AMode != 3;
  if (visible) use.Rendered = true;
  TpdfFont* font = FFontCache->Get(AFont);
  if (!font) return;
  for (const TpdfCharCode& c : font->ReadCodes(ABytes)) {
    bool& shown = use.Codes.try_emplace(c.Code, false).first->second;
    shown = shown || visible;
  }
}

void TValidator::CheckFonts() {
  for (const auto& [dict, use] : FFonts) CheckFontUse(dict, use);
  if (FCidMapPending.empty()) return;
  // In part 1 a font that shows text only invisibly (mode 3) needs no CIDToGIDMap.
  std::unordered_set<const TpdfDict*> visible, invisible;
  for (const auto& [dict, use] : FFonts)
    if (TpdfArray* kids = FDoc->ResolveArray(dict->Get("DescendantFonts")); kids && kids->Count() > 0)
      if (TpdfDict* kid = DictOf(kids->Items(0))) (use.Rendered ? visible : invisible).insert(kid);
  for (TpdfDict* font : FCidMapPending)
    if (visible.contains(font) || !invisible.contains(font)) AddIssue(74, RtlTr("CIDFontType2 ohne /CIDToGIDMap."));
}

// Embedding, Unicode values and the cmap of an embedded TrueType program of a font that
// showed text, CIDSet and CharSet of subsets, glyphs and widths against the embedded
// program, and the widths of Type 3 glyph procedures.
void TValidator::CheckFontUse(TpdfDict* AFont, const TFontUse& AUse) {
  TpdfFont* font = FFontCache->Get(AFont);
  if (!font) return;
  const std::string& base = font->BaseFont();
  auto* subtype = PdfCast<TpdfName>(AFont->Get("Subtype"));
  if (subtype && subtype->Value() == "Type3") {
    for (const auto& [code, shown] : AUse.Codes) {
      if (!shown) continue;
      const double d = Type3DictWidth(FDoc, AFont, code);
      const double r = d < 0 ? -1 : Type3ProcWidth(FDoc, AFont, font->GlyphName(code));
      if (d >= 0 && r >= 0 && std::fabs(d - r) > 1)
        AddIssue(80, RtlTrFmt("Type3-Schrift: Breite %g im Verzeichnis, %g in der Glyphenprozedur.", {d, r}));
    }
    if (FPart == 1 && FLevel == u'A' && !AUse.Codes.empty() && !AFont->Has("ToUnicode"))
      AddIssue(85, RtlTr("Type3-Schrift ohne /ToUnicode."));
    return;
  }
  if (AUse.Rendered && !font->FontFile()) {
    AddIssue(76, RtlTrFmt("Schrift \"%s\" ist nicht eingebettet.", {base}));
    return;
  }
  const bool levelA = FLevel == u'A' || FLevel == u'U';
  // In part 4 the rule on the values 0, FEFF and FFFE holds only where a ToUnicode map gives them.
  const bool checkValues = levelA || (FPart == 4 && font->ToUnicodeMap());
  // A CID font of one of Adobe's four CJK collections maps to Unicode through the collection.
  bool cjk = false;
  if (font->Kind() == fkType0)
    if (TpdfArray* kids = FDoc->ResolveArray(AFont->Get("DescendantFonts")); kids && kids->Count() > 0)
      if (TpdfDict* kid = DictOf(kids->Items(0)))
        if (TpdfDict* info = DictOf(kid->Get("CIDSystemInfo"))) {
          const std::string ordering = PdfATextOf(FDoc, FDoc->Resolve(info->Get("Ordering")));
          cjk = PdfATextOf(FDoc, FDoc->Resolve(info->Get("Registry"))) == "Adobe" &&
                (ordering == "GB1" || ordering == "CNS1" || ordering == "Japan1" || ordering == "Korea1");
        }
  for (const auto& [code, shown] : AUse.Codes) {
    std::string u = font->UnicodeStrict(code);
    if (u.empty() && font->Kind() != fkType0) u = std::string(1, '\0');
    if (levelA && u.empty() && !cjk) {
      AddIssue(85, RtlTrFmt("Schrift \"%s\": Zeichen ohne Unicode-Zuordnung.", {base}));
    } else if (checkValues && (u.find('\0') != std::string::npos || u.find("\xEF\xBB\xBF") != std::string::npos ||
                               u.find("\xEF\xBF\xBE") != std::string::npos)) {
      AddIssue(86, RtlTrFmt("Schrift \"%s\": Unicode-Wert 0, FEFF oder FFFE.", {base}));
    }
  }
  if (!font->FontFile()) return;
  std::unique_ptr<TpdfTrueType> sfnt;
  // Type 1 and CFF programs, also the "CFF " table of an OpenType font.
  std::unique_ptr<TpdfFontProgram> program;
  LoadFontProgram(FDoc, font, sfnt, program);
  if (!sfnt && !program) {
    CheckSubsetSets(AFont, font, nullptr, nullptr, AUse);
    return;  // an unreadable program gives no program finding
  }
  const bool glyf = sfnt && !sfnt->HasTable("CFF ");
  const bool trueType = glyf && subtype && subtype->Value() == "TrueType";
  const std::vector<uint32_t> tables = glyf ? CmapSubtables(sfnt->TableSpan("cmap")) : std::vector<uint32_t>();
  auto has = [&](uint32_t APlatform, uint32_t AEncoding) {
    return std::find(tables.begin(), tables.end(), APlatform << 16 | AEncoding) != tables.end();
  };
  if (trueType && (font->Flags() & 4) != 0) {
    const bool refused = (FPart == 1 && tables.size() != 1) ||
                         ((FPart == 2 || FPart == 3) && tables.size() != 1 && !has(3, 0)) ||
                         (FPart == 4 && !has(3, 0) && !has(1, 0));
    if (refused) AddIssue(83, RtlTr("Symbolische TrueType-Schrift: cmap-Tabelle unzulässig."));
  } else if (trueType) {
    const bool refused = ((FPart == 2 || FPart == 3) && (tables.empty() || (has(3, 0) && tables.size() < 2))) ||
                         (FPart == 4 && !has(3, 1) && !has(1, 0));
    if (refused) AddIssue(84, RtlTr("Nicht-symbolische TrueType-Schrift ohne passende cmap."));
  }
  CheckSubsetSets(AFont, font, sfnt.get(), program.get(), AUse);
  // Glyph presence and widths of the visibly shown codes; from part 2 on, .notdef may not be
  // referenced in any rendering mode.
  for (const auto& [code, shown] : AUse.Codes) {
    if (!shown && FPart == 1) continue;
    double p = -1;
    const int32_t gid = ProgramGlyph(font, sfnt.get(), program.get(), code, p);
    const bool found = gid >= 0;
    // The glyph name counts where the lookup went by name (not through a symbol cmap).
    const bool byName = font->Kind() != fkType0 && (program || !sfnt->HasCmap(3, 0));
    const std::string name = byName ? font->GlyphName(code) : std::string();
    if (!shown) {
      if (!found && (font->Kind() == fkType0 || name.empty() || name == ".notdef"))
        AddIssue(87, RtlTrFmt("Schrift \"%s\": Verweis auf .notdef.", {base}));
      continue;
    }
    const double w = font->Width(code);
    if (found) {
      // A CID whose glyph slot a subset left without an outline or width is a glyph the program
      // lacks, not a width that disagrees.
      const bool emptySlot = font->Kind() == fkType0 && glyf && sfnt->GlyphSpan(static_cast<uint16_t>(gid)).empty() && p == 0;
      if (emptySlot && w > 0)
        AddIssue(77, RtlTrFmt("Schrift \"%s\": Glyphe fehlt im Schriftprogramm.", {base}));
      else if (p >= 0 && std::fabs(w - p) > 1)
        AddIssue(80, RtlTrFmt("Schrift \"%s\": Breite %g im Verzeichnis, %g im Schriftprogramm.", {base, w, p}));
      continue;
    }
    AddIssue(77, RtlTrFmt("Schrift \"%s\": Glyphe fehlt im Schriftprogramm.", {base}));
    if (font->Kind() == fkType0 || name.empty() || name == ".notdef")
      AddIssue(87, RtlTrFmt("Schrift \"%s\": Verweis auf .notdef.", {base}));
    if (glyf && sfnt->NumGlyphs() > 0) {
      const double z = sfnt->Advance1000(0);
      if (std::fabs(w - z) > 1) AddIssue(80, RtlTrFmt("Schrift \"%s\": Breite %g im Verzeichnis, .notdef %g.", {base, w, z}));
    }
  }
}

void TValidator::CheckSubsetSets(TpdfDict* AFont, TpdfFont* AInfo, TpdfTrueType* ASfnt, TpdfFontProgram* AProgram, const TFontUse& AUse) {
  TpdfDict* descriptor = AInfo->Descriptor();
  auto* baseName = PdfCast<TpdfName>(FDoc->Resolve(AFont->Get("BaseFont")));
  const bool subset = baseName && baseName->Value().size() > 7 && baseName->Value()[6] == '+';
  if (!descriptor || !subset) return;
  if (AInfo->Kind() == fkType0 && FPart <= 3) {
    TpdfStream* set = FDoc->ResolveStream(descriptor->Get("CIDSet"));
    if (!set) {
      if (FPart == 1) AddIssue(79, RtlTr("CID-Teilmenge ohne /CIDSet."));
      return;
    }
    const TBytes bits = FDoc->StreamData(set);
    auto listed = [&](int32_t ACid) {
      const size_t at = static_cast<size_t>(ACid) / 8;
      return at < bits.size() && (bits[at] & (0x80 >> (ACid % 8))) != 0;
    };
    // A CFF program names its glyphs by CID: each CID it holds must be listed.
    if (AProgram && !(ASfnt && ASfnt->HasTable("glyf"))) {
      const int32_t glyphs = AProgram->GlyphCount();
      int32_t seen = 0;
      for (int32_t cid = 1; cid <= 65535 && seen < glyphs - 1; ++cid) {
        const int32_t gid = AProgram->GidByCid(cid);
        if (gid <= 0 || gid >= glyphs) continue;
        ++seen;
        if (!listed(cid)) {
          AddIssue(79, RtlTr("CIDSet nennt nicht alle CIDs des Schriftprogramms."));
          return;
        }
      }
      return;
    }
    if (!ASfnt || !AInfo->CidToGidIdentity()) return;
    const int32_t glyphs = ASfnt->NumGlyphs();
    // A subsetter keeps the numbering and empties the glyphs it drops: those are not present.
    const bool outlines = ASfnt->HasTable("glyf");
    for (int32_t cid = 1; cid < glyphs; ++cid) {
      if (!listed(cid) && !(outlines && ASfnt->GlyphSpan(static_cast<uint16_t>(cid)).empty())) {
        AddIssue(79, RtlTr("CIDSet nennt nicht alle CIDs des Schriftprogramms."));
        return;
      }
    }
  } else if (AInfo->Kind() == fkType1 && FPart <= 3) {
    if (!descriptor->Has("CharSet")) {
      if (FPart == 1) AddIssue(78, RtlTr("Type1-Teilmenge ohne /CharSet."));
      return;
    }
    // A CharSet given must name every glyph the text shows (an empty one names none).
    auto* text = PdfCast<TpdfString>(FDoc->Resolve(descriptor->Get("CharSet")));
    std::unordered_set<std::string> names;
    if (text) {
      const std::vector<uint8_t>& b = text->Bytes();
      std::string name;
      for (size_t i = 0; i <= b.size(); ++i) {
        const char c = i < b.size() ? static_cast<char>(b[i]) : '/';
        if (c == '/' || c == ' ' || c == '\n' || c == '\r' || c == '\t') {
          if (!name.empty()) names.insert(name);
          name.clear();
        } else {
          name += c;
        }
      }
    }
    bool complete = !names.empty();
    for (auto it = AUse.Codes.begin(); complete && it != AUse.Codes.end(); ++it) {
      const std::string name = AInfo->GlyphName(it->first);
      complete = name.empty() || name == ".notdef" || names.contains(name);
    }
    if (!complete) {
      AddIssue(78, RtlTr("CharSet nennt nicht alle gezeigten Glyphen."));
      return;
    }
    // Nor may it name a glyph the subset does not hold.
    for (const std::string& name : names)
      if (AProgram && name != ".notdef" && AProgram->GidByName(name) < 0) {
        AddIssue(78, RtlTrFmt("CharSet nennt die Glyphe \"%s\", die die Teilmenge nicht enthält.", {name}));
        return;
      }
  }
}

void LoadFontProgram(TpdfDocument* ADocument, TpdfFont* AFont, std::unique_ptr<TpdfTrueType>& ATrueType,
                     std::unique_ptr<TpdfFontProgram>& AProgram) {
  ATrueType.reset();
  AProgram.reset();
  if (!AFont || !AFont->FontFile()) return;
  const TpdfFontFileKind kind = AFont->FontFileKind();
  try {
    TBytes data = ADocument->StreamData(AFont->FontFile());
    if (kind == ffTrueType || kind == ffOpenType) {
      ATrueType = std::make_unique<TpdfTrueType>(std::move(data), 0);
      if (ATrueType->HasTable("CFF ")) {
        const std::span<const uint8_t> cff = ATrueType->TableSpan("CFF ");
        AProgram = std::make_unique<TpdfCffProgram>(TBytes(cff.begin(), cff.end()));
      }
    } else if (kind == ffType1) {
      const double length1 = ADocument->ResolveNumber(AFont->FontFile()->Dict()->Get("Length1"), 0);
      AProgram = std::make_unique<TpdfType1Program>(data, static_cast<int32_t>(std::clamp(length1, 0.0, 2147483647.0)));
    } else if (kind == ffCFF || kind == ffCIDCFF) {
      AProgram = std::make_unique<TpdfCffProgram>(std::move(data));
    }
  } catch (const std::exception&) {
    ATrueType.reset();
    AProgram.reset();
  }
}

int32_t ProgramGlyph(TpdfFont* AFont, TpdfTrueType* ATrueType, TpdfFontProgram* AProgram, uint32_t ACode,
                     double& AWidth) {
  AWidth = -1;
  // Program advances are in glyph space; widths in thousandths of text space.
  auto programWidth = [&](int32_t AGid) {
    const double a = AProgram->Advance(AGid);
    return a < 0 ? -1.0 : a * (AProgram->FontMatrix().A * 1000);  // 0.001 · 1000 is exactly 1
  };
  const bool cffInSfnt = ATrueType && ATrueType->HasTable("CFF ");
  const int32_t glyphs = ATrueType ? ATrueType->NumGlyphs() : 0;
  int32_t g = -1;
  if (AFont->Kind() == fkType0) {
    const auto cid = static_cast<int32_t>(std::min<uint32_t>(AFont->Cid(ACode), 0x7FFFFFFF));
    if (ATrueType) {
      if (cffInSfnt && !AProgram) return -1;
      g = cffInSfnt ? AProgram->GidByCid(cid)
                    : static_cast<int32_t>(std::min<uint32_t>(AFont->Gid(static_cast<uint32_t>(cid)), 0x7FFFFFFF));
      if (g < 1 || g >= glyphs) return -1;
      AWidth = cffInSfnt ? programWidth(g) : ATrueType->Advance1000(static_cast<uint16_t>(g));
      return g;
    }
    if (!AProgram) return -1;
    g = AProgram->GidByCid(cid);
    if (g < 1 || g >= AProgram->GlyphCount()) return -1;
    AWidth = programWidth(g);
    return g;
  }
  if (AProgram) {
    const std::string name = AFont->GlyphName(ACode);
    if (!name.empty()) g = AProgram->GidByName(name);
    if (g < 0 && !AFont->HasEncoding()) g = AProgram->GidByCode(static_cast<int32_t>(std::min<uint32_t>(ACode, 0x7FFFFFFF)));
    // A CFF program starts with .notdef; a Type 1 program keeps its CharStrings' order, so
    // glyph 0 is a real glyph there unless it is named .notdef.
    const bool found = (g >= 1 || (g == 0 && AFont->FontFileKind() == ffType1)) && g < AProgram->GlyphCount() &&
                       name != ".notdef" && AProgram->GlyphName(g) != ".notdef";
    if (!found) return -1;
    AWidth = programWidth(g);
    return g;
  }
  if (!ATrueType) return -1;
  uint16_t tg = 0;
  if (ATrueType->HasCmap(3, 0)) {
    for (uint32_t c : {ACode, ACode + 0xF000, ACode + 0xF100, ACode + 0xF200})
      if (ATrueType->CmapLookup(3, 0, c, tg) && tg != 0) break;
  } else {
    const std::string name = AFont->GlyphName(ACode);
    const std::u16string text = name.empty() ? std::u16string() : Utf8ToUtf16(PdfGlyphNameToUnicode(name));
    if (text.empty() || !ATrueType->CmapLookup(3, 1, text[0], tg) || tg == 0) {
      tg = 0;
      // A code of a non-symbolic font that its encoding leaves without a name shows .notdef,
      // whatever the Macintosh table holds for the code.
      if (!name.empty() || (AFont->Flags() & 4) != 0) ATrueType->CmapLookup(1, 0, ACode, tg);
    }
  }
  if (tg < 1 || tg >= glyphs) return -1;
  AWidth = ATrueType->Advance1000(tg);
  return tg;
}

std::vector<uint32_t> CmapSubtables(std::span<const uint8_t> ACmap) {
  std::vector<uint32_t> out;
  if (ACmap.size() < 4) return out;
  auto u16 = [&](size_t at) { return static_cast<uint32_t>(ACmap[at]) << 8 | ACmap[at + 1]; };
  const uint32_t count = u16(2);
  for (uint32_t i = 0; i < count && 8 * static_cast<size_t>(i) + 8 <= ACmap.size(); ++i)
    out.push_back(u16(8 * i + 4) << 16 | u16(8 * i + 6));
  return out;
}
