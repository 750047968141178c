// Raising the numbered error codes, which of them are file errors, and text
// from outside made fit for a message.
#include "errors.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <new>

void raiseError(int code, SourceLocation where) {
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

namespace {

// "WHO: WHAT" on standard error, written without taking memory.
void reportEnd(std::string_view who, const char* what) {
    std::fwrite(who.data(), 1, who.size(), stderr);
    std::fputs(": ", stderr);
    std::fputs(what, stderr);
    std::fputc('\n', stderr);
}

// The entry point running, for a failure that no handler of ours can catch.
char runningEntryPoint[32] = "kemb";

// A failure that leaves a thread of a library (a worker that cannot start
// another), or that meets a routine that may not fail: the message, and
// the program ends at once with status 1 instead of an abort.
[[noreturn]] void endOnUncaughtFailure() {
    try {
        if (const std::exception_ptr failure = std::current_exception())
            std::rethrow_exception(failure);
        reportEnd(runningEntryPoint, "ended by a failure it could not report");
    } catch (const std::bad_alloc&) {
        reportEnd(runningEntryPoint, "out of memory");
    } catch (const std::exception& error) {
        reportEnd(runningEntryPoint, error.what());
    } catch (...) {
        reportEnd(runningEntryPoint, "ended by a failure it could not report");
    }
    std::_Exit(1);
}

} // namespace

int runEntryPoint(std::string_view who, const std::function<int()>& body) {
    const std::size_t length = std::min(who.size(), sizeof runningEntryPoint - 1);
    who.copy(runningEntryPoint, length);
    runningEntryPoint[length] = '\0';
    std::set_terminate(endOnUncaughtFailure);
    try {
        return body();
    } catch (const std::bad_alloc&) {
        reportEnd(who, "out of memory");
    } catch (const KembError& error) {
        if (error.message.empty()) {
            std::fprintf(stderr, "%.*s: error %d at line %d\n", static_cast<int>(who.size()),
                         who.data(), error.code, error.line);
        } else {
            reportEnd(who, error.message.c_str());
        }
    } catch (const std::exception& error) {
        reportEnd(who, error.what());
    }
    return 1;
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
