#include "app/Startup.h"

#include <SDL.h>
#include <fmt/format.h>

#include <algorithm>
#include <exception>
#include <iostream>
#include <memory>

#include "config/CArgs.h"
#include "config/CConfig.h"
#include "config/CLogs.h"
#include "config/DataDirs.h"
#include "config/GTLocale.h"
#include "core/Exit.h"
#include "input/CInput.h"
#include "scores/CScores2.h"
#include "screen/CScreen.h"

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

int RunOndrel(int argc, char** argv) {
    try {
        CLogs logs;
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
        // Opens the window; a display that cannot start ends the program here.
        CScreen screen(*config, logs, locale);
        CInput input(logs, *config, screen);
        screen.SetInputs(input);
        CScores2 scores(*config, logs);
        input.SetLang(locale);

        screen.NiceShot(locale.lang("Welcome") + "!");
        if (auto volume = config->GetValue("SectionGlobals", "soundvolume").AsInt(); volume && *volume != 0)
            screen.SoundVolume = static_cast<int>(std::clamp<long long>(*volume, 0, 100));
        // debuglevel once more, as the rest of start-up expects; a no-op when SetConfig applied it.
        auto level = config->GetValue("SectionGlobals", "debuglevel").AsInt();
        if (level && *level >= 1 && *level <= 4) logs.UpdateFacility(*level);

        // The game menus come next; until then the welcome screen stays up until the player
        // leaves with escape (closing the window counts as escape). A video driver without a
        // display (dummy, offscreen) can never deliver a key, so there is nothing to wait for.
        const std::string driver = SDL_GetCurrentVideoDriver() ? SDL_GetCurrentVideoDriver() : "";
        while (driver != "dummy" && driver != "offscreen") {
            screen.InfoMessage({locale.lang("Welcome") + "!"}, 0, "", "middle", "big");
            const Zone escButton = screen.PreviousMenu(std::nullopt, std::nullopt, std::nullopt, true);
            const InputEvent event = input.ListenInputs({}, {"escape", "resize", "single-click"});
            if (event == "escape" || CScreen::IsClicked(escButton, event)) break;
            if (event == "resize") screen.CreateScreen(false, input.newresolution);
        }
        return 0;
    } catch (const ExitRequest& e) {
        return e.Status();
    } catch (const std::exception& e) {
        // Nothing may end the program with a crash: say what happened and stop cleanly.
        std::cout << "[FATAL] Unexpected error, Ondrel stops : " << e.what() << '\n' << std::flush;
        return 1;
    }
}
