#include "ui/AsciiCodeTables.h"

#include <QString>
#include <cstdio>
#include <utility>

namespace qm {

namespace {

// Windows-1251 characters of codes 0x80..0xBF; 0xC0..0xFF are U+0410..U+044F in order.
// 0x98 is undefined in the code page and shows as U+0098.
constexpr char16_t kCp1251Upper[64] = {
    0x0402, 0x0403, 0x201A, 0x0453, 0x201E, 0x2026, 0x2020, 0x2021, 0x20AC, 0x2030, 0x0409, 0x2039, 0x040A,
    0x040C, 0x040B, 0x040F, 0x0452, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014, 0x0098, 0x2122,
    0x0459, 0x203A, 0x045A, 0x045C, 0x045B, 0x045F, 0x00A0, 0x040E, 0x045E, 0x0408, 0x00A4, 0x0490, 0x00A6,
    0x00A7, 0x0401, 0x00A9, 0x0404, 0x00AB, 0x00AC, 0x00AD, 0x00AE, 0x0407, 0x00B0, 0x00B1, 0x0406, 0x0456,
    0x0491, 0x00B5, 0x00B6, 0x00B7, 0x0451, 0x2116, 0x0454, 0x00BB, 0x0458, 0x0405, 0x0455, 0x0457};

std::string Utf8(char16_t c) {
  return QString(QChar(c)).toStdString();
}

}  // namespace

const std::array<std::string, 256>& DecCodeList() {
  static const std::array<std::string, 256> list = [] {
    std::array<std::string, 256> l;
    char buf[8];
    for (int i = 0; i < 256; ++i) {
      std::snprintf(buf, sizeof buf, "%03d", i);
      l[static_cast<size_t>(i)] = buf;
    }
    return l;
  }();
  return list;
}

const std::array<std::string, 256>& HexCodeList() {
  static const std::array<std::string, 256> list = [] {
    std::array<std::string, 256> l;
    char buf[8];
    for (int i = 0; i < 256; ++i) {
      std::snprintf(buf, sizeof buf, "%02X", i);
      l[static_cast<size_t>(i)] = buf;
    }
    return l;
  }();
  return list;
}

const std::array<std::string, 256>& CharCodeList() {
  static const std::array<std::string, 256> list = [] {
    static const char* const kControl[33] = {"NUL", "SOH", "STX", "ETX", "EOT", "ENQ", "ACK", "BEL", "BS",
                                             "TAB", "LF",  "VT",  "FF",  "CR",  "SO",  "SI",  "DLE", "DC1",
                                             "DC2", "DC3", "DC4", "NAK", "SYN", "ETB", "CAN", "EM",  "SUB",
                                             "ESC", "FS",  "GS",  "RS",  "US",  "SP"};
    std::array<std::string, 256> l;
    for (int i = 0; i <= 32; ++i) l[static_cast<size_t>(i)] = kControl[i];
    for (int i = 33; i <= 126; ++i) l[static_cast<size_t>(i)] = std::string(1, static_cast<char>(i));
    l[127] = "DEL";
    for (int i = 0x80; i < 0xC0; ++i) l[static_cast<size_t>(i)] = Utf8(kCp1251Upper[i - 0x80]);
    for (int i = 0xC0; i < 0x100; ++i)
      l[static_cast<size_t>(i)] = Utf8(static_cast<char16_t>(0x0410 + i - 0xC0));
    return l;
  }();
  return list;
}

const std::array<std::string, 256>& VirtualKeyCodeList() {
  static const std::array<std::string, 256> list = [] {
    std::array<std::string, 256> l;
    l.fill("n/a");
    const std::pair<int, const char*> named[] = {
        {1, "VK_LBUTTON"},
        {2, "VK_RBUTTON"},
        {3, "VK_CANCEL"},
        {4, "VK_MBUTTON"},
        {5, "VK_XBUTTON1"},
        {6, "VK_XBUTTON2"},
        {8, "VK_BACK"},
        {9, "VK_TAB"},
        {12, "VK_CLEAR"},
        {13, "VK_RETURN"},
        {16, "VK_SHIFT"},
        {17, "VK_CONTROL"},
        {18, "VK_MENU"},
        {19, "VK_PAUSE"},
        {20, "VK_CAPITAL"},
        {21, "VK_KANA"},
        {23, "VK_JUNJA"},
        {24, "VK_FINAL"},
        {25, "VK_HANJA"},
        {27, "VK_ESCAPE"},
        {28, "VK_CONVERT"},
        {29, "VK_NONCONVERT"},
        {30, "VK_ACCEPT"},
        {31, "VK_MODECHANGE"},
        {32, "VK_SPACE"},
        {33, "VK_PRIOR"},
        {34, "VK_NEXT"},
        {35, "VK_END"},
        {36, "VK_HOME"},
        {37, "VK_LEFT"},
        {38, "VK_UP"},
        {39, "VK_RIGHT"},
        {40, "VK_DOWN"},
        {41, "VK_SELECT"},
        {42, "VK_PRINT"},
        {43, "VK_EXECUTE"},
        {44, "VK_SNAPSHOT"},
        {45, "VK_INSERT"},
        {46, "VK_DELETE"},
        {47, "VK_HELP"},
        {91, "VK_LWIN"},
        {92, "VK_RWIN"},
        {93, "VK_APPS"},
        {95, "VK_SLEEP"},
        {106, "VK_MULTIPLY"},
        {107, "VK_ADD"},
        {108, "VK_SEPARATOR"},
        {109, "VK_SUBTRACT"},
        {110, "VK_DECIMAL"},
        {111, "VK_DIVIDE"},
        {144, "VK_NUMLOCK"},
        {145, "VK_SCROLL"},
        {146, "VK_OEM_NEC_EQUAL"},
        {147, "VK_OEM_FJ_MASSHOU"},
        {148, "VK_OEM_FJ_TOUROKU"},
        {149, "VK_OEM_FJ_LOYA"},
        {150, "VK_OEM_FJ_ROYA"},
        {160, "VK_LSHIFT"},
        {161, "VK_RSHIFT"},
        {162, "VK_LCONTROL"},
        {163, "VK_RCONTROL"},
        {164, "VK_LMENU"},
        {165, "VK_RMENU"},
        {166, "VK_BROWSER_BACK"},
        {167, "VK_BROWSER_FORWARD"},
        {168, "VK_BROWSER_REFRESH"},
        {169, "VK_BROWSER_STOP"},
        {170, "VK_BROWSER_SEARCH"},
        {171, "VK_BROWSER_FAVORITES"},
        {172, "VK_BROWSER_HOME"},
        {173, "VK_VOLUME_MUTE"},
        {174, "VK_VOLUME_DOWN"},
        {175, "VK_VOLUME_UP"},
        {176, "VK_MEDIA_NEXT_TRACK"},
        {177, "VK_MEDIA_PREV_TRACK"},
        {178, "VK_MEDIA_STOP"},
        {179, "VK_MEDIA_PLAY_PAUSE"},
        {180, "VK_LAUNCH_MAIL"},
        {181, "VK_LAUNCH_MEDIA_SELECT"},
        {182, "VK_LAUNCH_APP1"},
        {183, "VK_LAUNCH_APP2"},
        {186, "VK_OEM_1"},
        {187, "VK_OEM_PLUS"},
        {188, "VK_OEM_COMMA"},
        {189, "VK_OEM_MINUS"},
        {190, "VK_OEM_PERIOD"},
        {191, "VK_OEM_2"},
        {192, "VK_OEM_3"},
        {219, "VK_OEM_4"},
        {220, "VK_OEM_5"},
        {221, "VK_OEM_6"},
        {222, "VK_OEM_7"},
        {223, "VK_OEM_8"},
        {225, "VK_OEM_AX"},
        {226, "VK_OEM_102"},
        {227, "VK_ICO_HELP"},
        {228, "VK_ICO_00"},
        {229, "VK_PROCESSKEY"},
        {230, "VK_ICO_CLEAR"},
        {231, "VK_PACKET"},
        {233, "VK_OEM_RESET"},
        {234, "VK_OEM_JUMP"},
        {235, "VK_OEM_PA1"},
        {236, "VK_OEM_PA2"},
        {237, "VK_OEM_PA3"},
        {238, "VK_OEM_WSCTRL"},
        {239, "VK_OEM_CUSEL"},
        {240, "VK_OEM_ATTN"},
        {241, "VK_OEM_FINISH"},
        {242, "VK_OEM_COPY"},
        {243, "VK_OEM_AUTO"},
        {244, "VK_OEM_ENLW"},
        {245, "VK_OEM_BACKTAB"},
        {246, "VK_ATTN"},
        {247, "VK_CRSEL"},
        {248, "VK_EXSEL"},
        {249, "VK_EREOF"},
        {250, "VK_PLAY"},
        {251, "VK_ZOOM"},
        {252, "VK_NONAME"},
        {253, "VK_PA1"},
        {254, "VK_OEM_CLEAR"},
    };
    for (const auto& [code, name] : named) l[static_cast<size_t>(code)] = name;
    for (int i = 0; i <= 9; ++i) {
      l[static_cast<size_t>(48 + i)] = "VK_" + std::to_string(i);
      l[static_cast<size_t>(96 + i)] = "VK_NUMPAD" + std::to_string(i);
    }
    for (int i = 0; i < 26; ++i)
      l[static_cast<size_t>(65 + i)] = std::string("VK_") + static_cast<char>('A' + i);
    for (int i = 1; i <= 24; ++i) l[static_cast<size_t>(111 + i)] = "VK_F" + std::to_string(i);
    return l;
  }();
  return list;
}

int VirtualKeyCode(int key, Qt::KeyboardModifiers modifiers) {
  const bool keypad = modifiers & Qt::KeypadModifier;
  if (key >= Qt::Key_0 && key <= Qt::Key_9) return keypad ? 96 + (key - Qt::Key_0) : key;
  if (key >= Qt::Key_A && key <= Qt::Key_Z) return key;
  if (key >= Qt::Key_F1 && key <= Qt::Key_F24) return 112 + (key - Qt::Key_F1);
  switch (key) {
    case Qt::Key_Cancel:
      return 3;
    case Qt::Key_Backspace:
      return 8;
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
      return 9;
    case Qt::Key_Clear:
      return 12;
    case Qt::Key_Return:
    case Qt::Key_Enter:
      return 13;
    case Qt::Key_Shift:
      return 16;
    case Qt::Key_Control:
      return 17;
    case Qt::Key_Alt:
    case Qt::Key_AltGr:
      return 18;
    case Qt::Key_Pause:
      return 19;
    case Qt::Key_CapsLock:
      return 20;
    case Qt::Key_Escape:
      return 27;
    case Qt::Key_Space:
      return 32;
    case Qt::Key_PageUp:
      return 33;
    case Qt::Key_PageDown:
      return 34;
    case Qt::Key_End:
      return 35;
    case Qt::Key_Home:
      return 36;
    case Qt::Key_Left:
      return 37;
    case Qt::Key_Up:
      return 38;
    case Qt::Key_Right:
      return 39;
    case Qt::Key_Down:
      return 40;
    case Qt::Key_Select:
      return 41;
    case Qt::Key_Printer:
      return 42;
    case Qt::Key_Execute:
      return 43;
    case Qt::Key_Print:
    case Qt::Key_SysReq:
      return 44;
    case Qt::Key_Insert:
      return 45;
    case Qt::Key_Delete:
      return 46;
    case Qt::Key_Help:
      return 47;
    case Qt::Key_Meta:
    case Qt::Key_Super_L:
      return 91;
    case Qt::Key_Super_R:
      return 92;
    case Qt::Key_Menu:
      return 93;
    case Qt::Key_Sleep:
      return 95;
    case Qt::Key_NumLock:
      return 144;
    case Qt::Key_ScrollLock:
      return 145;
    case Qt::Key_Back:
      return 166;
    case Qt::Key_Forward:
      return 167;
    case Qt::Key_Refresh:
      return 168;
    case Qt::Key_Stop:
      return 169;
    case Qt::Key_Search:
      return 170;
    case Qt::Key_Favorites:
      return 171;
    case Qt::Key_HomePage:
      return 172;
    case Qt::Key_VolumeMute:
      return 173;
    case Qt::Key_VolumeDown:
      return 174;
    case Qt::Key_VolumeUp:
      return 175;
    case Qt::Key_MediaNext:
      return 176;
    case Qt::Key_MediaPrevious:
      return 177;
    case Qt::Key_MediaStop:
      return 178;
    case Qt::Key_MediaPlay:
    case Qt::Key_MediaPause:
    case Qt::Key_MediaTogglePlayPause:
      return 179;
    case Qt::Key_LaunchMail:
      return 180;
    case Qt::Key_LaunchMedia:
      return 181;
    // Keypad operators, and the same characters on the main block of a US layout.
    case Qt::Key_Asterisk:
      return keypad ? 106 : 56;
    case Qt::Key_Plus:
      return keypad ? 107 : 187;
    case Qt::Key_Minus:
      return keypad ? 109 : 189;
    case Qt::Key_Period:
      return keypad ? 110 : 190;
    case Qt::Key_Comma:
      return keypad ? 110 : 188;
    case Qt::Key_Slash:
      return keypad ? 111 : 191;
    case Qt::Key_Equal:
      return 187;
    case Qt::Key_Semicolon:
    case Qt::Key_Colon:
      return 186;
    case Qt::Key_Less:
      return 188;
    case Qt::Key_Underscore:
      return 189;
    case Qt::Key_Greater:
      return 190;
    case Qt::Key_Question:
      return 191;
    case Qt::Key_QuoteLeft:
    case Qt::Key_AsciiTilde:
      return 192;
    case Qt::Key_BracketLeft:
    case Qt::Key_BraceLeft:
      return 219;
    case Qt::Key_Backslash:
    case Qt::Key_Bar:
      return 220;
    case Qt::Key_BracketRight:
    case Qt::Key_BraceRight:
      return 221;
    case Qt::Key_Apostrophe:
    case Qt::Key_QuoteDbl:
      return 222;
    // Shifted digits of a US layout.
    case Qt::Key_ParenRight:
      return 48;
    case Qt::Key_Exclam:
      return 49;
    case Qt::Key_At:
      return 50;
    case Qt::Key_NumberSign:
      return 51;
    case Qt::Key_Dollar:
      return 52;
    case Qt::Key_Percent:
      return 53;
    case Qt::Key_AsciiCircum:
      return 54;
    case Qt::Key_Ampersand:
      return 55;
    case Qt::Key_ParenLeft:
      return 57;
    default:
      return -1;
  }
}

}  // namespace qm
