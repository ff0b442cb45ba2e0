#pragma once
// The shared module, its control half: the small routines every window calls
// to behave alike (centring, clearing, focus look, field checks, printing a
// line). Same namespace as the platform half, which it brings in.

#include "platform/Funcoes_Gerais.h"

#include <QString>

class QComboBox;
class QVariant;
class QWidget;
class QLabel;
class QPainter;
class MaskedEdit;

namespace Funcoes_Gerais {

// ---- form routines
void Centraliza_Form(QWidget* janela);
void Limpa_Controles(QWidget* janela);
void Limpa_Controles_Sem_Combo(QWidget* janela);
void Destaca_Campo(QWidget* controle, bool focado);
void Define_Foco(QWidget* controle);
// After a check refused a box's text: the focus back on the box with its whole
// text selected, so what is typed next replaces it, and the focus look on that
// box alone. Also right when the check runs while the focus is leaving it.
void Devolve_Foco(QWidget* controle);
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
void Inicia_Controles_XP();

// Text of any text-like control (line edit, masked box, labelled box, text area).
QString Texto_Controle(const QWidget* controle);
void Define_Texto(QWidget* controle, const QString& texto);
// The class name the routines tell controls apart by.
QString Classe_Controle(const QWidget* controle);
// The entry of a code-table list whose key (item data) is `chave`, else the
// first whose text is exactly `texto` (empty: none); -1 when neither. Two rows
// may share a name: the key is what tells them apart.
int Indice_Da_Lista(const QComboBox* lista, const QVariant& chave, const QString& texto = QString());
// The first entry whose text is `nome` as the lists compare names (case and
// accents aside); -1 when none.
int Indice_Do_Nome(const QComboBox* lista, const QString& nome);

}  // namespace Funcoes_Gerais

using namespace Funcoes_Gerais;
