#pragma once
// --help and --version of the window program: answered on standard output before any
// window or display is needed.
#include <optional>
#include <string>
#include <vector>

namespace qm {

// The text to print for the first argument after argv[0] that is exactly "--help" or
// "--version"; none when there is no such argument and the window starts.
std::optional<std::string> HelpOrVersionText(const std::vector<std::string>& arguments /* argv[0..n] */);

}  // namespace qm
