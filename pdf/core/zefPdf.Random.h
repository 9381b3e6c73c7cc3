// Random bytes from the operating system, for keys, salts, IVs and document identifiers.
#pragma once

#include <cstdint>

#include "platform/rtl/zefRtl.SysUtils.h"

// ACount bytes from the kernel's generator (getrandom, else /dev/urandom opened for the call); 0
// gives an empty array without touching either. A device that cannot be opened or read in full
// raises EFileStreamError (or a descendant). A negative count raises EArgumentOutOfRangeException.
TBytes PdfRandomBytes(int32_t ACount);
