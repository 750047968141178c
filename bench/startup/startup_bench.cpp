// Start-up of Kemb beside a minimal SDL2 program (startup_reference.cpp)
// doing the same thing: printing its version, showing its window's first
// picture (both end there, through present_hook.cpp) and converting a
// model file to text formats. Each round runs Kemb and the reference one
// right after the other, in turn first; the figures are the medians of
// the rounds' wall times and peak resident sizes, and of the ratio of
// each pair's times.
// Usage: kemb_startup_bench [ROUNDS] (needs an X display for the window)
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

struct Run {
    double milliseconds = 0.0;
    double mebibytes = 0.0;
};

// Runs the program to its end; exits the benchmark if it fails.
Run timedRun(const std::vector<std::string>& words, bool hooked) {
    std::vector<char*> argv;
    for (const std::string& word : words) argv.push_back(const_cast<char*>(word.c_str()));
    argv.push_back(nullptr);
    const auto start = std::chrono::steady_clock::now();
    const pid_t child = fork();
    if (child == 0) {
        if (hooked) setenv("LD_PRELOAD", KEMB_PRESENT_HOOK, 1);
        std::freopen("/dev/null", "w", stdout);
        execv(argv[0], argv.data());
        _exit(127);
    }
    int status = 0;
    rusage usage{};
    wait4(child, &status, 0, &usage);
    const auto end = std::chrono::steady_clock::now();
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        std::fprintf(stderr, "%s %s failed\n", words[0].c_str(), words[1].c_str());
        std::exit(1);
    }
    return {std::chrono::duration<double, std::milli>(end - start).count(),
            usage.ru_maxrss / 1024.0};
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2.0;
}

struct Figure {
    const char* name;
    std::vector<std::string> kemb, reference;
    bool hooked;
};

} // namespace

int main(int argc, char** argv) {
    const int rounds = argc > 1 ? std::atoi(argv[1]) : 31;
    const std::string kemb = KEMB_BINARY, reference = KEMB_STARTUP_REFERENCE;
    const std::string model = KEMB_STARTUP_MODEL;
    char folderName[] = "/tmp/kemb-startup-XXXXXX";
    if (!mkdtemp(folderName)) return 1;
    const std::string folder = folderName;
    const Figure figures[] = {
        {"--version", {kemb, "--version"}, {reference, "version"}, false},
        {"window, first picture at scale 2",
         {kemb, "--scale", "2"},
         {reference, "window", "2"},
         true},
        {"convert to CTDS",
         {kemb, "convert", model, folder + "/m.ctds"},
         {reference, "convert", model, folder + "/r.ctds"},
         false},
        {"convert to POV-Ray",
         {kemb, "convert", model, folder + "/m.pov"},
         {reference, "convert", model, folder + "/r.pov"},
         false},
        {"convert to Kemb model file",
         {kemb, "convert", model, folder + "/m.kmb"},
         {reference, "convert", model, folder + "/r.kmb"},
         false},
    };
    std::printf("| start | kemb | reference, same run | ratio | goal | met |\n");
    std::printf("|---|---|---|---|---|---|\n");
    for (const Figure& figure : figures) {
        std::vector<double> kembTimes, referenceTimes, kembMemory, referenceMemory, ratios;
        for (int round = 0; round < rounds; ++round) {
            const bool kembFirst = round % 2 == 0;
            Run first = timedRun(kembFirst ? figure.kemb : figure.reference, figure.hooked);
            Run second = timedRun(kembFirst ? figure.reference : figure.kemb, figure.hooked);
            const Run& k = kembFirst ? first : second;
            const Run& r = kembFirst ? second : first;
            ratios.push_back(k.milliseconds / r.milliseconds);
            kembTimes.push_back(k.milliseconds);
            referenceTimes.push_back(r.milliseconds);
            kembMemory.push_back(k.mebibytes);
            referenceMemory.push_back(r.mebibytes);
        }
        // The ratio of each pair, run one right after the other, is what
        // the load of a busy machine disturbs least; its median is the figure.
        const double ratio = median(ratios);
        std::printf(
            "| %s | %.2f ms, %.1f MiB | %.2f ms, %.1f MiB | %.2fx the time | <= 1.30x | %s |\n",
            figure.name, median(kembTimes), median(kembMemory), median(referenceTimes),
            median(referenceMemory), ratio, ratio <= 1.3 ? "yes" : "**no**");
    }
    std::string removal = "rm -rf " + folder;
    return std::system(removal.c_str()) == 0 ? 0 : 1;
}
