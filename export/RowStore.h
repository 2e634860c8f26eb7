#pragma once
// TRowStore: byte strings (the written rows of one schedule) appended one after the
// other and read back by their place, in any order. Up to 256 KB stays in memory;
// beyond that the bytes go to a temporary file, so a long register costs no more
// memory than a short one. Reading in the order written reads the file once from
// start to end through a window of 1 MB; a read elsewhere reads just its bytes.

#include <QTemporaryFile>

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

class TRowStore {
public:
    TRowStore();
    ~TRowStore();
    TRowStore(const TRowStore &) = delete;
    TRowStore &operator=(const TRowStore &) = delete;

    /// Appends bytes and returns their place. Throws std::runtime_error when the
    /// temporary file cannot be made or written.
    std::uint64_t append(std::string_view bytes);
    /// Ends writing.
    void finish();
    /// The length bytes at place (from append), valid until the next read.
    std::string_view read(std::uint64_t place, std::uint32_t length);

private:
    void flush();

    std::unique_ptr<QTemporaryFile> m_file; // made when the memory is full
    std::string m_buffer;                    // writing: bytes after m_flushed; reading: the window
    std::uint64_t m_flushed = 0;             // bytes in the file
    std::uint64_t m_window = 0;              // place of the window's first byte
    std::uint64_t m_next = 0;                // the place after the last read
    bool m_reading = false;
};
