#pragma once
// The drive, folder and file lists of the folder picker and the restore
// window. Drives are the mounted volumes; the first drive is the one holding
// the user's home folder, which is where a list starts ("C:\" of old).
//
// Each list says when it changed (also when code changed it), and a move to
// a place that cannot be read returns false and leaves the list where it was,
// so the window can say so and go back to the first drive.

#include <QComboBox>
#include <QListWidget>
#include <QString>
#include <QStringList>

// Folder texts as the windows show them: clean, "/" between names, the root
// alone keeping its slash.
QString Pasta_Limpa(const QString& path);
// The starting folder of the lists: the user's home folder.
QString Pasta_Inicial();
// True when the folder exists and its entries can be listed.
bool Pasta_Legivel(const QString& path);

class DriveList : public QComboBox {
    Q_OBJECT
public:
    explicit DriveList(QWidget* parent = nullptr);

    // The folder a move to the chosen drive goes to: the home folder on the
    // first drive, the volume's root on the others.
    QString Drive() const;
    // Chooses the drive whose folder is `folder` (exact match of the folder
    // text); false when no drive has it.
    bool setDrive(const QString& folder);
    // Back to the first drive.
    void Reset();
    // The drives shown; the first one is the home folder's volume. Tests put
    // a drive that cannot be read among them.
    void setDrives(const QStringList& folders);
    QStringList Drives() const;

signals:
    void Change();
};

class FolderList : public QListWidget {
    Q_OBJECT
public:
    explicit FolderList(QWidget* parent = nullptr);

    QString Path() const { return m_path; }
    // Lists the folder: its parents down from the root, then its subfolders.
    // False (nothing changed) when the folder cannot be read.
    bool setPath(const QString& path);
    // The user's double click on an entry (tests and keyboard): opens it.
    void userOpen(int row);
    QString ItemPath(int row) const;
    int RowOf(const QString& path) const;

signals:
    void Change();
    // A folder the user tried to open could not be read.
    void Failed(const QString& path);

protected:
    void keyPressEvent(QKeyEvent* e) override;

private:
    void openItem(QListWidgetItem* item);
    QString m_path;
};

class FileList : public QListWidget {
    Q_OBJECT
public:
    explicit FileList(QWidget* parent = nullptr);

    QString Path() const { return m_path; }
    bool setPath(const QString& path);
    // Names matched without regard to case ("*.BK" also lists "x.bk").
    QString Pattern() const { return m_pattern; }
    void setPattern(const QString& pattern);
    QString FileName() const;
    // The user's click on an entry (tests and keyboard).
    void userClick(int row);

signals:
    void Click();

protected:
    void keyPressEvent(QKeyEvent* e) override;

private:
    void refill();
    QString m_path;
    QString m_pattern = QStringLiteral("*.*");
};
