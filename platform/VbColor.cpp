/*
 * Colours reach a widget through its palette: each setter writes several roles at once, and each
 * getter reads back just one of them, Base or Text.
 */
#include "platform/VbColor.h"

#include <QLabel>

void setBackColor(QWidget* w, unsigned bgr) {
    QPalette p = w->palette();
    p.setColor(QPalette::Base, vbColor(bgr));
    p.setColor(QPalette::Window, vbColor(bgr));
    p.setColor(QPalette::Button, vbColor(bgr));
    w->setPalette(p);
    // A label paints no background unless this is on.
    if (qobject_cast<QLabel*>(w)) w->setAutoFillBackground(true);
}
unsigned backColor(const QWidget* w) { return toVbColor(w->palette().color(QPalette::Base)); }
void setForeColor(QWidget* w, unsigned bgr) {
    QPalette p = w->palette();
    p.setColor(QPalette::Text, vbColor(bgr));
    p.setColor(QPalette::WindowText, vbColor(bgr));
    p.setColor(QPalette::ButtonText, vbColor(bgr));
    w->setPalette(p);
}
unsigned foreColor(const QWidget* w) { return toVbColor(w->palette().color(QPalette::Text)); }
