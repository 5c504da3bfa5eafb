#pragma once
// Where the settings files (profiles, the dumped language) are read and written. Beside
// the program while the user can write there, as in a build tree or a portable copy;
// otherwise in the user's config folder, $XDG_CONFIG_HOME/quillmark, which an installed
// program in a system folder needs so that its settings are kept and it can be closed.
#include <functional>
#include <string>

namespace qm {

// The file a name is read from at start-up and the file it is written to; both the same
// path unless the program's folder cannot be written (see SettingsLocation::Locate).
struct SettingsFiles {
  std::string Read;
  std::string Write;
};

// What the rule looks at outside the program, apart so tests can set it.
struct SettingsEnvironment {
  std::string Home;        // for "~/" names; empty when unknown
  std::string ConfigHome;  // $XDG_CONFIG_HOME, or Home + "/.config"; empty when unknown
  // True when a save to this file can succeed (common/Files.h CanReplaceFile).
  std::function<bool(const std::string& path)> CanReplace;

  // From this process: $HOME (else the password entry), $XDG_CONFIG_HOME when it is set
  // to an absolute path (the XDG rule ignores a relative one), and the real file system.
  static SettingsEnvironment OfProcess();
};

inline constexpr const char* kConfigFolderName = "quillmark";

class SettingsLocation {
 public:
  // programPath: the window program's file (the batch program passes the window's).
  SettingsLocation(std::string programPath, SettingsEnvironment environment);

  // Where the name is read and written:
  // - an absolute name, or one starting with "~/", is that file: read and written there;
  // - a relative name is taken in the program's folder while a save there can succeed;
  //   otherwise it is written in the config folder, and read from there when it exists
  //   there, else from the program's folder (an administrator's file is the starting
  //   point).
  SettingsFiles Locate(const std::string& name) const;
  // True when the name is a folder in a place where Locate looks for it.
  bool NamesFolder(const std::string& name) const;

  // Creates the folders above path that are missing when path lies in the config folder
  // (mode 0700, as XDG asks); other paths are left as they are, so a name the user typed
  // in a folder that does not exist fails to save and says so. Throws FileError.
  void PrepareWrite(const std::string& path) const;

  std::string ProgramFolder() const;
  std::string ConfigFolder() const;  // empty when the config home is unknown

 private:
  std::string programPath_;
  SettingsEnvironment environment_;
};

}  // namespace qm
