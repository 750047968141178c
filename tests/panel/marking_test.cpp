// Marking a point with the mouse, as the shape tools ask for one.
#include "numbers/number_text.h"
#include "support/view_script.h"
#include "tools/tools.h"
#include "views/views.h"

namespace {

TEST_F(ViewScript, MarkingEndsOnTheAwaitedButtonOrAKey) {
    // The Line tool marks its start with the left button.
    struct Case {
        const char* script;
        bool marked;
        float h, v;
    };
    const Case cases[] = {
        {"key l\nat 2 3\nclick right\nwait 2\n", false, 2.0f, 3.0f},
        {"key l\nat 2 3\nclick left\nwait 2\n", true, 2.0f, 3.0f},
        {"key l\nat 2 3\nwait 1\nkey x\nwait 2\n", true, 2.0f, 3.0f},
        {"key 2\nkey l\nat -4 5\nclick right\nwait 2\n", false, -4.0f, 5.0f},
        {"key 3\nkey l\nat -4 5\nclick left\nwait 2\n", true, -4.0f, 5.0f},
    };
    for (const Case& c : cases) {
        resetAll();
        ASSERT_EQ(runScript(c.script), 0) << c.script;
        // While a point is marked the X and Y rows show (h, v) in every view.
        EXPECT_EQ(textAt(6, 62, 17), "X-coord:" + formatField(c.h, "#####.###")) << c.script;
        EXPECT_EQ(textAt(7, 62, 17), "Y-coord:" + formatField(c.v, "#####.###")) << c.script;
        EXPECT_EQ(tools.runStart.h, c.marked ? c.h : 0.0f) << c.script;
        EXPECT_EQ(tools.runStart.v, c.marked ? c.v : 0.0f) << c.script;
    }
}

} // namespace
