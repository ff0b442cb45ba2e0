#pragma once
// Every interaction that would block or leave the process goes through here:
// message boxes, modal windows, file and folder choosers, starting another
// program, opening an address, the beep, the clock, ending the program and the
// printer target. The program shows real dialogs; tests install a script that
// answers them and records what was shown.

#include <QDate>
#include <QDateTime>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <deque>
#include <functional>
#include <map>
#include <optional>
#include <vector>

class QObject;
class QWidget;

namespace Seams {

enum class Icon { None, Information, Critical, Exclamation, Question };
enum class Buttons { Ok, OkCancel, YesNo, YesNoCancel };
// The answers keep the numbers the windows store and compare.
enum Answer { vbOK = 1, vbCancel = 2, vbYes = 6, vbNo = 7 };

struct Message {
    QString text;
    Icon icon;
    Buttons buttons;
    QString title;
};

inline const QString ProgramTitle = QStringLiteral("Vorlen");

// Shows a message box. An empty title shows the program's title.
int MsgBox(const QString& text, Buttons buttons = Buttons::Ok, Icon icon = Icon::None, const QString& title = QString());
// Shows the window modally and returns when it closes (its result code).
int ShowModal(QWidget* window);

QString ChooseOpenFile(const QString& title, const QString& folder, const QString& filter);
QString ChooseSaveFile(const QString& title, const QString& folder, const QString& filter);
QString ChooseFolder(const QString& title, const QString& folder);
// Several files at once; an empty list when the user cancels.
QStringList ChooseOpenFiles(const QString& title, const QString& folder, const QString& filter);

// Asks for a password, typed without being shown; nothing when the person
// cancels. The answer is the caller's to use and forget.
std::optional<QString> AskPassword(const QString& prompt, const QString& title = QString());

// The desktop keyring, for secrets only. A read answers later, on the
// context's thread, with an empty text when nothing is stored or no keyring
// runs (the answer is dropped when the context is gone first). A write with
// no keyring running stores nothing anywhere.
void KeyringRead(const QString& key, QObject* context, std::function<void(const QString&)> done);
void KeyringWrite(const QString& key, const QString& secret);

// Starts a program without waiting for it; false when it could not start.
bool StartProgram(const QString& program, const QStringList& args = {});
bool OpenUrl(const QUrl& url);
void Beep();

QDate Today();
QDateTime Now();

// Ends the program at once with the code (no window's closing step runs).
void EndProgram(int code = 0);

// Long work with a window that says what it does: `work` runs on a worker
// thread and reports how far it got (0 to 1000) through the function it is
// given; the window shows at once, paints and keeps answering meanwhile, and
// closes when the work ends. An exception of the work is thrown here. The
// work must not touch windows. Without a window system, or called away from
// the windows' thread, the work runs here without a window.
using ProgressReport = std::function<void(int permille)>;
void RunWithProgress(const QString& title, const QString& text, const std::function<void(const ProgressReport&)>& work);

// ---- test side -----------------------------------------------------------
// A script answers in place of a person. Each member left empty falls back to
// a harmless default: message boxes answer OK / the first queued answer,
// modal windows are shown without blocking and answer 0, choosers answer "",
// password prompts are cancelled,
// programs are not started (recorded), the clock is the real one.
struct Script {
    std::deque<int> answers;  // next answers for message boxes that ask
    std::vector<Message> shown;
    // Runs while a message box is up, as the event loop would: a timer tick,
    // another workstation's write.
    std::function<void(const Message&)> onMessage;
    std::function<int(QWidget*)> onModal;
    std::vector<QString> modalShown;  // objectName of each window shown modally
    std::deque<QString> files;        // next answers of the choosers
    std::vector<QString> fileOffered; // what the save chooser opened on: a folder, or a file in one
    std::deque<QStringList> fileLists; // next answers of the several-files chooser
    std::deque<std::optional<QString>> passwords;  // next answers of the password prompt (none left: cancel)
    std::vector<Message> passwordPrompts;          // each prompt shown (its text and title)
    // The keyring: nullptr is a desktop without one, as on a headless run.
    std::map<QString, QString>* keyring = nullptr;
    std::vector<QStringList> started; // program + args of each start
    std::vector<QUrl> urls;
    bool startSucceeds = true;
    int beeps = 0;
    QDateTime now;                    // null: the real clock
    std::vector<int> endCodes;        // EndProgram calls
    std::vector<QString> progressShown; // text of each long-work window, which is shown as in use
    // Messages and windows that waited for a person while the program's
    // database held a write transaction open (every other workstation's
    // write waits for it): none should.
    std::vector<QString> waitedInTransaction;
};

// Installs a script (tests); nullptr returns to real dialogs.
void Install(Script* script);
Script* Installed();

}  // namespace Seams
