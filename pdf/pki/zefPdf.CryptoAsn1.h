// ASN.1: a lazy, lenient BER/DER reader over a shared buffer, and DER writers that each
// return the complete encoding of one element, so structures are built by nesting calls.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "pdf/pki/zefPdf.CryptoBig.h"
#include "platform/rtl/zefRtl.DateUtils.h"
#include "platform/rtl/zefRtl.SysUtils.h"

// Malformed ASN.1 input (German messages).
ZEF_DECLARE_EXCEPTION(EpdfAsn1, Exception)

// Indefinite-length elements and constructed strings nest no deeper than this: real CMS
// streams use a handful of levels, deeper input is an attack on the stack.
inline constexpr int32_t kDerMaxNesting = 64;

// A view of one element inside a shared buffer. Children are parsed when asked for; the
// buffer is never copied. All errors of malformed input are EpdfAsn1.
struct TpdfDer {
  std::shared_ptr<const TBytes> FBuf;
  int32_t FStart = 0;
  int32_t FHeader = 0;
  int32_t FLen = 0;
  bool FIndefinite = false;
  uint8_t FTag = 0;

  static TpdfDer Parse(std::shared_ptr<const TBytes> ABuf, int32_t AOffset = 0);
  static TpdfDer Parse(TBytes ABuf, int32_t AOffset = 0);
  // Parses at offset 0; false on EpdfAsn1 (other errors pass).
  static bool TryParse(std::shared_ptr<const TBytes> ABuf, TpdfDer& ADer);
  static bool TryParse(TBytes ABuf, TpdfDer& ADer);

  bool IsValid() const { return FBuf != nullptr; }
  bool IsConstructed() const { return (FTag & 0x20) != 0; }
  bool IsContext(int32_t ANumber) const { return FTag >= 0x80 && FTag <= 0xBF && (FTag & 0x1F) == ANumber; }
  int32_t TagNumber() const { return FTag & 0x1F; }
  TBytes Raw() const;
  int32_t TotalLength() const { return FHeader + FLen + (FIndefinite ? 2 : 0); }
  TBytes Content() const;
  int32_t ContentOffset() const { return FStart + FHeader; }
  std::vector<TpdfDer> Children() const;
  int32_t Count() const;
  // "ASN.1: Element %d fehlt." beyond the last child.
  TpdfDer Child(int32_t AIndex) const;
  bool FindContext(int32_t ANumber, TpdfDer& AChild) const;
  TpdfDer Inner() const;

  TpdfBig AsBig() const;
  int64_t AsInt() const;
  std::string AsOid() const;
  bool AsBool() const;
  // UTF-8 text of a string type; bytes that are not UTF-8 are read as Windows-1252.
  std::string AsString() const;
  // UTC; an impossible date raises EConvertError.
  TDateTime AsTime() const;
  TBytes AsBits() const;
  TBytes AsOctets() const;
};

TBytes DerLength(int32_t ALength);
TBytes DerTlv(uint8_t ATag, const TBytes& AContent);
TBytes DerConcat(const std::vector<TBytes>& AParts);
TBytes DerSequence(const std::vector<TBytes>& AItems);
// Elements sorted by their encodings (a copy; the argument is unchanged).
TBytes DerSet(const std::vector<TBytes>& AItems);
TBytes DerInteger(const TpdfBig& AValue);
TBytes DerInt64(int64_t AValue);
// "Ungültige OID %s" with fewer than two arcs; an arc that is no number raises EConvertError.
TBytes DerOid(std::string_view AOid);
TBytes DerNull();
TBytes DerBoolean(bool AValue);
TBytes DerOctetString(const TBytes& AValue);
TBytes DerBitString(const TBytes& AValue);
TBytes DerUtf8String(std::string_view AText);
// Windows-1252 bytes; characters it lacks become "?".
TBytes DerPrintableString(std::string_view AText);
TBytes DerIa5String(std::string_view AText);
// Times are written as given: callers pass UTC.
TBytes DerUtcTime(TDateTime AValue);
TBytes DerGeneralizedTime(TDateTime AValue);
// GeneralizedTime from 2050 on, UTCTime before.
TBytes DerTime(TDateTime AValue);
TBytes DerExplicit(int32_t ANumber, const TBytes& AContent);
TBytes DerImplicit(int32_t ANumber, const TBytes& AElement);
TBytes DerAlgorithmId(std::string_view AOid, bool AWithNull);
