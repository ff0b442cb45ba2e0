/*
 * Puts message boxes, file and password dialogs, the system keyring, program starts, the clock and
 * program exit behind free functions that can be answered without a user. The functions share one
 * pointer, g_script: while it is set, they record what was asked and answer from the script's
 * queues, maps and callbacks; while it is null, they go to Qt, the keyring library or the process
 * itself. RunWithProgress differs: it notes its text in the script but still runs the work, on a
 * second thread behind a modal window when the caller is on the application's own thread.
 */
#include "platform/Seams.h"

#include "platform/Funcoes_Gerais.h"

#include <QApplication>
#include <QDesktopServices>
#include <QDialog>
#include <QFileDialog>
#include <QInputDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QProcess>
#include <QCloseEvent>
#include <QEventLoop>
#include <QKeyEvent>
#include <QLabel>
#include <QProgressBar>
#include <QThread>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <exception>
#include <thread>

#ifdef VORLEN_HAVE_KEYCHAIN
#include <qt6keychain/keychain.h>
#endif

namespace Seams {
namespace {
Script* g_script = nullptr;
}

// Keeps the bare pointer and takes no ownership: the script must outlive its installation, and
// null brings the real dialogs back.
void Install(Script* script) { g_script = script; }
Script* Installed() { return g_script; }

namespace {
bool inTransaction() { return Funcoes_Gerais::Banco_Dados && Funcoes_Gerais::Banco_Dados->InTransaction(); }
}  // namespace

// Under a script an Ok box returns at once and takes nothing from the answers queue. With vbNo
// queued, an Ok box followed by a YesNo box gives vbOK, then vbNo.
int MsgBox(const QString& text, Buttons buttons, Icon icon, const QString& title) {
    const QString t = title.isEmpty() ? ProgramTitle : title;
    if (g_script) {
        if (inTransaction()) g_script->waitedInTransaction.push_back(text);
        g_script->shown.push_back({text, icon, buttons, t});
        if (g_script->onMessage) {
            const Message m = g_script->shown.back();  // the callback may show more
            g_script->onMessage(m);
        }
        if (buttons == Buttons::Ok) return vbOK;
        // Read only after onMessage has run, so the callback can still queue the answer to the
        // message it was handed.
        if (!g_script->answers.empty()) {
            const int a = g_script->answers.front();
            g_script->answers.pop_front();
            return a;
        }
        return buttons == Buttons::OkCancel ? vbOK : vbYes;
    }
    QMessageBox box(QApplication::activeWindow());
    box.setWindowTitle(t);
    // Lines may be joined by a carriage return alone.
    QString shownText = text;
    // The pairs go first; replacing single carriage returns first would turn each "\r\n" into two
    // line breaks. "a\r\nb\rc" becomes "a\nb\nc".
    shownText.replace(QLatin1String("\r\n"), QLatin1String("\n")).replace(u'\r', u'\n');
    box.setText(shownText);
    switch (icon) {
    case Icon::Information: box.setIcon(QMessageBox::Information); break;
    case Icon::Critical: box.setIcon(QMessageBox::Critical); break;
    case Icon::Exclamation: box.setIcon(QMessageBox::Warning); break;
    case Icon::Question: box.setIcon(QMessageBox::Question); break;
    case Icon::None: break;
    }
    QList<QPair<QAbstractButton*, int>> map;
    auto add = [&](QMessageBox::StandardButton b, int answer) { map.append({box.addButton(b), answer}); };
    switch (buttons) {
    case Buttons::Ok: add(QMessageBox::Ok, vbOK); break;
    case Buttons::OkCancel: add(QMessageBox::Ok, vbOK); add(QMessageBox::Cancel, vbCancel); break;
    case Buttons::YesNo: add(QMessageBox::Yes, vbYes); add(QMessageBox::No, vbNo); break;
    case Buttons::YesNoCancel:
        add(QMessageBox::Yes, vbYes); add(QMessageBox::No, vbNo); add(QMessageBox::Cancel, vbCancel); break;
    }
    box.exec();
    for (const auto& [b, a] : map)
        if (box.clickedButton() == b) return a;
    // Reached when none of the added buttons is reported as clicked. The answer is then the
    // declining one: vbNo for YesNo, which has no Cancel, and vbCancel for the other sets, even Ok
    // alone.
    return buttons == Buttons::YesNo ? vbNo : vbCancel;
}

// Only a QDialog blocks here and returns its result. Another widget is shown application-modal and
// 0 comes back while it is still open, so callers cannot take the return as its closing.
int ShowModal(QWidget* window) {
    if (g_script) {
        if (inTransaction()) g_script->waitedInTransaction.push_back(window->objectName());
        g_script->modalShown.push_back(window->objectName());
        if (g_script->onModal) return g_script->onModal(window);
        window->show();
        return 0;
    }
    if (auto* d = qobject_cast<QDialog*>(window)) return d->exec();
    window->setWindowModality(Qt::ApplicationModal);
    window->show();
    return 0;
}

namespace {
// Needs an installed script. An empty queue gives a null string, just as a cancelled file dialog
// does.
QString nextFile() {
    if (g_script->files.empty()) return QString();
    QString f = g_script->files.front();
    g_script->files.pop_front();
    return f;
}
}  // namespace

QString ChooseOpenFile(const QString& title, const QString& folder, const QString& filter) {
    if (g_script) return nextFile();
    return QFileDialog::getOpenFileName(QApplication::activeWindow(), title, folder, filter);
}
QString ChooseSaveFile(const QString& title, const QString& folder, const QString& filter) {
    if (g_script) {
        g_script->fileOffered.push_back(folder);
        return nextFile();
    }
    return QFileDialog::getSaveFileName(QApplication::activeWindow(), title, folder, filter);
}
QString ChooseFolder(const QString& title, const QString& folder) {
    if (g_script) return nextFile();
    return QFileDialog::getExistingDirectory(QApplication::activeWindow(), title, folder);
}

QStringList ChooseOpenFiles(const QString& title, const QString& folder, const QString& filter) {
    if (g_script) {
        if (g_script->fileLists.empty()) return {};
        QStringList l = g_script->fileLists.front();
        g_script->fileLists.pop_front();
        return l;
    }
    return QFileDialog::getOpenFileNames(QApplication::activeWindow(), title, folder, filter);
}

// Keeps cancelling apart from an empty entry: nullopt means cancelled (or no scripted password
// left), an empty string means OK was pressed with nothing typed.
std::optional<QString> AskPassword(const QString& prompt, const QString& title) {
    const QString t = title.isEmpty() ? ProgramTitle : title;
    if (g_script) {
        g_script->passwordPrompts.push_back({prompt, Icon::Question, Buttons::OkCancel, t});
        if (g_script->passwords.empty()) return std::nullopt;
        std::optional<QString> answer = g_script->passwords.front();
        g_script->passwords.pop_front();
        return answer;
    }
    bool ok = false;
    const QString typed =
        QInputDialog::getText(QApplication::activeWindow(), t, prompt, QLineEdit::Password, QString(), &ok);
    if (!ok) return std::nullopt;
    return typed;
}

namespace {
// Reading and writing must use the same service name; after a change here, entries stored under
// the old one are no longer found.
const QString KeyringService = QStringLiteral("Vorlen");
}

// The result arrives later through the event loop, and not at all if context is destroyed first. A
// missing entry, a keyring error and a build without keyring support all give an empty string.
void KeyringRead(const QString& key, QObject* context, std::function<void(const QString&)> done) {
    if (g_script) {
        QString value;
        if (g_script->keyring) {
            auto it = g_script->keyring->find(key);
            if (it != g_script->keyring->end()) value = it->second;
        }
        QMetaObject::invokeMethod(context, [done, value] { done(value); }, Qt::QueuedConnection);
        return;
    }
#ifdef VORLEN_HAVE_KEYCHAIN
    auto* job = new QKeychain::ReadPasswordJob(KeyringService);
    job->setAutoDelete(true);
    // Never the library's plain-text file: without a keyring nothing is kept.
    job->setInsecureFallback(false);
    job->setKey(key);
    QObject::connect(job, &QKeychain::Job::finished, context, [done](QKeychain::Job* j) {
        auto* r = static_cast<QKeychain::ReadPasswordJob*>(j);
        done(r->error() == QKeychain::NoError ? r->textData() : QString());
    });
    job->start();
#else
    QMetaObject::invokeMethod(context, [done] { done(QString()); }, Qt::QueuedConnection);
#endif
}

// Starts the write and returns; neither success nor failure is reported to the caller.
void KeyringWrite(const QString& key, const QString& secret) {
    if (g_script) {
        if (g_script->keyring) (*g_script->keyring)[key] = secret;
        return;
    }
#ifdef VORLEN_HAVE_KEYCHAIN
    auto* job = new QKeychain::WritePasswordJob(KeyringService);
    job->setAutoDelete(true);
    job->setInsecureFallback(false);
    job->setKey(key);
    job->setTextData(secret);
    job->start();
#else
    Q_UNUSED(key);
    Q_UNUSED(secret);
#endif
}

// True means only that the detached process was started, not how it ended.
bool StartProgram(const QString& program, const QStringList& args) {
    if (g_script) {
        g_script->started.push_back(QStringList{program} + args);
        return g_script->startSucceeds;
    }
    return QProcess::startDetached(program, args);
}

bool OpenUrl(const QUrl& url) {
    if (g_script) {
        g_script->urls.push_back(url);
        return true;
    }
    return QDesktopServices::openUrl(url);
}

void Beep() {
    if (g_script) {
        ++g_script->beeps;
        return;
    }
    QApplication::beep();
}

// A script whose time is null leaves the real clock running.
QDateTime Now() {
    if (g_script && !g_script->now.isNull()) return g_script->now;
    return QDateTime::currentDateTime();
}
QDate Today() { return Now().date(); }

// _Exit runs no destructors or atexit handlers and need not flush open streams. Under a script the
// call returns, so the code after it does run.
void EndProgram(int code) {
    if (g_script) {
        g_script->endCodes.push_back(code);
        return;
    }
    std::_Exit(code);
}

namespace {
// The long-work window: nothing to press, and neither Esc nor the frame
// closes it while the work runs (the work cannot stop halfway).
class ProgressWindow : public QDialog {
public:
    ProgressWindow(const QString& title, const QString& text) : QDialog(QApplication::activeWindow()) {
        setObjectName(QStringLiteral("Janela_Progresso"));
        setWindowTitle(title.isEmpty() ? ProgramTitle : title);
        setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
        setModal(true);
        auto* layout = new QVBoxLayout(this);
        auto* label = new QLabel(text, this);
        label->setObjectName(QStringLiteral("lblTexto"));
        label->setWordWrap(true);
        layout->addWidget(label);
        bar = new QProgressBar(this);
        bar->setObjectName(QStringLiteral("barra"));
        bar->setRange(0, 1000);
        bar->setTextVisible(false);
        layout->addWidget(bar);
        setMinimumWidth(420);
    }
    QProgressBar* bar = nullptr;
    bool finished = false;

protected:
    void closeEvent(QCloseEvent* e) override {
        if (!finished) e->ignore();
    }
    // QDialog answers Esc by rejecting itself, so the key stops here; other keys pass on.
    void keyPressEvent(QKeyEvent* e) override {
        if (e->key() == Qt::Key_Escape) return;
        QDialog::keyPressEvent(e);
    }
};
}  // namespace

// Returns only when the work has ended, and rethrows its exception in the caller. With a window,
// the work runs on another thread and must not touch widgets; otherwise it runs on the calling
// thread and its reports are dropped.
void RunWithProgress(const QString& title, const QString& text, const std::function<void(const ProgressReport&)>& work) {
    if (g_script) g_script->progressShown.push_back(text);
    // Without a window system, or away from the thread that owns the
    // windows, the work runs here without a window.
    if (!qobject_cast<QApplication*>(QCoreApplication::instance()) ||
        QThread::currentThread() != QCoreApplication::instance()->thread()) {
        work([](int) {});
        return;
    }
    ProgressWindow window(title, text);
    window.show();
    window.repaint();
    std::atomic<int> permille{0};
    std::atomic<bool> done{false};
    // Not atomic, unlike the two above: the worker writes it and this thread reads it only after
    // join().
    std::exception_ptr failure;
    QEventLoop loop;
    QTimer tick;
    tick.setInterval(50);
    // The worker only stores numbers; this timer, on the window's thread, moves the bar and ends
    // the loop.
    QObject::connect(&tick, &QTimer::timeout, &window, [&] {
        window.bar->setValue(permille.load());
        if (done.load()) loop.quit();
    });
    tick.start();
    std::thread worker([&] {
        try {
            // Kept within the bar's range: 1200 shows as 1000, -5 as 0.
            work([&](int p) { permille.store(std::clamp(p, 0, 1000)); });
        } catch (...) {
            failure = std::current_exception();
        }
        done.store(true);
    });
    // If the work ends between this test and exec(), the next tick, at most about 50 ms later,
    // still quits the loop. User input is held back meanwhile, so no other window can start
    // something during the work.
    if (!done.load()) loop.exec(QEventLoop::ExcludeUserInputEvents);
    worker.join();
    tick.stop();
    window.finished = true;
    window.hide();
    if (failure) std::rethrow_exception(failure);
}

}  // namespace Seams
