// Script pieces for the File menu: Save, Load, Append and the Vivid export
// with their typed answers.
#pragma once

#include <string>

// One typed answer; an empty one is Enter alone.
inline std::string answer(const std::string& text) {
    return text.empty() ? std::string("line\n") : "line " + text + "\n";
}
inline std::string saveScript(const std::string& name, const std::string& ctdsName = "") {
    return "key f\nline s\n" + answer(name) + answer(ctdsName);
}
inline std::string loadScript(const std::string& name) {
    return "key f\nline l\n" + answer(name);
}
inline std::string appendScript(const std::string& name) {
    return "key f\nline a\n" + answer(name);
}
inline std::string vividScript(const std::string& scene, const std::string& merge,
                               const std::string& connect = "") {
    return "key f\nline v\n" + answer(scene) + answer(merge) + answer(connect);
}
