#pragma once

namespace qm {

// The desktop entry of the window program, without ".desktop" (dist/).
inline constexpr const char* kDesktopFileName = "org.quillmark.Quillmark";

// The application name Qt reports (kApplicationTitle), the desktop entry the windows
// belong to and the window icon.
void SetProgramTitle();

}  // namespace qm
