// Raising the numbered error codes, which of them are file errors, and text
// from outside made fit for a message.
#include "errors.h"

#include <cstdio>

void raiseError(int code, int line) {
    throw KembError{code, line};
}

void reportError(const KembError& error) {
    if (!error.message.empty()) std::fprintf(stderr, "kemb: %s\n", error.message.c_str());
}

bool isFileErrorCode(int code) {
    switch (code) {
    case 52:
    case 53:
    case 61:
    case 64:
    case 67:
    case 70:
    case 71:
    case 72:
    case 75:
    case 76:
        return true;
    default:
        return false;
    }
}

std::string escapeControls(std::string_view text) {
    std::string escaped;
    escaped.reserve(text.size());
    for (char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (c == '\\') {
            escaped += "\\\\";
        } else if (c == '\t') {
            escaped += "\\t";
        } else if (c == '\r') {
            escaped += "\\r";
        } else if (c == '\n') {
            escaped += "\\n";
        } else if (byte < 32 || byte == 127) {
            const char digits[] = "0123456789abcdef";
            escaped += "\\x";
            escaped += digits[byte >> 4];
            escaped += digits[byte & 15];
        } else {
            escaped += c;
        }
    }
    return escaped;
}
