/*
 * Checks the PKCS#12 code from the bottom up: block ciphers and key derivations first, then
 * password-based decryption, then whole identity files. Results are compared with the openssl
 * command line, with fixed vectors or with exact German error messages, and files are also
 * exchanged with openssl in both directions. Bytes reach openssl as hex arguments or through files
 * in a temporary directory, and its output is brought to the upper-case form of Hex before
 * comparing. Tests that use openssl must run their tool check before anything else, and the shared
 * key and certificate fixtures are fetched after it.
 */
#include "pdf/pki/zefPdf.CryptoPkcs12.h"

#include <gtest/gtest.h>

#include <chrono>

#include "tests/pdf/CryptoOracle.h"
#include "tests/pdf/PkiFixtures.h"

namespace {

using zef::test::Hex;
using zef::test::Openssl;
using zef::test::ReadBytes;
using zef::test::TPkiFixtures;
using zef::test::Unhex;
using zef::test::WriteBytes;

// A macro and not a function, because fx has to be declared in the scope of the test itself. The
// tool check must stay in front of the fixture access, and the cast to void keeps a test that does
// not touch fx free of an unused-variable warning.
#define PKI_FIXTURES()                     \
  ZEF_REQUIRE_TOOLS("openssl");             \
  TPkiFixtures& fx = *TPkiFixtures::Get(); \
  (void)fx

// The cast to unsigned char is needed: std::tolower is undefined for negative values other than
// EOF, and bytes from 0x80 up are negative where char is signed.
std::string Lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// openssl enc output of AData as hex (no padding).
std::string OpensslEnc(const std::string& ACipher, const TBytes& AKey, const TBytes& AIv, const TBytes& AData,
                       bool ALegacy) {
  zef::test::TTempDir dir;
  WriteBytes(dir.File("in"), AData);
  // -K and -iv take the raw key and IV, so openssl derives nothing from a password. With -nopad
  // the length of AData must be a multiple of the block size, and the output is as long as the
  // input.
  std::vector<std::string> args{"enc", "-" + ACipher, "-nopad", "-K", Hex(AKey), "-iv", Hex(AIv),
                                "-in", dir.File("in"), "-out", dir.File("out")};
  // Single DES and RC2 are in the legacy provider of OpenSSL 3. Naming a provider switches off the
  // automatic loading of the default one, so both are named.
  if (ALegacy) args.insert(args.end(), {"-provider", "legacy", "-provider", "default"});
  Openssl(args);
  return Hex(ReadBytes(dir.File("out")));
}

TEST(CryptoPkcs12Test, BlockCiphersMatchOpenssl) {
  ZEF_REQUIRE_TOOLS("openssl");
  // Three different 8-byte parts, so that mixing up K1, K2 and K3 changes the result.
  const TBytes k24 = Unhex("0123456789ABCDEF FEDCBA9876543210 89ABCDEF01234567");
  const TBytes k16(k24.begin(), k24.begin() + 16);
  TBytes k16as24 = k16;
  // openssl wants all 24 bytes for des-ede3, so the first 8 are appended again: 16 + 8 = 24.
  k16as24.insert(k16as24.end(), k24.begin(), k24.begin() + 8);
  const TBytes iv = Unhex("1122334455667788");
  // 24 bytes are three full blocks: no padding is needed, and the chaining from block to block is
  // covered.
  const TBytes data = Unhex("00112233445566778899AABBCCDDEEFF0102030405060708");
  // Three-key, two-key (equal to K1 K2 K1) and single DES.
  const std::string ede3 = OpensslEnc("des-ede3-cbc", k24, iv, data, false);
  EXPECT_EQ(Hex(PdfDesCbc(k24, iv, data, false)), ede3);
  EXPECT_EQ(Hex(PdfDesCbc(k16, iv, data, false)), OpensslEnc("des-ede3-cbc", k16as24, iv, data, false));
  EXPECT_EQ(Hex(PdfDesCbc(TBytes(k24.begin(), k24.begin() + 8), iv, data, false)),
            OpensslEnc("des-cbc", TBytes(k24.begin(), k24.begin() + 8), iv, data, true));
  // Decrypts openssl's output and not our own, so an error made the same way in both directions
  // would still show.
  EXPECT_EQ(PdfDesCbc(k24, iv, Unhex(ede3), true), data);
  // RC2 with 40 and 128 effective bits.
  const TBytes k5 = Unhex("0102030405");
  // The effective bits are an argument of their own beside the key: 5 bytes with 40 bits here, 16
  // bytes with 128 bits below, as the two openssl cipher names imply.
  EXPECT_EQ(Hex(PdfRc2Cbc(k5, 40, iv, data, false)), OpensslEnc("rc2-40-cbc", k5, iv, data, true));
  EXPECT_EQ(Hex(PdfRc2Cbc(k16, 128, iv, data, false)), OpensslEnc("rc2-cbc", k16, iv, data, true));
  EXPECT_EQ(PdfRc2Cbc(k5, 40, iv, PdfRc2Cbc(k5, 40, iv, data, false), true), data);
}

TEST(CryptoPkcs12Test, Rc2MatchesPublishedVectors) {
  // Key length and effective bits vary independently: the same 16-byte key must give different
  // blocks at 64 and at 128 bits, and a 1-byte key is allowed with 64. The 63-bit row is not a
  // whole number of bytes, so the eighth key byte has to be masked down to 7 bits (63 - 56).
  struct TCase {
    const char* Key;
    int32_t Bits;
    const char* Plain;
    const char* Cipher;
  };
  // One block with a zero IV is the bare block cipher.
  const TCase cases[] = {
      {"0000000000000000", 63, "0000000000000000", "EBB773F993278EFF"},
      {"FFFFFFFFFFFFFFFF", 64, "FFFFFFFFFFFFFFFF", "278B27E42E2F0D49"},
      {"3000000000000000", 64, "1000000000000001", "30649EDF9BE7D2C2"},
      {"88", 64, "0000000000000000", "61A8A244ADACCCF0"},
      {"88BCA90E90875A", 64, "0000000000000000", "6CCF4308974C267F"},
      {"88BCA90E90875A7F0F79C384627BAFB2", 64, "0000000000000000", "1A807D272BBE5DB1"},
      {"88BCA90E90875A7F0F79C384627BAFB2", 128, "0000000000000000", "2269552AB0F85CA6"},
  };
  const TBytes iv(8, 0);
  for (const TCase& c : cases)
    EXPECT_EQ(Hex(PdfRc2Cbc(Unhex(c.Key), c.Bits, iv, Unhex(c.Plain), false)), c.Cipher) << c.Key << " " << c.Bits;
}

TEST(CryptoPkcs12Test, CipherArgumentsAreChecked) {
  const TBytes iv(8, 0), k(8, 1);
  struct TCase {
    std::function<void()> Call;
    const char* Message;
  };
  // Each row breaks one rule and keeps the other arguments valid, so its message can come from
  // that one check only. The first row, for example, has an 8-byte key and an 8-byte IV but 7
  // bytes of data.
  const TCase cases[] = {
      {[&] { PdfDesCbc(k, iv, TBytes(7), true); }, "DES: Länge kein Vielfaches von 8."},
      {[&] { PdfRc2Cbc(k, 64, iv, TBytes(9), true); }, "RC2: Länge kein Vielfaches von 8."},
      {[&] { PdfDesCbc(TBytes(7, 1), iv, TBytes(8), true); }, "DES: Schlüssel kürzer als 8 Byte."},
      {[&] { PdfRc2Cbc(TBytes(129, 1), 64, iv, TBytes(8), true); }, "RC2: Schlüssel muss 1 bis 128 Byte lang sein."},
      {[&] { PdfRc2Cbc(k, 0, iv, TBytes(8), true); }, "RC2: effektive Schlüssellänge ungültig."},
      {[&] { PdfDesCbc(k, TBytes(16), TBytes(8), true); }, "DES: ungültige IV-Länge 16."},
  };
  for (const TCase& c : cases) {
    try {
      c.Call();
      // Reached only when the call returned without an exception. ADD_FAILURE does not leave the
      // test, so the remaining rows still run.
      ADD_FAILURE() << c.Message;
    } catch (const EpdfCrypto& e) {
      EXPECT_EQ(e.Message(), c.Message);
    }
  }
}

TEST(CryptoPkcs12Test, KeyDerivationsMatchOpensslKdf) {
  ZEF_REQUIRE_TOOLS("openssl");
  const TBytes salt = Unhex("0A58CF64530D823F");
  const std::string pw = "smeg";
  const TBytes pwBytes = PdfPkcs12Password(pw);
  // The password becomes UTF-16 with the high byte first, plus a two-byte terminator: 4 characters
  // give 4 * 2 + 2 = 10 bytes. The terminator is part of what the derivation hashes.
  EXPECT_EQ(Hex(pwBytes), "0073006D006500670000");
  // PKCS#12 KDF, published vector: SHA-1, "smeg", id 1, 1 iteration, 24 bytes.
  EXPECT_EQ(Hex(PdfPkcs12Kdf(haSha1, pwBytes, salt, 1, 1, 24)), "8AAAE6297B6CB04642AB5B077851284EB7128F1A2A7FBCA3");
  // The vector above needs a second output block, since 24 bytes are more than the 20 of SHA-1,
  // but it runs one iteration only. This call adds the repeated hashing with 1000 rounds, another
  // digest and another id.
  const std::string kdf = Openssl({"kdf", "-keylen", "32", "-kdfopt", "digest:SHA256", "-kdfopt",
                                   "hexpass:" + Hex(pwBytes), "-kdfopt", "hexsalt:" + Hex(salt), "-kdfopt", "iter:1000",
                                   "-kdfopt", "id:3", "PKCS12KDF"});
  std::string expected;
  // Keeps the hex digits only and raises them to upper case, the form Hex returns: "8a:AA" and a
  // line end become "8AAA".
  for (char c : kdf)
    if (std::isxdigit(static_cast<unsigned char>(c))) expected += static_cast<char>(std::toupper(c));
  EXPECT_EQ(Hex(PdfPkcs12Kdf(haSha256, pwBytes, salt, 3, 1000, 32)), expected);
  std::string pb;
  for (char c : Openssl({"kdf", "-keylen", "40", "-kdfopt", "digest:SHA512", "-kdfopt", "pass:password", "-kdfopt",
                         "hexsalt:" + Hex(salt), "-kdfopt", "iter:2048", "PBKDF2"}))
    if (std::isxdigit(static_cast<unsigned char>(c))) pb += static_cast<char>(std::toupper(c));
  // PBKDF2 gets the plain password bytes, without the UTF-16 form and terminator used above. The
  // 40 bytes are less than one SHA-512 output of 64, so the block has to be cut.
  EXPECT_EQ(Hex(PdfPbkdf2(haSha512, TBytes{'p', 'a', 's', 's', 'w', 'o', 'r', 'd'}, salt, 2048, 40)), pb);
}

TEST(CryptoPkcs12Test, HostileIterationCountFailsAtOnce) {
  // Must be taken before the call, since NoHang judges the time from this point.
  const double start = zef::test::CpuSeconds();
  // The parameters are a salt of 8 bytes and the iteration count, here the largest signed 32-bit
  // value.
  const TBytes alg = DerSequence({DerOid("1.2.840.113549.1.12.1.3"),
                                  DerSequence({DerOctetString(TBytes(8, 1)), DerInt64(2147483647)})});
  try {
    PdfPbeDecrypt(TpdfDer::Parse(alg), TBytes(16), "x");
    ADD_FAILURE();
  } catch (const EpdfCrypto& e) {
    // The limit itself must be in the message. An error raised after the derivation, such as one
    // for bad padding, would not contain it.
    EXPECT_NE(e.Message().find("10000000"), std::string::npos) << e.Message();
  }
  EXPECT_TRUE(zef::test::NoHang(start));
}

TEST(CryptoPkcs12Test, StrictPaddingRemoval) {
  // The last byte tells how many bytes to drop: 05 removes five of the eight and leaves 41 42 43.
  EXPECT_EQ(PdfRemovePaddingStrict(Unhex("4142430505050505"), 8), Unhex("414243"));
  // A full block of padding is valid and stands for empty content, so the result is empty and no
  // error is raised.
  EXPECT_EQ(PdfRemovePaddingStrict(TBytes(16, 16), 16), TBytes());
  // In order: empty input, a pad length of 0, a pad length of 17 above the block size of 16, pad
  // bytes that differ (03 02 03), and a pad length of 9 in an input of 2 bytes.
  const TBytes bad[] = {TBytes(), Unhex("4142434400"), TBytes(17, 17), Unhex("41424344030203"), Unhex("0909")};
  for (const TBytes& b : bad) {
    try {
      PdfRemovePaddingStrict(b, 16);
      ADD_FAILURE() << Hex(b);
    } catch (const EpdfPkcs12Password& e) {
      // The text is the same for every kind of bad padding, so a caller sees a wrong password and
      // no detail of what was wrong.
      EXPECT_EQ(e.Message(), "Falsches Kennwort.");
    }
  }
}

TEST(CryptoPkcs12Test, Pbes2RoundTripWithFreshSaltAndIv) {
  const TBytes data = {'g', 'e', 'h', 'e', 'i', 'm'};
  // These receive the algorithm identifier that goes with each ciphertext. It carries what
  // decryption needs besides the password, so c1 opens with alg1 and c2 with alg2.
  TBytes alg1, alg2;
  const TBytes c1 = PdfPbes2Encrypt(data, "Kennwört", 1000, alg1);
  const TBytes c2 = PdfPbes2Encrypt(data, "Kennwört", 1000, alg2);
  // Data, password and count are equal in both calls, so a difference can come from the new random
  // values only.
  EXPECT_NE(alg1, alg2);
  EXPECT_NE(c1, c2);
  EXPECT_EQ(PdfPbeDecrypt(TpdfDer::Parse(alg1), c1, "Kennwört"), data);
  EXPECT_EQ(PdfPbeDecrypt(TpdfDer::Parse(alg2), c2, "Kennwört"), data);
  // Without a MAC a wrong key still gives valid padding about once in 256 salts: it then must not
  // give the plain text back.
  try {
    EXPECT_NE(PdfPbeDecrypt(TpdfDer::Parse(alg1), c1, "falsch"), data);
  } catch (const EpdfPkcs12Password&) {
  }
  // A key derivation other than PBKDF2 is named.
  const TBytes scrypt = DerSequence({DerOid("1.2.840.113549.1.5.13"),
                                     DerSequence({DerSequence({DerOid("1.3.6.1.4.1.11591.4.11"), DerNull()}),
                                                  DerSequence({DerOid("2.16.840.1.101.3.4.1.42"),
                                                               DerOctetString(TBytes(16))})})});
  // The ciphertext plays no part here: the derivation has to be refused before any key exists, and
  // the message gives its dotted identifier.
  try {
    PdfPbeDecrypt(TpdfDer::Parse(scrypt), c1, "x");
    ADD_FAILURE();
  } catch (const EpdfCrypto& e) {
    EXPECT_EQ(e.Message(), "Schlüsselableitung 1.3.6.1.4.1.11591.4.11 wird nicht unterstützt.");
  }
}

TEST(CryptoPkcs12Test, EncryptedKeysOfEverySchemeDecrypt) {
  PKI_FIXTURES();
  zef::test::TTempDir dir;
  const TpdfPrivateKey key = fx.Key("tsa.key");
  // The -v2 rows choose a cipher, and the first one also the hash function of the derivation; the
  // -v1 rows name a complete scheme. The two RC4 rows matter because a stream cipher has no
  // padding to remove, unlike the block ciphers in the other rows.
  const std::vector<std::vector<std::string>> schemes = {
      {"-v2", "aes-128-cbc", "-v2prf", "hmacWithSHA512"}, {"-v2", "aes-256-cbc"}, {"-v2", "des3"},
      {"-v2", "des-cbc"}, {"-v2", "rc2-cbc"}, {"-v1", "PBE-SHA1-3DES"}, {"-v1", "PBE-SHA1-2DES"},
      {"-v1", "PBE-SHA1-RC2-128"}, {"-v1", "PBE-SHA1-RC2-40"}, {"-v1", "PBE-SHA1-RC4-128"}, {"-v1", "PBE-SHA1-RC4-40"},
  };
  for (const auto& scheme : schemes) {
    std::vector<std::string> args{"pkcs8", "-topk8", "-in", fx.File("tsa.key"), "-passout", "pass:Kennwort",
                                  "-outform", "DER", "-out", dir.File("k.p8"), "-provider", "legacy",
                                  "-provider", "default"};
    args.insert(args.end(), scheme.begin(), scheme.end());
    Openssl(args);
    // The file is a SEQUENCE of the algorithm identifier and an OCTET STRING with the encrypted
    // key. Child(0) goes in whole, while only the content of Child(1) is ciphertext, without its
    // tag and length.
    const TpdfDer info = TpdfDer::Parse(ReadBytes(dir.File("k.p8")));
    const TBytes plain = PdfPbeDecrypt(info.Child(0), info.Child(1).Content(), "Kennwort");
    // Both keys are written again by ToPkcs8 before comparing, so differences in how openssl
    // encodes the same key do not count.
    EXPECT_EQ(TpdfPrivateKey::FromDer(plain).ToPkcs8(), key.ToPkcs8()) << scheme[1];
  }
}

std::string PubPem(const std::string& AKeyFile) { return Openssl({"pkey", "-in", AKeyFile, "-pubout"}); }

// openssl derives the public key from our PKCS#8 bytes, so an error in the private part or in its
// encoding shows up as a different text. Overwrites k.der in ADir, which must exist.
std::string PubPemOf(const TpdfPrivateKey& AKey, const std::string& ADir) {
  WriteBytes(ADir + "/k.der", AKey.ToPkcs8());
  return Openssl({"pkey", "-inform", "DER", "-in", ADir + "/k.der", "-pubout"});
}

TEST(CryptoPkcs12Test, ReadsOpensslExports) {
  PKI_FIXTURES();
  zef::test::TTempDir dir;
  const std::string caPub = PubPem(fx.File("ca.key"));
  struct TCase {
    const char* Name;
    std::vector<std::string> Extra;
    std::string Password;
  };
  const TCase cases[] = {
      {"modern", {}, "geheim"},
      {"legacy", {"-legacy"}, "geheim"},
      {"empty password", {}, ""},
      {"without mac", {"-nomac"}, "geheim"},
      {"sha1 mac, 3des everywhere", {"-macalg", "sha1", "-keypbe", "PBE-SHA1-3DES", "-certpbe", "PBE-SHA1-3DES"}, "x"},
  };
  for (const TCase& c : cases) {
    const std::string out = dir.File("id.p12");
    std::vector<std::string> args{"pkcs12", "-export", "-inkey", fx.File("ca.key"), "-in", fx.File("ca.crt"),
                                  "-certfile", fx.File("tsa.crt"), "-name", "Prüf-ID", "-passout",
                                  "pass:" + c.Password, "-out", out};
    args.insert(args.end(), c.Extra.begin(), c.Extra.end());
    // Looks at the first extra argument only, so a row that wants the legacy algorithms must put
    // -legacy in front.
    if (!c.Extra.empty() && c.Extra[0] == "-legacy") args.insert(args.end(), {"-provider", "legacy", "-provider", "default"});
    Openssl(args);
    TpdfPkcs12 id = PdfReadPkcs12(ReadBytes(out), c.Password);
    ASSERT_TRUE(id.Key.IsValid()) << c.Name;
    // ASSERT and not EXPECT, because the next line indexes the list. The two are ca.crt from -in
    // and tsa.crt from -certfile.
    ASSERT_EQ(id.Certificates.size(), 2u) << c.Name;
    EXPECT_EQ(id.Certificates[0]->PublicKey(), id.Key.Pub) << c.Name;
    EXPECT_EQ(id.FriendlyName, "Prüf-ID") << c.Name;
    EXPECT_EQ(PubPemOf(id.Key, dir.Path()), caPub) << c.Name;
    // Without a MAC a wrong password is noticed only through failed decryption, which bad padding
    // does not guarantee, so that row cannot promise this exact message.
    if (!c.Password.empty() && std::string(c.Name) != "without mac") {
      try {
        PdfReadPkcs12(ReadBytes(out), "falsch");
        ADD_FAILURE() << c.Name;
      } catch (const EpdfPkcs12Password& e) {
        EXPECT_EQ(e.Message(), "Falsches Kennwort.") << c.Name;
      }
    }
  }
}

TEST(CryptoPkcs12Test, WrittenIdReadsBackAndOpensInOpenssl) {
  PKI_FIXTURES();
  zef::test::TTempDir dir;
  const TpdfPrivateKey key = fx.Key("tsa.key");
  const TpdfCertificate ca(fx.Der("ca.crt")), tsa(fx.Der("tsa.crt"));
  // The key's certificate comes second here; reading puts it first.
  const TBytes p12 = PdfWritePkcs12(key, {&tsa, &ca}, "Kennwört", "Meine ID", 2048);
  EXPECT_NE(p12, PdfWritePkcs12(key, {&tsa, &ca}, "Kennwört", "Meine ID", 2048));
  TpdfPkcs12 id = PdfReadPkcs12(p12, "Kennwört");
  EXPECT_EQ(id.FriendlyName, "Meine ID");
  ASSERT_EQ(id.Certificates.size(), 2u);
  EXPECT_EQ(id.Certificates[0]->Raw(), tsa.Raw());
  EXPECT_EQ(id.Key.ToPkcs8(), key.ToPkcs8());
  EXPECT_THROW(PdfReadPkcs12(p12, "falsch"), EpdfPkcs12Password);

  WriteBytes(dir.File("our.p12"), p12);
  // The ö makes this more than a check of the format: openssl has to turn the same password into
  // the same bytes as PdfWritePkcs12 did, or the MAC does not match.
  const std::string info = Openssl({"pkcs12", "-info", "-noout", "-in", dir.File("our.p12"), "-passin", "pass:Kennwört"});
  EXPECT_NE(info.find("PBKDF2"), std::string::npos) << info;
  // Compared in lower case, so that both "sha256" and "hmacWithSHA256" are found.
  EXPECT_NE(Lower(info).find("sha256"), std::string::npos) << info;
  // -nodes writes the key unencrypted, so PubPem can read it without a password.
  Openssl({"pkcs12", "-in", dir.File("our.p12"), "-passin", "pass:Kennwört", "-nodes", "-nocerts", "-out",
           dir.File("key.pem")});
  EXPECT_EQ(PubPem(dir.File("key.pem")), PubPem(fx.File("tsa.key")));

  // Certificate order reversed and without friendly name: key certificate still first.
  TpdfPkcs12 id2 = PdfReadPkcs12(PdfWritePkcs12(key, {&ca, &tsa}, "", "", 1000), "");
  EXPECT_TRUE(id2.FriendlyName.empty());
  EXPECT_EQ(id2.Certificates[0]->Raw(), tsa.Raw());
  try {
    PdfWritePkcs12(key, {}, "x", "", 1000);
    ADD_FAILURE();
  } catch (const EpdfCrypto& e) {
    EXPECT_EQ(e.Message(), "PKCS#12: Zertifikat fehlt.");
  }
}

TEST(CryptoPkcs12Test, DamagedIdsGiveGermanErrors) {
  PKI_FIXTURES();
  const TpdfPrivateKey key = fx.Key("tsa.key");
  const TpdfCertificate tsa(fx.Der("tsa.crt"));
  // A wrong MAC: the last byte of the MAC value flipped.
  TBytes p12 = PdfWritePkcs12(key, {&tsa}, "pw", "", 1000);
  const TpdfDer pfx = TpdfDer::Parse(p12);
  // The outer sequence holds the version, the content and the MAC data. Child(2) is the MAC data,
  // its first child the digest info, and the second child of that the MAC value.
  const TpdfDer macValue = pfx.Child(2).Child(0).Child(1);
  // Offset plus length minus one is the last byte: offset 100 and length 32 give 131. Changing a
  // bit of the value leaves all DER lengths intact, so the file still parses and the MAC
  // comparison has to catch it.
  p12[static_cast<size_t>(macValue.ContentOffset() + macValue.FLen - 1)] ^= 1;
  try {
    PdfReadPkcs12(p12, "pw");
    ADD_FAILURE();
  } catch (const EpdfPkcs12Password& e) {
    EXPECT_EQ(e.Message(), "Falsches Kennwort.");
  }
  // A truncated shrouded key bag in a plain safe without MAC.
  const TBytes bag = DerSequence({DerOid("1.2.840.113549.1.12.10.1.2"),
                                  DerExplicit(0, DerSequence({DerAlgorithmId("1.2.840.113549.1.5.13", false)}))});
  const TBytes authSafe = DerSequence(
      {DerSequence({DerOid("1.2.840.113549.1.7.1"), DerExplicit(0, DerOctetString(DerSequence({bag})))})});
  // The third element, the MAC data, is left out, so that reading gets as far as the broken bag.
  const TBytes noMac =
      DerSequence({DerInt64(3), DerSequence({DerOid("1.2.840.113549.1.7.1"), DerExplicit(0, DerOctetString(authSafe))})});
  try {
    PdfReadPkcs12(noMac, "pw");
    ADD_FAILURE();
  } catch (const EpdfPkcs12Password& e) {
    // With no MAC to decide it, a wrong password and a damaged file look alike, so the message
    // names both.
    EXPECT_EQ(e.Message(), "Falsches Kennwort oder beschädigte Datei.");
  }
  // A MAC iteration count of 2^31 - 1 fails at once.
  const TBytes hostile = DerSequence(
      {DerInt64(3), DerSequence({DerOid("1.2.840.113549.1.7.1"), DerExplicit(0, DerOctetString(authSafe))}),
       DerSequence({DerSequence({DerAlgorithmId("2.16.840.1.101.3.4.2.1", true), DerOctetString(TBytes(32))}),
                    DerOctetString(TBytes(8)), DerInt64(2147483647)})});
  EXPECT_THROW(
      {
        try {
          // A password error here would mean that the count was accepted and the MAC was compared.
          // The inner catch reports that, and as nothing then leaves the block, EXPECT_THROW fails
          // too.
          PdfReadPkcs12(hostile, "pw");
        } catch (const EpdfPkcs12Password&) {
          ADD_FAILURE() << "limit not applied";
        }
      },
      EpdfCrypto);
}

}  // namespace
