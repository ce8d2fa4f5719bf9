// The localiser on a machine without generated locales: the language chosen from the
// setting or the environment, the catalogue found in locales/, and the .mo reader itself.
#include "config/GTLocale.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <random>

#include "config/MoFile.h"
#include "support/Process.h"
#include "support/Settings.h"

namespace fs = std::filesystem;
using ::testing::HasSubstr;
using ::testing::Not;

namespace {

// Sets (or, with nothing, removes) locale variables for one test and puts them back.
class LocaleEnv {
  public:
    // All four variables are saved and unset first, so any variable the map leaves out, or maps to
    // nullopt, is absent during the test instead of being inherited from the runner.
    explicit LocaleEnv(const std::map<std::string, std::optional<std::string>>& vars) {
        for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG", "LANGUAGE"}) {
            const char* old = std::getenv(name);
            saved_[name] = old ? std::optional<std::string>(old) : std::nullopt;
            ::unsetenv(name);
        }
        // The third argument, 1, makes setenv overwrite; only entries that hold a value are set.
        for (const auto& [name, value] : vars)
            if (value) ::setenv(name.c_str(), value->c_str(), 1);
    }
    // Puts each saved value back and unsets any variable that was not set before, so the process
    // environment ends as it began.
    ~LocaleEnv() {
        for (const auto& [name, value] : saved_)
            if (value)
                ::setenv(name.c_str(), value->c_str(), 1);
            else
                ::unsetenv(name.c_str());
    }

  private:
    std::map<std::string, std::optional<std::string>> saved_;
};

// Runs the test from another working folder, where its own locales/ lives.
class WorkingFolder {
  public:
    // Changes the process's current folder, which every relative path, locales/ included, is
    // resolved against until this object is destroyed.
    explicit WorkingFolder(const fs::path& dir) : old_(fs::current_path()) { fs::current_path(dir); }
    ~WorkingFolder() { fs::current_path(old_); }

  private:
    fs::path old_;
};

// Compiles a one-language catalogue with msgfmt into dir/locales/<folder>/LC_MESSAGES/ondrel.mo.
fs::path Catalogue(const fs::path& dir, const std::string& folder, const std::string& entries,
                   const std::string& endianness = "little") {
    // The .po file is written beside locales/, not inside it, so it never sits where a catalogue
    // is looked for.
    const fs::path lc = dir / "locales" / folder / "LC_MESSAGES";
    fs::create_directories(lc);
    const fs::path po = dir / (folder + ".po");
    // The leading empty msgid carries the header with the UTF-8 charset that msgfmt needs for
    // non-ASCII text; the entries follow as given.
    std::ofstream(po) << "msgid \"\"\nmsgstr \"Content-Type: text/plain; charset=UTF-8\\n\"\n\n" << entries;
    // Needs the gettext msgfmt tool on the path; if it fails, this throws with its error output so
    // the test stops with the reason.
    auto r =
        RunProcess({"msgfmt", "--endianness=" + endianness, "-o", (lc / "ondrel.mo").string(), po.string()});
    if (r.status != 0) throw std::runtime_error("msgfmt: " + r.err);
    return lc / "ondrel.mo";
}

std::string ReadBytes(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    // Reads the whole file in binary mode so the .mo bytes reach the parser unchanged.
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

TEST(GTLocaleTest, ChoosingTheLanguage) {
    using Env = std::map<std::string, std::optional<std::string>>;
    struct Case {
        std::vector<std::string> argv;
        Env env;
        const char* language;
        const char* logged;
        const char* why;
    };
    // The cases set the order of precedence: the locale setting comes before any variable, LC_ALL
    // and LC_MESSAGES come before LANG, only the first entry of a LANGUAGE list counts, and
    // en_GB.UTF-8 is used for anything unmapped, for the C locale and for no locale at all.
    // Encodings and modifiers such as .UTF-8 and @latin are dropped before the look-up.
    const Case cases[] = {
        {{"--locale=de_CH"},
         {},
         "de_DE.UTF-8",
         "[DEBUG] You requested to load following locale de_CH\n",
         "setting mapped through the table"},
        {{"--locale=fr_FR.UTF-8"},
         {},
         "fr_FR.UTF-8",
         "[DEBUG] Your locale is mapped on locale : \"fr_FR.UTF-8\".\n",
         "an encoding in the setting is ignored for the look-up"},
        {{"--locale=en_029"},
         {},
         "en_GB.UTF-8",
         "[DEBUG] Your locale is mapped on locale : \"en_GB.UTF-8\".\n",
         "Caribbean English"},
        {{"--locale=es_MX"},
         {{"LC_ALL", "fr_FR.UTF-8"}},
         "es_ES.UTF-8",
         "You requested to load following locale es_MX",
         "the setting wins over the system"},
        {{"--locale=pt_BR"},
         {},
         "en_GB.UTF-8",
         "[WARNING] Unable to map your locale. Using fallback locale : \"en_GB.UTF-8\".\n",
         "unknown: the fallback"},
        {{},
         {{"LC_ALL", "fr_CA.UTF-8"}},
         "fr_FR.UTF-8",
         "[DEBUG] Your detected locale name is \"fr_CA\".\n",
         "from the system"},
        {{},
         {{"LANG", "es_AR.UTF-8@latin"}},
         "es_ES.UTF-8",
         "[DEBUG] Your detected locale name is \"es_AR\".\n",
         "LANG with encoding and modifier"},
        {{},
         {{"LC_MESSAGES", "de_DE.UTF-8"}, {"LANG", "fr_FR.UTF-8"}},
         "de_DE.UTF-8",
         "\"de_DE\"",
         "the messages category before LANG"},
        {{}, {{"LANGUAGE", "en_AU:en"}}, "en_GB.UTF-8", "\"en_AU\"", "first of a LANGUAGE list"},
        {{}, {{"LC_ALL", "C.UTF-8"}}, "en_GB.UTF-8", "[WARNING] Unable to map your locale.", "the C locale"},
        {{}, {}, "en_GB.UTF-8", "[WARNING] Unable to map your locale.", "no locale at all"},
    };
    for (const auto& c : cases) {
        // Declared first in the loop body, so each case's environment is in place before the
        // localiser reads it and is restored before the next case.
        LocaleEnv env(c.env);
        Settings s("", c.argv);
        GTLocale gt(s.logs, s.config);
        EXPECT_EQ(gt.Language(), c.language) << c.why;
        EXPECT_THAT(s.log.str(), HasSubstr(c.logged)) << c.why;
        // Any mention of a catalogue would be a missing-catalogue warning; these cases test only
        // the choice of language, so the build's own locales/ must be reachable from the working
        // folder.
        EXPECT_THAT(s.log.str(), Not(HasSubstr("catalogue")))
            << c.why << ": the build's catalogues are found";
    }
}

TEST(GTLocaleTest, TranslatesFromTheBuildsCatalogues) {
    // An empty map clears all four variables, so only the configured locale decides the language.
    LocaleEnv env({});
    struct Case {
        const char* locale;
        const char* key;
        const char* text;
        const char* why;
    };
    const Case cases[] = {
        {"de_CH", "get-ready", "Mach dich bereit!", "German through Swiss German"},
        {"fr_CA", "round", "Manche", "French through Canadian French"},
        {"es_MX", "exit", "Salir", "Spanish"},
        {"en_US", "get-ready", "Get ready!", "English keys get English text too"},
        {"pt_BR", "press-player", "Press the player button", "the fallback language is English"},
        {"fr_FR", "no-such-key", "no-such-key", "a key without a translation comes back unchanged"},
        {"fr_FR", "Options: ", "Options : ", "a key with a trailing blank"},
        {"fr_FR", "", "", "the empty key is not the catalogue's header"},
        {"de_DE", "serverlist-header-GAMENAME", "Spielname", "a column of the list of network games"},
        {"es_ES", "serverlist-header-GAMECREATOR", "Creada por",
         "the network list's columns in every language"},
        {"en_GB", "serverlist-header-ID", "Id", "the first column"},
        {"fr_FR", "serverlist-header-GAMETYPE", "Jeu", "the last column"},
        {"en_GB", "scores-not-stored", "The results of this match could not be stored in the score database:",
         "the players are told when a match cannot be stored"},
    };
    for (const auto& c : cases) {
        Settings s("[SectionGlobals]\nlocale=" + std::string(c.locale) + "\n");
        GTLocale gt(s.logs, s.config);
        // lang returns the catalogue's text, or the key itself when there is no text; the empty
        // key gets an empty string back rather than the catalogue header.
        EXPECT_EQ(gt.lang(c.key), c.text) << c.why;
    }
}

TEST(GTLocaleTest, EveryCatalogueNamesEveryColumnOfTheNetworkGameList) {
    LocaleEnv env({});
    // Fails for any of the four catalogues that lacks one of the eight column titles or the scores
    // message, because lang then returns the key unchanged.
    for (const char* locale : {"en_GB", "fr_FR", "de_DE", "es_ES"}) {
        Settings s("[SectionGlobals]\nlocale=" + std::string(locale) + "\n");
        GTLocale gt(s.logs, s.config);
        for (const char* column :
             {"ID", "STATUS", "PLAYERS", "GAMENAME", "SERVERIP", "SERVERPORT", "GAMECREATOR", "GAMETYPE"}) {
            const std::string key = std::string("serverlist-header-") + column;
            EXPECT_NE(gt.lang(key), key) << locale;
        }
        EXPECT_NE(gt.lang("scores-not-stored"), "scores-not-stored") << locale;
    }
}

class GTLocaleFolderTest : public ::testing::Test {
  protected:
    // settings is declared before here, so it is built first and its temporary home exists when
    // here moves into it; here is destroyed first and moves back before that home is removed.
    // Swapping the two declarations breaks both steps.
    GTLocaleFolderTest() : here(settings.home.Path()) {}
    // fr_BE maps to fr_FR.UTF-8, so the folders tried are named after that language.
    Settings settings{"[SectionGlobals]\nlocale=fr_BE\n"};
    WorkingFolder here;
};

TEST_F(GTLocaleFolderTest, FolderNamesAreTriedFromFullToLanguageAlone) {
    const char* folders[] = {"fr_FR.UTF-8", "fr_FR", "fr.UTF-8", "fr"};
    // locales/ is removed before each compile so exactly one folder exists, and the text, tagged
    // with the folder's name, shows which one was read.
    for (const char* folder : folders) {
        fs::remove_all(settings.home.Path() / "locales");
        Catalogue(settings.home.Path(), folder,
                  "msgid \"round\"\nmsgstr \"Manche (" + std::string(folder) + ")\"\n");
        GTLocale gt(settings.logs, settings.config);
        EXPECT_EQ(gt.lang("round"), "Manche (" + std::string(folder) + ")");
    }
    // With several, the fullest name wins.
    Catalogue(settings.home.Path(), "fr_FR", "msgid \"round\"\nmsgstr \"from fr_FR\"\n");
    GTLocale gt(settings.logs, settings.config);
    EXPECT_EQ(gt.lang("round"), "from fr_FR");
}

TEST_F(GTLocaleFolderTest, MissingCatalogueFallsBackToEnglishThenToKeys) {
    Catalogue(settings.home.Path(), "en_GB", "msgid \"round\"\nmsgstr \"Round\"\n");
    {
        GTLocale gt(settings.logs, settings.config);
        // The language stays French even though the English catalogue supplies the texts.
        EXPECT_EQ(gt.Language(), "fr_FR.UTF-8");
        EXPECT_EQ(gt.lang("round"), "Round");
        EXPECT_THAT(settings.log.str(), HasSubstr("[WARNING] No translation catalogue for \"fr_FR.UTF-8\" in "
                                                  "locales. Using \"en_GB.UTF-8\" instead.\n"));
    }
    fs::remove_all(settings.home.Path() / "locales");
    settings.log.str("");
    // With no catalogue at all, even the English fallback is missing, so every key comes back as
    // itself.
    GTLocale gt(settings.logs, settings.config);
    EXPECT_EQ(gt.lang("round"), "round");
    EXPECT_THAT(settings.log.str(),
                HasSubstr("[WARNING] No translation catalogue for \"en_GB.UTF-8\" in locales. "
                          "Texts are shown untranslated.\n"));
}

TEST_F(GTLocaleFolderTest, DamagedCatalogueIsReportedAndTheNextFolderTried) {
    Catalogue(settings.home.Path(), "fr", "msgid \"round\"\nmsgstr \"Manche\"\n");
    fs::create_directories(settings.home.Path() / "locales/fr_FR/LC_MESSAGES");
    // fr_FR is tried before fr, so the damaged file is read first; it is reported as damaged and
    // the search goes on to fr instead of stopping there.
    std::ofstream(settings.home.Path() / "locales/fr_FR/LC_MESSAGES/ondrel.mo") << "not a catalogue";
    GTLocale gt(settings.logs, settings.config);
    EXPECT_EQ(gt.lang("round"), "Manche");
    EXPECT_THAT(settings.log.str(),
                HasSubstr("[ERROR] Translation catalogue locales/fr_FR/LC_MESSAGES/ondrel.mo is "
                          "damaged.\n"));
}

// --- The .mo reader ----------------------------------------------------------------

class MoFileTest : public ::testing::Test {
  protected:
    TempHome dir;
    // Covers a plain entry, a plural, an entry with a context, an empty translation and an escaped
    // newline, each of which the reader handles differently.
    const std::string entries =
        "msgid \"round\"\nmsgstr \"Manche\"\n\n"
        "msgid \"dart\"\nmsgid_plural \"darts\"\nmsgstr[0] \"fléchette\"\nmsgstr[1] \"fléchettes\"\n\n"
        "msgctxt \"menu\"\nmsgid \"exit\"\nmsgstr \"Quitter le menu\"\n\n"
        "msgid \"untranslated\"\nmsgstr \"\"\n\n"
        "msgid \"two\\nlines\"\nmsgstr \"deux\\nlignes\"\n";
};

TEST_F(MoFileTest, ReadsBothByteOrders) {
    for (const char* order : {"little", "big"}) {
        // The byte order also serves as the folder name, so the two catalogues sit in separate
        // folders.
        auto cat = MoFile::Load(Catalogue(dir.Path(), order, entries, order).string());
        ASSERT_TRUE(cat.has_value()) << order;
        EXPECT_EQ(cat->at("round"), "Manche") << order;
        EXPECT_EQ(cat->at("dart"), "fléchette") << order << ": plural entries under the singular";
        EXPECT_EQ(cat->at("two\nlines"), "deux\nlignes") << order;
        EXPECT_EQ(cat->count("exit"), 0u) << order << ": an entry with a context is not the plain key";
        EXPECT_EQ(cat->count("untranslated"), 0u) << order;
        EXPECT_EQ(cat->count(""), 0u) << order << ": the header is no translation";
    }
    // A file that cannot be opened yields an empty optional rather than an exception.
    EXPECT_FALSE(MoFile::Load((dir.Path() / "absent.mo").string()).has_value());
}

// Every cut of a real catalogue and random damage to it: the reader answers, never reads
// outside the bytes (the sanitizer build checks that side).
TEST_F(MoFileTest, MalformedBytesNeverBreakTheReader) {
    // ASSERT stops the test here if the intact catalogue does not parse, since every cut and
    // damaged copy below is made from these bytes.
    const std::string good = ReadBytes(Catalogue(dir.Path(), "fr", entries));
    ASSERT_TRUE(MoFile::Parse(good).has_value());
    // Tries every prefix from 0 bytes up to one byte short of the whole file; a prefix may still
    // parse, but it must not yield more entries than the bound.
    for (std::size_t len = 0; len < good.size(); ++len) {
        auto cat = MoFile::Parse(std::string_view(good).substr(0, len));
        if (cat) {
            EXPECT_LE(cat->size(), 4u);
        }
    }
    // The gettext .mo header is seven 32-bit fields, 28 bytes in all, so 27 bytes lack the last of
    // them and must be refused.
    EXPECT_FALSE(MoFile::Parse(std::string_view(good).substr(0, 27)).has_value()) << "a cut header";

    // A fixed seed makes the same 5000 damaged copies on every run.
    std::mt19937 gen(7);
    std::uniform_int_distribution<std::size_t> at(0, good.size() - 1);
    std::uniform_int_distribution<int> byte(0, 255);
    int parsed = 0;
    for (int i = 0; i < 5000; ++i) {
        std::string bad = good;
        // i % 4 cycles the number of overwritten bytes per copy from 1 to 4.
        for (int k = 0; k < 1 + i % 4; ++k) bad[at(gen)] = static_cast<char>(byte(gen));
        if (MoFile::Parse(bad)) ++parsed;
    }
    EXPECT_GT(parsed, 0) << "damage to the texts alone still leaves a catalogue";

    // Counts and offsets that point far outside the file.
    std::string huge = good;
    // In the .mo layout, bytes 8 to 11 hold the number of strings; setting them all to 0xff gives
    // a count whose tables cannot fit in the file.
    huge[8] = huge[9] = huge[10] = huge[11] = '\xff';
    EXPECT_FALSE(MoFile::Parse(huge).has_value());
    std::string far = good;
    // Bytes 12 to 15 hold the offset of the table of original strings; the catalogue was built
    // little-endian, so these bytes form 0x7fffffff, far past the end of the file.
    far[12] = far[13] = far[14] = '\xff';
    far[15] = '\x7f';
    EXPECT_FALSE(MoFile::Parse(far).has_value());
}

}  // namespace
