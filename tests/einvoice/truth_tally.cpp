// Recognition quality of a corpus of invoices: the embedded XML of a hybrid invoice, or else a
// sibling NAME.truth.json (a draft "zefEInvoice-extraction/1" holding the expected values), gives
// the truth of every PDF in a folder, the recogniser reads the pages, and the tally is written as
// JSON and as the text report; with a baseline the regression gate decides. --drafts writes
// every recognised draft as NAME.draft.json into that folder. --calibration writes the hit rates of
// the recognised fields by confidence level ("zefEInvoice-calibration/1", levels with at least
// --calibration-min cases, default 10). --seeds trains the seeds of the party, field and column
// learners from the truth drafts (their sources located in the layout; the columns from recognised
// drafts whose lines agree with the truth) and writes them as
// "zefLearn/1" JSON files LERN_PARTEIEN.json, LERN_FELDER.json and LERN_SPALTEN.json into that
// folder, each with the version NAME/TEXT (--seed-version, default 1). A truth file scores all 45
// header fields: the fields beyond the tally's own are added to its JSON and its report and gated
// against the baseline alike.
//
//   zefpdf_truth_tally FOLDER [--out=FILE] [--baseline=FILE] [--tolerance=N] [--label=TEXT] [--corpus=TEXT]
//                     [--drafts=FOLDER] [--calibration=FILE] [--calibration-min=N]
//                     [--seeds=FOLDER] [--seed-version=TEXT]
//
// Exit codes: 0 done (no regression), 1 regression against the baseline, 2 usage or file errors.
#include <algorithm>
#include <array>
#include <utility>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "einvoice/recognize/zefEInvoice.Consistency.h"
#include "einvoice/syntax/zefEInvoice.Formats.h"
#include "einvoice/recognize/zefEInvoice.Learn.h"
#include "einvoice/model/zefEInvoice.Model.h"
#include "einvoice/recognize/zefEInvoice.PdfExtract.h"
#include "einvoice/recognize/zefEInvoice.Recognize.h"
#include "einvoice/recognize/zefEInvoice.Truth.h"
#include "einvoice/syntax/zefEInvoice.Xml.h"
#include "learn/zefLearn.Model.h"
#include "pdf/core/zefPdf.Document.h"
#include "pdf/write/zefPdf.Attachments.h"
#include "platform/rtl/zefRtl.Json.h"
#include "platform/rtl/zefRtl.SysUtils.h"

namespace {

// The embedded invoice: factur-x.xml, xrechnung.xml or zugferd-invoice.xml, else the first .xml.
bool InvoiceXml(TpdfDocument* ADoc, TBytes& AXml) {
  const auto list = PdfListAttachments(ADoc);
  for (const char* name : {"factur-x.xml", "xrechnung.xml", "zugferd-invoice.xml"})
    if (PdfExtractAttachment(ADoc, name, AXml)) return true;
  for (const TpdfAttachment& a : list)
    if (EndsStr(".xml", LowerCase(a.FileName)) && PdfExtractAttachment(ADoc, a.FileName, AXml)) return true;
  return false;
}

// The expected values of one document: header texts and, per line, net amount and quantity.
struct TTruth {
  std::array<std::string, kEiFieldKeyCount> Fields;
  std::vector<std::pair<TeiDecimal, TeiDecimal>> Lines;
};

TTruth TruthOf(const TeiInvoice& AInvoice) {
  TTruth t;
  for (TeiFieldKey k : EiTruthFields) t.Fields[k] = EiInvoiceFieldText(&AInvoice, k);
  for (const auto& l : AInvoice.Lines()) t.Lines.emplace_back(l->NetAmount, l->Quantity);
  return t;
}

TTruth TruthOf(const TeiExtractedInvoice& ADraft) {
  TTruth t;
  for (int32_t k = 0; k < kEiFieldKeyCount; ++k) t.Fields[k] = ADraft.Get(static_cast<TeiFieldKey>(k));
  for (const auto& l : ADraft.Lines()) t.Lines.emplace_back(l->Fields[lkNetAmount].Decimal(), l->Fields[lkQuantity].Decimal());
  return t;
}

TeiTruthScore ScoreOf(const TTruth& ATruth, const TeiExtractedInvoice& ADraft) {
  TeiTruthScore s;
  for (int32_t i = 0; i < kEiFieldKeyCount; ++i) {
    const auto k = static_cast<TeiFieldKey>(i);
    const std::string& truth = ATruth.Fields[k];
    const TeiField& f = ADraft.Fields[k];
    s.Confidence[k] = f.Confidence;
    if (truth.empty())
      s.Outcome[k] = toNotGiven;
    else if (!f.IsSet() || ADraft.Get(k).empty())
      s.Outcome[k] = toMissing;
    else
      s.Outcome[k] = EiSameFieldValue(k, ADraft.Get(k), truth) ? toCorrect : toWrong;
  }
  const auto& lines = ATruth.Lines;
  s.LinesTruth = static_cast<int32_t>(lines.size());
  s.LinesRecognized = static_cast<int32_t>(ADraft.Lines().size());
  // Lines are matched by position: the n-th recognised line against the n-th line of the truth.
  for (size_t i = 0; i < lines.size() && i < ADraft.Lines().size(); ++i) {
    const TeiExtractedLine& got = *ADraft.Lines()[i];
    const std::string want = EiAmountCompareText(lines[i].first);
    if (!want.empty() && EiSameFieldValue(fkNetTotal, EiAmountCompareText(got.Fields[lkNetAmount].Decimal()), want))
      ++s.LineAmountsOk;
    const TeiDecimal q = got.Fields[lkQuantity].Decimal();
    if (!q.IsEmpty() && !lines[i].second.IsEmpty() && q.Compare(lines[i].second) == 0) ++s.LineQuantitiesOk;
  }
  return s;
}

// A case per recognised field of the truth's keys, a hit when its value agrees with the truth.
void AddCalibrationCases(const TTruth& ATruth, const TeiExtractedInvoice& ADraft, TeiCalibrationStats& AStats) {
  for (int32_t i = 0; i < kEiFieldKeyCount; ++i) {
    const auto k = static_cast<TeiFieldKey>(i);
    const TeiField& f = ADraft.Fields[k];
    if (f.State != fsRecognized || ADraft.Get(k).empty()) continue;
    AStats.Add(k, f.Confidence, !ATruth.Fields[k].empty() && EiSameFieldValue(k, ADraft.Get(k), ATruth.Fields[k]));
  }
}

bool IsTallyField(TeiFieldKey AKey) {
  return std::find(EiTruthFields.begin(), EiTruthFields.end(), AKey) != EiTruthFields.end();
}

// The fields beyond the tally's own that have cases in either tally, in key order.
std::vector<TeiFieldKey> MoreFields(const TeiTruthTally& A, const TeiTruthTally* B) {
  std::vector<TeiFieldKey> keys;
  for (int32_t i = 0; i < kEiFieldKeyCount; ++i) {
    const auto k = static_cast<TeiFieldKey>(i);
    if (!IsTallyField(k) && (A.Cases(k) > 0 || (B && B->Cases(k) > 0))) keys.push_back(k);
  }
  return keys;
}

// The tally's JSON with the further fields appended to its "fields" (LoadFromJson reads them back).
std::string JsonWithMoreFields(const TeiTruthTally& ATally) {
  TJsonValue root;
  if (!JsonTryParse(ATally.ToJson(), root)) return ATally.ToJson();
  TJsonWriteOptions opt;
  opt.Indent = 1;
  TJsonWriter w(opt);
  w.BeginObject();
  for (size_t i = 0; i < root.Count(); ++i) {
    w.Key(root.Name(i));
    if (root.Name(i) != "fields") {
      w.Value(root.Item(i));
      continue;
    }
    w.BeginObject();
    const TJsonValue& fields = root.Item(i);
    for (size_t f = 0; f < fields.Count(); ++f) {
      w.Key(fields.Name(f));
      w.Value(fields.Item(f));
    }
    for (TeiFieldKey k : MoreFields(ATally, nullptr)) {
      w.Key(EiFieldNames[k]);
      w.BeginObject();
      w.Key("correct");
      w.Integer(ATally.Correct(k));
      w.Key("missing");
      w.Integer(ATally.Missing(k));
      w.Key("wrong");
      w.Integer(ATally.Wrong(k));
      w.EndObject();
    }
    w.EndObject();
  }
  w.EndObject();
  return w.TakeText();
}

// The gate of the further fields: the same corpus may lose at most ATolerance hits per field.
bool MoreFieldsHold(const TeiTruthTally& ATally, const TeiTruthTally& ABase, int32_t ATolerance,
                    std::vector<std::string>& AMessages) {
  const bool sameCorpus = ABase.Documents() == ATally.Documents();
  bool ok = true;
  for (TeiFieldKey k : MoreFields(ATally, &ABase)) {
    const int32_t baseHits = ABase.Correct(k), hits = ATally.Correct(k);
    bool bad;
    if (sameCorpus) {
      bad = hits < baseHits - ATolerance;
    } else {
      const double baseRate = ABase.Rate(k), rate = ATally.Rate(k);
      bad = ABase.Cases(k) > 0 && ATally.Cases(k) > 0 &&
            rate < baseRate - ATolerance * 100.0 / std::max(ABase.Cases(k), 1) - 0.000000001;
    }
    ok = ok && !bad;
    AMessages.push_back(Format("  %-26s %5d → %5d%s", {EiFieldCaptions[k], baseHits, hits, bad ? "  RÜCKSCHRITT" : ""}));
  }
  return ok;
}

void PrintMoreFields(const TeiTruthTally& ATally) {
  for (TeiFieldKey k : MoreFields(ATally, nullptr))
    std::printf("%s\n", Format("  %-26s %7d %6d %6d", {EiFieldCaptions[k], ATally.Correct(k), ATally.Missing(k),
                                                        ATally.Wrong(k)}).c_str());
}

// The examples of the three seeds, weighted as the program weighs confirmed captures.
struct TSeedExamples {
  std::vector<TzlExample> Parties, Fields, Columns;

  void Add(const TeiDocumentLayout& ALayout, TeiExtractedInvoice& ATruth) {
    EiLocateFieldSources(&ALayout, &ATruth);
    auto add = [](std::vector<TzlExample>& AList, std::vector<TeiLearnSample> ASamples, double AWeight) {
      for (TeiLearnSample& s : ASamples) {
        const double w = s.ClassName == kEiClassOther ? 1.0 : AWeight;
        AList.push_back(ZlExample(std::move(s.Features), std::move(s.ClassName), w, "korpus"));
      }
    };
    add(Parties, EiPartySamples(&ALayout, &ATruth), 2);
    add(Fields, EiFieldSamples(&ALayout, &ATruth), 3);
  }

  // The truth locates header fields only, not line cells: the columns are taught by a recognised
  // draft whose lines agree with the truth in number, net amounts and quantities (its cells carry
  // their sources).
  void AddColumns(const TeiDocumentLayout& ALayout, const TeiExtractedInvoice& ADraft, bool ALinesAgree) {
    if (!ALinesAgree) return;
    for (TeiLearnSample& s : EiColumnSamples(&ALayout, &ADraft)) {
      const double w = s.ClassName == kEiClassOther ? 1.0 : 3.0;
      Columns.push_back(ZlExample(std::move(s.Features), std::move(s.ClassName), w, "korpus"));
    }
  }

  // The version member goes last, as shipped seeds carry it.
  static std::string VersionLast(const std::string& AJson, const std::string& AVersion) {
    const std::string member = ",\"version\":\"" + AVersion + "\"";
    const size_t at = AJson.find(member);
    if (at == std::string::npos || AJson.empty() || AJson.back() != '}') return AJson;
    std::string r = AJson;
    r.erase(at, member.size());
    r.insert(r.size() - 1, member);
    return r;
  }

  // One linear model per learner, trained with a fixed seed: the same corpus gives the same seeds.
  void Write(const std::string& AFolder, const std::string& AVersion) const {
    namespace fs = std::filesystem;
    fs::create_directories(AFolder);
    const std::pair<const char*, const std::vector<TzlExample>*> seeds[] = {
        {"parteien", &Parties}, {"felder", &Fields}, {"spalten", &Columns}};
    const char* files[] = {"LERN_PARTEIEN.json", "LERN_FELDER.json", "LERN_SPALTEN.json"};
    for (size_t i = 0; i < 3; ++i) {
      TzlClassifier model(65536, 0);
      model.Train(*seeds[i].second, 5, 1);
      model.SetName(seeds[i].first);
      const std::string version = std::string(seeds[i].first) + "/" + AVersion;
      model.SetVersion(version);
      const std::string json = VersionLast(model.ToJson(), version);
      WriteAllBytes((fs::path(AFolder) / files[i]).string(), TBytes(json.begin(), json.end()));
      std::printf("%s: %zu Beispiele, %d Klassen\n", files[i], seeds[i].second->size(), model.ClassCount());
    }
  }
};

std::string Option(const std::vector<std::string>& AArgs, const std::string& AName) {
  for (const std::string& a : AArgs)
    if (a.rfind(AName + "=", 0) == 0) return a.substr(AName.size() + 1);
  return {};
}

}  // namespace

int main(int argc, char** argv) {
  namespace fs = std::filesystem;
  std::vector<std::string> args(argv + 1, argv + argc);
  std::string folder;
  for (const std::string& a : args)
    if (a.rfind("--", 0) != 0) folder = a;
  std::error_code ec;
  if (folder.empty() || !fs::is_directory(folder, ec)) {
    std::fprintf(stderr, "Aufruf: zefpdf_truth_tally ORDNER [--out=DATEI] [--baseline=DATEI] [--tolerance=N] "
                         "[--label=TEXT] [--corpus=TEXT] [--drafts=ORDNER] "
                         "[--calibration=DATEI] [--calibration-min=N] [--seeds=ORDNER] [--seed-version=TEXT]\n");
    return 2;
  }
  std::vector<std::string> files;
  for (const auto& e : fs::directory_iterator(folder, ec))
    if (e.is_regular_file() && LowerCase(e.path().extension().string()) == ".pdf") files.push_back(e.path().string());
  std::sort(files.begin(), files.end());

  int32_t calibrationMin = 10;
  if (const std::string m = Option(args, "--calibration-min");
      !m.empty() && (!TryStrToInt(m, calibrationMin) || calibrationMin < 1)) {
    std::fprintf(stderr, "--calibration-min: ganze Zahl ab 1 erwartet\n");
    return 2;
  }
  TeiCalibrationStats calibration;
  const std::string seedFolder = Option(args, "--seeds");
  TSeedExamples seeds;
  TeiTruthTally tally;
  tally.SetLabelText(Option(args, "--label"));
  tally.SetCorpus(Option(args, "--corpus").empty() ? fs::path(folder).filename().string() : Option(args, "--corpus"));
  for (const std::string& file : files) {
    try {
      auto doc = TpdfDocument::LoadFromBytes(ReadAllBytes(file), "");
      TBytes xml;
      TTruth truth;
      TeiExtractedInvoice expected;
      bool fromDraft = false;
      const fs::path truthFile = fs::path(file).replace_extension(".truth.json");
      if (InvoiceXml(doc.get(), xml)) {
        truth = TruthOf(*EiReadInvoice(*TeiXmlDocument::Parse(xml)));
      } else if (fs::is_regular_file(truthFile, ec)) {
        const TBytes data = ReadAllBytes(truthFile.string());
        expected.LoadFromString(std::string(data.begin(), data.end()));
        truth = TruthOf(expected);
        fromDraft = true;
      } else {
        std::fprintf(stderr, "%s: keine eingebettete Rechnung und keine Sollwerte, übersprungen\n", file.c_str());
        continue;
      }
      const auto layout = EiPdfLayout(doc.get());
      if (fromDraft && !seedFolder.empty()) seeds.Add(*layout, expected);
      const auto draft = EiRecognizeLayout(*layout);
      if (fromDraft && !seedFolder.empty() && !truth.Lines.empty())
        seeds.AddColumns(*layout, *draft, TruthOf(*draft).Lines == truth.Lines);
      tally.Add(ScoreOf(truth, *draft));
      AddCalibrationCases(truth, *draft, calibration);
      if (const std::string drafts = Option(args, "--drafts"); !drafts.empty()) {
        draft->SourceFile = fs::path(file).filename().string();
        const std::string json = draft->SaveToString();
        fs::create_directories(drafts, ec);
        WriteAllBytes((fs::path(drafts) / fs::path(file).stem()).string() + ".draft.json",
                      TBytes(json.begin(), json.end()));
      }
    } catch (const std::exception& e) {
      std::fprintf(stderr, "%s: %s, übersprungen\n", file.c_str(), e.what());
    }
  }
  std::fputs(tally.Report().c_str(), stdout);
  PrintMoreFields(tally);
  if (const std::string out = Option(args, "--out"); !out.empty()) {
    const std::string json = JsonWithMoreFields(tally);
    WriteAllBytes(out, TBytes(json.begin(), json.end()));
  }
  if (const std::string out = Option(args, "--calibration"); !out.empty()) {
    const std::string json = calibration.ToJson(calibrationMin);
    WriteAllBytes(out, TBytes(json.begin(), json.end()));
  }
  if (!seedFolder.empty()) {
    try {
      seeds.Write(seedFolder, Option(args, "--seed-version").empty() ? "1" : Option(args, "--seed-version"));
    } catch (const std::exception& e) {
      std::fprintf(stderr, "%s: %s\n", seedFolder.c_str(), e.what());
      return 2;
    }
  }
  const std::string basePath = Option(args, "--baseline");
  if (basePath.empty()) return 0;
  TeiTruthTally base;
  try {
    const TBytes data = ReadAllBytes(basePath);
    if (!base.LoadFromJson(std::string(data.begin(), data.end()))) throw Exception("kein Sollwert-Tally");
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s: %s\n", basePath.c_str(), e.what());
    return 2;
  }
  int32_t tolerance = 0;
  if (const std::string t = Option(args, "--tolerance"); !t.empty() && !TryStrToInt(t, tolerance)) return 2;
  std::vector<std::string> messages;
  bool ok = tally.CompareWith(&base, tolerance, &messages);
  // The further fields go before the verdict, which then speaks for all of them.
  if (!messages.empty()) messages.pop_back();
  ok = MoreFieldsHold(tally, base, tolerance, messages) && ok;
  messages.push_back(ok ? "Ergebnis: kein Rückschritt" : "Ergebnis: RÜCKSCHRITT \u2013 nicht übernehmen");
  for (const std::string& m : messages) std::printf("%s\n", m.c_str());
  return ok ? 0 : 1;
}
