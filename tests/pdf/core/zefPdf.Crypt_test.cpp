/*
 * Checks the ciphers against known vectors and then the security handler built on them: how it
 * reads an Encrypt dictionary, accepts passwords, creates new encryption and decrypts loaded
 * objects. The usual path is ParseDict or a file written by qpdf, then a TpdfSecurity for the
 * dictionary and the first file ID, then Authenticate, and after that the decrypting calls. A
 * handler has no key before Authenticate succeeds, whereas those from CreateAes256 and
 * CreateWithKey have one at once. The last tests feed damaged dictionaries and expect a refusal or
 * an empty result instead of a crash.
 */
#include "pdf/core/zefPdf.Crypt.h"

#include <gtest/gtest.h>

#include <map>

#include "pdf/core/zefPdf.Document.h"
#include "pdf/core/zefPdf.Objects.h"
#include "pdf/core/zefPdf.Parser.h"
#include "pdf/core/zefPdf.Random.h"
#include "platform/rtl/zefRtl.Hash.h"
#include "tests/common/TestSupport.h"

using namespace zef::test;

namespace {

// Reads two digits per byte. A single digit at the end is ignored, so "abc" gives the one byte AB,
// and a pair that does not start with a hex digit makes std::stoi throw.
TBytes Hex(std::string_view h) {
  TBytes r;
  for (size_t i = 0; i + 1 < h.size(); i += 2) r.push_back(static_cast<uint8_t>(std::stoi(std::string(h.substr(i, 2)), nullptr, 16)));
  return r;
}

// Counts up from 0 and wraps after 255: Seq(300) ends with 0 to 43. The result is predictable, so
// it serves as key, IV and data alike.
TBytes Seq(int n) {
  TBytes r(n);
  for (int i = 0; i < n; ++i) r[i] = static_cast<uint8_t>(i);
  return r;
}

// Returns null when the text is something other than a dictionary. The byte buffer and the parser
// are gone when the caller gets the result, so the dictionary has to own its contents.
std::unique_ptr<TpdfDict> ParseDict(std::string_view text) {
  TBytes b = PdfBytes(text);
  TpdfParser p(b, 0);
  TpdfObjectPtr o = p.ParseObject();
  auto* d = PdfCast<TpdfDict>(o.get());
  if (!d) return nullptr;
  // Ownership is given up just after the cast has succeeded. On the early return above, o still
  // owns the object and frees it.
  o.release();
  return std::unique_ptr<TpdfDict>(d);
}

}  // namespace

// ---- ciphers -------------------------------------------------------------------

TEST(Aes, Fips197BlockVectors) {
  const TBytes plain = Hex("00112233445566778899aabbccddeeff");
  const struct {
    int keyLen;
    const char* cipher;
  } cases[] = {{16, "69c4e0d86a7b0430d8cdb78070b4c55a"},
               {24, "dda97ca4864cdfe06eaf70a0ec0d7191"},
               {32, "8ea2b7ca516745bfeafc49904b496089"}};
  for (const auto& c : cases) {
    // The keys of these vectors are the bytes 00, 01, 02 and so on, which is what Seq yields for
    // 16, 24 and 32 bytes.
    TpdfAes aes(Seq(c.keyLen));
    uint8_t out[16], back[16];
    aes.EncryptBlock(plain.data(), out);
    EXPECT_EQ(BytesToHex(std::span<const uint8_t>(out, 16)), c.cipher) << c.keyLen;
    aes.DecryptBlock(out, back);
    EXPECT_EQ(TBytes(back, back + 16), plain) << c.keyLen;
  }
}

TEST(Aes, CbcVectorsAndPadding) {
  // NIST SP 800-38A, F.2.1 / F.2.5 (first two blocks).
  const TBytes iv = Seq(16);
  const TBytes plain = Hex("6bc1bee22e409f96e93d7e117393172aae2d8a571e03ac9c9eb76fac45af8e51");
  TpdfAes aes128(Hex("2b7e151628aed2a6abf7158809cf4f3c"));
  // With padding off, 32 bytes stay 32 bytes, so the result can be compared with the published
  // blocks directly.
  TBytes c = aes128.EncryptCbc(plain, iv, false);
  EXPECT_EQ(BytesToHex(c), "7649abac8119b246cee98e9b12e9197d5086cb9b507219ee95db113a917678b2");
  EXPECT_EQ(aes128.DecryptCbc(c, iv, false), plain);
  TpdfAes aes256(Hex("603deb1015ca71be2b73aef0857d77811f352c073b6108d72d9810a30914dff4"));
  EXPECT_EQ(BytesToHex(aes256.EncryptCbc(plain, iv, false)),
            "f58c4c04d6e5f1ba779eabfb5f7bfbd69cfc4e967edb808d679f777bc6702c7d");

  // Padding: 1..16 bytes, a full block for aligned data; removed again on decryption.
  for (int n : {0, 1, 15, 16, 17, 32}) {
    TBytes d = Seq(n);
    TBytes e = aes128.EncryptCbc(d, iv, true);
    // The size is rounded down to whole blocks and one block is added: 15 bytes give 16, but 16
    // bytes give 32 and 0 bytes give 16. The padding is thus never empty, and decryption can
    // always read its length from the last byte.
    EXPECT_EQ(e.size(), static_cast<size_t>(n / 16 * 16 + 16)) << n;
    EXPECT_EQ(aes128.DecryptCbc(e, iv, true), d) << n;
  }
  // Damaged data: a trailing partial block is dropped, fewer than 16 bytes give nothing,
  // and an invalid pad byte leaves the block whole.
  TBytes e = aes128.EncryptCbc(Seq(20), iv, true);
  TBytes partial = e;
  // The 20 bytes became 32 when encrypted. The 33rd byte starts a block that never gets complete
  // and must not disturb the padding in the one before.
  partial.push_back(7);
  EXPECT_EQ(aes128.DecryptCbc(partial, iv, true), Seq(20));
  EXPECT_TRUE(aes128.DecryptCbc(Seq(15), iv, true).empty());
  // Encrypted without padding, so the final 00 is what decryption finds as the pad length. Zero is
  // outside 1 to 16, and all 16 bytes have to come back.
  TBytes raw = aes128.EncryptCbc(Hex("000102030405060708090a0b0c0d0e00"), iv, false);
  EXPECT_EQ(aes128.DecryptCbc(raw, iv, true).size(), 16u);
}

TEST(Aes, Errors) {
  try {
    // 20 bytes is none of the three AES key sizes of 16, 24 and 32. FAIL below is reached when the
    // constructor accepts it.
    TpdfAes a(Seq(20));
    FAIL();
  } catch (const EpdfError& e) {
    EXPECT_EQ(e.Message(), "AES: ungültige Schlüssellänge 20.");
  }
  TpdfAes a(Seq(16));
  try {
    // Without padding, 17 bytes cannot be divided into blocks and have to be refused rather than
    // cut or filled up.
    a.EncryptCbc(Seq(17), Seq(16), false);
    FAIL();
  } catch (const EpdfError& e) {
    EXPECT_EQ(e.Message(), "AES: Datenlänge ist kein Vielfaches von 16.");
  }
}

TEST(Rc4, KnownVectors) {
  EXPECT_EQ(BytesToHex(PdfRc4(PdfBytes("Key"), PdfBytes("Plaintext"))), "bbf316e8d940af0ad3");
  EXPECT_EQ(BytesToHex(PdfRc4(PdfBytes("Wiki"), PdfBytes("pedia"))), "1021bf0420");
  EXPECT_EQ(BytesToHex(PdfRc4(PdfBytes("Secret"), PdfBytes("Attack at dawn"))),
            "45a01f645fc35b383552544b9bf5");
  // An empty key keeps the identity permutation: the first key-stream bytes are fixed.
  EXPECT_EQ(PdfRc4({}, TBytes(3, 0)).size(), 3u);
  // RC4 adds the same key stream in both directions, so a second pass with the same key restores
  // the data. With 300 bytes the index runs past the 256 entries of the state table and has to
  // wrap.
  EXPECT_EQ(PdfRc4(PdfBytes("Key"), PdfRc4(PdfBytes("Key"), Seq(300))), Seq(300));
}

TEST(Digests, Md5AndSha2) {
  EXPECT_EQ(BytesToHex(PdfMd5Bytes(PdfBytes("abc"))), "900150983cd24fb0d6963f7d28e17f72");
  EXPECT_EQ(PdfSha2Bytes(PdfBytes("abc"), 256).size(), 32u);
  // An unknown size such as 1 gives a digest of 32 bytes, the same length as for 256.
  EXPECT_EQ(PdfSha2Bytes(PdfBytes("abc"), 1).size(), 32u);
  EXPECT_EQ(PdfSha2Bytes(PdfBytes("abc"), 384).size(), 48u);
  EXPECT_EQ(PdfSha2Bytes(PdfBytes("abc"), 512).size(), 64u);
}

TEST(Random, Bytes) {
  EXPECT_TRUE(PdfRandomBytes(0).empty());
  TBytes a = PdfRandomBytes(32), b = PdfRandomBytes(32);
  EXPECT_EQ(a.size(), 32u);
  // Two draws of 32 random bytes agree with a chance of 1 in 2 to the power of 256, so equal
  // results mean that the source repeats itself.
  EXPECT_NE(a, b);
}

TEST(Permissions, Mapping) {
  const TpdfPermissions all{ppPrint, ppModify, ppCopy, ppAnnotate, ppFillForms, ppExtract, ppAssemble, ppPrintHigh};
  // Without rights the reserved bits remain set, which makes the number negative: FFFFF0C0. The
  // eight rights add 4, 8, 16, 32, 256, 512, 1024 and 2048, together 3900, and -3904 + 3900 is the
  // -4 of the next line.
  EXPECT_EQ(PdfPermissionsToP({}), -3904);
  EXPECT_EQ(PdfPermissionsToP(all), -4);
  EXPECT_EQ(PdfPToPermissions(-4), all);
  EXPECT_TRUE(PdfPToPermissions(-3904).Empty());
  // A round trip with two rights far apart in the bit field: a shifted or swapped bit would show
  // up as a different set.
  EXPECT_EQ(PdfPToPermissions(PdfPermissionsToP({ppCopy, ppPrintHigh})), TpdfPermissions({ppCopy, ppPrintHigh}));
}

// ---- reading the Encrypt dictionary ---------------------------------------------

TEST(Security, KeyLengthsAndCiphers) {
  // keyLen is in bytes, while /Length is normally in bits: 128 gives 16. Values that are too small
  // are raised to 5 and those that are too large are cut to 16. In a crypt filter both 5 and 40
  // mean 5 bytes. A filter name that is not in /CF falls back to RC4, whereas Identity or a filter
  // without /CFM means no cipher. Numbers out of range must not upset the constructor.
  const struct {
    const char* dict;
    int keyLen;
    TpdfCipher stream, string;
  } cases[] = {
      {"<</V 1>>", 5, pcRC4, pcRC4},
      {"<</V 2/Length 128>>", 16, pcRC4, pcRC4},
      {"<</V 2>>", 5, pcRC4, pcRC4},
      {"<</V 2/Length 8>>", 5, pcRC4, pcRC4},
      {"<</V 3/Length 4096>>", 16, pcRC4, pcRC4},
      {"<</V 4/CF<</StdCF<</CFM/AESV2/Length 128>>>>/StmF/StdCF/StrF/StdCF>>", 16, pcAESV2, pcAESV2},
      {"<</V 4/CF<</StdCF<</CFM/V2/Length 5>>>>/StmF/StdCF/StrF/StdCF>>", 5, pcRC4, pcRC4},
      {"<</V 4/CF<</StdCF<</CFM/V2/Length 40>>>>/StmF/StdCF/StrF/StdCF>>", 5, pcRC4, pcRC4},
      {"<</V 4/CF<</StdCF<</CFM/AESV2/Length 4096>>>>/StmF/StdCF/StrF/StdCF>>", 16, pcAESV2, pcAESV2},
      {"<</V 4/CF<</StdCF<</CFM/AESV2>>>>/StmF/Identity/StrF/StdCF>>", 16, pcNone, pcAESV2},
      {"<</V 4/CF<</StdCF<</CFM/AESV2>>>>/StmF/Other/StrF/StdCF>>", 16, pcRC4, pcAESV2},
      {"<</V 4/CF<</StdCF<<>>>>/StmF/StdCF>>", 16, pcNone, pcNone},
      {"<</V 4/CF 9 0 R/StmF/StdCF/StrF/StdCF>>", 16, pcRC4, pcRC4},
      {"<</V 5/R 6/CF<</StdCF<</CFM/AESV3>>>>/StmF/StdCF/StrF/StdCF>>", 32, pcAESV3, pcAESV3},
      {"<</V 99999999999/R -5/Length -1>>", 5, pcNone, pcNone},
  };
  for (const auto& c : cases) {
    auto d = ParseDict(c.dict);
    // The second argument is the first part of the file ID; it is empty because no password is
    // meant to match here.
    TpdfSecurity s(d.get(), {});
    EXPECT_EQ(s.KeyLength(), c.keyLen) << c.dict;
    EXPECT_EQ(s.StreamCipher(), c.stream) << c.dict;
    EXPECT_EQ(s.StringCipher(), c.string) << c.dict;
    // None of the dictionaries has /O or /U, so there is nothing a password could be checked
    // against.
    EXPECT_FALSE(s.Authenticate(""));
  }
}

TEST(Security, UnsupportedFilter) {
  // The number 5 is no name and gives an empty handler name in the message. It is refused like an
  // unknown handler, whereas the dictionaries without /Filter in the test above are accepted.
  for (auto [dict, msg] : {std::pair{"<</Filter/FooBar>>", "Sicherheits-Handler \"FooBar\" wird nicht unterstützt."},
                           std::pair{"<</Filter 5>>", "Sicherheits-Handler \"\" wird nicht unterstützt."}}) {
    auto d = ParseDict(dict);
    try {
      TpdfSecurity s(d.get(), {});
      FAIL() << dict;
    } catch (const EpdfError& e) {
      EXPECT_EQ(e.Message(), msg);
    }
  }
}

TEST(Security, UnauthenticatedPassesDataThrough) {
  // /O and /U hold a single byte each, so no password can match them.
  auto d = ParseDict("<</V 2/R 3/Length 128/O<00>/U<00>>>");
  TpdfSecurity s(d.get(), {});
  EXPECT_FALSE(s.Authenticate("x"));
  // Without a key the data comes back unchanged in both directions. A caller therefore has to
  // check Authenticate, because the result itself does not show that nothing was decrypted.
  EXPECT_EQ(s.DecryptStream(Seq(40), 1, 0), Seq(40));
  EXPECT_EQ(s.EncryptString(Seq(3), 1, 0), Seq(3));
}

// ---- new AES-256 encryption -----------------------------------------------------

TEST(Security, CreateAes256RoundTrip) {
  std::unique_ptr<TpdfDict> enc;
  // Fills enc with the new Encrypt dictionary and returns a handler that already has the file key
  // and counts as owner. The handlers below get nothing but enc, so they have to recover the key
  // from it.
  auto made = TpdfSecurity::CreateAes256("", "Eigentümer", {ppPrint, ppCopy}, enc);
  ASSERT_TRUE(enc);
  EXPECT_TRUE(made->Authenticated());
  EXPECT_TRUE(made->IsOwner());
  EXPECT_EQ(made->Revision(), 6);
  // Compares the written text, so the order of the entries matters as well. It stops where /O
  // begins, because the values from there on differ from run to run.
  EXPECT_TRUE(enc->ToPdfString().starts_with(
            "<</Filter /Standard/V 5/R 6/Length 256/CF <</StdCF <</Type /CryptFilter/CFM /AESV3/AuthEvent "
            "/DocOpen/Length 32>>>>/StmF /StdCF/StrF /StdCF/O <"));
  EXPECT_TRUE(enc->ToPdfString().ends_with("/EncryptMetadata true>>"));
  EXPECT_EQ(enc->IntValue("P", 0), PdfPermissionsToP({ppPrint, ppCopy}));

  TpdfSecurity user(enc.get(), {});
  ASSERT_TRUE(user.Authenticate(""));
  EXPECT_FALSE(user.IsOwner());
  // The password merely unlocks the file key. User and owner must arrive at the same one, or each
  // could read just what they had encrypted themselves.
  EXPECT_EQ(user.Key(), made->Key());
  EXPECT_EQ(user.Permissions(), TpdfPermissions({ppPrint, ppCopy}));

  TpdfSecurity owner(enc.get(), {});
  ASSERT_TRUE(owner.Authenticate("Eigentümer"));
  EXPECT_TRUE(owner.IsOwner());
  EXPECT_EQ(owner.Key(), made->Key());

  TpdfSecurity wrong(enc.get(), {});
  // Differs from the owner password in the case of the first letter. After a refusal the key must
  // stay empty.
  EXPECT_FALSE(wrong.Authenticate("eigentümer"));
  EXPECT_TRUE(wrong.Key().empty());

  // Perms: P, FF FF FF FF, "Tadb" under the file key.
  auto* perms = PdfCast<TpdfString>(enc->Get("Perms"));
  ASSERT_TRUE(perms);
  uint8_t plain[16];
  TpdfAes(made->Key()).DecryptBlock(perms->Bytes().data(), plain);
  // Print and copy give -3904 + 4 + 16 = -3884, or FFFFF0D4, written with the lowest byte first as
  // d4 f0 ff ff. Of the 16 bytes just the first 12 are compared.
  EXPECT_EQ(BytesToHex(std::span<const uint8_t>(plain, 12)), "d4f0ffffffffffff54616462");

  // Strings and streams: fresh IV each time, decryptable by the opened handler.
  TBytes e1 = made->EncryptStream(PdfBytes("Hallo Welt"), 7, 0);
  TBytes e2 = made->EncryptStream(PdfBytes("Hallo Welt"), 7, 0);
  // 16 bytes of IV in front, then the 10 bytes of text padded to one block of 16.
  EXPECT_EQ(e1.size(), 32u);
  EXPECT_NE(e1, e2);
  EXPECT_EQ(user.DecryptStream(e1, 7, 0), PdfBytes("Hallo Welt"));
  // Even an empty string is stored as an IV and a full block of padding, and has to come back
  // empty.
  EXPECT_EQ(user.DecryptString(made->EncryptString({}, 3, 0), 3, 0), TBytes{});
  // 16 bytes are an IV with nothing behind it, and 5 bytes are not even that. Both decrypt to
  // nothing instead of raising.
  EXPECT_TRUE(user.DecryptString(Seq(16), 3, 0).empty());
  EXPECT_TRUE(user.DecryptString(Seq(5), 3, 0).empty());
}

TEST(Security, EmptyOwnerPasswordLeavesNoOwner) {
  std::unique_ptr<TpdfDict> enc;
  auto made = TpdfSecurity::CreateAes256("geheim", "", {}, enc);
  TpdfSecurity s(enc.get(), {});
  // If the empty owner password were stored like any other, this call would succeed and open the
  // file as owner with full rights, although a user password is set.
  EXPECT_FALSE(s.Authenticate(""));
  ASSERT_TRUE(s.Authenticate("geheim"));
  EXPECT_FALSE(s.IsOwner());
  EXPECT_TRUE(s.Permissions().Empty());
}

TEST(Security, CreateWithKeyAndPubSecHook) {
  auto d = ParseDict("<</Filter/Adobe.PubSec/SubFilter/adbe.pkcs7.s5/V 4/CF<</DefaultCryptFilter<</CFM/AESV2>>>>"
                     "/StmF/DefaultCryptFilter/StrF/DefaultCryptFilter>>");
  TpdfSecurity noHook(d.get(), {});
  EXPECT_TRUE(noHook.IsPubSec());
  // With this handler the password plays no part: the key has to come from PdfPubSecHandler, which
  // is not set yet.
  EXPECT_FALSE(noHook.Authenticate(""));

  // Longer than the 16 bytes that AESV2 uses, so the checks on Key below can show that the surplus
  // is cut off.
  const TBytes key = Seq(20);
  // The hook is a global and captures local variables by reference. It has to be reset before they
  // go out of scope, or a later call would use dead objects.
  PdfPubSecHandler = [&](TpdfDict* enc, TBytes& k, int32_t& p) {
    EXPECT_EQ(enc, d.get());
    EXPECT_TRUE(k.empty());
    k = key;
    p = -44;
    return true;
  };
  TpdfSecurity s(d.get(), {});
  EXPECT_TRUE(s.Authenticate("ignored"));
  PdfPubSecHandler = nullptr;
  // A key from the hook opens the document with the rights in p, not as owner.
  EXPECT_FALSE(s.IsOwner());
  EXPECT_EQ(s.Key(), Seq(16));
  EXPECT_EQ(s.Permissions(), PdfPToPermissions(-44));

  auto w = TpdfSecurity::CreateWithKey(d.get(), key, -4);
  EXPECT_TRUE(w->Authenticated());
  EXPECT_TRUE(w->IsOwner());
  EXPECT_EQ(w->Key(), Seq(16));
  // Both handlers cut the same 20 bytes to the same key, so one can read what the other wrote. The
  // object number 4 has to be equal on both sides, because AESV2 derives a key for each object.
  EXPECT_EQ(s.DecryptString(w->EncryptString(PdfBytes("abc"), 4, 0), 4, 0), PdfBytes("abc"));
}

// ---- what is decrypted in a loaded object --------------------------------------

TEST(Security, DecryptObjectRules) {
  auto d = ParseDict("<</V 2/R 3/Length 128/EncryptMetadata false>>");
  // A handler that knows its key: parts encrypted with it must come back in clear.
  auto sec = TpdfSecurity::CreateWithKey(d.get(), Seq(16), -4);
  ASSERT_FALSE(sec->EncryptMetadata());
  // Encrypts for object 9, generation 0. The DecryptObject calls below pass the same numbers,
  // since the RC4 key is derived from them and others would give garbage.
  auto enc = [&](std::string_view s) { return sec->EncryptString(PdfBytes(s), 9, 0); };

  TpdfDict sig;
  // /ByteRange marks the dictionary as a signature. Its /Contents is stored in clear and has to be
  // left alone, while the strings beside it are encrypted as usual.
  sig.Put("ByteRange", TpdfArray::FromNumbers({0, 1, 2, 3}));
  sig.Put("Contents", std::make_unique<TpdfString>(PdfBytes("SIG"), true));
  sig.Put("Name", std::make_unique<TpdfString>(enc("Signer"), false));
  auto arr = std::make_unique<TpdfArray>();
  arr->Add(std::make_unique<TpdfString>(enc("inner"), false));
  // The string lies one level deeper, so decryption has to descend into arrays.
  sig.Put("List", std::move(arr));
  sec->DecryptObject(&sig, 9, 0);
  EXPECT_EQ(PdfCast<TpdfString>(sig.Get("Contents"))->Bytes(), PdfBytes("SIG"));
  EXPECT_EQ(PdfCast<TpdfString>(sig.Get("Name"))->Bytes(), PdfBytes("Signer"));
  EXPECT_EQ(PdfCast<TpdfString>(PdfCast<TpdfArray>(sig.Get("List"))->Items(0))->Bytes(), PdfBytes("inner"));

  // With encrypted false, the data is put in as clear text. Decrypting it would change it, so
  // finding it unaltered afterwards proves that it was skipped.
  auto makeStream = [&](std::string_view dict, bool encrypted) {
    return std::make_unique<TpdfStream>(ParseDict(dict), encrypted ? enc("data") : PdfBytes("data"));
  };
  auto plain = makeStream("<</Title(x)>>", true);
  // A cross-reference stream is exempt as a whole, so the string in its dictionary has to stay as
  // it is along with the data.
  auto xref = makeStream("<</Type/XRef/ID[(a)]>>", false);
  // Skipped because the Encrypt dictionary above says /EncryptMetadata false.
  auto meta = makeStream("<</Type/Metadata>>", false);
  // A /Crypt filter of its own takes the stream out of the document-wide encryption.
  auto crypt = makeStream("<</Filter[/Crypt/FlateDecode]>>", false);
  for (TpdfStream* s : {plain.get(), xref.get(), meta.get(), crypt.get()}) sec->DecryptObject(s, 9, 0);
  EXPECT_EQ(plain->Data(), PdfBytes("data"));
  EXPECT_EQ(xref->Data(), PdfBytes("data"));
  EXPECT_EQ(PdfCast<TpdfString>(PdfCast<TpdfArray>(xref->Dict()->Get("ID"))->Items(0))->Bytes(), PdfBytes("a"));
  EXPECT_EQ(meta->Data(), PdfBytes("data"));
  EXPECT_EQ(crypt->Data(), PdfBytes("data"));
}

// ---- files encrypted by qpdf ----------------------------------------------------

namespace {

// The objects of a classic file without object streams, parsed as they stand.
struct TRawFile {
  // Keyed by object number. If a number occurs twice, the later object replaces the earlier one.
  std::map<int, TpdfObjectPtr> Objects;
  std::unique_ptr<TpdfDict> Trailer;
};

// Finds the objects by their text instead of the cross-reference table, so the encrypted parts can
// be examined without the document loader. Objects of a generation other than 0 and those inside
// object streams are not found.
TRawFile ReadRaw(const TBytes& data) {
  TRawFile f;
  int64_t pos = 0;
  while ((pos = PdfFindBytes(data, " 0 obj", pos)) >= 0) {
    int64_t start = pos;
    while (start > 0 && data[start - 1] >= '0' && data[start - 1] <= '9') --start;
    TpdfParser p(data, start);
    int32_t num = 0, gen = 0;
    TpdfObjectPtr o = p.ParseIndirect(num, gen);
    f.Objects[num] = std::move(o);
    // Steps over the 6 characters of " 0 obj", otherwise the search would find the same place
    // again and never end.
    pos += 6;
  }
  // Searches from the end, so the last trailer counts. Adding 7 skips the word itself, and the
  // parser starts at the dictionary.
  int64_t t = PdfFindBytesBack(data, "trailer", static_cast<int64_t>(data.size()) - 1);
  TpdfParser p(data, t + 7);
  TpdfObjectPtr o = p.ParseObject();
  f.Trailer.reset(PdfCast<TpdfDict>(o.release()));
  return f;
}

struct TQpdfCase {
  const char* name;
  // The key length and the options that follow the two passwords on the qpdf command line.
  std::vector<std::string> args;
  int revision;
  TpdfCipher cipher;
};

}  // namespace

TEST(Security, OpensFilesEncryptedByQpdf) {
  ZEF_REQUIRE_TOOLS("qpdf");
  TTempDir dir;
  const std::string content = "BT /F1 12 Tf (Hello secret) Tj ET";
  WriteText(dir.File("in.pdf"),
            MakePdf({"<</Type/Catalog/Pages 2 0 R>>", "<</Type/Pages/Kids[3 0 R]/Count 1>>",
                     "<</Type/Page/Parent 2 0 R/MediaBox[0 0 200 200]/Contents 4 0 R>>",
                     "<</Length " + std::to_string(content.size()) + ">>\nstream\n" + content + "\nendstream",
                     "<</Title(Geheimer Titel)>>"},
                    "/Info 5 0 R"));
  const TQpdfCase cases[] = {
      {"rc4-40", {"40"}, 2, pcRC4},
      {"rc4-128", {"128"}, 3, pcRC4},
      {"aes-128", {"128", "--use-aes=y"}, 4, pcAESV2},
      {"aes-256-r5", {"256", "--force-R5"}, 5, pcAESV3},
      {"aes-256", {"256"}, 6, pcAESV3},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // qpdf needs the first switch to write RC4. Without object streams ReadRaw sees each object as
    // text, and with uncompressed stream data the decrypted bytes can be compared with the page
    // content directly.
    std::vector<std::string> argv = {"qpdf", "--allow-weak-crypto", "--object-streams=disable",
                                     "--stream-data=uncompress", "--encrypt", "Nutzer", "Besitzer"};
    argv.insert(argv.end(), c.args.begin(), c.args.end());
    argv.insert(argv.end(), {"--", dir.File("in.pdf"), dir.File(std::string(c.name) + ".pdf")});
    TRunResult r = RunProgram(argv);
    ASSERT_EQ(r.ExitCode, 0) << r.Output;
    TRawFile f = ReadRaw(ReadAllBytes(dir.File(std::string(c.name) + ".pdf")));
    ASSERT_TRUE(f.Trailer);
    auto* encRef = PdfCast<TpdfRef>(f.Trailer->Get("Encrypt"));
    ASSERT_TRUE(encRef);
    auto* enc = PdfCast<TpdfDict>(f.Objects[encRef->Num()].get());
    ASSERT_TRUE(enc);
    auto* id = PdfCast<TpdfArray>(f.Trailer->Get("ID"));
    ASSERT_TRUE(id);
    // Up to revision 4 the first file ID is part of the key derivation. With a different value
    // even the right password would be refused.
    const TBytes id0 = PdfCast<TpdfString>(id->Items(0))->Bytes();

    TpdfSecurity wrong(enc, id0);
    EXPECT_FALSE(wrong.Authenticate("falsch"));
    TpdfSecurity user(enc, id0);
    ASSERT_TRUE(user.Authenticate("Nutzer"));
    EXPECT_FALSE(user.IsOwner());
    TpdfSecurity owner(enc, id0);
    ASSERT_TRUE(owner.Authenticate("Besitzer"));
    EXPECT_TRUE(owner.IsOwner());
    // The two passwords are different ways to one file key, in the old revisions as well as in the
    // new ones.
    EXPECT_EQ(owner.Key(), user.Key());
    EXPECT_EQ(user.Revision(), c.revision);
    EXPECT_EQ(user.StreamCipher(), c.cipher);

    // Decrypt every object and find the title and the page content in clear.
    bool sawTitle = false, sawContent = false;
    for (auto& [num, obj] : f.Objects) {
      // The strings in the Encrypt dictionary are not encrypted with the file key, and enc still
      // points to this object, so it has to stay untouched.
      if (num == encRef->Num() || !obj) continue;
      user.DecryptObject(obj.get(), num, 0);
      if (auto* d = PdfCast<TpdfDict>(obj.get()); d && d->Has("Title"))
        sawTitle = d->TextValue("Title", "") == "Geheimer Titel";
      // The page content is recognised by the absence of /Type, as it is written above without
      // one.
      if (auto* s = PdfCast<TpdfStream>(obj.get()); s && !s->Dict()->Has("Type"))
        sawContent = s->Data() == PdfBytes(content);
    }
    EXPECT_TRUE(sawTitle);
    EXPECT_TRUE(sawContent);
  }
}

TEST(Security, OwnerPasswordIsTriedFirst) {
  ZEF_REQUIRE_TOOLS("qpdf");
  TTempDir dir;
  WriteText(dir.File("in.pdf"), MakePdf({"<</Type/Catalog/Pages 2 0 R>>", "<</Type/Pages/Kids[]/Count 0>>"}));
  TRunResult r = RunProgram({"qpdf", "--allow-weak-crypto", "--object-streams=disable", "--encrypt", "gleich", "gleich",
                             "128", "--", dir.File("in.pdf"), dir.File("out.pdf")});
  ASSERT_EQ(r.ExitCode, 0) << r.Output;
  TRawFile f = ReadRaw(ReadAllBytes(dir.File("out.pdf")));
  auto* enc = PdfCast<TpdfDict>(f.Objects[PdfCast<TpdfRef>(f.Trailer->Get("Encrypt"))->Num()].get());
  ASSERT_TRUE(enc);
  TpdfSecurity s(enc, PdfCast<TpdfString>(PdfCast<TpdfArray>(f.Trailer->Get("ID"))->Items(0))->Bytes());
  // The same password is valid for user and owner. The result shows which is tried first: checking
  // the user password first would give the lesser rights.
  ASSERT_TRUE(s.Authenticate("gleich"));
  EXPECT_TRUE(s.IsOwner());
}

TEST(Security, HostileDictionariesNeverCrash) {
  // Covers values too short for their revision, an empty /UE, an AES-256 filter in a version 4
  // dictionary, and a huge revision and length. The last /P is -4 written as an unsigned number,
  // 4294967292.
  const char* dicts[] = {
      "<</V 5/R 6/O<00>/U<00>>>",
      "<</V 5/R 6/O<" "000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000"
      ">/U<" "000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000"
      ">/OE<01>/UE<>>>",
      "<</V 4/R 4/CF<</StdCF<</CFM/AESV3>>>>/StmF/StdCF/O<00>/U<00>>>",
      "<</V 2/R 1000/Length 99999999999999/O<00>/U<00>>>",
      "<</V 1/R 2/O()/U()/P 4294967292>>",
  };
  for (const char* text : dicts) {
    auto d = ParseDict(text);
    ASSERT_TRUE(d) << text;
    // The constructor has to accept the dictionary; the refusal is expected from Authenticate
    // alone, and without an exception.
    TpdfSecurity s(d.get(), {});
    EXPECT_FALSE(s.Authenticate("")) << text;
    EXPECT_FALSE(s.Authenticate("x")) << text;
  }
  // A handler whose AES key cannot be used decrypts to nothing instead of raising.
  auto d = ParseDict("<</V 4/CF<</StdCF<</CFM/AESV3/Length 40>>>>/StmF/StdCF/StrF/StdCF>>");
  auto s = TpdfSecurity::CreateWithKey(d.get(), Seq(32), -4);
  // TpdfAes raises on a key of the wrong length, as the Errors test shows. Here that must not
  // reach the caller, who would otherwise lose the whole document over one string.
  EXPECT_TRUE(s->DecryptString(Seq(48), 1, 0).empty());
}

// Loading files whose Encrypt entry is damaged or absurd ends in the password error (or
// the handler's own error), never in a crash or a hang.
TEST(Security, LoaderWithHostileEncryptEntries) {
  // Object 3 consists of a reference to itself, so "/Encrypt 3 0 R" never arrives at a dictionary,
  // and object 9 does not exist at all. In the last two entries object 4 stands where filters or
  // password values belong.
  const char* entries[] = {
      "/Encrypt<</Filter/Standard/V 2/R 3/Length 99999999999/O<00>/U<00>/P -4>>",
      "/Encrypt<</Filter/Standard/V 5/R 2147483647/O<00>/U<00>>>",
      "/Encrypt<</Filter/Standard/V -1/R -1>>",
      "/Encrypt 3 0 R",
      "/Encrypt 9 0 R",
      "/Encrypt(kein Woerterbuch)",
      "/Encrypt<</Filter/Standard/V 4/CF<</StdCF<</CFM/AESV2/Length -8>>>>/StmF/StdCF/StrF/StdCF/R 4>>",
      // Dictionaries of the handler by reference, one of them leading back into itself five times.
      "/Encrypt<</Filter/Standard/V 4/R 4/CF 4 0 R/StmF/A/StrF/B/O<00>/U<00>>>",
      "/Encrypt<</Filter/Standard/V 5/R 6/CF<</StdCF 4 0 R>>/StmF/StdCF/O 4 0 R/U 4 0 R>>",
  };
  for (const char* e : entries) {
    // Each visit to object 4 meets further references to object 4, so resolving them without a
    // limit would multiply the work at each level.
    const std::string pdf = MakePdf({"<</Type/Catalog/Pages 2 0 R>>", "<</Type/Pages/Kids[]/Count 0>>", "3 0 R",
                                     "<</A 4 0 R/B 4 0 R/C 4 0 R/D 4 0 R/E[4 0 R 4 0 R]>>"},
                                    std::string(e) + "/ID[<00><00>]");
    try {
      auto doc = TpdfDocument::LoadFromBytes(ToBytes(pdf), "");
      // Records the failure without leaving the loop, so the remaining entries are still tried.
      ADD_FAILURE() << "opened: " << e;
    } catch (const EpdfPasswordError&) {
    } catch (const EpdfError& ex) {
      // A password error passes without further checks. Another EpdfError is accepted just when
      // its text names the security handler, so an unrelated parser error does not go unnoticed.
      EXPECT_NE(ex.Message().find("Sicherheits-Handler"), std::string::npos) << e << ": " << ex.Message();
    }
  }
}
