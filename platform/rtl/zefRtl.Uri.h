// Run-time library layer: URIs after RFC 3986 (parsing, resolving references, composing).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// The parts of a URI as written (no percent-decoding, no case mapping).
struct TUri {
  std::string Scheme;  // empty for a relative reference
  bool HasAuthority = false;
  std::string UserName;
  std::string Password;
  bool HasUserInfo = false;
  std::string Host;    // an IP literal keeps its brackets
  int32_t Port = -1;   // -1: none written
  std::string Path;
  bool HasQuery = false;
  std::string Query;
  bool HasFragment = false;
  std::string Fragment;

  // The port written, else the scheme's usual one (80 for http, 443 for https), else -1.
  int32_t EffectivePort() const;
  std::string ToString() const;
};

// A URI reference (absolute or relative). False for characters a URI cannot hold (controls,
// blanks, quotes, angle brackets and the like, bytes above 127), a bad percent escape, a bad
// scheme, host or port (above 65535). Never raises.
bool UriTryParseReference(std::string_view AText, TUri& AUri);
// As UriTryParseReference, and the scheme must be present.
bool UriTryParse(std::string_view AText, TUri& AUri);
// Resolves AReference against the absolute ABase (RFC 3986 section 5.2, "." and ".."
// segments removed). False when either does not parse or ABase is not absolute.
bool UriTryResolve(std::string_view ABase, std::string_view AReference, std::string& AResult);
