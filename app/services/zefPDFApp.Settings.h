// The user's settings: one JSON object in "settings.json" of the settings folder, with flat
// dotted keys, and the program's stopwatch.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

class TJsonValue;

class TzpSettings {
 public:
  // Empty store; chooses the folder ("--config=", else the user's configuration folder, with
  // migration of the old folder). Does not read the file.
  TzpSettings();
  ~TzpSettings();
  TzpSettings(const TzpSettings&) = delete;
  TzpSettings& operator=(const TzpSettings&) = delete;

  // Reads "settings.json"; keeps the current content when the file is missing, unreadable or
  // holds no object. Never raises.
  void Load();
  // Writes the whole store to a new file and renames it over "settings.json", so that a crash
  // never leaves half a file. A file that Load could not read (ill-formed UTF-8, broken JSON,
  // too large) is first renamed to KeptFile, so its settings are never lost. Never raises;
  // failures leave the store in memory as it is.
  void Save();
  // Where Save keeps an unreadable "settings.json": "settings.json.bak" beside it.
  std::string KeptFile() const;

  std::string GetString(std::string_view AKey, std::string_view ADefault) const;
  void SetString(std::string_view AKey, std::string_view AValue);
  int32_t GetInt(std::string_view AKey, int32_t ADefault) const;
  void SetInt(std::string_view AKey, int32_t AValue);
  // Recently used files, newest first.
  std::vector<std::string> Recent() const;
  // Puts the file first; an entry with the same path (compared exactly: file names are
  // case-sensitive) is dropped; at most 10 remain. A name that is not UTF-8 is stored as a file
  // URI with its bytes percent-encoded and comes back from Recent byte for byte.
  void AddRecent(const std::string& AFileName);
  std::string SettingsFile() const;

  std::string FDir;
  // Application data (stores, templates): the "--config=" folder when given, else the user's
  // data folder.
  std::string FDataDir;
  bool FExisted = false;

 private:
  void Assign(std::string_view AKey, TJsonValue AValue);
  std::unique_ptr<TJsonValue> FData;
  bool FKeepOldFile = false;
};

// The process-wide store, created and loaded on first use (main thread).
TzpSettings& ZpSettings();
// JSON text in the layout of the settings file: byte-order mark, two spaces per level.
std::string ZpSettingsJsonText(const TJsonValue& AValue);
// Milliseconds since the program started.
int64_t ZpElapsedMs();

// The program's command-line arguments (argument 0 first), as main received them.
void ZpSetProgramArgs(int argc, char** argv);
void ZpSetProgramArgs(std::vector<std::string> AArgs);
const std::vector<std::string>& ZpProgramArgs();
// The working folder at start-up, against which relative "--config=" values are resolved.
const std::string& ZpStartDir();
