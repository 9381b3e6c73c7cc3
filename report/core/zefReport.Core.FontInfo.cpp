/*
 * Probes the bytes of a font file for its family name and embedding flags, and turns those flags
 * into a yes or a German refusal. ZrReadFontInfo locates the table directory, asks ZrFindFontTable
 * for the OS/2 and name tables and lets ZrReadFontFamily choose the family. The number reads of
 * TReader throw on short data, and ZrReadFontInfo turns that exception into false.
 * ZrCheckFontEmbedding needs only the filled record, not the file.
 */
#include "report/core/zefReport.Core.FontInfo.h"

#include "platform/rtl/zefRtl.SysUtils.h"
#include "platform/rtl/zefRtl.Unicode.h"

namespace {

// Every read is bounded; a read past the end ends the probe.
struct TReader {
  std::span<const uint8_t> D;

  uint16_t U16(uint64_t P) const {
    if (P + 1 >= D.size()) throw EArgumentOutOfRangeException("Schriftdatei zu kurz.");
    return static_cast<uint16_t>((D[P] << 8) | D[P + 1]);
  }
  uint32_t U32(uint64_t P) const { return (uint32_t{U16(P)} << 16) | U16(P + 2); }
  uint8_t U8(uint64_t P) const {
    if (P >= D.size()) throw EArgumentOutOfRangeException("Schriftdatei zu kurz.");
    return D[P];
  }
  std::string Tag(uint64_t P) const {
    // Unlike the number reads, this gives an empty tag past the end, so a comparison simply fails.
    if (P + 3 >= D.size()) return {};
    return std::string(reinterpret_cast<const char*>(D.data() + P), 4);
  }
};

bool ZrFindFontTable(const TReader& R, uint64_t ADir, std::string_view ATag, uint64_t& AOffset, uint64_t& ALength) {
  const uint16_t count = R.U16(ADir + 4);
  for (uint32_t i = 0; i < count; ++i) {
    const uint64_t rec = ADir + 12 + 16 * uint64_t{i};
    if (R.Tag(rec) != ATag) continue;
    AOffset = R.U32(rec + 8);
    ALength = R.U32(rec + 12);
    // The sum is formed in 64 bits from two 32-bit numbers and cannot wrap. A table that reaches
    // past the end of the data counts as not found.
    return AOffset + ALength <= R.D.size();
  }
  return false;
}

std::string ZrReadFontFamily(const TReader& R, uint64_t T) {
  const uint16_t count = R.U16(T + 2);
  const uint64_t storage = T + R.U16(T + 4);
  std::string result;
  int takenId = 0;
  for (uint32_t i = 0; i < count; ++i) {
    const uint64_t rec = T + 6 + 12 * uint64_t{i};
    const uint16_t platform = R.U16(rec), encoding = R.U16(rec + 2), nameId = R.U16(rec + 6);
    const uint16_t length = R.U16(rec + 8), offset = R.U16(rec + 10);
    if (nameId != 1 && nameId != 16) continue;
    const uint64_t start = storage + offset;
    std::string text;
    if (platform == 0 || platform == 3) {
      std::u16string units;
      // Stops before a lone last byte, so an odd length loses that byte instead of reading beyond
      // the entry.
      for (uint32_t j = 0; j + 1 < length; j += 2) units.push_back(static_cast<char16_t>(R.U16(start + j)));
      text = Utf16ToUtf8(units);
    } else if (platform == 1 && encoding == 0) {
      for (uint32_t j = 0; j < length; ++j) text += CodePointToUtf8(R.U8(start + j));
    } else {
      continue;
    }
    if (text.empty()) continue;
    // An entry with ID 16 replaces one with ID 1, but not the reverse. Within the same ID the
    // first entry with text wins.
    if (takenId == 0 || (nameId == 16 && takenId != 16)) {
      result = std::move(text);
      takenId = nameId;
    }
  }
  return result;
}

}  // namespace

bool ZrReadFontInfo(std::span<const uint8_t> AData, TzrFontInfo& AInfo) {
  AInfo = {};
  if (AData.size() < 12) return false;
  const TReader R{AData};
  try {
    uint64_t dir = 0;
    if (R.Tag(0) == "ttcf") dir = R.U32(12);
    const std::string version = R.Tag(dir);
    if (version != std::string("\0\1\0\0", 4) && version != "OTTO" && version != "true") return false;
    uint64_t offset = 0, length = 0;
    // The flags occupy bytes 8 and 9, so the table needs at least 10 bytes.
    if (ZrFindFontTable(R, dir, "OS/2", offset, length) && length > 9) {
      AInfo.FsType = R.U16(offset + 8);
      AInfo.HasOS2 = true;
    }
    if (ZrFindFontTable(R, dir, "name", offset, length)) AInfo.Family = ZrReadFontFamily(R, offset);
  } catch (const EArgumentOutOfRangeException&) {
    return false;
  }
  return !AInfo.Family.empty();
}

bool ZrCheckFontEmbedding(const TzrFontInfo& AInfo, std::string& AMessage) {
  AMessage.clear();
  const std::string flags = IntToHex(AInfo.FsType, 4);
  if ((AInfo.FsType & 0x000F) & 0x0002)
    AMessage = "Die Lizenz der Schrift \"" + AInfo.Family + "\" verbietet das Einbetten (fsType 0x" + flags + ").";
  else if (AInfo.FsType & 0x0200)
    AMessage = "Die Schrift \"" + AInfo.Family + "\" darf nur als Bitmap eingebettet werden (fsType 0x" + flags + ").";
  return AMessage.empty();
}
