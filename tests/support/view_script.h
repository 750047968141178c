// The fixture of the ViewScript suite, whose tests sit beside the layer each
// one drives: the views (tests/views), View Size and the pan
// (tests/commands) and marking a point (tests/panel).
#pragma once

#include "platform/screen.h"
#include "support/kemb_test.h"

class ViewScript : public KembTest {
  protected:
    // The screen colour at world point (h, v) of the window the run left.
    static int colourAt(float h, float v) { return pixelAt(worldToPixelX(h), worldToPixelY(v)); }
};
