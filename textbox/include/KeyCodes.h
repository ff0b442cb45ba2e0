#pragma once
// The key codes windows and the labelled text box hand to their key events:
// Windows virtual-key codes (Enter 13, Esc 27, Shift 16, Insert 45, F4 115),
// as the handlers compare KeyCode with them. One table for the program and
// the control library: a key must carry the same code whether a window's key
// preview or the box reports it. Header only, so the library and the program
// share it without linking each other.

#include <QtCore/qnamespace.h>

namespace KeyCodes {

// Qt::Key → key code; 0 for a key without one (letters and digits give
// their capitals' codes, which Qt's keys share).
constexpr int fromQtKey(int key) {
    if (key >= Qt::Key_A && key <= Qt::Key_Z) return key;  // 65..90
    if (key >= Qt::Key_0 && key <= Qt::Key_9) return key;  // 48..57
    if (key >= Qt::Key_F1 && key <= Qt::Key_F24) return 112 + (key - Qt::Key_F1);
    switch (key) {
    case Qt::Key_Backspace: return 8;
    case Qt::Key_Tab: case Qt::Key_Backtab: return 9;
    case Qt::Key_Return: case Qt::Key_Enter: return 13;
    case Qt::Key_Shift: return 16;
    case Qt::Key_Control: return 17;
    case Qt::Key_Alt: return 18;
    case Qt::Key_Pause: return 19;
    case Qt::Key_CapsLock: return 20;
    case Qt::Key_Escape: return 27;
    case Qt::Key_Space: return 32;
    case Qt::Key_PageUp: return 33;
    case Qt::Key_PageDown: return 34;
    case Qt::Key_End: return 35;
    case Qt::Key_Home: return 36;
    case Qt::Key_Left: return 37;
    case Qt::Key_Up: return 38;
    case Qt::Key_Right: return 39;
    case Qt::Key_Down: return 40;
    case Qt::Key_Insert: return 45;
    case Qt::Key_Delete: return 46;
    case Qt::Key_Asterisk: return 106;
    case Qt::Key_Plus: return 107;
    case Qt::Key_Minus: return 109;
    case Qt::Key_Period: return 190;
    case Qt::Key_Comma: return 188;
    case Qt::Key_Slash: return 111;
    default: return 0;
    }
}

// Key code → Qt::Key, for a key a host changed in its handler and the box
// then types; Qt::Key_unknown for a code the box does not type.
constexpr int toQtKey(int code) {
    if ((code >= 65 && code <= 90) || (code >= 48 && code <= 57)) return code;
    if (code >= 112 && code <= 135) return Qt::Key_F1 + (code - 112);
    switch (code) {
    case 8: return Qt::Key_Backspace;
    case 9: return Qt::Key_Tab;
    case 13: return Qt::Key_Return;
    case 27: return Qt::Key_Escape;
    case 32: return Qt::Key_Space;
    case 33: return Qt::Key_PageUp;
    case 34: return Qt::Key_PageDown;
    case 35: return Qt::Key_End;
    case 36: return Qt::Key_Home;
    case 37: return Qt::Key_Left;
    case 38: return Qt::Key_Up;
    case 39: return Qt::Key_Right;
    case 40: return Qt::Key_Down;
    case 45: return Qt::Key_Insert;
    case 46: return Qt::Key_Delete;
    default: return Qt::Key_unknown;
    }
}

}  // namespace KeyCodes
