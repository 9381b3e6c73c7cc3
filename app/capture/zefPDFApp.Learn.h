// The application's learning: one encrypted store (models, examples, supplier templates and
// supplier data) with the four learners "parteien", "felder", "hilfe" and "spalten", handed out
// as thread-safe learners; confirmed captures are learnt on background threads. Every store and
// model access runs under one re-entrant learning lock. Without the learning library the
// program goes on without learning; nothing here raises to callers except where noted.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "einvoice/recognize/zefEInvoice.Template.h"
#include "learn/zefLearn.Types.h"

class TeiDocumentLayout;
class TeiExtractedInvoice;

// The setting "lernen.aktiv" is "1" (also when missing).
bool ZpLearnEnabled();
// The data folder's "Learning/zefPDF.learn" ("--config=" moves the data folder with the settings).
std::string ZpLearnFile();
std::string ZpLearnLastError();
// A random identifier made once and kept in the configuration folder ("installation-id", mode
// 0600); "" when it can be neither read nor kept.
std::string ZpInstallationId();
// The store password: SHA-256 (lower-case hex) of the application constant and the installation
// identifier. Nothing of the environment enters it, so every start of the same installation
// derives the same key.
std::string ZpLearnStoreIdentity();
// The file a store that could not be opened was moved to in this run; "" when none.
std::string ZpLearnAsideFile();

// Opens the store once per run (until a reset) and prepares the learners.
void ZpLearnOpenStore();
// Builds or loads one learner from its base (downloaded base, else seed, else empty).
void ZpLearnOpenModel(const std::string& AName, const std::string& ASeedResource);
// nullptr while learning is off, after shutdown, without a store or for an unknown name.
IzlLearnerPtr ZpLearner(const std::string& AName);
// Supplier templates ("vorlage") and supplier data ("lieferant") in the store; nullptr after
// shutdown or without a store. Independent of "lernen.aktiv".
std::shared_ptr<IeiTemplateStorage> ZpTemplateStorage();
std::shared_ptr<IeiTemplateStorage> ZpSupplierStorage();
// "aus", the last error ("-" when none) without a store, else one part per learner.
std::string ZpLearnStatus();
std::string ZpLearnModelJson(const std::string& AName);
int32_t ZpLearnExampleCount(const std::string& AName);
// Remembers the supplier and learns a confirmed draft on a background thread; the samples are
// built before this returns, so layout and draft may go away at once.
void ZpLearnFromExtraction(const TeiDocumentLayout* ALayout, const TeiExtractedInvoice* ADraft);
// Forgets models, examples and supplier data (templates and downloaded bases stay); raises
// EzlError on a store failure.
void ZpLearnReset();
// Ends learning for the run: waits for running learning (at most the grace period, then for the
// lock), closes the store and joins every learning thread.
void ZpLearnShutdown();

// Base and shared models.
std::string ZpLearnBuiltinJson(const std::string& AName);
std::string ZpLearnBuiltinId(const std::string& AName);
int32_t ZpLearnSharedVersion(const std::string& AName);
std::string ZpLearnBaseJson(const std::string& AName);
std::string ZpLearnZefAiDocument(const std::string& AName);
std::string ZpLearnZefAiVersion(const std::string& AName);
std::string ZpLearnZefAiSha(const std::string& AName);
void ZpLearnSetZefAiSha(const std::string& AName, const std::string& ASha);
// Every base adopted for the model so far, one "feature version<TAB>digest" line each.
std::string ZpLearnZefAiHistory(const std::string& AName);
void ZpLearnAddZefAiHistory(const std::string& AName, const std::string& AVersion, const std::string& ASha);
bool ZpLearnAdoptBaseModel(const std::string& AName, const std::string& AJson, const std::string& AVersion,
                           std::string& AError);
bool ZpLearnAdoptShared(const std::string& AName, const std::string& AJson, int32_t AVersion, std::string& AError);

namespace zef::app::detail {
// Tests: shuts down, joins and forgets everything (attempt, shutdown, aside file), so that the
// next call opens the store anew.
void LearnRestartForTests();
// Tests: the seed texts by resource name instead of the resources library (nullptr: library).
void SetLearnSeedsForTests(std::function<std::string(const std::string&)> ASeeds);
// Tests: the grace period of shutdown (5 seconds in the program).
void SetLearnGraceForTests(std::chrono::milliseconds AGrace);
// Tests: waits until every learning thread started so far has ended.
void JoinLearningForTests();
// Tests: called by a learning thread while it holds the learning lock, before it learns.
void SetLearnThreadHookForTests(std::function<void()> AHook);
}  // namespace zef::app::detail
