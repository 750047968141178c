// The main-loop commands that act on the store and the view directly: placing
// a sphere, starting a kemb, undoing the last edit, the pan and View Size
// prompts and the perspective preview.
#pragma once

// Keys space and Enter and a left click: stores the cursor with the current
// radius in the free slot, draws it and advances nextSlot. A full store beeps
// and changes nothing.
void placeSphere();
// Key N: the next sphere starts a new kemb (when any sphere is stored).
void startNewKemb();
// Key U: exchanges the store with the undo copy, then redraws.
void undoLastEdit();
// Ctrl-Z and Ctrl-Y: one step back or forward in the undo history, after
// the undo copy; a beep at either end.
void stepBackInHistory();
void stepForwardInHistory();

// Key V: the View Size menu.
void setViewSize();
// Keys P and C: the three centre prompts, then a redraw.
void panView();
// The mouse wheel: `steps` View Size choices towards the smaller sizes
// (negative towards the larger), about the pointer's pixel, so that the
// world point under it stays there; then a redraw. Writes viewHalfSize,
// gridStep and the view centre's two view-plane coordinates.
void zoomViewAbout(int steps, int pixelX, int pixelY);
// A middle-button drag from one pixel to another: the view centre moves so
// that the world point under the pointer goes with it; then a redraw.
void dragView(int fromX, int fromY, int toX, int toY);
// Key 4: the perspective preview until Enter.
void showPreview();
// The preview as key 4 shows it, without waiting for Enter.
void drawPreviewScreen();
