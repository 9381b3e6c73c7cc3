// Named curves, points over OpenSSL's EC_POINT, and ECDSA with deterministic nonces.
#include "pdf/pki/zefPdf.CryptoPk.h"

#include <openssl/bn.h>
#include <openssl/crypto.h>
#include <openssl/ec.h>
#include <openssl/err.h>
#include <openssl/obj_mac.h>

#include <array>

namespace {

struct TCurveRow {
  const char* Oid;
  const char* Name;
  int Nid;
  const char* Hex[6];  // p, a ("-3" is p - 3), b, Gx, Gy, n as published
};

// Indexed by TpdfCurveId; row 0 is ecNone.
const TCurveRow kCurves[7] = {
    {"", "", 0, {"", "", "", "", "", ""}},
    {"1.2.840.10045.3.1.7", "P-256", NID_X9_62_prime256v1, {
         "FFFFFFFF00000001000000000000000000000000FFFFFFFFFFFFFFFFFFFFFFFF",
         "-3",
         "5AC635D8AA3A93E7B3EBBD55769886BC651D06B0CC53B0F63BCE3C3E27D2604B",
         "6B17D1F2E12C4247F8BCE6E563A440F277037D812DEB33A0F4A13945D898C296",
         "4FE342E2FE1A7F9B8EE7EB4A7C0F9E162BCE33576B315ECECBB6406837BF51F5",
         "FFFFFFFF00000000FFFFFFFFFFFFFFFFBCE6FAADA7179E84F3B9CAC2FC632551"}},
    {"1.3.132.0.34", "P-384", NID_secp384r1, {
         "FFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFEFFFFFFFF0000000000000000FFFFFFFF",
         "-3",
         "B3312FA7E23EE7E4988E056BE3F82D19181D9C6EFE8141120314088F5013875AC656398D8A2ED19D2A85C8EDD3EC2AEF",
         "AA87CA22BE8B05378EB1C71EF320AD746E1D3B628BA79B9859F741E082542A385502F25DBF55296C3A545E3872760AB7",
         "3617DE4A96262C6F5D9E98BF9292DC29F8F41DBD289A147CE9DA3113B5F0B8C00A60B1CE1D7E819D7A431D7C90EA0E5F",
         "FFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFC7634D81F4372DDF581A0DB248B0A77AECEC196ACCC52973"}},
    {"1.3.132.0.35", "P-521", NID_secp521r1, {
         "01FFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFF",
         "-3",
         "51953EB9618E1C9A1F929A21A0B68540EEA2DA725B99B315F3B8B489918EF109E156193951EC7E937B1652C0BD3BB1BF073573DF883D2C34F1EF451FD46B503F00",
         "C6858E06B70404E9CD9E3ECB662395B4429C648139053FB521F828AF606B4D3DBAA14B5E77EFE75928FE1DC127A2FFA8DE3348B3C1856A429BF97E7E31C2E5BD66",
         "011839296A789A3BC0045C8A5FB42C7D1BD998F54449579B446817AFBD17273E662C97EE72995EF42640C550B9013FAD0761353C7086A272C24088BE94769FD16650",
         "01FFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFA51868783BF2F966B7FCC0148F709A5D03BB5C9B8899C47AEBB6FB71E91386409"}},
    {"1.3.36.3.3.2.8.1.1.7", "brainpoolP256r1", NID_brainpoolP256r1, {
         "A9FB57DBA1EEA9BC3E660A909D838D726E3BF623D52620282013481D1F6E5377",
         "7D5A0975FC2C3057EEF67530417AFFE7FB8055C126DC5C6CE94A4B44F330B5D9",
         "26DC5C6CE94A4B44F330B5D9BBD77CBF958416295CF7E1CE6BCCDC18FF8C07B6",
         "8BD2AEB9CB7E57CB2C4B482FFC81B7AFB9DE27E1E3BD23C23A4453BD9ACE3262",
         "547EF835C3DAC4FD97F8461A14611DC9C27745132DED8E545C1D54C72F046997",
         "A9FB57DBA1EEA9BC3E660A909D838D718C397AA3B561A6F7901E0E82974856A7"}},
    {"1.3.36.3.3.2.8.1.1.11", "brainpoolP384r1", NID_brainpoolP384r1, {
         "8CB91E82A3386D280F5D6F7E50E641DF152F7109ED5456B412B1DA197FB71123ACD3A729901D1A71874700133107EC53",
         "7BC382C63D8C150C3C72080ACE05AFA0C2BEA28E4FB22787139165EFBA91F90F8AA5814A503AD4EB04A8C7DD22CE2826",
         "04A8C7DD22CE28268B39B55416F0447C2FB77DE107DCD2A62E880EA53EEB62D57CB4390295DBC9943AB78696FA504C11",
         "1D1C64F068CF45FFA2A63A81B7C13F6B8847A3E77EF14FE3DB7FCAFE0CBD10E8E826E03436D646AAEF87B2E247D4AF1E",
         "8ABE1D7520F9C2A45CB1EB8E95CFD55262B70B29FEEC5864E19C054FF99129280E4646217791811142820341263C5315",
         "8CB91E82A3386D280F5D6F7E50E641DF152F7109ED5456B31F166E6CAC0425A7CF3AB6AF6B7FC3103B883202E9046565"}},
    {"1.3.36.3.3.2.8.1.1.13", "brainpoolP512r1", NID_brainpoolP512r1, {
         "AADD9DB8DBE9C48B3FD4E6AE33C9FC07CB308DB3B3C9D20ED6639CCA703308717D4D9B009BC66842AECDA12AE6A380E62881FF2F2D82C68528AA6056583A48F3",
         "7830A3318B603B89E2327145AC234CC594CBDD8D3DF91610A83441CAEA9863BC2DED5D5AA8253AA10A2EF1C98B9AC8B57F1117A72BF2C7B9E7C1AC4D77FC94CA",
         "3DF91610A83441CAEA9863BC2DED5D5AA8253AA10A2EF1C98B9AC8B57F1117A72BF2C7B9E7C1AC4D77FC94CADC083E67984050B75EBAE5DD2809BD638016F723",
         "81AEE4BDD82ED9645A21322E9C4C6A9385ED9F70B5D916C1B43B62EEF4D0098EFF3B1F78E2D0D48D50D1687B93B97D5F7C6D5047406A5E688B352209BCB9F822",
         "7DDE385D566332ECC0EABFA9CF7822FDF209F70024A57B1AA000C55B881F8111B2DCDE494A5F485E5BCA4BD88A2763AED1CA2B2FA8F0540678CD1E0F3AD80892",
         "AADD9DB8DBE9C48B3FD4E6AE33C9FC07CB308DB3B3C9D20ED6639CCA70330870553E5C414CA92619418661197FAC10471DB1D381085DDADDB58796829CA90069"}},
};

struct TPointFree {
  void operator()(EC_POINT* p) const { EC_POINT_free(p); }
};
using TPoint = std::unique_ptr<EC_POINT, TPointFree>;
struct TEcBnFree {
  void operator()(BIGNUM* b) const { BN_clear_free(b); }
};
using TEcBn = std::unique_ptr<BIGNUM, TEcBnFree>;

TEcBn Dup(const TpdfBig& v) {
  BIGNUM* b = BN_dup(v.Handle());
  if (!b) throw EOutOfMemory("Zu wenig Speicher.");
  return TEcBn(b);
}

[[noreturn]] void Fail(const char* AMessage) {
  ERR_clear_error();
  throw EpdfCrypto(AMessage);
}

// The groups are built once and only read afterwards, which OpenSSL allows from any thread.
const EC_GROUP* Group(TpdfCurveId ACurve) {
  static const std::array<EC_GROUP*, 7> kGroups = [] {
    std::array<EC_GROUP*, 7> g{};
    for (int i = 1; i < 7; ++i) g[i] = EC_GROUP_new_by_curve_name(kCurves[i].Nid);
    return g;
  }();
  if (ACurve == ecNone || ACurve > ecBp512 || !kGroups[ACurve]) Fail("Unbekannte Kurve.");
  return kGroups[ACurve];
}

TPoint NewPoint(const EC_GROUP* g) {
  EC_POINT* p = EC_POINT_new(g);
  if (!p) throw EOutOfMemory("Zu wenig Speicher.");
  return TPoint(p);
}

TPoint ToPoint(const TpdfCurveParams& c, const TpdfEcPoint& APoint) {
  const EC_GROUP* g = Group(c.Id);
  TPoint p = NewPoint(g);
  if (APoint.Z.IsZero()) {
    EC_POINT_set_to_infinity(g, p.get());
    return p;
  }
  TpdfBig x, y;
  EcToAffine(c, APoint, x, y);
  if (!EC_POINT_set_affine_coordinates(g, p.get(), x.Handle(), y.Handle(), TpdfBig::Scratch()))
    Fail("Punkt liegt nicht auf der Kurve.");
  return p;
}

TpdfEcPoint FromPoint(const TpdfCurveParams& c, const EC_POINT* p) {
  const EC_GROUP* g = Group(c.Id);
  if (EC_POINT_is_at_infinity(g, p)) return EcInfinity();
  TEcBn x(BN_new()), y(BN_new());
  if (!x || !y || !EC_POINT_get_affine_coordinates(g, p, x.get(), y.get(), TpdfBig::Scratch()))
    Fail("Rechenfehler auf der Kurve.");
  return EcFromAffine(TpdfBig::Copy(x.get()), TpdfBig::Copy(y.get()));
}

bool IsGenerator(const TpdfCurveParams& c, const TpdfEcPoint& p) {
  return p.Z.IsOne() && p.X == c.Gx && p.Y == c.Gy;
}

// Scalars may be secret: OpenSSL takes the constant-time paths for flagged values.
TEcBn SecretCopy(const TpdfBig& k) {
  TEcBn b = Dup(k);
  BN_set_flags(b.get(), BN_FLG_CONSTTIME);
  return b;
}

TpdfCurveParams BuildParams(TpdfCurveId id) {
  const TCurveRow& row = kCurves[id];
  TpdfCurveParams c;
  c.Id = id;
  c.P = TpdfBig::FromHex(row.Hex[0]);
  c.A = std::string_view(row.Hex[1]) == "-3" ? c.P - TpdfBig::FromInt(3) : TpdfBig::FromHex(row.Hex[1]);
  c.B = TpdfBig::FromHex(row.Hex[2]);
  c.Gx = TpdfBig::FromHex(row.Hex[3]);
  c.Gy = TpdfBig::FromHex(row.Hex[4]);
  c.N = TpdfBig::FromHex(row.Hex[5]);
  c.Size = c.P.ByteLength();
  return c;
}

}  // namespace

std::string PdfCurveOid(TpdfCurveId ACurve) { return ACurve <= ecBp512 ? kCurves[ACurve].Oid : ""; }
std::string PdfCurveName(TpdfCurveId ACurve) { return ACurve <= ecBp512 ? kCurves[ACurve].Name : ""; }

TpdfCurveId PdfCurveFromOid(std::string_view AOid) {
  for (int i = 1; i < 7; ++i)
    if (AOid == kCurves[i].Oid) return static_cast<TpdfCurveId>(i);
  return ecNone;
}

TpdfCurveParams PdfCurveParams(TpdfCurveId ACurve) {
  static const std::array<TpdfCurveParams, 7> kParams = [] {
    std::array<TpdfCurveParams, 7> a{};
    for (int i = 1; i < 7; ++i) a[i] = BuildParams(static_cast<TpdfCurveId>(i));
    return a;
  }();
  if (ACurve == ecNone || ACurve > ecBp512) throw EpdfCrypto("Unbekannte Kurve.");
  return kParams[ACurve];
}

TpdfEcPoint EcInfinity() { return {TpdfBig::One(), TpdfBig::One(), TpdfBig::Zero()}; }
TpdfEcPoint EcFromAffine(const TpdfBig& AX, const TpdfBig& AY) { return {AX, AY, TpdfBig::One()}; }

TpdfEcPoint EcDouble(const TpdfCurveParams& ACurve, const TpdfEcPoint& APoint) {
  const EC_GROUP* g = Group(ACurve.Id);
  TPoint p = ToPoint(ACurve, APoint), r = NewPoint(g);
  if (!EC_POINT_dbl(g, r.get(), p.get(), TpdfBig::Scratch())) Fail("Rechenfehler auf der Kurve.");
  return FromPoint(ACurve, r.get());
}

TpdfEcPoint EcAdd(const TpdfCurveParams& ACurve, const TpdfEcPoint& AP1, const TpdfEcPoint& AP2) {
  const EC_GROUP* g = Group(ACurve.Id);
  TPoint p1 = ToPoint(ACurve, AP1), p2 = ToPoint(ACurve, AP2), r = NewPoint(g);
  if (!EC_POINT_add(g, r.get(), p1.get(), p2.get(), TpdfBig::Scratch())) Fail("Rechenfehler auf der Kurve.");
  return FromPoint(ACurve, r.get());
}

TpdfEcPoint EcMultiply(const TpdfCurveParams& ACurve, const TpdfBig& AK, const TpdfEcPoint& APoint) {
  const EC_GROUP* g = Group(ACurve.Id);
  TPoint r = NewPoint(g);
  TEcBn k = SecretCopy(AK);
  int ok = 0;
  if (IsGenerator(ACurve, APoint)) {
    ok = EC_POINT_mul(g, r.get(), k.get(), nullptr, nullptr, TpdfBig::Scratch());
  } else {
    TPoint p = ToPoint(ACurve, APoint);
    ok = EC_POINT_mul(g, r.get(), nullptr, p.get(), k.get(), TpdfBig::Scratch());
  }
  if (!ok) Fail("Rechenfehler auf der Kurve.");
  return FromPoint(ACurve, r.get());
}

TpdfEcPoint EcMultiplyTwo(const TpdfCurveParams& ACurve, const TpdfBig& AK1, const TpdfEcPoint& AP1,
                          const TpdfBig& AK2, const TpdfEcPoint& AP2) {
  const bool g1 = IsGenerator(ACurve, AP1), g2 = IsGenerator(ACurve, AP2);
  if (!g1 && !g2) return EcAdd(ACurve, EcMultiply(ACurve, AK1, AP1), EcMultiply(ACurve, AK2, AP2));
  // One of the points is the base point: OpenSSL's simultaneous multiplication.
  const EC_GROUP* g = Group(ACurve.Id);
  TPoint other = ToPoint(ACurve, g1 ? AP2 : AP1), r = NewPoint(g);
  TEcBn kg = Dup(g1 ? AK1 : AK2), ko = Dup(g1 ? AK2 : AK1);
  if (!EC_POINT_mul(g, r.get(), kg.get(), other.get(), ko.get(), TpdfBig::Scratch()))
    Fail("Rechenfehler auf der Kurve.");
  return FromPoint(ACurve, r.get());
}

void EcToAffine(const TpdfCurveParams& ACurve, const TpdfEcPoint& APoint, TpdfBig& AX, TpdfBig& AY) {
  if (APoint.Z.IsZero()) throw EpdfCrypto("Punkt im Unendlichen.");
  if (APoint.Z.IsOne()) {
    AX = APoint.X;
    AY = APoint.Y;
    return;
  }
  const TpdfBig z = APoint.Z.ModInverse(ACurve.P);
  const TpdfBig z2 = TpdfBig::ModMul(z, z, ACurve.P);
  AX = TpdfBig::ModMul(APoint.X, z2, ACurve.P);
  AY = TpdfBig::ModMul(APoint.Y, TpdfBig::ModMul(z2, z, ACurve.P), ACurve.P);
}

bool EcIsOnCurve(const TpdfCurveParams& ACurve, const TpdfBig& AX, const TpdfBig& AY) {
  const TpdfBig& p = ACurve.P;
  if (AX >= p || AY >= p) return false;
  const TpdfBig lhs = TpdfBig::ModMul(AY, AY, p);
  const TpdfBig x3 = TpdfBig::ModMul(TpdfBig::ModMul(AX, AX, p), AX, p);
  const TpdfBig rhs = TpdfBig::ModAdd(TpdfBig::ModAdd(x3, TpdfBig::ModMul(ACurve.A, AX, p), p), ACurve.B, p);
  return lhs == rhs;
}

void EcDecodePoint(TpdfCurveId ACurve, std::span<const uint8_t> AData, TpdfBig& AX, TpdfBig& AY) {
  const TpdfCurveParams c = PdfCurveParams(ACurve);
  const size_t L = static_cast<size_t>(c.Size);
  TpdfBig x, y;
  if (AData.size() == 2 * L + 1 && AData[0] == 0x04) {
    x = TpdfBig::FromBytes(AData.subspan(1, L));
    y = TpdfBig::FromBytes(AData.subspan(1 + L, L));
  } else if (AData.size() == L + 1 && (AData[0] == 0x02 || AData[0] == 0x03)) {
    x = TpdfBig::FromBytes(AData.subspan(1, L));
    if (x >= c.P) throw EpdfCrypto("Punkt liegt nicht auf der Kurve.");
    const TpdfBig r = TpdfBig::ModAdd(
        TpdfBig::ModAdd(TpdfBig::ModMul(TpdfBig::ModMul(x, x, c.P), x, c.P), TpdfBig::ModMul(c.A, x, c.P), c.P), c.B,
        c.P);
    // p = 3 (mod 4) on all six curves, so one power gives the square root.
    y = r.ModPow((c.P + TpdfBig::One()).ShiftRight(2), c.P);
    if (y.IsOdd() != (AData[0] == 0x03)) y = c.P - y;
  } else {
    throw EpdfCrypto("Ungültiger Kurvenpunkt.");
  }
  if (!EcIsOnCurve(c, x, y)) throw EpdfCrypto("Punkt liegt nicht auf der Kurve.");
  AX = x;
  AY = y;
}

TBytes EcEncodePoint(TpdfCurveId ACurve, const TpdfBig& AX, const TpdfBig& AY) {
  const int32_t size = PdfCurveParams(ACurve).Size;
  TBytes r{0x04};
  const TBytes x = AX.ToBytes(size), y = AY.ToBytes(size);
  r.insert(r.end(), x.begin(), x.end());
  r.insert(r.end(), y.begin(), y.end());
  return r;
}

// ---- ECDSA ----

TpdfBig EcBitsToInt(std::span<const uint8_t> ADigest, int32_t AQLen) {
  const TpdfBig v = TpdfBig::FromBytes(ADigest);
  const int64_t shift = 8 * static_cast<int64_t>(ADigest.size()) - AQLen;
  return shift > 0 ? v.ShiftRight(static_cast<int32_t>(shift)) : v;
}

TBytes EcdsaSign(const TpdfPrivateKey& AKey, TpdfHashAlg AAlg, const TBytes& ADigest) {
  const TpdfCurveParams c = PdfCurveParams(AKey.Pub.Curve);
  const TpdfBig& n = c.N;
  const int32_t qlen = n.BitLength(), rlen = (qlen + 7) / 8;
  const TpdfHashAlg h = AAlg == haNone ? haSha256 : AAlg;
  const size_t hlen = static_cast<size_t>(PdfHashSize(h));
  const TpdfBig e = EcBitsToInt(ADigest, qlen) % n;
  TBytes x_oct = AKey.D.ToBytes(rlen);
  const TBytes h_oct = e.ToBytes(rlen);

  TBytes V(hlen, 0x01), K(hlen, 0x00), T;
  // K, V and T determine the nonce, and the nonce gives away the key: no copy of them is
  // left behind unwiped.
  struct TWipe {
    std::array<TBytes*, 4> Parts;
    ~TWipe() {
      for (TBytes* p : Parts) OPENSSL_cleanse(p->data(), p->size());
    }
  } wipe{{&V, &K, &T, &x_oct}};
  T.reserve(static_cast<size_t>(rlen) + hlen);  // never reallocated, so never left in freed memory
  auto hmac = [&](std::initializer_list<const TBytes*> parts) {
    TBytes msg;
    size_t total = 0;
    for (const TBytes* p : parts) total += p->size();
    msg.reserve(total);
    for (const TBytes* p : parts) msg.insert(msg.end(), p->begin(), p->end());
    TBytes mac = PdfHmac(h, K, msg);
    OPENSSL_cleanse(msg.data(), msg.size());
    return mac;
  };
  // Overwrites in place, so that the old value's buffer is not freed unwiped.
  auto assign = [](TBytes& dst, TBytes src) {
    std::copy(src.begin(), src.end(), dst.begin());
    OPENSSL_cleanse(src.data(), src.size());
  };
  const TBytes zero{0x00}, one{0x01};
  assign(K, hmac({&V, &zero, &x_oct, &h_oct}));
  assign(V, hmac({&V}));
  assign(K, hmac({&V, &one, &x_oct, &h_oct}));
  assign(V, hmac({&V}));

  const EC_GROUP* g = Group(c.Id);
  BN_CTX* ctx = TpdfBig::Scratch();
  TEcBn d = SecretCopy(AKey.D < n ? AKey.D : AKey.D % n), nm2 = Dup(n - TpdfBig::FromInt(2));
  TEcBn nb = Dup(n);
  std::unique_ptr<BN_MONT_CTX, decltype(&BN_MONT_CTX_free)> mont(BN_MONT_CTX_new(), BN_MONT_CTX_free);
  if (!mont || !BN_MONT_CTX_set(mont.get(), nb.get(), ctx)) Fail("Rechenfehler beim Signieren.");
  // Bound the nonce search: each round fails with probability below 2^-32 on these curves.
  for (int attempt = 0; attempt < 64; ++attempt) {
    OPENSSL_cleanse(T.data(), T.size());
    T.clear();
    while (T.size() < static_cast<size_t>(rlen)) {
      assign(V, hmac({&V}));
      T.insert(T.end(), V.begin(), V.end());
    }
    const TpdfBig k = EcBitsToInt(std::span<const uint8_t>(T.data(), static_cast<size_t>(rlen)), qlen);
    if (!k.IsZero() && k < n) {
      TEcBn kb = SecretCopy(k);
      TPoint R = NewPoint(g);
      TEcBn x(BN_new()), kinv(BN_new()), t(BN_new()), s(BN_new()), r(BN_new());
      if (!x || !kinv || !t || !s || !r || !EC_POINT_mul(g, R.get(), kb.get(), nullptr, nullptr, ctx) ||
          !EC_POINT_get_affine_coordinates(g, R.get(), x.get(), nullptr, ctx) ||
          !BN_nnmod(r.get(), x.get(), nb.get(), ctx))
        Fail("Rechenfehler beim Signieren.");
      if (!BN_is_zero(r.get())) {
        BN_set_flags(kinv.get(), BN_FLG_CONSTTIME);
        BN_set_flags(t.get(), BN_FLG_CONSTTIME);
        BN_set_flags(s.get(), BN_FLG_CONSTTIME);
        // k^-1 by Fermat in constant time; s = k^-1 (e + r d) with Montgomery products.
        TEcBn eb = Dup(e);
        if (!BN_mod_exp_mont_consttime(kinv.get(), kb.get(), nm2.get(), nb.get(), ctx, mont.get()) ||
            !BN_to_montgomery(t.get(), d.get(), mont.get(), ctx) ||
            !BN_mod_mul_montgomery(t.get(), r.get(), t.get(), mont.get(), ctx) ||
            !BN_mod_add_quick(t.get(), t.get(), eb.get(), nb.get()) ||
            !BN_to_montgomery(s.get(), kinv.get(), mont.get(), ctx) ||
            !BN_mod_mul_montgomery(s.get(), t.get(), s.get(), mont.get(), ctx))
          Fail("Rechenfehler beim Signieren.");
        if (!BN_is_zero(s.get()))
          return DerSequence({DerInteger(TpdfBig::Copy(r.get())), DerInteger(TpdfBig::Copy(s.get()))});
      }
    }
    assign(K, hmac({&V, &zero}));
    assign(V, hmac({&V}));
  }
  throw EpdfCrypto("Rechenfehler beim Signieren.");
}

bool EcdsaVerify(const TpdfPublicKey& AKey, const TBytes& ADigest, const TBytes& ASignature) {
  const TpdfCurveParams c = PdfCurveParams(AKey.Curve);
  const TpdfBig& n = c.N;
  TpdfBig r, s;
  TpdfDer der;
  if (ASignature.size() >= 3 && ASignature[0] == 0x30 && TpdfDer::TryParse(ASignature, der) &&
      static_cast<size_t>(der.TotalLength()) == ASignature.size() && der.Count() == 2) {
    r = der.Child(0).AsBig();
    s = der.Child(1).AsBig();
  } else if (!ASignature.empty() && ASignature.size() % 2 == 0) {
    const size_t half = ASignature.size() / 2;
    r = TpdfBig::FromBytes(std::span<const uint8_t>(ASignature.data(), half));
    s = TpdfBig::FromBytes(std::span<const uint8_t>(ASignature.data() + half, half));
  } else {
    return false;
  }
  if (r.IsZero() || r >= n || s.IsZero() || s >= n) return false;
  const TpdfBig e = EcBitsToInt(ADigest, n.BitLength()) % n;
  const TpdfBig w = s.ModInverse(n);
  const TpdfBig u1 = TpdfBig::ModMul(e, w, n), u2 = TpdfBig::ModMul(r, w, n);
  const TpdfEcPoint X = EcMultiplyTwo(c, u1, EcFromAffine(c.Gx, c.Gy), u2, EcFromAffine(AKey.X, AKey.Y));
  if (X.Z.IsZero()) return false;
  TpdfBig x, y;
  EcToAffine(c, X, x, y);
  return x % n == r;
}
