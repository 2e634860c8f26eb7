#include "datastore/ModuleRegistry.h"

#include "datastore/DataModule.h"
#include "platform/DesktopServices.h"
#include "platform/MessageBox.h"

#include <QCoreApplication>
#include <QRegularExpression>
#include <vector>

namespace {

struct Registry {
    std::vector<ModuleClass> classes;
    QStringList names; // names[i] names classes[i]
};

// The table is built on the first call, so a registration made during static initialisation finds
// it ready.
Registry &registry()
{
    static Registry r;
    return r;
}

} // namespace

void RegisterModule(const ModuleClass &moduleClass, const QString &name)
{
    Registry &r = registry();
    for (ModuleClass &c : r.classes) {
        if (c.type == moduleClass.type) {
            c.create = moduleClass.create;
            return;
        }
    }
    r.classes.push_back(moduleClass);
    r.names.append(name);
}

QStringList RegisteredModuleNames()
{
    return registry().names;
}

QObject *ModuleOwner()
{
    if (QCoreApplication *app = QCoreApplication::instance())
        return app;
    static QObject fallbackOwner;
    return &fallbackOwner;
}

int LaunchModule(TDM &dm, const QString &name, int mode, const QString &parameters)
{
    if (name.isEmpty())
        return -1;
    // The hourglass means another launch is being prepared.
    platform::DesktopServices &desktop = dm.errors().desktop();
    if (desktop.isBusy())
        return -1;
    platform::BusyCursorGuard hourglass(desktop);

    QObject *instance = nullptr;
    const Registry &r = registry();
    for (qsizetype i = 0; i < r.names.size(); ++i) {
        if (r.names[i].compare(name, Qt::CaseInsensitive) == 0) {
            instance = r.classes[size_t(i)].create(ModuleOwner(), dm);
            break;
        }
    }
    // A factory only promises a QObject, so the interface is tested at run time. An unknown name
    // leaves instance null and ends in the same message.
    auto *module = dynamic_cast<ProcessingModule *>(instance);
    if (!module) {
        desktop.showMessage(platform::MessageKind::Error,
                              QStringLiteral("処理を起動するためのインターフェースが実装されていません。\r"
                                             "ライブラリのロードに失敗した可能性があります。"));
        delete instance;
        return -1;
    }

    QStringList params;
    if (!parameters.isEmpty()) {
        // One entry per line, as a string list reads text: CR, LF or CR LF end a line.
        static const QRegularExpression lineEnd(QStringLiteral("\r\n|\r|\n"));
        // A closing line end would leave an empty last entry: "A=1\rB=2\r" splits into three parts
        // and keeps two. Empty lines in the middle stay.
        params = parameters.split(lineEnd);
        if (!params.isEmpty() && params.last().isEmpty())
            params.removeLast();
    }
    params.append(QStringLiteral("FormStyle=%1").arg(mode == 1 ? 2 : 0));
    module->SetParams(params);
    return module->Execute(mode == 1);
}
