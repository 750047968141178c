// The platform layer's run: the backend a run opens (the window or a
// script), the beep, the pause between marks, the close request and the
// start values of the whole layer. Each other service has its own header
// beside its source: errors.h, screen.h, text.h, input.h, mouse.h,
// file_io.h and memory.h; backend.h is the interface a backend implements.
#pragma once

#include <string>

// ----------------------------------------------------------------- sound ---

void beep();
// How many beeps the run has sounded (each also writes BEEP to stderr in a
// headless run).
int beepsSounded();

// ----------------------------------------------------------------- clock ---

// The pause between marks and placements: a short real delay in the window,
// none in a headless run.
void clickPause();

// --------------------------------------------------------------- backend ---

struct RunOptions {
    std::string scriptPath; // empty: the window
    std::string scriptText; // used instead of scriptPath when not empty
    std::string finalShotPath;
    std::string finalTextPath;
    std::string finalViewShotPath; // --shot3d: the 3-D view's picture at the end
    std::string recordPath; // the session written as a script at the end of the run (- stdout)
    bool noMouse = false;
    int windowScale = 0; // 0: the largest that fits the display
};

// Opens the backend the options choose; false with a message on stderr when
// it cannot start.
bool startBackend(const RunOptions& options);
// Ends the backend and writes the session's recording, if one is made;
// false when the recording could not be written.
bool stopBackend();
// The model file the run starts from, named in the first lines of the
// session's recording (if one is made) so that its replay starts from it.
void recordStartModel(const std::string& fileName);
// Writes the --shot and --text files of the run, if any were asked for;
// false when one could not be written (its message is on stderr).
bool writeFinalDumps();
// A window close request, noted by the backend and taken by the main loop
// at its next poll (it then opens the quit dialog).
void requestClose();
bool takeCloseRequest();
// The window's title comes from `source`, asked each time the window shows
// a changed picture (a headless run has no title).
void setWindowTitleSource(std::string (*source)());
std::string windowTitle();

// Every start value of the platform layer (screen, mouse, keyboard).
void resetPlatform();
