// Placing single spheres, starting kembs and undoing the last edit: the
// store changes of the main loop, each drawn at once.
#include "commands/commands.h"

#include "model/model.h"
#include "platform/mouse.h"
#include "platform/platform.h"
#include "views/views.h"

#include <cstdint>

// Reads the cursor, currentRadius, currentKemb and the pending join flag;
// writes the free slot, nextSlot, lastAddCount and sphereColour.
void placeSphere() {
    if (storeIsFull()) {
        beep();
        return;
    }
    takeUndoSnapshot();
    hidePointer();
    int slot = freeSlot();
    model.sphereX[slot] = view.cursorX;
    model.sphereY[slot] = view.cursorY;
    model.sphereZ[slot] = view.cursorZ;
    model.sphereRadius[slot] = model.currentRadius;
    view.drawX = view.cursorX;
    view.drawY = view.cursorY;
    view.drawZ = view.cursorZ;
    drawSphere();
    if (model.joinFlag[slot] == 1) drawJoinToSlot(slot);
    view.sphereColour = 15;
    model.kembNumber[slot] = static_cast<std::int16_t>(roundHalfEven(model.currentKemb));
    model.nextSlot += 1.0f;
    model.lastAddCount = 1.0f;
    showPointer();
}

// Writes the pending join flag, currentKemb and sphereColour.
void startNewKemb() {
    takeUndoSnapshot();
    if (model.nextSlot > 1.0f) {
        model.joinFlag[freeSlot()] = 0;
        model.currentKemb += 1.0f;
        view.sphereColour = 9;
    }
}

// Exchanges the store with the undo copy, then redraws.
void undoLastEdit() {
    exchangeWithUndoCopy();
    redrawView();
}
