// The texts a game module needs from the catalogues: its description in the game list,
// a label for every option and a title for every record, in each of the four languages.
#include <gtest/gtest.h>

#include <algorithm>

#include "config/GTLocale.h"
#include "core/GameModule.h"
#include "support/Settings.h"

namespace {

const char* const kGames[] = {"Shanghai", "Practice", "Killer"};

TEST(GameTexts, EveryLanguageDescribesTheGameAndLabelsItsOptions) {
    for (const char* locale : {"en_GB", "fr_FR", "de_DE", "es_ES"}) {
        Settings s("[SectionGlobals]\nlocale=" + std::string(locale) + "\n");
        GTLocale gt(s.logs, s.config);
        for (const char* game : kGames) {
            SCOPED_TRACE(std::string(locale) + " " + game);
            const GameModule* module = FindGameModule(game);
            ASSERT_NE(module, nullptr);
            const std::string description = gt.lang("Description-" + std::string(game));
            EXPECT_NE(description, "Description-" + std::string(game));
            EXPECT_GE(std::count(description.begin(), description.end(), '\n'), 3) << "several lines";
            for (const auto& [option, value] : module->GameOpts) {
                const std::string key = std::string(game) + "-" + option;
                EXPECT_NE(gt.lang(key), key);
            }
        }
    }
}

TEST(GameTexts, RecordTitlesAreTranslated) {
    // English titles may equal their keys; these two languages translate every one.
    for (const char* locale : {"de_DE", "es_ES"}) {
        Settings s("[SectionGlobals]\nlocale=" + std::string(locale) + "\n");
        GTLocale gt(s.logs, s.config);
        for (const char* game : kGames)
            for (const auto& [record, order] : FindGameModule(game)->GameRecords) {
                SCOPED_TRACE(std::string(locale) + " " + record);
                EXPECT_NE(gt.lang(record), record);
            }
    }
}

}  // namespace
