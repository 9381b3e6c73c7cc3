// The questions of signing and of certificate encryption: the lists they offer, the rows of
// their dialogs read back by position, the appearance text of a visible signature and the
// name proposed for a signed copy. Passwords are never stored.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/rtl/zefRtl.DateUtils.h"
#include "platform/rtl/zefRtl.Sets.h"

class TzpDocument;
struct TzpStoreId;
enum TpdfPermission : uint8_t;
using TpdfPermissions = TSet<TpdfPermission>;

// "Andere Datei (.pfx/.p12) …", translated.
std::string ZpOtherIdFile();
// The store's IDs by caption, then the file name of "sign.pfx" when that file exists, then
// the entry for another file.
std::vector<std::string> ZpSignIdChoices(const std::vector<TzpStoreId>& AStore);
// The four signature formats; position p is the level p + 1.
std::vector<std::string> ZpSignFormats();
// The three changes a certification allows; position p is the level p + 1.
std::vector<std::string> ZpCertifyChoices();
// "Alle Rechte", "Lesen und drucken", "Nur lesen"; any other text grants nothing.
std::vector<std::string> ZpPermissionChoices();
TpdfPermissions ZpPermissionsOf(const std::string& AChoice);

struct TzpSignAnswers {
  int32_t IdIndex = 0;  // position in the offered IDs
  std::string Password;
  std::string Reason;
  std::string Location;
  int32_t Format = 0;  // position in ZpSignFormats
  std::string Tsa;     // trimmed
  int32_t Certify = 1;  // position in ZpCertifyChoices
};
// The signing dialog, preset from the "sign.*" settings; false when cancelled.
bool ZpAskSign(bool ACertify, const std::vector<std::string>& AIds, TzpSignAnswers& AAnswers);
// Stores the answers (never the password) in the "sign.*" settings and saves them.
void ZpStoreSignAnswers(const TzpSignAnswers& AAnswers);

// "Digital signiert von NAME", the local date "dd.mm.yyyy hh:nn", then reason and place
// lines when they are given.
std::string ZpSignAppearanceText(const std::string& ASigner, TDateTime ALocalTime, const std::string& AReason,
                                 const std::string& ALocation);
// "name_signiert.pdf" beside a file, else the title with ".pdf".
std::string ZpSignedFileProposal(const TzpDocument& ADoc);

struct TzpCertEncryptAnswers {
  int32_t IdIndex = 0;
  std::string Password;
  std::string Rights;  // the chosen preset as shown
};
// "Mit Zertifikat verschlüsseln"; false when cancelled.
bool ZpAskCertEncrypt(const std::vector<std::string>& AIds, TzpCertEncryptAnswers& AAnswers);
