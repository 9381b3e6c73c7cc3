// Facts of the screen for code below the user interface (the HTML engine's media queries and
// layout): platform/fmx fills them when the application starts; without a user interface they
// stay unknown, and headless tests set them explicitly.
#pragma once

struct TScreenFacts {
  float Width = 0;   // logical pixels of the primary screen; 0 while unknown
  float Height = 0;
  float Scale = 1;   // device pixels per logical pixel
};

// Safe on any thread.
void SetScreenFacts(const TScreenFacts& AFacts);
TScreenFacts ScreenFacts();
// Back to unknown (0 x 0, scale 1).
void ClearScreenFacts();
