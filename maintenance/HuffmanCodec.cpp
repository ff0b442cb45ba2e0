#include "maintenance/HuffmanCodec.h"

#include "platform/Seams.h"

#include "maintenance/huffman_core.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QtGlobal>

#include <cerrno>
#include <fcntl.h>
#include <mutex>
#include <optional>
#include <new>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const QString kEncodeFileSource = QStringLiteral("HuffmanCodec.EncodeFile()");
const QString kDecodeFileSource = QStringLiteral("HuffmanCodec.DecodeFile()");
const QString kNoSource = QStringLiteral("Source file does not exist");

std::mutex sinkMutex;
HuffmanCodec::MessageSink& sinkSlot() {
    static HuffmanCodec::MessageSink sink;
    return sink;
}

void showMessage(const QString& text, HuffmanCodec::MessageIcon icon) {
    HuffmanCodec::MessageSink sink;
    {
        std::lock_guard lock(sinkMutex);
        sink = sinkSlot();
    }
    const QString title = QStringLiteral("Vorlen");
    if (sink) {
        sink(text, title, icon);
        return;
    }
    // Without a sink of its owner's, the program's own message box shows it.
    const Seams::Icon i = icon == HuffmanCodec::MessageIcon::Information   ? Seams::Icon::Information
                          : icon == HuffmanCodec::MessageIcon::Exclamation ? Seams::Icon::Exclamation
                                                                            : Seams::Icon::None;
    Seams::MsgBox(text, Seams::Buttons::Ok, i, title);
}

// File errors carry the numbers the messages have always shown for them.
HuffmanError fileError(int err, const QString& source) {
    switch (err) {
    case ENOENT:
    case ENOTDIR:
        return {76, source, QStringLiteral("Path not found")};
    case EACCES:
    case EPERM:
    case EROFS:
    case ETXTBSY:
        return {70, source, QStringLiteral("Permission denied")};
    case ENOSPC:
    case EDQUOT:
    case EFBIG:
        return {61, source, QStringLiteral("Disk full")};
#ifdef ENOMEDIUM
    case ENOMEDIUM:
        return {71, source, QStringLiteral("Disk not ready")};
#endif
    case ENOMEM:
        return {7, source, QStringLiteral("Out of memory")};
    default:
        return {75, source, QStringLiteral("Path/File access error")};
    }
}

HuffmanError overflowError(const QString& source) {
    return {6, source, QStringLiteral("Overflow (the data is longer than 2147483647 bytes)")};
}

HuffmanError argumentError(const QString& source) {
    return {5, source, QStringLiteral("Invalid procedure call or argument")};
}

class FdGuard {
public:
    explicit FdGuard(int fd) : fd_(fd) {}
    ~FdGuard() {
        if (fd_ >= 0) ::close(fd_);
    }
    int get() const { return fd_; }
    int release() {
        const int fd = fd_;
        fd_ = -1;
        return fd;
    }

private:
    int fd_;
};

QByteArray readWholeFile(const QString& path, const QString& source, qint64 limit) {
    const QByteArray name = QFile::encodeName(path);
    FdGuard fd(::open(name.constData(), O_RDONLY | O_CLOEXEC));
    if (fd.get() < 0) throw fileError(errno, source);
    struct stat st {};
    if (::fstat(fd.get(), &st) != 0) throw fileError(errno, source);
    if (!S_ISREG(st.st_mode)) throw fileError(EISDIR, source);
    if (limit >= 0 && st.st_size > limit) throw overflowError(source);
    QByteArray data;
    data.resize(static_cast<qsizetype>(st.st_size));
    qsizetype done = 0;
    while (done < data.size()) {
        const ssize_t r = ::read(fd.get(), data.data() + done, size_t(data.size() - done));
        if (r < 0) {
            if (errno == EINTR) continue;
            throw fileError(errno, source);
        }
        if (r == 0) break;  // shrank while being read: take what is there
        done += r;
    }
    data.resize(done);
    return data;
}

// A file written as a whole: into a temporary file of the same folder,
// then flushed to disk (when it must outlive a crash) and renamed over the
// target. Until the rename the old file stays exactly as it was; a file
// never committed is removed.
class ReplacingFile final : public huffman::Sink {
public:
    ReplacingFile(const QString& path, const QString& source) : source_(source) {
        QFileInfo info(path);
        if (info.isSymLink() && info.exists()) info = QFileInfo(info.canonicalFilePath());
        folder_ = info.absolutePath();
        target_ = QFile::encodeName(info.absoluteFilePath());

        struct stat old {};
        const bool replacing = ::stat(target_.constData(), &old) == 0;
        if (replacing && S_ISDIR(old.st_mode)) throw fileError(EISDIR, source);
        for (int attempt = 0; attempt < 16 && fd_ < 0; ++attempt) {
            temp_ = QFile::encodeName(
                folder_ + QStringLiteral("/.") + info.fileName() +
                QStringLiteral(".%1.tmp").arg(QRandomGenerator::global()->generate(), 8, 16, QLatin1Char('0')));
            // Backups and databases hold patient data: no access for others, the
            // group as the umask allows (a clinic's shared folder).
            fd_ = ::open(temp_.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0660);
            if (fd_ < 0 && errno != EEXIST) break;
        }
        if (fd_ < 0) throw fileError(errno, source);
        if (replacing) ::fchmod(fd_, old.st_mode & 07777);
    }
    ~ReplacingFile() override {
        if (fd_ >= 0) ::close(fd_);
        if (!committed_) ::unlink(temp_.constData());
    }
    ReplacingFile(const ReplacingFile&) = delete;
    ReplacingFile& operator=(const ReplacingFile&) = delete;

    void write(const std::uint8_t* data, std::size_t size) override {
        while (size > 0) {
            const ssize_t w = ::write(fd_, data, size);
            if (w < 0) {
                if (errno == EINTR) continue;
                throw fileError(errno, source_);
            }
            data += w, size -= std::size_t(w), written_ += w;
        }
        // The disk starts on what is written while the rest is being made,
        // so the flush at the end has less left to wait for.
        if (durable_ && written_ - started_ >= kWriteBehind) {
            ::sync_file_range(fd_, started_, written_ - started_, SYNC_FILE_RANGE_WRITE);
            started_ = written_;
        }
    }
    // Whether the file must outlive a crash (a working file need not).
    void setDurable(bool durable) { durable_ = durable; }
    void commit() {
        if (durable_ && ::fsync(fd_) != 0) throw fileError(errno, source_);
        const int fd = fd_;
        fd_ = -1;
        if (::close(fd) != 0) throw fileError(errno, source_);
        if (::rename(temp_.constData(), target_.constData()) != 0) throw fileError(errno, source_);
        committed_ = true;
        // Make the rename itself durable; the data already are.
        if (!durable_) return;
        FdGuard dir(::open(QFile::encodeName(folder_).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        if (dir.get() >= 0) ::fsync(dir.get());
    }

private:
    static constexpr off_t kWriteBehind = off_t{8} << 20;
    QString source_;
    QString folder_;
    QByteArray target_;
    QByteArray temp_;
    int fd_ = -1;
    bool durable_ = true;
    bool committed_ = false;
    off_t written_ = 0;
    off_t started_ = 0;
};

void writeReplacing(const QString& path, const QByteArray& data, const QString& source) {
    ReplacingFile out(path, source);
    out.write(reinterpret_cast<const std::uint8_t*>(data.constData()), std::size_t(data.size()));
    out.commit();
}

// A regular file read a piece at a time, from any offset.
class FileSource final : public huffman::Source {
public:
    FileSource(const QString& path, const QString& source)
        : fd_(::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC)), source_(source) {
        if (fd_.get() < 0) throw fileError(errno, source);
        struct stat st {};
        if (::fstat(fd_.get(), &st) != 0) throw fileError(errno, source);
        if (!S_ISREG(st.st_mode)) throw fileError(EISDIR, source);
        size_ = st.st_size;
        ::posix_fadvise(fd_.get(), 0, 0, POSIX_FADV_SEQUENTIAL);
    }
    qint64 size() const { return size_; }
    void read(std::uint64_t offset, std::uint8_t* buffer, std::size_t size) override {
        while (size > 0) {
            const ssize_t r = ::pread(fd_.get(), buffer, size, off_t(offset));
            if (r < 0 && errno == EINTR) continue;
            if (r < 0) throw fileError(errno, source_);
            if (r == 0) throw fileError(EIO, source_);  // cut short while being read
            buffer += r, size -= std::size_t(r), offset += std::uint64_t(r);
        }
    }
    // Copies the whole file into out.
    void copyTo(huffman::Sink& out) {
        std::unique_ptr<std::uint8_t[]> piece(new std::uint8_t[kPiece]);
        for (qint64 at = 0; at < size_; at += kPiece) {
            const std::size_t n = std::size_t(qMin<qint64>(kPiece, size_ - at));
            read(std::uint64_t(at), piece.get(), n);
            out.write(piece.get(), n);
        }
    }

private:
    static constexpr qint64 kPiece = qint64{1} << 20;
    FdGuard fd_;
    QString source_;
    qint64 size_ = 0;
};

// A file's whole content in memory, for the decoder. Copied a piece at a
// time into a memory file of this process's own and mapped from there: far
// cheaper than faulting in a heap buffer of that size page by page, and,
// unlike a mapping of the file itself, nothing another program does to the
// file can pull it away under the decoder.
class WholeFile {
public:
    WholeFile(const QString& path, const QString& source) {
        const int mem = ::memfd_create("vorlen-decode", MFD_CLOEXEC);
        if (mem < 0) {
            buffer_ = readWholeFile(path, source, -1);
            return;
        }
        mem_ = mem;
        FdGuard in(::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC));
        if (in.get() < 0) throw fileError(errno, source);
        struct stat st {};
        if (::fstat(in.get(), &st) != 0) throw fileError(errno, source);
        if (!S_ISREG(st.st_mode)) throw fileError(EISDIR, source);
        std::unique_ptr<char[]> piece(new char[kPiece]);
        for (;;) {
            const ssize_t r = ::read(in.get(), piece.get(), kPiece);
            if (r < 0 && errno == EINTR) continue;
            if (r < 0) throw fileError(errno, source);
            if (r == 0) break;  // shrank while being read: take what is there
            for (ssize_t done = 0; done < r;) {
                const ssize_t w = ::write(mem_, piece.get() + done, std::size_t(r - done));
                if (w < 0 && errno == EINTR) continue;
                if (w < 0) throw HuffmanError(7, source, QStringLiteral("Out of memory"));
                done += w;
            }
            size_ += r;
        }
        if (size_ == 0) return;
        void* map = ::mmap(nullptr, std::size_t(size_), PROT_READ, MAP_SHARED | MAP_POPULATE, mem_, 0);
        if (map == MAP_FAILED) throw HuffmanError(7, source, QStringLiteral("Out of memory"));
        map_ = static_cast<const std::uint8_t*>(map);
    }
    ~WholeFile() {
        if (map_) ::munmap(const_cast<std::uint8_t*>(map_), std::size_t(size_));
        if (mem_ >= 0) ::close(mem_);
    }
    WholeFile(const WholeFile&) = delete;
    WholeFile& operator=(const WholeFile&) = delete;

    const std::uint8_t* data() const {
        return mem_ >= 0 ? map_ : reinterpret_cast<const std::uint8_t*>(buffer_.constData());
    }
    qint64 size() const { return mem_ >= 0 ? size_ : buffer_.size(); }

private:
    static constexpr std::size_t kPiece = std::size_t{1} << 20;
    int mem_ = -1;
    const std::uint8_t* map_ = nullptr;
    qint64 size_ = 0;
    QByteArray buffer_;
};

class ByteArrayOutput final : public huffman::Output {
public:
    explicit ByteArrayOutput(QByteArray& target) : target_(target) {}
    std::uint8_t* reserve(std::size_t capacity) override {
        target_.resize(static_cast<qsizetype>(capacity));
        return reinterpret_cast<std::uint8_t*>(target_.data());
    }
    void finish(std::size_t size) override { target_.resize(static_cast<qsizetype>(size)); }

private:
    QByteArray& target_;
};

// Windows-1252 from 0x80 to 0x9F; the five bytes it leaves undefined map to
// the control characters of the same number, as Windows itself does, so
// every byte survives a round trip through text.
constexpr char16_t kCp1252High[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

}  // namespace

HuffmanError::HuffmanError(qint32 number, QString source, QString description)
    : number_(number), source_(std::move(source)), description_(std::move(description)) {
    what_ = (QString::number(number_) + QStringLiteral(" (") + source_ + QStringLiteral("): ") +
             description_)
                .toStdString();
}

HuffmanCodec::HuffmanCodec(QObject* parent) : QObject(parent) {}

void HuffmanCodec::setMessageSink(MessageSink sink) {
    std::lock_guard lock(sinkMutex);
    sinkSlot() = std::move(sink);
}

bool HuffmanCodec::FileExists(const QString& path) {
    if (path.isEmpty()) return false;
    const QFileInfo info(path);
    return info.exists() && info.isFile();
}

bool HuffmanCodec::EncodeFile(const QString& SourceFile, const QString& DestFile) {
    return EncodeFile(SourceFile, DestFile, QByteArray());
}

bool HuffmanCodec::EncodeFile(const QString& SourceFile, const QString& DestFile, const QByteArray& trailer) {
    try {
        try {
            if (!FileExists(SourceFile)) throw HuffmanError(ErrorNumber, kEncodeFileSource, kNoSource);
            // Read twice a piece at a time and written as it is made: a
            // database's worth of memory is never taken.
            FileSource in(SourceFile, kEncodeFileSource);
            if (in.size() > qint64(huffman::kMaxInput)) throw overflowError(kEncodeFileSource);
            ReplacingFile out(DestFile, kEncodeFileSource);
            const auto status = huffman::encode(in, std::uint64_t(in.size()), out,
                                                [this](int percent) { emit Progress(qint16(percent)); });
            if (status == huffman::Status::TooLong) throw overflowError(kEncodeFileSource);
            if (!trailer.isEmpty())
                out.write(reinterpret_cast<const std::uint8_t*>(trailer.constData()), std::size_t(trailer.size()));
            out.commit();
        } catch (const std::bad_alloc&) {
            throw HuffmanError(7, kEncodeFileSource, QStringLiteral("Out of memory"));
        }
    } catch (const HuffmanError& e) {
        if (e.number() == 71) {
            showMessage(QStringLiteral("Drive A vazio :\nPor favor inserir o disquete\n") + e.description(),
                        MessageIcon::Exclamation);
        } else {
            showMessage(QString::number(e.number()) + QLatin1Char('\n') + e.description(),
                        MessageIcon::None);
        }
        return false;
    }
    showMessage(QStringLiteral("BACKUP realizado com sucesso !\nLembre-se de efetuar backup todos os dias"),
                MessageIcon::Information);
    return true;
}

void HuffmanCodec::DecodeFile(const QString& SourceFile, const QString& DestFile,
                              const QString& DatabaseFile, const AcceptCheck& accept) {
    DecodeFile(SourceFile, DestFile, DatabaseFile, accept, -1);
}

void HuffmanCodec::DecodeFile(const QString& SourceFile, const QString& DestFile, const QString& DatabaseFile,
                              const AcceptCheck& accept, qint64 length) {
    if (!FileExists(SourceFile)) throw HuffmanError(ErrorNumber, kDecodeFileSource, kNoSource);
    // The working file must not be the database itself, or it would be
    // replaced before anything has judged it.
    // Nor the backup itself, which a failure would then delete.
    const QString work = QFileInfo(DestFile).absoluteFilePath();
    auto same = [&work](const QString& other) {
        const QString path = QFileInfo(other).absoluteFilePath();
        return work == path ||
               (QFileInfo::exists(path) && QFileInfo(work).canonicalFilePath() == QFileInfo(path).canonicalFilePath());
    };
    if (DestFile.isEmpty() || (!DatabaseFile.isEmpty() && same(DatabaseFile)) || same(SourceFile))
        throw argumentError(kDecodeFileSource);

    // The backup is decoded straight into the working file (a failure
    // removes it), which need not outlive a crash: nothing takes it but this
    // call, and a later run never uses one left behind.
    try {
        std::optional<ReplacingFile> out;
        {
            const WholeFile backup(SourceFile, kDecodeFileSource);
            out.emplace(DestFile, kDecodeFileSource);
            out->setDurable(false);
            decodeInto(backup.data(), length >= 0 && length < backup.size() ? length : backup.size(), *out);
        }
        out->commit();
    } catch (const std::bad_alloc&) {
        throw HuffmanError(7, kDecodeFileSource, QStringLiteral("Out of memory"));
    }
    // From here on the working file goes whatever happens: after a failure it
    // would only take a database's worth of room, on a disk that may be full.
    try {
        if (!accept || !accept(DestFile))
            throw HuffmanError(ErrorNumber, kDecodeFileSource,
                               QStringLiteral("The decoded file is not a usable database"));
        // Put in place exactly the bytes that were judged, unless the check
        // has put the content in place itself.
        if (!DatabaseFile.isEmpty()) {
            FileSource judged(DestFile, kDecodeFileSource);
            ReplacingFile out(DatabaseFile, kDecodeFileSource);
            judged.copyTo(out);
            out.commit();
        }
    } catch (const std::bad_alloc&) {
        QFile::remove(DestFile);
        throw HuffmanError(7, kDecodeFileSource, QStringLiteral("Out of memory"));
    } catch (...) {
        QFile::remove(DestFile);
        throw;
    }
    QFile::remove(DestFile);
}

void HuffmanCodec::EncodeByte(QByteArray& ByteArray, qint64 ByteLen) {
    static const QString source = QStringLiteral("HuffmanCodec.EncodeByte()");
    if (ByteLen < 0 || ByteLen > ByteArray.size()) throw argumentError(source);
    if (quint64(ByteLen) > huffman::kMaxInput) throw overflowError(source);
    QByteArray result;
    ByteArrayOutput out(result);
    const auto status = huffman::encode(reinterpret_cast<const std::uint8_t*>(ByteArray.constData()),
                                        std::size_t(ByteLen), out,
                                        [this](int percent) { emit Progress(qint16(percent)); });
    if (status == huffman::Status::TooLong) throw overflowError(source);
    ByteArray = std::move(result);
}

QString HuffmanCodec::DecodeString(const QString& Text) {
    QByteArray bytes = toCp1252(Text);
    DecodeByte(bytes, bytes.size());
    return fromCp1252(bytes);
}

QString HuffmanCodec::EncodeString(const QString& Text) {
    QByteArray bytes = toCp1252(Text);
    EncodeByte(bytes, bytes.size());
    return fromCp1252(bytes);
}

void HuffmanCodec::decodeInto(const std::uint8_t* data, qint64 size, huffman::Sink& out) {
    const auto status = huffman::decode(data, std::size_t(size), out,
                                        [this](int percent) { emit Progress(qint16(percent)); });
    if (status == huffman::Status::Unchanged) {
        // A stored length of 0: the buffer would stay as it is.
        out.write(data, std::size_t(size));
        return;
    }
    raiseFor(static_cast<int>(status));
}

void HuffmanCodec::DecodeByte(QByteArray& ByteArray, qint64 ByteLen) {
    if (ByteLen < 0 || ByteLen > ByteArray.size())
        throw argumentError(QStringLiteral("HuffmanCodec.DecodeByte()"));
    QByteArray result;
    ByteArrayOutput out(result);
    const auto status = huffman::decode(reinterpret_cast<const std::uint8_t*>(ByteArray.constData()),
                                        std::size_t(ByteLen), out,
                                        [this](int percent) { emit Progress(qint16(percent)); });
    if (status == huffman::Status::Ok) ByteArray = std::move(result);
    raiseFor(static_cast<int>(status));
}

void HuffmanCodec::raiseFor(int outcome) {
    switch (static_cast<huffman::Status>(outcome)) {
    case huffman::Status::Ok:
    case huffman::Status::Unchanged:
        return;
    case huffman::Status::Checksum:
    case huffman::Status::Truncated:  // a backup cut short: its data may be corrupted
        throw HuffmanError(ErrorNumber, QStringLiteral("HuffmanCodec.Decode()"),
                           QStringLiteral("The data might be corrupted (checksum did not match expected value)"));
    case huffman::Status::Corrupt:
    case huffman::Status::TooLong:
        break;
    }
    throw HuffmanError(ErrorNumber, QStringLiteral("HuffmanDecode()"),
                       QStringLiteral("The data either was not compressed with HE3 or is corrupt "
                                      "(identification string not found)"));
}

QByteArray HuffmanCodec::toCp1252(const QString& text) {
    QByteArray bytes(text.size(), Qt::Uninitialized);
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t u = text.at(i).unicode();
        char b = '?';
        if (u < 0x80 || (u >= 0xA0 && u <= 0xFF)) {
            b = char(u);
        } else {
            for (int k = 0; k < 32; ++k)
                if (kCp1252High[k] == u) {
                    b = char(0x80 + k);
                    break;
                }
        }
        bytes[i] = b;
    }
    return bytes;
}

QString HuffmanCodec::fromCp1252(const QByteArray& bytes) {
    QString text(bytes.size(), Qt::Uninitialized);
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        const auto b = static_cast<unsigned char>(bytes[i]);
        text[i] = QChar(b >= 0x80 && b < 0xA0 ? kCp1252High[b - 0x80] : char16_t(b));
    }
    return text;
}
