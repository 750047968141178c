// Save and Load of the 5000-sphere model: the text alone in memory, the
// file on tmpfs (the working folder of the run), and the whole File menu
// command as the user waits for it, beside bare to_chars and from_chars
// loops over the same numbers.
#include "benches.h"
#include "scene.h"

#include "files/files.h"
#include "model/model.h"
#include "platform/errors.h"
#include "platform/file_io.h"
#include "platform/platform.h"

#include <benchmark/benchmark.h>

#include <charconv>
#include <string>
#include <vector>

namespace {

const std::string modelFileName = "bench.kmb";

// The model file of the scene, written by the program itself.
const std::string& sceneFileText() {
    static const std::string text = [] {
        loadSceneIntoStore(radiusForPixels(typicalRadiusPixels));
        return modelFileText();
    }();
    return text;
}

} // namespace

// Runs one command with a headless backend whose script types the answers
// to its prompts; starting the backend is not timed. A command that fails,
// or asks for more than the script answers, ends the benchmark with an
// error instead of the run.
void runTypedCommand(benchmark::State& state, const std::string& answers, void (*command)()) {
    for (auto _ : state) {
        state.PauseTiming();
        RunOptions options;
        options.scriptText = answers;
        startBackend(options);
        state.ResumeTiming();
        try {
            command();
        } catch (const KembError& error) {
            state.SkipWithError(("error " + std::to_string(error.code)).c_str());
            break;
        } catch (const ProgramEnd&) {
            state.SkipWithError("the command asked for more than the script answers");
            break;
        }
        benchmark::ClobberMemory();
    }
    stopBackend();
}

namespace {

void saveText(benchmark::State& state) {
    loadSceneIntoStore(radiusForPixels(typicalRadiusPixels));
    for (auto _ : state) {
        std::string text = modelFileText();
        benchmark::DoNotOptimize(text.data());
    }
    state.SetBytesProcessed(state.iterations() * std::int64_t(sceneFileText().size()));
}

void saveFile(benchmark::State& state) {
    loadSceneIntoStore(radiusForPixels(typicalRadiusPixels));
    for (auto _ : state) writeModelFile(modelFileName);
    state.SetBytesProcessed(state.iterations() * std::int64_t(sceneFileText().size()));
}

// The file name, then Enter for no CTDS file.
void saveCommand(benchmark::State& state) {
    loadSceneIntoStore(radiusForPixels(typicalRadiusPixels));
    runTypedCommand(state, "line " + modelFileName + "\nline\n", saveModel);
}

// The same numbers as the model file, each in its shortest form.
template <typename Write> void toCharsLoop(benchmark::State& state, Write write) {
    loadSceneIntoStore(radiusForPixels(typicalRadiusPixels));
    std::vector<char> buffer(std::size_t(benchSpheres) * 80 + 16);
    for (auto _ : state) {
        char* at = buffer.data();
        char* end = buffer.data() + buffer.size();
        at = std::to_chars(at, end, benchSpheres).ptr;
        *at++ = '\r';
        *at++ = '\n';
        for (int i = 1; i <= benchSpheres; ++i) {
            for (float value :
                 {model.sphereX[i], model.sphereY[i], model.sphereZ[i], model.sphereRadius[i]}) {
                at = write(at, end, value);
                *at++ = ',';
            }
            at = std::to_chars(at, end, model.joinFlag[i]).ptr;
            *at++ = '\r';
            *at++ = '\n';
        }
        benchmark::DoNotOptimize(at);
        benchmark::ClobberMemory();
    }
}

void toCharsShortest(benchmark::State& state) {
    toCharsLoop(state,
                [](char* at, char* end, float value) { return std::to_chars(at, end, value).ptr; });
}

// Seven significant digits, as many as the model file keeps.
void toCharsSevenDigits(benchmark::State& state) {
    toCharsLoop(state, [](char* at, char* end, float value) {
        return std::to_chars(at, end, value, std::chars_format::general, 7).ptr;
    });
}

void loadText(benchmark::State& state) {
    const std::string& text = sceneFileText();
    for (auto _ : state) {
        bool read = readModelText(text, maxSpheres).has_value();
        benchmark::DoNotOptimize(read);
    }
    state.SetBytesProcessed(state.iterations() * std::int64_t(text.size()));
}

void loadFile(benchmark::State& state) {
    loadSceneIntoStore(radiusForPixels(typicalRadiusPixels));
    writeModelFile(modelFileName);
    for (auto _ : state) {
        bool read = readModelText(readTextFile(modelFileName), maxSpheres).has_value();
        benchmark::DoNotOptimize(read);
    }
    state.SetBytesProcessed(state.iterations() * std::int64_t(sceneFileText().size()));
}

// The file name typed at the prompt; the command reads, stores and draws.
void loadCommand(benchmark::State& state) {
    loadSceneIntoStore(radiusForPixels(typicalRadiusPixels));
    writeModelFile(modelFileName);
    runTypedCommand(state, "line " + modelFileName + "\n", loadModel);
    if (freeSlot() != benchSpheres + 1) state.SkipWithError("the load did not read the model");
}

// Every item of the same text, read with from_chars where the separators
// fall.
void fromCharsLoop(benchmark::State& state) {
    const std::string& text = sceneFileText();
    std::vector<float> values(std::size_t(benchSpheres) * 5 + 1);
    for (auto _ : state) {
        const char* at = text.data();
        const char* end = text.data() + text.size();
        std::size_t count = 0;
        while (at < end && count < values.size()) {
            while (at < end && (*at == ' ' || *at == ',' || *at == '\r' || *at == '\n')) ++at;
            if (at == end) break;
            at = std::from_chars(at, end, values[count++]).ptr;
            if (at < end && *at != ' ' && *at != ',' && *at != '\r' && *at != '\n') ++at;
        }
        benchmark::DoNotOptimize(values.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * std::int64_t(text.size()));
}

} // namespace

void registerFileBenchmarks() {
    struct Entry {
        const std::string& name;
        void (*run)(benchmark::State&);
    };
    for (const Entry& entry :
         {Entry{BenchName::saveText, saveText}, Entry{BenchName::saveFile, saveFile},
          Entry{BenchName::saveCommand, saveCommand}, Entry{BenchName::toChars, toCharsShortest},
          Entry{BenchName::toChars7, toCharsSevenDigits}, Entry{BenchName::loadText, loadText},
          Entry{BenchName::loadFile, loadFile}, Entry{BenchName::loadCommand, loadCommand},
          Entry{BenchName::fromChars, fromCharsLoop}})
        benchmark::RegisterBenchmark(entry.name.c_str(), entry.run)->Unit(benchmark::kMicrosecond);
}
