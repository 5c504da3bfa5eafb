#pragma once
// The four lists of the ASCII-code dialog, one entry per code 0 to 255, and the Windows
// virtual-key code of a Qt key.
#include <Qt>
#include <array>
#include <string>

namespace qm {

// Entry i of each list stands for code i.
const std::array<std::string, 256>& DecCodeList();         // "000".."255"
const std::array<std::string, 256>& HexCodeList();         // "00".."FF"
const std::array<std::string, 256>& CharCodeList();        // control names, ASCII, Windows-1251
const std::array<std::string, 256>& VirtualKeyCodeList();  // "VK_..." or "n/a"

// The Windows virtual-key code of a Qt key (letters, digits, F1-F24, navigation and
// editing keys, modifiers, keypad keys and operators, the OEM punctuation keys of a US
// layout), or -1 for a key without one.
int VirtualKeyCode(int qtKey, Qt::KeyboardModifiers modifiers);

}  // namespace qm
