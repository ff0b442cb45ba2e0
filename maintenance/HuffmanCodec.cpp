#include "maintenance/HuffmanCodec.h"

#include "platform/Seams.h"

#include "maintenance/huffman_core.h"
#include "platform/SafeFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QtGlobal>

#include <cerrno>
#include <fcntl.h>
#include <mutex>
#include <optional>
#include <new>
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

// A file written whole (platform/SafeFile.h), its failures told with the
// codec's numbers.
class ReplacingFile final : public huffman::Sink {
public:
    ReplacingFile(const QString& path, const QString& source) : source_(source) {
        try {
            out_.emplace(path);
        } catch (const SafeFile::NotAFile& e) {
            // No system error says what the target is instead of a file.
            throw HuffmanError(fileError(e.code(), source_).number(), source_, e.text());
        } catch (const SafeFile::Error& e) {
            throw fileError(e.code(), source_);
        }
    }
    void write(const std::uint8_t* data, std::size_t size) override {
        try {
            out_->write(data, size);
        } catch (const SafeFile::Error& e) {
            throw fileError(e.code(), source_);
        }
    }
    void commit() {
        try {
            out_->commit();
        } catch (const SafeFile::Error& e) {
            throw fileError(e.code(), source_);
        }
    }

private:
    QString source_;
    std::optional<SafeFile::Replacement> out_;
};

// The working file a decoding goes to, written in place: it is this run's
// own (an existing one is emptied first), and a failure removes it.
class WorkingOutput final : public huffman::Sink {
public:
    WorkingOutput(const QString& path, const QString& source) : name_(QFile::encodeName(path)), source_(source) {
        struct stat st {};
        if (::lstat(name_.constData(), &st) == 0) {
            if (!S_ISREG(st.st_mode)) throw fileError(EISDIR, source);
            fd_ = ::open(name_.constData(), O_WRONLY | O_TRUNC | O_NOFOLLOW | O_CLOEXEC);
        } else {
            fd_ = ::open(name_.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0660);
        }
        if (fd_ < 0) throw fileError(errno, source);
    }
    ~WorkingOutput() override {
        if (fd_ >= 0) ::close(fd_);
        if (!done_) ::unlink(name_.constData());
    }
    WorkingOutput(const WorkingOutput&) = delete;
    WorkingOutput& operator=(const WorkingOutput&) = delete;
    void write(const std::uint8_t* data, std::size_t size) override {
        while (size > 0) {
            const ssize_t w = ::write(fd_, data, size);
            if (w < 0) {
                if (errno == EINTR) continue;
                throw fileError(errno, source_);
            }
            data += w, size -= std::size_t(w);
        }
    }
    void finish() {
        const int fd = fd_;
        fd_ = -1;
        if (::close(fd) != 0) throw fileError(errno, source_);
        done_ = true;
    }

private:
    QByteArray name_;
    QString source_;
    int fd_ = -1;
    bool done_ = false;
};

// Takes a decoding's result and keeps nothing of it.
class Discard final : public huffman::Sink {
public:
    void write(const std::uint8_t*, std::size_t) override {}
};

// Keeps the first bytes of a decoding's result and stops the decoding once
// it has them.
class FirstOnly final : public huffman::Sink {
public:
    struct Full {};
    void write(const std::uint8_t* data, std::size_t size) override {
        const qsizetype more = qMin<qsizetype>(HuffmanCodec::FirstBytes - first_.size(), qsizetype(size));
        first_.append(reinterpret_cast<const char*>(data), more);
        if (first_.size() == HuffmanCodec::FirstBytes) throw Full{};
    }
    const QByteArray& first() const { return first_; }

private:
    QByteArray first_;
};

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
    // Copies the file's first `length` bytes (all of them when it has
    // fewer) into out.
    void copyTo(huffman::Sink& out, std::uint64_t length = ~std::uint64_t{0}) {
        const qint64 end = qint64(qMin<std::uint64_t>(length, std::uint64_t(size_)));
        std::unique_ptr<std::uint8_t[]> piece(new std::uint8_t[kPiece]);
        for (qint64 at = 0; at < end; at += kPiece) {
            const std::size_t n = std::size_t(qMin<qint64>(kPiece, end - at));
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
    QString sucesso = QStringLiteral("BACKUP realizado com sucesso !\nLembre-se de efetuar backup todos os dias");
    if (!m_successNote.isEmpty()) sucesso += QStringLiteral("\n\n") + m_successNote;
    showMessage(sucesso, MessageIcon::Information);
    return true;
}

void HuffmanCodec::DecodeFile(const QString& SourceFile, const QString& DestFile,
                              const QString& DatabaseFile, const AcceptCheck& accept) {
    DecodeFile(SourceFile, DestFile, DatabaseFile, accept, -1);
}

void HuffmanCodec::DecodeFile(const QString& SourceFile, const QString& DestFile, const QString& DatabaseFile,
                              const AcceptCheck& accept, qint64 length, const FirstBytesCheck& first) {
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

    // The backup is read a window at a time, so the memory taken does not
    // grow with it. It is decoded once to be checked and only then again
    // into the working file: a damaged or forged file is refused before
    // anything is written. The working file need not outlive a crash:
    // nothing takes it but this call.
    try {
        FileSource backup(SourceFile, kDecodeFileSource);
        // The compressed data end where a trailer of the backup's own begins.
        const std::uint64_t dados = std::uint64_t(length >= 0 && length < backup.size() ? length : backup.size());
        // The first bytes of the result are judged before the whole is
        // decoded: a forged backup is refused at once.
        if (first) checkFirst(backup, dados, first);
        Discard none;
        const auto status = huffman::decode(backup, dados, none,
                                            [this](int percent) { emit Progress(qint16(percent)); });
        if (status != huffman::Status::Unchanged) raiseFor(static_cast<int>(status));
        WorkingOutput out(DestFile, kDecodeFileSource);
        if (status == huffman::Status::Unchanged) {
            // A stored length of 0: the bytes stay as they are.
            backup.copyTo(out, dados);
        } else {
            const auto again = huffman::decode(backup, dados, out,
                                               [this](int percent) { emit Writing(qint16(percent)); });
            // The file changed between the two readings.
            if (again != huffman::Status::Ok) raiseFor(static_cast<int>(huffman::Status::Checksum));
        }
        out.finish();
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

void HuffmanCodec::checkFirst(huffman::Source& backup, std::uint64_t dados, const FirstBytesCheck& first) {
    FirstOnly head;
    huffman::Status status = huffman::Status::Ok;
    try {
        status = huffman::decode(backup, dados, head);
    } catch (const FirstOnly::Full&) {
    }
    std::uint8_t header[9] = {};
    backup.read(0, header, std::size_t(qMin<std::uint64_t>(dados, sizeof header)));
    if (status == huffman::Status::Unchanged) {
        // A stored length of 0: the bytes stay as they are.
        QByteArray bytes(qsizetype(qMin<std::uint64_t>(dados, FirstBytes)), Qt::Uninitialized);
        backup.read(0, reinterpret_cast<std::uint8_t*>(bytes.data()), std::size_t(bytes.size()));
        first(bytes, qint64(dados));
        return;
    }
    raiseFor(static_cast<int>(status));
    // What the header declares: the stored form is its bytes after the
    // identification, the coded form gives its length.
    const qint64 length = header[2] == '0' ? qint64(dados) - 4
                                           : qint64(header[5] | header[6] << 8 | header[7] << 16 | std::uint32_t(header[8]) << 24);
    first(head.first(), length);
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
