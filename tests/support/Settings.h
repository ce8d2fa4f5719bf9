#pragma once
// Settings: the logger, command line and configuration store that most objects need,
// built in start-up order inside a temporary HOME. The log goes to `log` for checks.
#include <sstream>
#include <string>
#include <vector>

#include "TempHome.h"
#include "config/CArgs.h"
#include "config/CConfig.h"
#include "config/CLogs.h"

struct Settings {
    // `configText` is written as ~/.ondrel/ondrel.cfg unless empty; the three start-up sections are read.
    explicit Settings(const std::string& configText = "", const std::vector<std::string>& args = {})
        : logs(log), cargs(args), config((home.WriteConfigIf(configText), cargs), logs) {
        config.CheckConfigFile();
        for (const char* s : {"SectionGlobals", "SectionAdvanced", "SectionKeys"}) config.ReadConfigFile(s);
    }

    struct Home : TempHome {
        void WriteConfigIf(const std::string& text) const {
            if (!text.empty()) WriteConfig(text);
        }
    };

    Home home;
    std::ostringstream log;
    CLogs logs;
    CArgs cargs;
    CConfig config;
};
