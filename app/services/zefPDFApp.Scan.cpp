#include "app/services/zefPDFApp.Scan.h"

#include "app/services/zefPDFApp.I18n.h"

bool ZpScanAvailable() { return false; }

bool ZpScanHasSystemDialog() { return false; }

bool ZpScan(TzpScanMode, int32_t, TBytes& AImage, std::string& AError) {
  AImage.clear();
  AError = ZpTr("Scannen ist auf diesem System nicht verfügbar.");
  return false;
}
