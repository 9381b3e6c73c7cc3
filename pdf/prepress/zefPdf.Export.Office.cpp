// Office Open XML packages of the export: DOCX and XLSX from the export items, PPTX from
// rendered pages. Every part is built as text in memory and zipped in a fixed order.
#include <algorithm>
#include <charconv>

#include "pdf/core/zefPdf.Document.h"
#include "pdf/core/zefPdf.Errors.h"
#include "pdf/core/zefPdf.Progress.h"
#include "pdf/prepress/zefPdf.Export.Detail.h"
#include "pdf/prepress/zefPdf.Export.h"
#include "platform/rtl/zefRtl.Math.h"
#include "platform/rtl/zefRtl.Unicode.h"
#include "platform/rtl/zefRtl.Zip.h"

namespace zef::pdf::exporter {

namespace {

constexpr std::string_view kXmlHead = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\r\n";
constexpr std::string_view kCoreHead =
    R"x(<cp:coreProperties xmlns:cp="http://schemas.openxmlformats.org/package/2006/metadata/core-properties" xmlns:dc="http://purl.org/dc/elements/1.1/" xmlns:dcterms="http://purl.org/dc/terms/" xmlns:xsi="http://www.w3.org/2001/XMLSchema-instance"><dc:title>)x";
constexpr std::string_view kCoreTail =
    R"x(</dc:title><dc:creator>zefPDF</dc:creator></cp:coreProperties>)x";
constexpr std::string_view kDocxListHead =
    R"x(<w:p><w:pPr><w:pStyle w:val="ListParagraph"/><w:numPr><w:ilvl w:val="0"/><w:numId w:val="1"/></w:numPr></w:pPr>)x";
constexpr std::string_view kDocxTableHead =
    R"x(<w:tbl><w:tblPr><w:tblStyle w:val="TableGrid"/><w:tblW w:w="0" w:type="auto"/></w:tblPr><w:tblGrid>)x";
constexpr std::string_view kDocxImageRel =
    R"x(<Relationship Id="rIdImg%d" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/image" Target="media/bild%d.png"/>)x";
constexpr std::string_view kDocxDrawing =
    R"x(<w:p><w:r><w:drawing><wp:inline distT="0" distB="0" distL="0" distR="0"><wp:extent cx="%d" cy="%d"/><wp:docPr id="%d" name="Bild %d"/><a:graphic><a:graphicData uri="http://schemas.openxmlformats.org/drawingml/2006/picture"><pic:pic><pic:nvPicPr><pic:cNvPr id="%d" name="bild%d.png"/><pic:cNvPicPr/></pic:nvPicPr><pic:blipFill><a:blip r:embed="rIdImg%d"/><a:stretch><a:fillRect/></a:stretch></pic:blipFill><pic:spPr><a:xfrm><a:off x="0" y="0"/><a:ext cx="%d" cy="%d"/></a:xfrm><a:prstGeom prst="rect"><a:avLst/></a:prstGeom></pic:spPr></pic:pic></a:graphicData></a:graphic></wp:inline></w:drawing></w:r></w:p>)x";
constexpr std::string_view kDocxDocumentHead =
    R"x(<w:document xmlns:w="http://schemas.openxmlformats.org/wordprocessingml/2006/main" xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships" xmlns:wp="http://schemas.openxmlformats.org/drawingml/2006/wordprocessingDrawing" xmlns:a="http://schemas.openxmlformats.org/drawingml/2006/main" xmlns:pic="http://schemas.openxmlformats.org/drawingml/2006/picture"><w:body>)x";
constexpr std::string_view kDocxSectPr =
    R"x(<w:sectPr><w:pgSz w:w="%d" w:h="%d"/><w:pgMar w:top="1440" w:right="1440" w:bottom="1440" w:left="1440" w:header="708" w:footer="708" w:gutter="0"/></w:sectPr></w:body></w:document>)x";
constexpr std::string_view kDocxContentTypes =
    R"x(<Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types"><Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/><Default Extension="xml" ContentType="application/xml"/><Default Extension="png" ContentType="image/png"/><Override PartName="/word/document.xml" ContentType="application/vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml"/><Override PartName="/word/styles.xml" ContentType="application/vnd.openxmlformats-officedocument.wordprocessingml.styles+xml"/><Override PartName="/word/numbering.xml" ContentType="application/vnd.openxmlformats-officedocument.wordprocessingml.numbering+xml"/><Override PartName="/docProps/core.xml" ContentType="application/vnd.openxmlformats-package.core-properties+xml"/></Types>)x";
constexpr std::string_view kDocxRels =
    R"x(<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships"><Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument" Target="word/document.xml"/><Relationship Id="rId2" Type="http://schemas.openxmlformats.org/package/2006/relationships/metadata/core-properties" Target="docProps/core.xml"/></Relationships>)x";
constexpr std::string_view kDocxDocRelsHead =
    R"x(<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships"><Relationship Id="rIdStyles" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/styles" Target="styles.xml"/><Relationship Id="rIdNum" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/numbering" Target="numbering.xml"/>)x";
constexpr std::string_view kDocxNumbering =
    R"x(<w:numbering xmlns:w="http://schemas.openxmlformats.org/wordprocessingml/2006/main"><w:abstractNum w:abstractNumId="0"><w:multiLevelType w:val="hybridMultilevel"/><w:lvl w:ilvl="0"><w:start w:val="1"/><w:numFmt w:val="bullet"/><w:lvlText w:val="•"/><w:lvlJc w:val="left"/><w:pPr><w:ind w:left="720" w:hanging="360"/></w:pPr></w:lvl></w:abstractNum><w:num w:numId="1"><w:abstractNumId w:val="0"/></w:num></w:numbering>)x";
constexpr std::string_view kDocxStyles =
    R"x(<w:styles xmlns:w="http://schemas.openxmlformats.org/wordprocessingml/2006/main"><w:docDefaults><w:rPrDefault><w:rPr><w:rFonts w:ascii="Calibri" w:hAnsi="Calibri" w:cs="Calibri"/><w:sz w:val="22"/><w:lang w:val="de-DE"/></w:rPr></w:rPrDefault><w:pPrDefault><w:pPr><w:spacing w:after="160" w:line="259" w:lineRule="auto"/></w:pPr></w:pPrDefault></w:docDefaults><w:style w:type="paragraph" w:default="1" w:styleId="Normal"><w:name w:val="Normal"/></w:style><w:style w:type="paragraph" w:styleId="Heading1"><w:name w:val="heading 1"/><w:basedOn w:val="Normal"/><w:next w:val="Normal"/><w:qFormat/><w:pPr><w:keepNext/><w:spacing w:before="240" w:after="120"/><w:outlineLvl w:val="0"/></w:pPr><w:rPr><w:b/><w:sz w:val="36"/></w:rPr></w:style><w:style w:type="paragraph" w:styleId="Heading2"><w:name w:val="heading 2"/><w:basedOn w:val="Normal"/><w:next w:val="Normal"/><w:qFormat/><w:pPr><w:keepNext/><w:spacing w:before="200" w:after="100"/><w:outlineLvl w:val="1"/></w:pPr><w:rPr><w:b/><w:sz w:val="30"/></w:rPr></w:style><w:style w:type="paragraph" w:styleId="Heading3"><w:name w:val="heading 3"/><w:basedOn w:val="Normal"/><w:next w:val="Normal"/><w:qFormat/><w:pPr><w:keepNext/><w:outlineLvl w:val="2"/></w:pPr><w:rPr><w:b/><w:sz w:val="26"/></w:rPr></w:style><w:style w:type="paragraph" w:styleId="Heading4"><w:name w:val="heading 4"/><w:basedOn w:val="Normal"/><w:next w:val="Normal"/><w:qFormat/><w:pPr><w:keepNext/><w:outlineLvl w:val="3"/></w:pPr><w:rPr><w:b/><w:i/></w:rPr></w:style><w:style w:type="paragraph" w:styleId="Heading5"><w:name w:val="heading 5"/><w:basedOn w:val="Normal"/><w:next w:val="Normal"/><w:qFormat/><w:pPr><w:outlineLvl w:val="4"/></w:pPr><w:rPr><w:b/></w:rPr></w:style><w:style w:type="paragraph" w:styleId="Heading6"><w:name w:val="heading 6"/><w:basedOn w:val="Normal"/><w:next w:val="Normal"/><w:qFormat/><w:pPr><w:outlineLvl w:val="5"/></w:pPr><w:rPr><w:i/></w:rPr></w:style><w:style w:type="paragraph" w:styleId="ListParagraph"><w:name w:val="List Paragraph"/><w:basedOn w:val="Normal"/><w:pPr><w:ind w:left="720"/></w:pPr></w:style><w:style w:type="table" w:styleId="TableGrid"><w:name w:val="Table Grid"/><w:tblPr><w:tblBorders><w:top w:val="single" w:sz="4" w:space="0" w:color="999999"/><w:left w:val="single" w:sz="4" w:space="0" w:color="999999"/><w:bottom w:val="single" w:sz="4" w:space="0" w:color="999999"/><w:right w:val="single" w:sz="4" w:space="0" w:color="999999"/><w:insideH w:val="single" w:sz="4" w:space="0" w:color="999999"/><w:insideV w:val="single" w:sz="4" w:space="0" w:color="999999"/></w:tblBorders></w:tblPr></w:style></w:styles>)x";
constexpr std::string_view kXlsxSheetHead =
    R"x(<worksheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main"><sheetData>)x";
constexpr std::string_view kXlsxTextSheetHead =
    R"x(<worksheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main"><cols><col min="1" max="1" width="100" customWidth="1"/></cols><sheetData>)x";
constexpr std::string_view kXlsxWorkbookHead =
    R"x(<workbook xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main" xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships"><sheets>)x";
constexpr std::string_view kXlsxSheetRel =
    R"x(<Relationship Id="rId%d" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet" Target="worksheets/sheet%d.xml"/>)x";
constexpr std::string_view kXlsxStylesRel =
    R"x(<Relationship Id="rId%d" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/styles" Target="styles.xml"/></Relationships>)x";
constexpr std::string_view kXlsxContentTypesHead =
    R"x(<Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types"><Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/><Default Extension="xml" ContentType="application/xml"/><Override PartName="/xl/workbook.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml"/><Override PartName="/xl/styles.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.styles+xml"/><Override PartName="/docProps/core.xml" ContentType="application/vnd.openxmlformats-package.core-properties+xml"/>)x";
constexpr std::string_view kXlsxSheetType =
    R"x(<Override PartName="/xl/worksheets/sheet%d.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml"/>)x";
constexpr std::string_view kXlsxRels =
    R"x(<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships"><Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument" Target="xl/workbook.xml"/><Relationship Id="rId2" Type="http://schemas.openxmlformats.org/package/2006/relationships/metadata/core-properties" Target="docProps/core.xml"/></Relationships>)x";
constexpr std::string_view kXlsxStyles =
    R"x(<styleSheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main"><fonts count="2"><font><sz val="11"/><name val="Calibri"/></font><font><b/><sz val="11"/><name val="Calibri"/></font></fonts><fills count="2"><fill><patternFill patternType="none"/></fill><fill><patternFill patternType="gray125"/></fill></fills><borders count="1"><border><left/><right/><top/><bottom/><diagonal/></border></borders><cellStyleXfs count="1"><xf numFmtId="0" fontId="0" fillId="0" borderId="0"/></cellStyleXfs><cellXfs count="2"><xf numFmtId="0" fontId="0" fillId="0" borderId="0" xfId="0"/><xf numFmtId="0" fontId="1" fillId="0" borderId="0" xfId="0" applyFont="1"/></cellXfs><cellStyles count="1"><cellStyle name="Normal" xfId="0" builtinId="0"/></cellStyles></styleSheet>)x";
constexpr std::string_view kPptxSlideHead =
    R"x(<p:sld xmlns:a="http://schemas.openxmlformats.org/drawingml/2006/main" xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships" xmlns:p="http://schemas.openxmlformats.org/presentationml/2006/main"><p:cSld><p:spTree><p:nvGrpSpPr><p:cNvPr id="1" name=""/><p:cNvGrpSpPr/><p:nvPr/></p:nvGrpSpPr><p:grpSpPr/><p:pic><p:nvPicPr><p:cNvPr id="2" name=")x";
constexpr std::string_view kPptxSlidePicHead =
    R"x("/><p:cNvPicPr><a:picLocks noChangeAspect="1"/></p:cNvPicPr><p:nvPr/>)x";
constexpr std::string_view kPptxSlideBlip =
    R"x(</p:nvPicPr><p:blipFill><a:blip r:embed="rIdImg"/><a:stretch><a:fillRect/></a:stretch></p:blipFill>)x";
constexpr std::string_view kPptxSlideTail =
    R"x(<p:spPr><a:xfrm><a:off x="0" y="0"/><a:ext cx="%d" cy="%d"/></a:xfrm><a:prstGeom prst="rect"><a:avLst/></a:prstGeom></p:spPr></p:pic></p:spTree></p:cSld><p:clrMapOvr><a:masterClrMapping/></p:clrMapOvr></p:sld>)x";
constexpr std::string_view kPptxSlideRelsHead =
    R"x(<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships"><Relationship Id="rIdL" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/slideLayout" Target="../slideLayouts/slideLayout1.xml"/>)x";
constexpr std::string_view kPptxSlideImageRel =
    R"x(<Relationship Id="rIdImg" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/image" Target="../media/seite%d.png"/>)x";
constexpr std::string_view kPptxSlideType =
    R"x(<Override PartName="/ppt/slides/slide%d.xml" ContentType="application/vnd.openxmlformats-officedocument.presentationml.slide+xml"/>)x";
constexpr std::string_view kPptxSlideId =
    R"x(<p:sldId id="%d" r:id="rIdS%d"/>)x";
constexpr std::string_view kPptxSlideRel =
    R"x(<Relationship Id="rIdS%d" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/slide" Target="slides/slide%d.xml"/>)x";
constexpr std::string_view kPptxPresentationHead =
    R"x(<p:presentation xmlns:a="http://schemas.openxmlformats.org/drawingml/2006/main" xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships" xmlns:p="http://schemas.openxmlformats.org/presentationml/2006/main"><p:sldMasterIdLst><p:sldMasterId id="2147483648" r:id="rIdM"/></p:sldMasterIdLst><p:sldIdLst>)x";
constexpr std::string_view kPptxPresentationTail =
    R"x(</p:sldIdLst><p:sldSz cx="%d" cy="%d"/><p:notesSz cx="6858000" cy="9144000"/></p:presentation>)x";
constexpr std::string_view kPptxPresentationRelsHead =
    R"x(<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships"><Relationship Id="rIdM" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/slideMaster" Target="slideMasters/slideMaster1.xml"/><Relationship Id="rIdT" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/theme" Target="theme/theme1.xml"/>)x";
constexpr std::string_view kPptxContentTypesHead =
    R"x(<Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types"><Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/><Default Extension="xml" ContentType="application/xml"/><Default Extension="png" ContentType="image/png"/><Override PartName="/ppt/presentation.xml" ContentType="application/vnd.openxmlformats-officedocument.presentationml.presentation.main+xml"/><Override PartName="/ppt/slideMasters/slideMaster1.xml" ContentType="application/vnd.openxmlformats-officedocument.presentationml.slideMaster+xml"/><Override PartName="/ppt/slideLayouts/slideLayout1.xml" ContentType="application/vnd.openxmlformats-officedocument.presentationml.slideLayout+xml"/><Override PartName="/ppt/theme/theme1.xml" ContentType="application/vnd.openxmlformats-officedocument.theme+xml"/><Override PartName="/docProps/core.xml" ContentType="application/vnd.openxmlformats-package.core-properties+xml"/>)x";
constexpr std::string_view kPptxRels =
    R"x(<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships"><Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument" Target="ppt/presentation.xml"/><Relationship Id="rId2" Type="http://schemas.openxmlformats.org/package/2006/relationships/metadata/core-properties" Target="docProps/core.xml"/></Relationships>)x";
constexpr std::string_view kPptxMaster =
    R"x(<p:sldMaster xmlns:a="http://schemas.openxmlformats.org/drawingml/2006/main" xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships" xmlns:p="http://schemas.openxmlformats.org/presentationml/2006/main"><p:cSld><p:spTree><p:nvGrpSpPr><p:cNvPr id="1" name=""/><p:cNvGrpSpPr/><p:nvPr/></p:nvGrpSpPr><p:grpSpPr/></p:spTree></p:cSld><p:clrMap bg1="lt1" tx1="dk1" bg2="lt2" tx2="dk2" accent1="accent1" accent2="accent2" accent3="accent3" accent4="accent4" accent5="accent5" accent6="accent6" hlink="hlink" folHlink="folHlink"/><p:sldLayoutIdLst><p:sldLayoutId id="2147483649" r:id="rIdL1"/></p:sldLayoutIdLst></p:sldMaster>)x";
constexpr std::string_view kPptxMasterRels =
    R"x(<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships"><Relationship Id="rIdL1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/slideLayout" Target="../slideLayouts/slideLayout1.xml"/><Relationship Id="rIdT" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/theme" Target="../theme/theme1.xml"/></Relationships>)x";
constexpr std::string_view kPptxLayout =
    R"x(<p:sldLayout xmlns:a="http://schemas.openxmlformats.org/drawingml/2006/main" xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships" xmlns:p="http://schemas.openxmlformats.org/presentationml/2006/main" type="blank"><p:cSld name="Leer"><p:spTree><p:nvGrpSpPr><p:cNvPr id="1" name=""/><p:cNvGrpSpPr/><p:nvPr/></p:nvGrpSpPr><p:grpSpPr/></p:spTree></p:cSld><p:clrMapOvr><a:masterClrMapping/></p:clrMapOvr></p:sldLayout>)x";
constexpr std::string_view kPptxLayoutRels =
    R"x(<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships"><Relationship Id="rIdM" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/slideMaster" Target="../slideMasters/slideMaster1.xml"/></Relationships>)x";
constexpr std::string_view kPptxTheme =
    R"x(<a:theme xmlns:a="http://schemas.openxmlformats.org/drawingml/2006/main" name="zefPDF"><a:themeElements><a:clrScheme name="zefPDF"><a:dk1><a:srgbClr val="000000"/></a:dk1><a:lt1><a:srgbClr val="FFFFFF"/></a:lt1><a:dk2><a:srgbClr val="1F2937"/></a:dk2><a:lt2><a:srgbClr val="F3F4F6"/></a:lt2><a:accent1><a:srgbClr val="2563EB"/></a:accent1><a:accent2><a:srgbClr val="16A34A"/></a:accent2><a:accent3><a:srgbClr val="DC2626"/></a:accent3><a:accent4><a:srgbClr val="D97706"/></a:accent4><a:accent5><a:srgbClr val="7C3AED"/></a:accent5><a:accent6><a:srgbClr val="0891B2"/></a:accent6><a:hlink><a:srgbClr val="2563EB"/></a:hlink><a:folHlink><a:srgbClr val="7C3AED"/></a:folHlink></a:clrScheme><a:fontScheme name="zefPDF"><a:majorFont><a:latin typeface="Calibri"/><a:ea typeface=""/><a:cs typeface=""/></a:majorFont><a:minorFont><a:latin typeface="Calibri"/><a:ea typeface=""/><a:cs typeface=""/></a:minorFont></a:fontScheme><a:fmtScheme name="zefPDF"><a:fillStyleLst><a:solidFill><a:schemeClr val="phClr"/></a:solidFill><a:solidFill><a:schemeClr val="phClr"/></a:solidFill><a:solidFill><a:schemeClr val="phClr"/></a:solidFill></a:fillStyleLst><a:lnStyleLst><a:ln w="6350"><a:solidFill><a:schemeClr val="phClr"/></a:solidFill></a:ln><a:ln w="12700"><a:solidFill><a:schemeClr val="phClr"/></a:solidFill></a:ln><a:ln w="19050"><a:solidFill><a:schemeClr val="phClr"/></a:solidFill></a:ln></a:lnStyleLst><a:effectStyleLst><a:effectStyle><a:effectLst/></a:effectStyle><a:effectStyle><a:effectLst/></a:effectStyle><a:effectStyle><a:effectLst/></a:effectStyle></a:effectStyleLst><a:bgFillStyleLst><a:solidFill><a:schemeClr val="phClr"/></a:solidFill><a:solidFill><a:schemeClr val="phClr"/></a:solidFill><a:solidFill><a:schemeClr val="phClr"/></a:solidFill></a:bgFillStyleLst></a:fmtScheme></a:themeElements></a:theme>)x";

// Points to English Metric Units.
constexpr double kEmuPerPoint = 12700;
// PowerPoint shows slides blurred below screen resolution.
constexpr int32_t kMinSlideDpi = 96;

TBytes Bytes(std::string_view s) { return TBytes(s.begin(), s.end()); }
std::string Int(int64_t v) { return std::to_string(v); }

std::string Part(std::string_view ABody) {
  std::string s(kXmlHead);
  s += ABody;
  return s;
}

std::string NoLineFeeds(std::string s) {
  std::replace(s.begin(), s.end(), '\n', ' ');
  return s;
}

// The three-digit groups after the first of a number written with several separators.
bool GroupsOfThree(std::string_view s, char sep) {
  size_t pos = s.find(sep);
  while (pos != std::string_view::npos) {
    const size_t next = s.find(sep, pos + 1);
    const size_t len = (next == std::string_view::npos ? s.size() : next) - pos - 1;
    if (len != 3) return false;
    for (size_t i = pos + 1; i <= pos + 3; ++i)
      if (s[i] < '0' || s[i] > '9') return false;
    pos = next;
  }
  return true;
}

void EraseAll(std::string& s, std::string_view what) {
  for (size_t p = s.find(what); p != std::string::npos; p = s.find(what, p)) s.erase(p, what.size());
}

}  // namespace

TBytes ZipParts(const std::vector<std::string>& ANames, const std::vector<TBytes>& AParts) {
  TZipWriter zip;
  for (size_t i = 0; i < ANames.size() && i < AParts.size(); ++i) zip.Add(ANames[i], AParts[i]);
  return zip.Finish();
}

TBytes CoreProperties(std::string_view ATitle) {
  std::string s = Part(kCoreHead);
  XmlEscapeTo(s, ATitle);
  s += kCoreTail;
  return Bytes(s);
}

std::string DocxRun(std::string_view AText, bool ABold, double ASize) {
  std::string props;
  if (ABold) props += "<w:b/>";
  if (ASize > 0) props += "<w:sz w:val=\"" + Int(std::max<int64_t>(8, RoundHalfEven(ASize * 2))) + "\"/>";
  std::string run = "<w:r>";
  if (!props.empty()) run += "<w:rPr>" + props + "</w:rPr>";
  if (!AText.empty()) {
    size_t start = 0;
    for (;;) {
      const size_t lf = AText.find('\n', start);
      run += "<w:t xml:space=\"preserve\">";
      XmlEscapeTo(run, AText.substr(start, lf == std::string_view::npos ? std::string_view::npos : lf - start));
      run += "</w:t>";
      if (lf == std::string_view::npos) break;
      run += "<w:br/>";
      start = lf + 1;
    }
  }
  run += "</w:r>";
  return run;
}

bool TryCellNumber(std::string_view AText, double& AValue) {
  AValue = 0;
  std::string t = Trim(AText);
  for (std::string_view junk : {" ", "\u00A0", "\u20AC", "$", "EUR"}) EraseAll(t, junk);
  if (t.empty() || CodePointCount(t) > 30) return false;
  const size_t c = t.rfind(','), d = t.rfind('.');
  const auto count = [&](char ch) { return std::count(t.begin(), t.end(), ch); };
  if (c != std::string::npos && d != std::string::npos) {
    if (d < c) {
      std::erase(t, '.');
      std::replace(t.begin(), t.end(), ',', '.');
    } else {
      std::erase(t, ',');
    }
  } else if (c != std::string::npos || d != std::string::npos) {
    const char sep = c != std::string::npos ? ',' : '.';
    if (count(sep) == 1) {
      std::replace(t.begin(), t.end(), sep, '.');
    } else {
      // Several separators are thousands groups only when they look like them: "1.2.3.4" is
      // a version or an outline number, not 1234.
      if (!GroupsOfThree(t, sep)) return false;
      std::erase(t, sep);
    }
  }
  // Digits with at most one point and an optional sign; no exponent, no "inf" or "nan".
  std::string_view v = t;
  const bool negative = !v.empty() && v[0] == '-';
  if (!v.empty() && (v[0] == '-' || v[0] == '+')) v.remove_prefix(1);
  bool digit = false, point = false;
  for (char ch : v) {
    if (ch >= '0' && ch <= '9') digit = true;
    else if (ch == '.' && !point) point = true;
    else return false;
  }
  if (!digit) return false;
  double value = 0;
  const auto r = std::from_chars(v.data(), v.data() + v.size(), value, std::chars_format::fixed);
  if (r.ec != std::errc() || r.ptr != v.data() + v.size()) return false;
  AValue = negative ? -value : value;
  return true;
}

std::string ColumnName(int32_t AIndex) {
  std::string s;
  for (int64_t n = int64_t{AIndex} + 1; n > 0; n = (n - 1) / 26) s.insert(s.begin(), char('A' + (n - 1) % 26));
  return s;
}

void XlsxCell(std::string& AOut, std::string_view ARef, std::string_view AText, int32_t AStyle) {
  double value = 0;
  const auto points = std::count(AText.begin(), AText.end(), '.');
  const bool hasComma = AText.find(',') != std::string_view::npos;
  if (TryCellNumber(AText, value) && AText.find('/') == std::string_view::npos &&
      AText.find(':') == std::string_view::npos && (points == 0 || points != 2 || hasComma)) {
    AOut += "<c r=\"";
    AOut += ARef;
    AOut += "\" s=\"" + Int(AStyle) + "\"><v>" + FloatToStrGeneral(value, 15, -5, true) + "</v></c>";
    return;
  }
  AOut += "<c r=\"";
  AOut += ARef;
  AOut += "\" s=\"" + Int(AStyle) + "\" t=\"inlineStr\"><is><t xml:space=\"preserve\">";
  XmlEscapeTo(AOut, AText);
  AOut += "</t></is></c>";
}

// ---- DOCX -----------------------------------------------------------------------------------

namespace {

void DocxTable(std::string& body, const TExItem& t, double contentWidth) {
  body += kDocxTableHead;
  const int32_t cols = std::max(0, t.Cols);
  const std::string colWidth = Int(cols > 0 ? RoundHalfEven(contentWidth * 20 / cols) : 0);
  for (int32_t c = 0; c < cols; ++c) body += "<w:gridCol w:w=\"" + colWidth + "\"/>";
  body += "</w:tblGrid>";
  const std::vector<int32_t> grid = CellGrid(t);
  for (int32_t r = 0; r < t.Rows; ++r) {
    body += "<w:tr>";
    const int32_t* row = grid.data() + size_t(r) * size_t(cols);
    for (int32_t c = 0; c < cols;) {
      const int32_t ci = row[c];
      if (ci < 0) {
        body += "<w:tc><w:p/></w:tc>";
        ++c;
        continue;
      }
      const TExCell& cell = t.Cells[size_t(ci)];
      // Where a later cell overlapped this one, only the positions it still holds in this
      // row are spanned, so that every row keeps the grid's width.
      int32_t span = 1;
      while (c + span < cols && span < cell.ColSpan && row[c + span] == ci) ++span;
      body += "<w:tc><w:tcPr>";
      if (span > 1) body += "<w:gridSpan w:val=\"" + Int(span) + "\"/>";
      if (cell.RowSpan > 1) body += r == cell.Row ? "<w:vMerge w:val=\"restart\"/>" : "<w:vMerge/>";
      body += "</w:tcPr>";
      if (r == cell.Row) body += "<w:p>" + DocxRun(cell.Text, cell.Header, 0) + "</w:p>";
      else body += "<w:p/>";
      body += "</w:tc>";
      c += span;
    }
    body += "</w:tr>";
  }
  body += "</w:tbl><w:p/>";
}

}  // namespace

TBytes DocxFromItems(const std::vector<TExItem>& AItems, const TpdfRect& APageBox, std::string_view ATitle) {
  const double w = APageBox.Right - APageBox.Left, h = APageBox.Top - APageBox.Bottom;
  const double content = w - 144;
  std::vector<std::string> names;
  std::vector<TBytes> parts;
  std::string rels;
  std::string body;
  int32_t n = 0;
  for (const TExItem& it : AItems) {
    switch (it.Kind) {
      case xkHeading:
        body += "<w:p><w:pPr><w:pStyle w:val=\"Heading" + Int(it.Level) + "\"/></w:pPr>" + DocxRun(it.Text, false, 0) +
                "</w:p>";
        break;
      case xkPara:
        body += "<w:p>" + DocxRun(it.Text, it.Bold, it.FontSize) + "</w:p>";
        break;
      case xkListItem:
        body += kDocxListHead;
        body += DocxRun(it.Text, it.Bold, it.FontSize) + "</w:p>";
        break;
      case xkTable:
        DocxTable(body, it, content);
        break;
      case xkImage: {
        ++n;
        names.push_back("word/media/bild" + Int(n) + ".png");
        parts.push_back(it.Png);
        rels += Format(kDocxImageRel, {n, n});
        const double s = std::min(1.0, content / std::max(1.0, it.WidthPt));
        const int64_t cx = RoundHalfEven(it.WidthPt * s * kEmuPerPoint), cy = RoundHalfEven(it.HeightPt * s * kEmuPerPoint);
        body += Format(kDocxDrawing, {cx, cy, n, n, n, n, n, cx, cy});
        break;
      }
      case xkPageBreak:
        body += "<w:p><w:r><w:br w:type=\"page\"/></w:r></w:p>";
        break;
    }
  }
  std::string document = Part(kDocxDocumentHead);
  document += body;
  document += Format(kDocxSectPr, {RoundHalfEven(w * 20), RoundHalfEven(h * 20)});
  const std::pair<std::string_view, TBytes> fixed[] = {
      {"[Content_Types].xml", Bytes(Part(kDocxContentTypes))},
      {"_rels/.rels", Bytes(Part(kDocxRels))},
      {"word/_rels/document.xml.rels", Bytes(Part(kDocxDocRelsHead) + rels + "</Relationships>")},
      {"word/document.xml", Bytes(document)},
      {"word/styles.xml", Bytes(Part(kDocxStyles))},
      {"word/numbering.xml", Bytes(Part(kDocxNumbering))},
      {"docProps/core.xml", CoreProperties(ATitle)},
  };
  for (const auto& [name, bytes] : fixed) {
    names.emplace_back(name);
    parts.push_back(bytes);
  }
  return ZipParts(names, parts);
}

// ---- XLSX -----------------------------------------------------------------------------------

TBytes XlsxFromItems(const std::vector<TExItem>& AItems, std::string_view ATitle) {
  std::vector<std::string> sheets;
  std::vector<std::string> sheetNames;
  std::string textRows;
  int32_t textRow = 0;
  for (const TExItem& it : AItems) {
    if (it.Kind == xkTable) {
      std::string s = Part(kXlsxSheetHead);
      std::string merges;
      int32_t mergeCount = 0;
      const std::vector<int32_t> grid = CellGrid(it);
      const size_t cols = size_t(std::max(0, it.Cols));
      for (int32_t r = 0; r < it.Rows; ++r) {
        const std::string rowNo = Int(int64_t{r} + 1);
        s += "<row r=\"" + rowNo + "\">";
        for (size_t c = 0; c < cols; ++c) {
          const int32_t ci = grid[size_t(r) * cols + c];
          if (ci < 0) continue;
          const TExCell& cell = it.Cells[size_t(ci)];
          if (cell.Row != r || size_t(cell.Col) != c) continue;
          const std::string col = ColumnName(int32_t(c));
          if (!cell.Text.empty()) XlsxCell(s, col + rowNo, NoLineFeeds(cell.Text), cell.Header ? 1 : 0);
          if (cell.RowSpan > 1 || cell.ColSpan > 1) {
            ++mergeCount;
            merges += "<mergeCell ref=\"" + col + rowNo + ":" + ColumnName(int32_t(int64_t(c) + cell.ColSpan - 1)) +
                      Int(int64_t{r} + cell.RowSpan) + "\"/>";
          }
        }
        s += "</row>";
      }
      s += "</sheetData>";
      if (mergeCount > 0) s += "<mergeCells count=\"" + Int(mergeCount) + "\">" + merges + "</mergeCells>";
      s += "</worksheet>";
      sheets.push_back(std::move(s));
      sheetNames.push_back("Tabelle " + Int(int64_t(sheets.size())));
    } else if (it.Kind == xkHeading || it.Kind == xkPara || it.Kind == xkListItem) {
      const std::string n = Int(++textRow);
      textRows += "<row r=\"" + n + "\"><c r=\"A" + n + "\" s=\"" + (it.Kind == xkHeading ? "1" : "0") +
                  "\" t=\"inlineStr\"><is><t xml:space=\"preserve\">";
      XmlEscapeTo(textRows, NoLineFeeds(it.Text));
      textRows += "</t></is></c></row>";
    }
  }
  if (sheets.empty() || textRow > 0) {
    sheets.push_back(Part(kXlsxTextSheetHead) + textRows + "</sheetData></worksheet>");
    sheetNames.emplace_back("Text");
  }
  std::string workbook = Part(kXlsxWorkbookHead);
  std::string workbookRels = Part("<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">");
  std::string types = Part(kXlsxContentTypesHead);
  std::vector<std::string> names;
  std::vector<TBytes> parts;
  for (size_t k = 0; k < sheets.size(); ++k) {
    const int64_t i = int64_t(k) + 1;
    workbook += Format(R"(<sheet name="%s" sheetId="%d" r:id="rId%d"/>)", {XmlEscape(sheetNames[k]), i, i});
    workbookRels += Format(kXlsxSheetRel, {i, i});
    types += Format(kXlsxSheetType, {i});
    names.push_back("xl/worksheets/sheet" + Int(i) + ".xml");
    parts.push_back(Bytes(sheets[k]));
  }
  workbook += "</sheets></workbook>";
  workbookRels += Format(kXlsxStylesRel, {int64_t(sheets.size()) + 1});
  types += "</Types>";
  const std::pair<std::string_view, TBytes> fixed[] = {
      {"[Content_Types].xml", Bytes(types)},
      {"_rels/.rels", Bytes(Part(kXlsxRels))},
      {"xl/workbook.xml", Bytes(workbook)},
      {"xl/_rels/workbook.xml.rels", Bytes(workbookRels)},
      {"xl/styles.xml", Bytes(Part(kXlsxStyles))},
      {"docProps/core.xml", CoreProperties(ATitle)},
  };
  for (const auto& [name, bytes] : fixed) {
    names.emplace_back(name);
    parts.push_back(bytes);
  }
  return ZipParts(names, parts);
}

}  // namespace zef::pdf::exporter

using namespace zef::pdf::exporter;

TBytes PdfExportDocx(TpdfDocument* ADoc, const TpdfExportOptions& AOptions) {
  const std::string title = ExportTitle(ADoc, AOptions);
  const TpdfRect box = ADoc->PageCount() > 0 ? ADoc->GetPage(0)->CropBox() : TpdfRect{0, 0, 595, 842};
  return DocxFromItems(DocumentItems(ADoc, AOptions), box, title);
}

TBytes PdfExportXlsx(TpdfDocument* ADoc, const TpdfExportOptions& AOptions) {
  TpdfExportOptions options = AOptions;
  options.Images = false;
  return XlsxFromItems(DocumentItems(ADoc, options), options.Title);
}

TBytes PdfExportPptx(TpdfDocument* ADoc, const TpdfExportOptions& AOptions) {
  if (!AOptions.Render) throw EpdfError("PowerPoint-Export braucht einen Darstellungsadapter.");
  const std::vector<int32_t> pages = ExportPages(ADoc, AOptions);
  if (pages.empty()) throw EpdfError("Keine Seiten.");
  const TpdfRect box = ADoc->GetPage(pages[0])->CropBox();
  const int64_t cx = RoundHalfEven((box.Right - box.Left) * kEmuPerPoint);
  const int64_t cy = RoundHalfEven((box.Top - box.Bottom) * kEmuPerPoint);
  const int32_t dpi = std::max(kMinSlideDpi, AOptions.ImageDpi);
  std::vector<std::string> names;
  std::vector<TBytes> parts;
  std::string types, slideIds, presentationRels;
  const int32_t total = static_cast<int32_t>(pages.size());
  for (int32_t i = 0; i < total; ++i) {
    PdfProgress(i, total);
    const int64_t k = int64_t{i} + 1;
    TBytes png = AOptions.Render(pages[size_t(i)], TpdfRect{}, dpi);
    // A page that could not be rendered gets an empty slide: a picture part without bytes
    // would be a broken image that the slide points to.
    const bool picture = !png.empty();
    std::string slide = Part(kPptxSlideHead.substr(0, kPptxSlideHead.find("<p:pic>")));
    std::string slideRels = Part(kPptxSlideRelsHead);
    if (picture) {
      names.push_back("ppt/media/seite" + Int(k) + ".png");
      parts.push_back(std::move(png));
      slide += kPptxSlideHead.substr(kPptxSlideHead.find("<p:pic>"));
      slide += "Seite " + Int(k);
      slide += kPptxSlidePicHead;
      slide += kPptxSlideBlip;
      slide += Format(kPptxSlideTail, {cx, cy});
      slideRels += Format(kPptxSlideImageRel, {k});
    } else {
      slide += kPptxSlideTail.substr(kPptxSlideTail.find("</p:spTree>"));
    }
    slideRels += "</Relationships>";
    names.push_back("ppt/slides/slide" + Int(k) + ".xml");
    parts.push_back(Bytes(slide));
    names.push_back("ppt/slides/_rels/slide" + Int(k) + ".xml.rels");
    parts.push_back(Bytes(slideRels));
    types += Format(kPptxSlideType, {k});
    slideIds += Format(kPptxSlideId, {int64_t{i} + 256, k});
    presentationRels += Format(kPptxSlideRel, {k, k});
  }
  const std::pair<std::string_view, TBytes> fixed[] = {
      {"[Content_Types].xml", Bytes(Part(kPptxContentTypesHead) + types + "</Types>")},
      {"_rels/.rels", Bytes(Part(kPptxRels))},
      {"ppt/presentation.xml",
       Bytes(Part(kPptxPresentationHead) + slideIds + Format(kPptxPresentationTail, {cx, cy}))},
      {"ppt/_rels/presentation.xml.rels", Bytes(Part(kPptxPresentationRelsHead) + presentationRels + "</Relationships>")},
      {"ppt/slideMasters/slideMaster1.xml", Bytes(Part(kPptxMaster))},
      {"ppt/slideMasters/_rels/slideMaster1.xml.rels", Bytes(Part(kPptxMasterRels))},
      {"ppt/slideLayouts/slideLayout1.xml", Bytes(Part(kPptxLayout))},
      {"ppt/slideLayouts/_rels/slideLayout1.xml.rels", Bytes(Part(kPptxLayoutRels))},
      {"ppt/theme/theme1.xml", Bytes(Part(kPptxTheme))},
      {"docProps/core.xml", CoreProperties(AOptions.Title)},
  };
  for (const auto& [name, bytes] : fixed) {
    names.emplace_back(name);
    parts.push_back(bytes);
  }
  return ZipParts(names, parts);
}
