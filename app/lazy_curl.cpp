// The program's libcurl is loaded at its first call: these forwarders take the place of the
// library's functions that the HTTP client uses, so that a start without network traffic
// never maps libcurl and the TLS, Kerberos and LDAP libraries it brings.
#define CURL_DISABLE_TYPECHECK 1
#include <curl/curl.h>

#include <cstdarg>

#include "app/lazy_library.h"

namespace {

// The static is initialised once, even when several threads arrive together, and the handle is
// kept, so the function pointers cached by the forwarders stay valid.
void* CurlSymbol(const char* AName) {
  static void* const library = ZefLazyLibrary("libcurl.so.4");
  return ZefLazySymbol(library, "libcurl.so.4", AName);
}

// The cast is unchecked: F has to match the library's signature for that name, or the call passes
// its arguments wrongly.
template <class F>
F Real(const char* AName) {
  return reinterpret_cast<F>(CurlSymbol(AName));
}

using TFunctionPointer = void (*)();

}  // namespace

extern "C" {

// The forwarder bears the library's own name, so callers link to it unchanged. The real function
// is looked up through the library's handle, which keeps the lookup from finding this forwarder,
// and only at the first call.
CURLcode curl_global_init(long AFlags) {
  static const auto f = Real<CURLcode (*)(long)>("curl_global_init");
  return f(AFlags);
}

CURL* curl_easy_init() {
  static const auto f = Real<CURL* (*)()>("curl_easy_init");
  return f();
}

// The value's type follows from the option's number range, as libcurl reads it itself.
CURLcode curl_easy_setopt(CURL* ACurl, CURLoption AOption, ...) {
  // A variable argument list cannot be passed on as it is, so the one value is read with its exact
  // type and handed over as a normal argument.
  va_list ap;
  va_start(ap, AOption);
  CURLcode r;
  // The ranges are tested in ascending order, as each test only sets an upper bound.
  // CURLOPT_TIMEOUT (13) is read as a long, CURLOPT_URL (10002) as a pointer. Callers must pass a
  // real long, such as 30L: the header's type check is switched off here.
  if (AOption < CURLOPTTYPE_OBJECTPOINT) {
    static const auto f = Real<CURLcode (*)(CURL*, CURLoption, long)>("curl_easy_setopt");
    r = f(ACurl, AOption, va_arg(ap, long));
  } else if (AOption < CURLOPTTYPE_FUNCTIONPOINT) {
    static const auto f = Real<CURLcode (*)(CURL*, CURLoption, void*)>("curl_easy_setopt");
    r = f(ACurl, AOption, va_arg(ap, void*));
  } else if (AOption < CURLOPTTYPE_OFF_T) {
    static const auto f = Real<CURLcode (*)(CURL*, CURLoption, TFunctionPointer)>("curl_easy_setopt");
    r = f(ACurl, AOption, va_arg(ap, TFunctionPointer));
  } else if (AOption < CURLOPTTYPE_BLOB) {
    // curl_off_t has 64 bits even where long has 32, so it needs its own branch.
    static const auto f = Real<CURLcode (*)(CURL*, CURLoption, curl_off_t)>("curl_easy_setopt");
    r = f(ACurl, AOption, va_arg(ap, curl_off_t));
  } else {
    static const auto f = Real<CURLcode (*)(CURL*, CURLoption, void*)>("curl_easy_setopt");
    r = f(ACurl, AOption, va_arg(ap, void*));
  }
  // The branches store their result in r instead of returning, so that va_end runs on every path.
  va_end(ap);
  return r;
}

CURLcode curl_easy_perform(CURL* ACurl) {
  static const auto f = Real<CURLcode (*)(CURL*)>("curl_easy_perform");
  return f(ACurl);
}

void curl_easy_cleanup(CURL* ACurl) {
  static const auto f = Real<void (*)(CURL*)>("curl_easy_cleanup");
  f(ACurl);
}

// Every piece of information is answered through a pointer.
CURLcode curl_easy_getinfo(CURL* ACurl, CURLINFO AInfo, ...) {
  va_list ap;
  va_start(ap, AInfo);
  // The library writes through the pointer in the type that AInfo stands for, so the caller's
  // variable must have that type.
  static const auto f = Real<CURLcode (*)(CURL*, CURLINFO, void*)>("curl_easy_getinfo");
  const CURLcode r = f(ACurl, AInfo, va_arg(ap, void*));
  va_end(ap);
  return r;
}

const char* curl_easy_strerror(CURLcode ACode) {
  static const auto f = Real<const char* (*)(CURLcode)>("curl_easy_strerror");
  return f(ACode);
}

// A libcurl that lacks this function ends the program at the first call here, not at the start.
CURLHcode curl_easy_header(CURL* ACurl, const char* AName, size_t AIndex, unsigned int AOrigin, int ARequest,
                           struct curl_header** AOut) {
  static const auto f =
      Real<CURLHcode (*)(CURL*, const char*, size_t, unsigned int, int, struct curl_header**)>("curl_easy_header");
  return f(ACurl, AName, AIndex, AOrigin, ARequest, AOut);
}

struct curl_header* curl_easy_nextheader(CURL* ACurl, unsigned int AOrigin, int ARequest, struct curl_header* APrev) {
  static const auto f =
      Real<struct curl_header* (*)(CURL*, unsigned int, int, struct curl_header*)>("curl_easy_nextheader");
  return f(ACurl, AOrigin, ARequest, APrev);
}

CURLSH* curl_share_init() {
  static const auto f = Real<CURLSH* (*)()>("curl_share_init");
  return f();
}

// Shared data kinds are ints, the lock functions function pointers, the user data a pointer.
CURLSHcode curl_share_setopt(CURLSH* AShare, CURLSHoption AOption, ...) {
  va_list ap;
  va_start(ap, AOption);
  CURLSHcode r;
  // These options have no number ranges that tell the type, so they are compared one by one. An
  // enum value passed by the caller arrives promoted to int.
  if (AOption == CURLSHOPT_SHARE || AOption == CURLSHOPT_UNSHARE) {
    static const auto f = Real<CURLSHcode (*)(CURLSH*, CURLSHoption, int)>("curl_share_setopt");
    r = f(AShare, AOption, va_arg(ap, int));
  } else if (AOption == CURLSHOPT_LOCKFUNC || AOption == CURLSHOPT_UNLOCKFUNC) {
    static const auto f = Real<CURLSHcode (*)(CURLSH*, CURLSHoption, TFunctionPointer)>("curl_share_setopt");
    r = f(AShare, AOption, va_arg(ap, TFunctionPointer));
  } else {
    static const auto f = Real<CURLSHcode (*)(CURLSH*, CURLSHoption, void*)>("curl_share_setopt");
    r = f(AShare, AOption, va_arg(ap, void*));
  }
  va_end(ap);
  return r;
}

CURLSHcode curl_share_cleanup(CURLSH* AShare) {
  static const auto f = Real<CURLSHcode (*)(CURLSH*)>("curl_share_cleanup");
  return f(AShare);
}

// Callers must keep the returned pointer, since for a null AList it is the head of a new list.
struct curl_slist* curl_slist_append(struct curl_slist* AList, const char* AText) {
  static const auto f = Real<struct curl_slist* (*)(struct curl_slist*, const char*)>("curl_slist_append");
  return f(AList, AText);
}

void curl_slist_free_all(struct curl_slist* AList) {
  // The nodes must be freed by the library that allocated them, which the shared handle ensures.
  static const auto f = Real<void (*)(struct curl_slist*)>("curl_slist_free_all");
  f(AList);
}

}  // extern "C"
