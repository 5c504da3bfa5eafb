#include "settings/SettingsLocation.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <map>
#include <optional>

#include "common/Files.h"
#include "tests/settings/SettingsApp.h"

namespace qm::test {
namespace {

namespace fs = std::filesystem;

// The program's folder of a SettingsApp and a home of its own. Paths in the cases are
// written "B:name" (beside the program), "C:name" (the config folder) and "H:name" (home).
// An installed program sits in usr/bin of the app's folder, with the install step's file
// in usr/share.
struct Place {
  SettingsApp App;
  TempDir HomeDir;
  bool ProgramFolderWritable = true;
  fs::path ProgramFolder;

  explicit Place(bool writable, bool installed = false)
      : ProgramFolderWritable(writable),
        ProgramFolder(installed ? App.Dir.Path() / "usr/bin" : App.Dir.Path()) {
    if (installed) {
      const fs::path marker = ProgramFolder / kInstalledMarker;
      fs::create_directories(ProgramFolder);
      fs::create_directories(marker.parent_path());
      WriteBytes(marker, "");
    }
    SettingsEnvironment environment;
    environment.Home = HomeDir.Path().string();
    environment.ConfigHome = HomeDir / ".config";
    // Root may write anywhere, so the folder that the user could not write is told.
    environment.CanReplace = [this](const std::string& path) {
      if (!ProgramFolderWritable && path.rfind(App.Dir.Path().string() + "/", 0) == 0) return false;
      return CanReplaceFile(path);
    };
    App.Profile.Location = SettingsLocation((ProgramFolder / "quillmark").string(), environment);
  }

  std::string Path(const std::string& tagged) const {
    const std::string name = tagged.substr(2);
    switch (tagged[0]) {
      case 'B':
        return (ProgramFolder / name).string();
      case 'C':
        return HomeDir / (".config/quillmark/" + name);
      default:
        return HomeDir / name;
    }
  }

  std::string Expand(std::string argument) const {
    for (const char* tag : {"B:", "C:", "H:"})
      if (auto at = argument.find(tag); at != std::string::npos)
        argument = argument.substr(0, at) + Path(argument.substr(at));
    return argument;
  }

  // Every file below both folders with its bytes.
  std::map<std::string, std::string> Files() const {
    std::map<std::string, std::string> files;
    for (const fs::path& root : {App.Dir.Path(), HomeDir.Path()})
      for (const auto& entry : fs::recursive_directory_iterator(root))
        if (entry.is_regular_file()) files[entry.path().string()] = ReadBytes(entry.path());
    return files;
  }
};

// A profile that names itself in row 2 and holds a line the program never writes.
void WriteMarkedProfile(const std::string& path, const std::string& tag) {
  fs::create_directories(fs::path(path).parent_path());
  Lines lines{"[TApplication.FormSettings]", "ParameterCount=8"};
  for (size_t k = 1; k <= 8; ++k)
    lines.push_back("ParameterItem" + std::to_string(k) + "=" +
                    (k == 3 ? tag : DefaultParameterValues()[k - 1]));
  lines.insert(lines.end(), {"[Site]", "Note=kept"});
  WriteTextFile(path, lines);
}

struct LocationCase {
  const char* Name;
  bool Writable;  // the program's folder
  std::vector<std::string> Files;
  std::vector<std::string> Args;
  std::string Read;        // the file whose values start-up shows; empty: the defaults
  std::string Write;       // the only file the save at the end changes
  bool Installed = false;  // by cmake --install or the package
};

void PrintTo(const LocationCase& c, std::ostream* os) {
  *os << c.Name;
}

class LocationTable : public ::testing::TestWithParam<LocationCase> {};

TEST_P(LocationTable, ReadsAndWritesTheRightFile) {
  const LocationCase& c = GetParam();
  Place place(c.Writable, c.Installed);
  ASSERT_EQ(place.App.Profile.Location.Installed(), c.Installed);
  for (const std::string& f : c.Files) WriteMarkedProfile(place.Path(f), f);
  std::vector<std::string> args;
  for (const std::string& a : c.Args) args.push_back(place.Expand(a));

  ASSERT_EQ(place.App.Start(args), StartupResult::Continue);
  EXPECT_EQ(place.App.Table.ParamAsString(2), c.Read.empty() ? "ListOfURLs.txt" : c.Read);
  const std::string written = place.Path(c.Write);
  EXPECT_EQ(place.App.Profile.ProfileFileName, written);

  const auto before = place.Files();
  place.App.Table.SetParamValue(4, "33");
  place.App.Profile.SaveProfile("");
  auto after = place.Files();
  ASSERT_EQ(after.count(written), 1u) << written;
  const std::string saved = after[written];
  EXPECT_NE(saved.find("ParameterItem5=33\r\n"), std::string::npos) << saved;
  // What the user's file was started from is kept, the lines the program never writes too.
  EXPECT_EQ(saved.find("Note=kept") != std::string::npos, !c.Read.empty()) << saved;
  after.erase(written);
  auto unchanged = before;
  unchanged.erase(written);
  EXPECT_EQ(after, unchanged);
}

// clang-format off
// One row per case reads better than the formatter's wrapping.
INSTANTIATE_TEST_SUITE_P(
    Rule, LocationTable,
    ::testing::Values(
        LocationCase{"WritableNone", true, {}, {}, "", "B:quillmark.ini"},
        LocationCase{"WritableBeside", true, {"B:quillmark.ini"}, {}, "B:quillmark.ini", "B:quillmark.ini"},
        LocationCase{"WritableConfigIgnored", true, {"C:quillmark.ini"}, {}, "", "B:quillmark.ini"},
        LocationCase{"WritableBoth", true, {"B:quillmark.ini", "C:quillmark.ini"}, {}, "B:quillmark.ini", "B:quillmark.ini"},
        LocationCase{"ReadOnlyNone", false, {}, {}, "", "C:quillmark.ini"},
        LocationCase{"ReadOnlyBesideIsTheStart", false, {"B:quillmark.ini"}, {}, "B:quillmark.ini", "C:quillmark.ini"},
        LocationCase{"ReadOnlyConfig", false, {"C:quillmark.ini"}, {}, "C:quillmark.ini", "C:quillmark.ini"},
        LocationCase{"ReadOnlyBoth", false, {"B:quillmark.ini", "C:quillmark.ini"}, {}, "C:quillmark.ini", "C:quillmark.ini"},
        LocationCase{"WritableRelative", true, {"B:p.ini", "C:p.ini"}, {"-profile=p.ini"}, "B:p.ini", "B:p.ini"},
        LocationCase{"ReadOnlyRelativeBeside", false, {"B:sub/p.ini"}, {"-profile=sub/p.ini"}, "B:sub/p.ini", "C:sub/p.ini"},
        LocationCase{"ReadOnlyRelativeBoth", false, {"B:p.ini", "C:p.ini"}, {"-profile=p.ini"}, "C:p.ini", "C:p.ini"},
        LocationCase{"WritableAbsolute", true, {"B:quillmark.ini", "H:a.ini"}, {"-profile=H:a.ini"}, "H:a.ini", "H:a.ini"},
        LocationCase{"ReadOnlyAbsolute", false, {"C:quillmark.ini", "H:a.ini"}, {"-profile=H:a.ini"}, "H:a.ini", "H:a.ini"},
        LocationCase{"WritableHome", true, {"H:t.ini"}, {"-profile=~/t.ini"}, "H:t.ini", "H:t.ini"},
        LocationCase{"ReadOnlyHome", false, {"H:t.ini"}, {"-profile=~/t.ini"}, "H:t.ini", "H:t.ini"},
        LocationCase{"WritableMissing", true, {"B:quillmark.ini"}, {"-profile=new.ini"}, "", "B:new.ini"},
        LocationCase{"ReadOnlyMissing", false, {"B:quillmark.ini", "C:quillmark.ini"}, {"-profile=new.ini"}, "", "C:new.ini"},
        LocationCase{"MissingAbsolute", false, {"C:quillmark.ini"}, {"-profile=H:new.ini"}, "", "H:new.ini"},
        LocationCase{"MissingHome", true, {"B:quillmark.ini"}, {"-profile=~/new.ini"}, "", "H:new.ini"},
        // Installed, the config folder also for root, who may write beside the program.
        LocationCase{"InstalledNone", true, {}, {}, "", "C:quillmark.ini", true},
        LocationCase{"InstalledBesideIsTheStart", true, {"B:quillmark.ini"}, {}, "B:quillmark.ini", "C:quillmark.ini", true},
        LocationCase{"InstalledConfig", true, {"C:quillmark.ini"}, {}, "C:quillmark.ini", "C:quillmark.ini", true},
        LocationCase{"InstalledBoth", true, {"B:quillmark.ini", "C:quillmark.ini"}, {}, "C:quillmark.ini", "C:quillmark.ini", true},
        LocationCase{"InstalledRelativeBeside", true, {"B:p.ini"}, {"-profile=p.ini"}, "B:p.ini", "C:p.ini", true},
        LocationCase{"InstalledMissing", true, {"B:quillmark.ini"}, {"-profile=new.ini"}, "", "C:new.ini", true},
        LocationCase{"InstalledAbsolute", true, {"C:quillmark.ini", "H:a.ini"}, {"-profile=H:a.ini"}, "H:a.ini", "H:a.ini", true},
        LocationCase{"InstalledReadOnlyNone", false, {}, {}, "", "C:quillmark.ini", true}),
    [](const auto& info) { return std::string(info.param.Name); });
// clang-format on

// The config folder comes into being at the first save, readable by its owner alone; a
// folder the user named is never made, so that save fails and says so.
TEST(SettingsLocation, OnlyTheConfigFolderIsMade) {
  Place place(false);
  ASSERT_EQ(place.App.Start(), StartupResult::Continue);
  EXPECT_FALSE(fs::exists(place.HomeDir / ".config"));
  place.App.Profile.SaveProfile("");
  struct stat st {};
  ASSERT_EQ(::stat((place.HomeDir / ".config/quillmark").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  EXPECT_TRUE(IsExistingFile(place.HomeDir / ".config/quillmark/quillmark.ini"));

  Place named(true);
  ASSERT_EQ(named.App.Start({"-profile=" + named.HomeDir / "none/x.ini"}), StartupResult::Continue);
  EXPECT_THROW(named.App.Profile.SaveProfile(""), FileError);
  EXPECT_FALSE(fs::exists(named.HomeDir / "none"));
}

// The language dump and the default profile that the reset commands write go where the
// profile is written.
TEST(SettingsLocation, DumpAndResetFollowTheProfile) {
  const struct {
    bool Writable, Installed;
    bool Beside;  // written beside the program, else in the config folder
  } cases[] = {{true, false, true}, {false, false, false}, {true, true, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "writable " << c.Writable << ", installed " << c.Installed);
    Place dump(c.Writable, c.Installed);
    ASSERT_EQ(dump.App.Start({"-dump_default_language"}), StartupResult::Exit);
    const std::string where = dump.Path(c.Beside ? "B:CurrentLanguage.lng" : "C:CurrentLanguage.lng");
    EXPECT_EQ(ReadBytes(where), Joined(DefaultEnglishLocalization()));
    EXPECT_EQ(IsExistingFile(dump.Path("B:CurrentLanguage.lng")), c.Beside);

    Place reset(c.Writable, c.Installed);
    ASSERT_EQ(reset.App.Start(), StartupResult::Continue);
    const std::string profile = reset.Path(c.Beside ? "B:quillmark.ini" : "C:quillmark.ini");
    EXPECT_EQ(reset.App.Profile.WriteDefaultProfile(), profile);
    EXPECT_EQ(ReadTextLines(profile), reset.App.Profile.mDefaultIPS);
    EXPECT_EQ(IsExistingFile(reset.Path("B:quillmark.ini")), c.Beside);
  }
}

// $XDG_CONFIG_HOME counts when it is an absolute path; otherwise ~/.config.
TEST(SettingsLocation, ConfigHomeFromTheEnvironment) {
  struct Saved {
    std::optional<std::string> Home, Config;
    Saved() {
      if (const char* h = std::getenv("HOME")) Home = h;
      if (const char* c = std::getenv("XDG_CONFIG_HOME")) Config = c;
    }
    ~Saved() {
      Home ? ::setenv("HOME", Home->c_str(), 1) : ::unsetenv("HOME");
      Config ? ::setenv("XDG_CONFIG_HOME", Config->c_str(), 1) : ::unsetenv("XDG_CONFIG_HOME");
    }
  } saved;
  ::setenv("HOME", "/home/me", 1);
  const struct {
    const char* Value;  // null: unset
    const char* ConfigHome;
  } cases[] = {{nullptr, "/home/me/.config"},
               {"", "/home/me/.config"},
               {"relative/cfg", "/home/me/.config"},
               {"/srv/cfg", "/srv/cfg"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Value ? c.Value : "(unset)");
    c.Value ? ::setenv("XDG_CONFIG_HOME", c.Value, 1) : ::unsetenv("XDG_CONFIG_HOME");
    const SettingsEnvironment environment = SettingsEnvironment::OfProcess();
    EXPECT_EQ(environment.Home, "/home/me");
    EXPECT_EQ(environment.ConfigHome, c.ConfigHome);
    EXPECT_EQ(SettingsLocation("/opt/q/bin/quillmark", environment).ConfigFolder(),
              std::string(c.ConfigHome) + "/quillmark");
  }
}

}  // namespace
}  // namespace qm::test
