// The program frame: start-up, the main loop that reads one key a pass and
// runs its command, the loop tail that follows the pointer, the quit dialog,
// the memory report and the error trap.
#include "frame/frame.h"
#include "frame/view3d.h"

#include "frame/command_line.h"

#include "commands/commands.h"
#include "edit/edit.h"
#include "files/files.h"
#include "model/history.h"
#include "model/model.h"
#include "numbers/number_text.h"
#include "panel/panel.h"
#include "platform/errors.h"
#include "platform/file_io.h"
#include "platform/input.h"
#include "platform/memory.h"
#include "platform/mouse.h"
#include "platform/platform.h"
#include "platform/screen.h"
#include "platform/text.h"
#include "platform/work_folder.h"
#include "tools/tools.h"
#include "views/views.h"

#include <array>
#include <cstdio>
#include <new>
#include <string_view>

// KEMB_VERSION comes from the build (KEMB_VERSION_TEXT, the one place it is written).
const char* const kembVersion = KEMB_VERSION;

FrameState frame;

namespace {

void editWhenStored() {
    if (model.nextSlot > 1.0f) editMenu();
}

// The main menu: the keys the main loop dispatches, in the rows the panel
// draws them. Keys are unique, so the order is that of the rows.
const std::array<MenuEntry, 26> mainMenuTable = {{
    {" ", {13, "sp/cr ", "Sphere"}, placeSphere},
    {"\r", {}, placeSphere},
    {"1", {14, "1", " Front "}, selectFrontView},
    {"3", {14, "3", " Top", 70}, selectTopView},
    {"2", {15, "2", " Side  "}, selectSideView},
    {"4", {15, "4", " Preview", 70}, showPreview},
    {"A", {16, "    A", "rc  "}, arcTool},
    {"\x01", {16, "^A", "rc2", 71}, curveTool}, // Ctrl-A
    {"D", {17, "    D", "efaults"}, defaultsMenu},
    {"E", {18, "    E", "dit"}, editWhenStored},
    {"F", {19, "    F", "ile"}, filesMenu},
    {"L", {20, "    L", "ine"}, lineTool},
    {"M", {21, "    M", "ove all"}, moveAll, MenuUndo::SnapshotFirst},
    {"\x13", {}, moveAll, MenuUndo::SnapshotFirst}, // Ctrl-S
    {"N", {22, "    N", "ew Kemb"}, startNewKemb, MenuUndo::SnapshotFirst},
    {"P", {23, "    P", "an"}, panView, MenuUndo::ByCommand, MenuStep::ThenMainMenu},
    {"C", {}, panView, MenuUndo::ByCommand, MenuStep::ThenMainMenu},
    {"Q", {24, "    Q", "uit"}, quitCommand, MenuUndo::ByCommand, MenuStep::SkipLoopTail},
    {"R", {25, "    R", "adius"}, radiusCommand},
    {"S", {26, "    S", "piral"}, spiralTool},
    {"U", {27, "    U", "ndo last edit"}, undoLastEdit},
    {"\x1a", {}, stepBackInHistory},    // Ctrl-Z
    {"\x19", {}, stepForwardInHistory}, // Ctrl-Y
    {"V", {28, "    V", "iew Size"}, setViewSize},
    {"\x1c", {}, showMemoryReport}, // Ctrl-backslash
    {"O", {}, toggleView3d},
}};

constexpr std::string_view credits[] = {"  A modeller for", "  chains of", "  spheres"};

void printBanner() {
    const std::string_view horizontal = "\u2500";
    std::string top = "\u250c", bottom = "\u2514";
    for (int i = 0; i < 76; ++i) top += horizontal, bottom += horizontal;
    top += "\u2510";
    bottom += "\u2518";
    auto framed = [](int column, std::string_view text) {
        std::string line(76, ' ');
        line.replace(static_cast<std::size_t>(column - 2), text.size(), text);
        return "\u2502" + line + "\u2502";
    };
    std::printf("\n\n%s\n%s\n%s\n%s\n%s\n%s\n%s\n\n\n", top.c_str(), framed(35, "Kemb").c_str(),
                framed(2, "").c_str(),
                framed(20, std::string("Beta Version ") + kembVersion).c_str(),
                framed(20, "An interactive modeller for chains of spheres").c_str(),
                framed(2, "").c_str(), bottom.c_str());
    std::fflush(stdout);
}

// The wheel zooms about the pointer and the middle button drags the view.
void followWheelAndDrag(int pixelX, int pixelY) {
    if (const int steps = takeWheelSteps(); steps != 0) zoomViewAbout(steps, pixelX, pixelY);
    if (!middleButtonHeld()) {
        frame.dragPixelX = frame.dragPixelY = -1;
        return;
    }
    if (frame.dragPixelX >= 0) dragView(frame.dragPixelX, frame.dragPixelY, pixelX, pixelY);
    frame.dragPixelX = pixelX;
    frame.dragPixelY = pixelY;
}

// The pointer, turned into the cursor; a held left button places a sphere
// on every pass.
void loopTail() {
    int pixelX = 0, pixelY = 0;
    bool leftDown = false, rightDown = false;
    readPointer(pixelX, pixelY, leftDown, rightDown);
    followWheelAndDrag(pixelX, pixelY);
    updateCursorFromMouse(pixelX, pixelY);
    if (leftDown) {
        placeSphere();
        clickPause();
    }
    snapCursor();
    showCoordinates();
}

// Runs the main menu's command for `frame.key`; false when the loop tail
// is to be skipped (a declined quit).
bool dispatch() {
    const MenuEntry* entry = findMenuEntry(mainMenuTable, frame.key);
    if (!entry) return true;
    runMenuEntry(*entry);
    if (entry->step == MenuStep::ThenMainMenu) showMainMenu();
    return entry->step != MenuStep::SkipLoopTail;
}

// The backup file before the program ends: in the working folder, or where
// that takes none, in the state folder. Returns where it went, or "".
std::string writeBackupBeforeEnd() {
    try {
        writeBackupFile();
        return fullPathOf(files.backupFileName);
    } catch (const KembError& error) {
        reportError(error); // and on to the next place
    }
    try {
        const std::string name = stateFolder() + "/" + files.backupFileName;
        writeModelFile(name);
        return name;
    } catch (const KembError& error) {
        reportError(error);
    }
    return {};
}

// Before the program ends on an error it cannot go on from: the backup
// file, and the message and where the model went on stderr.
void saveBeforeEnd(std::string message) {
    while (!message.empty() && message.back() == ' ') message.pop_back();
    const std::string backup = writeBackupBeforeEnd();
    std::fprintf(stderr, "kemb: %s\n", message.c_str());
    if (backup.empty())
        std::fputs("kemb: the model could not be saved anywhere\n", stderr);
    else
        std::fprintf(stderr, "kemb: the model was saved to '%s'\n", backup.c_str());
}

// The side panel's width in columns, from panelColumn to the last column.
constexpr int panelWidth = 19;

// Splits `text` into panel rows of at most panelWidth characters, breaking
// at blanks where it can.
std::vector<std::string> panelRows(std::string_view text) {
    std::vector<std::string> rows;
    while (!text.empty()) {
        std::size_t take = std::min(text.size(), std::size_t(panelWidth));
        if (take < text.size()) {
            const std::size_t blank = text.substr(0, take + 1).find_last_of(' ');
            if (blank != std::string_view::npos && blank > 0) take = blank;
        }
        rows.emplace_back(text.substr(0, take));
        text.remove_prefix(take);
        while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
    }
    return rows;
}

// The file and the reason of a file error, in the panel rows below "Press
// ENTER": the name in the colour of labels, the reason in that of values,
// the text colour as it was afterwards. A name too long for its two rows
// keeps its end, a reason too long for the rows left keeps its start.
void showFileErrorDetails(const KembError& error) {
    constexpr int firstRow = 22, lastRow = 28;
    const int colour = screen.textColour;
    std::string name = escapeControls(error.fileName);
    const std::size_t nameRoom = 2 * panelWidth;
    if (name.size() > nameRoom) name = "..." + name.substr(name.size() - (nameRoom - 3));
    int row = firstRow;
    for (std::size_t at = 0; at < name.size(); at += panelWidth)
        writeAt(row++, std::string_view(name).substr(at, panelWidth), 15);
    const std::string reason = escapeControls(error.reason);
    for (const std::string& text : panelRows(reason)) {
        if (row > lastRow) break;
        writeAt(row++, text, 5);
    }
    setTextColour(colour);
}

// Keeps the screen as it is until a key is pressed, the window is closed
// or a script has no more keys.
void waitForKey() {
    try {
        while (pollKey().empty() && !takeCloseRequest()) {
        }
    } catch (const ProgramEnd&) {
    }
}

// The model file named on the command line, loaded as the File menu's Load
// loads it after the first pass of the main loop: the panel shows the
// cursor and the answer's colour is in force. A file that cannot be loaded
// is reported as the main loop reports a failed Load: its message on
// standard error, the error trap on the screen.
void loadStartModel(const std::string& fileName) {
    loopTail();
    setTextColour(15);
    try {
        loadNamedModel(fileName);
        // The model the program starts with is where the undo history
        // begins.
        resetHistory();
        // As after any command, the main menu and then the loop tail.
        showMainMenu();
        loopTail();
    } catch (const KembError& error) {
        reportError(error);
        handleError(error);
    } catch (const std::bad_alloc&) {
        handleError(ErrorCode::outOfMemory, 0);
    }
}

} // namespace

MenuTable mainMenuEntries() {
    return mainMenuTable;
}

void resetAll() {
    resetPlatform();
    resetPanel(mainMenuTable);
    resetModel();
    resetHistory();
    resetViews();
    resetFiles();
    resetTools();
    resetEdit();
    resetView3d();
    frame = FrameState{};
}

// Banner (unless `quiet`), then the start screen.
void startUp(bool quiet) {
    if (!quiet) printBanner();
    showStartScreen();
}

// Screen, mouse, first redraw, the panel's title and main menu.
void showStartScreen() {
    graphicsScreen();
    setTextColour(5);
    resetMouse();
    std::int16_t function = 7, second = 0, third = 0, fourth = 479;
    mouseDriver(function, second, third, fourth);
    function = 8, second = 0, third = 0, fourth = 479;
    mouseDriver(function, second, third, fourth);
    function = 4, second = 0, third = 400, fourth = 239;
    mouseDriver(function, second, third, fourth);
    showPointer();
    redrawView();
    showCoordinates();
    setTextColour(7);
    writeAt(1, std::string("    KEMB(v") + kembVersion + ")");
    for (int row = 2; row <= 4; ++row) writeAt(row, credits[row - 2]);
    setTextColour(15);
    showMainMenu();
}

// Reads frame.key; every pass polls once and runs the loop tail.
void mainLoop() {
    for (;;) {
        try {
            for (;;) {
                // Each command, and each sphere the loop tail places, is one
                // change of the undo history.
                closeHistoryStep();
                if (takeCloseRequest()) {
                    quitCommand();
                    continue;
                }
                frame.key = pollKey();
                if (frame.key.size() == 1 && frame.key[0] >= 'a' && frame.key[0] <= 'z')
                    frame.key[0] = static_cast<char>(frame.key[0] - 'a' + 'A');
                if (!dispatch()) continue;
                closeHistoryStep();
                loopTail();
            }
        } catch (const KembError& error) {
            reportError(error);
            handleError(error);
        } catch (const std::bad_alloc&) {
            handleError(ErrorCode::outOfMemory, 0);
        }
    }
}

// Ends the program (optionally after a save) on a yes; shows the main menu
// again otherwise. A Save that writes no model file (an empty name; a file
// error goes through the error trap) keeps the program and the model.
void quitCommand() {
    clearMenuArea();
    std::string answer = askText(21, "Quit (y/N) ");
    if (answerIsYes(answer)) {
        setTextColour(15);
        if (!answerIsYes(askText(22, "Save (y/N)"))) throw ProgramEnd{0};
        saveModel();
        if (!files.modelFileName.empty()) throw ProgramEnd{0};
    }
    showMainMenu();
}

// Ctrl-\: the memory report on the text screen until Enter.
void showMemoryReport() {
    textScreen();
    std::string report = memoryReport();
    std::string_view rest = report;
    while (!rest.empty()) {
        std::size_t end = rest.find('\n');
        writeLine(rest.substr(0, end));
        rest = end == std::string_view::npos ? std::string_view{} : rest.substr(end + 1);
    }
    inputText("Press ENTER to continue. . .");
    graphicsScreen();
    redrawView();
    showMainMenu();
    showPointer();
}

void handleError(const KembError& error) {
    handleError(error.code, error.line, error.fileOperation, &error);
}

void handleError(int code, int line, bool fileOperation, const KembError* details) {
    if (isFileErrorCode(code) || fileOperation) {
        clearMenuArea();
        writeAt(14, "A File I/O error");
        writeAt(15, " has occurred.");
        writeAt(17, "Unable to");
        writeAt(18, " complete process.");
        locate(19, panelColumn);
        writeLine("\a");
        if (details) showFileErrorDetails(*details);
        askText(20, "Press ENTER");
        redrawView();
        showMainMenu();
        drawModel();
        return;
    }
    if (code == ErrorCode::outOfMemory || code == ErrorCode::outOfStringSpace) {
        clearMenuArea();
        writeAt(14, "Out of memory");
        writeAt(16, "Aborting program");
        locate(19, panelColumn);
        writeLine("\a");
        saveBeforeEnd("Out of memory");
        try {
            inputText("Press ENTER");
        } catch (const ProgramEnd&) {
            // A script without more keys ends here too, as an error.
        }
        throw ProgramEnd{1};
    }
    clearViewport();
    const std::string message = "Error #" + formatFree(static_cast<float>(code)) + "at Line " +
                                formatFree(static_cast<float>(line));
    writeLine(message);
    saveBeforeEnd(message);
    waitForKey();
    throw ProgramEnd{1};
}

int runProgram(const RunOptions& options, const StartOptions& start) {
    ignoreFileSignals();
    resetAll();
    if (!startBackend(options)) return 1;
    setWindowTitleSource(modelWindowTitle);
    int status = 0;
    try {
        // A session recorded to standard output has it to itself.
        startUp(start.quiet || options.recordPath == "-");
        if (!start.modelPath.empty()) {
            recordStartModel(start.modelPath);
            loadStartModel(start.modelPath);
        }
        mainLoop();
    } catch (const ProgramEnd& end) {
        status = end.status;
    } catch (const KembError& error) {
        reportError(error);
        std::fprintf(stderr, "kemb: error %d at line %d\n", error.code, error.line);
        status = 1;
    } catch (const std::bad_alloc&) {
        // Before the error trap is armed, as while the screen is made.
        std::fputs("kemb: out of memory\n", stderr);
        status = 1;
    }
    // A run whose --shot, --text or --record file could not be written
    // failed, whatever its session did.
    const bool dumped = writeFinalDumps();
    // The 3-D view's drawing thread ends with the run, not at the
    // program's exit.
    resetView3d();
    const bool recorded = stopBackend();
    if (status == 0 && !(dumped && recorded)) status = 1;
    return status;
}

namespace {

// Into ~/Kemb, the model file and the session's files named as they were
// from the folder the program was started in; where the folder cannot be
// had, the run stays where it is and says why.
void workInOwnFolder(StartOptions& start, RunOptions& run) {
    start.modelPath = pathFromAnywhere(start.modelPath);
    for (std::string* path :
         {&run.scriptPath, &run.finalShotPath, &run.finalTextPath, &run.recordPath})
        if (*path != "-") *path = pathFromAnywhere(*path);
    std::string error;
    if (!enterOwnFolder(error))
        std::fprintf(stderr, "kemb: %s; working in the folder started from\n", error.c_str());
}

} // namespace

int runKemb(const std::vector<std::string>& arguments) {
    return runEntryPoint("kemb", [&] {
        ignoreFileSignals();
        ProgramOptions line;
        if (int status = parseProgramOptions(arguments, line); status >= 0) return status;
        if (line.start.ownFolder) workInOwnFolder(line.start, line.run);
        return runProgram(line.run, line.start);
    });
}
