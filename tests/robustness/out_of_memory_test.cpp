// Memory running out ends every entry point of the real binary with a
// message and status 1, never an abort: kemb convert meshing a large model,
// and the interactive program loading the model file named on its command
// line (the error trap's out-of-memory report, the backup file written).
// The binary runs under an address-space limit (ulimit -v) found for this
// machine: the least at which the program starts, plus what the work
// needs and cannot have.
#include "support/kemb_test.h"
#include "support/run_binary.h"

#include <cstdio>
#include <filesystem>
#include <string>

namespace {

// The address space, in KiB, at which `kemb` runs the command line to its
// end (a short script headless, or the mesh of a model with nothing to mesh,
// which opens the mesh module and starts no worker); 0 when none up to 1 GiB
// will do. A try is given 20 s: just below the least, a library loaded with
// the mesh module can wait forever for the threads it could not start.
long leastStartingLimit(const std::string& line) {
    for (long limit = 20000; limit <= 1 << 20; limit += 10000) {
        const BinaryRun run =
            runKembBinary(line, "ulimit -v " + std::to_string(limit) + "; timeout -s KILL 20 ");
        if (run.status == 0) return limit;
    }
    return 0;
}

} // namespace

class OutOfMemoryTest : public KembTest {};

TEST_F(OutOfMemoryTest, EveryEntryPointEndsWithAMessageAndStatusOne) {
    // The sanitizers' shadow memory does not fit under any such limit.
    if (underSanitizers()) GTEST_SKIP() << "address space limits and the sanitizers";
    writeFile("w.script", "wait 1\n");
    writeFile("nothing.kmb", " 1 \r\n1,2,3,0,0\r\n");

    // 5000 spheres in kembs of joined rows: a mesh of millions of
    // triangles, some hundreds of MiB beyond the program's start.
    std::string model = " 5000 \r\n";
    for (int i = 0; i < 5000; ++i) {
        char record[64];
        std::snprintf(record, sizeof record, "%g,%g,%g,.5,%d\r\n", (i % 200) * 0.25 - 25,
                      (i / 200) * 1.5 - 18, (i % 13) * 0.3, i % 7 ? 1 : 0);
        model += record;
    }
    writeFile("big.kmb", model);
    // One sphere, then 60 MB of blanks, which the reader holds whole.
    writeFile("huge.kmb", " 1 \r\n1,2,3,.5,0\r\n" + std::string(60'000'000, ' ') + "\r\n");

    const struct {
        const char* line;
        const char* start;  // the least address space is that of this line
        long beyondStart;   // KiB of address space above the least
        const char* report; // on standard error
    } cases[] = {
        // The mesh works out what it will need before it starts.
        {"convert big.kmb big.stl", "convert --report nothing.kmb nothing.stl", 150000,
         "kemb: cannot write 'big.stl': a mesh at a voxel of "},
        {"-q --script w.script huge.kmb", "-q --script w.script", 40000,
         "BEEP\nkemb: Out of memory\nkemb: the model was saved to '"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        const long least = leastStartingLimit(c.start);
        ASSERT_GT(least, 0);
        // One heap for all threads: what runs out is the memory itself,
        // not the room for the heaps of threads yet to start.
        const BinaryRun run = runKembBinary(
            c.line, "ulimit -v " + std::to_string(least + c.beyondStart) + "; MALLOC_ARENA_MAX=1 ");
        EXPECT_EQ(run.status, 1) << run.errors;
        EXPECT_EQ(run.errors.rfind(c.report, 0), 0u) << run.errors;
        EXPECT_FALSE(std::filesystem::exists(folder / "big.stl"));
    }
    // The interactive program wrote its backup file before it ended (of
    // the empty store: the load never finished).
    EXPECT_EQ(fileText("kembtemp.$$$"), " 0 \r\n");
}
