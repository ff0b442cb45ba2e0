#pragma once
// Host side of the control registry: finds a control class by ProgID or CLSID
// among the registration records of the registry folder, checks the library
// the record names, loads it and creates the control.
//
// A class's record is read only from the registry folder (Lumo::registryFolder():
// $VORLEN_CONTROLS, else the user's data folder) and only under its own name,
// <CLSID>.control; the program's own ProgID always means its own class id. A
// record must name an absolute library path; the record, the folder, the
// library and the library's folder must belong to the user (or root) and be
// writable by no one else; and the library's embedded metadata must give the
// record's CLSID, all before the library is loaded.

#include <QString>
#include <QWidget>

#include <optional>
#include <stdexcept>
#include <vector>

#include "Lumo_Text_Interface.h"

// A control that cannot be created. message() is a sentence for the user
// that names the ProgID (or CLSID) asked for.
class ControlError : public std::runtime_error {
public:
    ControlError(const QString& progId, const QString& message);
    const QString& progId() const { return m_progId; }
    const QString& message() const { return m_message; }

private:
    QString m_progId;
    QString m_message;
};

struct ControlRecord {
    QString file;  // the record file it came from
    QString clsid;  // "{XXXXXXXX-...}" upper case
    QString progId;
    QString className;
    QString library;  // InprocServer: absolute path
    QString threadingModel;
    QString typeLib;
    QString typeLibVersion;
    quint32 miscStatus = 0;
    bool control = false;
};

class ControlRegistry {
public:
    static QString folder() { return Lumo::registryFolder(); }
    // Every readable record of the folder that is named after its class id.
    static std::vector<ControlRecord> records();
    // By ProgID (any case) or by CLSID (with or without braces, any case).
    static std::optional<ControlRecord> find(const QString& progIdOrClsid);
    // Creates an instance of the class; *object receives the interface iid.
    // Throws ControlError.
    static void createInstance(const QString& progIdOrClsid, const char* iid, QWidget* parent, void** object);
    // The labelled text box; throws ControlError.
    static Lumo::_Lumo_Text* createLumoText(QWidget* parent, const QString& progIdOrClsid = QString::fromLatin1(Lumo::ProgID));
    // Asks each loaded library whether it can be unloaded (DllCanUnloadNow).
    // Libraries stay loaded: Qt code must not be unmapped under live objects.
    static bool canUnloadNow(const QString& library);
};
