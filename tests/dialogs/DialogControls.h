#pragma once
// The controls of a dialog as the tests reach them: by the names the window gives them
// (their object names), as the window driver of the office tests finds them too.

#include <QObject>
#include <QPushButton>
#include <QRegularExpression>
#include <QTableWidget>

#include <gtest/gtest.h>

#include <vector>

/// The control of dialog named name; a test fails when there is none of that kind.
template <class W>
W *ui(const QObject &dialog, const char *name)
{
    W *control = dialog.findChild<W *>(QString::fromLatin1(name));
    if (!control)
        ADD_FAILURE() << dialog.objectName().toStdString() << " has no control " << name;
    return control;
}

/// The list "PerfectGrid1" of dialog.
inline QTableWidget *grid(const QObject &dialog)
{
    return ui<QTableWidget>(dialog, "PerfectGrid1");
}

/// The function keys of dialog itself ("btnF1" … "btnF12", not those of a dialog it
/// holds), in the order of its key row.
inline std::vector<QPushButton *> keyRow(const QObject &dialog)
{
    static const QRegularExpression keyName(QStringLiteral("^btnF[0-9]+$"));
    std::vector<QPushButton *> keys;
    for (QPushButton *b : dialog.findChildren<QPushButton *>(keyName, Qt::FindDirectChildrenOnly))
        keys.push_back(b);
    return keys;
}
