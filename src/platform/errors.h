// Errors: a failing operation raises its numbered code, which the main loop
// hands to the error trap, and the end of the run travels as ProgramEnd.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <version>
#if defined(__cpp_lib_source_location)
#include <source_location>
#endif

// Where a failing statement stands: std::source_location, or, where the
// standard library lacks it (clang before 15 with libstdc++, the fuzz
// build's), its line from the builtin that it reads itself.
#if defined(__cpp_lib_source_location)
using SourceLocation = std::source_location;
#else
struct SourceLocation {
    static constexpr SourceLocation current(unsigned line = __builtin_LINE()) noexcept {
        return SourceLocation{line};
    }
    constexpr unsigned line() const noexcept { return sourceLine; }
    unsigned sourceLine = 0;
};
#endif

// A failing operation raises its numbered code; the main loop catches it at
// its head and hands it to the error trap. `line` is the source line of the
// failing statement. `fileOperation` marks a failure of an operation on a
// file the user named: the trap reports it as a file error, whatever its
// code, and the program goes on. `message` says what failed and why
// ("cannot write 'x.kmb': Permission denied"). `systemError` is the system's
// error number behind a file code (0 when the system gave none, as for a
// file that is not a regular file), and `fileName` the file as the user
// named it, for a command-line run that words the reason itself. `reason`
// is the reason alone ("Permission denied", "line 7: 4 items, 5
// expected"), which the error screen shows below the file's name.
struct KembError {
    int code = 0;
    int line = 0;
    bool fileOperation = false;
    std::string message = {};
    int systemError = 0;
    std::string fileName = {};
    std::string reason = {};
};

[[noreturn]] void raiseError(int code, SourceLocation where = SourceLocation::current());

// Thrown to end the run: by the quit dialog (status 0), a fatal error
// (status 1) or a script that has run out of events (status 0).
struct ProgramEnd {
    int status = 0;
};

// The numbered codes the program raises.
namespace ErrorCode {
constexpr int illegalFunctionCall = 5;
constexpr int overflow = 6;
constexpr int outOfMemory = 7;
constexpr int divisionByZero = 11;
constexpr int outOfStringSpace = 14;
constexpr int badFileNameOrNumber = 52;
constexpr int fileNotFound = 53;
constexpr int badFileMode = 54;
constexpr int deviceIoError = 57;
constexpr int diskFull = 61;
constexpr int inputPastEnd = 62;
constexpr int badFileName = 64;
constexpr int tooManyFiles = 67;
constexpr int permissionDenied = 70;
constexpr int diskNotReady = 71;
constexpr int diskMediaError = 72;
constexpr int pathFileAccessError = 75;
constexpr int pathNotFound = 76;
} // namespace ErrorCode

// Writes the error's message to stderr as one line, "kemb: MESSAGE", when
// it has one.
void reportError(const KembError& error);

// True for the codes the trap reports as "A File I/O error".
bool isFileErrorCode(int code);

// The top of an entry point of the program (the interactive program, a
// command-line command): runs `body` and gives its exit status. Nothing
// ends the program with an abort: memory running out ends it with
// "WHO: out of memory" on standard error and status 1, and so does any
// other failure that reaches here, with what it says ("WHO: ...").
int runEntryPoint(std::string_view who, const std::function<int()>& body);

// Text from outside (a script, a file name) fit to stand in a message: control
// characters and the backslash written as escapes (\t, \r, \n, \x1b, \\).
std::string escapeControls(std::string_view text);
