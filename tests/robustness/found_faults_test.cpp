// Faults that the random-session soak found, each kept as the shortest
// session that shows it: numbers at the edge of single precision that made
// coordinates or radii infinite or NaN, and a Copy after an Undo that took
// its own copies for selected spheres. The faults of files that are not
// files (devices, pipes) are in file_faults_test.cpp.
#include "support/kemb_test.h"

#include "model/model.h"
#include "views/views.h"

#include <cfloat>
#include <cmath>
#include <functional>
#include <string>

namespace {

bool storeIsFinite() {
    for (int i = 1; i < freeSlot(); ++i)
        if (!std::isfinite(model.sphereX[i]) || !std::isfinite(model.sphereY[i]) ||
            !std::isfinite(model.sphereZ[i]) || !std::isfinite(model.sphereRadius[i]))
            return false;
    return std::isfinite(model.currentRadius) && std::isfinite(view.cursorX) &&
           std::isfinite(view.cursorY) && std::isfinite(view.cursorZ);
}

const std::string threeSpheres = "wait 1\nat 1 1\nkey space\nwait 1\nat 2 2\nkey space\n"
                                 "wait 1\nat 3 3\nkey space\n";
// One kemb through the origin and out to both ends of single precision.
const std::string farKemb = " 3 \r\n0,0,0,.5,0\r\n3E+38,0,0,.5,1\r\n-3E+38,0,0,.5,1\r\n";
const std::string loadFarKemb = "key f\nline l\nline far.kmb\n";
// The far kemb selected with K in the Edit menu.
const std::string selectFarKemb = loadFarKemb + "key e\nwait 1\nat 0 0\nkey k\n";

struct Case {
    const char* what;
    std::string script;
    std::function<void()> check;
};

class FoundFaultsTest : public KembTest {};

TEST_F(FoundFaultsTest, NumbersAtTheEdgeOfSinglePrecision) {
    writeFile("far.kmb", farKemb);
    const Case cases[] = {
        {"a view centre at the largest float: the snapped cursor stays finite",
         "key p\nline 3.4E+38\nline -3.4E+38\nline\nwait 1\nkey space\n",
         [] {
             EXPECT_EQ(model.nextSlot, 2.0f);
             EXPECT_GT(model.sphereX[1], 3.0e38f);
             EXPECT_LT(model.sphereY[1], -3.0e38f);
         }},
        {"a mouse snap below the smallest normal float leaves the cursor unsnapped",
         "key d\nkey m\nline 1e-45\nkey q\nwait 1\nat 3 4\nkey space\n",
         [] {
             // Within half a pixel of the pointer's point, to two decimals.
             EXPECT_NEAR(model.sphereX[1], 3.0f, 0.06f);
             EXPECT_NEAR(model.sphereY[1], 4.0f, 0.06f);
         }},
        {"Move all twice by 3E+38 stops at the largest float",
         threeSpheres + "key m\nline 3E+38\nline\nline\nkey m\nline 3E+38\nline\nline\n",
         [] { EXPECT_EQ(model.sphereX[1], FLT_MAX); }},
        {"a spiral as long as the largest float",
         "key s\nwait 1\nat 5 0\nclick left\nwait 1\nat 0 0\nclick right\nwait 1\nat 8 0\n"
         "click left\nwait 1\nline 1\nline 2\nline 40\nline\nline -3.4E+38\n",
         [] { EXPECT_EQ(model.nextSlot, 42.0f); }},
        {"a curve aborted and then accepted with the largest end radius",
         "key ctrl-a\nwait 1\nat 0 0\nclick left\nwait 1\nat 10 0\nclick right\nline 1\n"
         "line 3E+38\nkey x\nkey x\nline 0\n"
         "key ctrl-a\nwait 1\nat 0 5\nclick left\nwait 1\nat 10 5\nclick right\n"
         "line 1\nline 3E+38\nkey x\nkey x\nline 2\n",
         [] { EXPECT_EQ(model.nextSlot, 3.0f); }},
        {"a turn by the largest angle",
         threeSpheres + "key e\nwait 1\nat 2 2\nkey k\nline t\nline\nline\nline -3.4E+38\n"
                        "line q\nkey esc\n",
         [] {
             // Turned about the centre (2, 2): the distance from it stays.
             EXPECT_NEAR(std::hypot(model.sphereX[1] - 2.0f, model.sphereY[1] - 2.0f),
                         std::sqrt(2.0f), 1e-5f);
         }},
        {"Scale of a selection wider than the largest float",
         selectFarKemb + "line s\nline 200\nline\nline\nline\nline q\nkey esc\n",
         [] {
             EXPECT_EQ(model.sphereX[1], 0.0f);
             EXPECT_EQ(model.sphereX[2], FLT_MAX);
             EXPECT_EQ(model.sphereX[3], -FLT_MAX);
         }},
        {"a flip of a selection wider than the largest float",
         selectFarKemb + "line h\nline q\nkey esc\n", [] { EXPECT_EQ(model.sphereX[1], 0.0f); }},
        {"Copy shifted by the largest float",
         selectFarKemb + "line c\nline 3.4E+38\nline\nline\nline q\nkey esc\n",
         [] {
             EXPECT_EQ(model.nextSlot, 7.0f);
             EXPECT_EQ(model.sphereX[5], FLT_MAX);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_EQ(runScript(c.script), 0);
        EXPECT_TRUE(storeIsFinite());
        c.check();
    }
}

// The box names slots 1-3; Undo takes the third sphere back, and Copy must
// copy the two stored spheres only, not the copies that fill slots 3 and 4.
TEST_F(FoundFaultsTest, CopyAfterAnUndoInTheBoxKembMenu) {
    ASSERT_EQ(runScript(threeSpheres + "key e\nkey b\nwait 1\nat -5 -5\nclick left\nwait 1\n"
                                       "at 5 5\nclick right\nwait 1\nline u\nline c\nline\nline\n"
                                       "line\nline q\nkey esc\n"),
              0);
    EXPECT_EQ(model.nextSlot, 5.0f);
    EXPECT_EQ(model.sphereX[3], 1.0f);
    EXPECT_EQ(model.sphereX[4], 2.0f);
}

} // namespace
