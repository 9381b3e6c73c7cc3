/*
 * Splits URI references into their parts, checks the characters of each part and joins them again,
 * with or without a base. UriTryParseReference cuts from the outside in: scheme, fragment, query,
 * authority, and what is left is the path. UriTryResolve parses both texts, picks each part from
 * the base or the reference, and composes the result with TUri::ToString. Parts stay
 * percent-encoded throughout, so composing needs no escaping.
 */
#include "platform/rtl/zefRtl.Uri.h"

#include <charconv>

namespace {

// Plain ASCII ranges, independent of the locale. Bytes above 127 match none of these tests, which
// is how ValidPart comes to refuse them.
bool IsAlpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsHex(char c) { return IsDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }
bool IsUnreserved(char c) { return IsAlpha(c) || IsDigit(c) || c == '-' || c == '.' || c == '_' || c == '~'; }
bool IsSubDelim(char c) {
  switch (c) {
    case '!': case '$': case '&': case '\'': case '(': case ')': case '*': case '+': case ',': case ';': case '=':
      return true;
    default:
      return false;
  }
}

// Every character is unreserved, a sub-delimiter, one of AExtra or part of a valid "%XX".
bool ValidPart(std::string_view AText, std::string_view AExtra) {
  for (size_t i = 0; i < AText.size(); ++i) {
    const char c = AText[i];
    if (c == '%') {
      // Both digits must lie inside this part: "%4" at its end is refused.
      if (i + 2 >= AText.size() || !IsHex(AText[i + 1]) || !IsHex(AText[i + 2])) return false;
      i += 2;
      continue;
    }
    if (!IsUnreserved(c) && !IsSubDelim(c) && AExtra.find(c) == std::string_view::npos) return false;
  }
  return true;
}

// Fills the user, host and port fields from the text between "//" and the path. On false some of
// them may already be set.
bool ParseAuthority(std::string_view AText, TUri& AUri) {
  // The last "@" ends the user info. An earlier one then lies inside it, where ValidPart refuses
  // it, so "a@b@c" fails.
  const size_t at = AText.rfind('@');
  std::string_view hostPort = AText;
  if (at != std::string_view::npos) {
    const std::string_view info = AText.substr(0, at);
    if (!ValidPart(info, ":")) return false;
    // The first colon splits, so "u:p:q" is user "u" with password "p:q".
    const size_t colon = info.find(':');
    AUri.HasUserInfo = true;
    AUri.UserName = std::string(info.substr(0, colon));
    if (colon != std::string_view::npos) AUri.Password = std::string(info.substr(colon + 1));
    hostPort = AText.substr(at + 1);
  }
  std::string_view portText;
  bool hasPort = false;
  // Brackets come first because an IP literal has colons of its own: "[::1]:8080" gives the host
  // "[::1]" and leaves ":8080" for the port.
  if (!hostPort.empty() && hostPort[0] == '[') {
    const size_t close = hostPort.find(']');
    if (close == std::string_view::npos) return false;
    const std::string_view literal = hostPort.substr(1, close - 1);
    if (literal.empty() || !ValidPart(literal, ":")) return false;
    AUri.Host = std::string(hostPort.substr(0, close + 1));
    const std::string_view rest = hostPort.substr(close + 1);
    if (!rest.empty()) {
      if (rest[0] != ':') return false;
      hasPort = true;
      portText = rest.substr(1);
    }
  } else {
    // A second colon ends up in portText and fails the digit test.
    const size_t colon = hostPort.find(':');
    const std::string_view host = hostPort.substr(0, colon);
    if (!ValidPart(host, "")) return false;
    AUri.Host = std::string(host);
    if (colon != std::string_view::npos) {
      hasPort = true;
      portText = hostPort.substr(colon + 1);
    }
  }
  // An empty port, as in "host:", is accepted and leaves Port at -1.
  if (hasPort && !portText.empty()) {
    for (char c : portText)
      if (!IsDigit(c)) return false;
    // Five digits keep the number at 99999 or below, so from_chars cannot overflow before the
    // range check.
    if (portText.size() > 5) return false;
    int32_t port = 0;
    std::from_chars(portText.data(), portText.data() + portText.size(), port);
    if (port > 65535) return false;
    AUri.Port = port;
  }
  return true;
}

// Moves the path segment by segment from in to out. For "/a/b/../c", out reaches "/a/b" when in is
// "/../c"; that drops "/b" and leaves "/c", so the result is "/a/c". Each pass shortens in or
// leaves a "/" for the last pass, so the loop ends.
std::string RemoveDotSegments(std::string_view AInput) {
  std::string in(AInput), out;
  while (!in.empty()) {
    if (in.starts_with("../")) in.erase(0, 3);
    else if (in.starts_with("./")) in.erase(0, 2);
    else if (in.starts_with("/./")) in.erase(0, 2);
    else if (in == "/.") in = "/";
    else if (in.starts_with("/../") || in == "/..") {
      in = in == "/.." ? "/" : in.substr(3);
      const size_t slash = out.rfind('/');
      // With nothing left to drop, out just stays empty: ".." cannot climb above the root.
      out.erase(slash == std::string::npos ? 0 : slash);
    } else if (in == "." || in == "..") in.clear();
    else {
      // Searched from index 1, so that a leading slash moves together with its segment.
      const size_t next = in.find('/', 1);
      out += in.substr(0, next);
      in.erase(0, next == std::string::npos ? in.size() : next);
    }
  }
  return out;
}

std::string MergePaths(const TUri& ABase, const std::string& ARefPath) {
  if (ABase.HasAuthority && ABase.Path.empty()) return "/" + ARefPath;
  const size_t slash = ABase.Path.rfind('/');
  return slash == std::string::npos ? ARefPath : ABase.Path.substr(0, slash + 1) + ARefPath;
}

}  // namespace

int32_t TUri::EffectivePort() const {
  if (Port >= 0) return Port;
  // The parser keeps the scheme as written, so "HTTPS" has to be lowered before comparing.
  std::string s = Scheme;
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  if (s == "https") return 443;
  if (s == "http") return 80;
  return -1;
}

std::string TUri::ToString() const {
  std::string r;
  if (!Scheme.empty()) r += Scheme + ":";
  if (HasAuthority) {
    r += "//";
    if (HasUserInfo) {
      r += UserName;
      if (!Password.empty()) r += ":" + Password;
      r += "@";
    }
    r += Host;
    if (Port >= 0) r += ":" + std::to_string(Port);
  }
  r += Path;
  // The flag decides, not the text: an empty query that was written keeps its "?".
  if (HasQuery) r += "?" + Query;
  if (HasFragment) r += "#" + Fragment;
  return r;
}

bool UriTryParseReference(std::string_view AText, TUri& AUri) {
  // Clears what an earlier parse left. After a false return AUri may hold some of the parts.
  AUri = TUri{};
  std::string_view rest = AText;
  // A scheme is letters, digits, "+", "-", "." starting with a letter, before the first ":"
  // that comes ahead of any "/", "?" or "#".
  const size_t colon = rest.find(':');
  const size_t stop = rest.find_first_of("/?#");
  // In "a/b:c" the colon comes after a slash, so it belongs to the path and there is no scheme.
  if (colon != std::string_view::npos && (stop == std::string_view::npos || colon < stop)) {
    const std::string_view scheme = rest.substr(0, colon);
    if (scheme.empty() || !IsAlpha(scheme[0])) return false;
    for (char c : scheme)
      if (!IsAlpha(c) && !IsDigit(c) && c != '+' && c != '-' && c != '.') return false;
    AUri.Scheme = std::string(scheme);
    rest.remove_prefix(colon + 1);
  }
  // The fragment goes before the query because it may hold a "?": "a#b?c" has the fragment "b?c"
  // and no query.
  const size_t hash = rest.find('#');
  if (hash != std::string_view::npos) {
    AUri.HasFragment = true;
    AUri.Fragment = std::string(rest.substr(hash + 1));
    if (!ValidPart(AUri.Fragment, ":@/?")) return false;
    rest = rest.substr(0, hash);
  }
  const size_t question = rest.find('?');
  if (question != std::string_view::npos) {
    AUri.HasQuery = true;
    AUri.Query = std::string(rest.substr(question + 1));
    if (!ValidPart(AUri.Query, ":@/?")) return false;
    rest = rest.substr(0, question);
  }
  if (rest.starts_with("//")) {
    rest.remove_prefix(2);
    const size_t end = rest.find('/');
    AUri.HasAuthority = true;
    if (!ParseAuthority(rest.substr(0, end), AUri)) return false;
    rest = end == std::string_view::npos ? std::string_view() : rest.substr(end);
  }
  if (!ValidPart(rest, ":@/")) return false;
  AUri.Path = std::string(rest);
  return true;
}

bool UriTryParse(std::string_view AText, TUri& AUri) {
  return UriTryParseReference(AText, AUri) && !AUri.Scheme.empty();
}

bool UriTryResolve(std::string_view ABase, std::string_view AReference, std::string& AResult) {
  // A false return leaves the result empty. ABase and AReference must not view AResult, since it
  // is cleared before they are read.
  AResult.clear();
  TUri base, ref;
  if (!UriTryParse(ABase, base) || !UriTryParseReference(AReference, ref)) return false;
  TUri t;
  if (!ref.Scheme.empty()) {
    t = ref;
    t.Path = RemoveDotSegments(ref.Path);
  } else {
    if (ref.HasAuthority) {
      t = ref;
      t.Path = RemoveDotSegments(ref.Path);
    } else {
      t = base;
      if (ref.Path.empty()) {
        if (ref.HasQuery) {
          t.HasQuery = true;
          t.Query = ref.Query;
        }
      } else {
        t.Path = RemoveDotSegments(ref.Path[0] == '/' ? ref.Path : MergePaths(base, ref.Path));
        t.HasQuery = ref.HasQuery;
        t.Query = ref.Query;
      }
    }
    t.Scheme = base.Scheme;
  }
  // The fragment comes from the reference alone; the base's is dropped even for an empty
  // reference.
  t.HasFragment = ref.HasFragment;
  t.Fragment = ref.Fragment;
  AResult = t.ToString();
  return true;
}
