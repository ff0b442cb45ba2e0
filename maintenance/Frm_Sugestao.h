#pragma once
// The suggestion mail: a comment, suggestion or error report to the support
// mailbox, spoken to the mail server directly over SMTP. Success is the
// server's acceptance of the message, nothing less.
//
// Settings in [Sugestao] of vorlen.conf: Servidor (host), Porta (25) and
// Caixa (the support mailbox).

#include "controls/Ampulheta.h"
#include "platform/Forms.h"

#include <QByteArray>

class LumoText;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;
class QTcpSocket;
class QTimer;

class Frm_Sugestao : public VForm {
    Q_OBJECT
public:
    Frm_Sugestao();

    LumoText* Txt_Nome = nullptr;
    LumoText* Txt_email = nullptr;
    QRadioButton* opt1 = nullptr;
    QRadioButton* Opt2 = nullptr;
    QRadioButton* Opt3 = nullptr;
    QPlainTextEdit* Txtobs = nullptr;
    QPushButton* PictureButton1 = nullptr;
    QPushButton* BT_Sair = nullptr;
    QLabel* A = nullptr;
    QLineEdit* txt_smtp = nullptr;  // hidden: the mail server's host
    QTcpSocket* Winsock1 = nullptr;
    // Timer1: the connection must be up within its interval. Timer2: the
    // longest wait for the reply of the server awaited.
    QTimer* Timer1 = nullptr;
    QTimer* Timer2 = nullptr;

    void Form_Load() override;
    void Form_Unload(int& Cancel) override;
    void Form_KeyDown(int& KeyCode, int Shift) override;

    void PictureButton1_Click();
    void BT_Sair_Click();
    // Timer ticks, public so that a test can call them in place of waiting.
    void Timer1_Timer();
    void Timer2_Timer();

    int porta() const { return m_porta; }
    QString caixaSuporte() const { return m_caixa; }

protected:
    bool eventFilter(QObject* o, QEvent* e) override;

private:
    enum class Passo { Ocioso, Saudacao, Ehlo, Helo, Remetente, Destinatario, Dados, Mensagem };
    void Winsock1_Connect();
    void Winsock1_DataArrival();
    void Winsock1_Close();
    void envia(const QByteArray& linha);
    void aguarda();
    void responde(int codigo);
    QByteArray mensagem() const;
    void encerra();
    void falhou();
    void caiu();
    void talvezEntregue(const QString& motivo, const QString& aviso);
    void enviado();
    void painel(unsigned cor, const QString& texto);

    Passo m_passo = Passo::Ocioso;
    QByteArray m_recebido;
    Ampulheta m_ampulheta{false};
    int m_porta = 25;
    QString m_caixa;
};
