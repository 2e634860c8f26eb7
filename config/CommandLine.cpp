/*
 * Turns the program's argument list into a TCommandLine: no argument means a stand-alone run, a
 * single one is split into caller fields, and several are invalid. ParseCommandLine fetches the
 * fields through CallerField and keeps them only when the first three are numbers in range.
 */
#include "CommandLine.h"

QString CallerField(const QString &argument, int n)
{
    QString lines = argument;
    // Line breaks already in the argument separate fields too; "5,,7" has an empty field 2 and no
    // field 4.
    lines.replace(u',', u'\n');
    const QStringList fields = lines.split(u'\n');
    return n >= 1 && n <= fields.size() ? fields[n - 1] : QString();
}

TCommandLine ParseCommandLine(const QStringList &arguments)
{
    TCommandLine result;
    if (arguments.isEmpty())
        return result;
    if (arguments.size() != 1) {
        result.form = CommandLineForm::Invalid;
        return result;
    }
    const QString &arg = arguments.front();
    bool ok1 = false, ok2 = false, ok3 = false;
    // A window id is an unsigned 32-bit number; a caller may also pass it as a signed one.
    const qlonglong window = CallerField(arg, 1).trimmed().toLongLong(&ok1);
    result.caller.CallerMessage = CallerField(arg, 2).trimmed().toInt(&ok2);
    result.caller.CallerNumber = CallerField(arg, 3).trimmed().toInt(&ok3);
    result.caller.CallerFilePath = CallerField(arg, 4);
    // The range covers both readings of a 32-bit id: -1 passes and the cast below stores it as
    // 4294967295.
    if (!ok1 || !ok2 || !ok3 || window < INT32_MIN || window > UINT32_MAX) {
        result.form = CommandLineForm::Invalid;
        result.caller = TCallerArgs{};
        return result;
    }
    result.caller.CallerWindow = std::uint32_t(window);
    result.form = CommandLineForm::Caller;
    return result;
}

QString InvalidArgumentsText()
{
    return QStringLiteral("不正な引数が渡されました。\r\rアプリケーションを強制終了します。");
}
