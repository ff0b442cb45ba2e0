/*
 * Exports one table of the database to a spreadsheet file. Form_Load opens the connection and
 * fills the list of tables; the export button runs a chain of checks and then runExport, which
 * writes the file on a worker thread while a local event loop keeps the window painting. The
 * connection cnSource is kept between exports and lent to the worker, and m_exporting with the
 * disabled controls keeps the window from starting another export, dropping the connection or
 * closing meanwhile. The wait cursor set by the checks stays on until runExport or an early exit
 * removes it.
 */
#include "maintenance/Frm_exp_excel.h"

#include "controls/Rotinas_Formulario.h"
#include "maintenance/TableExport.h"
#include "maintenance/frm_sel_path.h"
#include "platform/Database.h"
#include "platform/Seams.h"
#include "platform/VbColor.h"

#include <QApplication>
#include <QComboBox>
#include <QEventLoop>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QProgressBar>
#include <QPushButton>
#include <QThread>
#include <QTimer>

REGISTER_FORM(Frm_exp_excel);

namespace {
// Red is the lowest byte, then green, then blue: 0x0000FFFF is full red and green, hence yellow,
// and 0x000000C0 a dark red.
constexpr unsigned kYellow = 0x0000FFFF;
constexpr unsigned kGreen = 0x00008000;
constexpr unsigned kRed = 0x000000C0;
// Yellow text is only readable on a dark ground, green and red on a light one.
constexpr unsigned kDarkGround = 0x00303030;
constexpr unsigned kLightGround = 0x00FFFFFF;

// Sets the text and both colours together, so a result is never left in the colours of the message
// before it.
void showOnPanel(QLabel* panel, const QString& text, unsigned fore, unsigned ground) {
    panel->setText(text);
    setForeColor(panel, fore);
    setBackColor(panel, ground);
}

// The cells that hold only the beginning of their text, for the final
// message: so many that the list would not fit are counted instead.
QString cortados(const std::vector<TableExport::CutCell>& cut) {
    // With 25 cut cells the message lists the first 20 and ends with "... e mais 5 célula(s).";
    // with exactly 20 it lists them and adds no such line.
    constexpr std::size_t Listados = 20;
    const QLocale br(QLocale::Portuguese, QLocale::Brazil);
    QString out = QStringLiteral("Textos com mais de %1 caracteres, o máximo de uma célula da planilha, foram "
                                 "cortados (a célula guarda o começo do texto):")
                      .arg(br.toString(TableExport::CellTextMax));
    // A record is named by its key, as the user finds it in the program; by
    // its place only in a table whose key is not exported.
    for (std::size_t i = 0; i < cut.size() && i < Listados; ++i)
        out += QStringLiteral("\r\ncélula %1: campo %2 do registro %3 (%4 caracteres)")
                   .arg(TableExport::cellName(cut[i].row, cut[i].column), cut[i].field,
                        cut[i].key.isEmpty() ? br.toString(cut[i].row)
                                             : QStringLiteral("de %1 %2").arg(cut[i].keyField, cut[i].key),
                        br.toString(cut[i].length));
    if (cut.size() > Listados)
        out += QStringLiteral("\r\n... e mais %1 célula(s).").arg(br.toString(qint64(cut.size() - Listados)));
    return out;
}

// Qt stacks override cursors, and each needs its own restore. The loop empties the stack, so the
// normal cursor returns however many were set, including any set outside this window.
void restoreCursor() {
    while (QApplication::overrideCursor()) QApplication::restoreOverrideCursor();
}
}  // namespace

Frm_exp_excel::Frm_exp_excel() {
    setObjectName(QStringLiteral("Frm_exp_excel"));
    setWindowTitle(QStringLiteral("Exportação para tabelas do EXCEL"));
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowCloseButtonHint);
    KeyPreview = true;

    auto* g = new QGridLayout(this);
    auto* Label4 = Cria_Rotulo(this, "Label4", QStringLiteral("Exportação de tabelas para excel"));
    QFont titulo = Label4->font();
    titulo.setBold(true);
    titulo.setPointSizeF(titulo.pointSizeF() * 1.3);
    Label4->setFont(titulo);
    g->addWidget(Label4, 0, 0, 1, 3);
    auto* issues = Cria_Rotulo(
        this, "issues", QStringLiteral("Selecione a tabela desejada e destino do arquivo, e clique em exportar."));
    issues->setWordWrap(true);
    g->addWidget(issues, 1, 0, 1, 3);

    g->addWidget(Cria_Rotulo(this, "lblTable", QStringLiteral("Tabela:")), 2, 0);
    cboExportTables1 = new QComboBox(this);
    cboExportTables1->setObjectName(QStringLiteral("cboExportTables1"));
    // The user may type a table's name as well as pick it. NoInsert keeps typed text out of the
    // list, so the list holds only the tables read from the database, and the export can check the
    // name against it.
    cboExportTables1->setEditable(true);
    cboExportTables1->setInsertPolicy(QComboBox::NoInsert);
    cboExportTables1->setMinimumWidth(220);
    g->addWidget(cboExportTables1, 2, 1, Qt::AlignLeft);

    g->addWidget(Cria_Rotulo(this, "lblTo", QStringLiteral("Destino:")), 3, 0);
    txtExcelTargetSpec = new QLineEdit(this);
    txtExcelTargetSpec->setObjectName(QStringLiteral("txtExcelTargetSpec"));
    txtExcelTargetSpec->setMinimumWidth(420);
    g->addWidget(txtExcelTargetSpec, 3, 1);
    cmdGetExelFileSpec = Cria_Botao(this, "cmdGetExelFileSpec", QStringLiteral("..."));
    cmdGetExelFileSpec->setFixedWidth(cmdGetExelFileSpec->fontMetrics().horizontalAdvance(QStringLiteral("...")) + 24);
    g->addWidget(cmdGetExelFileSpec, 3, 2);

    // Not for the user: it holds the database path as Form_Load found it, and the export's checks
    // read it from here.
    txtDBSourceSpec1 = new QLineEdit(this);
    txtDBSourceSpec1->setObjectName(QStringLiteral("txtDBSourceSpec1"));
    txtDBSourceSpec1->setEnabled(false);
    txtDBSourceSpec1->setVisible(false);

    auto* botoes = new QHBoxLayout;
    botoes->addStretch(1);
    cmdExportToExcelProceed = Cria_Botao(this, "cmdExportToExcelProceed", QStringLiteral("&Exportar"),
                                         QStringLiteral("Exportar"));
    cmdExit = Cria_Botao(this, "cmdExit", QStringLiteral("&Sair"), QStringLiteral("Sai da tela"));
    botoes->addWidget(cmdExportToExcelProceed);
    botoes->addWidget(cmdExit);
    g->addLayout(botoes, 4, 0, 1, 3);

    A = Cria_Rotulo(this, "A", QString());
    A->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    A->setAutoFillBackground(true);
    A->setMinimumHeight(A->fontMetrics().height() + 10);
    A->setAlignment(Qt::AlignCenter);
    QFont negrito = A->font();
    negrito.setBold(true);
    A->setFont(negrito);
    setBackColor(A, kLightGround);
    g->addWidget(A, 5, 0, 1, 3);
    ProgressBar1 = new QProgressBar(this);
    ProgressBar1->setObjectName(QStringLiteral("ProgressBar1"));
    // Its room stays when hidden, so the window does not jump when it shows.
    QSizePolicy barPolicy = ProgressBar1->sizePolicy();
    barPolicy.setRetainSizeWhenHidden(true);
    ProgressBar1->setSizePolicy(barPolicy);
    ProgressBar1->setVisible(false);
    g->addWidget(ProgressBar1, 6, 0, 1, 3);

    setTabOrder(cboExportTables1, txtExcelTargetSpec);
    setTabOrder(txtExcelTargetSpec, cmdGetExelFileSpec);
    setTabOrder(cmdGetExelFileSpec, cmdExportToExcelProceed);
    setTabOrder(cmdExportToExcelProceed, cmdExit);

    connect(cmdGetExelFileSpec, &QPushButton::clicked, this, &Frm_exp_excel::cmdGetExelFileSpec_Click);
    connect(cmdExportToExcelProceed, &QPushButton::clicked, this, &Frm_exp_excel::cmdExportToExcelProceed_Click);
    connect(cmdExit, &QPushButton::clicked, this, &Frm_exp_excel::cmdExit_Click);
}

// Defined where Database.h is included, so the connection held by cnSource is destroyed with its
// full type known.
Frm_exp_excel::~Frm_exp_excel() = default;

// Shows the window's place and size first, then opens the database and lists its tables. If the
// file is absent or the opening fails, cnSource stays empty, and an export attempted later is
// refused for that.
void Frm_exp_excel::Form_Load() {
    adjustSize();
    Centraliza_Form(this);
    txtDBSourceSpec1->setText(Database::ShownPath(Caminho_Base));
    // A server address names no file, so only a path is looked for on disk.
    if (!Database::IsServerAddress(txtDBSourceSpec1->text()) && !TableExport::IsFileThere(txtDBSourceSpec1->text())) {
        Seams::MsgBox(txtDBSourceSpec1->text() + QStringLiteral(" not found"));
        return;
    }
    QApplication::setOverrideCursor(Qt::WaitCursor);
    QStringList tabelas;
    try {
        cnSource = Database::Open(txtDBSourceSpec1->text(), Senha_Base());
        bConnected = true;
        tabelas = TableExport::offeredTables(TableExport::tableNames(*cnSource));
    } catch (const DbError& e) {
        // The cursor is put back before the error is shown, and the connection is dropped even
        // when it opened and only the reading of the table names failed.
        restoreCursor();
        cnSource.reset();
        bConnected = false;
        Mostra_Erro(e);
        return;
    }
    cboExportTables1->clear();
    cboExportTables1->addItems(tabelas);
    restoreCursor();
    if (!tabelas.isEmpty()) {
        // With two tables or more the second starts selected; a single table is at index 0, as
        // index 1 would not exist.
        cboExportTables1->setCurrentIndex(tabelas.size() > 1 ? 1 : 0);
        return;
    }
    // Without tables the connection serves no purpose; cmdExportToExcelProceed_Click tests
    // cnSource and answers with the same message.
    cnSource.reset();
    Seams::MsgBox(QStringLiteral("Access file has no table yet"));
}

void Frm_exp_excel::Form_Unload(int& Cancel) {
    // The file being written belongs to this window's thread of work: it
    // closes only when the export has finished.
    if (m_exporting) Cancel = 1;
}

void Frm_exp_excel::Form_KeyDown(int& KeyCode, int Shift) {
    Q_UNUSED(Shift);
    Teclas_Enter_Esc(KeyCode);
}

void Frm_exp_excel::cmdGetExelFileSpec_Click() {
    const std::optional<QString> pasta = frm_sel_path::Seleciona_Pasta();
    // Left without a folder: the box keeps the destination it had, rather
    // than get the table's name added to it once more.
    if (!pasta) return;
    // The chosen folder replaces the old text first, then destination turns folder and current
    // table into the target. The name follows the table selected at that moment: choosing another
    // table later does not change the box.
    txtExcelTargetSpec->setText(*pasta);
    txtExcelTargetSpec->setText(
        TableExport::destination(txtExcelTargetSpec->text(), cboExportTables1->currentText()));
}

// The checks run from the cheap to the costly, and each that fails ends the click with nothing
// exported. An empty destination ends it silently.
void Frm_exp_excel::cmdExportToExcelProceed_Click() {
    if (m_exporting) return;
    const QString destino = txtExcelTargetSpec->text().trimmed();
    if (destino.isEmpty()) return;
    // What a killed export left goes now, whether or not this one writes.
    TableExport::SweepLeftovers(destino);
    // Shared by the two refusals of a table name, the blank one here and the unknown one further
    // down.
    auto escolhaTabela = [this] {
        Seams::MsgBox(QStringLiteral("Favor escolher tabela para exportação"), Seams::Buttons::Ok,
                      Seams::Icon::Information);
        Define_Foco(cboExportTables1);
    };
    const QString tabela = cboExportTables1->currentText();
    if (tabela.trimmed().isEmpty()) return escolhaTabela();
    if (!Database::IsServerAddress(txtDBSourceSpec1->text()) && !TableExport::IsFileThere(txtDBSourceSpec1->text())) {
        Seams::MsgBox(QStringLiteral("DB file not found"));
        return;
    }
    // A "yes" to replacing it would put a workbook in place of the database
    // every workstation has open.
    const QString base = QFileInfo(txtDBSourceSpec1->text()).canonicalFilePath();
    if (!base.isEmpty() && QFileInfo(destino).canonicalFilePath() == base) {
        Seams::MsgBox(QStringLiteral("O destino é o arquivo da própria base de dados. Escolha outro nome para a planilha."),
                      Seams::Buttons::Ok, Seams::Icon::Exclamation);
        Define_Foco(txtExcelTargetSpec);
        return;
    }
    // Any answer but yes leaves the existing file as it is.
    if (TableExport::IsFileThere(destino) &&
        Seams::MsgBox(QStringLiteral("Arquivo já existente.  Deseja Substituir?"), Seams::Buttons::YesNo,
                      Seams::Icon::Question) != Seams::vbYes)
        return;
    if (cboExportTables1->count() == 0 || !cnSource) {
        Seams::MsgBox(QStringLiteral("Access file has no table yet"));
        return;
    }
    // The match is exact, capitals included, since the name may have been typed; with "Clientes"
    // in the list, "clientes" is refused and the user is sent back to choose.
    if (cboExportTables1->findText(tabela, Qt::MatchExactly | Qt::MatchCaseSensitive) < 0) return escolhaTabela();

    bConnected = false;
    // Each exit from here on must call restoreCursor, or the wait cursor stays; on the way
    // through, runExport does it after the export.
    QApplication::setOverrideCursor(Qt::WaitCursor);
    qint64 registros = 0;
    try {
        registros = TableExport::rowCount(*cnSource, tabela);
    } catch (const DbError& e) {
        restoreCursor();
        Mostra_Erro(e);
        return;
    }
    // Refusing an empty table also protects runExport, which divides by the number of records to
    // move its bar.
    if (registros == 0) {
        restoreCursor();
        Seams::MsgBox(QStringLiteral("Selected table has no record yet"));
        return;
    }
    // One row of the sheet is kept back from the records: MaxSheetRows - 1 of them still pass,
    // MaxSheetRows do not, and the message names the lower number.
    if (registros >= TableExport::MaxSheetRows) {
        restoreCursor();
        Seams::MsgBox(QStringLiteral("A tabela %1 tem %2 registros; uma planilha comporta no máximo %3.")
                          .arg(tabela, QLocale(QLocale::Portuguese, QLocale::Brazil).toString(registros),
                               QLocale(QLocale::Portuguese, QLocale::Brazil).toString(TableExport::MaxSheetRows - 1)),
                      Seams::Buttons::Ok, Seams::Icon::Exclamation);
        return;
    }
    runExport(tabela, destino, registros);
}

// Returns only when the file is finished or has failed, yet the window stays alive meanwhile.
// Expects an open cnSource, rows above zero and the wait cursor already set. The worker fills
// result and progress, which live in this call.
void Frm_exp_excel::runExport(const QString& table, const QString& destino, qint64 rows) {
    showOnPanel(A, QStringLiteral("Aguarde .....Efetuando exportação da tabela..."), kYellow, kDarkGround);
    ProgressBar1->setRange(0, 1000);
    ProgressBar1->setValue(0);
    ProgressBar1->setVisible(true);
    setBusy(true);

    TableExport::Progress progress;
    TableExport::Outcome result;
    Database* conexao = cnSource.get();
    // The lambda refers to locals of this function, so the thread must have ended before the
    // function returns. Only the worker uses the connection while it runs.
    std::unique_ptr<QThread> worker(QThread::create([&] {
        result = TableExport::exportTable(*conexao, table, destino, &progress);
    }));
    QEventLoop espera;
    // The signal is emitted in the worker's thread and queued to this one, so a worker that ends
    // before exec begins still makes the loop quit.
    connect(worker.get(), &QThread::finished, &espera, &QEventLoop::quit);
    QTimer relogio;
    relogio.setInterval(100);
    connect(&relogio, &QTimer::timeout, this, [&] {
        // Relaxed reads are enough, as these values only drive the bar; the outcome is read after
        // the thread has been joined.
        if (progress.packing.load(std::memory_order_relaxed)) {
            ProgressBar1->setRange(0, 0);  // the file is being packed: no count to show
            return;
        }
        // The bar runs in thousandths: 250 of 2000 records give 125. The multiplication comes
        // first, as 250 / 2000 in whole numbers would be 0. The cap at 1000 holds the bar if more
        // records are written than were counted beforehand.
        ProgressBar1->setValue(int(std::min<qint64>(progress.rows.load(std::memory_order_relaxed) * 1000 / rows, 1000)));
    });
    worker->start();
    relogio.start();
    espera.exec();
    // finished is emitted shortly before the thread is really over. wait joins it, so everything
    // the worker wrote to result can be read here and the QThread can be destroyed.
    worker->wait();
    relogio.stop();

    // Comes before the focus and the messages: a disabled button cannot take the focus, and the
    // window can be closed again once the result is told.
    setBusy(false);
    ProgressBar1->setVisible(false);
    restoreCursor();
    // Disabling the controls took the focus from them. It is given back only if the user has not
    // gone to another window in the meantime.
    if (isActiveWindow()) cmdExportToExcelProceed->setFocus();
    switch (result.status) {
    case TableExport::Outcome::Written:
        // The file was written, but some texts were shortened: still a success, shown with a
        // warning icon and the list of cells so that the loss is not overlooked.
        if (!result.cut.empty()) {
            showOnPanel(A, QStringLiteral("Exportação concluída; textos longos foram cortados."), kGreen, kLightGround);
            Seams::MsgBox(QStringLiteral("Tabela expoxtada para ") + destino + QStringLiteral("\r\n\r\n") +
                              cortados(result.cut),
                          Seams::Buttons::Ok, Seams::Icon::Exclamation, QStringLiteral("Sucesso"));
            return;
        }
        showOnPanel(A, QStringLiteral("Exportação concluída com sucesso."), kGreen, kLightGround);
        Seams::MsgBox(QStringLiteral("Tabela expoxtada para ") + destino, Seams::Buttons::Ok,
                      Seams::Icon::Information, QStringLiteral("Sucesso"));
        return;
    // Possible even though the count was above zero: other users may delete the records between
    // the count and the export.
    case TableExport::Outcome::NoRecords:
        showOnPanel(A, QString(), kGreen, kLightGround);
        Seams::MsgBox(QStringLiteral("Selected table has no record yet"));
        return;
    case TableExport::Outcome::NoFields:
        showOnPanel(A, QString(), kGreen, kLightGround);
        Seams::MsgBox(QStringLiteral("Selected table has no field yet"));
        return;
    case TableExport::Outcome::Failed:
        showOnPanel(A, QStringLiteral("A exportação não foi concluída."), kRed, kLightGround);
        Seams::MsgBox(QStringLiteral("Não foi possível gravar a planilha %1.\n%2").arg(destino, result.error),
                      Seams::Buttons::Ok, Seams::Icon::Critical);
        return;
    }
}

// m_exporting and the controls change together. The flag is what cmdExportToExcelProceed_Click and
// Form_Unload test, for ways in that do not pass through a disabled button, such as the window's
// close box.
void Frm_exp_excel::setBusy(bool busy) {
    m_exporting = busy;
    for (QWidget* w : {static_cast<QWidget*>(cboExportTables1), static_cast<QWidget*>(txtExcelTargetSpec),
                       static_cast<QWidget*>(cmdGetExelFileSpec), static_cast<QWidget*>(cmdExportToExcelProceed),
                       static_cast<QWidget*>(cmdExit)})
        w->setEnabled(!busy);
}

void Frm_exp_excel::cmdExit_Click() {
    // The connection is released here without waiting for the window to be destroyed. The button
    // is disabled during an export, so the worker does not lose the connection it is using.
    cnSource.reset();
    Unload();
}
