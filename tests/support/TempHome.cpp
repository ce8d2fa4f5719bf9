/*
 * Swaps HOME for a fresh mkdtemp folder for the object's lifetime, remembering whether HOME was
 * set at all. The destructor deletes the folder and restores the old HOME or unsets it, and
 * WriteConfig writes files into the folder's .ondrel directory.
 */
#include "TempHome.h"

#include <cstdlib>
#include <fstream>
#include <stdexcept>

TempHome::TempHome() {
    if (const char* h = std::getenv("HOME")) {
        oldHome_ = h;
        hadHome_ = true;
    }
    std::string tmpl = (std::filesystem::temp_directory_path() / "ondrel-home-XXXXXX").string();
    if (::mkdtemp(tmpl.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    path_ = tmpl;
    ::setenv("HOME", path_.c_str(), 1);
}

TempHome::~TempHome() {
    std::error_code ec;
    // Owner rights are added first so remove_all can also delete folders a test made read-only;
    // errors go into ec, so cleanup never throws from the destructor.
    std::filesystem::permissions(path_, std::filesystem::perms::owner_all, std::filesystem::perm_options::add, ec);
    std::filesystem::remove_all(path_, ec);
    if (hadHome_)
        ::setenv("HOME", oldHome_.c_str(), 1);
    else
        ::unsetenv("HOME");
}

std::filesystem::path TempHome::WriteConfig(const std::string& text, const std::string& name) const {
    std::filesystem::create_directories(ConfigDir());
    auto file = ConfigDir() / name;
    std::ofstream(file) << text;
    return file;
}
