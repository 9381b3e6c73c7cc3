/*
 * Supplies an empty body, so a call has no effect.
 */
#include "app/zefPDFApp.Printer.h"

void ZpPrinterWatch() {}
