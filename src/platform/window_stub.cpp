// The window backend of a build without SDL: it refuses to start, so that
// such a build runs scripts only.
#include "backend.h"
#include "platform.h"

std::unique_ptr<Backend> makeWindowBackend(const RunOptions&, std::string& error) {
    error = "this build of kemb has no window; run it with --script FILE";
    return nullptr;
}
