/*
 * Declares a form that ties a grid, the message fields and the server settings to one MailSender.
 * The private poSendMail_ methods take what a sending run reports: a percentage, status lines,
 * success or a failure text. Widget pointers are public and start as null, so they can be used
 * only once something has created the widgets. Priority and receipt are private, and outside code
 * reads them through Prioridade() and Confirmacao().
 */
#pragma once
// The patient mail: one message, with attachments, to the patients marked in
// the list; their addresses go as blind copies through the mail component.

#include "controls/Ampulheta.h"
#include "platform/Forms.h"

// Only pointers to these classes appear below, so forward declarations are enough and users of
// this header are spared the widget headers.
class FlexGrid;
class LumoText;
class MailSender;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class QPushButton;
class QTabWidget;

class Frm_Email : public VForm {
    Q_OBJECT
public:
    Frm_Email();

    FlexGrid* grid1 = nullptr;
    QLabel* lbl_qtd = nullptr;
    QPushButton* cmdMarcaTodos = nullptr;
    QPushButton* cmdDesmarcaTodos = nullptr;
    QPushButton* cmdSend = nullptr;
    QPushButton* BT_Sair = nullptr;
    QLineEdit* txtBcc = nullptr;  // hidden
    QTabWidget* SSTab1 = nullptr;
    LumoText* txtSubject = nullptr;
    QPlainTextEdit* txtMsg = nullptr;
    QLineEdit* txtAttach = nullptr;
    QPushButton* cmdBrowse = nullptr;
    LumoText* txtFromName = nullptr;
    LumoText* txtFrom = nullptr;
    QLineEdit* txtServer = nullptr;
    QLineEdit* txtUserName = nullptr;
    QLineEdit* txtPassword = nullptr;
    QComboBox* cboPriority = nullptr;
    QCheckBox* ckReceipt = nullptr;
    QLabel* lblProgress = nullptr;
    QListWidget* lstStatus = nullptr;

    MailSender* poSendMail = nullptr;

    void Form_Load() override;
    void Form_Unload(int& Cancel) override;
    void Form_KeyDown(int& KeyCode, int Shift) override;

    void Define_Grid();
    void Exibigrid();
    void Carrega_Config_SMTP();
    void grid1_Click();
    void cmdMarcaTodos_Click();
    void cmdDesmarcaTodos_Click();
    void cmdBrowse_Click();
    void cmdSend_Click();
    void BT_Sair_Click();

    int Prioridade() const { return m_prioridade; }
    bool Confirmacao() const { return m_confirmacao; }

protected:
    // Sees events only of objects this form was installed on as a filter; returning true keeps an
    // event from its target.
    bool eventFilter(QObject* o, QEvent* e) override;

private:
    void poSendMail_Progress(int percent);
    void poSendMail_Status(const QString& line);
    void poSendMail_SendSuccesful();
    void poSendMail_SendFailed(const QString& explanation);
    void somaMarcados(int delta);
    void desmarcaEnviados();

    int m_prioridade = 3;
    bool m_confirmacao = false;
    // Held by value, which is why its header is included above instead of a forward declaration.
    Ampulheta m_ampulheta{false};
};
