// Reading aloud through espeak-ng.
#pragma once

#include <cstdint>
#include <string>

// espeak-ng is an executable on PATH.
bool ZpSpeechAvailable();
// Stops any reading and reads AText aloud in the background; a blank text only stops.
void ZpSpeak(const std::string& AText);
// Ends the reading this process started; other processes are left alone.
void ZpStopSpeaking();
// Writes AText to the speech file in the private temporary folder; its path.
std::string ZpSpeechTextFile(const std::string& AText);
// The process id of the running reading, 0 when none was started.
int32_t ZpSpeakingPid();
