// Files, read whole and written safely, and the file error codes.
#pragma once

#include "errors.h"

#include <cstddef>
#include <functional>
#include <span>
#include <string>
#include <string_view>

// The whole file as text; raises the file codes on failure.
std::string readTextFile(const std::string& name);
// Standard input to its end, refused as readTextFile refuses a file past its
// largest size; a failure names the file "-".
std::string readStandardInput();
// The one way the program writes a file. A regular file is written to a
// temporary file beside it (".NAME.kemb-XXXXXX"), flushed to the disk and
// renamed over `name` only when all of it is there, so that on failure the
// earlier file stays whole and no temporary file is left behind; the
// replacement keeps the earlier file's mode (and owner and group where the
// user may set them), a new file gets 0666 less the umask; a failed flush
// of the folder after the rename leaves the file written, with a warning
// on stderr. A link is followed and its target written. A file the user
// may not write is refused, and so is one without write permission for
// anyone when the user is root. A file with other hard links, or one in a
// folder that takes no new files, is written over in place. A device or a
// pipe is written directly and never replaced; a name of an open
// descriptor (/dev/stdout, /dev/stderr, /dev/fd/N, /proc/self/fd/N) is
// written through that descriptor.
void writeFileSafely(const std::string& name, std::string_view bytes);
// A file's bytes made a chunk at a time as they are written, so that a large
// file is never whole in memory: `size` bytes in all, and `make(offset,
// chunk)` fills `chunk` with the bytes from `offset` on: the chunks in order,
// one at a time, each after the first on a thread of its own while the one
// before is written.
struct FileChunks {
    std::size_t size = 0;
    std::function<void(std::size_t offset, std::span<char> chunk)> make;
};
// The same safe write, of a file made in chunks.
void writeFileSafely(const std::string& name, const FileChunks& chunks);
// The same, for text.
void writeTextFileSafely(const std::string& name, std::string_view contents);
// Up to `most` bytes from the start of the regular file `name` (behind any
// links); "" when there is no such file or it cannot be read.
std::string fileStart(const std::string& name, std::size_t most);
// True when `name` names a file of any kind (a link that leads nowhere too).
bool fileExists(const std::string& name);
// Removes the file `name` (not what a link leads to); false when it could
// not be removed.
bool removeFile(const std::string& name);
// Raises the file code that a write to `name` would meet before any byte
// is written (a missing folder, a folder that takes no new file, a file
// the user may not write), without touching the file; for a file written
// only at the end of a long run.
void checkFileWritable(const std::string& name);
// The file code for an errno value.
int fileErrorCode(int errnoValue, bool missingFolder = false);
// Raises a failure of an operation on a named file with its code and the
// message "cannot ACTION 'NAME': REASON", which the interactive program
// writes to stderr where it catches the error; the error carries `name` and
// the system's error number `systemError` (0 when the system gave none).
[[noreturn]] void raiseFileError(int code, std::string_view action, const std::string& name,
                                 std::string_view reason, int systemError = 0,
                                 SourceLocation where = SourceLocation::current());
// A file-size limit and a pipe without a reader become failed writes
// instead of signals that end the program; called once at start-up.
void ignoreFileSignals();
// `name` as a path from the root.
std::string fullPathOf(const std::string& name);
// The folder where the program keeps files for the user when the working
// folder takes none: $XDG_STATE_HOME/kemb, else ~/.local/state/kemb, made
// when missing. Raises the file codes when it cannot be made.
std::string stateFolder();
