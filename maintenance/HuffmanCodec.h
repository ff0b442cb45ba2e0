#pragma once
// The codec of the backup file: compresses and decompresses buffers, texts and
// whole files in the "HE3" / "HE0" container (maintenance/huffman_core.h).
// It keeps no state between calls; every table lives inside one call.

#include <QByteArray>
#include <cstdint>
#include <QObject>
#include <QString>
#include <exception>
#include <functional>
#include <string>

// An error raised by the codec: the number, source and description the
// callers show.
class HuffmanError : public std::exception {
public:
    HuffmanError(qint32 number, QString source, QString description);
    qint32 number() const { return number_; }
    const QString& source() const { return source_; }
    const QString& description() const { return description_; }
    const char* what() const noexcept override { return what_.c_str(); }

private:
    qint32 number_;
    QString source_;
    QString description_;
    std::string what_;
};

namespace huffman {
class Sink;
class Source;
}

class HuffmanCodec : public QObject {
    Q_OBJECT
public:
    // The base number of errors defined by a component (hex 80040000).
    static constexpr qint32 ErrorNumber = -2147221504;

    enum class MessageIcon { None, Information, Exclamation };
    using MessageSink =
        std::function<void(const QString& text, const QString& title, MessageIcon icon)>;
    // Decides whether a decoded file may replace the database file; it gets the
    // decoded file's path. It may also throw a HuffmanError of its own.
    using AcceptCheck = std::function<bool(const QString& decodedPath)>;

    explicit HuffmanCodec(QObject* parent = nullptr);

    // Where EncodeFile's messages go (the program connects its message boxes);
    // an empty sink returns to the default, a warning in the log.
    static void setMessageSink(MessageSink sink);
    // A paragraph the backup's success message adds after its own text (the
    // backup window's warning about the built-in key); empty for none.
    void setSuccessNote(const QString& note) { m_successNote = note; }

    // Compresses SourceFile into DestFile and shows the backup's success
    // message, or the failure's message. The destination is written to a
    // temporary file in its folder and renamed over the old one, so a failed
    // backup leaves the previous backup file as it was. Returns whether the
    // backup file was written.
    bool EncodeFile(const QString& SourceFile, const QString& DestFile);
    // The same, with `trailer` written after the compressed data, inside the
    // same replacement (a decoder stops at the data's end and never reads it).
    bool EncodeFile(const QString& SourceFile, const QString& DestFile, const QByteArray& trailer);

    // Decompresses SourceFile into DestFile (a working file), lets accept
    // judge it, and only then puts it in place as DatabaseFile (replacing it
    // through a temporary file and a rename) and deletes the working file.
    // Every failure is thrown as a HuffmanError; DatabaseFile is then left
    // byte for byte as it was, and the working file is gone. New files give
    // others no access. With an empty DatabaseFile the check itself puts the
    // content in place (an open database takes it through the engine, never
    // by a rename).
    void DecodeFile(const QString& SourceFile, const QString& DestFile,
                    const QString& DatabaseFile, const AcceptCheck& accept);
    // Hears the first bytes of the decoded data (FirstBytes of them, or all
    // when there are fewer) and the length the backup declares, before the
    // rest is decoded and anything written; it refuses by throwing.
    using FirstBytesCheck = std::function<void(const QByteArray& first, qint64 length)>;
    static constexpr qsizetype FirstBytes = 64 * 1024;
    // The same for a file whose compressed data are its first `length`
    // bytes (the rest is a trailer of the backup's own).
    void DecodeFile(const QString& SourceFile, const QString& DestFile, const QString& DatabaseFile,
                    const AcceptCheck& accept, qint64 length, const FirstBytesCheck& first = {});

    // Replaces ByteArray by the "HE3" or "HE0" form of its first ByteLen bytes.
    void EncodeByte(QByteArray& ByteArray, qint64 ByteLen);
    void EncodeByte(QByteArray& ByteArray) { EncodeByte(ByteArray, ByteArray.size()); }

    // Text through the Windows-1252 code page, one byte per character.
    QString DecodeString(const QString& Text);
    QString EncodeString(const QString& Text);

    // Replaces ByteArray (its first ByteLen bytes) by the decoded bytes;
    // failures are thrown and leave ByteArray unchanged.
    void DecodeByte(QByteArray& ByteArray, qint64 ByteLen);
    void DecodeByte(QByteArray& ByteArray) { DecodeByte(ByteArray, ByteArray.size()); }

    // Windows-1252 conversions; characters outside the code page become '?'.
    static QByteArray toCp1252(const QString& text);
    static QString fromCp1252(const QByteArray& bytes);

signals:
    void Progress(qint16 Procent);
    // DecodeFile checks the whole backup (raising Progress) before it writes
    // the working file; while it writes, this tells how far it is.
    void Writing(qint16 Procent);

private:
    QString m_successNote;
    static bool FileExists(const QString& path);
    // Throws the error an outcome of the decoding stands for, if any.
    static void raiseFor(int outcome);
    static void checkFirst(huffman::Source& backup, std::uint64_t dados, const FirstBytesCheck& first);
};
