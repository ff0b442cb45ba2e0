#pragma once
// The main window: start-up, the commands that open every other window,
// the utilities, the status bar and the exit.

#include "platform/Forms.h"

#include <QString>
#include <memory>

class QLabel;
class QLockFile;
class QMenuBar;
class QStatusBar;
class QTimer;
class QToolBar;
class QToolButton;
class QAction;
class QFrame;

// A value of the program's settings file (vorlen.conf in the program
// folder); the default when the key is missing or empty.
QString Le_Configuracao(const QString& secao, const QString& chave, const QString& padrao);
// "major.minor.revision" of the program, plain numbers.
QString Versao_Programa();
// The program's dates are written with explicit formats ("dd/MM/yyyy"), so
// the date format is fixed for this process only; no system setting changes.
void Define_Formato_Data();

class Frm_Principal : public VForm {
    Q_OBJECT
public:
    // Loads one window of the program by its type (the menu's table of openers).
    using Janela = VForm* (*)();

    Frm_Principal();
    ~Frm_Principal() override;

    void Form_Load() override;
    void Form_Unload(int& Cancel) override;

    // One-shot start of the login chain.
    QTimer* Timer3 = nullptr;
    void Timer3_Timer();
    // The date panel follows the clock, past midnight included (ticks every minute).
    QTimer* Timer_Data = nullptr;
    void Atualiza_Data();

    // Status bar panels, 1 to 6.
    QString PanelText(int panel) const;
    void setPanelText(int panel, const QString& text);

    // Toolbar buttons are told apart by their key.
    void Toolbar1_ButtonClick(const QString& key);
    // Exit from the menu and the toolbar: backup reminder, then confirmation.
    void Sair();

    // The lock file that keeps a second start out (per user).
    static QString Arquivo_Trava();

protected:
    bool event(QEvent* e) override;

private:
    void abre(Janela janela);
    void abreSenhas();
    void utilitario(const QString& chave, const QString& padrao, const QStringList& argsPadrao = {});
    void paginaDesenvolvedor();
    QAction* item(QWidget* menu, const QString& name, const QString& caption, Janela form);
    QToolButton* botao(const QString& name, const QString& caption, int icon, Janela form);

    std::unique_ptr<QLockFile> m_trava;
    QMenuBar* m_menu = nullptr;
    QToolBar* Toolbar1 = nullptr;
    QStatusBar* StatusBar1 = nullptr;
    QLabel* m_panels[6] = {};
    QFrame* SSPanel1 = nullptr;
    QLabel* lblVersion = nullptr;
    QToolButton* Command1 = nullptr;
    // The start-up read the settings and found login switched off.
    bool m_loginDesligado = false;
};
