// The check of a package file that a library wrote on its own (the 3MF
// mesh): its bytes are read back and every part of it proved whole before
// any of it goes into OUT, since the library does not report a failed
// write of its own.
#pragma once

#include <span>
#include <string>
#include <string_view>

// What is wrong with `bytes` as a ZIP package holding every part named in
// `parts` (compared without regard to case), or "" when it is whole: the
// end record, every entry of the central directory and its local header,
// and every part's data inflating to the size and CRC-32 recorded.
std::string packageFault(std::string_view bytes, std::span<const std::string_view> parts);
