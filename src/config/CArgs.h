#pragma once
// CArgs: the command line, parsed once at start-up with glibc's getopt_long rules
// (unique prefixes, "=value" or next-argument values, parsing stops at the first plain word).
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/Setting.h"

class CLogs;

class CArgs {
  public:
    // Parses argv[1..]; `--help`/`-h` prints the page and a bad option prints the parser's
    // message, both raising ExitRequest (0 and 1).
    CArgs(int argc, char** argv);
    // Convenience for tests: the arguments after the program name.
    explicit CArgs(const std::vector<std::string>& args);

    // First option named "-name" or "--name": its text, true when given without a value, false when absent.
    SettingValue GetParamValue2(const std::string& name) const;
    // The option named exactly (with dashes); the last occurrence wins.
    SettingValue GetParamValue(const std::string& option) const;
    static SettingValue GetGameType(const SettingValue& value);
    bool GetArgument(const std::string& text) const;
    void SetLogs(CLogs& logs) { Logs = &logs; }

    bool NetRequested() const;
    SettingValue NetGameName();
    SettingValue GetNetServer();
    SettingValue GetNetAlias();
    SettingValue GetNetPort();
    // The first IPv4 address of an interface, or the text itself when it is one of the machine's addresses.
    std::optional<std::string> get_ip_address(const std::string& ifname) const;

    static const std::string& Usage();

    std::vector<std::pair<std::string, std::string>> opts;
    std::vector<std::string> args;
    SettingValue NetServer = SettingValue::MakeNone();
    SettingValue NetPort = SettingValue::MakeNone();
    SettingValue GameName = SettingValue::MakeNone();
    SettingValue NetAlias = SettingValue::MakeNone();
    CLogs* Logs = nullptr;

  private:
    void Parse(std::vector<std::string> argv);
};
