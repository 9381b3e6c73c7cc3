#!/usr/bin/python3
"""Checks FatturaPA, Facturae and ebInterface files as lxml reads them: the root name and
namespace, and for every element with a known content model that each child is allowed, that
the children follow the model's order and that every required child is there. A model is a
list of (name, minimum occurrences); a key "Parent" or "Grandparent/Parent" selects it.
Usage: national_order.py fatturapa|facturae|ebinterface FILE...  Exit 1 on any finding."""
import sys
from lxml import etree

FATTURAPA = {
    'FatturaElettronica': [('FatturaElettronicaHeader', 1), ('FatturaElettronicaBody', 1)],
    'FatturaElettronicaHeader': [('DatiTrasmissione', 1), ('CedentePrestatore', 1), ('RappresentanteFiscale', 0),
                                 ('CessionarioCommittente', 1)],
    'DatiTrasmissione': [('IdTrasmittente', 1), ('ProgressivoInvio', 1), ('FormatoTrasmissione', 1),
                         ('CodiceDestinatario', 1), ('ContattiTrasmittente', 0), ('PECDestinatario', 0)],
    'IdTrasmittente': [('IdPaese', 1), ('IdCodice', 1)],
    'IdFiscaleIVA': [('IdPaese', 1), ('IdCodice', 1)],
    'ContattiTrasmittente': [('Telefono', 0), ('Email', 0)],
    'CedentePrestatore': [('DatiAnagrafici', 1), ('Sede', 1), ('Contatti', 0)],
    'CedentePrestatore/DatiAnagrafici': [('IdFiscaleIVA', 1), ('CodiceFiscale', 0), ('Anagrafica', 1),
                                         ('RegimeFiscale', 1)],
    'RappresentanteFiscale/DatiAnagrafici': [('IdFiscaleIVA', 1), ('CodiceFiscale', 0), ('Anagrafica', 1)],
    'CessionarioCommittente/DatiAnagrafici': [('IdFiscaleIVA', 0), ('CodiceFiscale', 0), ('Anagrafica', 1)],
    'RappresentanteFiscale': [('DatiAnagrafici', 1)],
    'CessionarioCommittente': [('DatiAnagrafici', 1), ('Sede', 1)],
    'Anagrafica': [('Denominazione', 1)],
    'Sede': [('Indirizzo', 1), ('NumeroCivico', 0), ('CAP', 1), ('Comune', 1), ('Provincia', 0), ('Nazione', 1)],
    'Contatti': [('Telefono', 0), ('Fax', 0), ('Email', 0)],
    'FatturaElettronicaBody': [('DatiGenerali', 1), ('DatiBeniServizi', 1), ('DatiPagamento', 0), ('Allegati', 0)],
    'DatiGenerali': [('DatiGeneraliDocumento', 1), ('DatiOrdineAcquisto', 0), ('DatiContratto', 0),
                     ('DatiConvenzione', 0), ('DatiRicezione', 0), ('DatiFattureCollegate', 0), ('DatiSAL', 0),
                     ('DatiDDT', 0)],
    'DatiGeneraliDocumento': [('TipoDocumento', 1), ('Divisa', 1), ('Data', 1), ('Numero', 1),
                              ('ScontoMaggiorazione', 0), ('ImportoTotaleDocumento', 0), ('Arrotondamento', 0),
                              ('Causale', 0)],
    'ScontoMaggiorazione': [('Tipo', 1), ('Percentuale', 0), ('Importo', 0)],
    'DatiOrdineAcquisto': [('IdDocumento', 1), ('CodiceCUP', 0), ('CodiceCIG', 0)],
    'DatiContratto': [('IdDocumento', 1)],
    'DatiRicezione': [('IdDocumento', 1)],
    'DatiFattureCollegate': [('IdDocumento', 1), ('Data', 0)],
    'DatiDDT': [('NumeroDDT', 1), ('DataDDT', 1)],
    'DatiBeniServizi': [('DettaglioLinee', 1), ('DatiRiepilogo', 1)],
    'DettaglioLinee': [('NumeroLinea', 1), ('CodiceArticolo', 0), ('Descrizione', 1), ('Quantita', 0),
                       ('UnitaMisura', 0), ('DataInizioPeriodo', 0), ('DataFinePeriodo', 0), ('PrezzoUnitario', 1),
                       ('ScontoMaggiorazione', 0), ('PrezzoTotale', 1), ('AliquotaIVA', 1), ('Natura', 0),
                       ('AltriDatiGestionali', 0)],
    'CodiceArticolo': [('CodiceTipo', 1), ('CodiceValore', 1)],
    'AltriDatiGestionali': [('TipoDato', 1), ('RiferimentoTesto', 0)],
    'DatiRiepilogo': [('AliquotaIVA', 1), ('Natura', 0), ('ImponibileImporto', 1), ('Imposta', 1),
                      ('EsigibilitaIVA', 0), ('RiferimentoNormativo', 0)],
    'DatiPagamento': [('CondizioniPagamento', 1), ('DettaglioPagamento', 1)],
    'DettaglioPagamento': [('Beneficiario', 0), ('ModalitaPagamento', 1), ('DataScadenzaPagamento', 0),
                           ('ImportoPagamento', 1), ('IBAN', 0), ('BIC', 0), ('CodicePagamento', 0)],
    'Allegati': [('NomeAttachment', 1), ('FormatoAttachment', 0), ('DescrizioneAttachment', 0), ('Attachment', 1)],
}

AMOUNT = [('TotalAmount', 1)]
ADDRESS_ES = [('Address', 1), ('PostCode', 1), ('Town', 1), ('Province', 1), ('CountryCode', 1)]
ADDRESS_OVERSEAS = [('Address', 1), ('PostCodeAndTown', 1), ('Province', 1), ('CountryCode', 1)]
PERIOD = [('StartDate', 1), ('EndDate', 1)]
FACTURAE = {
    'Facturae': [('FileHeader', 1), ('Parties', 1), ('Invoices', 1)],
    'FileHeader': [('SchemaVersion', 1), ('Modality', 1), ('InvoiceIssuerType', 1), ('Batch', 1)],
    'Batch': [('BatchIdentifier', 1), ('InvoicesCount', 1), ('TotalInvoicesAmount', 1),
              ('TotalOutstandingAmount', 1), ('TotalExecutableAmount', 1), ('InvoiceCurrencyCode', 1)],
    'TotalInvoicesAmount': AMOUNT, 'TotalOutstandingAmount': AMOUNT, 'TotalExecutableAmount': AMOUNT,
    'TaxableBase': AMOUNT, 'TaxAmount': AMOUNT,
    'Batch/TotalOutstandingAmount': AMOUNT, 'InvoiceTotals/TotalOutstandingAmount': [],
    'Batch/TotalExecutableAmount': AMOUNT, 'InvoiceTotals/TotalExecutableAmount': [],
    'Parties': [('SellerParty', 1), ('BuyerParty', 1)],
    'SellerParty': [('TaxIdentification', 1), ('AdministrativeCentres', 0), ('LegalEntity', 1)],
    'BuyerParty': [('TaxIdentification', 1), ('AdministrativeCentres', 0), ('LegalEntity', 1)],
    'TaxIdentification': [('PersonTypeCode', 1), ('ResidenceTypeCode', 1), ('TaxIdentificationNumber', 1)],
    'AdministrativeCentres': [('AdministrativeCentre', 1)],
    'AdministrativeCentre': [('CentreCode', 0), ('RoleTypeCode', 0), ('AddressInSpain', 1)],
    'LegalEntity': [('CorporateName', 1), ('TradeName', 0), ('AddressInSpain', 0), ('OverseasAddress', 0),
                    ('ContactDetails', 0)],
    'AddressInSpain': ADDRESS_ES,
    'OverseasAddress': ADDRESS_OVERSEAS,
    'ContactDetails': [('Telephone', 0), ('ElectronicMail', 0), ('ContactPersons', 0)],
    'Invoices': [('Invoice', 1)],
    'Invoice': [('InvoiceHeader', 1), ('InvoiceIssueData', 1), ('TaxesOutputs', 1), ('InvoiceTotals', 1),
                ('Items', 1), ('PaymentDetails', 0), ('LegalLiterals', 0), ('AdditionalData', 0)],
    'InvoiceHeader': [('InvoiceNumber', 1), ('InvoiceDocumentType', 1), ('InvoiceClass', 1), ('Corrective', 0)],
    'Corrective': [('InvoiceNumber', 0), ('ReasonCode', 1), ('ReasonDescription', 1), ('TaxPeriod', 1),
                   ('CorrectionMethod', 1), ('CorrectionMethodDescription', 1), ('InvoiceIssueDate', 0)],
    'TaxPeriod': PERIOD, 'InvoicingPeriod': PERIOD, 'LineItemPeriod': PERIOD,
    'InvoiceIssueData': [('IssueDate', 1), ('OperationDate', 0), ('InvoicingPeriod', 0), ('InvoiceCurrencyCode', 1),
                         ('TaxCurrencyCode', 1), ('LanguageName', 1), ('InvoiceDescription', 0),
                         ('ReceiverTransactionReference', 0), ('FileReference', 0), ('ReceiverContractReference', 0)],
    'TaxesOutputs': [('Tax', 1)],
    'Tax': [('TaxTypeCode', 1), ('TaxRate', 1), ('TaxableBase', 1), ('TaxAmount', 0)],
    'InvoiceTotals': [('TotalGrossAmount', 1), ('GeneralDiscounts', 0), ('GeneralSurcharges', 0),
                      ('TotalGeneralDiscounts', 0), ('TotalGeneralSurcharges', 0), ('TotalGrossAmountBeforeTaxes', 1),
                      ('TotalTaxOutputs', 1), ('TotalTaxesWithheld', 1), ('InvoiceTotal', 1),
                      ('PaymentsOnAccount', 0), ('TotalOutstandingAmount', 1), ('TotalPaymentsOnAccount', 0),
                      ('TotalExecutableAmount', 1)],
    'GeneralDiscounts': [('Discount', 1)], 'DiscountsAndRebates': [('Discount', 1)],
    'GeneralSurcharges': [('Charge', 1)], 'Charges': [('Charge', 1)],
    'Discount': [('DiscountReason', 1), ('DiscountRate', 0), ('DiscountAmount', 1)],
    'Charge': [('ChargeReason', 1), ('ChargeRate', 0), ('ChargeAmount', 1)],
    'PaymentsOnAccount': [('PaymentOnAccount', 1)],
    'PaymentOnAccount': [('PaymentOnAccountDate', 1), ('PaymentOnAccountAmount', 1)],
    'Items': [('InvoiceLine', 1)],
    'InvoiceLine': [('ReceiverTransactionReference', 0), ('SequenceNumber', 0), ('ItemDescription', 1),
                    ('Quantity', 1), ('UnitOfMeasure', 0), ('UnitPriceWithoutTax', 1), ('TotalCost', 1),
                    ('DiscountsAndRebates', 0), ('Charges', 0), ('GrossAmount', 1), ('TaxesOutputs', 1),
                    ('LineItemPeriod', 0), ('AdditionalLineItemInformation', 0), ('ArticleCode', 0)],
    'PaymentDetails': [('Installment', 1)],
    'Installment': [('InstallmentDueDate', 1), ('InstallmentAmount', 1), ('PaymentMeans', 1),
                    ('AccountToBeCredited', 0), ('PaymentReconciliationReference', 0), ('AccountToBeDebited', 0)],
    'AccountToBeCredited': [('IBAN', 1), ('BIC', 0)],
    'AccountToBeDebited': [('IBAN', 1), ('BIC', 0)],
    'LegalLiterals': [('LegalReference', 1)],
    'AdditionalData': [('RelatedInvoice', 0), ('RelatedDocuments', 0)],
    'RelatedDocuments': [('Attachment', 1)],
    'Attachment': [('AttachmentCompressionAlgorithm', 0), ('AttachmentFormat', 1), ('AttachmentEncoding', 0),
                   ('AttachmentDescription', 0), ('AttachmentData', 1)],
}

EB_ADDRESS = [('Name', 1), ('TradingName', 0), ('Street', 0), ('Town', 1), ('ZIP', 1), ('Country', 0),
              ('Phone', 0), ('Email', 0)]
EB_PARTY = [('VATIdentificationNumber', 1), ('FurtherIdentification', 0), ('OrderReference', 0), ('Address', 1),
            ('Contact', 0)]
EB_TAXITEM = [('TaxableAmount', 1), ('TaxPercent', 1), ('TaxAmount', 1), ('Comment', 0)]
EB_REDUCTION = [('BaseAmount', 1), ('Percentage', 0), ('Amount', 1), ('Comment', 0), ('TaxItem', 0)]
EBINTERFACE = {
    'Invoice': [('InvoiceNumber', 1), ('InvoiceDate', 1), ('CancelledOriginalDocument', 0), ('RelatedDocument', 0),
                ('Delivery', 0), ('Biller', 1), ('InvoiceRecipient', 1), ('Details', 1),
                ('ReductionAndSurchargeDetails', 0), ('Tax', 1), ('TotalGrossAmount', 1), ('PrepaidAmount', 0),
                ('RoundingAmount', 0), ('PayableAmount', 1), ('PaymentMethod', 0), ('PaymentConditions', 0),
                ('Comment', 0)],
    'CancelledOriginalDocument': [('InvoiceNumber', 1), ('InvoiceDate', 1)],
    'RelatedDocument': [('InvoiceNumber', 1), ('InvoiceDate', 0)],
    'Delivery': [('DeliveryID', 0), ('Date', 0), ('Period', 0), ('Address', 0)],
    'Period': [('FromDate', 1), ('ToDate', 1)],
    'Delivery/Address': [('Name', 1), ('Street', 0), ('Town', 1), ('ZIP', 1), ('Country', 0)],
    'Biller': EB_PARTY,
    'InvoiceRecipient': EB_PARTY + [('AccountingArea', 0)],
    'OrderReference': [('OrderID', 1)],
    'Biller/Address': EB_ADDRESS, 'InvoiceRecipient/Address': EB_ADDRESS,
    'Contact': [('Name', 1), ('Phone', 0), ('Email', 0)],
    'Details': [('ItemList', 1)],
    'ItemList': [('ListLineItem', 0)],
    'ListLineItem': [('PositionNumber', 0), ('Description', 1), ('ArticleNumber', 0), ('Quantity', 1),
                     ('UnitPrice', 1), ('ReductionAndSurchargeListLineItemDetails', 0),
                     ('InvoiceRecipientsOrderReference', 0), ('Classification', 0), ('AdditionalInformation', 0),
                     ('TaxItem', 1), ('LineItemAmount', 1)],
    'ReductionAndSurchargeListLineItemDetails': None,  # reductions and surcharges mixed in list order
    'ReductionListLineItem': EB_REDUCTION, 'SurchargeListLineItem': EB_REDUCTION,
    'InvoiceRecipientsOrderReference': [('OrderID', 1), ('OrderPositionNumber', 1)],
    'ReductionAndSurchargeDetails': [('Reduction', 0), ('Surcharge', 0)],
    'Reduction': EB_REDUCTION, 'Surcharge': EB_REDUCTION,
    'Tax': [('TaxItem', 0)],
    'TaxItem': EB_TAXITEM,
    'PaymentMethod': [('Comment', 0), ('SEPADirectDebit', 0), ('UniversalBankTransaction', 0), ('PaymentCard', 0),
                      ('OtherPayment', 0)],
    'SEPADirectDebit': [('Type', 1), ('IBAN', 0), ('CreditorID', 0), ('MandateReference', 0)],
    'UniversalBankTransaction': [('BeneficiaryAccount', 1), ('PaymentReference', 0)],
    'BeneficiaryAccount': [('BIC', 0), ('IBAN', 0), ('BankAccountOwner', 0)],
    'PaymentCard': [('PrimaryAccountNumber', 1), ('CardHolderName', 0)],
    'PaymentConditions': [('DueDate', 0), ('Discount', 0), ('Comment', 0)],
    'Discount': [('PaymentDate', 1), ('BaseAmount', 0), ('Percentage', 1), ('Amount', 0)],
}

SYNTAXES = {
    'fatturapa': ('FatturaElettronica', 'http://ivaservizi.agenziaentrate.gov.it/docs/xsd/fatture/v1.2', FATTURAPA,
                  False),
    'facturae': ('Facturae', 'http://www.facturae.gob.es/formato/Versiones/Facturaev3_2_2.xml', FACTURAE, False),
    'ebinterface': ('Invoice', 'http://www.ebinterface.at/schema/6p1/', EBINTERFACE, True),
}


def check(path, root_name, root_ns, models, all_in_ns):
    found = []
    root = etree.parse(path).getroot()
    q = etree.QName(root)
    if q.localname != root_name or q.namespace != root_ns:
        return ['%s: root {%s}%s' % (path, q.namespace, q.localname)]
    for el in root.iter(etree.Element):
        qn = etree.QName(el)
        if el is not root and (qn.namespace == root_ns) != all_in_ns:
            found.append('%s: %s in namespace %s' % (path, tree_path(el), qn.namespace))
        parent = el.getparent()
        key = etree.QName(parent).localname + '/' + qn.localname if parent is not None else qn.localname
        model = models.get(key, models.get(qn.localname, []))
        if model is None or not model:
            continue
        names = [n for n, _ in model]
        last = -1
        for child in el:
            cn = etree.QName(child).localname
            if cn not in names:
                found.append('%s: %s not allowed in %s' % (path, cn, tree_path(el)))
                continue
            at = names.index(cn)
            if at < last:
                found.append('%s: %s out of order in %s' % (path, cn, tree_path(el)))
            last = max(last, at)
        present = {etree.QName(c).localname for c in el}
        for n, minimum in model:
            if minimum and n not in present:
                found.append('%s: %s lacks %s' % (path, tree_path(el), n))
    return found


def tree_path(el):
    parts = []
    while el is not None:
        parts.append(etree.QName(el).localname)
        el = el.getparent()
    return '/'.join(reversed(parts))


def main():
    root_name, root_ns, models, all_in_ns = SYNTAXES[sys.argv[1]]
    found = []
    for path in sys.argv[2:]:
        found += check(path, root_name, root_ns, models, all_in_ns)
    for f in found:
        print(f)
    return 1 if found else 0


if __name__ == '__main__':
    sys.exit(main())
