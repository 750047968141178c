// The undo history: a step back or forward as Ctrl-Z and Ctrl-Y take it
// before the redraw (the undo copy, then the step), of one placed sphere on
// a 5000-sphere model and of a Move all of 5000 spheres; closing the step
// of a Move all; and the memory of a long history of either kind.
#include "benches.h"
#include "scene.h"

#include "model/history.h"
#include "model/model.h"

#include <benchmark/benchmark.h>
#include <malloc.h>

namespace {

void moveAllOnce(float shift) {
    changeSpheres(1, freeSlot() - 1, [shift](Sphere& sphere) { sphere.x += shift; });
}

// Alternately back and forward over the one step in the history, as the
// keys do before their redraw.
void stepToAndFro(benchmark::State& state) {
    bool back = true;
    for (auto _ : state) {
        takeUndoSnapshot();
        benchmark::DoNotOptimize(back ? stepBack() : stepForward());
        back = !back;
        benchmark::ClobberMemory();
    }
}

// 4999 spheres and one more placed: the step holds one slot.
void stepPlacedSphere(benchmark::State& state) {
    loadSceneIntoStore(radiusForPixels(typicalRadiusPixels));
    clearFrom(maxSpheres);
    resetHistory();
    appendSphere({1.0f, 2.0f, 3.0f, 0.5f, model.joinFlag[freeSlot()]});
    closeHistoryStep();
    stepToAndFro(state);
}

void stepMoveAll(benchmark::State& state) {
    loadSceneIntoStore(radiusForPixels(typicalRadiusPixels));
    resetHistory();
    moveAllOnce(1.0f);
    closeHistoryStep();
    stepToAndFro(state);
}

// The end of a Move all's command: the 5000 changed slots become a step.
void closeMoveAll(benchmark::State& state) {
    loadSceneIntoStore(radiusForPixels(typicalRadiusPixels));
    resetHistory();
    float shift = 1.0f;
    for (auto _ : state) {
        state.PauseTiming();
        moveAllOnce(shift);
        shift = -shift;
        state.ResumeTiming();
        closeHistoryStep();
        benchmark::ClobberMemory();
    }
}

double heapInUse() {
    return static_cast<double>(mallinfo2().uordblks);
}

// `changes` changes, each made by `change`, on the scene: what the history
// counts for them and what the heap grew by.
void historyMemory(benchmark::State& state, int changes, void (*change)(int)) {
    for (auto _ : state) {
        loadSceneIntoStore(radiusForPixels(typicalRadiusPixels));
        clearFrom(1);
        resetHistory();
        malloc_trim(0);
        const double before = heapInUse();
        for (int k = 0; k < changes; ++k) {
            change(k);
            closeHistoryStep();
        }
        state.counters["heap bytes"] = heapInUse() - before;
        state.counters["history bytes"] = static_cast<double>(historyBytes());
        state.counters["steps"] = static_cast<double>(historySteps());
    }
}

void placeOne(int k) {
    appendSphere({static_cast<float>(k), 0.0f, 0.0f, 0.5f, 1});
}

void fillThenMoveAll(int k) {
    if (k == 0) {
        // The full store first, as one Load.
        std::vector<Sphere> spheres(maxSpheres, Sphere{1.0f, 1.0f, 1.0f, 0.5f, 1});
        replaceStore(spheres);
        closeHistoryStep();
    }
    moveAllOnce(k % 2 ? -1.0f : 1.0f);
}

void memoryPlaced(benchmark::State& state) {
    historyMemory(state, 1000, placeOne);
}
void memoryMoveAll150(benchmark::State& state) {
    historyMemory(state, 150, fillThenMoveAll);
}
void memoryMoveAll1000(benchmark::State& state) {
    historyMemory(state, 1000, fillThenMoveAll);
}

} // namespace

void registerHistoryBenchmarks() {
    benchmark::RegisterBenchmark(BenchName::stepPlaced.c_str(), stepPlacedSphere)
        ->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark(BenchName::stepMoveAll.c_str(), stepMoveAll)
        ->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark(BenchName::closeMoveAll.c_str(), closeMoveAll)
        ->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark(BenchName::memoryPlaced.c_str(), memoryPlaced)
        ->Iterations(1)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark(BenchName::memoryMoveAll150.c_str(), memoryMoveAll150)
        ->Iterations(1)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark(BenchName::memoryMoveAll1000.c_str(), memoryMoveAll1000)
        ->Iterations(1)
        ->Unit(benchmark::kMillisecond);
}
