#pragma once
// The shared module, its platform half: the open database, the settings and
// the values windows hand to each other. The routines that act on controls are
// in controls/Rotinas_Formulario.h, under the same namespace.

#include "platform/Database.h"
#include "platform/Seams.h"

#include <QString>
#include <functional>
#include <memory>


namespace Funcoes_Gerais {

// ---- the open database and the shared query objects
extern std::unique_ptr<Database> Banco_Dados;
extern QString Caminho_Base;
// Shared scratch text, never run: the statement the type-ahead list loaded
// last stands for, and the days since the last backup at the exit reminder.
// What runs is always a fixed text at the call.
extern QString Texto_SQL;
// The shared result set: the report selection leaves the chosen patient list
// in it for the marking list.
extern Recordset Rs_Geral;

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
// Whether this workstation may open a database on a network folder
// ([Banco] Permitir_Pasta_Rede=1 in vorlen.conf; off unless set): only for
// one machine that knows it is the folder's sole user.
bool Pasta_Rede_Permitida();

// ---- database
// Opens the database named by rede.ini (or vorlen.mdb in the program folder).
// On failure: "Base nao encontrada", then Escolhe_Local_Base.
void Abre_Base();
// Lets the user choose another database after a failed open: the shell puts
// its database-location window here when the program starts (this layer knows
// no window). Nothing is offered while it is unset.
extern void (*Escolhe_Local_Base)();
// Closes the database (the backup does it around its copy).
void Fecha_Base();

// ---- INI files (Windows rules: section and key without regard to case)
QString Le_Ini(const QString& secao, const QString& chave, const QString& arquivo);
// Returns false when the file could not be written (the old file stays), and
// why in *motivo. A file that is there but cannot be read (too large, not
// readable, not a regular file) is never written over.
bool Grava_Ini(const QString& secao, const QString& chave, const QString& valor, const QString& arquivo,
               QString* motivo = nullptr);

// ---- key filters
int Filtra_Numero(int& KeyAscii);
int Converte_Maiuscula(int& KeyAscii);

// Round half to even, for whole numbers shown or stored.
long long Arredonda_Par(double v);

// Shows a database error (number and text) the way every window does.
// "Erro number\ntext" after `antes`; said once for the failures of one
// outage of the server within one action (see OutageNotice).
void Mostra_Erro(const DbError& e, const QString& antes = {}, Seams::Icon icone = Seams::Icon::Critical);

}  // namespace Funcoes_Gerais

using namespace Funcoes_Gerais;
