#include "dialogs/ProgramModules.h"

#include "datastore/ModuleRegistry.h"
#include "dialogs/AbsentFunctionBox.h"
#include "dialogs/DataSentakuBox.h"
#include "dialogs/DbUpdateBox.h"

namespace {

// A module class whose instances are made on the run's context; the data module the
// launch names is the context's own.
template <class T>
ModuleClass onContext(AppContext &ctx)
{
    return ModuleClass{std::type_index(typeid(T)), [&ctx](QObject *owner, TDM &) -> QObject * { return new T(owner, ctx); }};
}

} // namespace

void RegisterProgramModules(AppContext &ctx)
{
    RegisterModule(onContext<TDataSentakuBox>(ctx), QStringLiteral("QmDataSenkaku"));
    RegisterModule(onContext<TDbUpdateBox>(ctx), QStringLiteral("QmDbUpdate"));
    RegisterModule(onContext<TfmDataTusin>(ctx), QStringLiteral("QmDataTusin"));
    RegisterModule(onContext<TfmWebMenuL>(ctx), QStringLiteral("WebMenuL"));
}
