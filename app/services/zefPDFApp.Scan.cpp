#include "app/services/zefPDFApp.Scan.h"

#include <dlfcn.h>
#include <sane/sane.h>
#include <sane/saneopts.h>

#include <cstring>
#include <mutex>
#include <optional>

#include "app/services/zefPDFApp.I18n.h"
#include "pdf/image/zefPdf.Images.h"
#include "platform/rtl/zefRtl.Checked.h"

namespace {

// SANE is loaded when first asked for, so that the program runs without it.
struct TSaneApi {
  bool Loaded = false;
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

const TSaneApi& Sane() {
  static TSaneApi api;
  static std::once_flag once;
  std::call_once(once, [] {
    void* lib = dlopen("libsane.so.1", RTLD_NOW | RTLD_LOCAL);
    if (!lib) return;
    bool ok = true;
    const auto get = [&](auto& AFunction, const char* AName) {
      AFunction = reinterpret_cast<std::remove_reference_t<decltype(AFunction)>>(dlsym(lib, AName));
      ok = ok && AFunction;
    };
    get(api.Init, "sane_init");
    get(api.GetDevices, "sane_get_devices");
    get(api.Open, "sane_open");
    get(api.Close, "sane_close");
    get(api.Descriptor, "sane_get_option_descriptor");
    get(api.Control, "sane_control_option");
    get(api.Parameters, "sane_get_parameters");
    get(api.Start, "sane_start");
    get(api.Read, "sane_read");
    get(api.Cancel, "sane_cancel");
    get(api.StrStatus, "sane_strstatus");
    api.Loaded = ok;
  });
  return api;
}

// More than a colour A4 page at 1200 dpi is no page a scanner gives.
constexpr int64_t kMaxScanBytes = int64_t(512) << 20;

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

}  // namespace

bool ZpScanAvailable() { return Sane().Loaded; }

bool ZpScanHasSystemDialog() { return false; }

bool ZpScanToRgba(const TzpScanFrame& AFrame, const TBytes& AData, TBytes& ARgba) {
  const int64_t w = AFrame.PixelsPerLine, bpl = AFrame.BytesPerLine;
  if (w <= 0 || bpl <= 0 || AFrame.Lines <= 0 || (AFrame.Channels != 1 && AFrame.Channels != 3) ||
      (AFrame.Depth != 1 && AFrame.Depth != 8 && AFrame.Depth != 16) ||
      static_cast<int64_t>(AData.size()) < bpl * AFrame.Lines || bpl * 8 < w * AFrame.Channels * AFrame.Depth)
    return false;
  const std::optional<int64_t> bytes = CheckedProduct({w, AFrame.Lines, 4}, kMaxScanBytes);
  if (!bytes) return false;
  ARgba.assign(static_cast<size_t>(*bytes), 255);
  for (int64_t y = 0; y < AFrame.Lines; ++y) {
    const uint8_t* line = AData.data() + y * bpl;
    for (int64_t x = 0; x < w; ++x) {
      uint8_t c[3];
      for (int32_t k = 0; k < AFrame.Channels; ++k) {
        const int64_t s = x * AFrame.Channels + k;
        if (AFrame.Depth == 1)  // a set bit is black
          c[k] = (line[s / 8] >> (7 - s % 8)) & 1 ? 0 : 255;
        else if (AFrame.Depth == 8)
          c[k] = line[s];
        else {  // host byte order: the high byte
          uint16_t v;
          std::memcpy(&v, line + s * 2, 2);
          c[k] = static_cast<uint8_t>(v >> 8);
        }
      }
      if (AFrame.Channels == 1) c[1] = c[2] = c[0];
      uint8_t* p = ARgba.data() + (y * w + x) * 4;
      p[0] = c[0], p[1] = c[1], p[2] = c[2];
    }
  }
  return true;
}

bool ZpScan(TzpScanMode AMode, int32_t ADpi, TBytes& AImage, std::string& AError) {
  AImage.clear();
  AError.clear();
  const TSaneApi& S = Sane();
  if (!S.Loaded) {
    AError = ZpTr("Scannen ist auf diesem System nicht verfügbar.");
    return false;
  }
  // Started once and kept: its backends are unloaded by an exit, with what they still hold.
  static const bool started = [&S] {
    SANE_Int version = 0;
    return S.Init(&version, nullptr) == SANE_STATUS_GOOD;
  }();
  if (!started) {
    AError = ZpTr("Scannen ist auf diesem System nicht verfügbar.");
    return false;
  }
  const SANE_Device** devices = nullptr;
  SANE_Handle h = nullptr;
  if (S.GetDevices(&devices, SANE_TRUE) != SANE_STATUS_GOOD || !devices || !devices[0] ||
      S.Open(devices[0]->name, &h) != SANE_STATUS_GOOD) {
    AError = ZpTr("Kein Scanner gefunden.");
    return false;
  }
  struct TClose {
    const TSaneApi& S;
    SANE_Handle H;
    ~TClose() { S.Cancel(H), S.Close(H); }
  } closeDevice{S, h};
  SetOption(S, h, SANE_NAME_SCAN_MODE,
            AMode == smGray ? SANE_VALUE_SCAN_MODE_GRAY : AMode == smLineart ? SANE_VALUE_SCAN_MODE_LINEART
                                                                            : SANE_VALUE_SCAN_MODE_COLOR,
            0);
  SetOption(S, h, SANE_NAME_SCAN_RESOLUTION, nullptr, ADpi);
  SANE_Parameters p{};
  SANE_Status st = S.Start(h);
  if (st == SANE_STATUS_GOOD) st = S.Parameters(h, &p);
  if (st != SANE_STATUS_GOOD) {
    AError = ZpTrFmt("Der Scanner meldet: %s", {std::string(S.StrStatus(st) ? S.StrStatus(st) : "")});
    return false;
  }
  if (p.format != SANE_FRAME_GRAY && p.format != SANE_FRAME_RGB) {
    AError = ZpTr("Das Bild des Scanners ist nicht lesbar.");
    return false;
  }
  // Lines may be unknown (-1, hand scanners): read to the end, never beyond the bound.
  TBytes data;
  std::vector<SANE_Byte> chunk(64 * 1024);
  for (;;) {
    SANE_Int got = 0;
    st = S.Read(h, chunk.data(), static_cast<SANE_Int>(chunk.size()), &got);
    if (st == SANE_STATUS_EOF) break;
    if (st != SANE_STATUS_GOOD) {
      AError = ZpTrFmt("Der Scanner meldet: %s", {std::string(S.StrStatus(st) ? S.StrStatus(st) : "")});
      return false;
    }
    if (static_cast<int64_t>(data.size()) + got > kMaxScanBytes) {
      AError = ZpTr("Das Bild des Scanners ist nicht lesbar.");
      return false;
    }
    data.insert(data.end(), chunk.begin(), chunk.begin() + std::max<SANE_Int>(got, 0));
  }
  TzpScanFrame f;
  f.PixelsPerLine = p.pixels_per_line;
  f.BytesPerLine = p.bytes_per_line;
  f.Lines = p.lines > 0 ? p.lines : (p.bytes_per_line > 0 ? static_cast<int32_t>(data.size() / p.bytes_per_line) : 0);
  f.Channels = p.format == SANE_FRAME_RGB ? 3 : 1;
  f.Depth = p.depth;
  TBytes rgba;
  if (!ZpScanToRgba(f, data, rgba)) {
    AError = ZpTr("Das Bild des Scanners ist nicht lesbar.");
    return false;
  }
  AImage = PdfPngEncode(f.PixelsPerLine, f.Lines, rgba, ADpi);
  return true;
}
