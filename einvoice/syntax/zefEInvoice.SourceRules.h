// The rules judged on the XML of a CII or UBL invoice while it is read. The validation installs
// them, so that the readers hand over the parsed document without knowing the validation.
#pragma once

#include <memory>

class TeiXmlDocument;
class TeiDocumentFindings;

using TeiSourceJudge = std::shared_ptr<const TeiDocumentFindings> (*)(const TeiXmlDocument& ADoc);

void EiSetSourceJudges(TeiSourceJudge ACii, TeiSourceJudge AUbl);
// The findings of the installed judge; nullptr without one.
std::shared_ptr<const TeiDocumentFindings> EiJudgeCiiSource(const TeiXmlDocument& ADoc);
std::shared_ptr<const TeiDocumentFindings> EiJudgeUblSource(const TeiXmlDocument& ADoc);
