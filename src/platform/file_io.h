// Text files, read whole and written safely, and the file error codes.
#pragma once

#include <functional>
#include <string>
#include <string_view>

// The whole file as text; raises the file codes on failure.
std::string readTextFile(const std::string& name);
// Writes the text to a temporary file beside `name` and renames it over
// `name` only when all of it is written; on failure raises the file code and
// leaves any earlier file of that name and no temporary file behind.
void writeTextFileSafely(const std::string& name, std::string_view contents);
// The file code for an errno value.
int fileErrorCode(int errnoValue, bool missingFolder = false);
// For libraries that write only to a named file: `write` gets a path named
// `leafName` in a fresh private folder and returns whether it wrote the
// file; the bytes come back and the folder is removed either way. A failed
// write raises the device error code.
std::string bytesWrittenToScratchFile(std::string_view leafName,
                                      const std::function<bool(const std::string&)>& write);
