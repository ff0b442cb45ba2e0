#pragma once
// The database layer's failure and its error numbers, shared by both engines
// and by everything that reads the database.

#include <QString>
#include <stdexcept>

// A database failure. The window that started the command catches it, shows
// number and text and abandons that command; the program keeps running.
class DbError : public std::runtime_error {
public:
    // `outage`: the server's outage the failure belongs to (see
    // OutageNotice), 0 for none.
    DbError(int number, const QString& text, int outage = 0);
    int number() const { return m_number; }
    QString text() const { return m_text; }
    int outage() const { return m_outage; }

private:
    int m_number;
    QString m_text;
    int m_outage = 0;
};

// An outage of the server (the link lost, the server out of reach) fails
// every command of the action under way alike, from the first until the
// link is made again. Its first failure is said; those of the same outage
// that follow within a moment of it (the rest of that action) are not.
namespace OutageNotice {
// True when the failure belongs to the outage last said, within a moment of
// it: it is not to be shown.
bool alreadySaid(const DbError& e);
// Called once the failure has been shown.
void said(const DbError& e);
}  // namespace OutageNotice

// Error numbers of our own layer (the engine's own codes are kept as they come).
namespace DbErrors {
constexpr int UnknownQuery = 3265;      // item not found in this collection
constexpr int UnknownParameter = 3270;  // property not found
constexpr int ParameterNotSet = 3061;   // too few parameters
constexpr int NotASelect = 3219;        // invalid operation
constexpr int NoCurrentRecord = 3021;
constexpr int CannotOpen = 3044;
constexpr int NetworkFolder = 3050;    // could not lock file
constexpr int ConnectionLost = 3151;   // the server's connection dropped; the next command reconnects
constexpr int UpgradeFailed = 3049;    // an older file could not be brought up to date; it is left as it was
constexpr int CorruptFile = 3343;      // unrecognized database format
// Errors of the database server, its text with its five-character code at
// the end: a statement the server cancelled (an administrator, a time limit),
// a write refused because the database takes none (read only), and any other.
constexpr int Cancelled = 3059;        // operation cancelled
constexpr int ReadOnly = 3027;         // database or object is read-only
constexpr int ServerError = 3146;      // the server refused the statement
}  // namespace DbErrors
