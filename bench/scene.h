// The model every benchmark draws, saves or loads: 5000 spheres in 500
// kembs of 10, each kemb a short random walk across the start-up Front view
// (X and Y from -25 to 25), so that joins are short lines between
// neighbouring discs as in a real model. The same seed gives the same model
// in every run.
#pragma once

#include "scene_walk.h"

#include <array>
#include <cstdint>

// The viewport of the start-up view: 480 pixels for 50 units.
constexpr int viewportPixels = 480;
constexpr float startUpHalfSize = 25.0f;
constexpr float startUpPixelsPerUnit = float(viewportPixels - 1) / (2.0f * startUpHalfSize);

const std::array<SceneSphere, benchSpheres>& benchScene();

// The world radius that the start-up view shows as a disc of this many
// pixels.
float radiusForPixels(int pixels);

// Every module at its start values, the graphics screen and the mouse reset
// as at start-up, then the scene in slots 1-5000 with the given radius and
// nextSlot 5001. The undo copy holds the same model.
void loadSceneIntoStore(float radius);

// The pixel of a world point and the pixel radius of a world radius in the
// start-up view, worked out as the screen does (single precision, ties to
// even), for the reference drawings.
int scenePixelX(float x);
int scenePixelY(float y);
int scenePixelRadius(float radius);
