#pragma once
// TempHome: a fresh temporary HOME for one test; the previous HOME comes back afterwards.
#include <filesystem>
#include <string>

class TempHome {
public:
    TempHome();
    ~TempHome();
    TempHome(const TempHome&) = delete;
    TempHome& operator=(const TempHome&) = delete;

    const std::filesystem::path& Path() const { return path_; }
    // $HOME/.ondrel
    std::filesystem::path ConfigDir() const { return path_ / ".ondrel"; }
    // Writes $HOME/.ondrel/<name> (creating the folder) with the given text.
    std::filesystem::path WriteConfig(const std::string& text, const std::string& name = "ondrel.cfg") const;

private:
    std::filesystem::path path_;
    std::string oldHome_;
    bool hadHome_ = false;
};
