// Raising the numbered error codes, which of them are file errors, and text
// from outside made fit for a message.
#include "errors.h"

#include <cstdio>

void raiseError(int code, std::source_location where) {
    throw KembError{code, static_cast<int>(where.line())};
}

void reportError(const KembError& error) {
    if (!error.message.empty()) std::fprintf(stderr, "kemb: %s\n", error.message.c_str());
}

bool isFileErrorCode(int code) {
    switch (code) {
    case ErrorCode::badFileNameOrNumber:
    case ErrorCode::fileNotFound:
    case ErrorCode::diskFull:
    case ErrorCode::badFileName:
    case ErrorCode::tooManyFiles:
    case ErrorCode::permissionDenied:
    case ErrorCode::diskNotReady:
    case ErrorCode::diskMediaError:
    case ErrorCode::pathFileAccessError:
    case ErrorCode::pathNotFound:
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
