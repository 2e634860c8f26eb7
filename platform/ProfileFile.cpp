/*
 * Keeps an ini file in memory as sections of entries, where an entry holds the decoded key and
 * value beside the raw bytes of its line. load() runs once, from the constructor; the read methods
 * look up the decoded text, while writing a value marks the entry with rewrite and the object with
 * m_dirty. flush() lets serialise() build the whole file, with raw bytes for unmarked lines and
 * fresh encoding for marked ones, and then replaces the file. Section 0 is the nameless one, so
 * searches by section name start at index 1.
 */
#include "ProfileFile.h"

#include "AtomicFile.h"
#include "Cp932.h"

#include <QFile>
#include <QFileInfo>
#include <algorithm>

namespace platform {
namespace {

bool sameName(QStringView a, QStringView b)
{
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

// Windows drops one pair of quotes around a value.
QString unquote(QString value)
{
    // A lone quote has size 1 and stays as it is; two quotes with nothing between them become an
    // empty value.
    if (value.size() >= 2) {
        QChar first = value.front();
        if ((first == u'"' || first == u'\'') && value.back() == first)
            return value.mid(1, value.size() - 2);
    }
    return value;
}

} // namespace

ProfileFile::ProfileFile(QString path)
    : m_path(std::move(path))
{
    load();
}

void ProfileFile::load()
{
    m_sections.clear();
    // The nameless section must be there before the first line, because entries are appended to
    // m_sections.back().
    m_sections.push_back(Section{});
    QFileInfo info(m_path);
    if (!info.exists()) {
        m_state = State::Missing;
        return;
    }
    QFile file(m_path);
    if (!info.isFile()) {
        m_state = State::Unreadable;
        m_error = QStringLiteral("%1 is not a regular file").arg(m_path);
        return;
    }
    if (!file.open(QIODevice::ReadOnly)) {
        m_state = State::Unreadable;
        m_error = file.errorString();
        return;
    }
    if (file.size() > MaxFileSize) {
        m_state = State::Unreadable;
        m_error = QStringLiteral("the file is larger than %1 bytes").arg(MaxFileSize);
        return;
    }
    QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError) {
        m_state = State::Unreadable;
        m_error = file.errorString();
        return;
    }
    m_utf8 = bytes.startsWith("\xEF\xBB\xBF");
    if (m_utf8)
        bytes.remove(0, 3);

    // Neither CP932 nor UTF-8 uses the byte LF inside a character, so the bytes split
    // into lines before they are decoded and every line keeps its own bytes.
    const QList<QByteArray> lines = bytes.split('\n');
    for (qsizetype i = 0; i < lines.size(); ++i) {
        QByteArray raw = lines[i];
        if (raw.endsWith('\r'))
            raw.chop(1);
        // "a=1\r\n" splits into "a=1\r" and an empty piece. Kept as an entry, that piece would add
        // a blank line at the end with every load and flush, since serialise() ends each line with
        // CR LF.
        if (i == lines.size() - 1 && raw.isEmpty())
            break; // the newline that ends the last line
        const QString line = m_utf8 ? QString::fromUtf8(raw) : cp932::decode(raw);
        QString trimmed = line.trimmed();
        if (trimmed.startsWith(u'[') && trimmed.contains(u']')) {
            // The name is what stands before the first ']': "[ Main ] x" gives "Main". The whole
            // line stays in header, so the rest of it survives a write.
            m_sections.push_back(Section{trimmed.mid(1, trimmed.indexOf(u']') - 1).trimmed(), raw, {}});
            continue;
        }
        Entry entry;
        entry.raw = raw;
        qsizetype eq = line.indexOf(u'=');
        // The first '=' divides the line, so "a=b=c" has the key "a" and the value "b=c". A line
        // such as "=x" gets no key, but like comments and blank lines it is still stored, to be
        // written back in its place.
        if (!trimmed.startsWith(u';') && eq > 0) {
            entry.key = line.left(eq).trimmed();
            entry.value = unquote(line.mid(eq + 1).trimmed());
        }
        m_sections.back().entries.push_back(std::move(entry));
    }
    m_state = State::Loaded;
}

const ProfileFile::Section *ProfileFile::findSection(QStringView name) const
{
    // With a repeated section name the first section wins; later ones are not reached by this
    // search but are still written back.
    for (std::size_t i = 1; i < m_sections.size(); ++i) {
        if (sameName(m_sections[i].name, name))
            return &m_sections[i];
    }
    return nullptr;
}

ProfileFile::Section *ProfileFile::findSection(QStringView name)
{
    return const_cast<Section *>(std::as_const(*this).findSection(name));
}

const ProfileFile::Entry *ProfileFile::findEntry(const Section &section, QStringView key)
{
    // Lines without a key are passed over, so an empty key never matches a comment or a blank
    // line.
    for (const Entry &e : section.entries) {
        if (!e.key.isEmpty() && sameName(e.key, key))
            return &e;
    }
    return nullptr;
}

QString ProfileFile::readString(QStringView section, QStringView key, const QString &defaultValue) const
{
    const Section *s = findSection(section);
    const Entry *e = s ? findEntry(*s, key) : nullptr;
    // A key that is present with an empty value gives the empty text, not the default.
    return e ? e->value : defaultValue;
}

int ProfileFile::readInteger(QStringView section, QStringView key, int defaultValue) const
{
    bool ok = false;
    // An absent key reads as empty text, which toInt refuses, so absent, empty, "12px" and numbers
    // beyond the range of int all end in defaultValue.
    int value = readString(section, key).trimmed().toInt(&ok, 10);
    return ok ? value : defaultValue;
}

bool ProfileFile::hasKey(QStringView section, QStringView key) const
{
    const Section *s = findSection(section);
    return s && findEntry(*s, key);
}

bool ProfileFile::hasSection(QStringView section) const
{
    return findSection(section) != nullptr;
}

QStringList ProfileFile::sectionNames() const
{
    QStringList names;
    for (std::size_t i = 1; i < m_sections.size(); ++i)
        names << m_sections[i].name;
    return names;
}

QStringList ProfileFile::keyNames(QStringView section) const
{
    QStringList keys;
    if (const Section *s = findSection(section)) {
        for (const Entry &e : s->entries) {
            if (!e.key.isEmpty())
                keys << e.key;
        }
    }
    return keys;
}

QStringList ProfileFile::readSectionValues(QStringView section) const
{
    QStringList lines;
    if (const Section *s = findSection(section)) {
        for (const Entry &e : s->entries) {
            if (!e.key.isEmpty())
                lines << e.key + u'=' + e.value;
        }
    }
    return lines;
}

void ProfileFile::writeString(QStringView section, QStringView key, const QString &value)
{
    Section *s = findSection(section);
    if (!s) {
        // The header stays empty, which tells serialise() to build the header line from the name.
        m_sections.push_back(Section{section.toString(), {}});
        s = &m_sections.back();
    }
    // The first line with the key is changed, the same one that findEntry() returns to readers.
    // Comparing with the unquoted value means that writing x over "x" leaves the quotes in the
    // file.
    for (Entry &e : s->entries) {
        if (!e.key.isEmpty() && sameName(e.key, key)) {
            // The value it already has leaves the line as it is: its bytes may hold
            // more than the decoded text does.
            if (e.value != value) {
                e.value = value;
                e.rewrite = true;
                m_dirty = true;
            }
            return;
        }
    }
    // New keys go after the last key of the section, before trailing blank lines.
    auto pos = s->entries.end();
    // With the lines a=1, blank, blank, pos moves back from the end to just after a=1. A comment
    // has text in raw and stops the walk, so the new key lands below it.
    while (pos != s->entries.begin() && std::prev(pos)->key.isEmpty() && std::prev(pos)->raw.trimmed().isEmpty())
        --pos;
    s->entries.insert(pos, Entry{key.toString(), value, {}, true});
    m_dirty = true;
}

void ProfileFile::writeInteger(QStringView section, QStringView key, int value)
{
    writeString(section, key, QString::number(value));
}

void ProfileFile::deleteKey(QStringView section, QStringView key)
{
    Section *s = findSection(section);
    if (!s)
        return;
    // Every match goes, because after removing only the first a duplicate further down would
    // become the value that findEntry() returns. remove_if keeps the order of the remaining lines.
    const auto removed = std::remove_if(s->entries.begin(), s->entries.end(), [&](const Entry &e) {
        return !e.key.isEmpty() && sameName(e.key, key);
    });
    if (removed == s->entries.end())
        return;
    s->entries.erase(removed, s->entries.end());
    m_dirty = true;
}

void ProfileFile::eraseSection(QStringView section)
{
    for (std::size_t i = 1; i < m_sections.size(); ++i) {
        if (sameName(m_sections[i].name, section)) {
            // The section's comments and blank lines go with it. Only the first section of that
            // name is erased, so a second one becomes the one that findSection() returns.
            m_sections.erase(m_sections.begin() + qsizetype(i));
            m_dirty = true;
            return;
        }
    }
}

std::optional<QByteArray> ProfileFile::encodeNew(QStringView text) const
{
    // In a UTF-8 file only the success of this encoding counts; its bytes are dropped for the
    // UTF-8 form.
    std::optional<QByteArray> bytes = cp932::encodeStrict(text);
    if (bytes && m_utf8)
        return text.toUtf8();
    return bytes;
}

std::optional<QByteArray> ProfileFile::serialise(QString *error) const
{
    const auto cannotHold = [&](QStringView what, QStringView text) {
        *error = QStringLiteral("%1: %2に Shift-JIS (CP932) で表せない文字 %3 があります。")
                     .arg(m_path, what, cp932::firstUnencodable(text));
        return std::nullopt;
    };
    // A line break inside a name or a value would end its line early and start another
    // (a section or a key of somebody else's choosing).
    const auto breaksLine = [&](QStringView what, QStringView text) {
        if (!text.contains(u'\r') && !text.contains(u'\n'))
            return false;
        *error = QStringLiteral("%1: %2に改行文字 (CR/LF) があります。改行を含む値は書き込めません。").arg(m_path, what);
        return true;
    };
    QByteArray out;
    if (m_utf8)
        out += "\xEF\xBB\xBF";
    for (std::size_t i = 0; i < m_sections.size(); ++i) {
        const Section &s = m_sections[i];
        if (i > 0) {
            // Only a section added in memory has its name checked and encoded; a header that was
            // read goes out as its own bytes.
            if (s.header.isEmpty()) {
                if (breaksLine(QStringLiteral("セクション名"), s.name))
                    return std::nullopt;
                const auto header = encodeNew(u'[' + s.name + u']');
                if (!header)
                    return cannotHold(QStringLiteral("セクション [%1] の名前").arg(s.name), s.name);
                out += *header;
            } else {
                out += s.header;
            }
            out += "\r\n";
        }
        for (const Entry &e : s.entries) {
            if (e.rewrite) {
                if (breaksLine(QStringLiteral("セクション [%1] のキー名").arg(s.name), e.key)
                    || breaksLine(QStringLiteral("セクション [%2] のキー %1 の値").arg(e.key, s.name), e.value))
                    return std::nullopt;
                // A changed line keeps the bytes of its key as the file spells it.
                const std::optional<QByteArray> key =
                    e.raw.isEmpty() ? encodeNew(e.key) : e.raw.left(e.raw.indexOf('=')).trimmed();
                if (!key)
                    return cannotHold(QStringLiteral("セクション [%2] のキー名 %1").arg(e.key, s.name), e.key);
                const std::optional<QByteArray> value = encodeNew(e.value);
                if (!value)
                    return cannotHold(QStringLiteral("セクション [%2] のキー %1 の値").arg(e.key, s.name),
                                      e.value);
                // "Name = old" changed to new is written as "Name=new". Cutting raw at the byte
                // '=' finds the same place as the decoded text did, because the second byte of a
                // CP932 character is 0x40 or higher and '=' is 0x3D.
                out += *key + '=' + *value;
            } else {
                out += e.raw;
            }
            out += "\r\n";
        }
    }
    return out;
}

bool ProfileFile::flush()
{
    // Without changes this succeeds even for a missing or unreadable file, and no file is created.
    if (!m_dirty)
        return true;
    if (m_state == State::Unreadable)
        return false; // never replace a file whose content we could not read
    // On failure here or in the replacement m_dirty stays set, so the changes remain in memory and
    // a later flush() tries again.
    const std::optional<QByteArray> bytes = serialise(&m_error);
    if (!bytes)
        return false;
    if (!AtomicFile::replace(m_path, *bytes, &m_error, m_private ? 0600 : 0666))
        return false;
    m_dirty = false;
    // A file that was missing exists from now on, and exists() has to say so.
    m_state = State::Loaded;
    m_error.clear();
    return true;
}

} // namespace platform
