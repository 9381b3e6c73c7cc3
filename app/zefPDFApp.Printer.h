// Print services of the application.
#pragma once

// The print-spool watcher of the command-line mode; there is nothing to watch on this
// platform, so it returns at once.
void ZpPrinterWatch();
