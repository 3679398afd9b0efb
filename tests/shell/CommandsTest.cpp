// The command table against the menus, the accelerator table, the two toolbars, the MIDI
// key-binding table and the string table.

#include "CommandTable.h"

#include "framework/StringTable.h"
#include "shell/KeyBindingCommands.h"
#include "shell/ShellResources.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>
#include <tuple>

namespace {

using namespace shell_test;

// Goes through submenus at any depth and adds to the set without clearing it. An item with id 0 is
// not recorded, but its children still are, so a popup without an id does not hide its commands.
void CollectIds(const std::vector<fw::MenuItem>& items, std::set<std::uint32_t>& ids) {
    for (const fw::MenuItem& item : items) {
        if (item.id != 0)
            ids.insert(item.id);
        CollectIds(item.items, ids);
    }
}

// Compares whole sets, so a command missing from a menu fails as well as one the table does not
// give to it. An id that occurs twice in the same menu counts once.
TEST(CommandTable, EachMenuHoldsExactlyItsCommands) {
    const std::pair<unsigned, fw::MenuTable> menus[] = {
        {kMenu2, MainMenu()}, {kMenu4, PhraseModeMenu()}, {kMenu5, NoteModeMenu()}};
    for (const auto& [flag, table] : menus) {
        SCOPED_TRACE(flag);
        std::set<std::uint32_t> inMenu;
        CollectIds(table, inMenu);
        std::set<std::uint32_t> expected;
        for (const CommandRow& row : CommandTable())
            if (row.menus & flag)
                expected.insert(row.id);
        EXPECT_EQ(inMenu, expected);
    }
}

// Multisets keep repeated entries, so an accelerator listed twice shows up as a difference.
TEST(CommandTable, AcceleratorsAreTheTablesKeys) {
    using Entry = std::tuple<int, unsigned, std::uint32_t>;
    std::multiset<Entry> keys;
    for (const fw::AccelEntry& e : MainAccelerators())
        keys.insert({e.key, e.modifiers, e.command});
    std::multiset<Entry> expected;
    for (const CommandRow& row : CommandTable())
        for (const Key& key : row.keys)
            expected.insert({key.key, key.modifiers, row.id});
    EXPECT_EQ(keys, expected);
    // One command per key.
    std::set<std::pair<int, unsigned>> distinct;
    // The comparison above would accept two commands on the same key if the table had them too.
    // Insertion fails on the second use of a key and modifier pair, whatever its command.
    for (const auto& [key, modifiers, id] : keys)
        EXPECT_TRUE(distinct.insert({key, modifiers}).second) << key << " " << modifiers;
}

TEST(CommandTable, ToolbarsAndKeyBindingsSendTheTablesCommands) {
    std::set<std::uint32_t> buttons;
    // Leaves out zero entries and the ids from IDC_STAGE to IDC_TEMPO, both ends included, which
    // have no row in the table.
    for (std::uint32_t id : MainToolbarButtons())
        if (id != 0 && (id < IDC_STAGE || id > IDC_TEMPO))
            buttons.insert(id);
    for (std::uint32_t id : TupletToolbarButtons())
        buttons.insert(id);
    std::set<std::uint32_t> expected;
    for (const CommandRow& row : CommandTable())
        if (row.toolbar)
            expected.insert(row.id);
    EXPECT_EQ(buttons, expected);

    const KeyBindingCommands bindings = InitKeyBindingCommands();
    std::map<int, std::uint32_t> byIndex;
    for (const CommandRow& row : CommandTable())
        if (row.binding >= 0)
            byIndex[row.binding] = row.id;
    // Walks every index, not just those with a row, so an index the table does not name must
    // report that it is unbound.
    for (int i = 0; i < kMidiKeyBindingCount; ++i) {
        std::uint32_t command = 0;
        const bool bound = GetKeyBindingCommand(bindings, i, command);
        EXPECT_EQ(bound, byIndex.count(i) == 1) << i;
        if (bound) {
            EXPECT_EQ(command, byIndex[i]) << i;
        }
    }
}

TEST(CommandTable, PromptsAndTooltipsAreTheStringTables) {
    // Must come first, because the lookups below read the strings it loads.
    LoadProgramStrings();
    for (const CommandRow& row : CommandTable()) {
        if (row.text) {
            EXPECT_EQ(fw::LoadString(row.id), row.text) << row.id;
        }
    }
    // The table has a row for the first of these ids only, so all eight are checked here.
    for (std::uint32_t id = ID_FILE_MRU_FILE1; id <= ID_FILE_MRU_FILE8; ++id)
        EXPECT_EQ(fw::LoadString(id), "Open this document") << id;
    // Commands whose prompt is none show nothing of their own.
    for (std::uint32_t id : {ID_GAME_NEXTSTAGE, ID_OPTIONS_NOTEMODE, ID_HELP_SHOWTOOLTIPS})
        EXPECT_EQ(fw::LoadString(id), "") << id;
}

} // namespace
