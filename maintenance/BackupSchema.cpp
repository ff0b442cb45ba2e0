// Table and stored queries of the backup history.
//
// Value formats at the database boundary:
//   Data     "dd/mm/yyyy" text, the day of the run
//   Hora     "HH:MM:SS" text, 24-hour clock (fixed width: the text orders as the time)
//   User     the login name, "" while login is switched off
//   caminho  the destination folder as typed, without outer blanks
// Rows are only ever added, and only for a backup file that was written: the
// exit reminder trusts the newest one.
#include "platform/QueryCatalog.h"

namespace {

const SchemaRegistrar schema({
    {60, "Hist_Backup",
     {"CREATE TABLE IF NOT EXISTS Hist_Backup (Id INTEGER PRIMARY KEY AUTOINCREMENT, "
      "Data TEXT, Hora TEXT, \"User\" TEXT, caminho TEXT)"}},
});

const QueryRegistrar reg({
    {"SP_Historico_INC", QueryKind::Action, {"pdata", "PHora", "Puser", "pcaminho"},
     "INSERT INTO Hist_Backup (Data, Hora, \"User\", caminho) VALUES (:pdata, :PHora, :Puser, :pcaminho)"},
    // Newest first by the day and time they stand for, not by their text;
    // two runs in the same second keep the order they were written in.
    {"SP_Lista_Historico", QueryKind::Select, {},
     "SELECT Data, Hora, \"User\", caminho FROM Hist_Backup ORDER BY ymd(Data) DESC, Hora DESC, Id DESC"},
});

}  // namespace
