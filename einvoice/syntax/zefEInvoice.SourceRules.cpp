/*
 * Keeps one judge function per syntax in an atomic pointer and hands a parsed document to it on
 * request.
 */
#include "einvoice/syntax/zefEInvoice.SourceRules.h"

#include <atomic>

namespace {
std::atomic<TeiSourceJudge> GCiiJudge{nullptr};
std::atomic<TeiSourceJudge> GUblJudge{nullptr};
}  // namespace

void EiSetSourceJudges(TeiSourceJudge ACii, TeiSourceJudge AUbl) {
  GCiiJudge.store(ACii);
  GUblJudge.store(AUbl);
}

std::shared_ptr<const TeiDocumentFindings> EiJudgeCiiSource(const TeiXmlDocument& ADoc) {
  // Loaded once, so that the null test and the call use the same pointer even if another thread
  // stores a new one.
  const TeiSourceJudge judge = GCiiJudge.load();
  return judge ? judge(ADoc) : nullptr;
}

std::shared_ptr<const TeiDocumentFindings> EiJudgeUblSource(const TeiXmlDocument& ADoc) {
  const TeiSourceJudge judge = GUblJudge.load();
  return judge ? judge(ADoc) : nullptr;
}
