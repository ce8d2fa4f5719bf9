#pragma once
// DataDirs: where the built-in data (images, fonts, sounds, locales) is read from. Start-up
// looks each folder up once: in the working folder (a build folder, as `make run` uses),
// then in the folder of the executable, then in the install prefix's share/ondrel. Until
// then, and in tests that never look, every folder is the one of the working folder.
#include <filesystem>
#include <string>
#include <vector>

class CLogs;

namespace DataDirs {

// A place that may hold the data folders; an empty root is the working folder.
struct Place {
    std::string label;
    std::filesystem::path root;
};

// The places in lookup order, for this program as installed or built.
std::vector<Place> Places();

// Keeps, for each data folder, the first place that holds it, and logs the choice at DEBUG.
// When a folder is found nowhere, logs the FATAL dependency lines naming it and the places
// looked in, and raises ExitRequest(1).
void Locate(CLogs& logs, const std::string& wiki, const std::vector<Place>& places = Places());

// The folder's path: relative ("images") for the working folder, else absolute.
std::string Folder(const std::string& name);
// A file of a data folder: Folder(folder) + "/" + file.
std::string File(const std::string& folder, const std::string& file);

// Forgets what Locate found: every folder is the working folder's again.
void Reset();

}  // namespace DataDirs
