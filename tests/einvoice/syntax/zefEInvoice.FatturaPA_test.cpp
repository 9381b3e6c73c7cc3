// FatturaPA writer and reader: round trips over a table of invoices with the syntax's losses
// checked as losses, the code maps, the writer's placeholders and notes, files in other
// producers' habits and hostile input; xmllint and lxml judge every written file.
#include "einvoice/syntax/zefEInvoice.FatturaPA.h"

#include <gtest/gtest.h>

#include "einvoice/model/zefEInvoice.Model.h"
#include "einvoice/syntax/zefEInvoice.Xml.h"
#include "tests/einvoice/NationalTestInvoice.h"

namespace zefEInvoice_FatturaPA_test {

namespace {

using namespace zef::test;
using V = std::vector<std::string>;

// A std::string copy of the namespace, for joining with the XML literals of the reader tests.
const std::string kNs(kEiFatturaPANamespace);

// Counts the children of that name directly below a parent. A missing parent gives -1, so a wrong
// path is not mistaken for a parent without such children.
int Count(const TeiXmlDocument& d, const std::string& parent, const std::string& name) {
  const TeiXmlNode* p = NationalAt(d.Root(), parent);
  return p ? static_cast<int>(TeiXmlNode::FindAll(p, "", name).size()) : -1;
}

const char* const kH = "FatturaElettronicaHeader/";
const char* const kB = "FatturaElettronicaBody/";

// Hp and Bp shorten paths into the header and into the first body. TextAt starts below the root,
// so the root's name does not appear in them.
std::string Hp(const char* path) { return std::string(kH) + path; }
std::string Bp(const char* path) { return std::string(kB) + path; }

// What FatturaPA keeps of the template invoice, written as the template changed by the losses.
std::unique_ptr<TeiInvoice> Expected(const TNationalCase& C) {
  auto e = MakeNationalInvoice(C);
  TeiInvoice& I = *e;
  I.GuidelineId = std::string(kEiFatturaPASpecification);
  // Decides the TipoDocumento expected below: 381 is the only type code here that leads to TD04.
  const bool credit = std::string(C.TypeCode) == "381";
  if (std::string(C.TypeCode) == "384") I.TypeCode = "380";  // TD01 stands for every other invoice
  // The template's extensions are replaced as a whole, because the reader reports the values the
  // writer filled in. The ProgressivoInvio is the invoice number without its signs: "RE-2024-0815"
  // gives "RE20240815".
  I.Extensions = {{"IT.Formato", "FPR12"},
                  {"IT.ProgressivoInvio", "RE20240815"},
                  {"IT.CodiceDestinatario", std::string(C.BuyerCountry) == "IT" ? "0000000" : "XXXXXXX"},
                  {"IT.RegimeFiscale", "RF01"},
                  {"IT.TipoDocumento", credit ? "TD04" : "TD01"},
                  {"IT.EsigibilitaIVA", "I"}};
  // Only seller and buyer are visited, so a tax representative is expected back as the template
  // has it.
  for (TeiParty* p : {I.Seller.get(), I.Buyer.get()}) {
    // Outside Italy the post code becomes a placeholder and the province is not written.
    if (p->Address->CountryCode != "IT") {
      p->Address->PostCode = "00000";
      p->Address->Subdivision.clear();
    }
  }
  // There is no room for the buyer's contact. The seller's phone and e-mail are carried and
  // therefore stay as they are.
  I.Buyer->Contact->Phone.clear();
  I.Buyer->Contact->Email.clear();
  for (auto& l : I.Lines())
    for (auto& a : l->AllowanceCharges) a->Reason = a->IsCharge ? "Maggiorazione" : "Sconto";
  // The reason is not written, and the reader puts in a fixed word according to the direction. At
  // document level the category and the rate are lost as well, which is not so for the lines.
  for (auto& a : I.AllowanceCharges) {
    a->Reason = a->IsCharge ? "Maggiorazione" : "Sconto";
    a->VatCategory.clear();
    a->VatRate = TeiDecimal();
  }
  for (auto& v : I.VatBreakdown)
    if (!v->ExemptionCode.empty()) {
      // As the code has no element of its own, it is appended to the reason with a space and stays
      // there after reading.
      v->ExemptionReason += " " + v->ExemptionCode;
      v->ExemptionCode.clear();
    }
  // An attachment has a name but no id, so the reader uses the name for both.
  for (auto& d : I.AdditionalDocuments) d->Id = d->FileName;
  return e;
}

// Writes, reads and writes again for each case of the table, with the losses of Expected applied
// before the comparison. Changes to the writer that drop one more field show up in the dump.
TEST(FatturaPA, RoundTripsKeepEveryCarriedField) {
  for (const TNationalCase& c : NationalCases("IT", "DE")) {
    SCOPED_TRACE(c.Name);
    const auto inv = MakeNationalInvoice(c);
    V notes;
    auto doc = EiWriteFatturaPA(*inv, &notes);
    // The message is only evaluated when the check fails, and then there is at least one note, so
    // front() is not called on an empty vector.
    EXPECT_TRUE(notes.empty()) << notes.front();
    const std::string first = doc->SaveToString(true);
    // Reads the reparsed document and not the writer's own tree.
    const auto back = EiReadFatturaPA(*Reparse(*doc));
    EXPECT_EQ(DumpNational(*back), DumpNational(*Expected(c)));
    // What was read writes the same file again.
    EXPECT_EQ(EiWriteFatturaPA(*back, nullptr)->SaveToString(true), first);
  }
}

// Pins fields that the syntax drops or merges. If one of them is carried one day, this test fails
// first and Expected has to follow.
TEST(FatturaPA, StatedLossesAreLosses) {
  TNationalCase c = NationalCases("IT", "DE")[0];
  auto inv = MakeNationalInvoice(c);
  inv->Notes[0].SubjectCode = "AAI";
  // The file wants a running number, so the line's own id is replaced by its position, here 1.
  inv->Lines()[0]->Id = "L-7";
  // Name and description are joined with " - ". The reader leaves the text whole, since a name may
  // contain the same characters, so the description comes back empty.
  inv->Lines()[0]->ItemDescription = "Projektphase 2";
  inv->Lines()[0]->BuyerItemId = "K-1";
  inv->BuyerReference = "LEITWEG";
  // Of the seller's contact only the name is lost.
  inv->Seller->Contact->Name = "Anna";
  const auto back = EiReadFatturaPA(*Reparse(*EiWriteFatturaPA(*inv, nullptr)));
  EXPECT_EQ(back->Notes[0].SubjectCode, "");
  EXPECT_EQ(back->Lines()[0]->Id, "1");
  EXPECT_EQ(back->Lines()[0]->ItemName, "Beratung - Projektphase 2");
  EXPECT_EQ(back->Lines()[0]->ItemDescription, "");
  EXPECT_EQ(back->Lines()[0]->BuyerItemId, "");
  EXPECT_EQ(back->BuyerReference, "");
  EXPECT_EQ(back->Seller->Contact->Name, "");
}

// Pins both directions of each map together with the value for unknown input. The lookups are
// case-sensitive, as "td04" and "e" show.
TEST(FatturaPA, CodeMaps) {
  // Everything outside the four types with a row of their own becomes TD01. A corrected invoice
  // 384 is among them and is therefore read back as 380.
  const std::pair<const char*, const char*> tipo[] = {{"380", "TD01"}, {"386", "TD02"}, {"381", "TD04"},
                                                      {"383", "TD05"}, {"384", "TD01"}, {"389", "TD01"},
                                                      {"326", "TD01"}, {"875", "TD01"}, {"396", "TD01"},
                                                      {"", "TD01"}};
  for (const auto& [in, out] : tipo) EXPECT_EQ(EiFatturaTipoDocumento(in), out) << in;
  // MP05 is the bank transfer and also the fallback, so 97 and an empty code end there.
  const std::pair<const char*, const char*> modalita[] = {
      {"10", "MP01"}, {"20", "MP02"}, {"30", "MP05"}, {"31", "MP05"}, {"58", "MP05"}, {"42", "MP05"},
      {"48", "MP08"}, {"54", "MP08"}, {"55", "MP08"}, {"59", "MP19"}, {"49", "MP16"}, {"", "MP05"}, {"97", "MP05"}};
  for (const auto& [in, out] : modalita) EXPECT_EQ(EiFatturaModalitaPagamento(in), out) << in;
  // An empty result means that no Natura applies, which is right for S. An unknown category gives
  // the same empty text, so the caller cannot tell the two apart from the result.
  const std::pair<const char*, const char*> natura[] = {{"E", "N4"},   {"O", "N2.2"},   {"G", "N3.1"}, {"K", "N3.2"},
                                                        {"Z", "N3.6"}, {"AE", "N6.9"}, {"S", ""},     {"e", ""}};
  for (const auto& [in, out] : natura) EXPECT_EQ(EiFatturaNatura(in), out) << in;
  // TD03 reads as 386 like TD02, but 386 is mapped to TD02 on the way out.
  const std::pair<const char*, const char*> type[] = {{"TD04", "381"}, {"TD02", "386"}, {"TD03", "386"},
                                                      {"TD05", "383"}, {"TD01", "380"}, {"TD06", "380"},
                                                      {"", "380"},     {"td04", "380"}};
  for (const auto& [in, out] : type) EXPECT_EQ(EiFatturaTypeCode(in), out) << in;
  // MP19, MP20 and MP21 all read as 59, of which only MP19 is what the map above writes for it.
  const std::pair<const char*, const char*> means[] = {{"MP01", "10"}, {"MP02", "20"}, {"MP08", "48"},
                                                       {"MP19", "59"}, {"MP20", "59"}, {"MP21", "59"},
                                                       {"MP16", "49"}, {"MP05", "58"}, {"", "58"}};
  for (const auto& [in, out] : means) EXPECT_EQ(EiFatturaMeansCode(in), out) << in;
  // N3.1 and N3.2 have categories of their own, the other N3 values and N5 fall to Z, and N6.3 is
  // recognised as AE like the N6.9 the writer uses. What is left, such as N1 and N7, becomes O.
  const std::pair<const char*, const char*> category[] = {{"", "S"},      {"N4", "E"},    {"N3.1", "G"}, {"N3.2", "K"},
                                                          {"N3.5", "Z"},  {"N3.6", "Z"},  {"N3", "Z"},   {"N5", "Z"},
                                                          {"N6.3", "AE"}, {"N2.1", "O"},  {"N1", "O"},   {"N7", "O"}};
  for (const auto& [in, out] : category) EXPECT_EQ(EiFatturaCategory(in), out) << in;
}

// Characters beyond Latin-1 are replaced or become a question mark, control characters such as tab
// and line break turn into spaces, and the result is cut to a length.
TEST(FatturaPA, TextCleaning) {
  // The second literal is split before the letter d because a hex escape takes in as many hex
  // digits as follow, and d is one. The euro row shows the order of the steps: two signs become
  // EUREUR first and are then cut to four characters. The row with limit 2 shows that characters
  // are counted and not UTF-8 bytes.
  const std::tuple<const char*, int, const char*> cases[] = {
      {"Caff\xC3\xA8 \xE2\x82\xAC 5", 80, "Caff\xC3\xA8 EUR 5"},
      {"\xC5\x82\xC3\xB3" "d\xC5\xBA", 80, "?\xC3\xB3" "d?"},
      {"a\tb\nc\rd", 80, "a b c d"},
      {"\xE2\x80\x9Cx\xE2\x80\x9D \xE2\x80\x98y\xE2\x80\x99 \xE2\x80\x93 \xE2\x80\xA6", 80, "\"x\" 'y' - ..."},
      {"\xE2\x82\xAC\xE2\x82\xAC", 4, "EURE"},
      {"\xC3\xA4\xC3\xB6\xC3\xBC", 2, "\xC3\xA4\xC3\xB6"},
      {"\x7F", 5, "?"},
  };
  for (const auto& [in, max, out] : cases) EXPECT_EQ(EiFatturaClean(in, max), out) << in;
}

// Checks how the recipient code and the format are derived, how the running number is made from
// the invoice number, and what stands in for missing data of the parties.
TEST(FatturaPAWriter, TransmissionAndParties) {
  // Without a usable address the code is seven zeros for Italy and seven X for abroad, and an
  // empty country counts as Italy. Six characters go with FPA12 and seven with FPR12. In the last
  // row the extension wins over the address.
  struct TCase {
    const char* Scheme;
    const char* Address;
    const char* Country;
    const char* Extension;
    const char* Codice;
    const char* Formato;
  } cases[] = {
      {"0201", "ab12cd", "IT", nullptr, "AB12CD", "FPA12"},
      {"0205", "abc1234", "IT", nullptr, "ABC1234", "FPR12"},
      {"EM", "x@y.it", "DE", nullptr, "XXXXXXX", "FPR12"},
      {"", "", "IT", nullptr, "0000000", "FPR12"},
      {"", "", "", nullptr, "0000000", "FPR12"},
      {"0201", "ab12cd", "IT", "UFXYZ9", "UFXYZ9", "FPA12"},
  };
  for (const TCase& c : cases) {
    auto inv = MakeNationalInvoice(NationalCases("IT", "DE")[0]);
    inv->Buyer->ElectronicAddress = TeiId::Create(c.Address, c.Scheme);
    inv->Buyer->Address->CountryCode = c.Country;
    // A row without extension holds a null pointer, which must not be assigned to a std::string.
    if (c.Extension) inv->Extensions["IT.CodiceDestinatario"] = c.Extension;
    const auto d = EiWriteFatturaPA(*inv, nullptr);
    EXPECT_EQ(TextAt(*d, Hp("DatiTrasmissione/CodiceDestinatario")), c.Codice) << c.Address;
    EXPECT_EQ(TextAt(*d, Hp("DatiTrasmissione/FormatoTrasmissione")), c.Formato);
    // The root repeats the format in its attribute, so the two have to change together.
    EXPECT_EQ(d->Root()->Attr("versione"), c.Formato);
  }
  // Signs are removed, then the text is cut to ten characters: "1234567890123" gives "1234567890".
  // If nothing is left the number is 1, so the element is not empty.
  const std::pair<const char*, const char*> progressivo[] = {
      {"RE-2024/0815", "RE20240815"}, {"1234567890123", "1234567890"}, {"--", "1"}, {"", "1"}};
  for (const auto& [id, out] : progressivo) {
    auto inv = MakeNationalInvoice(NationalCases("IT", "DE")[0]);
    inv->Id = id;
    EXPECT_EQ(TextAt(*EiWriteFatturaPA(*inv, nullptr), Hp("DatiTrasmissione/ProgressivoInvio")), out) << id;
  }

  // A German seller: no CAP, no Provincia; a buyer without any id and without country.
  auto inv = MakeNationalInvoice(NationalCases("IT", "DE")[0]);
  FillNationalParty(*inv->Seller, "DE", "Verkauf \xE2\x82\xAC GmbH \xC5\x82");
  // The template's buyer has no legal registration either, so clearing the VAT id leaves nothing
  // to identify the buyer by.
  inv->Buyer->VatId.clear();
  inv->Buyer->Address->CountryCode.clear();
  V notes;
  auto d = EiWriteFatturaPA(*inv, &notes);
  EXPECT_EQ(TextAt(*d, Hp("CedentePrestatore/Sede/CAP")), "00000");
  EXPECT_EQ(TextAt(*d, Hp("CedentePrestatore/Sede/Provincia")), "<missing>");
  EXPECT_EQ(TextAt(*d, Hp("CedentePrestatore/Sede/Nazione")), "DE");
  EXPECT_EQ(TextAt(*d, Hp("CedentePrestatore/DatiAnagrafici/Anagrafica/Denominazione")), "Verkauf EUR GmbH ?");
  // The placeholder pair 99 and 999999999 is written and the note tells the caller about it. The
  // country of the address falls back to IT independently of that.
  EXPECT_EQ(TextAt(*d, Hp("CessionarioCommittente/DatiAnagrafici/IdFiscaleIVA/IdPaese")), "99");
  EXPECT_EQ(TextAt(*d, Hp("CessionarioCommittente/DatiAnagrafici/IdFiscaleIVA/IdCodice")), "999999999");
  EXPECT_EQ(TextAt(*d, Hp("CessionarioCommittente/Sede/Nazione")), "IT");
  EXPECT_EQ(notes, V{"FatturaPA verlangt USt-IdNr. oder Codice Fiscale des Käufers."});
  // A legal registration stands in for the VAT id as Codice Fiscale, cut to 16.
  inv->Buyer->LegalRegistration = TeiId::Create("RSSMRA80A01F205XABC", "");
  d = EiWriteFatturaPA(*inv, nullptr);
  EXPECT_EQ(TextAt(*d, Hp("CessionarioCommittente/DatiAnagrafici/CodiceFiscale")), "RSSMRA80A01F205X");
  EXPECT_EQ(TextAt(*d, Hp("CessionarioCommittente/DatiAnagrafici/IdFiscaleIVA")), "<missing>");
}

// Changes the third case of the table so that unit prices, discounts per unit, Natura and payments
// can be checked by hand.
TEST(FatturaPAWriter, BodyValues) {
  auto inv = MakeNationalInvoice(NationalCases("IT", "DE")[2]);
  inv->Notes.clear();
  // A Causale holds at most 200 characters, so 450 are spread over three elements of 200, 200 and
  // 50.
  inv->AddNote(std::string(450, 'x'), "AAI");
  TeiInvoiceLine& l1 = *inv->Lines()[0];
  l1.Quantity = NDec("3");
  l1.NetPrice = NDec("10");
  // The price applies to two units. The file wants it for one: 10 / 2 = 5.00, and the quantity of
  // 3 is left alone.
  l1.PriceBaseQuantity = NDec("2");
  TeiInvoiceLine& l2 = *inv->Lines()[1];
  // A line's discount is written per unit, so 1.50 is divided by the quantity of 3 to give 0.50.
  // The quantity is negative on purpose: the sign must not get into the discount.
  l2.Quantity = NDec("-3");
  l2.AllowanceCharges[0]->Amount = NDec("1.50");
  inv->Lines()[2]->VatCategory = "Z";
  // The new line is the fourth one. It has no rate, and S has no Natura of its own in the map, so
  // N2.2 is filled in.
  inv->AddLine()->VatCategory = "S";  // 0 % without table entry
  inv->VatBreakdown[0]->ExemptionReason = "Esente art. 10";
  inv->VatBreakdown[0]->ExemptionCode = "VATEX-EU-132";
  const auto d = EiWriteFatturaPA(*inv, nullptr);
  EXPECT_EQ(Count(*d, Bp("DatiGenerali/DatiGeneraliDocumento"), "Causale"), 3);
  EXPECT_EQ(TextAt(*d, Bp("DatiGenerali/DatiGeneraliDocumento/Causale[2]")), std::string(50, 'x'));
  // At document level the amount is written as it is, without a division.
  EXPECT_EQ(TextAt(*d, Bp("DatiGenerali/DatiGeneraliDocumento/ScontoMaggiorazione/Importo")), "10.00");
  EXPECT_EQ(TextAt(*d, Bp("DatiGenerali/DatiGeneraliDocumento/ScontoMaggiorazione[1]/Tipo")), "MG");
  EXPECT_EQ(TextAt(*d, Bp("DatiBeniServizi/DettaglioLinee/PrezzoUnitario")), "5.00");
  EXPECT_EQ(TextAt(*d, Bp("DatiBeniServizi/DettaglioLinee/Quantita")), "3.00");
  EXPECT_EQ(TextAt(*d, Bp("DatiBeniServizi/DettaglioLinee/Natura")), "<missing>");
  EXPECT_EQ(TextAt(*d, Bp("DatiBeniServizi/DettaglioLinee[1]/ScontoMaggiorazione/Importo")), "0.50");
  EXPECT_EQ(TextAt(*d, Bp("DatiBeniServizi/DettaglioLinee[1]/ScontoMaggiorazione/Percentuale")), "10.00");
  EXPECT_EQ(TextAt(*d, Bp("DatiBeniServizi/DettaglioLinee[2]/Natura")), "N3.6");
  EXPECT_EQ(TextAt(*d, Bp("DatiBeniServizi/DettaglioLinee[3]/Natura")), "N2.2");
  EXPECT_EQ(TextAt(*d, Bp("DatiBeniServizi/DettaglioLinee[3]/NumeroLinea")), "4");
  EXPECT_EQ(TextAt(*d, Bp("DatiBeniServizi/DatiRiepilogo/RiferimentoNormativo")), "Esente art. 10 VATEX-EU-132");
  // EsigibilitaIVA is written for the first summary but not for the third, which has a Natura
  // instead.
  EXPECT_EQ(TextAt(*d, Bp("DatiBeniServizi/DatiRiepilogo/EsigibilitaIVA")), "I");
  EXPECT_EQ(TextAt(*d, Bp("DatiBeniServizi/DatiRiepilogo[2]/EsigibilitaIVA")), "<missing>");
  EXPECT_EQ(TextAt(*d, Bp("DatiBeniServizi/DatiRiepilogo[2]/Natura")), "N4");
  EXPECT_EQ(Count(*d, Bp("DatiPagamento"), "DettaglioPagamento"), 2);
  // The whole amount stands at the first account and the second gets 0.00. The reader adds up the
  // instalments, so writing 203.40 twice would double the payable amount.
  EXPECT_EQ(TextAt(*d, Bp("DatiPagamento/DettaglioPagamento/ImportoPagamento")), "203.40");
  EXPECT_EQ(TextAt(*d, Bp("DatiPagamento/DettaglioPagamento[1]/ImportoPagamento")), "0.00");
  EXPECT_EQ(TextAt(*d, Bp("DatiPagamento/DettaglioPagamento[1]/IBAN")), "DE02120300000000202051");
  // A8 keeps up to eight digits and at least two.
  const std::pair<const char*, const char*> a8[] = {
      {"1", "1.00"}, {"1.5", "1.50"}, {"1.125", "1.125"}, {"0.123456789", "0.12345679"}, {"-2.000000005", "-2.00000001"}};
  for (const auto& [in, out] : a8) {
    inv->Lines()[0]->NetAmount = NDec(in);
    EXPECT_EQ(TextAt(*EiWriteFatturaPA(*inv, nullptr), Bp("DatiBeniServizi/DettaglioLinee/PrezzoTotale")), out);
  }
}

// Two lines with sublines and two documents that are only links must give one note for each kind.
// The order is fixed too, because the whole vector is compared.
TEST(FatturaPAWriter, NotesVerbatimOncePerCall) {
  auto inv = MakeNationalInvoice(NationalCases("IT", "DE")[1]);
  inv->Buyer->VatId.clear();
  for (int i = 0; i < 2; ++i) {
    inv->Lines()[i]->SubLines.push_back(std::make_unique<TeiInvoiceLine>());
    inv->AddDocument()->ExternalUri = "https://example.com/" + std::to_string(i);
  }
  // The entry put in beforehand shows that the writer appends to the caller's list and does not
  // clear it.
  V notes{"schon da"};
  const std::string with = EiWriteFatturaPA(*inv, &notes)->SaveToString(true);
  EXPECT_EQ(notes, (V{"schon da", "FatturaPA verlangt USt-IdNr. oder Codice Fiscale des Käufers.",
                      "Unterpositionen werden in FatturaPA nicht abgebildet.",
                      "Anhänge ohne Inhalt (nur Verweis) werden in FatturaPA nicht abgebildet."}));
  // Notes are only a report: without a list the same file is written.
  EXPECT_EQ(EiWriteFatturaPA(*inv, nullptr)->SaveToString(true), with);
  // An invoice without any content is still written and does not throw. What it lacks is reported
  // in the notes.
  TeiInvoice empty;
  V none;
  EiWriteFatturaPA(empty, &none);
  EXPECT_EQ(none, (V{"FatturaPA verlangt USt-IdNr. oder Codice Fiscale des Käufers.",
                     "FatturaPA verlangt mindestens eine Position."}));
}

// The root's name must match exactly, and the namespace must go on below docs/xsd/fatture, in any
// case of letters and for more than one version.
TEST(FatturaPA, RootTest) {
  const std::tuple<const char*, const char*, bool> cases[] = {
      {"FatturaElettronica", "http://ivaservizi.agenziaentrate.gov.it/docs/xsd/fatture/v1.2", true},
      {"FatturaElettronica", "http://ivaservizi.agenziaentrate.gov.it/docs/xsd/fatture/v1.0", true},
      {"FatturaElettronica", "HTTP://IVASERVIZI.AGENZIAENTRATE.GOV.IT/DOCS/XSD/FATTURE/V1.2", true},
      {"FatturaElettronica", "http://ivaservizi.agenziaentrate.gov.it/docs/xsd/", false},
      {"FatturaElettronica", "http://www.fatturapa.gov.it/sdi/fatturapa/v1.1", false},
      {"fatturaElettronica", "http://ivaservizi.agenziaentrate.gov.it/docs/xsd/fatture/v1.2", false},
      {"Invoice", "http://ivaservizi.agenziaentrate.gov.it/docs/xsd/fatture/v1.2", false},
  };
  for (const auto& [name, ns, ok] : cases) {
    TeiXmlDocument d;
    d.CreateRoot(ns, name);
    EXPECT_EQ(EiIsFatturaPA(&d), ok) << name << " " << ns;
    if (ok) {
      // The guideline is the same constant for the older 1.0 namespace as well.
      EXPECT_EQ(EiReadFatturaPA(d)->GuidelineId, kEiFatturaPASpecification);
    } else {
      // EXPECT_THROW would not look at the message, so the exception is caught here and a call
      // that returns is reported as a failure.
      try {
        EiReadFatturaPA(d);
        ADD_FAILURE() << ns;
      } catch (const EeiXmlError& e) {
        EXPECT_STREQ(e.what(), "Keine FatturaPA-Datei");
      }
    }
  }
  // A document without a root and no document at all are both answered with no.
  TeiXmlDocument none;
  EXPECT_FALSE(EiIsFatturaPA(&none));
  EXPECT_FALSE(EiIsFatturaPA(nullptr));
}

// Another producer: prefix "ns3", the 1.0 namespace in capitals, a Nome/Cognome buyer, house
// numbers, two bodies, instalments, codes of all kinds.
const char* const kForeign = R"(<?xml version="1.0" encoding="UTF-8"?>
<ns3:FatturaElettronica xmlns:ns3="HTTP://ivaservizi.agenziaentrate.gov.it/docs/xsd/fatture/v1.0" versione="FPA12">
 <FatturaElettronicaHeader>
  <DatiTrasmissione><ProgressivoInvio>00042</ProgressivoInvio><CodiceDestinatario>ABC123</CodiceDestinatario>
   <PECDestinatario>a@pec.it</PECDestinatario></DatiTrasmissione>
  <CedentePrestatore><DatiAnagrafici><IdFiscaleIVA><IdPaese>IT</IdPaese><IdCodice>01234567890</IdCodice></IdFiscaleIVA>
   <CodiceFiscale>01234567890</CodiceFiscale><Anagrafica><Denominazione>Alfa SpA</Denominazione></Anagrafica>
   <RegimeFiscale>RF19</RegimeFiscale></DatiAnagrafici>
   <Sede><Indirizzo>Via Po</Indirizzo><NumeroCivico>12</NumeroCivico><CAP>00100</CAP><Comune>Roma</Comune>
   <Provincia>RM</Provincia><Nazione>IT</Nazione></Sede>
   <Contatti><Telefono>06123</Telefono><Email>a@b.it</Email></Contatti></CedentePrestatore>
  <RappresentanteFiscale><DatiAnagrafici><IdFiscaleIVA><IdPaese>IT</IdPaese><IdCodice>999</IdCodice></IdFiscaleIVA>
   <Anagrafica><Denominazione>Rep Srl</Denominazione></Anagrafica></DatiAnagrafici></RappresentanteFiscale>
  <CessionarioCommittente><DatiAnagrafici><CodiceFiscale>RSSMRA80A01F205X</CodiceFiscale>
   <Anagrafica><Nome>Mario</Nome><Cognome>Rossi</Cognome></Anagrafica></DatiAnagrafici>
   <Sede><Indirizzo>Via Nuova</Indirizzo><CAP>20100</CAP><Comune>Milano</Comune><Nazione>IT</Nazione></Sede>
  </CessionarioCommittente>
 </FatturaElettronicaHeader>
 <FatturaElettronicaBody>
  <DatiGenerali><DatiGeneraliDocumento><TipoDocumento>TD02</TipoDocumento><Divisa>EUR</Divisa>
   <Data>2024-05-02</Data><Numero>7/A</Numero>
   <ScontoMaggiorazione><Tipo>SC</Tipo><Percentuale>5.00</Percentuale><Importo>2.345</Importo></ScontoMaggiorazione>
   <ImportoTotaleDocumento>100.00</ImportoTotaleDocumento><Causale>Acconto</Causale></DatiGeneraliDocumento>
   <DatiOrdineAcquisto><IdDocumento>OA-1</IdDocumento><CodiceCUP>CUP1</CodiceCUP><CodiceCIG>CIG1</CodiceCIG></DatiOrdineAcquisto>
   <DatiFattureCollegate><IdDocumento>F-1</IdDocumento><Data>2024-01-01</Data></DatiFattureCollegate>
   <DatiDDT><NumeroDDT>D-9</NumeroDDT><DataDDT>2024-04-30</DataDDT></DatiDDT>
  </DatiGenerali>
  <DatiBeniServizi>
   <DettaglioLinee><NumeroLinea>1</NumeroLinea>
    <CodiceArticolo><CodiceTipo>EAN</CodiceTipo><CodiceValore>4000001</CodiceValore></CodiceArticolo>
    <CodiceArticolo><CodiceTipo>SID0088</CodiceTipo><CodiceValore>GLN1</CodiceValore></CodiceArticolo>
    <CodiceArticolo><CodiceTipo>INTERNO</CodiceTipo><CodiceValore>K-1</CodiceValore></CodiceArticolo>
    <Descrizione>Servizio - dettaglio</Descrizione><PrezzoUnitario>80.00</PrezzoUnitario>
    <ScontoMaggiorazione><Tipo>MG</Tipo><Importo>0.50</Importo></ScontoMaggiorazione>
    <PrezzoTotale>80.504</PrezzoTotale><AliquotaIVA>0.00</AliquotaIVA><Natura>N2.1</Natura>
    <AltriDatiGestionali><TipoDato>ALTRO</TipoDato><RiferimentoTesto>x</RiferimentoTesto></AltriDatiGestionali>
    <AltriDatiGestionali><TipoDato>NOTA</TipoDato><RiferimentoTesto>Nota 1</RiferimentoTesto></AltriDatiGestionali>
   </DettaglioLinee>
   <DatiRiepilogo><AliquotaIVA>0.00</AliquotaIVA><Natura>N2.1</Natura><ImponibileImporto>80.00</ImponibileImporto>
    <Imposta>0.00</Imposta></DatiRiepilogo>
   <DatiRiepilogo><AliquotaIVA>22.00</AliquotaIVA><ImponibileImporto>10.00</ImponibileImporto>
    <Imposta>2.20</Imposta><EsigibilitaIVA>S</EsigibilitaIVA></DatiRiepilogo>
  </DatiBeniServizi>
  <DatiPagamento><CondizioniPagamento>TP01</CondizioniPagamento>
   <DettaglioPagamento><Beneficiario>Alfa</Beneficiario><ModalitaPagamento>MP05</ModalitaPagamento>
    <DataScadenzaPagamento>2024-06-01</DataScadenzaPagamento><ImportoPagamento>60.00</ImportoPagamento>
    <IBAN>IT60X0542811101000000123456</IBAN><CodicePagamento>C1</CodicePagamento></DettaglioPagamento>
   <DettaglioPagamento><ModalitaPagamento>MP12</ModalitaPagamento>
    <DataScadenzaPagamento>2024-07-01</DataScadenzaPagamento><ImportoPagamento>40.00</ImportoPagamento></DettaglioPagamento>
  </DatiPagamento>
  <Allegati><NomeAttachment>a.pdf</NomeAttachment><FormatoAttachment>PDF</FormatoAttachment>
   <Attachment>SGVs
bG8=</Attachment></Allegati>
  <Allegati><NomeAttachment>b</NomeAttachment><Attachment>not base64!</Attachment></Allegati>
 </FatturaElettronicaBody>
 <FatturaElettronicaBody><DatiGenerali><DatiGeneraliDocumento><Numero>SECOND</Numero></DatiGeneraliDocumento></DatiGenerali></FatturaElettronicaBody>
</ns3:FatturaElettronica>)";

// Reads the literal above. Its expectations depend on single values in that text, so both have to
// be edited together.
TEST(FatturaPAReader, OtherProducersHabits) {
  const auto I = EiReadFatturaPA(*TeiXmlDocument::ParseString(kForeign));
  // The number comes from the first body, and the one named SECOND must not replace it.
  EXPECT_EQ(I->Id, "7/A");
  EXPECT_EQ(I->TypeCode, "386");
  EXPECT_EQ(I->GuidelineId, kEiFatturaPASpecification);
  EXPECT_EQ(I->Extensions.at("IT.Formato"), "FPA12");
  EXPECT_EQ(I->Extensions.at("IT.PECDestinatario"), "a@pec.it");
  EXPECT_EQ(I->Extensions.at("IT.RegimeFiscale"), "RF19");
  EXPECT_EQ(I->Extensions.at("IT.CodiceCUP"), "CUP1");
  // The first summary has no such element, so the value is that of the second.
  EXPECT_EQ(I->Extensions.at("IT.EsigibilitaIVA"), "S");
  EXPECT_EQ(I->Buyer->ElectronicAddress.Value, "ABC123");
  // A code of six characters is taken as scheme 0201, the reverse of what the writer does.
  EXPECT_EQ(I->Buyer->ElectronicAddress.Scheme, "0201");
  EXPECT_EQ(I->Buyer->Name, "Mario Rossi");
  // The buyer's Codice Fiscale becomes the legal registration, from where the writer takes it
  // again. The seller's goes into the tax registration, as checked below.
  EXPECT_EQ(I->Buyer->LegalRegistration.Value, "RSSMRA80A01F205X");
  EXPECT_EQ(I->Buyer->VatId, "");
  // The house number has its own element in the file and is appended to the street.
  EXPECT_EQ(I->Seller->Address->Line1, "Via Po 12");
  EXPECT_EQ(I->Seller->TaxRegistrationId, "01234567890");
  EXPECT_EQ(I->TaxRepresentative->VatId, "IT999");
  // Amounts are rounded to two places on reading, 2.345 to 2.35. The line total of 80.504 below
  // becomes 80.5 in the same way.
  EXPECT_EQ(I->AllowanceCharges[0]->Amount.ToString(), "2.35");
  EXPECT_EQ(I->AllowanceCharges[0]->Reason, "Sconto");
  const TeiInvoiceLine& L = *I->Lines()[0];
  // The type "SID" followed by digits names the scheme. The EAN entry in front of it is not what
  // becomes the standard item id.
  EXPECT_EQ(L.StandardItemId.Value, "GLN1");
  EXPECT_EQ(L.StandardItemId.Scheme, "0088");
  EXPECT_EQ(L.BuyerItemId, "K-1");
  EXPECT_EQ(L.ItemName, "Servizio - dettaglio");
  // The line has no quantity, so it counts as one piece. The surcharge per unit of 0.50 is
  // therefore also the amount of the line.
  EXPECT_EQ(L.Quantity.ToString(), "1");
  EXPECT_EQ(L.UnitCode, "C62");
  EXPECT_EQ(L.AllowanceCharges[0]->Amount.ToString(), "0.5");
  EXPECT_TRUE(L.AllowanceCharges[0]->IsCharge);
  EXPECT_EQ(L.NetAmount.ToString(), "80.5");
  EXPECT_EQ(L.VatCategory, "O");
  // Only entries of the type NOTA are taken as a note. The ALTRO entry before it is passed over.
  EXPECT_EQ(L.Note, "Nota 1");
  // Without a legal text the Natura itself serves as the reason. The taxed summary has no Natura
  // and gets none.
  EXPECT_EQ(I->VatBreakdown[0]->ExemptionReason, "Natura N2.1");
  EXPECT_EQ(I->VatBreakdown[1]->ExemptionReason, "");
  // Instalments of 60.00 and 40.00 add up to the payable amount; nothing was prepaid.
  EXPECT_EQ(I->PayableAmount.ToString(2), "100.00");
  EXPECT_TRUE(I->PrepaidAmount.IsEmpty());
  EXPECT_EQ(I->Payment->MeansCode, "58");
  EXPECT_EQ(DText(I->TaxInclusiveAmount), "100");
  EXPECT_EQ(EiIsoDate(I->DueDate), "2024-06-01");
  // The second instalment has no IBAN and so adds no account, though its amount still counts. Due
  // date and means are those of the first.
  EXPECT_EQ(I->Payment->CreditTransfers.size(), 1u);
  EXPECT_EQ(I->Payment->CreditTransfers[0].AccountName, "Alfa");
  EXPECT_EQ(EiIsoDate(I->ActualDeliveryDate), "2024-04-30");
  ASSERT_EQ(I->AdditionalDocuments.size(), 2u);
  EXPECT_EQ(ToString(I->AdditionalDocuments[0]->Content), "Hello");
  EXPECT_EQ(I->AdditionalDocuments[0]->MimeCode, "application/pdf");
  // Content that is not base64 gives an empty document and no error. The missing format leaves the
  // MIME type ending at its slash.
  EXPECT_TRUE(I->AdditionalDocuments[1]->Content.empty());
  EXPECT_EQ(I->AdditionalDocuments[1]->MimeCode, "application/");
  EXPECT_EQ(I->Notes.size(), 1u);
  // This total is the sum of the lines, while the 90 below comes from the summaries, 80.00 +
  // 10.00. The file's own figures need not agree, and both are kept.
  EXPECT_EQ(DText(I->LineTotal), "80.5");
  EXPECT_EQ(DText(I->TaxExclusiveAmount), "90");
  EXPECT_EQ(DText(I->AllowanceTotal), "2.35");
  // Without a surcharge at document level the sum stays empty and is not set to zero.
  EXPECT_TRUE(I->ChargeTotal.IsEmpty());
}

// Reads small files to show how the destination code becomes an address and how totals are worked
// out when the file does not state them.
TEST(FatturaPAReader, TotalsAndDestinationCodes) {
  // The length decides the scheme, six for 0201 and seven for 0205. The two fillers of seven
  // characters and a code of another length yield no address.
  const std::tuple<const char*, const char*, const char*> codes[] = {
      {"ABC123", "ABC123", "0201"}, {"ABC1234", "ABC1234", "0205"}, {"0000000", "", ""},
      {"XXXXXXX", "", ""},          {"ABCDE", "", ""},              {"", "", ""}};
  for (const auto& [code, value, scheme] : codes) {
    const std::string xml = "<p:FatturaElettronica xmlns:p=\"" + kNs +
                            "\"><FatturaElettronicaHeader><DatiTrasmissione><CodiceDestinatario>" + code +
                            "</CodiceDestinatario></DatiTrasmissione></FatturaElettronicaHeader>"
                            "<FatturaElettronicaBody><DatiBeniServizi><DatiRiepilogo><ImponibileImporto>10</ImponibileImporto>"
                            "<Imposta>2.2</Imposta></DatiRiepilogo></DatiBeniServizi>"
                            "<DatiPagamento><DettaglioPagamento><ImportoPagamento>12.00</ImportoPagamento></DettaglioPagamento>"
                            "<DettaglioPagamento><ImportoPagamento>abc</ImportoPagamento></DettaglioPagamento>"
                            "</DatiPagamento></FatturaElettronicaBody></p:FatturaElettronica>";
    const auto I = EiReadFatturaPA(*TeiXmlDocument::ParseString(xml));
    EXPECT_EQ(I->Buyer->ElectronicAddress.Value, value) << code;
    EXPECT_EQ(I->Buyer->ElectronicAddress.Scheme, scheme) << code;
    // The raw code is kept even if it is a filler or empty. at() would throw if the key were
    // absent.
    EXPECT_EQ(I->Extensions.at("IT.CodiceDestinatario"), code);
    // Without ImportoTotaleDocumento the total comes from the summaries.
    EXPECT_EQ(DText(I->TaxInclusiveAmount), "12.2");
    EXPECT_EQ(DText(I->PayableAmount), "12");
    // The prepaid amount is the gap between total and instalments. The total is 10 + 2.2 = 12.2,
    // the instalments give 12.00 with "abc" counting as zero, and 0.2 remains.
    EXPECT_EQ(DText(I->PrepaidAmount), "0.2");
  }
}

// FatturaPA qualifies only the root, and the reader looks for children without a namespace. A file
// that puts the prefix on its children passes the root test and reads as an empty invoice, without
// an error.
TEST(FatturaPAReader, QualifiedChildrenReadAsEmpty) {
  const std::string xml = "<p:FatturaElettronica xmlns:p=\"" + kNs +
                          "\"><p:FatturaElettronicaHeader><p:DatiTrasmissione><p:CodiceDestinatario>ABC123"
                          "</p:CodiceDestinatario></p:DatiTrasmissione></p:FatturaElettronicaHeader>"
                          "<p:FatturaElettronicaBody><p:DatiGenerali><p:DatiGeneraliDocumento><p:Numero>1</p:Numero>"
                          "</p:DatiGeneraliDocumento></p:DatiGenerali></p:FatturaElettronicaBody></p:FatturaElettronica>";
  const auto I = EiReadFatturaPA(*TeiXmlDocument::ParseString(xml));
  EXPECT_EQ(I->Id, "");
  EXPECT_TRUE(I->Lines().empty());
  EXPECT_TRUE(I->Buyer->IsEmpty());
  EXPECT_EQ(I->TypeCode, "380");
  EXPECT_EQ(I->CurrencyCode, "");
  // The totals are sums over nothing and come out as 0. The Facturae reader differs here and
  // leaves a missing total empty.
  EXPECT_EQ(DText(I->TaxInclusiveAmount), "0");
  EXPECT_EQ(DText(I->PayableAmount), "0");
}

// Builds a file with the given number of lines. Quantity and unit price are malformed on purpose,
// and the caller's amount decides whether the sums come out, count as zero or overflow.
std::string Lines(int ACount, const std::string& AAmount) {
  std::string xml = "<p:FatturaElettronica xmlns:p=\"" + kNs +
                    "\"><FatturaElettronicaBody><DatiBeniServizi>";
  for (int i = 0; i < ACount; ++i)
    xml += "<DettaglioLinee><NumeroLinea>" + std::to_string(i + 1) + "</NumeroLinea><Quantita>x</Quantita>"
           "<PrezzoUnitario>1e5</PrezzoUnitario><PrezzoTotale>" + AAmount + "</PrezzoTotale></DettaglioLinee>";
  return xml + "</DatiBeniServizi></FatturaElettronicaBody></p:FatturaElettronica>";
}

TEST(FatturaPAReader, HostileInput) {
  {
    // The clock starts before the text is built, so building, parsing and reading are all inside
    // the limit.
    const double t0 = CpuSeconds();
    const auto I = EiReadFatturaPA(*TeiXmlDocument::ParseString(Lines(10000, "1.00")));
    EXPECT_EQ(I->Lines().size(), 10000u);
    EXPECT_EQ(DText(I->LineTotal), "10000");
    EXPECT_TRUE(NoHang(t0));
  }
  {
    // Amounts that are no numbers stay empty and count as zero.
    const auto I = EiReadFatturaPA(*TeiXmlDocument::ParseString(Lines(2, "NaN")));
    EXPECT_TRUE(I->Lines()[0]->NetAmount.IsEmpty());
    EXPECT_TRUE(I->Lines()[0]->NetPrice.IsEmpty());
    // An unreadable quantity is treated like a missing one and becomes 1, unlike the unit price,
    // which stays empty.
    EXPECT_EQ(I->Lines()[0]->Quantity.ToString(), "1");
    EXPECT_EQ(DText(I->LineTotal), "0");
  }
  // Two amounts near the decimal's limit overflow their sum: the error passes, nothing leaks.
  EXPECT_THROW(EiReadFatturaPA(*TeiXmlDocument::ParseString(Lines(2, "9000000000000000000"))), EeiDecimalError);
  {
    // The length is a multiple of four, so the text decodes without padding to three quarters of
    // its size, 15 MiB.
    const std::string big(20 * 1024 * 1024, 'A');
    const std::string xml = "<p:FatturaElettronica xmlns:p=\"" + kNs +
                            "\"><FatturaElettronicaBody><Allegati><NomeAttachment>x.bin</NomeAttachment><Attachment>" +
                            big + "</Attachment></Allegati></FatturaElettronicaBody></p:FatturaElettronica>";
    const auto I = EiReadFatturaPA(*TeiXmlDocument::ParseString(xml));
    EXPECT_EQ(I->AdditionalDocuments[0]->Content.size(), big.size() / 4 * 3);
  }
}

// The half-built document is freed on the way out (the sanitizer build checks for leaks).
TEST(FatturaPAWriter, DecimalOverflowPasses) {
  auto inv = MakeNationalInvoice(NationalCases("IT", "DE")[0]);
  // The price is divided by the base quantity, 9000000000000000 / 0.001, a thousand times the
  // value. Both numbers are accepted by NDec outside the EXPECT_THROW, so the error has to come
  // from the write.
  inv->Lines()[0]->NetPrice = NDec("9000000000000000");
  inv->Lines()[0]->PriceBaseQuantity = NDec("0.001");
  EXPECT_THROW(EiWriteFatturaPA(*inv, nullptr), EeiDecimalError);
}

// Adds optional fields to the table's cases so that their elements, too, are held against the
// required order.
TEST(FatturaPAWriter, OutputsPassXmllintAndTheOrderCheck) {
  ZEF_REQUIRE_TOOLS("xmllint");
  ZEF_REQUIRE_PYTHON_MODULE("lxml");
  TTempDir dir;
  std::vector<std::string> files;
  for (const TNationalCase& c : NationalCases("IT", "DE")) {
    auto inv = MakeNationalInvoice(c);
    inv->TaxRepresentative->Name = "Rappresentante";
    inv->TaxRepresentative->VatId = "IT11111111111";
    inv->ContractReference = "C-1";
    inv->ReceivingAdviceReference = "R-1";
    inv->DespatchAdviceReference = "D-1";
    inv->Extensions["IT.CodiceCUP"] = "CUP";
    inv->Extensions["IT.PECDestinatario"] = "x@pec.it";
    inv->Lines()[0]->StandardItemId = TeiId::Create("4000001000005", "0160");
    inv->Lines()[0]->PeriodStart = EiParseDate("2024-03-01");
    inv->Lines()[0]->PeriodEnd = EiParseDate("2024-03-31");
    inv->RoundingAmount = NDec("0.01");
    // The files are named after the cases, so two cases of the same name would overwrite each
    // other.
    files.push_back(dir.File(std::string(c.Name) + ".xml"));
    EiWriteFatturaPA(*inv, nullptr)->SaveToFile(files.back());
  }
  // The checker gets the finished list, so each file has been written before the first one is
  // judged.
  CheckNationalFiles("fatturapa", files);
}

}  // namespace

}  // namespace zefEInvoice_FatturaPA_test
