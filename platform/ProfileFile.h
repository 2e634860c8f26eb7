#pragma once
// Windows profile (ini) files as the accounting product writes them: sections in
// brackets, key=value lines, CP932 text, CR LF line ends. Section and key names
// compare case-insensitively; the order of sections and keys is kept.
//
// Other products write these files too, some in UTF-8. A write never changes what the
// program did not touch: every line it leaves alone is written back with the bytes it
// was read with (CP932, UTF-8 or bytes valid in neither), only its line end becoming
// CR LF; a file that starts with a UTF-8 byte order mark keeps it. A changed or new
// line must be text that CP932 can hold, in every file, so that a value never depends
// on which file it went through. It is written in CP932, except in a file with a UTF-8
// byte order mark, where it is written in UTF-8 so that the file stays one encoding
// for the programs that read it as UTF-8 (this class included).
//
// Reading is tolerant (LF line ends, a UTF-8 byte order mark). Changes stay in memory
// until flush(), which replaces the file atomically: a crash never leaves half a file,
// and a failed flush leaves the file as it was.

#include <QString>
#include <QStringList>
#include <optional>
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
    /// Removes the key's line (every line of that key); the other lines stay as they are.
    void deleteKey(QStringView section, QStringView key);
    void eraseSection(QStringView section);

    /// A file that flush() creates is readable by its owner only (0600), for files that
    /// hold passwords; an existing file keeps its permissions either way.
    void setPrivate(bool isPrivate) { m_private = isPrivate; }

    /// Writes the file atomically when something changed. False with errorText() on
    /// failure, the file unchanged; a changed or new section name, key or value that
    /// CP932 cannot hold, or that holds a line break (CR or LF), is such a failure, and
    /// errorText() names the file, the section and the key.
    bool flush();

private:
    struct Entry {
        QString key;     // empty for comment and blank lines
        QString value;
        QByteArray raw;  // the line's bytes as read, without its line end; empty when added here
        bool rewrite = false; // added or changed here: the line is written from key and value
    };
    struct Section {
        QString name;
        QByteArray header; // the header line's bytes as read; empty for a section added here
        std::vector<Entry> entries;
    };

    void load();
    const Section *findSection(QStringView name) const;
    Section *findSection(QStringView name);
    static const Entry *findEntry(const Section &section, QStringView key);
    /// The file's bytes, or nothing with the reason in *error.
    std::optional<QByteArray> serialise(QString *error) const;
    std::optional<QByteArray> encodeNew(QStringView text) const;

    QString m_path;
    State m_state = State::Missing;
    QString m_error;
    std::vector<Section> m_sections; // entries before the first header live in a nameless section
    bool m_dirty = false;
    bool m_private = false;
    bool m_utf8 = false; // the file starts with a UTF-8 byte order mark
};

} // namespace platform
