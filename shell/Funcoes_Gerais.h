#pragma once
// The shared module: the open database, the values windows hand to each
// other, and the small routines every window calls to behave alike.

#include "shell/Database.h"

#include <QString>
#include <functional>
#include <memory>

class QWidget;
class QLabel;
class QPainter;
class MaskedEdit;

namespace Funcoes_Gerais {

// ---- the open database and the shared query objects
extern std::unique_ptr<Database> Banco_Dados;
extern QString Caminho_Base;
extern QString Texto_SQL;

// ---- the logged-in user (empty while login is switched off)
extern QString Usuario_Login;
extern QString Usuario_Nome;
extern QString Usuario_Nivel;
extern QString Usuario_Codigo;

// ---- values and flags windows hand to each other
extern QString Texto_Auxiliar;
extern bool Editando_Texto;
extern short Linha_Grid;
extern short Conta_Coluna;
extern QString Linha_Colorida;
extern bool Tecla_Apagar;
extern bool Sem_Autocompletar;
extern bool Carregando_Consulta;
extern bool Atendido_Alterado;
extern int Intervalo_Agenda;
extern int Total_Consultas;
extern QString Codigo_Consulta;
extern QString Ultimo_Profissional;
extern int Total_Registros;
extern bool Config_Da_Agenda;
extern bool Profissional_Da_Agenda;
extern bool Paciente_Da_Agenda;
extern bool Profissional_Da_Config;
extern QString Origem_Pesquisa;
extern QString Modo_Cadastro;
extern int Tamanho_Anamnese;
extern bool Pesquisa_Da_Agenda;
extern QString Ordem_Grid;

// Puts every module value back to empty, zero or false (start of a run, tests).
void Reinicia_Variaveis();

// ---- settings
// The database key: $VORLEN_DB_PASSWORD, else [Banco] Senha of vorlen.conf in
// the program folder, else the default. Never shown or logged.
QString Senha_Base();
// Called by Abre_Base when the database cannot be opened (the main window
// switches its start-up timer off through it). It outlives the window that set
// it: whatever it touches must be checked for still existing.
extern std::function<void()> Ao_Falhar_Abertura;

// ---- database
// Opens the database named by rede.ini (or vorlen.mdb in the program folder).
// On failure: "Base nao encontrada" and the database-location window.
void Abre_Base();
// Closes the database (the backup does it around its copy).
void Fecha_Base();

// ---- INI files (Windows rules: section and key without regard to case)
QString Le_Ini(const QString& secao, const QString& chave, const QString& arquivo);
// Returns false when the file could not be written (the old file stays).
bool Grava_Ini(const QString& secao, const QString& chave, const QString& valor, const QString& arquivo);

// ---- form routines
void Centraliza_Form(QWidget* janela);
void Limpa_Controles(QWidget* janela);
void Limpa_Controles_Sem_Combo(QWidget* janela);
void Destaca_Campo(QWidget* controle, bool focado);
void Define_Foco(QWidget* controle);
int Filtra_Numero(int& KeyAscii);
int Converte_Maiuscula(int& KeyAscii);
bool Valida_Email(QWidget* controle);
bool Valida_Telefone(MaskedEdit* controle);
bool Valida_Hora(MaskedEdit* caixa, bool vazioPermitido, bool focoNoErro);
void Mostra_Aguarde(QLabel* rotulo, bool ocupado);
struct Opcoes_Linha {
    int size = 9;
    bool bold = false;
    bool italic = false;
    bool centre = false;
    bool right = false;
    QString font = QStringLiteral("Arial");
};
// Prints one line at (X, Y) in twips on a painter whose page is scaleWidth
// twips wide; returns the vertical position after the line.
short Imprime_Linha(QPainter& p, double scaleWidth, const QString& texto, double Y, double X,
                    const Opcoes_Linha& o = {});
void Rola_Anamnese_Fim();
void Inicia_Controles_XP();

// Text of any text-like control (line edit, masked box, labelled box, text area).
QString Texto_Controle(const QWidget* controle);
void Define_Texto(QWidget* controle, const QString& texto);
// The class name the routines tell controls apart by.
QString Classe_Controle(const QWidget* controle);

// Round half to even, for whole numbers shown or stored.
long long Arredonda_Par(double v);

// Shows a database error (number and text) the way every window does.
void Mostra_Erro(const DbError& e);

}  // namespace Funcoes_Gerais

using namespace Funcoes_Gerais;
