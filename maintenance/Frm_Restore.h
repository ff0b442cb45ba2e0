#pragma once
// The restore window: a backup file picked with drive, folder and file lists
// is decompressed and, once judged sound, put in place as the database.

#include "maintenance/BackupCore.h"
#include "maintenance/ProgressWindow.h"

class DriveList;
class FileList;
class FolderList;
class QLabel;
class QPushButton;

class Frm_Restore : public ProgressWindow {
    Q_OBJECT
public:
    Frm_Restore();
    void Form_Load() override;

    void Drive1_Change();
    void Dir1_Change();
    void File1_Click();
    void CMD_RESTORE_Click();
    void BT_Sair_Click();
    void Huffman_Progress(qint16 Procent);

    // Whether the last opening of the window restored a backup (its openers
    // say "saved" only then).
    static bool Restaurou();

    QLabel* Label1[3] = {nullptr, nullptr, nullptr};
    DriveList* Drive1 = nullptr;
    FolderList* Dir1 = nullptr;
    FileList* File1 = nullptr;
    QPushButton* CMD_RESTORE = nullptr;
    QPushButton* BT_Sair = nullptr;
private:
    void semAcesso();
    void mostraEtapa(BackupCore::Etapa etapa);
    bool m_voltando = false;
};
