#pragma once
// Export of one database table to a spreadsheet workbook, through a
// connection of the window's own to the database the program has open.

#include "platform/Forms.h"

#include <memory>

class Database;
class QComboBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;

class Frm_exp_excel : public VForm {
    Q_OBJECT
public:
    Frm_exp_excel();
    ~Frm_exp_excel() override;
    void Form_Load() override;
    void Form_Unload(int& Cancel) override;
    void Form_KeyDown(int& KeyCode, int Shift) override;

    void cmdGetExelFileSpec_Click();
    void cmdExportToExcelProceed_Click();
    void cmdExit_Click();

    QComboBox* cboExportTables1 = nullptr;
    QLineEdit* txtExcelTargetSpec = nullptr;
    QPushButton* cmdGetExelFileSpec = nullptr;
    QPushButton* cmdExportToExcelProceed = nullptr;
    QPushButton* cmdExit = nullptr;
    QLineEdit* txtDBSourceSpec1 = nullptr;
    QLabel* A = nullptr;
    QProgressBar* ProgressBar1 = nullptr;

    // Set when the load opened the connection; cleared by each export.
    bool bConnected = false;
    bool exporting() const { return m_exporting; }

private:
    // Runs the export of the table on another thread while the window keeps
    // painting and moving the progress bar; returns when the file is written
    // or has failed.
    void runExport(const QString& table, const QString& destino, qint64 rows);
    void setBusy(bool busy);
    std::unique_ptr<Database> cnSource;
    bool m_exporting = false;
};
