#pragma once

namespace qm {

// The application name Qt reports: kApplicationTitle.
void SetProgramTitle();

}  // namespace qm
