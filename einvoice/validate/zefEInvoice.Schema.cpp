/*
 * Checks the bytes of an XML invoice against the matching XSD with libxml2 and appends what is
 * wrong as findings. EiCheckSchema parses the document, lets EiSchemaKindOf choose the schema from
 * root and guideline, gets it from Compiled, which builds each schema once per process, and
 * validates. Messages gather in TMessages and are reworded by WithPrefixes. One entity loader is
 * installed for the whole process; thread-local state set by TSchemaWork decides what it may open:
 * files below the schema folder while compiling, nothing while a document is read or validated.
 */
#include "einvoice/validate/zefEInvoice.Schema.h"

#include <libxml/parser.h>
#include <libxml/tree.h>
#include <libxml/xmlerror.h>
#include <libxml/xmlIO.h>
#include <libxml/xmlschemas.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <climits>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>

#include "einvoice/syntax/zefEInvoice.Cii.h"
#include "einvoice/syntax/zefEInvoice.Ubl.h"
#include "platform/rtl/zefRtl.SysUtils.h"
#include "platform/rtl/zefRtl.Translate.h"

namespace {

namespace fs = std::filesystem;

constexpr std::string_view kZugferd1Ns = "urn:ferd:CrossIndustryDocument:invoice:1p0";

// Folds ASCII letters only, independent of the locale; other bytes, such as those of UTF-8
// sequences, stay as they are.
std::string Folded(std::string_view AText) {
  std::string s(AText);
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return s;
}

std::mutex GFolderLock;
// Read and written only under GFolderLock. Empty means not found yet, so the next request searches
// again.
std::string GFolder;  // set by EiSetSchemaFolder

std::string FindFolder() {
  std::error_code ec;
  const fs::path exe = fs::read_symlink("/proc/self/exe", ec);
  if (ec) return {};
  // The folder beside the program is tried before the shared one. The path is made canonical
  // because Inside compares it as text with canonical paths.
  for (const fs::path& p : {exe.parent_path() / "Schemas" / "einvoice",
                            exe.parent_path() / ".." / "share" / "zefPDF" / "Schemas" / "einvoice"})
    if (fs::is_directory(p, ec)) return fs::weakly_canonical(p, ec).string();
  return {};
}

// ---- the resolver: only files below the schema folder are ever read

thread_local bool GInSchemaWork = false;
// Borrowed from the TSchemaWork in force on this thread. During schema work nullptr means that
// every request is refused.
thread_local const std::string* GAllowedRoot = nullptr;
xmlExternalEntityLoader GPreviousLoader = nullptr;

bool Inside(const std::string& ARoot, const char* AUrl) {
  if (!AUrl) return false;
  std::string path = AUrl;
  if (path.starts_with("file://")) path = path.substr(7);
  if (path.find("://") != std::string::npos) return false;
  std::error_code ec;
  const std::string canonical = fs::weakly_canonical(fs::path(path), ec).string();
  if (ec) return false;
  // The slash after the root matters: without it "/s/einvoice2/x.xsd" would pass for the root
  // "/s/einvoice".
  return canonical.size() > ARoot.size() && canonical.compare(0, ARoot.size(), ARoot) == 0 &&
         canonical[ARoot.size()] == '/';
}

xmlParserInputPtr GuardedLoader(const char* AUrl, const char* AId, xmlParserCtxtPtr ACtxt) {
  // The loader serves the whole process, so libxml2 calls outside schema work must go on to the
  // loader that was there before.
  if (!GInSchemaWork) return GPreviousLoader ? GPreviousLoader(AUrl, AId, ACtxt) : nullptr;
  // A schema may import only its shipped neighbours; anything else (a network address, a file
  // elsewhere, an entity of the document) is refused.
  if (GAllowedRoot && Inside(*GAllowedRoot, AUrl)) return GPreviousLoader(AUrl, AId, ACtxt);
  return nullptr;
}

void InstallLoader() {
  static std::once_flag once;
  // Must run only once: a second run would save GuardedLoader as its own predecessor, and it would
  // then call itself without end.
  std::call_once(once, [] {
    xmlInitParser();
    GPreviousLoader = xmlGetExternalEntityLoader();
    xmlSetExternalEntityLoader(&GuardedLoader);
  });
}

// Marks the current thread as doing schema work for the life of the object; ARoot must outlive it.
// The destructor clears the state and does not restore an earlier one, so two of these must not be
// nested on one thread.
struct TSchemaWork {
  explicit TSchemaWork(const std::string* ARoot) {
    GInSchemaWork = true;
    GAllowedRoot = ARoot;
  }
  ~TSchemaWork() {
    GInSchemaWork = false;
    GAllowedRoot = nullptr;
  }
};

// ---- messages

struct TMessages {
  struct TOne {
    int32_t Line = 0;
    std::string Text;
  };
  std::vector<TOne> Items;
  // The first fatal error's place in Items; -1 without one.
  int32_t FirstFatal = -1;
};

// Only the end is trimmed, as libxml2 closes its messages with a line feed; a null message gives
// an empty text.
std::string Trimmed(const char* AText) {
  std::string s = AText ? AText : "";
  while (!s.empty() && (s.back() == '\n' || s.back() == ' ' || s.back() == '\r')) s.pop_back();
  return s;
}

// Handler for parser, schema compiler and validator; AData is the TMessages to fill. Warnings are
// dropped, so every item counts as an error.
void CollectError(void* AData, xmlErrorPtr AError) {
  if (!AError || !AData) return;
  auto* m = static_cast<TMessages*>(AData);
  if (AError->level == XML_ERR_WARNING) return;
  // Taken before the item is added, so the size is the place it will get: after two lesser errors
  // a fatal one is noted as 2.
  if (AError->level == XML_ERR_FATAL && m->FirstFatal < 0) m->FirstFatal = static_cast<int32_t>(m->Items.size());
  m->Items.push_back({AError->line, Trimmed(AError->message)});
}

// libxml2 names elements as "{namespace}local"; the report writes them as the document does.
std::string WithPrefixes(const std::string& AText, const std::map<std::string, std::string>& APrefixes) {
  static const std::map<std::string, std::string> kKnown = {
      {std::string(kEiCiiRam), "ram"}, {std::string(kEiCiiRsm), "rsm"}, {std::string(kEiCiiUdt), "udt"},
      {std::string(kEiCiiQdt), "qdt"}, {std::string(kEiUblCbc), "cbc"}, {std::string(kEiUblCac), "cac"},
      {std::string(kEiUblExt), "ext"}};
  std::string out;
  out.reserve(AText.size());
  size_t i = 0;
  while (i < AText.size()) {
    const size_t open = AText.find('{', i);
    if (open == std::string::npos) break;
    const size_t close = AText.find('}', open + 1);
    if (close == std::string::npos) break;
    out.append(AText, i, open - i);
    const std::string ns = AText.substr(open + 1, close - open - 1);
    const std::string* prefix = nullptr;
    // The document's own prefix goes before the customary one, so that the message matches what
    // its reader sees in the file.
    if (auto it = APrefixes.find(ns); it != APrefixes.end()) prefix = &it->second;
    else if (auto k = kKnown.find(ns); k != kKnown.end()) prefix = &k->second;
    if (prefix) {
      if (!prefix->empty()) out += *prefix + ":";
    } else {
      out.append(AText, open, close - open + 1);
    }
    i = close + 1;
  }
  // Copies what follows the last name, or the whole rest when a brace has no partner.
  out.append(AText, i, std::string::npos);
  return out;
}

// The prefix of every namespace the document declares; the first declaration wins. The walk
// keeps its own stack, so that no nesting depth reaches the machine's.
std::map<std::string, std::string> DocumentPrefixes(xmlDocPtr ADoc) {
  std::map<std::string, std::string> r;
  std::vector<xmlNodePtr> stack;
  if (xmlNodePtr root = xmlDocGetRootElement(ADoc)) stack.push_back(root);
  while (!stack.empty()) {
    xmlNodePtr n = stack.back();
    stack.pop_back();
    for (xmlNsPtr ns = n->nsDef; ns; ns = ns->next)
      if (ns->href)
        r.emplace(reinterpret_cast<const char*>(ns->href), ns->prefix ? reinterpret_cast<const char*>(ns->prefix) : "");
    for (xmlNodePtr c = n->children; c; c = c->next)
      if (c->type == XML_ELEMENT_NODE) stack.push_back(c);
  }
  return r;
}

// ---- the compiled schemas

struct TCompiled {
  // Guards the two fields below. After the call they are only read, so threads can share the
  // schema; it is kept until the process ends.
  std::once_flag Once;
  xmlSchemaPtr Schema = nullptr;
  std::string Error;
};

// Indexed by the kind itself, so skZugferd1 must stay the highest value, or the size must change
// with the enumeration.
std::array<TCompiled, skZugferd1 + 1> GCompiled;
std::atomic<int32_t> GCompileCount{0};

// Compiles the schema of a kind on first use; other threads asking for the same kind wait in
// call_once. A failure is kept as well, so a folder set later has no effect on a kind that was
// already tried.
const TCompiled& Compiled(TeiSchemaKind AKind) {
  TCompiled& c = GCompiled[AKind];
  std::call_once(c.Once, [&c, AKind] {
    const std::string folder = EiSchemaFolder();
    if (folder.empty()) {
      c.Error = "Schemas/einvoice";
      return;
    }
    const std::string file = folder + "/" + EiSchemaFile(AKind);
    InstallLoader();
    // Points at the local folder string, which is declared earlier and so outlives it. The imports
    // of the schema are loaded during xmlSchemaParse and pass the loader under this root.
    TSchemaWork work(&folder);
    TMessages messages;
    xmlSchemaParserCtxtPtr parser = xmlSchemaNewParserCtxt(file.c_str());
    if (parser) {
      xmlSchemaSetParserStructuredErrors(parser, &CollectError, &messages);
      c.Schema = xmlSchemaParse(parser);
      xmlSchemaFreeParserCtxt(parser);
    }
    // Counts attempts, also failed ones, but not a request that ended for want of a folder.
    GCompileCount.fetch_add(1);
    if (!c.Schema) c.Error = EiSchemaFile(AKind) + (messages.Items.empty() ? std::string() : ": " + messages.Items[0].Text);
  });
  return c;
}

}  // namespace

// Root namespace and name must match exactly. The guideline matters only for a CII root and is
// searched in lower case for a part of the text: "urn:factur-x.eu:1p0:minimum" gives
// skFacturXMinimum, and an unknown or empty one gives skCii.
TeiSchemaKind EiSchemaKindOf(std::string_view ARootNamespace, std::string_view ARootName,
                             std::string_view AGuidelineId) {
  if (ARootNamespace == kEiUblInvoice && ARootName == "Invoice") return skUblInvoice;
  if (ARootNamespace == kEiUblCreditNote && ARootName == "CreditNote") return skUblCreditNote;
  if (ARootNamespace == kZugferd1Ns && ARootName == "CrossIndustryDocument") return skZugferd1;
  if (ARootNamespace != kEiCiiRsm || ARootName != "CrossIndustryInvoice") return skNone;
  // The booking-aid profiles and EXTENDED have schemas of their own (ZUGFeRD 2.0 named them under
  // its own URN); EN 16931, XRechnung and BASIC are the D16B subset.
  const std::string g = Folded(AGuidelineId);
  auto has = [&g](std::string_view s) { return g.find(s) != std::string::npos; };
  if (has("factur-x.eu:1p0:minimum") || has("zugferd.de:2p0:minimum")) return skFacturXMinimum;
  if (has("factur-x.eu:1p0:basicwl") || has("zugferd.de:2p0:basicwl")) return skFacturXBasicWL;
  if (has("factur-x.eu:1p0:extended") || has("zugferd.de:2p0:extended")) return skFacturXExtended;
  return skCii;
}

// The path is relative to the schema folder, with forward slashes; a kind without a schema gives
// an empty text.
const char* EiSchemaFile(TeiSchemaKind AKind) {
  switch (AKind) {
    case skUblInvoice: return "ubl-2.5/maindoc/UBL-Invoice-2.5.xsd";
    case skUblCreditNote: return "ubl-2.5/maindoc/UBL-CreditNote-2.5.xsd";
    case skCii: return "cii-d16b/CrossIndustryInvoice_100pD16B.xsd";
    case skFacturXMinimum: return "facturx/facturx-minimum/Factur-X_MINIMUM.xsd";
    case skFacturXBasicWL: return "facturx/facturx-basicwl/Factur-X_BASICWL.xsd";
    case skFacturXExtended: return "facturx/facturx-extended/Factur-X_EXTENDED.xsd";
    case skZugferd1: return "facturx/zugferd/ZUGFeRD1p0.xsd";
    default: return "";
  }
}

std::string EiSchemaFolder() {
  std::lock_guard<std::mutex> lock(GFolderLock);
  if (GFolder.empty()) GFolder = FindFolder();
  return GFolder;
}

// Should be called before the first check, since compiled schemas are not built again. The path is
// stored in canonical form for the comparison in Inside, or as given if that form cannot be found.
void EiSetSchemaFolder(std::string AFolder) {
  std::error_code ec;
  const fs::path p = fs::weakly_canonical(fs::path(AFolder), ec);
  std::lock_guard<std::mutex> lock(GFolderLock);
  GFolder = ec ? AFolder : p.string();
}

int32_t EiSchemaCompileCount() { return GCompileCount.load(); }

void EiCheckSchema(std::span<const uint8_t> AXml, std::string_view AGuidelineId, bool AFaultKnown,
                   std::vector<TeiFinding>& AOut) {
  // libxml2 takes the length as an int, so a larger size could not be passed on.
  if (AXml.empty() || AXml.size() > static_cast<size_t>(INT_MAX)) return;
  InstallLoader();
  TMessages parse;
  xmlDocPtr doc = nullptr;
  {
    // No entity, DTD or network reaches the document: the loader refuses all while it is read.
    TSchemaWork work(nullptr);
    xmlParserCtxtPtr ctxt = xmlNewParserCtxt();
    if (!ctxt) return;
    // The parser reports through the thread's handler. Its own size limits (a text of more than
    // 10 MB) are no fault of XML: the reader before it already bounded the nesting.
    xmlSetStructuredErrorFunc(&parse, &CollectError);
    doc = xmlCtxtReadMemory(ctxt, reinterpret_cast<const char*>(AXml.data()), static_cast<int>(AXml.size()), nullptr,
                            nullptr, XML_PARSE_NONET | XML_PARSE_BIG_LINES | XML_PARSE_NOWARNING | XML_PARSE_HUGE);
    // The handler belongs to the thread and points at the local parse; left in place, a later
    // libxml2 error would write into a dead object.
    xmlSetStructuredErrorFunc(nullptr, nullptr);
    const bool wellFormed = ctxt->wellFormed != 0;
    xmlFreeParserCtxt(ctxt);
    if (!wellFormed || !doc) {
      // libxml2 can hand out a tree even for a document that is not well-formed, so it has to be
      // freed here too.
      if (doc) xmlFreeDoc(doc);
      // The first fatal error says where the XML breaks; without one the first message is used.
      const int32_t first = parse.FirstFatal >= 0 ? parse.FirstFatal : 0;
      if (!AFaultKnown && !parse.Items.empty()) {
        const TMessages::TOne& m = parse.Items[static_cast<size_t>(first)];
        AOut.push_back({"XML", svError, RtlTrFmt("XML-Fehler in Zeile %d: %s", {m.Line, m.Text}), "", ""});
      }
      return;
    }
  }
  xmlNodePtr root = xmlDocGetRootElement(doc);
  const std::string ns = root && root->ns && root->ns->href ? reinterpret_cast<const char*>(root->ns->href) : "";
  const std::string name = root && root->name ? reinterpret_cast<const char*>(root->name) : "";
  const TeiSchemaKind kind = EiSchemaKindOf(ns, name, AGuidelineId);
  if (kind == skNone) {
    xmlFreeDoc(doc);
    return;
  }
  // Called between the two TSchemaWork scopes, because compiling opens one of its own.
  const TCompiled& compiled = Compiled(kind);
  if (!compiled.Schema) {
    xmlFreeDoc(doc);
    // Reported as an error, so that a document which could not be checked does not pass as valid.
    AOut.push_back({"XSD", svError, RtlTrFmt("Schema nicht ladbar: %s", {compiled.Error}), "", ""});
    return;
  }
  TMessages found;
  {
    // Location hints inside the document could ask for further schemas during validation; without
    // a root the loader refuses them.
    TSchemaWork work(nullptr);
    xmlSchemaValidCtxtPtr valid = xmlSchemaNewValidCtxt(compiled.Schema);
    if (valid) {
      xmlSchemaSetValidStructuredErrors(valid, &CollectError, &found);
      const int rc = xmlSchemaValidateDoc(valid, doc);
      xmlSchemaFreeValidCtxt(valid);
      // A failure without a message (an internal error) still fails the document.
      if (rc != 0 && found.Items.empty()) found.Items.push_back({0, "xmlSchemaValidateDoc " + std::to_string(rc)});
    }
  }
  if (!found.Items.empty()) {
    // The walk over the tree is made only when there is something to report, and before the tree
    // is freed.
    const std::map<std::string, std::string> prefixes = DocumentPrefixes(doc);
    for (const TMessages::TOne& m : found.Items)
      AOut.push_back({"XSD", svError, RtlTrFmt("Zeile %d: %s", {m.Line, WithPrefixes(m.Text, prefixes)}), "", ""});
  }
  xmlFreeDoc(doc);
}
