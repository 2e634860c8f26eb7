#include "ProfileFile.h"

#include "Cp932.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

namespace platform {
namespace {

bool sameName(QStringView a, QStringView b)
{
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

// Windows drops one pair of quotes around a value.
QString unquote(QString value)
{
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
    QString text = bytes.startsWith("\xEF\xBB\xBF") ? QString::fromUtf8(bytes.mid(3)) : cp932::decode(bytes);

    const QStringList lines = text.split(u'\n');
    for (qsizetype i = 0; i < lines.size(); ++i) {
        QString line = lines[i];
        if (line.endsWith(u'\r'))
            line.chop(1);
        if (i == lines.size() - 1 && line.isEmpty())
            break; // the newline that ends the last line
        QString trimmed = line.trimmed();
        if (trimmed.startsWith(u'[') && trimmed.contains(u']')) {
            m_sections.push_back(Section{trimmed.mid(1, trimmed.indexOf(u']') - 1).trimmed(), {}});
            continue;
        }
        Entry entry;
        entry.raw = line;
        qsizetype eq = line.indexOf(u'=');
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
    return e ? e->value : defaultValue;
}

int ProfileFile::readInteger(QStringView section, QStringView key, int defaultValue) const
{
    bool ok = false;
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
        m_sections.push_back(Section{section.toString(), {}});
        s = &m_sections.back();
    }
    for (Entry &e : s->entries) {
        if (!e.key.isEmpty() && sameName(e.key, key)) {
            if (e.value != value || !e.raw.isEmpty()) {
                e.value = value;
                e.raw.clear();
                m_dirty = true;
            }
            return;
        }
    }
    // New keys go after the last key of the section, before trailing blank lines.
    auto pos = s->entries.end();
    while (pos != s->entries.begin() && std::prev(pos)->key.isEmpty() && std::prev(pos)->raw.trimmed().isEmpty())
        --pos;
    s->entries.insert(pos, Entry{key.toString(), value, {}});
    m_dirty = true;
}

void ProfileFile::writeInteger(QStringView section, QStringView key, int value)
{
    writeString(section, key, QString::number(value));
}

void ProfileFile::eraseSection(QStringView section)
{
    for (std::size_t i = 1; i < m_sections.size(); ++i) {
        if (sameName(m_sections[i].name, section)) {
            m_sections.erase(m_sections.begin() + qsizetype(i));
            m_dirty = true;
            return;
        }
    }
}

QByteArray ProfileFile::serialise() const
{
    QString text;
    for (std::size_t i = 0; i < m_sections.size(); ++i) {
        const Section &s = m_sections[i];
        if (i > 0)
            text += u'[' + s.name + QStringLiteral("]\r\n");
        for (const Entry &e : s.entries)
            text += (e.raw.isEmpty() && !e.key.isEmpty() ? e.key + u'=' + e.value : e.raw) + QStringLiteral("\r\n");
    }
    return cp932::encode(text);
}

bool ProfileFile::flush()
{
    if (!m_dirty)
        return true;
    if (m_state == State::Unreadable)
        return false; // never replace a file whose content we could not read
    QSaveFile file(m_path);
    if (!file.open(QIODevice::WriteOnly)) {
        m_error = file.errorString();
        return false;
    }
    file.write(serialise());
    if (!file.commit()) {
        m_error = file.errorString();
        return false;
    }
    m_dirty = false;
    m_state = State::Loaded;
    m_error.clear();
    return true;
}

} // namespace platform
