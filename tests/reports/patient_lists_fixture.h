#pragma once
// Ten patients chosen so that every list has a patient on each side of its
// line: missing and partial birth dates, an impossible day, a leap day, a
// patient without profession or plan, a profession code above 32767, a
// patient without district or city.
#include "support/test_env.h"

#include "platform/Funcoes_Gerais.h"

#include <QStringList>
#include <ostream>


inline void seedPatientLists(Database& db) {
    db.Execute("INSERT INTO Profissao (Cod_profissao, Desc_profissao) VALUES (1, 'Professor')");
    db.Execute("INSERT INTO Profissao (Cod_profissao, Desc_profissao) VALUES (2, 'Engenheiro')");
    db.Execute("INSERT INTO Profissao (Cod_profissao, Desc_profissao) VALUES (40000, 'Astronauta')");
    db.Execute("INSERT INTO convenio (Id_Conv, convenio) VALUES (2, 'Unimed')");
    struct P {
        const char *nome, *sexo, *nasc;
        QVariant prof, conv, cidade, bairro, end, cep;
    };
    const QVariant N;  // Null
    const P ps[] = {
        {"ANA SILVA", "F", "15/03/1978", 1, 1, "Recife", "Boa Viagem", "Rua A, 1", "50000-000"},
        {"BRUNO COSTA", "M", "31/12/1988", 2, 2, "Recife", "Casa Forte", "Rua B, 2", "50001-000"},
        {"CARLA DIAS", "F", "01/01/1988", 1, 1, "Olinda", "Carmo", "Rua C, 3", "53000-000"},
        {"DANIEL ELIAS", "M", "__/__/____", N, 1, "Recife", "Boa Viagem", "Rua D, 4", "50000-100"},
        {"EVA FARIA", "F", "12/0_/____", 2, N, "Olinda", N, "Rua E, 5", N},
        {"FABIO GOMES", "M", "31/04/1980", 40000, 2, N, "Centro", N, "55000-000"},
        {"GABI HORTA", "F", "10/03/1998", 1, 2, "Recife", N, "Rua G, 7", "50001-100"},
        {"HUGO IRIS", "M", "29/02/2000", 2, 1, "Paulista", "Centro", "Rua H, 8", "53400-000"},
        {"IARA JUCA", "F", "05/12/1978", 1, 1, "recife", "boa viagem", "Rua I, 9", "50000-200"},
        {"JOAO LIMA", "M", "20/07/1968", 2, 2, N, N, "Rua J, 10", "56000-000"},
    };
    for (const P& p : ps)
        db.Execute("INSERT INTO Paciente (nome, SEXO, Nasc, \"profissão\", a_CONV, Cidade, Bairro, \"End\", cep, "
                   "telefone, Tel_CEL, Tel_COM) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, '32221111', '99990000', '')",
                   {QString::fromUtf8(p.nome), QString::fromUtf8(p.sexo), QString::fromUtf8(p.nasc), p.prof, p.conv,
                    p.cidade, p.bairro, p.end, p.cep});
}

// The names of a list's rows, in order.
inline QStringList namesOf(Recordset rs) {
    QStringList out;
    for (rs.MoveFirst(); !rs.IsEOF(); rs.MoveNext()) out << rs.Text("nome");
    return out;
}
inline QList<qint64> idsOf(Recordset rs) {
    QList<qint64> out;
    for (rs.MoveFirst(); !rs.IsEOF(); rs.MoveNext()) out << rs.Field("Id_Paciente").toLongLong();
    return out;
}
