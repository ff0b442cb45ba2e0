#pragma once
// The backup window: a destination folder, typed or picked, and "Criar
// Backup", which compresses the database into "Vorlen_Backup.bk" there and
// records the run in the backup history.

#include "platform/Forms.h"

class HuffmanCodec;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;

class Frm_Back_UP : public VForm {
    Q_OBJECT
public:
    Frm_Back_UP();
    void Form_Load() override;
    void Form_Unload(int& Cancel) override;
    void Form_KeyDown(int& KeyCode, int Shift) override;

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
    QProgressBar* ProgressBar1 = nullptr;
    QLabel* Label3 = nullptr;
    HuffmanCodec* Huffman = nullptr;

    bool Ocupado() const { return m_ocupado; }

private:
    bool m_ocupado = false;
};
