#pragma once
// Colours are written as the windows write them: &HBBGGRR (blue, green, red).

#include <QColor>
#include <QWidget>

inline QColor vbColor(unsigned bgr) { return QColor(int(bgr & 0xFF), int((bgr >> 8) & 0xFF), int((bgr >> 16) & 0xFF)); }
inline unsigned toVbColor(const QColor& c) {
    return unsigned(c.red()) | (unsigned(c.green()) << 8) | (unsigned(c.blue()) << 16);
}

namespace VbColors {
constexpr unsigned Focused = 0x80FFFF;    // light yellow of a focused field
constexpr unsigned White = 0xFFFFFF;
constexpr unsigned Stripe = 0xC0FFFF;     // alternate result rows
constexpr unsigned Attended = 0xC0FFC0;   // light green
constexpr unsigned Red = 0xFF;
constexpr unsigned Yellow = 0xFFFF;
constexpr unsigned Grey = 0x808080;
}  // namespace VbColors

// Background and text colours of a control (base and window roles both, so
// edits, lists and labels alike show it).
void setBackColor(QWidget* w, unsigned bgr);
unsigned backColor(const QWidget* w);
void setForeColor(QWidget* w, unsigned bgr);
unsigned foreColor(const QWidget* w);
