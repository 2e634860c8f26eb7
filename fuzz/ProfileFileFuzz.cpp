// The profile-file reader and writer on arbitrary bytes: reading never fails hard, and
// after one value is changed and the file written, every other value reads back as it
// was and the new value reads back exactly.

#include "platform/ProfileFile.h"

#include <QFile>
#include <QTemporaryDir>

#include <cstdint>
#include <map>

namespace {

bool sameName(const QString &a, QStringView b)
{
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("fuzz.ini"));
    {
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return 0;
        f.write(reinterpret_cast<const char *>(data), qint64(size));
    }
    platform::ProfileFile before(path);
    if (before.state() != platform::ProfileFile::State::Loaded)
        return 0;
    std::map<std::pair<QString, QString>, QString> values;
    for (const QString &section : before.sectionNames()) {
        if (sameName(section, u"FUZZ"))
            continue;
        for (const QString &key : before.keyNames(section))
            values.emplace(std::make_pair(section, key), before.readString(section, key));
    }

    platform::ProfileFile changed(path);
    const QString value = QStringLiteral("値①=x");
    changed.writeString(u"FUZZ", u"KEY", value);
    if (!changed.flush())
        return 0; // a line CP932 cannot hold is refused, never written as "?"

    const platform::ProfileFile after(path);
    if (after.readString(u"FUZZ", u"KEY") != value)
        __builtin_trap();
    for (const auto &[where, old] : values) {
        if (after.readString(where.first, where.second) != old)
            __builtin_trap();
    }
    return 0;
}
