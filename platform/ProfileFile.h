#pragma once
// Windows profile (ini) files as the accounting product writes them: sections in
// brackets, key=value lines, CP932 text, CR LF line ends. Section and key names
// compare case-insensitively; the order of sections and keys is kept, and lines the
// program does not touch are written back as they were.
//
// Reading is tolerant (LF line ends, a UTF-8 byte order mark). Changes stay in memory
// until flush(), which replaces the file atomically: a crash never leaves half a file.

#include <QString>
#include <QStringList>
#include <vector>

namespace platform {

class ProfileFile {
public:
    enum class State { Loaded, Missing, Unreadable };

    /// Files larger than this are refused as unreadable rather than read into memory.
    static constexpr qint64 MaxFileSize = 16 * 1024 * 1024;

    explicit ProfileFile(QString path);

    const QString &path() const { return m_path; }
    State state() const { return m_state; }
    bool exists() const { return m_state == State::Loaded; }
    /// Why the file could not be read (empty when it could).
    const QString &errorText() const { return m_error; }

    QString readString(QStringView section, QStringView key, const QString &defaultValue = {}) const;
    /// The value as a decimal integer; defaultValue when it is absent or not a number.
    int readInteger(QStringView section, QStringView key, int defaultValue) const;
    bool hasKey(QStringView section, QStringView key) const;
    bool hasSection(QStringView section) const;
    QStringList sectionNames() const;
    QStringList keyNames(QStringView section) const;
    /// The section's entries as "key=value" lines, in file order.
    QStringList readSectionValues(QStringView section) const;

    void writeString(QStringView section, QStringView key, const QString &value);
    void writeInteger(QStringView section, QStringView key, int value);
    void eraseSection(QStringView section);

    /// Writes the file atomically when something changed. False with errorText() on failure.
    bool flush();

private:
    struct Entry {
        QString key;   // empty for comment and blank lines
        QString value;
        QString raw;   // the line as read; empty once the entry was changed
    };
    struct Section {
        QString name;
        std::vector<Entry> entries;
    };

    void load();
    const Section *findSection(QStringView name) const;
    Section *findSection(QStringView name);
    static const Entry *findEntry(const Section &section, QStringView key);
    QByteArray serialise() const;

    QString m_path;
    State m_state = State::Missing;
    QString m_error;
    std::vector<Section> m_sections; // entries before the first header live in a nameless section
    bool m_dirty = false;
};

} // namespace platform
