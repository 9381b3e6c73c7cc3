/*
 * Supplies the product's title line and its logo, the latter drawn from SVG text embedded in the
 * program, so no image file has to be found at run time.
 */
#include "app/services/zefPDFApp.Branding.h"

#include <ctime>

#include "platform/fmx/zefFmx.Svg.h"

// The year is read at each call from the local time zone, so it follows the system clock.
std::string ZpTitleBase() {
  const std::time_t now = std::time(nullptr);
  std::tm t{};
  // Fills the local variable instead of the shared buffer that localtime would return.
  localtime_r(&now, &t);
  // tm_year counts from 1900: a value of 124 gives 2024.
  return std::string(kZpProductName) + " \u00A9 " + std::to_string(t.tm_year + 1900) + " " + kZpCompanyName;
}

// The text is built on the first call and kept until the program ends, so the returned reference
// stays valid.
const std::string& ZpLogoSvgSource() {
  // Blue tile with a lighter top band, a white page with a folded corner and four text lines,
  // and a round badge with a tick at the lower right.
  static const std::string kSvg = R"svg(<svg xmlns="http://www.w3.org/2000/svg" width="256" height="256" viewBox="0 0 256 256">
  <defs>
    <linearGradient id="tile" x1="0" y1="0" x2="1" y2="1">
      <stop offset="0" stop-color="#2B579A"/>
      <stop offset="1" stop-color="#1B78C2"/>
    </linearGradient>
    <clipPath id="round"><rect x="8" y="8" width="240" height="240" rx="48" ry="48"/></clipPath>
  </defs>
  <rect x="8" y="8" width="240" height="240" rx="48" ry="48" fill="url(#tile)"/>
  <rect x="8" y="8" width="240" height="64" fill="#5B9BE0" fill-opacity="0.45" clip-path="url(#round)"/>
  <path d="M72 44 H150 L188 82 V212 H72 Z" fill="#FFFFFF"/>
  <path d="M150 44 V82 H188 Z" fill="#C9DDF4"/>
  <g stroke="#2B579A" stroke-width="9" stroke-linecap="round">
    <line x1="92" y1="104" x2="168" y2="104"/>
    <line x1="92" y1="130" x2="168" y2="130"/>
    <line x1="92" y1="156" x2="150" y2="156"/>
    <line x1="92" y1="182" x2="128" y2="182"/>
  </g>
  <circle cx="190" cy="190" r="42" fill="#00A7E1" stroke="#FFFFFF" stroke-width="8"/>
  <path d="M170 190 L184 205 L210 176" fill="none" stroke="#FFFFFF" stroke-width="11"
        stroke-linecap="round" stroke-linejoin="round"/>
</svg>
)svg";
  return kSvg;
}

TSkSvg* ZpCreateLogo(TComponent* AOwner, TFmxObject* AParent, float ASize) {
  auto* logo = new TSkSvg(AOwner);
  // Mouse input passes through to whatever lies behind the logo.
  logo->SetHitTest(false);
  logo->SetSize(ASize, ASize);
  logo->SetSource(ZpLogoSvgSource());
  if (AParent) logo->SetParent(AParent);
  return logo;
}
