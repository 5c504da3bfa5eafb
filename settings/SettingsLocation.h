#pragma once
// Where the settings files (profiles, the dumped language) are read and written. Beside
// the program while the user can write there, as in a build tree or a portable copy;
// otherwise, and always for an installed program, in the user's config folder,
// $XDG_CONFIG_HOME/quillmark: a system folder is no place for one user's settings, even
// when root can write there.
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
// The file that only the install step puts in place (cmake --install, the package),
// relative to the program's folder: "../share/quillmark/installed". Found from the
// program's own folder, so a package unpacked anywhere counts as installed, and a copy of
// the program's folder alone as portable.
extern const char* const kInstalledMarker;

class SettingsLocation {
 public:
  // programPath: the window program's file (the batch program passes the window's).
  SettingsLocation(std::string programPath, SettingsEnvironment environment);

  // Where the name is read and written:
  // - an absolute name, or one starting with "~/", is that file: read and written there;
  // - a relative name is taken in the program's folder while a save there can succeed
  //   and the program is not installed; otherwise it is written in the config folder,
  //   and read from there when it exists there, else from the program's folder (an
  //   administrator's file is the starting point).
  SettingsFiles Locate(const std::string& name) const;
  // True when the name is a folder in a place where Locate looks for it.
  bool NamesFolder(const std::string& name) const;

  // Creates the folders above path that are missing when path lies in the config folder
  // (mode 0700, as XDG asks); other paths are left as they are, so a name the user typed
  // in a folder that does not exist fails to save and says so. Throws FileError.
  void PrepareWrite(const std::string& path) const;

  std::string ProgramFolder() const;
  std::string ConfigFolder() const;  // empty when the config home is unknown
  // True when kInstalledMarker was there beside the program when this was made.
  bool Installed() const { return installed_; }

 private:
  std::string programPath_;
  SettingsEnvironment environment_;
  bool installed_ = false;
};

}  // namespace qm
