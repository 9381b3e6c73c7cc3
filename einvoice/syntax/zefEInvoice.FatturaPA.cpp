#include "einvoice/syntax/zefEInvoice.FatturaPA.h"

#include "einvoice/model/zefEInvoice.Model.h"
#include "einvoice/model/zefEInvoice.Util.h"
#include "einvoice/syntax/zefEInvoice.Xml.h"
#include "platform/rtl/zefRtl.Base64.h"
#include "platform/rtl/zefRtl.Unicode.h"

namespace {

using N = TeiXmlNode*;

const char* const kWarnBuyerId = "FatturaPA verlangt USt-IdNr. oder Codice Fiscale des Käufers.";
const char* const kWarnSubLines = "Unterpositionen werden in FatturaPA nicht abgebildet.";
const char* const kWarnReference = "Anhänge ohne Inhalt (nur Verweis) werden in FatturaPA nicht abgebildet.";
const char* const kWarnNoLines = "FatturaPA verlangt mindestens eine Position.";

const TeiCodePair kTipoDocumento[] = {{"380", "TD01"}, {"386", "TD02"}, {"381", "TD04"}, {"383", "TD05"},
                                    {"384", "TD01"}, {"389", "TD01"}, {"326", "TD01"}, {"875", "TD01"}};
const TeiCodePair kModalita[] = {{"10", "MP01"}, {"20", "MP02"}, {"30", "MP05"}, {"31", "MP05"},
                               {"58", "MP05"}, {"42", "MP05"}, {"48", "MP08"}, {"54", "MP08"},
                               {"55", "MP08"}, {"59", "MP19"}, {"49", "MP16"}};
const TeiCodePair kNatura[] = {{"E", "N4"}, {"O", "N2.2"}, {"G", "N3.1"}, {"K", "N3.2"}, {"Z", "N3.6"}, {"AE", "N6.9"}};
const TeiCodePair kTypeCode[] = {{"TD04", "381"}, {"TD02", "386"}, {"TD03", "386"}, {"TD05", "383"}};
const TeiCodePair kMeansCode[] = {{"MP01", "10"}, {"MP02", "20"}, {"MP08", "48"}, {"MP19", "59"},
                                {"MP20", "59"}, {"MP21", "59"}, {"MP16", "49"}};

// ---- writing ----

N Add(N P, const char* AName) { return P->Add("", AName); }
void Text(N P, const char* AName, std::string AText) { P->AddText("", AName, std::move(AText)); }
void Date(N P, const char* AName, TDate ADate) { Text(P, AName, EiIsoDate(ADate)); }
std::string A2(const TeiDecimal& V) { return EiRoundedText(V, 2, 2); }
std::string A8(const TeiDecimal& V) { return EiRoundedText(V, 8, 2); }

std::string Ext(const TeiInvoice& I, const char* AKey, const char* ADefault = "") {
  const auto it = I.Extensions.find(AKey);
  return it == I.Extensions.end() || it->second.empty() ? std::string(ADefault) : it->second;
}

std::string UpperAscii(std::string_view AText) { return UpperCase(AText); }

void FiscalId(N ABlock, const std::string& ACode) {
  Text(ABlock, "IdPaese", EiFirstChars(ACode, 2));
  const std::string rest = ACode.substr(EiFirstChars(ACode, 2).size());
  Text(ABlock, "IdCodice", EiFirstChars(rest, 28));
}

void Sede(N ABlock, const TeiAddress& A) {
  const std::string street = EiFatturaClean(A.Line1, 60);
  Text(ABlock, "Indirizzo", street.empty() ? std::string("-") : street);
  const bool italian = A.CountryCode == "IT";
  Text(ABlock, "CAP", italian && CodePointCount(A.PostCode) == 5 ? A.PostCode : std::string("00000"));
  const std::string city = EiFatturaClean(A.City, 60);
  Text(ABlock, "Comune", city.empty() ? std::string("-") : city);
  if (italian && CodePointCount(A.Subdivision) == 2) Text(ABlock, "Provincia", UpperAscii(A.Subdivision));
  Text(ABlock, "Nazione", A.CountryCode.empty() ? std::string("IT") : A.CountryCode);
}

void Anagrafica(N AParent, const std::string& AName) {
  Text(Add(AParent, "Anagrafica"), "Denominazione", EiFatturaClean(AName, 80));
}

void Contacts(N AParent, const char* AName, const TeiContact& C) {
  if (C.Phone.empty() && C.Email.empty()) return;
  N c = Add(AParent, AName);
  Text(c, "Telefono", EiFirstChars(C.Phone, 12));
  Text(c, "Email", C.Email);
}

std::string CodiceDestinatario(const TeiInvoice& I) {
  std::string code = Ext(I, "IT.CodiceDestinatario");
  if (!code.empty()) return code;
  const TeiId& e = I.Buyer->ElectronicAddress;
  if (e.Scheme == "0201" || e.Scheme == "0205") return UpperAscii(e.Value);
  const std::string& country = I.Buyer->Address->CountryCode;
  return !country.empty() && country != "IT" ? "XXXXXXX" : "0000000";
}

std::string ProgressivoInvio(const TeiInvoice& I) {
  std::string p = Ext(I, "IT.ProgressivoInvio");
  if (!p.empty()) return p;
  for (char c : I.Id)
    if (((c | 0x20) >= 'a' && (c | 0x20) <= 'z') || (c >= '0' && c <= '9')) p += c;
  return p.empty() ? std::string("1") : p.substr(0, 10);
}

// Only a zero rate carries a Natura; categories without a table entry fall back to N2.2.
void Natura(N AParent, const TeiDecimal& ARate, const std::string& ACategory) {
  if (!ARate.OrZero().IsZero()) return;
  const std::string n = EiFatturaNatura(ACategory);
  Text(AParent, "Natura", n.empty() ? std::string("N2.2") : n);
}

void ScontoMaggiorazione(N AParent, const TeiAllowanceCharge& A, const TeiDecimal* AQuantity) {
  N s = Add(AParent, "ScontoMaggiorazione");
  Text(s, "Tipo", A.IsCharge ? "MG" : "SC");
  if (A.Percentage.HasValue()) Text(s, "Percentuale", A2(A.Percentage));
  // Line discounts are per unit in FatturaPA.
  if (AQuantity && AQuantity->HasValue() && !AQuantity->IsZero())
    Text(s, "Importo", A8(A.Amount.OrZero().Divide(AQuantity->Abs(), 8)));
  else
    Text(s, "Importo", A8(A.Amount));
}

void Line(N AParent, const TeiInvoiceLine& L, int32_t APosition, std::vector<std::string>* AWarnings) {
  N d = Add(AParent, "DettaglioLinee");
  Text(d, "NumeroLinea", std::to_string(APosition));
  if (!L.SellerItemId.empty()) {
    N c = Add(d, "CodiceArticolo");
    Text(c, "CodiceTipo", "SA");
    Text(c, "CodiceValore", EiFirstChars(L.SellerItemId, 35));
  }
  if (!L.StandardItemId.Value.empty()) {
    N c = Add(d, "CodiceArticolo");
    Text(c, "CodiceTipo", L.StandardItemId.Scheme == "0160" ? std::string("EAN") : "SID" + L.StandardItemId.Scheme);
    Text(c, "CodiceValore", EiFirstChars(L.StandardItemId.Value, 35));
  }
  Text(d, "Descrizione",
       EiFatturaClean(L.ItemDescription.empty() ? L.ItemName : L.ItemName + " - " + L.ItemDescription, 1000));
  Text(d, "Quantita", A8(L.Quantity));
  Text(d, "UnitaMisura", EiFirstChars(L.UnitCode, 10));
  Date(d, "DataInizioPeriodo", L.PeriodStart);
  Date(d, "DataFinePeriodo", L.PeriodEnd);
  if (L.PriceBaseQuantity.HasValue() && !L.PriceBaseQuantity.IsZero())
    Text(d, "PrezzoUnitario", A8(L.NetPrice.OrZero().Divide(L.PriceBaseQuantity, 8)));
  else
    Text(d, "PrezzoUnitario", A8(L.NetPrice));
  for (const auto& a : L.AllowanceCharges) ScontoMaggiorazione(d, *a, &L.Quantity);
  Text(d, "PrezzoTotale", A8(L.NetAmount));
  Text(d, "AliquotaIVA", A2(L.VatRate));
  Natura(d, L.VatRate, L.VatCategory);
  if (!L.Note.empty()) {
    N g = Add(d, "AltriDatiGestionali");
    Text(g, "TipoDato", "NOTA");
    Text(g, "RiferimentoTesto", EiFatturaClean(L.Note, 60));
  }
  if (!L.SubLines.empty()) EiAddWarning(AWarnings, kWarnSubLines);
}

void Payment(N ABody, const TeiInvoice& I) {
  const TeiPayment& P = *I.Payment;
  if (P.MeansCode.empty() && I.DueDate == 0) return;
  N dp = Add(ABody, "DatiPagamento");
  Text(dp, "CondizioniPagamento", "TP02");
  const std::string modalita = EiFatturaModalitaPagamento(P.MeansCode);
  const std::string payee = I.Payee->IsEmpty() ? std::string() : EiFatturaClean(I.Payee->Name, 200);
  const std::string codice = EiFirstChars(P.RemittanceInfo, 60);
  if (P.CreditTransfers.empty()) {
    N d = Add(dp, "DettaglioPagamento");
    Text(d, "Beneficiario", payee);
    Text(d, "ModalitaPagamento", modalita);
    Date(d, "DataScadenzaPagamento", I.DueDate);
    Text(d, "ImportoPagamento", A2(I.PayableAmount));
    Text(d, "CodicePagamento", codice);
    return;
  }
  for (size_t i = 0; i < P.CreditTransfers.size(); ++i) {
    const TeiCreditTransfer& t = P.CreditTransfers[i];
    N d = Add(dp, "DettaglioPagamento");
    Text(d, "Beneficiario", I.Payee->IsEmpty() ? EiFatturaClean(t.AccountName, 200) : payee);
    Text(d, "ModalitaPagamento", modalita);
    Date(d, "DataScadenzaPagamento", I.DueDate);
    // The whole amount is due on the first account; further accounts only name alternatives.
    Text(d, "ImportoPagamento", i == 0 ? A2(I.PayableAmount) : std::string("0.00"));
    Text(d, "IBAN", t.AccountId);
    Text(d, "BIC", t.ServiceProviderId);
    Text(d, "CodicePagamento", codice);
  }
}

void Attachments(N ABody, const TeiInvoice& I, std::vector<std::string>* AWarnings) {
  for (const auto& doc : I.AdditionalDocuments) {
    if (doc->Content.empty()) {
      EiAddWarning(AWarnings, kWarnReference);
      continue;
    }
    N a = Add(ABody, "Allegati");
    Text(a, "NomeAttachment", EiFatturaClean(doc->FileName.empty() ? doc->Id : doc->FileName, 60));
    const size_t dot = doc->FileName.rfind('.');
    if (dot != std::string::npos) Text(a, "FormatoAttachment", UpperAscii(EiFirstChars(doc->FileName.substr(dot + 1), 10)));
    Text(a, "DescrizioneAttachment", EiFatturaClean(doc->Description, 100));
    Text(a, "Attachment", Base64Encode(doc->Content));
  }
}

void Header(N ARoot, const TeiInvoice& I, const std::string& ACodice, const std::string& AFormato,
            std::vector<std::string>* AWarnings) {
  const TeiParty& S = *I.Seller;
  const TeiParty& B = *I.Buyer;
  const std::string sellerCode = S.VatId.empty() ? S.Address->CountryCode + S.TaxRegistrationId : S.VatId;
  N h = Add(ARoot, "FatturaElettronicaHeader");
  N dt = Add(h, "DatiTrasmissione");
  FiscalId(Add(dt, "IdTrasmittente"), sellerCode);
  Text(dt, "ProgressivoInvio", ProgressivoInvio(I));
  Text(dt, "FormatoTrasmissione", AFormato);
  Text(dt, "CodiceDestinatario", ACodice);
  Contacts(dt, "ContattiTrasmittente", *S.Contact);
  Text(dt, "PECDestinatario", Ext(I, "IT.PECDestinatario"));

  N cp = Add(h, "CedentePrestatore");
  N da = Add(cp, "DatiAnagrafici");
  FiscalId(Add(da, "IdFiscaleIVA"), sellerCode);
  if (S.Address->CountryCode == "IT") Text(da, "CodiceFiscale", S.TaxRegistrationId);
  Anagrafica(da, S.Name);
  Text(da, "RegimeFiscale", Ext(I, "IT.RegimeFiscale", "RF01"));
  Sede(Add(cp, "Sede"), *S.Address);
  Contacts(cp, "Contatti", *S.Contact);

  if (!I.TaxRepresentative->IsEmpty()) {
    N rda = Add(Add(h, "RappresentanteFiscale"), "DatiAnagrafici");
    FiscalId(Add(rda, "IdFiscaleIVA"), I.TaxRepresentative->VatId);
    Anagrafica(rda, I.TaxRepresentative->Name);
  }

  N cc = Add(h, "CessionarioCommittente");
  N bda = Add(cc, "DatiAnagrafici");
  if (!B.VatId.empty()) {
    FiscalId(Add(bda, "IdFiscaleIVA"), B.VatId);
  } else if (!B.LegalRegistration.Value.empty()) {
    Text(bda, "CodiceFiscale", EiFirstChars(B.LegalRegistration.Value, 16));
  } else {
    EiAddWarning(AWarnings, kWarnBuyerId);
    FiscalId(Add(bda, "IdFiscaleIVA"), B.Address->CountryCode + "99999999999");
  }
  Anagrafica(bda, B.Name);
  Sede(Add(cc, "Sede"), *B.Address);
}

void DatiGenerali(N ABody, const TeiInvoice& I) {
  N dg = Add(ABody, "DatiGenerali");
  N d = Add(dg, "DatiGeneraliDocumento");
  Text(d, "TipoDocumento", Ext(I, "IT.TipoDocumento", EiFatturaTipoDocumento(I.TypeCode).c_str()));
  Text(d, "Divisa", I.CurrencyCode);
  Date(d, "Data", I.IssueDate);
  Text(d, "Numero", EiFirstChars(I.Id, 20));
  for (const auto& a : I.AllowanceCharges) ScontoMaggiorazione(d, *a, nullptr);
  Text(d, "ImportoTotaleDocumento", A2(I.TaxInclusiveAmount));
  if (I.RoundingAmount.HasValue()) Text(d, "Arrotondamento", A2(I.RoundingAmount));
  for (const TeiNote& n : I.Notes) {
    std::string_view rest = n.Text;
    while (!rest.empty()) {
      const std::string piece = EiFirstChars(rest, 200);
      rest.remove_prefix(piece.size());
      Text(d, "Causale", EiFatturaClean(piece, 200));
    }
  }
  if (!I.PurchaseOrderReference.empty()) {
    N o = Add(dg, "DatiOrdineAcquisto");
    Text(o, "IdDocumento", EiFirstChars(I.PurchaseOrderReference, 20));
    Text(o, "CodiceCUP", Ext(I, "IT.CodiceCUP"));
    Text(o, "CodiceCIG", Ext(I, "IT.CodiceCIG"));
  }
  if (!I.ContractReference.empty()) Text(Add(dg, "DatiContratto"), "IdDocumento", EiFirstChars(I.ContractReference, 20));
  if (!I.ReceivingAdviceReference.empty())
    Text(Add(dg, "DatiRicezione"), "IdDocumento", EiFirstChars(I.ReceivingAdviceReference, 20));
  for (const TeiPrecedingInvoice& p : I.PrecedingInvoices) {
    N f = Add(dg, "DatiFattureCollegate");
    Text(f, "IdDocumento", EiFirstChars(p.Id, 20));
    Date(f, "Data", p.IssueDate);
  }
  if (!I.DespatchAdviceReference.empty()) {
    N ddt = Add(dg, "DatiDDT");
    Text(ddt, "NumeroDDT", EiFirstChars(I.DespatchAdviceReference, 20));
    Date(ddt, "DataDDT", I.ActualDeliveryDate != 0 ? I.ActualDeliveryDate : I.IssueDate);
  }
}

void DatiBeniServizi(N ABody, const TeiInvoice& I, std::vector<std::string>* AWarnings) {
  N bs = Add(ABody, "DatiBeniServizi");
  int32_t pos = 0;
  for (const auto& l : I.Lines()) Line(bs, *l, ++pos, AWarnings);
  const std::string esigibilita = Ext(I, "IT.EsigibilitaIVA", "I");
  for (const auto& v : I.VatBreakdown) {
    N r = Add(bs, "DatiRiepilogo");
    Text(r, "AliquotaIVA", A2(v->Rate));
    Natura(r, v->Rate, v->Category);
    Text(r, "ImponibileImporto", A2(v->TaxableAmount));
    Text(r, "Imposta", A2(v->TaxAmount));
    if (v->Rate.OrZero().Sign() > 0) Text(r, "EsigibilitaIVA", esigibilita);
    std::string ref = v->ExemptionReason;
    if (!v->ExemptionCode.empty()) ref += " " + v->ExemptionCode;
    Text(r, "RiferimentoNormativo", EiFatturaClean(Trim(ref), 100));
  }
}

// ---- reading ----

using C = const TeiXmlNode*;

N F(C P, std::string_view AName) { return TeiXmlNode::Find(P, "", AName); }
std::vector<N> All(C P, std::string_view AName) { return TeiXmlNode::FindAll(P, "", AName); }
std::string T(C P, std::string_view AName) { return TeiXmlNode::ChildText(P, "", AName); }
TeiDecimal Dec(C P, std::string_view AName) { return EiDecimalOf(T(P, AName)); }

std::string FiscalIdOf(C ABlock) { return ABlock ? T(ABlock, "IdPaese") + T(ABlock, "IdCodice") : std::string(); }

std::string AnagraficaOf(C AParent) {
  C a = F(AParent, "Anagrafica");
  std::string name = T(a, "Denominazione");
  return name.empty() ? Trim(T(a, "Nome") + " " + T(a, "Cognome")) : name;
}

void ReadSede(C S, TeiAddress& A) {
  if (!S) return;
  A.Line1 = Trim(T(S, "Indirizzo") + " " + T(S, "NumeroCivico"));
  A.PostCode = T(S, "CAP");
  A.City = T(S, "Comune");
  A.Subdivision = T(S, "Provincia");
  A.CountryCode = T(S, "Nazione");
}

void ReadHeader(C H, TeiInvoice& I) {
  C dt = F(H, "DatiTrasmissione");
  I.Extensions["IT.ProgressivoInvio"] = T(dt, "ProgressivoInvio");
  const std::string codice = T(dt, "CodiceDestinatario");
  I.Extensions["IT.CodiceDestinatario"] = codice;
  const std::string pec = T(dt, "PECDestinatario");
  if (!pec.empty()) I.Extensions["IT.PECDestinatario"] = pec;
  const size_t len = CodePointCount(codice);
  if ((len == 6 || len == 7) && codice != "0000000" && codice != "XXXXXXX")
    I.Buyer->ElectronicAddress = TeiId::Create(codice, len == 6 ? "0201" : "0205");

  TeiParty& S = *I.Seller;
  C cp = F(H, "CedentePrestatore");
  C sda = F(cp, "DatiAnagrafici");
  S.VatId = FiscalIdOf(F(sda, "IdFiscaleIVA"));
  S.TaxRegistrationId = T(sda, "CodiceFiscale");
  S.Name = AnagraficaOf(sda);
  I.Extensions["IT.RegimeFiscale"] = T(sda, "RegimeFiscale");
  ReadSede(F(cp, "Sede"), *S.Address);
  if (C c = F(cp, "Contatti")) {
    S.Contact->Phone = T(c, "Telefono");
    S.Contact->Email = T(c, "Email");
  }

  if (C rda = F(F(H, "RappresentanteFiscale"), "DatiAnagrafici")) {
    I.TaxRepresentative->VatId = FiscalIdOf(F(rda, "IdFiscaleIVA"));
    I.TaxRepresentative->Name = AnagraficaOf(rda);
  }

  TeiParty& B = *I.Buyer;
  C cc = F(H, "CessionarioCommittente");
  C bda = F(cc, "DatiAnagrafici");
  B.VatId = FiscalIdOf(F(bda, "IdFiscaleIVA"));
  const std::string cf = T(bda, "CodiceFiscale");
  if (!cf.empty()) B.LegalRegistration = TeiId::Create(cf, "");
  B.Name = AnagraficaOf(bda);
  ReadSede(F(cc, "Sede"), *B.Address);
}

void ReadAllowanceCharge(C S, TeiAllowanceCharge& A, const TeiDecimal* AQuantity) {
  A.IsCharge = T(S, "Tipo") == "MG";
  A.Percentage = Dec(S, "Percentuale");
  const TeiDecimal amount = Dec(S, "Importo");
  A.Amount = AQuantity ? (amount.OrZero() * AQuantity->Abs()).Round(2) : amount.Round(2);
  A.Reason = A.IsCharge ? "Maggiorazione" : "Sconto";
}

void ReadGenerali(C G, TeiInvoice& I) {
  C d = F(G, "DatiGeneraliDocumento");
  const std::string tipo = T(d, "TipoDocumento");
  I.Extensions["IT.TipoDocumento"] = tipo;
  I.TypeCode = EiFatturaTypeCode(tipo);
  I.CurrencyCode = T(d, "Divisa");
  I.IssueDate = EiParseDate(T(d, "Data"));
  I.Id = T(d, "Numero");
  for (C s : All(d, "ScontoMaggiorazione")) ReadAllowanceCharge(s, *I.AddAllowanceCharge(false), nullptr);
  I.TaxInclusiveAmount = Dec(d, "ImportoTotaleDocumento");
  I.RoundingAmount = Dec(d, "Arrotondamento");
  for (C c : All(d, "Causale")) I.AddNote(c->Text(), "");

  if (C o = F(G, "DatiOrdineAcquisto")) {
    I.PurchaseOrderReference = T(o, "IdDocumento");
    for (const char* k : {"CodiceCUP", "CodiceCIG"}) {
      const std::string v = T(o, k);
      if (!v.empty()) I.Extensions[std::string("IT.") + k] = v;
    }
  }
  I.ContractReference = T(F(G, "DatiContratto"), "IdDocumento");
  I.ReceivingAdviceReference = T(F(G, "DatiRicezione"), "IdDocumento");
  for (C f : All(G, "DatiFattureCollegate"))
    I.PrecedingInvoices.push_back({T(f, "IdDocumento"), EiParseDate(T(f, "Data"))});
  if (C ddt = F(G, "DatiDDT")) {
    I.DespatchAdviceReference = T(ddt, "NumeroDDT");
    I.ActualDeliveryDate = EiParseDate(T(ddt, "DataDDT"));
  }
}

void ReadLine(C D, TeiInvoiceLine& L) {
  L.Id = T(D, "NumeroLinea");
  for (C c : All(D, "CodiceArticolo")) {
    const std::string tipo = T(c, "CodiceTipo"), value = T(c, "CodiceValore");
    if (tipo == "SA") L.SellerItemId = value;
    else if (tipo == "EAN") L.StandardItemId = TeiId::Create(value, "0160");
    else if (StartsStr("SID", tipo)) L.StandardItemId = TeiId::Create(value, tipo.substr(3, 10));
    else L.BuyerItemId = value;
  }
  L.ItemName = T(D, "Descrizione");
  L.Quantity = Dec(D, "Quantita");
  if (L.Quantity.IsEmpty()) L.Quantity = 1;
  L.UnitCode = T(D, "UnitaMisura");
  if (L.UnitCode.empty()) L.UnitCode = "C62";
  L.PeriodStart = EiParseDate(T(D, "DataInizioPeriodo"));
  L.PeriodEnd = EiParseDate(T(D, "DataFinePeriodo"));
  L.NetPrice = Dec(D, "PrezzoUnitario");
  for (C s : All(D, "ScontoMaggiorazione")) {
    L.AllowanceCharges.push_back(std::make_unique<TeiAllowanceCharge>());
    ReadAllowanceCharge(s, *L.AllowanceCharges.back(), &L.Quantity);
  }
  L.NetAmount = Dec(D, "PrezzoTotale").Round(2);
  L.VatRate = Dec(D, "AliquotaIVA");
  L.VatCategory = EiFatturaCategory(T(D, "Natura"));
  for (C g : All(D, "AltriDatiGestionali"))
    if (T(g, "TipoDato") == "NOTA") L.Note = T(g, "RiferimentoTesto");
}

void ReadPayment(C P, TeiInvoice& I) {
  for (C d : All(P, "DettaglioPagamento")) {
    I.Payment->MeansCode = EiFatturaMeansCode(T(d, "ModalitaPagamento"));
    if (I.DueDate == 0) I.DueDate = EiParseDate(T(d, "DataScadenzaPagamento"));
    const std::string codice = T(d, "CodicePagamento");
    if (!codice.empty()) I.Payment->RemittanceInfo = codice;
    const std::string iban = T(d, "IBAN");
    if (!iban.empty()) I.Payment->CreditTransfers.push_back({iban, T(d, "Beneficiario"), T(d, "BIC")});
    // Instalments add up to what is payable; none of them counts as already paid.
    const TeiDecimal amount = Dec(d, "ImportoPagamento");
    if (amount.HasValue()) I.PayableAmount = I.PayableAmount + amount;
  }
}

void ReadAttachment(C A, TeiInvoice& I) {
  TeiDocumentReference* doc = I.AddDocument();
  doc->Id = doc->FileName = T(A, "NomeAttachment");
  doc->Description = T(A, "DescrizioneAttachment");
  std::string data = T(A, "Attachment");
  std::erase_if(data, [](char c) { return c == '\r' || c == '\n'; });
  // Text that is no Base64 leaves the attachment without content.
  if (!Base64TryDecodeLenient(data, doc->Content)) doc->Content.clear();
  doc->MimeCode = "application/" + LowerCase(T(A, "FormatoAttachment"));
}

void Totals(TeiInvoice& I) {
  I.LineTotal = TeiDecimal::Zero();
  for (const auto& l : I.Lines()) I.LineTotal = I.LineTotal + l->NetAmount;
  for (const auto& a : I.AllowanceCharges) {
    TeiDecimal& total = a->IsCharge ? I.ChargeTotal : I.AllowanceTotal;
    total = total + a->Amount;
  }
  I.TaxExclusiveAmount = TeiDecimal::Zero();
  I.TaxTotal = TeiDecimal::Zero();
  for (const auto& v : I.VatBreakdown) {
    I.TaxExclusiveAmount = I.TaxExclusiveAmount + v->TaxableAmount;
    I.TaxTotal = I.TaxTotal + v->TaxAmount;
  }
  if (I.TaxInclusiveAmount.IsEmpty()) I.TaxInclusiveAmount = I.TaxExclusiveAmount + I.TaxTotal;
  const TeiDecimal due = I.TaxInclusiveAmount + I.RoundingAmount;
  if (I.PayableAmount.IsEmpty()) I.PayableAmount = due;
  if (I.PayableAmount.Compare(due) != 0) I.PrepaidAmount = due - I.PayableAmount;
}

}  // namespace

std::string EiFatturaTipoDocumento(std::string_view ATypeCode) { return EiMapCode(kTipoDocumento, ATypeCode, "TD01"); }
std::string EiFatturaModalitaPagamento(std::string_view AMeansCode) { return EiMapCode(kModalita, AMeansCode, "MP05"); }
std::string EiFatturaNatura(std::string_view ACategory) { return EiMapCode(kNatura, ACategory, ""); }
std::string EiFatturaTypeCode(std::string_view ATipoDocumento) { return EiMapCode(kTypeCode, ATipoDocumento, "380"); }
std::string EiFatturaMeansCode(std::string_view AModalitaPagamento) {
  return EiMapCode(kMeansCode, AModalitaPagamento, "58");
}

std::string EiFatturaCategory(std::string_view ANatura) {
  if (ANatura.empty()) return "S";
  if (StartsStr("N4", ANatura)) return "E";
  if (StartsStr("N3.1", ANatura)) return "G";
  if (StartsStr("N3.2", ANatura)) return "K";
  if (StartsStr("N3", ANatura) || StartsStr("N5", ANatura)) return "Z";
  if (StartsStr("N6", ANatura)) return "AE";
  return "O";
}

std::string EiFatturaClean(std::string_view AText, int32_t AMax) {
  std::string r;
  int32_t count = 0;
  size_t pos = 0;
  auto put = [&](std::string_view AOut) {
    for (char c : AOut) {
      if (count >= AMax) return;
      r += c;
      ++count;
    }
  };
  while (pos < AText.size() && count < AMax) {
    const char32_t cp = Utf8Next(AText, pos);
    if (cp == '\t' || cp == '\n' || cp == '\r') put(" ");
    else if ((cp >= 0x20 && cp <= 0x7E)) put(std::string(1, static_cast<char>(cp)));
    else if (cp >= 0xA0 && cp <= 0xFF) {
      AppendUtf8(r, cp);
      ++count;
    } else if (cp == 0x2013 || cp == 0x2014 || cp == 0x2212) put("-");
    else if (cp == 0x2018 || cp == 0x2019 || cp == 0x201A) put("'");
    else if (cp == 0x201C || cp == 0x201D || cp == 0x201E) put("\"");
    else if (cp == 0x2026) put("...");
    else if (cp == 0x20AC) put("EUR");
    else put("?");
  }
  return r;
}

std::unique_ptr<TeiXmlDocument> EiWriteFatturaPA(const TeiInvoice& AInv, std::vector<std::string>* AWarnings) {
  auto doc = std::make_unique<TeiXmlDocument>();
  const std::string ns(kEiFatturaPANamespace);
  doc->DeclarePrefix("p", ns);
  const std::string codice = CodiceDestinatario(AInv);
  const std::string formato = CodePointCount(codice) == 6 ? "FPA12" : "FPR12";
  N r = doc->CreateRoot(ns, "FatturaElettronica");
  r->SetAttr("versione", formato);
  Header(r, AInv, codice, formato, AWarnings);
  N body = Add(r, "FatturaElettronicaBody");
  DatiGenerali(body, AInv);
  DatiBeniServizi(body, AInv, AWarnings);
  Payment(body, AInv);
  Attachments(body, AInv, AWarnings);
  if (AInv.Lines().empty()) EiAddWarning(AWarnings, kWarnNoLines);
  return doc;
}

bool EiIsFatturaPA(const TeiXmlDocument* ADoc) {
  const TeiXmlNode* r = ADoc ? ADoc->Root() : nullptr;
  return r && r->LocalName() == "FatturaElettronica" && StartsText(kEiFatturaPAStem, r->NamespaceURI());
}

std::unique_ptr<TeiInvoice> EiReadFatturaPA(const TeiXmlDocument& ADoc) {
  if (!EiIsFatturaPA(&ADoc)) throw EeiXmlError("Keine FatturaPA-Datei");
  auto inv = std::make_unique<TeiInvoice>();
  TeiInvoice& I = *inv;
  C r = ADoc.Root();
  I.GuidelineId = std::string(kEiFatturaPASpecification);
  I.Extensions["IT.Formato"] = r->Attr("versione");
  ReadHeader(F(r, "FatturaElettronicaHeader"), I);
  C body = F(r, "FatturaElettronicaBody");
  C g = F(body, "DatiGenerali");
  ReadGenerali(g, I);
  C bs = F(body, "DatiBeniServizi");
  for (C d : All(bs, "DettaglioLinee")) ReadLine(d, *I.AddLine());
  for (C d : All(bs, "DatiRiepilogo")) {
    TeiVatBreakdown* v = I.AddVat();
    v->Rate = Dec(d, "AliquotaIVA");
    const std::string natura = T(d, "Natura");
    v->Category = EiFatturaCategory(natura);
    v->TaxableAmount = Dec(d, "ImponibileImporto");
    v->TaxAmount = Dec(d, "Imposta");
    v->ExemptionReason = T(d, "RiferimentoNormativo");
    if (v->Category != "S" && v->ExemptionReason.empty()) v->ExemptionReason = "Natura " + natura;
    const std::string esigibilita = T(d, "EsigibilitaIVA");
    if (!esigibilita.empty()) I.Extensions["IT.EsigibilitaIVA"] = esigibilita;
  }
  ReadPayment(F(body, "DatiPagamento"), I);
  for (C a : All(body, "Allegati")) ReadAttachment(a, I);
  Totals(I);
  return inv;
}
