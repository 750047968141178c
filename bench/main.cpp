// kemb_bench: every benchmark in one run, in a working folder on tmpfs,
// followed by the table of figures beside their references and goals, as
// Markdown ready for the README. Google Benchmark's own flags apply
// (--benchmark_filter, --benchmark_repetitions, ...); with repetitions the
// table takes the median.
#include "benches.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <sched.h>
#include <string>
#include <string_view>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

// The processors this run may use, as "N cores".
std::string usableCores() {
    cpu_set_t usable;
    // The affinity mask is asked first because a run confined with taskset may use fewer
    // processors than the machine has. If the call fails, the hardware count stands in, and that
    // is 0 when the library cannot tell.
    const int cores = sched_getaffinity(0, sizeof usable, &usable) == 0
                          ? CPU_COUNT(&usable)
                          : static_cast<int>(std::thread::hardware_concurrency());
    return std::to_string(cores) + (cores == 1 ? " core" : " cores");
}

// Keeps the real time per iteration of every run, in nanoseconds, and
// prints the runs as the console reporter does.
class TableReporter : public benchmark::ConsoleReporter {
  public:
    // Files each run under function_name, the name as registered, without the suffixes the library
    // adds for settings. The history memory benchmarks are registered with Iterations(1), so their
    // full names end in "/iterations:1" and a lookup by the BenchName string would miss them.
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs) {
            if (run.error_occurred) {
                // A failed run leaves its message but no time, so the table drops the row and
                // prints the message as a note instead.
                errors_[run.run_name.function_name] = run.error_message;
                continue;
            }
            // With repetitions reported as aggregates only, the median is
            // all there is; otherwise every repetition is kept.
            bool median = run.run_type == Run::RT_Aggregate && run.aggregate_name == "median";
            // Mean, standard deviation and the other aggregates are dropped here. Let through,
            // they would land in times_ as if they were repetitions and shift the median.
            if (run.run_type != Run::RT_Iteration && !median) continue;
            // The adjusted time comes in the unit the benchmark was registered with, so it is
            // scaled to nanoseconds: 2.5 in a microsecond benchmark becomes 2500. Nanoseconds
            // themselves take the default case and keep the factor 1.
            double toNanoseconds = 1.0;
            switch (run.time_unit) {
            case benchmark::kMicrosecond:
                toNanoseconds = 1e3;
                break;
            case benchmark::kMillisecond:
                toNanoseconds = 1e6;
                break;
            case benchmark::kSecond:
                toNanoseconds = 1e9;
                break;
            default:
                break;
            }
            // Counters share one map, keyed by name, "#" and counter, as in "history/memory: 1000
            // placed spheres#steps". A later run of the same name overwrites the earlier value.
            for (const auto& [counter, value] : run.counters)
                counters_[run.run_name.function_name + "#" + counter] = value.value;
            double nanoseconds = run.GetAdjustedRealTime() * toNanoseconds;
            if (median)
                medians_[run.run_name.function_name] = nanoseconds;
            else
                times_[run.run_name.function_name].push_back(nanoseconds);
        }
        // The base class does the console printing. It gets the full list, including the failed
        // runs and the aggregates skipped above.
        ConsoleReporter::ReportRuns(runs);
    }

    // The median of the repetitions, in nanoseconds.
    std::optional<double> nanoseconds(const std::string& name) const {
        // A median the library computed wins. Otherwise it is worked out from the kept
        // repetitions: 3, 1, 2 gives 2, and 1, 2, 3, 10 gives 2.5, the mean of the middle two.
        // Nothing is returned for a benchmark that did not run or failed.
        if (auto median = medians_.find(name); median != medians_.end()) return median->second;
        auto found = times_.find(name);
        if (found == times_.end() || found->second.empty()) return std::nullopt;
        std::vector<double> sorted = found->second;
        std::sort(sorted.begin(), sorted.end());
        std::size_t middle = sorted.size() / 2;
        return sorted.size() % 2 ? sorted[middle] : (sorted[middle - 1] + sorted[middle]) / 2.0;
    }

    // A counter of a run (the last repetition's), if it was reported.
    std::optional<double> counter(const std::string& name, const std::string& counter) const {
        auto found = counters_.find(name + "#" + counter);
        if (found == counters_.end()) return std::nullopt;
        return found->second;
    }

    // An empty string means that no failure was recorded, which is also the answer for a benchmark
    // the filter left out. Table::missing relies on this to stay quiet about those.
    std::string error(const std::string& name) const {
        auto found = errors_.find(name);
        return found == errors_.end() ? std::string{} : found->second;
    }

  private:
    std::map<std::string, std::vector<double>> times_;
    std::map<std::string, double> medians_;
    std::map<std::string, std::string> errors_;
    std::map<std::string, double> counters_;
};

// Switches to milliseconds at 1e6 ns: 1500000 reads "1.50 ms" and 2500 reads "2.5 µs". There is no
// unit for seconds, so a goal of 2e9 is shown as "2000.00 ms".
std::string duration(double nanoseconds) {
    char text[32];
    if (nanoseconds >= 1e6)
        std::snprintf(text, sizeof text, "%.2f ms", nanoseconds / 1e6);
    else
        std::snprintf(text, sizeof text, "%.1f µs", nanoseconds / 1e3);
    return text;
}

// Two decimals below ten and none from ten up: 1.1 gives "1.10x" and 12.6 gives "13x".
std::string factor(double ratio) {
    char text[32];
    std::snprintf(text, sizeof text, ratio >= 10.0 ? "%.0fx" : "%.2fx", ratio);
    return text;
}

// Takes the first "model name" line, so a machine with mixed processors is named after the first
// one listed. Where the file or such a line is absent, the fallback text is returned.
std::string cpuModel() {
    std::ifstream in("/proc/cpuinfo");
    std::string line;
    while (std::getline(in, line))
        if (line.rfind("model name", 0) == 0) {
            // The value follows the colon and one space, hence the step of two characters.
            std::size_t colon = line.find(':');
            if (colon != std::string::npos) return line.substr(colon + 2);
        }
    return "unknown processor";
}

// The table rows: a figure, its reference in the same run, the ratio and
// whether the goal is met.
class Table {
  public:
    explicit Table(const TableReporter& reporter) : reporter_(reporter) {}

    // kemb must take at most `most` times the reference.
    void atMost(const std::string& what, const std::string& name, const std::string& reference,
                double most) {
        // Both times must come from this run, or no row is written. The verdict uses the unrounded
        // ratio: against a goal of 1.5, a ratio of 1.504 prints as "1.50x" and still counts as not
        // met.
        auto time = reporter_.nanoseconds(name);
        auto base = reporter_.nanoseconds(reference);
        if (!time || !base) return missing(what, name, reference);
        double ratio = *time / *base;
        row(what, duration(*time), duration(*base) + " (" + shortName(reference) + ")",
            factor(ratio) + " the time", "≤ " + factor(most), ratio <= most);
    }

    // kemb must take at most `most` times the faster of two references; the
    // other is shown beside it.
    void atMostFaster(const std::string& what, const std::string& name, const std::string& one,
                      const std::string& other, double most) {
        auto first = reporter_.nanoseconds(one);
        auto second = reporter_.nanoseconds(other);
        // missing() takes two names, so the two references go in one call and kemb's own benchmark
        // in a second, and a failure of any of the three gets its note.
        if (!first || !second) {
            missing(what, one, other);
            return missing(what, name, {});
        }
        // With references of 400 and 500 µs and kemb at 420 µs, the base is 400, the ratio 1.05
        // and a goal of 1.1 is met. On a tie the first reference counts as the faster.
        bool firstFaster = *first <= *second;
        const std::string& faster = firstFaster ? one : other;
        auto time = reporter_.nanoseconds(name);
        if (!time) return missing(what, name, {});
        double base = std::min(*first, *second), slower = std::max(*first, *second);
        double ratio = *time / base;
        row(what, duration(*time),
            duration(base) + " (" + shortName(faster) + "; " +
                shortName(firstFaster ? other : one) + " " + duration(slower) + ")",
            factor(ratio) + " the time", "≤ " + factor(most), ratio <= most);
    }

    // kemb must be at least `least` times faster than the reference.
    void fasterBy(const std::string& what, const std::string& name, const std::string& reference,
                  double least) {
        auto time = reporter_.nanoseconds(name);
        auto base = reporter_.nanoseconds(reference);
        if (!time || !base) return missing(what, name, reference);
        // The ratio is turned round compared with atMost, so larger is better: 50 µs against a
        // reference of 600 µs gives "12x faster".
        double ratio = *base / *time;
        row(what, duration(*time), duration(*base) + " (" + shortName(reference) + ")",
            factor(ratio) + " faster", "≥ " + factor(least) + " faster", ratio >= least);
    }

    // kemb must take less than `limit` nanoseconds; a goal of 0 only shows it.
    void under(const std::string& what, const std::string& name, double limit) {
        auto time = reporter_.nanoseconds(name);
        if (!time) return missing(what, name, {});
        // An empty verdict leaves the goal and met cells blank. With a real limit the comparison
        // is strict, so a time equal to the limit does not meet it.
        if (limit <= 0.0)
            row(what, duration(*time), "", "", "", std::nullopt);
        else
            row(what, duration(*time), "", "", "< " + duration(limit), *time < limit);
    }

    // A counter of a run as a share of a whole, which must stay under `limit`.
    void shareUnder(const std::string& what, const std::string& name, const std::string& counter,
                    double limit) {
        // The counter holds a fraction, not a percentage: 0.0825 is shown as "8.25 %", and a limit
        // of 0.10 as "< 10 %".
        auto value = reporter_.counter(name, counter);
        if (!value) return missing(what, name, {});
        char text[64], goal[64];
        std::snprintf(text, sizeof text, "%.2f %%", *value * 100.0);
        std::snprintf(goal, sizeof goal, "< %.0f %%", limit * 100.0);
        row(what, text, "", "", goal, *value < limit);
    }

    // A counter in bytes, which must stay under `limit` bytes.
    void bytesUnder(const std::string& what, const std::string& name, const std::string& counter,
                    double limit) {
        auto value = reporter_.counter(name, counter);
        if (!value) return missing(what, name, {});
        char text[64], goal[64];
        // 1048576 bytes are one MiB. Only the text is scaled; the comparison stays in bytes.
        std::snprintf(text, sizeof text, "%.2f MiB", *value / 1048576.0);
        std::snprintf(goal, sizeof goal, "< %.0f MiB", limit / 1048576.0);
        row(what, text, "", "", goal, *value < limit);
    }

    // A counter that must reach `least`.
    void countAtLeast(const std::string& what, const std::string& name, const std::string& counter,
                      double least) {
        auto value = reporter_.counter(name, counter);
        if (!value) return missing(what, name, {});
        char text[64], goal[64];
        std::snprintf(text, sizeof text, "%.0f", *value);
        std::snprintf(goal, sizeof goal, "≥ %.0f", least);
        row(what, text, "", "", goal, *value >= least);
    }

    // The difference of two figures (a part measured by what it adds).
    void difference(const std::string& what, const std::string& whole, const std::string& part) {
        auto wholeTime = reporter_.nanoseconds(whole);
        auto partTime = reporter_.nanoseconds(part);
        if (!wholeTime || !partTime) return missing(what, whole, part);
        // Two separate measurements carry noise, so the part can come out slower than the whole.
        // The result is then held at 0 rather than shown as a negative time.
        row(what, duration(std::max(*wholeTime - *partTime, 0.0)), "", "", "", std::nullopt);
    }

    // Rows and notes are gathered first and printed here together, because a note in between would
    // break the Markdown table. The newline in front of the first note makes the blank line that
    // ends the table.
    void print() const {
        std::printf("\nMachine: %s, %u cores. Median real time per call.\n\n", cpuModel().c_str(),
                    std::thread::hardware_concurrency());
        std::printf("| figure | kemb | reference, same run | ratio | goal | met |\n");
        std::printf("|---|---|---|---|---|---|\n");
        for (const std::string& line : rows_) std::printf("%s\n", line.c_str());
        for (const std::string& line : notes_) std::printf("\n%s", line.c_str());
        std::printf("\n");
    }

  private:
    // Keeps what stands between the first and the second slash: "save/reference: to_chars loop"
    // becomes "reference: to_chars loop", and "redraw/kemb/no spheres (grid and frame)" becomes
    // "kemb". A name without a slash stays whole.
    static std::string shortName(const std::string& name) {
        std::size_t slash = name.find('/');
        std::string rest = slash == std::string::npos ? name : name.substr(slash + 1);
        std::size_t second = rest.find('/');
        return second == std::string::npos ? rest : rest.substr(0, second);
    }

    // `met` has three states: yes, no in bold, or empty for a figure without a goal. The cells
    // must keep the order and number of the heading in print(), and a "|" inside any text would
    // split its cell.
    void row(const std::string& what, const std::string& time, const std::string& reference,
             const std::string& ratio, const std::string& goal, std::optional<bool> met) {
        std::string verdict = met ? (*met ? "yes" : "**no**") : "";
        rows_.push_back("| " + what + " | " + time + " | " + reference + " | " + ratio + " | " +
                        goal + " | " + verdict + " |");
    }

    // Called in place of row() when a figure is lacking. Only a recorded error makes a note, so a
    // run narrowed by a filter shows just the rows it measured. An empty reference means there is
    // no second name to look up.
    void missing(const std::string& what, const std::string& name, const std::string& reference) {
        for (const std::string& which : {name, reference}) {
            if (which.empty()) continue;
            std::string error = reporter_.error(which);
            if (!error.empty()) notes_.push_back(what + ": not measured (" + error + ").");
        }
    }

    // Held by reference and read by each row method, so the reporter must outlive the table and
    // have received its runs before the first row is added.
    const TableReporter& reporter_;
    std::vector<std::string> rows_;
    std::vector<std::string> notes_;
};

// Rows appear in the order of the calls below. Limits given to under() are in nanoseconds, so 50e3
// is 50 µs and 2e6 is 2 ms.
void printTable(const TableReporter& reporter) {
    Table table(reporter);
    for (int pixels : redrawRadiiPixels) {
        std::string what = "redrawView, 5000 spheres, r = " + std::to_string(pixels) + " px";
        std::string kemb = redrawName(BenchName::kemb.c_str(), pixels);
        table.atMostFaster(what, kemb, redrawName(BenchName::templates.c_str(), pixels),
                           redrawName(BenchName::frontToBack.c_str(), pixels), 1.1);
        // Not every processor has AVX-512. The time is looked up first so that, where the masked
        // templates have none, the second row is left out without a note.
        if (reporter.nanoseconds(redrawName(BenchName::maskedTemplates.c_str(), pixels)))
            table.atMostFaster(what, kemb, redrawName(BenchName::maskedTemplates.c_str(), pixels),
                               redrawName(BenchName::maskedFrontToBack.c_str(), pixels), 1.1);
        table.fasterBy(what, kemb, redrawName(BenchName::cairo.c_str(), pixels), 10.0);
    }
    {
        // The 215 px is fixed text, not computed from the scene; it has to be changed by hand if
        // the long joins change.
        std::string what = "redrawView, 5000 spheres, r = " + std::to_string(typicalRadiusPixels) +
                           " px, joins of 215 px on average";
        std::string kemb = longJoinName(BenchName::kemb.c_str());
        table.atMostFaster(what, kemb, longJoinName(BenchName::templates.c_str()),
                           longJoinName(BenchName::frontToBack.c_str()), 1.1);
        if (reporter.nanoseconds(longJoinName(BenchName::maskedTemplates.c_str())))
            table.atMostFaster(what, kemb, longJoinName(BenchName::maskedTemplates.c_str()),
                               longJoinName(BenchName::maskedFrontToBack.c_str()), 1.1);
    }
    // The 2000 in the label is typed out while the benchmark name uses wideRadiusPixels, so the
    // two must be changed together.
    table.atMost("redrawView, 5000 spheres, r = 2000 px (each covers the viewport)",
                 redrawName(BenchName::kemb.c_str(), wideRadiusPixels), BenchName::oneFill, 1.5);
    table.under("redrawView, 5000 spheres all out of view", BenchName::offScreen, 50e3);
    table.under("redrawView, no spheres (clear, grid, frame)", BenchName::gridOnly, 0.0);
    table.atMost("Save: modelFileText", BenchName::saveText, BenchName::toChars, 2.0);
    table.atMost("Save: modelFileText", BenchName::saveText, BenchName::toChars7, 2.0);
    table.under("Save: writeModelFile to tmpfs", BenchName::saveFile, 2e6);
    table.under("Save: File S command to tmpfs", BenchName::saveCommand, 2e6);
    table.atMost("Load: readModelText", BenchName::loadText, BenchName::fromChars, 2.0);
    table.under("Load: readTextFile + readModelText from tmpfs", BenchName::loadFile, 2e6);
    table.under("Load: File L command from tmpfs, with drawing", BenchName::loadCommand, 2e6);
    table.under("takeUndoSnapshot", BenchName::snapshot, 0.0);
    table.under("undoLastEdit, 5000 spheres (with redraw)", BenchName::undo, 0.0);
    // With both copies empty, undoLastEdit draws only the grid and frame. Taking off the grid-only
    // redraw leaves the time of the exchange.
    table.difference("undoLastEdit, the exchange alone", BenchName::undoEmpty, BenchName::gridOnly);
    table.under("Ctrl-Z/Ctrl-Y of a placed sphere, 5000 spheres, before the redraw",
                BenchName::stepPlaced, 1e6);
    table.under("Ctrl-Z/Ctrl-Y of a Move all of 5000 spheres, before the redraw",
                BenchName::stepMoveAll, 1e6);
    table.under("closing the history step of a Move all of 5000 spheres", BenchName::closeMoveAll,
                0.0);
    for (const std::string* name :
         {&BenchName::memoryPlaced, &BenchName::memoryMoveAll150, &BenchName::memoryMoveAll1000}) {
        // Cuts the name after its ": ", so "history/memory: 1000 placed spheres" gives "undo
        // history, 1000 placed spheres". A name in this list must contain ": "; without it, npos +
        // 2 wraps to 1 and only the first letter is cut.
        const std::string what = "undo history, " + name->substr(name->find(": ") + 2);
        table.bytesUnder(what + ": heap", *name, "heap bytes", 64.0 * 1048576.0);
        table.bytesUnder(what + ": counted", *name, "history bytes", 64.0 * 1048576.0);
        // All 1000 placed spheres must still be in the history, but of the Move alls only 150
        // steps, even in the run of 1000. That run may drop old steps and still meet the goal.
        table.countAtLeast(what + ": steps kept", *name, "steps",
                           *name == BenchName::memoryPlaced ? 1000.0 : 150.0);
    }
    table.under("preview: projection and drawing of 5000 spheres", BenchName::previewDraw, 0.0);
    table.under("preview: key 4 to the redrawn view after Enter", BenchName::previewCommand, 0.0);
    table.under("side panel: showCoordinates", BenchName::coordinates, 0.0);
    table.under("side panel: showMainMenu", BenchName::mainMenu, 0.0);
    table.under("idle main-loop pass (key poll, pointer, coordinate block)", BenchName::idlePass,
                3e3);
    table.under("present: palette conversion and copy", BenchName::convert, 1e6);
    table.atMost("present: whole picture new, 1x window", BenchName::present1x,
                 BenchName::shmReference1x, 1.3);
    table.atMost("present: whole picture new, 2x window", BenchName::present2x,
                 BenchName::shmReference2x, 1.3);
    table.under("present: X/Y/Z readout alone, 1x window", BenchName::readout1x, 0.0);
    table.under("present: X/Y/Z readout alone, 2x window", BenchName::readout2x, 0.0);
    table.under("pointer move to the present showing pointer and readout, 1x window",
                BenchName::latency1x, 2e6);
    table.under("pointer move to the present showing pointer and readout, 2x window",
                BenchName::latency2x, 5e6);
    // Comes from the same benchmark as the 1x readout time above, read from its counter instead of
    // its clock.
    table.shareUnder("readout change alone: share of the frame uploaded", BenchName::readout1x,
                     "readout upload share", 0.10);
    table.under("3-D view: one frame, 5000 spheres, 640 x 480, 4 threads", BenchName::raycastFrame,
                16e6);
    table.under("3-D view: one frame, 5000 discs covering most pixels many times",
                BenchName::raycastDense, 60e6);
    table.under("3-D view: scene commit of a one-sphere change", BenchName::raycastCommit, 2e6);
    // Within one frame: the change is in the very next picture, the commit
    // (under 2 ms) and the hand-over added to one frame's drawing.
    table.atMost("3-D view: a one-sphere change to its picture, against one frame",
                 BenchName::raycastChange, BenchName::raycastFrame, 1.15);
    table.under("3-D view: one frame while dragged, 320 x 240", BenchName::raycastDragged, 0.0);
    table.under("3-D view: first picture after O", BenchName::raycastFirst, 100e6);
    // The mesh works on every processor the run may use: its rows say how many.
    const std::string mesh = "mesh, " + usableCores() + ": ";
    table.under(mesh + "buildMesh, 5000 spheres, default voxel", BenchName::meshBuild, 2e9);
    // Both level set rows are held against the same reference, which works on the spheres alone.
    // This row therefore also carries the cost of the joins within its factor of 4.
    table.atMost(mesh + "level set, spheres and joins", BenchName::meshLevelSet,
                 BenchName::meshReference, 4.0);
    table.atMost(mesh + "level set, spheres alone", BenchName::meshLevelSetSpheres,
                 BenchName::meshReference, 4.0);
    table.under(mesh + "STL file of the mesh to tmpfs", BenchName::meshStl, 0.0);
    table.under(mesh + "buildMesh, the benchmark model's own depths", BenchName::meshStored, 2e9);
    table.print();
}

// A fresh working folder on tmpfs for the files, removed at the end.
std::filesystem::path makeWorkingFolder() {
    std::filesystem::path base = "/dev/shm";
    std::error_code error;
    // The error_code form answers false for an absent directory instead of throwing. The fallback
    // folder may lie on a disk, and the rows labelled tmpfs then time that disk.
    if (!std::filesystem::is_directory(base, error)) base = std::filesystem::temp_directory_path();
    // The process id keeps two runs at the same time out of each other's files.
    std::filesystem::path folder = base / ("kemb-bench-" + std::to_string(getpid()));
    std::filesystem::create_directories(folder);
    return folder;
}

} // namespace

int main(int argc, char** argv) {
    // The library takes its own flags out of argv; whatever is left is unknown, and the program
    // ends with 1 before it makes a folder or runs anything.
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    // These calls only register. Nothing is measured until RunSpecifiedBenchmarks, which picks
    // those that match the filter.
    registerRedrawBenchmarks();
    registerFileBenchmarks();
    registerEditBenchmarks();
    registerHistoryBenchmarks();
    registerPresentBenchmarks();
    registerShmReferenceBenchmarks();
    registerMeshBenchmarks();
    registerMeshFoldBenchmarks();
    registerRaycastBenchmarks();

    std::filesystem::path previous = std::filesystem::current_path();
    std::filesystem::path folder = makeWorkingFolder();
    // The benchmarks use bare file names such as "bench.kmb", so the change of folder must come
    // before they run. It is also what puts those files on tmpfs.
    std::filesystem::current_path(folder);

    TableReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    // In the working folder, each in a process of its own, after a run of
    // the mesh benchmarks. The stored benchmark model's mesh (16 million
    // triangles) is measured alone and as an STL file; its other files take
    // minutes each.
    const bool meshRun = reporter.nanoseconds(BenchName::meshBuild).has_value();
    const char* const meshFormats[] = {nullptr, "stl", "obj", "ply", "glb", "gltf", "3mf"};
    std::vector<double> meshPeaks, storedPeaks;
    for (const char* format : meshFormats) {
        // Without a mesh time both lists stay empty, and main ends after the table.
        if (!meshRun) break;
        meshPeaks.push_back(meshPeakMemoryBytes(format, false));
        const bool stored = format == nullptr || std::string_view(format) == "stl";
        // Each format adds one entry to both lists, so that one index serves both when printing.
        // 0.0 marks a file that is not measured, apart from the -1 of a failure.
        storedPeaks.push_back(stored ? meshPeakMemoryBytes(format, true) : 0.0);
    }

    // The process leaves the folder before deleting it. With the error_code form, a failed removal
    // does not throw, and the table is still printed.
    std::filesystem::current_path(previous);
    std::error_code error;
    std::filesystem::remove_all(folder, error);
    std::fflush(stdout);
    printTable(reporter);
    // The exit status is 0 even when goals are missed; the verdicts are only in the printed table.
    if (!meshRun) return 0;
    // The 1024 MiB goal is only stated in the heading. No peak is compared with it, so the reader
    // has to judge the figures.
    std::printf("\nPeak memory of kemb convert on %s (goal: under 1024 MiB), meshing the "
                "mesh benchmark's\nmodel, then the stored benchmark model:\n",
                usableCores().c_str());
    for (std::size_t n = 0; n < meshPeaks.size(); ++n) {
        const std::string what =
            meshFormats[n] ? std::string("writing the ") + meshFormats[n] + " file" : "--report";
        std::printf("  %-24s", what.c_str());
        // The first column is the mesh benchmark's model and the second the stored one. A positive
        // peak is printed in MiB, so 536870912 reads "512 MiB"; a negative one reads "failed", and
        // 0 prints nothing.
        for (double peak : {meshPeaks[n], storedPeaks[n]}) {
            if (peak > 0.0)
                std::printf(" %5.0f MiB", peak / 1048576.0);
            else if (peak < 0.0)
                std::printf("    failed");
        }
        std::printf("\n");
    }
    return 0;
}
