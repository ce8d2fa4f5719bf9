// Sounds on the dummy audio driver (chunks really play, in real time) and speech
// through a stand-in synthesiser that records its arguments.
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <thread>

#include "ScreenWorld.h"
#include "core/Clock.h"

namespace {

using namespace std::chrono_literals;

// Sample lengths of the chunks playing now: each test sound has its own length.
std::multiset<Uint32> Playing() {
    // Mix_AllocateChannels(-1) only reads the channel count. alen is the loaded chunk's length in
    // bytes, distinct for each fixture sound, and a multiset keeps a sound that plays twice as two
    // entries.
    std::multiset<Uint32> lengths;
    for (int ch = 0; ch < Mix_AllocateChannels(-1); ++ch)
        if (Mix_Playing(ch)) lengths.insert(Mix_GetChunk(ch)->alen);
    return lengths;
}

// The length the mixer gives that sound file once loaded.
Uint32 LengthOfFile(const fs::path& file) {
    // Loading the file again gives the length after the mixer's conversion to its output format,
    // which is what alen holds while the sound plays; a file that fails to load gives 0.
    ChunkPtr c(Mix_LoadWAV(file.c_str()));
    return c ? c->alen : 0;
}
Uint32 LengthOf(const std::string& id) {
    // The path is relative to the working folder, that is, the WorkDir fixtures.
    return LengthOfFile(fs::path("sounds") / (id + ".ogg"));
}

// A stand-in for espeak: writes its own path and every argument, one per line.
fs::path WriteStandIn(const fs::path& dir) {
    fs::create_directories(dir);
    const fs::path script = dir / "espeak";
    // The script writes args.txt through a temporary file and a rename, so SpokenArgs, which waits
    // only for the file to exist, never reads half of it. The pid file is written before args.txt,
    // so it is complete once the arguments are.
    std::ofstream(script)
        << "#!/bin/sh\n"
           "out=\"$(dirname \"$0\")/args.txt\"\n"
           "echo $$ > \"$(dirname \"$0\")/pid\"\n"
           "{ printf '%s\\n' \"$0\"; for a in \"$@\"; do printf '%s\\n' \"$a\"; done; } > \"$out.tmp\"\n"
           "mv \"$out.tmp\" \"$out\"\n";
    // Owner execute permission is what lets the program run the script.
    fs::permissions(script, fs::perms::owner_all | fs::perms::group_read | fs::perms::others_read);
    return script;
}

// The lines the stand-in wrote; empty when it did not run within two seconds.
std::vector<std::string> SpokenArgs(const fs::path& dir) {
    const fs::path file = dir / "args.txt";
    // At most 200 waits of 10 ms, two seconds in all; if the file never comes, the stream fails to
    // open and the vector stays empty.
    for (int i = 0; i < 200 && !fs::exists(file); ++i) std::this_thread::sleep_for(10ms);
    std::vector<std::string> lines;
    std::ifstream in(file);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// The state letter of a process ('Z' for one that ended and was not collected); 0 when gone.
char ProcessState(pid_t pid) {
    // A stat line reads "pid (name) state ...", and the name itself may hold spaces or
    // parentheses, so the last ')' is the one searched for. Example: "1234 (sh) Z 1" has ')' at
    // index 8, so the state is text[10], 'Z'. An unreadable or too short line gives 0.
    std::ifstream stat(fs::path("/proc") / std::to_string(pid) / "stat");
    std::string text;
    if (!std::getline(stat, text)) return 0;
    const auto close = text.rfind(')');
    return close == std::string::npos || close + 2 >= text.size() ? 0 : text[close + 2];
}

class SoundTest : public ::testing::Test {
  protected:
    // Members are built in declaration order, so speechDir exists before world receives its path,
    // and world is destroyed before that folder is removed.
    SoundTest() : world({"--espeakpath=" + (speechDir.Path() / "espeak").string()}) {}
    void SetUp() override {
        TheClock().SetManual(true);
        ASSERT_TRUE(world.S().AudioOn());
        // Silences anything started while the world was built and drops the start-up log, so each
        // test sees only what it caused itself.
        Mix_HaltChannel(-1);
        world.ClearLog();
    }
    void TearDown() override {
        Mix_HaltChannel(-1);
        TheClock().SetManual(false);
    }
    CScreen& S() { return world.S(); }

    TempDir speechDir;
    ScreenWorld world;
};

TEST(SoundVolume, FactorIsTheVolumeRoundedToOneDecimal) {
    // Every step of five is listed because the halfway values (15, 25, 45, 85, and so on) do not
    // all go the same way.
    const std::pair<int, double> table[] = {{0, 0.0},  {5, 0.1},  {10, 0.1}, {15, 0.1}, {20, 0.2}, {25, 0.2},
                                            {30, 0.3}, {35, 0.3}, {40, 0.4}, {45, 0.5}, {50, 0.5}, {55, 0.6},
                                            {60, 0.6}, {65, 0.7}, {70, 0.7}, {75, 0.8}, {80, 0.8}, {85, 0.8},
                                            {90, 0.9}, {95, 0.9}, {100, 1.0}};
    for (const auto& [volume, factor] : table)
        EXPECT_DOUBLE_EQ(CScreen::VolumeFactor(volume), factor) << volume;
}

TEST(SoundVolume, StartsFromTheSettingWithinZeroToHundred) {
    const std::pair<const char*, int> table[] = {
        {"--soundvolume=45", 45},
        {"--soundvolume=loud", 50},  // not a whole number
        {"--soundvolume=150", 100},  // a percentage, kept within 0..100
        {"--soundvolume=-3", 0},
    };
    for (const auto& [option, volume] : table) {
        // Each option builds a whole new world, with its own fixture folder, settings and screen.
        ScreenWorld w({option});
        EXPECT_EQ(w.S().SoundVolume, volume) << option;
    }
}

TEST_F(SoundTest, ChunksPlayAtTheRoundedVolume) {
    struct Case {
        // mixerVolume is the mixer's top level of 128 times the rounded factor: 0.5 × 128 = 64,
        // 0.8 × 128 = 102.4, which becomes 102.
        int volume, mixerVolume;
        const char* why;
    } cases[] = {
        {45, 64, "0.45 rounds up to 0.5"},
        {85, 102, "0.85 is a little below, 0.8"},
        {100, 128, "full volume"},
        {0, 0, "silent but started"},
    };
    for (const auto& c : cases) {
        Mix_HaltChannel(-1);
        S().SoundVolume = c.volume;
        ASSERT_TRUE(S().PlaySound("beep1")) << c.why;
        int found = 0;
        for (int ch = 0; ch < Mix_AllocateChannels(-1); ++ch)
            if (Mix_Playing(ch)) {
                // Passing -1 to Mix_VolumeChunk reads the chunk's volume without setting it.
                EXPECT_EQ(Mix_VolumeChunk(Mix_GetChunk(ch), -1), c.mixerVolume) << c.why;
                ++found;
            }
        // Exactly one playing channel shows the read came from this call, and that volume 0 still
        // starts the chunk.
        EXPECT_EQ(found, 1) << c.why;
    }
}

TEST_F(SoundTest, MissingSoundFallsBackToTheDefaultWithTheWarning) {
    EXPECT_TRUE(S().PlaySound("nosuch"));
    EXPECT_EQ(Playing(), std::multiset<Uint32>{LengthOf("beep1")});
    EXPECT_EQ(world.Log(), "[WARNING] Unable to load this audio file : nosuch.ogg, playing default beep !\n");

    Mix_HaltChannel(-1);
    world.ClearLog();
    // With false as the second argument there is no fallback: the call returns false, nothing
    // plays and nothing is logged.
    EXPECT_FALSE(S().PlaySound("nosuch", false));
    EXPECT_TRUE(Playing().empty());
    EXPECT_EQ(world.Log(), "");

    // A file that is no sound: false, and the WARNING naming the path.
    std::ofstream("sounds/broken.ogg") << "not a sound";
    // A file that exists but will not decode returns false with no default beep, unlike a missing
    // one, and the warning names the full relative path.
    EXPECT_FALSE(S().PlaySound("broken"));
    EXPECT_EQ(world.Log(), "[WARNING] Unable to load audio while trying to play file : sounds/broken.ogg\n");
}

TEST_F(SoundTest, SoundsStartedTogetherPlayTogether) {
    EXPECT_TRUE(S().PlaySound("double"));
    EXPECT_TRUE(S().PlaySound("triple"));
    // Two chunks on separate channels at once; the second does not stop the first.
    EXPECT_EQ(Playing(), (std::multiset<Uint32>{LengthOf("double"), LengthOf("triple")}));
}

TEST_F(SoundTest, VolumeStepsAreClampedAndAnswered) {
    struct Case {
        int from;
        const char* key;
        int to;
    } cases[] = {
        {100, "VOLUME-UP", 100}, {0, "-", 0},    {50, "+", 55},
        {50, "VOLUME-DOWN", 45}, {97, "+", 100}, {3, "VOLUME-DOWN", 0},
    };
    for (const auto& c : cases) {
        Mix_HaltChannel(-1);
        world.ClearLog();
        S().SoundVolume = c.from;
        EXPECT_TRUE(S().AdjustVolume(c.key));
        EXPECT_EQ(S().SoundVolume, c.to) << c.from << " " << c.key;
        EXPECT_EQ(world.Log(), "[DEBUG] Volume level is now " + std::to_string(c.to) + "\n");
        EXPECT_EQ(Playing(), std::multiset<Uint32>{LengthOf("beep1")}) << "the default sound as feedback";
    }
}

TEST_F(SoundTest, HitSoundsByKind) {
    // Both bulls share one sound; a D or T prefix picks double or triple, and a single falls to
    // the default beep.
    const std::pair<const char*, const char*> table[] = {
        {"SB", "bullseye"}, {"DB", "bullseye"}, {"D5", "double"}, {"T20", "triple"}, {"S20", "beep1"},
    };
    for (const auto& [hit, sound] : table) {
        Mix_HaltChannel(-1);
        S().Sound4Touch(hit);
        EXPECT_EQ(Playing(), std::multiset<Uint32>{LengthOf(sound)}) << hit;
    }
    fs::remove("sounds/triple.ogg");
    Mix_HaltChannel(-1);
    S().Sound4Touch("T1");
    EXPECT_EQ(Playing(), std::multiset<Uint32>{LengthOf("beep1")})
        << "a missing file falls back to the default";
}

TEST_F(SoundTest, PlayersOwnSoundThenSpeechThenTheDefault) {
    // 1. A file named after the player in the user's sounds folder.
    WriteSound(world.Home() / ".ondrel/sounds/Bob.ogg", 2300);
    WriteStandIn(speechDir.Path());
    S().SoundStartRound("Bob");
    EXPECT_EQ(Playing(), std::multiset<Uint32>{LengthOfFile(world.Home() / ".ondrel/sounds/Bob.ogg")});
    // Leaves time for a speech process, had one started, to write args.txt before its absence is
    // checked.
    std::this_thread::sleep_for(100ms);
    EXPECT_FALSE(fs::exists(speechDir.Path() / "args.txt")) << "no speech when the file played";

    // 2. No file: the name is spoken, and nothing is played.
    Mix_HaltChannel(-1);
    S().SoundStartRound("Alice");
    // The expected arguments are the script's own path, amplitude 100 (the volume here), speed
    // 100, voice fr, and the name with quotation marks added, as one argument.
    EXPECT_EQ(SpokenArgs(speechDir.Path()),
              (std::vector<std::string>{(speechDir.Path() / "espeak").string(), "-a", "100", "-s", "100",
                                        "-v", "fr", "\"Alice\""}));
    EXPECT_TRUE(Playing().empty());
    EXPECT_EQ(world.Log(), "");

    // 3. No file and no synthesiser: the default sound, and nothing logged.
    fs::remove(speechDir.Path() / "espeak");
    Mix_HaltChannel(-1);
    S().SoundStartRound("Carol");
    EXPECT_EQ(Playing(), std::multiset<Uint32>{LengthOf("beep1")});
    EXPECT_EQ(world.Log(), "");
}

TEST_F(SoundTest, NameThatIsNoPlainFileNameGoesStraightToSpeech) {
    // Names come from other machines in a network match. "../evil" would reach
    // ~/.ondrel/evil.ogg; it is spoken instead.
    WriteSound(world.Home() / ".ondrel/evil.ogg", 2300);
    WriteSound(world.Home() / ".ondrel/sounds/...ogg", 2300);
    WriteStandIn(speechDir.Path());
    for (const char* name : {"../evil", "..", "a/b"}) {
        // Removing the previous output makes SpokenArgs wait for this name's run instead of
        // reading the last one.
        fs::remove(speechDir.Path() / "args.txt");
        Mix_HaltChannel(-1);
        S().SoundStartRound(name);
        EXPECT_TRUE(Playing().empty()) << name;
        const auto args = SpokenArgs(speechDir.Path());
        ASSERT_EQ(args.size(), 8u) << name;
        EXPECT_EQ(args.back(), "\"" + std::string(name) + "\"");
    }
    EXPECT_TRUE(CScreen::IsPlainName("Bob"));
    // Spaces, dots and accented letters are allowed; "." and the empty name are not.
    EXPECT_TRUE(CScreen::IsPlainName("J.-P. Éric"));
    EXPECT_FALSE(CScreen::IsPlainName("."));
    EXPECT_FALSE(CScreen::IsPlainName(""));
}

TEST_F(SoundTest, SpeechIsOneArgumentNeverAShellLineAndLeavesNoZombie) {
    WriteStandIn(speechDir.Path());
    S().SoundVolume = 35;
    // The text holds shell syntax. The argument list shows it arrives whole, with quotation marks
    // added, and no "pwned" file in the working folder shows that nothing expanded it.
    const std::string text = "-x $(touch pwned) \"; rm -rf /";
    EXPECT_TRUE(S().Speech(text));
    const auto args = SpokenArgs(speechDir.Path());
    EXPECT_EQ(args, (std::vector<std::string>{(speechDir.Path() / "espeak").string(), "-a", "35", "-s", "100",
                                              "-v", "fr", "\"" + text + "\""}));
    EXPECT_FALSE(fs::exists("pwned"));

    // The program does not wait for speech; the ended process is collected later.
    pid_t pid = 0;
    // The pid file is already complete here, since the script writes it before args.txt, which
    // SpokenArgs has waited for.
    std::ifstream(speechDir.Path() / "pid") >> pid;
    ASSERT_GT(pid, 0);
    // Speech is not waited for, so the ended process stays a zombie ('Z') for up to three seconds
    // of polling, until UpdateScreen collects it and its /proc entry disappears.
    for (int i = 0; i < 300 && ProcessState(pid) != 'Z'; ++i) std::this_thread::sleep_for(10ms);
    ASSERT_EQ(ProcessState(pid), 'Z') << "the stand-in should have ended by now";
    S().UpdateScreen();
    EXPECT_EQ(ProcessState(pid), 0) << "collected";
}

// Only a file that exists but cannot be run logs anything; an empty path, a missing file and a
// folder all give false silently.
TEST(Speech, FailuresAreSilentUnlessTheProgramCannotStart) {
    TempDir dir;
    fs::create_directories(dir.Path() / "folder");
    std::ofstream(dir.Path() / "plain") << "#!/bin/sh\n";
    struct Case {
        std::string path;
        std::string log;
        const char* why;
    } cases[] = {
        {"", "", "empty setting"},
        {(dir.Path() / "missing").string(), "", "no such file"},
        {(dir.Path() / "folder").string(), "", "a folder is no program"},
        {(dir.Path() / "plain").string(), "[WARNING] Problem trying to use espeak : Permission denied\n",
         "a file that cannot be run"},
    };
    for (const auto& c : cases) {
        ScreenWorld w({"--espeakpath=" + c.path});
        // Drops whatever the world logged at start, so only the Speech call's output is compared.
        w.ClearLog();
        EXPECT_FALSE(w.S().Speech("Bob")) << c.why;
        EXPECT_EQ(w.Log(), c.log) << c.why;
    }
}

TEST_F(SoundTest, WinnerAnnouncement) {
    // The winner sound, two seconds, then the winner's own sound, or speech, or "you".
    const auto start = TheClock().NowMs();
    // On the manual clock the two-second pause moves the clock by exactly 2000 ms, so both chunks
    // are still playing when checked.
    S().SoundEndGame("Zoe");  // no own sound, no synthesiser
    EXPECT_EQ(TheClock().NowMs() - start, 2000);
    EXPECT_EQ(Playing(), (std::multiset<Uint32>{LengthOf("winneris"), LengthOf("you")}));

    Mix_HaltChannel(-1);
    WriteStandIn(speechDir.Path());
    // With a synthesiser present, the name is spoken in place of the "you" sound.
    S().SoundEndGame("Zoe");
    EXPECT_EQ(Playing(), std::multiset<Uint32>{LengthOf("winneris")});
    EXPECT_EQ(SpokenArgs(speechDir.Path()).back(), "\"Zoe\"");
}

TEST_F(SoundTest, WelcomeDartFliesTenStepsOfTwoFramesThenTheMessage) {
    const auto start = TheClock().NowMs();
    S().NiceShot("Welcome!");
    // x = -233, -133, ..., 667 on a 1000-wide window: 10 steps of two 20 ms frames, then 3 s.
    EXPECT_EQ(TheClock().NowMs() - start, 10 * 2 * 20 + 3000);
    EXPECT_EQ(Playing(), std::multiset<Uint32>{LengthOf("niceshot")});
    // The band spans the window's full width from y 300 to 400. White at 210 over (40, 60, 80)
    // gives (217, 220, 224). The probes just left and right of it fall off a 1000-wide canvas and
    // are skipped, so only the rows above and below are checked against the background.
    EXPECT_TRUE(
        RectIs(S().Canvas(), 0, 300, 1000, 100, Blend(Rgb{255, 255, 255}, kBackground, 210), kBackground));
}

TEST(SoundOff, NoAudioDeviceMeansSilenceAndOneWarning) {
    const char* old = std::getenv("SDL_AUDIODRIVER");
    const std::string saved = old ? old : "";
    ::setenv("SDL_AUDIODRIVER", "no-such-driver", 1);
    ScreenWorld w;
    ::setenv("SDL_AUDIODRIVER", saved.c_str(), 1);
    EXPECT_FALSE(w.S().AudioOn());
    const std::string log = w.Log();
    const std::string warning = "[WARNING] Unable to start the sound system, playing without sound : ";
    ASSERT_NE(log.find(warning), std::string::npos) << log;
    w.ClearLog();
    // Without audio even the fallback fails, so both calls return false.
    EXPECT_FALSE(w.S().PlaySound("beep1"));
    EXPECT_FALSE(w.S().PlaySound("nosuch"));
    w.S().Sound4Touch("T20");
    EXPECT_TRUE(w.S().AdjustVolume("+"));
    // The volume still changes and logs, and the start-up warning is not repeated by the sounds
    // that failed.
    EXPECT_EQ(w.Log(), "[DEBUG] Volume level is now 100\n") << "said once, at start";
}

// A decoded sound is kept: a file changed on disk afterwards does not change what plays.
// A damaged sound of the user's folder gives way to the built-in one with a WARNING.
TEST_F(SoundTest, DecodedSoundsAreKeptAndDamagedOwnSoundsFallBack) {
    // The length is taken before the file is overwritten with a 300 ms sound, so a replay of the
    // new file would show as a different length.
    const Uint32 doubleLength = LengthOf("double");
    ASSERT_TRUE(S().PlaySound("double"));
    const std::size_t cached = S().CachedSounds();
    WriteSound("sounds/double.ogg", 300);
    Mix_HaltChannel(-1);
    ASSERT_TRUE(S().PlaySound("double"));
    EXPECT_EQ(Playing(), std::multiset<Uint32>{doubleLength}) << "played from the cache";
    // An unchanged count shows the second play decoded nothing new.
    EXPECT_EQ(S().CachedSounds(), cached);

    Mix_HaltChannel(-1);
    const fs::path mine = world.Home() / ".ondrel/sounds/triple.ogg";
    fs::create_directories(mine.parent_path());
    // The content starts like a WAV header but is no sound, so the user's copy fails to decode and
    // the built-in triple plays instead.
    std::ofstream(mine, std::ios::binary) << "RIFF not a sound";
    world.ClearLog();
    EXPECT_TRUE(S().PlaySound("triple"));
    EXPECT_EQ(Playing(), std::multiset<Uint32>{LengthOf("triple")});
    EXPECT_TRUE(
        world.Log().find("[WARNING] Unable to load audio while trying to play file : " + mine.string() +
                         ", playing the built-in sounds/triple.ogg instead") != std::string::npos)
        << world.Log();
}

// Speech still running when the program ends is ended with it.
TEST(Speech, ProcessesStillSpeakingEndWithTheScreen) {
    TempDir dir;
    const fs::path script = dir.Path() / "espeak";
    // The pid goes through a temporary file and a rename so it is never read half-written, and
    // exec keeps that same pid for the 30-second sleep.
    std::ofstream(script) << "#!/bin/sh\necho $$ > \"$(dirname \"$0\")/pid.tmp\"\n"
                             "mv \"$(dirname \"$0\")/pid.tmp\" \"$(dirname \"$0\")/pid\"\nexec sleep 30\n";
    fs::permissions(script, fs::perms::owner_all);
    auto w = std::make_unique<ScreenWorld>(std::vector<std::string>{"--espeakpath=" + script.string()});
    ASSERT_TRUE(w->S().Speech("Bob"));
    for (int i = 0; i < 300 && !fs::exists(dir.Path() / "pid"); ++i) std::this_thread::sleep_for(10ms);
    pid_t pid = 0;
    std::ifstream(dir.Path() / "pid") >> pid;
    ASSERT_GT(pid, 0);
    ASSERT_NE(ProcessState(pid), 0) << "still speaking";
    // Destroying the world destroys the screen, which must end and collect the still-running
    // process.
    w.reset();
    EXPECT_EQ(ProcessState(pid), 0) << "ended and collected with the screen";
    // Cleanup only: a process that outlived the screen is killed so it does not linger after the
    // test.
    if (ProcessState(pid) != 0) ::kill(pid, SIGKILL);
}

}  // namespace
