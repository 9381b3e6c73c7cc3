// Validator checks of colour: output intents, ICC profiles, device, default, Separation
// and DeviceN colour spaces, and the colour boxes of JPEG 2000 images.
#include <algorithm>

#include "pdf/core/zefPdf.Document.h"
#include "pdf/core/zefPdf.Filters.h"
#include "pdf/core/zefPdf.Limits.h"
#include "pdf/pdfa/zefPdf.PdfAValidate.h"
#include "platform/rtl/zefRtl.Hash.h"
#include "platform/rtl/zefRtl.Translate.h"

namespace {

// Judges the colour spaces a document uses against its output intent, the default spaces and the
// blending space in force. CheckOutputIntents fills FOutputCS, FOutputProfile and
// FOutputProfileStream, which CheckDeviceSpace, SameProfile and CheckIccProfile read later, so it
// has to run before content is checked. ReadDefaultSpaces and GroupSpaces derive a TDefaultSpaces
// by value from the surrounding one, and CheckColorSpace carries it through nested spaces down to
// the device and ICC checks. Profiles and JPEG 2000 data are parsed by byte readers that give 0 or
// an empty view outside the data, so callers must not take 0 as proof of a field.
int64_t ReadBE32(std::span<const uint8_t> d, int64_t at) {
  if (at < 0 || at + 4 > static_cast<int64_t>(d.size())) return 0;
  const auto u = static_cast<uint32_t>(d[at]) << 24 | static_cast<uint32_t>(d[at + 1]) << 16 |
                 static_cast<uint32_t>(d[at + 2]) << 8 | d[at + 3];
  return static_cast<int32_t>(u);
}

// The view points into the caller's bytes and is valid only as long as they are. Out of range it
// is empty, which equals none of the signatures it is compared with.
std::string_view Chars(std::span<const uint8_t> d, int64_t at, size_t n) {
  if (at < 0 || at + static_cast<int64_t>(n) > static_cast<int64_t>(d.size())) return {};
  return {reinterpret_cast<const char*>(d.data() + at), n};
}

// The characterization names of the ICC registry ("FOGRA39", "CGATS TR 001", "JC200103", ...).
bool RegisteredCondition(std::string_view AName) {
  // Matching is by prefix and case-sensitive: "FOGRA39" passes through "FOGRA", while "fogra39"
  // and an empty name do not.
  static constexpr std::string_view kPrefixes[] = {"CGATS", "FOGRA", "JC200", "JCN20", "JCW20", "IFRA", "GRACoL", "SWOP", "SNAP"};
  return std::any_of(std::begin(kPrefixes), std::end(kPrefixes), [&](std::string_view p) { return AName.starts_with(p); });
}

// The profile's identity: the ID its header holds, or where that is zero the MD5 the ID stands
// for (flags, rendering intent and the ID field taken as zero); empty for data without a header.
TBytes ProfileId(const std::vector<uint8_t>& AData) {
  if (AData.size() < 128) return {};
  TBytes id(AData.begin() + 84, AData.begin() + 100);
  // A single nonzero byte is enough to take the stored ID as it stands; it is not recomputed from
  // the data.
  if (std::any_of(id.begin(), id.end(), [](uint8_t b) { return b != 0; })) return id;
  // Works on a copy because the caller still needs the unchanged bytes. The ID field is already
  // zero at this point, so only the flags and the rendering intent have to be cleared.
  std::vector<uint8_t> data = AData;
  std::fill(data.begin() + 44, data.begin() + 48, 0);
  std::fill(data.begin() + 64, data.begin() + 68, 0);
  return MD5(data);
}

}  // namespace

// AColorSpace is filled as soon as 128 bytes are present, even when the result is false; callers
// compare it with /N after a failed check. With less data it is empty.
bool IccHeaderOk(std::span<const uint8_t> AData, int32_t APart, bool AOutputIntent, std::string& AColorSpace) {
  AColorSpace.clear();
  if (AData.size() < 128) return false;
  AColorSpace = std::string(Chars(AData, 16, 4));
  const std::string_view cls = Chars(AData, 12, 4);
  const uint8_t version = AData[8];
  // An output intent needs a printer or monitor profile; scanner and colour space classes, and Lab
  // data, pass only for profiles used as ordinary colour spaces.
  const bool classOk = cls == "prtr" || cls == "mntr" || (!AOutputIntent && (cls == "scnr" || cls == "spac"));
  const bool csOk = classOk && (AColorSpace == "RGB " || AColorSpace == "CMYK" || AColorSpace == "GRAY" ||
                                (!AOutputIntent && AColorSpace == "Lab "));
  // Byte 8 is the major version: part 1 accepts up to 2, the other parts up to 4.
  const bool versionOk = APart == 1 ? version < 3 : version < 5;
  // A profile is an ICC file: its signature, and a tag table that fits in the data.
  const int64_t tags = ReadBE32(AData, 128);
  // The table takes 4 bytes for the count and 12 for each tag, so 10 tags need at least 132 + 120
  // = 252 bytes. With 128 to 131 bytes the count reads as 0 and the size test still fails. A count
  // with the top bit set reads as negative and is refused.
  const bool fileOk = Chars(AData, 36, 4) == "acsp" && tags >= 0 && 132 + 12 * tags <= static_cast<int64_t>(AData.size());
  return csOk && versionOk && fileOk;
}

// Collects header facts into AScan and reports nothing itself. It descends only into jp2h boxes,
// and the level limit bounds the recursion on nested ones. AStop is cut to the data size, so
// direct indexing below stays inside the data once a box has passed its length test.
void ScanJpxBoxes(TJpxScan& AScan, int64_t AStart, int64_t AStop, int32_t ALevel) {
  const auto d = AScan.Data;
  AStop = std::min<int64_t>(AStop, static_cast<int64_t>(d.size()));
  int64_t pos = AStart;
  while (AStop >= pos + 8 && ALevel < 4) {
    int64_t len = ReadBE32(d, pos);
    const std::string_view type = Chars(d, pos + 4, 4);
    int64_t header = 8;
    if (len == 1) {
      if (AStop < pos + 16) return;
      len = ReadBE32(d, pos + 12);
      header = 16;
    } else if (len == 0) {
      // Length 0 means the box runs to the end of the enclosing range: at pos 100 with AStop 500
      // it becomes 400.
      len = AStop - pos;
    }
    // A length shorter than its own header, negative ones included, would stall the loop or move
    // it backwards. Scanning stops here, but what earlier boxes gave stays in AScan.
    if (len < header || pos + len > AStop) return;
    const int64_t content = pos + header;
    if (type == "jp2h") {
      ScanJpxBoxes(AScan, content, pos + len, ALevel + 1);
    } else if (type == "ihdr" && len >= header + 14) {
      // The content is height (4 bytes), width (4), channel count (2) and depth (1), so the 14
      // bytes tested above cover every read. The casts to uint32_t keep sizes with the top bit set
      // from turning negative.
      AScan.Channels = static_cast<int32_t>(static_cast<uint32_t>(d[content + 8]) << 8 | d[content + 9]);
      AScan.Depth = d[content + 10];
      AScan.Height = static_cast<uint32_t>(ReadBE32(d, content));
      AScan.Width = static_cast<uint32_t>(ReadBE32(d, content + 4));
    } else if (type == "bpcc") {
      AScan.HasBpcc = true;
    } else if (type == "colr") {
      ++AScan.ColrCount;
      if (len >= header + 3) {
        // The third content byte is the approximation field; the value 1 marks the colour
        // specification that counts when there are several.
        if (d[content + 2] == 1) ++AScan.ApproxOne;
        // Method and EnumCS come from the first colr box alone; later ones only raise the counts.
        // The enumerated space is 4 bytes after the 3 leading ones, hence the need for 7.
        if (AScan.ColrCount == 1) {
          AScan.Method = d[content];
          if (AScan.Method == 1 && len >= header + 7) AScan.EnumCS = static_cast<int32_t>(ReadBE32(d, content + 3));
        }
      }
    }
    pos += len;
  }
}

TpdfJpxProblems JpxProblems(std::span<const uint8_t> AData, bool AHasColorSpace) {
  TpdfJpxProblems out;
  if (AData.size() < 12) return out;
  TJpxScan scan;
  scan.Data = AData;
  // Without the 12-byte signature box nothing is scanned, and the tests below judge the initial
  // values of TJpxScan.
  if (ReadBE32(AData, 0) == 12 && Chars(AData, 4, 4) == "jP  ")
    ScanJpxBoxes(scan, 0, static_cast<int64_t>(AData.size()), 0);
  if (scan.Channels != 1 && scan.Channels != 3 && scan.Channels != 4) out.Include(jpChannels);
  // A /ColorSpace in the image dictionary overrides the colour information in the file, so the
  // colr boxes matter only without one.
  if (!AHasColorSpace) {
    // One colr box passes whatever its approximation value. With two, exactly one must carry the
    // value 1; if both or neither do, the issue is raised.
    if (scan.ColrCount != 1 && scan.ApproxOne != 1) out.Include(jpColrCount);
    if (scan.Method < 1 || scan.Method > 3) out.Include(jpMeth);
    if (scan.EnumCS == 19) out.Include(jpCIEJab);
  }
  // The low 7 bits hold the depth minus one and the top bit the sign: 7 is 8 bits, 0x87 is 8 bits
  // signed, 37 gives the permitted maximum of 38. The value 255, used when channels differ, gives
  // 128 and fails as well.
  if (scan.HasBpcc || scan.Depth < 0 || (scan.Depth & 0x7F) + 1 > 38) out.Include(jpBitDepth);
  return out;
}

std::vector<uint8_t> TValidator::ProfileData(TpdfStream* AProfile) {
  // Asks for one byte above the bound, so that a profile of exactly the permitted size can be told
  // from a longer one. The longer one becomes empty, which IccHeaderOk refuses, instead of being
  // judged from a cut-off part.
  TBytes data = PdfDecodeStreamData(AProfile, FDoc->Resolver(), TpdfColourLimits::kProfileBytes + 1);
  if (static_cast<int64_t>(data.size()) > TpdfColourLimits::kProfileBytes) data.clear();
  return data;
}

void TValidator::CheckOutputIntents() {
  // An empty FOutputCS tells the later checks that there is no output intent, and it stays so on
  // the early returns below.
  FOutputCS.clear();
  TpdfDict* cat = FDoc->Catalog();
  TpdfArray* intents = cat ? FDoc->DictArray(cat, "OutputIntents") : nullptr;
  if (!intents) return;
  TpdfStream* first = nullptr;
  for (int32_t i = 0; i < intents->Count(); ++i) {
    TpdfDict* oi = DictOf(intents->Items(i));
    if (!oi) continue;
    const std::string s = oi->NameValue("S", "");
    // Part 4 reports the entry on any output intent, the other parts only on a GTS_PDFX one.
    if (oi->Has("DestOutputProfileRef") && (FPart == 4 || s == "GTS_PDFX"))
      AddIssue(32, RtlTr("OutputIntent mit /DestOutputProfileRef."));
    TpdfStream* profile = FDoc->ResolveStream(oi->Get("DestOutputProfile"));
    // Only a condition of the ICC registry may go without its profile.
    if (!profile && FPart == 1 && s == "GTS_PDFA1" && !RegisteredCondition(PdfATextOf(FDoc, FDoc->Resolve(oi->Get("OutputConditionIdentifier")))))
      AddIssue(30, RtlTr("OutputIntent ohne /DestOutputProfile für eine nicht registrierte Ausgabebedingung."));
    if (!profile) continue;
    // Profiles are compared as stream objects, so two streams with equal bytes still count as
    // different.
    if (!first) first = profile;
    else if (profile != first) AddIssue(31, RtlTr("Mehrere OutputIntents mit verschiedenen Profilen."));
    if (s == "GTS_PDFA1") {
      std::vector<uint8_t> data = ProfileData(profile);
      std::string cs;
      if (!IccHeaderOk(data, FPart, true, cs))
        AddIssue(30, RtlTr("Profil des OutputIntents ist kein gültiges Ausgabe- oder Monitorprofil."));
      // Every ICC stream, the output profile too, gives the component count of its data as /N.
      auto* n = PdfCast<TpdfNumber>(FDoc->Resolve(profile->Dict()->Get("N")));
      const double components = n ? n->Value() : 0;
      // /N and the header must agree, for example 4 with "CMYK". A missing or non-numeric /N
      // becomes 0 and matches nothing.
      if (!((components == 1 && cs == "GRAY") || (components == 3 && cs == "RGB ") || (components == 4 && cs == "CMYK")))
        AddIssue(34, RtlTr("ICC-Profil des OutputIntents passt nicht zu /N."));
      // Stored even after an issue was raised, so that device colours are judged against the space
      // the profile declares. If several GTS_PDFA1 intents have profiles, the last one stays in
      // force.
      FOutputCS = cs;
      FOutputProfile = std::move(data);
      FOutputProfileStream = profile;
    }
  }
}

bool TValidator::SameProfile(TpdfStream* A, TpdfStream* B) {
  if (!A || !B) return false;
  if (A == B) return true;
  const auto a = reinterpret_cast<uintptr_t>(A), b = reinterpret_cast<uintptr_t>(B);
  // Ordering the two addresses first gives A, B and B, A the same key, so a pair is decoded and
  // compared only once.
  const uint64_t key = static_cast<uint64_t>(std::min(a, b)) * 0x9E3779B97F4A7C15ull ^ static_cast<uint64_t>(std::max(a, b));
  if (const auto it = FSameProfile.find(key); it != FSameProfile.end()) return it->second;
  const std::vector<uint8_t> a2 = ProfileData(A);
  // Uses the bytes kept by CheckOutputIntents instead of decoding the output profile again for
  // each profile compared with it.
  const std::vector<uint8_t> b2 = B == FOutputProfileStream && !FOutputProfile.empty() ? FOutputProfile : ProfileData(B);
  const TBytes id = a2 == b2 ? TBytes() : ProfileId(a2);
  // Equal bytes settle it without computing an ID. Otherwise equal IDs do, so copies differing
  // only in flags or rendering intent still match when no ID is stored. An empty ID, from data
  // under 128 bytes, must not count as a match.
  const bool same = a2 == b2 || (!id.empty() && id == ProfileId(b2));
  FSameProfile.emplace(key, same);
  return same;
}

void TValidator::CheckIccProfile(TpdfStream* AProfile, int32_t AN, const TDefaultSpaces& ADefaults) {
  if (!AProfile) return;
  // A CMYK profile may not repeat the output intent or the blending space in force where it is used.
  if (FPart == 4 && AN == 4 && (SameProfile(AProfile, FOutputProfileStream) || SameProfile(AProfile, ADefaults.BlendProfile)))
    AddIssue(35, RtlTr("ICC-CMYK-Farbraum mit dem Profil des OutputIntents oder des Gruppen-Farbraums."));
  // What follows depends on the stream alone and is needed once. The test above depends on
  // ADefaults, so it has to stay ahead of this return and run at every use.
  if (!FChecked.insert(AProfile).second) return;
  const std::vector<uint8_t> data = ProfileData(AProfile);
  std::string cs;
  if (!IccHeaderOk(data, FPart, false, cs)) AddIssue(33, RtlTr("ICC-Profil ungültig oder nicht unterstützt."));
  // Three components may be RGB or Lab here, unlike in an output intent. Callers pass 0 for a
  // missing /N, which matches nothing and raises 34.
  const bool match = (AN == 1 && cs == "GRAY") || (AN == 3 && (cs == "RGB " || cs == "Lab ")) || (AN == 4 && cs == "CMYK");
  if (!match) AddIssue(34, RtlTr("ICC-Profil passt nicht zu /N."));
}

// Starts from the inherited spaces and replaces only those the resources name, so nested content
// keeps the defaults around it unless it sets its own.
TDefaultSpaces TValidator::ReadDefaultSpaces(TpdfDict* AResources, const TDefaultSpaces& AInherited) {
  TDefaultSpaces out = AInherited;
  TpdfDict* spaces = AResources ? DictOf(FDoc->DictGet(AResources, "ColorSpace")) : nullptr;
  if (!spaces) return out;
  // Device independent: ICC-based, or a CIE-based space whose dictionary names its white point.
  auto independent = [&](std::string_view key, bool& field, TpdfObject*& space) {
    // An absent key leaves the inherited value alone; a present but unsuitable one clears it, so
    // the outer default no longer excuses device colours.
    if (!spaces->Has(key)) return;
    TpdfArray* a = FDoc->ResolveArray(spaces->Get(key));
    const std::string family = a && a->Count() >= 2 ? FDoc->ResolveName(a->Items(0), "") : std::string();
    // A family name is read only from an array of two or more items, so a match here also proves
    // that a is not null and has an item 1.
    TpdfDict* cie = family == "CalRGB" || family == "CalGray" || family == "Lab" ? DictOf(a->Items(1)) : nullptr;
    field = family == "ICCBased" || (cie && cie->Has("WhitePoint"));
    // Parts 2 and 3 also accept a DeviceN-based DefaultCMYK.
    if (key == "DefaultCMYK" && family == "DeviceN" && (FPart == 2 || FPart == 3)) field = true;
    // The array is kept along with the flag because CheckDeviceSpace examines the default space
    // itself when a device colour relies on it.
    space = field ? a : nullptr;
  };
  independent("DefaultRGB", out.RGB, out.RGBSpace);
  independent("DefaultCMYK", out.CMYK, out.CMYKSpace);
  independent("DefaultGray", out.Gray, out.GraySpace);
  return out;
}

TDefaultSpaces TValidator::GroupSpaces(TpdfDict* AGroup, const TDefaultSpaces& AInherited) {
  TDefaultSpaces out = AInherited;
  if (FPart < 2 || !AGroup || AGroup->NameValue("S", "") != "Transparency" || !AGroup->Has("CS")) return out;
  // The innermost group with a device independent space gives the blending space; a device
  // space there blends in the space around it.
  out.InGroup = true;
  TpdfArray* a = FDoc->ResolveArray(AGroup->Get("CS"));
  // A device space given as a plain name ends here with the surrounding blending data kept; only
  // InGroup has changed.
  if (!a || a->Count() < 2) return out;
  // From here the group has an array space of its own, so the outer group's results must go.
  // Otherwise a Lab group inside an RGB one would still excuse DeviceRGB.
  out.GroupRGB = out.GroupCMYK = false;
  out.BlendProfile = nullptr;
  const std::string family = FDoc->ResolveName(a->Items(0), "");
  if (family == "ICCBased") {
    TpdfStream* profile = FDoc->ResolveStream(a->Items(1));
    auto* n = profile ? PdfCast<TpdfNumber>(FDoc->Resolve(profile->Dict()->Get("N"))) : nullptr;
    const double components = n ? n->Value() : 0;
    out.BlendProfile = profile;
    // Only part 4 lets the blending space stand in for the output intent. The profile's own
    // data colour space says what the group blends in (N 3 may be Lab); without a header N does.
    std::string cs;
    if (FPart == 4 && profile) {
      // Remembers the header's colour space per stream, so a profile shared by many groups is
      // decoded once. Data too short for the field is remembered as empty, which lets /N decide
      // below.
      const auto [it, added] = FProfileSpaces.emplace(profile, std::string());
      if (added) {
        const std::vector<uint8_t> data = ProfileData(profile);
        if (data.size() >= 20) it->second.assign(reinterpret_cast<const char*>(data.data()) + 16, 4);
      }
      cs = it->second;
    }
    // With /N 3, a header saying "Lab " gives false, "RGB " gives true, and an unreadable header
    // gives true on the strength of /N alone.
    out.GroupRGB = FPart == 4 && (cs.empty() ? components == 3 : cs == "RGB ");
    out.GroupCMYK = FPart == 4 && (cs.empty() ? components == 4 : cs == "CMYK");
  } else if (family == "CalRGB") {
    out.GroupRGB = FPart == 4;
  }
  return out;
}

// AOutside must be the spaces around the group, not those GroupSpaces returned for it. With its
// own, a CMYK profile would be compared with itself as BlendProfile, and CheckIccProfile would
// raise 35 for it.
void TValidator::CheckGroupSpace(TpdfDict* AGroup, const TDefaultSpaces& AOutside) {
  if (FPart >= 2 && AGroup && AGroup->NameValue("S", "") == "Transparency" && AGroup->Has("CS"))
    CheckColorSpace(AGroup->Get("CS"), nullptr, AOutside);
}

// Returns the colour space of the first valid GTS_PDFA1 intent and leaves *AProfile untouched when
// there is none. Outside part 4 the result is empty, so the document's intent applies.
std::string TValidator::PageOutputCS(TpdfDict* APage, TpdfStream** AProfile) {
  TpdfArray* intents = FPart == 4 ? FDoc->DictArray(APage, "OutputIntents") : nullptr;
  std::string out;
  for (int32_t i = 0; intents && i < intents->Count(); ++i) {
    TpdfDict* oi = DictOf(intents->Items(i));
    if (!oi) continue;
    // A page's output intents follow the rules of the document's.
    const bool first = FChecked.insert(oi).second;
    if (first && oi->Has("DestOutputProfileRef")) AddIssue(32, RtlTr("OutputIntent mit /DestOutputProfileRef."));
    if (oi->NameValue("S", "") != "GTS_PDFA1") continue;
    TpdfStream* profile = FDoc->ResolveStream(oi->Get("DestOutputProfile"));
    if (!profile) continue;
    std::string cs;
    if (IccHeaderOk(ProfileData(profile), FPart, true, cs)) {
      // The stream must be stored before out is set, since both lines take an empty out as the
      // sign that no intent has been chosen yet.
      if (out.empty() && AProfile) *AProfile = profile;
      if (out.empty()) out = cs;
    } else if (first) {
      AddIssue(30, RtlTr("Profil des OutputIntents ist kein gültiges Ausgabe- oder Monitorprofil."));
    }
  }
  return out;
}

void TValidator::CheckDeviceSpace(TDeviceKind AKind, const TDefaultSpaces& ADefaults) {
  // While the counter is above zero, device colours are not judged at all, not even the default
  // space standing in for them.
  if (FUncoloured > 0) return;
  // A device colour under a default space is a colour of that space: it must hold.
  TpdfObject* standIn = AKind == TDeviceKind::RGB ? ADefaults.RGBSpace : AKind == TDeviceKind::CMYK ? ADefaults.CMYKSpace : ADefaults.GraySpace;
  // An ICC-based default goes through CheckIccProfile each time, because the comparison with the
  // blending space depends on where the colour is used.
  if (auto* a = PdfCast<TpdfArray>(standIn); a && FDoc->ResolveName(a->Items(0), "") == "ICCBased") {
    if (TpdfStream* profile = FDoc->ResolveStream(a->Items(1))) {
      auto* n = PdfCast<TpdfNumber>(profile->Dict()->Get("N"));
      CheckIccProfile(profile, n ? static_cast<int32_t>(n->Value()) : 0, ADefaults);
    }
  } else if (a && FChecked.insert(a).second) {
    // A DeviceN-based DefaultCMYK: its own spaces are judged without defaults.
    CheckColorSpace(a, nullptr, TDefaultSpaces(), 1);
  }
  // RGB and CMYK need a default space, a blending group or an output intent of their own kind.
  // Gray is content with any output intent: under "CMYK", DeviceGray passes and DeviceRGB raises
  // 36.
  switch (AKind) {
    case TDeviceKind::RGB:
      if (!ADefaults.RGB && !ADefaults.GroupRGB && FOutputCS != "RGB ")
        AddIssue(36, RtlTr("DeviceRGB ohne passenden OutputIntent oder DefaultRGB."));
      break;
    case TDeviceKind::CMYK:
      if (!ADefaults.CMYK && !ADefaults.GroupCMYK && FOutputCS != "CMYK")
        AddIssue(37, RtlTr("DeviceCMYK ohne passenden OutputIntent oder DefaultCMYK."));
      break;
    case TDeviceKind::Gray:
      if (!ADefaults.Gray && FOutputCS.empty()) AddIssue(38, RtlTr("DeviceGray ohne OutputIntent oder DefaultGray."));
      break;
  }
}

void TValidator::CheckColorSpace(TpdfObject* ACS, TpdfDict* AResources, const TDefaultSpaces& ADefaults,
                                 int32_t ADepth) {
  // Ends spaces that refer to themselves, such as an Indexed space whose base is itself; whatever
  // lies deeper is left unjudged.
  if (ADepth > TpdfColourLimits::kPdfASpaceDepth) return;
  TpdfObject* cs = FDoc->Resolve(ACS);
  // Device names are recognised before the resources are consulted, so an entry stored under such
  // a name does not replace them here. Other names are looked up once: the recursive call gets no
  // resources, so a name leading to another custom name goes no further.
  if (auto* n = PdfCast<TpdfName>(cs)) {
    const std::string& v = n->Value();
    if (v == "DeviceRGB" || v == "RGB") CheckDeviceSpace(TDeviceKind::RGB, ADefaults);
    else if (v == "DeviceCMYK" || v == "CMYK") CheckDeviceSpace(TDeviceKind::CMYK, ADefaults);
    else if (v == "DeviceGray" || v == "G") CheckDeviceSpace(TDeviceKind::Gray, ADefaults);
    else if (v != "Pattern" && AResources)
      if (TpdfDict* spaces = DictOf(AResources->Get("ColorSpace")); spaces && spaces->Has(v))
        CheckColorSpace(spaces->Get(v), nullptr, ADefaults, ADepth + 1);
    return;
  }
  auto* a = PdfCast<TpdfArray>(cs);
  if (!a || a->Count() < 1) return;
  const std::string family = FDoc->ResolveName(a->Items(0), "");
  if (family == "ICCBased" && a->Count() >= 2) {
    if (TpdfStream* profile = FDoc->ResolveStream(a->Items(1))) {
      auto* n = PdfCast<TpdfNumber>(profile->Dict()->Get("N"));
      CheckIccProfile(profile, n ? static_cast<int32_t>(n->Value()) : 0, ADefaults);
    }
  } else if ((family == "Indexed" || family == "I") && a->Count() >= 2) {
    CheckColorSpace(a->Items(1), AResources, ADefaults, ADepth + 1);
  } else if (family == "Separation" && a->Count() >= 3) {
    NoteSeparation(a);
    const std::string colorant = FDoc->ResolveName(a->Items(1), "");
    CheckUtf8Name(colorant);
    // None paints nothing and All addresses every colorant, so their alternate space is not
    // judged.
    if (colorant != "None" && colorant != "All") CheckColorSpace(a->Items(2), AResources, ADefaults, ADepth + 1);
  } else if (family == "DeviceN" && a->Count() >= 2) {
    // Passes ADepth unchanged because CheckDeviceN adds the level itself when it descends into the
    // alternate space.
    CheckDeviceN(a, AResources, ADefaults, ADepth);
  } else if (family == "Pattern" && a->Count() >= 2) {
    CheckColorSpace(a->Items(1), AResources, ADefaults, ADepth + 1);
  } else if (family == "DeviceRGB" || family == "DeviceCMYK" || family == "DeviceGray") {
    CheckColorSpace(a->Items(0), AResources, ADefaults, ADepth + 1);
  }
}

void TValidator::CheckDeviceN(TpdfObject* AArray, TpdfDict* AResources, const TDefaultSpaces& ADefaults,
                              int32_t ADepth) {
  // The cast is unchecked: the caller must pass an array with at least two items, as
  // CheckColorSpace makes sure.
  auto* a = static_cast<TpdfArray*>(AArray);
  if (TpdfArray* names = FDoc->ResolveArray(a->Items(1))) {
    // The limit is 8 colorants in part 1 and 32 in parts 2 and 3; no limit is applied for part 4.
    if ((FPart == 1 && names->Count() > 8) || ((FPart == 2 || FPart == 3) && names->Count() > 32))
      AddIssue(22, RtlTr("DeviceN mit zu vielen Farbmitteln."));
    TpdfDict* attrs = a->Count() > 4 ? DictOf(a->Items(4)) : nullptr;
    TpdfDict* colorants = attrs ? DictOf(attrs->Get("Colorants")) : nullptr;
    // The components of an NChannel space's process colour space are no spot colours.
    TpdfDict* process = attrs ? DictOf(attrs->Get("Process")) : nullptr;
    TpdfArray* components = process ? FDoc->ResolveArray(process->Get("Components")) : nullptr;
    auto isProcess = [&](const std::string& AName) {
      for (int32_t j = 0; components && j < components->Count(); ++j)
        if (FDoc->ResolveName(components->Items(j), "") == AName) return true;
      return false;
    };
    // Separations listed under /Colorants join the comparison by name in NoteSeparation. The cap
    // of 256 bounds the work for a very large dictionary.
    for (int32_t i = 0; colorants && i < colorants->Count() && i < 256; ++i)
      if (auto* sep = FDoc->ResolveArray(colorants->Values(i)); sep && sep->Count() >= 4) NoteSeparation(sep);
    for (int32_t i = 0; i < names->Count(); ++i) {
      const std::string name = FDoc->ResolveName(names->Items(i), "");
      CheckUtf8Name(name);
      // Process colours and None need no /Colorants entry. Every other name is a spot colour, and
      // the first one lacking an entry is reported for the whole space.
      if (name == "Cyan" || name == "Magenta" || name == "Yellow" || name == "Black" || name == "None" || isProcess(name)) continue;
      if (!colorants || !colorants->Has(name)) {
        AddIssue(39, RtlTrFmt("DeviceN: Schmuckfarbe ohne /Colorants-Eintrag: %s", {name}));
        break;
      }
    }
  }
  if (a->Count() > 2) CheckColorSpace(a->Items(2), AResources, ADefaults, ADepth + 1);
}

// Whether two objects are the same PDF object in content: references followed, a stream's
// data compared decoded, so that compression and being direct or indirect do not count.
bool TValidator::SameContent(TpdfObject* A, TpdfObject* B, int32_t ADepth) {
  TpdfObject* a = FDoc->Resolve(A);
  TpdfObject* b = FDoc->Resolve(B);
  if (a == b) return true;
  // Nesting beyond 16 levels counts as different, which also ends the comparison of structures
  // that contain themselves.
  if (!a || !b || a->Kind() != b->Kind() || ADepth > 16) return false;
  switch (a->Kind()) {
    case okNumber: return static_cast<TpdfNumber*>(a)->Value() == static_cast<TpdfNumber*>(b)->Value();
    case okArray: {
      auto* x = static_cast<TpdfArray*>(a);
      auto* y = static_cast<TpdfArray*>(b);
      if (x->Count() != y->Count()) return false;
      for (int32_t i = 0; i < x->Count(); ++i)
        if (!SameContent(x->Items(i), y->Items(i), ADepth + 1)) return false;
      return true;
    }
    case okDict:
    case okStream: {
      const bool stream = a->Kind() == okStream;
      TpdfDict* x = stream ? static_cast<TpdfStream*>(a)->Dict() : static_cast<TpdfDict*>(a);
      TpdfDict* y = stream ? static_cast<TpdfStream*>(b)->Dict() : static_cast<TpdfDict*>(b);
      // These keys describe how the data is packed, not what it is. They are ignored for streams
      // only; in a plain dictionary a key named Length counts like any other.
      const auto coding = [stream](const std::string& AKey) {
        return stream && (AKey == "Length" || AKey == "Filter" || AKey == "DecodeParms" || AKey == "DL");
      };
      // Counts x's keys up and y's keys down. Since every key of x was found in y, a remainder
      // means that y has more: 3 against 4 leaves -1, and the objects differ.
      int32_t counted = 0;
      for (int32_t i = 0; i < x->Count(); ++i) {
        if (coding(x->Keys(i))) continue;
        ++counted;
        if (!y->Has(x->Keys(i)) || !SameContent(x->Values(i), y->Get(x->Keys(i)), ADepth + 1)) return false;
      }
      for (int32_t i = 0; i < y->Count(); ++i)
        if (!coding(y->Keys(i))) --counted;
      if (counted != 0) return false;
      // Decoding is the costliest step, so it comes last, when the dictionaries already agree.
      return !stream || FDoc->DecodeStream(static_cast<TpdfStream*>(a)).Data == FDoc->DecodeStream(static_cast<TpdfStream*>(b)).Data;
    }
    default: return a->ToPdfString() == b->ToPdfString();
  }
}

// Separation spaces of one colorant name, wherever they stand (also in the Colorants of a
// DeviceN space), share one alternate space and one tint transform; All and None excepted.
void TValidator::NoteSeparation(TpdfArray* ASeparation) {
  // The same array reached again has nothing new to compare. Arrays under four items lack an
  // alternate space or a tint transform.
  if (ASeparation->Count() < 4 || !FSeparationsSeen.insert(ASeparation).second) return;
  const std::string name = FDoc->ResolveName(ASeparation->Items(1), "");
  if (name == "All" || name == "None") return;
  // The first space seen under a name becomes the reference for all later ones. The map keeps
  // pointers into the document's objects, so the document must outlive it.
  const auto [it, added] = FSeparations.emplace(name, std::make_pair(ASeparation->Items(2), ASeparation->Items(3)));
  if (added) return;
  if (!SameContent(it->second.first, ASeparation->Items(2), 0) || !SameContent(it->second.second, ASeparation->Items(3), 0))
    AddIssue(171, RtlTrFmt("Separation-Farbräume gleichen Namens mit verschiedenem Ersatzfarbraum oder verschiedener Transformation: %s", {name}));
}

void TValidator::CheckJpx(TpdfStream* AImage) {
  // The key is the dictionary, not the stream, so an entry made for the stream itself elsewhere
  // does not suppress this check.
  if (!FChecked.insert(AImage->Dict()).second) return;
  const TBytes& data = AImage->Data();
  if (data.size() < 12) return;
  // Tells JpxProblems whether the image has its own /ColorSpace; if so, 41 to 43 cannot arise and
  // only channels and bit depth are judged.
  const TpdfJpxProblems p = JpxProblems(data, AImage->Dict()->Has("ColorSpace"));
  if (p.Contains(jpChannels)) AddIssue(40, RtlTr("JPEG 2000 ohne 1, 3 oder 4 Farbkanäle."));
  if (p.Contains(jpColrCount)) AddIssue(41, RtlTr("JPEG 2000: nicht genau eine maßgebliche Farbraumangabe (colr)."));
  if (p.Contains(jpMeth)) AddIssue(42, RtlTr("JPEG 2000: colr-METH nicht 1, 2 oder 3."));
  if (p.Contains(jpCIEJab)) AddIssue(43, RtlTr("JPEG 2000: Farbraum CIEJab."));
  if (p.Contains(jpBitDepth)) AddIssue(44, RtlTr("JPEG 2000: Bittiefe ungültig oder je Kanal verschieden."));
}
