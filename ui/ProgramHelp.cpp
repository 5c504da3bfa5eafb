#include "ui/ProgramHelp.h"

#include "common/Version.h"

namespace qm {

namespace {

constexpr const char* kHelpText =
    "Usage: quillmark [OPTION]... [LIST_FILE]\n"
    "Checks how web servers answer a list of links, in a window: F2 starts a run over the\n"
    "list file named in the settings window (F3), and every URL goes to the result file\n"
    "of its outcome beside the list (LIST-200.txt, LIST-404.txt, LIST-error.txt, ...).\n"
    "LIST_FILE, a list file dropped on the window or one of \"Recent Lists\" in the menu\n"
    "becomes that list (saved in the profile when the window closes).\n"
    "\n"
    "  -profile=NAME           use the profile NAME: an absolute path or ~/NAME as it is,\n"
    "                          another name where the default profile is kept; a file\n"
    "                          that does not exist starts from the defaults and is\n"
    "                          written when the window closes\n"
    "  -parameters=ROW=VALUE&ROW=VALUE\n"
    "                          override rows of the profile, e.g.\n"
    "                          -parameters=2=/data/links.txt&4=50 (quotes protect\n"
    "                          delimiters)\n"
    "  -delimiters=XY          X instead of & between pairs, Y instead of = inside them\n"
    "  -dump_default_language  write the built-in English texts to CurrentLanguage.lng\n"
    "                          beside the default profile and exit\n"
    "  --help                  show this text and exit\n"
    "  --version               show the version and exit\n"
    "\n"
    "The profile (settings and window placements) is quillmark.ini beside the program\n"
    "when the user may write there and the program is not installed (a build tree, a\n"
    "copy of its folder); otherwise $XDG_CONFIG_HOME/quillmark/quillmark.ini\n"
    "(~/.config/quillmark/quillmark.ini), read from beside the program until it exists.\n"
    "It is written when the window closes (F10). SIGTERM or SIGINT closes the window as\n"
    "F10 does; a second one ends the program at once.\n"
    "\n"
    "quillmark-check runs the same check without a window.\n";

}  // namespace

std::optional<std::string> HelpOrVersionText(const std::vector<std::string>& arguments) {
  for (size_t i = 1; i < arguments.size(); ++i) {
    if (arguments[i] == "--help") return std::string(kHelpText);
    if (arguments[i] == "--version") return std::string("quillmark ") + kVersion + "\n";
  }
  return std::nullopt;
}

}  // namespace qm
