// Marking a point in the current view with the mouse, the way the shape
// tools and the editors ask for one.
#pragma once

#include "views/views.h"

#include <string_view>

// Follows the pointer until the awaited button or any key marks a point;
// leaves it in cursorX (h) and cursorY (v).
ViewPoint markPoint(MouseButton button);
// Writes the prompt at (row, 62) in colour 5, marks a point with the button
// and draws its mark.
ViewPoint markWithPrompt(int row, std::string_view prompt, MouseButton button, float radius);
