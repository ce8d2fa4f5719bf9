// The calibration wizard and the port menu on the real screen and input manager, with a
// pseudo-terminal as the board sending raw codes and key presses pushed as SDL delivers
// them; the ring-sector primitive the drawn board is made of.
#include <gmock/gmock.h>

#include <atomic>
#include <cmath>
#include <numbers>
#include <thread>
#include <variant>

#include "../input/PtyBoard.h"
#include "MenuWorld.h"
#include "core/Exit.h"

using ::testing::HasSubstr;
using ::testing::Not;

namespace {

class WizardTest : public ::testing::Test {
  protected:
    void SetUp() override { TheClock().SetManual(true); }
    void TearDown() override { TheClock().SetManual(false); }
};

Rgb At(SDL_Surface* s, double cx, double cy, double r, double deg) {
    const double a = deg * std::numbers::pi / 180;
    return PixelAt(s, static_cast<int>(std::lround(cx + r * std::cos(a))),
                   static_cast<int>(std::lround(cy - r * std::sin(a))));
}

// ---------------------------------------------------------------- ring sectors

TEST_F(WizardTest, RingSectorCoversItsRadiiAndAngles) {
    ScreenWorld w;
    CScreen& s = w.S();
    struct Case {
        double outer, thickness, from, to;
        const char* why;
    } cases[] = {
        {200, 40, 81, 99, "the top segment (20)"},
        {150, 30, -9, 9, "across the direction to the right (6)"},
        {60, 60, 0, 360, "a full disc"},
        {30, 20, 0, 360, "a full ring"},
    };
    const Rgb c{1, 200, 3};
    for (const auto& k : cases) {
        s.FillCanvas(kBackground);
        s.DrawRingSector(500, 350, k.outer, k.thickness, k.from, k.to, c);
        SDL_Surface* cv = s.Canvas();
        const double mid = (k.from + k.to) / 2, inner = k.outer - k.thickness;
        EXPECT_EQ(At(cv, 500, 350, k.outer - k.thickness / 2, mid), c) << k.why;
        EXPECT_EQ(At(cv, 500, 350, k.outer - 2, k.from + 1), c) << k.why;
        EXPECT_EQ(At(cv, 500, 350, inner + 2, k.to - 1), c) << k.why;
        EXPECT_EQ(At(cv, 500, 350, k.outer + 3, mid), kBackground) << k.why << ": outside the outer edge";
        if (inner > 3) {
            EXPECT_EQ(At(cv, 500, 350, inner - 3, mid), kBackground) << k.why << ": inside the inner edge";
        }
        if (k.to - k.from < 360) {
            EXPECT_EQ(At(cv, 500, 350, k.outer - k.thickness / 2, k.from - 3), kBackground) << k.why;
            EXPECT_EQ(At(cv, 500, 350, k.outer - k.thickness / 2, k.to + 3), kBackground) << k.why;
        }
    }
}

// ---------------------------------------------------------------- the drawn board

// 1000 x 700: m = 700; triple band 113..132, double 192..212, singles 133..191 and 29..116,
// bull 9..31 (orange), bullseye 3..14 (red). Position a is centred at 90 - 18 (a - 1) degrees.
double Centre(int position) {
    return 90 - 18 * (position - 1);
}

TEST_F(WizardTest, BoardShowsTheAskedSegmentAndTheDoneOnes) {
    MenuWorld w;
    CScreen& s = w.S();
    PushKey(SDLK_SPACE, " ");  // S20 skipped
    PushKey(SDLK_RETURN);      // ends at S1, the second target
    const auto keys = s.GetConfig();
    EXPECT_EQ(keys.size(), 1u);
    SDL_Surface* cv = s.Canvas();
    EXPECT_EQ(At(cv, 500, 350, 160, Centre(2)), kYellow) << "S1 is asked";
    EXPECT_EQ(At(cv, 500, 350, 70, Centre(2)), kYellow) << "both of its bands";
    EXPECT_EQ(At(cv, 500, 350, 160, Centre(1)), kPanel) << "S20 done, in the single colour";
    EXPECT_EQ(At(cv, 500, 350, 160, Centre(3)), kBackground) << "S18 not yet";
    EXPECT_EQ(At(cv, 500, 350, 122, Centre(1)), kBackground) << "no triple yet";
}

TEST_F(WizardTest, AtTheButtonsTheWholeBoardHasItsFinalColours) {
    MenuWorld w;
    CScreen& s = w.S();
    for (int i = 0; i < 62; ++i) PushKey(SDLK_SPACE, " ");
    PushKey(SDLK_RETURN);  // at PLAYERBUTTON
    const auto keys = s.GetConfig();
    EXPECT_EQ(keys.size(), 62u);
    SDL_Surface* cv = s.Canvas();
    EXPECT_EQ(CountColour(cv, 0, 0, 1000, 700, kYellow), 0) << "no part is asked";
    const std::map<int, int>& pos = s.LSTOrder;
    for (int n : {20, 18, 13, 10, 2, 3, 7, 8, 14, 12}) {
        EXPECT_EQ(At(cv, 500, 350, 202, Centre(pos.at(n))), kGreen) << "double " << n;
        EXPECT_EQ(At(cv, 500, 350, 122, Centre(pos.at(n))), kRed) << "triple " << n;
    }
    for (int n : {1, 4, 6, 15, 17, 19, 16, 11, 9, 5}) {
        EXPECT_EQ(At(cv, 500, 350, 202, Centre(pos.at(n))), kRed) << "double " << n;
        EXPECT_EQ(At(cv, 500, 350, 122, Centre(pos.at(n))), kGreen) << "triple " << n;
        EXPECT_EQ(At(cv, 500, 350, 160, Centre(pos.at(n))), kPanel) << "single " << n;
        EXPECT_EQ(At(cv, 500, 350, 60, Centre(pos.at(n))), kPanel) << "inner single " << n;
    }
    EXPECT_EQ(At(cv, 500, 350, 22, 45), kOrange) << "bull";
    EXPECT_EQ(At(cv, 500, 350, 8, 45), kRed) << "bullseye";
    // The band of the message at the bottom (h / 7 high) and the header stay clear of the board.
    EXPECT_EQ(At(cv, 500, 350, 212 + 3, 270), kBackground);
}

TEST_F(WizardTest, PortraitBoardFitsTheNarrowSide) {
    MenuWorld w({"--resx=500", "--resy=900"});
    CScreen& s = w.S();
    PushKey(SDLK_RETURN);
    EXPECT_TRUE(s.GetConfig().empty()) << "Enter at the first target gives nothing";
    // m = 500: single outer band 95..136 around (250, 450).
    EXPECT_EQ(At(s.Canvas(), 250, 450, 120, 90), kYellow);
    EXPECT_EQ(At(s.Canvas(), 250, 450, 140, 90), kBackground);
}

TEST_F(WizardTest, EscapeAtTheFirstTargetEndsTheProgram) {
    MenuWorld w;
    PushKey(SDLK_ESCAPE);
    try {
        w.S().GetConfig();
        ADD_FAILURE() << "returned";
    } catch (const ExitRequest& e) {
        EXPECT_EQ(e.Status(), 0);
    }
}

// ---------------------------------------------------------------- driven by the board

// Codes from the board and keys from the keyboard, one at a time. The wizard flushes the
// line after every input, so each step waits until the wizard listens again: a key the
// wizard ignores (F12) is pushed after the step, and the wizard has gone round once its
// next wait has taken that key from the queue.
class BoardScript {
  public:
    using Step = std::variant<std::string, SDL_Keycode>;
    BoardScript(PtyBoard& board, const CScreen& screen, std::vector<Step> steps)
        : board_(board), screen_(screen), steps_(std::move(steps)) {}
    void Start() {
        thread_ = std::thread([this] {
            Sync();  // the wizard's first flush is behind us
            for (std::size_t i = 0; i < steps_.size(); ++i) {
                const long long drawn = screen_.PresentCount();
                if (const auto* code = std::get_if<std::string>(&steps_[i]))
                    board_.Send(*code);
                else
                    PushKey(std::get<SDL_Keycode>(steps_[i]));
                // The wizard flushes the line once it has an answer and then draws the next
                // target: the next code counts only once it listens again.
                if (i + 1 < steps_.size()) {
                    WaitForDrawing(drawn);
                    Sync();
                }
            }
        });
    }
    ~BoardScript() {
        if (thread_.joinable()) thread_.join();
    }

  private:
    // Bounded, so a wizard that stopped listening fails the test instead of hanging it.
    static void Sync() {
        PushKey(SDLK_F12);
        for (int i = 0; i < 20000 && SDL_PeepEvents(nullptr, 0, SDL_PEEKEVENT, SDL_KEYDOWN, SDL_KEYDOWN) > 0;
             ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    void WaitForDrawing(long long drawn) const {
        for (int i = 0; i < 20000 && screen_.PresentCount() <= drawn; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    PtyBoard& board_;
    const CScreen& screen_;
    std::vector<Step> steps_;
    std::thread thread_;
};

struct BoardWorld {
    BoardWorld() : world({"--serialport=" + board.Path()}) {
        world.input->Serial_Connect();
        // The wizard waits in real time for a board that sends in real time.
        TheClock().SetManual(false);
    }
    PtyBoard board;
    MenuWorld world;
};

TEST_F(WizardTest, AllTargetsFromTheBoardWrittenAndReadBack) {
    BoardWorld b;
    CConfig& config = b.world.settings.config;
    const auto& targets = config.OrderedDartKeys;
    // 66 distinct printable codes, among them the ones the file treats specially.
    std::string codes;
    for (char c = '!'; codes.size() < 66; ++c) codes += c;
    ASSERT_NE(codes.find('%'), std::string::npos);
    ASSERT_NE(codes.find(':'), std::string::npos);
    ASSERT_NE(codes.find('#'), std::string::npos);

    std::vector<BoardScript::Step> steps;
    OrderedMap<std::string> expected;
    for (std::size_t j = 0; j < targets.size(); ++j) {
        const std::string code(1, codes[j]);
        if (j == 5) {
            steps.emplace_back(SDLK_SPACE);  // S6 skipped
            expected.Set(targets[j], "");
            continue;
        }
        if (j == 10) {
            steps.emplace_back(std::string("x"));  // a first code for S3 ...
            steps.emplace_back(SDLK_ESCAPE);       // ... taken back at S19
            steps.emplace_back(std::string(1, codes[10]));
            expected.Set(targets[j], code);
            continue;
        }
        if (j == 20) {
            steps.emplace_back(std::string("\r"));  // refused: the file cannot keep it
            steps.emplace_back(std::string(" "));
        }
        steps.emplace_back(code);
        expected.Set(targets[j], code);
    }
    BoardScript script(b.board, b.world.S(), steps);
    script.Start();
    const OrderedMap<std::string> keys = b.world.S().GetConfig();
    EXPECT_EQ(keys, expected);
    EXPECT_THAT(b.world.Log(), HasSubstr("[WARNING] The board sent the code 0x0d for D20"));
    EXPECT_THAT(b.world.Log(), HasSubstr("[WARNING] The board sent the code 0x20 for D20"));

    config.WriteConfigFile(keys);
    ASSERT_TRUE(config.ReadConfigFile("SectionKeys"));
    const ConfigSection& read = config.Section("SectionKeys");
    ASSERT_EQ(read.size(), 66u);
    for (const auto& [target, code] : expected) {
        std::string lower = target;
        for (char& ch : lower) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
        const SettingValue* v = read.Find(lower);
        ASSERT_NE(v, nullptr) << target;
        EXPECT_EQ(v->Text(), code) << target;
    }
}

TEST_F(WizardTest, BackThenEnterKeepsTheLaterCodesAndSameCodesAreKept) {
    BoardWorld b;
    BoardScript script(
        b.board, b.world.S(),
        {std::string("a"), std::string("a"), std::string("c"), SDLK_ESCAPE, SDLK_ESCAPE, SDLK_RETURN});
    script.Start();
    const OrderedMap<std::string> keys = b.world.S().GetConfig();
    EXPECT_EQ(keys, (OrderedMap<std::string>{{"S20", "a"}, {"S1", "a"}, {"S18", "c"}}));
}

// ---------------------------------------------------------------- port menu

TEST_F(WizardTest, PortMenuOrderPutsTheLikelyBoardFirst) {
    std::vector<std::string> found;
    for (int i = 0; i < 64; ++i) found.push_back("/dev/tty" + std::to_string(i));
    found.push_back("/dev/ttyS0");
    found.push_back("/dev/ttyUSB1");
    found.push_back("/dev/ttyACM0");
    found.push_back("/tmp/board");
    const auto order = CScreen::PortMenuOrder(found, "/tmp/board");
    ASSERT_EQ(order.size(), found.size());
    EXPECT_EQ(order[0], "/tmp/board") << "the configured port first";
    EXPECT_EQ(order[1], "/dev/ttyUSB1");
    EXPECT_EQ(order[2], "/dev/ttyACM0");
    EXPECT_EQ(order[3], "/dev/tty0") << "then the rest in their order";
    EXPECT_EQ(CScreen::PortMenuOrder({"/dev/tty1", "/dev/ttyAMA0"}, "/dev/ttyX")[0], "/dev/ttyAMA0")
        << "a configured port that was not found is not offered";
}

TEST_F(WizardTest, PortMenuShowsEightAPageAndPagesWithTheArrows) {
    std::vector<std::string> ten;
    for (int i = 0; i < 10; ++i) ten.push_back("/dev/tty" + std::to_string(i));
    {
        MenuWorld w;
        PushKey(SDLK_F9);  // no ninth row
        PushKey(SDLK_DOWN);
        PushKey(SDLK_F2);
        EXPECT_EQ(w.S().SelectPort(ten), "/dev/tty9");
        EXPECT_THAT(w.Log(), HasSubstr("[ERROR] More than 8 ports detected, but only 8 first are displayed"));
        EXPECT_THAT(w.Log(), HasSubstr("Please select game port"));
        // Page 2: two rows. 1000 x 700: Fx = 25, F = 46, gap 17, rows at 127 + 63 k.
        SDL_Surface* cv = w.S().Canvas();
        EXPECT_TRUE(ColourAt(cv, 28, 127 + 63 + 42, Blend(kRed, kBackground, 210)));
        EXPECT_TRUE(ColourAt(cv, 28, 127 + 2 * 63 + 20, kBackground));
    }
    {
        MenuWorld w;
        PushKey(SDLK_UP);  // already on the first page
        PushKey(SDLK_F8);
        EXPECT_EQ(w.S().SelectPort(ten), "/dev/tty7");
        SDL_Surface* cv = w.S().Canvas();
        EXPECT_TRUE(ColourAt(cv, 28, 127 + 7 * 63 + 42, Blend(kRed, kBackground, 210))) << "eighth row";
        EXPECT_TRUE(ColourAt(cv, 25, 127, kGrey, 0)) << "outline";
        EXPECT_TRUE(ColourAt(cv, 975 - 3, 127 + 3, Blend(kText, kBackground, 210))) << "name box to w - Fx";
    }
    {
        MenuWorld w;
        std::vector<std::string> eight(ten.begin(), ten.begin() + 8);
        PushKey(SDLK_RETURN);  // redraws
        PushClick(500, 127 + 3 * 63 + 10);
        EXPECT_EQ(w.S().SelectPort(eight), "/dev/tty3");
        EXPECT_THAT(w.Log(), Not(HasSubstr("More than")));
    }
    {
        MenuWorld w;
        PushKey(SDLK_ESCAPE);
        try {
            w.S().SelectPort(ten);
            ADD_FAILURE() << "returned";
        } catch (const ExitRequest& e) {
            EXPECT_EQ(e.Status(), 0);
        }
        EXPECT_THAT(w.Log(), HasSubstr("See ya dude !"));
    }
}

}  // namespace
