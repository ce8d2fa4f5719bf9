#pragma once
// CScreen: the program's one window, everything drawn in it, and its sounds.
//
// All drawing goes to one persistent canvas the size of the window; UpdateScreen
// presents it whole and does not clear it, so a screen may redraw only part of itself.
// The canvas is the window's own surface whenever that has the window's size, so a
// present copies nothing; SDL replaces that surface when the window changes size, and
// the canvas then moves to a surface of its own until the window has the canvas's size.
// Every size and position is a formula of the window size (DefineConstants), and all
// text is fitted into its box by one rule (ScaleTxt). Colours are named by role
// ("white" is the text colour, "black" the panel colour) and come from the colour set.
//
// One header, several sources, one per concern: ScreenWindow (window, canvas, layout),
// Canvas (rectangles, lines, text), MessageBand, Images, Buttons, GameScreen, Sound, Speech.
#include <sys/types.h>

#include <atomic>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <tuple>
#include <utility>
#include <variant>
#include <vector>

#include "config/DataDirs.h"
#include "core/Color.h"
#include "core/IGameHost.h"
#include "core/IMatchScreen.h"
#include "core/Options.h"
#include "input/InputEvent.h"
#include "screen/ColorSets.h"
#include "screen/IMenuScreens.h"
#include "screen/INetScreens.h"
#include "screen/SdlHandles.h"
#include "screen/TextFit.h"

class CConfig;
class CLogs;
class CInput;
class CPlayer;
class GTLocale;
class PlayerList;

// A click zone: a rectangle whose edges count as inside.
struct Zone {
    int x = 0, y = 0, w = 0, h = 0;
    bool operator==(const Zone&) const = default;
};
struct ScreenPoint {
    int x = 0, y = 0;
};

// A band position or size for InfoMessage: a name ("middle", "big", ...) or pixels.
using BandValue = std::variant<std::string, double>;

// SDL's video, picture and font libraries, started and stopped with the screen. When one
// cannot start the program cannot run: the FATAL lines name it and ExitRequest(1) ends it.
// Sound that cannot start only makes the program silent (one WARNING).
class SdlSession {
  public:
    SdlSession(CLogs& logs, const std::string& wiki);
    ~SdlSession();
    // The sound system: silent, with one WARNING, when it cannot start.
    void StartSound(CLogs& logs);
    SdlSession(const SdlSession&) = delete;
    SdlSession& operator=(const SdlSession&) = delete;
    bool Audio() const { return audio_; }

  private:
    void Shutdown();
    bool video_ = false, image_ = false, ttf_ = false, audio_ = false, mixer_ = false;
};

class CScreen : public IMatchScreen, public IMenuScreens, public INetScreens {
  public:
    // Opens the window (FATAL and ExitRequest(1) when the display cannot start).
    CScreen(CConfig& config, CLogs& logs, GTLocale& lang);
    ~CScreen() override;
    CScreen(const CScreen&) = delete;
    CScreen& operator=(const CScreen&) = delete;

    // ---- Window, canvas and layout (ScreenWindow.cpp)
    void SetInputs(CInput& inputs) { Inputs = &inputs; }
    // Toggle switches window / full screen keeping the picture; newresolution comes from a resize.
    void CreateScreen(bool Toggle = false,
                      std::optional<std::pair<int, int>> newresolution = std::nullopt) override;
    void InitResolution(std::optional<std::pair<int, int>> newresolution = std::nullopt);
    void InitColorSet();
    // Layout constants for the window size; with a player count also the player lines.
    void DefineConstants(std::optional<int> n = std::nullopt);
    // Presents the whole canvas.
    void UpdateScreen();
    // Presents only what was drawn since the last present (the whole canvas when that is most of it).
    void PresentChanged();
    // Presents so far, for tests that check how often a screen presents.
    long long PresentCount() const { return presents_.load(); }
    // Called after each present with the canvas and the areas the window was shown, for
    // tests that follow what the window shows (the canvas is drawn straight in the window).
    using PresentWatch = std::function<void(SDL_Surface* canvas, const std::vector<SDL_Rect>& areas)>;
    void WatchPresents(PresentWatch watch) { presentWatch_ = std::move(watch); }
    // Scaled copies of pictures kept, for tests that check what a resize lets go.
    std::size_t ScaledCopyCount() const { return scaledcache_.size(); }
    // The user's ~/.ondrel/<folder>/<name> first, then <folder>/<name> under the working folder.
    std::optional<std::string> GetPathOfFile(const std::string& filefolder,
                                             const std::string& filename) const;
    static bool IsClicked(const std::optional<Zone>& zone, const std::optional<ScreenPoint>& click);
    // Only a mouse click can be inside a zone; a key or a digit never is.
    static bool IsClicked(const std::optional<Zone>& zone, const InputEvent& click);
    SDL_Surface* Canvas() const { return canvas_; }
    SDL_Window* Window() const { return window_.get(); }

    // ---- Colours
    // The role's colour in the set in use; none for an unfilled panel role or an unknown role.
    std::optional<Rgb> Role(const std::string& role) const;
    // For text and marks: the role's colour, or the text colour `white` when it has none.
    Rgb TextRole(const std::string& role) const;

    // ---- Drawing primitives (Canvas.cpp); nothing here presents the canvas
    // Blended rectangle; a none colour blends nothing. Border draws an opaque outline inside the edge.
    void BlitRect(double X, double Y, double SX, double SY, std::optional<Rgb> Color, int Border = 0,
                  std::optional<Rgb> BorderColor = std::nullopt, std::optional<int> Alpha = std::nullopt);
    void SolidRect(double X, double Y, double SX, double SY, Rgb color);
    void FillCanvas(Rgb color);
    // A line `width` pixels thick between two points (both ends included).
    void DrawLine(int x0, int y0, int x1, int y1, Rgb color, int width);
    std::optional<TextFit> ScaleTxt(const std::string& txt, double boxX, double boxY,
                                    std::optional<double> startingtextsize = std::nullopt,
                                    const std::string& dafont = "", double divider = 1, double step = 0.1);
    // Draws the text at that font size with its top left corner at (x, y); "" draws nothing.
    void DrawText(const std::string& txt, int size, double x, double y, Rgb color,
                  const std::string& font = "");
    // ScaleTxt into boxW x boxH and DrawText at (x + dx, y + dy); false (nothing drawn) when it does not fit.
    bool DrawFitted(const std::string& txt, double boxW, double boxH, double x, double y, Rgb color,
                    const std::string& font = "");
    TextFitter& Fonts() { return fonts_; }

    // ---- Menu header and message band (MessageBand.cpp)
    void MenuHeader(const std::string& txt, const std::optional<std::string>& subtxt = std::nullopt);
    // The colour argument is accepted and ignored: band text is always the role `white`.
    void InfoMessage(const std::vector<std::string>& txts, int wait = 3000, const std::string& Color = "",
                     const std::string& Y = "bottom", const std::string& BS = "normal") override;
    void InfoMessageAt(const std::vector<std::string>& txts, int wait, const BandValue& Y,
                       const BandValue& BS);
    // Band height and centre for a size / position name (or pixels) on this window.
    double BandHeight(const BandValue& BS) const;
    double BandCentre(const BandValue& Y, double bandHeight) const;

    // ---- Pictures (Images.cpp)
    // Draws the picture fitted into SX x SY (stretched with Scale); false with a WARNING when it cannot be
    // loaded.
    bool DisplayImage(const std::string& imagepath, double X, double Y, double SX = 0, double SY = 0,
                      bool Scale = false, bool CenterX = false, bool CenterY = false);
    void DisplayBackground(const std::string& bgimage = "background.png");
    // True when DisplayBackground paints every pixel opaquely (a colour, or an opaque picture already
    // loaded).
    bool BackgroundCoversWindow(const std::string& bgimage = "background.png") const;
    // Where the picture of that name is read from (the working folder's candidate when none exists).
    std::string ImagePath(const std::string& name) const;

    // ---- Buttons shared by the menus (Buttons.cpp); each returns its click zone
    Zone PressEnter(const std::string& txt, std::optional<int> X = std::nullopt,
                    std::optional<int> Y = std::nullopt, std::optional<int> SX = std::nullopt,
                    std::optional<int> SY = std::nullopt);
    Zone PreviousMenu(std::optional<int> X = std::nullopt, std::optional<int> Y = std::nullopt,
                      std::optional<int> S = std::nullopt, bool Update = false);
    Zone LeftArrow(std::optional<int> X = std::nullopt, std::optional<int> Y = std::nullopt,
                   std::optional<int> S = std::nullopt, bool Update = false);
    Zone UpArrow(int X, int Y, std::optional<int> SX = std::nullopt, std::optional<int> SY = std::nullopt,
                 bool Update = false);
    Zone DownArrow(int X, int Y, std::optional<int> SX = std::nullopt, std::optional<int> SY = std::nullopt,
                   bool Update = false);

    // ---- Local menus (LocalMenus.cpp, NamesMenu.cpp, GameListMenu.cpp, OptionsMenu.cpp)
    // Each menu draws itself, presents, waits for one input through Inputs, acts, and
    // redraws until it returns.
    std::vector<std::string> InitLoPl(const SettingValue& localplayers) override;
    std::string GameType() override;
    bool PlayersNamesMenu3(std::vector<std::string>& AllPl) override;
    std::vector<std::string> GetGameList() override;
    // The game's description (several lines), or its catalogue key when it has none.
    std::string GetDesc(const std::string& Game) const;
    std::optional<std::string> GameList(const std::vector<std::string>& Games) override;
    bool OptionsMenu2(GameOptions& GameOpts, const std::string& Game) override;

    // ---- Network menus (NetMenus.cpp)
    // The form starts from the settings on its first call, then from the values last typed.
    std::optional<INetScreens::Json> NetOptions() override;
    std::optional<INetScreens::Json> ServerList(MasterClient& NetMasterClient, int NuPl) override;
    void VersionCheck(const std::string& serverversion) override;
    // The waiting room polls the game server every clientpolltime seconds and the window every 10 ms.
    std::optional<std::vector<std::string>> Starting(IGameClient& NetClient, const std::string& NetStatus,
                                                     const std::vector<std::string>& LoPl,
                                                     const std::string& netgamename,
                                                     const std::string& Game) override;
    void ShowBackground() override;
    void WaitEscapeEnterOrArrow() override;
    // A column of the list of open games: its key, left edge and width on this window.
    struct ListColumn {
        std::string key;
        int x = 0, w = 0;
    };
    // The shown columns, in the order the entry holds its keys.
    std::vector<ListColumn> ServerListColumns(const INetScreens::Json& entry) const;

    // ---- Board calibration and port menu (CalibrationWizard.cpp, PortMenu.cpp)
    OrderedMap<std::string> GetConfig() override;
    // One segment of a ring at board position AngleIndex (1..20 clockwise from the top), in
    // the colour given or the ring's own; nothing is presented.
    void Drawtriple(int AngleIndex, std::optional<Rgb> color = std::nullopt);
    void Drawdouble(int AngleIndex, std::optional<Rgb> color = std::nullopt);
    void Drawsimple(int AngleIndex, std::optional<Rgb> color = std::nullopt);
    void Drawbull(bool Simple, bool Double, std::optional<Rgb> color = std::nullopt);
    std::string SelectPort(const std::vector<std::string>& ports) override;
    // The order the port menu offers: the configured port, then USB and ACM-like boards, then the rest.
    static std::vector<std::string> PortMenuOrder(const std::vector<std::string>& ports,
                                                  const std::string& configured);
    // A filled ring sector centred on (cx, cy) covering the radii outer - thickness .. outer and
    // the angles fromDeg .. toDeg, counted counter-clockwise from the right (RingSector.cpp).
    void DrawRingSector(double cx, double cy, double outer, double thickness, double fromDeg, double toDeg,
                        Rgb color);

    // ---- Game screen (GameScreen.cpp)
    void RefreshGameScreen(const PlayerList& LSTPlayers, int Round, int MaxRound, int RemDarts, int nbdarts,
                           const std::string& LogoImg, const std::vector<std::string>& headers,
                           int actualplayer, const std::optional<std::string>& TxtOnLogoText = std::nullopt,
                           std::optional<int> Wait = std::nullopt) override;
    void DisplayPressPlayer(const std::string& txt, const std::string& color = "red") override;
    void TxtOnLogo(const std::string& txt, std::optional<int> Wait = std::nullopt, bool Update = false);
    void GameLogo(const std::string& logoimage);
    bool DisplayGameOptions();
    // The rows of the options panel: the label of every shown option, with " : value" unless "True".
    std::vector<std::string> GameOptionLabels() const;
    void DisplayRemDarts(int nb, int nbdarts, const std::string& dartimage = "target.png");
    void DisplayRemDarts_compact(int nb, int nbdarts, const std::string& dartimage = "target.png");
    void DisplayRound(int Round, int MaxRound);
    void PlayerLine(int y, int playerid, int actualplayer, int nbplayers, int waittime = 0);
    void DisplayScore(int posy, const std::string& txt);
    void DisplayPlayerName(int y, int ident, int actualplayer, const std::string& playername);
    void Headers(const std::vector<std::string>& headers);
    void DisplayTableContent(const PlayerList& players);
    // The cells of one player's line.
    void LineContent(int y, const CPlayer& player);
    void TxtBox(int posy, const std::string& Txt, int Col, const std::optional<std::string>& color);
    void LedBox(int posy, long long NbLed, int Col, const std::optional<std::string>& Color);
    void DisplayLedsImg(int posy, const std::string& Image, int Col);
    // Off: every refresh draws the whole board in order instead of copying the kept one
    // (the picture is the same; for comparisons).
    void KeepBoard(bool on) {
        keepBoard_ = on;
        boardValid_ = false;
    }
    bool BoardIsKept() const { return boardValid_; }
    // Table columns on the game screen: nbcol + 1.
    int TableColumns() const { return nbcol + 1; }

    // ---- Records screen (Records.cpp)
    // Draws one record table and waits: "startagain" (Enter) or "escape". An empty table is
    // drawn with its headers.
    std::string DisplayRecords(const std::vector<ScoreTableRow>& data, const std::string& record,
                               const std::string& gamename, const std::string& gameoptions,
                               bool current = false) override;
    struct RecordsGeometry {
        int colw = 0, rowh = 0, outline = 0, left = 0, top = 0;
    };
    // Column width, row height, outline width and the table's top left corner for this window.
    RecordsGeometry RecordsLayout() const;
    // The page without the wait; the click zones of the Enter and Esc buttons.
    std::pair<Zone, Zone> DrawRecords(const std::vector<ScoreTableRow>& data, const std::string& record,
                                      const std::string& gamename, const std::string& gameoptions,
                                      bool current);

    // ---- Match loop's view (IMatchScreen)
    // Player colours go round the set's roles, so any number of players has one.
    Rgb PlayerColor(int position) const override;
    Resolution ScreenResolution() const override { return res; }
    void SetGameInfo(const std::string& game, const GameOptions& opts) override {
        selectedgame = game;
        GameOpts = opts;
    }

    // ---- Sound and speech (Sound.cpp, Speech.cpp)
    bool PlaySound(const std::string& soundId) override { return PlaySound(soundId, true, "ogg"); }
    bool PlaySound(const std::string& filename, bool PlayDefIfNotFound,
                   const std::string& fileformat = "ogg");
    bool AdjustVolume(const std::string& key) override;
    bool Speech(const std::string& text);
    void SoundStartRound(const std::string& Player) override;
    void SoundEndGame(const std::string& Player) override;
    void Sound4Touch(const std::string& Touch) override;
    void NiceShot(const std::string& msg = "Nice Shot !");
    // SoundVolume / 100 rounded to one decimal, ties to even on the exact value (45 -> 0.5, 85 -> 0.8).
    static double VolumeFactor(int volume);
    // A name that may become a file name: no "/", not "." or "..", not empty.
    static bool IsPlainName(const std::string& name);
    // Collects finished speech processes so none stays a zombie.
    void ReapSpeech();
    bool AudioOn() const { return session_.Audio(); }
    // Decoded sounds kept for the next play, by path.
    std::size_t CachedSounds() const { return soundcache_.size(); }

    // ---- IGameHost
    void Pause(int ms) override;
    void SetTeaming(bool on) override { teaming_ = on; }
    bool Teaming() const override { return teaming_; }

    // ---- Fields other screens read
    CConfig& Config;
    CLogs& Logs;
    GTLocale& Lang;
    CInput* Inputs = nullptr;

    Resolution res;
    Resolution resmin{200, 100};
    bool fullscreen = false;
    RoleColors ColorSet;

    int nbcol = 6;
    int space = 0;
    int topspace = 0;
    int bottomspace = 0;
    int boxheaders = 0;
    int boxheight = 0;
    int boxwidth = 0;
    int pnsize = 0;
    int alpha = 210;
    std::string defaultfontpath = DataDirs::File("fonts", "Purisa.ttf");
    std::string digitfontpath = DataDirs::File("fonts", "Digital.ttf");
    double screen_proportions = 1;
    double prop_limit = 1;
    // Set only by a call with a player count (0 before the first).
    int screen_top = 0;
    int screen_bottom = 0;
    int lineheight = 0;
    std::vector<int> Position;

    int SoundVolume = 50;
    GameOptions GameOpts;
    std::string selectedgame;
    std::string netgamename, servername, serveralias, serverport;
    // Board position (1..20, clockwise from the top) of every number.
    std::map<int, int> LSTOrder;

    // Decoded pictures by the path they came from; never emptied.
    std::map<std::string, SurfacePtr> imagecache;

  private:
    // What the kept board depends on.
    struct BoardKey {
        int w, h, n, nbcol;
        std::string background;
        std::size_t optionRows;
        int colours;
        bool operator==(const BoardKey&) const = default;
    };
    struct OptionsGeometry {
        int D = 0, S = 0, Y0 = 0, R = 0;
    };
    bool BoardCanBeKept() const;
    bool DrawBoard(const std::vector<std::string>& options);
    void NameCell(int y, int playerid, int actualplayer, int nbplayers);
    void LineCells(int y, int waittime);
    void AnimationStep(int waittime);
    void HeaderCells();
    void HeaderTexts(const std::vector<std::string>& headers);
    bool LogoPanel(const std::string& logoimage);
    void LogoTextPanel();
    void LogoText(const std::string& txt);
    void DartsPanel(bool compact);
    void DartsContent(bool compact, int nb, int nbdarts, const std::string& dartimage);
    OptionsGeometry OptionsLayout(std::size_t rows) const;
    // Browses a fetched list of open games: the entry chosen, or nothing on Escape.
    std::optional<INetScreens::Json> BrowseServerList(const INetScreens::Json& games);
    void OptionsPanel(std::size_t rows);
    void OptionsText(const std::vector<std::string>& labels);
    void RoundPanel();
    void RoundText(int Round, int MaxRound);

    void OpenWindow();
    // The background scaled to the window's size, made once per size.
    void PrepareWindowSurfaces();
    // The surface the game screen keeps its board in, made once per window size; false when
    // it cannot be made.
    bool KeepBoardSurface();
    // A picture stretched to the whole window, kept at that size only.
    SDL_Surface* WindowSized(const std::string& imagepath);
    void FatalDisplay(const std::string& component, const std::string& reason);
    // A built-in font that cannot be opened or drawn with is a missing dependency.
    void CheckFonts();
    // Window events that leave the window blank (shown again, exposed, restored) present the canvas.
    static int OnWindowEvent(void* self, SDL_Event* event);
    bool DrawingInWindow() const { return canvas_ != nullptr && canvas_ != ownCanvas_.get(); }
    // Before SDL makes a new window surface: a canvas drawn in the old one moves to its own.
    void KeepCanvasApart();
    // The canvas becomes the window surface when that has its size and format.
    void AdoptWindowSurface(SDL_Surface* ws);
    // What was drawn: the canvas area to present at the next PresentChanged, and to copy
    // back from the kept board at the next refresh.
    void Damage(int x, int y, int w, int h);
    // The whole canvas was drawn anew.
    void DamageAll() {
        PresentAll();
        overBoardAll_ = true;
        overBoard_.clear();
    }
    // The canvas is unchanged but the next present copies all of it.
    void PresentAll() {
        damageAll_ = true;
        damage_.clear();
    }
    // An area to present whose pixels did not change from the kept board's.
    void PresentArea(const SDL_Rect& r);
    // Copies back from the kept board what was drawn over it, except the parts that show
    // the same as last time and that nothing copied back reaches; which parts to draw.
    std::vector<bool> RestoreBoard(const std::vector<std::string>& shows);
    bool PartsStayApart(const std::vector<bool>& redraw,
                        const std::vector<std::vector<SDL_Rect>>& drawn) const;
    std::string NameShows(int line, int actualplayer, int nbplayers, const std::string& name) const;
    static std::string CellsShows(const CPlayer& player);
    // Ends the speech processes still running (when the program ends).
    void EndSpeech();
    // The decoded picture of that path (decoded on first use); null, with the WARNING, when it cannot be.
    SDL_Surface* CachedImage(const std::string& imagepath);
    // Decodes a picture unless its size, read first, is more than any window here can use.
    Made<SurfacePtr> DecodePicture(const std::string& path) const;
    long long MaxPicturePixels() const;
    // A picture scaled to w x h, kept for the next draw of the same size.
    SDL_Surface* Scaled(const std::string& path, SDL_Surface* source, int w, int h);
    // The decoded sound of that path, kept for the next play; null when it cannot be decoded.
    Mix_Chunk* CachedSound(const std::string& path);

    SdlSession session_;
    TextFitter fonts_;
    WindowPtr window_;
    SDL_Surface* canvas_ = nullptr;  // the window surface, or ownCanvas_ when that cannot be drawn in
    SurfacePtr ownCanvas_;
    // SDL has let the window surface go: it stays readable until SDL_GetWindowSurface.
    bool windowSurfaceStale_ = false;
    int canvasW_ = 0, canvasH_ = 0;  // the canvas's size and format, wherever it is drawn
    Uint32 canvasFormat_ = 0;
    SurfacePtr scratch_;  // opaque surface the blended rectangles are filled in, made when first needed
    std::map<std::tuple<std::string, int, int>, SurfacePtr> scaledcache_;
    std::map<std::tuple<std::string, int, std::string, Uint32>, SurfacePtr> textcache_;  // rendered texts
    std::map<std::string, ChunkPtr> soundcache_;  // decoded sounds by path
    std::set<std::string> failedImages_;          // pictures already warned about
    std::vector<SDL_Rect> damage_;
    bool damageAll_ = true;
    // Where the canvas may differ from the kept board: what was drawn since it was copied,
    // besides the parts of the game screen.
    std::vector<SDL_Rect> overBoard_;
    bool overBoardAll_ = true;
    // A part of the game screen drawn over the kept board (a player's name, score or
    // cells, the headers...): what it showed and where it drew.
    struct KeptPart {
        std::string shows;
        std::vector<SDL_Rect> drawn;
    };
    std::vector<KeptPart> parts_;
    std::vector<SDL_Rect>* drawingPart_ = nullptr;  // where Damage records while a part is drawn
    SDL_Surface* presentedTo_ = nullptr;            // the window surface the last present went to
    // Atomic: tests that play the board from another thread wait on it.
    std::atomic<long long> presents_{0};
    PresentWatch presentWatch_;
    std::vector<pid_t> speech_;
    SurfacePtr board_;  // the kept board of the game screen
    bool boardValid_ = false;
    double animationDue_ = 0;  // when the next animation step is due (clock milliseconds)
    BoardKey boardKey_{};
    int colourGeneration_ = 0;
    bool keepBoard_ = true;
    bool teaming_ = false;
    bool netOptionsRead_ = false;  // the form's values came from the settings already
};
