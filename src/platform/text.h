// Text on the shared screen: the cursor, the text colour, writing into the
// cells of the text grid, and the text and colour dumps.
#pragma once

#include <string>
#include <string_view>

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
