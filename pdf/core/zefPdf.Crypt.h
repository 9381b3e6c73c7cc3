// Ciphers and digests of PDF encryption, and the standard security handler.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>

#include "platform/rtl/zefRtl.Sets.h"
#include "platform/rtl/zefRtl.SysUtils.h"

class TpdfDict;
class TpdfObject;

enum TpdfCipher : uint8_t { pcNone = 0, pcRC4, pcAESV2, pcAESV3 };

enum TpdfPermission : uint8_t {
  ppPrint = 0,
  ppModify,
  ppCopy,
  ppAnnotate,
  ppFillForms,
  ppExtract,
  ppAssemble,
  ppPrintHigh
};
using TpdfPermissions = TSet<TpdfPermission>;

// AES block cipher (FIPS-197) with 128-, 192- and 256-bit keys.
class TpdfAes {
 public:
  // Raises EpdfError "AES: ungültige Schlüssellänge %d." for keys not of 16, 24 or 32 bytes.
  explicit TpdfAes(std::span<const uint8_t> AKey);
  // One 16-byte block; AIn and AOut may be the same buffer.
  void EncryptBlock(const uint8_t* AIn, uint8_t* AOut) const;
  void DecryptBlock(const uint8_t* AIn, uint8_t* AOut) const;
  // CBC with a 16-byte IV; the result holds no IV. With APadding PKCS #7 padding is added;
  // without it a length that is no multiple of 16 raises EpdfError.
  TBytes EncryptCbc(std::span<const uint8_t> AData, std::span<const uint8_t> AIv,
                    bool APadding) const;
  // Decrypts the whole blocks (a trailing partial block is dropped); with APadding a valid
  // last pad length byte removes that many bytes. Never raises for damaged data.
  TBytes DecryptCbc(std::span<const uint8_t> AData, std::span<const uint8_t> AIv,
                    bool APadding) const;

 private:
  int32_t FRounds;
  uint32_t FEnc[60];
  uint32_t FDec[60];
};

TBytes PdfRc4(std::span<const uint8_t> AKey, std::span<const uint8_t> AData);
TBytes PdfMd5Bytes(std::span<const uint8_t> AData);
// SHA-384 for 384, SHA-512 for 512, SHA-256 for every other value.
TBytes PdfSha2Bytes(std::span<const uint8_t> AData, int32_t ABits);

int32_t PdfPermissionsToP(TpdfPermissions APermissions);
TpdfPermissions PdfPToPermissions(int32_t AP);

// Recovers the file key of a certificate-encrypted document: (Encrypt dictionary, file key
// in/out, P in/out) -> true when a registered identity opened it.
using TpdfPubSecHandler = std::function<bool(TpdfDict* AEncrypt, TBytes& AKey, int32_t& AP)>;
// Empty until the signatures subsystem installs a handler.
extern TpdfPubSecHandler PdfPubSecHandler;

// The security handler of one document (standard handler, revisions 2 to 6, and the key
// side of Adobe.PubSec).
class TpdfSecurity {
 public:
  // Reads the Encrypt dictionary (borrowed; it must outlive the handler). AId0 is the first
  // ID string of the trailer. Raises EpdfError for a Filter other than Standard and
  // Adobe.PubSec.
  TpdfSecurity(TpdfDict* AEncrypt, const TBytes& AId0);
  ~TpdfSecurity();
  TpdfSecurity(const TpdfSecurity&) = delete;
  TpdfSecurity& operator=(const TpdfSecurity&) = delete;

  // Tries the password as owner, then as user; false leaves the handler unauthenticated.
  bool Authenticate(const std::string& APassword);

  // Each returns a copy of the data unchanged when the cipher is none or no key is known.
  TBytes DecryptString(const TBytes& AData, int32_t ANum, int32_t AGen) const;
  TBytes DecryptStream(const TBytes& AData, int32_t ANum, int32_t AGen) const;
  TBytes EncryptString(const TBytes& AData, int32_t ANum, int32_t AGen) const;
  TBytes EncryptStream(const TBytes& AData, int32_t ANum, int32_t AGen) const;

  // Decrypts in place an object just parsed from the file as object ANum/AGen: strings,
  // dictionary values (not a signature's Contents) and stream data, except cross-reference
  // streams, unencrypted metadata and streams with a Crypt filter. The document calls it
  // for every object it loads, except the Encrypt dictionary itself.
  void DecryptObject(TpdfObject* AObject, int32_t ANum, int32_t AGen) const;

  TpdfPermissions Permissions() const;

  // New AES-256 encryption (revision 6); the caller owns the handler and AEncryptDict.
  static std::unique_ptr<TpdfSecurity> CreateAes256(const std::string& AUserPassword,
                                                    const std::string& AOwnerPassword,
                                                    TpdfPermissions APermissions,
                                                    std::unique_ptr<TpdfDict>& AEncryptDict);
  // A handler that already knows its file key (certificate encryption); AEncrypt is only
  // read during the call.
  static std::unique_ptr<TpdfSecurity> CreateWithKey(TpdfDict* AEncrypt, const TBytes& AKey,
                                                     int32_t AP);

  bool IsPubSec() const { return FIsPubSec; }
  int32_t Revision() const { return FRevision; }
  int32_t Version() const { return FVersion; }
  int32_t KeyLength() const { return FKeyLength; }
  int32_t P() const { return FP; }
  bool Authenticated() const { return FAuthenticated; }
  bool IsOwner() const { return FIsOwner; }
  bool EncryptMetadata() const { return FEncryptMetadata; }
  const TBytes& Key() const { return FKey; }
  // The dictionary the handler was read from (nullptr for handlers made with a key or anew).
  TpdfDict* EncryptDict() const { return FEncrypt; }
  TpdfCipher StreamCipher() const { return FStreamCipher; }
  TpdfCipher StringCipher() const { return FStringCipher; }

 private:
  TpdfSecurity() = default;
  void ReadDict(TpdfDict* AEncrypt);
  TBytes ComputeKeyR4(std::span<const uint8_t> APassword) const;
  bool CheckUserR4(std::span<const uint8_t> APassword);
  bool CheckOwnerR4(std::span<const uint8_t> APassword);
  bool CheckR6(std::span<const uint8_t> APassword, bool AOwner);
  TBytes ObjectKey(TpdfCipher ACipher, int32_t ANum, int32_t AGen) const;
  TBytes Crypt(TpdfCipher ACipher, const TBytes& AData, int32_t ANum, int32_t AGen,
               bool AEncrypt) const;
  void DecryptTree(TpdfObject* AObject, int32_t ANum, int32_t AGen, int32_t ADepth) const;

  int32_t FRevision = 2;
  bool FIsPubSec = false;
  TpdfDict* FEncrypt = nullptr;  // borrowed from the document, which outlives the handler
  int32_t FVersion = 0;
  TBytes FKey;
  int32_t FKeyLength = 5;
  TpdfCipher FStreamCipher = pcRC4;
  TpdfCipher FStringCipher = pcRC4;
  TpdfCipher FEmbeddedCipher = pcRC4;
  TBytes FO, FU, FOE, FUE, FPerms;
  int32_t FP = -1;
  TBytes FId0;
  bool FEncryptMetadata = true;
  bool FAuthenticated = false;
  bool FIsOwner = false;
};
