/*
 * Decides where a settings file is read and written: beside the program or in the user's
 * configuration folder. The home and configuration folders come from a SettingsEnvironment, and
 * the marker beside the program is looked up once, in the constructor. Locate makes the choice
 * from these, NamesFolder builds on it, and PrepareWrite creates the configuration folder when a
 * write needs it.
 */
#include "settings/SettingsLocation.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "common/FileError.h"
#include "common/Files.h"

namespace qm {

namespace fs = std::filesystem;

const char* const kInstalledMarker = QM_INSTALLED_MARKER;

namespace {

std::string Environment(const char* name) {
  const char* value = std::getenv(name);
  return value ? value : "";
}

bool StartsWith(const std::string& text, const std::string& prefix) {
  return text.compare(0, prefix.size(), prefix) == 0;
}

// An absolute name, or one in the home folder.
bool IsAsItIs(const std::string& name) {
  return (!name.empty() && name.front() == '/') || StartsWith(name, "~/");
}

// True when path is folder or lies below it, compared name by name.
bool IsBelow(const fs::path& path, const fs::path& folder) {
  auto p = path.begin();
  // Whole names are compared, so "/h/conf2" is not below "/h/conf" although the text starts alike.
  for (auto f = folder.begin(); f != folder.end(); ++f, ++p) {
    if (f->empty()) continue;  // a trailing separator
    if (p == path.end() || *p != *f) return false;
  }
  return true;
}

}  // namespace

SettingsEnvironment SettingsEnvironment::OfProcess() {
  SettingsEnvironment environment;
  environment.Home = Environment("HOME");
  // Without HOME the user database is asked for the home folder.
  if (environment.Home.empty()) {
    if (const passwd* entry = ::getpwuid(::getuid()); entry && entry->pw_dir)
      environment.Home = entry->pw_dir;
  }
  const std::string configHome = Environment("XDG_CONFIG_HOME");
  // A relative XDG_CONFIG_HOME is ignored in favour of ".config" in the home folder. With no home
  // either, ConfigHome stays empty and Locate keeps to the program's folder.
  if (!configHome.empty() && configHome.front() == '/')
    environment.ConfigHome = configHome;
  else if (!environment.Home.empty())
    environment.ConfigHome = (fs::path(environment.Home) / ".config").string();
  environment.CanReplace = CanReplaceFile;
  return environment;
}

SettingsLocation::SettingsLocation(std::string programPath, SettingsEnvironment environment)
    : programPath_(std::move(programPath)), environment_(std::move(environment)) {
  // An environment given without the check gets the real one, so Locate can call it untested.
  if (!environment_.CanReplace) environment_.CanReplace = CanReplaceFile;
  installed_ = IsExistingFile(ProgramFolder() + "/" + kInstalledMarker);
}

std::string SettingsLocation::ProgramFolder() const {
  return fs::path(programPath_).parent_path().string();
}

std::string SettingsLocation::ConfigFolder() const {
  if (environment_.ConfigHome.empty()) return "";
  return (fs::path(environment_.ConfigHome) / kConfigFolderName).string();
}

SettingsFiles SettingsLocation::Locate(const std::string& name) const {
  if (!name.empty() && name.front() == '/') return {name, name};
  if (StartsWith(name, "~/") && !environment_.Home.empty()) {
    const std::string path = (fs::path(environment_.Home) / name.substr(2)).string();
    return {path, path};
  }
  // Joined as text, so "sub/x.ini" names a file in a folder below the program's.
  const std::string beside = ProgramFolder() + "/" + name;
  const std::string folder = ConfigFolder();
  // The program's folder serves for both reading and writing when the file there can be replaced
  // and no marker says the program is installed, or when there is no configuration folder to turn
  // to.
  if (folder.empty() || (!installed_ && environment_.CanReplace(beside))) return {beside, beside};
  const std::string config = folder + "/" + name;
  // Writes go to the configuration folder, but until a file exists there the one beside the
  // program is read. After the first save the configuration file is found and read instead.
  return {IsExistingFile(config) || !IsExistingFile(beside) ? config : beside, config};
}

bool SettingsLocation::NamesFolder(const std::string& name) const {
  const SettingsFiles files = Locate(name);
  std::error_code ec;
  if (fs::is_directory(files.Read, ec) || fs::is_directory(files.Write, ec)) return true;
  // Locate may have answered with the configuration folder alone, so a folder of that name beside
  // the program is looked for as well.
  return !IsAsItIs(name) && fs::is_directory(ProgramFolder() + "/" + name, ec);
}

void SettingsLocation::PrepareWrite(const std::string& path) const {
  const std::string config = ConfigFolder();
  if (config.empty()) return;
  const fs::path parent = fs::path(path).parent_path();
  // Folders are made only in or below the configuration folder; for a path elsewhere nothing is
  // created.
  if (!IsBelow(parent, fs::path(config))) return;
  fs::path made;
  for (const fs::path& part : parent) {
    made /= part;
    // Made from the root down, since mkdir creates one level at a time: for "/h/u/conf" it tries
    // "/", "/h", "/h/u" and "/h/u/conf". EEXIST is the normal answer for the upper ones, which
    // keep their permissions; new folders are open to the user alone.
    if (::mkdir(made.c_str(), 0700) != 0 && errno != EEXIST)
      throw FileError("write", path, std::strerror(errno));
  }
}

}  // namespace qm
