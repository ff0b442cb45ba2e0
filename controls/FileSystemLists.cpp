/*
 * Lets a user walk from a volume to a folder to a file with three separate Qt widgets. The folder
 * and file lists put a path through the same clean-up and readability check before they touch
 * their rows, so a refused path returns false and leaves the old contents showing. The widgets
 * never call one another here: the drive and folder lists emit Change, and whoever holds them must
 * carry the new path on. Rows keep their full path as item data, apart from the file list, whose
 * rows are bare names under its current folder.
 */
#include "controls/FileSystemLists.h"

#include <QDir>
#include <QFileInfo>
#include <QKeyEvent>
#include <QStorageInfo>
#include <QStyle>

// Paths are compared as plain strings further down, so they need one spelling: "/home/ana/" and
// "/home/x/../ana" both become "/home/ana".
QString Pasta_Limpa(const QString& path) {
    if (path.isEmpty()) return path;
    return QDir::cleanPath(QDir::fromNativeSeparators(path));
}

QString Pasta_Inicial() { return Pasta_Limpa(QDir::homePath()); }

// Listing a folder takes read permission, and reaching what is inside it takes execute permission,
// so both are required.
bool Pasta_Legivel(const QString& path) {
    if (path.isEmpty()) return false;
    const QFileInfo info(path);
    return info.isDir() && info.isReadable() && info.isExecutable();
}

namespace {
constexpr int PathRole = Qt::UserRole;

// Volumes a clinic's user would pick: not the kernel's own file systems.
bool volumeShown(const QStorageInfo& v) {
    if (!v.isValid() || !v.isReady()) return false;
    const QString root = v.rootPath();
    // The added slash keeps the match to whole path parts: "/boot/efi" is hidden, "/bootcamp" is
    // not.
    for (const char* hidden : {"/proc", "/sys", "/dev", "/run", "/snap", "/boot"})
        if (root == QLatin1String(hidden) || root.startsWith(QLatin1String(hidden) + u'/')) return false;
    const QByteArray type = v.fileSystemType();
    return type != "tmpfs" && type != "devtmpfs" && type != "squashfs" && type != "autofs";
}
}  // namespace

// ---------------------------------------------------------------- drives

DriveList::DriveList(QWidget* parent) : QComboBox(parent) {
    const QString home = Pasta_Inicial();
    const QString homeRoot = Pasta_Limpa(QStorageInfo(home).rootPath());
    QStringList folders{home};
    for (const QStorageInfo& v : QStorageInfo::mountedVolumes()) {
        const QString root = Pasta_Limpa(v.rootPath());
        // The volume that holds the home folder is left out, as the home entry already stands for
        // it; a volume mounted twice at one root is listed once.
        if (!volumeShown(v) || root == homeRoot || folders.contains(root)) continue;
        folders << root;
    }
    setDrives(folders);
    connect(this, &QComboBox::currentIndexChanged, this, [this] { emit Change(); });
}

void DriveList::setDrives(const QStringList& folders) {
    // Clearing and refilling would fire currentIndexChanged, and so Change, halfway through. No
    // Change follows a refill, so the caller has to load the other lists itself.
    const QSignalBlocker quiet(this);
    clear();
    for (const QString& f : folders) {
        const QStorageInfo v(f);
        QString text = f;
        const QString name = v.isValid() ? v.displayName() : QString();
        if (!name.isEmpty() && name != v.rootPath() && name != f) text += QStringLiteral(" [") + name + u']';
        addItem(text, f);
    }
    setCurrentIndex(folders.isEmpty() ? -1 : 0);
}

QStringList DriveList::Drives() const {
    QStringList out;
    for (int i = 0; i < count(); ++i) out << itemData(i, PathRole).toString();
    return out;
}

QString DriveList::Drive() const { return currentIndex() < 0 ? QString() : itemData(currentIndex(), PathRole).toString(); }

// The match is on the exact stored string, so a folder with a trailing slash is not found and the
// selection stays.
bool DriveList::setDrive(const QString& folder) {
    const int i = findData(folder, PathRole);
    if (i < 0) return false;
    if (i == currentIndex()) emit Change();  // choosing the shown drive still moves the lists there
    else setCurrentIndex(i);
    return true;
}

void DriveList::Reset() {
    if (count() == 0) return;
    if (currentIndex() == 0) emit Change();
    else setCurrentIndex(0);
}

// ---------------------------------------------------------------- folders

FolderList::FolderList(QWidget* parent) : QListWidget(parent) {
    connect(this, &QListWidget::itemDoubleClicked, this, &FolderList::openItem);
}

// Rows run from the root down to the folder itself, then its subfolders one level deeper. For
// "/home/ana" the indents are 0, 2 and 4 spaces, and 6 for the subfolders.
bool FolderList::setPath(const QString& path) {
    const QString p = Pasta_Limpa(QFileInfo(path).absoluteFilePath());
    if (!Pasta_Legivel(p)) return false;
    QDir dir(p);
    const QStringList subs =
        dir.entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name | QDir::IgnoreCase | QDir::LocaleAware);
    // Parents from the root down to the folder itself.
    QStringList chain;
    for (QDir up(p);; ) {
        chain.prepend(Pasta_Limpa(up.absolutePath()));
        if (up.isRoot() || !up.cdUp()) break;
    }
    clear();
    const QIcon open = style()->standardIcon(QStyle::SP_DirOpenIcon);
    const QIcon closed = style()->standardIcon(QStyle::SP_DirClosedIcon);
    int depth = 0;
    for (const QString& c : chain) {
        // fileName() is empty for the root, which would leave its row blank.
        const QString name = c == QLatin1String("/") ? c : QFileInfo(c).fileName();
        auto* it = new QListWidgetItem(open, QString(depth * 2, u' ') + name, this);
        it->setData(PathRole, c);
        ++depth;
    }
    // Must come before the subfolders are added, while the last row is still the folder itself.
    setCurrentRow(count() - 1);
    for (const QString& s : subs) {
        auto* it = new QListWidgetItem(closed, QString(depth * 2, u' ') + s, this);
        it->setData(PathRole, Pasta_Limpa(dir.filePath(s)));
    }
    // Set ahead of the signal so that a Change handler reads the new folder.
    m_path = p;
    emit Change();
    return true;
}

void FolderList::openItem(QListWidgetItem* item) {
    if (!item) return;
    // Copied out first because a successful setPath clears the list and deletes this item.
    const QString target = item->data(PathRole).toString();
    if (!setPath(target)) emit Failed(target);
}

void FolderList::userOpen(int row) { openItem(item(row)); }

QString FolderList::ItemPath(int row) const {
    const QListWidgetItem* it = item(row);
    return it ? it->data(PathRole).toString() : QString();
}

int FolderList::RowOf(const QString& path) const {
    for (int i = 0; i < count(); ++i)
        if (item(i)->data(PathRole).toString() == path) return i;
    return -1;
}

void FolderList::keyPressEvent(QKeyEvent* e) {
    // Space opens the highlighted folder from the keyboard (Enter moves on).
    if (e->key() == Qt::Key_Space) {
        openItem(currentItem());
        e->accept();
        return;
    }
    QListWidget::keyPressEvent(e);
}

// ---------------------------------------------------------------- files

FileList::FileList(QWidget* parent) : QListWidget(parent) {
    connect(this, &QListWidget::itemClicked, this, [this] { emit Click(); });
}

bool FileList::setPath(const QString& path) {
    const QString p = Pasta_Limpa(QFileInfo(path).absoluteFilePath());
    if (!Pasta_Legivel(p)) return false;
    m_path = p;
    refill();
    return true;
}

void FileList::setPattern(const QString& pattern) {
    m_pattern = pattern;
    // With no folder chosen yet the pattern is only stored; a QDir on an empty path would list the
    // working directory.
    if (!m_path.isEmpty()) refill();
}

void FileList::refill() {
    clear();
    QDir dir(m_path);
    // "*.jpg;*.png" gives two filters; an empty pattern gives none, which lists every file.
    dir.setNameFilters(m_pattern.split(u';', Qt::SkipEmptyParts));
    // Without QDir::CaseSensitive the patterns match in any letter case.
    addItems(dir.entryList(QDir::Files | QDir::Hidden, QDir::Name | QDir::IgnoreCase | QDir::LocaleAware));
}

QString FileList::FileName() const { return currentItem() ? currentItem()->text() : QString(); }

void FileList::keyPressEvent(QKeyEvent* e) {
    // A file reached with the arrow keys is chosen as a clicked one is: a
    // keyboard user has no other way to choose it.
    // Taking the focus makes the first file current without selecting it, so
    // a key that only selects it chooses it too.
    const int before = currentRow();
    const bool selected = currentItem() && currentItem()->isSelected();
    QListWidget::keyPressEvent(e);
    // Pressing Down on the last row, already selected, changes nothing and stays silent.
    if (currentItem() && currentItem()->isSelected() && (currentRow() != before || !selected)) emit Click();
}

void FileList::userClick(int row) {
    if (row < 0 || row >= count()) return;
    setCurrentRow(row);
    // setCurrentRow does not raise itemClicked, so the signal is sent by hand, even when the row
    // was already current.
    emit Click();
}
