// The libraries the program loads at their first call (cairo, libcurl): the library opened once,
// a symbol of it; a missing library or symbol ends the program with the loader's message.
#pragma once

void* ZefLazyLibrary(const char* ASoName);
void* ZefLazySymbol(void* ALibrary, const char* ASoName, const char* AName);
