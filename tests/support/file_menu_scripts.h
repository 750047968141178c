// Script pieces for the File menu: Save, Load, Append and the Vivid export
// with their typed answers.
#pragma once

#include <string>

// Two kembs of three spheres in all, placed with the keyboard, and the
// model file Save gives for them.
inline const std::string twoKembSetup = "at 1 1\nkey space\nwait 1\nat 2 2\nkey space\nkey n\n"
                                        "wait 1\nat -3 4\nkey space\n";
inline const std::string twoKembModelFile = " 3 \r\n1,1,0,.5,0\r\n2,2,0,.5,1\r\n-3,4,0,.5,0\r\n";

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
