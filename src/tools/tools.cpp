// The shape tools. Line and Arc share one run frame: the run begins with the
// undo copy and the saved cursor, takes its start from a mark or from the
// last sphere, asks the radii, and stores and draws each sphere in the plane
// of the current view at the saved cursor's depth. The Spiral tool follows
// the same frame with its own texts and a depth that advances per sphere;
// the control-point curve tool previews its cubic before it stores anything.
#include "tools/tools.h"

#include "model/model.h"
#include "numbers/number_text.h"
#include "panel/marking.h"
#include "panel/panel.h"
#include "platform/input.h"
#include "platform/platform.h"
#include "platform/screen.h"
#include "platform/text.h"

#include <cmath>
#include <cstdint>
#include <string>

ToolState tools;

void resetTools() {
    tools = ToolState{};
}

namespace {

constexpr float pi = 3.1415927f;
constexpr float markRadius = 0.25f;
constexpr int markColour = 7;
constexpr int titleColour = 15;
constexpr int promptColour = 5;
constexpr std::string_view blankPromptRow = "                 "; // 17 blanks
// Segments of the curve preview at most: a polyline finer than this shows
// nothing more at any view size, and a huge count must not stall the screen.
constexpr int maxPreviewSegments = maxSpheres;

// A typed count taken as its whole part; 0 or less gives the default.
float wholeCount(float typed, float defaultCount) {
    float count = std::trunc(typed);
    return count <= 0.0f ? defaultCount : count;
}

// The default count of a sweep: one sphere step per 10 degrees.
float sweepCount(float sweepDeg) {
    int steps = roundHalfEven(sweepDeg) / 10;
    return static_cast<float>(steps < 0 ? -steps : steps);
}

// Before each sphere of a run: a full store stops the run with a beep.
bool runHasRoom() {
    if (!storeIsFull()) return true;
    beep();
    return false;
}

// The next free slot takes the world point; joined unless it is the first
// sphere of a run that begins a new kemb. Reads and writes the store,
// tools.runPlaced; currentRadius must already hold the sphere's radius.
void storeRunSphere(int k, WorldPoint point) {
    setCurrentRadius(nearestFinite(model.currentRadius));
    std::int16_t joinFlag = (tools.startsNewKemb == 1 && k == 0) ? 0 : 1;
    if (appendSphere({nearestFinite(point.x), nearestFinite(point.y), nearestFinite(point.z),
                      model.currentRadius, joinFlag}))
        ++tools.runPlaced;
}

// beginShapeRun with the prompt written over the title and, after a "no" to
// "Use last sphere?", the prompt written again on the blanked rows.
void beginRun(std::string_view title, std::string_view startPrompt, std::string_view retryPrompt) {
    takeUndoSnapshot();
    view.savedCursorX = view.cursorX;
    view.savedCursorY = view.cursorY;
    view.savedCursorZ = view.cursorZ;
    clearMenuArea();
    writeAt(14, title, titleColour);
    setTextColour(promptColour);
    tools.useLastSphere = 0;
    tools.startsNewKemb = 0;
    tools.runPlaced = 0;
    if (model.joinFlag[freeSlot()] == 0) {
        tools.runStart = markWithPrompt(14, startPrompt, MouseButton::Left, markRadius);
        tools.startsNewKemb = 1;
    } else {
        writeAt(14, "Use last sphere?", promptColour);
        if (answerIsYes(askText(15, "(y/N)"))) {
            int last = slotIndex(model.nextSlot - 1.0f);
            tools.runStart =
                worldToView(model.sphereX[last], model.sphereY[last], model.sphereZ[last]);
            tools.useLastSphere = 1;
        } else {
            writeAt(14, blankPromptRow, promptColour);
            writeAt(15, blankPromptRow, promptColour);
            tools.runStart = markWithPrompt(14, retryPrompt, MouseButton::Left, markRadius);
        }
    }
    clickPause();
}

// Whether the start radius is first rounded to the decimals: the curve tool
// takes it as it is.
enum class StartRadius : std::uint8_t { Rounded, AsItIs };

// readRadii with the run's own label and prompt.
void readRadiiAs(std::string_view startLabel, std::string_view endPrompt,
                 StartRadius start = StartRadius::Rounded) {
    if (start == StartRadius::Rounded) setCurrentRadius(roundToDecimals(model.currentRadius));
    writeAt(21, std::string(startLabel) + formatFree(model.currentRadius), promptColour);
    float endRadius = askNumber(22, endPrompt);
    if (endRadius <= 0.0f) endRadius = model.currentRadius;
    tools.startRadius = model.currentRadius;
    tools.endRadius = endRadius;
    tools.radiusStep = nearestFinite((tools.endRadius - tools.startRadius) / tools.runCount);
    if (tools.useLastSphere == 0 && tools.radiusStep != 0.0f)
        setCurrentRadius(nearestFinite(model.currentRadius - tools.radiusStep));
}

} // namespace

// Pure: direction of (dh, dv) in degrees.
float directionAngle(float dh, float dv) {
    float a = 0.0f;
    if (dh != 0.0f) a = std::atan(dv / dh) * 180.0f / pi;
    if (dh < 0.0f && dv > 0.0f) a = a + 180.0f;
    if (dh < 0.0f && dv < 0.0f) a = a + 180.0f;
    if (dh > 0.0f && dv < 0.0f) a = a + 360.0f;
    if (dh == 0.0f && dv > 0.0f) a = 90.0f;
    if (dh == 0.0f && dv < 0.0f) a = 270.0f;
    if (dh < 0.0f && dv == 0.0f) a = 180.0f;
    if (dh > 0.0f && dv == 0.0f) a = 0.0f;
    return a;
}

// Reads the cursor and the pending join flag; writes the undo copy, the saved
// cursor, tools.runStart, useLastSphere, startsNewKemb and the panel.
void beginShapeRun(std::string_view title, std::string_view startPrompt) {
    beginRun(title, startPrompt, startPrompt);
}

// Reads tools.runCount and useLastSphere; writes currentRadius and the radii
// of the run.
void readRadii() {
    readRadiiAs("Start Rad:", "  End Rad:");
}

// Reads the saved cursor and the tool's radius step; writes currentRadius,
// sphereColour, one slot of the store and nextSlot, and draws the sphere.
void emitRunSphere(int k, float h, float v) {
    if (storeIsFull()) return;
    WorldPoint point = viewToWorld(h, v);
    setCurrentRadius(model.currentRadius + tools.radiusStep);
    int slot = freeSlot();
    bool startsKemb = tools.startsNewKemb == 1 && k == 0;
    view.sphereColour = startsKemb ? 9 : 15;
    drawSphere(point, model.currentRadius, view.sphereColour);
    // The joins to the spheres of k = 0 and 1 wait for the next redraw.
    if (k > 1) drawJoin(slotCentre(slot - 1), point);
    storeRunSphere(k, point);
}

// Reads tools.runPlaced and the saved cursor; writes lastAddCount,
// currentRadius, the cursor's depth and the panel.
void endShapeRun() {
    setLastAddCount(static_cast<float>(tools.runPlaced));
    setCurrentRadius(roundToDecimals(model.currentRadius));
    restoreCursorDepth();
    showMainMenu();
}

// Key L: a straight run from the start to a marked end point.
void lineTool() {
    beginShapeRun("Line:", "Mark Line start(L)");
    ViewPoint start = tools.runStart;
    ViewPoint end = markWithPrompt(15, "Mark Line end(R)", MouseButton::Right, markRadius);
    float dh = end.h - start.h;
    float dv = end.v - start.v;
    float angleDeg = directionAngle(dh, dv);
    float length = std::sqrt(dh * dh + dv * dv);
    writeAt(17, "Length:" + formatFree(length), promptColour);
    writeAt(18, "Angle:" + formatFree(angleDeg), promptColour);
    writeAt(19, "Spheres(10)", promptColour);
    tools.runCount = wholeCount(askNumber(20, ""), 10.0f);
    readRadii();
    float stepLength = length / tools.runCount;
    float angleRad = angleDeg * pi / 180.0f;
    float cosA = std::cos(angleRad);
    float sinA = std::sin(angleRad);
    for (int k = tools.useLastSphere; static_cast<float>(k) <= tools.runCount; ++k) {
        if (!runHasRoom()) break;
        float kf = static_cast<float>(k);
        emitRunSphere(k, cosA * stepLength * kf + start.h, sinA * stepLength * kf + start.v);
    }
    endShapeRun();
}

// Key A: a run along the circle about a marked centre through the start.
void arcTool() {
    beginShapeRun("Arc:", "Mark Arc start(L)");
    ViewPoint start = tools.runStart;
    ViewPoint centre = markWithPrompt(15, "Mark Arc center(R)", MouseButton::Right, markRadius);
    float dh = start.h - centre.h;
    float dv = start.v - centre.v;
    float alphaDeg = directionAngle(dh, dv);
    float arcRadius = std::sqrt(dh * dh + dv * dv);
    drawMark(centre, arcRadius);
    clickPause();
    ViewPoint end = markWithPrompt(16, "Mark Arc end(L)", MouseButton::Left, 0.0f);
    float betaDeg = directionAngle(end.h - centre.h, end.v - centre.v);
    float direction = askNumber(17, "Dir (CW=0;CCW=1):");
    if (direction != 1.0f) direction = 0.0f;
    float sweepDeg = 0.0f;
    if (direction == 0.0f)
        sweepDeg = betaDeg > alphaDeg ? betaDeg - alphaDeg - 360.0f : betaDeg - alphaDeg;
    else
        sweepDeg = betaDeg > alphaDeg ? betaDeg - alphaDeg : 360.0f - (alphaDeg - betaDeg);
    if (betaDeg - alphaDeg == 0.0f) sweepDeg = 360.0f;
    writeAt(18, "Angle:" + formatFree(sweepDeg), promptColour);
    float defaultCount = sweepCount(sweepDeg);
    writeAt(19, "Spheres(" + formatFree(defaultCount) + ")", promptColour);
    tools.runCount = wholeCount(askNumber(20, ""), defaultCount);
    if (tools.runCount == 0.0f) tools.runCount = 1.0f;
    readRadii();
    float stepDeg = sweepDeg / tools.runCount;
    float stepRad = stepDeg * pi / 180.0f;
    float alphaRad = alphaDeg * pi / 180.0f;
    for (int k = tools.useLastSphere; static_cast<float>(k) <= tools.runCount; ++k) {
        if (!runHasRoom()) break;
        float angleRad = stepRad * static_cast<float>(k) + alphaRad;
        emitRunSphere(k, std::cos(angleRad) * arcRadius + centre.h,
                      std::sin(angleRad) * arcRadius + centre.v);
    }
    endShapeRun();
}

// Key S: a run turning about a marked centre while its distance, depth and
// radius change evenly.
void spiralTool() {
    beginRun("Spiral Menu:", "Mark start(L)   ", "Mark start(L)    ");
    ViewPoint start = tools.runStart;
    ViewPoint centre = markWithPrompt(15, "Mark center(R)", MouseButton::Right, markRadius);
    float dh = start.h - centre.h;
    float dv = start.v - centre.v;
    float startDistance = std::sqrt(dh * dh + dv * dv);
    float startAngleDeg = 0.0f;
    if (dh != 0.0f || dv != 0.0f) {
        startAngleDeg = std::atan2(dv, dh) * 180.0f / pi;
        if (startAngleDeg < 0.0f) startAngleDeg = startAngleDeg + 360.0f;
    }
    drawMark(centre, startDistance);
    clickPause();
    ViewPoint end = markWithPrompt(16, "Mark end Rad(L)", MouseButton::Left, 0.0f);
    float eh = end.h - centre.h;
    float ev = end.v - centre.v;
    float endDistance = std::sqrt(eh * eh + ev * ev);
    float direction = askNumber(17, "Dir (CW=0;CCW=1):");
    if (direction != 1.0f) direction = 0.0f;
    float revolutions = askNumber(18, "# revs:");
    if (revolutions <= 0.0f) revolutions = 1.0f;
    float sweepDeg = revolutions * 360.0f;
    if (direction == 0.0f) sweepDeg = -sweepDeg;
    float defaultCount = sweepCount(sweepDeg);
    writeAt(19, "Spheres(" + formatFree(defaultCount) + ")", promptColour);
    tools.runCount = wholeCount(askNumber(20, ""), defaultCount);
    if (tools.runCount == 0.0f) tools.runCount = 1.0f;
    readRadiiAs("Start Rad: ", "Ending Rad:");
    float depthLength = askNumber(23, "Spiral len:");
    float count = tools.runCount;
    float depthStep = depthLength / count;
    float distanceStep = (endDistance - startDistance) / count;
    float angleStepRad = (sweepDeg / count) * pi / 180.0f;
    float startAngleRad = startAngleDeg * pi / 180.0f;
    float distance = startDistance;
    for (int k = tools.useLastSphere; static_cast<float>(k) <= count; ++k) {
        if (!runHasRoom()) break;
        float angleRad = startAngleRad + static_cast<float>(k) * angleStepRad;
        emitRunSphere(k, centre.h + distance * std::cos(angleRad),
                      centre.v + distance * std::sin(angleRad));
        distance = distance + distanceStep;
        view.savedCursorX = nearestFinite(view.savedCursorX + depthStep);
        view.savedCursorY = nearestFinite(view.savedCursorY + depthStep);
        view.savedCursorZ = nearestFinite(view.savedCursorZ + depthStep);
    }
    endShapeRun();
}

// Pure over the curve's four points in tools: the cubic at parameter t.
ViewPoint bezierPoint(float t) {
    float t2 = t * t;
    float t3 = t * t * t;
    float w0 = -t3 + 3.0f * t2 - 3.0f * t + 1.0f;
    float w1 = 3.0f * t3 - 6.0f * t2 + 3.0f * t;
    float w2 = -3.0f * t3 + 3.0f * t2;
    float w3 = t3;
    const ViewPoint& p0 = tools.runStart;
    const ViewPoint& p1 = tools.control1;
    const ViewPoint& p2 = tools.control2;
    const ViewPoint& p3 = tools.curveEnd;
    return {w0 * p0.h + w1 * p1.h + w2 * p2.h + w3 * p3.h,
            w0 * p0.v + w1 * p1.v + w2 * p2.v + w3 * p3.v};
}

// Reads the curve's points and tools.runCount; redraws the view and draws
// the curve over it in colour 7.
void previewCurve() {
    redrawView();
    int segments = tools.runCount > static_cast<float>(maxPreviewSegments)
                       ? maxPreviewSegments
                       : roundHalfEven(tools.runCount);
    ViewPoint point = bezierPoint(0.0f);
    plotPoint(point.h, point.v, markColour);
    for (int k = 0; k <= segments; ++k) {
        point = bezierPoint(static_cast<float>(k) / static_cast<float>(segments));
        lineTo(point.h, point.v, markColour);
    }
}

// Key Ctrl-A: a run along the cubic from the start to a marked end point,
// shaped by two marked control points, taken only on "Accept".
void curveTool() {
    beginShapeRun("Arc:", "Mark Arc start(L)");
    tools.curveEnd = markWithPrompt(15, "Mark Arc end(R)", MouseButton::Right, 0.0f);
    tools.runCount = wholeCount(askNumber(16, "Spheres (20): "), 20.0f);
    readRadiiAs("Start Rad:", "  End Rad:", StartRadius::AsItIs);
    float choice = 0.0f;
    for (;;) {
        tools.control1 = tools.curveEnd;
        tools.control2 = tools.runStart;
        previewCurve();
        clearMenuArea();
        clickPause();
        tools.control1 = markWithPrompt(17, "Mark Control 1(L)", MouseButton::Left, markRadius);
        previewCurve();
        clickPause();
        tools.control2 = markWithPrompt(17, "Mark Control 2(R)", MouseButton::Right, markRadius);
        previewCurve();
        clearMenuArea();
        writeAt(15, "0 - Abort", promptColour);
        writeAt(16, "1 - Redo", promptColour);
        writeAt(17, "2 - Accept", promptColour);
        choice = numericValueOfText(askText(19, "Choice:"));
        if (choice != 1.0f) break;
        clearMenuArea();
    }
    if (choice == 2.0f) {
        for (int k = tools.useLastSphere; static_cast<float>(k) <= tools.runCount; ++k) {
            if (!runHasRoom()) break;
            ViewPoint point = bezierPoint(static_cast<float>(k) / tools.runCount);
            setCurrentRadius(model.currentRadius + tools.radiusStep);
            storeRunSphere(k, viewToWorld(point.h, point.v));
        }
        setLastAddCount(static_cast<float>(tools.runPlaced));
    }
    // Accepted or not, the cursor's depth is the one the run started with,
    // not a coordinate of the last marked point.
    restoreCursorDepth();
    redrawView();
    showMainMenu();
}
