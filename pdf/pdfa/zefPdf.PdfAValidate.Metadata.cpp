// Validator checks of the XMP metadata (packet header, well-formedness, PDF/A identification,
// extension schemas) and of the optional content configurations.
#include <algorithm>
#include <array>
#include <cmath>
#include <exception>
#include <functional>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "pdf/core/zefPdf.Document.h"
#include "pdf/core/zefPdf.Limits.h"
#include "pdf/core/zefPdf.MiniXml.h"
#include "pdf/pdfa/zefPdf.PdfAValidate.h"
#include "pdf/write/zefPdf.Metadata.h"
#include "platform/rtl/zefRtl.SysUtils.h"
#include "platform/rtl/zefRtl.Translate.h"

namespace {

// CheckExtensionSchemas accepts a property of one of these namespaces without a description in the
// packet, as long as PredefinedProperty knows its name too. The comparison is byte for byte, so a
// trailing slash or hash sign is part of the value. The array size is written out: an entry added
// or removed needs the 22 changed with it, since a size left too large would add empty views that
// match an empty namespace.
constexpr std::array<std::string_view, 22> kPredefinedXmpNamespaces = {
    "http://purl.org/dc/elements/1.1/",
    "http://ns.adobe.com/xap/1.0/",
    "http://ns.adobe.com/xap/1.0/rights/",
    "http://ns.adobe.com/xap/1.0/mm/",
    "http://ns.adobe.com/xap/1.0/bj/",
    "http://ns.adobe.com/xap/1.0/t/pg/",
    "http://ns.adobe.com/xmp/1.0/DynamicMedia/",
    "http://ns.adobe.com/pdf/1.3/",
    "http://ns.adobe.com/photoshop/1.0/",
    "http://ns.adobe.com/camera-raw-settings/1.0/",
    "http://ns.adobe.com/tiff/1.0/",
    "http://ns.adobe.com/exif/1.0/",
    "http://ns.adobe.com/exif/1.0/aux/",
    "http://www.aiim.org/pdfa/ns/id/",
    "http://www.aiim.org/pdfa/ns/extension/",
    "http://www.aiim.org/pdfa/ns/schema#",
    "http://www.aiim.org/pdfa/ns/property#",
    "http://www.aiim.org/pdfa/ns/type#",
    "http://www.aiim.org/pdfa/ns/field#",
    "http://ns.adobe.com/xmp/Identifier/qual/1.0/",
    "http://ns.adobe.com/xap/1.0/t/",
    "http://ns.adobe.com/xmp/note/"};

// Changes only the 26 ASCII letters and does not depend on the locale, so the bytes of multi-byte
// UTF-8 characters pass through as they are.
std::string UpperAscii(std::string s) {
  for (char& c : s)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
  return s;
}


// The four white space characters of XML. This set is narrower than that of TrimControls, which
// takes off any byte up to 32.
bool IsXmlSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// Returns a view into the caller's storage, so it is valid only as long as that text. The casts
// matter where char is signed: a UTF-8 byte from 0x80 up would be negative there, compare as less
// than 32 and be trimmed away.
std::string_view TrimControls(std::string_view s) {
  while (!s.empty() && static_cast<unsigned char>(s.front()) <= 32) s.remove_prefix(1);
  while (!s.empty() && static_cast<unsigned char>(s.back()) <= 32) s.remove_suffix(1);
  return s;
}

// Skips from APos behind the next ATerminator; npos when it is missing.
size_t Behind(std::string_view AText, size_t APos, std::string_view ATerminator) {
  const size_t at = AText.find(ATerminator, APos);
  // The result is the position after the terminator, not of it, so a caller can go on scanning
  // from there. XmlWellFormed takes npos as the sign of a construct that is not closed.
  return at == std::string_view::npos ? at : at + ATerminator.size();
}

// Entity references that cannot be decoded are compared as written.
std::string UnescapeOrRaw(std::string_view AText) {
  try {
    return PdfXmlUnescape(AText);
  } catch (const std::exception&) {
    return std::string(AText);
  }
}

// A value whose character reference cannot be decoded reads as missing.
std::string SafeXmpValue(std::string_view AXmp, std::string_view AName) {
  try {
    return TpdfMetadata::XmpValue(AXmp, AName);
  } catch (const std::exception&) {
    // CheckMetadata takes the empty string for a missing part, so an undecodable pdfaid:part ends
    // in finding 124 and not in an exception out of the validator.
    return {};
  }
}

// The first list item of a property written as an element with a list, else its plain value.
std::string XmpItem(std::string_view AXmp, std::string_view AName) {
  const size_t at = AXmp.find("<" + std::string(AName));
  if (at != std::string_view::npos) {
    const size_t li = AXmp.find("<rdf:li", at);
    const size_t end = AXmp.find("</" + std::string(AName), at);
    // The comparison with the end tag keeps the list of a later property from being read as the
    // value of this one. Without an end tag, end is npos and the first item after the start tag is
    // taken.
    if (li != std::string_view::npos && li < end) {
      const size_t gt = AXmp.find('>', li);
      const size_t close = gt == std::string_view::npos ? gt : AXmp.find("</rdf:li>", gt);
      // A list whose first item is not closed gives an empty value. It does not fall back to the
      // plain value below, which would be read from text that is really a list.
      if (close == std::string_view::npos) return {};
      return UnescapeOrRaw(AXmp.substr(gt + 1, close - gt - 1));
    }
  }
  return SafeXmpValue(AXmp, AName);
}

// Counts the items between the start tag and the first end tag of the property. A property written
// as an attribute or as plain element text gives 0, not 1, and CheckInfoAgreement relies on this
// to tell a list of one author from a plain value.
int32_t XmpItemCount(std::string_view AXmp, std::string_view AName) {
  const size_t at = AXmp.find("<" + std::string(AName));
  if (at == std::string_view::npos) return 0;
  const size_t end = AXmp.find("</" + std::string(AName), at);
  if (end == std::string_view::npos) return 0;
  int32_t n = 0;
  for (size_t li = AXmp.find("<rdf:li", at); li != std::string_view::npos && li <= end; li = AXmp.find("<rdf:li", li + 1)) ++n;
  return n;
}

// Value types of the predefined properties that are checked: a simple type ("Text", "Integer",
// "Real", "Boolean", "Date", "Rational"), "Struct", an array ("Bag ", "Seq ", "Alt ") of one, or
// "Lang Alt" (an Alt Text whose items name their language).
// Choices, URIs, agent and proper names are texts. Properties not listed are not checked.
struct TXmpType {
  // All three views point to string literals and so stay valid for the whole run. The lookup table
  // in PredefinedType keeps the Type views.
  std::string_view Namespace, Name, Type;
};

// These names are compared as plain strings with what a packet binds its prefixes to. They are
// shared by the type table, the choice table, PredefinedProperty and the Info comparison, so a
// changed character here switches off the checks of that schema in all of them.
constexpr std::string_view kDc = "http://purl.org/dc/elements/1.1/";
constexpr std::string_view kXmp = "http://ns.adobe.com/xap/1.0/";
constexpr std::string_view kRights = "http://ns.adobe.com/xap/1.0/rights/";
constexpr std::string_view kMM = "http://ns.adobe.com/xap/1.0/mm/";
constexpr std::string_view kBJ = "http://ns.adobe.com/xap/1.0/bj/";
constexpr std::string_view kTPg = "http://ns.adobe.com/xap/1.0/t/pg/";
constexpr std::string_view kDM = "http://ns.adobe.com/xmp/1.0/DynamicMedia/";
constexpr std::string_view kPdf = "http://ns.adobe.com/pdf/1.3/";
constexpr std::string_view kPhotoshop = "http://ns.adobe.com/photoshop/1.0/";
constexpr std::string_view kPdfaId = "http://www.aiim.org/pdfa/ns/id/";
constexpr std::string_view kCrs = "http://ns.adobe.com/camera-raw-settings/1.0/";
constexpr std::string_view kTiff = "http://ns.adobe.com/tiff/1.0/";
constexpr std::string_view kExif = "http://ns.adobe.com/exif/1.0/";
constexpr std::string_view kAux = "http://ns.adobe.com/exif/1.0/aux/";

// HoldsType takes the type strings apart by position: three letters and a blank name the array,
// the rest names the item. A simple type name that IsSimpleValue does not know would accept any
// text. For the schemas listed in PredefinedProperty this table also decides which property names
// exist, so a new row both permits the name and has its value checked.
constexpr TXmpType kXmpTypes[] = {
    {kDc, "contributor", "Bag Text"}, {kDc, "coverage", "Text"}, {kDc, "creator", "Seq Text"},
    {kDc, "date", "Seq Date"}, {kDc, "description", "Lang Alt"}, {kDc, "format", "Text"},
    {kDc, "identifier", "Text"}, {kDc, "language", "Bag Text"}, {kDc, "publisher", "Bag Text"},
    {kDc, "relation", "Bag Text"}, {kDc, "rights", "Lang Alt"}, {kDc, "source", "Text"},
    {kDc, "subject", "Bag Text"}, {kDc, "title", "Lang Alt"}, {kDc, "type", "Bag Text"},
    {kXmp, "Advisory", "Bag Text"}, {kXmp, "BaseURL", "Text"}, {kXmp, "CreateDate", "Date"},
    {kXmp, "CreatorTool", "Text"}, {kXmp, "Identifier", "Bag Text"}, {kXmp, "Label", "Text"},
    {kXmp, "MetadataDate", "Date"}, {kXmp, "ModifyDate", "Date"}, {kXmp, "Nickname", "Text"},
    {kXmp, "Thumbnails", "Alt Struct"}, {kXmp, "Rating", "Real"},
    {kRights, "Certificate", "Text"}, {kRights, "Marked", "Boolean"}, {kRights, "Owner", "Bag Text"},
    {kRights, "UsageTerms", "Lang Alt"}, {kRights, "WebStatement", "Text"},
    {kMM, "DerivedFrom", "Struct"}, {kMM, "DocumentID", "Text"}, {kMM, "History", "Seq Struct"},
    {kMM, "InstanceID", "Text"}, {kMM, "ManagedFrom", "Struct"}, {kMM, "Manager", "Text"},
    {kMM, "ManageTo", "Text"}, {kMM, "ManageUI", "Text"}, {kMM, "ManagerVariant", "Text"},
    {kMM, "RenditionClass", "Text"}, {kMM, "RenditionParams", "Text"}, {kMM, "VersionID", "Text"},
    {kMM, "Versions", "Seq Struct"}, {kMM, "LastURL", "Text"}, {kMM, "RenditionOf", "Struct"},
    {kMM, "SaveID", "Integer"},
    {kBJ, "JobRef", "Bag Struct"},
    {kTPg, "MaxPageSize", "Struct"}, {kTPg, "NPages", "Integer"}, {kTPg, "Fonts", "Bag Struct"},
    {kTPg, "Colorants", "Seq Struct"}, {kTPg, "PlateNames", "Seq Text"},
    {kPdf, "Keywords", "Text"}, {kPdf, "PDFVersion", "Text"}, {kPdf, "Producer", "Text"},
    // Written by PDF/X files, which a PDF/A file may be as well.
    {kPdf, "Trapped", "Text"},
    {kPhotoshop, "AuthorsPosition", "Text"}, {kPhotoshop, "CaptionWriter", "Text"}, {kPhotoshop, "Category", "Text"},
    {kPhotoshop, "City", "Text"}, {kPhotoshop, "Country", "Text"}, {kPhotoshop, "Credit", "Text"},
    {kPhotoshop, "DateCreated", "Date"}, {kPhotoshop, "Headline", "Text"}, {kPhotoshop, "Instructions", "Text"},
    {kPhotoshop, "Source", "Text"}, {kPhotoshop, "State", "Text"}, {kPhotoshop, "SupplementalCategories", "Bag Text"},
    {kPhotoshop, "TransmissionReference", "Text"}, {kPhotoshop, "Urgency", "Integer"}, {kPhotoshop, "History", "Text"},
    {kPhotoshop, "ColorMode", "Integer"}, {kPhotoshop, "ICCProfile", "Text"},
    {kPdfaId, "part", "Integer"}, {kPdfaId, "conformance", "Text"}, {kPdfaId, "amd", "Text"},
    {kDM, "projectRef", "Struct"}, {kDM, "videoFrameRate", "Text"}, {kDM, "videoFrameSize", "Struct"},
    {kDM, "videoPixelAspectRatio", "Rational"}, {kDM, "videoPixelDepth", "Text"}, {kDM, "videoColorSpace", "Text"},
    {kDM, "videoAlphaMode", "Text"}, {kDM, "videoAlphaPremultipleColor", "Struct"},
    {kDM, "videoAlphaUnityIsTransparent", "Boolean"}, {kDM, "videoCompressor", "Text"}, {kDM, "videoFieldOrder", "Text"},
    {kDM, "pullDown", "Text"}, {kDM, "audioSampleRate", "Integer"}, {kDM, "audioSampleType", "Text"},
    {kDM, "audioChannelType", "Text"}, {kDM, "audioCompressor", "Text"}, {kDM, "speakerPlacement", "Text"},
    {kDM, "fileDataRate", "Rational"}, {kDM, "tapeName", "Text"}, {kDM, "altTapeName", "Text"},
    {kDM, "startTimecode", "Struct"}, {kDM, "altTimecode", "Struct"}, {kDM, "duration", "Struct"},
    {kDM, "scene", "Text"}, {kDM, "shotName", "Text"}, {kDM, "shotDate", "Date"}, {kDM, "shotLocation", "Text"},
    {kDM, "logComment", "Text"}, {kDM, "markers", "Seq Struct"}, {kDM, "contributedMedia", "Bag Struct"},
    {kDM, "absPeakAudioFilePath", "Text"}, {kDM, "relativePeakAudioFilePath", "Text"}, {kDM, "videoModDate", "Date"},
    {kDM, "audioModDate", "Date"}, {kDM, "metadataModDate", "Date"}, {kDM, "artist", "Text"}, {kDM, "album", "Text"},
    {kDM, "trackNumber", "Integer"}, {kDM, "genre", "Text"}, {kDM, "copyright", "Text"}, {kDM, "releaseDate", "Date"},
    {kDM, "composer", "Text"}, {kDM, "engineer", "Text"}, {kDM, "tempo", "Real"}, {kDM, "instrument", "Text"},
    {kDM, "introTime", "Struct"}, {kDM, "outCue", "Struct"}, {kDM, "relativeTimestamp", "Struct"},
    {kDM, "loop", "Boolean"}, {kDM, "numberOfBeats", "Real"}, {kDM, "key", "Text"}, {kDM, "stretchMode", "Text"},
    {kDM, "timeScaleParams", "Struct"}, {kDM, "resampleParams", "Struct"}, {kDM, "beatSpliceParams", "Struct"},
    {kDM, "timeSignature", "Text"}, {kDM, "scaleType", "Text"},
    {kCrs, "AutoBrightness", "Boolean"}, {kCrs, "AutoContrast", "Boolean"}, {kCrs, "AutoExposure", "Boolean"},
    {kCrs, "AutoShadows", "Boolean"}, {kCrs, "BlueHue", "Integer"}, {kCrs, "BlueSaturation", "Integer"},
    {kCrs, "Brightness", "Integer"}, {kCrs, "CameraProfile", "Text"}, {kCrs, "ChromaticAberrationB", "Integer"},
    {kCrs, "ChromaticAberrationR", "Integer"}, {kCrs, "ColorNoiseReduction", "Integer"}, {kCrs, "Contrast", "Integer"},
    {kCrs, "CropTop", "Real"}, {kCrs, "CropLeft", "Real"}, {kCrs, "CropBottom", "Real"}, {kCrs, "CropRight", "Real"},
    {kCrs, "CropAngle", "Real"}, {kCrs, "CropWidth", "Real"}, {kCrs, "CropHeight", "Real"}, {kCrs, "CropUnits", "Integer"},
    {kCrs, "Exposure", "Real"}, {kCrs, "GreenHue", "Integer"}, {kCrs, "GreenSaturation", "Integer"},
    {kCrs, "HasCrop", "Boolean"}, {kCrs, "HasSettings", "Boolean"}, {kCrs, "LuminanceSmoothing", "Integer"},
    {kCrs, "RawFileName", "Text"}, {kCrs, "RedHue", "Integer"}, {kCrs, "RedSaturation", "Integer"},
    {kCrs, "Saturation", "Integer"}, {kCrs, "Shadows", "Integer"}, {kCrs, "ShadowTint", "Integer"},
    {kCrs, "Sharpness", "Integer"}, {kCrs, "Temperature", "Integer"}, {kCrs, "Tint", "Integer"},
    {kCrs, "ToneCurve", "Seq Text"}, {kCrs, "ToneCurveName", "Text"}, {kCrs, "Version", "Text"},
    {kCrs, "VignetteAmount", "Integer"}, {kCrs, "VignetteMidpoint", "Integer"}, {kCrs, "WhiteBalance", "Text"},
    {kTiff, "ImageWidth", "Integer"}, {kTiff, "ImageLength", "Integer"}, {kTiff, "BitsPerSample", "Seq Integer"},
    {kTiff, "Compression", "Integer"}, {kTiff, "PhotometricInterpretation", "Integer"}, {kTiff, "Orientation", "Integer"},
    {kTiff, "SamplesPerPixel", "Integer"}, {kTiff, "PlanarConfiguration", "Integer"}, {kTiff, "YCbCrSubSampling", "Seq Integer"},
    {kTiff, "YCbCrPositioning", "Integer"}, {kTiff, "XResolution", "Rational"}, {kTiff, "YResolution", "Rational"},
    {kTiff, "ResolutionUnit", "Integer"}, {kTiff, "TransferFunction", "Seq Integer"}, {kTiff, "WhitePoint", "Seq Rational"},
    {kTiff, "PrimaryChromaticities", "Seq Rational"}, {kTiff, "YCbCrCoefficients", "Seq Rational"},
    {kTiff, "ReferenceBlackWhite", "Seq Rational"}, {kTiff, "DateTime", "Date"}, {kTiff, "ImageDescription", "Lang Alt"},
    {kTiff, "Make", "Text"}, {kTiff, "Model", "Text"}, {kTiff, "Software", "Text"}, {kTiff, "Artist", "Text"},
    {kTiff, "Copyright", "Lang Alt"},
    {kExif, "ExifVersion", "Text"}, {kExif, "MakerNote", "Text"}, {kExif, "FlashpixVersion", "Text"}, {kExif, "ColorSpace", "Integer"},
    {kExif, "ComponentsConfiguration", "Seq Integer"}, {kExif, "CompressedBitsPerPixel", "Rational"},
    {kExif, "PixelXDimension", "Integer"}, {kExif, "PixelYDimension", "Integer"}, {kExif, "UserComment", "Lang Alt"},
    {kExif, "RelatedSoundFile", "Text"}, {kExif, "DateTimeOriginal", "Date"}, {kExif, "DateTimeDigitized", "Date"},
    {kExif, "ExposureTime", "Rational"}, {kExif, "FNumber", "Rational"}, {kExif, "ExposureProgram", "Integer"},
    {kExif, "SpectralSensitivity", "Text"}, {kExif, "ISOSpeedRatings", "Seq Integer"}, {kExif, "OECF", "Struct"},
    {kExif, "ShutterSpeedValue", "Rational"}, {kExif, "ApertureValue", "Rational"}, {kExif, "BrightnessValue", "Rational"},
    {kExif, "ExposureBiasValue", "Rational"}, {kExif, "MaxApertureValue", "Rational"}, {kExif, "SubjectDistance", "Rational"},
    {kExif, "MeteringMode", "Integer"}, {kExif, "LightSource", "Integer"}, {kExif, "Flash", "Struct"},
    {kExif, "FocalLength", "Rational"}, {kExif, "SubjectArea", "Seq Integer"}, {kExif, "FlashEnergy", "Rational"},
    {kExif, "SpatialFrequencyResponse", "Struct"}, {kExif, "FocalPlaneXResolution", "Rational"},
    {kExif, "FocalPlaneYResolution", "Rational"}, {kExif, "FocalPlaneResolutionUnit", "Integer"},
    {kExif, "SubjectLocation", "Seq Integer"}, {kExif, "ExposureIndex", "Rational"}, {kExif, "SensingMethod", "Integer"},
    {kExif, "FileSource", "Integer"}, {kExif, "SceneType", "Integer"}, {kExif, "CFAPattern", "Struct"},
    {kExif, "CustomRendered", "Integer"}, {kExif, "ExposureMode", "Integer"}, {kExif, "WhiteBalance", "Integer"},
    {kExif, "DigitalZoomRatio", "Rational"}, {kExif, "FocalLengthIn35mmFilm", "Integer"}, {kExif, "SceneCaptureType", "Integer"},
    {kExif, "GainControl", "Integer"}, {kExif, "Contrast", "Integer"}, {kExif, "Saturation", "Integer"},
    {kExif, "Sharpness", "Integer"}, {kExif, "DeviceSettingDescription", "Struct"}, {kExif, "SubjectDistanceRange", "Integer"},
    {kExif, "ImageUniqueID", "Text"}, {kExif, "GPSVersionID", "Text"}, {kExif, "GPSLatitude", "Text"},
    {kExif, "GPSLongitude", "Text"}, {kExif, "GPSAltitudeRef", "Integer"}, {kExif, "GPSAltitude", "Rational"},
    {kExif, "GPSTimeStamp", "Date"}, {kExif, "GPSSatellites", "Text"}, {kExif, "GPSStatus", "Text"},
    {kExif, "GPSMeasureMode", "Text"}, {kExif, "GPSDOP", "Rational"}, {kExif, "GPSSpeedRef", "Text"},
    {kExif, "GPSSpeed", "Rational"}, {kExif, "GPSTrackRef", "Text"}, {kExif, "GPSTrack", "Rational"},
    {kExif, "GPSImgDirectionRef", "Text"}, {kExif, "GPSImgDirection", "Rational"}, {kExif, "GPSMapDatum", "Text"},
    {kExif, "GPSDestLatitude", "Text"}, {kExif, "GPSDestLongitude", "Text"}, {kExif, "GPSDestBearingRef", "Text"},
    {kExif, "GPSDestBearing", "Rational"}, {kExif, "GPSDestDistanceRef", "Text"}, {kExif, "GPSDestDistance", "Rational"},
    {kExif, "GPSProcessingMethod", "Text"}, {kExif, "GPSAreaInformation", "Text"}, {kExif, "GPSDifferential", "Integer"},
    {kAux, "Lens", "Text"}, {kAux, "SerialNumber", "Text"},
};

// The line feed keeps the two parts apart; without it, namespace "ab" with name "c" and namespace
// "a" with name "bc" would share a key. The predefined table and DeclaredTypes both build their
// keys here, so a lookup in either works with the same form.
std::string TypeKey(std::string_view ANamespace, std::string_view AName) {
  std::string key(ANamespace);
  key += '\n';
  key += AName;
  return key;
}

// The value type in the XMP edition of the part; empty for a property not checked.
std::string_view PredefinedType(std::string_view ANamespace, std::string_view AName, int32_t APart) {
  // The 2004 edition has the Photoshop categories as one text, the 2005 edition as a bag.
  if (APart == 1 && ANamespace == kPhotoshop && AName == "SupplementalCategories") return "Text";
  // Built once on the first call, and the language makes that initialization thread-safe. If the
  // table held a property twice, emplace would keep the first row.
  static const std::unordered_map<std::string, std::string_view> types = [] {
    std::unordered_map<std::string, std::string_view> m;
    for (const TXmpType& t : kXmpTypes) m.emplace(TypeKey(t.Namespace, t.Name), t.Type);
    return m;
  }();
  const auto it = types.find(TypeKey(ANamespace, AName));
  // The empty view has two readings: the type check in CheckExtensionSchemas skips such a property
  // or looks for a declared type, while PredefinedProperty concludes that the name does not exist
  // in the schema.
  return it == types.end() ? std::string_view() : it->second;
}

// Closed choices of the predefined EXIF, TIFF, Photoshop and Camera Raw properties: the values
// between bars.
struct TXmpChoice {
  std::string_view Namespace, Name, Values;
};

// The bars at both ends make the search match whole values. For ColorSpace, "|1|65535|" contains
// "|1|" and "|65535|", but the value 6553 is looked up as "|6553|" and not found. A new row needs
// its leading and trailing bar, or its first or last value can't match.
constexpr TXmpChoice kXmpChoices[] = {
    {kExif, "GPSAltitudeRef", "|0|1|"}, {kExif, "GPSStatus", "|A|V|"}, {kExif, "GPSMeasureMode", "|2|3|"},
    {kExif, "GPSSpeedRef", "|K|M|N|"}, {kExif, "GPSTrackRef", "|T|M|"}, {kExif, "GPSImgDirectionRef", "|T|M|"},
    {kExif, "GPSDestBearingRef", "|T|M|"}, {kExif, "GPSDestDistanceRef", "|K|M|N|"}, {kExif, "GPSDifferential", "|0|1|"},
    {kExif, "ColorSpace", "|1|65535|"}, {kExif, "ExposureProgram", "|0|1|2|3|4|5|6|7|8|"},
    {kExif, "MeteringMode", "|0|1|2|3|4|5|6|255|"}, {kExif, "SensingMethod", "|1|2|3|4|5|7|8|"}, {kExif, "FileSource", "|3|"},
    {kExif, "SceneType", "|1|"}, {kExif, "CustomRendered", "|0|1|"}, {kExif, "ExposureMode", "|0|1|2|"},
    {kExif, "WhiteBalance", "|0|1|"}, {kExif, "SceneCaptureType", "|0|1|2|3|"}, {kExif, "GainControl", "|0|1|2|3|4|"},
    {kExif, "Contrast", "|0|1|2|"}, {kExif, "Saturation", "|0|1|2|"}, {kExif, "Sharpness", "|0|1|2|"},
    {kExif, "SubjectDistanceRange", "|0|1|2|3|"}, {kExif, "FocalPlaneResolutionUnit", "|2|3|"},
    {kTiff, "Compression", "|1|6|"}, {kTiff, "PhotometricInterpretation", "|2|6|"}, {kTiff, "Orientation", "|1|2|3|4|5|6|7|8|"},
    {kTiff, "PlanarConfiguration", "|1|2|"}, {kTiff, "YCbCrPositioning", "|1|2|"}, {kTiff, "ResolutionUnit", "|2|3|"},
    {kPhotoshop, "Urgency", "|1|2|3|4|5|6|7|8|"}, {kCrs, "CropUnits", "|0|1|2|"},
    {kDM, "scaleType", "|Major|Minor|Both|Neither|"},
    {kCrs, "WhiteBalance", "|As Shot|Auto|Daylight|Cloudy|Shade|Tungsten|Fluorescent|Flash|Custom|"},
};

// False for a simple value outside its property's closed choice.
bool InClosedChoice(std::string_view ANamespace, std::string_view AName, std::string_view AValue) {
  // A linear search is enough for this short table. It stops at the first row for the property, so
  // a second row for the same name would have no effect.
  for (const TXmpChoice& c : kXmpChoices)
    if (c.Namespace == ANamespace && c.Name == AName) {
      const std::string_view v = TrimControls(AValue);
      // Text with a tag in it is not a simple value, so it is passed here and left to HoldsType.
      // An empty value becomes "||", which is in none of the lists, and so counts as outside the
      // choice.
      return v.find('<') != std::string_view::npos || c.Values.find("|" + std::string(v) + "|") != std::string_view::npos;
    }
  return true;
}

// Whether AName is a property of the predefined schema ANamespace in the XMP edition the part
// refers to (2004 for part 1, 2005 for parts 2 and 3). Schemas whose properties are not listed
// here accept any name.
bool PredefinedProperty(std::string_view ANamespace, std::string_view AName, int32_t APart) {
  static constexpr std::array<std::string_view, 13> listed = {kDc, kXmp, kRights, kMM, kBJ, kTPg, kPdf, kPhotoshop,
                                                              kCrs, kTiff, kExif, kAux, kDM};
  // The PDF/A identification namespace is not in the list, so any name in it passes here;
  // CheckMetadata deals with rev and corr by itself.
  if (!InArray(listed, ANamespace)) return true;
  // Added by the 2005 edition: the Camera Raw, Dynamic Media and EXIF auxiliary schemas and some
  // properties of the others.
  if (APart == 1 && (ANamespace == kAux || ANamespace == kCrs || ANamespace == kDM ||
                     (ANamespace == kXmp && (AName == "Label" || AName == "Rating")) || (ANamespace == kPdf && AName == "Trapped") ||
                     (ANamespace == kTPg && (AName == "Fonts" || AName == "Colorants" || AName == "PlateNames")) ||
                     (ANamespace == kPhotoshop && AName == "History")))
    return false;
  // In a listed schema a name without a row in kXmpTypes is not predefined. A dc property named
  // "foo" has no type, gives false and leads to findings 122 and 123 unless the packet describes
  // the schema.
  return !PredefinedType(ANamespace, AName, APart).empty();
}

// The text of the first element AName inside AText, trimmed; empty when there is none.
std::string_view ElementText(std::string_view AText, std::string_view AName) {
  // The bracket directly behind the name keeps longer names from matching, and it also means that
  // a start tag with attributes is not found.
  const size_t at = AText.find("<" + std::string(AName) + ">");
  if (at == std::string_view::npos) return {};
  // The 2 stands for the angle brackets around the name: "pdfaType:type" has 13 characters, so its
  // text begins 15 behind the start of the tag.
  const size_t from = at + AName.size() + 2;
  const size_t lt = AText.find('<', from);
  // The text ends at the next tag of any kind, and entity references in it stay undecoded. Without
  // a following tag the element is not closed and counts as absent.
  return lt == std::string_view::npos ? std::string_view() : TrimControls(AText.substr(from, lt - from));
}

// The rdf:li elements directly inside the rdf:Bag of the extension schema container.
std::vector<std::string_view> SchemaItems(std::string_view AXmp) {
  std::vector<std::string_view> out;
  // Each of the three searches passes npos on to the next, so a packet without the container,
  // without a Bag in it or with an unfinished Bag tag ends in one test with an empty list.
  const size_t at = AXmp.find("<pdfaExtension:schemas");
  const size_t bag = at == std::string_view::npos ? at : AXmp.find("<rdf:Bag", at);
  const size_t open = bag == std::string_view::npos ? bag : AXmp.find('>', bag);
  if (open == std::string_view::npos) return out;
  // Number of elements open inside the Bag. An element opened at depth 0 is an item, and its
  // content runs to the end tag that brings the depth back to 0. Lists nested in the item only
  // raise and lower the depth in between, so their items are not mistaken for schemas.
  int64_t depth = 0;
  size_t start = std::string_view::npos;
  for (size_t p = AXmp.find('<', open); p != std::string_view::npos; p = AXmp.find('<', p + 1)) {
    const size_t gt = AXmp.find('>', p);
    if (gt == std::string_view::npos) break;
    const std::string_view tag = AXmp.substr(p + 1, gt - p - 1);
    if (tag.starts_with('/')) {
      // An end tag at depth 0 is that of the Bag itself; reading on would take elements behind the
      // container for schemas.
      if (depth == 0) break;
      if (--depth == 0 && start != std::string_view::npos) {
        out.push_back(AXmp.substr(start, p - start));
        start = std::string_view::npos;
      }
    } else if (!tag.starts_with('?') && !tag.starts_with('!') && !tag.ends_with('/')) {
      if (depth++ == 0) start = gt + 1;
    }
    // Goes on behind the tag just read, so a less-than sign inside it is not taken for another
    // tag.
    p = gt;
  }
  return out;
}

// A declared value type as one of ours; empty for a type that is not checked.
std::string CheckedType(std::string_view AType, const std::unordered_set<std::string_view>& AStructs) {
  // Turns a declared type into the vocabulary of kXmpTypes, so that HoldsType serves both sources.
  // The recursion peels off one array or choice prefix at a time: "bag Closed Choice of Text"
  // becomes "Bag " plus the result for "Closed Choice of Text", which is "Text", and so "Bag
  // Text".
  AType = TrimControls(AType);
  // A declared Lang Alt is mapped to an Alt of texts, so HoldsType does not ask for xml:lang on
  // its items as it does for the predefined ones.
  if (AType == "Lang Alt") return "Alt Text";
  for (std::string_view array : {"bag ", "seq ", "alt "}) {
    // The array word is matched in any letter case, unlike the type names below. More than four
    // characters are needed so that an item type is left after the prefix.
    if (AType.size() <= 4 || UpperAscii(std::string(AType.substr(0, 4))) != UpperAscii(std::string(array))) continue;
    const std::string item = CheckedType(AType.substr(4), AStructs);
    // A blank in the item's type means an array of arrays. HoldsType judges one level of items, so
    // such a type is left unchecked, as is an array whose item type is unknown.
    if (item.empty() || item.find(' ') != std::string::npos) return {};
    // Subtracting 32 turns the lower-case first letter into the capital that HoldsType expects:
    // "seq " gives "Seq ".
    std::string out(1, static_cast<char>(array[0] - 32));
    return out + std::string(array.substr(1)) + item;
  }
  for (std::string_view choice : {"Closed Choice of ", "Open Choice of "})
    if (AType.starts_with(choice)) return CheckedType(AType.substr(choice.size()), AStructs);
  for (std::string_view simple : {"Integer", "Real", "Boolean", "Date", "Rational"})
    if (AType == simple) return std::string(simple);
  for (std::string_view text : {"Text", "URI", "URL", "AgentName", "ProperName", "MIMEType", "GUID", "Locale", "XPath",
                                "RenditionClass"})
    if (AType == text) return "Text";
  for (std::string_view structure : {"ResourceRef", "Thumbnail", "Version", "ResourceEvent", "Dimensions", "Font", "Colorant",
                                     "Job"})
    if (AType == structure) return "Struct";
  // A type the schema itself describes is treated as a structure; whether its fields are the
  // described ones is not looked at. An empty result leaves the property out of the type check
  // altogether.
  return AStructs.contains(AType) ? "Struct" : "";
}

// Namespace and property name to the value type its extension schema declares.
std::unordered_map<std::string, std::string> DeclaredTypes(std::string_view AXmp) {
  std::unordered_map<std::string, std::string> out;
  for (const std::string_view item : SchemaItems(AXmp)) {
    const std::string_view uri = ElementText(item, "pdfaSchema:namespaceURI");
    // Without a namespace URI the key for the declared properties cannot be formed.
    if (uri.empty()) continue;
    std::unordered_set<std::string_view> structs;
    for (size_t at = item.find("<pdfaType:type>"); at != std::string_view::npos; at = item.find("<pdfaType:type>", at + 1))
      structs.insert(ElementText(item.substr(at), "pdfaType:type"));
    // A property's item lies between the names before and after it: the searches stay linear.
    std::vector<size_t> names;
    for (size_t at = item.find("<pdfaProperty:name>"); at != std::string_view::npos; at = item.find("<pdfaProperty:name>", at + 1))
      names.push_back(at);
    for (size_t i = 0; i < names.size(); ++i) {
      // Everything between the previous and the next name may belong to this property, because its
      // other fields can stand before or after its name. The first property looks back to the
      // start of the item, the last one ahead to its end.
      const size_t from = i ? names[i - 1] : 0;
      const size_t to = i + 1 < names.size() ? names[i + 1] : item.size();
      // The nearest rdf:li before the name and the nearest end tag behind it enclose the property.
      // Both positions count from the start of their own slice, which the next steps have to add
      // again.
      const size_t li = item.substr(from, names[i] - from).rfind("<rdf:li");
      const size_t end = item.substr(names[i], to - names[i]).find("</rdf:li>");
      if (li == std::string_view::npos || end == std::string_view::npos) continue;
      // With from 100, li 20, the name at 150 and end 60, the slice starts at 120 and is 150 + 60
      // - 100 - 20 = 90 long, so it ends at 210, right before the end tag.
      const std::string_view property = item.substr(from + li, names[i] + end - from - li);
      const std::string type = CheckedType(ElementText(property, "pdfaProperty:valueType"), structs);
      // Key and value are copied, so the map does not depend on the packet's storage. When a
      // property is declared twice, the first declaration with a checked type wins.
      if (!type.empty()) out.emplace(TypeKey(uri, ElementText(property, "pdfaProperty:name")), type);
    }
  }
  return out;
}

// Both limits are inclusive. Callers cut the text with substr, which returns fewer characters near
// the end, so the minimum also catches values that stop too early. A minimum of 0 lets an empty
// part pass, which the Real check needs for "5." and ".5".
bool AllDigits(std::string_view s, size_t AMin, size_t AMax) {
  if (s.size() < AMin || s.size() > AMax) return false;
  return std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// YYYY[-MM[-DD[Thh:mm[:ss[.s+]][Z|+hh:mm|-hh:mm]]]]
bool IsXmpDate(std::string_view s) {
  if (!AllDigits(s.substr(0, 4), 4, 4)) return false;
  s.remove_prefix(4);
  // At most two groups, month and day. Anything but a hyphen after the year or the month ends the
  // check with false, so a time needs a full date before it: "2020T10:00" is refused.
  for (int i = 0; i < 2 && !s.empty(); ++i) {
    if (s[0] != '-' || !AllDigits(s.substr(1, 2), 2, 2)) return false;
    s.remove_prefix(3);
  }
  if (s.empty()) return true;
  // The order of the tests keeps substr within its bounds: two digits behind the T prove three
  // characters, and the colon proves the fourth, before position 4 is used. With the tests
  // reordered, a short value such as "T1" could make substr throw.
  if (s[0] != 'T' || !AllDigits(s.substr(1, 2), 2, 2) || s.substr(3, 1) != ":" || !AllDigits(s.substr(4, 2), 2, 2)) return false;
  // Takes off the T, hour, colon and minute. For "2020-05-01T10:20:30.5Z" the rest is now
  // ":30.5Z", then ".5Z" after the seconds and "Z" after the fraction, which is accepted below.
  s.remove_prefix(6);
  if (s.starts_with(':')) {
    if (!AllDigits(s.substr(1, 2), 2, 2)) return false;
    s.remove_prefix(3);
    if (s.starts_with('.')) {
      size_t n = 1;
      while (n < s.size() && s[n] >= '0' && s[n] <= '9') ++n;
      // n counts the dot as well, so 1 means that no digit follows it.
      if (n == 1) return false;
      s.remove_prefix(n);
    }
  }
  if (s.empty() || s == "Z") return true;
  // The length is tested before the single characters, since it makes the accesses at 3 and 4
  // valid. It also refuses anything behind the offset.
  return (s[0] == '+' || s[0] == '-') && s.size() == 6 && AllDigits(s.substr(1, 2), 2, 2) && s[3] == ':' &&
         AllDigits(s.substr(4, 2), 2, 2);
}

// Judges the form of the text and not its range; the closed choices are tested apart from it by
// InClosedChoice. Text, and any type name not handled here, accepts every value.
bool IsSimpleValue(std::string_view AType, std::string_view AText) {
  // A value whose references cannot be decoded reads as missing elsewhere; it is not judged here.
  std::string value;
  try {
    value = PdfXmlUnescape(AText);
  } catch (const std::exception&) {
    return true;
  }
  const std::string_view v = TrimControls(value);
  // One optional sign, then 1 to 32 digits. A sign alone leaves an empty string and fails on the
  // minimum.
  if (AType == "Integer") return AllDigits(v.starts_with('-') || v.starts_with('+') ? v.substr(1) : v, 1, 32);
  // The two words have to be written in exactly this case; "true" is not accepted.
  if (AType == "Boolean") return v == "True" || v == "False";
  if (AType == "Date") return IsXmpDate(v);
  if (AType == "Rational") {
    const size_t slash = v.find('/');
    // Only the numerator may have a sign, and only a minus. For "-1/200" the slash is at 2, so the
    // numerator is the one character from position 1, and the denominator is "200".
    return slash != std::string_view::npos && AllDigits(v.substr(v.starts_with('-') ? 1 : 0, slash - (v.starts_with('-') ? 1 : 0)), 1, 32) &&
           AllDigits(v.substr(slash + 1), 1, 32);
  }
  if (AType == "Real") {
    std::string_view m = v.starts_with('-') || v.starts_with('+') ? v.substr(1) : v;
    const size_t dot = m.find('.');
    if (dot == std::string_view::npos) return AllDigits(m, 1, 64);
    // Digits may be missing on one side of the point, but the first condition refuses a point that
    // stands alone. Exponents fail because each side has to consist of digits.
    return (dot > 0 || m.size() > 1) && AllDigits(m.substr(0, dot), 0, 64) && AllDigits(m.substr(dot + 1), 0, 64);
  }
  return true;
}

// The first start tag in ABody (no comment or processing instruction), or empty.
std::string_view FirstTag(std::string_view ABody) {
  // Returns the tag without its angle brackets but with its attributes, and with the final slash
  // of an empty element. HoldsType uses that to see whether a value has inner structure and of
  // which kind.
  for (size_t lt = ABody.find('<'); lt != std::string_view::npos; lt = ABody.find('<', lt + 1)) {
    const size_t gt = ABody.find('>', lt);
    if (gt == std::string_view::npos) return {};
    const std::string_view tag = ABody.substr(lt + 1, gt - lt - 1);
    if (!tag.starts_with('?') && !tag.starts_with('!') && !tag.starts_with('/')) return tag;
  }
  return {};
}

// The name ends at white space or at the slash of an empty element, so the tag of an empty rdf:Bag
// still gives "rdf:Bag".
std::string_view TagName(std::string_view ATag) {
  size_t n = 0;
  while (n < ATag.size() && !IsXmlSpace(ATag[n]) && ATag[n] != '/') ++n;
  return ATag.substr(0, n);
}

// Whether an element with start tag ATag and content ABody holds a value of AType. A value
// qualified through rdf:value counts as its type; its inner value is not looked into.
bool HoldsType(std::string_view AType, std::string_view ATag, std::string_view ABody) {
  if (AType == "Lang Alt") {
    // The array form is checked first through the same function; only then is the language of the
    // items asked for. An Alt without items passes both steps.
    if (!HoldsType("Alt Text", ATag, ABody)) return false;
    if (TagName(FirstTag(ABody)) != "rdf:Alt") return true;  // a qualified value is not looked into
    for (size_t li = ABody.find("<rdf:li"); li != std::string_view::npos; li = ABody.find("<rdf:li", li + 1)) {
      const size_t gt = ABody.find('>', li);
      if (gt == std::string_view::npos || ABody.substr(li, gt - li).find("xml:lang") == std::string_view::npos) return false;
    }
    return true;
  }
  // A value given by rdf:resource is a single reference, so it can stand for any simple type but
  // not for a structure or an array. The reference itself is not looked at.
  if (ATag.find("rdf:resource") != std::string_view::npos) return AType != "Struct" && !AType.starts_with("Bag ") &&
                                                                     !AType.starts_with("Seq ") && !AType.starts_with("Alt ");
  // Both kinds of quotes are valid XML, so both spellings have to be recognized.
  const bool resource = ATag.find("parseType=\"Resource\"") != std::string_view::npos ||
                        ATag.find("parseType='Resource'") != std::string_view::npos;
  const std::string_view first = FirstTag(ABody);
  const std::string_view name = TagName(first);
  // Fields written as attributes of an empty element make a struct too.
  bool fieldAttributes = false;
  if (ATag.ends_with('/'))
    for (size_t p = ATag.find(' '); p != std::string_view::npos && !fieldAttributes; p = ATag.find(' ', p + 1)) {
      // Each blank may begin an attribute. It counts as a field when a colon comes before the
      // equals sign, so the name has a prefix, and that prefix belongs to neither RDF nor XML. The
      // last condition is needed because without an equals sign find gives npos, and any colon
      // would compare as lower.
      const std::string_view rest = TrimControls(ATag.substr(p));
      fieldAttributes = rest.find(':') < rest.find('=') && !rest.starts_with("rdf:") && !rest.starts_with("xmlns") &&
                        !rest.starts_with("xml:") && rest.find('=') != std::string_view::npos;
    }
  const bool isArray = name == "rdf:Bag" || name == "rdf:Seq" || name == "rdf:Alt";
  // In an array the rdf:value may belong to a single item, so arrays are left out here and their
  // items reach this test in the recursive call. It has to come before the structure and simple
  // cases, which would judge the wrapping element instead of the value.
  if (!isArray && ABody.find("<rdf:value") != std::string_view::npos) return true;
  // A structure can be written in three ways: as parseType Resource, as attributes of an empty
  // element, or as child elements that are not an array.
  if (AType == "Struct") return resource || fieldAttributes || (!first.empty() && !isArray);
  for (std::string_view kind : {"Bag ", "Seq ", "Alt "}) {
    if (!AType.starts_with(kind)) continue;
    // Skips the four characters of "rdf:" and compares the array kind. A dc:creator written as an
    // rdf:Bag fails here, because its type is "Seq Text".
    if (!isArray || name.substr(4) != kind.substr(0, 3)) return false;
    const std::string_view item = AType.substr(4);
    const size_t open = ABody.find('>', ABody.find("<" + std::string(name)));
    const size_t close = ABody.rfind("</" + std::string(name));
    // Array tags that cannot be matched up give no finding here, and neither does an array written
    // as an empty element, which has no end tag.
    if (open == std::string_view::npos || close == std::string_view::npos || close < open) return true;
    const std::string_view items = ABody.substr(open + 1, close - open - 1);
    // Items are checked one level deep; an item that is itself an array is left alone.
    for (size_t li = items.find("<rdf:li"); li != std::string_view::npos; li = items.find("<rdf:li", li + 1)) {
      const size_t gt = items.find('>', li);
      if (gt == std::string_view::npos) return true;
      const std::string_view tag = items.substr(li + 1, gt - li - 1);
      if (tag.ends_with('/')) {
        // An empty item is judged with an empty body: it passes as a Text but fails as an Integer,
        // which needs at least one digit.
        if (!HoldsType(item, tag, {})) return false;
        continue;
      }
      const size_t end = items.find("</rdf:li>", gt);
      if (end == std::string_view::npos) return true;
      const std::string_view body = items.substr(gt + 1, end - gt - 1);
      // A nested item list ends at the first inner end tag: leave such items unjudged.
      if (body.find("<rdf:li") != std::string_view::npos) return true;
      if (!HoldsType(item, tag, body)) return false;
      // Continues behind the item just judged.
      li = end;
    }
    return true;
  }
  // A simple type: no structure inside, and a value of its form.
  if (resource || fieldAttributes || !first.empty()) return false;
  return IsSimpleValue(AType, ABody);
}

// Whether APrefix is declared in AXmp, but never for ANamespace.
bool PrefixBoundElsewhere(std::string_view AXmp, std::string_view APrefix, std::string_view ANamespace) {
  const std::string declaration = "xmlns:" + std::string(APrefix) + "=";
  bool declared = false;
  for (size_t at = AXmp.find(declaration); at != std::string_view::npos; at = AXmp.find(declaration, at + 1)) {
    const size_t q = at + declaration.size();
    // Skips a declaration with no quote directly behind the equals sign, since its value cannot be
    // read; a later declaration of the prefix may still decide.
    if (q >= AXmp.size() || (AXmp[q] != '"' && AXmp[q] != '\'')) continue;
    const size_t close = AXmp.find(AXmp[q], q + 1);
    if (close == std::string_view::npos) break;
    // One declaration for the wanted namespace is enough for false, whatever the same prefix is
    // bound to elsewhere in the packet.
    if (AXmp.substr(q + 1, close - q - 1) == ANamespace) return false;
    declared = true;
  }
  return declared;
}

// Whether the packet writes the qualified name as an element or an attribute; "id:part" is not
// written by "pdfaid:part".
bool WritesName(std::string_view AXmp, std::string_view AName) {
  for (size_t at = AXmp.find(AName); at != std::string_view::npos; at = AXmp.find(AName, at + 1)) {
    // A match at either edge of the text is treated as if a blank stood next to it. End tags do
    // not count, because the character before the name there is a slash.
    const char before = at > 0 ? AXmp[at - 1] : ' ';
    const char after = at + AName.size() < AXmp.size() ? AXmp[at + AName.size()] : ' ';
    if ((before == '<' || IsXmlSpace(before)) && (after == '=' || after == '>' || after == '/' || IsXmlSpace(after))) return true;
  }
  return false;
}

// The qualified name under which the packet writes a property of a namespace: properties are
// named by namespace, not by prefix ("xap:CreateDate" is "xmp:CreateDate" when xap is bound to
// the XMP namespace). Empty when no prefix bound to the namespace writes the property. A packet
// that binds no prefix to the namespace is read with the usual prefix AUsual, unless that one
// is bound to another namespace.
std::string QualifiedName(std::string_view AXmp, std::string_view ANamespace, std::string_view AUsual, std::string_view ALocal) {
  bool bound = false;
  // Walks through all prefix declarations, since several prefixes may be bound to the same
  // namespace and only one of them may write the property. The step of 6 is the length of
  // "xmlns:".
  for (size_t at = AXmp.find("xmlns:"); at != std::string_view::npos; at = AXmp.find("xmlns:", at + 6)) {
    const size_t eq = AXmp.find('=', at + 6);
    if (eq == std::string_view::npos || eq + 1 >= AXmp.size()) break;
    const char quote = AXmp[eq + 1];
    const size_t close = AXmp.find(quote, eq + 2);
    if (close == std::string_view::npos) break;
    if (AXmp.substr(eq + 2, close - eq - 2) != ANamespace) continue;
    bound = true;
    const std::string name = std::string(AXmp.substr(at + 6, eq - at - 6)) + ":" + std::string(ALocal);
    // The first bound prefix that really writes the property wins. With xap and xmp both bound to
    // the XMP namespace and only xap:CreateDate written, the result is "xap:CreateDate".
    if (WritesName(AXmp, name)) return name;
  }
  if (bound || PrefixBoundElsewhere(AXmp, AUsual, ANamespace)) return {};
  // This name is a guess from the usual prefix and may not occur in the packet. A caller that has
  // to know whether the property is there must ask WritesName as well.
  return std::string(AUsual) + ":" + std::string(ALocal);
}


// An Info entry as text: a string decoded, a name as it stands.
std::string InfoText(TpdfDocument* ADoc, TpdfDict* AInfo, const char* AKey) {
  TpdfObject* value = ADoc->Resolve(AInfo->Get(AKey));
  if (auto* s = PdfCast<TpdfString>(value)) return s->AsText();
  if (auto* n = PdfCast<TpdfName>(value)) return n->Value();
  // Other object types read as empty text, so a comparison with a filled XMP property reports a
  // difference.
  return {};
}

// An entry whose value is null, also through a reference, is the same as no entry.
bool InfoHas(TpdfDocument* ADoc, TpdfDict* AInfo, const char* AKey) {
  TpdfObject* value = AInfo->Has(AKey) ? ADoc->Resolve(AInfo->Get(AKey)) : nullptr;
  return value && !value->IsNull();
}

}  // namespace

// Follows the nesting of the tags: each end tag has to name the innermost open element, and
// nothing may be left open at the end. Text between tags is skipped without a look at its
// entities. The names on the stack are views into AText.
bool XmlWellFormed(std::string_view AText) {
  std::vector<std::string_view> stack;
  size_t i = 0;
  while (i < AText.size()) {
    if (AText[i] != '<') {
      ++i;
      continue;
    }
    const std::string_view rest = AText.substr(i);
    // Comments, processing instructions and CDATA sections may hold text that looks like tags, so
    // each is skipped as a whole up to its own terminator.
    if (rest.starts_with("<!--") || rest.starts_with("<?") || rest.starts_with("<![CDATA[")) {
      const std::string_view end = rest.starts_with("<!--") ? "-->" : rest.starts_with("<?") ? "?>" : "]]>";
      i = Behind(AText, i, end);
      if (i == std::string_view::npos) return false;
      continue;
    }
    size_t j = i + 1;
    while (j < AText.size() && AText[j] != '>') {
      // Jumps from an opening quote to its partner, because an attribute value may contain a
      // greater-than sign that does not end the tag. An unclosed quote makes the text malformed.
      if (AText[j] == '"' || AText[j] == '\'') {
        j = AText.find(AText[j], j + 1);
        if (j == std::string_view::npos) return false;
      }
      ++j;
    }
    if (j >= AText.size()) return false;
    std::string_view tag = AText.substr(i + 1, j - i - 1);
    i = j + 1;
    const bool endTag = tag.starts_with('/');
    const bool empty = tag.ends_with('/');
    if (endTag) tag.remove_prefix(1);
    if (empty) tag.remove_suffix(1);
    tag = TrimControls(tag);
    // Attributes may follow the name after any XML white space, not only after a blank.
    size_t cut = 0;
    while (cut < tag.size() && !IsXmlSpace(tag[cut])) ++cut;
    tag = tag.substr(0, cut);
    // An empty element opens and closes at once, so it neither needs a partner on the stack nor
    // leaves an entry there.
    if (endTag) {
      if (stack.empty() || stack.back() != tag) return false;
      stack.pop_back();
    } else if (!empty) {
      stack.push_back(tag);
    }
  }
  // An element still open here has no end tag. Text without any tags passes, as the stack has
  // stayed empty.
  return stack.empty();
}

void TValidator::CheckOptionalContent() {
  TpdfDict* cat = FDoc->Catalog();
  // Optional content is examined from part 2 on; for part 1 props stays null and the method ends.
  TpdfDict* props = cat && FPart >= 2 ? DictOf(cat->Get("OCProperties")) : nullptr;
  if (!props) return;
  TpdfArray* groups = FDoc->ResolveArray(props->Get("OCGs"));
  // One list for the default configuration and all alternates, so that a name used in both /D and
  // /Configs is found as a duplicate.
  std::vector<std::string> names;
  CheckOCConfig(DictOf(props->Get("D")), groups, names);
  if (TpdfArray* configs = FDoc->ResolveArray(props->Get("Configs")))
    for (int32_t i = 0; i < configs->Count(); ++i) CheckOCConfig(DictOf(configs->Items(i)), groups, names);
}

void TValidator::CheckOCConfig(TpdfDict* AConfig, TpdfArray* AGroups, std::vector<std::string>& ANames) {
  if (!AConfig) return;
  std::string name;
  // Part 4 asks only for the entry; parts 2 and 3 and PDF/UA-1 also for a name in it.
  auto* named = PdfCast<TpdfString>(FDoc->Resolve(AConfig->Get("Name")));
  if (named) name = named->AsText();
  // Exactly one of three things happens: a missing name gives 138, a name seen before gives 139,
  // and a new one is remembered for the configurations that follow.
  if (!named || (FPart != 4 && name.empty())) {
    AddIssue(138, RtlTr("Konfiguration optionaler Inhalte ohne /Name."));
  } else if (std::find(ANames.begin(), ANames.end(), name) != ANames.end()) {
    AddIssue(139, RtlTrFmt("Name einer Konfiguration optionaler Inhalte doppelt: %s", {name}));
  } else {
    ANames.push_back(name);
  }
  // The presence of the entry is the finding; its content is not read.
  if (AConfig->Has("AS")) AddIssue(141, RtlTr("Konfiguration optionaler Inhalte mit /AS."));
  TpdfArray* order = FDoc->ResolveArray(AConfig->Get("Order"));
  // Without an /Order there is no list that could be incomplete, and without groups there is
  // nothing it could lack.
  if (!order || !AGroups) return;
  // Groups are compared as object pointers, not by name. This relies on Resolve giving the same
  // object for the reference in /OCGs and the one in /Order.
  std::unordered_set<const TpdfObject*> listed;
  CollectOrder(order, listed, 0);
  for (int32_t i = 0; i < AGroups->Count(); ++i)
    if (!listed.contains(FDoc->Resolve(AGroups->Items(i)))) {
      AddIssue(140, RtlTr("/Order enthält nicht alle Ebenen."));
      // One finding per configuration is enough, however many groups are missing.
      return;
    }
}

void TValidator::CollectOrder(TpdfArray* AItems, std::unordered_set<const TpdfObject*>& AList, int32_t ADepth) {
  // The limit ends the recursion even when an array contains itself through a reference. Groups
  // nested deeper than that are not collected, so CheckOCConfig counts them as missing from
  // /Order.
  if (!AItems || ADepth > TpdfStructureLimits::kPdfALayerOrderDepth) return;
  for (int32_t i = 0; i < AItems->Count(); ++i) {
    TpdfObject* item = FDoc->Resolve(AItems->Items(i));
    // Nested arrays are entered and dictionaries recorded; other entries, such as the text labels
    // allowed in /Order, name no group and are passed over.
    if (auto* a = PdfCast<TpdfArray>(item)) CollectOrder(a, AList, ADepth + 1);
    else if (PdfCast<TpdfDict>(item)) AList.insert(item);
  }
}

void TValidator::CheckMetadata() {
  TpdfDict* cat = FDoc->Catalog();
  TpdfStream* meta = cat ? FDoc->ResolveStream(cat->Get("Metadata")) : nullptr;
  if (!meta) {
    AddIssue(109, RtlTrMark("XMP-Metadaten fehlen."));
    // Info entries can disagree with XMP that is not there. With empty XMP an /Author is reported,
    // because the item count is 0 and not 1, while the two date comparisons are left out.
    if (FPart == 1) CheckInfoAgreement({});
    return;
  }
  if (FPart == 1 && meta->Dict()->Has("Filter")) AddIssue(110, RtlTr("Metadatenstrom ist gefiltert."));
  // This string owns the bytes that text and the views taken from it point to, so it must stay
  // unchanged until the method returns.
  const std::string packet = TpdfMetadata::XmpText(FDoc->StreamData(meta));
  const std::string_view text(packet);
  if (const size_t at = text.find("<?xpacket"); at != std::string_view::npos) {
    // Only the header itself is searched, so an attribute elsewhere in the packet does not count.
    // The blank in front of each search text keeps a longer attribute name with the same ending
    // from matching.
    const size_t end = text.find("?>", at);
    const std::string_view header = end == std::string_view::npos ? std::string_view() : text.substr(at, end - at);
    if (header.find(" bytes=") != std::string_view::npos) AddIssue(119, RtlTr("xpacket mit Attribut bytes."));
    if (header.find(" encoding=") != std::string_view::npos) AddIssue(120, RtlTr("xpacket mit Attribut encoding."));
  }
  // The checks below go on after this finding. They search the text directly and do not need a
  // parsed tree, so a broken packet can still be reported for its identification.
  if (!XmlWellFormed(text)) AddIssue(121, RtlTr("XMP ist nicht wohlgeformt."));
  // The identification is read by its namespace, under whatever prefix the packet binds to it;
  // a prefix other than pdfaid is a finding of its own. A pdfaid prefix bound only to another
  // namespace identifies nothing.
  auto idName = [&](std::string_view ALocal) { return QualifiedName(text, kPdfaId, "pdfaid", ALocal); };
  auto idValue = [&](const std::string& AName) { return AName.empty() ? std::string() : SafeXmpValue(text, AName); };
  const std::string partName = idName("part"), conformanceName = idName("conformance"), revName = idName("rev");
  const std::string part = idValue(partName);
  const std::string conformance = idValue(conformanceName);
  // Part 4 without a level provides no conformance at all, an empty one neither.
  const bool written = !conformanceName.empty() && WritesName(text, conformanceName);
  // Without a part there is no claim to compare, so this is the one finding and conformance is not
  // judged.
  if (part.empty()) {
    AddIssue(124, RtlTr("PDF/A-Kennung (pdfaid) fehlt."));
  } else {
    // Compared as text, so "02" is not the same as part 2.
    if (part != std::to_string(FPart)) AddIssue(125, RtlTrFmt("pdfaid:part ist %s, erwartet %d.", {part, FPart}));
    const std::string c = UpperAscii(conformance);
    if (FPart == 4) {
      // Level 0 stands for part 4 without a level: any conformance property is wrong then, even an
      // empty one, which is why written is asked besides the value. With a level, the letter has
      // to match in either case.
      if ((FLevel == 0 && (!conformance.empty() || written)) || (FLevel != 0 && c != std::string(1, static_cast<char>(FLevel))))
        AddIssue(126, RtlTrFmt("pdfaid:conformance passt nicht zu %s.", {TpdfAFlavour::Make(FPart, FLevel).Name()}));
      if (idValue(revName) != "2020") AddIssue(127, RtlTr("pdfaid:rev muss 2020 sein."));
    } else {
      // A claim above the checked level is accepted. Checking level B in part 2 passes for A, B
      // and U; in part 1 it passes for A and B only, because U counts from part 2 on. Checking U
      // passes for A and U.
      const bool ok = (FLevel == u'A' && c == "A") || (FLevel == u'U' && (c == "A" || c == "U")) ||
                      (FLevel == u'B' && (c == "A" || c == "B" || (FPart > 1 && c == "U")));
      if (!ok)
        AddIssue(126, RtlTrFmt("pdfaid:conformance ist \"%s\", erwartet %s.", {conformance, std::string(1, static_cast<char>(FLevel))}));
    }
  }
  static constexpr struct {
    uint8_t Row;
    const char* Local;
  } kPrefixed[] = {{173, "part"}, {174, "conformance"}, {175, "rev"}, {176, "amd"}, {177, "corr"}};
  for (const auto& p : kPrefixed) {
    const std::string name = idName(p.Local);
    // idName gives a foreign prefix only if the packet binds it to the identification namespace.
    // With "id" bound to it and id:part written, the name is "id:part" and finding 173 follows.
    if (!name.empty() && !name.starts_with("pdfaid:") && WritesName(text, name))
      AddIssue(p.Row, RtlTrFmt("PDF/A-Kennung: %s mit einem anderen Präfix als pdfaid.", {std::string(p.Local)}));
  }
  if (FPart <= 3) {
    if (text.find("pdfaid:rev") != std::string_view::npos || (FPart == 1 && text.find("pdfaid:corr") != std::string_view::npos)) {
      // An unknown property lacks both a schema description and a value type, so it counts under
      // both rows, as in CheckExtensionSchemas.
      AddIssue(122, RtlTr("Unbekannte Eigenschaft im Schema pdfaid."));
      AddIssue(123, RtlTr("Unbekannte Eigenschaft im Schema pdfaid."));
    }
    CheckExtensionSchemas(text);
    CheckExtensionSchemaForm(text);
  }
  // The agreement between the Info dictionary and XMP is asked for in part 1 alone.
  if (FPart == 1) CheckInfoAgreement(text);
}


void TValidator::CheckInfoAgreement(std::string_view AXmp) {
  TpdfDict* info = FDoc->InfoDict(false);
  if (!info) return;
  CompareInfoDate(info, AXmp, 111, "CreationDate", "xmp:CreateDate");
  CompareInfoText(info, AXmp, 112, "Title", "dc:title");
  const std::string creator = QualifiedName(AXmp, kDc, "dc", "creator");
  // The author is compared apart from the other texts because dc:creator is a list: its first item
  // has to equal /Author and has to be the only one. With the items "Ann" and "Bob", an /Author of
  // "Ann" matches the first, but the count of 2 still gives finding 113.
  if (InfoHas(FDoc, info, "Author") && (creator.empty() || InfoText(FDoc, info, "Author") != XmpItem(AXmp, creator) ||
                              XmpItemCount(AXmp, creator) != 1))
    AddIssue(113, RtlTr("Info /Author und XMP dc:creator unterscheiden sich."));
  CompareInfoText(info, AXmp, 114, "Subject", "dc:description");
  CompareInfoText(info, AXmp, 115, "Keywords", "pdf:Keywords");
  CompareInfoText(info, AXmp, 116, "Creator", "xmp:CreatorTool");
  CompareInfoText(info, AXmp, 117, "Producer", "pdf:Producer");
  CompareInfoDate(info, AXmp, 118, "ModDate", "xmp:ModifyDate");
}

// AXmpName names the property with its usual prefix, which decides its namespace.
std::string TValidator::InfoPropertyInXmp(std::string_view AXmp, std::string_view AXmpName) {
  const size_t colon = AXmpName.find(':');
  const std::string_view prefix = AXmpName.substr(0, colon);
  // Any prefix other than dc and pdf is taken for the XMP namespace, so a comparison with a
  // property of another schema needs its own case here. The name must contain a colon.
  const std::string_view ns = prefix == "dc" ? kDc : prefix == "pdf" ? kPdf : kXmp;
  const std::string name = QualifiedName(AXmp, ns, prefix, AXmpName.substr(colon + 1));
  // A property that is not written under a prefix bound to its namespace reads as empty, which
  // differs from any filled Info entry.
  return name.empty() ? std::string() : XmpItem(AXmp, name);
}

void TValidator::CompareInfoText(TpdfDict* AInfo, std::string_view AXmp, uint8_t ARow, const char* AKey, const char* AXmpName) {
  // The comparison goes one way: an XMP property without a counterpart in Info is no finding,
  // while a filled Info entry without its XMP property is one.
  if (InfoHas(FDoc, AInfo, AKey) && InfoText(FDoc, AInfo, AKey) != InfoPropertyInXmp(AXmp, AXmpName))
    AddIssue(ARow, RtlTrFmt("Info /%s und XMP %s unterscheiden sich.", {std::string(AKey), std::string(AXmpName)}));
}

void TValidator::CompareInfoDate(TpdfDict* AInfo, std::string_view AXmp, uint8_t ARow, const char* AKey, const char* AXmpName) {
  // Empty XMP means that the metadata stream is missing, which already has its own finding.
  if (!InfoHas(FDoc, AInfo, AKey) || AXmp.empty()) return;
  TDateTime info = 0;
  TDateTime xmp = 0;
  // Equal to the second; the half second only absorbs the rounding of the day fractions.
  if (!PdfParseDate(InfoText(FDoc, AInfo, AKey), info) || !PdfParseIsoDate(InfoPropertyInXmp(AXmp, AXmpName), xmp) ||
      std::abs(info - xmp) > 0.5 / 86400.0)
    AddIssue(ARow, RtlTrFmt("Info /%s und XMP %s unterscheiden sich.", {std::string(AKey), std::string(AXmpName)}));
}

void TValidator::CheckExtensionSchemas(std::string_view AXmp) {
  // Maps each prefix to its namespace for the whole packet; if a prefix is declared more than
  // once, the last declaration counts. Keys and values are views into AXmp.
  std::unordered_map<std::string_view, std::string_view> prefixes;
  for (size_t at = AXmp.find("xmlns:"); at != std::string_view::npos; at = AXmp.find("xmlns:", at + 6)) {
    const size_t eq = AXmp.find('=', at + 6);
    if (eq == std::string_view::npos || eq + 1 >= AXmp.size()) break;
    const char quote = AXmp[eq + 1];
    const size_t close = AXmp.find(quote, eq + 2);
    if (close == std::string_view::npos) break;
    prefixes[AXmp.substr(at + 6, eq - at - 6)] = AXmp.substr(eq + 2, close - eq - 2);
  }
  // The namespaces for which the packet brings its own schema description.
  std::vector<std::string_view> described;
  for (size_t at = AXmp.find("pdfaSchema:namespaceURI"); at != std::string_view::npos;
       at = AXmp.find("pdfaSchema:namespaceURI", at + 1)) {
    const size_t gt = AXmp.find('>', at);
    const size_t lt = gt == std::string_view::npos ? gt : AXmp.find('<', gt);
    if (lt == std::string_view::npos) break;
    // An empty element holds no URI, and the text behind it would belong to something else.
    if (AXmp[gt - 1] != '/') described.push_back(TrimControls(AXmp.substr(gt + 1, lt - gt - 1)));
  }
  auto test = [&](std::string_view APrefix, std::string_view AProperty) {
    const auto it = prefixes.find(APrefix);
    // A described schema is accepted here for all its property names. An undeclared prefix gives
    // no finding, because there is no namespace to judge it by.
    if (it == prefixes.end() || InArray(described, it->second)) return;
    // A predefined schema holds only its own properties; any other needs an extension schema.
    std::string_view local = AProperty.substr(std::min(AProperty.size(), APrefix.size() + 1));
    // For an attribute AProperty still carries its value: "dc:title="A"" loses the prefix and
    // colon first, then everything from the equals sign on, which leaves "title".
    local = local.substr(0, local.find('='));
    if (InArray(kPredefinedXmpNamespaces, it->second) && PredefinedProperty(it->second, local, FPart)) return;
    AddIssue(122, RtlTrFmt("XMP-Eigenschaft ohne Schema-Beschreibung: %s", {std::string(AProperty)}));
    AddIssue(123, RtlTrFmt("XMP-Eigenschaft ohne Werttyp: %s", {std::string(AProperty)}));
  };
  // A predefined property, or one an extension schema declares, must hold a value of the type its
  // schema gives it. AName is the qualified name, ATag the start tag (or the attribute), ABody the content.
  const auto declared = DeclaredTypes(AXmp);
  // Limits the extra reading at the end of the loop over the descriptions. Without it, many nested
  // descriptions could each cause a scan over most of the packet, and the time would grow with the
  // square of its size.
  int64_t budget = static_cast<int64_t>(AXmp.size());
  auto typed = [&](std::string_view AName, std::string_view ATag, std::string_view ABody, bool AAttribute) {
    const size_t colon = AName.find(':');
    const auto it = prefixes.find(AName.substr(0, colon));
    if (it == prefixes.end()) return;
    std::string_view type = PredefinedType(it->second, AName.substr(colon + 1), FPart);
    // The predefined type comes first; a declaration in the packet is asked only where there is
    // none, so an extension schema cannot redefine a listed property.
    if (type.empty() && !declared.empty() && InArray(described, it->second))
      if (const auto d = declared.find(TypeKey(it->second, AName.substr(colon + 1))); d != declared.end()) type = d->second;
    if (type.empty()) return;
    // Array types and "Lang Alt" contain a blank, so a type with no blank other than Struct is a
    // simple one.
    const bool simple = type.find(' ') == std::string_view::npos && type != "Struct";
    const bool choice = !simple || InClosedChoice(it->second, AName.substr(colon + 1), ABody);
    // An attribute can hold only a simple value. xmp:Rating="3" passes as a Real, but
    // dc:creator="Ann" is reported even though the text is fine, because its type is an array.
    if (choice && (AAttribute ? simple && IsSimpleValue(type, ABody) : HoldsType(type, ATag, ABody))) return;
    AddIssue(122, RtlTrFmt("XMP-Eigenschaft entspricht nicht ihrem Werttyp: %s", {std::string(AName)}));
    AddIssue(123, RtlTrFmt("XMP-Eigenschaft entspricht nicht ihrem Werttyp: %s", {std::string(AName)}));
  };
  // The loop itself does not advance the position: each pass has to move it on, to the end of an
  // empty description or to the end tag, or the same tag would be found again.
  for (size_t at = AXmp.find("<rdf:Description"); at != std::string_view::npos; at = AXmp.find("<rdf:Description", at)) {
    const size_t gt = AXmp.find('>', at);
    if (gt == std::string_view::npos) return;
    const std::string_view start = AXmp.substr(at, gt - at);
    for (size_t p = 0; p < start.size();) {
      while (p < start.size() && IsXmlSpace(start[p])) ++p;
      size_t q = p;
      while (q < start.size() && !IsXmlSpace(start[q])) ++q;
      const std::string_view piece = start.substr(p, q - p);
      p = q;
      // The start tag is cut at white space, so this also drops the element name and those parts
      // of a value with blanks that do not look like an attribute.
      if (piece.find(':') == std::string_view::npos || piece.find('=') == std::string_view::npos) continue;
      if (piece.starts_with("xmlns") || piece.starts_with("rdf:") || piece.starts_with("xml:")) continue;
      test(piece.substr(0, piece.find(':')), piece);
      // The last attribute of an empty element has the slash of the tag attached when no blank
      // separates them.
      const std::string_view attr = piece.ends_with('/') ? piece.substr(0, piece.size() - 1) : piece;
      const size_t eq = attr.find('=');
      // Only a piece that holds the complete quoted value is checked for its type; a value with
      // blanks in it is split over several pieces. In xmp:Rating="3" the equals sign is at 10 and
      // the size is 14, so one character is taken from position 12.
      if (eq + 2 < attr.size() && (attr[eq + 1] == '"' || attr[eq + 1] == '\'') && attr.back() == attr[eq + 1])
        typed(attr.substr(0, eq), attr, attr.substr(eq + 2, attr.size() - eq - 3), true);
    }
    // A description written as an empty element has no content; taking the text up to a
    // later end tag would make the next description's own tag a property.
    if (start.ends_with('/')) {
      at = gt;
      continue;
    }
    const size_t end = AXmp.find("</rdf:Description>", gt);
    if (end == std::string_view::npos) return;
    const std::string_view content = AXmp.substr(gt + 1, end - gt - 1);
    // Elements at depth 0 are the properties of the description. Deeper ones belong to a
    // property's value and are judged through it by HoldsType.
    int64_t depth = 0;
    // The property element open at depth 0: its name, start tag and where its content begins.
    std::string open;
    std::string_view openTag;
    size_t openBody = 0;
    for (size_t p = content.find('<'); p != std::string_view::npos; p = content.find('<', p + 1)) {
      const size_t close = content.find('>', p);
      if (close == std::string_view::npos) break;
      const std::string_view tag = content.substr(p + 1, close - p - 1);
      if (tag.starts_with('/')) {
        // Back at depth 0 the open property is complete, and its content is all that lies between
        // its two tags.
        if (--depth == 0 && !open.empty()) {
          typed(open, openTag, content.substr(openBody, p - openBody), false);
          open.clear();
        }
      } else if (!tag.starts_with('?') && !tag.starts_with('!')) {
        if (depth == 0) {
          std::string name(tag.substr(0, tag.find(' ')));
          std::erase(name, '/');
          // rdf:value and the other syntax elements of a nested description are no properties.
          if (const size_t colon = name.find(':'); colon != std::string::npos && !name.starts_with("rdf:")) {
            test(std::string_view(name).substr(0, colon), name);
            // An empty element has no end tag to wait for, so it is judged at once with an empty
            // body. Others are remembered until their end tag is reached.
            if (tag.ends_with('/')) {
              typed(name, tag, {}, false);
            } else {
              open = name;
              openTag = tag;
              openBody = close + 1;
            }
          }
        }
        // Counts elements that are no properties as well, since their end tags lower the depth in
        // the same way.
        if (!tag.ends_with('/')) ++depth;
      }
      p = close;
    }
    // A nested description's end tag ends the content early: the property open then is read
    // on to its end tag in the packet, within a budget of the packet's size for all of them.
    if (!open.empty() && budget > 0) {
      // Content is a view into AXmp, so the distance between the two pointers turns the position
      // in the content back into one in the packet.
      const size_t from = static_cast<size_t>(content.data() - AXmp.data()) + openBody;
      const size_t endTag = AXmp.find("</" + open, from);
      // Charges the bytes that were searched, up to the end of the packet when there is no end
      // tag. The budget is tested before the search, so it may go below zero once and then stops
      // the later ones.
      budget -= static_cast<int64_t>((endTag == std::string_view::npos ? AXmp.size() : endTag) - from);
      if (endTag != std::string_view::npos) typed(open, openTag, AXmp.substr(from, endTag - from), false);
    }
    at = end;
  }
}

namespace {

constexpr std::string_view kRdfNs = "http://www.w3.org/1999/02/22-rdf-syntax-ns#";
constexpr std::string_view kExtensionNs = "http://www.aiim.org/pdfa/ns/extension/";

// The namespace a prefix stands for at a node: the nearest xmlns declaration above it.
std::string_view NamespaceAt(const TpdfXmlNode* ANode, std::string_view APrefix) {
  // An empty prefix asks for the default namespace, which is declared by a plain xmlns attribute.
  const std::string attr = APrefix.empty() ? std::string("xmlns") : "xmlns:" + std::string(APrefix);
  // Starts at the node itself and moves up, so an inner declaration hides an outer one of the same
  // prefix, as XML scoping demands.
  for (const TpdfXmlNode* n = ANode; n; n = n->Parent)
    for (size_t i = 0; i < n->AttrCount(); ++i)
      if (n->AttrName(i) == attr) return n->AttrValue(i);
  return {};
}

std::string_view PrefixOf(std::string_view AName) {
  const size_t colon = AName.find(':');
  return colon == std::string_view::npos ? std::string_view() : AName.substr(0, colon);
}

// Goes by the namespace, so RDF elements are recognized under any prefix. A null node is simply no
// match.
bool IsRdf(const TpdfXmlNode* ANode, std::string_view ALocal) {
  return ANode && ANode->LocalName() == ALocal && NamespaceAt(ANode, PrefixOf(ANode->Name)) == kRdfNs;
}

// One field of a structure: its element (nullptr when written as an attribute) and its text.
struct TXmpField {
  std::string Name;  // qualified, as written
  // Null also tells ArrayItems that the field cannot be an array.
  const TpdfXmlNode* Node = nullptr;
  std::string Text;
};

// The fields of a structure value: the children (and non-RDF attributes) of an rdf:li with
// rdf:parseType="Resource", or of the rdf:Description it holds.
std::vector<TXmpField> StructureFields(const TpdfXmlNode* AItem, const TpdfXmlNode*& AScope) {
  std::vector<TXmpField> out;
  // Without an inner rdf:Description the fields stand directly in the item.
  const TpdfXmlNode* holder = AItem;
  for (const TpdfXmlNode* c : AItem->Elements())
    if (IsRdf(c, "Description")) holder = c;
  // A field written as an attribute has no node of its own, so the caller resolves its prefix from
  // this one.
  AScope = holder;
  const auto attributes = [&](const TpdfXmlNode* AHolder) {
    for (size_t i = 0; i < AHolder->AttrCount(); ++i) {
      const std::string& name = AHolder->AttrName(i);
      // Namespace declarations, xml attributes and RDF syntax such as parseType say how the value
      // is written and are no fields of it.
      if (name.starts_with("xmlns") || name.starts_with("xml:") || NamespaceAt(AHolder, PrefixOf(name)) == kRdfNs) continue;
      out.push_back({name, nullptr, AHolder->AttrValue(i)});
    }
  };
  attributes(AItem);
  // The comparison keeps the attributes from being collected twice when the item is its own
  // holder.
  if (holder != AItem) attributes(holder);
  for (const TpdfXmlNode* c : holder->Elements())
    if (!IsRdf(c, "Description")) out.push_back({c->Name, c, c->InnerText()});
  return out;
}

// The rdf:li items of a field whose value is an rdf:Seq (ASeq true) or rdf:Bag; false when
// the value is not that array.
bool ArrayItems(const TpdfXmlNode* AField, bool ASeq, std::vector<const TpdfXmlNode*>& AItems) {
  if (!AField) return false;
  const std::vector<TpdfXmlNode*> kids = AField->Elements();
  // Exactly one child element is expected, and it has to be the right kind of array. On failure
  // AItems stays untouched, which the callers use by looping over an empty list.
  if (kids.size() != 1 || !IsRdf(kids[0], ASeq ? "Seq" : "Bag")) return false;
  for (const TpdfXmlNode* li : kids[0]->Elements())
    if (IsRdf(li, "li")) AItems.push_back(li);
  return true;
}

}  // namespace

// The form of the extension schema descriptions: the container a Bag under its prefix
// pdfaExtension, each schema, property, value type and field a structure of the fields its
// schema defines, written under the prefix that schema prescribes.
void TValidator::CheckExtensionSchemaForm(std::string_view AXmp) {
  // Saves parsing a packet that has no extension schemas at all.
  if (AXmp.find(kExtensionNs) == std::string_view::npos) return;
  std::unique_ptr<TpdfXmlNode> root;
  try {
    root = PdfParseXml(AXmp, false);
  } catch (const std::exception&) {
    // A packet the parser refuses gives no finding from this method.
    return;
  }
  // Describes one kind of structure: the namespace its fields belong to, the prefix they have to
  // use and the row for each sort of finding.
  struct TKind {
    std::string_view Ns, Prefix;
    uint8_t EntriesRow, PrefixRow;
    // Required text fields, then the optional array field and its kind (0 for none).
    std::vector<std::string_view> Required;
    // The field that holds an rdf:Seq of structures (the schema's valueType too).
    std::string_view ArrayField;
  };
  // The position in the table is the kind number that the check below uses, so the order must not
  // change.
  static const TKind kKinds[] = {
      {"http://www.aiim.org/pdfa/ns/schema#", "pdfaSchema", 161, 162, {"schema", "namespaceURI", "prefix"}, "property"},
      {"http://www.aiim.org/pdfa/ns/property#", "pdfaProperty", 163, 164, {"name", "valueType", "category", "description"}, ""},
      {"http://www.aiim.org/pdfa/ns/type#", "pdfaType", 165, 166, {"type", "namespaceURI", "prefix", "description"}, "field"},
      {"http://www.aiim.org/pdfa/ns/field#", "pdfaField", 167, 168, {"name", "valueType", "description"}, ""},
  };
  // Shared by the walk over the tree and the recursive structure check, so together they take a
  // bounded number of steps. When it runs out, the rest of the packet is left unchecked without a
  // finding.
  int64_t budget = 100000;
  // AKind: 0 schema, 1 property, 2 value type, 3 field.
  const std::function<void(const TpdfXmlNode*, int32_t)> structure = [&](const TpdfXmlNode* AItem, int32_t AKind) {
    if (--budget < 0) return;
    const TKind& k = kKinds[AKind];
    const TpdfXmlNode* scope = nullptr;
    const std::vector<TXmpField> fields = StructureFields(AItem, scope);
    std::vector<std::string_view> seen;
    bool prefixWrong = false, entriesWrong = false;
    for (const TXmpField& f : fields) {
      const std::string_view prefix = PrefixOf(f.Name);
      const std::string_view local = std::string_view(f.Name).substr(prefix.empty() ? 0 : prefix.size() + 1);
      const TpdfXmlNode* at = f.Node ? f.Node : scope;
      // The namespace is tested before the prefix: a field of a foreign schema is a wrong entry,
      // while the right namespace under another prefix is only a wrong prefix and goes on to be
      // checked.
      if (NamespaceAt(at, prefix) != k.Ns) {
        entriesWrong = true;  // a field of another schema
        continue;
      }
      if (prefix != k.Prefix) prefixWrong = true;
      seen.push_back(local);
      // valueType has two meanings: in a schema it is the list of described value types, in a
      // property or a field it is a required text.
      const bool array = local == k.ArrayField || (AKind == 0 && local == "valueType");
      if (array) {
        std::vector<const TpdfXmlNode*> items;
        if (!ArrayItems(f.Node, true, items)) {
          entriesWrong = true;
          continue;
        }
        // A schema leads to properties (1) or value types (2), and a value type leads to its
        // fields (3). Properties and fields have no array, so the recursion ends there.
        const int32_t inner = AKind == 0 ? (local == "property" ? 1 : 2) : 3;
        for (const TpdfXmlNode* li : items) structure(li, inner);
      } else if (!InArray(k.Required, local)) {
        entriesWrong = true;
      } else if (f.Node && !f.Node->Elements().empty()) {
        entriesWrong = true;  // a text field holds text
      } else if (AKind == 1 && local == "category" && TrimControls(f.Text) != "internal" && TrimControls(f.Text) != "external") {
        entriesWrong = true;
      }
    }
    // Array fields are not among the required ones: a schema without a property list or a value
    // type without fields is not reported here.
    for (std::string_view r : k.Required)
      if (!InArray(seen, r)) entriesWrong = true;
    // The flags gather everything found in this structure, so it adds at most one finding for its
    // entries and one for its prefixes. Inner structures have already reported their own.
    if (entriesWrong)
      AddIssue(k.EntriesRow, RtlTrFmt("Erweiterungsschema: %s-Struktur mit fehlenden oder unzulässigen Feldern.", {std::string(k.Prefix)}));
    if (prefixWrong) AddIssue(k.PrefixRow, RtlTrFmt("Erweiterungsschema: Felder nicht unter dem Präfix %s.", {std::string(k.Prefix)}));
  };
  // An explicit stack instead of recursion, so the nesting depth of the packet does not use up the
  // call stack. The pointers belong to root, which lives to the end of the method.
  std::vector<const TpdfXmlNode*> todo = {root.get()};
  while (!todo.empty() && --budget >= 0) {
    const TpdfXmlNode* n = todo.back();
    todo.pop_back();
    for (const TpdfXmlNode* c : n->Elements()) todo.push_back(c);
    if (n->LocalName() != "schemas" || NamespaceAt(n, PrefixOf(n->Name)) != kExtensionNs) continue;
    std::vector<const TpdfXmlNode*> schemas;
    // With a wrong prefix the items are not fetched, and a value that is no Bag gives none. Either
    // way schemas stays empty, and finding 160 stands alone for this container.
    if (PrefixOf(n->Name) != "pdfaExtension" || !ArrayItems(n, false, schemas))
      AddIssue(160, RtlTr("Erweiterungsschema-Container ist keine rdf:Bag unter dem Präfix pdfaExtension."));
    for (const TpdfXmlNode* li : schemas) structure(li, 0);
  }
}
