// Every menu is one table that its drawing and its key dispatch both read:
// each hot key the screen shows chooses the entry drawn there, and every
// listed entry is on the screen.
#include "support/kemb_test.h"

#include "edit/edit.h"
#include "files/files.h"
#include "frame/frame.h"
#include "panel/panel.h"
#include "platform/text.h"

#include <string>
#include <vector>

namespace {

// A hot key as the screen shows it: a run of colour-15 characters in the
// menu area, where it starts.
struct ShownKey {
    std::string text;
    int row, column;
};

// The hot keys of rows `firstRow` .. 28, read off the text grid.
std::vector<ShownKey> shownKeys(int firstRow) {
    std::vector<ShownKey> keys;
    for (int row = firstRow; row <= menuLastRow; ++row) {
        for (int column = panelColumn; column <= 80; ++column) {
            if (cellCharAt(row, column) == ' ' || cellColourAt(row, column) != 15) continue;
            ShownKey key{"", row, column};
            for (;
                 column <= 80 && cellCharAt(row, column) != ' ' && cellColourAt(row, column) == 15;
                 ++column)
                key.text += cellCharAt(row, column);
            keys.push_back(key);
        }
    }
    return keys;
}

// The keys a hot key's text names, by the menus' way of writing them: "^A"
// is Ctrl-A, "esc" Esc, "sp/cr" space and Enter, "1/2/3" each digit.
std::vector<std::string> keysNamed(const std::string& text) {
    if (text == "esc") return {"\x1b"};
    if (text == "sp/cr") return {" ", "\r"};
    if (text.size() == 2 && text[0] == '^') return {std::string(1, char(text[1] - '@'))};
    std::vector<std::string> keys;
    for (std::size_t i = 0; i < text.size(); i += 2) keys.push_back(text.substr(i, 1));
    return keys;
}

struct MenuCase {
    const char* name;
    const char* script; // ends with the menu on the screen
    MenuTable (*table)();
    int firstRow; // the first row below the menu's heading
};

} // namespace

using MenuTableTest = KembTest;

TEST_F(MenuTableTest, EveryShownHotKeyChoosesTheEntryDrawnThere) {
    const MenuCase menus[] = {
        {"main menu", "wait 1\n", mainMenuEntries, 13},
        {"Edit menu", "key space\nkey e\n", editMenuEntries, 16},
        {"Box/Kemb menu",
         "key space\nkey e\nkey b\nwait 1\nat -5 -5\nclick left\nwait 1\nat 5 5\nclick right\n",
         groupMenuEntries, 16},
        {"Defaults menu", "key d\n", defaultsMenuEntries, 16},
        {"File menu", "key f\n", filesMenuEntries, 15},
    };
    for (const MenuCase& menu : menus) {
        SCOPED_TRACE(menu.name);
        runScript(menu.script);
        const MenuTable table = menu.table();
        const std::vector<ShownKey> keys = shownKeys(menu.firstRow);
        int listed = 0;
        for (const MenuEntry& entry : table) listed += entry.shown.row != 0;
        EXPECT_EQ(int(keys.size()), listed) << "every listed entry is drawn, nothing else";
        for (const ShownKey& shown : keys) {
            SCOPED_TRACE(shown.text + " at row " + std::to_string(shown.row));
            const std::vector<std::string> named = keysNamed(shown.text);
            const MenuEntry* entry = findMenuEntry(table, named.front());
            ASSERT_NE(entry, nullptr) << "the key shown chooses nothing";
            EXPECT_EQ(entry->shown.row, shown.row);
            const std::size_t inKeyText = entry->shown.keyText.find(shown.text);
            ASSERT_NE(inKeyText, std::string_view::npos);
            EXPECT_EQ(entry->shown.column + int(inKeyText), shown.column)
                << "the key chooses an entry drawn elsewhere";
            for (const std::string& other : named)
                EXPECT_NE(findMenuEntry(table, other), nullptr) << "key " << int(other[0]);
        }
    }
}
