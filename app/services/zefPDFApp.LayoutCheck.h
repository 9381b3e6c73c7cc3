// A layout check for dialog windows that are laid out by alignment: every text, button, check
// box and input field lies inside the client area, shows its whole text and overlaps no other.
#pragma once

#include <string>

class TCommonCustomForm;

// Empty when nothing is wrong, else one German note per problem ("außerhalb: ", "abgeschnitten: ",
// "überlappt: " followed by the texts), each ending in "; ".
std::string ZpFormLayoutProblems(TCommonCustomForm& AForm);
