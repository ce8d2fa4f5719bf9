// Where the built-in data is read from: each folder from the first place that holds it
// (working folder, program folder, install prefix), and a clear fatal ending when one is
// found nowhere.
#include "config/DataDirs.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <sstream>

#include "config/CLogs.h"
#include "core/Exit.h"
#include "support/TempHome.h"

namespace fs = std::filesystem;
using ::testing::HasSubstr;
using ::testing::Not;

namespace {

// The file that makes a folder count as the program's own.
const std::map<std::string, std::string> kMarker = {
    {"images", "background.png"},
    {"fonts", "Purisa.ttf"},
    {"sounds", "beep1.ogg"},
    {"locales", "en_GB/LC_MESSAGES/ondrel.mo"},
};

// Creates the folder under root together with its marker file from kMarker, and that file is what
// makes a place count as holding the folder; at() throws for a folder name that is missing from
// the map.
void Hold(const fs::path& root, const std::string& folder) {
    const fs::path file = root / folder / kMarker.at(folder);
    fs::create_directories(file.parent_path());
    std::ofstream(file) << "x";
}

// Every test starts in an empty working folder of its own and leaves no choice behind.
class DataDirsTest : public ::testing::Test {
  protected:
    // old_ is taken from the current folder before the move, so the destructor can return to where
    // the test runner started.
    DataDirsTest() : old_(fs::current_path()) {
        fs::create_directories(cwd());
        fs::current_path(cwd());
    }
    // Moving back before the members are destroyed means the temporary home is not the current
    // folder when it is removed; Reset clears the located folders so the next test starts from the
    // bare working-folder names.
    ~DataDirsTest() override {
        fs::current_path(old_);
        DataDirs::Reset();
    }
    fs::path cwd() const { return home_.Path() / "work"; }
    fs::path prefix() const { return home_.Path() / "prefix/share/ondrel"; }
    // The working folder has an empty root, which keeps located paths relative; the program folder
    // and the install prefix get absolute roots inside the temporary home.
    std::vector<DataDirs::Place> places() const {
        return {{"working folder", {}},
                {"program folder", home_.Path() / "prefix/bin"},
                {"install prefix", prefix()}};
    }

    TempHome home_;
    fs::path old_;
    std::ostringstream log_;
    // Built after log_ because of declaration order, so every line the lookup logs lands in log_.
    CLogs logs_{log_};
};

TEST_F(DataDirsTest, EachFolderComesFromTheFirstPlaceHoldingIt) {
    struct Case {
        std::vector<std::string> inWorkingFolder;
        std::vector<std::string> bareInWorkingFolder;  // folders without the program's file
        std::map<std::string, std::string> expected;   // "" stands for the install prefix
        const char* why;
    };
    const Case cases[] = {
        {{"images", "fonts", "sounds", "locales"},
         {},
         {{"images", "images"}, {"fonts", "fonts"}, {"sounds", "sounds"}, {"locales", "locales"}},
         "a build folder: paths stay relative to the working folder, as before"},
        {{}, {}, {{"images", ""}, {"fonts", ""}, {"sounds", ""}, {"locales", ""}}, "started elsewhere"},
        {{},
         {"images", "sounds"},
         {{"images", ""}, {"fonts", ""}, {"sounds", ""}, {"locales", ""}},
         "someone else's images/ and sounds/ beside the user's files are not ours"},
        {{"locales"},
         {},
         {{"images", ""}, {"fonts", ""}, {"sounds", ""}, {"locales", "locales"}},
         "a catalogue folder in the working folder wins over the installed one"},
    };
    // All four folders are installed once under the prefix, so every case has a complete fallback
    // and only the working folder changes between cases.
    for (const auto& folder : {"images", "fonts", "sounds", "locales"}) Hold(prefix(), folder);
    for (const auto& c : cases) {
        // A fresh working folder: the process must move into the new one, not stay in the removed one.
        fs::current_path(old_);
        fs::remove_all(cwd());
        fs::create_directories(cwd());
        fs::current_path(cwd());
        for (const auto& f : c.inWorkingFolder) Hold(cwd(), f);
        // These folders exist but lack the marker file, so the lookup must pass over them.
        for (const auto& f : c.bareInWorkingFolder) fs::create_directories(cwd() / f);
        log_.str("");

        DataDirs::Locate(logs_, "WIKI", places());

        for (const auto& [folder, where] : c.expected) {
            // An empty entry means the prefix, whose path is absolute, for example
            // home/prefix/share/ondrel/fonts; a hit in the working folder returns just "fonts".
            const std::string expected = where.empty() ? (prefix() / folder).string() : where;
            EXPECT_EQ(DataDirs::Folder(folder), expected) << c.why;
            // For a working-folder hit, the log line gives the absolute path even though Folder
            // returns only the relative name.
            const std::string line =
                where.empty() ? "[DEBUG] Data folder " + folder + " : " + expected + " (install prefix)\n"
                              : "[DEBUG] Data folder " + folder + " : " + (cwd() / folder).string() +
                                    " (working folder)\n";
            EXPECT_THAT(log_.str(), HasSubstr(line)) << c.why;
        }
        // File joins the located folder and the file name with a slash, whichever place won.
        EXPECT_EQ(DataDirs::File("fonts", "Purisa.ttf"), DataDirs::Folder("fonts") + "/Purisa.ttf") << c.why;
    }
}

TEST_F(DataDirsTest, FolderFoundNowhereEndsStartUpNamingIt) {
    Hold(prefix(), "images");
    Hold(prefix(), "fonts");
    Hold(cwd(), "locales");
    // A folder without its marker is not found, so sounds is missing from all three places.
    fs::create_directories(prefix() / "sounds");  // present, but without the default sound

    try {
        DataDirs::Locate(logs_, "WIKI", places());
        FAIL() << "a missing data folder must end start-up";
    } catch (const ExitRequest& e) {
        EXPECT_EQ(e.Status(), 1);
    }
    // The fatal message lists every place tried, in order, with the working folder written as an
    // absolute path.
    const std::string looked = (cwd() / "sounds").string() + ", " +
                               (home_.Path() / "prefix/bin/sounds").string() + ", " +
                               (prefix() / "sounds").string();
    EXPECT_THAT(log_.str(),
                HasSubstr("[FATAL] Unable to load following dependancies :\n"
                          "[FATAL] Missing : data folder sounds (looked in " +
                          looked +
                          ")\n"
                          "[FATAL] Unable to run Ondrel without them. Please refer to the wiki : WIKI\n"));
    // Only missing folders are listed, and images was found under the prefix.
    EXPECT_THAT(log_.str(), Not(HasSubstr("Missing : data folder images")));
}

TEST_F(DataDirsTest, BeforeAnyLookupFoldersAreTheWorkingFolders) {
    // With Reset run after every fixture test and no lookup done yet, the names come back bare,
    // relative to the working folder.
    EXPECT_EQ(DataDirs::Folder("images"), "images");
    EXPECT_EQ(DataDirs::File("sounds", "beep1.ogg"), "sounds/beep1.ogg");
}

TEST(DataDirsPlaces, WorkingFolderThenProgramFolderThenItsPrefix) {
    const auto places = DataDirs::Places();
    ASSERT_GE(places.size(), 3u);
    // Reads the running test binary's path through Linux's /proc, so this test needs that file
    // system.
    const fs::path exeDir = fs::read_symlink("/proc/self/exe").parent_path();
    EXPECT_TRUE(places[0].root.empty());
    EXPECT_EQ(places[1].root, exeDir);
    // The third place is share/ondrel under the parent of the binary's folder, normalised so that
    // the ".." is gone.
    EXPECT_EQ(places[2].root, (exeDir / "../share/ondrel").lexically_normal());
}

}  // namespace
