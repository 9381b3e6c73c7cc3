// Certificate encryption of documents (Filter Adobe.PubSec, SubFilter adbe.pkcs7.s5): the
// file key travels in one CMS envelope per recipient. Opening goes through the core's
// handler slot, which tries every registered identity on every envelope.
#pragma once

#include <functional>
#include <vector>

#include "pdf/core/zefPdf.Crypt.h"
#include "pdf/pki/zefPdf.CryptoPk.h"
#include "pdf/pki/zefPdf.CryptoX509.h"

class TpdfDocument;

// (issuer Name DER, serial number, encrypted key) -> content key, or empty when the
// identity is not that recipient.
using TpdfRecipientDecrypt = std::function<TBytes(const TBytes&, const TpdfBig&, const TBytes&)>;

// Prepares AES-256 certificate encryption for the document's next save. Every recipient
// needs an RSA key; on any error the document is left unchanged.
void PdfEncryptForRecipients(TpdfDocument* ADocument, const std::vector<const TpdfCertificate*>& ARecipients,
                             TpdfPermissions APermissions);
// The identity keeps copies of the issuer, serial number and key, not the certificate.
void PdfUsePubSecIdentity(const TpdfCertificate& ACertificate, const TpdfPrivateKey& AKey);
void PdfAddRecipientDecrypt(TpdfRecipientDecrypt ADecrypt);
void PdfClearPubSecIdentities();

// One envelope for a certificate (AES-256-CBC content, RSA PKCS#1 v1.5 key transport).
TBytes PdfPubSecEnvelope(const TpdfCertificate& ACertificate, const TBytes& AContent);
// The envelope's content opened with one identity; empty when it is not a recipient or the
// envelope is damaged (never raises for the envelope's own faults).
TBytes PdfOpenPubSecEnvelope(const TBytes& AEnvelope, const TpdfRecipientDecrypt& ADecrypt);
