// The platform layer's own state: the backend in use, the beep, the pause
// between marks and the close request.
#include "platform.h"
#include "backend.h"
#include "errors.h"
#include "file_io.h"
#include "mouse.h"
#include "screen.h"
#include "text.h"
#include "view_window.h"

#include <cstdio>
#include <functional>

namespace {

struct PlatformState {
    std::unique_ptr<Backend> backend;
    RunOptions options;
    int beeps = 0;
    bool closeRequested = false;
    std::string (*titleSource)() = nullptr;
};
PlatformState platform;

} // namespace

Backend* activeBackend() {
    return platform.backend.get();
}

bool startBackend(const RunOptions& options) {
    platform.options = options;
    // The session is written when the run ends: a file that cannot be
    // written is found now, before the session starts, not after it.
    if (!options.recordPath.empty() && options.recordPath != "-") {
        try {
            checkFileWritable(options.recordPath);
        } catch (const KembError& error) {
            reportError(error);
            std::fputs("kemb: the session cannot be recorded there\n", stderr);
            return false;
        }
    }
    std::string error;
    if (!options.scriptPath.empty() || !options.scriptText.empty())
        platform.backend = makeScriptBackend(options, error);
    else
        platform.backend = makeWindowBackend(options, error);
    if (!platform.backend) {
        std::fprintf(stderr, "kemb: %s\n", error.c_str());
        return false;
    }
    mouseDevice.installed = !options.noMouse;
    startRecording(options.recordPath);
    return true;
}

bool stopBackend() {
    const bool recorded = finishRecording();
    platform.backend.reset();
    return recorded;
}

bool writeDump(const std::function<void()>& write) {
    try {
        write();
        return true;
    } catch (const KembError& error) {
        reportError(error);
        if (!error.fileOperation)
            std::fprintf(stderr, "kemb: cannot write a dump of the screen (error %d)\n",
                         error.code);
        return false;
    }
}

bool writeFinalDumps() {
    // Each dump on its own: a picture that cannot be written does not keep
    // the text from being written.
    bool written = true;
    if (!platform.options.finalShotPath.empty())
        written &= writeDump([] { writeScreenPng(platform.options.finalShotPath); });
    if (!platform.options.finalViewShotPath.empty())
        written &= writeDump([] { writeViewShot(platform.options.finalViewShotPath); });
    if (!platform.options.finalTextPath.empty())
        written &=
            writeDump([] { writeTextFileSafely(platform.options.finalTextPath, textDump()); });
    return written;
}

void resetPlatform() {
    bool installed = mouseDevice.installed;
    mouseDevice = MouseServiceState{};
    mouseDevice.installed = installed;
    mouseDriverState = MouseDriverState{};
    platform.beeps = 0;
    platform.closeRequested = false;
    graphicsScreen();
}

void beep() {
    ++platform.beeps;
    // Scripted runs note each beep where their tests read it; a window's
    // user hears it or sees the bell.
    if (!platform.backend || platform.backend->headless()) std::fputs("BEEP\n", stderr);
    if (platform.backend) platform.backend->sound();
}

int beepsSounded() {
    return platform.beeps;
}

void clickPause() {
    // Long enough that the press that marked one point is not taken for
    // the next; headless runs take no time.
    if (platform.backend && !platform.backend->headless()) {
        runViewUpdate();
        platform.backend->present();
        platform.backend->pause(150);
    }
}

void requestClose() {
    platform.closeRequested = true;
    recordCloseRequest();
}

void setWindowTitleSource(std::string (*source)()) {
    platform.titleSource = source;
}

std::string windowTitle() {
    return platform.titleSource ? platform.titleSource() : std::string("Kemb");
}

bool takeCloseRequest() {
    bool requested = platform.closeRequested;
    platform.closeRequested = false;
    return requested;
}
