/*
 * Keeps a sequence of texts as one stream of bytes and plays it back from the start. Writing
 * gathers bytes in m_buffer and moves them to a temporary file only when the next piece would not
 * fit, so a small set never touches the disk. rewind() must come between the writes and the reads.
 * If a file exists, it leaves the buffer empty, and take() then uses it as the window onto the
 * file.
 */
#include "ScheduleSpool.h"

#include "platform/AtomicFile.h"

#include <cerrno>
#include <cstring>
#include <stdexcept>

#include <unistd.h>

namespace {

constexpr size_t BufferSize = 256 << 10;
// A first byte below this is the length of a Latin-1 text that follows; this byte
// itself starts a UTF-16 text with its 32-bit length.
constexpr unsigned char Wide = 0x80;

bool narrow(QStringView value)
{
    // A length of 127 still fits below the marker, 128 does not. An empty text passes and is
    // stored as the single byte 0.
    if (value.size() >= Wide)
        return false;
    for (const QChar c : value) {
        if (c.unicode() > 0xff)
            return false;
    }
    return true;
}

} // namespace

TScheduleSpool::TScheduleSpool()
{
    m_buffer.reserve(BufferSize);
}

TScheduleSpool::~TScheduleSpool() = default;

void TScheduleSpool::write(QStringView value)
{
    if (narrow(value)) {
        char bytes[Wide + 1];
        bytes[0] = char(value.size());
        for (qsizetype i = 0; i < value.size(); ++i)
            bytes[i + 1] = char(value[i].unicode());
        append(bytes, size_t(value.size()) + 1);
        return;
    }
    const unsigned char mark = Wide;
    const auto len = quint32(value.size());
    append(&mark, 1);
    append(&len, sizeof len);
    append(value.utf16(), size_t(len) * sizeof(char16_t));
}

void TScheduleSpool::rewind()
{
    m_pos = 0;
    if (!m_file)
        return; // everything is still in memory
    // The file must hold the tail too, and an empty buffer with m_pos 0 makes the first take()
    // load from the file.
    flush();
    if (!m_file->seek(0))
        throw std::runtime_error(("cannot read the temporary file: " + m_file->errorString()).toStdString());
}

void TScheduleSpool::read(QString &out)
{
    unsigned char first = 0;
    take(&first, 1);
    if (first < Wide) {
        char bytes[Wide];
        take(bytes, first);
        out.resize(first);
        char16_t *chars = reinterpret_cast<char16_t *>(out.data());
        // Without the unsigned cast, 0xE9 would become 0xFFE9 where char is signed.
        for (unsigned i = 0; i < first; ++i)
            chars[i] = char16_t(static_cast<unsigned char>(bytes[i]));
        return;
    }
    quint32 len = 0;
    take(&len, sizeof len);
    out.resize(qsizetype(len));
    take(out.data(), size_t(len) * sizeof(char16_t));
}

void TScheduleSpool::append(const void *data, size_t size)
{
    // A wide text arrives in three pieces, so a flush may fall between its mark, length and
    // characters; take() joins them again.
    if (m_buffer.size() + size > BufferSize)
        flush();
    m_buffer.append(static_cast<const char *>(data), size);
}

void AppendToSpoolFile(std::unique_ptr<QTemporaryFile> &file, const char *data, size_t size)
{
    if (!file) {
        file = std::make_unique<QTemporaryFile>();
        if (!file->open())
            throw std::runtime_error(("cannot create a temporary file: " + file->errorString()).toStdString());
    }
    // A write may accept only part of the bytes, so the loop goes on from where it stopped; an
    // interrupted call is repeated unchanged.
    while (size > 0) {
        const ssize_t n = ::write(file->handle(), data, size);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            throw std::runtime_error(
                QStringLiteral("一時ファイルに書き込めません。\r%1").arg(platform::systemErrorText(errno)).toStdString());
        }
        data += n;
        size -= size_t(n);
    }
}

// Every write goes through AppendToSpoolFile, so the file's own buffer stays empty.
void TScheduleSpool::flush()
{
    AppendToSpoolFile(m_file, m_buffer.data(), m_buffer.size());
    m_buffer.clear();
}

void TScheduleSpool::take(void *data, size_t size)
{
    auto *out = static_cast<char *>(data);
    while (size > 0) {
        if (m_pos == m_buffer.size()) {
            if (!m_file)
                throw std::runtime_error("the temporary store ended early");
            m_buffer.resize(BufferSize);
            const qint64 got = m_file->read(m_buffer.data(), qint64(BufferSize));
            if (got <= 0)
                throw std::runtime_error("the temporary file ended early");
            m_buffer.resize(size_t(got));
            m_pos = 0;
        }
        // A request may span two loads: with 4 bytes left and 10 wanted, 4 are copied, the buffer
        // is refilled and 6 follow.
        const size_t n = std::min(size, m_buffer.size() - m_pos);
        std::memcpy(out, m_buffer.data() + m_pos, n);
        m_pos += n;
        out += n;
        size -= n;
    }
}
