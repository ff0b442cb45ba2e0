// Backup files written and restored through the codec: what lands on disk,
// what the user is told, and what a failure leaves behind.

#include "maintenance/HuffmanCodec.h"
#include "support/small_disk.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <optional>
#include <random>
#include <sys/stat.h>

namespace {

// Holds one call of the message sink, its fields in the order of the sink's arguments, so a test
// can check both the wording and how often the user was told something.
struct Shown {
    QString text;
    QString title;
    HuffmanCodec::MessageIcon icon;
};

// Gives each test its own temporary folder and collects in `shown` the messages the codec would
// put before the user. Paths go through path(), so nothing is written outside that folder.
class HuffmanFiles : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        // The sink is set on the class, not on one codec, so it also catches messages of codecs
        // made later in the test. The lambda holds `this` and must be taken out before the fixture
        // dies.
        HuffmanCodec::setMessageSink([this](const QString& text, const QString& title,
                                            HuffmanCodec::MessageIcon icon) {
            shown.push_back({text, title, icon});
        });
    }
    void TearDown() override {
        HuffmanCodec::setMessageSink({});
        // A test may stop early at a failed ASSERT, so the size limit is lifted here and cannot
        // spill into the next test.
        limit.reset();
    }

    QString path(const QString& name) const { return dir.filePath(name); }

    // A failed ASSERT leaves only this helper, not the calling test. The QFile closes as it goes
    // out of scope, so the content is on disk when the helper returns.
    static void write(const QString& file, const QByteArray& content) {
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        ASSERT_EQ(f.write(content), content.size());
    }
    // A missing or unreadable file gives the same empty result as an empty one. Where that
    // difference matters, entries() or QFile::exists() has to settle it.
    static QByteArray read(const QString& file) {
        QFile f(file);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    // Hidden files are listed so that a temporary file with a leading dot shows up too, and
    // sorting by name allows comparison with a fixed list. Folders are left out.
    QStringList entries() const {
        return QDir(dir.path()).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
    }

    // Files larger than this cannot be written any more (the write fails with
    // "file too large", as on a full disk).
    void limitFileSize(qint64 bytes) { limit.emplace(bytes); }

    // The fixed seed gives the same bytes at each call in a run, so one call can supply the input
    // and another the expected value.
    static QByteArray database() {
        // Something shaped like database pages: records and zero padding.
        std::mt19937 rng(42);
        QByteArray b;
        // Size is tested before a record is added, so the result runs slightly over. A record has
        // at most 9 + 5 + 5 + 3 + 39 = 61 bytes, which puts the total between 200000 and 200060.
        while (b.size() < 200000) {
            b += "Paciente " + QByteArray::number(rng() % 100000) + ";Rua " + QByteArray::number(rng() % 999);
            b += QByteArray(int(rng() % 40), '\0');
        }
        return b;
    }
    // EncodeByte replaces the array it is given, so it works on a copy. The result is the
    // yardstick for backup files: file and buffer coding must agree byte for byte.
    static QByteArray encoded(const QByteArray& content) {
        HuffmanCodec codec;
        QByteArray b = content;
        codec.EncodeByte(b, b.size());
        return b;
    }

    // Declared first and so destroyed last, after any size limit still held below.
    QTemporaryDir dir;
    std::vector<Shown> shown;
    std::optional<FileSizeLimit> limit;
};

TEST_F(HuffmanFiles, EncodeFileWritesTheBackupAndSaysSo) {
    const QByteArray content = database();
    write(path("Vorlen.mdb"), content);
    // With a backup already in place, the comparison below also shows that the old content is
    // replaced and not added to.
    write(path("Vorlen_Backup.bk"), "an older backup");
    HuffmanCodec codec;
    std::vector<int> events;
    QObject::connect(&codec, &HuffmanCodec::Progress, [&](qint16 p) { events.push_back(p); });

    EXPECT_TRUE(codec.EncodeFile(path("Vorlen.mdb"), path("Vorlen_Backup.bk")));

    EXPECT_EQ(read(path("Vorlen_Backup.bk")), encoded(content));
    // This has to be an ASSERT, since the lines after it index shown[0].
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].text, "BACKUP realizado com sucesso !\nLembre-se de efetuar backup todos os dias");
    EXPECT_EQ(shown[0].title, "Vorlen");
    EXPECT_EQ(shown[0].icon, HuffmanCodec::MessageIcon::Information);
    ASSERT_FALSE(events.empty());
    EXPECT_EQ(events.back(), 100);
    EXPECT_EQ(entries(), QStringList({"Vorlen.mdb", "Vorlen_Backup.bk"})) << "no temporary file left";
}

TEST_F(HuffmanFiles, EncodeFileFailuresAreShownAndKeepTheOldBackup) {
    write(path("Vorlen.mdb"), database());
    write(path("Vorlen_Backup.bk"), "an older backup");
    // Serves twice in the table, once as a source and once as a destination that cannot be a file.
    QDir(dir.path()).mkdir("folder");
    struct Case {
        const char* name;
        QString source;
        QString dest;
        QString message;
    };
    // The expected text is the error number, a line break and the description, as one single
    // message.
    const std::vector<Case> cases = {
        {"missing source", path("nothing.mdb"), path("Vorlen_Backup.bk"),
         "-2147221504\nSource file does not exist"},
        {"empty source name", QString(), path("Vorlen_Backup.bk"), "-2147221504\nSource file does not exist"},
        {"source is a folder", path("folder"), path("Vorlen_Backup.bk"), "-2147221504\nSource file does not exist"},
        {"destination folder missing", path("Vorlen.mdb"), path("gone/Vorlen_Backup.bk"), "76\nPath not found"},
        {"destination is a folder", path("Vorlen.mdb"), path("folder"), "75\nPath/File access error"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The list is shared by all cases. Without clearing it, the second case would find two
        // messages and fail the count.
        shown.clear();
        HuffmanCodec codec;
        EXPECT_FALSE(codec.EncodeFile(c.source, c.dest));
        ASSERT_EQ(shown.size(), 1u);
        EXPECT_EQ(shown[0].text, c.message);
        EXPECT_EQ(shown[0].title, "Vorlen");
        EXPECT_EQ(shown[0].icon, HuffmanCodec::MessageIcon::None);
        // Checked after each case, including those that aim at another destination, so no failure
        // may touch the existing backup.
        EXPECT_EQ(read(path("Vorlen_Backup.bk")), "an older backup");
    }
    EXPECT_EQ(entries(), QStringList({"Vorlen.mdb", "Vorlen_Backup.bk"}));
}

TEST_F(HuffmanFiles, EncodeFileThatCannotBeWrittenKeepsTheOldBackup) {
    write(path("Vorlen.mdb"), database());
    write(path("Vorlen_Backup.bk"), "an older backup");
    // Set only after both files are written, because the database of some 200000 bytes would
    // itself break the 4096 byte limit.
    limitFileSize(4096);
    HuffmanCodec codec;
    EXPECT_FALSE(codec.EncodeFile(path("Vorlen.mdb"), path("Vorlen_Backup.bk")));
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].text, "61\nDisk full");
    EXPECT_EQ(read(path("Vorlen_Backup.bk")), "an older backup");
    EXPECT_EQ(entries(), QStringList({"Vorlen.mdb", "Vorlen_Backup.bk"})) << "no temporary file left";
}

class HuffmanRestore : public HuffmanFiles {
protected:
    void SetUp() override {
        // Must come first, as it sets the sink and confirms the folder that the writes below
        // depend on.
        HuffmanFiles::SetUp();
        write(path("Vorlen.mdb"), "the database in use");
        write(path("Vorlen_Backup.bk"), encoded(restored));
    }
    // Runs DecodeFile with a check that records the file it was shown.
    void restore(const QString& backup, bool accept, const QString& work = QString()) {
        HuffmanCodec codec;
        // An empty `work` stands for the usual working file, Vorlen_Backup.mdb. An error from
        // DecodeFile passes through to the test.
        codec.DecodeFile(backup, work.isEmpty() ? path("Vorlen_Backup.mdb") : work, path("Vorlen.mdb"),
                         [&](const QString& file) {
                             // Read during the check because the working file is gone once
                             // DecodeFile returns.
                             judged = read(file);
                             return accept;
                         });
    }
    const QByteArray restored = database();
    QByteArray judged;
};

TEST_F(HuffmanRestore, AcceptedFileReplacesTheDatabase) {
    restore(path("Vorlen_Backup.bk"), true);
    EXPECT_EQ(judged, restored);
    EXPECT_EQ(read(path("Vorlen.mdb")), restored);
    EXPECT_EQ(entries(), QStringList({"Vorlen.mdb", "Vorlen_Backup.bk"})) << "working file deleted";
    // A successful restore shows nothing, unlike a successful EncodeFile, which reports through
    // the sink.
    EXPECT_TRUE(shown.empty());
}

TEST_F(HuffmanRestore, FailuresLeaveTheDatabaseAsItWas) {
    // Three bytes replace three, so everything behind them keeps its place and only the
    // identification is spoiled.
    write(path("damaged.bk"), QByteArray(encoded(restored)).replace(0, 3, "XE3"));
    QByteArray badSum = encoded(restored);
    // Flipping the lowest bit changes the byte whatever its value, so the data is sure to differ
    // from the good backup.
    badSum[4] = char(badSum[4] ^ 1);
    write(path("badsum.bk"), badSum);
    write(path("cut.bk"), encoded(restored).chopped(1000));
    struct Case {
        const char* name;
        QString backup;
        bool accept;
        QString work;
        QString source;
        QString description;
    };
    const QString decodeFile = "HuffmanCodec.DecodeFile()";
    // Empty braces for the working file select the default name in restore(). The expected source
    // tells which stage raised the error: identification, checksum, or the file handling around
    // them.
    const std::vector<Case> cases = {
        {"refused by the check", path("Vorlen_Backup.bk"), false, {}, decodeFile,
         "The decoded file is not a usable database"},
        {"missing backup", path("none.bk"), true, {}, decodeFile, "Source file does not exist"},
        {"not a backup", path("damaged.bk"), true, {}, "HuffmanDecode()",
         "The data either was not compressed with HE3 or is corrupt (identification string not found)"},
        {"checksum", path("badsum.bk"), true, {}, "HuffmanCodec.Decode()",
         "The data might be corrupted (checksum did not match expected value)"},
        {"backup cut short", path("cut.bk"), true, {}, "HuffmanCodec.Decode()",
         "The data might be corrupted (checksum did not match expected value)"},
        {"working file is the backup", path("Vorlen_Backup.bk"), true, path("Vorlen_Backup.bk"), decodeFile,
         "Invalid procedure call or argument"},
        {"working file cannot be written", path("Vorlen_Backup.bk"), true, path("gone/work.mdb"), decodeFile,
         "Path not found"},
        {"working file is the database", path("Vorlen_Backup.bk"), true, path("Vorlen.mdb"), decodeFile,
         "Invalid procedure call or argument"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        try {
            restore(c.backup, c.accept, c.work);
            // Does not end the test, so the state of the files is still checked when an expected
            // error fails to come.
            ADD_FAILURE() << "no error";
        } catch (const HuffmanError& e) {
            EXPECT_EQ(e.source(), c.source);
            EXPECT_EQ(e.description(), c.description);
        }
        EXPECT_EQ(read(path("Vorlen.mdb")), "the database in use");
        EXPECT_FALSE(QFile::exists(path("Vorlen_Backup.mdb")));
        // Matters most where the working file is given as the backup itself: cleaning up after
        // that error must not delete the backup.
        EXPECT_EQ(read(path("Vorlen_Backup.bk")), encoded(restored));
    }
    EXPECT_TRUE(shown.empty()) << "failures go to the caller, not to a message";
}

TEST_F(HuffmanRestore, DatabaseThatCannotBeWrittenStaysAsItWasAndTheWorkingFileGoes) {
    // The database sits in a folder that has gone away by the time it is
    // replaced: the error goes up, and the working file does not stay behind.
    HuffmanCodec codec;
    try {
        // The backup is good, the working file's folder exists and the check accepts, so the
        // replacement is the step left to fail.
        codec.DecodeFile(path("Vorlen_Backup.bk"), path("Vorlen_Backup.mdb"), path("gone/Vorlen.mdb"),
                         [](const QString&) { return true; });
        ADD_FAILURE() << "no error";
    } catch (const HuffmanError& e) {
        EXPECT_EQ(e.number(), 76);
        EXPECT_EQ(e.source(), "HuffmanCodec.DecodeFile()");
    }
    EXPECT_FALSE(QFile::exists(path("Vorlen_Backup.mdb")));
    EXPECT_EQ(read(path("Vorlen.mdb")), "the database in use");
}

// The disk fills while the judged file replaces the database: "Disk full",
// the database as it was, and neither the working file nor a temporary one
// left on the full disk.
TEST_F(HuffmanRestore, FullDiskAtTheReplaceLeavesNoWorkingFile) {
    // For about 200000 restored bytes this asks for roughly 265500: enough for one copy, well
    // short of the 400000 that two would take.
    SmallDisk disk(restored.size() + 64 * 1024);  // the working file fits, a second copy does not
    write(disk.file("Vorlen.mdb"), "the database in use");
    HuffmanCodec codec;
    try {
        codec.DecodeFile(path("Vorlen_Backup.bk"), disk.file("Vorlen_Backup.mdb"), disk.file("Vorlen.mdb"),
                         [&](const QString&) {
                             // Where no small disk could be mounted, a size limit takes its place.
                             // It is set inside the check because the working file must already be
                             // written in full; set earlier, it would make the decoding fail
                             // instead of the replacement.
                             if (!disk.mounted()) limitFileSize(4096);
                             return true;
                         });
        ADD_FAILURE() << "no error";
    } catch (const HuffmanError& e) {
        EXPECT_EQ(e.number(), 61);
        EXPECT_EQ(e.description(), "Disk full");
        EXPECT_EQ(e.source(), "HuffmanCodec.DecodeFile()");
    }
    limit.reset();
    EXPECT_EQ(read(disk.file("Vorlen.mdb")), "the database in use");
    EXPECT_EQ(QDir(disk.path()).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot),
              QStringList{"Vorlen.mdb"});
}

// Backups and restored databases hold patient data: new ones give others no
// access, and the group what the umask allows.
TEST_F(HuffmanRestore, NewBackupAndDatabaseFilesAreClosedToOthers) {
    // A zero umask masks nothing, so the modes seen below are those the codec asks for. The umask
    // belongs to the whole process, hence it is put back before the ASSERT on `written` can leave
    // the test.
    const mode_t old = ::umask(0);
    HuffmanCodec codec;
    const bool written = codec.EncodeFile(path("Vorlen.mdb"), path("novo.bk"));
    // Neither novo.bk nor restaurada.mdb exists beforehand, so both modes are those of newly
    // created files.
    codec.DecodeFile(path("Vorlen_Backup.bk"), path("trabalho.mdb"), path("restaurada.mdb"),
                     [](const QString&) { return true; });
    ::umask(old);
    ASSERT_TRUE(written);
    for (const char* name : {"novo.bk", "restaurada.mdb"}) {
        SCOPED_TRACE(name);
        struct stat st {};
        ASSERT_EQ(::stat(QFile::encodeName(path(name)).constData(), &st), 0);
        // The mask drops the file type bits. 0660 is read and write for owner and group and
        // nothing for others; under a umask of 022 the same request would give 0640.
        EXPECT_EQ(st.st_mode & 0777, 0660u);
    }
}

TEST_F(HuffmanRestore, ErrorOfTheCheckGoesToTheCaller) {
    HuffmanCodec codec;
    // An exception thrown by the check must get through DecodeFile, yet still leave the database
    // alone and the working file removed.
    EXPECT_THROW(codec.DecodeFile(path("Vorlen_Backup.bk"), path("Vorlen_Backup.mdb"), path("Vorlen.mdb"),
                                  [](const QString&) -> bool { throw HuffmanError(26, "check", "wrong key"); }),
                 HuffmanError);
    EXPECT_EQ(read(path("Vorlen.mdb")), "the database in use");
    EXPECT_FALSE(QFile::exists(path("Vorlen_Backup.mdb")));
}

}  // namespace

// Files are coded a piece at a time, never held whole: the backup file and
// the restored file are byte for byte, and the progress event for event,
// what the buffer calls give, across pieces, windows and code lengths.
TEST_F(HuffmanRestore, FilesInPiecesMatchTheBufferCalls) {
    // The random cases draw from this one generator in table order, so inserting a case changes
    // the bytes of those after it.
    std::mt19937 rng(7);
    auto random = [&](int size, auto draw) {
        QByteArray b(size, Qt::Uninitialized);
        for (char& c : b) c = char(draw());
        return b;
    };
    // Byte values of very different frequencies: codes far longer than a byte.
    auto skewed = [&] {
        // Counts odd draws in a row, so 0 comes up half the time, 1 a quarter, and 10 about once
        // in 2048, which calls for a code of around 11 bits. The cap of 255 keeps the value within
        // a byte.
        int v = 0;
        while (v < 255 && (rng() & 1)) ++v;
        return v;
    };
    // Repeating before cutting makes sure there is enough: 46 times at least 200000 is 9200000,
    // above the 9000007 kept. The odd sizes leave a partial last piece.
    const struct {
        const char* name;
        QByteArray content;
    } cases[] = {
        {"empty", QByteArray()},
        {"one byte value (stored)", QByteArray(2500001, 'x')},
        {"random bytes", random(2500003, [&] { return rng(); })},
        {"records, several pieces and windows", database().repeated(46).left(9000007)},
        {"long codes", random(3100000, skewed)},
        {"exactly one piece", database().repeated(5).left(1000000)},
        // Backups larger than the window the restore reads them through.
        {"random bytes, several windows", random(9000011, [&] { return rng(); })},
        {"long codes, several windows", random(20000003, skewed)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        write(path("Vorlen.mdb"), c.content);
        HuffmanCodec codec;
        std::vector<int> events;
        QObject::connect(&codec, &HuffmanCodec::Progress, [&](qint16 p) { events.push_back(p); });
        ASSERT_TRUE(codec.EncodeFile(path("Vorlen.mdb"), path("Vorlen_Backup.bk")));
        // Takes the events and empties the list, so those of EncodeByte are gathered apart from
        // those of EncodeFile.
        const std::vector<int> fileEvents = std::exchange(events, {});
        QByteArray buffer = c.content;
        codec.EncodeByte(buffer, buffer.size());
        EXPECT_EQ(read(path("Vorlen_Backup.bk")), buffer);
        EXPECT_EQ(fileEvents, events);

        events.clear();
        // EncodeFile left the original content here. Without this overwrite, a restore that did
        // nothing would pass.
        write(path("Vorlen.mdb"), "the database in use");
        codec.DecodeFile(path("Vorlen_Backup.bk"), path("Vorlen_Backup.mdb"), path("Vorlen.mdb"),
                         [&](const QString& file) {
                             judged = read(file);
                             return true;
                         });
        const std::vector<int> decodeEvents = std::exchange(events, {});
        // Compared inside EXPECT_TRUE, so a mismatch does not print megabytes of data.
        EXPECT_TRUE(judged == c.content);
        EXPECT_TRUE(read(path("Vorlen.mdb")) == c.content);
        // `buffer` still holds the encoded form from above; decoding it in memory supplies the
        // events to compare with.
        codec.DecodeByte(buffer, buffer.size());
        EXPECT_EQ(decodeEvents, events);
        EXPECT_EQ(entries(), QStringList({"Vorlen.mdb", "Vorlen_Backup.bk"}));

        // With a trailer of the backup's own after the compressed data, the
        // decoding of the data's length gives the same file.
        const QByteArray coded = read(path("Vorlen_Backup.bk"));
        const QByteArray trailer("a check of the backup's own, 41 bytes....");
        // The restore above put the case's content back into Vorlen.mdb, so the compressed part
        // must come out equal to `coded`.
        ASSERT_TRUE(codec.EncodeFile(path("Vorlen.mdb"), path("Vorlen_Backup.bk"), trailer));
        EXPECT_TRUE(read(path("Vorlen_Backup.bk")) == coded + trailer);
        write(path("Vorlen.mdb"), "the database in use");
        // The last argument is the length of the compressed data, which keeps the trailer out of
        // the decoding.
        codec.DecodeFile(path("Vorlen_Backup.bk"), path("Vorlen_Backup.mdb"), path("Vorlen.mdb"),
                         [](const QString&) { return true; }, coded.size());
        EXPECT_TRUE(read(path("Vorlen.mdb")) == c.content);
    }
}
