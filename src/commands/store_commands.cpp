// Placing single spheres, starting kembs and undoing the last edit: the
// store changes of the main loop, each drawn at once.
#include "commands/commands.h"

#include "model/history.h"
#include "model/model.h"
#include "platform/mouse.h"
#include "platform/platform.h"
#include "views/views.h"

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
    appendSphere(
        {view.cursorX, view.cursorY, view.cursorZ, model.currentRadius, model.joinFlag[slot]});
    drawSphere({view.cursorX, view.cursorY, view.cursorZ}, model.currentRadius, view.sphereColour);
    if (model.joinFlag[slot] == 1) drawJoinToSlot(slot);
    view.sphereColour = 15;
    setLastAddCount(1.0f);
    showPointer();
}

// Writes the pending join flag, currentKemb and sphereColour; the main
// menu takes the undo copy first.
void startNewKemb() {
    if (startKembAtFreeSlot()) view.sphereColour = 9;
}

// Ctrl-Z and Ctrl-Y: they change spheres, so they take the undo copy first
// (U right after one takes it back); at either end of the history a beep
// and no change.
void stepBackInHistory() {
    if (!canStepBack()) {
        beep();
        return;
    }
    takeUndoSnapshot();
    stepBack();
    redrawView();
}

void stepForwardInHistory() {
    if (!canStepForward()) {
        beep();
        return;
    }
    takeUndoSnapshot();
    stepForward();
    redrawView();
}

// Exchanges the store with the undo copy, then redraws.
void undoLastEdit() {
    exchangeWithUndoCopy();
    redrawView();
}
