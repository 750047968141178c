// Following the pointer: marking a point in the current view with the
// mouse, the way the shape tools and the editors ask for one, and waiting
// for a key with the pointer followed.
#pragma once

#include "views/views.h"

#include <optional>
#include <string>
#include <string_view>

// How following the pointer ended: the snapped point of the current view
// under the pointer at the last pass, and the key pressed (empty when the
// awaited button ended it without one).
struct FollowedPointer {
    ViewPoint point;
    std::string key;
};

// Follows the pointer until a key is pressed or, when one is awaited, the
// button is down. Every pass polls the keyboard once, reads the pointer,
// snaps the view point under it and hands it to `showPass`, which moves
// what follows the pointer and rewrites the coordinate block.
FollowedPointer followPointer(std::optional<MouseButton> button, void (*showPass)(ViewPoint));

// Follows the pointer until the awaited button or any key marks a point,
// and returns it; the coordinate block shows it in its X and Y rows while
// it is marked. The cursor is snapped on every pass and keeps its meaning.
ViewPoint markPoint(MouseButton button);
// Writes the prompt at (row, 62) in colour 5, marks a point with the button
// and draws its mark.
ViewPoint markWithPrompt(int row, std::string_view prompt, MouseButton button, float radius);
