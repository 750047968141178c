// Inside the views: the world window around a centre, kept usable however
// far the view is panned.
#pragma once

// One axis of the view window, centre - half to centre + half. Far from 0
// the half-size is lost in the rounding of the centre and the two ends
// meet; the screen takes no empty window, so the ends then move out to the
// nearest values single precision has on either side.
struct WindowSpan {
    float low, high;
};
WindowSpan windowSpan(float centre, float half);

// The square window of viewHalfSize around (h, v) on the viewport.
void setWindowAround(float centreH, float centreV);
