#pragma once
// The backup window: a destination folder, typed or picked, and "Criar
// Backup", which compresses the database into "Vorlen_Backup.bk" there and
// records the run in the backup history.

#include "maintenance/ProgressWindow.h"

class QLabel;
class QLineEdit;
class QPushButton;

class Frm_Back_UP : public ProgressWindow {
    Q_OBJECT
public:
    Frm_Back_UP();
    void Form_Load() override;

    void Command1_Click();
    void PictureButton1_Click();
    void but_gen_rpt_Click();
    void cmdExit_Click();
    void Huffman_Progress(qint16 Procent);

    QLabel* Label1_1 = nullptr;
    QLabel* Label2 = nullptr;
    QLineEdit* Text2 = nullptr;
    QPushButton* Command1 = nullptr;
    QPushButton* but_gen_rpt = nullptr;
    QPushButton* PictureButton1 = nullptr;
    QPushButton* cmdExit = nullptr;
};
