#pragma once
// The hourglass of a window whose wait begins in one step and ends in another
// (a server's reply, a component's event): switched on and off any number of
// times, it is restored exactly once, and at the latest with the window.

#include <QApplication>

class Ampulheta {
public:
    Ampulheta() = default;
    Ampulheta(const Ampulheta&) = delete;
    Ampulheta& operator=(const Ampulheta&) = delete;
    ~Ampulheta() { liga(false); }

    void liga(bool on) {
        if (on == m_on) return;
        m_on = on;
        if (on) QApplication::setOverrideCursor(Qt::WaitCursor);
        else QApplication::restoreOverrideCursor();
    }

private:
    bool m_on = false;
};
