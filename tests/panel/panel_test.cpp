// The side panel after start-up: the title, the coordinate block and the
// main menu, row by row and colour by colour.
#include "support/kemb_test.h"

#include "platform/text.h"

#include <string>

namespace {

struct PanelRow {
    int row;
    const char* text;    // columns 62-80
    const char* colours; // one hex digit per column, '.' for blank cells
};

std::string rowColours(int row) {
    std::string colours;
    for (int column = 62; column <= 80; ++column) {
        char c = cellCharAt(row, column);
        colours += c == ' ' ? '.' : "0123456789abcdef"[cellColourAt(row, column)];
    }
    return colours;
}

} // namespace

// The suite of start-up and the main loop (tests/frame/frame_test.cpp).
using FrameTest = KembTest;

TEST_F(FrameTest, StartUpPanelRowByRowAndColourByColour) {
    // One pass of the loop: the pointer at (400, 239) gives X 16.75, Y 0.
    EXPECT_EQ(runScript("wait 1\n"), 0);
    const PanelRow rows[] = {
        {1, "    KEMB(v0.5a)    ", "....77777777777...."},
        {5, "Front View (X,Y)   ", "fffff.ffff.fffff..."},
        {6, "X-coord:   16.750  ", "ffffffff...555555.."},
        {7, "Y-coord:    0.000  ", "ffffffff....55555.."},
        {8, "Z-coord:    0.000  ", "ffffffff....55555.."},
        {9, "Radius:     0.500  ", "fffffff.....55555.."},
        {10, "Sphere:     1      ", "fffffff.....5......"},
        {11, "Kemb:       1      ", "fffff.......5......"},
        {12, "Main Menu:         ", "ffff.fffff........."},
        {13, "sp/cr Sphere       ", "fffff.555555......."},
        {14, "1 Front 3 Top      ", "f.55555.f.555......"},
        {15, "2 Side  4 Preview  ", "f.5555..f.5555555.."},
        {16, "    Arc  ^Arc2     ", "....f55..ff555....."},
        {17, "    Defaults       ", "....f5555555......."},
        {24, "    Quit           ", "....f555..........."},
        {27, "    Undo last edit ", "....f555.5555.5555."},
        {28, "    View Size      ", "....f555.5555......"},
    };
    for (const PanelRow& expected : rows) {
        SCOPED_TRACE(expected.row);
        EXPECT_EQ(textAt(expected.row), expected.text);
        EXPECT_EQ(rowColours(expected.row), expected.colours);
    }
}
