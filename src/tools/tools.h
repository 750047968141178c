// The shape tools: runs of spheres along lines, arcs, spirals and cubic
// curves through two control points, all grown in the plane of the current
// view at the depth of the cursor saved when the run began.
#pragma once

#include "views/views.h"

struct ToolState {
    int useLastSphere = 0;
    int startsNewKemb = 0;
    ViewPoint runStart{};
    float runCount = 0.0f;
    float startRadius = 0.0f, endRadius = 0.0f, radiusStep = 0.0f;
    int runPlaced = 0; // spheres the current run has stored
    // The curve tool's points.
    ViewPoint curveEnd{}, control1{}, control2{};
};
extern ToolState tools;

void resetTools();

// Direction of (dh, dv) in degrees, 0 <= a < 360, counter-clockwise from +h.
float directionAngle(float dh, float dv);

void beginShapeRun(std::string_view title, std::string_view startPrompt);
void readRadii();
void emitRunSphere(int k, float h, float v);
void endShapeRun();

void lineTool();
void arcTool();
void spiralTool();
void curveTool();
ViewPoint bezierPoint(float t);
void previewCurve();
