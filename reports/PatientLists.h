#pragma once
// A patient list chosen by one criterion: which stored query and which data
// environment command run it, with which values, and the two titles it
// carries (the report's and the marking list's). Building one touches no
// window and no database; running it does.

#include "platform/Database.h"

#include <QDate>
#include <QString>
#include <QVariant>
#include <optional>
#include <utility>
#include <vector>

namespace PatientLists {

enum class Criterio { Profissao, Convenio, Sexo, Idades, CidadeBairro, Cidade, Mes, Todos };

struct Lista {
    Criterio criterio = Criterio::Todos;
    QString consulta;  // the stored query of the envelope path
    QString comando;   // the data environment command of the report path
    // Envelope path: parameter names and values, in the order they are set.
    std::vector<std::pair<QString, QVariant>> parametros;
    // Report path: the same values as text, in the command's order.
    QVariantList textos;
    QString tituloRelatorio;  // the report's title label
    QString tituloLista;      // the marking list's caption
};

// Codes travel whole (an int, never cut to 16 bits).
Lista PorProfissao(int codigo, const QString& profissao);
Lista PorConvenio(int codigo, const QString& convenio);
Lista PorSexo(bool masculino);
// The ages as typed (they go into the titles); the years of birth are the
// clock's year minus each age. Ages that are not whole numbers: no list.
std::optional<Lista> PorIdades(const QString& de, const QString& ate, const QDate& hoje);
// With an empty district, the city list.
Lista PorCidade(const QString& cidade, const QString& bairro = QString());
Lista PorMes(const QString& mes);
Lista Todos();

// A typed age: digits only, blanks around them allowed; anything else is none.
std::optional<int> Idade(const QString& texto);

// Envelope path: the list's rows as a fresh snapshot. A DbError goes to the caller.
Recordset Abre_Lista(const Lista& lista);
// Report path: closes the command's result set if open and runs it again.
Recordset& Roda_Lista(const Lista& lista);

}  // namespace PatientLists
