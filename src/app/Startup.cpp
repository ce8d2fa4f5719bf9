#include "app/Startup.h"

#include <SDL.h>
#include <fmt/format.h>

#include <algorithm>
#include <csignal>
#include <exception>
#include <iostream>
#include <memory>

#include "app/MenuFlow.h"
#include "app/PassLoop.h"
#include "config/CArgs.h"
#include "config/CConfig.h"
#include "config/CLogs.h"
#include "config/DataDirs.h"
#include "config/GTLocale.h"
#include "core/Exit.h"
#include "core/PhaseTimes.h"
#include "input/CInput.h"
#include "net/CClient.h"
#include "net/MasterClient.h"
#include "net/ondrelnet.h"
#include "scores/CScores2.h"
#include "screen/CScreen.h"
#include "screen/INetScreens.h"

void PrintBanner(std::ostream& out, const CConfig& config) {
    out << "################ Welcome to Ondrel ##########################\n"
        << "#      A Free, Open-Source and Open-Hardware Darts Game      #\n"
        << "#             Please check the website to know more          #\n"
        << fmt::format("#               {}               #\n", config.website)
        << "#                     or check the Wiki                      #\n"
        << fmt::format("#         {}         #\n", config.wiki)
        << "#            or use --help for available options             #\n"
        << "##############################################################\n"
        << std::flush;
}

namespace {
// Opens the board's line, after a calibration when there is no configuration file yet or one is asked for.
void StartBoard(CConfig& config, CLogs& logs, CScreen& screen, CInput& input) {
    if (!NeedsCalibration(config)) {
        input.Serial_Connect();
        return;
    }
    // A video driver without a display (dummy, offscreen) can never deliver a key: nothing to calibrate with.
    const char* driver = SDL_GetCurrentVideoDriver();
    const std::string name = driver != nullptr ? driver : "";
    if (name == "dummy" || name == "offscreen") throw ExitRequest(0);
    Calibrate(config, screen, logs, [&input] { input.Serial_Connect(); });
}
}  // namespace

int RunOndrel(int argc, char** argv) {
    MarkPhase("main");
    // Ctrl-C and SIGTERM end the program through ExitRequest, not as a window close.
    InstallExitSignals();
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    CLogs logs;
    try {
        std::unique_ptr<CArgs> args;
        std::unique_ptr<CConfig> config;
        // First stage: the objects everything else needs. Endings it plans for travel as
        // ExitRequest; anything else means the program cannot even start.
        try {
            args = std::make_unique<CArgs>(argc, argv);
            args->SetLogs(logs);
            config = std::make_unique<CConfig>(*args, logs);
            config->CheckConfigFile();
            for (const char* section : {"SectionGlobals", "SectionAdvanced", "SectionKeys"})
                config->ReadConfigFile(section);
            logs.SetConfig(*config);
            MarkPhase("config");
        } catch (const ExitRequest&) {
            throw;
        } catch (const std::exception& e) {
            std::cout << "[FATAL] Unable to load internal first level dependancies or to create basic "
                         "instances. Your "
                         "download seems corrupted. Please download ondrel again.\n"
                      << "[FATAL] Error was " << e.what() << '\n'
                      << std::flush;
            return 1;
        }

        PrintBanner(std::cout, *config);

        // Built-in data: from the build folder, beside the program, or the install prefix.
        DataDirs::Locate(logs, config->wiki);
        GTLocale locale(logs, *config);
        MarkPhase("locale");
        // Opens the window; a display that cannot start ends the program here.
        CScreen screen(*config, logs, locale);
        CInput input(logs, *config, screen);
        screen.SetInputs(input);
        input.WatchWindow(screen.Window());
        MasterClient master(logs);
        ondrelnet uploader(logs, *config);
        CScores2 scores(*config, logs);
        input.SetLang(locale);
        MarkPhase("inputs-scores");

        screen.NiceShot(locale.lang("Welcome") + "!");
        MarkPhase("welcome");
        if (auto volume = config->GetValue("SectionGlobals", "soundvolume").AsInt(); volume && *volume != 0)
            screen.SoundVolume = static_cast<int>(std::clamp<long long>(*volume, 0, 100));
        // debuglevel once more, as the rest of start-up expects; a no-op when SetConfig applied it.
        auto level = config->GetValue("SectionGlobals", "debuglevel").AsInt();
        if (level && *level >= 1 && *level <= 4) logs.UpdateFacility(*level);

        // Switches itself off (with a WARNING) when no API key is set.
        uploader.CheckStartup();

        StartBoard(*config, logs, screen, input);

        MatchServices services{screen, input, *config, logs, locale, &scores, &uploader};
        INetScreens* netScreens = &screen;
        CPassLoop passes(services, &screen, netScreens, &master);
        // A network wait keeps the window answering, and its closing ends the program.
        passes.NewGameClient = [&logs, &config, &input] {
            auto client = std::make_unique<CClient>(logs, *config);
            client->BetweenSlices = [&input] { return input.WindowClosed(); };
            return client;
        };
        passes.ReadStartSettings();
        passes.Run();
    } catch (const ExitRequest& e) {
        if (const int sig = ExitSignalReceived())
            logs.Log("WARNING", fmt::format("Ondrel stops on {}.", sig == SIGINT ? "SIGINT" : "SIGTERM"));
        return e.Status();
    } catch (const std::exception& e) {
        // Nothing may end the program with a crash: say what happened and stop cleanly.
        std::cout << "[FATAL] Unexpected error, Ondrel stops : " << e.what() << '\n' << std::flush;
        return 1;
    }
}
