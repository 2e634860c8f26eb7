#pragma once
// Rows of the tab-separated tables the commands print and write (summary.tsv, list
// --format tsv): one line per row, fields joined by tabs. A tab inside a field becomes
// a blank, as it always did; a line break (CR or LF) inside one would start a row of
// its own, so it is refused with an error that names the column and the value.

#include <QString>
#include <QStringList>

#include <stdexcept>

namespace cli {

class ETsvValue : public std::runtime_error {
public:
    explicit ETsvValue(const QString &text) : std::runtime_error(text.toStdString()), m_text(text) {}
    const QString &text() const { return m_text; }

private:
    QString m_text;
};

/// The line of one row (without its line end); columns name the fields for the error.
/// Throws ETsvValue when a field holds CR or LF.
QString TsvRow(const QStringList &columns, const QStringList &fields);

} // namespace cli
