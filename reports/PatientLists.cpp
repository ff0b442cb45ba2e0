/*
 * Describes each patient list as plain data and runs it on one of two paths. A builder fills in
 * the query name, command name and titles, then adds its values, each kept both as a named
 * parameter and as text. Abre_Lista uses the names and opens a stored query; Roda_Lista uses the
 * texts and runs a data environment command. The names must match those registered with the
 * database layer.
 */
#include "reports/PatientLists.h"

#include "platform/DataEnvironment.h"
#include "platform/Funcoes_Gerais.h"

namespace PatientLists {

namespace {

Lista lista(Criterio c, const char* consulta, const char* comando, QString relatorio, QString titulo) {
    Lista l;
    l.criterio = c;
    l.consulta = QString::fromLatin1(consulta);
    l.comando = QString::fromLatin1(comando);
    l.tituloRelatorio = std::move(relatorio);
    l.tituloLista = std::move(titulo);
    return l;
}

// The texts carry no names, so calls must follow the command's parameter order: "PDE" before
// "PATE", city before district.
void valor(Lista& l, const char* nome, const QVariant& v) {
    l.parametros.emplace_back(QString::fromLatin1(nome), v);
    l.textos << v.toString();
}

}  // namespace

// Code 0 also lists the patients whose profession is null.
Lista PorProfissao(int codigo, const QString& profissao) {
    Lista l = lista(Criterio::Profissao, "Rel_Por_Profissao", "Rel_Por_Profissao",
                    QStringLiteral("Pacientes com a profissão: ") + profissao,
                    QStringLiteral("Pacientes com profissão ") + profissao);
    valor(l, "pcod", codigo);
    return l;
}

Lista PorConvenio(int codigo, const QString& convenio) {
    Lista l = lista(Criterio::Convenio, "REL_Por_Convenio", "REL_POR_CONVENIO",
                    QStringLiteral("Pacientes com o convênio: ") + convenio,
                    QStringLiteral("Pacientes com o convênio ") + convenio);
    valor(l, "pcod", codigo);
    return l;
}

// The word goes into the titles, the single letter into the query.
Lista PorSexo(bool masculino) {
    const QString sexo = masculino ? QStringLiteral("Masculino") : QStringLiteral("Feminino");
    Lista l = lista(Criterio::Sexo, "Rel_Pro_Sexo", "Rel_Pro_Sexo", QStringLiteral("Pacientes do sexo: ") + sexo,
                    QStringLiteral("Pacientes do sexo ") + sexo);
    valor(l, "pcod", masculino ? QStringLiteral("M") : QStringLiteral("F"));
    return l;
}

std::optional<int> Idade(const QString& texto) {
    const QString t = texto.trimmed();
    if (t.isEmpty()) return std::nullopt;
    // Compared with the plain digits, so signs and digits of other scripts are refused: " 35 "
    // gives 35, "-5" and "3a" give none.
    for (QChar c : t)
        if (c < u'0' || c > u'9') return std::nullopt;
    return t.toInt();  // at most four digits in the box
}

std::optional<Lista> PorIdades(const QString& de, const QString& ate, const QDate& hoje) {
    const auto a = Idade(de), b = Idade(ate);
    if (!a || !b) return std::nullopt;
    Lista l = lista(Criterio::Idades, "REL_por_data", "REL_por_data",
                    QStringLiteral("Pacientes entre idades de: ") + de + QStringLiteral(" a ") + ate,
                    QStringLiteral("Pacientes entre idades de ") + de + QStringLiteral(" a ") + ate);
    // In 2024, ages 30 to 40 give 1994 and 1984. The larger year comes first, which the query
    // allows for by testing the range both ways round.
    valor(l, "PDE", hoje.year() - *a);
    valor(l, "PATE", hoje.year() - *b);
    return l;
}

Lista PorCidade(const QString& cidade, const QString& bairro) {
    // Only a truly empty text counts as no district; blanks select the district list.
    if (bairro.isEmpty()) {
        Lista l = lista(Criterio::Cidade, "Rel_Por_Cid", "Rel_Por_Cid", QStringLiteral("Pacientes da cidade: ") + cidade,
                        QStringLiteral("Pacientes da cidade ") + cidade);
        valor(l, "pcod", cidade);
        return l;
    }
    Lista l = lista(Criterio::CidadeBairro, "Rel_Por_Cid_Bai", "Rel_Por_Cid_Bai",
                    QStringLiteral("Pacientes do bairro: ") + bairro + QStringLiteral(" / ") + cidade,
                    QStringLiteral("Pacientes do bairro ") + bairro + QStringLiteral(" / ") + cidade);
    valor(l, "pcod", cidade);
    valor(l, "Pcod2", bairro);
    return l;
}

Lista PorMes(const QString& mes) {
    Lista l = lista(Criterio::Mes, "Rel_por_mes", "REL_por_MES", QStringLiteral("Pacientes nascidos no mês: ") + mes,
                    QStringLiteral("Pacientes nascidos no mês ") + mes);
    valor(l, "pcod", mes);
    return l;
}

Lista Todos() {
    // The two differently spelled names are both registered for the same SQL. With no values, both
    // parameter lists stay empty.
    return lista(Criterio::Todos, "Rel_por_totos", "Rel_POR_TODOS", QStringLiteral("Todos Pacientes do cadastro "),
                 QStringLiteral("Todos Pacientes do cadastro "));
}

Recordset Abre_Lista(const Lista& l) {
    // A closed database is reported as a DbError, so callers handle it like any other failure to
    // open.
    if (!Banco_Dados) throw DbError(DbErrors::CannotOpen, QStringLiteral("Base de dados fechada"));
    QueryDef q = Banco_Dados->QueryDefs(l.consulta);
    for (const auto& [nome, v] : l.parametros) q.SetParameter(nome, v);
    return q.OpenRecordset();
}

// Returns a reference to the command's own result set, so running the same command again changes
// what an earlier caller still holds.
Recordset& Roda_Lista(const Lista& l) { return DE::Run(l.comando, l.textos); }

}  // namespace PatientLists
