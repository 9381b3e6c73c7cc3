// A program that faults under the crash hook of "--abort-on-av".
#include "app/selftest/zefPDFApp.SelfTest.h"

extern "C" __attribute__((noinline)) void ZefProbeFaultHere(volatile int* AWhere) { *AWhere = 42; }

int main() {
  ZpInstallAvStackHook();
  ZefProbeFaultHere(nullptr);
  return 0;
}
