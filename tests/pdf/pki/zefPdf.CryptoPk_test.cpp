/*
 * Checks the PDF signature and key code against fixed vectors, the openssl program, Wycheproof
 * files and its own inverse operations. Digests and curve arithmetic come first, since the EC and
 * RSA cases build on them; keys and signatures then travel both ways, ours read by openssl and
 * openssl's read by us. Cases on the key fixture share one temporary directory of freshly
 * generated PEM files, filled once before its first case and dropped after its last. Faults are
 * compared by their exact German message, so rewording a message in the library breaks these
 * cases.
 */
#include "pdf/pki/zefPdf.CryptoPk.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <regex>
#include <set>
#include <sstream>

#include "platform/rtl/zefRtl.Hash.h"
#include "tests/pdf/CryptoOracle.h"

namespace zefPdf_CryptoPk_test {

namespace {

using zef::test::Hex;
using zef::test::Openssl;
using zef::test::ReadBytes;
using zef::test::Unhex;
using zef::test::WriteBytes;

// Returns an empty string when the action ends normally, so comparing with a text proves that
// something was thrown. Only EpdfCrypto is caught; another exception type leaves the helper and
// fails the test.
std::string CryptoMessage(const std::function<void()>& AAction) {
  try {
    AAction();
  } catch (const EpdfCrypto& e) {
    return e.Message();
  }
  return "";
}

// Copies the characters without a terminating zero: "abc" gives three bytes.
TBytes Bytes(const std::string& s) { return TBytes(s.begin(), s.end()); }

// ecNone is left out because PdfCurveParams throws for it.
const TpdfCurveId kAllCurves[] = {ecP256, ecP384, ecP521, ecBp256, ecBp384, ecBp512};
// openssl knows P-256 as prime256v1. The last curve is served by the default branch, so a curve
// added to the enum needs its own case here or it would be tested as brainpoolP512r1.
const char* OpensslCurveName(TpdfCurveId c) {
  switch (c) {
    case ecP256: return "prime256v1";
    case ecP384: return "secp384r1";
    case ecP521: return "secp521r1";
    case ecBp256: return "brainpoolP256r1";
    case ecBp384: return "brainpoolP384r1";
    default: return "brainpoolP512r1";
  }
}

TEST(CryptoPkDigest, NamesSizesAndHmac) {
  const TBytes abc = Bytes("abc");
  // haNone behaves as SHA-256 when hashing and when giving an OID, yet its name is empty.
  EXPECT_EQ(PdfHash(haNone, abc), PdfHash(haSha256, abc));
  EXPECT_EQ(Hex(PdfHash(haSha224, abc)), "23097D223405D8228642A477BDA255B32AADBCE4BDA0B3F7E36C9DA7");
  EXPECT_EQ(PdfHashName(haNone), "");
  EXPECT_EQ(PdfHashOid(haNone), "2.16.840.1.101.3.4.2.1");
  // haNone is not in this round trip: its OID is that of SHA-256 and therefore maps back to
  // haSha256.
  for (TpdfHashAlg a : {haSha1, haSha224, haSha256, haSha384, haSha512}) {
    EXPECT_EQ(PdfHashFromOid(PdfHashOid(a)), a);
    EXPECT_EQ(static_cast<int32_t>(PdfHash(a, abc).size()), PdfHashSize(a));
  }
  // An unknown OID gives haNone and does not throw. Callers must test for it, because PdfHash
  // would go on with SHA-256.
  EXPECT_EQ(PdfHashFromOid("1.2.3"), haNone);
  // HMAC fills its key up to the block size, so a wrong value here changes each MAC. SHA-384
  // shares the 128-byte block of SHA-512, SHA-224 the 64-byte block of SHA-256.
  EXPECT_EQ(PdfHashBlockSize(haSha384), 128);
  EXPECT_EQ(PdfHashBlockSize(haSha224), 64);

  // RFC 4231 cases 1, 2 and 6 (a 131-byte key, hashed first).
  struct TCase {
    // Key holds raw bytes, not hex. The 131-byte keys exceed both the 64-byte and the 128-byte
    // block, so the SHA-256 and the SHA-512 case both take the path that hashes the key first.
    std::string Key, Data;
    TpdfHashAlg Alg;
    const char* Mac;
  } cases[] = {
      {std::string(20, '\x0b'), "Hi There", haSha256,
       "B0344C61D8DB38535CA8AFCEAF0BF12B881DC200C9833DA726E9376C2E32CFF7"},
      {"Jefe", "what do ya want for nothing?", haSha384,
       "AF45D2E376484031617F78D2B58A6B1B9C7EF464F5A01B47E42EC3736322445E8E2240CA5E69E2C78B3239ECFAB21649"},
      {std::string(131, '\xaa'), "Test Using Larger Than Block-Size Key - Hash Key First", haSha256,
       "60E431591EE0B67F0D8A26AACBF5B77F8E0BC6213728C5140546040F0EE37F54"},
      {std::string(131, '\xaa'), "Test Using Larger Than Block-Size Key - Hash Key First", haSha512,
       "80B24263C7C1A3EBB71493C1DD7BE8B49B46D1F41B4AEEC1121B013783F8F3526B56D037E05F2598BD0FD2215D6A1E5295E64F73F63F0AEC8B915A985D786598"},
      {std::string(20, '\x0b'), "Hi There", haSha224, "896FB1128ABBDF196832107CD49DF33F47B4B1169912BA4F53684B22"},
  };
  for (const TCase& c : cases) EXPECT_EQ(Hex(PdfHmac(c.Alg, Bytes(c.Key), Bytes(c.Data))), c.Mac) << c.Data;
}

TEST(CryptoPkDigest, HmacAgreesWithOpensslMac) {
  ZEF_REQUIRE_TOOLS("openssl");
  zef::test::TTempDir dir;
  // 34 bytes, shorter than either block size, so this key is padded with zeros and not hashed.
  const TBytes key = Unhex("000102030405060708090A0B0C0D0E0F101112131415161718191A1B1C1D1E1F2021");
  TBytes data(1000);
  // The cast keeps the low eight bits: index 37 gives 259, stored as 3. A thousand bytes span
  // several blocks of each digest.
  for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<uint8_t>(i * 7);
  WriteBytes(dir.File("d.bin"), data);
  for (auto [alg, name] : {std::pair{haSha1, "SHA1"}, {haSha384, "SHA384"}, {haSha224, "SHA224"}}) {
    const std::string out = Openssl({"mac", "-digest", name, "-macopt", "hexkey:" + Hex(key), "-in", dir.File("d.bin"), "HMAC"});
    // openssl prints the MAC in upper-case hex followed by a line break, hence the break added to
    // our side.
    EXPECT_EQ(Hex(PdfHmac(alg, key, data)) + "\n", out) << name;
  }
}

TEST(CryptoPkCurve, TableAndPoints) {
  EXPECT_EQ(PdfCurveFromOid("1.3.132.0.10"), ecNone);  // secp256k1 is not ours
  EXPECT_EQ(PdfCurveName(ecNone), "");
  EXPECT_EQ(PdfCurveOid(ecBp384), "1.3.36.3.3.2.8.1.1.11");
  EXPECT_EQ(CryptoMessage([] { PdfCurveParams(ecNone); }), "Unbekannte Kurve.");
  for (TpdfCurveId id : kAllCurves) {
    SCOPED_TRACE(PdfCurveName(id));
    EXPECT_EQ(PdfCurveFromOid(PdfCurveOid(id)), id);
    const TpdfCurveParams c = PdfCurveParams(id);
    const TpdfEcPoint G = EcFromAffine(c.Gx, c.Gy);
    EXPECT_TRUE(EcIsOnCurve(c, c.Gx, c.Gy));
    // N is the order of G, so N times G is the point at infinity. It is held as Z = 0 and has no
    // affine coordinates, which is why EcToAffine must throw instead of dividing by zero.
    const TpdfEcPoint inf = EcMultiply(c, c.N, G);
    EXPECT_TRUE(inf.Z.IsZero());
    TpdfBig x, y;
    EXPECT_EQ(CryptoMessage([&] { EcToAffine(c, inf, x, y); }), "Punkt im Unendlichen.");
    EcToAffine(c, EcMultiply(c, TpdfBig::One(), G), x, y);
    EXPECT_TRUE(x == c.Gx && y == c.Gy);
    // Jacobian coordinates are not unique, so comparing X and Y directly only works when the
    // results are scaled to the same Z, here 1. Adding G to itself is the special case of
    // addition: the slope formula becomes 0/0 and the code has to double instead.
    const TpdfEcPoint two = EcMultiply(c, TpdfBig::FromInt(2), G), sum = EcAdd(c, G, G), dbl = EcDouble(c, G);
    EXPECT_TRUE(two.X == sum.X && two.Y == sum.Y && dbl.X == sum.X && dbl.Y == sum.Y && sum.Z.IsOne());
    // P - Gy is the y of the negated point. G plus its negative must give infinity, the other
    // special case of addition.
    EXPECT_TRUE(EcAdd(c, G, EcFromAffine(c.Gx, c.P - c.Gy)).Z.IsZero());
    // 3G + 5G by the simultaneous multiplication equals 8G; with no base point too.
    const TpdfEcPoint eight = EcMultiply(c, TpdfBig::FromInt(8), G);
    const TpdfEcPoint t1 = EcMultiplyTwo(c, TpdfBig::FromInt(3), G, TpdfBig::FromInt(5), G);
    // Here both bases are 2G: 3 * 2G + 1 * 2G = 8G, so a shortcut reserved for the generator
    // cannot carry the result.
    const TpdfEcPoint t2 = EcMultiplyTwo(c, TpdfBig::FromInt(3), two, TpdfBig::FromInt(1), two);
    EXPECT_TRUE(t1.X == eight.X && t1.Y == eight.Y && t2.X == eight.X && t2.Y == eight.Y);
    // Jacobian input with Z other than 1.
    const TpdfBig z = TpdfBig::FromInt(5);
    const TpdfBig z2 = TpdfBig::ModMul(z, z, c.P);
    // The triple (x * z^2, y * z^3, z) names the same point as (x, y, 1). With z = 5 that is 25 *
    // Gx and 125 * Gy modulo P, and EcToAffine has to divide both factors out again.
    const TpdfEcPoint jac{TpdfBig::ModMul(c.Gx, z2, c.P), TpdfBig::ModMul(c.Gy, TpdfBig::ModMul(z2, z, c.P), c.P), z};
    EcToAffine(c, jac, x, y);
    EXPECT_TRUE(x == c.Gx && y == c.Gy);
    // Compressed G gives Gy back.
    TBytes comp{static_cast<uint8_t>(c.Gy.IsOdd() ? 3 : 2)};
    // The prefix is 2 for an even y and 3 for an odd one, which picks one of the two roots. x is
    // padded to the field size, because the decoder goes by the length and a dropped leading zero
    // would change it.
    const TBytes gx = c.Gx.ToBytes(c.Size);
    comp.insert(comp.end(), gx.begin(), gx.end());
    EcDecodePoint(id, comp, x, y);
    EXPECT_TRUE(x == c.Gx && y == c.Gy);
    const TBytes enc = EcEncodePoint(id, c.Gx, c.Gy);
    EXPECT_EQ(enc.size(), static_cast<size_t>(2 * c.Size + 1));
  }
  EXPECT_EQ(PdfCurveParams(ecP521).Size, 66);
  // Even the tiny coordinates 1 and 2 are filled up to 66 bytes each: 1 + 66 + 66 = 133.
  EXPECT_EQ(EcEncodePoint(ecP521, TpdfBig::One(), TpdfBig::FromInt(2)).size(), 133u);

  const TpdfCurveParams c = PdfCurveParams(ecP256);
  // Encoding does not check the point, so it can produce one off the curve. The length and prefix
  // are right, which leaves only the curve equation to refuse it.
  TBytes p = EcEncodePoint(ecP256, c.Gx, c.Gy + TpdfBig::One());
  TpdfBig x, y;
  EXPECT_EQ(CryptoMessage([&] { EcDecodePoint(ecP256, p, x, y); }), "Punkt liegt nicht auf der Kurve.");
  // With 64 bytes left, the input fits neither the compressed length of 33 nor the uncompressed
  // length of 65, so the format message comes instead of the curve message.
  p.pop_back();
  EXPECT_EQ(CryptoMessage([&] { EcDecodePoint(ecP256, p, x, y); }), "Ungültiger Kurvenpunkt.");
  // A single zero byte is the standard encoding of the point at infinity, which is not accepted as
  // a decoded point.
  EXPECT_EQ(CryptoMessage([&] { EcDecodePoint(ecP256, TBytes{0}, x, y); }), "Ungültiger Kurvenpunkt.");
  // Hostile: x not below p.
  EXPECT_EQ(CryptoMessage([&] { EcDecodePoint(ecP256, TBytes(1, 0x04), x, y); }), "Ungültiger Kurvenpunkt.");
  TBytes uncompressed{0x04};
  // P fits into 32 bytes, so the length passes. The decoder must compare x with P and not silently
  // reduce it to 0.
  const TBytes pBytes = c.P.ToBytes(32), gy = c.Gy.ToBytes(32);
  uncompressed.insert(uncompressed.end(), pBytes.begin(), pBytes.end());
  uncompressed.insert(uncompressed.end(), gy.begin(), gy.end());
  EXPECT_EQ(CryptoMessage([&] { EcDecodePoint(ecP256, uncompressed, x, y); }), "Punkt liegt nicht auf der Kurve.");
  // The addition formulas do not use the constant B, so they would compute a result for a point of
  // some other curve without noticing. EcAdd therefore has to check its operands itself.
  EXPECT_EQ(CryptoMessage([&] { EcAdd(c, EcFromAffine(c.Gx, c.Gy + TpdfBig::One()), EcFromAffine(c.Gx, c.Gy)); }),
            "Punkt liegt nicht auf der Kurve.");
}

TEST(CryptoPkCurve, ConstantsAgreeWithOpenssl) {
  ZEF_REQUIRE_TOOLS("openssl");
  for (TpdfCurveId id : kAllCurves) {
    SCOPED_TRACE(PdfCurveName(id));
    // Explicit encoding makes openssl print the numbers themselves and not just the curve name.
    std::string text = Openssl({"ecparam", "-name", OpensslCurveName(id), "-param_enc", "explicit", "-text", "-noout"});
    std::string flat;
    // openssl spreads long numbers over several lines with colons. Removing these separators
    // leaves one string in which each number stands directly between two labels.
    for (char ch : text)
      if (ch != ' ' && ch != '\n' && ch != ':') flat += ch;
    // Takes the hex digits between the first occurrence of one label and the next occurrence of
    // the other. The one-letter labels A and B work because openssl prints hex digits in lower
    // case, so a capital letter cannot belong to a number.
    auto field = [&](const std::string& from, const std::string& to) {
      const size_t a = flat.find(from), b = flat.find(to, a + from.size());
      return TpdfBig::FromHex(flat.substr(a + from.size(), b - a - from.size()));
    };
    const TpdfCurveParams c = PdfCurveParams(id);
    EXPECT_EQ(field("Prime", "A"), c.P);
    EXPECT_EQ(field("A", "B"), c.A);
    EXPECT_EQ(field("B", "Generator"), c.B);
    // openssl prints the generator as 04, x and y in a row. Read as one big number it can be
    // compared directly with our uncompressed encoding.
    EXPECT_EQ(field("Generator(uncompressed)", "Order"), TpdfBig::FromBytes(EcEncodePoint(id, c.Gx, c.Gy)));
    EXPECT_EQ(field("Order", "Cofactor"), c.N);
  }
}

// Keys made by openssl once for the whole suite.
class CryptoPkKeys : public ::testing::Test {
 protected:
  // Runs once before the first case. Without openssl it leaves Dir null, and Path dereferences
  // Dir, so nothing may ask for a path before SetUp has made its own check for the tool.
  static void SetUpTestSuite() {
    if (!zef::test::HaveProgram("openssl")) return;
    Dir = std::make_unique<zef::test::TTempDir>();
    Gen("rsa2048", {"-algorithm", "RSA", "-pkeyopt", "rsa_keygen_bits:2048"});
    // 64 bytes of modulus are too few for a SHA-512 signature but enough for SHA-1, and signing is
    // quick enough to repeat thousands of times.
    Gen("rsa512", {"-algorithm", "RSA", "-pkeyopt", "rsa_keygen_bits:512"});
    // One bit over a whole byte: the PSS block is built for 2048 bits and takes 256 bytes, while
    // modulus and signature take 257. The extra leading zero byte needs its own handling, which a
    // 2048-bit key would not exercise.
    Gen("rsa2049", {"-algorithm", "RSA", "-pkeyopt", "rsa_keygen_bits:2049"});
    // This key carries the RSA-PSS algorithm identifier instead of the usual rsaEncryption one.
    Gen("pss", {"-algorithm", "RSA-PSS", "-pkeyopt", "rsa_keygen_bits:1024"});
    // A well-formed key on a curve that is missing from our table, used to check the refusal.
    Gen("k1", {"-algorithm", "EC", "-pkeyopt", "ec_paramgen_curve:secp256k1"});
    // The files are named after PdfCurveName, for example P-384.pem, so the cases must look keys
    // up by that name and not by openssl's.
    for (TpdfCurveId id : kAllCurves)
      Gen(PdfCurveName(id), {"-algorithm", "EC", "-pkeyopt", std::string("ec_paramgen_curve:") + OpensslCurveName(id)});
  }
  static void TearDownTestSuite() { Dir.reset(); }
  void SetUp() override { ZEF_REQUIRE_TOOLS("openssl"); }

  // The key is new in each run, so a case may rely on its type and size but not on its numbers.
  static void Gen(const std::string& name, std::vector<std::string> opts) {
    std::vector<std::string> args{"genpkey", "-out", Path(name + ".pem")};
    args.insert(args.end(), opts.begin(), opts.end());
    Openssl(args);
  }
  static std::string Path(const std::string& name) { return Dir->File(name); }
  // The key in one of openssl's DER forms.
  static TBytes Form(const std::string& name, const std::vector<std::string>& cmd) {
    // The output file depends only on the key name, so the next call for the same key overwrites
    // it. That is why the bytes are read back at once.
    std::vector<std::string> args = cmd;
    args.insert(args.end(), {"-in", Path(name + ".pem"), "-outform", "DER", "-out", Path(name + ".out")});
    Openssl(args);
    return ReadBytes(Path(name + ".out"));
  }
  // Key and Pub start openssl anew on each call and read different encodings, the private one and
  // the SubjectPublicKeyInfo. Comparing their results therefore also tests the two readers against
  // each other.
  static TpdfPrivateKey Key(const std::string& name) { return TpdfPrivateKey::FromDer(Form(name, {"pkey"})); }
  static TpdfPublicKey Pub(const std::string& name) { return TpdfPublicKey::FromSpki(Form(name, {"pkey", "-pubout"})); }

  // GoogleTest creates a new fixture object for each case, so the directory has to be static to
  // outlive a single one.
  static inline std::unique_ptr<zef::test::TTempDir> Dir;
};

TEST_F(CryptoPkKeys, ReadsEveryFormOpensslWritesAndOpensslReadsOurs) {
  std::vector<std::string> names{"rsa2048"};
  for (TpdfCurveId id : kAllCurves) names.push_back(PdfCurveName(id));
  for (const std::string& name : names) {
    SCOPED_TRACE(name);
    const TBytes pkcs8 = Form(name, {"pkcs8", "-topk8", "-nocrypt"});
    const TBytes spki = Form(name, {"pkey", "-pubout"});
    const TpdfPrivateKey k8 = TpdfPrivateKey::FromDer(pkcs8);
    // The traditional form is PKCS#1 for RSA and SEC1 for EC. FromDer gets no hint about which
    // form it is given and has to recognise it from the structure.
    const TpdfPrivateKey kt = TpdfPrivateKey::FromDer(Form(name, {"pkey", "-traditional"}));
    const TpdfPublicKey pub = TpdfPublicKey::FromSpki(spki);
    EXPECT_TRUE(k8.IsValid());
    EXPECT_TRUE(k8.Pub == pub && kt.Pub == pub);
    EXPECT_EQ(k8.D, kt.D);
    if (name != "rsa2048") {
      // SEC1 without the public point: it is computed from D.
      const TpdfPrivateKey kn = TpdfPrivateKey::FromDer(Form(name, {"ec", "-no_public"}));
      EXPECT_TRUE(kn.Pub == pub);
    }
    // Our encodings equal openssl's byte for byte and openssl reads them.
    EXPECT_EQ(Hex(pub.Spki()), Hex(spki));
    // DER fixes how a value is written, but optional fields may be present or absent. Equal bytes
    // therefore also pin down which optional fields ToPkcs8 writes.
    EXPECT_EQ(Hex(k8.ToPkcs8()), Hex(pkcs8));
    WriteBytes(Path("ours.der"), k8.ToPkcs8());
    const std::string text = Openssl({"pkey", "-inform", "DER", "-in", Path("ours.der"), "-text", "-noout", "-check"});
    EXPECT_NE(text.find("valid"), std::string::npos) << text;
  }
  const TpdfPublicKey rsa = Pub("rsa2048");
  EXPECT_EQ(rsa.Description(), "RSA 2048 Bit");
  EXPECT_EQ(rsa.BitSize(), 2048);
  EXPECT_EQ(Pub("P-384").Description(), "ECDSA P-384");
  EXPECT_EQ(Pub("brainpoolP512r1").BitSize(), 512);
  // A key marked for PSS only is read as an ordinary RSA key.
  EXPECT_EQ(Pub("pss").KeyType, pkRsa);
  EXPECT_EQ(CryptoMessage([&] { Pub("k1"); }), "Kurve 1.3.132.0.10 wird nicht unterstützt.");
  // Valid DER that holds no key: 30 03 opens a sequence of three bytes and 02 01 00 is the integer
  // 0.
  EXPECT_EQ(CryptoMessage([] { TpdfPrivateKey::FromDer(Unhex("3003020100")); }), "Unbekanntes Schlüsselformat.");
  // An empty key cannot be encoded and throws, while Description still gives a text that can be
  // shown.
  EXPECT_EQ(CryptoMessage([] { TpdfPublicKey().Spki(); }), "Kein Schlüssel.");
  EXPECT_EQ(CryptoMessage([] { TpdfPrivateKey().ToPkcs8(); }), "Kein Schlüssel.");
  EXPECT_EQ(TpdfPublicKey().Description(), "?");
}

TEST_F(CryptoPkKeys, CompressedPointsAsOpensslWritesThem) {
  for (TpdfCurveId id : kAllCurves) {
    const std::string name = PdfCurveName(id);
    const TBytes compressed = Form(name, {"ec", "-pubout", "-conv_form", "compressed"});
    // Reading has to work y out from x and the parity bit, and must end at the same key as the
    // uncompressed form does.
    const TpdfPublicKey viaCompressed = TpdfPublicKey::FromSpki(compressed);
    EXPECT_TRUE(viaCompressed == Pub(name)) << name;
    // Child 1 of the structure is the bit string with the point. Its length, 33 bytes for P-256,
    // proves that openssl really wrote the short form; otherwise the comparison above would show
    // nothing about decompression.
    EXPECT_EQ(TpdfDer::Parse(compressed, 0).Child(1).AsBits().size(), static_cast<size_t>(PdfCurveParams(id).Size + 1));
  }
}

TEST(CryptoPkEc, P521ScalarKeepsItsLength) {
  TpdfPrivateKey k;
  k.KeyType = pkEc;
  // Needs one byte as a number, yet SEC1 stores the scalar at the full width of the curve, so 65
  // zero bytes must come before it.
  k.D = TpdfBig::FromInt(5);
  k.Pub.KeyType = pkEc;
  k.Pub.Curve = ecP521;
  const TpdfCurveParams c = PdfCurveParams(ecP521);
  // The fields are filled by hand, so the public point has to be computed as D times G before the
  // key can be encoded or compared.
  EcToAffine(c, EcMultiply(c, k.D, EcFromAffine(c.Gx, c.Gy)), k.Pub.X, k.Pub.Y);
  // Child 2 of the PKCS#8 sequence is an octet string whose content is itself DER, the SEC1 key.
  // In that one, child 1 is the scalar.
  const TpdfDer sec1 = TpdfDer::Parse(TpdfDer::Parse(k.ToPkcs8(), 0).Child(2).Content(), 0);
  EXPECT_EQ(sec1.Child(1).FLen, 66);
  EXPECT_TRUE(TpdfPrivateKey::FromDer(k.ToPkcs8()).Pub == k.Pub);
}

// RFC 6979 appendix A.2.5 to A.2.7, message "sample".
TEST(CryptoPkEc, Rfc6979Vectors) {
  struct TVector {
    TpdfCurveId Curve;
    TpdfHashAlg Alg;
    // Rs joins r and s at equal width including leading zeros, as in 00C328FA. Cutting the text in
    // the middle therefore separates them for each curve.
    const char *D, *Ux, *Uy, *Rs;
  } vectors[] = {
      {ecP256, haSha256, "C9AFA9D845BA75166B5C215767B1D6934E50C3DB36E89B127B8A622B120F6721",
       "60FED4BA255A9D31C961EB74C6356D68C049B8923B61FA6CE669622E60F29FB6",
       "7903FE1008B8BC99A41AE9E95628BC64F2F1B20C2D7E9F5177A3C294D4462299",
       "EFD48B2AACB6A8FD1140DD9CD45E81D69D2C877B56AAF991C34D0EA84EAF3716F7CB1C942D657C41D436C7A1B6E29F65F3E900DBB9AFF4064DC4AB2F843ACDA8"},
      {ecP384, haSha1, "6B9D3DAD2E1B8C1C05B19875B6659F4DE23C3B667BF297BA9AA47740787137D896D5724E4C70A825F872C9EA60D2EDF5",
       "EC3A4E415B4E19A4568618029F427FA5DA9A8BC4AE92E02E06AAE5286B300C64DEF8F0EA9055866064A254515480BC13",
       "8015D9B72D7D57244EA8EF9AC0C621896708A59367F9DFB9F54CA84B3F1C9DB1288B231C3AE0D4FE7344FD2533264720",
       "EC748D839243D6FBEF4FC5C4859A7DFFD7F3ABDDF72014540C16D73309834FA37B9BA002899F6FDA3A4A9386790D4EB2A3BCFA947BEEF4732BF247AC17F71676CB31A847B9FF0CBC9C9ED4C1A5B3FACF26F49CA031D4857570CCB5CA4424A443"},
      {ecP384, haSha384, "6B9D3DAD2E1B8C1C05B19875B6659F4DE23C3B667BF297BA9AA47740787137D896D5724E4C70A825F872C9EA60D2EDF5",
       "EC3A4E415B4E19A4568618029F427FA5DA9A8BC4AE92E02E06AAE5286B300C64DEF8F0EA9055866064A254515480BC13",
       "8015D9B72D7D57244EA8EF9AC0C621896708A59367F9DFB9F54CA84B3F1C9DB1288B231C3AE0D4FE7344FD2533264720",
       "94EDBB92A5ECB8AAD4736E56C691916B3F88140666CE9FA73D64C4EA95AD133C81A648152E44ACF96E36DD1E80FABE4699EF4AEB15F178CEA1FE40DB2603138F130E740A19624526203B6351D0A3A94FA329C145786E679E7B82C71A38628AC8"},
      {ecP521, haSha256,
       "00FAD06DAA62BA3B25D2FB40133DA757205DE67F5BB0018FEE8C86E1B68C7E75CAA896EB32F1F47C70855836A6D16FCC1466F6D8FBEC67DB89EC0C08B0E996B83538",
       "01894550D0785932E00EAA23B694F213F8C3121F86DC97A04E5A7167DB4E5BCD371123D46E45DB6B5D5370A7F20FB633155D38FFA16D2BD761DCAC474B9A2F5023A4",
       "00493101C962CD4D2FDDF782285E64584139C2F91B47F87FF82354D6630F746A28A0DB25741B5B34A828008B22ACC23F924FAAFBD4D33F81EA66956DFEAA2BFDFCF5",
       "01511BB4D675114FE266FC4372B87682BAECC01D3CC62CF2303C92B3526012659D16876E25C7C1E57648F23B73564D67F61C6F14D527D54972810421E7D87589E1A7004A171143A83163D6DF460AAF61522695F207A58B95C0644D87E52AA1A347916E4F7A72930B1BC06DBE22CE3F58264AFD23704CBB63B29B931F7DE6C9D949A7ECFC"},
      {ecP521, haSha512,
       "00FAD06DAA62BA3B25D2FB40133DA757205DE67F5BB0018FEE8C86E1B68C7E75CAA896EB32F1F47C70855836A6D16FCC1466F6D8FBEC67DB89EC0C08B0E996B83538",
       "01894550D0785932E00EAA23B694F213F8C3121F86DC97A04E5A7167DB4E5BCD371123D46E45DB6B5D5370A7F20FB633155D38FFA16D2BD761DCAC474B9A2F5023A4",
       "00493101C962CD4D2FDDF782285E64584139C2F91B47F87FF82354D6630F746A28A0DB25741B5B34A828008B22ACC23F924FAAFBD4D33F81EA66956DFEAA2BFDFCF5",
       "00C328FAFCBD79DD77850370C46325D987CB525569FB63C5D3BC53950E6D4C5F174E25A1EE9017B5D450606ADD152B534931D7D4E8455CC91F9B15BF05EC36E377FA00617CCE7CF5064806C467F678D3B4080D6F1CC50AF26CA209417308281B68AF282623EAA63E5B5C0723D8B8C37FF0777B1A20F8CCB1DCCC43997F1EE0E44DA4A67A"},
  };
  for (const TVector& v : vectors) {
    SCOPED_TRACE(PdfCurveName(v.Curve) + " " + PdfHashName(v.Alg));
    TpdfPrivateKey k;
    k.KeyType = pkEc;
    k.D = TpdfBig::FromHex(v.D);
    k.Pub.KeyType = pkEc;
    k.Pub.Curve = v.Curve;
    const TpdfCurveParams c = PdfCurveParams(v.Curve);
    // Deriving the public point from D and comparing it with the vector first tells a fault in the
    // multiplication from a fault in the signing.
    EcToAffine(c, EcMultiply(c, k.D, EcFromAffine(c.Gx, c.Gy)), k.Pub.X, k.Pub.Y);
    EXPECT_EQ(k.Pub.X, TpdfBig::FromHex(v.Ux));
    EXPECT_EQ(k.Pub.Y, TpdfBig::FromHex(v.Uy));
    const TBytes digest = PdfHash(v.Alg, Bytes("sample"));
    // RFC 6979 derives the nonce from the key and the digest through HMAC with the same hash, so
    // the signature has exactly one right value and a second call must repeat it.
    const TBytes sig = PdfSignWithKey(k, v.Alg, digest);
    const TpdfDer der = TpdfDer::Parse(sig, 0);
    const std::string rs = v.Rs;
    // Compared as numbers, because DER drops leading zeros and puts 00 before a value whose top
    // bit is set, as for the r that begins with EF.
    EXPECT_EQ(der.Child(0).AsBig(), TpdfBig::FromHex(rs.substr(0, rs.size() / 2)));
    EXPECT_EQ(der.Child(1).AsBig(), TpdfBig::FromHex(rs.substr(rs.size() / 2)));
    EXPECT_EQ(sig, PdfSignWithKey(k, v.Alg, digest));
    EXPECT_TRUE(PdfVerifyWithKey(k.Pub, v.Alg, digest, sig));
    EXPECT_TRUE(PdfVerifyWithKey(k.Pub, v.Alg, digest, Unhex(v.Rs)));  // raw r‖s
    TBytes tampered = Unhex(v.Rs);
    // Changes one bit inside r: for P-256 the byte B6 becomes B7. The value stays below the order,
    // so it is the signature equation that fails and not the range check.
    tampered[5] ^= 1;
    EXPECT_FALSE(PdfVerifyWithKey(k.Pub, v.Alg, digest, tampered));
  }
}

TEST(CryptoPkEc, VerifyEdgeCases) {
  TpdfPrivateKey k;
  k.KeyType = pkEc;
  k.D = TpdfBig::FromHex("C9AFA9D845BA75166B5C215767B1D6934E50C3DB36E89B127B8A622B120F6721");
  k.Pub.KeyType = pkEc;
  k.Pub.Curve = ecP256;
  const TpdfCurveParams c = PdfCurveParams(ecP256);
  EcToAffine(c, EcMultiply(c, k.D, EcFromAffine(c.Gx, c.Gy)), k.Pub.X, k.Pub.Y);
  const TBytes digest = PdfHash(haSha512, Bytes("x"));  // longer than the order: cut to 256 bits
  const TBytes sig = EcdsaSign(k, haSha512, digest);
  EXPECT_TRUE(EcdsaVerify(k.Pub, digest, sig));
  const TpdfDer der = TpdfDer::Parse(sig, 0);
  const TBytes r = der.Child(0).AsBig().ToBytes(32), s = der.Child(1).AsBig().ToBytes(32);
  // A DER signature with trailing bytes of even total length is read as raw r‖s: false.
  TBytes extra = sig;
  extra.push_back(0);
  if (extra.size() % 2) extra.push_back(0);
  EXPECT_FALSE(EcdsaVerify(k.Pub, digest, extra));
  // Builds the raw form, each number padded to the 32 bytes of P-256. The order itself still fits,
  // which the range checks below make use of.
  auto raw = [](const TpdfBig& a, const TpdfBig& b) {
    TBytes out = a.ToBytes(32);
    const TBytes bb = b.ToBytes(32);
    out.insert(out.end(), bb.begin(), bb.end());
    return out;
  };
  const TpdfBig rb = TpdfBig::FromBytes(r), sb = TpdfBig::FromBytes(s);
  EXPECT_TRUE(EcdsaVerify(k.Pub, digest, raw(rb, sb)));
  // r and s must lie between 1 and N - 1. Both ends are tried for both numbers: 0 has no inverse,
  // and N is just 0 again modulo the order.
  EXPECT_FALSE(EcdsaVerify(k.Pub, digest, raw(TpdfBig::Zero(), sb)));
  EXPECT_FALSE(EcdsaVerify(k.Pub, digest, raw(rb, TpdfBig::Zero())));
  EXPECT_FALSE(EcdsaVerify(k.Pub, digest, raw(c.N, sb)));
  EXPECT_FALSE(EcdsaVerify(k.Pub, digest, raw(rb, c.N)));
  // An empty sequence followed by a stray byte. The odd length also rules out the raw form, which
  // needs two equal halves.
  EXPECT_FALSE(EcdsaVerify(k.Pub, digest, TBytes{0x30, 0x00, 0x01}));
  // Verification answers false for a key it cannot use, be it one without a curve, with a point
  // off the curve or with no type at all. Signing has no such answer to give and throws.
  TpdfPublicKey noCurve = k.Pub;
  noCurve.Curve = ecNone;
  EXPECT_FALSE(PdfVerifyWithKey(noCurve, haSha256, digest, sig));
  TpdfPublicKey offCurve = k.Pub;
  offCurve.Y = offCurve.Y + TpdfBig::One();
  EXPECT_FALSE(PdfVerifyWithKey(offCurve, haSha256, digest, sig));
  EXPECT_FALSE(PdfVerifyWithKey(TpdfPublicKey(), haSha256, digest, sig));
  EXPECT_EQ(CryptoMessage([&] { PdfSignWithKey(TpdfPrivateKey(), haSha256, digest); }), "Kein privater Schlüssel.");
  TpdfPrivateKey bad = k;
  bad.Pub.Curve = ecNone;
  EXPECT_EQ(CryptoMessage([&] { PdfSignWithKey(bad, haSha256, digest); }), "Unbekannte Kurve.");
  // SHA-1 with P-384: the shorter digest is used whole.
  EXPECT_EQ(EcBitsToInt(Unhex("FFFF"), 9), TpdfBig::FromInt(0x1FF));
  EXPECT_EQ(EcBitsToInt(Unhex("FFFF"), 384), TpdfBig::FromInt(0xFFFF));
}

TEST_F(CryptoPkKeys, EcdsaSignaturesBothWaysWithOpenssl) {
  const TBytes data = Bytes("Rechnung 2024-117 über 1.234,56 EUR");
  WriteBytes(Path("data.bin"), data);
  for (TpdfCurveId id : kAllCurves) {
    const std::string name = PdfCurveName(id);
    SCOPED_TRACE(name);
    const TpdfPrivateKey key = Key(name);
    for (TpdfHashAlg alg : {haSha256, haSha384}) {
      const TBytes digest = PdfHash(alg, data);
      // pkeyutl checks a finished digest, whereas dgst further down hashes the data file itself,
      // so both files are needed.
      WriteBytes(Path("digest.bin"), digest);
      WriteBytes(Path("sig.bin"), PdfSignWithKey(key, alg, digest));
      const std::string mdName = alg == haSha256 ? "sha256" : "sha384";
      const std::string out = Openssl({"pkeyutl", "-verify", "-inkey", Path(name + ".pem"), "-in", Path("digest.bin"),
                                       "-sigfile", Path("sig.bin"), "-pkeyopt", "digest:" + mdName});
      EXPECT_NE(out.find("Signature Verified Successfully"), std::string::npos) << out;
      // openssl draws a random nonce for ECDSA, so its signature differs from ours in each run. It
      // can only be verified, not compared.
      Openssl({"dgst", "-" + mdName, "-sign", Path(name + ".pem"), "-out", Path("theirs.bin"), Path("data.bin")});
      EXPECT_TRUE(PdfVerifyWithKey(key.Pub, alg, digest, ReadBytes(Path("theirs.bin"))));
      const TpdfDer algId = TpdfDer::Parse(PdfSigAlgId(pkEc, alg), 0);
      // This call takes the data and hashes it itself. As haNone would hash with SHA-256, the
      // SHA-384 round only passes if the digest is read from the algorithm identifier.
      EXPECT_TRUE(PdfVerifyWithAlgorithm(key.Pub, algId, haNone, data, ReadBytes(Path("theirs.bin"))));
      EXPECT_FALSE(PdfVerifyWithAlgorithm(key.Pub, algId, haNone, Bytes("anders"), ReadBytes(Path("theirs.bin"))));
    }
  }
}

// 00 01 FF.. 00 T over the whole modulus length, through the raw private operation.
TBytes RawPkcs1(const TpdfPrivateKey& AKey, const TBytes& AT) {
  const size_t k = static_cast<size_t>(AKey.Pub.N.ByteLength());
  // The filler leaves room for the 00 and T: with 93 bytes of modulus and 83 of T, nine bytes are
  // made here, of which 00 01 replace two and seven FF remain. T must be at least three bytes
  // shorter than the modulus, as the subtraction is unsigned and the first two bytes are written
  // unchecked. The minimum of eight FF is deliberately not enforced.
  TBytes em(k - AT.size() - 1, 0xFF);
  em[0] = 0x00;
  em[1] = 0x01;
  em.push_back(0x00);
  em.insert(em.end(), AT.begin(), AT.end());
  // The leading 00 keeps the number below N, and the result is padded back to the full modulus
  // length.
  return RsaPrivateOp(AKey, TpdfBig::FromBytes(em)).ToBytes(static_cast<int32_t>(k));
}

TEST_F(CryptoPkKeys, RsaSignaturesBothWaysAndLeniencies) {
  const TpdfPrivateKey key = Key("rsa2048");
  const TBytes data = Bytes("Vertrag");
  WriteBytes(Path("data.bin"), data);
  for (auto [alg, md] : {std::pair{haSha256, "sha256"}, {haSha1, "sha1"}, {haSha512, "sha512"}}) {
    SCOPED_TRACE(md);
    const TBytes digest = PdfHash(alg, data);
    WriteBytes(Path("digest.bin"), digest);
    const TBytes sig = PdfSignWithKey(key, alg, digest);
    // The signature is always as long as the modulus, 2048 / 8 = 256 bytes, even when its number
    // is smaller.
    EXPECT_EQ(sig.size(), 256u);
    WriteBytes(Path("sig.bin"), sig);
    const std::string out = Openssl({"pkeyutl", "-verify", "-inkey", Path("rsa2048.pem"), "-in", Path("digest.bin"),
                                     "-sigfile", Path("sig.bin"), "-pkeyopt", std::string("digest:") + md});
    EXPECT_NE(out.find("Signature Verified Successfully"), std::string::npos) << out;
    Openssl({"dgst", std::string("-") + md, "-sign", Path("rsa2048.pem"), "-out", Path("theirs.bin"), Path("data.bin")});
    const TBytes theirs = ReadBytes(Path("theirs.bin"));
    EXPECT_EQ(theirs, sig);  // v1.5 is deterministic
    EXPECT_TRUE(PdfVerifyWithAlgorithm(key.Pub, TpdfDer::Parse(PdfSigAlgId(pkRsa, alg), 0), haNone, data, theirs));
  }
  const TBytes digest = PdfHash(haSha256, data);
  // DigestInfo without NULL verifies.
  EXPECT_TRUE(RsaVerify(key.Pub, haSha256, digest, RawPkcs1(key, PdfDigestInfo(haSha256, digest, false)), false, -1,
                        haNone));
  // One byte longer with a leading zero: refused.
  TBytes longer = PdfSignWithKey(key, haSha256, digest);
  // The number stays the same and only the length grows to 257 bytes, so the refusal must come
  // from the length.
  longer.insert(longer.begin(), 0x00);
  EXPECT_FALSE(PdfVerifyWithKey(key.Pub, haSha256, digest, longer));
  // The hash is named inside the signed block, so a SHA-256 signature does not pass as SHA-384
  // even with the right digest bytes.
  EXPECT_FALSE(PdfVerifyWithKey(key.Pub, haSha384, digest, PdfSignWithKey(key, haSha256, digest)));
}

TEST_F(CryptoPkKeys, RsaShortKeysAndShortSignatures) {
  const TpdfPrivateKey key = Key("rsa512");
  EXPECT_EQ(CryptoMessage([&] { PdfSignWithKey(key, haSha512, PdfHash(haSha512, Bytes("x"))); }),
            "RSA-Schlüssel zu kurz.");
  // Find a signature whose first byte is zero and drop it: it still verifies.
  bool found = false;
  // At least about one signature in 256 begins with a zero byte, so 4000 tries miss with a chance
  // below one in a million. The counter has to go into the message, because signing the same text
  // again would give the same bytes.
  for (int i = 0; i < 4000 && !found; ++i) {
    const TBytes digest = PdfHash(haSha1, Bytes("Nachricht " + std::to_string(i)));
    TBytes sig = PdfSignWithKey(key, haSha1, digest);
    if (sig[0] != 0) continue;
    found = true;
    // 63 bytes remain and still spell the same number, so a signature that is too short is
    // accepted although one that is too long is not.
    sig.erase(sig.begin());
    EXPECT_TRUE(PdfVerifyWithKey(key.Pub, haSha1, digest, sig));
  }
  EXPECT_TRUE(found);
}

TEST_F(CryptoPkKeys, RsaPssFromOpenssl) {
  const TBytes data = Bytes("PSS-Daten");
  WriteBytes(Path("data.bin"), data);
  for (const char* name : {"rsa2048", "rsa2049"}) {
    SCOPED_TRACE(name);
    const TpdfPublicKey pub = Key(name).Pub;
    Openssl({"dgst", "-sha256", "-sign", Path(std::string(name) + ".pem"), "-sigopt", "rsa_padding_mode:pss",
             "-sigopt", "rsa_pss_saltlen:32", "-sigopt", "rsa_mgf1_md:sha256", "-out", Path("pss.bin"), Path("data.bin")});
    const TBytes sig = ReadBytes(Path("pss.bin"));
    const TBytes digest = PdfHash(haSha256, data);
    // A salt length of -1 accepts the length found in the signature, and haNone lets the mask
    // function use the digest of the message. The next lines state both values, first rightly and
    // then wrongly, one at a time.
    EXPECT_TRUE(PdfVerifyWithKey(pub, haSha256, digest, sig, true, -1, haNone));
    EXPECT_TRUE(PdfVerifyWithKey(pub, haSha256, digest, sig, true, 32, haSha256));
    EXPECT_FALSE(PdfVerifyWithKey(pub, haSha256, digest, sig, true, 20, haNone));
    EXPECT_FALSE(PdfVerifyWithKey(pub, haSha256, digest, sig, true, -1, haSha1));
    // The algorithm identifier with SHA-256, MGF1-SHA-256 and salt 32.
    const TBytes params = DerSequence({DerExplicit(0, DerAlgorithmId(PdfHashOid(haSha256), true)),
                                       DerExplicit(1, DerSequence({DerOid("1.2.840.113549.1.1.8"),
                                                                   DerAlgorithmId(PdfHashOid(haSha256), true)})),
                                       DerExplicit(2, DerInt64(32))});
    const TpdfDer algId = TpdfDer::Parse(DerSequence({DerOid("1.2.840.113549.1.1.10"), params}), 0);
    EXPECT_TRUE(PdfVerifyWithAlgorithm(pub, algId, haNone, data, sig));
    EXPECT_FALSE(PdfVerifyWithAlgorithm(pub, algId, haNone, Bytes("anders"), sig));
  }
  // Without parameters: SHA-1, MGF1-SHA-1, salt 20.
  const TpdfPublicKey pub = Key("rsa2048").Pub;
  // No mask digest is given here, so openssl uses the signature's own SHA-1, as the defaults
  // require.
  Openssl({"dgst", "-sha1", "-sign", Path("rsa2048.pem"), "-sigopt", "rsa_padding_mode:pss", "-sigopt",
           "rsa_pss_saltlen:20", "-out", Path("pss1.bin"), Path("data.bin")});
  const TpdfDer bare = TpdfDer::Parse(DerSequence({DerOid("1.2.840.113549.1.1.10")}), 0);
  EXPECT_TRUE(PdfVerifyWithAlgorithm(pub, bare, haNone, data, ReadBytes(Path("pss1.bin"))));
  // rsaEncryption as the signature OID takes the default digest; an unknown OID is False.
  Openssl({"dgst", "-sha384", "-sign", Path("rsa2048.pem"), "-out", Path("s384.bin"), Path("data.bin")});
  const TBytes s384 = ReadBytes(Path("s384.bin"));
  EXPECT_TRUE(PdfVerifyWithAlgorithm(pub, TpdfDer::Parse(DerAlgorithmId("1.2.840.113549.1.1.1", true), 0), haSha384, data, s384));
  EXPECT_FALSE(PdfVerifyWithAlgorithm(pub, TpdfDer::Parse(DerAlgorithmId("1.2.3.4", true), 0), haSha384, data, s384));
}

TEST_F(CryptoPkKeys, RsaEncryptionBothWaysWithOpenssl) {
  const TpdfPrivateKey key = Key("rsa2048");
  const TBytes secret = Bytes("0123456789abcdef0123");
  // Encryption padding is random, so ciphertexts cannot be compared. Each side has to decrypt what
  // the other wrote.
  WriteBytes(Path("ct.bin"), PdfRsaEncrypt(key.Pub, secret));
  Openssl({"pkeyutl", "-decrypt", "-inkey", Path("rsa2048.pem"), "-in", Path("ct.bin"), "-out", Path("pt.bin")});
  EXPECT_EQ(ReadBytes(Path("pt.bin")), secret);
  WriteBytes(Path("pt2.bin"), secret);
  Openssl({"pkeyutl", "-encrypt", "-inkey", Path("rsa2048.pem"), "-in", Path("pt2.bin"), "-out", Path("ct2.bin")});
  EXPECT_EQ(PdfRsaDecrypt(key, ReadBytes(Path("ct2.bin"))), secret);

  // The padding needs 11 bytes: 00 02, at least eight random bytes and a closing 00. From 256
  // bytes that leaves 245 for data, and one byte more has to throw.
  const TBytes longest(256 - 11, 0x42);
  EXPECT_EQ(PdfRsaDecrypt(key, PdfRsaEncrypt(key.Pub, longest)), longest);
  EXPECT_EQ(CryptoMessage([&] { PdfRsaEncrypt(key.Pub, TBytes(256 - 10, 1)); }), "RSA: Daten zu lang.");
  const TpdfPrivateKey other = Key("rsa2049");
  // The foreign ciphertext is a number below a 2049-bit modulus. Depending on the random padding
  // it may or may not lie below our 2048-bit one, so either message is right.
  const std::string wrong = CryptoMessage([&] { PdfRsaDecrypt(Key("rsa2048"), PdfRsaEncrypt(other.Pub, secret)); });
  EXPECT_TRUE(wrong == "RSA: ungültige Daten." || wrong == "RSA: falscher Schlüssel.") << wrong;
  EXPECT_EQ(CryptoMessage([&] { PdfRsaDecrypt(key, key.Pub.N.ToBytes(0)); }), "RSA: ungültige Daten.");
  // The number 0x010203 is in range, but what it decrypts to lacks the padding, which reads as a
  // wrong key.
  EXPECT_EQ(CryptoMessage([&] { PdfRsaDecrypt(key, TBytes{1, 2, 3}); }), "RSA: falscher Schlüssel.");
  TpdfPrivateKey ecKey;
  // Only the private key's own type is set; Pub keeps its default. Encryption must therefore
  // refuse on the type of the public part alone, before it uses any number.
  ecKey.KeyType = pkEc;
  EXPECT_EQ(CryptoMessage([&] { PdfRsaDecrypt(ecKey, secret); }), "Entschlüsseln nur mit RSA-Schlüsseln möglich.");
  EXPECT_EQ(CryptoMessage([&] { PdfRsaEncrypt(ecKey.Pub, secret); }), "Verschlüsseln nur mit RSA-Zertifikaten möglich.");
  // A key whose D does not belong to N never releases a result.
  TpdfPrivateKey broken = key;
  broken.D = broken.D + TpdfBig::FromInt(2);
  // Without P the operation has to use D itself, so the wrong exponent takes effect. The result
  // must be checked before it is returned, and a mismatch throws.
  broken.P = TpdfBig::Zero();
  EXPECT_EQ(CryptoMessage([&] { RsaPrivateOp(broken, TpdfBig::FromInt(12345)); }), "RSA: Rechenfehler beim Signieren.");
}

TEST(CryptoPkRsa, KeyGenerationAndPrimes) {
  const TpdfPrivateKey k = PdfGenerateRsaKey(2048);
  EXPECT_EQ(k.Pub.N.BitLength(), 2048);
  // The order matters because QInv is the inverse of Q modulo P, so swapping the primes would
  // invalidate it.
  EXPECT_GT(k.P, k.Q);
  EXPECT_EQ(k.Pub.E, TpdfBig::FromInt(65537));
  EXPECT_EQ(k.Pub.N, k.P * k.Q);
  const TpdfBig m = TpdfBig::FromHex("0123456789ABCDEF0123456789ABCDEF");
  // The result from the prime factors has to equal the plain power with D.
  EXPECT_EQ(RsaPrivateOp(k, m), m.ModPow(k.D, k.Pub.N));
  TpdfPrivateKey plain = k;
  // Clearing the factors forces the route through D alone, as for a key that came without them.
  plain.P = plain.QInv = TpdfBig::Zero();
  EXPECT_EQ(RsaPrivateOp(plain, m), m.ModPow(k.D, k.Pub.N));
  const TBytes digest = PdfHash(haSha256, TBytes{1});
  EXPECT_TRUE(PdfVerifyWithKey(k.Pub, haSha256, digest, PdfSignWithKey(k, haSha256, digest)));
  if (zef::test::HaveProgram("openssl")) {
    zef::test::TTempDir dir;
    WriteBytes(dir.File("k.der"), k.ToPkcs8());
    const std::string out = Openssl({"pkey", "-inform", "DER", "-in", dir.File("k.der"), "-check", "-noout"});
    EXPECT_NE(out.find("Key is valid"), std::string::npos) << out;
  } else if (zef::test::OnCi()) {
    // The rest of the case needs no oracle; only this check does, and CI must not lose it.
    ADD_FAILURE() << "openssl missing on CI (install-deps)";
  }

  struct TPrime {
    // 561 = 3 * 11 * 17 is a Carmichael number: it passes the simple Fermat test for every base
    // coprime to it, so a stronger test is needed to reject it. The values 0, 1, 2 and 4 cover the
    // smallest inputs and the only even prime.
    const char* Hex;
    bool Prime;
  } primes[] = {{"03", true}, {"05", true}, {"FB", true}, {"FD", false}, {"0231", false},  // 253, 561
                {"00", false}, {"01", false}, {"02", true}, {"04", false},
                {"7FFFFFFFFFFFFFFFFFFFFFFFFFFFFFFF", true},                                   // 2^127 - 1
                {"017FFFFFFFFFFFFFFFFFFFFFFFFFFFFFFD", false}};                               // 3 (2^127 - 1)
  for (const TPrime& p : primes) EXPECT_EQ(RsaIsProbablePrime(TpdfBig::FromHex(p.Hex), 24), p.Prime) << p.Hex;
  // 61 is not a multiple of eight, so the top byte is only partly used and the length must still
  // be exact.
  for (int bits : {64, 61}) {
    const TpdfBig p = RsaGeneratePrime(bits, TpdfBig::FromInt(65537));
    EXPECT_EQ(p.BitLength(), bits);
    // With the two highest bits set, a prime is at least 3/4 of 2^bits. The product of two such
    // primes is at least 9/16 of the full range, so the modulus has exactly twice the bits, as the
    // 2048 above expects.
    EXPECT_TRUE(p.TestBit(bits - 2));
    EXPECT_TRUE(RsaIsProbablePrime(p, 24));
  }
  // The argument is an upper limit: leading bits may come out as zero, so the length can be less
  // than 13.
  EXPECT_LT(PdfRandomBig(13).BitLength(), 14);
  EXPECT_TRUE(PdfRandomBig(0).IsZero());
}

// The SHA-512 DigestInfo is 83 bytes: 93-byte moduli leave room for seven 0xFF bytes only.
TEST(CryptoPkRsa, PaddingNeedsEightFfBytes) {
  const TBytes digest = PdfHash(haSha512, TBytes{7});
  // 744 bits are 93 bytes and 93 - 3 - 83 = 7 bytes of filler; 752 bits are 94 bytes and leave
  // exactly the eight that are needed.
  const TpdfPrivateKey k744 = PdfGenerateRsaKey(744), k752 = PdfGenerateRsaKey(752);
  EXPECT_EQ(CryptoMessage([&] { PdfSignWithKey(k744, haSha512, digest); }), "RSA-Schlüssel zu kurz.");
  // Signing refuses this key, so the block is built by hand. It is correct except for the one
  // missing FF, and verification must hold to the same minimum.
  EXPECT_FALSE(PdfVerifyWithKey(k744.Pub, haSha512, digest, RawPkcs1(k744, PdfDigestInfo(haSha512, digest, true))));
  EXPECT_TRUE(PdfVerifyWithKey(k752.Pub, haSha512, digest, PdfSignWithKey(k752, haSha512, digest)));
}

TEST(CryptoPkRsa, HostileKeysGiveFalseQuickly) {
  // A 100,000-bit modulus in a SubjectPublicKeyInfo: read, but refused by the verification.
  TBytes n(12500, 0xC5);
  n.back() |= 1;
  TpdfPublicKey huge;
  huge.KeyType = pkRsa;
  huge.N = TpdfBig::FromBytes(n);
  huge.E = TpdfBig::FromInt(65537);
  const TpdfPublicKey read = TpdfPublicKey::FromSpki(huge.Spki());
  // 12500 bytes with the top bit of 0xC5 set make exactly 100000 bits.
  EXPECT_EQ(read.BitSize(), 100000);
  // Started after the key has been read, so the time covers only the verifications.
  const double start = zef::test::CpuSeconds();
  const TBytes digest = PdfHash(haSha256, TBytes{1});
  // The signature has the length of the modulus and lies below it, so neither length nor range
  // explains the refusal; only the size of the key does.
  EXPECT_FALSE(PdfVerifyWithKey(read, haSha256, digest, TBytes(12500, 0x01)));
  // A huge exponent with a large modulus is refused too.
  TpdfPublicKey bigE = huge;
  bigE.N = TpdfBig::FromBytes(TBytes(512, 0xC5)) + TpdfBig::One();
  // Each bit of the exponent costs a squaring: this one has 4095 bits, where the usual 65537 has
  // 17.
  bigE.E = TpdfBig::FromBytes(TBytes(512, 0x77));
  EXPECT_FALSE(PdfVerifyWithKey(bigE, haSha256, digest, TBytes(512, 0x01)));
  EXPECT_TRUE(zef::test::NoHang(start));
}

// One line per group ("K key") and per test ("T id result msg data"), flattened by Python.
struct TWycheCase {
  // One test with the key of its group. Data is the signature or the ciphertext, depending on the
  // field name given to the loader.
  int Id;
  std::string Result;
  TBytes Key, Msg, Data;
};

std::vector<TWycheCase> LoadWycheproof(const std::string& AName, const std::string& AKeyField, const std::string& ADataField) {
  // Prints five words per test and repeats the group's key on each line. An empty field becomes a
  // dash, since the reader splits at white space and a missing word would shift all that follow.
  const std::string script =
      "import json, sys\n"
      "d = json.load(open(sys.argv[1]))\n"
      "for g in d['testGroups']:\n"
      "    for t in g['tests']:\n"
      "        print(t['tcId'], t['result'], g[sys.argv[2]], t['msg'] or '-', t[sys.argv[3]] or '-')\n";
  const zef::test::TRunResult r = zef::test::RunProgram(
      {"/usr/bin/python3", "-c", script, std::string(ZEF_SOURCE_DIR) + "/tests/fixtures/pdf/wycheproof/" + AName,
       AKeyField, ADataField});
  EXPECT_EQ(r.ExitCode, 0) << r.Output;
  std::vector<TWycheCase> cases;
  std::istringstream in(r.Output);
  TWycheCase c;
  std::string key, msg, data;
  // Stops at the first record that is incomplete or does not begin with a number, so error text
  // from the script ends the loop.
  while (in >> c.Id >> c.Result >> key >> msg >> data) {
    c.Key = Unhex(key);
    c.Msg = msg == "-" ? TBytes{} : Unhex(msg);
    c.Data = data == "-" ? TBytes{} : Unhex(data);
    cases.push_back(c);
  }
  // Without this check a failed script or an empty file would give no cases, and the loops over
  // them would pass without testing anything.
  EXPECT_FALSE(cases.empty());
  return cases;
}

// Wycheproof's verdicts, with our documented leniencies as the expected differences.
TEST(CryptoPkWycheproof, SignatureVectors) {
  ZEF_REQUIRE_TOOLS("python3");
  struct TFile {
    const char* Name;
    bool Pss;
    // An id in this set must verify, it is not merely allowed to, so a stricter reader breaks the
    // case as well.
    std::set<int> Lenient;  // invalid or acceptable there, accepted here
  } files[] = {
      // s without its leading zero byte is read as unsigned; BER lengths are read leniently.
      {"ecdsa_secp256r1_sha256_trimmed.json", false, {6, 8, 9}},
      // DigestInfo without NULL parameters.
      {"rsa_signature_2048_sha256_trimmed.json", false, {8}},
      {"rsa_pss_2048_sha256_mgf1_32_trimmed.json", true, {}},
  };
  for (const TFile& f : files) {
    for (const TWycheCase& c : LoadWycheproof(f.Name, "publicKeyDer", "sig")) {
      SCOPED_TRACE(std::string(f.Name) + " tcId " + std::to_string(c.Id));
      const TpdfPublicKey key = TpdfPublicKey::FromSpki(c.Key);
      const bool ok = PdfVerifyWithKey(key, haSha256, PdfHash(haSha256, c.Msg), c.Data, f.Pss, f.Pss ? 32 : -1, haNone);
      // A verdict of "acceptable" counts as a refusal here unless the id is listed.
      EXPECT_EQ(ok, c.Result == "valid" || f.Lenient.count(c.Id) > 0);
    }
  }
}

TEST(CryptoPkWycheproof, DecryptionVectors) {
  ZEF_REQUIRE_TOOLS("python3");
  std::set<std::string> paddingMessages;
  for (const TWycheCase& c : LoadWycheproof("rsa_pkcs1_2048_trimmed.json", "privateKeyPkcs8", "ct")) {
    SCOPED_TRACE("tcId " + std::to_string(c.Id));
    const TpdfPrivateKey key = TpdfPrivateKey::FromDer(c.Key);
    std::string error;
    TBytes plain;
    try {
      plain = PdfRsaDecrypt(key, c.Data);
    } catch (const EpdfCrypto& e) {
      error = e.Message();
    }
    // In the valid cases an exception would leave plain empty and error filled, so both are
    // compared.
    if (c.Result == "valid" || c.Id == 33) {  // leading zero bytes only spell the same number
      EXPECT_EQ(error, "");
      EXPECT_EQ(plain, c.Msg);
    } else if (c.Id == 30 || c.Id == 34) {  // not below N
      EXPECT_EQ(error, "RSA: ungültige Daten.");
    } else {
      // A ciphertext wrongly accepted adds an empty string to the set, which makes the comparison
      // at the end fail.
      paddingMessages.insert(error);
    }
  }
  // Every padding fault reads the same.
  EXPECT_EQ(paddingMessages, std::set<std::string>{"RSA: falscher Schlüssel."});
}

}  // namespace

}  // namespace zefPdf_CryptoPk_test
