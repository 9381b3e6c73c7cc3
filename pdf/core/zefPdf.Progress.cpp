/*
 * Forwards engine progress to one replaceable global callback, if set.
 */
#include "pdf/core/zefPdf.Progress.h"

TpdfProgressProc PdfProgressHook;

void PdfProgress(int32_t ADone, int32_t ATotal) {
  if (PdfProgressHook) PdfProgressHook(ADone, ATotal);
}
