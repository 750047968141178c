// Text on the shared screen: the cursor, the text colour and writing
// characters into the 8 x 16 cells of the text grid. Each character paints
// its whole cell (glyph in the text colour, the rest in colour 0) whatever
// the viewport, and the cell remembers the character and its colour for the
// text and colour dumps. Writing past the last row scrolls the screen.
#include "text.h"
#include "errors.h"
#include "font.h"
#include "platform.h"
#include "screen.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr char bell = 7;

std::size_t cellIndex(int row, int column) {
    return std::size_t((row - 1) * textColumns + (column - 1));
}

bool isBlank(char character) {
    return character == ' ' || character == '\0';
}

// Moves every pixel row and cell record of the text grid up by one text
// row and clears the freed bottom row.
void scrollUp() {
    int textPixelRows = screen.textRows * cellHeight;
    auto* pixels = screen.pixels.data();
    std::memmove(pixels, pixels + cellHeight * screenWidth,
                 std::size_t((textPixelRows - cellHeight) * screenWidth));
    std::memset(pixels + (textPixelRows - cellHeight) * screenWidth, 0,
                std::size_t(cellHeight * screenWidth));
    std::size_t rowCells = textColumns;
    std::size_t usedCells = std::size_t(screen.textRows) * rowCells;
    std::copy(screen.cellChar.begin() + rowCells, screen.cellChar.begin() + usedCells,
              screen.cellChar.begin());
    std::copy(screen.cellColour.begin() + rowCells, screen.cellColour.begin() + usedCells,
              screen.cellColour.begin());
    std::fill(screen.cellChar.begin() + (usedCells - rowCells), screen.cellChar.begin() + usedCells,
              '\0');
    ++screen.generation;
    // Drawn pixels moved up with the text: take the whole screen as drawn.
    screen.drawnX1 = screen.drawnY1 = 0;
    screen.drawnX2 = screenWidth - 1;
    screen.drawnY2 = screenHeight - 1;
    std::fill(screen.cellColour.begin() + (usedCells - rowCells),
              screen.cellColour.begin() + usedCells, std::uint8_t(0));
}

// Column 1 of the next row; from the last row the screen scrolls instead.
void nextRow() {
    screen.cursorHeld = false;
    screen.cursorColumn = 1;
    if (screen.cursorRow < screen.textRows)
        ++screen.cursorRow;
    else
        scrollUp();
}

// True when the two blank characters paint no pixel, so that a blank cell
// looks the same in every colour (it remembers none).
bool blanksAreEmpty() {
    static const bool empty = [] {
        for (unsigned char blank : {'\0', ' '})
            for (std::uint8_t line : fontGlyphs[blank])
                if (line != 0) return false;
        return true;
    }();
    return empty;
}

// Paints one cell; true when any of its pixels changed. The coordinate
// block is rewritten on every pass of the main loop, mostly with the same
// text, and an unchanged screen need not be shown again.
bool paintCell(int row, int column, char character, int colour) {
    // A cell that remembers this character and colour, and that no
    // graphics has drawn over, already shows it.
    bool blank = isBlank(character);
    char kept = blank ? '\0' : character;
    auto keptColour = blank ? std::uint8_t(0) : std::uint8_t(colour);
    std::size_t at = cellIndex(row, column);
    int left = (column - 1) * cellWidth, top = (row - 1) * cellHeight;
    bool drawnOver = left + cellWidth - 1 >= screen.drawnX1 && left <= screen.drawnX2 &&
                     top + cellHeight - 1 >= screen.drawnY1 && top <= screen.drawnY2;
    if (!drawnOver && screen.cellChar[at] == kept && screen.cellColour[at] == keptColour &&
        (!blank || blanksAreEmpty()))
        return false;
    const auto& glyph = fontGlyphs[static_cast<unsigned char>(character)];
    auto* origin =
        screen.pixels.data() + (row - 1) * cellHeight * screenWidth + (column - 1) * cellWidth;
    bool changed = false;
    for (int y = 0; y < cellHeight; ++y) {
        auto* pixel = origin + y * screenWidth;
        for (int x = 0; x < cellWidth; ++x) {
            auto value = (glyph[std::size_t(y)] & (0x80 >> x)) ? std::uint8_t(colour) : 0;
            changed = changed || pixel[x] != value;
            pixel[x] = value;
        }
    }
    screen.cellChar[at] = kept;
    screen.cellColour[at] = keptColour;
    return changed;
}

} // namespace

void locate(int row, int column) {
    if (row < 1 || row > screen.textRows || column < 1 || column > textColumns)
        raiseError(ErrorCode::illegalFunctionCall);
    screen.cursorRow = row;
    screen.cursorColumn = column;
    screen.cursorHeld = false;
}

void setTextColour(int colour) {
    if (colour < 0 || colour > 15) raiseError(ErrorCode::illegalFunctionCall);
    screen.textColour = colour;
}

void writeText(std::string_view text) {
    for (char character : text) {
        if (character == bell) {
            beep();
            continue;
        }
        if (screen.cursorHeld) nextRow();
        if (paintCell(screen.cursorRow, screen.cursorColumn, character, screen.textColour))
            ++screen.generation;
        if (screen.cursorColumn == textColumns)
            screen.cursorHeld = true;
        else
            ++screen.cursorColumn;
    }
}

void endLine() {
    nextRow();
}

void writeLine(std::string_view text) {
    writeText(text);
    endLine();
}

char cellCharAt(int row, int column) {
    if (row < 1 || row > graphicsTextRows || column < 1 || column > textColumns) return ' ';
    char character = screen.cellChar[cellIndex(row, column)];
    return isBlank(character) ? ' ' : character;
}

int cellColourAt(int row, int column) {
    if (row < 1 || row > graphicsTextRows || column < 1 || column > textColumns) return 0;
    return screen.cellColour[cellIndex(row, column)];
}

std::string textDump() {
    std::string dump;
    dump.reserve(std::size_t(screen.textRows * (textColumns + 1)));
    for (int row = 1; row <= screen.textRows; ++row) {
        for (int column = 1; column <= textColumns; ++column) dump += cellCharAt(row, column);
        dump += '\n';
    }
    return dump;
}

std::string colourDump() {
    static constexpr char hexDigits[] = "0123456789ABCDEF";
    std::string dump;
    dump.reserve(std::size_t(screen.textRows * (textColumns + 1)));
    for (int row = 1; row <= screen.textRows; ++row) {
        for (int column = 1; column <= textColumns; ++column)
            dump += isBlank(screen.cellChar[cellIndex(row, column)])
                        ? '.'
                        : hexDigits[screen.cellColour[cellIndex(row, column)] & 15];
        dump += '\n';
    }
    return dump;
}
