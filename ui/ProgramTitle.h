#pragma once

namespace qm {

inline constexpr const char* kApplicationTitle = "Quillmark";

// The application title "Quillmark" (dump names use it too).
void SetProgramTitle();

}  // namespace qm
