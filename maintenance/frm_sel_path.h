#pragma once
// The folder picker: a drive list and a folder list; "&Ok" hands the shown
// folder to the window that opened it, and to no other.

#include "platform/Forms.h"

#include <functional>
#include <optional>

class DriveList;
class FolderList;
class QLabel;
class QPushButton;

class frm_sel_path : public VForm {
    Q_OBJECT
public:
    frm_sel_path();
    void Form_Load() override;
    void Form_KeyDown(int& KeyCode, int Shift) override;

    // Opens the picker modally for the caller: the folder confirmed with
    // "&Ok", or nothing when the picker was left by Esc or its close box.
    // Only the caller receives it; it puts it into its own box.
    static std::optional<QString> Seleciona_Pasta();

    void Drive1_Change();
    void Dir1_Change();
    void PictureButton1_Click();

    DriveList* Drive1 = nullptr;
    FolderList* Dir1 = nullptr;
    QLabel* Label1[2] = {nullptr, nullptr};
    QPushButton* PictureButton1 = nullptr;

private:
    void semAcesso();
    void Dir1_Failed();
    // Set by Seleciona_Pasta for one opening: where "&Ok" hands the folder.
    std::function<void(const QString&)> m_entrega;
};
