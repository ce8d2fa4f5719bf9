#include "app/MenuFlow.h"

#include <fmt/format.h>

#include "config/CLogs.h"
#include "config/GTLocale.h"

GameOptions MergeOptions(const GameModule& module, CConfig& config) {
    GameOptions opts = module.GameOpts;
    if (!config.ReadConfigFile(module.name)) return opts;
    // Keys of the file are lower case, so only options named in lower case are replaced.
    for (const auto& [key, value] : config.Section(module.name)) opts.Set(key, value.Text());
    return opts;
}

const char* StateName(MenuFlow::State s) {
    using S = MenuFlow::State;
    switch (s) {
        case S::gametype:
            return "gametype";
        case S::players:
            return "players";
        case S::serverlist:
            return "serverlist";
        case S::netoptions:
            return "netoptions";
        case S::connect:
            return "connect";
        case S::net1:
            return "net1";
        case S::net2:
            return "net2";
        case S::gamelist:
            return "gamelist";
        case S::gameoptions:
            return "gameoptions";
        case S::net3:
            return "net3";
        case S::starting:
            return "starting";
        case S::net4:
            return "net4";
        case S::done:
            return "done";
    }
    return "?";
}

MenuFlow::MenuFlow(IMenuScreens& screens, CConfig& config, CLogs& logs, GTLocale& lang)
    : screens_(screens), config_(config), logs_(logs), lang_(lang) {}

const GameModule* MenuFlow::LoadModule(const std::string& name) {
    const GameModule* m = FindGameModule(name);
    if (m == nullptr)
        logs_.Log("ERROR", fmt::format("No game named \"{}\" exists in this version of Ondrel.", name));
    return m;
}

void MenuFlow::Run(State start) {
    Taken.clear();
    State state = start;
    while (state != State::done) {
        Taken.push_back(state);
        state = Step(state);
        // A local match is played by the names of the names menu.
        if (state != State::starting) {
            AllPl = LoPl;
            NuPl = static_cast<int>(AllPl.size());
        }
    }
}

MenuFlow::State MenuFlow::Step(State state) {
    const bool local = GT == "local";
    switch (state) {
        case State::gametype:
            GT = screens_.GameType();
            return State::players;

        case State::players:
            if (!screens_.PlayersNamesMenu3(LoPl)) {
                LoPl = screens_.InitLoPl(config_.GetValue("SectionAdvanced", "localplayers", false));
                return State::gametype;
            }
            if (GT == "netmaster") return State::serverlist;
            if (GT == "netmanual") return State::netoptions;
            return State::gamelist;

        case State::gamelist: {
            const auto chosen = screens_.GameList(screens_.GetGameList());
            if (!chosen) {
                if (!local && Network) return Network(State::gamelist, *this);
                return State::gametype;
            }
            screens_.PlaySound("goodchoice");
            const GameModule* m = LoadModule(*chosen);
            if (m == nullptr) return State::gamelist;
            Game = *chosen;
            Module = m;
            return State::gameoptions;
        }

        case State::gameoptions: {
            GameOptions opts = MergeOptions(*Module, config_);
            if (!screens_.OptionsMenu2(opts, Game)) {
                if (!local && Network) return Network(State::gameoptions, *this);
                return State::gametype;
            }
            GameOpts = opts;
            return local ? State::done : State::net3;
        }

        case State::done:
            return State::done;

        default:
            if (Network) return Network(state, *this);
            // No network part in this build: the game server cannot be reached.
            logs_.Log("WARNING", "Network play is not available in this version of Ondrel.");
            screens_.InfoMessage({lang_.lang("game-client-no-connection")}, 3000);
            return State::gametype;
    }
}

bool NeedsCalibration(const CConfig& config) {
    return !config.configfileexists || config.GetValue("SectionAdvanced", "forcecalibration").IsOn();
}

void Calibrate(CConfig& config, IMenuScreens& screens, CLogs& logs, const std::function<void()>& connect) {
    const bool forced = config.GetValue("SectionAdvanced", "forcecalibration").IsOn();
    logs.Log("DEBUG", "Launching serial input wizard");
    config.FindSerialPort();
    const std::vector<std::string> ports = config.detectedserialport;
    if (!ports.empty() && (ports.size() > 1 || forced)) {
        const std::string chosen = screens.SelectPort(ports);
        config.detectedserialport = {chosen};
        logs.Log("DEBUG", fmt::format("You chose port {}.", chosen));
    } else if (ports.size() == 1) {
        logs.Log("DEBUG", fmt::format("Using detected serial port {}", ports.front()));
    } else {
        logs.Log(
            "WARNING",
            "No suitable serial port detected. Config file will be created anyway but please setup manually "
            "first and launch Ondrel again.");
    }
    connect();
    const OrderedMap<std::string> keys = screens.GetConfig();
    config.WriteConfigFile(keys);
    config.ReadConfigFile("SectionKeys");
}
