// The undo history: one step for each command after which the store
// differed from before, to step back through and forward again. It learns of
// the changes from the store's change notice alone: at the end of each
// command (closeHistoryStep) it compares the slots written since with its
// own copy of the store as it was, and keeps only what differs, the slots'
// six fields and the two counters. No command records itself.
#pragma once

#include <cstddef>
#include <cstdint>

// The bytes the kept steps may take: the oldest go first beyond it. A Move
// all of a full store takes about 120 KB, so that about 400 of them fit;
// a placed sphere takes about 100 bytes.
constexpr std::size_t historyBudgetBytes = std::size_t{48} << 20;

// An empty history over the store as it is now.
void resetHistory();
// Ends the change of one command: what differs from the last end becomes a
// step (and the steps ahead of it, if any, go). Nothing differs: no step.
void closeHistoryStep();
// Whether a step back or forward is there (after closing the change in
// hand).
bool canStepBack();
bool canStepForward();
// Puts the store back as it was before the last step kept, or forward again
// as after the next; false at either end, and nothing changes.
bool stepBack();
bool stepForward();
// For the benchmarks and tests: the steps kept, the steps back there are,
// the bytes they take, and the revision the last step back or forward left
// the store at (0 before any).
std::size_t historySteps();
std::size_t historyStepsBack();
std::size_t historyBytes();
std::uint64_t historyStepRevision();
