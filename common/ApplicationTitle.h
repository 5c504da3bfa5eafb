#pragma once

namespace qm {

// The program's title: the window's application name, and argument 0 of dump names, which a
// run receives with its controller.
inline constexpr const char* kApplicationTitle = "Quillmark";

}  // namespace qm
