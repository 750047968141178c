// Script pieces shared by the editor tests. Points are world (h, v) of the
// current view on the 0.25 grid, so that the snapped cursor lands on them.
// Each piece starts with an empty keyboard read, so that its pointer move
// is not taken together with the pointer events of the piece before it.
#pragma once

#include <string>

// A sphere at the point, placed with the space key.
inline std::string placeAt(const std::string& point) {
    return "wait 1\nat " + point + "\nkey space\n";
}

// A key pressed in the Edit menu with the pointer at the point.
inline std::string keyAt(const std::string& point, const std::string& key) {
    return "wait 1\nat " + point + "\nkey " + key + "\n";
}

// A point marked with a click of the button.
inline std::string markAt(const std::string& point, const std::string& button = "left") {
    return "wait 1\nat " + point + "\nclick " + button + "\n";
}

// Box: the two corners, then the Box/Kemb menu takes over.
inline std::string boxFrom(const std::string& corner1, const std::string& corner2) {
    return "key b\n" + markAt(corner1, "left") + markAt(corner2, "right");
}
