#pragma once
// TScheduleSpool: short texts (the item values of schedule rows) kept in the order
// written and read back once in that order. Up to 256 KB stays in memory; beyond
// that the texts go to a temporary file, so a long register costs no more memory than
// a short one. Texts of Latin-1 characters (numbers, most items) take a byte per
// character.

#include <QString>
#include <QStringView>
#include <QTemporaryFile>

#include <memory>
#include <string>

/// Appends size bytes to file, which is made (a temporary file) on first use: straight
/// to the descriptor, so that a full disk is reported as one (std::runtime_error with
/// the cause in Japanese). The spools of the export write their overflow this way.
void AppendToSpoolFile(std::unique_ptr<QTemporaryFile> &file, const char *data, size_t size);

class TScheduleSpool {
public:
    TScheduleSpool();
    ~TScheduleSpool();
    TScheduleSpool(const TScheduleSpool &) = delete;
    TScheduleSpool &operator=(const TScheduleSpool &) = delete;

    /// Throws std::runtime_error when the temporary file cannot be made or written.
    void write(QStringView value);
    /// Ends writing; reading starts at the first text.
    void rewind();
    /// Reads the next text into out, reusing its storage.
    void read(QString &out);

private:
    void append(const void *data, size_t size);
    void flush();
    void take(void *data, size_t size);

    std::unique_ptr<QTemporaryFile> m_file; // made when the memory is full
    std::string m_buffer;
    size_t m_pos = 0;
};
