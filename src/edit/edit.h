// Editing: the Edit menu for single spheres, the Box/Kemb menu of group
// operations, and the global Radius, Defaults and Move all commands.
#pragma once

#include "panel/panel.h"

#include <array>
#include <cstdint>
#include <string>

// The selection list holds at most this many entries (1 .. maxSelection).
constexpr int maxSelection = 5000;

struct EditState {
    std::string editKey;
    int editDone = 0;
    float pointerX = 0.0f, pointerY = 0.0f, pointerZ = 0.0f;
    float pickedSphere = 0.0f;
    float boxLowX = 0.0f, boxLowY = 0.0f, boxLowZ = 0.0f;
    float boxHighX = 0.0f, boxHighY = 0.0f, boxHighZ = 0.0f;
    // Entries 1 .. selectionCount hold the slot numbers a Box or Kemb
    // selection picked; they may be left naming slots no longer stored.
    std::array<std::int16_t, maxSelection + 2> selectionList{};
    float selectionCount = 0.0f;
    float editSnap = 0.5f;
    // The group menu.
    int groupDone = 0;
    float boundsMinX = 0.0f, boundsMinY = 0.0f, boundsMinZ = 0.0f;
    float boundsMaxX = 0.0f, boundsMaxY = 0.0f, boundsMaxZ = 0.0f;
    float boundsHalfX = 0.0f, boundsHalfY = 0.0f, boundsHalfZ = 0.0f;
    float boundsCentreX = 0.0f, boundsCentreY = 0.0f, boundsCentreZ = 0.0f;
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
