// Prints the style in effect for "system" as the program sees the desktop: "dunkel" or "hell".
#include <cstdio>

#include "app/services/zefPDFApp.Theme.h"

int main() {
  std::puts(ZpThemeEffektiv(zvsSystem) == zvsDunkel ? "dunkel" : "hell");
  return 0;
}
