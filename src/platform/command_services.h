// What the command-line commands (convert, render) need of the system
// beyond the program's own files: standard output, the system's words for a
// file failure, temporary folders, running another program, and PNG
// pictures of any size.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

// The reason a file failed, in the system's words where it gave some, else
// the meaning of the file code.
std::string fileFailureReason(int code, int errnoValue);

// Writes all of `contents` to standard output; raises a file code on
// failure (a closed pipe, a full disk).
void writeStandardOutput(std::string_view contents);
struct FileChunks;
void writeStandardOutput(const FileChunks& chunks);

// A new private folder "kemb-PID-XXXXXX" under the system's temporary
// folder; raises a file code when none can be made. Such folders of the
// user's left by runs that have ended (killed before they could remove
// them) are removed first. removeTemporaryFolder deletes a folder and the
// files in it.
std::string makeTemporaryFolder();
void removeTemporaryFolder(const std::string& folder);

// A temporary folder made by makeTemporaryFolder and removed, with the files
// in it, on every way out of the block that holds it.
class TemporaryFolder {
  public:
    TemporaryFolder() : path_(makeTemporaryFolder()) {}
    ~TemporaryFolder() { removeTemporaryFolder(path_); }
    TemporaryFolder(const TemporaryFolder&) = delete;
    TemporaryFolder& operator=(const TemporaryFolder&) = delete;
    const std::string& path() const { return path_; }

  private:
    std::string path_;
};

// True when `program` names an executable file in a folder of PATH.
bool programOnPath(std::string_view program);

// Runs `arguments` (the program's name first, looked up on PATH) in
// `folder`, with no standard input; everything it writes to standard
// output and standard error is passed to `output` as it arrives. Returns
// its exit status, 128 + the signal number when a signal ended it, or -1
// when it could not be started.
int runProgramIn(const std::string& folder, const std::vector<std::string>& arguments,
                 const std::function<void(std::string_view)>& output);

// The RGB picture of a PNG file's bytes; false when they are not a PNG.
bool decodePng(std::string_view bytes, int& width, int& height, std::vector<std::uint8_t>& rgb);
