// zefPDFScan: one scan of the first local SANE device, as the program's child. Backends read in
// threads that they cancel at any instruction (SANE's own test backend among them), which can
// leave a lock of the C library or the dynamic loader held by a thread that no longer exists;
// in a process of its own that ends with the scan, no such lock reaches the program.
//
// Arguments: the mode (color, gray or lineart) and the resolution in dpi. The reply on standard
// output is laid out in app/services/zefPDFApp.Scan.h; standard output closes once it is
// complete, so that the program never waits on what the backend does after it.
#include <dlfcn.h>
#include <sane/sane.h>
#include <sane/saneopts.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "app/services/zefPDFApp.Scan.h"

namespace {

struct TSaneApi {
  SANE_Status (*Init)(SANE_Int*, SANE_Auth_Callback) = nullptr;
  SANE_Status (*GetDevices)(const SANE_Device***, SANE_Bool) = nullptr;
  SANE_Status (*Open)(SANE_String_Const, SANE_Handle*) = nullptr;
  void (*Close)(SANE_Handle) = nullptr;
  const SANE_Option_Descriptor* (*Descriptor)(SANE_Handle, SANE_Int) = nullptr;
  SANE_Status (*Control)(SANE_Handle, SANE_Int, SANE_Action, void*, SANE_Int*) = nullptr;
  SANE_Status (*Parameters)(SANE_Handle, SANE_Parameters*) = nullptr;
  SANE_Status (*Start)(SANE_Handle) = nullptr;
  SANE_Status (*Read)(SANE_Handle, SANE_Byte*, SANE_Int, SANE_Int*) = nullptr;
  void (*Cancel)(SANE_Handle) = nullptr;
  SANE_String_Const (*StrStatus)(SANE_Status) = nullptr;
};

// Loaded at run time, as the program does, so that a system without SANE gets an answer.
bool LoadSane(TSaneApi& S) {
  void* lib = dlopen("libsane.so.1", RTLD_NOW | RTLD_LOCAL);
  if (!lib) return false;
  bool ok = true;
  const auto get = [&](auto& AFunction, const char* AName) {
    AFunction = reinterpret_cast<std::remove_reference_t<decltype(AFunction)>>(dlsym(lib, AName));
    ok = ok && AFunction;
  };
  get(S.Init, "sane_init");
  get(S.GetDevices, "sane_get_devices");
  get(S.Open, "sane_open");
  get(S.Close, "sane_close");
  get(S.Descriptor, "sane_get_option_descriptor");
  get(S.Control, "sane_control_option");
  get(S.Parameters, "sane_get_parameters");
  get(S.Start, "sane_start");
  get(S.Read, "sane_read");
  get(S.Cancel, "sane_cancel");
  get(S.StrStatus, "sane_strstatus");
  return ok;
}

// Sets the named option when the device has it and allows the value; a refusal keeps its default.
void SetOption(const TSaneApi& S, SANE_Handle H, const char* AName, const char* AText, int32_t ANumber) {
  for (SANE_Int i = 1;; ++i) {
    const SANE_Option_Descriptor* d = S.Descriptor(H, i);
    if (!d) return;
    if (!d->name || std::strcmp(d->name, AName) != 0 || !SANE_OPTION_IS_SETTABLE(d->cap)) continue;
    if (d->type == SANE_TYPE_STRING && AText) {
      if (d->constraint_type == SANE_CONSTRAINT_STRING_LIST) {
        bool allowed = false;
        for (const SANE_String_Const* s = d->constraint.string_list; s && *s; ++s) allowed = allowed || std::strcmp(*s, AText) == 0;
        if (!allowed) return;
      }
      std::string value(AText);
      value.resize(std::max<size_t>(value.size() + 1, static_cast<size_t>(std::max<SANE_Int>(d->size, 1))), '\0');
      S.Control(H, i, SANE_ACTION_SET_VALUE, value.data(), nullptr);
    } else if (d->type == SANE_TYPE_INT && d->size == sizeof(SANE_Word)) {
      SANE_Word v = ANumber;
      S.Control(H, i, SANE_ACTION_SET_VALUE, &v, nullptr);
    } else if (d->type == SANE_TYPE_FIXED && d->size == sizeof(SANE_Word)) {
      SANE_Word v = SANE_FIX(ANumber);
      S.Control(H, i, SANE_ACTION_SET_VALUE, &v, nullptr);
    }
    return;
  }
}

// Writes go straight to the descriptor: nothing is allocated once the backend's reader may
// have ended in the middle of the allocator.
bool WriteAll(const void* AData, size_t ASize) {
  const char* p = static_cast<const char*>(AData);
  while (ASize > 0) {
    const ssize_t n = write(STDOUT_FILENO, p, ASize);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    p += n;
    ASize -= static_cast<size_t>(n);
  }
  return true;
}

bool Record(char AKind) { return WriteAll(&AKind, 1); }

bool Int32(int32_t AValue) { return WriteAll(&AValue, sizeof AValue); }

bool Chunk(char AKind, const void* AData, int32_t ASize) { return Record(AKind) && Int32(ASize) && WriteAll(AData, ASize); }

// The last record: standard output closes before the device does.
void Finish(char AKind) {
  Record(AKind);
  close(STDOUT_FILENO);
}

void FinishStatus(const TSaneApi& S, SANE_Status AStatus) {
  const char* text = S.StrStatus(AStatus);
  if (!text) text = "";
  Chunk(kScanReplyStatus, text, static_cast<int32_t>(std::min<size_t>(std::strlen(text), 4096)));
  close(STDOUT_FILENO);
}

int Scan(TzpScanMode AMode, int32_t ADpi) {
  WriteAll(kScanReplyMagic, sizeof kScanReplyMagic - 1);
  TSaneApi S;
  SANE_Int version = 0;
  if (!LoadSane(S) || S.Init(&version, nullptr) != SANE_STATUS_GOOD) {
    Finish(kScanReplyUnavailable);
    return 0;
  }
  const SANE_Device** devices = nullptr;
  SANE_Handle h = nullptr;
  if (S.GetDevices(&devices, SANE_TRUE) != SANE_STATUS_GOOD || !devices || !devices[0] ||
      S.Open(devices[0]->name, &h) != SANE_STATUS_GOOD) {
    Finish(kScanReplyNoScanner);
    return 0;
  }
  SetOption(S, h, SANE_NAME_SCAN_MODE,
            AMode == smGray ? SANE_VALUE_SCAN_MODE_GRAY : AMode == smLineart ? SANE_VALUE_SCAN_MODE_LINEART
                                                                            : SANE_VALUE_SCAN_MODE_COLOR,
            0);
  SetOption(S, h, SANE_NAME_SCAN_RESOLUTION, nullptr, ADpi);
  SANE_Parameters p{};
  SANE_Status st = S.Start(h);
  if (st == SANE_STATUS_GOOD) st = S.Parameters(h, &p);
  if (st != SANE_STATUS_GOOD) {
    FinishStatus(S, st);
  } else if (p.format != SANE_FRAME_GRAY && p.format != SANE_FRAME_RGB) {
    Finish(kScanReplyUnreadable);
  } else {
    const int32_t frame[5] = {p.format == SANE_FRAME_RGB ? 3 : 1, p.depth, p.pixels_per_line, p.bytes_per_line, p.lines};
    bool ok = Record(kScanReplyFrame) && WriteAll(frame, sizeof frame);
    // Lines may be unknown (-1, hand scanners): the program bounds how much it takes.
    static SANE_Byte chunk[64 * 1024];
    for (; ok;) {
      SANE_Int got = 0;
      st = S.Read(h, chunk, static_cast<SANE_Int>(sizeof chunk), &got);
      if (st == SANE_STATUS_EOF) break;
      if (st != SANE_STATUS_GOOD) break;
      if (got > 0) ok = Chunk(kScanReplyData, chunk, std::min<SANE_Int>(got, sizeof chunk));
    }
    // Without ok the program stopped reading: the device is still closed.
    if (ok && st == SANE_STATUS_EOF)
      Finish(kScanReplyEnd);
    else if (ok)
      FinishStatus(S, st);
  }
  S.Cancel(h);
  S.Close(h);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) return 2;
  const std::string mode = argv[1];
  const TzpScanMode m = mode == "gray" ? smGray : mode == "lineart" ? smLineart : smColor;
  const int32_t dpi = static_cast<int32_t>(std::strtol(argv[2], nullptr, 10));
  // The backends and the C library are left to the exit: the scan is over, and what a cancelled
  // reader left behind must not hold up the end.
  _exit(Scan(m, dpi));
}
