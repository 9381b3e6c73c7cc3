// Small text helpers that only a few units need.
#pragma once

#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

// The parts one after another, in one allocation (long texts built from many pieces).
std::string ConcatText(std::initializer_list<std::string_view> AParts);
// The text with every CR LF pair and every lone CR made a single LF.
std::string AdjustLineBreaks(std::string_view AText);
// The text with every occurrence of AFrom (not empty) replaced by ATo, left to right.
std::string StringReplaceAll(std::string_view AText, std::string_view AFrom, std::string_view ATo);
// The parts between the separators: n separators give n + 1 parts, empty ones included. The
// parts view into AText.
std::vector<std::string_view> SplitAt(std::string_view AText, char ASeparator);
