// Print services of the application: the print-menu entries that hand a printout to the
// program, and the parts of a print-spool watcher this platform does without.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// The print-spool watcher of the command-line mode and its start; there is nothing to watch
// on this platform, so both return at once.
void ZpPrinterWatch();
void ZpPrinterStartWatcher();
// The virtual printers' output files and their folder: none here, empty text.
std::string ZpPrinterSpoolFile();
std::string ZpPrinterInvoiceSpoolFile();
std::string ZpPrinterSpoolDir();
// No printer backend of our own is installed into CUPS.
bool ZpPrinterCupsInstalled();
// Font aliases: none are needed here; the call is only recorded.
void ZpRegisterLinuxFontAliases();
int32_t ZpLinuxFontAliasCount();

// The text of a print-menu entry for a start option ("--gedruckt", "--gedruckt-rechnung"): a
// shell script that copies the PDF given as $3 into the private cache folder and starts the
// program with the option and the copy's path.
std::string ZpPrintServiceScript(const std::string& AOption);
// Removes stale own entries from ADir ("Library/PDF Services" of the home folder when empty)
// and writes or refreshes the two entries (mode 0755); their paths. Raises when the folder
// cannot be created or listed or an entry cannot be read or written.
std::vector<std::string> ZpMacPrintServicesInstall(const std::string& ADir);
