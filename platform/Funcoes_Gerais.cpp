#include "platform/Funcoes_Gerais.h"

#include "platform/AppPaths.h"
#include "platform/DefaultKey.h"
#include "platform/Forms.h"
#include "platform/Seams.h"

#include <QAbstractScrollArea>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFontMetricsF>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QPlainTextEdit>
#include <QScreen>
#include <QScrollBar>
#include <QStringDecoder>
#include <QTextEdit>
#include <QTime>
#include <cmath>

namespace Funcoes_Gerais {

std::unique_ptr<Database> Banco_Dados;
QString Caminho_Base;
QString Texto_SQL;
Recordset Rs_Geral;
QString Usuario_Login;
QString Usuario_Nome;
QString Usuario_Nivel;
QString Usuario_Codigo;
QString Texto_Auxiliar;
bool Editando_Texto = false;
short Linha_Grid = 0;
short Conta_Coluna = 0;
QString Linha_Colorida;
bool Tecla_Apagar = false;
bool Sem_Autocompletar = false;
bool Carregando_Consulta = false;
bool Atendido_Alterado = false;
int Intervalo_Agenda = 0;
int Total_Consultas = 0;
QString Codigo_Consulta;
QString Ultimo_Profissional;
int Total_Registros = 0;
bool Config_Da_Agenda = false;
bool Profissional_Da_Agenda = false;
bool Paciente_Da_Agenda = false;
bool Profissional_Da_Config = false;
QString Origem_Pesquisa;
QString Modo_Cadastro;
int Tamanho_Anamnese = 0;
bool Pesquisa_Da_Agenda = false;
QString Ordem_Grid;
std::function<void()> Ao_Falhar_Abertura;
void (*Escolhe_Local_Base)() = nullptr;

void Reinicia_Variaveis() {
    Caminho_Base.clear();
    Texto_SQL.clear();
    Rs_Geral = Recordset();
    Usuario_Login.clear();
    Usuario_Nome.clear();
    Usuario_Nivel.clear();
    Usuario_Codigo.clear();
    Texto_Auxiliar.clear();
    Editando_Texto = false;
    Linha_Grid = 0;
    Conta_Coluna = 0;
    Linha_Colorida.clear();
    Tecla_Apagar = false;
    Sem_Autocompletar = false;
    Carregando_Consulta = false;
    Atendido_Alterado = false;
    Intervalo_Agenda = 0;
    Total_Consultas = 0;
    Codigo_Consulta.clear();
    Ultimo_Profissional.clear();
    Total_Registros = 0;
    Config_Da_Agenda = false;
    Profissional_Da_Agenda = false;
    Paciente_Da_Agenda = false;
    Profissional_Da_Config = false;
    Origem_Pesquisa.clear();
    Modo_Cadastro.clear();
    Tamanho_Anamnese = 0;
    Pesquisa_Da_Agenda = false;
    Ordem_Grid.clear();
}

// ------------------------------------------------------------------ settings

QString Senha_Base() {
    const QByteArray env = qgetenv("VORLEN_DB_PASSWORD");
    if (!env.isEmpty()) return QString::fromUtf8(env);
    const QString conf = AppPaths::programFile(QStringLiteral("vorlen.conf"));
    if (QFile::exists(conf)) {
        const QString v = Le_Ini(QStringLiteral("Banco"), QStringLiteral("Senha"), conf);
        if (!v.isEmpty()) return v;
    }
    return DefaultKey::value();
}

// ------------------------------------------------------------------ database

bool Pasta_Rede_Permitida() {
    const QString conf = AppPaths::programFile(QStringLiteral("vorlen.conf"));
    return QFile::exists(conf) &&
           Le_Ini(QStringLiteral("Banco"), QStringLiteral("Permitir_Pasta_Rede"), conf).trimmed() == QLatin1String("1");
}

namespace {
// Settings files are a few lines: anything larger is not one.
constexpr qint64 TamanhoMaximoIni = 256 * 1024;

// Why a settings file that is there cannot be read; empty when it can (or
// is simply missing).
QString motivoIni(const QString& arquivo, SafeFile::ReadStatus lido) {
    switch (lido) {
    case SafeFile::ReadStatus::Ok:
    case SafeFile::ReadStatus::Missing:
        return QString();
    case SafeFile::ReadStatus::NotAFile:
        return QStringLiteral("O arquivo de configuração %1 não é um arquivo comum e não foi lido.").arg(arquivo);
    case SafeFile::ReadStatus::TooLarge:
        return QStringLiteral("O arquivo de configuração %1 é grande demais e não foi lido.").arg(arquivo);
    case SafeFile::ReadStatus::Failed:
        break;
    }
    return QStringLiteral("Não foi possível ler o arquivo de configuração %1.").arg(arquivo);
}

QString motivoIni(const QString& arquivo) {
    QByteArray bytes;
    return motivoIni(arquivo, SafeFile::readSmallFile(arquivo, TamanhoMaximoIni, &bytes));
}
}  // namespace

void Abre_Base() {
    bool iniRuim = false;
    try {
        Database::SetNetworkFolderAllowed(Pasta_Rede_Permitida());
        const QString ini = AppPaths::programFile(QStringLiteral("rede.ini"));
        // A rede.ini that cannot be read names no database: opening the one
        // in the program folder instead could take a clinic's data elsewhere.
        const QString motivo = motivoIni(ini);
        if (!motivo.isEmpty()) {
            iniRuim = true;
            Caminho_Base.clear();
            throw DbError(DbErrors::CannotOpen, motivo);
        }
        Caminho_Base = Le_Ini(QStringLiteral("Geral"), QStringLiteral("Caminho"), ini);
        // A relative path is the program folder's, wherever the program was
        // started from.
        if (!Caminho_Base.isEmpty() && !Database::IsServerAddress(Caminho_Base) && QDir::isRelativePath(Caminho_Base))
            Caminho_Base = QDir::cleanPath(QDir(AppPaths::programFolder()).absoluteFilePath(Caminho_Base));
        if (Caminho_Base.isEmpty()) Caminho_Base = AppPaths::programFile(QStringLiteral("vorlen.mdb"));
        Banco_Dados.reset();
        Banco_Dados = Database::Open(Caminho_Base, Senha_Base());
    } catch (const DbError& e) {
        Banco_Dados.reset();
        if (Ao_Falhar_Abertura) Ao_Falhar_Abertura();
        // A shared folder is not "not found": say why, then offer another place.
        // So is an older file that could not be brought up to date, or a settings file that cannot be read.
        if (e.number() == DbErrors::NetworkFolder || e.number() == DbErrors::UpgradeFailed || iniRuim) {
            Seams::MsgBox(e.text(), Seams::Buttons::Ok, Seams::Icon::Critical);
            Seams::MsgBox(QStringLiteral("Base nao encontrada"), Seams::Buttons::Ok, Seams::Icon::Information);
        } else {
            // The cause (no file, a refused password, a server out of reach)
            // tells the clinic what to mend before choosing another place.
            Seams::MsgBox(QStringLiteral("Base nao encontrada\r") + e.text(), Seams::Buttons::Ok,
                          Seams::Icon::Information);
        }
        if (Escolhe_Local_Base) Escolhe_Local_Base();
    }
}

void Fecha_Base() {
    if (Banco_Dados) Banco_Dados->Close();
    Banco_Dados.reset();
}

// ------------------------------------------------------------------ INI files

namespace {
QStringList linesOf(const QByteArray& raw) {
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = utf8(raw);
    if (utf8.hasError()) text = QString::fromLatin1(raw);  // written by an older ANSI program
    text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    return text.split(u'\n');
}

QStringList readIniLines(const QString& file) {
    // Only a regular file of a settings file's size: a device, a pipe or a
    // huge file reads as no settings at all.
    QByteArray raw;
    if (SafeFile::readSmallFile(file, TamanhoMaximoIni, &raw) != SafeFile::ReadStatus::Ok) return {};
    return linesOf(raw);
}

QString sectionOf(const QString& line) {
    const QString t = line.trimmed();
    if (t.startsWith(u'[')) {
        const int end = t.indexOf(u']');
        if (end > 0) return t.mid(1, end - 1).trimmed();
    }
    return QString();
}

bool keyIs(const QString& line, const QString& key, QString* value = nullptr) {
    const QString t = line.trimmed();
    if (t.startsWith(u';') || t.startsWith(u'[')) return false;
    const int eq = t.indexOf(u'=');
    if (eq < 0) return false;
    if (t.left(eq).trimmed().compare(key.trimmed(), Qt::CaseInsensitive) != 0) return false;
    if (value) {
        QString v = t.mid(eq + 1).trimmed();
        if (v.size() >= 2 && ((v.startsWith(u'"') && v.endsWith(u'"')) || (v.startsWith(u'\'') && v.endsWith(u'\''))))
            v = v.mid(1, v.size() - 2);
        *value = v;
    }
    return true;
}
}  // namespace

QString Le_Ini(const QString& secao, const QString& chave, const QString& arquivo) {
    const QStringList lines = readIniLines(arquivo);
    bool inSection = false;
    for (const QString& line : lines) {
        const QString s = sectionOf(line);
        if (!s.isNull()) {
            inSection = s.compare(secao.trimmed(), Qt::CaseInsensitive) == 0;
            continue;
        }
        QString v;
        if (inSection && keyIs(line, chave, &v)) return v;
    }
    return QString();
}

bool Grava_Ini(const QString& secao, const QString& chave, const QString& valor, const QString& arquivo,
               QString* motivo) {
    // The file is rebuilt from what was read: one that is there but could
    // not be read would lose every other setting (the database key among
    // them) to this one.
    QByteArray raw;
    const SafeFile::ReadStatus lido = SafeFile::readSmallFile(arquivo, TamanhoMaximoIni, &raw);
    if (lido != SafeFile::ReadStatus::Ok && lido != SafeFile::ReadStatus::Missing) {
        if (motivo) *motivo = motivoIni(arquivo, lido) + QStringLiteral(" Nada foi gravado nele.");
        return false;
    }
    QStringList lines = lido == SafeFile::ReadStatus::Ok ? linesOf(raw) : QStringList();
    while (!lines.isEmpty() && lines.last().trimmed().isEmpty()) lines.removeLast();
    const QString entry = chave.trimmed() + u'=' + valor;
    int sectionStart = -1, insertAt = -1;
    bool done = false;
    for (int i = 0; i < lines.size() && !done; ++i) {
        const QString s = sectionOf(lines[i]);
        if (!s.isNull()) {
            if (sectionStart >= 0) break;  // end of our section
            if (s.compare(secao.trimmed(), Qt::CaseInsensitive) == 0) {
                sectionStart = i;
                insertAt = i + 1;
            }
            continue;
        }
        if (sectionStart >= 0) {
            if (keyIs(lines[i], chave)) {
                lines[i] = entry;
                done = true;
            } else if (!lines[i].trimmed().isEmpty()) {
                insertAt = i + 1;
            }
        }
    }
    if (!done) {
        if (sectionStart < 0) {
            lines << (u'[' + secao.trimmed() + u']') << entry;
        } else {
            lines.insert(insertAt, entry);
        }
    }
    // The settings files hold the database's place, a server's login or the
    // database key: no access for others.
    QString erro;
    const bool gravado = AppPaths::writeFileAtomically(
        arquivo, (lines.join(QLatin1String("\r\n")) + QLatin1String("\r\n")).toUtf8(), &erro, SafeFile::Access::Private);
    if (!gravado && motivo) *motivo = erro;
    return gravado;
}

int Filtra_Numero(int& KeyAscii) {
    if (!((KeyAscii >= 48 && KeyAscii <= 57) || KeyAscii == 8)) KeyAscii = 0;
    return KeyAscii;
}

int Converte_Maiuscula(int& KeyAscii) {
    if (KeyAscii >= 97 && KeyAscii <= 122) KeyAscii -= 32;
    return KeyAscii;
}

long long Arredonda_Par(double v) { return static_cast<long long>(std::nearbyint(v)); }

void Mostra_Erro(const DbError& e, const QString& antes, Seams::Icon icone) {
    if (OutageNotice::alreadySaid(e)) return;
    Seams::MsgBox(antes + QStringLiteral("Erro %1\n%2").arg(e.number()).arg(e.text()), Seams::Buttons::Ok, icone);
    OutageNotice::said(e);
}

}  // namespace Funcoes_Gerais
