/*
 * Maps output profiles to XML syntaxes and hands invoices to the reader or writer of the syntax at
 * hand. Reading runs from EiLoadInvoice (bytes) through EiReadInvoice to ReadBySyntax, which
 * switches on the result of EiDetectSyntax. Writing starts from a profile: EiProfileInfo looks up
 * its row in kCatalogue, then EiWriteInvoice lends the invoice the row's guideline and process for
 * the call and switches on the row's syntax. Both tables are indexed by enumeration value, which
 * ties their order to TeiProfile and TeiSyntax.
 */
#include "einvoice/syntax/zefEInvoice.Formats.h"

#include "einvoice/syntax/zefEInvoice.Cii.h"
#include "einvoice/syntax/zefEInvoice.EbInterface.h"
#include "einvoice/syntax/zefEInvoice.Facturae.h"
#include "einvoice/syntax/zefEInvoice.FatturaPA.h"
#include "einvoice/syntax/zefEInvoice.Finvoice.h"
#include "einvoice/syntax/zefEInvoice.Isdoc.h"
#include "einvoice/syntax/zefEInvoice.KSeF.h"
#include "einvoice/model/zefEInvoice.Model.h"
#include "einvoice/model/zefEInvoice.Util.h"
#include "einvoice/syntax/zefEInvoice.Oioubl.h"
#include "einvoice/syntax/zefEInvoice.Ubl.h"
#include "einvoice/syntax/zefEInvoice.Xml.h"
#include "einvoice/syntax/zefEInvoice.Zugferd1.h"

namespace {

// Plain pointers to literals, which EiProfileInfo turns into strings. With an empty Process,
// EiWriteInvoice keeps the invoice's own value.
struct TRow {
  const char* Key;  // enumeration name without "ep", lower case
  const char* Name;
  const char* Country;
  TeiSyntax Syntax;
  const char* GuidelineId;
  const char* Process;
};

// Shared by three rows (EN 16931 UBL, EN 16931 CII, Factur-X EN 16931), so the guideline text
// alone does not tell which profile was meant.
const char* const kEn = "urn:cen.eu:en16931:2017";
const char* const kPeppolProcess = "urn:fdc:peppol.eu:2017:poacc:billing:01:1.0";
const char* const kXRechnung = "urn:cen.eu:en16931:2017#compliant#urn:xeinkauf.de:kosit:xrechnung_3.0";

// Row i belongs to the TeiProfile of value i: epPeppol is 4 and finds the fifth row. A new profile
// needs its row at the same position and a higher kEiProfileCount. A row left out would shift its
// successors and leave null pointers at the end, which the search by name would compare against.
const TRow kCatalogue[kEiProfileCount] = {
    {"en16931ubl", "EN 16931 UBL", "EU", esUbl, kEn, ""},
    {"en16931cii", "EN 16931 CII", "EU", esCii, kEn, ""},
    {"xrechnungubl", "XRechnung 3.0 UBL", "DE", esUbl, kXRechnung, kPeppolProcess},
    {"xrechnungcii", "XRechnung 3.0 CII", "DE", esCii, kXRechnung, kPeppolProcess},
    {"peppol", "Peppol BIS Billing 3.0", "EU", esUbl,
     "urn:cen.eu:en16931:2017#compliant#urn:fdc:peppol.eu:2017:poacc:billing:3.0", kPeppolProcess},
    {"facturxminimum", "Factur-X/ZUGFeRD MINIMUM", "DE/FR", esCii, "urn:factur-x.eu:1p0:minimum", ""},
    {"facturxbasicwl", "Factur-X/ZUGFeRD BASIC WL", "DE/FR", esCii, "urn:factur-x.eu:1p0:basicwl", ""},
    {"facturxbasic", "Factur-X/ZUGFeRD BASIC", "DE/FR", esCii,
     "urn:cen.eu:en16931:2017#compliant#urn:factur-x.eu:1p0:basic", ""},
    {"facturxen16931", "Factur-X/ZUGFeRD EN 16931 (COMFORT)", "DE/FR", esCii, kEn, ""},
    {"facturxextended", "Factur-X/ZUGFeRD EXTENDED", "DE/FR", esCii,
     "urn:cen.eu:en16931:2017#conformant#urn:factur-x.eu:1p0:extended", ""},
    {"nlcius", "SI-UBL 2.0 / NLCIUS", "NL", esUbl, "urn:cen.eu:en16931:2017#compliant#urn:fdc:nen.nl:nlcius:v1.0",
     kPeppolProcess},
    {"ciusro", "CIUS-RO (RO e-Factura)", "RO", esUbl,
     "urn:cen.eu:en16931:2017#compliant#urn:efactura.mfinante.ro:CIUS-RO:1.0.1", ""},
    {"ciuspt", "CIUS-PT", "PT", esUbl, "urn:cen.eu:en16931:2017#compliant#urn:feap.gov.pt:CIUS-PT:2.1.1", ""},
    {"ciushr", "CIUS-HR (eRačun)", "HR", esUbl, "urn:cen.eu:en16931:2017#compliant#urn:mfin.gov.hr:cius-2025:1.0",
     "P1"},
    {"oioubl3", "OIOUBL 3.0 (Peppol-basiert)", "DK", esUbl,
     "urn:cen.eu:en16931:2017#compliant#urn:fdc:oioubl.dk:trns:billing:invoice:3.0", kPeppolProcess},
    {"oioubl21", "OIOUBL 2.1", "DK", esOioubl, "OIOUBL-2.1", "Procurement-BilSim-1.0"},
    {"fatturapa", "FatturaPA 1.2.2", "IT", esFatturaPA,
     "urn:cen.eu:en16931:2017#compliant#urn:fatturapa.gov.it:CIUS-IT:2.0.0", ""},
    {"facturae", "Facturae 3.2.2", "ES", esFacturae, "facturae:3.2.2", ""},
    {"ebinterface", "ebInterface 6.1", "AT", esEbInterface, "ebinterface:6.1", ""},
    {"ksef", "KSeF FA(3)", "PL", esKSeF, "ksef:FA(3)", ""},
    {"isdoc", "ISDOC 6.0.2", "CZ", esIsdoc, "isdoc:6.0.2", ""},
    {"finvoice", "Finvoice 3.0", "FI", esFinvoice, "finvoice:3.0", ""},
};

// Indexed by TeiSyntax, from esUnknown to esZugferd1.
const char* const kSyntaxNames[] = {
    "unbekannt",          "UBL 2.1",      "UN/CEFACT CII D16B", "FatturaPA 1.2.2", "Facturae 3.2.2",
    "ebInterface 6.1",    "KSeF FA(3)",   "ISDOC 6.0.2",        "Finvoice 3.0",    "OIOUBL 2.1",
    "ZUGFeRD 1.0 (CII D13B)",
};

// Puts the two profile fields back on every way out of the writer.
class TRestoreProfileFields {
 public:
  // Copies both texts, so the object has to exist before the first assignment to either field.
  explicit TRestoreProfileFields(TeiInvoice& AInv)
      : FInv(AInv), FSpecification(AInv.GuidelineId), FProcess(AInv.BusinessProcess) {}
  // Also runs while an exception unwinds; moving the strings back allocates nothing.
  ~TRestoreProfileFields() {
    FInv.GuidelineId = std::move(FSpecification);
    FInv.BusinessProcess = std::move(FProcess);
  }
  // A copy would write the fields back a second time at its own end.
  TRestoreProfileFields(const TRestoreProfileFields&) = delete;
  TRestoreProfileFields& operator=(const TRestoreProfileFields&) = delete;

 private:
  TeiInvoice& FInv;
  std::string FSpecification, FProcess;
};

}  // namespace

TeiProfileInfo EiMakeProfileInfo(std::string AName, std::string ACountry, TeiSyntax ASyntax,
                                 std::string ASpecification, std::string AProcess) {
  return TeiProfileInfo{std::move(AName), std::move(ACountry), ASyntax, std::move(ASpecification),
                        std::move(AProcess)};
}

TeiProfileInfo EiProfileInfo(TeiProfile AProfile) {
  // The enumeration is based on uint8_t, so a value cannot be negative and the upper bound is
  // enough.
  if (static_cast<int32_t>(AProfile) >= kEiProfileCount) return EiMakeProfileInfo("?", "", esUnknown, "", "");
  const TRow& r = kCatalogue[AProfile];
  return EiMakeProfileInfo(r.Name, r.Country, r.Syntax, r.GuidelineId, r.Process);
}

bool EiProfileByName(std::string_view AName, TeiProfile& AProfile) {
  std::string key;
  // "XRechnung-UBL" becomes "xrechnungubl" and finds row 2. Other characters stay in the key, so
  // "EN16931/UBL" matches nothing.
  for (char c : AName)
    if (c != ' ' && c != '-' && c != '_') key += (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
  for (int32_t i = 0; i < kEiProfileCount; ++i)
    if (key == kCatalogue[i].Key) {
      AProfile = static_cast<TeiProfile>(i);
      return true;
    }
  // AProfile keeps the caller's value when no key matches.
  return false;
}

const char* EiSyntaxDisplayName(TeiSyntax ASyntax) {
  // Relies on esZugferd1 being the last enumerator. A syntax appended after it shows as
  // "unbekannt" until both the bound and the table are extended.
  return ASyntax <= esZugferd1 ? kSyntaxNames[ASyntax] : kSyntaxNames[esUnknown];
}

TeiSyntax EiDetectSyntax(const TeiXmlDocument* ADoc) {
  if (!ADoc || !ADoc->Root()) return esUnknown;
  const TeiXmlNode* r = ADoc->Root();
  // OIOUBL 2.1 shares the UBL test and is told apart by its CustomizationID: "OIOUBL-2.1" gives
  // esOioubl, while the OIOUBL 3.0 guideline begins with "urn:cen.eu" and stays esUbl.
  if (EiIsUbl(ADoc))
    return StartsStr("OIOUBL-2", r->ChildText(kEiUblCbc, "CustomizationID")) ? esOioubl : esUbl;
  if (EiIsCii(ADoc)) return esCii;
  if (EiIsFatturaPA(ADoc)) return esFatturaPA;
  if (EiIsFacturae(ADoc)) return esFacturae;
  if (EiIsEbInterface(ADoc)) return esEbInterface;
  if (EiIsKSeF(ADoc)) return esKSeF;
  if (EiIsIsdoc(ADoc)) return esIsdoc;
  if (EiIsFinvoice(ADoc)) return esFinvoice;
  if (EiIsZugferd1(ADoc)) return esZugferd1;
  return esUnknown;
}

namespace {

std::unique_ptr<TeiInvoice> ReadBySyntax(const TeiXmlDocument& ADoc);

}  // namespace

std::unique_ptr<TeiInvoice> EiReadInvoice(const TeiXmlDocument& ADoc) {
  // Opened before the reader runs; its First result is taken once the reading is done.
  TeiDateFaultScope dates;
  std::unique_ptr<TeiInvoice> inv = ReadBySyntax(ADoc);
  EiNoteSourceXmlFault(inv.get(), ADoc);
  if (inv) inv->SourceDateFault = dates.First();
  return inv;
}

// EiReadHybridInvoice calls this too, because it picks its reader itself and bypasses
// EiReadInvoice.
void EiNoteSourceXmlFault(TeiInvoice* AInvoice, const TeiXmlDocument& ADoc) {
  if (!AInvoice) return;
  AInvoice->SourceXmlFault = ADoc.Fault();
  AInvoice->SourceXmlFaultLine = ADoc.FaultLine();
  AInvoice->SourceXml = ADoc.Source();
}

namespace {

std::unique_ptr<TeiInvoice> ReadBySyntax(const TeiXmlDocument& ADoc) {
  switch (EiDetectSyntax(&ADoc)) {
    case esUbl:
      return EiReadUbl(ADoc);
    case esCii:
      return EiReadCii(ADoc);
    case esFatturaPA:
      return EiReadFatturaPA(ADoc);
    case esFacturae:
      return EiReadFacturae(ADoc);
    case esEbInterface:
      return EiReadEbInterface(ADoc);
    case esKSeF:
      return EiReadKSeF(ADoc);
    case esIsdoc:
      return EiReadIsdoc(ADoc);
    case esFinvoice:
      return EiReadFinvoice(ADoc);
    case esOioubl:
      return EiReadOioubl(ADoc);
    case esZugferd1:
      return EiReadZugferd1(ADoc);
    default:
      break;
  }
  // Reached for esUnknown, which includes a document without a root; both inserted texts are then
  // empty.
  const TeiXmlNode* r = ADoc.Root();
  throw EeiXmlError(Format("Format wird nicht unterstützt: %s (%s)",
                           {r ? r->LocalName() : std::string(), r ? r->NamespaceURI() : std::string()}));
}

}  // namespace

std::unique_ptr<TeiInvoice> EiLoadInvoice(std::span<const uint8_t> AData) {
  // The document has to outlive the next call, which works on a reference to it.
  const auto doc = TeiXmlDocument::Parse(AData);
  return EiReadInvoice(*doc);
}

// AInvoice is changed during the call and put back at its end, so no other thread may use the same
// invoice meanwhile. The writer's result is complete before the fields are restored and therefore
// carries the profile's values.
std::unique_ptr<TeiXmlDocument> EiWriteInvoice(TeiInvoice& AInvoice, TeiProfile AProfile,
                                               std::vector<std::string>* AWarnings, bool AApplyProfile) {
  const TeiProfileInfo info = EiProfileInfo(AProfile);
  TRestoreProfileFields restore(AInvoice);
  if (AApplyProfile) {
    AInvoice.GuidelineId = info.GuidelineId;
    // epPeppol replaces the invoice's process, whereas epFatturaPA has none to set and lets it
    // stand.
    if (!info.Process.empty()) AInvoice.BusinessProcess = info.Process;
  }
  switch (info.Syntax) {
    case esUbl:
      // The UBL writer takes no warning list, so AWarnings stays as it was for these profiles.
      return EiInvoiceToUbl(AInvoice);
    case esCii:
      // The scope follows the guideline now in the invoice. With AApplyProfile that is the
      // profile's, such as "urn:factur-x.eu:1p0:minimum"; without it the invoice's own guideline
      // decides, whichever CII profile was passed.
      return EiWriteCii(AInvoice, EiCiiScopeOf(AInvoice.GuidelineId), AWarnings);
    case esFatturaPA:
      return EiWriteFatturaPA(AInvoice, AWarnings);
    case esFacturae:
      return EiWriteFacturae(AInvoice, AWarnings);
    case esEbInterface:
      return EiWriteEbInterface(AInvoice, AWarnings);
    case esKSeF:
      return EiWriteKSeF(AInvoice, AWarnings);
    case esIsdoc:
      return EiWriteIsdoc(AInvoice, AWarnings);
    case esFinvoice:
      return EiWriteFinvoice(AInvoice, AWarnings);
    case esOioubl:
      return EiWriteOioubl(AInvoice, AWarnings);
    // Taken by a profile value outside the enumeration, whose name in the message is "?". No
    // catalogue row has esZugferd1.
    default:
      break;
  }
  throw EeiXmlError("Schreiben im Profil " + info.Name + " wird noch nicht unterstützt.");
}

TBytes EiInvoiceToXml(TeiInvoice& AInvoice, TeiProfile AProfile, std::vector<std::string>* AWarnings) {
  // The profile's guideline is applied here in each case; to keep the invoice's own, call
  // EiWriteInvoice with false.
  return EiWriteInvoice(AInvoice, AProfile, AWarnings, true)->SaveToBytes(true);
}
