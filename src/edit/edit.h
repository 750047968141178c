// Editing: the Edit menu for single spheres, the Box/Kemb menu of group
// operations, and the global Radius, Defaults and Move all commands.
#pragma once

#include "panel/panel.h"
#include "views/views.h"

#include <array>
#include <cstdint>
#include <string>

// The selection list holds at most this many entries (1 .. maxSelection).
constexpr int maxSelection = 5000;

struct EditState {
    std::string editKey;
    int editDone = 0;
    WorldPoint pointer; // the world point under the pointer, as the last pass left it
    float pickedSphere = 0.0f;
    // The selection box; after sorting, the smaller value on each axis is
    // in boxLow.
    WorldPoint boxLow, boxHigh;
    // Entries 1 .. selectionCount hold the slot numbers a Box or Kemb
    // selection picked; they may be left naming slots no longer stored.
    std::array<std::int16_t, maxSelection + 2> selectionList{};
    float selectionCount = 0.0f;
    float editSnap = 0.5f;
    // The group menu; open while its loop runs (the 3-D view highlights the
    // selection then).
    int groupDone = 0;
    bool groupMenuOpen = false;
    // The bounds of the selected centres: the smallest and largest value,
    // half the extent and the middle on each axis.
    WorldPoint boundsMin, boundsMax, boundsHalf, boundsCentre;
};
extern EditState edit;

void resetEdit();

// Key E.
void editMenu();
void showEditMenu();
float pickSphere();
void selectKemb(float slot);
void drawSelectionBox();

// The tables of the Edit, Box/Kemb and Defaults menus.
MenuTable editMenuEntries();
MenuTable groupMenuEntries();
MenuTable defaultsMenuEntries();

void groupMenu();
void selectionBounds();
void turnSelection();

// Keys R, D and M (or Ctrl-S).
void radiusCommand();
void defaultsMenu();
void moveAll();
