#pragma once
// A window with one labelled text box created through the registry, and a
// plain line edit to move the focus to.

#include "platform/ControlRegistry.h"
#include "controls/LumoText.h"
#include "support/lumo_fixture.h"

#include <QApplication>
#include <QLineEdit>
#include <QTest>
#include <QVBoxLayout>
#include <QWidget>
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

class LumoBoxTest : public ::testing::Test {
protected:
    void SetUp() override {
        registerLumoForTests();
        window = std::make_unique<QWidget>();
        window->setObjectName(QStringLiteral("Frm_Teste"));
        layout = new QVBoxLayout(window.get());
        makeBox({{QStringLiteral("ALABEL"), QStringLiteral("Nome")}});
        other = new QLineEdit(window.get());
        other->setObjectName(QStringLiteral("other"));
        layout->addWidget(other);
    }
    void TearDown() override { window.reset(); }

    void makeBox(const Lumo::PropertyBag& settings) {
        if (box) delete box->widget();
        box = LumoText::create(window.get(), QStringLiteral("Txt_Nome"), settings);
        layout->insertWidget(0, box->widget());
        seen.clear();
        changes = 0;
        QObject::connect(box, &LumoText::KeyPress, window.get(), [this](short& k) {
            seen.push_back(k);
            if (host) host(k);
        });
        QObject::connect(box, &LumoText::Change, window.get(), [this] { ++changes; });
    }

    QLineEdit* text3() const { return box->widget()->findChild<QLineEdit*>(QStringLiteral("Text3")); }

    void showAndActivate() {
        window->show();
        QApplication::setActiveWindow(window.get());
        ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    }

    // Types each character as a key press and release on the text box.
    void type(const QString& chars) {
        for (QChar c : chars) {
            const char16_t u = c.unicode();
            if (u < 128 && u >= 32) QTest::keyClick(text3(), char(u));
            else QTest::sendKeyEvent(QTest::Click, text3(), Qt::Key_unknown, QString(c), Qt::NoModifier);
        }
    }

    std::unique_ptr<QWidget> window;
    QVBoxLayout* layout = nullptr;
    LumoText* box = nullptr;
    QLineEdit* other = nullptr;
    std::vector<short> seen;              // KeyAscii codes the host saw
    std::function<void(short&)> host;     // the host's KeyPress handler
    int changes = 0;
};
