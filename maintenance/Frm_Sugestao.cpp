/*
 * Sends the user's comment, suggestion or defect report to a support mailbox, speaking SMTP over a
 * plain socket. PictureButton1_Click checks the fields and opens the connection; after that the
 * socket's signals drive the work: arriving bytes are cut into replies, and each reply code moves
 * m_passo on and sends the next command. m_passo is the state the handlers share: at Ocioso no
 * dialogue runs and late signals are ignored, so it must be set before the socket is aborted.
 * Timer1 bounds the connecting and Timer2 each wait for a reply; failure, success, doubt and
 * interruption pass through encerra.
 */
#include "maintenance/Frm_Sugestao.h"

#include "controls/LumoText.h"
#include "controls/Rotinas_Formulario.h"
#include "maintenance/mail_core.h"
#include "platform/AppPaths.h"
#include "platform/ControlRegistry.h"
#include "platform/Seams.h"
#include "platform/VbColor.h"

#include <QApplication>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTcpSocket>
#include <QTextDocument>
#include <QTimer>
#include <QVBoxLayout>

namespace {

const QString Secao = QStringLiteral("Sugestao");
// Colours here hold red in the lowest byte and blue in the highest: 0xFFC0C0 is blue FF with green
// and red C0, a light blue.
constexpr unsigned FundoTexto = 0xFFC0C0;

// One text serves a refused step, an unreachable host, a timeout before the message went and an
// unusable mailbox; falhou shows it.
const QString MsgFalha = QStringLiteral(
    "Mensagem não enviada. Certifique-se de que voce esta conectado à internet ou servidor SMTP negado !");

}  // namespace

// Builds the controls and wires them. The socket and the timers are children of the window, so Qt
// deletes them with it; nothing goes to the network before PictureButton1_Click.
Frm_Sugestao::Frm_Sugestao() {
    KeyPreview = true;
    setObjectName(QStringLiteral("Frm_Sugestao"));
    setWindowTitle(QStringLiteral("Envio de Comentarios,sugestões e erros do sistemas"));

    auto* raiz = new QVBoxLayout(this);
    QLabel* label4 = Cria_Rotulo(this, "Label4", QStringLiteral("Canal direto Usuário/Desenvolvedor."));
    QFont negrito = label4->font();
    negrito.setBold(true);
    label4->setFont(negrito);
    raiz->addWidget(label4);
    QLabel* issues = Cria_Rotulo(this, "issues",
                                 QStringLiteral("Envie suas sugestões, solicitações, comentários e até bug´s "
                                                "(defeitos)  que tenha ocorridos no sistema."));
    issues->setWordWrap(true);
    raiz->addWidget(issues);

    // When a LumoText cannot be created its pointer stays null, and the rest of the window is
    // still built. Form_Load asks Fecha_Sem_Controles before doing anything else.
    try {
        Txt_Nome = LumoText::create(this, QStringLiteral("Txt_Nome"),
                                    {{"ALABEL", QStringLiteral("Seu Nome")}, {"MaxLength", 100}});
        Txt_email = LumoText::create(this, QStringLiteral("Txt_email"),
                                     {{"ALABEL", QStringLiteral("Seu e-mail")}, {"MaxLength", 100}});
        raiz->addWidget(Txt_Nome->widget());
        raiz->addWidget(Txt_email->widget());
        connect(Txt_email, &LumoText::LostFocus, this, [this] {
            // An empty address may be left without complaint, so the user can move about the form
            // freely; PictureButton1_Click asks for it before sending.
            if (!Txt_email->Text().trimmed().isEmpty()) Valida_Email(Txt_email->widget());
        });
    } catch (const ControlError& e) {
        Falta_Controle(e.message());
    }

    auto* tipo = new QGroupBox(QStringLiteral("Tipo mensagem"), this);
    tipo->setObjectName(QStringLiteral("Frame1"));
    auto* tipoLayout = new QHBoxLayout(tipo);
    opt1 = new QRadioButton(QStringLiteral("Comentário"), tipo);
    opt1->setObjectName(QStringLiteral("opt1"));
    Opt2 = new QRadioButton(QStringLiteral("Sugestão/Solicitação"), tipo);
    Opt2->setObjectName(QStringLiteral("Opt2"));
    Opt3 = new QRadioButton(QStringLiteral("bug´s (Defeito Ocorrido)"), tipo);
    Opt3->setObjectName(QStringLiteral("Opt3"));
    // One option starts checked, and radio buttons in the same group box exclude one another, so
    // PictureButton1_Click can take Opt3 in its last else without testing it.
    opt1->setChecked(true);
    tipoLayout->addWidget(opt1);
    tipoLayout->addWidget(Opt2);
    tipoLayout->addWidget(Opt3);
    raiz->addWidget(tipo);

    raiz->addWidget(Cria_Rotulo(this, "Label1", QStringLiteral("Texto")));
    Txtobs = new QPlainTextEdit(this);
    Txtobs->setObjectName(QStringLiteral("Txtobs"));
    Txtobs->setToolTip(QStringLiteral("texto"));
    Txtobs->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setBackColor(Txtobs, FundoTexto);
    // The filter lets the window see the text box gain and lose focus, which eventFilter records
    // in Editando_Texto.
    Txtobs->installEventFilter(this);
    raiz->addWidget(Txtobs, 1);

    A = Cria_Rotulo(this, "A", QString());
    A->setAutoFillBackground(true);
    A->setAlignment(Qt::AlignCenter);
    A->setFrameShape(QFrame::Panel);
    A->setFrameShadow(QFrame::Sunken);
    A->setMinimumHeight(24);

    auto* baixo = new QHBoxLayout;
    baixo->addWidget(A, 1);
    PictureButton1 = Cria_Botao(this, "PictureButton1", QStringLiteral("&Enviar"), QStringLiteral("Enviar Sugestão"));
    BT_Sair = Cria_Botao(this, "BT_Sair", QStringLiteral("&Sair"), QStringLiteral("Sair"));
    connect(PictureButton1, &QPushButton::clicked, this, &Frm_Sugestao::PictureButton1_Click);
    connect(BT_Sair, &QPushButton::clicked, this, &Frm_Sugestao::BT_Sair_Click);
    baixo->addWidget(PictureButton1);
    baixo->addWidget(BT_Sair);
    raiz->addLayout(baixo);

    txt_smtp = new QLineEdit(this);
    txt_smtp->setObjectName(QStringLiteral("txt_smtp"));
    txt_smtp->hide();

    Winsock1 = new QTcpSocket(this);
    Winsock1->setObjectName(QStringLiteral("Winsock1"));
    connect(Winsock1, &QTcpSocket::connected, this, &Frm_Sugestao::Winsock1_Connect);
    connect(Winsock1, &QTcpSocket::readyRead, this, &Frm_Sugestao::Winsock1_DataArrival);
    connect(Winsock1, &QTcpSocket::disconnected, this, &Frm_Sugestao::Winsock1_Close);
    // A refused connection or unknown host arrives here, so it is told at once instead of after
    // Timer1. If a disconnected signal follows, it finds m_passo at Ocioso and the user gets no
    // second message.
    connect(Winsock1, &QTcpSocket::errorOccurred, this, [this](QAbstractSocket::SocketError) {
        // The server's own hang-up is handled as a close.
        if (m_passo != Passo::Ocioso && Winsock1->state() != QAbstractSocket::ConnectedState) caiu();
    });

    Timer1 = new QTimer(this);
    Timer1->setObjectName(QStringLiteral("Timer1"));
    // Counted from the connect request: a server that has not accepted within one second is taken
    // as out of reach.
    Timer1->setInterval(1000);
    Timer1->setSingleShot(true);
    connect(Timer1, &QTimer::timeout, this, &Frm_Sugestao::Timer1_Timer);
    Timer2 = new QTimer(this);
    Timer2->setObjectName(QStringLiteral("Timer2"));
    // Only a starting value: aguarda sets the interval for the current step before each start.
    Timer2->setInterval(5 * 60 * 1000);
    Timer2->setSingleShot(true);
    connect(Timer2, &QTimer::timeout, this, &Frm_Sugestao::Timer2_Timer);

    resize(620, 480);
}

// Reads the mail settings afresh at each load and replaces what is absent or unusable, so a send
// always has a host, a port in range and a mailbox text to work with.
void Frm_Sugestao::Form_Load() {
    if (Fecha_Sem_Controles()) return;
    Centraliza_Form(this);
    const QString conf = AppPaths::programFile(QStringLiteral("vorlen.conf"));
    const QString host = Le_Ini(Secao, QStringLiteral("Servidor"), conf).trimmed();
    txt_smtp->setText(host.isEmpty() ? QStringLiteral("localhost") : host);
    bool ok = false;
    const int porta = Le_Ini(Secao, QStringLiteral("Porta"), conf).trimmed().toInt(&ok);
    // Port 0 and numbers that do not fit 16 bits fall back to 25, as does text that is no number:
    // "587" gives 587, while "70000", "abc" and an empty entry give 25. The cast to quint16 at the
    // connect relies on this range.
    m_porta = (ok && porta > 0 && porta <= 65535) ? porta : 25;
    m_caixa = Le_Ini(Secao, QStringLiteral("Caixa"), conf).trimmed();
    if (m_caixa.isEmpty()) m_caixa = QStringLiteral("suporte@localhost");
    Winsock1->abort();
}

void Frm_Sugestao::Form_Unload(int& Cancel) {
    Q_UNUSED(Cancel);
    Timer1->stop();
    Timer2->stop();
    // Ocioso comes before abort: aborting a live connection emits disconnected, and Winsock1_Close
    // would otherwise report a failure while the window is closing.
    m_passo = Passo::Ocioso;
    Winsock1->abort();
    m_ampulheta.liga(false);
    Editando_Texto = false;
}

void Frm_Sugestao::Form_KeyDown(int& KeyCode, int Shift) {
    Q_UNUSED(Shift);
    // While Txtobs has the focus its keys keep their editing meaning, so Enter can start a new
    // line there instead of going to Teclas_Enter_Esc.
    if (Editando_Texto) return;
    Teclas_Enter_Esc(KeyCode);
}

// Follows the focus of Txtobs to keep Editando_Texto and the highlight in step with it. The event
// is only watched: it goes on to the base class, so the editor still handles its own focus.
bool Frm_Sugestao::eventFilter(QObject* o, QEvent* e) {
    if (o == Txtobs) {
        if (e->type() == QEvent::FocusIn) {
            Editando_Texto = true;
            Destaca_Campo(Txtobs, true);
        } else if (e->type() == QEvent::FocusOut) {
            Editando_Texto = false;
            Destaca_Campo(Txtobs, false);
            // Must follow Destaca_Campo, so that the box ends up with its own ground whatever
            // colour the end of the highlight leaves.
            setBackColor(Txtobs, FundoTexto);
        }
    }
    return VForm::eventFilter(o, e);
}

// Stops at the first thing wrong, tells it and puts the focus on that field; only with everything
// in order does it start the dialogue. It returns at once after asking for the connection, and the
// rest happens in the signal handlers.
void Frm_Sugestao::PictureButton1_Click() {
    struct Checagem {
        QWidget* campo;
        QString texto;
        const char* mensagem;
    };
    // The order of the rows is the order in which the user is asked. A field of blanks alone
    // counts as empty.
    const Checagem checagens[] = {
        {Txt_Nome->widget(), Txt_Nome->Text(), "Favor Preencher o Nome !!!"},
        {Txt_email->widget(), Txt_email->Text(), "Favor Preencher o e-mail !!!"},
        {Txtobs, Txtobs->toPlainText(), "Favor Preencher o texto !!!"},
    };
    for (const Checagem& c : checagens) {
        if (!c.texto.trimmed().isEmpty()) continue;
        Seams::MsgBox(QString::fromUtf8(c.mensagem), Seams::Buttons::Ok, Seams::Icon::Information);
        Define_Foco(c.campo);
        return;
    }
    // The name and the address go into header lines and commands: a line
    // break in them would add lines of its own to the dialogue.
    if (MailCore::hasControl(Txt_Nome->Text())) {
        Seams::MsgBox(QStringLiteral("O nome contém caracteres não permitidos."), Seams::Buttons::Ok,
                      Seams::Icon::Critical);
        Define_Foco(Txt_Nome->widget());
        return;
    }
    if (!MailCore::addressProblem(Txt_email->Text().trimmed()).isEmpty()) {
        Seams::MsgBox(QStringLiteral("Email inválido"), Seams::Buttons::Ok, Seams::Icon::Critical);
        Define_Foco(Txt_email->widget());
        return;
    }

    // The caption of the chosen option is kept for mensagem, which puts it at the end of the
    // subject.
    if (opt1->isChecked()) Texto_Auxiliar = opt1->text();
    else if (Opt2->isChecked()) Texto_Auxiliar = Opt2->text();
    else Texto_Auxiliar = Opt3->text();

    m_ampulheta.liga(true);
    // One send at a time: a second click while the server is still taking
    // the message would send it twice.
    PictureButton1->setEnabled(false);
    // Clears what an earlier dialogue may have left: a socket still closing, or bytes in
    // m_recebido that would be read as the new server's greeting. Ocioso before abort keeps that
    // closing from being told as a failure.
    Timer2->stop();
    m_recebido.clear();
    m_passo = Passo::Ocioso;
    Winsock1->abort();
    if (!MailCore::addressProblem(m_caixa).isEmpty()) {
        // A support mailbox the dialogue cannot carry: told as any failure.
        falhou();
        return;
    }
    // Set before connecting, because the handlers judge signals by it: at Ocioso a refused
    // connection would be ignored, the button would stay disabled and the hourglass would stay on.
    m_passo = Passo::Saudacao;
    Winsock1->connectToHost(txt_smtp->text(), static_cast<quint16>(m_porta));
    Timer1->start();
}

void Frm_Sugestao::Timer1_Timer() {
    Timer1->stop();
    // The state is tested as well as the step, so a tick that comes just as the connection is made
    // does not end a dialogue that has begun.
    if (m_passo != Passo::Ocioso && Winsock1->state() != QAbstractSocket::ConnectedState) falhou();
}

// The awaited reply did not come in time. Up to DATA the server holds no message, so this is a
// plain failure; after it, nobody can tell whether the message was taken.
void Frm_Sugestao::Timer2_Timer() {
    Timer2->stop();
    if (m_passo == Passo::Mensagem)
        talvezEntregue(QStringLiteral("O servidor recebeu a mensagem e não a confirmou a tempo"),
                       QStringLiteral("Sem confirmação"));
    else if (m_passo != Passo::Ocioso)
        falhou();
}

void Frm_Sugestao::Winsock1_Connect() {
    // From here Timer2 does the watching: the connection is up, and what is awaited is the
    // server's greeting.
    Timer1->stop();
    aguarda();  // the greeting
}

// Collects bytes, since one signal may bring half a line or several replies. An unfinished line,
// or a multi-line reply without its last line, stays in m_recebido and is scanned again when more
// arrives. For "250-SIZE\r\n250 HELP\r\n" the first line is passed over and the second calls
// responde(250), once for the whole reply.
void Frm_Sugestao::Winsock1_DataArrival() {
    m_recebido += Winsock1->readAll();
    if (m_passo == Passo::Ocioso) {
        m_recebido.clear();
        return;
    }
    painel(0xFF0000, QStringLiteral("Enviando..."));
    // A reply may span several lines ("250-..."); it ends at the line whose
    // code is followed by a blank.
    int inicio = 0;
    for (;;) {
        const int fim = m_recebido.indexOf('\n', inicio);
        if (fim < 0) break;
        const QByteArray linha = m_recebido.mid(inicio, fim - inicio).trimmed();
        inicio = fim + 1;
        if (linha.size() >= 3 && (linha.size() == 3 || linha.at(3) == ' ')) {
            m_recebido.remove(0, inicio);
            inicio = 0;
            bool ok = false;
            const int codigo = linha.left(3).toInt(&ok);
            // A code that is no number becomes 0, which no step accepts, so the send fails instead
            // of going on.
            responde(ok ? codigo : 0);
            // responde may have ended the dialogue, and anything still in the buffer then belongs
            // to nobody.
            if (m_passo == Passo::Ocioso) return;
        }
    }
}

// Takes one complete reply. m_passo names what the reply answers, so each case checks the code,
// moves to the next step and only then sends its command. The plain course is 220, then 250 for
// EHLO, MAIL and RCPT, 354 for DATA and 250 for the message.
void Frm_Sugestao::responde(int codigo) {
    Timer2->stop();
    const QByteArray local = '[' + Winsock1->localAddress().toString().toLatin1() + ']';
    switch (m_passo) {
    case Passo::Saudacao:
        if (codigo != 220) return falhou();
        m_passo = Passo::Ehlo;
        envia("EHLO " + local);
        break;
    case Passo::Ehlo:
    case Passo::Helo:
        if (codigo == 250) {
            m_passo = Passo::Remetente;
            envia("MAIL FROM:<" + Txt_email->Text().trimmed().toLatin1() + ">");
        } else if (m_passo == Passo::Ehlo && codigo >= 500) {
            // A server that does not know EHLO answers with a 5xx code such as 502, and gets one
            // more chance with the older HELO. At the Helo step the same code fails, so the two
            // cannot alternate for ever.
            m_passo = Passo::Helo;
            envia("HELO " + local);
        } else {
            return falhou();
        }
        break;
    case Passo::Remetente:
        if (codigo != 250) return falhou();
        m_passo = Passo::Destinatario;
        envia("RCPT TO:<" + m_caixa.toLatin1() + ">");
        break;
    case Passo::Destinatario:
        // 251 is also an acceptance: the recipient is not local, and the server will forward the
        // mail.
        if (codigo != 250 && codigo != 251) return falhou();
        m_passo = Passo::Dados;
        envia("DATA");
        break;
    case Passo::Dados:
        if (codigo != 354) return falhou();
        // Set before the write and the wait: from here a lost connection or a timeout counts as
        // perhaps delivered, and aguarda allows ten minutes instead of the two for DATA.
        m_passo = Passo::Mensagem;
        Winsock1->write(mensagem());
        aguarda();
        painel(0xFF0000, QStringLiteral("Aguardando o servidor..."));
        break;
    case Passo::Mensagem:
        if (codigo != 250) return falhou();
        // The 250 already settles the send, so the reply to QUIT is not awaited: envia starts
        // Timer2, and enviado stops it again through encerra.
        envia("QUIT");
        enviado();
        break;
    case Passo::Ocioso:
        break;
    }
}

// Sends one command and starts the wait for its reply. m_passo must already stand at the new step,
// since aguarda chooses the time by it.
void Frm_Sugestao::envia(const QByteArray& linha) {
    Winsock1->write(linha + "\r\n");
    aguarda();
}

// Each reply of the server is waited for as long as RFC 5321 (4.5.3.2) asks
// of a client; the end of the message above all: a server still taking it
// delivers it after we would have told the user it failed, and a second try
// would send it twice.
void Frm_Sugestao::aguarda() {
    constexpr int minuto = 60 * 1000;
    switch (m_passo) {
    case Passo::Dados:
        Timer2->setInterval(2 * minuto);
        break;
    case Passo::Mensagem:
        Timer2->setInterval(10 * minuto);
        break;
    default:  // the greeting, EHLO, MAIL, RCPT
        Timer2->setInterval(5 * minuto);
        break;
    }
    Timer2->start();
}

// Builds the whole text sent after DATA: headers, an empty line, the body and the closing dot. The
// body opens with the user's name on a line of its own, followed by what was typed.
QByteArray Frm_Sugestao::mensagem() const {
    using namespace MailCore;
    const QString nome = Txt_Nome->Text();
    QByteArray m;
    m += "FROM: " + phrase(nome) + " < " + Txt_email->Text().trimmed().toLatin1() + " > \r\n";
    m += "TO: Sr. Analista <" + m_caixa.toLatin1() + ">\r\n";
    m += "SUBJECT: " + encodeHeader(QStringLiteral("Sugestões do Sistema Vorlen - ") + Texto_Auxiliar) + "\r\n";
    m += "Date: " + dateHeader(Seams::Now()) + "\r\n";
    m += "Message-ID: " + messageId(Txt_email->Text().trimmed()) + "\r\n";
    // Quoted-printable: a paragraph of any length and any accent goes in
    // lines of ASCII a strict server takes, with or without 8BITMIME.
    m += "MIME-Version: 1.0\r\nContent-Type: text/plain; charset=UTF-8\r\n"
         "Content-Transfer-Encoding: quoted-printable\r\n";
    m += "\r\n";
    // The raw text is used because toPlainText would replace some characters, such as no-break
    // spaces, by plain ones.
    QByteArray corpo = toCrlf(nome) + "\r\n" + toCrlf(typedText(Txtobs->document()->toRawText()));
    if (!corpo.endsWith("\r\n")) corpo += "\r\n";
    corpo += "\r\n";
    // Dots are doubled after the encoding, on the lines as they will travel, and before the
    // closing dot is added: a typed line of a single dot would otherwise end the message early,
    // and a doubled closing dot would not end it at all.
    m += dotStuff(quotedPrintable(corpo));
    m += ".\r\n";
    return m;
}

void Frm_Sugestao::Winsock1_Close() {
    if (m_passo != Passo::Ocioso) caiu();
}

// The connection is gone while the server was awaited: before the message
// went, nothing was sent; after, the server may hold it and deliver it.
void Frm_Sugestao::caiu() {
    if (m_passo == Passo::Mensagem)
        talvezEntregue(QStringLiteral("A conexão com o servidor caiu antes da sua resposta"),
                       QStringLiteral("Sem confirmação"));
    else
        falhou();
}

// The dialogue is over, whatever its outcome: no timer may tell it again.
void Frm_Sugestao::encerra() {
    m_passo = Passo::Ocioso;
    Timer1->stop();
    Timer2->stop();
    m_ampulheta.liga(false);
    PictureButton1->setEnabled(true);
}

void Frm_Sugestao::falhou() {
    // Before abort, which emits disconnected: with m_passo still at a waiting step that signal
    // would come back here through caiu.
    encerra();
    Winsock1->abort();
    painel(0x0000FF, QStringLiteral("Falhou..."));
    Seams::MsgBox(MsgFalha, Seams::Buttons::Ok, Seams::Icon::Critical, QStringLiteral("Error"));
}

void Frm_Sugestao::enviado() {
    encerra();
    // Unlike abort, disconnectFromHost first lets the pending QUIT go out. The disconnected signal
    // that follows finds m_passo at Ocioso and is ignored.
    Winsock1->disconnectFromHost();
    painel(0x00C000, QStringLiteral("ENVIADO !"));
    Seams::MsgBox(QStringLiteral("E-mail enviado com sucesso, em breve entraremos em contato !\r"), Seams::Buttons::Ok,
                  Seams::Icon::None, QStringLiteral("Obrigado"));
    Unload();
}

void Frm_Sugestao::painel(unsigned cor, const QString& texto) {
    setBackColor(A, cor);
    A->setText(texto);
}

// While the server is awaited, the exit button stops the send and the window
// stays; once the message was handed over it may still arrive, and the user
// is told so before trying again.
void Frm_Sugestao::BT_Sair_Click() {
    if (m_passo == Passo::Ocioso) {
        Unload();
        return;
    }
    if (m_passo == Passo::Mensagem) {
        talvezEntregue(QStringLiteral("Envio interrompido antes da resposta do servidor"), QStringLiteral("Interrompido"));
        return;
    }
    // Before the message itself goes, stopping leaves nothing delivered, so the panel is enough
    // and no message box is needed.
    encerra();
    Winsock1->abort();
    painel(0x0000FF, QStringLiteral("Interrompido"));
}

// The message was handed over and its reply never came: it is neither sent
// nor failed, and the user is told so before trying again.
void Frm_Sugestao::talvezEntregue(const QString& motivo, const QString& aviso) {
    encerra();
    Winsock1->abort();
    painel(0x0000FF, aviso);
    Seams::MsgBox(motivo + QStringLiteral(": a mensagem pode ter sido entregue. Confira com o suporte antes de enviar "
                                          "de novo."),
                  Seams::Buttons::Ok, Seams::Icon::Exclamation);
}


REGISTER_FORM(Frm_Sugestao);
