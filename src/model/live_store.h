// Inside the model folder only: the store itself, writable, for the model's
// own modules (the operations and the undo history). Every other folder
// reads it through the constant `model`; tests/layers/store_writers.sh
// fails when a file outside src/model includes this header.
#pragma once

#include "model/model.h"

ModelState& liveStore();
// For a write made through liveStore(): moves the revision on and stamps
// slots first .. last and the two counters.
void noteLiveStoreWritten(int first, int last);
