/*
 * Keeps three process-wide maps under the case-folded command name: the command, its last
 * Recordset and whether that is open. A registrar fills the first; Run looks the command up there,
 * checks the values and stores a new result from Banco_Dados, which Result hands out again.
 * Callers that run the same command therefore share one result set.
 */
#include "platform/DataEnvironment.h"

#include "platform/Funcoes_Gerais.h"

#include <map>

namespace {
struct State {
    std::map<QString, DeCommand> commands;  // folded name → command
    std::map<QString, Recordset> results;
    std::map<QString, bool> open;
};
State& state() {
    // Built on first use, so a registrar that runs before main still finds the maps ready.
    static State s;
    return s;
}
QString key(QStringView name) { return name.toString().toCaseFolded(); }
}  // namespace

DeCommandRegistrar::DeCommandRegistrar(std::initializer_list<DeCommand> commands) {
    // Names that differ only in case share one key, and the later registration replaces the
    // earlier.
    for (const auto& c : commands) state().commands[key(QString::fromUtf8(c.name))] = c;
}

const DeCommand* DE::Find(QStringView command) {
    auto it = state().commands.find(key(command));
    return it == state().commands.end() ? nullptr : &it->second;
}

std::vector<const DeCommand*> DE::All() {
    std::vector<const DeCommand*> out;
    for (const auto& [k, c] : state().commands) out.push_back(&c);
    return out;
}

Recordset& DE::Run(QStringView command, const QVariantList& values) {
    const DeCommand* c = Find(command);
    if (!c) throw DbError(DbErrors::UnknownQuery, QStringLiteral("Comando desconhecido: %1").arg(command));
    if (static_cast<std::size_t>(values.size()) != c->params.size())
        throw DbError(DbErrors::ParameterNotSet, QStringLiteral("Comando %1: parâmetros incompletos").arg(command));
    if (!Banco_Dados) throw DbError(DbErrors::CannotOpen, QStringLiteral("Base de dados fechada"));
    // Closed only after the checks above, so a refused call leaves the earlier result open. If the
    // select then throws, the command stays marked closed.
    Close(command);
    const QString k = key(command);
    state().results[k] = Banco_Dados->selectRaw(c->sql, std::vector<QVariant>(values.begin(), values.end()), &c->params);
    state().open[k] = true;
    return state().results[k];
}

Recordset& DE::Result(QStringView command) { return state().results[key(command)]; }
bool DE::IsOpen(QStringView command) { return state().open[key(command)]; }
void DE::Close(QStringView command) {
    const QString k = key(command);
    if (state().open[k]) state().results[k].Close();
    state().open[k] = false;
}
void DE::CloseAll() {
    for (auto& [k, open] : state().open) {
        if (open) state().results[k].Close();
        open = false;
    }
}
