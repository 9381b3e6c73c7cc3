/*
 * Holds the code lists as blank-separated text and answers whether a code belongs to one of them.
 * One static table pairs each list's label with its text, two of the texts being generated in
 * code, and a hash set is cut from a text when that list is first asked for. The sets hold views
 * into the table's strings, so those strings must neither change nor go away while a set is in
 * use. The enum value is the table index, which ties the order of the rows to the order of
 * TeiCodeList.
 */
#include "einvoice/model/zefEInvoice.CodeLists.h"

#include <array>
#include <cstdio>

#include "einvoice/model/zefEInvoice.Countries.h"

namespace {

#include "einvoice/model/zefEInvoice.CodeLists.inc"

// Adjacent literals are joined without a separator, so every line but the last must end in a
// blank. Without it, 389 and 390 would fuse into the single code 389390 and both would be missing
// from the set.
const char* const kInvoiceTypes =
    "102 130 202 203 204 211 218 219 261 262 295 296 308 325 326 331 380 381 382 383 384 385 386 387 388 389 "
    "390 393 394 395 396 420 456 457 458 471 472 473 500 501 502 503 527 532 553 575 623 633 71 751 780 80 "
    "81 817 82 83 84 870 875 876 877 935";
const char* const kCurrencies =
    "AED AFN ALL AMD AOA ARS AUD AWG AZN BAM BBD BDT BHD BIF BMD BND BOB BOV BRL BSD BTN BWP BYN BZD CAD CDF "
    "CHE CHF CHW CLF CLP CNH CNY COP COU CRC CUP CVE CZK DJF DKK DOP DZD EGP ERN ETB EUR FJD FKP GBP GEL GHS "
    "GIP GMD GNF GTQ GYD HKD HNL HTG HUF IDR ILS INR IQD IRR ISK JMD JOD JPY KES KGS KHR KMF KPW KRW KWD KYD "
    "KZT LAK LBP LKR LRD LSL LYD MAD MDL MGA MKD MMK MNT MOP MRU MUR MVR MWK MXN MXV MYR MZN NAD NGN NIO NOK "
    "NPR NZD OMR PAB PEN PGK PHP PKR PLN PYG QAR RON RSD RUB RWF SAR SBD SCR SDG SEK SGD SHP SLE SOS SRD SSP "
    "STD SVC SYP SZL THB TJS TMT TND TOP TRY TTD TWD TZS UAH UGX USD USN UYI UYU UYW UZS VED VES VND VUV WST "
    "XAF XAG XAU XBA XBB XBC XBD XCD XCG XDR XOF XPD XPF XPT XSU XTS XUA XXX YER ZAR ZMW ZWG";
const char* const kItemClassifications =
    "AA AB AC AD AE AF AG AH AI AJ AK AL AM AN AO AP AQ AR AS AT AU AV AW AX AY AZ BA BB BC BD BE BF BG BH BI "
    "BJ BK BL BM BN BO BP BQ BR BS BT BU BV BW BX BY BZ CC CG CL CR CV DR DW EC EF EMD EN FS GB GMN GN GS HS "
    "IB IN IS IT IZ MA MF MN MP NB ON PD PL PO PPI PV QS RC RN RU RY SA SG SK SN SRS SRT SRU SRV SRW SRX SRY "
    "SRZ SS SSA SSB SSC SSD SSE SSF SSG SSH SSI SSJ SSK SSL SSM SSN SSO SSP SSQ SSR SSS SST SSU SSV SSW SSX "
    "SSY SSZ ST STA STB STC STD STE STF STG STH STI STJ STK STL STM STN STO STP STQ STR STS STT STU STV STW "
    "STX STY STZ SUA SUB SUC SUD SUE SUF SUG SUH SUI SUJ SUK SUL SUM TG TSN TSO TSP TSQ TSR TSS TST TSU UA UP "
    "VN VP VS VX ZZZ";
// Sorted as text rather than by number, which is why 2 follows 19. The order does not matter for
// the lookup.
const char* const kPaymentMeans =
    "1 10 11 12 13 14 15 16 17 18 19 2 20 21 22 23 24 25 26 27 28 29 3 30 31 32 33 34 35 36 37 38 39 4 40 41 "
    "42 43 44 45 46 47 48 49 5 50 51 52 53 54 55 56 57 58 59 6 60 61 62 63 64 65 66 67 68 69 7 70 74 75 76 77 "
    "78 8 9 91 92 93 94 95 96 97 98 ZZZ";
const char* const kChargeReasons =
    "AA AAA AAC AAD AAE AAF AAH AAI AAS AAT AAV AAY AAZ ABA ABB ABC ABD ABF ABK ABL ABN ABR ABS ABT ABU ACF ACG "
    "ACH ACI ACJ ACK ACL ACM ACS ADC ADE ADJ ADK ADL ADM ADN ADO ADP ADQ ADR ADT ADW ADY ADZ AEA AEB AEC AED AEF "
    "AEH AEI AEJ AEK AEL AEM AEN AEO AEP AES AET AEU AEV AEW AEX AEY AEZ AJ AU CA CAB CAD CAE CAF CAI CAJ CAK "
    "CAL CAM CAN CAO CAP CAQ CAR CAS CAT CAU CAV CAW CAX CAY CAZ CD CG CS CT DAB DAC DAD DAF DAG DAH DAI DAJ "
    "DAK DAL DAM DAN DAO DAP DAQ DL EG EP ER FAA FAB FAC FC FH FI GAA HAA HD HH IAA IAB ID IF IR IS KO L1 LA "
    "LAA LAB LF MAE MI ML NAA OA PA PAA PC PL PRV RAB RAC RAD RAF RE RF RH RV SA SAA SAD SAE SAI SG SH SM SU "
    "TAB TAC TT TV V1 V2 WH XAA YY ZZZ";
// Letter case counts in the lookup: VATEX-EU-AE is found, vatex-eu-ae is not.
const char* const kVatex =
    "VATEX-EU-132 VATEX-EU-132-1A VATEX-EU-132-1B VATEX-EU-132-1C VATEX-EU-132-1D VATEX-EU-132-1E "
    "VATEX-EU-132-1F VATEX-EU-132-1G VATEX-EU-132-1H VATEX-EU-132-1I VATEX-EU-132-1J VATEX-EU-132-1K "
    "VATEX-EU-132-1L VATEX-EU-132-1M VATEX-EU-132-1N VATEX-EU-132-1O VATEX-EU-132-1P VATEX-EU-132-1Q "
    "VATEX-EU-135-1 VATEX-EU-143 VATEX-EU-143-1A VATEX-EU-143-1B VATEX-EU-143-1C VATEX-EU-143-1D "
    "VATEX-EU-143-1E VATEX-EU-143-1F VATEX-EU-143-1FA VATEX-EU-143-1G VATEX-EU-143-1H VATEX-EU-143-1I "
    "VATEX-EU-143-1J VATEX-EU-143-1K VATEX-EU-143-1L VATEX-EU-144 VATEX-EU-146-1E VATEX-EU-148 VATEX-EU-148-A "
    "VATEX-EU-148-B VATEX-EU-148-C VATEX-EU-148-D VATEX-EU-148-E VATEX-EU-148-F VATEX-EU-148-G VATEX-EU-151 "
    "VATEX-EU-151-1A VATEX-EU-151-1AA VATEX-EU-151-1B VATEX-EU-151-1C VATEX-EU-151-1D VATEX-EU-151-1E "
    "VATEX-EU-153 VATEX-EU-159 VATEX-EU-309 VATEX-EU-79-C VATEX-EU-AE VATEX-EU-D VATEX-EU-F VATEX-EU-G "
    "VATEX-EU-I VATEX-EU-IC VATEX-EU-J VATEX-EU-O VATEX-FR-298SEXDECIESA VATEX-FR-AE VATEX-FR-CGI261-1 "
    "VATEX-FR-CGI261-2 VATEX-FR-CGI261-3 VATEX-FR-CGI261-4 VATEX-FR-CGI261-5 VATEX-FR-CGI261-7 "
    "VATEX-FR-CGI261-8 VATEX-FR-CGI261A VATEX-FR-CGI261B VATEX-FR-CGI261C-1 VATEX-FR-CGI261C-2 "
    "VATEX-FR-CGI261C-3 VATEX-FR-CGI261D-1 VATEX-FR-CGI261D-1BIS VATEX-FR-CGI261D-2 VATEX-FR-CGI261D-3 "
    "VATEX-FR-CGI261D-4 VATEX-FR-CGI261E-1 VATEX-FR-CGI261E-2 VATEX-FR-CGI275 VATEX-FR-CGI277A VATEX-FR-CGI295 "
    "VATEX-FR-CNWVAT VATEX-FR-FRANCHISE";
// A code may contain slashes, dots and hyphens, but no blank, because the blank is what separates
// codes.
const char* const kMimeCodes =
    "application/pdf application/vnd.oasis.opendocument.spreadsheet "
    "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet image/jpeg image/png text/csv";
// Codes are compared as text, so leading zeros matter: 0088 is found, 88 is not.
const char* const kEas =
    "0002 0007 0009 0037 0060 0088 0096 0097 0106 0130 0135 0142 0147 0151 0154 0158 0170 0177 0183 0184 0188 "
    "0190 0191 0192 0193 0194 0195 0196 0198 0199 0200 0201 0202 0203 0204 0205 0208 0209 0210 0211 0212 0213 "
    "0215 0216 0217 0218 0219 0220 0221 0225 0230 0235 0240 0242 0244 0245 0246 0248 9910 9913 9914 9915 9918 "
    "9919 9920 9922 9923 9924 9925 9926 9927 9928 9929 9930 9931 9932 9933 9934 9935 9936 9937 9938 9939 9940 "
    "9941 9942 9943 9944 9945 9946 9947 9948 9949 9950 9951 9952 9953 9957 9959 AN AQ AS AU EM";

// 0002 to 0248 without the four withdrawn designators. SEPA is no ICD code: only the
// seller's and payee's creditor identifier carry it, which their rules let pass.
std::string IcdText() {
  std::string S;
  for (int32_t I = 2; I <= 248; ++I) {
    // Leaves gaps in the run, for example 0091 is followed by 0093. Of the 247 numbers from 2 to
    // 248, 243 remain.
    if (I == 92 || I == 103 || I == 181 || I == 182) continue;
    char Buf[16];
    // Padding to four digits gives the written form, so 2 becomes 0002. Four digits, the blank and
    // the terminating null need 6 of the 16 bytes.
    std::snprintf(Buf, sizeof Buf, "%04d ", static_cast<int>(I));
    S += Buf;
  }
  // Drops the blank after the last code. The string cannot be empty here, since the loop's bounds
  // are fixed.
  S.pop_back();
  return S;
}

// The assigned ISO 3166-1 codes with the additions 1A (Kosovo) and XI (Northern Ireland).
std::string CountryText() {
  std::string S;
  for (int32_t I = 0; I < EiCountryCount(); ++I) {
    S += EiCountry(I).Alpha2;
    S += ' ';
  }
  // The loop leaves a blank after each alpha-2 code, so the two additions can be appended
  // directly. With the table's 249 rows this makes 251 codes.
  return S + "1A XI";
}

// Text is an owning string so that literal and generated lists are stored alike. The lookup sets
// point into its characters.
struct TListDef {
  const char* Label;
  std::string Text;
};

const std::array<TListDef, kEiCodeListCount>& Lists() {
  // Row n belongs to the enumerator with value n, so a new list needs its row at the same position
  // as its enumerator. One row too many fails to compile, but one too few leaves a last entry with
  // a null label and an empty text. The static is built once and its strings are not modified
  // afterwards.
  static const std::array<TListDef, kEiCodeListCount> L = {{
      {"UNTDID 1001 Rechnungsarten (BT-3)", kInvoiceTypes},
      {"ISO 4217 Währungen (currencyID)", kCurrencies},
      {"UNTDID 2005 Steuerdatum (BT-8, UBL)", "3 35 432"},
      {"UNTDID 1153 Kennungsschema (BT-18-1, BT-128-1)", kObjectSchemes},
      {"UNTDID 4451 Betreffcodes (BT-21)", kNoteSubjects},
      {"ISO 6523 ICD (BT-29-1, BT-30-1, BT-46-1 …)", IcdText()},
      {"UNTDID 7143 Artikelklassifikation (BT-158-1)", kItemClassifications},
      {"ISO 3166-1 alpha-2 Länder", CountryText()},
      {"UNTDID 4461 Zahlungsarten (BT-81)", kPaymentMeans},
      {"UNTDID 5305 USt-Kategorien (Teilmenge EN 16931)", "AE B E G K L M O S Z"},
      {"UNTDID 5189 Abschlagsgründe", "100 102 103 104 105 41 42 60 62 63 64 65 66 67 68 70 71 88 95"},
      {"UNTDID 7161 Zuschlagsgründe", kChargeReasons},
      {"VATEX Befreiungsgründe (BT-121)", kVatex},
      {"UN/ECE Rec. 20 und 21 Mengeneinheiten (BT-130, BT-150)", kUnits},
      {"MIME-Typen für Anhänge (BT-125-1)", kMimeCodes},
      {"EAS Elektronische Adresse (BT-34-1, BT-49-1)", kEas},
      {"UNTDID 2475 Steuerdatum (BT-8, CII)", "29 5 72"},
  }};
  return L;
}

// The set stores views, not copies, so AText must outlive it; passing a temporary string would
// leave every entry dangling. Repeated codes collapse into one entry.
TeiCodeSet BuildSet(const std::string& AText) {
  TeiCodeSet S;
  std::string_view V(AText);
  size_t I = 0;
  while (I < V.size()) {
    size_t J = V.find(' ', I);
    // The last code has no blank behind it and ends at the end of the text. For "3 35 432" the
    // pieces are 0 to 1, 2 to 4 and 5 to 8, the last one through this line.
    if (J == std::string_view::npos) J = V.size();
    // An empty piece, as two blanks in a row would give, is skipped, so the empty string never
    // enters a set.
    if (J > I) S.insert(V.substr(I, J - I));
    I = J + 1;
  }
  return S;
}

// Each enumerator instantiates its own function and with it its own static, so asking for one set
// does not build the others. A plain function with a run-time argument would have a single static
// for all lists.
template <TeiCodeList L>
const TeiCodeSet& SetOf() {
  // A function-local static is built once under the compiler's thread-safe initialisation,
  // so every caller sees the same set; it views the list text, which lives as long.
  static const TeiCodeSet S = BuildSet(Lists()[L].Text);
  return S;
}

}  // namespace

// The index is not checked, so AList must be one of the declared enumerators. The reference stays
// valid for the life of the static table.
const std::string& EiCodeListText(TeiCodeList AList) { return Lists()[AList].Text; }

const char* EiCodeListName(TeiCodeList AList) { return Lists()[AList].Label; }

const TeiCodeSet& EiCodeSet(TeiCodeList AList) {
  // Turns the run-time value into the template argument SetOf needs. A new enumerator needs a case
  // here as well as a row in Lists().
  switch (AList) {
    case clInvoiceTypes: return SetOf<clInvoiceTypes>();
    case clCurrencies: return SetOf<clCurrencies>();
    case clVatPointDate: return SetOf<clVatPointDate>();
    case clObjectSchemes: return SetOf<clObjectSchemes>();
    case clNoteSubjects: return SetOf<clNoteSubjects>();
    case clIcd: return SetOf<clIcd>();
    case clItemClassifications: return SetOf<clItemClassifications>();
    case clCountries: return SetOf<clCountries>();
    case clPaymentMeans: return SetOf<clPaymentMeans>();
    case clVatCategories: return SetOf<clVatCategories>();
    case clAllowanceReasons: return SetOf<clAllowanceReasons>();
    case clChargeReasons: return SetOf<clChargeReasons>();
    case clVatex: return SetOf<clVatex>();
    case clUnits: return SetOf<clUnits>();
    case clMimeCodes: return SetOf<clMimeCodes>();
    case clEas: return SetOf<clEas>();
    // Leaves the switch for the return below, which gives the function a result on every path. A
    // value outside the enum would get this list too.
    case clVatPointDate2475: break;
  }
  return SetOf<clVatPointDate2475>();
}

bool EiInCodeList(TeiCodeList AList, std::string_view ACode) {
  // The empty test comes first, so an empty code does not cause a set to be built. ACode is only
  // read for the lookup and not kept.
  return !ACode.empty() && EiCodeSet(AList).count(ACode) != 0;
}
