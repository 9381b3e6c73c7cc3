/*
 * Checks the ASN.1 reader TpdfDer and the Der* writers against hand-written hex, and then against
 * the openssl command line. The first tests parse small byte strings and compare lengths, values
 * and exact error texts. The writer tests compare encodings, with one large SEQUENCE matched byte
 * for byte to a file that openssl generates. The last tests read a streamed CMS down to the
 * signer's key and feed in very deep nesting, which has to end in an error within bounded CPU
 * time. The tests that call openssl write into their own temporary directory, so they share no
 * state.
 */
#include "pdf/pki/zefPdf.CryptoAsn1.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>

#include "pdf/pki/zefPdf.CryptoPk.h"
#include "tests/pdf/CryptoOracle.h"

namespace {

using zef::test::Hex;
using zef::test::Unhex;

// Returns the text of an EpdfAsn1, or an empty string when the action finishes normally. Other
// exception types are not caught here and fail the calling test, so a comparison with "" also
// proves that nothing else was thrown.
std::string AsnMessage(const std::function<void()>& AAction) {
  try {
    AAction();
  } catch (const EpdfAsn1& e) {
    return e.Message();
  }
  return "";
}

// Goes through TryEncodeDateTime, so an impossible date written in a test is reported as a failure
// instead of silently becoming day 0.
TDateTime Dt(int y, int mo, int d, int h = 0, int mi = 0, int s = 0, int ms = 0) {
  TDateTime t = 0;
  EXPECT_TRUE(TryEncodeDateTime(y, mo, d, h, mi, s, ms, t));
  return t;
}

TEST(CryptoAsn1, HeadersAndLengths) {
  struct TCase {
    // Len counts the content alone, Total adds the header and, for the indefinite form, the two
    // closing zero bytes. In "30 80 02 01 05 00 00" the content 02 01 05 gives 3 and 2 + 3 + 2
    // gives 7. Five length bytes (04 85) are refused although their value would be 3, and 04 84 FF
    // FF FF FF is a bad header, while 7F FF FF FF is still a valid length that merely runs past
    // the end.
    const char* Hex;
    int32_t Len, Total;
    const char* Error;
  } cases[] = {
      {"30 80 02 01 05 00 00", 3, 7, ""},
      {"30 80 02 01 05", 0, 0, "ASN.1: Endekennung fehlt."},
      {"04 81 03 41 42 43", 3, 6, ""},
      {"04 85 00 00 00 00 03 41", 0, 0, "ASN.1: ungültiger Kopf."},
      {"04 05 41 42", 0, 0, "ASN.1: Länge über das Ende hinaus."},
      {"05", 0, 0, "ASN.1: ungültiger Kopf."},
      {"04 84 FF FF FF FF 00", 0, 0, "ASN.1: ungültiger Kopf."},
      {"04 84 7F FF FF FF 00", 0, 0, "ASN.1: Länge über das Ende hinaus."},
      {"04 83 00 00", 0, 0, "ASN.1: ungültiger Kopf."},
      {"1F 81 80 01 00", 0, 5, ""},  // high tag number, skipped
      {"1F 81 80", 0, 0, "ASN.1: ungültiger Kopf."},
      {"24 80 04 01 41 24 80 04 01 42 00 00 00 00", 10, 14, ""},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Hex);
    TpdfDer d;
    const std::string err = AsnMessage([&] { d = TpdfDer::Parse(Unhex(c.Hex), 0); });
    EXPECT_EQ(err, c.Error);
    // When Parse throws, d keeps its default state, so the lengths are compared for the successful
    // rows alone; the zeros in the error rows are fillers.
    if (err.empty()) {
      EXPECT_EQ(d.FLen, c.Len);
      EXPECT_EQ(d.TotalLength(), c.Total);
    }
  }
  const TpdfDer seq = TpdfDer::Parse(Unhex("30 80 02 01 05 00 00"), 0);
  EXPECT_TRUE(seq.FIndefinite);
  ASSERT_EQ(seq.Count(), 1);
  EXPECT_EQ(seq.Child(0).AsInt(), 5);
  // The index in the message is the zero-based one passed to Child, not a position counted from
  // one.
  EXPECT_EQ(AsnMessage([&] { seq.Child(3); }), "ASN.1: Element 3 fehlt.");
  // AsOctets joins the chunks of a constructed OCTET STRING depth first: 41 from the outer level,
  // then 42 from the nested indefinite one.
  EXPECT_EQ(Hex(TpdfDer::Parse(Unhex("24 80 04 01 41 24 80 04 01 42 00 00 00 00"), 0).AsOctets()), "4142");
  TpdfDer out;
  EXPECT_FALSE(TpdfDer::TryParse(Unhex("05"), out));
  EXPECT_TRUE(TpdfDer::TryParse(Unhex("05 00"), out));
  // An OCTET STRING that wraps DER is walked like any constructed value.
  EXPECT_EQ(TpdfDer::Parse(Unhex("04 06 02 01 07 02 01 08"), 0).Child(1).AsInt(), 8);
  TpdfDer ctx;
  // FindContext(1) skips the INTEGER and returns the A1 wrapper itself; Inner then steps to the
  // INTEGER 9 inside it.
  ASSERT_TRUE(TpdfDer::Parse(Unhex("30 08 02 01 01 A1 03 02 01 09"), 0).FindContext(1, ctx));
  EXPECT_EQ(ctx.Inner().AsInt(), 9);
}

TEST(CryptoAsn1, ValueReaders) {
  EXPECT_EQ(TpdfDer::Parse(Unhex("06 09 2A 86 48 86 F7 0D 01 01 0B"), 0).AsOid(), "1.2.840.113549.1.1.11");
  // The first subidentifier holds two arcs and may need several bytes: 88 37 is 8 * 128 + 55 =
  // 1079, and 1079 - 2 * 40 = 999. Splitting by a plain division by 40 would give a wrong first
  // arc.
  EXPECT_EQ(TpdfDer::Parse(Unhex("06 03 88 37 03"), 0).AsOid(), "2.999.3");
  EXPECT_EQ(TpdfDer::Parse(Unhex("02 01 FF"), 0).AsInt(), -1);
  // The leading 00 keeps 80 from being read as -128. Content of length zero, in the next check, is
  // accepted and reads as 0.
  EXPECT_EQ(TpdfDer::Parse(Unhex("02 02 00 80"), 0).AsInt(), 128);
  EXPECT_EQ(TpdfDer::Parse(Unhex("02 00"), 0).AsInt(), 0);
  EXPECT_EQ(TpdfDer::Parse(Unhex("02 02 00 80"), 0).AsBig(), TpdfBig::FromInt(128));
  // Strict DER writes TRUE as FF, but the reader takes 01 as true as well, and an empty BOOLEAN as
  // false.
  EXPECT_TRUE(TpdfDer::Parse(Unhex("01 01 01"), 0).AsBool());
  EXPECT_FALSE(TpdfDer::Parse(Unhex("01 00"), 0).AsBool());
  // The first content byte of a BIT STRING gives the number of unused bits and is not part of the
  // result. Without any content there is no such byte, and the result is empty rather than an
  // error.
  EXPECT_EQ(Hex(TpdfDer::Parse(Unhex("03 03 00 AB CD"), 0).AsBits()), "ABCD");
  EXPECT_TRUE(TpdfDer::Parse(Unhex("03 00"), 0).AsBits().empty());

  struct TText {
    const char* Hex;
    const char* Text;
  } texts[] = {
      {"0C 02 C3 BC", "ü"},
      {"13 02 FC 80", "ü€"},        // not UTF-8: Windows-1252
      {"14 01 80", "€"},            // TeletexString: the code page
      {"1E 05 00 41 00 FC 00", "Aü"},  // odd trailing byte ignored
      {"1C 09 00 01 F6 00 00 00 00 41 00", "😀A"},
      {"1C 0C 00 11 00 00 00 00 D8 00 00 00 00 42", "\uFFFD\uFFFDB"},  // no code points: replaced
  };
  // The tag chooses the decoder. A BMPString is read in pairs and a UniversalString in groups of
  // four, leaving out an incomplete group at the end. 00 11 00 00 lies above the last code point
  // 10FFFF and 00 00 D8 00 is a surrogate, so each becomes U+FFFD while the B after them is still
  // read.
  for (const TText& t : texts) EXPECT_EQ(TpdfDer::Parse(Unhex(t.Hex), 0).AsString(), t.Text) << t.Hex;

  // Builds the value by hand with a one-byte length, so the text has to stay below 128 characters.
  auto time = [](const std::string& tag, const std::string& text) {
    TBytes b{static_cast<uint8_t>(tag == "U" ? 0x17 : 0x18), static_cast<uint8_t>(text.size())};
    b.insert(b.end(), text.begin(), text.end());
    return TpdfDer::Parse(b, 0).AsTime();
  };
  // UTCTime has a two-digit year with its turning point at 50: 49 means 2049 and 50 means 1950.
  EXPECT_DOUBLE_EQ(time("U", "491231235959Z"), Dt(2049, 12, 31, 23, 59, 59));
  EXPECT_DOUBLE_EQ(time("U", "500101000000Z"), Dt(1950, 1, 1));
  // The comma is accepted as decimal sign and the offset is subtracted, so 12:00:00,5+0100 becomes
  // 11:00:00.500 UTC. Comparing whole milliseconds avoids rounding noise in the floating-point
  // TDateTime.
  EXPECT_EQ(DateTimeToMilliseconds(time("G", "20240301120000,5+0100")),
            DateTimeToMilliseconds(Dt(2024, 3, 1, 11, 0, 0, 500)));
  EXPECT_EQ(DateTimeToMilliseconds(time("G", "2024030112Z")), DateTimeToMilliseconds(Dt(2024, 3, 1, 12)));
  // Month 13 fails in the date conversion, so the error is an EConvertError and AsnMessage would
  // not catch it.
  EXPECT_THROW(time("G", "20241301120000Z"), EConvertError);
}

TEST(CryptoAsn1, Writers) {
  // A set top bit would make the number negative, so 80 gets a 00 in front. The minimal form works
  // the other way too: -129 needs the two bytes FF 7F, while -1 fits in FF.
  EXPECT_EQ(Hex(DerInteger(TpdfBig::FromInt(0x80))), "02020080");
  EXPECT_EQ(Hex(DerInteger(TpdfBig::Zero())), "020100");
  EXPECT_EQ(Hex(DerInt64(-129)), "0202FF7F");
  EXPECT_EQ(Hex(DerInt64(127)), "02017F");
  EXPECT_EQ(Hex(DerInt64(-1)), "0201FF");
  EXPECT_EQ(Hex(DerInt64(128)), "02020080");
  // Each pair sits at a border: up to 127 the length is a single byte, from 128 on a first byte of
  // 80 plus the count is followed by that many bytes, as in 256 = 82 01 00.
  const std::pair<int32_t, const char*> lengths[] = {
      {127, "7F"}, {128, "8180"}, {255, "81FF"}, {256, "820100"}, {65536, "83010000"}, {16777216, "8401000000"}};
  for (const auto& [len, hex] : lengths) EXPECT_EQ(Hex(DerLength(len)), hex) << len;
  // DerSet orders its elements by their encodings, so the INTEGER 02 01 05 moves ahead of the
  // OCTET STRING 04 01 02 that was passed first.
  EXPECT_EQ(Hex(DerSet({Unhex("040102"), Unhex("020105")})), "3106020105040102");
  EXPECT_EQ(DerTime(Dt(2050, 1, 1))[0], 0x18);
  EXPECT_EQ(DerTime(Dt(2049, 12, 31, 23, 59, 59))[0], 0x17);
  EXPECT_EQ(DerTime(Dt(1949, 12, 31))[0], 0x18);  // UTCTime cannot hold it
  // The context number replaces the tag, but the constructed bit is kept: 30 turns into A1 and the
  // primitive 04 into 82.
  EXPECT_EQ(Hex(DerImplicit(1, Unhex("3003020101"))), "A103020101");
  EXPECT_EQ(Hex(DerImplicit(2, Unhex("0401AA"))), "8201AA");
  // An OID needs at least two arcs, because the first two share one subidentifier. A part that is
  // not a number fails earlier with EConvertError.
  EXPECT_EQ(AsnMessage([] { DerOid("1"); }), "Ungültige OID 1");
  EXPECT_THROW(DerOid("1.2.x"), EConvertError);
  EXPECT_EQ(TpdfDer::Parse(DerOid("2.999.3"), 0).AsOid(), "2.999.3");
}

// Our writers byte for byte against openssl's generator.
TEST(CryptoAsn1, WritersMatchOpensslGenconf) {
  ZEF_REQUIRE_TOOLS("openssl");
  zef::test::TTempDir dir;
  zef::test::WriteText(dir.File("gen.cnf"),
                       "asn1=SEQUENCE:top\n"
                       "[top]\n"
                       "a=INTEGER:0x80\n"
                       "b=INTEGER:-129\n"
                       "c=OID:1.2.840.113549.1.1.11\n"
                       "d=NULL\n"
                       "e=BOOLEAN:TRUE\n"
                       "f=FORMAT:HEX,OCTETSTRING:00FF10\n"
                       "g=FORMAT:HEX,BITSTRING:ABCD\n"
                       "h=FORMAT:UTF8,UTF8String:Grüße\n"
                       "i=PRINTABLESTRING:Hallo Welt\n"
                       "j=IA5STRING:a@b.de\n"
                       "k=UTCTIME:491231235959Z\n"
                       "l=GENERALIZEDTIME:20500101000000Z\n"
                       "m=EXPLICIT:0,INTEGER:5\n"
                       "n=IMPLICIT:1,FORMAT:HEX,OCTETSTRING:AA\n"
                       "o=SET:set\n"
                       "p=SEQUENCE:alg\n"
                       "[set]\n"
                       "x=FORMAT:HEX,OCTETSTRING:02\n"
                       "y=INTEGER:5\n"
                       "[alg]\n"
                       "oid=OID:2.16.840.1.101.3.4.2.1\n"
                       "null=NULL\n");
  zef::test::Openssl({"asn1parse", "-genconf", dir.File("gen.cnf"), "-out", dir.File("ref.der"), "-noout"});
  // The elements follow the order a to p of the [top] section, since one shifted entry would
  // change all bytes after it. The SET is given with the OCTET STRING first on both sides, so its
  // order is compared as well.
  const TBytes ours = DerSequence({
      DerInteger(TpdfBig::FromInt(0x80)), DerInt64(-129), DerOid("1.2.840.113549.1.1.11"), DerNull(),
      DerBoolean(true), DerOctetString(Unhex("00FF10")), DerBitString(Unhex("ABCD")), DerUtf8String("Grüße"),
      DerPrintableString("Hallo Welt"), DerIa5String("a@b.de"), DerUtcTime(Dt(2049, 12, 31, 23, 59, 59)),
      DerGeneralizedTime(Dt(2050, 1, 1)), DerExplicit(0, DerInteger(TpdfBig::FromInt(5))),
      DerImplicit(1, DerOctetString(Unhex("AA"))), DerSet({DerOctetString(Unhex("02")), DerInt64(5)}),
      DerAlgorithmId("2.16.840.1.101.3.4.2.1", true)});
  EXPECT_EQ(Hex(ours), Hex(zef::test::ReadBytes(dir.File("ref.der"))));
}

// Counts d and all nodes below it. Reaching the end without an exception also shows that each
// nested header of the CMS can be parsed.
void Walk(const TpdfDer& d, int& count) {
  ++count;
  if (!d.IsConstructed()) return;
  for (const TpdfDer& c : d.Children()) Walk(c, count);
}

// openssl writes streamed CMS with indefinite lengths throughout.
TEST(CryptoAsn1, ReadsStreamedCmsFromOpenssl) {
  ZEF_REQUIRE_TOOLS("openssl");
  zef::test::TTempDir dir;
  zef::test::Openssl({"req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:P-256", "-nodes", "-subj",
                      "/CN=Test", "-days", "2", "-keyout", dir.File("k.pem"), "-out", dir.File("c.pem")});
  std::string content;
  for (int i = 0; i < 500; ++i) content += "Zeile " + std::to_string(i) + "\n";
  zef::test::WriteText(dir.File("data.txt"), content);
  zef::test::Openssl({"cms", "-sign", "-stream", "-nodetach", "-binary", "-outform", "DER", "-in", dir.File("data.txt"),
                      "-signer", dir.File("c.pem"), "-inkey", dir.File("k.pem"), "-out", dir.File("s.der")});
  const TBytes cms = zef::test::ReadBytes(dir.File("s.der"));
  const TpdfDer top = TpdfDer::Parse(cms, 0);
  EXPECT_TRUE(top.FIndefinite);
  // The closing zero bytes of the outermost value have to be counted, otherwise the total would
  // fall short of the file size.
  EXPECT_EQ(top.TotalLength(), static_cast<int32_t>(cms.size()));
  int count = 0;
  Walk(top, count);
  EXPECT_GT(count, 30);
  EXPECT_EQ(top.Child(0).AsOid(), "1.2.840.113549.1.7.2");
  // Child(1) is the [0] wrapper and Inner the SignedData, whose first three children are the
  // version, the digest algorithms and the encapsulated content.
  const TpdfDer signedData = top.Child(1).Inner();
  const TpdfDer encap = signedData.Child(2);
  EXPECT_EQ(encap.Child(0).AsOid(), "1.2.840.113549.1.7.1");
  const TBytes octets = encap.Child(1).Inner().AsOctets();
  EXPECT_EQ(std::string(octets.begin(), octets.end()), content);
  // The signer's key from the certificate: tbsCertificate child 6 (after the [0] version).
  TpdfDer certs;
  ASSERT_TRUE(signedData.FindContext(0, certs));
  const TpdfPublicKey key = TpdfPublicKey::FromSpki(certs.Child(0).Child(0).Child(6));
  EXPECT_EQ(key.Description(), "ECDSA P-256");
}

TEST(CryptoAsn1, HostileNestingIsBounded) {
  // 100,000 nested indefinite SEQUENCEs.
  TBytes deep;
  // An indefinite length can be resolved only by scanning the nested values for their end markers,
  // so the depth limit has to act inside Parse itself, before recursion uses up the stack.
  for (int i = 0; i < 100000; ++i) deep.insert(deep.end(), {0x30, 0x80});
  for (int i = 0; i < 100000; ++i) deep.insert(deep.end(), {0x00, 0x00});
  const double start = zef::test::CpuSeconds();
  EXPECT_EQ(AsnMessage([&] { TpdfDer::Parse(deep, 0); }), "ASN.1: Verschachtelung tiefer als 64 Ebenen.");
  // Definite constructed OCTET STRINGs nested deeply: AsOctets stops at the same limit.
  TBytes octets = Unhex("04 01 41");
  // Definite lengths need no such scan, so Parse accepts the 1001 levels and the limit is first
  // met when AsOctets descends through the chunks.
  for (int i = 0; i < 1000; ++i) octets = DerTlv(0x24, octets);
  const TpdfDer d = TpdfDer::Parse(octets, 0);
  EXPECT_EQ(AsnMessage([&] { d.AsOctets(); }), "ASN.1: Verschachtelung tiefer als 64 Ebenen.");
  EXPECT_TRUE(zef::test::NoHang(start));
}

}  // namespace
