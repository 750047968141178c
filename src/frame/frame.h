// The program frame: start-up, the main loop with its key dispatch, the quit
// dialog, the memory report and the error trap.
#pragma once

#include "panel/panel.h"
#include "platform/platform.h"

#include <string>
#include <vector>

struct KembError;

struct FrameState {
    std::string key; // last poll, a-z upper-cased
    // The pointer pixel of the last pass while the middle button is held
    // (dragging the view), or -1.
    int dragPixelX = -1, dragPixelY = -1;
};
extern FrameState frame;

// Every start value of every module, so that a run and a test start alike.
void resetAll();
// `quiet` leaves out the banner on standard output.
void startUp(bool quiet = false);
// startUp without the banner: the graphics screen as a run begins.
void showStartScreen();
void mainLoop();
// The main menu's table: its rows as the panel draws them and the keys the
// main loop dispatches.
MenuTable mainMenuEntries();
void quitCommand();
void showMemoryReport();
// The error trap; returns when the main loop may resume at its head, throws
// ProgramEnd when the error is fatal. A failed operation on a file the user
// named (`fileOperation`) is never fatal.
void handleError(int code, int line, bool fileOperation = false,
                 const KembError* details = nullptr);
// The same for a caught error: a file error's screen also shows the file's
// name and the reason.
void handleError(const KembError& error);

// The version the banner, the panel's title and --version show.
extern const char* const kembVersion;

// What the command line asks of a run beyond the backend's options.
struct StartOptions {
    std::string modelPath; // loaded at start, as the File menu's Load loads it
    bool quiet = false;    // no banner
    // Work in ~/Kemb, made if missing, as the desktop's menu starts the
    // program; the model file keeps the path it was given.
    bool ownFolder = false;
};

// The whole program as the command line runs it; returns the exit status.
int runKemb(const std::vector<std::string>& arguments);
// One run with the given backend options (tests call this in-process).
int runProgram(const RunOptions& options, const StartOptions& start = {});
