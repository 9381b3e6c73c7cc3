// Reading aloud through espeak-ng.
#pragma once

#include <cstdint>
#include <string>

// espeak-ng is an executable on PATH.
bool ZpSpeechAvailable();
// Stops any reading and reads AText aloud in the background (the text goes to the tool's
// standard input); a blank text only stops.
void ZpSpeak(const std::string& AText);
// Ends the reading this process started; other processes are left alone.
void ZpStopSpeaking();
// The process id of the running reading, 0 when none was started.
int32_t ZpSpeakingPid();

namespace zef::app::detail {
// Tests: the tool writes a wave file (its standard output) instead of speaking; empty speaks.
void SetSpeechWaveFileForTests(std::string AFile);
}  // namespace zef::app::detail
