// The PDF/A variants, the validation entry points and the frame of a validation run:
// the order of the check groups, the merging of findings and the clause table.
#include "pdf/pdfa/zefPdf.PdfAValidate.h"

#include <charconv>

#include "pdf/core/zefPdf.Document.h"
#include "pdf/text/zefPdf.Font.h"
#include "pdf/write/zefPdf.Metadata.h"
#include "platform/rtl/zefRtl.Unicode.h"

namespace {

// Rule ids per row; columns PDF/A-1, PDF/A-2, PDF/A-3, PDF/A-4, PDF/UA-1.
constexpr const char* kClauses[kPdfAClauseRows][kPdfAClauseCols] = {
    {"6.1.2-1", "6.1.2-1", "6.1.2-1", "6.1.2-1", ""},  // 1 file header line
    {"6.1.2-2", "6.1.2-2", "6.1.2-2", "6.1.2-2", ""},  // 2 binary comment in the second line
    {"6.1.3-1", "6.1.3-1", "6.1.3-1", "6.1.3-1", ""},  // 3 trailer without ID
    {"6.1.3-2", "6.1.3-2", "6.1.3-2", "6.1.3-2", ""},  // 4 document encrypted
    {"6.1.3-3", "6.1.3-3", "6.1.3-3", "6.1.3-3", ""},  // 5 data after the last %%EOF
    {"", "", "", "6.1.3-4", ""},  // 6 Info dictionary without PieceInfo in the catalog (PDF/A-4)
    {"", "", "", "6.1.3-5", ""},  // 7 Info dictionary with more than ModDate (PDF/A-4)
    {"6.1.4-3", "", "", "", ""},  // 8 cross-reference stream (PDF/A-1)
    {"6.1.7-3", "6.1.7.1-3", "6.1.7.1-3", "6.1.6.1-2", ""},  // 9 stream with external data
    {"6.1.10-1", "6.1.7.2-1", "6.1.7.2-1", "6.1.6.2-1", ""},  // 10 stream filter not allowed
    {"6.1.10-2", "6.1.10-1", "6.1.10-1", "6.1.9-1", ""},  // 11 inline image filter not allowed
    {"6.1.11-1", "", "", "", ""},  // 12 embedded file stream (EF) in a file dictionary (PDF/A-1)
    {"6.1.11-2", "", "", "", ""},  // 13 EmbeddedFiles name tree (PDF/A-1)
    {"6.1.12-1", "6.1.13-1", "6.1.13-1", "", ""},  // 14 integer out of range
    {"6.1.12-2", "6.1.13-2", "6.1.13-2", "", ""},  // 15 real number out of range
    {"6.1.12-3", "6.1.13-3", "6.1.13-3", "", ""},  // 16 string too long
    {"6.1.12-4", "6.1.13-4", "6.1.13-4", "", ""},  // 17 name longer than 127 bytes
    {"6.1.12-5", "", "", "", ""},  // 18 array longer than 8191 elements
    {"6.1.12-6", "", "", "", ""},  // 19 dictionary with more than 4095 entries
    {"6.1.12-7", "6.1.13-7", "6.1.13-7", "", ""},  // 20 more than 8388607 indirect objects
    {"6.1.12-8", "6.1.13-8", "6.1.13-8", "", ""},  // 21 q nesting deeper than 28
    {"6.1.12-9", "6.1.13-9", "6.1.13-9", "", ""},  // 22 DeviceN with too many colorants
    {"", "6.1.13-11", "6.1.13-11", "", ""},  // 23 page boundary size
    {"6.1.13-1", "", "", "", ""},  // 24 optional content (PDF/A-1)
    {"", "6.1.12-1", "6.1.12-1", "6.1.11-1", ""},  // 25 entry in Perms other than UR3 and DocMDP
    {"", "", "", "6.1.12-1", ""},  // 26 catalog Version not 2.n (PDF/A-4)
    {"6.2.10-1", "6.2.2-1", "6.2.2-1", "6.2.2-1", ""},  // 27 unknown content operator
    {"", "6.2.2-2", "6.2.2-2", "6.2.2-2", ""},  // 28 form XObject using inherited resources
    {"", "", "", "6.2.2-3", ""},  // 29 resource not defined (PDF/A-4)
    {"6.2.2-1", "6.2.3-1", "6.2.3-1", "6.2.3-1", ""},  // 30 output intent profile not an output or monitor profile
    {"6.2.2-2", "6.2.3-2", "6.2.3-2", "6.2.3-2", ""},  // 31 output intents with different profiles
    {"", "6.2.3-3", "6.2.3-3", "6.2.3-3", ""},  // 32 output intent with DestOutputProfileRef
    {"6.2.3.2-1", "6.2.4.2-1", "6.2.4.2-1", "6.2.4.2-1", ""},  // 33 ICC profile invalid or not supported
    {"6.2.3.2-2", "", "", "", ""},  // 34 ICC profile does not match N
    {"", "", "", "6.2.4.2-3", ""},  // 35 ICC-based CMYK with the output intent's profile (PDF/A-4)
    {"6.2.3.3-1", "6.2.4.3-2", "6.2.4.3-2", "6.2.4.3-2", ""},  // 36 DeviceRGB without matching output intent or DefaultRGB
    {"6.2.3.3-2", "6.2.4.3-3", "6.2.4.3-3", "6.2.4.3-3", ""},  // 37 DeviceCMYK without matching output intent or DefaultCMYK
    {"6.2.3.3-3", "6.2.4.3-4", "6.2.4.3-4", "6.2.4.3-4", ""},  // 38 DeviceGray without output intent or DefaultGray
    {"", "6.2.4.4-1", "6.2.4.4-1", "6.2.4.4-1", ""},  // 39 DeviceN spot colorant without Colorants entry
    {"", "6.2.8.3-1", "6.2.8.3-1", "6.2.7.3-1", ""},  // 40 JPEG 2000 channel count
    {"", "6.2.8.3-2", "6.2.8.3-2", "6.2.7.3-2", ""},  // 41 JPEG 2000 colr box count
    {"", "6.2.8.3-3", "6.2.8.3-3", "6.2.7.3-3", ""},  // 42 JPEG 2000 colr box method
    {"", "6.2.8.3-4", "6.2.8.3-4", "6.2.7.3-4", ""},  // 43 JPEG 2000 CIEJab colour space
    {"", "6.2.8.3-5", "6.2.8.3-5", "6.2.7.3-5", ""},  // 44 JPEG 2000 bit depth
    {"6.2.4-1", "6.2.8-1", "6.2.8-1", "6.2.7.1-1", ""},  // 45 image with Alternates
    {"6.2.4-2", "6.2.8-2", "6.2.8-2", "6.2.7.1-2", ""},  // 46 image or XObject with OPI
    {"6.2.4-3", "6.2.8-3", "6.2.8-3", "6.2.7.1-3", ""},  // 47 image or inline image with interpolation
    {"6.2.4-4", "6.2.8-4", "6.2.8-4", "6.2.7.1-4", ""},  // 48 image bits per component
    {"6.2.4-5", "6.2.8-5", "6.2.8-5", "6.2.7.1-5", ""},  // 49 image mask bits per component
    {"6.2.5-1", "6.2.9-1", "6.2.9-1", "6.2.8.1-1", ""},  // 50 form XObject with PostScript or OPI
    {"6.2.6-1", "6.2.9-2", "6.2.9-2", "6.2.8.2-1", "7.20-1"},  // 51 reference XObject
    {"6.2.7-1", "6.2.9-3", "6.2.9-3", "", ""},  // 52 PostScript XObject
    {"6.2.8-1", "6.2.5-1", "6.2.5-1", "6.2.5-1", ""},  // 53 graphics state with TR
    {"6.2.8-2", "6.2.5-2", "6.2.5-2", "6.2.5-2", ""},  // 54 graphics state with TR2 other than Default
    {"", "6.2.5-3", "6.2.5-3", "6.2.5-3", ""},  // 55 graphics state with HTP or HTO
    {"", "6.2.5-4", "6.2.5-4", "6.2.5-4", ""},  // 56 halftone type other than 1 or 5
    {"", "6.2.5-5", "6.2.5-5", "6.2.5-5", ""},  // 57 halftone with HalftoneName
    {"6.2.9-1", "6.2.6-1", "6.2.6-1", "", ""},  // 58 rendering intent
    {"6.4-4", "6.2.10-1", "6.2.10-1", "6.2.9-1", ""},  // 59 blend mode
    {"", "6.2.10-2", "6.2.10-2", "6.2.9-2", ""},  // 60 page transparency without output intent or group colour space
    {"6.4-1", "", "", "", ""},  // 61 graphics state soft mask (PDF/A-1)
    {"6.4-2", "", "", "", ""},  // 62 image soft mask (PDF/A-1)
    {"6.4-3", "", "", "", ""},  // 63 transparency group (PDF/A-1)
    {"6.4-5", "", "", "", ""},  // 64 graphics state CA other than 1 (PDF/A-1)
    {"6.4-6", "", "", "", ""},  // 65 graphics state ca other than 1 (PDF/A-1)
    {"6.3.2-1", "6.2.11.2-1", "6.2.11.2-1", "6.2.10.2-1", ""},  // 66 font dictionary without Type Font
    {"6.3.2-2", "6.2.11.2-2", "6.2.11.2-2", "6.2.10.2-2", ""},  // 67 unknown font subtype
    {"6.3.2-3", "6.2.11.2-3", "6.2.11.2-3", "6.2.10.2-3", ""},  // 68 font without BaseFont
    {"6.3.2-4", "6.2.11.2-4", "6.2.11.2-4", "6.2.10.2-4", ""},  // 69 font without FirstChar
    {"6.3.2-5", "6.2.11.2-5", "6.2.11.2-5", "6.2.10.2-5", ""},  // 70 font without LastChar
    {"6.3.2-6", "6.2.11.2-6", "6.2.11.2-6", "6.2.10.2-6", ""},  // 71 Widths missing or of wrong length
    {"6.3.2-7", "6.2.11.2-7", "6.2.11.2-7", "6.2.10.2-7", ""},  // 72 FontFile3 subtype not allowed
    {"6.3.3.1-1", "6.2.11.3.1-1", "6.2.11.3.1-1", "6.2.10.3.1-1", "7.21.3.1-1"},  // 73 CIDSystemInfo of CIDFont and CMap differ
    {"6.3.3.2-1", "6.2.11.3.2-1", "6.2.11.3.2-1", "6.2.10.3.2-1", "7.21.3.2-1"},  // 74 CIDFontType2 without CIDToGIDMap
    {"6.3.3.3-1", "6.2.11.3.3-1", "6.2.11.3.3-1", "6.2.10.3.3-1", "7.21.3.3-1"},  // 75 CMap not embedded
    {"6.3.4-1", "6.2.11.4.1-1", "6.2.11.4.1-1", "6.2.10.4.1-1", "7.21.4.1-1"},  // 76 font not embedded
    {"6.3.5-1", "6.2.11.4.1-2", "6.2.11.4.1-2", "6.2.10.4.1-2", "7.21.4.1-2"},  // 77 glyph missing in the font program
    {"6.3.5-2", "6.2.11.4.2-1", "6.2.11.4.2-1", "", "7.21.4.2-1"},  // 78 Type 1 subset without CharSet
    {"6.3.5-3", "6.2.11.4.2-2", "6.2.11.4.2-2", "", "7.21.4.2-2"},  // 79 CID subset without complete CIDSet
    {"6.3.6-1", "6.2.11.5-1", "6.2.11.5-1", "6.2.10.5-1", "7.21.5-1"},  // 80 width differs from the font program or glyph procedure
    {"6.3.7-1", "6.2.11.6-2", "6.2.11.6-2", "6.2.10.6-2", "7.21.6-2"},  // 81 non-symbolic TrueType font without MacRoman or WinAnsi encoding
    {"6.3.7-2", "6.2.11.6-3", "6.2.11.6-3", "6.2.10.6-3", "7.21.6-3"},  // 82 symbolic TrueType font with Encoding
    {"6.3.7-3", "6.2.11.6-4", "6.2.11.6-4", "6.2.10.6-4", "7.21.6-4"},  // 83 symbolic TrueType font with a cmap not allowed
    {"", "6.2.11.6-1", "6.2.11.6-1", "6.2.10.6-1", "7.21.6-1"},  // 84 non-symbolic TrueType font without a suitable cmap
    {"6.3.8-1", "6.2.11.7.2-1", "6.2.11.7.2-1", "", "7.21.7-1"},  // 85 character without Unicode mapping
    {"", "6.2.11.7.2-2", "6.2.11.7.2-2", "6.2.10.7-1", "7.21.7-2"},  // 86 Unicode value 0, FEFF or FFFE
    {"", "6.2.11.8-1", "6.2.11.8-1", "6.2.10.9-1", "7.21.8-1"},  // 87 reference to .notdef
    {"6.5.2-1", "6.3.1-1", "6.3.1-1", "6.3.1-1", ""},  // 88 annotation subtype not allowed
    {"6.5.3-1", "", "", "", ""},  // 89 annotation CA other than 1
    {"6.5.3-2", "6.3.2-1", "6.3.2-1", "6.3.2-1", ""},  // 90 annotation without F or print flag
    {"6.5.3-2", "6.3.2-2", "6.3.2-2", "6.3.2-2", ""},  // 91 annotation hidden or without print flag
    {"6.5.3-3", "", "", "", ""},  // 92 annotation colour without RGB output intent
    {"6.5.3-4", "6.3.3-2", "6.3.3-2", "6.3.3-2", ""},  // 93 appearance dictionary with entries other than N
    {"6.5.3-5", "6.3.3-3", "6.3.3-3", "6.3.3-3", ""},  // 94 button without appearance subdictionary
    {"6.5.3-6", "6.3.3-4", "6.3.3-4", "6.3.3-4", ""},  // 95 normal appearance not a stream
    {"", "6.3.3-1", "6.3.3-1", "6.3.3-1", ""},  // 96 annotation without appearance
    {"6.9-2", "", "", "", ""},  // 97 form field without appearance
    {"6.6.1-1", "6.5.1-1", "6.5.1-1", "6.6.1-1", ""},  // 98 action type not allowed
    {"6.6.1-2", "6.5.1-2", "6.5.1-2", "6.6.1-2", ""},  // 99 named action not allowed
    {"6.6.1-3", "6.4.1-1", "6.4.1-1", "6.4.1-1", ""},  // 100 widget with action
    {"6.6.2-1", "", "", "", ""},  // 101 widget with additional actions
    {"6.6.2-2", "6.4.1-2", "6.4.1-2", "", ""},  // 102 form field with additional actions
    {"6.6.2-3", "6.5.2-1", "6.5.2-1", "", ""},  // 103 additional actions in the catalog
    {"", "6.5.2-2", "6.5.2-2", "", ""},  // 104 additional actions of a page
    {"", "", "", "6.6.3-1", ""},  // 105 trigger event not allowed in additional actions (PDF/A-4)
    {"6.9-1", "6.4.1-3", "6.4.1-3", "6.4.1-2", ""},  // 106 NeedAppearances true
    {"", "6.4.2-1", "6.4.2-1", "6.4.2-1", ""},  // 107 form with XFA
    {"", "6.4.2-2", "6.4.2-2", "6.4.2-2", ""},  // 108 catalog NeedsRendering true
    {"6.7.2-1", "6.6.2.1-1", "6.6.2.1-1", "6.7.2.1-1", "7.1-8"},  // 109 XMP metadata missing
    {"6.7.2-2", "", "", "", ""},  // 110 metadata stream filtered
    {"6.7.3-1", "", "", "", ""},  // 111 Info CreationDate and XMP differ
    {"6.7.3-2", "", "", "", ""},  // 112 Info Title and XMP differ
    {"6.7.3-3", "", "", "", ""},  // 113 Info Author and XMP differ
    {"6.7.3-4", "", "", "", ""},  // 114 Info Subject and XMP differ
    {"6.7.3-5", "", "", "", ""},  // 115 Info Keywords and XMP differ
    {"6.7.3-6", "", "", "", ""},  // 116 Info Creator and XMP differ
    {"6.7.3-7", "", "", "", ""},  // 117 Info Producer and XMP differ
    {"6.7.3-8", "", "", "", ""},  // 118 Info ModDate and XMP differ
    {"6.7.5-1", "6.6.2.1-2", "6.6.2.1-2", "6.7.2.1-2", ""},  // 119 xpacket with bytes attribute
    {"6.7.5-2", "6.6.2.1-3", "6.6.2.1-3", "6.7.2.1-3", ""},  // 120 xpacket with encoding attribute
    {"6.7.9-1", "6.6.2.1-4", "6.6.2.1-4", "6.7.2.1-4", ""},  // 121 XMP not well-formed
    {"6.7.9-2", "6.6.2.3.1-1", "6.6.2.3.1-1", "", ""},  // 122 XMP property without schema description
    {"6.7.9-3", "6.6.2.3.1-2", "6.6.2.3.1-2", "", ""},  // 123 XMP property without value type
    {"6.7.11-1", "6.6.4-1", "6.6.4-1", "6.7.3-1", ""},  // 124 PDF/A identification missing
    {"6.7.11-2", "6.6.4-2", "6.6.4-2", "6.7.3-2", ""},  // 125 pdfaid:part differs from the variant
    {"6.7.11-3", "6.6.4-3", "6.6.4-3", "6.7.3-3", ""},  // 126 pdfaid:conformance differs from the variant
    {"", "", "", "6.7.3-5", ""},  // 127 pdfaid:rev not 2020
    {"6.8.2.2-1", "6.7.2.2-1", "6.7.2.2-1", "", ""},  // 128 catalog does not declare the document as tagged
    {"6.8.3.3-1", "6.7.3.3-1", "6.7.3.3-1", "", ""},  // 129 structure tree missing
    {"6.8.3.4-1", "6.7.3.4-1", "6.7.3.4-1", "", ""},  // 130 structure type without mapping to a standard type
    {"6.8.4-1", "6.7.4-1", "6.7.4-1", "", ""},  // 131 invalid language identifier
    {"", "6.8-2", "6.8-2", "6.9-2", "7.11-1"},  // 132 embedded file entry without F and UF
    {"", "6.8-5", "", "6.9-3", ""},  // 133 embedded file not a suitable PDF/A file
    {"", "", "6.8-1", "6.9-1", ""},  // 134 embedded file without valid MIME type
    {"", "", "6.8-3", "6.9-4", ""},  // 135 embedded file without AFRelationship
    {"", "", "6.8-4", "", ""},  // 136 embedded file not an associated file
    {"", "", "", "6.9-5", ""},  // 137 PDF/A-4f without embedded files
    {"", "6.9-1", "6.9-1", "6.10-1", "7.10-1"},  // 138 optional content configuration without Name
    {"", "6.9-2", "6.9-2", "6.10-2", ""},  // 139 duplicate optional content configuration name
    {"", "6.9-3", "6.9-3", "6.10-3", ""},  // 140 Order does not list all optional content groups
    {"", "6.9-4", "6.9-4", "", "7.10-2"},  // 141 optional content configuration with AS
    {"", "6.10-1", "6.10-1", "6.11-1", ""},  // 142 AlternatePresentations in the name dictionary
    {"", "6.10-2", "6.10-2", "6.11-2", ""},  // 143 page with PresSteps
    {"", "6.11-1", "6.11-1", "6.12-1", ""},  // 144 catalog Requirements
    {"6.1.1-1", "6.1.1-1", "6.1.1-1", "6.1.1-1", ""},  // 145 page tree not as ISO 32000 builds it
    {"", "6.2.4.2-2", "6.2.4.2-2", "6.2.4.2-2", ""},  // 146 overprint mode 1 with an ICC-based CMYK colour
    {"", "6.2.5-6", "6.2.5-6", "6.2.5-6", ""},  // 147 halftone transfer function where ISO 32000 does not ask for one
    {"6.1.6-1", "6.1.6-1", "6.1.6-1", "6.1.5-1", ""},  // 148 hexadecimal string with an odd number of digits
    {"6.1.6-1", "6.1.6-2", "6.1.6-2", "6.1.5-2", ""},  // 149 hexadecimal string with a byte other than digits and white space
    {"6.1.7-2", "6.1.7.1-1", "6.1.7.1-1", "6.1.6.1-1", ""},  // 150 stream keyword not followed by CR LF or LF
    {"6.1.7-1", "6.1.7.1-1", "6.1.7.1-1", "6.1.6.1-1", ""},  // 151 stream Length not the number of data bytes
    {"6.1.7-2", "6.1.7.1-2", "6.1.7.1-2", "6.1.6.1-1", ""},  // 152 endstream keyword not preceded by an EOL marker
    {"6.1.8-1", "6.1.9-1", "6.1.9-1", "6.1.8-1", ""},  // 153 object and generation number not one white-space byte apart
    {"6.1.8-1", "6.1.9-2", "6.1.9-2", "6.1.8-1", ""},  // 154 generation number and obj not one white-space byte apart
    {"6.1.8-1", "6.1.9-3", "6.1.9-3", "6.1.8-1", ""},  // 155 object number, obj or endobj without its EOL marker
    {"6.1.4-2", "6.1.4-2", "6.1.4-2", "6.1.4-2", ""},  // 156 xref and the subsection header not one EOL marker apart
    {"6.1.4-1", "", "", "", ""},  // 157 subsection header numbers not one space apart (PDF/A-1)
    {"", "6.1.8-1", "6.1.8-1", "6.1.7-1", ""},  // 158 font, colorant or structure type name that is not UTF-8
    {"6.1.12-10", "6.1.13-10", "6.1.13-10", "", ""},  // 159 embedded CMap with a CID above 65535
    {"6.7.8-1", "6.6.2.3.3-1", "6.6.2.3.3-1", "", ""},  // 160 extension schema container not a Bag under pdfaExtension
    {"6.7.8-2", "6.6.2.3.3-1", "6.6.2.3.3-1", "", ""},  // 161 schema description with missing or undefined fields
    {"6.7.8-3", "6.6.2.3.3-1", "6.6.2.3.3-1", "", ""},  // 162 schema description fields not under pdfaSchema
    {"6.7.8-4", "6.6.2.3.3-2", "6.6.2.3.3-2", "", ""},  // 163 property description with missing or undefined fields
    {"6.7.8-5", "6.6.2.3.3-2", "6.6.2.3.3-2", "", ""},  // 164 property description fields not under pdfaProperty
    {"6.7.8-6", "6.6.2.3.3-3", "6.6.2.3.3-3", "", ""},  // 165 value type description with missing or undefined fields
    {"6.7.8-7", "6.6.2.3.3-3", "6.6.2.3.3-3", "", ""},  // 166 value type description fields not under pdfaType
    {"6.7.8-8", "6.6.2.3.3-4", "6.6.2.3.3-4", "", ""},  // 167 field description with missing or undefined fields
    {"6.7.8-9", "6.6.2.3.3-4", "6.6.2.3.3-4", "", ""},  // 168 field description fields not under pdfaField
    {"", "6.1.12-2", "6.1.12-2", "6.1.11-2", ""},  // 169 signature reference with a digest entry
    {"", "6.2.2-4", "6.2.2-4", "6.2.2-2", ""},  // 170 page or Type 3 glyph using resources it does not hold itself
    {"", "6.2.4.4-2", "6.2.4.4-2", "6.2.4.4-2", ""},  // 171 Separation spaces of one name with different alternates or tints
    {"6.3.3.3-2", "6.2.11.3.3-2", "6.2.11.3.3-2", "6.2.10.3.3-2", "7.21.3.3-2"},  // 172 CMap WMode differs from its program's
    {"6.7.11-4", "6.6.4-4", "6.6.4-4", "6.7.3-4", ""},  // 173 identification part under a prefix other than pdfaid
    {"6.7.11-5", "6.6.4-5", "6.6.4-5", "", ""},  // 174 identification conformance under a prefix other than pdfaid
    {"", "", "", "6.7.3-6", ""},  // 175 identification rev under a prefix other than pdfaid
    {"6.7.11-6", "6.6.4-6", "6.6.4-6", "", ""},  // 176 identification amd under a prefix other than pdfaid
    {"", "6.6.4-7", "6.6.4-7", "", ""},  // 177 identification corr under a prefix other than pdfaid
    {"", "6.2.11.3.3-3", "6.2.11.3.3-3", "6.2.10.3.3-3", "7.21.3.3-3"},  // 178 embedded CMap building on one not predefined
    {"6.1.3-4", "", "", "", ""},  // 179 linearized file whose first-page and last trailer IDs differ (PDF/A-1)
};

bool ValidLevel(int32_t APart, char16_t ALevel) {
  switch (APart) {
    case 1: return ALevel == u'A' || ALevel == u'B';
    case 2:
    case 3: return ALevel == u'A' || ALevel == u'B' || ALevel == u'U';
    case 4: return ALevel == 0 || ALevel == u'E' || ALevel == u'F';
    default: return false;
  }
}

char16_t UpperAscii(char16_t c) { return c >= u'a' && c <= u'z' ? static_cast<char16_t>(c - 32) : c; }

void RemoveAll(std::u16string& s, std::u16string_view what) {
  for (size_t p = s.find(what); p != std::u16string::npos; p = s.find(what, p)) s.erase(p, what.size());
}

}  // namespace

std::string_view PdfAClauseCell(int32_t ARow, int32_t ACol) {
  if (ARow < 1 || ARow > kPdfAClauseRows || ACol < 1 || ACol > kPdfAClauseCols) return {};
  return kClauses[ARow - 1][ACol - 1];
}

// ---------------------------------------------------------------------------------------
// TpdfAFlavour

TpdfAFlavour TpdfAFlavour::Make(int32_t APart, char16_t ALevel) {
  TpdfAFlavour f;
  f.Part = APart;
  f.Level = UpperAscii(ALevel);
  return f;
}

bool TpdfAFlavour::TryParse(std::string_view AText, TpdfAFlavour& AFlavour) {
  std::u16string s = Utf8ToUtf16(AText);
  size_t b = 0, e = s.size();
  while (b < e && s[b] <= 32) ++b;
  while (e > b && s[e - 1] <= 32) --e;
  s = s.substr(b, e - b);
  for (char16_t& c : s) c = UpperAscii(c);
  RemoveAll(s, u"PDF/A-");
  RemoveAll(s, u"PDFA-");
  RemoveAll(s, u"PDFA");
  RemoveAll(s, u"-");
  AFlavour = TpdfAFlavour();
  if (s.empty() || s[0] < u'1' || s[0] > u'4') return false;
  AFlavour.Part = s[0] - u'0';
  if (s.size() > 1) AFlavour.Level = s[1];
  return s.size() <= 2 && AFlavour.IsValid();
}

bool TpdfAFlavour::IsValid() const { return Level <= 255 && ValidLevel(Part, Level); }

std::string TpdfAFlavour::Code() const {
  std::string s = std::to_string(Part);
  if (Level != 0) {
    const char16_t lower = Level >= u'A' && Level <= u'Z' ? static_cast<char16_t>(Level + 32) : Level;
    s += Utf16ToUtf8(std::u16string(1, lower));
  }
  return s;
}

std::string TpdfAFlavour::Name() const { return "PDF/A-" + Code(); }

std::vector<TpdfAFlavour> PdfAAllFlavours() {
  return {TpdfAFlavour::Make(1, u'A'), TpdfAFlavour::Make(1, u'B'), TpdfAFlavour::Make(2, u'A'),
          TpdfAFlavour::Make(2, u'B'), TpdfAFlavour::Make(2, u'U'), TpdfAFlavour::Make(3, u'A'),
          TpdfAFlavour::Make(3, u'B'), TpdfAFlavour::Make(3, u'U'), TpdfAFlavour::Make(4, 0),
          TpdfAFlavour::Make(4, u'E'), TpdfAFlavour::Make(4, u'F')};
}

bool PdfClaimedA(TpdfDocument* ADocument, TpdfAFlavour& AFlavour) {
  AFlavour = TpdfAFlavour();
  const std::string xmp = TpdfMetadata::XmpOf(ADocument);
  int32_t part = 0;
  if (!TryStrToInt(TpdfMetadata::XmpValue(xmp, "pdfaid:part"), part)) part = 0;
  AFlavour.Part = part;
  const std::u16string conf = Utf8ToUtf16(TpdfMetadata::XmpValue(xmp, "pdfaid:conformance"));
  if (!conf.empty()) AFlavour.Level = UpperAscii(conf[0]);
  return AFlavour.IsValid();
}

std::vector<TpdfAIssue> PdfValidateA(TpdfDocument* ADocument, const TpdfAFlavour& AFlavour) {
  if (!AFlavour.IsValid()) throw EpdfError("Unbekannte PDF/A-Variante.");
  TValidator v(ADocument, AFlavour);
  return v.Run();
}

std::vector<TpdfAIssue> PdfValidateAForUA(TpdfDocument* ADocument) {
  TValidator v(ADocument, TpdfAFlavour::Make(2, u'U'));
  v.SetRuleCol(5);
  return v.Run();
}

bool InList(std::string_view AList, std::string_view AName) {
  if (AName.empty()) return false;
  std::string key;
  key.reserve(AName.size() + 2);
  key += ',';
  key += AName;
  key += ',';
  return AList.find(key) != std::string_view::npos;
}

bool InArray(std::span<const std::string_view> AValues, std::string_view AText) {
  for (std::string_view v : AValues)
    if (v == AText) return true;
  return false;
}

// ---------------------------------------------------------------------------------------
// TValidator: frame

TValidator::TValidator(TpdfDocument* ADocument, const TpdfAFlavour& AFlavour)
    : FDoc(ADocument),
      FPart(AFlavour.Part),
      FLevel(AFlavour.Level),
      FRuleCol(AFlavour.Part),
      FFontCache(std::make_unique<TpdfFontCache>(ADocument)) {}

TValidator::~TValidator() = default;

std::string TValidator::RuleFor(uint8_t ARow) const { return std::string(PdfAClauseCell(ARow, FRuleCol)); }

void TValidator::AddIssue(uint8_t ARow, const std::string& AMsg) {
  std::string rule = RuleFor(ARow);
  if (rule.empty()) return;
  if (auto it = FIndex.find(rule); it != FIndex.end()) {
    ++FIssues[static_cast<size_t>(it->second)].Count;
    return;
  }
  TpdfAIssue issue;
  const size_t dash = rule.rfind('-');
  issue.Clause = dash == std::string::npos ? rule : rule.substr(0, dash);
  if (dash != std::string::npos) {
    const std::string tail = rule.substr(dash + 1, 5);
    int32_t t = 0;
    issue.Test = TryStrToInt(tail, t) ? t : 0;
  }
  issue.Count = 1;
  issue.Message = AMsg;
  FIndex.emplace(std::move(rule), static_cast<int32_t>(FIssues.size()));
  FIssues.push_back(std::move(issue));
}

TpdfDict* TValidator::DictOf(TpdfObject* AObject) {
  TpdfObject* o = FDoc->Resolve(AObject);
  if (auto* d = PdfCast<TpdfDict>(o)) return d;
  if (auto* s = PdfCast<TpdfStream>(o)) return s->Dict();
  return nullptr;
}

std::vector<TpdfAIssue> TValidator::Run() {
  CheckHeader();
  CheckObjects();
  CheckCatalog();
  CheckPageTree();
  CheckOutputIntents();
  CheckMetadata();
  if (FPart == 4) CheckInfoPart4();
  CheckPages();
  CheckAnnotations();
  CheckFonts();
  CheckActions();
  CheckForms();
  CheckEmbeddedFiles();
  CheckOptionalContent();
  CheckTagging();
  CheckSyntax();
  return FIssues;
}
