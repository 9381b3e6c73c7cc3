// The product's face: the title line without a document and the product logo.
#pragma once

#include <string>

class TComponent;
class TFmxObject;
class TSkSvg;

inline constexpr const char* kZpProductName = "zefPDF";
inline constexpr const char* kZpCompanyName = "Zef-Werk Software GmbH";
// The running version, shown and stored as it stands.
inline constexpr const char* kZpVersion = "1.1.1.12";

// "zefPDF © <current year> Zef-Werk Software GmbH".
std::string ZpTitleBase();
// The logo as a 256 × 256 SVG document.
const std::string& ZpLogoSvgSource();
// The logo control, ASize square, owned by AOwner, placed in AParent (may be null), not
// reacting to the mouse; the caller positions it.
TSkSvg* ZpCreateLogo(TComponent* AOwner, TFmxObject* AParent, float ASize);
