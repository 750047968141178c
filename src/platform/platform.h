// The platform layer: the only code that knows about the window system, the
// file system, the clock and the script. Everything above it speaks these
// operations: one software screen of 640 x 480 pixels in 16 colours with an
// 80 x 30 text grid on the same pixels, the keyboard poll and line input, the
// mouse service and its driver module, the beep, text files and the error
// codes that failures carry.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// ---------------------------------------------------------------- errors ---

// A failing operation raises its numbered code; the main loop catches it at
// its head and hands it to the error trap. `line` is the source line of the
// failing statement.
struct KembError {
    int code = 0;
    int line = 0;
};

[[noreturn]] void raiseError(int code, int line = __builtin_LINE());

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

// True for the codes the trap reports as "A File I/O error".
bool isFileErrorCode(int code);

// ---------------------------------------------------------------- screen ---

constexpr int screenWidth = 640;
constexpr int screenHeight = 480;
constexpr int textColumns = 80;
constexpr int graphicsTextRows = 30;
constexpr int reportTextRows = 25;
constexpr int cellWidth = 8;
constexpr int cellHeight = 16;

// The shared software screen that every backend shows. Pixels hold palette
// indices 0-15; each text cell remembers the character last written into it
// and its colour, for the text dump.
struct ScreenState {
    std::array<std::uint8_t, screenWidth * screenHeight> pixels{};
    std::array<char, textColumns * graphicsTextRows> cellChar{};
    std::array<std::uint8_t, textColumns * graphicsTextRows> cellColour{};
    bool textMode = false; // the 80 x 25 text screen of the memory report
    int textRows = graphicsTextRows;
    int cursorRow = 1;       // 1-based
    int cursorColumn = 1;    // 1-based
    bool cursorHeld = false; // a character went into column 80
    int textColour = 7;
    // Drawing viewport, inclusive screen pixels.
    bool viewportSet = false;
    int viewX1 = 0, viewY1 = 0, viewX2 = screenWidth - 1, viewY2 = screenHeight - 1;
    // World window, y up; without one, coordinates are viewport pixels.
    bool windowSet = false;
    float windowX1 = 0.0f, windowY1 = 0.0f, windowX2 = 0.0f, windowY2 = 0.0f;
    // The graphics position that a line from the last point starts at.
    float lastX = 0.0f, lastY = 0.0f;
    // Bumped whenever a pixel or a cell changes, so backends present only
    // when something is new.
    std::uint64_t generation = 0;
};
extern ScreenState screen;

// The standard 16-colour palette as 0xRRGGBB.
extern const std::array<std::uint32_t, 16> paletteRgb;

// Switching screens clears the whole screen and drops viewport and window.
void graphicsScreen();
void textScreen();

// Viewport (x1, y1)-(x2, y2) in screen pixels, inclusive; a border colour of
// 0-15 draws a one-pixel frame just outside it, -1 draws none.
void setViewport(int x1, int y1, int x2, int y2, int borderColour = -1);
// Colour 0 over the viewport when one is set, else over the whole screen.
void clearViewport();
void setWorldWindow(float x1, float y1, float x2, float y2);
void resetWorldWindow();

// World coordinate of a viewport pixel column or row, and the screen pixel
// nearest to a world point (ties to even). Without a world window the
// coordinates are viewport pixels.
float pixelToWorldX(int pixelX);
float pixelToWorldY(int pixelY);
int worldToPixelX(float worldX);
int worldToPixelY(float worldY);

// Drawing in world coordinates, clipped to the viewport. Colours 0-15.
void plotPoint(float x, float y, int colour);
void drawLine(float x1, float y1, float x2, float y2, int colour);
void lineTo(float x, float y, int colour); // from the graphics position
void drawBox(float x1, float y1, float x2, float y2, int colour);
// Circle with the radius measured along x.
void drawCircle(float x, float y, float radius, int colour);
// 4-connected fill from the seed up to the border colour.
void floodFill(float x, float y, int fillColour, int borderColour);
// Exactly the pixels that drawCircle(x, y, radius, b) followed by
// floodFill(x, y, fillColour, b) would paint, for a border colour b found
// nowhere else on screen, filled span by span without drawing the circle.
void fillCircle(float x, float y, float radius, int fillColour);

// Reading a pixel of the screen (tests and the pointer overlay).
int pixelAt(int pixelX, int pixelY);

// Text at the cursor in the current colour; each character fills its cell,
// the rest of the cell in colour 0. Code 7 beeps and shows nothing.
void locate(int row, int column);
void setTextColour(int colour);
void writeText(std::string_view text); // the cursor stays behind the text
void endLine();                        // cursor to column 1 of the next row
void writeLine(std::string_view text); // writeText, then endLine

// Character and colour of a text cell (row 1-30, column 1-80).
char cellCharAt(int row, int column);
int cellColourAt(int row, int column);
// The text grid as rows of exactly 80 characters, each ended by LF.
std::string textDump();
// The cell colours as rows of 80 hex digits, blank cells as '.'.
std::string colourDump();
// The screen as a 640 x 480 PNG.
void writeScreenPng(const std::string& path);

// -------------------------------------------------------------- keyboard ---

// One key per poll, never waiting: "" when none is pending, one character
// for an ordinary key (control keys give their codes), two for an extended
// key (code 0 and the scan code).
std::string pollKey();

// Line input at the cursor with echo and Backspace. A text answer drops the
// blanks around it (a quoted answer keeps what stands between the quotes);
// a numeric answer must be a number (empty gives 0), else "Redo from start"
// is written at the prompt's column on the row below and the prompt asked
// again on the row after.
std::string inputText(std::string_view prompt);
float inputNumber(std::string_view prompt);

// The parsing rules of line input, without the screen.
std::optional<std::string> parseTextAnswer(std::string_view typed);
std::optional<float> parseNumericAnswer(std::string_view typed);
// The numeric value of a text: its leading number, 0 when it has none.
float numericValueOfText(std::string_view text);

// Extended-key scan codes.
namespace ScanCode {
constexpr int up = 72, down = 80, left = 75, right = 77;
constexpr int home = 71, end = 79, pageUp = 73, pageDown = 81, insert = 82, del = 83;
constexpr int f1 = 59, f10 = 68, f11 = 133, f12 = 134, shiftTab = 15;
} // namespace ScanCode

// ----------------------------------------------------------------- mouse ---

// The raw mouse service: requests 0 reset, 1 show, 2 hide, 3 read, 4 move,
// 7 horizontal range, 8 vertical range, four 16-bit values in and out.
// Reached only through the driver module below.
void mouseService(std::int16_t& function, std::int16_t& second, std::int16_t& third,
                  std::int16_t& fourth);

// The mouse-driver module: tests once whether the service is there and
// otherwise turns every request into a no-op.
struct MouseDriverState {
    std::int16_t mouseTested = 0;
    std::int16_t mousePresent = 0;
};
extern MouseDriverState mouseDriverState;

void mouseDriver(std::int16_t& function, std::int16_t& second, std::int16_t& third,
                 std::int16_t& fourth);
void resetMouse();
void showPointer();
void hidePointer();
void readMouse(std::int16_t& leftButton, std::int16_t& rightButton);

// What the service itself keeps: position, range, the visibility counter
// and the buttons, fed by the backend.
struct MouseServiceState {
    bool installed = true; // false with --no-mouse
    int pointerX = 320, pointerY = 240;
    int minX = 0, maxX = screenWidth - 1, minY = 0, maxY = screenHeight - 1;
    int visibility = -1;    // the pointer shows only at exactly 0
    int heldButtons = 0;    // bit 0 left, bit 1 right
    int clickedButtons = 0; // down at the next read only
    bool clickSeen = false; // a read has reported clickedButtons
};
extern MouseServiceState mouseDevice;

// ----------------------------------------------------------------- sound ---

void beep();
// How many beeps the run has sounded (each also writes BEEP to stderr).
int beepsSounded();

// ----------------------------------------------------------------- clock ---

// The pause between marks and placements: a short real delay in the window,
// none in a headless run.
void clickPause();

// ----------------------------------------------------------------- files ---

// The whole file as text; raises the file codes on failure.
std::string readTextFile(const std::string& name);
// Writes the text to a temporary file beside `name` and renames it over
// `name` only when all of it is written; on failure raises the file code and
// leaves any earlier file of that name and no temporary file behind.
void writeTextFileSafely(const std::string& name, std::string_view contents);
// The file code for an errno value.
int fileErrorCode(int errnoValue, bool missingFolder = false);

// ---------------------------------------------------------------- memory ---

// Lines of the memory report of this machine and of this program.
std::string memoryReport();

// --------------------------------------------------------------- backend ---

struct RunOptions {
    std::string scriptPath; // empty: the window
    std::string scriptText; // used instead of scriptPath when not empty
    std::string finalShotPath;
    std::string finalTextPath;
    bool noMouse = false;
    int windowScale = 2;
};

// Opens the backend the options choose; false with a message on stderr when
// it cannot start.
bool startBackend(const RunOptions& options);
void stopBackend();
// Writes the --shot and --text files of the run, if any were asked for.
void writeFinalDumps();
// True in a scripted headless run.
bool headlessRun();
// A window close request, noted by the backend and taken by the main loop
// at its next poll (it then opens the quit dialog).
void requestClose();
bool takeCloseRequest();

// Every start value of the platform layer (screen, mouse, keyboard).
void resetPlatform();
