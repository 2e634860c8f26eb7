/*
 * One buffer gathers writes first and, after finish, holds the part of the file last read. Places
 * count through file and buffer as one run of bytes, so flushing changes none of them. An append
 * after finish, or a read before it, throws std::logic_error.
 */
#include "RowStore.h"
#include "ScheduleSpool.h"

#include "platform/AtomicFile.h"

#include <QString>

#include <algorithm>
#include <cerrno>
#include <stdexcept>

#include <unistd.h>

namespace {

constexpr size_t BufferSize = 256 << 10;
constexpr size_t WindowSize = 1 << 20;

} // namespace

TRowStore::TRowStore()
{
    m_buffer.reserve(BufferSize);
}

TRowStore::~TRowStore() = default;

std::uint64_t TRowStore::append(std::string_view bytes)
{
    if (m_reading)
        throw std::logic_error("TRowStore: append after finish");
    const std::uint64_t place = m_flushed + m_buffer.size();
    // flush moves the buffer's size into m_flushed, so place still holds: with 262,000 bytes
    // waiting, 200 more exceed 262,144, and the new string starts the emptied buffer at place
    // 262,000.
    if (m_buffer.size() + bytes.size() > BufferSize)
        flush();
    m_buffer.append(bytes);
    return place;
}

void TRowStore::flush()
{
    if (m_buffer.empty())
        return;
    AppendToSpoolFile(m_file, m_buffer.data(), m_buffer.size());
    m_flushed += m_buffer.size();
    m_buffer.clear();
}

void TRowStore::finish()
{
    if (m_reading)
        return;
    m_reading = true;
    if (!m_file)
        return; // everything is in memory: the window is the whole store
    flush();
    m_window = m_flushed; // empty window
}

std::string_view TRowStore::read(std::uint64_t place, std::uint32_t length)
{
    if (!m_reading)
        throw std::logic_error("TRowStore: read before finish");
    const bool sequential = place == m_next;
    m_next = place + length;
    if (place >= m_window && place + length <= m_window + m_buffer.size())
        return std::string_view(m_buffer).substr(size_t(place - m_window), length);
    if (!m_file || place + length > m_flushed)
        throw std::runtime_error("the temporary store ended early");
    // A read that continues the last one fetches ahead. The loop stops once length bytes are
    // there, so a window cut short by the file's end is enough.
    m_buffer.resize(sequential ? std::max<size_t>(WindowSize, length) : length);
    size_t got = 0;
    while (got < length) {
        const ssize_t n = ::pread(m_file->handle(), m_buffer.data() + got, m_buffer.size() - got, off_t(place + got));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            throw std::runtime_error("the temporary file ended early");
        got += size_t(n);
    }
    m_buffer.resize(got);
    m_window = place;
    return std::string_view(m_buffer).substr(0, length);
}
