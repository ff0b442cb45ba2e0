#pragma once
// The hourglass pointer. Made with no argument it shows from construction to
// destruction (a step that reads or prints, back to the arrow however the step
// ends). A window whose wait begins in one step and ends in another (a
// server's reply, a component's event) keeps one switched off and turns it on
// and off with `liga`; it is restored exactly once, at the latest with the window.

#include <QApplication>

class Ampulheta {
public:
    Ampulheta() { liga(true); }
    explicit Ampulheta(bool ligada) { liga(ligada); }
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
