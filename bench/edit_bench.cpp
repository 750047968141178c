// What the user waits for around an edit: the undo copy taken before it,
// key U with its redraw, the perspective preview of key 4, and the side
// panel that the main loop rewrites on every pass and after every command.
#include "benches.h"
#include "scene.h"

#include "commands/commands.h"
#include "model/model.h"
#include "panel/panel.h"
#include "platform/input.h"
#include "platform/platform.h"
#include "views/views.h"

#include <benchmark/benchmark.h>

void followPointer() {
    int pixelX = 0, pixelY = 0;
    bool leftDown = false, rightDown = false;
    readPointer(pixelX, pixelY, leftDown, rightDown);
    updateCursorFromMouse(pixelX, pixelY);
    snapCursor();
    showCoordinates();
}

namespace {

void snapshot(benchmark::State& state) {
    loadSceneIntoStore(radiusForPixels(typicalRadiusPixels));
    for (auto _ : state) {
        takeUndoSnapshot();
        benchmark::ClobberMemory();
    }
}

// Both copies hold the 5000 spheres, so every undo exchanges them and
// redraws the whole model.
void undo(benchmark::State& state) {
    loadSceneIntoStore(radiusForPixels(typicalRadiusPixels));
    for (auto _ : state) {
        undoLastEdit();
        benchmark::ClobberMemory();
    }
}

// With no spheres in either copy the redraw is the grid and frame alone:
// beside the grid-only redraw this gives the exchange by itself.
void undoEmpty(benchmark::State& state) {
    loadSceneIntoStore(radiusForPixels(typicalRadiusPixels));
    clearFrom(1);
    takeUndoSnapshot();
    for (auto _ : state) {
        undoLastEdit();
        benchmark::ClobberMemory();
    }
}

void previewDraw(benchmark::State& state) {
    loadSceneIntoStore(radiusForPixels(typicalRadiusPixels));
    for (auto _ : state) {
        drawPreviewModel();
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * benchSpheres);
}

// Key 4 as the user sees it: the preview, Enter, and the redraw of the view.
void previewCommand(benchmark::State& state) {
    loadSceneIntoStore(radiusForPixels(typicalRadiusPixels));
    runTypedCommand(state, "line\n", showPreview);
}

void coordinates(benchmark::State& state) {
    loadSceneIntoStore(radiusForPixels(typicalRadiusPixels));
    for (auto _ : state) {
        showCoordinates();
        benchmark::ClobberMemory();
    }
}

// One pass of the main loop with no key and the pointer at rest: the
// keyboard poll, the pointer read, the cursor and the coordinate block.
void idlePass(benchmark::State& state) {
    loadSceneIntoStore(radiusForPixels(typicalRadiusPixels));
    RunOptions options;
    options.scriptText = "wait 2000000000\n"; // polls that find no key
    startBackend(options);
    for (auto _ : state) {
        benchmark::DoNotOptimize(pollKey());
        followPointer();
        benchmark::ClobberMemory();
    }
    stopBackend();
}

void mainMenu(benchmark::State& state) {
    loadSceneIntoStore(radiusForPixels(typicalRadiusPixels));
    for (auto _ : state) {
        showMainMenu();
        benchmark::ClobberMemory();
    }
}

} // namespace

void registerEditBenchmarks() {
    benchmark::RegisterBenchmark(BenchName::snapshot.c_str(), snapshot)
        ->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark(BenchName::undo.c_str(), undo)->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark(BenchName::undoEmpty.c_str(), undoEmpty)
        ->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark(BenchName::previewDraw.c_str(), previewDraw)
        ->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark(BenchName::previewCommand.c_str(), previewCommand)
        ->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark(BenchName::coordinates.c_str(), coordinates)
        ->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark(BenchName::idlePass.c_str(), idlePass)
        ->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark(BenchName::mainMenu.c_str(), mainMenu)
        ->Unit(benchmark::kMicrosecond);
}
