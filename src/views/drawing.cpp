// Drawing the model into the current view: each sphere as a filled disc with
// a red outline, each join as a red line between two centres; and the
// perspective preview of the whole model seen from a fixed eye point.
#include "model/model.h"
#include "platform/mouse.h"
#include "platform/screen.h"
#include "views/view_window.h"
#include "views/views.h"

#include <cmath>

namespace {

constexpr int outlineColour = 4;
constexpr int joinColour = 4;
constexpr int kembStartColour = 9;
constexpr int joinedColour = 15;

// The eye looks along +Z from (239, 239, previewEyeZ).
constexpr float eyeX = 239.0f;
constexpr float eyeY = 239.0f;

int fillColourFor(std::int16_t joinFlag) {
    return joinFlag == 0 ? kembStartColour : joinedColour;
}

// The store's coordinates along a world axis.
const float* storeAxis(Axis axis) {
    return axis == Axis::X   ? model.sphereX.data()
           : axis == Axis::Y ? model.sphereY.data()
                             : model.sphereZ.data();
}

ViewPoint slotInView(int slot) {
    return worldToView(model.sphereX[slot], model.sphereY[slot], model.sphereZ[slot]);
}

// The fill covers exactly the inside of the boundary circle; a centre
// outside the viewport fills nothing and leaves only the outline.
void drawDisc(ViewPoint centre, float radius, int fillColour) {
    fillCircle(centre.h, centre.v, radius, fillColour);
    drawCircle(centre.h, centre.v, radius, outlineColour);
}

} // namespace

void drawSphere(const WorldPoint& centre, float radius, int fillColour) {
    hidePointer();
    drawDisc(toView(currentView(), centre), radius, fillColour);
    showPointer();
}

void drawJoin(const WorldPoint& from, const WorldPoint& to) {
    hidePointer();
    const ViewPoint start = toView(currentView(), from);
    const ViewPoint end = toView(currentView(), to);
    drawLine(start.h, start.v, end.h, end.v, joinColour);
    showPointer();
}

WorldPoint slotCentre(int slot) {
    return {model.sphereX[slot], model.sphereY[slot], model.sphereZ[slot]};
}

void drawMark(ViewPoint point, float radius) {
    hidePointer();
    drawCircle(point.h, point.v, radius, 7);
    showPointer();
}

void drawJoinToSlot(int slot) {
    drawJoin(slotCentre(slot - 1), slotCentre(slot));
}

// Reads the sphere store; leaves sphereColour for the next placement. The
// picture is that of drawSphere and drawJoinToSlot for each slot in turn,
// drawn as one chain.
void drawModel() {
    int last = freeSlot() - 1;
    if (last >= 1) {
        const ViewAxes& axes = currentView();
        if (axes.acrossSign == 1.0f && axes.upSign == 1.0f) {
            // The view's (h, v) are two of the store's own arrays.
            hidePointer();
            drawDiscChain(DiscChain{storeAxis(axes.across), storeAxis(axes.up),
                                    model.sphereRadius.data(), model.joinFlag.data(), 1, last,
                                    outlineColour, joinColour, kembStartColour, joinedColour});
            showPointer();
        } else {
            // A view that turns an axis round draws sphere by sphere.
            hidePointer();
            for (int i = 1; i <= last; ++i) {
                const ViewPoint centre = slotInView(i);
                drawDisc(centre, model.sphereRadius[i], fillColourFor(model.joinFlag[i]));
                if (model.joinFlag[i] != 1) continue;
                const ViewPoint from = slotInView(i - 1);
                drawLine(from.h, from.v, centre.h, centre.v, joinColour);
            }
            showPointer();
        }
    }
    view.sphereColour = fillColourFor(model.joinFlag[freeSlot()]);
}

// The preview's picture of the whole model: every sphere projected from
// the eye point onto the Front view's window, as an outline with its join.
// Reads the sphere store and the view centre and size; writes previewEyeZ.
void drawPreviewModel() {
    view.previewEyeZ = -1500.0f;
    setWindowAround(view.viewCentreX, view.viewCentreY); // the Front view's window

    // Spheres at or behind the eye plane have no sound picture and are left
    // out, and so is any join that starts or ends at one of them.
    bool previousShown = false;
    float previousX = 0.0f, previousY = 0.0f;
    int last = freeSlot() - 1;
    for (int i = 1; i <= last; ++i) {
        float z = model.sphereZ[i];
        float dx = model.sphereX[i] - eyeX;
        float dy = model.sphereY[i] - eyeY;
        float dz = z - view.previewEyeZ;
        float d = std::sqrt(dx * dx + dy * dy + dz * dz);
        float t = -view.previewEyeZ * d / dz;
        float px = (dx / d) * t + eyeX;
        float py = (dy / d) * t + eyeY;
        bool shown = z > view.previewEyeZ && std::isfinite(px) && std::isfinite(py);
        if (!shown) {
            previousShown = false;
            continue;
        }
        float radius = std::floor(model.sphereRadius[i] * 100.0f + 0.5f) / 100.0f;
        drawCircle(px, py, radius, fillColourFor(model.joinFlag[i]));
        if (model.joinFlag[i] == 1 && previousShown)
            drawLine(previousX, previousY, px, py, joinColour);
        previousShown = true;
        previousX = px;
        previousY = py;
    }
}
