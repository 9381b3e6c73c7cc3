// Responsive image candidate lists: srcset entries with width or density descriptors and the
// width a sizes value asks for. Numbers read with a full stop in every locale.
#pragma once

#include <string>
#include <string_view>

// The longest prefix of digits and full stops (may be empty).
std::u16string LeadingNumberText(std::u16string_view AText);
// Trimmed, without CR, LF and TAB, and without one pair of enclosing quotes or apostrophes.
std::u16string CleanSrcsetToken(std::u16string_view AText);
// The pixel width the last entry of a sizes value asks for at the viewport (at least 320); 0 for none.
float ParseSizesWidth(std::u16string_view ASizes, float AViewport);
// The smallest width candidate at least as wide as the target, else the widest below it; without
// target the narrowest; density candidates by their distance from 1x; earlier wins on a tie.
std::u16string SelectSrcsetCandidate(std::u16string_view ASrcset, float ATargetWidth);
