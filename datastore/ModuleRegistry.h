#pragma once
// Processing modules: windows that other windows start by name. A module class
// registers itself under a name while the framework starts; a caller launches it
// through LaunchModule with key=value parameter lines and gets its Execute
// result (1 done, 2 cancelled, 3 aborted, -1 could not start).

#include <QObject>
#include <QString>
#include <QStringList>
#include <functional>
#include <type_traits>
#include <typeindex>

class TDM;

/// The interface a registered module implements.
class ProcessingModule {
public:
    virtual ~ProcessingModule() = default;
    /// Runs the module; modal when asked. Returns the module's result.
    virtual int Execute(bool modal) = 0;
    /// Hands over the parameters, one "key=value" entry per line; unknown keys are ignored.
    virtual void SetParams(const QStringList &params) = 0;
};

/// Creates an instance of a module class, owned by owner (the application object),
/// working with the data module dm (and through it the settings and the desktop).
/// A widget class that cannot take a QObject parent arranges its own deletion.
using ModuleFactory = std::function<QObject *(QObject *owner, TDM &dm)>;

/// A registrable module class: its identity and how to create it.
struct ModuleClass {
    std::type_index type;
    ModuleFactory create;
};

/// The module class of T, created with new T(owner, dm), or new T(owner) for a module
/// that needs no data module.
template <class T>
ModuleClass moduleClassOf()
{
    return ModuleClass{std::type_index(typeid(T)), [](QObject *owner, TDM &dm) -> QObject * {
                           if constexpr (std::is_constructible_v<T, QObject *, TDM &>)
                               return new T(owner, dm);
                           else
                               return new T(owner);
                       }};
}

/// Adds the class under name. A class registered already keeps its first name and is
/// created the new way from now on (a new run's context).
void RegisterModule(const ModuleClass &moduleClass, const QString &name);

/// The registered names, in registration order.
QStringList RegisteredModuleNames();

/// The object that owns launched module instances: the application object when one
/// exists, else an object that lives for the process.
QObject *ModuleOwner();

/// Starts the module registered under name (any letter case) on the data module dm. parameters holds
/// key=value lines separated by "\r"; "FormStyle=2" (mode 1) or "FormStyle=0" is
/// appended. Mode 1 runs it modally. Returns -1 when nothing ran (empty name, another
/// launch still showing the hourglass, no such module), else Execute's result.
int LaunchModule(TDM &dm, const QString &name, int mode, const QString &parameters);
