#include "settings/StartupSettings.h"

namespace qm {

StartupSettings::StartupSettings(std::string programPath)
    : lang_(table_, texts_, Hooks), profile_(table_, lang_, Hooks, std::move(programPath)) {}

StartupResult StartupSettings::Read(const std::vector<std::string>& options) {
  return ProcessCommandLine(options, profile_, lang_, texts_);
}

}  // namespace qm
