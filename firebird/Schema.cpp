/*
 * Builds a database from a folder of SQL scripts. The database kind selects a sub-folder, its
 * scripts are listed in name order, and each is split into statements that run one by one in
 * transactions of their own. A failing statement ends the build with an error naming the script,
 * and the new database is dropped.
 */
#include "firebird/Schema.h"

#include "platform/ProgramLayout.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

namespace rdr::fb {

QString defaultSqlFolder()
{
    // The variable's value is returned unchecked; a folder that does not exist is reported by
    // schemaScripts.
    const QString env = qEnvironmentVariable("RDR_SQL_DIR");
    if (!env.isEmpty())
        return env;
    return platform::programLayout().dataFolder + QStringLiteral("/sql");
}

QString schemaFolderName(DatabaseKind kind)
{
    switch (kind) {
    case DatabaseKind::System:
        return QStringLiteral("system");
    case DatabaseKind::Company:
        return QStringLiteral("company");
    case DatabaseKind::FileManagement:
        return QStringLiteral("fileman");
    }
    return {};
}

QStringList schemaScripts(DatabaseKind kind, const QString &sqlFolder)
{
    QDir dir((sqlFolder.isEmpty() ? defaultSqlFolder() : sqlFolder) + u'/' + schemaFolderName(kind));
    if (!dir.exists())
        throw FbError::client(isc_io_error,
                              QStringLiteral("The DDL folder %1 does not exist").arg(dir.absolutePath()));
    QStringList files;
    // The order is by text, so number prefixes need equal width: "10_" would sort before "9_". A
    // folder without scripts gives an empty list, not an error.
    for (const QString &name : dir.entryList({QStringLiteral("*.sql")}, QDir::Files, QDir::Name))
        files << dir.absoluteFilePath(name);
    return files;
}

QStringList splitSqlScript(const QString &text)
{
    // Matched against a whole statement already cut at the current terminator: "SET TERM ^ ;"
    // arrives as "SET TERM ^" and makes "^" the terminator, and "SET TERM ; ^" changes it back.
    static const QRegularExpression setTerm(QStringLiteral(R"(^SET\s+TERM\s+(\S+)\s*$)"),
                                            QRegularExpression::CaseInsensitiveOption);
    QStringList statements;
    QString terminator = QStringLiteral(";");
    QString current;
    const qsizetype n = text.size();
    qsizetype i = 0;
    auto finish = [&] {
        const QString stmt = current.trimmed();
        current.clear();
        if (stmt.isEmpty())
            return;
        const auto m = setTerm.match(stmt);
        if (m.hasMatch())
            terminator = m.captured(1);
        else
            statements << stmt;
    };
    while (i < n) {
        const QChar c = text[i];
        if (c == u'\'' || c == u'"') {
            qsizetype j = i + 1;
            // A doubled quote is part of the literal and is stepped over as a pair, so 'a''b;c'
            // stays one piece and its semicolon does not split. An unclosed literal runs to the
            // end of the text.
            while (j < n && !(text[j] == c && !(j + 1 < n && text[j + 1] == c)))
                j += (text[j] == c) ? 2 : 1;
            j = qMin(j + 1, n);
            current += text.mid(i, j - i);
            i = j;
        } else if (c == u'-' && i + 1 < n && text[i + 1] == u'-') {
            qsizetype j = text.indexOf(u'\n', i);
            // Stops at the line break rather than after it, so the break is still copied and keeps
            // the words of two lines apart.
            i = (j < 0) ? n : j;
        } else if (c == u'/' && i + 1 < n && text[i + 1] == u'*') {
            qsizetype j = text.indexOf(QStringLiteral("*/"), i + 2);
            i = (j < 0) ? n : j + 2;
            current += u' ';
        } else if (QStringView(text).mid(i).startsWith(terminator)) {
            // Reached only outside quotes and comments, so a terminator inside those never ends a
            // statement.
            finish();
            i += terminator.size();
        } else {
            current += c;
            ++i;
        }
    }
    // The last statement may lack a terminator.
    finish();
    return statements;
}

void runSqlScript(Attachment &attachment, const QString &file)
{
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly))
        throw FbError::client(isc_io_error, QStringLiteral("Cannot read the DDL script %1").arg(file));
    const QStringList statements = splitSqlScript(QString::fromUtf8(f.readAll()));
    static const QRegularExpression commit(QStringLiteral(R"(^COMMIT(\s+WORK)?$)"),
                                           QRegularExpression::CaseInsensitiveOption);
    Transaction tra(attachment, TransactionParams::concurrency());
    int number = 0;
    for (const QString &stmt : statements) {
        // Counts COMMIT statements too, but not SET TERM, which splitSqlScript has already taken
        // out.
        ++number;
        if (commit.match(stmt).hasMatch())
            continue; // every statement is committed below
        try {
            tra.start();
            tra.executeImmediate(stmt);
            tra.commit();
        } catch (const FbError &e) {
            throw FbError(e.iscCode(), e.sqlCode(), e.sqlState(),
                          QStringLiteral("%1, statement %2: %3").arg(QFileInfo(file).fileName()).arg(number).arg(e.message()));
        }
    }
}

void createDatabase(const QString &database, DatabaseKind kind, const ConnectParams &params, const SchemaOptions &options)
{
    // Listed before anything is created, so a missing script folder leaves no database behind.
    const QStringList scripts = schemaScripts(kind, options.sqlFolder);
    Attachment att;
    // Building the schema commits after every statement: without forced writes while
    // building, then switched on for good.
    CreateParams create;
    create.forcedWrites = false;
    // Outside the try block: when creation itself fails, dropDatabase is not called.
    att.create(database, params, create);
    try {
        for (const QString &script : scripts)
            if (!options.skipScripts.contains(QFileInfo(script).fileName()))
                runSqlScript(att, script);
    } catch (...) {
        // A half-built database is of no use: drop it.
        try {
            // A failure to drop is swallowed so that the caller gets the error that stopped the
            // build.
            att.dropDatabase();
        } catch (...) {
        }
        throw;
    }
    att.detach();
    // A copy of the caller's parameters, so user and password stay the same for the second attach.
    ConnectParams finish = params;
    finish.forcedWrites = true;
    att.attach(database, finish);
    att.detach();
}

} // namespace rdr::fb
