// The contract every registered game module must keep, checked over the whole registry
// so that a module added later is checked too.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <typeinfo>

#include "core/GameModule.h"
#include "support/RecordingHost.h"
#include "support/Settings.h"

namespace {

// Every registered module's name must be in this set, so a module with a new name fails the first
// test until the name is added here.
const std::set<std::string> kKnownNames{"321_Zlip", "Cricket",  "Ho_One",      "Kapital", "Killer",
                                        "Kinito",   "Practice", "Sample_game", "Shanghai"};

// Lookups must return the very module pointer from the registry, and each name may appear only
// once.
TEST(GameRegistryTest, ModulesAreFoundByTheirOwnNameOnly) {
    ASSERT_FALSE(GameModules().empty());
    std::set<std::string> seen;
    for (const GameModule* m : GameModules()) {
        EXPECT_TRUE(kKnownNames.count(m->name)) << m->name << " is not one of the game names";
        EXPECT_TRUE(seen.insert(m->name).second) << m->name << " is registered twice";
        EXPECT_EQ(FindGameModule(m->name), m);
    }
    // The registry is sorted by plain std::string comparison, so "321_Zlip" comes before every
    // name that starts with a letter.
    EXPECT_TRUE(std::is_sorted(GameModules().begin(), GameModules().end(),
                               [](const GameModule* a, const GameModule* b) { return a->name < b->name; }));
    EXPECT_EQ(FindGameModule("Football"), nullptr) << "named by the fallback game list, but no module";
    // Matching is case-sensitive: "sample_game" differs from "Sample_game" only in case and finds
    // nothing.
    EXPECT_EQ(FindGameModule("sample_game"), nullptr) << "names are exact";
    EXPECT_EQ(FindGameModule(""), nullptr);
}

// Each module is given two players and a game built from its own defaults, and every field the
// game copies from the module must match.
TEST(GameRegistryTest, EveryModuleKeepsTheContract) {
    Settings settings;
    RecordingHost host;
    for (const GameModule* m : GameModules()) {
        SCOPED_TRACE(m->name);
        EXPECT_EQ(m->nbdarts, 3);
        EXPECT_EQ(m->Headers.size(), 7u) << "seven columns";
        EXPECT_FALSE(m->GameLogo.empty());
        for (const auto& [record, order] : m->GameRecords)
            EXPECT_TRUE(order == "DESC" || order == "ASC") << record << ": " << order;
        // A failed ASSERT here returns from the whole test, so modules after a broken one are not
        // checked in that run.
        ASSERT_TRUE(m->MakePlayer && m->MakeGame);

        PlayerList players;
        for (int i = 0; i < 2; ++i) players.Add(m->MakePlayer(i, 2, settings.config, Resolution{}));
        // Every record of the module starts at the text "0", in the module's order.
        std::vector<std::string> statNames;
        // Stats is read in its iteration order, which must match the order of GameRecords, and
        // each value must start at the text "0".
        for (const auto& [name, value] : players[0].Stats) {
            statNames.push_back(name);
            EXPECT_EQ(value, Value(std::string("0"))) << name;
        }
        std::vector<std::string> recordNames;
        for (const auto& [name, order] : m->GameRecords) recordNames.push_back(name);
        EXPECT_EQ(statNames, recordNames);

        // The back-up copies must keep the module's own record type, or As<T>() fails after a restore.
        PlayerList copy = players;
        EXPECT_EQ(typeid(copy[1]), typeid(players[1])) << "CPlayerExtended must override Clone()";

        auto game = m->MakeGame(host, m->name, 2, m->GameOpts, settings.config, settings.logs);
        ASSERT_TRUE(game);
        EXPECT_EQ(game->GameChoice, m->name);
        EXPECT_EQ(game->nbplayers, 2);
        EXPECT_EQ(game->nbdarts, m->nbdarts);
        EXPECT_EQ(game->GameLogo, m->GameLogo);
        EXPECT_EQ(game->GameRecords, m->GameRecords);
        // A newly made game has not yet taken a back-up, and its random source does not come from
        // the network.
        EXPECT_FALSE(game->BackUpPlayer.has_value());
        EXPECT_FALSE(game->RandomIsFromNet);
    }
}

}  // namespace
