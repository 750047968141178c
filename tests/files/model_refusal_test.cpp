// A model file that Load, Append and kemb convert refuse is named with the
// line and the reason, alike on standard error and on the error screen.
#include "support/kemb_test.h"
#include "support/run_binary.h"

#include "files/files.h"
#include "model/model.h"
#include "platform/text.h"

#include <cstring>
#include <string>

namespace {

using ModelRefusalTest = KembTest;

struct Refusal {
    const char* text;
    const char* reason;
};

const Refusal refusals[] = {
    {"", "no sphere count: the file is empty"},
    {"x\r\n", "line 1: the sphere count 'x' is not a number"},
    {"\r\n\r\n 1.5 \r\n", "line 3: the sphere count '1.5' is not a whole number"},
    {" 6000 \r\n", "line 1: the sphere count '6000' is more than the 5000 there is room for"},
    {" 3 \r\n1,2,3,.5,0\r\n", "the count line says 3 spheres, the file holds 1"},
    {" 6 \r\n0,0,0,1,0\r\n1,0,0,1,1\r\n2,0,0,1,1\r\n3,0,0,1,1\r\n4,0,0,1,1\r\n5,0,0,1\r\n",
     "line 7: 4 items, 5 expected"},
    {" 1 \r\n1,2,abc,.5,0\r\n", "line 2: 'abc' is not a number"},
    {" 1 \r\n1,2,3,.5,40000\r\n", "line 2: the join flag '40000' is out of range"},
    {" 1 \r\n1,2,3,\x1b[2Jwhat-a-long-item-this-is,0\r\n",
     "line 2: '\\x1b[2Jwhat-a-long-...' is not a number"},
};

TEST_F(ModelRefusalTest, TheReaderSaysWhichLineAndWhy) {
    for (const Refusal& r : refusals) {
        SCOPED_TRACE(r.text);
        std::string refusal;
        EXPECT_FALSE(readModelText(r.text, maxSpheres, &refusal));
        EXPECT_EQ(refusal, r.reason);
    }
    // Append counts the room left.
    std::string refusal;
    EXPECT_FALSE(readModelText(" 3 \r\n", 2, &refusal));
    EXPECT_EQ(refusal, "line 1: the sphere count '3' is more than the 2 there is room for");
}

// The interactive program and kemb convert write the same line; the error
// screen shows the file and the reason below "Press ENTER", the name in
// the labels' colour and the reason in the values'.
TEST_F(ModelRefusalTest, ProgramAndConvertWordItAlikeAndTheScreenShowsIt) {
    writeFile("short.kmb", refusals[5].text);
    const std::string line = "kemb: cannot read 'short.kmb': line 7: 4 items, 5 expected\n";
    const BinaryRun convert = runKembBinary("convert short.kmb out.pov");
    EXPECT_EQ(convert.status, 1);
    EXPECT_EQ(convert.errors, line);
    writeFile("load.script", "key f\nline l\nline short.kmb\n");
    const BinaryRun load = runKembBinary("-q --script load.script --text screen.txt");
    EXPECT_EQ(load.status, 0);
    EXPECT_EQ(load.errors, line + "BEEP\n");

    EXPECT_EQ(runScript("key f\nline l\nline short.kmb\n"), 0);
    const char* const rows[] = {"short.kmb", "line 7: 4 items, 5", "expected"};
    for (int k = 0; k < 3; ++k) {
        EXPECT_EQ(textAt(22 + k), std::string(rows[k]) + std::string(19 - strlen(rows[k]), ' '));
        EXPECT_EQ(cellColourAt(22 + k, 62), k == 0 ? 15 : 5);
    }
    EXPECT_EQ(textAt(21), std::string(19, ' '));
    // Enter: the main menu again, the rows below it as before.
    EXPECT_EQ(runScript("key f\nline l\nline short.kmb\nline\nwait 1\n"), 0);
    EXPECT_EQ(textAt(28), "    View Size      ");
}

} // namespace
