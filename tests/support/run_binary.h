// Running the real kemb binary with a command line, as a user's shell
// would, keeping its exit status, standard output and standard error apart.
#pragma once

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/wait.h>

struct BinaryRun {
    int status = -1;
    std::string output; // standard output
    std::string errors; // standard error
};

// `arguments` goes to the shell as written (quote what needs it); the
// working folder is the test's.
inline BinaryRun runKembBinary(const std::string& arguments, const std::string& prefix = "") {
    const std::string errorsFile = ".kemb-test-stderr";
    const std::string command =
        prefix + std::string(KEMB_BINARY) + " " + arguments + " 2>" + errorsFile;
    BinaryRun run;
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) return run;
    char buffer[4096];
    std::size_t got;
    while ((got = fread(buffer, 1, sizeof buffer, pipe)) > 0) run.output.append(buffer, got);
    const int status = pclose(pipe);
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    std::ifstream in(errorsFile, std::ios::binary);
    std::ostringstream errors;
    errors << in.rdbuf();
    run.errors = errors.str();
    std::remove(errorsFile.c_str());
    return run;
}

// A build under the address sanitizer, whose shadow memory fits under no
// limit of the address space, so tests that set one skip there.
inline bool underSanitizers() {
#if defined(__SANITIZE_ADDRESS__)
    return true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
    return true;
#endif
#endif
    return false;
}
